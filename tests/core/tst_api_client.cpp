/*
 * Exercises the HTTP client and the JSON and URL helpers beneath it. The first part feeds values
 * straight into the readers, the ordered writer and the address rules; the second sends requests
 * to a local fake service and looks at what arrived there and what came back. Most of the latter
 * start from client(), which gives an ApiClient a token and an organisation, and drive its
 * coroutines with runTask for a result or runTaskError for a failure. Routes are set on the fake
 * before the call, and answers held back wait for the test to release them.
 */
#include "core/api/api_client.h"
#include "core/api/json_readers.h"
#include "core/api/json_text_list.h"
#include "core/api/ordered_json.h"
#include "core/api/register_api_client.h"
#include "core/api/url_rules.h"
#include "core/api/write_outcome.h"
#include "core/async/async.h"
#include "fake_service.h"
#include "task_runner.h"

#include <QBuffer>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTest>
#include "test_main.h"

namespace tst_api_client {

using namespace std::chrono_literals;
using namespace test_support;

namespace {

// A token read that ends when the test gives the token.
QCoro::Task<QString> tokenWhenGiven(AsyncResult<QString> token)
{
    // The parameter is taken by value, so the coroutine frame holds its own AsyncResult. Copies
    // share one result: a value set on the test's copy resumes this wait.
    const QString value = co_await token;
    co_return value;
}

} // namespace

class TstApiClient : public QObject
{
    Q_OBJECT
private slots:
    void jsonReaders_data();
    void nonIntegerNumbersInText_data();
    void nonIntegerNumbersInText();
    void nonIntegerMemberPerListElement_data();
    void nonIntegerMemberPerListElement();
    void jsonReaders();
    void fieldsReadAsValueDoes_data();
    void fieldsReadAsValueDoes();
    void integerFields_data();
    void integerFields();
    void orderedWriterKeepsOrderAndEscapes();
    void orderedWriterStringsAsQtWrites_data();
    void orderedWriterStringsAsQtWrites();
    void amountsWrittenFromTheirDigits_data();
    void amountsWrittenFromTheirDigits();
    void unroundedQuotientKeepsEveryDigit();
    void joinUnderApiAuth_data();
    void joinUnderApiAuth();
    void resolveKeepsOnlyOrigin();
    void encodingRules();
    void pathSegmentNamingNoRecord_data();
    void pathSegmentNamingNoRecord();
    void allowedServiceUrls_data();
    void allowedServiceUrls();

