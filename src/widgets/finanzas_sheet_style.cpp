/*
 * Computes the colours, text styles, sizes and field decorations of the finance sheets from the
 * theme and window width at the given widget. Nothing is cached, so a result describes the moment
 * of the call and a caller that has to follow a theme swap or a resize must ask again. A field
 * decoration is made in two steps: the function sets the few values it cares about, then
 * mergeCompactInputTheme fills those still unset from the theme. The confirm button is the
 * exception, since its look is applied directly to the widget passed in.
 */
#include "widgets/finanzas_sheet_style.h"

#include "theme/korvan_style_hooks.h"
#include "theme/korvan_theme.h"

#include <QPushButton>

#include <algorithm>

using korvan_color::argb;
using korvan_color::withAlpha;

namespace {

// The sheet-field decoration shared by the standard and drop-down fields.
FinanzasFieldDecoration sheetFieldDecoration(const QString &label, const QString &hintText, const QString &prefixIcon)
{
    FinanzasFieldDecoration d;
    d.labelText = label;
    d.hintText = hintText;
    d.prefixIcon = prefixIcon;
    d.labelAlwaysFloats = true;
    // An explicit false counts as set, because the merge tests whether the optional holds a value
    // and not what it holds. A dense theme therefore cannot make these fields dense, and the
    // padding of 14 stays for the same reason.
    d.isDense = false;
    d.contentPadding = QMargins(14, 14, 14, 14);
    return d;
}

// Completes the decoration with the field theme in effect, as defaults: what the
// decoration sets stays (inside a form scope that theme is the compact one).
FinanzasFieldDecoration mergeCompactInputTheme(const QWidget *context, FinanzasFieldDecoration d)
{
    // Two kinds of unset meet here: flags, numbers and margins are optionals, while colours count
    // as unset when the QColor is invalid. A border width of 0 or a false flag is a real choice
    // and survives the merge. A new setting has to be added here too, or it never takes the
    // theme's value.
    const KorvanFieldTheme f = KorvanTheme::of(context).field;
    if (!d.isDense)
        d.isDense = f.dense;
    if (!d.contentPadding)
        d.contentPadding = f.contentPadding;
    if (!d.filled)
        d.filled = f.filled;
    if (!d.fillColor.isValid())
        d.fillColor = f.fillColor;
    if (!d.iconColor.isValid())
        d.iconColor = f.iconColor;
    if (!d.radius)
        d.radius = f.radius;
    if (!d.enabledBorderColor.isValid())
        d.enabledBorderColor = f.enabledBorderColor;
    if (!d.enabledBorderWidth)
        d.enabledBorderWidth = f.enabledBorderWidth;
    if (!d.focusedBorderColor.isValid())
        d.focusedBorderColor = f.focusedBorderColor;
    if (!d.focusedBorderWidth)
        d.focusedBorderWidth = f.focusedBorderWidth;
    if (!d.errorBorderColor.isValid())
        d.errorBorderColor = f.errorBorderColor;
    if (!d.errorBorderWidth)
        d.errorBorderWidth = f.errorBorderWidth;
    // The floating style goes first because the label stands above the box. If the theme has
    // neither style the optional stays empty, so readers need their own default.
    if (!d.labelStyle)
        d.labelStyle = f.floatingLabelStyle ? f.floatingLabelStyle : f.labelStyle;
    if (!d.hintStyle)
        d.hintStyle = f.hintStyle;
    return d;
}

} // namespace

bool FinanzasSheetStyle::isWide(const QWidget *context)
{
    return KorvanTheme::windowWidthAtLeast(context, kWideBreakpoint);
}

QColor FinanzasSheetStyle::confirmedGreen()
{
    return argb(0xFF22C55E);
}

QColor FinanzasSheetStyle::selectionAccent()
{
    return argb(0xFFE65100);
}

// ---- Sheet frame

FinanzasBoxDecoration FinanzasSheetStyle::sheetShellDecoration(const QWidget *context)
{
    const KorvanThemeData t = KorvanTheme::of(context);
    FinanzasBoxDecoration d;
    d.fill = t.scheme.surface;
    d.topLeftRadius = kSheetShellRadius;
    d.topRightRadius = kSheetShellRadius;
    // In a light theme the border colour stays invalid, which means no border, and sheetShell
    // reads exactly that to decide whether to inset its child. The bottom radii keep their default
    // of 0, so only the top corners are round.
    if (t.dark) {
        d.border = withAlpha(t.scheme.outline, 0.4);
        d.borderWidth = 1;
    }
    return d;
}

