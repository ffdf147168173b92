/*
 * Prepares what the guides hub shows for its three trays: services still to be issued, registered
 * guides and issued guides. GuiasBandejas holds each list as received, and a new list or a new
 * choice of months recomputes the part that falls in the period. kpi() counts those parts, while
 * the two filtered lists combine the search matches, the period flags and the customer's document.
 * The flags share their indexes with the items of the search, so they have to be rebuilt whenever
 * the items change. The free functions around the class supply keys, labels, KPI cards, empty-list
 * messages and cell texts.
 */
#include "features/modules/facturacion/guias/domain/guias_hub.h"

#include "core/api/json_readers.h"
#include "features/modules/facturacion/base/domain/facturacion_kpi_donuts.h"
#include "features/modules/facturacion/base/domain/facturacion_listado_textos.h"
#include "features/modules/facturacion/base/domain/facturacion_sunat_vocabulario.h"
#include "features/modules/facturacion/guias/domain/guia_emitida_lectura.h"
#include "features/modules/facturacion/base/models/documento_filtros.h"
#include "features/modules/facturacion/guias/models/guia_catalogos.h"

#include <QCryptographicHash>

namespace {

const QString kGuionHub = QStringLiteral("—");

// The order matters: "09" is tried before "31" as leader of the type card, and the position also
// picks the tint.
const QStringList &codigosTipoGuia()
{
    static const QStringList codigos{QStringLiteral("09"), QStringLiteral("31")};
    return codigos;
}

// No customer and a blank one both give an empty text, which the callers read as no customer
// filter.
QString clienteHub(const std::optional<QString> &cliente)
{
    return cliente.value_or(QString()).trimmed();
}

// A negative key from a text, so it never meets a real id.
qint64 claveDeTexto(const QString &texto)
{
    const QByteArray h = QCryptographicHash::hash(texto.toUtf8(), QCryptographicHash::Sha1);
    // Seven bytes give a value from 0 to 2^56 - 1, so adding 1 and negating cannot overflow, and
    // even 0 becomes -1. The same text gives the same key in every run.
    qint64 v = 0;
    for (int i = 0; i < 7; ++i)
        v = (v << 8) | quint8(h.at(i));
    return -(v + 1);
}

RecordSearchRules<QJsonObject> reglasEmitidas()
{
    RecordSearchRules<QJsonObject> r;
    r.id = &guiaEmitidaClave;
    r.order = RecordOrder::asServed;
    // One text: a search may run across the four fields.
    r.texts = [](const QJsonObject &row, const NoRelatedRecords &) {
        return QStringList{QStringList{guiaTexto(row, "numero_completo"), guiaTexto(row, "destinatario"),
                                       guiaTexto(row, "fecha_emision"), guiaTexto(row, "sunat_status")}
                               .join(QLatin1Char(' '))};
    };
    return r;
}

RecordSearchRules<GuiaRegistradaExterna> reglasRegistradas()
{
    RecordSearchRules<GuiaRegistradaExterna> r;
    r.id = &guiaRegistradaClave;
    r.order = RecordOrder::asServed;
    // Each field on its own.
    r.texts = [](const GuiaRegistradaExterna &g, const NoRelatedRecords &) {
        // Absent values become empty texts, so each guide gives five entries in the same order.
        return QStringList{g.servicioCodigo.value_or(QString()), g.clienteNombre.value_or(QString()),
                           g.clienteNroDoc.value_or(QString()), g.numeroDisplay(),
                           g.numeroGuiaRemision.value_or(QString())};
    };
    return r;
}

} // namespace

// With no default label, `emitidas` and any enumerator added without a case of its own end at the
// last return.
QString guiasVistaNombre(GuiasVista vista)
{
    switch (vista) {
    case GuiasVista::porEmitir: return QStringLiteral("por_emitir");
    case GuiasVista::registradas: return QStringLiteral("registradas");
    case GuiasVista::emitidas: break;
    }
    return QStringLiteral("emitidas");
}

// Each pair is a shorter hint and a longer one that names one more field; for issued guides both
// are the same text.
GuiasHints guiasHints(GuiasVista vista)
{
    switch (vista) {
    case GuiasVista::registradas:
        return {QStringLiteral("Buscar por expediente, guía o cliente..."),
                QStringLiteral("Buscar por expediente, guía, cliente o documento...")};
    case GuiasVista::porEmitir:
        return {QStringLiteral("Buscar por servicio, cliente o documento..."),
                QStringLiteral("Buscar por servicio, cliente, documento o expediente...")};
    case GuiasVista::emitidas: break;
    }
    return {QStringLiteral("Buscar por cliente, número de guía..."), QStringLiteral("Buscar por cliente, número de guía...")};
}

