/*
 * Drives the fletes controller, through its repository and client, against a fake service, and
 * checks the requests sent, the list held afterwards and the exact error texts. A test that talks
 * to the service builds a Fixture, scripts replies by method and path, runs a controller task to
 * its end, then reads the controller's state and the recorded requests. Replies have to be in
 * place before the task that needs them runs. Some writes finish before the list reload they
 * start, so those checks poll for the reload instead of reading the count once. The data slots
 * hold the input and expected output of the table-driven tests.
 */
#include "core/time/clock.h"
#include "fake_service.h"
#include "features/modules/fletes/controllers/fletes_controller.h"
#include "features/modules/fletes/repositories/fletes_repository.h"
#include "register_test_support.h"
#include "routes/fletes_routes.h"
#include "task_runner.h"

#include <QJsonDocument>
#include <QSignalSpy>
#include <QTest>
#include "test_main.h"

#include <memory>

namespace tst_fletes {

using namespace test_routes;
using namespace std::chrono_literals;
using namespace test_support;

namespace {

// Builds one service row as raw JSON, so that tests can also write malformed values. Passing more
// replaces the default text, so a row that must stay active has to repeat es_activo: rate(1) gives
// {"id_flete":1,"es_activo":true}, while rate(3, "\"monto_base\":100") carries no es_activo at
// all.
QByteArray rate(qint64 id, const QByteArray &more = "\"es_activo\":true")
{
    return "{\"id_flete\":" + QByteArray::number(id) + (more.isEmpty() ? "" : "," + more) + "}";
}

// Answers the token provider gives, one per ask; the last one repeats.
struct TokenScript
{
    // Must hold at least one entry, because the provider reads the last one again when the script
    // runs out. The default single "tok" therefore answers any number of asks.
    QStringList answers{QStringLiteral("tok")};
    int asks = 0;
};

// The login's token as the test scripts it: one answer a call, the last one
// again once they run out.
struct ScriptedToken
{
    // The returned function holds its own shared reference to the script, so a test can replace
    // the answers or read the count after the client was built with it.
    TokenProvider provider() const
    {
        return [script = tokens] {
            // Stops the index at the last answer: with {"", "   "} ask 0 reads entry 0, and asks
            // 1, 2 and later read entry 1.
            const int at = std::min<int>(script->asks, int(script->answers.size()) - 1);
            ++script->asks;
            const QString answer = script->answers.at(at);
            // The answer goes in as a parameter, not a capture, because a coroutine copies its
            // parameters into its own frame. A capture would live in this temporary lambda, which
            // is gone before a suspended task resumes.
            return [](QString t) -> QCoro::Task<QString> { co_return t; }(answer);
        };
    }

    std::shared_ptr<TokenScript> tokens = std::make_shared<TokenScript>();
};

// One controller over a repository over a client, talking to the fake service.
struct Fixture : ScriptedToken, RegisterFixture<FletesApi, FletesRepository, FletesController>
{
    // ScriptedToken is the first base, so tokens exists by the time provider() is called to build
    // the second one; swapping the bases would read the pointer before it is initialised. The
    // organization id is padded with blanks on purpose: readsEveryPage expects the header to carry
    // a bare 12.
    explicit Fixture(std::optional<std::chrono::milliseconds> timeout = std::nullopt)
        : RegisterFixture({.timeout = timeout, .token = provider(), .orgId = [] { return QStringLiteral(" 12 "); }}, 1ms)
    {
    }

