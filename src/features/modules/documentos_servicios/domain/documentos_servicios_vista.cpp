/*
 * Supplies what the dossier screen computes without widgets: date ranges, keys that identify
 * views, the filtering of dossiers, and the geometry and easing of its carousel. Filtering has two
 * routes that must give the same answer. One tests the dossiers directly through pasa(); the other
 * runs over a DocumentosServiciosIndice, where search texts and category keys are computed
 * beforehand. Both return positions in the list rather than copies, so the list must stay
 * unchanged while those positions, or the index, are in use.
 */
#include "features/modules/documentos_servicios/domain/documentos_servicios_vista.h"

#include "features/modules/reportes/domain/reportes_kpi_categoria.h"

#include <QSet>

#include <algorithm>
#include <cmath>
#include <numbers>

// Pads with zeros to a fixed width, so 5 March 2026 gives "2026-03-05" and, for four-digit years,
// the texts sort like the dates.
QString DocumentosServiciosVista::ymd(const QDate &d)
{
    return QStringLiteral("%1-%2-%3")
        .arg(d.year(), 4, 10, QLatin1Char('0'))
        .arg(d.month(), 2, 10, QLatin1Char('0'))
        .arg(d.day(), 2, 10, QLatin1Char('0'));
}

// Returns the first and last day of the span that covers the chosen months, in any input order.
// "2026-03" and "2026-01" give 2026-01-01 to 2026-03-31, with February included though it was not
// chosen.
std::pair<QString, QString> DocumentosServiciosVista::rangoDesdeMeses(const std::optional<QStringList> &meses,
                                                                      const QDate &hoy)
{
    QList<QDate> primeros;
    if (meses) {
        for (const QString &m : *meses) {
            // Only the first seven characters count, so a full date such as "2026-01-15" works as
            // its month. Texts that form no valid date are skipped.
            const QDate d = QDate::fromString(m.trimmed().left(7) + QStringLiteral("-01"), QStringLiteral("yyyy-MM-dd"));
            if (d.isValid())
                primeros.append(d);
        }
    }
    // Null, empty and wholly invalid selections all end here: from 1 January two years back to the
    // end of the current month. For a day in July 2026 that is 2024-01-01 to 2026-07-31.
    if (primeros.isEmpty()) {
        const QDate inicio(hoy.year() - 2, 1, 1);
        const QDate fin(hoy.year(), hoy.month(), hoy.daysInMonth());
        return {ymd(inicio), ymd(fin)};
    }
    std::sort(primeros.begin(), primeros.end());
    const QDate ultimo = primeros.last();
    return {ymd(primeros.first()), ymd(QDate(ultimo.year(), ultimo.month(), ultimo.daysInMonth()))};
}

// Joins the six filter values in a fixed order, with an empty piece for each absent one: client
// "A" and query "x" give "A|||||x". A filter set to an empty text signs the same as one not set.
QString DocumentosServiciosVista::kpiFilterSignature(const DocumentosServiciosFiltros &f)
{
    return QStringList{f.cliente.value_or(QString()), f.ejecutora.value_or(QString()), f.grupo.value_or(QString()),
                       f.generica.value_or(QString()), f.especifica.value_or(QString()), f.consulta()}
        .join(QLatin1Char('|'));
}

// The signature goes in last, so a '%1' typed in the query is not taken for a placeholder.
QString DocumentosServiciosVista::carouselKey(qsizetype n, const QString &firma)
{
    return QStringLiteral("exp-carousel-%1-%2").arg(n).arg(firma);
}

QString DocumentosServiciosVista::cardKey(qint64 idServicio, const QString &firma)
{
    return QStringLiteral("exp-card-%1-%2").arg(idServicio).arg(firma);
}

// An absent level is written as "null", unlike the empty piece of kpiFilterSignature. The three
// levels are replaced in a single call, so a '%' sequence inside one is not filled with the next.
QString DocumentosServiciosVista::detailKey(qint64 idServicio, const EcoKey &grupo, const EcoKey &generica,
                                            const EcoKey &especifica)
{
    const auto t = [](const EcoKey &k) { return k.value_or(QStringLiteral("null")); };
    return QStringLiteral("exp-detail-%1-%2-%3-%4").arg(idServicio).arg(t(grupo), t(generica), t(especifica));
}

// Any value with the wanted key is enough. A dossier with no values matches just the
// ReportesKpiCategoria::kSin key, the same answer ecoKeysDe gives for it.
bool DocumentosServiciosVista::matchEcoLista(const QStringList &valores, const EcoKey &key)
{
    if (!key)
        return true;
    if (valores.isEmpty())
        return *key == ReportesKpiCategoria::kSin;
    return std::any_of(valores.cbegin(), valores.cend(),
                       [&](const QString &v) { return ReportesKpiCategoria::keyOf(v) == *key; });
}

