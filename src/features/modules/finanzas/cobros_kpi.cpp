/*
 * Turns the rows and counts of a listing into the figures and donut cards of the KPI block, and
 * carries a menu choice back into the listing's state. A card builder usually describes a facet
 * (the key of a row, its label, colours and order), hands it with pointers to the rows to
 * `facets::card`, and then fills or replaces slices and leader where the card has rules of its
 * own. The builders keep no state; filters and view are read from `listado.estado()`.
 * `aplicarEleccionKpi` is the way back: it reads the values the cards put in their menus, so the
 * "__todos…" texts, the operation numbers and the view numbers must agree on both sides.
 */
#include "features/modules/finanzas/cobros_kpi.h"

#include "features/modules/finanzas/cobros_seleccion.h"

#include <QHash>

namespace {

using KpiRow = CobrosListadoItem;

// Doubles as the text the names of the Ejecutora card are compared with, so that a dash is not
// taken for a name.
const QString kKpiGuion = QStringLiteral("—");
// The position in this list is the order of slices, menu and ties; the keys are those
// `tipoCobroKey()` returns.
const QStringList kTiposCobro{QStringLiteral("por_cobrar"), QStringLiteral("pago_total"), QStringLiteral("adelanto"),
                              QStringLiteral("otros"), QStringLiteral("anulado")};
// The position matters beyond the order: the menu value of a key is its index plus 1, so "bor" is
// 1, "fir" 2 and "nin" 3, and `aplicarEleccionKpi` reads the same numbers through its own list.
const QStringList kOperaciones{QStringLiteral("bor"), QStringLiteral("fir"), QStringLiteral("nin")};
constexpr facets::Argb kRojoEjecutora = 0xFFFF0000;
constexpr facets::Argb kBorrador = 0xFF0288D1;
constexpr facets::Argb kConfirmado = 0xFF22C55E;

// A card without rows reads "—" at 0 %.
facets::FacetCard conGuion(facets::FacetCard card)
{
    // A leader that is already set stays as it is.
    if (!card.leader)
        card.leader = facets::Leader{kKpiGuion, 0};
    return card;
}

// The currency comes from the service first, like `total()`, `cobradoMonto()` and
// `pendienteMonto()`; another order could book a service's amounts under the currency of a
// collection.
QString monedaDeFila(const KpiRow &r)
{
    if (r.pendiente)
        return r.pendiente->moneda;
    return r.cobro ? r.cobro->moneda : QString();
}

facets::Argb colorTipoCobro(const QString &key, const CobrosKpiColores &c)
{
    if (key == QLatin1String("pago_total"))
        return 0xFF22C55E;
    if (key == QLatin1String("adelanto"))
        return 0xFF3B82F6;
    if (key == QLatin1String("otros"))
        return 0xFF8B5CF6;
    if (key == QLatin1String("anulado"))
        return 0xFF94A3B8;
    // "por_cobrar" ends here, as does a key that is not known above.
    return c.pending;
}

// A fixed order of categories: by it for slices, menu and ties.
std::function<bool(const QString &, Decimal, const QString &, Decimal)> enOrden(const QStringList &orden)
{
    // The list is captured by value because the returned function is kept in a facet and outlives
    // the call. The weights are ignored.
    return [orden](const QString &a, Decimal, const QString &b, Decimal) {
        const auto at = [&orden](const QString &k) {
            // A key outside the list gets the position after the last one: with five known keys it
            // stands at 5, behind 0 to 4. Two such keys compare as equal.
            const qsizetype i = orden.indexOf(k);
            return i < 0 ? orden.size() : i;
        };
        return at(a) < at(b);
    };
}

// A row's concept: its collection's (even when empty), else its service's
// when not blank, else that of the service's latest collection.
QString conceptoDeFila(const KpiRow &r, bool generica)
{
    // Takes its sources in the same order as `genericaKey()` and `especificaKey()`, so the label
    // shown belongs to the key it was grouped under. Unlike the key, the text keeps its capitals.
    const auto de = [generica](const auto &x) { return (generica ? x.economicoGenerica : x.economicoEspecifica).value_or(QString()); };
    if (r.cobro)
        return de(*r.cobro).trimmed();
    if (r.pendiente) {
        const QString t = de(*r.pendiente).trimmed();
        if (!t.isEmpty())
            return t;
    }
    return r.ultimoCobro ? de(*r.ultimoCobro).trimmed() : QString();
}

// The four largest keys by rank colour; a filter draws its key against the rest in the accent.
facets::FacetCard rankingCard(facets::Facet<KpiRow, QString> f, const QList<KpiRow> &rows,
                              const std::optional<QString> &filtro, const CobrosKpiColores &c)
{
    f.rankColors = true;
    f.filterLeadsAtZero = true;
    f.menuOrder = facets::Facet<KpiRow, QString>::MenuOrder::byWeight;
    f.menuLimit = 12;
    // The slice holds pointers into `rows`, so the list must live until the last use of `slice`
    // below.
    const facets::Slice<KpiRow> slice = facets::pointersOf(rows);
    facets::FacetCard card = facets::card(f, slice, filtro, c.neutral);
    // Without a filter the slices by rank stay. With one, the chosen key is weighed again over the
    // same rows and drawn in the first palette colour, which is why the palette must not be empty.
    if (filtro && card.segments)
        card.segments = facets::againstRest(f.palette.first(), facets::keyWeight(f, slice, *filtro), card.whole, c.neutral);
    return card;
}

facets::FacetCard conceptoCard(const CobrosListado &listado, bool generica, const CobrosKpiColores &c)
{
    facets::Facet<KpiRow, QString> f;
    f.key = generica ? QStringLiteral("generica") : QStringLiteral("especifica");
    f.label = generica ? QStringLiteral("Genérica") : QStringLiteral("Específica");
    f.palette = generica ? QList<facets::Argb>{0xFFEC4899, 0xFF0EA5E9, 0xFF8B5CF6, 0xFFF59E0B}
                         : QList<facets::Argb>{0xFF06B6D4, 0xFF14B8A6, 0xFF2DD4BF, 0xFF0891B2};
    f.todosValue = generica ? QStringLiteral("__todos_generica__") : QStringLiteral("__todos_especifica__");
    // A row without a concept has no key; it becomes the empty key, which `counted` turns down.
    f.keyOf = [generica](const KpiRow &r) { return (generica ? r.genericaKey() : r.especificaKey()).value_or(QString()); };
    f.counted = [](const QString &k) { return !k.isEmpty(); };
    f.labelOf = [generica](const QString &k, const KpiRow *lender) {
        const QString t = lender ? conceptoDeFila(*lender, generica) : QString();
        // Without a row to lend its text, or with a blank one, the key itself is shown less its
        // four characters of prefix: "gen:flete" reads "flete".
        return t.isEmpty() ? k.mid(4) : t;
    };
    // The rows come from `merged()`, before the KPI filters, so the shares are taken over the
    // whole listing even while a filter is on.
    const CobrosKpiFiltros &filtros = listado.estado().filtros;
    return conGuion(rankingCard(std::move(f), listado.merged(), generica ? filtros.genericaKey : filtros.especificaKey, c));
}

} // namespace

