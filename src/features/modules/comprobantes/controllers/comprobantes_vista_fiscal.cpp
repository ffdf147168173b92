/*
 * Turns voucher JSON and the loaded listing into the cards, grid cells, labels and amounts of the
 * fiscal views. The free functions take what they need from their arguments, while the
 * ComprobantesVistaFiscal methods look up rows and expenses in the model and then build on those
 * functions. Expense descriptions come from a chain of sources, where an empty optional means that
 * the next one is tried. Amounts are Decimal with a unit of 0.0001, so fromUnits(5000) is 0.50.
 * The class holds the model by reference, so the model must outlive it.
 */
#include "features/modules/comprobantes/controllers/comprobantes_vista_fiscal.h"

#include "core/formatting/app_format.h"
#include "features/modules/comprobantes/controllers/comprobantes_agrupacion.h"
#include "features/modules/comprobantes/controllers/comprobantes_listado_model.h"
#include "features/modules/comprobantes/domain/comprobante_json_lectura.h"
#include "features/modules/comprobantes/domain/comprobante_row_parsing.h"
#include "features/finance/models/pago.h"

#include <algorithm>

namespace cj = comprobante_json;

namespace comprobantes_vista_fiscal {

namespace {

// Trimming makes a value of spaces count as empty, so the isEmpty tests of the callers move on to
// their next source.
QString campo(const QJsonObject &c, const char *clave)
{
    return cj::texto(c.value(QLatin1String(clave))).trimmed();
}

QList<QJsonObject> lineasDetalle(const QJsonObject &c)
{
    return cj::mapas(c.value(QStringLiteral("detalle_lineas")));
}

struct LineaDescrita
{
    qint64 orden = 0;
    QString descripcion;
};

// `orden` as an integer or its text, else the number of lines taken before.
qint64 ordenDe(const QJsonObject &linea, qsizetype tomadas)
{
    return cj::entero(linea.value(QStringLiteral("orden"))).value_or(qint64(tomadas));
}

void ordenar(QList<LineaDescrita> &lineas)
{
    // The sort must be stable so that lines with equal orden keep their JSON order. For three kept
    // lines with orden 2, none and 1, the second gets 1 from the count before it, and the result
    // is second, third, first.
    std::stable_sort(lineas.begin(), lineas.end(),
                     [](const LineaDescrita &a, const LineaDescrita &b) { return a.orden < b.orden; });
}

QString monedaDe(const QJsonObject &c)
{
    // The fallback keeps an empty currency code from reaching formatAppCurrency.
    const QString m = campo(c, "moneda");
    return m.isEmpty() ? QStringLiteral("PEN") : m;
}

} // namespace


int columnasPorAncho(int anchoVentana)
{
    if (anchoVentana < 800)
        return 1;
    return anchoVentana < 1100 ? 2 : 3;
}

QList<QList<int>> celdasGrid(int cantidad, int columnas)
{
    QList<QList<int>> filas;
    // With columnas at 0 the loop below would never advance, so the guard has to come first.
    if (cantidad <= 0 || columnas <= 0)
        return filas;
    for (int inicio = 0; inicio < cantidad; inicio += columnas) {
        QList<int> fila;
        // The last row is padded to full width: 5 cards in 3 columns give 0, 1, 2 and then 3, 4,
        // -1.
        for (int i = inicio; i < inicio + columnas; ++i)
            fila << (i < cantidad ? i : -1);
        filas << fila;
    }
    return filas;
}

QList<QJsonObject> comprobantesPorDocumento(const QList<QJsonObject> &mapasVigentes)
{
    struct Tarjeta
    {
        QString clave;
        std::optional<QDateTime> fecha;
        QJsonObject mapa;
    };
    QList<Tarjeta> tarjetas;
    QSet<QString> vistas;
    for (const QJsonObject &m : mapasVigentes) {
        QString clave = comprobantes_listado::claveUnicaListadoComprobante(m);
        if (vistas.contains(clave))
            continue;
        // The key is copied into the set before it is moved into the card; swapping these two
        // lines would record a moved-from string.
        vistas.insert(clave);
        tarjetas.append({std::move(clave), ComprobantesListadoModel::fechaComprobante(m), m});
    }
    // Keys are unique after the loop above, so the last comparison settles every tie and an
    // unstable sort still gives one fixed order.
    std::sort(tarjetas.begin(), tarjetas.end(), [](const Tarjeta &a, const Tarjeta &b) {
        if (a.fecha.has_value() != b.fecha.has_value())
            return a.fecha.has_value();
        // Past the first test either both dates are set or neither is, so checking a.fecha is
        // enough to read b.fecha.
        if (a.fecha && *a.fecha != *b.fecha)
            return *a.fecha > *b.fecha;
        return a.clave < b.clave;
    });
    QList<QJsonObject> out;
    out.reserve(tarjetas.size());
    for (const Tarjeta &t : tarjetas)
        out << t.mapa;
    return out;
}


std::optional<QJsonObject> snapshotLineaGasto(const QJsonObject &c, qint64 idGasto)
{
    const std::optional<QJsonArray> lista = gastosRendicionSnapshotList(c);
    if (!lista)
        return std::nullopt;
    // An entry whose id_gasto cannot be read yields an empty optional, which never equals idGasto.
    for (const QJsonObject &e : cj::mapas(*lista))
        if (cj::entero(e.value(QStringLiteral("id_gasto"))) == idGasto)
            return e;
    return std::nullopt;
}

bool detalleLineasAlgunaDeclaraIdGasto(const QJsonObject &c)
{
    const QList<QJsonObject> lineas = lineasDetalle(c);
    // A single line with a readable id_gasto is enough to switch descripcionParaGasto from
    // matching by position to matching by id for the whole voucher.
    return std::any_of(lineas.begin(), lineas.end(),
                       [](const QJsonObject &l) { return cj::entero(l.value(QStringLiteral("id_gasto"))).has_value(); });
}

std::optional<QString> descripcionPorIdGasto(const QJsonObject &c, qint64 idGasto)
{
    QList<LineaDescrita> tomadas;
    for (const QJsonObject &l : lineasDetalle(c)) {
        if (cj::entero(l.value(QStringLiteral("id_gasto"))) != idGasto)
            continue;
        const QString d = campo(l, "descripcion");
        if (d.isEmpty())
            continue;
        // The size is read before the append, so a line without orden ranks by how many lines of
        // this expense were kept before it, not by its place in the voucher.
        tomadas.append({ordenDe(l, tomadas.size()), d});
    }
    if (tomadas.isEmpty())
        return std::nullopt;
    ordenar(tomadas);
    QStringList textos;
    for (const LineaDescrita &t : tomadas)
        textos << t.descripcion;
    return textos.join(QStringLiteral(" · "));
}

// Pairs the voucher's expense ids with its described lines by rank. With ids 7 and 9 and lines B
// (orden 2) and A (orden 1), sorting gives A, B, so expense 9, at index 1, gets B.
std::optional<QString> descripcionPorPosicion(const QJsonObject &c, qint64 idGasto)
{
    const QList<qint64> ids = comprobantes_agrupacion::idsGastoLineasRendicion(c);
    const qsizetype p = ids.indexOf(idGasto);
    if (p < 0)
        return std::nullopt;
    QList<LineaDescrita> tomadas;
    for (const QJsonObject &l : lineasDetalle(c)) {
        const QString d = campo(l, "descripcion");
        if (!d.isEmpty())
            tomadas.append({ordenDe(l, tomadas.size()), d});
    }
    // The pairing needs equal counts; this also keeps at(p) in range, since p is an index into
    // ids.
    if (tomadas.size() != ids.size())
        return std::nullopt;
    ordenar(tomadas);
    return tomadas.at(p).descripcion;
}

Decimal toleranciaMontoSnapshot(Decimal monto)
{
    // The fixed floor governs up to an amount of 1000: 200 × 0.0005 is 0.10, so 0.50 is used,
    // while 4000 gives 2.00.
    return std::max(Decimal::fromUnits(5000), monto * Decimal::fromUnits(5));
}

std::optional<QString> descripcionPorMontoSnapshot(const QJsonObject &c, qint64 idGasto,
                                                   const std::optional<QJsonObject> &snapshot)
{
    if (!snapshot)
        return std::nullopt;
    // A total of zero would otherwise match subtotals of up to 0.50, the tolerance floor.
    const Decimal m = cj::monto(snapshot->value(QStringLiteral("monto_total")));
    if (m <= Decimal())
        return std::nullopt;
    const Decimal t = toleranciaMontoSnapshot(m);
    std::optional<Decimal> mejor;
    std::optional<QString> respuesta;
    for (const QJsonObject &l : lineasDetalle(c)) {
        // A line without a readable id_gasto stays in the running.
        if (const auto otro = cj::entero(l.value(QStringLiteral("id_gasto"))); otro && *otro != idGasto)
            continue;
        const Decimal subtotal = cj::monto(l.value(QStringLiteral("subtotal")));
        if (subtotal <= Decimal())
            continue;
        const Decimal d = (subtotal - m).abs();
        // An equal distance is skipped, so the earlier line wins a tie. For a snapshot total of
        // 100.00 the tolerance is 0.50: described lines of 100.40 and 99.90 both pass, and the
        // second replaces the first with a distance of 0.10.
        if (d > t || (mejor && d >= *mejor))
            continue;
        // A closer line without a description still moves the mark.
        mejor = d;
        if (const QString texto = campo(l, "descripcion"); !texto.isEmpty())
            respuesta = texto;
    }
    return respuesta;
}

QString descripcionParaGasto(const QJsonObject &c, qint64 idGasto, const GastoPendiente *gasto,
                             const std::optional<QJsonObject> &snapshot)
{
    if (!lineasDetalle(c).isEmpty()) {
        const std::optional<QString> porLineas = detalleLineasAlgunaDeclaraIdGasto(c)
                                                     ? descripcionPorIdGasto(c, idGasto)
                                                     : descripcionPorPosicion(c, idGasto);
        if (porLineas)
            return *porLineas;
        // Amounts come after id and position because equal subtotals cannot tell two lines apart.
        if (const std::optional<QString> porMonto = descripcionPorMontoSnapshot(c, idGasto, snapshot))
            return *porMonto;
    }
    if (const QString propia = campo(c, "descripcion"); !propia.isEmpty())
        return propia;
    if (snapshot)
        if (const QString s = campo(*snapshot, "descripcion"); !s.isEmpty())
            return s;
    // The pointer may be null and is read only here, so a caller without the loaded expense still
    // gets a text.
    if (gasto)
        return gasto->descripcionCorta();
    return QStringLiteral("Gasto #%1").arg(idGasto);
}

bool esTarjetaSuelta(const QString &claveGrupo, int comprobantes)
{
    return claveGrupo.startsWith(kPrefijoSuelto) && comprobantes == 1;
}

std::optional<qint64> idPagoDeClave(const QString &claveGrupo)
{
    QString resto = claveGrupo;
    // Dropping the 5 characters of the prefix turns "pago:12" into "12", read as 12, while
    // "pago:0" ends as none. A key without the prefix is parsed as it stands.
    if (const qsizetype at = resto.indexOf(QLatin1String("pago:")); at >= 0)
        resto.remove(at, 5);
    const std::optional<qint64> id = cj::entero(QJsonValue(resto));
    return id && *id >= 1 ? id : std::nullopt;
}

QString tituloTarjetaPago(const Pago *pago)
{
    return pago ? QStringLiteral("Pago %1").arg(pago->idPago) : QStringLiteral("Operación de pago");
}

QString subtituloTarjetaPago(const Pago *pago)
{
    if (!pago)
        return {};
    const QString fecha = pago->fechaPago ? formatAppDate(*pago->fechaPago) : QStringLiteral("—");
    return fecha + QStringLiteral(" · ") + pago->metodo;
}

QString textoConteoComprobantes(int n)
{
    return QStringLiteral("%1 comprobante%2").arg(n).arg(n == 1 ? QString() : QStringLiteral("s"));
}

QString claveExpansionSuelta(const QJsonObject &vigente)
{
    // This is the key comprobantesPorDocumento drops repeats by, so two maps of one voucher share
    // one expansion state.
    return kPrefijoSuelto + comprobantes_listado::claveUnicaListadoComprobante(vigente);
}

void alternarExpansion(QSet<QString> &expandidos, const QString &clave)
{
    // The result of remove tells whether the key was there, so one call both tests and collapses;
    // toggling twice restores the set.
    if (!expandidos.remove(clave))
        expandidos.insert(clave);
}

bool resumenMuestraComprobante(int comprobantes)
{
    return comprobantes >= 2;
}

QString columnaComprobanteResumen(const QJsonObject &comprobante)
{
    const QString doc = comprobantes_listado::serieNumeroDocComprobante(comprobante);
    return doc.isEmpty() ? QStringLiteral("—") : doc;
}

Decimal montoTarjetaSuelta(const QJsonObject &vigente)
{
    return cj::monto(vigente.value(QStringLiteral("total")));
}

QString tooltipMiniaturaGrupo(int documentos)
{
    // Zero documents share the singular text. The badge below uses the same limit, so both change
    // at 2.
    if (documentos <= 1)
        return QStringLiteral("Ver comprobante del pago");
    return QStringLiteral("Ver %1 comprobantes del pago").arg(documentos);
}

std::optional<int> insigniaMiniaturaGrupo(int documentos)
{
    return documentos > 1 ? std::optional<int>(documentos) : std::nullopt;
}

} // namespace comprobantes_vista_fiscal

