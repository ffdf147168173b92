#pragma once

#include "features/modules/facturacion/ui/operaciones/operaciones_tabla_kit.h"

struct OperacionAnulacionItem;
struct OperacionesBajaComprobante;

// The voids tables' own cells, answered by their models role by role.

// motivoElegibilidadTabla in a 220 px box (w600 when eligible, w500
// otherwise); a row turned away carries its whole reason as tooltip when it
// says more than the short text.
OperacionesCeldaTexto operacionesBajasCeldaElegibilidad(const QWidget *context, const OperacionesBajaComprobante &fila);

// The SUNAT code of the communication or summary in a 96 px box, "—" without one.
OperacionesCeldaTexto operacionesBajasCeldaCodigoSunat(const QWidget *context, const OperacionAnulacionItem &item);

// "Com. baja" in indigo for an RA, the summary's kind in sky blue for an RC; 120 px.
OperacionesCeldaTexto operacionesBajasCeldaTipoListado(const QWidget *context, const OperacionAnulacionItem &item);
