#include "features/modules/pagos/api/pagos_api.h"

#include "core/api/json_money.h"
#include "core/api/json_readers.h"
#include "core/api/operation_call.h"

#include <QJsonArray>

namespace {

QString trueText()
{
    return QStringLiteral("true");
}

} // namespace

Decimal PagosApi::readSaldo(const QJsonValue &reply)
{
    if (!reply.isObject())
        return {};
    const QJsonObject root = reply.toObject();
    const QJsonValue data = root.value(QStringLiteral("data"));
    if (data.isObject() && data.toObject().contains(QStringLiteral("saldo")))
        return json::decimalOr0(data.toObject().value(QStringLiteral("saldo")));
    return json::decimalOr0(root.value(QStringLiteral("saldo")));
}

QList<Pago> PagosApi::readPagos(const QJsonValue &reply)
{
    QJsonArray rows;
    const QJsonObject root = reply.toObject();
    const QJsonValue data = root.value(QStringLiteral("data"));
    if (reply.isArray())
        rows = reply.toArray();
    else if (root.value(QStringLiteral("items")).isArray())
        rows = root.value(QStringLiteral("items")).toArray();
    else if (data.toObject().value(QStringLiteral("items")).isArray())
        rows = data.toObject().value(QStringLiteral("items")).toArray();
    else if (data.isArray())
        rows = data.toArray();
    QList<Pago> pagos;
    for (const QJsonValue &row : std::as_const(rows)) {
        if (!row.isObject())
            continue;
        try {
            pagos.append(Pago::fromJson(row.toObject()));
        } catch (const DecodeException &) {
            // An unreadable entry is left out, as the list's other readers do.
        }
    }
    return pagos;
}

QCoro::Task<Decimal> PagosApi::getSaldoInstrumentoLibro(qint64 idInstrumento, std::optional<QDate> hasta)
{
    url_rules::QueryItems query;
    if (hasta)
        query.append({QStringLiteral("hasta"), hasta->toString(Qt::ISODate)});
    const QUrl url = urlUnderApiAuth(QStringLiteral("/pagos/saldo-instrumento/") + QString::number(idInstrumento), query);
    const QJsonValue reply = co_await getJsonForOperation(*this, url, QStringLiteral("Error obteniendo saldo"));
    co_return readSaldo(reply);
}

QCoro::Task<QList<Pago>> PagosApi::listPagos(PagosListQuery q)
{
    url_rules::QueryItems query;
    query.append({QStringLiteral("limit"), QString::number(q.limit)});
    if (q.idInstrumentoLibro)
        query.append({QStringLiteral("id_instrumento_libro"), QString::number(*q.idInstrumentoLibro)});
    if (!q.mes.isEmpty())
        query.append({QStringLiteral("mes"), q.mes});
    if (q.soloComprobanteModoParaTodos)
        query.append({QStringLiteral("solo_comprobante_modo_para_todos"), trueText()});
    if (q.soloPagosRequierenComprobante)
        query.append({QStringLiteral("solo_pagos_requieren_comprobante"), trueText()});
    const QJsonValue reply = co_await getJsonForOperation(*this, urlUnderApiAuth(QStringLiteral("/pagos/"), query),
                                                          QStringLiteral("Error listando pagos"));
    co_return readPagos(reply);
}

QCoro::Task<std::optional<QByteArray>> PagosApi::descargarArchivoPorId(qint64 idArchivo)
{
    const QUrl url = urlUnderApiAuth(QStringLiteral("/archivos/%1/download").arg(idArchivo));
    std::optional<QByteArray> bytes = co_await getBytesOrNone(*this, url);
    co_return bytes;
}
