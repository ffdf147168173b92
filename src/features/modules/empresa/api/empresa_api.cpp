/*
 * Turns typed calls on the company's data, accounts, payment instruments, branches, series,
 * credentials, logo and PDF preview into requests under /empresa, and reads the answers into
 * records, plain JSON maps or bytes. Calls built on getJson or sendJson receive JSON and only
 * check its shape with the helpers at the top. Calls that accept other statuses or word their own
 * errors use send and judge the HttpResponse themselves. Calls that carry a password pass their
 * secrets in the options and read the answer through secretMap or secretDone, which keep the
 * answer's body out of the exception.
 */
#include "features/modules/empresa/api/empresa_api.h"

#include "core/api/json_readers.h"
#include "core/api/mensaje_error_amigable.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>

#include <algorithm>

namespace {

const QString kEmpresa = QStringLiteral("/empresa");

// Refuses a list, a text or null before a field is read. QJsonValue::toObject alone would turn
// them into an empty object, and the mismatch would look like missing fields.
QJsonObject objectAnswer(const QJsonValue &v)
{
    if (!v.isObject())
        throw DecodeException(QStringLiteral("TypeError: la respuesta no es un objeto JSON"));
    return v.toObject();
}

// "data" must hold an object: absent or null is "Respuesta sin data".
QJsonObject dataObject(const QJsonValue &answer)
{
    const QJsonValue data = objectAnswer(answer).value(QStringLiteral("data"));
    // A missing key reads as undefined and a JSON null as null, so both are tested. They raise an
    // AppException, while a value of the wrong type raises a DecodeException.
    if (data.isUndefined() || data.isNull())
        throw AppException(QStringLiteral("Respuesta sin data"));
    if (!data.isObject())
        throw DecodeException(QStringLiteral("TypeError: data no es un objeto"));
    return data.toObject();
}

// Reads the "items" list strictly, keeping the order of the answer. Record must offer a static
// fromJson that takes a QJsonObject.
template<typename Record>
QList<Record> itemsOf(const QJsonValue &answer)
{
    const QJsonValue items = objectAnswer(answer).value(QStringLiteral("items"));
    // Absent or null items pass, because toArray makes them an empty list below; {"items": 5}
    // throws instead of looking empty.
    if (!items.isUndefined() && !items.isNull() && !items.isArray())
        throw DecodeException(QStringLiteral("TypeError: items no es una lista"));
    QList<Record> out;
    for (const QJsonValue &item : items.toArray()) {
        // One element of the wrong type fails the whole call, so a caller does not get a partial
        // list.
        if (!item.isObject())
            throw DecodeException(QStringLiteral("TypeError: un elemento de items no es un objeto"));
        out << Record::fromJson(item.toObject());
    }
    return out;
}

// items, then data.items, then data as a list: the first that is not empty.
QList<CuentaBancaria> cuentasOf(const QJsonValue &answer)
{
    // Looser than itemsOf: toArray makes a missing or wrongly typed value an empty array, and the
    // search goes on to the next place. {"items": [], "data": {"items": [a]}} gives the one
    // account a, and an answer with none of the three gives an empty list.
    const QJsonObject o = objectAnswer(answer);
    const QJsonValue data = o.value(QStringLiteral("data"));
    QJsonArray list = o.value(QStringLiteral("items")).toArray();
    if (list.isEmpty() && data.isObject())
        list = data.toObject().value(QStringLiteral("items")).toArray();
    if (list.isEmpty() && data.isArray())
        list = data.toArray();
    QList<CuentaBancaria> out;
    // An element that is not an object is read as an empty object here, not refused as in itemsOf.
    for (const QJsonValue &item : list)
        out << CuentaBancaria::fromJson(item.toObject());
    return out;
}

// Reads an error body without throwing, so that a body that is no JSON object leaves the caller
// free to fall back on the status.
std::optional<QJsonObject> objectBody(const QByteArray &body)
{
    const QJsonDocument doc = QJsonDocument::fromJson(body);
    if (!doc.isObject())
        return std::nullopt;
    return doc.object();
}

// Adds the series lists to a branch body. An unset list leaves its key out, while a set but empty
// one is sent as [], so the two stay distinct in the request.
void insertSeries(OrderedJsonObject &body, const EmpresaApi::SeriesSucursal &s)
{
    const std::pair<const char *, const std::optional<QStringList> *> lists[] = {
        {"series_factura", &s.factura},
        {"series_boleta", &s.boleta},
        {"series_nota_credito", &s.notaCredito},
        {"series_nota_debito", &s.notaDebito},
        {"series_guia_remision", &s.guiaRemision},
    };
    for (const auto &[key, list] : lists) {
        // One star reaches the optional, so this tests whether the list was set and not whether it
        // holds entries; two stars below reach the strings.
        if (!*list)
            continue;
        OrderedJsonArray array;
        for (const QString &serie : **list)
            array.append(serie);
        body.insert(QLatin1String(key), array);
    }
}

// For keys that must be present in the body: an unset text goes out as null, and an empty text
// stays an empty text.
OrderedJsonValue textOrNull(const std::optional<QString> &v)
{
    return v ? OrderedJsonValue(*v) : OrderedJsonValue(nullptr);
}

// The first non-blank "message" (else "error") of the named objects, as written.
std::optional<QString> syncMessage(const QJsonObject &answer, const QStringList &keys)
{
    for (const QString &key : keys) {
        // A part that is missing or not an object becomes an empty object, which has neither field
        // and is skipped.
        const QJsonObject part = answer.value(key).toObject();
        QJsonValue v = part.value(QStringLiteral("message"));
        // "error" is read only when "message" is absent or null. A blank message does not lead to
        // "error" but to the next key.
        if (v.isUndefined() || v.isNull())
            v = part.value(QStringLiteral("error"));
        if (v.isUndefined() || v.isNull())
            continue;
        const QString text = json::text(v);
        if (!text.trimmed().isEmpty())
            return text;
    }
    return std::nullopt;
}

// Lets a method that is not a coroutine return a checked object: the request's task is moved into
// this coroutine's parameter and lives in its frame until the answer is there.
QCoro::Task<QJsonObject> mapOf(QCoro::Task<QJsonValue> call)
{
    const QJsonValue answer = co_await std::move(call);
    co_return objectAnswer(answer);
}

QString defaultErrorText(int status, const QByteArray &body)
{
    // Status 500 with the body "caído" gives "Error 500: caído". The body is put in last, so a
    // "%1" inside it is left as it is.
    return QStringLiteral("Error %1: %2").arg(status).arg(QString::fromUtf8(body));
}

// Keeps the raw body in the exception, so calls that send a secret go through secretMap or
// secretDone instead. Being noreturn, it can end a failure branch without a return after it.
[[noreturn]] void throwDefault(const HttpResponse &r)
{
    throw ApiException(r.status, r.body, defaultErrorText(r.status, r.body));
}

} // namespace

