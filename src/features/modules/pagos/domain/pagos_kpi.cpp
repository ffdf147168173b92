/*
 * Computes the totals and donut cards shown over a listing of expenses, and turns a menu choice
 * back into a filter. Each card function describes how a row maps to a key, with its labels,
 * order, colours and menu values, passes that description to `facets::card` with the current
 * selection, and finishes in `sinDatosSiVacia`. The menu values written here are read back by
 * `aplicarSeleccionKpi`, and those of the state card by `cambiarListadoVista`, so the numbers and
 * "__todos_…__" strings must agree on both sides. Nothing is kept between calls: results depend on
 * the arguments alone.
 */
#include "features/modules/pagos/domain/pagos_kpi.h"

#include "core/formatting/app_format.h"

#include <QSet>

#include <algorithm>

namespace {

using facets::Argb;
using facets::FacetCard;
using facets::Leader;
using facets::MenuEntry;
using facets::Segment;

constexpr Argb kNaranja = 0xFFE65100;
constexpr Argb kAzul = 0xFF0288D1;
constexpr Argb kVerde = 0xFF22C55E;
constexpr Argb kCielo = 0xFF0EA5E9;
constexpr Argb kVioleta = 0xFF8B5CF6;
constexpr Argb kIndigo = 0xFF6366F1;
constexpr Argb kAmbar = 0xFFF59E0B;
constexpr Argb kRojo = 0xFFFF0000;

// Shared by the empty cards and `fmtMetricaPen`, so "nothing to show" looks the same in both.
const QString kGuionKpi = QStringLiteral("—");

using Facet = facets::Facet<GastoPendiente, QString>;

// Makes stored text comparable with the lower-case keys of the cards: " Administrativo " becomes
// "administrativo". Inner spaces and accents stay.
QString normal(const QString &s)
{
    return s.trimmed().toLower();
}

// Case and outer spaces are ignored, so " pen " counts as soles; a blank currency does not.
bool esPen(const GastoPendiente &g)
{
    return g.moneda.trimmed().toUpper() == QLatin1String("PEN");
}

// An empty base: no slices, "—" at 0.
FacetCard sinDatosSiVacia(FacetCard c)
{
    if (c.n == 0) {
        c.segments = QList<Segment>{};
        c.leader = Leader{kGuionKpi, 0};
    }
    return c;
}

// One option of a card of fixed options: its key, label, menu value and
// colours (in the breakdown, and as the accent while it is chosen).
struct Opcion
{
    QString clave;
    QString etiqueta;
    int valor = 0;
    Argb color = 0;
    Argb colorSeleccion = 0;
};

// A card of fixed options in their order: the breakdown and the menu show the
// options some row has, a tie goes to the earlier option, the accent is the
// leader's colour (the chosen option's while one is chosen).
Facet facetOpciones(const QString &key, const QString &label, const QList<Opcion> &opciones,
                    std::function<QString(const GastoPendiente &)> keyOf)
{
    // The position of a key in `opciones`, or the list's size when it is not there. That makes an
    // unknown key sort after every option. The list is captured by value because the lambdas built
    // on this one live on in the returned facet.
    const auto lugar = [opciones](const QString &k) {
        for (qsizetype i = 0; i < opciones.size(); ++i)
            if (opciones.at(i).clave == k)
                return i;
        return opciones.size();
    };
    // An unknown key yields a default `Opcion`: empty label, value 0, colour 0.
    const auto opcion = [opciones, lugar](const QString &k) {
        const qsizetype i = lugar(k);
        return i < opciones.size() ? opciones.at(i) : Opcion{};
    };
    Facet f;
    f.key = key;
    f.label = label;
    // `opciones` must hold at least one entry, since `first()` has no answer for an empty list.
    f.palette = {opciones.first().color}; // the accent while nothing leads
    f.todosValue = 0;
    f.keyOf = std::move(keyOf);
    f.labelOf = [opcion](const QString &k, const GastoPendiente *) { return opcion(k).etiqueta; };
    // The two weights are ignored on purpose: slices follow the option order however many rows
    // each one has.
    f.orderBefore = [lugar](const QString &a, Decimal, const QString &b, Decimal) { return lugar(a) < lugar(b); };
    f.leadsBefore = [lugar](const QString &a, const QString &b) { return lugar(a) < lugar(b); };
    f.sliceColorOf = [opcion](const QString &k) { return opcion(k).color; };
    f.tintFollowsLeader = true;
    f.tintOf = [opcion](const QString &k) { return opcion(k).colorSeleccion; };
    f.filterLeadsAtZero = true;
    f.valueOf = [opcion](const QString &k) { return QVariant(opcion(k).valor); };
    return f;
}

// An option whose rows may have other options too: its rows (`pred`) under
// its key, the rest under none; its share is drawn in `colorPorcion`.
Facet facetUnaOpcion(const QString &key, const QString &label, const Opcion &o, bool (*pred)(const GastoPendiente &),
                     Argb colorPorcion)
{
    Facet f;
    f.key = key;
    f.label = label;
    f.palette = {o.colorSeleccion};
    f.todosValue = 0;
    // A single `keyOf` can give a row only one key, so overlapping options each need their own
    // facet. A row that fails `pred` gets the empty key.
    f.keyOf = [o, pred](const GastoPendiente &g) { return pred(g) ? o.clave : QString(); };
    f.labelOf = [o](const QString &, const GastoPendiente *) { return o.etiqueta; };
    f.filterColorOf = [colorPorcion](const QString &) { return colorPorcion; };
    f.filterLeadsAtZero = true;
    f.valueOf = [o](const QString &) { return QVariant(o.valor); };
    return f;
}

// The first non-blank name among the rows of that unit. A row with the right id but a blank name
// does not end the search, and rows without a unit never match. Returns an empty string when no
// name is found, leaving the fallback text to the caller. Each call walks the base.
QString nombreEjecutoraEnBase(const PagosSlice &base, qint64 id)
{
    for (const GastoPendiente *g : base)
        if (g->idEjecutora == id) {
            const QString nombre = g->ejecutoraNombre.value_or(QString()).trimmed();
            if (!nombre.isEmpty())
                return nombre;
        }
    return QString();
}

// Stands for "no unit" as a row key, as a menu value and as a stored selection, so it must differ
// from every real id and from `kPagosEjecutoraTodos`, which clears the selection.
constexpr qint64 kSinEjecutora = -1;

} // namespace

