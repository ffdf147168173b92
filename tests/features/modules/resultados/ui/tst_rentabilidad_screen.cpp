/*
 * Drives the ResultadosRentabilidadScreen against a FakeService and checks both which state it
 * shows and what its content holds. A test builds the Login fixture, registers its own answers,
 * calls derechos where the case needs it and only then creates the screen from the fixture's
 * fuentes. Loading runs on the event loop, so the tests wait with the QTRY macros before they read
 * figures or widgets. One test walks the states by data rows; the other follows a table row
 * through opening, closing and opening again.
 */
#include "features/modules/resultados/ui/resultados_rentabilidad_contenido.h"
#include "features/modules/resultados/ui/resultados_rentabilidad_screen.h"
#include "rentabilidad_login_fixture.h"
#include "theme_test_support.h"

#include "widgets/elided_combo_box.h"

#include <QComboBox>
#include <QLabel>
#include <QStackedWidget>
#include <QTest>
#include "test_main.h"

namespace tst_rentabilidad_screen {

using namespace test_support;
using namespace rentabilidad_fixture;

class TstRentabilidadScreen : public QObject
{
    Q_OBJECT
private slots:
    void cuatroEstados_data();
    void cuatroEstados();
    void contenido();
};

void TstRentabilidadScreen::cuatroEstados_data()
{
    QTest::addColumn<int>("serviciosStatus");
    QTest::addColumn<bool>("derechos");
    QTest::addColumn<bool>("sinServicios");
    QTest::addColumn<bool>("resumenCaido");
    QTest::addColumn<int>("estado");
    // The only row that never calls derechos: the services answer 200, yet the screen has to stay
    // waiting.
    QTest::newRow("esperando") << 200 << false << false << false << int(RentabilidadFiguras::Estado::Esperando);
    QTest::newRow("error") << 500 << true << false << false << int(RentabilidadFiguras::Estado::Error);
    // The summary request fails here while the services load, so one missing source must not push
    // the screen into the error state.
    QTest::newRow("contenido") << 200 << true << false << true << int(RentabilidadFiguras::Estado::Contenido);
    QTest::newRow("vacio") << 200 << true << true << false << int(RentabilidadFiguras::Estado::Vacio);
}

// Each state as the screen draws it; the content with the note of a missing source.
void TstRentabilidadScreen::cuatroEstados()
{
    QFETCH(int, serviciosStatus);
    QFETCH(bool, derechos);
    QFETCH(bool, sinServicios);
    QFETCH(bool, resumenCaido);
    QFETCH(int, estado);
    FakeService fake;
    QByteArray cuerpo = sinServicios ? QByteArray(R"({"items": []})") : serviciosJson();
    if (serviciosStatus >= 400)
        cuerpo = R"({"detail": "Servicio no disponible"})";
    Login l(fake, serviciosStatus, cuerpo);
    if (sinServicios)
        fake.on("GET", kResumen, FakeResponse::json(200, R"({"pool_administrativo": 0, "ejecutoras": []})"));
    if (resumenCaido)
        fake.on("GET", kResumen, FakeResponse::json(500, "{}"));
    if (derechos)
        l.derechos("{}");
    ResultadosRentabilidadScreen s(l.fuentes(), nullptr);
    s.resize(1280, 800);
    s.show();
    QTRY_COMPARE_WITH_TIMEOUT(int(s.figuras().estado), estado, 10000);
    // A second look after 200 ms catches a state that was reached only in passing, which the wait
    // above would accept.
    QTest::qWait(200);
    QCOMPARE(int(s.figuras().estado), estado);
    // The enum value doubles as the page index, so the pages of the stack must keep the order of
    // Estado.
    QCOMPARE(s.estados()->currentIndex(), estado);
    if (estado == int(RentabilidadFiguras::Estado::Contenido)) {
        QVERIFY(s.nota()->isVisibleTo(&s));
        QVERIFY(s.nota()->text().contains(QStringLiteral("No se pudo cargar")));
        QCOMPARE(s.selectorEjecutora()->count(), 3); // "Todas las ejecutoras" and units 3 and 4
    }
    // Only the end is compared: the detail sent by the service has to close the message, whatever
    // text comes before it.
    if (estado == int(RentabilidadFiguras::Estado::Error))
        QVERIFY(s.errorTexto()->text().endsWith(QStringLiteral("Servicio no disponible")));
    saveSnapshotsInThemes(&s, QStringLiteral("rentabilidad_") + QString::fromLatin1(QTest::currentDataTag()));
}

// The sections of the content: the net profit is the gross less the charges
// shown, the table most recent first with its totals, and a row that opens
// loads its lines from the service.
void TstRentabilidadScreen::contenido()
{
    FakeService fake;
    Login l(fake);
    fake.on("GET", QStringLiteral("/api/auth/servicios/12/gastos-recurrentes"),
            FakeResponse::json(200, R"({"items": [{"id_economico": 3, "descripcion": "Peaje", "monto": 25}]})"));
    l.derechos("{}");
    ResultadosRentabilidadScreen s(l.fuentes(), nullptr);
    s.resize(1280, 900);
    s.show();
    QTRY_COMPARE_WITH_TIMEOUT(int(s.figuras().estado), int(RentabilidadFiguras::Estado::Contenido), 10000);
    QTest::qWait(200);
    RentabilidadContenido *c = s.secciones();
    const RentabilidadViajeResult &resumen = *s.figuras().resumen;
    QCOMPARE(c->figuras().utilidadNeta, resumen.utilidadBruta - c->figuras().cargas.total);
    TablaOperativa *tabla = c->tabla();
    QCOMPARE(tabla->items().size(), 2);
    QCOMPARE(tabla->items().first().servicio.idServicio, 12); // 9 May before 4 May
    QVERIFY(c->totalCard());
    // Taken while the row is closed, to check below that the table itself grows by more than 100
    // px for the open body.
    const int alto = tabla->height();
    QTest::mouseClick(tabla->viewport(), Qt::LeftButton, {}, tabla->cabecera(0).center());
    QCOMPARE(tabla->expandidos(), QSet<int>{0});
    QVERIFY(tabla->cuerpo(0));
    QTRY_VERIFY(!tabla->cuerpo(0)->lineas()->cargando());
    QCOMPARE(tabla->cuerpo(0)->lineas()->lineas().first().label, QStringLiteral("Peaje"));
    QTRY_VERIFY(tabla->height() > alto + 100);
    saveSnapshotsInThemes(&s, QStringLiteral("rentabilidad_secciones"), {390, 700, 1280}, 2400);
    // Closing it drops the body; opening again loads again.
    QTest::mouseClick(tabla->viewport(), Qt::LeftButton, {}, tabla->cabecera(0).center());
    QVERIFY(!tabla->cuerpo(0));
    QTest::mouseClick(tabla->viewport(), Qt::LeftButton, {}, tabla->cabecera(0).center());
    QTRY_VERIFY(!tabla->cuerpo(0)->lineas()->cargando());
    // One request per opening: the lines are not kept once the body is dropped.
    QCOMPARE(fake.requestsTo("GET", QStringLiteral("/api/auth/servicios/12/gastos-recurrentes")).size(), 2);
}

KORVAN_UI_TEST_MAIN(TstRentabilidadScreen)

} // namespace tst_rentabilidad_screen

#include "tst_rentabilidad_screen.moc"
