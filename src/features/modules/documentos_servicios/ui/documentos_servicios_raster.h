#pragma once

#include "features/modules/documentos_servicios/controllers/documentos_servicios_controller.h"

// The controller's real renderers: a PDF's first page through the PDF
// reader process under its quick deadline, pictures as they are.
DocumentosServiciosRaster documentosServiciosRasterReal();
