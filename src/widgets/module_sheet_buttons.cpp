/*
 * Gives push buttons their size, shape and colours through a style variant plus a style sheet of
 * their own, and assembles the footer row of a sheet from such buttons. setStyleSheet replaces the
 * sheet a button had, so a style function writes its whole rule at once and the last one applied
 * wins. Sheets that carry theme colours are built in a followKorvanTheme callback, because the
 * colours are baked into the text and must be rebuilt for another theme. The two button classes
 * with a busy state route setters, resizes and theme changes through refresh(), which hands their
 * state to showBusyRingOverIcon.
 */
#include "widgets/module_sheet_buttons.h"

#include "theme/korvan_style_hooks.h"
#include "theme/korvan_theme.h"
#include "theme/korvan_theme_binding.h"
#include "theme/material_icons.h"
#include "widgets/circular_progress_indicator.h"
#include "widgets/fixed_height_keeper.h"

#include "theme/korvan_color_scheme.h"

#include <QEvent>
#include <QHBoxLayout>

namespace {

using korvan_color::cssColor;

// Takes the horizontal inset first, but CSS padding lists the vertical one first, hence the order
// of the arg() calls: (18, 15, 14) gives "padding: 15px 18px; border-radius: 14px". A second call
// replaces the first sheet entirely.
void shapeButton(QPushButton *button, int horizontal, int vertical, int radius)
{
    // Only the shape: colours stay with the application style sheet.
    button->setStyleSheet(QStringLiteral("QPushButton { padding: %1px %2px; border-radius: %3px; }")
                              .arg(vertical)
                              .arg(horizontal)
                              .arg(radius));
}

// Style sheets take whole pixels; points keep fractional text sizes.
QString fontRule(const QWidget *context, const KorvanTextStyle &style)
{
    // The font must be sized in points: Qt reports pointSizeF() as -1 for one sized in pixels. A
    // size of 10.5 is written as "10.500pt".
    const QFont f = style.font(context);
    return QStringLiteral("font-size: %1pt; font-weight: %2;").arg(f.pointSizeF(), 0, 'f', 3).arg(style.weight);
}

} // namespace

void applyModuleSaveFilledButtonStyle(QPushButton *button)
{
    setKorvanStyleVariant(button, KorvanStyleVariant::filledButton);
    shapeButton(button, 18, 15, 14);
    // Unlike a style-sheet minimum, this one covers the whole button, padding included.
    button->setMinimumSize(64, 54);
}

void applySheetFooterPlainTextButtonStyle(QPushButton *button)
{
    setKorvanStyleVariant(button, KorvanStyleVariant::textButton);
    shapeButton(button, 0, 14, 12);
}

void applySheetFooterPrimaryFilledButtonStyle(QPushButton *button)
{
    setKorvanStyleVariant(button, KorvanStyleVariant::filledButton);
    shapeButton(button, 0, 14, 12);
}

void applySheetFooterPlainOutlinedTextButtonStyle(QPushButton *button)
{
    setKorvanStyleVariant(button, KorvanStyleVariant::textButton);
    // Padding and radius are repeated here instead of coming from shapeButton, since a separate
    // call for the outline would wipe them out.
    followKorvanTheme(button, [button] {
        const QColor outline = korvan_color::withAlpha(KorvanTheme::of(button).scheme.outline, 0.28);
        button->setStyleSheet(QStringLiteral("QPushButton { padding: 14px 22px; border-radius: 12px; border: 1px solid %1; }")
                                  .arg(cssColor(outline)));
    });
}

