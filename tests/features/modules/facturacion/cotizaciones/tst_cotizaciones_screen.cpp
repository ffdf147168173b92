/*
 * Runs the quotes list screen inside a real window against a scripted HTTP service, and checks
 * what it shows and which requests it sends. Each test builds an Entorno, which registers default
 * replies, replaces the screen's dialogs with recording openers and, through abrir, shows the
 * screen and normally waits for its first load. A test then calls the screen or clicks in it, and
 * reads the result from the screen, from the openers' records or from the service's request log.
 * Replies and the openers' answers are looked up when they are used, so a test can change them
 * between steps, but the choice between the real and the fake detail is fixed when abrir runs.
 */
#include "core/async/async.h"
#include "core/ui/app_navigator.h"
#include "core/ui/mireth_feedback.h"
#include "core/ui/mireth_toast.h"
#include "core/ui/save_file_dialog.h"
#include "fake_service.h"
#include "features/general/ui/modal_panel_route.h"
#include "features/modules/facturacion/ui/cotizaciones/cotizacion_detalle_sheet.h"
#include "features/modules/facturacion/ui/cotizaciones/cotizacion_estado_visuals.h"
#include "features/modules/facturacion/ui/cotizaciones/cotizaciones_screen.h"
#include "features/modules/facturacion/ui/shared/facturacion_listado_ui.h"
#include "features/modules/finanzas/finanzas_periodo_store.h"
#include "features/modules/navigation/controllers/shell_variant_notifier.h"
#include "features/modules/navigation/providers/modules_providers.h"
#include "register_test_support.h"
#include "routes/clientes_routes.h"
#include "routes/empresa_routes.h"
#include "routes/facturacion_routes.h"
#include "sample_files.h"
#include "services/storage/storage_service.h"
#include "signed_in_screen_fixture.h"
#include "snapshot.h"
#include "task_runner.h"
#include "temp_preferences.h"
#include "theme_test_support.h"
#include "ui_test_main.h"
#include "widgets/module_list_card.h"
#include "widgets/module_screen_parts.h"

#include <QApplication>
#include <QDebug>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include <memory>

namespace tst_cotizaciones_screen {

using namespace test_routes;
using namespace test_support;

namespace {

// Both ids are above zero and a series is present, which is what makes emision().lista() turn
// true. sinAltaFiscal replaces this reply with a company id of 0 to get the opposite.
const char *kCredencialesListas = R"({"fiscora_company_id":3,"fiscora_branch_id":4,"fiscora_serie_cotizacion":"CT01"})";

// Builds one quote of the list reply as JSON text. The id is also padded to six digits inside the
// full number, so 41 gives "COT-000001-000041", which the screen shortens to "COT-000041". Texts
// go in unescaped, so they must not hold quotes or backslashes.
QByteArray fila(int id, const char *estado, const char *fecha, const char *doc, const char *razon, double total = 118,
                bool enviable = true)
{
    // The object is left open here so that a client can still be appended; the closing brace is
    // added on return. Each arg call fills the lowest placeholders left, so the calls must stay in
    // the order %1 to %6.
    QByteArray row = QStringLiteral(R"({"id":%1,"numero_completo":"COT-000001-%2","estado":"%3","fecha_emision":"%4",)"
                                    R"("dias_validez":15,"moneda":"PEN","puede_enviarse":%5,"totales":{"mto_imp_venta":%6})")
                         .arg(id)
                         .arg(id, 6, 10, QLatin1Char('0'))
                         .arg(QString::fromUtf8(estado), QString::fromUtf8(fecha),
                              enviable ? QStringLiteral("true") : QStringLiteral("false"))
                         .arg(total)
                         .toUtf8();
    // A null doc leaves out the whole "cliente" key instead of sending empty fields. razon is read
    // only inside this branch, so it may be null together with doc.
    if (doc)
        row += QStringLiteral(R"(,"cliente":{"tipo_documento":"6","numero_documento":"%1","razon_social":"%2"})")
                   .arg(QString::fromUtf8(doc), QString::fromUtf8(razon))
                   .toUtf8();
    return row + "}";
}

// Wraps rows in the two envelopes the screen unpacks: the outer "ok"/"data" and the inner
// "success"/"data". extra is spliced in as raw JSON after "success", so it has to begin with its
// own comma, as in ,"total":9.
QByteArray lista(const QList<QByteArray> &filas, const QByteArray &extra = {})
{
    QByteArray out = R"({"ok":true,"data":{"success":true)" + extra + R"(,"data":[)";
    // The comma goes before each row except the first, so an empty list still gives a valid
    // "data":[].
    for (qsizetype i = 0; i < filas.size(); ++i)
        out += (i ? "," : "") + filas.at(i);
    return out + "]}}";
}

// The rows that the tests address by position. The screen drops the converted quote 43, so
// filtradas() holds 41, 42, 44, 45 at indexes 0 to 3. Changing the order, a state or a date here
// shifts the expected ids and figures in nearly all the tests.
const QList<QByteArray> &filasBase()
{
    // Quote 44 is the only one outside March and the only one that may not be sent, and 45 is the
    // only one without a client. 41 and 43 share one client, 42 and 44 the other, which the search
    // and client filter checks rely on.
    static const QList<QByteArray> f{fila(41, "vigente", "2026-03-02", "20100000001", "Minera Andes SAC", 1180),
                                     fila(42, "aceptada", "2026-03-05", "20600000002", "Agro Norte EIRL", 500),
                                     fila(43, "convertida", "2026-03-06", "20100000001", "Minera Andes SAC", 300),
                                     fila(44, "enviada", "2026-02-10", "20600000002", "Agro Norte EIRL", 250, false),
                                     fila(45, "borrador", "2026-03-09", nullptr, nullptr, 90)};
    return f;
}

// Gives the text of the toast now on screen, or an empty string when there is none, so it can be
// polled with QTRY_COMPARE before the toast appears.
QString toast()
{
    MirethFloatingToast *t = MirethFeedback::currentToast();
    return t ? t->message() : QString();
}

// Finds an open top-level or nested widget by type and, if a name is given, by object name. Hidden
// widgets are skipped, so a closed panel that has not been deleted yet does not count. allWidgets
// has no useful order, so pass a name where several widgets of type T may be visible.
template <typename T>
T *abierto(const QString &name = {})
{
    for (QWidget *w : QApplication::allWidgets())
        if (auto *t = qobject_cast<T *>(w); t && t->isVisible() && (name.isEmpty() || w->objectName() == name))
            return t;
    return nullptr;
}

QList<qint64> idsDe(const QList<CotizacionResumen> &list)
{
    QList<qint64> out;
    for (const CotizacionResumen &c : list)
        out << c.id;
    return out;
}

// One test's world: service, window, page host and scripted dialogs. Members are destroyed in
// reverse order and before the base, so the window and the widgets in it go first, while variant
// and the fixture's providers, which the screen was given, are still alive.
struct Entorno : SignedInScreenFixture
{
    // The fixture's service, by the name these tests give it.
    FakeService &fake = service;
    ShellVariantNotifier variant;
    QWidget window;
    PageHost *pages = nullptr;
    QPointer<CotizacionesScreen> screen;
    // What the test's openers saw and answer.
    QList<std::optional<qint64>> editores;
    // What the fake editor reports when it closes. True stands for a save and makes the screen
    // reload; nullopt stands for leaving without one and does not.
    std::optional<bool> respuestaEditor;
    QList<GlassPanelPregunta> preguntas;
    // The answer to each confirmation question, read at the moment the question is asked.
    bool respuesta = true;
    // Must be set before abrir, which picks the detail opener once.
    bool realDetalle = false;
    QList<qint64> detalles;
    MesesSeleccion meses;