EmpresaApi::EmpresaApi(QString baseUrl, TokenProvider getToken, OrgIdProvider getOrgId,
                       std::chrono::milliseconds deadline)
    : ApiClient(std::move(baseUrl), std::move(getToken), std::move(getOrgId))
    , m_deadline(deadline)
{
}

// A new object at each call, so a method can change its own copy, as branchChange and the image
// download do, without touching other requests.
CallOptions EmpresaApi::options() const
{
    CallOptions o;
    o.deadline = m_deadline;
    return o;
}

QString EmpresaApi::statusMessage(int status, const QByteArray &body) const
{
    return defaultErrorText(status, body);
}

// Picks one text for a failed call. A detail that is found replaces both the fallback and the
// status number: {"detail": ["a", "b"]} gives "a; b", while status 500 with no detail and no
// fallback gives "Error 500".
QString EmpresaApi::serviceErrorText(int status, const QByteArray &body, const QString &fallback)
{
    const QString start = fallback.isEmpty() ? QStringLiteral("Error %1").arg(status) : fallback;
    const std::optional<QJsonObject> o = objectBody(body);
    if (!o)
        return start;
    const QJsonValue detail = o->value(QStringLiteral("detail"));
    if (detail.isUndefined() || detail.isNull())
        return start;
    if (detail.isString())
        return detail.toString();
    // An empty list would join to an empty text, so it is left to json::text below.
    if (detail.isArray() && !detail.toArray().isEmpty()) {
        QStringList parts;
        for (const QJsonValue &item : detail.toArray())
            parts << json::text(item);
        return parts.join(QStringLiteral("; "));
    }
    return json::text(detail);
}

// Shared by the two helpers for calls with secrets. nullopt means that the body holds no usable
// detail and the caller has to word the failure itself.
std::optional<QString> EmpresaApi::secretCallDetail(const QByteArray &body)
{
    const std::optional<QJsonObject> o = objectBody(body);
    // A body that is no JSON object gives a default QJsonValue, which is null, and so leaves by
    // the same exit as a missing detail.
    const QJsonValue detail = o ? o->value(QStringLiteral("detail")) : QJsonValue();
    if (detail.isUndefined() || detail.isNull())
        return std::nullopt;
    // A list is handed to lineasDeValidacionPorCampo and not written out item by item as in
    // serviceErrorText; this text ends up in the exceptions of calls that sent a secret.
    if (detail.isArray())
        return lineasDeValidacionPorCampo(detail);
    return json::text(detail);
}

// Status 422 with the detail "x" gives "Error 422: x", and without a detail just "Error 422".
QString EmpresaApi::secretCallErrorText(int status, const QByteArray &body)
{
    const std::optional<QString> detail = secretCallDetail(body);
    if (!detail)
        return QStringLiteral("Error %1").arg(status);
    return QStringLiteral("Error %1: %2").arg(status).arg(*detail);
}

