/*
 * Edits one billing template over a single draft in three panels, with values for a preview read
 * in the background, and saves it as a create or an update. The panel content receives pointers to
 * the draft and to text documents that the screen owns; guardar() copies those documents into the
 * draft, builds the payload and runs the request. After a change of panel, selected option, saving
 * flag or pending look-up, syncChrome() brings the buttons and the options bar into line, while
 * refreshPanel() hands the panel content fresh inputs. A free function at the end puts the screen
 * in a sheet and turns its signals into the sheet's result.
 */
#include "features/modules/facturacion/ui/plantillas/modelo_facturacion_editor_screen.h"

#include "core/api/operation.h"
#include "core/async/alive_guard.h"
#include "core/async/async.h"
#include "core/errors/app_exception.h"
#include "core/ui/mireth_feedback.h"
#include "features/modules/clientes/controllers/clientes_controller.h"
#include "features/modules/empresa/repositories/empresa_repository.h"
#include "features/modules/facturacion/plantillas/repositories/plantillas_facturacion_repository.h"
#include "features/modules/facturacion/plantillas/services/modelo_alta_control.h"
#include "features/modules/facturacion/plantillas/services/modelo_asistente_local.h"
#include "features/modules/facturacion/ui/plantillas/modelo_facturacion_config_sections.h"
#include "features/modules/facturacion/ui/plantillas/modelo_facturacion_panel_content.h"
#include "features/modules/facturacion/ui/shared/facturacion_emision_sheet.h"
#include "features/modules/finanzas/finanzas_cuenta_filters.h"
#include "features/modules/navigation/providers/modules_providers.h"
#include "features/modules/facturacion/plantillas/models/modelo_plantilla_engine.h"
#include "theme/korvan_color_scheme.h"
#include "theme/korvan_style_hooks.h"
#include "theme/korvan_theme.h"
#include "theme/korvan_theme_binding.h"
#include "theme/material_icons.h"
#include "widgets/combo_items.h"
#include "widgets/korvan_panels.h"
#include "widgets/module_sheet_buttons.h"
#include "widgets/module_sheet_fields.h"
#include "widgets/sheet_flow.h"

#include <QComboBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextDocumentLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextDocument>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Compared with the space inside the box, not with the bar's own width: a box 575 wide leaves 559
// and is compact, one of 576 leaves 560 and is wide.
constexpr int kOpcionesAnchoAmplio = 560;
// A read of the company's accounts that takes longer counts as failed, and cargarCuentasEmpresa()
// then goes on with an empty list.
constexpr std::chrono::seconds kCuentasEmpresaLimite{60};

// The document belongs to the screen and not to a text field, so the text, and what guardar()
// reads from it, does not depend on a field being present.
QTextDocument *documentoEditor(const QString &texto, QObject *parent)
{
    auto *doc = new QTextDocument(parent);
    // QPlainTextEdit accepts a document only if its layout is a QPlainTextDocumentLayout, so the
    // layout has to be in place before a field is given this document.
    doc->setDocumentLayout(new QPlainTextDocumentLayout(doc));
    doc->setPlainText(texto);
    return doc;
}

// Picks the starting draft by precedence: a ready draft (the clone case) wins over a stored
// template, and with neither the local assistant suggests one from the client.
ModeloFacturacionDraft draftInicialEditor(const ModeloFacturacionEditorScreen::Inputs &in)
{
    if (in.draftInicial)
        return *in.draftInicial;
    if (in.modelo)
        return ModeloFacturacionDraft::fromModelo(*in.modelo);
    return ModeloAsistenteLocal::sugerirInicial(in.cliente);
}

// Copies the pairs into a QMap, the type the panel inputs take; its keys are sorted, so iteration
// order is stable, unlike that of a QHash.
QMap<QString, QString> mapaCuentasEditor(const QHash<QString, QString> &hash)
{
    QMap<QString, QString> m;
    for (auto it = hash.cbegin(); it != hash.cend(); ++it)
        m.insert(it.key(), it.value());
    return m;
}

} // namespace

// ---- ModeloFacturacionOpcionesBar