    // Reduces the controller's list to its ids in the order held, so one comparison covers
    // content, order and duplicates.
    QList<qint64> ids() const
    {
        QList<qint64> out;
        for (const Flete &f : controller.items())
            out << f.idFlete;
        return out;
    }
};

// With its defaults this passes the checks made before sending, so a test changes just the
// argument it wants refused. The two place texts are untidy on purpose: createChecksBeforeSending
// expects the first upper-cased with its blanks collapsed, and the blank second one sent as null.
FleteNuevo nuevo(Decimal monto = Decimal::fromInteger(350), QString tipo = QStringLiteral("viaje"),
                 QString moneda = QStringLiteral("PEN"))
{
    FleteNuevo n;
    n.idCliente = 7;
    n.idUbigeoOrigen = 1501;
    n.idUbigeoDestino = 1201;
    n.lugarOrigenDetalle = QStringLiteral("  av. los   olivos 123 ");
    n.lugarDestinoDetalle = QStringLiteral("   ");
    n.tipoTarifa = tipo;
    n.montoBase = monto;
    n.moneda = moneda;
    return n;
}

// For literals known to be valid decimals: the parse result is dereferenced directly, so the text
// has to parse.
Decimal money(const char *text)
{
    return *Decimal::fromString(QString::fromLatin1(text));
}

} // namespace

// Qt Test runs each private slot as a test and first calls the slot with the same name plus _data,
// when there is one, to fill its rows. The class has no fields, so nothing passes from one case to
// the next. Q_OBJECT in a .cpp file is why the generated .moc is included at the end.
class TstFletes : public QObject
{
    Q_OBJECT
private slots:
    void readsRecords_data();
    void readsRecords();
    void badRowFailsTheLoadAndKeepsTheList_data();
    void badRowFailsTheLoadAndKeepsTheList();
    void readsEveryPage();
    void tokenWait_data();
    void tokenWait();
    void createReplies_data();
    void createReplies();
    void createChecksBeforeSending_data();
    void createChecksBeforeSending();
    void updateAndReprice();
    void repriceFailures_data();
    void repriceFailures();
    void deactivateThenReloads();
    void mergeOrder();
    void ensureForCliente();
    void filtering_data();
    void filtering();
    void listTimeout();
};

// The expected search text has three parts joined by blanks: the raw type, its label and a
// category word. For a known type this reads "viaje Por viaje Viaje".
void TstFletes::readsRecords_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QString>("tipo");
    QTest::addColumn<QString>("moneda");
    QTest::addColumn<QString>("monto");
    QTest::addColumn<QString>("displayName");
    QTest::addColumn<QString>("searchText");
    // A row with nothing but an id still reads: the type falls back to viaje, the currency to PEN,
    // the amount to 0.00, and the name is built from the id.
    QTest::newRow("defaults") << QByteArray("{\"id_flete\":12}") << "viaje" << "PEN" << "0.00" << "Flete 12"
                              << "viaje Por viaje Viaje";
    // Id and amount may arrive as text as well as numbers. A description, when given, is the
    // display name.
    QTest::newRow("amount as text, description")
        << QByteArray("{\"id_flete\":\"12\",\"monto_base\":\"350.50\",\"descripcion_ruta\":\"Ruta norte\","
                      "\"tipo_tarifa\":\"tonelada\",\"moneda\":\"USD\"}")
        << "tonelada" << "USD" << "350.50" << "Ruta norte" << "tonelada Por tonelada Tonelada";
    // Without a description the name is built from both ends, each written as department -
    // province - district.
    QTest::newRow("both ends named")
        << QByteArray("{\"id_flete\":3,\"monto_base\":420,\"origen_departamento\":\"LIMA\",\"origen_provincia\":\"LIMA\","
                      "\"origen_distrito\":\"ATE\",\"destino_departamento\":\"JUNIN\",\"destino_provincia\":\"HUANCAYO\","
                      "\"destino_distrito\":\"EL TAMBO\"}")
        << "viaje" << "PEN" << "420.00" << "LIMA - LIMA - ATE → JUNIN - HUANCAYO - EL TAMBO" << "viaje Por viaje Viaje";
    // One department is not enough for a route name, and an empty province counts for nothing, so
    // the name falls back to the id.
    QTest::newRow("only the origin department")
        << QByteArray("{\"id_flete\":12,\"origen_departamento\":\"LIMA\",\"destino_provincia\":\"\"}") << "viaje" << "PEN"
        << "0.00" << "Flete 12" << "viaje Por viaje Viaje";
    // An unknown type is kept as received; it stands in for its own label, and only the category
    // word becomes Otro.
    QTest::newRow("unknown type searches as Otro") << QByteArray("{\"id_flete\":4,\"tipo_tarifa\":\"flete\"}") << "flete"
                                                   << "PEN" << "0.00" << "Flete 4" << "flete flete Otro";
    // Defaults apply to absent fields, not to empty ones: the empty type stays empty, which leaves
    // two blanks before Otro, and the blank description is used as the name unchanged.
    QTest::newRow("blank description still names it")
        << QByteArray("{\"id_flete\":5,\"descripcion_ruta\":\"  \",\"tipo_tarifa\":\"\"}") << "" << "PEN" << "0.00" << "  "
        << "  Otro";
}

// Parses the row directly, with no service or controller, so a failure here points at the record
// itself.
void TstFletes::readsRecords()
{
    QFETCH(QByteArray, json);
    QFETCH(QString, tipo);
    QFETCH(QString, moneda);
    QFETCH(QString, monto);
    QFETCH(QString, displayName);
    QFETCH(QString, searchText);
    const Flete f = Flete::fromJson(QJsonDocument::fromJson(json).object());
    QCOMPARE(f.tipoTarifa, tipo);
    QCOMPARE(f.moneda, moneda);
    QCOMPARE(f.montoBase.toString(), monto);
    QCOMPARE(f.displayName(), displayName);
    QCOMPARE(f.tipoTarifaSearchText(), searchText);
}

