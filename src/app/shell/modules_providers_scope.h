#pragma once

#include <QWidget>

#include <functional>

class ModulesProviders;
class QStackedLayout;

// The view that owns the login's ModulesProviders: an empty box until the
// stored tokens have been read, then the child built over the providers.
class ModulesProvidersScope : public QWidget
{
    Q_OBJECT
public:
    using ChildBuilder = std::function<QWidget *(ModulesProviders &)>;

    // Registers every module's objects; `baseUrl` empty means the service's.
    explicit ModulesProvidersScope(ChildBuilder buildChild, QString baseUrl = {}, QWidget *parent = nullptr);
    ~ModulesProvidersScope() override;

    ModulesProviders &providers() const { return *m_providers; }
    // Null until the tokens have been read.
    QWidget *child() const { return m_child; }

signals:
    void childBuilt();

private:
    void buildChild();

    ChildBuilder m_buildChild;
    ModulesProviders *m_providers;
    QStackedLayout *m_stack;
    QWidget *m_child = nullptr;
};
