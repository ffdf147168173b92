/*
 * Runs a panel that invites a new member, edits an active one or reactivates a deactivated one;
 * which of the three depends on whether a member was given and is active. A stack holds a loading
 * page, an error page and the form, and refresh() picks the page from m_loading and m_error. Two
 * coroutines fetch the summary with its roles and the catalogue of units, then rebuild the
 * controls that depend on them. The chosen role and units live in m_rol and m_seleccion rather
 * than in the widgets, so controls can be rebuilt at any time. Coroutines check an AliveGuard
 * after waiting, before they touch the panel again.
 */
#include "features/modules/empresa/ui/invitar_usuario_panel.h"

#include "core/async/alive_guard.h"
#include "core/api/json_readers.h"
#include "core/async/async.h"
#include "core/ui/mireth_feedback.h"
#include "features/modules/ejecutoras/api/ejecutoras_api.h"
#include "features/modules/empresa/models/miembros_resumen.h"
#include "services/session/permissions_notifier.h"
#include "theme/korvan_theme.h"
#include "theme/material_icons.h"
#include "widgets/circular_progress_indicator.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace {

QLineEdit *readOnlyField(const QString &value, const QString &icon, QWidget *parent)
{
    auto *field = new QLineEdit(value, parent);
    field->setReadOnly(true);
    field->addAction(MaterialIcons::icon(icon, QPalette::PlaceholderText), QLineEdit::LeadingPosition);
    field->setMinimumHeight(40);
    return field;
}

QLabel *fieldLabel(const QString &text, QWidget *parent)
{
    return acceso_ui::label(text, acceso_ui::bodySmallMuted(), parent);
}

// Falls back to area and unit when the trimmed name is empty: a name of two spaces with area "Sur"
// and unit "U1" gives "Sur · U1".
QString etiquetaEjecutora(const Ejecutora &e)
{
    const QString nombre = e.nombre.trimmed();
    return nombre.isEmpty() ? e.areaProductiva + QStringLiteral(" · ") + e.unidad : nombre;
}

} // namespace

