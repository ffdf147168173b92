/*
 * Exercises the detracciones screen end to end against a fake HTTP service: what it lists,
 * filters, sends and tells the user. A test builds a Fixture, replaces canned answers where it
 * needs other ones, and only then creates the screen, because its first load already consumes an
 * answer. The screen's dialogs are replaced by lambdas that reply from Fixture fields and record
 * what they were handed, so a test sets fields before an action and reads others after it. Tests
 * of writes add a manual clock and move it on while a coroutine waits, then compare the toast, the
 * notice and the number of requests the service saw.
 */
#include "ui_test_main.h"

#include "core/ui/mireth_feedback.h"
#include "core/ui/mireth_toast.h"
#include "features/modules/cobros/repositories/cobros_repository.h"
#include "features/modules/facturacion/detracciones/services/detraccion_envios.h"
#include "features/modules/facturacion/ui/detracciones/detracciones_screen.h"
#include "features/modules/finanzas/finanzas_periodo_store.h"
#include "manual_task.h"
#include "register_test_support.h"
#include "register_ui_test_support.h"
#include "routes/cobros_routes.h"
#include "theme_test_support.h"
#include "widgets/finanzas_sheet_views.h"
#include "widgets/module_screen_parts.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QUrlQuery>

namespace tst_detracciones_screen {

using namespace test_routes;
using namespace test_support;
using namespace std::chrono_literals;

namespace {

// A row of the service's list.
QByteArray fila(int id, const QString &modo, const QString &estado, const QString &extra = {})
{
    // Every amount and key derives from the id, so expected totals can be worked out by hand: id 4
    // gives service 400, date 2026-03-14, RUC ending in 0 and a detracción of 40. Ids must stay
    // within 1 to 21 for the date to be a day of March. `extra` is pasted right after the last
    // field, so it has to begin with a comma. The final three-argument arg() replaces in one pass,
    // so a percent sign inside those texts is not taken for a marker.
    return QStringLiteral(R"({"id_resolucion":%1,"id_servicio":%2,"codigo_servicio":"EXP-%1","fecha":"2026-03-%3",)"
                          R"("cliente_nombre":"Cliente %1","cliente_ruc":"2010007097%4","nro_comprobante":"F001-%1",)"
                          R"("monto_total":1000,"monto_detraccion":%5,"modo":"%6","estado_spot":"%7"%8})")
        .arg(id)
        .arg(id * 100)
        .arg(QString::number(10 + id))
        .arg(id % 2)
        .arg(id * 10)
        .arg(modo, estado, extra)
        .toUtf8();
}

QByteArray lista(const QList<QByteArray> &filas)
{
    QByteArray out = "{\"items\":[";
    // The comma goes before each row but the first, so an empty list gives {"items":[]}, still a
    // valid answer.
    for (qsizetype i = 0; i < filas.size(); ++i)
        out += (i ? "," : "") + filas.at(i);
    return out + "]}";
}

// Two company rows to deposit, a client row, one with constancia and its
// file, one awaiting designation.
QList<QByteArray> muestra()
{
    // The detracciones are 10, 20, 30, 40 and 50. Tests count on these sums, and on id 3 sitting
    // at index 2, where some of them swap the row for a company one.
    return {fila(1, "empresa", "pendiente"), fila(2, "empresa", "pendiente"), fila(3, "cliente", "pendiente"),
            fila(4, "empresa", "constancia", R"(,"nro_constancia":"","archivo_constancia_file_id":"f4","pago_confirmado":true)"),
            fila(5, "", "sin_designar", R"(,"pendiente_designacion":true)")};
}

// The screen over a fake service, with its dialogs answered by the test.
struct Fixture
{
    // The base URL is read from `service` while `repo` is being built, which works only because
    // `service` is declared before it.
    explicit Fixture(QList<QByteArray> filas = muestra())
        : repo(std::make_unique<CobrosApi>(service.baseUrl(), registerTestToken(), registerTestOrgId()))
    {
        repo.setLimites(300ms, 3s);
        // The store starts at the current month; the rows are of March.
        periodo.setMesesMultiPara(QStringLiteral("fact_detracciones"), QStringList{"2026-03"});
        // The list is registered before any screen exists, so a test may still register another
        // answer for the same route between building the Fixture and calling pantalla().
        servir(std::move(filas));
    }

    void servir(QList<QByteArray> filas)
    {
        service.on("GET", kCobrosDetracciones, FakeResponse::json(200, lista(filas)));
    }

