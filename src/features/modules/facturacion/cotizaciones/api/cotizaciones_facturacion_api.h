#pragma once

#include "features/modules/facturacion/base/api/facturacion_api.h"

#include "core/api/ordered_json.h"

// The billing client of quotes.
class CotizacionesFacturacionApi : public FacturacionApi
{
public:
    CotizacionesFacturacionApi(QString baseUrl, TokenProvider getToken, OrgIdProvider getOrgId)
        : FacturacionApi(std::move(baseUrl), std::move(getToken), std::move(getOrgId)) {}

    // ---- quotes ----
    // The quote calls answer with the relay envelope whatever the status (a
    // body that is no JSON becomes {"ok": false, "error": …}); the caller judges it.
    QCoro::Task<QJsonObject> cotizacionObtener(qint64 id, std::chrono::milliseconds deadline = kDeadline);
    QCoro::Task<QJsonObject> cotizacionCrear(OrderedJsonObject body, std::chrono::milliseconds deadline = kDeadline);
    QCoro::Task<QJsonObject> cotizacionActualizarParcial(qint64 id, OrderedJsonObject body,
                                                         std::chrono::milliseconds deadline = kDeadline);
    QCoro::Task<QJsonObject> cotizacionEnviar(qint64 id, std::chrono::milliseconds deadline = kDeadline);
    QCoro::Task<QJsonObject> cotizacionAceptar(qint64 id, std::chrono::milliseconds deadline = kDeadline);
    QCoro::Task<QJsonObject> cotizacionRechazar(qint64 id, std::chrono::milliseconds deadline = kDeadline);
    QCoro::Task<QJsonObject> cotizacionActualizarEstado(qint64 id, QString estado,
                                                        std::chrono::milliseconds deadline = kDeadline);
    // Turns the quote into a voucher: sent once, never retried.
    QCoro::Task<QJsonObject> cotizacionConvertir(OrderedJsonObject body, qint64 id,
                                                 std::chrono::milliseconds deadline = kDeadline);
    QCoro::Task<QJsonObject> cotizacionesPendientesConversion(std::chrono::milliseconds deadline = kDeadline);
    QCoro::Task<QByteArray> downloadCotizacionPdf(qint64 id, std::chrono::milliseconds deadline = kDeadline);
};
