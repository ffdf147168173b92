#include "features/modules/cobros/repositories/cobros_repository.h"

#include "core/async/async.h"

QCoro::Task<QList<Cobro>> CobrosRepository::listCobros(CobrosListQuery query)
{
    return withTimeout([&] { return m_api.listCobros(query); }, kListDeadline,
                       QStringLiteral("La carga de cobros se demoró demasiado (timeout)."));
}

QCoro::Task<Cobro> CobrosRepository::crearCobro(CobroNuevo cobro)
{
    return withTimeout([&] { return m_api.crearCobro(cobro); }, kWriteDeadline,
                       QStringLiteral("El registro del cobro se demoró demasiado (timeout)."));
}
