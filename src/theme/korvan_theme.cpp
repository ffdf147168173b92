/*
 * Builds the light and dark themes from their colour schemes and works out which theme holds at a
 * given widget. KorvanTheme::of picks the base theme from a palette, collects the scopes marked on
 * the widget and its ancestors, and runs the base through one derivation per scope. The marks are
 * dynamic properties on the widgets themselves, so a lookup reflects the parent chain at the
 * moment of the call. The resulting theme can be turned into a QPalette or handed, with a set of
 * widget states, to the colour functions at the end, which depend on their arguments alone.
 */
#include "theme/korvan_theme.h"

#include <QApplication>
#include <QStyle>
#include <QVariant>
#include <QWidget>

#include <algorithm>

using korvan_color::argb;
using korvan_color::compositeOver;
using korvan_color::withAlpha;

namespace {

// The key shared by setScope, which writes it, and scopeOf, which reads it. The value is one of
// the names from scopeName.
const char scopeProperty[] = "korvanTheme";

// Copies colours out of the scheme into the component themes, so a later change to t.scheme does
// not reach the fields filled here. Fields left unassigned, such as filledButton and density, keep
// the defaults of their types.
KorvanThemeData buildTheme(const KorvanColorScheme &s, bool dark)
{
    const QColor accent = s.accent();
    // The same two alphas as KorvanThemeData::accentOverlay. Change both together, or stored
    // overlays such as the slider's will differ from those the state functions return.
    const QColor overlay = withAlpha(accent, dark ? 0.18 : 0.14);

    KorvanThemeData t;
    t.scheme = s;
    t.dark = dark;
    t.text = materialTypeScale2021(s.onSurface);
    t.scaffoldBackground = s.surface;

    t.cursorColor = dark ? s.onSurface : s.primary;
    t.selectionColor = withAlpha(s.primary, dark ? 0.22 : 0.18);
    t.selectionHandleColor = dark ? s.onSurface : s.primary;

    t.drawerBackground = dark ? s.surfaceContainerLow : s.surfaceContainer;
    t.appBarBackground = s.surface;
    t.appBarForeground = s.onSurface;
    t.dividerColor = dark ? s.outlineVariant : s.outline;
    t.dividerThickness = 0.6;

    // The dark card colour is a fixed value, so a change to the dark scheme does not move it; the
    // light one follows the scheme.
    t.card.color = dark ? argb(0xFF0B1228) : s.surfaceContainerHigh;
    t.card.shadowColor = s.shadow;
    t.card.elevation = dark ? 1.2 : 1.0;
    t.card.radius = 18;
    t.card.borderColor = s.outlineVariant;
    t.card.borderWidth = 1;

    t.tabs.indicatorColor = accent;
    t.tabs.indicatorThickness = 3;
    t.tabs.dividerColor = s.outlineVariant;
    t.tabs.labelColor = s.onSurface;
    t.tabs.unselectedLabelColor = s.onSurface;
    // Only the weight is set. The size stays 0, which counts as unset and is inherited when the
    // style is laid over another.
    t.tabs.labelStyle.weight = 600;
    t.tabs.unselectedLabelStyle.weight = 600;

    KorvanFieldTheme &f = t.field;
    f.dense = false;
    f.filled = true;
    f.fillColor = dark ? argb(0xFF121B33) : s.surface;
    f.contentPadding = QMargins(16, 14, 16, 14);
    f.iconColor = s.onSurfaceVariant;
    f.radius = 12;
    f.enabledBorderColor = s.outlineVariant;
    f.enabledBorderWidth = 1;
    f.focusedBorderColor = accent;
    f.focusedBorderWidth = 2;
    f.errorBorderColor = s.error;
    f.errorBorderWidth = 1;
    f.focusedErrorBorderWidth = 2;
    // Label and hint styles carry a colour and nothing else here; compactSheetTheme later adds a
    // size and keeps this colour.
    f.labelStyle = KorvanTextStyle{}.withColor(s.onSurfaceVariant);
    f.hintStyle = KorvanTextStyle{}.withColor(withAlpha(s.onSurfaceVariant, dark ? 0.74 : 0.70));

    t.elevatedButton.background = s.primary;
    t.elevatedButton.foreground = s.onPrimary;
    t.elevatedButton.radius = 14;
    t.elevatedButton.hoverOverlay = withAlpha(accent, 0.08);
    t.elevatedButton.focusOverlay = withAlpha(accent, 0.10);
    t.elevatedButton.pressedOverlay = withAlpha(accent, 0.10);

    t.outlinedButton.foreground = accent;
    t.outlinedButton.borderColor = withAlpha(accent, 0.55);
    t.outlinedButton.borderWidth = 1;
    t.outlinedButton.radius = 14;
    t.outlinedButton.hoverOverlay = overlay;
    t.outlinedButton.focusOverlay = overlay;
    t.outlinedButton.pressedOverlay = overlay;

    // Text buttons take the main text colour in dark and primary in light, the same choice as for
    // the cursor, and their overlays are tints of that colour instead of the accent.
    const QColor textForeground = dark ? s.onSurface : s.primary;
    t.textButton.foreground = textForeground;
    t.textButton.radius = 12;
    t.textButton.hoverOverlay = withAlpha(textForeground, 0.08);
    t.textButton.focusOverlay = withAlpha(textForeground, 0.10);
    t.textButton.pressedOverlay = withAlpha(textForeground, 0.10);

    t.slider.activeTrackColor = accent;
    t.slider.thumbColor = accent;
    t.slider.inactiveTrackColor = s.outlineVariant;
    t.slider.overlayColor = overlay;

    t.progress.color = accent;
    t.progress.linearTrackColor = s.outlineVariant;
    t.progress.circularTrackColor = s.outlineVariant;

    t.listTile.textColor = s.onSurface;
    t.listTile.selectedColor = s.onSurface;
    t.listTile.iconColor = s.onSurfaceVariant;
    t.listTile.titleStyle = KorvanTextStyle{}.withSize(14).withWeight(700).withColor(s.onSurface);
    t.listTile.subtitleStyle = KorvanTextStyle{}.withSize(12).withColor(s.onSurfaceVariant);
    t.listTile.contentPadding = QMargins(16, 8, 16, 8);
    t.listTile.selectedTileColor = overlay;

    t.chip.backgroundColor = s.surfaceContainerLow;
    t.chip.selectedColor = overlay;
    t.chip.checkmarkColor = accent;
    t.chip.borderColor = s.outlineVariant;
    t.chip.borderWidth = 1;
    t.chip.labelColor = s.onSurface;
    t.chip.secondaryLabelColor = s.onSurface;

    t.segmentBorderColor = s.outlineVariant;
    t.segmentRadius = 12;
    return t;
}

// Reads the mark on this one widget without looking at its parents. A widget without the property
// yields an empty string, which matches no name and gives nullopt. The pointer must not be null.
std::optional<KorvanThemeScope> scopeOf(const QWidget *widget)
{
    const QString value = widget->property(scopeProperty).toString();
    if (value == QLatin1String("compactSheet"))
        return KorvanThemeScope::compactSheet;
    if (value == QLatin1String("empresaForms"))
        return KorvanThemeScope::empresaForms;
    if (value == QLatin1String("topNavBar"))
        return KorvanThemeScope::topNavBar;
    return std::nullopt;
}

// The inverse of scopeOf: the strings in the two functions must match, or a scope that was set
// would read back as none.
QString scopeName(KorvanThemeScope scope)
{
    switch (scope) {
    case KorvanThemeScope::compactSheet:
        return QStringLiteral("compactSheet");
    case KorvanThemeScope::empresaForms:
        return QStringLiteral("empresaForms");
    case KorvanThemeScope::topNavBar:
        break;
    }
    // The last enumerator leaves the switch by break, so every path returns a value while the
    // switch still names each case without a default.
    return QStringLiteral("topNavBar");
}

// Uses the overloads that take a theme. The ones that take a widget call of(), which calls this
// function, so using them here would start the lookup over.
KorvanThemeData derive(const KorvanThemeData &theme, KorvanThemeScope scope)
{
    switch (scope) {
    case KorvanThemeScope::compactSheet:
        return KorvanTheme::compactSheetTheme(theme);
    case KorvanThemeScope::empresaForms:
        return KorvanTheme::empresaFormsTheme(theme);
    case KorvanThemeScope::topNavBar:
        break;
    }
    return KorvanTheme::topNavBarTheme(theme);
}

bool paletteIsDark(const QPalette &palette)
{
    // Lightness runs from 0 to 255 and the split is at the middle: a grey window of 127 counts as
    // dark, one of 128 as light.
    return palette.color(QPalette::Window).lightness() < 128;
}

} // namespace

