/*
 * Runs the accounting repository and its API class against a fake HTTP service and checks both
 * what is sent and what comes back, as a value or as an error text. A helper builds the repository
 * with short time limits and a small file ceiling, and another turns an operation name into one
 * call whose result is flattened to bytes, so the tables can describe endpoints as plain data. The
 * slots register an answer, run the call to its end and compare. Many also check that exactly one
 * request left, since a repeated write would show there. The log list is the one piece of shared
 * state, in use while the secrets test runs.
 */
#include "features/modules/contabilidad/api/contabilidad_api.h"
#include "features/modules/contabilidad/repositories/contabilidad_repository.h"

#include "core/api/mensaje_error_amigable.h"
#include "core/api/write_outcome.h"

#include "fake_service.h"
#include "multipart_parts.h"
#include "task_runner.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>
#include "test_main.h"

#include <functional>
#include <memory>

namespace tst_contabilidad_api {

using namespace std::chrono_literals;
using namespace test_support;

namespace {

// File ceiling in bytes. It is small so that a test body can exceed it cheaply, and it is the
// source of the "más de 4 KB" in the expected messages.
constexpr qint64 kTechoPrueba = 4096;

// Limits short enough to wait for in a test. cadaEndpoint measures them, so keep 300 and 1000 well
// below 1500; descargaSinTicket also appears in a message, where 1000 ms reads as "(1s)".
ContabilidadPlazos plazosCortos()
{
    ContabilidadPlazos p;
    p.general = 300ms;
    p.largo = 1500ms;
    p.descargaConTicket = 300ms;
    p.descargaSinTicket = 1000ms;
    return p;
}

// The repository owns the API through the unique_ptr. Callers hold the result in a local until the
// task has ended, because the tasks run on a reference to it.
std::unique_ptr<ContabilidadRepository> repositorio(const QString &base, QString token = QStringLiteral("tok"),
                                                    QString org = QStringLiteral("12"),
                                                    ContabilidadPlazos plazos = plazosCortos())
{
    // A coroutine lambda reads its captures from the closure object and not from its own frame, so
    // the closure must outlive the task. That is why it is moved into the API instead of staying a
    // local that dies on return.
    TokenProvider getToken = [token]() -> QCoro::Task<QString> { co_return token; };
    OrgIdProvider getOrg = [org] { return org; };
    return std::make_unique<ContabilidadRepository>(
        std::make_unique<ContabilidadApi>(base, std::move(getToken), std::move(getOrg), plazos, kTechoPrueba));
}

// QJsonObject keeps its keys sorted, so the expected results in the tables must list them
// alphabetically, as in "estado" before "ok".
QByteArray compacto(const QJsonObject &o)
{
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

// An empty list gives "[]", which is how the tables tell an empty result from a failed call.
QByteArray compacto(const QList<QJsonObject> &filas)
{
    QJsonArray a;
    for (const QJsonObject &f : filas)
        a.append(f);
    return QJsonDocument(a).toJson(QJsonDocument::Compact);
}

// A ZIP with no entries: only its end record.
QByteArray zipVacio()
{
    // The record is 22 bytes long, 4 of signature and 18 zeros. It does not begin with a file
    // entry, so a check that asked for one would turn this archive away.
    return QByteArray("PK\x05\x06", 4) + QByteArray(18, '\0');
}

// The two rows have different keys, which shows that each one is sent with just what it holds. The
// save rows of cadaEndpoint repeat them as text, so change both together.
QList<QJsonObject> dosFilas()
{
    return {QJsonObject{{"row_crc", "a1"}, {"serie", "F001"}}, QJsonObject{{"row_crc", "b2"}, {"total", 118.5}}};
}

// In the PUT body these values appear as generica "2.3", casilla "468" and ids_economico [7,9].
QList<RentaGenericaAsignacion> asignaciones()
{
    return {RentaGenericaAsignacion{QStringLiteral("2.3"), QStringLiteral("468"), {7, 9}}};
}

// Runs one operation of the repository; its result as text.
QCoro::Task<QByteArray> llamar(ContabilidadRepository &r, QString op)
{
    // The name is taken by value so that the coroutine's frame keeps it, but the repository is a
    // reference and must outlive the task. The period is fixed, and the expected queries and
    // bodies repeat it.
    const QString p = QStringLiteral("202503");
    if (op == "listarCompras")
        co_return compacto(co_await r.listarCompras(p));
    if (op == "listarVentas")
        co_return compacto(co_await r.listarVentas(p));
    if (op == "listarPropuestaCompras")
        co_return compacto(co_await r.listarPropuestaCompras(p));
    if (op == "listarPropuestaVentas")
        co_return compacto(co_await r.listarPropuestaVentas(p));
    if (op == "getComprobantesPorPeriodo")
        co_return compacto(co_await r.getComprobantesPorPeriodo(p, QStringLiteral("venta")));
    if (op == "listarComprasPorFechas")
        co_return compacto(co_await r.listarComprasPorFechas(QStringLiteral("2025-03-01"), QStringLiteral("2025-03-31")));
    // The plus sign, the blanks and the ampersand would change the query's meaning if sent raw.
    // The expected form is A%2BB%20%26%20c.
    if (op == "buscarComprasLibro")
        co_return compacto(co_await r.buscarComprasLibro(120, QStringLiteral("A+B & c")));
    // A large limit here and a limit of 1 for sales show that the number is passed through as
    // given.
    if (op == "getConciliacionCompras")
        co_return compacto(co_await r.getConciliacionCompras(p, 10000));
    if (op == "getConciliacionVentas")
        co_return compacto(co_await r.getConciliacionVentas(p, 1));
    if (op == "compararConciliacionCompras")
        co_return compacto(co_await r.compararConciliacionCompras(p, true));
    if (op == "compararConciliacionVentas")
        co_return compacto(co_await r.compararConciliacionVentas(p, false));
    if (op == "getCierrePeriodoCompras")
        co_return compacto(co_await r.getCierrePeriodoCompras(p));
    if (op == "getCierrePeriodoVentas")
        co_return compacto(co_await r.getCierrePeriodoVentas(p));
    if (op == "cerrarPeriodoCompras")
        co_return compacto(co_await r.cerrarPeriodoCompras(p));
    if (op == "cerrarPeriodoVentas")
        co_return compacto(co_await r.cerrarPeriodoVentas(p));
    if (op == "aceptarPropuestaCompras")
        co_return compacto(co_await r.aceptarPropuestaCompras(p));
    if (op == "aceptarPropuestaVentas")
        co_return compacto(co_await r.aceptarPropuestaVentas(p));
    if (op == "reemplazarPropuestaCompras")
        co_return compacto(co_await r.reemplazarPropuestaCompras(p));
    if (op == "reemplazarPropuestaVentas")
        co_return compacto(co_await r.reemplazarPropuestaVentas(p));
    if (op == "registrarPreliminarCompras")
        co_return compacto(co_await r.registrarPreliminarCompras(p));
    if (op == "registrarPreliminarVentas")
        co_return compacto(co_await r.registrarPreliminarVentas(p));
    if (op == "exportarConciliacionTxtCompras") {
        const ArchivoDescargable a = co_await r.exportarConciliacionTxtCompras(p);
        co_return a.bytes + " | " + a.nombreArchivo.value_or(QStringLiteral("<none>")).toUtf8();
    }
    if (op == "exportarConciliacionTxtVentas") {
        const ArchivoDescargable a = co_await r.exportarConciliacionTxtVentas(p);
        co_return a.bytes + " | " + a.nombreArchivo.value_or(QStringLiteral("<none>")).toUtf8();
    }
    if (op == "getFaseSireCompras")
        co_return compacto(co_await r.getFaseSire(true, p));
    if (op == "getFaseSireVentas")
        co_return compacto(co_await r.getFaseSire(false, p));
    // A ticket with a slash and a blank, to prove that it is escaped into a single path segment.
    if (op == "consultarTicketSire")
        co_return compacto(co_await r.consultarTicketSire(QStringLiteral("2026/03 19")));
    if (op == "getCredencialesSire")
        co_return compacto(co_await r.getCredencialesSire());
    if (op == "getOrganizacion")
        co_return compacto(co_await r.getOrganizacion());
    // The values are padded with blanks that the request body must not show. The client secret and
    // the password here are the same strings that secretosNuncaSeVen searches for.
    if (op == "getSireToken")
        co_return (co_await r.getSireToken(QStringLiteral(" cid "), QStringLiteral(" s3cr3t-cs "),
                                           QStringLiteral(" USUARIO1 "), QStringLiteral(" cl4v3-sol "),
                                           QStringLiteral(" 20123456789 ")))
            .toUtf8();
    // The padded ticket must arrive as "123". The bytes are turned to hex because binary content
    // would be unreadable when a comparison fails.
    if (op == "descargarCompras")
        co_return (co_await r.descargarCompras(QStringLiteral("sire-tok"), p, QStringLiteral(" 123 "))).toHex();
    // A ticket made of blanks counts as none: ticket_id is left out of the body and the longer
    // download limit applies.
    if (op == "descargarVentas")
        co_return (co_await r.descargarVentas(QStringLiteral("sire-tok"), p, QStringLiteral("  "))).toHex();
    if (op == "sincronizarResumenOficialCompras")
        co_return compacto(co_await r.sincronizarResumenOficialCompras(QStringLiteral("sire-tok"), p));
    // The upper-case extension matters, because subidaMultipart expects ".zip" to be added to it.
    if (op == "subirZipCompras") {
        const SireProcesarResult s = co_await r.subirZipCompras(QStringLiteral("RCE.ZIP"), p, zipVacio());
        co_return QByteArray::number(s.nuevos) + " " + compacto(s.registros);
    }
    if (op == "subirZipVentas") {
        const SireProcesarResult s = co_await r.subirZipVentas(QStringLiteral("rvie.zip"), p, zipVacio());
        co_return QByteArray::number(s.nuevos) + " " + compacto(s.registros);
    }
    if (op == "guardarCompras")
        co_return QByteArray::number(co_await r.guardarCompras(dosFilas()));
    if (op == "guardarVentas")
        co_return QByteArray::number(co_await r.guardarVentas(dosFilas()));
    if (op == "getFv621Resumen")
        co_return compacto(co_await r.getFv621Resumen(p));
    if (op == "getResumenImpuestos")
        co_return compacto(co_await r.getResumenImpuestos(p));
    if (op == "getRentaEjercicio")
        co_return compacto(co_await r.getRentaEjercicio(2025, 12));
    if (op == "getRentaGenericasCasilla")
    {
        const QList<RentaGenericaCasillaItem> items = co_await r.getRentaGenericasCasilla(2025, 6);
        co_return QByteArray::number(items.size());
    }
    if (op == "saveRentaGenericasCasilla")
        co_return compacto(co_await r.saveRentaGenericasCasilla(asignaciones()));
    // A name that a table misspells stops the whole run here, instead of passing as an empty
    // result. The co_return after it just gives the path a value.
    qFatal("unknown operation");
    co_return QByteArray();
}

// It is also called with a null pointer after a success, and descargaZip relies on getting an
// empty text for it.
QString textoDe(const std::exception_ptr &e)
{
    return errorMessage(e);
}

// Log lines of the running test.
QStringList *g_log = nullptr;
// qInstallMessageHandler takes a plain function pointer, so the handler cannot capture a list and
// reaches it through the global. While that is null the lines are dropped.
void capturar(QtMsgType, const QMessageLogContext &, const QString &msg)
{
    if (g_log)
        g_log->append(msg);
}

} // namespace

// Qt Test pairs each slot with the _data slot of the same name and runs it once per row;
// tokenSinValor has no table and runs once. Repositories and fake services are locals of each run,
// so no request carries over from one row to the next.
class TstContabilidadApi : public QObject
{
    Q_OBJECT
private slots:
    void cadaEndpoint_data();
    void cadaEndpoint();
    void baseSinAuthDoble_data();
    void baseSinAuthDoble();
    void cabeceras_data();
    void cabeceras();
    void detalleDeLaNegativa_data();
    void detalleDeLaNegativa();
    void yaEnPreliminarEsExito_data();
    void yaEnPreliminarEsExito();
    void descargaZip_data();
    void descargaZip();
    void exportarTxt_data();
    void exportarTxt();
    void subidaMultipart_data();
    void subidaMultipart();
    void resultadoProcesado_data();
    void resultadoProcesado();
    void guardar_data();
    void guardar();
    void busquedaDeCompras_data();
    void busquedaDeCompras();
    void ticketEnLaRuta_data();
    void ticketEnLaRuta();
    void tokenSinValor();
    void listasEnterasOFalla_data();
    void listasEnterasOFalla();
    void operacionesUnaVez_data();
    void operacionesUnaVez();
    void secretosNuncaSeVen_data();
    void secretosNuncaSeVen();
};

// Paths are written without the /api/auth prefix, which the test adds. Queries and bodies are
// compared exactly as sent, escapes and key order included, and deadlineMs names which of the
// short limits the call must obey.
void TstContabilidadApi::cadaEndpoint_data()
{
    QTest::addColumn<QString>("op");
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("query");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<FakeResponse>("answer");
    QTest::addColumn<QByteArray>("result");
    QTest::addColumn<int>("deadlineMs"); // the limit the call runs under

    // For lists the expected result is the bare array, with the envelope and its total removed; a
    // map comes back whole.
    const FakeResponse lista = FakeResponse::json(200, R"({"items":[{"id_row":1,"serie":"F001"}],"total":1})");
    const QByteArray filas = R"([{"id_row":1,"serie":"F001"}])";
    const FakeResponse mapa = FakeResponse::json(200, R"({"estado":"cerrado","ok":true})");
    const QByteArray elMapa = R"({"estado":"cerrado","ok":true})";
    const QByteArray periodo = R"({"periodo":"202503"})";
    const QString q = QStringLiteral("periodo=202503");
    const QString s = QStringLiteral("/contabilidad/sire/");

    QTest::newRow("listarCompras") << "listarCompras" << QByteArray("GET") << s + "compras" << q << QByteArray() << lista << filas << 300;
    QTest::newRow("listarVentas") << "listarVentas" << QByteArray("GET") << s + "ventas" << q << QByteArray() << lista << filas << 300;
    QTest::newRow("listarPropuestaCompras") << "listarPropuestaCompras" << QByteArray("GET") << s + "compras/propuesta" << q << QByteArray() << lista << filas << 300;
    QTest::newRow("listarPropuestaVentas") << "listarPropuestaVentas" << QByteArray("GET") << s + "ventas/propuesta" << q << QByteArray() << lista << filas << 300;
    QTest::newRow("getComprobantesPorPeriodo") << "getComprobantesPorPeriodo" << QByteArray("GET") << s + "conciliacion/comprobantes"
                                               << "periodo=202503&sentido=venta" << QByteArray() << lista << filas << 300;
    // The limit of 500 is not an argument of the call: the code under test adds it.
    QTest::newRow("listarComprasPorFechas") << "listarComprasPorFechas" << QByteArray("GET") << s + "compras/por-fechas"
                                            << "fecha_desde=2025-03-01&fecha_hasta=2025-03-31&limit=500" << QByteArray() << lista << filas << 300;
    // The types are added by the code as well, and their commas travel as %2C.
    QTest::newRow("buscarComprasLibro keeps A+B") << "buscarComprasLibro" << QByteArray("GET") << s + "compras/buscar"
                                                  << "q=A%2BB%20%26%20c&limit=120&tipos=01%2C07%2C08" << QByteArray() << lista << filas << 300;
    QTest::newRow("getConciliacionCompras") << "getConciliacionCompras" << QByteArray("GET") << s + "compras/conciliacion"
                                            << "periodo=202503&limit=10000" << QByteArray() << mapa << elMapa << 300;
    QTest::newRow("getConciliacionVentas") << "getConciliacionVentas" << QByteArray("GET") << s + "ventas/conciliacion"
                                           << "periodo=202503&limit=1" << QByteArray() << mapa << elMapa << 300;
    // "periodo" stands before "conciliacion_interna", which is not alphabetical, so this body
    // cannot come from a QJsonObject. The order is part of what is checked.
    QTest::newRow("compararConciliacionCompras") << "compararConciliacionCompras" << QByteArray("POST") << s + "compras/conciliacion/comparar"
                                                 << QString() << QByteArray(R"({"periodo":"202503","conciliacion_interna":true})") << mapa << elMapa << 300;
    QTest::newRow("compararConciliacionVentas") << "compararConciliacionVentas" << QByteArray("POST") << s + "ventas/conciliacion/comparar"
                                                << QString() << QByteArray(R"({"periodo":"202503","conciliacion_interna":false})") << mapa << elMapa << 300;
    QTest::newRow("getCierrePeriodoCompras") << "getCierrePeriodoCompras" << QByteArray("GET") << s + "compras/conciliacion/cierre" << q << QByteArray() << mapa << elMapa << 300;
    QTest::newRow("getCierrePeriodoVentas") << "getCierrePeriodoVentas" << QByteArray("GET") << s + "ventas/conciliacion/cierre" << q << QByteArray() << mapa << elMapa << 300;
    QTest::newRow("cerrarPeriodoCompras, a text estado is no refusal") << "cerrarPeriodoCompras" << QByteArray("POST") << s + "compras/conciliacion/cerrar-periodo" << QString() << periodo << mapa << elMapa << 300;
    QTest::newRow("cerrarPeriodoVentas") << "cerrarPeriodoVentas" << QByteArray("POST") << s + "ventas/conciliacion/cerrar-periodo" << QString() << periodo << mapa << elMapa << 300;
    // Three operations for two books give six rows. The joined name must match one in llamar, and
    // the path word can differ from it: registrarPreliminar goes to registrar-preliminar.
    for (const char *op : {"aceptarPropuesta", "reemplazarPropuesta", "registrarPreliminar"}) {
        const QString palabra = QString::fromLatin1(op) == "aceptarPropuesta" ? "aceptar"
                                : QString::fromLatin1(op) == "reemplazarPropuesta" ? "reemplazar" : "registrar-preliminar";
        for (const char *libro : {"Compras", "Ventas"}) {
            const QString nombre = QString::fromLatin1(op) + QString::fromLatin1(libro);
            QTest::newRow(qPrintable(nombre)) << nombre << QByteArray("POST")
                                              << s + QString::fromLatin1(libro).toLower() + "/conciliacion/" + palabra << QString()
                                              << periodo << FakeResponse::json(200, R"({"ok":true,"ticket_id":"77"})")
                                              << QByteArray(R"({"ok":true,"ticket_id":"77"})") << 300;
        }
    }
    // The expected bytes combine the body with the name from the header. Exports run under the
    // long limit of 1500 ms.
    FakeResponse txt = FakeResponse::text(200, "C|1|F001\n");
    txt.headers.append(qMakePair(QByteArray("Content-Disposition"), QByteArray("attachment; filename=\"RCE 202503.txt\"")));
    QTest::newRow("exportarConciliacionTxtCompras") << "exportarConciliacionTxtCompras" << QByteArray("POST") << s + "compras/conciliacion/exportar-txt"
                                                    << QString() << periodo << txt << QByteArray("C|1|F001\n | RCE 202503.txt") << 1500;
    // An empty text is a valid export, whereas the ZIP download treats an empty body as a failure.
    QTest::newRow("exportarConciliacionTxtVentas, no name") << "exportarConciliacionTxtVentas" << QByteArray("POST") << s + "ventas/conciliacion/exportar-txt"
                                                            << QString() << periodo << FakeResponse::text(200, "") << QByteArray(" | <none>") << 1500;
    QTest::newRow("getFaseSire compras") << "getFaseSireCompras" << QByteArray("GET") << s + "compras/fase" << q << QByteArray() << mapa << elMapa << 300;
    QTest::newRow("getFaseSire ventas") << "getFaseSireVentas" << QByteArray("GET") << s + "ventas/fase" << q << QByteArray() << mapa << elMapa << 300;
    // The slash has to stay %2F in the path. Sent raw, it would split the ticket into two segments
    // and reach another route.
    QTest::newRow("consultarTicketSire, the ticket one segment") << "consultarTicketSire" << QByteArray("GET") << s + "tickets/2026%2F03%2019"
                                                                 << QString() << QByteArray() << mapa << elMapa << 300;
    QTest::newRow("getCredencialesSire") << "getCredencialesSire" << QByteArray("GET") << s + "credenciales" << QString() << QByteArray() << mapa << elMapa << 300;
    QTest::newRow("getOrganizacion") << "getOrganizacion" << QByteArray("GET") << s + "organizacion" << QString() << QByteArray() << mapa << elMapa << 300;
    QTest::newRow("getSireToken, values trimmed in order") << "getSireToken" << QByteArray("POST") << s + "token" << QString()
                                     << QByteArray(R"({"client_id":"cid","client_secret":"s3cr3t-cs","usuario_sol":"USUARIO1","clave_sol":"cl4v3-sol","ruc":"20123456789"})")
                                     << FakeResponse::json(200, R"({"access_token":"AT-1","expires_in":3600})") << QByteArray("AT-1") << 300;
    // Both download rows use this archive. What differs is the limit: 300 ms when the ticket is
    // sent and 1000 ms when it is blank.
    FakeResponse zip;
    zip.body = zipVacio();
    zip.headers = {{"Content-Type", "application/zip"}};
    QTest::newRow("descargarCompras with a ticket") << "descargarCompras" << QByteArray("POST") << s + "compras/descargar" << QString()
                                                    << QByteArray(R"({"periodo":"202503","access_token":"sire-tok","ticket_id":"123"})") << zip
                                                    << zipVacio().toHex() << 300;
    QTest::newRow("descargarVentas, a blank ticket is none") << "descargarVentas" << QByteArray("POST") << s + "ventas/descargar" << QString()
                                                             << QByteArray(R"({"periodo":"202503","access_token":"sire-tok"})") << zip
                                                             << zipVacio().toHex() << 1000;
    QTest::newRow("sincronizarResumenOficialCompras") << "sincronizarResumenOficialCompras" << QByteArray("POST")
                                                      << s + "compras/resumen-oficial/sincronizar" << QString()
                                                      << QByteArray(R"({"periodo":"202503","access_token":"sire-tok"})") << mapa << elMapa << 300;
    // The result adds both counts, 2.0 and 5, and gives 7. A whole number written with a decimal
    // point is accepted.
    QTest::newRow("guardarCompras") << "guardarCompras" << QByteArray("POST") << s + "compras/guardar" << QString()
                                    << QByteArray(R"({"registros":[{"row_crc":"a1","serie":"F001"},{"row_crc":"b2","total":118.5}]})")
                                    << FakeResponse::json(200, R"({"insertados":2.0,"actualizados":5})") << QByteArray("7") << 300;
    // The missing "actualizados" counts as 0, so the total is 3.
    QTest::newRow("guardarVentas") << "guardarVentas" << QByteArray("POST") << s + "ventas/guardar" << QString()
                                   << QByteArray(R"({"registros":[{"row_crc":"a1","serie":"F001"},{"row_crc":"b2","total":118.5}]})")
                                   << FakeResponse::json(200, R"({"insertados":3})") << QByteArray("3") << 300;
    // The two summaries have the long limit, unlike the other plain reads in this table.
    QTest::newRow("getFv621Resumen") << "getFv621Resumen" << QByteArray("GET") << "/contabilidad/fv621/resumen" << q << QByteArray() << mapa << elMapa << 1500;
    QTest::newRow("getResumenImpuestos") << "getResumenImpuestos" << QByteArray("GET") << "/contabilidad/impuestos/resumen" << q << QByteArray() << mapa << elMapa << 1500;
    QTest::newRow("getRentaEjercicio") << "getRentaEjercicio" << QByteArray("GET") << "/contabilidad/renta-ejercicio"
                                       << "anio=2025&mes_hasta=12" << QByteArray() << mapa << elMapa << 300;
    // The bare 7 is skipped and two items remain. The SIRE lists are stricter: there one such
    // entry makes the whole list fail.
    QTest::newRow("getRentaGenericasCasilla") << "getRentaGenericasCasilla" << QByteArray("GET") << "/contabilidad/renta-ejercicio/genericas-casilla"
                                              << "anio=2025&mes_hasta=6" << QByteArray()
                                              << FakeResponse::json(200, R"({"items":[{"generica":"Fletes"},7,{"generica":"Peajes"}]})")
                                              << QByteArray("2") << 300;
    QTest::newRow("saveRentaGenericasCasilla") << "saveRentaGenericasCasilla" << QByteArray("PUT") << "/contabilidad/renta-ejercicio/genericas-casilla"
                                               << QString() << QByteArray(R"({"asignaciones":[{"generica":"2.3","casilla":"468","ids_economico":[7,9]}]})") << mapa << elMapa << 300;
}

// Each endpoint: its method, path, query and body as sent, its answer as
// read, and the limit it runs under (an answer held past it fails in time).
void TstContabilidadApi::cadaEndpoint()
{
    QFETCH(QString, op);
    QFETCH(QByteArray, method);
    QFETCH(QString, path);
    QFETCH(QString, query);
    QFETCH(QByteArray, body);
    QFETCH(FakeResponse, answer);
    QFETCH(QByteArray, result);
    QFETCH(int, deadlineMs);
    FakeService fake;
    // The answer is registered for this one method and path, so a call that goes elsewhere does
    // not receive it.
    fake.on(method, "/api/auth" + path, answer);
    auto repo = repositorio(fake.baseUrl());
    QCOMPARE(runTask(llamar(*repo, op)), result);
    // One call must cause one request. The checks below read the first, so a second would
    // otherwise go unseen.
    QCOMPARE(fake.requests().size(), 1);
    const FakeRequest &r = fake.requests().first();
    QCOMPARE(r.method, method);
    QCOMPARE(r.path, "/api/auth" + path);
    QCOMPARE(r.query, query);
    QCOMPARE(r.body, body);

    // The same call held back: it ends with its own limit, not a longer one.
    FakeService lento;
    lento.on(method, "/api/auth" + path, FakeResponse::never());
    auto repoLento = repositorio(lento.baseUrl());
    QElapsedTimer reloj;
    reloj.start();
    // The clock starts just before this call and is read after it, so the elapsed time is that of
    // the call held back.
    const std::exception_ptr error = runTaskError(llamar(*repoLento, op));
    QVERIFY(errorAs<TimeoutException>(error));
    // A coarse timer fires at most 5 % early: the lower bound tells the long
    // limit apart; the short ones end well before it.
    QVERIFY2(reloj.elapsed() >= deadlineMs * 9 / 10, qPrintable(QString::number(reloj.elapsed())));
    // The bound of 1350 is nine tenths of 1500, the least that a long call may take, so a short
    // call that was given the long limit by mistake fails here. For the 1000 ms row the lower
    // bound of 900 also rules out the 300 ms limit.
    if (deadlineMs < 1500)
        QVERIFY2(reloj.elapsed() < 1350, qPrintable(QString::number(reloj.elapsed())));
}

// The four forms of the base address must all lead to the same path, with /api/auth in it exactly
// once.
void TstContabilidadApi::baseSinAuthDoble_data()
{
    QTest::addColumn<QString>("sufijo");
    QTest::newRow("origin") << "";
    QTest::newRow("origin/") << "/";
    QTest::newRow("origin/api/auth") << "/api/auth";
    QTest::newRow("origin/api/auth/") << "/api/auth/";
}

void TstContabilidadApi::baseSinAuthDoble()
{
    QFETCH(QString, sufijo);
    FakeService fake;
    // A null "items" reads as an empty list, hence the "[]" expected below.
    fake.on("GET", "/api/auth/contabilidad/sire/compras", FakeResponse::json(200, R"({"items":null})"));
    // The blanks on both sides show that the address is trimmed before the suffix is looked at.
    auto repo = repositorio(QStringLiteral(" ") + fake.baseUrl() + sufijo + QStringLiteral(" "));
    QCOMPARE(runTask(llamar(*repo, QStringLiteral("listarCompras"))), QByteArray("[]"));
    QCOMPARE(fake.requests().size(), 1);
    QCOMPARE(fake.requests().first().path, QStringLiteral("/api/auth/contabilidad/sire/compras"));
}

// An empty token or organisation must leave its header out entirely, not send it with an empty
// value.
void TstContabilidadApi::cabeceras_data()
{
    QTest::addColumn<QString>("token");
    QTest::addColumn<QString>("org");
    QTest::addColumn<bool>("multipart");
    QTest::newRow("token and organisation") << "tok" << "12" << false;
    QTest::newRow("no token") << "" << "12" << false;
    QTest::newRow("no organisation") << "tok" << "" << false;
    QTest::newRow("multipart: no JSON type") << "tok" << "12" << true;
}

void TstContabilidadApi::cabeceras()
{
    QFETCH(QString, token);
    QFETCH(QString, org);
    QFETCH(bool, multipart);
    FakeService fake;
    // An empty object is enough for either call: the list has no rows and the upload result has no
    // counts.
    fake.on("GET", "/api/auth/contabilidad/sire/ventas", FakeResponse::json(200, R"({})"));
    fake.on("POST", "/api/auth/contabilidad/sire/compras/subir", FakeResponse::json(200, R"({})"));
    auto repo = repositorio(fake.baseUrl(), token, org);
    runTask(llamar(*repo, multipart ? QStringLiteral("subirZipCompras") : QStringLiteral("listarVentas")));
    const FakeRequest &r = fake.requests().first();
    QCOMPARE(r.hasHeader("authorization"), !token.isEmpty());
    if (!token.isEmpty())
        QCOMPARE(r.header("authorization"), "Bearer " + token.toUtf8());
    QCOMPARE(r.hasHeader("x-organization-id"), !org.isEmpty());
    if (!org.isEmpty())
        QCOMPARE(r.header("x-organization-id"), org.toUtf8());
    // The multipart type has to carry the boundary, since the receiver splits the body by it. A
    // fixed JSON type would hide it. Other calls declare JSON even when, like this GET, they have
    // no body.
    if (multipart)
        QVERIFY(r.header("content-type").startsWith("multipart/form-data; boundary="));
    else
        QCOMPARE(r.header("content-type"), QByteArray("application/json"));
}

// The detail is taken from the text in "detail", then from a text "message" inside it, and failing
// both from the raw body. An empty body reads "Sin detalle", and a gateway's HTML page is replaced
// by a Spanish sentence.
void TstContabilidadApi::detalleDeLaNegativa_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("mensaje");
    // The 200 letters at the end push the body past the cut. It is plain ASCII, so the 200 bytes
    // taken for the expected text are also 200 characters.
    const QByteArray lista = R"({"detail":[{"loc":["body","periodo"],"msg":"field required","type":"missing"}],"extra":")"
                             + QByteArray(200, 'z') + "\"}";
    QTest::newRow("422 text detail") << 422 << QByteArray(R"({"detail":"Periodo inválido"})")
                                     << "Error listando compras (422): Periodo inválido";
    QTest::newRow("detail object with a message") << 400 << QByteArray(R"({"detail":{"message":"Sin SIRE","code":7}})")
                                                  << "Error listando compras (400): Sin SIRE";
    // A message that is a number is not used, so the whole body is shown.
    QTest::newRow("detail object whose message is no text") << 400 << QByteArray(R"({"detail":{"message":5}})")
                                                            << R"(Error listando compras (400): {"detail":{"message":5}})";
    QTest::newRow("validation list: the body's first 200 characters")
        << 422 << lista << "Error listando compras (422): " + QString::fromUtf8(lista.left(200));
    QTest::newRow("short list: the whole body") << 422 << QByteArray(R"({"detail":[]})")
                                                << R"(Error listando compras (422): {"detail":[]})";
    QTest::newRow("500 empty") << 500 << QByteArray() << "Error listando compras (500): Sin detalle";
    QTest::newRow("not JSON") << 404 << QByteArray("Not here") << "Error listando compras (404): Not here";
    QTest::newRow("a gateway's page is said in Spanish") << 502 << QByteArray("<html>502 Bad Gateway</html>")
                                                         << "Error listando compras (502): El servidor no está disponible por el momento.";
}

