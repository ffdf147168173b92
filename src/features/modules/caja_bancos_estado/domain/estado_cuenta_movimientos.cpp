/*
 * Turns an account's collections, payments and internal transfers into one ordered statement with
 * a running balance. The rows are built first, then sorted, then balanced, and only after that cut
 * down to the chosen months, so a hidden row still counts. Search runs over the finished rows, by
 * record id or by text. The area look-up is a three-step cycle around shared tables: pedir marks
 * and returns what is missing, buscar queries without touching those tables, and adoptar stores
 * the answers and lifts the marks. Each non-empty pedir needs its adoptar, or the marked keys are
 * not requested again.
 */
#include "features/modules/caja_bancos_estado/domain/estado_cuenta_movimientos.h"

#include "core/async/async.h"
#include "features/modules/economicos/repositories/economicos_repository.h"
#include "features/modules/finanzas/finanzas_id_search.h"
#include "features/modules/pagos/models/pago_descripcion_ui.h"

#include <algorithm>
#include <vector>

namespace {

std::optional<Decimal> enCentavos(const std::optional<Decimal> &valor)
{
    if (!valor)
        return std::nullopt;
    return valor->roundedToCents();
}

QString recortado(const std::optional<QString> &texto)
{
    return texto.value_or(QString()).trimmed();
}

// A row without a creation moment is placed by its own day.
std::optional<QDateTime> claveCreacion(const MovimientoItem &m)
{
    if (m.fechaCreacion)
        return m.fechaCreacion->toUTC();
    // Transfers are built without a creation moment, so they land here: one dated 20 March counts
    // as 00:00 UTC and precedes a payment of that date created at 15:00 UTC.
    if (m.fecha)
        return QDateTime(*m.fecha, QTime(0, 0), Qt::UTC);
    return std::nullopt;
}

// None sorts after every value.
template<typename T>
int compararOpcional(const std::optional<T> &a, const std::optional<T> &b)
{
    if (a.has_value() != b.has_value())
        return a ? -1 : 1;
    if (!a || *a == *b)
        return 0;
    return *a < *b ? -1 : 1;
}

bool visible(const MovimientoItem &m, const MesesSeleccion &meses)
{
    if (!meses || meses->isEmpty())
        return true;
    // Once months are chosen, a row without a date is hidden, though its amount has already
    // entered the balance.
    return m.fecha && fechaEnMesesSeleccionados(*m.fecha, *meses);
}

RecordSearchRules<MovimientoItem> reglasBusqueda()
{
    RecordSearchRules<MovimientoItem> r;
    r.id = [](const MovimientoItem &m) { return m.idRef.value_or(0); };
    r.texts = [](const MovimientoItem &m, const NoRelatedRecords &) {
        return QStringList{m.descripcion, m.detalle.value_or(QString())};
    };
    r.order = RecordOrder::asServed;
    return r;
}

} // namespace

TipoMovimiento MovimientoItem::tipo() const
{
    // The order of these tests matters: the opening row and incoming transfers also have esIngreso
    // set, so they would pass for plain income if it were tested first.
    if (esSaldoInicial)
        return TipoMovimiento::saldoInicial;
    if (esTransferencia)
        return TipoMovimiento::transferencia;
    return esIngreso ? TipoMovimiento::ingreso : TipoMovimiento::salida;
}

