/*
 * Puts a time limit and a Spanish timeout message around the payables API calls. Each method hands
 * withTimeout the call, one of the limits in m_limites and the message, then returns the resulting
 * task. Lists and lookups mostly use `lista`, file transfers use `descarga` and changes use
 * `escritura`. The results come from m_api without further processing here.
 */
#include "features/modules/pagos/repositories/pagos_repository.h"

#include "core/async/async.h"

namespace {

// Takes the subject of the sentence, so "La carga de pagos" gives "La carga de pagos se demoró
// demasiado (timeout)." The text is read as UTF-8 because some callers pass accented letters.
QString demoraDeCarga(const char *que)
{
    return QStringLiteral("%1 se demoró demasiado (timeout).").arg(QString::fromUtf8(que));
}

} // namespace

QCoro::Task<Decimal> PagosRepository::getSaldoInstrumentoLibro(qint64 idInstrumento, std::optional<QDate> hasta)
{
    return withTimeout([&] { return m_api.getSaldoInstrumentoLibro(idInstrumento, hasta); }, m_limites.lista,
                       demoraDeCarga("La consulta del saldo"));
}

QCoro::Task<QList<Pago>> PagosRepository::listPagos(PagosListQuery query)
{
    return withTimeout([&] { return m_api.listPagos(query); }, m_limites.lista, demoraDeCarga("La carga de pagos"));
}

QCoro::Task<QList<Pago>> PagosRepository::pagosDelLibro(qint64 idInstrumentoLibro, QString mes, int limit)
{
    PagosListQuery q;
    q.idInstrumentoLibro = idInstrumentoLibro;
    q.mes = std::move(mes);
    q.limit = limit;
    // Goes through listPagos, so a ledger's payments share its limit and timeout message; filters
    // not set above keep their defaults.
    return listPagos(std::move(q));
}

QCoro::Task<QList<PagoConGastosGrupo>> PagosRepository::listPagosAgrupadosConGastos(PagosAgrupadosQuery query)
{
    return withTimeout([&] { return m_api.listPagosAgrupadosConGastos(query); }, m_limites.lista,
                       demoraDeCarga("La carga de pagos agrupados"));
}

QCoro::Task<QList<GastoPendiente>> PagosRepository::listGastos(GastosListQuery query)
{
    return withTimeout([&] { return m_api.listGastos(query); }, m_limites.lista, demoraDeCarga("La carga de gastos"));
}

QCoro::Task<PagoConItemsDetalle> PagosRepository::obtenerPagoConItems(qint64 idPago)
{
    // Uses the `descarga` limit, like the file transfers, although it reads a single payment and
    // not a file.
    return withTimeout([&] { return m_api.obtenerPagoConItems(idPago); }, m_limites.descarga,
                       demoraDeCarga("La consulta del pago"));
}

QCoro::Task<std::optional<QByteArray>> PagosRepository::downloadVoucher(QString referencia, std::optional<QString> nombre,
                                                                        std::optional<qint64> idPago)
{
    return withTimeout([&] { return m_api.downloadVoucher(referencia, nombre, idPago); }, m_limites.descarga,
                       demoraDeCarga("La descarga del voucher"));
}

QCoro::Task<VoucherSubido> PagosRepository::uploadVoucher(QString nombre, QByteArray bytes)
{
    // Uploads share the `descarga` limit with downloads, so changing that value affects both
    // directions.
    return withTimeout([&] { return m_api.uploadVoucher(nombre, bytes); }, m_limites.descarga,
                       demoraDeCarga("La subida del voucher"));
}

QCoro::Task<QList<qint64>> PagosRepository::cerrarGastosSinPago(QList<qint64> idsGasto, QString motivo, QString tipoCierre,
                                                                std::optional<qint64> idPago)
{
    // The API takes the payment id first, while this method takes it last; keep the order in mind
    // when changing either signature. An empty id is passed on as it is.
    return withTimeout([&] { return m_api.cerrarGastosSinPago(idPago, idsGasto, motivo, tipoCierre); }, m_limites.escritura,
                       demoraDeCarga("El cierre de gastos"));
}

QCoro::Task<Pago> PagosRepository::crearPago(PagoRegistro pago)
{
    // A timeout means only that no answer came in time. The service may still have recorded the
    // payment, so a timeout is no proof that nothing was created.
    return withTimeout([&] { return m_api.crearPago(pago); }, m_limites.escritura, demoraDeCarga("El registro del pago"));
}

QCoro::Task<Pago> PagosRepository::actualizarPagoBorrador(PagoBorradorCambio cambio)
{
    return withTimeout([&] { return m_api.actualizarPagoBorrador(cambio); }, m_limites.escritura,
                       demoraDeCarga("La actualización del borrador"));
}

QCoro::Task<Pago> PagosRepository::confirmarPagoBorrador(qint64 idPago)
{
    // Confirms by id alone: draft changes have to go through actualizarPagoBorrador beforehand,
    // since no field values are sent here.
    return withTimeout([&] { return m_api.confirmarPagoBorrador(idPago); }, m_limites.escritura,
                       demoraDeCarga("La confirmación del pago"));
}

QCoro::Task<QList<qint64>> PagosRepository::idsGastoExcepcionTesoreriaRequerida(qint64 idPago)
{
    // Runs under the `escritura` limit although its message calls it a query, so tuning the write
    // limit changes this one too.
    return withTimeout([&] { return m_api.idsGastoExcepcionTesoreriaRequerida(idPago); }, m_limites.escritura,
                       demoraDeCarga("La consulta de excepción de tesorería"));
}

QCoro::Task<std::optional<QByteArray>> PagosRepository::descargarArchivoPorId(qint64 idArchivo)
{
    return withTimeout([&] { return m_api.descargarArchivoPorId(idArchivo); }, m_limites.descarga,
                       demoraDeCarga("La descarga del documento"));
}

QCoro::Task<QList<QJsonObject>> PagosRepository::candidatosProveedorResolvidos(qint64 idEconomico)
{
    // The candidates stay raw JSON objects, so reading their fields is left to the caller.
    return withTimeout([&] { return m_api.candidatosProveedorResolvidos(idEconomico); }, m_limites.lista,
                       demoraDeCarga("La consulta de proveedores sugeridos"));
}