    void sendsCommonHeadersOnlyWhenPresent();
    void inputSegmentCannotChangePath();
    void statusBecomesApiExceptionWithDetail();
    void secretsRedactedFromRefusals_data();
    void secretsRedactedFromRefusals();
    void nonJsonAnswerIsDecodeError();
    void answersReadUpToTheirCeiling_data();
    void answersReadUpToTheirCeiling();
    void deadlineGivesTimeoutMessage();
    void phaseDeadlines_data();
    void phaseDeadlines();
    void outerTimeoutAbortsRequest();
    void disposalEndsRequests_data();
    void disposalEndsRequests();
    void refusedConnectionIsNetworkError();
    void insecureBaseIsRefusedBeforeSending();
    void multipartUpload();
    void downloadStreamsIntoSink();
    void redirects_data();
    void redirects();

private:
    // The defaults make a signed-in caller; an empty token or a blank organisation gives one whose
    // headers are left out. Both lambdas capture by value because the parameters are gone once
    // this function returns, while the client asks for them at each call.
    ApiClient client(const QString &base, QString token = QStringLiteral("tok"), QString org = QStringLiteral("12"))
    {
        return ApiClient(
            base, [token]() -> QCoro::Task<QString> { co_return token; }, [org] { return org; });
    }
};

void TstApiClient::jsonReaders_data()
{
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<QString>("text");
    QTest::addColumn<qint64>("integer"); // -1: none
    QTest::addColumn<bool>("isTrue");
    QTest::newRow("string") << QByteArray("\"abc\"") << "abc" << qint64(-1) << false;
    QTest::newRow("integer text") << QByteArray("\" 15 \"") << " 15 " << qint64(15) << false;
    QTest::newRow("whole number") << QByteArray("12") << "12" << qint64(12) << false;
    QTest::newRow("whole double") << QByteArray("12.0") << "12" << qint64(12) << false;
    QTest::newRow("fraction") << QByteArray("12.5") << "12.5" << qint64(-1) << false;
    QTest::newRow("true") << QByteArray("true") << "true" << qint64(-1) << true;
    QTest::newRow("text true is not true") << QByteArray("\"true\"") << "true" << qint64(-1) << false;
    QTest::newRow("null") << QByteArray("null") << "" << qint64(-1) << false;
}

void TstApiClient::jsonReaders()
{
    QFETCH(QByteArray, value);
    QFETCH(QString, text);
    QFETCH(qint64, integer);
    QFETCH(bool, isTrue);
    // A QJsonDocument holds an object or an array at the top, so bare values such as 12 or "abc"
    // need decodeJson. The readers differ in strictness: text accepts numbers and booleans,
    // integer also accepts digits in a string with blanks around them, and isTrue takes the JSON
    // true and not the text "true".
    const QJsonValue v = decodeJson(value);
    QCOMPARE(json::text(v), text);
    QCOMPARE(json::integer(v).value_or(-1), integer);
    QCOMPARE(json::isTrue(v), isTrue);
}

// A record's members read in one pass give what a look-up by name gives,
// whatever the members' order, the names' order, extra or missing members.
void TstApiClient::fieldsReadAsValueDoes_data()
{
    QTest::addColumn<QByteArray>("object");
    QTest::newRow("every name, one of each kind")
        << QByteArray(R"({"zeta":"z","id":12,"año":"2024","B":true,"a":null,"nombre":{"x":1}})");
    QTest::newRow("none of the names") << QByteArray(R"({"otro":1,"mas":"x"})");
    QTest::newRow("an empty object") << QByteArray("{}");
    QTest::newRow("names among members not asked for")
        << QByteArray(R"({"aa":1,"id":"7","b":2,"zeta":false,"zz":"x","B":"texto","nombre":" Ana "})");
    QTest::newRow("names that differ only in case") << QByteArray(R"({"b":"minúscula","A":"mayúscula","a":1.5,"B":false})");
}

void TstApiClient::fieldsReadAsValueDoes()
{
    QFETCH(QByteArray, object);
    const QJsonObject json = QJsonDocument::fromJson(object).object();
    // Not in the order a parsed object keeps its members.
    const std::vector<const char *> list{"zeta", "id", "año", "B", "a", "nombre", "missing"};
    // Must list the same names in the same order as the vector above, because a place number
    // indexes both. Being static, one instance serves every data row, so reading one record must
    // leave nothing behind for the next.
    static const json::FieldNames names{"zeta", "id", "año", "B", "a", "nombre", "missing"};
    const json::Fields fields(json, names);
    for (qsizetype place = 0; place < qsizetype(list.size()); ++place) {
        const QJsonValue byName = json.value(QString::fromUtf8(list[size_t(place)]));
        QCOMPARE(fields[place], byName);
        // Tells an absent member from a null one. "missing" is in none of the objects and gives
        // Undefined, while "a" in the first row is present and gives Null, though both read as
        // empty text.
        QCOMPARE(fields[place].type(), byName.type());
        QCOMPARE(fields.text(place), json::text(byName));
        QCOMPARE(fields.optText(place), json::optText(byName));
        QCOMPARE(fields.isTrue(place), json::isTrue(byName));
    }
}

void TstApiClient::integerFields_data()
{
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<qint64>("required"); // -1: the reply fails
    QTest::addColumn<qint64>("optional"); // -1: none
    QTest::newRow("whole number") << QByteArray("41") << qint64(41) << qint64(41);
    QTest::newRow("written with a fraction of zero") << QByteArray("41.0") << qint64(41) << qint64(41);
    QTest::newRow("an exponent") << QByteArray("4e1") << qint64(40) << qint64(40);
    QTest::newRow("integer text with spaces") << QByteArray("\" 41 \"") << qint64(41) << qint64(41);
    QTest::newRow("a fraction") << QByteArray("41.5") << qint64(-1) << qint64(-1);
    // The largest qint64 is about 9.2e18, so this value is whole but does not fit. It must fail
    // like a fraction and not be clamped or wrapped.
    QTest::newRow("past a whole number's range") << QByteArray("1e20") << qint64(-1) << qint64(-1);
    // The two readers part here: the required one takes null as 0, the optional one reports no
    // value. Code that changes from one to the other changes what a null id means.
    QTest::newRow("null") << QByteArray("null") << qint64(0) << qint64(-1);
    QTest::newRow("a text that is no number") << QByteArray("\"x\"") << qint64(-1) << qint64(-1);
}

void TstApiClient::integerFields()
{
    QFETCH(QByteArray, value);
    QFETCH(qint64, required);
    QFETCH(qint64, optional);
    const QJsonObject json = QJsonDocument::fromJson("{\"id\":" + value + "}").object();
    const QJsonValue id = json.value(QStringLiteral("id"));
    QCOMPARE(register_json::optionalInteger(id).value_or(-1), optional);
    QCOMPARE(register_json::optionalInteger(json, QStringLiteral("id")).value_or(-1), optional);
    // Zero counts as a value, since -1 is the mark for failure; the null row passes through this
    // branch with 0. Both overloads, by value and by name, have to agree in either branch.
    if (required >= 0) {
        QCOMPARE(register_json::requiredInteger(id, u"id"), required);
        QCOMPARE(register_json::requiredInteger(json, QStringLiteral("id")), required);
    } else {
        QVERIFY_THROWS_EXCEPTION(DecodeException, register_json::requiredInteger(id, u"id"));
        QVERIFY_THROWS_EXCEPTION(DecodeException, register_json::requiredInteger(json, QStringLiteral("id")));
    }
}

void TstApiClient::nonIntegerNumbersInText_data()
{
    QTest::addColumn<QByteArray>("document");
    QTest::addColumn<QString>("found"); // empty: none
    QTest::newRow("integers only") << QByteArray("{\"items\":[{\"id\":12},{\"id\": -3 },{\"id\":\"7\"}]}") << "";
    QTest::newRow("a fraction in a nested record")
        << QByteArray("{\"items\":[{\"id\":1},{\"meta\":{\"id\":12.0}}]}") << "12.0";
    QTest::newRow("an exponent") << QByteArray("{\"id\" :\n1e2}") << "1e2";
    QTest::newRow("other keys may hold fractions") << QByteArray("{\"id\":4,\"monto\":12.5,\"idx\":1.5}") << "";
    QTest::newRow("the key as a string value is no member")
        << QByteArray("{\"a\":\"id\",\"b\":[\"id\", 2.5]}") << "";
    QTest::newRow("quotes and the key inside texts")
        << QByteArray("{\"t\":\"x\\\"id\\\":1.5\",\"id\":8}") << "";
    // The key is spelled with an escape for its first letter, i, so it equals "id" after decoding
    // though its bytes differ. A plain byte search for "id" would overlook this member.
    QTest::newRow("an escaped key") << QByteArray("{\"\\u0069d\":3.0}") << "3.0";
}

void TstApiClient::nonIntegerNumbersInText()
{
    QFETCH(QByteArray, document);
    QFETCH(QString, found);
    // Makes sure the sample is well-formed, so that a result of "none" cannot come from a broken
    // document.
    QVERIFY(!decodeJson(document).isUndefined());
    // The number is returned as it is written. A parsed document would not do: it holds 12.0 and
    // 12 as the same value, while here 12.0 and 1e2 count as non-integer by their spelling alone.
    QCOMPARE(json_text::nonIntegerNumberOf(document, u"id").value_or(QString()), found);
}

void TstApiClient::nonIntegerMemberPerListElement_data()
{
    QTest::addColumn<QByteArray>("document");
    QTest::addColumn<QList<bool>>("flags");
    // Flags line up with the elements by position. The first is false although its "m" is 1.5,
    // 12.0 and 1E3 are true by their spelling, the string "12.0" is false, and the text and null
    // elements still take a place. Leaving them out would shift every later flag.
    QTest::newRow("one flag per element, non-objects included")
        << QByteArray("{\"items\":[{\"id\":5,\"m\":1.5},{\"id\":12.0},\"x\",{\"id\":\"12.0\"},{\"id\": 1E3 }, null]}")
        << QList<bool>{false, true, false, false, true, false};
    QTest::newRow("nested members and other lists do not count")
        << QByteArray("{\"otros\":[{\"id\":1.5}],\"items\":[{\"meta\":{\"id\":2.5},\"id\":2},"
                      "{\"t\":\"\\\"id\\\":1.5\",\"lista\":[{\"id\":3.5}]}]}")
        << QList<bool>{false, false};
    // Two lists carry the name "items". The one inside "a" is passed over, and the flag comes from
    // 7.25 in the list at the top level.
    QTest::newRow("blanks and nesting before the list")
        << QByteArray(" {\n \"a\" : {\"items\":[{\"id\":1.5}]} ,\n \"items\" : [ { \"id\" : 7.25 } ] }")
        << QList<bool>{true};
    QTest::newRow("empty list") << QByteArray("{\"items\":[]}") << QList<bool>{};
    QTest::newRow("no list") << QByteArray("{\"items\":null,\"id\":1.5}") << QList<bool>{};
    QTest::newRow("not an object") << QByteArray("[{\"id\":1.5}]") << QList<bool>{};
}

void TstApiClient::nonIntegerMemberPerListElement()
{
    QFETCH(QByteArray, document);
    QFETCH(QList<bool>, flags);
    QVERIFY(!decodeJson(document).isUndefined());
    QCOMPARE(json_text::nonIntegerMemberPerElement(document, u"items", u"id"), flags);
}

void TstApiClient::orderedWriterKeepsOrderAndEscapes()
{
    OrderedJsonObject body{{"zeta", 1}, {"alfa", "a\"b\\\n"}, {"ñandú", true}};
    body.insert("lista", OrderedJsonArray{1.5, nullptr, OrderedJsonObject{{"b", 2}, {"a", 1}}});
    // A repeated key keeps its first position and takes the new value: zeta was inserted first
    // with 1 and is written first with 3. Appending it instead would put the key in the body twice
    // or move it to the end.
    body.insert("zeta", 3); // replaced in place
    QCOMPARE(body.toJson(),
             QByteArray("{\"zeta\":3,\"alfa\":\"a\\\"b\\\\\\n\",\"ñandú\":true,\"lista\":[1.5,null,{\"b\":2,\"a\":1}]}"));
    // What we write must read back as the same document.
    QVERIFY(QJsonDocument::fromJson(body.toJson()).isObject());
}

void TstApiClient::orderedWriterStringsAsQtWrites_data()
{
    QTest::addColumn<QString>("text");
    // These two units form one character outside the 16-bit range when high comes before low.
    // Alone or swapped they are valid in a QString but have no UTF-8 form, which is what the later
    // rows are about.
    const QChar high(0xD83D);
    const QChar low(0xDE00);
    QTest::newRow("escapes and controls") << QStringLiteral("a\"b\\\n\t\x01\x1f");
    QTest::newRow("non-ASCII and a pair") << QStringLiteral("ñandú ") + high + low;
    QTest::newRow("lone high surrogate") << QStringLiteral("a") + high + QStringLiteral("b");
    QTest::newRow("lone low surrogate") << QString(low) + QStringLiteral("z");
    QTest::newRow("high surrogate at the end") << QStringLiteral("fin") + high;
    QTest::newRow("pair the wrong way round") << QString(low) + high;
}

// No text changes on its way to the service: strings come out as Qt's own
// writer puts them, lone surrogates as \u escapes rather than "?".
void TstApiClient::orderedWriterStringsAsQtWrites()
{
    QFETCH(QString, text);
    const QByteArray ours = OrderedJsonArray{text}.toJson();
    QCOMPARE(ours, QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact));
    // Reading the text back closes the loop: a lone surrogate written as an escape returns as the
    // same unit, where a replacement character would not.
    QCOMPARE(QJsonDocument::fromJson(ours).array().at(0).toString(), text);
}