QString guiaTipoEtiqueta(const QString &codigo)
{
    if (codigo == QLatin1String("31"))
        return QStringLiteral("GRT Transportista");
    if (codigo == QLatin1String("09"))
        return QStringLiteral("GR Remitente");
    return QStringLiteral("Guía");
}

// Any code but "31", an unknown one included, takes the second icon.
QString guiaEmitidaTipoIcon(const QString &codigo)
{
    return codigo == QLatin1String("31") ? QStringLiteral("airport_shuttle_outlined")
                                         : QStringLiteral("local_shipping_outlined");
}

QString guiaTexto(const QJsonObject &row, const char *key)
{
    return json::text(row.value(QLatin1String(key)));
}

QString guiaMotivoCelda(const QJsonObject &row)
{
    const std::optional<QString> c = guiaEmitidaMotivoCodigo(row);
    // A dash in the data counts as no motive, so it is never taken for a code and looked up.
    if (!c || c->isEmpty() || *c == kGuionHub)
        return kGuionHub;
    const QString palabra = GuiaRemisionCatalogo::motivoTrasladoPalabraCorta(*c);
    // The catalogue answers with the dash when it has no short word, and the code then stands
    // alone; otherwise the cell reads code, space, word.
    return palabra == kGuionHub ? *c : *c + QLatin1Char(' ') + palabra;
}

facets::FacetCard guiasEstadoSunatKpiCard(const QStringList &estados, const std::optional<QString> &filtro,
                                          const std::function<facets::Argb(const QString &)> &colorDe,
                                          facets::Argb neutral)
{
    return facturacionEstadoSunatKpiCard(estados, filtro, colorDe, neutral, true);
}

namespace {
// The facet groups rows through keyOf, so each type code is wrapped in a row of one field.
struct GuiaTipoFila
{
    QString codigo;
};
} // namespace

// The shared facet code does the grouping and the menu; afterwards the leader (only without a
// filter) and the labels of the known codes are rewritten for guides.
facets::FacetCard guiasTipoKpiCard(const QStringList &tipos, const std::optional<QString> &filtroDado,
                                   facets::Argb neutral)
{
    QList<GuiaTipoFila> filas;
    // Blank types are dropped before grouping, so they weigh neither in a group nor in the whole
    // that the share is taken from.
    for (const QString &t : tipos)
        if (const QString c = t.trimmed(); !c.isEmpty())
            filas.append({c});
    const QList<facets::Argb> palette(std::begin(kFacturacionTipoPalette), std::end(kFacturacionTipoPalette));
    const QStringList &codigos = codigosTipoGuia();

    facets::Facet<GuiaTipoFila, QString> f;
    f.key = QStringLiteral("tipo");
    f.label = QStringLiteral("Tipo");
    f.palette = palette;
    f.todosValue = kFacturacionKpiTodos;
    f.keyOf = [](const GuiaTipoFila &r) { return r.codigo; };
    f.labelOf = [](const QString &k, const GuiaTipoFila *) { return guiaTipoEtiqueta(k); };
    f.known = codigos;
    f.lead = facets::Facet<GuiaTipoFila, QString>::Lead::firstKnown;
    f.tintOf = [codigos, palette](const QString &k) {
        // The tint follows the code's place in the list, not its weight: "09" takes colour 0, "31"
        // colour 1, and an unknown code falls back to colour 0. The palette therefore needs at
        // least as many colours as there are codes.
        const qsizetype i = codigos.indexOf(k);
        return palette.at(i < 0 ? 0 : i);
    };
    std::optional<QString> filtro = filtroDado;
    // A blank filter is the same as none, and has to be cleared before the card is built and the
    // leader is chosen.
    if (filtro && filtro->trimmed().isEmpty())
        filtro.reset();
    facets::FacetCard c = facets::card(f, facets::pointersOf(filas), filtro, neutral);
    // With one "09" and three "31" the leader is "GR Remitente" with its own smaller share,
    // because the order of the codes decides and not the weight. Under a filter the leader of
    // facets::card() stays.
    if (!filtro && c.n > 0) {
        // Led by the first type present; rows of other types only: "Guía" at 0 %.
        const auto g = facets::detail::group(f, facets::pointersOf(filas));
        c.leader = facets::Leader{QStringLiteral("Guía"), 0};
        for (const QString &k : codigos) {
            if (g.weight(k) > Decimal()) {
                c.leader = facets::Leader{guiaTipoEtiqueta(k), facets::sharePercent(g.weight(k), g.whole)};
                break;
            }
        }
    }
    // Only the menu shows the code beside the name, as in "GR Remitente (09)". Entries with any
    // other value keep the label they came with.
    for (facets::MenuEntry &e : c.menu) {
        const QString v = e.value.toString();
        if (codigos.contains(v))
            e.label = guiaTipoEtiqueta(v) + QStringLiteral(" (") + v + QLatin1Char(')');
    }
    return c;
}

