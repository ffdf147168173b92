/*
 * Narrows and counts two lists, void communications (RA or RC) and the vouchers that may be
 * voided, and turns them into KPI cards, search texts and filtered rows. The type and eligibility
 * cards reduce their rows to bare keys and share one two-key builder, while the state card
 * delegates to the common SUNAT one. Filters travel as optional strings: a menu value becomes one,
 * and the same string then drives both the row filters and the cards. The voucher search object
 * keeps its index, rows and classified states in step by position, so it must be loaded before it
 * is queried, and again when the rows change.
 */
#include "features/modules/facturacion/operaciones/domain/operaciones_bajas_kpi.h"

#include "features/modules/facturacion/base/domain/facturacion_cliente_kpi.h"
#include "features/modules/facturacion/base/domain/facturacion_kpi_donuts.h"
#include "features/modules/facturacion/base/domain/facturacion_sunat_vocabulario.h"
#include "features/modules/facturacion/operaciones/models/operaciones_kpis.h"
#include "features/modules/facturacion/base/models/sunat_estados.h"

#include <QStringList>

namespace {

// These keys are at once filter values, card keys and menu values, so changing one changes what
// the filters accept.
const QString kRa = QStringLiteral("ra");
const QString kRc = QStringLiteral("rc");
const QString kElegible = QStringLiteral("elegible");
const QString kNoElegible = QStringLiteral("no_elegible");

// A row reduced to its key, which lets communications and vouchers go through the same card
// builder.
struct ClaveFila
{
    QString clave;
};

// One of two keys against the other: slices in the keys' order (only those
// present), led by the heavier with ties to the first, a chosen key against
// the rest, and a menu of both.
struct DosClaves
{
    QString key;
    QString label;
    QString a;
    QString b;
    QString labelA;
    QString labelB;
    facets::Argb colorA = 0;
    facets::Argb colorB = 0;
    // Tint of the card when its count is zero, whichever filter is set.
    facets::Argb vacio = 0;
};

// Builds the generic card first and then corrects it, since the two-key rules differ from the
// generic ones. The filter is used in two forms: mapped to one of the two keys for counting, and
// verbatim for the label, the filter value and the menu marks. With keys "ra" and "rc", a filter
// "x" counts the "rc" rows but marks neither of their menu entries.
facets::FacetCard dosClavesCard(const DosClaves &d, const QList<ClaveFila> &filas, const std::optional<QString> &filtro,
                                const QString &etiquetaFiltro, facets::Argb neutral)
{
    facets::Facet<ClaveFila, QString> f;
    f.key = d.key;
    f.label = d.label;
    f.palette = {d.colorA, d.colorB};
    f.todosValue = kFacturacionKpiTodos;
    f.keyOf = [](const ClaveFila &r) { return r.clave; };
    f.labelOf = [d](const QString &k, const ClaveFila *) { return k == d.a ? d.labelA : d.labelB; };
    f.known = {d.a, d.b};
    // Every key keeps its colour's place; the empty slices go below.
    f.keepEmpty = true;
    f.filterLeadsAtZero = true;
    f.tintOf = [d](const QString &k) { return k == d.a ? d.colorA : d.colorB; };
    // A filter other than the first key counts the second.
    std::optional<QString> clave;
    if (filtro)
        clave = *filtro == d.a ? d.a : d.b;
    facets::FacetCard c = facets::card(f, facets::pointersOf(filas), clave, neutral);
    // With nothing counted there is no leader or slices to show; clearing the leader here also
    // makes the later label and tint steps skip themselves.
    if (c.n == 0) {
        c.tint = d.vacio;
        c.leader.reset();
        c.segments.reset();
    }
    // Keeping empty keys above preserves the colour positions, so slices at zero percent are
    // dropped only now. With a filter the slices stay as built, because there they show the chosen
    // key against the rest.
    if (c.segments && !clave) {
        QList<facets::Segment> presentes;
        for (const facets::Segment &s : *c.segments)
            if (s.pct > 0)
                presentes.append(s);
        c.segments = presentes;
    }
    // Unfiltered, the card takes the colour of the key that leads.
    if (!clave && c.leader)
        c.tint = c.leader->label == d.labelB ? d.colorB : d.colorA;
    // Overwrites the leader's label only under a filter; the tint step above compares that label
    // with labelB but runs only without one, so the two never interfere. That comparison also
    // needs the two labels to differ.
    if (filtro && c.leader)
        c.leader->label = etiquetaFiltro;
    if (filtro) {
        c.filterValue = *filtro;
        // Starts at 1 to leave the first menu entry as the builder set it; the others are marked
        // by exact match with the filter.
        for (qsizetype i = 1; i < c.menu.size(); ++i)
            c.menu[i].checked = c.menu[i].value.toString() == *filtro;
    }
    return c;
}

bool esRa(const OperacionAnulacionItem &item)
{
    return item.tipo == OperacionAnulacionTipo::ra;
}

QString unirBusqueda(const QStringList &partes)
{
    return partes.join(QLatin1Char(' '));
}

} // namespace

