/*
 * Computes the colours, sizes and shadows of themed panels, cards, headers and chips, and builds
 * the widgets that paint them. The KorvanPanels factories give each surface or chip a callback
 * instead of finished colours, and the widget calls it with itself as context, so the result
 * follows the theme in effect there. A surface keeps its painted shape, so a change of look has to
 * drop that drawing before the repaint; its shadow is a separate widget that applyShadow()
 * updates. Chips compute their colours at each paint, and section headers read their metrics again
 * when the theme or the window size changes.
 */
#include "widgets/korvan_panels.h"

#include "widgets/themed_icon_view.h"

#include "widgets/window_resize_watcher.h"

#include "theme/korvan_color_scheme.h"
#include "theme/korvan_theme_binding.h"
#include "theme/material_icons.h"
#include "widgets/elided_text_label.h"
#include "widgets/korvan_drop_shadow.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QScroller>
#include <QScrollerProperties>
#include <QVBoxLayout>

#include <algorithm>

using korvan_color::compositeOver;
using korvan_color::withAlpha;

namespace {

constexpr double kPanelRadius = 18;
constexpr double kInlineFormRadius = 16;
constexpr double kStatusChipRadius = 6;
constexpr double kMicroChipRadius = 12;
constexpr int kChipIconSize = 12;
constexpr int kChipGap = 4;
constexpr int kChipRowHeight = 28;
constexpr int kChipRowGap = 6;

} // namespace

KorvanTextStyle korvanChipLabelStyle(const QColor &color)
{
    KorvanTextStyle style;
    style.size = 10.5;
    style.weight = 600;
    style.letterSpacing = 0.1;
    style.color = color;
    return style;
}

KorvanSurfaceLook korvanDialogSurfaceLook(const QWidget *context)
{
    const KorvanColorScheme s = KorvanTheme::of(context).scheme;
    // The border colour is left invalid, so paintShape() draws no stroke around a dialog.
    KorvanSurfaceLook look;
    look.fill = s.surfaceContainerHigh;
    look.radius = 28;
    look.shadow = korvan_color::withAlpha(s.shadow, 0.2);
    look.shadowOffset = QPointF(0, 6);
    look.shadowBlur = 24;
    return look;
}

// ---- KorvanSurface

KorvanSurface::KorvanSurface(QWidget *child, const QMargins &padding, LookOf look, QWidget *parent)
    : QWidget(parent)
    , m_child(child)
    , m_look(std::move(look))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(padding);
    layout->setSpacing(0);
    // A surface may be built without a child; the layout then stays empty and child() returns
    // null. Otherwise addWidget() reparents the child to this surface, which then owns it.
    if (m_child)
        layout->addWidget(m_child);
    followKorvanTheme(this, [this] {
        m_shape.clear();
        applyShadow();
        update();
    });
}

void KorvanSurface::lookChanged()
{
    // The kept drawing goes first: update() alone would paint the old pixmap again, since neither
    // the size nor the pixel ratio has changed. The shadow is a widget of its own, so it needs its
    // separate refresh.
    m_shape.clear();
    applyShadow();
    update();
}

QMargins KorvanSurface::padding() const
{
    // Read back from the layout, which is the only place the insets are stored.
    return layout()->contentsMargins();
}

void KorvanSurface::applyShadow()
{
    const KorvanSurfaceLook l = look();
    if (!l.shadow.isValid()) {
        // A theme turn reaches here while the application walks its widgets:
        // the shadow goes later, never inside that walk.
        if (m_shadow) {
            // deleteLater() takes effect only once control returns to the event loop, so the
            // shadow is hidden now to vanish at once.
            m_shadow->hide();
            m_shadow->deleteLater();
        }
        // Cleared by hand because the QPointer would keep pointing at the widget until its
        // deferred deletion. A valid shadow colour arriving before then must create a new shadow,
        // not reuse the one about to go.
        m_shadow = nullptr;
        return;
    }
    if (!m_shadow)
        m_shadow = new KorvanDropShadow(this);
    // The shape casts as much shadow as its fill is opaque.
    double opacity = l.fill.isValid() ? l.fill.alphaF() : 1.0;
    // A gradient replaces the fill when painting, so the fill's alpha no longer counts. The most
    // opaque stop decides: stops with alpha 0.2 and 0.6 give 0.6.
    if (!l.gradient.isEmpty()) {
        opacity = 0;
        for (const auto &stop : l.gradient)
            opacity = std::max(opacity, double(stop.second.alphaF()));
    }
    m_shadow->setColor(l.shadow);
    m_shadow->setOffset(l.shadowOffset);
    m_shadow->setBlurRadius(l.shadowBlur);
    m_shadow->setCornerRadius(l.radius);
    m_shadow->setShapeOpacity(opacity);
}

