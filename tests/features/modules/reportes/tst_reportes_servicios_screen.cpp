/*
 * Drives the services report screen against a scripted HTTP service and checks what it requests,
 * shows, saves and exports. A test scripts the answers on the Banco's fake before it opens a
 * screen, because opening starts the first load; it then polls until the load has settled. Reloads
 * go through cargar() directly, and the recorded requests tell which calls were made, in which
 * order and with which query. The save dialog is replaced by a process-wide picker that has to be
 * removed after the test, and toasts are read back through the messenger that the Banco points at
 * its own window.
 */
#include "core/async/async.h"
#include "core/time/clock.h"
#include "core/time/timers.h"
#include "core/ui/app_navigator.h"
#include "core/ui/mireth_feedback.h"
#include "core/ui/mireth_toast.h"
#include "core/ui/save_file_dialog.h"
#include "features/general/ui/expandable_search_toolbar.h"
#include "features/modules/finanzas/finanzas_periodo_store.h"
#include "features/modules/reportes/api/reportes_api.h"
#include "features/modules/reportes/ui/reportes_export_bar.h"
#include "features/modules/reportes/ui/reportes_servicios_trazabilidad_screen.h"
#include "features/modules/reportes/ui/servicios_jerarquia_view.h"
#include "widgets/financial_kpi_theme.h"
#include "widgets/module_screen_parts.h"

#include "fake_service.h"
#include "task_runner.h"
#include "theme_test_support.h"

#include <QLabel>
#include <QLineEdit>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QUrlQuery>
#include <QVBoxLayout>
#include "ui_test_main.h"

namespace tst_reportes_servicios_screen {

using namespace test_support;
using namespace std::chrono_literals;

namespace {

// The two paths serve both to script the fake and to count what reached it, so a changed route
// must be changed here or the counts fall to zero.
const QString kPrefs = QStringLiteral("/api/auth/me/ui-prefs");
const QString kReporte = QStringLiteral("/api/auth/reportes/servicios/trazabilidad");

// Parents are listed beside their fields. The first load test looks for the parent in the query
// and for the field in the screen's selection.
const QByteArray kPrefsGuardadas = R"({"bloques_activos":["identificacion_servicio","identificacion_servicio.cliente",
  "gastos_recurrentes","gastos_recurrentes.monto"]})";

// pagado_recurrentes is text on purpose: the screen has to show a dash for it and the PDF export
// has to refuse it. Service 1 carries an expense with payment, voucher and item, while service 2
// has no expenses at all, so both shapes are parsed in one answer.
const QByteArray kDos = R"J({"kpis":{"servicios":7,"cobrado":1500.5,"pagado_recurrentes":"n/d","brechas":2},
 "servicios":[
  {"id_servicio":1,"codigo":"EXP-1","cliente_nombre":"Minera Sur","ejecutora_nombre":"Planta Norte",
   "fecha_servicio":"2026-03-01","gastos_recurrentes":[{"id_gasto":11,"monto":120,"economico_grupo":"Combustible",
   "pagos":[{"id_aplicacion": 1, "id_pago":7,"monto_aplicado":120,"medio_pago":"yape"}],
   "comprobantes":[{"id_comprobante":31,"serie_numero":"F001-31","total":118,"items":[{"id_item": 1, "descripcion":"Diesel","cantidad":2.5}]}]}],
   "recorrido":[{"tipo":"servicio"},{"tipo":"cobro"}]},
  {"id_servicio":2,"codigo":"EXP-2","cliente_nombre":"Agrícola Ñandú","fecha_servicio":"2026-03-02"}]})J";

// Its only service has id 9, which kDos lacks, so the first id on screen tells which of two
// overlapping answers was taken.
const QByteArray kUno = R"J({"kpis":{"servicios":1},"servicios":[
  {"id_servicio":9,"codigo":"EXP-9","cliente_nombre":"Nuevo","fecha_servicio":"2026-04-01"}]})J";

