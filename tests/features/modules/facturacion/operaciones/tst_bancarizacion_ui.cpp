/*
 * Exercises the bancarización screen with a real controller and repository over a fake service and
 * a clock fixed in March 2025. Loading and revealing are separate steps: a load fetches the
 * statistics and the documents and leaves the screen ready, and only a second request fills the
 * table. Filters then work on the list already held, while a change of period loads again and
 * hides the result. Each test builds its own Fixture, and pantalla() has to come before cargar(),
 * which uses the screen it creates.
 */
#include "core/time/clock.h"
#include "facturacion_test_support.h"
#include "features/modules/facturacion/base/api/facturacion_api.h"
#include "features/modules/facturacion/operaciones/controllers/operaciones_controller.h"
#include "features/modules/facturacion/operaciones/repositories/operaciones_repository.h"
#include "features/modules/facturacion/ui/operaciones/bancarizacion_screen.h"
#include "features/modules/facturacion/ui/shared/facturacion_listado_ui.h"
#include "fake_service.h"
#include "manual_timers.h"
#include "routes/facturacion_routes.h"
#include "snapshot.h"
#include "task_runner.h"
#include "theme_test_support.h"
#include "ui_test_main.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>

#include <memory>

namespace tst_bancarizacion_ui {

using namespace test_routes;
using namespace test_support;

namespace {

// 2025-03-12 at noon in Lima.
const QDateTime kHoy(QDate(2025, 3, 12), QTime(17, 0), Qt::UTC);

// The figures agree with each other and with kDocs: 4 with a payment method plus 3 without make 7,
// 4 / 7 is 57.14 %, and the 3 are the documents listed below.
const char *const kStats =
    "{\"ok\":true,\"data\":{\"total_sujetos\":7,\"con_bancarizacion\":4,\"sin_bancarizacion\":3,"
    "\"tasa_cumplimiento\":57.14,\"umbrales\":{\"PEN\":2000,\"USD\":500}}}";
// Two invoices and one receipt, dated the 3rd, 10th and 10th. Type and day thus cut the list
// differently, and only both together leave F001-131 alone.
const char *const kDocs =
    "{\"items\":["
    "{\"tipo_documento\":\"Factura\",\"numero_completo\":\"F001-120\",\"cliente\":\"Molinos Vega SAC\",\"monto\":2500,"
    "\"moneda\":\"PEN\",\"fecha_emision\":\"2025-03-03\"},"
    "{\"tipo_documento\":\"Factura\",\"numero_completo\":\"F001-131\",\"cliente\":\"Agro Norte EIRL\",\"monto\":740,"
    "\"moneda\":\"USD\",\"fecha_emision\":\"2025-03-10\"},"
    "{\"tipo_documento\":\"Boleta\",\"numero_completo\":\"B001-77\",\"cliente\":\"Ana Quispe\",\"monto\":3100,"
    "\"moneda\":\"PEN\",\"fecha_emision\":\"2025-03-10\"}]}";
// The entries leave out some of the flags, and the last has none, so the screen is also fed
// methods with missing fields.
const char *const kMediosJson =
    "{\"items\":[{\"codigo\":\"001\",\"descripcion\":\"Depósito en cuenta\",\"requiere_numero_operacion\":true,"
    "\"requiere_banco\":true},{\"codigo\":\"003\",\"descripcion\":\"Transferencia de fondos\","
    "\"requiere_numero_operacion\":true},{\"codigo\":\"007\",\"descripcion\":\"Cheques no negociables\"}]}";

// Members are built in the order written, and each one needs those before it: the clients take the
// service's address, the repository takes the clients and the controller takes the repository.
struct Fixture
{
    ManualClock clock{kHoy};
    FakeService service;
    std::unique_ptr<facturacion_test::BillingClients> api = std::make_unique<facturacion_test::BillingClients>(
        service.baseUrl(), []() -> QCoro::Task<QString> { co_return QStringLiteral("tok"); },
        [] { return QStringLiteral("7"); });
    OperacionesRepository repository{api->operaciones, api->comprobantes, api->guias};
    OperacionesController controller{repository};
    std::unique_ptr<BancarizacionScreen> screen;

