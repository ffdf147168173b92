#pragma once

#include "features/modules/cobros/api/cobros_api.h"

#include <chrono>
#include <memory>

// The receivables requests under their deadlines.
class CobrosRepository
{
public:
    static constexpr std::chrono::seconds kListDeadline{20};
    static constexpr std::chrono::seconds kWriteDeadline{20};

    explicit CobrosRepository(std::unique_ptr<CobrosApi> api) : m_owned(std::move(api)), m_api(*m_owned) {}

    CobrosApi &api() const { return m_api; }

    QCoro::Task<QList<Cobro>> listCobros(CobrosListQuery query = {});
    QCoro::Task<Cobro> crearCobro(CobroNuevo cobro);

private:
    std::unique_ptr<CobrosApi> m_owned;
    CobrosApi &m_api;
};
