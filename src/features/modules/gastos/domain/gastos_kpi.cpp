/*
 * Computes the summary cards, totals and visible rows for two sets: eventual expenses and services
 * with recurring costs. Facet builders say how a row maps to a key, label and colour; engineEv and
 * engineRec load those facets, each with its current filter, into a facet engine over the rows.
 * The computePanel functions then read the filtered slice and one card per facet from that engine
 * and add the totals. A value picked in a card's menu comes back through conValorDeMenu, which
 * returns the filters for the next computation.
 */
#include "features/modules/gastos/domain/gastos_kpi.h"

#include "core/formatting/app_format.h"
#include "features/modules/gastos/domain/gastos_eventuales_vista.h"
#include "features/modules/servicios/domain/servicios_kpi.h"

#include <iterator>
#include <vector>

namespace gastos_kpi {

namespace {

namespace ev = gastos_eventuales_vista;
namespace rv = gastos_recurrentes_vista;

// These are the positions at which engineEv adds its facets, and computePanelEv passes them to
// card(). Reordering one side alone would put a facet's figures on another card.
enum EvIndex { iEstado, iEjecutoraEv, iGenerica, iEspecifica };
// The same pairing holds between engineRec and computePanelRec.
enum RecIndex { iConfirmacion, iEjecutoraRec, iCliente };

template<std::size_t N>
QList<Argb> paleta(const Argb (&colores)[N])
{
    return QList<Argb>(std::begin(colores), std::end(colores));
}

// An empty text counts as no filter, so a cleared value can't narrow the rows to nothing.
std::optional<QString> filtroTexto(const std::optional<QString> &filtro)
{
    return filtro && !filtro->isEmpty() ? filtro : std::nullopt;
}

// Pending and confirmed are the states a filter can hold; kEstadoOtro or an unknown number is
// treated as no filter.
std::optional<int> filtroEstadoEv(const std::optional<int> &estado)
{
    return estado && (*estado == kEstadoPendiente || *estado == kEstadoConfirmado) ? estado : std::nullopt;
}

// The result may be null, when there is no catalogue or no such concept; the text functions then
// use the row's own detail.
const Economico *conceptoDe(const GastoEventual &g, const Contexto &ctx)
{
    return ctx.catalogo ? ctx.catalogo->find(g.idEconomico) : nullptr;
}

// Lower-casing makes "Viajes" and "VIAJES" share the key "gen:viajes". The prefix keeps a concept
// really called "Sin" ("gen:sin") apart from the bare "sin" of rows without a text.
QString claveConcepto(const QString &prefijo, const QString &texto)
{
    return texto.isEmpty() ? QStringLiteral("sin") : prefijo + texto.toLower();
}

QString ejecutoraLabel(qint64 key, const Contexto &ctx)
{
    if (key == kSinEjecutora)
        return QStringLiteral("Sin ejecutora");
    // An empty map stands in when the context has no units, so the name lookup still runs; being
    // static, it is built once.
    static const rv::EjecutorasPorId ninguna;
    return rv::nombreEjecutoraGasto(ctx.ejecutoras ? *ctx.ejecutoras : ninguna, key);
}

// The unit facet of either set: red palette, the lowest id wins a tie (so
// "Sin ejecutora" does), the menu in ascending ids.
template<typename R>
facets::Facet<R, qint64> facetEjecutora(const Contexto &ctx, std::function<qint64(const R &)> keyOf)
{
    facets::Facet<R, qint64> f;
    f.key = QStringLiteral("ejecutora");
    f.label = QStringLiteral("Ejecutora");
    f.palette = paleta(kEjecutoraPalette);
    f.todosValue = QVariant::fromValue(kEjecutoraTodos);
    f.keyOf = std::move(keyOf);
    // ctx is captured by value, because the facet is used after the caller's reference may be
    // gone.
    f.labelOf = [ctx](const qint64 &key, const R *) { return ejecutoraLabel(key, ctx); };
    f.leadsBefore = [](const qint64 &a, const qint64 &b) { return a < b; };
    return f;
}

// A concept facet: pink parts, the chosen share in `selected`, ties to the
// key first in code-unit order, named by the first row of the key.
facets::Facet<GastoEventual, QString> facetConcepto(const QString &key, const QString &label, Argb selected,
                                                    const QString &sinLabel,
                                                    std::function<QString(const GastoEventual &)> texto,
                                                    std::function<QString(const GastoEventual &)> keyOf)
{
    facets::Facet<GastoEventual, QString> f;
    f.key = key;
    f.label = label;
    f.palette = paleta(kConceptoPalette);
    f.todosValue = kClaveTodos;
    f.keyOf = std::move(keyOf);
    f.labelOf = [sinLabel, texto = std::move(texto)](const QString &k, const GastoEventual *lender) {
        if (k == QLatin1String("sin"))
            return sinLabel;
        // The key is lower-cased, so the label is taken from a row to keep its original case;
        // without a row, or with a blank text, the key itself is shown.
        const QString t = lender ? texto(*lender).trimmed() : QString();
        return t.isEmpty() ? k : t;
    };
    f.leadsBefore = [](const QString &a, const QString &b) { return a < b; };
    f.tintOf = [selected](const QString &) { return selected; };
    return f;
}

// Each row's key of each facet, read once per build: the filters and the
// cards then only compare and count.
struct ClavesEv
{
    // These vectors are filled from the same base the engine gets, so the two must be built
    // together. The engine receives their addresses, and the callers therefore hold the struct in
    // a local declared before it.
    std::vector<int> estado;
    std::vector<qint64> ejecutora;
    std::vector<QString> generica;
    std::vector<QString> especifica;
};

// A facet whose omitir flag is set is still added, but without its filter. That keeps the
// positions of EvIndex fixed whatever is omitted.
facets::FacetEngine<GastoEventual> engineEv(const QList<GastoEventual> &base, const FiltrosEv &filtros,
                                            const Contexto &ctx, OmitirEv omitir, const ClavesEv &claves)
{
    const bool operativo = ctx.ambito == GastosAmbitoModulo::operativo;
    facets::FacetEngine<GastoEventual> engine(facets::pointersOf(base), ctx.neutral);
    engine.add(facetEstadoEv(), omitir.estado ? std::nullopt : filtroEstadoEv(filtros.estado), &claves.estado);
    // Outside the operating scope a leftover unit filter is ignored: no unit card is shown there,
    // so the user could neither see nor clear it.
    engine.add(facetEjecutoraEv(ctx), omitir.ejecutora || !operativo ? std::nullopt : filtros.ejecutora,
               &claves.ejecutora);
    engine.add(facetGenericaEv(ctx), omitir.generica ? std::nullopt : filtroTexto(filtros.generica), &claves.generica);
    engine.add(facetEspecificaEv(ctx), omitir.especifica ? std::nullopt : filtroTexto(filtros.especifica),
               &claves.especifica);
    return engine;
}

ClavesEv clavesEv(const QList<GastoEventual> &base, const Contexto &ctx)
{
    // The order must follow the members of ClavesEv: the generic and specific keys are both
    // QString vectors, so swapping them would still compile.
    return {facets::keysOf(facetEstadoEv(), base), facets::keysOf(facetEjecutoraEv(ctx), base),
            facets::keysOf(facetGenericaEv(ctx), base), facets::keysOf(facetEspecificaEv(ctx), base)};
}

// Adds its facets in RecIndex order. Unlike engineEv it passes no precomputed keys.
facets::FacetEngine<Servicio> engineRec(const facets::Slice<Servicio> &periodo, const FiltrosRec &filtros,
                                        const Contexto &ctx, OmitirRec omitir)
{
    facets::FacetEngine<Servicio> engine(periodo, ctx.neutral);
    engine.add(facetConfirmacionRec(), omitir.confirmacion ? std::nullopt : filtros.confirmacion);
    engine.add(facetEjecutoraRec(ctx), omitir.ejecutora ? std::nullopt : filtros.ejecutora);
    engine.add(facetClienteRec(), omitir.cliente ? std::nullopt : filtroTexto(filtros.cliente));
    return engine;
}

// A slice holds pointers to rows; copying them gives the caller a list that doesn't depend on the
// source list's lifetime.
template<typename R>
QList<R> copias(const facets::Slice<R> &slice)
{
    QList<R> out;
    out.reserve(slice.size());
    for (const R *r : slice)
        out.append(*r);
    return out;
}

// The caller decides whether the sum means anything, since a zero sum alone can't tell "no rows"
// from "adds up to nothing".
QString totalPen(const Decimal &suma, bool mostrar)
{
    return mostrar ? formatAppCurrency(suma, QStringLiteral("PEN")) : QStringLiteral("—");
}

// The state cards always name something: "—" at 0 % when nothing leads.
void leaderOGuion(Card &c)
{
    if (!c.leader)
        c.leader = facets::Leader{QStringLiteral("—"), 0};
}

// What a unit or key menu's value does to its filter: "Todos" clears it.
std::optional<qint64> ejecutoraDesdeMenu(const QVariant &value)
{
    const qint64 v = value.toLongLong();
    return v == kEjecutoraTodos ? std::nullopt : std::optional(v);
}

std::optional<QString> claveDesdeMenu(const QVariant &value)
{
    const QString v = value.toString();
    return v == kClaveTodos || v.isEmpty() ? std::nullopt : std::optional(v);
}

} // namespace

bool gastoEvEsPendiente(const GastoEventual &g)
{
    // A row without a state counts as pending, just as a draft does.
    const QString e = g.estadoClave();
    return e.isEmpty() || e == QLatin1String("borrador");
}

bool gastoEvEsConfirmado(const GastoEventual &g)
{
    return g.estadoClave() == QLatin1String("confirmado");
}

int estadoEv(const GastoEventual &g)
{
    if (gastoEvEsPendiente(g))
        return kEstadoPendiente;
    // Whatever is neither pending nor confirmed, "anulado" included, lands in kEstadoOtro.
    return gastoEvEsConfirmado(g) ? kEstadoConfirmado : kEstadoOtro;
}

// Must build the same key as facetGenericaEv, prefix included, or a key obtained here would not
// match the filter of that card.
QString evGenericaKey(const GastoEventual &g, const EconomicosPorId &catalogo)
{
    return claveConcepto(QStringLiteral("gen:"), ev::genericaDe(g, catalogo.find(g.idEconomico)));
}

// Tied in the same way to facetEspecificaEv and its "esp:" prefix.
QString evEspecificaKey(const GastoEventual &g, const EconomicosPorId &catalogo)
{
    return claveConcepto(QStringLiteral("esp:"), ev::especificaDe(g, catalogo.find(g.idEconomico)));
}

QString clienteKeyServicioRec(const Servicio &s)
{
    return servicios_kpi::clienteKey(s);
}

// Confirmation wins over the amount: a confirmed service is 2 even with nothing programmed.
// Otherwise a programmed amount above zero gives 1, and a missing or zero one gives 0.
int kpiEstadoGastosRecurrente(const Servicio &s)
{
    if (s.gastosRecurrentesConfirmado())
        return 2;
    return s.montoRecurrenteProgramado && *s.montoRecurrenteProgramado > Decimal() ? 1 : 0;
}

// Lets a budget line go through the eventual panel as an expense: "PEN" makes its amount count in
// the total, and "confirmado" puts it under the confirmed state. It has no date, so
// fechaGastoEnPeriodo would reject it under any chosen month.
GastoEventual gastoEventualDesdePresupuestoAdmin(const GastoAdminPresupuestoLinea &linea)
{
    GastoEventual g;
    g.idGasto = linea.idLinea;
    g.fechaGasto = QString();
    g.descripcion = linea.descripcion;
    g.monto = linea.monto;
    g.moneda = QStringLiteral("PEN");
    g.idEconomico = linea.idEconomico;
    g.idEjecutora = std::nullopt;
    g.estado = QStringLiteral("confirmado");
    g.economicoDetalle = linea.economicoDetalle;
    return g;
}

// Applies the same normalising as engineEv, so a filter the engine ignores, such as a unit in the
// administrative scope or an empty text, is not reported as active.
bool FiltrosEv::hayActivos(GastosAmbitoModulo ambito) const
{
    return filtroEstadoEv(estado).has_value() || (ambito == GastosAmbitoModulo::operativo && ejecutora.has_value())
        || filtroTexto(generica).has_value() || filtroTexto(especifica).has_value();
}

bool FiltrosRec::hayActivos() const
{
    return confirmacion.has_value() || ejecutora.has_value() || filtroTexto(cliente).has_value();
}

facets::Facet<GastoEventual, int> facetEstadoEv()
{
    facets::Facet<GastoEventual, int> f;
    f.key = QStringLiteral("estado");
    f.label = QStringLiteral("Estado");
    f.todosValue = 0;
    f.keyOf = estadoEv;
    f.labelOf = [](const int &e, const GastoEventual *) {
        return e == kEstadoPendiente     ? QStringLiteral("Pendiente")
            : e == kEstadoConfirmado     ? QStringLiteral("Confirmado")
                                         : QStringLiteral("Otro estado");
    };
    // Each state in its own colour; a tie goes to the earlier state, so
    // "Otro estado" leads only with more rows than either.
    f.known = {kEstadoPendiente, kEstadoConfirmado, kEstadoOtro};
    // The colours stand in the order of f.known; the two lists must change together.
    f.palette = {kPendiente, kConfirmado, kOtroEstado};
    f.colorByKnownPlace = true;
    f.filterLeadsAtZero = true;
    // The tint for a chosen state needs no third colour, because filtroEstadoEv never lets
    // kEstadoOtro through as a filter.
    f.tintOf = [](const int &e) { return e == kEstadoConfirmado ? kConfirmado : kPendiente; };
    return f;
}

facets::Facet<GastoEventual, qint64> facetEjecutoraEv(const Contexto &ctx)
{
    // Rows without a unit share the key kSinEjecutora, which ejecutoraLabel names "Sin ejecutora".
    return facetEjecutora<GastoEventual>(ctx, [](const GastoEventual &g) { return g.idEjecutora.value_or(kSinEjecutora); });
}

facets::Facet<GastoEventual, QString> facetGenericaEv(const Contexto &ctx)
{
    // The label text and the key both come from genericaDe on the same concept, so rows under one
    // key differ at most in letter case.
    return facetConcepto(
        QStringLiteral("generica"), QStringLiteral("Genérica"), kGenerica, QStringLiteral("Sin genérica"),
        [ctx](const GastoEventual &g) { return ev::genericaDe(g, conceptoDe(g, ctx)); },
        [ctx](const GastoEventual &g) { return claveConcepto(QStringLiteral("gen:"), ev::genericaDe(g, conceptoDe(g, ctx))); });
}

facets::Facet<GastoEventual, QString> facetEspecificaEv(const Contexto &ctx)
{
    return facetConcepto(
        QStringLiteral("especifica"), QStringLiteral("Específica"), kEspecifica, QStringLiteral("Sin específica"),
        [ctx](const GastoEventual &g) { return ev::especificaDe(g, conceptoDe(g, ctx)); },
        [ctx](const GastoEventual &g) {
            // The key is derived from the very text used for the label above, with its own prefix.
            return claveConcepto(QStringLiteral("esp:"), ev::especificaDe(g, conceptoDe(g, ctx)));
        });
}

facets::Facet<Servicio, int> facetConfirmacionRec()
{
    facets::Facet<Servicio, int> f;
    f.key = QStringLiteral("confirmacion");
    f.label = QStringLiteral("Recurrente");
    f.todosValue = 0;
    f.keyOf = kpiEstadoGastosRecurrente;
    f.labelOf = [](const int &e, const Servicio *) {
        return e == 2 ? QStringLiteral("Confirmados") : e == 1 ? QStringLiteral("Asignados") : QStringLiteral("Pendientes");
    };
    // Always the three parts, zero shares included; a tie goes to the earlier state.
    f.known = {0, 1, 2};
    f.keepEmpty = true;
    f.palette = {kRecPendiente, kPendiente, kConfirmado};
    f.filterLeadsAtZero = true;
    // The menu's codes are the state plus one ("Todos" is 0).
    f.valueOf = [](const int &e) { return QVariant(e + 1); };
    f.keyFromValue = [](const QVariant &v) -> std::optional<int> {
        const int code = v.toInt();
        return code >= 1 && code <= 3 ? std::optional(code - 1) : std::nullopt;
    };
    f.tintOf = [](const int &e) { return e == 2 ? kConfirmado : e == 1 ? kPendiente : kRecPendiente; };
    return f;
}

facets::Facet<Servicio, qint64> facetEjecutoraRec(const Contexto &ctx)
{
    return facetEjecutora<Servicio>(ctx, [](const Servicio &s) { return s.idEjecutora.value_or(kSinEjecutora); });
}

facets::Facet<Servicio, QString> facetClienteRec()
{
    facets::Facet<Servicio, QString> f = servicios_kpi::facetCliente();
    f.palette = paleta(kConceptoPalette);
    f.todosValue = kClaveTodos;
    f.tintOf = [](const QString &) { return kGenerica; };
    return f;
}

QList<GastoEventual> gastosEvKpiParcial(const QList<GastoEventual> &base, const FiltrosEv &filtros,
                                        const Contexto &ctx, OmitirEv omitir)
{
    // Kept in a named local because the engine is given pointers into it until the slice has been
    // copied.
    const ClavesEv claves = clavesEv(base, ctx);
    return copias(engineEv(base, filtros, ctx, omitir, claves).slice());
}

QList<Servicio> serviciosRecKpiParcial(const QList<Servicio> &periodo, const FiltrosRec &filtros,
                                       const Contexto &ctx, OmitirRec omitir)
{
    // The rows are copied out before the temporary engine is destroyed.
    return copias(engineRec(facets::pointersOf(periodo), filtros, ctx, omitir).slice());
}

PanelEv computePanelEv(const QList<GastoEventual> &base, const FiltrosEv &filtros, const Contexto &ctx, bool porId)
{
    const ClavesEv claves = clavesEv(base, ctx);
    const facets::FacetEngine<GastoEventual> engine = engineEv(base, filtros, ctx, {}, claves);
    PanelEv p;
    // With porId the whole base is shown and totalled, filters ignored, while the cards below
    // still come from the filtered engine.
    p.visibles = porId ? base : copias(engine.slice());
    Decimal suma;
    // Other currencies are left out of the sum, not converted: 100 PEN and 50 USD total 100.
    for (const GastoEventual &g : p.visibles)
        if (g.moneda.trimmed().toUpper() == QLatin1String("PEN"))
            suma += g.monto;
    // A sum of zero or below shows "—", even when there are rows.
    p.total = totalPen(suma, !p.visibles.isEmpty() && suma > Decimal());

    p.estado = engine.card(iEstado);
    p.estado.label = ctx.ambito == GastosAmbitoModulo::operativo ? QStringLiteral("Eventual") : QStringLiteral("Estado");
    // The menu offers the two states a filter can hold.
    p.estado.menu.removeIf([](const facets::MenuEntry &e) { return e.value.toInt() == kEstadoOtro; });
    // Without a filter the card takes the colour of its leading state, recognised by the label
    // that facetEstadoEv gives; renaming a label there means renaming it here. This must come
    // before leaderOGuion, whose "—" would otherwise be tinted as pending.
    if (!p.estado.filterActive && p.estado.leader) {
        const QString &l = p.estado.leader->label;
        p.estado.tint = l == QLatin1String("Confirmado") ? kConfirmado
            : l == QLatin1String("Otro estado")          ? kOtroEstado
                                                          : kPendiente;
    }
    leaderOGuion(p.estado);
    // In the other scope p.ejecutora keeps its default value.
    if (ctx.ambito == GastosAmbitoModulo::operativo)
        p.ejecutora = engine.card(iEjecutoraEv);
    p.generica = engine.card(iGenerica);
    p.especifica = engine.card(iEspecifica);
    // The card keeps its own colour; only the chosen share of its ring is cyan.
    p.especifica.tint = kEspecifica;
    return p;
}

PanelRec computePanelRec(const QList<Servicio> &periodo, const FiltrosRec &filtros, const Contexto &ctx)
{
    const facets::FacetEngine<Servicio> engine = engineRec(facets::pointersOf(periodo), filtros, ctx, {});
    PanelRec p;
    p.visibles = copias(engine.slice());
    Decimal asignado;
    Decimal utilidad;
    bool conTotal = false;
    for (const Servicio &s : p.visibles) {
        const Decimal costo = rv::costoOperativoServicio(s);
        // Only costs above zero are added, so a negative one can't lower the assigned total.
        if (costo > Decimal())
            asignado += costo;
        // Services without a computable profit are skipped; conTotal records that at least one had
        // it.
        if (const std::optional<Decimal> u = rv::utilidadOperativaServicio(s)) {
            utilidad += *u;
            conTotal = true;
        }
    }
    p.totalAsignado = totalPen(asignado, !p.visibles.isEmpty() && asignado > Decimal());
    // Unlike the assigned total, this one may be zero or negative: profits of 50 and -80 show -30,
    // and "—" appears only when no service had a profit.
    p.totalUtilidad = totalPen(utilidad, conTotal);

    p.confirmacion = engine.card(iConfirmacion);
    // With no filter the card has a fixed colour, whichever state leads, unlike the state card of
    // computePanelEv.
    if (!p.confirmacion.filterActive)
        p.confirmacion.tint = kConfirmado;
    leaderOGuion(p.confirmacion);
    p.ejecutora = engine.card(iEjecutoraRec);
    p.cliente = engine.card(iCliente);
    return p;
}

// Works on a copy and changes one field, so the other filters survive; an unknown card name
// returns them as they came.
FiltrosEv conValorDeMenu(FiltrosEv filtros, const QString &card, const QVariant &value)
{
    if (card == QLatin1String("estado")) {
        filtros.estado = facetEstadoEv().filterFrom(value.toInt());
    } else if (card == QLatin1String("ejecutora")) {
        filtros.ejecutora = ejecutoraDesdeMenu(value);
    } else if (card == QLatin1String("generica")) {
        filtros.generica = claveDesdeMenu(value);
    } else if (card == QLatin1String("especifica")) {
        filtros.especifica = claveDesdeMenu(value);
    }
    return filtros;
}

FiltrosRec conValorDeMenu(FiltrosRec filtros, const QString &card, const QVariant &value)
{
    if (card == QLatin1String("confirmacion")) {
        // The value here is a menu code, not a state, so the facet that defines the codes
        // translates it.
        filtros.confirmacion = facetConfirmacionRec().filterFrom(value.toInt());
    } else if (card == QLatin1String("ejecutora")) {
        filtros.ejecutora = ejecutoraDesdeMenu(value);
    } else if (card == QLatin1String("cliente")) {
        filtros.cliente = claveDesdeMenu(value);
    }
    return filtros;
}

} // namespace gastos_kpi
