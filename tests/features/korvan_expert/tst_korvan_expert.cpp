/*
 * Checks a help chat client from the screen context it reports up to a whole conversation over
 * HTTP. The first slots call plain functions and the context directly; the later ones set replies
 * on a fake service, build a client aimed at its address, run the coroutine to its end and inspect
 * both the outcome and the recorded requests. The screen context is one shared instance, so it is
 * reset before each test, and a test must set module and sub-screen before it builds a request,
 * which copies the context as it stands.
 */
#include "core/errors/app_exception.h"
#include "features/korvan_expert/api/korvan_expert_api.h"
#include "features/korvan_expert/controllers/korvan_expert_conversation.h"
#include "features/korvan_expert/domain/korvan_expert_context.h"
#include "features/korvan_expert/models/korvan_expert_models.h"

#include "fake_service.h"
#include "routes/korvan_expert_routes.h"
#include "task_runner.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonArray>
#include <QTest>
#include "test_main.h"

namespace tst_korvan_expert {

using namespace test_routes;
using namespace std::chrono_literals;
using namespace test_support;

} // namespace tst_korvan_expert

// Lets historial_data() and historial() pass this list through a test table. The macro specialises
// a Qt template and must stand in the global namespace, which is why tst_korvan_expert is closed
// before it and reopened after it.
Q_DECLARE_METATYPE(QList<KorvanExpertChatMessage>)

namespace tst_korvan_expert {

namespace {

// Steps of a context scenario from a fresh start: "sync:<id>" or "sub:<name>".
void runSteps(const QStringList &steps)
{
    // Each scenario begins at the default "inicio" state, so its expected JSON depends on its own
    // steps alone.
    KorvanExpertContext::resetForTests();
    auto &ctx = KorvanExpertContext::instance();
    for (const QString &step : steps) {
        // mid(5) and mid(4) cut off exactly "sync:" and "sub:". The rest is passed on untrimmed,
        // so "sub:  emitidos " tests how the context treats blanks. A step with another prefix has
        // no effect.
        if (step.startsWith(QLatin1String("sync:")))
            syncKorvanExpertFromModuleId(step.mid(5));
        else if (step.startsWith(QLatin1String("sub:")))
            ctx.updateSubpantalla(step.mid(4));
    }
}

// A plain function, not a capturing coroutine lambda (gcc 12 mishandles those).
QCoro::Task<QString> tokenTask(QString token)
{
    // The parameter is taken by value, so the coroutine frame holds its own copy and the token
    // stays valid after the lambda that started the task has returned.
    co_return token;
}

// Builds a client whose token and organisation come from callables that return captured copies.
// The default organisation has blanks around it, which must be gone from the request header. A
// short timeout can be given to test a server that stays silent.
std::shared_ptr<KorvanExpertApi> apiFor(const QString &base, const QString &token = QStringLiteral("tok-1"),
                                        const QString &org = QStringLiteral(" 77 "),
                                        std::chrono::milliseconds timeout = KorvanExpertApi::kDefaultTimeout)
{
    return std::make_shared<KorvanExpertApi>(
        base,
        [token]() { return tokenTask(token); }, [org] { return org; }, timeout);
}

// Takes the context as it is at this moment, so a test must sync the module and set the sub-screen
// first. The history stays empty unless the caller fills it.
KorvanExpertRequest sampleRequest()
{
    KorvanExpertRequest r;
    r.preguntaUsuario = QStringLiteral("¿Cómo emito?");
    r.contextoPantalla = KorvanExpertContext::instance().toJson();
    return r;
}

// Builds numbered question and answer pairs, with true marking the user's side. For example,
// turns(1, true) gives q1, a1, q2, where q2 is still waiting for its answer.
QList<KorvanExpertChatMessage> turns(int questionsAnswered, bool pendingQuestion)
{
    QList<KorvanExpertChatMessage> list;
    for (int i = 1; i <= questionsAnswered; ++i) {
        list.append({QStringLiteral("q%1").arg(i), true});
        list.append({QStringLiteral("a%1").arg(i), false});
    }
    if (pendingQuestion)
        list.append({QStringLiteral("q%1").arg(questionsAnswered + 1), true});
    return list;
}

} // namespace

class TstKorvanExpert : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test calls this before each test function and before each row of a table, so a module or
    // sub-screen left by one case cannot reach the next.
    void init() { KorvanExpertContext::resetForTests(); }

