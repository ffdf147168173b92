/*
 * Builds the summary cards over billing lists, by status, document kind and view, and formats a
 * total amount. The facet cards share one path: inputs become small rows, a facet describes their
 * keys, labels, order and colours, facets::card does the grouping, and the result is then
 * adjusted. The view card skips that engine and works from counts the caller already has. Filters
 * come in as parameters and cards go out by value, so no choice is remembered between calls; the
 * menu functions turn a chosen value back into the next filter.
 */
#include "features/modules/facturacion/base/domain/facturacion_kpi_donuts.h"

#include "core/formatting/app_format.h"
#include "features/modules/facturacion/base/domain/facturacion_cliente_kpi.h"
#include "features/modules/facturacion/base/domain/facturacion_sunat_vocabulario.h"
#include "features/modules/facturacion/base/models/sunat_estados.h"

#include <algorithm>

namespace {

const QStringList &clavesCortasKpi()
{
    static const QStringList claves{QStringLiteral("aceptado"), QStringLiteral("pendiente"),
                                    QStringLiteral("rechazado"), QStringLiteral("no_enviado")};
    return claves;
}

// The facet reads its key from a row through keyOf, so each status or key in the input list gets a
// row of its own, repeats included.
struct EstadoKpiFila
{
    QString clave;
};

struct TipoKpiFila
{
    QString codigo; // empty: no kind
};

const QList<FactDocumentType> &tiposKpiMostrados()
{
    // The order carries meaning: a chosen kind takes the palette colour at its position here, and
    // the unfiltered card is led by the first of these that has weight.
    static const QList<FactDocumentType> tipos{FactDocumentType::factura, FactDocumentType::boleta,
                                               FactDocumentType::notaCredito, FactDocumentType::notaDebito};
    return tipos;
}

} // namespace

facets::FacetCard facturacionClavesPresentesKpiCard(const QStringList &claves, const FacturacionClavesPresentes &d,
                                                    const std::optional<QString> &filtro, facets::Argb neutral)
{
    QList<EstadoKpiFila> filas;
    filas.reserve(claves.size());
    for (const QString &k : claves)
        filas.append({k});
    // A key outside the order gives -1, which is raised to 0: with the order a, b, key "b" gets
    // place 1 and "x" gets place 0. The order is captured by copy, so the lambda holds no
    // reference to d.
    const auto lugar = [orden = d.orden](const QString &k) { return std::max<qsizetype>(0, orden.indexOf(k)); };
    facets::Facet<EstadoKpiFila, QString> f;
    f.key = d.key;
    f.label = d.label;
    f.todosLabel = d.todosLabel;
    f.todosValue = kFacturacionKpiTodos;
    f.keyOf = [](const EstadoKpiFila &r) { return r.clave; };
    // The label function may be unset; calling an empty std::function would throw, so the key
    // itself is shown instead.
    f.labelOf = [etiqueta = d.etiqueta](const QString &k, const EstadoKpiFila *) { return etiqueta ? etiqueta(k) : k; };
    f.known = d.orden;
    // Filled in the same order as f.known, so that position i means the same key in both.
    for (qsizetype i = 0; i < d.orden.size(); ++i)
        f.palette.append(d.color(d.orden.at(i), i));
    f.lead = facets::Facet<EstadoKpiFila, QString>::Lead::firstKnown;
    f.filterLeadsAtZero = true;
    f.tintOf = [color = d.color, lugar](const QString &k) { return color(k, lugar(k)); };
    facets::FacetCard c = facets::card(f, facets::pointersOf(filas), filtro, neutral);
    // Without a filter the tint is the explicit accent if given, else the colour of the first key
    // in the order, else the empty colour when there is no order to take one from.
    if (!filtro)
        c.tint = d.acentoSinFiltro ? *d.acentoSinFiltro : d.orden.isEmpty() ? d.vacio : d.color(d.orden.first(), 0);
    // Must follow the tint choice above: a card whose n is 0 ends in the empty colour, with no
    // leader and no segments, whatever the filter.
    if (c.n == 0) {
        c.tint = d.vacio;
        c.leader.reset();
        c.segments.reset();
    }
    return c;
}

QString etiquetaCortaEstadoSunatKpi(const QString &clave)
{
    if (clave == QLatin1String("aceptado"))
        return QStringLiteral("Aceptado");
    if (clave == QLatin1String("rechazado"))
        return QStringLiteral("Rechazado");
    if (clave == QLatin1String("pendiente"))
        return QStringLiteral("Pendiente");
    if (clave == QLatin1String("no_enviado"))
        return QStringLiteral("No enviado");
    return clave;
}

