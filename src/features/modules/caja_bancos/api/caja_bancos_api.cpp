#include "features/modules/caja_bancos/api/caja_bancos_api.h"

#include "core/api/operation_call.h"

#include <QJsonArray>

QList<TransferenciaInternaLine> CajaBancosApi::readTransferencias(const QJsonValue &reply)
{
    QList<TransferenciaInternaLine> lines;
    const QJsonArray rows = reply.toObject().value(QStringLiteral("items")).toArray();
    for (const QJsonValue &row : rows) {
        if (!row.isObject())
            throw DecodeException(QStringLiteral("La lista de transferencias trae un registro que no es un objeto."));
        lines.append(TransferenciaInternaLine::fromJson(row.toObject()));
    }
    return lines;
}

QCoro::Task<QList<TransferenciaInternaLine>> CajaBancosApi::listTransferencias(qint64 idInstrumento, QString mes)
{
    url_rules::QueryItems query;
    query.append({QStringLiteral("id_instrumento"), QString::number(idInstrumento)});
    query.append({QStringLiteral("limit"), QString::number(kTransferenciasLimit)});
    if (!mes.isEmpty())
        query.append({QStringLiteral("mes"), mes});
    const QUrl url = urlUnderApiAuth(QStringLiteral("/caja-bancos/transferencias"), query);
    const QJsonValue reply = co_await getJsonForOperation(*this, url, QStringLiteral("Error listando transferencias"));
    co_return readTransferencias(reply);
}
