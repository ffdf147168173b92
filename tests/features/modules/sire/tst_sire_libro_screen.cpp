/*
 * Drives the SIRE book screen with real widgets over canned HTTP answers and checks what its
 * tables, buttons, chips and wheels then show. Pantalla gives a test its own fake server and a
 * visible screen whose saved book has already loaded. The test then clicks, types or resizes, or
 * runs a controller task with runTask, and reads the outcome from the widgets and the controller.
 * An answer has to be registered before the action that requests it, and pending layout events
 * have to be delivered after a resize before positions are read.
 */
#include "sire_libro_fixture.h"

#include "features/modules/sire/ui/sire_libro_screen.h"
#include "features/modules/sire/ui/sire_periodo_ruedas.h"
#include "features/modules/sire/ui/sire_registros_tabla.h"
#include "features/general/ui/periodo_wheel.h"
#include "theme/material_icons.h"
#include "widgets/module_sheet_buttons.h"

#include "task_runner.h"
#include "theme_test_support.h"

#include <QScrollArea>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QToolButton>
#include <QTest>
#include "test_main.h"

namespace tst_sire_libro_screen {

using namespace sire_test;
using namespace test_support;

namespace {

// The saved book of a month: 120 purchases, every tenth annulled.
QList<QJsonObject> libro120()
{
    QList<QJsonObject> filas;
    for (int i = 0; i < 120; ++i) {
        // Base, tax and total agree in each row, the tax being 18% of the base: row 10 has 110,
        // 19.8 and 129.8.
        QJsonObject o{{"row_crc", QString::number(i)},
                      {"tipo", "01"},
                      {"serie", "F001"},
                      {"numero", QString::number(2000 + i)},
                      {"fecha_emision", QString("2025-03-%1").arg(i % 28 + 1, 2, 10, QChar('0'))},
                      {"ruc_proveedor", "20100070970"},
                      {"razon_social_proveedor", i % 2 ? "Transportes Ñandú S.A.C." : "Grifo El Camión E.I.R.L."},
                      {"base_imponible", 100 + i},
                      {"igv", 18.0 + i * 0.18},
                      {"total", 118 + i * 1.18},
                      {"en_app", i % 3 == 0}};
        // Rows 0, 10 and so on up to 110 are annulled, which makes the 12 that the search tests
        // expect.
        if (i % 10 == 0)
            o.insert("anulado", true);
        filas << o;
    }
    return filas;
}

// The answer to an upload with 45 new rows and 2 errors, 47 in all. It gives only the number of
// errors and not their rows, so the summary has to explain them with one row of its own.
QJsonObject procesado45()
{
    QJsonArray nuevos;
    for (int i = 0; i < 45; ++i)
        nuevos.append(QJsonObject{{"row_crc", "n" + QString::number(i)},
                                  {"tipo", "01"},
                                  {"serie", "F002"},
                                  {"numero", QString::number(i + 1)},
                                  {"fecha_emision", "2025-03-10"},
                                  {"ruc_proveedor", "20601234567"},
                                  {"razon_social_proveedor", "Servicentro Los Ángeles S.R.L."},
                                  {"base_imponible", 1000},
                                  {"igv", 180},
                                  {"total", 1180},
                                  {"en_app", i % 4 == 0}});
    return QJsonObject{{"nuevos", 45}, {"duplicados_bd", 0}, {"errores", 2}, {"advertencias", 0}, {"total_raw", 47},
                       {"registros_nuevos", nuevos}};
}

// A screen ready for use once the constructor ends. banco is declared before screen because the
// screen is built on its repo and periodos; members are destroyed in reverse order, so the screen
// goes first.
struct Pantalla
{
    explicit Pantalla(bool compras = true)
        : banco(compras)
    {
        // The screen loads the saved book without being told to, so the answer must be in place
        // before it is built. The same flag picks the route and the kind of screen, and the two
        // have to agree.
        banco.fake.on("GET", kRaiz + (compras ? "compras" : "ventas"), FakeResponse::json(200, listado(libro120())));
        SireLibroDependencias deps;
        // Replaces the file choice with a function that returns a file at once, so no test waits
        // for a user. The 202503 in the name is the period that flujoArchivo expects to see on the
        // wheels.
        deps.elegirZip = [] { return std::optional<PlatformFile>(PlatformFile{"compras_202503.zip", QString(), zipVacio()}); };
        screen = std::make_unique<SireLibroScreen>(*banco.repo, &banco.periodos, nullptr, compras, std::move(deps));
        // Tests start from a wide window; those about narrow layouts resize it afterwards.
        screen->resize(1280, 1400);
        screen->show();
        // The book arrives asynchronously. Without this wait a test could count rows before the
        // table has any.
        QVERIFY(QTest::qWaitFor([this] { return controller().libroCargado() && !controller().cargandoLibro(); }, 5000));
    }
    SireLibroController &controller() const { return screen->controller(); }

