/*
 * Turns vehicle form values into request bodies and reads plate and MTC lookup answers, on top of
 * the generic register client. The table from apiTable() gives that base its paths, paging and
 * error texts. Create and update bodies start from the same identity entries and differ in how
 * they treat absent depreciation data. Both lookups go through lookupJson(), which reduces a
 * failure to an empty optional, and then through a reader that turns the JSON into a typed result.
 */
#include "features/modules/vehiculos/api/vehiculos_api.h"

#include "core/api/json_readers.h"
#include "core/api/ordered_json.h"
#include "core/api/url_rules.h"

#include <QDebug>

namespace {

// An empty or blank text is no value.
std::optional<QString> filled(const std::optional<QString> &text)
{
    // The test trims but the returned text does not: " VOLVO " comes back with its blanks, while "
    // " gives none.
    if (!text || text->trimmed().isEmpty())
        return std::nullopt;
    return text;
}

std::optional<QString> filled(const QString &text)
{
    return filled(std::optional<QString>(text));
}

OrderedJsonValue jsonOf(const std::optional<QString> &text)
{
    return text ? OrderedJsonValue(*text) : OrderedJsonValue(nullptr);
}

OrderedJsonValue jsonOf(const std::optional<Decimal> &number)
{
    // The Decimal leaves as a JSON number, not as a text.
    return number ? OrderedJsonValue(number->toDouble()) : OrderedJsonValue(nullptr);
}

OrderedJsonValue jsonOf(const std::optional<int> &number)
{
    return number ? OrderedJsonValue(*number) : OrderedJsonValue(nullptr);
}

template<typename T>
void insertPresent(OrderedJsonObject &body, const QString &key, const std::optional<T> &value)
{
    // An absent value adds no key at all, so the null branch of jsonOf() is never reached from
    // here.
    if (value)
        body.insert(key, jsonOf(value));
}

// The entries a create and an update share, each left out when absent.
OrderedJsonObject identityEntries(const VehiculoInput &v)
{
    OrderedJsonObject body;
    // The plate goes in unconditionally, even when empty; checking it is left to the caller.
    body.insert(QStringLiteral("placa"), v.placa);
    insertPresent(body, QStringLiteral("nombre_vehiculo"), filled(v.nombreVehiculo));
    insertPresent(body, QStringLiteral("marca"), filled(v.marca));
    insertPresent(body, QStringLiteral("modelo"), filled(v.modelo));
    // Year and capacity are optionals already, so a 0 counts as present and is sent.
    insertPresent(body, QStringLiteral("anio"), v.anio);
    insertPresent(body, QStringLiteral("tipo"), filled(v.tipo));
    insertPresent(body, QStringLiteral("constancia"), filled(v.constancia));
    insertPresent(body, QStringLiteral("capacidad_kg"), v.capacidadKg);
    return body;
}

} // namespace

RegisterApiTable VehiculosApi::apiTable()
{
    RegisterApiTable t;
    t.pathRule = RegisterPathRule::underApiAuth;
    t.listPath = QStringLiteral("/vehiculos/");
    // Unlike listPath, this one has a %1 placeholder for the record.
    t.recordPath = QStringLiteral("/vehiculos/%1/");
    t.listQuery = {{QStringLiteral("include_inactive"), QStringLiteral("false")}};
    t.paging = RegisterPaging{QStringLiteral("page"), QStringLiteral("page_size"), pageSize};
    t.list = {QStringLiteral("Error listando vehículos"),
              QStringLiteral("La carga de vehículos se demoró demasiado (timeout).")};
    t.create = {QStringLiteral("Error creando vehículo"),
                QStringLiteral("El guardado del vehículo se demoró demasiado (timeout).")};
    t.update = {QStringLiteral("Error actualizando vehículo"),
                QStringLiteral("La actualización del vehículo se demoró demasiado (timeout).")};
    t.deactivate = {QStringLiteral("Error enviando a papelera"),
                    QStringLiteral("Enviar a papelera se demoró demasiado (timeout).")};
    return t;
}

// apiTable() is static, so calling it before the base is built touches no unfinished object.
VehiculosApi::VehiculosApi(QString baseUrl, TokenProvider getToken, OrgIdProvider getOrgId)
    : RegisterApi(std::move(baseUrl), std::move(getToken), std::move(getOrgId), apiTable())
{
}

QByteArray VehiculosApi::createBody(const VehiculoInput &values)
{
    OrderedJsonObject body = identityEntries(values);
    insertPresent(body, QStringLiteral("costo_adquisicion_sin_igv"), values.costoAdquisicionSinIgv);
    insertPresent(body, QStringLiteral("fecha_inicio_uso"), filled(values.fechaInicioUso));
    // The rate is a plain Decimal, wrapped to select the Decimal overload of jsonOf(). It is
    // always present, so a create carries it too: 0.2 if the caller leaves the default.
    body.insert(QStringLiteral("tasa_depreciacion_anual"), jsonOf(std::optional<Decimal>(values.tasaDepreciacionAnual)));
    insertPresent(body, QStringLiteral("fecha_baja"), filled(values.fechaBaja));
    return body.toJson();
}

