/*
 * Tests how the controller takes the sales and purchases books from proposal to preliminary:
 * accept, ask for the ticket until SUNAT is done, then register. Presentacion supplies the fake
 * server, the manual clock, the controller and the notices it raised; tests alter its phases and
 * answers and drive each task with correr(). Much of the weight is on writes whose answer is lost:
 * the controller must read the phase to learn what happened, and must not send the same step
 * twice. Stale loads, the choice of books and closing in mid-run are covered too.
 */
#include "declaraciones_fixture.h"

#include "core/api/issue_once.h"

#include <QSignalSpy>
#include <QTest>
#include "test_main.h"

namespace tst_sire_presentacion_controller {

using namespace declaraciones_test;
using namespace test_support;

namespace {

// Only the opening of the text for an unknown outcome, so it is matched with startsWith.
const QString kLineaPerdidaVentas =
    QStringLiteral("No pudimos comprobar si la operación SIRE del libro de ventas se registró.");

// These words have to agree with the ones the controller uses for the sales book, since the tests
// compare the finished sentences built from them exactly.
IssueWords palabrasVentas()
{
    IssueWords w;
    w.subject = QStringLiteral("la operación SIRE del libro de ventas");
    w.place = QStringLiteral("la fase SIRE");
    w.verb = QStringLiteral("enviar");
    w.feminine = true;
    return w;
}

} // namespace

class TstSirePresentacionController : public QObject
{
    Q_OBJECT

private slots:
    void cargaAmbosLibrosYFaseQueNoRetrocede()
    {
        Presentacion p;
        // Set before cargar(), so the first load already finds purchases at "generado" while sales
        // stays at its starting phase, "propuesta".
        p.fase["compras"] = QJsonObject{{"fase", "generado"}, {"des_estado_sunat", "Presentado"}};
        QVERIFY(p.cargar());
        QVERIFY(p.ctrl->cargado());
        QVERIFY(!p.ctrl->cargando());
        QVERIFY(p.ctrl->resumenCompras() && p.ctrl->resumenVentas());
        // The bool picks the book in the methods ending in En: true is compras, false is ventas.
        // The list given to ejecutarCompletarSeleccion uses the same values.
        QCOMPARE(p.ctrl->faseSireEn(true), QStringLiteral("generado"));
        // A later answer that says "aceptada" takes its other fields, never the lower phase.
        p.fase["compras"] = QJsonObject{{"fase", "aceptada"}, {"des_estado_sunat", "Aceptado"}};
        // "aceptada" ranks below "generado", so the phase stays, while the status text moves from
        // "Presentado" to "Aceptado".
        QVERIFY(p.correr(p.ctrl->refrescarFasesSunat()));
        QCOMPARE(p.ctrl->faseSireEn(true), QStringLiteral("generado"));
        QCOMPARE(p.ctrl->desEstadoSunatEn(true), QStringLiteral("Aceptado"));
        // A word outside the five changes nothing either.
        p.fase["ventas"] = QJsonObject{{"fase", "observada"}};
        QVERIFY(p.correr(p.ctrl->refrescarFasesSunat()));
        QCOMPARE(p.ctrl->faseSireEn(false), QStringLiteral("propuesta"));
    }

    void unLibroQueFallaNoTocaAlOtro()
    {
        Presentacion p;
        // Fails just one of the sales requests. The purchases summary must still arrive, and the
        // load counts as done even though error() is set.
        p.fake.on("GET", kRaiz + "ventas/propuesta", FakeResponse::json(500, R"({"detail":"SIRE no responde"})"));
        QVERIFY(p.cargar());
        QVERIFY(p.ctrl->resumenCompras());
        QVERIFY(!p.ctrl->resumenVentas());
        QCOMPARE(*p.ctrl->error(), QStringLiteral("SIRE no responde"));
        QVERIFY(p.ctrl->cargado());
    }

