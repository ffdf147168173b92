#include "features/modules/cobros/api/cobros_api.h"

#include "core/api/operation_call.h"
#include "core/api/tesoreria_api_exception.h"

#include <QJsonDocument>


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

namespace {

void insertTexto(OrderedJsonObject &body, const QString &key, const std::optional<QString> &value)
{
    if (value && !value->trimmed().isEmpty())
        body.insert(key, value->trimmed());
}

} // namespace

OrderedJsonObject CobrosApi::cobroBody(const CobroNuevo &c)
{
    OrderedJsonObject body;
    body.insert(QStringLiteral("fecha_cobro"), c.fechaCobro.toString(Qt::ISODate));
    body.insert(QStringLiteral("monto"), c.monto);
    body.insert(QStringLiteral("moneda"), c.moneda);
    body.insert(QStringLiteral("metodo"), c.metodo);
    body.insert(QStringLiteral("id_instrumento_libro"), c.idInstrumentoLibro);
    body.insert(QStringLiteral("tipo_cobro"), c.tipoCobro);
    insertTexto(body, QStringLiteral("origen_cobro"), c.origenCobro);
    if (c.idBilletera)
        body.insert(QStringLiteral("id_billetera"), *c.idBilletera);
    insertTexto(body, QStringLiteral("referencia"), c.referencia);
    insertTexto(body, QStringLiteral("nombre_pdf_voucher"), c.nombrePdfVoucher);
    insertTexto(body, QStringLiteral("cobro_file_id"), c.cobroFileId);
    insertTexto(body, QStringLiteral("concepto_financiero"), c.conceptoFinanciero);
    insertTexto(body, QStringLiteral("subtipo_financiero"), c.subtipoFinanciero);
    if (c.confirmarMontoAlto)
        body.insert(QStringLiteral("confirmar_monto_alto"), true);
    if (c.idEconomico)
        body.insert(QStringLiteral("id_economico"), *c.idEconomico);
    if (c.guardarBorrador)
        body.insert(QStringLiteral("guardar_borrador"), true);
    return body;
}

QCoro::Task<Cobro> CobrosApi::crearCobro(CobroNuevo cobro)
{
    const AliveGuard alive(lifetime());
    QCoro::Task<HttpResponse> call =
        send("POST", urlUnderApiAuth(QStringLiteral("/cobros/")), cobroBody(cobro).toJson());
    const HttpResponse r = co_await std::move(call);
    if (!alive)
        throw CancelledException();
    if (r.status < 200 || r.status >= 300) {
        if (std::optional<TesoreriaApiException> typed = TesoreriaApiException::tryParse(r.status, r.body))
            throw *typed;
        throw ApiException(r.status, r.body,
                           QStringLiteral("Error registrando cobro: %1 %2").arg(r.status).arg(QString::fromUtf8(r.body)));
    }
    const QJsonObject data = QJsonDocument::fromJson(r.body).object().value(QStringLiteral("data")).toObject();
    co_return Cobro::fromJson(data);
}
