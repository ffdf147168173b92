/*
 * Drives the guides screen in a real window against a fake service and checks what it lists,
 * counts, requests and opens. A test builds an Entorno, which registers the default replies and
 * the chosen months, then calls abrir() to show the screen and esperarInicio() to wait for its
 * start-up loads. Filters sent to the service are checked through the recorded queries, those
 * applied on the screen through its rows. Dialogs are replaced by Aperturas, which notes what was
 * opened and answers at once. Replies needed at start-up must be registered before abrir().
 */
#include "app/shell/module_content.h"
#include "core/ui/app_navigator.h"
#include "core/ui/mireth_feedback.h"
#include "fake_service.h"
#include "features/korvan_expert/domain/korvan_expert_context.h"
#include "features/modules/facturacion/guias/controllers/guias_controller.h"
#include "features/modules/facturacion/ui/guias/guias_emitidas_list_section.h"
#include "features/modules/facturacion/ui/guias/guias_registradas_externas_list_section.h"
#include "features/modules/facturacion/ui/guias/guias_screen.h"
#include "features/modules/facturacion/ui/shared/facturacion_listado_ui.h"
#include "features/modules/finanzas/finanzas_periodo_store.h"
#include "features/modules/navigation/controllers/shell_variant_notifier.h"
#include "features/modules/navigation/domain/module_navigation_bus.h"
#include "features/modules/navigation/providers/modules_providers.h"
#include "register_test_support.h"
#include "routes/clientes_routes.h"
#include "routes/facturacion_routes.h"
#include "routes/servicios_routes.h"
#include "services/storage/storage_service.h"
#include "register_ui_test_support.h"
#include "signed_in_screen_fixture.h"
#include "snapshot.h"
#include "task_runner.h"
#include "temp_preferences.h"
#include "theme_test_support.h"
#include "ui_test_main.h"
#include "widgets/module_screen_parts.h"

#include <QTableView>
#include <QLabel>
#include <QLineEdit>
#include <QStackedWidget>
#include <QTest>
#include <QVBoxLayout>

#include <memory>

namespace tst_guias_screen {

using namespace test_routes;
using namespace test_support;

namespace {


// The id fills every %1 first, then the six texts fill %2 to %7 in order. The series follows from
// the first character of tipo: guia(2, "31", ...) becomes V001-2 with plate ABC-122, while "09"
// gives a T001 number. Nothing is escaped, so a quote inside a text would break the JSON.
QByteArray guia(int id, const char *tipo, const char *fecha, const char *estado, const char *doc, const char *nombre)
{
    return QStringLiteral("{\"id\":%1,\"tipo\":\"%2\",\"numero_completo\":\"%3-%1\",\"fecha_emision\":\"%4\","
                          "\"estado_sunat\":\"%5\",\"destinatario_doc\":\"%6\",\"destinatario\":\"%7\","
                          "\"placas_texto\":\"ABC-12%1\",\"tiene_pdf\":true}")
        .arg(id)
        .arg(QString::fromLatin1(tipo), QString::fromLatin1(tipo[0] == '3' ? "V001" : "T001"), QString::fromLatin1(fecha),
             QString::fromLatin1(estado), QString::fromLatin1(doc), QString::fromUtf8(nombre))
        .toUtf8();
}

// The comma goes before each row but the first, so an empty list still gives valid JSON with
// "items":[].
QByteArray lista(const QList<QByteArray> &filas)
{
    QByteArray out = "{\"ok\":true,\"items\":[";
    for (qsizetype i = 0; i < filas.size(); ++i)
        out += (i ? "," : "") + filas.at(i);
    return out + "]}";
}

// Without a PDF, both tiene_pdf and id_archivo are left out rather than sent as false or null.
// With one, the file id is ten times the service id, so service 7 gets 70. The text for %5 brings
// its own leading comma, which keeps the JSON valid in both cases.
QByteArray registrada(int servicio, const char *numero, const char *fecha, const char *doc, bool pdf)
{
    return QStringLiteral("{\"id_servicio\":%1,\"servicio_codigo\":\"SRV-%1\",\"numero_guia_transportista\":\"%2\",\"fecha_guia\":\"%3\","
                          "\"cliente_nro_doc\":\"%4\",\"cliente_nombre\":\"Cliente %4\",\"numero_guia_remision\":\"T001-9\"%5}")
        .arg(servicio)
        .arg(QString::fromLatin1(numero), QString::fromLatin1(fecha), QString::fromLatin1(doc),
             pdf ? QStringLiteral(",\"tiene_pdf\":true,\"id_archivo\":%1").arg(servicio * 10) : QString())
        .toUtf8();
}

// The code is built from the id, so trip 51 is SRV-51, the text that the search in vistaPorEmitir
// types.
QByteArray viaje(int id, const char *fecha, const char *doc)
{
    return QStringLiteral("{\"id_servicio\":%1,\"id_organizacion\":1,\"codigo\":\"SRV-%1\",\"fecha_servicio\":\"%2\",\"cliente_nro_doc\":\"%3\","
                          "\"cliente_nombre\":\"Cliente %3\"}")
        .arg(id)
        .arg(QString::fromLatin1(fecha), QString::fromLatin1(doc))
        .toUtf8();
}

// What the screen opened, through the openers a test gives it.
struct Aperturas
{
    // Ids are kept in the order of opening, here and in correcciones, so a test can tell which of
    // the two ways each guide went.
    QList<qint64> detalles;
    QList<qint64> correcciones;
    int nuevas = 0;
    // Answer passed to the new-guide callback. It stays nullopt until a test sets it; nullopt must
    // cause no reload, true must cause one.
    std::optional<bool> respuestaNueva;
    MesesSeleccion meses;

