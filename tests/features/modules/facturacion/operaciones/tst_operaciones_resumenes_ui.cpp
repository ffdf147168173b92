/*
 * Drives the summaries tab and the new-summary sheet through the real controller and repository,
 * with a fake service answering the HTTP requests. A fixture keeps the service's state in plain
 * lists that its handlers read at request time, so a test fills the lists, loads, builds the
 * widget, and may then change the lists and load again. Sends change that state too: a summary the
 * service took shows as dispatched on the next read. Checks look both at the widgets and at the
 * requests the service recorded, because the main rule under test is that nothing is sent or
 * created twice. The clock is pinned before the controller is used, so "today" and the month on
 * show stay fixed.
 */
#include "core/async/async.h"
#include "facturacion_test_support.h"
#include "core/time/clock.h"
#include "core/ui/mireth_feedback.h"
#include "features/modules/facturacion/base/api/facturacion_api.h"
#include "features/modules/facturacion/operaciones/controllers/operaciones_controller.h"
#include "features/modules/facturacion/operaciones/repositories/operaciones_repository.h"
#include "features/modules/facturacion/ui/operaciones/operaciones_nuevo_resumen_sheet.h"
#include "features/modules/facturacion/ui/operaciones/operaciones_resumenes_list_section.h"
#include "features/modules/facturacion/ui/operaciones/operaciones_resumenes_tab.h"
#include "features/modules/facturacion/ui/operaciones/operaciones_screen.h"
#include "features/modules/facturacion/ui/shared/facturacion_kpi_ui.h"
#include "features/modules/facturacion/ui/shared/facturacion_listado_ui.h"
#include "core/api/issue_once.h"
#include "fake_service.h"
#include "manual_timers.h"
#include "register_ui_test_support.h"
#include "routes/facturacion_routes.h"
#include "snapshot.h"
#include "task_runner.h"
#include "theme_test_support.h"
#include "ui_test_main.h"
#include "widgets/module_list_card.h"
#include "widgets/module_screen_parts.h"
#include "widgets/module_sheet_buttons.h"

#include <QCheckBox>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTableView>
#include <QPointer>
#include <QTest>
#include <QUrlQuery>

#include <memory>

namespace tst_operaciones_resumenes_ui {

using namespace test_routes;
using namespace test_support;
using namespace std::chrono_literals;

namespace {

// 2025-03-16 at noon in Lima.
const QDateTime kHoy(QDate(2025, 3, 16), QTime(17, 0), Qt::UTC);

// One summary as the service lists it. Summary 1 of 2025-03-10 gets the identifier RC-20250310-1.
QJsonObject resumenJson(qint64 id, const QString &fecha, const QString &estado, const QString &ticket = QString())
{
    // remove() edits its string in place, so it works on a copy and fecha_resumen keeps its
    // dashes.
    QJsonObject r{{QStringLiteral("id"), id},
                  {QStringLiteral("tipo"), QStringLiteral("envio")},
                  {QStringLiteral("identifier"), QStringLiteral("RC-%1-%2").arg(QString(fecha).remove(u'-')).arg(id)},
                  {QStringLiteral("fecha_resumen"), fecha},
                  {QStringLiteral("total_documentos"), 2},
                  {QStringLiteral("sunat_status"), estado}};
    // Without a ticket the key is left out altogether, not sent as an empty string.
    if (!ticket.isEmpty())
        r.insert(QStringLiteral("ticket"), ticket);
    // The object is plain data: the fixture's send handler later overwrites sunat_status and
    // ticket in the stored copy.
    return r;
}

// One issued document. Type "03" gets series B001 and any other type F001, and the id doubles as
// the number: 11 with "03" becomes B001-11, 14 with "01" becomes F001-14. The date goes in
// untouched, so a test can pass one with a time part.
QJsonObject documentoJson(qint64 id, const QString &tipo, const QString &fecha)
{
    return {{QStringLiteral("id"), id},
            {QStringLiteral("tipo_documento"), tipo},
            {QStringLiteral("serie"), tipo == QLatin1String("03") ? QStringLiteral("B001") : QStringLiteral("F001")},
            {QStringLiteral("correlativo"), QString::number(id)},
            {QStringLiteral("numero_completo"), (tipo == QLatin1String("03") ? QStringLiteral("B001-") : QStringLiteral("F001-"))
                                                    + QString::number(id)},
            {QStringLiteral("fecha_emision"), fecha},
            {QStringLiteral("sunat_status"), QStringLiteral("pendiente")},
            {QStringLiteral("totales"), QJsonObject{{QStringLiteral("total"), 35.4}}},
            {QStringLiteral("cliente"), QJsonObject{{QStringLiteral("num_doc"), QStringLiteral("44556677")},
                                                    {QStringLiteral("razon_social"), QStringLiteral("Ana Quispe")}}}};
}

// Wraps the rows in the object the list endpoints answer with. No rows gives an empty items array
// with status 200, which is an empty month and not an error.
FakeResponse lista(const QList<QJsonObject> &items)
{
    QJsonArray a;
    for (const QJsonObject &o : items)
        a.append(o);
    return FakeResponse::json(200, QJsonDocument(QJsonObject{{QStringLiteral("items"), a}}).toJson(QJsonDocument::Compact));
}

// Members are built in the order they are declared, and each layer takes the one before it:
// service, clients, repository, controller. Moving one of these lines up would hand over an object
// that is not built yet.
struct Fixture
{
    PageHostWindow ventana;
    ManualClock clock{kHoy};
    FakeService service;
    // The clients talk to the fake service's own base URL, and the token comes from a coroutine
    // that finishes at once.
    std::unique_ptr<facturacion_test::BillingClients> api = std::make_unique<facturacion_test::BillingClients>(
        service.baseUrl(), []() -> QCoro::Task<QString> { co_return QStringLiteral("tok"); },
        [] { return QStringLiteral("7"); });
    // Takes the fixture's default row ceiling. A test that needs another calls setTopeFilas()
    // before the first read.
    OperacionesRepository repository{api->operaciones, api->comprobantes, api->guias};
    OperacionesController controller{repository};

    // What the service holds: the month's summaries and the issued documents.
    QList<QJsonObject> resumenes;
    // Holds documents of any type and day. The handler filters by date only, so leaving out the
    // facturas is up to the code under test.
    QList<QJsonObject> documentos;
    // Per summary id, the answers its sends take in turn (the last repeats); none: 200.
    QHash<qint64, QList<FakeResponse>> envios;
    // A created summary the service stores before it answers.
    std::optional<QJsonObject> creadoAlCrear;
    // Must hold at least one answer, since the handler calls first() on it. With several, each
    // creation takes the next and the last one repeats.
    QList<FakeResponse> creaciones{FakeResponse::json(200, "{\"ok\":true,\"data\":{\"id\":90}}")};
    std::optional<FakeResponse> listaForzada;

