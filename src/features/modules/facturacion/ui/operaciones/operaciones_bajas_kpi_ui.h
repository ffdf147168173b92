#pragma once

#include "features/modules/facturacion/operaciones/models/operaciones_bajas_tab.h"

#include <QList>
#include <QString>

#include <functional>
#include <optional>

class FinancialKpiDonutFilterCard;
class QWidget;

// The donut cards of the voids tab's KPI strip. Each callback gets the
// chosen filter, none for "Todos".
using BajasFiltroKpiSetter = std::function<void(const std::optional<QString> &)>;

// "Estado" and "Tipo" over the communications that match the search.
QList<FinancialKpiDonutFilterCard *> buildBajasFiltroKpiChildren(bool compact, QWidget *context,
                                                                 const std::optional<QString> &estado,
                                                                 const std::optional<QString> &tipo,
                                                                 const QList<OperacionAnulacionItem> &items,
                                                                 BajasFiltroKpiSetter onEstado, double width,
                                                                 double height, BajasFiltroKpiSetter onTipo);

// "Elegibilidad" over the voucher rows that match the search.
FinancialKpiDonutFilterCard *buildComprobantesBajasFiltroKpiChildren(bool compact, QWidget *context,
                                                                     const std::optional<QString> &elegibilidad,
                                                                     const QList<OperacionesBajaComprobante> &filas,
                                                                     BajasFiltroKpiSetter onElegibilidad, double width,
                                                                     double height);

// The same from the counts of eligible rows and of all rows.
FinancialKpiDonutFilterCard *buildComprobantesBajasFiltroKpiChildren(bool compact, QWidget *context,
                                                                     const std::optional<QString> &elegibilidad,
                                                                     int elegibles, int total,
                                                                     BajasFiltroKpiSetter onElegibilidad, double width,
                                                                     double height);
