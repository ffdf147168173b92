/*
 * Checks how economic concepts are read, written, cached, loaded page by page and filtered, with a
 * fake service in place of the real one. A test registers answers per method and path, runs a
 * repository or controller task to its end, and compares the result, the error text and the
 * requests the service saw. Registering a route again replaces its earlier answers, while the
 * request count goes on unless it is cleared. Answers that are held back let a test look at the
 * state between a request and its reply. Repository tests cover texts and the by-context cache;
 * controller tests cover the catalogue, its filters and its upkeep after writes.
 */
#include "core/errors/app_exception.h"
#include "core/time/clock.h"
#include "economicos_test_samples.h"
#include "fake_service.h"
#include "features/modules/economicos/controllers/economicos_controller.h"
#include "features/modules/economicos/repositories/economicos_repository.h"
#include "register_test_support.h"
#include "routes/economicos_routes.h"
#include "task_runner.h"

#include <QSignalSpy>
#include <QTest>
#include "test_main.h"

namespace tst_economicos {

using namespace economicos_test_samples;
using namespace test_routes;
using namespace std::chrono_literals;
using namespace test_support;

namespace economicos_test {

// Builds one record as JSON text. extra is pasted in raw after a comma, so the caller writes its
// quotes and there must be no leading comma: row(1, "G", "E", "\"es_activo\":0") ends in
// "especifica":"E","es_activo":0. Nothing is escaped.
QByteArray row(int id, const QByteArray &generica, const QByteArray &especifica, const QByteArray &extra = {})
{
    return "{\"id_economico\":" + QByteArray::number(id) + ",\"generica\":\"" + generica + "\",\"especifica\":\""
           + especifica + "\"" + (extra.isEmpty() ? QByteArray() : "," + extra) + "}";
}

// A page of `count` concepts numbered from `first`.
QByteArray pageOf(int first, int count)
{
    // pageOf(101, 37) holds the ids 101 to 137, and a count of 0 gives a page with an empty list.
    // Numbering on from page to page is what lets loadReadsEveryPage() check the order by the last
    // id.
    QList<QByteArray> rows;
    for (int id = first; id < first + count; ++id)
        rows << row(id, "G" + QByteArray::number(id), "E");
    return listOf(rows);
}

using Fixture = RegisterFixture<EconomicosApi, EconomicosRepository, EconomicosController>;

// The quotes keep a missing text apart from an empty or blank one and make blanks at the ends
// visible, as in 'recurrente '.
QString opt(const std::optional<QString> &t)
{
    return t ? QStringLiteral("'%1'").arg(*t) : QStringLiteral("null");
}

// Every field and display text of a record in one line.
QString summary(const Economico &e)
{
    // The expected texts in readsRecord_data() follow this order of fields, so a change here
    // changes all of them. The last arg() call fills %8 and %9 in one pass: a percent sign inside
    // the name cannot be taken for the slot of the path.
    return QStringLiteral("%1|%2|%3|%4|f=%5|m=%6|d=%7|%8|%9")
        .arg(e.idEconomico)
        .arg(e.ambito)
        .arg(e.esActivo ? "activo" : "inactivo")
        .arg(e.permitePagoCuentaDetracciones ? "detr" : "-")
        .arg(opt(e.frecuencia))
        .arg(e.montoProgramado ? QString::number(*e.montoProgramado) : QStringLiteral("null"))
        .arg(opt(e.detalleAuxiliar))
        .arg(e.displayName(), e.displayPath());
}

} // namespace economicos_test

using namespace economicos_test;

// Each test builds its own Fixture for each row, so cached lists, request counts and the clock do
// not carry over from one row to the next.
class TstEconomicos : public QObject
{
    Q_OBJECT
private slots:
    void readsRecord_data();
    void readsRecord();
    void readsContexto_data();
    void readsContexto();
    void requestTexts_data();
    void requestTexts();
    void contextoSharesOneRequest_data();
    void contextoSharesOneRequest();
    void contextoInFlightAndFailures();
    void writesEmptyContextoCache_data();
    void writesEmptyContextoCache();
    void loadReadsEveryPage_data();
    void loadReadsEveryPage();
    void loadFailureWording_data();
    void loadFailureWording();
    void refreshThrottleAndForce();
    void filters_data();
    void filters();
    void cascade_data();
    void cascade();
    void localUpkeepAfterWrites();
};

void TstEconomicos::readsRecord_data()
{
    QTest::addColumn<QByteArray>("record");
    QTest::addColumn<QString>("expected"); // a summary, or the start of the failure's message
    // The area is compared without outer blanks and letter case, so " Administrativo " is
    // administrativo. ADMINISTRACION in the next row is a different word and falls to operativo,
    // as a missing area does. With no names at all the display name is built from the id and the
    // path is a dash.
    QTest::newRow("id as text, area with blanks and capitals")
        << QByteArray("{\"id_economico\":\"7\",\"ambito\":\" Administrativo \"}")
        << "7|administrativo|activo|-|f=null|m=null|d=null|Económico 7|—";
    QTest::newRow("any other area is operativo") << QByteArray("{\"id_economico\":7,\"ambito\":\"ADMINISTRACION\"}")
                                                 << "7|operativo|activo|-|f=null|m=null|d=null|Económico 7|—";
    // A missing id reads as 0 and is no failure. Blank generic and specific names are passed over,
    // so the group supplies the name; it is trimmed there, but the path shows it with its blanks.
    QTest::newRow("no id, no area") << QByteArray("{\"grupo\":\" Peajes \",\"generica\":\" \",\"especifica\":\"\"}")
                                    << "0|operativo|activo|-|f=null|m=null|d=null|Peajes| Peajes ";
    // A concept is active unless told otherwise: F, 0 and " No " switch it off, while an empty
    // text or a missing field leaves it on.
    QTest::newRow("es_activo F") << QByteArray("{\"id_economico\":1,\"es_activo\":\"F\"}")
                                 << "1|operativo|inactivo|-|f=null|m=null|d=null|Económico 1|—";
    QTest::newRow("es_activo 0") << QByteArray("{\"id_economico\":1,\"es_activo\":0}")
                                 << "1|operativo|inactivo|-|f=null|m=null|d=null|Económico 1|—";
    QTest::newRow("es_activo no") << QByteArray("{\"id_economico\":1,\"es_activo\":\" No \"}")
                                  << "1|operativo|inactivo|-|f=null|m=null|d=null|Económico 1|—";
    QTest::newRow("es_activo empty text") << QByteArray("{\"id_economico\":1,\"es_activo\":\"\"}")
                                          << "1|operativo|activo|-|f=null|m=null|d=null|Económico 1|—";
    QTest::newRow("es_activo yes, detractions Sí") << QByteArray("{\"id_economico\":1,\"es_activo\":\"yes\",\"permite_pago_cuenta_detracciones\":\"Sí\"}")
                                                   << "1|operativo|activo|detr|f=null|m=null|d=null|Económico 1|—";
    // This flag has the opposite default to es_activo: it is off when missing. Sí and the number 2
    // turn it on, but the word verdadero in the next row is not recognised and leaves it off.
    QTest::newRow("detractions 1 and 2") << QByteArray("{\"id_economico\":1,\"permite_pago_cuenta_detracciones\":2}")
                                         << "1|operativo|activo|detr|f=null|m=null|d=null|Económico 1|—";
    QTest::newRow("detractions verdadero") << QByteArray("{\"id_economico\":1,\"permite_pago_cuenta_detracciones\":\"verdadero\"}")
                                           << "1|operativo|activo|-|f=null|m=null|d=null|Económico 1|—";
    // The frequency inside meta_json goes before the top one, but only if it is not blank. The
    // chosen text keeps its own blanks, which is why the next row expects 'recurrente ' with the
    // space.
    QTest::newRow("blank inner frequency: the top one")
        << QByteArray("{\"id_economico\":2,\"frecuencia\":\"eventual\",\"meta_json\":{\"frecuencia\":\"  \"}}")
        << "2|operativo|activo|-|f='eventual'|m=null|d=null|Económico 2|eventual";
    QTest::newRow("inner frequency wins")
        << QByteArray("{\"id_economico\":2,\"frecuencia\":\"eventual\",\"meta_json\":{\"frecuencia\":\"recurrente \"}}")
        << "2|operativo|activo|-|f='recurrente '|m=null|d=null|Económico 2|recurrente ";
    // The inner amount wins when it can be read as a number. "mil" cannot, so the top 1500 is
    // used; in the next row the inner 0 can, so it beats 1500. Testing the inner amount for being
    // non-zero would break that second row.
    QTest::newRow("unreadable inner amount: the top one")
        << QByteArray("{\"id_economico\":3,\"monto_programado\":1500,\"meta_json\":{\"monto_programado\":\"mil\"}}")
        << "3|operativo|activo|-|f=null|m=1500|d=null|Económico 3|—";
    QTest::newRow("inner zero wins") << QByteArray("{\"id_economico\":3,\"monto_programado\":\"1500\",\"meta_json\":{\"monto_programado\":0}}")
                                     << "3|operativo|activo|-|f=null|m=0|d=null|Económico 3|—";
    QTest::newRow("amount as text") << QByteArray("{\"id_economico\":3,\"monto_programado\":\" 12.5 \"}")
                                    << "3|operativo|activo|-|f=null|m=12.5|d=null|Económico 3|—";
    // For the detail the order is turned round: the top one wins, and the one in meta_json is used
    // only when the top one is blank.
    QTest::newRow("blank top detail: the inner one")
        << QByteArray("{\"id_economico\":4,\"detalle_auxiliar\":\" \",\"meta_json\":{\"detalle_auxiliar\":\" placa \"}}")
        << "4|operativo|activo|-|f=null|m=null|d=' placa '|Económico 4|—";
    QTest::newRow("top detail wins") << QByteArray("{\"id_economico\":4,\"detalle_auxiliar\":\"a\",\"meta_json\":{\"detalle_auxiliar\":\"b\"}}")
                                     << "4|operativo|activo|-|f=null|m=null|d='a'|Económico 4|—";
    // Here meta_json is a string that contains JSON. It is not parsed a second time, so the
    // frequency in it is lost and no failure is raised.
    QTest::newRow("meta_json as text is ignored")
        << QByteArray("{\"id_economico\":4,\"meta_json\":\"{\\\"frecuencia\\\":\\\"eventual\\\"}\"}")
        << "4|operativo|activo|-|f=null|m=null|d=null|Económico 4|—";
    // The path runs transaction, frequency, group, generic, specific and leaves out empty parts.
    // The double space before Flota is expected, because the parts are joined untrimmed. The name
    // prefers the specific to the group.
    QTest::newRow("names trimmed, path untrimmed")
        << QByteArray("{\"id_economico\":5,\"transaccion\":\"gasto\",\"meta_json\":{\"frecuencia\":\"recurrente\"},"
                      "\"grupo\":\" Flota\",\"generica\":\"\",\"especifica\":\"Llantas\"}")
        << "5|operativo|activo|-|f='recurrente'|m=null|d=null|Llantas|gasto › recurrente ›  Flota › Llantas";
    QTest::newRow("generic and specific joined")
        << QByteArray("{\"id_economico\":6,\"generica\":\" Combustible \",\"especifica\":\" Diésel \"}")
        << "6|operativo|activo|-|f=null|m=null|d=null|Combustible · Diésel| Combustible  ›  Diésel ";
    // Last but one step for the name: without names or group the transaction is used, trimmed.
    // Only when that is missing too does the name come from the id.
    QTest::newRow("transaction only") << QByteArray("{\"id_economico\":15,\"transaccion\":\" ingreso \",\"grupo\":\"  \"}")
                                      << "15|operativo|activo|-|f=null|m=null|d=null|ingreso| ingreso ";
    // An id must be written as a whole number. The text "7" was accepted above, but 12.0 is
    // refused although its value is whole, and an empty text is refused although a missing id is
    // not.
    QTest::newRow("id 12.0 refused") << QByteArray("{\"id_economico\":12.0}") << "id_economico no es un número entero";
    QTest::newRow("id text 7.5 refused") << QByteArray("{\"id_economico\":\"7.5\"}") << "id_economico no es un número entero";
    QTest::newRow("id empty text refused") << QByteArray("{\"id_economico\":\"\"}") << "id_economico no es un número entero";
    QTest::newRow("id x refused") << QByteArray("{\"id_economico\":\"x\"}") << "id_economico no es un número entero";
}

void TstEconomicos::readsRecord()
{
    QFETCH(QByteArray, record);
    QFETCH(QString, expected);
    Fixture f;
    // The route is the one of concept 5 whatever id the record carries, so the id in the summary
    // can only come from the answer, not from the argument of getById().
    f.service.on("GET", economicoPath(5), FakeResponse::json(200, "{\"data\":" + record + "}"));
    const auto outcome = runTaskOutcome(f.repository.getById(5));
    // Rows of both kinds pass through here, and a mix-up fails either way: a refused record whose
    // row expects a summary fails on the message, and an accepted one whose row expects a refusal
    // fails on the summary.
    if (outcome.error) {
        QVERIFY2(errorAs<DecodeException>(outcome.error), qPrintable(errorMessage(outcome.error)));
        QVERIFY2(errorMessage(outcome.error).startsWith(expected), qPrintable(errorMessage(outcome.error)));
        return;
    }
    QCOMPARE(summary(*outcome.value), expected);
    QCOMPARE(outcome.value->displayNameNarrow(), outcome.value->displayName());
}

void TstEconomicos::readsContexto_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<QStringList>("expected"); // "id|generic|specific|group" per item, or {"error"}
    // Items keep the order of the answer, 9 before 3, and their blanks, so " Peaje " is not
    // trimmed. The id may be text here as well.
    QTest::newRow("items in answer order, area and frequency dropped")
        << QByteArray("{\"economicos\":[{\"id_economico\":\"9\",\"generica\":\" Peaje \",\"especifica\":\"Vía\",\"grupo\":\"Flota\","
                      "\"ambito\":\"operativo\",\"frecuencia\":\"recurrente\",\"transaccion\":\"gasto\"},{\"id_economico\":3}]}")
        << QStringList{"9| Peaje |Vía|Flota", "3|||"};
    QTest::newRow("generica null, no specific or group") << QByteArray("{\"economicos\":[{\"id_economico\":1,\"generica\":null}]}")
                                                         << QStringList{"1|||"};
    // A missing or null list means no concepts for the context. A reply of another shape is a
    // failure: a bare list, or an object where the list should be.
    QTest::newRow("no economicos") << QByteArray("{\"otros\":[]}") << QStringList{};
    QTest::newRow("economicos null") << QByteArray("{\"economicos\":null}") << QStringList{};
    QTest::newRow("id 12.0") << QByteArray("{\"economicos\":[{\"id_economico\":12.0}]}") << QStringList{"error"};
    QTest::newRow("not an object") << QByteArray("[]") << QStringList{"error"};
    QTest::newRow("economicos not a list") << QByteArray("{\"economicos\":{}}") << QStringList{"error"};
}

