/*
 * Runs the profitability screen state against a fake service and checks which period answers it
 * keeps, when it holds back, and what it reports as missing. Each case builds a FakeService and a
 * Login on it, hands over the user's rights as JSON, then calls construir() until the load for the
 * current key has ended. construir() both returns the figures and sets loads going, so the cases
 * poll it. Requests seen by the fake and the snapshots in the state are then compared.
 */
#include "rentabilidad_login_fixture.h"

#include <QTest>
#include "test_main.h"

namespace tst_rentabilidad_screen_state {

using namespace test_support;
using namespace rentabilidad_fixture;

namespace {

// The cast gives QCOMPARE an int to set against plain int literals. The count runs from the start
// of the test, not from the last step.
int pedidos(const FakeService &fake, const QString &path)
{
    return int(fake.requestsTo("GET", path).size());
}

// Builds until the context of the current key is in (or failed).
RentabilidadFiguras construirHastaListo(ResultadosRentabilidadState &e)
{
    RentabilidadFiguras f = e.construir();
    const bool ok = QTest::qWaitFor(
        [&] {
            f = e.construir();
            // Idle alone is not enough: the state is also idle before a load starts and after an
            // answer was dropped. The loaded key must match the current one too.
            return !e.cargandoFiscal() && e.cargaFiscalKeyCargada() == e.cargaKey();
        },
        10000);
    // A timeout does not fail the test here; the caller's own checks then run on whatever state
    // was reached.
    if (!ok)
        qWarning("the fiscal load did not end");
    // f was built before the condition was tested, so one more build shows the state as it stands
    // after the load.
    return e.construir();
}

} // namespace

class TstRentabilidadScreenState : public QObject
{
    Q_OBJECT
private slots:
    void cambioRapidoDeMes();
    void usuarioRestringido();
    void cambioDeUnidadVaciaSnapshots();
    void notaFaltantes_data();
    void notaFaltantes();
};

// The month changes while May loads: May's answer is dropped, June is applied.
void TstRentabilidadScreenState::cambioRapidoDeMes()
{
    FakeService fake;
    Login l(fake);
    // The first answer waits for releaseHeld(), the second comes at once. The two totals differ,
    // so the sales figure tells which answer was applied.
    fake.on("GET", kResumen,
            QList<FakeResponse>{FakeResponse::json(200, resumen(1180)).heldBack(), FakeResponse::json(200, resumen(590))});
    l.derechos("{}");
    l.estado->construir();
    // The request must be in flight before the month changes, or there would be no late answer to
    // drop.
    QTRY_COMPARE_WITH_TIMEOUT(fake.heldCount(), 1, 5000);
    QVERIFY(l.estado->cargandoFiscal());
    l.periodos.setMesesMultiPara(ResultadosRentabilidadState::scope(), QStringList{QStringLiteral("2025-06")});
    fake.releaseHeld();
    QTRY_VERIFY_WITH_TIMEOUT(!l.estado->cargandoFiscal(), 5000);
    QVERIFY(l.estado->snapshots().isEmpty());
    // Loading has ended, yet the loaded key is not the current one: this gap is what makes the
    // next build load June.
    QVERIFY(l.estado->cargaFiscalKeyCargada() != l.estado->cargaKey());

    const RentabilidadFiguras f = construirHastaListo(*l.estado);
    QCOMPARE(l.estado->snapshots().keys(), QStringList{QStringLiteral("202506")});
    QCOMPARE(l.estado->snapshots().value("202506").ventasPeriodo, Decimal::fromInteger(590));
    QCOMPARE(fake.requestsTo("GET", kResumen).last().query, QStringLiteral("periodo=202506"));
    QCOMPARE(f.estado, RentabilidadFiguras::Estado::Contenido);
    QCOMPARE(f.itemsVista.size(), 1);
    QVERIFY(f.snapshot);
}

// Rights unknown: nothing loads and no unit is offered; the rights arrive
// restricted to unit 3: one load for that unit, only unit 3 in the selector.
void TstRentabilidadScreenState::usuarioRestringido()
{
    FakeService fake;
    Login l(fake);
    RentabilidadFiguras f = l.estado->construir();
    QCOMPARE(l.estado->alcanceFirma(), QStringLiteral("cargando"));
    // Even a direct reload must send nothing while the rights are unknown. The wait below gives a
    // wrong request time to reach the fake.
    startDetached(l.estado->recargarContextoFiscal(l.servicios.activeItems(), true), QStringLiteral("t"));
    QTest::qWait(100);
    QCOMPARE(pedidos(fake, kResumen), 0);
    QVERIFY(!l.estado->cargandoFiscal());
    QVERIFY(f.opciones.isEmpty());
    QCOMPARE(f.estado, RentabilidadFiguras::Estado::Esperando);

    l.derechos(R"({"ejecutoras_permitidas": [3]})");
    f = construirHastaListo(*l.estado);
    QCOMPARE(l.estado->alcanceFirma(), QStringLiteral("3"));
    QCOMPARE(pedidos(fake, kResumen), 1);
    QCOMPARE(f.opciones.size(), 1);
    QCOMPARE(f.opciones.first().id, 3);
    QCOMPARE(l.estado->alcanceEjecutorasParaCarga(), std::optional(QSet<qint64>{3}));

    // Wider rights later: the loaded months are dropped from the cache and loaded again, forced.
    l.derechos(R"({"ejecutoras_permitidas": [3, 4]})");
    f = construirHastaListo(*l.estado);
    // Two in total: one load under the first rights and one under the wider ones.
    QCOMPARE(pedidos(fake, kResumen), 2);
    QCOMPARE(f.opciones.size(), 2);
}

// Choosing another unit, or going back to none, empties the snapshots at once, before a new load.
void TstRentabilidadScreenState::cambioDeUnidadVaciaSnapshots()
{
    FakeService fake;
    Login l(fake);
    l.derechos("{}");
    RentabilidadFiguras f = construirHastaListo(*l.estado);
    QCOMPARE(l.estado->snapshots().size(), 1);
    QCOMPARE(f.opciones.size(), 2);
    l.estado->seleccionarEjecutora(3);
    QVERIFY(l.estado->snapshots().isEmpty());
    QCOMPARE(l.estado->construir().estado, RentabilidadFiguras::Estado::Esperando);
    f = construirHastaListo(*l.estado);
    // The key joins month, unit and scope. Its month has a dash, while snapshot keys are written
    // as 202505.
    QCOMPARE(l.estado->cargaKey(), QStringLiteral("2025-05|ej:3|alc:org"));
    QCOMPARE(f.itemsVista.size(), 1);
    QCOMPARE(f.itemsVista.first().servicio.idServicio, 11);
    l.estado->seleccionarEjecutora(std::nullopt);
    QVERIFY(l.estado->snapshots().isEmpty());
}

void TstRentabilidadScreenState::notaFaltantes_data()
{
    QTest::addColumn<int>("resumenStatus");
    QTest::addColumn<int>("filasGastos");
    QTest::addColumn<bool>("faltan");
    QTest::addColumn<bool>("primeros1000");
    QTest::newRow("completo") << 200 << 2 << false << false;
    QTest::newRow("resumen caído") << 500 << 2 << true << false;
    QTest::newRow("contexto cortado") << 200 << 1000 << false << true;
    QTest::newRow("ambos") << 500 << 1000 << true << true;
}

void TstRentabilidadScreenState::notaFaltantes()
{
    QFETCH(int, resumenStatus);
    QFETCH(int, filasGastos);
    QFETCH(bool, faltan);
    QFETCH(bool, primeros1000);
    FakeService fake;
    Login l(fake);
    // The answers are set before the rights arrive, because the rights are what lets the load
    // begin.
    fake.on("GET", kResumen, FakeResponse::json(resumenStatus, resumenStatus == 200 ? resumen(1000) : "{}"));
    fake.on("GET", kGastos, FakeResponse::json(200, gastos(filasGastos)));
    l.derechos("{}");
    const RentabilidadFiguras f = construirHastaListo(*l.estado);
    // A summary that fails with 500 still leaves a snapshot for the month; the gap shows up in the
    // note instead.
    QVERIFY(l.estado->snapshots().contains("202505"));
    QCOMPARE(f.notaFaltantes.contains(QStringLiteral("No se pudo cargar")), faltan);
    QCOMPARE(f.notaFaltantes.contains(QStringLiteral("primeros 1000")), primeros1000);
    QCOMPARE(f.notaFaltantes.isEmpty(), !faltan && !primeros1000);
}

KORVAN_TEST_MAIN(TstRentabilidadScreenState)

} // namespace tst_rentabilidad_screen_state

#include "tst_rentabilidad_screen_state.moc"
