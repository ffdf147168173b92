#pragma once

#include "features/modules/empresa/api/roles_api.h"
#include "features/modules/empresa/ui/widgets/acceso_ui_parts.h"
#include "widgets/module_sheets.h"

#include <QJsonObject>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QStackedWidget;
class QVBoxLayout;
template<typename T>
class ModuleSheet;

// The roles panel of the members section: two counters and one tile per
// role; a tap opens the role editor.
class RolesAppScreen : public QWidget
{
    Q_OBJECT
public:
    RolesAppScreen(acceso_ui::Conexion conexion, std::function<void()> onChanged, QWidget *parent = nullptr);
    ~RolesAppScreen() override;

    // Never throws; also "Reintentar".
    QCoro::Task<void> load();
    // The editor for a role, or for a new one.
    void openEditor(const std::optional<QJsonObject> &rol = std::nullopt);

    bool loading() const { return m_loading; }
    const std::optional<QString> &error() const { return m_error; }
    QList<QJsonObject> roles() const;
    QList<QJsonObject> catalogo() const;
    ModuleSheet<bool> *openSheet() const { return m_sheet; }

    static QString tileSubtitle(const QJsonObject &rol);

signals:
    void stateChanged();

private:
    QCoro::Task<void> reloadAndNotify();
    void refresh();
    void rebuildContent();

    acceso_ui::Conexion m_conexion;
    RolesApi m_api;
    std::function<void()> m_onChanged;
    bool m_loading = true;
    std::optional<QString> m_error;
    std::optional<QJsonObject> m_response;
    QPointer<ModuleSheet<bool>> m_sheet;

    QStackedWidget *m_pages;
    QLabel *m_errorText;
    QWidget *m_content;
    QVBoxLayout *m_contentLayout;
};
