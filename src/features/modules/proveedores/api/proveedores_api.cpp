/*
 * Builds the requests for suppliers and their bank accounts and turns the replies into models. The
 * list, create and update calls are described by a table handed to the register base class, while
 * the status change and the account calls are put together here through call(). Those direct calls
 * take their deadline and time-out text from exchange(), and the account calls share one path
 * builder. Account replies are checked for shape before a model is read from them.
 */
#include "features/modules/proveedores/api/proveedores_api.h"

#include "core/api/ordered_json.h"
#include "features/registers/register_commercial_data.h"

#include <QJsonArray>

RegisterApiTable ProveedoresApi::apiTable()
{
    RegisterApiTable t;
    t.pathRule = RegisterPathRule::plain;
    t.listPath = QStringLiteral("/api/auth/proveedores/");
    t.recordPath = QStringLiteral("/api/auth/proveedores/%1/");
    // Asks the service to leave inactive suppliers out of the list.
    t.listQuery = {{QStringLiteral("include_inactive"), QStringLiteral("false")}};
    t.paging = RegisterPaging{QStringLiteral("page"), QStringLiteral("page_size"), pageSize};
    t.exchangeDeadline = exchangeDeadline;
    t.list = {QStringLiteral("Error listando proveedores"),
              QStringLiteral("La carga de proveedores se demoró demasiado (timeout).")};
    t.create = {QStringLiteral("Error creando proveedor"),
                QStringLiteral("El guardado del proveedor se demoró demasiado (timeout).")};
    t.update = {QStringLiteral("Error actualizando proveedor"),
                QStringLiteral("La actualización del proveedor se demoró demasiado (timeout).")};
    t.deactivate = {QStringLiteral("Error cambiando estado del proveedor"),
                    QStringLiteral("Enviar a papelera se demoró demasiado (timeout).")};
    return t;
}

// The base class is initialised before the members, so it receives copies and m_lookups can then
// take the originals by move. Moving in the base's initialiser would leave m_lookups with emptied
// values.
ProveedoresApi::ProveedoresApi(QString baseUrl, TokenProvider getToken, OrgIdProvider getOrgId)
    : RegisterApi(baseUrl, getToken, getOrgId, apiTable())
    , m_lookups(std::move(baseUrl), std::move(getToken), std::move(getOrgId))
{
}

CallOptions ProveedoresApi::exchange(const QString &timeoutText)
{
    // Each direct call gets the same 12000 ms limit; just the message shown on a time-out differs.
    CallOptions options;
    options.deadline = exchangeDeadline;
    options.timeoutMessage = timeoutText;
    return options;
}

QString ProveedoresApi::cuentasPath(qint64 id)
{
    // Has no closing slash, unlike the supplier paths, because deleteCuentaProveedor appends to
    // it: supplier 7 and account 3 give "/api/auth/proveedores/7/cuentas/3".
    return QStringLiteral("/api/auth/proveedores/%1/cuentas").arg(id);
}

QByteArray ProveedoresApi::proveedorBody(const ProveedorInput &input)
{
    return commercialDataBody(QStringLiteral("ruc_proveedor"), input).toJson();
}

QByteArray ProveedoresApi::cuentaBody(const CuentaProveedorInput &cuenta)
{
    OrderedJsonObject body{{QStringLiteral("banco"), cuenta.banco},
                           {QStringLiteral("tipo_cuenta"), cuenta.tipoCuenta},
                           {QStringLiteral("moneda"), cuenta.moneda}};
    // No rule applies to these two: sent as typed, only the outer blanks cut.
    const QString numero = cuenta.numeroCuenta.value_or(QString()).trimmed();
    // A number of nothing but blanks trims to empty, and then the key is left out rather than sent
    // as an empty text. The CCI below follows the same rule.
    if (!numero.isEmpty())
        body.insert(QStringLiteral("numero_cuenta"), numero);
    const QString cci = cuenta.cci.value_or(QString()).trimmed();
    if (!cci.isEmpty())
        body.insert(QStringLiteral("cci"), cci);
    return body.toJson();
}

QList<Proveedor> ProveedoresApi::readList(const QByteArray &body)
{
    return readItems<Proveedor>(decodeJson(body));
}

QList<CuentaBancaria> ProveedoresApi::readCuentas(const QJsonValue &reply)
{
    const QJsonValue items = reply.toObject().value(QStringLiteral("items"));
    // Reading `items` first cannot fail, since toObject() gives an empty object for any other kind
    // of value. This check must still come before the one for an absent `items`, or a reply that
    // is an array would pass as a supplier without accounts.
    if (!reply.isObject())
        throw DecodeException(QStringLiteral("La respuesta de cuentas no es un objeto."));
    if (items.isUndefined() || items.isNull())
        return {};
    if (!items.isArray())
        throw DecodeException(QStringLiteral("La respuesta no trae la lista de cuentas."));
    QList<CuentaBancaria> out;
    for (const QJsonValue &row : items.toArray()) {
        // One row of the wrong kind fails the whole reply, so a caller does not get a partial
        // list.
        if (!row.isObject())
            throw DecodeException(QStringLiteral("La respuesta trae una cuenta que no es un objeto."));
        out.append(CuentaBancaria::fromJson(row.toObject()));
    }
    return out;
}

QCoro::Task<void> ProveedoresApi::setActive(qint64 id)
{
    // The value is fixed at false, so despite the method's name this call can only deactivate.
    const QByteArray body = OrderedJsonObject{{QStringLiteral("es_activo"), false}}.toJson();
    // The failure and time-out texts come from the table's deactivate entry, which keeps the
    // wording in one place.
    QCoro::Task<QJsonValue> sending = call("PATCH", QStringLiteral("/api/auth/proveedores/%1/status/").arg(id), body,
                                           table().deactivate.failure, ReplyBody::ignored,
                                           exchange(table().deactivate.timeout));
    co_await std::move(sending);
}

QCoro::Task<QList<CuentaBancaria>> ProveedoresApi::listCuentasProveedor(qint64 id)
{
    QCoro::Task<QJsonValue> sending = call("GET", cuentasPath(id), std::nullopt,
                                           QStringLiteral("Error listando cuentas del proveedor"), ReplyBody::json,
                                           exchange(cuentasListTimeout));
    const QJsonValue reply = co_await std::move(sending);
    co_return readCuentas(reply);
}

QCoro::Task<CuentaBancaria> ProveedoresApi::createCuentaProveedor(qint64 id, CuentaProveedorInput cuenta)
{
    // The body is built from the account before the request is awaited, so nothing of `cuenta` is
    // needed afterwards.
    QCoro::Task<QJsonValue> sending = call("POST", cuentasPath(id), cuentaBody(cuenta),
                                           QStringLiteral("Error creando cuenta del proveedor"), ReplyBody::json,
                                           exchange(cuentaCreateTimeout));
    const QJsonValue reply = co_await std::move(sending);
    co_return readData<CuentaBancaria>(reply);
}

QCoro::Task<void> ProveedoresApi::deleteCuentaProveedor(qint64 id, qint64 idCuenta)
{
    QCoro::Task<QJsonValue> sending = call("DELETE", cuentasPath(id) + QStringLiteral("/%1").arg(idCuenta), std::nullopt,
                                           QStringLiteral("Error eliminando cuenta del proveedor"), ReplyBody::ignored,
                                           exchange(cuentaDeleteTimeout));
    co_await std::move(sending);
}
