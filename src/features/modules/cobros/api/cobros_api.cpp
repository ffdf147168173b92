/*
 * Sends the requests for collections, their vouchers and detractions, and turns the answers into
 * models. The helpers at the top build queries and bodies and read answers; the methods join them
 * to a path and send. Writes check the status first, so a refusal becomes an exception before the
 * body is read, while downloads give their bytes or none. `guardarCobro`, `decidirDetraccion`,
 * `objetoDe` and `pedirTxt` each hold the steps that several public calls share. A collection is
 * created as a draft, may be changed as one, and is confirmed by a separate call.
 */
#include "features/modules/cobros/api/cobros_api.h"

#include "core/api/json_readers.h"
#include "core/api/paged_list.h"
#include "core/io/save_file.h"
#include "features/finance/models/finanzas_archivo_ref.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QUrl>

namespace {

// Query flags are sent as this text when set and left out when not, so "false" is not sent.
QString trueText()
{
    return QStringLiteral("true");
}

// Makes blank and absent the same: "   " gives none, and " Transferencia " gives "Transferencia",
// or "transferencia" with `lower`.
std::optional<QString> textoNoVacio(const std::optional<QString> &text, bool lower = false)
{
    const QString t = text.value_or(QString()).trimmed();
    if (t.isEmpty())
        return std::nullopt;
    return lower ? t.toLower() : t;
}

// A blank or absent value leaves the key out of the body; it is not sent as an empty text or null.
void insertarTexto(OrderedJsonObject &body, const QString &key, const std::optional<QString> &value, bool lower = false)
{
    if (const std::optional<QString> t = textoNoVacio(value, lower))
        body.insert(key, *t);
}

// The keys of a create and of a draft's changes, in the service's order; the
// update adds the company account where the create has none.
OrderedJsonObject cuerpoCobro(const CobroNuevo &c, std::optional<qint64> idCuentaEmpresa)
{
    OrderedJsonObject body;
    body.insert(QStringLiteral("fecha_cobro"), c.fechaCobro.toString(Qt::ISODate));
    body.insert(QStringLiteral("monto"), c.monto);
    body.insert(QStringLiteral("moneda"), c.moneda);
    body.insert(QStringLiteral("metodo"), c.metodo);
    // The one text of this body that is lower-cased; the others keep their case and lose only the
    // outer spaces.
    insertarTexto(body, QStringLiteral("medio_pago"), c.medioPago, true);
    if (c.idBilletera)
        body.insert(QStringLiteral("id_billetera"), *c.idBilletera);
    // Written without a test, unlike the optional ids around it: the body always names the ledger
    // instrument.
    body.insert(QStringLiteral("id_instrumento_libro"), c.idInstrumentoLibro);
    // Inserted at this point and not by the caller afterwards, because the body keeps the order in
    // which its keys are inserted.
    if (idCuentaEmpresa)
        body.insert(QStringLiteral("id_cuenta_empresa"), *idCuentaEmpresa);
    if (c.idTercero)
        body.insert(QStringLiteral("id_tercero"), *c.idTercero);
    if (c.idServicio)
        body.insert(QStringLiteral("id_servicio"), *c.idServicio);
    insertarTexto(body, QStringLiteral("referencia"), c.referencia);
    body.insert(QStringLiteral("tipo_cobro"), c.tipoCobro);
    insertarTexto(body, QStringLiteral("nombre_pdf_voucher"), c.nombrePdfVoucher);
    insertarTexto(body, QStringLiteral("cobro_file_id"), c.cobroFileId);
    insertarTexto(body, QStringLiteral("origen_cobro"), c.origenCobro);
    insertarTexto(body, QStringLiteral("concepto_financiero"), c.conceptoFinanciero);
    insertarTexto(body, QStringLiteral("subtipo_financiero"), c.subtipoFinanciero);
    // Sent only as true; without a confirmation the key is absent.
    if (c.confirmarMontoAlto)
        body.insert(QStringLiteral("confirmar_monto_alto"), true);
    if (c.idEconomico)
        body.insert(QStringLiteral("id_economico"), *c.idEconomico);
    return body;
}

// A file request: the common headers without a JSON content type.
CallOptions opcionesArchivo()
{
    CallOptions options;
    options.jsonContentType = false;
    return options;
}

// The object of a 2xx answer; anything else is an answer the write cannot read.
QJsonObject objetoRespuesta(const HttpResponse &r, const QString &fallo)
{
    // `fallo` is the caller's prefix and ends in a colon and a space, so the reason can be joined
    // straight to it.
    const QJsonValue answer = decodeJson(r.body);
    if (!answer.isObject())
        throw DecodeException(fallo + QStringLiteral("la respuesta no es un objeto JSON"));
    return answer.toObject();
}

// `data` when it is there, else the whole answer.
QJsonObject dataOEntera(const QJsonObject &answer)
{
    // A `data` that is null, a list or a plain value does not count; the whole answer is then
    // used.
    const QJsonValue data = answer.value(QStringLiteral("data"));
    return data.isObject() ? data.toObject() : answer;
}

// The file name a Content-Disposition or X-Filename header gives, as sent.
QString nombreDeCabeceras(const HttpResponse &r)
{
    // Tries the header's three forms from the most to the least exact: the encoded `filename*`,
    // the quoted name, then the bare one. `filename*=UTF-8''ficha%20uno.txt` gives "ficha
    // uno.txt". The later patterns cannot match the encoded form, since there an asterisk stands
    // between "filename" and the equals sign. The result may still hold path parts, so a caller
    // has to reduce it before using it as a file name.
    const QString disposicion = QString::fromUtf8(r.header("content-disposition"));
    static const QRegularExpression utf8(QStringLiteral("filename\\*=UTF-8''([^;]*)"),
                                         QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression citado(QStringLiteral("filename=\"([^\"]*)\""),
                                           QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression simple(QStringLiteral("filename=([^;]*)"), QRegularExpression::CaseInsensitiveOption);
    QString nombre;
    if (const QRegularExpressionMatch m = utf8.match(disposicion); m.hasMatch())
        nombre = QUrl::fromPercentEncoding(m.captured(1).toUtf8()).trimmed();
    else if (const QRegularExpressionMatch m = citado.match(disposicion); m.hasMatch())
        nombre = m.captured(1).trimmed();
    else if (const QRegularExpressionMatch m = simple.match(disposicion); m.hasMatch())
        nombre = m.captured(1).trimmed().remove(QLatin1Char('"'));
    // Reached both when no form matched and when the matched name was blank, as in `filename=""`.
    if (nombre.isEmpty())
        nombre = QString::fromUtf8(r.header("x-filename")).trimmed();
    return nombre;
}

// Accepts ASCII digits only, where `QChar::isDigit` would also take those of other scripts. An
// empty text is not a number.
bool soloDigitos(QStringView text)
{
    for (const QChar c : text)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    return !text.isEmpty();
}

// Built outside the coroutines: gcc 12 miscompiles braced lists of
// QStringLiteral inside a coroutine body.
url_rules::QueryItems consultaPendientes(const QString &mes, bool incluirLiquidados)
{
    // One request with a fixed limit and no offset: at most 1000 rows are asked for. An empty
    // month is left out, so no month filter is sent.
    url_rules::QueryItems query{{QStringLiteral("limit"), QStringLiteral("1000")}};
    if (!mes.isEmpty())
        query.append({QStringLiteral("mes"), mes});
    if (incluirLiquidados)
        query.append({QStringLiteral("incluir_liquidados"), trueText()});
    return query;
}

// Detractions come in pages of this many rows.
constexpr int kPaginaDetracciones = 500;

url_rules::QueryItems consultaDetracciones(const QString &fechaDesde, const QString &fechaHasta, int offset)
{
    // The limit is the same constant that the offsets are computed from; were the two to differ,
    // pages would overlap or leave gaps.
    url_rules::QueryItems query{{QStringLiteral("limit"), QString::number(kPaginaDetracciones)},
                                {QStringLiteral("offset"), QString::number(offset)}};
    if (!fechaDesde.isEmpty())
        query.append({QStringLiteral("fecha_desde"), fechaDesde});
    if (!fechaHasta.isEmpty())
        query.append({QStringLiteral("fecha_hasta"), fechaHasta});
    return query;
}

url_rules::QueryItems consultaVoucher(const QString &fileId, const std::optional<QString> &nombre,
                                      std::optional<qint64> idCobro)
{
    // Sends only what can identify the file: blank texts and ids below 1 are left out. With an
    // empty `fileId`, id 25 and no name the query is just `id_cobro=25`.
    url_rules::QueryItems query;
    if (const std::optional<QString> f = textoNoVacio(fileId))
        query.append({QStringLiteral("file_id"), *f});
    if (const std::optional<QString> n = textoNoVacio(nombre))
        query.append({QStringLiteral("nombre"), *n});
    if (idCobro && *idCobro > 0)
        query.append({QStringLiteral("id_cobro"), QString::number(*idCobro)});
    return query;
}

OrderedJsonObject cuerpoMotivo(const QString &motivo)
{
    // The reason is sent as given, without trimming.
    return OrderedJsonObject{{QStringLiteral("motivo"), motivo}};
}

OrderedJsonObject cuerpoModo(qint64 idServicio, const QString &modo)
{
    return OrderedJsonObject{{QStringLiteral("id_servicio"), idServicio}, {QStringLiteral("modo"), modo}};
}

VoucherSubido voucherDe(const QJsonObject &o, const QString &nombre)
{
    // The answer may carry its values at the top or inside `data`. When `data` is missing or not
    // an object this is an empty object, and the look-ups below simply find nothing.
    const QJsonObject data = o.value(QStringLiteral("data")).toObject();
    QString fileId = json::text(o.value(QStringLiteral("file_id"))).trimmed();
    if (fileId.isEmpty())
        fileId = json::text(data.value(QStringLiteral("file_id"))).trimmed();
    // Without the id the uploaded file could not be tied to a collection, so the upload counts as
    // failed even though the service answered 2xx.
    if (fileId.isEmpty())
        throw DecodeException(QStringLiteral("El servidor respondió sin file_id del voucher. Revisa la API o los permisos."));
    // The name inside `data` is used only when the top one is missing or null. A blank top name
    // goes straight to `nombre`, the name the file was uploaded with.
    const QJsonValue arriba = o.value(QStringLiteral("nombre_pdf_voucher"));
    const QString guardado =
        json::text(arriba.isUndefined() || arriba.isNull() ? data.value(QStringLiteral("nombre_pdf_voucher")) : arriba)
            .trimmed();
    return VoucherSubido{fileId, guardado.isEmpty() ? nombre : guardado};
}

ListPage<DetraccionSpotItem> paginaDetraccionesDe(const QJsonObject &answer)
{
    ListPage<DetraccionSpotItem> pagina;
    // A missing `items` gives an empty page, not an error. A missing `total` is left for
    // `listDetracciones` to fill in.
    for (const QJsonValue &row : answer.value(QStringLiteral("items")).toArray())
        pagina.items.append(DetraccionSpotItem::fromJson(row.toObject()));
    pagina.total = json::integer(answer.value(QStringLiteral("total")));
    return pagina;
}

// The reconciliation file, typed by its name's ending.
QList<MultipartFile> archivoConciliacion(QByteArray bytes, const QString &nombre)
{
    // Lower-cased for the comparison only: "BANCO.PDF" is typed as a PDF and still sent under its
    // own name. An unknown ending, or none, goes as plain text.
    const QString lower = nombre.toLower();
    QByteArray tipo = "text/plain";
    if (lower.endsWith(QLatin1String(".pdf")))
        tipo = "application/pdf";
    else if (lower.endsWith(QLatin1String(".xlsx")) || lower.endsWith(QLatin1String(".xlsm")))
        tipo = "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet";
    else if (lower.endsWith(QLatin1String(".xls")))
        tipo = "application/vnd.ms-excel";
    else if (lower.endsWith(QLatin1String(".csv")))
        tipo = "text/csv";
    return {{QStringLiteral("archivo"), nombre, tipo, std::move(bytes)}};
}

} // namespace

// `uploadLimit` replaces the usual deadline only where a file is sent: the voucher upload and the
// reconciliation.
CobrosApi::CobrosApi(QString baseUrl, TokenProvider getToken, OrgIdProvider getOrgId,
                     std::chrono::milliseconds uploadLimit)
    : ApiClient(std::move(baseUrl), std::move(getToken), std::move(getOrgId))
    , m_uploadLimit(uploadLimit)
{
}

url_rules::QueryItems CobrosApi::listQuery(const CobrosListQuery &q)
{
    url_rules::QueryItems query;
    query.append({QStringLiteral("limit"), QString::number(q.limit)});
    // The ledger instrument wins over the company account: with both set, only
    // `id_instrumento_libro` is sent.
    if (q.idInstrumentoLibro)
        query.append({QStringLiteral("id_instrumento_libro"), QString::number(*q.idInstrumentoLibro)});
    else if (q.idCuentaEmpresa)
        query.append({QStringLiteral("id_cuenta_empresa"), QString::number(*q.idCuentaEmpresa)});
    if (!q.mes.isEmpty())
        query.append({QStringLiteral("mes"), q.mes});
    // The two financial flags are independent here; a caller that sets both sends both.
    if (q.soloFinanciero)
        query.append({QStringLiteral("solo_financiero"), trueText()});
    if (q.excluirFinanciero)
        query.append({QStringLiteral("excluir_financiero"), trueText()});
    if (q.mesPorFechaOperacion)
        query.append({QStringLiteral("mes_por_fecha_operacion"), trueText()});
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

QCoro::Task<QList<ServicioPendiente>> CobrosApi::listServiciosPendientes(QString mes, bool incluirLiquidados)
{
    const QUrl url = urlUnderApiAuth(QStringLiteral("/cobros/servicios-pendientes"), consultaPendientes(mes, incluirLiquidados));
    const QJsonValue reply =
        co_await getJsonForOperation(*this, url, QStringLiteral("Error listando servicios pendientes"));
    co_return readItemsStrict<ServicioPendiente>(reply, QStringLiteral("servicios pendientes"));
}

OrderedJsonObject CobrosApi::crearCobroBody(const CobroNuevo &cobro)
{
    // No company account goes into a create; `cuerpoCobro` then leaves its key out.
    OrderedJsonObject body = cuerpoCobro(cobro, std::nullopt);
    // Set on every create, so the new collection is a draft until `confirmarCobroBorrador` is
    // called for it.
    body.insert(QStringLiteral("guardar_borrador"), true);
    return body;
}

OrderedJsonObject CobrosApi::actualizarCobroBody(const CobroBorradorCambio &cambio)
{
    OrderedJsonObject body = cuerpoCobro(cambio.datos, cambio.idCuentaEmpresa);
    // `cuerpoCobro` leaves out blank voucher texts, so a body without them does not say that the
    // voucher must go; this key does.
    if (cambio.limpiarVoucher)
        body.insert(QStringLiteral("limpiar_voucher"), true);
    return body;
}

// Shared by create, change and confirm. The parameters are taken by value because the coroutine's
// frame must still hold them after the wait. `rechazoTesoreria` sends a refusal through the
// treasury reader first; a 2xx answer without the collection also fails, with `fallo` in front.
QCoro::Task<Cobro> CobrosApi::guardarCobro(QByteArray method, QUrl url, std::optional<QByteArray> body, QString fallo,
                                           bool rechazoTesoreria)
{
    const HttpResponse r = co_await send(std::move(method), std::move(url), std::move(body));
    if (!r.isSuccess()) {
        if (rechazoTesoreria)
            throwTreasuryOrOperationFailure(r, fallo);
        throwOperationFailure(r, fallo);
    }
    co_return Cobro::fromJson(dataObjectOf(r, fallo, QStringLiteral("la respuesta no trae el cobro")));
}

QCoro::Task<Cobro> CobrosApi::crearCobro(CobroNuevo cobro)
{
    // Not a coroutine itself: the body is already turned into bytes when `guardarCobro` starts,
    // and its frame keeps them, so `cobro` may end when this returns.
    return guardarCobro("POST", urlUnderApiAuth(QStringLiteral("/cobros/")), crearCobroBody(cobro).toJson(),
                        QStringLiteral("Error registrando cobro: "), true);
}

QCoro::Task<Cobro> CobrosApi::actualizarCobroBorrador(CobroBorradorCambio cambio)
{
    return guardarCobro("PATCH", urlUnderApiAuth(QStringLiteral("/cobros/%1").arg(cambio.idCobro)),
                        actualizarCobroBody(cambio).toJson(), QStringLiteral("Error actualizando cobro: "), true);
}

QCoro::Task<Cobro> CobrosApi::confirmarCobroBorrador(qint64 idCobro)
{
    // Confirming sends no body, as the path names the draft, and a refusal is read as a plain
    // operation failure.
    return guardarCobro("POST", urlUnderApiAuth(QStringLiteral("/cobros/%1/confirmar").arg(idCobro)), std::nullopt,
                        QStringLiteral("Error confirmando cobro: "), false);
}

QCoro::Task<ExcepcionCobro> CobrosApi::aplicarExcepcionCobro(qint64 idCobro, QString motivo)
{
    const OrderedJsonObject body = cuerpoMotivo(motivo);
    const QString fallo = QStringLiteral("Error aplicando excepción: ");
    const HttpResponse r =
        co_await send("POST", urlUnderApiAuth(QStringLiteral("/cobros/%1/aplicar-excepcion").arg(idCobro)), body.toJson());
    if (!r.isSuccess())
        throwOperationFailure(r, fallo);
    const QJsonObject answer = objetoRespuesta(r, fallo);
    // The key is accepted in snake case or in camel case, the first being preferred. With neither
    // holding an object the call throws, although the service may already have applied the
    // exception.
    QJsonValue excepcion = answer.value(QStringLiteral("excepcion_cobro"));
    if (!excepcion.isObject())
        excepcion = answer.value(QStringLiteral("excepcionCobro"));
    if (!excepcion.isObject())
        throw DecodeException(QStringLiteral("Respuesta sin excepcion_cobro"));
    co_return ExcepcionCobro::fromJson(excepcion.toObject());
}

// The common part of the two detraction decisions, which differ only in path and failure text. The
// result is read from `data` or, without it, from the whole answer.
QCoro::Task<DetraccionResolverResult> CobrosApi::decidirDetraccion(QString path, qint64 idServicio, QString modo,
                                                                   QString fallo)
{
    const OrderedJsonObject body = cuerpoModo(idServicio, modo);
    const HttpResponse r = co_await send("POST", urlUnderApiAuth(path), body.toJson());
    if (!r.isSuccess())
        throwTreasuryOrOperationFailure(r, fallo);
    co_return DetraccionResolverResult::fromJson(dataOEntera(objetoRespuesta(r, fallo)));
}

QCoro::Task<DetraccionResolverResult> CobrosApi::resolverDetraccion(qint64 idServicio, QString modo)
{
    return decidirDetraccion(QStringLiteral("/cobros/detraccion/resolver"), idServicio, std::move(modo),
                             QStringLiteral("Error resolviendo detracción: "));
}

QCoro::Task<DetraccionResolverResult> CobrosApi::asignarModoDetraccion(qint64 idServicio, QString modo)
{
    return decidirDetraccion(QStringLiteral("/cobros/detracciones/modo"), idServicio, std::move(modo),
                             QStringLiteral("Error actualizando el modo de detracción: "));
}

QCoro::Task<VoucherSubido> CobrosApi::uploadVoucher(QString nombre, QByteArray bytes)
{
    const QString fallo = QStringLiteral("Error subiendo voucher: ");
    // `nombre` is passed on without being moved, because `voucherDe` needs it afterwards when the
    // service gives back no name.
    const HttpResponse r = co_await sendPdfVoucher(*this, urlUnderApiAuth(QStringLiteral("/cobros/upload-voucher")), nombre,
                                                   std::move(bytes), m_uploadLimit);
    if (!r.isSuccess())
        throwOperationFailure(r, fallo);
    const QJsonValue answer = decodeJson(r.body);
    if (!answer.isObject())
        throw DecodeException(QStringLiteral("Respuesta de subida de voucher no es un objeto JSON"));
    const VoucherSubido subido = voucherDe(answer.toObject(), nombre);
    co_return subido;
}

// Finds the voucher by its reference when there is one, else by the collection's id alone. The two
// ways are not combined: when the reference yields nothing, none is returned and the second way is
// not tried.
QCoro::Task<std::optional<QByteArray>> CobrosApi::downloadVoucher(QString referencia, std::optional<qint64> idCobro,
                                                                  std::optional<QString> nombre)
{
    if (!referencia.trimmed().isEmpty()) {
        // `downloadFinanzasDocumentoBytes` gets both ways of fetching, by a file's number and by
        // its reference. They are named locals, so they live in the coroutine's frame for the
        // whole wait. The collection's id travels with the reference as a further hint.
        const DescargaPorId porId = [this](qint64 id) { return downloadArchivo(id); };
        const DescargaPorReferencia porReferencia = [this, idCobro](QString ref, std::optional<QString> n) {
            return downloadVoucherPorFileId(std::move(ref), std::move(n), idCobro);
        };
        std::optional<QByteArray> bytes =
            co_await downloadFinanzasDocumentoBytes(referencia, nombre, porId, porReferencia);
        co_return bytes;
    }
    // Without a reference and a positive id there is nothing to ask for, so no request is sent.
    if (!idCobro || *idCobro < 1)
        co_return std::nullopt;
    std::optional<QByteArray> bytes = co_await downloadVoucherPorFileId(QString(), std::move(nombre), idCobro);
    co_return bytes;
}

QCoro::Task<std::optional<QByteArray>> CobrosApi::downloadVoucherPorFileId(QString fileId, std::optional<QString> nombre,
                                                                           std::optional<qint64> idCobro)
{
    // Usable with an empty `fileId`, as `consultaVoucher` then leaves that key out and the
    // collection's id has to find the file.
    const QUrl url = urlUnderApiAuth(QStringLiteral("/cobros/voucher/download"), consultaVoucher(fileId, nombre, idCobro));
    std::optional<QByteArray> bytes = co_await getBytesOrNone(*this, url, opcionesArchivo());
    co_return bytes;
}

QCoro::Task<std::optional<QByteArray>> CobrosApi::downloadArchivo(qint64 idArchivo)
{
    const QUrl url = urlUnderApiAuth(QStringLiteral("/archivos/%1/download").arg(idArchivo));
    std::optional<QByteArray> bytes = co_await getBytesOrNone(*this, url, opcionesArchivo());
    co_return bytes;
}

QCoro::Task<std::optional<QByteArray>> CobrosApi::downloadConstanciaDetraccion(qint64 idResolucion)
{
    const QUrl url = urlUnderApiAuth(QStringLiteral("/cobros/detracciones/%1/constancia/download").arg(idResolucion));
    std::optional<QByteArray> bytes = co_await getBytesOrNone(*this, url, opcionesArchivo());
    co_return bytes;
}

// Reads the pages one by one, then sorts the whole list by date and number. Sorting comes last
// because a page alone cannot tell where its rows belong among the others. A page that fails
// throws its own operation error.
QCoro::Task<DetraccionesLista> CobrosApi::listDetracciones(QString fechaDesde, QString fechaHasta)
{
    const QString fallo = QStringLiteral("Error listando detracciones: ");
    // Every page, by offset: a list is never shown cut.
    std::function<QCoro::Task<ListPage<DetraccionSpotItem>>(int)> leerPagina =
        [this, fechaDesde, fechaHasta, fallo](int pagina) -> QCoro::Task<ListPage<DetraccionSpotItem>> {
        // Pages count from 1 and offsets from 0: page 1 starts at 0, page 2 at 500 and page 3 at
        // 1000.
        const url_rules::QueryItems query =
            consultaDetracciones(fechaDesde, fechaHasta, (pagina - 1) * kPaginaDetracciones);
        const HttpResponse r = co_await send("GET", urlUnderApiAuth(QStringLiteral("/cobros/detracciones"), query));
        if (!r.isSuccess())
            throwOperationFailure(r, fallo);
        co_return paginaDetraccionesDe(objetoRespuesta(r, fallo));
    };
    // The plan's page size must equal the limit in the query, since it is what a page's row count
    // can be compared with. The key is the resolution's id, which tells rows apart between pages.
    PagedListPlan<DetraccionSpotItem> plan;
    plan.pageSize = kPaginaDetracciones;
    plan.logName = QStringLiteral("/cobros/detracciones");
    plan.failureText = QStringLiteral("Error listando detracciones");
    plan.key = [](const DetraccionSpotItem &d) { return d.idResolucion; };
    // One page after the other: nothing is asked past the end.
    plan.inFlight = 1;
    // A coroutine lambda reads its captures from the closure and not from its own frame, so the
    // reader is moved in here to stay with the paging that calls it. The guard ties the reading to
    // this client's lifetime, because the lambda uses `this`.
    QCoro::Task<ListPage<DetraccionSpotItem>> leyendo =
        readEveryPage<DetraccionSpotItem>(std::move(leerPagina), std::move(plan), AliveGuard(lifetime()));
    ListPage<DetraccionSpotItem> todas = co_await std::move(leyendo);
    DetraccionesLista lista;
    lista.items = ordenarDetraccionesPorFechaYNumero(std::move(todas.items));
    // The service's count is preferred; without it, the rows read are counted, so 730 rows give
    // 730.
    lista.total = todas.total ? int(*todas.total) : int(lista.items.size());
    co_return lista;
}

// Returns the object under `clave`, or the whole answer when that key is missing or holds
// something else, so callers cannot tell from the result which of the two they got.
QCoro::Task<QJsonObject> CobrosApi::objetoDe(QByteArray method, QString path, std::optional<QByteArray> body, QString fallo,
                                             QString clave)
{
    const HttpResponse r = co_await send(std::move(method), urlUnderApiAuth(path), std::move(body));
    if (!r.isSuccess())
        throwOperationFailure(r, fallo);
    const QJsonObject answer = objetoRespuesta(r, fallo);
    const QJsonValue dentro = answer.value(clave);
    co_return dentro.isObject() ? dentro.toObject() : answer;
}

QCoro::Task<QJsonObject> CobrosApi::fichaClienteDetraccion(qint64 idResolucion)
{
    // The same path serves two forms: false asks for the JSON sheet, and `txtAyudaCliente` sends
    // true to get the text file.
    const OrderedJsonObject body{{QStringLiteral("como_txt"), false}};
    return objetoDe("POST", QStringLiteral("/cobros/detracciones/%1/ficha-cliente").arg(idResolucion), body.toJson(),
                    QStringLiteral("Error ficha cliente: "), QStringLiteral("ficha"));
}

QCoro::Task<QJsonObject> CobrosApi::depositoIndividualDetraccion(qint64 idResolucion)
{
    return objetoDe("GET", QStringLiteral("/cobros/detracciones/%1/deposito-individual").arg(idResolucion), std::nullopt,
                    QStringLiteral("Error detalle depósito: "), QStringLiteral("detalle"));
}

QCoro::Task<ArchivoTxt> CobrosApi::pedirTxt(QString path, OrderedJsonObject body, QString fallo, QString fallback)
{
    const HttpResponse r = co_await send("POST", urlUnderApiAuth(path), body.toJson());
    if (!r.isSuccess())
        throwOperationFailure(r, fallo);
    ArchivoTxt archivo;
    // The body is kept as raw bytes and not decoded as JSON. The name is chosen afterwards, since
    // it may have to be taken from the file's content.
    archivo.bytes = r.body;
    archivo.filename = filenameTxtSpot(r, fallback);
    co_return archivo;
}

QCoro::Task<ArchivoTxt> CobrosApi::txtAyudaCliente(qint64 idResolucion)
{
    OrderedJsonObject body{{QStringLiteral("como_txt"), true}};
    return pedirTxt(QStringLiteral("/cobros/detracciones/%1/ficha-cliente").arg(idResolucion), std::move(body),
                    QStringLiteral("Error TXT ayuda: "), QStringLiteral("detraccion_cliente.txt"));
}

QCoro::Task<ArchivoTxt> CobrosApi::generarTxtMasivo(QList<qint64> idsResolucion)
{
    // The ids go out in the order given, repeats included; an empty list is sent as an empty
    // array.
    OrderedJsonArray ids;
    for (const qint64 id : std::as_const(idsResolucion))
        ids.append(id);
    OrderedJsonObject body{{QStringLiteral("ids_resolucion"), ids}};
    return pedirTxt(QStringLiteral("/cobros/detracciones/txt-masivo"), std::move(body), QStringLiteral("Error generando TXT: "),
                    QStringLiteral("detracciones.txt"));
}

QCoro::Task<QJsonObject> CobrosApi::conciliarDetracciones(QByteArray bytes, QString nombre)
{
    // The JSON content type must stay off, as a multipart body is sent under its own type with the
    // boundary. The upload limit takes the place of the usual deadline.
    CallOptions options = opcionesArchivo();
    options.deadline = m_uploadLimit;
    QList<MultipartFile> files = archivoConciliacion(std::move(bytes), nombre);
    const QString fallo = QStringLiteral("Error conciliando: ");
    const HttpResponse r = co_await sendMultipart(urlUnderApiAuth(QStringLiteral("/cobros/detracciones/conciliar")), {},
                                                  std::move(files), options);
    if (!r.isSuccess())
        throwOperationFailure(r, fallo);
    co_return objetoRespuesta(r, fallo);
}

QString CobrosApi::filenameTxtSpot(const HttpResponse &response, const QString &fallback)
{
    // Picks the name in four steps: a header name already in the SPOT form, a name built from the
    // file's first line, the reduced header name, then `fallback`. A generic name such as
    // "detracciones.txt" in the header therefore loses to one the content can give.
    const QString cabecera = nombreDeCabeceras(response);
    // "D", 17 digits and ".txt", in either case. The 17 are the 11 and 6 digits that
    // `filenameSpotDesdeTxt` joins. Anchored at both ends, the pattern leaves no room for a path,
    // so the name is returned as it came.
    static const QRegularExpression spot(QStringLiteral("^D\\d{17}\\.txt$"), QRegularExpression::CaseInsensitiveOption);
    if (spot.match(cabecera).hasMatch())
        return cabecera;
    if (const std::optional<QString> desdeTxt = filenameSpotDesdeTxt(response.body))
        return *desdeTxt;
    // A header's name may hold a path ("../x.txt"): only its safe base is suggested.
    if (!cabecera.isEmpty())
        return safeFileBaseName(cabecera, fallback);
    return fallback;
}

std::optional<QString> CobrosApi::filenameSpotDesdeTxt(const QByteArray &bytes)
{
    // Ends the first line at whichever break comes first: "\r\n" is cut at the "\r", and a file
    // without breaks is one line.
    qsizetype fin = bytes.size();
    for (const char separador : {'\n', '\r'})
        if (const qsizetype at = bytes.indexOf(separador); at >= 0 && at < fin)
            fin = at;
    // Latin-1 turns each byte into exactly one character, so the fixed columns below stay right
    // even when the line holds accented or invalid UTF-8 bytes.
    const QString linea = QString::fromLatin1(bytes.left(fin));
    // 53 is the end of the last column read, 47 + 6; a shorter line could not hold it. The first
    // character must be one of the two accepted marks.
    if (linea.size() < 53 || (linea.at(0) != QLatin1Char('P') && linea.at(0) != QLatin1Char('*')))
        return std::nullopt;
    // Columns counted from 0: the RUC fills 1 to 11 and the lot 47 to 52. With "12345678901" and
    // "250001" there, the name is "D12345678901250001.txt".
    const QStringView ruc = QStringView(linea).mid(1, 11);
    const QStringView lote = QStringView(linea).mid(47, 6);
    // One character that is not a digit in either column gives none, and `filenameTxtSpot` goes on
    // to its next choice.
    if (!soloDigitos(ruc) || !soloDigitos(lote))
        return std::nullopt;
    return QStringLiteral("D") + ruc.toString() + lote.toString() + QStringLiteral(".txt");
}