    // Creates the screen and shows it without waiting for the load. The dialog replacements are
    // set before it is shown, so no real dialog can open. They capture `this`, which ties the
    // screen to this Fixture.
    DetraccionesScreen &pantalla(int width = 1280)
    {
        screen = new DetraccionesScreen(repo, &periodo, nullptr);
        DetraccionesAperturas a;
        a.periodo = [](QWidget *, const MesesSeleccion &, std::function<void(const MesesSeleccion &)>) {};
        a.archivos = [this](QWidget *) -> QCoro::Task<QList<PlatformFile>> { co_return archivos; };
        // Records title, file name and content in that order, even when the answer is "no location
        // chosen"; tests read index 0 for the title and 2 for the content.
        a.guardarTxt = [this](QWidget *, QByteArray bytes, QString titulo, QString nombre) -> QCoro::Task<bool> {
            guardados << QStringList{titulo, nombre, QString::fromUtf8(bytes)};
            co_return eligeUbicacion;
        };
        a.modo = [this](QWidget *, DetraccionSpotItem item, DetraccionModoGuardar guardar) -> QCoro::Task<std::optional<QString>> {
            // As the sheet: the choice saved, or its failure's words kept and no result.
            modoAbierto = item.idResolucion;
            // An empty choice stands for a sheet closed without choosing: the opening is recorded
            // but `guardar` is not called, so nothing is sent.
            if (modoElegido.isEmpty())
                co_return std::nullopt;
            try {
                co_await guardar(modoElegido);
            } catch (const AppException &e) {
                modoFallo = e.message();
                co_return std::nullopt;
            }
            co_return modoElegido;
        };
        // The returned flag is the user's answer to the sheet: true asks for the help TXT to be
        // fetched and saved, false just closes it.
        a.ficha = [this](QWidget *, QString texto) -> QCoro::Task<bool> {
            fichaTexto = texto;
            co_return fichaDescarga;
        };
        // Runs the loader as the viewer would and leaves three entries: title, base file name,
        // then either the content or the failure's message. An empty list afterwards means the
        // viewer was not opened.
        a.constancia = [this](QWidget *, QString base, std::function<QCoro::Task<QByteArray>()> cargar,
                              QString titulo) -> QCoro::Task<void> {
            constancia = QStringList{titulo, base};
            try {
                const QByteArray pdf = co_await cargar();
                constancia << QString::fromUtf8(pdf);
            } catch (const AppException &e) {
                constancia << e.message();
            }
        };
        // The loader's failure is not caught here, so it would travel back to the screen's own
        // coroutine. The object is kept as compact JSON for comparing as one string.
        a.deposito = [this](QWidget *, DetraccionDepositoLoader cargar) -> QCoro::Task<void> {
            const QJsonObject datos = co_await cargar();
            deposito = QString::fromUtf8(QJsonDocument(datos).toJson(QJsonDocument::Compact));
        };
        screen->setAperturasForTests(std::move(a));
        ventana.window.resize(width, 900);
        return ventana.show(screen);
    }

    // Shown and loaded once.
    DetraccionesScreen &cargada(int width = 1280)
    {
        DetraccionesScreen &s = pantalla(width);
        // QTRY_VERIFY returns from the enclosing function when it fails, which is not possible in
        // a function that returns a reference; the lambda gives it a void one. A timeout is
        // therefore recorded as a failure, yet the caller still receives the screen. The wait also
        // relies on loading() being true already when pantalla() returns.
        [&s] { QTRY_VERIFY(!s.loading()); }();
        return s;
    }

    // The screen itself `width` px wide, whatever the window's margins.
    void anchoPantalla(int width)
    {
        // Adds the current difference between window and screen to the wanted width. With a window
        // of 1000 and a screen of 960, asking for 800 resizes the window to 840. The screen must
        // already be laid out in the window, or the difference means nothing.
        ventana.window.resize(width + ventana.window.width() - screen->width(), 900);
        QTRY_COMPARE(screen->width(), width);
    }

    // Counts every list request the service got, including those the screen makes around a write
    // to learn the state. Tests compare differences, so take the count before the action.
    int lecturas() const { return int(service.requestsTo("GET", kCobrosDetracciones).size()); }