// The single source of a communication's state for the filter, the metrics, the state card and the
// search text, so all four agree when the record is absent.
QString operacionAnulacionEstado(const OperacionAnulacionItem &item)
{
    // An absent state reads "pendiente" already; an empty one stays empty ("no enviado").
    if (esRa(item))
        return item.baja ? item.baja->estado : QStringLiteral("pendiente");
    return item.resumen ? item.resumen->estado : QStringLiteral("pendiente");
}

// The title falls back from the trimmed identifier to the description (RA only) and then to a
// fixed text, so it is never empty. An RA without its record gives title "RA", type "RA", state
// "pendiente", an empty date and "0".
QString textoBusquedaAnulacion(const OperacionAnulacionItem &item)
{
    QString titulo;
    QString fecha;
    qint64 documentos = 0;
    if (esRa(item)) {
        if (item.baja) {
            titulo = item.baja->identifier.value_or(QString()).trimmed();
            if (titulo.isEmpty())
                titulo = item.baja->descripcion.trimmed();
            fecha = item.baja->fecha;
            documentos = item.baja->cantidadDocumentos;
        }
        if (titulo.isEmpty())
            titulo = QStringLiteral("RA");
    } else {
        if (item.resumen) {
            titulo = item.resumen->identifier.value_or(QString()).trimmed();
            fecha = item.resumen->fechaReferencia;
            documentos = item.resumen->cantidadDocumentos;
        }
        if (titulo.isEmpty())
            titulo = QStringLiteral("RC anulación");
    }
    return unirBusqueda({titulo, esRa(item) ? QStringLiteral("RA") : QStringLiteral("RC"), operacionAnulacionEstado(item),
                         fecha, QString::number(documentos)});
}

// The state goes in as stored, not normalised, so a search matches its raw spelling. Absent
// optional parts add only an extra space.
QString textoBusquedaComprobanteBaja(const OperacionesBajaComprobante &fila)
{
    const SunatDocumento &d = fila.documento;
    return unirBusqueda({d.numeroCompleto, d.cliente.razonSocial, d.cliente.nombreComercial.value_or(QString()),
                         d.cliente.displayNameTabla(), d.tipoDocumento ? d.tipoDocumento->etiqueta() : QString(),
                         d.sunatStatus});
}

// Both conditions must hold when both are given. The state filter is compared with the key from
// claveEstadoSunat, so it must be such a key and not a raw state. A type other than "ra" or "rc"
// filters nothing here, unlike in the type card, where it counts as "rc".
QList<OperacionAnulacionItem> filtrarAnulaciones(const QList<OperacionAnulacionItem> &items,
                                                 const std::optional<QString> &estado,
                                                 const std::optional<QString> &tipo)
{
    const bool porEstado = estado && !estado->isEmpty();
    const bool soloRa = tipo == kRa;
    const bool soloRc = tipo == kRc;
    if (!porEstado && !soloRa && !soloRc)
        return items;
    QList<OperacionAnulacionItem> out;
    for (const OperacionAnulacionItem &i : items) {
        if (porEstado && claveEstadoSunat(operacionAnulacionEstado(i)) != *estado)
            continue;
        if ((soloRa && !esRa(i)) || (soloRc && esRa(i)))
            continue;
        out.append(i);
    }
    return out;
}

