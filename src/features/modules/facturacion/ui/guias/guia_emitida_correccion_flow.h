#pragma once

#include "features/modules/facturacion/ui/shared/facturacion_sheet_scope.h"

#include <QJsonObject>
#include <qcoro/qcorotask.h>

#include <functional>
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

// The same flow, started without waiting for it; `hecho`, when set, gets its
// result while `context` is still alive.
void startGuiaEmitidaCorreccionFlow(QWidget *context, const FacturacionSheetScopeBag &bag, const QJsonObject &guia,
                                    std::function<void(std::optional<bool>)> hecho = {});
