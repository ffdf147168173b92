#include "features/modules/clientes/api/clientes_api.h"

#include "core/api/ordered_json.h"
#include "core/api/url_rules.h"

namespace {

OrderedJsonValue orNull(const std::optional<QString> &text)
{
    return text ? OrderedJsonValue(*text) : OrderedJsonValue(nullptr);
}

QString clientePath(qint64 id)
{
    return QStringLiteral("/api/auth/clientes/%1").arg(id);
}

} // namespace

QByteArray ClientesApi::clienteBody(const ClienteInput &input)
{
    OrderedJsonObject body{{QStringLiteral("ruc_cliente"), input.ruc},
                           {QStringLiteral("razon_social"), orNull(input.razonSocial)},
                           {QStringLiteral("nombre_comercial"), orNull(input.nombreComercial)},
                           {QStringLiteral("direccion"), orNull(input.direccion)},
                           {QStringLiteral("telefono"), orNull(input.telefono)},
                           {QStringLiteral("email"), orNull(input.email)}};
    if (input.ubicacion) {
        const ClienteUbicacionInput &u = *input.ubicacion;
        body.insert(QStringLiteral("ubicacion"),
                    OrderedJsonObject{{QStringLiteral("codigo_ubigeo"), orNull(u.codigoUbigeo)},
                                      {QStringLiteral("departamento"), orNull(u.departamento)},
                                      {QStringLiteral("provincia"), orNull(u.provincia)},
                                      {QStringLiteral("distrito"), orNull(u.distrito)}});
    }
    return body.toJson();
}

QList<Cliente> ClientesApi::readList(const QByteArray &body)
{
    return readItems<Cliente>(decodeJson(body));
}

QCoro::Task<QList<Cliente>> ClientesApi::list()
{
    const QJsonValue reply = co_await call("GET", QStringLiteral("/api/auth/clientes/"), std::nullopt,
                                           QStringLiteral("Error listando clientes"));
    co_return readItems<Cliente>(reply);
}

QCoro::Task<Cliente> ClientesApi::getById(qint64 id)
{
    const QJsonValue reply = co_await call("GET", clientePath(id), std::nullopt, QStringLiteral("Error cargando cliente"));
    co_return readData<Cliente>(reply);
}

QCoro::Task<Cliente> ClientesApi::create(ClienteInput input)
{
    const QByteArray body = clienteBody(input);
    const QJsonValue reply = co_await call("POST", QStringLiteral("/api/auth/clientes/"), body,
                                           QStringLiteral("Error creando cliente"));
    co_return readData<Cliente>(reply);
}

QCoro::Task<Cliente> ClientesApi::update(qint64 id, ClienteInput input)
{
    const QByteArray body = clienteBody(input);
    const QJsonValue reply = co_await call("PUT", clientePath(id), body, QStringLiteral("Error actualizando cliente"));
    co_return readData<Cliente>(reply);
}

QCoro::Task<void> ClientesApi::deactivate(qint64 id)
{
    co_await call("DELETE", clientePath(id), std::nullopt, QStringLiteral("Error enviando a papelera"), ReplyBody::ignored);
}

QCoro::Task<RucLookupResult> ClientesApi::lookupRuc(QString ruc)
{
    // Typed text never changes the path.
    const QString path = QStringLiteral("/api/auth/ruc/%1/").arg(url_rules::encodePathSegment(ruc));
    const QJsonValue reply = co_await call("GET", path, std::nullopt, QStringLiteral("Error consultando RUC"));
    if (!reply.isObject())
        throw DecodeException(QStringLiteral("La respuesta de la consulta de RUC no es un objeto."));
    co_return RucLookupResult::fromJson(reply.toObject());
}