    // The replies are registered before any screen exists, because the first load starts as the
    // screen opens. A test overrides one by calling fake.on again for the same method and path,
    // either before abrir or before the load it wants to affect.
    Entorno()
    {
        fake.on("GET", kEmpresaFisCora, FakeResponse::json(200, kCredencialesListas));
        fake.on("GET", kFacturacionCotizacionesPorConvertir, FakeResponse::json(200, lista(filasBase())));
        fake.on("GET", kClientes, FakeResponse::json(200, listOf(QList<QByteArray>{})));
        // Every month, so the fixed dates count whatever today is.
        providers.get<FinanzasPeriodoStore>().setMesesMultiPara(CotizacionesScreen::moduleId, std::nullopt);
        auto *layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        pages = new PageHost;
        layout->addWidget(pages);
        AppNavigator::setHost(pages);
        AppMessenger::setWindow(&window);
    }
    // Takes back the process-wide hooks, so the next test does not reach this window or host. The
    // file picker is reset even if the test never set one. This body runs before the members are
    // destroyed, so the pointers passed here are still valid.
    ~Entorno()
    {
        setSaveFilePathPickerForTests({});
        AppMessenger::clearWindow(&window);
        AppNavigator::clearHost(pages);
    }

    // Creates the screen, installs the openers, and only then pushes and shows it. Pass esperar as
    // false when the set-up or the list is meant to fail: with a set-up that never becomes ready,
    // the wait would use up its full ten seconds before warning.
    CotizacionesScreen &abrir(int ancho = 1280, bool esperar = true)
    {
        auto *s = new CotizacionesScreen(providers, &variant);
        CotizacionesAperturas a;
        // Answers before it returns, so a test can read editores straight after the click or call.
        // A nullopt id means a new quote.
        a.editor = [this](QWidget *, qint64, qint64, std::optional<qint64> id, const QString &,
                          std::function<void(std::optional<bool>)> done) {
            editores << id;
            done(respuestaEditor);
        };
        // The fake detail finishes at once, which the screen sees as a sheet that was opened and
        // closed again. The real one below stays pending until the user closes it.
        if (!realDetalle)
            a.detalle = [this](QWidget *, qint64 id, CotizacionResumen) -> QCoro::Task<void> {
                detalles << id;
                co_return;
            };
        else
            a.detalle = [this](QWidget *context, qint64 id, CotizacionResumen fila) {
                return showCotizacionDetalleSheet(context, captureFacturacionSheetScope(providers, variant), id, fila);
            };
        // Hands back the months the test put in meses as if the user had picked them, again before
        // returning.
        a.periodo = [this](QWidget *, const MesesSeleccion &, std::function<void(const MesesSeleccion &)> elegido) {
            elegido(meses);
        };
        // Keeps the question so its title, text and button label can be checked, then answers with
        // respuesta without showing a panel.
        a.preguntar = [this](QWidget *, GlassPanelPregunta p) -> QCoro::Task<bool> {
            preguntas << p;
            co_return respuesta;
        };
        s->setAperturasForTests(std::move(a));
        screen = s;
        pages->push(s);
        window.resize(ancho, 860);
        window.show();
        // Callers check what they need; this only waits for the first load and the set-up.
        if (esperar && !QTest::qWaitFor([s] { return !s->loading() && s->emision().lista(); }, 10000))
            qWarning() << "the quotes screen did not finish its first load";
        return *s;
    }
    // Counts requests since the service started, not since the last check. Tests that care about
    // extra loads therefore store the count after abrir and compare against that plus the expected
    // number.
    int pedidos(const QByteArray &metodo, const QString &path) const { return int(fake.requestsTo(metodo, path).size()); }
};

// Delivers the pending layout requests first and then handles the remaining events, so the picture
// shows the final geometry and not the one from before the last change.
void foto(QWidget *w, const QString &nombre)
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    QCoreApplication::processEvents();
    saveSnapshot(w, nombre);
}

} // namespace

