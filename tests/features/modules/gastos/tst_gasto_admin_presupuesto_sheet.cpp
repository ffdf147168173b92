/*
 * Drives the administrative budget sheet through its widgets against a fake HTTP service, with the
 * clock at 10 March 2026. A test registers answers, opens the sheet through SheetFixture, works
 * its chips, switches and buttons, and checks the widgets, the last toast and the recorded
 * requests. The sheet runs in a detached coroutine that ends when it closes and leaves the saved
 * year, or none, in the fixture. Answers for the first load must be registered before open(), and
 * later ones before the action that asks for them. Results arrive through the event loop, so
 * checks on them poll with the QTRY macros.
 */
#include "core/async/async.h"
#include "features/modules/economicos/controllers/economicos_controller.h"
#include "features/modules/economicos/repositories/economicos_repository.h"
#include "features/modules/gastos/api/gastos_eventuales_api.h"
#include "features/modules/gastos/ui/gasto_admin_presupuesto_sheet.h"
#include "register_ui_test_support.h"
#include "routes/economicos_routes.h"
#include "routes/gastos_routes.h"
#include "snapshot.h"
#include "task_runner.h"
#include "theme_test_support.h"
#include "ui_test_main.h"
#include "widgets/korvan_number_fields.h"
#include "widgets/module_sheet_buttons.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

namespace tst_gasto_admin_presupuesto_sheet {

using namespace test_routes;
using namespace std::chrono_literals;
using namespace test_support;

namespace {

// 21 and 22 under "Oficina", 23 without a group; 24 is switched off in the
// catalogue and 25 is an operating concept: neither is offered.
QByteArray catalogoAdmin()
{
    // 21 and 22 spell "recurrente" with different case and both must be offered. 22 has no
    // programmed amount, so switching it on leaves its field empty. The group of 23 is a single
    // space, which counts as no group.
    return listOf({"{\"id_economico\":21,\"transaccion\":\"Gasto\",\"frecuencia\":\"Recurrente\",\"ambito\":\"administrativo\","
                   "\"grupo\":\"Oficina\",\"generica\":\"Alquiler\",\"especifica\":\"Local\",\"monto_programado\":1500,\"es_activo\":true}",
                   "{\"id_economico\":22,\"transaccion\":\"Gasto\",\"frecuencia\":\"recurrente\",\"ambito\":\"administrativo\","
                   "\"grupo\":\"Oficina\",\"generica\":\"Servicios\",\"especifica\":\"Luz\",\"es_activo\":true}",
                   "{\"id_economico\":23,\"frecuencia\":\"recurrente\",\"ambito\":\"administrativo\",\"grupo\":\" \","
                   "\"generica\":\"Seguros\",\"monto_programado\":300,\"es_activo\":true}",
                   "{\"id_economico\":24,\"frecuencia\":\"recurrente\",\"ambito\":\"administrativo\",\"grupo\":\"Oficina\","
                   "\"generica\":\"Antiguo\",\"monto_programado\":10,\"es_activo\":false}",
                   "{\"id_economico\":25,\"frecuencia\":\"recurrente\",\"ambito\":\"operativo\",\"grupo\":\"Oficina\","
                   "\"generica\":\"Peajes\",\"monto_programado\":10,\"es_activo\":true}"});
}

// monto and meses are pasted in as raw JSON, so "1200" becomes a number and "[3,4,5]" an array.
// Text that is not valid JSON would spoil the whole answer.
QByteArray linea(qint64 idEconomico, const QByteArray &monto, const QByteArray &meses, int anio)
{
    return "{\"id_linea\":" + QByteArray::number(idEconomico * 10) + ",\"id_economico\":" + QByteArray::number(idEconomico)
        + ",\"monto\":" + monto + ",\"meses_vigentes\":" + meses + ",\"anio\":" + QByteArray::number(anio) + "}";
}

// The sheet over the fake service on 10 March 2026.
struct SheetFixture : RegisterServiceFixture
{
    SheetFixture()
        : RegisterServiceFixture(QDateTime(QDate(2026, 3, 10), QTime(15, 0), Qt::UTC))
        , economicos(std::make_unique<EconomicosApi>(service.baseUrl(), registerTestToken(), registerTestOrgId()))
        , controller(economicos)
    {
        // A token retry waits 5 ms here, which keeps a test that meets one short.
        GastosEventualesApi::Times t;
        t.tokenRetryWait = 5ms;
        api = std::make_unique<GastosEventualesApi>(service.baseUrl(), registerTestToken(), registerTestOrgId(), t);
        // The default catalogue. A test that needs another one registers it for the same route
        // before open().
        service.on("GET", kEconomicos, FakeResponse::json(200, catalogoAdmin()));
        pages.window.resize(1280, 900);
        pages.window.show();
    }

