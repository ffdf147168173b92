/*
 * Keeps the current region settings in memory, stores them through AjustesLocalizacionService and
 * announces changes with changed(). Both load() and apply() await the service first and touch
 * m_current only afterwards, so a failed save leaves the old value in place. One notifier can be
 * registered for the whole program; registering it also installs the provider through which the
 * core formatters read its value.
 */
#include "features/modules/ajustes/controllers/ajustes_localizacion_notifier.h"

#include "core/async/alive_guard.h"
#include "core/formatting/region_format.h"
#include "features/modules/ajustes/services/ajustes_localizacion_service.h"

#include <QPointer>

#include <stdexcept>

namespace {
// The QPointer turns null by itself when the notifier is deleted, so a forgotten clearInstance()
// leaves no dangling pointer.
QPointer<AjustesLocalizacionNotifier> &programWide()
{
    static QPointer<AjustesLocalizacionNotifier> holder;
    return holder;
}

// What the core formatters read: the program-wide notifier's current value.
std::optional<RegionFormat> programWideRegionFormat()
{
    // Without a live notifier, or before its first value, the answer is none, and data() with its
    // exception is avoided.
    const AjustesLocalizacionNotifier *notifier = programWide().data();
    if (!notifier || !notifier->current())
        return std::nullopt;
    const AjustesLocalizacion &value = *notifier->current();
    return RegionFormat{value.currencyCode(), value.currencyDisplayMode(), value.timezone(), value.localeTag()};
}
} // namespace

AjustesLocalizacionNotifier::AjustesLocalizacionNotifier(QObject *parent)
    : QObject(parent)
{
}

const AjustesLocalizacion &AjustesLocalizacionNotifier::data() const
{
    if (!m_current)
        throw std::logic_error("AjustesLocalizacionNotifier: load() no se ha completado.");
    return *m_current;
}

QCoro::Task<void> AjustesLocalizacionNotifier::load()
{
    // The notifier can be destroyed while the coroutine is suspended, so the guard must be checked
    // after the await and before any member is used.
    const AliveGuard alive(this);
    AjustesLocalizacion stored = co_await AjustesLocalizacionService::load();
    if (!alive)
        co_return;
    if (m_current && *m_current == stored)
        co_return;
    m_current = std::move(stored);
    emit changed();
}

// The value is taken by copy because it is used again after the await, when a caller's own object
// could be gone.
QCoro::Task<void> AjustesLocalizacionNotifier::apply(AjustesLocalizacion value)
{
    const AliveGuard alive(this);
    co_await AjustesLocalizacionService::save(value);
    if (!alive)
        co_return;
    m_current = std::move(value);
    emit changed();
}

AjustesLocalizacionNotifier *AjustesLocalizacionNotifier::instance()
{
    return programWide().data();
}

void AjustesLocalizacionNotifier::setInstance(AjustesLocalizacionNotifier *notifier)
{
    programWide() = notifier;
    setRegionFormatProvider(notifier ? RegionFormatProvider(programWideRegionFormat) : RegionFormatProvider());
}

void AjustesLocalizacionNotifier::clearInstance(AjustesLocalizacionNotifier *notifier)
{
    // An owner that clears late must not remove a newer registration. The pointer and the
    // formatter provider are dropped together.
    if (programWide() == notifier) {
        programWide().clear();
        setRegionFormatProvider({});
    }
}

QCoro::Task<void> syncLocalizacionFromMeMap(AjustesLocalizacionNotifier &notifier, QJsonObject me)
{
    const std::optional<AjustesLocalizacion> value = ajustesLocalizacionFromMe(me);
    if (!value)
        co_return;
    co_await notifier.apply(*value);
}
