#pragma once

#include "widgets/sheet_flow.h"

#include <functional>
#include <optional>

class QWidget;
struct FacturacionSheetScopeBag;

// "Nueva guía": the issue shell on the shipper's guide, the type chooser shown.
ModuleSheet<bool> *showNuevaGuiaFlow(QWidget *context, const FacturacionSheetScopeBag &bag,
                                     std::function<void(std::optional<bool>)> done = {});
