#pragma once

#include "features/modules/pagos/api/pagos_api.h"

#include <chrono>
#include <memory>

// The payables requests under their deadlines.
class PagosRepository
{
public:
    static constexpr std::chrono::seconds kListDeadline{20};
    static constexpr std::chrono::seconds kDownloadDeadline{90};

    explicit PagosRepository(std::unique_ptr<PagosApi> api) : m_owned(std::move(api)), m_api(*m_owned) {}

    PagosApi &api() const { return m_api; }

    QCoro::Task<Decimal> getSaldoInstrumentoLibro(qint64 idInstrumento, std::optional<QDate> hasta = std::nullopt);
    QCoro::Task<QList<Pago>> listPagos(PagosListQuery query = {});
    QCoro::Task<std::optional<QByteArray>> descargarArchivoPorId(qint64 idArchivo);

private:
    std::unique_ptr<PagosApi> m_owned;
    PagosApi &m_api;
};