// The path must start with a slash, since it is appended as it is: "/branding/logo" becomes
// "/empresa/branding/logo". The request is built here and mapOf waits for it.
QCoro::Task<QJsonObject> EmpresaApi::getMap(QString path)
{
    return mapOf(getJson(urlUnderApiAuth(kEmpresa + path), options()));
}

// nullopt as the body is passed on as empty bytes, which is how the two credential checks call it.
QCoro::Task<QJsonObject> EmpresaApi::sendMap(QByteArray method, QString path, std::optional<QByteArray> body)
{
    return mapOf(sendJson(std::move(method), urlUnderApiAuth(kEmpresa + path), body.value_or(QByteArray()), options()));
}

QCoro::Task<EmpresaDatos> EmpresaApi::getDatos()
{
    // The task is built in a statement of its own, so the temporaries of its arguments end here
    // and do not live across the co_await. The other coroutines below follow the same pattern.
    QCoro::Task<QJsonValue> call = getJson(urlUnderApiAuth(kEmpresa + QStringLiteral("/datos")), options());
    const QJsonValue answer = co_await std::move(call);
    co_return EmpresaDatos::fromJson(objectAnswer(answer));
}

// Builds a partial update: a field that is not set stays out of the body, so the request names
// only what the caller filled in. The location and the tax regime are groups that follow one
// switch each.
OrderedJsonObject EmpresaApi::datosBody(const DatosCambios &c)
{
    OrderedJsonObject body;
    if (c.razonSocial)
        body.insert(QStringLiteral("razon_social"), *c.razonSocial);
    if (c.nombreComercial)
        body.insert(QStringLiteral("nombre_comercial"), *c.nombreComercial);
    // The flag decides for both location fields. When it is on, an unset address or ubigeo goes
    // out as null; when it is off, neither key is sent, even if a value is there.
    if (c.incluirUbicacion) {
        body.insert(QStringLiteral("domicilio_fiscal"), textOrNull(c.domicilioFiscal));
        body.insert(QStringLiteral("id_ubigeo"), c.idUbigeo ? OrderedJsonValue(*c.idUbigeo) : OrderedJsonValue(nullptr));
    }
    if (c.emailContacto)
        body.insert(QStringLiteral("email_contacto"), *c.emailContacto);
    if (c.telefonoContacto)
        body.insert(QStringLiteral("telefono_contacto"), *c.telefonoContacto);
    // The coefficient travels only with a regime. A regime without a coefficient sends null for
    // it, so the pair is stated in full.
    if (c.regimenTributario) {
        body.insert(QStringLiteral("regimen_tributario"), *c.regimenTributario);
        body.insert(QStringLiteral("coeficiente_renta"),
                    c.coeficienteRenta ? OrderedJsonValue(*c.coeficienteRenta) : OrderedJsonValue(nullptr));
    }
    // Both forms fill the same key, and the ordered one wins when both are set.
    if (c.fiscalLaravelAvanzadoOrdenado)
        body.insert(QStringLiteral("fiscal_laravel_avanzado"), *c.fiscalLaravelAvanzadoOrdenado);
    else if (c.fiscalLaravelAvanzado)
        body.insert(QStringLiteral("fiscal_laravel_avanzado"), QJsonValue(*c.fiscalLaravelAvanzado));
    return body;
}

QCoro::Task<EmpresaDatos> EmpresaApi::putDatos(DatosCambios cambios)
{
    QCoro::Task<QJsonValue> call =
        sendJson("PUT", urlUnderApiAuth(kEmpresa + QStringLiteral("/datos")), datosBody(cambios), options());
    // The record is read from the top of the answer, as in getDatos, so the caller gets the
    // service's view of the data without a second request.
    const QJsonValue answer = co_await std::move(call);
    co_return EmpresaDatos::fromJson(objectAnswer(answer));
}

QCoro::Task<QList<CuentaBancaria>> EmpresaApi::listCuentas()
{
    QCoro::Task<QJsonValue> call = getJson(urlUnderApiAuth(kEmpresa + QStringLiteral("/cuentas")), options());
    const QJsonValue answer = co_await std::move(call);
    co_return cuentasOf(answer);
}

OrderedJsonObject EmpresaApi::cuentaBody(const CuentaNueva &c)
{
    OrderedJsonObject body;
    body.insert(QStringLiteral("banco"), c.banco);
    body.insert(QStringLiteral("moneda"), c.moneda);
    body.insert(QStringLiteral("tipo_cuenta"), c.tipoCuenta);
    // An empty number counts as not given, as do an empty CCI and an empty holder below, so no
    // blank text is sent for them.
    if (c.numeroCuenta && !c.numeroCuenta->isEmpty())
        body.insert(QStringLiteral("numero_cuenta"), *c.numeroCuenta);
    if (c.cci && !c.cci->isEmpty())
        body.insert(QStringLiteral("cci"), *c.cci);
    if (!c.titular.isEmpty())
        body.insert(QStringLiteral("titular"), c.titular);
    // Tested for presence and not for value, so an opening balance of 0 is still sent.
    if (c.saldoInicial)
        body.insert(QStringLiteral("saldo_inicial"), *c.saldoInicial);
    return body;
}

