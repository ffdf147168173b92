#pragma once

#include "core/formatting/decimal.h"
#include "features/general/facet_engine.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

struct ReportesKpiSlice
{
    facets::Argb color = 0;
    Decimal pct; // a weight: the card draws each slice by its part of the sum
    bool operator==(const ReportesKpiSlice &) const = default;
};

// A category donut of the report screens, as the facet engine's card makes it.
struct ReportesKpiDonutView
{
    std::optional<QList<ReportesKpiSlice>> slices; // none when there are no rows
    QString centerLabel;
    int centerPct = 0;
    facets::Argb accent = 0;
    bool hasSelection = false;
    // Every key with its rows, highest first, ties in first appearance.
    QList<QPair<QString, qsizetype>> counts;
    std::function<QString(const QString &)> labelFor;
    // The engine's card: its menu is "Todos" and the first 12 keys.
    facets::FacetCard card;
};

// The identification cards, in their fixed order.
enum class ReportesIdentificacion { cliente, ejecutora, grupo, generica, especifica };

struct ReportesIdentificacionEstilo
{
    QString titulo;
    QString vacio; // the label of rows without a value
    facets::Argb accent = 0;
    QList<facets::Argb> palette; // slice colours by rank
};

// The category rules every report screen's donuts share: a row's value
// becomes a filter key ("v:" and the value trimmed and lower-cased, or
// "__sin__" for a blank one), and the counts become a facet card of the
// engine (four slices at most by rank colour, no rest slice; a chosen key
// against the rest). No screen counts by hand.
class ReportesKpiCategoria
{
public:
    static inline const QString kSin = QStringLiteral("__sin__");
    static inline const QString kTodos = QStringLiteral("__all__");
    static constexpr qsizetype kRebanadas = 4;
    static constexpr qsizetype kMenu = 12;

    static QString keyOf(const std::optional<QString> &value);
    static bool matches(const std::optional<QString> &value, const std::optional<QString> &selectedKey);
    // The empty label for "__sin__"; else the first sample of the key,
    // trimmed; else the key without "v:" (or the key itself).
    static QString labelOf(const QString &key, const QList<std::optional<QString>> &samples,
                           const QString &emptyLabel);

    // A facet of records by one category value: its key, title, palette and "Todos".
    template<typename R>
    static facets::Facet<R, QString> facet(QString key, QString title, QList<facets::Argb> palette,
                                           std::function<std::optional<QString>(const R &)> valueOf,
                                           QString emptyLabel)
    {
        facets::Facet<R, QString> f;
        f.key = std::move(key);
        f.label = std::move(title);
        f.palette = std::move(palette);
        f.todosValue = kTodos;
        f.rankColors = true;
        f.sliceLimit = kRebanadas;
        f.menuOrder = facets::Facet<R, QString>::MenuOrder::byWeight;
        f.menuLimit = kMenu;
        f.filterLeadsAtZero = true;
        f.keyOf = [valueOf](const R &r) { return keyOf(valueOf(r)); };
        f.labelOf = [valueOf, emptyLabel](const QString &k, const R *lender) {
            QList<std::optional<QString>> samples;
            if (lender)
                samples.append(valueOf(*lender));
            return labelOf(k, samples, emptyLabel);
        };
        return f;
    }

    static ReportesIdentificacionEstilo estilo(ReportesIdentificacion card);

    // The donut of one key per row.
    static ReportesKpiDonutView buildView(facets::Argb accent, facets::Argb neutral, const QStringList &keys,
                                          std::function<QString(const QString &)> labelFor,
                                          const QList<facets::Argb> &palette,
                                          const std::optional<QString> &selectedKey);
};
