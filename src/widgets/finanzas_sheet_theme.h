#pragma once

#include "theme/korvan_color_scheme.h"
#include "theme/korvan_text_style.h"

#include <QColor>
#include <QMargins>
#include <QString>

#include <functional>
#include <optional>

class FinanzasChoiceChip;
class FinanzasDecoratedBox;
class FinanzasModalSheetFab;
class FinanzasRegistroSheetFooter;
class FinanzasSelectionGlassFabRow;
class FinanzasBusyIconButton;
class KorvanLabeledField;
class QLabel;
class QPushButton;
class QWidget;

// The kind of treasury record a screen registers; it only picks label texts.
enum class FinanzasModuloRegistro { pago, cobro, ingresoAdministrativo };

// "FinanzasModuloRegistro.pago", "FinanzasModuloRegistro.cobro", …
QString toString(FinanzasModuloRegistro kind);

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

struct FinanzasCompactChipOptions
{
    bool alignToInputHeight = false;
    bool expand = false;
    bool preserveEnabledLook = false;
};

struct FinanzasFabOptions
{
    QString heroTag;
    std::optional<QString> labelNarrow; // shown instead of the label in windows under 420 wide
};

struct FinanzasSelectionBandOptions
{
    QString amountSubtitle;
    QString key; // becomes the band's object name
    QString selectionCaption = QStringLiteral("Selección");
};

struct FinanzasRegistroFooterOptions
{
    bool busyExcepcion = false;
    QWidget *columnaConfirmarOverride = nullptr; // replaces the confirm column of a draft
};

// Building blocks of the finance form sheets (payment, collection, income and
// expense sheets, and many others) so that they look and behave alike. Values
// are computed from the theme in effect at `context` and its window width;
// views are created as children of `context` (re-parent them by adding them to
// a layout) and follow theme swaps and window resizes on their own.
class FinanzasSheetTheme
{
public:
    FinanzasSheetTheme() = delete;

    static constexpr int kWideBreakpoint = 420;       // action labels, selection band, two-action footers
    static constexpr int kReferenciaBreakpoint = 380; // label of the reference field
    static QColor confirmedGreen();                   // 0xFF22C55E
    static QColor selectionAccent();                  // 0xFFE65100

    // ---- Sheet frame
    static FinanzasBoxDecoration sheetShellDecoration(const QWidget *context);
    static FinanzasDecoratedBox *sheetShell(QWidget *context, QWidget *child);
    // Puts `child` under the compact sheet theme and returns it.
    static QWidget *wrapFormScope(QWidget *context, QWidget *child);
    static QWidget *groupedSection(QWidget *context, QWidget *child, const QString &icon, const QString &title,
                                   QWidget *headerTrailing = nullptr);
    static QWidget *sectionLabel(QWidget *context, const QString &text);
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
    // Wraps a QLineEdit or QComboBox in a labelled field styled by the decoration.
    static KorvanLabeledField *applyFieldDecoration(QWidget *editor, FinanzasFieldDecorationOf decoration);

    // ---- Choice chips and option tiles
    static FinanzasChoiceChip *compactChoiceChip(QWidget *context, const QString &icon, const QString &label,
                                                 std::function<void()> onTap, bool selected,
                                                 const FinanzasCompactChipOptions &options = {});
    static FinanzasChoiceChip *secondaryChoiceChip(QWidget *context, const QString &icon, const QString &label,
                                                   std::function<void()> onTap, bool selected,
                                                   std::optional<int> width = std::nullopt);
    static QColor sheetRadioOptionBorderColor(const QWidget *context, bool selected);
    static QColor sheetRadioOptionFill(const QWidget *context, bool selected);
    // The favourite-wallets segmented button, expanded, and the button that chooses them.
    static QWidget *billeterasFavoritasFila(bool hasWallets, std::function<void()> onChoose, QWidget *segmentedButton);

