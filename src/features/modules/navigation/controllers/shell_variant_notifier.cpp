/*
 * Holds the navigation preferences in memory, reads them from StorageService on load, and writes
 * each one back when a setter changes it. The fromStorage and storageValue pairs translate enum
 * values to stored text, and unknown text falls back to a default instead of failing. Setters go
 * through update, which assigns, stores and then emits changed, so listeners read the new value.
 * The signal carries no detail, so a listener reads back whichever getters it needs.
 */
#include "features/modules/navigation/controllers/shell_variant_notifier.h"

#include "services/storage/storage_service.h"

ShellVariant ShellVariantX::fromStorage(const QString &text)
{
    // Only the exact text "modern" selects the modern shell; empty, unknown or differently cased
    // text gives classic, the same value the member starts with.
    return text == QLatin1String("modern") ? ShellVariant::modern : ShellVariant::classic;
}

QString ShellVariantX::storageValue(ShellVariant v)
{
    return v == ShellVariant::modern ? QStringLiteral("modern") : QStringLiteral("classic");
}

ModernHubFabStyle ModernHubFabStyleX::fromStorage(const QString &text)
{
    // Matching goes through storageValue, so both directions share one set of texts: "material"
    // gives dash, while "dash" matches nothing and ends as gradientPulse. A new style must be
    // added to this list as well as to the switch, or its stored text will not be read back.
    for (const auto style : {ModernHubFabStyle::orbitGlass, ModernHubFabStyle::gradientPulse, ModernHubFabStyle::dash})
        if (storageValue(style) == text)
            return style;
    return ModernHubFabStyle::gradientPulse;
}

QString ModernHubFabStyleX::storageValue(ModernHubFabStyle v)
{
    switch (v) {
    case ModernHubFabStyle::orbitGlass:
        return QStringLiteral("orbit_glass");
    case ModernHubFabStyle::gradientPulse:
        return QStringLiteral("gradient_pulse");
    case ModernHubFabStyle::dash:
        return QStringLiteral("material");
    }
    // Reached only by a value outside the enum; the switch has no default, so compilers can warn
    // when a new enumerator is left out.
    return QStringLiteral("gradient_pulse");
}

KorvanExpertButtonStyle KorvanExpertButtonStyleX::fromStorage(const QString &text)
{
    return text == QLatin1String("compact") ? KorvanExpertButtonStyle::compact : KorvanExpertButtonStyle::pill;
}

QString KorvanExpertButtonStyleX::storageValue(KorvanExpertButtonStyle v)
{
    return v == KorvanExpertButtonStyle::compact ? QStringLiteral("compact") : QStringLiteral("pill");
}

ShellVariantNotifier::ShellVariantNotifier(QObject *parent) : QObject(parent) {}

namespace {
template<typename T>
bool assignIfDifferent(T &field, const T &value)
{
    // The result tells the caller whether anything changed, which decides if a signal is due.
    if (field == value)
        return false;
    field = value;
    return true;
}
} // namespace

QCoro::Task<void> ShellVariantNotifier::load()
{
    bool changedAny = false;
    // The |= operator does not short-circuit, so every preference is read even after an earlier
    // one has changed; || would skip the remaining assignments.
    changedAny |= assignIfDifferent(m_variant, ShellVariantX::fromStorage(StorageService::getShellVariant()));
    changedAny |= assignIfDifferent(m_showTitleBreadcrumbBar, StorageService::getShowTitleBreadcrumbBar());
    changedAny |= assignIfDifferent(m_showModuleIconsBar, StorageService::getShowModuleIconsBar());
    changedAny |= assignIfDifferent(m_showKorvanExpertButton, StorageService::getShowKorvanExpertButton());
    changedAny |= assignIfDifferent(m_modernHubFabStyle, ModernHubFabStyleX::fromStorage(StorageService::getModernHubFabStyle()));
    changedAny |= assignIfDifferent(m_korvanExpertButtonStyle,
                                    KorvanExpertButtonStyleX::fromStorage(StorageService::getKorvanExpertButtonStyle()));
    // One signal covers the whole load, after all six fields are set, so a listener never sees a
    // half-loaded mix. Stored values equal to the current ones emit nothing.
    if (changedAny)
        emit changed();
    co_return;
}

// The preference store answers at once, so each setter stores and notifies
// before it returns; an unchanged value writes nothing and notifies no one.
template<typename T, typename Store>
void ShellVariantNotifier::update(T &field, T value, Store store)
{
    if (!assignIfDifferent(field, value))
        return;
    store(value);
    emit changed();
}

QCoro::Task<void> ShellVariantNotifier::setVariant(ShellVariant v)
{
    // The enum is turned into its stored text here, because update hands the store the typed
    // value. Switching to modern also makes showModuleScreenTitle() true whatever the breadcrumb
    // setting is.
    update(m_variant, v, [](ShellVariant x) { StorageService::setShellVariant(ShellVariantX::storageValue(x)); });
    co_return;
}

QCoro::Task<void> ShellVariantNotifier::setShowTitleBreadcrumbBar(bool show)
{
    // In the classic shell this also flips showModuleScreenTitle(): hiding the bar makes the
    // module screens draw their own title.
    update(m_showTitleBreadcrumbBar, show, &StorageService::setShowTitleBreadcrumbBar);
    co_return;
}

QCoro::Task<void> ShellVariantNotifier::setShowModuleIconsBar(bool show)
{
    update(m_showModuleIconsBar, show, &StorageService::setShowModuleIconsBar);
    co_return;
}

QCoro::Task<void> ShellVariantNotifier::setShowKorvanExpertButton(bool show)
{
    update(m_showKorvanExpertButton, show, &StorageService::setShowKorvanExpertButton);
    co_return;
}

QCoro::Task<void> ShellVariantNotifier::setModernHubFabStyle(ModernHubFabStyle style)
{
    // Choosing dash writes "material", which load turns back into dash.
    update(m_modernHubFabStyle, style,
           [](ModernHubFabStyle x) { StorageService::setModernHubFabStyle(ModernHubFabStyleX::storageValue(x)); });
    co_return;
}

QCoro::Task<void> ShellVariantNotifier::setKorvanExpertButtonStyle(KorvanExpertButtonStyle style)
{
    update(m_korvanExpertButtonStyle, style, [](KorvanExpertButtonStyle x) {
        StorageService::setKorvanExpertButtonStyle(KorvanExpertButtonStyleX::storageValue(x));
    });
    co_return;
}