QCoro::Task<CuentaBancaria> EmpresaApi::createCuenta(CuentaNueva cuenta)
{
    QCoro::Task<HttpResponse> call =
        send("POST", urlUnderApiAuth(kEmpresa + QStringLiteral("/cuentas")), cuentaBody(cuenta).toJson(), options());
    const HttpResponse r = co_await std::move(call);
    // Both statuses count as created. Other ones raise the default text with the body in it, not
    // the service's detail alone.
    if (r.status != 200 && r.status != 201)
        throwDefault(r);
    // The account stands at the top of the answer; the instrument calls look under "data" instead.
    co_return CuentaBancaria::fromJson(objectAnswer(decodeJson(r.body)));
}

QCoro::Task<CuentaBancaria> EmpresaApi::updateCuenta(qint64 idCuenta, std::optional<QString> numeroCuenta,
                                                     std::optional<Decimal> saldoInicial)
{
    OrderedJsonObject body;
    // Sent even when unset, as null, whereas cuentaBody leaves the key out. A caller that changes
    // only the balance must therefore pass the number as well, or the request carries a null for
    // it.
    body.insert(QStringLiteral("numero_cuenta"), textOrNull(numeroCuenta));
    if (saldoInicial)
        body.insert(QStringLiteral("saldo_inicial"), *saldoInicial);
    QCoro::Task<HttpResponse> call = send(
        "PUT", urlUnderApiAuth(kEmpresa + QStringLiteral("/cuentas/%1").arg(idCuenta)), body.toJson(), options());
    const HttpResponse r = co_await std::move(call);
    // Here 201 is a failure too. A detail from the service takes the place of the fixed text,
    // which is used only when there is none.
    if (r.status != 200)
        throw ApiException(r.status, r.body,
                           serviceErrorText(r.status, r.body, QStringLiteral("Error al actualizar cuenta")));
    co_return CuentaBancaria::fromJson(objectAnswer(decodeJson(r.body)));
}

namespace {

// A delete that the service may answer 200 or 204.
QCoro::Task<void> deleted(QCoro::Task<HttpResponse> call)
{
    const HttpResponse r = co_await std::move(call);
    // A 404 for a record that is already gone is raised as an error and does not count as deleted.
    if (r.status != 200 && r.status != 204)
        throwDefault(r);
}

} // namespace

QCoro::Task<void> EmpresaApi::deleteCuenta(qint64 idCuenta)
{
    return deleted(send("DELETE", urlUnderApiAuth(kEmpresa + QStringLiteral("/cuentas/%1").arg(idCuenta)),
                            std::nullopt, options()));
}

QCoro::Task<QList<InstrumentoFinanciero>> EmpresaApi::listInstrumentosFinancieros(std::optional<QString> tipo)
{
    url_rules::QueryItems query;
    // An empty type counts as no filter: the query stays empty and the request asks for
    // instruments of no particular type.
    if (tipo && !tipo->isEmpty())
        query.append({QStringLiteral("tipo"), *tipo});
    QCoro::Task<QJsonValue> call =
        getJson(urlUnderApiAuth(kEmpresa + QStringLiteral("/instrumentos-financieros"), query), options());
    const QJsonValue answer = co_await std::move(call);
    co_return itemsOf<InstrumentoFinanciero>(answer);
}

// Asks for one type after another and merges the active instruments, each id once. If one request
// fails, the whole call fails and the pages already read are dropped. An empty list of types gives
// an empty result without a request.
QCoro::Task<QList<InstrumentoFinanciero>> EmpresaApi::listInstrumentosPorTipos(QStringList tipos)
{
    // Taken before the first wait, because this object may be destroyed while the coroutine is
    // suspended and the guard must still be able to tell.
    const AliveGuard alive(lifetime());
    QList<InstrumentoFinanciero> merged;
    QSet<qint64> seen;
    for (const QString &tipo : tipos) {
        // The next request is a member call, so it must not start once the object is gone. The
        // check stands at the head of the loop and so runs after each wait that another request
        // follows.
        if (!alive)
            throw CancelledException();
        QCoro::Task<QList<InstrumentoFinanciero>> call = listInstrumentosFinancieros(tipo);
        const QList<InstrumentoFinanciero> page = co_await std::move(call);
        for (const InstrumentoFinanciero &i : page) {
            // The first page that holds an id wins. With types A and B both returning active id 7,
            // it is kept from A and skipped in B.
            if (!i.esActivo || seen.contains(i.idInstrumento))
                continue;
            seen.insert(i.idInstrumento);
            merged << i;
        }
    }
    // Orders by type and then by alias, as one text: "banco Z" comes before "caja A". QString
    // compares by character code, so "caja Z" comes before "caja a". Equal texts keep the order in
    // which they arrived.
    std::stable_sort(merged.begin(), merged.end(), [](const InstrumentoFinanciero &a, const InstrumentoFinanciero &b) {
        return a.tipo + QLatin1Char(' ') + a.alias < b.tipo + QLatin1Char(' ') + b.alias;
    });
    co_return merged;
}

