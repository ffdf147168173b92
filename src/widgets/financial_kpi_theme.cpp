/*
 * Builds a strip of KPI cards: metric cards, donut cards that open a filter menu, the sideways
 * scrolling row that holds them, and a round clear button floating at the row's corner. The
 * contents are painted by hand from the theme as it is at paint time, after measuring the texts. A
 * donut card owns its fields, and its content and ink layers read the card's state back from it. A
 * click or key on it schedules the menu, and the chosen value leaves through the callback in the
 * fields. The FinancialKpiTheme functions at the end create these widgets and derive card sizes
 * from a width.
 */
#include "widgets/financial_kpi_theme.h"

#include "theme/korvan_color_scheme.h"
#include "theme/korvan_theme.h"
#include "theme/korvan_theme_binding.h"
#include "theme/material_icons.h"
#include "widgets/clamped_text.h"
#include "widgets/companion_events.h"
#include "widgets/korvan_panels.h"
#include "widgets/painting_helpers.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QScroller>
#include <QScrollerProperties>
#include <QTimer>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

using korvan_color::withAlpha;

namespace {

// Shared by the glass surfaces and the ink layer; with a different radius the hover shade would
// not follow the card's corners.
constexpr double kCardRadius = 18;
constexpr int kDetailGap = 2;
// Free space below the cards inside the row. The strip's bottom margin and the height of the edge
// fades both use it, so they have to change together.
constexpr int kRowBottomGap = 6;
constexpr int kMaxTextLines = 2;

// An empty text takes no line on a card.
QStringList fitKpiLines(const QString &text, const QFont &font, double width, int maxLines)
{
    // The empty list measures 0 in linesHeight and moves nothing down in drawCentredLines, so both
    // agree that the text is absent.
    return text.isEmpty() ? QStringList() : clampTextToLines(text, font, width, maxLines);
}

// Draws each line centred across `width`, from `top` down; returns the height used.
double drawCentredLines(QPainter *painter, const QStringList &lines, const KorvanTextStyle &style, const QFont &font,
                        double left, double top, double width, const QColor &fallback)
{
    // The same line height as in linesHeight, so the height returned here equals the one measured
    // beforehand: two lines of 14 px give 28.
    const double lh = textLineHeight(style, font);
    painter->setFont(font);
    painter->setPen(style.color.isValid() ? style.color : fallback);
    double y = top;
    for (const QString &line : lines) {
        painter->drawText(QRectF(left, y, width, lh), Qt::AlignHCenter | Qt::AlignVCenter | Qt::TextSingleLine, line);
        y += lh;
    }
    return y - top;
}

// Measures what drawCentredLines will use. Pass both the same lines, style and font, or a column
// centred by this height ends up off centre.
double linesHeight(const QStringList &lines, const KorvanTextStyle &style, const QFont &font)
{
    return lines.size() * textLineHeight(style, font);
}

// The donut card's column: header row, donut and the two lines below it,
// scaled down as a whole when the card is too short for it.
class DonutContent final : public QWidget
{
public:
    DonutContent(FinancialKpiDonutFilterCard *card, QWidget *parent)
        : QWidget(parent)
        , m_card(card)
    {
        // Presses and hover belong to the card, which keeps the state and opens the menu.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        followKorvanTheme(this, [this] { update(); });
    }

    // The column measured at its natural size, before any scaling. paintEvent draws from the same
    // values that scale() divides by, so the scaled column fits the height it was measured for.
    struct Column
    {
        double width = 0;
        double header = 0;
        QStringList valueLines;
        QString secondary;
        double valueHeight = 0;
        double secondaryHeight = 0;
        double height = 0;
    };

    // The three text styles, from one reading of the theme.
    struct Styles
    {
        KorvanThemeData theme;
        KorvanTextStyle title;
        KorvanTextStyle value;
        KorvanTextStyle secondary;
    };

    // Built anew on each call, since the theme and the card's compact flag can both change between
    // two paints.
    Styles styles() const
    {
        Styles st;
        st.theme = KorvanTheme::of(this);
        const KorvanThemeData &t = st.theme;
        st.title = t.text.labelSmall.withSize(10).withWeight(700).withColor(t.scheme.onSurfaceVariant);
        st.value = t.text.labelMedium.withWeight(800).withSize(m_card->fields().compact ? 11 : 12);
        st.secondary = t.text.labelSmall.withSize(10).withWeight(600).withColor(t.scheme.onSurfaceVariant);
        return st;
    }

    Column column(const Styles &st) const
    {
        Column c;
        c.width = width();
        const QFont title = st.title.font(this);
        // The header has to hold the 12 px filter icon, the 14 px arrow and the title line, so the
        // tallest of them decides: a title line of 13 px gives 14.
        c.header = std::max({12.0, 14.0, textLineHeight(st.title, title)});
        const QFont value = st.value.font(this);
        c.valueLines = fitKpiLines(m_card->fields().valueLabel, value, c.width, kMaxTextLines);
        c.valueHeight = linesHeight(c.valueLines, st.value, value);
        const QFont secondary = st.secondary.font(this);
        // One line only, cut with an ellipsis, whereas the value above it may wrap onto a second
        // line.
        c.secondary = QFontMetricsF(secondary).elidedText(m_card->secondaryLine(), Qt::ElideRight, c.width);
        c.secondaryHeight = textLineHeight(st.secondary, secondary);
        const int gap = m_card->verticalGap();
        // The gap occurs twice, above and below the donut; the secondary line follows the value
        // directly. A header of 14, gaps of 4, a donut of 50, a value of 30 and a secondary line
        // of 14 make 116.
        c.height = c.header + gap + m_card->donutSide() + gap + c.valueHeight + c.secondaryHeight;
        return c;
    }

