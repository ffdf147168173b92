/*
 * Drives the eventuales traceability screen against a fake HTTP service and checks its requests,
 * final state, expandable rows and exports. A test builds a Banco, registers canned answers for
 * the preferences and report routes, and only then calls abrir(), because the first load follows
 * by itself. Waits poll listo(), joined with a request count or generacion() when a reload is
 * expected, since an earlier report can already satisfy it. The navigator host, messenger window
 * and save picker are shared by the process, so Banco's destructor and cleanup() release them
 * between tests.
 */
#include "core/ui/app_navigator.h"
#include "core/ui/mireth_feedback.h"
#include "core/ui/mireth_toast.h"
#include "core/ui/save_file_dialog.h"
#include "features/modules/finanzas/finanzas_periodo_store.h"
#include "features/modules/reportes/api/reportes_api.h"
#include "features/modules/reportes/domain/reportes_eventuales_config.h"
#include "features/modules/reportes/ui/eventuales_jerarquia_view.h"
#include "features/modules/reportes/ui/reportes_eventuales_trazabilidad_screen.h"
#include "widgets/financial_kpi_theme.h"

#include "fake_service.h"
#include "task_runner.h"
#include "theme_test_support.h"

#include <QLabel>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QUrlQuery>
#include <QVBoxLayout>
#include "ui_test_main.h"

namespace tst_reportes_eventuales_screen {

using namespace test_support;
using namespace std::chrono_literals;

namespace {

const QString kPrefs = QStringLiteral("/api/auth/me/ui-prefs");
const QString kReporte = QStringLiteral("/api/auth/reportes/eventuales/trazabilidad");

// The tests count on this shape: expense 1 has a payment and a two-item voucher, 2 has neither,
// 123 has only a payment. Planta Norte owns 1 and 2, Sede owns 123. The KPIs leave out
// "eventuales" on purpose of the first test, and adding an expense, payment or voucher shifts the
// expected counts below.
const QByteArray kTres = R"J({"kpis":{"operativos":2,"administrativos":1,"pagado":210,"brechas":1},
 "eventuales":[
  {"id_gasto":1,"monto":300,"estado":"pagado","economico_ambito":"operativo","economico_grupo":"Combustible",
   "economico_generica":"Diesel","economico_label":"Diesel B5","ejecutora_nombre":"Planta Norte","fecha_gasto":"2026-05-02",
   "pagos":[{"id_aplicacion":1,"id_pago":7,"fecha_pago":"2026-05-03","monto_aplicado":200,"medio_pago":"plin",
             "estado":"confirmado","requiere_comprobante":true}],
   "comprobantes":[{"id_comprobante":5,"id_pago":7,"serie_numero":"F001-5","total":300,"estado":"registrado",
                    "items":[{"id_item":1,"descripcion":"Diesel","cantidad":2.5,"total":250},
                             {"id_item":2,"descripcion":"Aceite","cantidad":1,"total":50}]}]},
  {"id_gasto":2,"monto":50,"economico_ambito":"operativo","ejecutora_nombre":"Planta Norte","estado":"pendiente"},
  {"id_gasto":123,"monto":10,"economico_ambito":"administrativo","economico_especifica":"Útiles","ejecutora_nombre":"Sede",
   "pagos":[{"id_aplicacion":3,"id_pago":9,"monto_aplicado":10,"medio_pago":"agente bcp"}]}]})J";

const QByteArray kAdm = R"J({"kpis":{"administrativos":1},"eventuales":[
  {"id_gasto":123,"monto":10,"economico_ambito":"administrativo","ejecutora_nombre":"Sede"}]})J";

const QByteArray kPrefsCpe = R"({"bloques_activos":["gasto_eventual","gasto_eventual.ambito","gasto_eventual.grupo",
  "gasto_eventual.monto","gasto_eventual.estado","pagos","pagos.fecha","pagos.monto","comprobantes_compra",
  "comprobantes_compra.documento","comprobantes_compra.monto"]})";

// Fixed token and organisation, so no login is needed; both times are 3 s, under the 8 s that the
// tests wait for a load.
ReportesApi cliente(const QString &base)
{
    TokenProvider token = []() -> QCoro::Task<QString> { co_return QStringLiteral("tok"); };
    OrgIdProvider org = [] { return QStringLiteral("3"); };
    ReportesApiTiempos t;
    t.reportes = 3s;
    t.preferencias = 3s;
    return ReportesApi(base, token, org, t);
}

