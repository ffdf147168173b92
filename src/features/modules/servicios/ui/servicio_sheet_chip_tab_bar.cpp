/*
 * Draws a scrollable row of chip tabs with state badges, and a separate row of page dots. setTabs
 * matches the chips to the data by position and then reapplies the selection; a tap travels from
 * the chip to the bar, which turns it into an index and emits tabTapped without selecting anything
 * itself, so the owner answers with setSelectedIndex. The bar's event filter sits on the chips and
 * on the scroll viewport, where it sees wheel and drag events before they do. Chips and dots
 * animate alike: the state changes at once, m_progress runs towards its end value, and paintEvent
 * blends by it.
 */
#include "features/modules/servicios/ui/servicio_sheet_chip_tab_bar.h"

#include "theme/korvan_color_scheme.h"
#include "theme/korvan_text_style.h"
#include "theme/korvan_theme.h"
#include "theme/korvan_theme_binding.h"
#include "theme/material_icons.h"

#include <QEasingCurve>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QVariantAnimation>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

using korvan_color::compositeOver;
using korvan_color::withAlpha;

namespace {

constexpr double kChipLabelSize = 12.5;
constexpr int kChipIconSize = 16;
constexpr int kChipGap = 6;
constexpr int kChipSideMargin = 13;
constexpr int kBadgeGap = 6;
constexpr int kBadgeIconBox = 16;
constexpr int kBadgeDot = 7;
constexpr int kBarHeight = 48;

// Linear in every channel including alpha: t = 0 gives a, t = 1 gives b.
QColor mixColors(const QColor &a, const QColor &b, double t)
{
    const auto lerp = [t](double x, double y) { return x + (y - x) * t; };
    return QColor::fromRgbF(float(lerp(a.redF(), b.redF())), float(lerp(a.greenF(), b.greenF())),
                            float(lerp(a.blueF(), b.blueF())), float(lerp(a.alphaF(), b.alphaF())));
}

// Includes the gap before the badge, so a chip without one reserves nothing. sizeHint and
// paintEvent both use it and must agree, or the label would be cut at the wrong place.
int badgeWidth(const ServicioTabData &data)
{
    const std::optional<ServicioTabBadge> badge = servicioTabBadge(data.estado);
    if (!badge)
        return 0;
    return kBadgeGap + (badge->icon ? kBadgeIconBox : kBadgeDot);
}

} // namespace

// The state is compared trimmed and in lower case, so " Completo " matches. A badge without an
// icon is drawn as a dot, and an unknown state has no badge.
std::optional<ServicioTabBadge> servicioTabBadge(const std::optional<QString> &estado)
{
    if (!estado)
        return std::nullopt;
    const QString e = estado->trimmed().toLower();
    if (e == QLatin1String("completo"))
        return ServicioTabBadge{korvan_color::argb(0xFF22C55E), QStringLiteral("check_rounded")};
    if (e == QLatin1String("observado") || e == QLatin1String("incompleto") || e == QLatin1String("error"))
        return ServicioTabBadge{korvan_color::argb(0xFFEF4444), QStringLiteral("warning_amber_rounded")};
    if (e == QLatin1String("en proceso"))
        return ServicioTabBadge{korvan_color::argb(0xFF0EA5E9), std::nullopt};
    if (e == QLatin1String("pendiente"))
        return ServicioTabBadge{korvan_color::argb(0xFFF59E0B), std::nullopt};
    return std::nullopt;
}

// Keeps the hue but holds saturation and lightness within a range that depends on the theme, since
// the tint also colours the text. In dark mode a lightness of 0.20 becomes 0.44; in light mode
// 0.90 becomes 0.56.
QColor servicioChipTint(const QColor &tint, bool dark)
{
    const QColor hsl = tint.toHsl();
    const float saturation = std::clamp(hsl.hslSaturationF(), dark ? 0.28f : 0.38f, 0.75f);
    const float lightness = std::clamp(hsl.lightnessF(), dark ? 0.44f : 0.28f, dark ? 0.70f : 0.56f);
    // Qt reports a hue of -1 for greys, which is raised to 0 here.
    return QColor::fromHslF(std::max(0.0f, hsl.hslHueF()), saturation, lightness, 1.0f).toRgb();
}