    // Measures the column afresh for a caller outside a paint, such as the card's contentScale();
    // paintEvent passes the column it already has.
    double scale() const { return scale(column(styles())); }

    double scale(const Column &c) const
    {
        // Without a usable height on either side there is no ratio to form, so the natural size
        // stands.
        if (c.height <= 0 || height() <= 0)
            return 1;
        // Shrinks but never enlarges: 90 px for a column of 120 gives 0.75, while 150 px gives 1.
        return std::min(1.0, height() / c.height);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const Styles st = styles();
        const KorvanThemeData &t = st.theme;
        const FinancialKpiDonutFilterCardFields &f = m_card->fields();
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::TextAntialiasing);
        // This state replaces the whole column, header included, so nothing is measured or scaled
        // for it.
        if (f.sinDatos) {
            painter.setFont(st.secondary.font(this));
            painter.setPen(t.scheme.onSurfaceVariant);
            painter.drawText(rect(), Qt::AlignCenter | Qt::TextSingleLine, QStringLiteral("Sin datos"));
            return;
        }
        const Column c = column(st);
        const double s = scale(c);
        // Centred both ways at its natural size, then scaled about the centre.
        painter.translate(width() / 2.0, height() / 2.0);
        painter.scale(s, s);
        // Puts the origin at the column's top left corner, so the code below works in unscaled
        // column coordinates. For a width of 100 at scale 0.75, x = 0 lands 37.5 px left of the
        // widget's centre.
        painter.translate(-c.width / 2, -c.height / 2);

        double y = 0;
        const QRectF filterIcon(0, y + (c.header - 12) / 2, 12, 12);
        MaterialIcons::paint(&painter, filterIcon, QStringLiteral("filter_list_rounded"), m_card->filterIconColor());
        const QRectF arrow(c.width - 14, y + (c.header - 14) / 2, 14, 14);
        MaterialIcons::paint(&painter, arrow, QStringLiteral("keyboard_arrow_down_rounded"), t.scheme.onSurfaceVariant);
        const double titleLeft = 12 + 4;
        // The icon and its gap take 16 px on the left, the gap and arrow 18 px on the right, so a
        // column of 100 leaves 66 for the title. Below 34 px the bound keeps the width from
        // turning negative.
        const double titleWidth = std::max(0.0, c.width - titleLeft - 4 - 14);
        const QFont titleFont = st.title.font(this);
        const QString title = QFontMetricsF(titleFont).elidedText(f.title, Qt::ElideRight, titleWidth);
        painter.setFont(titleFont);
        painter.setPen(st.title.color);
        painter.drawText(QRectF(titleLeft, y, titleWidth, c.header), Qt::AlignCenter | Qt::TextSingleLine, title);
        y += c.header + m_card->verticalGap();

        const int side = m_card->donutSide();
        // The donut painter draws from (0, 0), so the origin moves to the donut's corner for this
        // one call; restore() brings back the column coordinates that the texts below rely on.
        painter.save();
        painter.translate((c.width - side) / 2, y);
        FinancialKpiDonutPainter(m_card->displayedSegments()).paint(&painter, QSizeF(side, side));
        painter.restore();
        y += side + m_card->verticalGap();

        // Advances by the height really drawn, so an empty value label leaves no hole above the
        // secondary line.
        y += drawCentredLines(&painter, c.valueLines, st.value, st.value.font(this), 0, y, c.width, t.scheme.onSurface);
        drawCentredLines(&painter, {c.secondary}, st.secondary, st.secondary.font(this), 0, y, c.width,
                         t.scheme.onSurfaceVariant);
    }

private:
    FinancialKpiDonutFilterCard *m_card;
};

// Hover and press shade over the whole card, above its content.
class InkOverlay final : public QWidget
{
public:
    // The state is fetched through a callback at paint time. The owner changes its own flags and
    // then has to call update() on this layer, which does not notice the change by itself.
    InkOverlay(std::function<std::pair<bool, bool>()> state, double radius, QWidget *parent)
        : QWidget(parent)
        , m_state(std::move(state))
        , m_radius(radius)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const auto [hovered, pressed] = m_state();
        if (!hovered && !pressed)
            return;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QColor ink = KorvanTheme::of(this).scheme.onSurface;
        // Pressed wins when both flags are set, as they are while the mouse holds the card down:
        // the shade is then 0.10, not the sum of both.
        painter.fillPath(roundedRectPath(QRectF(rect()), m_radius), withAlpha(ink, pressed ? 0.10 : 0.04));
    }