class TstCotizacionesScreen : public QObject
{
    Q_OBJECT

private slots:
    // Runs before each test and each data row. A failed check leaves a test function early, so
    // this also brings back the light theme when a dark fotos row stops before its own reset.
    void init() { useTheme(false); }
    void carga();
    void fallaTrasExito();
    void cargaViejaRetenida();
    void busquedaMesesYFiltros();
    void ancho_data();
    void ancho();
    void anchoMinimo();
    void sinAltaFiscal();
    void abrirSegunEstado();
    void pdfYCompartir();
    void enviar_data();
    void enviar();
    void cambiarEstado_data();
    void cambiarEstado();
    void detalleConConversion();
    void fotos_data();
    void fotos();
};

// Covers the first load: order, cell texts, figures, the notice about a partial list, and F5.
void TstCotizacionesScreen::carga()
{
    Entorno e;
    // Five rows are sent with a total of 9, which is what makes the "5 de 9" notice appear.
    e.fake.on("GET", kFacturacionCotizacionesPorConvertir, FakeResponse::json(200, lista(filasBase(), R"(,"total":9)")));
    CotizacionesScreen &s = e.abrir();
    // The service's order, converted quotes out.
    QCOMPARE(idsDe(s.filtradas()), (QList<qint64>{41, 42, 44, 45}));
    QCOMPARE(s.emision().serie, QStringLiteral("CT01"));
    QVERIFY(s.botonNueva()->isEnabled());
    QCOMPARE(s.listState(), RecordListScreen::ListState::list);
    QVERIFY(!s.showingCards());
    QCOMPARE(s.listModel()->cellText(0, CotizacionesListModel::Numero), QStringLiteral("COT-000041"));
    QCOMPARE(s.listModel()->cellText(0, CotizacionesListModel::Emision), QStringLiteral("02/03/2026"));
    // Row 3 is quote 45, which came without a client, so the cells fall back to a dash and a
    // generic name.
    QCOMPARE(s.listModel()->cellText(3, CotizacionesListModel::Ruc), QStringLiteral("—"));
    QCOMPARE(s.listModel()->cellText(3, CotizacionesListModel::Cliente), QStringLiteral("Cliente"));
    // The service says the list holds more than it sent.
    QTRY_VERIFY(s.avisoTotal()->isVisible());
    // The 5 counts the rows received, converted quote included, although only four are listed.
    QVERIFY(s.avisoTotal()->text().startsWith(QStringLiteral("5 de 9")));
    // Of the five rows, the four not converted count as active, and quote 43 is the one invoiced.
    QCOMPARE(s.valorMetrica(QStringLiteral("Activas")), QStringLiteral("4"));
    QCOMPARE(s.valorMetrica(QStringLiteral("Facturadas")), QStringLiteral("1"));
    QCOMPARE(e.pedidos("GET", kFacturacionCotizacionesPorConvertir), 1);
    // F5 reloads, and reads the set-up again.
    e.window.activateWindow();
    // Keyboard focus needs an active window; without this wait the F5 key below could miss its
    // target. The key is pressed in the search box to show that the reload works while typing
    // there.
    QVERIFY(QTest::qWaitForWindowActive(&e.window));
    s.buscador()->setFocus();
    QTest::keyClick(s.buscador(), Qt::Key_F5);
    QTRY_COMPARE(e.pedidos("GET", kFacturacionCotizacionesPorConvertir), 2);
    QTRY_COMPARE(e.pedidos("GET", kEmpresaFisCora), 2);
}

// A failed reload after a good one must clear the old rows and figures, not leave them under an
// error message.
void TstCotizacionesScreen::fallaTrasExito()
{
    Entorno e;
    CotizacionesScreen &s = e.abrir();
    QCOMPARE(s.filtradas().size(), 4);
    // The refusal comes with HTTP 200 and "ok":true; only the inner "success":false marks it as a
    // failure.
    e.fake.on("GET", kFacturacionCotizacionesPorConvertir, FakeResponse::json(200, R"({"ok":true,"data":{"success":false,"message":"Servicio caído"}})"));
    // Runs the load to its end, so the checks after it need no waiting.
    runTask(s.loadCotizaciones());
    QCOMPARE(s.listState(), RecordListScreen::ListState::error);
    QVERIFY(s.cotizaciones().isEmpty());
    QCOMPARE(s.valorMetrica(QStringLiteral("Activas")), QStringLiteral("0"));
    FacturacionListadoEstadoPanel *panel = s.estadoPanel();
    QVERIFY(panel);
    QCOMPARE(panel->tituloMostrado(), QStringLiteral("No se pudieron cargar las cotizaciones"));
    QVERIFY(panel->esError());
    QVERIFY(s.loadError()->contains(QStringLiteral("Servicio caído")));
    // "Reintentar" loads again.
    e.fake.on("GET", kFacturacionCotizacionesPorConvertir, FakeResponse::json(200, lista(filasBase())));
    QVERIFY(panel->reintentar());
    QTest::mouseClick(panel->reintentar(), Qt::LeftButton);
    QTRY_COMPARE(s.filtradas().size(), 4);
    QCOMPARE(s.listState(), RecordListScreen::ListState::list);
}

