#pragma once

#include "fake_service.h"
#include "features/modules/navigation/providers/modules_providers.h"
#include "register_test_support.h"
#include "temp_preferences.h"

#include <memory>
#include <type_traits>

// A screen test's login. The fixtures build it as the program does: every
// module's objects registered the way the shell registers them (link
// korvan_test_support_screens), over the fake service, with preferences of the
// test's own. Tests may replace a registration (a shorter limit, a client of
// their own) before the first lookup of its type. A module's screen tested
// without the shell registers only what it reads (provideWithTestLogin).
namespace test_support {

// Nobody is signed in: no token is stored and the providers are not loaded,
// so no controller starts its first load on its own.
struct ProgramProvidersFixture
{
    ProgramProvidersFixture();
    ~ProgramProvidersFixture();
    ProgramProvidersFixture(const ProgramProvidersFixture &) = delete;
    ProgramProvidersFixture &operator=(const ProgramProvidersFixture &) = delete;

    TempPreferences prefs;
    FakeService service;
    ModulesProviders providers;
};

// Signed in: fresh stores holding an access token ("acc"), read by the
// providers, so each controller starts its first load when it is first made.
struct SignedInScreenFixture : ProgramProvidersFixture
{
    SignedInScreenFixture();
};

// For a module's screen tested without the shell: only the objects it reads,
// signed in with the test login. Registers the repository over its client at
// `base` and, when one is named, the controller over that repository.
template<typename Api, typename Repository, typename Controller = void>
void provideWithTestLogin(ModulesProviders &providers, const QString &base)
{
    providers.provide<Repository>([base](ModulesProviders &) {
        return std::make_unique<Repository>(std::make_unique<Api>(base, registerTestToken(), registerTestOrgId()));
    });
    if constexpr (!std::is_void_v<Controller>)
        providers.provide<Controller>([](ModulesProviders &p) { return std::make_unique<Controller>(p.get<Repository>()); });
}

} // namespace test_support