PagosKpiMetricas pagosKpiMetricas(const PagosSlice &base, PagosListadoVista vista, bool pagadosPorOperacion)
{
    PagosKpiMetricas m;
    // Taken before the currency test, so a base of one row of 100 PEN and one of 50 USD gives 2
    // expenses but 100 committed.
    m.gastos = base.size();
    for (const GastoPendiente *g : base) {
        if (!esPen(*g))
            continue;
        m.comprometido += g->montoTotal;
        // Only this sum depends on the view and the per-operation mode. The other two do not, so
        // nothing here guarantees that paid plus outstanding equals committed.
        m.pagado += montoColumnaPagado(*g, vista, pagadosPorOperacion);
        m.porPagar += g->saldoPorPagarNeto();
    }
    return m;
}

QString fmtMetricaPen(qsizetype filas, Decimal suma)
{
    // Three rows in other currencies add up to 0 soles and show "—" rather than a zero amount; a
    // negative sum does too.
    if (filas <= 0 || !(suma > Decimal()))
        return kGuionKpi;
    return formatAppCurrency(suma, QStringLiteral("PEN"));
}

// Counts lines, not expenses: an expense with three paid lines in the lookup adds 3. The lines
// come from the groups of `ctrl`; the base only decides which expense ids are accepted.
qsizetype conteoLineasAplicacionPagadosEnBase(const PagosCtrlLookup &ctrl, const PagosSlice &base)
{
    if (base.isEmpty())
        return 0;
    // A set, so an expense repeated in the base does not count its lines twice and each line is
    // checked without walking the base.
    QSet<qint64> ids;
    for (const GastoPendiente *g : base)
        ids.insert(g->idGasto);
    return lineasAplicacionesDesdeGrupos(ctrl, [&](const GastoPendiente &l) {
               return ids.contains(l.idGasto) && lineaAplicacionEnListadoPagados(l);
           }).size();
}