ModeloFacturacionOpcionesBar::ModeloFacturacionOpcionesBar(QWidget *parent)
    : QWidget(parent)
    , m_box(new QFrame(this))
    , m_scroll(new QScrollArea(m_box))
    , m_row(new QWidget)
    , m_rowLayout(new QHBoxLayout(m_row))
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    column->addWidget(KorvanPanels::serviciosSectionHeader(this, QStringLiteral("tune"),
                                                           QStringLiteral("Opciones no habituales"), true));
    auto *hint = new QLabel(QStringLiteral("Tocá para activar o desactivar. La opción marcada abajo muestra sus campos."),
                            this);
    hint->setWordWrap(true);
    followKorvanTheme(hint, [hint] {
        const KorvanThemeData t = KorvanTheme::of(hint);
        t.text.bodySmall.withColor(t.scheme.onSurfaceVariant).applyTo(hint);
    });
    column->addWidget(hint);
    m_box->setObjectName(QStringLiteral("ModeloOpcionesBox"));
    auto *boxLayout = new QVBoxLayout(m_box);
    boxLayout->setContentsMargins(8, 8, 8, 8);
    // Lets the row widget follow the viewport when there is room; when the tiles need more, the
    // row keeps its minimum width and the horizontal bar appears.
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // The row was created without a parent; this call makes the scroll area its owner.
    m_scroll->setWidget(m_row);
    m_scroll->viewport()->setAutoFillBackground(false);
    m_row->setAutoFillBackground(false);
    m_rowLayout->setContentsMargins(0, 0, 0, 0);
    m_rowLayout->setSpacing(6);
    boxLayout->addWidget(m_scroll);
    column->addWidget(m_box);
    // Tiles are appended in the order of todas(), and layoutTiles() pairs tile i with option i of
    // that same list. Adding, skipping or sorting tiles here would give them another option's
    // state and tap.
    for (ModeloComplementoOpcion o : modelo_complemento::todas()) {
        ModeloOpcionSquareTile::Inputs in;
        in.label = modelo_complemento::etiqueta(o);
        in.icon = modelo_complemento::icono(o);
        auto *tile = new ModeloOpcionSquareTile(in, m_row);
        tile->setObjectName(QStringLiteral("ModeloOpcion_") + in.label);
        m_tiles.append(tile);
        m_rowLayout->addWidget(tile);
    }
    // Takes up the spare width at the end, so the fixed-size tiles stay together on the left.
    m_rowLayout->addStretch(1);
    followKorvanTheme(m_box, [this] {
        const KorvanThemeData t = KorvanTheme::of(m_box);
        m_box->setStyleSheet(QStringLiteral("#ModeloOpcionesBox { background: %1; border-radius: 14px; }")
                                 .arg(korvan_color::cssColor(korvan_color::withAlpha(t.scheme.primary, 0.04))));
    });
}

// The bar keeps the raw draft pointer and reads through it again at each resize, so the draft must
// outlive the bar. A null draft shows the tiles as inactive.
void ModeloFacturacionOpcionesBar::setInputs(Inputs inputs)
{
    m_inputs = std::move(inputs);
    layoutTiles();
}

void ModeloFacturacionOpcionesBar::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    layoutTiles();
}

// Recomputes state and size of the tiles from m_inputs and the current box width. It runs on new
// inputs as well as on resize, so it must stay cheap and free of side effects on the draft.
void ModeloFacturacionOpcionesBar::layoutTiles()
{
    // The 16 is the box layout's left and right margin of 8 each; the clamp covers a box narrower
    // than its margins.
    const int ancho = std::max(0, m_box->width() - 16);
    m_compacta = ancho < kOpcionesAnchoAmplio;
    const QList<ModeloComplementoOpcion> &opciones = modelo_complemento::todas();
    // Shares the width among five tiles with four gaps of 6: 600 gives (600 - 24) / 5 = 115. A
    // different number of options needs both figures changed.
    const int compartido = std::max(60, (ancho - 4 * 6) / 5);
    for (int i = 0; i < m_tiles.size(); ++i) {
        const ModeloComplementoOpcion o = opciones.at(i);
        // Starts from the tile's present inputs to keep the label and icon set in the constructor;
        // the state fields below are then overwritten.
        ModeloOpcionSquareTile::Inputs in = m_tiles.at(i)->inputs();
        in.active = m_inputs.draft && modelo_complemento::isActive(*m_inputs.draft, o);
        // An empty optional compares unequal to an option, so with no selection no tile is marked.
        in.selected = m_inputs.seleccionada == o;
        const bool esObs = o == ModeloComplementoOpcion::observaciones;
        in.square = m_compacta && !esObs;
        // Cleared first because the copied inputs still carry the previous callback; without this
        // a disabled bar would go on reacting to taps.
        in.onTap = {};
        if (m_inputs.enabled && m_inputs.onTap) {
            // The tile gets its own copy of the callback and does not reach back into m_inputs,
            // which setInputs() may replace.
            const auto onTap = m_inputs.onTap;
            in.onTap = [onTap, o] { onTap(o); };
        }
        m_tiles.at(i)->setInputs(in);
        // In compact form the tiles are 92 by 92, except observaciones, which is 102 wide and not
        // square; in wide form they take the shared width.
        m_tiles.at(i)->setFixedSize(m_compacta ? (esObs ? 102 : 92) : compartido, 92);
    }
    // Adds the scroll bar's height in compact form, so that the bar does not cover the lower edge
    // of the tiles.
    m_scroll->setFixedHeight(92 + (m_compacta ? m_scroll->horizontalScrollBar()->sizeHint().height() : 0));
}

// ---- ModeloFacturacionEditorScreen

