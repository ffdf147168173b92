/*
 * Drives the tax screen and its sheet of pending services against faked HTTP answers and checks
 * the texts, amounts and states they show. A test sets its answers on a Banco, then builds a
 * Pantalla, which shows the screen and waits for the first load; an answer set later would miss
 * that load. The tests then read the widgets, turn the flip card by setting its animation's time,
 * and compare the sheet with the controller behind it. The last test builds the sheet by itself,
 * with no screen or service.
 */
#include "impuestos_fixture.h"

#include "features/modules/impuestos/ui/flippable_tax_card.h"
#include "features/modules/impuestos/ui/impuestos_cards.h"
#include "features/modules/impuestos/ui/impuestos_pendientes_sheet.h"
#include "features/modules/impuestos/ui/impuestos_screen.h"
#include "features/modules/impuestos/ui/impuestos_ui_parts.h"
#include "widgets/module_sheets.h"

#include "snapshot.h"
#include "theme_test_support.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QTest>
#include <QToolButton>
#include <QVariantAnimation>
#include "test_main.h"

namespace tst_impuestos_screen {

using namespace impuestos_test;
using namespace test_support;

namespace {

// Reads a label by object name anywhere below raiz. A label that is not there gives "<sin name>"
// and no null access, so the failed comparison names the missing label.
QString texto(QWidget *raiz, const char *nombre)
{
    auto *l = raiz->findChild<QLabel *>(QString::fromLatin1(nombre));
    return l ? l->text() : QStringLiteral("<sin %1>").arg(QString::fromLatin1(nombre));
}

// The screen shown at a desktop width, its first load done.
struct Pantalla
{
    // The screen gets references and pointers into the Banco, so a test declares the Banco first
    // and the Pantalla after it: locals are destroyed in reverse, and the screen goes before what
    // it uses.
    explicit Pantalla(Banco &b)
    {
        screen = std::make_unique<ImpuestosScreen>(*b.contabilidad, *b.facturacion, &b.periodos, nullptr);
        screen->resize(1280, 900);
        screen->show();
        // The wait turns the event loop until the controller stops loading. A failed load ends it
        // too, which is why the error tests can use the same helper.
        QTRY_VERIFY_WITH_TIMEOUT(!screen->controller().cargando(), 20000);
    }
    std::unique_ptr<ImpuestosScreen> screen;
};

} // namespace

class TstImpuestosScreen : public QObject
{
    Q_OBJECT

private slots:
    // QTest runs init() before each test function and each data row, so they all start from the
    // same theme whatever a snapshot did before.
    void init() { useTheme(false); }
    // The net is debit less credit less detraction, with a debit of 180 + 36 = 216. Credit 90
    // gives 216 - 90 - 40 = 86, and credit 200 gives -24, shown as 24.00 beside "A FAVOR". The
    // coverage is credit plus detraction over debit, (90 + 40) / 216 = 60 %, and stops at 100 %
    // though 240 / 216 would be 111 %.
    void heroPorPagarYAFavor_data()
    {
        QTest::addColumn<double>("credito");
        QTest::addColumn<QString>("badge");
        QTest::addColumn<QString>("neto");
        QTest::addColumn<QString>("cobertura");
        QTest::addColumn<QString>("foto");
        // Debit 180 + 36 projected, detraction 40.
        QTest::newRow("por pagar") << 90.0 << "POR PAGAR" << "S/ 86.00" << "60%" << "igv_por_pagar";
        // The boundary: 216 - 176 - 40 is exactly 0, nothing is owed, and the badge and colour
        // already count it as in favour.
        QTest::newRow("neto cero") << 176.0 << "A FAVOR" << "S/ 0.00" << "100%" << "";
        QTest::newRow("a favor") << 200.0 << "A FAVOR" << "S/ 24.00" << "100%" << "igv_a_favor";
    }
    void heroPorPagarYAFavor()
    {
        QFETCH(double, credito);
        QFETCH(QString, badge);
        QFETCH(QString, neto);
        QFETCH(QString, cobertura);
        QFETCH(QString, foto);
        Banco b;
        // Only the credit changes between rows. The pending list keeps the fixture's own answer,
        // which gives the projection and the count of 2.
        b.fake.on("GET", kResumen, FakeResponse::json(200, compacto(resumenMes(180, credito))));
        Pantalla p(b);
        ImpuestosScreen &s = *p.screen;
        QVERIFY(s.tarjetas()->isVisible());
        QVERIFY(!s.errorCaja()->isVisible());
        QCOMPARE(s.hero()->badge()->text(), badge);
        QCOMPARE(s.hero()->neto()->text(), neto);
        QCOMPARE(s.hero()->cobertura()->text(), cobertura);
        QCOMPARE(s.hero()->acento(), QColor::fromRgba(badge == "POR PAGAR" ? igv_ui::kAmbar : igv_ui::kVerdeFavor));
        // The front: the debit with the projection, the sales as invoiced; the net without its sign.
        QCOMPARE(texto(s.flipCard(), "IgvFrenteVentasIgv"), QStringLiteral("S/ 216.00"));
        QCOMPARE(texto(s.flipCard(), "IgvFrenteVentasTotal"), QStringLiteral("S/ 1,180.00"));
        QCOMPARE(texto(s.flipCard(), "IgvImpuestoNeto"), neto);
        QCOMPARE(s.insights()->conteo()->text(), QStringLiteral("2"));
        QCOMPARE(s.insights()->conteoTotal()->text(), QStringLiteral(" / 2"));
        QVERIFY(!s.insights()->conteoNota()->isVisible());
        if (!foto.isEmpty())
            saveSnapshotsInThemes(&s, foto, {390, 700, 1280}, 1500);
    }

