/*
 * Drives the eventual-expense sheet through its widgets over a fake HTTP service, and checks what
 * it shows, which requests it sends and how it closes. SheetFixture answers the catalogue, the
 * units and an empty month, opens the sheet in a detached coroutine and notes its end in closed,
 * result and mutados, which the tests poll. A test installs the answers to a save before the click
 * that triggers it. Where the create gets no answer, the test first waits until the POST has
 * arrived and then steps the manual clock through the look-up. The snapshot test runs only when
 * its environment variable is set.
 */
#include "core/async/async.h"
#include "features/modules/economicos/controllers/economicos_controller.h"
#include "features/modules/economicos/repositories/economicos_repository.h"
#include "features/modules/ejecutoras/controllers/ejecutoras_controller.h"
#include "features/modules/ejecutoras/repositories/ejecutoras_repository.h"
#include "features/modules/gastos/ui/gasto_eventual_sheet.h"
#include "manual_timers.h"
#include "register_ui_test_support.h"
#include "routes/economicos_routes.h"
#include "routes/ejecutoras_routes.h"
#include "routes/gastos_routes.h"
#include "services/session/permissions_notifier.h"
#include "task_runner.h"
#include "ui_test_main.h"
#include "widgets/anchored_option_list.h"
#include "widgets/finanzas_sheet_views.h"
#include "widgets/korvan_number_fields.h"
#include "widgets/module_sheet_buttons.h"

#include <QComboBox>
#include <QJsonDocument>
#include <QLabel>
#include <QPointer>
#include <QLineEdit>
#include <QListView>
#include <QPlainTextEdit>
#include <QTest>

namespace tst_gasto_eventual_sheet {

using namespace test_routes;
using namespace std::chrono_literals;
using namespace test_support;

namespace {

// "Peajes" exists in group B (concept 1) and group A (concept 2), so choosing it must ask for a
// group. "Hotel" and "Útiles" lead to one concept each and settle at once.
QByteArray catalogoSheet()
{
    return listOf({"{\"id_economico\":3,\"frecuencia\":\"eventual\",\"generica\":\"Viajes\",\"especifica\":\"Hotel\",\"grupo\":\"A\"}",
                   "{\"id_economico\":1,\"frecuencia\":\"eventual\",\"generica\":\"Viajes\",\"especifica\":\"Peajes\",\"grupo\":\"B\"}",
                   "{\"id_economico\":2,\"frecuencia\":\"eventual\",\"generica\":\"Viajes\",\"especifica\":\"Peajes\",\"grupo\":\"A\"}",
                   "{\"id_economico\":5,\"frecuencia\":\"eventual\",\"ambito\":\"administrativo\",\"generica\":\"Oficina\",\"especifica\":\"Útiles\"}"});
}

// The login's objects over the fake service, and the sheet opened over a window.
struct SheetFixture
{
    // The create's time-out is long enough for a loaded machine; the tests
    // whose create never answers pass a short one to run into it.
    explicit SheetFixture(std::chrono::milliseconds writes = 30s)
        : economicos(std::make_unique<EconomicosApi>(service.baseUrl(), registerTestToken(), registerTestOrgId()))
        , ejecutoras(std::make_unique<EjecutorasApi>(service.baseUrl(), registerTestToken(), registerTestOrgId()))
        , economicosController(economicos)
        , ejecutorasController(ejecutoras)
        , permisos(QStringLiteral("http://127.0.0.1:9"))
    {
        // Fixes "today" for the sheet: the bodies of new expenses are expected to carry
        // 2024-05-20. It has to be set before a sheet is opened.
        time.clock.set(QDateTime(QDate(2024, 5, 20), QTime(15, 0), Qt::UTC));
        GastosEventualesApi::Times t;
        t.tokenRetryWait = 5ms;
        t.writes = writes;
        api = std::make_unique<GastosEventualesApi>(service.baseUrl(), registerTestToken(), registerTestOrgId(), t);
        service.on("GET", kEconomicos, FakeResponse::json(200, catalogoSheet()));
        // Each filter has a unit of its own: 4 is active but not among the permitted ids, and 6 is
        // permitted but inactive. Only 2 and 3 pass both. Unit 2 alone has a responsible, which
        // lets a search by that name be told from one by unit name.
        service.on("GET", kEjecutoras,
                   FakeResponse::json(200, listOf({"{\"id_ejecutora\":2,\"nombre\":\"Mina Sur\",\"responsable_nombre\":\"Ana\",\"es_activo\":true}",
                                                   "{\"id_ejecutora\":3,\"nombre\":\"Planta Norte\",\"es_activo\":true}",
                                                   "{\"id_ejecutora\":4,\"nombre\":\"Ajena\",\"es_activo\":true}",
                                                   "{\"id_ejecutora\":6,\"nombre\":\"Cerrada\",\"es_activo\":false}"})));
        service.on("GET", kGastosEventuales + "/descripciones", FakeResponse::json(200, "{\"items\":[\"Peaje  Ica\",\"Peaje Lima\"]}"));
        // The month a create reads just before it is sent.
        service.on("GET", kGastosEventuales, FakeResponse::json(200, "{\"items\":[]}"));
        permisos.applyFromMe(QJsonDocument::fromJson("{\"ejecutoras_permitidas\":[2,3,6]}").object());
        // The units are loaded to the end before any sheet exists, while the catalogue is left for
        // the sheet's opening; open() waits for that one.
        runTask(ejecutorasController.refresh(true));
        pages.window.resize(1280, 900);
        pages.window.show();
    }