QList<OperacionesBajaComprobante> filtrarComprobantesBajas(const QList<OperacionesBajaComprobante> &filas,
                                                           const std::optional<QString> &elegibilidad)
{
    // An absent filter differs from both keys, so it takes this exit along with unknown values and
    // returns the whole list.
    if (elegibilidad != kElegible && elegibilidad != kNoElegible)
        return filas;
    const bool elegibles = elegibilidad == kElegible;
    QList<OperacionesBajaComprobante> out;
    for (const OperacionesBajaComprobante &f : filas)
        if (f.elegible == elegibles)
            out.append(f);
    return out;
}

// An unknown key is returned unchanged, so a card filtered by it shows the key itself.
QString bajaComunicacionTipoKpiLabel(const QString &tipo)
{
    if (tipo == kRa)
        return QStringLiteral("Com. baja");
    if (tipo == kRc)
        return QStringLiteral("Anulación");
    return tipo;
}

QString bajaComprobanteElegibilidadKpiLabel(const QString &elegibilidad)
{
    if (elegibilidad == kElegible)
        return QStringLiteral("Elegible");
    if (elegibilidad == kNoElegible)
        return QStringLiteral("No elegible");
    return elegibilidad;
}

namespace {

// Counts by position through a callback, so both overloads share the rules without copying the
// states. States neither accepted nor rejected count only in the total: three rows with one of
// each give total 3, aceptados 1, rechazados 1.
template<typename Estados>
BajasKpiMetricas metricas(qsizetype total, Estados estados)
{
    BajasKpiMetricas m;
    m.total = int(total);
    for (qsizetype i = 0; i < total; ++i) {
        const QString e = estados(i);
        if (operacionSunatAceptada(e))
            ++m.aceptados;
        else if (normalizarEstadoSunat(e) == QLatin1String("rechazado"))
            ++m.rechazados;
    }
    return m;
}

} // namespace

BajasKpiMetricas bajasKpiMetricas(const QList<OperacionAnulacionItem> &items)
{
    return metricas(items.size(), [&](qsizetype i) { return operacionAnulacionEstado(items.at(i)); });
}

BajasKpiMetricas bajasKpiMetricas(const QList<OperacionesBajaComprobante> &filas)
{
    return metricas(filas.size(), [&](qsizetype i) { return filas.at(i).documento.sunatStatus; });
}

// Zero is shown as a dash, not as a digit.
QString bajasKpiConteo(int n)
{
    return n == 0 ? QStringLiteral("—") : QString::number(n);
}

facets::FacetCard bajasEstadoKpiCard(const QList<OperacionAnulacionItem> &items, const std::optional<QString> &filtro,
                                     const std::function<facets::Argb(const QString &)> &colorDe, facets::Argb neutral)
{
    QStringList estados;
    estados.reserve(items.size());
    for (const OperacionAnulacionItem &i : items)
        estados.append(operacionAnulacionEstado(i));
    facets::FacetCard c = facturacionEstadoSunatKpiCard(estados, filtro, colorDe, neutral);
    c.label = QStringLiteral("Estado");
    // Replaces the leader's label after the card is built, so that it names the chosen state; an
    // empty filter counts as none.
    if (filtro && !filtro->isEmpty() && c.leader)
        c.leader->label = etiquetaEstadoSunat(*filtro);
    return c;
}

facets::FacetCard bajasTipoKpiCard(const QList<OperacionAnulacionItem> &items, const std::optional<QString> &filtro,
                                   facets::Argb neutral)
{
    QList<ClaveFila> filas;
    filas.reserve(items.size());
    for (const OperacionAnulacionItem &i : items)
        filas.append({esRa(i) ? kRa : kRc});
    const DosClaves d{QStringLiteral("tipo"), QStringLiteral("Tipo"), kRa, kRc,
                      QStringLiteral("Com. baja"), QStringLiteral("Anulación"), kBajasColorRa, kBajasColorRc, kBajasTipoVacio};
    return dosClavesCard(d, filas, filtro, filtro ? bajaComunicacionTipoKpiLabel(*filtro) : QString(), neutral);
}

facets::FacetCard bajasElegibilidadKpiCard(const QList<OperacionesBajaComprobante> &filas,
                                           const std::optional<QString> &filtro, facets::Argb outline,
                                           facets::Argb neutral)
{
    int elegibles = 0;
    for (const OperacionesBajaComprobante &f : filas)
        elegibles += f.elegible ? 1 : 0;
    return bajasElegibilidadKpiCard(elegibles, int(filas.size()), filtro, outline, neutral);
}