// Builds the real API client with a fixed token and organisation. Both times are set to 3 s, well
// under the 8 s that the tests poll for a load to settle.
ReportesApi cliente(const QString &base)
{
    // The lambda is a coroutine and captures nothing, so it reads nothing from its closure when it
    // runs.
    TokenProvider token = []() -> QCoro::Task<QString> { co_return QStringLiteral("tok"); };
    OrgIdProvider org = [] { return QStringLiteral("3"); };
    ReportesApiTiempos t;
    t.reportes = 3s;
    t.preferencias = 3s;
    return ReportesApi(base, token, org, t);
}

// The screen with its level dialog answered by the test.
class Pantalla : public ReportesServiciosTrazabilidadScreen
{
public:
    using ReportesServiciosTrazabilidadScreen::ReportesServiciosTrazabilidadScreen;
    // What the next openings of the dialog return. Empty, the initial state, means that the user
    // cancelled.
    std::optional<QStringList> respuestaDialogo;

protected:
    // Ignores the current selection it is given and finishes without suspending, so
    // configurarBloques() goes straight on to saving or to the cancelled path.
    QCoro::Task<std::optional<QStringList>> dialogoConfiguracion(QStringList) override
    {
        // A copy: the answer serves every opening.
        std::optional<QStringList> respuesta = respuestaDialogo;
        co_return respuesta;
    }
};

// One test's surroundings: window, toast target, fake service, client and chosen month. A test
// declares it before its screen, so the screen is destroyed first and never outlives the client
// and the period store it was built with.
struct Banco
{
    // The client takes the fake's address in the initialiser list, which works because fake is
    // declared before api and members are built in declaration order.
    Banco()
        : api(cliente(fake.baseUrl()))
    {
        ventana.resize(1280, 900);
        auto *capa = new QVBoxLayout(&ventana);
        // No delete is needed: adding the host to the layout makes the window its parent, and the
        // window deletes it.
        host = new PageHost;
        capa->addWidget(host);
        ventana.show();
        AppNavigator::setHost(host);
        AppMessenger::setWindow(&ventana);
        // Set before a screen exists, so the first request already asks for this month. The
        // exported file names (2026_03) and the empty title (Marzo 2026) follow from it too.
        periodos.setMesesMultiPara(ReportesServiciosTrazabilidadScreen::kModuleId, QStringList{"2026-03"});
    }
    // The screen is a window of its own, owned by the caller. The width picks the starting layout:
    // the default 1280 gives the table, and 1000 gives cards.
    std::unique_ptr<Pantalla> abrir(int ancho = 1280)
    {
        auto s = std::make_unique<Pantalla>(api, &periodos);
        s->resize(ancho, 900);
        s->show();
        return s;
    }
    // Runs before the members are destroyed, so the global navigator and messenger let go of the
    // host and the window while both still exist.
    ~Banco()
    {
        AppNavigator::clearHost(host);
        AppMessenger::clearWindow(&ventana);
    }
    // The report requests received so far, oldest first, so first() is the opening load and last()
    // the latest reload.
    QList<FakeRequest> reportes() const { return fake.requestsTo("GET", kReporte); }

    QWidget ventana; // where the toasts show
    PageHost *host = nullptr;

    // Has to stay above api, whose constructor argument is this object's address.
    FakeService fake;
    ReportesApi api;
    FinanzasPeriodoStore periodos;
};

// True once a load has ended either way. Before the first load there is neither report nor error,
// so it is false even when nothing is running. After that it stays true until a reload starts, so
// a test that expects a reload waits for the request count first.
bool listo(const ReportesServiciosTrazabilidadScreen &s)
{
    return !s.cargando() && (s.reporte().has_value() || s.error());
}

// Gives an empty text when the label is missing, so a test fails on its comparison instead of on a
// null pointer.
QString textoError(ReportesServiciosTrazabilidadScreen &s)
{
    const auto *l = s.errorPage()->findChild<QLabel *>(QStringLiteral("reportes_serviciosErrorTexto"));
    return l ? l->text() : QString();
}

void buscar(ReportesServiciosTrazabilidadScreen &s, const QString &texto)
{
    // As typed: the toolbar follows the user's edits.
    s.searchField()->setText(texto);
    // QLineEdit::setText emits textChanged but not textEdited, so the signal of a real keystroke
    // is sent by hand.
    emit s.searchField()->textEdited(texto);
}

