#pragma once

#include "features/modules/gastos/forms/gasto_eventual_form.h"
#include "features/modules/gastos/services/gasto_eventual_guardado.h"

#include <QPointer>
#include <QSet>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class AnchoredOptionList;
class EconomicosController;
class EjecutorasController;
class FinanzasBusyIconButton;
class KorvanLabeledField;
class KorvanMoneyField;
class ModuleMasterSheetSaveButton;
class PermissionsNotifier;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QStandardItemModel;

// What the sheet is opened with; fixed for its life.
struct GastoEventualSheetInputs
{
    GastosAmbitoModulo ambito = GastosAmbitoModulo::operativo;
    // None: a new expense.
    std::optional<GastoEventual> gasto;
    // After every successful save, update or confirmation.
    std::function<void()> onMutado;
    // The user's rights: only the units they may see are offered (none until read).
    const PermissionsNotifier *permisos = nullptr;
};

// One eventual expense: a new draft, a draft to correct or confirm, or a
// confirmed or void one to look at. Three numbered steps (unit, concept,
// detail), each usable once the one before is complete, over a
// GastoEventualForm; every write runs through the operation helper.
class GastoEventualSheet : public QWidget
{
    Q_OBJECT
public:
    GastoEventualSheet(EconomicosController &economicos, EjecutorasController &ejecutoras, GastosEventualesApi &api,
                       GastoEventualSheetInputs inputs, QWidget *parent = nullptr);
    ~GastoEventualSheet() override;

    // Tests shorten the check after a lost create.
    void setGuardadoRules(GuardadoRules rules) { m_rules = std::move(rules); }

    const GastoEventualForm &form() const { return m_form; }
    QString titulo() const;
    bool saving() const { return m_saving || m_confirming; }
    // A lost create whose outcome is unknown: "Guardar borrador" stays locked.
    bool guardadoIncierto() const { return m_incierto; }

    QLineEdit *ejecutoraEdit() const { return m_ejecutora; }
    AnchoredOptionList *ejecutoraList() const { return m_ejecutoraList; }
    QWidget *pasoConcepto() const { return m_pasoConcepto; }
    QWidget *pasoDetalle() const { return m_pasoDetalle; }
    QComboBox *genericaBox() const { return m_genericaBox; }
    QComboBox *especificaBox() const { return m_especificaBox; }
    QComboBox *grupoBox() const { return m_grupoBox; }
    KorvanLabeledField *grupoField() const { return m_grupoField; }
    KorvanMoneyField *montoField() const { return m_monto; }
    QPlainTextEdit *descripcionEdit() const { return m_descripcion; }
    AnchoredOptionList *descripcionList() const { return m_descripcionList; }
    QPushButton *fechaButton() const { return m_fecha; }
    QLabel *resumen() const { return m_resumen; }
    QLabel *avisoIncierto() const { return m_avisoTexto; }
    QPushButton *comprobarButton() const { return m_comprobar; }
    QPushButton *cancelarButton() const { return m_cancelar; }
    QPushButton *cerrarIcono() const { return m_cerrarIcono; }
    ModuleMasterSheetSaveButton *guardarButton() const { return m_guardar; }
    FinanzasBusyIconButton *confirmarButton() const { return m_confirmar; }
    QPushButton *bloqueadoButton() const { return m_bloqueado; }
    // Each field's error line, empty when it passes.
    QString errorDe(const QWidget *field) const;

    // The three actions, as their buttons run them.
    QCoro::Task<void> guardar();
    QCoro::Task<void> actualizar();
    QCoro::Task<void> confirmar();
    QCoro::Task<void> comprobarDeNuevo();

signals:
    // Closes the sheet: true after a write, false as cancelled.
    void cerrar(bool guardado);
    void savingChanged(bool saving);

protected:
    void showEvent(QShowEvent *event) override;

private:
    QWidget *buildPasos();
    QWidget *buildVistaConfirmada();
    QWidget *buildPie();
    QWidget *buildPasoEjecutora();
    QWidget *buildPasoConcepto();
    QWidget *buildPasoDetalle();

