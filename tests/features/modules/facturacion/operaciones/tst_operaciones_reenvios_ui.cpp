/*
 * Drives the resend queue tab as a real widget against a fake HTTP service, and checks what it
 * shows, what it opens and when it reads the queue again. A test sets the queue as JSON, runs
 * refreshReenvios to its end and then builds the tab, so the tab starts with rows or an error in
 * hand. The detail openers are recorders that write a line of text into abiertos, so no sheet
 * opens. The app clock and the tab registration outlive a fixture, so the fixture's destructor and
 * cleanup undo them.
 */
#include "core/async/async.h"
#include "facturacion_test_support.h"
#include "core/time/clock.h"
#include "features/modules/facturacion/base/api/facturacion_api.h"
#include "features/modules/facturacion/operaciones/controllers/operaciones_controller.h"
#include "features/modules/facturacion/operaciones/repositories/operaciones_repository.h"
#include "features/modules/facturacion/ui/operaciones/operaciones_reenvio_detalle_flow.h"
#include "features/modules/facturacion/ui/operaciones/operaciones_reenvios_tab.h"
#include "features/modules/facturacion/ui/operaciones/operaciones_screen.h"
#include "features/modules/facturacion/ui/shared/facturacion_kpi_ui.h"
#include "fake_service.h"
#include "routes/facturacion_routes.h"
#include "widgets/financial_kpi_theme.h"
#include "snapshot.h"
#include "task_runner.h"
#include "theme_test_support.h"
#include "ui_test_main.h"
#include "features/modules/facturacion/ui/shared/facturacion_listado_ui.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QTableView>
#include <QTest>

#include <memory>

namespace tst_operaciones_reenvios_ui {

using namespace test_routes;
using namespace test_support;

namespace {

// The id is a QJsonValue so that a test can send a number, a text such as "42" or null. Client,
// code, description and total are the same in each row; a test that needs another client
// overwrites the key afterwards.
QJsonObject filaJson(const QJsonValue &id, const QString &tipo, const QString &numero, const QString &accion,
                     const QString &estado = QStringLiteral("rechazado"), const QString &fecha = QStringLiteral("2025-03-10"))
{
    return {{QStringLiteral("id"), id},
            {QStringLiteral("tipo"), tipo},
            {QStringLiteral("numero_completo"), numero},
            {QStringLiteral("cliente"), QStringLiteral("Transportes Ayacucho SAC")},
            {QStringLiteral("fecha_emision"), fecha},
            {QStringLiteral("sunat_status"), estado},
            {QStringLiteral("sunat_code"), QStringLiteral("2800")},
            {QStringLiteral("sunat_descripcion"), QStringLiteral("El dato ingresado en el tipo de documento no cumple con el formato")},
            {QStringLiteral("total"), 1180.5},
            {QStringLiteral("accion"), accion}};
}

// The members depend on those above them: api takes its base URL from service, repository its
// clients from api, and controller takes repository. C++ builds them in this order and destroys
// them in reverse, so it must not change. The handler and the openers capture this, so a fixture
// has to stay where it was built.
struct Fixture
{
    ManualClock clock{QDateTime(QDate(2025, 3, 16), QTime(17, 0), Qt::UTC)};
    FakeService service;
    std::unique_ptr<facturacion_test::BillingClients> api = std::make_unique<facturacion_test::BillingClients>(
        service.baseUrl(), []() -> QCoro::Task<QString> { co_return QStringLiteral("tok"); },
        [] { return QStringLiteral("7"); });
    OperacionesRepository repository{api->operaciones, api->comprobantes, api->guias};
    OperacionesController controller{repository};
    QList<QJsonObject> cola;
    QJsonObject resumen;
    // While set, the handler answers with this instead of the queue; reset brings the queue back
    // with no new handler.
    std::optional<FakeResponse> forzada;

    // What each opener was handed, in order.
    QStringList abiertos;
    // Filled in the constructor because crear hands them over when it registers the tab.
    OperacionesReenvioDetalleAperturas aperturas;