    Banco banco;
    std::unique_ptr<SireLibroScreen> screen;
};

// Adds up the header's section widths, including columns scrolled out of view, so the result can
// be wider than the visible table.
int anchoColumnas(QTableView *t)
{
    int ancho = 0;
    for (int c = 0; c < t->model()->columnCount(); ++c)
        ancho += t->horizontalHeader()->sectionSize(c);
    return ancho;
}

} // namespace

class TstSireLibroScreen : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls init before each test and each data row, so they all begin with the same theme
    // setting.
    void init() { useTheme(false); }

    void libroGuardadoBuscaYLimita()
    {
        Pantalla p;
        SireRegistrosTabla *tabla = p.screen->tablaLibro();
        // The limit of 25 applies until it is changed, and the text below the table still gives
        // the full 120.
        QCOMPARE(tabla->modelo()->rowCount(), 25);
        QCOMPARE(p.screen->mostrando()->text(), QStringLiteral("Mostrando 25 de 120 registro(s)."));
        QCOMPARE(p.screen->botonFilas()->text(), QStringLiteral("25 filas"));
        QVERIFY(anchoColumnas(tabla->vista()) >= SireRegistrosTabla::kAnchoMinimo);
        // Ids are places in the load; the newest date comes first.
        QCOMPARE(tabla->modelo()->cellText(0, SireRegistrosModel::fecha), QStringLiteral("2025-03-28"));
        // Rows 27, 55, 83 and 111 all fall on the 28th, so the check is on the form of the total
        // and not on one amount; row 27 would be 149.86.
        QCOMPARE(tabla->modelo()->cellText(0, SireRegistrosModel::total).count('.'), 1);
        // libro120 sets no en_libro, so the mark comes from the row being part of the saved book.
        QVERIFY(tabla->modelo()->index(0, 0).data(SireRegistrosModel::enLibroRole).toBool());
        saveSnapshotsInThemes(p.screen.get(), "sire_libro_guardado", {390, 700, 1280}, 1100);

        // The 12 matches fit within the limit of 25, so the table and the first number of the text
        // agree.
        p.screen->busqueda()->setText("anul");
        QCOMPARE(tabla->modelo()->rowCount(), 12);
        QCOMPARE(tabla->modelo()->cellText(0, SireRegistrosModel::estado), QStringLiteral("Anulado"));
        QCOMPARE(p.screen->mostrando()->text(), QStringLiteral("Mostrando 12 de 120 registro(s)."));
        p.screen->busqueda()->clear();
        // A limit of 0 means no limit.
        p.controller().setLimiteFilas(0);
        QCOMPARE(tabla->modelo()->rowCount(), 120);
        QCOMPARE(p.screen->botonFilas()->text(), QStringLiteral("Todos"));
        QVERIFY(!tabla->nota()->isVisible());
    }

