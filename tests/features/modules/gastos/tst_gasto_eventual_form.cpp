#include "core/async/async.h"
#include "features/modules/gastos/forms/gasto_eventual_form.h"
#include "features/modules/gastos/services/gasto_eventual_guardado.h"
#include "fake_service.h"
#include "manual_timers.h"
#include "register_test_support.h"

#include <QJsonDocument>
#include <QTest>
#include "test_main.h"

namespace tst_gasto_eventual_form {

using namespace std::chrono_literals;
using namespace test_support;

namespace {

Economico conceptoForm(const char *json)
{
    return Economico::fromJson(QJsonDocument::fromJson(QByteArray(json)).object());
}

// Two eventual operating concepts sharing a pair (groups A and B), one of
// the same pair in group C that is inactive, and an administrative one.
QList<Economico> catalogoForm()
{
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

const QDate kHoy(2024, 5, 20);
const QString kLista = QStringLiteral("/api/auth/servicios/gastos-eventuales");

} // namespace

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
    const std::optional<GastoEventual> g =
        json.isEmpty() ? std::nullopt : std::optional<GastoEventual>(gastoForm(json.toUtf8().constData()));
    const GastoEventualForm form(GastosAmbitoModulo::operativo, g, kHoy);
    QCOMPARE(int(form.modo()), modo);
    // A locked form shows every step as usable (read-only), the rest only once complete.
    QCOMPARE(form.detalleHabilitado(), form.bloqueado());
}

void TstGastoEventualForm::stepsUnlockInOrder()
{
    GastoEventualForm op(GastosAmbitoModulo::operativo, std::nullopt, kHoy);
    op.setCatalogo(catalogoForm(), false);
    QCOMPARE(op.genericas(), QStringList({"Viajes"}));
    op.elegirGenerica(QStringLiteral("Viajes"));
    op.elegirEspecifica(QStringLiteral("Hotel"));
    op.setMontoTexto(QStringLiteral("1,250.50"));
    QVERIFY(!op.conceptoHabilitado());
    QVERIFY(!op.entrada());
    op.elegirUnidad(7);
    QVERIFY(op.paso2Completo());
    const GastoEventualEntrada e = *op.entrada();
    QCOMPARE(e.idEconomico, 3);
    QCOMPARE(e.idEjecutora, std::optional<qint64>(7));
    QCOMPARE(e.monto.toString(), QStringLiteral("1250.50"));
    QCOMPARE(e.fechaGasto, QStringLiteral("2024-05-20"));
    QVERIFY(!e.descripcion);
    for (const char *malo : {"0", "", "1,250,5", "abc"}) {
        op.setMontoTexto(QLatin1String(malo));
        QVERIFY2(!op.monto() && !op.entrada(), malo);
    }

    // The administrative scope has no unit step and never sends one.
    GastoEventualForm adm(GastosAmbitoModulo::administrativo, std::nullopt, kHoy);
    adm.setCatalogo(catalogoForm(), false);
    QCOMPARE(adm.genericas(), QStringList({"Oficina"}));
    QVERIFY(adm.conceptoHabilitado());
    adm.elegirUnidad(7);
    adm.elegirGenerica(QStringLiteral("Oficina"));
    adm.elegirEspecifica(QStringLiteral("Útiles"));
    adm.setMontoTexto(QStringLiteral("10"));
    adm.setDescripcion(QStringLiteral("  Papel   bond "));
    QCOMPARE(adm.entrada()->idEjecutora, std::nullopt);
    QCOMPARE(adm.entrada()->descripcion, std::optional<QString>(QStringLiteral("Papel bond")));
}

void TstGastoEventualForm::groupsDecideTheConcept()
{
    GastoEventualForm form(GastosAmbitoModulo::operativo, std::nullopt, kHoy);
    form.setCatalogo(catalogoForm(), false);
    form.elegirUnidad(1);
    form.elegirGenerica(QStringLiteral("Viajes"));
    QCOMPARE(form.especificas(), QStringList({"Hotel", "Peajes"}));
    form.elegirEspecifica(QStringLiteral("Peajes"));
    // The inactive group C is not offered.
    QCOMPARE(form.grupos(), QStringList({"A", "B"}));
    QVERIFY(!form.paso2Completo());
    form.elegirGrupo(QStringLiteral("B"));
    QCOMPARE(form.conceptoElegido()->idEconomico, 1);
    // Another specific clears the group and takes the only one it has.
    form.elegirEspecifica(QStringLiteral("Hotel"));
    QCOMPARE(form.grupo(), std::optional<QString>(QStringLiteral("A")));
    form.elegirGenerica(QStringLiteral("Viajes"));
    QVERIFY(!form.especifica() && !form.grupo());
}

void TstGastoEventualForm::openedDraft_data()
{
    QTest::addColumn<QString>("json");
    QTest::addColumn<bool>("catalogoCargando");
    QTest::addColumn<QString>("montoTexto");
    QTest::addColumn<QString>("fechaEnviada"); // empty: left out
    QTest::addColumn<qint64>("concepto");      // 0: not settled
    QTest::newRow("plain draft") << "{\"id_gasto\":8,\"monto\":7.5,\"fecha_gasto\":\"2024-03-02\",\"id_economico\":3,\"id_ejecutora\":2}"
                                 << false << "7.50" << "2024-03-02" << qint64(3);
    QTest::newRow("large amount, no grouping") << "{\"id_gasto\":8,\"monto\":1234567.5,\"id_economico\":3,\"id_ejecutora\":2}"
                                               << false << "1234567.50" << "" << qint64(3);
    QTest::newRow("impossible date: no date, left out") << "{\"id_gasto\":8,\"monto\":5,\"fecha_gasto\":\"2024-02-30\",\"id_economico\":3,\"id_ejecutora\":2}"
                                                         << false << "5.00" << "" << qint64(3);
    QTest::newRow("date with a time: left out") << "{\"id_gasto\":8,\"monto\":5,\"fecha_gasto\":\"2024-03-02T10:00:00\",\"id_economico\":3,\"id_ejecutora\":2}"
                                                << false << "5.00" << "" << qint64(3);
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
    QTest::addColumn<QByteArray>("creado");        // the create's 200 body; empty: no answer ever
    QTest::addColumn<QList<QByteArray>>("listas"); // one answer per ask; "500": a refusal
    QTest::addColumn<int>("estado");
    QTest::addColumn<qint64>("id");
    // Row 40 already listed holds the same values; row 41 is the new one.
    const QByteArray viejo = "{\"id_gasto\":40,\"id_economico\":3,\"id_ejecutora\":2,\"fecha_gasto\":\"2024-05-20\",\"monto\":25}";
    const QByteArray nuevo = "{\"id_gasto\":41,\"id_economico\":3,\"id_ejecutora\":2,\"fecha_gasto\":\"2024-05-20\",\"monto\":25}";
    const QByteArray otro = "{\"id_gasto\":42,\"id_economico\":3,\"id_ejecutora\":2,\"fecha_gasto\":\"2024-05-20\",\"monto\":26}";
    QTest::newRow("the draft appears") << QByteArray() << QList<QByteArray>{"{\"items\":[" + viejo + "]}",
                                                            "{\"items\":[" + viejo + "," + otro + "," + nuevo + "]}"}
                                       << int(GuardadoEstado::guardado) << qint64(41);
    QTest::newRow("the draft never appears") << QByteArray() << QList<QByteArray>{"{\"items\":[" + viejo + "," + otro + "]}"}
                                             << int(GuardadoEstado::noGuardado) << qint64(0);
    QTest::newRow("the list fails") << QByteArray() << QList<QByteArray>{"500"} << int(GuardadoEstado::desconocido)
                                    << qint64(0);
    // A 2xx answer without the id is no failure to retry: the draft may exist.
    QTest::newRow("2xx without id, the draft appears") << QByteArray("{\"ok\":true}")
                                                       << QList<QByteArray>{"{\"items\":[" + viejo + "," + nuevo + "]}"}
                                                       << int(GuardadoEstado::guardado) << qint64(41);
    QTest::newRow("2xx without id, the list fails") << QByteArray("{}") << QList<QByteArray>{"500"}
                                                    << int(GuardadoEstado::desconocido) << qint64(0);
}

void TstGastoEventualForm::lostCreateIsCheckedNotResent()
{
    QFETCH(QByteArray, creado);
    QFETCH(QList<QByteArray>, listas);
    QFETCH(int, estado);
    QFETCH(qint64, id);
    ManualTime time;
    FakeService fake;
    fake.on("POST", kLista, creado.isEmpty() ? FakeResponse::never() : FakeResponse::json(200, creado));
    QList<FakeResponse> respuestas;
    for (const QByteArray &l : listas)
        respuestas << (l == "500" ? FakeResponse::json(500, "{\"detail\":\"caído\"}") : FakeResponse::json(200, l));
    fake.on("GET", kLista, respuestas);
    GastosEventualesApi::Times times;
    times.tokenRetryWait = 5ms;
    // Only the create, whose answer never comes, gets a short limit.
    times.writes = 150ms;
    GastosEventualesApi api(fake.baseUrl(), registerTestToken(), registerTestOrgId(), times);
    GastoEventualEntrada enviado;
    enviado.fechaGasto = QStringLiteral("2024-05-20");
    enviado.idEconomico = 3;
    enviado.idEjecutora = 2;
    enviado.monto = Decimal::fromInteger(25);
    GuardadoRules rules;
    rules.schedule = PollSchedule{{2000ms}};
    rules.deadline = 6000ms;
    QObject owner;
    std::optional<GuardadoResultado> resultado;
    auto guardar = [&]() -> QCoro::Task<void> {
        QCoro::Task<GuardadoResultado> t = guardarBorradorSinDuplicar(&owner, api, enviado, QSet<qint64>{40}, rules);
        resultado = co_await std::move(t);
    };
    startDetached(guardar(), QStringLiteral("[test]"));
    for (int i = 0; i < 4 && !resultado; ++i) {
        QTRY_VERIFY_WITH_TIMEOUT(resultado || time.timers.armedCount() > 0, 10000);
        if (!resultado)
            time.advance(2000ms);
    }
    QTRY_VERIFY(resultado.has_value());
    QCOMPARE(int(resultado->estado), estado);
    QCOMPARE(resultado->idGasto.value_or(0), id);
    if (resultado->estado == GuardadoEstado::desconocido)
        QCOMPARE(resultado->error, QStringLiteral("Listar gastos eventuales falló (500): caído"));
    // Sent once, whatever the check found; the asks read the expense's month.
    QCOMPARE(fake.requestsTo("POST", kLista).size(), 1);
    const QList<FakeRequest> asks = fake.requestsTo("GET", kLista);
    QVERIFY(!asks.isEmpty());
    QCOMPARE(asks.first().query, QStringLiteral("page=1&page_size=100&fecha_desde=2024-05-01&fecha_hasta=2024-05-31"));
}

KORVAN_TEST_MAIN(TstGastoEventualForm)

} // namespace tst_gasto_eventual_form

#include "tst_gasto_eventual_form.moc"
