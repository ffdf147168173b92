#pragma once

#include <QList>
#include <QSet>
#include <QString>

#include <optional>

// One module an office user can open: its id, Spanish title and the Material
// icon names drawn when it is not (icon) and when it is (selectedIcon) current.
// Entries are told apart by id alone.
struct ModuleItem
{
    QString id;
    QString title;
    QString icon;
    QString selectedIcon;
};

// A section of the navigation menu: its title, the catalogue indexes it holds
// in display order, and the icon drawn where sections are listed with one.
struct ModuleSection
{
    QString title;
    QList<int> indexes;
    QString icon;
};

// The 43 modules; an entry's index never changes (menus, recents and bars keep indexes).
const QList<ModuleItem> &moduleCatalog();
// The ten sections, in menu order.
const QList<ModuleSection> &moduleSections();
// Catalogue entries that belong to no section and that menus leave out.
const QSet<QString> &hiddenDocumentModuleIds();

// Index of the entry with the (normalised) id; 0 ("inicio") when the catalogue lacks it.
int moduleIndexForId(const QString &id);
bool isValidModuleIndex(int index);
// The first section, in menu order, that holds the index; none for hidden entries.
std::optional<ModuleSection> moduleSectionOfIndex(int index);
// That section's title, or "Inicio" when the index has none.
QString moduleSectionTitleOfIndex(int index);
