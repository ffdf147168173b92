/*
 * Draws one title line by hand, with an optional tappable section part before the module title.
 * setTitle stores the texts and the action, and a changed text on a visible widget restarts a 150
 * ms animation whose progress, m_appear, paintEvent turns into opacity and a small upward slide.
 * sectionRect is the shared geometry: painting, hover, press and release all ask it, so the
 * highlight and the clickable area agree. Mouse and keyboard end in the same action, and without
 * one the section is plain text.
 */
#include "app/shell/animated_shell_title.h"

#include "theme/korvan_color_scheme.h"
#include "theme/korvan_theme.h"
#include "theme/korvan_theme_binding.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QVariantAnimation>

namespace {

constexpr int sectionGap = 4;
constexpr int swapDurationMs = 150;

} // namespace

AnimatedShellTitle::AnimatedShellTitle(QWidget *parent)
    : QWidget(parent)
    , m_animation(new QVariantAnimation(this))
{
    setObjectName(QStringLiteral("AnimatedShellTitle"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // Without tracking, Qt sends move events only while a button is held, and the hover highlight
    // would not react.
    setMouseTracking(true);
    m_animation->setDuration(swapDurationMs);
    // Doubles make the animation interpolate in fractions; with integers it would step straight
    // from 0 to 1.
    m_animation->setStartValue(0.0);
    m_animation->setEndValue(1.0);
    connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        m_appear = v.toDouble();
        update();
    });
    followKorvanTheme(this, [this] {
        updateGeometry();
        update();
    });
}

QString AnimatedShellTitle::key() const
{
    return QStringLiteral("%1|%2|%3").arg(m_showSection ? "true" : "false", m_section, m_title);
}

void AnimatedShellTitle::setTitle(const QString &section, const QString &title, bool showSection,
                                  std::function<void()> onSectionTap)
{
    // Taken before the fields change: a call that brings the same texts with a new action swaps
    // the action without replaying the fade.
    const QString before = key();
    m_section = section;
    m_title = title;
    m_showSection = showSection;
    m_onSectionTap = std::move(onSectionTap);
    setFocusPolicy(m_onSectionTap ? Qt::StrongFocus : Qt::NoFocus);
    setCursor(Qt::ArrowCursor);
    setAccessibleName(text());
    if (before != key() && isVisible()) {
        m_animation->stop();
        m_appear = 0;
        m_animation->start();
    }
    updateGeometry();
    update();
}

QString AnimatedShellTitle::text() const
{
    return m_showSection ? m_section + separator + m_title : m_title;
}

QFont AnimatedShellTitle::sectionFont() const
{
    return KorvanTheme::of(this).text.titleMedium.withWeight(600).font(this);
}

QFont AnimatedShellTitle::titleFont() const
{
    return KorvanTheme::of(this).text.titleMedium.withWeight(900).font(this);
}

QRect AnimatedShellTitle::sectionRect() const
{
    if (!m_showSection)
        return {};
    const QFontMetrics metrics(sectionFont());
    // The natural width is the text plus 4 of padding on each side and 2 spare. With a widget 400
    // wide, a natural width of 130 and a title of 170, the total is 300 and the line starts at 50;
    // with a title of 300 the total is 430 and it starts at 0.
    const int natural = metrics.horizontalAdvance(m_section + separator) + 2 * sectionGap + 2;
    const int w = std::min(width(), natural);
    // The line is centred when it fits; otherwise it starts at the left and the title is cut.
    const int total = natural + QFontMetrics(titleFont()).horizontalAdvance(m_title);
    const int offset = total < width() ? (width() - total) / 2 : 0;
    return QRect(offset, 0, w, height());
}

QSize AnimatedShellTitle::sizeHint() const
{
    const QFontMetrics title(titleFont());
    int w = title.horizontalAdvance(m_title);
    if (m_showSection)
        w += QFontMetrics(sectionFont()).horizontalAdvance(m_section + separator) + 2 * sectionGap + 2;
    return {w + 2, std::max(title.height() + 8, 32)};
}