// Empty when no toast is up, which lets QTRY checks poll it until the message appears.
QString toast()
{
    MirethFloatingToast *t = MirethFeedback::currentToast();
    return t ? t->message() : QString();
}

// The value a metric card shows, by its title.
bool tarjetaMuestra(QWidget *fila, const QString &titulo, const QString &valor)
{
    // The first card with the title decides the result. A title that is not found gives false, so
    // a missing card fails a check just as a wrong value does.
    for (FinancialKpiMetricContent *c : fila->findChildren<FinancialKpiMetricContent *>())
        if (c->titleText() == titulo)
            return c->valueText() == valor;
    return false;
}

} // namespace

class TstReportesServiciosScreen : public QObject
{
    Q_OBJECT

private slots:
    // QtTest calls this after each test function and each data row, also after a failed one. The
    // pickers capture locals of the test by reference, so one left installed would refer to
    // variables that are gone.
    void cleanup() { setSaveFilePathPickerForTests({}); }

    // The first load reads the stored levels, then asks the report with their blocks and months; later loads keep the levels.
    void primeraCargaLeeSeleccionYLuegoElReporte()
    {
        Banco b;
        b.fake.on("GET", kPrefs, FakeResponse::json(200, kPrefsGuardadas));
        b.fake.on("GET", kReporte, FakeResponse::json(200, kDos));
        auto s = b.abrir();
        // The generation goes from 0 to 1 when the first answer is taken, so this wait also rules
        // out a load that ended in an error.
        QTRY_VERIFY_WITH_TIMEOUT(listo(*s) && s->generacion() == 1, 8000);
        QCOMPARE(b.fake.requestsTo("GET", kPrefs).size(), 1);
        // Order matters here: the stored levels have to be known before the report can be asked
        // with their blocks.
        QCOMPARE(b.fake.requests().first().path, kPrefs);
        const QUrlQuery q(b.reportes().first().query);
        QCOMPARE(q.queryItemValue("meses"), QStringLiteral("2026-03"));
        QVERIFY(q.queryItemValue("bloques").contains("gastos_recurrentes"));
        QVERIFY(s->seleccion().contains("gastos_recurrentes.monto"));
        QCOMPARE(s->serviciosParaVista().size(), 2);
        QCOMPARE(s->listState(), RecordListScreen::ListState::list);
        // The key joins the generation and the layout: 1 for the first report taken, t for table.
        // The reload below makes it 2-t, and cards end in c.
        QCOMPARE(s->claveJerarquia(), QStringLiteral("sv-jerarquia-1-t"));
        // Server KPIs as sent; a figure that is no number is "—", never 0.
        QVERIFY(tarjetaMuestra(s->kpiRow(), "Servicios", "7"));
        // The answer has no such figure among its kpis, so this one is worked out on the client
        // from the services.
        QVERIFY(tarjetaMuestra(s->kpiRow(), "Eventos", "3"));
        QVERIFY(tarjetaMuestra(s->kpiRow(), "Pagado", "—"));
        QVERIFY(tarjetaMuestra(s->kpiRow(), "Brechas", "2"));

        runTask(s->cargar());
        QCOMPARE(b.fake.requestsTo("GET", kPrefs).size(), 1);
        QCOMPARE(b.reportes().size(), 2);
        QCOMPARE(s->claveJerarquia(), QStringLiteral("sv-jerarquia-2-t"));

        // A search narrows, the KPI keys stay; the server's "Servicios" stays as sent.
        buscar(*s, QStringLiteral("  agrícola "));
        // The typed text has spaces around it and a lower-case initial, yet it finds "Agrícola
        // Ñandú": the search trims and ignores case. Polled, as the list need not follow the edit
        // at once.
        QTRY_COMPARE(s->serviciosParaVista().size(), 1);
        QCOMPARE(s->serviciosParaVista().first().idServicio, 2);
        QVERIFY(tarjetaMuestra(s->kpiRow(), "Servicios", "7"));
        // An unfinished regular expression is searched as plain text: it matches no service and
        // raises no error. The empty page then names the month, not the search.
        buscar(*s, QStringLiteral("(.*"));
        QTRY_COMPARE(s->listState(), RecordListScreen::ListState::empty);
        QCOMPARE(s->emptyTitle()->text(), QStringLiteral("Sin servicios en Marzo 2026"));
    }

