#pragma once

#include "features/general/record_list_model.h"
#include "features/general/ui/record_list_screen.h"
#include "features/modules/planillas/models/planillas_modelos.h"

#include <functional>
#include <memory>

class PlanillasController;
class QListView;
class QPushButton;
class QTableView;

// The rows of the workers tab: the table's eleven columns, then the card.
class TrabajadoresListModel : public RecordListModel<TrabajadorPlanilla>
{
public:
    enum Column { Abrir, Tipo, Documento, Nombre, Modalidad, Ingreso, Regimen, Afp, Seguro, Remuneracion, Activo, Card, Columns };

    TrabajadoresListModel(const RecordListSourceOf<TrabajadorPlanilla> &source, QWidget *context);
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

protected:
    QVariant cellData(const TrabajadorPlanilla &t, int column, int role) const override;

private:
    QPointer<QWidget> m_context;
};

// The "Personas" tab: the register held by the controller, narrowed locally
// by the search text, as cards below 800 px and as the table from 800 px.
// It never reloads by itself: retry, the refresh key and the two filter menus do.
class TabTrabajadores : public RecordListScreen
{
    Q_OBJECT
public:
    static constexpr int tablaDesde = 800;

    TabTrabajadores(PlanillasController &controller, std::function<void(const TrabajadorPlanilla &)> editar,
                    QWidget *parent = nullptr);
    ~TabTrabajadores() override;

    TrabajadoresListModel *model() const { return m_model; }
    QTableView *tabla() const { return m_tabla; }
    QListView *tarjetas() const { return m_tarjetas; }
    QPushButton *menuActivos() const { return m_activos; }
    QPushButton *menuModalidad() const { return m_modalidad; }
    QWidget *toolbar() const { return m_toolbar; }

protected:
    bool listLoading() const override;
    std::optional<QString> listError() const override;
    QString listSearch() const override;
    void setListSearch(const QString &text) override;
    void reloadList(bool force) override;
    EmptyState emptyState(bool searching) const override;
    bool loadingStateShown() const override;
    void syncRows() override;
    void afterFirstFrame() override {}
    void resizeEvent(QResizeEvent *event) override;

private:
    void reflejar();
    // The menus' sizes follow the window's width.
    void medirMenus();
    void abrirFila(const QModelIndex &index);

    PlanillasController &m_controller;
    std::function<void(const TrabajadorPlanilla &)> m_editar;
    std::unique_ptr<RecordListSourceOf<TrabajadorPlanilla>> m_source;
    TrabajadoresListModel *m_model = nullptr;
    QTableView *m_tabla = nullptr;
    QListView *m_tarjetas = nullptr;
    QWidget *m_toolbar = nullptr;
    QPushButton *m_activos = nullptr;
    QPushButton *m_modalidad = nullptr;
};