// Member order matters: api is built from fake.baseUrl(), so fake must be declared before it. A
// screen keeps working with api and periodos, so tests declare the Banco first and the screen
// after it, which destroys the screen first.
struct Banco
{
    Banco()
        : api(cliente(fake.baseUrl()))
    {
        ventana.resize(1280, 900);
        auto *capa = new QVBoxLayout(&ventana);
        // Has no parent here; addWidget() hands it to ventana, which then deletes it.
        host = new PageHost;
        capa->addWidget(host);
        ventana.show();
        AppNavigator::setHost(host);
        AppMessenger::setWindow(&ventana);
        // This single month comes back in the meses query value, in the "Mayo 2026" empty title
        // and in the "2026_05" file names.
        periodos.setMesesMultiPara(ReportesEventualesTrazabilidadScreen::kModuleId, QStringList{"2026-05"});
    }
    // The body runs before the members are destroyed, so host and ventana are still alive while
    // they are unregistered.
    ~Banco()
    {
        AppNavigator::clearHost(host);
        AppMessenger::clearWindow(&ventana);
    }
    // The width is set before show(), so the first layout already has it. The caller owns the
    // screen, and the fake's answers must be registered by now.
    std::unique_ptr<ReportesEventualesTrazabilidadScreen> abrir(int ancho = 1280)
    {
        auto s = std::make_unique<ReportesEventualesTrazabilidadScreen>(api, &periodos);
        s->resize(ancho, 900);
        s->show();
        return s;
    }
    QList<FakeRequest> reportes() const { return fake.requestsTo("GET", kReporte); }

    QWidget ventana;
    PageHost *host = nullptr;
    FakeService fake;
    ReportesApi api;
    FinanzasPeriodoStore periodos;
};

// False before the first load has an outcome, as neither a report nor an error exists yet. A
// report kept from an earlier load makes it true again as soon as cargando() is false.
bool listo(const ReportesEventualesTrazabilidadScreen &s)
{
    return !s.cargando() && (s.reporte().has_value() || s.error());
}

// Empty when no toast is up, so a polling check just tries again.
QString toast()
{
    MirethFloatingToast *t = MirethFeedback::currentToast();
    return t ? t->message() : QString();
}

bool tarjetaMuestra(QWidget *fila, const QString &titulo, const QString &valor)
{
    for (FinancialKpiMetricContent *c : fila->findChildren<FinancialKpiMetricContent *>())
        if (c->titleText() == titulo)
            return c->valueText() == valor;
    return false;
}

} // namespace

class TstReportesEventualesScreen : public QObject
{
    Q_OBJECT

private slots:
    // The installed pickers capture a test's locals by reference and must not outlive it; Qt Test
    // runs this after a failed test too.
    void cleanup() { setSaveFilePathPickerForTests({}); }

    // The stored levels are read before every load; an unreadable read is the default and the report is still asked.
    void seleccionAntesDeCadaCarga()
    {
        Banco b;
        // Answers are served in order: the first load meets the 500, the explicit cargar() below
        // gets kPrefsCpe.
        b.fake.on("GET", kPrefs, QList<FakeResponse>{FakeResponse::json(500, "{}"), FakeResponse::json(200, kPrefsCpe)});
        b.fake.on("GET", kReporte, FakeResponse::json(200, kTres));
        auto s = b.abrir();
        QTRY_VERIFY_WITH_TIMEOUT(listo(*s) && s->generacion() == 1, 8000);
        QVERIFY(!s->error());
        QCOMPARE(s->seleccion(), ReportesEventualesConfig::seleccionPorDefecto());
        QCOMPARE(QUrlQuery(b.reportes().first().query).queryItemValue("meses"), QStringLiteral("2026-05"));
        // Without "eventuales" in the KPIs the card counts the filtered expenses.
        QVERIFY(tarjetaMuestra(s->kpiRow(), "Eventuales", "3"));
        // 3 expenses + 2 payments + 1 voucher = 6 events.
        QVERIFY(tarjetaMuestra(s->kpiRow(), "Eventos", "6"));
        QCOMPARE(s->claveJerarquia(), QStringLiteral("ev-jerarquia-1-t"));
        runTask(s->cargar());
        QCOMPARE(b.fake.requestsTo("GET", kPrefs).size(), 2);
        QVERIFY(s->seleccion().contains("comprobantes_compra"));
        QVERIFY(s->vista()->entrada().verComprobantes);
        // An expense row with vouchers opens on a tap, and its voucher panel under it.
        s->vista()->toggle(QStringLiteral("g:1"));
        s->vista()->toggle(QStringLiteral("c:1"));
        QTRY_VERIFY(s->vista()->expandidos().contains("c:1"));
        // "Aceite" occurs only as an item of expense 1's voucher, so finding it shows that the
        // panel's contents are really there.
        QVERIFY(s->vista()->textosDe(1).contains(QStringLiteral("Aceite")));
        // One width: a narrower one shows the cards, a new view with every row closed.
        test_support::saveSnapshotsInThemes(s.get(), QStringLiteral("reportes_eventuales_tabla_abierta"), {1280});
        QVERIFY(s->vista()->expandidos().contains("c:1"));
        // Closing the row closes its panel.
        s->vista()->toggle(QStringLiteral("g:1"));
        QTRY_VERIFY(s->vista()->expandidos().isEmpty());
    }

