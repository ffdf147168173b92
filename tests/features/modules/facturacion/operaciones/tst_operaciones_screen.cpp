/*
 * Drives the operations screen as a live widget against a fake HTTP service: which tabs can be
 * opened, how a tab requested beforehand is honoured at start, when data is fetched and how the
 * pill strip narrows. Each screen test builds a fixture that chains fake service, clients,
 * repository and controller, then puts a screen on that controller. Tab builders, the pending tab
 * and the expert context outlive a single test, so cleanup resets them between runs. Tab switches
 * and loads finish in the event loop, which is why many checks retry instead of comparing at once.
 */
#include "snapshot.h"
#include "facturacion_test_support.h"
#include "theme_test_support.h"
#include "ui_test_main.h"

#include "fake_service.h"
#include "features/korvan_expert/domain/korvan_expert_context.h"
#include "features/modules/facturacion/base/api/facturacion_api.h"
#include "features/modules/facturacion/operaciones/controllers/operaciones_controller.h"
#include "features/modules/facturacion/operaciones/repositories/operaciones_repository.h"
#include "features/modules/facturacion/ui/operaciones/operaciones_screen.h"
#include "features/modules/navigation/domain/module_navigation_bus.h"
#include "routes/facturacion_routes.h"

#include <QSignalSpy>
#include <QStackedWidget>
#include <QTest>
#include <QToolButton>

#include <memory>

namespace tst_operaciones_screen {

using namespace test_routes;
using namespace test_support;

namespace {

struct FixturePantalla
{
    // Declaration order matters: the clients need the service's base URL, the repository needs the
    // clients and the controller needs the repository. Destruction runs in reverse, so the service
    // goes last.
    FakeService service;
    std::unique_ptr<facturacion_test::BillingClients> api = std::make_unique<facturacion_test::BillingClients>(
        service.baseUrl(), []() -> QCoro::Task<QString> { co_return QStringLiteral("tok"); },
        [] { return QStringLiteral("7"); });
    OperacionesRepository repository{api->operaciones, api->comprobantes, api->guias};
    OperacionesController controller{repository};

    FixturePantalla()
    {
        service.on("GET", kFacturacionPendientesReenvio, FakeResponse::json(200, "{\"items\":[]}"));
        for (const QString &path : {kFacturacionBajas, kFacturacionResumenes, kFacturacionFacturas, kFacturacionBoletas,
                                    kFacturacionNotasCredito, kFacturacionNotasDebito})
            service.on("GET", path, FakeResponse::json(200, "{\"items\":[]}"));
    }
};

// A tab that loads itself, counting its loads.
class TabEmbebidaPrueba : public QWidget, public OperacionesEmbeddedTabState
{
public:
    // The counter belongs to the test and must outlive the tab; pendingTab declares it before the
    // screen for that reason.
    TabEmbebidaPrueba(int index, int *cargas, QWidget *parent) : QWidget(parent), m_index(index), m_cargas(cargas) {}
    int embeddedTabIndex() const override { return m_index; }
    void loadEmbedded() override { ++*m_cargas; }
    // Separate from the constructor so that the test attaches the tab only once the screen holding
    // it exists.
    void attach() { attachEmbeddedTab(this); }

private:
    int m_index;
    int *m_cargas;
};

QStringList textosPills(const OperacionesScreen &screen)
{
    QStringList out;
    for (QToolButton *p : screen.pills())
        out << p->text();
    return out;
}

} // namespace

class TstOperacionesScreen : public QObject
{
    Q_OBJECT
private slots:
    void cleanup();
    void selectableRule_data();
    void selectableRule();
    void pendingTab_data();
    void pendingTab();
    void navigationKeepsTheRule();
    void reselectingLoadsOnce();
    void compactStripBelow500();
};

void TstOperacionesScreen::cleanup()
{
    // Runs after each data row too. Taking the pending tab discards it, so a request left by a
    // failed row can't steer the next screen.
    OperacionesTabFactory::resetForTests();
    ModuleNavigationBus::takePendingOperacionesTab();
    KorvanExpertContext::resetForTests();
}

void TstOperacionesScreen::selectableRule_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<bool>("seleccionable");
    // Covers the two refused tabs, 2 and 5, and the indices just outside the range, -1 and 6.
    for (int i = -1; i <= 6; ++i)
        QTest::addRow("%d", i) << i << (i == 0 || i == 1 || i == 3 || i == 4);
}

void TstOperacionesScreen::selectableRule()
{
    QFETCH(int, index);
    QFETCH(bool, seleccionable);
    QCOMPARE(operacionesTabSeleccionable(index), seleccionable);
}

void TstOperacionesScreen::pendingTab_data()
{
    QTest::addColumn<int>("pendiente");
    QTest::addColumn<int>("enFrente");
    QTest::addColumn<QString>("subpantalla");
    QTest::newRow("voids") << 3 << 3 << "bajas";
    QTest::newRow("summaries refused") << 2 << 0 << "modelos";
    QTest::newRow("webhooks refused") << 5 << 0 << "modelos";
}

