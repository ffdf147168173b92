/*
 * Shows one figure on a tinted glass card, with sizes that depend on whether the window is narrow.
 * The card keeps no computed sizes or styles: metrics() works them out from the theme and window
 * on each call, and the icon and text views fetch theirs through callbacks. A theme change or
 * window resize therefore only needs relayout(), which sets the fixed sizes and gaps and makes the
 * views ask again. The panel looks after its own padding separately.
 */
#include "features/general/ui/glass_summary_card.h"

#include "theme/korvan_theme.h"
#include "theme/korvan_theme_binding.h"
#include "widgets/elided_text_label.h"
#include "widgets/themed_icon_view.h"
#include "widgets/window_resize_watcher.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include <algorithm>

namespace {

constexpr int kGlassNarrowWidth = 600;

bool glassNarrow(const QWidget *context)
{
    return !KorvanTheme::windowWidthAtLeast(context, kGlassNarrowWidth);
}

} // namespace

// ---- GlassPanel

GlassPanel::GlassPanel(QWidget *child, const QColor &tint, std::optional<QMargins> padding, QWidget *parent)
    : KorvanSurface(
          child, padding.value_or(QMargins(14, 14, 14, 14)),
          [tint](const QWidget *context) { return lookFor(context, tint); }, parent)
    , m_tint(tint)
    , m_padding(padding)
{
    // A padding given by the caller stays fixed. Only the default one is corrected for the window
    // here, replacing the 14 passed to the base class, and then follows its resizes.
    if (!m_padding) {
        applyPadding();
        new WindowResizeWatcher(this, [this] { applyPadding(); });
    }
}

QMargins GlassPanel::defaultPadding(const QWidget *context)
{
    const int side = glassNarrow(context) ? 10 : 14;
    return {side, side, side, side};
}

KorvanSurfaceLook GlassPanel::lookFor(const QWidget *context, const QColor &tint)
{
    // Static, and given the tint as an argument, because the base class receives the look callback
    // before m_tint is initialised.
    const KorvanGlassColors c = KorvanPanels::glassPanelColors(context, tint);
    KorvanSurfaceLook look;
    look.fill = c.mid;
    look.gradient = {{0.0, c.start}, {0.62, c.mid}, {1.0, c.end}};
    look.border = c.border;
    look.borderWidth = c.borderWidth;
    look.radius = 18;
    return look;
}

void GlassPanel::applyPadding()
{
    const QMargins wanted = defaultPadding(this);
    // A resize from 900 to 800 wants 14 both times and leaves the layout alone; only crossing 600
    // changes the margins.
    if (layout()->contentsMargins() != wanted)
        layout()->setContentsMargins(wanted);
}

// ---- GlassSummaryCard

GlassSummaryCard::GlassSummaryCard(const QString &label, const QString &value, const QString &icon,
                                   const QColor &tint, std::optional<QColor> valueColor,
                                   std::optional<QColor> iconColor, QWidget *parent)
    : QWidget(parent)
    , m_valueColor(valueColor)
    , m_iconColor(iconColor)
{
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    auto *content = new QWidget;
    m_column = new QVBoxLayout(content);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(0);
    m_row = new QHBoxLayout;
    m_row->setContentsMargins(0, 0, 0, 0);
    m_icon = new ThemedIconView(icon, 18, [this](const QWidget *) { return metrics().iconColor; }, content);
    m_label = new ElidedTextLabel(
        label, [this](const QWidget *) { return metrics().labelStyle; }, content);
    // The callback uses the view it is handed, since m_value is not assigned until the label's
    // constructor has returned.
    m_value = new ElidedTextLabel(
        value, [this](const QWidget *view) { return valueStyleAt(view); }, content);
    m_row->addWidget(m_icon, 0, Qt::AlignVCenter);
    m_row->addWidget(m_label, 1, Qt::AlignVCenter);
    m_column->addLayout(m_row);
    m_column->addWidget(m_value);

    m_panel = new GlassPanel(content, tint, std::nullopt, this);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(m_panel);
    // Needs the views and both layouts in place, so it comes after they are built.
    relayout();
    followKorvanTheme(this, [this] { relayout(); });
    new WindowResizeWatcher(this, [this] { relayout(); });
}

GlassSummaryCard::Metrics GlassSummaryCard::metrics() const
{
    const KorvanThemeData theme = KorvanTheme::of(this);
    const bool narrow = glassNarrow(this);
    Metrics m;
    m.iconSize = narrow ? 16 : 18;
    m.iconGap = narrow ? 6 : 8;
    m.valueGap = narrow ? 4 : 6;
    m.iconColor = m_iconColor.value_or(theme.scheme.onSurfaceVariant);
    m.labelStyle = (narrow ? theme.text.labelSmall.withSize(11) : theme.text.labelMedium)
                       .withWeight(600)
                       .withColor(theme.scheme.onSurfaceVariant);
    KorvanTextStyle value = narrow ? theme.text.titleMedium.withSize(16) : theme.text.titleLarge;
    value = value.withWeight(800);
    value.letterSpacing = -0.3;
    // Without a colour of its own the value keeps the one in the theme's text style.
    if (m_valueColor)
        value = value.withColor(*m_valueColor);
    m.valueStyle = value;
    return m;
}

void GlassSummaryCard::setValueFitsWidth(bool fits)
{
    if (fits == m_valueFits)
        return;
    m_valueFits = fits;
    m_value->updateGeometry();
    m_value->update();
}

KorvanTextStyle GlassSummaryCard::valueStyleAt(const QWidget *view) const
{
    KorvanTextStyle style = metrics().valueStyle;
    // Before the first layout the width can be 0, and measuring against it would shrink any text
    // to the minimum.
    if (!m_valueFits || !view || view->width() <= 0)
        return style;
    constexpr double kLeast = 12;
    const QString text = static_cast<const ElidedTextLabel *>(view)->text();
    // Goes down one step at a time: 16, 15, 14, 13, 12. The max stops a fractional size such as
    // 12.5 from falling below 12. Text still too wide at 12 is left to the label's eliding. The
    // cast above holds because only m_value uses this callback.
    while (style.size > kLeast && QFontMetricsF(style.font(view)).horizontalAdvance(text) > view->width())
        style = style.withSize(std::max(kLeast, style.size - 1));
    return style;
}

void GlassSummaryCard::relayout()
{
    const Metrics m = metrics();
    m_icon->setFixedSize(m.iconSize, m.iconSize);
    m_row->setSpacing(m.iconGap);
    m_column->setSpacing(m.valueGap);
    // The casts give the list one element type, QWidget pointer, which the loop needs to deduce
    // it.
    for (QWidget *w : {m_icon, static_cast<QWidget *>(m_label), static_cast<QWidget *>(m_value)}) {
        w->updateGeometry();
        w->update();
    }
}
