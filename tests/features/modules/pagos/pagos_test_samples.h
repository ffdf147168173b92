#pragma once

#include "register_test_support.h"

#include <QByteArray>
#include <QList>

// Records the payables' screen and controller tests write the same way.
namespace pagos_test_samples {

using test_support::listOf;

// The company's one account, on instrument 40.
inline const QByteArray kUnaCuenta = "{\"id_cuenta\":4,\"banco\":\"BCP\",\"tipo_cuenta\":\"corriente\",\"id_instrumento\":40}";

// An expense of 150, all of it pending, of executing unit 3 unless told.
inline QByteArray gasto(int id, const char *descripcion, int ejecutora = 3)
{
    return "{\"id_gasto\":" + QByteArray::number(id) + ",\"id_ejecutora\":" + QByteArray::number(ejecutora) +
           ",\"descripcion\":\"" + descripcion + "\",\"monto\":150,\"pendiente\":150,\"fecha_gasto\":\"2025-03-05\"}";
}

inline QByteArray tresGastos()
{
    return listOf({gasto(1, "Peaje Pativilca"), gasto(2, "Diésel ruta norte"), gasto(3, "Peaje Ica", 7)});
}

// A payment with its expenses, as the grouped list answers it.
inline QByteArray grupo(const QByteArray &pagoJson, const QList<QByteArray> &gastos)
{
    QByteArray joined;
    for (const QByteArray &g : gastos)
        joined += (joined.isEmpty() ? "" : ",") + g;
    return "{\"pago\":" + pagoJson + ",\"gastos\":[" + joined + "]}";
}

} // namespace pagos_test_samples
