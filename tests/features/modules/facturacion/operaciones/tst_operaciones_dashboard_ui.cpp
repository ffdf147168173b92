/*
 * Drives the billing dashboard tab against a fake HTTP service and checks what it asks for, what
 * its tiles show, where a tap leads, and how it copes with an error or an empty answer. The
 * fixture installs a fixed clock and registers two answers, the month panel and the SUNAT summary,
 * before a tab exists. The two can land at different times, so the tests first wait for the
 * content view and then for whatever the summary brings. Taps are read back from the process-wide
 * navigation bus, which the fixture clears at both ends.
 */
#include "core/time/clock.h"
#include "facturacion_test_support.h"
#include "features/general/bento/resultados_bento.h"
#include "features/modules/facturacion/base/api/facturacion_api.h"
#include "features/modules/facturacion/operaciones/controllers/operaciones_controller.h"
#include "features/modules/facturacion/operaciones/repositories/operaciones_repository.h"
#include "features/modules/facturacion/ui/operaciones/operaciones_dashboard_tab.h"
#include "features/modules/facturacion/ui/shared/facturacion_sunat_estado.h"
#include "features/modules/finanzas/finanzas_periodo_store.h"
#include "features/modules/navigation/domain/module_navigation_bus.h"
#include "features/modules/facturacion/ui/shared/facturacion_listado_ui.h"
#include "fake_service.h"
#include "manual_timers.h"
#include "routes/facturacion_routes.h"
#include "snapshot.h"
#include "theme_test_support.h"
#include "ui_test_main.h"

#include <QPushButton>
#include <QTest>

#include <memory>

namespace tst_operaciones_dashboard_ui {

using namespace test_routes;
using namespace test_support;

namespace {

// 2025-03-12 at noon in Lima.
const QDateTime kHoy(QDate(2025, 3, 12), QTime(17, 0), Qt::UTC);

// A month of four invoices and two boletas, each listed under its type.
const char *const kPanelMes =
    "{\"ok\":true,\"data\":{\"periodo\":{\"label\":\"Marzo 2025\",\"desde\":\"2025-03-01\",\"hasta\":\"2025-03-12\"},"
    "\"facturas\":{\"count\":4,\"total\":4720},\"boletas\":{\"count\":2,\"total\":236},"
    "\"comparacion\":{\"ventas_actuales\":4956,\"documentos_actuales\":6},"
    "\"documentos_periodo\":{"
    "\"facturas\":[{\"numero\":\"F001-00000041\",\"cliente\":\"Molinos Vega SAC\",\"estado_sunat\":\"aceptado\"},"
    "{\"numero\":\"F001-00000042\",\"cliente\":\"Agro Norte EIRL\",\"estado_sunat\":\"rechazado\"},"
    "{\"numero\":\"F001-00000043\",\"cliente\":\"Carga Sur SAC\",\"estado_sunat\":\"pendiente\"},"
    "{\"numero\":\"F001-00000044\",\"cliente\":\"Molinos Vega SAC\",\"estado_sunat\":\"aceptado\"}],"
    "\"boletas\":[{\"numero\":\"B001-00000007\",\"cliente\":\"Ana Quispe\",\"estado_sunat\":\"aceptado\"},"
    "{\"numero\":\"B001-00000008\",\"cliente\":\"Luis Huamán\",\"estado_sunat\":\"aceptado\"}]}}}";

// The total is the sum of the three counts, which are repeated under the invoice type; 2, 1 and 1
// give 4, while the month panel above lists six documents. rechazos is pasted raw between the
// brackets, so it must be empty or JSON objects joined by commas.
QByteArray estadoSunat(int aceptados, int rechazados, int pendientes, const QByteArray &rechazos)
{
    return QByteArray("{\"ok\":true,\"data\":{\"total_documentos\":") + QByteArray::number(aceptados + rechazados + pendientes)
           + ",\"por_estado\":{\"aceptado\":" + QByteArray::number(aceptados) + ",\"rechazado\":"
           + QByteArray::number(rechazados) + ",\"pendiente\":" + QByteArray::number(pendientes)
           + "},\"por_tipo\":{\"facturas\":{\"aceptado\":" + QByteArray::number(aceptados) + ",\"rechazado\":"
           + QByteArray::number(rechazados) + ",\"pendiente\":" + QByteArray::number(pendientes)
           + "}},\"ultimos_rechazos\":[" + rechazos + "]}}";
}

// With only rejections of this kind, the tile leads to the issued list and the attention panel is
// not built.
const QByteArray kRechazoFijo =
    "{\"tipo\":\"factura\",\"numero\":\"F001-00000040\",\"codigo_sunat\":\"2108\",\"motivo\":\"Ya fue informado\"}";
// This kind leads to the resends tab instead. Its number is the one the month panel lists as
// rejected.
const QByteArray kRechazoCorregible =
    "{\"tipo\":\"factura\",\"numero\":\"F001-00000042\",\"codigo_sunat\":\"3100\",\"motivo\":\"RUC del receptor no válido\"}";

// Members are built in declaration order, and the later ones depend on the earlier: the clients
// need the service's address, the repository the clients, the controller the repository.
struct Fixture
{
    ManualClock clock{kHoy};
    FakeService service;
    std::unique_ptr<facturacion_test::BillingClients> api = std::make_unique<facturacion_test::BillingClients>(
        service.baseUrl(), []() -> QCoro::Task<QString> { co_return QStringLiteral("tok"); },
        [] { return QStringLiteral("7"); });
    OperacionesRepository repository{api->operaciones, api->comprobantes, api->guias};
    OperacionesController controller{repository};
    FinanzasPeriodoStore periodos;

