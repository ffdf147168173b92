#pragma once

#include "features/modules/documentos_servicios/domain/documentos_servicios_vista.h"

#include <QSizeF>
#include <QTransform>

// The projective map of a carousel page (or a turning card) over its own
// rectangle, about its centre: Widgets has no 3-D, so the perspective, shift,
// turn and scale are folded into one 3x3 matrix of the plane z = 0. Taps go
// back through its inverse.
QTransform documentosMatrizPagina(const DocumentosCarruselPagina &pagina, const QSizeF &size);
