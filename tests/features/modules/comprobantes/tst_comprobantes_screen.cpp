/*
 * Drives the vouchers screen against a fake service and checks what a user would see: list states,
 * figures, filters, view modes, the selection band, the vouchers panel and the closing by
 * exception. A typical test builds a ScreenFixture, registers answers, creates and shows the
 * screen, waits for both loads, then acts through widgets or the model and compares. After a
 * direct write to the model, rebuild() brings the widgets up to date. The voucher sheet is
 * replaced by HojaStub, which records the request it was given and decides how the opening ends.
 */
#include "core/async/async.h"
#include "core/formatting/app_format.h"
#include "features/general/ui/expandable_search_toolbar.h"
#include "features/general/ui/facet_kpi_strip.h"
#include "features/modules/comprobantes/controllers/comprobantes_kpi.h"
#include "features/modules/comprobantes/ui/comprobantes_barra_seleccion.h"
#include "features/modules/comprobantes/ui/comprobantes_borrador_menu.h"
#include "features/modules/comprobantes/ui/comprobantes_pago_mes_row.h"
#include "features/modules/comprobantes/ui/comprobantes_screen.h"
#include "features/modules/comprobantes/ui/comprobantes_screen_parts.h"
#include "features/modules/finanzas/finanzas_periodo_store.h"
#include "features/modules/finanzas/finanzas_tesoreria_sync.h"
#include "elegibilidad_fixture.h"
#include "features/modules/comprobantes/services/comprobantes_cierre_excepcion_control.h"
#include "features/general/ui/modal_panel_route.h"
#include "listado_fixture.h"
#include "manual_task.h"
#include "services/session/permissions_notifier.h"
#include "register_ui_test_support.h"
#include "theme_test_support.h"
#include "ui_test_main.h"
#include "widgets/financial_kpi_theme.h"
#include "widgets/finanzas_sheet_views.h"
#include "widgets/toolbar_vista_modo_icon.h"

#include <QComboBox>
#include <QDialog>
#include <QHeaderView>
#include <QJsonDocument>
#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QStackedWidget>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QPromise>
#include <qcoro/qcorofuture.h>

#include <stdexcept>

#include <memory>

namespace tst_comprobantes_screen {

using namespace listado_fixture;

namespace {

QByteArray n(qint64 v)
{
    return QByteArray::number(v);
}

// Starts with a comma because it is appended after other fields of an object. With the same
// classification on every expense and line, the Grupo, Genérica and Específica cards have a value
// to offer in filtroDesdeTarjeta.
QByteArray economico()
{
    return R"(,"economico_grupo":"Operación de flota","economico_generica":"Transporte","economico_especifica":"Peajes")";
}

// An expense as applied in a payment, while base() gives the same expense as the plain lists
// return it. monto goes in unquoted as a JSON number, moneda inside quotes.
QByteArray linea(qint64 gasto, qint64 aplicacion, const char *monto, const char *moneda = "PEN")
{
    return "{\"id_gasto\":" + n(gasto) + ",\"id_aplicacion\":" + n(aplicacion) + ",\"monto_aplicado_en_pago\":" + monto
           + ",\"moneda\":\"" + moneda + "\",\"requiere_comprobante\":true,\"requiere_comprobante_definido\":true" + economico()
           + "}";
}

// descripcion is pasted in without escaping, so the text passed must not hold quotes or
// backslashes.
QByteArray base(qint64 gasto, const char *monto, const char *descripcion, const char *moneda = "PEN")
{
    return "{\"id_gasto\":" + n(gasto) + ",\"monto_total\":" + monto + ",\"moneda\":\"" + moneda
           + "\",\"descripcion\":\"" + descripcion
           + "\",\"requiere_comprobante\":true,\"requiere_comprobante_definido\":true,\"fecha_gasto\":\"2026-02-01\""
           + economico() + "}";
}

// Payment 10 one voucher per expense: line 101 (expense 1, 100 soles)
// justified by voucher 1, line 102 (expense 2, 50 soles) still waiting.
// Payment 11: line 301 (expense 3, 40 dollars) waiting. Without
// `justificado` voucher 1 is missing and nothing is justified.
Respuestas escenario(bool justificado = true)
{
    Respuestas r;
    r.pendientes = {base(1, "100", "Combustible ruta Lima - Arequipa"), base(2, "50", "Peaje Panamericana Sur"),
                    base(3, "40", "Repuestos importados", "USD")};
    r.todos = r.pendientes;
    r.agrupados = {
        grupoJson(R"({"id_pago":10,"monto":150,"fecha_pago":"2026-02-28","estado":"confirmado","meta_json":{"comprobante_modo":"por_gasto"}})",
                  {linea(1, 101, "100"), linea(2, 102, "50")}),
        grupoJson(R"({"id_pago":11,"monto":40,"fecha_pago":"2026-02-27","estado":"confirmado","meta_json":{"comprobante_modo":"por_gasto"}})",
                  {linea(3, 301, "40", "USD")}),
    };
    // Voucher 1 names application 101, payment 10 and expense 1, and its total of 100 covers that
    // line whole.
    if (justificado)
        r.comprobantes = {
            R"({"id_comprobante":1,"id_aplicacion":101,"id_pago":10,"id_gasto":1,"estado":"confirmado","total":100,"tipo":"01","serie":"F001","numero":"1","fecha_emision":"2026-03-10","tercero_nombre_snapshot":"Grifos del Sur SAC"})",
        };
    return r;
}

// One expense of 10 soles per entry, on the payment the entry names, all
// still waiting for their voucher.
Respuestas enPagos(const QList<qint64> &pagos)
{
    Respuestas r;
    // Keyed by payment so that several expenses on one payment end up in one grouped entry,
    // whatever their position in pagos. A QMap also yields the payments in ascending id order, so
    // a dropdown that lists 15 before 9 has not taken that order from the answer.
    QMap<qint64, QList<QByteArray>> lineas;
    qint64 gasto = 0;
    for (qint64 pago : pagos) {
        ++gasto;
        r.pendientes << base(gasto, "10", "Peaje");
        // The line id is the payment times 100 plus the expense, and expenses are numbered from 1
        // in list order: {10, 11} gives 1001 and 1102, {10, 10} gives 1001 and 1002. Keys such as
        // ap:1102 in the tests depend on this rule.
        lineas[pago] << linea(gasto, pago * 100 + gasto, "10");
    }
    r.todos = r.pendientes;
    // The payment's amount is the sum of its lines at 10 each, so two lines make a payment of 20.
    for (auto it = lineas.cbegin(); it != lineas.cend(); ++it)
        r.agrupados << grupoJson("{\"id_pago\":" + n(it.key()) + ",\"monto\":" + n(10 * it.value().size())
                                     + R"(,"fecha_pago":"2026-02-28","estado":"confirmado","meta_json":{"comprobante_modo":"por_gasto"}})",
                                 it.value());
    return r;
}

// Goes through the application's own formatter, so expected amounts follow its symbol, separators
// and decimals. monto must be text that Decimal can parse, since the result is unwrapped directly.
QString soles(const char *monto)
{
    return formatAppCurrency(Decimal::fromString(QString::fromLatin1(monto)).value(), QStringLiteral("PEN"));
}

// Shown where there is no figure to give, which the tests keep apart from a zero: gastosFallidos
// expects this dash, not 0, in each metric.
const QString kNada = QStringLiteral("—");

// What a stub voucher sheet was opened with, and what it answers.
struct HojaStub
{
    // What the opening resolves to: true means that the sheet saved something, false that it was
    // closed without saving.
    bool guarda = true;
    // Held open until `liberar()`; then it fails to open when `falla`.
    bool retener = false;
    bool falla = false;
    // A future, not a timer signal: awaiting QTimer::timeout binds its
    // private-signal tag through a null pointer.
    QPromise<void> abierta;
    // Meant for a held opening that is already waiting, because abrir() creates and starts the
    // promise. The test waits for aperturas to rise before calling it.
    void liberar() { abierta.finish(); }
    // Raised before any waiting or failure in abrir(), so a test can see that the sheet was asked
    // for while it is still held.
    int aperturas = 0;
    // The request of the latest opening. A further opening overwrites it, and with it whatever a
    // test still refers to inside it.
    std::optional<ComprobanteSheetPeticion> ultima;
    // The vouchers panel was still on screen when the sheet opened.
    bool sobrePanel = false;
};

// Owns the screen together with the stores and the stub sheet it is wired to, on top of the fake
// service of Fixture. Answers are registered first, then crear() or abrirPantalla() builds the
// screen; with crear() alone its state can be examined before the loads answer.
struct ScreenFixture : Fixture
{
    // The month selection is reset before the screen exists, so the first load runs with no months
    // chosen; cambioDeMes sets one later.
    ScreenFixture() { periodo.setMesesMultiPara(ComprobantesScreen::moduleId, std::nullopt); }

    // With `permisos` the rights come from it; without, every unit is visible.
    ComprobantesScreen *crear(int ancho = 1280, const PermissionsNotifier *permisos = nullptr)
    {
        // The screen receives pointers to the fixture's own stores, so tests can read what it
        // writes there, such as the stored view mode. The stub is captured as a shared_ptr, so an
        // opening that is still suspended shares ownership of it with the fixture.
        screen = std::make_unique<ComprobantesScreen>(ComprobantesScreen::Deps{
            .api = *comprobantesApi,
            .fuente = fuente,
            .periodo = &periodo,
            .permisos = permisos,
            .tesoreria = &tesoreria,
            .abrirComprobante = [h = hoja](QWidget *, ComprobanteSheetPeticion p) -> QCoro::Task<bool> {
                return abrir(h, std::move(p));
            }});
        // nullopt stands for every unit allowed, an empty set for none. With a notifier the units
        // are left alone, and permisosDespuesDeLaCarga relies on them starting out empty.
        if (!permisos)
            screen->model().setEjecutorasPermitidas(std::nullopt);
        screen->resize(ancho, 820);
        return screen.get();
    }

    // A static coroutine with parameters by value: they are moved into its frame and stay valid
    // across the co_await, whereas the captures of the calling lambda last no longer than the
    // lambda itself. It counts and records first, waits if held, and then throws or answers.
    static QCoro::Task<bool> abrir(std::shared_ptr<HojaStub> h, ComprobanteSheetPeticion p)
    {
        ++h->aperturas;
        h->ultima = std::move(p);
        ModalPanelRoute *panel = ComprobantesBorradorFabMenu::rutaAbierta();
        // Once true it stays true, so a single opening over a visible panel is enough to fail the
        // tests that expect the panel to be gone first.
        h->sobrePanel = h->sobrePanel || (panel && panel->isVisible());
        if (h->retener) {
            // A fresh promise per held opening, since a QPromise that has finished cannot serve
            // for another wait.
            h->abierta = QPromise<void>();
            h->abierta.start();
            co_await h->abierta.future();
        }
        // The text contains the word Exception; tests look for it in the toast to tell a raw
        // message from one worded for the user.
        if (h->falla)
            throw std::runtime_error("SocketException: the sheet could not be built");
        co_return h->guarda;
    }

    // Shown, its first frame passed and both loads answered.
    ComprobantesScreen *abrirPantalla(int ancho = 1280)
    {
        // Answers must be registered before this call, because it returns with both loads
        // finished. Tests that change an answer afterwards have to trigger a reload themselves.
        ComprobantesScreen *s = crear(ancho);
        s->show();
        esperarCargas();
        return s;
    }

    void esperarCargas()
    {
        // Gives queued work a turn first. A month change leaves its reload for later instead of
        // starting it at once, and without this turn both flags could still read idle, ending the
        // wait before the load began.
        QTest::qWait(0);
        QTRY_VERIFY_WITH_TIMEOUT(!screen->model().cargandoComprobantes() && !screen->model().cargandoGastos(), 5000);
        // A second turn lets updates that the finished loads have queued reach the widgets before
        // the test reads them.
        QTest::qWait(0);
    }

    QStringList metricas() const
    {
        // Title and value are joined so that one comparison covers the order, the titles and the
        // figures of the strip.
        QStringList out;
        for (const FinancialKpiMetricContent *m : screen->kpiStrip()->metricas())
            out << m->titleText() + QLatin1Char('=') + m->valueText();
        return out;
    }