// When two loads overlap, the newest one decides what is shown. Request 1 is the opening load,
// request 2 is held back with quote 41, and request 3 answers with quote 42.
void TstCotizacionesScreen::cargaViejaRetenida()
{
    Entorno e;
    CotizacionesScreen &s = e.abrir();
    // The first reload waits; a second one answers first.
    e.fake.on("GET", kFacturacionCotizacionesPorConvertir, QList<FakeResponse>{FakeResponse::json(200, lista({filasBase().at(0)})).heldBack(),
                                                 FakeResponse::json(200, lista({filasBase().at(1)}))});
    startDetached(s.loadCotizaciones(), QStringLiteral("test"));
    // The second load may start only after the first request has reached the service. Replies are
    // handed out in order of arrival, so otherwise the held one could go to the wrong load.
    QTRY_COMPARE(e.pedidos("GET", kFacturacionCotizacionesPorConvertir), 2);
    startDetached(s.loadCotizaciones(), QStringLiteral("test"));
    QTRY_COMPARE(e.pedidos("GET", kFacturacionCotizacionesPorConvertir), 3);
    // Loading ends with the newest answer, even though the older request is still open.
    QTRY_VERIFY(!s.loading());
    QCOMPARE(idsDe(s.filtradas()), QList<qint64>{42});
    // The older answer arrives last and changes nothing.
    QCOMPARE(e.fake.releaseHeld(), 1);
    // The expected outcome is that nothing changes, so there is no condition to poll for; a fixed
    // wait gives a wrong update time to show.
    QTest::qWait(300);
    QCOMPARE(idsDe(s.filtradas()), QList<qint64>{42});
    QVERIFY(!s.loading());
}

// Search, months and the two filter cards all work on the rows already loaded. The last check
// proves it: the request count is the same as at the start.
void TstCotizacionesScreen::busquedaMesesYFiltros()
{
    Entorno e;
    CotizacionesScreen &s = e.abrir();
    const int cargas = e.pedidos("GET", kFacturacionCotizacionesPorConvertir);
    // Typed in capitals on purpose: "AGRO" has to match "Agro Norte EIRL", the client of 42 and
    // 44.
    QTest::keyClicks(s.buscador(), QStringLiteral("AGRO"));
    QCOMPARE(idsDe(s.filtradas()), (QList<qint64>{42, 44}));
    s.buscador()->setText(QStringLiteral("zzz"));
    QCOMPARE(s.listState(), RecordListScreen::ListState::empty);
    QCOMPARE(s.estadoPanel()->tituloMostrado(), QStringLiteral("No se encontraron cotizaciones"));
    s.buscador()->clear();

    // Months re-filter what is loaded.
    e.meses = QStringList{QStringLiteral("2026-03")};
    // The opener answers inside this call, so the store and the list can be checked at once. March
    // drops quote 44, dated 2026-02-10, and the active figure goes from 4 to 3.
    s.abrirPeriodo();
    QCOMPARE(e.providers.get<FinanzasPeriodoStore>().mesesMultiYyyyMmPara(CotizacionesScreen::moduleId), e.meses);
    QCOMPARE(idsDe(s.filtradas()), (QList<qint64>{41, 42, 45}));
    QCOMPARE(s.valorMetrica(QStringLiteral("Activas")), QStringLiteral("3"));

    // The state card; the figures ignore it.
    s.onEstadoKpiChanged(QStringLiteral("aceptada"));
    QCOMPARE(idsDe(s.filtradas()), QList<qint64>{42});
    QCOMPARE(s.valorMetrica(QStringLiteral("Activas")), QStringLiteral("3"));
    QVERIFY(s.kpiToolbar()->filtrosActivos());
    // The client card on top of it matches nothing.
    s.onClienteKpiChanged(QStringLiteral("20100000001"));
    // The one accepted quote, 42, belongs to the other client. The empty text also differs from
    // the one after a search without hits, so the user is told that the filters are the cause.
    QVERIFY(s.filtradas().isEmpty());
    QCOMPARE(s.estadoPanel()->tituloMostrado(), QStringLiteral("Sin cotizaciones con estos filtros"));
    // Removing the state leaves the client filter in force. That client has 41 and 43, and 43
    // stays out as converted.
    s.onEstadoKpiChanged(std::nullopt);
    QCOMPARE(idsDe(s.filtradas()), QList<qint64>{41});
    // Clearing keeps the search and the months.
    s.buscador()->setText(QStringLiteral("cot"));
    // "cot" is part of each quote number, so the search hides nothing and the March rows 41, 42
    // and 45 come back.
    s.limpiarFiltrosKpi();
    QVERIFY(!s.filtrosKpi().activos());
    QCOMPARE(s.buscador()->text(), QStringLiteral("cot"));
    QCOMPARE(idsDe(s.filtradas()), (QList<qint64>{41, 42, 45}));
    QVERIFY(!s.kpiToolbar()->filtrosActivos());
    QCOMPARE(e.pedidos("GET", kFacturacionCotizacionesPorConvertir), cargas);
}

// The two sides of the switch: 899 is the last width with cards and 900 the first with the table.
void TstCotizacionesScreen::ancho_data()
{
    QTest::addColumn<int>("ancho");
    QTest::addColumn<bool>("tarjetas");
    QTest::newRow("899") << 899 << true;
    QTest::newRow("900") << 900 << false;
}

void TstCotizacionesScreen::ancho()
{
    QFETCH(int, ancho);
    QFETCH(bool, tarjetas);
    Entorno e;
    CotizacionesScreen &s = e.abrir(ancho);
    // The width is confirmed before the layout is judged, because the resize reaches the screen
    // through the event loop.
    QTRY_COMPARE(s.width(), ancho);
    QTRY_COMPARE(s.showingCards(), tarjetas);
}

