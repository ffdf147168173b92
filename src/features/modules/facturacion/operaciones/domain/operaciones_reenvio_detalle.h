#pragma once

#include "features/modules/facturacion/operaciones/models/reenvio_cola.h"
#include "features/modules/facturacion/base/models/sunat_documento.h"
#include "features/modules/facturacion/base/models/fact_document_type.h"

#include <QJsonObject>
#include <QString>

#include <optional>

// What the resend detail opens for a queue row, without widgets.

struct SerieCorrelativo
{
    QString serie;
    QString correlativo;
};
// Split at the last "-" when it stands at position 1 or later; otherwise no
// serie and the whole trimmed number as correlativo.
SerieCorrelativo serieCorrelativoDesdeNumero(const QString &numeroCompleto);

// The row's type: its resource kind, else its code (FactDocumentType::desdeRecurso), else the code as a SUNAT code.
std::optional<FactDocumentType> tipoDocumentoReenvio(const OperacionReenvioPendiente &fila);

// The row in the shape of an issued-guide row, for the guide sheets.
QJsonObject guiaListadoDesdePendiente(const OperacionReenvioPendiente &fila);
// The row as an issued document for the first frame of its detail sheet.
SunatDocumento documentoDesdePendiente(const OperacionReenvioPendiente &fila, FactDocumentType tipo);

// Which sheet a row opens.
enum class ReenvioDetalleDestino { ninguno, correccionGuia, detalleGuia, detalleEmitido };
struct ReenvioDetallePlan
{
    ReenvioDetalleDestino destino = ReenvioDetalleDestino::ninguno;
    std::optional<FactDocumentType> tipo;
    // The toast when nothing opens.
    QString error;
};
ReenvioDetallePlan planDetalleReenvio(const OperacionReenvioPendiente &fila);