// Each row is valid JSON with one unreadable value. Numeric text is accepted elsewhere, as in "12"
// or "350.50", so these mark where that tolerance ends: no letters, no decimal part in an id, no
// exponent in an amount.
void TstFletes::badRowFailsTheLoadAndKeepsTheList_data()
{
    QTest::addColumn<QByteArray>("row");
    QTest::newRow("amount abc") << rate(2, "\"monto_base\":\"abc\"");
    QTest::newRow("id 12.0") << QByteArray("{\"id_flete\":\"12.0\"}");
    QTest::newRow("customer id with a letter") << rate(2, "\"id_cliente\":\"7a\"");
    QTest::newRow("amount with an exponent") << rate(2, "\"monto_base\":\"1e3\"");
}

void TstFletes::badRowFailsTheLoadAndKeepsTheList()
{
    QFETCH(QByteArray, row);
    Fixture f;
    // The two replies are used in order, one per load. The second pairs a good row 3 with the bad
    // one, which shows that a single bad row discards the whole reply.
    f.service.on("GET", kFletes,
                 QList<FakeResponse>{FakeResponse::json(200, listOf({rate(1)})), FakeResponse::json(200, listOf({rate(3), row}))});
    runTask(f.controller.refresh());
    QCOMPARE(f.ids(), QList<qint64>{1});
    // The argument forces a new load although a list is already held.
    runTask(f.controller.refresh(true));
    QVERIFY(f.controller.error());
    QVERIFY(f.controller.error()->startsWith(QStringLiteral("Exception: ")));
    QVERIFY(!f.controller.loading());
    // Neither row 3 nor a partial list got in; what was loaded before the failure is still there.
    QCOMPARE(f.ids(), QList<qint64>{1});
}

void TstFletes::readsEveryPage()
{
    Fixture f;
    QList<QByteArray> full;
    // Fifty rows fill a page exactly (page_size=50), so the loader can't tell from page 1 alone
    // that the list goes on or ends and has to look at page 2.
    for (int id = 1; id <= 50; ++id)
        full << rate(id);
    f.service.on("GET", kFletes, [&full](const FakeRequest &r) {
        // The short second page marks the end: 50 + 2 = 52 rows. Other page numbers get the full
        // page again, so rows taken from beyond the end would show up in the count.
        if (r.query.contains(QLatin1String("page=2")))
            return FakeResponse::json(200, listOf({rate(51), rate(52)}));
        return FakeResponse::json(200, listOf(full));
    });
    runTask(f.controller.refresh());
    QVERIFY(!f.controller.error());
    QCOMPARE(f.controller.items().size(), 52);
    QList<FakeRequest> sent = f.service.requestsTo("GET", kFletes);
    // An empty text means that the requests match the pattern, with %1 standing for the page
    // number; otherwise the text says what differs.
    QCOMPARE(pagedRequestsMismatch(sent, 2, QStringLiteral("page=%1&page_size=50")), QString());
    QCOMPARE(sent.at(0).header("authorization"), QByteArray("Bearer tok"));
    QCOMPARE(sent.at(0).header("x-organization-id"), QByteArray("12"));
    QCOMPARE(sent.at(0).header("content-type"), QByteArray("application/json"));

    // One customer's rates: the same paging, narrowed first. A page of the
    // whole list that was aborted past its end may still reach the service
    // after this point, so only the narrowed requests are looked at.
    runTask(f.controller.ensureForCliente(7));
    QList<FakeRequest> narrowed;
    for (const FakeRequest &request : f.service.requestsTo("GET", kFletes))
        if (request.query.startsWith(QLatin1String("id_cliente=")))
            narrowed << request;
    QCOMPARE(pagedRequestsMismatch(narrowed, 2, QStringLiteral("id_cliente=7&page=%1&page_size=50")), QString());
}

// The asks column is the number of times the token is asked for before the POST goes out, or in
// total when nothing is sent.
void TstFletes::tokenWait_data()
{
    QTest::addColumn<QStringList>("answers");
    QTest::addColumn<int>("asks");
    QTest::addColumn<bool>("sent");
    QTest::newRow("third answer, trimmed") << QStringList{"", "", "  tok  "} << 3 << true;
    // The eighth ask is the last one, so a token that arrives exactly then still counts; the next
    // row shows the write given up after eight blanks.
    QTest::newRow("eighth answer") << QStringList{"", "", "", "", "", "", "", "tok"} << 8 << true;
    // An answer made of blanks counts as no token. The last entry repeats, so two entries are
    // enough for eight asks.
    QTest::newRow("blanks eight times") << QStringList{"", "   "} << 8 << false;
}