void TstApiClient::amountsWrittenFromTheirDigits_data()
{
    // A Decimal counts ten-thousandths, so 125000 is 12.5 and 125 is 0.0125. The writer places the
    // point from these digits and drops trailing zeros, which turns 1000000 into 100 with no point
    // at all.
    QTest::addColumn<qint64>("units"); // ten-thousandths
    QTest::addColumn<QByteArray>("written");
    QTest::addColumn<bool>("asDoubleWas"); // the bodies written through double read the same
    QTest::newRow("a fraction") << qint64(125000) << QByteArray("12.5") << true;
    QTest::newRow("whole: no point") << qint64(1000000) << QByteArray("100") << true;
    QTest::newRow("four places") << qint64(125) << QByteArray("0.0125") << true;
    QTest::newRow("trailing zeros dropped") << qint64(12345000) << QByteArray("1234.5") << true;
    QTest::newRow("negative") << qint64(-30000) << QByteArray("-3") << true;
    // Through double this was "-1e-04": Qt picks the shorter form.
    QTest::newRow("small negative, never an exponent") << qint64(-1) << QByteArray("-0.0001") << false;
    QTest::newRow("zero") << qint64(0) << QByteArray("0") << true;
    QTest::newRow("a cent over a tolerance") << qint64(4000090) << QByteArray("400.009") << true;
    // 2^53 + 1 ten-thousandths: a double cannot hold the last digit.
    QTest::newRow("beyond a double's digits") << qint64(9007199254740993) << QByteArray("900719925474.0993") << false;
}

void TstApiClient::amountsWrittenFromTheirDigits()
{
    QFETCH(qint64, units);
    QFETCH(QByteArray, written);
    QFETCH(bool, asDoubleWas);
    const Decimal amount = Decimal::fromUnits(units);
    // The amount goes in once as a member and once as an array element, so both ways of placing a
    // value in a body are held to the same digits.
    const QByteArray body = OrderedJsonObject{{"monto", amount}, {"n", OrderedJsonArray{amount}}}.toJson();
    QCOMPARE(body, "{\"monto\":" + written + ",\"n\":[" + written + "]}");
    // A JSON number that reads back as the amount.
    const QJsonValue back = QJsonDocument::fromJson(body).object().value("monto");
    QVERIFY(back.isDouble());
    const QByteArray throughDouble = OrderedJsonObject{{"monto", amount.toDouble()}}.toJson();
    // Compares with the body written through a double. For -1 unit that form is an exponent, and
    // for 9007199254740993 units the last digit is lost, so those rows expect a difference; the
    // others expect equal bytes.
    QCOMPARE(throughDouble == "{\"monto\":" + written + "}", asDoubleWas);
}

void TstApiClient::unroundedQuotientKeepsEveryDigit()
{
    // A Decimal has four places, too few for these quotients: 59.9 / 1.18 is written with sixteen
    // significant digits, as 50.76271186440678. 118 / 1.18 divides evenly and is written as 100,
    // without a point. Rounding to a Decimal before writing would change the first two bodies.
    const Decimal factor = Decimal::fromUnits(11800); // 1.18
    QCOMPARE(OrderedJsonArray{OrderedJsonValue::unroundedQuotient(Decimal::fromInteger(100), factor)}.toJson(),
             QByteArray("[84.74576271186442]"));
    QCOMPARE(OrderedJsonArray{OrderedJsonValue::unroundedQuotient(Decimal::fromUnits(599000), factor)}.toJson(),
             QByteArray("[50.76271186440678]"));
    QCOMPARE(OrderedJsonArray{OrderedJsonValue::unroundedQuotient(Decimal::fromInteger(118), factor)}.toJson(),
             QByteArray("[100]"));
}

