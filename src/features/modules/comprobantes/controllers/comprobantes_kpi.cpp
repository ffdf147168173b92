/*
 * Builds the filter cards of the vouchers listing and applies the choices made on them. Each
 * tarjeta function counts rows supplied by the model and fills a FacetCard with a leading class,
 * its share, coloured segments and a menu; the matching elegir function turns a chosen menu value
 * back into a filter field of the model. The menu values are thus a contract between the two
 * halves and must change together. Cards read the model through a const reference, while the
 * elegir functions write to it and then let it normalise what depends on the filters.
 */
#include "features/modules/comprobantes/controllers/comprobantes_kpi.h"

#include "features/modules/comprobantes/controllers/comprobantes_listado_model.h"
#include "features/finance/ejecutora_scope.h"
#include "features/modules/comprobantes/domain/comprobantes_listado_query.h"
#include "features/modules/comprobantes/domain/comprobante_proveedor_normalization.h"
#include "features/modules/comprobantes/models/comprobante_grupo_agrupacion.h"

namespace comprobantes_kpi {

namespace {

using facets::Argb;
using facets::FacetCard;
using facets::MenuEntry;
using facets::Segment;
using Item = ComprobantesListadoItem;

// Used when a filter is active: the bar sets the chosen class against everything else, instead of
// showing one segment per class.
QList<Segment> contraResto(Argb color, qsizetype parte, qsizetype total, Argb neutro)
{
    return facets::againstRest(color, Decimal::fromInteger(parte), Decimal::fromInteger(total), neutro);
}

Segment segmento(Argb color, qsizetype parte, qsizetype total)
{
    return {color, facets::sharePct(Decimal::fromInteger(parte), Decimal::fromInteger(total))};
}

MenuEntry entrada(const QString &texto, int valor, int actual)
{
    return {texto, valor, valor == actual};
}

// Gives the card its state for no data: a dash as leader, zero percent and no segments. The card
// functions fill in filter, counts and menu first and return early on an empty base, so such a
// card still offers its menu and shows that a filter is active.
FacetCard vacia(const QString &key, const QString &titulo, Argb tinte)
{
    FacetCard c;
    c.key = key;
    c.label = titulo;
    c.tint = tinte;
    c.leader = facets::Leader{QStringLiteral("—"), 0};
    c.segments = QList<Segment>{};
    return c;
}

// The two-way cards: class A, class B, their filter values and texts.
struct DosClases
{
    QString key;
    QString titulo;
    QString valorA, textoA;
    Argb colorA;
    QString valorB, textoB;
    Argb colorB;
    // Names the card's own filter when asking the model for its rows, so each definition must give
    // the FiltroKpi that belongs to its key.
    ComprobantesListadoModel::FiltroKpi omitir;
    std::function<bool(const GastoPendiente &)> esA;
    std::function<bool(const GastoPendiente &)> esB;
};

FacetCard tarjetaDosClases(const ComprobantesListadoModel &m, const DosClases &d, const std::optional<QString> &filtro,
                           Argb neutro)
{
    qsizetype a = 0;
    qsizetype b = 0;
    for (const Item &i : m.comprobantesKpiParcial(d.omitir)) {
        // Rows without a KPI expense belong to neither class and are left out of the total as
        // well.
        const std::optional<GastoPendiente> g = m.gastoParaFiltrosKpi(i);
        if (!g)
            continue;
        // Each bool adds 0 or 1. A row that meets neither predicate is counted nowhere, so the
        // total is the sum of both classes and can be smaller than the number of rows.
        a += d.esA(*g);
        b += d.esB(*g);
    }
    const qsizetype total = a + b;
    FacetCard c = vacia(d.key, d.titulo, d.colorA);
    c.filterActive = filtro.has_value();
    c.n = total;
    c.whole = Decimal::fromInteger(total);
    // Codes 0, 1 and 2 are what elegirTipo and elegirAmbito read back. Any set filter other than
    // valorB is treated as class A.
    const int actual = !filtro ? 0 : (*filtro == d.valorB ? 2 : 1);
    c.filterValue = actual;
    c.menu = {entrada(QStringLiteral("Todos"), 0, actual)};
    if (a > 0)
        c.menu.append(entrada(d.textoA, 1, actual));
    if (b > 0)
        c.menu.append(entrada(d.textoB, 2, actual));
    if (total == 0)
        return c;
    // Without a filter the larger class leads and a tie goes to A. With a = 6 and b = 2 the total
    // is 8, so A leads with 75 percent and the segments are 75 and 25. With a filter the chosen
    // class leads even if it is the smaller one.
    const bool muestraB = filtro ? *filtro == d.valorB : b > a;
    const qsizetype cuenta = muestraB ? b : a;
    c.tint = muestraB ? d.colorB : d.colorA;
    c.leader = facets::Leader{muestraB ? d.textoB : d.textoA, facets::sharePercent(cuenta, total)};
    c.segments = filtro ? contraResto(c.tint, cuenta, total, neutro)
                        : QList<Segment>{segmento(d.colorA, a, total), segmento(d.colorB, b, total)};
    return c;
}

DosClases claseTipo()
{
    // An expense whose tipoGasto is neither of the two exact texts meets neither predicate and
    // drops out of this card.
    return {QStringLiteral("tipo"), QStringLiteral("Tipo"), QStringLiteral("recurrente"), QStringLiteral("Recurrente"),
            kIndigo, QStringLiteral("eventual"), QStringLiteral("Eventual"), kAmbar,
            ComprobantesListadoModel::FiltroKpi::tipo,
            [](const GastoPendiente &g) { return g.tipoGasto == QLatin1String("recurrente"); },
            [](const GastoPendiente &g) { return g.tipoGasto == QLatin1String("eventual"); }};
}

DosClases claseAmbito()
{
    return {QStringLiteral("ambito"), QStringLiteral("Ámbito"), QStringLiteral("operativo"), QStringLiteral("Operaciones"),
            kCielo, QStringLiteral("administrativo"), QStringLiteral("Administración"), kVioleta,
            ComprobantesListadoModel::FiltroKpi::ambito,
            [](const GastoPendiente &g) { return g.economicoAmbito != QLatin1String("administrativo"); },
            [](const GastoPendiente &g) { return g.economicoAmbito == QLatin1String("administrativo"); }};
}

} // namespace

qsizetype conteoListadoCanonicoPorEstado(const ComprobantesListadoModel &m, int estado)
{
    // States 1 to 3 map to their filters and any other number means all.
    const auto filtro = estado == 1   ? ComprobantesListadoEstadoFiltro::pendienteRendicion
                        : estado == 2 ? ComprobantesListadoEstadoFiltro::borrador
                        : estado == 3 ? ComprobantesListadoEstadoFiltro::cerradoFiscal
                                      : ComprobantesListadoEstadoFiltro::todos;
    // The list of closed rows is requested for state 3 alone; the other counts pass zero and avoid
    // building it.
    const qsizetype cerrados = filtro == ComprobantesListadoEstadoFiltro::cerradoFiscal
                                   ? m.listadoRendidosTablaPorGasto().size()
                                   : 0;
    const std::function<bool(const Item &)> parcial = [&m](const Item &i) { return m.esFilaParcial(i); };
    const std::function<bool(const Item &)> pendiente = [&m](const Item &i) { return m.esFilaPendiente(i); };
    return contarListadoCanonicoPorEstado<Item>(m.listadoCanonico(), parcial, pendiente, filtro, cerrados);
}

qsizetype conteoComprobantesEnListadoRendido(const ComprobantesListadoModel &m)
{
    // Expenses closed without a voucher are added here, on top of the count for state 3. Use this
    // function, not the plain count, wherever the "Rendido" figure is wanted.
    return conteoListadoCanonicoPorEstado(m, 3) + m.gastosCerradosSinComprobanteEnListado().size();
}

FacetCard tarjetaEstado(const ComprobantesListadoModel &m, Argb primario, Argb neutro)
{
    const qsizetype por = conteoListadoCanonicoPorEstado(m, 1);
    const qsizetype par = conteoListadoCanonicoPorEstado(m, 2);
    const qsizetype ren = conteoComprobantesEnListadoRendido(m);
    // The total is the sum of the three states, not a separate count of all rows, so the shares
    // are taken over the same rows that the segments show.
    const qsizetype total = por + par + ren;
    const int e = m.estadoKpi;
    // The colours, texts and counts are parallel arrays indexed by state, with 0 for all.
    // Reordering one without the others would mix up labels and figures.
    const Argb colores[] = {primario, kAmbar, kCeleste, kAzul};
    const QString textos[] = {QStringLiteral("Todos"), QStringLiteral("Por rendir"), QStringLiteral("Parcial"),
                              QStringLiteral("Rendido")};
    const qsizetype cuentas[] = {total, por, par, ren};
    // A state outside 0 to 3 is treated as no filter, which also keeps the array indexes in range.
    const int estado = e >= 0 && e <= 3 ? e : 0;
    FacetCard c = vacia(QStringLiteral("estado"), QStringLiteral("Estado"), colores[estado]);
    c.filterActive = estado != 0;
    c.filterValue = estado;
    c.n = total;
    c.whole = Decimal::fromInteger(total);
    // All four entries are listed even when a state has no rows, unlike the other cards, which
    // leave empty classes out.
    for (int v = 0; v <= 3; ++v)
        c.menu.append(entrada(textos[v], v, estado));
    if (total == 0)
        return c;
    int muestra = estado;
    // The largest state leads. "Por rendir" wins its ties, and "Parcial" wins a tie with
    // "Rendido": counts of 2, 5 and 5 give 2, "Parcial", while 4, 4 and 1 give 1, "Por rendir".
    if (estado == 0)
        muestra = por >= par && por >= ren ? 1 : (ren > par ? 3 : 2);
    c.leader = facets::Leader{textos[muestra], facets::sharePercent(cuentas[muestra], total)};
    c.segments = estado == 0 ? QList<Segment>{segmento(kAmbar, por, total), segmento(kCeleste, par, total),
                                              segmento(kAzul, ren, total)}
                             : contraResto(colores[estado], cuentas[estado], total, neutro);
    return c;
}

FacetCard tarjetaTipo(const ComprobantesListadoModel &m, Argb neutro)
{
    return tarjetaDosClases(m, claseTipo(), m.kpiTipoGasto, neutro);
}

FacetCard tarjetaAmbito(const ComprobantesListadoModel &m, Argb neutro)
{
    return tarjetaDosClases(m, claseAmbito(), m.kpiAmbito, neutro);
}

FacetCard tarjetaOperacion(const ComprobantesListadoModel &m, Argb neutro, Argb pendiente)
{
    // Two sets of counters run side by side. The first three follow the row's single group key, so
    // a row adds to at most one of them; they feed the unfiltered view. The last three ask whether
    // the row would pass each filter, are tested independently, and feed the menu and the filtered
    // view.
    qsizetype bor = 0, fir = 0, nin = 0, borradores = 0, confirmados = 0, sin = 0;
    const QList<Item> filas = m.comprobantesKpiParcial(ComprobantesListadoModel::FiltroKpi::operacionFiscal);
    for (const Item &i : filas) {
        const QString g = m.operacionFiscalComprobanteGrupoKey(i);
        bor += g == QLatin1String("bor");
        fir += g == QLatin1String("fir");
        nin += g == QLatin1String("nin");
        borradores += m.itemPasaFiltroOperacionFiscal(i, QStringLiteral("borrador"));
        confirmados += m.itemPasaFiltroOperacionFiscal(i, QStringLiteral("confirmado"));
        sin += m.itemSinOperacionFiscalComprobante(i);
    }
    const qsizetype n = filas.size();
    const std::optional<QString> &filtro = m.kpiOperacionFiscal;
    // Any filter text other than the first two counts as "Por definir"; elegirOperacion writes
    // "por_definir" for it.
    const int actual = !filtro ? 0
                       : *filtro == QLatin1String("borrador")   ? 1
                       : *filtro == QLatin1String("confirmado") ? 2
                                                                : 3;
    FacetCard c = vacia(QStringLiteral("operacion"), QStringLiteral("Operación"), kCeleste);
    c.filterActive = filtro.has_value();
    c.filterValue = actual;
    c.n = n;
    c.whole = Decimal::fromInteger(n);
    c.menu = {entrada(QStringLiteral("Todos"), 0, actual)};
    if (borradores > 0)
        c.menu.append(entrada(QStringLiteral("Borrador"), 1, actual));
    if (confirmados > 0)
        c.menu.append(entrada(QStringLiteral("Confirmado"), 2, actual));
    if (sin > 0)
        c.menu.append(entrada(QStringLiteral("Por definir"), 3, actual));
    if (n == 0)
        return c;
    int muestra = actual;
    qsizetype cuenta = 0;
    if (!filtro) {
        // Drafts win ties, then confirmed rows. Counts of 2, 2 and 2 give 1; 3, 5 and 5 give 2; 0,
        // 0 and 4 give 3. The tests for at least one row stop an empty group from leading when all
        // three are zero, in which case "Por definir" leads with a count of 0.
        muestra = bor >= fir && bor >= nin && bor >= 1 ? 1 : (fir >= nin && fir >= 1 ? 2 : 3);
        cuenta = muestra == 1 ? bor : muestra == 2 ? fir : nin;
    } else {
        // The count comes from the filter tests, so it agrees with the menu entry that was chosen.
        cuenta = actual == 1 ? borradores : actual == 2 ? confirmados : sin;
    }
    // Index 0 is a filler: muestra is between 1 and 3 here, because the unfiltered branch picks
    // one of those and an active filter has a code of at least 1.
    const QString textos[] = {QString(), QStringLiteral("Borrador"), QStringLiteral("Confirmado"),
                              QStringLiteral("Por definir")};
    const Argb colores[] = {kCeleste, kCeleste, kVerde, neutro};
    c.leader = facets::Leader{textos[muestra], facets::sharePercent(cuenta, n)};
    // "Por definir" takes the pending colour when it is the chosen filter; when it just happens to
    // lead it stays neutral.
    c.tint = muestra == 3 && filtro ? pendiente : colores[muestra];
    if (filtro) {
        c.segments = contraResto(colores[actual], cuenta, n, neutro);
    } else {
        QList<Segment> s;
        // Empty groups get no segment. Shares are taken over all rows, so a row with some other
        // group key leaves the segments short of the whole.
        if (bor > 0)
            s.append(segmento(kCeleste, bor, n));
        if (fir > 0)
            s.append(segmento(kVerde, fir, n));
        if (nin > 0)
            s.append(segmento(neutro, nin, n));
        c.segments = s;
    }
    return c;
}

namespace {

struct RankingDef
{
    QString key;
    QString titulo;
    // Needs at least four colours, since tarjetaRanking takes the first four directly and wraps
    // the selected position with modulo 4.
    QList<Argb> paleta;
    // The menu value that stands for no filter; elegirRanking clears the field when it receives
    // it.
    QString todos;
    ComprobantesListadoModel::FiltroKpi omitir;
};

RankingDef definicion(Ranking r)
{
    using F = ComprobantesListadoModel::FiltroKpi;
    switch (r) {
    case Ranking::grupo:
        return {QStringLiteral("grupo"), QStringLiteral("Grupo"), {0xFFA855F7, 0xFF10B981, 0xFFFB7185, 0xFFF97316},
                kTodosGrupo, F::grupo};
    case Ranking::generica:
        return {QStringLiteral("generica"), QStringLiteral("Genérica"), {0xFFEC4899, 0xFF0EA5E9, 0xFF8B5CF6, 0xFFF59E0B},
                kTodosGenerica, F::generica};
    case Ranking::especifica:
        return {QStringLiteral("especifica"), QStringLiteral("Específica"),
                {0xFF06B6D4, 0xFF14B8A6, 0xFF2DD4BF, 0xFF0891B2}, kTodosEspecifica, F::especifica};
    case Ranking::proveedor:
        break;
    }
    // The provider definition sits after the switch, so the function has a return value on every
    // path.
    return {QStringLiteral("proveedor"), QStringLiteral("Proveedor"), {0xFF0D9488, 0xFF6366F1, 0xFFEAB308, 0xFFEC4899},
            kTodosProveedor, F::proveedor};
}

std::optional<QString> filtroDe(const ComprobantesListadoModel &m, Ranking r)
{
    switch (r) {
    case Ranking::grupo: return m.kpiGrupoKey;
    case Ranking::generica: return m.kpiGenericaKey;
    case Ranking::especifica: return m.kpiEspecificaKey;
    case Ranking::proveedor: break;
    }
    return m.kpiProveedorKey;
}

// The row's key on the card; none for a row without KPI expense.
std::optional<QString> claveDe(const ComprobantesListadoModel &m, Ranking r, const Item &i)
{
    // The provider key comes from the row itself, so a row without a KPI expense still counts in
    // that ranking, while the other three skip it.
    if (r == Ranking::proveedor)
        return m.proveedorKpiKeyFromItem(i);
    const std::optional<GastoPendiente> g = m.gastoParaFiltrosKpi(i);
    if (!g)
        return std::nullopt;
    switch (r) {
    case Ranking::grupo: return ComprobantesListadoModel::grupoKey(*g);
    case Ranking::generica: return ComprobantesListadoModel::genericaKey(*g);
    default: return ComprobantesListadoModel::especificaKey(*g);
    }
}

} // namespace

QString etiquetaClave(const ComprobantesListadoModel &m, Ranking r, const QString &clave, const QList<Item> &filas)
{
    if (r == Ranking::proveedor) {
        // The two lists are parallel: each row adds its key and its label at the same position,
        // repeats included, and both must be filled in the same pass.
        QStringList claves;
        QStringList etiquetas;
        for (const Item &i : filas) {
            claves << m.proveedorKpiKeyFromItem(i);
            etiquetas << m.proveedorTablaComprobantesItem(i);
        }
        return etiquetaKpiProveedorDesdeClave(clave, claves, etiquetas);
    }
    // These reserved keys stand for rows without a value. They are translated before the rows are
    // searched, as such rows have no text to offer and the raw key would end up on the card.
    const char *sin = r == Ranking::grupo ? "__sin_grupo__" : r == Ranking::generica ? "__sin__" : "__sin_esp__";
    if (clave == QLatin1String(sin))
        return r == Ranking::grupo      ? QStringLiteral("Sin grupo")
               : r == Ranking::generica ? QStringLiteral("Sin genérica")
                                        : QStringLiteral("Sin específica");
    for (const Item &i : filas) {
        const std::optional<GastoPendiente> g = m.gastoParaFiltrosKpi(i);
        if (!g || claveDe(m, r, i) != clave)
            continue;
        const std::optional<QString> &texto = r == Ranking::grupo      ? g->economicoGrupo
                                              : r == Ranking::generica ? g->economicoGenerica
                                                                       : g->economicoEspecifica;
        // The first row with this key and a non-blank text supplies the label; rows with the key
        // but blank text are passed over. If none has one, the key itself is shown.
        if (texto && !texto->trimmed().isEmpty())
            return texto->trimmed();
    }
    return clave;
}

FacetCard tarjetaRanking(const ComprobantesListadoModel &m, Ranking r, Argb neutro)
{
    const RankingDef d = definicion(r);
    const QList<Item> filas = m.comprobantesKpiParcial(d.omitir);
    const std::optional<QString> filtro = filtroDe(m, r);
    // The hash has no dependable order, so orden records each key when it is first seen. Keys B,
    // A, A, C give the order B, A, C with counts 1, 2 and 1.
    QStringList orden;
    QHash<QString, qsizetype> cuentas;
    for (const Item &i : filas)
        if (const std::optional<QString> k = claveDe(m, r, i)) {
            if (!cuentas.contains(*k))
                orden << *k;
            ++cuentas[*k];
        }
    // The sort must be stable so that equal counts keep their first-seen order: B, A, C from above
    // becomes A, B, C. Otherwise tied entries could change places, and colours, between runs.
    std::stable_sort(orden.begin(), orden.end(),
                     [&](const QString &a, const QString &b) { return cuentas.value(a) > cuentas.value(b); });
    // All rows are counted, including those without a key. With 10 rows, 2 of them without a key,
    // a key found on 4 rows has 40 percent, not 50.
    const qsizetype n = filas.size();
    FacetCard c = vacia(d.key, d.titulo, d.paleta.first());
    c.filterActive = filtro.has_value();
    c.filterValue = filtro ? *filtro : d.todos;
    c.n = n;
    c.whole = Decimal::fromInteger(n);
    c.menu = {{QStringLiteral("Todos"), d.todos, !filtro}};
    // The menu stops at the twelve most frequent keys. A filter on a key further down stays active
    // and still leads the card, but has no marked entry.
    for (qsizetype p = 0; p < orden.size() && p < 12; ++p)
        c.menu.append({etiquetaClave(m, r, orden[p], filas), orden[p], filtro == orden[p]});
    // The check on orden matters on its own: rows may exist with no key among them, and the
    // unfiltered branch below reads the first key.
    if (n == 0 || orden.isEmpty())
        return c;
    const qsizetype pos = filtro ? orden.indexOf(*filtro) : -1;
    // The selected key keeps the colour of its rank, wrapping after four: position 5 takes the
    // colour at index 1. A filter whose key is not among the rows gets the first colour and a
    // count of 0.
    const Argb seleccion = pos >= 0 ? d.paleta[pos % 4] : d.paleta.first();
    if (filtro) {
        const qsizetype cuenta = cuentas.value(*filtro);
        c.leader = facets::Leader{etiquetaClave(m, r, *filtro, filas), facets::sharePercent(cuenta, n)};
        c.segments = contraResto(seleccion, cuenta, n, neutro);
    } else {
        c.leader = facets::Leader{etiquetaClave(m, r, orden.first(), filas), facets::sharePercent(cuentas.value(orden.first()), n)};
        QList<Segment> s;
        // Just the four leading keys are drawn, each over all rows, so the bar does not add up to
        // the whole when there are more keys.
        for (qsizetype p = 0; p < orden.size() && p < 4; ++p)
            s.append(segmento(d.paleta[p], cuentas.value(orden[p]), n));
        c.segments = s;
    }
    return c;
}

void elegirRanking(ComprobantesListadoModel &m, Ranking r, const QString &valor)
{
    const RankingDef d = definicion(r);
    const std::optional<QString> v = valor == d.todos ? std::nullopt : std::optional<QString>(valor);
    switch (r) {
    case Ranking::grupo: m.kpiGrupoKey = v; break;
    case Ranking::generica: m.kpiGenericaKey = v; break;
    case Ranking::especifica: m.kpiEspecificaKey = v; break;
    case Ranking::proveedor: m.kpiProveedorKey = v; break;
    }
    // Runs after the field has been written, so the model checks its payment filter against the
    // new choice. The other setters below keep the same order.
    m.normalizeFiltroPagoSiInvalido();
}

// Takes the first non-blank name found on a row with this id, trimmed. An id that no row names
// still gets a readable entry: id 7 becomes "Ejecutora #7".
QString nombreEjecutoraEnBase(const ComprobantesListadoModel &m, const QList<Item> &filas, qint64 id)
{
    for (const Item &i : filas) {
        const std::optional<GastoPendiente> g = m.gastoParaFiltrosKpi(i);
        if (g && g->idEjecutora == id && g->ejecutoraNombre && !g->ejecutoraNombre->trimmed().isEmpty())
            return g->ejecutoraNombre->trimmed();
    }
    return QStringLiteral("Ejecutora #%1").arg(id);
}

FacetCard tarjetaEjecutora(const ComprobantesListadoModel &m, Argb neutro)
{
    constexpr Argb kRojo = 0xFFFF0000;
    const QList<Item> filas = m.comprobantesKpiParcial(ComprobantesListadoModel::FiltroKpi::ejecutora);
    const std::optional<qint64> filtro = m.kpiIdEjecutora;
    qsizetype sin = 0;
    qsizetype delFiltro = 0;
    QList<qint64> ids;
    for (const Item &i : filas) {
        const std::optional<GastoPendiente> g = m.gastoParaFiltrosKpi(i);
        // Rows without an expense and expenses without an ejecutora are counted together as sin.
        if (!g || !g->idEjecutora) {
            ++sin;
            continue;
        }
        ids.append(*g->idEjecutora);
        // Both sides are optional, and two empty ones would compare equal; the rows without an id
        // have already been skipped, so this adds nothing when no filter is set.
        delFiltro += filtro == g->idEjecutora;
    }
    const qsizetype n = filas.size();
    const qsizetype con = n - sin;
    FacetCard c = vacia(QStringLiteral("ejecutora"), QStringLiteral("Ejecutor"), kRojo);
    c.filterActive = filtro.has_value();
    c.filterValue = filtro.value_or(kTodasEjecutoras);
    c.n = n;
    c.whole = Decimal::fromInteger(n);
    const qint64 actual = filtro.value_or(kTodasEjecutoras);
    c.menu = {{QStringLiteral("Todos"), kTodasEjecutoras, actual == kTodasEjecutoras}};
    // The entry for rows without an ejecutora has the value -1 and appears if the model sets no
    // list of permitted ids and such rows exist.
    if (!m.ejecutorasPermitidas() && sin > 0)
        c.menu.append({QStringLiteral("Sin ejecutora"), qint64(-1), actual == -1});
    for (qint64 id : EjecutoraScope::ejecutorasParaKpi(ids, m.ejecutorasPermitidas()))
        c.menu.append({nombreEjecutoraEnBase(m, filas, id), id, actual == id});
    if (n == 0)
        return c;
    if (!filtro) {
        // A tie goes to "Con ejecutora". With 10 rows and 4 without an ejecutora, con is 6: the
        // leader reads 60 percent and the segments are 40 neutral and 60 red.
        const bool muestraSin = con < sin;
        c.leader = facets::Leader{muestraSin ? QStringLiteral("Sin ejecutora") : QStringLiteral("Con ejecutora"),
                                  facets::sharePercent(muestraSin ? sin : con, n)};
        c.segments = QList<Segment>{segmento(neutro, sin, n), segmento(kRojo, con, n)};
    } else if (*filtro == -1) {
        c.leader = facets::Leader{QStringLiteral("Sin ejecutora"), facets::sharePercent(sin, n)};
        c.segments = contraResto(kRojo, sin, n, neutro);
    } else {
        // The generic name stays if no row carries one, which includes the case where the filter
        // matches no row and the share is taken from a count of 0.
        QString nombre = QStringLiteral("Ejecutora");
        for (const Item &i : filas) {
            const std::optional<GastoPendiente> g = m.gastoParaFiltrosKpi(i);
            if (g && g->idEjecutora == filtro && g->ejecutoraNombre && !g->ejecutoraNombre->trimmed().isEmpty()) {
                nombre = g->ejecutoraNombre->trimmed();
                break;
            }
        }
        c.leader = facets::Leader{nombre, facets::sharePercent(delFiltro, n)};
        c.segments = contraResto(kRojo, delFiltro, n, neutro);
    }
    return c;
}

void elegirEjecutora(ComprobantesListadoModel &m, qint64 valor)
{
    // The value -1 is stored like any other and means rows without an ejecutora; kTodasEjecutoras
    // alone clears the filter.
    m.kpiIdEjecutora = valor == kTodasEjecutoras ? std::nullopt : std::optional<qint64>(valor);
    m.normalizeFiltroPagoSiInvalido();
}

void elegirEstado(ComprobantesListadoModel &m, int valor)
{
    m.estadoKpi = valor;
    // A selection survives only a change to state 3; for any other state it is dropped at once.
    if (valor != 3)
        m.seleccionComprobantes.clear();
    m.kpiProveedorKey.reset();
    m.kpiTipoGasto.reset();
    m.kpiAmbito.reset();
    m.kpiGenericaKey.reset();
    m.kpiEspecificaKey.reset();
    m.kpiGrupoKey.reset();
    m.kpiIdEjecutora.reset();
    // Pruning must follow the resets, because the selection is compared with the listing as it
    // stands under the new state and the cleared filters. Done earlier, it would be checked
    // against the listing of the previous filters.
    m.pruneSeleccionRespectoListado(m.listadoComprobantes());
    m.normalizeVistaModoSiInvalido();
}

void elegirTipo(ComprobantesListadoModel &m, int valor)
{
    // The texts must match those in claseTipo, which the card compares with the filter to tell
    // which class is active. Any code other than 0 and 1 selects "eventual".
    m.kpiTipoGasto = valor == 0 ? std::nullopt
                                : std::optional<QString>(valor == 1 ? QStringLiteral("recurrente") : QStringLiteral("eventual"));
    m.normalizeFiltroPagoSiInvalido();
}

void elegirAmbito(ComprobantesListadoModel &m, int valor)
{
    // The same coding as in elegirTipo, with the texts of claseAmbito: 0 clears, 1 is "operativo"
    // and any other code is "administrativo".
    m.kpiAmbito = valor == 0
                      ? std::nullopt
                      : std::optional<QString>(valor == 1 ? QStringLiteral("operativo") : QStringLiteral("administrativo"));
    m.normalizeFiltroPagoSiInvalido();
}

void elegirOperacion(ComprobantesListadoModel &m, int valor)
{
    // Codes 0 to 2 mirror the menu of tarjetaOperacion, and every other code is stored as
    // "por_definir", which that card reads back as 3.
    m.kpiOperacionFiscal = valor == 0   ? std::nullopt
                           : valor == 1 ? std::optional<QString>(QStringLiteral("borrador"))
                           : valor == 2 ? std::optional<QString>(QStringLiteral("confirmado"))
                                        : std::optional<QString>(QStringLiteral("por_definir"));
    m.normalizeFiltroPagoSiInvalido();
}

} // namespace comprobantes_kpi