    void cargaDeUnPeriodoAnteriorNoCambiaNada()
    {
        Presentacion p;
        // This answer is held by the fake so that the period can change while the load is waiting
        // for it. It says "generado", which would show in the phase if the late answer were
        // applied.
        p.fake.on("GET", kRaiz + "compras/conciliacion", FakeResponse::json(200, compacto(QJsonObject{
                                                                                {"resumen", resumenCuadrado()},
                                                                                {"fase", QJsonObject{{"fase", "generado"}}}}))
                                                             .heldBack());
        auto w = startWatched(p.ctrl->cargar());
        // Waits until the request has really reached the fake; changing the period earlier would
        // not test an answer in flight.
        QTRY_COMPARE(p.fake.heldCount(), 1);
        // From here the running load belongs to an old period. Its task must still finish, but
        // leave no summary, phase or loaded mark behind.
        p.ctrl->setPeriodo(QStringLiteral("202604"));
        p.fake.releaseHeld();
        QVERIFY(driveOnManualTime(p.time, w, 1s));
        QVERIFY(!p.ctrl->resumenCompras());
        QCOMPARE(p.ctrl->faseSireEn(true), QStringLiteral("propuesta"));
        QVERIFY(!p.ctrl->cargado());
    }

    // Each row gives the starting scope, the book to switch, whether to include it, the scope that
    // results and whether changed is emitted. Repeating a choice that already holds still emits;
    // the two silent rows are those that would leave no book selected, where the request is
    // refused.
    void eleccionDeLibros_data()
    {
        QTest::addColumn<int>("desde");
        QTest::addColumn<bool>("compras");
        QTest::addColumn<bool>("incluir");
        QTest::addColumn<int>("queda");
        QTest::addColumn<bool>("avisa");
        const int ambos = int(SireAlcanceLibro::ambos), c = int(SireAlcanceLibro::compras), v = int(SireAlcanceLibro::ventas);
        QTest::newRow("compras on from ambos") << ambos << true << true << ambos << true;
        QTest::newRow("compras on from compras") << c << true << true << c << true;
        QTest::newRow("compras on from ventas") << v << true << true << ambos << true;
        QTest::newRow("compras off from ambos") << ambos << true << false << v << true;
        QTest::newRow("compras off from compras: never empty") << c << true << false << c << false;
        QTest::newRow("compras off from ventas") << v << true << false << v << true;
        QTest::newRow("ventas on from ambos") << ambos << false << true << ambos << true;
        QTest::newRow("ventas on from compras") << c << false << true << ambos << true;
        QTest::newRow("ventas on from ventas") << v << false << true << v << true;
        QTest::newRow("ventas off from ambos") << ambos << false << false << c << true;
        QTest::newRow("ventas off from compras") << c << false << false << c << true;
        QTest::newRow("ventas off from ventas: never empty") << v << false << false << v << false;
    }

    void eleccionDeLibros()
    {
        QFETCH(int, desde);
        QFETCH(bool, compras);
        QFETCH(bool, incluir);
        QFETCH(int, queda);
        QFETCH(bool, avisa);
        Presentacion p;
        // A new controller starts with both books, so a single-book start is reached by switching
        // the other one off. This happens before the spy exists, so its signal is not counted.
        if (desde == int(SireAlcanceLibro::compras))
            p.ctrl->setIncluyeVentas(false);
        else if (desde == int(SireAlcanceLibro::ventas))
            p.ctrl->setIncluyeCompras(false);
        QCOMPARE(int(p.ctrl->alcance()), desde);
        QSignalSpy cambios(p.ctrl.get(), &SirePresentacionController::changed);
        // The spy sees just this call, so the count is 1 or 0.
        compras ? p.ctrl->setIncluyeCompras(incluir) : p.ctrl->setIncluyeVentas(incluir);
        QCOMPARE(int(p.ctrl->alcance()), queda);
        QCOMPARE(cambios.count(), avisa ? 1 : 0);
    }