    // Without a JSON expense the sheet opens for a new one. On return the sheet exists and the
    // catalogue has been loaded at least once, so a test can choose concepts straight away.
    void open(GastosAmbitoModulo ambito, std::optional<QByteArray> gasto = std::nullopt)
    {
        GastoEventualSheetInputs in;
        in.ambito = ambito;
        if (gasto)
            in.gasto = GastoEventual::fromJson(QJsonDocument::fromJson(*gasto).object());
        // The callback and the coroutine both point back into the fixture, so the fixture has to
        // outlive the sheet.
        in.onMutado = [this] { ++mutados; };
        in.permisos = &permisos;
        GuardadoRules rules;
        rules.schedule = PollSchedule{{2000ms}};
        rules.deadline = 6000ms;
        // Nobody awaits this task, since the sheet stays open while the test works on it. Its end
        // is visible through the fixture's fields alone.
        startDetached(runSheet(this, in, rules), QStringLiteral("[test]"));
        QTRY_VERIFY(sheet = pages.window.findChild<GastoEventualSheet *>());
        QTRY_VERIFY(!economicosController.loading() && economicosController.loadCount() > 0);
    }

    // A coroutine with its inputs as parameters: a capturing lambda's closure would be gone after the await.
    static QCoro::Task<void> runSheet(SheetFixture *f, GastoEventualSheetInputs in, GuardadoRules rules)
    {
        QCoro::Task<std::optional<bool>> t =
            abrirGastoEventualSheet(&f->pages.window, f->economicosController, f->ejecutorasController, *f->api, in, rules);
        // The result is stored before closed is set, so a test that has waited for closed can read
        // result at once.
        f->result = co_await std::move(t);
        f->closed = true;
    }

    void choose(QComboBox *box, const QString &text)
    {
        const int i = box->findText(text);
        QVERIFY2(i >= 0, qPrintable(text));
        // setCurrentIndex() alone emits no activated(): Qt keeps that signal for choices made by
        // the user. The helper emits it itself, so that the sheet reacts as to a real pick.
        box->setCurrentIndex(i);
        emit box->activated(i);
    }

    // The row counts within the filtered list, not within all units: after "planta", row 0 is
    // "Planta Norte". The text is added to what the field already holds, so a test clears the
    // field before picking again.
    void pickUnit(const QString &typed, int row)
    {
        sheet->ejecutoraEdit()->setFocus();
        QTest::keyClicks(sheet->ejecutoraEdit(), typed);
        QTRY_VERIFY(sheet->ejecutoraList()->isOpen());
        emit sheet->ejecutoraList()->picked(row);
    }

    QStringList unitRows() const
    {
        QStringList out;
        const QAbstractItemModel *m = sheet->ejecutoraList()->listView()->model();
        // A row's text can hold further lines below the name; only the part before the first line
        // break is kept.
        for (int r = 0; r < m->rowCount(); ++r)
            out << m->index(r, 0).data().toString().section(QLatin1Char('\n'), 0, 0);
        return out;
    }

    void clickSave()
    {
        // click() on a disabled button does nothing, and the test would then wait for a request or
        // a closing that cannot come. Checking first makes the failure point at the real cause.
        QVERIFY(sheet->guardarButton()->isEnabled());
        sheet->guardarButton()->click();
    }

    int requestsTo(const QByteArray &method, const QString &path) const
    {
        return int(service.requestsTo(method, path).size());
    }

    QByteArray lastBody(const QByteArray &method, const QString &path) const
    {
        // An empty result means either no request or a request without a body. A test that expects
        // an empty body has to check the request count as well.
        const QList<FakeRequest> r = service.requestsTo(method, path);
        return r.isEmpty() ? QByteArray() : r.last().body;
    }

