/*
 * Exercises the eventual-expense form model and the routine that saves a new draft, with no widget
 * involved. The first four tests turn JSON literals into concepts and expenses, feed them to a
 * GastoEventualForm with a fixed "today", and read back its mode, its choices and the entry it
 * would send. The last one runs guardarBorradorUnaVez against a fake HTTP service on a manual
 * clock. There the create's answer may be lost, refused or lack its id, and the month's list, read
 * before and after the send, settles an unclear outcome while the POST goes out once.
 */
#include "core/async/async.h"
#include "features/modules/gastos/forms/gasto_eventual_form.h"
#include "features/modules/gastos/services/gasto_eventual_guardado.h"
#include "fake_service.h"
#include "manual_task.h"
#include "manual_timers.h"
#include "routes/gastos_routes.h"
#include "task_runner.h"
#include "register_test_support.h"

#include <QJsonDocument>
#include <QTest>
#include "test_main.h"

namespace tst_gasto_eventual_form {

using namespace test_routes;
using namespace std::chrono_literals;
using namespace test_support;

namespace {

// Text that does not parse gives a null document, whose object() is empty. A typo in a literal
// therefore does not fail here: it yields a concept read from an empty object, and shows up later
// as a missing choice.
Economico conceptoForm(const char *json)
{
    return Economico::fromJson(QJsonDocument::fromJson(QByteArray(json)).object());
}

// Two eventual operating concepts sharing a pair (groups A and B), one of
// the same pair in group C that is inactive, and an administrative one.
QList<Economico> catalogoForm()
{
    // Group B comes before A, so the expected "A", "B" proves that the groups are sorted. The
    // blanks around " Viajes " in concept 3 must be trimmed, or genericas() would list two
    // entries. Concepts 1 to 4 name no scope and are expected under the operating one.
    return {
        conceptoForm("{\"id_economico\":1,\"frecuencia\":\"eventual\",\"generica\":\"Viajes\",\"especifica\":\"Peajes\",\"grupo\":\"B\"}"),
        conceptoForm("{\"id_economico\":2,\"frecuencia\":\"eventual\",\"generica\":\"Viajes\",\"especifica\":\"Peajes\",\"grupo\":\"A\"}"),
        conceptoForm("{\"id_economico\":3,\"frecuencia\":\"eventual\",\"generica\":\" Viajes \",\"especifica\":\"Hotel\",\"grupo\":\"A\"}"),
        conceptoForm("{\"id_economico\":4,\"frecuencia\":\"eventual\",\"generica\":\"Viajes\",\"especifica\":\"Peajes\",\"grupo\":\"C\",\"es_activo\":false}"),
        conceptoForm("{\"id_economico\":5,\"frecuencia\":\"eventual\",\"ambito\":\"administrativo\",\"generica\":\"Oficina\",\"especifica\":\"Útiles\"}"),
    };
}

GastoEventual gastoForm(const char *json)
{
    return GastoEventual::fromJson(QJsonDocument::fromJson(QByteArray(json)).object());
}

// Today's date as the form is told it, so expected dates do not depend on the machine's clock. A
// new expense sends it unless another date is picked; an opened draft without a readable date does
// not fall back on it.
const QDate kHoy(2024, 5, 20);

} // namespace

// Qt Test runs the private slots as tests, and a slot named like another plus "_data" supplies its
// rows: modes() runs once for each row that modes_data() adds. Renaming one of such a pair means
// renaming both.
class TstGastoEventualForm : public QObject
{
    Q_OBJECT
private slots:
    void modes_data();
    void modes();
    void stepsUnlockInOrder();
    void groupsDecideTheConcept();
    void openedDraft_data();
    void openedDraft();
    void lostCreateIsCheckedNotResent_data();
    void lostCreateIsCheckedNotResent();
};

void TstGastoEventualForm::modes_data()
{
    QTest::addColumn<QString>("json"); // empty: a new expense
    QTest::addColumn<int>("modo");
    QTest::newRow("new") << "" << int(GastoEventualModo::nuevo);
    QTest::newRow("draft") << "{\"id_gasto\":1,\"estado\":\"BORRADOR\"}" << int(GastoEventualModo::borrador);
    QTest::newRow("no state is a draft") << "{\"id_gasto\":1}" << int(GastoEventualModo::borrador);
    QTest::newRow("confirmed, blanks and capitals") << "{\"id_gasto\":1,\"estado\":\" Confirmado \"}"
                                                    << int(GastoEventualModo::confirmado);
    QTest::newRow("void") << "{\"id_gasto\":1,\"estado\":\"anulado\"}" << int(GastoEventualModo::soloLectura);
    QTest::newRow("other state") << "{\"id_gasto\":1,\"estado\":\"observado\"}" << int(GastoEventualModo::soloLectura);
}

void TstGastoEventualForm::modes()
{
    QFETCH(QString, json);
    QFETCH(int, modo);
    // Empty text stands for "no stored expense" and becomes nullopt. The temporary from toUtf8()
    // lives until the end of the full expression, so the pointer is still valid while gastoForm
    // parses it.
    const std::optional<GastoEventual> g =
        json.isEmpty() ? std::nullopt : std::optional<GastoEventual>(gastoForm(json.toUtf8().constData()));
    // No catalogue is set, so no concept can be settled in any of these rows. That leaves being
    // locked as the one thing that can open the detail step, which is what the last comparison
    // relies on.
    const GastoEventualForm form(GastosAmbitoModulo::operativo, g, kHoy);
    QCOMPARE(int(form.modo()), modo);
    // A locked form shows every step as usable (read-only), the rest only once complete.
    QCOMPARE(form.detalleHabilitado(), form.bloqueado());
}

void TstGastoEventualForm::stepsUnlockInOrder()
{
    GastoEventualForm op(GastosAmbitoModulo::operativo, std::nullopt, kHoy);
    // The second argument says whether the catalogue is still loading; false means that the list
    // is final and concepts can be settled from it.
    op.setCatalogo(catalogoForm(), false);
    QCOMPARE(op.genericas(), QStringList({"Viajes"}));
    // Concept and amount are entered before the unit on purpose. The concept step still reports
    // itself closed and there is no entry, but the values are kept: choosing unit 7 alone
    // completes the form.
    op.elegirGenerica(QStringLiteral("Viajes"));
    op.elegirEspecifica(QStringLiteral("Hotel"));
    op.setMontoTexto(QStringLiteral("1,250.50"));
    QVERIFY(!op.conceptoHabilitado());
    QVERIFY(!op.entrada());
    op.elegirUnidad(7);
    QVERIFY(op.paso2Completo());
    const GastoEventualEntrada e = *op.entrada();
    // "Hotel" has a single group, so the group is taken without asking and the pair leads straight
    // to concept 3.
    QCOMPARE(e.idEconomico, 3);
    QCOMPARE(e.idEjecutora, std::optional<qint64>(7));
    // The comma of "1,250.50" is dropped as grouping and both decimals survive. Comparing the text
    // rather than a number would reveal a lost trailing zero.
    QCOMPARE(e.monto.toString(), QStringLiteral("1250.50"));
    QCOMPARE(e.fechaGasto, QStringLiteral("2024-05-20"));
    QVERIFY(!e.descripcion);
    // Each of these leaves the form without an amount, and so without an entry. Zero is refused
    // like unreadable text, and "1,250,5" shows that a comma is not accepted just anywhere.
    for (const char *malo : {"0", "", "1,250,5", "abc"}) {
        op.setMontoTexto(QLatin1String(malo));
        QVERIFY2(!op.monto() && !op.entrada(), malo);
    }

    // The administrative scope has no unit step and never sends one.
    GastoEventualForm adm(GastosAmbitoModulo::administrativo, std::nullopt, kHoy);
    adm.setCatalogo(catalogoForm(), false);
    // Concept 5 alone carries the administrative scope, so the operating "Viajes" must not leak
    // into this list.
    QCOMPARE(adm.genericas(), QStringList({"Oficina"}));
    QVERIFY(adm.conceptoHabilitado());
    adm.elegirUnidad(7);
    adm.elegirGenerica(QStringLiteral("Oficina"));
    adm.elegirEspecifica(QStringLiteral("Útiles"));
    adm.setMontoTexto(QStringLiteral("10"));
    adm.setDescripcion(QStringLiteral("  Papel   bond "));
    QCOMPARE(adm.entrada()->idEjecutora, std::nullopt);
    // Blanks at both ends are cut and inner runs shrink to one: "  Papel   bond " becomes "Papel
    // bond".
    QCOMPARE(adm.entrada()->descripcion, std::optional<QString>(QStringLiteral("Papel bond")));
}

void TstGastoEventualForm::groupsDecideTheConcept()
{
    GastoEventualForm form(GastosAmbitoModulo::operativo, std::nullopt, kHoy);
    form.setCatalogo(catalogoForm(), false);
    form.elegirUnidad(1);
    form.elegirGenerica(QStringLiteral("Viajes"));
    // Concepts 1 and 2 share "Peajes" and give one entry, and "Hotel" comes first although its
    // concept is listed later, so the list is both deduplicated and sorted.
    QCOMPARE(form.especificas(), QStringList({"Hotel", "Peajes"}));
    form.elegirEspecifica(QStringLiteral("Peajes"));
    // The inactive group C is not offered.
    QCOMPARE(form.grupos(), QStringList({"A", "B"}));
    // Two groups remain for the pair, so nothing is chosen by default and the step stays
    // incomplete. Picking "B" narrows the pair to concept 1; "A" would have given 2.
    QVERIFY(!form.paso2Completo());
    form.elegirGrupo(QStringLiteral("B"));
    QCOMPARE(form.conceptoElegido()->idEconomico, 1);
    // Another specific clears the group and takes the only one it has.
    form.elegirEspecifica(QStringLiteral("Hotel"));
    QCOMPARE(form.grupo(), std::optional<QString>(QStringLiteral("A")));
    // "Viajes" was already the chosen generic. Choosing it again still clears the specific and the
    // group below it.
    form.elegirGenerica(QStringLiteral("Viajes"));
    QVERIFY(!form.especifica() && !form.grupo());
}

void TstGastoEventualForm::openedDraft_data()
{
    QTest::addColumn<QString>("json");
    QTest::addColumn<bool>("catalogoCargando");
    QTest::addColumn<QString>("montoTexto");
    QTest::addColumn<QString>("fechaEnviada"); // empty: left out
    // Doubles as the expectation that an entry exists: openedDraft() expects entrada() to be empty
    // exactly when this is 0.
    QTest::addColumn<qint64>("concepto");      // 0: not settled
    QTest::newRow("plain draft") << "{\"id_gasto\":8,\"monto\":7.5,\"fecha_gasto\":\"2024-03-02\",\"id_economico\":3,\"id_ejecutora\":2}"
                                 << false << "7.50" << "2024-03-02" << qint64(3);
    QTest::newRow("large amount, no grouping") << "{\"id_gasto\":8,\"monto\":1234567.5,\"id_economico\":3,\"id_ejecutora\":2}"
                                               << false << "1234567.50" << "" << qint64(3);
    QTest::newRow("impossible date: no date, left out") << "{\"id_gasto\":8,\"monto\":5,\"fecha_gasto\":\"2024-02-30\",\"id_economico\":3,\"id_ejecutora\":2}"
                                                         << false << "5.00" << "" << qint64(3);
    QTest::newRow("date with a time: left out") << "{\"id_gasto\":8,\"monto\":5,\"fecha_gasto\":\"2024-03-02T10:00:00\",\"id_economico\":3,\"id_ejecutora\":2}"
                                                << false << "5.00" << "" << qint64(3);
    // Concept 4 is inactive and its group C is not offered for a new choice, yet a draft that
    // already holds it must keep it and be able to send it.
    QTest::newRow("deactivated concept kept") << "{\"id_gasto\":8,\"monto\":5,\"id_economico\":4,\"id_ejecutora\":2}"
                                              << false << "5.00" << "" << qint64(4);
    QTest::newRow("zero amount starts empty") << "{\"id_gasto\":8,\"monto\":0,\"id_economico\":3,\"id_ejecutora\":2}"
                                              << false << "" << "" << qint64(3);
    QTest::newRow("catalogue still loading: waits") << "{\"id_gasto\":8,\"monto\":5,\"id_economico\":3,\"id_ejecutora\":2}"
                                                    << true << "5.00" << "" << qint64(0);
}

void TstGastoEventualForm::openedDraft()
{
    QFETCH(QString, json);
    QFETCH(bool, catalogoCargando);
    QFETCH(QString, montoTexto);
    QFETCH(QString, fechaEnviada);
    QFETCH(qint64, concepto);
    GastoEventualForm form(GastosAmbitoModulo::operativo, gastoForm(json.toUtf8().constData()), kHoy);
    form.setCatalogo(catalogoCargando ? QList<Economico>() : catalogoForm(), catalogoCargando);
    QCOMPARE(form.montoTexto(), montoTexto);
    // Replaces whatever amount was loaded with a valid one, so the "zero amount" row can produce
    // an entry too. From here on, the settled concept alone decides whether there is one.
    form.setMontoTexto(QStringLiteral("5"));
    const std::optional<GastoEventualEntrada> e = form.entrada();
    QCOMPARE(e.has_value(), concepto != 0);
    if (!e)
        return;
    QCOMPARE(e->idEconomico, concepto);
    QCOMPARE(e->fechaGasto, fechaEnviada);
    // A picked date is sent.
    form.setFecha(QDate(2024, 4, 1));
    QCOMPARE(form.entrada()->fechaGasto, QStringLiteral("2024-04-01"));
}

void TstGastoEventualForm::lostCreateIsCheckedNotResent_data()
{
    QTest::addColumn<FakeWriteScenario>("escenario");
    QTest::addColumn<QByteArray>("respuesta"); // in place of the scenario's answer when given
    QTest::addColumn<int>("muestraDesde");     // the read that first lists draft 41 (1 is the snapshot)
    QTest::addColumn<bool>("listaFalla");      // every read after the send fails
    QTest::addColumn<int>("end");
    QTest::addColumn<QString>("mensaje");
    const int issued = int(IssueEnd::issued), refused = int(IssueEnd::refused);
    // Every scenario of the fake gets a row. If it stores the draft, the outcome must be "issued"
    // with no message, even when the answer was lost; if it does not, the service's own refusal
    // text must come back.
    for (const FakeWriteScenario e : fake_write::all()) {
        const bool guarda = fake_write::stores(e);
        QTest::newRow(fake_write::name(e)) << e << QByteArray() << 2 << false << (guarda ? issued : refused)
                                           << (guarda ? QString() : QStringLiteral("Mes cerrado"));
    }
    // Read 1 is the snapshot, read 2 still lacks draft 41 and read 3 lists it. One miss must
    // therefore not end the look-up as "not issued".
    QTest::newRow("504, the list lags one read") << FakeWriteScenario::gatewayTimeoutAfterCreate << QByteArray() << 3
                                                 << false << issued << QString();
    // A 2xx answer without the id is no failure to retry: the draft may exist.
    QTest::newRow("2xx without id") << FakeWriteScenario::answered << QByteArray("{\"ok\":true}") << 2 << false << issued
                                    << QString();
    // 1000 is a read count that the run does not reach, so the draft stays unlisted until the
    // look-up gives up.
    QTest::newRow("drop, never listed") << FakeWriteScenario::dropAfterCreate << QByteArray() << 1000 << false
                                        << int(IssueEnd::notIssued)
                                        << "El gasto no figura en Gastos: podés guardarlo otra vez.";
    QTest::newRow("drop, the list fails") << FakeWriteScenario::dropAfterCreate << QByteArray() << 2 << true
                                          << int(IssueEnd::unknown)
                                          << "No pudimos comprobar si el gasto se registró. Buscalo en Gastos antes de "
                                             "volver a guardarlo.";
}

// Row 40, listed before the send, holds the same values; row 42 (another
// amount) is made elsewhere meanwhile; row 41 is this send's.
void TstGastoEventualForm::lostCreateIsCheckedNotResent()
{
    QFETCH(FakeWriteScenario, escenario);
    QFETCH(QByteArray, respuesta);
    QFETCH(int, muestraDesde);
    QFETCH(bool, listaFalla);
    QFETCH(int, end);
    QFETCH(QString, mensaje);
    ManualTime time;
    FakeService fake;
    // Set by the create's handler and read by the list's handler, so that row 41 can appear only
    // after the fake has stored it. Both handlers hold a share of the flag.
    auto guardado = std::make_shared<bool>(false);
    fake.onCreate("POST", kGastosEventuales, escenario, "{\"id_gasto\":41}", QStringLiteral("Mes cerrado"), [guardado] { *guardado = true; });
    // Registering the same method and path again takes the place of the scenario's handler. The
    // new one must set the flag too, or the look-up could not find the draft.
    if (!respuesta.isEmpty()) {
        fake.on("POST", kGastosEventuales, [guardado, respuesta](const FakeRequest &) {
            *guardado = true;
            return FakeResponse::json(200, respuesta);
        });
    }
    auto lecturas = std::make_shared<int>(0);
    // From the second read on, neither test is enough alone: 40 has the right values but was in
    // the snapshot, and 42 is new but costs 26 instead of 25. Only 41 is both new and equal to
    // what was sent.
    fake.on("GET", kGastosEventuales, [=](const FakeRequest &) {
        const int n = ++*lecturas;
        // The first read is spared: it is the snapshot, and the failure under test is that of the
        // look-up after the send.
        if (listaFalla && n >= 2)
            return FakeResponse::json(500, "{\"detail\":\"caído\"}");
        QByteArray filas = "{\"id_gasto\":40,\"id_economico\":3,\"id_ejecutora\":2,\"fecha_gasto\":\"2024-05-20\",\"monto\":25}";
        if (n >= 2)
            filas += ",{\"id_gasto\":42,\"id_economico\":3,\"id_ejecutora\":2,\"fecha_gasto\":\"2024-05-20\",\"monto\":26}";
        if (*guardado && n >= muestraDesde)
            filas += ",{\"id_gasto\":41,\"id_economico\":3,\"id_ejecutora\":2,\"fecha_gasto\":\"2024-05-20\",\"monto\":25}";
        return FakeResponse::json(200, "{\"items\":[" + filas + "]}");
    });
    GastosEventualesApi::Times times;
    times.tokenRetryWait = 5ms;
    // Only the create, whose answer may never come, gets a short limit.
    times.writes = 300ms;
    GastosEventualesApi api(fake.baseUrl(), registerTestToken(), registerTestOrgId(), times);
    GastoEventualEntrada enviado;
    enviado.fechaGasto = QStringLiteral("2024-05-20");
    enviado.idEconomico = 3;
    enviado.idEjecutora = 2;
    enviado.monto = Decimal::fromInteger(25);
    GuardadoRules rules;
    // The look-up's waits and its deadline run on the manual clock, which driveOnManualTime moves,
    // so the six seconds are not really waited for.
    rules.schedule = PollSchedule{{2000ms}};
    rules.deadline = 6000ms;
    QObject owner;
    QStringList dicho;
    auto watched = startWatched(
        guardarBorradorUnaVez(&owner, api, enviado, rules, [&dicho](const QString &t) { dicho << t; }));
    QVERIFY(driveOnManualTime(time, watched, 2s));
    // An unclear or refused create must come back as a result with its end and message; an
    // exception leaving the routine fails the test here.
    QVERIFY2(!watched->error, qPrintable(errorMessage(watched->error)));
    const IssueResult<qint64> &r = *watched->value;
    QCOMPARE(int(r.end), end);
    QCOMPARE(r.message, mensaje);
    if (r.issued())
        QCOMPARE(*r.record, qint64(41));
    // A way to check again is handed out for the unknown end alone; the other ends are final.
    QCOMPARE(r.checkAgain != nullptr, r.end == IssueEnd::unknown);
    // Progress texts belong to the look-up, so they must be absent when the create was answered or
    // refused, and present when the list had to be asked.
    QCOMPARE(dicho.isEmpty(), r.answered || r.end == IssueEnd::refused);
    // Sent once, whatever the look-up found; the reads are the expense's month.
    QCOMPARE(fake.requestsTo("POST", kGastosEventuales).size(), 1);
    const QList<FakeRequest> asks = fake.requestsTo("GET", kGastosEventuales);
    QVERIFY(!asks.isEmpty());
    // The range is the whole month of the sent date: 2024-05-20 gives the 1st to the 31st of May.
    QCOMPARE(asks.first().query, QStringLiteral("page=1&page_size=100&fecha_desde=2024-05-01&fecha_hasta=2024-05-31"));
}

KORVAN_TEST_MAIN(TstGastoEventualForm)

} // namespace tst_gasto_eventual_form

#include "tst_gasto_eventual_form.moc"
