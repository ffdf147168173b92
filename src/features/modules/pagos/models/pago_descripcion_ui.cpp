/*
 * Returns a non-blank description unchanged, outer spaces included; trimming only decides whether
 * the amount text replaces it.
 */
#include "features/modules/pagos/models/pago_descripcion_ui.h"

#include "core/formatting/app_format.h"

QString pagoDescripcionParaLista(const Pago &pago)
{
    if (pago.descripcionPago && !pago.descripcionPago->trimmed().isEmpty())
        return *pago.descripcionPago;
    return QStringLiteral("Pago ") + formatAppCurrency(pago.monto, pago.moneda);
}
