/*
 * Builds the standard pieces of a module's screen: the title row with its badge, the wide create
 * button, and the round icon of an empty state. KorvanModuleViews holds the functions that create
 * them, and also the styles, colours and insets derived from the theme, which the widgets here ask
 * for with themselves as context. The title lays itself out again when the window is resized,
 * because its insets depend on the window. The create button keeps its loading flag, enabled state
 * and spinner in step through setLoading(), so these should not be changed one by one.
 */
#include "widgets/module_screen_parts.h"

#include "widgets/window_resize_watcher.h"

#include "theme/korvan_color_scheme.h"
#include "theme/korvan_theme.h"
#include "theme/material_icons.h"
#include "widgets/circular_progress_indicator.h"
#include "widgets/elided_text_label.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

using korvan_color::withAlpha;

namespace {

constexpr int kTitleBadgeRadius = 24;
constexpr int kTitleIconSize = 24;
constexpr int kTitleGap = 14;
constexpr int kAssistantGap = 12;

constexpr int kFabHeight = 56;
constexpr int kFabRadius = 16;
constexpr int kFabLeading = 16;
constexpr int kFabTrailing = 20;
constexpr int kFabIconSize = 24;
constexpr int kFabIconGap = 12;
constexpr int kFabSpinnerSize = 22;
constexpr qreal kFabSpinnerStroke = 2.4;

constexpr int kEmptyIconSize = 44;
constexpr int kEmptyIconInset = 28;

// A filled circle with an icon in its middle.
class TitleBadge final : public QWidget
{
public:
    TitleBadge(const QString &icon, QWidget *parent)
        : QWidget(parent)
        , m_icon(icon)
    {
        // The widget is as large as the circle, 48 each way, since paintEvent() fills its whole
        // rectangle.
        setFixedSize(2 * kTitleBadgeRadius, 2 * kTitleBadgeRadius);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const KorvanColorScheme scheme = KorvanTheme::of(this).scheme;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(scheme.primaryContainer);
        painter.drawEllipse(QRectF(rect()));
        const QRectF iconRect(QPointF(0, 0), QSizeF(kTitleIconSize, kTitleIconSize));
        // Moves the icon rectangle from the origin until the centres meet: from 12 to 24, so the
        // icon covers 12 to 36 of the 48.
        MaterialIcons::paint(&painter, iconRect.translated(QRectF(rect()).center() - iconRect.center()), m_icon,
                             scheme.primary);
    }

private:
    QString m_icon;
};

} // namespace

// ---- ModuleScreenTitle

ModuleScreenTitle::ModuleScreenTitle(const QString &icon, const QString &title, bool showModuleScreenTitle,
                                     bool wrapped, QWidget *assistantButton, QWidget *parent)
    : QWidget(parent)
    , m_show(showModuleScreenTitle)
    , m_wrapped(wrapped)
    , m_assistant(assistantButton)
{
    // The row sits in a widget of its own so that relayout() can hide all of it at once while this
    // widget stays in its parent's layout.
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    m_row = new QWidget(this);
    outer->addWidget(m_row);
    m_rowLayout = new QHBoxLayout(m_row);
    m_rowLayout->setSpacing(0);
    m_badge = new TitleBadge(icon, m_row);
    // The style is passed as a function, not as a value, because it depends on the theme of the
    // widget it is asked for.
    m_title = new ElidedTextLabel(title, &KorvanModuleViews::moduleScreenTitleStyle, m_row);
    m_rowLayout->addWidget(m_badge, 0, Qt::AlignVCenter);
    m_rowLayout->addSpacing(kTitleGap);
    m_rowLayout->addWidget(m_title, 1, Qt::AlignVCenter);
    // The gap must stay the item directly before the button, as setShowAssistantButton() finds it
    // by position. Without a button there is no gap either. Adding the button to the layout also
    // makes it a child of the row.
    if (m_assistant) {
        m_rowLayout->addSpacing(kAssistantGap);
        m_rowLayout->addWidget(m_assistant, 0, Qt::AlignVCenter);
    }
    relayout();
    // The bottom inset changes with the width of the window, which this widget's own resize events
    // would not reliably tell.
    new WindowResizeWatcher(this, [this] { relayout(); });
}

void ModuleScreenTitle::setShowModuleScreenTitle(bool show)
{
    if (show == m_show)
        return;
    m_show = show;
    relayout();
}

// Without an assistant button this does nothing. Hiding the button alone would leave its 12 px gap
// at the end of the row, so the gap is closed with it.
void ModuleScreenTitle::setShowAssistantButton(bool show)
{
    if (!m_assistant || show == m_showAssistant)
        return;
    m_showAssistant = show;
    // The gap before the slot is the layout item just ahead of it.
    const int index = m_rowLayout->indexOf(m_assistant);
    // The items are badge, spacing, title, gap and button, so the button is at 4 and the gap at 3.
    if (QSpacerItem *gap = m_rowLayout->itemAt(index - 1)->spacerItem())
        gap->changeSize(show ? kAssistantGap : 0, 0);
    m_assistant->setVisible(show);
    // A layout does not notice a changed spacer by itself; it must be told to drop its cached
    // sizes.
    m_rowLayout->invalidate();
}

