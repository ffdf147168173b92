/*
 * Paints a two-option toggle: a rounded track that lays out two widgets, and option buttons that
 * draw their own icon and label. Mouse, keyboard and accessibility presses all end in the clicked
 * signal, which runs the caller's callback when hasAction allows it. The selection does not change
 * there: the caller answers with setSelected, which brings the check state, enabled state, size
 * and painting into line. Theme colours are read while painting and not stored.
 */
#include "widgets/dual_pill_toggle.h"

#include "theme/korvan_color_scheme.h"
#include "theme/korvan_text_style.h"
#include "theme/korvan_theme.h"
#include "theme/korvan_theme_binding.h"
#include "theme/material_icons.h"

#include <QAccessibleWidget>
#include <QHBoxLayout>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>

using korvan_color::withAlpha;

namespace {

// Qt announces a checkable button as a check box; the option is a button
// that carries its selected state.
class DualPillToggleAccessible final : public QAccessibleWidget
{
public:
    explicit DualPillToggleAccessible(QWidget *widget)
        : QAccessibleWidget(widget, QAccessible::Button)
    {
    }

    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Name)
            return button()->text();
        return QAccessibleWidget::text(t);
    }

    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        // QAccessibleWidget knows nothing of check states, so both flags are added here.
        s.checkable = true;
        s.checked = button()->isChecked();
        return s;
    }

    // Lists the press alone, leaving out the set-focus action that the base class offers.
    QStringList actionNames() const override { return {pressAction()}; }

    void doAction(const QString &name) override
    {
        if (name == pressAction() && button()->isEnabled())
            button()->click();
    }

private:
    QAbstractButton *button() const { return static_cast<QAbstractButton *>(widget()); }
};

// Qt calls this with class names as text, so renaming the button class means changing the literal
// too. Returning null lets Qt go on to its other factories.
QAccessibleInterface *dualPillToggleAccessibleFactory(const QString &className, QObject *object)
{
    if (className == QLatin1String("DualPillToggleButton") && object && object->isWidgetType())
        return new DualPillToggleAccessible(static_cast<QWidget *>(object));
    return nullptr;
}

void installAccessibleFactoryOnce()
{
    // A local static is initialised once, so the factory is registered a single time however many
    // buttons are built.
    static const bool installed = [] {
        QAccessible::installFactory(dualPillToggleAccessibleFactory);
        return true;
    }();
    Q_UNUSED(installed);
}

} // namespace

DualPillToggleShell::DualPillToggleShell(QWidget *first, QWidget *second, QWidget *parent)
    : QWidget(parent)
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(inset, inset, inset, inset);
    row->setSpacing(0);
    // Adding the options to the layout makes them children of the track, which then deletes them
    // with itself.
    row->addWidget(first);
    row->addWidget(second);
    followKorvanTheme(this, [this] { update(); });
}

void DualPillToggleShell::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(KorvanTheme::of(this).scheme.surfaceContainerHigh);
    painter.drawRoundedRect(QRectF(rect()), radius, radius);
}

DualPillToggleButton::DualPillToggleButton(const QColor &color, const QString &icon, const QString &label,
                                           std::function<void()> onTap, bool selected, QWidget *parent)
    : DualPillToggleButton(color, icon, label, std::move(onTap), selected, Options{}, parent)
{
}

DualPillToggleButton::DualPillToggleButton(const QColor &color, const QString &icon, const QString &label,
                                           std::function<void()> onTap, bool selected, const Options &options,
                                           QWidget *parent)
    : QAbstractButton(parent)
    , m_color(color)
    , m_icon(icon)
    , m_label(label)
    , m_onTap(std::move(onTap))
    , m_selected(selected)
    , m_options(options)
{
    // Comes first because Qt keeps the accessible interface it obtains for an object; the factory
    // has to be in place before one is requested for this button.
    installAccessibleFactoryOnce();
    // The check state carries the selection to accessibility services; it
    // only ever mirrors what the caller set.
    setCheckable(true);
    setChecked(selected);
    setText(label);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // Calling an empty std::function throws, so the callback runs only after hasAction has
    // confirmed that there is one.
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (hasAction())
            m_onTap();
    });
    refreshAction();
    followKorvanTheme(this, [this] { update(); });
}

void DualPillToggleButton::setSelected(bool selected)
{
    if (m_selected == selected)
        return;
    m_selected = selected;
    // This emits toggled but not clicked, so a caller that calls setSelected from its tap callback
    // does not start the callback again.
    setChecked(selected);
    refreshAction();
    // The label is bolder when selected (700 against 600), so the width the button asks for can
    // change.
    updateGeometry();
    update();
}

bool DualPillToggleButton::hasAction() const
{
    if (!m_onTap)
        return false;
    return !(m_options.disableTapWhenSelected && m_selected);
}

void DualPillToggleButton::refreshAction()
{
    // A button without an action is disabled, which also keeps it from taking clicks and the Tab
    // focus. With disableTapWhenSelected this lasts until the option is deselected. The painting
    // does not look at the enabled state, so the selected option keeps its full colours.
    setEnabled(hasAction());
}