using namespace comprobantes_vista_fiscal;

QJsonObject ComprobantesVistaFiscal::mapaVigente(const QJsonObject &c) const
{
    // A missing or unreadable id, one below 1, or one the model does not find leaves the given map
    // as the answer.
    if (const auto id = cj::entero(c.value(QStringLiteral("id_comprobante"))); id && *id >= 1)
        if (std::optional<QJsonObject> cargado = m_model.comprobantePorId(*id))
            return *cargado;
    return c;
}

QList<QJsonObject> ComprobantesVistaFiscal::comprobantesPorDocumento() const
{
    QList<QJsonObject> vigentes;
    for (const ComprobantesListadoItem &item : m_model.listadoDocumentosFiscalesRendidosFiltrado()) {
        // Rows are resolved to their current map before repeats are dropped, so keys and dates
        // come from that map when there is one. A row with neither a map nor a voucher yields no
        // card.
        if (std::optional<QJsonObject> v = m_model.comprobanteMapVigenteParaFila(item))
            vigentes << *v;
        else if (const QJsonObject *c = item.comprobante())
            vigentes << *c;
    }
    // The qualifier is required: inside the class the member of the same name hides the free
    // function.
    return comprobantes_vista_fiscal::comprobantesPorDocumento(vigentes);
}

