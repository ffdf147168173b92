/*
 * Checks the SIRE panel and the FV621 filling guide by scripting the tax service's phase for each
 * book and reading back texts, buttons and request counts. Each panel test fills the phases first,
 * loads the controller and only then builds the panel on it, so the controller outlives the panel.
 * Time comes from the fixture's clock, which lets the 20 s follow-up be stepped exactly without
 * real waiting. The guide test needs no service: it feeds accounting figures straight into the
 * widget.
 */
#include "declaraciones_fixture.h"

#include "features/modules/declaraciones/ui/guia_llenado_sunat.h"
#include "features/modules/declaraciones/ui/sire_presentacion_panel.h"

#include "theme_test_support.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include "test_main.h"

namespace tst_sire_presentacion_panel {

using namespace declaraciones_test;
using namespace test_support;

namespace {

// One follow-up reads both books, so it adds two here. The tests compare against an earlier total
// rather than an absolute number, because loading the controller may already have made reads.
int lecturasFase(const Presentacion &p)
{
    return p.cuantos("GET", "ventas/fase") + p.cuantos("GET", "compras/fase");
}

// Sales agree at 10000, but purchases differ (5000 against 5200) and so does the credit (900
// against 936), which gives the guide something to warn about. Box 894 has no SUNAT value and a
// fraction of a cent, so the drawing also meets a missing figure and a rounding case.
QJsonObject datosContables()
{
    const QJsonObject igv{{"sunat_ventas_disponible", true}, {"ventas_gravadas", 10000}, {"ventas_gravadas_sunat", 10000},
                          {"igv_debito", 1800.5}, {"igv_debito_sunat", 1800.3}, {"sunat_compras_disponible", true},
                          {"compras_gravadas", 5000}, {"compras_gravadas_sunat", 5200}, {"igv_credito", 900},
                          {"igv_credito_sunat", 936}};
    const QJsonArray casillas{QJsonObject{{"casilla", "301"}, {"valor_local", 10000}, {"valor_sunat", 10000}},
                              QJsonObject{{"casilla", "894"}, {"valor_local", 0.015}},
                              QJsonObject{{"casilla", "312"}, {"valor_local", 150}, {"valor_sunat", 150}}};
    return QJsonObject{{"casillas", casillas}, {"resumen_igv", igv}};
}

} // namespace

class TstSirePresentacionPanel : public QObject
{
    Q_OBJECT

private slots:
    // QtTest runs this before each test function, so a theme left behind by the snapshots of one
    // test does not carry into the next.
    void init() { useTheme(false); }

    void seguimientoCadaVeinteSegundosYNingunoTrasCerrar()
    {
        Presentacion p;
        // The books are in different phases on purpose: purchases are already generated, but sales
        // are still preliminary, so the follow-up has to go on.
        p.fase["ventas"] = QJsonObject{{"fase", "preliminar"}, {"des_estado_sunat", "Registrado"}};
        p.fase["compras"] = QJsonObject{{"fase", "generado"}};
        QVERIFY(p.cargar());
        // Held by pointer so that the test can destroy the panel while the controller and the
        // clock are still alive, and then look for leftover timers.
        auto panel = std::make_unique<SirePresentacionPanel>(*p.ctrl, SirePanelModo::generar);
        panel->setOnAbrirPortal([] {});
        panel->resize(700, 500);
        panel->show();
        // Taken before the event loop runs, so the panel's own first read falls after this mark
        // and counts as the first +2.
        const int antes = lecturasFase(p);
        // Once right after the first frame, then 20 s after each re-read ends.
        QVERIFY(runEventsUntilDoneOrWaiting(p.time, [&] { return panel->seguimientoPendiente(); }));
        QCOMPARE(lecturasFase(p), antes + 2);
        QCOMPARE(panel->textoPaso()->text(),
                 QStringLiteral("Preliminar listo. SUNAT aún figura como Registrado. Generado se pinta al pasar a Presentado."));
        QVERIFY(panel->botonPortal()->isVisible());
        // Stops one second short of the interval to prove that nothing is read early; the next
        // second reaches 20 s and brings the total to +4.
        p.time.advance(19s);
        QCOMPARE(lecturasFase(p), antes + 2);
        p.time.advance(1s);
        QVERIFY(runEventsUntilDoneOrWaiting(p.time, [&] { return panel->seguimientoPendiente(); }));
        QCOMPARE(lecturasFase(p), antes + 4);
        QCOMPARE(p.time.timers.armedCount(), 1);
        saveSnapshotsInThemes(panel.get(), "sire_panel_generar_espera", {390, 700, 1280}, 420);
        // A change of the controller does not add a second follow-up.
        p.ctrl->setIncluyeCompras(true);
        QCOMPARE(p.time.timers.armedCount(), 1);
        panel.reset();
        QCOMPARE(p.time.timers.armedCount(), 0);
        // Three full intervals pass without the panel. A timer or callback that outlived it would
        // show up as extra reads.
        p.time.advance(60s);
        QCOMPARE(lecturasFase(p), antes + 4);
    }