    // Opens the sheet and waits for the year's load and the catalogue when asked.
    void open(QList<GastoAdminPresupuestoLinea> iniciales, int anio, bool waitLoad = true)
    {
        // Detached because the coroutine finishes only when the sheet closes; the test has to go
        // on meanwhile to operate the sheet.
        startDetached(runSheet(this, std::move(iniciales), anio), QStringLiteral("[test]"));
        // The condition both assigns and tests: it is polled until the sheet exists below the
        // window, and sheet then holds it.
        QTRY_VERIFY(sheet = pages.window.findChild<GastoAdminPresupuestoSheet *>());
        // Waits for the year, the catalogue and the footer. Pass false when one of them will not
        // come, as with an answer held back or an empty catalogue, which has no footer.
        if (waitLoad)
            QTRY_VERIFY(!sheet->form().cargando() && !controller.loading() && sheet->footer());
    }

    // The parameters are taken by value so that they live in the coroutine's frame, and the
    // fixture comes in as a pointer that must stay valid until the sheet closes.
    static QCoro::Task<void> runSheet(SheetFixture *f, QList<GastoAdminPresupuestoLinea> iniciales, int anio)
    {
        QCoro::Task<std::optional<int>> t =
            abrirGastoAdminPresupuestoSheet(&f->pages.window, f->controller, *f->api, std::move(iniciales), anio);
        // result is written before closed, so a test that has waited for closed can read result.
        f->result = co_await std::move(t);
        f->closed = true;
    }

    QByteArray lastPut() const
    {
        const QList<FakeRequest> r = service.requestsTo("PUT", kPresupuestoAdmin);
        return r.isEmpty() ? QByteArray("<none>") : r.last().body;
    }

    void chooseYear(int anio)
    {
        // The box exists only while some concept is switched on, so this cannot be used on an
        // empty selection. The QVERIFY returns from the function on failure, which is why the
        // helper is void.
        QComboBox *box = sheet->anioBox();
        QVERIFY(box);
        // setCurrentIndex() does not emit activated(), which Qt keeps for the user's choice, so it
        // is emitted by hand. That also covers choosing the same year again, where the index does
        // not change at all.
        box->setCurrentIndex(box->findText(QString::number(anio)));
        emit box->activated(box->currentIndex());
    }

