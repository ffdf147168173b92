/*
 * Keeps the loaded quotes, picks the rows to show from them and works out the KPI figures, and
 * also reads the issuing set-up from the credentials. CotizacionesListado owns the quotes through
 * a search index and holds a parallel list of month flags, matched by position. The slices it
 * hands out point into that index and feed the KPI functions, which take one slice with the
 * converted quotes and one without. The filtered rows are copies instead. Replacing the list or
 * the months recomputes the flags and moves the version.
 */
#include "features/modules/facturacion/cotizaciones/domain/cotizaciones_listado.h"

#include "core/errors/app_exception.h"
#include "features/modules/facturacion/base/domain/facturacion_cliente_kpi.h"
#include "features/modules/facturacion/base/domain/facturacion_kpi_donuts.h"
#include "features/modules/facturacion/base/models/documento_filtros.h"

#include <QJsonValue>
#include <QSet>

#include <cmath>

namespace {

// Codes are compared in this folded form throughout, so " Vigente " and "vigente" count as one
// state.
QString cotlClaveEstado(const QString &estado)
{
    return estado.trimmed().toLower();
}

// An id of the credentials: none when absent, the number truncated, a failure for anything else.
std::optional<qint64> cotlIdCredencial(const QJsonObject &m, const char *key)
{
    const QJsonValue v = m.value(QLatin1String(key));
    if (v.isUndefined() || v.isNull())
        return std::nullopt;
    // The failure is thrown before any set-up is built, so no half-read result reaches the caller.
    // Truncation turns 7.9 into 7, and 0.5 into 0, which the caller's test for ids above 0 then
    // rejects.
    if (!v.isDouble() || !std::isfinite(v.toDouble()))
        throw AppException(QStringLiteral("Credenciales de emisión ilegibles."));
    return qint64(std::trunc(v.toDouble()));
}

// The position in this list is the rank of a state in the KPI card, so reordering the entries
// reorders the card.
const QStringList &cotlOrdenFijoEstados()
{
    static const QStringList orden{QStringLiteral("vigente"), QStringLiteral("borrador"), QStringLiteral("enviada"),
                                   QStringLiteral("aceptada"), QStringLiteral("rechazada"), QStringLiteral("vencida")};
    return orden;
}

RecordSearchRules<CotizacionResumen> cotlReglasBusqueda()
{
    RecordSearchRules<CotizacionResumen> r;
    r.id = [](const CotizacionResumen &c) { return c.id; };
    // Converted quotes are left out here, once, for the search and for activasEnPeriodo() alike;
    // enPeriodo() walks the items directly and still sees them.
    r.active = [](const CotizacionResumen &c) { return !cotizacionEsConvertida(c); };
    r.texts = [](const CotizacionResumen &c, const NoRelatedRecords &) {
        return QStringList{c.codigoDisplay(), c.clienteDisplay(), c.clienteRucDisplay(), c.estado};
    };
    r.order = RecordOrder::asServed;
    return r;
}

} // namespace

CotizacionesEmision cotizacionesEmisionDesdeCredenciales(const QJsonObject &credenciales,
                                                         const CotizacionesEmision &antes)
{
    const std::optional<qint64> company = cotlIdCredencial(credenciales, "fiscora_company_id");
    const std::optional<qint64> branch = cotlIdCredencial(credenciales, "fiscora_branch_id");
    const QJsonValue serieValor = credenciales.value(QStringLiteral("fiscora_serie_cotizacion"));
    QString serie;
    // A series may arrive as text or as a number: 1234 becomes "1234" and passes the length test,
    // while "F1" has two characters and gives way to "COT1".
    if (serieValor.isString())
        serie = serieValor.toString().trimmed();
    else if (serieValor.isDouble())
        serie = QString::number(serieValor.toDouble(), 'g', 16);
    if (serie.size() != 4)
        serie = QStringLiteral("COT1");
    CotizacionesEmision out;
    // With company 5 and branch 0 neither id is taken, and the series just read is dropped in
    // favour of the earlier one.
    if (company && branch && *company > 0 && *branch > 0) {
        out.companyId = company;
        out.branchId = branch;
        out.serie = serie;
    } else {
        out.serie = antes.serie;
    }
    return out;
}

