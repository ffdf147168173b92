/*
 * Paints check boxes, switches and radio buttons by hand and leaves the other primitives to
 * Fusion. drawPrimitive looks up the theme for the widget, then passes it with the style option to
 * one of three painters, which turn the option's flags into KorvanWidgetStates and ask KorvanTheme
 * for the colours. pixelMetric reserves the room those painters draw in, so a size changed in one
 * place has to suit the other.
 */
#include "theme/korvan_style.h"

#include "theme/korvan_style_hooks.h"
#include "theme/korvan_theme.h"

#include <QPainter>
#include <QPainterPath>
#include <QStyleFactory>
#include <QStyleOption>
#include <QVariant>
#include <QWidget>

#include <algorithm>

namespace {

// A null widget, or one without the property, counts as an ordinary check box.
bool isSwitch(const QWidget *widget)
{
    return widget && widget->property(KorvanStyleVariant::property).toString() == QLatin1String(KorvanStyleVariant::switchToggle);
}

KorvanWidgetStates statesOf(const QStyleOption *option)
{
    KorvanWidgetStates s;
    s.disabled = !(option->state & QStyle::State_Enabled);
    s.selected = option->state & QStyle::State_On;
    s.pressed = option->state & QStyle::State_Sunken;
    s.hovered = option->state & QStyle::State_MouseOver;
    s.focused = option->state & QStyle::State_HasFocus;
    return s;
}

// Works in doubles so that an odd difference centres on a half pixel: a width of 18 in an area of
// 23 starts 2.5 in.
QRectF centred(const QRect &area, double width, double height)
{
    return QRectF(area.x() + (area.width() - width) / 2.0, area.y() + (area.height() - height) / 2.0, width, height);
}

// Changes the painter's pen and brush, except when the colour is fully transparent. Callers
// therefore draw the halo first and set their own pen and brush afterwards.
void drawHalo(QPainter *p, const QPointF &centre, double radius, const QColor &color)
{
    if (color.alpha() == 0)
        return;
    p->setPen(Qt::NoPen);
    p->setBrush(color);
    p->drawEllipse(centre, radius, radius);
}

void drawSwitch(QPainter *p, const QStyleOption *option, const KorvanThemeData &theme)
{
    const KorvanWidgetStates states = statesOf(option);
    // The half-pixel inset turns 44 by 24 into a track of 43 by 23, so r is 11.5 and the ends are
    // half circles.
    const QRectF track = centred(option->rect, KorvanStyle::switchWidth, KorvanStyle::switchHeight).adjusted(0.5, 0.5, -0.5, -0.5);
    const double r = track.height() / 2.0;
    p->setPen(Qt::NoPen);
    p->setBrush(KorvanTheme::switchTrackColor(theme, states));
    p->drawRoundedRect(track, r, r);
    const QColor outline = KorvanTheme::switchTrackOutlineColor(theme, states);
    if (outline.alpha() > 0) {
        // The extra inset is half the pen width, which keeps the stroke inside the filled track.
        p->setPen(QPen(outline, 1.5));
        p->setBrush(Qt::NoBrush);
        p->drawRoundedRect(track.adjusted(0.75, 0.75, -0.75, -0.75), r - 0.75, r - 0.75);
    }
    // The thumb grows when the switch is on, as Material's does.
    const double thumb = states.selected ? track.height() - 6 : track.height() - 10;
    // The thumb sits at the centre of the rounded end. In an indicator 44 wide starting at 0, that
    // is x = 12 when off and x = 32 when on.
    const double cx = states.selected ? track.right() - r : track.left() + r;
    const QPointF centre(cx, track.center().y());
    drawHalo(p, centre, r, KorvanTheme::switchOverlayColor(theme, states));
    p->setPen(Qt::NoPen);
    p->setBrush(KorvanTheme::switchThumbColor(theme, states));
    p->drawEllipse(centre, thumb / 2.0, thumb / 2.0);
}

void drawCheckbox(QPainter *p, const QStyleOption *option, const KorvanThemeData &theme)
{
    const KorvanWidgetStates states = statesOf(option);
    const QRectF box = centred(option->rect, KorvanStyle::checkboxSize, KorvanStyle::checkboxSize);
    if (!states.disabled && (states.hovered || states.pressed || states.focused))
        drawHalo(p, box.center(), box.width() / 2.0 + 4, theme.accentOverlay());
    const bool partial = option->state & QStyle::State_NoChange;
    KorvanWidgetStates fillStates = states;
    // A partly checked box takes the selected fill; only the mark differs, a dash in place of the
    // tick.
    fillStates.selected = states.selected || partial;
    const QColor fill = KorvanTheme::checkboxFillColor(theme, fillStates);
    if (fill.alpha() > 0) {
        p->setPen(Qt::NoPen);
        p->setBrush(fill);
        p->drawRoundedRect(box, 2, 2);
        p->setPen(QPen(KorvanTheme::checkboxCheckColor(theme), 2.0, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
        if (partial) {
            p->drawLine(QPointF(box.left() + 4, box.center().y()), QPointF(box.right() - 4, box.center().y()));
        } else {
            // The tick's offsets are fixed for a box of 18 pixels and do not follow checkboxSize.
            QPainterPath tick;
            tick.moveTo(box.left() + 3.8, box.top() + 9.2);
            tick.lineTo(box.left() + 7.2, box.top() + 12.6);
            tick.lineTo(box.left() + 14.2, box.top() + 5.4);
            p->setBrush(Qt::NoBrush);
            p->drawPath(tick);
        }
        // A filled box has no border, so the outline below is for boxes whose fill is transparent.
        return;
    }
    p->setPen(QPen(KorvanTheme::checkboxBorderColor(theme, states), 2.0));
    p->setBrush(Qt::NoBrush);
    p->drawRoundedRect(box.adjusted(1, 1, -1, -1), 2, 2);
}

void drawRadio(QPainter *p, const QStyleOption *option, const KorvanThemeData &theme)
{
    const KorvanWidgetStates states = statesOf(option);
    const QRectF box = centred(option->rect, KorvanStyle::radioSize, KorvanStyle::radioSize);
    if (states.hovered || states.pressed || states.focused)
        drawHalo(p, box.center(), box.width() / 2.0 + 4, KorvanTheme::radioOverlayColor(theme, states));
    const QColor color = KorvanTheme::radioFillColor(theme, states);
    p->setPen(QPen(color, 2.0));
    p->setBrush(Qt::NoBrush);
    // The ring is 16 across at the middle of its 2 px stroke, so 14 inside. The dot of 10 leaves a
    // gap of 2 all round.
    p->drawEllipse(box.adjusted(2, 2, -2, -2));
    if (states.selected) {
        p->setPen(Qt::NoPen);
        p->setBrush(color);
        p->drawEllipse(box.center(), 5, 5);
    }
}

} // namespace

// QProxyStyle takes ownership of the Fusion style passed to it.
KorvanStyle::KorvanStyle()
    : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion")))
{
}

void KorvanStyle::drawPrimitive(PrimitiveElement element, const QStyleOption *option, QPainter *painter,
                                const QWidget *widget) const
{
    switch (element) {
    case PE_IndicatorCheckBox:
    case PE_IndicatorRadioButton: {
        // The theme is looked up on each paint, so widgets in different subtrees can be painted
        // from different themes.
        const KorvanThemeData theme = KorvanTheme::of(widget);
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        if (element == PE_IndicatorRadioButton)
            drawRadio(painter, option, theme);
        else if (isSwitch(widget))
            drawSwitch(painter, option, theme);
        else
            drawCheckbox(painter, option, theme);
        painter->restore();
        return;
    }
    default:
        break;
    }
    QProxyStyle::drawPrimitive(element, option, painter, widget);
}

int KorvanStyle::pixelMetric(PixelMetric metric, const QStyleOption *option, const QWidget *widget) const
{
    switch (metric) {
    case PM_IndicatorWidth:
        // The 4 extra pixels leave a margin of 2 on each side of the 18 px box. A switch gets
        // exactly its own size.
        return isSwitch(widget) ? switchWidth : checkboxSize + 4;
    case PM_IndicatorHeight:
        return isSwitch(widget) ? switchHeight : checkboxSize + 4;
    case PM_ExclusiveIndicatorWidth:
    case PM_ExclusiveIndicatorHeight:
        return radioSize + 4;
    case PM_CheckBoxLabelSpacing:
    case PM_RadioButtonLabelSpacing:
        // The style sheet sets the same 12 px as the spacing of QCheckBox and QRadioButton; keep
        // the two equal.
        return 12;
    default:
        break;
    }
    return QProxyStyle::pixelMetric(metric, option, widget);
}
