/*
 * Builds the sheet that creates or edits one quote and carries its flow from typing to the saved
 * record. The constructor creates the views section by section, and their handlers write what the
 * user enters into m_state. From there refrescar reads the state and its controles and brings the
 * views back in line, so the state decides and the widgets only show it. Loading, saving,
 * creating, sending and accepting run as detached coroutines that mark the form busy and check
 * that it still exists after a wait. A finished save emits guardado, which showCotizacionSheet
 * turns into closing the sheet with true.
 */
#include "features/modules/facturacion/ui/cotizaciones/cotizacion_sheet.h"

#include "core/api/operation.h"
#include "core/async/alive_guard.h"
#include "core/async/async.h"
#include "core/async/async_result.h"
#include "core/errors/app_exception.h"
#include "core/formatting/app_format.h"
#include "core/ui/mireth_feedback.h"
#include "features/modules/clientes/controllers/clientes_controller.h"
#include "features/modules/clientes/ui/cliente_sheet.h"
#include "features/modules/facturacion/cotizaciones/models/cotizacion_resumen.h"
#include "features/modules/facturacion/comprobantes/repositories/facturacion_repository.h"
#include "features/modules/facturacion/cotizaciones/repositories/cotizaciones_facturacion_repository.h"
#include "features/modules/facturacion/cotizaciones/services/cotizacion_alta_control.h"
#include "features/modules/facturacion/base/domain/facturacion_hoy.h"
#include "features/modules/facturacion/ui/cotizaciones/cotizacion_comprobante_panel.h"
#include "features/modules/facturacion/ui/facturar/emitir_comprobante_vistas.h"
#include "features/modules/facturacion/ui/shared/facturacion_archivos_ui.h"
#include "features/modules/facturacion/ui/facturar/registro_externo_subidas.h"
#include "theme/korvan_style_hooks.h"
#include "theme/korvan_theme.h"
#include "theme/korvan_theme_binding.h"
#include "theme/material_icons.h"
#include "widgets/combo_items.h"
#include "widgets/finanzas_sheet_theme.h"
#include "widgets/finanzas_sheet_views.h"
#include "widgets/korvan_date_picker.h"
#include "widgets/korvan_flow_layout.h"
#include "widgets/korvan_number_fields.h"
#include "widgets/module_sheet_buttons.h"
#include "widgets/module_sheet_fields.h"
#include "widgets/sheet_layout_parts.h"

#include <QComboBox>
#include <QDebug>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

namespace {

// Names this form's detached coroutines when they are handed to startDetached.
const char kTagCotizacion[] = "[CotizacionSheet]";

// Adding the two widgets to the layout reparents them to the new row, so callers may pass them
// without a parent. The row itself has none until the caller places it. The stretch factors share
// the width: 1 and 2 give the second widget about two thirds.
QWidget *cotFila(QWidget *a, QWidget *b, int estirarA = 1, int estirarB = 1)
{
    auto *w = new QWidget;
    auto *r = new QHBoxLayout(w);
    r->setContentsMargins(0, 0, 0, 0);
    r->setSpacing(10);
    r->addWidget(a, estirarA);
    r->addWidget(b, estirarB);
    return w;
}

// The layout is always a QVBoxLayout. Callers that need more than QLayout offers, such as
// addLayout or the margins, rely on that when they static_cast layout(), so another layout type
// here would break them.
QWidget *cotColumna(int spacing = 12)
{
    auto *w = new QWidget;
    auto *l = new QVBoxLayout(w);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(spacing);
    return w;
}

// Gives back two widgets: the returned editor, for reading and writing the text, and through
// `field` the decorated wrapper, which is what belongs in a layout. A caller keeps the wrapper
// when the label has to change later.
QLineEdit *cotCampo(const QString &label, QWidget *&field, const QString &icon = QString(),
                    const QString &hint = QString())
{
    auto *e = new QLineEdit;
    ModuleMasterSheetInputOptions o;
    o.prefixIcon = icon;
    o.hintText = hint;
    field = moduleMasterSheetInputDecoration(e, label, o);
    return e;
}

QPushButton *cotBotonTexto(const QString &texto, const QString &icono)
{
    auto *b = new QPushButton(MaterialIcons::icon(icono, QPalette::Highlight), texto);
    setKorvanStyleVariant(b, KorvanStyleVariant::textButton);
    return b;
}

// The height may run from one text line to `renglones` lines, plus 18 pixels. With a line spacing
// of 16 and three lines, that is 34 at least and 66 at most. Tab leaves the box instead of
// entering a tab character.
QPlainTextEdit *cotTextoLargo(int renglones)
{
    auto *e = new QPlainTextEdit;
    const int alto = e->fontMetrics().lineSpacing();
    e->setMinimumHeight(alto + 18);
    e->setMaximumHeight(alto * renglones + 18);
    e->setTabChangesFocus(true);
    return e;
}

// Writes only on a difference, because setPlainText moves the cursor to the start and clears the
// undo history. A refresh would otherwise disturb a text that already matches the state.
void cotPonerTextoLargo(QPlainTextEdit *e, const QString &texto)
{
    if (e && e->toPlainText() != texto)
        e->setPlainText(texto);
}

// The segmented row of two or more choices; the buttons carry their value.
QWidget *cotSegmentos(const QList<std::pair<QString, QString>> &opciones, QList<QPushButton *> &botones,
                      std::function<void(const QString &)> elegir)
{
    auto *w = new QWidget;
    auto *r = new QHBoxLayout(w);
    r->setContentsMargins(0, 0, 0, 0);
    r->setSpacing(0);
    for (int i = 0; i < opciones.size(); ++i) {
        auto *b = new QPushButton(opciones[i].first, w);
        b->setCheckable(true);
        b->setProperty("valor", opciones[i].second);
        setKorvanStyleVariant(b, KorvanStyleVariant::segment);
        // With two choices the first button is "first" and the second "last"; "middle" appears
        // from three choices on.
        setKorvanSegmentPosition(b, i == 0 ? "first" : (i + 1 == opciones.size() ? "last" : "middle"));
        // A checkable button has already toggled itself when clicked arrives. `elegir` therefore
        // has to end in a refresh that marks the buttons from the state again, also when the
        // choice was refused.
        QObject::connect(b, &QPushButton::clicked, w, [elegir, valor = opciones[i].second] { elegir(valor); });
        r->addWidget(b, 1);
        botones.append(b);
    }
    return w;
}

// Marks the button whose stored value equals `valor` exactly, accents and case included; a value
// that matches none leaves the whole row unmarked. setChecked does not emit clicked, so marking
// never calls `elegir`.
void cotMarcarSegmentos(const QList<QPushButton *> &botones, const QString &valor, bool habilitados)
{
    for (QPushButton *b : botones) {
        b->setChecked(b->property("valor").toString() == valor);
        b->setEnabled(habilitados);
    }
}

// Null when the field is not a KorvanLabeledField; cotSetLabel does nothing in that case.
QLabel *cotLabelDe(QWidget *field)
{
    auto *labeled = qobject_cast<KorvanLabeledField *>(field);
    return labeled ? labeled->labelView() : nullptr;
}

void cotSetLabel(QWidget *field, const QString &texto)
{
    if (auto *labeled = qobject_cast<KorvanLabeledField *>(field))
        labeled->setLabelText(texto);
}

} // namespace

CotizacionSheetDeps cotizacionSheetDepsOf(const FacturacionSheetScopeBag &bag)
{
    // The braces fill the struct by position, so this order has to follow the order of its
    // members.
    return {bag.cotizacionesRepository, bag.facturacionRepository, bag.clientesController, bag.ubigeosApi};
}

