/*
 * Stands between callers and PersonalApi. Calls are passed on and their task is returned as it is,
 * except for getConciliacion, which awaits the answer to build a record from it.
 */
#pragma once

#include "features/modules/personal/api/personal_api.h"

// The staff-compensation calls as the client makes them; only the
// reconciliation is turned into its record.
class PersonalRepository
{
public:
    explicit PersonalRepository(PersonalApi &api) : m_api(api) {}

    PersonalApi &api() const { return m_api; }

    QCoro::Task<CompensacionPeriodoResponse> getCompensacionPeriodo(QString periodo)
    {
        return m_api.getCompensacionPeriodo(std::move(periodo));
    }
    QCoro::Task<CompensacionConciliacion> getConciliacion(QString periodo);
    QCoro::Task<QJsonObject> getResumenRenta(int anio, int mesHasta) { return m_api.getResumenRenta(anio, mesHasta); }
    QCoro::Task<CompensacionServicio> getCompensacionServicio(qint64 idServicio)
    {
        return m_api.getCompensacionServicio(idServicio);
    }
    QCoro::Task<QJsonObject> postBackfill() { return m_api.postBackfill(); }

private:
    // Not owned: the API object must outlive this repository.
    PersonalApi &m_api;
};