    // When the stored levels can't be read the load stops there. Asking the report with guessed
    // blocks would show the user a selection that is not theirs.
    void seleccionIlegibleNoPideElReporte()
    {
        Banco b;
        b.fake.on("GET", kPrefs, FakeResponse::json(500, R"({"detail":"caído"})"));
        auto s = b.abrir();
        QTRY_VERIFY_WITH_TIMEOUT(listo(*s), 8000);
        QVERIFY(s->error());
        QCOMPARE(b.reportes().size(), 0);
        QCOMPARE(s->listState(), RecordListScreen::ListState::error);
        QVERIFY(textoError(*s).startsWith(QStringLiteral("No se pudo cargar el reporte.\n")));
        // Longer than the fixed sentence means that a cause follows it on the second line.
        QVERIFY(textoError(*s).size() > QStringLiteral("No se pudo cargar el reporte.\n").size());
    }

    // Two loads overlap: the older answer, arriving last, changes nothing.
    void respuestaViejaSeDescarta()
    {
        Banco b;
        b.fake.on("GET", kPrefs, FakeResponse::json(200, "{}"));
        // Answers are handed out in request order: the first request is parked until
        // releaseHeld(), the second is answered at once.
        b.fake.on("GET", kReporte, QList<FakeResponse>{FakeResponse::json(200, kDos).heldBack(), FakeResponse::json(200, kUno)});
        auto s = b.abrir();
        QTRY_VERIFY_WITH_TIMEOUT(b.fake.heldCount() == 1, 8000);
        // Starts the second load while the first still waits for its answer, and returns when the
        // second is done.
        runTask(s->cargar());
        QCOMPARE(s->reporte()->servicios.first().idServicio, 9);
        // Two loads have started but the generation is 1: it counts answers taken, not requests
        // sent.
        QCOMPARE(s->generacion(), 1);
        QCOMPARE(b.fake.releaseHeld(), 1);
        // That nothing happens can't be polled for, so the late answer gets a fixed 300 ms to
        // arrive before the state is checked again.
        QTest::qWait(300);
        QCOMPARE(s->reporte()->servicios.first().idServicio, 9);
        QCOMPARE(s->generacion(), 1);
        QVERIFY(!s->cargando());
    }

    void recargaFallidaMuestraErrorYLosKpisQuedan()
    {
        Banco b;
        b.fake.on("GET", kPrefs, FakeResponse::json(200, "{}"));
        b.fake.on("GET", kReporte, QList<FakeResponse>{FakeResponse::json(200, kDos), FakeResponse::drop()});
        auto s = b.abrir();
        QTRY_VERIFY_WITH_TIMEOUT(listo(*s) && s->generacion() == 1, 8000);
        runTask(s->cargar());
        QVERIFY(s->error());
        QCOMPARE(s->listState(), RecordListScreen::ListState::error);
        // The cards keep the figures of the last good report (7 services) while the list area
        // shows the error page.
        QVERIFY(tarjetaMuestra(s->kpiRow(), "Servicios", "7"));
        // A dropped connection is worded in Spanish, not in Qt's words.
        const QString texto = textoError(*s);
        QVERIFY2(!texto.contains("closed") && !texto.contains("Connection") && !texto.contains("Exception"), qPrintable(texto));
        test_support::saveSnapshotsInThemes(s.get(), QStringLiteral("reportes_servicios_error"));
        // "Reintentar" loads again and the error goes.
        b.fake.on("GET", kReporte, FakeResponse::json(200, kDos));
        runTask(s->cargar());
        QVERIFY(!s->error());
        QCOMPARE(s->listState(), RecordListScreen::ListState::list);
    }

