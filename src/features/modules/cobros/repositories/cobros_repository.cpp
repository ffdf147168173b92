#include "features/modules/cobros/repositories/cobros_repository.h"

#include "core/async/async.h"

QCoro::Task<QList<Cobro>> CobrosRepository::listCobros(CobrosListQuery query)
{
    return withTimeout([&] { return m_api.listCobros(query); }, kListDeadline,
                       QStringLiteral("La carga de cobros se demoró demasiado (timeout)."));
}

QCoro::Task<QList<ServicioPendiente>> CobrosRepository::listServiciosPendientes(QString mes, bool incluirLiquidados)
{
    return withTimeout([&] { return m_api.listServiciosPendientes(mes, incluirLiquidados); }, kListDeadline,
                       QStringLiteral("La carga de servicios por cobrar se demoró demasiado (timeout)."));
}

QCoro::Task<Cobro> CobrosRepository::crearCobro(CobroNuevo cobro)
{
    return withTimeout([&] { return m_api.crearCobro(cobro); }, kWriteDeadline,
                       QStringLiteral("El registro del cobro se demoró demasiado (timeout)."));
}

QCoro::Task<Cobro> CobrosRepository::actualizarCobroBorrador(CobroBorradorCambio cambio)
{
    return withTimeout([&] { return m_api.actualizarCobroBorrador(cambio); }, kWriteDeadline,
                       QStringLiteral("La actualización del cobro se demoró demasiado (timeout)."));
}

QCoro::Task<Cobro> CobrosRepository::confirmarCobroBorrador(qint64 idCobro)
{
    return withTimeout([&] { return m_api.confirmarCobroBorrador(idCobro); }, kWriteDeadline,
                       QStringLiteral("La confirmación del cobro se demoró demasiado (timeout)."));
}

QCoro::Task<ExcepcionCobro> CobrosRepository::aplicarExcepcionCobro(qint64 idCobro, QString motivo)
{
    return withTimeout([&] { return m_api.aplicarExcepcionCobro(idCobro, motivo); }, kWriteDeadline,
                       QStringLiteral("El cierre por excepción se demoró demasiado (timeout)."));
}

QCoro::Task<DetraccionResolverResult> CobrosRepository::resolverDetraccion(qint64 idServicio, QString modo)
{
    return withTimeout([&] { return m_api.resolverDetraccion(idServicio, modo); }, kWriteDeadline,
                       QStringLiteral("El registro de la detracción se demoró demasiado (timeout)."));
}

QCoro::Task<VoucherSubido> CobrosRepository::uploadVoucher(QString nombre, QByteArray bytes)
{
    return withTimeout([&] { return m_api.uploadVoucher(nombre, bytes); }, kFileDeadline,
                       QStringLiteral("La subida del voucher se demoró demasiado (timeout)."));
}

QCoro::Task<std::optional<QByteArray>> CobrosRepository::downloadVoucher(QString referencia, std::optional<qint64> idCobro,
                                                                         std::optional<QString> nombre)
{
    return withTimeout([&] { return m_api.downloadVoucher(referencia, idCobro, nombre); }, kFileDeadline,
                       QStringLiteral("La descarga del voucher se demoró demasiado (timeout)."));
}

QCoro::Task<DetraccionesLista> CobrosRepository::listDetracciones(QString fechaDesde, QString fechaHasta)
{
    return withTimeout([&] { return m_api.listDetracciones(fechaDesde, fechaHasta); }, kListDeadline,
                       QStringLiteral("La carga de detracciones se demoró demasiado (timeout)."));
}

QCoro::Task<QJsonObject> CobrosRepository::fichaClienteDetraccion(qint64 idResolucion)
{
    return withTimeout([&] { return m_api.fichaClienteDetraccion(idResolucion); }, kListDeadline,
                       QStringLiteral("La ficha del cliente se demoró demasiado (timeout)."));
}

QCoro::Task<ArchivoTxt> CobrosRepository::txtAyudaCliente(qint64 idResolucion)
{
    return withTimeout([&] { return m_api.txtAyudaCliente(idResolucion); }, kListDeadline,
                       QStringLiteral("El TXT de ayuda se demoró demasiado (timeout)."));
}

QCoro::Task<ArchivoTxt> CobrosRepository::generarTxtMasivo(QList<qint64> idsResolucion)
{
    return withTimeout([&] { return m_api.generarTxtMasivo(idsResolucion); }, kWriteDeadline,
                       QStringLiteral("La generación del TXT se demoró demasiado (timeout)."));
}

QCoro::Task<QJsonObject> CobrosRepository::depositoIndividualDetraccion(qint64 idResolucion)
{
    return withTimeout([&] { return m_api.depositoIndividualDetraccion(idResolucion); }, kListDeadline,
                       QStringLiteral("El detalle del depósito se demoró demasiado (timeout)."));
}

QCoro::Task<DetraccionResolverResult> CobrosRepository::asignarModoDetraccion(qint64 idServicio, QString modo)
{
    return withTimeout([&] { return m_api.asignarModoDetraccion(idServicio, modo); }, kWriteDeadline,
                       QStringLiteral("El cambio de modo de la detracción se demoró demasiado (timeout)."));
}

QCoro::Task<std::optional<QByteArray>> CobrosRepository::downloadConstanciaDetraccion(qint64 idResolucion)
{
    return withTimeout([&] { return m_api.downloadConstanciaDetraccion(idResolucion); }, kListDeadline,
                       QStringLiteral("La descarga de la constancia se demoró demasiado (timeout)."));
}