    // The order of these members matters. They are destroyed from last to first, so the window
    // takes the screen down while the store, repository and service it uses still exist.
    FakeService service;
    CobrosRepository repo;
    FinanzasPeriodoStore periodo;
    // Where toasts show; it owns the screen.
    PageHostWindow ventana;
    // Not owned here: the window deletes it. It stays null until pantalla() runs, so
    // anchoPantalla() needs that call first.
    DetraccionesScreen *screen = nullptr;
    QList<PlatformFile> archivos;
    // The fields from here on are either answers a test sets for the dialogs or records they
    // leave. By default a location is chosen, no mode is picked and the help TXT is declined.
    bool eligeUbicacion = true;
    QList<QStringList> guardados;
    QString modoElegido;
    // Optional, so that "the mode sheet never opened" can be told from any id.
    std::optional<qint64> modoAbierto;
    QString modoFallo;
    QString fichaTexto;
    bool fichaDescarga = false;
    QStringList constancia;
    QString deposito;
};

// Keeps the order of the items, so comparing with a literal list checks the sorting as well as the
// content.
QList<qint64> ids(const QList<DetraccionSpotItem> &items)
{
    QList<qint64> out;
    for (const DetraccionSpotItem &d : items)
        out << d.idResolucion;
    return out;
}

// Looks the id up among the rows the model holds now and gives -1 when it is not there. Positions
// shift with each reload or filter, so ask again before every use rather than keep the result. In
// the sample, shown as 5, 4, 3, 2, 1, id 3 is at row 2.
int filaDe(DetraccionesScreen &s, qint64 id)
{
    for (int r = 0; r < s.listModel()->rowCount(); ++r)
        if (s.listModel()->recordAt(r).idResolucion == id)
            return r;
    return -1;
}

// Runs events, moving the manual clock on 5 s whenever the code waits on it, until `listo` holds.
template<typename Listo>
bool esperarConReloj(ManualTime &time, Listo listo)
{
    // Forty steps of 5 s cap the wait at 200 s of manual time, so a coroutine that re-arms its
    // timer forever ends as a failed check and not as a hang.
    for (int i = 0; i < 40; ++i) {
        if (runEventsUntilDoneOrWaiting(time, listo))
            return true;
        // Neither done nor waiting on a timer: moving the clock could not help, so it gives up at
        // once.
        if (time.timers.armedCount() == 0)
            return false;
        time.advance(5s);
    }
    return listo();
}

} // namespace

// Each slot builds its own Fixture, so no request count, selection or canned answer passes from
// one test to the next. A slot ending in _data fills the table for the slot of the same name,
// which Qt Test then runs once per row.
class TstDetraccionesScreen : public QObject
{
    Q_OBJECT

private slots:
    // The months of "fact_detracciones" bound the list call, whichever id
    // opened the screen; the table from 800 px, cards below.
    void cargaYVistas()
    {
        Fixture f;
        DetraccionesScreen &s = f.cargada(1000);
        // 800 is the narrowest width that still shows the table; further down 799 must switch to
        // cards, which pins both sides of the limit.
        f.anchoPantalla(800);
        const QUrlQuery q(f.service.requestsTo("GET", kCobrosDetracciones).last().query);
        QCOMPARE(q.queryItemValue(QStringLiteral("fecha_desde")), QStringLiteral("2026-03-01"));
        QCOMPARE(q.queryItemValue(QStringLiteral("fecha_hasta")), QStringLiteral("2026-03-31"));
        // Opposite to the order the service sent them in: the row with the latest date comes
        // first.
        QCOMPARE(ids(s.filtrados()), (QList<qint64>{5, 4, 3, 2, 1}));
        QCOMPARE(s.listModel()->rowCount(), 5);
        QVERIFY(!s.showingCards());
        QCOMPARE(s.valorMetrica(QStringLiteral("Detracciones")), QStringLiteral("5"));
        // 10 + 20 + 30 + 50 = 110: all but row 4, which already has its constancia. The client row
        // and the one awaiting designation count as well.
        QVERIFY(s.valorMetrica(QStringLiteral("Por depositar")).endsWith(QStringLiteral("110.00")));
        QVERIFY(s.botonConciliar()->isVisible());
        // Row 4 reads as registered although its constancia number is empty.
        QCOMPARE(s.listModel()->cellText(filaDe(s, 4), DetraccionesListModel::Estado), QStringLiteral("Registrado"));
        QCOMPARE(s.listModel()->cellText(filaDe(s, 3), DetraccionesListModel::Estado), QStringLiteral("Pendiente · Datos BN"));
        QCOMPARE(s.listModel()->cellText(filaDe(s, 5), DetraccionesListModel::Asume), QStringLiteral("Designar"));
        f.anchoPantalla(799);
        QTRY_VERIFY(s.showingCards());
        // Months chosen elsewhere for the scope reload the list once.
        const int antes = f.lecturas();
        f.periodo.setMesesMultiPara(QStringLiteral("fact_detracciones"), QStringList{"2026-02"});
        QTRY_COMPARE(f.lecturas(), antes + 1);
        QTRY_VERIFY(!s.loading());
        // Leaves time for a second, unwanted reload to arrive; without the wait the count below
        // could pass before a duplicate request was made.
        QTest::qWait(50);
        QCOMPARE(f.lecturas(), antes + 1);
    }

