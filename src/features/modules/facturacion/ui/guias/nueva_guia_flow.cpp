/*
 * Opens the issue sheet for a shipper's guide with empty starting data and passes the caller's
 * callback on to it.
 */
#include "features/modules/facturacion/ui/guias/nueva_guia_flow.h"

#include "features/modules/facturacion/ui/guias/emitir_guia_sheet.h"

ModuleSheet<bool> *showNuevaGuiaFlow(QWidget *context, const FacturacionSheetScopeBag &bag,
                                     std::function<void(std::optional<bool>)> done)
{
    return showEmitirGuiaSheet(context, bag, QJsonObject(), EmitirGuiaTipo::remitente, {}, std::move(done));
}