namespace estado_cuenta {

QString etiquetaCuentaPar(const std::optional<QString> &alias, const std::optional<QString> &banco)
{
    QStringList partes;
    if (const QString b = recortado(banco); !b.isEmpty())
        partes << b;
    if (const QString a = recortado(alias); !a.isEmpty())
        partes << a;
    return partes.isEmpty() ? QStringLiteral("Cuenta") : partes.join(QStringLiteral(" · "));
}

bool esMetodoEfectivo(const QString &metodo)
{
    // The whole word must match after trimming and lowering: " Efectivo " counts as cash,
    // "efectivo soles" does not.
    const QString m = metodo.trimmed().toLower();
    return m == QLatin1String("efectivo") || m == QLatin1String("cash");
}

QList<MovimientoItem> filasDeMovimientos(const EstadoCuentaFuente &fuente)
{
    QList<MovimientoItem> filas;
    // Payments are counted twice because each may add a second row for its commission.
    filas.reserve(fuente.cobros.size() + fuente.pagos.size() * 2 + fuente.transferencias.size());
    for (const Cobro &c : fuente.cobros) {
        MovimientoItem m;
        m.fecha = c.fechaCobro;
        m.descripcion = c.descripcionLedgerCaja();
        m.detalle = c.detalleLedgerCaja();
        m.monto = c.monto.roundedToCents();
        m.moneda = c.moneda;
        m.esIngreso = true;
        // Cash carries no itf, even when the source gives one, so the balance moves by the amount
        // alone.
        m.itf = esMetodoEfectivo(c.metodo) ? std::nullopt : enCentavos(c.itf);
        m.idRef = c.idCobro;
        m.fechaCreacion = c.fechaCreacion;
        m.idEconomico = c.idEconomico;
        m.ambito = c.economicoAmbito;
        filas << m;
    }
    for (const Pago &p : fuente.pagos) {
        MovimientoItem m;
        m.fecha = p.fechaPago;
        m.descripcion = pagoDescripcionParaLista(p);
        // A payment missing from the hash yields an empty string, which makes the next line fall
        // back to the name stored on the payment.
        const QString ejecutoras = fuente.ejecutorasPorPago.value(p.idPago);
        m.detalle = ejecutoras.isEmpty() ? p.ejecutoraNombre : std::optional<QString>(ejecutoras);
        m.monto = p.monto.roundedToCents();
        m.moneda = p.moneda;
        m.itf = esMetodoEfectivo(p.metodo) ? std::nullopt : enCentavos(p.itf);
        m.idRef = p.idPago;
        m.fechaCreacion = p.fechaCreacion;
        m.idEconomico = p.idEconomico;
        m.ambito = p.economicoAmbito;
        filas << m;
        // The commission is a separate outflow, not part of the payment's amount: 100.00 with an
        // itf of 0.05 and a commission of 3.50 lowers the balance by 100.05 and then by 3.50.
        // None, zero or a negative commission adds no row.
        if (p.comisionBancaria && *p.comisionBancaria > Decimal()) {
            MovimientoItem comision;
            comision.fecha = p.fechaPago;
            comision.descripcion = QStringLiteral("Comisión bancaria");
            comision.detalle = m.descripcion;
            comision.monto = p.comisionBancaria->roundedToCents();
            comision.moneda = p.moneda;
            // Date, creation moment and id are copied from the payment, so this is the key that
            // puts the commission after it.
            comision.subOrden = 1;
            comision.idRef = p.idPago;
            comision.fechaCreacion = p.fechaCreacion;
            filas << comision;
        }
    }
    for (const TransferenciaInternaLine &t : fuente.transferencias) {
        MovimientoItem m;
        m.fecha = t.fechaMovimiento;
        // The text names the other account of the pair: the origin for money coming in, the
        // destination for money going out.
        m.descripcion = t.esEntradaCuenta
                            ? QStringLiteral("Transferencia desde ") + etiquetaCuentaPar(t.aliasOrigen, t.bancoOrigen)
                            : QStringLiteral("Transferencia hacia ") + etiquetaCuentaPar(t.aliasDestino, t.bancoDestino);
        m.detalle = t.descripcion;
        m.monto = t.monto.roundedToCents();
        m.moneda = t.moneda;
        m.esIngreso = t.esEntradaCuenta;
        m.esTransferencia = true;
        // The itf is kept on the outgoing side only, so an incoming transfer adds its full amount.
        m.itf = t.esEntradaCuenta ? std::nullopt : enCentavos(t.itf);
        m.idRef = t.idTransferencia;
        filas << m;
    }
    return filas;
}

bool antes(const MovimientoItem &a, const MovimientoItem &b)
{
    // Zero means a tie and falls through to the next key; any other result decides.
    if (const int c = compararOpcional(a.fecha, b.fecha))
        return c < 0;
    if (const int c = compararOpcional(claveCreacion(a), claveCreacion(b)))
        return c < 0;
    // Ids of different kinds meet here. A collection 7 and a payment 7 with the same date and
    // moment tie on this key and on subOrden, and the stable sort keeps the collection first.
    if (a.idRef.value_or(0) != b.idRef.value_or(0))
        return a.idRef.value_or(0) < b.idRef.value_or(0);
    return a.subOrden < b.subOrden;
}

QList<MovimientoItem> construir(const EstadoCuentaFuente &fuente)
{
    QList<MovimientoItem> movimientos = filasDeMovimientos(fuente);
    // Stable: equal rows keep their sources' order from one rebuild to the next.
    std::stable_sort(movimientos.begin(), movimientos.end(), antes);

    const Decimal apertura = fuente.saldoApertura.roundedToCents();
    MovimientoItem inicial;
    // The opening row is put in front after the sort, so this date plays no part in its position.
    inicial.fecha = QDate(1970, 1, 1);
    inicial.monto = apertura;
    inicial.moneda = fuente.moneda;
    inicial.esIngreso = true;
    inicial.esSaldoInicial = true;
    inicial.saldo = apertura;
    if (fuente.usaSaldoAnteriorMes) {
        inicial.descripcion = QStringLiteral("Saldo anterior");
        inicial.detalle = QStringLiteral("Arrastre de meses anteriores (incluye saldo inicial si aplica)");
    } else {
        inicial.descripcion = QStringLiteral("Saldo inicial");
        inicial.detalle = QStringLiteral("Monto definido al crear la cuenta en Empresa");
    }

    QList<MovimientoItem> filas;
    filas.reserve(movimientos.size() + 1);
    filas << inicial;
    Decimal saldo = apertura;
    for (MovimientoItem &m : movimientos) {
        const Decimal itf = m.itf.value_or(Decimal());
        // The itf always works against the account: from 100.00, an income of 50.00 with 0.05
        // gives 149.95, and an expense of 20.00 with 0.01 then gives 129.94. Rounding at each step
        // keeps every shown balance in whole cents.
        saldo = (m.esIngreso ? saldo + (m.monto - itf) : saldo - (m.monto + itf)).roundedToCents();
        // Set before the month test, since the row may be moved into the result right after it.
        m.saldo = saldo;
        if (visible(m, fuente.mesesVisibles))
            filas << std::move(m);
    }
    return filas;
}

Busqueda::Busqueda() : m_indice(reglasBusqueda()) {}

void Busqueda::setFilas(QList<MovimientoItem> filas)
{
    m_indice.setItems(std::move(filas));
}

QList<int> Busqueda::indices(const QString &texto) const
{
    const QString consulta = texto.trimmed();
    // An id query is tried first and skips the text index. A payment and its commission share
    // their idRef, so both are returned.
    if (const std::optional<FinanzasIdSearchQuery> id = parseFinanzasIdSearch(consulta)) {
        QList<int> out;
        const QList<MovimientoItem> &todas = filas();
        for (int i = 0; i < todas.size(); ++i)
            if (todas.at(i).idRef == id->id)
                out << i;
        return out;
    }
    return m_indice.matching(consulta);
}

QList<MovimientoItem> Busqueda::filtrar(const QString &texto) const
{
    return m_indice.recordsAt(indices(texto));
}

} // namespace estado_cuenta