// Brings the size limits and insets in line with m_show, m_wrapped and the window's width. It can
// be run any number of times, as each run sets the values afresh.
void ModuleScreenTitle::relayout()
{
    if (!m_show) {
        m_row->hide();
        // Hiding the row is not enough: the fixed zero size keeps this widget from taking room in
        // the parent's layout.
        setFixedSize(0, 0);
        return;
    }
    // setFixedSize() set both the minimum and the maximum, so both must be released before the row
    // can take up room again.
    setMinimumSize(0, 0);
    setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    m_row->show();
    QMargins insets(0, 0, 0, KorvanModuleViews::moduleScreenTitleRowBottomInset(this));
    if (m_wrapped) {
        const QMargins wrap = KorvanTheme::moduleScreenTitleWrapPadding(this);
        // The wrap padding gives all four sides, and the row's own bottom inset is added to the
        // last.
        insets = QMargins(wrap.left(), wrap.top(), wrap.right(), wrap.bottom() + insets.bottom());
    }
    m_rowLayout->setContentsMargins(insets);
}

// ---- ModuleCreateFab

ModuleCreateFab::ModuleCreateFab(const QString &label, const QString &icon, QWidget *parent)
    : QPushButton(label, parent)
    , m_icon(icon)
{
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    m_spinner = new CircularProgressIndicator(kFabSpinnerSize, kFabSpinnerStroke, this);
    m_spinner->hide();
}

// The enabled state follows the flag, so ending the loading also enables the button, even if it
// was disabled for another reason.
void ModuleCreateFab::setLoading(bool loading)
{
    m_loading = loading;
    setEnabled(!loading);
    m_spinner->setVisible(loading);
    update();
}

QRect ModuleCreateFab::iconRect() const
{
    return QRect(kFabLeading, (height() - kFabIconSize) / 2, kFabIconSize, kFabIconSize);
}

// The fixed parts add up to 16 + 24 + 12 + 20 = 72, so a label 100 wide gives 172 × 56. The font
// must be the one paintEvent() uses, or the label would not fit.
QSize ModuleCreateFab::sizeHint() const
{
    const QFontMetrics metrics(KorvanTheme::of(this).text.labelLarge.font(this));
    return {kFabLeading + kFabIconSize + kFabIconGap + metrics.horizontalAdvance(text()) + kFabTrailing, kFabHeight};
}

void ModuleCreateFab::resizeEvent(QResizeEvent *event)
{
    QPushButton::resizeEvent(event);
    const QRect icon = iconRect();
    // QRect::center() rounds down for an even size, which the last point makes up for. At a height
    // of 56 the icon covers 16 to 39 and its centre reads 27, so the spinner starts at 27 - 11 + 1
    // = 17 and leaves 1 px free on each side.
    m_spinner->setGeometry(QRect(QPoint(0, 0), QSize(kFabSpinnerSize, kFabSpinnerSize)).translated(
        icon.center() - QPoint(kFabSpinnerSize / 2, kFabSpinnerSize / 2) + QPoint(1, 1)));
}

void ModuleCreateFab::paintEvent(QPaintEvent *)
{
    const KorvanThemeData theme = KorvanTheme::of(this);
    // Set on each paint, so the spinner takes the colour of the theme the button is being drawn
    // in.
    m_spinner->setColor(theme.scheme.onPrimary);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(theme.scheme.primary);
    painter.drawRoundedRect(QRectF(rect()), kFabRadius, kFabRadius);
    if (isDown() || underMouse()) {
        // A press wins over hovering: 0.10 of the label's colour over the fill instead of 0.08.
        painter.setBrush(withAlpha(theme.scheme.onPrimary, isDown() ? 0.10 : 0.08));
        painter.drawRoundedRect(QRectF(rect()), kFabRadius, kFabRadius);
    }
    // The spinner stands in the icon's place while loading.
    if (!m_loading)
        MaterialIcons::paint(&painter, iconRect(), m_icon, theme.scheme.onPrimary);
    painter.setFont(theme.text.labelLarge.font(this));
    painter.setPen(theme.scheme.onPrimary);
    const int textLeft = kFabLeading + kFabIconSize + kFabIconGap;
    // The rectangle is 1 px wider than the measured label at the hinted size: 172 - 52 - 20 + 1 =
    // 101 for a label of 100.
    painter.drawText(QRect(textLeft, 0, width() - textLeft - kFabTrailing + 1, height()),
                     Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, text());
}

// ---- ModuleEmptyStateCircularIcon

ModuleEmptyStateCircularIcon::ModuleEmptyStateCircularIcon(const QString &icon, QWidget *parent)
    : QWidget(parent)
    , m_icon(icon)
{
    setFixedSize(sizeHint());
}

