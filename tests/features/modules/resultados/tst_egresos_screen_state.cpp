/*
 * Drives ResultadosGastosState against a fake HTTP service and checks which requests it sends and
 * what it leaves in its raw cache and view. Each test builds a FakeService, a Login over it and a
 * Gastos wrapper, picks months, registers answers for the expense route, grants rights and starts
 * the state. The load begins once both rights and start are in place, so tests then wait on
 * loading() and read rawCache(), vista() or error(). Answers held back until releaseHeld() let a
 * test change or destroy the state while a request is still open.
 */
#include "rentabilidad_login_fixture.h"
#include "core/errors/app_exception.h"
#include "features/modules/resultados/ui/resultados_gastos_state.h"

#include <QTest>
#include <QUrlQuery>
#include "test_main.h"

namespace tst_egresos_screen_state {

using namespace test_support;
using namespace rentabilidad_fixture;

namespace {

// The %1 takes a period written without a dash, such as 202504, whereas month selections and the
// expense query use 2025-04.
const QString kPlanilla = QStringLiteral("/api/auth/planillas/periodos/%1/movimiento");
const QString kCompensacion = QStringLiteral("/api/auth/personal/compensacion/periodo/%1");

QString mesDe(const FakeRequest &r)
{
    return QUrlQuery(r.query).queryItemValue(QStringLiteral("mes"));
}

// Repeated months are kept, so a comparison against this list also catches a month that was asked
// for twice.
QStringList mesesPedidos(const FakeService &fake)
{
    QStringList out;
    for (const FakeRequest &r : fake.requestsTo("GET", kGastos))
        out << mesDe(r);
    return out;
}

// Builds one expense as JSON with a fixed amount of 10. A null fecha leaves the fecha_gasto key
// out altogether instead of sending an empty value. The extra text is pasted in raw before the
// closing brace, so it must begin with a comma, as in item(1, "2025-05-02", R"(, "id_ejecutora":
// 3)").
QByteArray item(int id, const char *fecha, const char *extra = "")
{
    QByteArray f = fecha ? QByteArray(R"("fecha_gasto": ")") + fecha + "\", " : QByteArray();
    return "{" + f + R"("id_gasto": )" + QByteArray::number(id) + R"(, "monto_total": 10, "tipo_gasto": "eventual")"
           + QByteArray(extra) + "}";
}

// The state as the module table wires it, over the login of the fixture.
struct Gastos
{
    // The state receives the addresses of permisos and periodos inside the Login, so the Login
    // must outlive this object. Declaring it first in each test ensures that, because locals are
    // destroyed in reverse order.
    Gastos(FakeService &fake, Login &l, std::function<RentabilidadPeriodoLoader()> loader = {})
    {
        for (const char *p : {"202504"}) {
            fake.on("GET", kPlanilla.arg(QLatin1String(p)), FakeResponse::json(200, "[]"));
            fake.on("GET", kCompensacion.arg(QLatin1String(p)), FakeResponse::json(200, R"({"items": []})"));
        }
        // An empty function means the fixture's own loader; a test passes one only to replace the
        // snapshot source.
        if (!loader)
            loader = l.fuentes().loader;
        estado = std::make_unique<ResultadosGastosState>(ResultadosGastosState::Fuentes{
            .servicios = l.servicios,
            .permisos = &l.permisos,
            .periodos = &l.periodos,
            .egresos = l.egresos,
            .pagos = l.pagos,
            .contabilidad = l.contabilidad,
            .personal = l.personal,
            .planillas = l.planillas,
            .resultados = l.resultados,
            .loader = loader});
    }

    // Gives up after 10 seconds and returns false. True only means that loading ended, so errors
    // and missing months need their own checks. The condition is tested before any event is
    // processed, so loading() must already be true when this is called or the wait ends at once.
    bool esperar() const
    {
        return QTest::qWaitFor([this] { return !estado->loading(); }, 10000);
    }