// One single route must satisfy the three levels together. With routes G1/A/x and G2/B/y,
// filtering by G1 and B finds nothing, while the flat lists would accept it because they are
// tested one by one. They are used only when the dossier has no routes.
bool DocumentosServiciosVista::matchEcoRutas(const ExpedienteServicioResumen &e, const EcoKey &grupo,
                                             const EcoKey &generica, const EcoKey &especifica)
{
    if (!grupo && !generica && !especifica)
        return true;
    if (!e.economicoRutas.isEmpty()) {
        return std::any_of(e.economicoRutas.cbegin(), e.economicoRutas.cend(), [&](const EconomicoRutaExpediente &r) {
            return ReportesKpiCategoria::matches(r.grupo, grupo) && ReportesKpiCategoria::matches(r.generica, generica)
                && ReportesKpiCategoria::matches(r.especifica, especifica);
        });
    }
    return matchEcoLista(e.economicoGrupos, grupo) && matchEcoLista(e.economicoGenericas, generica)
        && matchEcoLista(e.economicoEspecificas, especifica);
}

QString DocumentosServiciosVista::textoBusqueda(const ExpedienteServicioResumen &e)
{
    QStringList t{e.codigo.value_or(QString()), e.clienteNombre.value_or(QString()),
                  e.ejecutoraNombre.value_or(QString())};
    t += e.economicoGrupos;
    t += e.economicoGenericas;
    t += e.economicoEspecificas;
    // '\n' joins them: no trimmed query holds it, so no match spans two texts.
    return t.join(QLatin1Char('\n')).toLower();
}

// Checks client, executor, economic levels and text, leaving out the dimensions marked in
// `omitir`. An omitted level is passed as an unset key, so the remaining levels still filter.
bool DocumentosServiciosVista::pasa(const ExpedienteServicioResumen &e, const QString &texto,
                                    const DocumentosServiciosFiltros &f, const DocumentosServiciosOmitir &omitir)
{
    if (!omitir.cliente && !ReportesKpiCategoria::matches(e.clienteNombre, f.cliente))
        return false;
    if (!omitir.ejecutora && !ReportesKpiCategoria::matches(e.ejecutoraNombre, f.ejecutora))
        return false;
    if (!matchEcoRutas(e, omitir.grupo ? EcoKey() : f.grupo, omitir.generica ? EcoKey() : f.generica,
                       omitir.especifica ? EcoKey() : f.especifica))
        return false;
    // The comparison respects case, and `texto` comes in lower case from textoBusqueda. An empty
    // query accepts everything.
    const QString q = f.consulta();
    return q.isEmpty() || texto.contains(q);
}

// Returns ascending positions in `lista`. `textos` is an optional cache of textoBusqueda, parallel
// to the list.
QList<int> DocumentosServiciosVista::filtrados(const QList<ExpedienteServicioResumen> &lista, const QStringList &textos,
                                               const DocumentosServiciosFiltros &f,
                                               const DocumentosServiciosOmitir &omitir)
{
    QList<int> out;
    out.reserve(lista.size());
    // A cache of another size cannot be matched by position, so it is ignored and each text is
    // computed again. The size is the sole check: a stale cache of equal length would be used.
    const bool conTextos = textos.size() == lista.size();
    for (int i = 0; i < lista.size(); ++i) {
        const ExpedienteServicioResumen &e = lista.at(i);
        if (pasa(e, conTextos ? textos.at(i) : textoBusqueda(e), f, omitir))
            out.append(i);
    }
    return out;
}

namespace {

// Keeps one key per value, repeats included; the lists are only searched afterwards, so repeats
// change nothing.
QStringList clavesDe(const QStringList &valores)
{
    QStringList out;
    out.reserve(valores.size());
    for (const QString &v : valores)
        out.append(ReportesKpiCategoria::keyOf(v));
    return out;
}

// Counterpart of matchEcoLista over keys already computed. A change to the rule for empty lists
// must be made in both.
bool listaCasa(const QStringList &claves, const std::optional<QString> &key)
{
    if (!key)
        return true;
    if (claves.isEmpty())
        return *key == ReportesKpiCategoria::kSin;
    return claves.contains(*key);
}

bool casa(const QString &clave, const std::optional<QString> &key)
{
    return !key || clave == *key;
}

} // namespace