    // Filters and the search narrow the rows; the selection for the TXT
    // survives them and the floating action follows what is shown.
    void filtrosYSeleccion()
    {
        Fixture f;
        DetraccionesScreen &s = f.cargada();
        s.tocarCelda(filaDe(s, 3), DetraccionesListModel::Seleccion); // a client row: not selectable
        QVERIFY(s.seleccion().isEmpty());
        // A tap on the client cell selects the row just as the selection column does.
        s.tocarCelda(filaDe(s, 1), DetraccionesListModel::Cliente);
        s.tocarCelda(filaDe(s, 2), DetraccionesListModel::Seleccion);
        // Row 1 was tapped first, yet 2 comes first: the ids follow the order shown, not the order
        // of the taps. This is also the order they are sent in.
        QCOMPARE(s.seleccionadasTxt(), (QList<qint64>{2, 1}));
        QVERIFY(s.bandaSeleccion()->isVisible());
        QVERIFY(!s.botonConciliar()->isVisible());
        QCOMPARE(s.botonConciliar()->text(), QStringLiteral("Conciliar"));
        // 10 + 20, the detracciones of the two selected rows and not their totals of 1000.
        QVERIFY(s.bandaSeleccion()->amountView()->text().endsWith(QStringLiteral("30.00")));

        // Kept to check later that filtering updates this same widget instead of building a new
        // strip.
        const FacturacionKpiToolbar *tira = s.kpiToolbar();
        // Lower case on purpose: the receipt is F001-2, so the search must ignore case.
        s.buscador()->setText(QStringLiteral("f001-2"));
        QCOMPARE(ids(s.filtrados()), (QList<qint64>{2}));
        // Row 1 is still selected but hidden, and what is hidden does not go into the TXT.
        QCOMPARE(s.seleccionadasTxt(), (QList<qint64>{2}));
        // The strip follows the rows shown, in place.
        QCOMPARE(s.kpiToolbar(), tira);
        QCOMPARE(s.valorMetrica(QStringLiteral("Detracciones")), QStringLiteral("1"));
        QVERIFY(s.valorMetrica(QStringLiteral("Total detracción")).endsWith(QStringLiteral("20.00")));
        s.buscador()->setText(QStringLiteral("cliente 3"));
        // Both selected rows are hidden now, so the screen acts as if nothing were selected and
        // offers Conciliar again.
        QVERIFY(s.seleccionadasTxt().isEmpty());
        QVERIFY(s.botonConciliar()->isVisible());
        s.buscador()->clear();
        s.setVista(DetraccionVista::registrada);
        QCOMPARE(ids(s.filtrados()), (QList<qint64>{4}));
        s.setVista(DetraccionVista::sinConstancia);
        QCOMPARE(ids(s.filtrados()), (QList<qint64>{5, 3, 2, 1}));
        // Filters add up. Row 4 is the one with a confirmed payment, but the view without
        // constancia already excludes it, so nothing is left.
        s.setPagoFiltro(QStringLiteral("pagado"));
        QCOMPARE(ids(s.filtrados()), QList<qint64>{});
        // With no rows the metric shows a dash, not a zero.
        QCOMPARE(s.valorMetrica(QStringLiteral("Detracciones")), QStringLiteral("—"));
        const QList<FinancialKpiDonutFilterCard *> donas = s.kpiToolbar()->findChildren<FinancialKpiDonutFilterCard *>();
        QCOMPARE(donas.size(), 3);
        QCOMPARE(donas.at(1)->fields().valueLabel, QStringLiteral("Depositado"));
        QVERIFY(donas.at(1)->fields().filterActive);
        QVERIFY(s.kpiToolbar()->filtrosActivos());
        QCOMPARE(s.estadoPanel() != nullptr, true);
        // Needed before the client filter: the payment filter left on would keep the list empty.
        s.limpiarFiltrosKpi();
        // The trailing space must be ignored. RUCs end in id % 2, so this one matches the odd ids
        // 5, 3 and 1.
        s.setClienteFiltro(QStringLiteral("20100070971 "));
        QCOMPARE(ids(s.filtrados()), (QList<qint64>{5, 3, 1}));
        QCOMPARE(s.seleccionadasTxt(), (QList<qint64>{1}));
        s.limpiarFiltrosKpi();
        // Row 2 is back without being tapped again: filters hide a selection, and only
        // limpiarSeleccion() drops it.
        QCOMPARE(s.seleccionadasTxt(), (QList<qint64>{2, 1}));
        s.limpiarSeleccion();
        QVERIFY(s.seleccion().isEmpty());
        // With nothing selected the action ends in a message and no request goes out.
        runTask(s.generarTxt());
        QTRY_COMPARE(lastToast(), QStringLiteral("Seleccione ítems modo empresa pendientes"));
        QCOMPARE(f.service.requestsTo("POST", kCobrosTxtMasivo).size(), 0);
    }

    // A load started later decides the list, whatever order they end in; a
    // failed one keeps the rows shown, and with none shows the error page.
    void cargasSuperadasYError()
    {
        Fixture f;
        // Answers are handed out in the order of the requests: the opening load fails, the second
        // gets row 1 late, the third gets row 2 at once.
        f.service.on("GET", kCobrosDetracciones,
                     QList<FakeResponse>{FakeResponse::json(500, R"({"detail":"Caído"})"),
                                         FakeResponse::json(200, lista({fila(1, "empresa", "pendiente")})).after(400),
                                         FakeResponse::json(200, lista({fila(2, "empresa", "pendiente")}))});
        DetraccionesScreen &s = f.cargada();
        QVERIFY(s.loadError());
        QVERIFY(s.estadoPanel());
        QVERIFY(!s.loadError()->startsWith(QStringLiteral("Exception")));
        auto lenta = startWatched(s.load());
        // The second request must have reached the service before the third load starts; otherwise
        // the two could swap answers and the test would prove nothing.
        QTRY_COMPARE(f.lecturas(), 2);
        auto rapida = startWatched(s.load());
        QTRY_VERIFY(rapida->done && lenta->done);
        // The slow answer ends last but belongs to the older load, so its row 1 is discarded.
        QCOMPARE(ids(s.items()), (QList<qint64>{2}));
        QVERIFY(!s.loading());
        f.service.on("GET", kCobrosDetracciones, FakeResponse::json(500, R"({"detail":"Caído"})"));
        runTask(s.load());
        // The failed reload leaves row 2 in place and only sets the error, unlike the first load,
        // which had no rows to keep.
        QCOMPARE(ids(s.items()), (QList<qint64>{2}));
        QVERIFY(s.loadError());
    }

