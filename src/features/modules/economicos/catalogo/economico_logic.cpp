/*
 * Ranks catalogue rows against a typed query and lists the genéricas, específicas and group texts
 * that fit a context. A search filters the rows, scores the folded texts, sorts, and then drops
 * repeats until the limit is reached. Matching goes through foldForSearch(), which removes
 * accents, while sorting, duplicate keys and the genérica lookup use foldKey(), where accents
 * count. Nothing is remembered between calls apart from the constant catalogue.
 */
#include "features/modules/economicos/catalogo/economico_logic.h"

#include "features/general/text_normalizers.h"

#include <QSet>

#include <algorithm>

namespace {

// Pairs of one source letter and its plain letter, applied in this order.
constexpr char16_t kAccented[] = u"áàäâãåéèëêíìïîóòöôõúùüûñç";
// Letter i here replaces letter i above, 25 in each. The assert below catches a difference in
// length but not a letter out of place.
constexpr char16_t kPlain[] = u"aaaaaaeeeeiiiiooooouuuunc";
static_assert(sizeof(kAccented) == sizeof(kPlain));

// A folded query matches a folded keyword at its start or at the start of one of its words.
bool keywordMatchesPrefix(const QString &q, const QString &k)
{
    // Each string starts with the empty one, so without this test an empty query would match all
    // keywords.
    if (q.isEmpty())
        return false;
    if (k.startsWith(q))
        return true;
    // "luz" matches "recibo luz" by its second word but not "trasluz". A query with a space in it
    // can match at the keyword's start alone, since the split words hold no spaces.
    const QStringList words = k.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    return std::any_of(words.cbegin(), words.cend(), [&q](const QString &w) { return w.startsWith(q); });
}

bool passesFilters(const EconomicoCatalogoEntry &row, std::optional<EconomicoAmbitoCatalogo> ambito,
                   std::optional<EconomicoFrecuenciaCatalogo> frecuencia, std::optional<bool> esGasto)
{
    return (!frecuencia || row.frecuencia == *frecuencia) && (!esGasto || row.esGasto == *esGasto)
           && (!ambito || row.ambito == *ambito);
}

EconomicoFrecuenciaCatalogo frecuenciaOf(bool eventual)
{
    return eventual ? EconomicoFrecuenciaCatalogo::eventual : EconomicoFrecuenciaCatalogo::recurrente;
}

// Unlike passesFilters(), all three values are required here; there is no way to leave one open.
bool inContext(const EconomicoCatalogoEntry &row, EconomicoAmbitoCatalogo ambito, bool eventual, bool esGasto)
{
    return row.frecuencia == frecuenciaOf(eventual) && row.ambito == ambito && row.esGasto == esGasto;
}

// Label and score are not part of the key, so two rows that differ just in keywords or example
// count as one suggestion.
QString suggestionKey(const EconomicoSmartSuggestion &s)
{
    return QStringList{TextNormalizers::foldKey(s.generica()), TextNormalizers::foldKey(s.especifica()),
                       economicoAmbitoCatalogoName(s.ambito()), economicoFrecuenciaCatalogoName(s.frecuencia()),
                       s.esGasto() ? QStringLiteral("true") : QStringLiteral("false")}
        .join(QLatin1Char('|'));
}

} // namespace

QString EconomicoLogic::foldForSearch(const std::optional<QString> &text)
{
    // The table has lower-case letters only, so an accented capital is replaced just when
    // foldKey() has lowered it first.
    QString out = TextNormalizers::foldKey(text);
    // The array's size includes the closing zero: 26 units less 1 leaves the 25 pairs.
    constexpr qsizetype pairs = sizeof(kAccented) / sizeof(char16_t) - 1;
    for (qsizetype i = 0; i < pairs; ++i)
        out.replace(QChar(kAccented[i]), QChar(kPlain[i]));
    return out;
}

QList<EconomicoSmartSuggestion> EconomicoLogic::suggestionsForQuery(const QString &query, int limit,
                                                                    std::optional<EconomicoAmbitoCatalogo> ambito,
                                                                    std::optional<bool> eventual,
                                                                    std::optional<bool> esGasto)
{
    return suggestionsAmong(economicoCatalogo(), query, limit, ambito, eventual, esGasto);
}