// Narrowed from a wide window to a phone's width in one step, the screen
// takes that width: the wide search row is no floor for the window.
void TstCotizacionesScreen::anchoMinimo()
{
    Entorno e;
    CotizacionesScreen &s = e.abrir(1300);
    // Makes sure the wide layout was really built before narrowing; starting narrow would not
    // exercise the step down.
    QTRY_VERIFY(!s.showingCards());
    e.window.resize(390, 860);
    QTRY_VERIFY(s.showingCards());
    // Applies the pending layout changes, so the minimum size hint describes the cards and not the
    // table layout just left.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    QVERIFY2(s.minimumSizeHint().width() <= 390, qPrintable(QString::number(s.minimumSizeHint().width())));
    QTRY_COMPARE(e.window.width(), 390);
    QTRY_COMPARE(s.width(), 390);
    // On a phone's card "Cotización" gives way, the number never.
    QListView *tarjetas = s.cardsView();
    auto *delegado = qobject_cast<ModuleDataMasterListDelegate *>(tarjetas->itemDelegate());
    QVERIFY(delegado);
    // At least one title has to be shortened at this width. Without that, the check that the
    // number survives would pass simply because each title fitted.
    bool algunaCortada = false;
    for (int r = 0; r < tarjetas->model()->rowCount(); ++r) {
        const QModelIndex i = tarjetas->model()->index(r, tarjetas->modelColumn());
        const QString titulo = delegado->shownTitle(tarjetas->visualRect(i), i);
        // Card rows follow the order of filtradas(), so row r must end with the number of quote r.
        QVERIFY2(titulo.endsWith(s.filtradas().at(r).codigoDisplay()), qPrintable(titulo));
        algunaCortada = algunaCortada || titulo != i.data().toString();
    }
    QVERIFY(algunaCortada);
}

// Without a registered company the list still loads, but nothing can be created or edited. A
// company id of 0 is enough to block it, even with a valid branch id.
void TstCotizacionesScreen::sinAltaFiscal()
{
    Entorno e;
    e.fake.on("GET", kEmpresaFisCora, FakeResponse::json(200, R"({"fiscora_company_id":0,"fiscora_branch_id":4})"));
    CotizacionesScreen &s = e.abrir(1280, false);
    QTRY_VERIFY(!s.loading());
    QTRY_COMPARE(e.pedidos("GET", kEmpresaFisCora), 1);
    QCOMPARE(s.filtradas().size(), 4);
    // The request was counted when it reached the service, which is before the screen has handled
    // the reply. This short wait lets it do so before the "not ready" checks, which would
    // otherwise hold too early.
    QTest::qWait(20);
    QVERIFY(!s.emision().lista());
    QVERIFY(!s.botonNueva()->isEnabled());
    // Quote 41 would open the editor in a ready set-up; here the call ends in the toast and
    // editores stays empty.
    s.abrirCotizacion(s.filtradas().at(0));
    QTRY_COMPARE(toast(), QStringLiteral("Completá el alta fiscal en Mi Empresa › Fiscal y registrá sucursales en "
                                         "Mi Empresa › Fiscal › Sucursales."));
    QVERIFY(e.editores.isEmpty());
}

// The state decides where a quote opens: 41, in force, goes to the editor, and 42, accepted, to
// the detail. The request count rises by one for a save and by one for a closed detail, and stays
// put when the editor is left without saving.
void TstCotizacionesScreen::abrirSegunEstado()
{
    Entorno e;
    CotizacionesScreen &s = e.abrir();
    const int cargas = e.pedidos("GET", kFacturacionCotizacionesPorConvertir);
    // Editable states open the editor; a save reloads.
    e.respuestaEditor = true;
    s.abrirCotizacion(s.filtradas().at(0));
    QCOMPARE(e.editores, (QList<std::optional<qint64>>{41}));
    QTRY_COMPARE(e.pedidos("GET", kFacturacionCotizacionesPorConvertir), cargas + 1);
    QTRY_VERIFY(!s.loading());
    e.respuestaEditor = std::nullopt;
    QTest::mouseClick(s.botonNueva(), Qt::LeftButton);
    QCOMPARE(e.editores.last(), std::nullopt);
    // Leaves time for an unwanted reload to be sent before the count is compared.
    QTest::qWait(20);
    QCOMPARE(e.pedidos("GET", kFacturacionCotizacionesPorConvertir), cargas + 1);
    // Other states open the detail; closing it reloads whatever happened.
    s.abrirCotizacion(s.filtradas().at(1));
    QCOMPARE(e.detalles, QList<qint64>{42});
    QTRY_COMPARE(e.pedidos("GET", kFacturacionCotizacionesPorConvertir), cargas + 2);
    // A row tap in the table opens it too.
    QTRY_VERIFY(!s.loading());
    const QRect r = s.table()->visualRect(s.listModel()->index(1, CotizacionesListModel::Numero));
    // visualRect gives viewport coordinates, so the click has to go to the viewport and not to the
    // table itself. Row 1 is quote 42.
    QTest::mouseClick(s.table()->viewport(), Qt::LeftButton, {}, r.center());
    QTRY_COMPARE(e.detalles.size(), 2);
}