    // A summary that fails takes the cards with it: the flip card is not there, so flipCard() is
    // null, and the error box and the no-data notice show instead. The text is the detail field of
    // the answer, without the JSON around it.
    void resumenFallidoMuestraElErrorSinTarjetas()
    {
        Banco b;
        b.fake.on("GET", kResumen, FakeResponse::json(500, "{\"detail\":\"No hay libros SIRE para el periodo\"}"));
        Pantalla p(b);
        ImpuestosScreen &s = *p.screen;
        QVERIFY(s.errorCaja()->isVisible());
        QCOMPARE(s.errorBox()->text(), QStringLiteral("No hay libros SIRE para el periodo"));
        QVERIFY(!s.tarjetas()->isVisible());
        QVERIFY(!s.flipCard());
        QVERIFY(s.sinDatos()->isVisible());
        saveSnapshotsInThemes(&s, QStringLiteral("igv_error"), {390, 1280}, 700);
    }

    // The star in nota means some readable text, not an exact one. Zero rows read as a word, 200
    // rows get the "primeros 200" note, and a failed list reads as a dash, so unknown is not taken
    // for zero.
    void listaDePendientesComoSeLeyo_data()
    {
        QTest::addColumn<int>("filas");
        QTest::addColumn<bool>("falla");
        QTest::addColumn<QString>("conteo");
        QTest::addColumn<QString>("nota");
        QTest::newRow("ninguno") << 0 << false << "Ninguno" << "";
        QTest::newRow("llena") << 200 << false << "200" << "primeros 200";
        QTest::newRow("fallida") << 0 << true << "—" << "*";
    }
    void listaDePendientesComoSeLeyo()
    {
        QFETCH(int, filas);
        QFETCH(bool, falla);
        QFETCH(QString, conteo);
        QFETCH(QString, nota);
        Banco b;
        QList<QJsonObject> lista;
        for (int i = 1; i <= filas; ++i)
            lista << pendiente(i, 11.8, 1.8);
        // The failure carries an HTML page, not JSON, so there is no detail field to show and none
        // of the page may end up in the note.
        b.fake.on("GET", kPendientes, falla ? FakeResponse::json(502, "<html>Bad Gateway</html>")
                                            : FakeResponse::json(200, listaPendientes(lista)));
        Pantalla p(b);
        ImpuestosScreen &s = *p.screen;
        // The summary stays whatever the list did.
        QVERIFY(s.tarjetas()->isVisible());
        QCOMPARE(s.insights()->conteo()->text(), conteo);
        if (nota == QLatin1String("*")) {
            const QString t = s.insights()->conteoNota()->text();
            QVERIFY(s.insights()->conteoNota()->isVisible());
            QVERIFY(!t.isEmpty());
            QVERIFY2(!t.contains(QLatin1String("Exception")) && !t.contains(QLatin1String("Gateway")), qPrintable(t));
            // The amount still to invoice comes from the same list, so it is unknown too.
            QCOMPARE(s.insights()->porFacturarMonto()->text(), QStringLiteral("—"));
            saveSnapshotsInThemes(&s, QStringLiteral("igv_pendientes_fallidos"), {390}, 1500);
        } else {
            QCOMPARE(s.insights()->conteoNota()->isVisible(), !nota.isEmpty());
            QCOMPARE(s.insights()->conteoNota()->text(), nota);
        }
    }