namespace {

// `box` holds the padding and minimum height in which the two uploader variants differ. It is
// captured by value because the callback outlives this call, and it goes into the same sheet as
// the colours so that a theme change keeps the geometry.
void applyUploaderLook(QPushButton *button, const QString &box)
{
    button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    followKorvanTheme(button, [button, box] {
        using korvan_color::withAlpha;
        const bool dark = KorvanTheme::isDark(button);
        const KorvanColorScheme s = KorvanTheme::of(button).scheme;
        // The idle and disabled borders share this base: a fixed light tone on dark themes, the
        // scheme's outlineVariant on light ones. The disabled border is the same tone at 0.35.
        const QColor base = dark ? QColor(0xFFF8FAFC) : s.outlineVariant;
        const QColor active = withAlpha(s.accent(), dark ? 0.8 : 0.65);
        const QColor idle = withAlpha(base, dark ? 0.8 : 1.0);
        // Later rules win, so the disabled look, tried first, comes last. The 1.4
        // and 1.8 widths draw as whole pixels: 1 and 2. The minimum height counts
        // without the border: 54 + 2 × 1 = 56.
        button->setStyleSheet(
            QStringLiteral("QPushButton { background-color: transparent; color: %1; border: 1px solid %2;"
                           " border-radius: 14px; %7 }"
                           "QPushButton:hover, QPushButton:focus { border: 2px solid %3; }"
                           "QPushButton:pressed { border: 2px solid %3; background-color: %4; }"
                           "QPushButton:disabled { color: %5; border: 1px solid %6; background-color: transparent; }")
                .arg(cssColor(s.onSurface), cssColor(idle), cssColor(active), cssColor(withAlpha(s.accent(), 0.12)),
                     cssColor(withAlpha(s.onSurfaceVariant, 0.55)), cssColor(withAlpha(base, 0.35)), box));
    });
}

} // namespace

void applyUploaderButtonStyle(QPushButton *button)
{
    applyUploaderLook(button, QStringLiteral("padding: 0px 16px; min-height: 54px;"));
}

void applyUploaderCompactButtonStyle(QPushButton *button)
{
    // The zero minimum height leaves the height to the caller.
    applyUploaderLook(button, QStringLiteral("padding: 0px 12px; min-height: 0px;"));
}

QIcon tertiaryTrashStandardIcon(const QWidget *context)
{
    return MaterialIcons::icon(QStringLiteral("delete_outline"), KorvanTheme::of(context).scheme.accent());
}

void applyTertiaryTrashFootnoteButtonStyle(QPushButton *button)
{
    setKorvanStyleVariant(button, KorvanStyleVariant::textButton);
    button->setIconSize(QSize(18, 18));
    // Maximum lets the button shrink but not grow past its size hint, so it stays as wide as its
    // icon and text in a wide form.
    button->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    followKorvanTheme(button, [button] {
        const KorvanThemeData t = KorvanTheme::of(button);
        // The icon is drawn in a theme colour as well, so it is renewed together with the sheet.
        button->setIcon(tertiaryTrashStandardIcon(button));
        button->setStyleSheet(QStringLiteral("QPushButton { color: %1; padding: 8px; min-height: 20px; background: transparent;"
                                             " border: none; %2 }")
                                  .arg(cssColor(KorvanTheme::tertiaryTrashActionColor(button)),
                                       fontRule(button, t.text.bodySmall.withWeight(400))));
    });
}

// The sheet's minimums exclude padding and border: 26 + 2 × 18 + 2 × 1 = 64 wide and 22 + 2 × 15 +
// 2 × 1 = 54 high.
void applyEmpresaSectionSecondaryActionStyle(QPushButton *button)
{
    setKorvanStyleVariant(button, KorvanStyleVariant::outlinedButton);
    followKorvanTheme(button, [button] {
        const KorvanColorScheme s = KorvanTheme::of(button).scheme;
        button->setStyleSheet(QStringLiteral("QPushButton { padding: 15px 18px; border-radius: 14px; border: 1px solid %1;"
                                             " color: %2; min-width: 26px; min-height: 22px; }")
                                  .arg(cssColor(s.outlineVariant), cssColor(s.onSurface)));
    });
}

