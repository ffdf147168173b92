#include "features/modules/conductores/api/conductores_api.h"

#include "core/api/ordered_json.h"

RegisterApiTable ConductoresApi::apiTable()
{
    RegisterApiTable t;
    t.pathRule = RegisterPathRule::underApiAuth;
    t.listPath = QStringLiteral("/conductores/");
    t.recordPath = QStringLiteral("/conductores/%1/");
    t.listQuery = {{QStringLiteral("include_inactive"), QStringLiteral("false")}};
    t.paging = RegisterPaging{QStringLiteral("page"), QStringLiteral("page_size"), pageSize};
    t.list = {QStringLiteral("Error listando conductores"),
              QStringLiteral("La carga de conductores se demoró demasiado (timeout).")};
    t.create = {QStringLiteral("Error creando conductor"),
                QStringLiteral("El guardado del conductor se demoró demasiado (timeout).")};
    t.update = {QStringLiteral("Error actualizando conductor"),
                QStringLiteral("La actualización del conductor se demoró demasiado (timeout).")};
    t.deactivate = {QStringLiteral("Error enviando a papelera"),
                    QStringLiteral("Enviar a papelera se demoró demasiado (timeout).")};
    return t;
}

ConductoresApi::ConductoresApi(QString baseUrl, TokenProvider getToken, OrgIdProvider getOrgId)
    : RegisterApi(baseUrl, getToken, getOrgId, apiTable())
    , m_lookups(std::move(baseUrl), std::move(getToken), std::move(getOrgId))
{
}

QByteArray ConductoresApi::conductorBody(const QString &dni, const QString &nombre, const QString &licencia)
{
    return OrderedJsonObject{{QStringLiteral("dni_conductor"), dni},
                             {QStringLiteral("nombre_conductor"), nombre},
                             {QStringLiteral("licencia_conductor"), licencia}}
        .toJson();
}
