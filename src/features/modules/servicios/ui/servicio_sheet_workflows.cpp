#include "features/modules/servicios/ui/servicio_sheet.h"

#include "core/ui/mireth_feedback.h"

#include <QDebug>

// The document flows behind the stage tabs' buttons: upload with extraction,
// attach without it, reuse a held extraction, and the virtual documents. The
// tabs call them already; until each flow is built it sends nothing and says
// so (a warning, as the ticket's flows do), never a success that did not happen.

namespace {

void sinFlujo(const char *flujo)
{
    qDebug().noquote() << "[ServicioSheet]" << flujo << "is not available in this version; nothing was sent";
    MirethFeedback::warning(QStringLiteral("Esta acción aún no está disponible."));
}

} // namespace

QCoro::Task<void> ServicioSheet::autoRemitente()
{
    sinFlujo("autoRemitente");
    co_return;
}

QCoro::Task<void> ServicioSheet::adjuntarGuiaRemitenteSinOcr()
{
    sinFlujo("adjuntarGuiaRemitenteSinOcr");
    co_return;
}

QCoro::Task<void> ServicioSheet::useCachedGuiaRemitente()
{
    sinFlujo("useCachedGuiaRemitente");
    co_return;
}

QCoro::Task<void> ServicioSheet::autoTransportista()
{
    sinFlujo("autoTransportista");
    co_return;
}

QCoro::Task<void> ServicioSheet::adjuntarGuiaTransportistaSinOcr()
{
    sinFlujo("adjuntarGuiaTransportistaSinOcr");
    co_return;
}

QCoro::Task<void> ServicioSheet::autoTicketAdjunto()
{
    sinFlujo("autoTicketAdjunto");
    co_return;
}

QCoro::Task<void> ServicioSheet::adjuntarTicketSinOcr()
{
    sinFlujo("adjuntarTicketSinOcr");
    co_return;
}

void ServicioSheet::setupInlineConfirm(InlineConfirmMode, GuiaExtracted, InlineFilePreview)
{
    sinFlujo("setupInlineConfirm");
}

void ServicioSheet::clearInlineConfirm()
{
    sinFlujo("clearInlineConfirm");
}

void ServicioSheet::abrirEmisionGrtElectronicaAlElegir()
{
    sinFlujo("abrirEmisionGrtElectronicaAlElegir");
}
