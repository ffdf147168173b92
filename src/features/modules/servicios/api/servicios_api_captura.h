#pragma once

// The types of the voucher-capture calls of ServiciosApi
// (servicios_api_captura.cpp).

#include "core/api/api_client.h"

#include <QJsonValue>
#include <QString>

#include <optional>

// The filters of the voucher-capture list; each is sent only when given.
struct ComprobantesCapturaFiltro
{
    std::optional<QString> fechaDesde;
    std::optional<QString> fechaHasta;
    std::optional<qint64> idServicio;
    std::optional<qint64> idSireRow;
    std::optional<QString> tipo;
    std::optional<QString> serie;
    std::optional<QString> numero;
};

// A refused voucher-capture call: the status, the body decoded as JSON (or
// its text when it is no JSON), and the readable detail without any label.
class CapturaComprobanteHttpException : public ApiException
{
public:
    CapturaComprobanteHttpException(int statusCode, QByteArray body, QJsonValue detalle, QString message)
        : ApiException(statusCode, std::move(body), std::move(message)), m_detalle(std::move(detalle)) {}
    const QJsonValue &detalle() const { return m_detalle; }

private:
    QJsonValue m_detalle;
};
