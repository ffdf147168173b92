/*
 * Runs the productivity screen against a fake HTTP service and checks what it asks for, how it
 * merges the answers and what it shows. A test first scripts the services list and the monthly
 * windows, then builds a Login with the real repositories and controller, sets the months and
 * usually the rights, and only then shows the screen. From there it waits until the state has a
 * loaded key and no load running, and compares requests, figures and widgets. The Login is
 * declared before the screen because the screen works on the Login's members and has to be
 * destroyed first. Time is a manual clock set anew for each test, so the tooltip delay is advanced
 * by hand.
 */
#include "core/time/fecha_lima.h"
#include "fake_service.h"
#include "features/general/record_list_model.h"
#include "features/modules/finanzas/finanzas_periodo_store.h"
#include "features/modules/resultados/repositories/resultados_repository.h"
#include "features/modules/resultados/ui/productividad_timeline_comparativo.h"
#include "features/modules/resultados/ui/resultados_productividad_screen.h"
#include "features/modules/servicios/controllers/servicios_controller.h"
#include "manual_timers.h"
#include "services/session/permissions_notifier.h"
#include "theme_test_support.h"

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTest>
#include <QUrlQuery>
#include "test_main.h"

namespace tst_productividad_screen {

using namespace test_support;
using namespace std::chrono_literals;

namespace {

const QString kServicios = QStringLiteral("/api/auth/servicios/");
const QString kVentanas = QStringLiteral("/api/auth/resultados/productividad/ventanas");

// The coroutine returns without awaiting anything, so getting the token adds no request and no
// delay to the ones being counted.
TokenProvider token()
{
    return []() -> QCoro::Task<QString> { co_return QStringLiteral("tok"); };
}

// Matches the `id_organizacion` of 1 in the service rows below.
OrgIdProvider org()
{
    return [] { return QStringLiteral("1"); };
}

// Services of January (unit 3) and March (units 3 and 4).
QByteArray serviciosJson()
{
    // The same three rows come back whatever the query asks, so narrowing by month or unit that a
    // test sees is done on the client. Service 11 is the one with `estado`, route, weight and
    // invoice total, which the KPI and open card checks use.
    return R"({"items": [
        {"id_servicio": 11, "id_organizacion": 1, "fecha_servicio": "2025-01-10", "id_ejecutora": 3, "es_activo": true,
         "codigo": "EXP-2025-000011", "cliente_nombre": "Agro Norte", "fecha_guia_remision": "2025-01-12",
         "flete_lugar_origen": "Ica", "flete_lugar_destino": "Callao", "peso_neto_kg": 28500, "unidad_ticket": "TN",
         "total_factura": 1250.5, "estado": "confirmado"},
        {"id_servicio": 12, "id_organizacion": 1, "fecha_servicio": "2025-03-05", "id_ejecutora": 3, "es_activo": true,
         "codigo": "S-12", "cliente_nombre": "Minera Sur", "fecha_guia_remision": "2025-03-07"},
        {"id_servicio": 13, "id_organizacion": 1, "fecha_servicio": "2025-03-08", "id_ejecutora": 4, "es_activo": true,
         "codigo": "S-13", "cliente_nombre": "Pesquera Centro", "fecha_guia_remision": "2025-03-10"}]})";
}

// Builds one window from few dates: `desde` is also the clip start, and `fin` serves as the end of
// the range, of the work and of the clip. The duration is a fixed 6 whatever the dates, so no test
// should derive anything from it.
QByteArray ventana(int id, const char *desde, const char *inicio, const char *fin, bool completo,
                   const char *etiqueta = "", const char *paro = nullptr)
{
    QString extra;
    // A stoppage runs from `paro` to the start of work: 2025-03-06 and 2025-03-12 give a stoppage
    // from the 6th to the 12th. Without `paro` both keys are left out of the JSON rather than sent
    // as null.
    if (paro)
        extra = QStringLiteral(R"(, "paralizacion_desde": "%1", "paralizacion_hasta": "%2")")
                    .arg(QLatin1String(paro), QLatin1String(inicio));
    // The first arg() fills %1 and the second fills %2 to %7 in a single pass, so a label
    // containing a percent sign would not be taken for a place marker. %3 and %5 are used several
    // times and each occurrence is replaced.
    return QStringLiteral(R"({"id_servicio": %1, "etiqueta": "%2", "fecha_desde": "%3", "fecha_hasta": "%5",
        "fecha_inicio_trabajo": "%4", "fecha_fin_trabajo": "%5", "inicio_clip": "%3", "fin_clip": "%5",
        "duracion_dias": 6, "completo_ok": %6%7})")
        .arg(id)
        .arg(QLatin1String(etiqueta), QLatin1String(desde), QLatin1String(inicio), QLatin1String(fin),
             completo ? QStringLiteral("true") : QStringLiteral("false"), extra)
        .toUtf8();
}

