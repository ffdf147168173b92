#include "features/modules/cobros/api/cobros_api.h"

#include "core/api/operation_call.h"


url_rules::QueryItems CobrosApi::listQuery(const CobrosListQuery &q)
{
    const QString yes = QStringLiteral("true");
    url_rules::QueryItems query;
    query.append({QStringLiteral("limit"), QString::number(q.limit)});
    if (q.idInstrumentoLibro)
        query.append({QStringLiteral("id_instrumento_libro"), QString::number(*q.idInstrumentoLibro)});
    else if (q.idCuentaEmpresa)
        query.append({QStringLiteral("id_cuenta_empresa"), QString::number(*q.idCuentaEmpresa)});
    if (!q.mes.isEmpty())
        query.append({QStringLiteral("mes"), q.mes});
    if (q.soloFinanciero)
        query.append({QStringLiteral("solo_financiero"), yes});
    if (q.excluirFinanciero)
        query.append({QStringLiteral("excluir_financiero"), yes});
    if (q.mesPorFechaOperacion)
        query.append({QStringLiteral("mes_por_fecha_operacion"), yes});
    return query;
}

QList<Cobro> CobrosApi::readCobros(const QJsonValue &reply)
{
    return readItemsStrict<Cobro>(reply, QStringLiteral("cobros"));
}

QCoro::Task<QList<Cobro>> CobrosApi::listCobros(CobrosListQuery q)
{
    const QUrl url = urlUnderApiAuth(QStringLiteral("/cobros/"), listQuery(q));
    const QJsonValue reply = co_await getJsonForOperation(*this, url, QStringLiteral("Error listando cobros"));
    co_return readCobros(reply);
}
