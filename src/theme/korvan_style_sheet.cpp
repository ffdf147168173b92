// The application style sheet: every component look of a theme, and the
// subtree rules of the derived themes, generated from the theme's values.
#include "theme/korvan_color_scheme.h"
#include "theme/korvan_theme.h"
#include "theme/korvan_style_hooks.h"

#include <QGuiApplication>
#include <QScreen>
#include <QStyle>
#include <QVariant>
#include <QWidget>

#include <cmath>
#include <tuple>

using korvan_color::compositeOver;
using korvan_color::contrastRatio;
using korvan_color::withAlpha;

namespace {

using korvan_color::cssColor;

// Rounds to the nearest whole pixel, halves away from zero: 1.5 becomes "2px", and 0.4 becomes
// "0px", which makes a border vanish.
QString px(double value)
{
    return QString::number(static_cast<int>(std::lround(value))) + QStringLiteral("px");
}

// Style sheets only take whole pixels; points keep fractional text sizes.
QString fontSize(double pixels)
{
    // Used when there is no primary screen. Otherwise the screen's DPI at this moment goes into
    // the text, so the sheet has to be generated again to follow a change of DPI.
    double dpi = 96.0;
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        dpi = screen->logicalDotsPerInchY();
    // At 96 DPI, 14 pixels give 14 * 72 / 96 = "10.500pt". QString::number writes a decimal point
    // whatever the user's locale, as the style sheet parser needs.
    return QString::number(pixels * 72.0 / dpi, 'f', 3) + QStringLiteral("pt");
}

// Gives, for example, QPushButton[korvanVariant="filled"]. In a style sheet an attribute selector
// weighs as much as a pseudo-state, so this form beats a plain QPushButton rule but only ties with
// QPushButton:hover. In a tie the later rule wins, which is why the order of the rules matters
// throughout the writers below.
QString variant(const char *selector, const char *value)
{
    return QStringLiteral("%1[%2=\"%3\"]").arg(QLatin1String(selector), QLatin1String(KorvanStyleVariant::property),
                                               QLatin1String(value));
}

// Collects rules as text in the order they are written, which decides between rules of equal
// weight. With a scope, each selector is made a descendant of it, so the rules reach only widgets
// below the marked one and also weigh more than the same rules without a scope.
class SheetWriter
{
public:
    explicit SheetWriter(QString scope = {})
        : m_scope(std::move(scope))
    {
    }

    // One rule; each selector gets the pseudo-state and the scope prefix.
    void rule(const QStringList &selectors, const QString &pseudo, const QStringList &declarations)
    {
        // With the scope *[korvanTheme="compactSheet"], the selector QPushButton and the
        // pseudo-state :hover become *[korvanTheme="compactSheet"] QPushButton:hover. The list
        // must hold at least one selector, or the block would be written without one.
        QStringList full;
        for (const QString &selector : selectors) {
            // The pseudo-state goes on the last compound of a descendant selector.
            const QString withPseudo = selector + pseudo;
            full << (m_scope.isEmpty() ? withPseudo : m_scope + QLatin1Char(' ') + withPseudo);
        }
        m_text += full.join(QStringLiteral(",\n")) + QStringLiteral(" {\n");
        for (const QString &d : declarations)
            m_text += QStringLiteral("    ") + d + QStringLiteral(";\n");
        m_text += QStringLiteral("}\n");
    }

    void rule(const QStringList &selectors, const QStringList &declarations) { rule(selectors, QString(), declarations); }