CobrosKpiMetricas cobrosKpiMetricas(const QList<CobrosListadoItem> &filas)
{
    QList<cobros_reglas::SumaPorMoneda> total, cobrado, porCobrar;
    for (const KpiRow &r : filas) {
        // One currency serves the row's three amounts, so a row in dollars touches only the dollar
        // sums of the three lists.
        const QString moneda = monedaDeFila(r);
        cobros_reglas::sumarEnMoneda(total, moneda, r.total());
        cobros_reglas::sumarEnMoneda(cobrado, moneda, r.cobradoMonto());
        cobros_reglas::sumarEnMoneda(porCobrar, moneda, r.pendienteMonto());
    }
    // The first figure counts rows, so a collection without a service counts as one too.
    return {filas.size(), cobros_reglas::fmtSumasPorMoneda(total), cobros_reglas::fmtSumasPorMoneda(cobrado),
            cobros_reglas::fmtSumasPorMoneda(porCobrar)};
}

std::optional<QString> cobrosKpiAvisoCorte(const CobrosListado &listado)
{
    // With both lists cut the text reads "Cifras y conteos de los primeros 1000 servicios por
    // cobrar y los primeros 500 cobros que envió el servicio."; with one cut, just its own part is
    // named.
    QStringList partes;
    if (const std::optional<int> n = listado.primerosPendientes())
        partes << QStringLiteral("los primeros %1 servicios por cobrar").arg(*n);
    if (const std::optional<int> n = listado.primerosCobros())
        partes << QStringLiteral("los primeros %1 cobros").arg(*n);
    if (partes.isEmpty())
        return std::nullopt;
    return QStringLiteral("Cifras y conteos de %1 que envió el servicio.").arg(partes.join(QStringLiteral(" y ")));
}

