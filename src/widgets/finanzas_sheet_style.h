#pragma once

#include "theme/korvan_color_scheme.h"
#include "theme/korvan_text_style.h"

#include <QColor>
#include <QMargins>
#include <QString>

#include <functional>
#include <optional>

class QPushButton;
class QWidget;

// A rounded box: fill, optional border, one radius per corner.
struct FinanzasBoxDecoration
{
    QColor fill;
    QColor border; // invalid: no border
    double borderWidth = 0;
    double topLeftRadius = 0;
    double topRightRadius = 0;
    double bottomRightRadius = 0;
    double bottomLeftRadius = 0;
};

// The settings of a sheet field. The finance decorations set a few of them; the
// rest is completed from the field theme in effect (unset values take the
// theme's). Qt fields have no floating label: the label stands above the box.
struct FinanzasFieldDecoration
{
    QString labelText;
    QString hintText;
    QString prefixIcon; // Material icon name, inside the box at its leading edge
    QString prefixText; // e.g. the currency prefix of an amount
    std::optional<bool> labelAlwaysFloats;
    std::optional<Qt::Alignment> floatingLabelAlignment; // Qt::AlignLeft (start) or Qt::AlignHCenter
    std::optional<bool> isDense;
    std::optional<QMargins> contentPadding;

    // Completed from the theme in effect.
    std::optional<bool> filled;
    QColor fillColor;
    QColor iconColor;
    std::optional<double> radius;
    QColor enabledBorderColor;
    std::optional<double> enabledBorderWidth;
    QColor focusedBorderColor;
    std::optional<double> focusedBorderWidth;
    QColor errorBorderColor;
    std::optional<double> errorBorderWidth;
    std::optional<KorvanTextStyle> labelStyle;
    std::optional<KorvanTextStyle> hintStyle;
};

// The decoration computed for a context: applyFieldDecoration computes it again
// from the field itself when the theme or the window width changes.
using FinanzasFieldDecorationOf = std::function<FinanzasFieldDecoration(const QWidget *context)>;

// The look of the finance form sheets: colours, text styles, decorations and
// sizes, computed from the theme in effect at `context` and its window width.
// It builds no widgets (FinanzasSheetTheme does).
class FinanzasSheetStyle
{
public:
    FinanzasSheetStyle() = delete;

    static constexpr int kWideBreakpoint = 420;       // action labels, selection band, two-action footers
    static constexpr int kReferenciaBreakpoint = 380; // label of the reference field
    static constexpr double kSheetShellRadius = 28;   // the sheet's top corners
    static bool isWide(const QWidget *context);       // the window is at least kWideBreakpoint wide
    static QColor confirmedGreen();                   // 0xFF22C55E
    static QColor selectionAccent();                  // 0xFFE65100

    // ---- Sheet frame
    static FinanzasBoxDecoration sheetShellDecoration(const QWidget *context);
    static KorvanTextStyle voucherCaptionStyle(const QWidget *context);

    // ---- Field decorations
    static FinanzasFieldDecoration standardFieldDecoration(const QWidget *context, const QString &label,
                                                           const QString &hintText = {}, const QString &prefixIcon = {});
    static FinanzasFieldDecoration dropdownCuentaDecoration(const QWidget *context, const QString &label,
                                                            const QString &hintText = {});
    static FinanzasFieldDecoration referenciaDecoration(const QWidget *context,
                                                        const std::optional<QString> &hintText = std::nullopt);
    static FinanzasFieldDecoration inlineAmountDecoration(const QWidget *context);
    static FinanzasFieldDecoration montoHeroDecoration(const QWidget *context, const QString &label,
                                                       const QString &prefixText,
                                                       const std::optional<QMargins> &contentPadding = std::nullopt,
                                                       const std::optional<Qt::Alignment> &floatingLabelAlignment = std::nullopt);

    // ---- Option tiles and buttons
    static QColor sheetRadioOptionBorderColor(const QWidget *context, bool selected);
    static QColor sheetRadioOptionFill(const QWidget *context, bool selected);
    static void confirmButtonStyle(QPushButton *button);

    // ---- Floating action buttons and the selection band
    static int modalSheetFabApproxWidth(const QWidget *context);
    static int selectionGlassCardMaxWidthForScreenWidth(int width);
    static int selectionGlassCardMaxWidth(const QWidget *context);
    static int selectionGlassFabFullBandWidth(const QWidget *context);

    // ---- Confirmed expense (read-only)
    static KorvanTextStyle gastoConfirmadoTituloBannerStyle(const QWidget *context);
    static KorvanTextStyle gastoConfirmadoSubtituloBannerStyle(const QWidget *context);
    static KorvanTextStyle gastoConfirmadoMontoStyle(const QWidget *context,
                                                     const QColor &accent = korvan_color::argb(0xFF22C55E));
    static KorvanTextStyle gastoConfirmadoGenericaStyle(const QWidget *context);
    static KorvanTextStyle gastoConfirmadoEspecificaStyle(const QWidget *context);
    static KorvanTextStyle gastoConfirmadoCampoLabelStyle(const QWidget *context);
    static KorvanTextStyle gastoConfirmadoCampoValorStyle(const QWidget *context);
    static QColor gastoConfirmadoPanelFill(const QWidget *context);
    static KorvanTextStyle gastoConfirmadoTotalLabelStyle(const QWidget *context);
    static KorvanTextStyle gastoConfirmadoMontoTotalStyle(const QWidget *context);
};
