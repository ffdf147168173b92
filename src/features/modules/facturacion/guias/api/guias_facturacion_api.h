#pragma once

#include "features/modules/facturacion/base/api/facturacion_api.h"

#include "core/api/ordered_json.h"
#include "features/modules/facturacion/guias/models/guia_catalogos.h"
#include "features/modules/facturacion/guias/models/guia_registrada_externa.h"

// The text a guide form shows for a failed call: the error's own message
// without its first "Exception: ".
QString textoFalloGuia(const std::exception_ptr &fallo);

// The billing client of dispatch guides (sender and carrier).
class GuiasFacturacionApi : public FacturacionApi
{
public:
    GuiasFacturacionApi(QString baseUrl, TokenProvider getToken, OrgIdProvider getOrgId)
        : FacturacionApi(std::move(baseUrl), std::move(getToken), std::move(getOrgId)) {}

    // ---- dispatch guides ----
    static constexpr int kLimiteGuias = 50;
    static constexpr int kLimiteGrtRegistradas = 400;

    // Normalised rows. A given text is sent even when empty (its bare key).
    QCoro::Task<QList<QJsonObject>> listarGuias(std::optional<QString> fechaDesde, std::optional<QString> fechaHasta,
                                                std::optional<QString> tipo, int limit = kLimiteGuias,
                                                std::optional<QString> sunatStatus = std::nullopt,
                                                std::chrono::milliseconds deadline = kDeadline);
    // One normalised guide row found in the answer; an answer without one fails.
    QCoro::Task<QJsonObject> obtenerGuia(qint64 id, std::chrono::milliseconds deadline = kDeadline);
    QCoro::Task<QJsonObject> consultarEstadoGuia(qint64 id, std::chrono::milliseconds deadline = kDeadline);
    // Sent once; a refusal inside a 2xx answer fails.
    QCoro::Task<QJsonObject> crearGuiaRemision(OrderedJsonObject body, std::chrono::milliseconds deadline = kDeadline);
    QCoro::Task<QJsonObject> crearGuiaTransportista(OrderedJsonObject body,
                                                    std::chrono::milliseconds deadline = kDeadline);
    QCoro::Task<QJsonObject> actualizarGuia(qint64 id, OrderedJsonObject body,
                                            std::chrono::milliseconds deadline = kDeadline);
    QCoro::Task<QByteArray> downloadGuiaPdf(qint64 id, std::chrono::milliseconds deadline = kDeadline);
    QCoro::Task<QByteArray> downloadGuiaXml(qint64 id, std::chrono::milliseconds deadline = kDeadline);
    QCoro::Task<QList<GuiaRegistradaExterna>> listarGrtRegistradasExternas(
        std::chrono::milliseconds deadline = kDeadline);
    // The service's transfer motives; any failure but a cancellation gives an empty list.
    QCoro::Task<QList<GuiaCatalogoOpcion>> listarCatalogoGuia(std::chrono::milliseconds deadline = kDeadline);
    // The service's list, or the built-in one when it gives none.
    QCoro::Task<QList<GuiaCatalogoOpcion>> listarMotivosTrasladoGuia(std::chrono::milliseconds deadline = kDeadline);

private:
    // A guide detail or state answer's row, normalised; `sinFila` when it holds none.
    static QJsonObject guiaDetalleDesdeRespuesta(const QJsonObject &unwrapped, const QString &sinFila);
};