namespace {

std::optional<QString> noVacio(const std::optional<QString> &texto)
{
    // Blank text becomes none, so a row whose area is only spaces still gets looked up.
    const QString t = texto.value_or(QString()).trimmed();
    return t.isEmpty() ? std::nullopt : std::optional<QString>(t);
}

QString plegado(const std::optional<QString> &texto)
{
    // Folds the same way as claveNombre folds its parts, which is what lets catalogue names be
    // compared with a key.
    return texto.value_or(QString()).trimmed().toLower();
}

QCoro::Task<std::optional<QString>> ambitoPorId(EconomicosRepository &repositorio, qint64 id)
{
    try {
        const Economico e = co_await repositorio.getById(id);
        co_return noVacio(e.ambito);
    } catch (const CancelledException &) {
        // A cancellation is passed on; other failures are treated as an area not found.
        throw;
    } catch (...) {
        co_return std::nullopt;
    }
}

// The key is taken by value because the coroutine still needs its parts after it suspends.
QCoro::Task<std::optional<QString>> ambitoPorNombre(EconomicosRepository &repositorio, QString clave)
{
    // Only the first bar separates the two parts, and a key without one leaves both empty.
    const qsizetype corte = clave.indexOf(QLatin1Char('|'));
    const QString generica = corte < 0 ? QString() : clave.left(corte);
    const QString especifica = corte < 0 ? QString() : clave.mid(corte + 1);
    try {
        const QList<Economico> lista = co_await repositorio.list(false, 1, 50, especifica);
        // The listing is only a set of candidates: both folded names must be equal. The first
        // match decides, even if its area is blank.
        for (const Economico &e : lista)
            if (plegado(e.generica) == generica && plegado(e.especifica) == especifica)
                co_return noVacio(e.ambito);
    } catch (const CancelledException &) {
        throw;
    } catch (...) {
    }
    // No match and a failed request both end here; neither is stored, so the name can be requested
    // again later.
    co_return std::nullopt;
}

} // namespace