    void contextJson_data();
    void contextJson();
    void domainLabels_data();
    void domainLabels();
    void tabSubpantallas_data();
    void tabSubpantallas();
    void subpantallaClearedOnlyByItsOwner();

    void historial_data();
    void historial();
    void httpErrorTexts_data();
    void httpErrorTexts();

    void requestCarriesContextHeadersAndOrder();
    void urlJoinAndMissingOrganisation_data();
    void urlJoinAndMissingOrganisation();
    void failures_data();
    void failures();
    void conversationKeepsFailedQuestionAndSendsItAsHistory();
};

// The expected text is the complete JSON, so a key that must be left out matters as much as one
// that must be there: "dominio" and "subpantalla" appear only when they have a value.
void TstKorvanExpert::contextJson_data()
{
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QString>("json");
    // No module has been synced yet, so there is no "dominio", although domainLabels() expects
    // "Inicio" for this same id.
    QTest::newRow("fresh start") << QStringList{}
                                 << "{\"modulo_id\":\"inicio\",\"modulo\":\"inicio\",\"modulo_label\":\"Inicio\","
                                    "\"pantalla\":\"inicio\"}";
    // The old id is replaced before it is stored, so no field of the JSON still shows
    // "fact_emitidos".
    QTest::newRow("old billing id") << QStringList{"sync:fact_emitidos"}
                                    << "{\"modulo_id\":\"fact_facturar\",\"modulo\":\"fact_facturar\","
                                       "\"modulo_label\":\"Facturar\",\"dominio\":\"Facturación\","
                                       "\"pantalla\":\"fact_facturar\"}";
    // The name is trimmed, and "pantalla" takes the sub-screen when there is one; in the rows
    // without one it repeats the module id.
    QTest::newRow("tab in view") << QStringList{"sync:fact_facturar", "sub:  emitidos "}
                                 << "{\"modulo_id\":\"fact_facturar\",\"modulo\":\"fact_facturar\","
                                    "\"modulo_label\":\"Facturar\",\"dominio\":\"Facturación\","
                                    "\"subpantalla\":\"emitidos\",\"pantalla\":\"emitidos\"}";
    // An unknown id is reported unchanged, but its label falls back to "Inicio" and it gets no
    // domain.
    QTest::newRow("unknown id") << QStringList{"sync:modulo_raro"}
                                << "{\"modulo_id\":\"modulo_raro\",\"modulo\":\"modulo_raro\","
                                   "\"modulo_label\":\"Inicio\",\"pantalla\":\"modulo_raro\"}";
    // A blank name counts as no sub-screen, so it removes "lista" and "pantalla" returns to the
    // module id.
    QTest::newRow("spaces only clear the sub-screen")
        << QStringList{"sync:maes_economicos", "sub:lista", "sub:   "}
        << "{\"modulo_id\":\"maes_economicos\",\"modulo\":\"maes_economicos\",\"modulo_label\":\"Económicos\","
           "\"dominio\":\"Datos\",\"pantalla\":\"maes_economicos\"}";
    QTest::newRow("module change drops the sub-screen")
        << QStringList{"sync:fact_guias", "sub:emitidas", "sync:configuracion"}
        << "{\"modulo_id\":\"configuracion\",\"modulo\":\"configuracion\",\"modulo_label\":\"Ajustes\","
           "\"dominio\":\"Ajustes\",\"pantalla\":\"configuracion\"}";
}

void TstKorvanExpert::contextJson()
{
    QFETCH(QStringList, steps);
    QFETCH(QString, json);
    runSteps(steps);
    // A text comparison also fixes the order of the keys. A QJsonObject sorts its keys by name and
    // would not keep "modulo_id" ahead of "modulo".
    QCOMPARE(QString::fromUtf8(KorvanExpertContext::instance().toJson().toJson()), json);
}