// Whether this is an edit depends on the id being present, not on its value: an id of 0 would
// still open as an edit. The state also receives today's date in Lima. The views are built first,
// then filled once, and only then do the loads start, since their results write into those views.
CotizacionSheetForm::CotizacionSheetForm(CotizacionSheetDeps deps, const CotizacionSheetState::Entradas &entradas,
                                         QWidget *parent)
    : FacturacionEmisionSheetShell(entradas.cotizacionId ? QStringLiteral("Editar cotización")
                                                         : QStringLiteral("Nueva cotización"),
                                   parent)
    , m_deps(deps)
    , m_state(entradas, fechaHoyLima())
{
    setObjectName(QStringLiteral("cotizacionSheet"));

    // The flow actions under the title.
    m_banner = new QWidget;
    auto *banner = new KorvanFlowLayout(m_banner, 8, 8);
    m_enviar = new QPushButton(MaterialIcons::icon(QStringLiteral("send"), QPalette::Highlight), QStringLiteral("Enviar"));
    setKorvanStyleVariant(m_enviar, KorvanStyleVariant::outlinedButton);
    m_aceptar = new QPushButton(QStringLiteral("Aceptar cotización"));
    // Icon and style sheet hold the colours as fixed values, so they are put together inside the
    // theme callback instead of once here. The third colour is for the text of the disabled
    // button.
    followKorvanTheme(m_aceptar, [b = m_aceptar] {
        const KorvanThemeData t = KorvanTheme::of(b);
        b->setIcon(MaterialIcons::icon(QStringLiteral("check_circle"), t.scheme.onSecondaryContainer));
        b->setStyleSheet(QStringLiteral("QPushButton{background:%1;color:%2;border:none;border-radius:18px;"
                                        "padding:8px 16px;font-weight:600;}QPushButton:disabled{color:%3;}")
                             .arg(t.scheme.secondaryContainer.name(), t.scheme.onSecondaryContainer.name(),
                                  t.scheme.onSurfaceVariant.name()));
    });
    banner->addWidget(m_enviar);
    banner->addWidget(m_aceptar);
    connect(m_enviar, &QPushButton::clicked, this, [this] { enviar(); });
    connect(m_aceptar, &QPushButton::clicked, this, [this] { aceptar(); });
    addHeaderExtra(m_banner);

    auto *body = cotColumna(0);
    auto *columna = static_cast<QVBoxLayout *>(body->layout());
    columna->setContentsMargins(16, 8, 16, 16);

    // The row with the load error and its retry button always exists; refrescar shows it while the
    // state holds a load error.
    m_errorCargaFila = new QWidget(body);
    auto *errorFila = new QHBoxLayout(m_errorCargaFila);
    errorFila->setContentsMargins(0, 0, 0, 8);
    m_errorCarga = emitir_vistas::textoChico(QString(), m_errorCargaFila, true);
    m_reintentar = new QPushButton(QStringLiteral("Reintentar"), m_errorCargaFila);
    setKorvanStyleVariant(m_reintentar, KorvanStyleVariant::textButton);
    connect(m_reintentar, &QPushButton::clicked, this, [this] { reintentarCarga(); });
    errorFila->addWidget(m_errorCarga, 1);
    errorFila->addWidget(m_reintentar, 0, Qt::AlignTop);
    columna->addWidget(m_errorCargaFila);

    m_soloLectura = new QLabel(QStringLiteral("Esta cotización no admite edición en Fiscora."), body);
    m_soloLectura->setWordWrap(true);
    followKorvanTheme(m_soloLectura, [l = m_soloLectura] {
        const KorvanThemeData t = KorvanTheme::of(l);
        // A scheme without a valid tertiary colour falls back to its secondary one.
        t.text.bodyMedium.withColor(t.scheme.tertiary.isValid() ? t.scheme.tertiary : t.scheme.secondary).applyTo(l);
    });
    columna->addWidget(m_soloLectura);

    // The panel needs the id of a stored quote, so a new quote has none and m_pdfSection stays
    // null. Code that uses the section has to test the pointer, as refrescar does.
    if (m_state.esEdicion()) {
        m_pdfPanel = new CotizacionComprobantePanel(*m_state.cotizacionId(), m_deps.cotizacionesRepository,
                                                    [this](const QByteArray &bytes) {
                                                        startDetached(ampliarPdf(bytes), QLatin1String(kTagCotizacion));
                                                    });
        m_pdfSection = FinanzasSheetTheme::groupedSection(this, m_pdfPanel, QStringLiteral("folder_open"),
                                                          QStringLiteral("Cotización PDF"));
        columna->addWidget(m_pdfSection);
        columna->addWidget(fixedGap(16));
    }
    // The elements of a braced list are evaluated from left to right, so the sections are built in
    // the order in which they appear. Each builder also sets the member pointers that refrescar
    // uses later, so none may be left out.
    const QList<QWidget *> secciones{construirEmision(), construirCliente(), construirContacto(), construirLineas(),
                                     construirResumen(), construirInformacion()};
    for (QWidget *s : secciones) {
        columna->addWidget(s);
        columna->addWidget(fixedGap(16));
    }
    m_errorGuardado = new QLabel(body);
    m_errorGuardado->setWordWrap(true);
    followKorvanTheme(m_errorGuardado, [l = m_errorGuardado] {
        const KorvanThemeData t = KorvanTheme::of(l);
        t.text.bodySmall.withColor(t.scheme.error).applyTo(l);
    });
    columna->addWidget(m_errorGuardado);
    columna->addWidget(fixedGap(8));
    columna->addWidget(construirPie());
    columna->addStretch(1);
    setBody(body);

    // The register can change while the sheet is open, for example after a reload. The drop-down
    // is then filled again without touching the other fields.
    connect(&m_deps.clientesController, &ClientesController::changed, this, [this] { llenarClientes(); });
    llenarClientes();
    // This first refresh needs all the builders to have run, because it uses their views without
    // testing most of the pointers.
    refrescar();

    startDetached(cargarDescripcionesHistoricas(), QLatin1String(kTagCotizacion));
    // An edit reloads the client register inside cargarDetalle, after the quote itself has
    // arrived. A new quote has no detail to wait for, so it asks for the register directly.
    if (m_state.esEdicion()) {
        startDetached(cargarDetalle(), QLatin1String(kTagCotizacion));
    } else {
        // The catalogue shows current clients: the register reloads after the first frame.
        QPointer<CotizacionSheetForm> self(this);
        QMetaObject::invokeMethod(
            this,
            [self] {
                if (self)
                    startDetached(self->m_deps.clientesController.refresh(true), QLatin1String(kTagCotizacion));
            },
            Qt::QueuedConnection);
    }
}

// ---- Building

