/*
 * Runs the real vouchers listing model, with its API, repository and source, against a fake
 * service whose answers are lists of raw JSON rows. A test fills Respuestas and calls cargar,
 * which installs the answers and then runs the model's load task to its end. Two of the routes
 * serve two lists each and choose by a query parameter.
 */
#pragma once

#include "features/modules/comprobantes/api/comprobantes_api.h"
#include "features/modules/comprobantes/controllers/comprobantes_listado_model.h"
#include "features/modules/pagos/repositories/comprobantes_gastos_pagos_fuente.h"
#include "features/modules/pagos/repositories/pagos_repository.h"
#include "register_test_support.h"
#include "routes/comprobantes_routes.h"
#include "routes/pagos_routes.h"
#include "task_runner.h"

#include <QUrlQuery>

#include <memory>

// The vouchers listing over the fake service: the voucher list, the three
// expense lists and the two payment lists each answer what the test sets.
namespace listado_fixture {

using namespace test_support;
using namespace test_routes;

struct Respuestas
{
    QList<QByteArray> comprobantes;
    QList<QByteArray> pendientes;
    QList<QByteArray> todos;
    QList<QByteArray> agrupados;
    QList<QByteArray> pagosParaTodos;
    QList<QByteArray> pagosRequieren;
};

struct Fixture : RegisterServiceFixture
{
    // The fixture starts with every list empty, so a load before any responder call still gets an
    // answer. With conPermisos false the permitted units are not set at all, which differs from
    // setting them to nullopt.
    explicit Fixture(bool conPermisos = true)
        : comprobantesApi(api<ComprobantesApi>(std::chrono::milliseconds(3000)))
        , pagosRepo(std::make_unique<PagosRepository>(api<PagosApi>(), limites()))
        , fuente(*pagosRepo)
        , model(std::make_unique<ComprobantesListadoModel>(*comprobantesApi, fuente))
    {
        if (conPermisos)
            model->setEjecutorasPermitidas(std::nullopt);
        responder({});
    }

    static PagosRepository::Limites limites()
    {
        PagosRepository::Limites l;
        l.lista = std::chrono::milliseconds(3000);
        return l;
    }

    void responder(const Respuestas &r)
    {
        service.on("GET", kComprobantesLista, FakeResponse::json(200, listOf(r.comprobantes)));
        // The handler copies r because it runs later, during the load, when the caller's
        // Respuestas may be gone.
        service.on("GET", kPagosGastos, [r](const FakeRequest &q) {
            const bool pendientes = QUrlQuery(q.query).hasQueryItem(QStringLiteral("pendiente_comprobante"));
            return FakeResponse::json(200, listOf(pendientes ? r.pendientes : r.todos));
        });
        service.on("GET", kPagosAgrupados, FakeResponse::json(200, listOf(r.agrupados)));
        service.on("GET", kPagos, [r](const FakeRequest &q) {
            const bool paraTodos = QUrlQuery(q.query).hasQueryItem(QStringLiteral("solo_comprobante_modo_para_todos"));
            return FakeResponse::json(200, listOf(paraTodos ? r.pagosParaTodos : r.pagosRequieren));
        });
    }

    void cargar(const Respuestas &r)
    {
        responder(r);
        runTask(model->cargar());
    }

    // Declaration order matters: members are built from top to bottom, and fuente refers to
    // pagosRepo while model refers to comprobantesApi and fuente. Destruction runs the other way,
    // so model goes first.
    std::unique_ptr<ComprobantesApi> comprobantesApi;
    std::unique_ptr<PagosRepository> pagosRepo;
    ComprobantesGastosPagosFuente fuente;
    std::unique_ptr<ComprobantesListadoModel> model;
};

// {"pago":…,"gastos":[…]}
inline QByteArray grupoJson(const QByteArray &pago, const QList<QByteArray> &gastos)
{
    QByteArray joined;
    for (const QByteArray &g : gastos)
        joined += (joined.isEmpty() ? "" : ",") + g;
    return "{\"pago\":" + pago + ",\"gastos\":[" + joined + "]}";
}

// Counts from 1, so n = 3 gives fila(1),fila(2),fila(3) without enclosing brackets; n of 0 or less
// gives empty text.
inline QByteArray repetir(int n, const std::function<QByteArray(int)> &fila)
{
    QByteArray out;
    for (int i = 1; i <= n; ++i)
        out += (i > 1 ? "," : "") + fila(i);
    return out;
}

} // namespace listado_fixture