    explicit Fixture(const QByteArray &estados = estadoSunat(2, 1, 1, kRechazoCorregible))
    {
        // The body runs after the members are built, so the clock already exists when its address
        // is handed out. Noon in Lima on 12 March makes 2025-03 the current month for the tab.
        setAppClock(&clock);
        ModuleNavigationBus::resetForTests();
        // A test may register the same route again before it creates its tab; the later answer
        // wins.
        service.on("GET", kFacturacionPanel, FakeResponse::json(200, kPanelMes));
        service.on("GET", kFacturacionPanelEstadoSunat, FakeResponse::json(200, estados));
    }
    ~Fixture()
    {
        ModuleNavigationBus::resetForTests();
        // The clock is a member and dies right after this body, so the global pointer is cleared
        // first. Tests declare their tab after the fixture, which destroys the tab before any of
        // this.
        setAppClock(nullptr);
    }

    // A failed check in here returns from this helper alone; the calling test goes on to its next
    // line.
    static void mostrar(QWidget *w, int width, int height = 900)
    {
        w->resize(width, height);
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w));
    }
};

// Gives null while the grid is missing or has no such label. Callers use the result at once, so
// wait for the content view first. Inside a polling macro the search runs again on each try, so it
// also finds rebuilt cards.
ResultadosBentoKpiCard *tile(const OperacionesDashboardTab &tab, const QString &label)
{
    if (!tab.kpiGrid())
        return nullptr;
    for (ResultadosBentoKpiCard *t : tab.kpiGrid()->tiles())
        if (t->tile().label == label)
            return t;
    return nullptr;
}

QStringList queries(const FakeService &service)
{
    QStringList out;
    for (const FakeRequest &r : service.requestsTo("GET", kFacturacionPanelEstadoSunat))
        out << r.query;
    return out;
}

} // namespace

class TstOperacionesDashboardUi : public QObject
{
    Q_OBJECT
private slots:
    void periodoDelMesCompartido();
    void destinosYTitular_data();
    void destinosYTitular();
    void errorYVacio();
    void snapshots();
};

void TstOperacionesDashboardUi::periodoDelMesCompartido()
{
    Fixture f;
    OperacionesDashboardTab tab(f.controller, f.periodos);
    Fixture::mostrar(&tab, 1280);
    QTRY_COMPARE_WITH_TIMEOUT(tab.vista(), OperacionesDashboardTab::Vista::contenido, 10000);
    // The SUNAT summary completes the light panel afterwards.
    QTRY_COMPARE_WITH_TIMEOUT(tile(tab, QStringLiteral("Emitidos"))->tile().value, QStringLiteral("4"), 10000);
    // The current month alone asks for that month.
    QCOMPARE(queries(f.service), QStringList{QStringLiteral("mes=2025-03")});

    // Two months ask for the year so far instead.
    const int antes = int(f.service.requestsTo("GET", kFacturacionPanelEstadoSunat).size());
    // January and March are not adjacent, so no single month describes them and the expected range
    // starts on 1 January.
    f.periodos.setMesesMultiPara(OperacionesDashboardTab::kScope, QStringList{QStringLiteral("2025-01"), QStringLiteral("2025-03")});
    QTRY_COMPARE_WITH_TIMEOUT(int(f.service.requestsTo("GET", kFacturacionPanelEstadoSunat).size()), antes + 1, 10000);
    QTRY_VERIFY_WITH_TIMEOUT(!f.controller.loadingDashboard() && tab.vista() == OperacionesDashboardTab::Vista::contenido, 10000);
    QTest::qWait(200);
    const QString varios = queries(f.service).constLast();
    QVERIFY2(!varios.contains(QStringLiteral("mes=")), qPrintable(varios));
    QVERIFY2(varios.contains(QStringLiteral("desde=2025-01-01")), qPrintable(varios));
    // Nothing may be in flight when the two counts are taken, or a late request would look like a
    // reaction to the changes below.
    QTRY_VERIFY_WITH_TIMEOUT(!f.controller.loadingDashboard(), 10000);

    // Another module's month changes the store, not this key: nothing is asked.
    const int panelAntes = int(f.service.requestsTo("GET", kFacturacionPanel).size());
    const int estadoAntes = int(f.service.requestsTo("GET", kFacturacionPanelEstadoSunat).size());
    f.periodos.setMesPara(QStringLiteral("fina_pagos"), QStringLiteral("2024-11"));
    // The same two months in the other order are the same selection, so this must not load again
    // either.
    f.periodos.setMesesMultiPara(OperacionesDashboardTab::kScope, QStringList{QStringLiteral("2025-03"), QStringLiteral("2025-01")});
    QTest::qWait(300);
    QCOMPARE(int(f.service.requestsTo("GET", kFacturacionPanel).size()), panelAntes);
    QCOMPARE(int(f.service.requestsTo("GET", kFacturacionPanelEstadoSunat).size()), estadoAntes);
    QCOMPARE(tab.vista(), OperacionesDashboardTab::Vista::contenido);
}

