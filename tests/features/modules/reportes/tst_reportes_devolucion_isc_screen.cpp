/*
 * Drives the ISC refund report screen in a shown window against a fake server, and tests its link
 * banner, row view and preflight card on their own. A Fixture holds the server, the services, a
 * fixed clock and the window, and points the app-wide hooks at them until it is destroyed. A
 * screen test scripts the report route first, then calls abrir(), which pushes the screen and
 * starts the load; the answer comes back through the event loop, hence the QTRY_ waits. The
 * expected counts follow from the pattern in which reporteJson fills its lines.
 */
#include "core/async/async.h"
#include "core/io/media_extension.h"
#include "core/io/zip_archive.h"
#include "core/time/clock.h"
#include "core/ui/app_navigator.h"
#include "core/ui/mireth_feedback.h"
#include "core/ui/mireth_toast.h"
#include "core/ui/save_file_dialog.h"
#include "features/general/ui/modal_panel_route.h"
#include "features/modules/comprobantes/api/comprobantes_api.h"
#include "features/modules/empresa/repositories/empresa_repository.h"
#include "features/modules/finanzas/finanzas_tesoreria_sync.h"
#include "features/modules/reportes/api/reportes_api.h"
#include "features/modules/reportes/ui/reportes_devolucion_isc_parts.h"
#include "features/modules/reportes/ui/reportes_devolucion_isc_screen.h"
#include "features/modules/reportes/ui/reportes_lineas_view.h"
#include "widgets/module_screen_parts.h"

#include "fake_service.h"
#include "manual_task.h"
#include "register_test_support.h"
#include "snapshot.h"
#include "theme_test_support.h"
#include "ui_test_main.h"

#include <QApplication>
#include <QClipboard>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