void applyServiciosFlowChoiceSegmentStyle(QPushButton *segment)
{
    // Colours, borders and corners stay with the theme's segment look; only the sizes are set.
    setKorvanStyleVariant(segment, KorvanStyleVariant::segment);
    // Lets a segment hold the checked state that marks the choice; keeping a single segment
    // checked is up to the caller.
    segment->setCheckable(true);
    segment->setIconSize(QSize(20, 20));
    // Style-sheet minimums count without padding and border: 64 × 56 overall.
    segment->setStyleSheet(QStringLiteral("QPushButton { padding: 16px; min-width: 30px; min-height: 22px; }"));
}

void applyServiciosPrimaryPill(QPushButton *button, bool compact)
{
    button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    button->setMinimumHeight(compact ? 40 : 48);
    followKorvanTheme(button, [button, compact] {
        const bool dark = KorvanTheme::isDark(button);
        const KorvanThemeData t = KorvanTheme::of(button);
        const KorvanColorScheme &s = t.scheme;
        // Hover, press and focus share one fill: a thin layer of onPrimary laid over primary,
        // slightly stronger on dark themes.
        const QColor overlay = korvan_color::compositeOver(korvan_color::withAlpha(s.onPrimary, dark ? 0.12 : 0.10), s.primary);
        const KorvanTextStyle text = compact ? t.text.labelMedium.withWeight(600) : t.text.labelLarge.withWeight(900);
        // Each arg() call fills the lowest markers still left, so the three calls must keep this
        // order: %1 to %3, then %4, then %5 and %6. The disabled rule reuses %1 and %2 to keep the
        // normal colours.
        button->setStyleSheet(QStringLiteral("QPushButton { background-color: %1; color: %2; border: none; border-radius: 16px;"
                                             " padding: %3; min-height: %4px; %5 }"
                                             "QPushButton:hover, QPushButton:pressed, QPushButton:focus { background-color: %6; }"
                                             "QPushButton:disabled { background-color: %1; color: %2; }")
                                  .arg(cssColor(s.primary), cssColor(s.onPrimary),
                                       compact ? QStringLiteral("8px 12px") : QStringLiteral("12px 16px"))
                                  .arg(compact ? 40 - 16 : 48 - 24)
                                  .arg(fontRule(button, text), cssColor(overlay)));
    });
}

// Places the ring by the button's current width, height, font and text, so callers set the text
// first and call again after a resize. With a 200 × 54 button, a ring of 22 and a text 60 wide,
// the content is 22 + 8 + 60 = 90 wide and the ring goes to x = (200 - 90) / 2 = 55, y = (54 - 22)
// / 2 = 16.
void showBusyRingOverIcon(QPushButton *button, CircularProgressIndicator *ring, bool busy, const QIcon &icon,
                          int iconSize, const QColor &ringColor)
{
    if (busy) {
        const int d = ring->sizeHint().width();
        QPixmap blank(d, d);
        blank.fill(Qt::transparent);
        button->setIconSize(QSize(d, d));
        button->setIcon(QIcon(blank));
        ring->setColor(ringColor);
        // Centred with the text as the style centres an icon and its label, 8 apart.
        const int contentWidth = d + 8 + button->fontMetrics().horizontalAdvance(button->text());
        ring->move((button->width() - contentWidth) / 2, (button->height() - d) / 2);
    } else {
        // The busy branch changed both the icon and its size, so both are put back.
        button->setIconSize(QSize(iconSize, iconSize));
        button->setIcon(icon);
    }
    ring->setVisible(busy);
}

BusyIconButton::BusyIconButton(const QString &iconName, const QString &text, QWidget *parent)
    : QPushButton(text, parent)
    , m_iconName(iconName)
    , m_spinner(new CircularProgressIndicator(20, 2.5, this))
{
    m_spinner->hide();
    // The ring is a child lying on top of the button; without this it would take the mouse events
    // over its area.
    m_spinner->setAttribute(Qt::WA_TransparentForMouseEvents);
    followKorvanTheme(this, [this] { refresh(); });
}

// Sets the enabled state outright: setBusy(false) enables the button, so a caller with another
// reason to keep it disabled has to disable it again afterwards.
void BusyIconButton::setBusy(bool busy)
{
    m_busy = busy;
    setEnabled(!busy);
    refresh();
}

