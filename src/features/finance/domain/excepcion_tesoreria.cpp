/*
 * Chooses the wording for closing a treasury operation by exception and writes one paragraph per
 * mismatched expense. excepcionSheetTextos branches on the context and, for payments, hands the
 * summary to textosPagos, which looks at the kinds of its lines. The detail functions print the
 * amounts of those same lines. The kind set by the caller decides the wording throughout; the
 * amounts are never compared to check it.
 */
#include "features/finance/domain/excepcion_tesoreria.h"

#include "core/formatting/app_format.h"

#include <algorithm>

namespace {

// Shared by all four payment texts, so the returned reason does not tell which mismatch was
// confirmed.
const QString kMotivoPagos = QStringLiteral("Cierre excepcional de tesorería: operación cerrada al monto abonado");

// any_of is false for an empty list, so a summary without lines has neither kind.
bool tieneTipo(const QList<ExcepcionTesoreriaLinea> &lineas, ExcepcionTesoreriaTipoDesfase tipo)
{
    return std::any_of(lineas.cbegin(), lineas.cend(), [tipo](const ExcepcionTesoreriaLinea &l) { return l.tipo == tipo; });
}

// The order of the tests matters: a redistribution also satisfies tieneAbonoMayor, so it has to be
// tested first. Lines of kinds abonoMayor and abonoMenor give the redistribution text, abonoMayor
// alone gives the overpayment text, and abonoMenor alone falls through to the last one.
ExcepcionSheetTextos textosPagos(const std::optional<ExcepcionTesoreriaResumen> &tesoreria)
{
    // Without a summary the direction of the mismatch is unknown, so the text speaks only of
    // closing at the amount already paid.
    if (!tesoreria)
        return {QStringLiteral("¿Cerrar por excepción en tesorería?"),
                QStringLiteral("El gasto quedará cerrado al monto ya pagado. El saldo no abonado deja de estar "
                               "pendiente en esta operación."),
                QStringLiteral("Sí, cerrar por excepción"), kMotivoPagos};
    if (tesoreria->esRedistribucion())
        return {QStringLiteral("¿Ajustar por redistribución entre gastos?"),
                QStringLiteral("En esta operación hay gastos con abono mayor al comprometido y otros con cierre por "
                               "menor (redistribución del mismo pago). Se ajustará el comprometido de cada línea al "
                               "monto aplicado y luego podrás confirmar el pago."),
                QStringLiteral("Sí, ajustar y confirmar"), kMotivoPagos};
    if (tesoreria->tieneAbonoMayor())
        return {QStringLiteral("¿Ajustar por abono mayor al comprometido?"),
                QStringLiteral("El abono supera el monto comprometido en el gasto. Se igualará el comprometido al "
                               "monto pagado (sobrepago real o comisión incluida en el abono) y luego podrás "
                               "confirmar."),
                QStringLiteral("Sí, ajustar al abono mayor"), kMotivoPagos};
    // Also reached by a summary that is present but has no lines, since both kind checks are then
    // false.
    return {QStringLiteral("¿Cerrar por abono menor al comprometido?"),
            QStringLiteral("El abono es menor al comprometido y se cerrará la operación en ese gasto. Se igualará el "
                           "comprometido al monto pagado; el saldo no abonado dejará de estar pendiente."),
            QStringLiteral("Sí, cerrar al abono menor"), kMotivoPagos};
}

} // namespace

bool ExcepcionTesoreriaResumen::tieneAbonoMayor() const
{
    return tieneTipo(lineas, ExcepcionTesoreriaTipoDesfase::abonoMayor);
}

bool ExcepcionTesoreriaResumen::tieneAbonoMenor() const
{
    return tieneTipo(lineas, ExcepcionTesoreriaTipoDesfase::abonoMenor);
}

ExcepcionSheetTextos excepcionSheetTextos(ExcepcionSheetContexto contexto, bool cobroEsExceso,
                                          const std::optional<ExcepcionTesoreriaResumen> &tesoreria)
{
    switch (contexto) {
    case ExcepcionSheetContexto::pagos:
        return textosPagos(tesoreria);
    case ExcepcionSheetContexto::comprobantes:
        return {QStringLiteral("¿Registrar excepción antes de confirmar?"),
                QStringLiteral("Si el comprometido supera lo pagado, se ajustará al monto abonado. Si aún queda saldo "
                               "fiscal sin sustento, se cerrará la rendición. Luego podrás confirmar el comprobante."),
                QStringLiteral("Confirmar cierre"),
                QStringLiteral("Cierre excepcional de rendición: cuadre de monto comprometido y cierre fiscal")};
    // Leaves the switch because the two collection texts follow it; they also give the function a
    // result on every path.
    case ExcepcionSheetContexto::cobros:
        break;
    }
    if (cobroEsExceso)
        return {QStringLiteral("¿Cobraste más de lo pendiente?"),
                QStringLiteral("El monto cobrado supera el pendiente del servicio. El excedente se guardará en custodia "
                               "solo para trazabilidad. Después podrás confirmar el cobro."),
                QStringLiteral("Aplicar excepción"), QStringLiteral("Cobro de más: excedente en custodia (solo trazabilidad)")};
    return {QStringLiteral("¿Cobraste menos de lo pendiente?"),
            QStringLiteral("El monto cobrado es menor al pendiente del servicio. Dejaremos el saldo en cero con un "
                           "ajuste interno, sin modificar la factura. Después podrás confirmar el cobro."),
            QStringLiteral("Aplicar excepción"),
            QStringLiteral("Cobro de menos: descuento de trazabilidad; pendiente en 0 sin alterar factura")};
}

// For "Taxi", 100.00 committed, 120.50 applied and kind abonoMayor, the first line is "Taxi ·
// Abono de más" and the second reads "Comprometido 100.00 → Abono 120.50 (+20.50)", with the
// currency prefix before the first two amounts.
QString excepcionTesoreriaDetalle(const ExcepcionTesoreriaLinea &linea)
{
    const bool mayor = linea.tipo == ExcepcionTesoreriaTipoDesfase::abonoMayor;
    // Trimmed before the empty test, so a description of blanks also becomes "Gasto".
    const QString descripcion = linea.descripcion.trimmed();
    const QString prefijo = formatSolesOrDollarsPrefix(linea.moneda);
    // The sign is written separately, so the difference must carry none: 80.00 applied against
    // 100.00 is -20.00 here and would otherwise print two minus signs.
    const Decimal diferencia = (linea.montoAbonado - linea.montoComprometido).abs();
    // The minus is U+2212, not the ASCII hyphen; code that searches or compares this text has to
    // use the same character.
    return (descripcion.isEmpty() ? QStringLiteral("Gasto") : descripcion) + QStringLiteral(" · ") +
           (mayor ? QStringLiteral("Abono de más") : QStringLiteral("Abono de menos")) + QLatin1Char('\n') +
           QStringLiteral("Comprometido ") + prefijo + linea.montoComprometido.toString(2) + QStringLiteral(" → Abono ") +
           prefijo + linea.montoAbonado.toString(2) + QStringLiteral(" (") +
           (mayor ? QStringLiteral("+") : QStringLiteral("\u2212")) + diferencia.toString(2) + QLatin1Char(')');
}

QStringList excepcionTesoreriaDetalles(const std::optional<ExcepcionTesoreriaResumen> &tesoreria)
{
    QStringList detalles;
    if (tesoreria) {
        for (const ExcepcionTesoreriaLinea &linea : tesoreria->lineas)
            detalles << excepcionTesoreriaDetalle(linea);
    }
    return detalles;
}