private:
    std::function<std::pair<bool, bool>()> m_state;
    double m_radius;
};

} // namespace

// ---- FinancialKpiMetricContent

FinancialKpiMetricContent::FinancialKpiMetricContent(bool compact, bool destacado, const QString &icon,
                                                     const QColor &color, const QString &title, const QString &value,
                                                     const QString &detail, QWidget *parent)
    : QWidget(parent)
    , m_destacado(destacado)
    , m_sizes(FinancialKpiTheme::glassMetricSizes(compact, destacado))
    , m_icon(icon)
    , m_color(color)
    , m_title(title)
    , m_value(value)
    , m_detail(detail.trimmed())
{
    followKorvanTheme(this, [this] { update(); });
}

void FinancialKpiMetricContent::setValue(const QString &value)
{
    if (value == m_value)
        return;
    m_value = value;
    // A repaint is enough, because the line breaks and the vertical centring are worked out in
    // paintEvent.
    update();
}

void FinancialKpiMetricContent::setDetail(const QString &detail)
{
    // Trimmed before the comparison, as in the constructor, so that a change of outer spaces
    // causes no repaint and a detail of spaces alone is stored as empty.
    const QString trimmed = detail.trimmed();
    if (trimmed == m_detail)
        return;
    m_detail = trimmed;
    update();
}

KorvanTextStyle FinancialKpiMetricContent::titleStyle() const
{
    const KorvanThemeData t = KorvanTheme::of(this);
    return t.text.labelMedium.withSize(m_sizes.titleSize).withWeight(600).withColor(t.scheme.onSurfaceVariant);
}

KorvanTextStyle FinancialKpiMetricContent::valueStyle() const
{
    // No colour is set here, unlike for the title and the detail: the theme's own is used, and
    // drawCentredLines falls back to the one passed by paintEvent if that is not valid.
    KorvanTextStyle style = KorvanTheme::of(this).text.titleSmall.withSize(m_sizes.valueSize).withWeight(800);
    style.letterSpacing = m_destacado ? -0.4 : 0;
    return style;
}

KorvanTextStyle FinancialKpiMetricContent::detailStyle() const
{
    const KorvanThemeData t = KorvanTheme::of(this);
    return t.text.labelSmall.withSize(m_sizes.detailSize).withWeight(500).withColor(t.scheme.onSurfaceVariant);
}

void FinancialKpiMetricContent::paintEvent(QPaintEvent *)
{
    const KorvanThemeData t = KorvanTheme::of(this);
    const double w = width();
    const KorvanTextStyle titleLook = titleStyle();
    const KorvanTextStyle valueLook = valueStyle();
    const KorvanTextStyle detailLook = detailStyle();
    const QFont titleFont = titleLook.font(this);
    const QFont valueFont = valueLook.font(this);
    const QFont detailFont = detailLook.font(this);
    const QStringList title = fitKpiLines(m_title, titleFont, w, kMaxTextLines);
    const QStringList value = fitKpiLines(m_value, valueFont, w, kMaxTextLines);
    const QStringList detail = fitKpiLines(m_detail, detailFont, w, kMaxTextLines);
    // The whole block is measured before anything is drawn, since the number of lines decides
    // where it starts. An icon of 22, two gaps of 2, a title of 14 and a value of 15 make 55, so a
    // height of 100 starts the block at 22.5.
    double total = m_sizes.icon + m_sizes.gap + linesHeight(title, titleLook, titleFont) + m_sizes.gap
        + linesHeight(value, valueLook, valueFont);
    if (hasDetail())
        total += kDetailGap + linesHeight(detail, detailLook, detailFont);

    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    // Negative when the block is taller than the widget. Nothing is scaled here, so the excess is
    // then cut off equally at the top and the bottom.
    double y = (height() - total) / 2;
    MaterialIcons::paint(&painter, QRectF((w - m_sizes.icon) / 2, y, m_sizes.icon, m_sizes.icon), m_icon, m_color);
    y += m_sizes.icon + m_sizes.gap;
    y += drawCentredLines(&painter, title, titleLook, titleFont, 0, y, w, t.scheme.onSurfaceVariant);
    y += m_sizes.gap;
    y += drawCentredLines(&painter, value, valueLook, valueFont, 0, y, w, t.scheme.onSurface);
    // The same test as in the measuring above; if the two differed, the block would no longer be
    // centred.
    if (hasDetail())
        drawCentredLines(&painter, detail, detailLook, detailFont, 0, y + kDetailGap, w, t.scheme.onSurfaceVariant);
}

// ---- FinancialKpiDonutFilterCard

FinancialKpiDonutFilterCard::FinancialKpiDonutFilterCard(FinancialKpiDonutFilterCardFields fields, QWidget *parent)
    : QWidget(parent)
    , m_fields(std::move(fields))
{
    // Lets the card take focus by Tab as well as by click, which keyPressEvent needs to receive
    // Space and Enter.
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
    // The content must exist before rebuildSurface() wraps it, and the ink layer is created after
    // the surface so that it lies on top.
    m_content = new DonutContent(this, nullptr);
    rebuildSurface();
    m_ink = new InkOverlay([this] { return std::pair{m_hovered, m_pressed}; }, kCardRadius, this);
    // The fields are compared with themselves here, so this call serves to set the fixed size, the
    // tooltip and the accessible name. It comes last because a size change leads to resizeEvent,
    // which uses the surface and the ink layer without a check.
    setFields(m_fields);
}