ServicioChipTabItem::ServicioChipTabItem(ServicioTabData data, QWidget *parent)
    : QWidget(parent)
    , m_data(std::move(data))
    , m_animation(new QVariantAnimation(this))
{
    // Clicks do not move the focus to a chip, so the dotted ring follows keyboard navigation.
    setFocusPolicy(Qt::TabFocus);
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(m_data.label);
    m_animation->setDuration(220);
    m_animation->setEasingCurve(QEasingCurve::OutCubic);
    connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        m_progress = v.toDouble();
        update();
    });
    followKorvanTheme(this, [this] { update(); });
}

void ServicioChipTabItem::setData(ServicioTabData data)
{
    m_data = std::move(data);
    setAccessibleName(m_data.label);
    // The label and the badge both enter sizeHint, so the layout has to measure the chip again.
    // Selection and a running animation are left alone.
    updateGeometry();
    update();
}

void ServicioChipTabItem::setSelected(bool selected)
{
    // setSelectedIndex calls this on every chip; the exit keeps unchanged ones from restarting
    // their animation.
    if (selected == m_selected)
        return;
    m_selected = selected;
    m_animation->stop();
    // Starting from the present progress lets a change of mind continue smoothly: a chip
    // deselected at 0.4 runs from 0.4 down to 0.
    m_animation->setStartValue(m_progress);
    m_animation->setEndValue(selected ? 1.0 : 0.0);
    // A chip that is not visible jumps straight to the end state instead of animating when nobody
    // sees it.
    if (isVisible())
        m_animation->start();
    else
        m_progress = selected ? 1.0 : 0.0;
    update();
}

QFont ServicioChipTabItem::labelFont(bool bold) const
{
    return KorvanTheme::of(this).text.labelLarge.withSize(kChipLabelSize).withWeight(bold ? 700 : 500).font(this);
}

QSize ServicioChipTabItem::sizeHint() const
{
    // Measured in bold even when not selected, so that selecting a chip does not change its width
    // and push its neighbours. A 60 px label with an icon badge needs 26 + 16 + 6 + 60 + 22 = 130.
    const QFontMetrics fm(labelFont(true));
    const int width = kChipSideMargin * 2 + kChipIconSize + kChipGap + fm.horizontalAdvance(m_data.label)
                      + badgeWidth(m_data);
    return {width, 38};
}

