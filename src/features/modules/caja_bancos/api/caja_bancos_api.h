#pragma once

#include "core/api/api_client.h"
#include "core/api/ordered_json.h"
#include "features/modules/caja_bancos/models/transferencia_interna_caja.h"

#include <QList>
#include <QString>
#include <qcoro/qcorotask.h>

#include <optional>

// An internal transfer to register between two of the company's instruments.
struct TransferenciaNueva
{
    qint64 idInstrumentoOrigen = 0;
    qint64 idInstrumentoDestino = 0;
    // Written from its calendar fields, no zone involved.
    QDate fecha;
    Decimal monto;
    QString moneda = QStringLiteral("PEN");
    std::optional<QString> descripcion;
};

// The cash-and-banks endpoints, always under "/api/auth".
class CajaBancosApi : public ApiClient
{
public:
    // The endpoint has no paging: a list this long may be cut.
    static constexpr int kTransferenciasLimit = 500;

    using ApiClient::ApiClient;

    // The internal transfers of one instrument, of one month when `mes` is not empty.
    QCoro::Task<QList<TransferenciaInternaLine>> listTransferencias(qint64 idInstrumento, QString mes);

    // POST; any 2xx is success. A refusal reads "No se pudo registrar la
    // transferencia (<status>): <detail or body>".
    QCoro::Task<void> crearTransferenciaInterna(TransferenciaNueva transferencia);

    static OrderedJsonObject transferenciaBody(const TransferenciaNueva &transferencia);

    // The reply's `items` (not a list: empty); an unreadable entry fails the list.
    static QList<TransferenciaInternaLine> readTransferencias(const QJsonValue &reply);
};
