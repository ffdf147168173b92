/*
 * Holds one button in a layout without margins and swaps it for another when the preferred style
 * changes. The constructor and the preference signal both go through the same rebuild, and either
 * button opens the chat sheet when pressed.
 */
#include "features/korvan_expert/ui/korvan_expert_compact_button.h"

#include "core/async/async.h"
#include "features/korvan_expert/ui/korvan_expert_marks.h"
#include "features/korvan_expert/ui/korvan_expert_sheet.h"
#include "features/modules/navigation/controllers/shell_variant_notifier.h"

#include <QHBoxLayout>

KorvanExpertCompactButton::KorvanExpertCompactButton(ShellVariantNotifier *preferences,
                                                     KorvanExpertCompactVariant variant, QWidget *parent)
    : QWidget(parent)
    , m_preferences(preferences)
    , m_variant(variant)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    if (preferences)
        connect(preferences, &ShellVariantNotifier::changed, this, [this] { rebuild(); });
    rebuild();
}

void KorvanExpertCompactButton::rebuild()
{
    const KorvanExpertButtonStyle style =
        m_preferences ? m_preferences->korvanExpertButtonStyle() : KorvanExpertButtonStyle::pill;
    // A call that finds the same style keeps the button. m_button starts as null, so the
    // constructor's call always gets through.
    if (m_button && m_shownStyle == int(style))
        return;
    m_shownStyle = int(style);
    // Deleting the old button also takes it out of the layout. On the first run the pointer is
    // null and delete does nothing.
    delete m_button;
    auto press = [this] { openChat(); };
    m_button = style == KorvanExpertButtonStyle::compact ? createKorvanExpertIaChip(press, this)
                                                         : createKorvanExpertFabButton(press, this);
    layout()->addWidget(m_button);
    updateGeometry();
}

void KorvanExpertCompactButton::openChat()
{
    startDetached(KorvanExpertSheet::show(this), QStringLiteral("[KorvanExpert]"));
}