    // The scope donut asks the service again; the same scope does nothing; clearing reloads only a set scope.
    void ambitoRecargaYLimpiar()
    {
        Banco b;
        b.fake.on("GET", kPrefs, FakeResponse::json(200, "{}"));
        // One answer for each expected load: the start, the scope choice and the clearing.
        b.fake.on("GET", kReporte, QList<FakeResponse>{FakeResponse::json(200, kTres), FakeResponse::json(200, kAdm),
                                                       FakeResponse::json(200, kTres)});
        auto s = b.abrir();
        QTRY_VERIFY_WITH_TIMEOUT(listo(*s), 8000);
        s->elegirAmbito(QStringLiteral("administrativo"));
        QTRY_COMPARE_WITH_TIMEOUT(b.reportes().size(), 2, 8000);
        QCOMPARE(QUrlQuery(b.reportes().last().query).queryItemValue("ambito"), QStringLiteral("administrativo"));
        QTRY_VERIFY_WITH_TIMEOUT(listo(*s) && s->generacion() == 2, 8000);
        s->elegirAmbito(QStringLiteral("administrativo"));
        // A request that must not happen cannot be polled for, so a wrong one gets 100 ms to show
        // up before the count is compared.
        QTest::qWait(100);
        QCOMPARE(b.reportes().size(), 2);
        s->limpiarFiltrosKpi();
        QTRY_COMPARE_WITH_TIMEOUT(b.reportes().size(), 3, 8000);
        QVERIFY(!QUrlQuery(b.reportes().last().query).hasQueryItem("ambito"));
        QTRY_VERIFY_WITH_TIMEOUT(listo(*s) && s->generacion() == 3, 8000);
        // Only a type or category filter: clearing redraws and asks nothing.
        reportes_eventuales_reporte::FiltrosKpi f;
        // Only expense 1 has a voucher, so one of the three remains. The request count stays at 3
        // because this filter works on the report already loaded.
        f.tipo = QStringLiteral("cpe_compra");
        s->setFiltros(f);
        QCOMPARE(s->gastosParaVista().size(), 1);
        s->limpiarFiltrosKpi();
        QTest::qWait(100);
        QCOMPARE(b.reportes().size(), 3);
        QCOMPARE(s->gastosParaVista().size(), 3);
    }

    // Tells two empty states apart: no expense passes the filters, or some do but hold no event of
    // the chosen type. The first shows emptyTitle(), the second a plain label in statePages().
    void vaciosYTipoSinEventos()
    {
        Banco b;
        b.fake.on("GET", kPrefs, FakeResponse::json(200, "{}"));
        b.fake.on("GET", kReporte, FakeResponse::json(200, kTres));
        auto s = b.abrir();
        QTRY_VERIFY_WITH_TIMEOUT(listo(*s), 8000);
        // Narrowed after the first layout, as a user does.
        s->resize(390, 900);
        // Handles the pending layout requests at once, so the switch from table to cards has
        // happened before it is checked.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        QVERIFY(!s->vistaTablaActiva());
        test_support::saveSnapshotsInThemes(s.get(), QStringLiteral("reportes_eventuales_tarjetas"), {390, 700});
        s->vista()->toggle(QStringLiteral("gd:1"));
        s->vista()->toggle(QStringLiteral("pay:1"));
        QTRY_VERIFY(s->vista()->expandidos().contains("pay:1"));
        test_support::saveSnapshotsInThemes(s.get(), QStringLiteral("reportes_eventuales_tarjeta_abierta"), {390, 700});
        QVERIFY(s->vista()->expandidos().contains("pay:1"));
        // Folding the card closes its sections.
        s->vista()->toggle(QStringLiteral("gd:1"));
        QTRY_VERIFY(s->vista()->expandidos().isEmpty());

        reportes_eventuales_reporte::FiltrosKpi f;
        f.grupo = QStringLiteral("v:nada");
        s->setFiltros(f);
        QCOMPARE(s->listState(), RecordListScreen::ListState::empty);
        QCOMPARE(s->emptyTitle()->text(), QStringLiteral("Sin eventuales en Mayo 2026"));
        test_support::saveSnapshotsInThemes(s.get(), QStringLiteral("reportes_eventuales_vacio"));
        // Reset first, or the group that matches nothing would still apply. "v:planta norte"
        // matches "Planta Norte" despite the case; it covers expenses 1 and 2, and only 1 has a
        // payment, hence one result.
        f = {};
        f.ejecutora = QStringLiteral("v:planta norte");
        f.tipo = QStringLiteral("pago");
        s->setFiltros(f);
        QCOMPARE(s->gastosParaVista().size(), 1);
        // Sede's expense 123 has a payment but no voucher, so the type filter alone empties the
        // list.
        f.ejecutora = QStringLiteral("v:sede");
        f.tipo = QStringLiteral("cpe_compra");
        s->setFiltros(f);
        QCOMPARE(s->listState(), RecordListScreen::ListState::empty);
        // QVERIFY leaves the test when the cast gives null, which keeps the next statement from
        // dereferencing it.
        QVERIFY(qobject_cast<QLabel *>(s->statePages()->currentWidget()));
        QCOMPARE(qobject_cast<QLabel *>(s->statePages()->currentWidget())->text(),
                 QStringLiteral("No hay eventos con el filtro de tipo actual."));
    }