QByteArray respuesta(const QString &mes, const QList<QByteArray> &items)
{
    // Every month ends on day 28 here, March too. A test that expects 31 March as the end of the
    // range therefore proves that the range comes from the chosen months and not from this answer.
    return QStringLiteral(R"({"mes": "%1", "mes_desde": "%1-01", "mes_hasta": "%1-28", "min_inicio": "%1-01",
                              "max_fin": "%1-28", "items": [)")
               .arg(mes)
               .toUtf8()
           + items.join(',') + "]}";
}

QString mesDe(const FakeRequest &r)
{
    return QUrlQuery(r.query).queryItemValue(QStringLiteral("mes"));
}

// Full decoding turns an encoded comma back into a plain one, so tests can compare with "3,4"
// however the client escaped it. A missing parameter gives an empty string.
QString ejecutorasDe(const FakeRequest &r)
{
    return QUrlQuery(r.query).queryItemValue(QStringLiteral("ejecutoras"), QUrl::FullyDecoded);
}

// Each month's windows; "2025-01" gives service 11 a window that March's replaces.
FakeResponse ventanasDe(const QString &mes)
{
    // Any month other than January gets the three windows of March under its own `mes`, which
    // holds for July in fotos() as well.
    if (mes == QLatin1String("2025-01"))
        return FakeResponse::json(200, respuesta(mes, {ventana(11, "2025-01-10", "2025-01-10", "2025-01-16", true, "ene")}));
    return FakeResponse::json(
        200, respuesta(mes, {ventana(11, "2025-01-10", "2025-01-11", "2025-01-18", true, "mar"),
                             ventana(12, "2025-03-05", "2025-03-12", "2025-03-20", false, "", "2025-03-06"),
                             ventana(13, "2025-03-08", "2025-03-09", "2025-03-15", true)}));
}

// Sets the standard deadline alone; the other deadlines keep their defaults. The long 30 s default
// keeps a slow machine from turning an ordinary test into a time-out.
ServiciosRepository::Deadlines plazos(std::chrono::milliseconds standard = 30s)
{
    ServiciosRepository::Deadlines d;
    d.standard = standard;
    return d;
}

// A login as the content table wires the screen, over the fake service.
struct Login
{
    explicit Login(FakeService &fake, ServiciosRepository::Deadlines deadlines = plazos())
        : base(fake.baseUrl()), serviciosRepo(std::make_unique<ServiciosApi>(base, token(), org()), deadlines),
          resultados(std::make_unique<ResultadosApi>(base, token(), org())), servicios(serviciosRepo)
    {
    }

    // Rights and periods are handed over by address, so the Login must stay alive as long as the
    // screen built from this.
    ResultadosProductividadState::Fuentes fuentes()
    {
        return {.servicios = servicios, .resultados = resultados, .permisos = &permisos, .periodos = &periodos};
    }
    // Stands for the arrival of the user's profile. "{}" has no `ejecutoras_permitidas` and means
    // no restriction, which is not the same as not calling this at all: then the screen keeps
    // waiting.
    void derechos(const char *me) { permisos.applyFromMe(QJsonDocument::fromJson(me).object()); }
    // Stores the months under the screen's own scope. The tests call it before building the
    // screen, so its first load already has its period.
    void meses(const QStringList &m) { periodos.setMesesMultiPara(ResultadosProductividadState::scope(), m); }

    // Members are built in this order, whatever the constructor's list says: the address before
    // the APIs that take it, and the services repository before the controller that takes it. Keep
    // the order when adding members.
    QString base;
    ServiciosRepository serviciosRepo;
    ResultadosRepository resultados;
    ServiciosController servicios;
    PermissionsNotifier permisos;
    FinanzasPeriodoStore periodos;
};

// Sorted because requests that go out together may arrive in either order.
QStringList mesesPedidos(const FakeService &fake)
{
    QStringList out;
    for (const FakeRequest &r : fake.requestsTo("GET", kVentanas))
        out << mesDe(r);
    std::sort(out.begin(), out.end());
    return out;
}

// Writes the windows as "id:label" joined by commas, with a bare id when the label is empty, such
// as "11:mar,12,13". The order is kept, so a comparison checks ids, labels and order at once.
QString etiquetas(const QList<ProductividadVentana> &v)
{
    QStringList out;
    for (const ProductividadVentana &w : v)
        out << QString::number(w.idServicio) + (w.etiqueta.isEmpty() ? QString() : QLatin1Char(':') + w.etiqueta);
    return out.join(QLatin1Char(','));
}

// Says that some load has finished and none is running, not which one. After a change of period or
// unit the old key may still be there, so those waits compare the key or the request count as
// well.
bool cargado(const ResultadosProductividadScreen &s)
{
    return s.state().loadedKey() && !s.state().cargando();
}

// Looks among the child objects first and then among the widget's own actions, since an action
// added to a widget need not be its child. The first one with the refresh shortcut is triggered.
void triggerF5(QWidget *w)
{
    for (QAction *a : w->findChildren<QAction *>())
        if (a->shortcut() == QKeySequence(QKeySequence::Refresh))
            return a->trigger();
    for (QAction *a : w->actions())
        if (a->shortcut() == QKeySequence(QKeySequence::Refresh))
            return a->trigger();
    // QFAIL returns from this helper only; the test is marked as failed but its body goes on after
    // the call.
    QFAIL("no F5 action");
}

} // namespace

