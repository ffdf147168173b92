#pragma once

#include "core/api/issue_once.h"
#include "features/modules/clientes/models/cliente.h"
#include "features/modules/facturacion/plantillas/domain/modelo_editor_reglas.h"
#include "features/modules/facturacion/plantillas/models/modelo_facturacion.h"
#include "features/modules/facturacion/plantillas/models/modelo_facturacion_draft.h"
#include "features/modules/facturacion/base/models/plantilla_contexto_ejemplo.h"
#include "features/modules/navigation/providers/modules_providers.h"

#include <QMap>
#include <QPlainTextEdit>
#include <QPointer>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <chrono>
#include <exception>
#include <functional>
#include <optional>

class ClientesController;
class EmpresaRepository;
class FacturacionEmisionWizardStepHeader;
class FacturacionEmisionWizardStepIndicator;
class PlantillasFacturacionRepository;
class ModeloFacturacionPanelContent;
class ModeloOpcionSquareTile;
class ModuleMasterSheetSaveButton;
class QComboBox;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QScrollArea;
class QTextDocument;
class UbigeosApi;

// What the template screens work with, taken from the login's objects.
struct ModeloFacturacionDeps
{
    PlantillasFacturacionRepository &facturacion;
    EmpresaRepository &empresa;
    ClientesController &clientes;
    UbigeosApi &ubigeos;
    // The sheets close when these go (logout); none in tests.
    QPointer<ModulesProviders> providers;
};

// The options bar of the last panel: one tile per option, square and
// scrolling sideways below 560 px, sharing the width from there.
class ModeloFacturacionOpcionesBar : public QWidget
{
    Q_OBJECT
public:
    struct Inputs
    {
        const ModeloFacturacionDraft *draft = nullptr;
        std::function<void(ModeloComplementoOpcion)> onTap;
        bool enabled = true;
        std::optional<ModeloComplementoOpcion> seleccionada;
    };
    explicit ModeloFacturacionOpcionesBar(QWidget *parent = nullptr);
    void setInputs(Inputs inputs);
    const QList<ModeloOpcionSquareTile *> &tiles() const { return m_tiles; }
    bool compacta() const { return m_compacta; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void layoutTiles();

    Inputs m_inputs;
    QWidget *m_box;
    QScrollArea *m_scroll;
    QWidget *m_row;
    QHBoxLayout *m_rowLayout;
    QList<ModeloOpcionSquareTile *> m_tiles;
    bool m_compacta = true;
};

// The sheet in which one billing template of one client is created, edited
// or cloned: three panels, a live preview of the voucher for a recent trip of
// the client, and the save. A create whose answer was lost is never sent
// again before the templates were read back.
class ModeloFacturacionEditorScreen : public QWidget
{
    Q_OBJECT
public:
    struct Inputs
    {
        Cliente cliente;
        std::optional<ModeloFacturacion> modelo;
        std::optional<ModeloFacturacionDraft> draftInicial;
        // The templates listed when the editor opened: a lost create is
        // judged against them.
        QList<ModeloFacturacion> modelosConocidos;
    };

    ModeloFacturacionEditorScreen(ModeloFacturacionDeps deps, Inputs inputs, QWidget *parent = nullptr);
    ~ModeloFacturacionEditorScreen() override;

    QString identityKey() const;
    bool esClon() const { return m_inputs.draftInicial.has_value(); }
    bool esNuevo() const { return !m_inputs.modelo.has_value(); }
    const Cliente &clienteActivo() const;
    ModeloEditorPanel panel() const { return m_panel; }
    ModeloFacturacionDraft &draft() { return m_draft; }
    bool saving() const { return m_saving; }
    const std::optional<PlantillaContextoEjemplo> &contexto() const { return m_contexto; }
    std::optional<ModeloComplementoOpcion> seleccionada() const { return m_seleccionada; }