void TstEconomicos::readsContexto()
{
    QFETCH(QByteArray, reply);
    QFETCH(QStringList, expected);
    Fixture f;
    f.service.on("GET", kEconomicosPorContexto, FakeResponse::json(200, reply));
    const auto outcome = runTaskOutcome(f.repository.getByContexto(QStringLiteral("operativo")));
    // The one-word list "error" marks rows that must fail to decode. No real row can look like it,
    // since an item always has three bars in it.
    if (expected == QStringList{"error"}) {
        QVERIFY(errorAs<DecodeException>(outcome.error));
        return;
    }
    QVERIFY2(!outcome.error, qPrintable(errorMessage(outcome.error)));
    QStringList got;
    for (const EconomicoItem &i : *outcome.value)
        got << QStringLiteral("%1|%2|%3|%4").arg(i.idEconomico).arg(i.generica, i.especifica, i.grupo);
    QCOMPARE(got, expected);
}

void TstEconomicos::requestTexts_data()
{
    // Goes into the Fixture's settings. The rows with /api/auth and /api/auth/ expect the same
    // paths as those without, so the prefix must appear once and with a single slash.
    QTest::addColumn<QString>("baseSuffix");
    QTest::addColumn<QString>("call");
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("query");
    QTest::addColumn<QByteArray>("body");
    // An empty search is left out of the query altogether. The next row shows that any other
    // search is sent as typed: " diesel " keeps its blanks as %20.
    QTest::newRow("page without search") << "" << "list" << QByteArray("GET") << kEconomicos
                                         << "include_inactive=false&page=1&page_size=50" << QByteArray();
    QTest::newRow("search sent with its blanks") << "/api/auth" << "search" << QByteArray("GET") << kEconomicos
                                                 << "search=%20diesel%20&include_inactive=true&page=2&page_size=100"
                                                 << QByteArray();
    QTest::newRow("one concept") << "/api/auth/" << "get" << QByteArray("GET") << "/api/auth/economicos/7" << ""
                                 << QByteArray();
    // The body is compared byte by byte, so the order of the keys counts. Names are trimmed and
    // the blank group is dropped. Unlike in reading, the capital A is not folded, so
    // Administrativo goes out as operativo. The amount is a JSON number, not a text.
    QTest::newRow("create: blank group left out, Administrativo is operativo")
        << "" << "create" << QByteArray("POST") << kEconomicos << ""
        << QByteArray("{\"transaccion\":\"gasto\",\"frecuencia\":\"recurrente\",\"generica\":\"Combustible\","
                      "\"especifica\":\"Diésel\",\"monto_programado\":1500.5,\"ambito\":\"operativo\"}");
    // Fields that the caller did not set are absent from the body and not sent as null, in an
    // update as in a create.
    QTest::newRow("update: administrativo, detail trimmed, no amount")
        << "" << "update" << QByteArray("PUT") << "/api/auth/economicos/7" << ""
        << QByteArray("{\"grupo\":\"Oficina\",\"ambito\":\"administrativo\",\"detalle_auxiliar\":\"luz\"}");
    // The call in requestTexts() passes only the id, so this row also fixes the default of
    // setActive(): without a second argument it deactivates.
    QTest::newRow("deactivate") << "" << "setActive" << QByteArray("PATCH") << "/api/auth/economicos/12/status" << ""
                                << QByteArray("{\"es_activo\":false}");
    // Both parameters are trimmed, but an empty one is treated differently: a blank subtipo is
    // left out, while the next row shows that an empty origen is still sent as "origen=".
    QTest::newRow("context: origen trimmed, blank subtipo left out")
        << "" << "contexto" << QByteArray("GET") << kEconomicosPorContexto << "origen=financiero" << QByteArray();
    QTest::newRow("context: empty origen still sent") << "" << "contextoVacio" << QByteArray("GET") << kEconomicosPorContexto
                                                      << "origen=&subtipo=servicio" << QByteArray();
}

