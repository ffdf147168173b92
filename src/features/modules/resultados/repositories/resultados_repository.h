/*
 * Owns the results API object and forwards each call to it, moving the arguments along and handing
 * back the API's own coroutine task, so whoever awaits it gets the API's result directly.
 */
#pragma once

#include "features/modules/resultados/api/resultados_api.h"

#include <memory>

// The results calls as the client makes them: no limit or message of its own.
class ResultadosRepository
{
public:
    // Takes sole ownership; api must not be null, as the calls dereference it without a test.
    explicit ResultadosRepository(std::unique_ptr<ResultadosApi> api) : m_api(std::move(api)) {}

    ResultadosApi &api() const { return *m_api; }

    QCoro::Task<ResumenEjecutorasResponse> getResumenEjecutoras(std::optional<QList<qint64>> ejecutoras,
                                                                QString periodo)
    {
        return m_api->getResumenEjecutoras(std::move(ejecutoras), std::move(periodo));
    }
    QCoro::Task<VentanasProductividadResponse> getVentanasProductividad(std::optional<QList<qint64>> ejecutoras,
                                                                        QString mes)
    {
        return m_api->getVentanasProductividad(std::move(ejecutoras), std::move(mes));
    }

private:
    std::unique_ptr<ResultadosApi> m_api;
};