// Qt Test runs the private slots one by one, with init() before and cleanup() after each test and
// each data row, so no test depends on what another left behind.
class TstProductividadScreen : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        m_time = std::make_unique<ManualTime>();
        // 17:00 UTC is noon in Lima, so the day is 25 March in both zones and no date depends on
        // the conversion.
        m_time->clock.set(QDateTime(QDate(2025, 3, 25), QTime(17, 0), Qt::UTC));
    }
    // Frees the clock before the next init(). The assignment there would otherwise build the new
    // one while the old one still exists.
    void cleanup() { m_time.reset(); }

    void mesesJuntosYClave();
    void unMesFallidoEsLocal();
    void cambioDePeriodoDescartaLaRespuestaVieja();
    void usuarioRestringido();
    void busquedas();
    // Qt Test pairs this with errorDeServicios() by the `_data` suffix and runs that test once per
    // row.
    void errorDeServicios_data();
    void errorDeServicios();
    void tooltipTrasLaEspera();
    void tarjetaAbiertaYRecarga();
    void fotos();

private:
    std::unique_ptr<ManualTime> m_time;
};

// The months' requests go out together; the later month's window takes the
// earlier one's place; the range is the months'; a unit is a key of its own.
void TstProductividadScreen::mesesJuntosYClave()
{
    FakeService fake;
    fake.on("GET", kServicios, FakeResponse::json(200, serviciosJson()));
    fake.on("GET", kVentanas, [](const FakeRequest &r) { return ventanasDe(mesDe(r)); });
    Login l(fake);
    l.derechos("{}");
    // March goes in first, yet the key below reads January first and March's window still wins, so
    // neither follows the order in which the months were chosen.
    l.meses({QStringLiteral("2025-03"), QStringLiteral("2025-01")});
    ResultadosProductividadScreen s(l.fuentes(), nullptr);
    s.resize(1280, 900);
    s.show();
    QTRY_VERIFY_WITH_TIMEOUT(cargado(s) && s.figuras().filas.size() == 3, 20000);
    QCOMPARE(mesesPedidos(fake), (QStringList{"2025-01", "2025-03"}));
    QVERIFY(ejecutorasDe(fake.requestsTo("GET", kVentanas).first()).isEmpty());
    // The key is the months in order, the unit or "all", and the scope, separated by bars.
    QCOMPARE(*s.state().loadedKey(), QStringLiteral("2025-01,2025-03|all|alc:org"));
    // Service 11 is in both answers, as "ene" in January's and "mar" in March's; merging by
    // service leaves one window with the later month's label.
    QCOMPARE(etiquetas(s.state().ventanas()), QStringLiteral("11:mar,12,13"));
    QCOMPARE(fechaLima(s.figuras().rangoDesde), QDate(2025, 1, 1));
    QCOMPARE(fechaLima(s.figuras().rangoHasta), QDate(2025, 3, 31));
    QCOMPARE(s.figuras().stats.total, 3);
    // The windows of 11 and 13 both say `completo_ok` true, so a count of 1 shows that this figure
    // does not come from that flag.
    QCOMPARE(s.figuras().stats.completos, 1); // service 11 is "confirmado"
    // The entry for all units plus units 3 and 4.
    QCOMPARE(s.selectorEjecutora()->count(), 3);

    // Unit 4: its own key and the id as `ejecutoras`.
    s.selectorEjecutora()->setCurrentIndex(s.selectorEjecutora()->findData(QVariant::fromValue(qint64(4))));
    // QComboBox emits activated() for a choice by the user and not for setCurrentIndex(), so the
    // signal is sent by hand to act as one.
    emit s.selectorEjecutora()->activated(s.selectorEjecutora()->currentIndex());
    QTRY_VERIFY_WITH_TIMEOUT(cargado(s) && s.state().loadedKey()->startsWith(QStringLiteral("2025-01,2025-03|4|")), 20000);
    // Two requests from the first load and two more for unit 4, one per month.
    QCOMPARE(fake.requestsTo("GET", kVentanas).size(), 4);
    QCOMPARE(ejecutorasDe(fake.requestsTo("GET", kVentanas).last()), QStringLiteral("4"));
    // The fake ignores `ejecutoras` and still answers with the windows of other units, so one row
    // means that windows without a visible service are dropped.
    QCOMPARE(s.figuras().filas.size(), 1);
    QCOMPARE(s.figuras().visibles.size(), 1);

    // January alone has nothing of unit 4: back to all units, loaded again.
    s.state().aplicarPeriodo(QStringList{QStringLiteral("2025-01")});
    // January's only service, 11, belongs to unit 3. Unit 4 is thus no longer a choice, and the
    // key has to return to "all" instead of keeping a unit with nothing to show.
    QTRY_VERIFY_WITH_TIMEOUT(cargado(s) && *s.state().loadedKey() == QStringLiteral("2025-01|all|alc:org"), 20000);
    QCOMPARE(s.state().ejecutoraSeleccionada(), std::nullopt);
    QCOMPARE(s.selectorEjecutora()->currentIndex(), 0);
    QVERIFY(ejecutorasDe(fake.requestsTo("GET", kVentanas).last()).isEmpty());
}

