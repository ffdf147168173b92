#pragma once

#include "core/api/api_client.h"
#include "core/formatting/decimal.h"
#include "features/finance/models/pago.h"

#include <QByteArray>
#include <QDate>
#include <QList>
#include <QString>
#include <qcoro/qcorotask.h>

#include <optional>

// What a payments list asks for.
struct PagosListQuery
{
    std::optional<qint64> idInstrumentoLibro;
    QString mes;
    int limit = 200;
    bool soloComprobanteModoParaTodos = false;
    bool soloPagosRequierenComprobante = false;
};

// The payables endpoints, always under "/api/auth".
class PagosApi : public ApiClient
{
public:
    using ApiClient::ApiClient;

    // The ledger balance of one instrument, up to `hasta` when given.
    QCoro::Task<Decimal> getSaldoInstrumentoLibro(qint64 idInstrumento, std::optional<QDate> hasta);
    QCoro::Task<QList<Pago>> listPagos(PagosListQuery query);
    // A stored file by archive id; none on a refused status.
    QCoro::Task<std::optional<QByteArray>> descargarArchivoPorId(qint64 idArchivo);

    // `saldo` of the reply's `data` object when it holds one, else the top-level `saldo`; else 0.
    static Decimal readSaldo(const QJsonValue &reply);
    // The reply itself when a list, else `items`, else `data.items`, else `data`
    // when a list; entries that are not objects or fail to read are left out.
    static QList<Pago> readPagos(const QJsonValue &reply);
};