    void vistaIgualNoAvisaYPeriodoNuevoLimpia()
    {
        Presentacion p;
        QVERIFY(p.cargar());
        const QJsonArray casillas{QJsonObject{{"casilla", "100"}, {"valor_local", 10}}};
        QSignalSpy cambios(p.ctrl.get(), &SirePresentacionController::changed);
        p.ctrl->setVistaDeclaracion(casillas, QJsonObject{{"igv_debito", 1}});
        // The same content in newly built objects: the comparison is by value, so the second call
        // emits nothing and the count stays at 1.
        p.ctrl->setVistaDeclaracion(QJsonArray{QJsonObject{{"casilla", "100"}, {"valor_local", 10}}},
                                    QJsonObject{{"igv_debito", 1}});
        QCOMPARE(cambios.count(), 1);
        // Second signal. It also narrows the scope to sales, so that the reset to both books
        // further down can be seen.
        p.ctrl->setIncluyeCompras(false);
        // The controller is already on 202603, so nothing is cleared and the count stays at 2.
        p.ctrl->setPeriodo(QStringLiteral("202603"));
        QCOMPARE(cambios.count(), 2);
        // A different period emits once, for 3 in all. It resets the scope, the summaries and the
        // loaded mark, but the casillas stay, as they come from setVistaDeclaracion and not from
        // this load.
        p.ctrl->setPeriodo(QStringLiteral("202604"));
        QCOMPARE(cambios.count(), 3);
        QCOMPARE(p.ctrl->alcance(), SireAlcanceLibro::ambos);
        QVERIFY(!p.ctrl->resumenVentas() && !p.ctrl->cargado());
        QCOMPARE(p.ctrl->casillas(), casillas);
    }

    void ambosLibrosHastaPreliminarVentasPrimero()
    {
        Presentacion p;
        QVERIFY(p.cargar());
        QVERIFY(p.ctrl->puedeCompletarEn(false) && p.ctrl->puedeCompletarEn(true));
        QSignalSpy cambios(p.ctrl.get(), &SirePresentacionController::changed);
        // Both books go in one run: false first for sales, then true for purchases.
        QVERIFY(p.correr(p.ctrl->ejecutarCompletarSeleccion({false, true})));
        QCOMPARE(p.ctrl->faseSireEn(false), QStringLiteral("preliminar"));
        QCOMPARE(p.ctrl->faseSireEn(true), QStringLiteral("preliminar"));
        // This is the description as it stood when the notice was raised, so it shows that the
        // state was already updated by then; first is the sales book.
        QCOMPARE(p.descripcionAlAvisar.first, QStringLiteral("Preliminar registrado"));
        QCOMPARE(p.avisosDe(SirePresentacionAviso::exito),
                 QStringList{QStringLiteral("Preliminar listo en ventas y compras. Continúa con Generar.")});
        // Two books finish, yet a single notice names them both.
        QCOMPARE(p.avisos.size(), 1);
        QVERIFY(!p.ctrl->ejecutando());
        // One book after the other: the sales register went out before the purchases accept.
        QStringList posts;
        for (const FakeRequest &r : p.fake.requests())
            if (r.method == "POST")
                posts << r.path.mid(kRaiz.size());
        QCOMPARE(posts, (QStringList{"ventas/conciliacion/aceptar", "ventas/conciliacion/registrar-preliminar",
                                     "compras/conciliacion/aceptar", "compras/conciliacion/registrar-preliminar"}));
        // A book already at "preliminar" has nothing left to complete, so it is no longer offered.
        QVERIFY(!p.ctrl->puedeCompletarEn(false));
    }

