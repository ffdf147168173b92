/*
 * Draws a segmented bar of equal cells and turns clicks and arrow keys into a change of selected
 * tab. Both inputs go through animateTo, which moves the index at once, starts two animations and
 * emits currentChanged; the animations then only write a fractional highlight position and a style
 * progress and ask for a repaint. paintEvent reads those two values with the current and previous
 * index, so the picture lags behind the selection while the index itself does not. Colours come
 * from the theme on each paint.
 */
#include "features/modules/empresa/ui/empresa_finanzas_tab_bar.h"

#include "theme/korvan_theme.h"
#include "theme/korvan_theme_binding.h"
#include "theme/material_icons.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>

#include <algorithm>

namespace {

struct FinanzasTab
{
    const char *label;
    const char *icon;
};

// The position in this array is the tab index that currentChanged reports, so reordering the rows
// changes what listeners receive. Removing a row without lowering tabCount would leave null
// strings at the end.
constexpr FinanzasTab kTabs[EmpresaFinanzasTabBar::tabCount] = {
    {"Cuentas", "account_balance_outlined"},
    {"T. Crédito", "credit_card_outlined"},
    {"Préstamos", "trending_down_outlined"},
    {"Billeteras", "wallet_outlined"},
};

} // namespace

EmpresaFinanzasTabBar::EmpresaFinanzasTabBar(QWidget *parent)
    : QWidget(parent)
    , m_slide(new QVariantAnimation(this))
    , m_style(new QVariantAnimation(this))
{
    setObjectName(QStringLiteral("empresaFinanzasTabBar"));
    setFixedHeight(barHeight);
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_slide->setDuration(slideMs);
    m_slide->setEasingCurve(QEasingCurve::InOutCubic);
    // The position is counted in tabs, not pixels, so a resize in the middle of a slide still
    // draws the highlight in proportion to the new width.
    connect(m_slide, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        m_highlightAt = v.toDouble();
        update();
    });
    m_style->setDuration(styleMs);
    m_style->setStartValue(0.0);
    m_style->setEndValue(1.0);
    connect(m_style, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        m_styleProgress = v.toDouble();
        update();
    });
    followKorvanTheme(this, [this] { update(); });
    setAccessibleName(QStringLiteral("Secciones de Finanzas"));
}

QString EmpresaFinanzasTabBar::label(int index)
{
    return QString::fromUtf8(kTabs[std::clamp(index, 0, tabCount - 1)].label);
}

QString EmpresaFinanzasTabBar::icon(int index)
{
    return QString::fromUtf8(kTabs[std::clamp(index, 0, tabCount - 1)].icon);
}

// With a width of 360 a cell is 90 wide, so index 1 gives x 94, y 4, width 82 and height 40: a
// margin of 4 on every side of the cell.
QRectF EmpresaFinanzasTabBar::highlightRect(int index, double width)
{
    const double cell = width / tabCount;
    return {index * cell + 4, 4, cell - 8, barHeight - 8.0};
}

QRectF EmpresaFinanzasTabBar::currentHighlightRect() const
{
    const double cell = double(width()) / tabCount;
    return {m_highlightAt * cell + 4, 4, cell - 8, barHeight - 8.0};
}

int EmpresaFinanzasTabBar::tabAt(const QPoint &point) const
{
    if (!rect().contains(point) || width() <= 0)
        return -1;
    // Multiplying before dividing keeps the integer result exact: at width 360, x 89 gives 356 /
    // 360 = 0 and x 90 gives 360 / 360 = 1.
    return std::clamp(point.x() * tabCount / width(), 0, tabCount - 1);
}

QSize EmpresaFinanzasTabBar::sizeHint() const
{
    return {360, barHeight};
}

void EmpresaFinanzasTabBar::animateTo(int index)
{
    index = std::clamp(index, 0, tabCount - 1);
    if (index == m_index)
        return;
    m_previous = m_index;
    m_index = index;
    m_slide->stop();
    // The slide starts from where the highlight is drawn now, not from the old tab, so a second
    // choice made mid-slide continues without a jump.
    m_slide->setStartValue(m_highlightAt);
    m_slide->setEndValue(double(index));
    m_slide->start();
    m_style->stop();
    m_style->start();
    emit currentChanged(index);
}

void EmpresaFinanzasTabBar::mousePressEvent(QMouseEvent *event)
{
    const int tab = tabAt(event->position().toPoint());
    if (tab >= 0 && event->button() == Qt::LeftButton)
        animateTo(tab);
    QWidget::mousePressEvent(event);
}

void EmpresaFinanzasTabBar::keyPressEvent(QKeyEvent *event)
{
    // At either end the clamp in animateTo turns the step into no change and no signal. The key
    // still counts as handled, because the base class is not called for arrows.
    if (event->key() == Qt::Key_Left)
        animateTo(m_index - 1);
    else if (event->key() == Qt::Key_Right)
        animateTo(m_index + 1);
    else
        QWidget::keyPressEvent(event);
}

void EmpresaFinanzasTabBar::paintEvent(QPaintEvent *)
{
    const KorvanThemeData theme = KorvanTheme::of(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath track;
    track.addRoundedRect(QRectF(rect()), 14, 14);
    QColor trackFill = theme.scheme.surfaceContainerHighest;
    trackFill.setAlphaF(0.6);
    p.fillPath(track, trackFill);

    QPainterPath pill;
    pill.addRoundedRect(currentHighlightRect(), 10, 10);
    QColor pillFill = theme.scheme.primary;
    pillFill.setAlphaF(0.14);
    p.fillPath(pill, pillFill);

    const double cell = double(width()) / tabCount;
    for (int i = 0; i < tabCount; ++i) {
        const bool selected = i == m_index;
        // The label of the tab being left or reached changes weight over the style animation.
        const double emphasis = selected ? m_styleProgress : (i == m_previous ? 1 - m_styleProgress : 0);
        const QColor color = selected ? theme.scheme.primary : theme.scheme.onSurfaceVariant;
        const QRectF area(i * cell, 0, cell, barHeight);
        MaterialIcons::paint(&p, QRectF(area.center().x() - 7, 8, 14, 14), icon(i), color);
        KorvanTextStyle style = theme.text.labelSmall;
        style.size = 10.5;
        // Weight flips once, halfway, while spacing follows the progress. At 0.3 the new tab has
        // emphasis 0.3 (weight 500, spacing 0.03) and the old one 0.7 (weight 700, spacing 0.07).
        style.weight = emphasis > 0.5 ? 700 : 500;
        style.letterSpacing = 0.1 * emphasis;
        QFont font = style.font(this);
        p.setFont(font);
        p.setPen(color);
        p.drawText(QRectF(area.left() + 2, 24, area.width() - 4, 18), Qt::AlignHCenter | Qt::AlignTop,
                   QFontMetrics(font).elidedText(label(i), Qt::ElideRight, int(area.width() - 4)));
    }
    if (hasFocus()) {
        QPen focus(theme.scheme.primary, 1.5);
        p.setPen(focus);
        p.drawRoundedRect(currentHighlightRect(), 10, 10);
    }
}