// The "all" entry and an empty value both become none, the form in which the KPI cards take no
// filter.
std::optional<QString> guiasKpiFiltroDesdeMenu(const QString &valor)
{
    if (valor.isEmpty() || valor == kFacturacionKpiTodos)
        return std::nullopt;
    return valor;
}

// Zero is shown as the dash: 0 gives "—", 7 gives "7".
QString guiasKpiConteo(int n)
{
    return n == 0 ? kGuionHub : QString::number(n);
}

// The causes are tried from the narrowest to the widest: search text, then filters or customer,
// then period. A typed search is therefore quoted even when a customer or months are also chosen.
// Only the last answer, where nothing narrows the list, carries false and no title.
GuiasVacioEmitidas guiasVacioEmitidas(const QString &busqueda, bool filtrosControlador,
                                      const std::optional<QString> &cliente, bool hayFilas, bool hayMeses)
{
    const QString b = busqueda.trimmed();
    if (!b.isEmpty())
        return {true, QStringLiteral("Sin resultados"), QStringLiteral("No hay guías que coincidan con «%1».").arg(b)};
    if (filtrosControlador || !clienteHub(cliente).isEmpty())
        return {true, QStringLiteral("Sin resultados"), QStringLiteral("No hay guías que coincidan con los filtros activos.")};
    // The period is named only when there are rows to hide and months that hide them; without rows
    // the final text applies even if months are chosen.
    if (hayFilas && hayMeses)
        return {true, QStringLiteral("Sin resultados"), QStringLiteral("No hay guías emitidas en el período seleccionado.")};
    return {false, std::nullopt,
            QStringLiteral("No hay guías electrónicas en este período. Usá «Nueva guía» para emitir por SUNAT.")};
}

// None means this function has no message of its own, as when there are no guides and nothing was
// searched. A search text is answered before the other flags are looked at, and the customer is
// named before the period when both could have emptied the list.
std::optional<QString> guiasMensajeVacioRegistradas(const QString &busqueda, const std::optional<QString> &cliente,
                                                    bool hayGuias, bool hayMeses, bool algunaMostrada)
{
    const QString b = busqueda.trimmed();
    if (!b.isEmpty())
        return QStringLiteral("No hay guías que coincidan con «%1».").arg(b);
    if (!clienteHub(cliente).isEmpty() && !algunaMostrada && hayGuias)
        return QStringLiteral("No hay guías registradas para el cliente seleccionado.");
    if (hayGuias && hayMeses && !algunaMostrada)
        return QStringLiteral("No hay guías registradas en el período seleccionado.");
    return std::nullopt;
}

qint64 guiaRegistradaClave(const GuiaRegistradaExterna &g)
{
    // The separator keeps pairs apart that would otherwise join into one text: service 1 with
    // number "23" gives "1|23", service 12 with number "3" gives "12|3".
    return claveDeTexto(QString::number(g.idServicio) + QLatin1Char('|') + g.numeroDisplay());
}

// A row without an id is keyed by its number, so it keeps the same key when the list is loaded
// again.
qint64 guiaEmitidaClave(const QJsonObject &row)
{
    if (const std::optional<qint64> id = guiaEmitidaId(row))
        return *id;
    return claveDeTexto(guiaTexto(row, "numero_completo"));
}

// ---- GuiasBandejas

GuiasBandejas::GuiasBandejas()
    : m_emitidas(reglasEmitidas())
    , m_registradas(reglasRegistradas())
{
}

void GuiasBandejas::setEmitidas(const QList<QJsonObject> &rows)
{
    // isSharedWith() compares the storage and not the contents, so handing over the same list
    // again costs nothing. The generation test lets the first call through, since an empty list
    // would already count as shared with the initial empty one.
    if (m_emitidasRecibidas.isSharedWith(rows) && m_emitidas.generation() > 0)
        return;
    // Holding this copy keeps the storage alive, so another list cannot turn up later at the same
    // address and pass for this one.
    m_emitidasRecibidas = rows;
    m_emitidas.setItems(rows);
    periodoEmitidas();
}