facets::FacetCard facturacionEstadoSunatKpiCard(const QStringList &estados, const std::optional<QString> &seleccionado,
                                                const std::function<facets::Argb(const QString &)> &colorDe,
                                                facets::Argb neutral, bool otrosDeNuevo)
{
    QList<EstadoKpiFila> filas;
    filas.reserve(estados.size());
    // Rows hold the status key rather than the raw text, because the order, colours and labels
    // below all work by key.
    for (const QString &e : estados)
        filas.append({claveEstadoSunat(e)});
    const QStringList orden = estadosSunatOrdenados(contarPorEstadoSunat(estados));

    facets::Facet<EstadoKpiFila, QString> f;
    f.key = QStringLiteral("estado_sunat");
    f.label = QStringLiteral("Estado SUNAT");
    f.todosValue = kFacturacionKpiTodos;
    f.keyOf = [](const EstadoKpiFila &r) { return r.clave; };
    f.labelOf = [](const QString &k, const EstadoKpiFila *) { return etiquetaCortaEstadoSunatKpi(k); };
    // The keys in display order are the categories: each slice takes its key's colour.
    f.known = orden;
    for (const QString &k : orden)
        f.palette.append(colorDe(k));
    f.lead = facets::Facet<EstadoKpiFila, QString>::Lead::firstKnown;
    f.tintOf = colorDe;
    // The four short keys return no second label and other keys return their full one. With this
    // set, the menu loop further down does not run.
    if (otrosDeNuevo)
        f.menuAgainLabelOf = [](const QString &k) -> std::optional<QString> {
            if (clavesCortasKpi().contains(k))
                return std::nullopt;
            return etiquetaEstadoSunat(k);
        };
    // An empty selection counts as no filter, the same reading facturacionEstadoSunatDesdeMenu
    // gives an empty menu value.
    std::optional<QString> filtro = seleccionado;
    if (filtro && filtro->isEmpty())
        filtro.reset();
    facets::FacetCard c = facets::card(f, facets::pointersOf(filas), filtro, neutral);
    if (c.n == 0)
        c.tint = kFacturacionKpiEstadoAcento;
    // Unfiltered, the leading key is named in full; other keys are offered under their full label too.
    if (!filtro && c.leader && !orden.isEmpty())
        c.leader->label = etiquetaEstadoSunat(orden.first());
    // Starting at 1 leaves the first menu entry's label as the engine wrote it; the four short
    // keys keep their short labels too.
    for (qsizetype i = 1; !otrosDeNuevo && i < c.menu.size(); ++i) {
        const QString k = c.menu[i].value.toString();
        if (!clavesCortasKpi().contains(k))
            c.menu[i].label = etiquetaEstadoSunat(k);
    }
    return c;
}

std::optional<QString> facturacionEstadoSunatDesdeMenu(const QString &valor)
{
    if (valor == kFacturacionKpiTodos || valor.isEmpty())
        return std::nullopt;
    return valor;
}

facets::FacetCard facturacionTipoKpiCard(const QList<std::optional<FactDocumentType>> &tipos,
                                         const std::optional<FactDocumentType> &seleccionado, facets::Argb neutral)
{
    QList<TipoKpiFila> filas;
    filas.reserve(tipos.size());
    for (const std::optional<FactDocumentType> &t : tipos)
        filas.append({t ? t->codigoSunat() : QString()});
    const QList<facets::Argb> palette(std::begin(kFacturacionTipoPalette), std::end(kFacturacionTipoPalette));

    facets::Facet<TipoKpiFila, QString> f;
    f.key = QStringLiteral("tipo");
    f.label = QStringLiteral("Tipo");
    f.palette = palette;
    f.todosValue = kFacturacionKpiTodos;
    f.keyOf = [](const TipoKpiFila &r) { return r.codigo; };
    // The row pointer is not used, which is what lets the leader below be labelled with a null
    // row.
    f.labelOf = [](const QString &k, const TipoKpiFila *) {
        const std::optional<FactDocumentType> t = FactDocumentType::desdeCodigo(k);
        return t ? t->etiqueta() : k;
    };
    QStringList codigos;
    for (const FactDocumentType t : tiposKpiMostrados())
        codigos.append(t.codigoSunat());
    f.known = codigos;
    f.lead = facets::Facet<TipoKpiFila, QString>::Lead::firstKnown;
    // A chosen kind keeps the colour of its place among the four, shown or not.
    f.tintOf = [codigos, palette](const QString &k) {
        const qsizetype i = codigos.indexOf(k);
        // A code outside the four takes the first colour. The palette needs at least four entries,
        // since at() requires a valid index.
        return palette.at(i < 0 ? 0 : i);
    };
    std::optional<QString> filtro;
    if (seleccionado)
        filtro = seleccionado->codigoSunat();
    facets::FacetCard c = facets::card(f, facets::pointersOf(filas), filtro, neutral);
    if (!filtro) {
        // Led by the first kind present, not by the first of the four.
        c.leader.reset();
        const auto g = facets::detail::group(f, facets::pointersOf(filas));
        // With no facturas, 3 boletas and 1 credit note, each weighing 1, the leader is boleta
        // with 75 percent. If none of the four has weight, the leader stays empty.
        for (const QString &k : codigos) {
            if (g.weight(k) > Decimal()) {
                c.leader = facets::Leader{f.labelOf(k, nullptr), facets::sharePercent(g.weight(k), g.whole)};
                break;
            }
        }
    }
    return c;
}