void TstApiClient::joinUnderApiAuth_data()
{
    QTest::addColumn<QString>("base");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("url");
    QTest::newRow("origin") << "https://x.pe" << "/api/auth/clientes/" << "https://x.pe/api/auth/clientes/";
    QTest::newRow("base already under prefix") << "https://x.pe/api/auth/" << "/api/auth/clientes/"
                                               << "https://x.pe/api/auth/clientes/";
    QTest::newRow("path without prefix") << "https://x.pe" << "/clientes" << "https://x.pe/api/auth/clientes";
    // Blanks around the base are trimmed, a missing slash before the path is added, and the prefix
    // that the base already carries is not put in twice.
    QTest::newRow("both without") << " https://x.pe/api/auth " << "clientes" << "https://x.pe/api/auth/clientes";
    // The prefix has to end at a slash or at the end of the path. "/api/authors" begins with the
    // same letters as "/api/auth" but names another segment, so it is placed under the prefix
    // whole.
    QTest::newRow("lookalike prefix is not the prefix") << "https://x.pe" << "/api/authors"
                                                        << "https://x.pe/api/auth/api/authors";
}

void TstApiClient::joinUnderApiAuth()
{
    QFETCH(QString, base);
    QFETCH(QString, path);
    QFETCH(QString, url);
    QCOMPARE(url_rules::joinUnderApiAuth(base, path).toString(), url);
}

void TstApiClient::resolveKeepsOnlyOrigin()
{
    // The path of the base is dropped here, unlike in joinUnderApiAuth: "/base/path/" and "/v1"
    // leave no trace. Scheme, host and port stay.
    QCOMPARE(url_rules::resolve(QStringLiteral("https://x.pe/base/path/"), QStringLiteral("/api/auth/login")).toString(),
             QStringLiteral("https://x.pe/api/auth/login"));
    QCOMPARE(url_rules::resolve(QStringLiteral("http://127.0.0.1:8080/v1"), QStringLiteral("/api/auth/me")).toString(),
             QStringLiteral("http://127.0.0.1:8080/api/auth/me"));
}

void TstApiClient::encodingRules()
{
    QCOMPARE(url_rules::encodePathSegment(QStringLiteral("20/1 ?#..")), QStringLiteral("20%2F1%20%3F%23.."));
    const url_rules::QueryItems q{{QStringLiteral("q"), QStringLiteral("a b&c")}, {QStringLiteral("mes"), QStringLiteral("2026-01")}};
    // The two encoders differ in how they write a blank, as %20 or as +. Both escape the & inside
    // a value, which would otherwise begin a new pair.
    QCOMPARE(url_rules::encodeQueryPercent(q), QStringLiteral("q=a%20b%26c&mes=2026-01"));
    QCOMPARE(url_rules::encodeQueryForm(q), QStringLiteral("q=a+b%26c&mes=2026-01"));

    // An empty value: "k=" unless the caller asks for the bare key; blanks and
    // reserved characters are encoded the same either way.
    const url_rules::QueryItems conVacio{{QStringLiteral("solo vigentes"), QString()},
                                         {QStringLiteral("q"), QStringLiteral("a b&c")},
                                         {QStringLiteral("x&y"), QStringLiteral("")}};
    QCOMPARE(url_rules::encodeQueryForm(conVacio), QStringLiteral("solo+vigentes=&q=a+b%26c&x%26y="));
    QCOMPARE(url_rules::encodeQueryForm(conVacio, url_rules::EmptyValue::bareKey),
             QStringLiteral("solo+vigentes&q=a+b%26c&x%26y"));
    // Without an empty value there is nothing for bareKey to change, so the two results must be
    // equal.
    QCOMPARE(url_rules::encodeQueryForm(q, url_rules::EmptyValue::bareKey), url_rules::encodeQueryForm(q));
}

void TstApiClient::pathSegmentNamingNoRecord_data()
{
    QTest::addColumn<QString>("segment");
    QTest::addColumn<QString>("callerText");
    QTest::addColumn<QString>("message");

    const QString fallback = QStringLiteral("Dato inválido para la consulta.");
    QTest::newRow("empty") << "" << "" << fallback;
    QTest::newRow("dot") << "." << "" << fallback;
    QTest::newRow("two dots") << ".." << "" << fallback;
    QTest::newRow("caller's text") << ".." << "RUC inválido." << "RUC inválido.";
}

// Such a segment would change the path ("/ruc/../" is "/"), and no record is named so.
void TstApiClient::pathSegmentNamingNoRecord()
{
    QFETCH(QString, segment);
    QFETCH(QString, callerText);
    QFETCH(QString, message);
    // The refusal is an AppException whose text can be shown as it is: the caller's own when one
    // is given, the general one when it is empty. QFAIL returns from the test, so an encoder that
    // accepts the segment does not go on to the checks below.
    try {
        url_rules::encodePathSegment(segment, callerText);
        QFAIL("the segment was encoded");
    } catch (const AppException &e) {
        QCOMPARE(e.message(), message);
    }
    // Dots among other characters name a record like any other text.
    QCOMPARE(url_rules::encodePathSegment(segment + QStringLiteral("...")), segment + QStringLiteral("..."));
    // Just the whole segment is judged. "a" with ".." becomes "a..", which keeps its dots
    // unescaped and leaves the path's structure alone, so a filter on any two dots would be too
    // strict.
    QCOMPARE(url_rules::encodePathSegment(QStringLiteral("a") + segment), QStringLiteral("a") + segment);
}

void TstApiClient::allowedServiceUrls_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<bool>("allowed");
    QTest::newRow("https") << "https://api.x.pe/api" << true;
    QTest::newRow("http remote") << "http://api.x.pe" << false;
    QTest::newRow("http loopback v4") << "http://127.0.0.1:9000" << true;
    QTest::newRow("http localhost") << "http://localhost:9000" << true;
    QTest::newRow("http loopback v6") << "http://[::1]:9000" << true;
    QTest::newRow("http private range") << "http://192.168.1.5" << false;
    QTest::newRow("file") << "file:///etc/passwd" << false;
    QTest::newRow("no host") << "https:///x" << false;
}

void TstApiClient::allowedServiceUrls()
{
    QFETCH(QString, url);
    QFETCH(bool, allowed);
    QCOMPARE(url_rules::isAllowedServiceUrl(QUrl(url)), allowed);
}

void TstApiClient::sendsCommonHeadersOnlyWhenPresent()
{
    FakeService fake;
    fake.on("GET", "/api/auth/clientes/", FakeResponse::json(200, "{\"items\":[]}"));
    auto withAll = client(fake.baseUrl());
    const QJsonValue v = runTask(withAll.getJson(withAll.urlUnderApiAuth("/api/auth/clientes/")));
    QVERIFY(v.toObject().value("items").isArray());
    const FakeRequest first = fake.requests().at(0);
    QCOMPARE(first.header("content-type"), QByteArray("application/json"));
    QCOMPARE(first.header("authorization"), QByteArray("Bearer tok"));
    QCOMPARE(first.header("x-organization-id"), QByteArray("12"));

    // An organisation of blanks counts as absent. The header must be missing altogether, not sent
    // with an empty value, which is why hasHeader is asked and not the header's content.
    auto anonymous = client(fake.baseUrl(), QString(), QStringLiteral("  "));
    runTask(anonymous.getJson(anonymous.urlUnderApiAuth("/api/auth/clientes/")));
    const FakeRequest second = fake.requests().at(1);
    QVERIFY(!second.hasHeader("authorization"));
    QVERIFY(!second.hasHeader("x-organization-id"));
}

