/*
 * Puts a deadline and a user-facing timeout message around the API calls for collections, vouchers
 * and detractions. Each method hands withTimeout a lambda that starts one request, and returns the
 * resulting task with the API's result type unchanged. Lookups use the list limit, changes use the
 * write limit, and voucher transfers use the file deadline. No results are cached or combined
 * here, so a caller that needs fresh data after a change has to ask for it again.
 */
#include "features/modules/cobros/repositories/cobros_repository.h"

#include "core/async/async.h"

QCoro::Task<QList<Cobro>> CobrosRepository::listCobros(CobrosListQuery query)
{
    // The lambda borrows the parameters by reference, and this function is not itself a coroutine,
    // so they live only until it returns. The request must be started before then, and the lambda
    // must not be kept for a later retry. The same holds for the methods below.
    return withTimeout([&] { return m_api.listCobros(query); }, m_limiteLista,
                       QStringLiteral("La carga de cobros se demoró demasiado (timeout)."));
}

QCoro::Task<QList<ServicioPendiente>> CobrosRepository::listServiciosPendientes(QString mes, bool incluirLiquidados)
{
    return withTimeout([&] { return m_api.listServiciosPendientes(mes, incluirLiquidados); }, m_limiteLista,
                       QStringLiteral("La carga de servicios por cobrar se demoró demasiado (timeout)."));
}

QCoro::Task<Cobro> CobrosRepository::crearCobro(CobroNuevo cobro)
{
    // An expired deadline shows only that no answer came in time, not that the collection was left
    // unrecorded. Repeating the call blindly could register it twice.
    return withTimeout([&] { return m_api.crearCobro(cobro); }, m_limiteEscritura,
                       QStringLiteral("El registro del cobro se demoró demasiado (timeout)."));
}

QCoro::Task<Cobro> CobrosRepository::actualizarCobroBorrador(CobroBorradorCambio cambio)
{
    return withTimeout([&] { return m_api.actualizarCobroBorrador(cambio); }, m_limiteEscritura,
                       QStringLiteral("La actualización del cobro se demoró demasiado (timeout)."));
}

QCoro::Task<Cobro> CobrosRepository::confirmarCobroBorrador(qint64 idCobro)
{
    return withTimeout([&] { return m_api.confirmarCobroBorrador(idCobro); }, m_limiteEscritura,
                       QStringLiteral("La confirmación del cobro se demoró demasiado (timeout)."));
}

QCoro::Task<ExcepcionCobro> CobrosRepository::aplicarExcepcionCobro(qint64 idCobro, QString motivo)
{
    return withTimeout([&] { return m_api.aplicarExcepcionCobro(idCobro, motivo); }, m_limiteEscritura,
                       QStringLiteral("El cierre por excepción se demoró demasiado (timeout)."));
}

QCoro::Task<DetraccionResolverResult> CobrosRepository::resolverDetraccion(qint64 idServicio, QString modo)
{
    return withTimeout([&] { return m_api.resolverDetraccion(idServicio, modo); }, m_limiteEscritura,
                       QStringLiteral("El registro de la detracción se demoró demasiado (timeout)."));
}

QCoro::Task<VoucherSubido> CobrosRepository::uploadVoucher(QString nombre, QByteArray bytes)
{
    // The file deadline replaces the write limit here, because the duration depends on the size of
    // the voucher and not only on the service's answer.
    return withTimeout([&] { return m_api.uploadVoucher(nombre, bytes); }, kFileDeadline,
                       QStringLiteral("La subida del voucher se demoró demasiado (timeout)."));
}

QCoro::Task<std::optional<QByteArray>> CobrosRepository::downloadVoucher(QString referencia, std::optional<qint64> idCobro,
                                                                         std::optional<QString> nombre)
{
    // An empty optional is an ordinary result and reaches the caller as such, separate from a
    // timeout. The optional collection id and name are forwarded as given, without a check that
    // either is set.
    return withTimeout([&] { return m_api.downloadVoucher(referencia, idCobro, nombre); }, kFileDeadline,
                       QStringLiteral("La descarga del voucher se demoró demasiado (timeout)."));
}

QCoro::Task<DetraccionesLista> CobrosRepository::listDetracciones(QString fechaDesde, QString fechaHasta)
{
    return withTimeout([&] { return m_api.listDetracciones(fechaDesde, fechaHasta); }, m_limiteLista,
                       QStringLiteral("La carga de detracciones se demoró demasiado (timeout)."));
}

QCoro::Task<QJsonObject> CobrosRepository::fichaClienteDetraccion(qint64 idResolucion)
{
    // The JSON object is passed on undecoded, so its reader has to deal with missing or mistyped
    // fields.
    return withTimeout([&] { return m_api.fichaClienteDetraccion(idResolucion); }, m_limiteLista,
                       QStringLiteral("La ficha del cliente se demoró demasiado (timeout)."));
}

QCoro::Task<ArchivoTxt> CobrosRepository::txtAyudaCliente(qint64 idResolucion)
{
    return withTimeout([&] { return m_api.txtAyudaCliente(idResolucion); }, m_limiteLista,
                       QStringLiteral("El TXT de ayuda se demoró demasiado (timeout)."));
}

QCoro::Task<ArchivoTxt> CobrosRepository::generarTxtMasivo(QList<qint64> idsResolucion)
{
    // Generating the bulk text runs under the write limit, while the single client's help text
    // above runs under the list limit.
    return withTimeout([&] { return m_api.generarTxtMasivo(idsResolucion); }, m_limiteEscritura,
                       QStringLiteral("La generación del TXT se demoró demasiado (timeout)."));
}

QCoro::Task<QJsonObject> CobrosRepository::depositoIndividualDetraccion(qint64 idResolucion)
{
    return withTimeout([&] { return m_api.depositoIndividualDetraccion(idResolucion); }, m_limiteLista,
                       QStringLiteral("El detalle del depósito se demoró demasiado (timeout)."));
}

QCoro::Task<DetraccionResolverResult> CobrosRepository::asignarModoDetraccion(qint64 idServicio, QString modo)
{
    // Takes the same arguments and gives the same result type as resolverDetraccion, but calls a
    // different API operation, so the two are not interchangeable.
    return withTimeout([&] { return m_api.asignarModoDetraccion(idServicio, modo); }, m_limiteEscritura,
                       QStringLiteral("El cambio de modo de la detracción se demoró demasiado (timeout)."));
}

QCoro::Task<std::optional<QByteArray>> CobrosRepository::downloadConstanciaDetraccion(qint64 idResolucion)
{
    // Unlike the voucher transfers, this download runs under the list limit, so changing that
    // limit also affects certificates.
    return withTimeout([&] { return m_api.downloadConstanciaDetraccion(idResolucion); }, m_limiteLista,
                       QStringLiteral("La descarga de la constancia se demoró demasiado (timeout)."));
}
