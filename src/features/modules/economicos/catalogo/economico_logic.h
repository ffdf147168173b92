#pragma once

#include "features/modules/economicos/catalogo/economico_catalogo.h"
#include "features/modules/economicos/catalogo/economico_smart_suggestion.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// The rules the concept sheet asks of the built-in catalogue. Pure functions of
// their inputs and of the constant catalogue.
class EconomicoLogic
{
public:
    EconomicoLogic() = delete;

    // foldKey, then the accented letters of Spanish (and a few others)
    // replaced by their plain ones. Precomposed letters only: no Unicode
    // normalisation, so a decomposed accent stays.
    static QString foldForSearch(const std::optional<QString> &text);

    // The catalogue rows that match the query, best first, at most `limit`.
    // An absent filter lets every value pass; `eventual` yes keeps the
    // eventual rows, no the recurrent ones.
    static QList<EconomicoSmartSuggestion> suggestionsForQuery(
        const QString &query, int limit, std::optional<EconomicoAmbitoCatalogo> ambito = std::nullopt,
        std::optional<bool> eventual = std::nullopt, std::optional<bool> esGasto = std::nullopt);
    // The same ranking over the given rows (the catalogue's order is theirs).
    static QList<EconomicoSmartSuggestion> suggestionsAmong(
        const QList<EconomicoCatalogoEntry> &rows, const QString &query, int limit,
        std::optional<EconomicoAmbitoCatalogo> ambito = std::nullopt, std::optional<bool> eventual = std::nullopt,
        std::optional<bool> esGasto = std::nullopt);

    // The genéricas of a context; none while the group is blank.
    static QStringList allowedGenericas(EconomicoAmbitoCatalogo ambito, const QString &grupo, bool eventual,
                                        bool esGasto);
    // The específicas of a genérica (compared by foldKey: accents count) in a
    // context; none while the genérica or the group is blank.
    static QStringList especificasForGenerica(EconomicoAmbitoCatalogo ambito, const QString &generica,
                                              const QString &grupo, bool eventual, bool esGasto);
    // "Repuestos" or "Reparaciones", by foldKey.
    static bool isMaintenanceGenerica(const QString &generica);
    // Zero or one group text for a context.
    static QStringList gruposPorDefectoParaContexto(EconomicoAmbitoCatalogo ambito, bool eventual, bool esGasto);
    // Both lists without blank texts, the first list's spelling winning, sorted by foldKey.
    static QStringList mergeUniqueSorted(const QStringList &first, const QStringList &second);
};