    // The bulk TXT goes out once: a lost answer is told with the routine's
    // words and "Comprobar de nuevo", and the action stays closed.
    void txtMasivoUnaVez_data()
    {
        QTest::addColumn<FakeWriteScenario>("scenario");
        QTest::addColumn<bool>("elige");
        QTest::addColumn<int>("fin");
        const int issued = int(IssueEnd::issued), refused = int(IssueEnd::refused), unknown = int(IssueEnd::unknown);
        // Where the service stored the request but its answer was lost, the end is unknown. Where
        // nothing was stored, it is a refusal and the action may be tried again.
        for (const FakeWriteScenario s : fake_write::all()) {
            // A TXT is no JSON: a 200 that is not JSON is the file itself.
            const int fin = s == FakeWriteScenario::answered || s == FakeWriteScenario::notJsonAfterCreate
                                ? issued
                                : (fake_write::stores(s) ? unknown : refused);
            QTest::newRow(fake_write::name(s)) << s << true << fin;
        }
        // The service did its part, so this counts as issued even though the user then picks no
        // place for the file.
        QTest::newRow("saved nowhere") << FakeWriteScenario::answered << false << issued;
    }
    void txtMasivoUnaVez()
    {
        QFETCH(FakeWriteScenario, scenario);
        QFETCH(bool, elige);
        QFETCH(int, fin);
        // Declared before the Fixture so that it is destroyed after it: the clock outlives the
        // screen and repository that may be waiting on it.
        ManualTime time;
        Fixture f;
        f.eligeUbicacion = elige;
        f.service.onCreate("POST", kCobrosTxtMasivo, scenario, "20123456789|000001|lote\n",
                           QStringLiteral("Lote rechazado por el servicio"));
        DetraccionesScreen &s = f.pantalla();
        QVERIFY(runEventsUntilDoneOrWaiting(time, [&] { return !s.loading(); }));
        s.tocarCelda(filaDe(s, 1), DetraccionesListModel::Seleccion);
        s.tocarCelda(filaDe(s, 2), DetraccionesListModel::Seleccion);
        const int lecturasAntes = f.lecturas();
        QCOMPARE(s.botonTxt()->text(), QStringLiteral("Descargar TXT"));
        // Runs the coroutine up to its first suspension and comes back, so the checks that follow
        // see the screen in mid-send, before any event is handled.
        auto txt = startWatched(s.generarTxt());
        // While it runs both floating actions wait.
        QVERIFY(s.busy());
        QVERIFY(s.botonTxt()->isLoading() && s.botonConciliar()->isLoading());
        QVERIFY(esperarConReloj(time, [&] { return txt->done; }));
        QVERIFY(!s.botonTxt()->isLoading());
        QVERIFY(!txt->error);
        QVERIFY(!s.busy());
        // Exactly one send in every scenario, the lost answers included: the bulk TXT is not
        // retried by itself.
        QCOMPARE(f.service.requestsTo("POST", kCobrosTxtMasivo).size(), 1);
        QCOMPARE(QJsonDocument::fromJson(f.service.requestsTo("POST", kCobrosTxtMasivo).first().body).object()
                     .value(QStringLiteral("ids_resolucion")).toVariant().toList(),
                 (QVariantList{2, 1}));
        QVERIFY(!lastToast().contains(QStringLiteral("Exception")));
        if (fin == int(IssueEnd::issued)) {
            QCOMPARE(f.guardados.size(), 1);
            QCOMPARE(f.guardados.first().at(0), QStringLiteral("Guardar TXT masivo de detracción"));
            if (!elige) {
                QTRY_COMPARE(lastToast(), QStringLiteral("No se eligió ubicación para guardar el TXT"));
                QCOMPARE(f.lecturas(), lecturasAntes + 1); // the snapshot before the send, no reload
                // The selection stays, so the user can ask for the file again without picking the
                // rows anew.
                QCOMPARE(s.seleccionadasTxt().size(), 2);
            } else {
                QTRY_COMPARE(lastToast(), QStringLiteral("TXT guardado (2 ítems)"));
                // One read before the send and one reload after the file is saved.
                QCOMPARE(f.lecturas(), lecturasAntes + 2);
            }
            QVERIFY(s.avisoIncierto().isEmpty());
            return;
        }
        QVERIFY(f.guardados.isEmpty());
        if (fin == int(IssueEnd::refused)) {
            // The service's own words reach the user, and the button stays open because the
            // refusal is certain.
            QTRY_COMPARE(lastToast(), QStringLiteral("Lote rechazado por el servicio"));
            QVERIFY(s.avisoIncierto().isEmpty());
            QVERIFY(s.botonTxt()->isEnabled());
            return;
        }
        QCOMPARE(s.avisoIncierto(), issueUnknownText(detraccion_envios::palabrasTxt()));
        QVERIFY(s.puedeComprobar());
        QVERIFY(!s.botonTxt()->isEnabled());
        // Nothing goes out again until the state is known.
        auto otra = startWatched(s.generarTxt());
        QVERIFY(esperarConReloj(time, [&] { return otra->done; }));
        auto conciliar = startWatched(s.conciliar());
        QVERIFY(esperarConReloj(time, [&] { return conciliar->done; }));
        auto comprobar = startWatched(s.comprobarDeNuevo());
        QVERIFY(esperarConReloj(time, [&] { return comprobar->done; }));
        QCOMPARE(f.service.requestsTo("POST", kCobrosTxtMasivo).size(), 1);
        // The check sends nothing and here cannot settle the matter, as the list looks the same as
        // before the send; the notice therefore stays.
        QCOMPARE(s.avisoIncierto(), issueUnknownText(detraccion_envios::palabrasTxt()));
    }

