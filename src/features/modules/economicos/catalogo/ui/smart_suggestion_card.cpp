/*
 * Builds and paints one suggestion card, and also supplies a square button that runs a callback
 * and an icon filled with a gradient. The card's constructor creates the title row, the meta pills
 * and the two-level breadcrumb; afterwards only theme callbacks, the busy flag and the mouse
 * change how it looks. An existing pair gets a badge and other states get an apply button, so
 * later code tests those two pointers before using them. A click on the frame and a click on the
 * button both end in apply(), which asks canApply() before it passes the stored item and query to
 * the callback.
 */
#include "features/modules/economicos/catalogo/ui/smart_suggestion_card.h"

#include "theme/korvan_theme.h"
#include "theme/korvan_theme_binding.h"
#include "theme/material_icons.h"
#include "widgets/clamped_text.h"
#include "widgets/elided_text_label.h"
#include "widgets/painting_helpers.h"

#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

using korvan_color::cssColor;
using korvan_color::withAlpha;

namespace {

constexpr double kCardRadius = 12;
// Used twice, in the card's bottom layout margin and in frameRect(), so content, painting and hit
// testing agree. The strip belongs to the widget but lies outside the frame, and presses there are
// not taken as clicks.
constexpr int kCardSpaceBelow = 8;
// Both breadcrumb rows use this one width, so their value boxes start at the same x: 78 plus the
// row's gap of 10 gives 88.
constexpr int kCrumbLabelWidth = 78;

// Replaces the theme's primary colour as the accent of an existing pair, with the lighter green on
// a dark theme.
QColor existingGreen(bool dark)
{
    return dark ? korvan_color::argb(0xFF10B981) : korvan_color::argb(0xFF059669);
}

// A short text on a rounded, tinted box (the status badge, the meta chips).
QLabel *makePill(const QString &text, const char *objectName)
{
    // Created without a parent; the layout or SmartWrapRow that receives the pill takes ownership
    // of it.
    auto *label = new QLabel(text);
    label->setObjectName(QLatin1String(objectName));
    // Keeps the pill at its size hint, so a layout with spare room does not stretch the tinted
    // box.
    label->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    return label;
}

// The font is set on the label itself, while the style sheet carries only the colours and the box.
// An invalid border colour means no border, which is how the badge asks for a plain fill.
void stylePill(QLabel *label, const KorvanTextStyle &style, const QColor &fill, const QColor &border, int radius)
{
    label->setFont(style.font(label));
    // The three-string arg() fills %1 to %3 in one pass; the second arg() then takes the lowest
    // marker left, %4, for the radius.
    label->setStyleSheet(QStringLiteral("QLabel { color: %1; background: %2; border: %3; border-radius: %4px; padding: 3px 8px; }")
                             .arg(cssColor(style.color), cssColor(fill),
                                  border.isValid() ? QStringLiteral("1px solid %1").arg(cssColor(border)) : QStringLiteral("none"))
                             .arg(radius));
}

// Children left to right with a gap, wrapping onto new rows when they do not fit.
class SmartWrapRow : public QWidget
{
public:
    SmartWrapRow(const QList<QWidget *> &items, int spacing) : m_items(items), m_spacing(spacing)
    {
        // Reparenting gives this row ownership of the items and makes the coordinates set in
        // arrange() relative to it.
        for (QWidget *w : items)
            w->setParent(this);
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }

    bool hasHeightForWidth() const override { return true; }
    // Measuring is a dry run of the same walk that resizeEvent applies, so the reported height and
    // the placed rows follow one rule.
    int heightForWidth(int width) const override { return arrange(width, false); }
    QSize sizeHint() const override
    {
        // Width of everything on one row. The w > 0 test leaves out a gap before the first item:
        // widths 50, 60 and 40 with spacing 6 give 50 + 66 + 46 = 162.
        int w = 0;
        for (QWidget *item : m_items)
            w += item->sizeHint().width() + (w > 0 ? m_spacing : 0);
        return QSize(w, heightForWidth(w));
    }
    // A minimum width of zero lets the parent layout squeeze the row until it wraps. The height is
    // that of the current width, or of the one-row width while there is none yet.
    QSize minimumSizeHint() const override { return QSize(0, heightForWidth(width() > 0 ? width() : sizeHint().width())); }

protected:
    // The items sit in no layout, so this is where they get their geometry.
    void resizeEvent(QResizeEvent *) override { arrange(width(), true); }

private:
    // Walks the items once and returns the total height; children move only when apply is set.
    // Widths 50, 60 and 40, height 20 and spacing 6 in a width of 140: the third would end at 112
    // + 10 + 40 = 162, so it wraps to y = 26 and the result is 46.
    int arrange(int width, bool apply) const
    {
        int x = 0;
        int y = 0;
        int rowHeight = 0;
        for (QWidget *item : m_items) {
            const QSize s = item->sizeHint();
            // The x > 0 test keeps an item wider than the whole row on its row instead of leaving
            // an empty one above it. The gap after an item is not counted, so an exact fit stays.
            if (x > 0 && x + s.width() > width) {
                x = 0;
                y += rowHeight + m_spacing;
                rowHeight = 0;
            }
            if (apply)
                item->setGeometry(x, y, s.width(), s.height());
            x += s.width() + m_spacing;
            rowHeight = std::max(rowHeight, s.height());
        }
        // The last row has no gap below it, and an empty list gives 0.
        return y + rowHeight;
    }

    QList<QWidget *> m_items;
    int m_spacing;
};

// The value of one breadcrumb level: at most two lines, cut with an ellipsis,
// on a box tinted with the level's colour.
class CrumbValueBox : public QWidget
{
public:
    CrumbValueBox(QString text, double fillOpacity) : m_text(std::move(text)), m_fillOpacity(fillOpacity)
    {
        setObjectName(QStringLiteral("crumbValue"));
        QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }

    // The 20 is the 10 px inset that paintEvent leaves on either side. The floor of 1 keeps a very
    // narrow box from asking for a zero or negative text width.
    QStringList lines(int width) const { return clampTextToLines(m_text, font(), std::max(1, width - 20), 2); }
    QStringList displayedLines() const { return lines(width()); }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override
    {
        // Counts at least one line, so an empty value still has a box, then adds 4 px above and
        // below. Rounding up keeps a fractional pitch from cutting the last line: two lines at
        // 15.4 make 30.8, then 31, then 39.
        return int(std::ceil(std::max<qsizetype>(1, lines(width).size()) * linePitch())) + 8;
    }
    // Until the widget has a width, 120 serves as the assumed width for breaking the text.
    QSize sizeHint() const override { return QSize(120, heightForWidth(width() > 0 ? width() : 120)); }
    QSize minimumSizeHint() const override { return QSize(40, heightForWidth(width() > 0 ? width() : 120)); }

    // Sets the text style as well as the colour. linePitch() reads m_style and the line breaks
    // depend on the font, so the height may change and the layout has to be told, not just the
    // painting.
    void setColor(const QColor &color)
    {
        m_color = color;
        KorvanTextStyle style;
        style.size = 12;
        style.weight = 600;
        style.height = 1.25;
        m_style = style;
        setFont(style.font(this));
        updateGeometry();
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // Half the 0.5 px pen width is taken off each side, so the outline falls wholly inside the
        // widget.
        const QRectF box = QRectF(rect()).adjusted(0.25, 0.25, -0.25, -0.25);
        // The outline is the fill's colour made 0.14 more opaque: a fill of 0.15 gets 0.29 and one
        // of 0.05 gets 0.19, capped at 1.
        p.setPen(QPen(withAlpha(m_color, std::min(1.0, m_fillOpacity + 0.14)), 0.5));
        p.setBrush(withAlpha(m_color, m_fillOpacity));
        p.drawPath(roundedRectPath(box, 8));
        p.setPen(m_color);
        p.setFont(font());
        const double pitch = linePitch();
        const QFontMetricsF fm(font());
        // Starts at the 4 px top inset counted in heightForWidth, then centres the font's height
        // within the pitch: pitch 15 and height 14 give y = 4.5.
        double y = 4 + (pitch - fm.height()) / 2;
        for (const QString &line : displayedLines()) {
            p.drawText(QRectF(10, y, width() - 20, fm.height()), Qt::AlignLeft | Qt::AlignVCenter, line);
            y += pitch;
        }
    }

private:
    double linePitch() const { return textLinePitch(m_style, font()); }

