/*
 * Turns role and module JSON from the service into what the role screens show. The rol readers
 * pull single fields out of a role object, and the presets are built on top of them. For modules,
 * one pass lines the service's catalogue up with the application's menu, the grouping splits that
 * same list into sections, and the label helper needs the whole list to notice repeated titles.
 * The remaining functions map a section or role name to an icon, a sentence or a pair of colours,
 * with a fallback for names they do not know.
 */
#include "features/modules/empresa/ui/roles_ui_catalog.h"

#include "core/api/json_readers.h"
#include "features/modules/navigation/domain/module_catalog.h"
#include "theme/korvan_theme.h"

#include <QHash>
#include <QJsonArray>
#include <QSet>

namespace rol {

std::optional<qint64> id(const QJsonObject &r)
{
    return json::integer(r.value(QStringLiteral("id_rol")));
}

QString nombre(const QJsonObject &r)
{
    return json::text(r.value(QStringLiteral("nombre")));
}

QStringList modulos(const QJsonObject &r)
{
    QStringList out;
    // toArray() gives an empty array for a value that is not one, so a missing or null list simply
    // skips the loop. ["a","b","a"] gives a, b: the first occurrence fixes the position.
    for (const QJsonValue &m : r.value(QStringLiteral("modulos")).toArray()) {
        const QString id = json::text(m);
        if (!out.contains(id))
            out << id;
    }
    return out;
}

bool puedeConfirmar(const QJsonObject &r)
{
    return json::isTrue(r.value(QStringLiteral("puede_confirmar")));
}

bool esSistema(const QJsonObject &r)
{
    return json::isTrue(r.value(QStringLiteral("es_sistema")));
}

QList<QJsonObject> objetos(const QJsonValue &list)
{
    QList<QJsonObject> out;
    for (const QJsonValue &v : list.toArray())
        if (v.isObject())
            out << v.toObject();
    return out;
}

} // namespace rol

QList<RolPreset> RolPreset::fromRoles(const QList<QJsonObject> &roles)
{
    QList<RolPreset> out;
    for (const QJsonObject &r : roles) {
        const QString n = rol::nombre(r);
        // The label is built from the name, so a nameless role would leave a bare "Como " to
        // choose from.
        if (n.isEmpty())
            continue;
        out << RolPreset{QStringLiteral("Como ") + n, rol::modulos(r), rol::puedeConfirmar(r)};
    }
    return out;
}

const QString &RolesUiCatalog::otros()
{
    // Static because a reference is returned. The text is also a key: navigationItems() stores it
    // as a section and groupNavigationItems() compares against it.
    static const QString s = QStringLiteral("Otros");
    return s;
}

QList<ModuloNavItem> RolesUiCatalog::navigationItems(const QList<QJsonObject> &catalogo)
{
    QSet<QString> ids;
    QHash<QString, QString> seccionDe;
    for (const QJsonObject &e : catalogo) {
        const QString id = json::text(e.value(QStringLiteral("codigo")));
        ids.insert(id);
        const QJsonValue s = e.value(QStringLiteral("seccion"));
        // A missing or null section files the module under "Otros". If a code is repeated, the
        // last entry's section replaces the earlier one.
        seccionDe.insert(id, s.isUndefined() || s.isNull() ? otros() : json::text(s));
    }
    QList<ModuloNavItem> items;
    QSet<QString> hechos;
    const QList<ModuleItem> &menu = moduleCatalog();
    // The first pass walks the menu and not the catalogue, so order, titles and sections come from
    // the menu whatever order the service used. A module listed in two sections is kept once, in
    // the first.
    for (const ModuleSection &section : moduleSections()) {
        for (int index : section.indexes) {
            const ModuleItem &m = menu.at(index);
            if (!ids.contains(m.id) || hechos.contains(m.id))
                continue;
            items << ModuloNavItem{m.id, section.title, m.title};
            hechos.insert(m.id);
        }
    }
    // The second pass appends the modules the menu lacks, in the order received and with the id as
    // label. With a catalogue of x, y and a menu that knows just y, the result is y, then x.
    for (const QJsonObject &e : catalogo) {
        const QString id = json::text(e.value(QStringLiteral("codigo")));
        if (hechos.contains(id))
            continue;
        items << ModuloNavItem{id, seccionDe.value(id), id};
        hechos.insert(id);
    }
    return items;
}