namespace tst_reportes_devolucion_isc_screen {

namespace {

const QString kReporte = QStringLiteral("/api/auth/reportes/devolucion-isc");

// Line i follows a fixed pattern that the tests count on: the state cycles through rendido,
// borrador and pendiente_rendir, even lines have a file id of 100 + i and belong to Cusco, odd
// ones have id 0 and belong to Lima. Six lines thus hold two rendidas (i = 0 and 3) and three of
// Lima (i = 1, 3 and 5).
QByteArray reporteJson(const QString &trimestre, int lineas, int bloqueantes = 0)
{
    QJsonArray l;
    for (int i = 0; i < lineas; ++i) {
        const QString estado = i % 3 == 0 ? "rendido" : i % 3 == 1 ? "borrador" : "pendiente_rendir";
        QJsonObject item{{"descripcion", "DIESEL B5"}, {"galones", 10},         {"precio_unitario", 15},
                         {"total", 150},               {"producto", "diesel"}, {"valido_subsidio", true}};
        // The day is i % 9 + 1, a single digit from 1 to 9, so the date stays well formed however
        // many lines are asked for.
        l.append(QJsonObject{{"id_comprobante", i + 1},
                             {"id_archivo", i % 2 ? 0 : 100 + i},
                             {"fecha_emision", QString("2026-04-0%1").arg(i % 9 + 1)},
                             {"serie_numero", QString("F001-%1").arg(i + 1)},
                             {"proveedor_nombre", QString("GRIFO SUR %1").arg(i + 1)},
                             {"placa", QString("ABC-12%1").arg(i % 9 + 1)},
                             {"galones", 10.5 + i},
                             {"cpe_total", 150 + i},
                             {"monto_subsidio", 12.5},
                             {"elegible", true},
                             {"isc_pct_mes", 0.0437},
                             {"isc_pct_provisional", i % 3 == 0},
                             {"producto", "diesel"},
                             {"estado_rendicion", estado},
                             {"ejecutora_nombre", i % 2 ? "Unidad Lima" : "Unidad Cusco"},
                             {"items", QJsonArray{item}}});
    }
    // The warning is in every report, so the problem list is not empty even when nothing blocks
    // the export.
    QJsonArray problemas{QJsonObject{{"anexo", "1"}, {"fila", 3}, {"mensaje", "Revisa el RUC del proveedor"}, {"severidad", "warning"}}};
    // A single blocker entry is added whatever the number; the number itself travels in
    // "bloqueantes".
    if (bloqueantes)
        problemas.append(QJsonObject{{"anexo", "3"}, {"fila", 0}, {"mensaje", "Falta la guía"}, {"severidad", "blocker"}});
    // per4949 is the closing month of the quarter, 202603 or 202606, and ends up in the name of
    // the ZIP file.
    const QJsonObject o{
        {"beneficio", QJsonObject{{"norma", "DU 012-2019"}, {"url_presentacion", "https://sol.example.pe/isc"}}},
        {"organizacion", QJsonObject{{"ruc", "20100000001"}, {"razon_social", "TRANSPORTES ANDES SAC"}}},
        {"filtro", QJsonObject{{"trimestre", trimestre},
                               {"per4949", trimestre == "2026Q1" ? "202603" : "202606"},
                               {"fecha_desde", "2026-04-01"},
                               {"fecha_hasta", "2026-06-30"}}},
        {"kpis", QJsonObject{{"facturas", lineas}, {"facturas_pendientes", 1}, {"facturas_rendidas", 1}, {"proveedores", 2},
                             {"galones", 31.5}, {"devolucion_estimada", 37.5}}},
        {"preflight_macro", QJsonObject{{"macro", QJsonObject{{"trimestre", trimestre}}}, {"bloqueantes", bloqueantes},
                                        {"problemas", problemas}}},
        {"lineas", l}};
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

// Looks through the widgets of the whole application, because dialogs and their tiles need not be
// children of the screen. It gives null until a visible match exists, so QTRY_VERIFY can poll it.
template<typename T>
T *abierto(const QString &name)
{
    for (QWidget *w : QApplication::allWidgets())
        if (auto *t = qobject_cast<T *>(w); t && t->isVisible() && t->objectName() == name)
            return t;
    return nullptr;
}

// Empty text when no toast is up, which lets a test poll for the message with QTRY_COMPARE.
QString toast()
{
    MirethFloatingToast *t = MirethFeedback::currentToast();
    return t ? t->message() : QString();
}

// The order of the members matters. The server comes first because the services read its address
// when they are built, and the window comes after the services, so the widgets are destroyed while
// the objects they point to still exist.
struct Fixture
{
    FakeService svc;
    ReportesApi reportes{svc.baseUrl(), test_support::registerTestToken(), test_support::registerTestOrgId()};
    EmpresaRepository empresa{std::make_unique<EmpresaApi>(svc.baseUrl(), test_support::registerTestToken(),
                                                           test_support::registerTestOrgId())};
    ComprobantesApi comprobantes{svc.baseUrl(), test_support::registerTestToken(), test_support::registerTestOrgId()};
    FinanzasTesoreriaSync tesoreria;
    QStringList abiertos;
    // One entry per save dialog, as title and proposed file name; its size tells how many times
    // the user would have been asked.
    QList<QStringList> guardados;
    QTemporaryDir dir;
    QWidget ventana;
    // Plain pointers without ownership: the layout makes the window the parent of the page host,
    // and the screen is handed to the host in abrir().
    PageHost *pages = nullptr;
    ReportesDevolucionIscScreen *screen = nullptr;
    // 10 May 2026 falls in the second quarter, which fixes both the quarter the screen opens on
    // and the last one on offer.
    ManualClock clock{QDateTime(QDate(2026, 5, 10), QTime(15, 0), Qt::UTC)};

    // The default width of 1280 is the one at which the screen shows its table; narrower windows
    // get cards.
    explicit Fixture(int ancho = 1280)
    {
        setAppClock(&clock);
        // Answers for the confirm dialog of the PDF export, which loads the accounts and the
        // contact by itself.
        svc.on("GET", "/api/auth/empresa/cuentas",
               FakeResponse::json(200, R"({"items":[{"id_cuenta":3,"banco":"BCP","moneda":"PEN","numero_cuenta":"191-1","cci":"0021","titular":"ANDES","es_activo":true}]})"));
        svc.on("GET", "/api/auth/empresa/datos", FakeResponse::json(200, R"({"email_contacto":"pagos@andes.pe"})"));
        // Takes the place of the system's save dialog: it notes what was asked and answers at once
        // with a path in the temporary folder. The lambda holds this, so it must be removed before
        // the fixture goes.
        setSaveFilePathPickerForTests([this](QWidget *, QString title, QString name, QStringList) -> QCoro::Task<std::optional<QString>> {
            guardados << QStringList{title, name};
            co_return dir.filePath(name);
        });
        auto *layout = new QVBoxLayout(&ventana);
        layout->setContentsMargins(0, 0, 0, 0);
        pages = new PageHost;
        layout->addWidget(pages);
        // Host and window are global, so dialogs and toasts appear inside this fixture's window.
        AppNavigator::setHost(pages);
        AppMessenger::setWindow(&ventana);
        ventana.resize(ancho, 900);
        ventana.show();
    }
    // The body runs before the members are destroyed, so the global hooks let go of the window,
    // the host, the picker and the clock while these still exist.
    ~Fixture()
    {
        AppMessenger::clearWindow(&ventana);
        AppNavigator::clearHost(pages);
        setSaveFilePathPickerForTests({});
        setAppClock(nullptr);
    }

    // Kept apart from the constructor so that a test can script the report route before the screen
    // sends its first request. The screen receives plain pointers to the fixture's members and
    // must not outlive them.
    void abrir()
    {
        ReportesDevolucionIscDeps deps;
        deps.reportes = &reportes;
        deps.empresa = &empresa;
        deps.comprobantes = &comprobantes;
        deps.tesoreria = &tesoreria;
        // With an empty configuration no official Macro workbook is at hand, which decides the
        // toast and the contents of the ZIP test.
        deps.macro = MacroSource(MacroSource::Config{});
        // Notes the address instead of starting a browser; returning true stands for an opener
        // that worked.
        deps.abrirUrl = [this](const QUrl &u) {
            abiertos << u.toString();
            return true;
        };
        screen = new ReportesDevolucionIscScreen(std::move(deps));
        pages->push(screen);
        ventana.show();
    }

    // Report requests received so far, used to prove both that a load happened and that none did.
    int pedidos() const { return int(svc.requestsTo("GET", kReporte).size()); }
};

} // namespace

class TestDevolucionIscScreen : public QObject
{
    Q_OBJECT

private slots:
    // Runs before each test and puts the light theme back, since a dark row of the opening test
    // would otherwise carry over.
    void init() { test_support::useTheme(false); }
    void opensOn2026Q2AndLists_data();
    void opensOn2026Q2AndLists();
    void staleQuarterIsDropped();
    void failedLoadKeepsRows();
    void treasuryChangeReloadsOnce();
    void zipExportOnce();
    void zipRefusedWithBlockers();
    void pdfGuideThroughDialog();
    void linkBannerOpensThroughOpener();
    void tableTapsAndPdf();
    void preflightCardOpens();
};

// Three widths by two themes make six rows.
void TestDevolucionIscScreen::opensOn2026Q2AndLists_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<bool>("dark");
    for (int w : {390, 700, 1280})
        for (bool dark : {false, true})
            QTest::newRow(qPrintable(QStringLiteral("%1 %2").arg(w).arg(dark ? "dark" : "light"))) << w << dark;
}

void TestDevolucionIscScreen::opensOn2026Q2AndLists()
{
    QFETCH(int, width);
    QFETCH(bool, dark);
    test_support::useTheme(dark);
    Fixture f(width);
    f.svc.on("GET", kReporte, FakeResponse::json(200, reporteJson("2026Q2", 6)));
    f.abrir();
    QTRY_COMPARE(f.screen->listState(), RecordListScreen::ListState::list);
    QCOMPARE(f.pedidos(), 1);
    // The screen was not told a quarter; it worked it out from the fixture's clock.
    QVERIFY(f.svc.requestsTo("GET", kReporte).first().query.contains(QStringLiteral("trimestre=2026Q2")));
    QCOMPARE(f.screen->botonTrimestre()->text(), QStringLiteral("Abr–Jun 2026"));
    QCOMPARE(f.screen->lineasFiltradas().size(), 6);
    QCOMPARE(f.screen->tablaActiva(), width >= 1280);
    QTRY_VERIFY(abierto<QLabel>(QStringLiteral("ReportesNormaChip")));
    // Taken before the filters below change the list, so the picture shows all six lines.
    saveSnapshot(&f.ventana, QStringLiteral("isc_screen_%1_%2").arg(width).arg(dark ? "dark" : "light"));

    // Tabs and the search narrow the list without asking again.
    f.screen->setTab(devolucion_isc_vista::Tab::rendidas);
    // The lines with i = 0 and 3, which are GRIFO SUR 1 and GRIFO SUR 4.
    QCOMPARE(f.screen->lineasFiltradas().size(), 2);
    // Lower case on purpose: the search has to find "GRIFO SUR 4" without regard to case.
    QTest::keyClicks(f.screen->searchField(), QStringLiteral("grifo sur 4"));
    QCOMPARE(f.screen->lineasFiltradas().size(), 1);
    f.screen->limpiarFiltrosKpi();
    QCOMPARE(f.screen->lineasFiltradas().size(), 1); // the search stays
    f.screen->searchField()->selectAll();
    QTest::keyClick(f.screen->searchField(), Qt::Key_Backspace);
    f.screen->setEjecutora(QStringLiteral("v:unidad lima"));
    // Three also proves that the tab filter was cleared above: with rendidas still on, i = 3 would
    // be the sole match in Lima.
    QCOMPARE(f.screen->lineasFiltradas().size(), 3);
    QCOMPARE(f.pedidos(), 1);
}

void TestDevolucionIscScreen::staleQuarterIsDropped()
{
    Fixture f;
    // The first quarter's answer waits until the newer one has landed.
    f.svc.on("GET", kReporte, [](const FakeRequest &r) {
        if (r.query.contains(QStringLiteral("2026Q1")))
            return FakeResponse::json(200, reporteJson("2026Q1", 2));
        // The held answer is that of 2026Q2, the quarter the screen opens on. 2026Q1, chosen
        // afterwards, is answered at once, so the two answers arrive in reverse order.
        return FakeResponse::json(200, reporteJson("2026Q2", 5)).heldBack();
    });
    f.abrir();
    // The opening request has to be waiting at the server before another quarter is chosen, or
    // there would be no late answer to test.
    QTRY_COMPARE(f.svc.heldCount(), 1);
    // elegirTrimestre() does not finish until a tile is pressed, so it is started without waiting
    // and the test goes on to press one.
    auto eleccion = test_support::startWatched(f.screen->elegirTrimestre());
    QTRY_VERIFY(abierto<QPushButton>(QStringLiteral("TrimestreTile_2026Q1")));
    // Only the quarters up to the current one in 2026.
    QVERIFY(!abierto<QPushButton>(QStringLiteral("TrimestreTile_2026Q3")));
    QVERIFY(abierto<QPushButton>(QStringLiteral("TrimestreTile_2026Q2"))->isChecked());
    QTest::mouseClick(abierto<QPushButton>(QStringLiteral("TrimestreTile_2026Q1")), Qt::LeftButton);
    QTRY_VERIFY(eleccion->done);
    QCOMPARE(f.screen->trimestre(), QStringLiteral("2026Q1"));
    // 2026Q2 is still held at this point, so a report on the screen can come just from 2026Q1.
    QTRY_VERIFY(f.screen->reporte());
    QCOMPARE(f.screen->reporte()->filtro.trimestre, QStringLiteral("2026Q1"));
    // Set up before the release, or the signal could be missed.
    QSignalSpy escrito(&f.svc, &FakeService::answerWritten);
    QCOMPARE(f.svc.releaseHeld(), 1);
    QTRY_VERIFY(escrito.count() >= 1);
    // An ignored answer leaves nothing to wait for, so a fixed pause gives it time to arrive and
    // do harm.
    QTest::qWait(100);
    QCOMPARE(f.screen->reporte()->filtro.trimestre, QStringLiteral("2026Q1"));
    // Two lines belong to 2026Q1; the late answer would have brought five.
    QCOMPARE(f.screen->lineasFiltradas().size(), 2);
    QCOMPARE(f.screen->botonTrimestre()->text(), QStringLiteral("Ene–Mar 2026"));
}

void TestDevolucionIscScreen::failedLoadKeepsRows()
{
    Fixture f;
    // Used in order, one per load. The row counts 3 and 4 tell which answer is on the screen.
    f.svc.on("GET", kReporte, QList<FakeResponse>{FakeResponse::json(200, reporteJson("2026Q2", 3)),
                                                 FakeResponse::json(500, R"({"detail":"Servicio caído"})"),
                                                 FakeResponse::json(200, reporteJson("2026Q2", 4))});
    f.abrir();
    QTRY_COMPARE(f.screen->listState(), RecordListScreen::ListState::list);
    startDetached(f.screen->cargar(), QStringLiteral("test"));
    QTRY_VERIFY(f.screen->errorBanner()->isVisible());
    // The banner carries the server's own detail, without the name of an exception class.
    QVERIFY(f.screen->errorBannerText()->text().contains(QStringLiteral("Servicio caído")));
    QVERIFY(!f.screen->errorBannerText()->text().contains(QStringLiteral("Exception")));
    // The three rows of the first load stay in view under the banner; a failed reload does not
    // empty the list.
    QCOMPARE(f.screen->lineasFiltradas().size(), 3);
    QVERIFY(f.screen->reporte());
    saveSnapshot(&f.ventana, QStringLiteral("isc_screen_error_kept"));
    // The button is found by its text among the banner's children.
    QPushButton *reintentar = nullptr;
    for (QPushButton *b : f.screen->errorBanner()->findChildren<QPushButton *>())
        if (b->text() == QStringLiteral("Reintentar"))
            reintentar = b;
    QVERIFY(reintentar);
    QTest::mouseClick(reintentar, Qt::LeftButton);
    QTRY_COMPARE(f.screen->lineasFiltradas().size(), 4);
    QVERIFY(!f.screen->errorBanner()->isVisible());
}

void TestDevolucionIscScreen::treasuryChangeReloadsOnce()
{
    Fixture f;
    f.svc.on("GET", kReporte, FakeResponse::json(200, reporteJson("2026Q2", 2)));
    f.abrir();
    QTRY_COMPARE(f.screen->listState(), RecordListScreen::ListState::list);
    QCOMPARE(f.pedidos(), 1);
    // The window coming back does not reload by itself.
    QEvent activar(QEvent::WindowActivate);
    // Sent straight to the screen, so the check does not depend on the desktop really activating
    // the window.
    QApplication::sendEvent(f.screen, &activar);
    QTest::qWait(50);
    QCOMPARE(f.pedidos(), 1);
    f.tesoreria.marcarGastosActualizados();
    QTRY_COMPARE(f.pedidos(), 2);
    // A second request for the same notice would show up during this pause.
    QTest::qWait(50);
    QCOMPARE(f.pedidos(), 2);
    // A further notice loads again, so the screen keeps listening after the first one.
    f.tesoreria.marcarGastosActualizados();
    QTRY_COMPARE(f.pedidos(), 3);
}

void TestDevolucionIscScreen::zipExportOnce()
{
    Fixture f;
    f.svc.on("GET", kReporte, FakeResponse::json(200, reporteJson("2026Q2", 2)));
    f.abrir();
    QTRY_COMPARE(f.screen->listState(), RecordListScreen::ListState::list);
    // The export starts out as PDF, which pdfGuideThroughDialog relies on, so ZIP has to be
    // chosen.
    f.screen->setFormato(ExportFormatoReporte::zip);
    QCOMPARE(f.screen->fab()->text(), QStringLiteral("Descargar ZIP"));
    auto primero = test_support::startWatched(f.screen->exportar());
    // Checked without waiting: the flag has to be up before exportar() first suspends, since it is
    // what turns the second call away.
    QVERIFY(f.screen->exportando());
    auto segundo = test_support::startWatched(f.screen->exportar());
    QTRY_VERIFY(primero->done && segundo->done);
    // Both calls have ended, yet the user was asked for a file name once.
    QCOMPARE(f.guardados.size(), 1);
    // The name is made of the quarter and the per4949 value of the report.
    QCOMPARE(f.guardados.first(), (QStringList{"Guardar pack Macro ISC", "macro_isc_2026Q2_202606.zip"}));
    QTRY_COMPARE(toast(), QStringLiteral("Pack guardado sin Macro oficial empaquetada. Descárgala en SUNAT y pega los CSV."));
    QFile zip(f.dir.filePath("macro_isc_2026Q2_202606.zip"));
    QVERIFY(zip.open(QIODevice::ReadOnly));
    const std::unique_ptr<ZipArchive> archivo = mediaExtensionPart<ZipPart>().openBytes(zip.readAll());
    QVERIFY(archivo);
    // A single entry, in line with the toast: the pack was written without the official Macro.
    QCOMPARE(archivo->entryCount(), 1);
    // The flag has to drop at the end, or no later export could start.
    QVERIFY(!f.screen->exportando());
}

void TestDevolucionIscScreen::zipRefusedWithBlockers()
{
    Fixture f;
    // Two lines and a blocker count of two.
    f.svc.on("GET", kReporte, FakeResponse::json(200, reporteJson("2026Q2", 2, 2)));
    f.abrir();
    QTRY_COMPARE(f.screen->listState(), RecordListScreen::ListState::list);
    f.screen->setFormato(ExportFormatoReporte::zip);
    // Blockers stop the ZIP alone; switching the format to PDF enables the button again with the
    // same report.
    QVERIFY(!f.screen->fab()->isEnabled());
    f.screen->setFormato(ExportFormatoReporte::pdf);
    QVERIFY(f.screen->fab()->isEnabled());
}

void TestDevolucionIscScreen::pdfGuideThroughDialog()
{
    Fixture f;
    f.svc.on("GET", kReporte, FakeResponse::json(200, reporteJson("2026Q2", 3)));
    f.abrir();
    QTRY_COMPARE(f.screen->listState(), RecordListScreen::ListState::list);
    // exportar() stays suspended while the dialog is open, so it is watched rather than awaited.
    auto exportando = test_support::startWatched(f.screen->exportar());
    QTRY_VERIFY(abierto<ConfirmExportPdfPanel>(QStringLiteral("ConfirmExportPdfPanel")));
    ConfirmExportPdfPanel *panel = abierto<ConfirmExportPdfPanel>(QStringLiteral("ConfirmExportPdfPanel"));
    // A second press while the dialog is open starts nothing.
    auto otra = test_support::startWatched(f.screen->exportar());
    // Checked without QTRY_: the refused call must return at once, not wait for the open dialog.
    QVERIFY(otra->done);
    // The button stays disabled until the dialog has loaded the accounts from the fixture's
    // server.
    QTRY_VERIFY(panel->botonConfirmar()->isEnabled());
    QVERIFY(panel->cuentas()->currentText().endsWith(QStringLiteral(" · 191-1")));
    saveSnapshot(abierto<ModalPanelRoute>(QStringLiteral("ConfirmExportPdfDialog")), QStringLiteral("isc_confirm_dialog"));
    QTest::mouseClick(panel->botonConfirmar(), Qt::LeftButton);
    // Writing the PDF may take longer than the five seconds QTRY_VERIFY allows by default.
    QTRY_VERIFY_WITH_TIMEOUT(exportando->done, 30000);
    QCOMPARE(f.guardados.size(), 1);
    QCOMPARE(f.guardados.first(), (QStringList{"Guardar guía Devolución ISC", "guia_devolucion_isc_todos.pdf"}));
    QTRY_COMPARE(toast(), QStringLiteral("Guía PDF guardada"));
    QVERIFY(QFile::exists(f.dir.filePath("guia_devolucion_isc_todos.pdf")));
}

void TestDevolucionIscScreen::linkBannerOpensThroughOpener()
{
    Fixture f;
    f.svc.on("GET", kReporte, FakeResponse::json(200, reporteJson("2026Q2", 1)));
    f.abrir();
    QList<QUrl> urls;
    // Built on its own with its own recorder. The fixture is still needed, because the toast
    // appears in its window.
    ReportesPdsLinkBanner banner(QStringLiteral("Presentar en SUNAT ISC"), QStringLiteral("https://sol.example.pe/isc"),
                                 QStringLiteral("Enlace SUNAT ISC copiado. Ábrelo en el navegador."),
                                 [&urls](const QUrl &u) {
                                     urls << u;
                                     return true;
                                 });
    auto w = test_support::startWatched(banner.abrir());
    QTRY_VERIFY(w->done);
    QCOMPARE(urls, QList<QUrl>{QUrl(QStringLiteral("https://sol.example.pe/isc"))});
    // The link is copied even when the opener succeeds, as the toast text promises.
    QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("https://sol.example.pe/isc"));
    QTRY_COMPARE(toast(), QStringLiteral("Enlace SUNAT ISC copiado. Ábrelo en el navegador."));
    // A link that is not a web address never reaches the opener.
    ReportesPdsLinkBanner malo(QStringLiteral("x"), QStringLiteral("file:///etc/passwd"), QStringLiteral("ok"),
                               [&urls](const QUrl &u) {
                                   urls << u;
                                   return true;
                               });
    auto w2 = test_support::startWatched(malo.abrir());
    QTRY_VERIFY(w2->done);
    // Still the one address from the first banner: the file: link was turned away before the
    // opener, and the toast falls back to the copied link.
    QCOMPARE(urls.size(), 1);
    QTRY_COMPARE(toast(), QStringLiteral("No se pudo abrir; enlace copiado."));
}

