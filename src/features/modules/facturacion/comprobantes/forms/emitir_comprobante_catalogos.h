#pragma once

#include "features/modules/facturacion/comprobantes/forms/emitir_comprobante_form.h"

#include <qcoro/qcorotask.h>

class EmpresaRepository;
class FacturacionRepository;

// The wizard's catalogue load for one voucher type, in its order: the
// series (forced, then asking the service to ensure them, then the
// branches, then the type's default), the historic descriptions, the
// company's detraction account. Only a cancellation fails it: a failure of
// the descriptions comes back as their text beside the series already read,
// and an account that cannot be read is empty.
QCoro::Task<EmitirComprobanteCatalogos> cargarCatalogosEmision(EmpresaRepository &empresa,
                                                               FacturacionRepository &facturacion,
                                                               FactDocumentType tipo);
