#pragma once

#include "features/modules/facturacion/operaciones/domain/operaciones_reenvios_kpi.h"

#include <QList>
#include <QString>

#include <functional>
#include <optional>

class FinancialKpiDonutFilterCard;
class QWidget;

// The donut cards of the resends tab's KPI strip. Each callback gets the
// chosen filter, none for "Todos".
using ReenviosFiltroKpiSetter = std::function<void(const std::optional<QString> &)>;

// "Acción", "Tipo" and "Estado SUNAT", in that order, over the keys of the
// queue rows that pass the search and the months.
QList<FinancialKpiDonutFilterCard *> buildReenviosFiltroKpiChildren(
    bool compact, QWidget *context, const std::optional<QString> &accion, const std::optional<QString> &estado,
    const std::optional<QString> &tipo, const ReenviosKpiClaves &filas, double width, double height,
    ReenviosFiltroKpiSetter onAccion, ReenviosFiltroKpiSetter onEstado, ReenviosFiltroKpiSetter onTipo);
