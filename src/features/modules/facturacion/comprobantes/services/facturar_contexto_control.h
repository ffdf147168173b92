#pragma once

#include "features/modules/facturacion/comprobantes/domain/facturar_vistas.h"

#include <qcoro/qcorotask.h>

class EmpresaRepository;

// The fiscal set-up check of "Facturar": reads the company's credentials and
// concludes. A failed read ends as `lecturaFallida` with the failure worded
// for the user, never as a company that is not set up; an id that is not a
// number ends with that failure's own text. A cancellation is rethrown.
QCoro::Task<FacturarContextoEmision> verificarContextoEmision(EmpresaRepository &repositorio);
