#include "features/modules/caja_bancos/api/caja_bancos_api.h"

#include "core/api/operation_call.h"


QList<TransferenciaInternaLine> CajaBancosApi::readTransferencias(const QJsonValue &reply)
{
    return readItemsStrict<TransferenciaInternaLine>(reply, QStringLiteral("transferencias"));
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
