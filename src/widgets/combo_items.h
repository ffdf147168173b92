#pragma once

#include <QIcon>
#include <QList>
#include <QString>
#include <QVariant>

#include <optional>
#include <utility>

class QComboBox;

// How fillCombo dresses the items it puts.
struct ComboItemsLook
{
    QIcon icon; // beside every item
    bool textAsToolTip = false; // each item's whole text as its tool tip, for a box that cuts them
};

// Puts (text, data) items in a combo and selects the item whose data is
// `selected` (an invalid one selects the item without data; no row when none
// matches), its signals quiet. Only a changed list is put anew, so a choice
// being reported never sees its box emptied.
void fillCombo(QComboBox *box, const QList<std::pair<QString, QVariant>> &items, const QVariant &selected,
               const ComboItemsLook &look = {});
// The same with ids: none selects no row.
void fillCombo(QComboBox *box, const QList<std::pair<QString, qint64>> &items, std::optional<qint64> selected,
               const ComboItemsLook &look = {});
// The id of the combo's current row, none without a row or an id.
std::optional<qint64> comboId(const QComboBox *box);
// The id of row `index` (as `activated` reports it), none without such a row or an id.
std::optional<qint64> comboIdAt(const QComboBox *box, int index);