void TstFletes::tokenWait()
{
    QFETCH(QStringList, answers);
    QFETCH(int, asks);
    QFETCH(bool, sent);
    Fixture f;
    // Replaced before the first request, and seen by the client because the provider shares this
    // script.
    f.tokens->answers = answers;
    f.service.on("GET", kFletes, FakeResponse::json(200, listOf({rate(1)})));
    int asksBeforeSending = -1;
    f.service.on("POST", kFletes, [&](const FakeRequest &) {
        // Taken while the POST is being answered, because the reload that follows a successful
        // create may ask for the token again and raise the count.
        asksBeforeSending = f.tokens->asks;
        return FakeResponse::json(201, "{\"ok\":true,\"id_flete\":31}");
    });
    // Gives back the exception the task ended with, or null when it succeeded, so that a refused
    // write can be examined without ending the test.
    const std::exception_ptr error = runTaskError(f.controller.createFlete(nuevo()));
    QCOMPARE(sent ? asksBeforeSending : f.tokens->asks, asks);
    const QList<FakeRequest> posts = f.service.requestsTo("POST", kFletes);
    if (!sent) {
        QCOMPARE(errorMessage(error), QStringLiteral("Sesión no válida: Token de acceso no encontrado."));
        QCOMPARE(describeException(error), QStringLiteral("Exception: Sesión no válida: Token de acceso no encontrado."));
        // Without a token nothing leaves the client, not even a reload of the list.
        QVERIFY(f.service.requests().isEmpty());
        return;
    }
    QVERIFY(!error);
    QCOMPARE(posts.size(), 1);
    QCOMPARE(posts.at(0).header("authorization"), QByteArray("Bearer tok"));
}

void TstFletes::createReplies_data()
{
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("error");    // empty: success
    QTest::addColumn<qint64>("duplicateOf"); // 0: not a duplicate
    QTest::addColumn<QString>("duplicateMessage");
    // Sent for both a POST and a PUT below: the same body is a duplicate when creating and a plain
    // failure when updating.
    const QByteArray detailObject =
        "{\"detail\":{\"codigo\":\"FLETE_DUPLICADO\",\"id_flete_existente\":\"15\",\"message\":\"Ya existe\"}}";
    QTest::newRow("created, id as text") << QByteArray("POST") << 201 << QByteArray("{\"ok\":true,\"id_flete\":\"31\"}") << ""
                                         << qint64(0) << "";
    QTest::newRow("duplicate in a detail object") << QByteArray("POST") << 422 << detailObject << "" << qint64(15)
                                                  << "Ya existe";
    // Here detail is a string that itself contains JSON, so it has to be parsed a second time to
    // reach the code and the id.
    QTest::newRow("duplicate in a detail text")
        << QByteArray("POST") << 422
        << QByteArray("{\"detail\":\"{\\\"codigo\\\":\\\"FLETE_DUPLICADO\\\",\\\"id_flete_existente\\\":15,"
                      "\\\"message\\\":\\\"Ya existe\\\"}\"}")
        << "" << qint64(15) << "Ya existe";
    QTest::newRow("duplicate at the top level")
        << QByteArray("POST") << 422 << QByteArray("{\"codigo\":\"FLETE_DUPLICADO\",\"id_flete_existente\": 15}") << ""
        << qint64(15) << "";
    // The body doesn't parse as JSON, yet the code word and the id after its key are still found
    // in the raw text. No message can be read this way, so it stays empty.
    QTest::newRow("duplicate in a body that is not JSON")
        << QByteArray("POST") << 422 << QByteArray("FLETE_DUPLICADO \"id_flete_existente\":9 ...") << "" << qint64(9) << "";
    // Without the existing id there is nothing to point the user to, so this is reported as an
    // ordinary failure with status and body.
    QTest::newRow("duplicate code without an id")
        << QByteArray("POST") << 422 << QByteArray("{\"detail\":{\"codigo\":\"FLETE_DUPLICADO\"}}")
        << "Error creando flete (422): {\"detail\":{\"codigo\":\"FLETE_DUPLICADO\"}}" << qint64(0) << "";
    QTest::newRow("validation list") << QByteArray("POST") << 422 << QByteArray("{\"detail\":[{\"msg\":\"x\"}]}")
                                     << "Error creando flete (422): {\"detail\":[{\"msg\":\"x\"}]}" << qint64(0) << "";
    // Success needs ok to be the JSON value true; the text "true" is refused even with status 201
    // and a good id.
    QTest::newRow("ok as text") << QByteArray("POST") << 201 << QByteArray("{\"ok\":\"true\",\"id_flete\":31}")
                                << "Error creando flete: {\"ok\":\"true\",\"id_flete\":31}" << qint64(0) << "";
    // The write was accepted but its id can't be read, which has its own message, distinct from a
    // refusal.
    QTest::newRow("id 12.0") << QByteArray("POST") << 201 << QByteArray("{\"ok\":true,\"id_flete\":\"12.0\"}")
                             << "Respuesta inválida creando flete (sin id_flete): {\"ok\":true,\"id_flete\":\"12.0\"}"
                             << qint64(0) << "";
    QTest::newRow("server error") << QByteArray("POST") << 500 << QByteArray("boom") << "Error creando flete (500): boom"
                                  << qint64(0) << "";
    QTest::newRow("update, ok false") << QByteArray("PUT") << 200 << QByteArray("{\"ok\":false}")
                                      << "Error actualizando flete (200): {\"ok\":false}" << qint64(0) << "";
    QTest::newRow("update without id") << QByteArray("PUT") << 200 << QByteArray("{\"ok\":true}")
                                       << "Respuesta inválida actualizando flete (sin id_flete): {\"ok\":true}" << qint64(0)
                                       << "";
    QTest::newRow("update, duplicate wording is not special")
        << QByteArray("PUT") << 422 << detailObject << "Error actualizando flete (422): " + QString::fromUtf8(detailObject)
        << qint64(0) << "";
}