void ServicioChipTabItem::paintEvent(QPaintEvent *)
{
    const KorvanThemeData theme = KorvanTheme::of(this);
    const KorvanColorScheme &s = theme.scheme;
    const bool dark = theme.dark;
    const QColor tint = servicioChipTint(m_data.tint, dark);
    const QColor base = dark ? s.surfaceContainerHigh : s.surfaceContainer;
    const QColor selectedFill = compositeOver(withAlpha(tint, 0.22), base);
    // The same colour at zero alpha, so the fade changes only the opacity and does not pass
    // through another colour.
    const QColor transparent = withAlpha(selectedFill, 0);
    const QColor fill = mixColors(transparent, selectedFill, m_progress);
    const QColor border = mixColors(withAlpha(tint, 0), withAlpha(tint, dark ? 0.60 : 0.75), m_progress);
    const QColor muted = withAlpha(s.onSurfaceVariant, 0.65);
    const QColor fg = mixColors(muted, tint, m_progress);

    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The inset is half the 1.2 pen width, which keeps the border stroke inside the widget.
    const QRectF box = QRectF(rect()).adjusted(0.6, 0.6, -0.6, -0.6);
    p.setPen(m_progress > 0 ? QPen(border, 1.2) : Qt::NoPen);
    p.setBrush(fill);
    p.drawRoundedRect(box, 10, 10);
    if (hasFocus()) {
        p.setPen(QPen(withAlpha(s.primary, 0.6), 1, Qt::DotLine));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(box.adjusted(2, 2, -2, -2), 8, 8);
    }

    // Content centred in the chip: icon, label, badge.
    const QFont font = labelFont(m_selected);
    // The weight follows m_selected and switches at once, while the colours fade with m_progress.
    const QFontMetrics fm(font);
    const int labelWidth = fm.horizontalAdvance(m_data.label);
    const int contentWidth = kChipIconSize + kChipGap + labelWidth + badgeWidth(m_data);
    const int available = width() - 2 * kChipSideMargin;
    // Spare width is split on both sides; content that does not fit starts at the left margin. At
    // width 200 with 104 of content, x is 13 + (174 - 104) / 2 = 48.
    int x = kChipSideMargin + std::max(0, (available - contentWidth) / 2);
    const int cy = height() / 2;
    MaterialIcons::paint(&p, QRectF(x, cy - kChipIconSize / 2.0, kChipIconSize, kChipIconSize), m_data.icon, fg);
    x += kChipIconSize + kChipGap;
    p.setFont(font);
    p.setPen(fg);
    // The label gives way first and the badge keeps its place. At width 100 with an icon badge the
    // label starts at 35 and gets 100 - 13 - 35 - 22 = 30; the badge then runs from 71 to 87,
    // exactly up to the margin.
    const int labelRoom = std::max(0, width() - kChipSideMargin - x - badgeWidth(m_data));
    p.drawText(QRect(x, 0, labelRoom, height()), Qt::AlignVCenter | Qt::AlignLeft,
               fm.elidedText(m_data.label, Qt::ElideRight, labelRoom));
    x += std::min(labelWidth, labelRoom) + kBadgeGap;

    if (const std::optional<ServicioTabBadge> badge = servicioTabBadge(m_data.estado)) {
        if (badge->icon) {
            const QRectF circle(x, cy - kBadgeIconBox / 2.0, kBadgeIconBox, kBadgeIconBox);
            p.setPen(QPen(withAlpha(badge->color, 0.55), 1));
            p.setBrush(withAlpha(badge->color, 0.18));
            p.drawEllipse(circle.adjusted(0.5, 0.5, -0.5, -0.5));
            MaterialIcons::paint(&p, QRectF(circle.center() - QPointF(4.5, 4.5), QSizeF(9, 9)), *badge->icon,
                                 badge->color);
        } else {
            // The glow reaches 5 px beyond the dot. badgeWidth does not count that, so it spreads
            // into the gap and the side margin.
            const QPointF centre(x + kBadgeDot / 2.0, cy);
            // The soft glow around the dot.
            QRadialGradient glow(centre, kBadgeDot / 2.0 + 5);
            glow.setColorAt(0, withAlpha(badge->color, 0.60));
            glow.setColorAt(1, withAlpha(badge->color, 0));
            // Drops the label's pen, which would otherwise outline both circles. The glow goes
            // first so that the solid dot covers its centre.
            p.setPen(Qt::NoPen);
            p.setBrush(glow);
            p.drawEllipse(centre, kBadgeDot / 2.0 + 5, kBadgeDot / 2.0 + 5);
            p.setBrush(badge->color);
            p.drawEllipse(centre, kBadgeDot / 2.0, kBadgeDot / 2.0);
        }
    }
}

void ServicioChipTabItem::mouseReleaseEvent(QMouseEvent *event)
{
    // Releasing outside the chip cancels the tap.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit tapped();
    QWidget::mouseReleaseEvent(event);
}

void ServicioChipTabItem::keyPressEvent(QKeyEvent *event)
{
    // These keys end here; any other goes to the base class, which lets it travel on to the
    // parent.
    if (event->key() == Qt::Key_Space || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        emit tapped();
        return;
    }
    QWidget::keyPressEvent(event);
}

