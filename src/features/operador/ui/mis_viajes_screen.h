#pragma once

#include "core/api/api_client.h"
#include "features/general/periodo_filtro_utils.h"
#include "features/operador/models/inicio_operador.h"

#include <QWidget>

#include <chrono>
#include <memory>
#include <optional>

class CircularProgressIndicator;
class InicioCombustibleCard;
class InicioMetricas;
class OperadorPeriodoButton;
class OperadorViajesApi;
class ProductividadTimelineComparativo;
class QLabel;
class QPushButton;
class QScrollArea;
class QStackedLayout;

struct MisViajesDeps
{
    QString baseUrl;
    TokenProvider getToken;
    OrgIdProvider getOrgId;
    std::chrono::milliseconds deadline{25000};
};

// The operator home: trips, days on the road and weight of the chosen months,
// the period button, the trips' timeline and six months of fuel. It loads
// after its first frame, on a change of months, on F5 or the refresh button,
// and when the program comes back from the background.
class MisViajesScreen : public QWidget
{
    Q_OBJECT
public:
    explicit MisViajesScreen(MisViajesDeps deps, QWidget *parent = nullptr);
    ~MisViajesScreen() override;

    const MesesSeleccion &meses() const { return m_meses; }
    QString mesAncla() const;
    // Months chosen in the picker; restarts both loads.
    void elegirMeses(const MesesSeleccion &meses);
    // Restarts both loads (pull-to-refresh, F5, foreground).
    void recargar();

    // What the screen shows, for its readers and tests.
    bool cargando() const;
    bool fallo() const;
    QString textoEstado() const;
    InicioMetricas *metricas() const { return m_metricas; }
    OperadorPeriodoButton *periodoButton() const { return m_periodo; }
    ProductividadTimelineComparativo *timeline() const { return m_timeline; }
    InicioCombustibleCard *combustibleCard() const { return m_combustible; }
    QLabel *combustibleNota() const { return m_combustibleNota; }
    bool combustibleCargando() const;
    QPushButton *refreshButton() const { return m_refresh; }
    quint64 generation() const { return m_generation; }

signals:
    // Both loads of a generation have ended.
    void cargaTerminada();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void abrirSelector();
    void cargarTodo();
    QCoro::Task<void> cargar(quint64 generation);
    QCoro::Task<void> cargarCombustible(quint64 generation);
    void mostrarInicio(const InicioOperador &datos);
    void mostrarCombustible(const CombustibleInicio &datos);
    void terminarUna(quint64 generation);
    void alCambiarEstado(Qt::ApplicationState state);

    std::unique_ptr<OperadorViajesApi> m_api;
    MesesSeleccion m_meses;
    quint64 m_generation = 0;
    int m_pendientes = 0;
    bool m_shown = false;
    Qt::ApplicationState m_estado = Qt::ApplicationActive;

    QStackedLayout *m_estados = nullptr;
    CircularProgressIndicator *m_progreso = nullptr;
    QLabel *m_error = nullptr;
    QScrollArea *m_scroll = nullptr;
    QPushButton *m_refresh = nullptr;
    InicioMetricas *m_metricas = nullptr;
    OperadorPeriodoButton *m_periodo = nullptr;
    ProductividadTimelineComparativo *m_timeline = nullptr;
    QLabel *m_sinViajes = nullptr;
    QWidget *m_combustibleCaja = nullptr;
    QStackedLayout *m_combustibleEstados = nullptr;
    InicioCombustibleCard *m_combustible = nullptr;
    QLabel *m_combustibleNota = nullptr;
};
