/*
 * Turns literal JSON into objects, failures into text, and a base address into a full set of
 * billing clients with fixed credentials. The time limits it shortens are for tests that wait on
 * an answer that never comes, so that they fail over quickly.
 */
#pragma once

#include "features/modules/facturacion/comprobantes/api/comprobantes_facturacion_api.h"
#include "features/modules/facturacion/cotizaciones/api/cotizaciones_facturacion_api.h"
#include "features/modules/facturacion/guias/api/guias_facturacion_api.h"
#include "features/modules/facturacion/operaciones/api/operaciones_facturacion_api.h"
#include "features/modules/facturacion/plantillas/api/plantillas_facturacion_api.h"
#include "features/modules/facturacion/comprobantes/repositories/facturacion_repository.h"
#include "features/modules/facturacion/cotizaciones/repositories/cotizaciones_facturacion_repository.h"
#include "features/modules/facturacion/plantillas/repositories/plantillas_facturacion_repository.h"
#include "task_runner.h"

#include <QByteArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>

#include <chrono>
#include <exception>
#include <memory>

// What the billing client and repository tests share.
namespace facturacion_test {

// Text that does not parse, or whose root is not an object, gives an empty object and no error, so
// a typo in a literal shows up later as missing keys.
inline QJsonObject obj(const char *json)
{
    return QJsonDocument::fromJson(QByteArray(json)).object();
}

inline QString failureText(const std::exception_ptr &error)
{
    return error ? test_support::errorMessage(error) : QStringLiteral("<no failure>");
}

// The billing clients of one login, one per area, against one service.
struct BillingClients
{
    BillingClients(const QString &base, const TokenProvider &getToken, const OrgIdProvider &getOrgId)
        : comprobantes(base, getToken, getOrgId), guias(base, getToken, getOrgId),
          operaciones(base, getToken, getOrgId), plantillas(base, getToken, getOrgId),
          cotizaciones(base, getToken, getOrgId) {}

    ComprobantesFacturacionApi comprobantes;
    GuiasFacturacionApi guias;
    OperacionesFacturacionApi operaciones;
    PlantillasFacturacionApi plantillas;
    CotizacionesFacturacionApi cotizaciones;
};

// The clients of the fake service with a token and an organisation.
inline std::unique_ptr<BillingClients> billingClient(const QString &base)
{
    // Neither lambda captures anything, so the token coroutine does not depend on its closure
    // object staying alive while it runs.
    return std::make_unique<BillingClients>(
        base, []() -> QCoro::Task<QString> { co_return QStringLiteral("tok"); }, [] { return QStringLiteral("12"); });
}

// A short limit only for the calls whose answer never comes.
template<typename Repository = FacturacionRepository>
typename Repository::Limites cortos()
{
    typename Repository::Limites l;
    l.facturacion = std::chrono::milliseconds(300);
    // Limits types without an archivos field skip this branch; the test compiles for them because
    // the type of l depends on the template parameter.
    if constexpr (requires { l.archivos; })
        l.archivos = std::chrono::milliseconds(300);
    return l;
}

} // namespace facturacion_test