ModeloFacturacionEditorScreen::ModeloFacturacionEditorScreen(ModeloFacturacionDeps deps, Inputs inputs,
                                                             QWidget *parent)
    : QWidget(parent)
    , m_deps(deps)
    , m_inputs(std::move(inputs))
    , m_draft(draftInicialEditor(m_inputs))
    , m_nombreCtrl(new QLineEdit(m_draft.nombre_modelo, this))
    , m_plantillaDoc(documentoEditor(m_draft.plantilla_descripcion, this))
    , m_obsDoc(documentoEditor(m_draft.observacion_defecto.value_or(QString()), this))
    , m_cuentasDoc(documentoEditor(m_draft.plantilla_cuentas_cobro, this))
    , m_pctCtrl(new QLineEdit(textoPorcentajeModelo(m_draft.porcentaje_detraccion), this))
    , m_valoresCuentas(mapaCuentasEditor(FinanzasCuentaFilters::contextoPlantillaCuentasCobro({})))
{
    // The initialisers above rely on the declaration order in the class: m_inputs is filled before
    // m_draft is made from it, and the fields and documents are then made from m_draft. Moving
    // those members would read unset data.
    setObjectName(QStringLiteral("ModeloFacturacionEditorScreen"));
    // These two fields are children of the screen outside its layout, so unhidden they would show
    // at its top left corner. refreshPanel() passes them on to the panel sections.
    m_nombreCtrl->hide();
    m_pctCtrl->hide();
    // A clone starts with the opening client as its target until another is chosen in the combo.
    if (esClon())
        m_clienteDestino = m_inputs.cliente;
    m_draft.cargarCuotasUiDesdeReglas();

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(20, 4, 20, 12);
    column->setSpacing(10);
    m_titulo = new QLabel(tituloEditorModelo(esClon(), esNuevo()), this);
    m_titulo->setObjectName(QStringLiteral("ModeloEditorTitulo"));
    column->addWidget(m_titulo);
    // The target combo exists just for a clone; otherwise m_destino stays null, which is why
    // fillDestino() and syncChrome() test it.
    if (esClon()) {
        m_destino = new QComboBox(this);
        m_destino->setObjectName(QStringLiteral("ModeloClienteDestino"));
        column->addWidget(moduleMasterSheetDropdownDecoration(m_destino, QStringLiteral("Cliente destino"),
                                                              QStringLiteral("business_outlined")));
        // QComboBox::activated fires on a user's choice and not on a change made by code, so
        // refilling the combo in fillDestino() does not come back here as a change of client.
        connect(m_destino, &QComboBox::activated, this, [this](int index) {
            const std::optional<qint64> id = comboIdAt(m_destino, index);
            if (!id)
                return;
            // The id is looked up again in the current active clients; one that has left the list
            // in the meantime changes nothing.
            for (const Cliente &c : m_deps.clientes.activeItems())
                if (c.idCliente == *id)
                    cambiarClienteDestino(c);
        });
        connect(&m_deps.clientes, &ClientesController::changed, this, [this] { fillDestino(); });
        fillDestino();
    }

    auto *scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("ModeloEditorScroll"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *body = new QWidget;
    auto *bodyColumn = new QVBoxLayout(body);
    bodyColumn->setContentsMargins(0, 0, 4, 16);
    bodyColumn->setSpacing(12);
    m_stepHeader = new FacturacionEmisionWizardStepHeader(tituloModeloEditorPanel(m_panel), body);
    bodyColumn->addWidget(m_stepHeader);
    m_opciones = new ModeloFacturacionOpcionesBar(body);
    bodyColumn->addWidget(m_opciones);
    m_panelContent = new ModeloFacturacionPanelContent(body);
    bodyColumn->addWidget(m_panelContent, 1);
    scroll->setWidget(body);
    column->addWidget(scroll, 1);

    m_indicador = new FacturacionEmisionWizardStepIndicator(this);
    column->addWidget(m_indicador, 0, Qt::AlignHCenter);

    // The step buttons are created without a parent; adding them to the layout of m_filaPasos
    // makes that row their owner.
    m_cancelar = new QPushButton(QStringLiteral("Cancelar"));
    m_cancelar->setObjectName(QStringLiteral("ModeloEditorCancelar"));
    setKorvanStyleVariant(m_cancelar, KorvanStyleVariant::textButton);
    m_anterior = new QPushButton(QStringLiteral("Anterior"));
    m_anterior->setObjectName(QStringLiteral("ModeloEditorAnterior"));
    setKorvanStyleVariant(m_anterior, KorvanStyleVariant::outlinedButton);
    m_siguiente = new QPushButton(QStringLiteral("Siguiente"));
    m_siguiente->setObjectName(QStringLiteral("ModeloEditorSiguiente"));
    // Mirrors the button so the arrow icon comes after the text.
    m_siguiente->setLayoutDirection(Qt::RightToLeft);
    setKorvanStyleVariant(m_siguiente, KorvanStyleVariant::filledButton);
    // Inside a dialog push buttons are auto-default, and Enter in a text field could then press
    // one of them, for example Cancelar.
    for (QPushButton *b : {m_cancelar, m_anterior, m_siguiente})
        b->setAutoDefault(false);
    // There are two footers, this one for the first two panels and m_filaFinal for the last;
    // syncChrome() shows one of them at a time.
    m_filaPasos = new QWidget(this);
    auto *pasos = new QHBoxLayout(m_filaPasos);
    pasos->setContentsMargins(0, 0, 0, 0);
    pasos->setSpacing(12);
    pasos->addWidget(m_cancelar, 1);
    pasos->addWidget(m_anterior, 1);
    pasos->addWidget(m_siguiente, 2);
    column->addWidget(m_filaPasos);

    m_guardar = new ModuleMasterSheetSaveButton;
    m_guardar->setObjectName(QStringLiteral("ModeloEditorGuardar"));
    m_guardar->setLabel(textoGuardarModelo(esClon(), esNuevo()));
    m_guardar->setIconName(QStringLiteral("save_outlined"));
    m_filaFinal = sheetFooterCancelPrimaryRow([this] { emit cancelado(); }, m_guardar);
    m_filaFinal->setParent(this);
    column->addWidget(m_filaFinal);

    connect(m_cancelar, &QPushButton::clicked, this, [this] { emit cancelado(); });
    connect(m_anterior, &QPushButton::clicked, this, [this] { panelAnterior(); });
    connect(m_siguiente, &QPushButton::clicked, this, [this] { panelSiguiente(); });
    followKorvanTheme(this, [this] {
        const KorvanThemeData t = KorvanTheme::of(this);
        KorvanTheme::moduleSheetTitleStyle(this).withColor(t.scheme.onSurface).applyTo(m_titulo);
        m_siguiente->setIcon(MaterialIcons::icon(QStringLiteral("arrow_forward_rounded"), t.scheme.onPrimary));
    });
    syncChrome();
    refreshPanel();

    // After the first frame: the example trip and the company's accounts, in the background.
    QMetaObject::invokeMethod(
        this,
        [this] {
            // Both reads run side by side and each refreshes the panel when it ends, so neither
            // may rely on the other having finished. The queued call is dropped if the screen is
            // destroyed before it runs.
            startDetached(cargarContextoPlantilla(), QStringLiteral("[ModeloEditor]"));
            startDetached(cargarCuentasEmpresa(), QStringLiteral("[ModeloEditor]"));
        },
        Qt::QueuedConnection);
}

ModeloFacturacionEditorScreen::~ModeloFacturacionEditorScreen() = default;

// Built from the client the editor was opened for, not from the clone's target, so the key stays
// the same when the target changes.
QString ModeloFacturacionEditorScreen::identityKey() const
{
    return claveEditorModelo(m_inputs.cliente.idCliente,
                             m_inputs.modelo ? std::optional<qint64>(m_inputs.modelo->idModelo) : std::nullopt,
                             esClon());
}

// Returns a reference into a member, and its content changes when the clone's target does. Code
// that waits must copy what it needs first, as guardar() and cargarContextoPlantilla() do with the
// id.
const Cliente &ModeloFacturacionEditorScreen::clienteActivo() const
{
    return m_clienteDestino ? *m_clienteDestino : m_inputs.cliente;
}

void ModeloFacturacionEditorScreen::fillDestino()
{
    if (!m_destino)
        return;
    QList<std::pair<QString, qint64>> items;
    bool listado = false;
    // The active client is preselected just when it is in the list; if it is not, no id is passed,
    // and clienteActivo() still keeps it as the target.
    for (const Cliente &c : clientesActivosParaClonar(m_deps.clientes.activeItems())) {
        items.append({c.displayShortName() + QStringLiteral(" · ") + c.rucCliente, c.idCliente});
        listado = listado || c.idCliente == clienteActivo().idCliente;
    }
    fillCombo(m_destino, items, listado ? std::optional<qint64>(clienteActivo().idCliente) : std::nullopt);
}

// Derives buttons, titles, footers and options bar from m_panel, m_saving, m_seleccionada and
// m_comprobarAlta. Call it after changing one of these, since nothing here watches them.
void ModeloFacturacionEditorScreen::syncChrome()
{
    const bool ultimo = m_panel == ModeloEditorPanel::complementos;
    m_stepHeader->setText(tituloModeloEditorPanel(m_panel));
    m_opciones->setVisible(ultimo);
    ModeloFacturacionOpcionesBar::Inputs barra;
    // The bar holds this pointer beyond the call; m_draft is a member of the screen that owns the
    // bar, so it lives long enough.
    barra.draft = &m_draft;
    barra.enabled = !m_saving;
    barra.seleccionada = m_seleccionada;
    barra.onTap = [this](ModeloComplementoOpcion o) { onComplementoTap(o); };
    m_opciones->setInputs(barra);
    m_indicador->setStep(int(m_panel), kModeloEditorPaneles);
    m_filaPasos->setVisible(!ultimo);
    m_filaFinal->setVisible(ultimo);
    // The first panel has nothing before it, and on the last one this whole row is hidden.
    m_anterior->setVisible(m_panel == ModeloEditorPanel::detalle);
    for (QPushButton *b : {m_cancelar, m_anterior, m_siguiente})
        b->setEnabled(!m_saving);
    m_guardar->setBusy(m_saving);
    m_guardar->setLabel(m_comprobarAlta ? QStringLiteral("Comprobar de nuevo") : textoGuardarModelo(esClon(), esNuevo()));
    // While saving, the action is removed as well as the button being shown busy; guardar() also
    // tests m_saving itself.
    if (m_saving) {
        m_guardar->setAction({});
    } else {
        m_guardar->setAction([this] { startDetached(guardar(), QStringLiteral("[ModeloEditor]")); });
    }
    // The cancel button of this row was made by the footer helper and has no member here, so it is
    // found among the children. m_guardar is left out because setBusy() looks after it.
    if (m_filaFinal->layout())
        for (QPushButton *b : m_filaFinal->findChildren<QPushButton *>())
            if (b != m_guardar)
                b->setEnabled(!m_saving);
    if (m_destino)
        m_destino->setEnabled(!m_saving);
}

// Builds the panel's inputs from scratch out of the current members, so callers just change a
// member and call this.
void ModeloFacturacionEditorScreen::refreshPanel()
{
    ModeloPanelInputs in;
    in.panel = m_panel;
    in.cuentaDetraccionBn = m_cuentaBn;
    in.contexto = m_contexto;
    in.seleccionada = m_seleccionada;
    ModeloConfigSectionsInputs &s = in.secciones;
    s.cliente = clienteActivo();
    s.draft = &m_draft;
    s.nombre = m_nombreCtrl;
    s.glosa = m_plantillaDoc;
    s.observacion = m_obsDoc;
    s.cuentas = m_cuentasDoc;
    s.porcentaje = m_pctCtrl;
    s.ubigeos = &m_deps.ubigeos;
    // The callbacks outlive this call, kept by the panel content. Through the weak pointer they do
    // nothing once the screen is gone.
    QPointer<ModeloFacturacionEditorScreen> self(this);
    s.recordarGlosa = [self] {
        if (self)
            self->capturarSeleccionPlantilla();
    };
    s.recordarCuentas = [self] {
        if (self)
            self->capturarSeleccionCuentas();
    };
    s.insertarGlosa = [self](const QString &token) {
        if (self)
            self->insertarVariable(token);
    };
    s.insertarCuentas = [self](const QString &token) {
        if (self)
            self->insertarVariableCuentas(token);
    };
    s.campoGlosa = [self](QPlainTextEdit *campo) {
        if (!self)
            return;
        // Remembers the field now showing the document, and watches it for the loss of focus.
        // Registering the same field twice is harmless, as Qt moves an installed filter instead of
        // adding it again.
        self->m_plantillaVista = campo;
        campo->installEventFilter(self);
    };
    s.campoCuentas = [self](QPlainTextEdit *campo) {
        if (!self)
            return;
        self->m_cuentasVista = campo;
        campo->installEventFilter(self);
    };
    // Until a trip has been read, or when its read failed, no context is passed and the engine
    // supplies the values for that case.
    s.valoresViaje = ModeloPlantillaEngine::contextoParaUi(
        m_contexto ? std::optional<QMap<QString, QString>>(m_contexto->contexto) : std::nullopt);
    s.valoresCuentas = m_valoresCuentas;
    m_panelContent->setInputs(std::move(in));
}

// Saves the caret as a field loses focus, because clicking a variable may take the focus away
// before the token is inserted. The event is watched and not consumed, so the field still handles
// it.
bool ModeloFacturacionEditorScreen::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::FocusOut) {
        if (watched == m_plantillaVista)
            m_selPlantilla = seleccionDe(m_plantillaVista);
        else if (watched == m_cuentasVista)
            m_selCuentas = seleccionDe(m_cuentasVista);
    }
    return QWidget::eventFilter(watched, event);
}

