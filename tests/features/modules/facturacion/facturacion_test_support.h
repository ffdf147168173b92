#pragma once

#include "features/modules/facturacion/api/facturacion_api.h"
#include "features/modules/facturacion/repositories/facturacion_repository.h"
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

inline QJsonObject obj(const char *json)
{
    return QJsonDocument::fromJson(QByteArray(json)).object();
}

inline QString failureText(const std::exception_ptr &error)
{
    return error ? test_support::errorMessage(error) : QStringLiteral("<no failure>");
}

// A client of the fake service with a token and an organisation.
inline std::unique_ptr<FacturacionApi> billingClient(const QString &base)
{
    return std::make_unique<FacturacionApi>(
        base, []() -> QCoro::Task<QString> { co_return QStringLiteral("tok"); }, [] { return QStringLiteral("12"); });
}

// A short limit only for the calls whose answer never comes.
inline FacturacionRepository::Limites cortos()
{
    FacturacionRepository::Limites l;
    l.facturacion = std::chrono::milliseconds(300);
    l.archivos = std::chrono::milliseconds(300);
    return l;
}

} // namespace facturacion_test