void TstApiClient::inputSegmentCannotChangePath()
{
    FakeService fake;
    // The route is the encoded path, since the fake matches the bytes that were sent. If any layer
    // decoded %2F or %3F on the way, the request would go to another path or gain a query, and the
    // route would not answer.
    fake.on("GET", "/api/auth/conductores/dni/..%2F..%2Fadmin%3Fx%3D1", FakeResponse::json(200, "{}"));
    auto c = client(fake.baseUrl());
    const QString typed = QStringLiteral("../../admin?x=1");
    runTask(c.getJson(c.urlUnderApiAuth("/api/auth/conductores/dni/" + url_rules::encodePathSegment(typed))));
    QCOMPARE(fake.requests().size(), 1);
    QCOMPARE(fake.requests().at(0).path, QStringLiteral("/api/auth/conductores/dni/..%2F..%2Fadmin%3Fx%3D1"));
    QVERIFY(fake.requests().at(0).query.isEmpty());
}

void TstApiClient::statusBecomesApiExceptionWithDetail()
{
    FakeService fake;
    fake.on("POST", "/api/auth/x", FakeResponse::json(409, "{\"detail\":\"  Ya existe  \"}"));
    fake.on("GET", "/api/auth/y", FakeResponse::text(500, "boom"));
    auto c = client(fake.baseUrl());
    const auto e409 = errorAs<ApiException>(
        runTaskError(c.sendJson("POST", c.urlUnderApiAuth("/x"), OrderedJsonObject{{"a", 1}})));
    QVERIFY(e409);
    QCOMPARE(e409->statusCode(), 409);
    // The detail is trimmed and put after the status in the message. For the 500 answer, whose
    // body is plain text, the raw bytes remain available through body().
    QCOMPARE(e409->message(), QStringLiteral("Error del servidor (409): Ya existe"));
    QCOMPARE(fake.requests().at(0).body, QByteArray("{\"a\":1}"));

    const auto e500 = errorAs<ApiException>(runTaskError(c.getJson(c.urlUnderApiAuth("/y"))));
    QVERIFY(e500);
    QCOMPARE(e500->body(), QByteArray("boom"));
}

void TstApiClient::secretsRedactedFromRefusals_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<QString>("message"); // empty: a success
    QTest::addColumn<QByteArray>("kept");
    // The secret sent is: p4ss "w/ñ
    QTest::newRow("plain text echo") << 400 << QByteArray("rechazada: p4ss \"w/\xc3\xb1")
                                     << "Error del servidor (400): rechazada: ••••" << QByteArray("rechazada: ••••");
    QTest::newRow("percent-encoded echo") << 400 << QByteArray("clave=p4ss%20%22w%2F%C3%B1")
                                          << "Error del servidor (400): clave=••••" << QByteArray("clave=••••");
    QTest::newRow("JSON-escaped in a broken body") << 400 << QByteArray("{\"detail\":\"p4ss \\\"w/\xc3\xb1\"")
                                                   << "Error del servidor (400): {\"detail\":\"••••\""
                                                   << QByteArray("{\"detail\":\"••••\"");
    QTest::newRow("JSON detail") << 400 << QByteArray("{\"detail\":\"Credencial p4ss \\\"w/\xc3\xb1 inválida\"}")
                                 << "Error del servidor (400): Credencial •••• inválida"
                                 << QByteArray("{\"detail\":\"Credencial •••• inválida\"}");
    // The secret appears twice, and the second time the letters "as" follow directly, so it is
    // part of a longer word and stays. The a is written as \x61 because a C++ hex escape takes in
    // every hex digit after it: \xb1 followed by a plain a would be read as one escape.
    QTest::newRow("not the inside of a longer word")
        << 400 << QByteArray("{\"detail\":\"p4ss \\\"w/\xc3\xb1 o p4ss \\\"w/\xc3\xb1\x61s\"}")
        << "Error del servidor (400): •••• o p4ss \"w/ñas" << QByteArray("{\"detail\":\"•••• o p4ss \\\"w/ñas\"}");
    // Each item under "detail" loses its "input" whole, whether that is a text or an object. The
    // "input" beside "detail" stays, so the removal goes by position and not by the key alone.
    QTest::newRow("validation items lose their input")
        << 422
        << QByteArray("{\"detail\":[{\"loc\":[\"body\",\"clave\"],\"msg\":\"corta\",\"input\":\"p4ss \\\"w/\xc3\xb1\"},"
                      "{\"loc\":[\"body\"],\"msg\":\"x\",\"input\":{\"clave\":\"p4ss \\\"w/\xc3\xb1\"}}],\"input\":1}")
        << "Error del servidor (422): {\"detail\":[{\"loc\":[\"body\",\"clave\"],\"msg\":\"corta\"},{\"loc\":[\"body\"],"
           "\"msg\":\"x\"}],\"input\":1}"
        << QByteArray("{\"detail\":[{\"loc\":[\"body\",\"clave\"],\"msg\":\"corta\"},{\"loc\":[\"body\"],\"msg\":\"x\"}],"
                      "\"input\":1}");
    // Only refusals are read for text: a success comes as the service wrote it.
    QTest::newRow("success untouched") << 200 << QByteArray("{\"ok\":\"p4ss \\\"w/\xc3\xb1\"}") << QString() << QByteArray();
}

void TstApiClient::secretsRedactedFromRefusals()
{
    QFETCH(int, status);
    QFETCH(QByteArray, answer);
    QFETCH(QString, message);
    QFETCH(QByteArray, kept);
    const QString secret = QStringLiteral("p4ss \"w/ñ");
    FakeService fake;
    fake.on("PUT", "/api/auth/clave", FakeResponse::json(status, answer));
    auto c = client(fake.baseUrl());
    CallOptions options;
    options.secrets = {{QStringLiteral("clave"), secret}, {QStringLiteral("vacia"), QString()}};
    QCoro::Task<QJsonValue> call =
        c.sendJson("PUT", c.urlUnderApiAuth("/clave"), OrderedJsonObject{{"clave", secret}}, options);
    // An empty message marks the success row: the answer must then still hold the secret, since
    // redaction applies to refusals. The other rows check the message and the kept body
    // separately, as either could leak it.
    if (message.isEmpty()) {
        QCOMPARE(runTask(std::move(call)).toObject().value("ok").toString(), secret);
        return;
    }
    const auto refused = errorAs<ApiException>(runTaskError(std::move(call)));
    QVERIFY(refused);
    QCOMPARE(refused->message(), message);
    QCOMPARE(refused->body(), kept);
}