QWidget *CotizacionSheetForm::construirEmision()
{
    // The handlers here follow the pattern of the whole form: a choice asks controles() whether it
    // is allowed, changes the state and refreshes, while typed text goes straight into the state.
    auto *emision = cotColumna();
    QWidget *serieField = nullptr;
    m_serie = cotCampo(QStringLiteral("Serie"), serieField, QStringLiteral("tag"));
    // Nobody types the series; refrescar writes it from the state.
    m_serie->setReadOnly(true);
    emision->layout()->addWidget(serieField);

    m_fecha = new QPushButton(MaterialIcons::icon(QStringLiteral("calendar_today"), QPalette::Highlight), QString());
    setKorvanStyleVariant(m_fecha, KorvanStyleVariant::outlinedButton);
    auto *fechaField = new KorvanLabeledField(m_fecha);
    fechaField->setLabelText(QStringLiteral("Fecha emisión"));
    connect(m_fecha, &QPushButton::clicked, this,
            [this] { startDetached(elegirFecha(), QLatin1String(kTagCotizacion)); });
    QWidget *diasField = nullptr;
    m_dias = cotCampo(QStringLiteral("Días validez"), diasField, QStringLiteral("timer"));
    m_dias->setInputMethodHints(Qt::ImhDigitsOnly);
    // textEdited fires for the user's typing and not for setText, so the texts refrescar writes do
    // not come back here as input. The days are kept as the raw text, without a check at this
    // point.
    connect(m_dias, &QLineEdit::textEdited, this, [this](const QString &t) { m_state.diasValidez = t; });
    emision->layout()->addWidget(cotFila(fechaField, diasField));

    auto *monedaField = new KorvanLabeledField(cotSegmentos(
        {{QStringLiteral("Soles"), QStringLiteral("PEN")}, {QStringLiteral("Dólares"), QStringLiteral("USD")}},
        m_monedas, [this](const QString &v) {
            // The refresh runs even when the change is refused. The clicked button has already
            // marked itself, so with PEN in the state and the section locked, a click on the
            // dollars would stay marked without it.
            if (m_state.controles().emision)
                m_state.moneda = v;
            refrescar();
        }));
    monedaField->setLabelText(QStringLiteral("Moneda"));
    emision->layout()->addWidget(monedaField);
    // The label carries an accent, "Crédito", but the stored value is "Credito".
    // cotMarcarSegmentos compares that value exactly, so the state must use the form without the
    // accent.
    auto *pagoField = new KorvanLabeledField(cotSegmentos(
        {{QStringLiteral("Contado"), QStringLiteral("Contado")}, {QStringLiteral("Crédito"), QStringLiteral("Credito")}},
        m_formasPago, [this](const QString &v) {
            if (m_state.controles().emision)
                m_state.formaPago = v;
            refrescar();
        }));
    pagoField->setLabelText(QStringLiteral("Forma de pago"));
    emision->layout()->addWidget(pagoField);
    return FinanzasSheetTheme::groupedSection(this, emision, QStringLiteral("receipt_long"), QStringLiteral("Emisión"));
}

QWidget *CotizacionSheetForm::construirCliente()
{
    auto *cliente = cotColumna();
    m_clientes = new QComboBox;
    cliente->layout()->addWidget(moduleMasterSheetDropdownDecoration(m_clientes, QStringLiteral("Catálogo de clientes"),
                                                                     QString(), QStringLiteral("Opcional")));
    // activated reports a choice by the user and not an index set by code, so filling the
    // drop-down again does not apply a client a second time.
    connect(m_clientes, &QComboBox::activated, this, [this](int i) {
        if (!m_state.controles().selectoresCliente) {
            // A refused choice has already changed the shown entry; filling the list again brings
            // back the one held by the state.
            llenarClientes();
            return;
        }
        const std::optional<qint64> id = comboIdAt(m_clientes, i);
        if (!id) {
            // Choosing the row without an id removes just the link to the register. The number,
            // name and address already in the form stay as a starting point.
            m_state.idClienteSeleccionado.reset();
        } else {
            // The record is looked up again by id in the active clients of the moment, so the form
            // takes its current data. If the client has left that list, nothing is applied and the
            // refresh restores the earlier choice.
            for (const Cliente &c : CotizacionSheetState::clientesActivosOrdenados(m_deps.clientesController.activeItems()))
                if (c.idCliente == *id)
                    m_state.aplicarClienteMaestro(c);
        }
        refrescar();
    });
    m_nuevoCliente = cotBotonTexto(QStringLiteral("Nuevo cliente"), QStringLiteral("person_add"));
    connect(m_nuevoCliente, &QPushButton::clicked, this,
            [this] { startDetached(abrirNuevoClienteMaestro(), QLatin1String(kTagCotizacion)); });
    auto *nuevoFila = new QHBoxLayout;
    nuevoFila->addStretch(1);
    nuevoFila->addWidget(m_nuevoCliente);
    // The cast is needed because QLayout has no addLayout. It holds because cotColumna creates a
    // QVBoxLayout.
    static_cast<QVBoxLayout *>(cliente->layout())->addLayout(nuevoFila);

    m_tipoDoc = new QComboBox;
    QWidget *tipoField = moduleMasterSheetDropdownDecoration(m_tipoDoc, QStringLiteral("Tipo doc."), QString());
    connect(m_tipoDoc, &QComboBox::activated, this, [this](int i) {
        // The item data is the document code that refrescar put in the list, "6" for RUC or "1"
        // for DNI, not the visible label.
        if (m_state.controles().selectoresCliente)
            m_state.onTipoDocChanged(m_tipoDoc->itemData(i).toString());
        refrescar();
    });
    m_numDoc = cotCampo(QStringLiteral("RUC"), m_numDocField, QString(), QStringLiteral("11 dígitos"));
    m_numDoc->setInputMethodHints(Qt::ImhDigitsOnly);
    // The validator limits typing to digits and says nothing about the length. The limit of 8 or
    // 11 depends on the document type and is set in refrescar.
    m_numDoc->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), m_numDoc));
    connect(m_numDoc, &QLineEdit::textEdited, this, [this](const QString &t) { m_state.numDoc = t; });
    cliente->layout()->addWidget(cotFila(tipoField, m_numDocField, 1, 2));
    // This wrapper and that of the document number are kept as members, because refrescar changes
    // their labels when the type switches between RUC and DNI. The other wrappers are needed only
    // for the layout.
    m_razonSocial = cotCampo(QStringLiteral("Razón social"), m_razonSocialField);
    connect(m_razonSocial, &QLineEdit::textEdited, this, [this](const QString &t) { m_state.razonSocial = t; });
    cliente->layout()->addWidget(m_razonSocialField);
    QWidget *direccionField = nullptr;
    m_direccion = cotCampo(QStringLiteral("Dirección"), direccionField);
    connect(m_direccion, &QLineEdit::textEdited, this, [this](const QString &t) { m_state.direccion = t; });
    cliente->layout()->addWidget(direccionField);
    QWidget *telefonoField = nullptr;
    QWidget *emailField = nullptr;
    m_telefono = cotCampo(QStringLiteral("Teléfono"), telefonoField);
    m_telefono->setInputMethodHints(Qt::ImhDialableCharactersOnly);
    m_email = cotCampo(QStringLiteral("Email"), emailField);
    m_email->setInputMethodHints(Qt::ImhEmailCharactersOnly);
    connect(m_telefono, &QLineEdit::textEdited, this, [this](const QString &t) { m_state.telefono = t; });
    connect(m_email, &QLineEdit::textEdited, this, [this](const QString &t) { m_state.email = t; });
    cliente->layout()->addWidget(cotFila(telefonoField, emailField));
    m_agregarContacto = cotBotonTexto(QStringLiteral("Añadir contacto"), QStringLiteral("person_add"));
    // Showing the contact is a change of the state; the refresh then reveals the section and hides
    // this button.
    connect(m_agregarContacto, &QPushButton::clicked, this, [this] {
        if (m_state.controles().selectoresCliente)
            m_state.mostrarContacto();
        refrescar();
    });
    auto *contactoFila = new QHBoxLayout;
    contactoFila->addWidget(m_agregarContacto);
    contactoFila->addStretch(1);
    static_cast<QVBoxLayout *>(cliente->layout())->addLayout(contactoFila);
    return FinanzasSheetTheme::groupedSection(this, cliente, QStringLiteral("person"), QStringLiteral("Cliente"));
}