// Needs only the two counts, so a caller that already has them need not walk the rows again. It
// rebuilds stand-alone keys: 2 eligible of 5 gives two "elegible" and three "no_elegible". The
// order is irrelevant, as only the amounts count.
facets::FacetCard bajasElegibilidadKpiCard(int elegibles, int total, const std::optional<QString> &filtro,
                                           facets::Argb outline, facets::Argb neutral)
{
    QList<ClaveFila> claves;
    claves.reserve(total);
    for (int i = 0; i < total; ++i)
        claves.append({i < elegibles ? kElegible : kNoElegible});
    const DosClaves d{QStringLiteral("elegibilidad"), QStringLiteral("Elegibilidad"), kElegible, kNoElegible,
                      QStringLiteral("Elegible"), QStringLiteral("No elegible"), kBajasColorElegible, outline,
                      kBajasColorElegible};
    return dosClavesCard(d, claves, filtro, filtro ? bajaComprobanteElegibilidadKpiLabel(*filtro) : QString(), neutral);
}

std::optional<QString> bajasFiltroDesdeMenu(const QString &valor)
{
    if (valor.isEmpty() || valor == kFacturacionKpiTodos)
        return std::nullopt;
    return valor;
}

// The rules are built by a lambda called on the spot, because the index takes them at
// construction. Each voucher is searched by one joined text and identified by its row key.
OperacionesBajasBusquedaComprobantes::OperacionesBajasBusquedaComprobantes()
    : m_indice([] {
        RecordSearchRules<OperacionesBajaComprobante> r;
        r.id = [](const OperacionesBajaComprobante &f) { return operacionesBajasClaveFila(f); };
        r.order = RecordOrder::asServed;
        r.texts = [](const OperacionesBajaComprobante &f, const NoRelatedRecords &) {
            return QStringList{textoBusquedaComprobanteBaja(f)};
        };
        return r;
    }())
{
}

// Returns whether anything was reloaded. Sharing the same buffer proves the rows unchanged,
// because the copy held in m_filas forces any writer of the other list to detach first. An equal
// list in another buffer is loaded again.
bool OperacionesBajasBusquedaComprobantes::cargar(const QList<OperacionesBajaComprobante> &filas)
{
    // The flag makes the first load count even for an empty list, since two default-constructed
    // lists also compare as shared.
    if (m_cargado && m_filas.isSharedWith(filas))
        return false;
    m_cargado = true;
    m_filas = filas;
    m_indice.setItems(filas);
    m_estado.resize(filas.size());
    for (qsizetype i = 0; i < filas.size(); ++i) {
        const QString &e = filas.at(i).documento.sunatStatus;
        // Classified once per load as 1 accepted, 2 rejected, 0 other, so that a query only
        // compares numbers instead of normalising text per row.
        m_estado[i] = operacionSunatAceptada(e) ? 1 : normalizarEstadoSunat(e) == QLatin1String("rechazado") ? 2 : 0;
    }
    return true;
}

// The metrics and the eligible count cover all rows matching the text, before the eligibility
// filter, which narrows only the visible rows. With 10 matches, 4 of them eligible, the filter
// "no_elegible" gives 6 visible rows while elegibles stays 4 and the total 10.
OperacionesBajasBusquedaComprobantes::Resultado
OperacionesBajasBusquedaComprobantes::filtrar(const QString &consulta, const std::optional<QString> &elegibilidad) const
{
    Resultado r;
    const QList<int> &base = m_indice.matching(consulta);
    const bool filtra = elegibilidad == kElegible || elegibilidad == kNoElegible;
    const bool quiere = elegibilidad == kElegible;
    r.metricas.total = int(base.size());
    if (!filtra)
        r.visibles.reserve(base.size());
    // The index yields positions, valid for m_filas and m_estado because cargar fills all three
    // from the same list.
    for (int i : base) {
        const OperacionesBajaComprobante &f = m_filas.at(i);
        r.elegibles += f.elegible ? 1 : 0;
        r.metricas.aceptados += m_estado.at(i) == 1 ? 1 : 0;
        r.metricas.rechazados += m_estado.at(i) == 2 ? 1 : 0;
        if (!filtra || f.elegible == quiere)
            r.visibles.append(f);
    }
    return r;
}
