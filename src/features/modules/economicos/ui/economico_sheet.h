/*
 * Declares the form that creates or corrects one concept, the classification lists it offers and
 * the function that opens it in a sheet. The choices and typed texts travel as an
 * EconomicoClasiContext, and computeClasiLists answers with an EconomicoClasiComputed, so the
 * option rules need no widget. Whether the form corrects or creates follows from the optional
 * record it holds. Saving and sending to the bin run through the hooks inherited from
 * RegisterSheetForm, several of them coroutines, and the outcome reaches the opener through the
 * sheet's bool.
 */
#pragma once

#include "features/modules/economicos/catalogo/economico_catalogo.h"
#include "features/modules/economicos/catalogo/ui/smart_assist_item.h"
#include "features/modules/economicos/models/economico.h"
#include "features/registers/ui/register_sheet_form.h"

#include <QList>
#include <QStringList>

#include <functional>
#include <optional>

class EconomicosController;
class KorvanMoneyField;
class ManualModeSquareButton;
class ModuleMasterChoiceChip;
class OverlayCreatableAutocomplete;
class OverlayStringAutocomplete;
class QFrame;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QVBoxLayout;
class SmartSuggestionCard;
// Forward declared with its parameter because the header uses it just by reference and pointer;
// code that calls into the sheet must include the full definition.
template <typename T>
class ModuleSheet;

// The classification context of the sheet, and the option lists it gives.
struct EconomicoClasiContext
{
    // An empty value means that no área is given. The type is the catalogue's own enum and not the
    // form's nested Ambito, so the form has to convert between the two.
    std::optional<EconomicoAmbitoCatalogo> ambito;
    // The two defaults describe a recurrent expense, the same starting point as m_frecuencia and
    // m_transaccion in the form; keep both places in step.
    bool eventual = false;
    bool esGasto = true;
    // Just the two upper texts are part of the context: the specific text has no lower level whose
    // options could depend on it.
    QString grupoText;
    QString genericaText;
};

// The result of computeClasiLists, held by value, so it stays as computed when the items or the
// context change later and has to be asked for again.
struct EconomicoClasiComputed
{
    QStringList grupos;
    QStringList genericasCatalogo;
    QStringList genericasPool;
    QStringList genericas;
    QStringList especificasCatalogo;
    QStringList especificasPool;
    QStringList especificas;
};

// The form that creates a concept (assistant first, then the numbered
// sections) or corrects an existing one; closes with true after a save or a
// send to the bin.
class EconomicoSheetForm : public RegisterSheetForm
{
    Q_OBJECT
public:
    enum class Ambito { operativo, administrativo };
    enum class Transaccion { gasto, ingreso };
    enum class Frecuencia { recurrente, eventual };

    // The controller and the sheet are kept as references, so both must outlive the form. The
    // record is taken by value; passing std::nullopt opens the form for a new concept.
    EconomicoSheetForm(EconomicosController &controller, std::optional<Economico> economico, ModuleSheet<bool> &sheet,
                       QWidget *parent = nullptr);
    ~EconomicoSheetForm() override;

    // Pure rules, public for their tests.
    static EconomicoClasiComputed computeClasiLists(const QList<Economico> &items, const EconomicoClasiContext &context);
    static QList<Economico> poolStatusForSuggestion(const EconomicoSmartSuggestion &suggestion,
                                                    const QList<Economico> &items);
    static SmartAssistItem resolveSmartSuggestionStatus(const EconomicoSmartSuggestion &suggestion,
                                                        const QList<Economico> &items);
    static QString humanizeError(const QString &errorText);
    // A stored amount as the field shows it: 150.0 as "150", 150.5 as "150.5".
    static QString montoText(std::optional<double> monto);

    // The mode is read from the presence of the record and not from a flag of its own, so the two
    // cannot disagree.
    bool isEditing() const { return m_economico.has_value(); }
    bool smartMode() const { return m_smartMode; }
    bool smartResultsVisible() const { return m_smartResultsVisible; }
    std::optional<Ambito> ambito() const { return m_ambito; }
    Transaccion transaccion() const { return m_transaccion; }
    Frecuencia frecuencia() const { return m_frecuencia; }
    // Returns a reference to the member: a caller that keeps it will see later messages too, and
    // must copy it to hold on to the present one.
    const std::optional<QString> &errorMessage() const { return m_error; }

    QLineEdit *assistantField() const { return m_assistField; }
    // The list is a copy but the cards in it are the form's own widgets, so the pointers are good
    // just as long as those cards exist.
    QList<SmartSuggestionCard *> suggestionCards() const { return m_cards; }
    QLabel *noMatchBox() const { return m_noMatch; }
    ManualModeSquareButton *manualModeButton() const { return m_manual; }
    ModuleMasterChoiceChip *chip(const QString &label) const;
    // Genérica and específica each have two candidate members, a creatable overlay and a plain
    // line edit, so reading a single member would not be enough here.
    QLineEdit *grupoField() const;
    QLineEdit *genericaField() const;
    QLineEdit *especificaField() const;
    // These hand out the raw members, which start as null; check them before use while the fields
    // may not have been built.
    OverlayStringAutocomplete *grupoOverlay() const { return m_grupo; }
    OverlayCreatableAutocomplete *genericaOverlay() const { return m_genericaOverlay; }
    OverlayCreatableAutocomplete *especificaOverlay() const { return m_especificaOverlay; }
    QLineEdit *montoField() const { return m_monto; }
    QPlainTextEdit *noteField() const { return m_note; }
    QLabel *maintenanceWarning() const { return m_warning; }
    QWidget *sectionsBlock() const { return m_block; }
    QWidget *areaSection() const { return m_areaSection; }
    QString noteText() const;