QWidget *CotizacionSheetForm::construirContacto()
{
    // The section is built in all cases and shown only while the state has contactoVisible set, so
    // its editors exist even when no contact is in use.
    auto *contacto = cotColumna();
    QWidget *nombreField = nullptr;
    QWidget *telefonoField = nullptr;
    QWidget *emailField = nullptr;
    m_contactoNombre = cotCampo(QStringLiteral("Nombre contacto"), nombreField, QStringLiteral("person"));
    m_contactoTelefono = cotCampo(QStringLiteral("Teléfono contacto"), telefonoField, QStringLiteral("phone"));
    m_contactoEmail = cotCampo(QStringLiteral("Email contacto"), emailField, QStringLiteral("alternate_email"));
    connect(m_contactoNombre, &QLineEdit::textEdited, this, [this](const QString &t) { m_state.contactoNombre = t; });
    connect(m_contactoTelefono, &QLineEdit::textEdited, this, [this](const QString &t) { m_state.contactoTelefono = t; });
    connect(m_contactoEmail, &QLineEdit::textEdited, this, [this](const QString &t) { m_state.contactoEmail = t; });
    for (QWidget *f : {nombreField, telefonoField, emailField})
        contacto->layout()->addWidget(f);
    m_quitarContacto = new QPushButton(QStringLiteral("Quitar"));
    setKorvanStyleVariant(m_quitarContacto, KorvanStyleVariant::textButton);
    // This handler asks no control itself: the button is on show only while quitarContacto allows
    // it, and a hidden button cannot be clicked.
    connect(m_quitarContacto, &QPushButton::clicked, this, [this] {
        m_state.ocultarContacto();
        refrescar();
    });
    m_contactoSection = FinanzasSheetTheme::groupedSection(this, contacto, QStringLiteral("contact_phone"),
                                                           QStringLiteral("Contacto"), m_quitarContacto);
    return m_contactoSection;
}

QWidget *CotizacionSheetForm::construirLineas()
{
    // Sets up the line editor and ties its signals to the state. The index in each signal is used
    // directly on m_state.lineas, with no range check here, so the rows of the editor and the
    // lines of the state must keep the same number and order.
    FacturacionLineasOpciones o;
    o.titulo = QStringLiteral("Línea %1");
    o.quitarTexto = QStringLiteral("Quitar línea");
    o.modosCodigo = CotizacionLineaDetalle::etiquetasModo();
    o.descripcionEtiqueta = QStringLiteral("Descripción del ítem");
    o.descripcionPista = QStringLiteral("Escribe para autocompletar…");
    o.precioEtiqueta = QStringLiteral("Precio unit. (incl. IGV)");
    o.reglaCantidad = CotizacionSheetState::reglaCantidad();
    o.reglaPrecio = CotizacionSheetState::reglaPrecio();
    // The state is asked at each call. Descriptions that arrive from cargarDescripcionesHistoricas
    // after the editor was built are thus offered without a refresh. While texts cannot be
    // written, the list is empty.
    o.sugerencias = [this](const QString &texto) {
        return m_state.controles().textosEscribibles ? m_state.sugerenciasDescripcion(texto) : QStringList();
    };
    m_lineasEditor = new FacturacionLineasEditor(std::move(o));
    auto *lineas = m_lineasEditor;
    connect(lineas, &FacturacionLineasEditor::quitarPedido, this, [this](int i) { quitarLinea(i); });
    connect(lineas, &FacturacionLineasEditor::modoElegido, this, [this](int i, int modo) {
        if (!m_state.controles().selectoresLinea)
            return;
        // The mode goes through a method of the line rather than a plain assignment, so the full
        // refresh is needed to show what it changed, including whether the code field is visible.
        m_state.lineas[i].aplicarCodigoModoYUnidad(modo);
        refrescar();
    });
    connect(lineas, &FacturacionLineasEditor::unidadElegida, this, [this](int i, const QString &unidad) {
        if (!m_state.controles().selectoresLinea)
            return;
        m_state.lineas[i].setUnidad(unidad);
        refrescar();
    });
    connect(lineas, &FacturacionLineasEditor::codigoEscrito, this,
            [this](int i, const QString &t) { m_state.lineas[i].codigo = t; });
    // Typing updates only the summary. A full refresh would bring all the views in line at each
    // key, so it is left to choices, such as a picked suggestion, where the shown text has to be
    // taken from the state.
    connect(lineas, &FacturacionLineasEditor::descripcionEscrita, this, [this](int i, const QString &t) {
        m_state.lineas[i].descripcion = t;
        refrescarResumen();
    });
    connect(lineas, &FacturacionLineasEditor::sugerenciaElegida, this, [this](int i, const QString &t) {
        if (!m_state.controles().textosEscribibles)
            return;
        m_state.lineas[i].descripcion = t;
        refrescar();
    });
    connect(lineas, &FacturacionLineasEditor::cantidadEscrita, this, [this](int i, const QString &t) {
        m_state.lineas[i].cantidad = t;
        refrescarResumen();
    });
    connect(lineas, &FacturacionLineasEditor::precioEscrito, this, [this](int i, const QString &t) {
        m_state.lineas[i].precio = t;
        refrescarResumen();
    });
    m_agregarLinea = cotBotonTexto(QStringLiteral("Línea"), QStringLiteral("add"));
    connect(m_agregarLinea, &QPushButton::clicked, this, [this] { agregarLinea(); });
    return FinanzasSheetTheme::groupedSection(this, lineas, QStringLiteral("inventory_2"),
                                              QStringLiteral("Ítems cotizados"), m_agregarLinea);
}

QWidget *CotizacionSheetForm::construirResumen()
{
    // The value labels are appended as base, IGV and total. refrescarResumen fills them by index,
    // so a new row here needs its amount at the same place there.
    auto *resumen = cotColumna(8);
    const QStringList etiquetas{QStringLiteral("Valor venta"), QStringLiteral("IGV (18%)"), QStringLiteral("Total")};
    for (int i = 0; i < etiquetas.size(); ++i) {
        // The third row is the total: a divider goes above it, and both its label and its amount
        // are bold.
        if (i == 2)
            resumen->layout()->addWidget(dividerLine(resumen));
        auto *fila = new QWidget(resumen);
        auto *r = new QHBoxLayout(fila);
        r->setContentsMargins(0, 0, 0, 0);
        auto *etiqueta = new QLabel(etiquetas[i], fila);
        auto *valor = new QLabel(fila);
        valor->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        if (i == 2) {
            QFont f = etiqueta->font();
            f.setBold(true);
            etiqueta->setFont(f);
            valor->setFont(f);
        }
        r->addWidget(etiqueta, 1);
        r->addWidget(valor);
        resumen->layout()->addWidget(fila);
        m_resumenValores.append(valor);
    }
    m_resumenSection = FinanzasSheetTheme::groupedSection(this, resumen, QStringLiteral("calculate"),
                                                          QStringLiteral("Resumen estimado"));
    return m_resumenSection;
}

QWidget *CotizacionSheetForm::construirInformacion()
{
    // Condiciones, notas and observaciones have the indices 0, 1 and 2 throughout. The names,
    // heights, flags and texts here, the lists m_chips, m_textos and m_textosFields, and the
    // arrays in refrescar all depend on this order.
    auto *info = cotColumna();
    auto *chips = new QWidget(info);
    new KorvanFlowLayout(chips, 8, 8);
    const QStringList nombres{QStringLiteral("Condiciones"), QStringLiteral("Notas"), QStringLiteral("Observaciones")};
    const int renglones[] = {3, 2, 2};
    for (int i = 0; i < nombres.size(); ++i) {
        FinanzasChoiceChip *chip = FinanzasSheetTheme::compactChoiceChip(
            this, QString(), nombres[i],
            [this, i] {
                if (!m_state.controles().informacionAdicional)
                    return;
                // The chip flips just the visibility flag. Hiding a text does not clear it, so it
                // is back when the chip is pressed again.
                bool *flags[] = {&m_state.condicionesVisible, &m_state.notasVisible, &m_state.observacionesVisible};
                *flags[i] = !*flags[i];
                refrescar();
            },
            false);
        chips->layout()->addWidget(chip);
        m_chips.append(chip);
    }
    info->layout()->addWidget(chips);
    for (int i = 0; i < nombres.size(); ++i) {
        QPlainTextEdit *texto = cotTextoLargo(renglones[i]);
        auto *field = new KorvanLabeledField(texto);
        field->setLabelText(nombres[i]);
        // QPlainTextEdit has no signal for user edits alone; textChanged also fires when refrescar
        // writes the text. m_refrescando filters out those calls, so only changes made outside a
        // refresh reach the state.
        connect(texto, &QPlainTextEdit::textChanged, this, [this, i, texto] {
            if (m_refrescando)
                return;
            QString *textos[] = {&m_state.condiciones, &m_state.notas, &m_state.observaciones};
            *textos[i] = texto->toPlainText();
        });
        info->layout()->addWidget(field);
        m_textos.append(texto);
        m_textosFields.append(field);
    }
    return FinanzasSheetTheme::groupedSection(this, info, QStringLiteral("notes"),
                                              QStringLiteral("Información adicional"));
}