// Without a selection start and end are both the caret position; without a field the default
// selection is returned.
ModeloSeleccion ModeloFacturacionEditorScreen::seleccionDe(QPlainTextEdit *vista) const
{
    if (!vista)
        return {};
    const QTextCursor c = vista->textCursor();
    return {c.selectionStart(), c.selectionEnd()};
}

// Without focus the position saved by eventFilter() is the one that counts, so it is left alone.
void ModeloFacturacionEditorScreen::capturarSeleccionPlantilla()
{
    if (m_plantillaVista && m_plantillaVista->hasFocus())
        m_selPlantilla = seleccionDe(m_plantillaVista);
}

void ModeloFacturacionEditorScreen::capturarSeleccionCuentas()
{
    if (m_cuentasVista && m_cuentasVista->hasFocus())
        m_selCuentas = seleccionDe(m_cuentasVista);
}

// Inserts a token into the document, the draft and the remembered caret together. The glosa goes
// through aplicarGlosaModelo(), the accounts text straight into its draft field.
void ModeloFacturacionEditorScreen::insertarEn(QTextDocument *doc, QPlainTextEdit *vista, ModeloSeleccion &recordada,
                                               const QString &token, bool glosa)
{
    // The caret counts only in a field that has it; otherwise the one it left.
    const ModeloSeleccion actual = vista && vista->hasFocus() ? seleccionDe(vista) : ModeloSeleccion{};
    const ModeloInsercion r = insertarTokenModelo(doc->toPlainText(), actual, recordada, token);
    // Start and end both become the new caret, so a second token follows the first instead of
    // replacing a selection that is no longer there.
    recordada = {r.cursor, r.cursor};
    if (glosa)
        aplicarGlosaModelo(m_draft, r.texto);
    else
        m_draft.plantilla_cuentas_cobro = r.texto;
    // Replacing the whole text sends the field's cursor back to the start and clears the undo
    // history, so the caret has to be set after this line.
    doc->setPlainText(r.texto);
    if (vista) {
        QTextCursor c = vista->textCursor();
        c.setPosition(r.cursor);
        vista->setTextCursor(c);
        vista->setFocus(Qt::OtherFocusReason);
    }
    m_panelContent->refresh();
}

