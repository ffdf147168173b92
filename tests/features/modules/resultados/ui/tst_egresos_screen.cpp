/*
 * Drives the expenses screen against a fake HTTP service and checks its state and its widgets,
 * saving snapshots along the way. Each test starts a FakeService and then a Pantalla, which
 * registers the replies, loads the units, fixes May 2025 as the month and only then builds the
 * screen; the test shows it and waits on cargada() before reading results. From there it acts
 * through the state or through clicks on widgets, and reads both sides back. The expected money
 * amounts are sums over one list of eight expenses, so a change there moves figures in several
 * tests.
 */
#include "features/general/ui/expandable_search_toolbar.h"
#include "features/general/ui/facet_kpi_strip.h"
#include "features/modules/ejecutoras/controllers/ejecutoras_controller.h"
#include "features/modules/ejecutoras/repositories/ejecutoras_repository.h"
#include "features/modules/resultados/ui/egresos_secciones.h"
#include "features/modules/resultados/ui/resultados_gastos_screen.h"
#include "rentabilidad_login_fixture.h"
#include "theme_test_support.h"
#include "widgets/financial_kpi_theme.h"
#include "core/formatting/app_format.h"

#include <QAction>
#include <QComboBox>
#include <QDeadlineTimer>
#include <QLabel>
#include <QMenu>
#include <QStackedWidget>
#include <QTest>
#include "test_main.h"

namespace tst_egresos_screen {

using namespace test_support;
using namespace rentabilidad_fixture;

namespace {

// May 2025: fuel and tolls of unit 3, a repair of unit 4, the office, an
// employer charge; an FV 621 summary with IGV and income tax to pay.
QByteArray gastosMayo()
{
    // The amounts add up to 5095.5; the 420 of the employer charge stays out of the committed
    // total, which leaves 4675.5. Expenses 3 and 4 have no "pagado" and count as unpaid, so the
    // paid total is 900 + 240.5 + 1200 + 310 + 380 = 3030.5.
    return R"([
      {"id_gasto": 1, "fecha_gasto": "2025-05-03", "monto_total": 1800, "pagado": 900, "tipo_gasto": "recurrente", "id_ejecutora": 3, "id_servicio": 11, "economico_generica": "Combustible", "economico_especifica": "Diésel B5"},
      {"id_gasto": 2, "fecha_gasto": "2025-05-04", "monto_total": 240.5, "pagado": 240.5, "tipo_gasto": "recurrente", "id_ejecutora": 3, "economico_generica": "Peajes", "economico_especifica": "Peaje Ancón"},
      {"id_gasto": 3, "fecha_gasto": "2025-05-05", "monto_total": 95, "tipo_gasto": "recurrente", "id_ejecutora": 3, "economico_generica": "Peajes", "economico_especifica": "Peaje Pasamayo"},
      {"id_gasto": 4, "fecha_gasto": "2025-05-06", "monto_total": 650, "tipo_gasto": "eventual", "id_ejecutora": 4, "economico_generica": "Mantenimiento", "economico_especifica": "Cambio de llantas"},
      {"id_gasto": 5, "fecha_gasto": "2025-05-07", "monto_total": 1200, "pagado": 1200, "tipo_gasto": "recurrente", "economico_ambito": "administrativo", "economico_generica": "Alquileres", "economico_especifica": "Oficina central"},
      {"id_gasto": 6, "fecha_gasto": "2025-05-08", "monto_total": 310, "pagado": 310, "tipo_gasto": "recurrente", "economico_ambito": "administrativo", "economico_generica": "Servicios básicos", "economico_especifica": "Energía eléctrica"},
      {"id_gasto": 8, "fecha_gasto": "2025-05-10", "monto_total": 380, "pagado": 380, "tipo_gasto": "eventual", "id_ejecutora": 3, "economico_generica": "Reparaciones", "economico_especifica": "Frenos"},
      {"id_gasto": 7, "fecha_gasto": "2025-05-09", "monto_total": 420, "pagado": 420, "tipo_gasto": "recurrente", "economico_generica": "Cargas sociales", "economico_especifica": "ESSALUD"}
    ])";
}

