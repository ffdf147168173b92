/*
 * Shows the voucher prepared for one service, lets the user adjust it and issues it to SUNAT. The
 * state lives in m_form: a preparation fills it, the adjustment fields write into it and ask for a
 * new preparation, and refrescar() derives the visible page, the action button and the busy state
 * from it, so a change to m_form shows once refrescar() runs. Issuing and checking again each wrap
 * their request in a work function and share mostrarEmision(), which records the outcome. An
 * issued voucher shows its result briefly and then closes the sheet with true; otherwise the sheet
 * stays open with the message.
 */
#include "features/modules/facturacion/ui/facturar/previsualizar_factura_screen.h"

#include "core/api/operation.h"
#include "core/async/alive_guard.h"
#include "core/async/async.h"
#include "core/errors/app_exception.h"
#include "core/formatting/app_format.h"
#include "core/time/timers.h"
#include "core/ui/mireth_feedback.h"
#include "features/modules/facturacion/base/api/facturacion_api.h"
#include "features/modules/facturacion/comprobantes/controllers/emitidos_controller.h"
#include "features/modules/facturacion/comprobantes/controllers/facturacion_controller.h"
#include "features/modules/facturacion/base/models/comprobante_emision_preview.h"
#include "features/modules/facturacion/base/models/sunat_estados.h"
#include "features/modules/facturacion/comprobantes/repositories/facturacion_repository.h"
#include "features/modules/facturacion/comprobantes/services/comprobante_emision_control.h"
#include "features/modules/facturacion/comprobantes/forms/emitir_comprobante_envio.h"
#include "features/modules/facturacion/base/domain/facturacion_hoy.h"
#include "features/modules/facturacion/ui/facturar/emitir_comprobante_vistas.h"
#include "features/modules/facturacion/ui/shared/comprobante_emision_sheet_sections.h"
#include "features/modules/facturacion/ui/shared/facturacion_emit_button.h"
#include "features/modules/facturacion/ui/shared/facturacion_sunat_estado.h"
#include "theme/korvan_style_hooks.h"
#include "theme/material_icons.h"
#include "widgets/circular_progress_indicator.h"
#include "widgets/combo_items.h"
#include "widgets/finanzas_sheet_theme.h"
#include "widgets/module_sheet_fields.h"

#include <QComboBox>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {

// How long the SUNAT result stays on screen before the screen signals emitido and the sheet
// closes.
constexpr std::chrono::milliseconds kCierreResultado{2200};

// Callers cast layout() of the returned widget to QVBoxLayout without a check, so the layout
// created here has to stay of that type.
QWidget *columnaPrev(QWidget *parent = nullptr, int spacing = 12)
{
    auto *w = new QWidget(parent);
    auto *l = new QVBoxLayout(w);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(spacing);
    return w;
}

// Text for a field that is shown but cannot be edited. A missing, undefined or null value, and
// also an array or object, becomes a dash.
QString textoDeValor(const std::optional<QJsonValue> &v)
{
    if (!v || v->isUndefined() || v->isNull())
        return QStringLiteral("—");
    if (v->isString())
        return v->toString();
    // With 17 significant digits a large amount keeps its plain form: 1234567 gives "1234567",
    // where the default of six digits would give "1.23457e+06".
    if (v->isDouble())
        return QString::number(v->toDouble(), 'g', 17);
    if (v->isBool())
        return v->toBool() ? QStringLiteral("true") : QStringLiteral("false");
    return QStringLiteral("—");
}

QLabel *etiquetaCampo(const QString &texto, QWidget *parent)
{
    auto *l = new QLabel(texto, parent);
    // The colour comes from the theme, so it is set inside the theme callback instead of once at
    // creation.
    followKorvanTheme(l, [l] {
        const KorvanThemeData th = KorvanTheme::of(l);
        th.text.labelMedium.withColor(th.scheme.onSurfaceVariant).applyTo(l);
    });
    return l;
}

// Caption, control and the help line under it.
QWidget *campoConAyuda(const QString &label, QWidget *control, const QString &ayuda)
{
    auto *w = columnaPrev(nullptr, 4);
    if (!label.isEmpty())
        w->layout()->addWidget(etiquetaCampo(label, w));
    control->setParent(w);
    w->layout()->addWidget(control);
    if (!ayuda.isEmpty())
        w->layout()->addWidget(emitir_vistas::textoChico(ayuda, w));
    return w;
}

} // namespace