void ModeloFacturacionEditorScreen::insertarVariable(const QString &token)
{
    insertarEn(m_plantillaDoc, m_plantillaVista, m_selPlantilla, token, true);
}

void ModeloFacturacionEditorScreen::insertarVariableCuentas(const QString &token)
{
    insertarEn(m_cuentasDoc, m_cuentasVista, m_selCuentas, token, false);
}

// Asking for the current panel does nothing, which spares a rebuild of its inputs.
void ModeloFacturacionEditorScreen::irAPanel(ModeloEditorPanel panel)
{
    if (panel == m_panel)
        return;
    m_panel = panel;
    syncChrome();
    refreshPanel();
}

void ModeloFacturacionEditorScreen::panelSiguiente()
{
    if (m_panel == ModeloEditorPanel::general)
        irAPanel(ModeloEditorPanel::detalle);
    else if (m_panel == ModeloEditorPanel::detalle)
        irAPanel(ModeloEditorPanel::complementos);
}

void ModeloFacturacionEditorScreen::panelAnterior()
{
    if (m_panel == ModeloEditorPanel::complementos)
        irAPanel(ModeloEditorPanel::detalle);
    else if (m_panel == ModeloEditorPanel::detalle)
        irAPanel(ModeloEditorPanel::general);
}

void ModeloFacturacionEditorScreen::onComplementoTap(ModeloComplementoOpcion opcion)
{
    if (m_saving)
        return;
    // Must be worked out before tap(), which changes the draft. It is true when the option is
    // active and already the selected one; tapping an active option that is not selected does not
    // clear the texts below.
    const bool apagando = modelo_complemento::isActive(m_draft, opcion) && m_seleccionada == opcion;
    m_seleccionada = modelo_complemento::tap(m_draft, opcion, m_seleccionada);
    if (apagando && opcion == ModeloComplementoOpcion::observaciones) {
        // The documents must be emptied along with the draft: on saving,
        // syncDraftFromControllers() copies them back, and the old text would return. The
        // remembered caret is reset because its position no longer exists in an empty text.
        m_obsDoc->clear();
        m_cuentasDoc->clear();
        m_selCuentas = {};
    }
    syncChrome();
    refreshPanel();
}