// The order of the members matters. The units repository is built from login.base, so login comes
// first; the screen comes last and is therefore destroyed first, while the controllers it points
// to still exist.
struct Pantalla
{
    explicit Pantalla(FakeService &fake)
        : login(fake), ejRepo(std::make_unique<EjecutorasApi>(login.base, token(), org())), ejecutoras(ejRepo)
    {
        fake.on("GET", QStringLiteral("/api/auth/ejecutoras/"), FakeResponse::json(200, R"({"items": [
            {"id_ejecutora": 3, "nombre": "Unidad Norte", "id_responsable": 1, "id_vehiculo_principal": 1, "es_activo": true},
            {"id_ejecutora": 4, "nombre": "Unidad Sur", "id_responsable": 1, "id_vehiculo_principal": 2, "es_activo": true}]})"));
        fake.on("GET", kGastos, FakeResponse::json(200, gastosMayo()));
        // IGV of 1080 on sales less 540 on purchases leaves 540 to pay, and 1% of 6000 gives 60 of
        // income tax. Both are above zero and turn up as the IGV and Renta slices in empresa().
        fake.on("GET", kFv621, FakeResponse::json(200, R"({"periodo": "202505",
            "resumen_igv": {"ventas_gravadas": 6000, "igv_debito": 1080, "compras_gravadas": 3000, "igv_credito": 540, "detracciones": 0},
            "resumen_renta": {"base_imponible": 6000, "tasa_aplicada": 1, "impuesto_renta": 60, "pago_cuenta": 60}})"));
        // The units are loaded and the month is chosen before the screen exists, so its first load
        // already finds them. The month is written 2025-05 here, but 202505 in the FV 621 reply
        // and in the cache key.
        runTask(ejecutoras.refresh(true));
        login.periodos.setMesesMultiPara(ResultadosGastosState::scope(), QStringList{QStringLiteral("2025-05")});
        login.derechos("{}");
        // What goes in by address is only pointed to, so it has to outlive the screen. The null
        // parent leaves ownership to the unique_ptr alone.
        screen = std::make_unique<ResultadosGastosScreen>(
            ResultadosGastosState::Fuentes{.servicios = login.servicios,
                                           .ejecutoras = &ejecutoras,
                                           .permisos = &login.permisos,
                                           .periodos = &login.periodos,
                                           .egresos = login.egresos,
                                           .pagos = login.pagos,
                                           .contabilidad = login.contabilidad,
                                           .personal = login.personal,
                                           .planillas = login.planillas,
                                           .resultados = login.resultados,
                                           .loader = login.fuentes().loader},
            nullptr);
    }

    bool cargada()
    {
        // A false loading() could also mean that nothing has started yet, so the raw data must be
        // there and the stack must stand on page 2 as well. After 10 s it gives up and returns
        // false, which fails the caller's QVERIFY.
        return QTest::qWaitFor([this] { return !screen->state().loading() && screen->state().rawCache()
                                               && screen->estados()->currentIndex() == 2; },
                               10000);
    }

    Login login;
    EjecutorasRepository ejRepo;
    EjecutorasController ejecutoras;
    std::unique_ptr<ResultadosGastosScreen> screen;
};

// Opens the card's menu with a click and chooses the entry whose data is `value`.
QStringList elegirEnMenu(FinancialKpiDonutFilterCard *card, const QVariant &value)
{
    QStringList etiquetas;
    bool abierto = false;
    // Connected before the click, since the menu can open while the click is still being handled.
    // The slot refers to locals of this function, hence the disconnect before returning.
    const QMetaObject::Connection c =
        QObject::connect(card, &FinancialKpiDonutFilterCard::menuOpened, card, [&](QMenu *menu) {
            abierto = true;
            // The labels are taken in full before an action is triggered, so the returned list
            // shows the menu as it was offered.
            for (QAction *a : menu->actions())
                etiquetas << a->text();
            for (QAction *a : menu->actions())
                if (a->data() == value) {
                    a->trigger();
                    break;
                }
            // trigger() does not close the menu as a click on the entry would, so it is closed by
            // hand.
            menu->close();
        });
    QTest::mouseClick(card, Qt::LeftButton, {}, card->rect().center());
    // Waits up to 5 s with events running. If no menu opens, the list comes back empty and the
    // caller's comparison of the labels fails.
    QDeadlineTimer limite(5000);
    while (!abierto && !limite.hasExpired())
        QTest::qWait(10);
    QObject::disconnect(c);
    QTest::qWait(50);
    return etiquetas;
}

void clic(QWidget *screen, const QString &nombre)
{
    // findChild() takes the first widget of that name, shown or hidden. A missing one ends this
    // helper alone: the failure is recorded and the calling test goes on.
    QWidget *w = screen->findChild<QWidget *>(nombre);
    QVERIFY2(w, qPrintable(nombre));
    QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
    QTest::qWait(20);
}

bool existe(QWidget *screen, const QString &nombre)
{
    // Looks at each widget of that name, because a hidden one may come first. isVisibleTo()
    // follows the parents up to the screen, so a widget inside a closed row does not count.
    for (QWidget *w : screen->findChildren<QWidget *>(nombre))
        if (w->isVisibleTo(screen))
            return true;
    return false;
}

} // namespace

