#pragma once

#include "features/modules/conductores/api/conductores_api.h"
#include "features/registers/register_repository.h"

// The drivers' calls under their time-outs; the guide forms also call the
// DNI lookup directly.
class ConductoresRepository : public RegisterRecordRepository<Conductor, ConductoresApi>
{
public:
    using RegisterRecordRepository::RegisterRecordRepository;

    QCoro::Task<Conductor> create(QString dni, QString nombre, QString licencia)
    {
        return createBody(ConductoresApi::conductorBody(dni, nombre, licencia));
    }
    QCoro::Task<Conductor> update(qint64 id, QString dni, QString nombre, QString licencia)
    {
        return updateBody(id, ConductoresApi::conductorBody(dni, nombre, licencia));
    }
    // No time-out of its own: the client's deadline on the request applies,
    // and any failure gives none.
    QCoro::Task<std::optional<DniLookupResult>> lookupByDni(QString dni) { return api().lookupDni(std::move(dni)); }
};
