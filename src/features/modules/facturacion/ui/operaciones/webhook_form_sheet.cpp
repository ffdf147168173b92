/*
 * Keeps a webhook form in step with its widgets and sends it as a create or an update. The footer
 * button starts guardar(), or comprobarAlta() while the outcome of a create is unknown. Both
 * create paths end in tomarAlta(), which stores or clears m_comprobar; that one field decides what
 * the button says and does. An update goes straight through runOperation. Success on either path
 * emits guardado, which the opener at the end turns into a sheet result of true.
 */
#include "features/modules/facturacion/ui/operaciones/webhook_form_sheet.h"

#include "core/api/operation.h"
#include "core/async/alive_guard.h"
#include "core/async/async.h"
#include "core/ui/mireth_feedback.h"
#include "features/modules/facturacion/operaciones/controllers/operaciones_controller.h"
#include "features/modules/facturacion/operaciones/repositories/operaciones_repository.h"
#include "theme/korvan_style_hooks.h"
#include "theme/korvan_theme.h"
#include "theme/korvan_theme_binding.h"
#include "widgets/module_sheet_buttons.h"
#include "widgets/sheet_flow.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace {

const QString kEtiquetaWebhookForm = QStringLiteral("[WebhookForm]");

QLineEdit *webhookCampo(QWidget *parent, const QString &nombre, const QString &pista, const QString &texto)
{
    auto *campo = new QLineEdit(texto, parent);
    campo->setObjectName(nombre);
    campo->setPlaceholderText(pista);
    return campo;
}

// The field is moved under the new box, so the box owns it and deletes it, whatever parent it was
// made with.
QWidget *webhookEtiquetado(QWidget *parent, const QString &etiqueta, QWidget *campo)
{
    auto *caja = new QWidget(parent);
    auto *col = new QVBoxLayout(caja);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(4);
    auto *label = new QLabel(etiqueta, caja);
    followKorvanTheme(label, [label] { KorvanTheme::moduleCompactFieldLabelStyle(label, 700).applyTo(label); });
    col->addWidget(label);
    campo->setParent(caja);
    col->addWidget(campo);
    return caja;
}

} // namespace