QCoro::Task<InstrumentoDetalle> EmpresaApi::getInstrumentoDetalle(qint64 idInstrumento)
{
    QCoro::Task<QJsonValue> call = getJson(
        urlUnderApiAuth(kEmpresa + QStringLiteral("/instrumentos-financieros/%1").arg(idInstrumento)), options());
    const QJsonValue answer = co_await std::move(call);
    // An answer without data fails here with "Respuesta sin data" instead of giving an empty
    // detail.
    co_return InstrumentoDetalle::fromJson(dataObject(answer));
}

// QJsonObject keeps its keys sorted, so the order in which the caller filled meta is lost. Where
// that order counts, createInstrumentoFinancieroOrdenado takes an OrderedJsonObject; the rest of
// the body is the same and must be changed in both.
QCoro::Task<InstrumentoFinanciero> EmpresaApi::createInstrumentoFinanciero(QString alias, std::optional<QString> banco,
                                                                           QJsonObject meta, QString moneda,
                                                                           QString tipo)
{
    OrderedJsonObject body;
    body.insert(QStringLiteral("tipo"), tipo);
    body.insert(QStringLiteral("alias"), alias);
    body.insert(QStringLiteral("moneda"), moneda);
    // Only an unset bank is left out; an empty text is sent as it is.
    if (banco)
        body.insert(QStringLiteral("banco"), *banco);
    body.insert(QStringLiteral("meta_json"), QJsonValue(meta));
    QCoro::Task<QJsonValue> call =
        sendJson("POST", urlUnderApiAuth(kEmpresa + QStringLiteral("/instrumentos-financieros")), body, options());
    const QJsonValue answer = co_await std::move(call);
    co_return InstrumentoFinanciero::fromJson(dataObject(answer));
}

QCoro::Task<InstrumentoFinanciero> EmpresaApi::createInstrumentoFinancieroOrdenado(QString alias,
                                                                                  std::optional<QString> banco,
                                                                                  OrderedJsonObject meta, QString moneda,
                                                                                  QString tipo)
{
    OrderedJsonObject body;
    body.insert(QStringLiteral("tipo"), tipo);
    body.insert(QStringLiteral("alias"), alias);
    body.insert(QStringLiteral("moneda"), moneda);
    if (banco)
        body.insert(QStringLiteral("banco"), *banco);
    // Sent even when it has no entries, so the key is present in the request either way.
    body.insert(QStringLiteral("meta_json"), meta);
    QCoro::Task<QJsonValue> call =
        sendJson("POST", urlUnderApiAuth(kEmpresa + QStringLiteral("/instrumentos-financieros")), body, options());
    const QJsonValue answer = co_await std::move(call);
    co_return InstrumentoFinanciero::fromJson(dataObject(answer));
}

QCoro::Task<void> EmpresaApi::deleteInstrumentoFinanciero(qint64 idInstrumento)
{
    return deleted(send(
        "DELETE", urlUnderApiAuth(kEmpresa + QStringLiteral("/instrumentos-financieros/%1").arg(idInstrumento)),
        std::nullopt, options()));
}

QCoro::Task<QList<BilleteraDigital>> EmpresaApi::listBilleterasInstrumentos()
{
    QCoro::Task<QJsonValue> call =
        getJson(urlUnderApiAuth(kEmpresa + QStringLiteral("/instrumentos-financieros/billeteras")), options());
    const QJsonValue answer = co_await std::move(call);
    co_return itemsOf<BilleteraDigital>(answer);
}

QCoro::Task<BilleteraDigital> EmpresaApi::createBilleteraInstrumento(std::optional<QString> alias,
                                                                     qint64 idCuentaBancaria, QString plataforma)
{
    OrderedJsonObject body;
    body.insert(QStringLiteral("id_cuenta_bancaria"), idCuentaBancaria);
    body.insert(QStringLiteral("plataforma"), plataforma);
    // An empty alias is treated like an unset one, unlike the bank of an instrument.
    if (alias && !alias->isEmpty())
        body.insert(QStringLiteral("alias"), *alias);
    QCoro::Task<QJsonValue> call = sendJson(
        "POST", urlUnderApiAuth(kEmpresa + QStringLiteral("/instrumentos-financieros/billeteras")), body, options());
    const QJsonValue answer = co_await std::move(call);
    co_return BilleteraDigital::fromJson(dataObject(answer));
}