void TstApiClient::nonJsonAnswerIsDecodeError()
{
    FakeService fake;
    // The status is a success, so the failure has to come from decoding the body and be a
    // DecodeException, not the ApiException of a refused call.
    fake.on("GET", "/api/auth/x", FakeResponse::text(200, "<html>proxy</html>"));
    auto c = client(fake.baseUrl());
    QVERIFY(errorAs<DecodeException>(runTaskError(c.getJson(c.urlUnderApiAuth("/x")))));
}

void TstApiClient::answersReadUpToTheirCeiling_data()
{
    QTest::addColumn<FakeResponse>("answer");
    QTest::addColumn<bool>("tooLarge");
    FakeResponse exact = FakeResponse::text(200, QByteArray(1024, 'a'));
    QTest::newRow("exactly the ceiling") << exact << false;
    QTest::newRow("declared above it") << FakeResponse::text(200, QByteArray(1025, 'a')) << true;
    FakeResponse streamed = FakeResponse::text(200, QByteArray(3000, 'a'));
    streamed.omitContentLength = true;
    // Nothing announces the size, so the limit can be noticed only while reading: pieces of 512
    // bytes reach 512, 1024 and then 1536, which is the first total above 1024.
    streamed.inChunks(512, 5);
    QTest::newRow("no length, streamed above it") << streamed << true;
    // Error bodies are bounded as well. Here the size error must win over the ApiException that a
    // 500 would otherwise give.
    QTest::newRow("an error body above it") << FakeResponse::text(500, QByteArray(2048, 'e')) << true;
    FakeResponse lying = FakeResponse::text(200, QByteArray(100, 'a'));
    // The 100 bytes sent would fit, so the expected failure rests on the declared length alone.
    lying.declaredLength = 5000;
    QTest::newRow("a declared length above it, body short") << lying << true;
}

// Input from outside is bounded: past the ceiling the answer fails whole,
// never handed over cut, and a write's outcome stays unknown.
void TstApiClient::answersReadUpToTheirCeiling()
{
    QFETCH(FakeResponse, answer);
    QFETCH(bool, tooLarge);
    FakeService fake;
    fake.on("POST", "/api/auth/archivo", answer);
    auto c = client(fake.baseUrl());
    CallOptions options;
    options.maxBodyBytes = 1024;
    options.tooLargeMessage = QStringLiteral("El archivo es demasiado grande.");
    // runTaskOutcome hands back either the value or the error, so one call serves both kinds of
    // row. The request count after it shows that a failed read is not sent again, which matters
    // for a POST.
    const auto outcome = runTaskOutcome(c.send("POST", c.urlUnderApiAuth("/archivo"), QByteArray("{}"), options));
    QCOMPARE(fake.requests().size(), 1);
    if (!tooLarge) {
        QVERIFY2(!outcome.error, qPrintable(errorMessage(outcome.error)));
        QCOMPARE(outcome.value->body, answer.body);
        return;
    }
    QVERIFY(errorAs<BodyTooLargeException>(outcome.error));
    QCOMPARE(errorMessage(outcome.error), QStringLiteral("El archivo es demasiado grande."));
    QCOMPARE(writeOutcome(outcome.error), WriteOutcome::unknown);
}

void TstApiClient::deadlineGivesTimeoutMessage()
{
    FakeService fake;
    fake.on("GET", "/api/auth/lento", FakeResponse::never());
    auto c = client(fake.baseUrl());
    QElapsedTimer t;
    t.start();
    // The fake takes the request and gives no answer, so the 50 ms limit is what ends the call.
    // Its own text has to reach the caller unchanged.
    const auto error = runTaskError(
        c.getJson(c.urlUnderApiAuth("/lento"), CallOptions{50ms, QStringLiteral("La carga se demoró demasiado (timeout).")}));
    QVERIFY(errorAs<TimeoutException>(error));
    QCOMPARE(errorMessage(error), QStringLiteral("La carga se demoró demasiado (timeout)."));
    QVERIFY(t.elapsed() < 5000); // the call's own limit, not the default one
}

void TstApiClient::phaseDeadlines_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("headMs");
    QTest::addColumn<int>("bodyMs");
    QTest::addColumn<QString>("expected"); // the time-out's text, or "ok"
    // The short limit is always the one whose part of the answer is held back.
    QTest::newRow("no head: the head's text") << "no head" << 300 << 60000 << "cabecera";
    QTest::newRow("body never ends: the body's text") << "trickle" << 60000 << 300 << "cuerpo";
    // The body's limit is 2000 ms and the answer is released after 2500. Were that limit counted
    // from the sending, this would time out; it has to begin when the headers are in.
    QTest::newRow("head later than the body's limit, body at once") << "late head" << 60000 << 2000 << "ok";
    // The answer is released after 300 ms, well past the 50 ms deadline set on the whole request,
    // and still succeeds: once phases are given, they replace that deadline.
    QTest::newRow("whole-call deadline no longer counts") << "late head, short whole" << 60000 << 60000 << "ok";
}

// The head's limit runs until the status line and headers are in, then the
// body's limit from there; each time-out carries its own text.
void TstApiClient::phaseDeadlines()
{
    QFETCH(QString, kind);
    QFETCH(int, headMs);
    QFETCH(int, bodyMs);
    QFETCH(QString, expected);
    FakeService fake;
    if (kind == QLatin1String("no head"))
        fake.on("POST", "/api/auth/lee", FakeResponse::json(200, "{\"ok\":true}").heldBack());
    else if (kind == QLatin1String("trickle"))
        fake.on("POST", "/api/auth/lee", FakeResponse::json(200, "{\"ok\":true}").inSteps(3));
    else
        fake.on("POST", "/api/auth/lee", FakeResponse::json(200, "{\"ok\":true}").heldBack());
    // A held answer goes out once the body's limit has surely passed since the request left.
    const int releaseAfterMs = bodyMs < 60000 ? bodyMs + 500 : 300;
    if (kind.startsWith(QLatin1String("late head"))) {
        // Connected before the request is sent, and timed from the moment the fake reports it as
        // held. The timer has the fake as its context, so it cannot fire after the fake is gone.
        connect(&fake, &FakeService::requestHeld, &fake,
                [&fake, releaseAfterMs] { QTimer::singleShot(releaseAfterMs, &fake, [&fake] { fake.releaseHeld(); }); });
    }
    HttpRequest request;
    request.method = "POST";
    request.url = QUrl(fake.baseUrl() + QStringLiteral("/api/auth/lee"));
    request.body = QByteArray("{}");
    if (kind == QLatin1String("late head, short whole"))
        request.deadline = std::chrono::milliseconds(50);
    request.phases = HttpPhaseDeadlines{std::chrono::milliseconds(headMs), QStringLiteral("cabecera"),
                                        std::chrono::milliseconds(bodyMs), QStringLiteral("cuerpo")};
    // The outer limit of 20 s keeps a broken phase limit from hanging the test. It is well above
    // the 300 ms limits and the 2500 ms release.
    const auto outcome = runTaskOutcome(sendHttp(request), 20000);
    if (expected == QLatin1String("ok")) {
        QVERIFY2(!outcome.error, qPrintable(errorMessage(outcome.error)));
        QCOMPARE(outcome.value->status, 200);
        QCOMPARE(outcome.value->body, QByteArray("{\"ok\":true}"));
    } else {
        QVERIFY(errorAs<TimeoutException>(outcome.error));
        QCOMPARE(errorMessage(outcome.error), expected);
    }
    fake.releaseHeld();
}