void FinancialKpiDonutFilterCard::setFields(FinancialKpiDonutFilterCardFields fields)
{
    // The comparisons have to come before the move below, while m_fields still holds the previous
    // values.
    const bool lookChanged = fields.filterActive != m_fields.filterActive || fields.tint != m_fields.tint;
    const bool repaintDonut = FinancialKpiDonutPainter(fields.segments).shouldRepaint(FinancialKpiDonutPainter(m_fields.segments));
    const bool textChanged = fields.title != m_fields.title || fields.valueLabel != m_fields.valueLabel
        || fields.sharePercent != m_fields.sharePercent || fields.subtitulo != m_fields.subtitulo
        || fields.compact != m_fields.compact;
    m_fields = std::move(fields);
    setFixedSize(qRound(m_fields.width), qRound(m_fields.height));
    setToolTip(QStringLiteral("Filtrar ") + m_fields.title);
    setAccessibleName(m_fields.title);
    if (lookChanged)
        rebuildSurface();
    if (lookChanged || repaintDonut || textChanged)
        m_content->update();
}

void FinancialKpiDonutFilterCard::rebuildSurface()
{
    // The glass card's selected look is fixed when it is made, so a change of
    // the filter state builds a new one around the same content.
    KorvanSurface *old = m_surface;
    m_surface = KorvanPanels::serviciosGlassCard(this, m_content, QMargins(8, 8, 8, 8), kCardRadius,
                                                 m_fields.filterActive, m_fields.tint);
    m_surface->setAttribute(Qt::WA_TransparentForMouseEvents);
    // The card may keep its size after this, in which case no resizeEvent would fit the new
    // surface.
    m_surface->setGeometry(rect());
    // A child added to a widget that is already on screen stays hidden until it is shown
    // explicitly.
    m_surface->show();
    if (m_ink)
        m_ink->raise();
    delete old;
}

QList<FinancialKpiDonutSegment> FinancialKpiDonutFilterCard::displayedSegments() const
{
    if (!m_fields.segments.isEmpty())
        return m_fields.segments;
    // A lone segment fills the ring whatever its share is, here 1 of 1, so a card without segments
    // shows a faint full ring in place of the donut.
    return {{withAlpha(KorvanTheme::of(this).scheme.outlineVariant, 0.38), 1}};
}

QString FinancialKpiDonutFilterCard::secondaryLine() const
{
    // A missing subtitle and one of spaces alone count the same. The share then takes its place:
    // 25 reads "25% del total".
    const QString subtitle = m_fields.subtitulo.value_or(QString()).trimmed();
    if (!subtitle.isEmpty())
        return subtitle;
    return QString::number(m_fields.sharePercent) + QStringLiteral("% del total");
}

QColor FinancialKpiDonutFilterCard::filterIconColor() const
{
    return m_fields.filterActive ? m_fields.tint : KorvanTheme::of(this).scheme.onSurfaceVariant;
}

double FinancialKpiDonutFilterCard::contentScale() const
{
    // The cast holds because the constructor creates m_content as a DonutContent, and
    // rebuildSurface() passes that same object on instead of making another.
    return static_cast<const DonutContent *>(m_content)->scale();
}

QSize FinancialKpiDonutFilterCard::sizeHint() const
{
    return {qRound(m_fields.width), qRound(m_fields.height)};
}

void FinancialKpiDonutFilterCard::scheduleMenu()
{
    // After the current frame, and only while the card still exists.
    QTimer::singleShot(0, this, &FinancialKpiDonutFilterCard::openMenu);
}

void FinancialKpiDonutFilterCard::openMenu()
{
    // The call comes from a timer, so the card or its window may have been hidden since the click.
    // Without a builder there is nothing to put in a menu.
    if (!isVisible() || !window() || !window()->isVisible() || !m_fields.menuItemsBuilder)
        return;
    auto *menu = new QMenu(this);
    // The menu removes itself once closed; the card, as its parent, deletes it if the card goes
    // first.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->setWindowFlags(menu->windowFlags() | Qt::FramelessWindowHint | Qt::NoDropShadowWindowHint);
    // The style sheet below rounds the corners, and the window has to be translucent for the area
    // outside them to stay clear.
    menu->setAttribute(Qt::WA_TranslucentBackground);
    menu->setStyleSheet(QStringLiteral("QMenu { border: none; border-radius: 12px; }"));
    // The builder puts each choice's value into its action's data, where the handler below looks
    // for it.
    m_fields.menuItemsBuilder(menu, this);
    // A menu that was never shown is never closed either, so it has to be deleted by hand.
    // menuOpened is not emitted in this case.
    if (menu->actions().isEmpty()) {
        delete menu;
        return;
    }
    // A choice reaches the screen only while the card is there; dismissing changes nothing.
    connect(menu, &QMenu::triggered, this, [this](QAction *action) {
        const QVariant value = action->data();
        // A copy: the choice may give this card new fields, and with them a new callback.
        const std::function<void(const QVariant &)> onSelected = m_fields.onSelected;
        // An action without data gives an invalid QVariant and reports nothing, so such entries
        // can sit in the menu without acting as a choice.
        if (value.isValid() && onSelected)
            onSelected(value);
    });
    // popup() returns at once, unlike exec(), so menuOpened goes out while the menu is open. The
    // menu is placed at the card's own top left corner and covers it.
    menu->popup(mapToGlobal(QPoint(0, 0)));
    emit menuOpened(menu);
}

