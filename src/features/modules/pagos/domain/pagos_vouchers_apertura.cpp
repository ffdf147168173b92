/*
 * Turns payments, payment groups and expenses into what the voucher dialog opens with, and keeps
 * the loaded thumbnails per payment id. The openers end in one entry builder, so a file gets the
 * same key, title rules and save name whichever way it is reached. An expense first picks what
 * backs it and then borrows one of those openers. Thumbnails live in shared entries: the first
 * request starts a detached load, later ones await the same result, and a reload drops the failed
 * ones.
 */
#include "features/modules/pagos/domain/pagos_vouchers_apertura.h"

#include "core/async/async.h"
#include "features/modules/pagos/models/pago_vouchers.h"

const QString kAvisoComprobanteFiscal = QStringLiteral(
    "El comprobante fiscal ya está registrado. Para verlo o gestionarlo, abre el módulo Comprobantes desde el menú.");

namespace {

PagoVoucherEntrada entrada(const QString &fileId, std::optional<qint64> idPago, const std::optional<QString> &nombre,
                           const QString &titulo)
{
    PagoVoucherEntrada e;
    // A file id keys the entry as "pago_voucher_" plus the id. Without one the payment keys it:
    // payment 12 gives "pago_voucher_pago_12", and no payment gives 0.
    e.clave = fileId.isEmpty() ? QStringLiteral("pago_voucher_pago_") + QString::number(idPago.value_or(0))
                               : QStringLiteral("pago_voucher_") + fileId;
    e.titulo = titulo;
    e.nombre = nombre;
    e.nombreGuardar = nombreGuardarVoucher(nombre);
    e.fileId = fileId;
    e.idPago = idPago;
    return e;
}

// One file takes the plain title and no subtitle. Three files become "Voucher 1" to "Voucher 3"
// under a subtitle made of "3" and `sufijo`, which therefore starts with a space.
std::optional<PagoVoucherApertura> varias(const QList<PagoVoucherRef> &refs, qint64 idPago, const QString &sufijo)
{
    if (refs.isEmpty())
        return std::nullopt;
    PagoVoucherApertura a;
    for (qsizetype i = 0; i < refs.size(); ++i)
        a.entradas.append(entrada(refs.at(i).fileId, idPago, refs.at(i).nombre,
                                  refs.size() == 1 ? QStringLiteral("Voucher de tesorería")
                                                   : QStringLiteral("Voucher ") + QString::number(i + 1)));
    if (refs.size() > 1)
        a.subtitulo = QString::number(refs.size()) + sufijo;
    return a;
}

} // namespace

QString nombreGuardarVoucher(const std::optional<QString> &nombre)
{
    QString n = nombre.value_or(QString()).trimmed();
    if (n.isEmpty())
        n = QStringLiteral("voucher.pdf");
    // The suffix test ignores case but the name keeps its own: "scan.PDF" stays as it is, while
    // "foto.png" becomes "foto.png.pdf".
    if (!n.toLower().endsWith(QLatin1String(".pdf")))
        n += QStringLiteral(".pdf");
    return n;
}

std::optional<PagoVoucherApertura> documentosVoucherDesdePago(const Pago &pago)
{
    return varias(pagoVouchersTodosDesdePago(pago), pago.idPago, QStringLiteral(" comprobantes"));
}

std::optional<PagoVoucherApertura> voucherPagoPorFileId(const QString &fileId, std::optional<qint64> idPago,
                                                        const std::optional<QString> &nombre)
{
    const QString id = fileId.trimmed();
    if (id.isEmpty() && !(idPago && *idPago >= 1))
        return std::nullopt;
    PagoVoucherApertura a;
    a.entradas.append(entrada(id, idPago, nombre, QStringLiteral("Voucher de tesorería")));
    a.subtitulo = QStringLiteral("Voucher de tesorería");
    return a;
}

