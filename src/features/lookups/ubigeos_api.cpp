/*
 * Reads the ubigeo catalogue from the service: lists of names, single records and the id behind
 * three names. The three list calls look in their cache first, then send, check that the client
 * still lives, decode, and store the list before returning it. Record and id requests go to the
 * service each time. A 404 is an AppException when asking by id but none when asking by code or by
 * names. cascadeCatalogue() hands the list calls to a form's cascade.
 */
#include "features/lookups/ubigeos_api.h"

#include "core/api/json_readers.h"
#include "core/api/url_rules.h"

#include <QDebug>

using url_rules::encodePathSegment;

QStringList UbigeosApi::itemsAsTexts(const QJsonValue &reply)
{
    // toObject() gives an empty object for a non-object reply, so this read cannot fail; the test
    // below then rejects it.
    const QJsonValue items = reply.toObject().value(QStringLiteral("items"));
    if (!reply.isObject() || !items.isArray())
        throw DecodeException(QStringLiteral("La respuesta no trae la lista de ubigeos."));
    QStringList out;
    for (const QJsonValue &v : items.toArray())
        out << json::text(v);
    return out;
}

QCoro::Task<QStringList> UbigeosApi::getDepartamentos()
{
    // Copies first: gcc 12 moves out of a member named in co_return.
    if (m_departamentos) {
        const QStringList cached = *m_departamentos;
        co_return cached;
    }
    // Taken before the await: if the client is destroyed while the reply is pending, the cache
    // below no longer exists to write to.
    const AliveGuard alive(lifetime());
    const QJsonValue reply = co_await call("GET", QStringLiteral("/api/auth/ubigeos/departamentos"), std::nullopt,
                                           QStringLiteral("Error obteniendo departamentos"));
    if (!alive)
        throw CancelledException();
    // Throws on a malformed reply before anything is stored, so a bad answer is not cached; an
    // empty list is stored like any other.
    const QStringList list = itemsAsTexts(reply);
    m_departamentos = list;
    co_return list;
}

QCoro::Task<QStringList> UbigeosApi::getProvincias(QString departamento)
{
    // Keyed by the exact name, so "Lima" and "LIMA" are asked separately.
    if (const auto it = m_provincias.constFind(departamento); it != m_provincias.constEnd()) {
        const QStringList cached = it.value();
        co_return cached;
    }
    // Each name is one encoded path segment, so a typed name never changes the path.
    const QString path = QStringLiteral("/api/auth/ubigeos/provincias/") + encodePathSegment(departamento);
    const AliveGuard alive(lifetime());
    const QJsonValue reply = co_await call("GET", path, std::nullopt, QStringLiteral("Error obteniendo provincias"));
    if (!alive)
        throw CancelledException();
    const QStringList list = itemsAsTexts(reply);
    m_provincias.insert(departamento, list);
    co_return list;
}

QCoro::Task<QStringList> UbigeosApi::getDistritos(QString departamento, QString provincia)
{
    // Both names are needed: "A|X" and "B|X" keep apart same-named provinces of two departments.
    const QString key = departamento + QLatin1Char('|') + provincia;
    if (const auto it = m_distritos.constFind(key); it != m_distritos.constEnd()) {
        const QStringList cached = it.value();
        co_return cached;
    }
    const QString path = QStringLiteral("/api/auth/ubigeos/distritos/") + encodePathSegment(departamento)
                         + QLatin1Char('/') + encodePathSegment(provincia);
    const AliveGuard alive(lifetime());
    const QJsonValue reply = co_await call("GET", path, std::nullopt, QStringLiteral("Error obteniendo distritos"));
    if (!alive)
        throw CancelledException();
    const QStringList list = itemsAsTexts(reply);
    m_distritos.insert(key, list);
    co_return list;
}

QCoro::Task<UbigeoById> UbigeosApi::getUbigeoPorId(qint64 id)
{
    const QString path = QStringLiteral("/api/auth/ubigeos/por-id?")
                         + url_rules::encodeQueryPercent({{QStringLiteral("id_ubigeo"), QString::number(id)}});
    try {
        const QJsonValue reply = co_await call("GET", path, std::nullopt, QStringLiteral("Error obteniendo ubigeo por id"));
        if (!reply.isObject())
            throw DecodeException(QStringLiteral("La respuesta del ubigeo no es un objeto."));
        co_return UbigeoById::fromJson(reply.toObject());
    } catch (const ApiException &e) {
        if (e.statusCode() == 404)
            throw AppException(QStringLiteral("Ubigeo no encontrado (id=%1)").arg(id));
        throw;
    }
}

QCoro::Task<std::optional<qint64>> UbigeosApi::resolverUbigeoId(QString departamento, QString provincia, QString distrito)
{
    const QString path = QStringLiteral("/api/auth/ubigeos/resolver-id?")
                         + url_rules::encodeQueryForm({{QStringLiteral("departamento"), departamento},
                                                       {QStringLiteral("provincia"), provincia},
                                                       {QStringLiteral("distrito"), distrito}},
                                                      url_rules::EmptyValue::bareKey);
    try {
        const QJsonValue reply = co_await call("GET", path, std::nullopt, QStringLiteral("Error resolviendo ubigeo"));
        if (!reply.isObject())
            throw DecodeException(QStringLiteral("La respuesta de resolver ubigeo no es un objeto."));
        const QJsonObject o = reply.toObject();
        // An answer without a true `ok` counts as an unresolved place, whatever id it carries.
        if (!json::isTrue(o.value(QStringLiteral("ok"))))
            co_return std::nullopt;
        bool ok = false;
        // The id is read through its text, so " 15 " gives 15, while an empty or non-numeric text
        // gives none rather than 0.
        const qint64 id = json::text(o.value(QStringLiteral("id_ubigeo"))).trimmed().toLongLong(&ok);
        co_return ok ? std::optional<qint64>(id) : std::nullopt;
    } catch (const ApiException &e) {
        // A 404 is the ordinary answer for an unknown place and is not logged; either way control
        // falls through to the none at the end.
        if (e.statusCode() != 404)
            qDebug().noquote() << "[UBIGEO-RESOLVE] Error:" << e.message();
    } catch (const CancelledException &) {
        throw; // A stop, not an unknown place: the caller stops too.
    } catch (...) {
        qDebug().noquote() << "[UBIGEO-RESOLVE] Error:" << describeException(std::current_exception());
    }
    co_return std::nullopt;
}

QCoro::Task<std::optional<UbigeoData>> UbigeosApi::getByCodigo(QString codigo)
{
    const QString path = QStringLiteral("/api/auth/ubigeos/codigo/") + encodePathSegment(codigo);
    try {
        const QJsonValue reply =
            co_await call("GET", path, std::nullopt, QStringLiteral("Error obteniendo ubigeo por código"));
        co_return readData<UbigeoData>(reply);
    } catch (const ApiException &e) {
        // Unlike in resolverUbigeoId(), other refusals are rethrown, so a failed request is not
        // mistaken for an unknown code.
        if (e.statusCode() == 404)
            co_return std::nullopt;
        throw;
    }
}

UbigeoCascade::Catalogue UbigeosApi::cascadeCatalogue()
{
    // These capture the client itself, so it must outlive the cascade's use of them; the lists
    // come from the same caches as direct calls.
    return {[this] { return getDepartamentos(); },
            [this](QString departamento) { return getProvincias(std::move(departamento)); },
            [this](QString departamento, QString provincia) {
                return getDistritos(std::move(departamento), std::move(provincia));
            }};
}