    void girosMuestranLaCaraCorrecta_data()
    {
        QTest::addColumn<int>("tipo");
        QTest::newRow("Giro 3D") << int(TaxTransitionType::flip3d);
        QTest::newRow("Eje Horizontal") << int(TaxTransitionType::sharedAxis);
        QTest::newRow("Zoom & Fade") << int(TaxTransitionType::fadeScale);
        QTest::newRow("Deslizar Vertical") << int(TaxTransitionType::slideVertical);
    }
    // Turns the card to the back and then to the front again with each transition. The animation
    // is paused right after it starts and moved by hand with setCurrentTime, so the checks in the
    // middle do not depend on the speed of the machine.
    void girosMuestranLaCaraCorrecta()
    {
        QFETCH(int, tipo);
        const auto transicion = TaxTransitionType(tipo);
        Banco b;
        Pantalla p(b);
        FlippableTaxCard *card = p.screen->flipCard();
        // Each card starts on its front with "Eje Horizontal".
        QCOMPARE(card->transicion(), TaxTransitionType::sharedAxis);
        QCOMPARE(card->caraPintada(), FlippableTaxCard::Cara::frente);
        card->setTransicion(transicion);
        for (const bool haciaReverso : {true, false}) {
            card->toggleView();
            // mostrarReverso() is the target and changes at once; caraPintada() is what is drawn
            // now and changes during the turn.
            QCOMPARE(card->mostrarReverso(), haciaReverso);
            QVERIFY(card->animando());
            QVariantAnimation *a = card->animacion();
            a->pause();
            const auto entra = haciaReverso ? FlippableTaxCard::Cara::reverso : FlippableTaxCard::Cara::frente;
            const auto sale = haciaReverso ? FlippableTaxCard::Cara::frente : FlippableTaxCard::Cara::reverso;
            if (transicion == TaxTransitionType::flip3d) {
                // The face it leaves until half-way, the new one past it.
                a->setCurrentTime(a->duration() * 45 / 100);
                QCOMPARE(card->caraPintada(), sale);
                if (haciaReverso)
                    saveSnapshot(card, QStringLiteral("igv_giro3d_frente_a_medias"));
                a->setCurrentTime(a->duration() * 55 / 100);
                QCOMPARE(card->caraPintada(), entra);
                if (haciaReverso)
                    saveSnapshot(card, QStringLiteral("igv_giro3d_reverso_a_medias"));
            } else {
                // The other transitions already count the incoming face as painted at half the
                // time.
                a->setCurrentTime(a->duration() / 2);
                QCOMPARE(card->caraPintada(), entra);
                if (haciaReverso && transicion == TaxTransitionType::sharedAxis)
                    saveSnapshot(card, QStringLiteral("igv_eje_horizontal_a_medias"));
            }
            // Reaching the full duration stops a QVariantAnimation by itself, even a paused one,
            // and that ends the turn.
            a->setCurrentTime(a->duration());
            QVERIFY(!card->animando());
            // The live face is back.
            QCOMPARE(card->caraPintada(), entra);
            QCOMPARE(card->reverso()->isVisible(), haciaReverso);
            QCOMPARE(card->frente()->isVisible(), !haciaReverso);
        }
    }