void TestDevolucionIscScreen::tableTapsAndPdf()
{
    QList<qint64> pdfs;
    // The last argument is called when a PDF cell is tapped; here it records the file id, or 0 if
    // the line has none.
    ReportesLineasView tabla(ReportesLineasView::Modo::tabla,
                             devolucion_isc_vista::reglasIsc([](Decimal d) { return QStringLiteral("S/ ") + d.toString(2); }),
                             [&pdfs](const SubsidioDieselLinea &l) { pdfs << l.idArchivo.value_or(0); });
    tabla.resize(1600, 600);
    // The rows go through the real response parser, so they have the shape the screen itself would
    // pass on.
    const ReporteDevolucionIscResponse r =
        ReporteDevolucionIscResponse::fromJson(QJsonDocument::fromJson(reporteJson("2026Q2", 3)).object());
    tabla.setLineas(r.lineas);
    tabla.show();
    QVERIFY(QTest::qWaitForWindowExposed(&tabla));
    const ReportesLineaFila fila = tabla.filas().first();
    // The PDF cell: after the chevron and the first four columns.
    const double xPdf = 40 + 100 + 110 + 280 + 90 + 8 + 6 + 9;
    // The sum gives x = 643, inside the PDF cell, and y = 24 is half of the 48 that a closed row
    // measures. 1360 is the width the row is laid out in.
    tabla.tocar(fila, QPointF(xPdf, 24), 1360);
    QCOMPARE(pdfs, QList<qint64>{100});
    QTest::qWait(10);
    // The tap belonged to the PDF cell alone; the short wait above would let a delayed opening of
    // the row show up.
    QVERIFY(!tabla.expandido(fila.clave));
    // x = 700 lies past the PDF cell, so this tap opens the row.
    tabla.tocar(fila, QPointF(700, 24), 1360);
    QTRY_VERIFY(tabla.expandido(fila.clave));
    QVERIFY(tabla.layoutDe(fila, 1360).alto > 48);
    // Centred in a wider viewport, scrolling sideways in a narrow one.
    QCOMPARE(tabla.scrollHorizontal()->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    tabla.resize(1000, 600);
    QCOMPARE(tabla.scrollHorizontal()->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    saveSnapshot(&tabla, QStringLiteral("isc_tabla_abierta"));

    // The same rules and lines as cards, without a PDF callback; the row is opened by its key
    // instead of by a tap.
    ReportesLineasView cards(ReportesLineasView::Modo::tarjetas,
                             devolucion_isc_vista::reglasIsc([](Decimal d) { return QStringLiteral("S/ ") + d.toString(2); }), {});
    cards.resize(390, 700);
    cards.setLineas(r.lineas);
    cards.show();
    cards.toggle(cards.filas().first().clave);
    QTRY_VERIFY(cards.expandido(cards.filas().first().clave));
    saveSnapshot(&cards, QStringLiteral("isc_cards_abierta"));
}

void TestDevolucionIscScreen::preflightCardOpens()
{
    // The second problem has neither row nor severity and must count as a notice, which gives one
    // block and one notice in the heading.
    const QJsonObject json{{"problemas", QJsonArray{QJsonObject{{"anexo", "1"}, {"fila", 12}, {"mensaje", "Falta guía"},
                                                                {"severidad", "blocker"}},
                                                    QJsonObject{{"anexo", "3"}, {"mensaje", "Revisa RUC"}}}}};
    const DevolucionIscPreflightMacro p = DevolucionIscPreflightMacro::fromJson(json);
    ReportesMacroPreflightCard card(p);
    card.resize(700, 200);
    card.show();
    QVERIFY(card.encabezado()->text().startsWith(QStringLiteral("No se puede exportar a Macro SUNAT  ·  1 bloqueo · 1 aviso")));
    // The card starts closed; alternar() shows the list.
    QVERIFY(!card.lista()->isVisible());
    card.alternar();
    QVERIFY(card.lista()->isVisible());
    saveSnapshot(&card, QStringLiteral("isc_preflight_abierto"));
    // Without problems there is nothing to unfold, so alternar() leaves the card closed.
    ReportesMacroPreflightCard vacia(DevolucionIscPreflightMacro{});
    vacia.alternar();
    QVERIFY(!vacia.expandido());
}

KORVAN_UI_TEST_MAIN(TestDevolucionIscScreen)

} // namespace tst_reportes_devolucion_isc_screen

#include "tst_reportes_devolucion_isc_screen.moc"