void TstKorvanExpert::domainLabels_data()
{
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("domain"); // empty: none
    QTest::newRow("inicio") << "inicio" << "Inicio";
    QTest::newRow("operation") << "oper_gastos" << "Operación";
    QTest::newRow("accounting") << "stag_declaraciones" << "Contabilidad";
    QTest::newRow("old report id, direct call") << "reportes_rentabilidad" << "Reportes";
    QTest::newRow("documents") << "archivos_conductores" << "Documentos";
    // Other ids that begin with "fact_" do have a domain, so the prefix alone does not decide it.
    QTest::newRow("not in the table") << "fact_ventas" << "";
}

void TstKorvanExpert::domainLabels()
{
    QFETCH(QString, id);
    QFETCH(QString, domain);
    // A missing label and an empty one look the same after value_or(), which is why an empty
    // column can stand for none.
    QCOMPARE(korvanExpertDomainLabel(id).value_or(QString()), domain);
}

void TstKorvanExpert::tabSubpantallas_data()
{
    QTest::addColumn<QString>("module");
    QTest::addColumn<int>("tab");
    QTest::addColumn<QString>("name"); // empty: none
    // Tabs count from zero, so index 3 is the fourth one.
    QTest::newRow("company last tab") << "maes_empresa" << 3 << "comprobantes";
    QTest::newRow("operations tab 2") << "fact_operaciones" << 2 << "resumenes_rc";
    QTest::newRow("payroll first") << "stag_planillas" << 0 << "trabajadores";
    QTest::newRow("service sheet operation tab") << "oper_servicios" << 5 << "operacion";
    // An index outside the list must give no name instead of reading past the end; the next row
    // checks the same below zero.
    QTest::newRow("index past the list") << "fact_facturar" << 3 << "";
    QTest::newRow("negative index") << "fact_guias" << -1 << "";
    QTest::newRow("module without tabs") << "maes_clientes" << 0 << "";
}

void TstKorvanExpert::tabSubpantallas()
{
    QFETCH(QString, module);
    QFETCH(int, tab);
    QFETCH(QString, name);
    QCOMPARE(korvanExpertTabSubpantalla(module, tab).value_or(QString()), name);
}

// updateSubpantalla() returns a handle for the value it has just set, and clearSubpantalla() acts
// only while that handle is the current one. This lets a screen that closes late clean up after
// itself without wiping the name set by its successor.
void TstKorvanExpert::subpantallaClearedOnlyByItsOwner()
{
    auto &ctx = KorvanExpertContext::instance();
    syncKorvanExpertFromModuleId(QStringLiteral("maes_ejecutoras"));
    // This handle goes stale on the next line, when the second update takes over.
    const auto list = ctx.updateSubpantalla(QStringLiteral("lista"));
    const auto form = ctx.updateSubpantalla(QStringLiteral("formulario"));
    ctx.clearSubpantalla(list); // replaced since: stays
    QCOMPARE(ctx.subpantalla().value_or(QString()), QStringLiteral("formulario"));
    // This handle belongs to the name now shown, so clearing works and leaves no sub-screen at
    // all.
    ctx.clearSubpantalla(form);
    QVERIFY(!ctx.subpantalla());

    // A module change in between: a later sub-screen is not the old owner's to clear.
    const auto sheet = ctx.updateSubpantalla(QStringLiteral("resumen"));
    // The module change drops "resumen" by itself, while the test still holds its handle.
    syncKorvanExpertFromModuleId(QStringLiteral("fact_guias"));
    ctx.updateSubpantalla(QStringLiteral("por_emitir"));
    // If handles began again with each module, this one could equal the handle of "por_emitir" and
    // clear it by mistake.
    ctx.clearSubpantalla(sheet);
    QCOMPARE(ctx.subpantalla().value_or(QString()), QStringLiteral("por_emitir"));
    QCOMPARE(ctx.moduloId(), QStringLiteral("fact_guias"));
}