void TstContabilidadApi::detalleDeLaNegativa()
{
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(QString, mensaje);
    FakeService fake;
    fake.on("GET", "/api/auth/contabilidad/sire/compras", FakeResponse::json(status, body));
    auto repo = repositorio(fake.baseUrl());
    const std::exception_ptr e = runTaskError(llamar(*repo, QStringLiteral("listarCompras")));
    QVERIFY(errorAs<ApiException>(e));
    // The status must be kept as a number as well as in the text, since callers can tell refusals
    // apart by it.
    QCOMPARE(errorAs<ApiException>(e)->statusCode(), status);
    QCOMPARE(textoDe(e), mensaje);
}

// A 409 that says the record is already in the preliminary stage counts as success. It is
// recognised by "[2294]" or by the words in any case, in the detail or in a plain body. Any other
// 409 remains a refusal.
void TstContabilidadApi::yaEnPreliminarEsExito_data()
{
    QTest::addColumn<QString>("op");
    QTest::addColumn<QString>("ruta");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("fallo"); // empty: the substitute success
    QTest::newRow("preliminar ventas, [2294]") << "registrarPreliminarVentas" << "ventas/conciliacion/registrar-preliminar"
                                               << QByteArray(R"({"detail":"SUNAT: [2294] ya registrado"})") << QString();
    QTest::newRow("accept, words in any case") << "aceptarPropuestaCompras" << "compras/conciliacion/aceptar"
                                               << QByteArray(R"({"detail":"El RCE está en ETAPA PRELIMINAR REGISTRADO"})") << QString();
    QTest::newRow("replace, words in a plain body") << "reemplazarPropuestaVentas" << "ventas/conciliacion/reemplazar"
                                                    << QByteArray("error [2294]") << QString();
    QTest::newRow("accept, another refusal") << "aceptarPropuestaCompras" << "compras/conciliacion/aceptar"
                                             << QByteArray(R"({"detail":"Propuesta no disponible"})")
                                             << "Error aceptando propuesta compras (409): Propuesta no disponible";
}