    // The handlers capture this and read the lists when a request arrives, so changing a list
    // after construction is enough to change the next answer.
    Fixture()
    {
        // Comes before the controller is touched, so whatever asks for the current day gets
        // 2025-03-16.
        setAppClock(&clock);
        // The same month as the pinned clock and as the summaries the tests store.
        controller.setResumenesPeriodo(2025, 3);
        service.on("GET", kFacturacionResumenes, [this](const FakeRequest &) {
            if (listaForzada)
                return *listaForzada;
            return lista(resumenes);
        });
        // Plays the paged endpoint: it filters by the date range and then cuts out the page. It
        // ignores the sunat_status parameter, so a test that cares about that filter has to look
        // at the recorded query.
        service.on("GET", kFacturacionEmitidos, [this](const FakeRequest &r) {
            const QUrlQuery q(r.query);
            const int limit = q.queryItemValue(QStringLiteral("limit")).toInt();
            const int offset = q.queryItemValue(QStringLiteral("offset")).toInt();
            const QString desde = q.queryItemValue(QStringLiteral("fecha_desde"));
            const QString hasta = q.queryItemValue(QStringLiteral("fecha_hasta"));
            QList<QJsonObject> enRango;
            for (const QJsonObject &d : documentos) {
                const QString f = d.value(QStringLiteral("fecha_emision")).toString();
                // Dates are compared as text, which works for ISO dates. A time part makes the
                // text greater than the bare day: "2025-03-15T08:00:00" is inside a range that
                // ends on 2025-03-16 but outside one that ends on 2025-03-15.
                if (f >= desde && f <= hasta)
                    enRango << d;
            }
            // With 130 documents, offset 100 and limit 100 give the last 30. An offset past the
            // end gives an empty page, and a request without a limit reads as 0 and gets no rows.
            return lista(enRango.mid(offset, limit));
        });
        service.on("POST", kFacturacionResumenes, [this](const FakeRequest &) {
            if (creadoAlCrear)
                resumenes << *creadoAlCrear;
            // The last answer is never taken out of the list, so later creations still find one.
            return creaciones.size() > 1 ? creaciones.takeFirst() : creaciones.first();
        });
        // Send routes exist for ids 1 to 5 only. A test that sends a higher id has to widen this
        // range.
        for (qint64 id = 1; id <= 5; ++id) {
            service.on("POST", resumenEnviarPath(id), [this, id](const FakeRequest &) {
                // operator[] adds an empty list for an id no test has set up, and an empty list
                // means a plain 200 below.
                QList<FakeResponse> &cola = envios[id];
                // Two answers {500, 200} give 500 to the first send and 200 to the second and to
                // those after it.
                const FakeResponse r = cola.isEmpty() ? FakeResponse::json(200, "{\"ok\":true}")
                                       : cola.size() > 1 ? cola.takeFirst()
                                                         : cola.first();
                // A send the service took (answered or not) dispatches the summary.
                if (r.dropConnection || (r.status < 300 && !r.body.contains("false")))
                    for (QJsonObject &o : resumenes)
                        if (o.value(QStringLiteral("id")).toInteger() == id) {
                            // Changes the stored summary itself, so the next read of the month
                            // shows it as dispatched. A 500, or a 200 whose body contains the text
                            // false, never gets here and leaves it pending; a dropped connection
                            // does get here, which models a send that worked but whose answer was
                            // lost.
                            o.insert(QStringLiteral("sunat_status"), QStringLiteral("enviado"));
                            o.insert(QStringLiteral("ticket"), QStringLiteral("T-%1").arg(id));
                        }
                return r;
            });
        }
    }
    // The clock is a member of this fixture, so the global pointer to it is cleared before the
    // member goes away.
    ~Fixture() { setAppClock(nullptr); }

    // Counts the sends of one summary, the refused and unanswered ones included.
    int enviosA(qint64 id) const { return int(service.requestsTo("POST", resumenEnviarPath(id)).size()); }
    // Gives the ids in the order the service recorded their sends, so a test can check sequence
    // and repeats at once.
    QList<qint64> ordenEnvios() const
    {
        QList<qint64> out;
        // The id is the path segment before the last: a path ending in /2/enviar gives 2.
        for (const FakeRequest &r : service.requests())
            if (r.method == "POST" && r.path.endsWith(QStringLiteral("/enviar")))
                out << r.path.section(u'/', -2, -2).toLongLong();
        return out;
    }
    // Call it before TabFixture::crear(), since the checks that follow crear() expect the tab to
    // start from data already read.
    void cargar() { runTask(controller.refreshResumenes()); }
};

// Adds the tab on top of the service. Members of a derived struct are destroyed before those of
// its base, so the tab goes away while the controller it uses still exists.
struct TabFixture : Fixture
{
    // Owns the widget. The tab pointer below is the same object cast to its type and must not be
    // deleted on its own.
    std::unique_ptr<QWidget> host;
    OperacionesResumenesTab *tab = nullptr;
    // A log of what the tab asked to open, such as "detalle 1" or "nuevo 2025-03-15". A new
    // summary without a date is logged as "nuevo hoy".
    QStringList abiertos;

    // Fill the lists and call cargar() first. The width picks the layout: the default is wide
    // enough for the summaries table to be visible, while the snapshots go down to 390.
    void crear(int width = 1300)
    {
        // The tab as the operations screen's stack builds it.
        registrarOperacionesResumenesTab();
        // The factory has to know the tab before it can build it, hence the registration just
        // above. The cast and the check after it prove that index 2 really is this tab.
        host.reset(OperacionesTabFactory::build(2, controller, nullptr));
        tab = qobject_cast<OperacionesResumenesTab *>(host.get());
        QVERIFY(tab);
        // These openers stand in for the real sheets. They note the call and finish at once, which
        // the tab takes as the sheet having been closed, so what it does after closing runs too.
        OperacionesResumenesTabAperturas a;
        a.detalle = [this](QWidget *, OperacionResumen r) {
            abiertos << QStringLiteral("detalle ") + QString::number(r.id.value_or(0));
            return nada();
        };
        a.nuevoResumen = [this](QWidget *, std::optional<QString> fecha) {
            abiertos << QStringLiteral("nuevo ") + fecha.value_or(QStringLiteral("hoy"));
            return nada();
        };
        // Answers no date, as a month picker closed without a choice would.
        a.mes = [](QWidget *, QDate) { return ninguna(); };
        tab->setAperturasForTests(std::move(a));
        host->resize(width, 720);
        host->show();
        // Visibility checks and mouse clicks need a window that is really on screen.
        QVERIFY(QTest::qWaitForWindowExposed(host.get()));
    }
    // Coroutines that end straight away; they are static because they need nothing from the
    // fixture.
    static QCoro::Task<void> nada() { co_return; }
    static QCoro::Task<std::optional<QDate>> ninguna() { co_return std::nullopt; }