void TstKorvanExpert::historial_data()
{
    QTest::addColumn<QList<KorvanExpertChatMessage>>("messages");
    QTest::addColumn<QStringList>("sent");
    QTest::newRow("first question") << turns(0, true) << QStringList{};
    // Four answered turns and a pending question make 9 messages. The pending q5 is left out
    // because it travels as the question itself, and of the remaining 8 the last six are sent,
    // from q2 to a4.
    QTest::newRow("fifth question: last six earlier turns")
        << turns(4, true) << QStringList{"q2", "a2", "q3", "a3", "q4", "a4"};
    // Only a question at the end is held back. Here the list ends with an answer, so both messages
    // are sent.
    QTest::newRow("last is an answer: kept") << turns(1, false) << QStringList{"q1", "a1"};
    // q1 never got an answer but still counts as history; q2 is the question now being asked and
    // is left out.
    QList<KorvanExpertChatMessage> failed = {{"q1", true}, {"q2", true}};
    QTest::newRow("failed question stays without answer") << failed << QStringList{"q1"};
}

void TstKorvanExpert::historial()
{
    QFETCH(QList<KorvanExpertChatMessage>, messages);
    QFETCH(QStringList, sent);
    QStringList got;
    // Only the texts and their order are compared here; the roles are checked in the request body
    // test.
    for (const auto &m : korvanExpertHistorialParaApi(messages))
        got << m.content;
    QCOMPARE(got, sent);
}

void TstKorvanExpert::httpErrorTexts_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<QString>("text");
    // A text in "detail" takes precedence over the wording for the status and is trimmed first.
    QTest::newRow("detail text") << 400 << QByteArray("{\"detail\":\"  Pregunta muy larga \"}") << "Pregunta muy larga";
    QTest::newRow("detail list") << 422 << QByteArray("{\"detail\":[{\"msg\":\"campo requerido\"},{\"msg\":\"muy corto\"}]}")
                                 << "campo requerido; muy corto";
    // A plain string is used as it is. An object whose "msg" is null has no usable text, so its
    // compact JSON is shown in its place, and the parts are joined with "; ".
    QTest::newRow("detail list of plain items") << 422 << QByteArray("{\"detail\":[\"uno\",{\"msg\":null,\"x\":1}]}")
                                                << "uno; {\"msg\":null,\"x\":1}";
    // A "detail" of blanks counts as missing, so the wording for status 401 is used.
    QTest::newRow("blank detail, 401") << 401 << QByteArray("{\"detail\":\"  \"}")
                                       << "Sesión expirada. Vuelve a iniciar sesión.";
    QTest::newRow("404 names the URL") << 404 << QByteArray("{}")
                                       << "Endpoint no encontrado (https://x.pe/api/auth/ayuda/consultar). Reinicia el "
                                          "backend: docker compose restart api";
    QTest::newRow("503") << 503 << QByteArray("{}") << "KorvanExpert no está disponible en el servidor.";
    // Without "detail" and without special wording the text falls back to the bare status number;
    // other keys such as "error" are not read.
    QTest::newRow("500") << 500 << QByteArray("{\"error\":1}") << "Error HTTP 500";
}

void TstKorvanExpert::httpErrorTexts()
{
    QFETCH(int, status);
    QFETCH(QByteArray, reply);
    QFETCH(QString, text);
    // The address is passed for every status, but of these rows only the 404 one expects it in the
    // text.
    QCOMPARE(korvanExpertFormatHttpError(status, QJsonDocument::fromJson(reply).object(),
                                         QUrl(QStringLiteral("https://x.pe/api/auth/ayuda/consultar"))),
             text);
}

