#pragma once

#include "features/modules/contabilidad/api/contabilidad_api.h"
#include "features/modules/contabilidad/repositories/contabilidad_repository.h"
#include "features/modules/declaraciones/controllers/sire_presentacion_controller.h"

#include "fake_service.h"
#include "manual_task.h"
#include "manual_timers.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>

#include <memory>

namespace declaraciones_test {

using namespace std::chrono_literals;

inline const QString kRaiz = QStringLiteral("/api/auth/contabilidad/sire/");

inline QByteArray compacto(const QJsonObject &o)
{
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

inline QJsonObject resumenCuadrado()
{
    return QJsonObject{{"cantidad_local", 5}, {"cantidad_ok", 5}};
}

// The SIRE filing of one period over a fake service: both books reconciled,
// in "propuesta", an accept that answers with an unfinished ticket, a ticket
// that reads finished and a register that answers well, until a test
// changes them. Each book's phase is what `fase` holds (or a 500 while
// `faseFalla` says so).
struct Presentacion
{
    Presentacion()
    {
        ContabilidadPlazos plazos;
        plazos.general = 300ms;
        plazos.largo = 300ms;
        TokenProvider getToken = []() -> QCoro::Task<QString> { co_return QStringLiteral("tok"); };
        OrgIdProvider getOrg = [] { return QStringLiteral("12"); };
        repo = std::make_unique<ContabilidadRepository>(
            std::make_unique<ContabilidadApi>(fake.baseUrl(), std::move(getToken), std::move(getOrg), plazos));
        for (const QString &libro : {QStringLiteral("compras"), QStringLiteral("ventas")}) {
            resumen[libro] = resumenCuadrado();
            fase[libro] = QJsonObject{{"fase", "propuesta"}};
            fake.on("GET", kRaiz + libro + "/conciliacion", [this, libro](const FakeRequest &) {
                return FakeResponse::json(200, compacto(QJsonObject{{"resumen", resumen.value(libro)},
                                                                    {"ultima_operacion", QJsonValue::Null},
                                                                    {"fase", fase.value(libro)}}));
            });
            fake.on("GET", kRaiz + libro + "/propuesta", FakeResponse::json(200, R"({"items":[]})"));
            fake.on("GET", kRaiz + libro + "/conciliacion/cierre", FakeResponse::json(200, R"({"cerrado":false})"));
            fake.on("GET", kRaiz + libro + "/fase", [this, libro](const FakeRequest &) {
                if (faseFalla.value(libro))
                    return FakeResponse::json(500, R"({"detail":"fase no disponible"})");
                return FakeResponse::json(200, compacto(fase.value(libro)));
            });
            fake.on("POST", kRaiz + libro + "/conciliacion/aceptar",
                    FakeResponse::json(200, compacto(QJsonObject{{"operacion", "aceptar"},
                                                                 {"ticket_id", "T-" + libro},
                                                                 {"estado_ticket", "EN PROCESO"}})));
            fake.on("POST", kRaiz + libro + "/conciliacion/registrar-preliminar",
                    FakeResponse::json(200, R"({"operacion":"registrar_preliminar"})"));
            fake.on("GET", kRaiz + "tickets/T-" + libro, FakeResponse::json(200, R"({"estado_ticket":" TERMINADO "})"));
        }
        ctrl = std::make_unique<SirePresentacionController>(*repo, QStringLiteral("202603"));
        QObject::connect(ctrl.get(), &SirePresentacionController::aviso, ctrl.get(),
                         [this](SirePresentacionAviso tipo, const QString &texto) {
                             avisos.append({tipo, texto});
                             // The run's own words, before the refresh it started answers.
                             descripcionAlAvisar = {ctrl->desEstadoSunatEn(false), ctrl->desEstadoSunatEn(true)};
                         });
    }

    // Runs a task of the controller on manual time to its end.
    template<typename T>
    bool correr(QCoro::Task<T> task, std::chrono::milliseconds paso = 1s, int pasos = 200)
    {
        auto w = test_support::startWatched(std::move(task));
        const bool fin = test_support::driveOnManualTime(time, w, paso, pasos);
        // What the run started without waiting (the phase refresh) settles too.
        test_support::runEventsUntilDoneOrWaiting(time, [this] { return !ctrl->refrescandoFases(); });
        return fin && !w->error;
    }

    bool cargar() { return correr(ctrl->cargar()); }

    int cuantos(const QByteArray &method, const QString &rutaTrasRaiz) const
    {
        int n = 0;
        for (const FakeRequest &r : fake.requests())
            if (r.method == method && r.path == kRaiz + rutaTrasRaiz)
                ++n;
        return n;
    }

    QStringList avisosDe(SirePresentacionAviso tipo) const
    {
        QStringList out;
        for (const auto &[t, texto] : avisos)
            if (t == tipo)
                out << texto;
        return out;
    }

    test_support::ManualTime time;
    FakeService fake;
    std::unique_ptr<ContabilidadRepository> repo;
    QHash<QString, QJsonObject> resumen;
    QHash<QString, QJsonObject> fase;
    QHash<QString, bool> faseFalla;
    QList<std::pair<SirePresentacionAviso, QString>> avisos;
    // Sales and purchases' SUNAT description when the last toast was shown.
    std::pair<QString, QString> descripcionAlAvisar;
    std::unique_ptr<SirePresentacionController> ctrl;
};

} // namespace declaraciones_test