QColor KorvanThemeData::accentOverlay() const
{
    return withAlpha(accent(), dark ? 0.18 : 0.14);
}

// Built once: both themes are constant data, and views ask for them in every paint.
KorvanThemeData KorvanTheme::korvanThemeLight()
{
    // A function-local static is built on the first call, and C++ makes that initialisation
    // thread-safe. The return by value gives the caller a copy it can alter, as the scope
    // derivations do, without touching the stored theme.
    static const KorvanThemeData light = buildTheme(korvanLightColorScheme(), false);
    return light;
}

KorvanThemeData KorvanTheme::korvanThemeDark()
{
    static const KorvanThemeData dark = buildTheme(korvanDarkColorScheme(), true);
    return dark;
}

bool KorvanTheme::isDark(const QWidget *context)
{
    // The window's palette, not the widget's own: the style sheet gives
    // accent-coloured widgets (buttons in primary) palettes of their own. A
    // window without a palette of its own follows the application's, which is
    // already the new one while a change of theme is reaching the widgets.
    const QWidget *window = context ? context->window() : nullptr;
    // The null test covers both a missing context and a missing window; either way the application
    // palette decides.
    if (window && window->testAttribute(Qt::WA_SetPalette))
        return paletteIsDark(window->palette());
    return paletteIsDark(QApplication::palette());
}