    // The lambdas capture this and read respuestaNueva and meses when they are called, so a test
    // can change both after the screen is open. Each one runs its callback before it returns, so
    // no test waits for a dialog. This object must not move or go away while the screen can still
    // call them.
    GuiasAperturas deTest()
    {
        GuiasAperturas a;
        a.detalle = [this](QWidget *, const QJsonObject &g, std::function<void()> cerrado) {
            detalles << g.value(QLatin1String("id")).toInteger();
            cerrado();
        };
        a.correccion = [this](QWidget *, const QJsonObject &g, std::function<void(std::optional<bool>)> done) {
            correcciones << g.value(QLatin1String("id")).toInteger();
            done(std::nullopt);
        };
        a.nuevaGuia = [this](QWidget *, std::function<void(std::optional<bool>)> done) {
            ++nuevas;
            done(respuestaNueva);
        };
        a.periodo = [this](QWidget *, const MesesSeleccion &, std::function<void(const MesesSeleccion &)> elegido) {
            elegido(meses);
        };
        return a;
    }
};

// A signed-in login against the fake service, with a window for the screen and the toasts.
struct Entorno : SignedInScreenFixture
{
    // The fixture's service, by the name these tests give it.
    FakeService &fake = service;
    // Declared before window, so it is destroyed after window and the child widgets. The screen is
    // given its address.
    ShellVariantNotifier variant;
    QWidget window;
    PageHost *pages = nullptr;
    Aperturas aperturas;
    // Null until abrir() sets it, and null again if the screen is deleted. esperarInicio() reads
    // through it, so abrir() must come first.
    QPointer<GuiasScreen> screen;