void TstFletes::createReplies()
{
    QFETCH(QByteArray, method);
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(QString, error);
    QFETCH(qint64, duplicateOf);
    QFETCH(QString, duplicateMessage);
    Fixture f;
    f.service.on("GET", kFletes, FakeResponse::json(200, listOf({})));
    // A create posts to the collection, an update puts to the record's own path, so the reply is
    // placed where the chosen method will look for it.
    f.service.on(method, method == "POST" ? kFletes : fletePath(12),
                 FakeResponse::json(status, body));
    QSignalSpy changed(&f.controller, &FletesController::changed);
    const std::exception_ptr failure = method == "POST"
        ? runTaskError(f.controller.createFlete(nuevo()))
        : runTaskError(f.controller.updateFlete(12, QStringLiteral("PEN"), Decimal::fromInteger(350)));
    // A zero id marks the rows that must not end as a duplicate. Those still cover two outcomes,
    // success and ordinary failure, told apart by the error text.
    if (duplicateOf) {
        const auto duplicate = errorAs<FleteDuplicadoException>(failure);
        QVERIFY(duplicate);
        QCOMPARE(duplicate->idFleteExistente(), duplicateOf);
        QCOMPARE(duplicate->message(), duplicateMessage);
    } else {
        QVERIFY(!errorAs<FleteDuplicadoException>(failure));
        // For the row that succeeds, failure is null and its message compares equal to the empty
        // expected text.
        QCOMPARE(errorMessage(failure), error);
    }
    // Listeners hear of the write's start and of its end, whatever happened.
    QVERIFY(changed.size() >= 2);
    // Only a write that went through reloads the list.
    QTRY_COMPARE_WITH_TIMEOUT(f.service.requestsTo("GET", kFletes).size(), error.isEmpty() && !duplicateOf ? 1 : 0, 20000);
}

// The rows fix the order of the checks: amount, then type, then currency. The first row breaks all
// three and must report the amount; the third breaks type and currency and must report the type.
void TstFletes::createChecksBeforeSending_data()
{
    QTest::addColumn<QString>("monto");
    QTest::addColumn<QString>("tipo");
    QTest::addColumn<QString>("moneda");
    QTest::addColumn<QString>("error");
    QTest::newRow("zero, tested first") << "0" << "x" << "EUR" << "El monto base debe ser mayor a cero.";
    QTest::newRow("negative") << "-5" << "viaje" << "PEN" << "El monto base debe ser mayor a cero.";
    QTest::newRow("type") << "10" << "flete" << "EUR" << "Tipo de tarifa inválido.";
    QTest::newRow("currency") << "10" << "hora" << "EUR" << "Moneda inválida.";
    // Codes are compared exactly, so lower-case usd is refused, not turned into USD.
    QTest::newRow("currency is not folded") << "10" << "hora" << "usd" << "Moneda inválida.";
    QTest::newRow("sent") << "350.5" << "tonelada" << "USD" << "";
}

