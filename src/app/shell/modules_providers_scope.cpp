/*
 * Registers the module factories, starts reading the stored tokens and, when loadedChanged
 * arrives, builds the child over the providers and shows it in place of an empty page.
 */
#include "app/shell/modules_providers_scope.h"

#include "core/async/async.h"
#include "features/modules/navigation/providers/modules_providers.h"
#include "app/shell/modules_providers_registry.h"

#include <QPointer>
#include <QStackedLayout>

ModulesProvidersScope::ModulesProvidersScope(ChildBuilder buildChild, QString baseUrl, QWidget *parent)
    : QWidget(parent)
    , m_buildChild(std::move(buildChild))
    , m_providers(new ModulesProviders(std::move(baseUrl), this))
    , m_stack(new QStackedLayout(this))
{
    setObjectName(QStringLiteral("ModulesProvidersScope"));
    m_stack->addWidget(new QWidget(this));
    registerModuleProviders(*m_providers);
    // Connected before the load starts, so a load that finishes without suspending still builds
    // the child.
    connect(m_providers, &ModulesProviders::loadedChanged, this, &ModulesProvidersScope::buildChild);
    startDetached(m_providers->load(), QStringLiteral("[ModulesProviders]"));
}

ModulesProvidersScope::~ModulesProvidersScope()
{
    // The screens go before the objects they watch.
    delete m_child;
    m_child = nullptr;
}

void ModulesProvidersScope::buildChild()
{
    // A further loadedChanged leaves the first child in place.
    if (m_child || !m_buildChild)
        return;
    m_child = m_buildChild(*m_providers);
    m_stack->addWidget(m_child);
    m_stack->setCurrentWidget(m_child);
    emit childBuilt();
}