void KorvanSurface::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The rounded shape and the gradient's end points are computed from the widget's rectangle, so
    // a drawing made for the old size is of no further use.
    m_shape.clear();
    update();
}

void KorvanSurface::changeEvent(QEvent *event)
{
    // Anything the look is computed from: the palette, the style sheet, the
    // ancestors (their theme scopes).
    switch (event->type()) {
    case QEvent::PaletteChange:
    case QEvent::StyleChange:
    case QEvent::ParentChange:
        // The look itself is not stored; dropping the drawing is enough to have it computed again
        // at the next paint.
        m_shape.clear();
        update();
        break;
    default:
        break;
    }
    QWidget::changeEvent(event);
}

void KorvanSurface::paintShape(QPainter &painter, const KorvanSurfaceLook &l) const
{
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect());
    QPainterPath shape;
    shape.addRoundedRect(box, l.radius, l.radius);
    if (!l.gradient.isEmpty()) {
        // Swapping the end points reverses the direction without touching the stops: position 0.0
        // then lies at the bottom-right corner.
        QLinearGradient gradient = l.gradientFromBottomRight ? QLinearGradient(box.bottomRight(), box.topLeft())
                                                             : QLinearGradient(box.topLeft(), box.bottomRight());
        for (const auto &[position, color] : l.gradient)
            gradient.setColorAt(position, color);
        painter.fillPath(shape, gradient);
    } else if (l.fill.isValid()) {
        painter.fillPath(shape, l.fill);
    }
    if (l.border.isValid() && l.borderWidth > 0) {
        // The stroke lies inside the shape, over the content.
        const double half = l.borderWidth / 2;
        QPainterPath edge;
        // A pen is centred on its path, so the path moves inwards by half the width. With a width
        // of 1 and a radius of 18 the inset is 0.5 and the radius 17.5, which keeps the stroke's
        // outer edge on the filled shape's curve. The max() keeps the radius from turning negative
        // when it is smaller than half the stroke.
        edge.addRoundedRect(box.adjusted(half, half, -half, -half), std::max(0.0, l.radius - half),
                            std::max(0.0, l.radius - half));
        painter.setPen(QPen(l.border, l.borderWidth));
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(edge);
    }
}

void KorvanSurface::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // look() is called inside the callback, so its colours are worked out as part of drawing the
    // shape and end up in the kept pixmap.
    m_shape.draw(painter, size(), [this](QPainter &p) { paintShape(p, look()); });
}

// ---- KorvanSectionHeader

KorvanSectionHeader::KorvanSectionHeader(const QString &icon, const QString &title, bool compact, bool dense,
                                         QWidget *parent)
    : QWidget(parent)
    , m_compact(compact)
    , m_dense(dense)
{
    m_layout = new QHBoxLayout(this);
    // The 18 is only a starting size: relayout() below sets the size from the metrics before the
    // constructor ends.
    m_icon = new ThemedIconView(icon, 18, &KorvanTheme::brandIconColor, this);
    // The title asks for its style through this callback and so needs no copy of it. The context
    // argument is ignored: the metrics are taken at the header, with its own compact and dense
    // flags.
    m_title = new ElidedTextLabel(
        title, [this](const QWidget *) { return metrics().titleStyle; }, this);
    m_layout->addWidget(m_icon, 0, Qt::AlignVCenter);
    m_layout->addWidget(m_title, 1, Qt::AlignVCenter);
    relayout();
    followKorvanTheme(this, [this] { relayout(); });
    // The narrow or wide sizes depend on the width of the window, not of the header, so the
    // header's own resize events would not be a reliable trigger.
    new WindowResizeWatcher(this, [this] { relayout(); });
}

