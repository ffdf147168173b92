/*
 * Builds the form that creates, edits or deletes one role and sends the result through m_api. The
 * switch, the module selector and the presets write into m_puedeConfirmar and m_modulos, while the
 * name is read from its field only when saving. guardar() and eliminar() check what they need and
 * start a coroutine, and both paths end in runEscritura(), which locks the form during the request
 * and closes it with true on success. showRolEditorSheet() puts the form in a module sheet and
 * turns that close call into the sheet's result.
 */
#include "features/modules/empresa/ui/rol_editor_sheet.h"

#include "core/async/alive_guard.h"
#include "core/async/async.h"
#include "core/api/operation.h"
#include "core/ui/mireth_feedback.h"
#include "features/modules/empresa/ui/widgets/modulos_access_selector.h"
#include "theme/korvan_style_hooks.h"
#include "theme/korvan_theme.h"
#include "theme/material_icons.h"
#include "widgets/korvan_panels.h"
#include "widgets/module_sheet_buttons.h"
#include "widgets/sheet_flow.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

// Three shapes come out of one constructor. Without a role there is a name field and no delete
// button; with an ordinary role the name is a fixed header and delete is offered; with a system
// role there is an extra line and no delete. Widgets left out stay null, so code that uses them
// later must test the pointer or the mode first.
RolEditorSheet::RolEditorSheet(acceso_ui::Conexion conexion, std::optional<QJsonObject> rol, QList<QJsonObject> catalogo,
                               QList<RolPreset> presets, std::function<void(std::optional<bool>)> close,
                               QWidget *parent)
    : QWidget(parent)
    , m_api(conexion.baseUrl, conexion.getToken, conexion.getOrgId)
    , m_rol(std::move(rol))
    , m_presetsList(std::move(presets))
    , m_close(std::move(close))
{
    setObjectName(QStringLiteral("rolEditorSheet"));
    // The role's values must be in the members before the widgets are built, since the switch and
    // the selector below take their initial state from them. A new role starts with no modules and
    // without the right to confirm.
    if (m_rol) {
        m_modulos = rol::modulos(*m_rol);
        m_puedeConfirmar = rol::puedeConfirmar(*m_rol);
    }
    // m_rol is tested first because reading an empty optional is undefined.
    const bool sistema = m_rol && rol::esSistema(*m_rol);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);

    auto *titleRow = new QHBoxLayout;
    m_title = acceso_ui::label(esNuevo() ? QStringLiteral("Nuevo rol") : QStringLiteral("Editar rol"),
                               [](const QWidget *w) { return KorvanTheme::moduleSheetTitleStyle(w); }, this);
    titleRow->addWidget(m_title, 1);
    if (!m_presetsList.isEmpty()) {
        m_presets = new QToolButton(this);
        m_presets->setObjectName(QStringLiteral("rolEditorPresets"));
        m_presets->setToolTip(QStringLiteral("Copiar de otro rol"));
        m_presets->setIcon(MaterialIcons::icon(QStringLiteral("auto_awesome")));
        m_presets->setPopupMode(QToolButton::InstantPopup);
        auto *menu = new QMenu(m_presets);
        // Each action captures its own copy of the preset, so a later click does not depend on the
        // loop variable. std::as_const keeps the loop from detaching the shared list.
        for (const RolPreset &preset : std::as_const(m_presetsList))
            menu->addAction(preset.label, this, [this, preset] { aplicarPreset(preset); });
        m_presets->setMenu(menu);
        titleRow->addWidget(m_presets);
    }
    column->addLayout(titleRow);
    if (sistema) {
        m_systemLine = acceso_ui::label(QStringLiteral("Rol del sistema · puedes ajustar pantallas"),
                                        acceso_ui::bodySmallMuted(), this);
        column->addWidget(m_systemLine);
    }

    if (esNuevo()) {
        column->addWidget(KorvanPanels::serviciosSectionHeader(this, QStringLiteral("badge_outlined"),
                                                               QStringLiteral("Nombre del rol")));
        auto *nameBox = new QWidget;
        auto *nameColumn = new QVBoxLayout(nameBox);
        nameColumn->setContentsMargins(12, 12, 12, 12);
        nameColumn->setSpacing(4);
        nameColumn->addWidget(acceso_ui::label(QStringLiteral("Nombre *"), acceso_ui::bodySmallMuted(), nameBox));
        m_name = new QLineEdit(nameBox);
        m_name->setObjectName(QStringLiteral("rolEditorNombre"));
        m_name->setPlaceholderText(QStringLiteral("Ej. CONTADOR"));
        // Only a hint for input methods: limpiarNombre() keeps lower case letters, so the name can
        // still contain them.
        m_name->setInputMethodHints(Qt::ImhUppercaseOnly);
        m_name->addAction(MaterialIcons::icon(QStringLiteral("label_outlined"), QPalette::PlaceholderText),
                          QLineEdit::LeadingPosition);
        m_name->setMinimumHeight(40);
        // Pasted text is cleaned as typed text is.
        connect(m_name, &QLineEdit::textChanged, this, [this](const QString &text) {
            // setText() emits textChanged again and re-enters this handler; the second pass finds
            // the text already clean and stops. The cursor is saved before setText() moves it and
            // is capped at the new length: "ROL/1" with the cursor at 5 becomes "ROL1", so the
            // cursor goes to min(5, 4) = 4.
            const QString clean = limpiarNombre(text);
            if (clean != text) {
                const int cursor = std::min<int>(m_name->cursorPosition(), clean.size());
                m_name->setText(clean);
                m_name->setCursorPosition(cursor);
            }
        });
        nameColumn->addWidget(m_name);
        column->addWidget(KorvanPanels::serviciosPanelShell(this, nameBox));
    } else {
        column->addWidget(KorvanPanels::serviciosSectionHeader(this, QStringLiteral("badge_outlined"), rol::nombre(*m_rol)));
    }

    column->addWidget(
        KorvanPanels::serviciosSectionHeader(this, QStringLiteral("verified_outlined"), QStringLiteral("Permisos")));
    auto *permBox = new QWidget;
    auto *permColumn = new QVBoxLayout(permBox);
    permColumn->setContentsMargins(12, 10, 12, 10);
    permColumn->setSpacing(2);
    m_confirm = new QCheckBox(QStringLiteral("Confirmar en firme"), permBox);
    m_confirm->setObjectName(QStringLiteral("rolEditorConfirmar"));
    setKorvanStyleVariant(m_confirm, KorvanStyleVariant::switchToggle);
    m_confirm->setChecked(m_puedeConfirmar);
    // m_puedeConfirmar is what gets saved, not the switch itself, so this connection is what
    // carries a click into the request.
    connect(m_confirm, &QCheckBox::toggled, this, [this](bool on) { m_puedeConfirmar = on; });
    permColumn->addWidget(m_confirm);
    permColumn->addWidget(
        acceso_ui::label(QStringLiteral("Pagos, cobros, comprobantes y cierres."), acceso_ui::bodySmallMuted(), permBox));
    column->addWidget(KorvanPanels::serviciosPanelShell(this, permBox));

    column->addWidget(KorvanPanels::serviciosSectionHeader(this, QStringLiteral("grid_view_outlined"),
                                                           QStringLiteral("Pantallas del menú")));
    // The catalogue is moved into the selector, so the parameter must not be read after this
    // point. The selector reports each choice through the callback, which stores it and hands it
    // back with setSelected() to keep both sides equal.
    m_selector = new ModulosAccessSelector(
        std::move(catalogo), m_modulos,
        [this](const QStringList &next) {
            // A choice that arrives during a save is dropped, so the form keeps showing what was
            // sent.
            if (m_saving)
                return;
            m_modulos = next;
            m_selector->setSelected(m_modulos);
        },
        false, this);
    column->addWidget(m_selector);

    // Created before the footer because the footer row takes it as its primary button.
    m_save = moduleMasterSheetSaveButton(this, false, [this] { guardar(); });
    m_save->setObjectName(QStringLiteral("rolEditorGuardar"));
    QWidget *footer = sheetFooterCancelPrimaryRow(
        [this] {
            // Cancel is ignored while a request runs. It passes nullopt, which the caller can tell
            // apart from the true of a finished write.
            if (!m_saving && m_close)
                m_close(std::nullopt);
        },
        m_save);
    // Takes the first QPushButton found under the footer as the cancel button, so adding another
    // button to that row may change the one picked. No match gives null, which setSaving() allows
    // for.
    m_cancel = footer->findChild<QPushButton *>();
    column->addWidget(footer);

    // eliminar() repeats this condition, so a direct call on a new or system role does nothing
    // either.
    if (m_rol && !sistema) {
        m_delete = new QPushButton(QStringLiteral("Eliminar rol"), this);
        m_delete->setObjectName(QStringLiteral("rolEditorEliminar"));
        m_delete->setFlat(true);
        m_delete->setCursor(Qt::PointingHandCursor);
        m_delete->setIcon(MaterialIcons::icon(QStringLiteral("delete_outline"), KorvanTheme::tertiaryTrashActionColor(this)));
        connect(m_delete, &QPushButton::clicked, this, [this] { eliminar(); });
        column->addSpacing(0);
        column->addWidget(m_delete, 0, Qt::AlignLeft);
    }
}