    void ticketSinTerminarSePreguntaOchoVeces()
    {
        Presentacion p;
        // The ticket never finishes in this first run, so asking stops at the limit and not on an
        // answer.
        p.fake.on("GET", kRaiz + "tickets/T-ventas", FakeResponse::json(200, R"({"estado_ticket":"EN PROCESO"})"));
        QVERIFY(p.cargar());
        // Read from the manual clock, so the 21 seconds of waiting are exact and cost no real
        // time.
        const qint64 inicio = p.time.elapsedMs();
        QVERIFY(p.correr(p.ctrl->ejecutarCompletarSeleccion({false})));
        QCOMPARE(p.cuantos("GET", "tickets/T-ventas"), 8);
        // Seven waits of 3 s between eight asks; none after the last.
        QCOMPARE(p.time.elapsedMs() - inicio, qint64(21000));
        // Without a finished ticket the register step must not go out; the accept is kept as
        // "aceptada_en_proceso" so that a later run can resume.
        QCOMPARE(p.cuantos("POST", "ventas/conciliacion/registrar-preliminar"), 0);
        QCOMPARE(p.ctrl->faseSireEn(false), QStringLiteral("aceptada_en_proceso"));
        QCOMPARE(p.descripcionAlAvisar.first, QStringLiteral("Aceptada, SUNAT aún procesa el ticket"));
        QCOMPARE(p.avisosDe(SirePresentacionAviso::advertencia),
                 QStringList{QStringLiteral("Propuesta aceptada en ventas, pero SUNAT aún no deja el preliminar "
                                            "listo. Vuelve a pulsar el botón en unos minutos.")});
        // Pressed again later: no new accept, straight to the ticket and the register.
        p.fake.on("GET", kRaiz + "tickets/T-ventas", FakeResponse::json(200, R"({"estado":"03"})"));
        // The second run starts from "aceptada_en_proceso". The accept count below covers both
        // runs, so 1 means it was not sent again.
        QVERIFY(p.correr(p.ctrl->ejecutarCompletarSeleccion({false})));
        QCOMPARE(p.cuantos("POST", "ventas/conciliacion/aceptar"), 1);
        QCOMPARE(p.ctrl->faseSireEn(false), QStringLiteral("preliminar"));
    }

    void preguntasDeTicketQueFallan_data()
    {
        QTest::addColumn<bool>("todas");
        QTest::newRow("every ask fails: the book's error") << true;
        QTest::newRow("one fails among pending answers: waited out") << false;
    }

    void preguntasDeTicketQueFallan()
    {
        QFETCH(bool, todas);
        Presentacion p;
        const FakeResponse falla = FakeResponse::json(500, R"({"detail":"Ticket no disponible"})");
        const FakeResponse pendiente = FakeResponse::json(200, R"({"estado_ticket":"02"})");
        // In one case every ask fails; in the other a single failure sits between pending answers.
        p.fake.on("GET", kRaiz + "tickets/T-ventas",
                  todas ? QList<FakeResponse>{falla} : QList<FakeResponse>{pendiente, falla, pendiente});
        QVERIFY(p.cargar());
        QVERIFY(p.correr(p.ctrl->ejecutarCompletarSeleccion({false})));
        // A failed ask does not end the polling: all eight are used in both cases.
        QCOMPARE(p.cuantos("GET", "tickets/T-ventas"), 8);
        // With no usable answer at all, the last error text becomes the book's error line. One
        // pending answer is enough to treat the ticket as still in progress, which gives a warning
        // instead.
        if (todas) {
            QCOMPARE(p.avisosDe(SirePresentacionAviso::error), QStringList{QStringLiteral("ventas: Ticket no disponible")});
            QCOMPARE(*p.ctrl->lineaLibroEn(false), QStringLiteral("Ticket no disponible"));
        } else {
            QCOMPARE(p.avisosDe(SirePresentacionAviso::advertencia).size(), 1);
            QCOMPARE(p.ctrl->faseSireEn(false), QStringLiteral("aceptada_en_proceso"));
        }
    }