void TstFletes::createChecksBeforeSending()
{
    QFETCH(QString, monto);
    QFETCH(QString, tipo);
    QFETCH(QString, moneda);
    QFETCH(QString, error);
    Fixture f;
    f.service.on("GET", kFletes, FakeResponse::json(200, listOf({})));
    f.service.on("POST", kFletes, FakeResponse::json(201, "{\"ok\":true,\"id_flete\":31}"));
    const std::exception_ptr failure =
        runTaskError(f.controller.createFlete(nuevo(*Decimal::fromString(monto), tipo, moneda)));
    QCOMPARE(errorMessage(failure), error);
    const QList<FakeRequest> posts = f.service.requestsTo("POST", kFletes);
    if (!error.isEmpty()) {
        // A refused record costs no request of any kind, and so no reload either.
        QVERIFY(f.service.requests().isEmpty());
        return;
    }
    QCOMPARE(posts.size(), 1);
    // Compared byte for byte, which fixes the key order and the number format too: the amount goes
    // out as the bare number 350.5, not as text and not padded to 350.50.
    QCOMPARE(posts.at(0).body,
             QByteArray("{\"id_cliente\":7,\"id_ubigeo_origen\":1501,\"id_ubigeo_destino\":1201,"
                        "\"lugar_origen_detalle\":\"AV. LOS OLIVOS 123\",\"lugar_destino_detalle\":null,"
                        "\"tipo_tarifa\":\"tonelada\",\"monto_base\":350.5,\"moneda\":\"USD\"}"));
    // One forced reload follows the write.
    QTRY_COMPARE_WITH_TIMEOUT(f.service.requestsTo("GET", kFletes).size(), 1, 20000);
}

void TstFletes::updateAndReprice()
{
    Fixture f;
    f.service.on("GET", kFletes, FakeResponse::json(200, listOf({rate(40)})));
    f.service.on("PUT", fletePath(12), FakeResponse::json(200, "{\"ok\":true,\"id_flete\":12}"));
    f.service.on("PATCH", fletePrecioPath(12),
                 FakeResponse::json(200, "{\"id_flete_versionado\":40,\"precio_anterior\":400,\"precio_nuevo\":420,"
                                         "\"version_actual\":2}"));

    runTask(f.controller.updateFlete(12, QStringLiteral("PEN"), Decimal::fromInteger(350)));
    // Leaving out the amount means leave it unchanged: the key is absent from the body, rather
    // than sent as null or zero.
    runTask(f.controller.updateFlete(12, QStringLiteral("PEN")));
    const QList<FakeRequest> puts = f.service.requestsTo("PUT", fletePath(12));
    QCOMPARE(puts.size(), 2);
    QCOMPARE(puts.at(0).body, QByteArray("{\"moneda\":\"PEN\",\"monto_base\":350}"));
    QCOMPARE(puts.at(1).body, QByteArray("{\"moneda\":\"PEN\"}"));

    // Changing a price makes a new version with a new id: the request names 12, the service
    // answers with id_flete_versionado 40, and the controller hands that on as id_flete.
    const QJsonObject reply = runTask(f.controller.updatePrecioFlete(12, money("420.25")));
    const QList<FakeRequest> patches = f.service.requestsTo("PATCH", fletePrecioPath(12));
    QCOMPARE(patches.size(), 1);
    // The reason was not given, yet its key is sent as null, unlike the absent amount in an
    // update.
    QCOMPARE(patches.at(0).body, QByteArray("{\"nuevo_monto\":420.25,\"motivo_cambio\":null}"));
    QCOMPARE(reply.value("id_flete").toInteger(), 40);
    QCOMPARE(reply.value("precio_anterior").toInteger(), 400);
    QCOMPARE(reply.value("version_actual").toInteger(), 2);
    // The service sent no mensaje. An absent key would read as undefined, for which isNull() is
    // false, so this needs the key to be present with a null value.
    QVERIFY(reply.value("mensaje").isNull());
    // The new version is found under its own id once the list reloads.
    QTRY_VERIFY_WITH_TIMEOUT(f.controller.findById(40), 20000);
    QVERIFY(!f.controller.findById(12));
}

// The zero amount is refused before sending; its status of 200 is never answered and serves the
// test below as the mark that no request is expected.
void TstFletes::repriceFailures_data()
{
    QTest::addColumn<QString>("monto");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("error");
    QTest::newRow("zero") << "0" << 200 << "El nuevo monto debe ser mayor a cero.";
    // The text is wrapped twice: the inner failure with its status and body is described,
    // Exception prefix included, and then put behind the outer message.
    QTest::newRow("refused") << "420" << 500 << "Error actualizando precio: Exception: Error actualizando precio (500): boom";
}

