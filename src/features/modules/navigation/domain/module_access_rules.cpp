/*
 * Decides whether a set of granted ids opens a module, testing fixed refusals first, then fixed
 * permissions, direct grants, implied grants and aliases, and picks the landing module with the
 * same gate.
 */
#include "features/modules/navigation/domain/module_access_rules.h"

namespace {
const QString kLandingModuleId = QStringLiteral("inicio");
}

namespace module_access_detail {

bool moduleAllowed(const QSet<QString> &grantedIds, const QString &id)
{
    // Catalogue entries that no section shows.
    if (id == QLatin1String("archivos_vehiculos") || id == QLatin1String("archivos_pagos")
        || id == QLatin1String("archivos_conductores"))
        return false;
    // Open to everyone, even with an empty grant set.
    if (id == QLatin1String("inicio") || id == QLatin1String("configuracion"))
        return true;
    if (grantedIds.contains(id))
        return true;
    // Any one of three related grants is enough: a user holding just "fina_cobros" still opens
    // "fact_detracciones".
    if (id == QLatin1String("fact_detracciones")
        && (grantedIds.contains(QStringLiteral("fact_facturar")) || grantedIds.contains(QStringLiteral("fina_cobros"))
            || grantedIds.contains(QStringLiteral("fina_detracciones"))))
        return true;
    if (id == QLatin1String("fact_dashboard") && grantedIds.contains(QStringLiteral("fact_operaciones")))
        return true;
    return grantedThroughAlias(grantedIds, id, {&billingModuleIdAliases(), &generalModuleIdAliases()});
}

} // namespace module_access_detail

QString resolveLandingModuleId(const QSet<QString> &grantedIds, bool esTitular)
{
    const QString landing = normalizeFacturacionModuleId(kLandingModuleId);
    // The titular skips the grant check; other users fall back to "inicio" when the landing module
    // is refused.
    if (landing == QLatin1String("inicio") || landing == QLatin1String("configuracion") || esTitular)
        return landing;
    return module_access_detail::moduleAllowed(grantedIds, landing) ? landing : kLandingModuleId;
}