void TstContabilidadApi::yaEnPreliminarEsExito()
{
    QFETCH(QString, op);
    QFETCH(QString, ruta);
    QFETCH(QByteArray, body);
    QFETCH(QString, fallo);
    FakeService fake;
    fake.on("POST", "/api/auth/contabilidad/sire/" + ruta, FakeResponse::json(409, body));
    auto repo = repositorio(fake.baseUrl());
    // The outcome holds either a value or an error, which lets one body serve the rows that
    // succeed and the one that fails.
    const auto outcome = runTaskOutcome(llamar(*repo, op));
    if (!fallo.isEmpty()) {
        QCOMPARE(textoDe(outcome.error), fallo);
        // The service answered with a clear no, so the write is known not to have happened.
        QCOMPARE(writeOutcome(outcome.error), WriteOutcome::refused);
        return;
    }
    QVERIFY2(!outcome.error, qPrintable(textoDe(outcome.error)));
    const QJsonObject m = QJsonDocument::fromJson(*outcome.value).object();
    // This map is the same for the three operations, even for accept or replace, where "operacion"
    // still says registrar_preliminar. A caller can recognise it by ya_en_preliminar.
    QCOMPARE(m, (QJsonObject{{"ok", true},
                             {"operacion", "registrar_preliminar"},
                             {"mensaje", "El registro electrónico ya se encuentra en preliminar."},
                             {"payload_json", QJsonObject{{"ya_en_preliminar", true}}}}));
    // The success is made up from the refusal itself: no second request goes out to ask for the
    // state.
    QCOMPARE(fake.requests().size(), 1);
}