    // ---- Rows and buttons
    static QWidget *detalleConsultaFila(QWidget *context, const QString &label, const QString &value,
                                        bool emphasized = false, bool multiline = false);
    static void confirmButtonStyle(QPushButton *button);
    // Secondary beside (weight 1) and primary (weight 2) from 420 wide; stacked below that.
    static QWidget *confirmarYGuardarPie(QWidget *context, QWidget *primary, QWidget *secondary);
    static FinanzasRegistroSheetFooter *registroSheetActionFooter(QWidget *context, bool confirming, bool saving,
                                                                  bool editingDraft, std::function<void()> onCancel,
                                                                  std::function<void()> onConfirm,
                                                                  std::function<void()> onSave, bool confirmed,
                                                                  const FinanzasRegistroFooterOptions &options = {});
    static FinanzasBusyIconButton *registroSheetExcepcionColumn(QWidget *context, bool locked, bool busy,
                                                                std::function<void()> onPressed);

    // ---- Floating action buttons and labels
    static FinanzasModalSheetFab *modalSheetFab(QWidget *context, const QString &icon, const QString &label,
                                                std::function<void()> onPressed, const FinanzasFabOptions &options = {});
    static int modalSheetFabApproxWidth(const QWidget *context);
    static QString fabRegistrarLabel(FinanzasModuloRegistro kind, int n);
    static QString fabConfirmarLabel(FinanzasModuloRegistro kind, int n);
    // The floating action of the payment, collection and income lists, or none.
    static QWidget *listScreenRegistroFab(int n, QWidget *context, bool shown, const std::optional<QString> &amountText,
                                          FinanzasModuloRegistro kind, std::function<void()> onClearSelection,
                                          std::function<void()> onConfirmSelection,
                                          std::function<void()> onContinueDraft, std::function<void()> onRegister,
                                          const QString &continuarIcon = QStringLiteral("edit_note_outlined"));
    // The one element that passes `test` (the one open draft); none for zero or several.
    template <typename List, typename Test>
    static std::optional<typename List::value_type> unicoBorradorEnLista(const List &list, Test test)
    {
        std::optional<typename List::value_type> found;
        for (const auto &item : list) {
            if (!test(item))
                continue;
            if (found)
                return std::nullopt;
            found = item;
        }
        return found;
    }

    // ---- Selection band
    static FinanzasSelectionGlassFabRow *selectionGlassFabRow(QWidget *context, const QString &amountText,
                                                              QWidget *actionButton, std::function<void()> onClear,
                                                              int n, const FinanzasSelectionBandOptions &options = {});
    static int selectionGlassCardMaxWidthForScreenWidth(int width);
    static int selectionGlassCardMaxWidth(const QWidget *context);
    static int selectionGlassFabFullBandWidth(const QWidget *context);

    // ---- Confirmed expense (read-only)
    static FinanzasDecoratedBox *gastoConfirmadoBanner(QWidget *context, const QString &subtitle, const QString &title,
                                                       const QColor &accent = korvan_color::argb(0xFF22C55E));
    static KorvanTextStyle gastoConfirmadoTituloBannerStyle(const QWidget *context);
    static KorvanTextStyle gastoConfirmadoSubtituloBannerStyle(const QWidget *context);
    static QWidget *gastoConfirmadoConceptoFila(QWidget *context, QWidget *content, const QString &amountText,
                                                const std::optional<KorvanTextStyle> &montoStyle = std::nullopt);
    static KorvanTextStyle gastoConfirmadoMontoStyle(const QWidget *context,
                                                     const QColor &accent = korvan_color::argb(0xFF22C55E));
    static QWidget *gastoConfirmadoEtiquetasEconomico(QWidget *context, const QString &especifica,
                                                      const QString &nombreFallback, const QString &generica,
                                                      const std::optional<QString> &subtitulo = std::nullopt);
    static KorvanTextStyle gastoConfirmadoGenericaStyle(const QWidget *context);
    static KorvanTextStyle gastoConfirmadoEspecificaStyle(const QWidget *context);
    static QWidget *gastoConfirmadoCampoLectura(QWidget *context, const QString &label, const QString &value,
                                                int maxLines = 2);
    static KorvanTextStyle gastoConfirmadoCampoLabelStyle(const QWidget *context);
    static KorvanTextStyle gastoConfirmadoCampoValorStyle(const QWidget *context);
    static QColor gastoConfirmadoPanelFill(const QWidget *context);
    static KorvanTextStyle gastoConfirmadoTotalLabelStyle(const QWidget *context);
    static KorvanTextStyle gastoConfirmadoMontoTotalStyle(const QWidget *context);
};