    QString m_text;
    double m_fillOpacity;
    QColor m_color;
    KorvanTextStyle m_style;
};

// One captioned level of the breadcrumb: the caption right-aligned in a fixed
// column, the value beside it.
QWidget *makeCrumbGroup(int labelWidth, const QString &caption, const QString &value, double fillOpacity)
{
    auto *group = new QWidget;
    group->setObjectName(QStringLiteral("crumbGroup"));
    auto *row = new QHBoxLayout(group);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    auto *captionLabel = new QLabel(caption);
    captionLabel->setObjectName(QStringLiteral("crumbCaption"));
    captionLabel->setFixedWidth(labelWidth);
    captionLabel->setAlignment(Qt::AlignRight | Qt::AlignTop);
    // Matches the top inset inside the value box, so the caption lines up with the value's first
    // line even when the value takes two.
    captionLabel->setContentsMargins(0, 4, 0, 0);
    auto *valueBox = new CrumbValueBox(value, fillOpacity);
    row->addWidget(captionLabel, 0, Qt::AlignTop);
    row->addWidget(valueBox, 1);
    // Both captured pointers are children of group, so they stay valid for as long as group
    // exists.
    followKorvanTheme(group, [captionLabel, valueBox] {
        const KorvanThemeData t = KorvanTheme::of(captionLabel);
        const KorvanColorScheme &s = t.scheme;
        // The same line height factor as in CrumbValueBox::setColor keeps the caption and the
        // value's first line level.
        KorvanTextStyle style = t.text.labelSmall.withHeight(1.25);
        if (t.dark) {
            style.color = withAlpha(s.onSurfaceVariant, 0.65);
            style.weight = 600;
            style.letterSpacing = 0.4;
        } else {
            style.color = withAlpha(s.onSurface, 0.78);
            style.weight = 800;
            style.letterSpacing = 0.25;
        }
        captionLabel->setFont(style.font(captionLabel));
        captionLabel->setStyleSheet(QStringLiteral("QLabel { color: %1; background: transparent; }").arg(cssColor(style.color)));
        valueBox->setColor(s.onSurfaceVariant);
    });
    return group;
}

// The two classification levels a suggestion sets.
QWidget *makeChipsBreadcrumb(const QString &generica, const QString &especifica)
{
    auto *box = new QFrame;
    box->setObjectName(QStringLiteral("chipsBreadcrumb"));
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(10, 8, 10, 8);
    column->setSpacing(0);
    // The upper level gets a stronger fill than the lower one, 0.15 against 0.05, which sets the
    // broader class apart from the narrower.
    column->addWidget(makeCrumbGroup(kCrumbLabelWidth, QStringLiteral("Genérica"), generica, 0.15));
    auto *divider = new QFrame;
    divider->setObjectName(QStringLiteral("crumbDivider"));
    divider->setFixedHeight(1);
    column->addSpacing(6);
    column->addWidget(divider);
    column->addSpacing(6);
    column->addWidget(makeCrumbGroup(kCrumbLabelWidth, QStringLiteral("Específica"), especifica, 0.05));
    followKorvanTheme(box, [box, divider] {
        const KorvanColorScheme s = KorvanTheme::of(box).scheme;
        // The selector names this frame alone. QLabel and the divider are QFrame types too, so a
        // bare QFrame rule would put the border and background on them as well.
        box->setStyleSheet(QStringLiteral("QFrame#chipsBreadcrumb { background: %1; border: 1px solid %2; border-radius: 10px; }")
                               .arg(cssColor(withAlpha(s.surfaceContainerLowest, 0.35)), cssColor(withAlpha(s.outlineVariant, 0.35))));
        // A half-pixel line: the colour at half strength over one pixel.
        divider->setStyleSheet(QStringLiteral("QFrame#crumbDivider { background: %1; border: none; }")
                                   .arg(cssColor(withAlpha(s.outlineVariant, 0.35 * 0.5))));
    });
    return box;
}

// "Aplicar" and a chevron in the card's accent, on a faint rounded outline.
class ApplyButton : public QAbstractButton
{
public:
    // Takes a function rather than a colour and calls it at each paint, so the button needs no
    // restyling when the theme changes.
    explicit ApplyButton(std::function<QColor()> color) : m_color(std::move(color))
    {
        setObjectName(QStringLiteral("applyButton"));
        setText(QStringLiteral("Aplicar"));
        setCursor(Qt::PointingHandCursor);
        // The Tab key can reach the button, but a mouse click does not move the focus to it.
        setFocusPolicy(Qt::TabFocus);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }

    QSize sizeHint() const override
    {
        const QFontMetrics fm(textFont());
        // Inset 11, text, gap 3, chevron 14, inset 11: a text 42 px wide gives 81. paintEvent
        // places the text and icon with the same numbers, so change both together.
        return QSize(11 + fm.horizontalAdvance(text()) + 3 + 14 + 11, std::max(fm.height(), 14) + 10);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const QColor c = m_color();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(withAlpha(c, 0.26), 0.5));
        // Pressed outranks hovered, and at rest only the outline shows.
        p.setBrush(isDown() ? withAlpha(c, 0.12) : (underMouse() ? withAlpha(c, 0.06) : QColor(Qt::transparent)));
        p.drawPath(roundedRectPath(QRectF(rect()).adjusted(0.25, 0.25, -0.25, -0.25), 8));
        if (hasFocus()) {
            p.setPen(QPen(withAlpha(c, 0.7), 1.5));
            p.setBrush(Qt::NoBrush);
            p.drawPath(roundedRectPath(QRectF(rect()).adjusted(1, 1, -1, -1), 8));
        }
        const QFont f = textFont();
        const QFontMetrics fm(f);
        p.setFont(f);
        p.setPen(c);
        const int textWidth = fm.horizontalAdvance(text());
        p.drawText(QRect(11, 0, textWidth, height()), Qt::AlignLeft | Qt::AlignVCenter, text());
        MaterialIcons::paint(&p, QRectF(11 + textWidth + 3, (height() - 14) / 2.0, 14, 14), QStringLiteral("chevron_right"), c);
    }

private:
    QFont textFont() const
    {
        // Measuring and painting share this font; if they differed, the text could be cut or the
        // chevron misplaced.
        return KorvanTheme::of(this).text.labelSmall.withSize(12).withWeight(600).font(this);
    }

    std::function<QColor()> m_color;
};

// Values other than administrativo are shown as Operación.
QString ambitoText(EconomicoAmbitoCatalogo ambito)
{
    return ambito == EconomicoAmbitoCatalogo::administrativo ? QStringLiteral("Administración") : QStringLiteral("Operación");
}

} // namespace

// ---------------------------------------------------------------------------