class TstEgresosScreen : public QObject
{
    Q_OBJECT
private slots:
    void empresa();
    void menusDeLaFranja();
    void acordeon();
    void unidad();
    void unidadesDelUsuario();
    void anchoDeLaBarra_data();
    void anchoDeLaBarra();
};

// The whole company: totals, donuts, destination, accordion and the taxes block.
void TstEgresosScreen::empresa()
{
    FakeService fake;
    Pantalla p(fake);
    ResultadosGastosScreen &s = *p.screen;
    s.resize(1280, 900);
    s.show();
    QVERIFY(p.cargada());
    QTest::qWait(100);
    const QList<FinancialKpiMetricContent *> &m = s.kpi()->metricas();
    QCOMPARE(m.size(), 3);
    QCOMPARE(s.kpi()->donuts().size(), 2);
    // Operating 3165.5 plus administrative 1510.
    QCOMPARE(s.state().vista()->comprometido, Decimal::fromString(QStringLiteral("4675.5")).value());
    QCOMPARE(s.state().vista()->pagado, Decimal::fromString(QStringLiteral("3030.5")).value());
    QVERIFY(s.destino()->isVisibleTo(&s));
    QVERIFY(s.destino()->ancho());
    QStringList slices;
    for (const EgresosDestinoSlice &x : s.destino()->destino().slices)
        slices << x.label;
    QCOMPARE(slices, (QStringList{"Operativos", "Administrativos", "IGV", "Renta", "Cargas laborales"}));
    QVERIFY(existe(&s, QStringLiteral("EgresosDestinoDonut")));
    QVERIFY(s.fiscal()->desglose());
    QCOMPARE(s.fiscal()->titulo()->text(), QStringLiteral("IMPUESTOS Y CARGAS"));
    QVERIFY(!s.banner()->isVisibleTo(&s));
    QVERIFY(!s.nota()->isVisibleTo(&s));
    // The search narrows the destination and the accordion, not the totals.
    s.state().setBusqueda(QStringLiteral("peaje"));
    QTest::qWait(50);
    // The two toll expenses match, 240.5 + 95 = 335.5, and both are operating, so the
    // administrative scope drops out.
    QCOMPARE(s.state().ambitosVisibles().size(), 1);
    QCOMPARE(s.state().ambitosVisibles().first().total, Decimal::fromString(QStringLiteral("335.5")).value());
    QCOMPARE(s.state().vista()->comprometido, Decimal::fromString(QStringLiteral("4675.5")).value());
    s.state().setBusqueda(QString());
    QTest::qWait(50);
    saveSnapshotsInThemes(&s, QStringLiteral("egresos_empresa"), {390, 700, 1280}, 1700);
    // Groups stand by falling amount: fuel 1800, maintenance 650, repairs 380, tolls 335.5. Index
    // 1 therefore opens maintenance.
    s.acordeon()->toggleAmbito(0);
    s.acordeon()->toggleGenerica(0, 1);
    QTest::qWait(50);
    saveSnapshotsInThemes(&s, QStringLiteral("egresos_empresa_abierto"), {390, 1280}, 1700);
}

