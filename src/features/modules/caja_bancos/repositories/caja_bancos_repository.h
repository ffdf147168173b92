#pragma once

#include "features/modules/caja_bancos/api/caja_bancos_api.h"

#include <chrono>
#include <memory>

// The cash-and-banks requests under their deadlines.
class CajaBancosRepository
{
public:
    // Every call has a deadline, the list and the create included.
    static constexpr std::chrono::seconds kListDeadline{60};

    explicit CajaBancosRepository(std::unique_ptr<CajaBancosApi> api) : m_owned(std::move(api)), m_api(*m_owned) {}

    CajaBancosApi &api() const { return m_api; }
    // The create's deadline (the list's by default).
    void setLimiteCreacion(std::chrono::milliseconds limite) { m_limiteCreacion = limite; }

    QCoro::Task<QList<TransferenciaInternaLine>> listTransferencias(qint64 idInstrumento, QString mes = {});
    QCoro::Task<void> crearTransferenciaInterna(TransferenciaNueva transferencia);

private:
    std::unique_ptr<CajaBancosApi> m_owned;
    CajaBancosApi &m_api;
    std::chrono::milliseconds m_limiteCreacion{kListDeadline};
};