// A 200 is not enough for a download: the body must look like a ZIP. Each other shape has its own
// message, so that the user knows whether to wait, try again or correct the period.
void TstContabilidadApi::descargaZip_data()
{
    QTest::addColumn<QString>("ticket");
    QTest::addColumn<FakeResponse>("answer");
    QTest::addColumn<QString>("fallo"); // empty: the ZIP comes back
    FakeResponse zip;
    zip.body = zipVacio();
    QTest::newRow("zip") << "9" << zip << QString();
    // The line break after the digits is dropped, and the ticket is quoted in the message.
    QTest::newRow("a 19-digit ticket in place of the ZIP")
        << "9" << FakeResponse::text(200, "2026031912345678901\n")
        << "descarga compras SIRE: SUNAT aún no entregó el ZIP (respuesta parece ticket 2026031912345678901). Espera "
           "1–2 minutos y vuelve a descargar.";
    QTest::newRow("empty body") << "9" << FakeResponse::text(200, "") << "descarga compras SIRE: archivo vacío.";
    // The body {"items":[]} is 12 characters long, which is the size the message gives.
    QTest::newRow("a JSON object") << "9" << FakeResponse::json(200, R"({"items":[]})")
                                   << "descarga compras SIRE: el archivo descargado no es un ZIP válido (12 bytes).";
    // The service's own message is shown alone, without the "descarga compras SIRE" prefix.
    QTest::newRow("a refusal inside a 200") << "9" << FakeResponse::json(200, R"({"ok":false,"message":"Token SIRE vencido"})")
                                            << "Token SIRE vencido";
    // 22 bytes of archive plus 4096 more make 4118, so the body is above the ceiling although it
    // begins as a valid ZIP.
    FakeResponse grande;
    grande.body = zipVacio() + QByteArray(kTechoPrueba, 'x');
    QTest::newRow("above the ceiling, declared") << "9" << grande
                                                 << "El archivo que envió el servicio es demasiado grande (más de 4 KB).";
    // No length is declared here, so the size has to be counted while reading. Four chunks of 1024
    // reach exactly 4096 and the rest goes over it.
    FakeResponse sinLargo = grande;
    sinLargo.omitContentLength = true;
    sinLargo.chunkSize = 1024;
    sinLargo.chunkIntervalMs = 5;
    QTest::newRow("above the ceiling, streamed") << "9" << sinLargo
                                                 << "El archivo que envió el servicio es demasiado grande (más de 4 KB).";
    QTest::newRow("refused") << "9" << FakeResponse::json(400, R"({"detail":"Periodo sin propuesta"})")
                             << "Error descargando compras (400): Periodo sin propuesta";
    // The advice depends on the ticket. With one, the message points to a mismatch with the
    // period; without one, it states the limit that ran out.
    QTest::newRow("time-out with a ticket") << "9" << FakeResponse::never()
                                            << "Tiempo de espera agotado. Verifica que el periodo corresponda al ticket.";
    QTest::newRow("time-out without a ticket") << " " << FakeResponse::never()
                                               << "Tiempo de espera agotado (1s). Comprueba el periodo.";
}