// Computes once per dossier what would otherwise be repeated for each filter. Entries follow the
// order of `lista`, which is what makes the positions returned by the indexed filtrados valid for
// it. A changed list needs a new index.
DocumentosServiciosIndice DocumentosServiciosIndice::de(const QList<ExpedienteServicioResumen> &lista)
{
    DocumentosServiciosIndice indice;
    indice.claves.reserve(lista.size());
    for (const ExpedienteServicioResumen &e : lista) {
        Claves c;
        c.texto = DocumentosServiciosVista::textoBusqueda(e);
        c.cliente = ReportesKpiCategoria::keyOf(e.clienteNombre);
        c.ejecutora = ReportesKpiCategoria::keyOf(e.ejecutoraNombre);
        c.grupos = clavesDe(e.economicoGrupos);
        c.genericas = clavesDe(e.economicoGenericas);
        c.especificas = clavesDe(e.economicoEspecificas);
        for (const EconomicoRutaExpediente &r : e.economicoRutas)
            c.rutas.append({ReportesKpiCategoria::keyOf(r.grupo), ReportesKpiCategoria::keyOf(r.generica),
                            ReportesKpiCategoria::keyOf(r.especifica)});
        indice.claves.append(std::move(c));
    }
    return indice;
}

// Same rules as pasa(), applied to the index. The filter's own values are compared as they come,
// so they must already be keys in the form keyOf produces.
QList<int> DocumentosServiciosVista::filtrados(const DocumentosServiciosIndice &indice,
                                               const DocumentosServiciosFiltros &f,
                                               const DocumentosServiciosOmitir &omitir)
{
    // Omitted dimensions become unset keys once, before the loop, and casa() and listaCasa()
    // accept anything for an unset key.
    const EcoKey cliente = omitir.cliente ? EcoKey() : f.cliente;
    const EcoKey ejecutora = omitir.ejecutora ? EcoKey() : f.ejecutora;
    const EcoKey grupo = omitir.grupo ? EcoKey() : f.grupo;
    const EcoKey generica = omitir.generica ? EcoKey() : f.generica;
    const EcoKey especifica = omitir.especifica ? EcoKey() : f.especifica;
    // Without an economic key the routes and lists are not visited at all.
    const bool eco = grupo || generica || especifica;
    const QString q = f.consulta();
    QList<int> out;
    out.reserve(indice.claves.size());
    for (int i = 0; i < indice.claves.size(); ++i) {
        const DocumentosServiciosIndice::Claves &c = indice.claves.at(i);
        if (!casa(c.cliente, cliente) || !casa(c.ejecutora, ejecutora))
            continue;
        if (eco) {
            // Routes first; without routes the flat lists.
            const bool pasa = !c.rutas.isEmpty()
                ? std::any_of(c.rutas.cbegin(), c.rutas.cend(),
                              [&](const std::array<QString, 3> &r) {
                                  return casa(r[0], grupo) && casa(r[1], generica) && casa(r[2], especifica);
                              })
                : listaCasa(c.grupos, grupo) && listaCasa(c.genericas, generica) && listaCasa(c.especificas, especifica);
            if (!pasa)
                continue;
        }
        // The text search comes after the key comparisons, so it runs only for dossiers that have
        // passed them.
        if (!q.isEmpty() && !c.texto.contains(q))
            continue;
        out.append(i);
    }
    return out;
}

// Returns a reference into `e`, valid only while that dossier lives; do not call it on a temporary
// and keep the result.
const QStringList &DocumentosServiciosVista::valoresEco(const ExpedienteServicioResumen &e, Eco eco)
{
    switch (eco) {
    case Eco::grupo:
        return e.economicoGrupos;
    case Eco::generica:
        return e.economicoGenericas;
    case Eco::especifica:
        break;
    }
    return e.economicoEspecificas;
}

// Gives the distinct keys of one level in order of first appearance. Two spellings that keyOf maps
// to one key count once, so a dossier is not tallied twice under it.
QStringList DocumentosServiciosVista::ecoKeysDe(const ExpedienteServicioResumen &e, Eco eco)
{
    const QStringList &valores = valoresEco(e, eco);
    if (valores.isEmpty())
        return {ReportesKpiCategoria::kSin};
    QStringList out;
    QSet<QString> vistos;
    for (const QString &v : valores) {
        const QString k = ReportesKpiCategoria::keyOf(v);
        if (!vistos.contains(k)) {
            vistos.insert(k);
            out.append(k);
        }
    }
    return out;
}

// Picks at most nine consecutive dots, [inicio, fin), with the active one in the middle where
// possible. With n = 20, active 10 gives 6 to 15 with marks at both sides; active 18 gives 11 to
// 20 with a mark only before.
DocumentosIndicadorVentana DocumentosServiciosVista::ventanaIndicador(int n, int activo)
{
    constexpr int kPuntos = 9;
    DocumentosIndicadorVentana v;
    // Subtracting 4 centres the active dot, and n - 9 stops the window from running past the end,
    // so it stays full near the last pages.
    if (n > kPuntos)
        v.inicio = activo <= 4 ? 0 : std::min(activo - 4, n - kPuntos);
    // A negative n is treated as 0, which leaves an empty window.
    v.fin = std::min(v.inicio + kPuntos, std::max(n, 0));
    v.puntosAntes = v.inicio > 0;
    v.puntosDespues = v.fin < n;
    return v;
}

