/*
 * Works out an account's closing balance in one of two ways: it asks the payments source for the
 * instrument's balance at a cut-off date, or rebuilds the figure from collections, payments and
 * internal transfers. The fetch function picks the way, reads the lists one after another and,
 * only when all have loaded, hands them with the opening balance to the calculation, which merges
 * them into a single sorted run of movements. The month helpers turn a "yyyy-MM" text into a local
 * midnight and fall back to the clock when the text is not a month.
 */
#include "features/modules/finanzas/finanzas_saldo_cierre_cuenta.h"

#include "core/errors/app_exception.h"
#include "core/time/clock.h"
#include "features/finance/pagos_libro_source.h"
#include "features/modules/caja_bancos/repositories/caja_bancos_repository.h"
#include "features/modules/cobros/repositories/cobros_repository.h"
#include "features/modules/finanzas/finanzas_cuenta_filters.h"
#include "features/general/periodo_filtro_utils.h"

#include <QStringList>

#include <algorithm>

namespace {

// The three kinds of record reduced to one shape so they can be sorted together. The direction
// comes from entrada, not from the sign of monto, and the amounts are already in cents when they
// get here.
struct LedgerMovimiento
{
    QDate fecha;
    // Transfers leave this empty, so claveCreacion places them at 00:00 UTC of their own date.
    std::optional<QDateTime> fechaCreacion;
    qint64 id = 0;
    Decimal monto;
    bool entrada = false;
    std::optional<Decimal> itf;
    std::optional<Decimal> comision;
};

bool esMetodoEfectivo(const QString &metodo)
{
    const QString m = metodo.trimmed().toLower();
    return m == QLatin1String("efectivo") || m == QLatin1String("cash");
}

std::optional<Decimal> centsOf(const std::optional<Decimal> &value)
{
    if (!value)
        return std::nullopt;
    return value->roundedToCents();
}

// Only a positive bank fee is charged; a negative one is no refund.
std::optional<Decimal> comisionCobrada(const std::optional<Decimal> &comision)
{
    if (!comision || *comision <= Decimal())
        return std::nullopt;
    return comision->roundedToCents();
}

// A movement without a creation stamp is placed by its own date.
QDateTime claveCreacion(const LedgerMovimiento &m)
{
    return m.fechaCreacion ? *m.fechaCreacion : QDateTime(m.fecha, QTime(0, 0), Qt::UTC);
}

// Parts after the second are ignored and one digit is enough, so "2024-03-15" and "2024-3" both
// give {2024, 3}, while "2024" and "2024-13" give nothing.
std::optional<std::pair<int, int>> mesValido(const QString &mes)
{
    const QStringList parts = mes.trimmed().split(QLatin1Char('-'));
    if (parts.size() < 2)
        return std::nullopt;
    bool yearOk = false;
    bool monthOk = false;
    const int year = parts.at(0).toInt(&yearOk);
    const int month = parts.at(1).toInt(&monthOk);
    if (!yearOk || !monthOk || month < 1 || month > 12)
        return std::nullopt;
    return std::pair{year, month};
}

// The conversion to local time must come before date(): 02:00 UTC on the 5th is still the 4th at
// UTC-5.
QDate hoyLocal()
{
    return appClock().nowUtc().toLocalTime().date();
}

QDateTime medianoche(QDate date)
{
    return QDateTime(date, QTime(0, 0), Qt::LocalTime);
}

// The outcome of one list read. ok turns true only after the length check too, and error keeps the
// text for the joint message.
struct LedgerLoad
{
    bool ok = false;
    std::optional<QString> error;
};

QString flag(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

QString errorText(const std::optional<QString> &error)
{
    return error ? *error : QStringLiteral("null");
}

// A full list may be cut: it counts as a failed load.
template<typename T>
void checkNotCut(const QList<T> &list, const QString &what)
{
    // A list of exactly 500 might be whole, but it looks the same as a cut one, so 500 is refused
    // and 499 passes.
    if (list.size() >= kSaldoCierreLedgerLimit)
        throw AppException(QStringLiteral("La lista de %1 llegó al límite de %2 registros y puede estar incompleta.")
                               .arg(what)
                               .arg(kSaldoCierreLedgerLimit));
}

} // namespace

// For example, an opening 100.00 and a collection of 50.00 with ITF 0.05 give 149.95; a payment of
// 20.00 with ITF 0.10 and a fee of 1.00 then leaves 128.85.
Decimal calcularSaldoCierreCuentaLedger(const QList<Cobro> &cobros, const QList<Pago> &pagos,
                                        const QList<TransferenciaInternaLine> &transferencias, Decimal saldoInicial)
{
    QList<LedgerMovimiento> movs;
    movs.reserve(cobros.size() + pagos.size() + transferencias.size());
    for (const Cobro &c : cobros) {
        // Neither before nor after the cut-off: a balance without it would be wrong.
        if (!c.fechaCobro)
            throw DecodeException(QStringLiteral("El cobro %1 no tiene fecha de cobro.").arg(c.idCobro));
        // ITF on a cash collection is dropped, as it is on a cash payment below. Only payments
        // carry a bank fee.
        movs.append({*c.fechaCobro, c.fechaCreacion, c.idCobro, c.monto.roundedToCents(), true,
                     esMetodoEfectivo(c.metodo) ? std::nullopt : centsOf(c.itf), std::nullopt});
    }
    // An undated payment still moves the balance (it sorts first).
    for (const Pago &p : pagos)
        movs.append({p.fechaPago.value_or(QDate()), p.fechaCreacion, p.idPago, p.monto.roundedToCents(), false,
                     esMetodoEfectivo(p.metodo) ? std::nullopt : centsOf(p.itf), comisionCobrada(p.comisionBancaria)});
    for (const TransferenciaInternaLine &t : transferencias) {
        if (!t.fechaMovimiento)
            throw DecodeException(QStringLiteral("La transferencia %1 no tiene fecha.").arg(t.idTransferencia));
        // The ITF of a transfer counts on the outgoing side alone; an incoming one adds its full
        // amount.
        movs.append({*t.fechaMovimiento, std::nullopt, t.idTransferencia, t.monto.roundedToCents(), t.esEntradaCuenta,
                     t.esEntradaCuenta ? std::nullopt : centsOf(t.itf), std::nullopt});
    }
    // Within one day the creation moment decides, then the id, so a transfer (00:00 UTC) goes
    // before a payment stamped that day at 09:00 UTC.
    std::sort(movs.begin(), movs.end(), [](const LedgerMovimiento &a, const LedgerMovimiento &b) {
        if (a.fecha != b.fecha)
            return a.fecha < b.fecha;
        const QDateTime ca = claveCreacion(a);
        const QDateTime cb = claveCreacion(b);
        if (ca != cb)
            return ca < cb;
        return a.id < b.id;
    });
    Decimal saldo = saldoInicial.roundedToCents();
    for (const LedgerMovimiento &m : std::as_const(movs)) {
        const Decimal itf = m.itf.value_or(Decimal());
        if (m.entrada)
            saldo = (saldo + (m.monto - itf)).roundedToCents();
        else
            saldo = (saldo - (m.monto + itf + m.comision.value_or(Decimal()))).roundedToCents();
    }
    return saldo;
}

QDateTime fechaCorteSaldoInstrumento(const QString &mes)
{
    const std::optional<std::pair<int, int>> ym = mesValido(mes);
    if (!ym)
        return appClock().nowUtc().toLocalTime();
    // The running month stops at today, because its last day may still be to come.
    if (mes.trimmed() == mesActualYyyyMm())
        return medianoche(hoyLocal());
    const QDate first(ym->first, ym->second, 1);
    // For "2024-02" this is the 1st plus 28 days, the 29th.
    return medianoche(first.addDays(first.daysInMonth() - 1));
}

QDateTime ultimoDiaMesAnteriorYyyyMm(const QString &mes)
{
    const std::optional<std::pair<int, int>> ym = mesValido(mes);
    if (!ym)
        return medianoche(hoyLocal());
    // Stepping back from the 1st also crosses the year: "2024-01" gives 2023-12-31.
    return medianoche(QDate(ym->first, ym->second, 1).addDays(-1));
}

// The account and the month are taken by value so they live in the coroutine across its waits; the
// repositories are references and must outlive the task.
QCoro::Task<Decimal> fetchSaldoCierreComoCajaBancos(CajaBancosRepository &cajaBancos, CobrosRepository &cobrosRepo,
                                                    CuentaBancaria cuenta, std::optional<QString> fechaCorteMesYyyyMm,
                                                    PagosLibroSource &pagosRepo)
{
    const QString mes = fechaCorteMesYyyyMm.value_or(QString()).trimmed();
    const std::optional<qint64> idLibro = FinanzasCuentaFilters::idInstrumentoLibro(cuenta);
    // A failure of this call goes straight to the caller; the ledger below is not tried in its
    // place.
    if (!mes.isEmpty() && idLibro) {
        const Decimal saldo = co_await pagosRepo.saldoInstrumentoLibro(*idLibro, fechaCorteSaldoInstrumento(mes).date());
        co_return saldo;
    }

    QList<Cobro> cobros;
    QList<Pago> pagos;
    QList<TransferenciaInternaLine> transferencias;
    LedgerLoad cobrosLoad;
    LedgerLoad pagosLoad;
    LedgerLoad transferenciasLoad;

    // Each read has its own try block, so one failure does not stop the others and the final
    // message can report all three.
    try {
        CobrosListQuery q;
        if (idLibro)
            q.idInstrumentoLibro = idLibro;
        else
            q.idCuentaEmpresa = cuenta.idCuenta;
        // With a ledger instrument the month is empty here, since otherwise the branch above has
        // already returned. A month can only remain for an account without one.
        q.mes = mes;
        q.limit = kSaldoCierreLedgerLimit;
        cobros = co_await cobrosRepo.listCobros(q);
        checkNotCut(cobros, QStringLiteral("cobros"));
        cobrosLoad.ok = true;
    } catch (const CancelledException &) {
        throw; // A stop is not a ledger that failed to load.
    } catch (...) {
        cobrosLoad.error = describeException(std::current_exception());
    }
    if (idLibro) {
        try {
            pagos = co_await pagosRepo.pagosDelLibro(*idLibro, mes, kSaldoCierreLedgerLimit);
            checkNotCut(pagos, QStringLiteral("pagos"));
            pagosLoad.ok = true;
        } catch (const CancelledException &) {
            throw;
        } catch (...) {
            pagosLoad.error = describeException(std::current_exception());
        }
        try {
            transferencias = co_await cajaBancos.listTransferencias(*idLibro, mes);
            checkNotCut(transferencias, QStringLiteral("transferencias"));
            transferenciasLoad.ok = true;
        } catch (const CancelledException &) {
            throw;
        } catch (...) {
            transferenciasLoad.error = describeException(std::current_exception());
        }
    } else {
        // Without a ledger instrument nothing is read for these two, and their empty lists count
        // as loaded: the balance is the opening amount plus the collections.
        pagosLoad.ok = true;
        transferenciasLoad.ok = true;
    }

    if (!cobrosLoad.ok || !pagosLoad.ok || !transferenciasLoad.ok)
        throw AppException(QStringLiteral("fetchSaldoCierreComoCajaBancos: cobrosOk=") + flag(cobrosLoad.ok)
                           + QStringLiteral(" pagosOk=") + flag(pagosLoad.ok) + QStringLiteral(" transferenciasOk=")
                           + flag(transferenciasLoad.ok) + QStringLiteral(" cobrosError=") + errorText(cobrosLoad.error)
                           + QStringLiteral(" pagosError=") + errorText(pagosLoad.error)
                           + QStringLiteral(" transferenciasError=") + errorText(transferenciasLoad.error));
    co_return calcularSaldoCierreCuentaLedger(cobros, pagos, transferencias, cuenta.saldoInicial);
}