    PageHostWindow window;
    FinanzasPeriodoStore periodo;
    FinanzasTesoreriaSync tesoreria;
    std::shared_ptr<HojaStub> hoja = std::make_shared<HojaStub>();
    // Declared last and so destroyed first: the screen holds pointers to periodo and tesoreria
    // above, which have to outlive it.
    std::unique_ptr<ComprobantesScreen> screen;
};

// Searches the top-level widgets by object name and gives null when none matches. Visibility is
// part of the condition because a closed dialog can still exist as an object, and the tests need
// to know whether it has left the screen.
QDialog *dialogoVisible(const QString &nombre)
{
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *d = qobject_cast<QDialog *>(w); d && d->isVisible() && d->objectName() == nombre)
            return d;
    return nullptr;
}

// The vouchers panel once it is on screen, or none.
ComprobantesBorradorFabMenu *panelAbierto()
{
    // Waits up to 5 seconds for the route's dialog. On a timeout the result is null, so callers
    // check it before touching the panel.
    if (!QTest::qWaitFor([] { return dialogoVisible(QStringLiteral("comprobantesBorradorFabMenuRoute")); }, 5000))
        return nullptr;
    return qobject_cast<ComprobantesBorradorFabMenu *>(ComprobantesBorradorFabMenu::rutaAbierta()->panel());
}

// Ticks `claves` (text keys) or, in Rendido, the vouchers `comprobantes` directly.
void seleccionar(ComprobantesScreen *s, int estado, const QStringList &claves, const QList<qint64> &comprobantes = {})
{
    // The state is chosen before the selections are written, so anything the change of state does
    // to them is overwritten. Both sets are replaced, not added to, and the final rebuild() draws
    // the band from them.
    comprobantes_kpi::elegirEstado(s->model(), estado);
    s->model().seleccionGastos = QSet<QString>(claves.cbegin(), claves.cend());
    s->model().seleccionComprobantes = QSet<qint64>(comprobantes.cbegin(), comprobantes.cend());
    s->rebuild();
}

// The point is in viewport coordinates, which is why clicks are sent to the table's viewport and
// not to the table.
QPoint centroCelda(QTableView *t, int fila, int columna)
{
    return t->visualRect(t->model()->index(fila, columna)).center();
}

// The row of expense `idGasto` in the table, or -1.
int filaDeGasto(ComprobantesScreen *s, qint64 idGasto)
{
    // Rows without an expense, such as the filter bar's entry at row 0 or a voucher, give a null
    // gasto() and are passed over. A row number can change when the list is redrawn, so tests look
    // it up again after a change.
    for (int i = 0; i < s->filas()->rowCount(); ++i)
        if (const GastoPendiente *g = s->filas()->recordAt(i).item.gasto(); g && g->idGasto == idGasto)
            return i;
    return -1;
}

// Builds the card afresh from the model, independently of the widgets, so that filtroDesdeTarjeta
// can check the model and the drawn card separately. The colours passed are fillers, as no test
// here compares them.
facets::FacetCard tarjetaPorTitulo(const ComprobantesListadoModel &m, const QString &titulo)
{
    using comprobantes_kpi::Ranking;
    const facets::Argb gris = 0xFF9E9E9E;
    if (titulo == QStringLiteral("Estado"))
        return comprobantes_kpi::tarjetaEstado(m, 0xFF1565C0, gris);
    if (titulo == QStringLiteral("Ámbito"))
        return comprobantes_kpi::tarjetaAmbito(m, gris);
    if (titulo == QStringLiteral("Tipo"))
        return comprobantes_kpi::tarjetaTipo(m, gris);
    if (titulo == QStringLiteral("Ejecutor"))
        return comprobantes_kpi::tarjetaEjecutora(m, gris);
    if (titulo == QStringLiteral("Operación"))
        return comprobantes_kpi::tarjetaOperacion(m, gris, gris);
    // Proveedor is the fallback: a title that matches none of the others lands here as well, so a
    // new card needs its own branch.
    const Ranking r = titulo == QStringLiteral("Grupo")      ? Ranking::grupo
                      : titulo == QStringLiteral("Genérica") ? Ranking::generica
                      : titulo == QStringLiteral("Específica") ? Ranking::especifica
                                                               : Ranking::proveedor;
    return comprobantes_kpi::tarjetaRanking(m, r, gris);
}

} // namespace

