/*
 * Builds the login fixtures in two steps: the base constructor registers the modules, then the
 * derived one prepares the session.
 */
#include "signed_in_screen_fixture.h"

#include "app/shell/modules_providers_registry.h"
#include "fake_secure_store.h"
#include "services/storage/storage_service.h"
#include "task_runner.h"

#include <memory>
#include <optional>

namespace test_support {

ProgramProvidersFixture::ProgramProvidersFixture()
    : providers(service.baseUrl())
{
    registerModuleProviders(providers);
}

ProgramProvidersFixture::~ProgramProvidersFixture() = default;

SignedInScreenFixture::SignedInScreenFixture()
{
    // The order matters: backend first, then the token, and the load last, so that it finds the
    // token stored.
    StorageService::setSecureBackend(std::make_shared<FakeSecureStore>());
    StorageService::resetMemoryForTests();
    runTask(StorageService::saveTokens(QStringLiteral("acc"), std::nullopt, false));
    runTask(providers.load());
}

} // namespace test_support