QWidget *CotizacionSheetForm::construirPie()
{
    // Two alternative feet share this place: the row with cancel and save, and a lone close
    // button. refrescar shows one of them according to soloCerrar.
    auto *pie = cotColumna(0);
    m_guardar = new ModuleMasterSheetSaveButton;
    m_guardar->setIconName(QStringLiteral("request_quote"));
    m_guardar->setLabel(m_state.esEdicion() ? QStringLiteral("Guardar cambios") : QStringLiteral("Crear cotización"));
    m_guardar->setLoadingLabel(m_state.esEdicion() ? QStringLiteral("Guardando…") : QStringLiteral("Creando…"));
    m_pieEditable = sheetFooterCancelPrimaryRow([this] { emit cerrarSolicitado(); }, m_guardar);
    // The helper returns just the finished row, so the cancel button is found as the push button
    // that is not the save button. A further button in that row would make the last one found win.
    // With no other button, m_cancelar is not set here, and refrescar tests it.
    for (QPushButton *b : m_pieEditable->findChildren<QPushButton *>()) {
        if (b != m_guardar)
            m_cancelar = b;
    }
    pie->layout()->addWidget(m_pieEditable);
    m_cerrar = new QPushButton(QStringLiteral("Cerrar"));
    setKorvanStyleVariant(m_cerrar, KorvanStyleVariant::outlinedButton);
    connect(m_cerrar, &QPushButton::clicked, this, [this] { emit cerrarSolicitado(); });
    pie->layout()->addWidget(m_cerrar);
    return pie;
}

// ---- Loading

QCoro::Task<void> CotizacionSheetForm::cargarDetalle()
{
    // Reads the quote, then the client register, and ends the loading state once both have
    // answered. It serves the first load, the retry and the reading after a send or accept.
    if (!m_state.esEdicion())
        co_return;
    const AliveGuard alive(this);
    const qint64 id = *m_state.cotizacionId();
    // The state enters loading and the views are refreshed before the first wait, so the form is
    // already shown as busy while the request runs.
    m_state.iniciarCarga();
    refrescar();
    std::optional<QJsonObject> detalle;
    std::exception_ptr fallo;
    try {
        QCoro::Task<QJsonObject> lectura = m_deps.cotizacionesRepository.cotizacionObtenerDetalle(id);
        detalle = co_await std::move(lectura);
    } catch (...) {
        // The exception is kept instead of handled in place, so that the check for a closed form
        // comes first; both outcomes write into the form's state.
        fallo = std::current_exception();
    }
    if (!alive)
        co_return;
    if (!detalle) {
        // The failure is stored as text, which the refresh shows next to the retry button. The
        // lines and the client register are left alone in this case.
        m_state.fallarCarga(textoPropioFallo(fallo));
        refrescar();
        co_return;
    }
    m_state.aplicarDetalle(*detalle);
    // The lines now belong to a freshly read list, so the editor drops its old rows before the new
    // ones are shown. Otherwise rows of the earlier content could be matched with new lines by
    // their index.
    m_lineasEditor->vaciar();
    refrescarLineas();
    try {
        QCoro::Task<void> clientes = m_deps.clientesController.refresh(true);
        co_await std::move(clientes);
    } catch (...) {
        // The drop-down shows what the register holds.
    }
    if (!alive)
        co_return;
    // Loading ends here even when the register failed to reload; the state then works with the
    // clients it still holds. Without this call the form would stay in the loading state that
    // iniciarCarga began.
    m_state.terminarCarga(m_deps.clientesController.items());
    llenarClientes();
    refrescar();
}

void CotizacionSheetForm::reintentarCarga()
{
    // A retry during a load or a save is dropped, so it cannot start a second read beside the
    // running work.
    if (!m_state.ocupado())
        startDetached(cargarDetalle(), QLatin1String(kTagCotizacion));
}

QCoro::Task<void> CotizacionSheetForm::cargarDescripcionesHistoricas()
{
    // The options are empty: the form is not marked busy and the user sees no message. A failure
    // reaches only the debug log, and the form goes on without those suggestions.
    const AliveGuard alive(this);
    const std::function<QCoro::Task<QStringList>()> lectura = [this] {
        return m_deps.facturacionRepository.listarDescripcionesHistoricas();
    };
    const OperationOutcome<QStringList> leidas = co_await runOperation<QStringList>(alive, {}, lectura);
    if (leidas.exception)
        qDebug().noquote() << QStringLiteral("Error silencioso al cargar descripciones históricas: ") +
                                  describeException(leidas.exception);
    // done() is tested before the value is read, because a failed read leaves no list to look at.
    // An empty list changes nothing and ends here too.
    if (!leidas.done() || leidas.value->isEmpty())
        co_return;
    m_state.agregarDescripcionesHistoricas(*leidas.value);
}

// ---- What the user does

QCoro::Task<void> CotizacionSheetForm::elegirFecha()
{
    if (!m_state.controles().emision)
        co_return;
    const AliveGuard alive(this);
    KorvanDatePickerOptions o;
    o.first = QDate(2020, 1, 1);
    o.last = QDate(2100, 1, 1);
    // The picker starts on the date in the form. If that text is not a valid ISO date, for example
    // because it is empty, it starts on today's date in Lima.
    o.initial = cotizacion_lectura::fechaIso(m_state.fechaEmision.trimmed()).value_or(fechaHoyLima());
    const std::optional<QDate> elegida = co_await pickKorvanDate(this, o);
    // Closing the picker without a choice gives no date and leaves the state as it was.
    if (!alive || !elegida)
        co_return;
    // The state holds the date as ISO text, so 5 March 2024 becomes "2024-03-05". That is the form
    // in which this method reads it back and refrescar formats it for the button.
    m_state.fechaEmision = elegida->toString(QStringLiteral("yyyy-MM-dd"));
    refrescar();
}

QCoro::Task<void> CotizacionSheetForm::abrirNuevoClienteMaestro()
{
    if (!m_state.controles().selectoresCliente)
        co_return;
    const AliveGuard alive(this);
    // The client sheet reports through a callback; this result turns that into something the
    // coroutine can await. The callback holds its own copy, so the two copies have to share one
    // result.
    AsyncResult<std::optional<ClienteSheetOutcome>> cerrada;
    openClienteSheet(this, m_deps.clientesController, m_deps.ubigeosApi, std::nullopt,
                     [cerrada](std::optional<ClienteSheetOutcome> outcome) mutable { cerrada.setValue(std::move(outcome)); });
    const std::optional<ClienteSheetOutcome> outcome = co_await cerrada;
    if (!alive || !outcome)
        co_return;
    // Of the possible outcomes only a saved client matters here; after another one, or a plain
    // close, the quote keeps its client.
    const auto *guardado = std::get_if<ClienteSheetSaved>(&*outcome);
    if (!guardado)
        co_return;
    const Cliente nuevo = guardado->cliente;
    try {
        QCoro::Task<void> recarga = m_deps.clientesController.refresh(true);
        co_await std::move(recarga);
    } catch (...) {
        // The register keeps its own error; the client is applied all the same.
    }
    if (!alive)
        co_return;
    // The client comes from the sheet's own outcome and not from the reloaded list, so it is
    // applied even if the reload failed.
    m_state.aplicarClienteMaestro(nuevo);
    llenarClientes();
    refrescar();
    MirethFeedback::success(QStringLiteral("Cliente cargado en la cotización."));
}

