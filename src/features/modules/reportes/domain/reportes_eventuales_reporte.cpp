/*
 * Filters the eventual expenses, counts them for the KPI donuts and flattens them into export
 * rows. The text search yields pointers into the index, Facetas narrows them by four categories,
 * and gastosParaVista applies the record type and copies what is left. The counts from countsTipo
 * feed tipoDonut, while ambitoDonut takes its two counts from the caller. Because the pointers aim
 * at the index's own items, the index must stay alive and unchanged while such a list is in use.
 */
#include "features/modules/reportes/domain/reportes_eventuales_reporte.h"

#include "features/modules/reportes/domain/reportes_servicios_reporte.h"

namespace reportes_eventuales_reporte {

namespace {

QString limpio(const std::optional<QString> &t)
{
    return t.value_or(QString()).trimmed();
}

constexpr facets::Argb kOperativo = 0xFF0EA5E9;
constexpr facets::Argb kAdministrativo = 0xFF9333EA;

facets::MenuEntry entrada(const QString &label, const QString &value, const std::optional<QString> &actual)
{
    const bool todos = value == ReportesKpiCategoria::kTodos;
    return {label, QVariant(value), todos ? !actual : (actual && *actual == value)};
}

void sinDatos(ReportesKpiDonutView &v, facets::Argb accent)
{
    v.centerLabel = QStringLiteral("—");
    v.centerPct = 0;
    v.accent = accent;
}

// The whole must not be zero; both donuts return early in that case. One of four gives 1 * 100 / 4
// = 25, kept as a decimal so the slices aren't rounded here.
Decimal pctDe(qint64 parte, qint64 todo)
{
    return (Decimal::fromInteger(parte) * 100).dividedBy(Decimal::fromInteger(todo));
}

} // namespace

IndiceGastos::Rules reglasBusqueda()
{
    IndiceGastos::Rules r;
    r.id = [](const GastoTrazabilidad &g) { return g.idGasto; };
    // Related records are ignored, so payments and vouchers are not searched. Absent fields go in
    // as empty texts.
    r.texts = [](const GastoTrazabilidad &g, const NoRelatedRecords &) {
        return QStringList{g.economicoLabel.value_or(QString()), g.ejecutoraNombre.value_or(QString()),
                           g.economicoAmbito, g.economicoGrupo.value_or(QString()),
                           g.economicoGenerica.value_or(QString()), g.economicoEspecifica.value_or(QString())};
    };
    // Keeps the order the records came in instead of sorting them.
    r.order = RecordOrder::asServed;
    return r;
}

std::optional<QString> valorCategoria(const GastoTrazabilidad &g, Categoria c)
{
    switch (c) {
    case Categoria::ejecutora:
        return g.ejecutoraNombre;
    case Categoria::grupo:
        return g.economicoGrupo;
    case Categoria::generica:
        return g.economicoGenerica;
    case Categoria::especifica:
        break;
    }
    // Goes through the services report's rule instead of reading the field directly. The export
    // rows use the same function, so a filter value and the exported text come from one source.
    return reportes_servicios_reporte::especificaDe(g);
}

Gastos gastosTrasBusqueda(const IndiceGastos &indice, const QString &busqueda)
{
    Gastos out;
    const QList<int> &kept = indice.matching(busqueda.trimmed());
    out.reserve(kept.size());
    // Stores addresses, not copies, which keeps the later filter steps cheap but ties the result
    // to the index.
    for (int i : kept)
        out.append(&indice.items().at(i));
    return out;
}

Facetas::Facetas(const Gastos &trasBusqueda, const FiltrosKpi &f)
    : m_engine(trasBusqueda, 0)
{
    // The order must follow the numeric values of Categoria, because the loop pairs entry i with
    // Categoria(i). A swapped entry would filter one category by another's value.
    const std::optional<QString> filtros[4] = {f.ejecutora, f.grupo, f.generica, f.especifica};
    for (int i = 0; i < 4; ++i) {
        const Categoria c = Categoria(i);
        // The category is captured by value because the facet is kept by the engine after this
        // turn of the loop has ended.
        facets::Facet<GastoTrazabilidad, QString> facet = ReportesKpiCategoria::facet<GastoTrazabilidad>(
            QString::number(i), QString(), {}, [c](const GastoTrazabilidad &g) { return valorCategoria(g, c); }, QString());
        m_indices[i] = m_engine.add(std::move(facet), filtros[i]);
    }
}

Gastos Facetas::filtrados() const
{
    return m_engine.slice();
}

Gastos Facetas::parcial(Categoria omitida) const
{
    // Leaves out one category's own filter and keeps the others, so that its card can still count
    // and offer the values that were not chosen. The lookup works because the constructor stored
    // the indices by category number.
    return m_engine.sliceWithout(m_indices[int(omitida)]);
}

QList<GastoTrazabilidad> gastosParaVista(const Gastos &filtrados, const std::optional<QString> &tipo)
{
    QList<GastoTrazabilidad> out;
    out.reserve(filtrados.size());
    // Only "pago" and "cpe_compra" drop anything: expenses without payments, or without vouchers.
    // No type, or another one, keeps them all. The result holds copies, so it no longer depends on
    // the index.
    for (const GastoTrazabilidad *g : filtrados) {
        if (tipo == QStringLiteral("pago") && g->pagos.isEmpty())
            continue;
        if (tipo == QStringLiteral("cpe_compra") && g->comprobantes.isEmpty())
            continue;
        out.append(*g);
    }
    return out;
}

ConteoTipos countsTipo(const Gastos &filtrados)
{
    ConteoTipos n;
    // Payments and vouchers are counted one by one, not as expenses that have them: an expense
    // with two payments and one voucher adds 1, 2 and 1.
    for (const GastoTrazabilidad *g : filtrados) {
        ++n.gastos;
        n.pagos += g->pagos.size();
        n.cpes += g->comprobantes.size();
    }
    return n;
}

const QList<TipoEventual> &tiposEventual()
{
    // The order has to match the cuenta array in tipoDonut, and the "pago" and "cpe_compra" keys
    // have to match those tested in gastosParaVista.
    static const QList<TipoEventual> tipos{
        {QStringLiteral("gasto_eventual"), QStringLiteral("Gasto"), 0xFFE65100},
        {QStringLiteral("pago"), QStringLiteral("Pago"), 0xFF9333EA},
        {QStringLiteral("cpe_compra"), QStringLiteral("CPE compra"), 0xFF0D9488},
    };
    return tipos;
}

ReportesKpiDonutView tipoDonut(const ConteoTipos &n, const std::optional<QString> &tipo, facets::Argb primario,
                               facets::Argb pista, const std::function<QString(const QString &)> &etiquetaFiltro)
{
    const QList<TipoEventual> &tipos = tiposEventual();
    const qsizetype cuenta[3] = {n.gastos, n.pagos, n.cpes};
    const qsizetype e = n.total();
    ReportesKpiDonutView v;
    v.hasSelection = tipo.has_value();
    v.card.key = QStringLiteral("tipo");
    v.card.filterActive = tipo.has_value();
    v.card.menu.append(entrada(QStringLiteral("Todos"), ReportesKpiCategoria::kTodos, tipo));
    for (int i = 0; i < 3; ++i)
        if (cuenta[i] > 0)
            v.card.menu.append(entrada(tipos[i].etiqueta, tipos[i].tipo, tipo));
    // Nothing to divide by, so the card gets the dash and no slices, and the menu built above
    // stays.
    if (e == 0) {
        sinDatos(v, tipos.first().color);
        return v;
    }
    if (tipo) {
        // An unknown type runs the search to 3, which then means a count of 0 and the primary
        // colour instead of reading past the list.
        int i = 0;
        while (i < 3 && tipos[i].tipo != *tipo)
            ++i;
        const qsizetype k = i < 3 ? cuenta[i] : 0;
        const Decimal p = pctDe(k, e);
        const facets::Argb color = i < 3 ? tipos[i].color : primario;
        // With a type chosen the slices are percentages that add up to 100: 3 of 12 gives 25 in
        // the type's colour and 75 in the track colour.
        v.slices = QList<ReportesKpiSlice>{{color, p}, {pista, Decimal::fromInteger(100) - p}};
        // Calling an empty std::function throws, so without a label function the raw type key is
        // shown.
        v.centerLabel = etiquetaFiltro ? etiquetaFiltro(*tipo) : *tipo;
        v.centerPct = facets::sharePercent(k, e);
        v.accent = color;
        return v;
    }
    QList<ReportesKpiSlice> slices;
    int lider = -1;
    // Without a filter the slices carry raw counts, not percentages. The leader changes only on a
    // strictly larger count, so a tie goes to the earlier type: counts 4, 6, 6 make the second one
    // lead.
    for (int i = 0; i < 3; ++i) {
        if (cuenta[i] <= 0)
            continue;
        slices.append({tipos[i].color, Decimal::fromInteger(cuenta[i])});
        if (lider < 0 || cuenta[i] > cuenta[lider])
            lider = i;
    }
    v.slices = slices;
    if (slices.size() == 1) {
        v.centerLabel = QStringLiteral("Todos");
        v.centerPct = 100;
        v.accent = primario;
        return v;
    }
    v.centerLabel = tipos[lider].etiqueta;
    v.centerPct = facets::sharePercent(cuenta[lider], e);
    v.accent = tipos[lider].color;
    return v;
}

ReportesKpiDonutView ambitoDonut(qint64 o, qint64 a, const std::optional<QString> &ambito, facets::Argb pista)
{
    ReportesKpiDonutView v;
    v.hasSelection = ambito.has_value();
    v.card.key = QStringLiteral("ambito");
    v.card.filterActive = ambito.has_value();
    const QString op = QStringLiteral("operativo");
    const QString ad = QStringLiteral("administrativo");
    v.card.menu.append(entrada(QStringLiteral("Todos"), ReportesKpiCategoria::kTodos, ambito));
    // A chosen scope stays in the menu even when its count is 0, so the active choice can still be
    // seen ticked.
    if (o > 0 || ambito == op)
        v.card.menu.append(entrada(QStringLiteral("Operativo"), op, ambito));
    if (a > 0 || ambito == ad)
        v.card.menu.append(entrada(QStringLiteral("Administrativo"), ad, ambito));
    const qint64 total = o + a;
    if (total <= 0) {
        sinDatos(v, kOperativo);
        return v;
    }
    if (ambito) {
        // Any chosen value other than "operativo" is treated as administrative here.
        const bool esOp = *ambito == op;
        const qint64 k = esOp ? o : a;
        const Decimal p = pctDe(k, total);
        const facets::Argb color = esOp ? kOperativo : kAdministrativo;
        v.slices = QList<ReportesKpiSlice>{{color, p}, {pista, Decimal::fromInteger(100) - p}};
        v.centerLabel = esOp ? QStringLiteral("Operativo") : QStringLiteral("Administrativo");
        v.centerPct = facets::sharePercent(k, total);
        v.accent = color;
        return v;
    }
    QList<ReportesKpiSlice> slices;
    if (o > 0)
        slices.append({kOperativo, Decimal::fromInteger(o)});
    if (a > 0)
        slices.append({kAdministrativo, Decimal::fromInteger(a)});
    v.slices = slices;
    // A tie goes to "Operativo". Unlike the type donut, a single scope keeps its own name and
    // colour in the centre.
    const bool adm = a > o;
    v.centerLabel = adm ? QStringLiteral("Administrativo") : QStringLiteral("Operativo");
    v.centerPct = facets::sharePercent(adm ? a : o, total);
    v.accent = adm ? kAdministrativo : kOperativo;
    return v;
}

QString ambitoLabel(const QString &ambito)
{
    // Case and outer spaces are ignored for the match, but an unknown scope is returned just as it
    // came.
    const QString k = ambito.trimmed().toLower();
    if (k == QLatin1String("administrativo"))
        return QStringLiteral("Administrativo");
    if (k == QLatin1String("operativo"))
        return QStringLiteral("Operativo");
    return ambito;
}

const QStringList &headersExportPlano()
{
    static const QStringList h = [] {
        QStringList x{QStringLiteral("Ámbito")};
        // The rest is the services file's header from "Grupo" on, without "Tipo gasto".
        const QStringList &s = reportes_servicios_reporte::headersExportPlano();
        // Taken by position: entries 4 to 6 of the services header, then "Ejecutora", then entry 7
        // onward. A column added or moved there shifts these names, so the cells in
        // rowsExportPlano must be changed in step.
        x << s.mid(4, 3) << QStringLiteral("Ejecutora") << s.mid(7);
        return x;
    }();
    return h;
}

QList<QStringList> rowsExportPlano(const QList<GastoTrazabilidad> &gastos)
{
    namespace rsr = reportes_servicios_reporte;
    QList<QStringList> out;
    for (const GastoTrazabilidad &g : gastos) {
        // These eight cells start each row, in the header's order; the six payment cells and the
        // voucher cells follow.
        QStringList base{ambitoLabel(g.economicoAmbito.trimmed()), limpio(g.economicoGrupo), limpio(g.economicoGenerica),
                         limpio(rsr::especificaDe(g)), limpio(g.ejecutoraNombre), limpio(g.fechaGasto),
                         rsr::montoExport(g.monto), limpio(g.estado)};
        // Only the first payment goes to the flat files.
        if (g.pagos.isEmpty()) {
            // Six blanks take the place of the six payment cells below, so the voucher cells stay
            // under their headings.
            for (int i = 0; i < 6; ++i)
                base.append(QString());
        } else {
            const PagoTrazabilidad &p = g.pagos.first();
            base << limpio(p.fechaPago) << rsr::montoExport(p.montoAplicado) << rsr::medioExport(p.medioPago)
                 << limpio(p.cuenta) << limpio(p.estado)
                 << (p.requiereComprobante ? QStringLiteral("Sí") : QStringLiteral("No"));
        }
        if (g.comprobantes.isEmpty()) {
            // An expense without vouchers still gets one row. The number of blanks must equal the
            // voucher cells that agregarFilasCpe adds, or the rows would differ in length.
            for (int i = 0; i < 15; ++i)
                base.append(QString());
            out.append(base);
            continue;
        }
        // The expense and payment cells are repeated for each voucher, so an expense with two
        // vouchers shows its amount more than once, and a plain sum over that column would count
        // it again.
        for (const ComprobanteTrazabilidad &c : g.comprobantes)
            rsr::agregarFilasCpe(out, base, c);
    }
    return out;
}

} // namespace reportes_eventuales_reporte