// Follows the per-row busy marks through a preview and a share. A mark joins the quote id and the
// action, as in "41-pdf", so it identifies both the row and the button at work.
void TstCotizacionesScreen::pdfYCompartir()
{
    Entorno e;
    // A real one-page PDF, because the preview has to open it. The same bytes are compared with
    // the saved file later.
    const QByteArray pdf = pdfDrawn([](QPainter &p) { p.drawText(100, 100, QStringLiteral("COT-000041")); });
    e.fake.on("GET", cotizacionPdfPath(41), FakeResponse{200, pdf, {{"Content-Type", "application/pdf"}}});
    CotizacionesScreen &s = e.abrir();
    s.abrirPdfCotizacion(s.filtradas().at(0));
    // The mark is set before the call returns, stays while the preview is open, and goes only when
    // the preview closes.
    QCOMPARE(s.marcaPdf(), QStringLiteral("41-pdf"));
    QTRY_VERIFY(abierto<ModalPanelRoute>(QStringLiteral("comprobantePreviewRoute")));
    QCOMPARE(s.marcaPdf(), QStringLiteral("41-pdf"));
    abierto<ModalPanelRoute>(QStringLiteral("comprobantePreviewRoute"))->reject();
    QTRY_VERIFY(s.marcaPdf().isEmpty());

    // Share saves a copy where the user says.
    QTemporaryDir dir;
    QString propuesto;
    // Stands in for the system save dialog. It refers to dir and propuesto on this test's stack,
    // so it must not be used after the test; Entorno's destructor removes it.
    setSaveFilePathPickerForTests([&](QWidget *, QString, QString nombre, QStringList) -> QCoro::Task<std::optional<QString>> {
        propuesto = nombre;
        co_return dir.filePath(nombre);
    });
    QWidget *celda = s.celda(0, CotizacionesListModel::EnviarCompartir);
    QVERIFY(celda);
    s.compartirCotizacionPdf(s.filtradas().at(0));
    QCOMPARE(s.marcaEnvio(), QStringLiteral("41-compartir"));
    QTRY_VERIFY(s.marcaEnvio().isEmpty());
    QCOMPARE(propuesto, QStringLiteral("COT-000041.pdf"));
    QFile saved(dir.filePath(propuesto));
    QVERIFY(saved.open(QIODevice::ReadOnly));
    // The saved copy must be the service's bytes unchanged.
    QCOMPARE(saved.readAll(), pdf);
    QTRY_VERIFY(toast().startsWith(QStringLiteral("Archivo guardado: ")));
}

// Success is recognised from "estado":"exito" as well as from "success":true. The server's own
// text wins over the default one, a refusal shows its "error", and a "data" that is not an object
// gets its own message. Only the successful replies reload the list.
void TstCotizacionesScreen::enviar_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<QString>("texto");
    QTest::addColumn<bool>("recarga");
    QTest::newRow("exito without message") << QByteArray(R"({"ok":true,"data":{"estado":"exito"}})")
                                           << "Cotización enviada." << true;
    QTest::newRow("success with message") << QByteArray(R"({"ok":true,"data":{"success":true,"mensaje":"Listo"}})")
                                          << "Listo" << true;
    QTest::newRow("refused") << QByteArray(R"({"ok":true,"data":{"success":false,"error":"Ya enviada"}})")
                             << "Ya enviada" << false;
    QTest::newRow("not ok, no error") << QByteArray(R"({"ok":false})") << "No se pudo enviar la cotización." << false;
    QTest::newRow("data is a list") << QByteArray(R"({"ok":true,"data":[1,2]})") << "Respuesta inesperada del servidor."
                                    << false;
}

// Sends quote 41 three ways round: declined, not allowed, and confirmed with the reply of the
// current data row.
void TstCotizacionesScreen::enviar()
{
    QFETCH(QByteArray, reply);
    QFETCH(QString, texto);
    QFETCH(bool, recarga);
    Entorno e;
    const QString path = cotizacionEnviarPath(41);
    e.fake.on("POST", path, FakeResponse::json(200, reply));
    CotizacionesScreen &s = e.abrir();
    const int cargas = e.pedidos("GET", kFacturacionCotizacionesPorConvertir);
    // A "no" sends nothing.
    e.respuesta = false;
    s.enviarCotizacion(s.filtradas().at(0));
    QTRY_COMPARE(e.preguntas.size(), 1);
    QCOMPARE(e.preguntas.at(0).title, QStringLiteral("Enviar cotización"));
    QCOMPARE(e.preguntas.at(0).text, QStringLiteral("¿Marcar COT-000041 como enviada al cliente?"));
    QCOMPARE(e.preguntas.at(0).confirmLabel, QStringLiteral("Enviar"));
    // Gives a wrongly sent request time to arrive before the zero count is checked.
    QTest::qWait(20);
    QCOMPARE(e.pedidos("POST", path), 0);
    QVERIFY(s.marcaEnvio().isEmpty());
    // A quote that cannot be sent is never asked about.
    s.enviarCotizacion(s.filtradas().at(2));
    // Row 2 is quote 44, whose "puede_enviarse" is false. The question count stays at 1, so the
    // screen stopped before asking.
    QTest::qWait(20);
    QCOMPARE(e.preguntas.size(), 1);

    e.respuesta = true;
    s.enviarCotizacion(s.filtradas().at(0));
    QTRY_COMPARE(e.pedidos("POST", path), 1);
    // The body is an empty JSON object, not an empty body.
    QCOMPARE(e.fake.requestsTo("POST", path).at(0).body, QByteArray("{}"));
    QTRY_COMPARE(toast(), texto);
    QTRY_VERIFY(s.marcaEnvio().isEmpty());
    // The count is read once, right after the mark clears, so the reload must have been sent by
    // then.
    QCOMPARE(e.pedidos("GET", kFacturacionCotizacionesPorConvertir), cargas + (recarga ? 1 : 0));
}

// Accepting, rejecting and putting in force each post an empty object to a route of their own,
// while expiring is a PUT that names the new state in its body.
void TstCotizacionesScreen::cambiarEstado_data()
{
    QTest::addColumn<QString>("destino");
    QTest::addColumn<QByteArray>("metodo");
    QTest::addColumn<QString>("ruta");
    QTest::addColumn<QByteArray>("cuerpo");
    QTest::newRow("aceptada") << "aceptada" << QByteArray("POST") << "41/aceptar" << QByteArray("{}");
    QTest::newRow("rechazada") << "rechazada" << QByteArray("POST") << "41/rechazar" << QByteArray("{}");
    QTest::newRow("vigente posts to enviar") << "vigente" << QByteArray("POST") << "41/enviar" << QByteArray("{}");
    QTest::newRow("vencida is a PUT") << "vencida" << QByteArray("PUT") << "41/estado"
                                      << QByteArray(R"({"estado":"vencida"})");
}

