#pragma once

#include "features/modules/empresa/api/roles_api.h"
#include "features/modules/empresa/ui/roles_ui_catalog.h"
#include "features/modules/empresa/ui/widgets/acceso_ui_parts.h"

#include <QJsonObject>
#include <QList>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>

class ModuleMasterSheetSaveButton;
class ModulosAccessSelector;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;
template<typename T>
class ModuleSheet;

// The form of one role: its name (new roles only), the right to confirm and
// the screens it grants, with save and delete.
class RolEditorSheet : public QWidget
{
    Q_OBJECT
public:
    static constexpr int maxNombre = 50;

    // `close` gets true after a create, update or delete, none on "Cancelar".
    RolEditorSheet(acceso_ui::Conexion conexion, std::optional<QJsonObject> rol, QList<QJsonObject> catalogo,
                   QList<RolPreset> presets, std::function<void(std::optional<bool>)> close,
                   QWidget *parent = nullptr);
    ~RolEditorSheet() override;

    // ASCII letters, digits, "_", blanks and "-" only, cut at 50.
    static QString limpiarNombre(const QString &text);

    const QStringList &modulos() const { return m_modulos; }
    bool puedeConfirmar() const { return m_puedeConfirmar; }
    bool saving() const { return m_saving; }
    bool esNuevo() const { return !m_rol.has_value(); }

    void aplicarPreset(const RolPreset &preset);
    void guardar();
    void eliminar();

    QLabel *titleLabel() const { return m_title; }
    QLineEdit *nameField() const { return m_name; }
    QCheckBox *confirmSwitch() const { return m_confirm; }
    ModulosAccessSelector *selector() const { return m_selector; }
    QPushButton *cancelButton() const { return m_cancel; }
    ModuleMasterSheetSaveButton *saveButton() const { return m_save; }
    QPushButton *deleteButton() const { return m_delete; }
    QToolButton *presetButton() const { return m_presets; }
    QLabel *systemLine() const { return m_systemLine; }

signals:
    void savingChanged(bool saving);

private:
    QCoro::Task<void> runGuardar();
    QCoro::Task<void> runEliminar(qint64 idRol);
    QCoro::Task<void> runEscritura(std::function<QCoro::Task<QJsonObject>()> call, QString exito);
    void setSaving(bool saving);

    RolesApi m_api;
    std::optional<QJsonObject> m_rol;
    QList<RolPreset> m_presetsList;
    std::function<void(std::optional<bool>)> m_close;
    QStringList m_modulos;
    bool m_puedeConfirmar = false;
    bool m_saving = false;

    QLabel *m_title;
    QToolButton *m_presets = nullptr;
    QLabel *m_systemLine = nullptr;
    QLineEdit *m_name = nullptr;
    QCheckBox *m_confirm;
    ModulosAccessSelector *m_selector;
    QPushButton *m_cancel = nullptr;
    ModuleMasterSheetSaveButton *m_save;
    QPushButton *m_delete = nullptr;
};

// Opens the editor in a module sheet without waiting: `done` gets true when
// the role was created, updated or deleted, none otherwise.
ModuleSheet<bool> *showRolEditorSheet(QWidget *context, const acceso_ui::Conexion &conexion,
                                      const QList<QJsonObject> &catalogo, const QList<RolPreset> &presets,
                                      const std::optional<QJsonObject> &rol,
                                      std::function<void(std::optional<bool>)> done);