// Builds all pages and buttons first and starts the first preparation last. The pages are reached
// by pointer except the loading one, which refrescar() selects as index 0, so it has to be the
// first one added to m_paginas.
PrevisualizarFacturaScreen::PrevisualizarFacturaScreen(const FacturacionSheetScopeBag &bag, qint64 idServicio,
                                                       QString numDocCliente, QWidget *parent)
    : FacturacionEmisionSheetShell(QStringLiteral("Emitir comprobante"), parent)
    , m_bag(bag)
    , m_numDocCliente(std::move(numDocCliente))
    , m_form(idServicio)
{
    setObjectName(QStringLiteral("previsualizarFactura"));
    auto *body = columnaPrev(nullptr, 0);
    body->layout()->setContentsMargins(16, 8, 16, 16);
    m_paginas = new QStackedWidget(body);
    body->layout()->addWidget(m_paginas);
    // The notice sits below the page stack, not inside a page, so a message from a failed emission
    // stays readable while the form is shown again above it.
    m_avisoEmision = emitir_vistas::textoChico(QString(), body, true);
    m_avisoEmision->setObjectName(QStringLiteral("avisoEmision"));
    m_avisoEmision->setVisible(false);
    body->layout()->addWidget(m_avisoEmision);

    auto *cargando = new QWidget;
    auto *cargandoLayout = new QVBoxLayout(cargando);
    m_spinner = new CircularProgressIndicator(36, 4.0, cargando);
    cargandoLayout->addStretch(1);
    cargandoLayout->addWidget(m_spinner, 0, Qt::AlignCenter);
    cargandoLayout->addStretch(1);
    m_paginas->addWidget(cargando);

    construirError();
    m_formPage = columnaPrev(nullptr, 12);
    m_formColumna = static_cast<QVBoxLayout *>(m_formPage->layout());
    m_paginas->addWidget(m_formPage);
    construirResultado();
    setBody(FinanzasSheetTheme::wrapFormScope(this, body));

    m_emitButton = new FacturacionEmitFilledButton(m_bag.empresaRepository, QStringLiteral("Emitir comprobante"));
    m_emitButton->setIconName(QStringLiteral("receipt_long"));
    m_reintentar = new QPushButton(QStringLiteral("Reintentar"));
    setKorvanStyleVariant(m_reintentar, KorvanStyleVariant::filledButton);
    // A retry is a loud preparation, the same as the first one, as opposed to the silent ones the
    // text fields start.
    connect(m_reintentar, &QPushButton::clicked, this, [this] { preparar(false); });
    // The three buttons share one slot in the bottom bar; refrescar() picks which of them is on
    // top.
    m_accion = new QStackedWidget;
    m_accion->addWidget(m_emitButton);
    m_accion->addWidget(m_reintentar);
    m_comprobar = new QPushButton(QStringLiteral("Comprobar de nuevo"));
    m_comprobar->setObjectName(QStringLiteral("comprobarDeNuevo"));
    setKorvanStyleVariant(m_comprobar, KorvanStyleVariant::filledButton);
    connect(m_comprobar, &QPushButton::clicked, this, [this] { comprobarDeNuevo(); });
    m_accion->addWidget(m_comprobar);
    m_nav = new FacturacionEmisionWizardBottomNav(1, m_accion, [this] { emit cerrarSolicitado(); }, [] {});
    setBottomBar(m_nav);
    // This has to stay the last step: the preparation calls refrescar(), which uses the pages, the
    // three buttons and m_nav without null checks.
    preparar(false);
}

// Creates the error page with empty texts. refrescar() fills in the icon, title and message each
// time it shows the page, because they depend on the kind of error.
void PrevisualizarFacturaScreen::construirError()
{
    m_errorPage = columnaPrev(nullptr, 8);
    auto *l = static_cast<QVBoxLayout *>(m_errorPage->layout());
    l->addStretch(1);
    m_errorIcono = new QLabel(m_errorPage);
    m_errorIcono->setAlignment(Qt::AlignCenter);
    l->addWidget(m_errorIcono);
    m_errorTitulo = new QLabel(m_errorPage);
    m_errorTitulo->setObjectName(QStringLiteral("errorTitulo"));
    m_errorTitulo->setAlignment(Qt::AlignCenter);
    m_errorTitulo->setWordWrap(true);
    followKorvanTheme(m_errorTitulo, [t = m_errorTitulo] {
        const KorvanThemeData th = KorvanTheme::of(t);
        th.text.titleMedium.withWeight(700).withColor(th.scheme.onSurface).applyTo(t);
    });
    l->addWidget(m_errorTitulo);
    m_errorMensaje = emitir_vistas::textoChico(QString(), m_errorPage);
    m_errorMensaje->setAlignment(Qt::AlignCenter);
    l->addWidget(m_errorMensaje);
    // This hint has a fixed text and concerns missing templates, so refrescar() hides it for other
    // errors.
    m_errorHint = emitir_vistas::textoChico(
        QStringLiteral("Los modelos son por cliente. Revisá que este cliente tenga uno activo."), m_errorPage);
    m_errorHint->setAlignment(Qt::AlignCenter);
    l->addWidget(m_errorHint);
    l->addStretch(1);
    m_paginas->addWidget(m_errorPage);
}

// The page starts empty; mostrarResultadoSunat() fills it once there is a result to show.
void PrevisualizarFacturaScreen::construirResultado()
{
    m_resultadoPage = columnaPrev(nullptr, 10);
    m_paginas->addWidget(m_resultadoPage);
}

