#pragma once

#include "theme/korvan_theme_data.h"

#include <QMargins>
#include <QPalette>
#include <QSize>
#include <QString>

#include <optional>

class QWidget;

// Derived themes are applied to a subtree by marking its root with a scope.
enum class KorvanThemeScope { compactSheet, empresaForms, topNavBar };

// The layout breakpoints, in logical pixels. A window exactly at a breakpoint counts as wide.
namespace KorvanBreakpoint {
inline constexpr int sectionHeaderWidth = 400;
inline constexpr int periodWidth = 600;
inline constexpr int toolbarWidth = 720;
inline constexpr int filterControlWidth = 760;
inline constexpr int contentSideInset = 360; // content width = window width − 360
inline constexpr int wideDataTableContentWidth = 800;
inline constexpr int phoneLayoutShortestSide = 600;
inline constexpr int wideChromeShortestSide = 720;
} // namespace KorvanBreakpoint

struct KorvanStatusChipColors
{
    QColor fill;
    QColor border;
    QColor text;
};

// The design system's themes and tokens. Every member computes its answer anew
// from the theme in effect at `context` and the size of its window; nothing is cached.
class KorvanTheme
{
public:
    KorvanTheme() = delete;

    // Themes
    static KorvanThemeData korvanThemeLight();
    static KorvanThemeData korvanThemeDark();
    // The theme in effect: the application's (light or dark, read from the
    // context's palette) with the derived themes of the enclosing scopes applied.
    static KorvanThemeData of(const QWidget *context);
    static bool isDark(const QWidget *context);

    static KorvanThemeData compactSheetTheme(const QWidget *context);
    static KorvanThemeData compactSheetTheme(const KorvanThemeData &theme);
    static KorvanThemeData empresaFormsTheme(const QWidget *context);
    static KorvanThemeData empresaFormsTheme(const KorvanThemeData &theme);
    static KorvanThemeData topNavBarTheme(const QWidget *context);
    static KorvanThemeData topNavBarTheme(const KorvanThemeData &theme);
    // Marks `subtree` so that it and its children are drawn with the derived theme.
    static void setScope(QWidget *subtree, KorvanThemeScope scope);
    static bool hasScope(const QWidget *widget);

    // How a theme reaches the widgets: the application palette and style sheet.
    static QPalette palette(const KorvanThemeData &theme);
    static QString styleSheet(const KorvanThemeData &theme);
    // The same without the derived themes' subtree rules: what a window
    // without scoped subtrees (the sign-in and the pages before a session)
    // needs, about half the text to write and parse before the first frame.
    static QString startStyleSheet(const KorvanThemeData &theme);

    // State-dependent component colours (the first matching state wins, as listed per component).
    static QColor switchThumbColor(const KorvanThemeData &theme, KorvanWidgetStates states);
    static QColor switchTrackColor(const KorvanThemeData &theme, KorvanWidgetStates states);
    static QColor switchTrackOutlineColor(const KorvanThemeData &theme, KorvanWidgetStates states);
    static QColor switchOverlayColor(const KorvanThemeData &theme, KorvanWidgetStates states);
    static QColor checkboxFillColor(const KorvanThemeData &theme, KorvanWidgetStates states);
    static QColor checkboxBorderColor(const KorvanThemeData &theme, KorvanWidgetStates states);
    static QColor checkboxCheckColor(const KorvanThemeData &theme);
    static QColor radioFillColor(const KorvanThemeData &theme, KorvanWidgetStates states);
    static QColor radioOverlayColor(const KorvanThemeData &theme, KorvanWidgetStates states);
    static QColor segmentFillColor(const KorvanThemeData &theme, KorvanWidgetStates states);
    static QColor segmentForegroundColor(const KorvanThemeData &theme, KorvanWidgetStates states);

    // Window size of the context (logical pixels) and breakpoint tests.
    static QSize windowSize(const QWidget *context);
    static bool windowWidthAtLeast(const QWidget *context, int breakpoint);
    static bool shortestSideAtLeast(const QWidget *context, int breakpoint);

    // Layout decisions
    static QMargins moduleToolbarBlockPadding(const QWidget *context);
    static QMargins moduleScreenTitleWrapPadding(const QWidget *context);
    static int filterLabeledControlHeight(const QWidget *context);
    static int periodSelectorWidth(const QWidget *context);
    static int periodFilterBarButtonWidth(const QWidget *context);
    static int moduleStableContentWidth(const QWidget *context);
    static bool moduleUsesWideDataTable(const QWidget *context);
    static bool moduleMasterSheetIsPhoneLayout(const QWidget *context);
    static bool sucursalCardCompactLayout(const QWidget *context);
    static double safeLayoutHeight(const QWidget *context, double height, double fallback = 560);

    // Text styles
    static KorvanTextStyle cardTitleStyle(const QWidget *context);
    static KorvanTextStyle cardSubtitleStyle(const QWidget *context);
    static KorvanTextStyle cardMetaStyle(const QWidget *context);
    static KorvanTextStyle moduleSheetTitleStyle(const QWidget *context);
    static KorvanTextStyle moduleSheetInputTextStyle(const QWidget *context);
    static KorvanTextStyle moduleCompactFieldLabelStyle(const QWidget *context, int fontWeight = 800);
    static KorvanTextStyle moduleCompactFieldValueStyle(const QWidget *context, bool placeholder = false);

    // Colours
    static QColor brandIconColor(const QWidget *context);
    static QColor tertiaryTrashActionColor(const QWidget *context);
    static QColor choiceChipSelectedBorderColor(const QWidget *context);
    static QColor choiceChipSelectedBackgroundColor(const QWidget *context);
    static QColor statusPendingBase(const QWidget *context);
    static KorvanStatusChipColors statusChipColors(const QWidget *context, const QString &status);
    static std::optional<QColor> detraccionResolucionAccentForModo(const QString &modo);
    static QColor financialTableNeutral(const QWidget *context);
    static QColor financialTablePositive(const QWidget *context);
    static QColor financialTablePending(const QWidget *context);
    static QColor financialTablePartial(const QWidget *context);
    static QColor financialTableAdministrativo(const QWidget *context);
    static QColor financialSaldoPositivo(const QWidget *context);
    static QColor financialLedgerIngreso(const QWidget *context);

    // Module icons: the name of the module's outlined icon, for MaterialIcons::icon.
    static QString moduleIconOutlined(const QString &moduleId);
};