std::optional<GastoPendiente> ComprobantesVistaFiscal::gastoBajoComprobante(const QJsonObject &c, qint64 idGasto) const
{
    // The lookups go from narrow to broad: by expense and payment together, then by voucher, then
    // by expense id alone.
    if (const std::optional<qint64> idPago = comprobantes_listado::idPagoDesdeComprobante(c); idPago && *idPago >= 1)
        if (std::optional<GastoPendiente> linea = m_model.lineaAplicacionPorGastoYPago(idGasto, *idPago))
            return linea;
    if (std::optional<GastoPendiente> vinculado = m_model.gastoVinculadoPorComprobante(c))
        return vinculado;
    return gastoCargado(idGasto);
}

QString ComprobantesVistaFiscal::lineaMontos(const QJsonObject &c, qint64 idGasto,
                                             const std::optional<GastoPendiente> &gasto) const
{
    const QString moneda = monedaDe(c);
    // Without the expense the model cannot be asked for the paid amount, so both figures come from
    // the voucher's snapshot.
    if (!gasto) {
        const std::optional<QJsonObject> s = snapshotLineaGasto(c, idGasto);
        if (!s)
            return QStringLiteral("—");
        return QStringLiteral("Monto total ") + formatAppCurrency(cj::monto(s->value(QStringLiteral("monto_total"))), moneda)
               + QStringLiteral(" · Aplicado ") + formatAppCurrency(montoAplicadoDesdeSnapshotMapCanonico(*s), moneda);
    }
    const Decimal atribuible = fiscalAtribuibleComprobanteAGastoCanonico(c, idGasto);
    // A share of 0.50 or less does not count as an attribution: with 0.40 attributable on a
    // voucher declaring 118.00, the row shows 118.00.
    const Decimal rendido =
        atribuible > Decimal::fromUnits(5000) ? atribuible : totalFiscalDeclaradoEnComprobanteCanonico(c);
    return QStringLiteral("Pagado ") + formatAppCurrency(m_model.pagadoVistaTablaParaGasto(*gasto), moneda)
           + QStringLiteral(" · Rendido ") + formatAppCurrency(rendido, moneda);
}