    // The form and its lists again from the controllers.
    void syncCatalogo();
    void syncEjecutoras();
    // Every view in line with the form.
    void refresh();
    void refreshEjecutoraList();
    void refreshDescripcionList();
    void syncDescripciones();
    QCoro::Task<void> cargarDescripciones(qint64 idEconomico);
    QCoro::Task<void> elegirFecha();

    // The fields' checks, each showing its line; true when all pass.
    bool validar();
    void setSaving(bool saving);
    void setConfirming(bool confirming);
    void terminarGuardado(const IssueResult<qint64> &resultado);
    QCoro::Task<void> escribir(bool confirmarDespues, GastoEventualEntrada entrada);

    EconomicosController &m_economicos;
    EjecutorasController &m_ejecutorasController;
    GastosEventualesApi &m_api;
    GastoEventualSheetInputs m_in;
    GastoEventualForm m_form;
    GuardadoRules m_rules;

    bool m_saving = false;
    bool m_confirming = false;
    bool m_incierto = false;
    bool m_catalogoPedido = false;
    // What a lost create sent and the ids held then, for the check again.
    // Unknown: one more look against the month read before the send.
    std::function<QCoro::Task<IssueResult<qint64>>(const QObject *)> m_comprobarOtraVez;
    std::optional<qint64> m_descConcepto;
    bool m_descCargando = false;
    QStringList m_descCatalogo;

    QWidget *m_vistaHost = nullptr;
    QPointer<QWidget> m_vista;
    QList<Economico> m_vistaEventuales;
    QLineEdit *m_ejecutora = nullptr;
    KorvanLabeledField *m_ejecutoraField = nullptr;
    AnchoredOptionList *m_ejecutoraList = nullptr;
    QStandardItemModel *m_ejecutoraModel = nullptr;
    QList<qint64> m_ejecutoraIds;
    QWidget *m_pasoConcepto = nullptr;
    QWidget *m_pasoDetalle = nullptr;
    QLabel *m_sinConceptos = nullptr;
    QWidget *m_conceptoCampos = nullptr;
    QComboBox *m_genericaBox = nullptr;
    QComboBox *m_especificaBox = nullptr;
    QComboBox *m_grupoBox = nullptr;
    KorvanLabeledField *m_genericaField = nullptr;
    KorvanLabeledField *m_especificaField = nullptr;
    KorvanLabeledField *m_grupoField = nullptr;
    KorvanMoneyField *m_monto = nullptr;
    QPushButton *m_fecha = nullptr;
    QPlainTextEdit *m_descripcion = nullptr;
    QLabel *m_descSpinner = nullptr;
    AnchoredOptionList *m_descripcionList = nullptr;
    QStandardItemModel *m_descripcionModel = nullptr;
    QLabel *m_resumen = nullptr;
    QWidget *m_aviso = nullptr;
    QLabel *m_avisoTexto = nullptr;
    QPushButton *m_comprobar = nullptr;
    QPushButton *m_cancelar = nullptr;
    QPushButton *m_cerrarIcono = nullptr;
    ModuleMasterSheetSaveButton *m_guardar = nullptr;
    FinanzasBusyIconButton *m_confirmar = nullptr;
    QPushButton *m_bloqueado = nullptr;
    bool m_shown = false;
};

// Opens the sheet through the sheet flow over `context` and completes when
// it closes: true after a write, none when closed or cancelled.
QCoro::Task<std::optional<bool>> abrirGastoEventualSheet(QWidget *context, EconomicosController &economicos,
                                                         EjecutorasController &ejecutoras, GastosEventualesApi &api,
                                                         GastoEventualSheetInputs inputs,
                                                         std::optional<GuardadoRules> rules = std::nullopt);
