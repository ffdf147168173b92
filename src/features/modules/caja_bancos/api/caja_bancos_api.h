#pragma once

#include "core/api/api_client.h"
#include "features/modules/caja_bancos/models/transferencia_interna_caja.h"

#include <QList>
#include <QString>
#include <qcoro/qcorotask.h>

// The cash-and-banks endpoints, always under "/api/auth".
class CajaBancosApi : public ApiClient
{
public:
    // The endpoint has no paging: a list this long may be cut.
    static constexpr int kTransferenciasLimit = 500;

    using ApiClient::ApiClient;

    // The internal transfers of one instrument, of one month when `mes` is not empty.
    QCoro::Task<QList<TransferenciaInternaLine>> listTransferencias(qint64 idInstrumento, QString mes);

    // The reply's `items` (not a list: empty); an unreadable entry fails the list.
    static QList<TransferenciaInternaLine> readTransferencias(const QJsonValue &reply);
};