// ---- Preparation

void PrevisualizarFacturaScreen::preparar(bool silent)
{
    startDetached(prepararTask(silent), QStringLiteral("[PrevisualizarFactura]"));
}

// Asks the repository for the voucher with the form's current parameters and stores the answer in
// the form. Field edits can start a new run while an older one is still waiting, so each run
// carries the generation number it got at the start and hands it back with its answer or error.
// `silent` is passed to the form at each step.
QCoro::Task<void> PrevisualizarFacturaScreen::prepararTask(bool silent)
{
    const AliveGuard alive(this);
    const int generacion = m_form.iniciarPreparacion(silent);
    // Shows the state of the running preparation before the wait; among other things, this
    // withdraws the emit action when the form no longer allows issuing.
    refrescar();
    FacturacionRepository &repositorio = m_bag.facturacionRepository;
    const qint64 id = m_form.idServicio();
    // The parameters are copied here, so typing during the request does not alter what this run
    // asked for.
    const FacturaServicioParametros parametros = m_form.parametros();
    const std::function<QCoro::Task<FacturaPreensamblada>()> preparando = [&repositorio, id, parametros] {
        return repositorio.prepararFactura(id, parametros);
    };
    OperationOptions opciones;
    opciones.words = [](const std::exception_ptr &e) {
        return PrevisualizarFacturaForm::humanizarErrorApi(textoFalloFacturacion(e));
    };
    const OperationOutcome<FacturaPreensamblada> factura =
        co_await runOperation<FacturaPreensamblada>(alive, opciones, preparando);
    // A stopped run leaves before it touches m_form or the widgets.
    if (factura.stopped())
        co_return;
    if (factura.done()) {
        // The focus is read when the answer arrives, not when the request starts, because the user
        // may have entered the advance field in between. The form gets it along with the answer.
        const bool conFoco = m_adelanto && m_adelanto->edit()->hasFocus();
        // The form receives the generation together with the voucher, so it can tell this answer
        // from that of another run.
        m_form.aplicarPreparacion(generacion, *factura.value, silent, conFoco);
    } else if (const std::optional<QString> toast = m_form.fallarPreparacion(generacion, factura.error, silent)) {
        // The form decides whether a failure deserves a toast; without a text from it, nothing
        // pops up.
        MirethFeedback::error(*toast);
    }
    refrescar();
}

// ---- Views

void PrevisualizarFacturaScreen::refrescar()
{
    // Replacing or hiding widgets below can move the focus, and losing the focus can start a
    // preparation that calls this method again. The flag turns such a nested call into a no-op.
    if (m_refrescando)
        return;
    m_refrescando = true;
    const bool completada = m_form.emisionCompletada();
    titleView()->setText(completada ? QStringLiteral("Resultado SUNAT") : QStringLiteral("Emitir comprobante"));
    if (completada) {
        m_paginas->setCurrentWidget(m_resultadoPage);
    } else if (m_form.error()) {
        const QString mensaje = *m_form.error();
        // A missing template is recognised by its message, in lower case and with or without the
        // accent, and gets its own title, icon and hint.
        const bool modelo = mensaje.toLower().contains(QLatin1String("modelo de facturación"))
            || mensaje.toLower().contains(QLatin1String("modelo de facturacion"));
        m_errorTitulo->setText(modelo ? QStringLiteral("Falta un modelo de facturación")
                                      : QStringLiteral("No se pudo preparar el comprobante"));
        m_errorMensaje->setText(mensaje);
        m_errorHint->setVisible(modelo);
        m_errorIcono->setPixmap(MaterialIcons::icon(modelo ? QStringLiteral("description_outlined")
                                                           : QStringLiteral("error_outline"),
                                                    KorvanTheme::of(this).scheme.onSurfaceVariant)
                                    .pixmap(56, 56));
        m_paginas->setCurrentWidget(m_errorPage);
    } else if (m_form.factura()) {
        construirContenido();
        m_paginas->setCurrentWidget(m_formPage);
    } else {
        m_paginas->setCurrentIndex(0);
    }
    // An error offers the retry. An unconfirmed emission offers the check, provided the outcome
    // brought a function to do it. In every other case the emit button is on top, even if it has
    // no action.
    m_accion->setCurrentWidget(m_form.error()                       ? static_cast<QWidget *>(m_reintentar)
                               : m_form.incierto && m_comprobacion ? static_cast<QWidget *>(m_comprobar)
                                                                   : m_emitButton);
    m_comprobar->setEnabled(!m_form.emitiendo());
    m_reintentar->setEnabled(!m_form.cargando());
    // What is issued is what was reviewed: no emission while a preparation runs.
    m_emitButton->setAction(m_form.puedeEmitir() && !m_form.incierto ? std::function<void()>([this] { emitir(); })
                                                                     : std::function<void()>());
    m_emitButton->setBusy(m_form.emitiendo());
    // The bar is hidden while there is nothing to act on: during the first load, while an emission
    // runs and once the result is shown.
    m_nav->setVisible(!completada && !m_form.emitiendo() && (m_form.factura() || m_form.error()));
    setBusy(m_form.emitiendo(), m_form.mensajeProgreso);
    m_refrescando = false;
}

