#include "features/modules/servicios/ui/servicio_sheet.h"

#include "core/ui/mireth_feedback.h"

#include <QDebug>

// The virtual documents: the service generates a stage's document from what
// the sheet already holds. Until each flow is built it sends nothing and says so.

namespace {

void sinDocumentoVirtual(const char *flujo)
{
    qDebug().noquote() << "[ServicioSheet]" << flujo << "is not available in this version; nothing was sent";
    MirethFeedback::warning(QStringLiteral("Esta acción aún no está disponible."));
}

} // namespace

QCoro::Task<void> ServicioSheet::virtualRemitente()
{
    sinDocumentoVirtual("virtualRemitente");
    co_return;
}

QCoro::Task<void> ServicioSheet::virtualTransportista()
{
    sinDocumentoVirtual("virtualTransportista");
    co_return;
}

QCoro::Task<void> ServicioSheet::virtualTicketPeso()
{
    sinDocumentoVirtual("virtualTicketPeso");
    co_return;
}
