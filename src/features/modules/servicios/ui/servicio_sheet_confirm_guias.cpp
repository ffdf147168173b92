#include "features/modules/servicios/ui/servicio_sheet.h"

// Confirmation of the shipper's and carrier's guides from the inline panel.

QCoro::Task<void> ServicioSheet::confirmPendingRemitenteYTransportistaIfNeeded(qint64)
{
    // No guide confirmation exists yet, so nothing can be pending.
    co_return;
}