    // A mode change goes out once, by the service's id; after a lost answer
    // the list read again tells whether it went through.
    void modoUnaVez_data()
    {
        QTest::addColumn<FakeWriteScenario>("scenario");
        QTest::addColumn<bool>("listaMuestra"); // the list shows what the service stored
        QTest::addColumn<int>("fin");
        QTest::addColumn<QString>("texto"); // the sheet's failure, or the notice
        const int issued = int(IssueEnd::issued), refused = int(IssueEnd::refused);
        // Unlike the bulk TXT, a stored change whose answer was lost ends as issued, because the
        // row's mode in the list gives it away.
        for (const FakeWriteScenario s : fake_write::all())
            QTest::newRow(fake_write::name(s)) << s << true << (fake_write::stores(s) ? issued : refused)
                                               << (fake_write::stores(s) ? QString()
                                                                         : QStringLiteral("Modo no permitido"));
        // The answer is lost and the list, read again, still shows the old mode, so the change is
        // taken as not made.
        QTest::newRow("drop, never listed") << FakeWriteScenario::dropAfterCreate << false << int(IssueEnd::notIssued)
                                            << issueNotIssuedText(detraccion_envios::palabrasModo());
    }
    void modoUnaVez()
    {
        QFETCH(FakeWriteScenario, scenario);
        QFETCH(bool, listaMuestra);
        QFETCH(int, fin);
        QFETCH(QString, texto);
        ManualTime time;
        Fixture f;
        // Shared by the two handlers: the write sets it and the list reads it, so the list changes
        // only once the service has stored the mode.
        auto guardado = std::make_shared<bool>(false);
        f.service.onCreate("POST", kCobrosDetraccionModo, scenario, R"({"id_resolucion":3,"id_servicio":300,"modo":"empresa"})",
                           QStringLiteral("Modo no permitido"), [guardado] { *guardado = true; });
        f.service.on("GET", kCobrosDetracciones, [guardado, listaMuestra](const FakeRequest &) {
            QList<QByteArray> filas = muestra();
            if (*guardado && listaMuestra)
                filas[2] = fila(3, "empresa", "pendiente");
            return FakeResponse::json(200, lista(filas));
        });
        f.modoElegido = QStringLiteral("empresa");
        DetraccionesScreen &s = f.pantalla();
        QVERIFY(runEventsUntilDoneOrWaiting(time, [&] { return !s.loading(); }));
        auto modo = startWatched(s.abrirModo(s.listModel()->recordAt(filaDe(s, 3))));
        QVERIFY(esperarConReloj(time, [&] { return modo->done; }));
        QVERIFY(!modo->error);
        const QList<FakeRequest> envios = f.service.requestsTo("POST", kCobrosDetraccionModo);
        QCOMPARE(envios.size(), 1);
        // The service id is 300 while the resolution id is 3, so sending the wrong one would show
        // here.
        QCOMPARE(QJsonDocument::fromJson(envios.first().body).object().value(QStringLiteral("id_servicio")).toInt(), 300);
        QVERIFY(!lastToast().contains(QStringLiteral("Exception")));
        // Covers the plain answer and the lost ones confirmed by the list: the user is told the
        // same in both cases.
        if (fin == int(IssueEnd::issued)) {
            QVERIFY(f.modoFallo.isEmpty());
            QTRY_COMPARE(lastToast(), QStringLiteral("Gasto de detracción registrado. Revísalo en Pagos."));
            QTRY_VERIFY(s.listModel()->recordAt(filaDe(s, 3)).esEmpresa());
            return;
        }
        // The reason is shown by the sheet that asked for the change, so the screen keeps no
        // notice of its own.
        QCOMPARE(f.modoFallo, texto);
        QVERIFY(s.avisoIncierto().isEmpty());
        // Known not made: the choice may be sent again.
        f.modoElegido = QStringLiteral("exonerada");
        auto otra = startWatched(s.abrirModo(s.listModel()->recordAt(filaDe(s, 3))));
        QVERIFY(esperarConReloj(time, [&] { return otra->done; }));
        QCOMPARE(f.service.requestsTo("POST", kCobrosDetraccionModo).size(), 2);
    }

