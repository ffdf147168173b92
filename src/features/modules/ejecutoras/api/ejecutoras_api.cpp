/*
 * Supplies what is special to the executing units in the shared register API: a table of paths,
 * paging and failure texts for the base class, a query for reading one page alone, and the JSON
 * body of a create or update. The body builder is static and sends nothing, so the controller and
 * the repository can build their bytes with it and hand them to the shared write calls.
 */
#include "features/modules/ejecutoras/api/ejecutoras_api.h"

#include "core/api/ordered_json.h"

RegisterApiTable EjecutorasApi::apiTable()
{
    RegisterApiTable t;
    t.pathRule = RegisterPathRule::underApiAuth;
    t.listPath = QStringLiteral("/ejecutoras/");
    t.recordPath = QStringLiteral("/ejecutoras/%1");
    // The register keeps inactive units too (other modules name them).
    t.listQuery = {{QStringLiteral("include_inactive"), QStringLiteral("true")}};
    t.paging = RegisterPaging{QStringLiteral("page"), QStringLiteral("page_size"), pageSize};
    t.list = {QStringLiteral("Error listando ejecutoras"),
              QStringLiteral("La carga de ejecutoras se demoró demasiado (timeout).")};
    t.create = {QStringLiteral("Error creando ejecutora"),
                QStringLiteral("El guardado de la ejecutora se demoró demasiado (timeout).")};
    t.update = {QStringLiteral("Error actualizando ejecutora"),
                QStringLiteral("La actualización de la ejecutora se demoró demasiado (timeout).")};
    t.deactivate = {QStringLiteral("Error eliminando ejecutora"),
                    QStringLiteral("Eliminar ejecutora se demoró demasiado (timeout).")};
    return t;
}

EjecutorasApi::EjecutorasApi(QString baseUrl, TokenProvider getToken, OrgIdProvider getOrgId)
    : RegisterApi(std::move(baseUrl), std::move(getToken), std::move(getOrgId), apiTable())
{
}

QCoro::Task<QList<Ejecutora>> EjecutorasApi::listPage(bool includeInactive, int page)
{
    // Page number and size travel as decimal text. The size comes from the same constant as the
    // table's paging, so a page cut here matches a page cut by list().
    url_rules::QueryItems query{
        {QStringLiteral("include_inactive"), includeInactive ? QStringLiteral("true") : QStringLiteral("false")},
        {QStringLiteral("page"), QString::number(page)},
        {QStringLiteral("page_size"), QString::number(pageSize)}};
    return RegisterApi::listPage(std::move(query));
}

// Area, unit, responsible and principal vehicle are written whatever they hold, an empty text or
// id 0 included, so callers have to check them first.
QByteArray EjecutorasApi::ejecutoraBody(const EjecutoraInput &input, bool update)
{
    OrderedJsonObject body;
    // Drops a text of length zero, while a name made of blanks would go out; the controller's
    // normalized() resets such a name beforehand.
    if (input.nombre && !input.nombre->isEmpty())
        body.insert(QStringLiteral("nombre"), *input.nombre);
    body.insert(QStringLiteral("area_productiva"), input.areaProductiva);
    body.insert(QStringLiteral("unidad"), input.unidad);
    body.insert(QStringLiteral("id_responsable"), input.idResponsable);
    body.insert(QStringLiteral("id_vehiculo_principal"), input.idVehiculoPrincipal);
    if (input.idVehiculoSecundario)
        body.insert(QStringLiteral("id_vehiculo_secundario"), *input.idVehiculoSecundario);
    else if (update)
        body.insert(QStringLiteral("id_vehiculo_secundario"), nullptr);
    return body.toJson();
}