// One month failing makes both local: nothing of the good answer is used, and no message shows.
void TstProductividadScreen::unMesFallidoEsLocal()
{
    FakeService fake;
    fake.on("GET", kServicios, FakeResponse::json(200, serviciosJson()));
    fake.on("GET", kVentanas, [](const FakeRequest &r) {
        return mesDe(r) == QLatin1String("2025-03") ? FakeResponse::json(500, "{}") : ventanasDe(mesDe(r));
    });
    Login l(fake);
    l.derechos("{}");
    l.meses({QStringLiteral("2025-01"), QStringLiteral("2025-03")});
    ResultadosProductividadScreen s(l.fuentes(), nullptr);
    s.resize(1280, 900);
    s.show();
    // A load that fell back to local windows still counts as loaded and sets the key; otherwise
    // this wait would run out.
    QTRY_VERIFY_WITH_TIMEOUT(cargado(s), 20000);
    // The windows of every service in the two months, computed here from the services' own dates.
    QCOMPARE(etiquetas(s.state().ventanas()), QStringLiteral("11:EXP-2025-000011,12:S-12,13:S-13"));
    QCOMPARE(s.figuras().filas.size(), 3);
    QCOMPARE(mesesPedidos(fake), (QStringList{"2025-01", "2025-03"}));
    // Local windows are labelled with the service codes and "ene" comes only from the server's
    // January answer, so finding it here would mean that the two sources were mixed.
    QVERIFY2(!etiquetas(s.state().ventanas()).contains(QStringLiteral("ene")), qPrintable(etiquetas(s.state().ventanas())));
    QCOMPARE(int(s.figuras().estado), int(ProductividadFiguras::Estado::Contenido));
    QCOMPARE(s.statePages()->currentWidget(), s.contenido());
}