    Fixture()
    {
        // Installed first so that everything after it, the period included, sees March 2025 as the
        // current month.
        setAppClock(&clock);
        controller.setBancarizacionPeriodo(2025, 3);
        service.on("GET", kFacturacionBancarizacionEstadisticas, FakeResponse::json(200, kStats));
        service.on("GET", kFacturacionSinBancarizacion, FakeResponse::json(200, kDocs));
        service.on("GET", kFacturacionMediosPago, FakeResponse::json(200, kMediosJson));
    }
    ~Fixture()
    {
        // The screen goes first, while its controller and the clock are still there. The
        // application clock is then cleared, because it points at a member that is about to be
        // destroyed.
        screen.reset();
        setAppClock(nullptr);
    }

    // Builds the screen at the given width and returns it once exposed; a second call replaces the
    // first screen, so earlier references to it no longer hold.
    BancarizacionScreen &pantalla(int width)
    {
        screen = std::make_unique<BancarizacionScreen>(controller);
        screen->resize(width, 1000);
        screen->show();
        // QVERIFY returns without a value on failure, which a function returning a reference can't
        // do, so it sits in a lambda. A failure is recorded but only leaves the lambda.
        [&] { QVERIFY(QTest::qWaitForWindowExposed(screen.get())); }();
        return *screen;
    }