bool cotizacionEsConvertida(const CotizacionResumen &c)
{
    return cotlClaveEstado(c.estado) == QLatin1String("convertida");
}

QString cotizacionClienteDocumento(const CotizacionResumen &c)
{
    return c.cliente ? c.cliente->numeroDocumento.trimmed() : QString();
}

bool CotizacionesKpiFiltros::activos() const
{
    return !cliente.value_or(QString()).trimmed().isEmpty() || !estado.value_or(QString()).trimmed().isEmpty();
}

// ---- The list

CotizacionesListado::CotizacionesListado()
    : m_index(cotlReglasBusqueda())
{
}

void CotizacionesListado::setCotizaciones(QList<CotizacionResumen> cotizaciones)
{
    // The items must be in place before the months are applied again, because the flags are
    // computed from them by position. This call also moves the version.
    m_index.setItems(std::move(cotizaciones));
    setMeses(m_meses);
}

void CotizacionesListado::setMeses(const MesesSeleccion &meses)
{
    m_meses = meses;
    ++m_version;
    const QList<CotizacionResumen> &items = m_index.items();
    // An empty flag list means that no month filter applies, which is how the readers below test
    // for it. It is also empty when there are no quotes, where there is nothing to look up.
    m_enMeses.clear();
    if (!meses || meses->isEmpty())
        return;
    const QSet<QString> set(meses->cbegin(), meses->cend());
    m_enMeses.reserve(items.size());
    for (const CotizacionResumen &c : items)
        m_enMeses.append(fechaEnMesesFiltro(c.fechaEmisionLista(), set));
}

// The slice holds pointers into the index's own list, so it must not be kept past the next
// setCotizaciones().
facets::Slice<CotizacionResumen> CotizacionesListado::enPeriodo() const
{
    const QList<CotizacionResumen> &items = m_index.items();
    facets::Slice<CotizacionResumen> out;
    out.reserve(items.size());
    for (qsizetype i = 0; i < items.size(); ++i)
        if (m_enMeses.isEmpty() || m_enMeses.at(i))
            out.append(&items.at(i));
    return out;
}

facets::Slice<CotizacionResumen> CotizacionesListado::activasEnPeriodo() const
{
    const QList<CotizacionResumen> &items = m_index.items();
    facets::Slice<CotizacionResumen> out;
    out.reserve(items.size());
    // The order holds positions in the items, so the same number finds both the quote and its
    // month flag.
    for (int i : m_index.data().order)
        if (m_enMeses.isEmpty() || m_enMeses.at(i))
            out.append(&items.at(i));
    return out;
}

// The state filter is only trimmed, while the quote's code is also lower-cased, so the caller must
// pass the code in lower case, such as "vigente". The client filter must equal the whole document
// number.
QList<CotizacionResumen> CotizacionesListado::filtered(const CotizacionesKpiFiltros &filtros,
                                                       const QString &busqueda) const
{
    const QString cliente = filtros.cliente.value_or(QString()).trimmed();
    const QString estado = filtros.estado.value_or(QString()).trimmed();
    const QList<CotizacionResumen> &items = m_index.items();
    // The search runs last in the rule; the tests are independent, so the
    // index's scan may run first.
    const QList<int> &encontrados = m_index.matching(busqueda.trimmed());
    QList<CotizacionResumen> out;
    for (int i : encontrados) {
        if (!m_enMeses.isEmpty() && !m_enMeses.at(i))
            continue;
        const CotizacionResumen &c = items.at(i);
        if (!cliente.isEmpty() && cotizacionClienteDocumento(c) != cliente)
            continue;
        if (!estado.isEmpty() && cotlClaveEstado(c.estado) != estado)
            continue;
        out.append(c);
    }
    return out;
}

// ---- KPI