// Brings the form page in line with the voucher. The adjustment fields are kept where possible and
// only get new values, while the preview sections below them are rebuilt on each call. It reads
// the voucher without a check, so the caller makes sure there is one.
void PrevisualizarFacturaScreen::construirContenido()
{
    const FacturaPreensamblada &factura = *m_form.factura();
    // The adjustments are made anew only when what the service offers changes,
    // so a field being typed in keeps its focus and caret.
    QString firma;
    // A field "adelanto" labelled "Adelanto" with no options, plus templates 3 and 7, gives
    // "adelanto|Adelanto|0;3,7,". Values are left out on purpose of the comparison: a new amount
    // must not rebuild the field it was typed in.
    for (const CampoEmisionRequerido &c : factura.camposRequeridosEmision())
        firma += c.campo + QLatin1Char('|') + c.label + QLatin1Char('|') + QString::number(c.opciones.size()) + QLatin1Char(';');
    for (const QJsonObject &m : factura.modelosDisponibles())
        firma += QString::number(m.value(QStringLiteral("id_modelo")).toDouble()) + QLatin1Char(',');
    // When the service needs no adjustments m_ajustes stays null, so construirAjustes() runs on
    // each refresh and returns early.
    if (!m_ajustes || firma != m_firmaAjustes) {
        m_firmaAjustes = firma;
        construirAjustes();
    }
    m_refrescando = true;
    if (m_modelo) {
        // The boxes listen to activated, which Qt emits for a choice by the user and not for
        // setCurrentIndex(), so restoring the values here does not start another preparation. An
        // unset or unknown value selects nothing (-1).
        m_modelo->setCurrentIndex(m_form.idModelo ? m_modelo->findData(QVariant(qint64(*m_form.idModelo))) : -1);
    }
    if (m_mineral)
        m_mineral->setCurrentIndex(m_mineral->findData(m_form.tipoMineral));
    if (m_numeroCuotas)
        m_numeroCuotas->setCurrentIndex(m_form.numeroCuotas ? m_numeroCuotas->findData(*m_form.numeroCuotas) : -1);
    if (m_adelanto)
        emitir_vistas::ponerTexto(m_adelanto->edit(), m_form.adelantoTexto);
    if (m_cuota1Monto)
        emitir_vistas::ponerTexto(m_cuota1Monto->edit(), m_form.cuota1MontoTexto);
    emitir_vistas::ponerTexto(m_cuota1Fecha, m_form.cuota1FechaTexto);
    emitir_vistas::ponerTexto(m_cuota2Fecha, m_form.cuota2FechaTexto);
    // The preview has no input to preserve, so it is thrown away and made again. It is appended at
    // the end of the column, while the adjustments are inserted at index 0, which keeps them above
    // it.
    delete m_secciones;
    m_secciones = columnaPrev(m_formPage, 12);
    for (QWidget *s : ComprobanteEmisionSheetSections::build(this, ComprobanteEmisionPreviewData::fromFactura(factura)))
        m_secciones->layout()->addWidget(s);
    m_formColumna->addWidget(m_secciones);
    // Disabling the page during an emission keeps the user from changing the data that is being
    // sent.
    m_formPage->setEnabled(!m_form.emitiendo());
}

// Replaces the adjustments section with one that matches the current voucher: a template box if
// there is a choice, then one control for each required field. With no required fields and at most
// one template there is no section at all.
void PrevisualizarFacturaScreen::construirAjustes()
{
    delete m_ajustes;
    m_ajustes = nullptr;
    // These controls were children of the deleted section. The pointers are cleared because the
    // rest of the class takes a non-null one as a field that exists.
    m_modelo = m_mineral = m_numeroCuotas = nullptr;
    m_adelanto = m_cuota1Monto = nullptr;
    m_cuota1Fecha = m_cuota2Fecha = nullptr;
    const FacturaPreensamblada &factura = *m_form.factura();
    const QList<CampoEmisionRequerido> campos = factura.camposRequeridosEmision();
    const QList<QJsonObject> modelos = factura.modelosDisponibles();
    if (campos.isEmpty() && modelos.size() <= 1)
        return;
    auto *contenido = columnaPrev(nullptr, 12);
    if (modelos.size() > 1) {
        m_modelo = new QComboBox;
        m_modelo->setObjectName(QStringLiteral("modeloBox"));
        // JSON numbers are read as doubles; the id is stored as qint64, the same type
        // construirContenido() searches for with findData().
        for (const QJsonObject &m : modelos)
            m_modelo->addItem(m.value(QStringLiteral("nombre_modelo")).toString(),
                              QVariant(qint64(m.value(QStringLiteral("id_modelo")).toDouble())));
        connect(m_modelo, &QComboBox::activated, this, [this](int i) {
            m_form.idModelo = m_modelo->itemData(i).toLongLong();
            // The new template's own advance is the one applied.
            m_form.adelantoTexto.clear();
            // clear() does not emit textEdited, so the form's text and the visible field have to
            // be emptied separately. Both happen before preparar(), which reads the parameters
            // from the form.
            if (m_adelanto)
                m_adelanto->edit()->clear();
            preparar(false);
        });
        contenido->layout()->addWidget(campoConAyuda(QStringLiteral("Modelo"), m_modelo, QString()));
    }
    // After the early return above, this case is reached only when there are several templates to
    // choose from.
    if (campos.isEmpty()) {
        contenido->layout()->addWidget(emitir_vistas::textoChico(
            QStringLiteral("El modelo no requiere datos adicionales para esta emisión."), contenido));
    }
    for (const CampoEmisionRequerido &c : campos)
        contenido->layout()->addWidget(campoDinamico(c));
    m_ajustes = FinanzasSheetTheme::groupedSection(this, contenido, QStringLiteral("tune"),
                                                   QStringLiteral("Ajustes del servicio"));
    m_ajustes->setObjectName(QStringLiteral("ajustesServicio"));
    m_formColumna->insertWidget(0, m_ajustes);
}

