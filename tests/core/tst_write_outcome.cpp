/*
 * Checks how a failed write is judged (done, refused or unknown) and how an issue-once flow
 * settles a create whose answer was lost. Table rows build an exception or script a fake service,
 * then the outcome, the shown message and the number of requests are compared. The flow tests plug
 * a list read, a create and a comparison of two lists into one set of rules, and step a manual
 * clock through the look-ups. The order is fixed: the list is read before the create is sent,
 * since later look-ups are compared with that first reading.
 */
#include "core/api/api_client.h"
#include "core/api/issue_once.h"
#include "core/api/mensaje_error_amigable.h"
#include "core/api/write_outcome.h"
#include "core/async/async.h"
#include "fake_service.h"
#include "manual_task.h"
#include "task_runner.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>
#include "test_main.h"

#include <functional>

namespace tst_write_outcome {

using namespace std::chrono_literals;
using namespace test_support;

namespace {

// The two callbacks give a fixed token and a fixed "7", so a test needs no session of its own. The
// base is the fake service's address.
ApiClient makeClient(const QString &base)
{
    return ApiClient(
        base, []() -> QCoro::Task<QString> { co_return QStringLiteral("tok"); }, [] { return QStringLiteral("7"); });
}

// Turns a row's text key into the exception a write could end with. Named keys are tried first and
// what is left must be an HTTP status: "408" becomes an ApiException of status 408 with the body
// {"detail":"d"}.
std::exception_ptr failureOf(const QString &kind)
{
    const auto apiFailure = [](int status, const char *body) {
        return std::make_exception_ptr(ApiException(status, QByteArray(body), QStringLiteral("x")));
    };
    // A null exception_ptr stands for a write that did not fail.
    if (kind == "none")
        return {};
    if (kind == "timeout")
        return std::make_exception_ptr(TimeoutException(QStringLiteral("t")));
    if (kind == "dropped")
        return std::make_exception_ptr(NetworkException(QNetworkReply::RemoteHostClosedError, QStringLiteral("d")));
    // Qt reports this code when a request would have to be sent again and its content cannot be.
    // The first sending may have reached the service, so the table expects unknown.
    if (kind == "resend refused")
        return std::make_exception_ptr(NetworkException(QNetworkReply::ContentReSendError, QStringLiteral("r")));
    if (kind == "unreadable 2xx")
        return std::make_exception_ptr(DecodeException(QStringLiteral("u")));
    // The status is a success, yet the client raises an ApiException because the body says no. The
    // outcome therefore can't be told from the exception's type and a failing status alone.
    if (kind == "refused in 2xx")
        return apiFailure(200, "{\"ok\":false}");
    if (kind == "insecure url")
        return std::make_exception_ptr(InsecureUrlException(QStringLiteral("i")));
    if (kind == "plain failure")
        return std::make_exception_ptr(AppException(QStringLiteral("p")));
    if (kind == "not an app failure")
        return std::make_exception_ptr(std::runtime_error("boom"));
    // The body is blank rather than zero-length: two spaces must count as no body, which makes
    // this 500 unknown while the next one is refused.
    if (kind == "500 empty")
        return apiFailure(500, "  ");
    if (kind == "500 with body")
        return apiFailure(500, "{\"detail\":\"Serie inválida\"}");
    // A key that is neither named above nor a whole number trips the assert, so a misspelt row
    // shows up in a debug build.
    bool ok = false;
    const int status = kind.toInt(&ok);
    Q_ASSERT(ok);
    return apiFailure(status, "{\"detail\":\"d\"}");
}

// A thing the fake service creates: {"id": n, "ref": "…"}.
struct Thing
{
    int id = 0;
    QString ref;
};

// Serves both sides: createThing sends it as the request body, and the fake service returns it as
// the created record.
QByteArray thingJson(int id, const QString &ref)
{
    return QJsonDocument(QJsonObject{{"id", id}, {"ref", ref}}).toJson(QJsonDocument::Compact);
}

// The ref is taken by value because a coroutine keeps its parameters in its frame; a reference
// could dangle once the call suspends. The client is a bare pointer and must outlive the task.
QCoro::Task<Thing> createThing(ApiClient *client, QString ref)
{
    // The id 0 is a placeholder. The id that counts is read from the answer.
    const QByteArray body = thingJson(0, ref);
    QCoro::Task<QJsonValue> sending = client->sendJson("POST", client->urlUnderApiAuth("/things"), body);
    const QJsonValue v = co_await std::move(sending);
    // A success without a numeric id raises DecodeException, which the outcome table reads as
    // unknown: the service may have stored the thing although its answer can't be used.
    if (!v.isObject() || !v.toObject().value("id").isDouble())
        throw DecodeException(QStringLiteral("la respuesta no trae el registro"));
    co_return Thing{v.toObject().value("id").toInt(), v.toObject().value("ref").toString()};
}

// An answer that is not an array gives an empty list, and a row without a numeric id gets id 0,
// because the Qt JSON conversions fall back to defaults. A failed request still throws from the
// await.
QCoro::Task<QList<Thing>> listThings(ApiClient *client)
{
    QCoro::Task<QJsonValue> reading = client->getJson(client->urlUnderApiAuth("/things"));
    const QJsonValue v = co_await std::move(reading);
    QList<Thing> out;
    for (const QJsonValue &row : v.toArray())
        out << Thing{row.toObject().value("id").toInt(), row.toObject().value("ref").toString()};
    co_return out;
}

// Finds the record this send made: its id must be absent from the earlier list and its ref must
// match. With 1/F001 before and 1/F001, 2/B001, 3/F001 now, 1 is known, 2 has another ref, and 3
// is the match.
IssueMatch<Thing> newThingOf(const QString &ref, const QList<Thing> &before, const QList<Thing> &now)
{
    QList<Thing> candidates;
    for (const Thing &t : now) {
        const bool known = std::any_of(before.begin(), before.end(), [&t](const Thing &b) { return b.id == t.id; });
        if (!known && t.ref == ref)
            candidates << t;
    }
    // Two new records of the same ref can't be told apart, so neither is claimed as this send's.
    if (candidates.size() > 1)
        return IssueMatch<Thing>::cannotTell();
    if (candidates.size() == 1)
        return IssueMatch<Thing>::foundRecord(candidates.first());
    return IssueMatch<Thing>::nothingNew();
}

} // namespace

// Qt Test fills a table from the slot ending in _data and runs its partner once per row. Tests
// that talk to a service build their own, so request counts start from zero.
class TstWriteOutcome : public QObject
{
    Q_OBJECT
private slots:
    void outcomeRule_data();
    void outcomeRule();
    void refusalInASuccess_data();
    void refusalInASuccess();
    void writesLeaveOnce_data();
    void writesLeaveOnce();
    void issueOnce_data();
    void issueOnce();
    void checkAgainLooksOnceMore();
    void failedSnapshotSendsNothing();
    void shownTextsHoldNoExceptionText_data();
    void shownTextsHoldNoExceptionText();
};

// The rule behind the rows: refused when the write surely was not carried out, unknown when it may
// have been. So 4xx is refused except 408 and 429, while 502, 503 and 504 are unknown.
void TstWriteOutcome::outcomeRule_data()
{
    QTest::addColumn<QString>("failure");
    QTest::addColumn<int>("outcome");
    // The enum values are stored as int, so the column needs no metatype registration.
    const int done = int(WriteOutcome::done), refused = int(WriteOutcome::refused),
              unknown = int(WriteOutcome::unknown);
    QTest::newRow("no failure") << "none" << done;
    QTest::newRow("400") << "400" << refused;
    QTest::newRow("403") << "403" << refused;
    QTest::newRow("404") << "404" << refused;
    QTest::newRow("408") << "408" << unknown;
    QTest::newRow("409") << "409" << refused;
    QTest::newRow("422") << "422" << refused;
    QTest::newRow("429") << "429" << unknown;
    // This row and the next share a status, and the body decides: a service that explains itself
    // has handled the request and said no, while a bare 500 proves nothing.
    QTest::newRow("500 without a body") << "500 empty" << unknown;
    QTest::newRow("500 with the service's words") << "500 with body" << refused;
    QTest::newRow("501") << "501" << refused;
    QTest::newRow("502") << "502" << unknown;
    QTest::newRow("503") << "503" << unknown;
    QTest::newRow("504") << "504" << unknown;
    QTest::newRow("refusal inside a 2xx") << "refused in 2xx" << refused;
    QTest::newRow("time-out") << "timeout" << unknown;
    QTest::newRow("dropped connection") << "dropped" << unknown;
    QTest::newRow("resend refused by the base") << "resend refused" << unknown;
    QTest::newRow("unreadable 2xx") << "unreadable 2xx" << unknown;
    // The address is rejected before a request goes out, so nothing can have been stored and the
    // user may correct it and try again.
    QTest::newRow("insecure url, nothing left") << "insecure url" << refused;
    QTest::newRow("client's own refusal") << "plain failure" << refused;
    // A foreign exception doesn't tell whether the request had already left, so it must not pass
    // for a refusal.
    QTest::newRow("not an app failure") << "not an app failure" << unknown;
}

void TstWriteOutcome::outcomeRule()
{
    QFETCH(QString, failure);
    QFETCH(int, outcome);
    QCOMPARE(int(writeOutcome(failureOf(failure))), outcome);
}

// The service answers 200 in these rows, and a false flag in the body has to turn a write into a
// failure carrying the service's own words. The flags covered are ok, exito, success and estado.
void TstWriteOutcome::refusalInASuccess_data()
{
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("refusal"); // empty: passes as a success
    QTest::newRow("ok false") << QByteArray("POST") << QByteArray(R"({"ok":false,"error":"Fondos insuficientes","data":{"id":4}})")
                              << "Fondos insuficientes";
    QTest::newRow("exito false") << QByteArray("PUT") << QByteArray(R"({"exito":false,"message":"Serie cerrada"})")
                                 << "Serie cerrada";
    QTest::newRow("success false") << QByteArray("PATCH") << QByteArray(R"({"success":false,"detail":"No"})") << "No";
    QTest::newRow("estado false") << QByteArray("POST") << QByteArray(R"({"estado":false,"mensaje":"Rechazado"})")
                                  << "Rechazado";
    // A flag sent as the text "false" counts like the JSON value false.
    QTest::newRow("ok as the text false") << QByteArray("DELETE") << QByteArray(R"({"ok":"false","public_error":"P"})")
                                          << "P";
    // The order of the text fields is fixed, not the order in the body: error is blank and
    // skipped, then detail wins over mensaje although mensaje comes first here.
    QTest::newRow("first text in order") << QByteArray("POST")
                                         << QByteArray(R"({"ok":false,"mensaje":"m","detail":"d","error":" "})") << "d";
    // With no text to show, a fixed sentence takes its place, so the message is not empty.
    QTest::newRow("nothing said") << QByteArray("POST") << QByteArray(R"({"ok":false})")
                                  << "El servicio no aceptó la operación.";
    // Here estado is a record's state, not a flag. A text other than "false" must let the answer
    // through, or saving a draft would look refused.
    QTest::newRow("a record's text state passes") << QByteArray("POST")
                                                  << QByteArray(R"({"estado":"borrador","id":9})") << QString();
    // One false flag is enough, even beside "ok":true. The trailing blank in "false " shows that
    // the text is trimmed before it is compared.
    QTest::newRow("any flag false refuses, whatever ok says") << QByteArray("POST") << QByteArray(R"({"ok":true,"estado":"false "})")
                                    << "El servicio no aceptó la operación.";
    QTest::newRow("a read is never a write") << QByteArray("GET") << QByteArray(R"({"ok":false})") << QString();
}

void TstWriteOutcome::refusalInASuccess()
{
    QFETCH(QByteArray, method);
    QFETCH(QByteArray, body);
    QFETCH(QString, refusal);
    FakeService fake;
    fake.on(method, "/api/auth/x", FakeResponse::json(200, body));
    ApiClient c = makeClient(fake.baseUrl());
    const QUrl url = c.urlUnderApiAuth("/x");
    // The GET row takes the reading call and the others the writing call, since the check on flags
    // belongs to writes. A null result means the task ended without an exception.
    const std::exception_ptr error =
        method == "GET" ? runTaskError(c.getJson(url)) : runTaskError(c.sendJson(method, url, QByteArray("{}")));
    // An empty expectation means the answer must pass, so there is no error to judge and the row
    // ends here.
    if (refusal.isEmpty()) {
        QVERIFY2(!error, qPrintable(errorMessage(error)));
        return;
    }
    QCOMPARE(errorMessage(error), refusal);
    QCOMPARE(writeOutcome(error), WriteOutcome::refused);
}

// The rows cover three ways out of the client: sendJson for POST, PUT and PATCH, send for a DELETE
// without a body, and uploadMultipart. A guard against resending has to hold in all three.
void TstWriteOutcome::writesLeaveOnce_data()
{
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<bool>("multipart");
    QTest::newRow("POST") << QByteArray("POST") << false;
    QTest::newRow("PUT") << QByteArray("PUT") << false;
    QTest::newRow("PATCH") << QByteArray("PATCH") << false;
    QTest::newRow("DELETE without a body") << QByteArray("DELETE") << false;
    QTest::newRow("multipart upload") << QByteArray("POST") << true;
}

// Qt sends a request again by itself when the connection closes before the
// answer: a write must reach the service once and fail as a lost answer.
void TstWriteOutcome::writesLeaveOnce()
{
    QFETCH(QByteArray, method);
    QFETCH(bool, multipart);
    FakeService fake;
    fake.on(method, "/api/auth/x", FakeResponse::drop());
    ApiClient c = makeClient(fake.baseUrl());
    const QUrl url = c.urlUnderApiAuth("/x");
    std::exception_ptr error;
    if (multipart) {
        error = runTaskError(c.uploadMultipart(url, {{"tipo", "guia"}}, {{"archivo", "a.pdf", "application/pdf", "%PDF"}}));
    } else if (method == "DELETE") {
        error = runTaskError(c.send(method, url));
    } else {
        error = runTaskError(c.sendJson(method, url, QByteArray(R"({"a":1})")));
    }
    QVERIFY(errorAs<NetworkException>(error));
    QCOMPARE(writeOutcome(error), WriteOutcome::unknown);
    // A silent resend would show as 2 here, though the caller would still see a single failure.
    QCOMPARE(fake.requestsTo(method, "/api/auth/x").size(), 1);
    if (multipart) {
        // The body the base writes itself is still well-formed form data.
        const FakeRequest r = fake.requests().at(0);
        QVERIFY(r.header("content-type").startsWith("multipart/form-data; boundary="));
        // The line breaks are part of the check: in form data a blank line parts the headers from
        // the content, and a CRLF goes before the next boundary.
        QVERIFY(r.body.contains("name=\"tipo\"\r\n\r\nguia\r\n"));
        QVERIFY(r.body.contains("filename=\"a.pdf\"\r\nContent-Type: application/pdf\r\n\r\n%PDF\r\n"));
    }
}

// Rows are derived from the fake's own description of a scenario: whether the record is stored and
// whether an answer comes back.
void TstWriteOutcome::issueOnce_data()
{
    QTest::addColumn<FakeWriteScenario>("scenario");
    QTest::addColumn<int>("showsFromRead"); // the list shows the new record from this read on (1 is the snapshot)
    QTest::addColumn<bool>("otherMeanwhile"); // another thing of another ref is made between snapshot and look-up
    QTest::addColumn<int>("end");
    QTest::addColumn<bool>("answered");
    QTest::addColumn<QString>("message");
    QTest::addColumn<int>("listReads");
    const int issued = int(IssueEnd::issued), refused = int(IssueEnd::refused);
    const QString refusal = QStringLiteral("Serie cerrada");
    // Going through the fake's full list means that a scenario added there is tested here too.
    for (const FakeWriteScenario s : fake_write::all()) {
        const bool stores = fake_write::stores(s);
        // This differs from the answered column: a refusal that arrives needs no look-up, so it
        // costs one list read, yet its result has answered false.
        const bool answers = fake_write::answers(s);
        // Being stored settles the end, not being answered: a stored record must end as issued
        // even when its answer was lost.
        const int end = !stores ? refused : issued;
        const QString message = !stores ? refusal : QString();
        // Lost answers look at once: the snapshot and one look-up.
        QTest::newRow(fake_write::name(s)) << s << 2 << true << end << (s == FakeWriteScenario::answered) << message
                                           << (answers ? 1 : 2);
    }
    // The list lags behind: the record shows on the third look-up, 10 s later.
    QTest::newRow("504, the list lags two reads") << FakeWriteScenario::gatewayTimeoutAfterCreate << 4 << false
                                                 << issued << false << QString() << 4;
}

// Runs the whole flow: snapshot, one POST, then look-ups when the answer is missing. The result
// must agree with what the service really stored, and the POST must not be repeated on the way.
void TstWriteOutcome::issueOnce()
{
    QFETCH(FakeWriteScenario, scenario);
    QFETCH(int, showsFromRead);
    QFETCH(bool, otherMeanwhile);
    QFETCH(int, end);
    QFETCH(bool, answered);
    QFETCH(QString, message);
    QFETCH(int, listReads);
    ManualTime time;
    FakeService fake;
    QObject owner;
    ApiClient client = makeClient(fake.baseUrl());
    // Listed before: thing 1 of the same ref; made elsewhere meanwhile: thing 2 of another.
    auto stored = std::make_shared<bool>(false);
    // The last argument runs when the service keeps the record, which is how the list handler
    // below learns that there is something to show.
    fake.onCreate("POST", "/api/auth/things", scenario, thingJson(3, "F001"), QStringLiteral("Serie cerrada"),
                  [stored] { *stored = true; });
    fake.onLaggingList("GET", "/api/auth/things", 1, [&, stored](bool) {
        // The request being answered is already counted, so the snapshot sees 1 and the first
        // look-up 2.
        const int reads = int(fake.requestsTo("GET", "/api/auth/things").size());
        QJsonArray rows{QJsonObject{{"id", 1}, {"ref", "F001"}}};
        // Thing 2 is missing from the snapshot, so its id looks new. Only its ref keeps it from
        // being taken for the record just sent.
        if (otherMeanwhile && reads >= 2)
            rows << QJsonObject{{"id", 2}, {"ref", "B001"}};
        // Both conditions are needed: a refused create is not listed at all, and a stored one
        // stays hidden until the list has caught up.
        if (*stored && reads >= showsFromRead)
            rows << QJsonObject{{"id", 3}, {"ref", "F001"}};
        return FakeResponse::json(200, QJsonDocument(rows).toJson(QJsonDocument::Compact));
    });
    QStringList told;
    IssueOnceRules<Thing, QList<Thing>> rules;
    // The rules copy this pointer, so the client has to live until the watched task has finished,
    // which happens inside this slot.
    ApiClient *c = &client;
    rules.read = [c] { return listThings(c); };
    rules.send = [c] {
        // Limits the wait to 300 ms. An answer that doesn't come becomes a time-out, whose outcome
        // is unknown, and that starts the look-ups.
        QCoro::Task<Thing> sending = withTimeout([c] { return createThing(c, QStringLiteral("F001")); }, 300ms,
                                                 QStringLiteral("El servidor tardó demasiado en responder."));
        return sending;
    };
    rules.match = [](const QList<Thing> &before, const QList<Thing> &now) { return newThingOf("F001", before, now); };
    rules.checking = [&told](const QString &text) { told << text; };
    // The leading :: is needed because inside this class the plain name means the test slot.
    auto watched = startWatched(::issueOnce(&owner, std::move(rules)));
    // The 5 s step equals the pause between look-ups, so one step of the clock brings one more
    // read.
    QVERIFY(driveOnManualTime(time, watched, 5s));
    QVERIFY2(!watched->error, qPrintable(errorMessage(watched->error)));
    const IssueResult<Thing> &r = *watched->value;
    QCOMPARE(int(r.end), end);
    QCOMPARE(r.answered, answered);
    QCOMPARE(r.message, message);
    QCOMPARE(fake.requestsTo("POST", "/api/auth/things").size(), 1);
    QCOMPARE(int(fake.requestsTo("GET", "/api/auth/things").size()), listReads);
    if (r.issued()) {
        QCOMPARE(r.record->id, 3); // this send's, never the one made elsewhere meanwhile
        QCOMPARE(r.mayResend(), false);
    }
    // The user is told about checking just when there is something to check: not after a normal
    // answer, and not after a refusal.
    QCOMPARE(told.isEmpty(), answered || end == int(IssueEnd::refused));
    // The list holds one text even in the lagging row with three look-ups, so the notice is given
    // once and not per read.
    if (!told.isEmpty())
        QCOMPARE(told, QStringList{"No llegó la respuesta. Estamos comprobando si el comprobante se registró…"});
}

// Through the whole window nothing new is listed: not issued, and only then
// may it be sent again; a look-up that keeps failing leaves it unknown, and
// checking again reads once more against the same snapshot.
void TstWriteOutcome::checkAgainLooksOnceMore()
{
    ManualTime time;
    FakeService fake;
    QObject owner;
    ApiClient client = makeClient(fake.baseUrl());
    auto stored = std::make_shared<bool>(false);
    // Switches the list between failing and answering while a flow is under way. The handler and
    // the test share the one flag.
    auto listFails = std::make_shared<bool>(false);
    // The connection closes after the create, so no answer body and no refusal text are needed.
    fake.onCreate("POST", "/api/auth/things", FakeWriteScenario::dropAfterCreate, {}, {}, [stored] { *stored = true; });
    fake.on("GET", "/api/auth/things", [stored, listFails](const FakeRequest &) {
        if (*listFails)
            return FakeResponse::json(500, "");
        QJsonArray rows{QJsonObject{{"id", 1}, {"ref", "F001"}}};
        return FakeResponse::json(200, QJsonDocument(rows).toJson(QJsonDocument::Compact));
    });
    ApiClient *c = &client;
    // A factory, because a flow takes over its rules and this test starts two.
    const auto rulesFor = [c] {
        IssueOnceRules<Thing, QList<Thing>> rules;
        rules.read = [c] { return listThings(c); };
        rules.send = [c] { return createThing(c, QStringLiteral("F001")); };
        rules.match = [](const QList<Thing> &before, const QList<Thing> &now) { return newThingOf("F001", before, now); };
        rules.words = IssueWords{QStringLiteral("la guía"), QStringLiteral("Guías"), QStringLiteral("emitir"), true};
        return rules;
    };

    // The record never shows: the window runs its 60 s, at once and every 5 s.
    auto first = startWatched(::issueOnce(&owner, rulesFor()));
    QVERIFY(driveOnManualTime(time, first, 5s));
    QCOMPARE(int(first->value->end), int(IssueEnd::notIssued));
    QCOMPARE(first->value->message, QStringLiteral("La guía no figura en Guías: podés emitirla otra vez."));
    QVERIFY(first->value->mayResend());
    QCOMPARE(int(fake.requestsTo("GET", "/api/auth/things").size()), 1 + 12); // the snapshot, then at 0, 5, … 55 s

    // Every look-up fails: unknown, closed.
    fake.clearRequests();
    *listFails = false;
    auto second = startWatched(::issueOnce(&owner, rulesFor()));
    // The list may fail only after the POST has been seen. Failing earlier would break the
    // snapshot, and then nothing would be sent and there would be nothing to look up.
    QVERIFY(runEventsUntilDoneOrWaiting(time, [&] { return fake.requestsTo("POST", "/api/auth/things").size() == 1; }));
    *listFails = true;
    QVERIFY(driveOnManualTime(time, second, 5s));
    const IssueResult<Thing> unknown = *second->value;
    QCOMPARE(int(unknown.end), int(IssueEnd::unknown));
    QVERIFY(!unknown.mayResend());
    QCOMPARE(unknown.message,
             QStringLiteral("No pudimos comprobar si la guía se registró. Buscala en Guías antes de volver a emitirla."));
    QVERIFY(unknown.checkAgain);

    // "Comprobar de nuevo": one read, which now shows the record.
    *listFails = false;
    // Replaces the handler set above. The second flow's snapshot held thing 1 alone, so thing 8
    // with the same ref is new and must be the match.
    fake.on("GET", "/api/auth/things", FakeResponse::json(200, R"([{"id":1,"ref":"F001"},{"id":8,"ref":"F001"}])"));
    // Clears the count, so that the check at the end covers the renewed look-up by itself.
    fake.clearRequests();
    auto again = startWatched(unknown.checkAgain(&owner));
    QVERIFY(driveOnManualTime(time, again, 5s));
    QCOMPARE(int(again->value->end), int(IssueEnd::issued));
    QCOMPARE(again->value->record->id, 8);
    // One read is enough because the earlier snapshot is kept with the result. A fresh snapshot
    // would already contain thing 8 and hide it.
    QCOMPARE(fake.requestsTo("GET", "/api/auth/things").size(), 1);
}

// Without a snapshot a lost answer could not be settled later, so the flow stops before the POST.
// The failure comes out as the exception itself, not as a result with an end.
void TstWriteOutcome::failedSnapshotSendsNothing()
{
    FakeService fake;
    QObject owner;
    ApiClient client = makeClient(fake.baseUrl());
    fake.on("GET", "/api/auth/things", FakeResponse::json(503, ""));
    ApiClient *c = &client;
    IssueOnceRules<Thing, QList<Thing>> rules;
    rules.read = [c] { return listThings(c); };
    rules.send = [c] { return createThing(c, QStringLiteral("F001")); };
    rules.match = [](const QList<Thing> &before, const QList<Thing> &now) { return newThingOf("F001", before, now); };
    const std::exception_ptr error = runTaskError(::issueOnce(&owner, std::move(rules)));
    QVERIFY(errorAs<ApiException>(error));
    QCOMPARE(fake.requestsTo("POST", "/api/auth/things").size(), 0);
}

void TstWriteOutcome::shownTextsHoldNoExceptionText_data()
{
    QTest::addColumn<QString>("shown");
    // The default words speak of the comprobante; the second set changes the subject, the list's
    // name and the verb. Both go through the same three texts.
    const IssueWords comprobante;
    const IssueWords guia{QStringLiteral("la guía"), QStringLiteral("Guías"), QStringLiteral("emitir"), true};
    for (const IssueWords &w : {comprobante, guia}) {
        QTest::addRow("checking %s", qPrintable(w.subject)) << issueCheckingText(w);
        QTest::addRow("not issued %s", qPrintable(w.subject)) << issueNotIssuedText(w);
        QTest::addRow("unknown %s", qPrintable(w.subject)) << issueUnknownText(w);
    }
    // What the rest of a failure is worded as.
    for (const char *raw : {"TimeoutException: Future not completed", "SocketException: connection failed (205)",
                            "Unknown error", "Gateway Timeout", "Exception: Gateway Timeout"})
        QTest::addRow("friendly %s", raw) << mensajeErrorAmigable(QString::fromLatin1(raw));
    // These rows hand over the exception itself, where the ones above hand over its text. Both
    // ways in must hide the raw words.
    QTest::newRow("friendly timeout failure")
        << mensajeErrorAmigable(std::make_exception_ptr(TimeoutException(QStringLiteral("Future not completed"))));
    QTest::newRow("friendly dropped connection") << mensajeErrorAmigable(std::make_exception_ptr(
        NetworkException(QNetworkReply::RemoteHostClosedError, QStringLiteral("Unknown error"))));
    QTest::newRow("friendly 504") << mensajeErrorAmigable(
        std::make_exception_ptr(ApiException(504, "Gateway Timeout", QStringLiteral("Gateway Timeout"))));
}

void TstWriteOutcome::shownTextsHoldNoExceptionText()
{
    QFETCH(QString, shown);
    // An empty text would pass the loop below, since it contains none of the raw words.
    QVERIFY(!shown.trimmed().isEmpty());
    for (const char *raw : {"Exception", "Future not completed", "Unknown error", "Gateway Timeout"})
        QVERIFY2(!shown.contains(QLatin1String(raw), Qt::CaseInsensitive), qPrintable(shown));
}

KORVAN_TEST_MAIN(TstWriteOutcome)

} // namespace tst_write_outcome

#include "tst_write_outcome.moc"