FacetCard pagosCardEstado(const PagosSlice &base, qsizetype lineasPagadas, PagosListadoVista vista,
                          const PagosKpiColores &colores)
{
    // The listing states in their menu order; rows in none count in the whole.
    const QList<PagosListadoVista> estados{PagosListadoVista::porPagar, PagosListadoVista::parcial,
                                           PagosListadoVista::pagados};
    // Same order as `estados`: a state takes the colour at its own position, so reorder both lists
    // together.
    const QList<Argb> paleta{kNaranja, kAzul, kVerde};
    facets::Facet<GastoPendiente, int> f;
    f.key = QStringLiteral("estado");
    f.label = QStringLiteral("Estado");
    f.palette = paleta;
    f.todosValue = int(PagosListadoVista::todos);
    for (PagosListadoVista e : estados)
        f.known.append(int(e));
    f.colorByKnownPlace = true;
    f.filterLeadsAtZero = true;
    // The tests run in order and the first that holds decides. -1 is not among the known states
    // and marks a row that is in none of them.
    f.keyOf = [](const GastoPendiente &g) {
        if (g.estadoPagoTesoreriaPorPagar())
            return int(PagosListadoVista::porPagar);
        if (g.estadoPagoTesoreriaParcial())
            return int(PagosListadoVista::parcial);
        return g.estadoPagoTesoreriaPagado() ? int(PagosListadoVista::pagados) : -1;
    };
    f.labelOf = [](const int &e, const GastoPendiente *) {
        switch (PagosListadoVista(e)) {
        case PagosListadoVista::porPagar:
            return QStringLiteral("Por pagar");
        case PagosListadoVista::parcial:
            return QStringLiteral("Parcial");
        case PagosListadoVista::pagados:
            return QStringLiteral("Pagados");
        case PagosListadoVista::todos:
            break;
        }
        return QStringLiteral("Todos");
    };
    // Copies `f.known`, so the list must already be filled at this point. "Parcial" is at position
    // 1 and gets blue; a state that is not known has index -1 and falls back to the first colour.
    f.tintOf = [paleta, known = f.known](const int &e) { return paleta.value(known.indexOf(e), paleta.first()); };
    const std::optional<int> filtro =
        vista == PagosListadoVista::todos ? std::nullopt : std::optional<int>(int(vista));
    FacetCard c = facets::card(f, base, filtro, colores.neutral);
    // The default state is "Por pagar", so every other one is the chosen look.
    c.filterActive = vista != PagosListadoVista::porPagar;
    if (vista == PagosListadoVista::todos) {
        c.tint = colores.primary;
        c.leader = Leader{QStringLiteral("Todos"), 100};
        // Rows in no state still give the (empty) breakdown.
        c.segments = c.segments.value_or(QList<Segment>{});
    } else if (vista == PagosListadoVista::pagados) {
        // The paid lines of every operation of the base's expenses: may pass 100.
        const Decimal lineas = Decimal::fromInteger(lineasPagadas);
        // Replaces what the engine worked out from the rows. The numerator is lines and the whole
        // comes from the base, so 5 paid lines against a whole of 4 give 125 %.
        c.segments = facets::againstRest(kVerde, lineas, c.whole, colores.neutral);
        c.leader = Leader{QStringLiteral("Pagados"), facets::sharePercent(lineas, c.whole)};
    }
    return sinDatosSiVacia(c);
}