// Applies to clones alone, and not during a save. Choosing the present target again is ignored, so
// it starts no new read.
void ModeloFacturacionEditorScreen::cambiarClienteDestino(const Cliente &cliente)
{
    if (!esClon() || m_saving || cliente.idCliente == clienteActivo().idCliente)
        return;
    m_clienteDestino = cliente;
    fillDestino();
    refreshPanel();
    // The new read raises m_contextoGen, so an answer still on its way for the previous client is
    // dropped.
    startDetached(cargarContextoPlantilla(), QStringLiteral("[ModeloEditor]"));
}

QCoro::Task<void> ModeloFacturacionEditorScreen::cargarContextoPlantilla()
{
    const AliveGuard alive(this);
    // Only the answer for the target asked last is applied: an older one
    // (another client's example trip) changes nothing.
    const int generacion = ++m_contextoGen;
    // Copied before the wait, as the active client may change meanwhile. Example: the opening read
    // has number 1 and a new target starts number 2; when the first answer arrives, 1 differs from
    // 2 and it is discarded.
    const qint64 idCliente = clienteActivo().idCliente;
    std::optional<PlantillaContextoEjemplo> leido;
    try {
        QCoro::Task<PlantillaContextoEjemplo> cargando = m_deps.facturacion.obtenerContextoPlantilla(idCliente);
        PlantillaContextoEjemplo contexto = co_await std::move(cargando);
        leido = std::move(contexto);
    } catch (const CancelledException &) {
        // Own catch: the target asked last supersedes this read.
        co_return;
    } catch (...) {
        // A failed read ends as no context and replaces the earlier one below, so the preview does
        // not keep another client's trip. The user is not told.
        leido.reset();
    }
    // The guard is tested first because m_contextoGen is a member and may be read only while the
    // screen exists.
    if (!alive || generacion != m_contextoGen)
        co_return;
    m_contexto = leido;
    if (leido)
        m_draft.cargarCuotasUiDesdeReglas();
    refreshPanel();
    m_panelContent->refresh();
}

