/*
 * Drives the real renta screen, its repositories and its dialog against a fake HTTP service and
 * checks what the widgets show. A case builds a Banco, registers the answers it needs, creates the
 * screen with pantalla() and waits on cargado() before it reads any widget. The dialog cases start
 * abrirClasificarGenericas() as a detached task and find the open panel with rutaAbierta().
 * Answers that are held back freeze a request halfway, so the state in between can be checked
 * before releaseHeld() lets it finish. The chosen month lives in the period store, which is filled
 * before the screen exists.
 */
#include "core/async/async.h"
#include "features/general/ui/modal_panel_route.h"
#include "features/modules/contabilidad/repositories/contabilidad_repository.h"
#include "features/modules/contabilidad/ui/renta_ejercicio_screen.h"
#include "features/modules/contabilidad/ui/renta_genericas_casilla_modal.h"
#include "features/modules/contabilidad/ui/renta_piezas.h"
#include "features/modules/finanzas/finanzas_periodo_store.h"
#include "features/modules/personal/repositories/personal_repository.h"
#include "widgets/korvan_panels.h"

#include "fake_service.h"
#include "task_runner.h"
#include "theme_test_support.h"

#include <QApplication>
#include <QJsonDocument>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include "test_main.h"

namespace tst_renta_ejercicio_screen {

using namespace test_support;
using namespace std::chrono_literals;

namespace {

const QString kRenta = QStringLiteral("/api/auth/contabilidad/renta-ejercicio");
const QString kGenericas = QStringLiteral("/api/auth/contabilidad/renta-ejercicio/genericas-casilla");
const QString kPersonal = QStringLiteral("/api/auth/personal/compensacion/renta");

// The single month record is 202503, so March 2025 can be shown as a month, while any other month
// finds no record. The year's figures agree with each other: 3500 of tax less 2100 of advances
// leaves 1400. The three validaciones are what mesYAnio counts.
const QByteArray kAnswer = R"J({
 "meses":[{"periodo":"202503","base_imponible":48250.5,"pago_cuenta":723.76,"impuesto_renta_mes":1180,
           "impuesto_renta_pagado":723.76,"compras_libro_total":21400}],
 "gastos_deducibles":{"total":30000,"cargas_laborales":{"detalle_meses":[{"periodo":"202503","total":6400}]}},
 "impuesto_anual_ytd":3500,"adelantos_acumulados_ytd":2100,"saldo_regularizar":1400,
 "validaciones":["Sustento fiscal de compras: 62% (S/ 1,250.50 de S/ 2,000.00)","4 pagos sin cierre fiscal",
                 "Aún no hay conciliación de ventas"]})J";

// One generic for each of "462", "473" and "excluido", so each box has exactly one entry. The last
// two leave out cantidad_rubros.
const QByteArray kGenericasLista = R"({"items":[
  {"generica":"Combustible y lubricantes","generica_key":"a","ids_economico":[1,2],"casilla_actual":"462","cantidad_rubros":2},
  {"generica":"Útiles de oficina","generica_key":"b","ids_economico":[3],"casilla_actual":"473"},
  {"generica":"Peajes","generica_key":"c","ids_economico":[4],"casilla_actual":"excluido"}]})";

// Owns all that the screen borrows by reference or pointer. A Banco must therefore be declared
// before the screen in a case, so that the screen is destroyed first.
struct Banco
{
    // The default of 3 s stays under the 8 s that the waits allow, so a request that runs out of
    // time still ends inside the wait. Cases that provoke a timeout pass a shorter value.
    explicit Banco(std::chrono::milliseconds plazo = 3s)
    {
        // The coroutine finishes without suspending, so no login traffic reaches the fake service
        // and the request counts stay exact.
        TokenProvider token = []() -> QCoro::Task<QString> { co_return QStringLiteral("tok"); };
        OrgIdProvider org = [] { return QStringLiteral("12"); };
        ContabilidadPlazos plazos;
        plazos.general = plazo;
        contabilidad = std::make_unique<ContabilidadRepository>(std::make_unique<ContabilidadApi>(fake.baseUrl(), token, org, plazos));
        personalApi = std::make_unique<PersonalApi>(fake.baseUrl(), token, org);
        personal = std::make_unique<PersonalRepository>(*personalApi);
        // Good answers for the two secondary paths, so that a case only has to register the renta
        // one. Registering the same path again replaces the answer, which personalFallido relies
        // on. Here 6400 plus 1200 gives the impact of -7600.
        fake.on("GET", kPersonal, FakeResponse::json(200, R"({"total_planilla_comprometido":6400,"total_deducible_rh":1200,"total_impacto_utilidad_neta":-7600})"));
        fake.on("GET", kGenericas, FakeResponse::json(200, kGenericasLista));
        // Set before the screen is built, so its first load already asks for March 2025. The key
        // has to be the scope that the screen's state reads, or the choice would not reach it.
        periodos.setMesPara(QStringLiteral("stag_renta_ejercicio"), QStringLiteral("2025-03"));
    }
    // Shows the screen as well as building it: isVisible() is false for a child whose window is
    // not shown, so every visibility check depends on show(). The fixed size keeps the layout the
    // same between cases.
    std::unique_ptr<RentaEjercicioScreen> pantalla()
    {
        auto s = std::make_unique<RentaEjercicioScreen>(*contabilidad, *personal, &periodos, nullptr);
        s->resize(1280, 1000);
        s->show();
        return s;
    }

