/*
 * Declares the widget that lists an organisation's members and opens a panel under the list, with
 * m_panel naming the panel that is open. load() is the asynchronous entry point; the loading flag,
 * error and summary can be read through accessors, and stateChanged is the signal for observers.
 * The panel views are held as guarded pointers, so the section can outlive them.
 */
#pragma once

#include "features/modules/empresa/api/miembros_api.h"
#include "features/modules/empresa/ui/widgets/acceso_ui_parts.h"

#include <QJsonObject>
#include <QPointer>
#include <QWidget>

#include <optional>

class InvitarUsuarioPanel;
class PermissionsNotifier;
class QLabel;
class QPushButton;
class QToolButton;
class QVBoxLayout;
class RolesAppScreen;

enum class AccesoPanel { ninguno, agregarUsuario, roles };

// "Acceso y roles": the organisation's members and pending invitations, with
// the member panel and the roles panel opened under the list.
class EmpresaAccesoRolesSection : public QWidget
{
    Q_OBJECT
public:
    EmpresaAccesoRolesSection(acceso_ui::Conexion conexion, PermissionsNotifier *permissions,
                              QWidget *parent = nullptr);
    ~EmpresaAccesoRolesSection() override;

    // Never throws; also "Reintentar".
    QCoro::Task<void> load();

    void abrirPanelAgregarUsuario();
    void abrirPanelRoles();
    void cerrarPanel();
    void abrirEdicionMiembro(const QJsonObject &fila);
    void desactivarMiembro(const QJsonObject &fila);
    // Not the titular, not an invitation, not the signed-in user's own row,
    // and nothing running or open.
    bool puedeEditarMiembro(const QJsonObject &fila) const;
    std::optional<QJsonObject> miembroEditando() const;

    bool loading() const { return m_loading; }
    // Returns a reference to the member itself, so it is valid only while the section lives and
    // its content can change later.
    const std::optional<QString> &error() const { return m_error; }
    const std::optional<QJsonObject> &resumen() const { return m_resumen; }
    AccesoPanel openPanel() const { return m_panel; }
    std::optional<qint64> editingId() const { return m_editingId; }
    InvitarUsuarioPanel *memberPanel() const { return m_memberPanel; }
    RolesAppScreen *rolesView() const { return m_rolesView; }
    QPushButton *agregarButton() const { return m_agregar; }
    QToolButton *rolesButton() const { return m_roles; }
    // The row cards on show, in order.
    QList<QWidget *> rowCards() const;

signals:
    void stateChanged();

private:
    QCoro::Task<void> reloadThenClose();
    QCoro::Task<void> runDesactivar(qint64 id);
    void rebuildRows();
    void rebuildPanel();
    void refresh();
    void scrollToPanel();
    QString emailSesion() const;

    acceso_ui::Conexion m_conexion;
    // Not owned: the pointer becomes null by itself if the notifier is destroyed first.
    QPointer<PermissionsNotifier> m_permissions;
    MiembrosApi m_api;
    // Starts true, so a section that has not been loaded yet reports loading, not an empty result.
    bool m_loading = true;
    std::optional<QString> m_error;
    std::optional<QJsonObject> m_resumen;
    AccesoPanel m_panel = AccesoPanel::ninguno;
    // Optional, so that no id value has to stand for "nobody is being edited".
    std::optional<qint64> m_editingId;

    QWidget *m_spinner;
    QWidget *m_errorRow;
    QLabel *m_errorText;
    QLabel *m_empty;
    QWidget *m_rows;
    QVBoxLayout *m_rowsLayout;
    QPushButton *m_agregar;
    QToolButton *m_roles;
    QWidget *m_panelSlot;
    QVBoxLayout *m_panelLayout;
    // Becomes null when the panel is destroyed, so memberPanel() can return null and callers have
    // to check.
    QPointer<InvitarUsuarioPanel> m_memberPanel;
    QPointer<RolesAppScreen> m_rolesView;
};