    void flujoSireConResumen()
    {
        Pantalla p;
        // The 45 rows seen after the download come from this answer to compras/subir, so it has to
        // be registered before descargarDesdeSire runs.
        p.banco.fake.on("POST", kRaiz + "compras/subir", FakeResponse::json(200, compacto(procesado45())));
        QTest::mouseClick(p.screen->chipSire(), Qt::LeftButton);
        QVERIFY(p.screen->chipSire()->isChecked());
        // Opening the SIRE flow takes the saved book off the screen, and the download button stays
        // hidden until there is a token.
        QVERIFY(!p.screen->tablaLibro()->isVisible());
        QCOMPARE(p.screen->botonToken()->text(), QStringLiteral("Obtener token"));
        QVERIFY(!p.screen->botonDescargar()->isVisible());
        runTask(p.controller().obtenerTokenSire());
        QCOMPARE(p.screen->botonToken()->text(), QStringLiteral("Token listo"));
        QVERIFY(p.screen->botonDescargar()->isVisible());
        QCOMPARE(p.screen->botonDescargar()->text(), QStringLiteral("Descargar RCE"));
        saveSnapshotsInThemes(p.screen.get(), "sire_flujo_sire_token", {390, 700, 1280}, 1100);
        runTask(p.controller().descargarDesdeSire());
        QVERIFY(p.screen->resumen()->isVisible());
        // A download starts a wait of 60 seconds, written 1:00. The text counts down, so it is
        // read soon after the task ends.
        QCOMPARE(p.screen->botonDescargar()->text(), QStringLiteral("Espera 1:00"));
        QVERIFY(!p.screen->botonDescargar()->isEnabled());
        // Summary in new-rows mode: 30 rows of 47 (45 new, the two errors' placeholder) and the count below.
        SireRegistrosTabla *tabla = p.screen->tablaResumen();
        QCOMPARE(tabla->modelo()->rowCount(), 30);
        QVERIFY(tabla->nota()->isVisible());
        // The note counts the new rows of the download, not the 30 that the table shows.
        QCOMPARE(tabla->nota()->text(), QStringLiteral("45 registros."));
        QCOMPARE(p.screen->botonGuardar()->text(), QStringLiteral("Guardar 45 en BD"));
        QCOMPARE(p.screen->chipsMetricas().at(0)->text(), QStringLiteral("Total procesado: 47"));
        QVERIFY(p.screen->chipsMetricas().at(0)->isChecked());
        saveSnapshotsInThemes(p.screen.get(), "sire_resumen", {390, 700, 1280}, 1600);

        // Chip 3 is the errors filter. The two errors share one row because the answer brought no
        // detail for them.
        QTest::mouseClick(p.screen->chipsMetricas().at(3), Qt::LeftButton);
        QCOMPARE(tabla->modelo()->rowCount(), 1);
        QCOMPARE(tabla->modelo()->cellText(0, SireRegistrosModel::tipoSerie),
                 QStringLiteral("2 filas no se pudieron procesar. El archivo no trajo el detalle."));
        QCOMPARE(tabla->modelo()->cellText(0, SireRegistrosModel::estado), QStringLiteral("Error"));
        // Chip 2 filters the rows already in the database. This download has none, so the table is
        // empty and a message takes its place.
        QTest::mouseClick(p.screen->chipsMetricas().at(2), Qt::LeftButton);
        QCOMPARE(tabla->vacio()->text(), QStringLiteral("Ningún comprobante de esta descarga está ya en la BD."));
        QVERIFY(tabla->vacio()->isVisible());
        // A second click on the active chip removes the filter.
        QTest::mouseClick(p.screen->chipsMetricas().at(2), Qt::LeftButton);
        QCOMPARE(p.controller().filtroResumen(), SireFiltroResumen::todos);

        // Closing the flow shows the saved book again.
        QTest::mouseClick(p.screen->chipSire(), Qt::LeftButton);
        QVERIFY(p.screen->tablaLibro()->isVisible());
        QVERIFY(!p.screen->resumen()->isVisible());
    }