void FinancialKpiDonutFilterCard::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton) {
        m_pressed = true;
        m_ink->update();
    }
    QWidget::mousePressEvent(event);
}

void FinancialKpiDonutFilterCard::mouseReleaseEvent(QMouseEvent *event)
{
    // Remembered before the flag is cleared. The menu needs a left press and a left release, both
    // on the card; dragging off it and letting go opens nothing.
    const bool wasPressed = m_pressed;
    m_pressed = false;
    m_ink->update();
    if (wasPressed && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        scheduleMenu();
    QWidget::mouseReleaseEvent(event);
}

void FinancialKpiDonutFilterCard::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Space || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        // Returning without the base class leaves the key event accepted, so it does not travel on
        // to the parent.
        scheduleMenu();
        return;
    }
    QWidget::keyPressEvent(event);
}

void FinancialKpiDonutFilterCard::enterEvent(QEnterEvent *event)
{
    m_hovered = true;
    m_ink->update();
    QWidget::enterEvent(event);
}

void FinancialKpiDonutFilterCard::leaveEvent(QEvent *event)
{
    m_hovered = false;
    // Dropped along with the hover, so that no pressed shade stays behind on a card the pointer
    // has left.
    m_pressed = false;
    m_ink->update();
    QWidget::leaveEvent(event);
}

void FinancialKpiDonutFilterCard::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The surface and the ink layer are fitted to the card by hand, and the ink layer gets its
    // geometry nowhere else.
    m_surface->setGeometry(rect());
    m_ink->setGeometry(rect());
}

// ---- FinancialKpiRow

namespace {

// The window's colour fading in over an edge of the row: the cards run on
// behind it, so a card cut there reads as more to scroll, not as a fault.
class KpiRowEdgeFade final : public QWidget
{
public:
    KpiRowEdgeFade(bool atEnd, QWidget *parent)
        : QWidget(parent)
        , m_atEnd(atEnd)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        const QColor solid = palette().color(QPalette::Window);
        // The same colour with its alpha at 0: only the opacity changes along the gradient, so no
        // other hue mixes in.
        QColor clear = solid;
        clear.setAlpha(0);
        QLinearGradient g(0, 0, width(), 0);
        // The solid side is the outer one, at the left of the start fade and at the right of the
        // end fade.
        g.setColorAt(0, m_atEnd ? clear : solid);
        g.setColorAt(1, m_atEnd ? solid : clear);
        p.fillRect(rect(), g);
    }

private:
    bool m_atEnd;
};

} // namespace

FinancialKpiRow::FinancialKpiRow(const QList<QWidget *> &cards, QWidget *parent, int spacing)
    : QScrollArea(parent)
{
    setFrameShape(QFrame::NoFrame);
    // The bars are hidden but still hold the position and range that wheelEvent and placeFades
    // work with.
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The strip is stretched to the view when there is room, which gives the outer stretches
    // something to share, but it is not pressed below its minimum width, and that is what makes a
    // long row scroll.
    setWidgetResizable(true);
    viewport()->setAutoFillBackground(false);
    m_strip = new QWidget(this);
    m_strip->setAutoFillBackground(false);
    auto *row = new QHBoxLayout(m_strip);
    row->setContentsMargins(0, 0, 0, kRowBottomGap);
    row->setSpacing(0);
    // Stretches on both sides centre a short row; a long one is wider than the view.
    row->addStretch(1);
    for (qsizetype i = 0; i < cards.size(); ++i) {
        // Spacing goes between cards and not at the ends: three cards with 8 px get 16 in total.
        if (i > 0 && spacing > 0)
            row->addSpacing(spacing);
        // Adding a card to the layout makes it a child of the strip, which deletes it in the end.
        row->addWidget(cards[i], 0, Qt::AlignTop);
    }
    row->addStretch(1);
    setWidget(m_strip);
    QScroller::grabGesture(viewport(), QScroller::LeftMouseButtonGesture);
    QScroller::grabGesture(viewport(), QScroller::TouchGesture);
    // This is a copy; the overshoot settings take effect only once setScrollerProperties() hands
    // it back. Overshoot is allowed sideways alone, the one direction the row moves in.
    QScrollerProperties properties = QScroller::scroller(viewport())->scrollerProperties();
    properties.setScrollMetric(QScrollerProperties::HorizontalOvershootPolicy,
                               QVariant::fromValue(QScrollerProperties::OvershootAlwaysOn));
    properties.setScrollMetric(QScrollerProperties::VerticalOvershootPolicy,
                               QVariant::fromValue(QScrollerProperties::OvershootAlwaysOff));
    QScroller::scroller(viewport())->setScrollerProperties(properties);
    // Children of the row and not of the strip, so they stay at the edges while the cards move
    // beneath them.
    m_startFade = new KpiRowEdgeFade(false, this);
    m_endFade = new KpiRowEdgeFade(true, this);
    connect(horizontalScrollBar(), &QScrollBar::valueChanged, this, &FinancialKpiRow::placeFades);
    // A range change alone can make a fade appear or vanish, for example when the view becomes
    // wide enough for the cards while the position stays at 0.
    connect(horizontalScrollBar(), &QScrollBar::rangeChanged, this, &FinancialKpiRow::placeFades);
    placeFades();
}