void TstFletes::repriceFailures()
{
    QFETCH(QString, monto);
    QFETCH(int, status);
    QFETCH(QString, error);
    Fixture f;
    f.service.on("PATCH", fletePrecioPath(12), FakeResponse::text(status, "boom"));
    QCOMPARE(errorMessage(runTaskError(f.controller.updatePrecioFlete(12, *Decimal::fromString(monto)))), error);
    // One request at most: a refused price change is neither repeated nor followed by a reload.
    QCOMPARE(f.service.requests().size(), status == 200 ? 0 : 1);
}

void TstFletes::deactivateThenReloads()
{
    Fixture f;
    f.service.on("GET", kFletes, FakeResponse::json(200, listOf({})));
    // The first reply has an empty body, so success here rests on the status and not on an ok
    // field as in create and update. The second reply serves the failing call further down.
    f.service.on("PATCH", fleteStatusPath(12), QList<FakeResponse>{FakeResponse::json(200, ""),
                                                                           FakeResponse::text(500, "en uso")});
    runTask(f.controller.deactivateFlete(12));
    QCOMPARE(f.service.requestsTo("PATCH", fleteStatusPath(12)).at(0).body, QByteArray("{\"es_activo\":false}"));
    QCOMPARE(f.service.requestsTo("GET", kFletes).size(), 1); // awaited before it completed
    const std::exception_ptr failure = runTaskError(f.controller.deactivateFlete(12));
    QCOMPARE(describeException(failure), QStringLiteral("Exception: Error desactivando flete (500): en uso"));
    // Still the one load from the first call, since a failed deactivation doesn't reload.
    QCOMPARE(f.service.requestsTo("GET", kFletes).size(), 1);
}

void TstFletes::mergeOrder()
{
    Fixture f;
    f.service.on("GET", kFletes, FakeResponse::json(200, listOf({rate(1), rate(3, "\"monto_base\":100"), rate(5)})));
    runTask(f.controller.refresh());
    QSignalSpy changed(&f.controller, &FletesController::changed);
    // Merging nothing is not a change, so listeners are not told.
    f.controller.mergeIntoCache({});
    QCOMPARE(changed.size(), 0);

    const auto row = [](const QByteArray &json) { return Flete::fromJson(QJsonDocument::fromJson(json).object()); };
    // Three rows for two ids: 3 is already held and is replaced where it stands, 9 is new and
    // comes twice. The result has one entry for each id, and the whole merge gives one signal.
    f.controller.mergeIntoCache({row(rate(3, "\"monto_base\":120")), row(rate(9)), row(rate(9, "\"monto_base\":7"))});
    QCOMPARE(changed.size(), 1);
    QCOMPARE(f.ids(), (QList<qint64>{1, 3, 5, 9}));
    QCOMPARE(f.controller.findById(3)->montoBase, Decimal::fromInteger(120));
    QCOMPARE(f.controller.findById(9)->montoBase, Decimal::fromInteger(7)); // the last one read
    QVERIFY(!f.controller.findById(4));
}

void TstFletes::ensureForCliente()
{
    Fixture f;
    // Answers by how the query starts: customer 7 gets a fuller version of rate 2 plus the new
    // rate 8, customer 9 a failure, and the unfiltered list rates 1 and 2.
    f.service.on("GET", kFletes, [](const FakeRequest &r) {
        if (r.query.startsWith(QLatin1String("id_cliente=7")))
            return FakeResponse::json(200, listOf({rate(2, "\"id_cliente\":7,\"es_activo\":true"), rate(8)}));
        if (r.query.startsWith(QLatin1String("id_cliente=9")))
            return FakeResponse::text(503, "caído");
        return FakeResponse::json(200, listOf({rate(1), rate(2)}));
    });
    runTask(f.controller.refresh());
    runTask(f.controller.ensureForCliente(7));
    // Rate 2 was replaced, as the customer id now on it shows, and rate 8 was added; rate 1,
    // absent from the narrowed reply, was not removed.
    QCOMPARE(f.ids(), (QList<qint64>{1, 2, 8}));
    QCOMPARE(f.controller.findById(2)->idCliente, std::optional<qint64>(7));

    // A failure changes nothing and tells nobody.
    QSignalSpy changed(&f.controller, &FletesController::changed);
    // The 503 doesn't reach the caller as an exception, and the checks below show that it isn't
    // left in error() either.
    QVERIFY(!runTaskError(f.controller.ensureForCliente(9)));
    QCOMPARE(changed.size(), 0);
    QCOMPARE(f.ids(), (QList<qint64>{1, 2, 8}));
    QVERIFY(!f.controller.error());
    QVERIFY(!f.controller.loading());

    // A reload brings the service's list back, without what was merged.
    runTask(f.controller.refresh(true));
    QCOMPARE(f.ids(), (QList<qint64>{1, 2}));
}