QByteArray VehiculosApi::updateBody(const VehiculoInput &values)
{
    OrderedJsonObject body = identityEntries(values);
    // A plain insert instead of insertPresent() keeps the key when the value is absent: a blank
    // fechaBaja becomes "fecha_baja": null. The identity entries above are still left out when
    // blank.
    body.insert(QStringLiteral("costo_adquisicion_sin_igv"), jsonOf(values.costoAdquisicionSinIgv));
    body.insert(QStringLiteral("fecha_inicio_uso"), jsonOf(filled(values.fechaInicioUso)));
    body.insert(QStringLiteral("tasa_depreciacion_anual"), jsonOf(std::optional<Decimal>(values.tasaDepreciacionAnual)));
    body.insert(QStringLiteral("fecha_baja"), jsonOf(filled(values.fechaBaja)));
    return body.toJson();
}

url_rules::QueryItems VehiculosApi::binQuery(const std::optional<QString> &fechaBaja)
{
    // filled() keeps surrounding blanks, hence the trim here: " 2024-05-31 " is sent as
    // "2024-05-31". A blank date gives no query item.
    if (const std::optional<QString> date = filled(fechaBaja))
        return {{QStringLiteral("fecha_baja"), date->trimmed()}};
    return {};
}

std::optional<PlacaLookupResult> VehiculosApi::readPlacaAnswer(const QJsonValue &answer)
{
    if (!answer.isObject())
        return std::nullopt;
    const QJsonObject whole = answer.toObject();
    // Accepts both {"data": {...}} and the bare record. A missing key yields an undefined value,
    // which is no object, so the whole answer is read instead; the same happens with "data": null.
    const QJsonValue data = whole.value(QStringLiteral("data"));
    try {
        return PlacaLookupResult::fromJson(data.isObject() ? data.toObject() : whole);
    } catch (const DecodeException &) {
        return std::nullopt;
    }
}

std::optional<MtcRucLookupResult> VehiculosApi::readMtcAnswer(const QJsonValue &answer)
{
    if (!answer.isObject())
        return std::nullopt;
    try {
        // Read from the top level, with no "data" wrapper looked for.
        return MtcRucLookupResult::fromJson(answer.toObject());
    } catch (const DecodeException &) {
        return std::nullopt;
    }
}

// The texts are taken by value because a coroutine can outlive the caller's arguments; a reference
// could dangle after the first suspension.
QCoro::Task<std::optional<QJsonValue>> VehiculosApi::lookupJson(QString pathFormat, QString key,
                                                                std::chrono::milliseconds deadline, bool logUrl)
{
    // Stays empty unless a successful response is decoded, so an error status gives none without
    // any exception.
    std::optional<QJsonValue> decoded;
    try {
        // Typed text never changes the path.
        const QUrl url = registerUrl(pathFormat.arg(url_rules::encodePathSegment(key)), {});
        if (logUrl)
            qDebug().noquote() << QStringLiteral("[PlacaLookup] GET ") + url.toString();
        CallOptions options;
        options.deadline = deadline;
        QCoro::Task<HttpResponse> sending = send("GET", url, std::nullopt, options);
        const HttpResponse response = co_await std::move(sending);
        if (response.isSuccess())
            decoded = decodeJson(response.body);
    } catch (const CancelledException &) {
        // A failed lookup is no record; a stop stays a stop.
        throw;
    } catch (...) {
        // Reached by whatever is thrown except a cancellation, which the handler above must catch
        // first; swapping the two would turn a cancelled login into "not found".
        decoded.reset();
    }
    co_return decoded;
}

QCoro::Task<std::optional<PlacaLookupResult>> VehiculosApi::lookupPlaca(QString placa)
{
    QCoro::Task<std::optional<QJsonValue>> asking =
        lookupJson(QStringLiteral("/placa/%1/"), std::move(placa), m_placaDeadline, true);
    const std::optional<QJsonValue> answer = co_await std::move(asking);
    std::optional<PlacaLookupResult> found;
    // A decoded JSON null is still a present answer here; readPlacaAnswer() turns it down because
    // it is no object.
    if (answer)
        found = readPlacaAnswer(*answer);
    co_return found;
}

QCoro::Task<std::optional<MtcRucLookupResult>> VehiculosApi::lookupMtcPorRuc(QString ruc)
{
    // Same path as the plate lookup, but with its own deadline and without logging the URL, which
    // would contain the RUC.
    QCoro::Task<std::optional<QJsonValue>> asking =
        lookupJson(QStringLiteral("/mtc-ruc/%1/"), std::move(ruc), m_mtcDeadline, false);
    const std::optional<QJsonValue> answer = co_await std::move(asking);
    std::optional<MtcRucLookupResult> found;
    if (answer)
        found = readMtcAnswer(*answer);
    co_return found;
}