KorvanTextStyle FinanzasSheetStyle::voucherCaptionStyle(const QWidget *context)
{
    const KorvanThemeData t = KorvanTheme::of(context);
    return t.text.labelLarge.withColor(t.scheme.onSurfaceVariant);
}

// ---- Field decorations

FinanzasFieldDecoration FinanzasSheetStyle::standardFieldDecoration(const QWidget *context, const QString &label,
                                                                    const QString &hintText, const QString &prefixIcon)
{
    return mergeCompactInputTheme(context, sheetFieldDecoration(label, hintText, prefixIcon));
}

FinanzasFieldDecoration FinanzasSheetStyle::dropdownCuentaDecoration(const QWidget *context, const QString &label,
                                                                     const QString &hintText)
{
    return mergeCompactInputTheme(context, sheetFieldDecoration(label, hintText, QString()));
}

FinanzasFieldDecoration FinanzasSheetStyle::referenciaDecoration(const QWidget *context,
                                                                 const std::optional<QString> &hintText)
{
    FinanzasFieldDecoration d;
    // The label depends on the window width at the time of the call, so it switches between the
    // long and short form only when the decoration is computed again.
    d.labelText = KorvanTheme::windowWidthAtLeast(context, kReferenciaBreakpoint) ? QStringLiteral("Referencia (opcional)")
                                                                                  : QStringLiteral("Ref. (opcional)");
    // Only a missing hint takes the example text; an empty string passed in is kept.
    d.hintText = hintText.value_or(QStringLiteral("Nº operación, cheque, etc."));
    return mergeCompactInputTheme(context, d);
}

FinanzasFieldDecoration FinanzasSheetStyle::inlineAmountDecoration(const QWidget *context)
{
    FinanzasFieldDecoration d;
    // No label is set here, so applyFieldDecoration uses this hint as the accessible name as well.
    d.hintText = QStringLiteral("0.00");
    return mergeCompactInputTheme(context, d);
}

FinanzasFieldDecoration FinanzasSheetStyle::montoHeroDecoration(const QWidget *context, const QString &label,
                                                                const QString &prefixText,
                                                                const std::optional<QMargins> &contentPadding,
                                                                const std::optional<Qt::Alignment> &floatingLabelAlignment)
{
    FinanzasFieldDecoration d;
    d.labelText = label;
    d.hintText = QStringLiteral("0.00");
    d.prefixText = prefixText;
    d.floatingLabelAlignment = floatingLabelAlignment;
    d = mergeCompactInputTheme(context, d);
    // Without a caller's padding the theme's stays. Setting it before the merge would give the
    // same result, as the merge keeps what is already set.
    if (contentPadding)
        d.contentPadding = contentPadding;
    return d;
}

// ---- Option tiles and buttons

QColor FinanzasSheetStyle::sheetRadioOptionBorderColor(const QWidget *context, bool selected)
{
    const KorvanColorScheme s = KorvanTheme::of(context).scheme;
    return selected ? s.tertiary : withAlpha(s.outlineVariant, 0.45);
}

QColor FinanzasSheetStyle::sheetRadioOptionFill(const QWidget *context, bool selected)
{
    const KorvanThemeData t = KorvanTheme::of(context);
    if (selected)
        return t.scheme.tertiaryContainer;
    // A theme may leave its card colour unset; the surface container colour then keeps an
    // unselected tile filled.
    return t.card.color.isValid() ? t.card.color : t.scheme.surfaceContainerHigh;
}

void FinanzasSheetStyle::confirmButtonStyle(QPushButton *button)
{
    // The button must not be null, and the style sheet below replaces one it already has.
    setKorvanStyleVariant(button, KorvanStyleVariant::filledButton);
    button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // QSS minimums count without padding: 24 + 2 × 12 = 48.
    button->setStyleSheet(QStringLiteral("QPushButton { padding: 12px 0px; border-radius: 12px; border: none; min-height: 24px; }"));
}

// ---- Floating action buttons and the selection band

int FinanzasSheetStyle::modalSheetFabApproxWidth(const QWidget *context)
{
    // An estimate that knows only the breakpoint, not the label or the font, so a longer button
    // text does not change it.
    return isWide(context) ? 218 : 162;
}

int FinanzasSheetStyle::selectionGlassCardMaxWidthForScreenWidth(int width)
{
    // At 420 the remainder is 220, which the upper bound cuts to 124.
    if (width >= kWideBreakpoint)
        return std::clamp(width - 200, 64, 124);
    // Between the bounds the card gets what is left after 168: a window of 240 gives 72, one of
    // 200 gives the least width of 52, and from 260 up to the breakpoint it stays at 92.
    return std::clamp(width - 168, 52, 92);
}