void TstOperacionesScreen::pendingTab()
{
    QFETCH(int, pendiente);
    QFETCH(int, enFrente);
    QFETCH(QString, subpantalla);
    FixturePantalla f;
    int cargasModelos = 0;
    // Must be registered before the screen is built: the unchecked cast of tabContent(0) below is
    // valid only because this builder made that widget.
    OperacionesTabFactory::setBuilder(0, [&cargasModelos](OperacionesController &, QWidget *parent) {
        auto *tab = new TabEmbebidaPrueba(0, &cargasModelos, parent);
        return tab;
    });
    // Posted while no screen exists, so the screen has to pick it up as a pending request when it
    // starts.
    ModuleNavigationBus::goToOperacionesTab(pendiente);
    OperacionesScreen screen(f.controller);
    auto *modelos = static_cast<TabEmbebidaPrueba *>(screen.tabContent(0));
    // Index 0 is in front during the first frame, so the templates tab loads once whatever comes next.
    modelos->attach();
    screen.resize(1000, 600);
    screen.show();
    QTRY_COMPARE(screen.currentStackIndex(), enFrente);
    QCOMPARE(screen.navigation()->currentIndex(), enFrente);
    QTRY_COMPARE(KorvanExpertContext::instance().subpantalla().value_or(QString()), subpantalla);
    // The request must be used up even when it was refused; otherwise the second screen below
    // would see it again.
    QVERIFY(!ModuleNavigationBus::pendingOperacionesTab());
    QTRY_COMPARE(cargasModelos, 1);
    if (enFrente == 3)
        QTRY_VERIFY(f.controller.bajasLoaded());
    // Looks at the real stacked widget as well, so the reported index can't drift from the page
    // shown.
    QCOMPARE(qobject_cast<QStackedWidget *>(screen.tabContent(0)->parentWidget())->currentIndex(), enFrente);

    // The next start opens on the templates tab.
    OperacionesScreen otra(f.controller);
    // In the voids row the context still says "bajas" from the first screen, so reaching "modelos"
    // proves that the second one wrote its own value.
    QTest::qWait(0);
    QTRY_COMPARE(KorvanExpertContext::instance().subpantalla().value_or(QString()), QStringLiteral("modelos"));
    QCOMPARE(otra.currentStackIndex(), 0);
}

void TstOperacionesScreen::navigationKeepsTheRule()
{
    FixturePantalla f;
    OperacionesScreen screen(f.controller);
    // Pills exist only for selectable tabs, so a pill's position isn't its tab index: "Bajas" is
    // pill 2 but tab 3.
    QCOMPARE(textosPills(screen), QStringList({"Modelos", "Reenvíos", "Bajas", "Bancarización"}));
    QCOMPARE(screen.tabContent(5)->objectName(), QStringLiteral("OperacionesTabPlaceholder"));
    QSignalSpy cambios(screen.navigation(), &OperacionesTabNavigation::currentIndexChanged);
    // Refused and out-of-range indices must leave the current tab alone and emit nothing, not fall
    // back with a signal.
    for (int i : {2, 5, -1, 6})
        screen.navigation()->navigateTab(i);
    QCOMPARE(screen.currentStackIndex(), 0);
    QCOMPARE(cambios.count(), 0);
    screen.navigation()->navigateTab(4);
    QCOMPARE(screen.currentStackIndex(), 4);
    QCOMPARE(cambios.count(), 1);
    QCOMPARE(KorvanExpertContext::instance().subpantalla().value_or(QString()), QStringLiteral("bancarizacion"));
    QCOMPARE(operacionesCtrl(screen.tabContent(4)), &f.controller);
    QCOMPARE(operacionesCtrl(nullptr), nullptr);
}

void TstOperacionesScreen::reselectingLoadsOnce()
{
    FixturePantalla f;
    OperacionesScreen screen(f.controller);
    int avisos = 0;
    QCOMPARE(operacionesCtrlWatch(screen.tabContent(1), [&avisos] { ++avisos; }), &f.controller);
    screen.show();
    QToolButton *reenvios = screen.pills().at(1);
    QTest::mouseClick(reenvios, Qt::LeftButton);
    QCOMPARE(screen.currentStackIndex(), 1);
    QTRY_VERIFY(f.controller.reenviosLoaded());
    QVERIFY(avisos > 0);
    // Clicks the pill already in front, then leaves and returns; neither may fetch again.
    QTest::mouseClick(reenvios, Qt::LeftButton);
    QTest::mouseClick(screen.pills().at(0), Qt::LeftButton);
    QTest::mouseClick(reenvios, Qt::LeftButton);
    QCOMPARE(screen.currentStackIndex(), 1);
    // Waits for any load in progress to end before the requests are counted.
    QTRY_VERIFY(!f.controller.loadingReenvios());
    QCOMPARE(f.service.requestsTo("GET", kFacturacionPendientesReenvio).size(), 1);
}

void TstOperacionesScreen::compactStripBelow500()
{
    for (const bool dark : {false, true}) {
        useTheme(dark);
        FixturePantalla f;
        OperacionesScreen screen(f.controller);
        // 499 is the widest compact width and 500 the first full one, so the pair pins the limit
        // from both sides.
        screen.resize(499, 400);
        screen.show();
        QTRY_VERIFY(screen.compactStrip());
        // Only the selected pill keeps its text; the others move theirs to the tooltip.
        QCOMPARE(textosPills(screen), QStringList({"Modelos", "", "", ""}));
        QCOMPARE(screen.pills().at(1)->toolTip(), QStringLiteral("Reenvíos"));
        saveSnapshot(&screen, dark ? QStringLiteral("operaciones_compacta_dark") : QStringLiteral("operaciones_compacta_light"));
        screen.resize(500, 400);
        QTRY_VERIFY(!screen.compactStrip());
        QCOMPARE(textosPills(screen), QStringList({"Modelos", "Reenvíos", "Bajas", "Bancarización"}));
        screen.resize(1000, 500);
        saveSnapshot(&screen, dark ? QStringLiteral("operaciones_dark") : QStringLiteral("operaciones_light"));
    }
    useTheme(false);
}

KORVAN_UI_TEST_MAIN(TstOperacionesScreen)

} // namespace tst_operaciones_screen

#include "tst_operaciones_screen.moc"