void TstContabilidadApi::descargaZip()
{
    QFETCH(QString, ticket);
    QFETCH(FakeResponse, answer);
    QFETCH(QString, fallo);
    FakeService fake;
    fake.on("POST", "/api/auth/contabilidad/sire/compras/descargar", answer);
    auto repo = repositorio(fake.baseUrl());
    // The repository is called directly, because llamar fixes the ticket and here it changes from
    // row to row.
    const auto outcome = runTaskOutcome(repo->descargarCompras(QStringLiteral("sire-tok"), QStringLiteral("202503"), ticket));
    // After a success the error is null and its text empty, which equals the empty "fallo" of the
    // first row.
    QCOMPARE(textoDe(outcome.error), fallo);
    if (fallo.isEmpty())
        QCOMPARE(*outcome.value, zipVacio());
    // The time-out rows count too: a call that runs out of time must not be sent again.
    QCOMPARE(fake.requests().size(), 1);
}

// The name is optional. A missing header, a blank one or one without a file name must all give no
// name, not an empty one.
void TstContabilidadApi::exportarTxt_data()
{
    QTest::addColumn<QByteArray>("disposition"); // empty: no header
    QTest::addColumn<QString>("nombre");         // "<none>": none
    QTest::newRow("no header") << QByteArray() << "<none>";
    QTest::newRow("blank header") << QByteArray("  ") << "<none>";
    // The charset mark before the two quotes is removed and the escapes are decoded as UTF-8:
    // %C3%B3 becomes "ó" and %20 a blank.
    QTest::newRow("extended, percent-encoded") << QByteArray("attachment; filename*=UTF-8''Conciliaci%C3%B3n%20RCE.txt")
                                               << "Conciliación RCE.txt";
    // The quotes come off first and then the blanks inside them are trimmed.
    QTest::newRow("quoted") << QByteArray("attachment; filename=\" rce 03.txt \"") << "rce 03.txt";
    // The parameter's name is matched in any case, blanks around the equals sign are allowed, and
    // the value stops at the semicolon.
    QTest::newRow("bare, then parameters") << QByteArray("attachment; FILENAME = rce.txt ; size=10") << "rce.txt";
    // The extended form wins although it comes second, so taking the first match would give the
    // wrong name.
    QTest::newRow("extended wins over plain")
        << QByteArray("attachment; filename=\"plain.txt\"; filename*=utf-8''extendido%20v.txt") << "extendido v.txt";
    QTest::newRow("no file name") << QByteArray("inline") << "<none>";
}

