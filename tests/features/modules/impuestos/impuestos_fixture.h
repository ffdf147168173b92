/*
 * Builds the JSON bodies for the two GET routes the IGV screen reads, and wires the API and
 * repository classes to a fake service that answers with them. Banco registers a default answer
 * for each route when it is constructed, and a test may replace one before it loads. Requests then
 * run from the controller through a repository and its API to the fake, which also records them
 * for the test to count or inspect.
 */
#pragma once

#include "features/modules/contabilidad/api/contabilidad_api.h"
#include "features/modules/contabilidad/repositories/contabilidad_repository.h"
#include "features/modules/facturacion/comprobantes/api/comprobantes_facturacion_api.h"
#include "features/modules/facturacion/comprobantes/repositories/facturacion_repository.h"
#include "features/modules/finanzas/finanzas_periodo_store.h"
#include "features/modules/impuestos/controllers/impuestos_controller.h"

#include "fake_service.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QUrlQuery>

#include <memory>

namespace impuestos_test {

using namespace std::chrono_literals;

inline const QString kResumen = QStringLiteral("/api/auth/contabilidad/impuestos/resumen");
inline const QString kPendientes = QStringLiteral("/api/v1/facturacion/servicios/pendientes");

inline QByteArray compacto(const QJsonObject &o)
{
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

// The month of the examples: debit 180, credit 90, detraction 40.
inline QJsonObject resumenMes(double igvDebito = 180, double igvCredito = 90)
{
    return QJsonObject{{"total_ventas", 1180}, {"igv_debito", igvDebito}, {"total_compras", 590},
                       {"igv_credito", igvCredito}, {"detraccion_mes", 40}, {"count_ventas_docs", 12},
                       {"count_compras_docs", 7}};
}

// A null codigo leaves the key out of the row instead of sending an empty text.
inline QJsonObject pendiente(qint64 id, double total, double igv, const char *moneda = "PEN",
                             const char *codigo = nullptr)
{
    QJsonObject o{{"id_servicio", id}, {"total_factura", total}, {"igv", igv}, {"moneda", moneda},
                  {"cliente_nombre", "Transportes Andinos SAC"}};
    if (codigo)
        o.insert("codigo", codigo);
    return o;
}

inline QByteArray listaPendientes(const QList<QJsonObject> &filas)
{
    QJsonArray a;
    for (const QJsonObject &f : filas)
        a.append(f);
    return compacto(QJsonObject{{"items", a}});
}

// The month asked for, in the controller's six-digit form such as 202501; empty when the query has
// no periodo.
inline QString periodoDe(const FakeRequest &r)
{
    return QUrlQuery(r.query).queryItemValue(QStringLiteral("periodo"));
}

// The IGV screen's clients over one fake service: a summary and two PEN
// services pending (IGV 18 each) until a test changes the routes.
struct Banco
{
    Banco()
    {
        TokenProvider getToken = []() -> QCoro::Task<QString> { co_return QStringLiteral("tok"); };
        OrgIdProvider getOrg = [] { return QStringLiteral("12"); };
        // The client's own limits: held answers are released by the tests, and
        // a short limit would cut a read on a busy machine.
        const ContabilidadPlazos plazos;
        contabilidad = std::make_unique<ContabilidadRepository>(
            std::make_unique<ContabilidadApi>(fake.baseUrl(), getToken, getOrg, plazos));
        // FacturacionRepository is built from a reference, so the bench keeps this API object
        // itself; ContabilidadRepository is handed ownership of its own.
        facturacionApi = std::make_unique<ComprobantesFacturacionApi>(fake.baseUrl(), getToken, getOrg);
        facturacion = std::make_unique<FacturacionRepository>(*facturacionApi);
        fake.on("GET", kResumen, FakeResponse::json(200, compacto(resumenMes())));
        fake.on("GET", kPendientes,
                FakeResponse::json(200, listaPendientes({pendiente(1, 118, 18, "PEN", "SRV-1"),
                                                         pendiente(2, 118, 18, "PEN", "SRV-2")})));
    }

    // The controller gets a pointer to periodos, so it must be destroyed before its Banco. Set the
    // starting month in periodos before calling this.
    std::unique_ptr<ImpuestosController> controlador()
    {
        return std::make_unique<ImpuestosController>(*contabilidad, *facturacion, &periodos);
    }

    // Declaration order matters: members are destroyed from last to first, so facturacion goes
    // before the API it was built on, and fake goes after the clients that use its URL.
    FakeService fake;
    FinanzasPeriodoStore periodos;
    std::unique_ptr<ContabilidadRepository> contabilidad;
    std::unique_ptr<ComprobantesFacturacionApi> facturacionApi;
    std::unique_ptr<FacturacionRepository> facturacion;
};

} // namespace impuestos_test