KorvanSectionHeaderMetrics KorvanSectionHeader::metrics() const
{
    return KorvanPanels::sectionHeaderMetrics(this, m_compact, m_dense);
}

void KorvanSectionHeader::relayout()
{
    const KorvanSectionHeaderMetrics m = metrics();
    m_layout->setContentsMargins(m.insets);
    m_layout->setSpacing(m.gap);
    m_icon->setFixedSize(m.iconSize, m.iconSize);
    // The title's style comes from a callback, so no setter tells the label that its font may have
    // changed. updateGeometry() makes the layout ask for its size again, and update() repaints it.
    m_title->updateGeometry();
    m_title->update();
}

// ---- KorvanChip

KorvanChip::KorvanChip(const QColor &color, const QString &icon, const QString &label, QWidget *leading,
                       double radius, ColorsOf colors, QWidget *parent)
    : QWidget(parent)
    , m_radius(radius)
    , m_colors(std::move(colors))
    , m_leading(leading)
{
    // Both directions are fixed, so a chip keeps the size its icon and text ask for and is not
    // stretched by the layout around it.
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(6, 4, 6, 4);
    layout->setSpacing(kChipGap);
    // A leading view takes precedence: when one is given, both the icon name and the icon colour
    // are ignored. Without one the name must not be empty, which the assertion checks in debug
    // builds only.
    if (!m_leading) {
        Q_ASSERT_X(!icon.isEmpty(), "KorvanChip", "an icon is needed when no leading view is given");
        m_leading = new ThemedIconView(icon, kChipIconSize, [color](const QWidget *) { return color; }, this);
    } else {
        // The chip takes over a view passed in, so it is deleted with the chip.
        m_leading->setParent(this);
    }
    m_label = new QLabel(label, this);
    layout->addWidget(m_leading, 0, Qt::AlignVCenter);
    layout->addWidget(m_label, 0, Qt::AlignVCenter);
    followKorvanTheme(this, [this] { applyColors(); });
}

QString KorvanChip::label() const
{
    return m_label->text();
}

void KorvanChip::applyColors()
{
    // Only the label's style has to be pushed to a child here. The fill and the border are fetched
    // in paintEvent(), for which update() is enough.
    korvanChipLabelStyle(colors().text).applyTo(m_label);
    update();
}

void KorvanChip::paintEvent(QPaintEvent *)
{
    const KorvanStatusChipColors c = colors();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Half a pixel in on each side puts the centre of the 1 wide pen in the middle of the
    // outermost pixels. A chip 60 wide is outlined from 0.5 to 59.5, and its stroke covers 0 to 60
    // without being cut off at the edge.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setPen(QPen(c.border, 1));
    painter.setBrush(c.fill);
    painter.drawRoundedRect(box, m_radius, m_radius);
}

// ---- ModuleHorizontalChipRow