    void generadoTerminaElSeguimiento()
    {
        Presentacion p;
        p.fase["ventas"] = QJsonObject{{"fase", "generado"}};
        p.fase["compras"] = QJsonObject{{"fase", "generado"}};
        QVERIFY(p.cargar());
        SirePresentacionPanel panel(*p.ctrl, SirePanelModo::generar);
        panel.setOnAbrirPortal([] {});
        panel.resize(700, 400);
        panel.show();
        // Lets the first frame and its queued events run; without this the check below would pass
        // simply because nothing had started yet.
        QTest::qWait(20);
        QVERIFY(!panel.seguimientoPendiente());
        QCOMPARE(panel.textoPaso()->text(), QStringLiteral("El registro SIRE ya está generado en SUNAT."));
        QVERIFY(!panel.botonPortal()->isVisible());
        saveSnapshotsInThemes(&panel, "sire_panel_generado", {390, 700, 1280}, 360);
    }

    void completarNombraLosLibrosListos()
    {
        Presentacion p;
        // Sales get no phase of their own here, so only purchases count as ready. The list below
        // is in the order sales, purchases.
        p.fase["compras"] = QJsonObject{{"fase", "aceptada"}};
        QVERIFY(p.cargar());
        SirePresentacionPanel panel(*p.ctrl, SirePanelModo::completar);
        panel.setDatos(QJsonObject{});
        panel.resize(700, 700);
        panel.show();
        QCOMPARE(panel.librosListos(), (QList<bool>{false, true}));
        QCOMPARE(panel.botonCompletar()->text(), QStringLiteral("Aceptar SIRE"));
        QCOMPARE(panel.botonCompletar()->toolTip(),
                 QStringLiteral("Se aceptará o reemplazará la propuesta de ventas y compras, se esperará el ticket y se "
                                "registrará el preliminar."));
        // Leaving sales out removes the one book that still needed accepting, so the button's
        // action moves on to registering the preliminary. The text is read with no event loop in
        // between, so it must change within this call.
        p.ctrl->setIncluyeVentas(false);
        QCOMPARE(panel.botonCompletar()->text(), QStringLiteral("Registrar preliminar"));
        QCOMPARE(panel.botonCompletar()->toolTip(),
                 QStringLiteral("Se consultará el ticket de compras y se registrará el preliminar en SUNAT."));
        // The last chosen book's switch cannot be turned off.
        QVERIFY(panel.guia()->interruptor(true) && !panel.guia()->interruptor(true)->isEnabled());
        saveSnapshotsInThemes(&panel, "sire_panel_completar", {390, 700, 1280}, 700);
    }

    void guiaConColumnaSunat()
    {
        GuiaLlenadoSunat guia;
        guia.setDatos(datosContables());
        guia.resize(700, 900);
        guia.show();
        QVERIFY(guia.guia().alerta);
        QVERIFY(guia.botonAlerta());
        QCOMPARE(guia.botonAlerta()->toolTip(), QStringLiteral("Ver diferencias con SUNAT"));
        saveSnapshotsInThemes(&guia, "guia_fv621", {390, 700, 1280}, 900);
        QTest::mouseClick(guia.botonAlerta(), Qt::LeftButton);
        // The button is fetched again at each try and checked for null, so the test holds even if
        // the click makes the guide rebuild it.
        QTRY_VERIFY(guia.mostrarSunat() && guia.botonAlerta()
                    && guia.botonAlerta()->toolTip() == QStringLiteral("Ocultar columna SUNAT"));
        // The column survives new data.
        guia.setDatos(datosContables());
        QVERIFY(guia.mostrarSunat());
        saveSnapshotsInThemes(&guia, "guia_fv621_columna_sunat", {390, 700, 1280}, 900);
    }
};

KORVAN_UI_TEST_MAIN(TstSirePresentacionPanel)

} // namespace tst_sire_presentacion_panel

#include "tst_sire_presentacion_panel.moc"
