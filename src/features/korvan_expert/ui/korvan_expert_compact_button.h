#pragma once

#include <QPointer>
#include <QWidget>

#include <functional>

class ShellVariantNotifier;
enum class KorvanExpertButtonStyle;

enum class KorvanExpertCompactVariant { chip };

// The help assistant's entry button, placed in screen titles and the shell's
// title bar. It shows the look the user chose for it (pill or IA chip) and
// changes at once when that preference changes; a press opens the chat.
// Whether it is shown at all is up to the view that places it.
class KorvanExpertCompactButton : public QWidget
{
    Q_OBJECT
public:
    explicit KorvanExpertCompactButton(ShellVariantNotifier *preferences,
                                       KorvanExpertCompactVariant variant = KorvanExpertCompactVariant::chip,
                                       QWidget *parent = nullptr);

    KorvanExpertCompactVariant variant() const { return m_variant; }
    // The pill or the chip shown now.
    QWidget *currentButton() const { return m_button; }

private:
    void rebuild();
    void openChat();

    QPointer<ShellVariantNotifier> m_preferences;
    KorvanExpertCompactVariant m_variant;
    QWidget *m_button = nullptr;
    int m_shownStyle = -1;
};