    // The order of these members matters. The repositories are built from the service's base URL
    // and the controllers from the repositories, so each must come after what it uses. Destruction
    // runs in reverse: the window, with any sheet still in it, goes before the API, the
    // controllers and the service.
    ManualTime time;
    FakeService service;
    EconomicosRepository economicos;
    EjecutorasRepository ejecutoras;
    EconomicosController economicosController;
    EjecutorasController ejecutorasController;
    PermissionsNotifier permisos;
    std::unique_ptr<GastosEventualesApi> api;
    PageHostWindow pages;
    // Turns null by itself when the sheet is destroyed, which lets a test notice a sheet that
    // closed while it was waiting.
    QPointer<GastoEventualSheet> sheet;
    // Empty both while the sheet is open and after it was closed without saving; closed tells the
    // two apart.
    std::optional<bool> result;
    bool closed = false;
    // Counts the sheet's reports that data changed. One successful save must give exactly one.
    int mutados = 0;
};

// The tests derive variants from this text by replacing parts of it: the word "borrador" occurs
// once, as the state, and the concept id is swapped for the administrative case. Keep both unique
// when editing it. Concept 1 is "Peajes" in group B, and unit 2 is "Mina Sur".
const QByteArray kBorrador =
    "{\"id_gasto\":8,\"estado\":\"borrador\",\"monto\":7.5,\"fecha_gasto\":\"2024-03-02\",\"id_economico\":1,"
    "\"id_ejecutora\":2,\"descripcion\":\"Peaje  Ica\"}";

} // namespace

class TstGastoEventualSheet : public QObject
{
    Q_OBJECT
private slots:
    void newOperatingStepsAndBody();
    void newAdministrativeBody();
    void draftUpdateAndConfirm_data();
    void draftUpdateAndConfirm();
    void confirmRefusedInSuccess_data();
    void confirmRefusedInSuccess();
    void readOnlyModes_data();
    void readOnlyModes();
    void lostCreate_data();
    void lostCreate();
    void snapshots_data();
    void snapshots();
};

void TstGastoEventualSheet::newOperatingStepsAndBody()
{
    SheetFixture f;
    f.open(GastosAmbitoModulo::operativo);
    // A plain pointer, good while the sheet is open. After the wait for closed, only the fixture
    // and the toast are looked at.
    GastoEventualSheet *s = f.sheet;
    QCOMPARE(s->titulo(), QStringLiteral("Registrar gasto operativo"));
    // Faded and closed until a unit is chosen.
    QVERIFY(!s->pasoConcepto()->isEnabled() && s->pasoConcepto()->graphicsEffect());
    QVERIFY(!s->guardarButton()->isEnabled());
    // Only the active units the user may see.
    s->ejecutoraEdit()->setFocus();
    // All four unit names contain an "a", so the typed text filters nothing out. What is missing
    // from the list was removed by permission or by being inactive.
    QTest::keyClicks(s->ejecutoraEdit(), "a");
    QTRY_VERIFY(s->ejecutoraList()->isOpen());
    QCOMPARE(f.unitRows(), QStringList({"Mina Sur", "Planta Norte"}));
    s->ejecutoraEdit()->clear();
    f.pickUnit(QStringLiteral("ana"), 0); // the responsible's name finds the unit
    QCOMPARE(s->form().unidad(), std::optional<qint64>(2));
    QCOMPARE(s->ejecutoraEdit()->text(), QStringLiteral("Mina Sur"));
    QVERIFY(s->pasoConcepto()->isEnabled() && !s->pasoConcepto()->graphicsEffect());
    QVERIFY(!s->pasoDetalle()->isEnabled());
    // Typing again undoes the choice.
    QTest::keyClicks(s->ejecutoraEdit(), "x");
    QVERIFY(!s->form().unidad() && !s->pasoConcepto()->isEnabled());
    s->ejecutoraEdit()->clear();
    f.pickUnit(QStringLiteral("planta"), 0);

    f.choose(s->genericaBox(), QStringLiteral("Viajes"));
    f.choose(s->especificaBox(), QStringLiteral("Peajes"));
    // Two groups: the group is asked and the detail stays closed.
    QVERIFY(s->grupoField()->isVisibleTo(s));
    QVERIFY(!s->pasoDetalle()->isEnabled());
    // "Peajes" in group A is concept 2. That id has to appear in the request for earlier
    // descriptions and later in the create's body.
    f.choose(s->grupoBox(), QStringLiteral("A"));
    QVERIFY(s->pasoDetalle()->isEnabled());
    // The concept's earlier descriptions are asked once.
    QTRY_COMPARE(f.requestsTo("GET", kGastosEventuales + "/descripciones"), 1);
    QCOMPARE(f.service.requestsTo("GET", kGastosEventuales + "/descripciones").first().query,
             QStringLiteral("id_economico=2&limit=200"));

    // An amount of 0 is refused with the field's words; nothing is sent.
    f.clickSave();
    // The button was enabled although the amount was still missing: the amount is checked on the
    // click, not through the button's state.
    QCOMPARE(s->errorDe(s->montoField()), QStringLiteral("Monto no válido"));
    QCOMPARE(f.requestsTo("POST", kGastosEventuales), 0);
    QTest::keyClicks(s->montoField()->edit(), "1250.5");
    // The field adds the grouping comma while typing. It is for display: the body below carries
    // 1250.5.
    QCOMPARE(s->montoField()->edit()->text(), QStringLiteral("1,250.5"));
    QCOMPARE(s->resumen()->text(), QStringLiteral("✓ Viajes · Peajes\nPlanta Norte • S/ 1,250.5"));
    s->descripcionEdit()->setPlainText(QStringLiteral("  Peaje   Ica "));
    f.service.on("POST", kGastosEventuales, FakeResponse::json(201, "{\"id_gasto\":90}"));
    f.clickSave();
    QTRY_VERIFY(f.closed);
    QCOMPARE(f.result, std::optional<bool>(true));
    QCOMPARE(f.mutados, 1);
    // The body is compared byte by byte, so key order and number format count too. It gathers the
    // whole path: unit 3 from the second pick, concept 2 from group A, the clock's date, and the
    // description with its blanks reduced.
    QCOMPARE(f.lastBody("POST", kGastosEventuales),
             QByteArray("{\"id_ejecutora\":3,\"id_economico\":2,\"fecha_gasto\":\"2024-05-20\",\"monto\":1250.5,"
                        "\"descripcion\":\"Peaje Ica\"}"));
    QTRY_COMPARE(lastToast(), QStringLiteral("Gasto guardado en borrador."));
}

void TstGastoEventualSheet::newAdministrativeBody()
{
    SheetFixture f;
    f.open(GastosAmbitoModulo::administrativo);
    GastoEventualSheet *s = f.sheet;
    QCOMPARE(s->titulo(), QStringLiteral("Registrar gasto administrativo"));
    // The administrative sheet has no unit field at all, as opposed to a hidden one, so the
    // accessor returns null. The concept step is then the first and is open from the start.
    QVERIFY(!s->ejecutoraEdit());
    QVERIFY(s->pasoConcepto()->isEnabled());
    f.choose(s->genericaBox(), QStringLiteral("Oficina"));
    f.choose(s->especificaBox(), QStringLiteral("Útiles"));
    // One concept for the pair: no group asked.
    QVERIFY(!s->grupoField()->isVisibleTo(s));
    QTest::keyClicks(s->montoField()->edit(), "80");
    // This 500 with a detail counts as a plain refusal, not as a lost answer: the service's words
    // reach the user and the sheet can be saved from again.
    f.service.on("POST", kGastosEventuales, FakeResponse::json(500, "{\"detail\":\"sin cupo\"}"));
    f.clickSave();
    // A refusal is shown and the sheet stays open with what was typed.
    QTRY_COMPARE(lastToast(), QStringLiteral("Registrar gasto eventual falló (500): sin cupo"));
    QVERIFY(!f.closed);
    QTRY_VERIFY(s->guardarButton()->isEnabled());
    // The missing unit is sent as an explicit null, while an empty description has no key at all.
    QCOMPARE(f.lastBody("POST", kGastosEventuales),
             QByteArray("{\"id_ejecutora\":null,\"id_economico\":5,\"fecha_gasto\":\"2024-05-20\",\"monto\":80}"));
}

void TstGastoEventualSheet::draftUpdateAndConfirm_data()
{
    QTest::addColumn<bool>("confirmar");
    QTest::addColumn<bool>("admin");
    QTest::addColumn<QByteArray>("patch");
    // The emptied description is left out; the stored date read.
    QTest::newRow("save, operating") << false << false
                                     << QByteArray("{\"id_ejecutora\":2,\"fecha_gasto\":\"2024-03-02\",\"monto\":7.5,\"id_economico\":1}");
    QTest::newRow("confirm, operating") << true << false
                                        << QByteArray("{\"id_ejecutora\":2,\"fecha_gasto\":\"2024-03-02\",\"monto\":7.5,\"id_economico\":1}");
    // The stored draft holds unit 2. Leaving the key out would not tell the service to change it,
    // so null has to be sent.
    QTest::newRow("save, administrative clears the unit") << false << true
                                                          << QByteArray("{\"id_ejecutora\":null,\"fecha_gasto\":\"2024-03-02\",\"monto\":7.5,\"id_economico\":5}");
}

void TstGastoEventualSheet::draftUpdateAndConfirm()
{
    QFETCH(bool, confirmar);
    QFETCH(bool, admin);
    QFETCH(QByteArray, patch);
    SheetFixture f;
    QByteArray gasto = kBorrador;
    // Concept 1 belongs to the operating scope. Swapping in 5 gives the administrative sheet a
    // concept that it can find in its own part of the catalogue.
    if (admin)
        gasto.replace("\"id_economico\":1", "\"id_economico\":5");
    f.open(admin ? GastosAmbitoModulo::administrativo : GastosAmbitoModulo::operativo, gasto);
    GastoEventualSheet *s = f.sheet;
    QCOMPARE(s->titulo(), admin ? QStringLiteral("Editar gasto administrativo") : QStringLiteral("Editar gasto operativo"));
    // The opened values: unit by name, its concept, the amount without grouping.
    QTRY_VERIFY(s->form().paso2Completo());
    // The stored 7.5 is shown with two decimals, yet the expected update sends 7.5 again: the
    // shown text does not change the value.
    QCOMPARE(s->montoField()->edit()->text(), QStringLiteral("7.50"));
    QCOMPARE(s->fechaButton()->text(), QStringLiteral("2024-03-02"));
    if (!admin)
        QCOMPARE(s->ejecutoraEdit()->text(), QStringLiteral("Mina Sur"));
    s->descripcionEdit()->clear();
    const QString path = kGastosEventuales + "/8";
    f.service.on("PATCH", path, FakeResponse::json(200, "{}"));
    // The first confirmation is set up to fail. The confirm row swaps in a 200 before its second
    // click, and the save rows must not call this path at all.
    f.service.on("POST", path + "/confirmar", FakeResponse::json(500, "{\"detail\":\"cerrado\"}"));
    if (confirmar) {
        QVERIFY(s->confirmarButton()->isEnabled());
        s->confirmarButton()->click();
        // The update passed and the confirmation failed: it stays a draft, open.
        QTRY_COMPARE(lastToast(), QStringLiteral("Confirmar gasto eventual falló (500): cerrado"));
        QVERIFY(!f.closed);
        // The button is locked while the calls run. Waiting for it avoids a second click that
        // would be ignored.
        QTRY_VERIFY(s->confirmarButton()->isEnabled());
        f.service.on("POST", path + "/confirmar", FakeResponse::json(200, "{}"));
        s->confirmarButton()->click();
        QTRY_VERIFY(f.closed);
        // A second "Confirmar" repeats both calls.
        QCOMPARE(f.requestsTo("PATCH", path), 2);
        QCOMPARE(f.requestsTo("POST", path + "/confirmar"), 2);
        QTRY_COMPARE(lastToast(), QStringLiteral("Gasto confirmado."));
    } else {
        f.clickSave();
        QTRY_VERIFY(f.closed);
        QTRY_COMPARE(lastToast(), QStringLiteral("Cambios guardados (borrador)."));
        // Saving a draft must stop after the update and not slip into confirming.
        QCOMPARE(f.requestsTo("POST", path + "/confirmar"), 0);
    }
    QCOMPARE(f.result, std::optional<bool>(true));
    QCOMPARE(f.lastBody("PATCH", path), patch);
    // The confirmation carries no body. The count checked in the branch above proves that it was
    // sent, so empty here does not mean absent.
    if (confirmar)
        QCOMPARE(f.lastBody("POST", path + "/confirmar"), QByteArray());
}

void TstGastoEventualSheet::confirmRefusedInSuccess_data()
{
    QTest::addColumn<FakeResponse>("respuesta");
    QTest::addColumn<QString>("toast"); // empty: a lost answer, worded without the failure's text
    // A refusal inside a 200 comes in two shapes, ok with error and exito with mensaje. In both,
    // the service's own text must be the toast, with nothing added.
    QTest::newRow("200 ok false") << FakeResponse::json(200, R"({"ok":false,"error":"Periodo cerrado"})") << "Periodo cerrado";
    QTest::newRow("200 exito false") << FakeResponse::json(200, R"({"exito":false,"mensaje":"Sin saldo"})") << "Sin saldo";
    QTest::newRow("504") << fake_write::answer(FakeWriteScenario::gatewayTimeoutAfterCreate, {}, {}) << QString();
}

// A 200 that refuses the confirmation is no "Gasto confirmado.": it stays a draft, open.
void TstGastoEventualSheet::confirmRefusedInSuccess()
{
    QFETCH(FakeResponse, respuesta);
    QFETCH(QString, toast);
    SheetFixture f;
    f.open(GastosAmbitoModulo::operativo, kBorrador);
    GastoEventualSheet *s = f.sheet;
    QTRY_VERIFY(s->form().paso2Completo());
    const QString path = kGastosEventuales + "/8";
    f.service.on("PATCH", path, FakeResponse::json(200, "{}"));
    f.service.on("POST", path + "/confirmar", respuesta);
    QVERIFY(s->confirmarButton()->isEnabled());
    s->confirmarButton()->click();
    QTRY_VERIFY(!lastToast().isEmpty());
    if (!toast.isEmpty()) {
        QCOMPARE(lastToast(), toast);
    } else {
        QVERIFY(lastToast() != QStringLiteral("Gasto confirmado."));
        // A lost answer must be told in the sheet's own words: no status code, gateway page or
        // exception text may show through.
        for (const char *raw : {"504", "Gateway", "<html", "Exception"})
            QVERIFY2(!lastToast().contains(QLatin1String(raw)), qPrintable(lastToast()));
    }
    QVERIFY(!f.closed);
    QTRY_VERIFY(s->confirmarButton()->isEnabled());
    // The update before the confirmation did succeed, but the change is not reported while the
    // confirmation as a whole has failed.
    QCOMPARE(f.mutados, 0);
    // The confirmation is not repeated on its own after a failure or a lost answer; another
    // attempt takes another click.
    QCOMPARE(f.requestsTo("POST", path + "/confirmar"), 1);
}

void TstGastoEventualSheet::readOnlyModes_data()
{
    QTest::addColumn<QByteArray>("gasto");
    QTest::addColumn<QString>("titulo");
    QTest::addColumn<QString>("boton"); // the locked button's label; empty: the confirmed view
    QTest::newRow("confirmed, any case") << QByteArray("{\"id_gasto\":12,\"estado\":\" Confirmado \",\"monto\":30,\"id_economico\":1,\"id_ejecutora\":2,\"fecha_gasto\":\"2024-03-02T10:00:00\"}")
                                         << "Gasto operativo confirmado" << "";
    QTest::newRow("void") << QByteArray("{\"id_gasto\":13,\"estado\":\"anulado\",\"monto\":30,\"id_economico\":1,\"id_ejecutora\":2}")
                          << "Gasto operativo" << "Anulado";
    // A state the sheet has no own view for is locked like a void one. Its button reads
    // "Confirmado", since "Anulado" is kept for the void state.
    QTest::newRow("other state") << QByteArray("{\"id_gasto\":14,\"estado\":\"observado\",\"monto\":30,\"id_economico\":1,\"id_ejecutora\":2}")
                                 << "Gasto operativo" << "Confirmado";
}

void TstGastoEventualSheet::readOnlyModes()
{
    QFETCH(QByteArray, gasto);
    QFETCH(QString, titulo);
    QFETCH(QString, boton);
    SheetFixture f;
    f.open(GastosAmbitoModulo::operativo, gasto);
    GastoEventualSheet *s = f.sheet;
    QCOMPARE(s->titulo(), titulo);
    if (boton.isEmpty()) {
        QVERIFY(s->findChild<QWidget *>(QStringLiteral("gastoVistaConfirmada")));
        // Collects the texts afresh on each call because the view is rebuilt: labels remembered
        // from an earlier look may be gone. Both kinds of text widget are read, and hidden ones
        // are left out.
        const auto visibleTexts = [s] {
            QStringList out;
            for (QLabel *l : s->findChildren<QLabel *>())
                if (l->isVisibleTo(s))
                    out << l->text();
            for (FinanzasClampedText *t : s->findChildren<FinanzasClampedText *>())
                if (t->isVisibleTo(s))
                    out << t->text();
            return out;
        };
        // The confirmed view is rebuilt once the catalogue and units have arrived.
        QTRY_VERIFY2(visibleTexts().contains(QStringLiteral("Gasto #12 · el registro ya no admite cambios.")),
                     qPrintable(visibleTexts().join('|')));
        const QStringList texts = visibleTexts();
        QVERIFY(texts.contains(QStringLiteral("Mina Sur")));
        // A date with a time does not read: shown as received.
        QVERIFY(texts.contains(QStringLiteral("2024-03-02T10:00:00")));
        QPushButton *cerrar = s->findChild<QPushButton *>(QStringLiteral("gastoCerrarButton"));
        cerrar->click();
        QTRY_VERIFY(f.closed);
        // Closing a read-only expense gives no value, as opposed to the true that follows a save.
        QCOMPARE(f.result, std::nullopt);
    } else {
        QCOMPARE(s->bloqueadoButton()->text(), boton);
        QVERIFY(!s->bloqueadoButton()->isEnabled());
        // Every input locked, the steps shown at full strength.
        QVERIFY(s->ejecutoraEdit()->isReadOnly() && s->montoField()->edit()->isReadOnly());
        QVERIFY(!s->genericaBox()->isEnabled() && !s->fechaButton()->isEnabled());
        QVERIFY(s->pasoDetalle()->isEnabled() && !s->pasoDetalle()->graphicsEffect());
        // The buttons that change data are not created in a locked sheet, so their accessors
        // return null; merely disabled ones would fail this check.
        QVERIFY(!s->guardarButton() && !s->confirmarButton());
    }
    // The expense has a concept, which in an editable sheet would trigger the request for earlier
    // descriptions. Read-only sheets must not ask.
    QCOMPARE(f.service.requestsTo("GET", kGastosEventuales + "/descripciones").size(), 0);
}

void TstGastoEventualSheet::lostCreate_data()
{
    QTest::addColumn<QList<QByteArray>>("listas"); // one answer per ask; "500": a refusal
    QTest::addColumn<int>("estado");
    // Has the same concept, date and amount as the draft about to be sent, but is already in the
    // list before the send. A look-up that went by values alone would take 40 for the new draft;
    // 41 differs in the id.
    const QByteArray viejo = "{\"id_gasto\":40,\"id_economico\":5,\"fecha_gasto\":\"2024-05-20\",\"monto\":25}";
    const QByteArray nuevo = "{\"id_gasto\":41,\"id_economico\":5,\"fecha_gasto\":\"2024-05-20\",\"monto\":25}";
    QTest::newRow("the draft appears") << QList<QByteArray>{"{\"items\":[" + viejo + "]}", "{\"items\":[" + viejo + "," + nuevo + "]}"}
                                       << int(IssueEnd::issued);
    // One list serves the read before the send and the ones after it, so nothing new ever shows up
    // and the draft counts as not issued.
    QTest::newRow("the draft never appears") << QList<QByteArray>{"{\"items\":[" + viejo + "]}"} << int(IssueEnd::notIssued);
    QTest::newRow("the list fails after the send") << QList<QByteArray>{"{\"items\":[" + viejo + "]}", "500"}
                                                   << int(IssueEnd::unknown);
}

void TstGastoEventualSheet::lostCreate()
{
    QFETCH(QList<QByteArray>, listas);
    QFETCH(int, estado);
    SheetFixture f(300ms);
    f.open(GastosAmbitoModulo::administrativo);
    // Guarded, because in the row where the draft is found the sheet closes during the loop below,
    // and each turn has to ask whether it still exists.
    const QPointer<GastoEventualSheet> s = f.sheet;
    f.choose(s->genericaBox(), QStringLiteral("Oficina"));
    f.choose(s->especificaBox(), QStringLiteral("Útiles"));
    QTest::keyClicks(s->montoField()->edit(), "25");
    f.service.on("POST", kGastosEventuales, FakeResponse::never());
    QList<FakeResponse> respuestas;
    for (const QByteArray &l : listas)
        respuestas << (l == "500" ? FakeResponse::json(500, "{\"detail\":\"caído\"}") : FakeResponse::json(200, l));
    f.service.on("GET", kGastosEventuales, respuestas);
    f.clickSave();
    // Locked from the first await: Cancel too, and the sheet is not dismissible.
    QVERIFY(s->saving() && !s->cancelarButton()->isEnabled());
    // Kept as a plain pointer; after the loop it is used just in the unknown case, where the sheet
    // is known to be open still.
    auto *dialog = qobject_cast<ModuleSheetDialog *>(s->window());
    QVERIFY(dialog && !dialog->dismissible());
    // The clock moves only once the send has reached the service: a deadline
    // passed earlier would abort it before it left, which no user can meet.
    QTRY_COMPARE_WITH_TIMEOUT(f.requestsTo("POST", kGastosEventuales), 1, 10000);
    // Four steps of 2000 ms reach 8000 ms, beyond the 6000 ms deadline, so the look-up ends
    // whatever the list says. Each step first waits for an armed timer: moving the clock while a
    // request is under way would find no wait to end. Saving may finish during that wait, hence
    // the second test before advancing.
    for (int i = 0; i < 4 && s && s->saving(); ++i) {
        QTRY_VERIFY_WITH_TIMEOUT(!s || !s->saving() || f.time.timers.armedCount() > 0, 10000);
        if (s && s->saving())
            f.time.advance(2000ms);
    }
    QCOMPARE(f.requestsTo("POST", kGastosEventuales), 1);
    if (estado == int(IssueEnd::issued)) {
        QTRY_VERIFY(f.closed);
        QCOMPARE(f.result, std::optional<bool>(true));
        // A draft found through the list counts like an answered create: the change is reported
        // once.
        QCOMPARE(f.mutados, 1);
        return;
    }
    QTRY_VERIFY(!s->saving());
    QVERIFY(!f.closed);
    if (estado == int(IssueEnd::notIssued)) {
        // The service never showed it: saving again is offered.
        QVERIFY(!s->guardadoIncierto());
        QVERIFY(s->guardarButton()->isEnabled());
        QTRY_COMPARE(lastToast(), QStringLiteral("El gasto no figura en Gastos: podés guardarlo otra vez."));
        return;
    }
    // Unknown: "Guardar borrador" stays locked, the failure and the check are shown, and the sheet closes.
    QVERIFY(s->guardadoIncierto());
    // Saving stays locked because the draft may exist already, and another create could double it.
    // The way on is to check again or to leave.
    QVERIFY(!s->guardarButton()->isEnabled());
    QVERIFY(s->avisoIncierto()->isVisibleTo(s));
    // The routine's words, never the failure's.
    QCOMPARE(s->avisoIncierto()->text(),
             QStringLiteral("No pudimos comprobar si el gasto se registró. Buscalo en Gastos antes de volver a guardarlo."));
    QVERIFY(s->comprobarButton()->isEnabled() && s->cancelarButton()->isEnabled());
    // The sheet could not be dismissed while saving; with the outcome unknown the user must be
    // able to leave and look in the list.
    QVERIFY(dialog->dismissible());
    // The check again finds it: saved, never sent twice.
    f.service.on("GET", kGastosEventuales, FakeResponse::json(200, "{\"items\":[{\"id_gasto\":41,\"id_economico\":5,\"fecha_gasto\":\"2024-05-20\",\"monto\":25}]}"));
    // Checking again only reads the list: the POST count is still one afterwards.
    s->comprobarButton()->click();
    QTRY_VERIFY(f.closed);
    QCOMPARE(f.result, std::optional<bool>(true));
    QCOMPARE(f.requestsTo("POST", kGastosEventuales), 1);
}

void TstGastoEventualSheet::snapshots_data()
{
    QTest::addColumn<bool>("dark");
    QTest::addColumn<QString>("modo");
    // Two themes times five modes give ten rows, named like "dark borrador".
    for (bool dark : {false, true})
        for (const char *modo : {"nuevo", "borrador", "confirmado", "anulado", "incierto"})
            QTest::addRow("%s %s", dark ? "dark" : "light", modo) << dark << QString::fromLatin1(modo);
}

void TstGastoEventualSheet::snapshots()
{
    QFETCH(bool, dark);
    QFETCH(QString, modo);
    // Skips before a fixture is built or the theme is touched, so an ordinary run leaves nothing
    // to undo.
    if (qEnvironmentVariableIsEmpty("KORVAN_SNAPSHOT_DIR"))
        QSKIP("snapshots only when KORVAN_SNAPSHOT_DIR is set");
    // The theme is set before the sheet is built, so that the sheet is created under it.
    useTheme(dark);
    SheetFixture f(300ms);
    std::optional<QByteArray> gasto;
    // The stored modes differ from the draft in the state alone. "nuevo" and "incierto" match no
    // branch and open an empty form.
    if (modo == QLatin1String("borrador"))
        gasto = kBorrador;
    else if (modo == QLatin1String("confirmado"))
        gasto = QByteArray(kBorrador).replace("borrador", "confirmado");
    else if (modo == QLatin1String("anulado"))
        gasto = QByteArray(kBorrador).replace("borrador", "anulado");
    f.open(GastosAmbitoModulo::operativo, gasto);
    // This mode cannot be opened from stored data. It has to be brought about: fill the form, lose
    // the create's answer, then let the look-up fail. "Hotel" spares the group choice.
    if (modo == QLatin1String("incierto")) {
        f.pickUnit(QStringLiteral("mina"), 0);
        f.choose(f.sheet->genericaBox(), QStringLiteral("Viajes"));
        f.choose(f.sheet->especificaBox(), QStringLiteral("Hotel"));
        QTest::keyClicks(f.sheet->montoField()->edit(), "25");
        f.service.on("POST", kGastosEventuales, FakeResponse::never());
        // The list read before the send answers; the one after it fails.
        f.service.on("GET", kGastosEventuales,
                     QList<FakeResponse>{FakeResponse::json(200, "{\"items\":[]}"),
                                         FakeResponse::json(500, "{\"detail\":\"caído\"}")});
        f.clickSave();
        // The clock moves only once the send has reached the service.
        QTRY_COMPARE_WITH_TIMEOUT(f.requestsTo("POST", kGastosEventuales), 1, 10000);
        // The same stepping as in lostCreate(), without the null checks: the list fails here, so
        // the sheet does not close by itself.
        for (int i = 0; i < 4 && f.sheet->saving(); ++i) {
            QTRY_VERIFY_WITH_TIMEOUT(!f.sheet->saving() || f.time.timers.armedCount() > 0, 10000);
            if (f.sheet->saving())
                f.time.advance(2000ms);
        }
        QTRY_VERIFY(f.sheet->guardadoIncierto());
    }
    // Gives the event loop a moment to finish pending layout and painting before the picture is
    // taken.
    QTest::qWait(50);
    // The name holds mode and theme, such as gasto_sheet_incierto_dark, so the rows do not
    // overwrite each other. An empty return counts as a failed save.
    QVERIFY(!saveSnapshot(f.sheet, QStringLiteral("gasto_sheet_%1_%2").arg(modo, dark ? "dark" : "light")).isEmpty());
    // The theme outlives this test's fixture, so it is put back to light for whatever runs next.
    useTheme(false);
}

KORVAN_UI_TEST_MAIN(TstGastoEventualSheet)

} // namespace tst_gasto_eventual_sheet

#include "tst_gasto_eventual_sheet.moc"
