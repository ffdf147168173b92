/*
 * Shows who has access to the company as a list of member and invitation rows, with one inline
 * panel below it that holds either the member form or the roles view. load() fetches the summary,
 * and refresh() redraws the rows, messages and buttons from the stored summary, error, loading
 * flag and panel kind. Opening or closing a panel sets the panel kind and the edited id first,
 * then calls rebuildPanel() and refresh(), because both read those fields. Saving a member,
 * creating an invitation and deactivating a user each lead to another load, so the list follows
 * the server's answer and is not edited locally.
 */
#include "features/modules/empresa/ui/empresa_acceso_roles_section.h"

#include "core/api/operation.h"
#include "core/async/alive_guard.h"
#include "core/async/async.h"
#include "core/ui/mireth_feedback.h"
#include "features/modules/empresa/models/miembros_resumen.h"
#include "features/modules/empresa/ui/invitar_usuario_panel.h"
#include "features/modules/empresa/ui/roles_app_screen.h"
#include "services/session/permissions_notifier.h"
#include "theme/korvan_theme.h"
#include "theme/material_icons.h"
#include "widgets/circular_progress_indicator.h"
#include "widgets/korvan_panels.h"
#include "widgets/module_list_card.h"
#include "widgets/themed_icon_view.h"

#include <QApplication>
#include <QEasingCurve>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// The tappable body of a member row.
class FilaBody : public QWidget
{
public:
    // An empty onTap makes a passive row: it keeps the arrow cursor and ignores clicks. The
    // highlight marks the member whose form is open.
    FilaBody(std::function<void()> onTap, bool highlighted, QWidget *parent)
        : QWidget(parent)
        , m_onTap(std::move(onTap))
    {
        setObjectName(QStringLiteral("accesoFilaBody"));
        setCursor(m_onTap ? Qt::PointingHandCursor : Qt::ArrowCursor);
        // Makes the widget paint the background that its style sheet gives it.
        setAttribute(Qt::WA_StyledBackground);
        // The selector names this widget, so the tint does not spread to the labels and icon
        // inside the row.
        if (highlighted)
            setStyleSheet(QStringLiteral("QWidget#accesoFilaBody{background:%1;border-radius:12px}")
                              .arg(acceso_ui::withAlpha(KorvanTheme::of(parent).scheme.primaryContainer, 0.35).name(QColor::HexArgb)));
    }
    bool tappable() const { return bool(m_onTap); }

protected:
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        // Only a left release inside the row counts, so pressing and then dragging off the row
        // cancels the tap.
        if (m_onTap && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
            m_onTap();
    }

private:
    std::function<void()> m_onTap;
};

QWidget *chip(const QString &text, QColor fill, QColor ink, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setObjectName(QStringLiteral("accesoChip"));
    QFont f = label->font();
    f.setPointSizeF(8.5);
    label->setFont(f);
    label->setStyleSheet(QStringLiteral("QLabel#accesoChip{background:%1;color:%2;border-radius:8px;padding:2px 8px}")
                             .arg(fill.name(QColor::HexArgb), ink.name(QColor::HexArgb)));
    // The Maximum policy keeps the chip as wide as its text instead of letting it stretch across
    // the row.
    label->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    return label;
}

} // namespace