QString cobrosTipoCobroLabel(const QString &key)
{
    if (key == QLatin1String("por_cobrar"))
        return QStringLiteral("Por cobrar");
    if (key == QLatin1String("pago_total"))
        return QStringLiteral("Pago total");
    if (key == QLatin1String("adelanto"))
        return QStringLiteral("Adelanto");
    if (key == QLatin1String("otros"))
        return QStringLiteral("Otros");
    if (key == QLatin1String("anulado"))
        return QStringLiteral("Anulado");
    return key;
}

facets::FacetCard cobrosCardEstado(const CobrosListado &listado, const CobrosKpiColores &colores)
{
    // This card is built by hand because it weighs two counts the listing takes apart from its
    // rows. They follow the search but not the KPI filters.
    const bool cobrado = listado.estado().vista == CobrosVista::cobrado;
    // The collected side changes its unit with the view: distinct services in Cobrado, single
    // collections in Por cobrar. Three collections of one service weigh 1 in the first and 3 in
    // the second.
    const qsizetype nCobrado = cobrado ? listado.serviciosConCobrosMetrica() : listado.cobrosActivosMetrica().size();
    const qsizetype nPorCobrar = listado.pendientesVisiblesPorCobrarCount();
    const qsizetype n = nCobrado + nPorCobrar;
    const qsizetype propio = cobrado ? nCobrado : nPorCobrar;
    facets::FacetCard card;
    card.key = QStringLiteral("estado");
    card.label = QStringLiteral("Estado");
    card.tint = cobrado ? 0xFF2E7D32 : 0xFF1565C0;
    // One of the two views is on at any time, so the card has no unfiltered state and no entry for
    // "all".
    card.filterActive = true;
    // The numbers 1 and 2 are the ones of the menu below and the ones `aplicarEleccionKpi` casts
    // to the view.
    card.filterValue = cobrado ? 2 : 1;
    card.n = n;
    card.whole = Decimal::fromInteger(n);
    card.leader = facets::Leader{cobrado ? QStringLiteral("Cobrado") : QStringLiteral("Por cobrar"),
                                 facets::sharePercent(propio, n)};
    // With 3 on the view's own side and 1 on the other, the tint takes 3 of 4 and the neutral
    // colour the rest. With nothing on either side there is no share to draw.
    if (n > 0)
        card.segments = facets::againstRest(card.tint, Decimal::fromInteger(propio), card.whole, colores.neutral);
    card.menu = {{QStringLiteral("Por cobrar"), 1, !cobrado}, {QStringLiteral("Cobrado"), 2, cobrado}};
    return card;
}

