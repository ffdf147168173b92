/*
 * Defines the fixed list of modules and the menu sections that arrange them, and answers lookups
 * between ids, indexes and sections. Sections refer to modules by position in the catalogue, so
 * the two tables must be edited together. An id is first normalised and turned into an index, and
 * that index then leads to its section and title. The lookups do not fail on unknown input: they
 * fall back to the first entry or return no section. The tables are built on first use and then
 * shared by reference for the rest of the run.
 */
#include "features/modules/navigation/domain/module_catalog.h"

#include "models/module_id_aliases.h"

namespace {

ModuleItem item(const char *id, const QString &title, const char *icon, const char *selectedIcon)
{
    // The ids and icon names are plain ASCII, which QLatin1String handles byte for byte. Titles
    // arrive as QString because they hold accents, as in "Guías", whose UTF-8 bytes would be
    // misread as Latin-1.
    return {QLatin1String(id), title, QLatin1String(icon), QLatin1String(selectedIcon)};
}

} // namespace

const QList<ModuleItem> &moduleCatalog()
{
    // The position of each line is the module's index, counted from 0: "inicio" is 0,
    // "fina_comprobantes" 13 and "fact_dashboard" 42. Add new modules at the end, since inserting
    // one in the middle shifts every later index and makes the sections, and any index kept
    // elsewhere, point at the wrong module. Titles repeat ("Gastos" is both 10 and 11), so they
    // cannot serve as keys.
    static const QList<ModuleItem> catalog{
        item("inicio", QStringLiteral("Inicio"), "home_outlined", "home"),
        item("maes_empresa", QStringLiteral("Empresa"), "apartment_outlined", "apartment"),
        item("maes_clientes", QStringLiteral("Clientes"), "people_outline", "people"),
        item("maes_proveedores", QStringLiteral("Proveedores"), "inventory_2_outlined", "inventory_2"),
        item("maes_conductores", QStringLiteral("Conductores"), "badge_outlined", "badge"),
        item("maes_vehiculos", QStringLiteral("Vehículos"), "directions_car_outlined", "directions_car"),
        item("maes_fletes", QStringLiteral("Fletes"), "route_outlined", "route"),
        item("maes_ejecutoras", QStringLiteral("Ejecutoras"), "tune_outlined", "tune"),
        item("maes_economicos", QStringLiteral("Económicos"), "attach_money_outlined", "attach_money"),
        item("oper_servicios", QStringLiteral("Servicios"), "local_shipping_outlined", "local_shipping"),
        item("oper_gastos", QStringLiteral("Gastos"), "money_off_csred_outlined", "money_off_csred"),
        item("fina_gastos_admin", QStringLiteral("Gastos"), "corporate_fare_outlined", "corporate_fare"),
        item("fina_ingresos_administrativos", QStringLiteral("Ingresos"), "savings_outlined", "savings"),
        item("fina_comprobantes", QStringLiteral("Comprobantes"), "receipt_long_outlined", "receipt_long"),
        item("fina_cobros", QStringLiteral("Cobros"), "payments_outlined", "payments"),
        item("fina_pagos", QStringLiteral("Pagos"), "request_quote_outlined", "request_quote"),
        item("fina_caja_bancos", QStringLiteral("Caja/Bancos"), "account_balance_outlined", "account_balance"),
        item("fact_facturar", QStringLiteral("Facturar"), "receipt_long_outlined", "receipt_long"),
        item("fact_detracciones", QStringLiteral("Detracciones"), "account_balance_outlined", "account_balance"),
        item("fact_guias", QStringLiteral("Guías"), "local_shipping_outlined", "local_shipping"),
        item("fact_cotizaciones", QStringLiteral("Cotizaciones"), "request_quote_outlined", "request_quote"),
        item("fact_operaciones", QStringLiteral("Gestión"), "cloud_sync_outlined", "cloud_sync"),
        item("stag_igv", QStringLiteral("Impuestos"), "gavel_outlined", "gavel"),
        item("stag_renta_ejercicio", QStringLiteral("Renta"), "account_balance_outlined", "account_balance"),
        item("stag_sire_compras", QStringLiteral("Libro de Compras"), "menu_book_outlined", "menu_book"),
        item("stag_sire_ventas", QStringLiteral("Libro de Ventas"), "book_outlined", "book"),
        item("stag_conciliacion", QStringLiteral("Conciliación"), "compare_arrows_outlined", "compare_arrows"),
        item("stag_planillas", QStringLiteral("Personal"), "groups_outlined", "groups"),
        item("stag_declaraciones", QStringLiteral("Declaraciones"), "lock_clock_outlined", "lock_clock"),
        item("resultados_rentabilidad", QStringLiteral("Rentabilidad"), "insights_outlined", "insights"),
        item("resultados_productividad", QStringLiteral("Productividad"), "speed_outlined", "speed"),
        item("resultados_carga_fiscal", QStringLiteral("Egresos"), "money_off_csred_outlined", "money_off_csred"),
        item("reportes_servicios", QStringLiteral("Trazabilidad"), "summarize_outlined", "summarize"),
        item("reportes_eventuales", QStringLiteral("Eventuales"), "assignment_outlined", "assignment"),
        item("reportes_cuentas", QStringLiteral("Cuentas"), "account_balance_wallet_outlined", "account_balance_wallet"),
        item("reportes_subsidio_s4", QStringLiteral("Subsidio"), "local_gas_station_outlined", "local_gas_station"),
        item("reportes_devolucion_isc", QStringLiteral("ISC"), "receipt_long_outlined", "receipt_long"),
        item("archivos_servicios", QStringLiteral("Expedientes"), "folder_open_outlined", "folder_open"),
        item("archivos_vehiculos", QStringLiteral("Vehículos"), "directions_car_outlined", "directions_car"),
        item("archivos_pagos", QStringLiteral("Pagos"), "request_quote_outlined", "request_quote"),
        item("archivos_conductores", QStringLiteral("Conductores"), "badge_outlined", "badge"),
        item("configuracion", QStringLiteral("Ajustes"), "settings_outlined", "settings"),
        item("fact_dashboard", QStringLiteral("Dashboard"), "dashboard_outlined", "dashboard"),
    };
    return catalog;
}