    Entorno()
    {
        // These two keep their state outside the fixture, so what one test left there would
        // otherwise reach the next.
        ModuleNavigationBus::resetForTests();
        KorvanExpertContext::resetForTests();
        // Guides 1, 3 and 4 fall in the chosen January and March. Guide 2 is from February, inside
        // the span of dates but outside the chosen months, so it tells a date range from a set of
        // months. Guide 3 is the only rejected one.
        fake.on("GET", kFacturacionGuias,
                FakeResponse::json(200, lista({guia(1, "09", "2026-01-10", "aceptado", "20100000001", "Minera Andes SAC"),
                                               guia(2, "31", "2026-02-03", "aceptado", "20100000001", "Minera Andes SAC"),
                                               guia(3, "09", "2026-03-05", "rechazado", "20600000002", "Agro Norte EIRL"),
                                               guia(4, "31", "2026-03-06", "aceptado", "20600000002", "Agro Norte EIRL")})));
        // Services 7 and 8 fall in the chosen months and 9 does not. 8 and 9 share a client, so a
        // filter by that client leaves one row only if the months are applied as well.
        fake.on("GET", kFacturacionGrtRegistradasExternas,
                FakeResponse::json(200, lista({registrada(7, "V009-1", "2026-01-20", "20100000001", true),
                                               registrada(8, "V009-2", "2026-03-21", "20700000003", false),
                                               registrada(9, "V009-3", "2026-02-21", "20700000003", false)})));
        fake.on("GET", kServicios,
                FakeResponse::json(200, listOf(QList<QByteArray>{viaje(51, "2026-01-04", "20100000001"),
                                                                 viaje(52, "2026-02-04", "20100000001")})));
        fake.on("GET", kClientes, FakeResponse::json(200, listOf(QByteArray())));
        // Stored before abrir() builds the screen, which starts with these months.
        providers.get<FinanzasPeriodoStore>().setMesesMultiPara(GuiasScreen::moduleId,
                                                                QStringList{"2026-01", "2026-03"});
        auto *layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        pages = new PageHost;
        layout->addWidget(pages);
        AppNavigator::setHost(pages);
        AppMessenger::setWindow(&window);
    }
    // This body runs before the members are destroyed, so the messenger and the navigator let go
    // of window and pages while both still exist.
    ~Entorno()
    {
        AppMessenger::clearWindow(&window);
        AppNavigator::clearHost(pages);
    }

    // The test openers are set before the page is pushed and shown. The default width of 1440 is
    // replaced where a test depends on the layout.
    GuiasScreen &abrir(int ancho = 1440)
    {
        auto *s = new GuiasScreen(providers, &variant);
        s->setAperturasForTests(aperturas.deTest());
        screen = s;
        pages->push(s);
        window.resize(ancho, 900);
        window.show();
        return *s;
    }
    GuiasController &guias() { return providers.get<GuiasController>(); }
    // The start-up loads have ended.
    void esperarInicio()
    {
        QTRY_VERIFY(guias().loaded() && !guias().loading());
        QTRY_VERIFY(guias().registradasExternasCargadas() && !guias().loadingRegistradas());
        // Only trip 51 counts, since trip 52 is from February. A test that calls this must keep
        // the default trips and months, or the wait runs out.
        QTRY_COMPARE(screen->kpi().pendientes, 1);
    }
    // Gives a null string when nothing was requested. A check that a parameter is absent would
    // then pass by itself, so it only means something after an earlier request.
    QString ultimaConsulta(const QString &path) const
    {
        const QList<FakeRequest> r = fake.requestsTo("GET", path);
        return r.isEmpty() ? QString() : r.last().query;
    }
};

// Keeps the order of the rows, so a comparison with a list of ids checks the sorting too. A row
// without an id gives 0.
QList<qint64> idsDe(const QList<QJsonObject> &filas)
{
    QList<qint64> out;
    for (const QJsonObject &f : filas)
        out << f.value(QLatin1String("id")).toInteger();
    return out;
}

} // namespace

class TstGuiasScreen : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test calls this after each test function, also after a failed one, so the dark theme of a
    // snapshot round does not carry over.
    void cleanup() { useTheme(false); }
    void eneroYMarzo();
    void filtrosKpiYVistas();
    void vaciosYBusqueda();
    void vistaPorEmitir();
    void rechazadaAbreCorreccion();
    void nuevaGuiaRecarga();
    void botonFlotanteNoTapaFilas_data();
    void botonFlotanteNoTapaFilas();
    void listaLlenaDiceCorte();
    void enElContenidoDelModulo();
    void snapshots();
};