    void leaveSmartMode();
    void applySmartSuggestion(const SmartAssistItem &item, const QString &query);
    void chooseAmbito(Ambito value);
    void chooseTransaccion(Transaccion value);
    void chooseFrecuencia(Frecuencia value);
    EconomicoClasiComputed currentLists() const;

protected:
    bool checkBeforeSave() override;
    // A coroutine: once it suspends, the event loop runs on, so the user and other signals can
    // reach the form before the write ends.
    QCoro::Task<void> writeRecord() override;
    void showSaveError(const QString &message) override;
    // An exception_ptr can't be read directly; the message has to be obtained by rethrowing it and
    // catching the type.
    QString saveFailureText(const std::exception_ptr &error) const override;
    QString trashConfirmMessage() const override;
    QCoro::Task<bool> prepareTrash() override;
    QCoro::Task<void> deactivateRecord() override;
    void closeAsDeleted() override;
    void showTrashFailure(const std::exception_ptr &error) override;
    void setSaving(bool saving) override;
    void showEvent(QShowEvent *event) override;
    QSize minimumSizeHint() const override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *buildAssistant();
    QWidget *chipsRow(const QList<ModuleMasterChoiceChip *> &chips);
    void unfocusThenChange(std::function<void()> change);
    void aplicarCambioContextoClasificacion();
    void onGrupoChanged();
    void onGenericaChanged();
    void setError(const std::optional<QString> &message);
    void refresh();
    void refreshAssistant();
    void fitCards();
    void rebuildFields();
    void setGrupoText(const QString &text, bool notify);
    void scrollFieldIntoView(QWidget *field, int durationMs, bool again);
    EconomicoClasiContext context() const;
    QString frecuenciaName() const;
    QString transaccionName() const;

    // References can't be reseated, so one form belongs to one controller and one sheet for its
    // whole life.
    EconomicosController &m_controller;
    std::optional<Economico> m_economico;
    ModuleSheet<bool> &m_sheet;

    // Optional, unlike the two choices below, so that "not chosen yet" can be told apart from a
    // real área.
    std::optional<Ambito> m_ambito;
    Transaccion m_transaccion = Transaccion::gasto;
    Frecuencia m_frecuencia = Frecuencia::recurrente;
    // No value stands for no error, which is different from an error with an empty text.
    std::optional<QString> m_error;
    bool m_smartMode = true;
    bool m_smartResultsVisible = false;
    QString m_grupoText;
    QString m_genericaText;
    QString m_especificaText;
    QString m_grupoKeyPrevio;
    QString m_genericaPrevia;
    QString m_grupoKey;
    QString m_genericaKey;
    QString m_especificaKey;
    bool m_grupoListening = true;
    bool m_genericaListening = true;

    ManualModeSquareButton *m_manual = nullptr;
    QLineEdit *m_assistField = nullptr;
    QWidget *m_assistant = nullptr;
    QWidget *m_results = nullptr;
    QVBoxLayout *m_resultsLayout = nullptr;
    QLabel *m_resultsHint = nullptr;
    QLabel *m_noMatch = nullptr;
    QList<SmartSuggestionCard *> m_cards;
    QPlainTextEdit *m_note = nullptr;
    QFrame *m_bannerBox = nullptr;
    QLabel *m_banner = nullptr;
    QWidget *m_areaSection = nullptr;
    QWidget *m_block = nullptr;
    QList<QWidget *> m_blockParts;
    QList<ModuleMasterChoiceChip *> m_chips;
    QVBoxLayout *m_clasiLayout = nullptr;
    OverlayStringAutocomplete *m_grupo = nullptr;
    OverlayCreatableAutocomplete *m_genericaOverlay = nullptr;
    OverlayCreatableAutocomplete *m_especificaOverlay = nullptr;
    QLineEdit *m_genericaPlain = nullptr;
    QLineEdit *m_especificaPlain = nullptr;
    QLabel *m_warning = nullptr;
    KorvanMoneyField *m_montoBox = nullptr;
    QLineEdit *m_monto = nullptr;
    bool m_started = false;
    int m_minBodyHeight = 0;
};

// Opens the concept sheet over `context` (a bottom sheet, 0.88 of the height
// on a phone layout and 0.82 elsewhere, not closed by dragging) and calls
// `done` with true after a save or a send to the bin, none otherwise.
// Returns at once.
ModuleSheet<bool> *showEconomicoSheet(QWidget *context, EconomicosController &controller,
                                      std::optional<Economico> economico, std::function<void(std::optional<bool>)> done);