void TstKorvanExpert::requestCarriesContextHeadersAndOrder()
{
    FakeService service;
    // The reply must be set before the call. It has blanks around the message, which the client
    // trims, and a null "accion_ui", which must not make the reply invalid.
    service.on("POST", kAyudaConsultar, FakeResponse::json(200, "{\"mensaje\":\"  Ve a Emitidos. \",\"accion_ui\":null}"));
    // Module first, then sub-screen: in the other order the sync would drop "emitidos" again.
    syncKorvanExpertFromModuleId(QStringLiteral("fact_facturar"));
    KorvanExpertContext::instance().updateSubpantalla(QStringLiteral("emitidos"));

    KorvanExpertRequest request = sampleRequest();
    request.historial = {{QStringLiteral("hola"), true}, {QStringLiteral("¡Hola!"), false}};
    const KorvanExpertReply reply = runTask(apiFor(service.baseUrl())->consultar(request));
    QCOMPARE(reply.mensaje, QStringLiteral("Ve a Emitidos."));

    const auto sent = service.requestsTo("POST", kAyudaConsultar);
    // Exactly one request is expected, and a failure here returns before sent[0] is read from an
    // empty list.
    QCOMPARE(sent.size(), 1);
    QCOMPARE(sent[0].header("Authorization"), QByteArray("Bearer tok-1"));
    // The client was given " 77 ", so the blanks have to be trimmed before the header is written.
    QCOMPARE(sent[0].header("X-Organization-Id"), QByteArray("77"));
    QCOMPARE(sent[0].header("Content-Type"), QByteArray("application/json"));
    // The raw body is compared, which fixes the key order and the UTF-8 text. A true flag in the
    // history becomes the role "user" and a false one "assistant".
    QCOMPARE(QString::fromUtf8(sent[0].body),
             QString("{\"pregunta_usuario\":\"¿Cómo emito?\",\"contexto_pantalla\":{\"modulo_id\":\"fact_facturar\","
                     "\"modulo\":\"fact_facturar\",\"modulo_label\":\"Facturar\",\"dominio\":\"Facturación\","
                     "\"subpantalla\":\"emitidos\",\"pantalla\":\"emitidos\"},\"historial\":[{\"role\":\"user\","
                     "\"content\":\"hola\"},{\"role\":\"assistant\",\"content\":\"¡Hola!\"}]}"));
}

void TstKorvanExpert::urlJoinAndMissingOrganisation_data()
{
    QTest::addColumn<QString>("suffix");
    QTest::addColumn<QString>("path");
    // Slashes at the end of the base must not pile up in front of the route, or the service would
    // see a different path.
    QTest::newRow("two trailing slashes") << "//" << kAyudaConsultar;
    // The route is appended to the base path. Resolving it as an absolute path would replace
    // "/svc" instead.
    QTest::newRow("base with a path keeps it") << "/svc/" << QString("/svc") + kAyudaConsultar;
}

void TstKorvanExpert::urlJoinAndMissingOrganisation()
{
    QFETCH(QString, suffix);
    QFETCH(QString, path);
    FakeService service;
    service.on("POST", path, FakeResponse::json(200, "{\"mensaje\":\"ok\"}"));
    // An organisation of blanks counts as none, so the header must be left out altogether and not
    // sent empty. The reply does not matter here and is ignored.
    runTask(apiFor(service.baseUrl() + suffix, QStringLiteral("t"), QStringLiteral("   "))->consultar(sampleRequest()));
    const auto sent = service.requestsTo("POST", path);
    QCOMPARE(sent.size(), 1);
    QVERIFY(!sent[0].hasHeader("X-Organization-Id"));
}

void TstKorvanExpert::failures_data()
{
    QTest::addColumn<QString>("token");
    QTest::addColumn<int>("status"); // 0: never answers
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("sent");
    // A blank token fails before anything is sent, so the usable reply set for this row is never
    // fetched.
    QTest::newRow("no token") << "  " << 200 << QByteArray("{\"mensaje\":\"x\"}")
                              << "Sesión no válida. Vuelve a iniciar sesión." << false;
    QTest::newRow("200 without mensaje") << "t" << 200 << QByteArray("{\"accion_ui\":\"abrir\"}")
                                         << "El servidor no devolvió un mensaje" << true;
    QTest::newRow("200 blank mensaje") << "t" << 200 << QByteArray("{\"mensaje\":\"   \"}")
                                       << "El servidor no devolvió un mensaje" << true;
    // The body is valid JSON but not an object, which is reported differently from an object that
    // lacks "mensaje".
    QTest::newRow("200 list body") << "t" << 200 << QByteArray("[1]") << "Respuesta inválida del servidor" << true;
    QTest::newRow("500 object") << "t" << 500 << QByteArray("{\"x\":1}") << "Error HTTP 500" << true;
    // The body is judged before the status: one that is not a JSON object gives the invalid reply
    // text even for a 502, while the 500 row above has an object and so names its status.
    QTest::newRow("502 html") << "t" << 502 << QByteArray("<html>Bad gateway</html>")
                              << "Respuesta inválida del servidor" << true;
    // Only 200 counts as success, so a usable "mensaje" with another status is still an error.
    QTest::newRow("201 is not 200") << "t" << 201 << QByteArray("{\"mensaje\":\"x\"}") << "Error HTTP 201" << true;
    QTest::newRow("time-out") << "t" << 0 << QByteArray()
                              << "El servidor tardó demasiado. Verifica Groq o, si usas Ollama, que el servicio esté "
                                 "activo (AI_PROVIDER_FALLBACK=ollama)."
                              << true;
}

