/*
 * Builds the invoicing screen and its parts against a fake service with canned JSON, and checks
 * what they show, what they ask for and what they open. The helpers at the top write the JSON
 * rows; Entorno registers them as answers, fixes the period at February 2026 and opens the screen;
 * Aperturas takes the place of the sheets and dialogs, so it records each opening and answers at
 * once. A test changes an answer before the request that should meet it, acts on the screen, then
 * reads the screen, the shared controllers or the fake's request log. What depends on a network
 * answer is polled with QTRY_ macros, while effects that must be immediate use plain QCOMPARE or
 * QVERIFY. The navigation bus and the expert context are shared by the whole process, so each new
 * Entorno resets them.
 */
#include "app/shell/module_content.h"
#include "core/formatting/app_format.h"
#include "core/ui/app_navigator.h"
#include "core/ui/mireth_feedback.h"
#include "core/ui/mireth_toast.h"
#include "fake_service.h"
#include "features/korvan_expert/domain/korvan_expert_context.h"
#include "features/modules/facturacion/comprobantes/controllers/emitidos_controller.h"
#include "features/modules/facturacion/comprobantes/controllers/facturacion_controller.h"
#include "features/modules/facturacion/comprobantes/repositories/facturacion_repository.h"
#include "features/modules/facturacion/ui/emitidos/emitidos_list_section.h"
#include "features/modules/facturacion/ui/facturar/facturacion_pendientes_list.h"
#include "features/modules/facturacion/ui/facturar/facturar_screen.h"
#include "features/modules/facturacion/ui/facturar/registrados_externos_list_section.h"
#include "features/modules/facturacion/ui/shared/facturacion_archivos_ui.h"
#include "features/modules/facturacion/ui/shared/facturacion_listado_ui.h"
#include "features/modules/finanzas/finanzas_periodo_store.h"
#include "features/modules/navigation/controllers/shell_variant_notifier.h"
#include "features/modules/navigation/domain/module_navigation_bus.h"
#include "features/modules/navigation/providers/modules_providers.h"
#include "register_test_support.h"
#include "register_ui_test_support.h"
#include "routes/clientes_routes.h"
#include "routes/empresa_routes.h"
#include "routes/facturacion_routes.h"
#include "services/storage/storage_service.h"
#include "signed_in_screen_fixture.h"
#include "snapshot.h"
#include "task_runner.h"
#include "temp_preferences.h"
#include "theme_test_support.h"
#include "theme/korvan_theme.h"
#include "ui_test_main.h"
#include "widgets/module_screen_parts.h"

#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QStackedWidget>
#include <QApplication>
#include <QScopeGuard>
#include <QScrollBar>
#include <QTableView>
#include <QTest>
#include <QVBoxLayout>

#include <memory>

namespace tst_facturar_screen {

using namespace test_routes;
using namespace test_support;

namespace {

// The set-up that lets the user issue: company 3 and branch 4. The two numbers differ on purpose
// of the checks, as the direct issue is expected to receive them as {4, 3}, branch first.
const char *kCredencialesListas = "{\"tiene_credenciales\":true,\"fiscora_company_id\":3,\"fiscora_branch_id\":4}";

// Wraps finished JSON objects in the envelope of the plain lists. Rows go in as they are, without
// escaping, so each must already be valid JSON; an empty list gives "items":[].
QByteArray items(const QList<QByteArray> &filas)
{
    QByteArray out = "{\"ok\":true,\"items\":[";
    // The comma goes before each row but the first, so two rows a and b give [a,b] and one row
    // gives [a].
    for (qsizetype i = 0; i < filas.size(); ++i)
        out += (i ? "," : "") + filas.at(i);
    return out + "]}";
}

// One pending service. The first arg() fills both %1, so id 41 gives id_servicio 41 and codigo
// SRV-41; the other texts go in together in a single call, so a % inside one of them is not taken
// as a place for the next. registro must be a whole JSON object, and with nullptr the key is left
// out altogether.
QByteArray pendiente(int id, const char *cliente, const char *doc, const char *fecha, const char *registro = nullptr)
{
    QByteArray row = QStringLiteral("{\"id_servicio\":%1,\"codigo\":\"SRV-%1\",\"cliente_razon_social\":\"%2\","
                                    "\"cliente_nro_doc\":\"%3\",\"total_factura\":1180,\"base_imponible\":1000,"
                                    "\"igv\":180,\"fecha_guia_remision\":\"%4\"")
                         .arg(id)
                         .arg(QString::fromUtf8(cliente), QString::fromUtf8(doc), QString::fromUtf8(fecha))
                         .toUtf8();
    if (registro)
        row += ",\"registro_externo\":" + QByteArray(registro);
    return row + "}";
}

// One voucher registered from outside. Its service id is the voucher id plus 100, so 7 belongs to
// service 107 and 8 to 108, which is where those numbers come from in the tests below. archivos is
// pasted before the closing brace: it must be empty or begin with a comma, as in
// ,"tiene_pdf":true. Note that the call that fills the places passes the date before the document
// number, unlike the parameters.
QByteArray registrado(int id, const char *numero, const char *doc, const char *fecha, const char *archivos)
{
    return QStringLiteral("{\"id_comprobante\":%1,\"id_servicio\":%2,\"serie\":\"F001\",\"numero_completo\":\"%3\","
                          "\"tipo_doc\":\"01\",\"fecha_emision\":\"%4\",\"subtotal\":100,\"igv\":18,\"total\":118,"
                          "\"tercero_doc_snapshot\":\"%5\",\"tercero_nombre_snapshot\":\"Minera Andes SAC\","
                          "\"forma_pago\":\"Crédito\",\"fecha_vencimiento\":\"2026-03-05\"%6}")
        .arg(id)
        .arg(id + 100)
        .arg(QString::fromUtf8(numero), QString::fromUtf8(fecha), QString::fromUtf8(doc), QString::fromUtf8(archivos))
        .toUtf8();
}

// One issued document, dated in February 2026. The id is also its correlativo and the end of its
// number, so id 1 reads F001-1, and doc serves both as the client's document and in the client's
// name.
QByteArray emitido(int id, const char *estado, const char *doc)
{
    return QStringLiteral("{\"id\":%1,\"tipo_documento\":\"01\",\"serie\":\"F001\",\"correlativo\":\"%1\","
                          "\"numero_completo\":\"F001-%1\",\"fecha_emision\":\"2026-02-10\",\"forma_pago\":\"Contado\","
                          "\"sunat_status\":\"%2\",\"totales\":{\"subtotal\":100,\"igv\":18,\"total\":118},"
                          "\"cliente\":{\"num_doc\":\"%3\",\"razon_social\":\"Cliente %3\",\"tipo_doc\":\"6\"}}")
        .arg(id)
        .arg(QString::fromUtf8(estado), QString::fromUtf8(doc))
        .toUtf8();
}

// One page of issued documents. total is given apart from the rows, so a test can send a single
// row and claim 250 in all, which is how filtrosKpi gets an incomplete list.
QByteArray pagina(const QList<QByteArray> &filas, int total)
{
    QByteArray out = "{\"items\":[";
    for (qsizetype i = 0; i < filas.size(); ++i)
        out += (i ? "," : "") + filas.at(i);
    return out + "],\"paginacion\":{\"pagina_actual\":1,\"ultima_pagina\":1,\"total\":" + QByteArray::number(total) + "}}";
}

// A registro_externo that was detected with one candidate but carries no link. It is what makes
// puedeEmitirFiscora refuse the service until the user discards the match.
const char *kConCandidatos = "{\"detectado\":true,\"candidatos\":1,\"numero_completo\":\"F001-00000045\","
                             "\"serie\":\"F001\",\"numero\":\"45\",\"tipo_comprobante\":\"01\"}";

// Text of the toast now on show, or an empty string when there is none, so a QTRY_ check can keep
// calling it until the toast comes.
QString toast()
{
    MirethFloatingToast *t = MirethFeedback::currentToast();
    return t ? t->message() : QString();
}

// What the screen opened, through the openers a test gives it.
struct Aperturas
{
    QList<qint64> emisiones;
    // Branch first, then company, in the order the screen passes them.
    QList<std::pair<qint64, qint64>> directas;
    QList<FacturacionPendiente> vinculos;
    QList<qint64> detalles;
    // The three answers are read when an opener is called, so a test can change them between two
    // openings. Left empty, they stand for a sheet closed without an answer.
    std::optional<bool> respuestaEmision;
    std::optional<VincularComprobanteResult> respuestaVinculo;
    std::optional<bool> respuestaDetalle;
    // The months the period picker gives back, whatever selection it was opened with.
    MesesSeleccion meses;