// Makes the control for one required field, chosen by its `campo` key. Text edits go straight into
// m_form; a new preparation starts when a choice is made or an edit ends, not on each key. A key
// without a case of its own is shown read-only.
QWidget *PrevisualizarFacturaScreen::campoDinamico(const CampoEmisionRequerido &c)
{
    const QString ayuda = c.motivo.value_or(QString()).trimmed();
    // An amount without a currency is labelled in soles (PEN).
    const QString prefijo = formatCurrencySymbolLabel(c.moneda.value_or(QStringLiteral("PEN"))) + QLatin1Char(' ');
    // Shared by the two amount fields: `campo` is the member that will point to the new control
    // and `texto` the form member that holds its text. The inner handlers copy `texto` because
    // they outlive this call.
    const auto monto = [&](KorvanMoneyField *&campo, QString PrevisualizarFacturaForm::*texto, bool esAdelanto) {
        campo = emitir_vistas::campoMonto(c.label);
        campo->setCurrencyPrefix(prefijo);
        campo->edit()->setText(m_form.*texto);
        // textEdited reports the user's typing and not setText(), so values written by a refresh
        // are not taken for edits.
        connect(campo->edit(), &QLineEdit::textEdited, this, [this, texto](const QString &t) { m_form.*texto = t; });
        // The advance is watched through eventFilter() and prepared again when it loses the focus.
        // The other amount uses editingFinished, which also fires on Enter.
        if (esAdelanto)
            campo->edit()->installEventFilter(this);
        else
            connect(campo->edit(), &QLineEdit::editingFinished, this, [this] { preparar(true); });
        // The caption is left empty because campoMonto() already received the label.
        return campoConAyuda(QString(), campo, ayuda);
    };
    if (c.campo == QLatin1String("tipo_mineral")) {
        m_mineral = new QComboBox;
        m_mineral->setObjectName(QStringLiteral("mineralBox"));
        // The dash entry carries an empty value, so the user can go back to no mineral and an
        // unset form value finds a matching entry.
        m_mineral->addItem(QStringLiteral("—"), QString());
        for (const CampoEmisionOpcion &o : c.opciones)
            m_mineral->addItem(o.label, o.value);
        connect(m_mineral, &QComboBox::activated, this, [this](int i) {
            m_form.tipoMineral = m_mineral->itemData(i).toString();
            preparar(false);
        });
        return campoConAyuda(c.label, m_mineral, ayuda);
    }
    if (c.campo == QLatin1String("numero_cuotas")) {
        m_numeroCuotas = new QComboBox;
        m_numeroCuotas->setObjectName(QStringLiteral("numeroCuotasBox"));
        for (const CampoEmisionOpcion &o : c.opciones) {
            bool ok = false;
            // Instalment counts are kept as integers, and an option that is not one is left out: "
            // 2 " is stored as 2, while "dos" gets no entry.
            const int n = o.value.trimmed().toInt(&ok);
            if (ok)
                m_numeroCuotas->addItem(o.label, n);
        }
        connect(m_numeroCuotas, &QComboBox::activated, this, [this](int i) {
            m_form.numeroCuotas = m_numeroCuotas->itemData(i).toInt();
            preparar(false);
        });
        return campoConAyuda(c.label, m_numeroCuotas, ayuda);
    }
    if (c.campo == QLatin1String("adelanto"))
        return monto(m_adelanto, &PrevisualizarFacturaForm::adelantoTexto, true);
    if (c.campo == QLatin1String("cuota_1_monto"))
        return monto(m_cuota1Monto, &PrevisualizarFacturaForm::cuota1MontoTexto, false);
    if (c.campo == QLatin1String("cuota_1_fecha") || c.campo == QLatin1String("cuota_2_fecha")) {
        const bool primera = c.campo == QLatin1String("cuota_1_fecha");
        // One pointer to a form member lets both dates share the code below; the first and second
        // instalment differ in the text they write and in the widget member they set.
        QString PrevisualizarFacturaForm::*texto =
            primera ? &PrevisualizarFacturaForm::cuota1FechaTexto : &PrevisualizarFacturaForm::cuota2FechaTexto;
        auto *edit = new QLineEdit(m_form.*texto);
        (primera ? m_cuota1Fecha : m_cuota2Fecha) = edit;
        connect(edit, &QLineEdit::textEdited, this, [this, texto](const QString &t) { m_form.*texto = t; });
        connect(edit, &QLineEdit::editingFinished, this, [this] { preparar(true); });
        return campoConAyuda(c.label, edit, ayuda.isEmpty() ? QStringLiteral("Formato YYYY-MM-DD") : ayuda);
    }
    // An unknown field is still shown with its current value, but nothing is written back to the
    // form.
    auto *soloLectura = new QLineEdit(textoDeValor(c.valorActual));
    soloLectura->setReadOnly(true);
    return campoConAyuda(c.label, soloLectura, ayuda);
}