void TstContabilidadApi::exportarTxt()
{
    QFETCH(QByteArray, disposition);
    QFETCH(QString, nombre);
    FakeService fake;
    FakeResponse txt = FakeResponse::text(200, "C|1\n");
    if (!disposition.isEmpty())
        txt.headers.append(qMakePair(QByteArray("Content-Disposition"), disposition));
    fake.on("POST", "/api/auth/contabilidad/sire/ventas/conciliacion/exportar-txt", txt);
    auto repo = repositorio(fake.baseUrl());
    QCOMPARE(runTask(llamar(*repo, QStringLiteral("exportarConciliacionTxtVentas"))), "C|1\n | " + nombre.toUtf8());

    // Above the file ceiling the export fails whole.
    FakeService grande;
    // The body is 4097 bytes, one more than the ceiling allows, so this pins the exact edge.
    grande.on("POST", "/api/auth/contabilidad/sire/ventas/conciliacion/exportar-txt",
              FakeResponse::text(200, QByteArray(kTechoPrueba + 1, 'C')));
    auto repoGrande = repositorio(grande.baseUrl());
    const std::exception_ptr e = runTaskError(llamar(*repoGrande, QStringLiteral("exportarConciliacionTxtVentas")));
    QCOMPARE(textoDe(e), QStringLiteral("El archivo que envió el servicio es demasiado grande (más de 4 KB)."));
    // The service did answer the POST, so the work may have been done there. The outcome is
    // therefore unknown and not refused.
    QCOMPARE(writeOutcome(e), WriteOutcome::unknown);
}

// The extension is compared with its case: "RCE.ZIP" does not end in ".zip" and becomes
// "RCE.ZIP.zip".
void TstContabilidadApi::subidaMultipart_data()
{
    QTest::addColumn<QString>("op");
    QTest::addColumn<QString>("ruta");
    QTest::addColumn<QString>("archivo");
    QTest::newRow("upper-case .ZIP gets .zip") << "subirZipCompras" << "compras/subir" << "RCE.ZIP.zip";
    QTest::newRow("a .zip name unchanged") << "subirZipVentas" << "ventas/subir" << "rvie.zip";
}

void TstContabilidadApi::subidaMultipart()
{
    QFETCH(QString, op);
    QFETCH(QString, ruta);
    QFETCH(QString, archivo);
    FakeService fake;
    // "nuevos" appears at three levels: 1 at the top, "2" in data and 3.9 in result. The one in
    // result wins and is cut to 3, while the rows come from data, the only level that has them.
    fake.on("POST", "/api/auth/contabilidad/sire/" + ruta,
            FakeResponse::json(200, R"({"nuevos":1,"data":{"nuevos":"2","items":[{"row_crc":"x"}]},"result":{"nuevos":3.9}})"));
    auto repo = repositorio(fake.baseUrl());
    QCOMPARE(runTask(llamar(*repo, op)), QByteArray(R"(3 [{"row_crc":"x"}])"));
    const FakeRequest &r = fake.requests().first();
    // The order of the parts is checked as well: the period goes before the file, and the file
    // declares its type.
    QCOMPARE(multipartParts(r), (QStringList{"periodo=202503", "file=" + archivo + " (application/zip)"}));
    // The archive must be in the body byte for byte, not encoded as text.
    QVERIFY(r.body.contains(zipVacio()));

    // Held past its limit (the long one), the upload ends unknown, sent once.
    FakeService lento;
    lento.on("POST", "/api/auth/contabilidad/sire/" + ruta, FakeResponse::never());
    auto repoLento = repositorio(lento.baseUrl());
    const std::exception_ptr e = runTaskError(llamar(*repoLento, op));
    // The file may have arrived before the wait ended, so the caller cannot assume that nothing
    // was stored.
    QCOMPARE(writeOutcome(e), WriteOutcome::unknown);
    QCOMPARE(lento.requests().size(), 1);
}

// These rows cover how one result is read from keys in several spellings and at three levels:
// result first, then data, then the top.
void TstContabilidadApi::resultadoProcesado_data()
{
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<QString>("cuentas"); // totalRaw nuevos duplicadosBd errores advertencias
    QTest::addColumn<QString>("filas");   // registros | nuevos | errores | advertencias
    QTest::newRow("empty") << QByteArray("{}") << "0 0 0 0 0" << "[] | [] | [] | []";
    // "x" is no number, so totalRaw gives 12 and "total" is not reached. The number 4.7 is cut to
    // 4, and the null is passed over for the "3". The text "1.5" and the value true both count as
    // 0.
    QTest::newRow("first key that yields, lenient numbers")
        << QByteArray(R"({"total_raw":"x","totalRaw":" 12 ","total":99,"nuevos":4.7,"duplicados_bd":null,"duplicadosBd":"3","errores":"1.5","advertencias":true})")
        << "12 4 3 0 0" << "[] | [] | [] | []";
    // Each key is looked up by itself. "total" is found in result and gives 3; "errores" is
    // missing there, so data gives 8 ahead of the 9 at the top.
    QTest::newRow("result over data over the top")
        << QByteArray(R"({"total":1,"errores":9,"data":{"total":2,"errores":8},"result":{"total":3}})") << "3 0 0 8 0"
        << "[] | [] | [] | []";
    // An empty list still counts as found, so "registros" is not read. The text "x" is no list, so
    // the next spelling is used: its object is kept, " dup " becomes a motive, and the empty text,
    // the 7 and the null are dropped.
    QTest::newRow("a list even empty wins; texts become motives")
        << QByteArray(R"({"registros_procesados":[],"registros":[{"a":1}],"registros_nuevos":"x","registrosNuevos":[{"b":2}," dup ","",7,null],"registros_errores":["  fila 3 mala "]})")
        << "0 0 0 0 0" << R"([] | [{"b":2},{"motivo":"dup"}] | [{"motivo":"fila 3 mala"}] | [])";
    QTest::newRow("data is no map: ignored") << QByteArray(R"({"data":[1],"nuevos":2})") << "0 2 0 0 0" << "[] | [] | [] | []";
}

void TstContabilidadApi::resultadoProcesado()
{
    QFETCH(QByteArray, answer);
    QFETCH(QString, cuentas);
    QFETCH(QString, filas);
    // The parser is called on its own, without the fake service, as the rules depend on the answer
    // alone.
    const SireProcesarResult r = SireProcesarResult::fromJson(QJsonDocument::fromJson(answer).object());
    QCOMPARE(QStringLiteral("%1 %2 %3 %4 %5").arg(r.totalRaw).arg(r.nuevos).arg(r.duplicadosBd).arg(r.errores).arg(r.advertencias),
             cuentas);
    const QString vistas = QStringList{QString::fromUtf8(compacto(r.registros)), QString::fromUtf8(compacto(r.registrosNuevos)),
                                       QString::fromUtf8(compacto(r.registrosErrores)),
                                       QString::fromUtf8(compacto(r.registrosAdvertencias))}
                               .join(QStringLiteral(" | "));
    QCOMPARE(vistas, filas);
}

// The two counts are added. A null or missing one is 0, but a count of the wrong type makes the
// whole answer unreadable.
void TstContabilidadApi::guardar_data()
{
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<int>("total"); // -1: fails unknown
    QTest::newRow("insertados alone") << QByteArray(R"({"insertados":3})") << 3;
    QTest::newRow("2.0 and 5") << QByteArray(R"({"insertados":2.0,"actualizados":5})") << 7;
    QTest::newRow("nulls count 0") << QByteArray(R"({"insertados":null})") << 0;
    // The upload result accepts numbers written as text, but the save does not: here "3" is an
    // error, not a count of 3.
    QTest::newRow("a text count cannot be read") << QByteArray(R"({"insertados":"3"})") << -1;
    QTest::newRow("not JSON") << QByteArray("OK") << -1;
}