    // Makes the openers the screen will use. They capture this object, so it has to stay in place
    // while they can be called. Each one that has a callback calls it before returning, so a test
    // can check the outcome on the line after the action unless the screen then goes to the
    // service.
    FacturarAperturas deTest()
    {
        FacturarAperturas a;
        a.emision = [this](QWidget *, const FacturacionPendiente &p, std::function<void(std::optional<bool>)> done) {
            emisiones << p.idServicio;
            done(respuestaEmision);
        };
        a.emisionDirecta = [this](QWidget *, qint64 s, qint64 e, std::function<void(std::optional<bool>)> done) {
            directas << std::pair{s, e};
            done(respuestaEmision);
        };
        a.vincular = [this](QWidget *, const FacturacionPendiente &p,
                            std::function<void(std::optional<VincularComprobanteResult>)> done) {
            vinculos << p;
            done(respuestaVinculo);
        };
        a.detalleRegistrado = [this](QWidget *, const FacturacionEmitido &e, std::function<void(std::optional<bool>)> done) {
            // A voucher without an id is noted as 0, so the opening still counts.
            detalles << e.idComprobante.value_or(0);
            done(respuestaDetalle);
        };
        // Does nothing and records nothing: an issued document's detail is not followed here.
        a.detalleEmitido = [](QWidget *, const SunatDocumento &) {};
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
    ShellVariantNotifier variant;
    QWidget window;
    PageHost *pages = nullptr;
    Aperturas aperturas;
    // Turns null by itself when the screen is destroyed, which matters in vistaInicial, where the
    // first screen is deleted and a second one opened in the same Entorno.
    QPointer<FacturarScreen> screen;

    // Everything the screen reads at start-up is set here, before a screen exists. A test that
    // needs another answer registers it after this constructor and before abrir(), and it takes
    // the place of the one given here.
    Entorno()
    {
        ModuleNavigationBus::resetForTests();
        KorvanExpertContext::resetForTests();
        fake.on("GET", kEmpresaFisCora, FakeResponse::json(200, kCredencialesListas));
        // Services 41 and 42 fall in February and 43 in January, so the default period shows two
        // of the three. 41 and 43 share a client, and 42 is the one row of the other client.
        fake.on("GET", kFacturacionServiciosPendientes,
                FakeResponse::json(200, items({pendiente(41, "Minera Andes SAC", "20100000001", "2026-02-12"),
                                               pendiente(42, "Agro Norte EIRL", "20600000002", "2026-02-20"),
                                               pendiente(43, "Minera Andes SAC", "20100000001", "2026-01-05")})));
        fake.on("GET", kFacturacionServiciosRegistradosExternos,
                FakeResponse::json(200, items({registrado(7, "F001-00000045", "20100000001", "2026-02-11",
                                                          ",\"tiene_pdf\":true"),
                                               registrado(8, "F001-00000046", "20600000002", "2026-02-14", "")})));
        // One accepted and one rejected document, so each of those two counters is expected to
        // read 1.
        fake.on("GET", kFacturacionEmitidos,
                FakeResponse::json(200, pagina({emitido(1, "ACEPTADO", "20100000001"),
                                                emitido(2, "RECHAZADO", "20600000002")},
                                               2)));
        // Gives the client of service 41 the trade name MINANDES, which differs from the name in
        // the pending row, so the tests can tell when the customer register has been applied.
        fake.on("GET", kClientes, FakeResponse::json(200, listOf(QList<QByteArray>{
                                                               "{\"id_cliente\":1,\"ruc_cliente\":\"20100000001\","
                                                               "\"razon_social\":\"Minera Andes SAC\","
                                                               "\"nombre_comercial\":\"MINANDES\",\"es_activo\":true}"})));
        // The month is stored before the screen is built, so its first requests already carry the
        // dates of February 2026 and no test depends on today's date.
        providers.get<FinanzasPeriodoStore>().setMesesMultiPara(FacturarScreen::moduleId, QStringList{"2026-02"});
        auto *layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        pages = new PageHost;
        layout->addWidget(pages);
        AppNavigator::setHost(pages);
        AppMessenger::setWindow(&window);
    }
    // The body of a destructor runs before the members go, so the messenger and the navigator let
    // go of the window and the page host while both still exist. Otherwise they would keep
    // pointers to destroyed widgets into the next test.
    ~Entorno()
    {
        AppMessenger::clearWindow(&window);
        AppNavigator::clearHost(pages);
    }

    // Opens a screen as a page of the window. The openers are replaced before the page is pushed
    // and shown, so nothing can open through the real ones. ancho sets the window's width, and
    // with it the layout under test. It can be called again in the same Entorno once the earlier
    // screen is gone.
    FacturarScreen &abrir(bool enEmitidos = false, int ancho = 1280)
    {
        auto *s = new FacturarScreen(providers, &variant, enEmitidos);
        s->setAperturasForTests(aperturas.deTest());
        screen = s;
        pages->push(s);
        window.resize(ancho, 860);
        window.show();
        return *s;
    }
    // The start-up loads have ended.
    void esperarInicio()
    {
        // Waits for the configuration check and for the pending, registered and issued lists. It
        // needs at least one pending service and one issued document, and registered vouchers that
        // loaded, so a test where one of these fails or stays empty has to wait for something
        // else. A QTRY_ that runs out of time here returns from this helper only: the test is
        // marked as failed, but its next lines still run.
        FacturacionController &f = providers.get<FacturacionController>();
        QTRY_VERIFY(!screen->verificandoContexto());
        QTRY_VERIFY(f.registradosExternosCargados() && !f.pendientes().isEmpty());
        QTRY_VERIFY(!providers.get<EmitidosController>().documentos().isEmpty());
        QTRY_VERIFY(!providers.get<EmitidosController>().loading());
    }
    // GET requests the fake has received for a path since this Entorno began. Tests compare it
    // before and after an action rather than with a fixed number, as the start-up loads count too.
    int pedidos(const QString &path) const { return int(fake.requestsTo("GET", path).size()); }
    // Query string of the latest GET for a path, or empty if it was not asked for yet. Since it
    // looks at the last request only, polling it shows when a filter change has reached the
    // service.
    QString ultimaConsulta(const QString &path) const
    {
        const QList<FakeRequest> r = fake.requestsTo("GET", path);
        return r.isEmpty() ? QString() : r.last().query;
    }
};

// Keeps the order of the rows, so comparing with {41, 42} checks the order as well as the content.
QList<qint64> ids(const QList<FacturacionPendiente> &filas)
{
    QList<qint64> out;
    for (const FacturacionPendiente &p : filas)
        out << p.idServicio;
    return out;
}

} // namespace

// Qt Test runs each private slot as a test and calls a slot with the _data ending to supply the
// rows of the one it is named after. The tests share no Entorno, so they can run alone or in
// another order.
class TstFacturarScreen : public QObject
{
    Q_OBJECT
private slots:
    void vistaInicial();
    void configuracion_data();
    void configuracion();
    void lecturaFallidaYReintento_data();
    void lecturaFallidaYReintento();
    void busquedaYCambioDeVista();
    void filtrosKpi();
    void periodo();
    void registradosFallidosYReintento();
    void vinculacionDescartada();
    void registradoAbreDetalleOVinculo();
    void trasEmisionRecarga();
    void seccionRegistrados_data();
    void seccionRegistrados();
    void enElContenidoDelModulo();
    void pendientesSinBarraLateral_data();
    void pendientesSinBarraLateral();
    void snapshots();
};

// The screen can start on the issued view in two ways: the constructor's argument, or a request
// left on the navigation bus. The second is used up by the first screen that opens. The expert
// context has to follow the view in both cases, and again when the view changes later.
void TstFacturarScreen::vistaInicial()
{
    {
        // The braces end this Entorno before the next one is made, so its host and window are no
        // longer registered when the second registers its own.
        Entorno env;
        FacturarScreen &s = env.abrir(true);
        QCOMPARE(s.vista(), FacturarVista::emitidos);
        QCOMPARE(KorvanExpertContext::instance().subpantalla(), std::optional<QString>("emitidos"));
    }
    {
        Entorno env;
        // This must come after the Entorno, whose constructor resets the bus and would wipe the
        // request.
        ModuleNavigationBus::goToFacturarEmitidos();
        QCOMPARE(env.abrir().vista(), FacturarVista::emitidos);
        delete env.screen.data();
        // The flag went with the first screen.
        FacturarScreen &otra = env.abrir();
        QCOMPARE(otra.vista(), FacturarVista::porFacturar);
        QCOMPARE(KorvanExpertContext::instance().subpantalla(), std::optional<QString>("por_facturar"));
        env.esperarInicio();
        otra.cambiarVista(FacturarVista::registrados);
        QCOMPARE(KorvanExpertContext::instance().subpantalla(), std::optional<QString>("registrados"));
    }
}

// The rows give the answer's body, its status, how the message must begin and the panel's title.
// An empty message marks the one row where the set-up is complete.
void TstFacturarScreen::configuracion_data()
{
    QTest::addColumn<QByteArray>("respuesta");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("inicioMensaje");
    QTest::addColumn<QString>("titulo");
    const QString pendiente = QStringLiteral("Configuración pendiente");
    QTest::newRow("flag as text") << QByteArray("{\"tiene_credenciales\":\"true\",\"fiscora_company_id\":3}") << 200
                                  << "La facturación electrónica aún no está lista para operar." << pendiente;
    // A failed read is no answer about the set-up.
    QTest::newRow("refused read") << QByteArray("{\"detail\":\"x\"}") << 500
                                  << "No se pudo verificar la configuración de facturación: x"
                                  << QStringLiteral("No se pudo cargar");
    // A company id of 0 is taken as no company at all, while an id sent as text is reported as a
    // malformed answer. Both keep the user from issuing, but the message tells the two cases
    // apart.
    QTest::newRow("company 0") << QByteArray("{\"tiene_credenciales\":true,\"fiscora_company_id\":0,\"fiscora_branch_id\":4}")
                               << 200 << "Todavía no hay empresa fiscal vinculada a tu organización." << pendiente;
    QTest::newRow("company as text")
        << QByteArray("{\"tiene_credenciales\":true,\"fiscora_company_id\":\"3\",\"fiscora_branch_id\":4}") << 200
        << "La respuesta de credenciales fiscales trae un \"fiscora_company_id\" que no es un número." << pendiente;
    QTest::newRow("complete") << QByteArray(kCredencialesListas) << 200 << QString() << QString();
}

// Follows one configuration answer through the screen. A complete one leads to the issuing button
// and ends there; any other must block issuing by every route tried here, leave the other views
// usable and be cured by the panel's retry.
void TstFacturarScreen::configuracion()
{
    QFETCH(QByteArray, respuesta);
    QFETCH(int, status);
    QFETCH(QString, inicioMensaje);
    QFETCH(QString, titulo);
    Entorno env;
    // Replaces the complete set-up registered by Entorno, and has to come before abrir(), which
    // starts the check.
    env.fake.on("GET", kEmpresaFisCora, FakeResponse::json(status, respuesta));
    FacturarScreen &s = env.abrir();
    env.esperarInicio();
    ModuleCreateFab *fab = s.botonEmitir();
    if (inicioMensaje.isEmpty()) {
        QVERIFY(!s.panelConfiguracion());
        QVERIFY(s.contextoEmision().completo());
        QVERIFY(fab->isVisible());
        QTRY_VERIFY(fab->isEnabled());
        fab->click();
        // Branch 4 and company 3 come from the configuration answer, not from any row of the
        // lists.
        QCOMPARE(env.aperturas.directas, (QList<std::pair<qint64, qint64>>{{4, 3}}));
        return;
    }
    // The set-up panel stands in place of search, strip and list, without the floating action.
    QTRY_VERIFY(s.panelConfiguracion());
    QVERIFY(s.panelConfiguracion()->mensajeMostrado().startsWith(inicioMensaje));
    QCOMPARE(s.panelConfiguracion()->tituloMostrado(), titulo);
    QVERIFY(!s.barra()->isVisibleTo(&s));
    QVERIFY(!fab->isVisibleTo(&s));
    // The issuing action, reached another way, says why.
    s.mostrarSelectorEmisionDirecta();
    QTRY_VERIFY(toast().startsWith(inicioMensaje));
    QVERIFY(env.aperturas.directas.isEmpty());
    // The other views work in full.
    s.cambiarVista(FacturarVista::emitidos);
    // The panel belongs to the pending view alone, so changing view must take it away and bring
    // the search bar back although the set-up is still incomplete.
    QVERIFY(!s.panelConfiguracion());
    QVERIFY(s.barra()->isVisibleTo(&s));
    QCOMPARE(s.cuerpo()->currentWidget(), s.seccionEmitidos());
    // Its retry checks again.
    s.cambiarVista(FacturarVista::porFacturar);
    // From here the service would answer well, yet the panel must still come back with the earlier
    // result; pressing its retry is what fetches the new answer.
    env.fake.on("GET", kEmpresaFisCora, FakeResponse::json(200, kCredencialesListas));
    QTRY_VERIFY(s.panelConfiguracion());
    s.panelConfiguracion()->reintentar()->click();
    QTRY_VERIFY(s.contextoEmision().completo());
    QVERIFY(!s.panelConfiguracion());
    QVERIFY(s.listaPendientes()->isVisibleTo(&s));
}

// The reason shown depends on the failure: a detail in JSON is passed on as it is, a plain English
// body is replaced by a general message in Spanish, and a lost connection has a message of its
// own.
void TstFacturarScreen::lecturaFallidaYReintento_data()
{
    QTest::addColumn<int>("status"); // 0: the connection drops
    QTest::addColumn<QByteArray>("cuerpo");
    QTest::addColumn<QString>("motivo");
    QTest::newRow("500 with the service's detail")
        << 500 << QByteArray("{\"detail\":\"Servicio en mantenimiento\"}") << "Servicio en mantenimiento";
    QTest::newRow("500 in English") << 500 << QByteArray("Internal Server Error")
                                    << "El servidor respondió con un error. Intentá de nuevo en unos segundos.";
    QTest::newRow("dropped connection") << 0 << QByteArray()
                                        << "No hay conexión con el servidor o la consulta tardó demasiado. Verificá tu "
                                           "red e intentá de nuevo.";
}

// A failed read must not look like an incomplete set-up: the panel is an error, the context is
// flagged lecturaFallida and holds no ids, and the toast repeats the same message. Reading again
// must clear all of this without opening the screen anew.
void TstFacturarScreen::lecturaFallidaYReintento()
{
    QFETCH(int, status);
    QFETCH(QByteArray, cuerpo);
    QFETCH(QString, motivo);
    Entorno env;
    // Answers given as a list are served one per request. For the dropped connection two drops
    // cover the first read and its resend, and this one is left for the retry; for a status of 500
    // a single failure comes before it.
    const FakeResponse listas = FakeResponse::json(200, kCredencialesListas);
    // Qt sends a GET once more on a dropped connection.
    env.fake.on("GET", kEmpresaFisCora,
                status == 0 ? QList<FakeResponse>{FakeResponse::drop(), FakeResponse::drop(), listas}
                            : QList<FakeResponse>{FakeResponse::text(status, cuerpo), listas});
    FacturarScreen &s = env.abrir();
    env.esperarInicio();
    const QString mensaje = QStringLiteral("No se pudo verificar la configuración de facturación: ") + motivo;
    QTRY_VERIFY(s.panelConfiguracion());
    FacturacionListadoEstadoPanel *panel = s.panelConfiguracion();
    QCOMPARE(panel->mensajeMostrado(), mensaje);
    QVERIFY(panel->esError());
    QVERIFY(s.contextoEmision().lecturaFallida);
    // No id may be left from a failed read, or the issuing action could go ahead with half a
    // set-up.
    QVERIFY(!s.contextoEmision().idEmpresa && !s.contextoEmision().idSucursal);
    QVERIFY(!s.botonEmitir()->isVisibleTo(&s));
    s.mostrarSelectorEmisionDirecta();
    QTRY_COMPARE(toast(), mensaje);
    QVERIFY(env.aperturas.directas.isEmpty());
    // "Reintentar" reads again; the answer that comes shows the normal screen.
    QVERIFY(panel->reintentar() && panel->reintentar()->isVisibleTo(&s));
    QCOMPARE(panel->reintentar()->text(), QStringLiteral("Reintentar"));
    panel->reintentar()->click();
    QTRY_VERIFY(s.contextoEmision().completo());
    QVERIFY(!s.contextoEmision().lecturaFallida);
    QVERIFY(!s.panelConfiguracion());
    QVERIFY(s.barra()->isVisibleTo(&s));
    QVERIFY(s.listaPendientes()->isVisibleTo(&s));
    QVERIFY(s.botonEmitir()->isVisibleTo(&s));
    s.botonEmitir()->click();
    QCOMPARE(env.aperturas.directas, (QList<std::pair<qint64, qint64>>{{4, 3}}));
}

// The search box is one for the three views but works in two ways: it filters the loaded rows in
// the pending view, and it becomes a search parameter of the request in the issued view. Changing
// view empties it.
void TstFacturarScreen::busquedaYCambioDeVista()
{
    Entorno env;
    FacturarScreen &s = env.abrir();
    env.esperarInicio();
    // February: 41 and 42; 43 is January's.
    QTRY_COMPARE(ids(s.pendientesMostrados()), (QList<qint64>{41, 42}));
    // The register's trade name shows once the customers have loaded (their
    // read may end after the lists').
    QTRY_COMPARE_WITH_TIMEOUT(s.pendientesMostrados().first().clienteDisplayTabla(), QStringLiteral("MINANDES"), 10000);
    const int emitidosAntes = env.pedidos(kFacturacionEmitidos);
    QTest::keyClicks(s.buscador(), QStringLiteral("agro"));
    // Compared without waiting, since the filter runs in memory while the keys are typed.
    QCOMPARE(ids(s.pendientesMostrados()), (QList<qint64>{42}));
    // Local views ask the service nothing per keystroke.
    QCOMPARE(env.pedidos(kFacturacionEmitidos), emitidosAntes);

    s.cambiarVista(FacturarVista::registrados);
    QVERIFY(s.buscador()->text().isEmpty());
    QCOMPARE(s.registradosMostrados().size(), 2);

    s.cambiarVista(FacturarVista::emitidos);
    QTest::keyClicks(s.buscador(), QStringLiteral("abc"));
    // Polled, unlike the local search, because the typed text has to travel to the service before
    // the query can be seen.
    QTRY_VERIFY(env.ultimaConsulta(kFacturacionEmitidos).contains(QStringLiteral("search=abc")));
    QCOMPARE(env.providers.get<EmitidosController>().filtros().search, std::optional<QString>("abc"));
    s.cambiarVista(FacturarVista::porFacturar);
    QVERIFY(s.buscador()->text().isEmpty());
    // Leaving the view clears the filter in the controller at once; the request without search=
    // follows later and is polled for. If the filter stayed, the issued list would remain narrowed
    // with nothing in the search box to show it.
    QCOMPARE(env.providers.get<EmitidosController>().filtros().search, std::nullopt);
    QTRY_VERIFY(!env.ultimaConsulta(kFacturacionEmitidos).contains(QStringLiteral("search=")));
    QCOMPARE(ids(s.pendientesMostrados()), (QList<qint64>{41, 42}));
}

// Checks the figures on the cards and the filters by type and client. Where the client filter is
// kept depends on the view: in the screen's own filters for the pending view, and in the
// controller's for the issued one.
void TstFacturarScreen::filtrosKpi()
{
    Entorno env;
    FacturarScreen &s = env.abrir();
    env.esperarInicio();
    // Two pending services of February, two registered vouchers and two issued documents make 6.
    // Service 43 is January's and does not count.
    QTRY_COMPARE(s.kpi().comprobantes(), 2 + 2 + 2);
    QCOMPARE(s.kpi().aceptadas, 1);
    QCOMPARE(s.kpi().rechazadas, 1);
    QVERIFY(s.kpiToolbar());
    QVERIFY(!s.kpiToolbar()->filtrosActivos());

    s.onKpiTipoChanged(FactDocumentType::boleta);
    QVERIFY(s.pendientesMostrados().isEmpty());
    QVERIFY(s.kpiToolbar()->filtrosActivos());
    s.limpiarFiltrosKpi();
    QCOMPARE(s.pendientesMostrados().size(), 2);
    // Only service 42 carries this document number, so one row stays. As the list is not empty, no
    // banner may appear.
    s.onClienteKpiChanged(QStringLiteral("20600000002"));
    QCOMPARE(ids(s.pendientesMostrados()), (QList<qint64>{42}));
    QVERIFY(s.bannerPendientes() == nullptr);

    // In "emitidos" the issued filter holds the client; leaving the view clears it.
    s.cambiarVista(FacturarVista::emitidos);
    // The client chosen in the pending view is not carried into this one.
    QVERIFY(!s.filtros().cliente);
    s.onClienteKpiChanged(QStringLiteral("20100000001"));
    QCOMPARE(env.providers.get<EmitidosController>().filtros().clienteNumDoc, std::optional<QString>("20100000001"));
    QVERIFY(s.kpiToolbar()->filtrosActivos());
    s.cambiarVista(FacturarVista::porFacturar);
    s.cambiarVista(FacturarVista::emitidos);
    QVERIFY(!s.filtros().cliente);
    QCOMPARE(env.providers.get<EmitidosController>().filtros().clienteNumDoc, std::nullopt);

    // The same metric figures in "registrados".
    s.cambiarVista(FacturarVista::registrados);
    // The total is again 6, since the figures cover the three lists together and not just the view
    // on show.
    QTRY_COMPARE(s.kpi().comprobantes(), 6);
    QCOMPARE(s.kpi().rechazadas, 1);
    QVERIFY(s.kpi().estados.isEmpty());
    // While the issued list is incomplete the cards say how much of it is here.
    QCOMPARE(s.detalleMetrica(QStringLiteral("Aceptadas")), QString());
    // One row arrives out of a stated 250, so the card's note reads "1 de 250 emitidos". With the
    // earlier page, two rows out of 2, the note was empty.
    env.fake.on("GET", kFacturacionEmitidos, FakeResponse::json(200, pagina({emitido(1, "ACEPTADO", "20100000001")}, 250)));
    runTask(env.providers.get<EmitidosController>().refresh());
    QTRY_COMPARE(s.detalleMetrica(QStringLiteral("Aceptadas")), QStringLiteral("1 de 250 emitidos"));
}

// A month picked in the dialog goes to the period store, and from there to the dates of the
// request and to the local filter of the pending services.
void TstFacturarScreen::periodo()
{
    Entorno env;
    FacturarScreen &s = env.abrir();
    env.esperarInicio();
    QTRY_VERIFY(env.ultimaConsulta(kFacturacionEmitidos).contains(QStringLiteral("fecha_desde=2026-02-01")));
    env.aperturas.meses = QStringList{"2025-11"};
    s.abrirPeriodo();
    // The store holds the choice as soon as the dialog answers; the new request is waited for
    // separately.
    QCOMPARE(env.providers.get<FinanzasPeriodoStore>().mesesMultiYyyyMmPara(FacturarScreen::moduleId),
             MesesSeleccion(QStringList{"2025-11"}));
    QTRY_VERIFY(env.ultimaConsulta(kFacturacionEmitidos).contains(QStringLiteral("fecha_desde=2025-11-01")));
    // November 2025 becomes the whole month, from 2025-11-01 to 2025-11-30. No wait is needed, as
    // the line above has already seen the request that carries both dates.
    QVERIFY(env.ultimaConsulta(kFacturacionEmitidos).contains(QStringLiteral("fecha_hasta=2025-11-30")));
    // Pending services all outside the months: the banner says so, without "Todo al día".
    QTRY_VERIFY(s.bannerPendientes());
    QCOMPARE(s.bannerPendientes()->mensajeLabel()->text(),
             QStringLiteral("No hay servicios pendientes en el período seleccionado."));
    QVERIFY(!s.bannerPendientes()->positivo());

    // A change made elsewhere reaches the screen too; all months clear the dates.
    env.providers.get<FinanzasPeriodoStore>().setMesesMultiPara(FacturarScreen::moduleId, std::nullopt);
    QTRY_VERIFY(!env.ultimaConsulta(kFacturacionEmitidos).contains(QStringLiteral("fecha_desde")));
    // With no months chosen, January's service 43 joins 41 and 42.
    QTRY_COMPARE(s.pendientesMostrados().size(), 3);
}

// A registered list that failed to load must show an error with a retry, and not the text for an
// empty period, which would tell the user there are no vouchers.
void TstFacturarScreen::registradosFallidosYReintento()
{
    Entorno env;
    env.fake.on("GET", kFacturacionServiciosRegistradosExternos, FakeResponse::json(500, "{\"detail\":\"caído\"}"));
    FacturarScreen &s = env.abrir();
    // Waits for the error itself, because esperarInicio() waits for this list to be loaded.
    QTRY_VERIFY(env.providers.get<FacturacionController>().registradosExternosError());
    s.cambiarVista(FacturarVista::registrados);
    RegistradosExternosListSection *seccion = s.seccionRegistrados();
    QTRY_COMPARE(seccion->listState(), RecordListScreen::ListState::error);
    QVERIFY(seccion->estadoPanel());
    QVERIFY(seccion->estadoPanel()->esError());
    QVERIFY(!seccion->estadoPanel()->mensajeMostrado().contains(QStringLiteral("No hay comprobantes registrados")));
    QVERIFY(seccion->estadoPanel()->reintentar());
    env.fake.on("GET", kFacturacionServiciosRegistradosExternos,
                FakeResponse::json(200, items({registrado(7, "F001-00000045", "20100000001", "2026-02-11", "")})));
    // A retry that meets a load still running shares its answer: it is pressed again while the error stays.
    QTRY_VERIFY([&] {
        // QTRY_VERIFY runs the whole lambda at each poll, so this can press the button several
        // times. The state and the panel are checked first because the panel may be gone by the
        // next round.
        if (seccion->listState() == RecordListScreen::ListState::error && seccion->estadoPanel())
            seccion->estadoPanel()->reintentar()->click();
        return seccion->listState() == RecordListScreen::ListState::list;
    }());
    QCOMPARE(s.registradosMostrados().size(), 1);
}

// A service with a match in the SIRE book cannot be issued until the user discards that match. The
// discard is an exception the screen keeps by service id; it is dropped when the service is linked
// after all.
void TstFacturarScreen::vinculacionDescartada()
{
    Entorno env;
    env.fake.on("GET", kFacturacionServiciosPendientes,
                FakeResponse::json(200, items({pendiente(41, "Minera Andes SAC", "20100000001", "2026-02-12", kConCandidatos)})));
    FacturarScreen &s = env.abrir();
    env.esperarInicio();
    QTRY_COMPARE(s.pendientesMostrados().size(), 1);
    // A copy, not a reference: the list is loaded again further down, and the same service is
    // still needed then.
    const FacturacionPendiente p = s.pendientesMostrados().first();
    QVERIFY(!s.puedeEmitirFiscora(p));
    s.abrirEmision(p);
    QTRY_VERIFY(toast().startsWith(QStringLiteral("Hay un comprobante en libro SIRE para este servicio.")));
    QVERIFY(env.aperturas.emisiones.isEmpty());

    // «Descartar vinculación» in the link sheet: the service may be issued while the screen lives.
    env.aperturas.respuestaVinculo = VincularComprobanteResult::descartada();
    s.abrirRegistroExterno(p);
    QCOMPARE(env.aperturas.vinculos.size(), 1);
    QVERIFY(s.vinculacionesDescartadas().contains(41));
    QVERIFY(s.puedeEmitirFiscora(p));
    s.abrirEmision(p);
    QCOMPARE(env.aperturas.emisiones, QList<qint64>{41});

    // Linked complete later: the exception goes once both lists are back.
    env.aperturas.respuestaVinculo = VincularComprobanteResult::completo();
    // Both counts are taken before the link sheet opens, since its answer arrives within the call
    // and can start the reloads straight away.
    const int pendientesAntes = env.pedidos(kFacturacionServiciosPendientes);
    const int registradosAntes = env.pedidos(kFacturacionServiciosRegistradosExternos);
    s.abrirRegistroExterno(p);
    QTRY_VERIFY(!s.vinculacionesDescartadas().contains(41));
    // No polling here: the exception goes once both lists are back, so by now both must have been
    // asked for again.
    QVERIFY(env.pedidos(kFacturacionServiciosPendientes) > pendientesAntes);
    QVERIFY(env.pedidos(kFacturacionServiciosRegistradosExternos) > registradosAntes);

    // A sheet closed without an answer changes nothing.
    env.aperturas.respuestaVinculo.reset();
    s.abrirRegistroExterno(p);
    QVERIFY(!s.vinculacionesDescartadas().contains(41));
}

// What opens depends on the files. Voucher 8 has none and goes to the link sheet, while 7 has a
// PDF and goes to its detail.
void TstFacturarScreen::registradoAbreDetalleOVinculo()
{
    Entorno env;
    FacturarScreen &s = env.abrir();
    env.esperarInicio();
    s.cambiarVista(FacturarVista::registrados);
    QTRY_COMPARE(s.registradosMostrados().size(), 2);
    const FacturacionEmitido conPdf = s.registradosMostrados().at(0);
    const FacturacionEmitido sinArchivos = s.registradosMostrados().at(1);

    s.abrirRegistradoExterno(sinArchivos);
    QCOMPARE(env.aperturas.detalles.size(), 0);
    QCOMPARE(env.aperturas.vinculos.size(), 1);
    // Voucher 8 belongs to service 8 + 100. The link sheet takes a pending service, so the screen
    // has to build one from the voucher, marked as already linked.
    QCOMPARE(env.aperturas.vinculos.first().idServicio, qint64(108));
    QVERIFY(env.aperturas.vinculos.first().registroExterno->vinculado);

    QTRY_VERIFY(!env.providers.get<FacturacionController>().registradosExternosCargados() ||
                env.pedidos(kFacturacionServiciosRegistradosExternos) > 0);
    const int antes = env.pedidos(kFacturacionServiciosRegistradosExternos);
    // true says that something changed in the detail, which is what calls for the reload.
    env.aperturas.respuestaDetalle = true;
    s.abrirRegistradoExterno(conPdf);
    QCOMPARE(env.aperturas.detalles, QList<qint64>{7});
    // A change in the detail reloads the list although it was loaded before.
    QTRY_COMPARE(env.pedidos(kFacturacionServiciosRegistradosExternos), antes + 1);
}

// After a document is issued, the service leaves one list and the document enters another, so both
// are asked for again. The registered vouchers are not touched by it and must not cost a request.
void TstFacturarScreen::trasEmisionRecarga()
{
    Entorno env;
    FacturarScreen &s = env.abrir();
    env.esperarInicio();
    QTRY_COMPARE(s.pendientesMostrados().size(), 2);
    // Gives waiting events a turn, so requests already due are counted before the figures are
    // noted.
    QTest::qWait(0);
    const int pendientes = env.pedidos(kFacturacionServiciosPendientes);
    const int emitidos = env.pedidos(kFacturacionEmitidos);
    const int registrados = env.pedidos(kFacturacionServiciosRegistradosExternos);
    env.aperturas.respuestaEmision = true;
    s.abrirEmision(s.pendientesMostrados().first());
    QCOMPARE(env.aperturas.emisiones, QList<qint64>{41});
    // Both lists are asked again; on a slow machine a load the start left
    // pending can add one more, so only "at least again" is certain.
    QTRY_VERIFY(env.pedidos(kFacturacionServiciosPendientes) > pendientes);
    QTRY_VERIFY(env.pedidos(kFacturacionEmitidos) > emitidos);
    // Checked last, once the other two reloads have been seen, so a third one started with them
    // would show.
    QCOMPARE(env.pedidos(kFacturacionServiciosRegistradosExternos), registrados);
}

// The two sides of the width at which cards give way to the table: 799 is still cards, 800 is
// already the table.
void TstFacturarScreen::seccionRegistrados_data()
{
    QTest::addColumn<int>("ancho");
    QTest::addColumn<bool>("tarjetas");
    QTest::newRow("799 cards") << 799 << true;
    QTest::newRow("800 table") << 800 << false;
}

// Tests the registered section by itself, without the screen: its empty state, the text of its
// cells, its file cells and what a tap opens, in both layouts.
void TstFacturarScreen::seccionRegistrados()
{
    QFETCH(int, ancho);
    QFETCH(bool, tarjetas);
    Entorno env;
    env.window.show();
    QList<FacturacionEmitido> abiertos;
    RegistradosExternosListSection seccion(
        {.facturacion = env.providers.get<FacturacionRepository>(),
         .abrir = [&abiertos](const FacturacionEmitido &e) { abiertos << e; },
         .reintentar = {}});
    // Nothing to show: the empty panel (it stays scrollable).
    seccion.setDatos({});
    QCOMPARE(seccion.listState(), RecordListScreen::ListState::empty);
    QCOMPARE(seccion.estadoPanel()->mensajeMostrado(),
             QStringLiteral("No hay comprobantes registrados desde libro SIRE en este período."));

    // Parsed from JSON as a service row would be, so the mapping of the fields is tested along
    // with the section.
    FacturacionEmitido conPdf = FacturacionEmitido::fromApiRow(
        QJsonDocument::fromJson(registrado(7, "F001-00000045", "20100000001", "2026-02-11", ",\"tiene_pdf\":true")).object());
    // A copy that differs where the checks need it: no service, paid in cash, and a deduction of 4
    // percent without an amount. It keeps the due date of the first voucher.
    FacturacionEmitido sinServicio = conPdf;
    sinServicio.idComprobante = 9;
    sinServicio.idServicio.reset();
    sinServicio.formaPago = QStringLiteral("Contado");
    sinServicio.detraccionPorcentaje = Decimal::fromInteger(4);
    // enLimite says the list was cut, and the notice must then name the number of rows given, here
    // 2. nombres links a document number to the trade name that replaces the one in the row.
    seccion.setDatos({.filas = {conPdf, sinServicio},
                      .nombres = {{QStringLiteral("20100000001"), QStringLiteral("MINANDES")}},
                      .enLimite = true});
    seccion.resize(ancho, 600);
    seccion.show();
    QVERIFY(QTest::qWaitForWindowExposed(&seccion));
    QTRY_COMPARE(seccion.listState(), RecordListScreen::ListState::list);
    QCOMPARE(seccion.showingCards(), tarjetas);
    QVERIFY(seccion.avisoLimite()->isVisible());
    QVERIFY(seccion.avisoLimite()->text().contains(QStringLiteral("primeros 2")));

    RegistradosExternosListModel *m = seccion.listModel();
    // The model has one column more than the table's own; the cards view takes its index from
    // C::Card.
    QCOMPARE(m->columnCount(), RegistradosExternosListModel::TableColumns + 1);
    using C = RegistradosExternosListModel;
    QCOMPARE(m->cellText(0, C::Cliente), QStringLiteral("MINANDES"));
    // The due date goes on a second line for credit. The cash voucher below still holds the same
    // date but must not show it.
    QCOMPARE(m->cellText(0, C::Condicion), QStringLiteral("Crédito\nVence ") + formatAppDateFromIsoString(QStringLiteral("2026-03-05")));
    QCOMPARE(m->cellText(1, C::Condicion), QStringLiteral("Contado"));
    QCOMPARE(m->cellText(1, C::DetPorcentaje), QStringLiteral("4%"));
    // A missing amount shows as a dash, not as zero, even though the percentage is known.
    QCOMPARE(m->cellText(1, C::DetMonto), QStringLiteral("—"));
    // The row brings no service code, so the text is made from the service id, 7 + 100.
    QCOMPARE(m->cellText(0, C::Expediente), QStringLiteral("SRV-107"));

    // The PDF of a voucher without a service is not asked for.
    seccion.abrirPdf(sinServicio);
    QTRY_COMPARE(toast(), QStringLiteral("No hay servicio asociado para descargar el PDF."));
    // The files of a voucher without them do nothing.
    auto *xml = qobject_cast<FacturacionArchivoTablaCelda *>(seccion.celda(0, C::Xml));
    QVERIFY(xml);
    QVERIFY(!xml->tappable());
    // Tappable because this row says tiene_pdf; nothing in it announces an XML, so that cell is
    // not.
    QVERIFY(qobject_cast<FacturacionArchivoTablaCelda *>(seccion.celda(0, C::Pdf))->tappable());

    // While a PDF opens only its own cell is busy.
    env.fake.on("GET", servicioFacturacionPdfPath(107),
                FakeResponse::json(404, "{\"detail\":\"no\"}").heldBack());
    seccion.abrirPdf(conPdf);
    // The key joins the service id and the kind of file, so one cell can be told from the others.
    // It is set within the call, before any answer.
    QCOMPARE(m->ocupado(), QStringLiteral("107-pdf"));
    QVERIFY(!qobject_cast<FacturacionArchivoTablaCelda *>(seccion.celda(0, C::Pdf))->tappable());
    QVERIFY(qobject_cast<FacturacionArchivoTablaCelda *>(seccion.celda(1, C::Pdf))->tappable());
    // The request has to reach the fake before it can be released; releasing sooner would leave
    // the answer held and the cell busy.
    QTRY_COMPARE(env.fake.heldCount(), 1);
    env.fake.releaseHeld();
    // The answer is a 404, so this also shows that a failed download frees the cell for another
    // try.
    QTRY_COMPARE(m->ocupado(), QString());
    QVERIFY(qobject_cast<FacturacionArchivoTablaCelda *>(seccion.celda(0, C::Pdf))->tappable());

    if (tarjetas) {
        // A card's tap off its chips opens the voucher.
        const QRect r = seccion.cardsView()->visualRect(m->index(1, C::Card));
        // A point 40 pixels in from the right edge and 20 below the top, clear of the file chips,
        // which have taps of their own.
        seccion.tocarTarjeta(1, QPointF(r.right() - 40, r.top() + 20));
        QCOMPARE(abiertos.size(), 1);
        QCOMPARE(abiertos.first().idComprobante, std::optional<qint64>(9));
    } else {
        // Emits the table's signal directly, so no mouse position has to be worked out.
        seccion.table()->clicked(m->index(1, C::Numero));
        QCOMPARE(abiertos.size(), 1);
        // The file columns answer for themselves.
        seccion.table()->clicked(m->index(1, C::Xml));
        QCOMPARE(abiertos.size(), 1);
    }
}

// Two module ids lead to the same screen, and the id alone decides the view it starts on. The
// widget is owned by the loop's pointer and goes before env, whose providers it uses.
void TstFacturarScreen::enElContenidoDelModulo()
{
    Entorno env;
    for (const auto &[id, emitidos] : {std::pair{"fact_facturar", false}, std::pair{"fact_emitidos", true}}) {
        ModuleContentArgs args;
        args.moduleId = QString::fromLatin1(id);
        args.shellVariant = &env.variant;
        std::unique_ptr<QWidget> w(buildModuleContent(env.providers, args));
        auto *screen = qobject_cast<FacturarScreen *>(w.get());
        QVERIFY(screen);
        QCOMPARE(screen->vista() == FacturarVista::emitidos, emitidos);
    }
}

void TstFacturarScreen::pendientesSinBarraLateral_data()
{
    QTest::addColumn<int>("ancho");
    QTest::newRow("1140") << 1140;
    QTest::newRow("1280") << 1280;
}

// The pending table fits its content: the wide text column gives way, the
// number, the total and the state stay whole, and nothing scrolls sideways.
void TstFacturarScreen::pendientesSinBarraLateral()
{
    QFETCH(int, ancho);
    // The text size the program sets on the application.
    const QFont antes = QApplication::font();
    // Column widths depend on the font, so the test takes the size of the theme's body text
    // instead of the test application's default.
    QFont programa = antes;
    programa.setPointSizeF(KorvanTheme::of(nullptr).text.bodyMedium.font().pointSizeF());
    QApplication::setFont(programa);
    // A failed check returns from the function early; the guard puts the font back even then, so
    // later tests do not measure with it.
    const auto restaurar = qScopeGuard([&] { QApplication::setFont(antes); });
    useTheme(false);
    Entorno env;
    FacturarScreen &s = env.abrir(false, ancho);
    env.esperarInicio();
    QTRY_COMPARE(s.pendientesMostrados().size(), 2);
    QTRY_COMPARE(s.width(), ancho);
    // Delivers the pending layout requests now, so the widths measured below are those of the
    // final layout.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    QCoreApplication::processEvents();
    QTableView *tabla = s.listaPendientes()->table();
    QVERIFY(tabla->isVisible());
    // Collects each visible width for the failure message, which then shows which column took the
    // space.
    QString anchos;
    int total = 0;
    for (int c = 0; c < tabla->model()->columnCount(); ++c)
        if (!tabla->isColumnHidden(c)) {
            total += tabla->columnWidth(c);
            anchos += QStringLiteral(" %1").arg(tabla->columnWidth(c));
        }
    QVERIFY2(total <= tabla->viewport()->width(),
             qPrintable(QStringLiteral("%1 > %2:%3").arg(total).arg(tabla->viewport()->width()).arg(anchos)));
    // A maximum of 0 leaves the scroll bar no range, so the table cannot move sideways.
    QCOMPARE(tabla->horizontalScrollBar()->maximum(), 0);
    using M = FacturacionPendientesListModel;
    for (const int c : {M::Codigo, M::Total})
        for (int r = 0; r < tabla->model()->rowCount(); ++r) {
            const QModelIndex celda = tabla->model()->index(r, c);
            // The cell's own font, completed with the table's for whatever the cell leaves unset,
            // so the text is measured as it is drawn. A cell without a font gets the table's.
            const QFont fuente = celda.data(Qt::FontRole).value<QFont>().resolve(tabla->font());
            const QString texto = celda.data().toString();
            QVERIFY2(tabla->columnWidth(c) > QFontMetrics(fuente).horizontalAdvance(texto), qPrintable(texto));
        }
}

// Saves pictures for people to look at; it runs only when snapshots are asked for. Two themes,
// four widths and three views give 24 images, with names such as facturar_emitidos_dark_700, and
// two more cases cover the panels that replace the list.
void TstFacturarScreen::snapshots()
{
    KORVAN_SKIP_UNLESS_SNAPSHOTTING();
    for (const bool dark : {false, true}) {
        for (const int ancho : {390, 700, 960, 1280}) {
            // The theme is set before the widgets are built, so they start with its colours.
            useTheme(dark);
            Entorno env;
            FacturarScreen &s = env.abrir(false, ancho);
            env.esperarInicio();
            QTRY_COMPARE(s.pendientesMostrados().size(), 2);
            const QString sufijo = QStringLiteral("_%1_%2").arg(dark ? "dark" : "light").arg(ancho);
            // A short wait so the window can finish laying out and painting before the picture is
            // taken.
            QTest::qWait(50);
            saveSnapshot(&env.window, QStringLiteral("facturar_por_facturar") + sufijo);
            s.cambiarVista(FacturarVista::emitidos);
            QTRY_COMPARE(s.seccionEmitidos()->listState(), RecordListScreen::ListState::list);
            QTest::qWait(50);
            saveSnapshot(&env.window, QStringLiteral("facturar_emitidos") + sufijo);
            s.cambiarVista(FacturarVista::registrados);
            QTRY_COMPARE(s.seccionRegistrados()->listState(), RecordListScreen::ListState::list);
            QTest::qWait(50);
            saveSnapshot(&env.window, QStringLiteral("facturar_registrados") + sufijo);
        }
    }
    {
        useTheme(false);
        Entorno env;
        env.fake.on("GET", kEmpresaFisCora, FakeResponse::json(200, "{\"tiene_credenciales\":true,\"fiscora_company_id\":0}"));
        FacturarScreen &s = env.abrir(false, 1100);
        // Waits for the panel alone, as the picture needs nothing from the lists.
        QTRY_VERIFY(s.panelConfiguracion());
        QTest::qWait(50);
        saveSnapshot(&env.window, QStringLiteral("facturar_configuracion"));
    }
    {
        Entorno env;
        env.fake.on("GET", kEmpresaFisCora, FakeResponse::json(500, "{\"detail\":\"Servicio en mantenimiento\"}"));
        FacturarScreen &s = env.abrir();
        QTRY_VERIFY(s.panelConfiguracion());
        QTest::qWait(50);
        saveSnapshotsInThemes(&env.window, QStringLiteral("facturar_lectura_fallida"));
    }
    // Goes back to the light theme, so nothing run after this starts in a dark one.
    useTheme(false);
}

KORVAN_UI_TEST_MAIN(TstFacturarScreen)

} // namespace tst_facturar_screen

#include "tst_facturar_screen.moc"