void TstEconomicos::requestTexts()
{
    QFETCH(QString, baseSuffix);
    QFETCH(QString, call);
    QFETCH(QByteArray, method);
    QFETCH(QString, path);
    QFETCH(QString, query);
    QFETCH(QByteArray, body);
    Fixture f({.baseSuffix = baseSuffix});
    const QByteArray saved = "{\"data\":" + row(7, "G", "E") + "}";
    // Each route used by the rows gets an answer, so a call sent to the wrong one of them still
    // completes and then shows up as a wrong method or path.
    f.service.on("GET", kEconomicos, FakeResponse::json(200, listOf({})));
    f.service.on("GET", economicoPath(7), FakeResponse::json(200, saved));
    f.service.on("POST", kEconomicos, FakeResponse::json(201, saved));
    f.service.on("PUT", economicoPath(7), FakeResponse::json(200, saved));
    f.service.on("PATCH", economicoStatusPath(12), FakeResponse::json(200, "{}"));
    f.service.on("GET", kEconomicosPorContexto, FakeResponse::json(200, contextoOf({})));

    // The name in the row picks the call. The last branch takes whatever is left, which is
    // contextoVacio, so a new row needs a branch of its own before it.
    std::exception_ptr error;
    if (call == QLatin1String("list"))
        error = runTaskError(f.repository.list(false, 1, 50, QString()));
    else if (call == QLatin1String("search"))
        error = runTaskError(f.repository.list(true, 2, 100, QStringLiteral(" diesel ")));
    else if (call == QLatin1String("get"))
        error = runTaskError(f.repository.getById(7));
    else if (call == QLatin1String("create"))
        error = runTaskError(f.repository.create({.ambito = QStringLiteral("Administrativo"),
                                                  .especifica = QStringLiteral(" Diésel"),
                                                  .frecuencia = QStringLiteral("recurrente"),
                                                  .generica = QStringLiteral("Combustible "),
                                                  .grupo = QStringLiteral("   "),
                                                  .montoProgramado = Decimal::fromString(u"1500.5"),
                                                  .transaccion = QStringLiteral("gasto")}));
    else if (call == QLatin1String("update"))
        error = runTaskError(f.repository.update(7, {.ambito = QStringLiteral("administrativo"),
                                                     .detalleAuxiliar = QStringLiteral(" luz "),
                                                     .grupo = QStringLiteral("Oficina")}));
    else if (call == QLatin1String("setActive"))
        error = runTaskError(f.repository.setActive(12));
    else if (call == QLatin1String("contexto"))
        error = runTaskError(f.repository.getByContexto(QStringLiteral(" financiero "), QStringLiteral("  ")));
    else
        error = runTaskError(f.repository.getByContexto(QString(), QStringLiteral("servicio")));
    QVERIFY2(!error, qPrintable(errorMessage(error)));

    // Checked before first() is used, and it also proves that a call sends nothing besides its own
    // request.
    QCOMPARE(f.service.requests().size(), 1);
    const FakeRequest &r = f.service.requests().first();
    QCOMPARE(r.method, method);
    QCOMPARE(r.path, path);
    QCOMPARE(r.query, query);
    QCOMPARE(r.body, body);
    // Token and organization must go with each kind of call, reads and writes alike, so they are
    // checked for all rows.
    QCOMPARE(r.header("authorization"), QByteArray("Bearer tok"));
    QCOMPARE(r.header("x-organization-id"), QByteArray("12"));
}

