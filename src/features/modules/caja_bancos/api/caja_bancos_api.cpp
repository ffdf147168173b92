/*
 * Lists and creates internal transfers between two instruments through one service path, GET to
 * list and POST to create. Listing builds a query, awaits the reply and hands it to
 * readTransferencias(). Creating turns a TransferenciaNueva into a JSON body, sends it, and raises
 * an exception both for a status outside success and for a success whose body refuses the
 * operation.
 */
#include "features/modules/caja_bancos/api/caja_bancos_api.h"

#include "core/api/json_readers.h"
#include "core/api/operation_call.h"

#include <QJsonDocument>


QList<TransferenciaInternaLine> CajaBancosApi::readTransferencias(const QJsonValue &reply)
{
    return readItemsStrict<TransferenciaInternaLine>(reply, QStringLiteral("transferencias"));
}

QCoro::Task<QList<TransferenciaInternaLine>> CajaBancosApi::listTransferencias(qint64 idInstrumento, QString mes)
{
    url_rules::QueryItems query;
    query.append({QStringLiteral("id_instrumento"), QString::number(idInstrumento)});
    query.append({QStringLiteral("limit"), QString::number(kTransferenciasLimit)});
    // An empty month is left out of the query, so the list is not narrowed by month.
    if (!mes.isEmpty())
        query.append({QStringLiteral("mes"), mes});
    const QUrl url = urlUnderApiAuth(QStringLiteral("/caja-bancos/transferencias"), query);
    const QJsonValue reply = co_await getJsonForOperation(*this, url, QStringLiteral("Error listando transferencias"));
    co_return readTransferencias(reply);
}

// Builds the POST body without sending it. Currency and description are trimmed first and left out
// when nothing remains, so a blank text never reaches the service as a value: " pen " goes as
// "PEN", "  " not at all.
OrderedJsonObject CajaBancosApi::transferenciaBody(const TransferenciaNueva &t)
{
    OrderedJsonObject body;
    body.insert(QStringLiteral("id_instrumento_origen"), t.idInstrumentoOrigen);
    body.insert(QStringLiteral("id_instrumento_destino"), t.idInstrumentoDestino);
    // Zero padding keeps the fixed year-month-day form: 7 March 2025 becomes "2025-03-07".
    body.insert(QStringLiteral("fecha_movimiento"), QStringLiteral("%1-%2-%3")
                                                        .arg(t.fecha.year(), 4, 10, QLatin1Char('0'))
                                                        .arg(t.fecha.month(), 2, 10, QLatin1Char('0'))
                                                        .arg(t.fecha.day(), 2, 10, QLatin1Char('0')));
    body.insert(QStringLiteral("monto"), t.monto);
    const QString moneda = t.moneda.trimmed().toUpper();
    if (!moneda.isEmpty())
        body.insert(QStringLiteral("moneda"), moneda);
    const QString descripcion = t.descripcion.value_or(QString()).trimmed();
    if (!descripcion.isEmpty())
        body.insert(QStringLiteral("descripcion"), descripcion);
    return body;
}

namespace {

// The `detail` of a JSON object body in text form; otherwise the body as it came.
QString detalleTransferencia(const QByteArray &body)
{
    // Text that is not JSON gives a null document, so an HTML error page falls through to the raw
    // body, as do a JSON array and an object whose `detail` is null.
    const QJsonDocument doc = QJsonDocument::fromJson(body);
    if (doc.isObject()) {
        const QJsonValue d = doc.object().value(QStringLiteral("detail"));
        if (!d.isUndefined() && !d.isNull())
            return json::text(d);
    }
    return QString::fromUtf8(body);
}

} // namespace

QCoro::Task<void> CajaBancosApi::crearTransferenciaInterna(TransferenciaNueva transferencia)
{
    const HttpResponse r = co_await send("POST", urlUnderApiAuth(QStringLiteral("/caja-bancos/transferencias")),
                                         transferenciaBody(transferencia).toJson());
    // The status is filled in before the detail, so a "%1" inside the service's own text is not
    // taken for a placeholder.
    if (!r.isSuccess())
        throw ApiException(r.status, r.body,
                           QStringLiteral("No se pudo registrar la transferencia (%1): %2").arg(r.status).arg(detalleTransferencia(r.body)));
    // Nothing of the answer is read, but one that is no JSON at all is not
    // the service's: whether the transfer was stored is unknown.
    if (!r.body.trimmed().isEmpty())
        // A 2xx that refuses ({"ok": false, …}) stored nothing: the service's words.
        throwIfRefusedInSuccess(r, decodeJson(r.body));
}