void TstGuiasScreen::eneroYMarzo()
{
    Entorno env;
    GuiasScreen &s = env.abrir();
    QCOMPARE(s.vista(), GuiasVista::emitidas);
    env.esperarInicio();
    QCOMPARE(KorvanExpertContext::instance().subpantalla(), std::optional<QString>("emitidas"));
    // The service is asked for January to March, but February is neither listed nor counted.
    QVERIFY(env.ultimaConsulta(kFacturacionGuias).contains(QStringLiteral("fecha_desde=2026-01-01")));
    // The request spans from the first day of the earliest month to the last day of the latest
    // one. That span includes February, so the screen has to drop guide 2 itself.
    QVERIFY(env.ultimaConsulta(kFacturacionGuias).contains(QStringLiteral("fecha_hasta=2026-03-31")));
    QTRY_COMPARE(idsDe(s.emitidasMostradas()), (QList<qint64>{1, 3, 4}));
    QCOMPARE(s.cuerpo()->currentWidget(), s.seccionEmitidas());
    // Five matches the three issued guides plus registered guides 7 and 8. The two accepted ones
    // are guides 1 and 4, as guide 3 was rejected.
    QCOMPARE(s.valorMetrica(QStringLiteral("Comprobantes")), QStringLiteral("5"));
    QCOMPARE(s.valorMetrica(QStringLiteral("Aceptadas")), QStringLiteral("2"));
    QCOMPARE(s.valorMetrica(QStringLiteral("Pendientes")), QStringLiteral("3"));
    QCOMPARE(s.kpi().pendientes, 1);
    // The pending count reads every page of the trips waiting for their guide.
    QVERIFY(env.ultimaConsulta(kServicios).contains(QStringLiteral("pendiente_grt=true")));

    // All months: nothing is left out.
    env.aperturas.meses = std::nullopt;
    // The period opener answers at once with the nullopt set above. February then comes back: four
    // guides instead of three, and trip 52 raises the pending count from 1 to 2.
    s.abrirPeriodo();
    QTRY_VERIFY(!env.ultimaConsulta(kFacturacionGuias).contains(QStringLiteral("fecha_desde")));
    QTRY_COMPARE(s.emitidasMostradas().size(), 4);
    QTRY_COMPARE(s.kpi().pendientes, 2);
}

void TstGuiasScreen::filtrosKpiYVistas()
{
    Entorno env;
    GuiasScreen &s = env.abrir();
    env.esperarInicio();
    s.cambiarVista(GuiasVista::registradas);
    QCOMPARE(KorvanExpertContext::instance().subpantalla(), std::optional<QString>("registradas"));
    QTRY_COMPARE(s.registradasMostradas().size(), 2);

    // A state chosen outside the issued view moves to it and reloads with that state.
    s.onKpiEstadoChanged(QStringLiteral("rechazado"));
    QCOMPARE(s.vista(), GuiasVista::emitidas);
    QTRY_VERIFY(env.ultimaConsulta(kFacturacionGuias).contains(QStringLiteral("sunat_status=rechazado")));
    QVERIFY(s.kpiToolbar()->filtrosActivos());
    // "Todos" in the same card clears only that filter and stays.
    s.onKpiTipoChanged(QStringLiteral("09"));
    QTRY_VERIFY(env.ultimaConsulta(kFacturacionGuias).contains(QStringLiteral("tipo=09")));
    s.onKpiEstadoChanged(std::nullopt);
    // The type set just before must survive, because clearing the state touches the state alone.
    QCOMPARE(env.guias().tipo(), std::optional<QString>("09"));
    QVERIFY(!env.guias().sunatStatus());

    // Leaving the issued view clears the search, the client and the type and state filters.
    s.buscador()->setText(QStringLiteral("minera"));
    s.onClienteKpiChanged(QStringLiteral("20100000001"));
    s.cambiarVista(GuiasVista::registradas);
    QVERIFY(s.buscador()->text().isEmpty());
    QVERIFY(!s.clienteKpi());
    QVERIFY(!env.guias().tipo());
    // The last query still carried tipo=09, so this wait can end only when a new request without
    // it has gone out.
    QTRY_VERIFY(!env.ultimaConsulta(kFacturacionGuias).contains(QStringLiteral("tipo=")));

    // The client filter narrows the registered guides; the clear action leaves the search alone.
    s.onClienteKpiChanged(QStringLiteral("20700000003 "));
    // The blank after the document number must not prevent the match. Guide 8 is left; guide 9 has
    // the same client but is from February.
    QCOMPARE(s.registradasMostradas().size(), 1);
    s.buscador()->setText(QStringLiteral("v009"));
    s.limpiarFiltrosKpi();
    QVERIFY(!s.clienteKpi());
    QCOMPARE(s.buscador()->text(), QStringLiteral("v009"));
    // With the client gone, the search alone decides. "v009" finds V009-1 and V009-2, so it
    // ignores case.
    QCOMPARE(s.registradasMostradas().size(), 2);
}