    // When the list cannot be read after a lost answer, the change stays
    // unknown: that service's mode is closed until "Comprobar de nuevo" knows.
    void modoIncierto()
    {
        ManualTime time;
        Fixture f;
        auto guardado = std::make_shared<bool>(false);
        auto falla = std::make_shared<bool>(false);
        // Storing the change also breaks the list from then on, so the read that would normally
        // settle a lost answer fails too.
        f.service.onCreate("POST", kCobrosDetraccionModo, FakeWriteScenario::gatewayTimeoutAfterCreate, "{}",
                           QString(), [guardado, falla] {
                               *guardado = true;
                               *falla = true;
                           });
        f.service.on("GET", kCobrosDetracciones, [guardado, falla](const FakeRequest &) {
            if (*falla)
                return FakeResponse::json(500, "");
            QList<QByteArray> filas = muestra();
            if (*guardado)
                filas[2] = fila(3, "empresa", "pendiente");
            return FakeResponse::json(200, lista(filas));
        });
        f.modoElegido = QStringLiteral("empresa");
        DetraccionesScreen &s = f.pantalla();
        QVERIFY(runEventsUntilDoneOrWaiting(time, [&] { return !s.loading(); }));
        // A copy taken while the row was still the client's; it serves for the second attempt too,
        // without depending on the model's rows at that moment.
        const DetraccionSpotItem cliente = s.listModel()->recordAt(filaDe(s, 3));
        auto modo = startWatched(s.abrirModo(cliente));
        QVERIFY(esperarConReloj(time, [&] { return modo->done; }));
        const QString incierto = issueUnknownText(detraccion_envios::palabrasModo());
        QCOMPARE(s.avisoIncierto(), incierto);
        QCOMPARE(f.modoFallo, incierto);
        QVERIFY(s.puedeComprobar());
        QVERIFY(s.botonConciliar()->isEnabled()); // only that service's mode is closed
        auto otra = startWatched(s.abrirModo(cliente));
        QVERIFY(esperarConReloj(time, [&] { return otra->done; }));
        // The second attempt opened with the same choice but was stopped before sending.
        QCOMPARE(f.service.requestsTo("POST", kCobrosDetraccionModo).size(), 1);
        *falla = false;
        // The list can be read again and shows row 3 as a company row, which settles the change:
        // the notice goes and no second send is needed.
        auto comprobar = startWatched(s.comprobarDeNuevo());
        QVERIFY(esperarConReloj(time, [&] { return comprobar->done; }));
        QVERIFY(s.avisoIncierto().isEmpty());
        QTRY_VERIFY(s.listModel()->recordAt(filaDe(s, 3)).esEmpresa());
        QCOMPARE(f.service.requestsTo("POST", kCobrosDetraccionModo).size(), 1);
    }

    // Two files, one unreadable: the summary names both; a lost upload tells
    // the routine's words and closes the floating action.
    void conciliacion_data()
    {
        QTest::addColumn<FakeWriteScenario>("scenario");
        QTest::addColumn<QString>("toast");
        QTest::addColumn<bool>("incierto");
        // The numbers come from one file: `parsed` is 3 and `matched` has three entries. The empty
        // file adds to the 2 files and is the 1 with error.
        QTest::newRow("read") << FakeWriteScenario::answered
                              << "Conciliación: 2 archivos · 3 leídos · 3 conciliados · 1 archivo(s) con error" << false;
        QTest::newRow("504") << FakeWriteScenario::gatewayTimeoutAfterCreate << "No se pudo conciliar ningún archivo"
                             << true;
        QTest::newRow("200 not JSON") << FakeWriteScenario::notJsonAfterCreate << "No se pudo conciliar ningún archivo"
                                      << true;
        // Also a failure, but a definite one: the service answered that it refused, so nothing is
        // left in doubt and the action stays open.
        QTest::newRow("200 ok false") << FakeWriteScenario::refusedOkFalse << "No se pudo conciliar ningún archivo"
                                      << false;
    }
    void conciliacion()
    {
        QFETCH(FakeWriteScenario, scenario);
        QFETCH(QString, toast);
        QFETCH(bool, incierto);
        ManualTime time;
        Fixture f;
        f.service.onCreate("POST", kCobrosConciliar, scenario,
                           R"({"parsed":3,"matched":[{"a":1},{"a":2},{"a":3}]})", QStringLiteral("Archivo rechazado"));
        // An empty file counts as unreadable and is not uploaded, which is why a single request is
        // expected for two files.
        PlatformFile vacio;
        vacio.name = QStringLiteral("vacio.csv");
        vacio.bytes = QByteArray();
        PlatformFile bueno;
        bueno.name = QStringLiteral("reporte.csv");
        bueno.bytes = QByteArray("ruc;monto\n20100070970;10\n");
        f.archivos = {bueno, vacio};
        DetraccionesScreen &s = f.pantalla();
        QVERIFY(runEventsUntilDoneOrWaiting(time, [&] { return !s.loading(); }));
        auto corrida = startWatched(s.conciliar());
        QVERIFY(esperarConReloj(time, [&] { return corrida->done; }));
        QCOMPARE(f.service.requestsTo("POST", kCobrosConciliar).size(), 1);
        QTRY_COMPARE(lastToast(), toast);
        QCOMPARE(!s.avisoIncierto().isEmpty(), incierto);
        // Only an unknown end closes the button, since sending the same file again might repeat a
        // reconciliation already made.
        QCOMPARE(s.botonConciliar()->isEnabled(), !incierto);
        if (incierto)
            QCOMPARE(s.avisoIncierto(), issueUnknownText(detraccion_envios::palabrasConciliacion()));
    }

