/*
 * Builds table cells for eligibility, SUNAT code and listing type: each function takes a base cell
 * from operacionesCeldaTabla, then adjusts its tooltip or colour where the column needs it,
 * keeping no state between calls.
 */
#include "features/modules/facturacion/ui/operaciones/operaciones_bajas_celdas.h"

#include "features/modules/facturacion/operaciones/domain/operaciones_bajas_textos.h"
#include "features/modules/facturacion/operaciones/models/operaciones_bajas_tab.h"
#include "theme/korvan_theme.h"

OperacionesCeldaTexto operacionesBajasCeldaElegibilidad(const QWidget *context, const OperacionesBajaComprobante &fila)
{
    OperacionesCeldaTexto celda = operacionesCeldaTabla(context, motivoElegibilidadTabla(fila), 220, fila.elegible ? 600 : 500);
    // Drops whatever tooltip the base cell carries, so an eligible row ends with none and an
    // ineligible one gets it only for a reason the cell text doesn't already show.
    celda.tooltip.reset();
    const QString motivo = fila.motivoNoElegible.value_or(QString()).trimmed();
    if (!fila.elegible && !motivo.isEmpty() && motivo != celda.texto)
        celda.tooltip = motivo;
    return celda;
}

OperacionesCeldaTexto operacionesBajasCeldaCodigoSunat(const QWidget *context, const OperacionAnulacionItem &item)
{
    std::optional<QString> codigo;
    // An ra item with a baja uses that code even when it is blank; resumen is read only for other
    // types or when baja is unset.
    if (item.tipo == OperacionAnulacionTipo::ra && item.baja)
        codigo = item.baja->sunatCodigo;
    else if (item.resumen)
        codigo = item.resumen->sunatCodigo;
    const QString limpio = codigo.value_or(QString()).trimmed();
    if (limpio.isEmpty())
        return operacionesCeldaTabla(context, QString(), 96);
    OperacionesCeldaTexto celda = operacionesCeldaTabla(context, limpio, 96, 600);
    celda.color = KorvanTheme::of(context).scheme.onSurfaceVariant;
    celda.tooltip = limpio;
    return celda;
}

OperacionesCeldaTexto operacionesBajasCeldaTipoListado(const QWidget *context, const OperacionAnulacionItem &item)
{
    OperacionesCeldaTexto celda = operacionesCeldaTabla(context, item.tipoListadoLabel(), 120, 600);
    // Fixed colours, not theme ones; any type other than ra gets the second.
    celda.color = item.tipo == OperacionAnulacionTipo::ra ? QColor(0xFF6366F1u) : QColor(0xFF0EA5E9u);
    return celda;
}