    void respuestaViejaYErrorConKpis()
    {
        Banco b;
        b.fake.on("GET", kPrefs, FakeResponse::json(200, "{}"));
        // The second answer is held while the third, a 500, finishes a newer load. Releasing the
        // second afterwards makes it arrive out of order, and the screen must drop it.
        b.fake.on("GET", kReporte, QList<FakeResponse>{FakeResponse::json(200, kTres), FakeResponse::json(200, kTres).heldBack(),
                                                       FakeResponse::json(500, R"({"detail":"caído"})")});
        auto s = b.abrir();
        QTRY_VERIFY_WITH_TIMEOUT(listo(*s), 8000);
        s->elegirAmbito(QStringLiteral("operativo"));
        // The held request has to reach the fake before cargar() runs; otherwise the two loads
        // could take each other's answers.
        QTRY_VERIFY_WITH_TIMEOUT(b.fake.heldCount() == 1, 8000);
        runTask(s->cargar());
        QVERIFY(s->error());
        QCOMPARE(b.fake.releaseHeld(), 1);
        QTest::qWait(300);
        // The older answer changed nothing: the error stays, the KPIs of the first report too.
        QVERIFY(s->error());
        // Still 1: neither the failed load nor the late answer counted as a new report.
        QCOMPARE(s->generacion(), 1);
        QCOMPARE(s->listState(), RecordListScreen::ListState::error);
        QVERIFY(tarjetaMuestra(s->kpiRow(), "Brechas", "1"));
        test_support::saveSnapshotsInThemes(s.get(), QStringLiteral("reportes_eventuales_error"), {390, 1280});
    }

    void exportaCsvConSuNombre()
    {
        Banco b;
        b.fake.on("GET", kPrefs, FakeResponse::json(200, "{}"));
        b.fake.on("GET", kReporte, FakeResponse::json(200, kTres));
        QTemporaryDir carpeta;
        QStringList pedidos;
        // Stands in for the dialog: it records title and suggested name, then accepts that name
        // inside the temporary folder.
        setSaveFilePathPickerForTests([&](QWidget *, QString titulo, QString sugerido, QStringList) -> QCoro::Task<std::optional<QString>> {
            pedidos << titulo + QLatin1Char('|') + sugerido;
            co_return carpeta.filePath(sugerido);
        });
        auto s = b.abrir();
        QTRY_VERIFY_WITH_TIMEOUT(listo(*s), 8000);
        runTask(s->exportar(ExportFormatoReporte::csv), 30000);
        QCOMPARE(pedidos, QStringList{"Guardar reporte de eventuales|reporte_eventuales_trazabilidad_2026_05.csv"});
        QFile f(carpeta.filePath("reporte_eventuales_trazabilidad_2026_05.csv"));
        QVERIFY(f.open(QIODevice::ReadOnly));
        // A plain split is enough because no cell built from kTres contains a line break.
        const QList<QByteArray> lineas = f.readAll().split('\n');
        // Header, two lines of the voucher, two expenses without vouchers, the final line feed.
        QCOMPARE(lineas.size(), 6);
        QVERIFY(lineas[0].startsWith("\"Ámbito\",\"Grupo\""));
        QTRY_VERIFY(toast().startsWith(QStringLiteral("Archivo guardado: ")));
        // The PDF changes the base name from "reporte" to "informe"; only the suggested name is
        // compared, not the file's contents.
        runTask(s->exportar(ExportFormatoReporte::pdf), 30000);
        QCOMPARE(pedidos.last(), QStringLiteral("Guardar reporte de eventuales|informe_eventuales_trazabilidad_2026_05.pdf"));
    }
};

KORVAN_UI_TEST_MAIN(TstReportesEventualesScreen)

} // namespace tst_reportes_eventuales_screen

#include "tst_reportes_eventuales_screen.moc"
