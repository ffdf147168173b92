/*
 * Classifies collections by their state text, trimmed and lower-cased before comparing, and totals
 * the confirmed amounts per service.
 */
#include "features/modules/cobros/models/cobros_listado_montos.h"

namespace CobrosListadoMontos {

bool cobroEsAnulado(const Cobro &c)
{
    return c.estado.trimmed().toLower() == QLatin1String("anulado");
}

QHash<qint64, Decimal> acumuladoPorServicio(const QList<Cobro> &cobros)
{
    QHash<qint64, Decimal> acumulado;
    // The first amount of a service is added to the default Decimal that operator[] inserts; a
    // service without confirmed collections gets no entry.
    for (const Cobro &c : cobros)
        if (c.idServicio && c.estado.trimmed().toLower() == QLatin1String("confirmado"))
            acumulado[*c.idServicio] += c.monto;
    return acumulado;
}

} // namespace CobrosListadoMontos