    QLabel *tituloView() const { return m_titulo; }
    QComboBox *clienteDestinoBox() const { return m_destino; }
    FacturacionEmisionWizardStepHeader *stepHeader() const { return m_stepHeader; }
    ModeloFacturacionOpcionesBar *opcionesBar() const { return m_opciones; }
    ModeloFacturacionPanelContent *panelContent() const { return m_panelContent; }
    QPushButton *cancelarButton() const { return m_cancelar; }
    QPushButton *anteriorButton() const { return m_anterior; }
    QPushButton *siguienteButton() const { return m_siguiente; }
    ModuleMasterSheetSaveButton *guardarButton() const { return m_guardar; }
    QLineEdit *porcentajeCtrl() const { return m_pctCtrl; }
    QTextDocument *plantillaDoc() const { return m_plantillaDoc; }
    QTextDocument *cuentasDoc() const { return m_cuentasDoc; }
    QTextDocument *observacionDoc() const { return m_obsDoc; }
    QPlainTextEdit *plantillaVista() const { return m_plantillaVista; }

    void panelSiguiente();
    void panelAnterior();
    void irAPanel(ModeloEditorPanel panel);
    void onComplementoTap(ModeloComplementoOpcion opcion);
    void insertarVariable(const QString &token);
    void insertarVariableCuentas(const QString &token);
    void capturarSeleccionPlantilla();
    void capturarSeleccionCuentas();
    void cambiarClienteDestino(const Cliente &cliente);
    QCoro::Task<void> guardar();

    static QString mensajeErrorGuardar(const std::exception_ptr &error);
    // The template a create made (its answer's, or the one the look-up found).
    const std::optional<ModeloFacturacion> &modeloCreado() const { return m_creado; }

signals:
    void cancelado();
    void guardado();
    void savingChanged(bool saving);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void syncDraftFromControllers();
    void setSaving(bool saving);
    void refreshPanel();
    void syncChrome();
    void fillDestino();
    void insertarEn(QTextDocument *doc, QPlainTextEdit *vista, ModeloSeleccion &recordada, const QString &token,
                    bool glosa);
    ModeloSeleccion seleccionDe(QPlainTextEdit *vista) const;
    QCoro::Task<void> cargarContextoPlantilla();
    QCoro::Task<void> cargarCuentasEmpresa();
    // A create's outcome: the template there closes the editor; anything else
    // is told, and an unknown one leaves only "Comprobar de nuevo".
    QCoro::Task<void> tomarAlta(std::function<QCoro::Task<IssueResult<ModeloFacturacion>>()> work);

    ModeloFacturacionDeps m_deps;
    Inputs m_inputs;
    ModeloFacturacionDraft m_draft;
    QLineEdit *m_nombreCtrl;
    QTextDocument *m_plantillaDoc;
    QTextDocument *m_obsDoc;
    QTextDocument *m_cuentasDoc;
    QLineEdit *m_pctCtrl;
    QPointer<QPlainTextEdit> m_plantillaVista;
    QPointer<QPlainTextEdit> m_cuentasVista;
    ModeloSeleccion m_selPlantilla;
    ModeloSeleccion m_selCuentas;
    std::optional<PlantillaContextoEjemplo> m_contexto;
    QMap<QString, QString> m_valoresCuentas;
    QString m_cuentaBn;
    std::optional<Cliente> m_clienteDestino;
    ModeloEditorPanel m_panel = ModeloEditorPanel::general;
    std::optional<ModeloComplementoOpcion> m_seleccionada;
    bool m_saving = false;
    // Set while the last create is unknown: one more look-up.
    std::function<QCoro::Task<IssueResult<ModeloFacturacion>>(const QObject *)> m_comprobarAlta;
    std::optional<ModeloFacturacion> m_creado;
    int m_contextoGen = 0;

    QLabel *m_titulo;
    QComboBox *m_destino = nullptr;
    FacturacionEmisionWizardStepHeader *m_stepHeader;
    ModeloFacturacionOpcionesBar *m_opciones;
    ModeloFacturacionPanelContent *m_panelContent;
    FacturacionEmisionWizardStepIndicator *m_indicador;
    QPushButton *m_cancelar;
    QPushButton *m_anterior;
    QPushButton *m_siguiente;
    ModuleMasterSheetSaveButton *m_guardar;
    QWidget *m_filaPasos;
    QWidget *m_filaFinal;
};

// Opens the editor sheet for `cliente`: true when a template was saved,
// none when cancelled or dismissed.
QCoro::Task<std::optional<bool>> showModeloFacturacionEditorSheet(QWidget *context, ModeloFacturacionDeps deps,
                                                                  ModeloFacturacionEditorScreen::Inputs inputs);