    void aceptacionQueYaEstaEnPreliminar()
    {
        Presentacion p;
        // The accept answer itself says the book is already in preliminary, through
        // ya_en_preliminar inside payload_json. The run must then skip both the ticket and the
        // register step and still report success.
        p.fake.on("POST", kRaiz + "ventas/conciliacion/aceptar",
                  FakeResponse::json(200, R"({"operacion":"aceptar","payload_json":{"ya_en_preliminar":true}})"));
        QVERIFY(p.cargar());
        QVERIFY(p.correr(p.ctrl->ejecutarCompletarSeleccion({false})));
        QCOMPARE(p.cuantos("GET", "tickets/T-ventas"), 0);
        QCOMPARE(p.cuantos("POST", "ventas/conciliacion/registrar-preliminar"), 0);
        QCOMPARE(p.ctrl->faseSireEn(false), QStringLiteral("preliminar"));
        QCOMPARE(p.avisosDe(SirePresentacionAviso::exito).size(), 1);
    }

    void registroRehusado_data()
    {
        // The first text contains "en unos minutos", one of the phrases esErrorTicketEnProceso
        // recognises; the second has none of them.
        QTest::addColumn<QByteArray>("detalle");
        QTest::addColumn<bool>("pendiente");
        QTest::newRow("SUNAT still working: pending") << QByteArray("Intente en unos minutos") << true;
        QTest::newRow("any other refusal: the book's error") << QByteArray("Periodo no habilitado") << false;
    }

    void registroRehusado()
    {
        QFETCH(QByteArray, detalle);
        QFETCH(bool, pendiente);
        Presentacion p;
        // The detail is joined into the JSON without escaping, so the row texts must not contain
        // quotes or backslashes.
        p.fake.on("POST", kRaiz + "ventas/conciliacion/registrar-preliminar",
                  FakeResponse::json(409, "{\"detail\":\"" + detalle + "\"}"));
        QVERIFY(p.cargar());
        QVERIFY(p.correr(p.ctrl->ejecutarCompletarSeleccion({false, true})));
        // The refusal is a definite answer, so the register step is not repeated within the run,
        // whichever way its text is read.
        QCOMPARE(p.cuantos("POST", "ventas/conciliacion/registrar-preliminar"), 1);
        if (pendiente) {
            // Already "aceptada": the phase stays, the description says SUNAT is still on it.
            QCOMPARE(p.ctrl->faseSireEn(false), QStringLiteral("aceptada"));
            QCOMPARE(p.descripcionAlAvisar.first, QStringLiteral("Aceptada, SUNAT aún procesa el ticket"));
            QCOMPARE(p.avisosDe(SirePresentacionAviso::advertencia).size(), 1);
            QVERIFY(p.avisosDe(SirePresentacionAviso::advertencia).first().startsWith("Propuesta aceptada en ventas,"));
        } else {
            // The other book still goes; the toast names the failing one by its word.
            QCOMPARE(p.ctrl->faseSireEn(true), QStringLiteral("preliminar"));
            QCOMPARE(p.avisosDe(SirePresentacionAviso::error),
                     QStringList{QStringLiteral("ventas: ") + QString::fromUtf8(detalle)});
            // The accept had gone through before the register was refused, so the phase keeps that
            // progress.
            QCOMPARE(p.ctrl->faseSireEn(false), QStringLiteral("aceptada"));
        }
    }

    void sinLibrosListosSoloAvisa()
    {
        Presentacion p;
        // At "preliminar" the sales book is past what this run does. It must end with one warning,
        // without a changed signal.
        p.fase["ventas"] = QJsonObject{{"fase", "preliminar"}};
        QVERIFY(p.cargar());
        QSignalSpy cambios(p.ctrl.get(), &SirePresentacionController::changed);
        QVERIFY(p.correr(p.ctrl->ejecutarCompletarSeleccion({false})));
        QCOMPARE(cambios.count(), 0);
        QCOMPARE(p.avisosDe(SirePresentacionAviso::advertencia),
                 QStringList{QStringLiteral("No hay libros listos para aceptar. Revisa la conciliación o la fase SIRE.")});
    }