void TstEconomicos::contextoSharesOneRequest_data()
{
    QTest::addColumn<QStringList>("calls"); // "origen/subtipo" per call; "~" for no subtipo
    QTest::addColumn<QString>("query");     // of the one request
    // After trimming and folding, both calls have the same origen and subtipo, so the second finds
    // the first one's list. Only the key is folded: the request carries Operativo and Servicio
    // trimmed, with their capitals.
    QTest::newRow("letter case and blanks share a list, the first spelling is sent")
        << QStringList{" Operativo / Servicio ", "operativo/servicio"} << "origen=Operativo&subtipo=Servicio";
    QTest::newRow("no subtipo and a blank one are the same context") << QStringList{"financiero/~", "financiero/   "}
                                                                     << "origen=financiero";
}

void TstEconomicos::contextoSharesOneRequest()
{
    QFETCH(QStringList, calls);
    QFETCH(QString, query);
    Fixture f;
    f.service.on("GET", kEconomicosPorContexto, FakeResponse::json(200, contextoOf({row(1, "G", "E")})));
    for (const QString &call : calls) {
        const QString origen = call.section(QLatin1Char('/'), 0, 0);
        const QString subtipo = call.section(QLatin1Char('/'), 1);
        // A tilde stands for nullopt, because an empty or blank text after the slash is a case of
        // its own: "financiero/   " gives a subtipo of three blanks.
        const std::optional<QString> sub = subtipo == QLatin1String("~") ? std::nullopt : std::optional<QString>(subtipo);
        // The expected key is the origen part of the first call's key, a bar, and the trimmed
        // lower-case subtipo. In the first row both calls must end in |servicio; in the second row
        // nullopt and three blanks both end in a bare bar.
        QCOMPARE(EconomicosRepository::contextoCacheKey(origen, sub),
                 EconomicosRepository::contextoCacheKey(calls.first().section('/', 0, 0), std::nullopt)
                         .section(QLatin1Char('|'), 0, 0)
                     + QLatin1Char('|') + (subtipo == QLatin1String("~") ? QString() : subtipo.trimmed().toLower()));
        const QList<EconomicoItem> items = runTask(f.repository.getByContexto(origen, sub));
        QCOMPARE(items.size(), 1);
    }
    QCOMPARE(f.requestsTo("GET", kEconomicosPorContexto), 1);
    // The query is that of the call that came first; the later spelling never reaches the service.
    QCOMPARE(f.service.requests().first().query, query);
}

void TstEconomicos::contextoInFlightAndFailures()
{
    Fixture f;
    // Two callers before the answer: one request, the same list for both.
    f.service.on("GET", kEconomicosPorContexto, QList<FakeResponse>{FakeResponse::json(200, contextoOf({row(1, "G", "E")})).heldBack(),
                                                        FakeResponse::json(500, "caido"),
                                                        FakeResponse::json(200, contextoOf({row(2, "G", "E")}))});
    QSignalSpy held(&f.service, &FakeService::requestHeld);
    QList<EconomicoItem> first, second;
    // Awaits one task and stores its list through the pointer, so two calls can be under way at
    // once. first and second are declared earlier and outlive both coroutines.
    auto one = [](QCoro::Task<QList<EconomicoItem>> t, QList<EconomicoItem> *out) -> QCoro::Task<void> {
        *out = co_await std::move(t);
    };
    // QCoro tasks start running when they are created, so both calls are under way before anything
    // waits for them. The second spells the origen in capitals, which must still join the request
    // of the first.
    QCoro::Task<void> a = one(f.repository.getByContexto(QStringLiteral("operativo"), QStringLiteral("servicio")), &first);
    QCoro::Task<void> b = one(f.repository.getByContexto(QStringLiteral("OPERATIVO"), QStringLiteral("servicio")), &second);
    QVERIFY(held.wait(5000));
    // Nothing is delivered until here, so neither call could have been served from a finished
    // list.
    f.service.releaseHeld();
    runTask(std::move(a));
    runTask(std::move(b));
    QCOMPARE(f.requestsTo("GET", kEconomicosPorContexto), 1);
    QCOMPARE(first.size(), 1);
    QCOMPARE(first, second);

    // A failure is passed on and never kept.
    const std::exception_ptr failed = runTaskError(f.repository.getByContexto(QStringLiteral("financiero")));
    // financiero is a new context, so it takes the second answer, the 500, and the message repeats
    // its status and body. The same call again must go out once more and gets the third answer,
    // with id 2. That makes three requests in all.
    QCOMPARE(errorMessage(failed), QStringLiteral("Error listando económicos por contexto (500): caido"));
    QCOMPARE(runTask(f.repository.getByContexto(QStringLiteral("financiero"))).first().idEconomico, qint64(2));
    QCOMPARE(f.requestsTo("GET", kEconomicosPorContexto), 3);

    // A time-out reaches the caller as a time-out and is not kept either.
    f.service.on("GET", kEconomicosPorContexto, QList<FakeResponse>{FakeResponse::never(),
                                                        FakeResponse::json(200, contextoOf({row(3, "G", "E")}))});
    // The service never answers the next request, so only this limit ends the wait; it is kept
    // short to keep the test quick.
    f.repository.setContextoTimeout(50ms);
    const std::exception_ptr late = runTaskError(f.repository.getByContexto(QStringLiteral("ingreso")));
    QVERIFY(errorAs<TimeoutException>(late));
    // The default limit is put back first, so that the good answer is not cut off by the 50 ms.
    f.repository.setContextoTimeout(EconomicosRepository::defaultContextoTimeout);
    QCOMPARE(runTask(f.repository.getByContexto(QStringLiteral("ingreso"))).first().idEconomico, qint64(3));
    // The count goes on from 3: the request that timed out is the fourth, and the repeat is the
    // fifth.
    QCOMPARE(f.requestsTo("GET", kEconomicosPorContexto), 5);
}

