/*
 * Works out the window of dates on which a voucher may be issued, and tests, clamps or explains a
 * date against it. All of it derives from diasAtras, so a changed limit reaches the check, the
 * correction and the message together. Today is always passed in, never read from the clock here.
 */
#include "features/modules/facturacion/base/domain/facturacion_plazo_emision.h"

int FacturacionPlazoEmision::diasAtras(FactDocumentType tipo)
{
    return tipo == FactDocumentType::boleta ? 5 : 3;
}

QDate FacturacionPlazoEmision::fechaMinima(QDate hoy, FactDocumentType tipo)
{
    // For a boleta on 10 March this gives 5 March; both ends count, so six dates are open.
    return hoy.addDays(-diasAtras(tipo));
}

bool FacturacionPlazoEmision::fechaDentroDePlazo(QDate fecha, QDate hoy, FactDocumentType tipo)
{
    // Validity is tested first because two invalid dates compare equal: with an invalid today as
    // well, the range tests alone would pass.
    return fecha.isValid() && fecha >= fechaMinima(hoy, tipo) && fecha <= hoy;
}

QDate FacturacionPlazoEmision::acotarFecha(QDate fecha, QDate hoy, FactDocumentType tipo)
{
    // An invalid date sorts before every valid one, so without this step it would be moved to the
    // earliest date instead of today.
    if (!fecha.isValid())
        return hoy;
    const QDate minima = fechaMinima(hoy, tipo);
    if (fecha < minima)
        return minima;
    if (fecha > hoy)
        return hoy;
    return fecha;
}

QString FacturacionPlazoEmision::mensajeFueraDePlazo(FactDocumentType tipo, QDate hoy)
{
    return QStringLiteral("La %1 solo puede emitirse con fecha desde %2 (plazo SUNAT: %3 días calendario desde la emisión).")
        .arg(tipo == FactDocumentType::factura ? QStringLiteral("factura") : QStringLiteral("boleta"),
             fechaMinima(hoy, tipo).toString(QStringLiteral("dd/MM/yyyy")))
        .arg(diasAtras(tipo));
}
