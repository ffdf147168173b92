#include "features/modules/pagos/repositories/pagos_repository.h"

#include "core/async/async.h"

QCoro::Task<Decimal> PagosRepository::getSaldoInstrumentoLibro(qint64 idInstrumento, std::optional<QDate> hasta)
{
    return withTimeout([&] { return m_api.getSaldoInstrumentoLibro(idInstrumento, hasta); }, kListDeadline,
                       QStringLiteral("La consulta del saldo se demoró demasiado (timeout)."));
}

QCoro::Task<QList<Pago>> PagosRepository::listPagos(PagosListQuery query)
{
    return withTimeout([&] { return m_api.listPagos(query); }, kListDeadline,
                       QStringLiteral("La carga de pagos se demoró demasiado (timeout)."));
}

QCoro::Task<std::optional<QByteArray>> PagosRepository::descargarArchivoPorId(qint64 idArchivo)
{
    return withTimeout([&] { return m_api.descargarArchivoPorId(idArchivo); }, kDownloadDeadline,
                       QStringLiteral("La descarga del documento se demoró demasiado (timeout)."));
}