    // The row actions reach their calls: the constancia by resolution id
    // with its title and file name, the details by resolution id, a pending
    // designation opens the mode, the client's file and its TXT help.
    void accionesPorFila()
    {
        Fixture f;
        // Two answers for two openings: first the file, then an empty body, which must be reported
        // as a failed download even though its status is 200.
        f.service.on("GET", detraccionPath(4, QStringLiteral("/constancia/download")),
                     QList<FakeResponse>{FakeResponse::text(200, "%PDF-1.4 constancia"), FakeResponse::text(200, "")});
        f.service.on("GET", detraccionPath(2, QStringLiteral("/deposito-individual")),
                     FakeResponse::json(200, R"({"monto_deposito":20,"tipo_operacion":"1001"})"));
        // The same route is called twice: first for the data the sheet shows, then for the help
        // TXT once the user asks for it.
        f.service.on("POST", detraccionPath(3, QStringLiteral("/ficha-cliente")),
                     QList<FakeResponse>{FakeResponse::json(200, R"({"ficha":{"ruc_proveedor":"20111111111","serie":"F001","numero":"3"}})"),
                                         FakeResponse::text(200, "ayuda")});
        DetraccionesScreen &s = f.cargada();

        runTask(s.abrirConstancia(s.listModel()->recordAt(filaDe(s, 4))));
        // The title is the receipt number and the file name is built from the resolution id.
        QCOMPARE(f.constancia, (QStringList{"F001-4", "constancia_4", "%PDF-1.4 constancia"}));
        QVERIFY(!s.abriendo());
        runTask(s.abrirConstancia(s.listModel()->recordAt(filaDe(s, 4))));
        QCOMPARE(f.constancia.last(), QStringLiteral("No se pudo descargar la constancia"));
        // No file: nothing asked.
        f.constancia.clear();
        runTask(s.abrirConstancia(s.listModel()->recordAt(filaDe(s, 1))));
        QVERIFY(f.constancia.isEmpty());

        runTask(s.onDetalle(s.listModel()->recordAt(filaDe(s, 2))));
        QCOMPARE(f.deposito, QStringLiteral(R"({"monto_deposito":20,"tipo_operacion":"1001"})"));
        // The same action leads to two places: row 2 opens the deposit details and leaves the mode
        // alone, while row 5, still to be designated, opens the mode sheet below.
        QVERIFY(!f.modoAbierto);
        runTask(s.onDetalle(s.listModel()->recordAt(filaDe(s, 5))));
        QCOMPARE(f.modoAbierto, 5);

        // Without this the sheet would be closed after showing its text and the second answer
        // would not be asked for.
        f.fichaDescarga = true;
        runTask(s.mostrarFicha(s.listModel()->recordAt(filaDe(s, 3))));
        QVERIFY(f.fichaTexto.startsWith(QStringLiteral("RUC proveedor: 20111111111\n")));
        // Series and number arrive as separate fields and are joined for the text: F001 and 3 give
        // F001-3.
        QVERIFY(f.fichaTexto.contains(QStringLiteral("CPE: F001-3")));
        QTRY_COMPARE(f.guardados.size(), 1);
        QCOMPARE(f.guardados.first().at(0), QStringLiteral("TXT ayuda adquiriente"));
        QCOMPARE(f.guardados.first().at(2), QStringLiteral("ayuda"));
        QTRY_COMPARE(lastToast(), QStringLiteral("TXT de ayuda guardado"));
        QVERIFY(!s.busy());
    }

    // Saves pictures and compares nothing itself: a selected row at two card widths and one table
    // width, then the empty list and the error page.
    void snapshots()
    {
        for (const int width : {390, 700, 1280}) {
            Fixture f;
            DetraccionesScreen &s = f.cargada(width);
            s.tocarCelda(filaDe(s, 1), DetraccionesListModel::Seleccion);
            QTest::qWait(50);
            saveSnapshotsInThemes(&s, QStringLiteral("detracciones_%1").arg(width), {width}, 900);
        }
        // The empty list is spelled out because a Fixture without arguments would load the five
        // sample rows.
        Fixture vacio{QList<QByteArray>{}};
        DetraccionesScreen &v = vacio.cargada(1280);
        saveSnapshotsInThemes(&v, QStringLiteral("detracciones_vacio"), {1280}, 700);
        Fixture error;
        // Registered before the screen is created, so the very first load fails and there are no
        // rows to hide the error page.
        error.service.on("GET", kCobrosDetracciones, FakeResponse::json(500, R"({"detail":"Servicio no disponible"})"));
        DetraccionesScreen &e = error.cargada(390);
        saveSnapshotsInThemes(&e, QStringLiteral("detracciones_error"), {390}, 700);
    }
};

// The .moc include at the end is required because the Q_OBJECT class is declared in this .cpp and
// not in a header.
KORVAN_UI_TEST_MAIN(TstDetraccionesScreen)

} // namespace tst_detracciones_screen

#include "tst_detracciones_screen.moc"