QCoro::Task<void> EmpresaApi::deleteBilleteraInstrumento(qint64 idBilletera)
{
    return deleted(send(
        "DELETE", urlUnderApiAuth(kEmpresa + QStringLiteral("/instrumentos-financieros/billeteras/%1").arg(idBilletera)),
        std::nullopt, options()));
}

QCoro::Task<QJsonObject> EmpresaApi::listLaravelBranches()
{
    return getMap(QStringLiteral("/laravel/branches"));
}

// Shared by both branch changes, where a 200 alone does not mean success. syncKeys lists the
// answer's parts that may explain a refusal, separated by commas without spaces, because the names
// are not trimmed after the split.
QCoro::Task<QJsonObject> EmpresaApi::branchChange(QByteArray method, QString path, QByteArray body, QString syncKeys,
                                                  QString fallback)
{
    // The answer must say "ok": true; its refusal is worded here from the sync keys.
    CallOptions strict = options();
    // Switched off on this copy so that a 200 with a refusal in it comes back as a response and
    // reaches the check of "ok" below.
    strict.refusalInSuccess = false;
    QCoro::Task<HttpResponse> call = send(std::move(method), urlUnderApiAuth(kEmpresa + path), body, strict);
    const HttpResponse r = co_await std::move(call);
    if (r.status != 200)
        throw ApiException(r.status, r.body, serviceErrorText(r.status, r.body));
    const QJsonObject answer = objectAnswer(decodeJson(r.body));
    // A missing "ok" counts as a refusal, just like false. With the keys
    // "sync_branch,patch_company", a text in sync_branch is used first, then one in patch_company,
    // and the fallback only when neither has one.
    if (!json::isTrue(answer.value(QStringLiteral("ok"))))
        throw AppException(syncMessage(answer, syncKeys.split(QLatin1Char(','))).value_or(fallback));
    co_return answer;
}

QCoro::Task<QJsonObject> EmpresaApi::upsertLaravelPrincipalBranch(SucursalPrincipal s)
{
    OrderedJsonObject body;
    body.insert(QStringLiteral("fill_default_series"), s.fillDefaultSeries);
    // Address, phone and email are sent in full, with null for an unset one. createLaravelBranch
    // treats phone and email differently.
    body.insert(QStringLiteral("direccion"), textOrNull(s.direccion));
    body.insert(QStringLiteral("telefono"), textOrNull(s.telefono));
    body.insert(QStringLiteral("email"), textOrNull(s.email));
    insertSeries(body, s.series);
    return branchChange("PUT", QStringLiteral("/laravel/branches/principal"), body.toJson(),
                        QStringLiteral("sync_branch,patch_company"),
                        QStringLiteral("No se pudo sincronizar la sucursal principal con Fiscora."));
}

QCoro::Task<QJsonObject> EmpresaApi::createLaravelBranch(SucursalNueva s)
{
    OrderedJsonObject body;
    body.insert(QStringLiteral("codigo"), s.codigo);
    body.insert(QStringLiteral("nombre"), s.nombre);
    body.insert(QStringLiteral("activo"), s.activo);
    body.insert(QStringLiteral("fill_default_series"), s.fillDefaultSeries);
    // Phone and email are trimmed, and a blank one is left out, so " " sends no key. The address
    // below is not trimmed and goes out as null when unset.
    if (s.telefono && !s.telefono->trimmed().isEmpty())
        body.insert(QStringLiteral("telefono"), s.telefono->trimmed());
    if (s.email && !s.email->trimmed().isEmpty())
        body.insert(QStringLiteral("email"), s.email->trimmed());
    body.insert(QStringLiteral("direccion"), textOrNull(s.direccion));
    insertSeries(body, s.series);
    return branchChange("POST", QStringLiteral("/laravel/branches"), body.toJson(), QStringLiteral("sync"),
                        QStringLiteral("No se pudo sincronizar la sucursal con Fiscora."));
}

QCoro::Task<QJsonObject> EmpresaApi::listSeriesComprobantes(QString tipo, bool ensureDefaults)
{
    // The type is brought to one form before it enters the query: " Factura " becomes "factura".
    url_rules::QueryItems query{{QStringLiteral("tipo"), tipo.trimmed().toLower()}};
    // The key is added only when asked for; otherwise it is absent and not "false".
    if (ensureDefaults)
        query.append({QStringLiteral("ensure"), QStringLiteral("true")});
    return mapOf(getJson(urlUnderApiAuth(kEmpresa + QStringLiteral("/laravel/series-comprobantes"), query), options()));
}

QCoro::Task<QJsonObject> EmpresaApi::listSeriesGuiaRemision()
{
    return getMap(QStringLiteral("/laravel/series-guia-remision"));
}