// Needs no generation number, unlike the trip: the accounts do not depend on the client, and the
// constructor starts this read once.
QCoro::Task<void> ModeloFacturacionEditorScreen::cargarCuentasEmpresa()
{
    const AliveGuard alive(this);
    const std::function<QCoro::Task<QList<CuentaBancaria>>()> leer = [this] {
        return withTimeout(m_deps.empresa.listCuentas(), kCuentasEmpresaLimite,
                           QStringLiteral("La carga de las cuentas de la empresa se demoró demasiado."));
    };
    // The empty options leave out a busy handler and a failure message, so this read neither
    // blocks the buttons nor reports an error from here.
    const OperationOutcome<QList<CuentaBancaria>> leido = co_await runOperation<QList<CuentaBancaria>>(alive, {}, leer);
    if (leido.stopped())
        co_return;
    // A failed read is no account at all.
    const QList<CuentaBancaria> cuentas = leido.value.value_or(QList<CuentaBancaria>());
    m_cuentaBn = FinanzasCuentaFilters::numeroCuentaDetraccionesBn(cuentas);
    // With an empty list this gives the same values the constructor started with.
    m_valoresCuentas = mapaCuentasEditor(FinanzasCuentaFilters::contextoPlantillaCuentasCobro(cuentas));
    refreshPanel();
    m_panelContent->refresh();
}

// Copies the name and the three documents into the draft. The percentage is not among them, so the
// draft must already hold it when the payload is built.
void ModeloFacturacionEditorScreen::syncDraftFromControllers()
{
    sincronizarDraftDesdeCampos(m_draft, m_nombreCtrl->text(), m_plantillaDoc->toPlainText(), m_obsDoc->toPlainText(),
                                m_cuentasDoc->toPlainText());
}

// Signals real changes alone. The buttons are brought up to date before savingChanged goes out, so
// a listener finds them in the new state.
void ModeloFacturacionEditorScreen::setSaving(bool saving)
{
    if (m_saving == saving)
        return;
    m_saving = saving;
    syncChrome();
    emit savingChanged(saving);
}

// Static, so the update's error handler can word a failure without capturing the screen.
QString ModeloFacturacionEditorScreen::mensajeErrorGuardar(const std::exception_ptr &error)
{
    return mensajeErrorGuardarModelo(describeException(error));
}

// Takes one of three routes: repeat the look-up of an unknown create, create, or update. Creates
// and look-ups end in tomarAlta(); the update handles its own outcome.
QCoro::Task<void> ModeloFacturacionEditorScreen::guardar()
{
    if (m_saving)
        co_return;
    if (m_comprobarAlta) {
        // The last create is unknown: look again before anything is sent.
        const auto comprobar = m_comprobarAlta;
        // Works on a copy of the look-up, since tomarAlta() overwrites m_comprobarAlta when the
        // answer arrives. Fields changed meanwhile are not read on this route.
        std::function<QCoro::Task<IssueResult<ModeloFacturacion>>()> work = [this, comprobar] { return comprobar(this); };
        QCoro::Task<void> tomando = tomarAlta(std::move(work));
        co_await std::move(tomando);
        co_return;
    }
    syncDraftFromControllers();
    // A name made of blanks counts as empty, and the save stops here before a payload is built or
    // anything is sent.
    if (m_draft.nombre_modelo.trimmed().isEmpty()) {
        MirethFeedback::error(QStringLiteral("Nombre requerido"));
        co_return;
    }
    const AliveGuard alive(this);
    // Client id, name and payload are fixed here, before the first wait, so the request does not
    // depend on later changes to the draft.
    const qint64 idCliente = clienteActivo().idCliente;
    const QString nombre = m_draft.nombre_modelo;
    OrderedJsonObject body = m_draft.toPayload(idCliente);
    PlantillasFacturacionRepository *repo = &m_deps.facturacion;
    // The absence of a stored template decides for a create, not esClon(); a clone is sent this
    // way when it comes without one.
    if (!m_inputs.modelo) {
        const QPointer<ModeloFacturacionEditorScreen> self(this);
        std::function<void(const QString &)> comprobando = [self](const QString &texto) {
            if (self)
                MirethFeedback::info(texto);
        };
        // Captures the payload and names by value, because the function may run or be kept after
        // this point, for the later look-up too.
        std::function<QCoro::Task<IssueResult<ModeloFacturacion>>()> work = [this, repo, body, idCliente, nombre,
                                                                             comprobando] {
            return crearModeloUnaVez(this, *repo, body, idCliente, nombre, comprobando);
        };
        QCoro::Task<void> tomando = tomarAlta(std::move(work));
        co_await std::move(tomando);
        co_return;
    }
    // An update names its template by id, so it goes straight to the repository without the
    // create-once handling.
    const qint64 idModelo = m_inputs.modelo->idModelo;
    std::function<QCoro::Task<ModeloFacturacion>()> work = [repo, body, idModelo] {
        return repo->actualizarModeloFacturacion(idModelo, body);
    };
    OperationOptions options;
    options.busy = [this](bool on) { setSaving(on); };
    options.words = [](const std::exception_ptr &e) { return mensajeErrorGuardar(e); };
    options.showFailure = [](const QString &texto) { MirethFeedback::error(texto); };
    QCoro::Task<OperationOutcome<ModeloFacturacion>> guardando = runOperation<ModeloFacturacion>(alive, options, work);
    const OperationOutcome<ModeloFacturacion> outcome = co_await std::move(guardando);
    // The guard comes first, before the screen is touched. The signal is the last step, because
    // its listener closes the sheet.
    if (!alive || !outcome.done())
        co_return;
    emit guardado();
}