QColor DualPillToggleButton::surfaceColor() const
{
    if (!m_selected)
        return Qt::transparent;
    return withAlpha(m_color, KorvanTheme::isDark(this) ? 0.25 : 0.15);
}

QColor DualPillToggleButton::borderColor() const
{
    if (!m_selected)
        return Qt::transparent;
    return withAlpha(m_color, KorvanTheme::isDark(this) ? 0.60 : 0.40);
}

QColor DualPillToggleButton::foregroundColor() const
{
    return m_selected ? m_color : KorvanTheme::of(this).scheme.onSurfaceVariant;
}

QFont DualPillToggleButton::labelFont() const
{
    KorvanTextStyle style;
    style.size = labelSize;
    style.weight = m_selected ? 700 : 600;
    return style.font(this);
}

QSize DualPillToggleButton::sizeHint() const
{
    const QFontMetrics metrics(labelFont());
    const QMargins &p = m_options.padding;
    // With the default padding, a label 50 wide asks for 8 + 18 + 6 + 50 + 8 = 90 pixels.
    const int contentWidth = iconSize + iconGap + metrics.horizontalAdvance(m_label);
    const int contentHeight = qMax(iconSize, metrics.height());
    return {p.left() + contentWidth + p.right(), p.top() + contentHeight + p.bottom()};
}

QSize DualPillToggleButton::minimumSizeHint() const
{
    // The label may shrink down to its ellipsis.
    const QMargins &p = m_options.padding;
    // Room for the icon and padding only, 34 pixels by default. The height stays that of the full
    // hint, since the vertical policy is fixed.
    return {p.left() + iconSize + p.right(), sizeHint().height()};
}

void DualPillToggleButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The half-pixel shift puts the centre of the one-pixel border on pixel centres, which keeps
    // its straight sides sharp.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath clip;
    clip.addRoundedRect(box, radius, radius);
    painter.setClipPath(clip);
    painter.setPen(m_selected ? QPen(borderColor(), 1.0) : Qt::NoPen);
    painter.setBrush(surfaceColor());
    painter.drawRoundedRect(box, radius, radius);
    if (hasFocus() && m_keyboardFocus) {
        painter.setPen(QPen(withAlpha(foregroundColor(), 0.6), 1.0, Qt::DashLine));
        painter.setBrush(Qt::NoBrush);
        // The ring lies one pixel inside the border, and its radius shrinks by the same pixel so
        // the corners stay parallel.
        painter.drawRoundedRect(box.adjusted(1, 1, -1, -1), radius - 1, radius - 1);
    }

    const QRect content = rect().marginsRemoved(m_options.padding);
    const QFont font = labelFont();
    const QFontMetrics metrics(font);
    const int labelRoom = qMax(0, content.width() - iconSize - iconGap);
    // Cut only a label that does not fit: eliding one that fits can still cut it by a pixel.
    const QString shown = metrics.horizontalAdvance(m_label) <= labelRoom
        ? m_label
        : metrics.elidedText(m_label, Qt::ElideRight, labelRoom);
    const int labelWidth = metrics.horizontalAdvance(shown);
    const int total = iconSize + iconGap + labelWidth;
    // Centres icon and label as one group: in a button 100 wide the content is 84, a label of 50
    // makes a total of 74, and the group starts at 8 + 5 = 13. When the room is too small the
    // offset stays 0, so the icon does not slide out to the left.
    const int left = content.left() + qMax(0, (content.width() - total) / 2);
    const QColor fg = foregroundColor();
    MaterialIcons::paint(&painter, QRectF(left, content.center().y() - iconSize / 2.0 + 0.5, iconSize, iconSize),
                         m_icon, fg);
    painter.setFont(font);
    painter.setPen(fg);
    // drawText clips to its rectangle, so one pixel beyond the measured width protects the last
    // letter.
    painter.drawText(QRect(left + iconSize + iconGap, content.top(), labelWidth + 1, content.height()),
                     Qt::AlignVCenter | Qt::AlignLeft, shown);
}

void DualPillToggleButton::keyPressEvent(QKeyEvent *event)
{
    // QAbstractButton handles the space bar itself; Return and Enter are added here. The event is
    // accepted so that it does not travel on to a parent, such as a dialog that would press its
    // default button.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        if (hasAction())
            click();
        event->accept();
        return;
    }
    QAbstractButton::keyPressEvent(event);
}

void DualPillToggleButton::focusInEvent(QFocusEvent *event)
{
    // The focus ring marks keyboard focus only, not a click or a window activation.
    m_keyboardFocus = event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason;
    QAbstractButton::focusInEvent(event);
}

// QAbstractButton calls this on a click and would flip the check state. Without the empty
// override, the state told to accessibility services would part from m_selected until the next
// real change.
void DualPillToggleButton::nextCheckState()
{
    // The caller decides the selection.
}