// The last column tells whether the cache was dropped: 2 means the context was asked for again
// after the write, 1 that the kept list still served.
void TstEconomicos::writesEmptyContextoCache_data()
{
    QTest::addColumn<QString>("write");
    QTest::addColumn<int>("status");
    QTest::addColumn<int>("contextRequests"); // after the write and one more call
    QTest::newRow("create") << "create" << 201 << 2;
    QTest::newRow("update") << "update" << 200 << 2;
    QTest::newRow("setActive") << "setActive" << 200 << 2;
    // A refused write has changed nothing on the server, so the lists read before it still hold
    // and are not thrown away.
    QTest::newRow("a refused create keeps the lists") << "create" << 422 << 1;
    QTest::newRow("a refused deactivation keeps the lists") << "setActive" << 409 << 1;
}

void TstEconomicos::writesEmptyContextoCache()
{
    QFETCH(QString, write);
    QFETCH(int, status);
    QFETCH(int, contextRequests);
    Fixture f;
    const QByteArray saved = "{\"data\":" + row(7, "G", "E") + "}";
    f.service.on("POST", kEconomicos, FakeResponse::json(status, saved));
    f.service.on("PUT", economicoPath(7), FakeResponse::json(status, saved));
    f.service.on("PATCH", economicoStatusPath(7), FakeResponse::json(status, "{\"detail\":\"no\"}"));
    f.service.on("GET", kEconomicosPorContexto, FakeResponse::json(200, contextoOf({row(1, "G", "E")})));
    // The first call fills the cache and the second is served from it. Without this step a count
    // of 2 at the end would not prove that the write emptied it.
    runTask(f.repository.getByContexto(QStringLiteral("operativo")));
    runTask(f.repository.getByContexto(QStringLiteral("operativo")));
    QCOMPARE(f.requestsTo("GET", kEconomicosPorContexto), 1);

    std::exception_ptr error;
    if (write == QLatin1String("create"))
        error = runTaskError(f.repository.create({.ambito = QStringLiteral("operativo")}));
    else if (write == QLatin1String("update"))
        error = runTaskError(f.repository.update(7, {.ambito = QStringLiteral("operativo")}));
    else
        error = runTaskError(f.repository.setActive(7));
    // 200 and 201 must succeed, 409 and 422 must fail. The message is then checked for the
    // deactivation only, which is why its status can stand in the expected text.
    QCOMPARE(bool(error), status >= 300);
    if (error && write == QLatin1String("setActive"))
        QCOMPARE(errorMessage(error), QStringLiteral("Error cambiando estado de económico (409): {\"detail\":\"no\"}"));

    runTask(f.repository.getByContexto(QStringLiteral("operativo")));
    QCOMPARE(f.requestsTo("GET", kEconomicosPorContexto), contextRequests);
}

// A page holds up to 100 concepts, and one with fewer is the last. A full page does not tell
// whether more follow, so a catalogue of exactly 100 needs a second, empty page to end it.
void TstEconomicos::loadReadsEveryPage_data()
{
    QTest::addColumn<QList<int>>("pages"); // concepts per page served
    QTest::addColumn<int>("items");
    QTest::newRow("a full page, then an empty one") << QList<int>{100, 0} << 100;
    QTest::newRow("a short second page") << QList<int>{100, 37} << 137;
    QTest::newRow("an empty catalogue") << QList<int>{0} << 0;
    // Eleven full pages and one of 5 make 1105. The row would fail if the loading stopped at ten
    // pages.
    QTest::newRow("past ten full pages") << QList<int>{100, 100, 100, 100, 100, 100, 100, 100, 100, 100, 100, 5} << 1105;
}

void TstEconomicos::loadReadsEveryPage()
{
    QFETCH(QList<int>, pages);
    QFETCH(int, items);
    Fixture f;
    QList<FakeResponse> answers;
    int first = 1;
    // first moves on by the size of each page: with 100 and 37 the pages start at 1 and 101, and
    // the last id is 137, the same as the number of concepts.
    for (int count : pages) {
        answers << FakeResponse::json(200, pageOf(first, count));
        first += count;
    }
    f.service.onPages("GET", kEconomicos, answers);

    runTask(f.controller.refresh());

    QVERIFY2(!f.controller.error(), qPrintable(f.controller.error().value_or(QString())));
    QVERIFY(!f.controller.loading());
    QCOMPARE(f.controller.items().size(), items);
    // One refresh counts as one load, however many pages it took.
    QCOMPARE(f.controller.loadCount(), 1);
    if (items)
        QCOMPARE(f.controller.items().last().idEconomico, qint64(items)); // in answer order
    // The helper gets the number of pages served and the query pattern, with %1 for the page
    // number; an empty text means it found no difference.
    QCOMPARE(pagedRequestsMismatch(f.service.requestsTo("GET", kEconomicos), int(pages.size()),
                                   QStringLiteral("include_inactive=true&page=%1&page_size=100")),
             QString());
}