// A load overtaken by another period changes nothing when its answer arrives at last.
void TstProductividadScreen::cambioDePeriodoDescartaLaRespuestaVieja()
{
    FakeService fake;
    fake.on("GET", kServicios, FakeResponse::json(200, serviciosJson()));
    fake.on("GET", kVentanas, [](const FakeRequest &r) {
        FakeResponse a = ventanasDe(mesDe(r));
        // January's answer stays in the fake until releaseHeld(), which keeps the first load
        // running while the period changes.
        if (mesDe(r) == QLatin1String("2025-01"))
            a.heldBack();
        return a;
    });
    Login l(fake);
    l.derechos("{}");
    l.meses({QStringLiteral("2025-01")});
    ResultadosProductividadScreen s(l.fuentes(), nullptr);
    s.resize(1280, 900);
    s.show();
    // Waits until the January request has reached the fake. Changing the period earlier could
    // leave no request to overtake.
    QTRY_COMPARE_WITH_TIMEOUT(fake.requestsTo("GET", kVentanas).size(), 1, 20000);
    QVERIFY(s.state().cargando());
    s.state().aplicarPeriodo(QStringList{QStringLiteral("2025-03")});
    QTRY_VERIFY_WITH_TIMEOUT(cargado(s), 20000);
    QCOMPARE(*s.state().loadedKey(), QStringLiteral("2025-03|all|alc:org"));
    fake.releaseHeld();
    // Gives the late answer time to reach the client. That nothing happens cannot be polled for,
    // so a fixed wait is needed; if the answer were applied, the key would go back to
    // "2025-01|all|alc:org" and the label to "ene".
    QTest::qWait(300);
    QCOMPARE(*s.state().loadedKey(), QStringLiteral("2025-03|all|alc:org"));
    QCOMPARE(etiquetas(s.state().ventanas()), QStringLiteral("11:mar,12,13"));
    QVERIFY(!s.state().cargando());
}

// Nothing loads nor shows before the rights; a restricted "Todas" sends the
// user's units; a change of his units loads once more.
void TstProductividadScreen::usuarioRestringido()
{
    FakeService fake;
    fake.on("GET", kServicios, FakeResponse::json(200, serviciosJson()));
    fake.on("GET", kVentanas, [](const FakeRequest &r) { return ventanasDe(mesDe(r)); });
    Login l(fake);
    l.meses({QStringLiteral("2025-03")});
    ResultadosProductividadScreen s(l.fuentes(), nullptr);
    s.resize(1280, 900);
    s.show();
    // The services list does load without rights; what waits for them is the windows request and
    // everything the screen shows.
    QTRY_COMPARE_WITH_TIMEOUT(l.servicios.items().size(), 3, 20000);
    QTest::qWait(200);
    QCOMPARE(fake.requestsTo("GET", kVentanas).size(), 0);
    QCOMPARE(int(s.figuras().estado), int(ProductividadFiguras::Estado::Esperando));
    QVERIFY(s.figuras().visibles.isEmpty());

    l.derechos(R"({"ejecutoras_permitidas": [3]})");
    QTRY_VERIFY_WITH_TIMEOUT(cargado(s), 20000);
    // Leaves time for a second request to show up, so that the count of 1 means exactly one load
    // and not just the first of two.
    QTest::qWait(100);
    QCOMPARE(fake.requestsTo("GET", kVentanas).size(), 1);
    QCOMPARE(ejecutorasDe(fake.requestsTo("GET", kVentanas).first()), QStringLiteral("3"));
    QCOMPARE(s.figuras().visibles.size(), 1); // service 12; 13 is unit 4's
    QCOMPARE(s.figuras().filas.size(), 1);
    // The entry for all units plus unit 3; unit 4 is not offered to this user.
    QCOMPARE(s.selectorEjecutora()->count(), 2);

    // The units come as 4, 3 and are sent as "3,4", so the order in the profile does not change
    // the request.
    l.derechos(R"({"ejecutoras_permitidas": [4, 3]})");
    QTRY_COMPARE_WITH_TIMEOUT(fake.requestsTo("GET", kVentanas).size(), 2, 20000);
    QTRY_VERIFY_WITH_TIMEOUT(cargado(s), 20000);
    QTest::qWait(100);
    QCOMPARE(fake.requestsTo("GET", kVentanas).size(), 2);
    QCOMPARE(ejecutorasDe(fake.requestsTo("GET", kVentanas).last()), QStringLiteral("3,4"));
    QCOMPARE(s.figuras().visibles.size(), 2);
}

