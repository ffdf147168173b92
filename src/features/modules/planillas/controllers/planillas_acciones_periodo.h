#pragma once

#include "core/api/issue_once.h"
#include "features/modules/planillas/controllers/planillas_controller.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <optional>

// The month's two creates as the payroll screen offers them: generating
// the run ("Generar planilla", "Recalcular") and closing it ("Cerrar y
// pasar a Pagos"). Each goes through the controller's issue-once routine;
// this keeps the action closed from the send until its outcome is known and
// holds the text of the last outcome that was not a success: the service's
// refusal, "not issued" (offered again), or "unknown" (closed, with
// comprobarDeNuevo()). A success is handed back for the toast.
class PlanillasAccionesPeriodo : public QObject
{
    Q_OBJECT
public:
    enum class Accion { generar, cerrar };

    explicit PlanillasAccionesPeriodo(PlanillasController &controller, QObject *parent = nullptr);

    // Whether the action may be started now: nothing running, no unknown
    // outcome of it, and (generating) the controller not generating.
    bool abierta(Accion accion) const;
    bool enCurso() const { return m_enCurso.has_value(); }
    // The last outcome's text (none after a success or for another month).
    const std::optional<QString> &aviso() const { return m_aviso; }
    // The outcome of this action is unknown: "Comprobar de nuevo".
    bool porComprobar() const { return m_desconocida.has_value(); }
    std::optional<Accion> accionPorComprobar() const { return m_desconocida; }

    // The success text when the service has it; none otherwise (aviso() says why).
    QCoro::Task<std::optional<QString>> generar(QString periodo);
    QCoro::Task<std::optional<QString>> cerrar(QString periodo);
    // One more look for the unknown outcome.
    QCoro::Task<std::optional<QString>> comprobarDeNuevo();
    // Another month in view: the texts of the last one go.
    void setPeriodo(const std::optional<QString> &periodo);

    static QString textoCierre() { return QStringLiteral("Período cerrado · obligaciones en Por pagar"); }

signals:
    void changed();

private:
    template<typename Record>
    QCoro::Task<std::optional<QString>> correr(Accion accion, QString periodo,
                                               std::function<QCoro::Task<IssueResult<Record>>()> envio);
    template<typename Record>
    std::optional<QString> aplicar(Accion accion, const QString &periodo, IssueResult<Record> result);
    QString textoExito(Accion accion, const std::optional<QJsonObject> &respuesta) const;

    PlanillasController &m_controller;
    std::optional<Accion> m_enCurso;
    std::optional<QString> m_aviso;
    std::optional<QString> m_periodo;
    std::optional<Accion> m_desconocida;
    QString m_periodoDesconocido;
    std::function<QCoro::Task<std::optional<QString>>()> m_comprobar;
};