    QString text() const { return m_text; }

private:
    // Empty for rules that apply to the whole application.
    QString m_scope;
    QString m_text;
};

// Leaves out the semicolon, which SheetWriter::rule adds to each declaration.
QString decl(const char *name, const QString &value)
{
    return QLatin1String(name) + QStringLiteral(": ") + value;
}

// Style sheets list padding as top, right, bottom, left, whereas QMargins is built as left, top,
// right, bottom. QMargins(12, 8, 28, 8) therefore becomes "padding: 8px 28px 8px 12px".
QString padding(const QMargins &m)
{
    return QStringLiteral("padding: %1 %2 %3 %4").arg(px(m.top()), px(m.right()), px(m.bottom()), px(m.left()));
}

// A button theme with density and minimum size already worked out. The padding here runs from the
// outer edge to the content and so includes the border; buttonRules takes the border off again.
// minHeight and minWidth are for the content alone, and a minWidth of 0 means that no rule is
// written for it.
struct ButtonLook
{
    KorvanButtonTheme button;
    QMargins padding;
    int minHeight = 0;
    int minWidth = 0;
    QColor disabledForeground;
    QColor disabledBackground;
    QColor disabledBorder;
};

// Writes the normal look and its four states for one kind of button. The state rules weigh the
// same, so their order sets the priority: focus over hover, pressed over both, and disabled last.
void buttonRules(SheetWriter &w, const QStringList &selectors, const ButtonLook &look, const QString &extraFont = {})
{
    const KorvanButtonTheme &b = look.button;
    // A border is drawn only when the theme gives it a colour. A width without a valid colour
    // counts as 0, so nothing is taken off the padding either.
    const double border = b.borderColor.isValid() ? b.borderWidth : 0;
    // A style sheet has one background colour per state and cannot lay a tint over another rule's
    // colour, so the overlay is mixed into the background here. A button without a background
    // shows the overlay itself, and a state without an overlay keeps the normal background.
    const auto layer = [&b](const QColor &overlay) {
        if (!overlay.isValid())
            return b.background;
        return b.background.isValid() ? compositeOver(overlay, b.background) : overlay;
    };
    // The border's width comes out of the padding, so an outlined button is as large as one
    // without a border: with a border of 1, a padding of 24 by 10 is written as 23 by 9.
    QStringList base{decl("background-color", cssColor(b.background)),
                     decl("color", cssColor(b.foreground)),
                     border > 0 ? decl("border", px(border) + QStringLiteral(" solid ") + cssColor(b.borderColor))
                                : QStringLiteral("border: none"),
                     decl("border-radius", px(b.radius)),
                     padding(look.padding - QMargins(border, border, border, border)),
                     decl("min-height", px(look.minHeight)),
                     QStringLiteral("font-weight: 500")};
    if (look.minWidth > 0)
        base << decl("min-width", px(look.minWidth));
    if (!extraFont.isEmpty())
        base << extraFont;
    w.rule(selectors, base);
    w.rule(selectors, QStringLiteral(":hover"), {decl("background-color", cssColor(layer(b.hoverOverlay)))});
    w.rule(selectors, QStringLiteral(":focus"), {decl("background-color", cssColor(layer(b.focusOverlay)))});
    w.rule(selectors, QStringLiteral(":pressed"), {decl("background-color", cssColor(layer(b.pressedOverlay)))});
    // Disabled changes only what the button has: one without a background gets no disabled fill,
    // and one with a border keeps its width and takes a new colour.
    QStringList disabled{decl("color", cssColor(look.disabledForeground))};
    if (b.background.isValid())
        disabled << decl("background-color", cssColor(look.disabledBackground));
    if (border > 0)
        disabled << decl("border-color", cssColor(look.disabledBorder));
    w.rule(selectors, QStringLiteral(":disabled"), disabled);
}

// The elevated selector matches every QPushButton, and the others narrow it down. The dialog
// button box selector names two types, so it beats the plain one but loses to a variant: a filled
// button in a dialog's button box stays filled.
struct ButtonSelectors
{
    QStringList elevated{QStringLiteral("QPushButton")};
    QStringList filled{variant("QPushButton", KorvanStyleVariant::filledButton)};
    QStringList outlined{variant("QPushButton", KorvanStyleVariant::outlinedButton)};
    QStringList text{variant("QPushButton", KorvanStyleVariant::textButton), QStringLiteral("QPushButton[flat=\"true\"]"),
                     QStringLiteral("QDialogButtonBox QPushButton")};
};

// Bit flags, combined in the kinds argument of writeButtons; allKinds is 1 + 2 + 4 + 8.
enum ButtonKinds { elevatedKind = 1, filledKind = 2, outlinedKind = 4, textKind = 8, allKinds = 15 };

// Buttons of the given kinds, with the density of the theme.
void writeButtons(SheetWriter &w, const KorvanThemeData &t, int kinds = allKinds)
{
    // Elevated has to be written before the other kinds. Its QPushButton:hover rule weighs the
    // same as the normal rule of a variant, and would replace the variant's background under the
    // pointer if it came later.
    const KorvanColorScheme &s = t.scheme;
    const ButtonSelectors sel;
    // A density of -2 gives dv = -4 and dh = -8. The vertical padding drops from 10 to 6 per edge
    // and the horizontal one from 24 to 16, while a text button's 12 stops at the floor of 8.
    const int dv = t.density.vertical * 2;   // each density step is 4 px over both edges
    const int dh = t.density.horizontal * 4;
    const QColor disabledFg = withAlpha(s.onSurface, 0.38);
    const QColor disabledBg = withAlpha(s.onSurface, 0.12);
    // The label size is written only for a theme with a vertical density. Otherwise the string
    // stays empty and buttonRules leaves the declaration out.
    const QString font = t.density.vertical != 0 ? decl("font-size", fontSize(t.text.labelLarge.size)) : QString();

    // Turns a button theme into a ButtonLook. The second argument is the padding at the left and
    // right before density is applied.
    const auto look = [&](const KorvanButtonTheme &b, int horizontal) {
        ButtonLook l;
        l.button = b;
        const int vertical = std::max(0, 10 + dv);
        // A padding set by the theme is taken as it stands: neither density nor the floor of 8
        // applies to it.
        l.padding = b.padding.value_or(QMargins(std::max(8, horizontal + dh), vertical, std::max(8, horizontal + dh), vertical));
        // The theme's minimum is for the whole button, while min-height covers the content only,
        // so the padding is taken off. A minimum of 64 by 40 with padding 24 and 10 leaves 16 by
        // 20. QSize::isEmpty is true when either side is 0 or less, so a minimum with only a
        // height counts as none and gets a content height of 20.
        l.minHeight = b.minimumSize.isEmpty() ? 20 : std::max(0, b.minimumSize.height() - l.padding.top() - l.padding.bottom());
        l.minWidth = b.minimumSize.isEmpty() ? 0 : std::max(0, b.minimumSize.width() - l.padding.left() - l.padding.right());
        l.disabledForeground = disabledFg;
        l.disabledBackground = disabledBg;
        l.disabledBorder = disabledBg;
        return l;
    };

    if (kinds & elevatedKind)
        buttonRules(w, sel.elevated, look(t.elevatedButton, 24), font);
    if (kinds & filledKind) {
        // Filled buttons keep the toolkit's look (a pill in primary, read when
        // drawn) unless the theme gives them one.
        KorvanButtonTheme filled;
        // This look is built from the scheme passed in, so a derived theme with another primary
        // colour gets filled buttons in that colour without setting filledButton.
        filled.background = s.primary;
        filled.foreground = s.onPrimary;
        filled.radius = 20;
        filled.hoverOverlay = withAlpha(s.onPrimary, 0.08);
        filled.focusOverlay = withAlpha(s.onPrimary, 0.10);
        filled.pressedOverlay = withAlpha(s.onPrimary, 0.10);
        buttonRules(w, sel.filled, look(t.filledButton.value_or(filled), 24), font);
    }
    if (kinds & outlinedKind)
        buttonRules(w, sel.outlined, look(t.outlinedButton, 24), font);
    if (kinds & textKind)
        buttonRules(w, sel.text, look(t.textButton, 12), font);
}

// Writes the text fields, spin boxes, combo boxes and their arrows. Fill, border and font are
// common to all of them, but the padding is written for three groups: pickers need room for the
// arrow, and multi-line boxes bring a margin of their own.
void writeFields(SheetWriter &w, const KorvanThemeData &t)
{
    const KorvanFieldTheme &f = t.field;
    const KorvanColorScheme &s = t.scheme;
    const QStringList lines{QStringLiteral("QLineEdit")};
    const QStringList pickers{QStringLiteral("QAbstractSpinBox"), QStringLiteral("QComboBox")};
    const QStringList boxes{QStringLiteral("QTextEdit"), QStringLiteral("QPlainTextEdit")};
    const QStringList all = lines + pickers + boxes;
    const QMargins arrowSpace(0, 0, 28, 0); // room for the chevron at the right

    // Rounds the border exactly as px() does, so the padding and the written border add up to
    // contentPadding. With a content padding of 12, a border of 1 leaves 11 and a border of 2
    // leaves 10, and the text starts 12 px in both times.
    const auto inner = [&f](double border) {
        const int b = static_cast<int>(std::lround(border));
        return f.contentPadding - QMargins(b, b, b, b);
    };
    const QString fill = cssColor(f.filled ? f.fillColor : QColor());
    const QString inputFont = decl("font-size", fontSize(t.text.bodyLarge.size));

    w.rule(all, {decl("background-color", fill), decl("color", cssColor(s.onSurface)),
                 decl("border", px(f.enabledBorderWidth) + QStringLiteral(" solid ") + cssColor(f.enabledBorderColor)),
                 decl("border-radius", px(f.radius)), decl("selection-background-color", cssColor(t.selectionColor)),
                 decl("selection-color", cssColor(s.onSurface)), inputFont});
    // Multi-line fields already keep a document margin of 4 px. A thicker
    // border takes its width from the padding, so the text does not move.
    const QMargins documentMargin(4, 4, 4, 4);
    w.rule(lines, {padding(inner(f.enabledBorderWidth))});
    // With 12 px of content padding and a border of 1, the right side becomes 11 + 28 = 39 px.
    w.rule(pickers, {padding(inner(f.enabledBorderWidth) + arrowSpace)});
    // With the same 12 px and a border of 1, 7 px are written, and the document's 4 make up the
    // rest.
    w.rule(boxes, {padding(inner(f.enabledBorderWidth) - documentMargin)});
    w.rule(all, QStringLiteral(":focus"),
           {decl("border", px(f.focusedBorderWidth) + QStringLiteral(" solid ") + cssColor(f.focusedBorderColor))});
    // The focused border may have another width, so the padding has to be worked out again for
    // each group. A change to the padding rules above needs the same change here.
    w.rule(lines, QStringLiteral(":focus"), {padding(inner(f.focusedBorderWidth))});
    w.rule(pickers, QStringLiteral(":focus"), {padding(inner(f.focusedBorderWidth) + arrowSpace)});
    w.rule(boxes, QStringLiteral(":focus"), {padding(inner(f.focusedBorderWidth) - documentMargin)});

    // These selectors match once setKorvanFieldError has stored "true" on the field. They weigh
    // the same as the :focus rules above and come after them, so a focused field with an error
    // keeps the error colour.
    QStringList error;
    for (const QString &selector : all)
        error << selector + QStringLiteral("[%1=\"true\"]").arg(QLatin1String(KorvanStyleVariant::errorProperty));
    // Only the border is replaced. The padding still comes from the enabled or focused rule, so
    // the text keeps its place when the error border is as wide as the one it replaces.
    w.rule(error, {decl("border", px(f.errorBorderWidth) + QStringLiteral(" solid ") + cssColor(f.errorBorderColor))});
    w.rule(error, QStringLiteral(":focus"),
           {decl("border", px(f.focusedErrorBorderWidth) + QStringLiteral(" solid ") + cssColor(f.errorBorderColor))});

    // Comes after the error rule, with which it ties, so a disabled field shows the muted border
    // even while its error is set.
    w.rule(all, QStringLiteral(":disabled"),
           {decl("color", cssColor(withAlpha(s.onSurface, 0.38))), decl("border-color", cssColor(withAlpha(s.onSurface, 0.12)))});
    const QString amount = QStringLiteral("QLineEdit[%1=\"%2\"]")
                               .arg(QLatin1String(KorvanStyleVariant::property), QLatin1String(KorvanStyleVariant::amountField));
    w.rule({amount}, {decl("color", cssColor(s.primary)), decl("font-size", fontSize(t.text.titleLarge.size)),
                      decl("font-weight", QStringLiteral("700"))});

    // Chevrons, drawn at build time in this scheme's field icon colour.
    const QString scheme = t.dark ? QStringLiteral("dark") : QStringLiteral("light");
    // Builds names such as :/korvan/style/chevron_down_dark_disabled.png. The resources need an
    // image for each direction used, in both schemes, enabled and disabled.
    const auto chevron = [&scheme](const char *direction, bool disabled) {
        return QStringLiteral("image: url(:/korvan/style/chevron_%1_%2%3.png)")
            .arg(QLatin1String(direction), scheme, disabled ? QStringLiteral("_disabled") : QString());
    };
    // The button is placed inside the padding area, over the space that arrowSpace keeps free of
    // text.
    const QStringList dropDown{QStringLiteral("QComboBox::drop-down"), QStringLiteral("QDateTimeEdit::drop-down")};
    w.rule(dropDown, {QStringLiteral("subcontrol-origin: padding"), QStringLiteral("subcontrol-position: center right"),
                      QStringLiteral("width: 36px"), QStringLiteral("border: none"), QStringLiteral("background: transparent")});
    const QStringList downArrow{QStringLiteral("QComboBox::down-arrow"), QStringLiteral("QDateTimeEdit::down-arrow")};
    w.rule(downArrow, {chevron("down", false), QStringLiteral("width: 20px"), QStringLiteral("height: 20px")});
    // The image has its colour built in, so a disabled arrow needs another file; a colour
    // declaration would not change it.
    w.rule(downArrow, QStringLiteral(":disabled"), {chevron("down", true)});
    // One pass for each half of a spin box: the up button in the top right corner, the down button
    // in the bottom right.
    for (const auto &[part, position, direction] :
         {std::tuple{"up", "top right", "up"}, std::tuple{"down", "bottom right", "down"}}) {
        const QString button = QStringLiteral("QAbstractSpinBox::%1-button").arg(QLatin1String(part));
        const QString arrow = QStringLiteral("QAbstractSpinBox::%1-arrow").arg(QLatin1String(part));
        w.rule({button}, {QStringLiteral("subcontrol-origin: padding"), decl("subcontrol-position", QLatin1String(position)),
                          QStringLiteral("width: 32px"), QStringLiteral("border: none"), QStringLiteral("background: transparent")});
        w.rule({button}, QStringLiteral(":hover"), {decl("background", cssColor(withAlpha(s.onSurface, 0.08))), QStringLiteral("border-radius: 6px")});
        w.rule({arrow}, {chevron(direction, false), QStringLiteral("width: 16px"), QStringLiteral("height: 16px")});
        w.rule({arrow}, QStringLiteral(":disabled"), {chevron(direction, true)});
        // Qt reports a spin box arrow as :off when the value can go no further that way, for
        // example the up arrow at the maximum. It then looks disabled although the field is not.
        w.rule({arrow}, QStringLiteral(":off"), {chevron(direction, true)});
    }
}

// Writes the tab bar and the line above the pages. A tab carries its indicator as a bottom border
// that is transparent until the tab is selected.
void writeTabs(SheetWriter &w, const KorvanThemeData &t)
{
    const KorvanTabTheme &tabs = t.tabs;
    // The transparent border already takes up the indicator's thickness, so selecting a tab
    // changes only a colour and its label does not move up.
    QStringList tab{decl("background", QStringLiteral("transparent")), decl("color", cssColor(tabs.unselectedLabelColor)),
                    QStringLiteral("border: none"),
                    decl("border-bottom", px(tabs.indicatorThickness) + QStringLiteral(" solid transparent")),
                    QStringLiteral("padding: 10px 16px 9px 16px"), QStringLiteral("margin: 0px")};
    // A weight or size of 0 means that the theme leaves it open; the declaration is then omitted
    // and the widget's own font applies.
    if (tabs.unselectedLabelStyle.weight > 0)
        tab << decl("font-weight", QString::number(tabs.unselectedLabelStyle.weight));
    if (tabs.unselectedLabelStyle.size > 0)
        tab << decl("font-size", fontSize(tabs.unselectedLabelStyle.size));
    w.rule({QStringLiteral("QTabBar::tab")}, tab);
    QStringList selected{decl("color", cssColor(tabs.labelColor)), decl("border-bottom-color", cssColor(tabs.indicatorColor))};
    if (tabs.labelStyle.weight > 0)
        selected << decl("font-weight", QString::number(tabs.labelStyle.weight));
    w.rule({QStringLiteral("QTabBar::tab")}, QStringLiteral(":selected"), selected);
    // The selected tab is left out, so the pointer does not tint it.
    w.rule({QStringLiteral("QTabBar::tab")}, QStringLiteral(":hover:!selected"),
           {decl("background", cssColor(withAlpha(t.scheme.onSurface, 0.08)))});
    w.rule({QStringLiteral("QTabBar::tab")}, QStringLiteral(":disabled"),
           {decl("color", cssColor(withAlpha(t.scheme.onSurface, 0.38)))});
    // The order inside the rule matters: "border: none" clears all four sides, and would also
    // clear the divider if it came after border-top.
    w.rule({QStringLiteral("QTabWidget::pane")},
           {QStringLiteral("border: none"), decl("border-top", QStringLiteral("1px solid ") + cssColor(tabs.dividerColor))});
}

// Has to run after writeButtons and writeToolButtons on the same sheet. The normal rule of a chip
// or segment weighs the same as QPushButton:hover or QToolButton:hover, and takes precedence only
// by coming later.
void writeChipsAndSegments(SheetWriter &w, const KorvanThemeData &t)
{
    const KorvanColorScheme &s = t.scheme;
    const KorvanChipTheme &c = t.chip;
    const QStringList chips{variant("QPushButton", KorvanStyleVariant::chip), variant("QToolButton", KorvanStyleVariant::chip)};
    // Without a selected colour of its own, a chip takes the theme's accent overlay.
    const QColor selected = c.selectedColor.value_or(t.accentOverlay());
    w.rule(chips, {decl("background-color", cssColor(c.backgroundColor)), decl("color", cssColor(c.labelColor)),
                   decl("border", px(c.borderWidth) + QStringLiteral(" solid ") + cssColor(c.borderColor)),
                   QStringLiteral("border-radius: 8px"), QStringLiteral("padding: 5px 12px"),
                   QStringLiteral("min-height: 20px"), QStringLiteral("font-weight: 500")});
    // The tint is mixed into the chip's own background, because this declaration replaces that
    // background and does not cover it.
    w.rule(chips, QStringLiteral(":hover"),
           {decl("background-color", cssColor(compositeOver(withAlpha(s.onSurface, 0.08), c.backgroundColor)))});
    w.rule(chips, QStringLiteral(":pressed"),
           {decl("background-color", cssColor(compositeOver(withAlpha(s.onSurface, 0.10), c.backgroundColor)))});
    // Written after hover and pressed, which weigh the same, so a checked chip keeps its selected
    // colour under the pointer.
    w.rule(chips, QStringLiteral(":checked"), {decl("background-color", cssColor(selected)), decl("color", cssColor(c.labelColor))});
    // Sets no background, so a disabled chip that is checked can still be told from one that is
    // not.
    w.rule(chips, QStringLiteral(":disabled"),
           {decl("color", cssColor(withAlpha(s.onSurface, 0.38))), decl("border-color", cssColor(withAlpha(s.onSurface, 0.12)))});

    const QStringList segments{variant("QPushButton", KorvanStyleVariant::segment)};
    // The two differ only in the selected flag, and ask KorvanTheme for the same segment colours
    // in both positions.
    const KorvanWidgetStates off;
    KorvanWidgetStates on;
    on.selected = true;
    // Segments start out square with a full border. The position rules below add a second
    // attribute, so they outweigh this one; a segment without a position keeps the square look.
    w.rule(segments, {decl("background-color", cssColor(KorvanTheme::segmentFillColor(t, off))),
                      decl("color", cssColor(KorvanTheme::segmentForegroundColor(t, off))),
                      decl("border", QStringLiteral("1px solid ") + cssColor(t.segmentBorderColor)),
                      QStringLiteral("border-radius: 0px"), QStringLiteral("padding: 7px 16px"),
                      QStringLiteral("min-height: 24px"), QStringLiteral("font-weight: 500")});
    const QString pos = QLatin1String(KorvanStyleVariant::segmentPositionProperty);
    const QString radius = px(t.segmentRadius);
    // The selector comes out as QPushButton[korvanVariant="segment"][korvanSegment="first"]. Both
    // properties must be set on the button, whichever is set first.
    w.rule({segments.first() + QStringLiteral("[%1=\"first\"]").arg(pos)},
           {decl("border-top-left-radius", radius), decl("border-bottom-left-radius", radius)});
    // The right border of the segment before serves as the divider. With a left border as well,
    // the line between two segments would be 2 px wide.
    w.rule({segments.first() + QStringLiteral("[%1=\"middle\"]").arg(pos)}, {QStringLiteral("border-left: none")});
    w.rule({segments.first() + QStringLiteral("[%1=\"last\"]").arg(pos)},
           {QStringLiteral("border-left: none"), decl("border-top-right-radius", radius),
            decl("border-bottom-right-radius", radius)});
    w.rule({segments.first() + QStringLiteral("[%1=\"only\"]").arg(pos)}, {decl("border-radius", radius)});
    w.rule(segments, QStringLiteral(":hover"), {decl("background-color", cssColor(compositeOver(t.accentOverlay(), KorvanTheme::segmentFillColor(t, off))))});
    // Comes after hover, so the segment that is on does not change under the pointer.
    w.rule(segments, QStringLiteral(":checked"), {decl("background-color", cssColor(KorvanTheme::segmentFillColor(t, on))),
                                                  decl("color", cssColor(KorvanTheme::segmentForegroundColor(t, on)))});
    // Follows the checked rule because both set the text colour, and the muted one has to win when
    // a segment is checked and disabled.
    w.rule(segments, QStringLiteral(":disabled"), {decl("color", cssColor(withAlpha(s.onSurface, 0.38)))});
}

// Writes the plain tool button, transparent until touched. The checked rule follows hover and
// pressed, so a checked button keeps the accent overlay under the pointer. Tool buttons used as
// chips are restyled by writeChipsAndSegments, which must run later.
void writeToolButtons(SheetWriter &w, const KorvanThemeData &t)
{
    const KorvanColorScheme &s = t.scheme;
    const QStringList tool{QStringLiteral("QToolButton")};
    w.rule(tool, {QStringLiteral("background: transparent"), QStringLiteral("border: none"),
                  QStringLiteral("border-radius: 12px"), QStringLiteral("padding: 6px"),
                  decl("color", cssColor(s.onSurfaceVariant))});
    w.rule(tool, QStringLiteral(":hover"), {decl("background", cssColor(withAlpha(s.onSurfaceVariant, 0.08)))});
    w.rule(tool, QStringLiteral(":pressed"), {decl("background", cssColor(withAlpha(s.onSurfaceVariant, 0.10)))});
    w.rule(tool, QStringLiteral(":checked"), {decl("background", cssColor(t.accentOverlay())), decl("color", cssColor(t.accent()))});
    w.rule(tool, QStringLiteral(":disabled"), {decl("color", cssColor(withAlpha(s.onSurface, 0.38)))});
}

// Writes the backgrounds that other controls sit on: bars, menus, tooltips, dialogs, sheets,
// cards, dividers and snack bars. The rules for QFrame variants depend on setKorvanStyleVariant
// having marked the frame.
void writeSurfaces(SheetWriter &w, const KorvanThemeData &t)
{
    const KorvanColorScheme &s = t.scheme;
    // App bar and menu bar
    w.rule({QStringLiteral("QToolBar")}, {decl("background", cssColor(t.appBarBackground)), QStringLiteral("border: none"),
                                          QStringLiteral("padding: 4px"), QStringLiteral("spacing: 4px")});
    // Naming two types makes this heavier than the plain QToolButton rule, so the app bar's text
    // colour holds although writeToolButtons runs later. The checked and disabled rules there
    // carry a pseudo-state and still win.
    w.rule({QStringLiteral("QToolBar QToolButton")}, {decl("color", cssColor(t.appBarForeground))});
    w.rule({QStringLiteral("QMenuBar")}, {decl("background", cssColor(t.appBarBackground)), decl("color", cssColor(t.appBarForeground))});
    w.rule({QStringLiteral("QMenuBar::item")}, {QStringLiteral("background: transparent"), QStringLiteral("padding: 6px 12px"),
                                                QStringLiteral("border-radius: 8px")});
    // In menus and menu bars :selected means the entry now highlighted by the pointer or the
    // keyboard.
    w.rule({QStringLiteral("QMenuBar::item:selected")}, {decl("background", cssColor(withAlpha(s.onSurface, 0.08)))});

    // Menus: surfaceContainer; the border stands in for the elevation shadow.
    w.rule({QStringLiteral("QMenu")}, {decl("background-color", cssColor(s.surfaceContainer)), decl("color", cssColor(s.onSurface)),
                                       decl("border", QStringLiteral("1px solid ") + cssColor(s.outlineVariant)),
                                       QStringLiteral("border-radius: 4px"), QStringLiteral("padding: 8px 0px")});
    w.rule({QStringLiteral("QMenu::item")}, {QStringLiteral("background: transparent"), QStringLiteral("padding: 8px 24px 8px 12px"),
                                             QStringLiteral("min-height: 24px")});
    // The tint is mixed with the menu's own surface, so the highlight is written as one finished
    // colour.
    w.rule({QStringLiteral("QMenu::item:selected")}, {decl("background", cssColor(compositeOver(withAlpha(s.onSurface, 0.08), s.surfaceContainer)))});
    w.rule({QStringLiteral("QMenu::item:disabled")}, {decl("color", cssColor(withAlpha(s.onSurface, 0.38)))});
    w.rule({QStringLiteral("QMenu::separator")}, {QStringLiteral("height: 1px"), decl("background", cssColor(s.outlineVariant)),
                                                  QStringLiteral("margin: 8px 0px")});
    w.rule({QStringLiteral("QMenu::icon")}, {QStringLiteral("padding-left: 12px")});

    // Plain tooltips
    w.rule({QStringLiteral("QToolTip")}, {decl("background-color", cssColor(s.inverseSurface)), decl("color", cssColor(s.onInverseSurface)),
                                          QStringLiteral("border: none"), QStringLiteral("padding: 4px 8px"),
                                          decl("font-size", fontSize(t.text.bodySmall.size))});

    // Dialogs, sheets, drawer, cards
    w.rule({QStringLiteral("QDialog")}, {decl("background-color", cssColor(s.surfaceContainerHigh))});
    w.rule({variant("QFrame", KorvanStyleVariant::sheet)},
           {decl("background-color", cssColor(s.surfaceContainerLow)), QStringLiteral("border: none"),
            QStringLiteral("border-top-left-radius: 28px"), QStringLiteral("border-top-right-radius: 28px")});
    // Rounds the two left corners, which suits a sheet attached to the right edge of its window.
    w.rule({variant("QFrame", KorvanStyleVariant::sideSheet)},
           {decl("background-color", cssColor(s.surfaceContainerLow)), QStringLiteral("border: none"),
            QStringLiteral("border-top-left-radius: 16px"), QStringLiteral("border-bottom-left-radius: 16px")});
    // Equal minimum and maximum sizes fix the handle at 40 by 4, and a radius of half the height
    // gives it round ends.
    w.rule({variant("QFrame", KorvanStyleVariant::dragHandle)},
           {decl("background-color", cssColor(withAlpha(s.onSurfaceVariant, 0.4))), QStringLiteral("border: none"),
            QStringLiteral("border-radius: 2px"), QStringLiteral("min-width: 40px"), QStringLiteral("max-width: 40px"),
            QStringLiteral("min-height: 4px"), QStringLiteral("max-height: 4px")});
    w.rule({variant("QFrame", KorvanStyleVariant::drawer)}, {decl("background-color", cssColor(t.drawerBackground)), QStringLiteral("border: none")});
    w.rule({variant("QFrame", KorvanStyleVariant::card)},
           {decl("background-color", cssColor(t.card.color)),
            decl("border", px(t.card.borderWidth) + QStringLiteral(" solid ") + cssColor(t.card.borderColor)),
            decl("border-radius", px(t.card.radius))});

    // Dividers: a hairline, whatever the frame's own shadow.
    w.rule({QStringLiteral("QFrame[frameShape=\"4\"]"), QStringLiteral("QFrame[frameShape=\"HLine\"]")},
           {QStringLiteral("border: none"), decl("background", cssColor(t.dividerColor)), QStringLiteral("min-height: 1px"),
            QStringLiteral("max-height: 1px")});
    // As for the horizontal divider, the shape is listed by number and by name, so the rule
    // matches whichever way the enum property reads as text. Here the width is held at 1 px
    // instead of the height.
    w.rule({QStringLiteral("QFrame[frameShape=\"5\"]"), QStringLiteral("QFrame[frameShape=\"VLine\"]")},
           {QStringLiteral("border: none"), decl("background", cssColor(t.dividerColor)), QStringLiteral("min-width: 1px"),
            QStringLiteral("max-width: 1px")});

    // Snack bars: inverse surface; the action takes inversePrimary unless that
    // would not read on the inverse surface (the light scheme sets both dark).
    const QColor action = contrastRatio(compositeOver(s.inversePrimary, s.inverseSurface), s.inverseSurface) >= 3.0
                              ? s.inversePrimary
                              : s.onInverseSurface;
    // The labels and buttons below are matched through their snack bar, so they need no variant of
    // their own.
    const QString snack = variant("QFrame", KorvanStyleVariant::snackBar);
    w.rule({snack}, {decl("background-color", cssColor(s.inverseSurface)), QStringLiteral("border: none"),
                     QStringLiteral("border-radius: 4px")});
    w.rule({snack + QStringLiteral(" QLabel")}, {decl("color", cssColor(s.onInverseSurface)), QStringLiteral("background: transparent")});
    // One attribute and two types outweigh a variant such as filled, so a button in a snack bar
    // takes the action look even when it has a variant.
    const QStringList snackButton{snack + QStringLiteral(" QPushButton"), snack + QStringLiteral(" QToolButton")};
    w.rule(snackButton, {QStringLiteral("background: transparent"), decl("color", cssColor(action)), QStringLiteral("border: none"),
                         QStringLiteral("padding: 8px 12px"), QStringLiteral("border-radius: 12px"),
                         QStringLiteral("font-weight: 600")});
    // The tints come from the action colour chosen above, and so follow it when it falls back to
    // onInverseSurface.
    w.rule(snackButton, QStringLiteral(":hover"), {decl("background", cssColor(withAlpha(action, 0.08)))});
    w.rule(snackButton, QStringLiteral(":pressed"), {decl("background", cssColor(withAlpha(action, 0.10)))});
}

// Writes lists, trees, tables, their headers and the popup of combo boxes. The view itself gets
// the common colours, and the ::item rules then lay out and colour the rows. The popup rule names
// two types, so it overrides the plain view's background and border.
void writeListsAndViews(SheetWriter &w, const KorvanThemeData &t)
{
    const KorvanColorScheme &s = t.scheme;
    const KorvanListTileTheme &l = t.listTile;
    // Selection colours are given here for the view and again in the ::item:selected rule; keep
    // both on the same listTile values.
    w.rule({QStringLiteral("QAbstractItemView")},
           {decl("background-color", cssColor(s.surface)), decl("color", cssColor(l.textColor)), QStringLiteral("border: none"),
            decl("selection-background-color", cssColor(l.selectedTileColor)), decl("selection-color", cssColor(l.selectedColor)),
            decl("alternate-background-color", cssColor(s.surfaceContainerLow)), QStringLiteral("outline: 0")});
    // A background of their own makes the style sheet lay out every row, not only the selected ones.
    w.rule({QStringLiteral("QListView::item")}, {padding(l.contentPadding), QStringLiteral("background: transparent"),
                                                 QStringLiteral("border: none")});
    w.rule({QStringLiteral("QTreeView::item"), QStringLiteral("QTableView::item")},
           {QStringLiteral("padding: 6px 8px"), QStringLiteral("background: transparent"), QStringLiteral("border: none")});
    const QStringList items{QStringLiteral("QListView::item"), QStringLiteral("QTreeView::item"), QStringLiteral("QTableView::item")};
    // Selected rows are left out, so they keep selectedTileColor under the pointer.
    w.rule(items, QStringLiteral(":hover:!selected"), {decl("background", cssColor(withAlpha(s.onSurface, 0.04)))});
    w.rule(items, QStringLiteral(":selected"), {decl("background", cssColor(l.selectedTileColor)), decl("color", cssColor(l.selectedColor))});
    w.rule({QStringLiteral("QTableView")}, {decl("gridline-color", cssColor(s.outlineVariant))});
    w.rule({QStringLiteral("QHeaderView")}, {QStringLiteral("background: transparent"), QStringLiteral("border: none")});
    w.rule({QStringLiteral("QHeaderView::section")},
           {decl("background-color", cssColor(s.surfaceContainer)), decl("color", cssColor(s.onSurfaceVariant)), QStringLiteral("border: none"),
            decl("border-bottom", QStringLiteral("1px solid ") + cssColor(s.outlineVariant)), QStringLiteral("padding: 8px 12px"),
            QStringLiteral("font-weight: 600")});
    // The corner between the two headers of a table is a separate button; it takes the header's
    // colour so that the strip looks unbroken.
    w.rule({QStringLiteral("QTableCornerButton::section")}, {decl("background-color", cssColor(s.surfaceContainer)), QStringLiteral("border: none")});
    // The popup list of combo boxes is a menu.
    w.rule({QStringLiteral("QComboBox QAbstractItemView")},
           {decl("background-color", cssColor(s.surfaceContainer)), decl("border", QStringLiteral("1px solid ") + cssColor(s.outlineVariant)),
            QStringLiteral("padding: 4px 0px")});
}

// Writes sliders, progress bars and scroll bars. For check boxes and radio buttons it sets only
// the spacing: their indicators are painted by KorvanStyle, and an ::indicator rule with a look of
// its own would take the drawing away from it.
void writeControls(SheetWriter &w, const KorvanThemeData &t)
{
    const KorvanColorScheme &s = t.scheme;
    w.rule({QStringLiteral("QCheckBox"), QStringLiteral("QRadioButton")}, {QStringLiteral("spacing: 12px")});

    const KorvanSliderTheme &sl = t.slider;
    // The groove keeps room around it for the round thumb.
    w.rule({QStringLiteral("QSlider:horizontal")}, {QStringLiteral("min-height: 24px")});
    w.rule({QStringLiteral("QSlider:vertical")}, {QStringLiteral("min-width: 24px")});
    // The 4 px groove and its margins of 10 on both sides add up to the 24 px set as the slider's
    // minimum height.
    w.rule({QStringLiteral("QSlider::groove:horizontal")}, {QStringLiteral("height: 4px"), QStringLiteral("margin: 10px 0px"),
                                                            decl("background", cssColor(sl.inactiveTrackColor)), QStringLiteral("border-radius: 2px")});
    w.rule({QStringLiteral("QSlider::groove:vertical")}, {QStringLiteral("width: 4px"), QStringLiteral("margin: 0px 10px"),
                                                          decl("background", cssColor(sl.inactiveTrackColor)), QStringLiteral("border-radius: 2px")});
    // The sub-page is the part before the handle, here the left one. It repeats the groove's
    // margins so that the coloured line lies exactly on the groove.
    w.rule({QStringLiteral("QSlider::sub-page:horizontal")},
           {decl("background", cssColor(sl.activeTrackColor)), QStringLiteral("border-radius: 2px"), QStringLiteral("margin: 10px 0px")});
    // A vertical slider normally has its minimum at the bottom, so the filled part lies below the
    // handle, and that is the add-page.
    w.rule({QStringLiteral("QSlider::add-page:vertical")},
           {decl("background", cssColor(sl.activeTrackColor)), QStringLiteral("border-radius: 2px"), QStringLiteral("margin: 0px 10px")});
    // The negative margin lets the handle reach past the groove: 4 + 8 + 8 = 20 px. With a radius
    // of 10, it is a circle.
    w.rule({QStringLiteral("QSlider::handle:horizontal")}, {decl("background", cssColor(sl.thumbColor)), QStringLiteral("width: 20px"),
                                                            QStringLiteral("height: 20px"), QStringLiteral("margin: -8px 0px"),
                                                            QStringLiteral("border-radius: 10px")});
    w.rule({QStringLiteral("QSlider::handle:vertical")}, {decl("background", cssColor(sl.thumbColor)), QStringLiteral("width: 20px"),
                                                          QStringLiteral("height: 20px"), QStringLiteral("margin: 0px -8px"),
                                                          QStringLiteral("border-radius: 10px")});
    // The ring's colour is the overlay mixed with the surface, since a border cannot be laid over
    // what is behind it as a halo would be.
    w.rule({QStringLiteral("QSlider::handle:horizontal:hover"), QStringLiteral("QSlider::handle:vertical:hover")},
           {decl("border", QStringLiteral("3px solid ") + cssColor(compositeOver(sl.overlayColor, s.surface)))});
    // Has to follow the handle and page rules above: :disabled weighs the same as :horizontal or
    // :vertical, so only the later place makes it win.
    w.rule({QStringLiteral("QSlider::handle:disabled"), QStringLiteral("QSlider::sub-page:disabled"), QStringLiteral("QSlider::add-page:vertical:disabled")},
           {decl("background", cssColor(withAlpha(s.onSurface, 0.38)))});

    const KorvanProgressTheme &p = t.progress;
    // Equal minimum and maximum heights hold the bar at 4 px. The transparent text colour hides
    // the percentage, which would not fit.
    w.rule({QStringLiteral("QProgressBar")}, {decl("background-color", cssColor(p.linearTrackColor)), QStringLiteral("border: none"),
                                              QStringLiteral("border-radius: 2px"), QStringLiteral("min-height: 4px"),
                                              QStringLiteral("max-height: 4px"), QStringLiteral("color: transparent")});
    w.rule({QStringLiteral("QProgressBar::chunk")}, {decl("background-color", cssColor(p.color)), QStringLiteral("border-radius: 2px")});

    // Scroll bars: a thin thumb on no track.
    w.rule({QStringLiteral("QScrollBar:vertical")}, {QStringLiteral("background: transparent"), QStringLiteral("width: 12px"),
                                                     QStringLiteral("margin: 0px"), QStringLiteral("border: none")});
    w.rule({QStringLiteral("QScrollBar:horizontal")}, {QStringLiteral("background: transparent"), QStringLiteral("height: 12px"),
                                                       QStringLiteral("margin: 0px"), QStringLiteral("border: none")});
    // The side margins of 3 leave a thumb 6 px wide in the 12 px bar, and the radius of 3 rounds
    // its ends. The minimum of 32 keeps the thumb large enough to grab when the content is long.
    w.rule({QStringLiteral("QScrollBar::handle:vertical")}, {decl("background", cssColor(withAlpha(s.onSurfaceVariant, 0.40))),
                                                             QStringLiteral("min-height: 32px"), QStringLiteral("border-radius: 3px"),
                                                             QStringLiteral("margin: 2px 3px")});
    // The same thumb turned round: the margins of 3 are now above and below, and those of 2 at the
    // ends.
    w.rule({QStringLiteral("QScrollBar::handle:horizontal")}, {decl("background", cssColor(withAlpha(s.onSurfaceVariant, 0.40))),
                                                               QStringLiteral("min-width: 32px"), QStringLiteral("border-radius: 3px"),
                                                               QStringLiteral("margin: 3px 2px")});
    w.rule({QStringLiteral("QScrollBar::handle:vertical:hover"), QStringLiteral("QScrollBar::handle:horizontal:hover")},
           {decl("background", cssColor(withAlpha(s.onSurfaceVariant, 0.60)))});
    // Comes after the hover rule of equal weight, because a thumb being dragged is usually under
    // the pointer as well.
    w.rule({QStringLiteral("QScrollBar::handle:vertical:pressed"), QStringLiteral("QScrollBar::handle:horizontal:pressed")},
           {decl("background", cssColor(withAlpha(s.onSurfaceVariant, 0.75)))});
    // Zero size removes the arrow buttons at the ends, so the thumb can use the full length of the
    // bar.
    w.rule({QStringLiteral("QScrollBar::add-line"), QStringLiteral("QScrollBar::sub-line")},
           {QStringLiteral("width: 0px"), QStringLiteral("height: 0px"), QStringLiteral("border: none"), QStringLiteral("background: none")});
    w.rule({QStringLiteral("QScrollBar::add-page"), QStringLiteral("QScrollBar::sub-page")}, {QStringLiteral("background: none")});
}

// Matches any widget whose korvanTheme property holds the scope's name. SheetWriter puts a space
// after it, so the rules apply to the widgets below the marked one and not to that widget itself.
// Qt reads such properties when it polishes a widget, so set the mark before the subtree is first
// shown.
QString scopeSelector(const char *scope)
{
    return QStringLiteral("*[korvanTheme=\"%1\"]").arg(QLatin1String(scope));
}

} // namespace