// Width grows in steps with the available width: 1250 gives a card of 184 by 136. Below 420 it
// follows the screen, w - 44 held between 108 and 124, so 160 gives 116 and the result stays under
// the 130 of the next step.
QSize DocumentosServiciosVista::kpiCardSize(int w)
{
    int ancho = 0;
    if (w >= 1600)
        ancho = 200;
    else if (w >= 1400)
        ancho = 192;
    else if (w >= 1200)
        ancho = 184;
    else if (w >= 1000)
        ancho = 176;
    else if (w >= 720)
        ancho = 168;
    else if (w >= 420)
        ancho = 130;
    else
        ancho = std::clamp(w - 44, 108, 124);
    // Height has just two thresholds, 720 and 420, both shared with the width steps; moving one
    // means moving the other.
    const int alto = w >= 720 ? 136 : w >= 420 ? 120 : 116;
    return {ancho, alto};
}

namespace {

// The two sets of the carousel: per unit of distance, the scale and opacity
// lost, the shifts and the turn; the floor of the scale; the inset.
struct ConstantesCarrusel
{
    double escalaPaso, escalaMin, perspectiva, corrimiento, bajada, giro, opacidadPaso;
    QMarginsF margen;
};

const ConstantesCarrusel kCompacto{0.14, 0.84, 0.0011, 2, 12, 0.32, 0.25, QMarginsF(2, 8, 2, 8)};
const ConstantesCarrusel kAncho{0.18, 0.78, 0.00135, 10, 26, 0.55, 0.32, QMarginsF(10, 14, 10, 14)};

} // namespace

// `diff` is the signed distance of the page from the centre, 0 for the centred one, which gets
// full scale and opacity and no shift or turn.
DocumentosCarruselPagina DocumentosServiciosVista::pagina(double diff, bool compact)
{
    const ConstantesCarrusel &k = compact ? kCompacto : kAncho;
    // Scale, opacity and drop use the distance without sign and stop changing at 1.5. The wide set
    // then keeps an opacity of 1 - 0.32 * 1.5 = 0.52.
    const double d = std::clamp(std::abs(diff), 0.0, 1.5);
    DocumentosCarruselPagina p;
    // The floor takes effect before that limit: at 1.5 the wide set would give 0.73 and is held at
    // 0.78. At distance 1 it gives 0.82.
    p.escala = std::clamp(1 - k.escalaPaso * d, k.escalaMin, 1.0);
    p.perspectiva = k.perspectiva;
    // The sideways shift and the turn use `diff` itself, so pages on either side move and turn in
    // opposite directions, and neither stops at 1.5.
    p.desplazamientoX = k.corrimiento * diff;
    // The sine is 0 at the centre and peaks at distance 1, 26 in the wide set, then eases back to
    // about 18 at 1.5.
    p.desplazamientoY = k.bajada * std::sin(std::numbers::pi * d / 2);
    p.giro = k.giro * diff;
    p.opacidad = 1 - k.opacidadPaso * d;
    p.margen = k.margen;
    return p;
}

// Gives the turn of a page flip for progress `t`, or null so close to either end that no transform
// is needed.
std::optional<DocumentosCarruselPagina> DocumentosServiciosVista::flip(double t)
{
    if (t <= 0.001 || t >= 0.999)
        return std::nullopt;
    const double a = t * std::numbers::pi;
    DocumentosCarruselPagina p;
    p.perspectiva = 0.0014;
    // The angle rises to a quarter turn, then jumps to minus a quarter and returns to 0: t = 0.25
    // gives 45 degrees and t = 0.75 gives -45. The jump falls where the page is edge-on, and
    // without it the second half would show mirrored.
    p.giro = a <= std::numbers::pi / 2 ? a : a - std::numbers::pi;
    return p;
}

// Slow at both ends: 0.25 gives 0.0625 and 0.75 gives 0.9375. The two halves meet at 0.5, so the
// movement has no step, and progress outside 0 to 1 is held at the ends.
double DocumentosServiciosVista::easeInOutCubic(double t)
{
    t = std::clamp(t, 0.0, 1.0);
    return t < 0.5 ? 4 * t * t * t : 1 - std::pow(-2 * t + 2, 3) / 2;
}

// Fast at first and slow at the end: half the time covers 0.875 of the way. The clamp keeps an
// overshooting `t` from passing 1.
double DocumentosServiciosVista::easeOutCubic(double t)
{
    t = std::clamp(t, 0.0, 1.0);
    return 1 - std::pow(1 - t, 3);
}
