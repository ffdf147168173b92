#pragma once

#include "core/api/ordered_json.h"
#include "features/modules/empresa/models/empresa_comprobante_pdf.h"

// The body of the voucher PDF preview request. The preview compares and the
// screen sends the body made by this one routine, so they never disagree.
OrderedJsonObject toPreviewRequestBody(const EmpresaComprobantePdfPreviewSnapshot &snapshot);
// "AHORROS" for ahorro/ahorros in any case and spacing, "CORRIENTE" otherwise.
QString tipoCuentaParaPreview(const QString &tipoCuenta);