    // Members are destroyed in reverse order: the repositories and the API go first, the store and
    // the service they talk to last. personalApi must stay above personal, which is built on a
    // reference to it.
    FakeService fake;
    FinanzasPeriodoStore periodos;
    std::unique_ptr<ContabilidadRepository> contabilidad;
    std::unique_ptr<PersonalApi> personalApi;
    std::unique_ptr<PersonalRepository> personal;
};

// The flag alone is not enough, since it is also down before a first load begins. An error counts
// as finished too, so a failing load ends the wait and the next check reports it. After a first
// answer this is true at once, so waits for a reload also need a request count or the banner.
bool cargado(RentaEjercicioScreen &s)
{
    return !s.state().cargando() && (s.state().renta() || s.state().error());
}

// Looks for the route both as a window of its own and as a child of one. Hidden routes are
// skipped, so one that has closed but still exists counts as gone. Null means no dialog is open,
// which the cases wait for after closing.
ModalPanelRoute *rutaAbierta()
{
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (auto *r = qobject_cast<ModalPanelRoute *>(w); r && r->isVisible())
            return r;
        if (auto *r = w->findChild<ModalPanelRoute *>(); r && r->isVisible())
            return r;
    }
    return nullptr;
}

} // namespace

class TstRentaEjercicioScreen : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test calls this before each test function and each data row, so a case starts in the same
    // theme whatever the snapshots before it switched to.
    void init() { useTheme(false); }

    void mesYAnio()
    {
        Banco b;
        b.fake.on("GET", kRenta, FakeResponse::json(200, kAnswer));
        auto s = b.pantalla();
        QTRY_VERIFY_WITH_TIMEOUT(cargado(*s), 8000);
        QVERIFY(s->contenido()->isVisible());
        QVERIFY(!s->errorBanner()->isVisible());
        QVERIFY(s->hero()->isVisible());
        QVERIFY(!s->hero()->sinDatos());
        // March has a record in kAnswer, so the flow shows the month alone and carries no
        // closed-year badge.
        QCOMPARE(s->seccionMes()->subtitulo(), QStringLiteral("Marzo 2025"));
        QCOMPARE(s->seccionFlujo()->titulo(), QStringLiteral("SOLO EL MES"));
        QVERIFY(!s->seccionFlujo()->badge());
        QCOMPARE(s->validaciones()->cuantas(), 3);
        QVERIFY(s->personal()->isVisible());
        QVERIFY(s->hero()->franjaPagado()->isVisible());
        QVERIFY(s->hero()->metricaGastos()->isVisible());
        saveSnapshotsInThemes(s.get(), QStringLiteral("renta_mes"));

        // The whole year: no hero, the accumulated flow, month 12 asked.
        s->state().aplicarPeriodo(QStringLiteral("2025-00"));
        // Both halves are needed. The count reaches 2 as soon as the service gets the request,
        // before its answer is applied, while cargado() is still true from the first answer until
        // the reload starts.
        QTRY_VERIFY_WITH_TIMEOUT(b.fake.requestsTo("GET", kRenta).size() == 2 && cargado(*s), 8000);
        QCOMPARE(b.fake.requestsTo("GET", kRenta).last().query, QStringLiteral("anio=2025&mes_hasta=12"));
        QVERIFY(!s->hero()->isVisible());
        QCOMPARE(s->seccionFlujo()->titulo(), QStringLiteral("ACUMULADO DEL AÑO"));
        QCOMPARE(s->seccionFlujo()->subtitulo(), QStringLiteral("Enero – Diciembre 2025"));
        // A missing badge becomes an empty string here, so it fails the comparison instead of
        // reading an empty optional.
        QCOMPARE(s->seccionFlujo()->badge().value_or(QString()), QStringLiteral("Año cerrado"));
        saveSnapshotsInThemes(s.get(), QStringLiteral("renta_anio"));
    }

    // An empty object is still an answer: the load ends without error and the hero stays, with its
    // no-data label. Without a record for March the flow falls back to the accumulated view, whose
    // title for a month between January and December is the "to date" one.
    void respuestaVacia()
    {
        Banco b;
        b.fake.on("GET", kRenta, FakeResponse::json(200, "{}"));
        auto s = b.pantalla();
        QTRY_VERIFY_WITH_TIMEOUT(cargado(*s), 8000);
        QVERIFY(s->hero()->sinDatos());
        QCOMPARE(s->hero()->findChild<QLabel *>("RentaHeroSinDatos")->text(), QStringLiteral("Sin datos para Marzo 2025."));
        QCOMPARE(s->seccionFlujo()->titulo(), QStringLiteral("ACUMULADO A LA FECHA"));
        QVERIFY(!s->validaciones()->isVisible());
    }

    // A failed reload and an answer held past its deadline keep the content
    // under the banner; a failed staff summary hides only its block.
    void falloConservaContenido_data()
    {
        QTest::addColumn<FakeResponse>("fallo");
        QTest::newRow("refused") << FakeResponse::json(503, R"({"detail":"Servicio en mantenimiento"})");
        QTest::newRow("held past its deadline") << FakeResponse::never();
    }
    void falloConservaContenido()
    {
        QFETCH(FakeResponse, fallo);
        // At 500 ms the answer that never comes gives up long before the 8 s wait for the banner
        // ends.
        Banco b(500ms);
        // The list is served in order: the first load gets the good answer and the reload for
        // April gets the failure.
        b.fake.on("GET", kRenta, QList<FakeResponse>{FakeResponse::json(200, kAnswer), fallo});
        auto s = b.pantalla();
        QTRY_VERIFY_WITH_TIMEOUT(cargado(*s), 8000);
        s->state().aplicarPeriodo(QStringLiteral("2025-04"));
        // Waits for the banner and not for cargado(), which the first answer already satisfies.
        QTRY_VERIFY_WITH_TIMEOUT(s->errorBanner()->isVisible(), 8000);
        QVERIFY(s->contenido()->isVisible());
        QVERIFY(!s->barra()->isVisible());
        const QString t = s->errorTexto()->text();
        QVERIFY(!t.isEmpty());
        QVERIFY2(!t.contains(QLatin1String("Exception")) && !t.contains(QLatin1String("Timeout")), qPrintable(t));
        // The row's tag goes into the snapshot name with its spaces replaced, as in
        // renta_error_held_past_its_deadline, so the two rows do not overwrite each other.
        saveSnapshotsInThemes(s.get(), QStringLiteral("renta_error_") + QString::fromLatin1(QTest::currentDataTag()).replace(' ', '_'), {700});
    }

    void personalFallido()
    {
        Banco b;
        b.fake.on("GET", kRenta, FakeResponse::json(200, kAnswer));
        // Takes the place of the good answer that Banco registered. The failure must stay inside
        // its own block and not raise the screen's error banner.
        b.fake.on("GET", kPersonal, FakeResponse::json(500, "{}"));
        auto s = b.pantalla();
        QTRY_VERIFY_WITH_TIMEOUT(cargado(*s), 8000);
        QVERIFY(!s->personal()->isVisible());
        QVERIFY(s->hero()->isVisible());
        QVERIFY(!s->errorBanner()->isVisible());
    }

    // While saving: close, cancel and save disabled; Escape and a tap
    // outside do not close; the answer closes it and the screen reloads.
    void dialogoGuardando()
    {
        Banco b;
        b.fake.on("GET", kRenta, FakeResponse::json(200, kAnswer));
        // The service receives the PUT but keeps its answer until releaseHeld(), which holds the
        // dialog in its saving state for as long as the checks need.
        b.fake.on("PUT", kGenericas, FakeResponse::json(200, R"({"errores":[]})").heldBack());
        auto s = b.pantalla();
        QTRY_VERIFY_WITH_TIMEOUT(cargado(*s), 8000);
        // Detached because the test has to go on and use the dialog while this task is still
        // running.
        startDetached(s->abrirClasificarGenericas(), QStringLiteral("test"));
        QTRY_VERIFY_WITH_TIMEOUT(rutaAbierta() != nullptr, 8000);
        ModalPanelRoute *ruta = rutaAbierta();
        auto *modal = ruta->findChild<RentaGenericasCasillaModal *>();
        QVERIFY(modal);
        QCOMPARE(modal->form().enCasilla("excluido").size(), 1);
        // A tap outside the panel does nothing.
        QTest::mouseClick(ruta, Qt::LeftButton, {}, QPoint(2, 2));
        QVERIFY(ruta->isVisible());
        ruta->resize(1280, 1000);
        saveSnapshotsInThemes(ruta->panel(), QStringLiteral("renta_genericas"), {390, 560}, 720);
        // Created before the click, so the signal cannot be emitted before anyone listens. Once
        // wait() returns, the PUT is surely in flight and the saving state can be checked without
        // a race.
        QSignalSpy retenido(&b.fake, &FakeService::requestHeld);
        QTest::mouseClick(modal->guardarButton(), Qt::LeftButton);
        QVERIFY(retenido.wait(5000));
        QVERIFY(modal->form().guardando());
        QVERIFY(!modal->cerrarButton()->isEnabled());
        QVERIFY(!modal->cancelarButton()->isEnabled());
        QVERIFY(!modal->guardarButton()->isEnabled());
        QTest::keyClick(ruta, Qt::Key_Escape);
        QVERIFY(ruta->isVisible());
        b.fake.releaseHeld();
        QTRY_VERIFY_WITH_TIMEOUT(rutaAbierta() == nullptr, 8000);
        // The first load plus the reload after saving make two. Waiting for cargado() as well lets
        // the second answer land before the screen is destroyed.
        QTRY_VERIFY_WITH_TIMEOUT(b.fake.requestsTo("GET", kRenta).size() == 2 && cargado(*s), 8000);
        QCOMPARE(b.fake.requestsTo("PUT", kGenericas).size(), 1);
    }

    // An HTTP 200 whose errores list is not empty counts as not saved: the dialog stays open, its
    // buttons work again and the screen does not reload.
    void dialogoConErroresSigueAbierto()
    {
        Banco b;
        b.fake.on("GET", kRenta, FakeResponse::json(200, kAnswer));
        b.fake.on("PUT", kGenericas, FakeResponse::json(200, R"({"errores":["Genérica sin ids"]})"));
        auto s = b.pantalla();
        QTRY_VERIFY_WITH_TIMEOUT(cargado(*s), 8000);
        startDetached(s->abrirClasificarGenericas(), QStringLiteral("test"));
        QTRY_VERIFY_WITH_TIMEOUT(rutaAbierta() != nullptr, 8000);
        ModalPanelRoute *ruta = rutaAbierta();
        auto *modal = ruta->findChild<RentaGenericasCasillaModal *>();
        QTest::mouseClick(modal->guardarButton(), Qt::LeftButton);
        // guardando() is also false before the save begins, so the PUT count proves that it took
        // place.
        QTRY_VERIFY_WITH_TIMEOUT(b.fake.requestsTo("PUT", kGenericas).size() == 1 && !modal->form().guardando(), 8000);
        QVERIFY(ruta->isVisible());
        QVERIFY(modal->cancelarButton()->isEnabled());
        // Escape closes it when nothing is being saved.
        QTest::keyClick(ruta, Qt::Key_Escape);
        QTRY_VERIFY_WITH_TIMEOUT(rutaAbierta() == nullptr, 8000);
        // Still the single GET of the first load, since nothing was saved.
        QCOMPARE(b.fake.requestsTo("GET", kRenta).size(), 1);
    }

    // The generics arrive after the screen has gone: nothing opens.
    void pantallaIdaAntesDeLasGenericas()
    {
        Banco b;
        b.fake.on("GET", kRenta, FakeResponse::json(200, kAnswer));
        b.fake.on("GET", kGenericas, FakeResponse::json(200, kGenericasLista).heldBack());
        auto s = b.pantalla();
        QTRY_VERIFY_WITH_TIMEOUT(cargado(*s), 8000);
        QSignalSpy retenido(&b.fake, &FakeService::requestHeld);
        startDetached(s->abrirClasificarGenericas(), QStringLiteral("test"));
        QVERIFY(retenido.wait(5000));
        // Destroys the screen while its task is suspended on the held request. The repositories in
        // Banco live on, so the answer still has somewhere to arrive.
        s.reset();
        b.fake.releaseHeld();
        // Something that must not happen gives no signal to wait for, so the event loop simply
        // runs for a while to let the answer be delivered.
        QTest::qWait(200);
        QVERIFY(rutaAbierta() == nullptr);
    }
};

KORVAN_UI_TEST_MAIN(TstRentaEjercicioScreen)

} // namespace tst_renta_ejercicio_screen

#include "tst_renta_ejercicio_screen.moc"