// Every row falls on one of the two sides: whatever is not "administrativo" after trimming and
// lower-casing, blank included, counts as operations. The selection is compared as it stands, so
// it must hold the exact key that `aplicarSeleccionKpi` stores. The menu values 1 and 2 follow the
// order of its list for this card.
FacetCard pagosCardAmbito(const PagosSlice &base, const std::optional<QString> &sel, const PagosKpiColores &colores)
{
    const QString adm = QStringLiteral("administrativo");
    const QString ops = QStringLiteral("operativo");
    const Facet f = facetOpciones(QStringLiteral("ambito"), QStringLiteral("Ámbito"),
                                  {{ops, QStringLiteral("Operaciones"), 1, kCielo, kCielo},
                                   {adm, QStringLiteral("Administración"), 2, kVioleta, kVioleta}},
                                  [adm, ops](const GastoPendiente &g) {
                                      return normal(g.economicoAmbito) == adm ? adm : ops;
                                  });
    const std::optional<QString> filtro = sel ? std::optional(*sel == adm ? adm : ops) : std::nullopt;
    return sinDatosSiVacia(facets::card(f, base, filtro, colores.neutral));
}

// With 6 recurrent rows, 2 eventual and 2 of another kind, the shares are taken over 8: 75 % and
// 25 %. A selection other than "eventual" is treated as "recurrente".
FacetCard pagosCardTipo(const PagosSlice &base, const std::optional<QString> &sel, const PagosKpiColores &colores)
{
    const QString rec = QStringLiteral("recurrente");
    const QString ev = QStringLiteral("eventual");
    Facet f = facetOpciones(QStringLiteral("tipo"), QStringLiteral("Tipo"),
                            {{rec, QStringLiteral("Recurrente"), 1, kIndigo, kIndigo},
                             {ev, QStringLiteral("Eventual"), 2, kAmbar, kAmbar}},
                            [](const GastoPendiente &g) { return normal(g.tipoGasto); });
    // Shares of the two kinds, not of the base.
    f.counted = [rec, ev](const QString &k) { return k == rec || k == ev; };
    const std::optional<QString> filtro = sel ? std::optional(*sel == ev ? ev : rec) : std::nullopt;
    return sinDatosSiVacia(facets::card(f, base, filtro, colores.neutral));
}