RolEditorSheet::~RolEditorSheet() = default;

// Works on one UTF-16 unit at a time and drops what does not fit instead of replacing it: "AÑO 1"
// becomes "AO 1". The cut comes after the filter, so dropped characters do not count towards the
// limit. Blanks at the ends are kept here and trimmed when saving. Cleaning a clean text changes
// nothing, which the name field's handler relies on.
QString RolEditorSheet::limpiarNombre(const QString &text)
{
    QString out;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        const bool ascii = (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9');
        if (ascii || u == '_' || u == '-' || c.isSpace())
            out += c;
    }
    return out.left(maxNombre);
}

// Overwrites both the modules and the right to confirm, but leaves the name alone, and nothing is
// sent until the user saves. setChecked() may fire the toggled handler, which only writes the same
// value back.
void RolEditorSheet::aplicarPreset(const RolPreset &preset)
{
    m_modulos = preset.modulos;
    m_puedeConfirmar = preset.puedeConfirmar;
    m_confirm->setChecked(m_puedeConfirmar);
    m_selector->setSelected(m_modulos);
    MirethFeedback::info(QStringLiteral("Plantilla \"%1\" aplicada").arg(preset.label));
}

// The single switch between editing and waiting, called with true and false through the busy
// callback of runEscritura(). A new control that changes the role should be locked here too.
void RolEditorSheet::setSaving(bool saving)
{
    m_saving = saving;
    m_confirm->setEnabled(!saving);
    m_selector->setReadOnly(saving);
    if (m_cancel)
        m_cancel->setEnabled(!saving);
    m_save->setBusy(saving);
    // The action is emptied during the request and put back afterwards, so a failed save can be
    // tried again. The explicit std::function gives both branches of the conditional a common
    // type.
    m_save->setAction(saving ? std::function<void()>() : [this] { guardar(); });
    if (m_delete)
        m_delete->setEnabled(!saving);
    // showRolEditorSheet() passes this signal to openSheet(), so the sheet can follow the saving
    // state.
    emit savingChanged(saving);
}

