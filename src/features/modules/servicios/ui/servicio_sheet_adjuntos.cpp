#include "features/modules/servicios/ui/servicio_sheet.h"
#include "features/modules/servicios/ui/servicio_adjunto_thumb_cache.h"

// The attachments tab.

QCoro::Task<void> ServicioSheet::fetchAdjuntosList(qint64)
{
    co_return;
}

void clearServicioAdjuntoThumbCache()
{
}

void dropServicioAdjuntoThumb(qint64, qint64)
{
}