void CotizacionSheetForm::agregarLinea()
{
    // The button reflects these two controls as of the last refresh; they are asked again here, so
    // the state of this moment decides.
    if (!m_state.controles().agregarLineaVisible || !m_state.controles().agregarLinea)
        return;
    m_state.agregarLinea();
    refrescar();
}

void CotizacionSheetForm::quitarLinea(int indice)
{
    if (!m_state.controles().quitarLinea || !m_state.quitarLinea(indice))
        return;
    m_lineasEditor->quitar(indice);
    refrescar();
}

void CotizacionSheetForm::guardar()
{
    // Validation comes before the control check, so the user is told what is missing. The message
    // goes to the label above the foot, and if a certain line is at fault its row is marked as
    // well. Nothing is sent in this case.
    if (const std::optional<QString> mensaje = m_state.validar()) {
        m_state.setErrorGuardado(mensaje);
        if (const std::optional<int> i = m_state.lineaConError())
            m_lineasEditor->marcarErrores(*i);
        refrescar();
        return;
    }
    if (!m_state.controles().guardar)
        return;
    startDetached(guardarAhora(), QLatin1String(kTagCotizacion));
}

// Saves and creates use one flag, sending and accepting the other. Closing is held while either is
// set, so the end of one kind of work does not release the sheet while the other still runs.
void CotizacionSheetForm::setOcupado(bool guardando, bool on)
{
    if (guardando)
        m_state.setGuardando(on);
    else
        m_state.setAccionEnCurso(on);
    // Nothing is dismissed while a call that changes the quote runs.
    setDismissHeld(m_state.guardando() || m_state.accionEnCurso());
    refrescar();
}

QCoro::Task<void> CotizacionSheetForm::guardarAhora()
{
    const AliveGuard alive(this);
    // Clears the message of an earlier attempt, so it does not stand beside the new one.
    m_state.setErrorGuardado(std::nullopt);
    // The form's content is copied before the first wait. What is sent is the content at the
    // moment of saving, whatever happens to the state later.
    const CotizacionFormulario body = m_state.formulario();
    const std::optional<qint64> id = m_state.cotizacionId();
    CotizacionesFacturacionRepository *repository = &m_deps.cotizacionesRepository;
    // A new quote takes its own path, with its own busy mark and handling of the answer. The code
    // below is for updates alone.
    if (!id) {
        QCoro::Task<void> creando = crearAhora(body);
        co_await std::move(creando);
        co_return;
    }
    // The work captures the repository, the content and the id instead of the form, so the request
    // itself reads nothing from the form's members.
    std::function<QCoro::Task<QJsonObject>()> work = [repository, body, id] {
        return repository->cotizacionActualizarDocumento(*id, body);
    };
    OperationOptions options;
    options.busy = [this](bool on) { setOcupado(true, on); };
    options.words = textoPropioFallo;
    options.showFailure = [this](const QString &texto) { m_state.setErrorGuardado(texto); };
    const OperationOutcome<QJsonObject> outcome = co_await runOperation<QJsonObject>(alive, options, work);
    if (!outcome.done())
        co_return;
    MirethFeedback::success(QStringLiteral("Cotización actualizada."));
    // The signal comes last because it leads to the sheet closing; no step that needs the form may
    // follow it.
    emit guardado();
}

// A create goes out once; a lost answer is looked up before anything more is offered.
QCoro::Task<void> CotizacionSheetForm::crearAhora(CotizacionFormulario body)
{
    const AliveGuard alive(this);
    CotizacionesFacturacionRepository *repository = &m_deps.cotizacionesRepository;
    // Keeps what identifies this create, its content and the estimated total, as it was when sent.
    // It is taken before the wait, because a later search for the quote has to compare with what
    // went out.
    const CotizacionEnviada enviada = CotizacionEnviada::deFormulario(body, m_state.totalEstimado());
    const QPointer<CotizacionSheetForm> self(this);
    // The progress text may arrive when the form is already gone, so this callback holds a
    // QPointer and does nothing once it is null.
    std::function<void(const QString &)> comprobando = [self](const QString &texto) {
        if (!self)
            return;
        self->m_state.setErrorGuardado(texto);
        self->refrescar();
    };
    std::function<QCoro::Task<IssueResult<CotizacionResumen>>()> work = [this, repository, body, enviada, comprobando] {
        return crearCotizacionUnaVez(this, *repository, body, enviada, comprobando);
    };
    QCoro::Task<void> tomando = tomarAlta(std::move(work));
    co_await std::move(tomando);
}

void CotizacionSheetForm::comprobarAlta()
{
    // Runs only while an earlier create has no known result and no other work is going on.
    if (m_state.ocupado() || !m_state.altaIncierta())
        return;
    // The check is taken out of the state and held by value in the work, so it remains valid when
    // the state takes in the result and changes.
    const auto comprobar = m_state.comprobarAlta();
    std::function<QCoro::Task<IssueResult<CotizacionResumen>>()> work = [this, comprobar] { return comprobar(this); };
    startDetached(tomarAlta(std::move(work)), QLatin1String(kTagCotizacion));
}

// Shared end of a create and of a later check: both give an IssueResult, which the state judges.
// The two paths therefore cannot differ in how they report success.
QCoro::Task<void> CotizacionSheetForm::tomarAlta(std::function<QCoro::Task<IssueResult<CotizacionResumen>>()> work)
{
    const AliveGuard alive(this);
    OperationOptions options;
    options.busy = [this](bool on) { setOcupado(true, on); };
    options.showFailure = [this](const QString &texto) { m_state.setErrorGuardado(texto); };
    const OperationOutcome<IssueResult<CotizacionResumen>> outcome =
        co_await runOperation<IssueResult<CotizacionResumen>>(alive, options, work);
    if (!alive || !outcome.done())
        co_return;
    // The operation may finish without the quote being confirmed as created. Then there is no
    // success message and the sheet stays open; the refresh shows what the state now offers, such
    // as checking again when the create remains uncertain.
    const bool creada = m_state.tomarAlta(*outcome.value);
    refrescar();
    if (!creada)
        co_return;
    MirethFeedback::success(QStringLiteral("Cotización creada."));
    emit guardado();
}

void CotizacionSheetForm::enviar()
{
    if (m_state.controles().enviar)
        startDetached(accionDeFlujo(true), QLatin1String(kTagCotizacion));
}

void CotizacionSheetForm::aceptar()
{
    if (m_state.controles().aceptar)
        startDetached(accionDeFlujo(false), QLatin1String(kTagCotizacion));
}

// Sending and accepting differ only in the call and its messages, so a flag selects them. They use
// the action mark instead of the saving one, and a failure appears as a passing message rather
// than in the label for save errors.
QCoro::Task<void> CotizacionSheetForm::accionDeFlujo(bool enviarla)
{
    if (!m_state.esEdicion())
        co_return;
    const AliveGuard alive(this);
    std::function<QCoro::Task<void>()> work = [this, enviarla] { return pedirAccion(enviarla); };
    OperationOptions options;
    options.busy = [this](bool on) { setOcupado(false, on); };
    options.words = textoPropioFallo;
    options.showFailure = [](const QString &texto) { MirethFeedback::error(texto); };
    co_await runOperation<void>(alive, options, work);
}

