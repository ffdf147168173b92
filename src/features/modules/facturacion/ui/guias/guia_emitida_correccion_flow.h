#pragma once

#include "features/modules/facturacion/ui/facturacion_sheet_scope.h"

#include <QJsonObject>
#include <qcoro/qcorotask.h>

#include <optional>

class QWidget;

// Reopens an issued guide (rejected, pending or never sent) in the guide
// issue shell to correct it: the shell of the guide's type, its chooser
// locked, filled from the row and from the guide's detail, which is read
// meanwhile; saving updates that guide. None when the row has no id (nothing
// opens); otherwise the sheet's result, true once the guide was corrected,
// after the guide list has reloaded.
QCoro::Task<std::optional<bool>> showGuiaEmitidaCorreccionFlow(QWidget *context, FacturacionSheetScopeBag bag,
                                                               QJsonObject guia);