// Builds the fixed widgets once: spinner, error row, row container, empty text, buttons and panel
// slot. Later redraws only show, hide or enable these, while the rows and the panel content are
// created anew.
EmpresaAccesoRolesSection::EmpresaAccesoRolesSection(acceso_ui::Conexion conexion, PermissionsNotifier *permissions,
                                                     QWidget *parent)
    : QWidget(parent)
    , m_conexion(conexion)
    , m_permissions(permissions)
    , m_api(conexion.baseUrl, conexion.getToken, conexion.getOrgId)
{
    setObjectName(QStringLiteral("empresaAccesoRolesSection"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(8);
    outer->addWidget(KorvanPanels::serviciosSectionHeader(this, QStringLiteral("shield_outlined"),
                                                          QStringLiteral("Acceso y roles")));
    auto *body = new QWidget;
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    m_spinner = new QWidget(body);
    auto *spinnerLayout = new QVBoxLayout(m_spinner);
    spinnerLayout->setContentsMargins(0, 16, 0, 16);
    spinnerLayout->addWidget(new CircularProgressIndicator(20, 2, m_spinner), 0, Qt::AlignCenter);
    column->addWidget(m_spinner);

    m_errorRow = new QWidget(body);
    auto *errorLayout = new QHBoxLayout(m_errorRow);
    errorLayout->setContentsMargins(0, 0, 0, 8);
    m_errorText = acceso_ui::label(QString(), acceso_ui::bodySmallIn([](const QWidget *w) {
        return KorvanTheme::of(w).scheme.error;
    }), m_errorRow);
    m_errorText->setObjectName(QStringLiteral("accesoError"));
    errorLayout->addWidget(m_errorText, 1);
    auto *retry = new QPushButton(QStringLiteral("Reintentar"), m_errorRow);
    retry->setObjectName(QStringLiteral("accesoReintentar"));
    retry->setFlat(true);
    // A retry is an ordinary load. It clears the error before asking, so this row disappears while
    // the request runs.
    connect(retry, &QPushButton::clicked, this, [this] { startDetached(load(), QStringLiteral("[Miembros]")); });
    errorLayout->addWidget(retry);
    column->addWidget(m_errorRow);

    m_rows = new QWidget(body);
    m_rowsLayout = new QVBoxLayout(m_rows);
    m_rowsLayout->setContentsMargins(0, 0, 0, 0);
    m_rowsLayout->setSpacing(0);
    column->addWidget(m_rows);

    m_empty = acceso_ui::label(QStringLiteral("Sin usuarios registrados. Agrega miembros y configura sus roles."),
                               acceso_ui::bodySmallMuted(), body);
    m_empty->setObjectName(QStringLiteral("accesoVacio"));
    column->addWidget(m_empty);

    column->addSpacing(10);
    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(10);
    m_agregar = acceso_ui::button(QStringLiteral("person_add_outlined"), QStringLiteral("Agregar usuario"), false, body);
    m_agregar->setObjectName(QStringLiteral("accesoAgregarUsuario"));
    m_agregar->setMinimumHeight(56);
    connect(m_agregar, &QPushButton::clicked, this, &EmpresaAccesoRolesSection::abrirPanelAgregarUsuario);
    buttons->addWidget(m_agregar, 1);
    // The square "Roles" tile: the icon over its label.
    m_roles = new QToolButton(body);
    m_roles->setObjectName(QStringLiteral("accesoRoles"));
    m_roles->setText(QStringLiteral("Roles"));
    m_roles->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    m_roles->setFixedSize(56, 56);
    m_roles->setIconSize(QSize(18, 18));
    m_roles->setCursor(Qt::PointingHandCursor);
    m_roles->setIcon(MaterialIcons::icon(QStringLiteral("admin_panel_settings_outlined"), KorvanTheme::brandIconColor(this)));
    {
        const KorvanThemeData t = KorvanTheme::of(this);
        // The disabled rule is needed because the explicit colour of the first rule would
        // otherwise apply to the disabled state too, and the tile would not look greyed out.
        m_roles->setStyleSheet(QStringLiteral("QToolButton{font-size:8pt;font-weight:600;padding:4px;color:%1;"
                                              "border:1px solid %2;border-radius:14px;background:transparent}"
                                              "QToolButton:disabled{color:%3}")
                                   .arg(t.scheme.onSurface.name(), t.scheme.outline.name(),
                                        acceso_ui::withAlpha(t.scheme.onSurfaceVariant, 0.55).name(QColor::HexArgb)));
    }
    connect(m_roles, &QToolButton::clicked, this, &EmpresaAccesoRolesSection::abrirPanelRoles);
    buttons->addWidget(m_roles);
    column->addLayout(buttons);

    m_panelSlot = new QWidget(body);
    m_panelLayout = new QVBoxLayout(m_panelSlot);
    m_panelLayout->setContentsMargins(0, 16, 0, 0);
    column->addWidget(m_panelSlot);

    outer->addWidget(KorvanPanels::serviciosGlassPanelShell(this, body));
    outer->addStretch(1);
    // Both this call and the load need the finished widget tree, since refresh() uses the spinner,
    // error row, row layout and both buttons without checking them for null.
    refresh();
    startDetached(load(), QStringLiteral("[Miembros]"));
}

EmpresaAccesoRolesSection::~EmpresaAccesoRolesSection() = default;

// Gives an empty string when there is no permissions notifier or the session has no email; the
// own-row test then receives that empty address.
QString EmpresaAccesoRolesSection::emailSesion() const
{
    return m_permissions ? m_permissions->permissions().email.value_or(QString()) : QString();
}

// Redraws twice: on entry, to show the loading state and lock the buttons, and again with the
// result. A failure keeps the previous summary in m_resumen, although refresh() hides its rows
// while the error is shown.
QCoro::Task<void> EmpresaAccesoRolesSection::load()
{
    const AliveGuard alive(this);
    m_loading = true;
    m_error.reset();
    refresh();
    // The callable and the options live in the coroutine frame, so they last until the awaited
    // operation ends.
    const std::function<QCoro::Task<QJsonObject>()> listar = [this] { return m_api.listar(); };
    const OperationOptions options{.words = operationFriendlyText};
    OperationOutcome<QJsonObject> leido = co_await runOperation<QJsonObject>(alive, options, listar);
    // The section may have been destroyed during the wait, so no member may be touched before this
    // test.
    if (!alive)
        co_return;
    // An outcome that is neither failed nor done leaves no error and keeps the old summary.
    m_error = leido.failed() ? std::optional<QString>(leido.error) : std::nullopt;
    if (leido.done()) {
        m_resumen = std::move(leido.value);
        // An open member panel follows the new summary; it shows the invitation form
        // when its member is gone.
        if (m_memberPanel)
            m_memberPanel->setInputs(m_resumen, miembroEditando());
    }
    // Cleared before the redraw because puedeEditarMiembro() reads it; in the other order the new
    // rows would be built untappable and stay so until the next refresh.
    m_loading = false;
    refresh();
}

// Combines what the row is with what the section is doing. The holder, a pending invitation and
// the user's own row are refused at all times; other rows are editable only while no load runs and
// no panel is open. The test is made when a row is drawn and again when it is used, because the
// state can change in between.
bool EmpresaAccesoRolesSection::puedeEditarMiembro(const QJsonObject &fila) const
{
    return !miembros::esTitular(fila) && !miembros::esInvitacionPendiente(fila)
        && !miembros::esPropiaMembresia(fila, emailSesion()) && !m_loading && m_panel == AccesoPanel::ninguno;
}

// Searches the current summary by id instead of keeping a copy of the member, so a reload supplies
// the new data. Before the first successful load the search runs on an empty object.
std::optional<QJsonObject> EmpresaAccesoRolesSection::miembroEditando() const
{
    return miembros::miembroPorId(m_resumen.value_or(QJsonObject()), m_editingId);
}

void EmpresaAccesoRolesSection::abrirPanelAgregarUsuario()
{
    if (m_loading || m_panel != AccesoPanel::ninguno)
        return;
    // The same panel kind serves invitations and edits, and the edited id tells them apart. An id
    // left over from an earlier edit would open that member's form here.
    m_editingId.reset();
    m_panel = AccesoPanel::agregarUsuario;
    rebuildPanel();
    refresh();
}

void EmpresaAccesoRolesSection::abrirPanelRoles()
{
    if (m_loading || m_panel != AccesoPanel::ninguno)
        return;
    m_editingId.reset();
    m_panel = AccesoPanel::roles;
    rebuildPanel();
    refresh();
}

// The fields are reset first because rebuildPanel() builds from them: with no panel kind it only
// removes the old content and hides the slot. The refresh then makes the rows and buttons usable
// again.
void EmpresaAccesoRolesSection::cerrarPanel()
{
    m_panel = AccesoPanel::ninguno;
    m_editingId.reset();
    rebuildPanel();
    refresh();
}

void EmpresaAccesoRolesSection::abrirEdicionMiembro(const QJsonObject &fila)
{
    if (!puedeEditarMiembro(fila))
        return;
    const std::optional<qint64> id = miembros::idMembresia(fila);
    // A row without a membership id cannot be looked up again, so it is refused before any state
    // changes.
    if (!id)
        return;
    m_editingId = id;
    m_panel = AccesoPanel::agregarUsuario;
    rebuildPanel();
    refresh();
    QPointer<EmpresaAccesoRolesSection> self(this);
    // Scrolling waits for the next turn of the event loop, after the current click and the rebuild
    // it caused have finished.
    QTimer::singleShot(0, this, [self] {
        if (self)
            self->scrollToPanel();
    });
}

// Brings the member form into view inside the nearest enclosing scroll area. It does nothing when
// the section is not inside one or no member form is open.
void EmpresaAccesoRolesSection::scrollToPanel()
{
    QScrollArea *area = nullptr;
    for (QWidget *w = parentWidget(); w && !area; w = w->parentWidget())
        area = qobject_cast<QScrollArea *>(w);
    if (!area || !m_memberPanel || !area->widget())
        return;
    // The panel was just added: lay it out before measuring where it is.
    QApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    // Measured against the scrolled content, not the viewport, so the result does not depend on
    // the current scroll position.
    const int y = m_memberPanel->mapTo(area->widget(), QPoint(0, 0)).y();
    // Leaves 5% of the viewport height above the form. With the form at 900 and a viewport 600
    // high the target is 870; with the form at 20 the result would be -10 and is held at 0.
    const int target = std::max(0, y - int(area->viewport()->height() * 0.05));
    auto *animation = new QPropertyAnimation(area->verticalScrollBar(), "value", this);
    animation->setDuration(280);
    animation->setEasingCurve(QEasingCurve::OutCubic);
    // The end is capped at the scroll bar's maximum: a target of 870 with a maximum of 700 stops
    // at 700. No start value is set, so the movement begins at the current position.
    animation->setEndValue(std::min(target, area->verticalScrollBar()->maximum()));
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

void EmpresaAccesoRolesSection::desactivarMiembro(const QJsonObject &fila)
{
    if (!puedeEditarMiembro(fila))
        return;
    const std::optional<qint64> id = miembros::idMembresia(fila);
    if (!id)
        return;
    // The answer to the confirmation may come when this section is gone or its rows have been
    // rebuilt, so the callback carries only a guarded pointer and the membership id.
    QPointer<EmpresaAccesoRolesSection> self(this);
    acceso_ui::confirmar(this, QStringLiteral("Desactivar usuario"),
                         QStringLiteral("¿Desactivar a %1?").arg(miembros::tituloMiembro(fila)),
                         QStringLiteral("Desactivar"), [self, idMiembro = *id](bool yes) {
                             if (yes && self)
                                 startDetached(self->runDesactivar(idMiembro), QStringLiteral("[Miembros]"));
                         });
}

// Runs after the user has confirmed. The list is changed by reloading it, not by removing the row
// here.
QCoro::Task<void> EmpresaAccesoRolesSection::runDesactivar(qint64 id)
{
    const AliveGuard alive(this);
    const std::function<QCoro::Task<void>()> desactivar = [this, id]() -> QCoro::Task<void> {
        co_await m_api.actualizar(id, std::nullopt, false);
    };
    const OperationOptions options = acceso_ui::opcionesConAviso();
    const OperationOutcome<void> outcome = co_await runOperation<void>(alive, options, desactivar);
    // Without a success there is no message and no reload, and an open panel stays as it is.
    if (!outcome.done())
        co_return;
    MirethFeedback::success(QString::fromLatin1("Usuario desactivado"));
    co_await load();
    // The rows remain usable while the request runs, so this member's form may have been opened
    // meanwhile. It is closed only if it still shows the same id; an empty edited id never equals
    // one, so an invitation form stays open.
    if (alive && m_editingId == id)
        cerrarPanel();
}

// The reload comes first, so the rows are already current when the panel goes. A failed load is
// stored in m_error and does not stop the closing.
QCoro::Task<void> EmpresaAccesoRolesSection::reloadThenClose()
{
    const AliveGuard alive(this);
    co_await load();
    if (alive)
        cerrarPanel();
}

void EmpresaAccesoRolesSection::rebuildPanel()
{
    // A new panel for every member and every new invitation, so no form state is carried over.
    if (m_memberPanel) {
        // Hidden at once because deleteLater() would leave it on screen until the event loop runs.
        // Deletion is deferred because this method can be called from a button inside the panel
        // itself, whose handler still has to return.
        m_memberPanel->hide();
        m_memberPanel->deleteLater();
    }
    if (m_rolesView) {
        m_rolesView->hide();
        m_rolesView->deleteLater();
    }
    // takeAt() hands over only the layout item, while the widget still belongs to its parent, so
    // the two are released separately.
    while (QLayoutItem *item = m_panelLayout->takeAt(0)) {
        if (QWidget *w = item->widget()) {
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
    if (m_panel == AccesoPanel::agregarUsuario) {
        QPointer<EmpresaAccesoRolesSection> self(this);
        // A created invitation and a saved edit end in the same way: reload the list, then close
        // the form.
        auto reload = [self] {
            if (self)
                startDetached(self->reloadThenClose(), QStringLiteral("[Miembros]"));
        };
        auto *panel = new InvitarUsuarioPanel({.conexion = m_conexion,
                                               .resumen = m_resumen,
                                               .miembro = miembroEditando(),
                                               .onCancel = [self] { if (self) self->cerrarPanel(); },
                                               .onInvitacionCreada = reload,
                                               .onGuardado = reload,
                                               .permissions = m_permissions.data()});
        m_memberPanel = panel;
        m_panelLayout->addWidget(KorvanPanels::empresaInlineFormShell(m_panelSlot, panel));
    } else if (m_panel == AccesoPanel::roles) {
        QPointer<EmpresaAccesoRolesSection> self(this);
        auto *host = new QWidget;
        auto *column = new QVBoxLayout(host);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(12);
        // The callback given to the roles view only reloads the members. Unlike the member form's
        // callback it leaves the panel open, so the user can go on working with roles.
        m_rolesView = new RolesAppScreen(m_conexion, [self] {
            if (self)
                startDetached(self->load(), QStringLiteral("[Miembros]"));
        }, host);
        column->addWidget(m_rolesView);
        auto *buttons = new QHBoxLayout;
        buttons->setSpacing(12);
        QPushButton *nuevo = acceso_ui::button(QStringLiteral("add"), QStringLiteral("Nuevo rol"), false, host);
        nuevo->setObjectName(QStringLiteral("accesoNuevoRol"));
        connect(nuevo, &QPushButton::clicked, this, [self] {
            if (self && self->m_rolesView)
                self->m_rolesView->openEditor();
        });
        QPushButton *cerrar = acceso_ui::button(QStringLiteral("close_rounded"), QStringLiteral("Cerrar"), false, host);
        cerrar->setObjectName(QStringLiteral("accesoCerrarRoles"));
        connect(cerrar, &QPushButton::clicked, this, &EmpresaAccesoRolesSection::cerrarPanel);
        buttons->addWidget(nuevo, 1);
        buttons->addWidget(cerrar, 1);
        column->addLayout(buttons);
        m_panelLayout->addWidget(KorvanPanels::empresaInlineFormShell(m_panelSlot, host));
    }
    // Hiding the slot also takes away its 16 pixel top margin when no panel is open.
    m_panelSlot->setVisible(m_panel != AccesoPanel::ninguno);
}

// Reads the cards from the layout instead of keeping a second list. Old cards that still wait for
// deletion are not counted, because rebuildRows() has already taken them out of the layout.
QList<QWidget *> EmpresaAccesoRolesSection::rowCards() const
{
    QList<QWidget *> out;
    for (int i = 0; i < m_rowsLayout->count(); ++i)
        if (QWidget *w = m_rowsLayout->itemAt(i)->widget())
            out << w;
    return out;
}

// Recreates every row on each refresh, because tapping, highlight and the state of the remove
// button depend on the panel and the loading flag as well as on the member data.
void EmpresaAccesoRolesSection::rebuildRows()
{
    while (QLayoutItem *item = m_rowsLayout->takeAt(0)) {
        if (QWidget *w = item->widget()) {
            // The rebuild can start from a click on one of these rows, so the widget and the
            // callback stored in it must outlive the handler that is still running.
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
    const QList<QJsonObject> filas = miembros::filasAcceso(m_resumen.value_or(QJsonObject()));
    const KorvanThemeData t = KorvanTheme::of(this);
    for (const QJsonObject &fila : filas) {
        const bool titular = miembros::esTitular(fila);
        const bool invitacion = miembros::esInvitacionPendiente(fila);
        const bool propia = miembros::esPropiaMembresia(fila, emailSesion());
        const bool editable = puedeEditarMiembro(fila);
        // The edited id is tested for presence first: two empty optionals compare equal, so a row
        // without an id would otherwise be highlighted while an invitation is being written.
        const bool highlighted = m_panel == AccesoPanel::agregarUsuario && m_editingId
            && miembros::idMembresia(fila) == m_editingId;
        QPointer<EmpresaAccesoRolesSection> self(this);
        auto *line = new QWidget;
        auto *lineLayout = new QHBoxLayout(line);
        lineLayout->setContentsMargins(0, 0, 0, 0);
        lineLayout->setSpacing(4);
        // The callback keeps its own copy of the row data, since the list it comes from ends with
        // this method. A row that is not editable gets an empty function, which makes its body
        // passive.
        auto *body = new FilaBody(editable ? std::function<void()>([self, fila] {
                                                 if (self)
                                                     self->abrirEdicionMiembro(fila);
                                             })
                                           : std::function<void()>(),
                                  highlighted, line);
        auto *bodyLayout = new QHBoxLayout(body);
        bodyLayout->setContentsMargins(8, 6, 8, 6);
        bodyLayout->setSpacing(12);
        auto *square = new QWidget(body);
        square->setObjectName(QStringLiteral("accesoFilaIcono"));
        square->setFixedSize(40, 40);
        square->setAttribute(Qt::WA_StyledBackground);
        square->setStyleSheet(QStringLiteral("QWidget#accesoFilaIcono{background:%1;border-radius:10px}")
                                  .arg(acceso_ui::withAlpha(t.scheme.primaryContainer, 0.7).name(QColor::HexArgb)));
        // The holder's lock takes precedence over the invitation icon when both tests are true.
        const QString icon = titular ? QStringLiteral("lock") : invitacion ? QStringLiteral("mail_outline")
                                                                           : QStringLiteral("person_outline");
        auto *iconLayout = new QHBoxLayout(square);
        iconLayout->setContentsMargins(10, 10, 10, 10);
        auto *iconView = new ThemedIconView(icon, 20, [](const QWidget *w) { return KorvanTheme::of(w).scheme.primary; },
                                            square);
        iconView->setObjectName(QStringLiteral("accesoFilaIcono_") + icon);
        iconLayout->addWidget(iconView);
        bodyLayout->addWidget(square, 0, Qt::AlignTop);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(2);
        const QString nombre = miembros::nombreMiembro(fila);
        const QString email = miembros::emailMiembro(fila);
        auto *title = acceso_ui::label(miembros::tituloMiembro(fila), acceso_ui::titleSmallWeight(600), body);
        title->setObjectName(QStringLiteral("accesoFilaTitulo"));
        texts->addWidget(title);
        // The address gets a line of its own only beside a name; if either is empty, the title and
        // subtitle stand alone.
        if (!nombre.isEmpty() && !email.isEmpty())
            texts->addWidget(acceso_ui::label(email, acceso_ui::bodySmallMuted(), body));
        auto *sub = acceso_ui::label(miembros::subtituloMiembro(fila), acceso_ui::bodySmallMuted(), body);
        sub->setObjectName(QStringLiteral("accesoFilaSubtitulo"));
        texts->addWidget(sub);
        if (invitacion)
            texts->addWidget(chip(QStringLiteral("Pendiente de registro"), t.scheme.tertiaryContainer,
                                  t.scheme.onTertiaryContainer, body),
                             0, Qt::AlignLeft);
        // Independent of the invitation chip, so a row can show both, one under the other.
        if (miembros::muestraRequiereAsignacion(fila))
            texts->addWidget(chip(QStringLiteral("Requiere asignación"), t.scheme.errorContainer,
                                  t.scheme.onErrorContainer, body),
                             0, Qt::AlignLeft);
        bodyLayout->addLayout(texts, 1);
        lineLayout->addWidget(body, 1);
        // The signed-in user's own row has no deactivation either.
        if (!titular && !invitacion && !propia) {
            auto *remove = new QToolButton(line);
            remove->setObjectName(QStringLiteral("accesoDesactivar"));
            remove->setToolTip(QStringLiteral("Desactivar usuario"));
            remove->setAutoRaise(true);
            remove->setIconSize(QSize(20, 20));
            remove->setIcon(MaterialIcons::icon(QStringLiteral("delete_outline"), t.scheme.error));
            // The button exists according to the kind of row but is enabled according to the
            // section's state, so it stays in place, disabled, while a load runs or a panel is
            // open.
            remove->setEnabled(editable);
            connect(remove, &QToolButton::clicked, this, [self, fila] {
                if (self)
                    self->desactivarMiembro(fila);
            });
            lineLayout->addWidget(remove, 0, Qt::AlignVCenter);
        }
        auto *card = KorvanListViews::moduleListCard(m_rows, line, QMargins(0, 0, 0, 8));
        card->setObjectName(QStringLiteral("accesoFila"));
        m_rowsLayout->addWidget(card);
    }
}

// Brings the whole section in line with the current fields. The rows are rebuilt first because the
// visibility of the spinner, list and empty text depends on how many there are.
void EmpresaAccesoRolesSection::refresh()
{
    rebuildRows();
    const bool hayFilas = !rowCards().isEmpty();
    // Only a load with no rows shows the spinner; a reload keeps the existing rows on screen.
    m_spinner->setVisible(m_loading && !hayFilas);
    m_errorRow->setVisible(m_error.has_value());
    m_errorText->setText(m_error.value_or(QString()));
    // The error row takes the list's place until a later load succeeds.
    m_rows->setVisible(!m_error && hayFilas);
    // With no rows and no error, a running load shows the spinner and a finished one shows this
    // text, so the list is not called empty before an answer has arrived.
    m_empty->setVisible(!m_error && !hayFilas && !m_loading);
    // The same condition guards the two open methods, so the buttons look available exactly when a
    // click would be accepted.
    const bool libre = !m_loading && m_panel == AccesoPanel::ninguno;
    m_agregar->setEnabled(libre);
    m_roles->setEnabled(libre);
    // Sent on every refresh, even when nothing visible changed. A receiver that unconditionally
    // caused another refresh would recurse.
    emit stateChanged();
}