    // Picks the 3D turn when the back is already showing, put there by the default transition. The
    // turn value must then be 1.0, the back, although no 3D turn ran; otherwise the next turn
    // would start from the wrong face.
    void giro3DElegidoConElReversoALaVista()
    {
        Banco b;
        Pantalla p(b);
        FlippableTaxCard *card = p.screen->flipCard();
        card->toggleView();
        card->animacion()->setCurrentTime(card->animacion()->duration());
        QVERIFY(card->mostrarReverso());
        card->setTransicion(TaxTransitionType::flip3d);
        // The back stays; the next turn starts from it and ends on the front.
        QCOMPARE(card->caraPintada(), FlippableTaxCard::Cara::reverso);
        QCOMPARE(card->valorGiro(), 1.0);
        card->toggleView();
        QVariantAnimation *a = card->animacion();
        a->pause();
        a->setCurrentTime(a->duration() / 4);
        QCOMPARE(card->caraPintada(), FlippableTaxCard::Cara::reverso);
        a->setCurrentTime(a->duration());
        QCOMPARE(card->caraPintada(), FlippableTaxCard::Cara::frente);
        saveSnapshotsInThemes(card->reverso(), QStringLiteral("igv_sustento"), {}, 0);
    }

    // Follows the sheet's switches through to the controller and the screen behind while the sheet
    // stays open. The two services in soles carry 18 each; the one in dollars counts as a service
    // but adds no amount, so the sheet opens with 3 / 3 and 36.00.
    void hojaInformaCadaCambioYLaPantallaLoSigue()
    {
        Banco b;
        b.fake.on("GET", kPendientes,
                  FakeResponse::json(200, listaPendientes({pendiente(1, 118, 18, "PEN", "SRV-1"),
                                                           pendiente(2, 118, 18, "PEN", "SRV-2"),
                                                           pendiente(3, 100, 18, "USD", "")})));
        Pantalla p(b);
        ImpuestosScreen &s = *p.screen;
        const ImpuestosController &c = s.controller();
        QCOMPARE(c.resumen()->igvPorFacturar, Decimal::fromInteger(36)); // dollars not added
        QTest::mouseClick(s.insights()->tarjetaConteo(), Qt::LeftButton);
        ModuleSheetDialog *dialog = nullptr;
        // The dialog may open after the click returns, so the condition looks it up again on each
        // try and assigns it.
        QTRY_VERIFY_WITH_TIMEOUT(dialog = s.findChild<ModuleSheetDialog *>(QStringLiteral("ImpuestosPendientesDialog")), 20000);
        auto *hoja = dialog->findChild<ImpuestosPendientesSheet *>();
        QVERIFY(hoja);
        QVERIFY(hoja->todosHabilitados());
        QCOMPARE(texto(hoja, "IgvTodosTexto"), QStringLiteral("Todos"));
        QCOMPARE(texto(hoja, "IgvChipHabilitados"), QStringLiteral("3 / 3"));
        QCOMPARE(texto(hoja, "IgvChipIgv"), QStringLiteral("S/ 36.00"));
        const QList<QLabel *> metas = hoja->findChildren<QLabel *>(QStringLiteral("IgvServicioMeta"));
        QCOMPARE(metas.size(), 3);
        QVERIFY2(metas.at(2)->text().contains(QLatin1String("No suma (USD)")), qPrintable(metas.at(2)->text()));
        // An empty code reads "—".
        QCOMPARE(hoja->findChildren<QLabel *>(QStringLiteral("IgvServicioCodigo")).at(2)->text(), QStringLiteral("—"));
        saveSnapshotsInThemes(dialog, QStringLiteral("igv_proyeccion"), {}, 0);

        // One service off: the sheet and the screen behind follow at once.
        hoja->interruptorDe(1)->click();
        // The master text has no middle state: with 2 of 3 on it already reads "Ninguno".
        QCOMPARE(texto(hoja, "IgvTodosTexto"), QStringLiteral("Ninguno"));
        QCOMPARE(texto(hoja, "IgvChipHabilitados"), QStringLiteral("2 / 3"));
        QCOMPARE(texto(hoja, "IgvChipIgv"), QStringLiteral("S/ 18.00"));
        QCOMPARE(c.habilitados(), (QSet<qint64>{2, 3}));
        QCOMPARE(c.resumen()->igvPorFacturar, Decimal::fromInteger(18));
        QCOMPARE(s.insights()->conteo()->text(), QStringLiteral("2"));
        QCOMPARE(texto(s.flipCard(), "IgvFrenteVentasIgv"), QStringLiteral("S/ 198.00"));

        // The detraction off: not deducted, and said so.
        hoja->interruptorDetraccion()->click();
        QCOMPARE(texto(hoja, "IgvDetraccionTexto"), QStringLiteral("No descuenta del IGV por pagar"));
        QVERIFY(!c.incluirDetraccion());
        // 198 of debit less 90 of credit is 108; with the detraction's 40 still taken off it would
        // be 68.
        QCOMPARE(c.resumen()->igvPorPagarFinal(), Decimal::fromInteger(108));

        // All on (even the one switched off), then all off, then on again.
        hoja->interruptorTodos()->click();
        // With some services off the master switch turns them all on; from all on it turns them
        // all off.
        QCOMPARE(c.habilitados(), (QSet<qint64>{1, 2, 3}));
        hoja->interruptorTodos()->click();
        QVERIFY(c.habilitados().isEmpty());
        QCOMPARE(texto(hoja, "IgvChipHabilitados"), QStringLiteral("0 / 3"));
        hoja->interruptorTodos()->click();
        QCOMPARE(c.habilitados(), (QSet<qint64>{1, 2, 3}));

        // Closing gives nothing back; the screen keeps the last values.
        hoja->findChild<QToolButton *>(QStringLiteral("IgvProyeccionCerrar"))->click();
        // findChild stops finding the dialog once it is destroyed. hoja and dialog are dangling
        // from then on, so the last checks read the controller.
        QTRY_VERIFY_WITH_TIMEOUT(!s.findChild<ModuleSheetDialog *>(QStringLiteral("ImpuestosPendientesDialog")), 20000);
        QVERIFY(!c.incluirDetraccion());
        QCOMPARE(c.habilitados(), (QSet<qint64>{1, 2, 3}));
    }