QCoro::Task<void> ModeloFacturacionEditorScreen::tomarAlta(std::function<QCoro::Task<IssueResult<ModeloFacturacion>>()> work)
{
    const AliveGuard alive(this);
    OperationOptions options;
    options.busy = [this](bool on) { setSaving(on); };
    options.showFailure = [](const QString &texto) { MirethFeedback::error(texto); };
    QCoro::Task<OperationOutcome<IssueResult<ModeloFacturacion>>> creando =
        runOperation<IssueResult<ModeloFacturacion>>(alive, options, work);
    const OperationOutcome<IssueResult<ModeloFacturacion>> outcome = co_await std::move(creando);
    if (!alive || !outcome.done())
        co_return;
    const IssueResult<ModeloFacturacion> &alta = *outcome.value;
    // Keeps the look-up just for an unknown end. Other ends clear it, so after a plain failure the
    // next press reads the fields again and sends a new create.
    m_comprobarAlta = alta.end == IssueEnd::unknown ? alta.checkAgain : nullptr;
    // The save button's label depends on m_comprobarAlta, which has just changed, so the chrome is
    // drawn again even though the busy flag may not have moved.
    syncChrome();
    if (alta.issued()) {
        // Stored before the signal, so that a listener of guardado can already read
        // modeloCreado().
        m_creado = alta.record;
        emit guardado();
        co_return;
    }
    // Reached for failed and unknown creates alike; the editor stays open with the user's input.
    MirethFeedback::error(alta.message);
}

QCoro::Task<std::optional<bool>> showModeloFacturacionEditorSheet(QWidget *context, ModeloFacturacionDeps deps,
                                                                  ModeloFacturacionEditorScreen::Inputs inputs)
{
    // The sheet opens at 0.85 and may be sized between 0.5 and 0.95.
    FacturacionEmisionSheetHeights alturas;
    alturas.initial = 0.85;
    alturas.minimum = 0.5;
    alturas.maximum = 0.95;
    SheetFlowOptions flow = FacturacionEmisionSheetShell::flowOptions(alturas);
    flow.objectName = QStringLiteral("ModeloFacturacionEditorSheet");
    // Captures copies of deps and inputs, as this function is no coroutine and its locals end when
    // it returns. The copied deps still hold references, so the repositories and controllers must
    // outlive the sheet.
    auto make = [deps, inputs](ModuleSheet<bool> &sheet, QWidget *parent) -> ModeloFacturacionEditorScreen * {
        auto *editor = new ModeloFacturacionEditorScreen(deps, inputs, parent);
        ModuleSheet<bool> *s = &sheet;
        // Cancelling rejects the sheet, which gives no value, and a save closes it with true. With
        // the sheet as context object, the connections end when it is destroyed.
        QObject::connect(editor, &ModeloFacturacionEditorScreen::cancelado, s, [s] { s->reject(); });
        QObject::connect(editor, &ModeloFacturacionEditorScreen::guardado, s, [s] { s->closeWith(true); });
        // Connected only when providers were given. The weak pointer keeps the handler from
        // closing a sheet that is already gone.
        if (deps.providers)
            QObject::connect(deps.providers.data(), &QObject::destroyed, s, [q = QPointer<ModuleSheet<bool>>(s)] {
                if (q)
                    q->close();
            });
        return editor;
    };
    // The saving signal is passed as a template argument, so openSheet() can follow the editor's
    // save state without knowing its class otherwise.
    return openSheet<bool, &ModeloFacturacionEditorScreen::savingChanged>(context, flow, make);
}