void GuiasBandejas::setRegistradas(const QList<GuiaRegistradaExterna> &guias)
{
    if (m_registradasRecibidas.isSharedWith(guias) && m_registradas.generation() > 0)
        return;
    m_registradasRecibidas = guias;
    m_registradas.setItems(guias);
    // The flags must match the new items before anyone filters, so this comes after setItems().
    periodoRegistradas();
}

void GuiasBandejas::setPendientes(const QList<Servicio> &servicios)
{
    // Pending services have no search behind them and so no generation; m_pendientesTomados tells
    // that a first list has arrived.
    if (m_pendientesTomados && m_pendientesRecibidos.isSharedWith(servicios))
        return;
    m_pendientesTomados = true;
    m_pendientesRecibidos = servicios;
    periodoPendientes();
}

// The months apply to all three trays, so each is recomputed from the list it already holds; the
// search items are not set again.
void GuiasBandejas::setMeses(const QSet<QString> &meses)
{
    if (meses == m_meses)
        return;
    m_meses = meses;
    periodoEmitidas();
    periodoRegistradas();
    periodoPendientes();
}

// One test feeds two results: a flag for each item, which emitidasFiltradas() reads by index, and
// the list of rows in the period, which kpi() counts.
void GuiasBandejas::periodoEmitidas()
{
    const QList<QJsonObject> &items = m_emitidas.items();
    m_emitidaEnPeriodo.assign(std::size_t(items.size()), 1);
    m_emitidasEnPeriodo.clear();
    for (qsizetype i = 0; i < items.size(); ++i) {
        // With no month chosen everything is inside and the date is not even read, so a row
        // without a date stays.
        const bool dentro = m_meses.isEmpty() || fechaEnMesesFiltro(guiaTexto(items.at(i), "fecha_emision"), m_meses);
        m_emitidaEnPeriodo[std::size_t(i)] = dentro;
        if (dentro)
            m_emitidasEnPeriodo.append(items.at(i));
    }
}

// Same two results for registered guides. registradasFiltradas() reads the flags without a bounds
// check, so there must be one for each item.
void GuiasBandejas::periodoRegistradas()
{
    const QList<GuiaRegistradaExterna> &items = m_registradas.items();
    m_registradaEnPeriodo.assign(std::size_t(items.size()), 1);
    m_registradasEnPeriodo.clear();
    for (qsizetype i = 0; i < items.size(); ++i) {
        const bool dentro = m_meses.isEmpty() || fechaEnMesesFiltro(items.at(i).fechaGuia, m_meses);
        m_registradaEnPeriodo[std::size_t(i)] = dentro;
        if (dentro)
            m_registradasEnPeriodo.append(items.at(i));
    }
}

// Only a list is built here, with no flags, because pending services are not searched in this
// class.
void GuiasBandejas::periodoPendientes()
{
    if (m_meses.isEmpty()) {
        // QList shares its storage on assignment, so no service is copied.
        m_pendientesEnPeriodo = m_pendientesRecibidos;
        return;
    }
    m_pendientesEnPeriodo.clear();
    for (const Servicio &s : m_pendientesRecibidos) {
        // The month filter reads dates as text, so the date goes in ISO form, and an absent one as
        // an empty text.
        const QString fecha = s.fechaServicio ? s.fechaServicio->toString(Qt::ISODate) : QString();
        if (fechaEnMesesFiltro(fecha, m_meses))
            m_pendientesEnPeriodo.append(s);
    }
}

// Every count covers the chosen period only; search text and customer filter do not change it.
// Totals, states and types are filled whatever the view is, and `vista` decides only which tray
// the customer figures come from.
GuiasKpi GuiasBandejas::kpi(GuiasVista vista, const QHash<QString, QString> &nombres) const
{
    GuiasKpi k;
    k.pendientes = int(m_pendientesEnPeriodo.size());
    k.registradas = int(m_registradasEnPeriodo.size());
    k.emitidas = int(m_emitidasEnPeriodo.size());
    for (const QJsonObject &row : m_emitidasEnPeriodo) {
        k.estados.append(guiaTexto(row, "sunat_status"));
        k.tipos.append(guiaTexto(row, "tipo"));
    }
    // Both counts read the list of states, so they must follow the loop that fills it.
    k.aceptadas = contarEstadosSunatAceptados(k.estados);
    k.noAceptadas = contarEstadosSunatDistintosDeAceptado(k.estados);
    QList<FacturacionClienteFila> filas;
    switch (vista) {
    case GuiasVista::emitidas:
        for (const QJsonObject &row : m_emitidasEnPeriodo)
            filas.append({guiaTexto(row, "destinatario_doc"), std::nullopt, guiaTexto(row, "destinatario")});
        break;
    case GuiasVista::registradas:
        for (const GuiaRegistradaExterna &g : m_registradasEnPeriodo)
            filas.append({g.clienteNroDoc, std::nullopt, g.clienteNombre});
        break;
    case GuiasVista::porEmitir:
        for (const Servicio &s : m_pendientesEnPeriodo)
            filas.append({s.clienteNroDoc, std::nullopt, s.clienteNombre});
        break;
    }
    k.clientes = facturacionClienteKpiStats(filas, nombres);
    return k;
}

