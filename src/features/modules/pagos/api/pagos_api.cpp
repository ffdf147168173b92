/*
 * Turns payment, expense and voucher operations into HTTP requests and their replies into typed
 * values. Each call builds its query or body from the helpers above the class code, sends it
 * through the ApiClient base and checks the outcome before decoding. Lists are lenient and drop
 * unreadable rows, whereas a single payment or balance that cannot be read raises an exception.
 * Creating, changing and confirming a payment meet in guardarPago, and the voucher download tries
 * the stored file before the payments route.
 */
#include "features/modules/pagos/api/pagos_api.h"

#include "core/api/json_money.h"
#include "core/api/json_readers.h"
#include "core/api/operation_call.h"
#include "core/api/tesoreria_api_exception.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>

#include <algorithm>

namespace {

QString trueText()
{
    return QStringLiteral("true");
}

// The list of a list answer: the reply itself, else `items`, else
// `data.items`, else `data`.
QJsonArray listRows(const QJsonValue &reply)
{
    if (reply.isArray())
        return reply.toArray();
    const QJsonObject root = reply.toObject();
    const QJsonValue data = root.value(QStringLiteral("data"));
    // Each step asks for an actual array, so an `items` that is null or an object does not stop
    // the search: {"items": null, "data": [..]} still yields the rows of `data`.
    if (root.value(QStringLiteral("items")).isArray())
        return root.value(QStringLiteral("items")).toArray();
    if (data.toObject().value(QStringLiteral("items")).isArray())
        return data.toObject().value(QStringLiteral("items")).toArray();
    if (data.isArray())
        return data.toArray();
    // Any other shape reads as an empty list, which callers cannot tell from a reply without rows.
    return {};
}

// Each readable object of the list; one unreadable record hides no other.
template<typename T>
QList<T> readList(const QJsonValue &reply)
{
    QList<T> out;
    for (const QJsonValue &row : listRows(reply)) {
        if (!row.isObject())
            continue;
        // The try sits inside the loop so that a failure costs one row. Only DecodeException is
        // swallowed; any other exception ends the whole read.
        try {
            out.append(T::fromJson(row.toObject()));
        } catch (const DecodeException &) {
        }
    }
    return out;
}

// Ids above 0 of an `ids_gasto` array, in order.
QList<qint64> idsGasto(const QJsonObject &o)
{
    QList<qint64> ids;
    for (const QJsonValue &v : json::array(o.value(QStringLiteral("ids_gasto")))) {
        // An unreadable entry becomes 0 and is dropped with the non-positive ones: [7, 0, -3, 9]
        // gives 7 and 9. Duplicates stay.
        const qint64 id = json::integer(v).value_or(0);
        if (id > 0)
            ids.append(id);
    }
    return ids;
}

// Folds missing, empty and blank text into nullopt, so the body builders can leave the key out.
// Other text comes back trimmed, and in lower case on request: "  ABC " gives "abc".
std::optional<QString> noVacio(const std::optional<QString> &text, bool lower = false)
{
    const QString t = text.value_or(QString()).trimmed();
    if (t.isEmpty())
        return std::nullopt;
    return lower ? t.toLower() : t;
}

OrderedJsonArray itemsJson(const QList<PagoItemAplicado> &items)
{
    OrderedJsonArray out;
    for (const PagoItemAplicado &item : items) {
        OrderedJsonObject o{{QStringLiteral("id_gasto"), item.idGasto},
                            {QStringLiteral("monto_aplicado"), item.montoAplicado}};
        // Tests whether a value is set, not whether it is true: an explicit false is still sent,
        // and only an unset field leaves its key out.
        if (item.requiereComprobante)
            o.insert(QStringLiteral("requiere_comprobante"), *item.requiereComprobante);
        if (item.idTercero)
            o.insert(QStringLiteral("id_tercero"), *item.idTercero);
        out.append(o);
    }
    return out;
}

// Steps shared by a new payment and a draft's changes, up to the modality flag.
OrderedJsonObject cuerpoComun(const PagoRegistro &p)
{
    // The body is built in two parts, this one and cuerpoFinal, so that actualizarPagoBody can put
    // validar_fondos between them.
    OrderedJsonObject body{{QStringLiteral("fecha_pago"), p.fechaPago.toString(Qt::ISODate)},
                           {QStringLiteral("id_instrumento_libro"), p.idInstrumentoLibro},
                           {QStringLiteral("monto"), p.monto},
                           {QStringLiteral("moneda"), p.moneda},
                           {QStringLiteral("metodo"), p.metodo},
                           {QStringLiteral("items"), itemsJson(p.items)}};
    if (auto t = noVacio(p.referencia))
        body.insert(QStringLiteral("referencia"), *t);
    if (auto t = noVacio(p.nombrePdfVoucher))
        body.insert(QStringLiteral("nombre_pdf_voucher"), *t);
    if (auto t = noVacio(p.pagoFileId))
        body.insert(QStringLiteral("pago_file_id"), *t);
    if (auto t = noVacio(p.modalidad, true))
        body.insert(QStringLiteral("modalidad"), *t);
    if (p.confirmarMontoAlto)
        body.insert(QStringLiteral("confirmar_monto_alto"), true);
    return body;
}

void cuerpoFinal(OrderedJsonObject &body, const PagoRegistro &p)
{
    if (auto t = noVacio(p.medioPago, true))
        body.insert(QStringLiteral("medio_pago"), *t);
    if (p.idBilletera)
        body.insert(QStringLiteral("id_billetera"), *p.idBilletera);
    // An empty object is treated like an absent one, so meta_json is sent only with content.
    if (p.metaJson && !p.metaJson->isEmpty())
        body.insert(QStringLiteral("meta_json"), *p.metaJson);
}

// A stored file named by its reference: a positive id, or ".../archivos/<id>/download".
std::optional<qint64> archivoDeReferencia(const QString &ref)
{
    bool ok = false;
    // A reference that is a whole number is decided here: "42" gives 42, while "0" or "-4" gives
    // nothing and the pattern is not tried. The pattern may match anywhere in the text, so
    // "/x/archivos/42/download" gives 42 as well; digits too large for qint64 clear `ok` and give
    // nothing.
    const qint64 id = ref.toLongLong(&ok);
    if (ok)
        return id > 0 ? std::optional<qint64>(id) : std::nullopt;
    static const QRegularExpression re(QStringLiteral("archivos/(\\d+)/download"),
                                       QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = re.match(ref);
    if (!m.hasMatch())
        return std::nullopt;
    const qint64 n = m.captured(1).toLongLong(&ok);
    return ok && n > 0 ? std::optional<qint64>(n) : std::nullopt;
}

std::optional<QByteArray> noVacios(std::optional<QByteArray> bytes)
{
    // An empty download counts as no file, which is what lets downloadVoucher go on to its second
    // route.
    if (!bytes || bytes->isEmpty())
        return std::nullopt;
    return bytes;
}

// The query both payment lists start with.
url_rules::QueryItems listaPagosQuery(int limit, const std::optional<qint64> &idInstrumentoLibro, const QString &mes)
{
    url_rules::QueryItems query;
    query.append({QStringLiteral("limit"), QString::number(limit)});
    if (idInstrumentoLibro)
        query.append({QStringLiteral("id_instrumento_libro"), QString::number(*idInstrumentoLibro)});
    if (!mes.isEmpty())
        query.append({QStringLiteral("mes"), mes});
    return query;
}

} // namespace

PagosApi::PagosApi(QString baseUrl, TokenProvider getToken, OrgIdProvider getOrgId,
                   std::chrono::milliseconds uploadLimit)
    : ApiClient(std::move(baseUrl), std::move(getToken), std::move(getOrgId))
    , m_uploadLimit(uploadLimit)
{
}

// A `saldo` key inside `data` decides the result even when its value is unreadable; the root is
// read only if that key is missing. So {"data": {}, "saldo": 5} gives 5, and a reply that is no
// object gives nullopt.
std::optional<Decimal> PagosApi::readSaldo(const QJsonValue &reply)
{
    if (!reply.isObject())
        return std::nullopt;
    const QJsonObject root = reply.toObject();
    const QJsonValue data = root.value(QStringLiteral("data"));
    if (data.isObject() && data.toObject().contains(QStringLiteral("saldo")))
        return json::decimal(data.toObject().value(QStringLiteral("saldo")));
    return json::decimal(root.value(QStringLiteral("saldo")));
}

QList<Pago> PagosApi::readPagos(const QJsonValue &reply)
{
    return readList<Pago>(reply);
}

QList<PagoConGastosGrupo> PagosApi::readPagosAgrupados(const QJsonValue &reply)
{
    return readList<PagoConGastosGrupo>(reply);
}

QList<GastoPendiente> PagosApi::readGastos(const QJsonValue &reply)
{
    return readList<GastoPendiente>(reply);
}

// A payment is always created with guardar_borrador set; confirming it is a separate call,
// confirmarPagoBorrador. The commission is left out when it is missing, zero or negative.
OrderedJsonObject PagosApi::crearPagoBody(const PagoRegistro &pago)
{
    OrderedJsonObject body = cuerpoComun(pago);
    cuerpoFinal(body, pago);
    if (pago.comisionBancaria && *pago.comisionBancaria > Decimal())
        body.insert(QStringLiteral("comision_bancaria"), *pago.comisionBancaria);
    body.insert(QStringLiteral("guardar_borrador"), true);
    return body;
}

OrderedJsonObject PagosApi::actualizarPagoBody(const PagoBorradorCambio &cambio)
{
    OrderedJsonObject body = cuerpoComun(cambio.datos);
    body.insert(QStringLiteral("validar_fondos"), cambio.validarFondos);
    cuerpoFinal(body, cambio.datos);
    // Unlike on creation, the commission key is always sent here: 2.50 goes as 2.50, while a
    // missing, zero or negative one goes as 0.
    const Decimal comision = cambio.datos.comisionBancaria.value_or(Decimal());
    body.insert(QStringLiteral("comision_bancaria"), comision > Decimal() ? comision : Decimal());
    return body;
}

QCoro::Task<Decimal> PagosApi::getSaldoInstrumentoLibro(qint64 idInstrumento, std::optional<QDate> hasta)
{
    url_rules::QueryItems query;
    if (hasta)
        query.append({QStringLiteral("hasta"), hasta->toString(Qt::ISODate)});
    const QUrl url = urlUnderApiAuth(QStringLiteral("/pagos/saldo-instrumento/") + QString::number(idInstrumento), query);
    const QJsonValue reply = co_await getJsonForOperation(*this, url, QStringLiteral("Error obteniendo saldo"));
    const std::optional<Decimal> saldo = readSaldo(reply);
    // An unreadable balance is raised as an error, so callers cannot mistake it for a balance of
    // zero.
    if (!saldo)
        throw DecodeException(QStringLiteral("Error obteniendo saldo: la respuesta no trae un saldo legible"));
    co_return *saldo;
}

QCoro::Task<QList<Pago>> PagosApi::listPagos(PagosListQuery q)
{
    url_rules::QueryItems query = listaPagosQuery(q.limit, q.idInstrumentoLibro, q.mes);
    // Flags go into the query only when true; a false one is shown by its absence.
    if (q.soloComprobanteModoParaTodos)
        query.append({QStringLiteral("solo_comprobante_modo_para_todos"), trueText()});
    if (q.soloPagosRequierenComprobante)
        query.append({QStringLiteral("solo_pagos_requieren_comprobante"), trueText()});
    const QJsonValue reply = co_await getJsonForOperation(*this, urlUnderApiAuth(QStringLiteral("/pagos/"), query),
                                                          QStringLiteral("Error listando pagos"));
    co_return readPagos(reply);
}

QCoro::Task<QList<PagoConGastosGrupo>> PagosApi::listPagosAgrupadosConGastos(PagosAgrupadosQuery q)
{
    const url_rules::QueryItems query = listaPagosQuery(q.limit, q.idInstrumentoLibro, q.mes);
    const QJsonValue reply =
        co_await getJsonForOperation(*this, urlUnderApiAuth(QStringLiteral("/pagos/agrupados-con-gastos"), query),
                                     QStringLiteral("Error listando pagos agrupados"));
    co_return readPagosAgrupados(reply);
}

QCoro::Task<QList<GastoPendiente>> PagosApi::listGastos(GastosListQuery q)
{
    url_rules::QueryItems query;
    // Held within 1 to 1000, so 0 asks for 1 row and 5000 for 1000. The two payment lists pass
    // their limit on unchanged.
    query.append({QStringLiteral("limit"), QString::number(std::clamp(q.limit, 1, 1000))});
    if (q.idEjecutora)
        query.append({QStringLiteral("id_ejecutora"), QString::number(*q.idEjecutora)});
    if (!q.mes.isEmpty())
        query.append({QStringLiteral("mes"), q.mes});
    if (q.pendienteComprobante)
        query.append({QStringLiteral("pendiente_comprobante"), trueText()});
    const QJsonValue reply = co_await getJsonForOperation(*this, urlUnderApiAuth(QStringLiteral("/pagos/gastos"), query),
                                                          QStringLiteral("Error listando gastos"));
    co_return readGastos(reply);
}

QCoro::Task<PagoConItemsDetalle> PagosApi::obtenerPagoConItems(qint64 idPago)
{
    const HttpResponse r = co_await send("GET", urlUnderApiAuth(QStringLiteral("/pagos/%1").arg(idPago)));
    // Tested before the general failure, which would otherwise take the 404 and hide the specific
    // message.
    if (r.status == 404)
        throw ApiException(r.status, r.body, QStringLiteral("Pago no encontrado"));
    if (!r.isSuccess())
        throwOperationFailure(r, QStringLiteral("Error obteniendo pago (%1): ").arg(r.status));
    const QJsonValue answer = decodeJson(r.body);
    if (!answer.isObject())
        throw DecodeException(QStringLiteral("Respuesta inválida al obtener pago"));
    co_return PagoConItemsDetalle::fromJson(answer.toObject());
}

QCoro::Task<QList<qint64>> PagosApi::idsGastoExcepcionTesoreriaRequerida(qint64 idPago)
{
    const HttpResponse r =
        co_await send("GET", urlUnderApiAuth(QStringLiteral("/pagos/%1/excepcion-tesoreria-requerida").arg(idPago)));
    if (!r.isSuccess())
        throwOperationFailure(r, QStringLiteral("Error consultando excepción de tesorería: "));
    // A successful reply that is no object, or has no ids_gasto, gives an empty list and no error.
    co_return idsGasto(decodeJson(r.body).toObject());
}

QCoro::Task<QList<qint64>> PagosApi::cerrarGastosSinPago(std::optional<qint64> idPago, QList<qint64> ids, QString motivo,
                                                         QString tipoCierre)
{
    OrderedJsonObject body;
    if (!motivo.trimmed().isEmpty())
        body.insert(QStringLiteral("motivo"), motivo.trimmed());
    if (!tipoCierre.trimmed().isEmpty())
        body.insert(QStringLiteral("tipo_cierre"), tipoCierre.trimmed());
    // A payment id of 1 or more wins, and `ids` is then ignored. Otherwise the ids are sent as
    // given: idPago 0 with ids 4 and 9 sends ids_gasto [4, 9]. With neither, the exception comes
    // before any request is made.
    if (idPago && *idPago >= 1) {
        body.insert(QStringLiteral("id_pago"), *idPago);
    } else {
        if (ids.isEmpty())
            throw AppException(QStringLiteral("Indique idsGasto o idPago para cerrar gastos"));
        OrderedJsonArray lista;
        for (const qint64 id : std::as_const(ids))
            lista.append(id);
        body.insert(QStringLiteral("ids_gasto"), lista);
    }
    const HttpResponse r = co_await send("POST", urlUnderApiAuth(QStringLiteral("/pagos/cerrar-gastos-sin-pago")),
                                         body.toJson());
    if (!r.isSuccess())
        throwOperationFailure(r, QStringLiteral("Error cerrando gasto(s): "));
    const QJsonObject root = decodeJson(r.body).toObject();
    const QJsonValue data = root.value(QStringLiteral("data"));
    // The ids are looked for in `data` if it is an object, else in the root, and go through the
    // same filter as above.
    co_return idsGasto(data.isObject() ? data.toObject() : root);
}

// The shared end of the three calls that write a payment. The parameters are by value because the
// callers are plain functions that return this task: their locals are gone when it resumes, so the
// coroutine must own the method, address, body and message.
QCoro::Task<Pago> PagosApi::guardarPago(QByteArray method, QUrl url, std::optional<QByteArray> body, QString fallo,
                                        bool rechazoTesoreria)
{
    const HttpResponse r = co_await send(method, url, std::move(body));
    if (!r.isSuccess()) {
        // Chooses how a refusal is raised: true for creating and changing, false for confirming.
        // Both helpers are relied on to throw; if one returned, the failed reply would be decoded
        // as a payment.
        if (rechazoTesoreria)
            throwTreasuryOrOperationFailure(r, fallo);
        throwOperationFailure(r, fallo);
    }
    co_return Pago::fromJson(dataObjectOf(r, fallo, QStringLiteral("la respuesta no trae el pago")));
}

QCoro::Task<Pago> PagosApi::crearPago(PagoRegistro pago)
{
    // Not a coroutine itself: the body is built during the call, so an exception from building it
    // reaches the caller at once and not through the task.
    return guardarPago("POST", urlUnderApiAuth(QStringLiteral("/pagos/")), crearPagoBody(pago).toJson(),
                       QStringLiteral("Error registrando pago: "), true);
}

QCoro::Task<Pago> PagosApi::actualizarPagoBorrador(PagoBorradorCambio cambio)
{
    return guardarPago("PATCH", urlUnderApiAuth(QStringLiteral("/pagos/%1").arg(cambio.idPago)),
                       actualizarPagoBody(cambio).toJson(), QStringLiteral("Error actualizando borrador de pago: "), true);
}

QCoro::Task<Pago> PagosApi::confirmarPagoBorrador(qint64 idPago)
{
    // Passes nullopt, so confirming carries no body; the payment is named by the path alone.
    return guardarPago("POST", urlUnderApiAuth(QStringLiteral("/pagos/%1/confirmar").arg(idPago)), std::nullopt,
                       QStringLiteral("Error confirmando pago: "), false);
}

QCoro::Task<VoucherSubido> PagosApi::uploadVoucher(QString nombre, QByteArray bytes)
{
    const HttpResponse r =
        co_await sendPdfVoucher(*this, urlUnderApiAuth(QStringLiteral("/pagos/upload-voucher")), nombre, std::move(bytes),
                                m_uploadLimit);
    if (!r.isSuccess())
        throwOperationFailure(r, QStringLiteral("Error subiendo voucher: "));
    const QJsonValue answer = decodeJson(r.body);
    if (!answer.isObject())
        throw DecodeException(QStringLiteral("Error subiendo voucher: la respuesta no es un objeto JSON"));
    const QJsonObject o = answer.toObject();
    const QJsonValue nombreRespuesta = o.value(QStringLiteral("nombre_pdf_voucher"));
    // The name sent is kept when the answer has none or null. An empty name in the answer counts
    // as present and replaces it.
    co_return VoucherSubido{json::text(o.value(QStringLiteral("file_id"))),
                            nombreRespuesta.isUndefined() || nombreRespuesta.isNull() ? nombre : json::text(nombreRespuesta)};
}

QCoro::Task<std::optional<QByteArray>> PagosApi::downloadVoucher(QString referencia, std::optional<QString> nombre,
                                                                 std::optional<qint64> idPago)
{
    const QString ref = referencia.trimmed();
    // A payment id below 1 counts as absent. With no reference either, there is nothing to look
    // for, and the call ends without a request.
    const bool conPago = idPago && *idPago >= 1;
    if (ref.isEmpty() && !conPago)
        co_return std::nullopt;
    const AliveGuard alive(lifetime());
    // The stored file is tried first, and the payments route follows if it yields nothing. With
    // reference "42" and payment 7, /archivos/42/download is asked first, then
    // /pagos/voucher/download with file_id 42 and id_pago 7. A reference that names no stored file
    // goes straight to the second.
    if (const std::optional<qint64> archivo = archivoDeReferencia(ref)) {
        std::optional<QByteArray> bytes = noVacios(co_await descargarArchivoPorId(*archivo));
        if (bytes)
            co_return bytes;
        // Comes after the return above because handing back the bytes needs no member, whereas the
        // second request uses this client, which may have been destroyed during the first.
        if (!alive)
            throw CancelledException();
    }
    url_rules::QueryItems query;
    if (!ref.isEmpty())
        query.append({QStringLiteral("file_id"), ref});
    if (const std::optional<QString> n = noVacio(nombre))
        query.append({QStringLiteral("nombre"), *n});
    if (conPago)
        query.append({QStringLiteral("id_pago"), QString::number(*idPago)});
    CallOptions options;
    options.jsonContentType = false;
    co_return noVacios(co_await getBytesOrNone(*this, urlUnderApiAuth(QStringLiteral("/pagos/voucher/download"), query),
                                               options));
}

QCoro::Task<std::optional<QByteArray>> PagosApi::descargarArchivoPorId(qint64 idArchivo)
{
    const QUrl url = urlUnderApiAuth(QStringLiteral("/archivos/%1/download").arg(idArchivo));
    // An empty file is passed on as it is; downloadVoucher folds it into nullopt.
    std::optional<QByteArray> bytes = co_await getBytesOrNone(*this, url);
    co_return bytes;
}

QCoro::Task<QList<QJsonObject>> PagosApi::candidatosProveedorResolvidos(qint64 idEconomico)
{
    const url_rules::QueryItems query{{QStringLiteral("id_economico"), QString::number(idEconomico)},
                                      {QStringLiteral("top_n"), QStringLiteral("5")}};
    const HttpResponse r =
        co_await send("GET", urlUnderApiAuth(QStringLiteral("/comprobantes/candidatos-proveedor-resolvidos"), query));
    QList<QJsonObject> out;
    // Any status but 200 gives an empty list and no error, so a failed lookup looks like one
    // without suggestions. A 200 whose body is no object does raise an exception.
    if (r.status != 200)
        co_return out;
    const QJsonValue answer = decodeJson(r.body);
    if (!answer.isObject())
        throw DecodeException(QStringLiteral("Error consultando proveedores sugeridos: la respuesta no es un objeto JSON"));
    // Entries that are no objects are skipped; the rest are handed on as raw JSON in the order
    // received.
    for (const QJsonValue &v : json::array(answer.toObject().value(QStringLiteral("items"))))
        if (v.isObject())
            out.append(v.toObject());
    co_return out;
}