// The call, its reply and, after a success, the detail read again, all under the action's busy mark.
QCoro::Task<void> CotizacionSheetForm::pedirAccion(bool enviarla)
{
    const AliveGuard alive(this);
    const qint64 id = *m_state.cotizacionId();
    QCoro::Task<QJsonObject> llamada = enviarla ? m_deps.cotizacionesRepository.cotizacionEnviar(id)
                                                : m_deps.cotizacionesRepository.cotizacionAceptar(id);
    const QJsonObject reply = co_await std::move(llamada);
    if (!alive)
        throw CancelledException();
    const CotizacionAccionRespuesta r = leerRespuestaAccionCotizacion(
        reply, enviarla ? QStringLiteral("Cotización enviada.") : QStringLiteral("Cotización aceptada."),
        enviarla ? QStringLiteral("No se pudo enviar la cotización.") : QStringLiteral("No se pudo aceptar la cotización."));
    // The service can refuse in a normal reply, without an exception. The user sees its message,
    // and the detail is not read again because no success was reported.
    if (!r.exito) {
        MirethFeedback::error(r.mensaje);
        co_return;
    }
    MirethFeedback::success(r.mensaje);
    // The action has succeeded by now. If this reading fails, cargarDetalle shows that as a load
    // error with a retry and does not turn the action into a failure.
    QCoro::Task<void> recarga = cargarDetalle();
    co_await std::move(recarga);
}

// The bytes are a parameter by value because the coroutine may outlive the callback that started
// it; a reference to the caller's array could dangle after the first wait.
QCoro::Task<void> CotizacionSheetForm::ampliarPdf(QByteArray bytes)
{
    if (!m_state.esEdicion())
        co_return;
    const qint64 id = *m_state.cotizacionId();
    const QString nombre = m_state.nombrePdf();
    CotizacionesFacturacionRepository *repository = &m_deps.cotizacionesRepository;
    // The preview gets the bytes at hand and also a way to download the file. The loader captures
    // only the repository and the id, so it does not depend on this form.
    FacturacionArchivoLoader loader = [repository, id] { return repository->downloadCotizacionPdf(id); };
    QCoro::Task<void> preview = abrirPreviewPdfComprobanteSunat(this, nombre, loader, nombre, bytes);
    co_await std::move(preview);
}

// ---- Bringing the views in line

void CotizacionSheetForm::llenarClientes()
{
    // Every active client of the register, whatever its screen's search shows.
    QList<std::pair<QString, QVariant>> items{{QStringLiteral("Otro cliente"), QVariant()}};
    // Stays invalid when no client is linked or the linked one is not in the active list. That
    // equals the value of the "Otro cliente" row, so the drop-down falls back to the client typed
    // by hand.
    QVariant elegido;
    for (const Cliente &c : CotizacionSheetState::clientesActivosOrdenados(m_deps.clientesController.activeItems())) {
        items.append({c.displayShortName() + QStringLiteral(" · ") + c.rucCliente, QVariant(c.idCliente)});
        if (m_state.idClienteSeleccionado == c.idCliente)
            elegido = QVariant(c.idCliente);
    }
    fillCombo(m_clientes, items, elegido);
}

// Shows the whole state in the views and can be called after any change. It only reads the state.
// The flag set first keeps the long texts written here from being taken as input, so it must be
// cleared again before the method ends.
void CotizacionSheetForm::refrescar()
{
    m_refrescando = true;
    const CotizacionSheetControles c = m_state.controles();
    const bool ocupado = m_state.ocupado();
    setLoading(ocupado);

    m_banner->setVisible(c.banner);
    m_enviar->setVisible(m_state.enviable());
    m_aceptar->setVisible(m_state.aceptable());
    m_enviar->setEnabled(c.enviar);
    m_aceptar->setEnabled(c.aceptar);

    m_errorCargaFila->setVisible(m_state.errorCarga().has_value());
    m_errorCarga->setText(m_state.errorCarga().value_or(QString()));
    m_reintentar->setEnabled(!ocupado);
    m_soloLectura->setVisible(m_state.esEdicion() && !m_state.editable());
    // The section exists only for an edit, and it is hidden while the detail is being read.
    if (m_pdfSection)
        m_pdfSection->setVisible(!m_state.cargando());

    // The dash is only for the eye. The field is read-only and has no handler that stores its
    // text, so the dash cannot end up in the state.
    emitir_vistas::ponerTexto(m_serie, m_state.serie.trimmed().isEmpty() ? QStringLiteral("—") : m_state.serie.trimmed());
    m_fecha->setText(formatAppDateFromIsoString(m_state.fechaEmision));
    m_fecha->setEnabled(c.emision);
    emitir_vistas::ponerTexto(m_dias, m_state.diasValidez);
    // Read-only and disabled are separate: a read-only field that stays enabled still lets its
    // text be selected and copied.
    m_dias->setReadOnly(!c.textosEscribibles);
    m_dias->setEnabled(c.textosHabilitados);
    cotMarcarSegmentos(m_monedas, m_state.moneda, c.emision);
    cotMarcarSegmentos(m_formasPago, m_state.formaPago, c.emision);

    // Client
    llenarClientes();
    m_clientes->setEnabled(c.selectoresCliente);
    m_nuevoCliente->setEnabled(c.selectoresCliente);
    const QString tipo = m_state.tipoDoc.trimmed();
    // A type other than "6" or "1" gives an invalid value, so it is not presented as one of the
    // two known documents.
    fillCombo(m_tipoDoc,
              QList<std::pair<QString, QVariant>>{{QStringLiteral("RUC"), QStringLiteral("6")},
                                                  {QStringLiteral("DNI"), QStringLiteral("1")}},
              tipo == QLatin1String("6") || tipo == QLatin1String("1") ? QVariant(tipo) : QVariant());
    m_tipoDoc->setEnabled(c.selectoresCliente);
    const bool dni = m_state.esDni();
    cotSetLabel(m_numDocField, dni ? QStringLiteral("DNI") : QStringLiteral("RUC"));
    m_numDoc->setPlaceholderText(dni ? QStringLiteral("8 dígitos") : QStringLiteral("11 dígitos"));
    // The limit has to be set before the number is written below, because QLineEdit cuts a text to
    // its maximum length. After a change from DNI to RUC, an 11-digit number written first would
    // be cut to 8.
    m_numDoc->setMaxLength(dni ? 8 : 11);
    cotSetLabel(m_razonSocialField, dni ? QStringLiteral("Nombres y apellidos") : QStringLiteral("Razón social"));
    // Pairs each editor with the state's text by pointer, so one loop treats them alike without
    // copying the strings.
    const std::pair<QLineEdit *, const QString *> clienteTextos[] = {{m_numDoc, &m_state.numDoc},
                                                                     {m_razonSocial, &m_state.razonSocial},
                                                                     {m_direccion, &m_state.direccion},
                                                                     {m_telefono, &m_state.telefono},
                                                                     {m_email, &m_state.email}};
    for (const auto &[edit, texto] : clienteTextos) {
        emitir_vistas::ponerTexto(edit, *texto);
        edit->setReadOnly(!c.textosEscribibles);
        edit->setEnabled(c.textosHabilitados);
    }
    m_agregarContacto->setVisible(!m_state.contactoVisible);
    m_agregarContacto->setEnabled(c.selectoresCliente);

    // Contact
    m_contactoSection->setVisible(m_state.contactoVisible);
    m_quitarContacto->setVisible(c.quitarContacto);
    const std::pair<QLineEdit *, const QString *> contactoTextos[] = {{m_contactoNombre, &m_state.contactoNombre},
                                                                      {m_contactoTelefono, &m_state.contactoTelefono},
                                                                      {m_contactoEmail, &m_state.contactoEmail}};
    for (const auto &[edit, texto] : contactoTextos) {
        emitir_vistas::ponerTexto(edit, *texto);
        // The contact fields follow their own control, separate from the other texts of the
        // client.
        edit->setReadOnly(!c.contactoEscribible);
    }

    refrescarLineas();

    // Optional texts
    const bool visibles[] = {m_state.condicionesVisible, m_state.notasVisible, m_state.observacionesVisible};
    const QString *textos[] = {&m_state.condiciones, &m_state.notas, &m_state.observaciones};
    // The arrays above have three entries, the same number that construirInformacion adds to
    // m_chips; a fourth chip would read past their end.
    for (int i = 0; i < m_chips.size(); ++i) {
        m_chips[i]->setSelected(visibles[i]);
        m_chips[i]->setEnabled(c.informacionAdicional);
        m_textosFields[i]->setVisible(visibles[i]);
        cotPonerTextoLargo(m_textos[i], *textos[i]);
        m_textos[i]->setReadOnly(!c.informacionAdicional);
    }

    m_errorGuardado->setVisible(m_state.errorGuardado().has_value());
    m_errorGuardado->setText(m_state.errorGuardado().value_or(QString()));

    m_pieEditable->setVisible(!c.soloCerrar);
    m_cerrar->setVisible(c.soloCerrar);
    m_cerrar->setEnabled(c.cancelar);
    if (m_cancelar)
        m_cancelar->setEnabled(c.cancelar);
    m_guardar->setBusy(m_state.guardando());
    if (m_state.altaIncierta()) {
        // The last create is unknown: the button only looks again.
        m_guardar->setLabel(QStringLiteral("Comprobar de nuevo"));
        // While the form is busy the button gets an empty action, so a second check cannot be
        // started from it. In this state it never leads to guardar, which would send the create
        // again.
        m_guardar->setAction(m_state.ocupado() ? std::function<void()>() : std::function<void()>([this] { comprobarAlta(); }));
    } else {
        // The label is set at each refresh, because the branch above may have replaced it before
        // the uncertain create was settled.
        m_guardar->setLabel(m_state.esEdicion() ? QStringLiteral("Guardar cambios") : QStringLiteral("Crear cotización"));
        m_guardar->setAction(c.guardar ? std::function<void()>([this] { guardar(); }) : std::function<void()>());
    }
    m_refrescando = false;
    refrescarResumen();
}

