#pragma once

#include "core/api/issue_once.h"
#include "core/api/operation.h"
#include "features/modules/planillas/controllers/planillas_controller.h"
#include "features/modules/planillas/models/novedades_mes_envio.h"

#include <QJsonObject>
#include <QObject>
#include <QString>

#include <optional>

// The open line of the month's table and its three detail records. The
// line is held by its worker (`id_trabajador`): when the month's lines come
// back it is found again. A reload that the card's own flow causes (saving
// the month's changes, attaching or removing the document) keeps it open;
// any other reload of the month closes it. Each detail load is tagged with
// the worker it was asked for: an answer for a line no longer open is dropped.
class PlanillaDetalleLinea : public QObject
{
    Q_OBJECT
public:
    explicit PlanillaDetalleLinea(PlanillasController &controller, QObject *parent = nullptr);

    void setContexto(const QString &periodo, bool cerrado);
    const QString &periodo() const { return m_periodo; }
    bool cerrado() const { return m_cerrado; }

    const std::optional<MovimientoPlanilla> &seleccionada() const { return m_linea; }
    bool cargando() const { return m_cargando; }
    const std::optional<QString> &error() const { return m_error; }
    const std::optional<QJsonObject> &detalle() const { return m_detalle; }
    const std::optional<DetalleTecnicoPlanilla> &tecnico() const { return m_tecnico; }
    const std::optional<CambiosMesPlanilla> &cambios() const { return m_cambios; }
    // Loads that ended with the records stored, so views know when to rebuild.
    quint64 cargasTerminadas() const { return m_cargasTerminadas; }
    bool actualizandoAsignacion() const { return m_asignando; }
    bool sustentoEnCurso() const { return m_sustentoEnCurso; }
    // The attach's answer was lost: the bar says so and offers the attach again.
    const std::optional<QString> &avisoSustento() const { return m_avisoSustento; }

    // Opens a line: its records dropped, the three read at once.
    void abrir(const MovimientoPlanilla &linea);
    void cerrar();
    // The three reads of the open line; a failure keeps what was there.
    QCoro::Task<void> cargar();
    // The lines now shown: the same worker's new line replaces the open one.
    void lineasNuevas(const QList<MovimientoPlanilla> &lineas);

    // The family allowance of the open line's worker; a failure reaches the caller.
    QCoro::Task<void> actualizarAsignacion(bool asignacion);
    // Saves the month's changes, recalculates the month, opens the worker's
    // new line, says so and reads its detail again. Failures reach the caller.
    QCoro::Task<void> guardarYRecalcular(NovedadesMesEnvio novedades);
    // Attaches the line's document (sent once, never looked up) and removes it.
    QCoro::Task<OperationOutcome<IssueResult<QJsonObject>>> adjuntar(QByteArray bytes, QString nombre);
    QCoro::Task<OperationOutcome<void>> quitar();

    static QString textoGuardado() { return QStringLiteral("Datos guardados y planilla recalculada"); }

signals:
    void changed();
    // A success the screen shows as a toast.
    void exito(const QString &texto);

private:
    // While one runs, the month's reloads keep the line open.
    struct FlujoPropio
    {
        FlujoPropio(PlanillaDetalleLinea &d, AliveGuard a) : detalle(d), alive(std::move(a)) { ++detalle.m_flujos; }
        ~FlujoPropio()
        {
            if (alive)
                --detalle.m_flujos;
        }
        PlanillaDetalleLinea &detalle;
        AliveGuard alive;
    };
    void seguirControlador();
    void reseleccionarDesde(const QList<MovimientoPlanilla> &lineas);

    PlanillasController &m_controller;
    QString m_periodo;
    bool m_cerrado = false;
    std::optional<MovimientoPlanilla> m_linea;
    bool m_cargando = false;
    std::optional<QString> m_error;
    std::optional<QJsonObject> m_detalle;
    std::optional<DetalleTecnicoPlanilla> m_tecnico;
    std::optional<CambiosMesPlanilla> m_cambios;
    bool m_asignando = false;
    bool m_sustentoEnCurso = false;
    std::optional<QString> m_avisoSustento;
    quint64 m_genDetalle = 0;
    int m_flujos = 0;
    quint64 m_cargasTerminadas = 0;
    bool m_controladorCargaba = false;
};