facets::FacetCard cobrosCardTipoCobro(const CobrosListado &listado, const CobrosKpiColores &c)
{
    facets::Facet<KpiRow, QString> f;
    f.key = QStringLiteral("tipo_cobro");
    f.label = QStringLiteral("Estado de cobro");
    f.palette = {c.pending};
    f.todosValue = QStringLiteral("__todos_tipo__");
    f.keyOf = [](const KpiRow &r) { return r.tipoCobroKey(); };
    f.labelOf = [](const QString &k, const KpiRow *) { return cobrosTipoCobroLabel(k); };
    f.orderBefore = enOrden(kTiposCobro);
    f.leadsBefore = [](const QString &a, const QString &b) { return kTiposCobro.indexOf(a) < kTiposCobro.indexOf(b); };
    // The colours are captured by value because the facet keeps the function.
    f.sliceColorOf = [c](const QString &k) { return colorTipoCobro(k, c); };
    f.tintOf = f.sliceColorOf;
    f.filterColorOf = f.sliceColorOf;
    f.tintFollowsLeader = true;
    f.filterLeadsAtZero = true;
    // The card leaves its own filter out, so the other states stay in the menu and can be chosen
    // while one is active. The list is a local on purpose: the pointers handed to the card must
    // stay valid during the call.
    const QList<KpiRow> rows = listado.aplicarFiltrosKpiSalvoTipoCobro(listado.merged());
    return conGuion(facets::card(f, facets::pointersOf(rows), listado.estado().filtros.tipoCobro, c.neutral));
}

facets::FacetCard cobrosCardOperacion(const CobrosListado &listado, const CobrosKpiColores &c)
{
    // Collections only: a service row stands for its collection rows.
    QList<KpiRow> rows;
    // The operation filter is left out for the same reason as in the card above; the other filters
    // still narrow the rows.
    for (const KpiRow &r : listado.aplicarFiltrosKpiSalvoOperacion(listado.merged())) {
        if (r.cobro)
            rows << r;
        else if (r.pendiente)
            rows << listado.detallePorServicio().value(r.pendiente->idServicio);
    }
    const auto colorDe = [c](const QString &k) {
        return k == QLatin1String("bor") ? kBorrador : k == QLatin1String("fir") ? kConfirmado : c.neutral;
    };
    facets::Facet<KpiRow, QString> f;
    f.key = QStringLiteral("operacion");
    f.label = QStringLiteral("Operación");
    f.palette = {kBorrador};
    // The operation values begin at 1, so 0 is free to mean no filter.
    f.todosValue = 0;
    // Reads `cobro` without a check: the loop above takes in collection rows and detail rows, and
    // the listing gives each detail row its collection.
    f.keyOf = [](const KpiRow &r) { return CobrosListado::operacionTesoreriaKey(*r.cobro); };
    f.labelOf = [](const QString &k, const KpiRow *) {
        return k == QLatin1String("bor")   ? QStringLiteral("Borrador")
               : k == QLatin1String("fir") ? QStringLiteral("Confirmado")
                                           : QStringLiteral("Por definir");
    };
    f.orderBefore = enOrden(kOperaciones);
    f.leadsBefore = [](const QString &a, const QString &b) { return kOperaciones.indexOf(a) < kOperaciones.indexOf(b); };
    f.sliceColorOf = colorDe;
    f.filterColorOf = colorDe;
    f.tintFollowsLeader = true;
    // Differs from the slice colour for "nin" alone: the accent is the pending colour, while its
    // slice stays neutral.
    f.tintOf = [c](const QString &k) {
        return k == QLatin1String("bor") ? kBorrador : k == QLatin1String("fir") ? kConfirmado : c.pending;
    };
    f.filterLeadsAtZero = true;
    f.valueOf = [](const QString &k) { return QVariant(int(kOperaciones.indexOf(k)) + 1); };
    // The inverse of `valueOf`: 2 gives index 1, "fir". The value 0, one above 3 or a text that is
    // no number gives no key.
    f.keyFromValue = [](const QVariant &v) -> std::optional<QString> {
        const int i = v.toInt() - 1;
        return i >= 0 && i < kOperaciones.size() ? std::optional<QString>(kOperaciones.at(i)) : std::nullopt;
    };
    std::optional<QString> filtro;
    if (const std::optional<QString> &op = listado.estado().filtros.operacion) {
        // The state keeps the long words and the facet the short keys. A word other than
        // "borrador" and "confirmado" is taken as "nin".
        const QString k = *op == QLatin1String("borrador")     ? QStringLiteral("bor")
                          : *op == QLatin1String("confirmado") ? QStringLiteral("fir")
                                                                : QStringLiteral("nin");
        filtro = k;
    }
    return conGuion(facets::card(f, facets::pointersOf(rows), filtro, c.neutral));
}

