#pragma once

#include "features/modules/cobros/models/cobro.h"

#include <QHash>
#include <QList>

namespace CobrosListadoMontos {

bool cobroEsAnulado(const Cobro &c);
// Per service, the sum of its confirmed collections; drafts, voided ones and
// collections without a service add nothing.
QHash<qint64, Decimal> acumuladoPorServicio(const QList<Cobro> &cobros);

} // namespace CobrosListadoMontos