std::optional<PagoVoucherApertura> vouchersDesdeGrupo(const PagoConGastosGrupo &grupo)
{
    const QList<PagoVoucherRef> refs = pagoVoucherRefsDesdeGrupo(grupo);
    // A lone file goes through the single-file opener, which also sets the subtitle and still
    // works with a blank file id as long as the payment id is 1 or more.
    if (refs.size() == 1)
        return voucherPagoPorFileId(refs.first().fileId, grupo.pago.idPago, refs.first().nombre);
    return varias(refs, grupo.pago.idPago, QStringLiteral(" vouchers"));
}

PagoVoucherDeGasto voucherDeGasto(const PagosCtrlLookup &ctrl, const GastoPendiente &gasto)
{
    using Tipo = PagoVoucherDeGasto::Tipo;
    if (!gasto.tieneVoucherEnPago())
        return {gasto.tieneVoucherAdjunto() ? Tipo::fiscal : Tipo::ninguno, std::nullopt};
    // The payment found in the lookup goes first because it can list all its files; the expense
    // itself carries a single file id.
    if (const Pago *pago = pagoDesdeGastoEnGrupos(ctrl, gasto); pago && pagoTieneAlgunVoucher(*pago))
        return {Tipo::tesoreria, documentosVoucherDesdePago(*pago)};
    const QString fileId = gasto.pagoVoucherFileId.value_or(QString()).trimmed();
    // The type is still treasury although there is nothing to open, so callers must check
    // `apertura` before using it.
    if (fileId.isEmpty())
        return {Tipo::tesoreria, std::nullopt};
    const std::optional<qint64> idPago =
        gasto.idPagoReferenciaComprobantes ? gasto.idPagoReferenciaComprobantes : gasto.idPagoBorrador;
    return {Tipo::tesoreria, voucherPagoPorFileId(fileId, idPago, gasto.pagoVoucherNombre)};
}

QCoro::Task<std::optional<QByteArray>> PagosMiniaturasVoucher::miniatura(qint64 idPago, Carga cargar)
{
    std::shared_ptr<Entrada> e = m_entradas.value(idPago);
    if (!e) {
        e = std::make_shared<Entrada>();
        // Stored before the load starts, so another request for the same payment finds this entry
        // and its own `cargar` is not run.
        m_entradas.insert(idPago, e);
        startDetached(cargarEn(e, std::move(cargar)), QStringLiteral("[Pagos] miniatura de voucher"));
    }
    // The entry, not the cache, is awaited: the cache may be cleared meanwhile.
    co_return co_await e->resultado;
}

// Works on the shared entry alone, so clearing the cache during a load does no harm. An exception
// or empty bytes end as none, and waiters still get their answer.
QCoro::Task<void> PagosMiniaturasVoucher::cargarEn(std::shared_ptr<Entrada> e, Carga cargar)
{
    std::optional<QByteArray> bytes;
    try {
        bytes = co_await cargar();
    } catch (...) {
        bytes.reset();
    }
    if (bytes && bytes->isEmpty())
        bytes.reset();
    // `valor` is set first, so whoever the result wakes already sees the entry as finished.
    e->valor = bytes;
    e->resultado.setValue(bytes);
}

bool PagosMiniaturasVoucher::pendiente(qint64 idPago) const
{
    const std::shared_ptr<Entrada> e = m_entradas.value(idPago);
    return e && !e->valor;
}

// The outer optional is empty while missing or loading; once finished, the inner one holds the
// bytes, or nothing after a failure.
std::optional<std::optional<QByteArray>> PagosMiniaturasVoucher::terminada(qint64 idPago) const
{
    const std::shared_ptr<Entrada> e = m_entradas.value(idPago);
    return e ? e->valor : std::nullopt;
}

void PagosMiniaturasVoucher::invalidar(bool todas)
{
    if (todas) {
        m_entradas.clear();
        return;
    }
    // Drops entries that finished without bytes. Those still loading have no `valor` yet and stay,
    // so their load is not started twice.
    m_entradas.removeIf([](const auto &it) { return it.value()->valor && !it.value()->valor->has_value(); });
}