KorvanThemeData KorvanTheme::of(const QWidget *context)
{
    KorvanThemeData theme = isDark(context) ? korvanThemeDark() : korvanThemeLight();
    QList<KorvanThemeScope> scopes;
    // The walk includes the context itself and goes on through parentWidget, so a dialog with a
    // parent also picks up the scopes around that parent. A null context skips the loop and yields
    // the plain base theme.
    for (const QWidget *w = context; w; w = w->parentWidget()) {
        // Prepending while walking outwards leaves the outermost scope first. The order matters:
        // with topNavBar outside empresaForms, the form buttons are built from the red primary;
        // the other way round they are built before primary turns red.
        if (const auto scope = scopeOf(w))
            scopes.prepend(*scope);
    }
    for (const KorvanThemeScope scope : scopes)
        theme = derive(theme, scope);
    return theme;
}

KorvanThemeData KorvanTheme::compactSheetTheme(const QWidget *context)
{
    return compactSheetTheme(of(context));
}

// Shrinks text, fields and tabs, leaving the colours, weights and letter spacing of the text
// styles as they were. Each size is computed from the one before it and clamped to its own range.
KorvanThemeData KorvanTheme::compactSheetTheme(const KorvanThemeData &theme)
{
    // With the usual body size of 14, base is 12, small is 11, title is 12.5 raised to 13, and tab
    // is 11.4 raised to 11.5. Feeding the result back in gives the same sizes, since 12 - 2 is
    // clamped up to 12 again, so nested compact scopes do not shrink the text further.
    const double s = theme.text.bodyMedium.size > 0 ? theme.text.bodyMedium.size : 14.0;
    const double base = std::clamp(s - 2.0, 12.0, 13.2);
    const double small = std::clamp(base - 1.0, 11.0, 12.2);
    const double title = std::clamp(base + 0.5, 13.0, 14.2);
    const double tab = std::clamp(small + 0.4, 11.5, 12.6);

    KorvanThemeData t = theme;
    const KorvanTextTheme &in = theme.text;
    KorvanTextTheme &out = t.text;
    // The heights are multiples of the size, not pixels: at a title of 13 this style has size 14
    // and a line height of 15.4.
    out.titleLarge = in.titleLarge.withSize(title + 1).withHeight(1.1);
    out.titleMedium = in.titleMedium.withSize(title).withHeight(1.12);
    out.titleSmall = in.titleSmall.withSize(title - 0.5).withHeight(1.12);
    out.bodyLarge = in.bodyLarge.withSize(base).withHeight(1.18);
    out.bodyMedium = in.bodyMedium.withSize(base).withHeight(1.18);
    out.bodySmall = in.bodySmall.withSize(small).withHeight(1.15);
    out.labelLarge = in.labelLarge.withSize(small).withHeight(1.1);
    out.labelMedium = in.labelMedium.withSize(small).withHeight(1.1);
    out.labelSmall = in.labelSmall.withSize(small - 0.2).withHeight(1.1);

    KorvanFieldTheme &f = t.field;
    f.dense = true;
    f.contentPadding = QMargins(14, 10, 14, 10);
    // A field style that is set keeps its own attributes and changes only in size; one that is not
    // set starts from the incoming bodySmall. It reads the incoming theme, so the order of the
    // assignments to t does not matter.
    const auto fieldStyle = [&](const std::optional<KorvanTextStyle> &own) {
        return own.value_or(in.bodySmall).withSize(small);
    };
    f.labelStyle = fieldStyle(theme.field.labelStyle);
    f.hintStyle = fieldStyle(theme.field.hintStyle);
    f.floatingLabelStyle = fieldStyle(theme.field.floatingLabelStyle);

    const auto tabStyle = [&](const KorvanTextStyle &own) {
        // A style equal to the default has nothing set, so it gets weight 600 before the size is
        // added. A style with even one attribute set is kept as it is apart from its size.
        const KorvanTextStyle style = own == KorvanTextStyle{} ? KorvanTextStyle{}.withWeight(600) : own;
        return style.withSize(tab);
    };
    t.tabs.labelStyle = tabStyle(theme.tabs.labelStyle);
    t.tabs.unselectedLabelStyle = tabStyle(theme.tabs.unselectedLabelStyle);

    t.density = KorvanDensity{-2, -2};
    t.shrinkTapTargets = true;
    return t;
}