// The search comes first and gives indexes into items(); each one is then checked against the
// period flag and the customer. An empty search text still goes through matching(), so that call
// alone decides the order of the result.
QList<QJsonObject> GuiasBandejas::emitidasFiltradas(const QString &busqueda, const std::optional<QString> &cliente) const
{
    QList<QJsonObject> out;
    const QString doc = clienteHub(cliente);
    const QList<QJsonObject> &items = m_emitidas.items();
    for (int i : m_emitidas.matching(busqueda.trimmed())) {
        if (!m_emitidaEnPeriodo[std::size_t(i)])
            continue;
        const QJsonObject &row = items.at(i);
        // Customers are matched by exact document, trimmed on both sides, and not by name.
        if (!doc.isEmpty() && guiaTexto(row, "destinatario_doc").trimmed() != doc)
            continue;
        out.append(row);
    }
    return out;
}

// The same three steps as for issued guides, over the registered ones and their own flags.
QList<GuiaRegistradaExterna> GuiasBandejas::registradasFiltradas(const QString &busqueda,
                                                                 const std::optional<QString> &cliente) const
{
    QList<GuiaRegistradaExterna> out;
    const QString doc = clienteHub(cliente);
    const QList<GuiaRegistradaExterna> &items = m_registradas.items();
    for (int i : m_registradas.matching(busqueda.trimmed())) {
        if (!m_registradaEnPeriodo[std::size_t(i)])
            continue;
        const GuiaRegistradaExterna &g = items.at(i);
        // An absent document becomes an empty text, which cannot equal a chosen one, so such a
        // guide shows only without a customer filter.
        if (!doc.isEmpty() && g.clienteNroDoc.value_or(QString()).trimmed() != doc)
            continue;
        out.append(g);
    }
    return out;
}

// A given tooltip goes before the cell's own text, and is dropped when it would only repeat what
// the cell shows: text " ABC " with tooltip "ABC" gives none, but with `siempre` it gives "ABC".
std::optional<QString> guiaCeldaTooltip(const QString &texto, const std::optional<QString> &tooltip, bool siempre,
                                        bool siLargo)
{
    const QString t = texto.trimmed();
    // A blank cell shows the dash, so a tooltip that is just the dash also counts as a repetition.
    const QString mostrado = t.isEmpty() ? kGuionHub : t;
    const QString dado = tooltip.value_or(QString()).trimmed();
    if (!dado.isEmpty() && (siempre || dado != mostrado))
        return dado;
    // The limit itself still needs no tooltip: 36 characters give none, 37 give the whole text.
    if (siLargo && mostrado != kGuionHub && mostrado.size() > 36)
        return mostrado;
    return std::nullopt;
}

QString guiaEmitidaMetaSecundaria(const QJsonObject &row)
{
    FacturacionMetaGuia m;
    m.fallback = guiaEmitidaDestinatarioDoc(row);
    m.placas = guiaEmitidaPlacas(row);
    // The related document is filled in only for a carrier's guide; for the others the field keeps
    // its initial value.
    if (guiaEmitidaEsTransportista(row))
        m.docRelacionado = guiaEmitidaDocRelacionado(row);
    return facturacionMetaSecundariaGuia(m);
}

// This only gathers the fields; facturacionMetaSecundariaGuia() composes the line, as it does for
// issued guides, which keeps both trays in one format.
QString guiaRegistradaMetaSecundaria(const GuiaRegistradaExterna &g)
{
    FacturacionMetaGuia m;
    m.fallback = g.clienteNroDoc;
    m.servicioCodigo = g.servicioCodigo;
    m.idServicio = g.idServicio;
    m.vehiculoPlaca = g.vehiculoPlaca;
    m.numeroGrr = g.numeroGuiaRemision;
    return facturacionMetaSecundariaGuia(m);
}