    std::unique_ptr<ResultadosGastosState> estado;
};

// Months are written as 2025-05, and an empty list stands for every month. The selection is stored
// under the state's own scope; under another key the state would not see it.
void meses(Login &l, QStringList m)
{
    l.periodos.setMesesMultiPara(ResultadosGastosState::scope(), m);
}

// Keeps the order of the list, so the comparisons below check order as well as content.
QList<qint64> ids(const QList<GastoPendiente> &gastos)
{
    QList<qint64> out;
    for (const GastoPendiente &g : gastos)
        out << g.idGasto;
    return out;
}

} // namespace

// The slots share no objects, so they can run alone or in any order. A slot ending in _data feeds
// rows to the slot of the same name without that suffix.
class TstEgresosScreenState : public QObject
{
    Q_OBJECT
private slots:
    void tresMesesUnoTrasOtro();
    void dosCambiosRapidos();
    void nadaAntesDeLosDerechos();
    void restringidoSinUnidades();
    void todosLosMesesRestringido();
    void unidadDeUnMes_data();
    void unidadDeUnMes();
    void mesesFallidosNombrados();
    void primerosMil_data();
    void primerosMil();
    void cerradaMientrasCarga();
};

// Three months: one context after another in ascending order; the expenses
// outside the months or without a date are dropped; no summary, no snapshot.
void TstEgresosScreenState::tresMesesUnoTrasOtro()
{
    FakeService fake;
    Login l(fake);
    Gastos g(fake, l);
    // Given out of order on purpose, so that the ascending requests checked below cannot come from
    // the selection order.
    meses(l, {QStringLiteral("2025-06"), QStringLiteral("2025-04"), QStringLiteral("2025-05")});
    bool abrilRetenido = false;
    // Each month returns three expenses numbered from its month. April gives 40 dated 2025-04-03,
    // 41 dated in December 2024 and 42 without a date, so only 40 may survive. The flag holds back
    // just the first April answer; a repeated April request would be answered at once.
    fake.on("GET", kGastos, [&](const FakeRequest &r) {
        const QString mes = mesDe(r);
        const int n = mes.right(2).toInt();
        const QByteArray fecha = mes.toLatin1() + "-03";
        QByteArray body = "[" + item(n * 10, fecha.constData()) + "," + item(n * 10 + 1, "2024-12-01") + ","
                          + item(n * 10 + 2, nullptr) + "]";
        FakeResponse resp = FakeResponse::json(200, body);
        if (mes == QStringLiteral("2025-04") && !abrilRetenido) {
            abrilRetenido = true;
            resp.heldBack();
        }
        return resp;
    });
    l.derechos("{}");
    g.estado->iniciar();
    QTRY_COMPARE_WITH_TIMEOUT(fake.heldCount(), 1, 5000);
    // Keeps the event loop running a little longer, so a May request sent in parallel would have
    // time to show up.
    QTest::qWait(50);
    // May waits for April.
    QCOMPARE(mesesPedidos(fake), QStringList{QStringLiteral("2025-04")});
    fake.releaseHeld();
    QVERIFY(g.esperar());
    QCOMPARE(mesesPedidos(fake), (QStringList{"2025-04", "2025-05", "2025-06"}));
    const GastosRawCache &raw = *g.estado->rawCache();
    // With several months the cache is labelled with the latest one, and mesUnico is false.
    QCOMPARE(raw.periodo, QStringLiteral("202506"));
    QVERIFY(!raw.mesUnico);
    QCOMPARE(ids(raw.gastos), (QList<qint64>{40, 50, 60}));
    QCOMPARE(fake.requestsTo("GET", kResumen).size(), 0);
    QCOMPARE(fake.requestsTo("GET", kEmpresa).size(), 0);
    QVERIFY(raw.faltantes.isEmpty());
    QVERIFY(!g.estado->error());
}

// Two period changes while the first month loads: only the last one is shown.
void TstEgresosScreenState::dosCambiosRapidos()
{
    FakeService fake;
    Login l(fake);
    Gastos g(fake, l);
    meses(l, {QStringLiteral("2025-05")});
    fake.on("GET", kGastos, [](const FakeRequest &r) {
        const QString mes = mesDe(r);
        // The id is the month number, so May gives 5, June 6 and April 4, and the surviving id
        // tells which answer was used.
        FakeResponse resp = FakeResponse::json(200, "[" + item(mes.right(2).toInt(), (mes + "-02").toLatin1().constData()) + "]");
        if (mes == QStringLiteral("2025-05"))
            resp.heldBack();
        return resp;
    });
    l.derechos("{}");
    g.estado->iniciar();
    QTRY_COMPARE_WITH_TIMEOUT(fake.heldCount(), 1, 5000);
    meses(l, {QStringLiteral("2025-06")});
    meses(l, {QStringLiteral("2025-04")});
    // The May answer is still held here, so the new load has to finish without waiting for the
    // abandoned one.
    QVERIFY(g.esperar());
    QCOMPARE(g.estado->rawCache()->periodo, QStringLiteral("202504"));
    // Taken before the May answer is released: an unchanged number afterwards shows that the late
    // answer neither replaced the data nor counted as another load.
    const int seq = g.estado->loadSeq();
    fake.releaseHeld();
    QTest::qWait(200);
    QCOMPARE(g.estado->rawCache()->periodo, QStringLiteral("202504"));
    QCOMPARE(ids(g.estado->rawCache()->gastos), QList<qint64>{4});
    QCOMPARE(g.estado->loadSeq(), seq);
}

// Rights unknown: nothing is asked; they arrive and the load runs.
void TstEgresosScreenState::nadaAntesDeLosDerechos()
{
    FakeService fake;
    Login l(fake);
    Gastos g(fake, l);
    meses(l, {QStringLiteral("2025-05")});
    g.estado->iniciar();
    QTest::qWait(200);
    // The state reports loading while it waits for rights, so a screen reading it does not take
    // the wait for an empty result.
    QVERIFY(g.estado->loading());
    QCOMPARE(fake.requestsTo("GET", kGastos).size(), 0);
    QCOMPARE(fake.requestsTo("GET", kFv621).size(), 0);
    l.derechos("{}");
    QVERIFY(g.esperar());
    QVERIFY(g.estado->rawCache());
    QVERIFY(!fake.requestsTo("GET", kGastos).isEmpty());
}

// A restricted user without units: no FV 621 summary, and only the
// administrative expenses without unit or service stay in scope.
void TstEgresosScreenState::restringidoSinUnidades()
{
    FakeService fake;
    Login l(fake);
    Gastos g(fake, l);
    meses(l, {QStringLiteral("2025-05")});
    // One expense has a unit, one a service, one is marked administrative and one has none of
    // these. Only 3 stays, so lacking a unit and a service is not enough without the
    // administrative mark.
    fake.on("GET", kGastos,
            FakeResponse::json(200, "[" + item(1, "2025-05-02", R"(, "id_ejecutora": 3)") + ","
                                        + item(2, "2025-05-02", R"(, "id_servicio": 11)") + ","
                                        + item(3, "2025-05-02", R"(, "economico_ambito": "administrativo")") + ","
                                        + item(4, "2025-05-02") + "]"));
    l.derechos(R"({"ejecutoras_permitidas": []})");
    g.estado->iniciar();
    QVERIFY(g.esperar());
    QCOMPARE(fake.requestsTo("GET", kFv621).size(), 0);
    const GastosRawCache &raw = *g.estado->rawCache();
    QCOMPARE(ids(raw.gastosEnAlcance), QList<qint64>{3});
    // The scope flag is set although no unit was selected; the user's restriction alone is enough.
    QVERIFY(raw.alcanceEjecutora);
    QVERIFY(g.estado->ejecutorasItems().isEmpty());
}

// Every month: the organisation's list, kept to the user's scope.
void TstEgresosScreenState::todosLosMesesRestringido()
{
    FakeService fake;
    Login l(fake);
    Gastos g(fake, l);
    meses(l, {});
    // With unit 3 allowed, 1 passes by its unit and 3 by service 11, while unit 4 and service 12
    // are dropped. The administrative expense 5 passes without either.
    fake.on("GET", kGastos,
            FakeResponse::json(200, "[" + item(1, "2025-05-02", R"(, "id_ejecutora": 3)") + ","
                                        + item(2, "2025-05-02", R"(, "id_ejecutora": 4)") + ","
                                        + item(3, "2025-05-02", R"(, "id_servicio": 11)") + ","
                                        + item(4, "2025-05-02", R"(, "id_servicio": 12)") + ","
                                        + item(5, "2025-05-02", R"(, "economico_ambito": "administrativo")") + "]"));
    l.derechos(R"({"ejecutoras_permitidas": [3]})");
    g.estado->iniciar();
    QVERIFY(g.esperar());
    const GastosRawCache &raw = *g.estado->rawCache();
    // Without a month the period is empty and the filtered list sits in gastos itself, leaving
    // gastosEnAlcance empty. Code reading the cache must not expect the scoped list there in this
    // mode.
    QCOMPARE(raw.periodo, QString());
    QCOMPARE(ids(raw.gastos), (QList<qint64>{1, 3, 5}));
    QVERIFY(raw.gastosEnAlcance.isEmpty());
    const QUrlQuery q(fake.requestsTo("GET", kGastos).first().query);
    QCOMPARE(q.queryItemValue(QStringLiteral("limit")), QStringLiteral("1000"));
    QCOMPARE(fake.requestsTo("GET", kFv621).size(), 0);
}

void TstEgresosScreenState::unidadDeUnMes_data()
{
    QTest::addColumn<bool>("conLoader");
    QTest::newRow("por el snapshot") << true;
    QTest::newRow("por el resumen analítico") << false;
}

// One unit and one month: the aligned lines are committed, the unit's real
// expenses stay the paid base; without a snapshot the summary aligns them.
void TstEgresosScreenState::unidadDeUnMes()
{
    QFETCH(bool, conLoader);
    FakeService fake;
    Login l(fake);
    // Throwing from the factory makes the snapshot unavailable before any of its requests is sent,
    // which forces the path through the analytic summary.
    std::function<RentabilidadPeriodoLoader()> sinLoader = []() -> RentabilidadPeriodoLoader {
        throw AppException(QStringLiteral("sin snapshot"));
    };
    Gastos g(fake, l, conLoader ? std::function<RentabilidadPeriodoLoader()>() : sinLoader);
    meses(l, {QStringLiteral("2025-05")});
    fake.on("GET", kGastos,
            FakeResponse::json(200, "[" + item(1, "2025-05-02", R"(, "id_ejecutora": 3)") + ","
                                        + item(2, "2025-05-02", R"(, "id_ejecutora": 4)") + "]"));
    l.derechos("{}");
    g.estado->iniciar();
    QVERIFY(g.esperar());
    // The first load runs without a unit; selecting one starts a second load, which needs its own
    // wait.
    g.estado->seleccionarEjecutora(3);
    QVERIFY(g.esperar());
    const GastosRawCache &raw = *g.estado->rawCache();
    QCOMPARE(raw.idEjecutora, std::optional<qint64>(3));
    QVERIFY(raw.alcanceEjecutora);
    QCOMPARE(ids(raw.gastosEnAlcance), QList<qint64>{1});
    // Through the snapshot the unit's expenses come as its snapshot rows
    // (synthetic ids); the analytic summary keeps the unit's own expense.
    const QList<qint64> alineados = ids(raw.gastos);
    QCOMPARE(alineados, conLoader ? QList<qint64>{kIdGastoPrimeraFilaSnapshot} : QList<qint64>{1});
    // Both paths must commit 10, the amount of a single line. Counting the expense of unit 4 as
    // well would give 20.
    QCOMPARE(g.estado->vista()->comprometido, Decimal::fromInteger(10));
    const QList<FakeRequest> resumenes = fake.requestsTo("GET", kResumen);
    QVERIFY(!resumenes.isEmpty());
    QVERIFY(resumenes.last().query.contains(QStringLiteral("202505")));
    // The company route is used only on the snapshot path, so it must have requests when conLoader
    // is true and none when it is false.
    QCOMPARE(fake.requestsTo("GET", kEmpresa).isEmpty(), !conLoader);
    QVERIFY(!g.estado->error());
    QVERIFY(g.estado->vista());
    QCOMPARE(g.estado->vista()->ejecutoraLabel, std::optional<QString>(QStringLiteral("Ejecutora 3")));
}

// A month whose source failed, and one that failed whole, are named.
void TstEgresosScreenState::mesesFallidosNombrados()
{
    FakeService fake;
    Login l(fake);
    Gastos g(fake, l);
    meses(l, {QStringLiteral("2025-05"), QStringLiteral("2025-06")});
    // May loses only its expense list through the 500 answer, so its other sources still load.
    fake.on("GET", kGastos, [](const FakeRequest &r) {
        if (mesDe(r) == QStringLiteral("2025-05"))
            return FakeResponse::json(500, R"({"detail": "caído"})");
        return FakeResponse::json(200, "[" + item(6, "2025-06-02") + "]");
    });
    // For June resumen_igv is a number where May gets an object. That unexpected shape makes the
    // whole month fail, although its expenses were answered correctly.
    fake.on("GET", kFv621, [](const FakeRequest &r) {
        if (r.query.contains(QStringLiteral("202506")))
            return FakeResponse::json(200, R"({"resumen_igv": 5})");
        return FakeResponse::json(200, R"({"resumen_igv": {"igv_debito": 0}})");
    });
    l.derechos("{}");
    g.estado->iniciar();
    QVERIFY(g.esperar());
    // Partial failures are reported through faltantes and the note, not as an error of the whole
    // load.
    QVERIFY(!g.estado->error());
    const GastosRawCache &raw = *g.estado->rawCache();
    // A month that lost one source is listed with that source after a colon; a month that failed
    // whole is listed by name alone. The note joins the entries with semicolons.
    QCOMPARE(raw.faltantes, (QStringList{"Mayo 2025: gastos", "Junio 2025"}));
    QVERIFY(notaEgresosIncompletos(raw).contains(QStringLiteral("Mayo 2025: gastos; Junio 2025")));
}

void TstEgresosScreenState::primerosMil_data()
{
    QTest::addColumn<QStringList>("seleccion");
    // The empty selection takes the path for every month; the other row takes the path for a
    // single month.
    QTest::newRow("todos los meses") << QStringList{};
    QTest::newRow("un mes cortado") << QStringList{QStringLiteral("2025-05")};
}

// A list at its limit cannot be paged: the note says "primeros 1000".
void TstEgresosScreenState::primerosMil()
{
    QFETCH(QStringList, seleccion);
    FakeService fake;
    Login l(fake);
    Gastos g(fake, l);
    meses(l, seleccion);
    // Exactly 1000 rows equals the limit sent in the request, so a complete list cannot be told
    // from a cut one and the flag says only that it may be cut.
    fake.on("GET", kGastos, FakeResponse::json(200, gastos(1000)));
    l.derechos("{}");
    g.estado->iniciar();
    QVERIFY(g.esperar());
    QVERIFY(g.estado->rawCache()->gastosPosiblementeCortados);
    QVERIFY(notaEgresosIncompletos(*g.estado->rawCache()).contains(QStringLiteral("primeros 1000")));
}

// The screen goes while its month loads: the late answer writes nothing.
void TstEgresosScreenState::cerradaMientrasCarga()
{
    FakeService fake;
    Login l(fake);
    meses(l, {QStringLiteral("2025-05")});
    fake.on("GET", kGastos, FakeResponse::json(200, "[" + item(1, "2025-05-02") + "]").heldBack());
    l.derechos("{}");
    {
        // The inner scope destroys the state while its request is open. The service and the login
        // live outside it, so the answer can still be delivered afterwards.
        Gastos g(fake, l);
        g.estado->iniciar();
        QTRY_COMPARE_WITH_TIMEOUT(fake.heldCount(), 1, 5000);
    }
    fake.releaseHeld();
    QTest::qWait(200);
    // The context's own cache still takes the month for the next screen.
    Gastos otra(fake, l);
    // No releaseHeld() follows, so this load has to finish without one.
    otra.estado->iniciar();
    QVERIFY(otra.esperar());
    QCOMPARE(ids(otra.estado->rawCache()->gastos), QList<qint64>{1});
}

// The moc include below must stay in this source and after the class, because the Q_OBJECT class
// is declared here and not in a header.
KORVAN_TEST_MAIN(TstEgresosScreenState)

} // namespace tst_egresos_screen_state

#include "tst_egresos_screen_state.moc"