std::optional<QString> AmbitosEconomicos::claveNombre(const QString &descripcion)
{
    const QString t = descripcion.trimmed();
    if (!t.contains(QStringLiteral("·")))
        return std::nullopt;
    QStringList partes;
    // Empty parts are dropped before counting, so "Combustible · " gives no key. With three parts
    // the first stands alone and the rest are joined again: "A · B · C" becomes "a|b · c".
    for (const QString &p : t.split(QStringLiteral("·")))
        if (const QString r = p.trimmed(); !r.isEmpty())
            partes << r.toLower();
    if (partes.size() < 2)
        return std::nullopt;
    const QString primera = partes.takeFirst();
    return primera + QLatin1Char('|') + partes.join(QStringLiteral(" · "));
}

std::optional<QString> AmbitosEconomicos::ambito(const MovimientoItem &fila) const
{
    if (const std::optional<QString> propio = noVacio(fila.ambito))
        return propio;
    // A row with a concept id is answered by that id alone; its name is not tried, even while the
    // id is still unknown.
    if (fila.idEconomico.value_or(0) != 0) {
        const auto it = m_porId.constFind(*fila.idEconomico);
        return it == m_porId.cend() ? std::nullopt : std::optional<QString>(*it);
    }
    if (const std::optional<QString> clave = claveNombre(fila.descripcion)) {
        const auto it = m_porNombre.constFind(*clave);
        return it == m_porNombre.cend() ? std::nullopt : std::optional<QString>(*it);
    }
    return std::nullopt;
}

AmbitosEconomicos::Pendientes AmbitosEconomicos::pedir(const QList<MovimientoItem> &filas, bool nombresDeTransferencias)
{
    Pendientes p;
    for (const MovimientoItem &f : filas) {
        if (f.esSaldoInicial || noVacio(f.ambito))
            continue;
        const qint64 id = f.idEconomico.value_or(0);
        if (id != 0) {
            // Marking the id at once also removes duplicates within the batch: two rows with
            // concept 8 ask for it once.
            if (!m_porId.contains(id) && !m_idsEnCurso.contains(id)) {
                m_idsEnCurso.insert(id);
                p.ids << id;
            }
            continue;
        }
        // A transfer's text can hold a "·" from its bank and alias label, which would produce a
        // name key, so the caller chooses whether to look those up.
        if (f.esTransferencia && !nombresDeTransferencias)
            continue;
        const std::optional<QString> clave = claveNombre(f.descripcion);
        if (clave && !m_porNombre.contains(*clave) && !m_nombresEnCurso.contains(*clave)) {
            m_nombresEnCurso.insert(*clave);
            p.nombres << *clave;
        }
    }
    return p;
}

// Static and working on its own copy of the request, so it reads no member while suspended. The
// repository is held by reference and must outlive the task.
QCoro::Task<AmbitosEconomicos::Hallazgos> AmbitosEconomicos::buscar(EconomicosRepository &repositorio, Pendientes pendientes)
{
    Hallazgos h;
    std::vector<QCoro::Task<std::optional<QString>>> porId;
    for (qint64 id : std::as_const(pendientes.ids))
        porId.push_back(ambitoPorId(repositorio, id));
    const std::vector<std::optional<QString>> ambitosId = co_await whenAll(std::move(porId));
    // Results are matched to requests by position, so both lists must keep the same order. Keys
    // without an area are left out of the findings.
    for (size_t i = 0; i < ambitosId.size(); ++i)
        if (ambitosId[i])
            h.porId.insert(pendientes.ids.at(qsizetype(i)), *ambitosId[i]);
    std::vector<QCoro::Task<std::optional<QString>>> porNombre;
    for (const QString &clave : std::as_const(pendientes.nombres))
        porNombre.push_back(ambitoPorNombre(repositorio, clave));
    const std::vector<std::optional<QString>> ambitosNombre = co_await whenAll(std::move(porNombre));
    for (size_t i = 0; i < ambitosNombre.size(); ++i)
        if (ambitosNombre[i])
            h.porNombre.insert(pendientes.nombres.at(qsizetype(i)), *ambitosNombre[i]);
    co_return h;
}

void AmbitosEconomicos::adoptar(const Pendientes &pedidos, const Hallazgos &hallazgos)
{
    for (auto it = hallazgos.porId.cbegin(); it != hallazgos.porId.cend(); ++it)
        m_porId.insert(it.key(), it.value());
    for (auto it = hallazgos.porNombre.cbegin(); it != hallazgos.porNombre.cend(); ++it)
        m_porNombre.insert(it.key(), it.value());
    // The marks are lifted from the request, not from the findings, so keys that gave nothing are
    // freed too and the next pedir can return them.
    for (qint64 id : pedidos.ids)
        m_idsEnCurso.remove(id);
    for (const QString &clave : pedidos.nombres)
        m_nombresEnCurso.remove(clave);
}