// Slots that need a screen build their own fixture, so screens and answers do not carry over. The
// theme and the last toast live outside it: initTestCase sets the light theme, snapshotsBanda
// restores it, and tests that expect silence first post a toast of their own.
class TstComprobantesScreen : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { useTheme(false); }

    // Before either load answers: the filter bar over the spinner, then the rows.
    void primeraCarga()
    {
        ScreenFixture f;
        f.responder(escenario());
        ComprobantesScreen *s = f.crear();
        // Read before show() and before the test lets the event loop run, so neither answer can
        // have been processed yet.
        QCOMPARE(s->listState(), RecordListScreen::ListState::loading);
        QCOMPARE(s->statePages()->currentWidget(), s->loadingPage());
        QVERIFY(!s->barraFiltros()->isHidden());
        // While loading, the count reads 0 but the amounts are missing, not zero.
        QCOMPARE(f.metricas(), (QStringList{QStringLiteral("Registros=0"), QStringLiteral("Pagado=") + kNada,
                                            QStringLiteral("Rendido=") + kNada, QStringLiteral("Por rendir=") + kNada}));
        // Checking the first and the last of the nine titles pins the order of the cards at both
        // ends.
        QCOMPARE(s->kpiStrip()->donuts().size(), 9);
        QCOMPARE(s->kpiStrip()->donuts().at(0)->fields().title, QStringLiteral("Estado"));
        QCOMPARE(s->kpiStrip()->donuts().at(8)->fields().title, QStringLiteral("Operación"));
        s->show();
        f.esperarCargas();
        QCOMPARE(s->listState(), RecordListScreen::ListState::list);
        // "Por rendir": the two lines still waiting, the dollar one left out of the soles sums.
        QCOMPARE(s->filas()->filasDeDatos(), 2);
        QCOMPARE(f.metricas(), (QStringList{QStringLiteral("Registros=2"), QStringLiteral("Pagado=") + soles("50"),
                                            QStringLiteral("Rendido=") + kNada,
                                            QStringLiteral("Por rendir=") + soles("50")}));
        QVERIFY(s->avisoComprobantes()->isHidden());
        QVERIFY(s->avisoGastos()->isHidden());
        // No self-refresh: a second frame loads nothing again.
        const int antes = f.requestsTo("GET", kComprobantesLista);
        // There is no event to wait for when nothing should happen, so the test leaves 50 ms in
        // which a stray reload would reach the service.
        QTest::qWait(50);
        QCOMPARE(f.requestsTo("GET", kComprobantesLista), antes);
        // The cards of the four metrics say nothing is cut.
        for (const FinancialKpiMetricContent *m : s->kpiStrip()->metricas())
            QVERIFY(!m->hasDetail());
    }

    // One load back is enough to leave the spinner, while the other still runs.
    void unaCargaBasta()
    {
        ScreenFixture f;
        Respuestas r = escenario();
        f.responder(r);
        // Replaces the answer that responder() registered, so it has to come after it. The 2
        // seconds keep the expenses running while the vouchers are back, and stay under the 5
        // seconds that esperarCargas allows.
        f.service.on("GET", kPagosGastos, FakeResponse::json(200, listOf(r.pendientes)).after(2000));
        ComprobantesScreen *s = f.crear();
        comprobantes_kpi::elegirEstado(s->model(), 0);
        s->show();
        QTRY_VERIFY_WITH_TIMEOUT(!s->model().cargandoComprobantes(), 5000);
        // Guards the test itself: if the expenses had already answered, the checks that follow
        // would prove nothing about a single load.
        QVERIFY(s->model().cargandoGastos());
        QVERIFY(s->listState() != RecordListScreen::ListState::loading);
        QVERIFY(s->statePages()->currentWidget() != s->loadingPage());
        f.esperarCargas();
        QCOMPARE(s->listState(), RecordListScreen::ListState::list);
    }

    // Crosses when the failure happens with how it arrives. A reload has rows on screen that must
    // go, a first load has none. A dropped connection carries no detail text from the service, so
    // that wording is checked for the 500 answer alone.
    void gastosFallidos_data()
    {
        QTest::addColumn<bool>("recarga");
        QTest::addColumn<bool>("cortada");
        QTest::newRow("first load, service error") << false << false;
        QTest::newRow("first load, dropped connection") << false << true;
        QTest::newRow("reload, service error") << true << false;
        QTest::newRow("reload, dropped connection") << true << true;
    }

    // Expenses failed: their lists are emptied, so the body shows the
    // failure with "Reintentar" under the banner; no row, card count or
    // zero passes for the real figures.
    void gastosFallidos()
    {
        QFETCH(bool, recarga);
        QFETCH(bool, cortada);
        ScreenFixture f;
        f.responder(escenario());
        const FakeResponse fallo =
            cortada ? FakeResponse::drop() : FakeResponse::json(500, R"({"detail":"Servicio de pagos caído"})");
        // For a first load the failing answer must be in place before the screen exists. For a
        // reload the good rows have to arrive first, and the failure is registered further down.
        if (!recarga)
            f.service.on("GET", kPagosGastos, fallo);
        ComprobantesScreen *s = f.crear();
        s->show();
        f.esperarCargas();
        if (recarga) {
            QCOMPARE(s->listState(), RecordListScreen::ListState::list);
            QCOMPARE(s->filas()->filasDeDatos(), 2);
            f.service.on("GET", kPagosGastos, fallo);
            runTask(s->model().cargarGastos());
        }
        QVERIFY(s->model().gastosPendientesComprobante().isEmpty());
        QCOMPARE(s->listState(), RecordListScreen::ListState::error);
        // The banner and the error page show the same sentence: the screen's prefix followed by
        // the model's error.
        const QString texto = ComprobantesScreen::kPrefijoErrorGastos + *s->model().errorGastos();
        QVERIFY(s->avisoGastos()->isVisible());
        QCOMPARE(s->avisoGastos()->texto()->text(), texto);
        QVERIFY(s->errorText()->isVisible());
        QCOMPARE(s->errorText()->text(), texto);
        QVERIFY2(!texto.contains(QLatin1String("Exception")), qPrintable(texto));
        if (!cortada)
            QVERIFY2(texto.contains(QStringLiteral("Servicio de pagos caído")), qPrintable(texto));
        QVERIFY(!s->emptyTitle()->isVisible());
        QVERIFY(s->avisoComprobantes()->isHidden());
        // Registros is included: unlike the 0 shown while loading, a failed load gives no count
        // either.
        for (const QString &m : f.metricas())
            QVERIFY2(m.endsWith(QLatin1Char('=') + kNada), qPrintable(m));
        QVERIFY(s->kpiStrip()->donuts().isEmpty());
        // One of the four data rows is enough here; the name is fixed, so taking pictures in the
        // others would use the same name again.
        if (recarga && !cortada)
            saveSnapshotsInThemes(s, QStringLiteral("comprobantes_error_gastos"), {390, 700, 1280}, 820);
        // The good answers replace the failing one before the click, so it is the retry that
        // brings the rows back.
        f.responder(escenario());
        auto *reintentar = s->findChild<QPushButton *>(QStringLiteral("comprobantesReintentar"));
        QVERIFY(reintentar && reintentar->isVisible());
        reintentar->click();
        f.esperarCargas();
        QCOMPARE(s->listState(), RecordListScreen::ListState::list);
        QCOMPARE(s->filas()->filasDeDatos(), 2);
        QCOMPARE(s->kpiStrip()->donuts().size(), 9);
        QVERIFY(s->avisoGastos()->isHidden());
    }

    void comprobantesRecargaFallida_data()
    {
        QTest::addColumn<bool>("cortada");
        QTest::newRow("service error") << false;
        QTest::newRow("dropped connection") << true;
    }

    // A failed voucher reload keeps the rows it had under its banner.
    void comprobantesRecargaFallida()
    {
        QFETCH(bool, cortada);
        ScreenFixture f;
        f.responder(escenario());
        ComprobantesScreen *s = f.abrirPantalla(1280);
        comprobantes_kpi::elegirEstado(s->model(), 0);
        s->rebuild();
        // A copy of the rows taken before the failure, to compare their ids one by one afterwards.
        const QList<ComprobantesFila> antes = s->filas()->records();
        QVERIFY(!antes.isEmpty());
        const QStringList metricasAntes = f.metricas();
        f.service.on("GET", kComprobantesLista,
                     cortada ? FakeResponse::drop()
                             : FakeResponse::json(500, R"({"detail":"Servicio de comprobantes caído"})"));
        runTask(s->model().cargarComprobantes());
        QVERIFY(s->model().errorComprobantes());
        QCOMPARE(s->listState(), RecordListScreen::ListState::list);
        QCOMPARE(s->filas()->rowCount(), antes.size());
        for (int i = 0; i < antes.size(); ++i)
            QCOMPARE(s->filas()->recordAt(i).id, antes.at(i).id);
        // Unlike the expenses in gastosFallidos, the vouchers already loaded stay in the model
        // when their reload fails.
        QCOMPARE(s->model().comprobantes().size(), 1);
        QCOMPARE(f.metricas(), metricasAntes);
        QVERIFY(s->avisoComprobantes()->isVisible());
        const QString texto = s->avisoComprobantes()->texto()->text();
        QCOMPARE(texto, *s->model().errorComprobantes());
        QVERIFY2(!texto.contains(QLatin1String("Exception")), qPrintable(texto));
        if (!cortada)
            QVERIFY2(texto.contains(QStringLiteral("Servicio de comprobantes caído")), qPrintable(texto));
    }

    // Both failed on the first attempt: the error page under both banners,
    // not "Sin registros"; "Reintentar" brings the rows.
    void ambasFallidas()
    {
        ScreenFixture f;
        // Both failures are in place before the screen is created, so neither list has earlier
        // rows to keep on show.
        f.service.on("GET", kComprobantesLista, FakeResponse::json(500, R"({"detail":"Sin conexión con comprobantes"})"));
        f.service.on("GET", kPagosGastos, FakeResponse::json(500, R"({"detail":"Sin conexión con pagos"})"));
        ComprobantesScreen *s = f.crear();
        s->show();
        f.esperarCargas();
        QCOMPARE(s->listState(), RecordListScreen::ListState::error);
        QVERIFY(s->avisoComprobantes()->isVisible());
        QVERIFY(s->avisoGastos()->isVisible());
        QCOMPARE(s->avisoComprobantes()->texto()->text(), *s->model().errorComprobantes());
        QVERIFY(s->errorText()->isVisible());
        QVERIFY(!s->emptyTitle()->isVisible());
        // Both banners sit above the list area, so they cannot cover the error page drawn inside
        // it.
        QVERIFY(s->avisoComprobantes()->geometry().bottom() < s->listArea()->geometry().top());
        QVERIFY(s->avisoGastos()->geometry().bottom() < s->listArea()->geometry().top());
        saveSnapshotsInThemes(s, QStringLiteral("comprobantes_error"), {390, 700, 1280}, 820);
        f.responder(escenario());
        auto *reintentar = s->findChild<QPushButton *>(QStringLiteral("comprobantesReintentar"));
        QVERIFY(reintentar && reintentar->isVisible());
        reintentar->click();
        f.esperarCargas();
        QCOMPARE(s->listState(), RecordListScreen::ListState::list);
        QVERIFY(s->avisoComprobantes()->isHidden());
        QVERIFY(s->avisoGastos()->isHidden());
    }

    // A list as long as its limit: every metric card says "primeros N".
    void listaCortada()
    {
        ScreenFixture f;
        Respuestas r;
        // Exactly as many vouchers as the limit already count as cut, because a full answer cannot
        // be told from one with more behind it.
        r.comprobantes = {repetir(ComprobantesListadoModel::kLimiteComprobantes, [](int i) {
            return "{\"id_comprobante\":" + n(i) + ",\"estado\":\"confirmado\",\"total\":1,\"fecha_emision\":\"2026-03-01\"}";
        })};
        f.responder(r);
        ComprobantesScreen *s = f.crear();
        comprobantes_kpi::elegirEstado(s->model(), 0);
        s->show();
        f.esperarCargas();
        QCOMPARE(s->kpiStrip()->metricas().size(), 4);
        for (const FinancialKpiMetricContent *m : s->kpiStrip()->metricas())
            QVERIFY2(m->detailText().contains(QStringLiteral("primeros %1").arg(ComprobantesListadoModel::kLimiteComprobantes)),
                     qPrintable(m->titleText() + QLatin1String(": ") + m->detailText()));
        saveSnapshotsInThemes(s, QStringLiteral("comprobantes_cortada"), {390, 700, 1280}, 820);
    }

    void vacioPorFiltros_data()
    {
        QTest::addColumn<int>("ancho");
        QTest::newRow("cards") << 700;
        QTest::newRow("table") << 1280;
    }

    // Nothing matches the search: "Sin registros" with the filter bar still there.
    void vacioPorFiltros()
    {
        QFETCH(int, ancho);
        ScreenFixture f;
        f.responder(escenario());
        ComprobantesScreen *s = f.abrirPantalla(ancho);
        QCOMPARE(s->filas()->filasDeDatos(), 2);
        // Typed key by key through the field itself, so the search takes the path of a user's
        // input. The state is polled, since the list need not be redrawn by the time the last key
        // returns.
        QTest::keyClicks(s->searchField(), QStringLiteral("zzzz sin coincidencias"));
        QTRY_COMPARE(s->listState(), RecordListScreen::ListState::empty);
        QCOMPARE(s->emptyTitle()->text(), QStringLiteral("Sin registros"));
        QCOMPARE(s->emptyBody()->text(), QStringLiteral("No hay registros para el listado actual con los filtros aplicados."));
        QVERIFY(s->emptyTitle()->isVisible());
        QVERIFY(s->barraFiltros()->isVisible());
        QVERIFY(s->searchToolbar()->isVisible());
        QVERIFY(s->kpiStrip()->isVisible());
        // At 700 px the filter bar scrolls inside the card list while there are rows. The empty
        // state shows another page in place of that list, so the bar has to sit outside it, or the
        // user could not undo the search.
        QVERIFY(!s->listaCompacta()->isAncestorOf(s->barraFiltros()));
        QVERIFY(s->barraFiltros()->geometry().bottom() < s->listArea()->geometry().top());
        s->searchField()->clear();
        QTRY_COMPARE(s->listState(), RecordListScreen::ListState::list);
        QCOMPARE(s->filas()->filasDeDatos(), 2);
    }

    // The payment dropdown filters the rows; editing the search revalidates
    // the filters at once.
    void filtroPagoYBusqueda()
    {
        ScreenFixture f;
        f.responder(escenario());
        ComprobantesScreen *s = f.abrirPantalla(1280);
        QCOMPARE(s->pagoCombo()->itemData(0).toString(), ComprobantesListadoModel::kMenuPagoTodos);
        const int pago11 = s->pagoCombo()->findData(QStringLiteral("pago:11"));
        QVERIFY(pago11 > 0);
        QVERIFY(s->pagoCombo()->findData(QStringLiteral("pago:10")) > 0);
        // QComboBox emits activated for a user's choice but not for setCurrentIndex, so the signal
        // is sent by hand after the index is set.
        s->pagoCombo()->setCurrentIndex(pago11);
        emit s->pagoCombo()->activated(pago11);
        QCOMPARE(s->model().filtroPagoKey, std::optional<QString>(QStringLiteral("pago:11")));
        QCOMPARE(s->filas()->filasDeDatos(), 1);
        // Row 0 is the filter bar's entry, so the one matching expense is at row 1.
        QCOMPARE(s->filas()->recordAt(1).item.gasto()->idGasto, 3);
        // A payment no row has any more (as after a reload) is dropped on the
        // next keystroke, before the list is drawn with it.
        s->model().filtroPagoKey = QStringLiteral("pago:999");
        QTest::keyClick(s->searchField(), Qt::Key_A);
        QCOMPARE(s->model().filtroPagoKey, std::nullopt);
        QCOMPARE(s->pagoCombo()->currentData().toString(), ComprobantesListadoModel::kMenuPagoTodos);
    }

    void anchoTabla_data()
    {
        QTest::addColumn<int>("ancho");
        QTest::addColumn<bool>("tabla");
        QTest::newRow("799 cards") << 799 << false;
        QTest::newRow("800 table") << 800 << true;
    }

    // The table from 800 px, the cards on the same rows below.
    void anchoTabla()
    {
        QFETCH(int, ancho);
        QFETCH(bool, tabla);
        ScreenFixture f;
        f.responder(escenario());
        ComprobantesScreen *s = f.abrirPantalla(ancho);
        // Polled, because the choice between table and cards follows the size the screen really
        // gets.
        QTRY_COMPARE(s->tabla()->isVisible(), tabla);
        QCOMPARE(s->tarjetas()->isVisible(), !tabla);
        // One model feeds both views, so a row number found through filas() holds in either. That
        // includes row 0, which the table hides and the cards use for the filter bar.
        QCOMPARE(s->tarjetas()->model(), s->tabla()->model());
        // The cards scroll with the filter bar as their first entry; the table keeps it above.
        QCOMPARE(s->listaCompacta()->isAncestorOf(s->barraFiltros()), !tabla);
        QVERIFY(s->barraFiltros()->isVisible());
        if (tabla) {
            // The expediente names the row and shows its whole text; the filter bar's entry is the cards' alone.
            QVERIFY(s->tabla()->isRowHidden(0));
            const int fila = filaDeGasto(s, 2);
            QVERIFY(fila >= 0);
            const QString texto = s->filas()->index(fila, ComprobantesFilasModel::expediente).data().toString();
            // An expense without a service file shows "—".
            QCOMPARE(texto, kNada);
            // The 16 px on top of the measured text are the least room that keeps it from being
            // cut at the cell's edges.
            QVERIFY(s->tabla()->columnWidth(ComprobantesFilasModel::expediente)
                    >= s->tabla()->fontMetrics().horizontalAdvance(texto) + 16);
            // The role can combine horizontal and vertical flags, so it is masked before the
            // comparison.
            QCOMPARE(s->filas()->index(fila, ComprobantesFilasModel::pagado).data(Qt::TextAlignmentRole).toInt()
                         & Qt::AlignRight,
                     int(Qt::AlignRight));
        } else {
            // The last card leaves room for the selection bar below it.
            const int ultima = s->filas()->rowCount() - 1;
            // Measured against row 1, the first card, which has no such margin: the difference in
            // height is the 80 px kept free under the last one.
            QCOMPARE(s->tarjetas()->visualRect(s->filas()->index(ultima, ComprobantesFilasModel::expediente)).height()
                         - s->tarjetas()->visualRect(s->filas()->index(1, ComprobantesFilasModel::expediente)).height(),
                     80);
            // The filter bar is the list's first entry.
            QCOMPARE(s->tarjetas()->indexWidget(s->filas()->index(0, ComprobantesFilasModel::expediente))
                         ->isAncestorOf(s->barraFiltros()),
                     true);
        }
    }

    void vistaModo_data()
    {
        QTest::addColumn<int>("estado");
        QTest::addColumn<bool>("justificado");
        QTest::addColumn<bool>("barra");
        QTest::addColumn<bool>("fiscales");
        QTest::newRow("rendido with a justified voucher") << 3 << true << true << true;
        QTest::newRow("todos: no bar") << 0 << true << false << false;
        QTest::newRow("por rendir: no bar") << 1 << true << false << false;
        // Nothing justified: no Rendido rows, and so no bar either.
        QTest::newRow("rendido without rows") << 3 << false << false << false;
    }

    // The Rendido view choice: only in state 3 with rows; its two fiscal
    // views only with justified documents.
    void vistaModo()
    {
        QFETCH(int, estado);
        QFETCH(bool, justificado);
        QFETCH(bool, barra);
        QFETCH(bool, fiscales);
        ScreenFixture f;
        f.responder(escenario(justificado));
        ComprobantesScreen *s = f.crear(700);
        comprobantes_kpi::elegirEstado(s->model(), estado);
        s->show();
        f.esperarCargas();
        QCOMPARE(s->vistaModoBar()->isVisible(), barra);
        if (!barra)
            return;
        // Segment numbers are the stored view modes: clicking segment 3 further down stores 3.
        QCOMPARE(s->vistaModoBar()->segmento(0)->isEnabled(), true);
        QCOMPARE(s->vistaModoBar()->segmento(2)->isEnabled(), fiscales);
        QCOMPARE(s->vistaModoBar()->segmento(3)->isEnabled(), fiscales);
        // "Por pago" starts with every payment folded, is stored, and shows its own body.
        s->model().pagosFiscalVistaExpandidos.insert(QStringLiteral("pago:10"));
        // The payment inserted as unfolded just before makes the folding observable; with an empty
        // set the check would pass even if the click folded nothing.
        s->vistaModoBar()->segmento(3)->click();
        QCOMPARE(f.periodo.vistaModoComprobantesPara(), 3);
        QVERIFY(s->model().pagosFiscalVistaExpandidos.isEmpty());
        QTRY_VERIFY(s->vistaFiscalPendiente()->isVisible());
        QCOMPARE(s->vistaModoBar()->seleccionado(), 3);
        QVERIFY(!s->tarjetas()->isVisible());
        // Leaving Rendido drops the bar and, after the frame, the mode.
        comprobantes_kpi::elegirEstado(s->model(), 1);
        // The bar goes with this rebuild, but the stored mode is reset later, which is why the
        // mode is polled and the bar is not.
        s->rebuild();
        QVERIFY(!s->vistaModoBar()->isVisible());
        QTRY_COMPARE(f.periodo.vistaModoComprobantesPara(), 0);
        QTRY_VERIFY(s->tarjetas()->isVisible());
    }

    // Rendido rows whose justified vouchers the payment filter hides: the
    // bar shows, its two fiscal segments are disabled and choosing one does nothing.
    void vistaModoSinJustificados()
    {
        ScreenFixture f;
        f.responder(escenario());
        ComprobantesScreen *s = f.crear(700);
        comprobantes_kpi::elegirEstado(s->model(), 3);
        s->show();
        f.esperarCargas();
        QVERIFY(s->vistaModoBar()->isVisible());
        QVERIFY(s->vistaModoBar()->segmento(2)->isEnabled());
        // Voucher 1 belongs to payment 10, so filtering by payment 11 leaves no justified document
        // in view.
        s->model().filtroPagoKey = QStringLiteral("pago:11");
        s->rebuild();
        // The payment filter empties the fiscal list but not the unfiltered listing. The bar
        // depends on the second and its fiscal segments on the first, so it stays visible with
        // those two disabled.
        QVERIFY(s->model().listadoDocumentosFiscalesRendidosFiltrado().isEmpty());
        QVERIFY(!s->model().listadoComprobantesSinFiltroPago().isEmpty());
        QVERIFY(s->vistaModoBar()->isVisible());
        QVERIFY(!s->vistaModoBar()->segmento(2)->isEnabled());
        QVERIFY(!s->vistaModoBar()->segmento(3)->isEnabled());
        QVERIFY(s->vistaModoBar()->segmento(0)->isEnabled());
        // Called directly because a disabled button ignores click(); this shows that the method
        // refuses modes 2 and 3 by itself and leaves the stored mode at 0.
        s->elegirVistaModo(2);
        s->elegirVistaModo(3);
        QCOMPARE(f.periodo.vistaModoComprobantesPara(), 0);
    }

    // 379 is one pixel under the 380 that still shows a short text. Without any text the full
    // label moves to the tooltip; where a text is shown the tooltip stays empty.
    void vistaModoEtiquetas_data()
    {
        QTest::addColumn<int>("ancho");
        QTest::addColumn<QString>("texto");
        QTest::addColumn<QString>("tip");
        QTest::newRow("520 full") << 520 << QStringLiteral("Por comprobante") << QString();
        QTest::newRow("380 short") << 380 << QStringLiteral("Comprob.") << QString();
        QTest::newRow("379 icons") << 379 << QString() << QStringLiteral("Por comprobante");
    }

    void vistaModoEtiquetas()
    {
        QFETCH(int, ancho);
        QFETCH(QString, texto);
        QFETCH(QString, tip);
        // The bar on its own with an empty callback: no screen or data is needed to see how it
        // labels itself at a given width.
        ComprobantesVistaModoBar bar([](int) {});
        bar.resize(ancho, 40);
        bar.show();
        QVERIFY(QTest::qWaitForWindowExposed(&bar));
        QCOMPARE(bar.segmento(2)->text(), texto);
        QCOMPARE(bar.segmento(2)->toolTip(), tip);
    }

    // A tick shows the selection bar with its count; unticking or its
    // clear button hides it. In Rendido a voucher selection alone shows it.
    void barraSeleccion()
    {
        ScreenFixture f;
        f.responder(escenario());
        ComprobantesScreen *s = f.abrirPantalla(1280);
        QVERIFY(!s->barraSeleccion()->isVisible());
        const int fila = filaDeGasto(s, 2);
        QVERIFY(fila >= 0);
        QVERIFY(s->filas()->index(fila, ComprobantesFilasModel::seleccion).flags() & Qt::ItemIsUserCheckable);
        // A mouse click on the tick cell and not a call to toggleSeleccion, so the table's own
        // handling is covered too; the method is called directly further down.
        QTest::mouseClick(s->tabla()->viewport(), Qt::LeftButton, {},
                          centroCelda(s->tabla(), fila, ComprobantesFilasModel::seleccion));
        QCOMPARE(s->model().seleccionGastos.size(), 1);
        QVERIFY(s->barraSeleccion()->isVisible());
        // The band shows what is left to justify of the selection and names one voucher to register.
        QCOMPARE(s->barraSeleccion()->conteo()->text(), QStringLiteral("S/ 50.00"));
        QCOMPARE(s->barraSeleccion()->subtitulo()->text(), QStringLiteral("Por rendir"));
        QCOMPARE(s->barraSeleccion()->accion()->text(), QStringLiteral("Registrar comprobante"));
        // 419 px is narrow enough for the short label. Resizing back checks that the label follows
        // the width in both directions while the selection is kept.
        s->resize(419, s->height());
        QTRY_COMPARE(s->barraSeleccion()->accion()->text(), QStringLiteral("R. comprobante"));
        s->resize(1280, s->height());
        QTRY_COMPARE(s->barraSeleccion()->accion()->text(), QStringLiteral("Registrar comprobante"));
        // Over the bottom edge, inside the screen.
        QVERIFY(s->rect().contains(s->barraSeleccion()->geometry()));
        // Together with the check before it, this places the band's lower edge within the last 24
        // px of the screen.
        QVERIFY(s->barraSeleccion()->geometry().bottom() >= s->height() - 24);
        QCOMPARE(s->filas()->index(fila, ComprobantesFilasModel::seleccion).data(Qt::CheckStateRole).toInt(),
                 int(Qt::Checked));
        // The row is looked up again because the first tick redraws the list and its position
        // could differ.
        QTest::mouseClick(s->tabla()->viewport(), Qt::LeftButton, {},
                          centroCelda(s->tabla(), filaDeGasto(s, 2), ComprobantesFilasModel::seleccion));
        QVERIFY(s->model().seleccionGastos.isEmpty());
        QVERIFY(!s->barraSeleccion()->isVisible());
        s->toggleSeleccion(s->filas()->recordAt(filaDeGasto(s, 2)).item, true);
        QVERIFY(s->barraSeleccion()->isVisible());
        s->barraSeleccion()->limpiar()->click();
        QVERIFY(s->model().seleccionGastos.isEmpty());
        QVERIFY(!s->barraSeleccion()->isVisible());

        // A voucher selection counts in Rendido alone. In state 1 the band must stay hidden even
        // though the set is not empty.
        s->model().seleccionComprobantes = {1};
        s->rebuild();
        QVERIFY(!s->barraSeleccion()->isVisible());
        comprobantes_kpi::elegirEstado(s->model(), 3);
        s->rebuild();
        // A confirmed voucher of Rendido is only consulted: no tick, and a tick asked is refused.
        QCOMPARE(s->filas()->filasDeDatos(), 1);
        QVERIFY(s->filas()->recordAt(1).item.comprobante());
        QVERIFY(!(s->filas()->index(1, ComprobantesFilasModel::seleccion).flags() & Qt::ItemIsUserCheckable));
        // Asks for the tick that the cell does not offer, to show that the screen refuses it by
        // itself and tells the user why.
        s->toggleSeleccion(s->filas()->recordAt(1).item, true);
        QTRY_COMPARE(lastToast(), QStringLiteral("Este comprobante ya está confirmado o no admite selección."));
        QVERIFY(s->model().seleccionComprobantes.isEmpty());
        QVERIFY(!s->barraSeleccion()->isVisible());
        // Written straight into the model, past the refusal above: a voucher that is already
        // selected still brings up the band.
        s->model().seleccionComprobantes = {1};
        s->rebuild();
        QVERIFY(s->barraSeleccion()->isVisible());
    }

    // Narrower than its content the bar shrinks to the screen, never past it.
    void barraSeleccionEstrecha()
    {
        ScreenFixture f;
        f.responder(escenario());
        ComprobantesScreen *s = f.abrirPantalla(390);
        const int fila = filaDeGasto(s, 2);
        QVERIFY(fila >= 0);
        s->toggleSeleccion(s->filas()->recordAt(fila).item, true);
        QVERIFY(s->barraSeleccion()->isVisible());
        // sizeHint is the width the band would like. At 390 px it may be narrower than that but
        // not wider, and the next checks keep about 8 px free on either side.
        QVERIFY(s->barraSeleccion()->width() <= s->barraSeleccion()->sizeHint().width());
        QVERIFY(s->barraSeleccion()->geometry().left() >= 8);
        QVERIFY(s->barraSeleccion()->geometry().right() <= s->width() - 8);
    }

    // Opening from a row passes that row in fila; opening from the bar leaves fila empty and works
    // from the selection. The case without saving checks that nothing is reloaded or unticked.
    void abrirHoja_data()
    {
        QTest::addColumn<bool>("guarda");
        QTest::addColumn<bool>("desdeBarra");
        QTest::newRow("saved from a row") << true << false;
        QTest::newRow("saved from the selection bar") << true << true;
        QTest::newRow("closed without saving") << false << false;
    }

    // A saved sheet reloads vouchers, then expenses, and empties the selection.
    void abrirHoja()
    {
        QFETCH(bool, guarda);
        QFETCH(bool, desdeBarra);
        ScreenFixture f;
        f.hoja->guarda = guarda;
        f.responder(escenario());
        ComprobantesScreen *s = f.abrirPantalla(1280);
        const int fila = filaDeGasto(s, 2);
        QVERIFY(fila >= 0);
        // The row is ticked in the direct case as well, so there is a selection to empty or keep
        // whichever way the sheet is opened.
        s->toggleSeleccion(s->filas()->recordAt(fila).item, true);
        QVERIFY(s->barraSeleccion()->isVisible());
        // Forgets the requests of the first load, so the counts below cover what the sheet causes
        // and nothing else.
        f.service.clearRequests();
        const int version = f.tesoreria.version();
        if (desdeBarra)
            s->barraSeleccion()->accion()->click();
        else
            startDetached(s->abrirComprobante(s->filas()->recordAt(fila).item), QStringLiteral("[test]"));
        QTRY_COMPARE(f.hoja->aperturas, 1);
        QCOMPARE(f.hoja->ultima->fila.has_value(), !desdeBarra);
        QCOMPARE(f.hoja->ultima->seleccionGastos.size(), 1);
        // The sheet is handed the expenses it justifies: the row's, or the selection's.
        QCOMPARE(f.hoja->ultima->gastosIniciales.size(), 1);
        QCOMPARE(f.hoja->ultima->gastosIniciales.first().idGasto, 2);
        // And the listing's vouchers, to stand on when its own read fails.
        QCOMPARE(f.hoja->ultima->comprobantes, s->model().comprobantes());
        QVERIFY(!f.hoja->ultima->comprobantes.isEmpty());
        if (!guarda) {
            // Nothing should follow a sheet closed without saving, so there is nothing to wait
            // for: 50 ms gives a wrong reload time to show itself.
            QTest::qWait(50);
            QCOMPARE(f.service.requests().size(), 0);
            QCOMPARE(s->model().seleccionGastos.size(), 1);
            return;
        }
        // A save raises the shared treasury version by exactly one. The test also uses it as the
        // sign that the save has been dealt with, before it looks at the selection and the
        // requests.
        QTRY_COMPARE(f.tesoreria.version(), version + 1);
        QVERIFY(s->model().seleccionGastos.isEmpty());
        QVERIFY(!s->barraSeleccion()->isVisible());
        // Vouchers first; the expense lists only after them.
        const QList<FakeRequest> r = f.service.requests();
        QVERIFY(!r.isEmpty());
        QCOMPARE(r.first().path, kComprobantesLista);
        QCOMPARE(f.requestsTo("GET", kComprobantesLista), 1);
        // Two reads of this path are a single reload of the expenses: one query with
        // pendiente_comprobante and one without it.
        QCOMPARE(f.requestsTo("GET", kPagosGastos), 2);
    }

    void consultaSoloLectura_data()
    {
        QTest::addColumn<bool>("falla");
        QTest::newRow("consulted and closed") << false;
        QTest::newRow("the sheet fails to open") << true;
    }

    // A confirmed voucher of the Rendido state opens read-only; a second tap
    // while it opens does nothing; once closed the voucher alone is read again.
    void consultaSoloLectura()
    {
        QFETCH(bool, falla);
        ScreenFixture f;
        // Holds the sheet half open, so that the second tap arrives while the first opening is
        // still in progress.
        f.hoja->retener = true;
        f.hoja->falla = falla;
        f.responder(escenario());
        const QString ruta = kComprobantesLista + QLatin1Char('1');
        // The answer for the single voucher carries an observacion that the list's answer lacks,
        // so finding it in the model later proves that this read was used. The path is the list's
        // path followed by the id.
        f.service.on("GET", ruta,
                     FakeResponse::json(200, R"({"data":{"id_comprobante":1,"estado":"confirmado","total":100,"observacion":"Leído de nuevo"}})"));
        ComprobantesScreen *s = f.abrirPantalla(1280);
        comprobantes_kpi::elegirEstado(s->model(), 3);
        s->rebuild();
        // Finds the first data row that is a voucher. esDato() is asked first so that rows without
        // data, such as the filter bar's entry, are left out.
        int fila = -1;
        for (int i = 0; i < s->filas()->rowCount() && fila < 0; ++i)
            if (s->filas()->recordAt(i).esDato() && s->filas()->recordAt(i).item.comprobante())
                fila = i;
        QVERIFY(fila >= 0);
        QVERIFY(s->esConsultaSoloLectura(s->filas()->recordAt(fila).item));
        f.service.clearRequests();
        const int version = f.tesoreria.version();
        // The date column is used because a click on the tick column is about selecting, not
        // opening.
        const QPoint celda = centroCelda(s->tabla(), fila, ComprobantesFilasModel::fecha);
        QTest::mouseClick(s->tabla()->viewport(), Qt::LeftButton, {}, celda);
        QTRY_COMPARE(f.hoja->aperturas, 1);
        QVERIFY(s->abriendoConsulta());
        // This tap lands while abriendoConsulta() is true. After another 20 ms there must still be
        // one opening and no request.
        QTest::mouseClick(s->tabla()->viewport(), Qt::LeftButton, {}, celda);
        QTest::qWait(20);
        QCOMPARE(f.hoja->aperturas, 1);
        QCOMPARE(f.service.requests().size(), 0);
        // A reference into the stub's last request. The second opening at the end of the test
        // replaces that request, so p is not used after the sheet is released.
        const ComprobanteSheetPeticion &p = *f.hoja->ultima;
        QVERIFY(p.soloLectura);
        QVERIFY(p.comprobante);
        QCOMPARE(comprobantes_listado::idComprobanteDesdeMap(*p.comprobante), std::optional<qint64>(1));
        QCOMPARE(p.gastosIniciales.size(), 1);
        QCOMPARE(p.gastosIniciales.first().idGasto, 1);
        // The expense line comes from the voucher's own link: voucher 1 names expense 1 and
        // application 101.
        QCOMPARE(p.gastosIniciales.first().idAplicacionPago, std::optional<qint64>(101));

        // Lets the held coroutine go on: it throws when falla is set and otherwise answers. In
        // both cases abriendoConsulta() has to drop, or later taps would go on being ignored.
        f.hoja->liberar();
        QTRY_VERIFY(!s->abriendoConsulta());
        if (falla) {
            QTRY_VERIFY(!lastToast().isEmpty());
            QVERIFY2(!lastToast().contains(QLatin1String("Exception")), qPrintable(lastToast()));
            QTest::qWait(20);
            // The sheet did not open, so there is nothing to bring up to date and the voucher is
            // not read again.
            QCOMPARE(f.service.requests().size(), 0);
        } else {
            // Polled because the read follows the closing of the sheet. The fresh voucher takes
            // the place of the old one in the model, while neither list is requested.
            QTRY_COMPARE(s->model().comprobantes().first().value(QStringLiteral("observacion")).toString(),
                         QStringLiteral("Leído de nuevo"));
            QCOMPARE(f.requestsTo("GET", ruta), 1);
            QCOMPARE(f.requestsTo("GET", kComprobantesLista), 0);
            QCOMPARE(f.requestsTo("GET", kPagosGastos), 0);
        }
        // Consulting changes nothing for the other treasury screens.
        QCOMPARE(f.tesoreria.version(), version);
        // Once closed, a tap opens it again.
        f.hoja->retener = false;
        f.hoja->falla = false;
        // The second opening shows that the guard was reset after a failure as well as after a
        // normal close.
        QTest::mouseClick(s->tabla()->viewport(), Qt::LeftButton, {}, celda);
        QTRY_COMPARE(f.hoja->aperturas, 2);
    }

    // A month change reloads the expenses only, once for several changes
    // in one frame; a view-mode change reloads nothing.
    void cambioDeMes()
    {
        ScreenFixture f;
        f.responder(escenario());
        ComprobantesScreen *s = f.abrirPantalla(1280);
        f.service.clearRequests();
        f.periodo.setVistaModoComprobantesPara(1);
        QTest::qWait(20);
        QCOMPARE(f.service.requests().size(), 0);
        f.periodo.setMesesMultiPara(ComprobantesScreen::moduleId, QStringList{QStringLiteral("2026-02")});
        f.esperarCargas();
        QCOMPARE(f.requestsTo("GET", kComprobantesLista), 0);
        // Two reads make one reload, since it asks for the pending and the complete list; a second
        // reload would make four.
        QCOMPARE(f.requestsTo("GET", kPagosGastos), 2);
        QCOMPARE(s->model().mesesFiltro, MesesSeleccion(QStringList{QStringLiteral("2026-02")}));
        // A stale view mode (nothing groups by payment) falls back after the frame.
        QTRY_COMPARE(f.periodo.vistaModoComprobantesPara(), 0);
    }

    // The titles double as keys: they pick the card in tarjetaPorTitulo and the widget in the
    // strip. They are converted from UTF-8 because several have accents.
    void filtroDesdeTarjeta_data()
    {
        QTest::addColumn<QString>("titulo");
        for (const char *t : {"Estado", "Ámbito", "Tipo", "Ejecutor", "Grupo", "Genérica", "Específica", "Proveedor",
                              "Operación"})
            QTest::newRow(t) << QString::fromUtf8(t);
    }

    // Each card's menu choice reaches its own filter, and the screen shows it set.
    void filtroDesdeTarjeta()
    {
        QFETCH(QString, titulo);
        ScreenFixture f;
        f.responder(escenario());
        ComprobantesScreen *s = f.abrirPantalla(1280);
        const facets::FacetCard card = tarjetaPorTitulo(s->model(), titulo);
        // The state starts on "Por rendir"; the other cards unfiltered.
        QCOMPARE(card.filterActive, titulo == QStringLiteral("Estado"));
        // Takes the first entry after entry 0 that is not yet checked, so that the choice is a
        // real change. Estado already starts with an entry checked, and picking that one again
        // would prove nothing.
        std::optional<QVariant> valor;
        for (qsizetype i = 1; i < card.menu.size() && !valor; ++i)
            if (!card.menu[i].checked)
                valor = card.menu[i].value;
        QVERIFY2(valor, qPrintable(QStringLiteral("%1 offers no choice").arg(titulo)));
        FinancialKpiDonutFilterCard *vista = s->kpiStrip()->donut(titulo);
        QVERIFY(vista);
        // Calls the handler held by the card's fields with the chosen value, so no menu has to be
        // opened.
        vista->fields().onSelected(*valor);
        QVERIFY(tarjetaPorTitulo(s->model(), titulo).filterActive);
        if (titulo == QStringLiteral("Estado"))
            QCOMPARE(s->model().estadoKpi, valor->toInt());
        // The card is fetched again and not read through vista, because the strip may have been
        // rebuilt by the choice.
        QVERIFY(s->kpiStrip()->donut(titulo)->fields().filterActive);
        // "Limpiar filtros" shows for the eight filters, never for the state.
        QCOMPARE(s->kpiStrip()->overlay()->isActive(), titulo != QStringLiteral("Estado"));
    }

    // Rights read after the first load: nothing shown before, and the lists
    // load again under the user's units once they arrive.
    void permisosDespuesDeLaCarga()
    {
        ScreenFixture f;
        f.responder(escenario());
        // The rights are handed over by applyFromMe further down, so the test decides when they
        // arrive.
        PermissionsNotifier permisos(QStringLiteral("http://127.0.0.1:9"));
        ComprobantesScreen *s = f.crear(1280, &permisos);
        s->show();
        f.esperarCargas();
        // An empty set allows no unit, and the load ends without vouchers. This differs from the
        // nullopt that crear() sets when no notifier is given, under which everything is shown.
        QCOMPARE(s->model().ejecutorasPermitidas(), EjecutorasPermitidas(QSet<qint64>{}));
        QVERIFY(s->model().comprobantes().isEmpty());
        const int antes = f.requestsTo("GET", kComprobantesLista);
        permisos.applyFromMe(QJsonDocument::fromJson(R"({"ejecutoras_permitidas":[3]})").object());
        // One more voucher request means that the change of units caused a single reload. Applying
        // the same set again later must leave the count there.
        QTRY_COMPARE(f.requestsTo("GET", kComprobantesLista), antes + 1);
        f.esperarCargas();
        QCOMPARE(s->model().ejecutorasPermitidas(), EjecutorasPermitidas(QSet<qint64>{3}));
        // The same rights again load nothing more.
        permisos.applyFromMe(QJsonDocument::fromJson(R"({"ejecutoras_permitidas":[3]})").object());
        QTest::qWait(20);
        QCOMPARE(f.requestsTo("GET", kComprobantesLista), antes + 1);
    }

    // The three smallest widths follow the width minus 44, held between 108 and 124: 300 - 44 =
    // 256 comes down to 124, 160 - 44 = 116 stays, and 140 - 44 = 96 is raised to 108. The widths
    // from 700 up expect 130, 184 and 200.
    void tarjetasKpi_data()
    {
        QTest::addColumn<int>("ancho");
        QTest::addColumn<int>("tarjeta");
        QTest::newRow("1600") << 1600 << 200;
        QTest::newRow("1280") << 1280 << 184;
        QTest::newRow("700") << 700 << 130;
        QTest::newRow("390") << 390 << 124;
        QTest::newRow("300 keeps at most 124") << 300 << 124;
        QTest::newRow("160 the width minus 44") << 160 << 116;
        QTest::newRow("140 keeps at least 108") << 140 << 108;
    }

    void tarjetasKpi()
    {
        QFETCH(int, ancho);
        QFETCH(int, tarjeta);
        QCOMPARE(ComprobantesScreen::kpiComprobantesCardWidth(ancho), tarjeta);
    }

    // "Limpiar filtros" while a KPI filter is set; clearing it keeps the state.
    void limpiarFiltros()
    {
        ScreenFixture f;
        f.responder(escenario());
        ComprobantesScreen *s = f.abrirPantalla(1280);
        QVERIFY(!s->kpiStrip()->overlay()->isActive());
        // Set on the model, so rebuild() is needed before the strip's overlay with the clear
        // button turns active.
        s->model().kpiTipoGasto = QStringLiteral("recurrente");
        s->rebuild();
        QVERIFY(s->kpiStrip()->overlay()->isActive());
        s->limpiarFiltrosKpi();
        QVERIFY(!s->model().kpiTipoGasto);
        QVERIFY(!s->kpiStrip()->overlay()->isActive());
        // State 1 is the one the screen opens with. Clearing the filters removes the filter on
        // type but does not change the state.
        QCOMPARE(s->model().estadoKpi, 1);
    }

    void toolbarAncho_data()
    {
        QTest::addColumn<int>("ancho");
        QTest::addColumn<bool>("angosta");
        QTest::newRow("719 narrow") << 719 << true;
        QTest::newRow("720 wide") << 720 << false;
    }

    // Below 720 px the narrow toolbar: the payment and month row is taller,
    // its halves further apart, and a tap on the filter widens it over the
    // month button until its clear button folds it again.
    void toolbarAncho()
    {
        QFETCH(int, ancho);
        QFETCH(bool, angosta);
        ScreenFixture f;
        // Two of the three expenses share payment 15, so the dropdown has two payments to offer
        // and there is something to group by payment.
        f.responder(enPagos({15, 9, 15}));
        ComprobantesScreen *s = f.abrirPantalla(ancho);
        ComprobantesPagoMesRow *fila = s->filaPagoMes();
        QCOMPARE(s->searchToolbar()->isCompactLayout(), angosta);
        QCOMPARE(fila->compacto(), angosta);
        QCOMPARE(fila->height(), angosta ? 52 : 48);
        QCOMPARE(s->pagoCombo()->toolTip(),
                 angosta ? QStringLiteral("Filtrar por operación de tesorería (id_pago). El icono agrupa filas del mismo pago.")
                         : QStringLiteral("Filtrar por operación de pago. El icono agrupa filas que comparten el mismo id_pago."));
        // Each half of the row, the month button at its end.
        QWidget *mes = s->periodoButton();
        QCOMPARE(mes->parentWidget(), fila);
        // right() is the last pixel inside the rectangle, hence the minus 1 for a button that ends
        // flush with the row.
        QCOMPARE(mes->geometry().right(), fila->width() - 1);
        // Both halves are equal: the row's width less the gap, divided by two.
        QCOMPARE(mes->width(), (fila->width() - fila->separacion()) / 2);
        QCOMPARE(s->pagoCombo()->width(), mes->width());
        QVERIFY(s->notaCorte()->isHidden());
        // No filter: the wide row has no clear button and never widens.
        QVERIFY(fila->botonQuitar()->isHidden());
        // The cover belongs to the folded narrow row, where a tap widens the filter instead of
        // opening its list. It is hidden once the row is widened, and the wide row does not show
        // it.
        QCOMPARE(fila->tapa()->isVisible(), angosta);
        // Asked of both layouts: on the wide row expand() must change nothing. The rest of the
        // test concerns the narrow row, so the wide case returns here.
        fila->expand();
        QCOMPARE(fila->expandido(), angosta);
        if (!angosta)
            return;
        // Polled because the row need not reach its new width at once. Widened, the dropdown takes
        // the whole row, including the half where the month button was.
        QTRY_COMPARE(s->pagoCombo()->width(), fila->width());
        QVERIFY(fila->botonQuitar()->isVisible());
        QVERIFY(!fila->tapa()->isVisible());
        saveSnapshotsInThemes(s, QStringLiteral("comprobantes_pago_expandido"), {390}, 820);
        s->pagoCombo()->hidePopup();
        fila->botonQuitar()->click();
        QTRY_VERIFY(!fila->expandido());
        QTRY_COMPARE(s->pagoCombo()->width(), mes->width());
        QVERIFY(fila->botonQuitar()->isHidden());
        // No filter was set in this test, so the clear button has just folded the row and the
        // model still holds none.
        QCOMPARE(s->model().filtroPagoKey, std::nullopt);
    }

    // Two rows of payment 15 and one of payment 9: "Todos los pagos", then
    // 15, then 9; choosing "Todos los pagos" stores no filter, and on the
    // wide row the clear button comes with a filter and clears only it.
    void filtroPagoEntradas()
    {
        ScreenFixture f;
        // The payments are given as 9, 15, 15, so the expected 15 before 9 in the dropdown is not
        // the order of the input.
        f.responder(enPagos({9, 15, 15}));
        ComprobantesScreen *s = f.abrirPantalla(1280);
        QComboBox *pago = s->pagoCombo();
        QStringList valores, etiquetas;
        for (int i = 0; i < pago->count(); ++i) {
            valores << pago->itemData(i).toString();
            etiquetas << pago->itemText(i);
        }
        QCOMPARE(valores, (QStringList{ComprobantesListadoModel::kMenuPagoTodos, QStringLiteral("pago:15"),
                                       QStringLiteral("pago:9")}));
        QCOMPARE(etiquetas, (QStringList{QStringLiteral("Todos los pagos"), QStringLiteral("Pago-15"), QStringLiteral("Pago-9")}));
        QVERIFY(s->puedeAgruparPorPago());
        QCOMPARE(s->filas()->filasDeDatos(), 3);

        // The signal is emitted without setting the combo's index, so the handler has to work from
        // the argument, and the text checked below shows that the combo then follows the model's
        // filter.
        emit pago->activated(pago->findData(QStringLiteral("pago:15")));
        QCOMPARE(s->model().filtroPagoKey, std::optional<QString>(QStringLiteral("pago:15")));
        QCOMPARE(s->filas()->filasDeDatos(), 2);
        QCOMPARE(pago->currentText(), QStringLiteral("Pago-15"));
        QVERIFY(s->filaPagoMes()->botonQuitar()->isVisible());
        QCOMPARE(s->filaPagoMes()->botonQuitar()->toolTip(), QStringLiteral("Quitar filtro de pago"));
        saveSnapshotsInThemes(s, QStringLiteral("comprobantes_pago_filtrado"), {700, 1280}, 820);
        // Every description made by enPagos is Peaje, so this search matches all the rows. It is
        // there to show that removing the payment filter leaves the search alone.
        const QString busqueda = QStringLiteral("Peaje");
        QTest::keyClicks(s->searchField(), busqueda);
        QCOMPARE(s->model().busqueda, busqueda);
        s->filaPagoMes()->botonQuitar()->click();
        QTRY_COMPARE(s->model().filtroPagoKey, std::nullopt);
        QCOMPARE(s->model().busqueda, busqueda);
        QCOMPARE(pago->currentText(), QStringLiteral("Todos los pagos"));
        QVERIFY(s->filaPagoMes()->botonQuitar()->isHidden());

        emit pago->activated(pago->findData(QStringLiteral("pago:9")));
        QCOMPARE(s->filas()->filasDeDatos(), 1);
        emit pago->activated(0);
        QCOMPARE(s->model().filtroPagoKey, std::nullopt);
        QCOMPARE(s->filas()->filasDeDatos(), 3);
        QCOMPARE(pago->currentText(), QStringLiteral("Todos los pagos"));
    }

    // modos holds the stored mode at the start and after each click, ending where it began, and
    // iconos the icon for the same step: mode 4 goes with icon 2. Mode 1, by payment, is passed
    // over when no two rows share a payment, so {15, 9} goes 0, 4, 0 and {15, 9, 15} goes 0, 1, 4,
    // 0.
    void cicloVista_data()
    {
        QTest::addColumn<QList<qint64>>("pagos");
        QTest::addColumn<QList<int>>("modos");
        QTest::addColumn<QList<int>>("iconos");
        QTest::addColumn<QString>("tip");
        QTest::newRow("each row its own payment")
            << QList<qint64>{15, 9} << QList<int>{0, 4, 0} << QList<int>{0, 2, 0}
            << QStringLiteral("Vista lista en columna. Pulsa para agrupar por expediente.");
        QTest::newRow("two rows on one payment")
            << QList<qint64>{15, 9, 15} << QList<int>{0, 1, 4, 0} << QList<int>{0, 1, 2, 0}
            << QStringLiteral("Vista lista en columna. Pulsa para agrupar por operación de pago.");
    }

    // The view-mode button cycles the stored mode; entering a grouping
    // folds every group.
    void cicloVista()
    {
        QFETCH(QList<qint64>, pagos);
        QFETCH(QList<int>, modos);
        QFETCH(QList<int>, iconos);
        QFETCH(QString, tip);
        ScreenFixture f;
        f.responder(enPagos(pagos));
        ComprobantesScreen *s = f.abrirPantalla(1280);
        QToolButton *vista = s->filaPagoMes()->botonVista();
        QCOMPARE(vista->toolTip(), tip);
        for (qsizetype i = 0; i < modos.size(); ++i) {
            QTRY_COMPARE(f.periodo.vistaModoComprobantesPara(), modos.at(i));
            QTRY_COMPARE(s->filaPagoMes()->iconoVista()->mode(), iconos.at(i));
            // The last entry has been checked by now and needs no further click; without this exit
            // the lookup of i + 1 would run past the list.
            if (i + 1 == modos.size())
                break;
            // Unfolds a group before the click to see what the change of mode does with it: modes
            // 1 and 4 start with the set emptied, while the return to the plain list leaves it as
            // it was.
            s->model().pagosGrupoExpandidos = {QStringLiteral("pago:15")};
            vista->click();
            QTRY_COMPARE(f.periodo.vistaModoComprobantesPara(), modos.at(i + 1));
            QCOMPARE(s->model().pagosGrupoExpandidos.isEmpty(), modos.at(i + 1) != 0);
        }
        QCOMPARE(vista->toolTip(), tip);
    }

    // agrupa tells whether rows share a payment, which the tooltip's offer follows. From the
    // fiscal modes 2 and 3 the button goes to the plain list, 0, and the tooltip is the one of the
    // plain list.
    void cicloVistaDesde_data()
    {
        QTest::addColumn<int>("modo");
        QTest::addColumn<bool>("agrupa");
        QTest::addColumn<int>("siguiente");
        QTest::addColumn<QString>("tip");
        QTest::newRow("fiscal per voucher") << 2 << true << 0
                                            << QStringLiteral("Vista lista en columna. Pulsa para agrupar por operación de pago.");
        QTest::newRow("fiscal per payment") << 3 << false << 0
                                            << QStringLiteral("Vista lista en columna. Pulsa para agrupar por expediente.");
        QTest::newRow("by payment") << 1 << false << 4
                                    << QStringLiteral("Vista agrupada por operación de pago. Pulsa para agrupar por expediente.");
        QTest::newRow("by dossier") << 4 << true << 0
                                    << QStringLiteral("Vista agrupada por expediente. Pulsa para lista en una columna.");
    }

    // From every other mode, where the button goes and what its tip says.
    void cicloVistaDesde()
    {
        QFETCH(int, modo);
        QFETCH(bool, agrupa);
        QFETCH(int, siguiente);
        QFETCH(QString, tip);
        // These are plain functions of the mode, so no screen is needed. The second argument of
        // tooltip says whether a load is running, and its text then wins over the mode's own.
        QCOMPARE(comprobantes_vista_ciclo::siguiente(modo, agrupa), siguiente);
        QCOMPARE(comprobantes_vista_ciclo::tooltip(modo, false, agrupa), tip);
        QCOMPARE(comprobantes_vista_ciclo::tooltip(modo, true, agrupa), QStringLiteral("Cargando…"));
    }

    void mesMientrasCarga_data()
    {
        QTest::addColumn<int>("fallo");
        QTest::newRow("both answer") << 0;
        QTest::newRow("vouchers fail") << 1;
        QTest::newRow("expenses fail") << 2;
    }

    // While either load runs the month and view buttons are disabled; they
    // come back when both ended, a failed one too, and go again on a reload.
    void mesMientrasCarga()
    {
        QFETCH(int, fallo);
        ScreenFixture f;
        f.responder(enPagos({15, 15}));
        // Registered after responder() so that it replaces one of the two good answers; with fallo
        // at 0 both stay.
        if (fallo == 1)
            f.service.on("GET", kComprobantesLista, FakeResponse::json(500, R"({"detail":"caído"})"));
        if (fallo == 2)
            f.service.on("GET", kPagosGastos, FakeResponse::json(500, R"({"detail":"caído"})"));
        ComprobantesScreen *s = f.crear(1280);
        // The buttons are disabled from the moment the screen is built, before show(), and not
        // just once a request is on its way.
        QVERIFY(!s->periodoButton()->isEnabled());
        QVERIFY(!s->filaPagoMes()->botonVista()->isEnabled());
        QCOMPARE(s->filaPagoMes()->botonVista()->toolTip(), QStringLiteral("Cargando…"));
        s->show();
        f.esperarCargas();
        QVERIFY(s->periodoButton()->isEnabled());
        QVERIFY(s->filaPagoMes()->botonVista()->isEnabled());
        QVERIFY(s->filaPagoMes()->botonVista()->toolTip() != QStringLiteral("Cargando…"));

        // A reload whose expenses take a while.
        f.responder(enPagos({15, 15}));
        // Delays the expenses by 1.5 seconds so that the disabled state can be caught in the
        // middle of the reload. It comes after responder(), whose answer it replaces.
        f.service.on("GET", kPagosGastos, FakeResponse::json(200, listOf(enPagos({15, 15}).pendientes)).after(1500));
        // The reload action is found among the screen's actions by the platform's standard refresh
        // shortcut, the way the keyboard would reach it.
        QAction *recargar = nullptr;
        for (QAction *a : s->actions())
            if (a->shortcut() == QKeySequence(QKeySequence::Refresh))
                recargar = a;
        QVERIFY(recargar);
        recargar->trigger();
        // Waits until the expenses are being loaded; a check right after the trigger could read
        // the button before the reload reached them.
        QTRY_VERIFY_WITH_TIMEOUT(s->model().cargandoGastos(), 5000);
        QVERIFY(!s->periodoButton()->isEnabled());
        f.esperarCargas();
        QVERIFY(s->periodoButton()->isEnabled());
    }

    // The widths cover both limits, 720 for the toolbar and 800 for the table. A narrow toolbar
    // over a table cannot occur, so three rows are enough.
    void notaCorte_data()
    {
        QTest::addColumn<int>("ancho");
        QTest::newRow("narrow toolbar, cards") << 390;
        QTest::newRow("wide toolbar, cards") << 720;
        QTest::newRow("wide toolbar, table") << 1280;
    }

    // A list the service cut is told in the toolbar, whatever the layout.
    void notaCorte()
    {
        QFETCH(int, ancho);
        ScreenFixture f;
        Respuestas r;
        r.comprobantes = {repetir(ComprobantesListadoModel::kLimiteComprobantes, [](int i) {
            return "{\"id_comprobante\":" + n(i) + ",\"estado\":\"confirmado\",\"total\":1,\"fecha_emision\":\"2026-03-01\"}";
        })};
        f.responder(r);
        ComprobantesScreen *s = f.crear(ancho);
        comprobantes_kpi::elegirEstado(s->model(), 0);
        s->show();
        f.esperarCargas();
        QLabel *nota = s->notaCorte();
        QVERIFY(nota->isVisible());
        QVERIFY2(nota->text().contains(QStringLiteral("primeros %1 comprobantes").arg(ComprobantesListadoModel::kLimiteComprobantes)),
                 qPrintable(nota->text()));
        QVERIFY(s->barraFiltros()->isAncestorOf(nota));
        // The note lies inside the filter bar's own rectangle, so it is not clipped, and it starts
        // lower than the toolbar's top edge.
        QVERIFY(s->barraFiltros()->rect().contains(nota->geometry()));
        QVERIFY(nota->geometry().top() > s->searchToolbar()->geometry().top());
    }

    // claves are ticked expenses as text keys and comprobantes are ticked vouchers, which the rows
    // use in state 3. elegibilidad selects the scenario of elegibilidad_fixture instead of
    // enPagos. operaciones is the number of payment operations the band counts, not the number of
    // lines.
    void bandaBoton_data()
    {
        QTest::addColumn<bool>("elegibilidad");
        QTest::addColumn<int>("estado");
        QTest::addColumn<QStringList>("claves");
        QTest::addColumn<QList<qint64>>("comprobantes");
        QTest::addColumn<int>("ancho");
        QTest::addColumn<QString>("boton"); // "" without a button
        QTest::addColumn<QString>("monto"); // none: not looked at
        QTest::addColumn<int>("operaciones");
        QTest::addColumn<QString>("subtitulo");
        const QString porRendir = QStringLiteral("Por rendir");
        // enPagos({10, 11}): lines 1001 and 1102; enPagos({10, 10}): 1001 and 1002.
        QTest::newRow("one line") << false << 1 << QStringList{"ap:1001"} << QList<qint64>{} << 1280
                                  << "Registrar comprobante" << soles("10") << 1 << porRendir;
        QTest::newRow("two payments") << false << 1 << QStringList{"ap:1001", "ap:1102"} << QList<qint64>{} << 1280
                                      << "Registrar (2 pagos)" << soles("20") << 2 << porRendir;
        QTest::newRow("two payments, narrow") << false << 1 << QStringList{"ap:1001", "ap:1102"} << QList<qint64>{}
                                              << 419 << "Registrar (2)" << soles("20") << 2 << porRendir;
        QTest::newRow("one line, narrow") << false << 1 << QStringList{"ap:1001"} << QList<qint64>{} << 419
                                          << "R. comprobante" << soles("10") << 1 << porRendir;
        // Two lines but one payment: the button counts payments, so it keeps the singular label
        // while the amount adds up to 20.
        QTest::newRow("two lines of one payment") << false << 0 << QStringList{"ap:1001", "ap:1002"}
                                                  << QList<qint64>{} << 1280 << "Registrar comprobante" << soles("20")
                                                  << 1 << porRendir;
        // Rendido with a draft ticked confirms it.
        QTest::newRow("rendido, a draft") << true << 3 << QStringList{} << QList<qint64>{43} << 1280
                                          << "Confirmar comprobante" << QString() << 1 << "Borrador";
        QTest::newRow("rendido, a draft, narrow") << true << 3 << QStringList{} << QList<qint64>{43} << 419
                                                  << "Confirmar" << QString() << 1 << "Borrador";
        // Nothing to justify and nothing to close: the band, no button.
        QTest::newRow("exempt line") << true << 0 << QStringList{"ap:105"} << QList<qint64>{} << 1280 << ""
                                     << soles("0") << 1 << porRendir;
        // What is left of its line: 20 of the 40 paid.
        QTest::newRow("rendido, a confirmed voucher") << true << 3 << QStringList{} << QList<qint64>{3} << 1280 << ""
                                                      << soles("20") << 1 << porRendir;
    }

    // The band's figures and its button by tab, selection and width.
    void bandaBoton()
    {
        QFETCH(bool, elegibilidad);
        QFETCH(int, estado);
        QFETCH(QStringList, claves);
        QFETCH(QList<qint64>, comprobantes);
        QFETCH(int, ancho);
        QFETCH(QString, boton);
        QFETCH(QString, monto);
        QFETCH(int, operaciones);
        QFETCH(QString, subtitulo);
        ScreenFixture f;
        const bool mismoPago = QTest::currentDataTag() == QByteArray("two lines of one payment");
        f.responder(elegibilidad ? elegibilidad_fixture::escenario() : enPagos(mismoPago ? QList<qint64>{10, 10}
                                                                                           : QList<qint64>{10, 11}));
        ComprobantesScreen *s = f.abrirPantalla(ancho);
        seleccionar(s, estado, claves, comprobantes);
        ComprobantesBarraSeleccion *b = s->barraSeleccion();
        QVERIFY(b->isVisible());
        // Rows that pass a null QString leave the amount unchecked.
        if (!monto.isNull())
            QCOMPARE(b->conteo()->text(), monto);
        QCOMPARE(b->subtitulo()->text(), subtitulo);
        // The band's key carries the payment operations counted.
        QVERIFY2(b->fila()->objectName().startsWith(QStringLiteral("comp_sel|%1|").arg(operaciones)),
                 qPrintable(b->fila()->objectName()));
        // accion() is null when the band has no button, which the data writes as an empty text.
        QCOMPARE(b->accion() != nullptr, !boton.isEmpty());
        if (b->accion())
            QTRY_COMPARE(b->accion()->text(), boton);
        QVERIFY(s->rect().contains(b->geometry()));
    }

    // Two currencies: each whole, the first to contribute first; the band
    // keeps its size where it fits and is drawn smaller where it does not,
    // its button still answering.
    void bandaDosMonedas()
    {
        ScreenFixture f;
        f.responder(escenario());
        ComprobantesScreen *s = f.abrirPantalla(1280);
        seleccionar(s, 1, {"ap:102", "ap:301"});
        ComprobantesBarraSeleccion *b = s->barraSeleccion();
        const QString monto = soles("50") + QStringLiteral(" · ")
                              + formatAppCurrency(Decimal::fromInteger(40), QStringLiteral("USD"));
        QCOMPARE(b->conteo()->text(), monto);
        // One displayed line equal to the whole text means that neither amount has been wrapped or
        // shortened.
        QCOMPARE(b->conteo()->displayedLines(), QStringList{monto});
        QVERIFY(b->fila()->objectName().startsWith(QStringLiteral("comp_sel|2|")));
        QCOMPARE(b->escala(), 1.0);
        QCOMPARE(b->size(), b->tamanoNatural());
        // Whether 390 px already forces the band to shrink depends on its natural width, so the
        // loop asks tamanoNatural() and accepts either outcome. 260 px must shrink it, which the
        // check after the loop demands.
        for (const int ancho : {390, 260}) {
            s->resize(ancho, s->height());
            QTRY_COMPARE(s->width(), ancho);
            QTRY_VERIFY(b->geometry().right() <= s->width() - 8);
            QCOMPARE(b->conteo()->displayedLines(), QStringList{monto});
            QVERIFY(b->geometry().left() >= 8);
            QVERIFY(b->geometry().bottom() <= s->height() - 16);
            // The 16 are 8 px of margin on each side. If the natural width fits in what remains,
            // the scale has to stay at 1.
            if (b->tamanoNatural().width() <= ancho - 16) {
                QCOMPARE(b->escala(), 1.0);
                continue;
            }
            QVERIFY(b->escala() < 1.0);
            QVERIFY(b->width() < b->tamanoNatural().width());
        }
        QVERIFY2(b->escala() < 1.0, "260 px is narrower than the two-currency band");
        // A shorter screen keeps it over the bottom edge.
        s->resize(s->width(), 600);
        // bottom() is the last pixel inside, so height - 17 leaves 16 px free under the band.
        QTRY_COMPARE(b->geometry().bottom(), s->height() - 17);
        // A tap on the button as drawn reaches it.
        const QRect enFila = b->accion()->geometry();
        // The button's geometry is in unscaled coordinates, while the click goes to the band at
        // the point where the button is painted. Its centre is therefore multiplied by the scale:
        // at a scale of 0.5, a centre at x = 200 is clicked at x = 100.
        const QPoint dibujado(int(enFila.center().x() * b->escala()), int(enFila.center().y() * b->escala()));
        QTest::mouseClick(b, Qt::LeftButton, {}, dibujado);
        QTRY_COMPARE(f.hoja->aperturas, 1);
        QList<qint64> ids;
        for (const GastoPendiente &g : f.hoja->ultima->gastosIniciales)
            ids << g.idGasto;
        // Expense 2 in soles comes before expense 3 in dollars, the same order as the amounts in
        // the band.
        QCOMPARE(ids, (QList<qint64>{2, 3}));
    }

    // With nothing left to justify, a draft linked to the selection keeps
    // the button: it opens the panel of those drafts, and a draft chosen
    // there opens in the sheet once the panel has gone.
    void botonSoloPorBorradorVinculado()
    {
        ScreenFixture f;
        f.responder(elegibilidad_fixture::escenario({QStringLiteral("lleno101")}));
        ComprobantesScreen *s = f.abrirPantalla(1280);
        seleccionar(s, 0, {"ap:101"});
        // Confirms the starting point: the selection has no balance left, so the button found next
        // is there because of the draft.
        QVERIFY(!s->model().haySaldoPorRendirParaListaGastos(s->model().gastosSeleccionados()));
        QVERIFY(s->barraSeleccion()->accion());
        s->barraSeleccion()->accion()->click();
        ComprobantesBorradorFabMenu *menu = panelAbierto();
        QVERIFY(menu);
        QCOMPARE(menu->tituloLabel()->text(), QStringLiteral("Comprobantes en borrador"));
        QCOMPARE(menu->filas().size(), 1);
        QCOMPARE(menu->filas().first()->etiqueta(), QStringLiteral("01 · F001-8"));
        QVERIFY(menu->filas().first()->esBorrador());
        // With nothing left to justify, the panel offers neither a new voucher nor an exception,
        // just the draft.
        QVERIFY(!menu->nuevoButton());
        QVERIFY(!menu->excepcionButton());
        // It hangs from the button: its bottom-right corner 16 right and 10 above the button's top-right.
        ModalPanelRoute *ruta = ComprobantesBorradorFabMenu::rutaAbierta();
        const QPoint esquina = s->barraSeleccion()->esquinaBoton();
        // The right edge is limited to the screen's width, because 16 px beyond the button could
        // otherwise put the panel partly outside.
        const QPoint esperada(std::min(esquina.x() + 16, s->width()), esquina.y() - 10);
        // bottomRight() is the last pixel inside the rectangle; adding (1, 1) gives the corner
        // that the expected point describes.
        QTRY_COMPARE(ruta->panel()->geometry().bottomRight() + QPoint(1, 1), esperada);
        QTest::mouseClick(menu->filas().first(), Qt::LeftButton);
        QTRY_COMPARE(f.hoja->aperturas, 1);
        // The stub noted at the moment of opening whether a panel was visible, so this holds for
        // that moment and not just for now.
        QVERIFY(!f.hoja->sobrePanel);
        QCOMPARE(f.hoja->ultima->comprobanteBorradorId, std::optional<qint64>(8));
        QCOMPARE(f.hoja->ultima->contexto, comprobantes_banda::ContextoRegistro::alta);
        QCOMPARE(f.hoja->ultima->gastosIniciales.size(), 1);
        QCOMPARE(f.hoja->ultima->gastosIniciales.first().idGasto, 1);
    }

    void panelParcial_data()
    {
        QTest::addColumn<bool>("nuevo"); // "Nuevo comprobante", else the listed voucher
        QTest::newRow("new voucher") << true;
        QTest::newRow("a registered voucher") << false;
    }

    // The Parcial panel: "Nuevo comprobante" opens the sheet for the
    // selection in the partial context; a confirmed voucher opens read-only.
    // Either opens once the panel has gone.
    void panelParcial()
    {
        QFETCH(bool, nuevo);
        ScreenFixture f;
        f.responder(elegibilidad_fixture::escenario());
        ComprobantesScreen *s = f.abrirPantalla(1280);
        seleccionar(s, 2, {"ap:101"});
        s->barraSeleccion()->accion()->click();
        ComprobantesBorradorFabMenu *menu = panelAbierto();
        QVERIFY(menu);
        QCOMPARE(menu->filas().size(), 1);
        QVERIFY(!menu->filas().first()->esBorrador());
        QVERIFY(menu->nuevoButton());
        // The cast gives both branches of the conditional a common type, since the two widgets are
        // of different classes.
        QTest::mouseClick(nuevo ? static_cast<QWidget *>(menu->nuevoButton()) : menu->filas().first(), Qt::LeftButton);
        QTRY_COMPARE(f.hoja->aperturas, 1);
        QVERIFY(!f.hoja->sobrePanel);
        QCOMPARE(f.hoja->ultima->soloLectura, !nuevo);
        QCOMPARE(f.hoja->ultima->gastosIniciales.size(), 1);
        QCOMPARE(f.hoja->ultima->gastosIniciales.first().idGasto, 1);
        if (nuevo) {
            QCOMPARE(f.hoja->ultima->contexto, comprobantes_banda::ContextoRegistro::parcial);
            QVERIFY(!f.hoja->ultima->comprobante);
        } else {
            QCOMPARE(f.hoja->ultima->comprobante->value(QStringLiteral("id_comprobante")).toInt(), 1);
        }
    }

    // With nothing selected the new-voucher sheet is not opened.
    void nuevoSinGastos()
    {
        ScreenFixture f;
        f.responder(escenario());
        ComprobantesScreen *s = f.abrirPantalla(1280);
        // The method is called directly with an empty list, so the refusal has to come from the
        // method and not from a hidden button.
        runTask(s->abrirNuevo({}));
        QTRY_COMPARE(lastToast(), QStringLiteral("Selecciona uno o más gastos para rendir el comprobante"));
        QCOMPARE(f.hoja->aperturas, 0);
    }

    void confirmarEnRendido_data()
    {
        QTest::addColumn<QList<qint64>>("comprobantes");
        QTest::addColumn<qint64>("abre");    // the draft opened at once, 0 for none
        QTest::addColumn<bool>("excepcion"); // the panel offers "Aplicar excepción"
        // One draft, nothing to close by exception: straight to the sheet.
        QTest::newRow("one draft") << QList<qint64>{43} << qint64(43) << false;
        // The same with an exception to offer: the panel, to choose.
        QTest::newRow("one draft and an exception") << QList<qint64>{42} << qint64(0) << true;
    }

    void confirmarEnRendido()
    {
        QFETCH(QList<qint64>, comprobantes);
        QFETCH(qint64, abre);
        QFETCH(bool, excepcion);
        ScreenFixture f;
        f.responder(elegibilidad_fixture::escenario());
        ComprobantesScreen *s = f.abrirPantalla(1280);
        seleccionar(s, 3, {}, comprobantes);
        QVERIFY(s->barraSeleccion()->accion());
        s->barraSeleccion()->accion()->click();
        // With a panel the draft is picked from its one row; without it, the click on the band has
        // already asked for the sheet. The checks after this branch hold for both ways.
        if (!abre) {
            ComprobantesBorradorFabMenu *menu = panelAbierto();
            QVERIFY(menu);
            QCOMPARE(menu->tituloLabel()->text(), QStringLiteral("Comprobantes en borrador"));
            QCOMPARE(menu->subtituloLabel()->text(), QStringLiteral("Elige cuál confirmar"));
            QCOMPARE(menu->filas().size(), 1);
            QCOMPARE(menu->excepcionButton() != nullptr, excepcion);
            QVERIFY(!menu->nuevoButton());
            QTest::mouseClick(menu->filas().first(), Qt::LeftButton);
        }
        QTRY_COMPARE(f.hoja->aperturas, 1);
        // Either way the draft opened is the one that was ticked: 43 through abre, 42 through the
        // selection.
        QCOMPARE(f.hoja->ultima->comprobanteBorradorId, std::optional<qint64>(abre ? abre : comprobantes.first()));
        QCOMPARE(f.hoja->ultima->contexto, comprobantes_banda::ContextoRegistro::rendido);
        QVERIFY(!f.hoja->ultima->gastosIniciales.isEmpty());
    }

    // An empty toast means that nothing new is said, and * that any worded message will do. The
    // first row writes the state as Borrador with a capital and spaces around it, so recognising a
    // draft has to ignore both.
    void abrirBorrador_data()
    {
        QTest::addColumn<QByteArray>("comprobante");
        QTest::addColumn<QString>("toast");
        QTest::addColumn<int>("aperturas");
        QTest::addColumn<bool>("falla"); // the sheet fails to open
        QTest::newRow("a draft") << QByteArray(R"({"id_comprobante":43,"estado":" Borrador ","id_pago":43,"ids_gasto":[6]})")
                                 << QString() << 1 << false;
        // The failure is worded for the user, never the exception's own text.
        QTest::newRow("a draft whose sheet fails")
            << QByteArray(R"({"id_comprobante":43,"estado":"borrador","id_pago":43,"ids_gasto":[6]})")
            << QStringLiteral("*") << 1 << true;
        QTest::newRow("a draft without id") << QByteArray(R"({"estado":"borrador","id_pago":43})")
                                            << "Comprobante sin identificador." << 0 << false;
        QTest::newRow("a draft whose expenses are gone")
            << QByteArray(R"({"id_comprobante":77,"estado":"borrador"})")
            << "No se pudieron cargar los gastos vinculados a este borrador." << 0 << false;
        // Only drafts are edited: a confirmed voucher passed here does nothing.
        QTest::newRow("a confirmed voucher") << QByteArray(R"({"id_comprobante":1,"estado":"confirmado"})") << QString() << 0
                                             << false;
    }

    void abrirBorrador()
    {
        QFETCH(QByteArray, comprobante);
        QFETCH(QString, toast);
        QFETCH(int, aperturas);
        QFETCH(bool, falla);
        ScreenFixture f;
        f.hoja->falla = falla;
        f.responder(elegibilidad_fixture::escenario());
        ComprobantesScreen *s = f.abrirPantalla(1280);
        // Puts a known toast in place, so that finding it unchanged afterwards proves that the
        // call said nothing.
        MirethFeedback::info(QStringLiteral("antes"));
        const QJsonObject c = QJsonDocument::fromJson(comprobante).object();
        runTask(s->abrirEdicionComprobanteBorradorCabecera(c, comprobantes_banda::ContextoRegistro::parcial));
        QCOMPARE(f.hoja->aperturas, aperturas);
        // The exact words are left open here. What counts is that a new message came, that it is
        // not blank, and that the exception's own text is not in it.
        if (toast == QStringLiteral("*")) {
            QTRY_VERIFY(!lastToast().trimmed().isEmpty() && lastToast() != QStringLiteral("antes"));
            QVERIFY2(!lastToast().contains(QStringLiteral("Exception")), qPrintable(lastToast()));
            // A failed opening leaves the way open for the next one.
            f.hoja->falla = false;
            runTask(s->abrirEdicionComprobanteBorradorCabecera(c, comprobantes_banda::ContextoRegistro::parcial));
            QCOMPARE(f.hoja->aperturas, 2);
            return;
        }
        QTRY_COMPARE(lastToast(), toast.isEmpty() ? QStringLiteral("antes") : toast);
        if (aperturas)
            QCOMPARE(f.hoja->ultima->contexto, comprobantes_banda::ContextoRegistro::parcial);
    }

    void cierreSinEnvio_data()
    {
        QTest::addColumn<QStringList>("variantes");
        QTest::addColumn<QString>("toast"); // "" for none
        // A linked draft already closed by exception leaves nothing eligible: no sheet.
        QTest::newRow("nothing eligible") << QStringList{QStringLiteral("borrador101Cerrado")}
                                          << ComprobantesCierreExcepcionControl::kSinElegibles;
        QTest::newRow("sheet cancelled") << QStringList{} << QString();
    }

    // Nothing is sent, nothing said beyond the warning, the selection stays.
    void cierreSinEnvio()
    {
        QFETCH(QStringList, variantes);
        QFETCH(QString, toast);
        ScreenFixture f;
        f.responder(elegibilidad_fixture::escenario(variantes));
        // An answer is ready for the closing, so a request sent by mistake would succeed and show
        // up in the count below.
        f.service.on("POST", kPagosCerrarSinPago, FakeResponse::json(200, R"({"ids_gasto":[1]})"));
        ComprobantesScreen *s = f.abrirPantalla(1280);
        seleccionar(s, 2, {"ap:101"});
        MirethFeedback::info(QStringLiteral("antes"));
        // Started without waiting for its end: the coroutine stays suspended while the reason
        // sheet is open, and the test still has to press Cancel in it.
        auto visto = startWatched(s->cerrarSinComprobante());
        if (toast.isEmpty()) {
            QTRY_VERIFY_WITH_TIMEOUT(dialogoVisible(QStringLiteral("excepcionSheetRoute")), 5000);
            QTest::mouseClick(dialogoVisible(QStringLiteral("excepcionSheetRoute"))
                                  ->findChild<QPushButton *>(QStringLiteral("excepcionCancelar")),
                              Qt::LeftButton);
        }
        QTRY_VERIFY_WITH_TIMEOUT(visto->done, 5000);
        // false says that nothing was closed. Both ways out end here: no eligible expense, or a
        // cancelled sheet.
        QCOMPARE(visto->value, std::optional<bool>(false));
        QVERIFY(!dialogoVisible(QStringLiteral("excepcionSheetRoute")));
        QTRY_COMPARE(lastToast(), toast.isEmpty() ? QStringLiteral("antes") : toast);
        QCOMPARE(f.requestsTo("POST", kPagosCerrarSinPago), 0);
        QCOMPARE(s->model().seleccionGastos.size(), 1);
        // Neither way out leaves a closing in doubt, so the action stays available for another
        // attempt.
        QVERIFY(s->cierreExcepcion()->aplicarHabilitado());
    }

    void cierreExcepcion_data()
    {
        QTest::addColumn<bool>("perdida");
        QTest::newRow("closed") << false;
        QTest::newRow("connection dropped, look-ups fail") << true;
    }

    // From the Parcial panel: the reason asked by the exception sheet, the
    // closing sent once. A lost answer the look-ups cannot settle keeps
    // "Aplicar excepción" closed beside its text and "Comprobar de nuevo",
    // which settles it without sending again.
    void cierreExcepcion()
    {
        QFETCH(bool, perdida);
        ScreenFixture f;
        f.responder(elegibilidad_fixture::escenario());
        // Both flags are shared between the service's handlers and the test. cerrado tells whether
        // the closing reached the service, releerFalla whether the look-ups after it fail; the
        // test clears the latter near the end so that the last look succeeds.
        auto cerrado = std::make_shared<bool>(false);
        auto releerFalla = std::make_shared<bool>(perdida);
        const listado_fixture::Respuestas r = elegibilidad_fixture::escenario();
        // Replaces the expenses answer with one that depends on what has happened so far. Until
        // the closing is sent the lists come as usual, so the first load works in both data rows;
        // after that they fail for as long as releerFalla is set.
        f.service.on("GET", kPagosGastos, [&f, r, cerrado, releerFalla](const FakeRequest &q) {
            if (*releerFalla && f.service.requestsTo("POST", kPagosCerrarSinPago).size() > 0)
                return FakeResponse::json(500, "");
            const bool pendientes = QUrlQuery(q.query).hasQueryItem(QStringLiteral("pendiente_comprobante"));
            QList<QByteArray> filas = pendientes ? r.pendientes : r.todos;
            // Row 0 is replaced by expense 1 in its closed form. This is the evidence by which a
            // look-up can tell that the closing went through although its answer was lost.
            if (*cerrado)
                filas[0] = elegibilidad_fixture::base(1, R"(,"cierre_excepcion_rendicion":true)");
            return FakeResponse::json(200, listOf(filas));
        });
        // With dropAfterCreate the closing is carried out and the callback sets cerrado, but the
        // connection drops before the answer, so the client cannot know the result. With answered
        // it gets the ids back.
        f.service.onCreate("POST", kPagosCerrarSinPago,
                           perdida ? FakeWriteScenario::dropAfterCreate : FakeWriteScenario::answered,
                           R"({"ids_gasto":[1]})", QStringLiteral("Periodo cerrado"), [cerrado] { *cerrado = true; });
        ComprobantesScreen *s = f.abrirPantalla(1280);
        seleccionar(s, 2, {"ap:101"});
        // Created after the first load, which therefore runs on normal time. From here on the
        // loops below move the timers forward by hand.
        ManualTime time;
        s->barraSeleccion()->accion()->click();
        ComprobantesBorradorFabMenu *menu = panelAbierto();
        QVERIFY(menu);
        QCOMPARE(menu->tituloLabel()->text(), QStringLiteral("Comprobantes registrados"));
        QVERIFY(menu->nuevoButton());
        QVERIFY(menu->excepcionButton() && menu->excepcionButton()->isEnabled());
        QTest::mouseClick(menu->excepcionButton(), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(dialogoVisible(QStringLiteral("excepcionSheetRoute")), 5000);
        QTest::mouseClick(dialogoVisible(QStringLiteral("excepcionSheetRoute"))
                              ->findChild<QPushButton *>(QStringLiteral("excepcionConfirmar")),
                          Qt::LeftButton);
        const QString exito = QStringLiteral("Rendición cerrada por excepción: ya no se exige comprobante en este ítem");
        const QString enDuda = issueUnknownText(ComprobantesCierreExcepcionControl::palabras());
        const QString esperado = perdida ? enDuda : exito;
        // Each round runs events until the toast appears or the code is waiting, then moves the
        // clock 5 seconds if a timer is armed. Twenty rounds bound the loop, so a missing toast
        // fails the comparison after it and does not hang the test.
        for (int i = 0; i < 20 && lastToast() != esperado; ++i) {
            runEventsUntilDoneOrWaiting(time, [&] { return lastToast() == esperado; });
            if (time.timers.armedCount() > 0)
                time.advance(std::chrono::seconds(5));
        }
        QCOMPARE(lastToast(), esperado);
        QCOMPARE(f.requestsTo("POST", kPagosCerrarSinPago), 1);
        const QByteArray cuerpo = f.service.requestsTo("POST", kPagosCerrarSinPago).first().body;
        QVERIFY2(cuerpo.contains(R"("tipo_cierre":"comprobantes_excepcion")"), cuerpo.constData());
        QVERIFY2(cuerpo.contains(R"("ids_gasto":[1])"), cuerpo.constData());
        // The closing is addressed to the expense by its id; a payment id must not appear in the
        // body.
        QVERIFY2(!cuerpo.contains("id_pago"), cuerpo.constData());
        if (!perdida) {
            // Polled because the toast can be seen before the selection has been emptied.
            QTRY_VERIFY(s->model().seleccionGastos.isEmpty());
            return;
        }
        // Unknown: the selection stays and the panel keeps the action closed.
        QCOMPARE(s->model().seleccionGastos.size(), 1);
        QVERIFY(s->cierreExcepcion()->enDuda());
        // Opens the panel anew to see what it shows of the closing that is still in doubt.
        s->barraSeleccion()->accion()->click();
        menu = panelAbierto();
        QVERIFY(menu);
        QVERIFY(!menu->excepcionButton()->isEnabled());
        QCOMPARE(menu->textoExcepcion()->text(), enDuda);
        QVERIFY(menu->comprobarButton());
        // Gives the panel time to settle before the picture; the checks themselves do not depend
        // on this wait.
        QTest::qWait(300);
        saveSnapshotOver(*s, {ComprobantesBorradorFabMenu::rutaAbierta()}, QStringLiteral("comprobantes_panel_en_duda"));
        // The closing did reach the service: one more look finds it.
        *releerFalla = false;
        QTest::mouseClick(menu->comprobarButton(), Qt::LeftButton);
        for (int i = 0; i < 20 && lastToast() != exito; ++i) {
            runEventsUntilDoneOrWaiting(time, [&] { return lastToast() == exito; });
            if (time.timers.armedCount() > 0)
                time.advance(std::chrono::seconds(5));
        }
        QCOMPARE(lastToast(), exito);
        // Still the one request from before: checking again reads the lists and must not send the
        // closing a second time.
        QCOMPARE(f.requestsTo("POST", kPagosCerrarSinPago), 1);
        QTRY_VERIFY(s->model().seleccionGastos.isEmpty());
        QVERIFY(!s->cierreExcepcion()->enDuda());
    }

    // The band with two currencies (wide, narrow and scaled down) and the
    // vouchers panel, in both themes.
    void snapshotsBanda()
    {
        if (qEnvironmentVariableIsEmpty("KORVAN_SNAPSHOT_DIR"))
            QSKIP("pictures only with KORVAN_SNAPSHOT_DIR");
        {
            // The inner block ends this fixture's life before the loops build theirs, so there is
            // one screen at a time.
            ScreenFixture f;
            f.responder(escenario());
            ComprobantesScreen *s = f.abrirPantalla(1280);
            seleccionar(s, 1, {"ap:102", "ap:301"});
            saveSnapshotsInThemes(s, QStringLiteral("comprobantes_banda_dos_monedas"), {260, 390, 700, 1280}, 820);
        }
        for (const bool dark : {false, true}) {
            for (const int ancho : {390, 700, 1280}) {
                // Set before the screen is built, so that it is created and drawn in this theme
                // from the start.
                useTheme(dark);
                ScreenFixture f;
                f.responder(elegibilidad_fixture::escenario());
                ComprobantesScreen *s = f.abrirPantalla(ancho);
                seleccionar(s, 2, {"ap:101"});
                s->barraSeleccion()->accion()->click();
                ComprobantesBorradorFabMenu *menu = panelAbierto();
                QVERIFY(menu);
                QTest::qWait(300);
                ModalPanelRoute *ruta = ComprobantesBorradorFabMenu::rutaAbierta();
                // The panel sits in a dialog of its own, so its top-left corner is taken through
                // global coordinates before it is compared with the screen's area.
                QVERIFY(s->rect().contains(s->mapFromGlobal(ruta->panel()->mapToGlobal(QPoint(0, 0)))));
                saveSnapshotOver(*s, {ruta},
                                 QStringLiteral("comprobantes_panel_%1_%2").arg(dark ? "oscuro" : "claro").arg(ancho));
                // Closed and waited for, because panelAbierto() finds the dialog by name and could
                // otherwise pick up this one in the next round.
                ruta->reject();
                QTRY_VERIFY(!dialogoVisible(QStringLiteral("comprobantesBorradorFabMenuRoute")));
            }
        }
        // Back to the theme that initTestCase chose, for the slots that run after this one.
        useTheme(false);
    }

    void snapshots()
    {
        // One screen serves three sets of pictures in sequence: a ticked row, the Rendido state,
        // and a search without matches. The order matters, as each step starts from the model left
        // by the one before.
        ScreenFixture f;
        f.responder(escenario());
        ComprobantesScreen *s = f.abrirPantalla(1280);
        s->toggleSeleccion(s->filas()->recordAt(filaDeGasto(s, 2)).item, true);
        saveSnapshotsInThemes(s, QStringLiteral("comprobantes_pantalla"), {390, 700, 1280}, 820);
        comprobantes_kpi::elegirEstado(s->model(), 3);
        s->rebuild();
        saveSnapshotsInThemes(s, QStringLiteral("comprobantes_rendido"), {390, 700, 1280}, 820);
        QTest::keyClicks(s->searchField(), QStringLiteral("zzzz"));
        QTRY_COMPARE(s->listState(), RecordListScreen::ListState::empty);
        saveSnapshotsInThemes(s, QStringLiteral("comprobantes_vacio"), {390, 700, 1280}, 820);
        QVERIFY(s->barraFiltros()->isVisible());
    }
};

KORVAN_UI_TEST_MAIN(TstComprobantesScreen)

} // namespace tst_comprobantes_screen

#include "tst_comprobantes_screen.moc"
