#pragma once

#include "features/finance/ejecutora_scope.h"
#include "features/general/periodo_filtro_utils.h"
#include "features/modules/resultados/domain/rentabilidad_periodo_loader.h"
#include "features/modules/resultados/domain/rentabilidad_vista_reglas.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class EconomicosController;
class EgresosPeriodoCache;
class EjecutorasController;
class GastosEventualesApi;
class FinanzasPeriodoStore;
class PermissionsNotifier;
class ServiciosController;

// What the profitability content draws, computed once per build.
struct RentabilidadFiguras
{
    enum class Estado { Esperando, Error, Contenido, Vacio };

    QList<Servicio> servicios;
    QList<RentabilidadViajeResult> items;
    QList<RentabilidadViajeResult> itemsVista;
    Decimal fleteEnVista;
    std::optional<RentabilidadPeriodoSnapshot> snapshot;
    std::optional<RentabilidadViajeResult> resumen;
    QList<EjecutoraOpcion> opciones;
    QHash<qint64, QString> nombresEjecutoras;
    QStringList mesesSeleccionados;
    // Above the content when the fiscal context misses sources.
    QString notaFaltantes;
    QString errorServicios;
    Estado estado = Estado::Esperando;
};

// The profitability screen's state without widgets: the month and unit in
// view, one fiscal load at a time keyed by months, unit and rights, and the
// figures of each build.
class ResultadosRentabilidadState : public QObject
{
    Q_OBJECT
public:
    static QString scope() { return QStringLiteral("resultados_rentabilidad"); }

    struct Fuentes
    {
        ServiciosController &servicios;
        EjecutorasController *ejecutoras = nullptr;
        EconomicosController *economicos = nullptr;
        const PermissionsNotifier *permisos = nullptr;
        FinanzasPeriodoStore *periodos = nullptr;
        EgresosPeriodoCache *egresos = nullptr;
        std::function<RentabilidadPeriodoLoader()> loader;
        // The recurring expense lines an open row of the operative table loads.
        GastosEventualesApi *gastos = nullptr;
    };

    explicit ResultadosRentabilidadState(Fuentes fuentes, QObject *parent = nullptr);
    ~ResultadosRentabilidadState() override;

    // Keys.
    QString periodoKey() const;
    QString cargaKey() const;
    QString alcanceFirma() const;

    MesesSeleccion mesesFiltro() const;
    QString mesFiltroFiscal() const;
    QStringList mesesFiscalACargar() const;
    EjecutorasPermitidas alcanceEjecutorasParaCarga() const;

    const std::optional<qint64> &ejecutoraSeleccionada() const { return m_ejecutora; }
    // Empties the snapshots and forces a load of the new scope.
    void seleccionarEjecutora(std::optional<qint64> id);
    const QString &busqueda() const { return m_busqueda; }
    // Filters on the next build; reloads nothing.
    void setBusqueda(const QString &texto);
    void setMeses(const MesesSeleccion &meses);

    GastosEventualesApi *gastosApi() const { return m_f.gastos; }
    EconomicosController *economicos() const { return m_f.economicos; }

    bool cargandoFiscal() const { return m_cargandoFiscal; }
    const SnapshotsPorPeriodo &snapshots() const { return m_snapshots; }
    const std::optional<QString> &cargaFiscalKeyCargada() const { return m_cargaKeyCargada; }
    // The last failed load's words, for the log.
    const QString &ultimoError() const { return m_ultimoError; }

    bool contextoFiscalListo(const QList<Servicio> &servicios) const;
    bool esperandoFiscalDelMes() const;
    std::optional<RentabilidadPeriodoSnapshot> snapshotFiscalParaVista() const;

    // The figures of a build; follows the rights and schedules, after the
    // current frame, the load a build finds missing.
    RentabilidadFiguras construir();
    // At most one load; a request while one runs is dropped (the check after
    // the next build catches up).
    QCoro::Task<void> recargarContextoFiscal(QList<Servicio> servicios, bool forceRefresh = false);
    // Drops the loaded months' cached snapshots, reloads services and context.
    QCoro::Task<void> refrescar();

signals:
    void changed();

private:
    RentabilidadPeriodoLoader &loader();
    QList<Servicio> serviciosActivos() const;
    QList<Servicio> serviciosDeAlcance(const QList<Servicio> &servicios) const;
    QList<Servicio> serviciosDelMes(const QList<Servicio> &servicios) const;
    QList<RentabilidadViajeResult> filtrarPorBusqueda(const QList<RentabilidadViajeResult> &items) const;
    void sincronizarAlcance(const QList<Servicio> &servicios);
    void invalidarMesesCargados();
    void enriquecerRentaEnSegundoPlano(const QString &clave, const QStringList &periodos);
    QCoro::Task<void> enriquecer(QString clave, QList<RentabilidadPeriodoSnapshot> picked);
    void despuesDelFrame(std::function<void()> f);
    void periodoCambio();

    Fuentes m_f;
    std::optional<RentabilidadPeriodoLoader> m_loader;
    QString m_busqueda;
    std::optional<qint64> m_ejecutora;
    bool m_cargandoFiscal = false;
    SnapshotsPorPeriodo m_snapshots;
    std::optional<QString> m_cargaKeyCargada;
    std::optional<QString> m_ultimoPeriodoKey;
    std::optional<QString> m_alcanceFirma;
    QString m_ultimoError;
};
