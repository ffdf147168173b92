/*
 * Sets up a collections controller against a fake service and builds the JSON rows it answers
 * with. The fixture registers the replies, loads the accounts and then the lists, so a test starts
 * with everything in memory. To change the data later, call servir again and then cargar with the
 * new sizes.
 */
#pragma once

#include "features/modules/cobros/repositories/cobros_repository.h"
#include "features/modules/empresa/repositories/empresa_repository.h"
#include "features/modules/finanzas/cobros_controller.h"
#include "features/modules/finanzas/cobros_listado.h"
#include "features/modules/finanzas/finanzas_periodo_store.h"
#include "register_test_support.h"
#include "routes/cobros_routes.h"
#include "routes/empresa_routes.h"
#include "task_runner.h"

#include <QStringList>
#include <QTest>
#include <QUrlQuery>

namespace cobros_test {

using namespace test_routes;
using namespace test_support;

// The receivables lists and the company's accounts as the fake service
// gives them; the period lists equal the context lists unless told.
struct CobrosFixture : RegisterServiceFixture
{
    // The controller is built from the two repositories and the period store, so they are declared
    // before it; members are initialised in declaration order, not in the order of this list.
    explicit CobrosFixture(const QStringList &pendientes = {}, const QStringList &cobros = {},
                           const QString &cuentasJson = QStringLiteral(R"({"items":[{"id_cuenta":7,"banco":"BCP","id_instrumento":70}]})"))
        : RegisterServiceFixture(QDateTime(QDate(2026, 3, 10), QTime(15, 0), Qt::UTC))
        , repo(api<CobrosApi>())
        , empresa(api<EmpresaApi>())
        , controller(repo, empresa, periodo)
    {
        // The replies must be registered before the loads below, which request them.
        servir(pendientes, cobros);
        service.on("GET", kEmpresaCuentas, FakeResponse::json(200, cuentasJson.toUtf8()));
        service.on("GET", kEmpresaInstrumentos, FakeResponse::json(200, "{\"items\":[]}"));
        runTask(controller.loadCuentas());
        cargar(pendientes.size(), cobros.size());
    }

    void servir(const QStringList &pendientes, const QStringList &cobros)
    {
        const auto items = [](const QStringList &rows) {
            return FakeResponse::json(200, "{\"items\":[" + rows.join(QLatin1Char(',')).toUtf8() + "]}");
        };
        service.on("GET", kCobrosPendientes, items(pendientes));
        service.on("GET", kCobros, items(cobros));
    }
    // Both lists and their context lists, waited for.
    void cargar(qsizetype pendientes, qsizetype cobros)
    {
        // The context lists may still be arriving when the refresh ends, so their sizes are
        // polled. The sizes passed in must match the rows served, or the wait times out and fails.
        runTask(controller.refreshListados());
        QTRY_VERIFY(controller.pendientesContexto().size() == pendientes
                    && controller.cobrosParaAcumulado().size() == cobros);
        QTest::qWait(20);
    }
    CobrosListado listado(CobrosListadoEstado estado = {}) const { return CobrosListado(controller, std::move(estado)); }

    CobrosRepository repo;
    EmpresaRepository empresa;
    FinanzasPeriodoStore periodo;
    CobrosController controller;
};

// A PEN service with a closed total of 100 and all of it pending; `extra` adds or overrides keys.
inline QString servicio(int id, const QString &extra = {})
{
    // The day is id % 9 + 1, which stays between 1 and 9 and fits after the fixed 0: id 8 gives 09
    // and id 9 gives 01. A non-empty `extra` must bring its own leading comma.
    return QStringLiteral(R"({"id_servicio":%1,"fecha_servicio":"2026-03-0%2","monto_total":100,"pendiente":100,"moneda":"PEN","cliente_nombre":"Cliente %1"%3})")
        .arg(id)
        .arg(id % 9 + 1)
        .arg(extra);
}

// A confirmed PEN collection of 10 (of service `servicioId`, when not 0).
inline QString cobro(int id, int servicioId, const QString &extra = {})
{
    // With 0 the key is left out entirely, giving a collection tied to no service.
    const QString srv = servicioId ? QStringLiteral(R"(,"id_servicio":%1)").arg(servicioId) : QString();
    return QStringLiteral(R"({"id_cobro":%1,"fecha_cobro":"2026-03-0%2","monto":10,"moneda":"PEN","estado":"confirmado"%3%4})")
        .arg(id)
        .arg(id % 9 + 1)
        .arg(srv, extra);
}

// Default list state with just the view changed, ready to pass to the fixture's listado.
inline CobrosListadoEstado enVista(CobrosVista vista)
{
    CobrosListadoEstado e;
    e.vista = vista;
    return e;
}

} // namespace cobros_test