// The base class is initialised before the members, so the title can still test `existente` before
// m_form takes it by move. From then on m_form.esEdicion() tells an edit from a create.
WebhookFormSheet::WebhookFormSheet(OperacionesRepository &repository, std::optional<FacturacionWebhook> existente,
                                   QWidget *parent)
    : RegisterSheetFrame(existente ? QStringLiteral("Editar webhook") : QStringLiteral("Nuevo webhook"), parent)
    , m_repository(repository)
    , m_form(std::move(existente))
{
    setObjectName(QStringLiteral("WebhookFormSheet"));
    auto *datos = new QWidget(this);
    auto *col = new QVBoxLayout(datos);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(12);
    m_nombre = webhookCampo(datos, QStringLiteral("WebhookNombre"), QStringLiteral("ERP principal"), m_form.nombre);
    m_url = webhookCampo(datos, QStringLiteral("WebhookUrl"), QStringLiteral("https://erp.example.com/webhook"),
                         m_form.url);
    m_url->setInputMethodHints(Qt::ImhUrlCharactersOnly);
    col->addWidget(webhookEtiquetado(datos, QStringLiteral("Nombre"), m_nombre));
    col->addWidget(webhookEtiquetado(datos, QStringLiteral("URL de destino"), m_url));
    m_activo = new QCheckBox(QStringLiteral("Activo"), datos);
    m_activo->setObjectName(QStringLiteral("WebhookActivo"));
    setKorvanStyleVariant(m_activo, KorvanStyleVariant::switchToggle);
    m_activo->setChecked(m_form.activo);
    col->addWidget(m_activo);
    // textEdited fires for the user's typing and not for setText(), so code that fills these
    // fields has to update m_form itself. toggled also fires for setChecked(); it is connected
    // after the initial state is set, so opening the sheet writes nothing back.
    connect(m_nombre, &QLineEdit::textEdited, this, [this](const QString &t) { m_form.nombre = t; });
    connect(m_url, &QLineEdit::textEdited, this, [this](const QString &t) { m_form.url = t; });
    connect(m_activo, &QCheckBox::toggled, this, [this](bool on) { m_form.activo = on; });
    addSection(QStringLiteral("webhook"), QStringLiteral("Destino"), datos);

    auto *eventos = new QWidget(this);
    auto *ecol = new QVBoxLayout(eventos);
    ecol->setContentsMargins(0, 0, 0, 0);
    ecol->setSpacing(6);
    for (const QString &clave : WebhookForm::eventosOfrecidos()) {
        auto *fila = new QWidget(eventos);
        auto *frow = new QVBoxLayout(fila);
        frow->setContentsMargins(0, 0, 0, 0);
        frow->setSpacing(0);
        auto *check = new QCheckBox(etiquetaWebhookEvento(clave), fila);
        check->setObjectName(QStringLiteral("WebhookEvento"));
        // The key travels with the check box, since eventoCheck() finds it by this property; the
        // object name is the same for every event.
        check->setProperty("evento", clave);
        check->setChecked(m_form.tieneEvento(clave));
        // The key is captured by value because the slot runs long after the loop variable is gone.
        connect(check, &QCheckBox::toggled, this, [this, clave](bool on) { m_form.marcarEvento(clave, on); });
        frow->addWidget(check);
        auto *sub = new QLabel(clave, fila);
        sub->setContentsMargins(28, 0, 0, 0);
        followKorvanTheme(sub, [sub] { KorvanTheme::cardMetaStyle(sub).applyTo(sub); });
        frow->addWidget(sub);
        ecol->addWidget(fila);
        m_eventos.append(check);
    }
    addSection(QStringLiteral("notifications_active_outlined"), QStringLiteral("Eventos"), eventos);

    m_aviso = new QLabel(this);
    m_aviso->setObjectName(QStringLiteral("WebhookAltaIncierta"));
    m_aviso->setWordWrap(true);
    m_aviso->hide();
    followKorvanTheme(m_aviso, [this] {
        const KorvanThemeData t = KorvanTheme::of(m_aviso);
        t.text.bodySmall.withColor(t.scheme.error).applyTo(m_aviso);
    });
    addBlock(m_aviso, 12);

    // The choice is made at each press, not when the footer is built, so the same button creates,
    // saves or checks according to the current state.
    addFooter([this] { emit cancelado(); },
              [this] { startDetached(altaIncierta() ? comprobarAlta() : guardar(), kEtiquetaWebhookForm); });
    saveButton()->setLabel(m_form.esEdicion() ? QStringLiteral("Guardar cambios") : QStringLiteral("Crear webhook"));
    saveButton()->setLoadingLabel(QStringLiteral("Guardando…"));
}

// Null when the key is not among the offered events.
QCheckBox *WebhookFormSheet::eventoCheck(const QString &clave) const
{
    for (QCheckBox *c : m_eventos)
        if (c->property("evento").toString() == clave)
            return c;
    return nullptr;
}

// An empty text hides the notice. The button label is worked out again from altaIncierta(), so
// m_comprobar must be up to date before this is called.
void WebhookFormSheet::mostrarAviso(const QString &texto)
{
    m_aviso->setText(texto);
    m_aviso->setVisible(!texto.isEmpty());
    saveButton()->setLabel(altaIncierta() ? QStringLiteral("Comprobar de nuevo")
                                          : (m_form.esEdicion() ? QStringLiteral("Guardar cambios")
                                                                : QStringLiteral("Crear webhook")));
}

QCoro::Task<void> WebhookFormSheet::guardar()
{
    // A second create while the first is unresolved could register the webhook twice, so this
    // stays shut until comprobarAlta() settles it. The saving() test covers direct callers, as
    // this method is public.
    if (saving() || altaIncierta())
        co_return;
    if (const std::optional<QString> refusal = m_form.validar()) {
        MirethFeedback::error(*refusal);
        co_return;
    }
    // The sheet may be destroyed while the request is pending; the guard is tested after the
    // await, before members are touched again.
    const AliveGuard alive(this);
    OperacionesRepository *repo = &m_repository;
    // A snapshot: typing after this point does not alter the request being sent.
    const FacturacionWebhookEntrada entrada = m_form.entrada();
    if (!m_form.esEdicion()) {
        // The callback is handed to code that may outlive the sheet, so it holds a QPointer and
        // does nothing once the sheet is gone.
        const QPointer<WebhookFormSheet> self(this);
        std::function<void(const QString &)> comprobando = [self](const QString &texto) {
            if (self)
                self->mostrarAviso(texto);
        };
        std::function<QCoro::Task<IssueResult<FacturacionWebhook>>()> trabajo = [this, repo, entrada, comprobando] {
            return crearWebhookUnaVez(this, *repo, entrada, comprobando);
        };
        // Clears what an earlier attempt left, such as the notice of a create that was not issued.
        mostrarAviso(QString());
        QCoro::Task<void> tomando = tomarAlta(std::move(trabajo));
        co_await std::move(tomando);
        co_return;
    }
    const qint64 id = m_form.existente()->id;
    OperationOptions opciones;
    opciones.busy = [this](bool b) { setSaving(b); };
    opciones.words = [](const std::exception_ptr &e) { return OperacionesController::fmtError(e); };
    opciones.showFailure = [](const QString &texto) { MirethFeedback::error(texto); };
    std::function<QCoro::Task<FacturacionWebhook>()> trabajo = [repo, id, entrada] {
        return repo->actualizarWebhook(id, entrada);
    };
    const OperationOutcome<FacturacionWebhook> outcome = co_await runOperation(alive, std::move(opciones), trabajo);
    // Without a completed update guardado is not emitted, so the sheet stays open with what was
    // typed.
    if (!alive || !outcome.done())
        co_return;
    emit guardado();
}

