#pragma once

#include "fake_service.h"
#include "features/modules/navigation/providers/modules_providers.h"
#include "temp_preferences.h"

// A screen's test environment as the program builds it: every module's
// objects registered the way the shell registers them, over the fake service,
// with preferences of the test's own. Tests may replace a registration (a
// shorter limit, a client of their own) before the first lookup of its type.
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

} // namespace test_support