void TstGuiasScreen::vistaPorEmitir()
{
    Entorno env;
    GuiasScreen &s = env.abrir();
    env.esperarInicio();
    // The embedded screen does not exist until its view is first opened, so code that uses it must
    // allow for null.
    QVERIFY(!s.seccionPendientes());
    s.onClienteKpiChanged(QStringLiteral("20100000001"));
    s.cambiarVista(GuiasVista::porEmitir);
    QCOMPARE(KorvanExpertContext::instance().subpantalla(), std::optional<QString>("por_emitir"));
    GuiaTransportistaScreen *pendientes = s.seccionPendientes();
    QVERIFY(pendientes);
    QVERIFY(pendientes->isVisibleTo(&s));
    // The view change cleared the client; the hub's months reach the embedded view.
    QVERIFY(!pendientes->entradas().clienteDocumentoFiltro);
    QCOMPARE(pendientes->entradas().mesesFiltro, std::optional<QSet<QString>>({"2026-01", "2026-03"}));
    // One row, because trip 52 is from February.
    QTRY_VERIFY(!pendientes->loading() && pendientes->listModel()->rowCount() == 1);
    // Its good load tells the hub, which counts the pending trips and reads the registered guides again.
    QTRY_VERIFY(env.fake.requestsTo("GET", kFacturacionGrtRegistradasExternas).size() >= 2);
    // The search box is handed to it, which asks the service after its pause.
    s.buscador()->setText(QStringLiteral("SRV-51"));
    QCOMPARE(pendientes->entradas().busqueda, QStringLiteral("SRV-51"));
    // Looks through all the trip requests instead of the last one, because the hub reads the same
    // path for its pending count and may ask later than the search does.
    const auto buscado = [&env] {
        for (const FakeRequest &r : env.fake.requestsTo("GET", kServicios))
            if (r.query.contains(QStringLiteral("search=SRV-51")))
                return true;
        return false;
    };
    QTRY_VERIFY(buscado());
    // Unlike the client set before the view change, one chosen while this view is open is passed
    // on to it.
    s.onClienteKpiChanged(QStringLiteral("20100000001"));
    QCOMPARE(pendientes->entradas().clienteDocumentoFiltro, std::optional<QString>("20100000001"));
}

void TstGuiasScreen::vaciosYBusqueda()
{
    Entorno env;
    GuiasScreen &s = env.abrir();
    env.esperarInicio();
    // The recipient's last word and the year match across the joined texts.
    s.buscador()->setText(QStringLiteral("eirl 2026"));
    // Both words must match, in any case: guide 1 has the year but not "eirl", while 3 and 4 have
    // both.
    QCOMPARE(idsDe(s.emitidasMostradas()), (QList<qint64>{3, 4}));
    s.buscador()->setText(QStringLiteral("nada así"));
    QVERIFY(s.panelEmitidas());
    QCOMPARE(s.panelEmitidas()->tituloMostrado(), QStringLiteral("Sin resultados"));
    s.buscador()->clear();
    // All the returned guides from February: the period's own text.
    env.fake.on("GET", kFacturacionGuias,
                FakeResponse::json(200, lista({guia(2, "31", "2026-02-03", "aceptado", "20100000001", "Minera")})));
    // The months are still January and March, so the service returns one guide and the screen
    // shows none.
    runTask(s.refresh());
    QTRY_VERIFY(s.panelEmitidas());
    QVERIFY(s.panelEmitidas()->findChildren<QLabel *>().size() > 0);
    bool visto = false;
    for (QLabel *l : s.panelEmitidas()->findChildren<QLabel *>())
        visto = visto || l->text() == QStringLiteral("No hay guías emitidas en el período seleccionado.");
    QVERIFY(visto);
    // A failed load with nothing to show: the error panel with its retry.
    env.fake.on("GET", kFacturacionGuias, FakeResponse::json(500, "{\"detail\":\"Servicio caído\"}"));
    env.guias().limpiarFiltros();
    QTRY_VERIFY(env.guias().error().has_value() && !env.guias().loading());
    // The failed load keeps what was there: the February guide from the refresh is still held
    // beside the error. limpiarFiltros() serves here to start that load.
    QCOMPARE(env.guias().guias().size(), 1);
}