ServicioChipTabBar::ServicioChipTabBar(QWidget *parent)
    : QWidget(parent)
    , m_scroll(new QScrollArea(this))
    , m_row(new QWidget)
    , m_rowLayout(new QHBoxLayout(m_row))
{
    setFixedHeight(kBarHeight);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(4, 5, 4, 5);
    layout->addWidget(m_scroll);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Lets the row widen to the viewport, so the chips, added with stretch 1, share the spare
    // width.
    m_scroll->setWidgetResizable(true);
    m_scroll->setObjectName(QStringLiteral("servicioChipScroll"));
    m_row->setObjectName(QStringLiteral("servicioChipRow"));
    // The bar's own box shows through the row.
    m_scroll->setStyleSheet(
        QStringLiteral("QScrollArea#servicioChipScroll, QWidget#servicioChipRow { background: transparent; }"));
    m_scroll->viewport()->setAutoFillBackground(false);
    m_row->setAutoFillBackground(false);
    m_row->setAttribute(Qt::WA_TranslucentBackground);
    m_rowLayout->setContentsMargins(0, 0, 0, 0);
    m_rowLayout->setSpacing(4);
    // The row was created without a parent; the scroll area takes ownership of it here.
    m_scroll->setWidget(m_row);
    // Covers the area between and beside the chips; each chip gets the same filter in setTabs.
    m_scroll->viewport()->installEventFilter(this);
    followKorvanTheme(this, [this] { update(); });
}

void ServicioChipTabBar::setTabs(const QList<ServicioTabData> &tabs)
{
    // Chips are reused by position, not by identity, so those that stay keep their focus and
    // animation. Surplus ones leave from the end and are hidden at once, because the deletion
    // waits for the event loop.
    while (m_items.size() > tabs.size()) {
        ServicioChipTabItem *gone = m_items.takeLast();
        gone->hide();
        // The chip may be the one whose tap is running.
        gone->deleteLater();
    }
    for (int i = 0; i < tabs.size(); ++i) {
        if (i < m_items.size()) {
            m_items[i]->setData(tabs[i]);
            continue;
        }
        auto *item = new ServicioChipTabItem(tabs[i], m_row);
        item->installEventFilter(this);
        m_rowLayout->addWidget(item, 1);
        connect(item, &ServicioChipTabItem::tapped, this, [this, item] {
            // The index is looked up at the time of the tap; a chip already taken out of the list
            // gives -1 and reports nothing.
            const int index = int(m_items.indexOf(item));
            if (index >= 0)
                emit tabTapped(index);
        });
        m_items.append(item);
    }
    // Pulls the selection back into range and applies it to new chips: index 4 with three tabs
    // becomes 2, and with no tabs it becomes 0.
    setSelectedIndex(std::clamp(m_selected, 0, std::max(0, int(m_items.size()) - 1)));
}

// The index is not clamped here: one out of range deselects every chip and scrolls nowhere, as
// value() then returns null. No signal is emitted.
void ServicioChipTabBar::setSelectedIndex(int index)
{
    m_selected = index;
    for (int i = 0; i < m_items.size(); ++i)
        m_items[i]->setSelected(i == index);
    if (ServicioChipTabItem *item = m_items.value(index))
        m_scroll->ensureWidgetVisible(item, 8, 0);
}

void ServicioChipTabBar::paintEvent(QPaintEvent *)
{
    const KorvanThemeData theme = KorvanTheme::of(this);
    const KorvanColorScheme &s = theme.scheme;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(withAlpha(s.outlineVariant, theme.dark ? 0.40 : 0.55), 1));
    p.setBrush(theme.dark ? withAlpha(s.surfaceContainerLow, 0.70) : withAlpha(s.surfaceContainerLowest, 0.80));
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 14, 14);
}

