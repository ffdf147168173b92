#pragma once

#include "features/modules/facturacion/operaciones/domain/operaciones_resumenes_kpi.h"

#include <QList>
#include <QString>

#include <functional>
#include <optional>

class FinancialKpiDonutFilterCard;
class QWidget;

// "Estado SUNAT" then "Tipo RC" of the daily summaries tab's KPI strip, over
// every summary of the month. The state callback gets a state key, the type
// callback a kind; none for "Todos".
QList<FinancialKpiDonutFilterCard *> buildResumenesRcFiltroKpiChildren(
    bool compact, QWidget *context, const std::optional<QString> &estado, const std::optional<ResumenRcTipo> &tipo,
    std::function<void(const std::optional<QString> &)> onEstado,
    std::function<void(const std::optional<ResumenRcTipo> &)> onTipo, double width, double height,
    const QList<OperacionResumen> &resumenes);