void TstContabilidadApi::guardar()
{
    QFETCH(QByteArray, answer);
    QFETCH(int, total);
    FakeService fake;
    fake.on("POST", "/api/auth/contabilidad/sire/compras/guardar", FakeResponse::json(200, answer));
    auto repo = repositorio(fake.baseUrl());
    // An empty list sends nothing.
    QCOMPARE(runTask(repo->guardarCompras({})), 0);
    // No request may leave for the empty list. This also sets the starting point for the next
    // count, which must then be exactly 1.
    QCOMPARE(fake.requests().size(), 0);
    const auto outcome = runTaskOutcome(repo->guardarCompras(dosFilas()));
    QCOMPARE(fake.requests().size(), 1);
    if (total < 0) {
        // The service replied 200, so the rows may be stored even though the count cannot be read.
        // The outcome is unknown so that the caller does not take it as not saved.
        QCOMPARE(writeOutcome(outcome.error), WriteOutcome::unknown);
        QCOMPARE(textoDe(outcome.error),
                 QStringLiteral("Error guardando compras (200): La respuesta del servicio no se pudo leer."));
        return;
    }
    QVERIFY2(!outcome.error, qPrintable(textoDe(outcome.error)));
    QCOMPARE(*outcome.value, total);
}

// The expected text is already decoded and lacks the leading "q=". The types are added last in
// each row, after any optional values.
void TstContabilidadApi::busquedaDeCompras_data()
{
    QTest::addColumn<QString>("moneda");
    QTest::addColumn<QString>("desde");
    QTest::addColumn<QString>("hasta");
    QTest::addColumn<QString>("query");
    QTest::newRow("nothing optional") << QString() << QString() << QString() << " x =&limit=250&tipos=01,07,08";
    QTest::newRow("blank currency left out") << "  " << QString() << QString() << " x =&limit=250&tipos=01,07,08";
    // The second date is blank, so the pair is incomplete and the first date is dropped with it. A
    // range open at one end is not sent.
    QTest::newRow("one date alone is dropped") << " PEN " << "2025-03-01" << " " << " x =&limit=250&moneda=PEN&tipos=01,07,08";
    QTest::newRow("both dates, trimmed") << QString() << " 2025-03-01" << "2025-03-31 "
                                         << " x =&limit=250&fecha_desde=2025-03-01&fecha_hasta=2025-03-31&tipos=01,07,08";
}

void TstContabilidadApi::busquedaDeCompras()
{
    QFETCH(QString, moneda);
    QFETCH(QString, desde);
    QFETCH(QString, hasta);
    QFETCH(QString, query);
    FakeService fake;
    fake.on("GET", "/api/auth/contabilidad/sire/compras/buscar", FakeResponse::json(200, R"({"items":[]})"));
    auto repo = repositorio(fake.baseUrl());
    // A null text becomes no value, while blank text is passed on as a value. This lets the rows
    // test both ways of leaving something out.
    const auto opt = [](const QString &s) { return s.isNull() ? std::nullopt : std::optional<QString>(s); };
    runTask(repo->buscarComprasLibro(250, QStringLiteral(" x ="), opt(moneda), opt(desde), opt(hasta)));
    // The search text goes as typed, blanks and all.
    QCOMPARE(QUrl::fromPercentEncoding(fake.requests().first().query.section('&', 0, 0).toUtf8()), QStringLiteral("q= x ="));
    // The whole query is compared after decoding, so this checks content and order; the exact
    // escapes are covered in cadaEndpoint.
    QCOMPARE(QUrl::fromPercentEncoding(fake.requests().first().query.toUtf8()), "q=" + query);
}

// Escaping does not help with these three. An empty segment vanishes, and dots are resolved as
// steps in the path, so the request would reach a different route.
void TstContabilidadApi::ticketEnLaRuta_data()
{
    QTest::addColumn<QString>("ticket");
    QTest::newRow("empty") << "";
    QTest::newRow("dot") << ".";
    QTest::newRow("dot dot") << "..";
}

// No route is registered because none may be reached: the ticket is refused before anything is
// sent.
void TstContabilidadApi::ticketEnLaRuta()
{
    QFETCH(QString, ticket);
    FakeService fake;
    auto repo = repositorio(fake.baseUrl());
    const std::exception_ptr e = runTaskError(repo->consultarTicketSire(ticket));
    QCOMPARE(textoDe(e), QStringLiteral("Ticket SIRE inválido."));
    QCOMPARE(fake.requests().size(), 0);
}

// A 200 without a token is a failure. The text is built from the detail, and the exception keeps
// the status 200, so its class alone does not mean an HTTP error status.
void TstContabilidadApi::tokenSinValor()
{
    FakeService fake;
    fake.on("POST", "/api/auth/contabilidad/sire/token", FakeResponse::json(200, R"({"access_token":"","detail":"sin token"})"));
    auto repo = repositorio(fake.baseUrl());
    const std::exception_ptr e = runTaskError(llamar(*repo, QStringLiteral("getSireToken")));
    QCOMPARE(textoDe(e), QStringLiteral("Error obteniendo token SIRE (200): sin token"));
    QCOMPARE(errorAs<ApiException>(e)->statusCode(), 200);
}

// A missing or null "items" is an empty list. Any other wrong shape fails the call, so that a
// partial list is not taken for the complete one.
void TstContabilidadApi::listasEnterasOFalla_data()
{
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<QByteArray>("result"); // empty: fails unknown-shaped
    QTest::newRow("items missing") << QByteArray(R"({"total":0})") << QByteArray("[]");
    QTest::newRow("items null") << QByteArray(R"({"items":null})") << QByteArray("[]");
    QTest::newRow("a row that is no object") << QByteArray(R"({"items":[{"a":1},2]})") << QByteArray();
    QTest::newRow("items not a list") << QByteArray(R"({"items":"x"})") << QByteArray();
    QTest::newRow("a list, not an object") << QByteArray(R"([{"a":1}])") << QByteArray();
    QTest::newRow("not JSON") << QByteArray("<html>") << QByteArray();
    // Past the inline size the rows decode on a worker, with the same rules.
    QByteArray largo = R"({"items":[)";
    // The input and the expected array grow side by side, about 104,000 bytes in the end. The keys
    // are already in alphabetical order, so the decoded rows print exactly as they were written.
    QByteArray filasLargas = "[";
    for (int i = 0; i < 3000; ++i) {
        const QByteArray fila = R"({"row_crc":"r)" + QByteArray::number(i) + R"(","serie":"F001"})";
        largo += (i ? "," : "") + fila;
        filasLargas += (i ? "," : "") + fila;
    }
    QTest::newRow("a long list decodes whole") << largo + "]}" << filasLargas + "]";
    // One stray 7 after 3000 good rows is enough to fail. The worker must not return the rows it
    // had already read.
    QTest::newRow("a long list with one bad row fails") << largo + ",7]}" << QByteArray();
}

void TstContabilidadApi::listasEnterasOFalla()
{
    QFETCH(QByteArray, answer);
    QFETCH(QByteArray, result);
    FakeService fake;
    fake.on("GET", "/api/auth/contabilidad/sire/ventas/propuesta", FakeResponse::json(200, answer));
    auto repo = repositorio(fake.baseUrl());
    const auto outcome = runTaskOutcome(llamar(*repo, QStringLiteral("listarPropuestaVentas")));
    if (!result.isEmpty()) {
        QCOMPARE(*outcome.value, result);
        return;
    }
    // The type tells callers that the answer arrived but could not be read, unlike a refusal,
    // which raises ApiException.
    QVERIFY(errorAs<DecodeException>(outcome.error));
    QCOMPARE(textoDe(outcome.error),
             QStringLiteral("Error listando propuesta ventas (200): La respuesta del servicio no se pudo leer."));
}

