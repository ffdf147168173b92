#include "features/modules/servicios/ui/servicio_sheet.h"

#include "core/ui/mireth_feedback.h"

// The attachments merged into one PDF, and the weights-and-measures certificate.

namespace {
void adjuntosPdfNoDisponible()
{
    MirethFeedback::warning(QStringLiteral("Esta acción aún no está disponible."));
}
} // namespace

QCoro::Task<void> ServicioSheet::descargarTodosAdjuntosPdf()
{
    adjuntosPdfNoDisponible();
    co_return;
}

QCoro::Task<void> ServicioSheet::generarConstanciaPesosMedidas()
{
    adjuntosPdfNoDisponible();
    co_return;
}
