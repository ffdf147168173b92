#pragma once

#include "features/finance/models/gasto_pendiente.h"

#include <QJsonObject>

#include <variant>

// One row of the vouchers listing: an expense (or payment-application line)
// or a purchase-voucher row, never both and never neither.
class ComprobantesListadoItem
{
public:
    static ComprobantesListadoItem deGasto(GastoPendiente gasto) { return ComprobantesListadoItem(std::move(gasto)); }
    static ComprobantesListadoItem deComprobante(QJsonObject comprobante)
    {
        return ComprobantesListadoItem(std::move(comprobante));
    }

    const GastoPendiente *gasto() const { return std::get_if<GastoPendiente>(&m_fila); }
    const QJsonObject *comprobante() const { return std::get_if<QJsonObject>(&m_fila); }

    bool operator==(const ComprobantesListadoItem &) const = default;

private:
    explicit ComprobantesListadoItem(GastoPendiente g) : m_fila(std::move(g)) {}
    explicit ComprobantesListadoItem(QJsonObject c) : m_fila(std::move(c)) {}

    std::variant<GastoPendiente, QJsonObject> m_fila;
};