    Fixture()
    {
        setAppClock(&clock);
        // The lambda reads forzada, cola and resumen at each request, so a test may change them
        // after the fixture is built and the next read sees it.
        service.on("GET", kFacturacionPendientesReenvio, [this](const FakeRequest &) {
            if (forzada)
                return *forzada;
            QJsonArray a;
            for (const QJsonObject &o : cola)
                a.append(o);
            QJsonObject cuerpo{{QStringLiteral("items"), a}};
            // An untouched resumen is left out, so the body then has no such key rather than an
            // empty object.
            if (!resumen.isEmpty())
                cuerpo.insert(QStringLiteral("resumen"), resumen);
            return FakeResponse::json(200, QJsonDocument(cuerpo).toJson(QJsonDocument::Compact));
        });
        // The opener ends at once, as if the sheet had been closed straight away, so the tab goes
        // on to whatever follows an opening.
        aperturas.correccionGuia = [this](QWidget *, QJsonObject g) {
            abiertos << QStringLiteral("correccion ") + QString::fromUtf8(QJsonDocument(g).toJson(QJsonDocument::Compact));
            return nada();
        };
        aperturas.detalleGuia = [this](QWidget *, QJsonObject g) {
            abiertos << QStringLiteral("guia ") + QString::fromUtf8(QJsonDocument(g).toJson(QJsonDocument::Compact));
            return nada();
        };
        aperturas.detalleEmitido = [this](QWidget *, SunatDocumento d) {
            // Gives for example "emitido 41 01 F001-00000123", with "?" for a document without a
            // type. The id has its own arg call because the form with several arguments takes
            // strings only.
            abiertos << QStringLiteral("emitido %1 %2 %3-%4")
                            .arg(d.id)
                            .arg(d.tipoDocumento ? d.tipoDocumento->codigoSunat() : QStringLiteral("?"), d.serie, d.correlativo);
            return nada();
        };
    }
    // The clock is a member, so the app must let go of it here; this body runs before the members
    // are destroyed.
    ~Fixture() { setAppClock(nullptr); }
    // It has no suspension point, so the task is already finished when the caller gets it.
    static QCoro::Task<void> nada() { co_return; }
    // The first load counts too, so compare two readings rather than expect a fixed number.
    int lecturas() const { return int(service.requestsTo("GET", kFacturacionPendientesReenvio).size()); }
};

// The widget sits in the derived part, so it is destroyed before the controller and the service it
// was built on.
struct TabFixture : Fixture
{
    std::unique_ptr<QWidget> host;
    // Not owned: it is host seen through its real type, and it dies with host.
    OperacionesReenviosTab *tab = nullptr;

    // Load the controller before calling this if the test checks the tab right after. The width
    // matters because the section changes between table and cards with it.
    void crear(int width = 1300)
    {
        registrarOperacionesReenviosTab(aperturas);
        host.reset(OperacionesTabFactory::build(1, controller, nullptr));
        tab = qobject_cast<OperacionesReenviosTab *>(host.get());
        QVERIFY(tab);
        host->resize(width, 720);
        host->show();
        QVERIFY(QTest::qWaitForWindowExposed(host.get()));
    }
    // Keeps the tab's order, so a comparison checks the order as well as the rows.
    QStringList numerosVisibles() const
    {
        QStringList out;
        for (const OperacionReenvioPendiente &f : tab->visibles())
            out << f.numeroCompleto;
        return out;
    }
    // The strip's tiles, title to figure.
    QMap<QString, QString> metricasKpi() const
    {
        // Read from the live widgets at each call. The figures are the shown text, so a count of
        // zero comes back as "—".
        QMap<QString, QString> out;
        for (const FinancialKpiMetricContent *m : tab->kpiToolbar()->findChildren<FinancialKpiMetricContent *>())
            out.insert(m->titleText(), m->valueText());
        return out;
    }
};

} // namespace

class TstOperacionesReenviosUi : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test calls this after each test function and each data row. The registration holds
    // openers that capture a fixture already gone by then, so it must not reach the next test.
    void cleanup() { OperacionesTabFactory::resetForTests(); }
    void detalleSegunFila_data();
    void detalleSegunFila();
    void filtrosYConteos();
    void tablaOTarjetasYVacio();
    void errorDeCarga();
    void snapshots();
};