void TstApiClient::outerTimeoutAbortsRequest()
{
    FakeService fake;
    fake.on("GET", "/api/auth/cuelga", FakeResponse::never());
    auto c = client(fake.baseUrl());
    bool sawAbortedReply = false;
    // Finished is the sign that the network request itself was ended, which the error alone cannot
    // show: the caller could be given its time-out while the transfer went on.
    // OperationCanceledError is what Qt reports for an aborted reply.
    QObject::connect(&networkManager(), &QNetworkAccessManager::finished, this,
                     [&](QNetworkReply *r) { sawAbortedReply = r->error() == QNetworkReply::OperationCanceledError; });
    const auto error = runTaskError(withTimeout([&] { return c.getJson(c.urlUnderApiAuth("/cuelga")); }, 50ms,
                                                QStringLiteral("La carga de clientes se demoró demasiado (timeout).")));
    QCOMPARE(errorMessage(error), QStringLiteral("La carga de clientes se demoró demasiado (timeout)."));
    // The reply may finish after the caller has its error, so the flag is awaited.
    QTRY_VERIFY_WITH_TIMEOUT(sawAbortedReply, 10000);
    // The manager is shared by the whole process and the lambda refers to a local variable. Left
    // connected, it would write to a dead stack slot at the next reply.
    QObject::disconnect(&networkManager(), &QNetworkAccessManager::finished, this, nullptr);
}

void TstApiClient::disposalEndsRequests_data()
{
    QTest::addColumn<bool>("duringTokenRead");
    QTest::addColumn<bool>("destroyClient"); // else: the scope it was made in (a login's) is aborted
    QTest::newRow("client destroyed, answer pending") << false << true;
    QTest::newRow("login disposed, answer pending") << false << false;
    QTest::newRow("client destroyed during the token read") << true << true;
    QTest::newRow("login disposed during the token read") << true << false;
}

// Whoever made the client ends its requests: the call stops with a
// cancellation at once, touches nothing of the client, and a call still
// reading its token sends nothing.
void TstApiClient::disposalEndsRequests()
{
    QFETCH(bool, duringTokenRead);
    QFETCH(bool, destroyClient);
    FakeService fake;
    fake.on("GET", "/api/auth/espera", FakeResponse::json(200, "{}").heldBack());
    fake.on("GET", "/api/auth/sonda", FakeResponse::json(200, "{}"));
    AsyncResult<QString> token;
    auto login = std::make_shared<AbortScope>();
    std::unique_ptr<ApiClient> c;
    {
        // The scope is current for this block alone, and the client ties itself to it when it is
        // made. The calls further down run outside the block and still end with the login.
        const AbortScope::Push push(login);
        c = std::make_unique<ApiClient>(
            fake.baseUrl(),
            [token] { return tokenWhenGiven(token); },
            [] { return QStringLiteral("12"); });
    }
    // Sets the token beforehand, so the read ends at once and the request goes out. In the other
    // rows the call stays suspended inside the token read.
    if (!duringTokenRead)
        token.setValue(QStringLiteral("tok"));
    const QUrl url = c->urlUnderApiAuth("/espera");
    QCoro::Task<QJsonValue> call = c->getJson(url);
    if (!duringTokenRead) {
        QSignalSpy held(&fake, &FakeService::requestHeld);
        // The fake now has the request and holds its answer, so the disposal below hits a call
        // that is waiting for its reply and not one that has yet to be sent.
        QVERIFY(held.wait(5000));
    }
    if (destroyClient)
        c.reset();
    else
        login->abort();
    // The token arrives after the client or its login has ended. The waking coroutine must then
    // neither use the client, which may be destroyed, nor send the request; the count at the end
    // shows the latter.
    if (duringTokenRead)
        token.setValue(QStringLiteral("tok"));
    QVERIFY(errorAs<CancelledException>(runTaskError(std::move(call), 5000)));
    fake.releaseHeld();

    // A later request of the same process goes through; the ended one never reached the service.
    auto probe = client(fake.baseUrl());
    runTask(probe.getJson(probe.urlUnderApiAuth("/sonda")));
    // The probe has been answered by now, so a late request would have had time to arrive. A call
    // stopped in its token read leaves 0 requests, one stopped while waiting for the answer leaves
    // 1.
    QCOMPARE(fake.requestsTo("GET", "/api/auth/espera").size(), duringTokenRead ? 0 : 1);
}

void TstApiClient::refusedConnectionIsNetworkError()
{
    auto c = client(FakeService::refusedBaseUrl());
    const auto e = errorAs<NetworkException>(runTaskError(c.getJson(c.urlUnderApiAuth("/x"))));
    QVERIFY(e);
    // Keeps Qt's own error code, so callers can tell a refused connection from other network
    // failures.
    QCOMPARE(e->code(), QNetworkReply::ConnectionRefusedError);
}

void TstApiClient::insecureBaseIsRefusedBeforeSending()
{
    auto c = client(QStringLiteral("http://api.example.pe"));
    // The address is plain http to a named host, which allowedServiceUrls refuses. The type of the
    // error shows that the rule stopped the call: an attempt to connect that failed would be a
    // NetworkException.
    QVERIFY(errorAs<InsecureUrlException>(runTaskError(c.getJson(c.urlUnderApiAuth("/x")))));
}

void TstApiClient::multipartUpload()
{
    FakeService fake;
    fake.on("POST", "/api/auth/adjuntos", FakeResponse::json(201, "{\"data\":{\"id\":5}}"));
    auto c = client(fake.baseUrl());
    const QJsonValue v = runTask(c.uploadMultipart(c.urlUnderApiAuth("/adjuntos"), {{"tipo", "guia"}},
                                                   {{"archivo", "gu\"ia.pdf", "application/pdf", "%PDF-1.4 x"}}));
    QCOMPARE(v.toObject().value("data").toObject().value("id").toInt(), 5);
    const FakeRequest r = fake.requests().at(0);
    // The usual JSON content type must give way here, because the service needs the boundary from
    // this header to split the body.
    QVERIFY(r.header("content-type").startsWith("multipart/form-data; boundary="));
    QVERIFY(!r.header("content-type").contains("application/json"));
    // In a multipart body an empty line separates a part's headers from its content, hence the two
    // line breaks before the value.
    QVERIFY(r.body.contains("name=\"tipo\"\r\n\r\nguia"));
    // The quote in the file name is replaced with an underscore. Left as it was, it would end the
    // quoted parameter early and the rest of the name would be read as header text.
    QVERIFY(r.body.contains("filename=\"gu_ia.pdf\""));
    QVERIFY(r.body.contains("%PDF-1.4 x"));
    QCOMPARE(r.header("authorization"), QByteArray("Bearer tok"));
}

