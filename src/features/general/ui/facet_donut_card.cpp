/*
 * Copies a facet's card into the fields of a donut filter card and leaves the menu to a builder
 * that is called later.
 */
#include "features/general/ui/facet_donut_card.h"

#include <QAction>
#include <QMenu>

FinancialKpiDonutFilterCardFields facetDonutFields(const facets::FacetCard &card,
                                                   std::function<void(const QVariant &value)> onSelected)
{
    FinancialKpiDonutFilterCardFields f;
    f.title = card.label;
    f.tint = QColor::fromRgba(card.tint);
    f.filterActive = card.filterActive;
    f.sinDatos = !card.hasData();
    // Segments and leader may be missing; the fields then keep their defaults.
    if (card.segments)
        for (const facets::Segment &s : *card.segments)
            f.segments.append({QColor::fromRgba(s.color), s.pct});
    if (card.leader) {
        f.valueLabel = card.leader->label;
        f.sharePercent = card.leader->share;
    }
    // The entries are captured by value, so the builder does not depend on `card` still existing.
    // Each action carries its value as data, from which a choice can be read back.
    f.menuItemsBuilder = [entries = card.menu](QMenu *menu, QWidget *) {
        menu->setToolTip(QStringLiteral("Filtrar opciones"));
        for (const facets::MenuEntry &e : entries) {
            QAction *action = menu->addAction(e.label);
            action->setData(e.value);
            action->setCheckable(true);
            action->setChecked(e.checked);
        }
    };
    f.onSelected = std::move(onSelected);
    return f;
}
