#include "features/modules/resultados/ui/resultados_alcance.h"

#include "features/modules/finanzas/finanzas_periodo_store.h"
#include "features/modules/resultados/domain/rentabilidad_vista_reglas.h"
#include "services/session/permissions_notifier.h"

MesesSeleccion mesesDeResultados(const FinanzasPeriodoStore *store, const QString &scope)
{
    if (!store)
        return std::nullopt;
    MesesSeleccion m = store->mesesMultiYyyyMmPara(scope);
    if (m && m->isEmpty())
        return std::nullopt;
    return m;
}

QString firmaAlcanceDe(const PermissionsNotifier *permisos)
{
    if (!permisos)
        return firmaAlcanceEjecutoras(false, std::nullopt);
    const UserPermissions &p = permisos->permissions();
    return firmaAlcanceEjecutoras(p.loaded, p.ejecutorasPermitidas);
}