KorvanThemeData KorvanTheme::empresaFormsTheme(const QWidget *context)
{
    return empresaFormsTheme(of(context));
}

// Starts from the compact theme and then overrides parts of it, so this call must come first. Text
// and tab sizes stay compact, while the field padding goes back to the roomier 16 and 14.
KorvanThemeData KorvanTheme::empresaFormsTheme(const KorvanThemeData &theme)
{
    KorvanThemeData t = compactSheetTheme(theme);
    // A reference into t, not into the argument: it stays valid because t is changed field by
    // field and never moved.
    const KorvanColorScheme &s = t.scheme;

    KorvanFieldTheme &f = t.field;
    f.dense = true;
    f.filled = true;
    // The fill is translucent, so what lies behind the field shows through it.
    f.fillColor = t.dark ? withAlpha(s.surfaceContainerHigh, 0.65) : withAlpha(s.surfaceContainerLowest, 0.55);
    f.contentPadding = QMargins(16, 14, 16, 14);
    f.radius = 12;
    f.enabledBorderColor = s.outlineVariant;
    f.enabledBorderWidth = 1;
    f.focusedBorderColor = s.accent();
    f.focusedBorderWidth = 2;

    // These two replace the button styles whole: what they do not set is the
    // toolkit's default for the scheme.
    KorvanButtonTheme filled;
    filled.background = s.primary;
    filled.foreground = s.onPrimary;
    filled.radius = 14;
    filled.minimumSize = QSize(64, 54);
    filled.padding = QMargins(18, 15, 18, 15);
    filled.hoverOverlay = withAlpha(s.onPrimary, 0.08);
    filled.focusOverlay = withAlpha(s.onPrimary, 0.10);
    filled.pressedOverlay = withAlpha(s.onPrimary, 0.10);
    t.filledButton = filled;

    KorvanButtonTheme outlined;
    outlined.foreground = s.primary;
    outlined.borderColor = s.outlineVariant;
    outlined.borderWidth = 1;
    outlined.radius = 14;
    outlined.minimumSize = QSize(64, 54);
    outlined.padding = QMargins(18, 15, 18, 15);
    outlined.hoverOverlay = withAlpha(s.primary, 0.08);
    outlined.focusOverlay = withAlpha(s.primary, 0.10);
    outlined.pressedOverlay = withAlpha(s.primary, 0.10);
    t.outlinedButton = outlined;
    return t;
}