// Checks run in order and stop at the first failure, so a new role lacking both modules and name
// gets only the message about modules.
void RolEditorSheet::guardar()
{
    if (m_saving)
        return;
    if (m_modulos.isEmpty()) {
        MirethFeedback::error(QStringLiteral("Selecciona al menos un módulo"));
        return;
    }
    // m_name exists only for a new role, so esNuevo() has to be tested before the field is read. A
    // name made only of blanks counts as empty.
    if (esNuevo() && m_name->text().trimmed().isEmpty()) {
        MirethFeedback::error(QStringLiteral("Ingresa un nombre para el rol"));
        return;
    }
    startDetached(runGuardar(), QStringLiteral("[Roles]"));
}

QCoro::Task<void> RolEditorSheet::runGuardar()
{
    // Copied so that the request carries the values as they were when saving began, whatever
    // happens to the members while it waits.
    const QStringList modulos = m_modulos;
    const bool puedeConfirmar = m_puedeConfirmar;
    // Named: a callable made inside a co_await expression would be destroyed twice.
    std::function<QCoro::Task<QJsonObject>()> escribir;
    // Both branches end in the same callable type, so creating and updating can share
    // runEscritura(). An update sends no name, as an existing role cannot be renamed here.
    if (esNuevo())
        escribir = [this, nombre = m_name->text().trimmed(), modulos, puedeConfirmar] {
            return m_api.crear(nombre, modulos, puedeConfirmar);
        };
    else
        escribir = [this, id = rol::id(*m_rol).value_or(0), modulos, puedeConfirmar] {
            return m_api.actualizar(id, modulos, puedeConfirmar);
        };
    const QString exito = esNuevo() ? QString::fromLatin1("Rol creado") : QString::fromLatin1("Rol actualizado");
    co_await runEscritura(std::move(escribir), exito);
}

