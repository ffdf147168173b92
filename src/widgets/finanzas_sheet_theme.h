#pragma once

#include "theme/korvan_color_scheme.h"
#include "theme/korvan_text_style.h"
#include "widgets/finanzas_sheet_style.h"
#include "widgets/finanzas_sheet_views.h"

#include <QColor>
#include <QString>

#include <functional>
#include <optional>

class KorvanLabeledField;
class QWidget;

// The kind of treasury record a screen registers; it only picks label texts.
enum class FinanzasModuloRegistro { pago, cobro, ingresoAdministrativo };

// "FinanzasModuloRegistro.pago", "FinanzasModuloRegistro.cobro", …
QString toString(FinanzasModuloRegistro kind);

struct FinanzasCompactChipOptions
{
    bool alignToInputHeight = false;
    bool expand = false;
    bool preserveEnabledLook = false;
    bool stacked = false; // icon above a two-line label
};

struct FinanzasRegistroFooterOptions
{
    bool busyExcepcion = false;
    QWidget *columnaConfirmarOverride = nullptr; // replaces the confirm column of a draft
};

// Building blocks of the finance form sheets (payment, collection, income and
// expense sheets, and many others) so that they look and behave alike. Their
// colours, styles and decorations are FinanzasSheetStyle's; views are created
// as children of `context` (re-parent them by adding them to a layout) and
// follow theme swaps and window resizes on their own.
class FinanzasSheetTheme
{
public:
    FinanzasSheetTheme() = delete;


    // ---- Sheet frame
    static FinanzasDecoratedBox *sheetShell(QWidget *context, QWidget *child);
    // Puts `child` under the compact sheet theme and returns it.
    static QWidget *wrapFormScope(QWidget *context, QWidget *child);
    static QWidget *groupedSection(QWidget *context, QWidget *child, const QString &icon, const QString &title,
                                   QWidget *headerTrailing = nullptr);
    static QWidget *sectionLabel(QWidget *context, const QString &text);

    // ---- Fields
    // Wraps a QLineEdit or QComboBox in a labelled field styled by the decoration.
    static KorvanLabeledField *applyFieldDecoration(QWidget *editor, FinanzasFieldDecorationOf decoration);

    // ---- Choice chips
    static FinanzasChoiceChip *compactChoiceChip(QWidget *context, const QString &icon, const QString &label,
                                                 std::function<void()> onTap, bool selected,
                                                 const FinanzasCompactChipOptions &options = {});
    static FinanzasChoiceChip *secondaryChoiceChip(QWidget *context, const QString &icon, const QString &label,
                                                   std::function<void()> onTap, bool selected,
                                                   std::optional<int> width = std::nullopt);
    // The favourite-wallets segmented button, expanded, and the button that chooses them.
    static QWidget *billeterasFavoritasFila(bool hasWallets, std::function<void()> onChoose, QWidget *segmentedButton);

    // ---- Rows and buttons
    static QWidget *detalleConsultaFila(QWidget *context, const QString &label, const QString &value,
                                        bool emphasized = false, bool multiline = false);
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

    // ---- Confirmed expense (read-only)
    static FinanzasDecoratedBox *gastoConfirmadoBanner(QWidget *context, const QString &subtitle, const QString &title,
                                                       const QColor &accent = korvan_color::argb(0xFF22C55E));
    static QWidget *gastoConfirmadoConceptoFila(QWidget *context, QWidget *content, const QString &amountText,
                                                const std::optional<KorvanTextStyle> &montoStyle = std::nullopt);
    static QWidget *gastoConfirmadoEtiquetasEconomico(QWidget *context, const QString &especifica,
                                                      const QString &nombreFallback, const QString &generica,
                                                      const std::optional<QString> &subtitulo = std::nullopt);
    static QWidget *gastoConfirmadoCampoLectura(QWidget *context, const QString &label, const QString &value,
                                                int maxLines = 2);
};