// Returns the rules without a scope, which is the whole sheet except for the derived themes;
// styleSheet() begins with the same text. The order of the calls is part of the result: tool
// buttons and buttons come before chips and segments, whose normal rules only tie with the hover
// rules of the plain buttons.
QString KorvanTheme::startStyleSheet(const KorvanThemeData &theme)
{
    SheetWriter base;
    writeSurfaces(base, theme);
    writeToolButtons(base, theme);
    writeButtons(base, theme);
    writeChipsAndSegments(base, theme);
    writeFields(base, theme);
    writeTabs(base, theme);
    writeListsAndViews(base, theme);
    writeControls(base, theme);
    return base.text();
}

// Appends the derived themes to the base rules. Each scope adds one attribute to the weight of its
// selectors, so inside a marked subtree the scoped rules beat their base counterparts. The scoped
// blocks must stay after the base, because some scoped rules only tie with base rules that have a
// state.
QString KorvanTheme::styleSheet(const KorvanThemeData &theme)
{
    QString text = startStyleSheet(theme);

    // The derived themes, each for the subtrees marked with its scope.
    const KorvanThemeData compact = compactSheetTheme(theme);
    // A scoped QPushButton rule weighs as much as an unscoped chip or segment rule and comes
    // later, so it would turn chips in this subtree into elevated buttons. That is why both are
    // written again within the scope, after its buttons.
    SheetWriter compactSheet(scopeSelector("compactSheet"));
    writeButtons(compactSheet, compact);
    // Chips and segments keep their looks over the scope's buttons.
    writeChipsAndSegments(compactSheet, compact);
    writeFields(compactSheet, compact);
    writeTabs(compactSheet, compact);
    text += compactSheet.text();

    const KorvanThemeData empresa = empresaFormsTheme(theme);
    SheetWriter empresaForms(scopeSelector("empresaForms"));
    writeButtons(empresaForms, empresa);
    writeFields(empresaForms, empresa);
    writeTabs(empresaForms, empresa);
    text += empresaForms.text();

    // Only the looks that read the scheme when drawn follow the bar's red primary.
    const KorvanThemeData topNav = topNavBarTheme(theme);
    SheetWriter topNavBar(scopeSelector("topNavBar"));
    // Only filled buttons are written; the other kinds under the bar keep the base rules.
    writeButtons(topNavBar, topNav, filledKind);
    text += topNavBar.text();
    return text;
}

