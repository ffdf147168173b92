#pragma once

#include <QColor>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <utility>
#include <vector>

class QWidget;

// One screen a role may grant, labelled and placed as in the menu.
struct ModuloNavItem
{
    QString id;
    QString seccion;
    QString label;

    bool operator==(const ModuloNavItem &) const = default;
};

// A template that copies another role's screens and right.
struct RolPreset
{
    QString label;
    QStringList modulos;
    bool puedeConfirmar = false;

    // "Como <name>" for every role with a name, in the order received.
    static QList<RolPreset> fromRoles(const QList<QJsonObject> &roles);
};

// A role object of the service, read tolerantly.
namespace rol {
std::optional<qint64> id(const QJsonObject &rol);
QString nombre(const QJsonObject &rol);
// In the order received, repeats dropped; none when missing or null.
QStringList modulos(const QJsonObject &rol);
bool puedeConfirmar(const QJsonObject &rol);
bool esSistema(const QJsonObject &rol);
// The objects of a list value; anything else is no list.
QList<QJsonObject> objetos(const QJsonValue &list);
} // namespace rol

// The service's module catalogue shown as the application's menu: its
// sections, order and titles; modules the menu lacks keep their id.
class RolesUiCatalog
{
public:
    RolesUiCatalog() = delete;

    static const QString &otros();

    static QList<ModuloNavItem> navigationItems(const QList<QJsonObject> &catalogo);
    // The menu's sections that have items, in menu order, then "Otros".
    static std::vector<std::pair<QString, QList<ModuloNavItem>>> groupNavigationItems(const QList<QJsonObject> &catalogo);
    // The label, with " · <section>" when another item has the same one.
    static QString displayLabel(const ModuloNavItem &item, const QList<ModuloNavItem> &items);
    static QString sectionIcon(const QString &seccion);

    static QString roleIcon(const QString &nombre);
    static QString roleSubtitle(const QString &nombre);
    static std::pair<QColor, QColor> roleGradient(const QWidget *context, const QString &nombre);
};
