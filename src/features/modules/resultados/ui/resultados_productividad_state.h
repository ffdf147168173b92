#pragma once

#include "features/general/periodo_filtro_utils.h"
#include "features/modules/resultados/domain/productividad_ventanas_carga.h"
#include "features/modules/resultados/domain/rentabilidad_vista_reglas.h"

#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QString>
#include <qcoro/qcorotask.h>

#include <optional>

class EjecutorasController;
class FinanzasPeriodoStore;
class PermissionsNotifier;
class ResultadosRepository;
class ServiciosController;

// What the productivity screen draws, computed once per build.
struct ProductividadFiguras
{
    enum class Estado { Esperando, Error, Contenido, Vacio };

    // The visible services (months, unit, search) and their KPIs.
    QList<Servicio> visibles;
    ProductividadStats stats;
    // The windows joined with their visible services, newest work start first.
    QList<ProductividadSecuenciaItem> filas;
    QHash<qint64, QString> nombresEjecutoras;
    QList<EjecutoraOpcion> opciones;
    QDateTime rangoDesde;
    QDateTime rangoHasta;
    QString errorServicios;
    // A window load runs (the timeline shows a spinner while it has no rows).
    bool cargando = false;
    Estado estado = Estado::Esperando;
};

// The productivity screen's state without widgets: the month and unit in
// view, the search, the windows on display and the one load whose key is
// in flight. A load's key is the months and unit, and the user's rights, so
// windows read under older rights are never shown; nothing loads before the
// rights are known.
class ResultadosProductividadState : public QObject
{
    Q_OBJECT
public:
    static QString scope() { return QStringLiteral("resultados_productividad"); }

    struct Fuentes
    {
        ServiciosController &servicios;
        ResultadosRepository &resultados;
        EjecutorasController *ejecutoras = nullptr;
        const PermissionsNotifier *permisos = nullptr;
        FinanzasPeriodoStore *periodos = nullptr;
    };

    explicit ResultadosProductividadState(Fuentes fuentes, QObject *parent = nullptr);
    ~ResultadosProductividadState() override;

    MesesSeleccion mesesFiltro() const;
    // The months and unit ("2025-01,2025-02|7") and the rights' signature.
    QString requestKey() const;
    const std::optional<QString> &loadedKey() const { return m_loadedKey; }
    const std::optional<QString> &inFlightKey() const { return m_inFlightKey; }
    bool cargando() const { return m_cargando; }
    const QList<ProductividadVentana> &ventanas() const { return m_ventanas; }

    const std::optional<qint64> &ejecutoraSeleccionada() const { return m_ejecutora; }
    // Clears the windows on display and loads the new unit's.
    void seleccionarEjecutora(std::optional<qint64> id);
    // Filters on the next build; loads nothing.
    void setBusqueda(const QString &texto);
    const QString &busqueda() const { return m_busqueda; }
    // The picker's choice: stored, the windows and range cleared, loaded again.
    void aplicarPeriodo(const MesesSeleccion &meses);

    // The figures of a build; schedules, after the current frame, the load
    // whose key differs from the one on display.
    ProductividadFiguras construir();
    // Loads the windows of the months and unit in view, unless that key is
    // on display or in flight.
    QCoro::Task<void> cargar();
    // The refresh key: the services again (forced), then the windows.
    QCoro::Task<void> refrescar();

signals:
    void changed();

private:
    QList<Servicio> serviciosPermitidos() const;
    QList<Servicio> listaDeCarga(const QList<Servicio> &permitidos) const;
    QString firmaDerechos() const;
    bool esperandoServicios() const;
    void relanzar();
    void despuesDelFrame(std::function<void()> f);

    Fuentes m_f;
    QString m_busqueda;
    std::optional<qint64> m_ejecutora;
    std::optional<QDateTime> m_rangoDesde;
    std::optional<QDateTime> m_rangoHasta;
    QList<ProductividadVentana> m_ventanas;
    bool m_cargando = false;
    std::optional<QString> m_loadedKey;
    std::optional<QString> m_inFlightKey;
    bool m_cargaPedida = false;
};