// Qt matches property selectors when a widget is polished, so storing the property is not enough:
// without the two calls below, the old look would stay. Only this widget is polished again, not
// its children, so mark a snack bar before its labels and buttons are first shown. KorvanStyle
// reads the same property while painting, to tell a switch from a check box.
void setKorvanStyleVariant(QWidget *widget, const char *value)
{
    if (!widget)
        return;
    widget->setProperty(KorvanStyleVariant::property, QString::fromLatin1(value));
    widget->style()->unpolish(widget);
    widget->style()->polish(widget);
}

// Takes "first", "middle", "last" or "only"; another value matches no position rule and leaves the
// segment square. The button also needs the segment variant, since the selectors ask for both.
// When segments are added, removed or hidden, set the position again for the ones whose neighbours
// changed.
void setKorvanSegmentPosition(QWidget *widget, const char *position)
{
    if (!widget)
        return;
    widget->setProperty(KorvanStyleVariant::segmentPositionProperty, QString::fromLatin1(position));
    widget->style()->unpolish(widget);
    widget->style()->polish(widget);
}

void setKorvanFieldError(QWidget *widget, bool error)
{
    if (!widget)
        return;
    // Forms set their fields' error state on every refresh; restyling a field
    // whose state did not change costs a style sheet match for nothing.
    const QString value = error ? QStringLiteral("true") : QStringLiteral("false");
    // A field that has not been set before has no such property and reads as invalid. Its first
    // call goes through even for false, stores the value and polishes once; after that, only a
    // change gets past this check.
    const QVariant current = widget->property(KorvanStyleVariant::errorProperty);
    if (current.isValid() && current.toString() == value)
        return;
    widget->setProperty(KorvanStyleVariant::errorProperty, value);
    widget->style()->unpolish(widget);
    widget->style()->polish(widget);
}