void TstKorvanExpert::failures()
{
    QFETCH(QString, token);
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(QString, message);
    QFETCH(bool, sent);
    FakeService service;
    service.on("POST", kAyudaConsultar, status == 0 ? FakeResponse::never() : FakeResponse{status, body, {}});
    // The silent row waits just 300 ms to keep the test short. The others get 45 seconds, so a
    // slow machine does not turn their expected error into a time-out.
    const auto error =
        runTaskError(apiFor(service.baseUrl(), token, QStringLiteral("1"), status == 0 ? 300ms : 45000ms)->consultar(sampleRequest()));
    QCOMPARE(errorMessage(error), message);
    // Comparing the two flags works both ways: the silent row must raise TimeoutException, and no
    // other row may.
    QCOMPARE(status == 0, errorAs<TimeoutException>(error).has_value());
    // Besides the row that must send nothing, this also shows that a failed call is not repeated.
    QCOMPARE(service.requestsTo("POST", kAyudaConsultar).size(), sent ? 1 : 0);
}

void TstKorvanExpert::conversationKeepsFailedQuestionAndSendsItAsHistory()
{
    FakeService service;
    // The two replies are used in order: the first question fails with 503 and the second one
    // succeeds.
    service.on("POST", kAyudaConsultar,
               QList<FakeResponse>{FakeResponse::json(503, "{}"), FakeResponse::json(200, "{\"mensaje\":\"Listo\"}")});
    KorvanExpertConversation chat(apiFor(service.baseUrl()));

    // The failure does not come out of the task; it is kept in the conversation and read through
    // errorText().
    runTask(chat.enviarPregunta(QStringLiteral("  primera  ")));
    QCOMPARE(chat.errorText().value_or(QString()), QStringLiteral("KorvanExpert no está disponible en el servidor."));
    // The question is stored trimmed and stays in the list after the failure, with no answer
    // message beside it.
    QCOMPARE(chat.messages(), (QList<KorvanExpertChatMessage>{{"primera", true}}));
    // The flag has to drop after a failure too, not just after an answer.
    QVERIFY(!chat.sending());

    runTask(chat.enviarPregunta(QStringLiteral("segunda")));
    // A new attempt that succeeds removes the error text of the earlier one.
    QVERIFY(!chat.errorText());
    // The three messages are "primera", "segunda" and the answer "Listo".
    QCOMPARE(chat.messages().size(), 3);
    const QJsonObject body = QJsonDocument::fromJson(service.requests().last().body).object();
    // "segunda" is missing because it is sent as the question. Parsing into QJsonObject sorts the
    // keys, so "content" comes before "role" here, unlike in the raw body.
    QCOMPARE(QJsonDocument(body.value("historial").toArray()).toJson(QJsonDocument::Compact),
             QByteArray("[{\"content\":\"primera\",\"role\":\"user\"}]"));

    // Another module: the conversation starts again, nothing of it is sent.
    syncKorvanExpertFromModuleId(QStringLiteral("fina_pagos"));
    // The earlier messages are dropped by the time this question is stored, so it becomes the
    // first one. The checks below look at the question, the request and the module, not at the
    // answer.
    runTask(chat.enviarPregunta(QStringLiteral("tercera")));
    QCOMPARE(chat.messages().first().content, QStringLiteral("tercera"));
    QCOMPARE(QJsonDocument::fromJson(service.requests().last().body).object().value("historial").toArray().size(), 0);
    QCOMPARE(chat.conversationModuleId().value_or(QString()), QStringLiteral("fina_pagos"));
}

KORVAN_TEST_MAIN(TstKorvanExpert)

} // namespace tst_korvan_expert

#include "tst_korvan_expert.moc"
