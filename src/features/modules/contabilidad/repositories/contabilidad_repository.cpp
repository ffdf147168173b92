/*
 * Passes accounting calls from the program to the ContabilidadApi client the repository owns. The
 * methods are plain functions, not coroutines: they call the client at once and return its QCoro
 * task without awaiting or looking at the result. The caller therefore awaits the client's own
 * task, and whatever it yields or throws comes through unaltered. Text, lists and byte arrays
 * arrive by value and are moved on, while numbers and flags are copied. No call leaves state
 * behind, so any order the operations need has to come from the caller.
 */
#include "features/modules/contabilidad/repositories/contabilidad_repository.h"

// Takes over the client, leaving the caller's pointer empty. A null one is not checked for here,
// and the first operation would dereference it.
ContabilidadRepository::ContabilidadRepository(std::unique_ptr<ContabilidadApi> api) : m_api(std::move(api)) {}

// With no co_await or co_return in the body, the call opens no coroutine frame of its own. Adding
// either would turn it into a coroutine that lives beside the client's task. The argument is
// already this function's own copy, so moving it on costs no further copy and leaves the caller's
// string alone.
QCoro::Task<QList<QJsonObject>> ContabilidadRepository::listarCompras(QString periodo)
{
    return m_api->listarCompras(std::move(periodo));
}

QCoro::Task<QList<QJsonObject>> ContabilidadRepository::listarVentas(QString periodo)
{
    return m_api->listarVentas(std::move(periodo));
}

QCoro::Task<QList<QJsonObject>> ContabilidadRepository::listarPropuestaCompras(QString periodo)
{
    return m_api->listarPropuestaCompras(std::move(periodo));
}

QCoro::Task<QList<QJsonObject>> ContabilidadRepository::listarPropuestaVentas(QString periodo)
{
    return m_api->listarPropuestaVentas(std::move(periodo));
}

// Period and direction are both QString, so swapping them compiles; they must stay in this order.
QCoro::Task<QList<QJsonObject>> ContabilidadRepository::getComprobantesPorPeriodo(QString periodo, QString sentido)
{
    return m_api->getComprobantesPorPeriodo(std::move(periodo), std::move(sentido));
}

// The start date goes before the end date; nothing here compares the two or checks their format.
QCoro::Task<QList<QJsonObject>> ContabilidadRepository::listarComprasPorFechas(QString fechaDesde, QString fechaHasta)
{
    return m_api->listarComprasPorFechas(std::move(fechaDesde), std::move(fechaHasta));
}

// The filters stay optionals down to the client, so an absent filter remains distinct from one
// holding an empty text. Unwrapping them here with a default would lose that difference.
QCoro::Task<QList<QJsonObject>> ContabilidadRepository::buscarComprasLibro(int limit, QString q, std::optional<QString> moneda, std::optional<QString> fechaDesde, std::optional<QString> fechaHasta)
{
    return m_api->buscarComprasLibro(limit, std::move(q), std::move(moneda), std::move(fechaDesde), std::move(fechaHasta));
}

QCoro::Task<QJsonObject> ContabilidadRepository::getConciliacionCompras(QString periodo, int limit)
{
    return m_api->getConciliacionCompras(std::move(periodo), limit);
}

QCoro::Task<QJsonObject> ContabilidadRepository::getConciliacionVentas(QString periodo, int limit)
{
    return m_api->getConciliacionVentas(std::move(periodo), limit);
}

QCoro::Task<QJsonObject> ContabilidadRepository::compararConciliacionCompras(QString periodo, bool conciliacionInterna)
{
    return m_api->compararConciliacionCompras(std::move(periodo), conciliacionInterna);
}

QCoro::Task<QJsonObject> ContabilidadRepository::compararConciliacionVentas(QString periodo, bool conciliacionInterna)
{
    return m_api->compararConciliacionVentas(std::move(periodo), conciliacionInterna);
}

QCoro::Task<QJsonObject> ContabilidadRepository::getCierrePeriodoCompras(QString periodo)
{
    return m_api->getCierrePeriodoCompras(std::move(periodo));
}

QCoro::Task<QJsonObject> ContabilidadRepository::getCierrePeriodoVentas(QString periodo)
{
    return m_api->getCierrePeriodoVentas(std::move(periodo));
}

QCoro::Task<QJsonObject> ContabilidadRepository::cerrarPeriodoCompras(QString periodo)
{
    return m_api->cerrarPeriodoCompras(std::move(periodo));
}

QCoro::Task<QJsonObject> ContabilidadRepository::cerrarPeriodoVentas(QString periodo)
{
    return m_api->cerrarPeriodoVentas(std::move(periodo));
}

QCoro::Task<QJsonObject> ContabilidadRepository::aceptarPropuestaCompras(QString periodo)
{
    return m_api->aceptarPropuestaCompras(std::move(periodo));
}

QCoro::Task<QJsonObject> ContabilidadRepository::aceptarPropuestaVentas(QString periodo)
{
    return m_api->aceptarPropuestaVentas(std::move(periodo));
}

QCoro::Task<QJsonObject> ContabilidadRepository::reemplazarPropuestaCompras(QString periodo)
{
    return m_api->reemplazarPropuestaCompras(std::move(periodo));
}