SmartSuggestionCard::SmartSuggestionCard(SmartAssistItem item, bool busy, QString query, ApplyAction onApply,
                                         QWidget *parent)
    : QWidget(parent), m_item(std::move(item)), m_busy(busy), m_query(std::move(query)), m_onApply(std::move(onApply))
{
    setObjectName(QStringLiteral("smartSuggestionCard"));
    setAttribute(Qt::WA_Hover);
    // Refers to the member because the item parameter has already been moved from in the
    // initialiser list.
    const EconomicoSmartSuggestion &s = m_item.suggestion;
    const bool existing = m_item.state == SmartAssistState::existingPair;

    auto *outer = new QVBoxLayout(this);
    // The 3 px accent bar lies inside the left margin; 8 px stay free under the frame.
    outer->setContentsMargins(14, 10, 14, 10 + kCardSpaceBelow);
    outer->setSpacing(0);

    auto *first = new QHBoxLayout;
    first->setContentsMargins(0, 0, 0, 0);
    first->setSpacing(8);
    // The style is a function of the widget, so theme colours are looked up when it is called and
    // not fixed here.
    m_title = new ElidedTextLabel(prettyConcept(s.label()), [](const QWidget *w) {
        const KorvanThemeData t = KorvanTheme::of(w);
        KorvanTextStyle style = t.text.bodyMedium.withWeight(500).withColor(t.scheme.onSurface);
        style.letterSpacing = -0.5;
        return style;
    });
    m_title->setObjectName(QStringLiteral("smartTitle"));
    first->addWidget(m_title, 1);
    if (existing) {
        m_badge = makePill(QStringLiteral("EXISTENTE"), "smartBadge");
        first->addWidget(m_badge, 0, Qt::AlignVCenter);
    } else {
        m_apply = new ApplyButton([this] { return accentColor(); });
        // The button accepts its own left press, so the card's mouse handlers do not see it and
        // one click applies once.
        connect(m_apply, &QAbstractButton::clicked, this, [this] { apply(); });
        first->addWidget(m_apply, 0, Qt::AlignVCenter);
    }
    outer->addLayout(first);
    outer->addSpacing(6);

    QList<QWidget *> chips{makePill(ambitoText(s.ambito()), "smartMetaChip"),
                           makePill(s.frecuencia() == EconomicoFrecuenciaCatalogo::eventual ? QStringLiteral("Eventual")
                                                                                            : QStringLiteral("Recurrente"),
                                    "smartMetaChip"),
                           makePill(s.esGasto() ? QStringLiteral("Gasto") : QStringLiteral("Ingreso"), "smartMetaChip")};
    outer->addWidget(new SmartWrapRow(chips, 6));
    outer->addSpacing(8);
    outer->addWidget(makeChipsBreadcrumb(s.generica(), s.especifica()));

    // setGraphicsEffect() hands the effect to the card, and the theme callback below keeps a
    // pointer to it for recolouring.
    auto *shadow = new QGraphicsDropShadowEffect(this);
    shadow->setOffset(0, 0.5);
    shadow->setBlurRadius(3);
    setGraphicsEffect(shadow);

    followKorvanTheme(this, [this, chips, shadow] {
        const KorvanThemeData t = KorvanTheme::of(this);
        const KorvanColorScheme &sc = t.scheme;
        // A scheme may leave its shadow colour unset; black then takes its place.
        const QColor shadowBase = sc.shadow.isValid() ? sc.shadow : QColor(Qt::black);
        shadow->setColor(withAlpha(shadowBase, 0.14));
        for (QWidget *chip : chips) {
            // The cast holds because the entries of chips come from makePill, which returns a
            // QLabel. Keep other widget types out of that list.
            stylePill(static_cast<QLabel *>(chip), t.text.labelSmall.withWeight(700).withColor(sc.onSurfaceVariant),
                      withAlpha(sc.surfaceContainerHighest, 0.72), withAlpha(sc.outlineVariant, 0.45), 8);
        }
        restyle();
    });
    // Runs last because it also sets the cursor of the button created above; m_busy itself already
    // has its value.
    setBusy(busy);
}

// Words of up to four characters become capitals and longer ones get only a capital first letter,
// with the rest left as it was: "pago de  luz electrica" gives "PAGO DE LUZ Electrica". A blank
// label gives an empty title.
QString SmartSuggestionCard::prettyConcept(const QString &label)
{
    // simplified() knows every Unicode blank.
    const QStringList words = label.simplified().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    QStringList out;
    for (const QString &word : words) {
        if (word.size() <= 4)
            out.append(word.toUpper());
        else
            out.append(word.left(1).toUpper() + word.mid(1));
    }
    return out.join(QLatin1Char(' '));
}

QString SmartSuggestionCard::title() const
{
    return m_title->text();
}

// The one test behind the pointing cursor, the hover tint and apply(), so the card does not look
// clickable when a click would do nothing.
bool SmartSuggestionCard::canApply() const
{
    return m_item.state != SmartAssistState::existingPair && !m_busy;
}

QColor SmartSuggestionCard::accentColor() const
{
    const KorvanThemeData t = KorvanTheme::of(this);
    return m_item.state == SmartAssistState::existingPair ? existingGreen(t.dark) : t.scheme.primary;
}

// Busy does not disable any widget: clicks still arrive and are dropped in apply().
void SmartSuggestionCard::setBusy(bool busy)
{
    m_busy = busy;
    setCursor(canApply() ? Qt::PointingHandCursor : Qt::ArrowCursor);
    // The button set a cursor of its own, so it does not inherit the card's and must be changed
    // too.
    if (m_apply)
        m_apply->setCursor(canApply() ? Qt::PointingHandCursor : Qt::ArrowCursor);
    update();
}