    // Builds the sheet straight from its input. With no services it reads 0 / 0, and the master
    // switch is disabled, as there is nothing to switch. With an error the same label shows the
    // error text, and the tax chip a dash in place of an amount, since the sum is not known.
    void hojaVaciaYFallida()
    {
        ImpuestosPendientesEntrada vacia;
        ImpuestosPendientesSheet hoja(vacia);
        QCOMPARE(texto(&hoja, "IgvChipHabilitados"), QStringLiteral("0 / 0"));
        QCOMPARE(texto(&hoja, "IgvTodosTexto"), QStringLiteral("Ninguno"));
        QVERIFY(!hoja.interruptorTodos()->isEnabled());
        QCOMPARE(texto(&hoja, "IgvSinServicios"), QStringLiteral("Sin servicios pendientes de facturar."));

        ImpuestosPendientesEntrada fallida;
        fallida.estado.error = QStringLiteral("No se pudo conectar con el servicio.");
        ImpuestosPendientesSheet conError(fallida);
        QCOMPARE(texto(&conError, "IgvSinServicios"), QStringLiteral("No se pudo conectar con el servicio."));
        QCOMPARE(texto(&conError, "IgvChipIgv"), QStringLiteral("—"));
    }
};

KORVAN_UI_TEST_MAIN(TstImpuestosScreen)

} // namespace tst_impuestos_screen

#include "tst_impuestos_screen.moc"
