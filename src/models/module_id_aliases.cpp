/*
 * Holds the tables that map old module ids to current ones, and the lookup that uses them. The
 * billing table is also the source of the per-user gate's table, which is derived from it on first
 * use. normalizeFacturacionModuleId() searches the billing and general tables; the per-user table
 * is only for checking grants.
 */
#include "models/module_id_aliases.h"

// Several old ids may lead to the same current one: fact_boletas and fact_facturas both give
// fact_facturar. A row added here also reaches userGrantLegacyModuleAliases(), so it widens what
// an old grant opens, not just where an old id leads.
const std::vector<ModuleIdAlias> &billingModuleIdAliases()
{
    // Built once, on the first call, and then shared; callers may keep the reference or its
    // address for as long as the program runs.
    static const std::vector<ModuleIdAlias> table{
        {QStringLiteral("fact_ventas"), QStringLiteral("fact_facturar")},
        {QStringLiteral("fact_logistica"), QStringLiteral("fact_guias")},
        {QStringLiteral("fact_emitidos"), QStringLiteral("fact_facturar")},
        {QStringLiteral("fact_gestion_documentos"), QStringLiteral("fact_facturar")},
        {QStringLiteral("fact_panel_sunat"), QStringLiteral("fact_operaciones")},
        {QStringLiteral("fact_config_sunat"), QStringLiteral("fact_operaciones")},
        {QStringLiteral("fact_configuracion"), QStringLiteral("fact_operaciones")},
        {QStringLiteral("fact_boletas"), QStringLiteral("fact_facturar")},
        {QStringLiteral("fact_facturas"), QStringLiteral("fact_facturar")},
        {QStringLiteral("fact_notas_venta"), QStringLiteral("fact_facturar")},
        {QStringLiteral("fact_guias_remision"), QStringLiteral("fact_guias")},
        {QStringLiteral("fact_notas_credito"), QStringLiteral("fact_facturar")},
        {QStringLiteral("fact_notas_debito"), QStringLiteral("fact_facturar")},
        {QStringLiteral("fact_retenciones"), QStringLiteral("fact_facturar")},
        {QStringLiteral("fact_bajas_anulaciones"), QStringLiteral("fact_operaciones")},
        {QStringLiteral("fact_resumenes_diarios"), QStringLiteral("fact_operaciones")},
        {QStringLiteral("fact_actualizacion_reenvio"), QStringLiteral("fact_operaciones")},
        {QStringLiteral("fact_webhooks"), QStringLiteral("fact_operaciones")},
        {QStringLiteral("fact_bancarizacion"), QStringLiteral("fact_operaciones")},
        {QStringLiteral("fact_modelos"), QStringLiteral("fact_operaciones")},
    };
    return table;
}

// A current id may belong to another family than the old one, as with fina_detracciones and
// fact_detracciones.
const std::vector<ModuleIdAlias> &generalModuleIdAliases()
{
    static const std::vector<ModuleIdAlias> table{
        {QStringLiteral("fina_ingresos_financieros"), QStringLiteral("fina_ingresos_administrativos")},
        {QStringLiteral("fina_detracciones"), QStringLiteral("fact_detracciones")},
        {QStringLiteral("reportes_rentabilidad"), QStringLiteral("reportes_servicios")},
        {QStringLiteral("reportes_productividad"), QStringLiteral("reportes_servicios")},
        {QStringLiteral("reportes_carga_fiscal"), QStringLiteral("reportes_eventuales")},
    };
    return table;
}

const std::vector<ModuleIdAlias> &userGrantLegacyModuleAliases()
{
    static const std::vector<ModuleIdAlias> table = [] {
        std::vector<ModuleIdAlias> rows;
        // Without this row a grant of fact_modelos does not open fact_operaciones, although
        // normalizeFacturacionModuleId() still maps the one to the other.
        for (const ModuleIdAlias &row : billingModuleIdAliases())
            if (row.first != QLatin1String("fact_modelos"))
                rows.push_back(row);
        return rows;
    }();
    return table;
}

QString normalizeFacturacionModuleId(const QString &id)
{
    // The first match wins and its result is not looked up again, which is why a current id must
    // not also stand as an old one. The comparison is case-sensitive.
    for (const auto *table : {&billingModuleIdAliases(), &generalModuleIdAliases()})
        for (const auto &[oldId, current] : *table)
            if (oldId == id)
                return current;
    return id;
}
