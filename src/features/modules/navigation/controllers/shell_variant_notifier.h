#pragma once

#include <QObject>
#include <QString>
#include <qcoro/qcorotask.h>

#include <functional>

enum class ShellVariant { classic, modern };
enum class ModernHubFabStyle { orbitGlass, gradientPulse, dash };
enum class KorvanExpertButtonStyle { pill, compact };

// Stored texts of the navigation preferences ("material" is the stored form of dash).
struct ShellVariantX
{
    static ShellVariant fromStorage(const QString &text);
    static QString storageValue(ShellVariant v);
};
struct ModernHubFabStyleX
{
    static ModernHubFabStyle fromStorage(const QString &text);
    static QString storageValue(ModernHubFabStyle v);
};
struct KorvanExpertButtonStyleX
{
    static KorvanExpertButtonStyle fromStorage(const QString &text);
    static QString storageValue(KorvanExpertButtonStyle v);
};

// The user's navigation preferences: which office shell, which bars and
// buttons, and the help-assistant button style. Lives as long as the
// signed-in root.
class ShellVariantNotifier : public QObject
{
    Q_OBJECT
public:
    explicit ShellVariantNotifier(QObject *parent = nullptr);

    ShellVariant variant() const { return m_variant; }
    bool showTitleBreadcrumbBar() const { return m_showTitleBreadcrumbBar; }
    bool showModuleIconsBar() const { return m_showModuleIconsBar; }
    bool showKorvanExpertButton() const { return m_showKorvanExpertButton; }
    ModernHubFabStyle modernHubFabStyle() const { return m_modernHubFabStyle; }
    KorvanExpertButtonStyle korvanExpertButtonStyle() const { return m_korvanExpertButtonStyle; }
    // Module screens draw their own title row only when this is true.
    bool showModuleScreenTitle() const { return m_variant == ShellVariant::modern || !m_showTitleBreadcrumbBar; }

    QCoro::Task<void> load();
    QCoro::Task<void> setVariant(ShellVariant v);
    QCoro::Task<void> setShowTitleBreadcrumbBar(bool show);
    QCoro::Task<void> setShowModuleIconsBar(bool show);
    QCoro::Task<void> setShowKorvanExpertButton(bool show);
    QCoro::Task<void> setModernHubFabStyle(ModernHubFabStyle style);
    QCoro::Task<void> setKorvanExpertButtonStyle(KorvanExpertButtonStyle style);

signals:
    void changed();

private:
    template<typename T, typename Store>
    void update(T &field, T value, Store store);

    ShellVariant m_variant = ShellVariant::classic;
    bool m_showTitleBreadcrumbBar = true;
    bool m_showModuleIconsBar = true;
    bool m_showKorvanExpertButton = true;
    ModernHubFabStyle m_modernHubFabStyle = ModernHubFabStyle::gradientPulse;
    KorvanExpertButtonStyle m_korvanExpertButtonStyle = KorvanExpertButtonStyle::pill;
};

// Keeps a module screen's own title row shown or hidden as the shell asks,
// for as long as `title` lives; `after` runs after each change (for a screen
// that lays itself out again). Without a notifier the title stays as made.
template <typename Title>
void followModuleScreenTitle(const ShellVariantNotifier *variant, Title *title, std::function<void()> after = {})
{
    if (!variant || !title)
        return;
    QObject::connect(variant, &ShellVariantNotifier::changed, title, [variant, title, after = std::move(after)] {
        title->setShowModuleScreenTitle(variant->showModuleScreenTitle());
        if (after)
            after();
    });
}