void TstOperacionesReenviosUi::detalleSegunFila_data()
{
    QTest::addColumn<QJsonObject>("fila");
    // A prefix of the recorded line: the whole line for an issued document, the first word for a
    // guide, whose JSON is checked field by field, and empty when nothing may open.
    QTest::addColumn<QString>("abierto");

    QTest::newRow("factura") << filaJson(41, QStringLiteral("01"), QStringLiteral("F001-00000123"), QStringLiteral("reenviar"))
                             << QStringLiteral("emitido 41 01 F001-00000123");
    QTest::newRow("id como texto") << filaJson(QStringLiteral("42"), QStringLiteral("07"), QStringLiteral("FC01-7"),
                                               QStringLiteral("reenviar"))
                                   << QStringLiteral("emitido 42 07 FC01-7");
    // For guides the action picks the opener: corregir leads to the correction, reenviar to the
    // detail.
    QTest::newRow("guia a corregir") << filaJson(7, QStringLiteral("31"), QStringLiteral("V001-00000045"), QStringLiteral("corregir"))
                                     << QStringLiteral("correccion ");
    QTest::newRow("guia a reenviar") << filaJson(8, QStringLiteral("09"), QStringLiteral("T001-9"), QStringLiteral("reenviar"))
                                     << QStringLiteral("guia ");
    // Nothing to open: the error shows and the queue is not read again.
    QTest::newRow("sin id") << filaJson(QJsonValue(), QStringLiteral("01"), QStringLiteral("F001-1"), QStringLiteral("reenviar"))
                            << QString();
    QTest::newRow("tipo desconocido") << filaJson(9, QStringLiteral("99"), QStringLiteral("X001-1"), QStringLiteral("reenviar"))
                                      << QString();
}

// Loads a single row, clicks it and checks which opener got what, then that the queue was read
// once more. Rows that cannot open leave by the early return.
void TstOperacionesReenviosUi::detalleSegunFila()
{
    QFETCH(QJsonObject, fila);
    QFETCH(QString, abierto);

    TabFixture f;
    f.cola = {fila};
    runTask(f.controller.refreshReenvios());
    f.crear();
    QCOMPARE(f.tab->visibles().size(), 1);
    // Taken once the tab is up, so the load above is not mistaken for the one that follows the
    // click.
    const int antes = f.lecturas();

    // A tap on the row, as the user does.
    QTableView *tabla = f.tab->seccion()->table();
    // The default width of 1300 gives the table; under 800 there are cards and no table row to
    // click.
    QVERIFY(tabla->isVisible());
    // visualRect answers in viewport coordinates, so the click has to go to the viewport and not
    // to the table.
    QTest::mouseClick(tabla->viewport(), Qt::LeftButton, {},
                      tabla->visualRect(tabla->model()->index(0, OperacionesReenviosModel::Numero)).center());
    if (abierto.isEmpty()) {
        QVERIFY(f.abiertos.isEmpty());
        // There is no event to wait for when no read is expected, so an unwanted one gets 100 ms
        // to show up.
        QTest::qWait(100);
        QCOMPARE(f.lecturas(), antes);
        QVERIFY(!f.tab->abriendo());
        return;
    }
    // Checked without waiting: the opener has to be called within the click itself.
    QCOMPARE(f.abiertos.size(), 1);
    QVERIFY2(f.abiertos.first().startsWith(abierto), qPrintable(f.abiertos.first()));
    if (abierto.startsWith(QStringLiteral("correccion")) || abierto.startsWith(QStringLiteral("guia"))) {
        // The guide goes with its id, number parts and the service's words.
        const QJsonObject g = QJsonDocument::fromJson(f.abiertos.first().section(u' ', 1).toUtf8()).object();
        QCOMPARE(g.value(QStringLiteral("id")).toInteger(), fila.value(QStringLiteral("id")).toInteger());
        // V001-00000045 must arrive as V001 and 00000045, leading zeros kept.
        const QStringList partes = fila.value(QStringLiteral("numero_completo")).toString().split(u'-');
        QCOMPARE(g.value(QStringLiteral("serie")).toString(), partes.first());
        QCOMPARE(g.value(QStringLiteral("correlativo")).toString(), partes.last());
    }
    // What was done in the sheet shows in the queue.
    QTRY_COMPARE_WITH_TIMEOUT(f.lecturas(), antes + 1, 10000);
    // The service counts a request before the controller has its answer, so the end of the load is
    // awaited on its own.
    QTRY_VERIFY_WITH_TIMEOUT(!f.controller.loadingReenvios(), 10000);
    QVERIFY(!f.tab->abriendo());
}