// Prepares the voucher again, silently, when the advance field loses the focus. The event is then
// passed on to the base class, so the field still handles it. Qt also sends FocusOut when the
// window is deactivated, which has the same effect.
bool PrevisualizarFacturaScreen::eventFilter(QObject *watched, QEvent *event)
{
    if (m_adelanto && watched == m_adelanto->edit() && event->type() == QEvent::FocusOut)
        preparar(true);
    return FacturacionEmisionSheetShell::eventFilter(watched, event);
}

// ---- Emission

void PrevisualizarFacturaScreen::emitir()
{
    if (!m_form.puedeEmitir() || m_form.incierto)
        return;
    if (const std::optional<QString> falta = m_form.faltaRequerido()) {
        MirethFeedback::error(*falta);
        return;
    }
    // The parameters are taken from the form and passed by value, so the task works with the ones
    // valid at this moment.
    startDetached(enviar(m_form.parametrosMostrados()), QStringLiteral("[PrevisualizarFactura]"));
}

// Stores the text for the next refresh and shows it at once only while an emission runs; a late
// progress message therefore does not bring the busy state back.
void PrevisualizarFacturaScreen::setProgreso(const QString &texto)
{
    m_form.mensajeProgreso = texto;
    if (m_form.emitiendo())
        setBusy(true, texto);
}

// Gathers what the request needs from the form before it starts and passes the work to
// mostrarEmision(), which runs it and shows the outcome.
QCoro::Task<void> PrevisualizarFacturaScreen::enviar(FacturaServicioParametros parametros)
{
    FacturacionRepository &facturacion = m_bag.facturacionRepository;
    EmitidosRepository &emitidos = m_bag.emitidosRepository;
    EmitidosController &controller = m_bag.emitidosController;
    const qint64 idServicio = m_form.idServicio();
    const QString codigo = m_form.factura()->tipoComprobanteCodigo();
    // The details of the voucher being sent, with today's date in Lima rather than that of the
    // computer's time zone.
    const ComprobanteEnviado enviado =
        m_form.comprobanteEnviado(m_numDocCliente, fechaHoyLima().toString(QStringLiteral("yyyy-MM-dd")));
    // The request can outlast the screen. The work holds a guarded pointer to it, and the progress
    // callback does nothing once the screen is gone.
    const QPointer<PrevisualizarFacturaScreen> self(this);
    std::function<QCoro::Task<EmisionComprobante>()> work = [self, &facturacion, &emitidos, &controller, idServicio,
                                                             parametros, codigo, enviado] {
        return previsualizar_factura::emitir(self, facturacion, emitidos, controller, idServicio, parametros, codigo,
                                             enviado, [self](const QString &texto) {
                                                 if (self)
                                                     self->setProgreso(texto);
                                             });
    };
    QCoro::Task<void> emitiendo = mostrarEmision(work, QStringLiteral("Enviando a SUNAT…"));
    co_await std::move(emitiendo);
}

// Runs the check that came with an unconfirmed emission instead of sending the voucher again.
// Without such a check, without a voucher or during an emission it does nothing.
void PrevisualizarFacturaScreen::comprobarDeNuevo()
{
    if (!m_comprobacion || m_form.emitiendo() || !m_form.factura())
        return;
    EmitidosController &controller = m_bag.emitidosController;
    const QString codigo = m_form.factura()->tipoComprobanteCodigo();
    // An unknown code falls back to factura for the wording of the progress text; the check itself
    // receives the code unchanged.
    const FactDocumentType tipo = FactDocumentType::desdeCodigo(codigo).value_or(FactDocumentType::factura);
    // Copied because mostrarEmision() replaces m_comprobacion with the one from the new outcome,
    // which may be empty.
    const ComprobacionEmision comprobar = m_comprobacion;
    const QPointer<PrevisualizarFacturaScreen> self(this);
    std::function<QCoro::Task<EmisionComprobante>()> work = [self, &controller, codigo, comprobar] {
        return previsualizar_factura::comprobarDeNuevo(self, controller, codigo, comprobar,
                                                       [self](const QString &texto) {
                                                           if (self)
                                                               self->setProgreso(texto);
                                                       });
    };
    startDetached(mostrarEmision(work, issueCheckingText(comprobante_emision::palabrasComprobante(tipo))),
                  QStringLiteral("[PrevisualizarFactura]"));
}