void TstCotizacionesScreen::cambiarEstado()
{
    QFETCH(QString, destino);
    QFETCH(QByteArray, metodo);
    QFETCH(QString, ruta);
    QFETCH(QByteArray, cuerpo);
    Entorno e;
    const QString path = kFacturacionCotizaciones + QLatin1Char('/') + ruta;
    // The answer is held so that the busy state lasts until the test has seen it. For "aceptada"
    // the path ends in /41/aceptar.
    e.fake.on(metodo, path, FakeResponse::json(200, R"({"ok":true,"data":{"success":true}})").heldBack());
    CotizacionesScreen &s = e.abrir();
    const int cargas = e.pedidos("GET", kFacturacionCotizacionesPorConvertir);
    s.cambiarEstadoCotizacion(s.filtradas().at(0), destino);
    QTRY_COMPARE(e.pedidos(metodo, path), 1);
    QCOMPARE(e.preguntas.at(0).title, QStringLiteral("Cambiar estado"));
    QCOMPARE(e.preguntas.at(0).text,
             QStringLiteral("¿Marcar COT-000041 como ") + cotizacionEstadoEtiqueta(destino) + QStringLiteral("?"));
    QCOMPARE(e.preguntas.at(0).confirmLabel, QStringLiteral("Confirmar"));
    // The row shows its spinner while the call runs.
    QCOMPARE(s.marcaEstado(), std::optional<qint64>(41));
    // If the cell holds no such button the cast gives null, and the check below fails instead of
    // crashing.
    auto *boton = qobject_cast<CotizacionEstadoAccionButton *>(s.celda(0, CotizacionesListModel::CambiarEstado));
    QTRY_VERIFY(boton && boton->vista() == CotizacionFilaAccionBase::Vista::ocupada);
    QCOMPARE(e.fake.releaseHeld(), 1);
    QTRY_COMPARE(toast(), QStringLiteral("Estado actualizado."));
    // The row is free again once the change is done, and by then exactly one reload has been sent.
    QTRY_VERIFY(!s.marcaEstado());
    QCOMPARE(e.fake.requestsTo(metodo, path).at(0).body, cuerpo);
    QCOMPARE(e.pedidos("GET", kFacturacionCotizacionesPorConvertir), cargas + 1);
}

// Converts accepted quote 42 to an invoice through the real sheets. The detail is read three times
// in all, while the list waits until the detail closes.
void TstCotizacionesScreen::detalleConConversion()
{
    Entorno e;
    e.realDetalle = true;
    const QString detalle = cotizacionPath(42);
    const QByteArray convertible =
        R"({"ok":true,"data":{"success":true,"data":{"id":42,"numero_completo":"COT-000001-000042","estado":"aceptada",)"
        R"("fecha_emision":"2026-03-05","puede_convertirse":true,"moneda":"PEN","totales":{"mto_oper_gravadas":100,"mto_igv":18,"mto_imp_venta":118},)"
        R"("contacto":{"email":"ana@agro.pe"},"detalles":[{"descripcion":"Flete Lima - Ica"}],)"
        R"("cliente":{"numero_documento":"20600000002","razon_social":"Agro Norte EIRL"}}}})";
    // Derived from the first reply by text replacement, so the searched text must match it
    // exactly; a changed spacing or value there would silently leave the quote convertible.
    QByteArray convertida = convertible;
    convertida.replace(R"("puede_convertirse":true)", R"("puede_convertirse":false)");
    convertida.replace(R"("estado":"aceptada")", R"("estado":"convertida")");
    // Opened, read again just before the conversion is sent, then read after it.
    e.fake.on("GET", detalle, QList<FakeResponse>{FakeResponse::json(200, convertible), FakeResponse::json(200, convertible),
                                                  FakeResponse::json(200, convertida)});
    // The quote has no PDF, and the sheet still has to finish loading and offer the conversion.
    e.fake.on("GET", detalle + QStringLiteral("/download-pdf"), FakeResponse::json(404, R"({"detail":"Sin PDF"})"));
    e.fake.on("POST", detalle + QStringLiteral("/convertir"),
              FakeResponse::json(200, R"({"ok":true,"data":{"success":true,"message":"F001-9 creada"}})"));
    CotizacionesScreen &s = e.abrir();
    const int cargas = e.pedidos("GET", kFacturacionCotizacionesPorConvertir);
    s.abrirCotizacion(s.filtradas().at(1));
    CotizacionDetalleSheet *sheet = nullptr;
    // The assignment sits inside the polled condition, so sheet holds the widget from the attempt
    // that succeeded.
    QTRY_VERIFY((sheet = abierto<CotizacionDetalleSheet>()));
    // The row shows at once; the detail is read after the first frame.
    QCOMPARE(sheet->doc().codigoDisplay(), QStringLiteral("COT-000042"));
    QTRY_COMPARE(e.pedidos("GET", detalle), 1);
    QTRY_VERIFY(!sheet->cargando() && sheet->convertirButton());
    QCOMPARE(sheet->secciones(), (QStringList{"Cotización PDF", "Cliente", "Vigencia", "Detalle", "Totales", "Contacto"}));
    QTest::mouseClick(sheet->convertirButton(), Qt::LeftButton);
    QPushButton *factura = nullptr;
    // The convert sheet opens some time after the click. Until then the lambda gives null and is
    // run again.
    QTRY_VERIFY((factura = [] {
        QWidget *hoja = abierto<QWidget>(QStringLiteral("cotizacionConvertirSheet"));
        return hoja ? hoja->findChild<QPushButton *>(QStringLiteral("convertirFactura")) : nullptr;
    }()));
    QTest::mouseClick(factura, Qt::LeftButton);
    QTRY_COMPARE(e.pedidos("POST", detalle + QStringLiteral("/convertir")), 1);
    // The converted quote is read again and the conversion is no longer offered.
    QTRY_COMPARE(e.pedidos("GET", detalle), 3);
    // The button pointer becomes null once the new detail says the quote can no longer be
    // converted, so it is asked for afresh each time and not stored.
    QTRY_VERIFY(!sheet->cargando() && !sheet->convertirButton());
    QCOMPARE(sheet->doc().estado, QStringLiteral("convertida"));
    // The conversion alone does not reload the list; closing the sheet does, and only once.
    QCOMPARE(e.pedidos("GET", kFacturacionCotizacionesPorConvertir), cargas);
    QTest::mouseClick(sheet->cerrarButton(), Qt::LeftButton);
    QTRY_COMPARE(e.pedidos("GET", kFacturacionCotizacionesPorConvertir), cargas + 1);
}