void BusyIconButton::setIconName(const QString &iconName)
{
    m_iconName = iconName;
    refresh();
}

// The ring is placed by hand, not by a layout, so a new size needs a new position.
void BusyIconButton::resizeEvent(QResizeEvent *event)
{
    QPushButton::resizeEvent(event);
    refresh();
}

// Refreshes and then passes the event on, so the normal handling still takes place. The type is
// tested before the cast, which is valid for DynamicPropertyChange alone. StyleChange matters
// because iconColor() also depends on whether the button has its own sheet.
bool BusyIconButton::event(QEvent *event)
{
    // The variant or an own style sheet often comes after construction: the icon follows the new fill.
    if ((event->type() == QEvent::DynamicPropertyChange
         && static_cast<QDynamicPropertyChangeEvent *>(event)->propertyName() == KorvanStyleVariant::property)
        || event->type() == QEvent::StyleChange)
        refresh();
    return QPushButton::event(event);
}

QColor BusyIconButton::iconColor() const
{
    const KorvanThemeData t = KorvanTheme::of(this);
    // Where the application style fills the button in primary (the filled look, and the
    // elevated one of a button without a variant or a style sheet of its own), the icon
    // takes the colour on the fill, as the label does; elsewhere the primary colour.
    const QString variant = property(KorvanStyleVariant::property).toString();
    // Without a valid foreground in the theme's filled style, onPrimary stands in.
    if (variant == QLatin1String(KorvanStyleVariant::filledButton))
        return t.filledButton && t.filledButton->foreground.isValid() ? t.filledButton->foreground : t.scheme.onPrimary;
    if (variant.isEmpty() && styleSheet().isEmpty() && t.elevatedButton.background.isValid()
        && t.elevatedButton.foreground.isValid())
        return t.elevatedButton.foreground;
    return t.scheme.primary;
}

void BusyIconButton::refresh()
{
    // Busy, the button is disabled and loses its fill: the ring stays in the primary colour.
    showBusyRingOverIcon(this, m_spinner, m_busy, m_busy ? QIcon() : MaterialIcons::icon(m_iconName, iconColor()), 20,
                         KorvanTheme::of(this).scheme.primary);
}

// The button is the parent and so owns the elider: it can be created without keeping the pointer,
// and m_button stays valid for its lifetime. The body uses m_label because `label` has been moved
// from.
ButtonLabelElider::ButtonLabelElider(QPushButton *button, QString label, int padding)
    : QObject(button)
    , m_button(button)
    , m_label(std::move(label))
    , m_padding(padding)
{
    button->setAccessibleName(m_label);
    button->installEventFilter(this);
    place();
}

// Observes without consuming: the button still handles the event. A resize is delivered after the
// geometry has changed, so place() reads the new width.
bool ButtonLabelElider::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_button && (event->type() == QEvent::Resize || event->type() == QEvent::FontChange))
        place();
    return QObject::eventFilter(watched, event);
}

// Works from the stored full label, so a widened button regains its text; a text set directly on
// the button is overwritten at the next resize or font change. At 200 wide with a 20 px icon and
// the default padding of 56, 124 remain for the text. With no room at all the full label is set.
void ButtonLabelElider::place()
{
    // Room for the icon, its gap and the style's padding.
    const int room = m_button->width() - m_button->iconSize().width() - m_padding;
    m_button->setText(room > 0 ? m_button->fontMetrics().elidedText(m_label, Qt::ElideRight, room) : m_label);
}

ModuleMasterSheetSaveButton::ModuleMasterSheetSaveButton(QWidget *parent)
    : QPushButton(parent)
    , m_spinner(new CircularProgressIndicator(22, 2.0, this))
{
    applyModuleSaveFilledButtonStyle(this);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_spinner->hide();
    // Connected once; the handler looks up m_action at click time, so setAction() needs no
    // reconnecting.
    connect(this, &QPushButton::clicked, this, [this] {
        if (m_action)
            m_action();
    });
    followKorvanTheme(this, [this] { refresh(); });
}