bool ServicioChipTabBar::eventFilter(QObject *watched, QEvent *event)
{
    QScrollBar *bar = m_scroll->horizontalScrollBar();
    switch (event->type()) {
    // A vertical wheel scrolls the row sideways unless the event has a horizontal part. One notch
    // up, 120, takes an offset of 200 to 80. The event is consumed even at the end of the range,
    // so nothing behind the bar scrolls.
    case QEvent::Wheel: {
        auto *wheel = static_cast<QWheelEvent *>(event);
        const QPoint delta = wheel->angleDelta();
        const int step = delta.x() != 0 ? delta.x() : delta.y();
        bar->setValue(std::clamp(bar->value() - step, bar->minimum(), bar->maximum()));
        return true;
    }
    case QEvent::MouseButtonPress: {
        auto *mouse = static_cast<QMouseEvent *>(event);
        if (mouse->button() == Qt::LeftButton) {
            // Global coordinates, because a chip moves under the pointer as the row scrolls and
            // its local ones would shift with it. The press itself still goes on to the chip.
            m_dragFrom = mouse->globalPosition().toPoint();
            m_dragStartOffset = bar->value();
        }
        break;
    }
    case QEvent::MouseMove:
        if (m_dragFrom) {
            auto *mouse = static_cast<QMouseEvent *>(event);
            const int dx = mouse->globalPosition().toPoint().x() - m_dragFrom->x();
            // Up to 4 px is taken as an unsteady click. Beyond that the whole distance counts:
            // from offset 10, dragging 30 px to the left gives 40.
            if (std::abs(dx) > 4)
                bar->setValue(std::clamp(m_dragStartOffset - dx, bar->minimum(), bar->maximum()));
        }
        break;
    case QEvent::MouseButtonRelease:
        if (m_dragFrom) {
            auto *mouse = static_cast<QMouseEvent *>(event);
            const int dx = mouse->globalPosition().toPoint().x() - m_dragFrom->x();
            // Cleared before the test so that either outcome ends the drag and later moves no
            // longer scroll. Consuming the release keeps it from the chip, whose tapped() would
            // fire on it.
            m_dragFrom.reset();
            // A drag is no tap.
            if (std::abs(dx) > 4 && watched != m_scroll->viewport())
                return true;
        }
        break;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

ServicioPageDotIndicator::ServicioPageDotIndicator(QWidget *parent)
    : QWidget(parent)
    , m_animation(new QVariantAnimation(this))
{
    setFixedHeight(14);
    m_animation->setDuration(260);
    m_animation->setEasingCurve(QEasingCurve::OutCubic);
    // The range is fixed, unlike the chips': progress measures the way from the previous dot to
    // the current one.
    m_animation->setStartValue(0.0);
    m_animation->setEndValue(1.0);
    connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        m_progress = v.toDouble();
        update();
    });
    followKorvanTheme(this, [this] { update(); });
}

void ServicioPageDotIndicator::setCount(int count)
{
    // A new count shows at rest: with previous equal to current and progress at 1, no dot is left
    // half grown. Negative counts become 0.
    m_count = std::max(0, count);
    m_current = std::clamp(m_current, 0, std::max(0, m_count - 1));
    m_previous = m_current;
    m_progress = 1;
    update();
}

void ServicioPageDotIndicator::setCurrent(int index)
{
    if (index == m_current)
        return;
    // A change during an animation starts anew, with the dot that was still growing treated as
    // fully wide.
    m_previous = m_current;
    m_current = index;
    m_animation->stop();
    if (isVisible()) {
        // Set before starting so that a repaint begins with the old dot still wide.
        m_progress = 0;
        m_animation->start();
    } else {
        m_progress = 1;
    }
    update();
}

void ServicioPageDotIndicator::paintEvent(QPaintEvent *)
{
    if (m_count <= 0)
        return;
    const KorvanThemeData theme = KorvanTheme::of(this);
    const QColor on = withAlpha(theme.scheme.onSurfaceVariant, theme.dark ? 0.75 : 0.65);
    const QColor off = withAlpha(theme.scheme.onSurfaceVariant, theme.dark ? 0.22 : 0.18);
    constexpr double small = 5.5;
    constexpr double wide = 18;
    constexpr double gap = 3;
    QList<double> widths;
    double total = 0;
    // What the current dot gains the previous one loses, so the total stays constant and the row
    // does not shift. At progress 0.5 both are 11.75 wide; three dots take 5.5 + 23.5 + 18 = 47
    // throughout. The current dot is tested first because both indexes can be equal.
    for (int i = 0; i < m_count; ++i) {
        double w = small;
        if (i == m_current)
            w = small + (wide - small) * m_progress;
        else if (i == m_previous)
            w = wide - (wide - small) * m_progress;
        widths.append(w);
        total += w + 2 * gap;
    }
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    double x = (width() - total) / 2.0;
    const double y = (height() - small) / 2.0;
    for (int i = 0; i < m_count; ++i) {
        x += gap;
        // The colour changes at once; only the width is animated.
        p.setBrush(i == m_current ? on : off);
        p.drawRoundedRect(QRectF(x, y, widths[i], small), small / 2, small / 2);
        x += widths[i] + gap;
    }
}
