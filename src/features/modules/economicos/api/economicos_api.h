#pragma once

#include "core/formatting/decimal.h"
#include "features/modules/economicos/models/economico.h"
#include "features/modules/economicos/models/economico_item.h"
#include "features/registers/register_api.h"

#include <optional>

// What a create or update sends; blank texts are left out of the body.
struct EconomicoInput
{
    QString ambito;
    std::optional<QString> detalleAuxiliar;
    std::optional<QString> especifica;
    std::optional<QString> frecuencia;
    std::optional<QString> generica;
    std::optional<QString> grupo;
    std::optional<Decimal> montoProgramado;
    std::optional<QString> transaccion;
};

// The catalogue's endpoints, "/api/auth" put in front unless the base URL
// ends with it: pages of concepts, one concept, the per-context list, create,
// update and deactivation.
class EconomicosApi : public RegisterApi<Economico>
{
public:
    static constexpr int pageSize = 100;

    EconomicosApi(QString baseUrl, TokenProvider getToken, OrgIdProvider getOrgId);

    // The whole catalogue, inactive concepts included, read page after page of
    // 100 until a short page.
    static RegisterApiTable apiTable();

    // Every page: RegisterApi::list().
    using RegisterApi::list;
    // One page; `search` is sent as given, and only when not empty.
    QCoro::Task<QList<Economico>> list(bool includeInactive, int page, int pageSize,
                                       std::optional<QString> search = std::nullopt);
    // The concepts a form may use for a context; an answer without
    // `economicos` is an empty list.
    QCoro::Task<QList<EconomicoItem>> getByContexto(QString origen, std::optional<QString> subtipo);

    using RegisterApi::create;
    using RegisterApi::update;
    QCoro::Task<Economico> create(const EconomicoInput &input) { return RegisterApi::create(economicoBody(input)); }
    QCoro::Task<Economico> update(qint64 idEconomico, const EconomicoInput &input)
    {
        return RegisterApi::update(idEconomico, economicoBody(input));
    }
    // Only deactivates: the body always carries false.
    QCoro::Task<void> setActive(qint64 id);

    // The body of a create or update, keys in the service's order, nulls left out.
    static QByteArray economicoBody(const EconomicoInput &input);
    // The per-context answer's items.
    static QList<EconomicoItem> readContexto(const QByteArray &body);
    // The query of one page.
    static url_rules::QueryItems pageQuery(bool includeInactive, int page, int pageSize,
                                           const std::optional<QString> &search);
};