// The user sees a wording of the controller and not the server's text: the detail "token" or the
// body "boom" must not appear in the error.
void TstEconomicos::loadFailureWording_data()
{
    QTest::addColumn<FakeResponse>("failing"); // the answer to page 3
    QTest::addColumn<QString>("error");
    QTest::newRow("401 on page 3") << FakeResponse::json(401, "{\"detail\":\"token\"}")
                                   << "Sesión inválida. Vuelve a iniciar sesión.";
    QTest::newRow("500") << FakeResponse::json(500, "boom") << "Error del servidor al cargar económicos.";
    // The status is 502, yet the wording is the one for a 500, which the row ties to the text in
    // the body.
    QTest::newRow("internal server error in a body") << FakeResponse::json(502, "Internal Server Error")
                                                     << "Error del servidor al cargar económicos.";
    QTest::newRow("404") << FakeResponse::json(404, "{}") << "No se pudo cargar económicos (endpoint no encontrado).";
    // An answer of 200 can fail as well. Wrong shapes, a bad id and a page that does not arrive
    // all end in the general wording.
    QTest::newRow("a page that is no object") << FakeResponse::json(200, "[]") << "No se pudo cargar económicos.";
    QTest::newRow("a page without items") << FakeResponse::json(200, "{\"data\":[]}") << "No se pudo cargar económicos.";
    QTest::newRow("an id 12.0") << FakeResponse::json(200, "{\"items\":[{\"id_economico\":12.0}]}")
                                << "No se pudo cargar económicos.";
    QTest::newRow("a page that never comes") << FakeResponse::never() << "No se pudo cargar económicos.";
}

void TstEconomicos::loadFailureWording()
{
    QFETCH(FakeResponse, failing);
    QFETCH(QString, error);
    Fixture f;
    // A first good load gives the controller a catalogue that the failing one could spoil.
    f.service.on("GET", kEconomicos, FakeResponse::json(200, listOf({row(1, "Antes", "E")})));
    runTask(f.controller.refresh());
    QCOMPARE(f.controller.items().size(), 1);

    // Clears the count, so the number of requests checked below belongs to the failing load alone.
    f.service.clearRequests();
    f.service.onPages("GET", kEconomicos, QList<FakeResponse>{FakeResponse::json(200, pageOf(1, 100)),
                                                         FakeResponse::json(200, pageOf(101, 100)), failing});
    // Only the page that never comes gets a short limit.
    if (failing.hang)
        f.repository.setTimeout(300ms);
    // Created after the first load, so that only the signals of the second are counted.
    QSignalSpy notified(&f.controller, &EconomicosController::changed);
    // Forced, because the clock has not moved since the first load and a plain refresh would be
    // skipped.
    runTask(f.controller.refresh(true));

    QCOMPARE(f.controller.error().value_or(QString()), error);
    QVERIFY(!f.controller.loading());
    QCOMPARE(displayNames(f.controller.items()), QStringList{"Antes · E"}); // the previous catalogue stays
    // Pages 1 and 2 brought 200 concepts before the failure, but none is shown and the load is not
    // counted: the catalogue is replaced as a whole or not at all.
    QCOMPARE(f.controller.loadCount(), 1);
    // Page 3 failed; pages past it may have gone out (and were aborted).
    QVERIFY(f.requestsTo("GET", kEconomicos) >= 3 && f.requestsTo("GET", kEconomicos) <= 2 + pagesInFlight);
    QCOMPARE(notified.size(), 2); // loading, then done
}

void TstEconomicos::refreshThrottleAndForce()
{
    Fixture f;
    f.service.on("GET", kEconomicos, FakeResponse::json(200, listOf({row(1, "G", "E")})));
    runTask(f.controller.refresh());
    QCOMPARE(f.requestsTo("GET", kEconomicos), 1);
    // The fixture's clock moves only by hand, so the test does not depend on real time. 200 ms
    // after a load, a plain refresh must send no request and no signal.
    f.clock.advanceMs(200);
    QSignalSpy notified(&f.controller, &EconomicosController::changed);
    runTask(f.controller.refresh());
    QCOMPARE(f.requestsTo("GET", kEconomicos), 1);
    QCOMPARE(notified.size(), 0);
    runTask(f.controller.refresh(true));
    QCOMPARE(f.requestsTo("GET", kEconomicos), 2);
    // The forced load counts as the latest one, and 500 ms after it a plain refresh goes through
    // again. The third load confirms that all three were completed.
    f.clock.advanceMs(500);
    runTask(f.controller.refresh());
    QCOMPARE(f.requestsTo("GET", kEconomicos), 3);
    QCOMPARE(f.controller.loadCount(), 3);
}

void TstEconomicos::filters_data()
{
    QTest::addColumn<QString>("search");
    QTest::addColumn<int>("frecuencia");
    QTest::addColumn<int>("ambito");
    QTest::addColumn<int>("transaccion");
    QTest::addColumn<QString>("grupo");
    QTest::addColumn<QStringList>("expected");
    // 0 is cast to each of the three filter enums in filters() and must be the value that filters
    // nothing in all of them.
    const int todos = 0;
    // Letter case is folded for sorting but accents are not, so Diesel comes before DIÉSEL. The
    // inactive Diésel, number 6, is in no list of this table.
    QTest::newRow("every active concept, by folded name")
        << "" << todos << todos << todos << "" << QStringList{"Agua · Mesa", "Combustible · Diesel", "Combustible · DIÉSEL", "Luz", "Peajes"};
    QTest::newRow("search folds case, not accents") << "diésel" << todos << todos << todos << "" << QStringList{"Combustible · DIÉSEL"};
    // The word stands only in the frequency of Luz, which is part of its path and not of its name,
    // so the search must look at the path as well.
    QTest::newRow("search in the path") << "mensual" << todos << todos << todos << "" << QStringList{"Luz"};
    // "Eventual mensual" counts as eventual because it contains the word. In the next row the
    // concepts without any frequency count as recurring.
    QTest::newRow("eventual, its frequency containing the word")
        << "" << int(EconomicosListaFrecuenciaFiltro::eventual) << todos << todos << "" << QStringList{"Luz"};
    QTest::newRow("recurring takes the empty frequency") << "" << int(EconomicosListaFrecuenciaFiltro::recurrente) << todos << todos
                                                         << "" << QStringList{"Agua · Mesa", "Combustible · Diesel", "Combustible · DIÉSEL", "Peajes"};
    QTest::newRow("operation hides the administrative") << "" << todos << int(EconomicosListaAmbitoFiltro::operacion) << todos << ""
                                                        << QStringList{"Combustible · Diesel", "Combustible · DIÉSEL", "Peajes"};
    QTest::newRow("administration") << "" << todos << int(EconomicosListaAmbitoFiltro::administracion) << todos << ""
                                    << QStringList{"Agua · Mesa", "Luz"};
    // Blanks and letter case are ignored but the word must be whole: " Gasto " matches and
    // "gastos" does not, so Combustible · Diesel is missing here.
    QTest::newRow("expense only, exact") << "" << todos << todos << int(EconomicosListaTransaccionFiltro::gasto) << ""
                                         << QStringList{"Combustible · DIÉSEL", "Luz"};
    QTest::newRow("income") << "" << todos << todos << int(EconomicosListaTransaccionFiltro::ingreso) << ""
                            << QStringList{"Agua · Mesa"};
    // The record's group is " Flota ", so it is compared trimmed; "flota" is another group. Number
    // 6 is also in Flota but inactive.
    QTest::newRow("group, letter case counts") << "" << todos << todos << todos << "Flota" << QStringList{"Combustible · DIÉSEL"};
}