std::vector<std::pair<QString, QList<ModuloNavItem>>> RolesUiCatalog::groupNavigationItems(
    const QList<QJsonObject> &catalogo)
{
    const QList<ModuloNavItem> items = navigationItems(catalogo);
    // A vector of pairs keeps the menu's order, which a map keyed by title would lose.
    std::vector<std::pair<QString, QList<ModuloNavItem>>> out;
    QStringList orden;
    for (const ModuleSection &s : moduleSections())
        orden << s.title;
    orden << otros();
    for (const QString &seccion : orden) {
        QList<ModuloNavItem> deSeccion;
        for (const ModuloNavItem &i : items)
            if (i.seccion == seccion)
                deSeccion << i;
        if (!deSeccion.isEmpty())
            out.emplace_back(seccion, deSeccion);
    }
    return out;
}

QString RolesUiCatalog::displayLabel(const ModuloNavItem &item, const QList<ModuloNavItem> &items)
{
    // The count includes the item itself when it is in the list, so 2 is the first value that
    // means a clash. Two items labelled "Resumen" in Finanzas and Reportes become "Resumen ·
    // Finanzas" and "Resumen · Reportes".
    const auto mismos = std::count_if(items.begin(), items.end(),
                                      [&](const ModuloNavItem &i) { return i.label == item.label; });
    return mismos < 2 ? item.label : item.label + QStringLiteral(" · ") + item.seccion;
}

QString RolesUiCatalog::sectionIcon(const QString &seccion)
{
    // Keys must match the section title exactly, accents and case included; other titles, "Otros"
    // among them, get the plain folder.
    static const QHash<QString, QString> icons{
        {QStringLiteral("Inicio"), QStringLiteral("home_outlined")},
        {QStringLiteral("Datos"), QStringLiteral("apartment_outlined")},
        {QStringLiteral("Operación"), QStringLiteral("local_shipping_outlined")},
        {QStringLiteral("Finanzas"), QStringLiteral("account_balance_wallet_outlined")},
        {QStringLiteral("Facturación"), QStringLiteral("receipt_long_outlined")},
        {QStringLiteral("Contabilidad"), QStringLiteral("menu_book_outlined")},
        {QStringLiteral("Resultados"), QStringLiteral("insights_outlined")},
        {QStringLiteral("Reportes"), QStringLiteral("bar_chart_outlined")},
        {QStringLiteral("Documentos"), QStringLiteral("folder_open_outlined")},
        {QStringLiteral("Ajustes"), QStringLiteral("settings_outlined")},
    };
    return icons.value(seccion, QStringLiteral("folder_outlined"));
}

QString RolesUiCatalog::roleIcon(const QString &nombre)
{
    // Upper-casing makes the match ignore case: "admin" and "Admin" both get the shield.
    const QString n = nombre.toUpper();
    if (n == QLatin1String("ADMIN"))
        return QStringLiteral("shield_outlined");
    if (n == QLatin1String("OPERADOR"))
        return QStringLiteral("engineering_outlined");
    if (n == QLatin1String("LECTOR"))
        return QStringLiteral("visibility_outlined");
    return QStringLiteral("badge_outlined");
}

QString RolesUiCatalog::roleSubtitle(const QString &nombre)
{
    const QString n = nombre.toUpper();
    if (n == QLatin1String("ADMIN"))
        return QStringLiteral("Control amplio y confirmación en firme");
    if (n == QLatin1String("OPERADOR"))
        return QStringLiteral("Operación diaria del negocio");
    if (n == QLatin1String("LECTOR"))
        return QStringLiteral("Consulta sin confirmar movimientos");
    return QStringLiteral("Rol personalizado de tu organización");
}

std::pair<QColor, QColor> RolesUiCatalog::roleGradient(const QWidget *context, const QString &nombre)
{
    const QString n = nombre.toUpper();
    // These two roles have fixed opaque colours, written as 0xAARRGGBB, and return before the
    // theme is read; the others depend on the context widget's theme.
    if (n == QLatin1String("OPERADOR"))
        return {QColor::fromRgba(0xFF2E7D32), QColor::fromRgba(0xFF81C784)};
    if (n == QLatin1String("LECTOR"))
        return {QColor::fromRgba(0xFF546E7A), QColor::fromRgba(0xFF90A4AE)};
    const KorvanColorScheme scheme = KorvanTheme::of(context).scheme;
    const bool dark = KorvanTheme::isDark(context);
    // Takes the colour by value, so fading it leaves the scheme's own colour as it was.
    auto faded = [](QColor c) {
        c.setAlphaF(0.78f);
        return c;
    };
    if (n == QLatin1String("ADMIN")) {
        const QColor start = scheme.primary;
        if (!dark)
            return {start, faded(start)};
        // Without a valid container colour both ends are the same, which gives a flat fill and not
        // a gradient to an invalid colour.
        return {start, scheme.primaryContainer.isValid() ? scheme.primaryContainer : start};
    }
    const QColor start = scheme.tertiary.isValid() ? scheme.tertiary : scheme.secondary;
    if (!dark)
        return {start, faded(start)};
    return {start, scheme.tertiaryContainer};
}