QList<EconomicoSmartSuggestion> EconomicoLogic::suggestionsAmong(const QList<EconomicoCatalogoEntry> &rows,
                                                                 const QString &query, int limit,
                                                                 std::optional<EconomicoAmbitoCatalogo> ambito,
                                                                 std::optional<bool> eventual,
                                                                 std::optional<bool> esGasto)
{
    // A blank query or a limit below 1 gives no suggestions rather than the whole catalogue.
    const QString q = foldForSearch(query.trimmed());
    if (q.isEmpty() || limit < 1)
        return {};
    std::optional<EconomicoFrecuenciaCatalogo> frecuencia;
    if (eventual)
        frecuencia = frecuenciaOf(*eventual);
    const QStringList words = q.split(QLatin1Char(' '), Qt::SkipEmptyParts);

    QList<EconomicoSmartSuggestion> scored;
    for (const EconomicoCatalogoEntry &row : rows) {
        if (!passesFilters(row, ambito, frecuencia, esGasto))
            continue;
        // Joined with spaces in this order, so a query may run across two texts: "repuestos
        // filtro" is found when the genérica is "Repuestos" and the específica begins with
        // "Filtro".
        QStringList parts{row.generica, row.especifica, row.example};
        parts.append(row.keywords);
        for (QString &part : parts)
            part = foldForSearch(part);
        const QString haystack = parts.join(QLatin1Char(' '));
        const QString e = foldForSearch(row.especifica);
        const QString g = foldForSearch(row.generica);

        std::optional<QString> label;
        // The first keyword that matches gives the label in its original spelling; later ones are
        // not tried, so the bonus for a keyword counts once.
        for (const QString &keyword : row.keywords) {
            if (keywordMatchesPrefix(q, foldForSearch(keyword))) {
                label = keyword;
                break;
            }
        }

        // The points add up. For "filtro", a row whose específica is "Filtro de aceite" and has no
        // other match gets 12 + 3 + 4 + 40 = 59, while a row matched just by a keyword "filtro"
        // gets 12 + 3 + 55 = 70 and ranks above it.
        int score = haystack.contains(q) ? 12 : 0;
        // A word that is not found costs nothing, so a row holding one of two query words still
        // scores 3 and stays in the list.
        for (const QString &word : words)
            score += haystack.contains(word) ? 3 : 0;
        score += e.contains(q) ? 4 : 0;
        score += g.contains(q) ? 2 : 0;
        score += e.startsWith(q) ? 40 : 0;
        score += g.startsWith(q) ? 10 : 0;
        score += e == q ? 25 : 0;
        score += label ? 55 : 0;
        if (score < 1)
            continue;
        scored.append(EconomicoSmartSuggestion(label.value_or(row.especifica), row, score));
    }

    // Higher score first, then ambito, genérica and específica. The sort must be stable: rows
    // equal in all four keep the order they were given in.
    std::stable_sort(scored.begin(), scored.end(), [](const EconomicoSmartSuggestion &a, const EconomicoSmartSuggestion &b) {
        if (a.score() != b.score())
            return a.score() > b.score();
        if (a.ambito() != b.ambito())
            return static_cast<int>(a.ambito()) < static_cast<int>(b.ambito());
        const QString ga = TextNormalizers::foldKey(a.generica());
        const QString gb = TextNormalizers::foldKey(b.generica());
        if (ga != gb)
            return ga < gb;
        return TextNormalizers::foldKey(a.especifica()) < TextNormalizers::foldKey(b.especifica());
    });

    QList<EconomicoSmartSuggestion> taken;
    QSet<QString> keys;
    // Repeats are dropped after sorting, so the best-ranked of equal suggestions stays, and the
    // limit counts distinct ones.
    for (const EconomicoSmartSuggestion &s : scored) {
        if (taken.size() >= limit)
            break;
        const QString key = suggestionKey(s);
        if (keys.contains(key))
            continue;
        keys.insert(key);
        taken.append(s);
    }
    return taken;
}

QStringList EconomicoLogic::allowedGenericas(EconomicoAmbitoCatalogo ambito, const QString &grupo, bool eventual,
                                             bool esGasto)
{
    // The group works as a gate: once it is not blank, its text does not narrow the result.
    if (foldForSearch(grupo).isEmpty())
        return {};
    QStringList genericas;
    for (const EconomicoCatalogoEntry &row : economicoCatalogo()) {
        if (inContext(row, ambito, eventual, esGasto))
            genericas.append(row.generica);
    }
    return TextNormalizers::uniqueSortedDisplay(genericas);
}

QStringList EconomicoLogic::especificasForGenerica(EconomicoAmbitoCatalogo ambito, const QString &generica,
                                                   const QString &grupo, bool eventual, bool esGasto)
{
    if (TextNormalizers::trimBlanks(generica).isEmpty() || foldForSearch(grupo).isEmpty())
        return {};
    // Compared by key because allowedGenericas() offers one spelling for rows that may write the
    // same genérica in different ways.
    const QString key = TextNormalizers::foldKey(generica);
    QStringList especificas;
    for (const EconomicoCatalogoEntry &row : economicoCatalogo()) {
        if (inContext(row, ambito, eventual, esGasto) && TextNormalizers::foldKey(row.generica) == key)
            especificas.append(row.especifica);
    }
    return TextNormalizers::uniqueSortedDisplay(especificas);
}

bool EconomicoLogic::isMaintenanceGenerica(const QString &generica)
{
    const QString key = TextNormalizers::foldKey(generica);
    // Both sides are folded, so the test does not depend on the form foldKey() gives a text.
    return key == TextNormalizers::foldKey(QStringLiteral("Repuestos"))
           || key == TextNormalizers::foldKey(QStringLiteral("Reparaciones"));
}

// The eventual case is decided first and ignores ambito. Of the recurrent ones, operativo with
// esGasto true is the one combination with no group: (operativo, false, true) gives an empty list,
// (operativo, true, true) gives "Gastos Eventual".
QStringList EconomicoLogic::gruposPorDefectoParaContexto(EconomicoAmbitoCatalogo ambito, bool eventual, bool esGasto)
{
    if (eventual)
        return {esGasto ? QStringLiteral("Gastos Eventual") : QStringLiteral("Ingresos Eventual")};
    if (ambito == EconomicoAmbitoCatalogo::operativo)
        return esGasto ? QStringList{} : QStringList{QStringLiteral("Ingresos por viaje")};
    return {esGasto ? QStringLiteral("Servicios Publicos") : QStringLiteral("Ingresos administrativos")};
}

QStringList EconomicoLogic::mergeUniqueSorted(const QStringList &first, const QStringList &second)
{
    QStringList merged;
    // The first list is added before the second, which is what lets its spelling win when both
    // hold the same text.
    for (const QStringList *list : {&first, &second}) {
        for (const QString &text : *list) {
            if (!TextNormalizers::trimBlanks(text).isEmpty())
                merged.append(text);
        }
    }
    return TextNormalizers::uniqueSortedDisplay(merged);
}