FacetCard pagosCardEjecutor(const PagosSlice &base, const std::optional<qint64> &sel,
                            const EjecutorasPermitidas &permitidas, const PagosKpiColores &colores)
{
    // The breakdown is with and without a unit; a chosen unit's share and the
    // menu are by unit, the rows without one under -1.
    facets::Facet<GastoPendiente, bool> conSin;
    conSin.key = QStringLiteral("ejecutor");
    conSin.label = QStringLiteral("Ejecutor");
    conSin.palette = {kRojo};
    conSin.todosValue = kPagosEjecutoraTodos;
    conSin.keyOf = [](const GastoPendiente &g) { return g.idEjecutora.has_value(); };
    conSin.labelOf = [](const bool &con, const GastoPendiente *) {
        return con ? QStringLiteral("Con ejecutora") : QStringLiteral("Sin ejecutora");
    };
    // Puts the slice without a unit first, while the next rule gives a tie for the lead to the
    // side with a unit.
    conSin.orderBefore = [](const bool &a, Decimal, const bool &b, Decimal) { return !a && b; };
    conSin.leadsBefore = [](const bool &a, const bool &b) { return a && !b; };
    conSin.sliceColorOf = [neutral = colores.neutral](const bool &con) { return con ? kRojo : neutral; };
    conSin.filterColorOf = conSin.sliceColorOf;
    conSin.filterLeadsAtZero = true;
    conSin.valueOf = [](const bool &) { return QVariant(kSinEjecutora); };

    facets::Facet<GastoPendiente, qint64> porId;
    porId.key = conSin.key;
    porId.label = conSin.label;
    porId.palette = {kRojo};
    porId.todosValue = kPagosEjecutoraTodos;
    porId.keyOf = [](const GastoPendiente &g) { return g.idEjecutora.value_or(kSinEjecutora); };
    // Takes the name from the whole base rather than from the lender row, whose own name may be
    // blank.
    porId.labelOf = [base](const qint64 &id, const GastoPendiente *) {
        if (id == kSinEjecutora)
            return QStringLiteral("Sin ejecutora");
        const QString nombre = nombreEjecutoraEnBase(base, id);
        return nombre.isEmpty() ? QStringLiteral("Ejecutora") : nombre;
    };
    porId.filterLeadsAtZero = true;

    // Worked out even when its breakdown is not shown, because the menu below is built from its
    // entries.
    const FacetCard porUnidad = facets::card(porId, base, sel, colores.neutral);
    // A real unit shows its own share. The selection -1 becomes the key `false` of the
    // with/without card, and no selection leaves that card unfiltered.
    FacetCard c = sel && *sel != kSinEjecutora
                      ? porUnidad
                      : facets::card(conSin, base, sel ? std::optional(false) : std::nullopt, colores.neutral);
    // Rows without a unit are offered only to users who see every unit; the
    // units are the user's, each named as in the base.
    c.menu = {porUnidad.menu.first()};
    QList<qint64> ids;
    // The first entry is already in the menu, so the walk starts at the second. Each remaining
    // value is read as a unit id.
    for (const MenuEntry &e : porUnidad.menu.mid(1)) {
        const qint64 id = e.value.toLongLong();
        if (id != kSinEjecutora)
            ids.append(id);
        else if (!permitidas)
            c.menu.append(e);
    }
    // `ejecutorasParaKpi` has the last word on which units are listed and in what order, so `ids`
    // is only its input.
    for (qint64 id : EjecutoraScope::ejecutorasParaKpi(ids, permitidas)) {
        // The id keeps nameless units apart in the menu, as in "Ejecutora #7". Comparing `sel`
        // with the id is false when nothing is selected.
        const QString nombre = nombreEjecutoraEnBase(base, id);
        c.menu.append({nombre.isEmpty() ? QStringLiteral("Ejecutora #") + QString::number(id) : nombre, id, sel == id});
    }
    return sinDatosSiVacia(c);
}

FacetCard pagosCardRanking(PagosKpiRanking dim, const PagosSlice &base, const std::optional<QString> &sel,
                           const PagosKpiColores &colores)
{
    struct Ranking
    {
        QString titulo;
        QString todos;
        QString sinClave;
        QString sinEtiqueta;
        QList<Argb> paleta;
        QString (*keyOf)(const GastoPendiente &);
        // Points to the field holding the readable text, so one `labelOf` serves the three
        // dimensions.
        const std::optional<QString> GastoPendiente::*texto;
    };
    const Ranking r = [dim]() -> Ranking {
        switch (dim) {
        case PagosKpiRanking::grupo:
            return {QStringLiteral("Grupo"), QStringLiteral("__todos_grupo__"), QStringLiteral("__sin_grupo__"),
                    QStringLiteral("Sin grupo"), {0xFFA855F7, 0xFF10B981, 0xFFFB7185, 0xFFF97316}, pagarGrupoKey,
                    &GastoPendiente::economicoGrupo};
        case PagosKpiRanking::generica:
            return {QStringLiteral("Genérica"), QStringLiteral("__todos_generica__"), QStringLiteral("__sin__"),
                    QStringLiteral("Sin genérica"), {0xFFEC4899, 0xFF0EA5E9, 0xFF8B5CF6, 0xFFF59E0B},
                    pagarGenericaKey, &GastoPendiente::economicoGenerica};
        case PagosKpiRanking::especifica:
            // Handled after the switch, so the lambda returns a value on every path.
            break;
        }
        return {QStringLiteral("Específica"), QStringLiteral("__todos_especifica__"), QStringLiteral("__sin_esp__"),
                QStringLiteral("Sin específica"), {0xFF06B6D4, 0xFF14B8A6, 0xFF2DD4BF, 0xFF0891B2}, pagarEspecificaKey,
                &GastoPendiente::economicoEspecifica};
    }();
    // Keys by count, largest first, ties by first appearance; each named by
    // its first row.
    Facet f;
    f.key = r.titulo.toLower();
    f.label = r.titulo;
    f.palette = r.paleta;
    f.rankColors = true;
    f.todosValue = r.todos;
    f.keyOf = r.keyOf;
    f.labelOf = [r](const QString &k, const GastoPendiente *lender) {
        if (k == r.sinClave)
            return r.sinEtiqueta;
        // Without a lender row, or when its text is blank, the key itself is the label.
        const QString texto = lender ? (lender->*r.texto).value_or(QString()).trimmed() : QString();
        return texto.isEmpty() ? k : texto;
    };
    f.filterLeadsAtZero = true;
    f.menuOrder = Facet::MenuOrder::byWeight;
    f.menuLimit = 12;
    return sinDatosSiVacia(facets::card(f, base, sel, colores.neutral));
}

