#pragma once

#include "features/finance/models/gasto_pendiente.h"
#include "features/finance/models/pago.h"

#include <QJsonObject>
#include <QList>

// One payment with the pending expenses it pays.
struct PagoConGastosGrupo
{
    Pago pago;
    QList<GastoPendiente> gastos;

    // `pago` must read as a payment (DecodeException otherwise); expenses
    // that are not objects or fail to read are left out.
    static PagoConGastosGrupo fromJson(const QJsonObject &json);

    qsizetype cantidadGastos() const { return gastos.size(); }

    bool operator==(const PagoConGastosGrupo &) const = default;
};