void TstCotizacionesScreen::fotos_data()
{
    QTest::addColumn<bool>("dark");
    QTest::newRow("light") << false;
    QTest::newRow("dark") << true;
}

// Saves pictures of the screen's states in one theme. Each block has its own Entorno, so the
// replies and filters of one state do not leak into the next.
void TstCotizacionesScreen::fotos()
{
    QFETCH(bool, dark);
    // Set before the first Entorno, so the widgets are built under the theme being pictured.
    useTheme(dark);
    const QString tema = dark ? QStringLiteral("dark") : QStringLiteral("light");
    {
        Entorno e;
        CotizacionesScreen &s = e.abrir(1300);
        foto(&e.window, QStringLiteral("cotizaciones_tabla_") + tema);
        e.window.resize(420, 860);
        QTRY_VERIFY(s.showingCards());
        foto(&e.window, QStringLiteral("cotizaciones_tarjetas_") + tema);
        // 390 and 700 fall on the card side of the 900 limit, and 1280 on the table side.
        for (const int ancho : {390, 700, 1280}) {
            e.window.resize(ancho, 860);
            QTest::qWait(50);
            foto(&e.window, QStringLiteral("cotizaciones_%1_").arg(ancho) + tema);
        }
        e.window.resize(1300, 860);
        s.buscador()->setText(QStringLiteral("zzz"));
        foto(&e.window, QStringLiteral("cotizaciones_sin_resultados_") + tema);
        // The search has to be emptied first, so that the next picture shows the text for filters
        // without matches and not the one for a search. No base row is "rechazada".
        s.buscador()->clear();
        s.onEstadoKpiChanged(QStringLiteral("rechazada"));
        foto(&e.window, QStringLiteral("cotizaciones_sin_filtros_") + tema);
    }
    {
        Entorno e;
        // A successful reply with no rows, which is a different state from the search and filter
        // misses above and from the failure below.
        e.fake.on("GET", kFacturacionCotizacionesPorConvertir, FakeResponse::json(200, lista({})));
        e.abrir(1300);
        foto(&e.window, QStringLiteral("cotizaciones_vacia_") + tema);
    }
    {
        Entorno e;
        e.fake.on("GET", kFacturacionCotizacionesPorConvertir, FakeResponse::json(500, R"({"detail":"boom"})"));
        // Does not wait inside abrir; the error state is polled for directly.
        CotizacionesScreen &s = e.abrir(1300, false);
        QTRY_COMPARE(s.listState(), RecordListScreen::ListState::error);
        foto(&e.window, QStringLiteral("cotizaciones_error_") + tema);
    }
    {
        Entorno e;
        e.realDetalle = true;
        e.fake.on("GET", cotizacionPath(42),
                  FakeResponse::json(200, R"({"ok":true,"data":{"success":true,"data":{"id":42,"numero_completo":"COT-000001-000042",)"
                                          R"("estado":"aceptada","fecha_emision":"2026-03-05","dias_validez":15,"puede_convertirse":true,)"
                                          R"("totales":{"mto_oper_gravadas":100,"mto_igv":18,"mto_imp_venta":118},"notas":"Pago a 30 días",)"
                                          R"("contacto":{"nombre":"Ana","email":"ana@agro.pe"},"detalles":[{"descripcion":"Flete Lima - Ica"}],)"
                                          R"("cliente":{"numero_documento":"20600000002","razon_social":"Agro Norte EIRL","direccion":"Av. Perú 123"}}}})"));
        e.fake.on("GET", cotizacionPdfPath(42), FakeResponse::json(404, R"({"detail":"Sin PDF"})"));
        CotizacionesScreen &s = e.abrir(1300);
        s.abrirCotizacion(s.filtradas().at(1));
        CotizacionDetalleSheet *sheet = nullptr;
        QTRY_VERIFY((sheet = abierto<CotizacionDetalleSheet>()));
        QTRY_COMPARE(e.pedidos("GET", cotizacionPath(42)), 1);
        // The contact comes only with the detail reply and not with the list row, so its section
        // shows that the full quote has been drawn.
        QTRY_VERIFY(!sheet->cargando() && sheet->secciones().contains(QStringLiteral("Contacto")));
        QTest::qWait(300);
        foto(sheet->window(), QStringLiteral("cotizaciones_detalle_") + tema);
        QTest::mouseClick(sheet->cerrarButton(), Qt::LeftButton);
        // The sheet is gone from view before e is destroyed, so the screen is still there when its
        // detail ends.
        QTRY_VERIFY(!abierto<CotizacionDetalleSheet>());
    }
    useTheme(false);
}

KORVAN_UI_TEST_MAIN(TstCotizacionesScreen)

} // namespace tst_cotizaciones_screen

#include "tst_cotizaciones_screen.moc"
