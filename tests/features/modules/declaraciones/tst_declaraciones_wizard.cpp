/*
 * Checks the wizard's decisions without any screen: where a loaded period lands, how far the user
 * may go, and which marks outlive a reload. Asistente supplies the fv621 answer and the month,
 * then builds and starts the wizard. Tests change the phases or the reconciliation summaries
 * before cargar(), because the landing step is worked out from what that load reads.
 */
#include "declaraciones_fixture.h"

#include "features/modules/declaraciones/controllers/declaraciones_wizard.h"
#include "features/modules/finanzas/finanzas_periodo_store.h"

#include <QTest>
#include "test_main.h"

namespace tst_declaraciones_wizard {

using namespace declaraciones_test;
using namespace test_support;

namespace {

const QString kResumen = QStringLiteral("/api/auth/contabilidad/fv621/resumen");

QJsonObject fv621(bool cerrado)
{
    QJsonObject o{{"empresa", QJsonObject{{"ruc", "20601234561"}}},
                  {"resumen_igv", QJsonObject{{"igv_debito", 700}, {"igv_credito", 1000}}},
                  {"resumen_renta", QJsonObject{{"pago_cuenta", 500}}}};
    // A cierre object makes the period count as presented, null as still open. The explicit
    // QJsonValue gives both arms of the conditional a common type.
    o.insert("cierre", cerrado ? QJsonValue(QJsonObject{{"id", 1}}) : QJsonValue::Null);
    return o;
}

struct Asistente
{
    explicit Asistente(bool cerrado = false)
    {
        p.fake.on("GET", kResumen, FakeResponse::json(200, compacto(fv621(cerrado))));
        periodos.setMesPara(DeclaracionesWizard::kScope, QStringLiteral("2026-03"));
        wizard = std::make_unique<DeclaracionesWizard>(*p.repo, &periodos);
        wizard->iniciar();
    }
    // True means the load ran to its end, not that it succeeded: the test with a 500 answer also
    // gets true and reads error() afterwards.
    bool cargar() { return p.correr(wizard->cargar()); }

    // The wizard is declared last so that it is destroyed before the repository and the store it
    // points to.
    Presentacion p;
    FinanzasPeriodoStore periodos;
    std::unique_ptr<DeclaracionesWizard> wizard;
};

} // namespace

class TstDeclaracionesWizard : public QObject
{
    Q_OBJECT

private slots:
    void periodoCerradoAterrizaEnAceptarSire()
    {
        Asistente a(true);
        // One record found only at SUNAT leaves the sales book unreconciled. The closed period
        // still turns on skipping the reconciliation, which is why the wizard lands on step 1
        // instead of 0.
        a.p.resumen["ventas"] = QJsonObject{{"cantidad_solo_sunat", 1}};
        QVERIFY(a.cargar());
        QCOMPARE(a.wizard->periodo(), QStringLiteral("202603"));
        QCOMPARE(a.wizard->periodoLabel(), QStringLiteral("Marzo 2026"));
        QVERIFY(a.wizard->presentado());
        QVERIFY(a.wizard->omitirConciliacion());
        QCOMPARE(a.wizard->pasoActual(), 1);
        const QList<Fv621Paso> pasos = a.wizard->pasos();
        QCOMPARE(pasos[3].detalle, QStringLiteral("Presentado"));
        QCOMPARE(pasos[4].detalle, QStringLiteral("Confirmada"));
        // 2026-03 for a RUC ending in 1.
        QCOMPARE(*a.wizard->fechaLimite(), QDate(2026, 4, 20));
    }

