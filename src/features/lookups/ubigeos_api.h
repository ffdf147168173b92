#pragma once

#include "features/lookups/ubigeo.h"
#include "core/api/register_api_client.h"
#include "features/lookups/ubigeo_cascade.h"

#include <QHash>
#include <QStringList>

#include <optional>

// The ubigeo catalogue (department → province → district). The three name
// lists are cached for the login; a failure caches nothing. No time-out of
// its own: callers add theirs.
class UbigeosApi : public RegisterApiClient
{
public:
    using RegisterApiClient::RegisterApiClient;

    QCoro::Task<QStringList> getDepartamentos();
    QCoro::Task<QStringList> getProvincias(QString departamento);
    QCoro::Task<QStringList> getDistritos(QString departamento, QString provincia);
    QCoro::Task<UbigeoById> getUbigeoPorId(qint64 id);
    // None for a 404 and for any failure (logged); throws only CancelledException.
    QCoro::Task<std::optional<qint64>> resolverUbigeoId(QString departamento, QString provincia, QString distrito);
    // None for a 404.
    QCoro::Task<std::optional<UbigeoData>> getByCodigo(QString codigo);

    // The three list calls, for a form's department → province → district cascade.
    UbigeoCascade::Catalogue cascadeCatalogue();

private:
    static QStringList itemsAsTexts(const QJsonValue &reply);

    std::optional<QStringList> m_departamentos;
    QHash<QString, QStringList> m_provincias;
    QHash<QString, QStringList> m_distritos;
};