void TstGuiasScreen::rechazadaAbreCorreccion()
{
    Entorno env;
    GuiasScreen &s = env.abrir();
    env.esperarInicio();
    // The loop below reads rows 0 to 2, so the model must hold all three first.
    QTRY_COMPARE(s.seccionEmitidas()->listModel()->rowCount(), 3);
    for (int row = 0; row < 3; ++row)
        s.mostrarDetalle(s.seccionEmitidas()->listModel()->recordAt(row));
    // Only the rejected guide 3 goes to the correction; the accepted 1 and 4 go to the detail.
    QCOMPARE(env.aperturas.correcciones, (QList<qint64>{3}));
    QCOMPARE(env.aperturas.detalles, (QList<qint64>{1, 4}));
}

void TstGuiasScreen::nuevaGuiaRecarga()
{
    Entorno env;
    GuiasScreen &s = env.abrir();
    env.esperarInicio();
    const qsizetype antes = env.fake.requestsTo("GET", kFacturacionGuias).size();
    s.nuevaGuia();
    // A reload that should not happen gives no signal to wait for, so events run for 50 ms before
    // the count is compared.
    processEventsFor(50);
    QCOMPARE(env.aperturas.nuevas, 1);
    QCOMPARE(env.fake.requestsTo("GET", kFacturacionGuias).size(), antes);
    env.aperturas.respuestaNueva = true;
    const qsizetype viajes = env.fake.requestsTo("GET", kServicios).size();
    s.nuevaGuia();
    // Exactly one more request for the issued guides, compared with the count taken before both
    // calls. The trips are read again as well, since the pending count depends on them.
    QTRY_COMPARE(env.fake.requestsTo("GET", kFacturacionGuias).size(), antes + 1);
    QTRY_VERIFY(env.fake.requestsTo("GET", kServicios).size() > viajes);
    QVERIFY(s.botonNuevaGuia()->isVisible());
    s.cambiarVista(GuiasVista::registradas);
    QVERIFY(!s.botonNuevaGuia()->isVisible());
}

void TstGuiasScreen::botonFlotanteNoTapaFilas_data()
{
    QTest::addColumn<int>("ancho");
    QTest::newRow("cards") << 390;
    // The screen itself gets 960 here, the width left once 320 is taken by the side bar.
    QTest::newRow("1280 with the side bar open") << 1280 - 320;
}

// The list's rows end above "Nueva guía": its bottom margin is the button's
// height and its 16 px inset; a view without the button keeps none.
void TstGuiasScreen::botonFlotanteNoTapaFilas()
{
    QFETCH(int, ancho);
    Entorno env;
    GuiasScreen &s = env.abrir(ancho);
    env.esperarInicio();
    QTRY_COMPARE(s.seccionEmitidas()->listState(), RecordListScreen::ListState::list);
    QWidget *boton = s.botonNuevaGuia();
    QTRY_VERIFY(boton->isVisible());
    QCOMPARE(s.seccionEmitidas()->floatingButtonRoom(), boton->height() + 16);
    // The list shows either its table or its second view, depending on the layout. The one on
    // display has to be measured.
    QWidget *vista = s.seccionEmitidas()->showingSecondView() ? s.seccionEmitidas()->secondView()
                                                               : static_cast<QWidget *>(s.seccionEmitidas()->table());
    QVERIFY(vista->isVisible());
    // The bottom edge is mapped into the screen's coordinates to be comparable with the button's
    // geometry, which is relative to the button's parent. Ending exactly at the button's top is
    // allowed.
    const int finFilas = vista->mapTo(&s, QPoint(0, vista->height())).y();
    QVERIFY2(finFilas <= boton->geometry().top(), qPrintable(QStringLiteral("%1 > %2").arg(finFilas).arg(boton->y())));
    s.cambiarVista(GuiasVista::registradas);
    QTRY_COMPARE(s.seccionRegistradas()->floatingButtonRoom(), 0);
}