void ModuleMasterSheetSaveButton::setBusy(bool busy)
{
    m_busy = busy;
    refresh();
}

void ModuleMasterSheetSaveButton::setAction(std::function<void()> action)
{
    m_action = std::move(action);
    refresh();
}

void ModuleMasterSheetSaveButton::setIconName(const QString &iconName)
{
    m_iconName = iconName;
    refresh();
}

void ModuleMasterSheetSaveButton::setLabel(const QString &label)
{
    m_label = label;
    refresh();
}

void ModuleMasterSheetSaveButton::setLoadingLabel(const QString &loadingLabel)
{
    m_loadingLabel = loadingLabel;
    refresh();
}

// Enabling follows the action alone, and m_busy changes just the label and the icon. A caller that
// wants no clicks while saving therefore passes an empty action too. The text is set before the
// ring is placed, because the position depends on the text's width.
void ModuleMasterSheetSaveButton::refresh()
{
    const QColor onPrimary = KorvanTheme::of(this).scheme.onPrimary;
    setEnabled(bool(m_action));
    setText(m_busy ? m_loadingLabel : m_label);
    showBusyRingOverIcon(this, m_spinner, m_busy, m_busy ? QIcon() : MaterialIcons::icon(m_iconName, onPrimary), 22,
                         onPrimary);
}

void ModuleMasterSheetSaveButton::resizeEvent(QResizeEvent *event)
{
    QPushButton::resizeEvent(event);
    refresh();
}

// The button becomes a child of `context`. The order of the setters is free, since each one
// refreshes from the whole state; an empty `action` leaves the button disabled.
ModuleMasterSheetSaveButton *moduleMasterSheetSaveButton(QWidget *context, bool busy, std::function<void()> action,
                                                         const QString &icon, const QString &label,
                                                         const QString &loadingLabel)
{
    auto *button = new ModuleMasterSheetSaveButton(context);
    button->setIconName(icon);
    button->setLabel(label);
    button->setLoadingLabel(loadingLabel);
    button->setAction(std::move(action));
    button->setBusy(busy);
    return button;
}

// Both `cancel` and `primary` may be empty: the cancel button then does nothing on click, or fills
// the row by itself. The layout makes `primary` a child of the row, which owns it from then on.
QWidget *sheetFooterCancelPrimaryRow(std::function<void()> cancel, QWidget *primary, const QString &cancelLabel,
                                     std::optional<int> height, QWidget *parent)
{
    auto *row = new QWidget(parent);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    auto *cancelButton = new QPushButton(cancelLabel, row);
    cancelButton->setObjectName(QStringLiteral("sheetFooterCancel"));
    applySheetFooterPlainTextButtonStyle(cancelButton);
    QObject::connect(cancelButton, &QPushButton::clicked, row, [cancel] {
        if (cancel)
            cancel();
    });
    if (height) {
        setKorvanStyleVariant(cancelButton, KorvanStyleVariant::textButton);
        // Replaces the footer padding of 14 above and below with none, so that the padding does
        // not compete with the given height; 12 on either side keeps the text off the edges.
        shapeButton(cancelButton, 12, 0, 12);
        cancelButton->setMinimumSize(0, 0);
        keepFixedHeight(cancelButton, *height);
        if (primary)
            keepFixedHeight(primary, *height);
    }
    // Ignored drops the width hints, so the stretch factors alone divide the row: at 312 wide, 300
    // remain after the gap, 100 for cancel and 200 for the primary view. The vertical policy is
    // read back so that the height setup above survives.
    cancelButton->setSizePolicy(QSizePolicy::Ignored, cancelButton->sizePolicy().verticalPolicy());
    layout->addWidget(cancelButton, 1);
    if (primary) {
        primary->setSizePolicy(QSizePolicy::Ignored, primary->sizePolicy().verticalPolicy());
        layout->addWidget(primary, 2);
    }
    return row;
}
