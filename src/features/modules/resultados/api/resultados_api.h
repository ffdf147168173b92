#pragma once

#include "core/api/api_client.h"
#include "features/modules/resultados/models/productividad_ventana.h"
#include "features/modules/resultados/models/resumen_ejecutora.h"

#include <QList>
#include <qcoro/qcorotask.h>

#include <chrono>
#include <optional>

// The deadlines of the results requests; tests shorten them.
struct ResultadosApiLimites
{
    std::chrono::milliseconds resumen{60000};
    std::chrono::milliseconds ventanas{25000};
};

// The results service, under "/api/auth". Any status below 400 is success
// (a redirect is followed only within the origin, so one elsewhere reaches
// the decoder without a body and fails); the client neither retries nor
// catches. The service must filter by the units the token allows: the
// client only narrows what it asks for.
class ResultadosApi : public ApiClient
{
public:
    using Limites = ResultadosApiLimites;

    ResultadosApi(QString baseUrl, TokenProvider getToken, OrgIdProvider getOrgId, Limites limites = {})
        : ApiClient(std::move(baseUrl), std::move(getToken), std::move(getOrgId)), m_limites(limites)
    {
    }

    // Executing units none or empty: the whole organisation.
    QCoro::Task<ResumenEjecutorasResponse> getResumenEjecutoras(std::optional<QList<qint64>> ejecutoras,
                                                                QString periodo);
    QCoro::Task<VentanasProductividadResponse> getVentanasProductividad(std::optional<QList<qint64>> ejecutoras,
                                                                        QString mes);

    bool isSuccessStatus(int status) const override { return status < 400; }

private:
    Limites m_limites;
};