    void flujoArchivo()
    {
        Pantalla p;
        // Starts from January 2026 so that both wheels have to move; if they already stood on the
        // file's period, the checks below would prove nothing.
        p.controller().setPeriodoSire(2026, 1);
        QTest::mouseClick(p.screen->chipArchivo(), Qt::LeftButton);
        runTask(p.controller().elegirYSubirZip());
        QVERIFY(p.screen->resumen()->isVisible());
        // The wheels moved to the file's period.
        QCOMPARE(p.screen->ruedas()->ruedaMes()->currentIndex(), 2);
        QCOMPARE(p.screen->ruedas()->anios().at(p.screen->ruedas()->ruedaAnio()->currentIndex()), 2025);
        saveSnapshotsInThemes(p.screen.get(), "sire_flujo_archivo", {390, 700, 1280}, 1300);
    }

    void tokenYTicketSegunAncho_data()
    {
        QTest::addColumn<int>("ancho");
        QTest::addColumn<bool>("enFila");
        // The two widths show only that the change to one row comes above 700 and at 720 at the
        // latest.
        QTest::newRow("700 stacks") << 700 << false;
        QTest::newRow("720 one row") << 720 << true;
    }

    void tokenYTicketSegunAncho()
    {
        QFETCH(int, ancho);
        QFETCH(bool, enFila);
        Pantalla p;
        QTest::mouseClick(p.screen->chipSire(), Qt::LeftButton);
        p.screen->resize(ancho, 1100);
        // A change of layout is posted as an event. Delivering it here keeps the positions read
        // below from being those of the old width.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        const QRect token = p.screen->botonToken()->geometry();
        const QRect ticket = p.screen->ticket()->geometry();
        QCOMPARE(token.top() == ticket.top(), enFila);
        // When stacked, the ticket stands above the token button with no overlap.
        if (!enFila)
            QVERIFY(ticket.bottom() < token.top());
    }

    void metricasSegunAncho_data()
    {
        QTest::addColumn<int>("ancho");
        QTest::addColumn<bool>("desliza");
        QTest::addColumn<bool>("botonDebajo");
        // The four widths sit on both sides of the two changes, at 600 and at 840, so moving
        // either limit by one pixel breaks a case.
        QTest::newRow("599: one sideways row, the button last") << 599 << true << false;
        QTest::newRow("600: chips wrap, the button under them") << 600 << false << true;
        QTest::newRow("839: the button still under them") << 839 << false << true;
        QTest::newRow("840: chips and button share a row") << 840 << false << false;
    }