KorvanThemeData KorvanTheme::topNavBarTheme(const QWidget *context)
{
    return topNavBarTheme(of(context));
}

KorvanThemeData KorvanTheme::topNavBarTheme(const KorvanThemeData &theme)
{
    KorvanThemeData t = theme;
    const QColor red = theme.dark ? argb(0xFFFF0000) : argb(0xFFCC0000);
    t.scheme.primary = red;
    // The tint is laid over the surface here, so the container colour is already mixed for the
    // surface it sits on.
    t.scheme.primaryContainer = compositeOver(withAlpha(red, theme.dark ? 0.38 : 0.28), theme.scheme.surface);
    return t;
}

bool KorvanTheme::hasScope(const QWidget *widget)
{
    return widget && scopeOf(widget).has_value();
}

void KorvanTheme::setScope(QWidget *subtree, KorvanThemeScope scope)
{
    if (!subtree)
        return;
    // The property must be set before the repolish below, because the selectors are evaluated
    // against its value at that time. It replaces an earlier scope on this widget, while
    // descendants with scopes of their own keep them.
    subtree->setProperty(scopeProperty, scopeName(scope));
    // Style-sheet selectors are matched when a widget is polished.
    QList<QWidget *> widgets{subtree};
    // The search is recursive, so the whole subtree is repolished, since a rule for descendants
    // can depend on the mark at the top.
    widgets += subtree->findChildren<QWidget *>();
    for (QWidget *w : std::as_const(widgets)) {
        w->style()->unpolish(w);
        w->style()->polish(w);
    }
}

// Fills the three colour groups alike first and then overwrites the disabled entries that differ.
// The overrides must stay last, because each call to set writes the disabled group too.
QPalette KorvanTheme::palette(const KorvanThemeData &theme)
{
    const KorvanColorScheme &s = theme.scheme;
    QPalette p;
    const auto set = [&p](QPalette::ColorRole role, const QColor &color) {
        p.setColor(QPalette::Active, role, color);
        p.setColor(QPalette::Inactive, role, color);
        p.setColor(QPalette::Disabled, role, color);
    };
    set(QPalette::Window, s.surface);
    set(QPalette::WindowText, s.onSurface);
    set(QPalette::Base, s.surface);
    set(QPalette::AlternateBase, s.surfaceContainerLow);
    set(QPalette::Text, s.onSurface);
    set(QPalette::Button, s.surfaceContainerLow);
    set(QPalette::ButtonText, s.onSurface);
    set(QPalette::BrightText, s.error);
    // The hint style is optional and its colour may be unset even when the style exists. Both
    // tests are needed before its colour is used; otherwise the placeholder falls back to
    // onSurfaceVariant.
    const bool hintColored = theme.field.hintStyle && theme.field.hintStyle->color.isValid();
    set(QPalette::PlaceholderText, hintColored ? theme.field.hintStyle->color : s.onSurfaceVariant);
    set(QPalette::Highlight, theme.selectionColor);
    set(QPalette::HighlightedText, s.onSurface);
    set(QPalette::Link, s.primary);
    set(QPalette::LinkVisited, s.primary);
    set(QPalette::ToolTipBase, s.inverseSurface);
    set(QPalette::ToolTipText, s.onInverseSurface);
    set(QPalette::Light, s.surfaceContainerLowest);
    set(QPalette::Midlight, s.surfaceContainerLow);
    set(QPalette::Mid, compositeOver(s.outlineVariant, s.surface));
    set(QPalette::Dark, compositeOver(s.outline, s.surface));
    set(QPalette::Shadow, s.shadow);

    // Disabled content is onSurface at 38 %, disabled containers at 12 %.
    const QColor disabledContent = compositeOver(withAlpha(s.onSurface, 0.38), s.surface);
    // HighlightedText is included so that selected text in a disabled widget is dimmed like the
    // rest.
    for (const auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText, QPalette::HighlightedText})
        p.setColor(QPalette::Disabled, role, disabledContent);
    p.setColor(QPalette::Disabled, QPalette::Button, compositeOver(withAlpha(s.onSurface, 0.12), s.surface));
    return p;
}

