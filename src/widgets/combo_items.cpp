/*
 * Fills combo boxes with pairs of text and data and reads ids back out of them. The version for
 * ids wraps them in QVariants and passes them to the general one, which does the comparing,
 * filling and selecting.
 */
#include "widgets/combo_items.h"

#include <QComboBox>
#include <QSignalBlocker>

void fillCombo(QComboBox *box, const QList<std::pair<QString, QVariant>> &items, const QVariant &selected,
               const ComboItemsLook &look)
{
    // Holds until the function returns, covering the selection at the end as well: listeners hear
    // nothing of a changed row, so a caller that depends on it must act by itself.
    const QSignalBlocker block(box);
    // Texts and data are compared in order. A different icon or tool tip setting alone does not
    // refill the box.
    bool same = box->count() == items.size();
    for (int i = 0; same && i < items.size(); ++i)
        same = box->itemText(i) == items.at(i).first && box->itemData(i) == items.at(i).second;
    if (!same) {
        box->clear();
        for (const auto &[text, data] : items) {
            box->addItem(look.icon, text, data);
            if (look.textAsToolTip)
                box->setItemData(box->count() - 1, text, Qt::ToolTipRole);
        }
    }
    box->setCurrentIndex(box->findData(selected));
}

void fillCombo(QComboBox *box, const QList<std::pair<QString, qint64>> &items, std::optional<qint64> selected,
               const ComboItemsLook &look)
{
    QList<std::pair<QString, QVariant>> withData;
    withData.reserve(items.size());
    for (const auto &[text, id] : items)
        withData.append({text, QVariant(id)});
    // Every item has an id, so an invalid choice matches none of them.
    fillCombo(box, withData, selected ? QVariant(*selected) : QVariant(), look);
}

std::optional<qint64> comboId(const QComboBox *box)
{
    return comboIdAt(box, box->currentIndex());
}

std::optional<qint64> comboIdAt(const QComboBox *box, int index)
{
    const QVariant v = box->itemData(index);
    // Index -1 also yields an invalid value, so no row and a row without data end alike. An id of
    // 0 is valid and is returned.
    if (!v.isValid())
        return std::nullopt;
    return v.toLongLong();
}
