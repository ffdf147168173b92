#pragma once

#include "core/api/token_wait.h"
#include "features/modules/fletes/models/flete.h"
#include "features/registers/register_api.h"

#include <QJsonObject>

#include <chrono>
#include <optional>

// The freight rates' endpoints under "/api/auth", queries form-encoded. Every
// request needs an access token: the provider is asked up to eight times,
// `tokenRetryWait` apart, before the call fails without sending anything.
class FletesApi : public RegisterApi<Flete>
{
public:
    static constexpr int pageSize = 50;
    static constexpr int tokenAttempts = 8;
    static constexpr std::chrono::milliseconds defaultTokenRetryWait{250};

    FletesApi(QString baseUrl, TokenProvider getToken, OrgIdProvider getOrgId,
              std::chrono::milliseconds tokenRetryWait = defaultTokenRetryWait);

    static RegisterApiTable apiTable();
    static inline const QString noTokenMessage = QStringLiteral("Sesión no válida: Token de acceso no encontrado.");
    static inline const QString precioFailure = QStringLiteral("Error actualizando precio");
    static inline const QString precioTimeout = QStringLiteral("La actualización de precio se demoró demasiado (timeout).");

    // Every rate, or every rate of one customer, page after page.
    QCoro::Task<QList<Flete>> list(std::optional<qint64> idCliente = std::nullopt,
                                   std::optional<RegisterPageDeadline> perPage = std::nullopt);
    // The new rate's id. A 422 that names an existing active rate throws
    // FleteDuplicadoException.
    QCoro::Task<qint64> create(FleteNuevo nuevo);
    // The rate's id as the service answers it. An empty currency is left out,
    // and so is the amount when none is given.
    QCoro::Task<qint64> update(qint64 idFlete, QString moneda, std::optional<Decimal> montoBase);
    // A new price version: {id_flete (of the new version), precio_anterior,
    // precio_nuevo, version_actual, mensaje}, each as the reply has it.
    QCoro::Task<QJsonObject> updatePrecio(qint64 idFlete, Decimal nuevoMonto);
    QCoro::Task<void> deactivate(qint64 idFlete);

    static QByteArray createBody(const FleteNuevo &nuevo);
    static QByteArray updateBody(const QString &moneda, const std::optional<Decimal> &montoBase);
    static QByteArray precioBody(Decimal nuevoMonto);
    // The duplicate a 422 body describes, if any.
    static std::optional<FleteDuplicadoException> readDuplicate(const QByteArray &body);
    // The integer an `id_flete` holds (12 or "12"; never "12.0").
    static std::optional<qint64> integerId(const QJsonValue &value);

protected:
    QUrl registerUrl(const QString &path, const url_rules::QueryItems &query) const override;

private:
    FletesApi(QString baseUrl, TokenProvider getToken, OrgIdProvider getOrgId, TokenWait wait);

    TokenWait m_tokenWait;
};