// The badge has its colour written into a style sheet, which must be rebuilt on a theme change.
// The accent bar and the button ask accentColor() while painting, so a repaint is enough for them.
void SmartSuggestionCard::restyle()
{
    if (m_badge) {
        const QColor c = accentColor();
        KorvanTextStyle style = KorvanTheme::of(this).text.labelSmall.withWeight(600).withColor(c);
        style.letterSpacing = 0.5;
        stylePill(m_badge, style, withAlpha(c, 0.12), QColor(), 6);
    }
    update();
}

void SmartSuggestionCard::apply()
{
    // A busy sheet or an existing pair leaves the card inert, its button included.
    if (!canApply() || !m_onApply)
        return;
    m_onApply(m_item, m_query);
}

// The visible card, inset by half the 0.5 px outline. A widget of 300 by 120 has a frame from
// (0.25, 0.25) to (299.75, 111.75). Painting and both mouse handlers use it.
QRectF SmartSuggestionCard::frameRect() const
{
    return QRectF(rect()).adjusted(0.25, 0.25, -0.25, -0.25 - kCardSpaceBelow);
}

void SmartSuggestionCard::paintEvent(QPaintEvent *)
{
    const KorvanColorScheme s = KorvanTheme::of(this).scheme;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF frame = frameRect();
    const QPainterPath shape = roundedRectPath(frame, kCardRadius);
    p.fillPath(shape, s.surface);
    // The tint goes over the surface but under the bar and outline, and the stronger pressed tint
    // wins over hover.
    if (canApply() && (m_pressed || m_hovered))
        p.fillPath(shape, withAlpha(s.onSurface, m_pressed ? 0.10 : 0.04));

    // The accent bar follows the card's rounded left corners.
    const QColor accent = accentColor();
    QLinearGradient bar(frame.topLeft(), frame.bottomLeft());
    bar.setColorAt(0, accent);
    bar.setColorAt(1, withAlpha(accent, 0.5));
    // The clip cuts the bar to the rounded shape. It is undone before the outline is drawn, as it
    // would otherwise trim the outer half of that stroke.
    p.save();
    p.setClipPath(shape);
    p.fillRect(QRectF(frame.left(), frame.top(), 3, frame.height()), bar);
    p.restore();

    p.setPen(QPen(withAlpha(s.outlineVariant, 0.5), 0.5));
    p.setBrush(Qt::NoBrush);
    p.drawPath(shape);
}

void SmartSuggestionCard::mousePressEvent(QMouseEvent *event)
{
    // Only a left press inside the frame arms the card, so a release without such a press cannot
    // apply anything.
    if (event->button() == Qt::LeftButton && frameRect().contains(event->position())) {
        m_pressed = true;
        update();
    }
    QWidget::mousePressEvent(event);
}

void SmartSuggestionCard::mouseReleaseEvent(QMouseEvent *event)
{
    // The flag is copied and cleared first, so a release ends the pressed look wherever it
    // happens. Releasing outside the frame cancels the click.
    const bool wasPressed = m_pressed;
    m_pressed = false;
    update();
    if (wasPressed && event->button() == Qt::LeftButton && frameRect().contains(event->position()))
        apply();
    QWidget::mouseReleaseEvent(event);
}

void SmartSuggestionCard::enterEvent(QEnterEvent *event)
{
    // Moving on to the child button sends the card no leave event, so the hover tint stays on
    // while the pointer is over it.
    m_hovered = true;
    update();
    QWidget::enterEvent(event);
}

void SmartSuggestionCard::leaveEvent(QEvent *event)
{
    m_hovered = false;
    // Leaving also disarms a press, so no pressed tint remains and a later release does not apply.
    m_pressed = false;
    update();
    QWidget::leaveEvent(event);
}

// ---------------------------------------------------------------------------