ModuleHorizontalChipRow::ModuleHorizontalChipRow(const QList<QWidget *> &chips, QWidget *parent)
    : QScrollArea(parent)
{
    setFixedHeight(kChipRowHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The content grows to fill the viewport but does not shrink below its minimum size, so a row
    // of chips too wide for the viewport becomes scrollable instead of being squeezed.
    setWidgetResizable(true);
    viewport()->setAutoFillBackground(false);
    auto *content = new QWidget(this);
    content->setAutoFillBackground(false);
    m_row = new QHBoxLayout(content);
    m_row->setContentsMargins(0, 0, 0, 0);
    m_row->setSpacing(kChipRowGap);
    // Chips that do not fill the row stay together at the left instead of spreading over the spare
    // width.
    m_row->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    for (QWidget *chip : chips)
        m_row->addWidget(chip, 0, Qt::AlignVCenter);
    setWidget(content);
    // Dragging scrolls with overshoot at both ends.
    QScroller::grabGesture(viewport(), QScroller::LeftMouseButtonGesture);
    // scrollerProperties() returns a copy, so the changed metrics take effect only through the
    // setScrollerProperties() call at the end.
    QScrollerProperties properties = QScroller::scroller(viewport())->scrollerProperties();
    properties.setScrollMetric(QScrollerProperties::HorizontalOvershootPolicy,
                               QVariant::fromValue(QScrollerProperties::OvershootAlwaysOn));
    properties.setScrollMetric(QScrollerProperties::VerticalOvershootPolicy,
                               QVariant::fromValue(QScrollerProperties::OvershootAlwaysOff));
    QScroller::scroller(viewport())->setScrollerProperties(properties);
}

// ---- KorvanPanels

QColor KorvanPanels::normalizedTint(const QColor &tint, bool dark)
{
    const QColor hsl = tint.toHsl();
    // In the light theme a pure blue with saturation 1 and lightness 0.5 comes out with saturation
    // 0.45 and its lightness unchanged, while white is lowered to a lightness of 0.82. The alpha
    // of the tint passes through untouched.
    const double saturation = std::clamp(hsl.hslSaturationF(), dark ? 0.10f : 0.14f, 0.45f);
    const double lightness = std::clamp(hsl.lightnessF(), dark ? 0.28f : 0.34f, dark ? 0.70f : 0.82f);
    // Greys have no hue (-1 in Qt); the standard conversion takes 0 for them.
    const double hue = std::max(0.0f, hsl.hslHueF());
    return QColor::fromHslF(hue, saturation, lightness, tint.alphaF()).toRgb();
}

KorvanSurfaceLook KorvanPanels::serviciosPanelLook(const QWidget *context, const std::optional<QColor> &backgroundColor)
{
    const KorvanColorScheme s = KorvanTheme::of(context).scheme;
    KorvanSurfaceLook look;
    // A given background replaces only the fill; the border and the shadow still come from the
    // theme.
    look.fill = backgroundColor.value_or(s.surfaceContainerLowest);
    look.border = withAlpha(s.outlineVariant, 0.35);
    look.radius = kPanelRadius;
    look.shadow = withAlpha(s.shadow, 0.12);
    look.shadowOffset = QPointF(0, 8);
    look.shadowBlur = 16;
    return look;
}

namespace {

struct GlassBase
{
    bool dark;
    QColor tint;
    QColor mid;
    QColor borderBase;
};

// The part the panel and the card share. The tint, or the primary colour when none is given, is
// normalized first and then laid thinly over a surface colour, so even a glaring tint yields a
// muted middle tone.
GlassBase glassBase(const QWidget *context, const std::optional<QColor> &tint)
{
    const KorvanThemeData theme = KorvanTheme::of(context);
    const bool dark = theme.dark;
    const KorvanColorScheme &s = theme.scheme;
    const QColor base = dark ? s.surfaceContainerHigh : s.surfaceContainerLow;
    const QColor t = KorvanPanels::normalizedTint(tint.value_or(s.primary), dark);
    return {dark, t, compositeOver(withAlpha(t, dark ? 0.14 : 0.12), base), withAlpha(s.outlineVariant, 0.35)};
}

} // namespace

KorvanGlassColors KorvanPanels::glassPanelColors(const QWidget *context, const std::optional<QColor> &tint)
{
    const GlassBase g = glassBase(context, tint);
    KorvanGlassColors c;
    c.mid = g.mid;
    c.border = compositeOver(withAlpha(g.tint, g.dark ? 0.16 : 0.12), g.borderBase);
    // Both ends are derived from the middle tone, one with white and one with black laid over it,
    // so the tint carries through the whole gradient.
    c.start = compositeOver(withAlpha(Qt::white, g.dark ? 0.08 : 0.14), g.mid);
    c.end = compositeOver(withAlpha(Qt::black, g.dark ? 0.22 : 0.08), g.mid);
    return c;
}

KorvanGlassColors KorvanPanels::glassCardColors(const QWidget *context, const std::optional<QColor> &tint,
                                                bool selected)
{
    const GlassBase g = glassBase(context, tint);
    KorvanGlassColors c;
    c.mid = g.mid;
    // A selected card is outlined in the tint itself, at a high alpha and 1.8 wide. Otherwise the
    // tint is only a faint layer over the outline colour, as on the panel.
    c.border = selected ? withAlpha(g.tint, g.dark ? 0.75 : 0.65)
                        : compositeOver(withAlpha(g.tint, g.dark ? 0.16 : 0.12), g.borderBase);
    c.borderWidth = selected ? 1.8 : 1;
    c.start = compositeOver(withAlpha(Qt::white, g.dark ? 0.0045 : 0.10), g.mid);
    c.end = compositeOver(withAlpha(Qt::black, g.dark ? 0.22 : 0.08), g.mid);
    return c;
}

KorvanSectionHeaderMetrics KorvanPanels::sectionHeaderMetrics(const QWidget *context, bool compact, bool dense)
{
    const bool narrow = !KorvanTheme::windowWidthAtLeast(context, KorvanBreakpoint::sectionHeaderWidth);
    KorvanSectionHeaderMetrics m;
    // dense is tested first, so a header that is both dense and compact gets a bottom inset of 2,
    // not 8.
    m.insets = QMargins(4, 0, 0, dense ? 2 : compact ? 8 : 10);
    // The window's width and the compact flag pick among four sizes: a compact header has a 14
    // icon, a gap of 6 and a 9.5 title in a narrow window, and 15, 8 and 10.5 in a wide one. The
    // title's weight depends on compact alone.
    m.iconSize = narrow ? (compact ? 14 : 16) : (compact ? 15 : 18);
    m.gap = narrow ? (compact ? 6 : 8) : (compact ? 8 : 10);
    const double size = narrow ? (compact ? 9.5 : 10) : (compact ? 10.5 : 11);
    m.titleStyle = KorvanTheme::cardMetaStyle(context)
                       .withSize(size)
                       .withHeight(1.0)
                       .withWeight(compact ? 500 : 600)
                       .withColor(KorvanTheme::of(context).scheme.onSurface);
    return m;
}

KorvanStatusChipColors KorvanPanels::compactStatusChipColors(const QWidget *context, const QColor &color)
{
    const KorvanThemeData theme = KorvanTheme::of(context);
    const bool dark = theme.dark;
    // Only the dark theme writes the label in the status colour. In the light theme the text takes
    // the surface's text colour, and the status shows in the fill and border.
    return {withAlpha(color, dark ? 0.15 : 0.10), withAlpha(color, dark ? 0.30 : 0.20),
            dark ? color : theme.scheme.onSurface};
}

KorvanStatusChipColors KorvanPanels::microChipColors(const QColor &color)
{
    QColor fill = color;
    // Alpha here runs from 0 to 255: 46 is about 18 percent and 89 about 35 percent. Whatever
    // alpha the colour came with is replaced in the fill and border but kept in the text.
    fill.setAlpha(46);
    QColor border = color;
    border.setAlpha(89);
    return {fill, border, color};
}

KorvanSurface *KorvanPanels::serviciosPanelShell(QWidget *parent, QWidget *child,
                                                 std::optional<QColor> backgroundColor)
{
    // The colour is captured by value, because the callback lives in the surface and is called
    // long after this function has returned.
    return new KorvanSurface(
        child, QMargins(20, 20, 20, 20),
        [backgroundColor](const QWidget *context) { return serviciosPanelLook(context, backgroundColor); }, parent);
}

KorvanSurface *KorvanPanels::serviciosGlassPanelShell(QWidget *parent, QWidget *child, const QMargins &padding,
                                                      std::optional<QColor> tint)
{
    return new KorvanSurface(
        child, padding,
        [tint](const QWidget *context) {
            const KorvanGlassColors c = glassPanelColors(context, tint);
            KorvanSurfaceLook look;
            // The gradient is what gets painted; its middle stop repeats this tone at 0.62, so the
            // darker end is confined to the last part of the diagonal.
            look.fill = c.mid;
            look.gradient = {{0.0, c.start}, {0.62, c.mid}, {1.0, c.end}};
            look.border = c.border;
            look.radius = kPanelRadius;
            look.shadow = withAlpha(KorvanTheme::of(context).scheme.shadow, 0.12);
            look.shadowOffset = QPointF(0, 8);
            look.shadowBlur = 16;
            return look;
        },
        parent);
}

KorvanSurface *KorvanPanels::serviciosGlassCard(QWidget *parent, QWidget *child, const QMargins &padding,
                                                double radius, bool selected, std::optional<QColor> tint)
{
    // A fixed tint is wrapped in a callback that returns it each time, so both overloads share one
    // way of building the card.
    return serviciosGlassCard(parent, child, padding, radius, selected,
                              TintOf([tint](const QWidget *) { return tint; }));
}

KorvanSurface *KorvanPanels::serviciosGlassCard(QWidget *parent, QWidget *child, const QMargins &padding,
                                                double radius, bool selected, TintOf tintOf)
{
    return new KorvanSurface(
        child, padding,
        [tintOf = std::move(tintOf), radius, selected](const QWidget *context) {
            const KorvanGlassColors c = glassCardColors(context, tintOf(context), selected);
            const KorvanCardTheme card = KorvanTheme::of(context).card;
            KorvanSurfaceLook look;
            look.fill = c.mid;
            look.gradient = {{0.0, c.start}, {0.48, c.mid}, {1.0, c.end}};
            look.gradientFromBottomRight = true;
            look.border = c.border;
            look.borderWidth = c.borderWidth;
            look.radius = radius;
            // Without elevation the shadow colour stays invalid, and applyShadow() then shows
            // none. An elevation of 2 gives a shadow 2 lower with a blur of 4.
            if (card.elevation > 0) {
                look.shadow = card.shadowColor;
                look.shadowOffset = QPointF(0, card.elevation);
                look.shadowBlur = 2 * card.elevation;
            }
            return look;
        },
        parent);
}

KorvanSectionHeader *KorvanPanels::serviciosSectionHeader(QWidget *parent, const QString &icon, const QString &title,
                                                          bool compact, bool dense)
{
    return new KorvanSectionHeader(icon, title, compact, dense, parent);
}

KorvanSurface *KorvanPanels::empresaInlineFormShell(QWidget *parent, QWidget *child)
{
    return new KorvanSurface(
        child, QMargins(14, 14, 14, 14),
        [](const QWidget *context) {
            const KorvanColorScheme s = KorvanTheme::of(context).scheme;
            KorvanSurfaceLook look;
            // The fill is translucent, so what lies behind the form shows through. No shadow is
            // set, so none is created.
            look.fill = withAlpha(s.surfaceContainerHighest, 0.32);
            look.border = withAlpha(s.outlineVariant, 0.55);
            look.radius = kInlineFormRadius;
            return look;
        },
        parent);
}

KorvanChip *KorvanPanels::serviciosCompactStatusChip(QWidget *parent, const QColor &color, const QString &icon,
                                                     const QString &label, QWidget *leading, const QString &tooltip)
{
    auto *chip = new KorvanChip(
        color, icon, label, leading, kStatusChipRadius,
        [color](const QWidget *context) { return compactStatusChipColors(context, color); }, parent);
    // The blank check and the tooltip both use the trimmed text, so spaces around a tip are never
    // shown.
    const QString tip = tooltip.trimmed();
    if (!tip.isEmpty())
        chip->setToolTip(tip);
    return chip;
}

KorvanChip *KorvanPanels::moduleMicroChip(const QColor &color, const QString &icon, const QString &label,
                                          QWidget *parent)
{
    // No leading view is passed, so the icon name must not be empty. The colours follow from the
    // given colour alone and are the same in both themes.
    return new KorvanChip(
        color, icon, label, nullptr, kMicroChipRadius, [color](const QWidget *) { return microChipColors(color); },
        parent);
}

ModuleHorizontalChipRow *KorvanPanels::moduleHorizontalChipRow(const QList<QWidget *> &chips, QWidget *parent)
{
    return new ModuleHorizontalChipRow(chips, parent);
}
