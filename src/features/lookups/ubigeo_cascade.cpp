/*
 * Loads and holds the three dependent name lists and the choice made in each. Every fetch runs
 * through load(), which marks the list as loading, waits under the deadline, and takes the answer
 * only if the list's generation is still the one it started with. Choosing a department or
 * province stores the name first, then starts the next load detached; chooseAll() awaits its two
 * loads in turn. Observers learn of a load's start and of an outcome taken through changed().
 */
#include "features/lookups/ubigeo_cascade.h"

#include "core/async/async.h"
#include "core/async/alive_guard.h"

namespace {

QString timeoutText(UbigeoCascade::Level level)
{
    switch (level) {
    case UbigeoCascade::Level::departamento:
        return QStringLiteral("La carga de departamentos se demoró demasiado (timeout).");
    case UbigeoCascade::Level::provincia:
        return QStringLiteral("La carga de provincias se demoró demasiado (timeout).");
    case UbigeoCascade::Level::distrito:
        break;
    }
    return QStringLiteral("La carga de distritos se demoró demasiado (timeout).");
}

// A list load nobody waits for; its outcome lives in the cascade's state.
QCoro::Task<void> ignoreResult(QCoro::Task<bool> load)
{
    co_await std::move(load);
}

} // namespace

UbigeoCascade::UbigeoCascade(Catalogue catalogue, Options options, QObject *parent)
    : QObject(parent)
    , m_catalogue(std::move(catalogue))
    , m_options(options)
{
}

int UbigeoCascade::chosenCount() const
{
    int count = 0;
    // Blank names do not count: "LIMA", "  " and no choice give 1.
    for (const List &list : m_lists)
        count += list.chosen && !list.chosen->trimmed().isEmpty() ? 1 : 0;
    return count;
}

void UbigeoCascade::setChosen(std::optional<QString> departamento, std::optional<QString> provincia,
                              std::optional<QString> distrito)
{
    at(Level::departamento).chosen = std::move(departamento);
    at(Level::provincia).chosen = std::move(provincia);
    at(Level::distrito).chosen = std::move(distrito);
    emit changed();
}

void UbigeoCascade::setDepartamentos(const QStringList &names)
{
    List &list = at(Level::departamento);
    // Makes a department load still under way stale, so its answer cannot replace these names;
    // loading is reset here because that load will no longer do it.
    ++list.generation;
    list.names = names;
    list.loading = false;
    list.failed = false;
    emit changed();
}

void UbigeoCascade::clearFrom(Level level)
{
    for (size_t i = size_t(level); i < m_lists.size(); ++i)
        m_lists[i].chosen.reset();
}

QCoro::Task<bool> UbigeoCascade::loadDepartamentos()
{
    return load(Level::departamento, QString(), QString());
}

QCoro::Task<bool> UbigeoCascade::loadProvincias(bool keepChoices)
{
    if (!keepChoices)
        clearFrom(Level::provincia);
    return load(Level::provincia, chosen(Level::departamento).value_or(QString()), QString());
}

QCoro::Task<bool> UbigeoCascade::loadDistritos(bool keepChoices)
{
    if (!keepChoices)
        clearFrom(Level::distrito);
    return load(Level::distrito, chosen(Level::departamento).value_or(QString()),
                chosen(Level::provincia).value_or(QString()));
}

QCoro::Task<bool> UbigeoCascade::load(Level level, QString departamento, QString provincia)
{
    const AliveGuard alive(this);
    List &list = at(level);
    // With LIMA's provinces loading as generation 1, choosing CUSCO starts 2; the late LIMA answer
    // then finds 1 != 2 and is dropped.
    const int generation = ++list.generation;
    list.loading = true;
    list.failed = false;
    list.names.clear();
    // The lists below belong to what is loading now: any answer for them is stale.
    for (size_t i = size_t(level) + 1; i < m_lists.size(); ++i) {
        ++m_lists[i].generation;
        m_lists[i].names.clear();
        m_lists[i].loading = false;
    }
    emit changed();

    // The request owns copies of the fetcher and the names, so it does not refer back to this
    // cascade.
    std::function<QCoro::Task<QStringList>()> request;
    if (level == Level::departamento)
        request = m_catalogue.departamentos;
    else if (level == Level::provincia)
        request = [fetch = m_catalogue.provincias, departamento] { return fetch(departamento); };
    else
        request = [fetch = m_catalogue.distritos, departamento, provincia] { return fetch(departamento, provincia); };

    std::optional<QStringList> names;
    try {
        QCoro::Task<QStringList> fetching = withTimeout(request, m_options.deadline, timeoutText(level));
        names = co_await std::move(fetching);
    } catch (...) {
        names.reset();
    }
    // alive is tested first: once the cascade is gone, its members must not be read.
    if (!alive || m_stopped || generation != at(level).generation)
        co_return false;
    List &now = at(level);
    now.loading = false;
    now.failed = !names;
    now.names = names.value_or(QStringList());
    // Names are compared exactly, case included. A failed load keeps the choice, since it says
    // nothing about what is listed; an empty list that arrived clears it.
    if (names && m_options.unlisted == Unlisted::clear && now.chosen && !names->contains(*now.chosen))
        clearFrom(level);
    emit changed();
    co_return names.has_value();
}

void UbigeoCascade::chooseDepartamento(const QString &name)
{
    // Set before the load, which reads the chosen department to ask for its provinces.
    at(Level::departamento).chosen = name;
    startDetached(ignoreResult(loadProvincias(false)), QStringLiteral("[UbigeoCascade]"));
}

void UbigeoCascade::chooseProvincia(const QString &name)
{
    at(Level::provincia).chosen = name;
    startDetached(ignoreResult(loadDistritos(false)), QStringLiteral("[UbigeoCascade]"));
}

void UbigeoCascade::chooseDistrito(const QString &name)
{
    at(Level::distrito).chosen = name;
    emit changed();
}

QCoro::Task<void> UbigeoCascade::chooseAll(QString departamento, QString provincia, QString distrito)
{
    const AliveGuard alive(this);
    at(Level::departamento).chosen = departamento;
    at(Level::provincia).chosen = provincia;
    at(Level::distrito).chosen = distrito;
    // The number loadProvincias() is about to assign: from 4 it expects 5, and a department chosen
    // meanwhile makes it 6, so the districts are left to that choice.
    const int generation = at(Level::provincia).generation + 1;
    co_await loadProvincias(true);
    // A choice made meanwhile started its own loads.
    if (!alive || m_stopped || at(Level::provincia).generation != generation || !at(Level::provincia).chosen)
        co_return;
    // Also reached when the province load failed, because the chosen province is kept then.
    co_await loadDistritos(true);
}