    // Accept and register go out once, whatever became of the answer.
    void envioUnaVez_data()
    {
        QTest::addColumn<bool>("registro");
        QTest::addColumn<FakeWriteScenario>("escenario");
        // Crosses both writes, accept and register, with the scenarios of the fake, one row for
        // each pair.
        for (bool registro : {false, true})
            for (FakeWriteScenario e : fake_write::all()) {
                // The plain answered case is the normal run, already covered by the tests above.
                if (e == FakeWriteScenario::answered)
                    continue;
                QTest::addRow("%s, %s", registro ? "register" : "accept", fake_write::name(e)) << registro << e;
            }
    }

    void envioUnaVez()
    {
        QFETCH(bool, registro);
        QFETCH(FakeWriteScenario, escenario);
        Presentacion p;
        const QString ruta = registro ? "ventas/conciliacion/registrar-preliminar" : "ventas/conciliacion/aceptar";
        // What the service did shows in the phase it reports from then on.
        const QJsonObject hecho = registro ? QJsonObject{{"fase", "preliminar"}}
                                           : QJsonObject{{"fase", "aceptada"}, {"ticket", "T-ventas"}};
        // The last argument runs when the fake carries out the write, and moves the reported phase
        // on even if the answer gets lost. It holds p by reference, so later phase reads see the
        // change, and its own copy of hecho.
        p.fake.onCreate("POST", kRaiz + ruta, escenario, R"({"operacion":"x"})", QStringLiteral("Periodo cerrado en SUNAT"),
                        [&p, hecho] { p.fase["ventas"] = hecho; });
        QVERIFY(p.cargar());
        QVERIFY(p.correr(p.ctrl->ejecutarCompletarSeleccion({false})));
        // The central rule: one POST for the step, whether its answer arrived, was lost or was a
        // refusal.
        QCOMPARE(p.cuantos("POST", ruta), 1);
        // Scenarios that store nothing are refusals. The outcome is known, so the book is not
        // locked and may be tried again.
        if (!fake_write::stores(escenario)) {
            // A refusal in a 200: the book's error line, offered again.
            QCOMPARE(p.avisosDe(SirePresentacionAviso::error),
                     QStringList{QStringLiteral("ventas: Periodo cerrado en SUNAT")});
            QCOMPARE(*p.ctrl->lineaLibroEn(false), QStringLiteral("Periodo cerrado en SUNAT"));
            QVERIFY(p.ctrl->puedeCompletarEn(false));
            QVERIFY(!p.ctrl->bloqueadoEn(false));
            return;
        }
        // The lost answer was looked for in the phase, found done, and the run went on.
        QCOMPARE(p.ctrl->faseSireEn(false), QStringLiteral("preliminar"));
        QCOMPARE(p.avisosDe(SirePresentacionAviso::exito), QStringList{QStringLiteral("Preliminar listo en ventas. Continúa con Generar.")});
        QVERIFY(!p.ctrl->lineaLibroEn(false));
        // In the accept rows this shows that the run went on to register by itself; in the
        // register rows it repeats the check that the step went out once.
        QCOMPARE(p.cuantos("POST", "ventas/conciliacion/registrar-preliminar"), 1);
    }

    void envioPerdidoSinConfirmar_data()
    {
        QTest::addColumn<bool>("registro");
        QTest::addColumn<FakeWriteScenario>("escenario");
        QTest::addColumn<bool>("lecturaFalla");
        // Two writes, five ways of losing the answer and two kinds of phase reading give 20 rows.
        for (bool registro : {false, true})
            for (FakeWriteScenario e : {FakeWriteScenario::dropAfterCreate, FakeWriteScenario::badGatewayAfterCreate,
                                        FakeWriteScenario::gatewayTimeoutAfterCreate,
                                        FakeWriteScenario::holdAfterCreate, FakeWriteScenario::notJsonAfterCreate})
                for (bool falla : {false, true})
                    QTest::addRow("%s, %s, phase %s", registro ? "register" : "accept", fake_write::name(e),
                                  falla ? "read fails" : "not done")
                        << registro << e << falla;
    }