void ModuleEmptyStateCircularIcon::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(KorvanModuleViews::moduleEmptyStateCircularIconFill(this));
    painter.drawEllipse(QRectF(rect()));
    // The icon's place is fixed and not worked out from the widget's size. It is centred when the
    // circle is 28 + 44 + 28 = 100 wide, so the insets and the size must change together.
    MaterialIcons::paint(&painter, QRectF(kEmptyIconInset, kEmptyIconInset, kEmptyIconSize, kEmptyIconSize), m_icon,
                         KorvanModuleViews::moduleEmptyStateCircularIconColor(this));
}

// ---- KorvanModuleViews

ModuleScreenTitle *KorvanModuleViews::moduleDataScreenTitle(QWidget *parent, const QString &icon, const QString &title,
                                                            bool showModuleScreenTitle, QWidget *assistantButton)
{
    return new ModuleScreenTitle(icon, title, showModuleScreenTitle, false, assistantButton, parent);
}

ModuleScreenTitle *KorvanModuleViews::moduleScreenTitleSection(QWidget *parent, const QString &icon,
                                                               const QString &title, bool showModuleScreenTitle,
                                                               QWidget *assistantButton)
{
    // The wrapped form adds the theme's wrap padding around the row; moduleDataScreenTitle()
    // leaves that to the caller.
    return new ModuleScreenTitle(icon, title, showModuleScreenTitle, true, assistantButton, parent);
}

ModuleCreateFab *KorvanModuleViews::moduleCreateFab(QWidget *parent, const QString &label, std::function<void()> action,
                                                    const QString &icon, bool loading)
{
    auto *fab = new ModuleCreateFab(label, icon, parent);
    fab->setLoading(loading);
    // The action lives in the connection and goes away with the button. An empty action is
    // allowed, and the click then does nothing.
    QObject::connect(fab, &QPushButton::clicked, fab, [fab, action = std::move(action)] {
        if (!fab->isLoading() && action)
            action();
    });
    return fab;
}

ModuleEmptyStateCircularIcon *KorvanModuleViews::moduleEmptyStateCircularIcon(QWidget *parent, const QString &icon)
{
    return new ModuleEmptyStateCircularIcon(icon, parent);
}

ModuleEmptyStateCircularIcon *KorvanModuleViews::moduleEmptyStateCircularIconForModule(QWidget *parent,
                                                                                       const QString &moduleId)
{
    return moduleEmptyStateCircularIcon(parent, KorvanTheme::moduleIconOutlined(moduleId));
}

QColor KorvanModuleViews::moduleEmptyStateCircularIconColor(const QWidget *context)
{
    const KorvanThemeData t = KorvanTheme::of(context);
    // The icon is stronger in the dark theme, where the circle behind it is a nearly solid
    // primaryContainer and not a light surface tint.
    return withAlpha(t.scheme.onSurfaceVariant, t.dark ? 0.90 : 0.62);
}

QColor KorvanModuleViews::moduleEmptyStateCircularIconFill(const QWidget *context)
{
    const KorvanThemeData t = KorvanTheme::of(context);
    return t.dark ? withAlpha(t.scheme.primaryContainer, 0.92) : withAlpha(t.scheme.surfaceContainerHighest, 0.6);
}

QColor KorvanModuleViews::moduleEmptyStateIconColor(const QWidget *context)
{
    const KorvanThemeData t = KorvanTheme::of(context);
    return withAlpha(t.scheme.onSurfaceVariant, t.dark ? 0.78 : 0.55);
}

KorvanTextStyle KorvanModuleViews::moduleEmptyStateTitleStyle(const QWidget *context, const QColor &color)
{
    const KorvanThemeData t = KorvanTheme::of(context);
    // An invalid colour, such as a default QColor, stands for the theme's onSurface.
    return t.text.titleMedium.withWeight(700).withColor(color.isValid() ? color : t.scheme.onSurface);
}

KorvanTextStyle KorvanModuleViews::moduleEmptyStateBodyStyle(const QWidget *context)
{
    const KorvanThemeData t = KorvanTheme::of(context);
    return t.text.bodyMedium.withColor(t.scheme.onSurfaceVariant);
}

int KorvanModuleViews::moduleScreenTitleRowBottomInset(const QWidget *context)
{
    // A window exactly toolbarWidth wide already gets the larger inset.
    return KorvanTheme::windowWidthAtLeast(context, KorvanBreakpoint::toolbarWidth) ? 16 : 6;
}

KorvanTextStyle KorvanModuleViews::moduleScreenTitleStyle(const QWidget *context)
{
    const KorvanThemeData t = KorvanTheme::of(context);
    KorvanTextStyle style = t.text.titleLarge.withWeight(700);
    style.letterSpacing = 0.2;
    // A colour the theme's titleLarge brings along is kept; onSurface just fills in when there is
    // none.
    if (!style.color.isValid())
        style.color = t.scheme.onSurface;
    return style;
}