bool cotizacionEnSoles(const CotizacionResumen &c)
{
    // A blank currency is shown in soles, as the rows format it.
    const QString moneda = c.moneda.trimmed().toUpper();
    return moneda.isEmpty() || moneda == QLatin1String("PEN");
}

CotizacionesKpiMetricas cotizacionesKpiMetricas(const facets::Slice<CotizacionResumen> &enPeriodo,
                                                const facets::Slice<CotizacionResumen> &activas)
{
    // Only soles are summed: a quote in another currency counts as active but adds nothing.
    QList<Decimal> montos;
    montos.reserve(activas.size());
    for (const CotizacionResumen *c : activas)
        if (cotizacionEnSoles(*c))
            montos.append(c->totalDisplay());
    // Conversions are counted over the wider slice, since the active one has none. With three
    // active quotes, of 100 and 50 in soles and one in dollars, the count is "3" and the sum
    // covers 150.
    qsizetype convertidas = 0;
    for (const CotizacionResumen *c : enPeriodo)
        convertidas += cotizacionEsConvertida(*c) ? 1 : 0;
    return {QString::number(activas.size()), facturacionKpiFmtTotal(montos),
            convertidas > 0 ? QString::number(convertidas) : QStringLiteral("—")};
}

facets::FacetCard cotizacionesEstadoKpiCard(const facets::Slice<CotizacionResumen> &activas,
                                            const std::optional<QString> &filtroEstado,
                                            const std::function<facets::Argb(const QString &)> &colorDe,
                                            facets::Argb neutral)
{
    using Facet = facets::Facet<CotizacionResumen, QString>;
    Facet f;
    f.key = QStringLiteral("estado");
    f.label = QStringLiteral("Estado");
    f.palette = {kCotizacionKpiAzul};
    f.todosValue = kFacturacionKpiTodos;
    f.keyOf = [](const CotizacionResumen &c) { return cotlClaveEstado(c.estado); };
    f.labelOf = [](const QString &k, const CotizacionResumen *) { return cotizacionEstadoEtiqueta(k); };
    f.counted = [](const QString &k) { return !k.isEmpty(); };
    // A known state ranks by its fixed position, 0 to 5, and any other code ranks 6. Two different
    // codes can tie only at 6, and there the greater weight goes first.
    f.orderBefore = [](const QString &a, Decimal wa, const QString &b, Decimal wb) {
        const qsizetype ra = cotlOrdenFijoEstados().indexOf(a);
        const qsizetype rb = cotlOrdenFijoEstados().indexOf(b);
        const qsizetype fijos = cotlOrdenFijoEstados().size();
        const qsizetype pa = ra < 0 ? fijos : ra;
        const qsizetype pb = rb < 0 ? fijos : rb;
        if (pa != pb)
            return pa < pb;
        return pa == fijos && wa > wb;
    };
    f.lead = Facet::Lead::firstOrdered;
    f.tintOf = colorDe;
    f.sliceColorOf = colorDe;
    f.keyFromValue = [](const QVariant &v) { return cotizacionesEstadoFiltroDesdeMenu(v.toString()); };

    const QString filtro = filtroEstado.value_or(QString()).trimmed();
    // A blank filter counts as no filter. Below, entry 1 of the menu is taken as the first state,
    // which is why the size is tested before it is read.
    const std::optional<QString> activo = filtro.isEmpty() ? std::nullopt : std::optional<QString>(filtro);
    facets::FacetCard card = facets::card(f, activas, activo, neutral);
    // The tint follows the filter, else the first state listed; blue with nothing counted.
    if (card.n == 0)
        card.tint = kCotizacionKpiAzul;
    else if (!activo && card.menu.size() > 1)
        card.tint = colorDe(card.menu.at(1).value.toString());
    return card;
}

// The value comes back trimmed but with its case unchanged, ready for filtered().
std::optional<QString> cotizacionesEstadoFiltroDesdeMenu(const QString &valor)
{
    const QString v = valor.trimmed();
    if (v.isEmpty() || v == kFacturacionKpiTodos)
        return std::nullopt;
    return v;
}
