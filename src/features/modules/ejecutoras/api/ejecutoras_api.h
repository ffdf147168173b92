#pragma once

#include "features/modules/ejecutoras/models/ejecutora.h"
#include "features/registers/register_api.h"

// The executing units' endpoints, "/api/auth" put in front unless the base
// URL ends with it. The register's list is read in pages of 100.
class EjecutorasApi : public RegisterApi<Ejecutora>
{
public:
    static constexpr int pageSize = 100;

    EjecutorasApi(QString baseUrl, TokenProvider getToken, OrgIdProvider getOrgId);

    static RegisterApiTable apiTable();

    // One page of the list on its own (the register reads them all through list()).
    QCoro::Task<QList<Ejecutora>> listPage(bool includeInactive = false, int page = 1);

    using RegisterApi::create;
    using RegisterApi::update;
    QCoro::Task<Ejecutora> create(const EjecutoraInput &input) { return RegisterApi::create(ejecutoraBody(input, false)); }
    QCoro::Task<Ejecutora> update(qint64 id, const EjecutoraInput &input)
    {
        return RegisterApi::update(id, ejecutoraBody(input, true));
    }

    // Keys in the service's order; `nombre` only when it is a non-empty text.
    // A create leaves out an absent secondary vehicle; an update sends it as
    // null, so clearing it on the form clears it on the service.
    static QByteArray ejecutoraBody(const EjecutoraInput &input, bool update);
};