QColor KorvanTheme::switchThumbColor(const KorvanThemeData &theme, KorvanWidgetStates states)
{
    const KorvanColorScheme &s = theme.scheme;
    // Disabled is tested before selected, so a disabled switch has the same thumb whether it is on
    // or off; switchTrackColor uses the same order.
    if (states.disabled)
        return withAlpha(s.onSurface, theme.dark ? 0.28 : 0.32);
    if (states.selected)
        return s.onTertiary;
    return theme.dark ? s.onSurface : s.surface;
}

QColor KorvanTheme::switchTrackColor(const KorvanThemeData &theme, KorvanWidgetStates states)
{
    const KorvanColorScheme &s = theme.scheme;
    if (states.disabled)
        return withAlpha(s.onSurface, theme.dark ? 0.12 : 0.10);
    if (states.selected)
        return withAlpha(s.accent(), theme.dark ? 0.60 : 0.45);
    return withAlpha(s.primary, theme.dark ? 0.45 : 0.22);
}

QColor KorvanTheme::switchTrackOutlineColor(const KorvanThemeData &theme, KorvanWidgetStates states)
{
    const KorvanColorScheme &s = theme.scheme;
    // Here selected comes first: a switch that is on has no outline even when disabled, and the
    // faint disabled outline is for one that is off.
    if (states.selected)
        return Qt::transparent;
    if (states.disabled)
        return withAlpha(s.outlineVariant, theme.dark ? 0.25 : 0.20);
    return withAlpha(s.outline, theme.dark ? 0.45 : 0.35);
}

QColor KorvanTheme::switchOverlayColor(const KorvanThemeData &theme, KorvanWidgetStates states)
{
    if (states.disabled)
        return Qt::transparent;
    // Pressed outranks hovered, as a pressed widget is normally hovered too. In dark, a press then
    // gives alpha 0.18 instead of the 0.12 of hover or focus.
    if (states.pressed)
        return theme.accentOverlay();
    if (states.hovered || states.focused)
        return withAlpha(theme.accent(), theme.dark ? 0.12 : 0.10);
    return Qt::transparent;
}

QColor KorvanTheme::checkboxFillColor(const KorvanThemeData &theme, KorvanWidgetStates states)
{
    // Disabled is not consulted, so a checked box keeps the full accent. checkboxBorderColor drops
    // the border in the same case, leaving fill and border never both visible.
    if (states.selected)
        return theme.accent();
    return Qt::transparent;
}

QColor KorvanTheme::checkboxBorderColor(const KorvanThemeData &theme, KorvanWidgetStates states)
{
    if (states.selected)
        return Qt::transparent;
    if (states.disabled)
        return withAlpha(theme.scheme.onSurface, 0.38);
    return theme.scheme.onSurfaceVariant;
}

QColor KorvanTheme::checkboxCheckColor(const KorvanThemeData &theme)
{
    return theme.scheme.onTertiary;
}

QColor KorvanTheme::radioFillColor(const KorvanThemeData &theme, KorvanWidgetStates states)
{
    const KorvanColorScheme &s = theme.scheme;
    // The combined case must come before the single ones; after them, a disabled selected radio
    // would be caught by the plain disabled branch and lose its primary tint.
    if (states.disabled && states.selected)
        return withAlpha(s.primary, theme.dark ? 0.45 : 0.40);
    if (states.disabled)
        return withAlpha(s.onSurfaceVariant, theme.dark ? 0.40 : 0.35);
    if (states.selected)
        return s.primary;
    return s.onSurfaceVariant;
}

QColor KorvanTheme::radioOverlayColor(const KorvanThemeData &theme, KorvanWidgetStates states)
{
    if (states.disabled)
        return Qt::transparent;
    // Returned for every enabled state, with no test for hover or press, unlike
    // switchOverlayColor.
    return theme.accentOverlay();
}

QColor KorvanTheme::segmentFillColor(const KorvanThemeData &theme, KorvanWidgetStates states)
{
    // A selected segment pairs this tint with the accent as its foreground, so this choice and the
    // one in segmentForegroundColor belong together.
    return states.selected ? theme.accentOverlay() : theme.scheme.surfaceContainerLow;
}

QColor KorvanTheme::segmentForegroundColor(const KorvanThemeData &theme, KorvanWidgetStates states)
{
    return states.selected ? theme.accent() : theme.scheme.onSurfaceVariant;
}
