/*
 * Fills the two callbacks of a DocumentosServiciosRaster, PDFs bounded by a maximum width and
 * height and other files from their bytes alone, with no state kept.
 */
#include "features/modules/documentos_servicios/ui/documentos_servicios_raster.h"

#include "features/finance/ui/finanzas_documentos_hub.h"
#include "features/general/media/ui/pdf_page_thumbnail.h"

DocumentosServiciosRaster documentosServiciosRasterReal()
{
    DocumentosServiciosRaster r;
    r.pdf = [](QByteArray bytes, double maxWidth, double maxHeight) {
        return renderPdfFirstPageThumbnail(std::move(bytes), maxWidth, maxHeight);
    };
    r.otro = [](QByteArray bytes) { return finanzasArchivoBytesToThumbPng(std::move(bytes)); };
    return r;
}