facets::FacetCard cobrosCardGenerica(const CobrosListado &listado, const CobrosKpiColores &colores)
{
    return conceptoCard(listado, true, colores);
}

facets::FacetCard cobrosCardEspecifica(const CobrosListado &listado, const CobrosKpiColores &colores)
{
    return conceptoCard(listado, false, colores);
}

facets::FacetCard cobrosCardEjecutora(const CobrosListado &listado, const CobrosKpiColores &c)
{
    // Counts over the rows before the KPI filters, so a chosen unit is shown against the whole
    // listing.
    const QList<KpiRow> &rows = listado.merged();
    // Names once per unit: the first row's that says one.
    QHash<qint64, QString> nombres;
    // `nombres` feeds the labels of the facet and `etiquetas` the leader under a filter; in both
    // the first usable name of a unit wins.
    QHash<qint64, QString> etiquetas;
    for (const KpiRow &r : rows) {
        const qint64 id = r.ejecutoraKey();
        // A row without a unit has the key -1 and needs no name.
        if (id < 0)
            continue;
        // An id of 0 or more was read from the service or the collection, so when there is no
        // `pendiente` the row does have a `cobro`.
        const std::optional<QString> &propio = r.pendiente ? r.pendiente->ejecutoraNombre : r.cobro->ejecutoraNombre;
        const QString nombre = propio.value_or(QString()).trimmed();
        if (!nombres.contains(id) && !nombre.isEmpty() && nombre != kKpiGuion)
            nombres.insert(id, nombre);
        const QString etiqueta = r.ejecutora().trimmed();
        if (!etiquetas.contains(id) && !etiqueta.isEmpty() && etiqueta != kKpiGuion)
            etiquetas.insert(id, etiqueta);
    }
    facets::Facet<KpiRow, qint64> f;
    f.key = QStringLiteral("ejecutora");
    f.label = QStringLiteral("Ejecutora");
    f.palette = {kRojoEjecutora};
    // This number must differ from -1, which is a real choice here: the rows without a unit.
    f.todosValue = QVariant::fromValue(kCobrosEjecutoraTodos);
    f.keyOf = [](const KpiRow &r) { return r.ejecutoraKey(); };
    f.labelOf = [nombres](qint64 id, const KpiRow *) {
        if (id < 0)
            return QStringLiteral("Sin ejecutora");
        // A unit whose rows say no name is told by its number, as in "Ejecutora #12".
        return nombres.value(id, QStringLiteral("Ejecutora #%1").arg(id));
    };
    const std::optional<qint64> filtro = listado.estado().filtros.ejecutoraId;
    const facets::Slice<KpiRow> slice = facets::pointersOf(rows);
    facets::FacetCard card = facets::card(f, slice, filtro, c.neutral);
    const qsizetype t = rows.size();
    // Leaves before the shares below, which need a total above 0.
    if (t == 0)
        return conGuion(std::move(card));
    const Decimal total = Decimal::fromInteger(t);
    // The weight of the key -1, the rows without a unit; the rest of the total has one.
    const Decimal sin = facets::keyWeight(f, slice, qint64(-1));
    // Without a filter the card does not rank units but sets rows with a unit against rows
    // without: of 10 rows with 4 lacking one, the slices are 4 and 6 of 10.
    if (!filtro) {
        card.segments = QList<facets::Segment>{{c.neutral, facets::sharePct(sin, total)},
                                               {kRojoEjecutora, facets::sharePct(total - sin, total)}};
        // The larger side leads; at 5 and 5 the comparison is false and "Con ejecutora" is shown.
        card.leader = total - sin < sin ? facets::Leader{QStringLiteral("Sin ejecutora"), facets::sharePercent(sin, total)}
                                        : facets::Leader{QStringLiteral("Con ejecutora"), facets::sharePercent(total - sin, total)};
        return card;
    }
    // Weighs the chosen key over the same rows. A unit that is no longer in them weighs 0, and its
    // label falls back to "Ejecutora".
    const Decimal propio = facets::keyWeight(f, slice, *filtro);
    card.segments = facets::againstRest(kRojoEjecutora, propio, total, c.neutral);
    const QString label = *filtro < 0 ? QStringLiteral("Sin ejecutora") : etiquetas.value(*filtro, QStringLiteral("Ejecutora"));
    card.leader = facets::Leader{label, facets::sharePercent(propio, total)};
    return card;
}