void TstEconomicos::filters()
{
    QFETCH(QString, search);
    QFETCH(int, frecuencia);
    QFETCH(int, ambito);
    QFETCH(int, transaccion);
    QFETCH(QString, grupo);
    QFETCH(QStringList, expected);
    Fixture f;
    f.service.on("GET", kEconomicos,
                 FakeResponse::json(200, listOf({row(1, "Combustible", "DIÉSEL", "\"transaccion\":\" Gasto \",\"grupo\":\" Flota \""),
                                                 row(2, "Combustible", "Diesel", "\"transaccion\":\"gastos\",\"grupo\":\"flota\""),
                                                 "{\"id_economico\":3,\"grupo\":\"Peajes\"}",
                                                 "{\"id_economico\":4,\"transaccion\":\"gasto\",\"grupo\":\"Luz\",\"ambito\":\"administrativo\","
                                                 "\"frecuencia\":\"Eventual mensual\"}",
                                                 row(5, "Agua", "Mesa", "\"transaccion\":\"ingreso\",\"ambito\":\"administrativo\""),
                                                 row(6, "Combustible", "Diésel", "\"es_activo\":false,\"grupo\":\"Flota\"")})));
    runTask(f.controller.refresh());
    // The group goes last for a reason: a change to one of the list filters clears the cascade, so
    // a group set earlier would be lost in a row that sets both.
    f.controller.setSearch(search);
    f.controller.setFiltroFrecuenciaYReset(EconomicosListaFrecuenciaFiltro(frecuencia));
    f.controller.setFiltroAmbitoYReset(EconomicosListaAmbitoFiltro(ambito));
    f.controller.setFiltroTransaccion(EconomicosListaTransaccionFiltro(transaccion));
    f.controller.setFiltroGrupo(grupo);
    QCOMPARE(displayNames(f.controller.activeFiltered()), expected);
    // Filtering works on a view: the catalogue keeps all six concepts, the inactive one included.
    QCOMPARE(f.controller.items().size(), 6);
}

void TstEconomicos::cascade_data()
{
    QTest::addColumn<QString>("grupo");
    QTest::addColumn<QString>("generica");
    QTest::addColumn<QString>("especifica");
    // After the three setters: the filters, then the option lists.
    QTest::addColumn<QStringList>("filters");
    QTest::addColumn<QStringList>("grupos");
    QTest::addColumn<QStringList>("genericas");
    QTest::addColumn<QStringList>("especificas");
    // The same list is expected in every row, since the groups on offer are not narrowed by any
    // choice. Flota and flota fold to the same key but stay two options, and Ñandú comes after
    // Zona because accents are not folded.
    const QStringList allGrupos{"alquiler", "Flota", "flota", "Zona", "Ñandú"};
    QTest::newRow("nothing chosen: options sorted by folded key, letter case kept apart")
        << "" << "" << "" << QStringList{"null", "null", "null"} << allGrupos
        << QStringList{"Combustible", "Llantas", "Oficina"} << QStringList{"Aro", "Diésel", "Papel", "Radial"};
    // Papel occurs in one active record only, number 3, so its group and generic are filled in.
    // Both the typed text and the record's " Zona " are trimmed.
    QTest::newRow("a specific under one generic and one group fills both")
        << "" << "" << " Papel " << QStringList{"'Zona'", "'Oficina'", "'Papel'"} << allGrupos << QStringList{"Oficina"}
        << QStringList{"Papel"};
    // Aro occurs in records 4 and 5, both in alquiler but under Combustible and Llantas. The group
    // is the only one possible and is filled in; the generic has two candidates and stays open.
    QTest::newRow("a specific under two generics fills only the unique group")
        << "" << "" << "Aro" << QStringList{"'alquiler'", "null", "'Aro'"} << allGrupos << QStringList{"Combustible", "Llantas"}
        << QStringList{"Aro"};
    // Diésel occurs in records 1 and 2. Their groups differ in letter case only, and that is
    // enough to make two, so nothing is filled in and no list is narrowed.
    QTest::newRow("a specific under two groups and two generics fills nothing")
        << "" << "" << "Diésel" << QStringList{"null", "null", "'Diésel'"} << allGrupos
        << QStringList{"Combustible", "Llantas", "Oficina"} << QStringList{"Aro", "Diésel", "Papel", "Radial"};
    // Record 2 is in flota, not Flota, so Llantas is not offered.
    QTest::newRow("a group narrows generics and specifics") << "Flota" << "" << "" << QStringList{"'Flota'", "null", "null"}
                                                            << allGrupos << QStringList{"Combustible"} << QStringList{"Diésel"};
    // Papel stands only under Oficina, so it fills no group, and the chosen Llantas is not
    // replaced. It stays as the filter although the list of specifics, taken from Llantas, does
    // not offer it.
    QTest::newRow("a generic narrows specifics; a specific not under it fills nothing")
        << "" << "Llantas" << "Papel" << QStringList{"null", "'Llantas'", "'Papel'"} << allGrupos << QStringList{"Combustible", "Llantas", "Oficina"}
        << QStringList{"Aro", "Diésel", "Radial"};
}