void TstOperacionesDashboardUi::destinosYTitular_data()
{
    QTest::addColumn<QByteArray>("estados");
    // The state the headline chip must show. In these rows pending outranks rejected, and rejected
    // outranks accepted: 2, 1, 1 gives pendiente and 1, 2, 0 gives rechazado.
    QTest::addColumn<QString>("titular");
    QTest::addColumn<bool>("pendientesLleva");
    QTest::addColumn<int>("rechazadosLleva"); // 0 nowhere, 1 issued documents, 2 resends
    // Whether the attention panel exists; rejections alone do not bring it, as the second row has
    // two and expects none.
    QTest::addColumn<bool>("panelAtencion");
    QTest::newRow("a fixable rejection leads to resends")
        << estadoSunat(2, 1, 1, kRechazoCorregible) << "pendiente" << true << 2 << true;
    QTest::newRow("permanent rejections lead to the issued list")
        << estadoSunat(1, 2, 0, kRechazoFijo + ',' + kRechazoFijo) << "rechazado" << false << 1 << false;
    QTest::newRow("all accepted leads nowhere") << estadoSunat(6, 0, 0, "") << "aceptado" << false << 0 << false;
}

void TstOperacionesDashboardUi::destinosYTitular()
{
    QFETCH(QByteArray, estados);
    QFETCH(QString, titular);
    QFETCH(bool, pendientesLleva);
    QFETCH(int, rechazadosLleva);
    QFETCH(bool, panelAtencion);
    Fixture f(estados);
    OperacionesDashboardTab tab(f.controller, f.periodos);
    Fixture::mostrar(&tab, 1280);
    QTRY_COMPARE_WITH_TIMEOUT(tab.vista(), OperacionesDashboardTab::Vista::contenido, 10000);
    // The chip appears with the summary, which may come after the content view, so it needs a wait
    // of its own.
    QTRY_VERIFY_WITH_TIMEOUT(tab.findChild<FacturacionSunatEstadoActual *>(QStringLiteral("DashboardEstadoTitular")), 10000);
    auto *chip = tab.findChild<FacturacionSunatEstadoActual *>(QStringLiteral("DashboardEstadoTitular"));
    QCOMPARE(chip->estado(), titular);

    QVERIFY(!tile(tab, QStringLiteral("Emitidos"))->tappable());
    QVERIFY(!tile(tab, QStringLiteral("Aceptados"))->tappable());
    ResultadosBentoKpiCard *pendientes = tile(tab, QStringLiteral("Pendientes"));
    QCOMPARE(pendientes->tappable(), pendientesLleva);
    if (pendientesLleva) {
        pendientes->tap();
        // Taking the value also clears it: the first row expects true here and false after the tap
        // on the rejected tile.
        QVERIFY(ModuleNavigationBus::takePendingFacturarEmitidos());
    }
    ResultadosBentoKpiCard *rechazados = tile(tab, QStringLiteral("Rechazados"));
    QCOMPARE(rechazados->tappable(), rechazadosLleva != 0);
    if (rechazadosLleva != 0) {
        // A tap on the grid itself, as the user does it.
        QTest::mouseClick(rechazados, Qt::LeftButton, {}, rechazados->rect().center());
        // Both destinations are read, so a tap that left the wrong one, or both, fails. Index 1 is
        // the resends tab.
        QCOMPARE(ModuleNavigationBus::takePendingFacturarEmitidos(), rechazadosLleva == 1);
        QCOMPARE(ModuleNavigationBus::takePendingOperacionesTab(),
                 rechazadosLleva == 2 ? std::optional<int>(1) : std::nullopt);
    }

    QCOMPARE(tab.rechazosPanel() != nullptr, panelAtencion);
    if (panelAtencion) {
        QVERIFY(tab.rechazosPanel()->isVisible());
        auto *ir = tab.findChild<QPushButton *>(QStringLiteral("DashboardIrReenvios"));
        QVERIFY(ir);
        if (rechazadosLleva == 2)
            test_support::saveSnapshotsInThemes(&tab, QStringLiteral("operaciones_dashboard_reenvios"), {390, 700, 1280}, 800);
        // The tab index left by the tile was taken above, so the value read next can only come
        // from this button.
        ir->click();
        QCOMPARE(ModuleNavigationBus::takePendingOperacionesTab(), std::optional<int>(1));
    }
}