// The services screen's search narrows nothing here; the screen's own
// search narrows the KPIs, rows and cards and sends nothing.
void TstProductividadScreen::busquedas()
{
    FakeService fake;
    fake.on("GET", kServicios, FakeResponse::json(200, serviciosJson()));
    fake.on("GET", kVentanas, [](const FakeRequest &r) { return ventanasDe(mesDe(r)); });
    Login l(fake);
    l.derechos("{}");
    l.meses({QStringLiteral("2025-01"), QStringLiteral("2025-03")});
    ResultadosProductividadScreen s(l.fuentes(), nullptr);
    s.resize(1280, 900);
    s.show();
    QTRY_VERIFY_WITH_TIMEOUT(cargado(s) && s.figuras().filas.size() == 3, 20000);
    // Taken once loading is over; the last check compares with it to show that neither search sent
    // a request.
    const qsizetype pedidos = fake.requestsTo("GET", kVentanas).size();

    // The services controller is shared, so a search typed on its own screen also reaches this
    // one. If it were applied here, only service 12 would be left.
    l.servicios.setSearch(QStringLiteral("S-12"));
    QTest::qWait(50);
    QCOMPARE(s.figuras().visibles.size(), 3);
    QCOMPARE(s.figuras().filas.size(), 3);

    // Matches the client "Minera Sur" of service 12, which shows that the search ignores case and
    // looks at more than the code.
    QTest::keyClicks(s.searchField(), QStringLiteral("minera"));
    QTRY_COMPARE_WITH_TIMEOUT(s.figuras().visibles.size(), 1, 20000);
    QCOMPARE(s.figuras().filas.size(), 1);
    QCOMPARE(s.figuras().stats.total, 1);
    QCOMPARE(s.filas()->rowCount(), 1);
    QCOMPARE(s.timeline()->filas().size(), 2); // its window and its stoppage
    QTest::qWait(100);
    QCOMPARE(fake.requestsTo("GET", kVentanas).size(), pedidos);
}

// A failed services list with nothing on hand is the error page in Spanish, never "Sin datos".
void TstProductividadScreen::errorDeServicios_data()
{
    QTest::addColumn<int>("caso"); // 0: connection dropped, 1: time-out, 2: pages past the list's ceiling
    QTest::addColumn<QString>("texto");
    QTest::newRow("dropped connection")
        << 0 << "No hay conexión con el servidor o la consulta tardó demasiado. Verificá tu red e intentá de nuevo.";
    QTest::newRow("time-out") << 1 << "La carga de servicios se demoró demasiado (timeout).";
    QTest::newRow("past the ceiling: no windows from a cut list")
        << 2 << "Listar servicios falló: la lista tiene más de 500 registros, demasiados para cargarla completa.";
}

void TstProductividadScreen::errorDeServicios()
{
    QFETCH(int, caso);
    QFETCH(QString, texto);
    FakeService fake;
    if (caso == 0)
        fake.on("GET", kServicios, FakeResponse::drop());
    else if (caso == 1)
        fake.on("GET", kServicios, FakeResponse::json(200, serviciosJson()).heldBack());
    else
        fake.on("GET", kServicios, [](const FakeRequest &r) {
            // Full pages for ever.
            const int n = QUrlQuery(r.query).queryItemValue(QStringLiteral("page")).toInt();
            QList<QByteArray> rows;
            // Page 1 holds ids 1 to 100, page 2 holds 101 to 200 and so on. No page is short and
            // no id repeats, so neither can end the listing; what stops it is the ceiling.
            for (int id = 100 * n - 99; id <= 100 * n; ++id)
                rows << "{\"id_servicio\": " + QByteArray::number(id)
                            + ", \"id_organizacion\": 1, \"fecha_servicio\": \"2025-03-05\"}";
            return FakeResponse::json(200, "{\"items\": [" + rows.join(',') + "]}");
        });
    // Only the time-out row gets the short deadline. With 30 s the other two rows cannot end in a
    // time-out and show the wrong message.
    Login l(fake, plazos(caso == 1 ? 250ms : 30s));
    // Has to be set before the screen starts loading. The 500 appears in the expected message, so
    // the two change together.
    l.serviciosRepo.setFullListCeiling(500);
    l.derechos("{}");
    l.meses({QStringLiteral("2025-03")});
    ResultadosProductividadScreen s(l.fuentes(), nullptr);
    s.resize(1280, 900);
    s.show();
    QTRY_COMPARE_WITH_TIMEOUT(int(s.figuras().estado), int(ProductividadFiguras::Estado::Error), 20000);
    QCOMPARE(s.listState(), RecordListScreen::ListState::error);
    QCOMPARE(s.errorText()->text(), texto);
    auto *retry = s.findChild<QPushButton *>(QStringLiteral("ProductividadReintentar"));
    // isVisibleTo() asks whether the button would show if the screen does, so the check does not
    // depend on the window being mapped.
    QVERIFY(retry && retry->isVisibleTo(&s));
    QVERIFY(!s.emptyTitle()->isVisibleTo(&s));
    QVERIFY(s.figuras().filas.isEmpty());
    // In the third case hundreds of services had already arrived; none of them may lead to a
    // window, since a cut list would pass for a complete one.
    QVERIFY(s.state().ventanas().isEmpty());
    // Let go only after the checks; an earlier release could bring the answer in before the
    // deadline.
    if (caso == 1)
        fake.releaseHeld();
    if (caso == 1)
        saveSnapshotsInThemes(&s, QStringLiteral("productividad_error"));
}