    void envioPerdidoSinConfirmar()
    {
        QFETCH(bool, registro);
        QFETCH(FakeWriteScenario, escenario);
        QFETCH(bool, lecturaFalla);
        Presentacion p;
        const QString ruta = registro ? "ventas/conciliacion/registrar-preliminar" : "ventas/conciliacion/aceptar";
        // The handler below takes over the sales phase from p.fase, because its answer depends on
        // whether the POST has already gone out.
        int lecturas = 0;
        // The service lost it: the phase never shows the step; or, after the snapshot, it cannot be read.
        p.fake.on("GET", kRaiz + "ventas/fase", [&](const FakeRequest &) {
            ++lecturas;
            // Before the POST the phase reads "propuesta". After it, a lost accept still reads
            // "propuesta" and a lost register reads "aceptada", since the accept before it did
            // succeed. With lecturaFalla the reading after the POST is a 500 instead.
            const bool envioSalio = p.cuantos("POST", ruta) > 0;
            if (lecturaFalla && envioSalio)
                return FakeResponse::json(500, "{}");
            return FakeResponse::json(200, compacto(QJsonObject{{"fase", registro && envioSalio ? "aceptada" : "propuesta"}}));
        });
        p.fake.onCreate("POST", kRaiz + ruta, escenario, "{}", QString());
        QVERIFY(p.cargar());
        QVERIFY(p.correr(p.ctrl->ejecutarCompletarSeleccion({false})));
        QCOMPARE(p.cuantos("POST", ruta), 1);
        const QString linea = *p.ctrl->lineaLibroEn(false);
        // Whatever went wrong on the wire, the user's line must not show technical words such as
        // an exception name or a gateway status.
        QVERIFY2(!linea.contains("Exception") && !linea.contains("Gateway") && !linea.contains("502"), qPrintable(linea));
        QCOMPARE(p.avisosDe(SirePresentacionAviso::exito).size(), 0);
        QCOMPARE(p.avisosDe(SirePresentacionAviso::error), QStringList{QStringLiteral("ventas: ") + linea});
        // The phase could be read and does not show the step, so it is known not to have happened:
        // the line says so and the book stays open for another try.
        if (!lecturaFalla) {
            QCOMPARE(linea, issueNotIssuedText(palabrasVentas()));
            QVERIFY(!p.ctrl->bloqueadoEn(false));
            QVERIFY(p.ctrl->puedeCompletarEn(false));
            return;
        }
        // The phase could not be read either, so the step may or may not have been done. The book
        // is locked, because sending again could do it twice.
        QCOMPARE(linea, issueUnknownText(palabrasVentas()));
        QVERIFY(linea.startsWith(kLineaPerdidaVentas));
        QVERIFY(p.ctrl->bloqueadoEn(false));
        QVERIFY(!p.ctrl->puedeCompletarEn(false));
        // Pressing again sends nothing while the book is locked.
        QVERIFY(p.correr(p.ctrl->ejecutarCompletarSeleccion({false})));
        QCOMPARE(p.cuantos("POST", ruta), 1);
        // "Comprobar de nuevo": the phase now shows the step done; the book opens and the run
        // goes on from there without sending it again.
        p.fake.on("GET", kRaiz + "ventas/fase",
                  FakeResponse::json(200, compacto(registro ? QJsonObject{{"fase", "preliminar"}}
                                                            : QJsonObject{{"fase", "aceptada"}, {"ticket", "T-ventas"}})));
        // Checking only reads the phase. Finding the step done clears both the lock and the error
        // line.
        QVERIFY(p.correr(p.ctrl->comprobarDeNuevo(false)));
        QVERIFY(!p.ctrl->bloqueadoEn(false));
        QVERIFY(!p.ctrl->lineaLibroEn(false));
        // After a lost accept the register step is still to come, so a new run is needed; after a
        // lost register the check alone already leaves the book at "preliminar".
        if (!registro) {
            QVERIFY(p.ctrl->puedeCompletarEn(false));
            QVERIFY(p.correr(p.ctrl->ejecutarCompletarSeleccion({false})));
            // Still 1 after the second run: the recovered accept is taken as done.
            QCOMPARE(p.cuantos("POST", ruta), 1);
            QCOMPARE(p.cuantos("POST", "ventas/conciliacion/registrar-preliminar"), 1);
        }
        QCOMPARE(p.ctrl->faseSireEn(false), QStringLiteral("preliminar"));
    }