// The shared end of every write. The callable and the message are taken by value so that they live
// in this coroutine's frame across the wait; references to a caller's locals could dangle.
QCoro::Task<void> RolEditorSheet::runEscritura(std::function<QCoro::Task<QJsonObject>()> call, QString exito)
{
    const AliveGuard alive(this);
    OperationOptions options = acceso_ui::opcionesConAviso();
    options.busy = [this](bool on) { setSaving(on); };
    const OperationOutcome<QJsonObject> outcome = co_await runOperation<QJsonObject>(alive, options, call);
    // Without a finished operation the form stays open with its values, and m_close is not called.
    if (!outcome.done())
        co_return;
    MirethFeedback::success(exito);
    // Kept last because closing may end the sheet that holds this form, so no member should be
    // used after it.
    if (m_close)
        m_close(true);
}

void RolEditorSheet::eliminar()
{
    if (!m_rol || rol::esSistema(*m_rol) || m_saving)
        return;
    // A role without an id cannot be addressed, so the question is not even asked.
    const std::optional<qint64> id = rol::id(*m_rol);
    if (!id)
        return;
    // The answer comes later, when the form may be gone or a save may have started. The callback
    // therefore checks the pointer and m_saving again, and carries the id by value.
    QPointer<RolEditorSheet> self(this);
    acceso_ui::confirmar(this, QStringLiteral("Eliminar rol"),
                         QStringLiteral("¿Eliminar el rol %1? Solo es posible si ningún usuario lo tiene asignado.")
                             .arg(rol::nombre(*m_rol)),
                         QStringLiteral("Eliminar"), [self, idRol = *id](bool yes) {
                             if (yes && self && !self->m_saving)
                                 startDetached(self->runEliminar(idRol), QStringLiteral("[Roles]"));
                         });
}

QCoro::Task<void> RolEditorSheet::runEliminar(qint64 idRol)
{
    // The delete answers no object: its success is the status alone.
    std::function<QCoro::Task<QJsonObject>()> eliminar = [this, idRol]() -> QCoro::Task<QJsonObject> {
        co_await m_api.eliminar(idRol);
        co_return QJsonObject();
    };
    const QString exito = QString::fromLatin1("Rol eliminado");
    co_await runEscritura(std::move(eliminar), exito);
}

ModuleSheet<bool> *showRolEditorSheet(QWidget *context, const acceso_ui::Conexion &conexion,
                                      const QList<QJsonObject> &catalogo, const QList<RolPreset> &presets,
                                      const std::optional<QJsonObject> &rol,
                                      std::function<void(std::optional<bool>)> done)
{
    // Captures the arguments by reference, so makeForm is valid only during this call. The inner
    // callback outlives it and holds the sheet through a QPointer: closing after the sheet is gone
    // does nothing.
    auto makeForm = [&](ModuleSheet<bool> &sheet) {
        QPointer<ModuleSheet<bool>> s(&sheet);
        return new RolEditorSheet(conexion, rol, catalogo, presets, [s](std::optional<bool> result) {
            if (s)
                s->finish(result);
        });
    };
    return openSheet<bool, &RolEditorSheet::savingChanged>(context, {}, makeForm, std::move(done));
}