// The bar's tooltip shows after the hover delay and goes on leaving.
void TstProductividadScreen::tooltipTrasLaEspera()
{
    FakeService fake;
    fake.on("GET", kServicios, FakeResponse::json(200, serviciosJson()));
    fake.on("GET", kVentanas, [](const FakeRequest &r) { return ventanasDe(mesDe(r)); });
    Login l(fake);
    l.derechos(R"({"ejecutoras_permitidas": [3]})");
    l.meses({QStringLiteral("2025-03")});
    ResultadosProductividadScreen s(l.fuentes(), nullptr);
    s.resize(1280, 900);
    s.show();
    // March and unit 3 leave service 12 alone, which takes two rows: its window and its stoppage.
    QTRY_VERIFY_WITH_TIMEOUT(cargado(s) && s.timeline()->filas().size() == 2, 20000);
    ProductividadTimelineComparativo *t = s.timeline();
    QVERIFY(t->isVisible());
    // Row 0: service 12's window (its work starts after its stoppage).
    const QPoint centro = t->barraDe(0).center().toPoint();
    QTest::mouseMove(t->lienzo(), centro);
    // Offscreen may drop the synthetic move; the same row again changes nothing.
    t->hoverEn(centro);
    QVERIFY(t->tooltipTexto().isEmpty());
    // With the manual clock the limit is tested exactly: nothing at 1 ms before the delay, the
    // text once that last millisecond passes.
    m_time->advance(ProductividadTimelineComparativo::kEsperaTooltip - 1ms);
    QVERIFY(t->tooltipTexto().isEmpty());
    m_time->advance(1ms);
    QCOMPARE(t->tooltipTexto().split(QLatin1Char('\n')).first(), QStringLiteral("Expediente: S-12"));
    QVERIFY(t->tooltipTexto().contains(QStringLiteral("Fin trabajo: 20/03/2025")));
    t->salir();
    QVERIFY(t->tooltipTexto().isEmpty());
    // The stoppage's tooltip names the service it comes before.
    t->hoverEn(t->barraDe(1).center());
    // Moving to another bar starts a new wait, so the full delay has to pass again.
    m_time->advance(ProductividadTimelineComparativo::kEsperaTooltip);
    QVERIFY(t->tooltipTexto().startsWith(QStringLiteral("Paralización\n")));
    QVERIFY(t->tooltipTexto().contains(QStringLiteral("Tras: S-12")));
}

// One card open at a time; F5 reloads services and windows and the open card stays.
void TstProductividadScreen::tarjetaAbiertaYRecarga()
{
    FakeService fake;
    fake.on("GET", kServicios, FakeResponse::json(200, serviciosJson()));
    fake.on("GET", kVentanas, [](const FakeRequest &r) { return ventanasDe(mesDe(r)); });
    Login l(fake);
    l.derechos("{}");
    l.meses({QStringLiteral("2025-01"), QStringLiteral("2025-03")});
    ResultadosProductividadScreen s(l.fuentes(), nullptr);
    s.resize(1280, 900);
    s.show();
    QTRY_VERIFY_WITH_TIMEOUT(cargado(s) && s.filas()->rowCount() == 3, 20000);
    // The table grows with its open card, so this height shows later that closing gives the space
    // back.
    const int altoCerrado = s.tabla()->height();
    s.tocarFila(1);
    // Kept as a record id because the reload rebuilds the rows, and a row number would not prove
    // that the same service is still open.
    const qint64 abierta = s.filas()->recordIdAt(1);
    QCOMPARE(s.filaAbierta(), std::optional<qint64>(abierta));
    QVERIFY(s.tabla()->height() > altoCerrado);
    s.tocarFila(2);
    QCOMPARE(s.filaAbierta(), std::optional<qint64>(s.filas()->recordIdAt(2)));
    s.tocarFila(2);
    QCOMPARE(s.filaAbierta(), std::nullopt);
    QCOMPARE(s.tabla()->height(), altoCerrado);
    // Opens the card again, since the taps above left none open for the reload to keep.
    s.tocarFila(1);

    const qsizetype servicios = fake.requestsTo("GET", kServicios).size();
    const qsizetype ventanas = fake.requestsTo("GET", kVentanas).size();
    triggerF5(&s);
    // Right after F5 the earlier load still makes cargado() true, so the wait also needs the two
    // new requests, one per month.
    QTRY_VERIFY_WITH_TIMEOUT(fake.requestsTo("GET", kVentanas).size() == ventanas + 2 && cargado(s), 20000);
    QCOMPARE(fake.requestsTo("GET", kServicios).size(), servicios + 1);
    QCOMPARE(s.filaAbierta(), std::optional<qint64>(abierta));
    QCOMPARE(s.filas()->rowCount(), 3);
}