QCoro::Task<QJsonObject> ContabilidadRepository::reemplazarPropuestaVentas(QString periodo)
{
    return m_api->reemplazarPropuestaVentas(std::move(periodo));
}

QCoro::Task<QJsonObject> ContabilidadRepository::registrarPreliminarCompras(QString periodo)
{
    return m_api->registrarPreliminarCompras(std::move(periodo));
}

QCoro::Task<QJsonObject> ContabilidadRepository::registrarPreliminarVentas(QString periodo)
{
    return m_api->registrarPreliminarVentas(std::move(periodo));
}

QCoro::Task<ArchivoDescargable> ContabilidadRepository::exportarConciliacionTxtCompras(QString periodo)
{
    return m_api->exportarConciliacionTxtCompras(std::move(periodo));
}

QCoro::Task<ArchivoDescargable> ContabilidadRepository::exportarConciliacionTxtVentas(QString periodo)
{
    return m_api->exportarConciliacionTxtVentas(std::move(periodo));
}

// The side is a flag chosen at run time here, where the closing, proposal and preliminary
// operations have one method for purchases and another for sales.
QCoro::Task<QJsonObject> ContabilidadRepository::getFaseSire(bool compras, QString periodo)
{
    return m_api->getFaseSire(compras, std::move(periodo));
}

QCoro::Task<QJsonObject> ContabilidadRepository::consultarTicketSire(QString ticket)
{
    return m_api->consultarTicketSire(std::move(ticket));
}

QCoro::Task<QJsonObject> ContabilidadRepository::getCredencialesSire()
{
    return m_api->getCredencialesSire();
}

QCoro::Task<QJsonObject> ContabilidadRepository::getOrganizacion()
{
    return m_api->getOrganizacion();
}

// Five neighbouring QString arguments go on in the declared order, and the compiler cannot notice
// two of them swapped. The token is returned and not kept, so the caller has to hold it and pass
// an accessToken to the operations that ask for one.
QCoro::Task<QString> ContabilidadRepository::getSireToken(QString clientId, QString clientSecret, QString usuarioSol, QString claveSol, QString ruc)
{
    return m_api->getSireToken(std::move(clientId), std::move(clientSecret), std::move(usuarioSol), std::move(claveSol), std::move(ruc));
}

// An empty ticket is forwarded as empty; what the absence means is left to the client.
QCoro::Task<QByteArray> ContabilidadRepository::descargarCompras(QString accessToken, QString periodo, std::optional<QString> ticket)
{
    return m_api->descargarCompras(std::move(accessToken), std::move(periodo), std::move(ticket));
}

QCoro::Task<QByteArray> ContabilidadRepository::descargarVentas(QString accessToken, QString periodo, std::optional<QString> ticket)
{
    return m_api->descargarVentas(std::move(accessToken), std::move(periodo), std::move(ticket));
}

QCoro::Task<QJsonObject> ContabilidadRepository::sincronizarResumenOficialCompras(QString accessToken, QString periodo)
{
    return m_api->sincronizarResumenOficialCompras(std::move(accessToken), std::move(periodo));
}

// The file's bytes are moved, not duplicated. Their size is not compared with maxBytesArchivo() at
// this point, so a caller that wants an early refusal asks for that ceiling first.
QCoro::Task<SireProcesarResult> ContabilidadRepository::subirZipCompras(QString nombreArchivo, QString periodo, QByteArray bytes)
{
    return m_api->subirZipCompras(std::move(nombreArchivo), std::move(periodo), std::move(bytes));
}

QCoro::Task<SireProcesarResult> ContabilidadRepository::subirZipVentas(QString nombreArchivo, QString periodo, QByteArray bytes)
{
    return m_api->subirZipVentas(std::move(nombreArchivo), std::move(periodo), std::move(bytes));
}

// QList is implicitly shared, so a caller that keeps its own list still has it intact after this
// move.
QCoro::Task<int> ContabilidadRepository::guardarCompras(QList<QJsonObject> registros)
{
    return m_api->guardarCompras(std::move(registros));
}

QCoro::Task<int> ContabilidadRepository::guardarVentas(QList<QJsonObject> registros)
{
    return m_api->guardarVentas(std::move(registros));
}

QCoro::Task<QJsonObject> ContabilidadRepository::getFv621Resumen(QString periodo)
{
    return m_api->getFv621Resumen(std::move(periodo));
}

QCoro::Task<QJsonObject> ContabilidadRepository::getResumenImpuestos(QString periodo)
{
    return m_api->getResumenImpuestos(std::move(periodo));
}

// Both arguments are plain int, year first and then the last month; swapping them compiles.
QCoro::Task<QJsonObject> ContabilidadRepository::getRentaEjercicio(int anio, int mesHasta)
{
    return m_api->getRentaEjercicio(anio, mesHasta);
}

QCoro::Task<QList<RentaGenericaCasillaItem>> ContabilidadRepository::getRentaGenericasCasilla(int anio, int mesHasta)
{
    return m_api->getRentaGenericasCasilla(anio, mesHasta);
}

// The answer is handed over unread: a task that completes does not by itself mean every assignment
// was taken, and the caller has to look into the object.
QCoro::Task<QJsonObject> ContabilidadRepository::saveRentaGenericasCasilla(QList<RentaGenericaAsignacion> asignaciones)
{
    return m_api->saveRentaGenericasCasilla(std::move(asignaciones));
}