QCoro::Task<QJsonObject> EmpresaApi::listSeriesGuiaTransportista()
{
    return getMap(QStringLiteral("/laravel/series-guia-transportista"));
}

QCoro::Task<QJsonObject> EmpresaApi::importarSunatEstablecimientos()
{
    // The three switches are fixed to true, so one call asks for everything at once: import all,
    // update those that exist and synchronise.
    const OrderedJsonObject body{{QStringLiteral("importar_todos"), true},
                                 {QStringLiteral("actualizar_existentes"), true},
                                 {QStringLiteral("sincronizar_laravel"), true}};
    return sendMap("POST", QStringLiteral("/sunat/establecimientos/importar"), body.toJson());
}

QCoro::Task<QJsonObject> EmpresaApi::getCredencialesFiscora()
{
    return getMap(QStringLiteral("/credenciales/fis-cora"));
}

namespace {

// The answer map of a call that carried a secret, refused with its safe text.
QCoro::Task<QJsonObject> secretMap(QCoro::Task<HttpResponse> call, bool detailAlone)
{
    const HttpResponse r = co_await std::move(call);
    if (r.status != 200) {
        // For status 403 with the detail "Clave errada", detailAlone gives "Clave errada" and
        // otherwise "Error 403: Clave errada". Without a detail both give "Error 403".
        QString message = EmpresaApi::secretCallErrorText(r.status, r.body);
        if (detailAlone)
            message = EmpresaApi::secretCallDetail(r.body).value_or(message);
        // The body may echo what was sent: it is not kept.
        throw ApiException(r.status, QByteArray(), message);
    }
    co_return objectAnswer(decodeJson(r.body));
}

// The same for a call whose answer is not read.
QCoro::Task<void> secretDone(QCoro::Task<HttpResponse> call)
{
    const HttpResponse r = co_await std::move(call);
    // The empty bytes stand in for the answer's body, for the same reason as in secretMap.
    if (r.status != 200)
        throw ApiException(r.status, QByteArray(), EmpresaApi::secretCallErrorText(r.status, r.body));
}

} // namespace

// Adds the name and value of each secret to the usual options. A new secret field in a body has to
// be listed here by its caller too, under the same key as in the body.
CallOptions EmpresaApi::secretOptions(QList<SecretField> secrets) const
{
    CallOptions o = options();
    o.secrets = std::move(secrets);
    return o;
}

// The branch comes before the company and both are qint64, so swapped arguments would compile
// without a warning; the body names them by key.
QCoro::Task<QJsonObject> EmpresaApi::saveCredencialesFiscora(qint64 fiscoraBranchId, qint64 fiscoraCompanyId,
                                                             QString baseUrl, QString email,
                                                             std::optional<bool> modoProduccion, QString password)
{
    OrderedJsonObject body;
    body.insert(QStringLiteral("email"), email);
    body.insert(QStringLiteral("password"), password);
    body.insert(QStringLiteral("base_url"), baseUrl);
    body.insert(QStringLiteral("fiscora_company_id"), fiscoraCompanyId);
    body.insert(QStringLiteral("fiscora_branch_id"), fiscoraBranchId);
    // An unset mode is sent as null and not left out, so the request does not pick test or
    // production by itself.
    body.insert(QStringLiteral("modo_produccion"),
                modoProduccion ? OrderedJsonValue(*modoProduccion) : OrderedJsonValue(nullptr));
    return secretMap(send("PUT", urlUnderApiAuth(kEmpresa + QStringLiteral("/credenciales/fis-cora")),
                          body.toJson(), secretOptions({{QStringLiteral("password"), password}})),
                     false);
}

QCoro::Task<QJsonObject> EmpresaApi::probarCredencialesFiscora()
{
    return sendMap("POST", QStringLiteral("/credenciales/fis-cora/probar"), std::nullopt);
}

QCoro::Task<QJsonObject> EmpresaApi::setModoProduccionFiscora(bool modoProduccion, QString confirmPassword)
{
    const OrderedJsonObject body{{QStringLiteral("modo_produccion"), modoProduccion},
                                 {QStringLiteral("confirm_password"), confirmPassword}};
    // The final true asks for the service's detail without the "Error 403: " in front; the other
    // calls through secretMap pass false.
    return secretMap(send("PUT", urlUnderApiAuth(kEmpresa + QStringLiteral("/credenciales/fis-cora/modo")),
                          body.toJson(), secretOptions({{QStringLiteral("confirm_password"), confirmPassword}})),
                     true);
}

QCoro::Task<QJsonObject> EmpresaApi::getCredencialesSire()
{
    return getMap(QStringLiteral("/credenciales/sire"));
}

