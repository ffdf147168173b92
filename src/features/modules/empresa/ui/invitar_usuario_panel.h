/*
 * Declares a form panel whose mode hangs on one optional: with m_miembro empty it invites, with a
 * member in it the panel edits or reactivates that member. The caller hands over connection, data
 * and callbacks in a single InvitarUsuarioInputs, and setInputs can later swap the summary and the
 * member in the same panel. The user actions are plain void calls, while the work that has to wait
 * is declared as private coroutines. Progress, error, chosen role and marked ids live in members
 * that outside code reads through const accessors, with stateChanged as the signal to listen to.
 */
#pragma once

#include "features/modules/ejecutoras/models/ejecutora.h"
#include "features/modules/empresa/api/miembros_api.h"
#include "features/modules/empresa/ui/widgets/acceso_ui_parts.h"

#include <QDialog>
#include <QJsonObject>
#include <QList>
#include <QPointer>
#include <QSet>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class EjecutorasApi;
class PermissionsNotifier;
class QCheckBox;
class QComboBox;
class QDialog;
class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class QVBoxLayout;

// What the members section hands to the member panel.
struct InvitarUsuarioInputs
{
    acceso_ui::Conexion conexion;
    std::optional<QJsonObject> resumen;
    // None: invite mode.
    std::optional<QJsonObject> miembro;
    std::function<void()> onCancel;
    std::function<void()> onInvitacionCreada;
    std::function<void()> onGuardado;
    // Reloaded after a saved edit, so the user's own rights follow it.
    PermissionsNotifier *permissions = nullptr;
};

// The inline panel that invites a sub-user, or edits or reactivates a member.
class InvitarUsuarioPanel : public QWidget
{
    Q_OBJECT
public:
    explicit InvitarUsuarioPanel(InvitarUsuarioInputs inputs, QWidget *parent = nullptr);
    // EjecutorasApi is only forward-declared here and unique_ptr needs the full type to delete it,
    // so the destructor has to be defined where that type is complete.
    ~InvitarUsuarioPanel() override;

    // A new summary replaces the one in use; a different member derives the form again.
    void setInputs(std::optional<QJsonObject> resumen, std::optional<QJsonObject> miembro);

    // Reads m_miembro, not the copy inside m_inputs, so a change of member has to reach m_miembro
    // to change the mode.
    bool editando() const { return m_miembro.has_value(); }
    bool activo() const;
    bool loading() const { return m_loading; }
    bool busy() const { return m_busy; }
    bool catalogLoading() const { return m_catalogLoading; }
    // Returns a reference into the panel: copy the value if it must outlive the panel or the next
    // change of state.
    const std::optional<QString> &error() const { return m_error; }
    QStringList rolesDisponibles() const;
    const QString &rolSeleccionado() const { return m_rol; }
    QList<qint64> ejecutorasIdsPayload() const;
    const QList<Ejecutora> &catalogo() const { return m_catalogo; }

    void setEjecutoraMarcada(qint64 id, bool marcada);
    void invitar();
    void guardarEdicion();
    void reactivar();

    QLineEdit *emailField() const { return m_email; }
    QComboBox *rolControl() const { return m_rolBox; }
    QLabel *plantillaLine() const { return m_plantilla; }
    QPushButton *actionButton() const { return m_action; }
    QPushButton *cancelButton() const { return m_cancel; }
    QList<QCheckBox *> ejecutoraBoxes() const { return m_boxes; }
    QDialog *tokenDialog() const { return m_tokenDialog; }

signals:
    void stateChanged();

private:
    QCoro::Task<void> load();
    QCoro::Task<void> loadEjecutorasCatalog();
    QCoro::Task<void> runInvitar(QString email);
    QCoro::Task<void> afterInvitacion();
    QCoro::Task<void> runActualizar(bool reactivacion, qint64 id);
    void syncMiembroEditando();
    bool validarEjecutorasObligatorias() const;
    void buildForm();
    void rebuildEjecutoras();
    void syncRolControl();
    void refresh();
    void setBusy(bool busy);

    InvitarUsuarioInputs m_inputs;
    MiembrosApi m_api;
    std::unique_ptr<EjecutorasApi> m_ejecutorasApi;
    std::optional<QJsonObject> m_resumen;
    std::optional<QJsonObject> m_miembro;
    // Starts true, so a new panel reports loading before any request has run.
    bool m_loading = true;
    bool m_busy = false;
    bool m_catalogLoading = false;
    std::optional<QString> m_error;
    QString m_rol = QStringLiteral("OPERADOR");
    QList<Ejecutora> m_catalogo;
    // A set, so marking the same id twice keeps one entry; its iteration order is not fixed.
    QSet<qint64> m_seleccion;

    QStackedWidget *m_pages;
    QLabel *m_errorText;
    QWidget *m_form = nullptr;
    QVBoxLayout *m_formLayout = nullptr;
    QLineEdit *m_email;
    QLineEdit *m_emailReadOnly = nullptr;
    QComboBox *m_rolBox = nullptr;
    QLabel *m_plantilla = nullptr;
    QWidget *m_ejecutorasHost = nullptr;
    QList<QCheckBox *> m_boxes;
    QPushButton *m_action = nullptr;
    QPushButton *m_cancel = nullptr;
    // A QPointer turns null when the dialog is destroyed, so tokenDialog() then returns null
    // instead of a dangling pointer.
    QPointer<QDialog> m_tokenDialog;
};