QSize AnimatedShellTitle::minimumSizeHint() const
{
    // Zero width lets a layout squeeze the title freely, since paintEvent elides both parts to the
    // room they get.
    return {0, sizeHint().height()};
}

void AnimatedShellTitle::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const KorvanThemeData theme = KorvanTheme::of(this);
    const QEasingCurve fade(QEasingCurve::InOutQuad);
    const QEasingCurve slide(QEasingCurve::OutCubic);
    painter.setOpacity(fade.valueForProgress(m_appear));
    // The line starts 8 % of the height lower, 3.2 at a height of 40, and reaches its place as the
    // progress nears 1.
    painter.translate(0, height() * 0.08 * (1 - slide.valueForProgress(m_appear)));

    const int available = width();
    int x = 0;
    if (m_showSection) {
        const QRect sect = sectionRect();
        if (m_onSectionTap && (m_hoverSection || m_pressedSection || hasFocus())) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(korvan_color::withAlpha(theme.scheme.onSurface, m_pressedSection ? 0.12 : 0.08));
            painter.drawRoundedRect(QRectF(sect).adjusted(0, 4, 0, -4), 12, 12);
        }
        painter.setFont(sectionFont());
        painter.setPen(theme.scheme.onSurfaceVariant);
        const QFontMetrics metrics(painter.font());
        const QRect textRect = sect.adjusted(sectionGap, 0, -sectionGap, 0);
        painter.drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine,
                         metrics.elidedText(m_section + separator, Qt::ElideRight, textRect.width()));
        // QRect::right() is the last column inside the rectangle, so the title starts one further.
        x = sect.right() + 1;
    }
    painter.setFont(titleFont());
    painter.setPen(theme.scheme.onSurface);
    const QFontMetrics metrics(painter.font());
    const int room = std::max(0, available - x);
    const QString shown = metrics.elidedText(m_title, Qt::ElideRight, room);
    // A lone title is centred here; with a section the centring is already in the offset from
    // sectionRect.
    if (!m_showSection && metrics.horizontalAdvance(shown) < room)
        x = (available - metrics.horizontalAdvance(shown)) / 2;
    painter.drawText(QRect(x, 0, std::max(0, available - x), height()),
                     Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, shown);
}

void AnimatedShellTitle::mouseMoveEvent(QMouseEvent *event)
{
    const bool over = m_onSectionTap && sectionRect().contains(event->position().toPoint());
    if (over != m_hoverSection) {
        m_hoverSection = over;
        setCursor(over ? Qt::PointingHandCursor : Qt::ArrowCursor);
        update();
    }
    QWidget::mouseMoveEvent(event);
}

void AnimatedShellTitle::mousePressEvent(QMouseEvent *event)
{
    if (m_onSectionTap && event->button() == Qt::LeftButton && sectionRect().contains(event->position().toPoint())) {
        m_pressedSection = true;
        update();
        event->accept();
        return;
    }
    QWidget::mousePressEvent(event);
}

void AnimatedShellTitle::mouseReleaseEvent(QMouseEvent *event)
{
    if (m_pressedSection) {
        m_pressedSection = false;
        update();
        if (m_onSectionTap && sectionRect().contains(event->position().toPoint())) {
            // Run from a copy: the action may call setTitle, which replaces m_onSectionTap while
            // it would still be running.
            const std::function<void()> tap = m_onSectionTap;
            tap();
        }
        event->accept();
        return;
    }
    QWidget::mouseReleaseEvent(event);
}

void AnimatedShellTitle::keyPressEvent(QKeyEvent *event)
{
    if (m_onSectionTap && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter
                           || event->key() == Qt::Key_Space)) {
        const std::function<void()> tap = m_onSectionTap;
        tap();
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

void AnimatedShellTitle::leaveEvent(QEvent *event)
{
    m_hoverSection = false;
    update();
    QWidget::leaveEvent(event);
}