void FinancialKpiRow::placeFades()
{
    const QRect view = viewport()->geometry();
    const QScrollBar *bar = horizontalScrollBar();
    // Over the cards only, not the free gap below them.
    const int height = std::max(0, view.height() - kRowBottomGap);
    // At most a quarter of the view each, so the two fades never meet: a view of 80 px allows no
    // more than 20 px per side.
    const int width = std::min(fadeWidth, view.width() / 4);
    m_startFade->setGeometry(view.left(), view.top(), width, height);
    // QRect::right() is the last column inside the rectangle, hence the + 1. A view covering 0 to
    // 299 with a fade of 20 puts it at 280, ending on 299.
    m_endFade->setGeometry(view.right() + 1 - width, view.top(), width, height);
    // A fade shows only while something is hidden on its side. A row that fits has value and
    // maximum at 0, so neither appears.
    m_startFade->setVisible(bar->value() > 0);
    m_endFade->setVisible(bar->value() < bar->maximum());
    m_startFade->raise();
    m_endFade->raise();
}

int FinancialKpiRow::minimumStripWidth(const QWidget *context, int offeredWidth)
{
    if (offeredWidth > 0)
        return offeredWidth;
    const int window = KorvanTheme::windowSize(context).width();
    const QMargins insets = KorvanTheme::moduleToolbarBlockPadding(context);
    // std::clamp needs its lower bound not to exceed the upper one, which the inner min ensures
    // for windows under 200. A window of 400 with insets of 16 gives 368; one of 150 gives 150,
    // not 118.
    return std::clamp(window - insets.left() - insets.right(), std::min(200, window), window);
}

QSize FinancialKpiRow::sizeHint() const
{
    return m_strip->sizeHint();
}

QSize FinancialKpiRow::minimumSizeHint() const
{
    // A width of 0 lets the row be narrower than its cards, which then scroll. The height is kept
    // in full, since the wheel and the overshoot offer no vertical movement.
    return {0, m_strip->sizeHint().height()};
}

void FinancialKpiRow::resizeEvent(QResizeEvent *event)
{
    // An explicit minimum replaces the layout's, so it has to keep the cards' width too.
    m_strip->setMinimumWidth(
        std::max(minimumStripWidth(this, viewport()->width()), m_strip->layout()->minimumSize().width()));
    QScrollArea::resizeEvent(event);
    // Repeated here because a resize can move the edges without changing the bar's value or range,
    // and then neither signal arrives.
    placeFades();
}

void FinancialKpiRow::wheelEvent(QWheelEvent *event)
{
    // A vertical wheel moves the strip sideways; one notch (120) is 120 px.
    const int delta = !event->pixelDelta().isNull() ? event->pixelDelta().y() : event->angleDelta().y();
    QScrollBar *bar = horizontalScrollBar();
    // Without a vertical part, as in a purely sideways scroll, the base class handles the event.
    if (delta == 0) {
        QScrollArea::wheelEvent(event);
        return;
    }
    if (bar->maximum() <= 0) {
        // Nothing to scroll: the screen's own scroller gets the wheel.
        event->ignore();
        return;
    }
    // A positive delta moves towards the start. From 100, a notch of 120 would reach -20 and is
    // held at 0.
    bar->setValue(std::clamp(bar->value() - delta, 0, bar->maximum()));
    event->accept();
}

// ---- FinancialKpiClearFiltersButton

FinancialKpiClearFiltersButton::FinancialKpiClearFiltersButton(QWidget *parent)
    : QAbstractButton(parent)
{
    setFixedSize(sizeHint());
    setToolTip(QStringLiteral("Limpiar filtros"));
    setAccessibleName(QStringLiteral("Limpiar filtros"));
    setCursor(Qt::PointingHandCursor);
    // Only Tab gives focus, so a mouse click does not leave the focus ring from paintEvent on the
    // button.
    setFocusPolicy(Qt::TabFocus);
    followKorvanTheme(this, [this] { update(); });
}

QSize FinancialKpiClearFiltersButton::sizeHint() const
{
    // The margin surrounds the circle on all four sides as room for the shadow and the focus ring;
    // hitButton keeps it out of the clickable area.
    return {diameter + 2 * shadowMargin, diameter + 2 * shadowMargin};
}

