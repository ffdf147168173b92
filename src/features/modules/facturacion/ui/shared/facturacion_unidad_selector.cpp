/*
 * Turns a voucher line's item type and stored unit into the inputs of the general catalogue
 * selector, with the offered units and the selected one both derived from the same normalised
 * type.
 */
#include "features/modules/facturacion/ui/shared/facturacion_unidad_selector.h"

#include "features/modules/facturacion/base/domain/facturacion_detalle_catalogo.h"

void FacturacionUnidadSelector::setUnidadInputs(const Inputs &inputs)
{
    const QString tipo = FacturacionDetalleCatalogo::normalizarTipoItem(inputs.tipoItem);
    FacturacionCatalogoSelectorInputs selector;
    for (const FacturacionUnidadOpcion &u : FacturacionDetalleCatalogo::unidadesParaTipo(tipo))
        selector.opciones.append({u.codigo, u.etiqueta});
    // Normalised against `tipo`, the type whose units were listed above.
    selector.seleccionado = FacturacionDetalleCatalogo::normalizarUnidad(inputs.unidad, tipo);
    selector.label = inputs.label;
    selector.enabled = inputs.enabled;
    selector.compact = inputs.decorated;
    selector.codeOnly = inputs.codeOnly;
    setInputs(selector);
}