// One tab goes through search, KPI filters and months in turn, so each block has to clear what it
// set before the next one counts rows.
void TstOperacionesReenviosUi::filtrosYConteos()
{
    TabFixture f;
    // Row 1 alone is from February, row 2 alone gets another client below, row 3 alone is of type
    // 31, and rows 3 and 4 are the two to correct.
    f.cola = {filaJson(1, QStringLiteral("01"), QStringLiteral("F001-1"), QStringLiteral("reenviar"), QStringLiteral("rechazado"),
                       QStringLiteral("2025-02-20")),
              filaJson(2, QStringLiteral("03"), QStringLiteral("B001-2"), QStringLiteral("reenviar"), QStringLiteral("pendiente")),
              filaJson(3, QStringLiteral("31"), QStringLiteral("V001-3"), QStringLiteral("corregir"), QStringLiteral("rechazado")),
              filaJson(4, QStringLiteral("01"), QStringLiteral("F001-4"), QStringLiteral("corregir"), QStringLiteral("rechazado"))};
    f.cola[1].insert(QStringLiteral("cliente"), QStringLiteral("Ana Quispe"));
    runTask(f.controller.refreshReenvios());
    f.crear();
    QCOMPARE(f.numerosVisibles(), (QStringList{"F001-1", "B001-2", "V001-3", "F001-4"}));
    QCOMPARE(f.metricasKpi().value(QStringLiteral("En cola")), QStringLiteral("4"));
    QCOMPARE(f.metricasKpi().value(QStringLiteral("Corregir")), QStringLiteral("2"));

    // The search ignores case and narrows the strip's counts too.
    f.tab->buscador()->setText(QStringLiteral("QUISPE"));
    QCOMPARE(f.numerosVisibles(), QStringList{"B001-2"});
    QCOMPARE(f.metricasKpi().value(QStringLiteral("En cola")), QStringLiteral("1"));
    // The row left is one to resend, so the count is 0 and shows as a dash.
    QCOMPARE(f.metricasKpi().value(QStringLiteral("Corregir")), QStringLiteral("—"));
    f.tab->buscador()->setText(QString());

    // The KPI filters narrow the rows but not the strip's counts.
    f.tab->setFiltroAccion(reenviosFiltroDesdeMenu(QStringLiteral("corregir")));
    QCOMPARE(f.numerosVisibles(), (QStringList{"V001-3", "F001-4"}));
    QCOMPARE(f.metricasKpi().value(QStringLiteral("En cola")), QStringLiteral("4"));
    QVERIFY(f.tab->kpiToolbar()->filtrosActivos());
    // Adds to the action filter: of rows 3 and 4 only row 3 has type 31.
    f.tab->setFiltroTipo(QStringLiteral("31"));
    QCOMPARE(f.numerosVisibles(), QStringList{"V001-3"});
    f.tab->limpiarFiltrosKpi();
    QVERIFY(!f.tab->kpiToolbar()->filtrosActivos());
    QCOMPARE(f.tab->visibles().size(), 4);

    // The month of issue; the search field keeps its text over the new bar.
    f.tab->buscador()->setText(QStringLiteral("F001"));
    f.tab->aplicarPeriodo(QStringList{QStringLiteral("2025-02")});
    QCOMPARE(f.tab->buscador()->text(), QStringLiteral("F001"));
    QCOMPARE(f.numerosVisibles(), QStringList{"F001-1"});
    // An empty list lifts the month filter, and the search alone then gives rows 1 and 4.
    f.tab->aplicarPeriodo(QStringList());
    QVERIFY(!f.tab->meses());
    QCOMPARE(f.numerosVisibles(), (QStringList{"F001-1", "F001-4"}));

    // Nothing matches: the no-results banner, not the queue's own words.
    f.tab->buscador()->setText(QStringLiteral("zzz"));
    QVERIFY(f.tab->visibles().isEmpty());
    QTRY_VERIFY(f.tab->seccion()->emptyBanner());
    QCOMPARE(f.tab->seccion()->emptyBanner()->tituloLabel()->text(), QStringLiteral("Sin resultados"));
}