    void configuracionFallidaNoRecarga()
    {
        Banco b;
        b.fake.on("GET", kPrefs, FakeResponse::json(200, "{}"));
        b.fake.on("GET", kReporte, FakeResponse::json(200, kDos));
        // The first save fails and the second succeeds, so one test covers both outcomes with the
        // same dialog answer.
        b.fake.on("PATCH", kPrefs, QList<FakeResponse>{FakeResponse::json(500, R"({"detail":"no"})"),
                                                      FakeResponse::json(200, kPrefsGuardadas)});
        auto s = b.abrir();
        QTRY_VERIFY_WITH_TIMEOUT(listo(*s), 8000);
        const QStringList nueva{"identificacion_servicio", "identificacion_servicio.cliente", "gastos_recurrentes",
                                "gastos_recurrentes.monto", "pagos", "pagos.medio"};
        s->respuestaDialogo = nueva;
        runTask(s->configurarBloques());
        // The new levels stay in force on screen although the save failed. Only the reload is held
        // back, so the request count stays at 1 and the view shows the payments level with the
        // data it already has.
        QCOMPARE(s->seleccion(), nueva);
        QTRY_VERIFY(toast().startsWith(QStringLiteral("No se pudo guardar la configuración: ")));
        QCOMPARE(b.reportes().size(), 1);
        QVERIFY(s->vista()->entrada().verPagos);
        // Saved: the report is asked again with the new blocks.
        runTask(s->configurarBloques());
        QTRY_COMPARE_WITH_TIMEOUT(b.reportes().size(), 2, 8000);
        QVERIFY2(b.reportes().last().query.contains("pagos"), qPrintable(b.reportes().last().query));
        // Cancelled: nothing is saved.
        s->respuestaDialogo.reset();
        runTask(s->configurarBloques());
        // Two saves for three openings: the failed one and the good one. The cancelled dialog sent
        // nothing.
        QCOMPARE(b.fake.requestsTo("PATCH", kPrefs).size(), 2);
    }

    void exportaLosTresFormatos_data()
    {
        // The format travels as an int, so the enum needs no metatype registration for the data
        // table.
        QTest::addColumn<int>("formato");
        QTest::addColumn<QString>("nombre");
        QTest::addColumn<QByteArray>("inicio");
        // The last column is how the written file must begin: the quoted header row for CSV, the
        // ZIP signature for a workbook, and the PDF signature. Month 2026-03 becomes 2026_03 in
        // the name, and the PDF starts with informe where the other two start with reporte.
        QTest::newRow("csv") << int(ExportFormatoReporte::csv) << "reporte_servicios_trazabilidad_2026_03.csv"
                             << QByteArray("\"Servicio\",\"Cliente\"");
        QTest::newRow("excel") << int(ExportFormatoReporte::excel) << "reporte_servicios_trazabilidad_2026_03.xlsx"
                               << QByteArray("PK");
        QTest::newRow("pdf") << int(ExportFormatoReporte::pdf) << "informe_servicios_trazabilidad_2026_03.pdf"
                             << QByteArray("%PDF");
    }
    void exportaLosTresFormatos()
    {
        QFETCH(int, formato);
        QFETCH(QString, nombre);
        QFETCH(QByteArray, inicio);
        Banco b;
        b.fake.on("GET", kPrefs, FakeResponse::json(200, "{}"));
        // The unreadable figure becomes 80, or the PDF row would fail before it writes a file.
        // replace() edits in place, so it works on a copy of the shared constant.
        b.fake.on("GET", kReporte, FakeResponse::json(200, QByteArray(kDos).replace("\"n/d\"", "80")));
        QTemporaryDir carpeta;
        QStringList pedidos;
        // Records the title and the suggested name, then accepts that name inside the temporary
        // folder. The folder is declared before the screen, so it is still there for as long as
        // the screen can write.
        setSaveFilePathPickerForTests([&](QWidget *, QString titulo, QString sugerido, QStringList) -> QCoro::Task<std::optional<QString>> {
            pedidos << titulo + QLatin1Char('|') + sugerido;
            co_return carpeta.filePath(sugerido);
        });
        auto s = b.abrir();
        QTRY_VERIFY_WITH_TIMEOUT(listo(*s), 8000);
        s->setFormato(ExportFormatoReporte(formato));
        QCOMPARE(s->fab()->text(), ReportesScreenFrame::etiquetaDescarga(ExportFormatoReporte(formato)));
        runTask(s->exportar(ExportFormatoReporte(formato)), 30000);
        // Comparing the whole list also proves that the dialog was asked exactly once.
        QCOMPARE(pedidos, QStringList{QStringLiteral("Guardar reporte de trazabilidad|") + nombre});
        QFile f(carpeta.filePath(nombre));
        QVERIFY(f.open(QIODevice::ReadOnly));
        QVERIFY(f.readAll().startsWith(inicio));
        QTRY_COMPARE(toast(), QStringLiteral("Archivo guardado: ") + carpeta.filePath(nombre));
        QVERIFY(!s->exportando());
    }