    // Looks in the controller's latest read, so after a reload the same id can come back with
    // another status. The result is a copy and does not follow later reads. An unknown id ends the
    // run, since there is no summary to return.
    OperacionResumen resumen(qint64 id) const
    {
        for (const OperacionResumen &r : controller.resumenes())
            if (r.id == id)
                return r;
        qFatal("sin resumen");
    }
    // Like resumen(), but over the pending boletas. The id of a factura is not found here, because
    // the controller keeps only boletas in this list.
    SunatDocumento boleta(qint64 id) const
    {
        for (const SunatDocumento &d : controller.boletasPendientesRc())
            if (d.id == id)
                return d;
        qFatal("sin boleta");
    }
};

} // namespace

// Each test builds its own fixture, so no service state passes from one to the next. The class has
// Q_OBJECT and lives in a .cpp file, which is why the .moc file is included at the end.
class TstOperacionesResumenesUi : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test runs this after each test and each data row. The factory's registrations outlive the
    // fixture, so they are dropped here and crear() registers the tab again.
    void cleanup() { OperacionesTabFactory::resetForTests(); }
    void vacioYVistaPropia();
    void marcasYFechasMezcladas();
    void enviosSeDetienenEnElFallo();
    void envioSinRespuestaNoSeRepite();
    void respuestaOkFalseNoEsExito();
    void nuevoResumenEnvioAutomatico_data();
    void nuevoResumenEnvioAutomatico();
    void nuevoResumenLeeTodasLasPaginas();
    void nuevoResumenCorte_data();
    void nuevoResumenCorte();
    void pestanaAvisosDeCorte_data();
    void pestanaAvisosDeCorte();
    void nuevoResumenDiaMientrasCarga();
    void nuevoResumenUnaVez_data();
    void nuevoResumenUnaVez();
    void nuevoResumenPreviewFallidaDeOtroDia();
    void snapshots();
};

// The tab chooses its page and its view from what was read: first an empty month, then one with
// summaries and no pending boletas.
void TstOperacionesResumenesUi::vacioYVistaPropia()
{
    TabFixture f;
    f.cargar();
    f.crear();
    // Nothing in the month and no pending boleta.
    QCOMPARE(f.tab->paginaActual(), f.tab->paginaVacia());
    // Having nothing pending is good news, so the banner is the positive kind.
    QVERIFY(f.tab->bannerVacio()->positivo());
    QCOMPARE(f.tab->bannerVacio()->tituloLabel()->text(), QStringLiteral("Todo al día"));
    QCOMPARE(f.tab->bannerVacio()->mensajeLabel()->text(), QStringLiteral("No hay boletas ni resúmenes RC pendientes."));
    QVERIFY(f.tab->fab()->isVisible());
    // Only the month bar goes away on the empty page; the round button and the KPI toolbar stay.
    QVERIFY(!f.tab->barraMes()->isVisible());
    QVERIFY(f.tab->kpiToolbar()->isVisible());

    // Three summaries and no boleta: the tab turns to the summaries by itself.
    f.resumenes = {resumenJson(1, QStringLiteral("2025-03-10"), QStringLiteral("aceptado")),
                   resumenJson(2, QStringLiteral("2025-03-11"), QStringLiteral("pendiente")),
                   resumenJson(3, QStringLiteral("2025-03-12"), QStringLiteral("rechazado"))};
    // The refresh goes through the tab and not through cargar(), because changing the view after a
    // read is the tab's own work.
    runTask(f.tab->refresh());
    QCOMPARE(f.tab->vista(), int(OperacionesResumenesTab::resumenesRc));
    QCOMPARE(f.tab->paginaActual(), f.tab->paginaDatos());
    QVERIFY(f.tab->barraMes()->isVisible());
    QCOMPARE(f.tab->seccion()->resumenesModel()->rowCount(), 3);
    // Only the pending one can be ticked.
    const QAbstractItemModel *m = f.tab->seccion()->resumenesModel();
    // Rows keep the order the service sent: row 0 is the accepted summary 1 and row 1 the pending
    // summary 2.
    QVERIFY(!(m->flags(m->index(0, 0)) & Qt::ItemIsEnabled));
    QVERIFY(m->flags(m->index(1, 0)) & Qt::ItemIsEnabled);
    // Calling the toggle directly goes round the disabled row, so this checks that the tab itself
    // refuses an accepted and a rejected summary.
    f.tab->toggleResumen(f.resumen(1));
    f.tab->toggleResumen(f.resumen(3));
    QVERIFY(f.tab->resumenesSeleccionados().isEmpty());

    // A tap on the chevron opens the detail.
    QTableView *tabla = f.tab->seccion()->seccionResumenes()->table();
    QVERIFY(tabla->isVisible());
    // The click lands in the middle of column 1 of row 0. That row cannot be ticked, yet its
    // detail still opens.
    QTest::mouseClick(tabla->viewport(), Qt::LeftButton, {}, tabla->visualRect(m->index(0, 1)).center());
    QCOMPARE(f.abiertos, QStringList{"detalle 1"});
}

