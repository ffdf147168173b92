/*
 * Supplies what is particular to customers for the shared register client: paths, error texts, the
 * request body and the reading of a list. The base class gets the table once, at construction, and
 * the header's create and update pass it the bytes clienteBody makes.
 */
#include "features/modules/clientes/api/clientes_api.h"

#include "core/api/ordered_json.h"
#include "features/registers/register_commercial_data.h"

// Each pair holds the general error first and the timeout text second; %1 in recordPath is the
// place for the record's id.
RegisterApiTable ClientesApi::apiTable()
{
    RegisterApiTable t;
    t.pathRule = RegisterPathRule::plain;
    t.listPath = QStringLiteral("/api/auth/clientes/");
    t.recordPath = QStringLiteral("/api/auth/clientes/%1");
    t.list = {QStringLiteral("Error listando clientes"), QStringLiteral("La carga de clientes se demoró demasiado (timeout).")};
    t.detail = {QStringLiteral("Error cargando cliente"), QStringLiteral("La carga del cliente se demoró demasiado (timeout).")};
    t.create = {QStringLiteral("Error creando cliente"),
                QStringLiteral("El guardado del cliente se demoró demasiado (timeout).")};
    t.update = {QStringLiteral("Error actualizando cliente"),
                QStringLiteral("La actualización del cliente se demoró demasiado (timeout).")};
    t.deactivate = {QStringLiteral("Error enviando a papelera"),
                    QStringLiteral("Enviar a papelera se demoró demasiado (timeout).")};
    return t;
}

// The base is initialised before m_lookups, so it gets copies; moving there would leave m_lookups
// with emptied values.
ClientesApi::ClientesApi(QString baseUrl, TokenProvider getToken, OrgIdProvider getOrgId)
    : RegisterApi(baseUrl, getToken, getOrgId, apiTable())
    , m_lookups(std::move(baseUrl), std::move(getToken), std::move(getOrgId))
{
}

// Without a location the "ubicacion" key is left out altogether; with one, its four keys are all
// written, even if just the district is filled in.
QByteArray ClientesApi::clienteBody(const ClienteInput &input)
{
    OrderedJsonObject body = commercialDataBody(QStringLiteral("ruc_cliente"), input);
    if (input.ubicacion) {
        const ClienteUbicacionInput &u = *input.ubicacion;
        body.insert(QStringLiteral("ubicacion"),
                    OrderedJsonObject{{QStringLiteral("codigo_ubigeo"), registerTextOrNull(u.codigoUbigeo)},
                                      {QStringLiteral("departamento"), registerTextOrNull(u.departamento)},
                                      {QStringLiteral("provincia"), registerTextOrNull(u.provincia)},
                                      {QStringLiteral("distrito"), registerTextOrNull(u.distrito)}});
    }
    return body.toJson();
}

QList<Cliente> ClientesApi::readList(const QByteArray &body)
{
    return readItems<Cliente>(decodeJson(body));
}