    void refrescoAbreUnLibroBloqueadoCuyoPasoSeHizo()
    {
        Presentacion p;
        p.fake.on("POST", kRaiz + "ventas/conciliacion/aceptar", FakeResponse::drop());
        // The phase can be read before the accept is sent and fails afterwards, so the outcome
        // stays unknown and the book locks.
        p.fake.on("GET", kRaiz + "ventas/fase", [&p](const FakeRequest &) {
            if (p.cuantos("POST", "ventas/conciliacion/aceptar") > 0)
                return FakeResponse::json(503, "");
            return FakeResponse::json(200, R"({"fase":"propuesta"})");
        });
        QVERIFY(p.cargar());
        QVERIFY(p.correr(p.ctrl->ejecutarCompletarSeleccion({false})));
        QVERIFY(p.ctrl->bloqueadoEn(false));
        // "aceptada_en_proceso" is past "propuesta", which proves the accept was done. An ordinary
        // refresh is then enough to unlock the book, without comprobarDeNuevo, and it can be
        // completed from there.
        p.fake.on("GET", kRaiz + "ventas/fase", FakeResponse::json(200, R"({"fase":"aceptada_en_proceso"})"));
        QVERIFY(p.correr(p.ctrl->refrescarFasesSunat()));
        QVERIFY(!p.ctrl->bloqueadoEn(false));
        QVERIFY(p.ctrl->puedeCompletarEn(false));
    }

    void cerrarDuranteLaCorridaNoAvisa()
    {
        Presentacion p;
        // Holding the accept answer keeps the run suspended in the middle of the first book while
        // the controller is destroyed.
        p.fake.on("POST", kRaiz + "ventas/conciliacion/aceptar",
                  FakeResponse::json(200, R"({"operacion":"aceptar","ticket_id":"T-ventas"})").heldBack());
        QVERIFY(p.cargar());
        auto w = startWatched(p.ctrl->ejecutarCompletarSeleccion({false, true}));
        QTRY_COMPARE(p.fake.heldCount(), 1);
        // The controller goes away before the answer is released, so the run resumes without it.
        // It still has to finish, raise no notice and not begin the purchases book.
        p.ctrl.reset();
        p.fake.releaseHeld();
        QVERIFY(runEventsUntilDoneOrWaiting(p.time, [&] { return w->done; }));
        QVERIFY(p.avisos.isEmpty());
        QCOMPARE(p.cuantos("POST", "compras/conciliacion/aceptar"), 0);
    }

    void esErrorTicketEnProceso_data()
    {
        // The rows cover upper case and the spelling with and without the accent. "ticket" alone
        // is not enough: it has to come with "proceso" to count as still working.
        QTest::addColumn<QString>("texto");
        QTest::addColumn<bool>("enProceso");
        QTest::newRow("aún procesa") << "SUNAT AÚN PROCESA el pedido" << true;
        QTest::newRow("aun procesa") << "aun procesa" << true;
        QTest::newRow("en unos minutos") << "Reintente en unos minutos" << true;
        QTest::newRow("ticket and proceso") << "El ticket sigue en proceso" << true;
        QTest::newRow("ticket alone") << "Ticket inválido" << false;
        QTest::newRow("other") << "Periodo no habilitado" << false;
    }

    void esErrorTicketEnProceso()
    {
        QFETCH(QString, texto);
        QFETCH(bool, enProceso);
        // The leading :: is needed because this test slot has the same name and would otherwise
        // hide the free function.
        QCOMPARE(::esErrorTicketEnProceso(texto), enProceso);
    }
};

KORVAN_TEST_MAIN(TstSirePresentacionController)

} // namespace tst_sire_presentacion_controller
#include "tst_sire_presentacion_controller.moc"