const QList<ModuleSection> &moduleSections()
{
    // The order inside the braces is the display order and need not follow the catalogue: Finanzas
    // shows Cobros (14) and Pagos (15) before Comprobantes (13), and Facturación opens with the
    // dashboard, which sits last at 42. Indexes 38, 39 and 40 are missing on purpose, being the
    // hidden document modules. Each index appears in one section, so the order of the sections
    // does not affect which one a lookup finds.
    static const QList<ModuleSection> sections{
        {QStringLiteral("Inicio"), {0}, QStringLiteral("home_outlined")},
        {QStringLiteral("Datos"), {1, 2, 3, 4, 5, 6, 7, 8}, QStringLiteral("apartment_outlined")},
        {QStringLiteral("Operación"), {9, 10}, QStringLiteral("local_shipping_outlined")},
        {QStringLiteral("Finanzas"), {11, 12, 14, 15, 13, 16}, QStringLiteral("account_balance_wallet_outlined")},
        {QStringLiteral("Facturación"), {42, 17, 18, 19, 20, 21}, QStringLiteral("receipt_long_outlined")},
        {QStringLiteral("Contabilidad"), {22, 23, 27, 24, 25, 26, 28}, QStringLiteral("menu_book_outlined")},
        {QStringLiteral("Resultados"), {29, 30, 31}, QStringLiteral("insights_outlined")},
        {QStringLiteral("Reportes"), {32, 33, 34, 35, 36}, QStringLiteral("bar_chart_outlined")},
        {QStringLiteral("Documentos"), {37}, QStringLiteral("folder_open_outlined")},
        {QStringLiteral("Ajustes"), {41}, QStringLiteral("settings_outlined")},
    };
    return sections;
}

const QSet<QString> &hiddenDocumentModuleIds()
{
    // These are the ids at indexes 38 to 40. moduleAllowed tests the same three ids with its own
    // list, so a change here has to be made there and in moduleSections too.
    static const QSet<QString> ids{QStringLiteral("archivos_vehiculos"), QStringLiteral("archivos_pagos"),
                                   QStringLiteral("archivos_conductores")};
    return ids;
}

int moduleIndexForId(const QString &id)
{
    // Normalising first lets an older or alternative id find the entry it maps to; the catalogue
    // itself is compared by exact, case-sensitive text.
    const QString current = normalizeFacturacionModuleId(id);
    const QList<ModuleItem> &catalog = moduleCatalog();
    for (int i = 0; i < catalog.size(); ++i)
        if (catalog[i].id == current)
            return i;
    // A result of 0 therefore means either "inicio" or an unknown id; a caller that must tell them
    // apart has to check the id itself.
    return 0;
}

bool isValidModuleIndex(int index)
{
    // With 43 entries this accepts 0 to 42. It includes the hidden indexes 38 to 40, so a valid
    // index does not imply that a section holds it.
    return index >= 0 && index < moduleCatalog().size();
}

std::optional<ModuleSection> moduleSectionOfIndex(int index)
{
    // Returns a copy of the section, so the caller may keep or change it without touching the
    // shared table. Index 13 yields Finanzas, while 39 or -1 matches nothing and yields nullopt.
    for (const ModuleSection &section : moduleSections())
        if (section.indexes.contains(index))
            return section;
    return std::nullopt;
}

QString moduleSectionTitleOfIndex(int index)
{
    const std::optional<ModuleSection> section = moduleSectionOfIndex(index);
    // The fallback relies on Inicio being the first section; moving it would change the title
    // given for hidden or invalid indexes.
    return section ? section->title : moduleSections().first().title;
}