    void librosGeneradosAterrizanEnPresentar()
    {
        Asistente a;
        a.p.fase["ventas"] = QJsonObject{{"fase", "generado"}};
        a.p.fase["compras"] = QJsonObject{{"fase", "generado"}};
        // Two records found only locally would hold the wizard at step 0; with both books
        // generated, skipping is on and it lands on step 3.
        a.p.resumen["ventas"] = QJsonObject{{"cantidad_solo_local", 2}};
        QVERIFY(a.cargar());
        QVERIFY(!a.wizard->presentado());
        QVERIFY(a.wizard->omitirConciliacion());
        QCOMPARE(a.wizard->pasoActual(), 3);
        QVERIFY(a.wizard->puedeContinuarPaso());
        // Entering step 4 is enough to record the SOL registration; no separate call is made.
        a.wizard->irAPaso(4);
        QCOMPARE(a.wizard->pasoActual(), 4);
        QVERIFY(a.wizard->registradoSol());
        QCOMPARE(a.wizard->pasos()[3].detalle, QStringLiteral("Registrado"));
        // Going back keeps it; a reload clears it.
        a.wizard->irAPaso(3);
        QVERIFY(a.wizard->registradoSol());
        QVERIFY(a.cargar());
        QVERIFY(!a.wizard->registradoSol());
        QCOMPARE(a.wizard->pasoActual(), 3);
    }

    void apagarOmitirSinConciliarVuelveAlPrimerPaso()
    {
        Asistente a;
        a.p.fase["ventas"] = QJsonObject{{"fase", "generado"}};
        a.p.fase["compras"] = QJsonObject{{"fase", "generado"}};
        a.p.resumen["ventas"] = QJsonObject{{"cantidad_solo_local", 2}};
        QVERIFY(a.cargar());
        // With skipping off, the two unmatched records count again: the highest step drops from 3
        // to 0, the current step is pulled back with it, and a single page can be swiped.
        a.wizard->setOmitirConciliacion(false);
        QCOMPARE(a.wizard->pasoMaximo(), 0);
        QCOMPARE(a.wizard->pasoActual(), 0);
        QCOMPARE(a.wizard->paginasDeslizables(), 1);
    }

    void confirmarSoloEnPantalla()
    {
        Asistente a;
        QVERIFY(a.cargar());
        // Counted after the load and compared after confirming, so an equal count shows that
        // confirming sends no request. The next load reads a null cierre and drops the mark.
        const qsizetype pedidos = a.p.fake.requests().size();
        a.wizard->confirmarPresentacion();
        QVERIFY(a.wizard->presentado());
        QCOMPARE(a.p.fake.requests().size(), pedidos);
        QVERIFY(a.cargar());
        QVERIFY(!a.wizard->presentado());
    }

    void resumenQueFallaMuestraElError()
    {
        Asistente a;
        // The server's detail text is shown word for word, and no fv621 data is left behind.
        a.p.fake.on("GET", kResumen, FakeResponse::json(500, R"({"detail":"Sin resumen del período"})"));
        QVERIFY(a.cargar());
        QCOMPARE(*a.wizard->error(), QStringLiteral("Sin resumen del período"));
        QVERIFY(!a.wizard->cargando());
        QVERIFY(!a.wizard->fv621());
    }

    void cifrasDeLaVista()
    {
        Asistente a;
        QVERIFY(a.cargar());
        const CifrasDeclaracion c = a.wizard->cifras();
        // The total is 500, not 200: the -300 of IGV is a balance in favour and is not taken off
        // the 500 of renta. The qint64 casts are there because QCOMPARE wants the same type on
        // both sides.
        QCOMPARE(c.igv, qint64(-300));
        QCOMPARE(c.renta, qint64(500));
        QCOMPARE(c.total, qint64(500));
        // The answer has no igv_por_pagar field; the wizard works it out as 700 - 1000 and hands
        // it to the SIRE part.
        QCOMPARE(a.wizard->sire().resumenIgv().value("igv_por_pagar").toDouble(), -300.0);
    }
};

KORVAN_TEST_MAIN(TstDeclaracionesWizard)

} // namespace tst_declaraciones_wizard

#include "tst_declaraciones_wizard.moc"