int FinanzasSheetStyle::selectionGlassCardMaxWidth(const QWidget *context)
{
    return selectionGlassCardMaxWidthForScreenWidth(KorvanTheme::windowSize(context).width());
}

int FinanzasSheetStyle::selectionGlassFabFullBandWidth(const QWidget *context)
{
    // Both parts use the same breakpoint, so they change together: a window of 500 gives 124 + 10
    // + 218 = 352, one of 360 gives 92 + 10 + 162 = 264.
    return selectionGlassCardMaxWidth(context) + 10 + modalSheetFabApproxWidth(context);
}

// ---- Confirmed expense

KorvanTextStyle FinanzasSheetStyle::gastoConfirmadoTituloBannerStyle(const QWidget *context)
{
    // Colour, weight and size are overridden on the theme's input style; whatever is not
    // overridden here still comes from the theme.
    return KorvanTheme::moduleSheetInputTextStyle(context)
        .withColor(KorvanTheme::of(context).scheme.onSurface)
        .withWeight(800)
        .withSize(14);
}

KorvanTextStyle FinanzasSheetStyle::gastoConfirmadoSubtituloBannerStyle(const QWidget *context)
{
    return KorvanTheme::cardMetaStyle(context)
        .withColor(KorvanTheme::of(context).scheme.onSurfaceVariant)
        .withWeight(600)
        .withSize(12)
        .withHeight(1.35);
}

KorvanTextStyle FinanzasSheetStyle::gastoConfirmadoMontoStyle(const QWidget *context, const QColor &accent)
{
    // The size is left to the theme's medium title, unlike the banner texts, which fix theirs.
    KorvanTextStyle s = KorvanTheme::of(context).text.titleMedium.withWeight(900).withColor(accent);
    s.letterSpacing = -0.5;
    return s;
}

KorvanTextStyle FinanzasSheetStyle::gastoConfirmadoGenericaStyle(const QWidget *context)
{
    const KorvanThemeData t = KorvanTheme::of(context);
    return t.text.bodyMedium.withWeight(700).withColor(t.scheme.onSurface).withHeight(1.2);
}

KorvanTextStyle FinanzasSheetStyle::gastoConfirmadoEspecificaStyle(const QWidget *context)
{
    const KorvanThemeData t = KorvanTheme::of(context);
    return t.text.bodySmall.withColor(t.scheme.onSurfaceVariant).withWeight(600).withHeight(1.2);
}

KorvanTextStyle FinanzasSheetStyle::gastoConfirmadoCampoLabelStyle(const QWidget *context)
{
    return KorvanTheme::moduleCompactFieldLabelStyle(context)
        .withWeight(700)
        .withSize(11)
        .withColor(KorvanTheme::of(context).scheme.onSurfaceVariant);
}

KorvanTextStyle FinanzasSheetStyle::gastoConfirmadoCampoValorStyle(const QWidget *context)
{
    return KorvanTheme::moduleCompactFieldValueStyle(context)
        .withWeight(800)
        .withSize(14)
        .withColor(KorvanTheme::of(context).scheme.onSurface);
}

QColor FinanzasSheetStyle::gastoConfirmadoPanelFill(const QWidget *context)
{
    const KorvanThemeData t = KorvanTheme::of(context);
    // An unset field fill falls back to the surface colour, so the panel is never given an invalid
    // colour by a theme without one.
    return t.field.fillColor.isValid() ? t.field.fillColor : t.scheme.surface;
}

KorvanTextStyle FinanzasSheetStyle::gastoConfirmadoTotalLabelStyle(const QWidget *context)
{
    KorvanTextStyle s = KorvanTheme::cardMetaStyle(context).withWeight(900).withSize(9.5).withColor(confirmedGreen());
    s.letterSpacing = 1.2;
    return s;
}

KorvanTextStyle FinanzasSheetStyle::gastoConfirmadoMontoTotalStyle(const QWidget *context)
{
    const KorvanTextStyle title = KorvanTheme::of(context).text.titleMedium;
    // A size of 0 or less counts as unset and is replaced by 16 before the 2 are added: a title of
    // 20 gives 22 and an unset one gives 18, where plain addition would give 2.
    KorvanTextStyle s = title.withWeight(900).withSize((title.size > 0 ? title.size : 16) + 2).withColor(confirmedGreen());
    s.letterSpacing = -0.5;
    return s;
}