// The two donuts' menus set the filters; each card keeps its own figures.
void TstEgresosScreen::menusDeLaFranja()
{
    FakeService fake;
    Pantalla p(fake);
    ResultadosGastosScreen &s = *p.screen;
    s.resize(1280, 900);
    s.show();
    QVERIFY(p.cargada());
    QTest::qWait(100);
    FinancialKpiDonutFilterCard *tipo = s.kpi()->donut(QStringLiteral("Tipo"));
    FinancialKpiDonutFilterCard *ambito = s.kpi()->donut(QStringLiteral("Ámbito"));
    QVERIFY(tipo && ambito);
    // With no filter the card names Recurrente, which here has 3645.5 of the 4675.5 against 1030
    // for Eventual.
    QCOMPARE(tipo->fields().valueLabel, QStringLiteral("Recurrente"));
    QVERIFY(!s.kpi()->overlay()->isActive());
    // Each entry is chosen by the number in its data, not by its text: 2 is Eventual in this menu
    // and Administración in the scope menu.
    QCOMPARE(elegirEnMenu(tipo, QVariant(2)), (QStringList{"Todos", "Recurrente", "Eventual"}));
    QCOMPARE(s.state().filtroTipo(), FiltroTipoGasto::eventual);
    QTRY_VERIFY(s.kpi()->overlay()->isActive());
    // The repair of unit 4 and the brakes of unit 3: 650 + 380.
    QCOMPARE(s.state().vista()->comprometido, Decimal::fromInteger(1030));
    // Under the eventual filter no administrative expense is left: no "Administración".
    ambito = s.kpi()->donut(QStringLiteral("Ámbito"));
    QCOMPARE(elegirEnMenu(ambito, QVariant(1)), (QStringList{"Todos", "Producción"}));
    QCOMPARE(s.state().filtroAmbito(), FiltroAmbitoEgreso::operativo);
    // One call clears both filters. The type filter has to go before the next menu, or
    // Administración would still be missing from it.
    s.limpiarFiltrosKpi();
    QTest::qWait(50);
    QCOMPARE(s.state().filtroTipo(), FiltroTipoGasto::todo);
    QCOMPARE(s.state().filtroAmbito(), FiltroAmbitoEgreso::todo);
    QTRY_VERIFY(!s.kpi()->overlay()->isActive());
    ambito = s.kpi()->donut(QStringLiteral("Ámbito"));
    QCOMPARE(elegirEnMenu(ambito, QVariant(2)), (QStringList{"Todos", "Producción", "Administración"}));
    QCOMPARE(s.state().filtroAmbito(), FiltroAmbitoEgreso::administrativo);
    QCOMPARE(s.state().ambitosVisibles().size(), 1);
    QCOMPARE(s.state().ambitosVisibles().first().clave, EgresoAmbitoClave::administrativo);
    saveSnapshotsInThemes(&s, QStringLiteral("egresos_filtrado"), {1280}, 1200);
}

// Each level opens on a click and keeps its own open rows.
void TstEgresosScreen::acordeon()
{
    FakeService fake;
    Pantalla p(fake);
    ResultadosGastosScreen &s = *p.screen;
    s.resize(1280, 900);
    s.show();
    QVERIFY(p.cargada());
    QTest::qWait(100);
    GastosTripleNivelSection *a = s.acordeon();
    // Rows are named by position: scope, then generic, then specific. A generic row must be hidden
    // while its scope is closed, whether or not it has been built.
    QCOMPARE(a->ambitosAbiertos(), QSet<int>{});
    QVERIFY(!existe(&s, QStringLiteral("EgresosGenericaFila_0_0")));
    clic(&s, QStringLiteral("EgresosAmbitoFila_0"));
    clic(&s, QStringLiteral("EgresosAmbitoFila_1"));
    // Opening the second scope must not close the first, so both indexes are in the set.
    QCOMPARE(a->ambitosAbiertos(), (QSet<int>{0, 1}));
    QVERIFY(existe(&s, QStringLiteral("EgresosGenericaFila_0_1")));
    // Operating: fuel, maintenance, repairs, tolls; tolls open to their two lines.
    clic(&s, QStringLiteral("EgresosGenericaFila_0_3"));
    QCOMPARE(a->genericasAbiertas(0), QSet<int>{3});
    QVERIFY(existe(&s, QStringLiteral("EgresosEspecificaFila_0_3_1")));
    // A line grouped from expenses carries no details: it does not open.
    clic(&s, QStringLiteral("EgresosEspecificaFila_0_3_0"));
    QCOMPARE(a->especificasAbiertas(0, 3), QSet<int>{});
    // Closing the scope forgets its rows; the other scope stays open.
    clic(&s, QStringLiteral("EgresosAmbitoFila_0"));
    // The first click closed the scope and this one opens it again: the set is back to both
    // scopes, yet the tolls row has to be closed.
    clic(&s, QStringLiteral("EgresosAmbitoFila_0"));
    QCOMPARE(a->ambitosAbiertos(), (QSet<int>{0, 1}));
    QCOMPARE(a->genericasAbiertas(0), QSet<int>{});
    QVERIFY(!existe(&s, QStringLiteral("EgresosEspecificaFila_0_3_0")));
    QVERIFY(existe(&s, QStringLiteral("EgresosGastosResultado")));
    QCOMPARE(s.findChild<QLabel *>(QStringLiteral("EgresosResultado_Total"))->text(),
             formatAppCurrency(Decimal::fromString(QStringLiteral("4675.5")).value(), QStringLiteral("PEN")));
}