QRect FinancialKpiClearFiltersButton::circleRect() const
{
    return {shadowMargin, shadowMargin, diameter, diameter};
}

bool FinancialKpiClearFiltersButton::hitButton(const QPoint &pos) const
{
    // Taken from a QRectF because QRect::center() falls on whole pixels: a side of 40 starting at
    // 0 gives 19 there and 20 here.
    const QPointF d = QPointF(pos) - QRectF(circleRect()).center();
    return std::hypot(d.x(), d.y()) <= diameter / 2.0;
}

void FinancialKpiClearFiltersButton::enterEvent(QEnterEvent *event)
{
    m_hovered = true;
    update();
    QAbstractButton::enterEvent(event);
}

void FinancialKpiClearFiltersButton::leaveEvent(QEvent *event)
{
    m_hovered = false;
    update();
    QAbstractButton::leaveEvent(event);
}

void FinancialKpiClearFiltersButton::paintEvent(QPaintEvent *)
{
    const KorvanColorScheme s = KorvanTheme::of(this).scheme;
    const QRectF circle(circleRect());
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Elevation 2: a soft shadow below the circle, painted in rings.
    const QColor shadow = withAlpha(s.shadow.isValid() ? s.shadow : QColor(Qt::black), 0.2);
    painter.setPen(Qt::NoPen);
    // The widest and faintest ring goes first and the narrower ones cover its middle, so the
    // shadow darkens towards the circle. For i = 3 it extends 2.1 px at a quarter of the shadow's
    // alpha, for i = 1 it extends 0.7 px at half.
    for (int i = 3; i >= 1; --i) {
        QColor ring = shadow;
        ring.setAlphaF(shadow.alphaF() / (i + 1));
        painter.setBrush(ring);
        painter.drawEllipse(circle.translated(0, 1).adjusted(-i * 0.7, -i * 0.7, i * 0.7, i * 0.7));
    }
    painter.setBrush(s.primaryContainer);
    painter.drawEllipse(circle);
    if (isDown() || m_hovered) {
        painter.setBrush(withAlpha(s.onPrimaryContainer, isDown() ? 0.12 : 0.08));
        painter.drawEllipse(circle);
    }
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(withAlpha(s.primary, 0.28), 1));
    // Drawn half a pixel inwards, so the 1 px line lies inside the circle's edge and not across
    // it.
    painter.drawEllipse(circle.adjusted(0.5, 0.5, -0.5, -0.5));
    const QRectF icon(circle.center() - QPointF(9, 9), QSizeF(18, 18));
    MaterialIcons::paint(&painter, icon, QStringLiteral("filter_alt_off_rounded"), KorvanTheme::brandIconColor(this));
    if (hasFocus()) {
        painter.setPen(QPen(withAlpha(s.primary, 0.8), 1.5));
        painter.drawEllipse(circle.adjusted(-1, -1, 1, 1));
    }
}

// ---- FinancialKpiRowWithClearOverlay

FinancialKpiRowWithClearOverlay::FinancialKpiRowWithClearOverlay(QWidget *row, std::function<void()> onClear,
                                                                 bool active, int endInset, QWidget *parent)
    : QWidget(parent)
    , m_row(row)
    , m_onClear(std::move(onClear))
    , m_endInset(endInset)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(row);
    // Comes last because it may create and place the button at once, which needs the callback and
    // the inset already stored.
    setActive(active);
}

void FinancialKpiRowWithClearOverlay::setActive(bool active)
{
    if (active == isActive())
        return;
    if (active) {
        // The button rises 8 px above this widget and would be clipped as its child, so it goes
        // into the parent when there is one. The callback is copied, not moved, since a later
        // activation needs it again.
        m_button = FinancialKpiTheme::clearFiltersFloatingBtn(parentWidget() ? parentWidget() : this, m_onClear);
        follow();
        return;
    }
    // Its own click may be what clears the filters: it goes once that click is over.
    m_button->hide();
    m_button->deleteLater();
    // Cleared now although the deletion comes later, so that follow() leaves the outgoing button
    // alone.
    m_button = nullptr;
}

void FinancialKpiRowWithClearOverlay::setEndInset(int inset)
{
    m_endInset = inset;
    follow();
}

FinancialKpiRowWithClearOverlay::~FinancialKpiRowWithClearOverlay()
{
    // With a parent present the button is a sibling and would outlive this widget if it were not
    // deleted here.
    delete m_button.data();
}

QRect FinancialKpiRowWithClearOverlay::clearButtonCircle() const
{
    // 8 px above the row's top edge, its end edge `endInset` − 4 from the row's end.
    const int d = FinancialKpiClearFiltersButton::diameter;
    // In this widget's own coordinates, which follow() converts to the host's. A width of 300 and
    // an inset of 12 put the right edge at 292.
    const int right = width() - (m_endInset - 4);
    return {right - d, -8, d, d};
}

