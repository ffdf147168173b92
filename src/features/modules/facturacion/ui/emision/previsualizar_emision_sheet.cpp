#include "features/modules/facturacion/ui/emision/previsualizar_emision_sheet.h"

#include "features/modules/facturacion/ui/facturar/previsualizar_factura_screen.h"

void showPrevisualizarEmisionSheet(QWidget *context, const FacturacionSheetScopeBag &bag,
                                   const FacturacionPendiente &servicio, std::function<void(std::optional<bool>)> done)
{
    // The client's document lets a lost answer be looked for among the issued documents.
    showPrevisualizarFacturaSheet(context, bag, servicio.idServicio, servicio.clienteDocumento.trimmed(), std::move(done));
}