QCoro::Task<void> WebhookFormSheet::comprobarAlta()
{
    if (saving() || !altaIncierta())
        co_return;
    // Copied because tomarAlta() replaces m_comprobar when the answer arrives, while the work
    // still holds the function it was started with.
    const auto comprobar = m_comprobar;
    std::function<QCoro::Task<IssueResult<FacturacionWebhook>>()> trabajo = [this, comprobar] { return comprobar(this); };
    QCoro::Task<void> tomando = tomarAlta(std::move(trabajo));
    co_await std::move(tomando);
}

// The work is taken by value so that it lives in this coroutine's frame for the whole await.
QCoro::Task<void> WebhookFormSheet::tomarAlta(std::function<QCoro::Task<IssueResult<FacturacionWebhook>>()> trabajo)
{
    const AliveGuard alive(this);
    OperationOptions opciones;
    opciones.busy = [this](bool b) { setSaving(b); };
    opciones.showFailure = [](const QString &texto) { MirethFeedback::error(texto); };
    const OperationOutcome<IssueResult<FacturacionWebhook>> outcome = co_await runOperation(alive, std::move(opciones), trabajo);
    // An operation that did not complete leaves m_comprobar as it was, so a failed check can be
    // tried again.
    if (!alive || !outcome.done())
        co_return;
    const IssueResult<FacturacionWebhook> &alta = *outcome.value;
    // Set before mostrarAviso(), which reads it for the label. An unknown create turns the button
    // into "Comprobar de nuevo"; if the next look-up answers notIssued, the function is dropped
    // and the button creates again.
    m_comprobar = alta.end == IssueEnd::unknown ? alta.checkAgain : nullptr;
    switch (alta.end) {
    case IssueEnd::issued:
        // Stored before guardado is emitted, so a slot can already read creado().
        m_creado = alta.record;
        mostrarAviso(QString());
        emit guardado();
        break;
    case IssueEnd::refused:
        mostrarAviso(QString());
        MirethFeedback::error(alta.message);
        break;
    case IssueEnd::notIssued:
    case IssueEnd::unknown:
        mostrarAviso(alta.message);
        break;
    }
}

// The repository is kept by address while the sheet is open, so it must outlive the returned task.
// A null context ends at once with no value and no sheet.
QCoro::Task<std::optional<bool>> abrirWebhookFormSheet(QWidget *context, OperacionesRepository &repository,
                                                       std::optional<FacturacionWebhook> existente)
{
    if (!context)
        co_return std::nullopt;
    OperacionesRepository *repo = &repository;
    const auto hacer = [repo, existente](ModuleSheet<bool> &sheet) {
        auto *vista = new WebhookFormSheet(*repo, existente);
        ModuleSheet<bool> *s = &sheet;
        // The dialog is the context object of both connections, so they end with it and `s` is not
        // used after its destruction.
        QObject::connect(vista, &WebhookFormSheet::guardado, s, [s] { s->closeWith(true); });
        QObject::connect(vista, &WebhookFormSheet::cancelado, s, [s] { s->reject(); });
        return vista;
    };
    SheetFlowOptions flow;
    flow.objectName = QStringLiteral("WebhookFormSheetDialog");
    QCoro::Task<std::optional<bool>> abierta = openSheet<bool, &RegisterSheetFrame::savingChanged>(context, flow, hacer);
    co_return co_await std::move(abierta);
}