    // While one export waits on the save dialog, a second press asks nothing; a cancelled dialog warns.
    void segundaExportacionNoSaleYCancelarAvisa()
    {
        Banco b;
        b.fake.on("GET", kPrefs, FakeResponse::json(200, "{}"));
        b.fake.on("GET", kReporte, FakeResponse::json(200, kDos));
        int llamadas = 0;
        bool soltar = false;
        // Stays open until soltar is set, sleeping 10 ms at a time so that the event loop keeps
        // running. It reads the test's locals, so the test has to release it and wait for the
        // export to end before it returns.
        setSaveFilePathPickerForTests([&](QWidget *, QString, QString, QStringList) -> QCoro::Task<std::optional<QString>> {
            ++llamadas;
            while (!soltar)
                co_await appTimers().sleep(10ms);
            co_return std::nullopt;
        });
        auto s = b.abrir();
        QTRY_VERIFY_WITH_TIMEOUT(listo(*s), 8000);
        s->setFormato(ExportFormatoReporte::csv);
        // A click starts the export and returns. runTask would wait for the export to end, which
        // can't happen while the picker is held.
        QTest::mouseClick(s->fab(), Qt::LeftButton);
        QTRY_COMPARE(llamadas, 1);
        QVERIFY(s->exportando());
        QCOMPARE(s->fab()->text(), QStringLiteral("Descargando…"));
        QCOMPARE(s->fab()->iconName(), QStringLiteral("hourglass_top"));
        runTask(s->exportar(ExportFormatoReporte::csv));
        // The bar is locked during an export as well: touching it leaves the format at CSV.
        s->exportBar()->tocar(1);
        QCOMPARE(s->formato(), ExportFormatoReporte::csv);
        QCOMPARE(llamadas, 1);
        soltar = true;
        // Ends the export before the locals that the picker reads go out of scope. The button then
        // gets its normal label back.
        QTRY_VERIFY(!s->exportando());
        QTRY_COMPARE(toast(), QStringLiteral("No se eligió ubicación para guardar"));
        QCOMPARE(s->fab()->text(), QStringLiteral("Descargar CSV"));
    }

    // The PDF summary refuses a figure that is no number: the export fails, nothing is asked.
    void pdfConResumenIlegibleFalla()
    {
        Banco b;
        b.fake.on("GET", kPrefs, FakeResponse::json(200, "{}"));
        // The same report reaches the save dialog as CSV in
        // segundaExportacionNoSaleYCancelarAvisa, so the refusal belongs to the PDF. It comes
        // before the dialog, so the user is not asked for a place for a file that can't be made.
        b.fake.on("GET", kReporte, FakeResponse::json(200, kDos));
        int llamadas = 0;
        setSaveFilePathPickerForTests([&](QWidget *, QString, QString, QStringList) -> QCoro::Task<std::optional<QString>> {
            ++llamadas;
            co_return std::nullopt;
        });
        auto s = b.abrir();
        QTRY_VERIFY_WITH_TIMEOUT(listo(*s), 8000);
        runTask(s->exportar(ExportFormatoReporte::pdf), 30000);
        QTRY_VERIFY(toast().startsWith(QStringLiteral("Error al exportar: ")));
        QVERIFY(!toast().contains(QStringLiteral("Exception")));
        QCOMPARE(llamadas, 0);
        QVERIFY(!s->exportando());
    }

