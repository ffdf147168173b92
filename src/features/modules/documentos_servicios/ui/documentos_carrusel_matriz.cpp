#include "features/modules/documentos_servicios/ui/documentos_carrusel_matriz.h"

#include <cmath>

QTransform documentosMatrizPagina(const DocumentosCarruselPagina &p, const QSizeF &size)
{
    // Perspective, then the shift, the turn and the scale: the turn sends x
    // into depth, and the perspective entry divides by that depth.
    const double c = std::cos(p.giro);
    const double s = std::sin(p.giro);
    const QTransform m(c * p.escala, 0, p.perspectiva * s * p.escala, 0, p.escala, 0, p.desplazamientoX,
                       p.desplazamientoY, 1);
    const double cx = size.width() / 2;
    const double cy = size.height() / 2;
    return QTransform::fromTranslate(-cx, -cy) * m * QTransform::fromTranslate(cx, cy);
}