void TstOperacionesReenviosUi::tablaOTarjetasYVacio()
{
    // 800 is the first width with a table and 799 the last with cards, so the pair pins the limit
    // from both sides.
    for (int ancho : {800, 799}) {
        TabFixture f;
        f.cola = {filaJson(1, QStringLiteral("01"), QStringLiteral("F001-1"), QStringLiteral("reenviar"))};
        runTask(f.controller.refreshReenvios());
        f.crear(ancho);
        QTRY_COMPARE(f.tab->seccion()->showingCards(), ancho < 800);
    }

    // An empty queue with everything accepted: the positive banner and the service's counts.
    TabFixture f;
    // 12 accepted out of 12 and nothing actionable is what makes the banner positive; an empty
    // queue alone does not.
    f.resumen = {{QStringLiteral("total_bridge"), 12},
                 {QStringLiteral("aceptados"), 12},
                 {QStringLiteral("aceptados_con_observacion"), 2},
                 {QStringLiteral("total_accionables"), 0}};
    runTask(f.controller.refreshReenvios());
    f.crear();
    QTRY_VERIFY(f.tab->seccion()->emptyBanner());
    ModuloAlDiaBanner *b = f.tab->seccion()->emptyBanner();
    QVERIFY(b->positivo());
    QCOMPARE(b->tituloLabel()->text(), QStringLiteral("Todo al día con SUNAT"));
}

void TstOperacionesReenviosUi::errorDeCarga()
{
    TabFixture f;
    f.forzada = FakeResponse::json(500, "{\"message\":\"fallo\"}");
    runTask(f.controller.refreshReenvios());
    f.crear();
    // The failed read came before the tab existed, so the panel has to come from the controller's
    // state.
    QVERIFY(f.tab->panelError());
    // Retry after the service is back.
    f.forzada.reset();
    f.cola = {filaJson(1, QStringLiteral("01"), QStringLiteral("F001-1"), QStringLiteral("reenviar"))};
    // The same tab is kept, so it must drop the panel by itself once a read succeeds.
    runTask(f.controller.refreshReenvios(true));
    QVERIFY(!f.tab->panelError());
    QCOMPARE(f.tab->visibles().size(), 1);
}

void TstOperacionesReenviosUi::snapshots()
{
    // Two themes by three widths give six images, named like operaciones_reenvios_390_dark. The
    // theme is set before the tab is built.
    for (bool dark : {false, true}) {
        useTheme(dark);
        const QString tema = dark ? QStringLiteral("dark") : QStringLiteral("light");
        // 1280 is over the limit of 800 and gives the table; 700 and 390 give cards.
        for (int ancho : {1280, 700, 390}) {
            TabFixture f;
            f.cola = {filaJson(1, QStringLiteral("01"), QStringLiteral("F001-00000123"), QStringLiteral("reenviar")),
                      filaJson(2, QStringLiteral("03"), QStringLiteral("B001-00000456"), QStringLiteral("reenviar"),
                               QStringLiteral("pendiente")),
                      filaJson(3, QStringLiteral("31"), QStringLiteral("V001-00000045"), QStringLiteral("corregir"))};
            runTask(f.controller.refreshReenvios());
            f.crear(ancho);
            // Lets pending layout and paint events run before the image is taken.
            QTest::qWait(30);
            saveSnapshot(f.host.get(), QStringLiteral("operaciones_reenvios_%1_%2").arg(ancho).arg(tema));
        }
    }
    // The theme outlasts this test, so it is left on light for whatever runs next.
    useTheme(false);
}

KORVAN_UI_TEST_MAIN(TstOperacionesReenviosUi)

} // namespace tst_operaciones_reenvios_ui

#include "tst_operaciones_reenvios_ui.moc"