void TstGuiasScreen::listaLlenaDiceCorte()
{
    Entorno env;
    QList<QByteArray> filas;
    // All 50 rows are from January, so the month filter removes none and the notice's number
    // equals what was sent. The same holds for the 400 registered guides below.
    for (int i = 1; i <= 50; ++i)
        filas << guia(i, "09", "2026-01-10", "aceptado", "20100000001", "Minera");
    env.fake.on("GET", kFacturacionGuias, FakeResponse::json(200, lista(filas)));
    QList<QByteArray> regs;
    for (int i = 1; i <= 400; ++i)
        regs << registrada(i, "V1", "2026-01-20", "1", false);
    env.fake.on("GET", kFacturacionGrtRegistradasExternas, FakeResponse::json(200, lista(regs)));
    GuiasScreen &s = env.abrir();
    env.esperarInicio();
    QTRY_VERIFY(s.seccionEmitidas()->avisoLimite()->isVisibleTo(&s));
    QCOMPARE(s.seccionEmitidas()->avisoLimite()->text(),
             QStringLiteral("Se muestran las primeras 50 guías que envió el servicio."));
    s.cambiarVista(GuiasVista::registradas);
    QTRY_VERIFY(s.seccionRegistradas()->avisoLimite()->isVisibleTo(&s));
    QCOMPARE(s.seccionRegistradas()->avisoLimite()->text(),
             QStringLiteral("Se muestran las primeras 400 guías registradas que envió el servicio."));
}

void TstGuiasScreen::enElContenidoDelModulo()
{
    Entorno env;
    ModuleContentArgs args;
    args.moduleId = GuiasScreen::moduleId;
    args.shellVariant = &env.variant;
    // The caller owns the returned widget. It is declared after env, so it is destroyed before the
    // providers and the variant it was built with.
    std::unique_ptr<QWidget> w(buildModuleContent(env.providers, args));
    QVERIFY(qobject_cast<GuiasScreen *>(w.get()));
}

void TstGuiasScreen::snapshots()
{
    KORVAN_SKIP_UNLESS_SNAPSHOTTING();
    for (const bool dark : {false, true}) {
        for (const int ancho : {390, 700, 960, 1280}) {
            // The theme is set before the widgets are built. A fresh Entorno per round gives each
            // width the same start, and the names tell the rounds apart, such as
            // guias_emitidas_dark_390.
            useTheme(dark);
            Entorno env;
            GuiasScreen &s = env.abrir(ancho);
            env.esperarInicio();
            const QString sufijo = QStringLiteral("_%1_%2").arg(dark ? "dark" : "light").arg(ancho);
            QTRY_COMPARE(s.seccionEmitidas()->listState(), RecordListScreen::ListState::list);
            // Gives layout and painting time to settle before the image is taken.
            QTest::qWait(50);
            saveSnapshot(&env.window, QStringLiteral("guias_emitidas") + sufijo);
            s.cambiarVista(GuiasVista::registradas);
            QTRY_COMPARE(s.seccionRegistradas()->listState(), RecordListScreen::ListState::list);
            QTest::qWait(50);
            saveSnapshot(&env.window, QStringLiteral("guias_registradas") + sufijo);
            s.cambiarVista(GuiasVista::porEmitir);
            QTest::qWait(50);
            saveSnapshot(&env.window, QStringLiteral("guias_por_emitir") + sufijo);
        }
    }
}

KORVAN_UI_TEST_MAIN(TstGuiasScreen)

} // namespace tst_guias_screen

#include "tst_guias_screen.moc"