Decimal ComprobantesVistaFiscal::montoCabecera(const ComprobantesListadoItem &item) const
{
    const Decimal rendido = m_model.rendidoCapadoFila(item);
    // The limit itself is excluded, so an amount of exactly 0.01 falls through to the header
    // total, and to 0 for a row without a voucher.
    if (rendido > Decimal::fromUnits(100))
        return rendido;
    if (const QJsonObject *c = item.comprobante())
        return comprobantes_listado::totalFiscalCabeceraComprobante(*c);
    return Decimal();
}

std::optional<GastoPendiente> ComprobantesVistaFiscal::gastoCargado(qint64 idGasto) const
{
    // Pending expenses are scanned first, so theirs is the copy returned when an id is in both
    // lists. Iterating over addresses avoids copying the lists.
    for (const QList<GastoPendiente> *lista : {&m_model.gastosPendientesComprobante(), &m_model.gastosTodos()})
        for (const GastoPendiente &g : *lista)
            if (g.idGasto == idGasto)
                return g;
    return std::nullopt;
}

QString ComprobantesVistaFiscal::etiquetaGastoResumen(const QJsonObject &comprobante, qint64 idGasto) const
{
    if (const std::optional<GastoPendiente> g = gastoCargado(idGasto)) {
        // A blank specific item counts as missing, hence the trim before the test.
        if (const QString e = g->economicoEspecifica.value_or(QString()).trimmed(); !e.isEmpty())
            return e;
        return g->descripcionCorta();
    }
    if (const std::optional<QJsonObject> s = snapshotLineaGasto(comprobante, idGasto))
        if (const QString d = campo(*s, "descripcion"); !d.isEmpty())
            return d;
    return QStringLiteral("Gasto #%1").arg(idGasto);
}