    // Loads the period without going through the button. The tests read the screen's section
    // straight afterwards, so the task has to be finished on return.
    void cargar() { runTask(screen->cargarDatosPeriodo()); }
};

// Lists the document numbers in row order, so one comparison checks both which rows remain and
// their order.
QStringList numeros(const BancarizacionListModel *m)
{
    QStringList out;
    for (int r = 0; r < m->rowCount(); ++r)
        out << m->recordAt(r).documento.numeroCompleto;
    return out;
}

} // namespace

class TstBancarizacionUi : public QObject
{
    Q_OBJECT
private slots:
    void dosPasosYRecarga();
    void filtrosSobreLaListaTenida();
    void periodoYDias();
    void sinSujetosYError();
    void snapshots();
};

// Follows the button through both of its roles, then reloads to show that the revealed state
// doesn't survive new data.
void TstBancarizacionUi::dosPasosYRecarga()
{
    Fixture f;
    BancarizacionScreen &s = f.pantalla(1280);
    QCOMPARE(s.seccion(), BancarizacionScreen::Seccion::invitacion);
    QVERIFY(!s.puedeVerResultado());

    // The first press loads; the second reveals.
    s.verResultadoButton()->click();
    QTRY_COMPARE_WITH_TIMEOUT(s.seccion(), BancarizacionScreen::Seccion::listo, 10000);
    QVERIFY(!s.resultadoVisible());
    QCOMPARE(s.placeholder()->text(), QStringLiteral("Datos cargados. Presiona «Ver resultado» para mostrar la validación."));
    // The data is already loaded here, but the model stays empty until the result is revealed.
    QCOMPARE(s.modelo()->rowCount(), 0);
    s.verResultadoButton()->click();
    // No waiting is needed this time, since the second press only shows what is held.
    QCOMPARE(s.seccion(), BancarizacionScreen::Seccion::resultado);
    QVERIFY(s.mediosPago());
    QTRY_VERIFY(s.mediosPago()->isVisible());
    // The compliance card shows with the requirements.
    QVERIFY(!s.cumplimiento());
    s.setRequisitosVisibles(true);
    QVERIFY(s.cumplimiento());
    QTRY_VERIFY(s.cumplimiento()->isVisible());
    QCOMPARE(numeros(s.modelo()), (QStringList{"F001-120", "F001-131", "B001-77"}));
    QCOMPARE(s.filasCaption()->text(), QStringLiteral("3 filas"));

    // A reload hides the result until it is asked for again.
    f.cargar();
    QCOMPARE(s.seccion(), BancarizacionScreen::Seccion::listo);
    QVERIFY(!s.resultadoVisible());
    // One request came from the first press and one from the reload; revealing the result asked
    // for nothing.
    QCOMPARE(f.service.requestsTo("GET", kFacturacionBancarizacionEstadisticas).size(), 2);
}

// Applies filters one on top of another, so each expected list depends on the filters still set
// from the lines before.
void TstBancarizacionUi::filtrosSobreLaListaTenida()
{
    Fixture f;
    BancarizacionScreen &s = f.pantalla(1280);
    f.cargar();
    s.mostrarResultado();
    // Taken after the load and compared at the end, so any request made by a filter would show.
    const int pedidos = int(f.service.requests().size());

    s.setFiltroTipo(QStringLiteral("Factura"));
    QCOMPARE(numeros(s.modelo()), (QStringList{"F001-120", "F001-131"}));
    // Rows keep their place in the held list as their id.
    QCOMPARE(s.modelo()->recordAt(1).posicion, 1);
    s.setFiltroDia(10);
    QCOMPARE(numeros(s.modelo()), QStringList{"F001-131"});
    // Day 10 is still set, so dropping the type brings back the receipt of that day but not
    // F001-120 of the 3rd.
    s.setFiltroTipo(QStringLiteral("todos"));
    QCOMPARE(numeros(s.modelo()), (QStringList{"F001-131", "B001-77"}));
    // The receipt is now in row 1 but was third in the held list, so its position stays 2.
    QCOMPARE(s.modelo()->recordAt(1).posicion, 2);
    // A limit of 10 is above the 3 documents and removes none; the day is then cleared so that the
    // search covers the whole list.
    s.setLimite(10);
    s.setFiltroDia(std::nullopt);
    QTest::keyClicks(s.buscador(), QStringLiteral("quispe"));
    QTRY_COMPARE(numeros(s.modelo()), QStringList{"B001-77"});
    // Typed after the text already there, which makes "quispezz" and matches nothing.
    QTest::keyClicks(s.buscador(), QStringLiteral("zz"));
    QTRY_VERIFY(s.avisoLista()->isVisible());
    QCOMPARE(s.avisoLista()->text(), QStringLiteral("No hay comprobantes que coincidan con el filtro."));
    QVERIFY(!s.tabla()->isVisible());
    s.buscador()->clear();

    // "Bancarizado": the list holds none of them, so only their count is told.
    s.setFiltroEstado(QStringLiteral("Bancarizado"));
    QCOMPARE(s.modelo()->rowCount(), 0);
    // The 4 is "con_bancarizacion" from the statistics, not a count of rows.
    QCOMPARE(s.avisoLista()->text(), QStringLiteral("4 comprobante(s) con medio de pago registrado."));
    s.setFiltroEstado(QStringLiteral("Sin sustento"));
    QCOMPARE(s.modelo()->rowCount(), 3);
    // Filtering never asks the service.
    QCOMPARE(int(f.service.requests().size()), pedidos);
}

// Changes the period through a replaced picker and follows the effect on the day menu, the request
// and the revealed result.
void TstBancarizacionUi::periodoYDias()
{
    Fixture f;
    BancarizacionScreen &s = f.pantalla(900);
    // Stands in for the month dialog: it checks the month it is opened on and answers at once,
    // inside the click.
    s.setPeriodoPicker([](QWidget *, const QString &mes, std::function<void(const std::optional<QString> &)> elegido) {
        QCOMPARE(mes, QStringLiteral("2025-03"));
        elegido(QStringLiteral("2024-02"));
    });
    f.cargar();
    s.mostrarResultado();
    QCOMPARE(s.diasEnMenu(), 31);
    s.periodoButton()->click();
    QCOMPARE(f.controller.bancarizacionMesYyyyMm(), QStringLiteral("2024-02"));
    // February 2024 falls in a leap year, so the menu goes from March's 31 days to 29.
    QCOMPARE(s.diasEnMenu(), 29);
    QTRY_COMPARE_WITH_TIMEOUT(f.service.requestsTo("GET", kFacturacionBancarizacionEstadisticas).size(), 2, 10000);
    // February 2024 is past by the fixture's clock, so the range runs to the last day of the
    // month.
    QCOMPARE(f.service.requestsTo("GET", kFacturacionBancarizacionEstadisticas).constLast().query,
             QStringLiteral("fecha_desde=2024-02-01&fecha_hasta=2024-02-29"));
    QVERIFY(!s.resultadoVisible());
    QTRY_COMPARE_WITH_TIMEOUT(s.seccion(), BancarizacionScreen::Seccion::listo, 10000);

    // A picker answer that is no month changes nothing.
    s.aplicarPeriodo(QStringLiteral("2024"));
    // An empty answer is treated like a malformed one: the month stays and no third request goes
    // out.
    s.aplicarPeriodo(std::nullopt);
    QCOMPARE(f.controller.bancarizacionMesYyyyMm(), QStringLiteral("2024-02"));
    QCOMPARE(f.service.requestsTo("GET", kFacturacionBancarizacionEstadisticas).size(), 2);
}

// Two separate blocks, each with its own Fixture, because the replies of one case must not reach
// the other.
void TstBancarizacionUi::sinSujetosYError()
{
    {
        Fixture f;
        // Registered after the constructor's replies for the same routes and used in their place,
        // so it has to come before the load.
        f.service.on("GET", kFacturacionBancarizacionEstadisticas, FakeResponse::json(200, "{\"ok\":true,\"data\":{\"total_sujetos\":0}}"));
        f.service.on("GET", kFacturacionSinBancarizacion, FakeResponse::json(200, "{\"items\":[]}"));
        BancarizacionScreen &s = f.pantalla(1280);
        f.cargar();
        QCOMPARE(s.seccion(), BancarizacionScreen::Seccion::sinSujetos);
        QCOMPARE(s.placeholder()->text(), QStringLiteral("No hay comprobantes sujetos a bancarización en este período."));
        // The result can be asked for even with nothing to validate; the list then explains itself
        // with a notice.
        s.mostrarResultado();
        QCOMPARE(s.avisoLista()->text(), QStringLiteral("No hay comprobantes sobre el umbral en este período."));
    }
    {
        Fixture f;
        // Only the statistics fail while the other routes still answer 200, which shows that one
        // failed request is enough for the error state.
        f.service.on("GET", kFacturacionBancarizacionEstadisticas, FakeResponse::json(500, "{\"detail\":\"Servicio caído\"}"));
        BancarizacionScreen &s = f.pantalla(1280);
        f.cargar();
        QCOMPARE(s.seccion(), BancarizacionScreen::Seccion::error);
        QVERIFY(s.panelError() && s.panelError()->isVisible());
        QVERIFY(!s.puedeVerResultado());
    }
}

// Takes 12 pictures: two themes, three widths, and each before and after the result is shown. A
// new Fixture per width starts every pair from an unrevealed screen.
void TstBancarizacionUi::snapshots()
{
    for (const bool dark : {false, true}) {
        // Set before the screen is built, so that its widgets are created under the right theme.
        useTheme(dark);
        const QString tema = dark ? QStringLiteral("dark") : QStringLiteral("light");
        for (const int width : {390, 700, 1280}) {
            Fixture f;
            BancarizacionScreen &s = f.pantalla(width);
            f.cargar();
            // The picture once the new placeholder text has been laid out.
            QTest::qWait(50);
            saveSnapshot(&s, QStringLiteral("bancarizacion_antes_%1_%2").arg(width).arg(tema));
            s.mostrarResultado();
            s.setMediosExpandido(true);
            s.setRequisitosVisibles(true);
            // Made taller so that the opened payment methods, the requirements and the table have
            // room in one picture.
            s.resize(width, 2000);
            QTest::qWait(50);
            saveSnapshot(&s, QStringLiteral("bancarizacion_resultado_%1_%2").arg(width).arg(tema));
        }
    }
    useTheme(false);
}

KORVAN_UI_TEST_MAIN(TstBancarizacionUi)

} // namespace tst_bancarizacion_ui

#include "tst_bancarizacion_ui.moc"