// The four texts share one type and stand in a different order than in the body, so a call must be
// checked against this list of parameters.
QCoro::Task<void> EmpresaApi::saveCredencialesSire(QString claveSol, QString clientId, QString clientSecret,
                                                   QString usuarioSol)
{
    const OrderedJsonObject body{{QStringLiteral("client_id"), clientId},
                                 {QStringLiteral("client_secret"), clientSecret},
                                 {QStringLiteral("usuario_sol"), usuarioSol},
                                 {QStringLiteral("clave_sol"), claveSol}};
    // Only the status is judged, and 200 is the one that passes; what the answer says is not read.
    return secretDone(send("PUT", urlUnderApiAuth(kEmpresa + QStringLiteral("/credenciales/sire")), body.toJson(),
                           secretOptions({{QStringLiteral("client_secret"), clientSecret},
                                          {QStringLiteral("clave_sol"), claveSol}})));
}

QCoro::Task<QJsonObject> EmpresaApi::probarCredencialesSire()
{
    return sendMap("POST", QStringLiteral("/credenciales/sire/probar"), std::nullopt);
}

QCoro::Task<QJsonObject> EmpresaApi::getFiscalElectronicaEstado()
{
    return getMap(QStringLiteral("/facturacion-electronica/estado"));
}

QCoro::Task<QJsonObject> EmpresaApi::uploadCertificadoFacturacion(QString certificadoPassword, QByteArray bytes,
                                                                  QString fileName)
{
    // The password travels as a form field beside the file, and the options below name it by that
    // same field name.
    QList<MultipartField> fields{{QStringLiteral("certificado_password"), certificadoPassword}};
    QList<MultipartFile> files{{QStringLiteral("certificado_pem"), fileName, "application/octet-stream", bytes}};
    // sendMultipart gives the raw response, which secretMap needs to drop the body on failure. The
    // logo upload uses uploadMultipart, whose JSON answer goes to mapOf.
    return secretMap(sendMultipart(urlUnderApiAuth(kEmpresa + QStringLiteral("/facturacion-electronica/certificado")),
                                   fields, files,
                                   secretOptions({{QStringLiteral("certificado_password"), certificadoPassword}})),
                     false);
}

QCoro::Task<QJsonObject> EmpresaApi::getBrandingLogo()
{
    return getMap(QStringLiteral("/branding/logo"));
}

QCoro::Task<QJsonObject> EmpresaApi::uploadBrandingLogo(QByteArray bytes, QString fileName)
{
    QList<MultipartFile> files{{QStringLiteral("logo"), fileName, "application/octet-stream", bytes}};
    return mapOf(uploadMultipart(urlUnderApiAuth(kEmpresa + QStringLiteral("/branding/logo")), {}, files, options()));
}

QCoro::Task<std::optional<QByteArray>> EmpresaApi::fetchBrandingLogoImageBytes()
{
    CallOptions o = options();
    // The request has no body and expects an image, so the JSON content type is switched off on
    // this copy of the options.
    o.jsonContentType = false;
    QCoro::Task<HttpResponse> call =
        send("GET", urlUnderApiAuth(kEmpresa + QStringLiteral("/branding/logo/imagen")), std::nullopt, o);
    const HttpResponse r = co_await std::move(call);
    // Three results: a 200 with bytes gives the image, a 404 or an empty 200 gives nullopt for "no
    // logo", and other statuses raise an exception.
    std::optional<QByteArray> image;
    if (r.status == 200 && !r.body.isEmpty())
        image = r.body;
    else if (r.status != 200 && r.status != 404)
        throwDefault(r);
    co_return image;
}

// Writes the object with its keys sorted, as QJsonObject holds them;
// fetchComprobantePdfPreviewBody serves a caller that brings an OrderedJsonObject. Both end in the
// same request.
QCoro::Task<QByteArray> EmpresaApi::fetchComprobantePdfPreview(QJsonObject request)
{
    return fetchComprobantePdfPreviewJson(QJsonDocument(request).toJson(QJsonDocument::Compact));
}

QCoro::Task<QByteArray> EmpresaApi::fetchComprobantePdfPreviewBody(OrderedJsonObject request)
{
    return fetchComprobantePdfPreviewJson(request.toJson());
}

QCoro::Task<QByteArray> EmpresaApi::fetchComprobantePdfPreviewJson(QByteArray body)
{
    CallOptions o = options();
    // Appended to this copy only, so the other calls do not ask for a PDF.
    o.extraHeaders.append(qMakePair(QByteArray("Accept"), QByteArray("application/pdf")));
    QCoro::Task<HttpResponse> call =
        send("POST", urlUnderApiAuth(kEmpresa + QStringLiteral("/comprobante-pdf/preview")), std::move(body), o);
    const HttpResponse r = co_await std::move(call);
    if (r.status != 200)
        throwDefault(r);
    // A 200 without bytes is an error here, whereas for the logo it is an ordinary result.
    if (r.body.isEmpty())
        throw AppException(QStringLiteral("Vista previa PDF vacía"));
    co_return r.body;
}