// The expected lists are in order of display name: A RUTA is rate 3, B RUTA 1, C RUTA 2 and D RUTA
// 5. Rate 4 appears in none of them, because its es_activo is the text "true" and not a JSON true.
void TstFletes::filtering_data()
{
    QTest::addColumn<QString>("search");
    QTest::addColumn<bool>("withMap");
    QTest::addColumn<QList<qint64>>("expected");
    QTest::newRow("all active, by name") << "" << true << QList<qint64>{3, 1, 2, 5};
    QTest::newRow("rate type word") << "tonelada" << false << QList<qint64>{1, 5};
    QTest::newRow("only in a place text") << "huancayo" << false << QList<qint64>{2};
    QTest::newRow("customer text from the map") << "20123456789" << true << QList<qint64>{3, 1};
    // Once a map is set, a rate with a customer id is searched by the map's text and no longer by
    // its own customer name. Customer 9 is not in the map, so rate 5 is not found; the next row
    // finds it without a map.
    QTest::newRow("map holds nothing for customer 9") << "cargas sur" << true << QList<qint64>{};
    QTest::newRow("own name without a map") << "cargas sur" << false << QList<qint64>{5};
    // Rate 2 has no customer id, so there is nothing to look up and it keeps its own text even
    // when a map is set.
    QTest::newRow("no customer: own text with a map too") << "sin cliente" << true << QList<qint64>{2};
    // Outer blanks are dropped and inner runs reduced to one, so the search becomes "por hora" and
    // matches the label of rate 3's type.
    QTest::newRow("blanks folded") << "  por    hora " << false << QList<qint64>{3};
}

void TstFletes::filtering()
{
    QFETCH(QString, search);
    QFETCH(bool, withMap);
    QFETCH(QList<qint64>, expected);
    Fixture f;
    f.service.on("GET", kFletes,
                 FakeResponse::json(200, listOf({rate(1, "\"es_activo\":true,\"id_cliente\":7,\"tipo_tarifa\":\"tonelada\","
                                                    "\"descripcion_ruta\":\"B RUTA\""),
                                                 rate(2, "\"es_activo\":true,\"descripcion_ruta\":\"C RUTA\","
                                                         "\"destino_lugar\":\"Mercado Huancayo\""),
                                                 rate(3, "\"es_activo\":true,\"id_cliente\":7,\"tipo_tarifa\":\"hora\","
                                                         "\"descripcion_ruta\":\"A RUTA\""),
                                                 rate(4, "\"es_activo\":\"true\",\"tipo_tarifa\":\"tonelada\""),
                                                 rate(5, "\"es_activo\":true,\"id_cliente\":9,\"tipo_tarifa\":\"tonelada\","
                                                         "\"cliente_razon_social\":\"CARGAS SUR\",\"descripcion_ruta\":\"D RUTA\"")})));
    runTask(f.controller.refresh());
    if (withMap) {
        // The rates are folded again with the customers' texts, then listeners are told.
        QSignalSpy changed(&f.controller, &FletesController::changed);
        f.controller.setClienteTexts({{7, QStringLiteral("ALFA 20123456789 ALFA BETA S.A.")}});
        QTRY_COMPARE_WITH_TIMEOUT(changed.size(), 1, 20000);
    }
    f.controller.setSearch(search);
    // Reads the filtered list anew at each call, so the same check serves before and after the
    // reload.
    const auto found = [&f] {
        QList<qint64> ids;
        for (const Flete &r : f.controller.activeFiltered())
            ids << r.idFlete;
        return ids;
    };
    QCOMPARE(found(), expected);
    // A reload folds its rates with the texts held.
    runTask(f.controller.refresh(true));
    QCOMPARE(found(), expected);
}

void TstFletes::listTimeout()
{
    // A short limit keeps the test quick; the service never answers, so only the limit can end the
    // load.
    Fixture f(50ms);
    f.service.on("GET", kFletes, FakeResponse::never());
    // The load ends normally and leaves the failure in error(), so no exception is expected here,
    // unlike with the writes.
    runTask(f.controller.refresh());
    QCOMPARE(f.controller.error(), std::optional<QString>("Exception: La carga de fletes se demoró demasiado (timeout)."));
}

KORVAN_TEST_MAIN(TstFletes)

} // namespace tst_fletes

#include "tst_fletes.moc"