// Runs an emission or a check and carries its outcome into the form, the messages and the lists.
// Both arguments are taken by value because the coroutine can go on after comprobarDeNuevo() has
// returned and its own `work` is gone.
QCoro::Task<void> PrevisualizarFacturaScreen::mostrarEmision(std::function<QCoro::Task<EmisionComprobante>()> work,
                                                              QString progreso)
{
    const AliveGuard alive(this);
    EmitidosController &controller = m_bag.emitidosController;
    FacturacionController &pendientes = m_bag.facturacionController;
    // Set before the run, because the refresh made by the busy callback shows this text.
    m_form.mensajeProgreso = progreso;
    mostrarAviso(QString());
    OperationOptions options;
    options.busy = [this](bool on) {
        m_form.setEmitiendo(on);
        refrescar();
    };
    options.showFailure = [](const QString &texto) {
        MirethFeedback::error(QStringLiteral("Error al emitir:\n") + texto);
    };
    const OperationOutcome<EmisionComprobante> outcome = co_await runOperation<EmisionComprobante>(alive, options, work);
    // A failed run has no emission to read; its text goes to the user through showFailure.
    if (!alive || !outcome.done())
        co_return;
    const EmisionComprobante emision = *outcome.value;
    // These two values decide the next step: unconfirmed with a check shows "Comprobar de nuevo",
    // unconfirmed without one leaves the emit button without action, and a plain failure allows
    // another attempt.
    m_form.incierto = emision.sinConfirmar();
    m_comprobacion = emision.comprobarDeNuevo;
    if (!emision.emitido()) {
        MirethFeedback::error(emision.mensaje);
        // The toast passes, so the same message also stays under the form.
        mostrarAviso(emision.mensaje);
        if (m_form.incierto) {
            // Whatever happened, the lists the sheet came from may be stale.
            startDetached(pendientes.refreshPendientes(), QStringLiteral("[PrevisualizarFactura]"));
            startDetached(controller.cargar(true), QStringLiteral("[PrevisualizarFactura]"));
        }
        // The button depends on the values stored above, so it is chosen again here.
        refrescar();
        co_return;
    }
    // The voucher is already issued at this point, so an incomplete local record brings a warning
    // and the flow goes on as a success.
    if (emision.registroIncompleto)
        MirethFeedback::warning(QStringLiteral("Comprobante emitido en SUNAT, pero el registro local quedó incompleto. "
                                               "No vuelvas a emitir el mismo servicio; revisá Emitidos."));
    // Set before mostrarResultadoSunat(), which adds the "Cerrando…" line only if it is true.
    m_form.cerrando = true;
    QJsonObject resultado = emision.registro;
    // An empty record is replaced by one that holds at least the number, or an empty text if there
    // is none.
    if (resultado.isEmpty())
        resultado.insert(QStringLiteral("numero_completo"), emision.numero.value_or(QString()));
    m_form.resultado = resultado;
    m_form.estadoSunat = emision.estado;
    m_form.numeroCompleto = emision.numero;
    // A rejected voucher still counts as issued here: the toast is an error, but the lists are
    // reloaded and the sheet closes with true, just as for an accepted one.
    const bool rechazado = claveEstadoSunat(emision.estado) == QLatin1String("rechazado");
    if (rechazado)
        MirethFeedback::error(emision.numero ? QStringLiteral("Comprobante ") + *emision.numero
                                                   + QStringLiteral(" rechazado por SUNAT")
                                             : QStringLiteral("Comprobante rechazado por SUNAT"));
    else
        MirethFeedback::success(emision.numero ? QStringLiteral("Comprobante emitido: ") + *emision.numero
                                               : QStringLiteral("Comprobante emitido."));
    // The lists the sheet came from are stale now.
    startDetached(pendientes.refreshPendientes(), QStringLiteral("[PrevisualizarFactura]"));
    startDetached(controller.cargar(true), QStringLiteral("[PrevisualizarFactura]"));
    mostrarResultadoSunat();
    co_await appTimers().sleepWhileAlive(this, kCierreResultado);
    // The sheet may have been closed during the pause, so the screen is checked before it emits
    // its signal.
    if (!alive)
        co_return;
    emit emitido();
}

// An empty text hides the notice; mostrarEmision() uses this to clear the previous message before
// a new run.
void PrevisualizarFacturaScreen::mostrarAviso(const QString &texto)
{
    m_avisoEmision->setText(texto);
    m_avisoEmision->setVisible(!texto.isEmpty());
}