    void metricasSegunAncho()
    {
        QFETCH(int, ancho);
        QFETCH(bool, desliza);
        QFETCH(bool, botonDebajo);
        Pantalla p;
        QTest::mouseClick(p.screen->chipSire(), Qt::LeftButton);
        runTask(p.controller().obtenerTokenSire());
        runTask(p.controller().descargarDesdeSire());
        // Through the narrow row first: every move keeps what was shown.
        for (int w : {390, ancho}) {
            p.screen->resize(w, 1400);
            QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
            QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        }
        const QList<QPushButton *> chips = p.screen->chipsMetricas();
        QPushButton *zip = p.screen->botonGuardarZip();
        // In the narrow row the button lives inside the scroll area, and in wide layouts outside
        // it. Qt hides a widget that is given a new parent until it is shown again, so a move that
        // forgets to show it fails here.
        QVERIFY(zip->isVisible());
        // Chips and button can have different parents, so geometry() values could not be compared.
        // Mapping them to the screen gives all of them one origin.
        auto enPantalla = [&p](QWidget *w) { return QRect(w->mapTo(p.screen.get(), QPoint(0, 0)), w->size()); };
        const QRect primero = enPantalla(chips.first());
        const QRect ultimo = enPantalla(chips.last());
        const QRect boton = enPantalla(zip);
        auto *scroll = p.screen->findChild<QScrollArea *>(QStringLiteral("SireMetricasScroll"));
        QCOMPARE(scroll->isVisible(), desliza);
        // The same chip buttons are moved in and out of the scroll area as the width changes; they
        // are not built twice.
        QCOMPARE(scroll->isAncestorOf(chips.first()), desliza);
        if (desliza) {
            // Every chip on one line, then the button, inside the sideways row.
            for (QPushButton *c : chips)
                QCOMPARE(enPantalla(c).top(), primero.top());
            QVERIFY(scroll->isAncestorOf(zip));
            QVERIFY(boton.left() > ultimo.right());
        } else if (botonDebajo) {
            // The button starts below the last chip and reaches at least as far right as it does.
            QVERIFY(boton.top() > ultimo.bottom());
            QVERIFY(boton.right() >= ultimo.right());
        } else {
            // Compares the button's top with the chip's bottom, not the two tops, because button
            // and chip may differ in height while sharing a row.
            QVERIFY(boton.top() <= primero.bottom());
            QVERIFY(boton.left() > ultimo.right());
        }
        // Wrapped chips never leave the summary's width.
        if (!desliza)
            for (QPushButton *c : chips)
                QVERIFY(enPantalla(c).right() <= enPantalla(p.screen->resumen()).right());
    }

    void periodoSeCierraMientrasCarga()
    {
        Pantalla p;
        // Replaces the immediate answer used by the constructor with a delayed one, so there is
        // time to see the screen while it loads.
        p.banco.fake.on("GET", kRaiz + "compras", FakeResponse::json(200, listado(libro120())).after(250));
        QPushButton *periodo = p.screen->periodoButton();
        QVERIFY(periodo->isEnabled());
        p.controller().elegirPeriodoLibro("2025-03");
        // elegirPeriodoLibro returns before the answer arrives, and the period button must already
        // be disabled by then.
        QVERIFY(p.controller().cargandoLibro());
        QVERIFY(!periodo->isEnabled());
        QTRY_VERIFY_WITH_TIMEOUT(!p.controller().cargandoLibro(), 5000);
        QVERIFY(periodo->isEnabled());
        QCOMPARE(p.controller().periodoLibroLabel(), QStringLiteral("Marzo 2025"));
        // The year may be in the button's text or only in its tooltip; either is accepted.
        QVERIFY(periodo->toolTip().contains("2025") || periodo->text().contains("2025"));
    }

    void iconosDeLaPantalla_data()
    {
        // The names are typed in here and not read from the screen, so an icon added to the screen
        // is checked only once its name is added to this list.
        QTest::addColumn<QString>("icono");
        for (const char *n : {"storage", "cloud", "check", "close", "layers", "calendar_month", "download", "upload_file",
                              "key", "check_circle", "hourglass_top", "timer", "save", "search", "menu_book_outlined",
                              "warning_amber"})
            QTest::newRow(n) << QString::fromLatin1(n);
    }

    void iconosDeLaPantalla()
    {
        // A name the bundled font lacks would draw nothing.
        QFETCH(QString, icono);
        QVERIFY(MaterialIcons::exists(icono));
    }

