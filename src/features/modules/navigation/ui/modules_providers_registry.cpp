#include "features/modules/navigation/ui/modules_providers_registry.h"

#include "features/modules/navigation/providers/modules_providers.h"

// One block per module, outermost first. Each row names how its object is
// made from the objects above it and, for controllers, the first load that
// starts right after creation while an access token is stored, e.g.:
//
//   p.provide<ClientesRepository>([](ModulesProviders &p) {
//       return std::make_unique<ClientesRepository>(
//           std::make_unique<ClientesApi>(p.baseUrl(), p.getToken(), p.getOrgId()));
//   });
//   p.provide<ClientesController>(
//       [](ModulesProviders &p) { return std::make_unique<ClientesController>(p.get<ClientesRepository>()); },
//       [](ClientesController &c) { startDetached(c.refresh(), QStringLiteral("[ClientesController]")); });
void registerModuleProviders(ModulesProviders &providers)
{
    Q_UNUSED(providers);
}
