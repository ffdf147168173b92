#include "features/modules/cobros/repositories/cobros_repository.h"

#include "core/async/async.h"

QCoro::Task<QList<Cobro>> CobrosRepository::listCobros(CobrosListQuery query)
{
    return withTimeout([&] { return m_api.listCobros(query); }, kListDeadline,
                       QStringLiteral("La carga de cobros se demoró demasiado (timeout)."));
}