    void busquedaCompacta()
    {
        Pantalla p;
        p.screen->resize(390, 1100);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        QVERIFY(!p.screen->busquedaExpandida());
        // At this width the field in the bar only opens the compact search. The opening may come a
        // little after the click, hence the retrying check.
        QTest::mouseClick(p.screen->busqueda(), Qt::LeftButton);
        QTRY_VERIFY(p.screen->busquedaExpandida());
        QVERIFY(p.screen->busquedaCompacta()->isVisible());
        QCOMPARE(p.screen->busquedaCompacta()->placeholderText(), QStringLiteral("Buscar proveedor o documento..."));
        QCOMPARE(p.screen->cerrarBusqueda()->toolTip(), QStringLiteral("Cerrar"));
        // The text typed in the compact field must reach the controller, which filters the table
        // down to the 12 annulled rows.
        QTest::keyClicks(p.screen->busquedaCompacta(), "anul");
        QCOMPARE(p.controller().busqueda(), QStringLiteral("anul"));
        QCOMPARE(p.screen->tablaLibro()->modelo()->rowCount(), 12);
        saveSnapshotsInThemes(p.screen.get(), "sire_busqueda_compacta", {390}, 900);
        // Closing also clears the search, so the table returns to its 25 rows and no hidden filter
        // stays active.
        QTest::mouseClick(p.screen->cerrarBusqueda(), Qt::LeftButton);
        QVERIFY(!p.screen->busquedaExpandida());
        QVERIFY(p.controller().busqueda().isEmpty());
        QCOMPARE(p.screen->tablaLibro()->modelo()->rowCount(), 25);
        // Wide windows type in the bar's own field.
        p.screen->resize(1280, 1100);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        QTest::mouseClick(p.screen->busqueda(), Qt::LeftButton);
        // Gives a delayed opening the chance to happen; otherwise the check below could pass
        // simply by being too early.
        QCoreApplication::processEvents();
        QVERIFY(!p.screen->busquedaExpandida());
    }

    void ruedasCompactas()
    {
        Pantalla p;
        QTest::mouseClick(p.screen->chipSire(), Qt::LeftButton);
        p.screen->resize(390, 1100);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        // The height may settle after the layout events, so it is retried. Going back to the wide
        // window must restore 160, which shows that the compact size does not stick.
        QTRY_COMPARE(p.screen->ruedas()->height(), 132);
        QCOMPARE(p.screen->ruedas()->ruedaMes()->itemHeight(), 36);
        p.screen->resize(1280, 1100);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        QTRY_COMPARE(p.screen->ruedas()->height(), 160);
    }

    void ruedaUnItemPorArrastre()
    {
        Pantalla p;
        QTest::mouseClick(p.screen->chipSire(), Qt::LeftButton);
        // Puts the wheel on March, index 2, so there is a month on either side and the drag is not
        // stopped by the end of the list.
        p.screen->ruedas()->mover(2025, 3);
        PeriodoWheel *mes = p.screen->ruedas()->ruedaMes();
        const int antes = mes->currentIndex();
        QCOMPARE(antes, 2);
        const QPoint centro(mes->width() / 2, mes->height() / 2);
        // One drag update of three items' height moves the wheel by one item.
        QTest::mousePress(mes, Qt::LeftButton, {}, centro);
        // A move event has no button of its own, so the first button is NoButton, while the second
        // value says the left one is still held down. Without that the wheel would see a plain
        // hover and not a drag.
        QMouseEvent move(QEvent::MouseMove, QPointF(centro.x(), centro.y() - 3 * mes->itemHeight()),
                         mes->mapToGlobal(QPointF(centro.x(), centro.y() - 3 * mes->itemHeight())), Qt::NoButton,
                         Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(mes, &move);
        // Three items' height in a single move still counts as one step, from index 2 to 3.
        QCOMPARE(mes->currentIndex(), antes + 1);
        // The controller counts months from 1 and the wheel from 0, so index 3 is month 4, two
        // more than the starting index.
        QCOMPARE(p.controller().mesSire(), antes + 2);
        // Ends the drag where the move left it, so the wheel is not destroyed with a button still
        // pressed.
        QTest::mouseRelease(mes, Qt::LeftButton, {}, QPoint(centro.x(), centro.y() - 3 * mes->itemHeight()));
    }
};

KORVAN_UI_TEST_MAIN(TstSireLibroScreen)

} // namespace tst_sire_libro_screen

#include "tst_sire_libro_screen.moc"
