#pragma once

#include "features/modules/facturacion/base/models/facturacion_pendiente.h"
#include "features/modules/facturacion/ui/shared/facturacion_sheet_scope.h"

#include <functional>
#include <optional>

class QWidget;

// Opens the invoice preview of a pending service over the window of
// `context` with the screen's billing objects; `done` gets true once a
// voucher was issued, none when the user closed the sheet.
void showPrevisualizarEmisionSheet(QWidget *context, const FacturacionSheetScopeBag &bag,
                                   const FacturacionPendiente &servicio, std::function<void(std::optional<bool>)> done);