// Fills the result page from the form and then makes it visible through refrescar(). Accepted and
// rejected get their own icon, colour and sentence; any other status, or none, gets the neutral
// ones.
void PrevisualizarFacturaScreen::mostrarResultadoSunat()
{
    QLayout *l = m_resultadoPage->layout();
    // Removes what an earlier result left on the page. Deleting a layout item does not delete its
    // widget, so both are deleted; for the stretches widget() is null and the first delete has no
    // effect.
    while (QLayoutItem *item = l->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    const QString estado = m_form.estadoSunat.value_or(QString()).trimmed();
    const QString clave = estado.isEmpty() ? QString() : claveEstadoSunat(estado);
    const KorvanThemeData th = KorvanTheme::of(this);
    auto *icono = new QLabel(m_resultadoPage);
    icono->setAlignment(Qt::AlignCenter);
    const QString nombre = clave == QLatin1String("rechazado") ? QStringLiteral("cancel")
                         : clave == QLatin1String("aceptado") ? QStringLiteral("verified")
                                                              : QStringLiteral("receipt_long");
    const QColor color = clave == QLatin1String("rechazado") ? th.scheme.error
                       : clave == QLatin1String("aceptado")  ? th.scheme.primary
                                                             : th.scheme.onSurfaceVariant;
    icono->setObjectName(QStringLiteral("resultadoIcono:") + nombre);
    icono->setPixmap(MaterialIcons::icon(nombre, color).pixmap(56, 56));
    static_cast<QVBoxLayout *>(l)->addStretch(1);
    l->addWidget(icono);
    // The title is the number from the emission, else "numero_completo" of the record, else a
    // general word. With no number and a record holding "F001-25" the title is "F001-25"; if both
    // are empty it is "Comprobante".
    QString titulo = m_form.numeroCompleto.value_or(QString());
    if (titulo.isEmpty() && m_form.resultado)
        titulo = m_form.resultado->value(QStringLiteral("numero_completo")).toString();
    if (titulo.isEmpty())
        titulo = QStringLiteral("Comprobante");
    m_resultadoTitulo = new QLabel(titulo, m_resultadoPage);
    m_resultadoTitulo->setAlignment(Qt::AlignCenter);
    th.text.titleMedium.withWeight(700).withColor(th.scheme.onSurface).applyTo(m_resultadoTitulo);
    l->addWidget(m_resultadoTitulo);
    if (estado.isEmpty())
        l->addWidget(emitir_vistas::textoChico(QStringLiteral("Sin estado SUNAT"), m_resultadoPage));
    else
        static_cast<QVBoxLayout *>(l)->addWidget(new FacturacionSunatEstadoActual(estado, false, false, true, m_resultadoPage),
                                                 0, Qt::AlignCenter);
    m_resultadoMensaje = emitir_vistas::textoChico(clave == QLatin1String("aceptado") ? QStringLiteral("SUNAT aceptó el comprobante.")
                                                   : clave == QLatin1String("rechazado")
                                                       ? QStringLiteral("SUNAT rechazó el comprobante.")
                                                       : QStringLiteral("Emisión registrada. Revisá el estado en Emitidos."),
                                                   m_resultadoPage);
    m_resultadoMensaje->setAlignment(Qt::AlignCenter);
    l->addWidget(m_resultadoMensaje);
    if (m_form.cerrando) {
        auto *cerrando = emitir_vistas::textoChico(QStringLiteral("Cerrando…"), m_resultadoPage);
        cerrando->setAlignment(Qt::AlignCenter);
        l->addWidget(cerrando);
    }
    static_cast<QVBoxLayout *>(l)->addStretch(1);
    // Switches to this page, changes the title and hides the bottom bar, provided the form reports
    // the emission as completed.
    refrescar();
}

// Opens the screen in a sheet and turns its two signals into the sheet's answer: a request to
// close rejects the sheet, and emitido closes it with true. `done` is handed to the sheet to
// receive that answer.
ModuleSheet<bool> *showPrevisualizarFacturaSheet(QWidget *context, const FacturacionSheetScopeBag &bag,
                                                 qint64 idServicio, const QString &numDocCliente,
                                                 std::function<void(std::optional<bool>)> done)
{
    ModuleSheet<bool> *sheet = openFacturacionEmisionSheet<bool>(
        context,
        [&](ModuleSheet<bool> &s) {
            auto *content = new PrevisualizarFacturaScreen(bag, idServicio, numDocCliente);
            // The sheet is the context object of both connections, so they end with it and the
            // captured pointer is not used after it is destroyed.
            QObject::connect(content, &PrevisualizarFacturaScreen::cerrarSolicitado, &s, [sheet = &s] { sheet->reject(); });
            QObject::connect(content, &PrevisualizarFacturaScreen::emitido, &s, [sheet = &s] { sheet->closeWith(true); });
            return content;
        },
        std::move(done));
    closeFacturacionSheetWithScope(sheet, bag);
    return sheet;
}