FacetCard pagosCardComprobante(const PagosSlice &base, const std::optional<QString> &sel,
                               const PagosKpiColores &colores)
{
    const Facet f = facetOpciones(
        QStringLiteral("comprobante"), QStringLiteral("Comprobante"),
        {{QStringLiteral("con_comprobante"), QStringLiteral("Con comprobante"), 1, kAmbar, kAmbar},
         {QStringLiteral("sin_comprobante"), QStringLiteral("Sin comprobante"), 2, colores.neutral, colores.outline},
         {QStringLiteral("por_definir"), QStringLiteral("Por definir"), 3, colores.pending, colores.pending}},
        [](const GastoPendiente &g) {
            // The test for a voucher goes first and wins if both hold; a row that meets neither is
            // "por_definir".
            if (g.sustentoSegunPagoFiltroConComprobante())
                return QStringLiteral("con_comprobante");
            return g.sustentoSegunPagoFiltroSinComprobante() ? QStringLiteral("sin_comprobante")
                                                             : QStringLiteral("por_definir");
        });
    return sinDatosSiVacia(facets::card(f, base, sel, colores.neutral));
}

FacetCard pagosCardOperacion(const PagosSlice &base, const std::optional<QString> &sel, const PagosKpiColores &colores)
{
    const QString key = QStringLiteral("operacion");
    const QString label = QStringLiteral("Operación");
    // The breakdown is by each row's operation group; a choice and the menu
    // look at the row's amounts, which may be in draft and confirmed at once.
    const Opcion borrador{QStringLiteral("borrador"), QStringLiteral("Borrador"), 1, kAzul, kAzul};
    const Opcion confirmado{QStringLiteral("confirmado"), QStringLiteral("Confirmado"), 2, kVerde, kVerde};
    const Opcion porDefinir{QStringLiteral("por_definir"), QStringLiteral("Por definir"), 3, colores.neutral,
                            colores.pending};
    // The keys must be those `operacionTesoreriaGrupoKey` returns, which differ from the keys
    // stored as the selection. The values stay at 0 because the menu of this facet is replaced
    // below.
    Facet grupos = facetOpciones(key, label,
                                 {{QStringLiteral("bor"), borrador.etiqueta, 0, kAzul, kAzul},
                                  {QStringLiteral("fir"), confirmado.etiqueta, 0, kVerde, kVerde},
                                  {QStringLiteral("nin"), porDefinir.etiqueta, 0, colores.neutral, colores.neutral}},
                                 operacionTesoreriaGrupoKey);
    // `facetOpciones` left the blue of the first option as the accent for when nothing leads; this
    // card uses the neutral colour instead.
    grupos.palette = {colores.neutral};
    const QList<Facet> opciones{facetUnaOpcion(key, label, borrador, gastoTieneMontoEnBorrador, kAzul),
                                facetUnaOpcion(key, label, confirmado, gastoTieneMontoConfirmadoEnTesoreria, kVerde),
                                facetUnaOpcion(key, label, porDefinir, gastoSinOperacionTesoreria, colores.neutral)};
    // Runs parallel to `opciones`; `elegida` indexes both, so their order must match.
    const QList<Opcion> claves{borrador, confirmado, porDefinir};
    qsizetype elegida = -1;
    // -1 means no selection. Any text other than the first two keys counts as "por definir".
    if (sel)
        elegida = *sel == borrador.clave ? 0 : *sel == confirmado.clave ? 1 : 2;
    FacetCard c = elegida < 0 ? facets::card(grupos, base, std::optional<QString>(), colores.neutral)
                              : facets::card(opciones.at(elegida), base, std::optional(claves.at(elegida).clave),
                                             colores.neutral);
    c.menu = {MenuEntry{QStringLiteral("Todos"), 0, !sel}};
    // Each option is weighed on its own facet, so a single row with draft and confirmed amounts
    // puts both entries in the menu. An option of weight 0 is left out, even if it is the chosen
    // one.
    for (qsizetype i = 0; i < claves.size(); ++i)
        if (facets::keyWeight(opciones.at(i), base, claves.at(i).clave) > Decimal())
            c.menu.append({claves.at(i).etiqueta, claves.at(i).valor, elegida == i});
    return sinDatosSiVacia(c);
}

