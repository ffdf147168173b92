#pragma once

#include "core/async/alive_guard.h"
#include "features/general/periodo_filtro_utils.h"
#include "features/modules/resultados/domain/egresos_vista.h"
#include "features/modules/resultados/domain/rentabilidad_periodo_loader.h"

#include <QObject>
#include <QString>
#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

class ContabilidadRepository;
class EconomicosController;
class EgresosPeriodoCache;
class EjecutorasController;
class FinanzasPeriodoStore;
class PagosRepository;
class PermissionsNotifier;
class PersonalRepository;
class PlanillasRepository;
class ResultadosRepository;
class ServiciosController;
struct Ejecutora;

// One entry of the unit drop-down.
struct EjecutoraItem
{
    qint64 id = 0;
    QString label;

    bool operator==(const EjecutoraItem &) const = default;
};

// One item per unit: its trimmed name, or "Ejecutora <id>"; by lower-cased label.
QList<EjecutoraItem> ejecutorasDesdeCatalogo(const QList<Ejecutora> &unidades);
// The first unit with the id: its trimmed name when not empty, else "Ejecutora <id>".
QString labelEjecutora(const QList<Ejecutora> &unidades, qint64 id);

// The "Egresos" screen's state without widgets: the months and unit in view,
// one current load numbered by `loadSeq` (an older one stops at its next
// check and writes nothing), the record of the last finished load, the two
// filters and the search, and the view built from them.
class ResultadosGastosState : public QObject
{
    Q_OBJECT
public:
    static QString scope() { return QStringLiteral("resultados_carga_fiscal"); }

    struct Fuentes
    {
        ServiciosController &servicios;
        EjecutorasController *ejecutoras = nullptr;
        EconomicosController *economicos = nullptr;
        const PermissionsNotifier *permisos = nullptr;
        FinanzasPeriodoStore *periodos = nullptr;
        EgresosPeriodoCache &egresos;
        PagosRepository &pagos;
        ContabilidadRepository &contabilidad;
        PersonalRepository &personal;
        PlanillasRepository &planillas;
        ResultadosRepository &resultados;
        std::function<RentabilidadPeriodoLoader()> loader;
    };

    explicit ResultadosGastosState(Fuentes fuentes, QObject *parent = nullptr);
    ~ResultadosGastosState() override;

    MesesSeleccion mesesFiltro() const;
    QString periodoKey() const;
    // "cargando" until the rights are known.
    QString alcanceFirma() const;

    // The load; nothing loads while the rights are unknown.
    QCoro::Task<void> cargar();
    // After the first frame: the first load.
    void iniciar();

    bool loading() const { return m_loading; }
    const std::optional<QString> &error() const { return m_error; }
    const std::shared_ptr<const GastosRawCache> &rawCache() const { return m_raw; }
    int loadSeq() const { return *m_loadSeq; }

    const std::optional<qint64> &idEjecutora() const { return m_idEjecutora; }
    FiltroTipoGasto filtroTipo() const { return m_filtroTipo; }
    FiltroAmbitoEgreso filtroAmbito() const { return m_filtroAmbito; }
    const QString &busqueda() const { return m_busqueda; }

    // Reload.
    void seleccionarEjecutora(std::optional<qint64> id);
    // Rebuild only.
    void setFiltroTipo(FiltroTipoGasto filtro);
    void setFiltroAmbito(FiltroAmbitoEgreso filtro);
    void limpiarFiltros();
    void setBusqueda(const QString &texto);

    // The units the drop-down offers: the active ones, a restricted user's only.
    QList<EjecutoraItem> ejecutorasItems() const;
    const CatalogoEconomicos &catalogo() const;
    // The view of the record under the filters; none without a record.
    const std::optional<GastosData> &vista() const { return m_vista; }
    // Its scopes after the scope filter and the search.
    const QList<AmbitoEgresoTotales> &ambitosVisibles() const { return m_visibles; }
    // The two donuts of the view, made once per build (a keystroke reuses them).
    const EgresosKpiDonuts &kpiDonuts(const EgresosKpiColores &colores) const;
    // Bumped by every build of the view (a load, a filter, the catalogue).
    int vistaGeneracion() const { return m_vistaGeneracion; }
    // What a build corrects after its frame: a unit no longer offered, the
    // administrative filter under a unit.
    void corregirTrasConstruir();

signals:
    void changed();

private:
    struct Carga;
    QCoro::Task<std::optional<GastosRawCache>> cargarDatos(AliveGuard alive, int n);
    QCoro::Task<EgresosPeriodoContext> cargarMes(QString periodo, CatalogoEconomicos catalogo, bool fiscal,
                                                 QList<Servicio> servicios, std::optional<qint64> idEjecutora,
                                                 Carga *carga);
    void periodoCambio();
    void permisosCambio();
    void catalogoCambio();
    void reconstruir();
    void refiltrar();
    void despuesDelFrame(std::function<void()> f);
    QList<Servicio> serviciosActivos() const;

    Fuentes m_f;
    QString m_periodoKey;
    QString m_busqueda;
    std::optional<qint64> m_idEjecutora;
    FiltroTipoGasto m_filtroTipo = FiltroTipoGasto::todo;
    FiltroAmbitoEgreso m_filtroAmbito = FiltroAmbitoEgreso::todo;
    bool m_loading = true;
    std::optional<QString> m_error;
    std::shared_ptr<const GastosRawCache> m_raw;
    // Shared with the loads' frames: they read it after a wait without touching the state.
    std::shared_ptr<int> m_loadSeq = std::make_shared<int>(0);
    // The rights the last load started under.
    std::optional<QString> m_firmaCargada;
    bool m_iniciado = false;

    mutable std::optional<CatalogoEconomicos> m_catalogo;
    std::optional<GastosData> m_vista;
    EgresosBusqueda m_busquedaIndice;
    QList<AmbitoEgresoTotales> m_visibles;
    int m_vistaGeneracion = 0;
    mutable std::optional<std::pair<EgresosKpiColores, EgresosKpiDonuts>> m_kpi;
};