void TstApiClient::downloadStreamsIntoSink()
{
    FakeService fake;
    const QByteArray pdf = QByteArray("%PDF-").append(QByteArray(300000, 'x'));
    fake.on("GET", "/api/auth/doc.pdf", FakeResponse{200, pdf, {{"Content-Type", "application/pdf"}}});
    fake.on("GET", "/api/auth/falta.pdf", FakeResponse::json(404, "{\"detail\":\"No existe\"}"));
    auto c = client(fake.baseUrl());
    QBuffer sink;
    sink.open(QIODevice::WriteOnly);
    qint64 lastProgress = 0;
    // The bytes go to the sink as they come, 300005 of them here, and the response's own body
    // stays empty, so a file is not held in memory a second time. The last progress report has to
    // equal the full size.
    const HttpResponse r = runTask(c.download(c.urlUnderApiAuth("/doc.pdf"), &sink, {},
                                              [&](qint64 rec, qint64) { lastProgress = rec; }));
    QCOMPARE(r.status, 200);
    QCOMPARE(sink.data(), pdf);
    QVERIFY(r.body.isEmpty());
    QCOMPARE(lastProgress, pdf.size());

    QBuffer untouched;
    untouched.open(QIODevice::WriteOnly);
    // The sink is open and ready, so the status has to be known before anything is written to it.
    // The 404 body is used for the error instead.
    const auto e = errorAs<ApiException>(runTaskError(c.download(c.urlUnderApiAuth("/falta.pdf"), &untouched)));
    QVERIFY(e);
    QCOMPARE(e->statusCode(), 404);
    QVERIFY(untouched.data().isEmpty()); // an error page never lands in the file
}

void TstApiClient::redirects_data()
{
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<int>("status");
    // "{same}" and "{other}" stand for the two services' base URLs.
    QTest::addColumn<QList<QByteArray>>("locations");
    QTest::addColumn<bool>("followed");

    using Hops = QList<QByteArray>;
    QTest::newRow("302 to another port") << QByteArray("GET") << 302 << Hops{"{other}/api/auth/destino"} << false;
    QTest::newRow("307 POST to another port") << QByteArray("POST") << 307 << Hops{"{other}/api/auth/destino"}
                                              << false;
    QTest::newRow("same origin, then elsewhere")
        << QByteArray("GET") << 302 << Hops{"/api/auth/medio", "{other}/api/auth/destino"} << false;
    // Both names lead to the same fake on the same port, so the second fake cannot notice a wrong
    // step. That is why the test also asks whether the first one was called at the destination.
    QTest::newRow("same port, other host name") << QByteArray("GET") << 302 << Hops{"{sameAsLocalhost}/api/auth/destino"}
                                                << false;
    QTest::newRow("same origin, relative") << QByteArray("GET") << 302 << Hops{"/api/auth/destino"} << true;
    QTest::newRow("same origin, absolute") << QByteArray("GET") << 301 << Hops{"{same}/api/auth/destino"} << true;
    QTest::newRow("two same-origin hops") << QByteArray("GET") << 302
                                          << Hops{"/api/auth/medio", "{same}/api/auth/destino"} << true;
}

// The bearer token goes only where the call was sent: a redirect to another
// origin fails the call with its own error, and the other host hears nothing.
void TstApiClient::redirects()
{
    QFETCH(QByteArray, method);
    QFETCH(int, status);
    QFETCH(QList<QByteArray>, locations);
    QFETCH(bool, followed);

    FakeService service;
    FakeService other;
    const QByteArray sameBase = service.baseUrl().toUtf8();
    const QByteArray localhostBase = "http://localhost:" + QByteArray::number(service.port());
    // Holds the paths in the order they are visited. Each location is served at the last path and
    // its own path is then added: with "/api/auth/medio" and "{same}/api/auth/destino", inicio
    // points to medio and medio to destino.
    QStringList hops{QStringLiteral("/api/auth/inicio")};
    for (QByteArray location : locations) {
        location.replace("{same}", sameBase).replace("{other}", other.baseUrl().toUtf8());
        location.replace("{sameAsLocalhost}", localhostBase);
        service.on(method, hops.last(), FakeResponse{status, {}, {{"Location", location}}});
        hops << QUrl(QString::fromUtf8(location)).path();
    }
    const QByteArray answer = "{\"ok\":true}";
    service.on(method, QStringLiteral("/api/auth/destino"), FakeResponse::json(200, answer));
    // The other service would answer as well, so a redirect wrongly followed would end in success
    // and be recorded, not hide behind a missing route.
    other.on(method, QStringLiteral("/api/auth/destino"), FakeResponse::json(200, answer));

    auto c = client(service.baseUrl());
    const QUrl start = c.urlUnderApiAuth(QStringLiteral("/inicio"));
    auto call = [&] {
        return method == "GET" ? c.getJson(start) : c.sendJson(method, start, OrderedJsonObject{{"a", 1}});
    };
    if (followed) {
        const auto outcome = runTaskOutcome(call());
        QVERIFY2(!outcome.error, qPrintable(errorMessage(outcome.error)));
        QVERIFY(outcome.value->toObject().value("ok").toBool());
        const QList<FakeRequest> arrived = service.requestsTo(method, QStringLiteral("/api/auth/destino"));
        QCOMPARE(arrived.size(), 1);
        // The token has to survive the hops within one origin; without this check a client that
        // drops it at every redirect would pass.
        QCOMPARE(arrived.at(0).header("authorization"), QByteArray("Bearer tok"));
    } else {
        const std::exception_ptr error = runTaskError(call());
        QVERIFY2(other.requests().isEmpty(), "the other origin was called");
        QVERIFY2(service.requestsTo(method, QStringLiteral("/api/auth/destino")).isEmpty(),
                 "the other host name was called");
        const auto e = errorAs<ApiException>(error);
        QVERIFY(e);
        QCOMPARE(e->statusCode(), status);
        // The redirect's body is empty, so the message carries the status and no detail. The
        // status is that of the redirect itself, for example 302, also when an earlier hop was
        // followed.
        QCOMPARE(e->message(), QStringLiteral("Error del servidor (%1)").arg(status));
    }
}

KORVAN_TEST_MAIN(TstApiClient)

} // namespace tst_api_client

#include "tst_api_client.moc"