// Pictures: the timeline wide, compact and scrolling, an open card, the empty state.
void TstProductividadScreen::fotos()
{
    FakeService fake;
    fake.on("GET", kServicios, FakeResponse::json(200, serviciosJson()));
    fake.on("GET", kVentanas, [](const FakeRequest &r) { return ventanasDe(mesDe(r)); });
    Login l(fake);
    l.derechos("{}");
    l.meses({QStringLiteral("2025-01"), QStringLiteral("2025-03")});
    ResultadosProductividadScreen s(l.fuentes(), nullptr);
    s.resize(1280, 1400);
    s.show();
    QTRY_VERIFY_WITH_TIMEOUT(cargado(s) && s.filas()->rowCount() == 3, 20000);
    // Service 11's card: its weight in kg from the `_kg` key, though its ticket says TN.
    QCOMPARE(s.filas()->recordIdAt(2), qint64(11));
    s.tocarFila(2);
    saveSnapshotsInThemes(&s, QStringLiteral("productividad_contenido"), {390, 700, 1280}, 1400);

    // The summary: a row of three from 980 px, a scrolling strip below.
    s.resize(979, 1400);
    // Delivers the pending layout requests at once, so the resize takes effect without waiting for
    // the event loop. The two widths lie on either side of the limit: 979 px gives the 104 px
    // strip and 980 px the 132 px row.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    QTRY_COMPARE_WITH_TIMEOUT(s.resumen()->height(), 104, 20000);
    s.resize(980, 1400);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    QTRY_COMPARE_WITH_TIMEOUT(s.resumen()->height(), 132, 20000);

    // Seventy days at 700 px: the timeline scrolls sideways; the vertical wheel is the page's.
    s.resize(700, 1400);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    QTest::qWait(50);
    ProductividadTimelineComparativo *t = s.timeline();
    QVERIFY(!t->layout().llena);
    QScrollBar *bar = t->scroll()->horizontalScrollBar();
    QVERIFY(bar->maximum() > 0);
    QWheelEvent vertical(QPointF(20, 20), t->scroll()->mapToGlobal(QPointF(20, 20)), {}, QPoint(0, -120), Qt::NoButton,
                         Qt::NoModifier, Qt::NoScrollPhase, false);
    // Sent to the viewport, which is where a scroll area gets its wheel events. One notch down
    // must leave the horizontal bar at 0.
    QApplication::sendEvent(t->scroll()->viewport(), &vertical);
    QCOMPARE(bar->value(), 0);
    QWheelEvent horizontal(QPointF(20, 20), t->scroll()->mapToGlobal(QPointF(20, 20)), {}, QPoint(-240, 0),
                           Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(t->scroll()->viewport(), &horizontal);
    // 240 units are two wheel notches and move the bar 120 px, 60 per notch, or as far as it goes
    // if its range is shorter.
    QCOMPARE(bar->value(), std::min(120, bar->maximum()));
    // Halfway along, the picture shows the timeline cut at both sides.
    bar->setValue(bar->maximum() / 2);
    saveSnapshotsInThemes(t, QStringLiteral("productividad_timeline_desplazado"), {});

    // A month without services: the empty state.
    s.state().aplicarPeriodo(QStringList{QStringLiteral("2025-07")});
    // The fake still sends its three services and windows for July. The screen is empty because no
    // service is dated in that month, not because an answer was empty.
    QTRY_COMPARE_WITH_TIMEOUT(int(s.figuras().estado), int(ProductividadFiguras::Estado::Vacio), 20000);
    QCOMPARE(s.listState(), RecordListScreen::ListState::empty);
    QCOMPARE(s.emptyTitle()->text(), QStringLiteral("Sin datos de productividad"));
    saveSnapshotsInThemes(&s, QStringLiteral("productividad_vacio"));
}

KORVAN_UI_TEST_MAIN(TstProductividadScreen)

} // namespace tst_productividad_screen

#include "tst_productividad_screen.moc"