ManualModeSquareButton::ManualModeSquareButton(std::function<void()> onTap, QWidget *parent)
    : QAbstractButton(parent), m_onTap(std::move(onTap))
{
    setObjectName(QStringLiteral("manualModeButton"));
    setToolTip(QStringLiteral("Completar manualmente"));
    setAccessibleName(QStringLiteral("Completar manualmente"));
    setFixedSize(44, 44);
    setCursor(Qt::PointingHandCursor);
    // m_active is tested at click time, so an inactive button still receives clicks but does not
    // run the callback. An empty callback is skipped too.
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (m_active && m_onTap)
            m_onTap();
    });
}

// Separate from QWidget's enabled state: an inactive button keeps its tooltip and can still take
// the focus, but looks faded and ignores clicks.
void ManualModeSquareButton::setActive(bool enabled)
{
    m_active = enabled;
    setCursor(enabled ? Qt::PointingHandCursor : Qt::ArrowCursor);
    update();
}

void ManualModeSquareButton::paintEvent(QPaintEvent *)
{
    const KorvanColorScheme s = KorvanTheme::of(this).scheme;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Half of the 1.25 px outline, so the stroke stays within the 44 px square.
    const QPainterPath shape = roundedRectPath(QRectF(rect()).adjusted(0.625, 0.625, -0.625, -0.625), 12);
    p.setPen(QPen(withAlpha(s.outlineVariant, 0.85), 1.25));
    p.setBrush(s.surfaceContainerLow);
    p.drawPath(shape);
    if (m_active && (isDown() || underMouse()))
        p.fillPath(shape, withAlpha(s.onSurface, isDown() ? 0.10 : 0.05));
    if (hasFocus()) {
        p.setPen(QPen(s.primary, 1.5));
        p.setBrush(Qt::NoBrush);
        p.drawPath(shape);
    }
    const QColor icon = m_active ? s.onSurfaceVariant : withAlpha(s.onSurfaceVariant, 0.45);
    // Centres the 21 px glyph: (44 - 21) / 2 puts it 11.5 px from each edge.
    MaterialIcons::paint(&p, QRectF((width() - 21) / 2.0, (height() - 21) / 2.0, 21, 21), QStringLiteral("tune_rounded"), icon);
}

// ---------------------------------------------------------------------------

MagicGradientIcon::MagicGradientIcon(int size, QWidget *parent) : QWidget(parent), m_size(size)
{
    setObjectName(QStringLiteral("magicGradientIcon"));
    setFixedSize(size, size);
}

// Works in logical units on an image scaled for the screen: size 20 at ratio 2 makes a 40 by 40
// image that is still drawn on as 20 by 20.
QPixmap MagicGradientIcon::pixmap(int size, qreal devicePixelRatio)
{
    // The glyph's shape, then the gradient kept only where the glyph is.
    QImage image(QSize(size, size) * devicePixelRatio, QImage::Format_ARGB32_Premultiplied);
    // Must come before the painter is opened, so that the painter scales its coordinates by this
    // ratio.
    image.setDevicePixelRatio(devicePixelRatio);
    // A new QImage holds undefined pixels, and leftover alpha outside the glyph would let the
    // gradient through there.
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // The white itself does not survive the next step; only the glyph's alpha, with its smooth
    // edges, matters.
    MaterialIcons::paint(&p, QRectF(0, 0, size, size), QStringLiteral("auto_awesome_rounded"), Qt::white);
    // SourceIn multiplies what is drawn next by the alpha already present, which turns the glyph
    // into a mask for the gradient.
    p.setCompositionMode(QPainter::CompositionMode_SourceIn);
    QLinearGradient gradient(QPointF(0, 0), QPointF(size, size));
    gradient.setColorAt(0, korvan_color::argb(0xFF7C4DFF));
    gradient.setColorAt(0.5, korvan_color::argb(0xFF5E35B1));
    gradient.setColorAt(1, korvan_color::argb(0xFF42A5F5));
    p.fillRect(QRectF(0, 0, size, size), gradient);
    // Painting has to be finished before the image is converted.
    p.end();
    return QPixmap::fromImage(image);
}

void MagicGradientIcon::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    // Rendered anew at each paint with the current pixel ratio, so the icon stays sharp after a
    // move to another screen.
    p.drawPixmap(0, 0, pixmap(m_size, devicePixelRatioF()));
}
