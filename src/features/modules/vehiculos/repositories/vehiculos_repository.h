#pragma once

#include "features/registers/register_repository.h"
#include "features/modules/vehiculos/api/vehiculos_api.h"

#include <chrono>

// The vehicles' calls under their time-outs. The guide forms of other modules
// call both lookups directly.
class VehiculosRepository : public RegisterRecordRepository<Vehiculo, VehiculosApi>
{
public:
    static constexpr std::chrono::milliseconds defaultPlacaTimeout{12000};
    static constexpr std::chrono::milliseconds defaultMtcTimeout{22000};

    using RegisterRecordRepository::RegisterRecordRepository;

    QCoro::Task<Vehiculo> create(const VehiculoInput &values) { return createBody(VehiculosApi::createBody(values)); }
    QCoro::Task<Vehiculo> update(qint64 id, const VehiculoInput &values)
    {
        return updateBody(id, VehiculosApi::updateBody(values));
    }
    using RegisterRecordRepository::deactivate;
    QCoro::Task<void> deactivate(qint64 id, std::optional<QString> fechaBaja);

    // A limit around the whole call on top of the client's own deadline; any
    // failure, either limit included, gives none.
    QCoro::Task<std::optional<PlacaLookupResult>> lookupByPlaca(QString placa);
    QCoro::Task<std::optional<MtcRucLookupResult>> lookupMtcPorRuc(QString ruc);

    // For calls started from now on.
    void setPlacaTimeout(std::chrono::milliseconds timeout) { m_placaTimeout = timeout; }
    void setMtcTimeout(std::chrono::milliseconds timeout) { m_mtcTimeout = timeout; }

private:
    std::chrono::milliseconds m_placaTimeout = defaultPlacaTimeout;
    std::chrono::milliseconds m_mtcTimeout = defaultMtcTimeout;
};