void FinancialKpiRowWithClearOverlay::follow()
{
    if (!m_button)
        return;
    QWidget *host = parentWidget() ? parentWidget() : this;
    // This widget may have moved to another parent since the button was made. setParent() also
    // hides the button, and setVisible() below brings it back.
    if (m_button->parentWidget() != host)
        m_button->setParent(host);
    // pos() is relative to the parent, so it is the offset to add when the parent is the host;
    // inside this widget itself there is none.
    const QPoint origin = host == this ? QPoint() : pos();
    const QPoint circle = origin + clearButtonCircle().topLeft();
    const int m = FinancialKpiClearFiltersButton::shadowMargin;
    // The circle sits a margin inside the button widget, so the widget starts that much further up
    // and to the left.
    m_button->move(circle - QPoint(m, m));
    // A sibling is not hidden or shown together with this widget, so its visibility is copied.
    m_button->setVisible(isVisible());
    m_button->raise();
}

bool FinancialKpiRowWithClearOverlay::event(QEvent *event)
{
    // The base class handles the event first, so follow() works from the state that results from
    // it.
    const bool handled = QWidget::event(event);
    if (movesCompanions(event))
        follow();
    return handled;
}

// ---- FinancialKpiTheme

FinancialKpiMetricSizes FinancialKpiTheme::glassMetricSizes(bool compact, bool destacado)
{
    FinancialKpiMetricSizes s;
    if (compact) {
        s.icon = destacado ? 24 : 20;
        s.titleSize = destacado ? 11 : 10;
        s.valueSize = destacado ? 13 : 11;
        s.detailSize = 9;
    } else {
        s.icon = destacado ? 26 : 22;
        s.titleSize = destacado ? 12 : 11;
        s.valueSize = destacado ? 15 : 12;
        s.detailSize = 10;
    }
    s.gap = destacado ? 3 : 2;
    // The larger content is given more room: 2 px less padding on each side leaves 4 px more in
    // both directions.
    s.padding = destacado ? QMargins(8, 6, 8, 6) : QMargins(10, 8, 10, 8);
    return s;
}

// Returns the surface, not the content, so a caller that wants setValue or setDetail later has to
// reach the FinancialKpiMetricContent inside it.
KorvanSurface *FinancialKpiTheme::glassMetric(QWidget *parent, bool compact, const QString &icon, const QColor &color,
                                              const QString &title, const QString &value, double width, double height,
                                              bool destacado, const QString &detail)
{
    auto *content = new FinancialKpiMetricContent(compact, destacado, icon, color, title, value, detail);
    auto *card = KorvanPanels::serviciosGlassCard(parent, content, glassMetricSizes(compact, destacado).padding,
                                                  kCardRadius, false, color);
    card->setFixedSize(qRound(width), qRound(height));
    return card;
}

FinancialKpiDonutFilterCard *FinancialKpiTheme::donutFilterCard(QWidget *parent, FinancialKpiDonutFilterCardFields fields)
{
    return new FinancialKpiDonutFilterCard(std::move(fields), parent);
}

FinancialKpiRow *FinancialKpiTheme::rowHScroll(const QList<QWidget *> &cards, QWidget *parent, int spacing)
{
    return new FinancialKpiRow(cards, parent, spacing);
}

FinancialKpiRowWithClearOverlay *FinancialKpiTheme::kpiRowWithClearOverlay(QWidget *parent, QWidget *row,
                                                                           std::function<void()> onClear, bool active,
                                                                           int endInset)
{
    return new FinancialKpiRowWithClearOverlay(row, std::move(onClear), active, endInset, parent);
}

FinancialKpiClearFiltersButton *FinancialKpiTheme::clearFiltersFloatingBtn(QWidget *parent, std::function<void()> onClear)
{
    auto *button = new FinancialKpiClearFiltersButton(parent);
    QObject::connect(button, &QAbstractButton::clicked, button, [onClear = std::move(onClear)] {
        // Calling an empty std::function throws, so a button made without a callback simply does
        // nothing.
        if (onClear)
            onClear();
    });
    return button;
}

int FinancialKpiTheme::cardHeight(double width)
{
    // The limits are inclusive: 720 gives 136, 719 gives 120 and 419 gives 116.
    if (width >= 720)
        return 136;
    if (width >= 420)
        return 120;
    return 116;
}

FinancialKpiCardSizes FinancialKpiTheme::cardSizes(int w)
{
    FinancialKpiCardSizes m;
    // The limit of 720 also appears in the width steps below and in cardHeight(); moving one alone
    // would mix compact texts with full-size cards or the reverse.
    m.compact = w < 720;
    m.gap = m.compact ? 6 : 8;
    // Tested from the widest down and the first match wins, so the order matters: 1250 fails the
    // first two tests and gets 184. Under 420 the card follows the width within bounds: 160 gives
    // 116, and 360 is held at 124.
    if (w >= 1600)
        m.cardWidth = 200;
    else if (w >= 1400)
        m.cardWidth = 192;
    else if (w >= 1200)
        m.cardWidth = 184;
    else if (w >= 1000)
        m.cardWidth = 176;
    else if (w >= 720)
        m.cardWidth = 168;
    else if (w >= 420)
        m.cardWidth = 130;
    else
        m.cardWidth = std::clamp(w - 44, 108, 124);
    m.cardHeight = cardHeight(w);
    return m;
}
