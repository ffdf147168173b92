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

    // Which loaded row this is, for rows without an id of their own (a
    // voucher without "id_comprobante"); 0 when the listing gave none. Not
    // part of the row's value.
    quint64 uid() const { return m_uid; }
    void setUid(quint64 uid) { m_uid = uid; }

    bool operator==(const ComprobantesListadoItem &o) const { return m_fila == o.m_fila; }

private:
    explicit ComprobantesListadoItem(GastoPendiente g) : m_fila(std::move(g)) {}
    explicit ComprobantesListadoItem(QJsonObject c) : m_fila(std::move(c)) {}

    std::variant<GastoPendiente, QJsonObject> m_fila;
    quint64 m_uid = 0;
};