// The later members are initialised from m_inputs, not from the parameter, which has been moved
// from by then. This relies on m_inputs being declared ahead of them in the class, since
// declaration order decides initialisation order.
InvitarUsuarioPanel::InvitarUsuarioPanel(InvitarUsuarioInputs inputs, QWidget *parent)
    : QWidget(parent)
    , m_inputs(std::move(inputs))
    , m_api(m_inputs.conexion.baseUrl, m_inputs.conexion.getToken, m_inputs.conexion.getOrgId)
    , m_resumen(m_inputs.resumen)
    , m_miembro(m_inputs.miembro)
{
    setObjectName(QStringLiteral("invitarUsuarioPanel"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    m_pages = new QStackedWidget(this);
    column->addWidget(m_pages);

    // The order of insertion matters: refresh() addresses the loading page as index 0 and the
    // error page as index 1, and buildForm() appends the form after them.
    auto *loadingPage = new QWidget;
    auto *loadingLayout = new QVBoxLayout(loadingPage);
    loadingLayout->setContentsMargins(0, 24, 0, 24);
    loadingLayout->addWidget(new CircularProgressIndicator(20, 2, loadingPage), 0, Qt::AlignCenter);
    m_pages->addWidget(loadingPage);

    auto *errorPage = new QWidget;
    auto *errorLayout = new QVBoxLayout(errorPage);
    errorLayout->setContentsMargins(0, 0, 0, 0);
    errorLayout->setSpacing(12);
    m_errorText = acceso_ui::label(QString(), acceso_ui::bodySmallIn([](const QWidget *w) {
        return KorvanTheme::of(w).scheme.error;
    }), errorPage);
    m_errorText->setObjectName(QStringLiteral("invitarUsuarioError"));
    errorLayout->addWidget(m_errorText);
    QPushButton *retry = acceso_ui::button(QStringLiteral("refresh"), QStringLiteral("Reintentar"), true, errorPage);
    retry->setObjectName(QStringLiteral("invitarUsuarioReintentar"));
    connect(retry, &QPushButton::clicked, this, [this] { startDetached(load(), QStringLiteral("[Miembros]")); });
    errorLayout->addWidget(retry, 0, Qt::AlignLeft);
    m_pages->addWidget(errorPage);

    // The email field is made here rather than in buildForm() because it outlives each form.
    // syncMiembroEditando() writes to it before the first form exists, and in edit mode it stays
    // hidden and only holds the text.
    m_email = new QLineEdit(this);
    m_email->setObjectName(QStringLiteral("invitarUsuarioEmail"));
    m_email->setInputMethodHints(Qt::ImhEmailCharactersOnly);
    m_email->addAction(MaterialIcons::icon(QStringLiteral("mail_outline"), QPalette::PlaceholderText),
                       QLineEdit::LeadingPosition);
    m_email->setMinimumHeight(40);

    // With a summary already at hand the form can be shown at once and load() is not started
    // below.
    if (m_resumen)
        m_loading = false;
    // These three calls depend on their order: the form reads the email and role set by the first,
    // and refresh() looks up the form made by the second.
    syncMiembroEditando();
    buildForm();
    refresh();
    if (!m_resumen)
        startDetached(load(), QStringLiteral("[Miembros]"));
    startDetached(loadEjecutorasCatalog(), QStringLiteral("[Miembros]"));
}

InvitarUsuarioPanel::~InvitarUsuarioPanel()
{
    if (m_tokenDialog)
        m_tokenDialog->deleteLater();
}

// True without a member as well, so that an invitation gets the role and unit controls; only a
// deactivated member goes without them.
bool InvitarUsuarioPanel::activo() const
{
    return !m_miembro || miembros::esActivo(*m_miembro);
}

QStringList InvitarUsuarioPanel::rolesDisponibles() const
{
    return miembros::rolesDisponibles(m_resumen.value_or(QJsonObject()));
}

// A QSet has no defined order, so the ids are sorted to make the request predictable: a selection
// of 7 and 3 is sent as 3, 7.
QList<qint64> InvitarUsuarioPanel::ejecutorasIdsPayload() const
{
    QList<qint64> ids(m_seleccion.begin(), m_seleccion.end());
    std::sort(ids.begin(), ids.end());
    return ids;
}

// An absent summary keeps the one already held. The member counts as another one when it appears,
// disappears or changes id: from none to id 5, or from 5 to 8, the form is rebuilt, while from 5
// to 5 only the role list is refreshed.
void InvitarUsuarioPanel::setInputs(std::optional<QJsonObject> resumen, std::optional<QJsonObject> miembro)
{
    if (resumen)
        m_resumen = std::move(resumen);
    // A fresh copy of the same member keeps what the user chose; another member starts again.
    const auto idOf = [](const std::optional<QJsonObject> &m) {
        return m ? miembros::idMembresia(*m) : std::optional<qint64>();
    };
    const bool otro = miembro.has_value() != m_miembro.has_value() || idOf(miembro) != idOf(m_miembro);
    if (otro) {
        m_miembro = std::move(miembro);
        syncMiembroEditando();
        buildForm();
    } else {
        syncRolControl();
    }
    refresh();
}

// Overwrites m_rol and, with a member, the unit selection too, so setInputs() skips it for the
// same member. It must run before buildForm(), which copies the email text into its read-only
// field.
void InvitarUsuarioPanel::syncMiembroEditando()
{
    const QStringList roles = rolesDisponibles();
    m_rol = miembros::rolInicial(m_miembro, roles);
    if (!m_miembro) {
        m_email->clear();
        return;
    }
    m_email->setText(m_miembro->value(QStringLiteral("email")).toString());
    const QList<qint64> ids = miembros::ejecutorasAsignadas(*m_miembro);
    m_seleccion = QSet<qint64>(ids.begin(), ids.end());
}

// Reports the problem itself, so callers simply return on false.
bool InvitarUsuarioPanel::validarEjecutorasObligatorias() const
{
    if (!m_seleccion.isEmpty())
        return true;
    MirethFeedback::error(QStringLiteral("Debe asignar al menos una ejecutora"));
    return false;
}

// Fetches the summary, showing the loading page meanwhile. A failure leaves the previous summary
// untouched and puts its message on the error page, whose retry button starts this method again.
QCoro::Task<void> InvitarUsuarioPanel::load()
{
    const AliveGuard alive(this);
    m_loading = true;
    m_error.reset();
    refresh();
    const std::function<QCoro::Task<QJsonObject>()> listar = [this] { return m_api.listar(); };
    const OperationOptions options{.words = operationFriendlyText};
    OperationOutcome<QJsonObject> leido = co_await runOperation<QJsonObject>(alive, options, listar);
    if (!alive)
        co_return;
    m_loading = false;
    m_error = leido.failed() ? std::optional<QString>(leido.error) : std::nullopt;
    if (leido.done()) {
        m_resumen = std::move(leido.value);
        // The values are reset first and the controls afterwards, because both rebuilds read m_rol
        // and m_seleccion.
        syncMiembroEditando();
        syncRolControl();
        rebuildEjecutoras();
    }
    refresh();
}

QCoro::Task<void> InvitarUsuarioPanel::loadEjecutorasCatalog()
{
    const AliveGuard alive(this);
    // Set before the rebuild so that the unit area shows its progress bar during the wait.
    m_catalogLoading = true;
    rebuildEjecutoras();
    // The client is created on first use and kept as a member, so it is still there when the
    // request resumes.
    if (!m_ejecutorasApi)
        m_ejecutorasApi = std::make_unique<EjecutorasApi>(m_inputs.conexion.baseUrl, m_inputs.conexion.getToken,
                                                          m_inputs.conexion.getOrgId);
    // Every page, so no unit is missing from the choice; only active units are offered.
    // A failure keeps the catalogue there was, with nothing shown.
    const std::function<QCoro::Task<QList<Ejecutora>>()> listar = [this] { return m_ejecutorasApi->list(); };
    const OperationOptions silencio;
    const OperationOutcome<QList<Ejecutora>> answer = co_await runOperation<QList<Ejecutora>>(alive, silencio, listar);
    if (!alive)
        co_return;
    m_catalogLoading = false;
    if (answer.done()) {
        m_catalogo.clear();
        for (const Ejecutora &e : *answer.value)
            if (e.esActivo)
                m_catalogo << e;
    }
    // Needed after a failure too, because the progress bar from the first rebuild has to be
    // replaced.
    rebuildEjecutoras();
    refresh();
}

// Replaces the whole form for the current mode. It expects m_rol, m_email and m_miembro to be in
// step already, and ends by filling the role and unit controls it has just created.
void InvitarUsuarioPanel::buildForm()
{
    // The email field is moved back to the panel before the old form is deleted; as a child of the
    // form it would be destroyed with it.
    if (m_form) {
        m_email->setParent(this);
        m_email->hide();
        m_pages->removeWidget(m_form);
        delete m_form;
    }
    // These pointers referred to widgets of the form just deleted.
    m_boxes.clear();
    m_emailReadOnly = nullptr;
    m_form = new QWidget;
    m_formLayout = new QVBoxLayout(m_form);
    m_formLayout->setContentsMargins(0, 0, 0, 0);
    m_formLayout->setSpacing(0);
    auto *l = m_formLayout;
    const bool edit = editando();
    l->addWidget(acceso_ui::label(edit ? QStringLiteral("Editar usuario") : QStringLiteral("Invitar subusuario"),
                                  acceso_ui::titleSmallWeight(700), m_form));
    l->addSpacing(4);
    QString intro = QStringLiteral("Asigna email y rol. Los módulos los define el rol configurado en Roles.");
    if (edit)
        intro = activo() ? QStringLiteral("Cambia el rol asignado. Los módulos los define el rol en Roles.")
                         : QStringLiteral("Este usuario está desactivado.");
    auto *introLabel = acceso_ui::label(intro, acceso_ui::bodySmallMuted(), m_form);
    introLabel->setObjectName(QStringLiteral("invitarUsuarioIntro"));
    l->addWidget(introLabel);
    l->addSpacing(12);
    if (!edit) {
        l->addWidget(fieldLabel(QStringLiteral("Email *"), m_form));
        m_email->setParent(m_form);
        m_email->show();
        l->addWidget(m_email);
    } else {
        const QString nombre = json::text(m_miembro->value(QStringLiteral("nombre"))).trimmed();
        if (!nombre.isEmpty()) {
            l->addWidget(fieldLabel(QStringLiteral("Nombre"), m_form));
            l->addWidget(readOnlyField(nombre, QStringLiteral("person_outline"), m_form));
            l->addSpacing(12);
        }
        const QString email = m_email->text().trimmed();
        l->addWidget(fieldLabel(QStringLiteral("Email"), m_form));
        m_emailReadOnly = readOnlyField(email.isEmpty() ? QStringLiteral("—") : email, QStringLiteral("mail_outline"), m_form);
        m_emailReadOnly->setObjectName(QStringLiteral("invitarUsuarioEmailLectura"));
        l->addWidget(m_emailReadOnly);
    }
    // Null means the control is absent. For a deactivated member they stay null, which
    // syncRolControl(), rebuildEjecutoras() and setBusy() test before using them.
    m_rolBox = nullptr;
    m_plantilla = nullptr;
    m_ejecutorasHost = nullptr;
    if (activo()) {
        l->addSpacing(12);
        l->addWidget(fieldLabel(QStringLiteral("Rol"), m_form));
        m_rolBox = new QComboBox(m_form);
        m_rolBox->setObjectName(QStringLiteral("invitarUsuarioRol"));
        m_rolBox->setMinimumHeight(38);
        // The text is read first, because syncRolControl() then clears and refills the box to
        // update the module count.
        connect(m_rolBox, &QComboBox::activated, this, [this](int index) {
            m_rol = m_rolBox->itemText(index);
            syncRolControl();
        });
        l->addWidget(m_rolBox);
        l->addSpacing(8);
        m_plantilla = acceso_ui::label(QString(), acceso_ui::bodySmallIn([](const QWidget *w) {
            return KorvanTheme::of(w).scheme.primary;
        }), m_form);
        m_plantilla->setObjectName(QStringLiteral("invitarUsuarioPlantilla"));
        l->addWidget(m_plantilla);
        l->addSpacing(12);
        m_ejecutorasHost = new QWidget(m_form);
        // A layout constructed with a widget installs itself there, which is why it can be fetched
        // through layout() on the next line.
        new QVBoxLayout(m_ejecutorasHost);
        m_ejecutorasHost->layout()->setContentsMargins(0, 0, 0, 0);
        m_ejecutorasHost->layout()->setSpacing(4);
        l->addWidget(m_ejecutorasHost);
    }
    l->addSpacing(12);
    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(12);
    QString icon = QStringLiteral("send_outlined");
    QString text = QStringLiteral("Generar invitación");
    if (edit) {
        icon = activo() ? QStringLiteral("save_outlined") : QStringLiteral("person_add_alt_outlined");
        text = activo() ? QStringLiteral("Guardar") : QStringLiteral("Reactivar");
    }
    m_action = acceso_ui::button(icon, text, true, m_form);
    m_action->setObjectName(QStringLiteral("invitarUsuarioAccion"));
    // The mode is evaluated at the click, not captured when the button is built.
    connect(m_action, &QPushButton::clicked, this, [this] {
        if (!editando())
            invitar();
        else if (activo())
            guardarEdicion();
        else
            reactivar();
    });
    m_cancel = acceso_ui::button(QStringLiteral("close_rounded"), QStringLiteral("Cancelar"), false, m_form);
    m_cancel->setObjectName(QStringLiteral("invitarUsuarioCancelar"));
    connect(m_cancel, &QPushButton::clicked, this, [this] {
        if (m_inputs.onCancel)
            m_inputs.onCancel();
    });
    buttons->addWidget(m_action, 1);
    buttons->addWidget(m_cancel, 1);
    l->addLayout(buttons);
    m_pages->addWidget(m_form);
    // Only possible now that the box, the label and the unit host exist.
    syncRolControl();
    rebuildEjecutoras();
}

// Refills the role box from the summary and shows the role's module count. Refilling does not emit
// activated, so the handler connected in buildForm() is not triggered again.
void InvitarUsuarioPanel::syncRolControl()
{
    if (!m_rolBox)
        return;
    const QStringList roles = rolesDisponibles();
    m_rolBox->clear();
    m_rolBox->addItems(roles);
    const qsizetype at = roles.indexOf(m_rol);
    // With three roles and m_rol at position 2, the index is 2. A role not in the list gives -1,
    // raised to 0, so the first entry shows; an empty list keeps -1, meaning no selection.
    m_rolBox->setCurrentIndex(roles.isEmpty() ? -1 : int(std::max<qsizetype>(at, 0)));
    m_rolBox->setEnabled(!m_busy);
    // A missing count hides the label, whereas a count of zero is still shown.
    const std::optional<int> n = miembros::modulosDePlantilla(m_resumen.value_or(QJsonObject()), m_rol);
    m_plantilla->setText(n ? QStringLiteral("%1 módulos en este rol").arg(*n) : QString());
    m_plantilla->setVisible(n.has_value());
}

// Leaves one of three contents in the host: a progress bar while loading, a message when the
// catalogue is empty, or a tick box per unit. It can run during an operation, so new boxes take
// their enabled state from m_busy.
void InvitarUsuarioPanel::rebuildEjecutoras()
{
    if (!m_ejecutorasHost)
        return;
    QLayout *layout = m_ejecutorasHost->layout();
    // Items taken out of a layout belong to the caller, so widget and item are both deleted.
    // Spacers have no widget, and deleting a null pointer does nothing.
    while (QLayoutItem *item = layout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    // The boxes were deleted with the layout's widgets, and setBusy() walks this list.
    m_boxes.clear();
    if (m_catalogLoading) {
        auto *bar = new QProgressBar(m_ejecutorasHost);
        // An equal minimum and maximum of 0 makes Qt draw a bar without a known end.
        bar->setRange(0, 0);
        bar->setFixedHeight(2);
        bar->setTextVisible(false);
        layout->addItem(new QSpacerItem(0, 8, QSizePolicy::Minimum, QSizePolicy::Fixed));
        layout->addWidget(bar);
        layout->addItem(new QSpacerItem(0, 8, QSizePolicy::Minimum, QSizePolicy::Fixed));
        return;
    }
    if (m_catalogo.isEmpty()) {
        auto *empty = acceso_ui::label(
            QStringLiteral("No hay ejecutoras en la organización. Crea al menos una ejecutora antes de invitar usuarios."),
            acceso_ui::bodySmallIn([](const QWidget *w) { return KorvanTheme::of(w).scheme.error; }), m_ejecutorasHost);
        empty->setObjectName(QStringLiteral("invitarUsuarioSinEjecutoras"));
        layout->addWidget(empty);
        return;
    }
    layout->addWidget(acceso_ui::label(QStringLiteral("Ejecutoras asignadas"), [](const QWidget *w) {
        const KorvanThemeData t = KorvanTheme::of(w);
        return t.text.labelLarge.withWeight(600).withColor(t.scheme.onSurface);
    }, m_ejecutorasHost));
    layout->addWidget(acceso_ui::label(QStringLiteral("Selecciona al menos una ejecutora. Los libros SIRE y módulos sin "
                                                      "ejecutora muestran la organización completa."),
                                       acceso_ui::bodySmallMuted(), m_ejecutorasHost));
    for (const Ejecutora &e : std::as_const(m_catalogo)) {
        auto *box = new QCheckBox(etiquetaEjecutora(e), m_ejecutorasHost);
        box->setProperty("idEjecutora", e.idEjecutora);
        // Set before the signal is connected, so restoring a tick does not count as a user's
        // change.
        box->setChecked(m_seleccion.contains(e.idEjecutora));
        box->setEnabled(!m_busy);
        const qint64 id = e.idEjecutora;
        connect(box, &QCheckBox::toggled, this, [this, id](bool on) { setEjecutoraMarcada(id, on); });
        layout->addWidget(box);
        m_boxes << box;
    }
}

void InvitarUsuarioPanel::setEjecutoraMarcada(qint64 id, bool marcada)
{
    if (marcada)
        m_seleccion.insert(id);
    else
        m_seleccion.remove(id);
}

// Marks the panel as occupied or free and picks the button's text and icon for the mode. The idle
// texts repeat those in buildForm(), so both places must change together. m_busy also reaches
// controls rebuilt meanwhile, which keeps them disabled.
void InvitarUsuarioPanel::setBusy(bool busy)
{
    m_busy = busy;
    QString idle = QStringLiteral("Generar invitación");
    QString working = QStringLiteral("Generando…");
    QString icon = QStringLiteral("send_outlined");
    if (editando() && activo()) {
        idle = QStringLiteral("Guardar");
        working = QStringLiteral("Guardando…");
        icon = QStringLiteral("save_outlined");
    } else if (editando()) {
        idle = QStringLiteral("Reactivar");
        working = QStringLiteral("Reactivando…");
        icon = QStringLiteral("person_add_alt_outlined");
    }
    acceso_ui::setBusy(m_action, busy, idle, working, icon);
    m_cancel->setEnabled(!busy);
    if (m_rolBox)
        m_rolBox->setEnabled(!busy);
    for (QCheckBox *box : std::as_const(m_boxes))
        box->setEnabled(!busy);
    emit stateChanged();
}

// Checks the input before starting the request. The busy test stops a second start while one is
// under way; the email is only required to be non-empty after trimming.
void InvitarUsuarioPanel::invitar()
{
    if (m_busy)
        return;
    const QString email = m_email->text().trimmed();
    if (email.isEmpty()) {
        MirethFeedback::error(QStringLiteral("Ingresa un email"));
        return;
    }
    if (!validarEjecutorasObligatorias())
        return;
    startDetached(runInvitar(email), QStringLiteral("[Miembros]"));
}

// The email is taken by value because the coroutine goes on after invitar() has returned and its
// local string is gone.
QCoro::Task<void> InvitarUsuarioPanel::runInvitar(QString email)
{
    const AliveGuard alive(this);
    // The mark stays up past the call, until the token dialog is closed.
    setBusy(true);
    // Role and units are copied when the request is set up, so later changes in the form do not
    // alter it.
    const std::function<QCoro::Task<QJsonObject>()> invitar = [this, email, rol = m_rol,
                                                               ejecutoras = ejecutorasIdsPayload()] {
        return m_api.invitar(email, rol, ejecutoras);
    };
    const OperationOptions options = acceso_ui::opcionesConAviso();
    const OperationOutcome<QJsonObject> outcome = co_await runOperation<QJsonObject>(alive, options, invitar);
    if (!alive)
        co_return;
    // No dialog will open on this path, so the busy mark has to be cleared here.
    if (!outcome.done()) {
        setBusy(false);
        co_return;
    }
    {
        const QJsonObject &answer = *outcome.value;
        // The token is shown once and copied on request; it is never logged or kept.
        const QString token = json::text(answer.value(QString::fromLatin1("token_registro")));
        auto *dialog = new QDialog(this);
        m_tokenDialog = dialog;
        dialog->setObjectName(QString::fromLatin1("invitacionTokenDialog"));
        // Closing destroys the dialog and, with it, the label and the handler that hold the token.
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        dialog->setWindowTitle(QString::fromUtf8("Invitación creada"));
        auto *column = new QVBoxLayout(dialog);
        auto *title = new QLabel(QString::fromUtf8("Invitación creada"), dialog);
        KorvanTheme::of(this).text.titleMedium.withWeight(700).applyTo(title);
        column->addWidget(title);
        // The form of arg() with two values replaces both markers in one pass, so a "%2" inside
        // the email would not be taken for the token's place.
        auto *content = new QLabel(QString::fromUtf8("Comparte este token con %1 para que complete su registro:\n\n%2")
                                       .arg(email, token),
                                   dialog);
        content->setObjectName(QString::fromLatin1("invitacionTokenTexto"));
        // Keeps Qt from interpreting any markup in the email or the token.
        content->setTextFormat(Qt::PlainText);
        content->setWordWrap(true);
        content->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        column->addWidget(content);
        auto *buttons = new QHBoxLayout;
        buttons->addStretch(1);
        auto *copy = new QPushButton(QString::fromLatin1("Copiar token"), dialog);
        copy->setObjectName(QString::fromLatin1("invitacionCopiarToken"));
        copy->setFlat(true);
        auto *close = new QPushButton(QString::fromLatin1("Cerrar"), dialog);
        close->setObjectName(QString::fromLatin1("invitacionCerrar"));
        close->setDefault(true);
        QObject::connect(copy, &QPushButton::clicked, dialog, [dialog, token] {
            QApplication::clipboard()->setText(token);
            dialog->accept();
        });
        QObject::connect(close, &QPushButton::clicked, dialog, &QDialog::accept);
        buttons->addWidget(copy);
        buttons->addWidget(close);
        column->addLayout(buttons);
        // The rest runs once the dialog is closed, however it is closed.
        QPointer<InvitarUsuarioPanel> panel(this);
        QObject::connect(dialog, &QDialog::finished, this, [panel] {
            if (panel)
                startDetached(panel->afterInvitacion(), QString::fromLatin1("[Miembros]"));
        });
        // open() returns at once instead of waiting, so the coroutine ends here with the panel
        // still busy; afterInvitacion() frees it once the dialog has finished.
        dialog->open();
    }
}

// Finishes an invitation: empties the field, reloads the summary, tells the owner and only then
// releases the busy mark set by runInvitar().
QCoro::Task<void> InvitarUsuarioPanel::afterInvitacion()
{
    const AliveGuard alive(this);
    m_email->clear();
    co_await load();
    if (!alive)
        co_return;
    if (m_inputs.onInvitacionCreada)
        m_inputs.onInvitacionCreada();
    // Checked again because the owner's callback may have destroyed the panel.
    if (alive)
        setBusy(false);
}

// Saves role and units of an active member. Without a membership id there is nothing to address,
// so it returns without a request.
void InvitarUsuarioPanel::guardarEdicion()
{
    if (!m_miembro || m_busy)
        return;
    if (!validarEjecutorasObligatorias())
        return;
    const std::optional<qint64> id = miembros::idMembresia(*m_miembro);
    if (!id)
        return;
    startDetached(runActualizar(false, *id), QStringLiteral("[Miembros]"));
}

// Does not ask for units as guardarEdicion() does, since a reactivation sends neither role nor
// units.
void InvitarUsuarioPanel::reactivar()
{
    if (!m_miembro || m_busy)
        return;
    const std::optional<qint64> id = miembros::idMembresia(*m_miembro);
    if (!id)
        return;
    startDetached(runActualizar(true, *id), QStringLiteral("[Miembros]"));
}

// Shared by saving and reactivating. The reload and the permissions update are part of the
// operation handed to runOperation(), not steps after it, so they belong to the same run as the
// request.
QCoro::Task<void> InvitarUsuarioPanel::runActualizar(bool reactivacion, qint64 id)
{
    const AliveGuard alive(this);
    // The notifier belongs to someone else and may disappear during the waits; the QPointer then
    // turns null and its reload is skipped.
    QPointer<PermissionsNotifier> permissions(m_inputs.permissions);
    const std::function<QCoro::Task<void>()> actualizar = [this, alive, permissions, reactivacion, id,
                                                           rol = m_rol,
                                                           ejecutoras = ejecutorasIdsPayload()]() -> QCoro::Task<void> {
        // A reactivation sends only the active flag and leaves the role out; an edit sends role
        // and units and leaves the flag out.
        if (reactivacion)
            co_await m_api.actualizar(id, std::nullopt, true);
        else
            co_await m_api.actualizar(id, rol, std::nullopt, ejecutoras);
        if (!alive)
            co_return;
        // Announced before the reload, so the user learns of the saved change even if fetching the
        // summary then fails.
        MirethFeedback::success(reactivacion ? QString::fromLatin1("Usuario reactivado")
                                             : QString::fromLatin1("Usuario actualizado"));
        co_await load();
        if (!alive)
            co_return;
        if (!reactivacion && permissions)
            co_await permissions->load();
        // The guard is tested once more because reloading the permissions is another wait. The
        // owner is told last, when the summary has been fetched again.
        if (alive && m_inputs.onGuardado)
            m_inputs.onGuardado();
    };
    OperationOptions options = acceso_ui::opcionesConAviso();
    options.busy = [this](bool on) { setBusy(on); };
    co_await runOperation<void>(alive, options, actualizar);
}

// Loading takes precedence over an error, and an error over the form. The form's index is looked
// up because buildForm() removes and re-adds that page.
void InvitarUsuarioPanel::refresh()
{
    m_pages->setCurrentIndex(m_loading ? 0 : (m_error ? 1 : m_pages->indexOf(m_form)));
    m_errorText->setText(m_error.value_or(QString()));
    emit stateChanged();
}
