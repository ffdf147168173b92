#pragma once

#include "features/modules/pagos/ui/pagos_compacta_lista.h"

#include <QSet>

// What the compact list's tests share: a selection the rows tick, and the
// centre of a row's part to tap.
namespace pagos_compacta_test {

inline void seleccionEn(PagosCompactaContexto &c, QSet<qint64> &seleccion)
{
    c.estaSeleccionada = [&seleccion](const GastoPendiente &g) { return seleccion.contains(g.idGasto); };
    c.alternarSeleccion = [&seleccion](const GastoPendiente &g, bool v) {
        if (v)
            seleccion.insert(g.idGasto);
        else
            seleccion.remove(g.idGasto);
    };
}

inline QPoint centro(const PagosCompactaListaAgrupada *lista, int fila, PagosCompactaDelegate::Parte::Tipo tipo,
                     int linea = -1)
{
    const std::optional<QRectF> rect = lista->parteEn(fila, tipo, linea);
    return rect ? rect->center().toPoint() : QPoint();
}

} // namespace pagos_compacta_test