std::optional<FactDocumentType> facturacionTipoDesdeMenu(const QString &valor)
{
    if (valor == kFacturacionKpiTodos)
        return std::nullopt;
    return FactDocumentType::desdeCodigo(valor);
}

FacturacionKpiVistaCard facturacionKpiVista(const FacturacionKpiVistaEntrada &e, facets::Argb neutral)
{
    FacturacionKpiVistaCard c;
    c.titulo = e.titulo;
    const bool conIntermedia = e.vistaIntermedia.has_value();
    // The intermediate count enters the total only when that view exists, so a leftover
    // nIntermedia cannot distort the shares.
    const int total = e.nA + e.nB + (conIntermedia ? e.nIntermedia : 0);
    const bool todasActual = e.vistaTodas && *e.vistaTodas == e.vistaActual;
    int mostrado = 0;
    // The order of the tests decides: the "all" view first, then 0 for A, then the intermediate
    // view. Any other value falls to B, even one that differs from vistaB, though the menu marks B
    // only on an exact match.
    if (todasActual) {
        mostrado = total;
        c.centro = QStringLiteral("Todas");
        c.acento = e.tintTodas;
    } else if (e.vistaActual == 0) {
        mostrado = e.nA;
        c.centro = e.labelA;
        c.acento = e.tintA;
    } else if (conIntermedia && *e.vistaIntermedia == e.vistaActual) {
        mostrado = e.nIntermedia;
        c.centro = e.labelIntermedia;
        c.acento = e.tintIntermedia;
    } else {
        mostrado = e.nB;
        c.centro = e.labelB;
        c.acento = e.tintB;
    }
    c.porcentaje = facets::sharePercent(qsizetype(mostrado), qsizetype(total));
    // With a total of 0 no slices are added, which also keeps the division below from dividing by
    // zero.
    if (total > 0) {
        const auto porConteo = [&](QList<std::pair<facets::Argb, int>> partes) {
            for (const auto &[color, n] : partes)
                if (n > 0)
                    c.slices.append({color, double(n)});
        };
        // Three-way cards show every non-zero part whichever view is chosen; two-way cards do so
        // only for the "all" view.
        if (conIntermedia) {
            porConteo({{e.tintA, e.nA}, {e.tintIntermedia, e.nIntermedia}, {e.tintB, e.nB}});
        } else if (todasActual) {
            porConteo({{e.tintA, e.nA}, {e.tintB, e.nB}});
        } else {
            // Here the slices are percentages instead of counts: with nA 3, nB 1 and view 0 they
            // are 75 in A's tint and 25 in neutral.
            const double pct = double(mostrado) * 100.0 / double(total);
            c.slices = {{e.vistaActual != 0 ? e.tintB : e.tintA, pct}, {neutral, 100.0 - pct}};
        }
    }
    // With 3 shown out of 4 this reads "3 de 4"; the "all" view reads just "4".
    if (e.subtituloConteo) {
        if (total == 0)
            c.subtitulo = QStringLiteral("—");
        else if (todasActual)
            c.subtitulo = QString::number(total);
        else
            c.subtitulo = QString::number(mostrado) + QStringLiteral(" de ") + QString::number(total);
    }
    if (e.vistaTodas)
        c.menu.append({QStringLiteral("Todas"), *e.vistaTodas, e.vistaActual == *e.vistaTodas});
    // A's menu value is fixed at 0 to match the test that picks A above, while the other views
    // bring their own values.
    c.menu.append({e.labelA, 0, e.vistaActual == 0});
    if (conIntermedia)
        c.menu.append({e.labelIntermedia, *e.vistaIntermedia, e.vistaActual == *e.vistaIntermedia});
    c.menu.append({e.labelB, e.vistaB, e.vistaActual == e.vistaB});
    // A card without an "all" view therefore always counts as selected.
    c.seleccionada = !todasActual;
    return c;
}

QString facturacionKpiFmtTotal(const QList<Decimal> &montos)
{
    Decimal suma;
    for (const Decimal m : montos)
        suma += m;
    // A sum of zero or less shows the dash, not an amount: 100 and -100 together give "—", as does
    // an empty list.
    return suma > Decimal() ? formatAppCurrency(suma, QStringLiteral("PEN")) : QStringLiteral("—");
}