// Has no case for the state donut, whose choice goes through `cambiarListadoVista`. Only the field
// of the given donut changes.
void aplicarSeleccionKpi(PagosKpiDonut donut, const QVariant &valor, PagosFiltros &f)
{
    // Menu values count from 1: for the scope card, 2 reads position 1 and stores
    // "administrativo". 0, a value past the list or one that is not a number clears the field. The
    // lists below must keep the order of the values in each card.
    const auto porNumero = [&](std::optional<QString> &campo, QList<const char *> valores) {
        const int v = valor.toInt();
        campo = v >= 1 && v <= valores.size() ? std::optional(QString::fromLatin1(valores.at(v - 1))) : std::nullopt;
    };
    const auto porClave = [&](std::optional<QString> &campo, const char *todos) {
        const QString v = valor.toString();
        campo = v == QLatin1String(todos) ? std::nullopt : std::optional(v);
    };
    switch (donut) {
    case PagosKpiDonut::ambito:
        porNumero(f.ambito, {"operativo", "administrativo"});
        break;
    case PagosKpiDonut::tipo:
        porNumero(f.tipo, {"recurrente", "eventual"});
        break;
    case PagosKpiDonut::comprobante:
        porNumero(f.comprobante, {"con_comprobante", "sin_comprobante", "por_definir"});
        break;
    case PagosKpiDonut::operacion:
        porNumero(f.operacionTesoreria, {"borrador", "confirmado", "por_definir"});
        break;
    case PagosKpiDonut::ejecutor: {
        // -1 is stored like any id and selects the rows without a unit.
        const qint64 v = valor.toLongLong();
        f.ejecutora = v == kPagosEjecutoraTodos ? std::nullopt : std::optional(v);
        break;
    }
    case PagosKpiDonut::grupo:
        porClave(f.grupo, "__todos_grupo__");
        break;
    case PagosKpiDonut::generica:
        porClave(f.generica, "__todos_generica__");
        break;
    case PagosKpiDonut::especifica:
        porClave(f.especifica, "__todos_especifica__");
        break;
    }
}

PagosCambioListado cambiarListadoVista(PagosListadoVista actual, int valor, bool pagadosPorOperacion)
{
    // Out-of-range values are pulled to the nearest end before the cast: -1 becomes 0 and 7
    // becomes 3.
    const auto nueva = PagosListadoVista(std::clamp(valor, 0, 3));
    const bool pagadosAntes = actual == PagosListadoVista::pagados;
    const bool pagadosDespues = nueva == PagosListadoVista::pagados;
    // Going from "Parcial" to "Por pagar" keeps the selections, and so does choosing "Pagados"
    // again, which also keeps the per-operation flag as it was.
    return {nueva, pagadosAntes != pagadosDespues, pagadosDespues && pagadosPorOperacion};
}
