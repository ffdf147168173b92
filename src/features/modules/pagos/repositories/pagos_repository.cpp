#include "features/modules/pagos/repositories/pagos_repository.h"

#include "core/async/async.h"

namespace {

QString demora(const char *que)
{
    return QStringLiteral("%1 se demoró demasiado (timeout).").arg(QString::fromUtf8(que));
}

} // namespace

QCoro::Task<Decimal> PagosRepository::getSaldoInstrumentoLibro(qint64 idInstrumento, std::optional<QDate> hasta)
{
    return withTimeout([&] { return m_api.getSaldoInstrumentoLibro(idInstrumento, hasta); }, kListDeadline,
                       demora("La consulta del saldo"));
}

QCoro::Task<QList<Pago>> PagosRepository::listPagos(PagosListQuery query)
{
    return withTimeout([&] { return m_api.listPagos(query); }, kListDeadline, demora("La carga de pagos"));
}

QCoro::Task<QList<PagoConGastosGrupo>> PagosRepository::listPagosAgrupadosConGastos(PagosAgrupadosQuery query)
{
    return withTimeout([&] { return m_api.listPagosAgrupadosConGastos(query); }, kListDeadline,
                       demora("La carga de pagos agrupados"));
}

QCoro::Task<QList<GastoPendiente>> PagosRepository::listGastos(GastosListQuery query)
{
    return withTimeout([&] { return m_api.listGastos(query); }, kListDeadline, demora("La carga de gastos"));
}

QCoro::Task<PagoConItemsDetalle> PagosRepository::obtenerPagoConItems(qint64 idPago)
{
    return withTimeout([&] { return m_api.obtenerPagoConItems(idPago); }, kDownloadDeadline,
                       demora("La consulta del pago"));
}

QCoro::Task<std::optional<QByteArray>> PagosRepository::downloadVoucher(QString referencia, std::optional<QString> nombre,
                                                                        std::optional<qint64> idPago)
{
    return withTimeout([&] { return m_api.downloadVoucher(referencia, nombre, idPago); }, kDownloadDeadline,
                       demora("La descarga del voucher"));
}

QCoro::Task<VoucherSubido> PagosRepository::uploadVoucher(QString nombre, QByteArray bytes)
{
    return withTimeout([&] { return m_api.uploadVoucher(nombre, bytes); }, kDownloadDeadline,
                       demora("La subida del voucher"));
}

QCoro::Task<QList<qint64>> PagosRepository::cerrarGastosSinPago(QList<qint64> idsGasto, QString motivo, QString tipoCierre,
                                                                std::optional<qint64> idPago)
{
    return withTimeout([&] { return m_api.cerrarGastosSinPago(idPago, idsGasto, motivo, tipoCierre); }, kWriteDeadline,
                       demora("El cierre de gastos"));
}

QCoro::Task<Pago> PagosRepository::crearPago(PagoRegistro pago)
{
    return withTimeout([&] { return m_api.crearPago(pago); }, kWriteDeadline, demora("El registro del pago"));
}

QCoro::Task<Pago> PagosRepository::actualizarPagoBorrador(PagoBorradorCambio cambio)
{
    return withTimeout([&] { return m_api.actualizarPagoBorrador(cambio); }, kWriteDeadline,
                       demora("La actualización del borrador"));
}

QCoro::Task<Pago> PagosRepository::confirmarPagoBorrador(qint64 idPago)
{
    return withTimeout([&] { return m_api.confirmarPagoBorrador(idPago); }, kWriteDeadline,
                       demora("La confirmación del pago"));
}

QCoro::Task<QList<qint64>> PagosRepository::idsGastoExcepcionTesoreriaRequerida(qint64 idPago)
{
    return withTimeout([&] { return m_api.idsGastoExcepcionTesoreriaRequerida(idPago); }, kWriteDeadline,
                       demora("La consulta de excepción de tesorería"));
}

QCoro::Task<std::optional<QByteArray>> PagosRepository::descargarArchivoPorId(qint64 idArchivo)
{
    return withTimeout([&] { return m_api.descargarArchivoPorId(idArchivo); }, kDownloadDeadline,
                       demora("La descarga del documento"));
}
