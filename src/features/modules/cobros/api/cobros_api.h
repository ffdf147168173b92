#pragma once

#include "core/api/api_client.h"
#include "features/modules/cobros/models/cobro.h"

#include <QList>
#include <QString>
#include <qcoro/qcorotask.h>

#include <optional>

// What a collections list asks for.
struct CobrosListQuery
{
    std::optional<qint64> idInstrumentoLibro;
    // Sent only without a ledger instrument.
    std::optional<qint64> idCuentaEmpresa;
    QString mes;
    int limit = 200;
    bool excluirFinanciero = false;
    bool soloFinanciero = false;
    bool mesPorFechaOperacion = false;
};

// The receivables endpoints, always under "/api/auth".
class CobrosApi : public ApiClient
{
public:
    using ApiClient::ApiClient;

    QCoro::Task<QList<Cobro>> listCobros(CobrosListQuery query);

    static url_rules::QueryItems listQuery(const CobrosListQuery &query);
    // The reply's `items` (none: an empty list); an entry that does not read
    // as a collection fails the whole list, so no balance is built without it.
    static QList<Cobro> readCobros(const QJsonValue &reply);
};
