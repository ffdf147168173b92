/*
 * Narrows a report's services step by step and derives the screen's figures and the flat export
 * from what is left. The search and the KPI filters pass along pointers to the index's items, so
 * the index must outlive those lists; serviciosParaVista then makes copies that stand on their
 * own. Those copies are flattened into event rows by filasBase, which feed both the donut and the
 * type filter in filas. The export works from services rather than event rows and keeps every row
 * as wide as its header.
 */
#include "features/modules/reportes/domain/reportes_servicios_reporte.h"

#include "features/modules/reportes/domain/reportes_celdas.h"

#include <QSet>

namespace reportes_servicios_reporte {

namespace {

// A missing text and a blank one both end as an empty cell.
QString recortado(const std::optional<QString> &t)
{
    return t.value_or(QString()).trimmed();
}

// An omitted filter passes before the value is looked at; a filter that is not set reaches the
// match as a null key.
bool pasa(const std::optional<QString> &valor, const std::optional<QString> &clave, bool omitido)
{
    return omitido || ReportesKpiCategoria::matches(valor, clave);
}

// A flag is true only when its filter is set and not omitted, so code behind a true flag may
// dereference that filter.
struct EcoActivos
{
    bool grupo;
    bool generica;
    bool especifica;
    bool alguno() const { return grupo || generica || especifica; }
};

EcoActivos ecoActivos(const FiltrosKpi &f, const Omitir &o)
{
    return {f.grupo && !o.grupo, f.generica && !o.generica, f.especifica && !o.especifica};
}

} // namespace

IndiceServicios::Rules reglasBusqueda()
{
    // Missing texts become empty strings, so a service without code or client still gets both
    // search texts.
    IndiceServicios::Rules r;
    r.id = [](const ServicioTrazabilidad &s) { return s.idServicio; };
    r.texts = [](const ServicioTrazabilidad &s, const NoRelatedRecords &) {
        return QStringList{s.codigo.value_or(QString()), s.clienteNombre.value_or(QString())};
    };
    r.order = RecordOrder::asServed;
    return r;
}

Servicios serviciosTrasBusqueda(const IndiceServicios &indice, const QString &busqueda)
{
    Servicios out;
    // The index answers with positions in its items, not ids. Trimming makes a query of spaces the
    // same as an empty one.
    const QList<int> &kept = indice.matching(busqueda.trimmed());
    out.reserve(kept.size());
    for (int i : kept)
        out.append(&indice.items().at(i));
    return out;
}

std::optional<QString> especificaDe(const GastoTrazabilidad &g)
{
    // Only a null falls back to the label; a specific concept that is present but empty is kept.
    return g.economicoEspecifica ? g.economicoEspecifica : g.economicoLabel;
}

// The active filters must all hold on this one expense; inactive ones are skipped.
bool gastoMatchEco(const GastoTrazabilidad &g, const FiltrosKpi &f, const Omitir &o)
{
    const EcoActivos a = ecoActivos(f, o);
    return (!a.grupo || ReportesKpiCategoria::matches(g.economicoGrupo, f.grupo))
           && (!a.generica || ReportesKpiCategoria::matches(g.economicoGenerica, f.generica))
           && (!a.especifica || ReportesKpiCategoria::matches(especificaDe(g), f.especifica));
}

// One expense has to satisfy all active filters by itself. With expenses (group A, generic X) and
// (group B, generic Y), filtering by A and Y rejects the service, though each value occurs in it.
bool servicioMatchEco(const ServicioTrazabilidad &s, const FiltrosKpi &f, const Omitir &o)
{
    const EcoActivos a = ecoActivos(f, o);
    if (!a.alguno())
        return true;
    // A service without expenses belongs to the "without" category of each economic filter, so it
    // passes only when every active one asks for that key.
    if (s.gastosRecurrentes.isEmpty()) {
        const auto sin = [](const std::optional<QString> &k) { return *k == ReportesKpiCategoria::kSin; };
        return (!a.grupo || sin(f.grupo)) && (!a.generica || sin(f.generica)) && (!a.especifica || sin(f.especifica));
    }
    for (const GastoTrazabilidad &g : s.gastosRecurrentes)
        if (gastoMatchEco(g, f, o))
            return true;
    return false;
}

// The event type filter plays no part here, since it selects rows and not services; filas applies
// it later. A filter that is set but omitted still goes through the loop and lets everything pass.
Servicios serviciosKpiParcial(const Servicios &trasBusqueda, const FiltrosKpi &f, const Omitir &o)
{
    if (!f.cliente && !f.ejecutora && !f.hayEco())
        return trasBusqueda;
    Servicios out;
    out.reserve(trasBusqueda.size());
    for (const ServicioTrazabilidad *s : trasBusqueda)
        if (pasa(s->clienteNombre, f.cliente, o.cliente) && pasa(s->ejecutoraNombre, f.ejecutora, o.ejecutora)
            && servicioMatchEco(*s, f, o))
            out.append(s);
    return out;
}

// Takes services that already passed the filters and trims their expenses to the matching ones, so
// totals over the result leave out the others. No filter is omitted here, unlike in the donuts'
// own lists.
QList<ServicioTrazabilidad> serviciosParaVista(const Servicios &filtrados, const FiltrosKpi &f)
{
    QList<ServicioTrazabilidad> out;
    out.reserve(filtrados.size());
    if (!f.hayEco()) {
        for (const ServicioTrazabilidad *s : filtrados)
            out.append(*s);
        return out;
    }
    for (const ServicioTrazabilidad *s : filtrados) {
        QList<GastoTrazabilidad> quedan;
        QSet<qint64> ids;
        for (const GastoTrazabilidad &g : s->gastosRecurrentes)
            if (gastoMatchEco(g, f)) {
                quedan.append(g);
                ids.insert(g.idGasto);
            }
        // Equal sizes mean that no expense was lost, zero and zero included, so the service keeps
        // its event path whole.
        if (quedan.size() == s->gastosRecurrentes.size()) {
            out.append(*s);
            continue;
        }
        ServicioTrazabilidad copia = *s;
        copia.gastosRecurrentes = std::move(quedan);
        // The path is rebuilt from the original in its order, dropping events tied to an expense
        // that was filtered out.
        copia.recorrido.clear();
        for (const EventoRecorrido &e : s->recorrido)
            if (!e.idGasto || ids.contains(*e.idGasto))
                copia.recorrido.append(e);
        out.append(std::move(copia));
    }
    return out;
}

QList<EventoRecorrido> filasBase(const QList<ServicioTrazabilidad> &servicios)
{
    QList<EventoRecorrido> out;
    for (const ServicioTrazabilidad &s : servicios) {
        if (s.recorrido.isEmpty())
            out.append(EventoRecorrido{QStringLiteral("servicio"), std::nullopt});
        else
            out.append(s.recorrido);
    }
    return out;
}

// A null type means no filter; a type that no row has gives an empty list.
QList<EventoRecorrido> filas(const QList<EventoRecorrido> &base, const std::optional<QString> &tipo)
{
    if (!tipo)
        return base;
    QList<EventoRecorrido> out;
    for (const EventoRecorrido &e : base)
        if (e.tipo == *tipo)
            out.append(e);
    return out;
}

// Repeats are removed within a service but not between services, so each service counts once per
// category. Expenses keyed A, A and B followed by a service without expenses give A, B and
// "__sin__", which is why the result can be longer than the service list.
QStringList ecoKeysDeServicios(const Servicios &servicios,
                               const std::function<std::optional<QString>(const GastoTrazabilidad &)> &valor)
{
    QStringList out;
    out.reserve(servicios.size());
    for (const ServicioTrazabilidad *s : servicios) {
        if (s->gastosRecurrentes.isEmpty()) {
            out.append(ReportesKpiCategoria::kSin);
            continue;
        }
        QStringList vistos;
        for (const GastoTrazabilidad &g : s->gastosRecurrentes) {
            const QString k = ReportesKpiCategoria::keyOf(valor(g));
            if (!vistos.contains(k))
                vistos.append(k);
        }
        out.append(vistos);
    }
    return out;
}

// Must not be empty, because the donut takes its first colour when there are no rows. Labels must
// also be unique, since the donut finds the leader's colour by label.
const QList<TipoEvento> &tiposEvento()
{
    static const QList<TipoEvento> tipos{
        {QStringLiteral("servicio"), QStringLiteral("Servicio"), 0xFF0EA5E9},
        {QStringLiteral("cpe_venta"), QStringLiteral("CPE venta"), 0xFF6366F1},
        {QStringLiteral("sin_cpe_venta"), QStringLiteral("Sin venta"), 0xFFEF4444},
        {QStringLiteral("cobro"), QStringLiteral("Cobro"), 0xFF00B050},
        {QStringLiteral("gasto_recurrente"), QStringLiteral("Gasto"), 0xFFE65100},
        {QStringLiteral("pago"), QStringLiteral("Pago"), 0xFF9333EA},
        {QStringLiteral("cpe_compra"), QStringLiteral("CPE compra"), 0xFF0D9488},
    };
    return tipos;
}

// Expects the rows before the type filter, so that a chosen type is measured against all of them.
// After building the card it ends in one of three ways: no rows, one type against the rest, or a
// slice for each type present.
ReportesKpiDonutView tipoDonut(const QList<EventoRecorrido> &base, const std::optional<QString> &tipo,
                               facets::Argb primario, facets::Argb neutro,
                               const std::function<QString(const QString &)> &etiquetaFiltro)
{
    const QList<TipoEvento> &tipos = tiposEvento();
    const auto colorDe = [&](const QString &t) {
        for (const TipoEvento &x : tipos)
            if (x.tipo == t)
                return x.color;
        return primario;
    };
    // This lambda leaves the function inside labelFor, so it must read nothing but the static
    // table. The colour lookup above holds a parameter by reference and has to stay within this
    // call.
    const auto menuDe = [&](const QString &t) {
        for (const TipoEvento &x : tipos)
            if (x.tipo == t)
                return x.etiqueta;
        return t;
    };
    // The engine over the rows' types: the table's types as its known
    // categories, so slices, ties and the menu follow the table's order.
    facets::Facet<EventoRecorrido, QString> f;
    f.key = QStringLiteral("tipo");
    f.label = QStringLiteral("Tipo");
    for (const TipoEvento &x : tipos) {
        f.known.append(x.tipo);
        f.palette.append(x.color);
    }
    f.colorByKnownPlace = true;
    f.todosValue = ReportesKpiCategoria::kTodos;
    f.filterLeadsAtZero = true;
    f.keyOf = [](const EventoRecorrido &e) { return e.tipo; };
    f.labelOf = [menuDe](const QString &k, const EventoRecorrido *) { return menuDe(k); };
    f.filterColorOf = colorDe;
    f.tintOf = colorDe;

    const facets::Slice<EventoRecorrido> rows = facets::pointersOf(base);
    const auto groups = facets::detail::group(f, rows);
    ReportesKpiDonutView v;
    v.hasSelection = tipo.has_value();
    v.labelFor = menuDe;
    v.card = facets::detail::cardOf(f, rows.size(), groups, tipo, neutro);
    // The menu offers only the types that have rows.
    QList<facets::MenuEntry> menu;
    for (const facets::MenuEntry &m : v.card.menu)
        if (m.value == f.todosValue || groups.find(m.value.toString()))
            menu.append(m);
    v.card.menu = menu;
    // Returning here also keeps the row count used as a divisor below above zero. The chosen type
    // is ignored in this case.
    if (base.isEmpty()) {
        v.centerLabel = QStringLiteral("—");
        v.accent = tipos.first().color;
        return v;
    }
    const Decimal n = Decimal::fromInteger(base.size());
    if (tipo) {
        // The two slices always add up to 100: a weight of 3 over 12 rows gives 25 for the type
        // and 75 in the neutral colour.
        const Decimal pct = (groups.weight(*tipo) * 100).dividedBy(n);
        v.slices = QList<ReportesKpiSlice>{{colorDe(*tipo), pct}, {neutro, Decimal::fromInteger(100) - pct}};
        v.centerLabel = etiquetaFiltro ? etiquetaFiltro(*tipo) : *tipo;
        v.centerPct = facets::sharePercent(groups.weight(*tipo), groups.whole);
        v.accent = colorDe(*tipo);
        return v;
    }
    QList<ReportesKpiSlice> slices;
    // Types outside the table get no slice, and those without weight are left out.
    for (const TipoEvento &x : tipos) {
        const Decimal w = groups.weight(x.tipo);
        if (w > Decimal())
            slices.append({x.color, w});
    }
    v.slices = slices;
    // Reached with rows present when none of their types is in the table, or when the card names
    // no leader.
    if (slices.isEmpty() || !v.card.leader) {
        v.centerLabel = QStringLiteral("Todos");
        v.centerPct = 100;
        v.accent = primario;
        return v;
    }
    v.centerLabel = v.card.leader->label;
    v.centerPct = v.card.leader->share;
    for (const TipoEvento &x : tipos)
        if (x.etiqueta == v.centerLabel) {
            v.accent = x.color;
            break;
        }
    return v;
}

// The 31 columns come in groups that the row builders fill in this order: 3 for the service, 7 for
// the expense, 6 for the payment, 8 for the voucher, 6 for its line and 1 for the voucher's state.
// A new column means changing the matching builder and the counts of blank cells too.
const QStringList &headersExportPlano()
{
    static const QStringList h{
        QStringLiteral("Servicio"), QStringLiteral("Cliente"), QStringLiteral("Fecha servicio"),
        QStringLiteral("Tipo gasto"), QStringLiteral("Grupo"), QStringLiteral("Genérica"),
        QStringLiteral("Específica"), QStringLiteral("Fecha gasto"), QStringLiteral("Monto gasto"),
        QStringLiteral("Estado gasto"), QStringLiteral("Fecha pago"), QStringLiteral("Monto pago"),
        QStringLiteral("Medio pago"), QStringLiteral("Cuenta"), QStringLiteral("Estado pago"),
        QStringLiteral("Req. comprobante"), QStringLiteral("Documento CPE"), QStringLiteral("Tipo CPE"),
        QStringLiteral("Fecha CPE"), QStringLiteral("Proveedor"), QStringLiteral("RUC"),
        QStringLiteral("Subtotal CPE"), QStringLiteral("IGV CPE"), QStringLiteral("Total CPE"),
        QStringLiteral("Descripción ítem"), QStringLiteral("Cantidad"), QStringLiteral("P.U."),
        QStringLiteral("Subtotal ítem"), QStringLiteral("IGV ítem"), QStringLiteral("Total ítem"),
        QStringLiteral("Estado CPE")};
    return h;
}

// The text is trimmed before the lookup, so stray spaces do not hide a known method.
QString medioExport(const std::optional<QString> &medio)
{
    const QString t = recortado(medio);
    return reportes_celdas::medioPagoConocido(t).value_or(t);
}

QString cantidadExport(Decimal cantidad)
{
    if (!(cantidad > Decimal()))
        return QString();
    return reportes_celdas::numeroCantidad(cantidad.toDouble());
}

QString montoExport(Decimal monto)
{
    // Fixed two decimals, a point, no grouping: the spreadsheet reads it back as a number.
    return monto.toString(2);
}

namespace {

QStringList celdasCpe(const ComprobanteTrazabilidad &c)
{
    // The composed label is used only when the number is null; a blank number leaves the cell
    // empty.
    const QString doc = c.serieNumero ? c.serieNumero->trimmed() : c.etiqueta().trimmed();
    return {doc,
            recortado(c.tipo),
            recortado(c.fechaEmision).left(10),
            recortado(c.terceroNombre),
            recortado(c.terceroDoc),
            montoExport(c.subtotal),
            montoExport(c.igv),
            montoExport(c.total)};
}

} // namespace

// The cells in previas must number 16 for a row to match the header: 16, then 8 for the voucher, 6
// for the line and 1 for the state. Voucher amounts repeat on each of its lines, so adding up that
// column counts a voucher of three lines three times.
void agregarFilasCpe(QList<QStringList> &out, const QStringList &previas, const ComprobanteTrazabilidad &c)
{
    const QStringList base = previas + celdasCpe(c);
    const QString estado = recortado(c.estado);
    if (c.items.isEmpty()) {
        QStringList fila = base;
        // Six blanks stand for the missing line and keep the state in the last column.
        for (int i = 0; i < 6; ++i)
            fila.append(QString());
        fila.append(estado);
        out.append(fila);
        return;
    }
    for (const ComprobanteItemTrazabilidad &it : c.items)
        out.append(base
                   + QStringList{it.descripcion.trimmed(), cantidadExport(it.cantidad), montoExport(it.precioUnitario),
                                 montoExport(it.subtotal), montoExport(it.igv), montoExport(it.total), estado});
}

// Goes down from service to expense to voucher and writes a row at the deepest level that exists.
// An expense with one voucher of three lines and another without lines gives four rows, each
// repeating the service and expense cells.
QList<QStringList> rowsExportPlano(const QList<ServicioTrazabilidad> &servicios)
{
    QList<QStringList> out;
    for (const ServicioTrazabilidad &s : servicios) {
        const QString codigo = recortado(s.codigo);
        // A service without a code is shown by its id, as "#42".
        const QStringList cab{codigo.isEmpty() ? QStringLiteral("#") + QString::number(s.idServicio) : codigo,
                              recortado(s.clienteNombre), recortado(s.fechaServicio)};
        if (s.gastosRecurrentes.isEmpty()) {
            QStringList fila = cab;
            // 28 blanks fill everything after the 3 service cells.
            for (int i = 0; i < 28; ++i)
                fila.append(QString());
            out.append(fila);
            continue;
        }
        for (const GastoTrazabilidad &g : s.gastosRecurrentes) {
            QStringList gasto = cab;
            gasto << recortado(g.tipoGasto) << recortado(g.economicoGrupo) << recortado(g.economicoGenerica)
                  << recortado(especificaDe(g)) << recortado(g.fechaGasto) << montoExport(g.monto)
                  << recortado(g.estado);
            // Only the first payment goes to the flat files.
            if (g.pagos.isEmpty()) {
                // Six blanks hold the payment's place, so the voucher cells stay under their
                // headers.
                for (int i = 0; i < 6; ++i)
                    gasto.append(QString());
            } else {
                const PagoTrazabilidad &p = g.pagos.first();
                gasto << recortado(p.fechaPago) << montoExport(p.montoAplicado) << medioExport(p.medioPago)
                      << recortado(p.cuenta) << recortado(p.estado)
                      << (p.requiereComprobante ? QStringLiteral("Sí") : QStringLiteral("No"));
            }
            if (g.comprobantes.isEmpty()) {
                QStringList fila = gasto;
                // 15 blanks cover the voucher, its line and its state, after the 16 cells already
                // filled.
                for (int i = 0; i < 15; ++i)
                    fila.append(QString());
                out.append(fila);
                continue;
            }
            for (const ComprobanteTrazabilidad &c : g.comprobantes)
                agregarFilasCpe(out, gasto, c);
        }
    }
    return out;
}

} // namespace reportes_servicios_reporte