// Two scopes, so the first fixture has cleared the clock and the bus before the second installs
// its own.
void TstOperacionesDashboardUi::errorYVacio()
{
    {
        Fixture f;
        // Replaces the fixture's good panel answer before the tab exists, so the very first load
        // fails.
        f.service.on("GET", kFacturacionPanel, FakeResponse::json(500, "{\"detail\":\"caído\"}"));
        OperacionesDashboardTab tab(f.controller, f.periodos);
        Fixture::mostrar(&tab, 900);
        QTRY_COMPARE_WITH_TIMEOUT(tab.vista(), OperacionesDashboardTab::Vista::error, 10000);
        QVERIFY(tab.panelError());
        QVERIFY(tab.panelError()->isVisible());

        // The user's refresh (F5) tries again and shows the month.
        f.service.on("GET", kFacturacionPanel, FakeResponse::json(200, kPanelMes));
        // The key has to reach the tab: shortcuts match only in the active window and key events
        // go to the focused widget, so both are settled before F5 is sent.
        tab.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&tab));
        tab.setFocus();
        QTest::keyClick(&tab, Qt::Key_F5);
        QTRY_COMPARE_WITH_TIMEOUT(tab.vista(), OperacionesDashboardTab::Vista::contenido, 10000);
    }
    {
        Fixture f(QByteArray("{\"ok\":true,\"data\":{}}"));
        f.service.on("GET", kFacturacionPanel, FakeResponse::json(200, "{\"ok\":true,\"data\":{}}"));
        OperacionesDashboardTab tab(f.controller, f.periodos);
        Fixture::mostrar(&tab, 900);
        // A month with nothing shows its figures as dashes, not an error.
        QTRY_COMPARE_WITH_TIMEOUT(tab.vista(), OperacionesDashboardTab::Vista::contenido, 10000);
        // Gives the empty summary time to arrive, so the dash is the settled figure and not the
        // one shown before it.
        QTest::qWait(200);
        QCOMPARE(tile(tab, QStringLiteral("Emitidos"))->tile().value, QStringLiteral("—"));
        QVERIFY(!tile(tab, QStringLiteral("Rechazados"))->tappable());
    }
}

// Saves six images, two themes by three widths. Each gets a new fixture and screen, so no state
// carries over from the image before.
void TstOperacionesDashboardUi::snapshots()
{
    for (const bool dark : {false, true}) {
        useTheme(dark);
        const QString tema = dark ? QStringLiteral("dark") : QStringLiteral("light");
        for (const int width : {390, 700, 1280}) {
            Fixture f;
            DashboardScreen screen(f.controller, f.periodos);
            Fixture::mostrar(&screen, width, 1100);
            QTRY_COMPARE_WITH_TIMEOUT(screen.tab()->vista(), OperacionesDashboardTab::Vista::contenido, 10000);
            QTRY_VERIFY_WITH_TIMEOUT(screen.findChild<FacturacionSunatEstadoActual *>(QStringLiteral("DashboardEstadoTitular")), 10000);
            // Both accordions with their first section open.
            QVERIFY(screen.tab()->estadosPanel() && screen.tab()->tiposPanel());
            // toggle flips a section, so this counts on a new screen starting with both closed.
            screen.tab()->estadosPanel()->toggle(0);
            screen.tab()->tiposPanel()->toggle(0);
            QTest::qWait(50);
            saveSnapshot(&screen, QStringLiteral("fact_dashboard_%1_%2").arg(width).arg(tema));
        }
    }
    // The loop ends in the dark theme; light is put back for what runs later in the process.
    useTheme(false);
}

KORVAN_UI_TEST_MAIN(TstOperacionesDashboardUi)

} // namespace tst_operaciones_dashboard_ui

#include "tst_operaciones_dashboard_ui.moc"