// One unit: the banner, no taxes, labour only; "Quitar" goes back to the company.
void TstEgresosScreen::unidad()
{
    FakeService fake;
    Pantalla p(fake);
    ResultadosGastosScreen &s = *p.screen;
    s.resize(1280, 900);
    s.show();
    QVERIFY(p.cargada());
    QCOMPARE(s.selectorEjecutora()->count(), 3);
    QCOMPARE(s.selectorEjecutora()->itemText(0), QStringLiteral("Todas las ejecutoras"));
    // Set before the unit changes, to show below that choosing a unit resets it.
    s.state().setFiltroAmbito(FiltroAmbitoEgreso::administrativo);
    s.selectorEjecutora()->setCurrentIndex(1);
    // setCurrentIndex() does not emit activated(), which Qt sends for a user's choice, so the test
    // emits it. Index 1 is unit 3, after the entry for the whole company.
    emit s.selectorEjecutora()->activated(1);
    // Waits for the data of unit 3 first: cargada() alone could be satisfied by the company's data
    // from before the change.
    QTRY_VERIFY_WITH_TIMEOUT(s.state().rawCache()->idEjecutora == std::optional<qint64>(3), 10000);
    QVERIFY(p.cargada());
    QTest::qWait(100);
    // The administrative filter does not stay under a unit.
    QCOMPARE(s.state().filtroAmbito(), FiltroAmbitoEgreso::todo);
    QVERIFY(s.banner()->isVisibleTo(&s));
    QCOMPARE(s.banner()->texto()->text(),
             QStringLiteral("Vista operativa: Unidad Norte. Personal admin y planilla de oficina no se incluyen."));
    QStringList slices;
    for (const EgresosDestinoSlice &x : s.destino()->destino().slices)
        slices << x.label;
    QVERIFY(!slices.contains(QStringLiteral("IGV")));
    QVERIFY(!slices.contains(QStringLiteral("Renta")));
    // The fixture's one employer charge has no id_ejecutora, and under a unit the block shows its
    // empty text.
    QCOMPARE(s.fiscal()->vacio()->text(), QStringLiteral("Sin datos de gastos laborales para este período."));
    saveSnapshotsInThemes(&s, QStringLiteral("egresos_unidad"), {390, 700, 1280}, 1500);
    QTest::mouseClick(s.banner()->quitar(), Qt::LeftButton);
    // The pointer is tested before its unit is read, because this polls while the company's data
    // is being loaded again.
    QTRY_VERIFY_WITH_TIMEOUT(s.state().rawCache() && !s.state().rawCache()->idEjecutora && !s.state().loading(), 10000);
    QTRY_VERIFY(!s.banner()->isVisibleTo(&s));
}

// A user restricted to unit 3 is offered only that unit, beside all of his.
void TstEgresosScreen::unidadesDelUsuario()
{
    FakeService fake;
    Pantalla p(fake);
    // The rights change after the screen is built but before it is shown. Unit 7 is allowed but is
    // not among the loaded units, so it must not be offered.
    p.login.derechos(R"({"ejecutoras_permitidas": [3, 7]})");
    ResultadosGastosScreen &s = *p.screen;
    s.resize(1280, 900);
    s.show();
    QVERIFY(p.cargada());
    QTRY_COMPARE(s.selectorEjecutora()->count(), 2);
    QCOMPARE(s.selectorEjecutora()->itemText(1), QStringLiteral("Unidad Norte"));
    // Restricted: the month's context is asked without the FV 621 summary.
    QVERIFY(p.login.egresos.cached(EgresosPeriodoContext::claveCache(QStringLiteral("202505"), std::nullopt, false)));
}

// Two widths on either side of the toolbar's change of layout, which lies above 699 and at or
// below 720. The narrow form shortens the label and makes the selector taller, 52 against 48.
void TstEgresosScreen::anchoDeLaBarra_data()
{
    QTest::addColumn<int>("ancho");
    QTest::addColumn<QString>("todas");
    QTest::addColumn<int>("alto");
    QTest::newRow("699") << 699 << "Todas" << 52;
    QTest::newRow("720") << 720 << "Todas las ejecutoras" << 48;
}

void TstEgresosScreen::anchoDeLaBarra()
{
    QFETCH(int, ancho);
    FakeService fake;
    Pantalla p(fake);
    ResultadosGastosScreen &s = *p.screen;
    s.resize(ancho, 900);
    s.show();
    QVERIFY(p.cargada());
    QTest::qWait(50);
    // QTEST compares with the column of that name in the current row, so these two need no QFETCH.
    QTEST(s.selectorEjecutora()->itemText(0), "todas");
    QTEST(s.selectorEjecutora()->minimumHeight(), "alto");
    // The destination card draws a bar below 640 px of its own width.
    QCOMPARE(s.destino()->ancho(), s.destino()->width() >= 640);
}

KORVAN_UI_TEST_MAIN(TstEgresosScreen)

} // namespace tst_egresos_screen

#include "tst_egresos_screen.moc"
