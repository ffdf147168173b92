#pragma once

#include "features/modules/finanzas/ui/month_list_screen.h"
#include "features/modules/resultados/ui/resultados_productividad_state.h"

#include <memory>

class ExpandableSearchToolbar;
class ProductividadTablaView;
class ProductividadFilasModel;
class ProductividadResumen;
class ProductividadTimelineComparativo;
class ElidedComboBox;
class RecordListModelBase;
class QLabel;
class QListView;
class QScrollArea;
class ShellVariantNotifier;

// The results module "Productividad": for the chosen months and executing
// unit, three KPIs, the comparative timeline of the windows and one card per
// service. Draws ResultadosProductividadState; the states are the record
// list's pages, F5 reloads the services and then the windows.
class ResultadosProductividadScreen : public MonthListScreen
{
    Q_OBJECT
public:
    ResultadosProductividadScreen(ResultadosProductividadState::Fuentes fuentes, ShellVariantNotifier *shellVariant,
                                  QWidget *parent = nullptr);
    ~ResultadosProductividadScreen() override;

    ResultadosProductividadState &state() const { return *m_state; }
    const ProductividadFiguras &figuras() const { return m_figuras; }

    // Parts the tests and snapshots reach.
    ElidedComboBox *selectorEjecutora() const { return m_selector; }
    // The KPI summary: a row of three 132 px cards from 980 px, else a 104 px strip.
    QWidget *resumen() const;
    ProductividadTimelineComparativo *timeline() const { return m_timeline; }
    QWidget *timelineEspera() const { return m_timelineEspera; }
    QListView *tabla() const;
    // The cards' rows, by service id.
    RecordListModelBase *filas() const;
    QScrollArea *contenido() const { return m_contenido; }
    // Taps the card of a row: it opens, and any other closes; the open one closes.
    void tocarFila(int row);
    std::optional<qint64> filaAbierta() const;

protected:
    bool listLoading() const override;
    std::optional<QString> listError() const override;
    QString listSearch() const override;
    void setListSearch(const QString &text) override;
    void reloadList(bool force) override;
    EmptyState emptyState(bool searching) const override;
    bool loadingStateShown() const override;
    int listRowCount() const override;
    void afterFirstFrame() override;
    void widthChanged() override;
    bool guardarPeriodo(const MesesSeleccion &meses) override;

private:
    void construir(ShellVariantNotifier *shellVariant);
    void construirEstados();
    void pedirReflejo();
    void reflejar();
    void llenarSelector();
    void ajustarAncho();

    std::unique_ptr<ResultadosProductividadState> m_state;
    ServiciosController *m_servicios = nullptr;
    ProductividadFiguras m_figuras;
    ElidedComboBox *m_selector = nullptr;
    QWidget *m_acciones = nullptr;
    PeriodoFiltroButton *m_periodoBoton = nullptr;
    QScrollArea *m_contenido = nullptr;
    ProductividadResumen *m_resumen = nullptr;
    ProductividadTimelineComparativo *m_timeline = nullptr;
    QWidget *m_timelineEspera = nullptr;
    QWidget *m_cabeceraTabla = nullptr;
    QLabel *m_cabeceraEstado = nullptr;
    QLabel *m_cabeceraEstadoIcono = nullptr;
    QLabel *m_cabeceraDuracion = nullptr;
    ProductividadTablaView *m_tabla = nullptr;
    ProductividadFilasModel *m_modelo = nullptr;
    bool m_reflejando = false;
    bool m_pendiente = false;
};