    void nadaQueExportarNoPregunta()
    {
        Banco b;
        b.fake.on("GET", kPrefs, FakeResponse::json(200, "{}"));
        // The kpis object has no keys. A missing count is shown as 0, whereas a value that is
        // present but no number is shown as a dash.
        b.fake.on("GET", kReporte, FakeResponse::json(200, R"({"kpis":{},"servicios":[]})"));
        int llamadas = 0;
        setSaveFilePathPickerForTests([&](QWidget *, QString, QString, QStringList) -> QCoro::Task<std::optional<QString>> {
            ++llamadas;
            co_return std::nullopt;
        });
        auto s = b.abrir();
        QTRY_VERIFY_WITH_TIMEOUT(listo(*s), 8000);
        runTask(s->exportar(ExportFormatoReporte::csv));
        QCOMPARE(llamadas, 0);
        QCOMPARE(s->listState(), RecordListScreen::ListState::empty);
        // KPIs present but the list empty: the server's count, the empty page.
        QVERIFY(tarjetaMuestra(s->kpiRow(), "Servicios", "0"));
        test_support::saveSnapshotsInThemes(s.get(), QStringLiteral("reportes_servicios_vacio"));
    }

    void mesElegidoRecargaYFiltrosSeLimpian()
    {
        Banco b;
        b.fake.on("GET", kPrefs, FakeResponse::json(200, "{}"));
        b.fake.on("GET", kReporte, FakeResponse::json(200, kDos));
        auto s = b.abrir(1000);
        // Stands in for the month picker and chooses two months at once, without any window. It is
        // not called until abrirPeriodo() below.
        s->setPicker([](QWidget *, const MesesSeleccion &, std::function<void(const MesesSeleccion &)> elegir) {
            elegir(QStringList{"2026-01", "2026-02"});
        });
        QTRY_VERIFY_WITH_TIMEOUT(listo(*s), 8000);
        // 1000 wide: cards until the toggle asks for the table.
        QVERIFY(!s->vistaTablaActiva());
        QCOMPARE(s->claveJerarquia(), QStringLiteral("sv-jerarquia-1-c"));
        test_support::saveSnapshotsInThemes(s.get(), QStringLiteral("reportes_servicios_tarjetas"));
        // Only the suffix of the key changes. The generation stays at 1 because switching the
        // layout asks the server for nothing.
        s->setVistaTabla(true);
        QCOMPARE(s->claveJerarquia(), QStringLiteral("sv-jerarquia-1-t"));

        reportes_servicios_reporte::FiltrosKpi f;
        // The client is given in lower case and still selects "Minera Sur", one of the two
        // services.
        f.cliente = QStringLiteral("v:minera sur");
        s->setFiltros(f);
        QCOMPARE(s->serviciosParaVista().size(), 1);
        QVERIFY(s->kpiRow()->isVisible());
        s->limpiarFiltrosKpi();
        QVERIFY(!s->filtros().hay());
        QCOMPARE(s->serviciosParaVista().size(), 2);

        s->abrirPeriodo();
        QTRY_COMPARE_WITH_TIMEOUT(b.reportes().size(), 2, 8000);
        // The comma between the months may travel as %2C, so the value is fully decoded before it
        // is compared.
        QCOMPARE(QUrlQuery(b.reportes().last().query).queryItemValue("meses", QUrl::FullyDecoded),
                 QStringLiteral("2026-01,2026-02"));
        // The request is counted when it arrives, before its answer is shown, so the snapshot
        // waits for the load to settle.
        QTRY_VERIFY_WITH_TIMEOUT(listo(*s), 8000);
        test_support::saveSnapshotsInThemes(s.get(), QStringLiteral("reportes_servicios_tabla"));
    }

    void generadoEnHoraDeLima()
    {
        // Lima is five hours behind UTC, so 03:04:05 on 2 March is 22:04:05 on 1 March. The hour
        // is chosen to cross midnight, which checks the date as well as the time.
        ManualClock reloj(QDateTime(QDate(2026, 3, 2), QTime(3, 4, 5), Qt::UTC));
        setAppClock(&reloj);
        QCOMPARE(ReportesScreenFrame::generadoAhora(), QStringLiteral("2026-03-01T22:04:05"));
        setAppClock(nullptr);
    }
};

KORVAN_UI_TEST_MAIN(TstReportesServiciosScreen)

} // namespace tst_reportes_servicios_screen

#include "tst_reportes_servicios_screen.moc"