// A summary covers a single day, so ticked boletas of two days must be refused and boletas of one
// day accepted, even when one date carries a time.
void TstOperacionesResumenesUi::marcasYFechasMezcladas()
{
    TabFixture f;
    f.documentos = {documentoJson(11, QStringLiteral("03"), QStringLiteral("2025-03-14")),
                    documentoJson(12, QStringLiteral("03"), QStringLiteral("2025-03-15")),
                    documentoJson(13, QStringLiteral("03"), QStringLiteral("2025-03-15T08:00:00")),
                    documentoJson(14, QStringLiteral("01"), QStringLiteral("2025-03-15"))};
    f.cargar();
    f.crear();
    // With pending boletas the tab starts on them and not on the summaries.
    QCOMPARE(f.tab->vista(), int(OperacionesResumenesTab::sinResumen));
    // The facturas the endpoint also sends are not boletas.
    QCOMPARE(f.tab->seccion()->boletasModel()->rowCount(), 3);
    // The round button and the selection bar take turns: it shows while nothing is ticked and goes
    // as soon as something is.
    QVERIFY(f.tab->fab()->isVisible());

    f.tab->toggleBoleta(f.boleta(11));
    f.tab->toggleBoleta(f.boleta(12));
    QVERIFY(f.tab->barraSeleccion()->isVisible());
    QVERIFY(!f.tab->fab()->isVisible());
    QCOMPARE(f.tab->textoSeleccion()->text(), QStringLiteral("2 boleta(s) seleccionada(s)"));
    // Boletas 11 and 12 are of the 14th and the 15th. The message names both days, and no sheet
    // opens.
    runTask(f.tab->crearRcDesdeSeleccion());
    QTRY_COMPARE_WITH_TIMEOUT(lastToast(), QStringLiteral("Seleccioná boletas de un solo día. Fechas mezcladas: 2025-03-14, 2025-03-15"), 5000);
    QVERIFY(f.abiertos.isEmpty());

    // The second toggle of 11 unticks it. That leaves 12, dated 2025-03-15, and 13, dated
    // 2025-03-15T08:00:00: one day once the time is cut off, so the sheet opens for 2025-03-15.
    f.tab->toggleBoleta(f.boleta(11));
    f.tab->toggleBoleta(f.boleta(13));
    // Counted before the click, so any higher number later can only come from the reload that
    // follows the sheet.
    const int lecturas = int(f.service.requestsTo("GET", kFacturacionResumenes).size());
    QTest::mouseClick(f.tab->botonCrearRc(), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(f.abiertos, QStringList{"nuevo 2025-03-15"}, 5000);
    // Closing the sheet empties the ticks and reloads.
    QTRY_VERIFY_WITH_TIMEOUT(f.tab->boletasSeleccionadas().isEmpty(), 5000);
    QTRY_VERIFY_WITH_TIMEOUT(f.service.requestsTo("GET", kFacturacionResumenes).size() > lecturas, 5000);
}

// Sends go one at a time, and the first failure stops the batch: with summary 2 failing, summary 3
// is not sent at all.
void TstOperacionesResumenesUi::enviosSeDetienenEnElFallo()
{
    TabFixture f;
    f.resumenes = {resumenJson(1, QStringLiteral("2025-03-10"), QStringLiteral("pendiente")),
                   resumenJson(2, QStringLiteral("2025-03-11"), QStringLiteral("pendiente")),
                   resumenJson(3, QStringLiteral("2025-03-12"), QStringLiteral("pendiente"))};
    // Holding the answer back keeps the batch under way long enough to look at the tab in that
    // state.
    f.envios[1] = {FakeResponse::json(200, "{\"ok\":true}").heldBack()};
    f.envios[2] = {FakeResponse::json(500, "{\"detail\":\"SUNAT no responde\"}"), FakeResponse::json(200, "{\"ok\":true}")};
    f.cargar();
    f.crear();
    // The ticks are set in the order 1, 2, 3, and the sends below are expected in that order.
    for (qint64 id : {1, 2, 3})
        f.tab->toggleResumen(f.resumen(id));
    QCOMPARE(f.tab->textoSeleccion()->text(), QStringLiteral("3 resumen(es) seleccionado(s)"));
    QTest::mouseClick(f.tab->botonEnviar(), Qt::LeftButton);
    // Off from the tap until the batch has answered.
    QTRY_COMPARE_WITH_TIMEOUT(f.service.heldCount(), 1, 5000);
    QVERIFY(f.tab->enviando());
    // A second tap during the batch must do nothing. If it started another one, extra ids would
    // show in the order checked below.
    QTest::mouseClick(f.tab->botonEnviar(), Qt::LeftButton);
    f.service.releaseHeld();
    QTRY_VERIFY_WITH_TIMEOUT(!f.tab->enviando(), 10000);
    // Summary 1 went through and 2 got the 500, so the batch ended there.
    QCOMPARE(f.ordenEnvios(), (QList<qint64>{1, 2}));
    QTRY_VERIFY_WITH_TIMEOUT(lastToast().contains(QStringLiteral("SUNAT no responde")), 5000);
    // After a failure the ticks stay, even that of summary 1, which was sent.
    QCOMPARE(f.tab->resumenesSeleccionados(), (QList<qint64>{1, 2, 3}));

    // The retry drops the summary the service has dispatched meanwhile.
    runTask(f.tab->enviarResumenesSeleccionados());
    // The first run sent 1 and 2, the retry 2 and 3. Summary 1 is still ticked but appears once,
    // because the service already lists it as dispatched.
    QCOMPARE(f.ordenEnvios(), (QList<qint64>{1, 2, 2, 3}));
    QCOMPARE(f.enviosA(1), 1);
    // The count is that of this run, 2 and not the 3 that were ticked.
    QTRY_COMPARE_WITH_TIMEOUT(lastToast(), QStringLiteral("2 resúmenes enviados a SUNAT."), 5000);
    QVERIFY(f.tab->resumenesSeleccionados().isEmpty());
}

// A lost answer does not mean a lost send, so the tab must read the month again before it sends
// anything more.
void TstOperacionesResumenesUi::envioSinRespuestaNoSeRepite()
{
    TabFixture f;
    f.resumenes = {resumenJson(1, QStringLiteral("2025-03-10"), QStringLiteral("pendiente")),
                   resumenJson(2, QStringLiteral("2025-03-11"), QStringLiteral("pendiente"))};
    // The service sends summary 1 and the answer is lost.
    f.envios[1] = {FakeResponse::drop()};
    f.cargar();
    f.crear();
    f.tab->toggleResumen(f.resumen(1));
    f.tab->toggleResumen(f.resumen(2));
    runTask(f.tab->enviarResumenesSeleccionados());
    // The batch stops at the lost answer, so summary 2 has not been tried yet.
    QCOMPARE(f.ordenEnvios(), QList<qint64>{1});
    QTRY_VERIFY_WITH_TIMEOUT(!lastToast().isEmpty(), 5000);
    // The month was read again: summary 1 shows as dispatched.
    QVERIFY(!f.resumen(1).puedeEnviar());
    // Both are still ticked, but summary 1 can no longer be sent, so this run sends only summary
    // 2.
    runTask(f.tab->enviarResumenesSeleccionados());
    QCOMPARE(f.ordenEnvios(), (QList<qint64>{1, 2}));
    // For a single summary the message is in the singular and has no number.
    QTRY_COMPARE_WITH_TIMEOUT(lastToast(), QStringLiteral("Resumen enviado a SUNAT."), 5000);
}

// An HTTP 200 whose body says no is a refusal: its error text reaches the user and the work stays
// open for another try.
void TstOperacionesResumenesUi::respuestaOkFalseNoEsExito()
{
    TabFixture f;
    f.resumenes = {resumenJson(1, QStringLiteral("2025-03-10"), QStringLiteral("pendiente"))};
    // The body contains false, so the fixture leaves the summary pending, as a service that
    // refused it would.
    f.envios[1] = {FakeResponse::json(200, "{\"ok\":false,\"error\":\"Resumen sin boletas válidas\"}")};
    f.cargar();
    f.crear();
    f.tab->toggleResumen(f.resumen(1));
    runTask(f.tab->enviarResumenesSeleccionados());
    QTRY_COMPARE_WITH_TIMEOUT(lastToast(), QStringLiteral("Resumen sin boletas válidas"), 5000);
    // The tick stays, so the same summary can be sent again without looking for it.
    QCOMPARE(f.tab->resumenesSeleccionados(), QList<qint64>{1});

    // The same for a creation.
    f.documentos = {documentoJson(11, QStringLiteral("03"), QStringLiteral("2025-03-16"))};
    // Here the refusal comes under the key estado and not ok; both must be read as a failure.
    f.creaciones = {FakeResponse::json(200, "{\"estado\":false,\"error\":\"Fecha fuera de plazo\"}")};
    // Without a date the sheet takes today, 2025-03-16, which is the day of boleta 11. With a
    // boleta on that day there is something to create.
    NuevoResumenRcSheet sheet(f.controller, std::nullopt);
    QSignalSpy creado(&sheet, &NuevoResumenRcSheet::creado);
    QTRY_VERIFY_WITH_TIMEOUT(!sheet.cargando(), 5000);
    // Wait for the preview first: while it loads, nothing can be created.
    runTask(sheet.crear());
    // The signal announces a created summary, so a refusal must not emit it.
    QCOMPARE(creado.count(), 0);
    QTRY_COMPARE_WITH_TIMEOUT(lastToast(), QStringLiteral("Fecha fuera de plazo"), 5000);
    QVERIFY(sheet.botonCrear()->isEnabled());
}

// Runs the same creation with the automatic send left off and switched on.
void TstOperacionesResumenesUi::nuevoResumenEnvioAutomatico_data()
{
    QTest::addColumn<bool>("enviar");
    QTest::newRow("off") << false;
    QTest::newRow("on") << true;
}

// Follows a summary from the date passed to the sheet to the exact body of the request, and then
// checks a day with nothing to summarise.
void TstOperacionesResumenesUi::nuevoResumenEnvioAutomatico()
{
    QFETCH(bool, enviar);
    Fixture f;
    f.documentos = {documentoJson(11, QStringLiteral("03"), QStringLiteral("2025-03-14")),
                    documentoJson(12, QStringLiteral("03"), QStringLiteral("2025-03-16"))};
    // The time part is dropped: 2025-03-14T10:22:00 selects the day 2025-03-14.
    NuevoResumenRcSheet sheet(f.controller, QStringLiteral("2025-03-14T10:22:00"));
    sheet.show();
    QCOMPARE(sheet.fecha(), QDate(2025, 3, 14));
    // The picker offers today and the 7 days before it.
    QCOMPARE(sheet.fechaMin(), QDate(2025, 3, 9));
    // Both limits come from the pinned clock: 16 minus 7 gives the 9th.
    QCOMPARE(sheet.fechaMax(), QDate(2025, 3, 16));
    QVERIFY(!sheet.enviarAutomatico());
    // The preview starts when the sheet is built and has not answered yet, so the button is off
    // even though the day has a boleta.
    QVERIFY(!sheet.botonCrear()->isEnabled());
    QTRY_VERIFY_WITH_TIMEOUT(!sheet.cargando(), 5000);
    // Boleta 12 is of the 16th. The sheet asks for its own day only, so just boleta 11 counts.
    QCOMPARE(sheet.boletas().size(), 1);
    QCOMPARE(sheet.botonCrear()->text(), QStringLiteral("Crear resumen (1 boleta(s))"));
    // The off row does not touch the switch, so it also proves that the sheet sends false by
    // default.
    if (enviar)
        QTest::mouseClick(sheet.interruptorEnvio(), Qt::LeftButton);
    QCOMPARE(sheet.enviarAutomatico(), enviar);
    QSignalSpy creado(&sheet, &NuevoResumenRcSheet::creado);
    QTest::mouseClick(sheet.botonCrear(), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(creado.count(), 1, 5000);
    const QList<FakeRequest> posts = f.service.requestsTo("POST", kFacturacionResumenes);
    QCOMPARE(posts.size(), 1);
    // The body is compared byte for byte, so the order of the keys counts too. A QJsonObject would
    // write them sorted, with enviar_automatico first.
    QCOMPARE(posts.first().body, enviar ? QByteArray("{\"fecha_resumen\":\"2025-03-14\",\"enviar_automatico\":true}")
                                        : QByteArray("{\"fecha_resumen\":\"2025-03-14\",\"enviar_automatico\":false}"));
    QTRY_COMPARE_WITH_TIMEOUT(lastToast(), QStringLiteral("Resumen creado."), 5000);

    // A day without pending boletas.
    NuevoResumenRcSheet vacia(f.controller, QStringLiteral("2025-03-10"));
    // Shown because a child of a window that was never shown reports itself as not visible,
    // whatever its own state.
    vacia.show();
    QTRY_VERIFY_WITH_TIMEOUT(!vacia.cargando(), 5000);
    QVERIFY(vacia.mensajeVacio()->isVisible());
    QCOMPARE(vacia.mensajeVacio()->text(), QStringLiteral("No hay boletas pendientes para 2025-03-10."));
    QCOMPARE(vacia.botonCrear()->text(), QStringLiteral("Crear resumen (0 boleta(s))"));
    QVERIFY(!vacia.botonCrear()->isEnabled());
}

// The preview has to go on past a page that holds no boletas. Judging the day by its first page
// would find nothing to summarise.
void TstOperacionesResumenesUi::nuevoResumenLeeTodasLasPaginas()
{
    Fixture f;
    // 130 documents of the day, the boletas after the first 100.
    for (int i = 1; i <= 100; ++i)
        f.documentos << documentoJson(i, QStringLiteral("01"), QStringLiteral("2025-03-15"));
    for (int i = 101; i <= 130; ++i)
        f.documentos << documentoJson(i, QStringLiteral("03"), QStringLiteral("2025-03-15"));
    NuevoResumenRcSheet sheet(f.controller, QStringLiteral("2025-03-15"));
    QTRY_VERIFY_WITH_TIMEOUT(!sheet.cargando(), 5000);
    // The 100 facturas are dropped after reading, and the 30 boletas, ids 101 to 130, remain.
    QCOMPARE(sheet.boletas().size(), 30);
    QVERIFY(sheet.botonCrear()->isEnabled());
    const QList<FakeRequest> pedidos = f.service.requestsTo("GET", kFacturacionEmitidos);
    // The first page comes back full with 100 rows, so another is asked for at offset 100. That
    // one holds 30 rows, which ends the reading.
    QCOMPARE(pedidos.size(), 2);
    QCOMPARE(QUrlQuery(pedidos.at(0).query).queryItemValue(QStringLiteral("offset")), QStringLiteral("0"));
    QCOMPARE(QUrlQuery(pedidos.at(1).query).queryItemValue(QStringLiteral("offset")), QStringLiteral("100"));
    QCOMPARE(QUrlQuery(pedidos.at(0).query).queryItemValue(QStringLiteral("limit")), QStringLiteral("100"));
    // The fake service does not filter by status, so the recorded query is the only proof that the
    // sheet asks for pending documents.
    QCOMPARE(QUrlQuery(pedidos.at(0).query).queryItemValue(QStringLiteral("sunat_status")), QStringLiteral("pendiente"));
    QCOMPARE(QUrlQuery(pedidos.at(0).query).queryItemValue(QStringLiteral("fecha_desde")), QStringLiteral("2025-03-15"));
}

// An empty notice means the list is expected whole, and the test chooses its checks by that.
void TstOperacionesResumenesUi::nuevoResumenCorte_data()
{
    QTest::addColumn<int>("tope");
    QTest::addColumn<int>("boletas");
    QTest::addColumn<QString>("aviso");
    // The first page of 100 rows already reaches the ceiling of 100, so the remaining 50 boletas
    // are not read and the notice gives the 100 that were.
    QTest::newRow("the ceiling stops the read")
        << 100 << 150 << "Se muestran los primeros 100 comprobantes pendientes que envió el servicio.";
    // The 150 boletas arrive as pages of 100 and 50, far below 5000, so there is nothing to warn
    // about.
    QTest::newRow("the day read to its end") << 5000 << 150 << "";
}

// A list cut short must say so, and still let the user create a summary.
void TstOperacionesResumenesUi::nuevoResumenCorte()
{
    QFETCH(int, tope);
    QFETCH(int, boletas);
    QFETCH(QString, aviso);
    Fixture f;
    // Set before the sheet is built, because building it starts the read.
    f.repository.setTopeFilas(tope);
    for (int i = 1; i <= boletas; ++i)
        f.documentos << documentoJson(i, QStringLiteral("03"), QStringLiteral("2025-03-15"));
    NuevoResumenRcSheet sheet(f.controller, QStringLiteral("2025-03-15"));
    sheet.resize(420, 640);
    sheet.show();
    QTRY_VERIFY_WITH_TIMEOUT(!sheet.cargando(), 5000);
    // A whole list has as many rows as were stored, a cut one as many as the ceiling allows.
    QCOMPARE(sheet.boletas().size(), aviso.isEmpty() ? boletas : tope);
    QCOMPARE(sheet.avisoCorte()->isVisible(), !aviso.isEmpty());
    QCOMPARE(sheet.avisoCorte()->text(), aviso);
    // What was read can still be summarised.
    QVERIFY(sheet.botonCrear()->isEnabled());
    // A preview card opens nothing: it ends in no chevron.
    const QModelIndex card = sheet.lista()->model()->index(0, OperacionesResumenesBoletasModel::Card);
    QVERIFY(card.data(ModuleDataMasterListDelegate::NoTrailingRole).toBool());
    // An invalid value means the card has no tick either: the preview is for reading only.
    QVERIFY(!card.data(ModuleDataMasterListDelegate::TrailingCheckRole).isValid());
    if (!aviso.isEmpty())
        saveSnapshotsInThemes(&sheet, QStringLiteral("operaciones_nuevo_resumen_corte"), {390, 700}, 640);
}

// The two lists are cut by different rules, so a row can cut one and leave the other whole. Each
// row also has the 230 boletas the test adds.
void TstOperacionesResumenesUi::pestanaAvisosDeCorte_data()
{
    QTest::addColumn<int>("tope");
    QTest::addColumn<int>("resumenes");
    QTest::addColumn<QString>("avisoBoletas");
    QTest::addColumn<QString>("avisoResumenes");
    // The tab reads boletas in pages of 200. One page already passes the ceiling of 100 and is
    // kept whole, so the notice says 200 and not 100.
    QTest::newRow("both lists stop at the ceiling")
        << 100 << 100 << "Se muestran los primeros 200 comprobantes pendientes que envió el servicio."
        << "Se muestran los primeros 100 resúmenes que envió el servicio.";
    // The 230 boletas come as 200 and 30 and stay under 250, so that list is whole. The 100
    // summaries are reported as cut even though the ceiling is higher.
    QTest::newRow("only the summaries")
        << 250 << 100 << "" << "Se muestran los primeros 100 resúmenes que envió el servicio.";
    // 40 summaries and 230 boletas both fit, so neither list shows a notice.
    QTest::newRow("whole lists") << 5000 << 40 << "" << "";
}

// Compares the controller's cut flags with the notices the tab shows for each of its two lists.
void TstOperacionesResumenesUi::pestanaAvisosDeCorte()
{
    QFETCH(int, tope);
    QFETCH(int, resumenes);
    QFETCH(QString, avisoBoletas);
    QFETCH(QString, avisoResumenes);
    TabFixture f;
    // Comes before cargar(), as the ceiling acts while the rows are being read.
    f.repository.setTopeFilas(tope);
    for (int i = 1; i <= resumenes; ++i)
        f.resumenes << resumenJson(i, QStringLiteral("2025-03-10"), QStringLiteral("aceptado"));
    // 230 boletas of the last days: more than one page of 200.
    for (int i = 1; i <= 230; ++i)
        f.documentos << documentoJson(1000 + i, QStringLiteral("03"), QStringLiteral("2025-03-14"));
    f.cargar();
    f.crear(1300);
    // The flags are checked apart from the labels, so a failure tells whether the reading or the
    // display is wrong.
    QCOMPARE(f.controller.boletasPendientesCortadas(), !avisoBoletas.isEmpty());
    QCOMPARE(f.controller.resumenesCortados(), !avisoResumenes.isEmpty());
    // Pending boletas exist, so the tab opens on their list and this notice can be visible.
    QLabel *boletas = f.tab->findChild<OperacionesResumenesListSection *>()->seccionBoletas()->avisoCorte();
    QCOMPARE(boletas->isVisible(), !avisoBoletas.isEmpty());
    QCOMPARE(boletas->text(), avisoBoletas);
    // The tab's boleta cards keep their tick.
    QVERIFY(!f.tab->findChild<OperacionesResumenesListSection *>()
                 ->boletasModel()
                 ->index(0, OperacionesResumenesBoletasModel::Card)
                 .data(ModuleDataMasterListDelegate::NoTrailingRole)
                 .toBool());
    // The file names do not carry the row, so only one row may write them.
    if (tope == 100)
        saveSnapshotsInThemes(f.host.get(), QStringLiteral("operaciones_resumenes_corte_boletas"), {390, 700, 1280}, 720);
    // The summaries' notice is checked after this change of view, since a label on a hidden page
    // is not visible even when it has something to say.
    f.tab->cambiarVista(OperacionesResumenesTab::resumenesRc);
    QLabel *lista = f.tab->findChild<OperacionesResumenesListSection *>()->seccionResumenes()->avisoCorte();
    QCOMPARE(lista->isVisible(), !avisoResumenes.isEmpty());
    QCOMPARE(lista->text(), avisoResumenes);
    if (tope == 100)
        saveSnapshotsInThemes(f.host.get(), QStringLiteral("operaciones_resumenes_corte_rc"), {390, 700, 1280}, 720);
}

// Changing the day starts a second read while the first is still under way. The sheet must show
// the day picked last, whichever answer comes last.
void TstOperacionesResumenesUi::nuevoResumenDiaMientrasCarga()
{
    Fixture f;
    f.documentos = {documentoJson(11, QStringLiteral("03"), QStringLiteral("2025-03-14")),
                    documentoJson(12, QStringLiteral("03"), QStringLiteral("2025-03-15")),
                    documentoJson(13, QStringLiteral("03"), QStringLiteral("2025-03-15"))};
    // Replaces the fixture's handler with two answers given by order of arrival, not by date: the
    // first request gets the held one with boleta 11, the second gets the two of the 15th at once.
    f.service.on("GET", kFacturacionEmitidos, QList<FakeResponse>{lista({f.documentos.at(0)}).heldBack(),
                                                      lista({f.documentos.at(1), f.documentos.at(2)})});
    NuevoResumenRcSheet sheet(f.controller, QStringLiteral("2025-03-14"));
    // The first request must have reached the service before the day changes; otherwise the new
    // day could take the held answer.
    QTRY_COMPARE_WITH_TIMEOUT(f.service.heldCount(), 1, 5000);
    sheet.elegirFecha(QDate(2025, 3, 15));
    QTRY_VERIFY_WITH_TIMEOUT(!sheet.cargando(), 5000);
    QCOMPARE(sheet.boletas().size(), 2);
    // Now the answer for the 14th arrives after the one for the 15th.
    f.service.releaseHeld();
    // The older day's answer arrives and changes nothing.
    QTRY_COMPARE_WITH_TIMEOUT(int(f.service.requestsTo("GET", kFacturacionEmitidos).size()), 2, 5000);
    // An ignored answer leaves no sign to wait for, so this gives it a moment to arrive and do its
    // damage if it could.
    QTest::qWait(50);
    QCOMPARE(sheet.boletas().size(), 2);
    QCOMPARE(sheet.fecha(), QDate(2025, 3, 15));

    // While a day loads, nothing can be created.
    f.service.on("GET", kFacturacionEmitidos, lista({f.documentos.at(0)}).heldBack());
    // Back to the 14th, with its answer held, so the sheet stays in the loading state while it is
    // checked.
    sheet.elegirFecha(QDate(2025, 3, 14));
    QTRY_COMPARE_WITH_TIMEOUT(f.service.heldCount(), 1, 5000);
    QVERIFY(sheet.cargando());
    // The two boletas of the 15th were on show just before. Leaving the button on would offer a
    // creation for a day whose boletas are not known.
    QVERIFY(!sheet.botonCrear()->isEnabled());
    f.service.releaseHeld();
    QTRY_VERIFY_WITH_TIMEOUT(!sheet.cargando(), 5000);
    QCOMPARE(sheet.boletas().size(), 1);
    QVERIFY(sheet.botonCrear()->isEnabled());
}

// Each row fixes how the service treats the creation, what the month shows afterwards, and the end
// and message the sheet must reach.
void TstOperacionesResumenesUi::nuevoResumenUnaVez_data()
{
    QTest::addColumn<FakeWriteScenario>("escenario");
    QTest::addColumn<int>("muestraDesde"); // the month shows this send's summary from this read on (1 is the snapshot; 0 never)
    QTest::addColumn<bool>("listaFalla");
    QTest::addColumn<int>("fin");
    QTest::addColumn<QString>("texto"); // the toast
    // One row for each way the service can answer. If it stored the summary, the sheet must end as
    // issued even when the answer was an error or got lost; if not, as refused.
    for (const FakeWriteScenario s : fake_write::all()) {
        const bool guarda = fake_write::stores(s);
        // The 2 makes the stored summary appear in the first read after the one taken before the
        // send.
        QTest::newRow(fake_write::name(s)) << s << 2 << false << int(guarda ? IssueEnd::issued : IssueEnd::refused)
                                           << (guarda ? QStringLiteral("Resumen creado.") : QStringLiteral("Fecha fuera de plazo"));
    }
    // Read 2 does not show the summary yet and read 3 does, so a single look after the failure is
    // not enough.
    QTest::newRow("504, the list lags one read")
        << FakeWriteScenario::gatewayTimeoutAfterCreate << 3 << false << int(IssueEnd::issued) << "Resumen creado.";
    // The summary never appears in the month although the list can be read, so the sheet ends by
    // offering another creation.
    QTest::newRow("dropped, never listed")
        << FakeWriteScenario::dropAfterCreate << 0 << false << int(IssueEnd::notIssued)
        << "El resumen no figura en los resúmenes RC del mes: podés crearlo otra vez.";
    // With the list failing too, nothing proves either outcome, so the sheet must not offer a new
    // creation.
    QTest::newRow("dropped, the look-up fails")
        << FakeWriteScenario::dropAfterCreate << 2 << true << int(IssueEnd::unknown)
        << "No pudimos comprobar si el resumen se registró. Buscalo en los resúmenes RC del mes antes de volver a crearlo.";
}

// The summary of 2025-03-15 sent once under every way the service may
// answer; an older summary of the day and a voiding one made elsewhere in
// between are never taken as this send's.
void TstOperacionesResumenesUi::nuevoResumenUnaVez()
{
    QFETCH(FakeWriteScenario, escenario);
    QFETCH(int, muestraDesde);
    QFETCH(bool, listaFalla);
    QFETCH(int, fin);
    QFETCH(QString, texto);
    Fixture f;
    // Timers run on the fixture's clock and move only when the test advances it, so waits between
    // reads take no real time.
    ManualTimers timers{f.clock};
    setAppTimers(&timers);
    // Declared after the timers, so it runs before they are destroyed and the global pointer never
    // outlives them.
    const auto sinTimers = qScopeGuard([] { setAppTimers(nullptr); });
    // The fixture's repository is built without this last argument, so the test makes its own
    // repository and controller over the same clients.
    OperacionesRepository corto(f.api->operaciones, f.api->comprobantes, f.api->guias, 1500ms);
    OperacionesController controller(corto);
    f.documentos = {documentoJson(11, QStringLiteral("03"), QStringLiteral("2025-03-15"))};
    // Shared between the two handlers below: the creation sets it, the list reads it. Handlers
    // stay in the service, which outlives the locals of this test, so they hold shared pointers
    // and not references.
    auto guardado = std::make_shared<bool>(false);
    // The callback runs when the scenario stores the summary, whatever answer the client then
    // gets. The stored summary has id 9.
    f.service.onCreate("POST", kFacturacionResumenes, escenario, "{\"ok\":true,\"data\":{\"id\":9,\"tipo\":\"envio\"}}",
                       QStringLiteral("Fecha fuera de plazo"), [guardado] { *guardado = true; });
    auto lecturas = std::make_shared<int>(0);
    // The list handler is set before the sheet exists, so it gets a holder that is filled later.
    // The QPointer turns null if the sheet goes away.
    auto vista = std::make_shared<QPointer<QWidget>>();
    f.service.on("GET", kFacturacionResumenes, [=](const FakeRequest &) {
        const int n = ++*lecturas;
        // This read takes place while the sheet is checking what became of the creation, so the
        // picture shows that state.
        if (listaFalla && n == 2 && *vista)
            saveSnapshotsInThemes(*vista, QStringLiteral("resumen_comprobando"), {390, 700, 1280}, 640);
        if (listaFalla && n >= 2)
            return FakeResponse::json(500, "{}");
        // Summary 4 is of the same day and is there from the first read, so only comparing with
        // that read tells it is not the new one.
        QList<QJsonObject> mes{resumenJson(4, QStringLiteral("2025-03-15"), QStringLiteral("rechazado"))};
        if (n >= 2) {
            // Summary 6 is new since the first read and of the same day. Only its type, anulacion,
            // sets it apart from the one sent.
            QJsonObject anulacion = resumenJson(6, QStringLiteral("2025-03-15"), QStringLiteral("pendiente"));
            anulacion.insert(QStringLiteral("tipo"), QStringLiteral("anulacion"));
            mes << anulacion;
        }
        // With muestraDesde at 3, read 2 gives summaries 4 and 6, and read 3 gives 4, 6 and 9. A
        // value of 0 keeps 9 out for good.
        if (*guardado && muestraDesde > 0 && n >= muestraDesde)
            mes << resumenJson(9, QStringLiteral("2025-03-15"), QStringLiteral("pendiente"));
        return lista(mes);
    });
    NuevoResumenRcSheet sheet(controller, QStringLiteral("2025-03-15"));
    *vista = &sheet;
    QSignalSpy creado(&sheet, &NuevoResumenRcSheet::creado);
    QTRY_VERIFY_WITH_TIMEOUT(!sheet.cargando(), 5000);
    // Moves both kinds of time: 5 ms of real time lets the requests through, and 250 ms of manual
    // time lets the timers fire. At most 400 turns make 100 seconds on the manual clock in about 2
    // real seconds.
    const auto hastaLibre = [&] {
        for (int i = 0; i < 400 && sheet.creando(); ++i) {
            QTest::qWait(5);
            timers.advance(250ms);
        }
        return QTest::qWaitFor([&] { return !sheet.creando(); }, 10000);
    };
    // Started without waiting, because the creation may depend on timers that only the loop above
    // advances.
    startDetached(sheet.crear(), QStringLiteral("[test]"));
    QVERIFY(hastaLibre());
    // Whatever went wrong, the sheet finds out by reading the month and not by sending the
    // creation again.
    QCOMPARE(f.service.requestsTo("POST", kFacturacionResumenes).size(), 1);
    QTRY_COMPARE_WITH_TIMEOUT(lastToast(), texto, 5000);
    // The signal comes once when the summary turns out to exist, even if the create request itself
    // failed.
    QCOMPARE(creado.count(), fin == int(IssueEnd::issued) ? 1 : 0);
    QCOMPARE(sheet.resultadoIncierto(), fin == int(IssueEnd::unknown));
    // A toast fades, so the two ends that ask the user to decide also keep their text in the
    // sheet.
    if (fin == int(IssueEnd::notIssued) || fin == int(IssueEnd::unknown))
        QCOMPARE(sheet.aviso()->text(), texto);
    // A new creation is allowed only when it is known that the first one left nothing in the
    // month.
    const bool reabre = fin == int(IssueEnd::refused) || fin == int(IssueEnd::notIssued);
    QCOMPARE(sheet.botonCrear()->text(), fin == int(IssueEnd::unknown) ? QStringLiteral("Comprobar de nuevo")
                                                                       : QStringLiteral("Crear resumen (1 boleta(s))"));
    // An issued summary needs no second press, so the rest is for the other ends.
    if (fin == int(IssueEnd::issued))
        return;
    // Several scenarios end as refused and would write the same files, so only one of them takes
    // the pictures.
    if (fin != int(IssueEnd::refused) || escenario == FakeWriteScenario::refusedOkFalse)
        saveSnapshotsInThemes(&sheet, QStringLiteral("resumen_%1").arg(fin == int(IssueEnd::unknown)     ? "sin_confirmar"
                                                                   : fin == int(IssueEnd::notIssued) ? "no_figura"
                                                                                                     : "rechazado"), {390, 700, 1280}, 640);
    // Pressed again: a new create only where the state is known.
    QTest::mouseClick(sheet.botonCrear(), Qt::LeftButton);
    // Waits again, since the second press runs a whole creation or a whole check.
    QVERIFY(hastaLibre());
    // After a refusal or a summary not listed the press creates again, which makes 2. In the
    // unknown state it only looks again, and the count stays at 1.
    QCOMPARE(f.service.requestsTo("POST", kFacturacionResumenes).size(), reabre ? 2 : 1);
}

// A failed preview of a newly picked day leaves nothing to create: not the
// previous day's boletas for the new day.
void TstOperacionesResumenesUi::nuevoResumenPreviewFallidaDeOtroDia()
{
    Fixture f;
    f.documentos = {documentoJson(11, QStringLiteral("03"), QStringLiteral("2025-03-14")),
                    documentoJson(12, QStringLiteral("03"), QStringLiteral("2025-03-14"))};
    NuevoResumenRcSheet sheet(f.controller, QStringLiteral("2025-03-14"));
    QTRY_VERIFY_WITH_TIMEOUT(!sheet.cargando(), 5000);
    // The 14th loads well with 2 boletas, so there is something stale that could be left behind.
    QVERIFY(sheet.botonCrear()->isEnabled());
    QCOMPARE(sheet.botonCrear()->text(), QStringLiteral("Crear resumen (2 boleta(s))"));
    // Replaces the route after the first preview, so only the read for the new day fails.
    f.service.on("GET", kFacturacionEmitidos, FakeResponse::json(500, "{\"detail\":\"Caído\"}"));
    sheet.elegirFecha(QDate(2025, 3, 15));
    QTRY_VERIFY_WITH_TIMEOUT(!sheet.cargando(), 5000);
    QVERIFY(sheet.error());
    QVERIFY(!sheet.botonCrear()->isEnabled());
    // The count falls from 2 to 0 together with the button: the old day's boletas are gone, not
    // just hidden.
    QCOMPARE(sheet.botonCrear()->text(), QStringLiteral("Crear resumen (0 boleta(s))"));
    // Calling it directly goes round the disabled button, so the method itself must refuse to
    // create without a preview.
    runTask(sheet.crear());
    QVERIFY(f.service.requestsTo("POST", kFacturacionResumenes).isEmpty());
    // The user gets a readable message, not the name of an internal error type.
    QVERIFY2(!sheet.error()->contains(QStringLiteral("Exception")), qPrintable(*sheet.error()));
}

// Pictures of both views of the tab at three widths, plus the sheet, in each theme: 2 x (3 x 2 +
// 1) = 14 files.
void TstOperacionesResumenesUi::snapshots()
{
    for (bool dark : {false, true}) {
        // Set before the widgets are built, so they are created under the theme they are pictured
        // in.
        useTheme(dark);
        const QString tema = dark ? QStringLiteral("dark") : QStringLiteral("light");
        for (int ancho : {1280, 700, 390}) {
            // A new fixture for each width, so ticks and the chosen view do not carry over to the
            // next picture.
            TabFixture f;
            f.resumenes = {resumenJson(1, QStringLiteral("2025-03-10"), QStringLiteral("aceptado")),
                           resumenJson(2, QStringLiteral("2025-03-11"), QStringLiteral("pendiente")),
                           resumenJson(3, QStringLiteral("2025-03-12"), QStringLiteral("rechazado"), QStringLiteral("T-3"))};
            // Index 2 is summary 3, the rejected one; the description gives it a reason to show.
            f.resumenes[2].insert(QStringLiteral("sunat_description"),
                                  QStringLiteral("El resumen contiene boletas con montos que no cuadran con el total"));
            f.documentos = {documentoJson(11, QStringLiteral("03"), QStringLiteral("2025-03-14")),
                            documentoJson(12, QStringLiteral("03"), QStringLiteral("2025-03-15"))};
            f.cargar();
            f.crear(ancho);
            f.tab->toggleBoleta(f.boleta(12));
            // Lets pending layout and paint events run before the picture is taken.
            QTest::qWait(30);
            saveSnapshot(f.host.get(), QStringLiteral("operaciones_resumenes_boletas_%1_%2").arg(ancho).arg(tema));
            f.tab->cambiarVista(OperacionesResumenesTab::resumenesRc);
            // Summary 2 is the only one that can be ticked, as it is the only pending one.
            f.tab->toggleResumen(f.resumen(2));
            QTest::qWait(30);
            saveSnapshot(f.host.get(), QStringLiteral("operaciones_resumenes_rc_%1_%2").arg(ancho).arg(tema));
        }
        Fixture f;
        f.documentos = {documentoJson(11, QStringLiteral("03"), QStringLiteral("2025-03-16")),
                        documentoJson(12, QStringLiteral("03"), QStringLiteral("2025-03-16"))};
        // No date means today, so both boletas are dated 2025-03-16 and the sheet is pictured with
        // rows.
        NuevoResumenRcSheet sheet(f.controller, std::nullopt);
        sheet.resize(420, 640);
        sheet.show();
        QTRY_VERIFY_WITH_TIMEOUT(!sheet.cargando(), 5000);
        saveSnapshot(&sheet, QStringLiteral("operaciones_nuevo_resumen_%1").arg(tema));
    }
    // The theme is not part of the fixture and cleanup() does not reset it, so it is put back to
    // light here.
    useTheme(false);
}

KORVAN_UI_TEST_MAIN(TstOperacionesResumenesUi)

} // namespace tst_operaciones_resumenes_ui

#include "tst_operaciones_resumenes_ui.moc"