void CotizacionSheetForm::refrescarLineas()
{
    // Translates the lines of the state into the rows the editor understands, in the same order,
    // along with what may be written, chosen or removed. The editor gets the complete list each
    // time, not a difference.
    const CotizacionSheetControles c = m_state.controles();
    m_agregarLinea->setVisible(c.agregarLineaVisible);
    m_agregarLinea->setEnabled(c.agregarLinea);
    QList<FacturacionLineaEstado> lineas;
    for (const CotizacionLineaDetalle &l : m_state.lineas) {
        FacturacionLineaEstado e;
        e.descripcion = l.descripcion;
        e.unidad.tipoItem = l.tipoItem();
        e.unidad.unidad = l.unidad;
        e.unidad.label = QStringLiteral("Unidad de medida");
        e.unidad.enabled = c.selectoresLinea;
        e.cantidad = l.cantidad;
        e.precio = l.precio;
        e.codigoModo = l.codigoModo();
        // The code field is shown only in manual mode. The stored code is passed on in the other
        // modes as well.
        e.codigoVisible = l.codigoModo() == CotizacionLineaDetalle::manual;
        e.codigo = l.codigo;
        lineas.append(e);
    }
    FacturacionLineasControles controles;
    controles.escribibles = c.textosEscribibles;
    controles.selectores = c.selectoresLinea;
    controles.quitarVisible = c.quitarLinea;
    m_lineasEditor->mostrar(lineas, controles);
}

void CotizacionSheetForm::refrescarResumen()
{
    // The summary is hidden unless the base is above a default Decimal, so an empty quote shows no
    // row of empty amounts.
    const Decimal base = m_state.baseImponibleEstimada();
    m_resumenSection->setVisible(base > Decimal());
    // The order matches the labels built in construirResumen: base, IGV and total.
    const Decimal montos[] = {base, m_state.igvEstimado(), m_state.totalEstimado()};
    for (int i = 0; i < m_resumenValores.size(); ++i)
        m_resumenValores[i]->setText(formatAppCurrency(montos[i], m_state.moneda));
}

// ---- Views for the tests

QPushButton *CotizacionSheetForm::monedaButton(const QString &codigo) const
{
    // Finds the button by its stored code, such as "PEN", and not by its label. An unknown code
    // gives null, as in formaPagoButton.
    for (QPushButton *b : m_monedas)
        if (b->property("valor").toString() == codigo)
            return b;
    return nullptr;
}

QPushButton *CotizacionSheetForm::formaPagoButton(const QString &codigo) const
{
    for (QPushButton *b : m_formasPago)
        if (b->property("valor").toString() == codigo)
            return b;
    return nullptr;
}

QLabel *CotizacionSheetForm::numDocLabel() const
{
    return cotLabelDe(m_numDocField);
}

QPushButton *CotizacionSheetForm::quitarLineaButton(int linea) const
{
    // The cast gives null when the row's remove control is not a push button, so a caller has to
    // test the result.
    return qobject_cast<QPushButton *>(campo(linea, &FacturacionLineaEditores::quitar));
}

QComboBox *CotizacionSheetForm::modoBox(int linea) const
{
    return campo(linea, &FacturacionLineaEditores::modo);
}

QLineEdit *CotizacionSheetForm::codigoManualEdit(int linea) const
{
    return campo(linea, &FacturacionLineaEditores::codigo);
}

QLabel *CotizacionSheetForm::resumenValor(int fila) const
{
    // value() returns null for an index outside the list instead of failing; chip and
    // textoOpcional behave the same way.
    return m_resumenValores.value(fila);
}

FinanzasChoiceChip *CotizacionSheetForm::chip(int indice) const
{
    return m_chips.value(indice);
}

QPlainTextEdit *CotizacionSheetForm::textoOpcional(int indice) const
{
    return m_textos.value(indice);
}

// Opens the sheet for a new quote when `cotizacionId` is empty and for an edit otherwise. Saving
// closes it with true, while cancel and close reject it.
ModuleSheet<bool> *showCotizacionSheet(QWidget *context, const FacturacionSheetScopeBag &bag, qint64 branchId,
                                       qint64 companyId, std::optional<qint64> cotizacionId,
                                       const QString &serieDefault, std::function<void(std::optional<bool>)> done)
{
    CotizacionSheetState::Entradas entradas;
    entradas.companyId = companyId;
    entradas.branchId = branchId;
    entradas.cotizacionId = cotizacionId;
    entradas.serieDefault = serieDefault;
    entradas.monedaInicial = QStringLiteral("PEN");
    const CotizacionSheetDeps deps = cotizacionSheetDepsOf(bag);
    ModuleSheet<bool> *sheet = openFacturacionEmisionSheet<bool>(
        context,
        [&](ModuleSheet<bool> &s) {
            auto *content = new CotizacionSheetForm(deps, entradas);
            // The handlers use the sheet passed to the builder, because the outer `sheet` has no
            // value until the opening call returns. With that sheet as context, the connections
            // end when it is destroyed.
            QObject::connect(content, &CotizacionSheetForm::cerrarSolicitado, &s, [sheet = &s] { sheet->reject(); });
            QObject::connect(content, &CotizacionSheetForm::guardado, &s, [sheet = &s] { sheet->closeWith(true); });
            return content;
        },
        std::move(done));
    // Ties the open sheet to the scope that lent the repositories and the controller, as the form
    // goes on using them for as long as it lives.
    closeFacturacionSheetWithScope(sheet, bag);
    return sheet;
}