void TstContabilidadApi::operacionesUnaVez_data()
{
    QTest::addColumn<QString>("op");
    QTest::addColumn<QString>("ruta");
    QTest::addColumn<FakeWriteScenario>("scenario");
    // A selection of the operations that change something at SUNAT or close a period, with both
    // books represented.
    const QList<QPair<QString, QString>> ops = {
        {"aceptarPropuestaCompras", "compras/conciliacion/aceptar"},
        {"reemplazarPropuestaVentas", "ventas/conciliacion/reemplazar"},
        {"registrarPreliminarCompras", "compras/conciliacion/registrar-preliminar"},
        {"cerrarPeriodoVentas", "ventas/conciliacion/cerrar-periodo"},
    };
    // Every operation meets every scenario the fake knows, so a scenario added there is tested
    // here without a new row.
    for (const auto &[op, ruta] : ops)
        for (const FakeWriteScenario s : fake_write::all())
            QTest::addRow("%s, %s", qPrintable(op), fake_write::name(s)) << op << ruta << s;
}

// Each SIRE operation and the closing leave once, and their ending is read
// by the one outcome rule: a lost answer is unknown, never a refusal.
void TstContabilidadApi::operacionesUnaVez()
{
    QFETCH(QString, op);
    QFETCH(QString, ruta);
    QFETCH(FakeWriteScenario, scenario);
    FakeService fake;
    const QString refusal = QStringLiteral("La propuesta ya fue aceptada");
    // The fake decides by scenario whether it stores the write and how it replies. The refusal
    // text is given here so that it can be compared word for word below.
    fake.onCreate("POST", "/api/auth/contabilidad/sire/" + ruta, scenario, R"({"ok":true,"ticket_id":"55"})", refusal);
    auto repo = repositorio(fake.baseUrl());
    const auto outcome = runTaskOutcome(llamar(*repo, op));
    // The count is checked before the branches, so it holds for lost answers as well: none of them
    // may trigger a second attempt.
    QCOMPARE(fake.requests().size(), 1);
    const WriteOutcome w = writeOutcome(outcome.error);
    // A null error is read as done, and the answer must come through unchanged.
    if (scenario == FakeWriteScenario::answered) {
        QCOMPARE(w, WriteOutcome::done);
        QCOMPARE(*outcome.value, QByteArray(R"({"ok":true,"ticket_id":"55"})"));
        return;
    }
    // Whether the fake stored the write decides what must be reported. Not stored means a plain
    // refusal with the service's own words; stored but without a good answer means unknown.
    if (!fake_write::stores(scenario)) {
        QCOMPARE(w, WriteOutcome::refused);
        QCOMPARE(textoDe(outcome.error), refusal);
    } else {
        QCOMPARE(w, WriteOutcome::unknown);
        // An HTTP error may appear here only from 500 up. A status in the 400s would claim a
        // refusal for a write that was in fact stored.
        QVERIFY(!errorAs<ApiException>(outcome.error) || errorAs<ApiException>(outcome.error)->statusCode() >= 500);
    }
    const QString texto = textoDe(outcome.error);
    const QString amigable = mensajeErrorAmigable(outcome.error);
    // Both the raw text and the friendly one can reach a user, so neither may be empty or hold the
    // English words of the network layer. The search ignores case.
    for (const QString &t : {texto, amigable}) {
        QVERIFY2(!t.isEmpty(), qPrintable(t));
        for (const char *ingles : {"Exception", "Gateway", "closed", "Unknown error", "Connection", "timed out", "html"})
            QVERIFY2(!t.contains(QLatin1String(ingles), Qt::CaseInsensitive), qPrintable(t));
    }
}

void TstContabilidadApi::secretosNuncaSeVen_data()
{
    QTest::addColumn<QString>("op");
    QTest::addColumn<QString>("ruta");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("forma"); // how the service echoes what it got
    const QList<QPair<QString, QString>> ops = {
        {"getSireToken", "token"},
        {"descargarCompras", "compras/descargar"},
        {"sincronizarResumenOficialCompras", "compras/resumen-oficial/sincronizar"},
    };
    // Three operations that send secrets and four ways of echoing them make twelve rows. The last
    // form is a 200 whose body says no.
    for (const auto &[op, ruta] : ops) {
        QTest::addRow("%s, 422 list quoting the inputs", qPrintable(op)) << op << ruta << 422 << "lista";
        QTest::addRow("%s, 400 detail quoting the body", qPrintable(op)) << op << ruta << 400 << "detail";
        QTest::addRow("%s, plain text echo", qPrintable(op)) << op << ruta << 400 << "texto";
        QTest::addRow("%s, 200 refusal echo", qPrintable(op)) << op << ruta << 200 << "rechazo";
    }
}

// The service echoes the request; no text raised, kept or logged holds a
// SOL password, a client secret or a SIRE token.
void TstContabilidadApi::secretosNuncaSeVen()
{
    QFETCH(QString, op);
    QFETCH(QString, ruta);
    QFETCH(int, status);
    QFETCH(QString, forma);
    FakeService fake;
    // The answer is built when the request arrives, so it repeats what was really sent. The row's
    // values are captured by copy for that later moment.
    fake.on("POST", "/api/auth/contabilidad/sire/" + ruta, [status, forma](const FakeRequest &r) {
        const QJsonObject enviado = QJsonDocument::fromJson(r.body).object();
        if (forma == "lista") {
            QJsonArray items;
            // Each field is quoted twice, in the message and as the raw input, so hiding just one
            // of them is not enough.
            for (auto it = enviado.begin(); it != enviado.end(); ++it)
                items.append(QJsonObject{{"loc", QJsonArray{"body", it.key()}},
                                         {"msg", "Valor inválido: " + it.value().toString()},
                                         {"type", "value_error"},
                                         {"input", it.value()}});
            return FakeResponse::json(status, QJsonDocument(QJsonObject{{"detail", items}}).toJson(QJsonDocument::Compact));
        }
        if (forma == "detail")
            return FakeResponse::json(status, compacto(QJsonObject{{"detail", "Rechazado: " + QString::fromUtf8(r.body)}}));
        if (forma == "texto")
            return FakeResponse::text(status, "no acepto " + r.body);
        return FakeResponse::json(status, compacto(QJsonObject{{"ok", false}, {"message", "Rechazado: " + QString::fromUtf8(r.body)}}));
    });
    QStringList log;
    // The list is a local, so the pointer must be cleared before it goes out of scope. The handler
    // goes in before the repository is built, so that lines logged while building it are caught
    // too.
    g_log = &log;
    const QtMessageHandler anterior = qInstallMessageHandler(capturar);
    auto repo = repositorio(fake.baseUrl());
    const std::exception_ptr e = runTaskError(llamar(*repo, op));
    // The old handler comes back before the first check, because a failing QVERIFY returns at once
    // and would leave the global pointing at a dead list.
    qInstallMessageHandler(anterior);
    g_log = nullptr;
    QVERIFY(e);
    QCOMPARE(fake.requests().size(), 1);
    // The log, the raw text, the friendly text and the full description are gathered in one list,
    // so a single search covers each place where a secret could show.
    QStringList textos = log;
    textos << textoDe(e) << mensajeErrorAmigable(e) << describeException(e);
    // The exception also keeps the response body. It must be masked there too, since code that
    // catches the error can print it.
    if (const auto api = errorAs<ApiException>(e))
        textos << QString::fromUtf8(api->body());
    const QString todo = textos.join('\n');
    // These are the trimmed values that llamar sends. Each operation sends just some of them, so
    // for the others the search has nothing to find.
    for (const char *secreto : {"s3cr3t-cs", "cl4v3-sol", "sire-tok"})
        QVERIFY2(!todo.contains(QLatin1String(secreto)), qPrintable(todo));
    // What is not secret still reads, so the refusal says something.
    QVERIFY2(todo.contains(QStringLiteral("••••")), qPrintable(todo));
    // A line break in the text is required of getSireToken alone when the inputs are quoted as a
    // list; it is the operation that sends the most fields.
    if (forma == "lista")
        QVERIFY2(textoDe(e).contains('\n') || op != "getSireToken", qPrintable(textoDe(e)));
}

KORVAN_TEST_MAIN(TstContabilidadApi)

} // namespace tst_contabilidad_api

#include "tst_contabilidad_api.moc"