void TstEconomicos::cascade()
{
    QFETCH(QString, grupo);
    QFETCH(QString, generica);
    QFETCH(QString, especifica);
    QFETCH(QStringList, filters);
    QFETCH(QStringList, grupos);
    QFETCH(QStringList, genericas);
    QFETCH(QStringList, especificas);
    Fixture f;
    f.service.on("GET", kEconomicos,
                 FakeResponse::json(200, listOf({row(1, "Combustible", "Diésel", "\"grupo\":\"Flota\""),
                                                 row(2, "Llantas", "Diésel", "\"grupo\":\"flota\""),
                                                 row(3, "Oficina", "Papel", "\"grupo\":\" Zona \""),
                                                 row(4, "Combustible", "Aro", "\"grupo\":\"alquiler\""),
                                                 row(5, "Llantas", "Aro", "\"grupo\":\"alquiler\""),
                                                 row(6, "Llantas", "Radial", "\"grupo\":\"Ñandú\""),
                                                 row(7, "Inactiva", "Nada", "\"grupo\":\"Oculto\",\"es_activo\":0")})));
    runTask(f.controller.refresh());
    // The setters run from the top level down, because choosing a specific fills in the levels
    // above it. An empty text means no choice, which opt() shows as null.
    f.controller.setFiltroGrupo(grupo);
    f.controller.setFiltroGenerica(generica);
    f.controller.setFiltroEspecifica(especifica);
    QCOMPARE((QStringList{opt(f.controller.filtroGrupo()), opt(f.controller.filtroGenerica()),
                          opt(f.controller.filtroEspecifica())}),
             filters);
    QCOMPARE(f.controller.gruposDisponibles(), grupos);
    QCOMPARE(f.controller.genericasDisponibles(), genericas);
    QCOMPARE(f.controller.especificasDisponibles(), especificas);

    // The same group with blanks around it changes nothing and tells nobody.
    QSignalSpy notified(&f.controller, &EconomicosController::changed);
    // With no group chosen this passes three blanks, which must count as no choice and not as a
    // group with a blank name.
    f.controller.setFiltroGrupo(QStringLiteral("  ") + f.controller.filtroGrupo().value_or(QString()) + QStringLiteral(" "));
    QCOMPARE(notified.size(), 0);
    // A list filter that changes clears the cascade; an equal one does nothing.
    f.controller.setFiltroAmbitoYReset(EconomicosListaAmbitoFiltro::todos);
    QCOMPARE(notified.size(), 0);
    // No cascade value is passed here, yet the change of the transaction alone must clear all
    // three of them, with one signal for the whole step.
    f.controller.setFiltroTransaccion(EconomicosListaTransaccionFiltro::gasto);
    QCOMPARE(notified.size(), 1);
    QVERIFY(!f.controller.filtroGrupo() && !f.controller.filtroGenerica() && !f.controller.filtroEspecifica());
    // Clearing signals each time, even when the second call has nothing left to clear: one signal
    // from above and two from here make 3.
    f.controller.clearFiltros();
    f.controller.clearFiltros();
    QCOMPARE(notified.size(), 3);
    QCOMPARE(f.controller.filtroTransaccion(), EconomicosListaTransaccionFiltro::todos);
}

void TstEconomicos::localUpkeepAfterWrites()
{
    Fixture f;
    f.service.on("GET", kEconomicos, FakeResponse::json(200, listOf({row(1, "A", "E"), row(2, "B", "E")})));
    runTask(f.controller.refresh());
    QCOMPARE(f.controller.loadCount(), 1);

    // A create: the concept comes first at once, then one forced reload that is awaited.
    f.service.on("POST", kEconomicos, FakeResponse::json(201, "{\"data\":" + row(9, "Nuevo", "E") + "}"));
    f.service.on("GET", kEconomicos, FakeResponse::json(200, listOf({row(1, "A", "E")})).heldBack());
    QSignalSpy held(&f.service, &FakeService::requestHeld);
    bool created = false;
    // Runs the create in the background and sets the flag when it has finished, so the test can
    // tell that the create is still waiting for its reload. The controller and the flag go in as
    // parameters, since a coroutine keeps those in its own frame.
    auto creating = [](EconomicosController *c, bool *done) -> QCoro::Task<void> {
        co_await c->createEconomico({.ambito = QStringLiteral("operativo"), .generica = QStringLiteral(" Nuevo ")});
        *done = true;
    }(&f.controller, &created);
    QVERIFY(held.wait(5000));
    // The reload has reached the service but has no answer yet, so this order can only come from
    // the local insert made after the POST was accepted.
    QCOMPARE(displayNames(f.controller.items()), (QStringList{"Nuevo · E", "A · E", "B · E"}));
    // The local insert counts as a load of its own: 1 from the refresh, 2 after the insert, 3 once
    // the reload has arrived.
    QCOMPARE(f.controller.loadCount(), 2);
    QVERIFY(!created);
    QCOMPARE(f.service.requestsTo("POST", kEconomicos).first().body, QByteArray("{\"generica\":\"Nuevo\",\"ambito\":\"operativo\"}"));
    f.service.releaseHeld();
    runTask(std::move(creating));
    QVERIFY(created);
    // The reload replaces the whole list. The answer holds only A, so the new concept and B both
    // go, which shows that local changes last only until the server's list comes.
    QCOMPARE(displayNames(f.controller.items()), QStringList{"A · E"});
    QCOMPARE(f.controller.loadCount(), 3);

    // An update replaces the concept where it stands.
    f.service.on("GET", kEconomicos, FakeResponse::json(200, listOf({row(1, "A", "E"), row(2, "B", "E")})));
    // Brings back A and B, so that the update below has a neighbour against which its place can be
    // seen.
    runTask(f.controller.refresh(true));
    f.service.on("PUT", economicoPath(1), FakeResponse::json(200, "{\"data\":" + row(1, "Z", "E") + "}"));
    f.service.on("GET", kEconomicos, FakeResponse::json(200, listOf({row(1, "Z", "E"), row(2, "B", "E")})).heldBack());
    // Not awaited yet: the task runs until its reload is held back, and the renamed concept must
    // already stand first, where A was.
    auto updating = f.controller.updateEconomico(1, {.ambito = QStringLiteral("operativo")});
    QVERIFY(held.wait(5000));
    QCOMPARE(displayNames(f.controller.items()), (QStringList{"Z · E", "B · E"}));
    f.service.releaseHeld();
    runTask(std::move(updating));

    // A refused write changes nothing and reloads nothing.
    const int loads = f.requestsTo("GET", kEconomicos);
    // Both counts are taken before the refused write, so the checks below do not depend on how
    // many loads came earlier.
    const int count = f.controller.loadCount();
    f.service.on("PUT", economicoPath(2), FakeResponse::json(409, "{\"detail\":\"repetido\"}"));
    QCOMPARE(errorMessage(runTaskError(f.controller.updateEconomico(2, {.ambito = QStringLiteral("operativo")}))),
             QStringLiteral("Error actualizando económico (409): {\"detail\":\"repetido\"}"));
    QCOMPARE(f.controller.loadCount(), count);
    QCOMPARE(f.requestsTo("GET", kEconomicos), loads);

    // A deactivation, then one awaited reload; a refused one reloads nothing.
    f.service.on("PATCH", economicoStatusPath(2), QList<FakeResponse>{FakeResponse::json(200, "{}"),
                                                                               FakeResponse::json(500, "x")});
    f.service.on("GET", kEconomicos, FakeResponse::json(200, listOf({row(1, "Z", "E")})));
    // The awaited task ends after the reload, so the list can be checked at once: B is gone
    // because the new answer no longer has it.
    runTask(f.controller.setActiveEconomico(2));
    QCOMPARE(f.requestsTo("GET", kEconomicos), loads + 1);
    QCOMPARE(displayNames(f.controller.items()), QStringList{"Z · E"});
    // This takes the second answer, the 500. The error must reach the caller, and the count of
    // requests stays where the successful deactivation left it.
    QVERIFY(runTaskError(f.controller.setActiveEconomico(2)));
    QCOMPARE(f.requestsTo("GET", kEconomicos), loads + 1);
}

KORVAN_TEST_MAIN(TstEconomicos)

} // namespace tst_economicos

#include "tst_economicos.moc"