    // Members are destroyed in reverse order, so the window with the sheet inside it goes before
    // api, controller and economicos, which the sheet works with. Declaring pages above them would
    // turn that round.
    EconomicosRepository economicos;
    EconomicosController controller;
    std::unique_ptr<GastosEventualesApi> api;
    PageHostWindow pages;
    // A QPointer becomes null by itself when the sheet is deleted.
    QPointer<GastoAdminPresupuestoSheet> sheet;
    // Empty while the sheet is open and also after closing without a save; closed tells the two
    // apart.
    std::optional<int> result;
    bool closed = false;
};

// Builds a line as the caller of the sheet would pass it, with a whole amount and the year 2026,
// unlike linea(), which builds the service's JSON.
GastoAdminPresupuestoLinea lineaInicial(qint64 idEconomico, qint64 unidades, QList<int> meses)
{
    GastoAdminPresupuestoLinea l;
    l.idLinea = idEconomico * 10;
    l.idEconomico = idEconomico;
    l.monto = Decimal::fromInteger(unidades);
    l.meses = std::move(meses);
    l.anio = 2026;
    return l;
}

// Collects the months whose chips are enabled, in ascending order. The twelve chips of the concept
// must exist, as each pointer is used unchecked.
QList<int> editables(GastoAdminPresupuestoSheet *s, qint64 id)
{
    QList<int> out;
    for (int m = 1; m <= 12; ++m)
        if (s->mesChip(id, m)->isEnabled())
            out.append(m);
    return out;
}

} // namespace

// Each test builds its own fixture, with its own fake service and window, so answers and recorded
// requests do not carry over.
class TstGastoAdminPresupuestoSheet : public QObject
{
    Q_OBJECT
private slots:
    void loadEditAndSave();
    void monthsByYear_data();
    void monthsByYear();
    void failedYearChangeThenRetry();
    void latestLoadWins();
    void refusedInSuccess_data();
    void refusedInSuccess();
    void refusalsSendNothing();
    void oneClassifierNoDropDown();
    void snapshots();
};

// The year's answer replaces the opening lines; an amount typed with
// thousands reads as such; the body goes in the service's order.
void TstGastoAdminPresupuestoSheet::loadEditAndSave()
{
    SheetFixture f;
    f.service.on("GET", kPresupuestoAdmin, FakeResponse::json(200, listOf({linea(21, "1200", "[3,4,5]", 2026)})));
    // Both opening lines differ from the answer: 21 has another amount and other months, and 23 is
    // missing from it. Finding only 21 active later shows that the answer replaces the lines and
    // is not merged with them.
    f.open({lineaInicial(21, 1000, {1, 2}), lineaInicial(23, 50, {6})}, 2026);
    GastoAdminPresupuestoSheet *s = f.sheet;
    QCOMPARE(f.service.requestsTo("GET", kPresupuestoAdmin).size(), 1);
    QCOMPARE(f.service.requestsTo("GET", kPresupuestoAdmin).first().query, QStringLiteral("anio=2026"));
    // Two classifiers, "Oficina" first; the inactive and operating concepts are not offered.
    QVERIFY(s->grupoBox());
    QCOMPARE(s->grupoBox()->count(), 2);
    QCOMPARE(s->grupoBox()->itemText(1), QStringLiteral("— Sin clasificador"));
    // 23 is offered but belongs to the other classifier, so it has no switch while "Oficina" is
    // selected.
    QVERIFY(s->conceptoSwitch(21) && s->conceptoSwitch(22) && !s->conceptoSwitch(23) && !s->conceptoSwitch(24)
            && !s->conceptoSwitch(25));
    QVERIFY(s->conceptoSwitch(21)->isChecked() && !s->conceptoSwitch(22)->isChecked());
    // The amount's text 1200.00, grouped by the field's thousands formatter.
    QCOMPARE(s->montoField(21)->edit()->text(), QStringLiteral("1,200.00"));
    QCOMPARE(s->form().activos(), QList<qint64>{21});
    QVERIFY(s->anioBox());
    QCOMPARE(s->anioBox()->objectName(), QStringLiteral("anio_presupuesto_2026"));
    // The years run from the one before the clock's year to the one after it: 2025, 2026 and 2027.
    QCOMPARE(s->anioBox()->count(), 3);
    QCOMPARE(s->anioBox()->itemText(0), QStringLiteral("2025"));
    QVERIFY(s->mesChip(21, 3)->isChecked() && !s->mesChip(21, 6)->isChecked());
    // June is still open in March 2026, so the click adds it to 3, 4, 5, and the saved body
    // carries [3,4,5,6].
    s->mesChip(21, 6)->click();
    QVERIFY(s->mesChip(21, 6)->isChecked());

    // Switched on with no programmed amount: the save names it and sends nothing.
    s->conceptoSwitch(22)->click();
    QCOMPARE(s->montoField(22)->edit()->text(), QString());
    // Switching on selects all twelve months, even January and February, which can no longer be
    // changed by hand in March 2026.
    for (int m = 1; m <= 12; ++m)
        QVERIFY(s->mesChip(22, m)->isChecked());
    s->guardarButton()->click();
    QTRY_VERIFY(lastToast().endsWith(QStringLiteral("» no tiene monto mayor a 0 en el maestro de Económicos; ajústalo allí o edítalo aquí.")));
    // Only the two ends of the message are compared, so the way the concept's name is put together
    // is left open here.
    QVERIFY(lastToast().startsWith(QStringLiteral("«")));
    QCOMPARE(f.service.requestsTo("PUT", kPresupuestoAdmin).size(), 0);

    QLineEdit *edit = s->montoField(22)->edit();
    edit->setFocus();
    QTest::keyClicks(edit, "1250.5");
    QCOMPARE(edit->text(), QStringLiteral("1,250.5"));
    // The answer is held back so that the saving state lasts long enough to be seen; both buttons
    // must be disabled until it is released.
    f.service.on("PUT", kPresupuestoAdmin, FakeResponse::json(200, "{}").heldBack());
    s->guardarButton()->click();
    QTRY_VERIFY(s->guardando());
    QVERIFY(!s->guardarButton()->isEnabled() && !s->cancelarButton()->isEnabled());
    QTRY_COMPARE(f.service.requestsTo("PUT", kPresupuestoAdmin).size(), 1);
    f.service.releaseHeld();
    QTRY_VERIFY(f.closed);
    // The result is the year that was saved.
    QCOMPARE(f.result, std::optional<int>(2026));
    QTRY_COMPARE(lastToast(), QStringLiteral("Presupuesto 2026 actualizado (2 conceptos)."));
    // Items follow the order of the selection, 21 and then 22. Amounts go out as numbers without
    // padding zeros: 1200, and 1250.5 from the text "1,250.5".
    QCOMPARE(f.lastPut(), QByteArray("{\"anio\":2026,\"items\":[{\"id_economico\":21,\"monto\":1200,\"meses_vigentes\":[3,4,5,6]},"
                                     "{\"id_economico\":22,\"monto\":1250.5,\"meses_vigentes\":[1,2,3,4,5,6,7,8,9,10,11,12]}]}"));
}

void TstGastoAdminPresupuestoSheet::monthsByYear_data()
{
    QTest::addColumn<int>("anio");
    QTest::addColumn<QList<int>>("editable");
    QTest::newRow("2026 in March: from March on") << 2026 << QList<int>{3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    QTest::newRow("2027: every month") << 2027 << QList<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    QTest::newRow("2025: none") << 2025 << QList<int>{};
}

// A chip that may not change keeps its selection and does not react.
void TstGastoAdminPresupuestoSheet::monthsByYear()
{
    QFETCH(int, anio);
    QFETCH(QList<int>, editable);
    SheetFixture f;
    // Every month is selected from the start, so a click that takes effect always shows as a chip
    // going off.
    f.service.on("GET", kPresupuestoAdmin, FakeResponse::json(200, listOf({linea(21, "900", "[1,2,3,4,5,6,7,8,9,10,11,12]", anio)})));
    f.open({}, anio);
    GastoAdminPresupuestoSheet *s = f.sheet;
    QCOMPARE(editables(s, 21), editable);
    // January and December cover both sides: in 2026 January stays checked and December goes off,
    // in 2027 both go off, and in 2025 neither does. Taking months out does not switch the concept
    // off.
    for (int m : {1, 12}) {
        QTest::mouseClick(s->mesChip(21, m), Qt::LeftButton);
        QCOMPARE(s->form().activos(), QList<qint64>{21});
        QCOMPARE(s->mesChip(21, m)->isChecked(), !editable.contains(m));
    }
}

// A year that failed to load is never saved over; choosing it again retries.
void TstGastoAdminPresupuestoSheet::failedYearChangeThenRetry()
{
    SheetFixture f;
    f.service.on("GET", kPresupuestoAdmin, FakeResponse::json(200, listOf({linea(21, "1200", "[3]", 2026)})));
    f.open({}, 2026);
    GastoAdminPresupuestoSheet *s = f.sheet;
    QVERIFY(s->guardarButton()->isEnabled());
    // Registering the route again replaces its answer for the requests that follow.
    f.service.on("GET", kPresupuestoAdmin, FakeResponse::json(500, "{\"detail\":\"caído\"}"));
    f.chooseYear(2027);
    QTRY_VERIFY(!s->form().cargando() && s->footer());
    QTRY_VERIFY(lastToast().contains(QStringLiteral("Listar presupuesto gastos administrativos")));
    QVERIFY(!lastToast().startsWith(QStringLiteral("Exception: ")));
    QCOMPARE(s->form().anio(), 2027);
    // The selection stays on screen, but the year cannot be saved.
    QCOMPARE(s->form().activos(), QList<qint64>{21});
    QVERIFY(!s->guardarButton()->isEnabled());
    // click() does nothing on a disabled button, so no PUT may be recorded.
    s->guardarButton()->click();
    QCOMPARE(f.service.requestsTo("PUT", kPresupuestoAdmin).size(), 0);

    f.service.on("GET", kPresupuestoAdmin, FakeResponse::json(200, listOf({})));
    f.chooseYear(2027);
    // Three loads in total: the opening one, the failed one and the retry. Choosing the year that
    // is already shown must therefore send a request.
    QTRY_COMPARE(f.service.requestsTo("GET", kPresupuestoAdmin).size(), 3);
    QTRY_VERIFY(!s->form().cargando() && s->form().anioCargado());
    QCOMPARE(f.service.requestsTo("GET", kPresupuestoAdmin).last().query, QStringLiteral("anio=2027"));
    // The empty year leaves nothing switched in, so no row carries the year.
    QVERIFY(!s->anioBox());
    f.service.on("PUT", kPresupuestoAdmin, FakeResponse::json(200, "{}"));
    QTRY_VERIFY(s->guardarButton()->isEnabled());
    s->guardarButton()->click();
    QTRY_VERIFY(f.closed);
    QCOMPARE(f.result, std::optional<int>(2027));
    // An empty plan is a valid save: it is sent with an empty item list and has its own toast.
    QCOMPARE(f.lastPut(), QByteArray("{\"anio\":2027,\"items\":[]}"));
    QTRY_COMPARE(lastToast(), QStringLiteral("Presupuesto 2027 vacío guardado."));
}

void TstGastoAdminPresupuestoSheet::refusedInSuccess_data()
{
    QTest::addColumn<FakeResponse>("respuesta");
    QTest::addColumn<QString>("toast"); // empty: a lost answer, worded without the failure's text
    // The service can refuse inside a 200 in two shapes, ok with error and exito with mensaje; in
    // both, its own text is what the user sees.
    QTest::newRow("200 ok false") << FakeResponse::json(200, R"({"ok":false,"error":"Año cerrado"})") << "Año cerrado";
    QTest::newRow("200 exito false") << FakeResponse::json(200, R"({"exito":false,"mensaje":"Sin permiso"})")
                                     << "Sin permiso";
    QTest::newRow("504") << fake_write::answer(FakeWriteScenario::gatewayTimeoutAfterCreate, {}, {}) << QString();
}

// A 200 that refuses the budget is no "Presupuesto … actualizado": the sheet stays open.
void TstGastoAdminPresupuestoSheet::refusedInSuccess()
{
    QFETCH(FakeResponse, respuesta);
    QFETCH(QString, toast);
    SheetFixture f;
    f.service.on("GET", kPresupuestoAdmin, FakeResponse::json(200, listOf({linea(21, "1200", "[3]", 2026)})));
    f.open({}, 2026);
    GastoAdminPresupuestoSheet *s = f.sheet;
    QTRY_VERIFY(s->guardarButton()->isEnabled());
    f.service.on("PUT", kPresupuestoAdmin, respuesta);
    s->guardarButton()->click();
    QTRY_VERIFY(!lastToast().isEmpty());
    if (!toast.isEmpty()) {
        QCOMPARE(lastToast(), toast);
    } else {
        // With the answer lost, the toast may neither claim success nor show raw pieces of the
        // failure, such as the status code or the HTML body.
        QVERIFY(!lastToast().startsWith(QStringLiteral("Presupuesto")));
        for (const char *raw : {"504", "Gateway", "<html", "Exception"})
            QVERIFY2(!lastToast().contains(QLatin1String(raw)), qPrintable(lastToast()));
    }
    // The button comes back, so the user can try again from the same sheet.
    QTRY_VERIFY(s->guardarButton()->isEnabled());
    QVERIFY(!f.closed);
    // Exactly one PUT: the sheet does not repeat a save by itself, not even after the 504.
    QCOMPARE(f.service.requestsTo("PUT", kPresupuestoAdmin).size(), 1);
}

// An older load answering last changes nothing.
void TstGastoAdminPresupuestoSheet::latestLoadWins()
{
    SheetFixture f;
    // The answers are handed out in request order: the 2026 load gets the held one with concept
    // 22, and the 2027 load gets concept 21 at once.
    f.service.on("GET", kPresupuestoAdmin, QList<FakeResponse>{
        FakeResponse::json(200, listOf({linea(22, "70", "[1]", 2026)})).heldBack(),
        FakeResponse::json(200, listOf({linea(21, "800", "[5]", 2027)}))});
    // Does not wait for the load, which cannot finish while its answer is held.
    f.open({}, 2026, false);
    // The first request must have reached the service before the year changes; otherwise the 2027
    // load could take the held answer.
    QTRY_COMPARE(f.service.heldCount(), 1);
    // Called directly, because nothing is switched on yet and so there is no year box to use.
    f.sheet->cambiarAnio(2027);
    QTRY_VERIFY(f.sheet->form().anioCargado());
    QCOMPARE(f.sheet->form().activos(), QList<qint64>{21});
    f.service.releaseHeld();
    QTRY_COMPARE(f.service.heldCount(), 0);
    // Nothing visible happens when a late answer is ignored, so there is no condition to poll. A
    // few rounds of the event loop give it the chance to arrive before the checks.
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
    QCOMPARE(f.sheet->form().anio(), 2027);
    QCOMPARE(f.sheet->form().activos(), QList<qint64>{21});
    QVERIFY(f.sheet->conceptoSwitch(21)->isChecked());
}

// A concept without months stops the save; so does a service refusal, which keeps the edits.
void TstGastoAdminPresupuestoSheet::refusalsSendNothing()
{
    SheetFixture f;
    // In 2027 every month is open, so April, the only one selected, can be taken out.
    f.service.on("GET", kPresupuestoAdmin, FakeResponse::json(200, listOf({linea(21, "500", "[4]", 2027)})));
    f.open({}, 2027);
    GastoAdminPresupuestoSheet *s = f.sheet;
    // isVisibleTo() asks whether the label would show inside the sheet, whatever the state of the
    // window around it.
    QVERIFY(s->sinMesLabel(21) && !s->sinMesLabel(21)->isVisibleTo(s));
    s->mesChip(21, 4)->click();
    QVERIFY(s->sinMesLabel(21)->isVisibleTo(s));
    QCOMPARE(s->sinMesLabel(21)->text(), QStringLiteral("Elige al menos un mes."));
    s->guardarButton()->click();
    QTRY_VERIFY(lastToast().startsWith(QStringLiteral("Selecciona al menos un mes vigente para «")));
    QCOMPARE(f.service.requestsTo("PUT", kPresupuestoAdmin).size(), 0);

    // July makes the plan valid again, so this save passes the form's own check and the refusal
    // comes from the service.
    s->mesChip(21, 7)->click();
    f.service.on("PUT", kPresupuestoAdmin, FakeResponse::json(422, "{\"detail\":\"Año cerrado\"}"));
    s->guardarButton()->click();
    QTRY_COMPARE(f.service.requestsTo("PUT", kPresupuestoAdmin).size(), 1);
    QTRY_VERIFY(!s->guardando());
    QTRY_VERIFY(lastToast().contains(QStringLiteral("Año cerrado")));
    QVERIFY(!f.closed);
    // July on and April off are the user's edits; a refused save must not reload or reset them.
    QVERIFY(s->mesChip(21, 7)->isChecked() && !s->mesChip(21, 4)->isChecked());
    QVERIFY(s->guardarButton()->isEnabled());
    // Closing without saving gives no year.
    s->cancelarButton()->click();
    QTRY_VERIFY(f.closed);
    // result starts empty too, so this check means something only after closed has been seen.
    QCOMPARE(f.result, std::nullopt);
}

// One classifier: no "Grupo" drop-down; an empty catalogue shows its text and no footer.
void TstGastoAdminPresupuestoSheet::oneClassifierNoDropDown()
{
    SheetFixture f;
    f.service.on("GET", kPresupuestoAdmin, FakeResponse::json(200, listOf({})));
    // Replaces the fixture's catalogue with a single concept. It has to happen before open(),
    // which is when the catalogue is asked for.
    f.service.on("GET", kEconomicos,
                 FakeResponse::json(200, listOf({"{\"id_economico\":21,\"frecuencia\":\"recurrente\",\"ambito\":\"administrativo\","
                                                 "\"grupo\":\"Oficina\",\"generica\":\"Alquiler\",\"es_activo\":true}"})));
    f.open({}, 2026);
    QVERIFY(!f.sheet->grupoBox());
    QVERIFY(f.sheet->conceptoSwitch(21));
    QVERIFY(!f.sheet->anioBox());
    f.sheet->cerrarButton()->click();
    QTRY_VERIFY(f.closed);

    SheetFixture g;
    g.service.on("GET", kPresupuestoAdmin, FakeResponse::json(200, listOf({})));
    g.service.on("GET", kEconomicos, FakeResponse::json(200, listOf({})));
    // With no concepts the footer does not appear, so waiting inside open() would time out; the
    // empty text is polled instead.
    g.open({}, 2026, false);
    QTRY_VERIFY(g.sheet->vacioLabel());
    QVERIFY(!g.sheet->footer());
}

void TstGastoAdminPresupuestoSheet::snapshots()
{
    // Skipped before the theme is touched, so an ordinary run leaves it as it was.
    if (qEnvironmentVariableIsEmpty("KORVAN_SNAPSHOT_DIR"))
        QSKIP("snapshots only when KORVAN_SNAPSHOT_DIR is set");
    for (const bool dark : {false, true}) {
        // The theme is set before the fixture builds the window. Two themes and two widths give
        // four pictures, the first named gasto_admin_presupuesto_480_light.
        useTheme(dark);
        for (const int width : {480, 1280}) {
            SheetFixture f;
            f.pages.window.resize(width, 900);
            // The answer holds a complete line next to one with amount 0 and no months.
            f.service.on("GET", kPresupuestoAdmin,
                         FakeResponse::json(200, listOf({linea(21, "1200", "[3,4,5,6]", 2026), linea(22, "0", "[]", 2026)})));
            f.open({}, 2026);
            // Runs the event loop for 50 ms so that pending layout and painting can finish before
            // the picture is taken.
            QTest::qWait(50);
            saveSnapshot(f.sheet->window(), QStringLiteral("gasto_admin_presupuesto_%1_%2").arg(width).arg(dark ? "dark" : "light"));
        }
    }
    // The theme outlives the fixtures, so the light one is put back for whatever runs next.
    useTheme(false);
}

KORVAN_UI_TEST_MAIN(TstGastoAdminPresupuestoSheet)

} // namespace tst_gasto_admin_presupuesto_sheet

#include "tst_gasto_admin_presupuesto_sheet.moc"