facets::FacetCard cobrosCardCliente(const CobrosListado &listado, const CobrosKpiColores &colores)
{
    facets::Facet<KpiRow, QString> f;
    f.key = QStringLiteral("cliente");
    f.label = QStringLiteral("Cliente");
    f.palette = {0xFFE11D48, 0xFF0EA5E9, 0xFF8B5CF6, 0xFFF59E0B};
    f.todosValue = QStringLiteral("__todos__");
    f.keyOf = [](const KpiRow &r) { return r.clienteKey(); };
    f.labelOf = [](const QString &k, const KpiRow *lender) {
        // The lender's text keeps the capitals that the lowercased key has lost.
        if (lender)
            return lender->cliente();
        return k == QLatin1String("sin") ? QStringLiteral("Sin cliente") : k;
    };
    return conGuion(rankingCard(std::move(f), listado.merged(), listado.estado().filtros.clienteKey, colores));
}

CobrosKpiEleccion aplicarEleccionKpi(CobrosKpiDonut donut, const QVariant &valor, CobrosListadoEstado &estado)
{
    CobrosKpiFiltros &f = estado.filtros;
    const auto texto = [&valor](const QString &todos) -> std::optional<QString> {
        const QString v = valor.toString();
        return v == todos ? std::nullopt : std::optional<QString>(v);
    };
    switch (donut) {
    case CobrosKpiDonut::estado: {
        const int v = valor.toInt();
        // Another value changes nothing in the state and reports no change.
        if (v != 1 && v != 2)
            return {};
        estado.vista = CobrosVista(v);
        estado.cobradoPorServicio = false;
        estado.serviciosSeleccionados.clear();
        estado.borradoresSeleccionados.clear();
        if (v != 2)
            f.operacion.reset();
        // The second flag is set on choosing Cobrado, the view that lists collections.
        return {true, v == 2};
    }
    case CobrosKpiDonut::tipoCobro:
        f.tipoCobro = texto(QStringLiteral("__todos_tipo__"));
        break;
    case CobrosKpiDonut::operacion: {
        // Positions 0 to 2 answer the menu values 1 to 3, so the order must stay that of
        // `kOperaciones`: the value 2 gives "confirmado" here and "fir" there.
        static const QStringList valores{QStringLiteral("borrador"), QStringLiteral("confirmado"),
                                         QStringLiteral("por_definir")};
        const int v = valor.toInt();
        f.operacion = v >= 1 && v <= 3 ? std::optional<QString>(valores.at(v - 1)) : std::nullopt;
        break;
    }
    case CobrosKpiDonut::generica:
        f.genericaKey = texto(QStringLiteral("__todos_generica__"));
        break;
    case CobrosKpiDonut::especifica:
        f.especificaKey = texto(QStringLiteral("__todos_especifica__"));
        break;
    case CobrosKpiDonut::ejecutora: {
        const qint64 id = valor.toLongLong();
        // Only this number clears the filter; -1 is kept and selects the rows without a unit.
        f.ejecutoraId = id == kCobrosEjecutoraTodos ? std::nullopt : std::optional<qint64>(id);
        break;
    }
    case CobrosKpiDonut::cliente:
        f.clienteKey = texto(QStringLiteral("__todos__"));
        break;
    }
    // A filter choice leaves the view alone, so both flags stay false.
    return {};
}
