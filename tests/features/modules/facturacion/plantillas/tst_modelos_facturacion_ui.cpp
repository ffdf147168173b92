/*
 * Runs the template screen, the editor and the clone dialog against a fake HTTP service and checks
 * what the user sees together with the requests that arrive. The Plantillas fixture holds the
 * service, the repositories, the shared client controller and the window, and hands them to the
 * screens through deps(). Tests register answers before the step that asks for them, act with
 * clicks and keys, then wait on signal spies or timed retries. Afterwards they compare bodies,
 * toasts and widgets. The test for creating just once also replaces the clock, so that long
 * look-ups pass without waiting.
 */
#include "core/async/async.h"
#include "core/ui/app_navigator.h"
#include "core/ui/mireth_feedback.h"
#include "core/ui/mireth_toast.h"
#include "facturacion_test_samples.h"
#include "facturacion_test_support.h"
#include "fake_service.h"
#include "manual_task.h"
#include "register_test_support.h"
#include "routes/clientes_routes.h"
#include "routes/empresa_routes.h"
#include "routes/facturacion_routes.h"
#include "snapshot.h"
#include "task_runner.h"
#include "theme_test_support.h"
#include "ui_test_main.h"

#include "core/api/http.h"
#include "features/lookups/ubigeos_api.h"
#include "features/modules/clientes/controllers/clientes_controller.h"
#include "features/modules/clientes/repositories/clientes_repository.h"
#include "features/modules/empresa/repositories/empresa_repository.h"
#include "features/modules/facturacion/plantillas/services/modelo_asistente_local.h"
#include "features/modules/facturacion/ui/plantillas/clonar_modelo_cliente_dialog.h"
#include "features/modules/facturacion/ui/plantillas/modelo_facturacion_config_sections.h"
#include "features/modules/facturacion/ui/plantillas/modelo_facturacion_editor_screen.h"
#include "features/modules/facturacion/ui/plantillas/modelo_facturacion_panel_content.h"
#include "features/modules/facturacion/ui/plantillas/modelos_facturacion_screen.h"
#include "features/modules/facturacion/ui/plantillas/modelo_facturacion_emision_seccion.h"
#include "features/modules/facturacion/ui/shared/facturacion_detraccion_form.h"
#include "features/modules/facturacion/ui/shared/facturacion_emision_sheet.h"
#include "features/modules/navigation/providers/modules_providers.h"
#include "features/modules/facturacion/ui/shared/facturacion_opcion_cards.h"
#include "widgets/combo_items.h"
#include "widgets/module_master_choice_chip.h"
#include "widgets/module_sheet_buttons.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QNetworkReply>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTest>
#include <QTextDocument>
#include <QToolButton>
#include <QVBoxLayout>

namespace tst_modelos_facturacion_ui {

using namespace facturacion_test_samples;
using namespace test_routes;
using namespace test_support;
using namespace std::chrono_literals;

namespace {

// Joins the rows with commas inside the ok/data envelope. Without rows it gives an empty data
// array, which is still a valid answer.
QByteArray listaModelos(const QList<QByteArray> &filas)
{
    QByteArray joined;
    for (const QByteArray &f : filas)
        joined += (joined.isEmpty() ? "" : ",") + f;
    return "{\"ok\":true,\"data\":[" + joined + "]}";
}

// Together with the next row this fixes the sort order: "b mensual" must come after "A diario",
// which a comparison on lower-cased names gives. Its configuration yields three chips in the list.
const QByteArray kModeloA =
    "{\"id_modelo\":5,\"id_cliente\":7,\"nombre_modelo\":\"b mensual\",\"configuracion\":{\"unidad_medida\":\"kg\","
    "\"sujeta_detraccion\":true,\"forma_pago_tipo\":\"Credito\"}}";
// Here sujeta_detraccion is the string "true", not a boolean. pantallaDeModelos expects no
// detraction chip for it.
const QByteArray kModeloB =
    "{\"id_modelo\":6,\"id_cliente\":7,\"nombre_modelo\":\"A diario\",\"configuracion\":{\"sujeta_detraccion\":\"true\"}}";

// Runs events, moving the manual clock on 5 s whenever the code waits on it, until `listo` holds.
template<typename Listo>
bool esperarConReloj(ManualTime &time, Listo listo)
{
    // At most 40 steps of 5 s, 200 s of manual time, so code that never finishes fails the test
    // instead of hanging it.
    for (int i = 0; i < 40; ++i) {
        if (runEventsUntilDoneOrWaiting(time, listo))
            return true;
        // The code is waiting but has no timer armed, so moving the clock could not wake it.
        if (time.timers.armedCount() == 0)
            return false;
        time.advance(std::chrono::seconds(5));
    }
    return listo();
}

// Gives an empty string when no toast is up, so a retried comparison can simply go on until one
// appears.
QString toastActual()
{
    MirethFloatingToast *t = MirethFeedback::currentToast();
    return t ? t->message() : QString();
}

// Loads the clients and prepares the window, so a test only adds the answers that are its own. The
// constructor argument lets a test shorten the repository's time limits.
struct Plantillas : RegisterServiceFixture
{
    explicit Plantillas(PlantillasFacturacionRepository::Limites limites = {})
        : billing(facturacion_test::billingClient(service.baseUrl()))
        , facturacion(billing->plantillas, limites)
        , empresa(std::make_unique<EmpresaApi>(service.baseUrl(), registerTestToken(), registerTestOrgId()))
        , ubigeos(service.baseUrl(), registerTestToken(), registerTestOrgId())
    {
        // Two active clients and an inactive one; the screens are expected to offer only the first
        // two.
        service.on("GET", kClientes,
                   FakeResponse::json(200, listOf(QList<QByteArray>{
                       "{\"id_cliente\":7,\"ruc_cliente\":\"20123456789\",\"razon_social\":\"Zeta Minera SAC\","
                       "\"direccion\":\"Av. Central 100\",\"es_activo\":true}",
                       "{\"id_cliente\":8,\"ruc_cliente\":\"20555555551\",\"razon_social\":\"Beta Logística SAC\","
                       "\"es_activo\":true}",
                       kClienteDeBaja})));
        service.on("GET", kFacturacionModelos, FakeResponse::json(200, listaModelos({kModeloA, kModeloB})));
        service.on("GET", kFacturacionContextoPlantilla, [](const FakeRequest &r) {
            // The answer depends on the client asked for, so a test can tell by the origin whose
            // context it received.
            const QByteArray origen = r.query.contains(QStringLiteral("id_cliente=8")) ? "Arequipa" : "Lima";
            return FakeResponse::json(200, "{\"contexto\":{\"origen\":\"" + origen + "\"},\"id_servicio_ejemplo\":null}");
        });
        service.on("GET", kEmpresaCuentas, FakeResponse::json(200, "{\"items\":[]}"));
        // Runs to its end before any screen exists, because cliente() reads the controller's
        // items. The answer for the clients has to be registered by then.
        runTask(clientes.refresh(true));
        ventana.resize(900, 820);
        auto *layout = new QVBoxLayout(&ventana);
        layout->setContentsMargins(0, 0, 0, 0);
        // The toasts' host, as the program's page stack is.
        pages = new PageHost;
        contenido = new QWidget;
        auto *columna = new QVBoxLayout(contenido);
        columna->setContentsMargins(0, 0, 0, 0);
        pages->push(contenido);
        layout->addWidget(pages);
        // The navigator and the messenger keep these pointers for the whole program, so the
        // destructor has to take them back.
        AppNavigator::setHost(pages);
        AppMessenger::setWindow(&ventana);
    }
    // The order matters. The global pointers are cleared while window and pages still exist, then
    // the editor goes, while the repositories it uses are alive. Only after that are the
    // connections closed.
    ~Plantillas()
    {
        AppMessenger::clearWindow(&ventana);
        AppNavigator::clearHost(pages);
        // Null when the test never called editor(), and deleting null does nothing.
        delete host;
        // The network manager keeps idle connections open. They are dropped here, and the wait of
        // up to 5 s lets the service see them close before it is destroyed.
        networkManager().clearConnectionCache();
        (void)QTest::qWaitFor([this] { return service.connectionCount() == 0; }, 5000);
    }

    ModeloFacturacionDeps deps() { return {facturacion, empresa, clientes, ubigeos, nullptr}; }

    // Returns a default Cliente when no item has the id.
    Cliente cliente(qint64 id) const
    {
        for (const Cliente &c : clientes.items())
            if (c.idCliente == id)
                return c;
        return {};
    }

    ModeloFacturacion modelo(qint64 id) const
    {
        // Builds the template from the same JSON the service lists. Any id other than 5 gives the
        // second row.
        const QJsonObject fila = QJsonDocument::fromJson(id == 5 ? kModeloA : kModeloB).object();
        return ModeloFacturacion::fromApiRow(fila);
    }

    // The editor in the window, its background loads answered.
    ModeloFacturacionEditorScreen *editor(ModeloFacturacionEditorScreen::Inputs in, bool esperarCargas = true)
    {
        // A second call replaces the earlier editor, which goes with its host widget.
        delete host;
        host = new QWidget(contenido);
        auto *layout = new QVBoxLayout(host);
        layout->setContentsMargins(0, 0, 0, 0);
        auto *e = new ModeloFacturacionEditorScreen(deps(), std::move(in), host);
        layout->addWidget(e);
        contenido->layout()->addWidget(host);
        ventana.show();
        if (!QTest::qWaitForWindowExposed(&ventana))
            qWarning("window not exposed");
        // Waits until the bank accounts were asked for and the example context has arrived. The
        // result is dropped, since the test's own checks fail if the loads did not come. Pass
        // false when the context answer is held back, or the 5 s run out here.
        if (esperarCargas)
            (void)QTest::qWaitFor([&] { return service.requestsTo("GET", kEmpresaCuentas).size() >= 1 && e->contexto().has_value(); }, 5000);
        return e;
    }

    // Counts the create requests the service received, the measure for "sent once" and "nothing
    // sent".
    int posts() const { return int(service.requestsTo("POST", kFacturacionModelos).size()); }

    // Declared before facturacion, which is built from billing->plantillas; members are
    // initialised in this order. The window comes after the repositories and is therefore
    // destroyed before them, with the screens in it.
    std::unique_ptr<facturacion_test::BillingClients> billing;
    PlantillasFacturacionRepository facturacion;
    ClientesRepository clientesRepo{api<ClientesApi>()};
    ClientesController clientes{clientesRepo};
    EmpresaRepository empresa;
    UbigeosApi ubigeos;
    QWidget ventana;
    PageHost *pages = nullptr;
    QWidget *contenido = nullptr;
    QWidget *host = nullptr;
};

// Two steps lead from the first of the three panels to the last. Called from another panel it
// would not start from where it expects.
void irAlUltimoPanel(ModeloFacturacionEditorScreen *e)
{
    QTest::mouseClick(e->siguienteButton(), Qt::LeftButton);
    QTest::mouseClick(e->siguienteButton(), Qt::LeftButton);
}

// Finds the tile by its option's position in todas(), so the bar must build its tiles in that same
// order.
ModeloOpcionSquareTile *tile(ModeloFacturacionEditorScreen *e, ModeloComplementoOpcion o)
{
    return e->opcionesBar()->tiles().at(int(modelo_complemento::todas().indexOf(o)));
}

// Asks for a clone target and keeps the answer (none when cancelled).
QCoro::Task<void> pedirDestino(QWidget *ventana, ClientesController *clientes,
                               std::optional<std::optional<Cliente>> *resultado)
{
    // Two levels of optional: the outer one stays empty until the dialog is answered, the inner
    // one is empty when it was cancelled. The pointers must stay valid until the dialog closes. 7
    // is the client the template belongs to, and the dialog starts with it selected.
    std::optional<Cliente> c =
        co_await showSeleccionarClienteParaClonarModelo(ventana, 7, *clientes, QStringLiteral("b mensual"));
    *resultado = c;
}

} // namespace

class TstModelosFacturacionUi : public QObject
{
    Q_OBJECT
private slots:
    void cleanup() { useTheme(false); }

    void nuevoModeloEnviaPost();
    void edicionEnviaPut();
    void clonAOtroClienteDescartaContextoViejo();
    void nombreDuplicado();
    void altaUnaVez_data();
    void altaUnaVez();
    void variableEnElCursorRecordado();
    void reglasDeLasOpciones();
    void detraccion_data();
    void detraccion();
    void pantallaDeModelos();
    void eliminarPreguntaAntes();
    void dialogoDeClonListaTodos();
    void snapshots();
};

void TstModelosFacturacionUi::nuevoModeloEnviaPost()
{
    Plantillas f;
    // The fixture answers only reads, so a test that saves has to register its own write.
    f.service.on("POST", kFacturacionModelos, FakeResponse::json(201, "{\"ok\":true,\"data\":{\"id_modelo\":11,\"id_cliente\":7,"
                                                           "\"nombre_modelo\":\"Mensual\"}}"));
    ModeloFacturacionEditorScreen *e = f.editor({f.cliente(7), std::nullopt, std::nullopt, {}});
    QCOMPARE(e->tituloView()->text(), QStringLiteral("Nuevo modelo"));
    QCOMPARE(e->stepHeader()->text(), QStringLiteral("Cliente y emisión"));
    QVERIFY(e->cancelarButton()->isVisible() && e->siguienteButton()->isVisible());
    // The first panel has nothing before it, so "Anterior" is hidden.
    QVERIFY(!e->anteriorButton()->isVisible());
    auto *nombre = e->findChild<QLineEdit *>(QStringLiteral("ModeloNombreField"));
    QVERIFY(nombre);
    // The field already holds the suggested name; selecting it makes the typing replace it instead
    // of adding to it.
    nombre->selectAll();
    QTest::keyClicks(nombre, QStringLiteral("Mensual"));
    irAlUltimoPanel(e);
    QCOMPARE(e->stepHeader()->text(), QStringLiteral("Opciones adicionales"));
    QCOMPARE(e->guardarButton()->text(), QStringLiteral("Crear modelo"));

    // Builds the expected draft apart from the editor: the assistant's proposal, the instalment
    // lines loaded from the rules, then the field texts on top. An observation that is not set
    // counts as an empty text.
    ModeloFacturacionDraft esperado = ModeloAsistenteLocal::sugerirInicial(f.cliente(7));
    esperado.cargarCuotasUiDesdeReglas();
    sincronizarDraftDesdeCampos(esperado, QStringLiteral("Mensual"), esperado.plantilla_descripcion,
                                esperado.observacion_defecto.value_or(QString()), esperado.plantilla_cuentas_cobro);

    // Both spies are attached before the click, because savingChanged is already emitted while the
    // click is handled.
    QSignalSpy guardado(e, &ModeloFacturacionEditorScreen::guardado);
    QSignalSpy saving(e, &ModeloFacturacionEditorScreen::savingChanged);
    QTest::mouseClick(e->guardarButton(), Qt::LeftButton);
    // Closed from the click on: nothing can cancel or send again meanwhile.
    QVERIFY(e->saving());
    QVERIFY(!e->guardarButton()->isEnabled());
    QVERIFY(guardado.wait(5000));
    QCOMPARE(f.posts(), 1);
    // Compares the body byte by byte, so the order of keys and the number format count too.
    // value(0) gives an empty request if none came, and the comparison fails without an index
    // error.
    QCOMPARE(f.service.requestsTo("POST", kFacturacionModelos).value(0).body, esperado.toPayloadJson(7));
    // The first change announced must be to true; the later one, when saving ends, is not looked
    // at.
    QCOMPARE(saving.value(0).value(0).toBool(), true);
}

void TstModelosFacturacionUi::edicionEnviaPut()
{
    Plantillas f;
    // Answers with the bare row, without the ok/data envelope of the create answers; the save has
    // to succeed with this form as well.
    f.service.on("PUT", modeloFacturacionPath(5),
                 FakeResponse::json(200, "{\"id_modelo\":5,\"id_cliente\":7,\"nombre_modelo\":\"b mensual\"}"));
    ModeloFacturacionEditorScreen *e = f.editor({f.cliente(7), f.modelo(5), std::nullopt, {}});
    QCOMPARE(e->tituloView()->text(), QStringLiteral("Editar modelo"));
    // The key is made of the client, the template id and the clone flag. A template not stored yet
    // has "new" in the middle, as in "7|new|true".
    QCOMPARE(e->identityKey(), QStringLiteral("7|5|false"));
    // The stored percentage is shown as it is.
    QCOMPARE(e->porcentajeCtrl()->text(), QStringLiteral("4"));
    irAlUltimoPanel(e);
    QCOMPARE(e->guardarButton()->text(), QStringLiteral("Guardar cambios"));
    QSignalSpy guardado(e, &ModeloFacturacionEditorScreen::guardado);
    QTest::mouseClick(e->guardarButton(), Qt::LeftButton);
    QVERIFY(guardado.wait(5000));
    // Editing must go to the template's own path and create nothing.
    QCOMPARE(f.posts(), 0);
    const QByteArray body = f.service.requestsTo("PUT", modeloFacturacionPath(5)).value(0).body;
    QVERIFY(body.contains("\"id_cliente\":7"));
    QVERIFY(body.contains("\"nombre_modelo\":\"b mensual\""));
}

// Changes the target client while the first client's example context is still on its way. Whatever
// the order of arrival, the context shown must belong to the client now chosen.
void TstModelosFacturacionUi::clonAOtroClienteDescartaContextoViejo()
{
    Plantillas f;
    // The first target's example trip is held back until the second one's came.
    f.service.on("GET", kFacturacionContextoPlantilla, [](const FakeRequest &r) {
        // This handler takes the place of the fixture's. The answer for client 7 is kept in the
        // service until releaseHeld() is called.
        if (r.query.contains(QStringLiteral("id_cliente=7")))
            return FakeResponse::json(200, "{\"contexto\":{\"origen\":\"Lima\"}}").heldBack();
        return FakeResponse::json(200, "{\"contexto\":{\"origen\":\"Arequipa\"}}");
    });
    f.service.on("POST", kFacturacionModelos, FakeResponse::json(201, "{\"ok\":true,\"data\":{\"id_modelo\":12,\"id_cliente\":8}}"));
    // false skips the wait for the context, which can't arrive while it is held.
    ModeloFacturacionEditorScreen *e =
        f.editor({f.cliente(7), std::nullopt, ModeloFacturacionDraft::clonarDesde(f.modelo(5)), {}}, false);
    QCOMPARE(e->tituloView()->text(), QStringLiteral("Clonar modelo"));
    QCOMPARE(e->identityKey(), QStringLiteral("7|new|true"));
    QVERIFY(e->clienteDestinoBox());
    QCOMPARE(comboId(e->clienteDestinoBox()), std::optional<qint64>(7));
    // Makes sure the first request has reached the service before the client changes; otherwise
    // there might be no late answer to test.
    QTRY_VERIFY_WITH_TIMEOUT(f.service.heldCount() == 1, 5000);

    // The item data is a qint64, so the value searched for is given the same type.
    const int fila = e->clienteDestinoBox()->findData(qint64(8));
    QVERIFY(fila >= 0);
    e->clienteDestinoBox()->setCurrentIndex(fila);
    // setCurrentIndex alone does not emit activated, the signal of a choice by the user.
    emit e->clienteDestinoBox()->activated(fila);
    // value_or covers the time in which no context is there yet, so the retry compares an empty
    // origin.
    QTRY_COMPARE_WITH_TIMEOUT(e->contexto().value_or(PlantillaContextoEjemplo()).contexto.value(QStringLiteral("origen")),
                              QStringLiteral("Arequipa"), 5000);
    // The older answer arrives last and changes nothing.
    bool llegoLaVieja = false;
    // Watches the shared network manager to learn when the late answer has really come in. Without
    // it, the check below could pass simply because nothing had arrived.
    const QMetaObject::Connection vigilancia =
        QObject::connect(&networkManager(), &QNetworkAccessManager::finished, &f.ventana, [&](QNetworkReply *r) {
            if (r->url().query().contains(QStringLiteral("id_cliente=7")))
                llegoLaVieja = true;
        });
    QCOMPARE(f.service.releaseHeld(), 1);
    QTRY_VERIFY_WITH_TIMEOUT(llegoLaVieja, 5000);
    // The reply's finished signal may come before the editor's own code has run, so that code gets
    // a moment in which it could do the wrong thing.
    QTest::qWait(50);
    QObject::disconnect(vigilancia);
    QCOMPARE(e->contexto()->contexto.value(QStringLiteral("origen")), QStringLiteral("Arequipa"));

    irAlUltimoPanel(e);
    QCOMPARE(e->guardarButton()->text(), QStringLiteral("Guardar copia"));
    QSignalSpy guardado(e, &ModeloFacturacionEditorScreen::guardado);
    QTest::mouseClick(e->guardarButton(), Qt::LeftButton);
    QVERIFY(guardado.wait(5000));
    const QByteArray body = f.service.requestsTo("POST", kFacturacionModelos).value(0).body;
    // The payload must carry the new target, 8, and not the client the editor was opened with.
    QCOMPARE(body, e->draft().toPayloadJson(8));
    QVERIFY(body.contains("\"id_cliente\":8"));
}

void TstModelosFacturacionUi::nombreDuplicado()
{
    Plantillas f;
    // The service speaks of a unique constraint; the user must see the message about the repeated
    // name instead.
    f.service.on("POST", kFacturacionModelos,
                 FakeResponse::json(409, "{\"detail\":\"duplicate key value violates unique constraint\"}"));
    ModeloFacturacionEditorScreen *e = f.editor({f.cliente(7), std::nullopt, std::nullopt, {}});
    irAlUltimoPanel(e);
    QSignalSpy guardado(e, &ModeloFacturacionEditorScreen::guardado);
    QTest::mouseClick(e->guardarButton(), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!e->saving(), 5000);
    QTRY_COMPARE_WITH_TIMEOUT(toastActual(),
                              QStringLiteral("Ya existe un modelo con ese nombre. Cambia el nombre e intenta de nuevo."),
                              5000);
    // After the refusal the editor reports nothing saved, and the button is open again so that the
    // name can be changed.
    QCOMPARE(guardado.count(), 0);
    QVERIFY(e->guardarButton()->isEnabled());

    // An empty name sends nothing.
    auto *nombre = e->findChild<QLineEdit *>(QStringLiteral("ModeloNombreField"));
    // The name field belongs to the first panel, so on the last one it is either not there or
    // hidden.
    QVERIFY(!nombre || !nombre->isVisible());
    e->irAPanel(ModeloEditorPanel::general);
    // Looked up again after the change of panel, since the earlier result may have been null.
    nombre = e->findChild<QLineEdit *>(QStringLiteral("ModeloNombreField"));
    QTRY_VERIFY(nombre && nombre->isVisible());
    nombre->clear();
    // Two blanks must count as an empty name.
    QTest::keyClicks(nombre, QStringLiteral("  "));
    // Calls guardar() itself, so the test can stay on the panel with the name field.
    runTask(e->guardar());
    QTRY_COMPARE_WITH_TIMEOUT(toastActual(), QStringLiteral("Nombre requerido"), 5000);
    // Still the one request that was answered with 409: the empty name was stopped before anything
    // was sent.
    QCOMPARE(f.posts(), 1);
}

void TstModelosFacturacionUi::altaUnaVez_data()
{
    QTest::addColumn<FakeWriteScenario>("scenario");
    QTest::addColumn<int>("listaDesde"); // the list shows the new template from this read after the send (0 never)
    QTest::addColumn<bool>("listaFalla"); // every read after the send fails
    QTest::addColumn<int>("fin");
    QTest::addColumn<QString>("toast");
    // The ends travel as int because the column "fin" is an int.
    const int issued = int(IssueEnd::issued), refused = int(IssueEnd::refused);
    // Takes in each write scenario of the fake service. If the service stored the row, the save
    // must end as issued even when the answer was lost; if it did not, as refused with the
    // service's message.
    for (const FakeWriteScenario s : fake_write::all())
        QTest::newRow(fake_write::name(s)) << s << 1 << false << (fake_write::stores(s) ? issued : refused)
                                           << (fake_write::stores(s) ? QString() : QStringLiteral("Plantilla inválida"));
    // The row is stored but the first read after the send lacks it, so one look is not enough to
    // conclude that it failed.
    QTest::newRow("504, the list lags one read") << FakeWriteScenario::gatewayTimeoutAfterCreate << 2 << false << issued
                                                << QString();
    // The list can be read and never shows the row, so the user is told that saving again is
    // allowed.
    QTest::newRow("drop, never listed") << FakeWriteScenario::dropAfterCreate << 0 << false << int(IssueEnd::notIssued)
                                        << QStringLiteral("El modelo no figura en Modelos de facturación: podés guardarlo otra vez.");
    // The list can't be read, so the outcome stays unknown, and the user is sent to look before
    // saving again.
    QTest::newRow("time-out, the list fails") << FakeWriteScenario::holdAfterCreate << 1 << true << int(IssueEnd::unknown)
                                              << QStringLiteral("No pudimos comprobar si el modelo se registró. Buscalo en "
                                                                "Modelos de facturación antes de volver a guardarlo.");
}

void TstModelosFacturacionUi::altaUnaVez()
{
    QFETCH(FakeWriteScenario, scenario);
    QFETCH(int, listaDesde);
    QFETCH(bool, listaFalla);
    QFETCH(int, fin);
    QFETCH(QString, toast);
    // Declared before the fixture, so the clock outlives whatever in it still has a timer.
    ManualTime time;
    PlantillasFacturacionRepository::Limites limites;
    // Short, so that the scenario in which the answer is held back reaches its time-out quickly.
    limites.facturacion = 300ms;
    Plantillas f(limites);
    setAppClock(&time.clock); // the look-up's window runs on the manual clock, not the fixture's fixed one
    // Shared pointers, captured by value: the handlers stay in the service, which is destroyed
    // after the locals declared below it.
    auto guardado = std::make_shared<bool>(false);
    auto lecturasTras = std::make_shared<int>(0);
    auto falla = std::make_shared<bool>(listaFalla);
    f.service.onCreate("POST", kFacturacionModelos, scenario,
                       "{\"ok\":true,\"data\":{\"id_modelo\":13,\"id_cliente\":7,\"nombre_modelo\":\"Nuevo\"}}",
                       QStringLiteral("Plantilla inválida"), [guardado] { *guardado = true; });
    // Made elsewhere meanwhile: the same name for another client (12), another name for this one (14).
    FakeService *service = &f.service;
    f.service.on("GET", kFacturacionModelos, [service, guardado, lecturasTras, falla, listaDesde](const FakeRequest &) {
        QList<QByteArray> filas{kModeloA, kModeloB};
        // Before the send the list shows just the two old rows. Only reads after it are counted or
        // made to fail.
        if (!service->requestsTo("POST", kFacturacionModelos).isEmpty()) {
            if (*falla)
                return FakeResponse::json(503, "");
            ++*lecturasTras;
            // A look-up that matched only the name would take 12, and one that matched only the
            // client would take 14.
            filas << "{\"id_modelo\":12,\"id_cliente\":8,\"nombre_modelo\":\"Nuevo\"}"
                  << "{\"id_modelo\":14,\"id_cliente\":7,\"nombre_modelo\":\"Otro\"}";
            // With listaDesde at 2 the first read leaves the row out and the second shows it; with
            // 0 it never appears.
            if (*guardado && listaDesde > 0 && *lecturasTras >= listaDesde)
                filas << "{\"id_modelo\":13,\"id_cliente\":7,\"nombre_modelo\":\"Nuevo\"}";
        }
        return FakeResponse::json(200, listaModelos(filas));
    });
    ModeloFacturacionEditorScreen *e = f.editor({f.cliente(7), std::nullopt, std::nullopt, {f.modelo(5)}});
    e->irAPanel(ModeloEditorPanel::general);
    auto *nombre = e->findChild<QLineEdit *>(QStringLiteral("ModeloNombreField"));
    QVERIFY(nombre);
    nombre->selectAll();
    QTest::keyClicks(nombre, QStringLiteral("Nuevo"));
    e->irAPanel(ModeloEditorPanel::complementos);
    QSignalSpy senal(e, &ModeloFacturacionEditorScreen::guardado);
    QTest::mouseClick(e->guardarButton(), Qt::LeftButton);
    QVERIFY(e->saving());
    QVERIFY(!e->guardarButton()->isEnabled());
    // The look-up after a lost answer waits between its reads; the manual clock takes it through
    // those waits.
    QVERIFY(esperarConReloj(time, [&] { return !e->saving(); }));
    // Holds for each row: however the save ends, it was sent once.
    QCOMPARE(f.posts(), 1);
    if (fin == int(IssueEnd::issued)) {
        QCOMPARE(senal.count(), 1);
        QCOMPARE(e->modeloCreado()->idModelo, 13); // never one made elsewhere meanwhile
        return;
    }
    QCOMPARE(senal.count(), 0);
    QVERIFY(!e->modeloCreado());
    QTRY_COMPARE(toastActual(), toast);
    // When the service refused the row or the list shows it missing, the form may send again. Only
    // the unknown end turns the button into "Comprobar de nuevo".
    const bool abierta = fin != int(IssueEnd::unknown);
    QVERIFY(e->guardarButton()->isEnabled());
    QCOMPARE(e->guardarButton()->text().contains(QStringLiteral("Comprobar de nuevo")), !abierta);
    if (abierta)
        return;
    // "Comprobar de nuevo" looks once more and sends nothing.
    *falla = false;
    QTest::mouseClick(e->guardarButton(), Qt::LeftButton);
    QVERIFY(esperarConReloj(time, [&] { return senal.count() == 1; }));
    QCOMPARE(e->modeloCreado()->idModelo, 13);
    // Still one: the second click read the list and did not post.
    QCOMPARE(f.posts(), 1);
}

void TstModelosFacturacionUi::variableEnElCursorRecordado()
{
    Plantillas f;
    ModeloFacturacionDraft draft;
    // Two blanks in the middle, so that the token can go between them and the result has one on
    // each side.
    draft.plantilla_descripcion = QStringLiteral("DESDE  HASTA");
    ModeloFacturacionEditorScreen *e = f.editor({f.cliente(7), std::nullopt, draft, {}});
    e->irAPanel(ModeloEditorPanel::detalle);
    QTRY_VERIFY(e->plantillaVista() && e->plantillaVista()->isVisible());
    QPlainTextEdit *glosa = e->plantillaVista();
    f.ventana.activateWindow();
    // Without an active window the field would not get the focus, nor lose it later.
    QVERIFY(QTest::qWaitForWindowActive(&f.ventana));
    glosa->setFocus();
    QTRY_VERIFY(glosa->hasFocus());
    QTextCursor c = glosa->textCursor();
    // textCursor() returns a copy, so the moved cursor has to be set back. Position 6 is right
    // after "DESDE " and before the second blank.
    c.setPosition(6);
    glosa->setTextCursor(c);
    // The caret is remembered when the field loses the focus.
    e->siguienteButton()->setFocus();
    QTRY_VERIFY(!glosa->hasFocus());
    e->insertarVariable(QStringLiteral("{origen}"));
    QCOMPARE(e->plantillaDoc()->toPlainText(), QStringLiteral("DESDE {origen} HASTA"));
    QCOMPARE(e->draft().plantilla_descripcion, QStringLiteral("DESDE {origen} HASTA"));
    // The caret ends behind the token: 6 + 8 characters = 14.
    QCOMPARE(glosa->textCursor().position(), 14);
    // The live preview follows the glosa.
    QTRY_VERIFY(e->panelContent()->vistaPreviaEnVivo());
}

// A tap on an option tile has three outcomes. An inactive option is switched on and selected; an
// active one that is not selected is only selected; one that is both is switched off and the
// selection is cleared. The order of the taps below leads through each of them.
void TstModelosFacturacionUi::reglasDeLasOpciones()
{
    Plantillas f;
    // Defaults: no detraction, no credit, no observations, documents and delivery on.
    ModeloFacturacionEditorScreen *e = f.editor({f.cliente(8), std::nullopt, ModeloFacturacionDraft(), {}});
    irAlUltimoPanel(e);
    using O = ModeloComplementoOpcion;
    QVERIFY(!e->draft().sujeta_detraccion);
    QTest::mouseClick(tile(e, O::detraccion), Qt::LeftButton);
    QVERIFY(e->draft().sujeta_detraccion);
    QCOMPARE(e->seleccionada(), std::optional<O>(O::detraccion));
    // Retried, because the section need not be in place yet when the click returns.
    QTRY_VERIFY(e->findChild<DetraccionModeloSection *>());
    // Active, not selected: only selected.
    QVERIFY(e->draft().mostrar_flag_direccion_entrega);
    QTest::mouseClick(tile(e, O::direccionEntrega), Qt::LeftButton);
    QVERIFY(e->draft().mostrar_flag_direccion_entrega);
    QCOMPARE(e->seleccionada(), std::optional<O>(O::direccionEntrega));
    // Selected and active: switched off.
    QTest::mouseClick(tile(e, O::direccionEntrega), Qt::LeftButton);
    QVERIFY(!e->draft().mostrar_flag_direccion_entrega);
    QCOMPARE(e->seleccionada(), std::nullopt);
    // With nothing selected, the panel goes back to its general view.
    QTRY_VERIFY(e->findChild<QLabel *>(QStringLiteral("ModeloComplementosHub")));

    // Switching observations off empties both of its fields.
    QTest::mouseClick(tile(e, O::observaciones), Qt::LeftButton);
    // Both texts are filled first, so that finding them empty afterwards proves they were cleared.
    e->observacionDoc()->setPlainText(QStringLiteral("Gracias"));
    e->cuentasDoc()->setPlainText(QStringLiteral("CUENTA {banco_cobro}"));
    QTest::mouseClick(tile(e, O::observaciones), Qt::LeftButton);
    QVERIFY(e->observacionDoc()->isEmpty() && e->cuentasDoc()->isEmpty());
    QVERIFY(!e->draft().incluir_observaciones);

    // Credit on: its card flips to the instalment preview and back.
    QTest::mouseClick(tile(e, O::credito), Qt::LeftButton);
    ModeloFacturacionPanelContent *panel = e->panelContent();
    QTRY_VERIFY(panel->trigger(QStringLiteral("Crédito")));
    QTest::mouseClick(panel->trigger(QStringLiteral("Crédito")), Qt::LeftButton);
    // An open preview is identified by the title of its section.
    QCOMPARE(panel->previewAbierta(), std::optional<QString>(QStringLiteral("Crédito")));
    QVERIFY(panel->flip(QStringLiteral("Crédito"))->showPreview());
    QTest::mouseClick(panel->trigger(QStringLiteral("Crédito")), Qt::LeftButton);
    QCOMPARE(panel->previewAbierta(), std::nullopt);
    // Switching credit off (a tap that changes the preview sections) closes an open preview.
    QTest::mouseClick(panel->trigger(QStringLiteral("Crédito")), Qt::LeftButton);
    QVERIFY(panel->previewAbierta());
    // The option is still selected from the tap that switched it on, so this single tap switches
    // it off.
    QTest::mouseClick(tile(e, O::credito), Qt::LeftButton);
    QCOMPARE(panel->previewAbierta(), std::nullopt);
    QVERIFY(!e->draft().esCredito());
}

void TstModelosFacturacionUi::detraccion_data()
{
    // A row with a code chooses that code; a row without one puts "pct" into the percentage field,
    // even when it is empty.
    QTest::addColumn<QString>("codigo");
    QTest::addColumn<QString>("pct");
    QTest::addColumn<QString>("porcentaje");
    QTest::addColumn<bool>("ruta");
    // The code brings its own percentage, 12, and hides the route, which is otherwise visible in
    // these rows.
    QTest::newRow("037 clears the route") << "037" << "" << "12.00" << false;
    QTest::newRow("021 shows it") << "021" << "" << "10.00" << true;
    // The comma is read as the decimal sign. The draft prints two decimals, hence "12.50".
    QTest::newRow("12,5 stores 12.5") << "" << "12,5" << "12.50" << true;
    // The last three rows give input that is not a usable percentage, so the draft keeps its 4.00.
    QTest::newRow("150 changes nothing") << "" << "150" << "4.00" << true;
    QTest::newRow("a word changes nothing") << "" << "cuatro" << "4.00" << true;
    QTest::newRow("cleared changes nothing") << "" << "" << "4.00" << true;
}

void TstModelosFacturacionUi::detraccion()
{
    QFETCH(QString, codigo);
    QFETCH(QString, pct);
    QFETCH(QString, porcentaje);
    QFETCH(bool, ruta);
    Plantillas f;
    ModeloFacturacionDraft draft;
    draft.sujeta_detraccion = true;
    // The route starts with points chosen by hand, so the rows can tell whether a code keeps or
    // clears them.
    draft.detraccion_ubigeo_desde_guia = false;
    draft.detraccion_ubigeo_origen_codigo = QStringLiteral("150101");
    draft.detraccion_lugar_origen = QStringLiteral("Planta");
    QLineEdit porcentajeCtrl(QStringLiteral("4"));
    int avisos = 0;
    auto *seccion = new DetraccionModeloSection(draft, &porcentajeCtrl, f.ubigeos, [&] { ++avisos; }, &f.ventana);
    f.contenido->layout()->addWidget(seccion);
    f.ventana.show();
    QVERIFY(QTest::qWaitForWindowExposed(&f.ventana));
    QCOMPARE(seccion->lugarOrigen()->text(), QStringLiteral("Planta"));
    if (!codigo.isEmpty())
        seccion->onCodigoChanged(codigo);
    else
        porcentajeCtrl.setText(pct);
    // Checks the draft rather than the field, which may hold text that was not accepted.
    QCOMPARE(draft.porcentaje_detraccion.toString(), porcentaje);
    QCOMPARE(seccion->routeBlock()->isVisible(), ruta);
    if (codigo == QLatin1String("037")) {
        QVERIFY(draft.detraccion_ubigeo_desde_guia);
        QVERIFY(draft.detraccion_ubigeo_origen_codigo.isEmpty() && draft.detraccion_lugar_origen.isEmpty());
        // The field shows the percentage without needless decimals, "12", while the draft prints
        // "12.00".
        QCOMPARE(porcentajeCtrl.text(), QStringLiteral("12"));
    }
    if (codigo == QLatin1String("021")) {
        // A route code keeps what was chosen; "Personalizar" shows the points.
        QVERIFY(!draft.detraccion_ubigeo_desde_guia);
        QVERIFY(seccion->puntosBlock()->isVisible());
        // Going back to the route from the guide drops the place typed by hand and shows its
        // banner.
        QTest::mouseClick(seccion->guiaChip(), Qt::LeftButton);
        QVERIFY(draft.detraccion_ubigeo_desde_guia);
        QVERIFY(draft.detraccion_lugar_origen.isEmpty());
        QVERIFY(seccion->guiaBanner()->isVisible());
    }
    // This switch works whatever the percentage did, so at least one callback is due even in rows
    // whose input was ignored.
    seccion->netoSwitch()->setChecked(false);
    QVERIFY(!draft.mostrar_mto_neto_pendiente_pago);
    QVERIFY(avisos >= 1);
}

void TstModelosFacturacionUi::pantallaDeModelos()
{
    Plantillas f;
    // Set before the screen exists, as if another screen had left it in the controller.
    f.clientes.setSearch(QStringLiteral("beta"));
    auto *screen = new ModelosFacturacionScreen(f.deps(), &f.ventana);
    f.contenido->layout()->addWidget(screen);
    f.ventana.show();
    QVERIFY(QTest::qWaitForWindowExposed(&f.ventana));
    runTask(screen->iniciarCarga());
    // The field starts empty; the cards follow the shared controller's text.
    QVERIFY(screen->searchField()->text().isEmpty());
    // One card, although the field is empty: the rows follow the controller, which still holds
    // "beta".
    QCOMPARE(screen->modelo()->rowCount(), 1);
    screen->searchField()->setFocus();
    QTest::keyClicks(screen->searchField(), QStringLiteral("zzz"));
    // The typed text replaces "beta" instead of being added to it.
    QCOMPARE(f.clientes.search(), QStringLiteral("zzz"));
    // Searches only inside the page now shown, so it proves that the title is on view and not
    // merely present in a hidden page.
    QCOMPARE(screen->body()->currentWidget()->findChild<QLabel *>(QStringLiteral("ModelosVacioTitulo")),
             screen->vacioTitulo());
    QCOMPARE(screen->vacioTitulo()->text(), QStringLiteral("Sin resultados"));
    QTest::mouseClick(screen->clearButton(), Qt::LeftButton);
    QCOMPARE(f.clientes.search(), QString());
    QCOMPARE(screen->body()->currentWidget(), static_cast<QWidget *>(screen->lista()));
    // Sorted by name, the inactive client left out.
    QCOMPARE(screen->modelo()->rowCount(), 2);
    // Beta comes before Zeta although its id is higher and the service lists it second.
    QCOMPARE(screen->modelo()->recordIdAt(0), qint64(8));
    const QModelIndex beta = screen->modelo()->index(0);
    const QModelIndex zeta = screen->modelo()->index(1);
    QCOMPARE(beta.data(ModelosClientesListModel::ConteoRole).toInt(), 0);
    // Both sample templates belong to client 7, so client 8 has none.
    QCOMPARE(zeta.data(ModelosClientesListModel::ConteoRole).toInt(), 2);
    QCOMPARE(textoConteoModelos(zeta.data(ModelosClientesListModel::ConteoRole).toInt()), QStringLiteral("2 modelos"));

    screen->setExpandido(7, true);
    ModelosClienteAccordion *acc = screen->accordion(7);
    QVERIFY(acc);
    QCOMPARE(acc->tiles().size(), 2);
    // Sorted by name lower-cased; the chips from the stored configuration.
    QCOMPARE(acc->tiles().at(0)->modelo().idModelo, qint64(6));
    QStringList chips;
    for (QLabel *l : acc->tiles().at(1)->chips())
        chips << l->text();
    // The stored "kg" is shown as "Kilogramo".
    QCOMPARE(chips, (QStringList{QStringLiteral("Kilogramo"), QStringLiteral("Detracción"), QStringLiteral("Crédito")}));
    QStringList chipsB;
    for (QLabel *l : acc->tiles().at(0)->chips())
        chipsB << l->text();
    // A configuration without a unit shows "Unidad".
    QCOMPARE(chipsB, QStringList{QStringLiteral("Unidad")});
    screen->setExpandido(8, true);
    // A client without templates still gets its section, with the button to create one.
    QVERIFY(screen->accordion(8)->tiles().isEmpty());
    QVERIFY(screen->accordion(8)->crearButton()->isVisible());

    // A failed reload shows its error with a retry.
    f.service.on("GET", kFacturacionModelos, FakeResponse::json(500, "{\"detail\":\"Servicio caído\"}"));
    runTask(screen->cargarModelos());
    // The page must carry the service's own text; on failure the message prints what it showed.
    QVERIFY2(screen->errorModelosTexto()->text().contains(QStringLiteral("Servicio caído")),
             qPrintable(screen->errorModelosTexto()->text()));
    QCOMPARE(screen->body()->currentWidget()->findChild<QLabel *>(QStringLiteral("ModelosErrorTexto")),
             screen->errorModelosTexto());
}

void TstModelosFacturacionUi::eliminarPreguntaAntes()
{
    Plantillas f;
    // A deletion is answered by a status with no body, which must count as success.
    f.service.on("DELETE", modeloFacturacionPath(5), FakeResponse{204, QByteArray(), {}});
    auto *screen = new ModelosFacturacionScreen(f.deps(), &f.ventana);
    f.contenido->layout()->addWidget(screen);
    f.ventana.show();
    QVERIFY(QTest::qWaitForWindowExposed(&f.ventana));
    runTask(screen->iniciarCarga());
    // Searches all widgets by object name, since the question need not be a child of the screen.
    // Null means that it is not showing, so the lambda also serves as a condition.
    const auto boton = [](const char *nombre) -> QPushButton * {
        for (QWidget *w : QApplication::allWidgets())
            if (w->objectName() == QLatin1String(nombre) && w->isVisible())
                return qobject_cast<QPushButton *>(w);
        return nullptr;
    };
    // Cancels first and confirms second, with the same request count: 0 after the first pass and 1
    // at the end, so only the confirmed question deleted.
    for (const bool confirmar : {false, true}) {
        // Started detached because eliminar() waits for the answer; running it to its end here
        // would never reach the click that gives it.
        startDetached(screen->eliminar(f.modelo(5)), QStringLiteral("test"));
        QTRY_VERIFY_WITH_TIMEOUT(boton("EliminarModeloPreguntaCancel"), 5000);
        QTest::mouseClick(boton(confirmar ? "EliminarModeloPreguntaConfirm" : "EliminarModeloPreguntaCancel"),
                          Qt::LeftButton);
        if (!confirmar) {
            QTRY_VERIFY(!boton("EliminarModeloPreguntaCancel"));
            QCOMPARE(f.service.requestsTo("DELETE", modeloFacturacionPath(5)).size(), 0);
        }
    }
    QTRY_COMPARE_WITH_TIMEOUT(toastActual(), QStringLiteral("Modelo eliminado"), 5000);
    QCOMPARE(f.service.requestsTo("DELETE", modeloFacturacionPath(5)).size(), 1);
}

void TstModelosFacturacionUi::dialogoDeClonListaTodos()
{
    Plantillas f;
    // The templates screen's search hides Beta; the dialog does not.
    f.clientes.setSearch(QStringLiteral("zeta"));
    f.ventana.resize(900, 700);
    f.ventana.show();
    QVERIFY(QTest::qWaitForWindowExposed(&f.ventana));
    // Empty while the dialog is open; pedirDestino sets it, to an empty client if the user
    // cancels.
    std::optional<std::optional<Cliente>> resultado;
    const auto abrir = [&] {
        // Cleared before each opening, or the wait for the second answer would end at once with
        // the first.
        resultado.reset();
        startDetached(pedirDestino(&f.ventana, &f.clientes, &resultado), QStringLiteral("test"));
    };
    const auto dialogo = []() -> ClonarModeloClienteDialog * {
        // Asks for a visible dialog, as a closed one may still exist for a while.
        for (QWidget *w : QApplication::allWidgets())
            if (auto *d = qobject_cast<ClonarModeloClienteDialog *>(w); d && d->isVisible())
                return d;
        return nullptr;
    };
    abrir();
    QTRY_VERIFY_WITH_TIMEOUT(dialogo(), 5000);
    ClonarModeloClienteDialog *d = dialogo();
    QCOMPARE(d->listados().size(), 2);
    QCOMPARE(d->seleccionado(), qint64(7));
    // Row 1 is Zeta, after Beta by name. The "origen" in its text marks the client the template
    // comes from.
    QCOMPARE(d->lista()->model()->index(1, 0).data(Qt::UserRole + 2).toString(),
             QStringLiteral("RUC: 20123456789 · origen"));
    // A search that hides the selected client leaves "Continuar" without effect.
    QTest::keyClicks(d->busqueda(), QStringLiteral("5555"));
    // "5555" occurs in the RUC of Beta only, so the selected client 7 is no longer listed.
    QCOMPARE(d->listados().size(), 1);
    QTest::mouseClick(d->continuar(), Qt::LeftButton);
    QVERIFY(dialogo());
    // The dialog is still open and has given no answer.
    QVERIFY(!resultado);
    d->seleccionar(8);
    QTest::mouseClick(d->continuar(), Qt::LeftButton);
    QTRY_VERIFY(resultado.has_value());
    QCOMPARE(resultado->value_or(Cliente()).idCliente, qint64(8));
    // Cancelled: nothing.
    abrir();
    QTRY_VERIFY_WITH_TIMEOUT(dialogo(), 5000);
    QTest::keyClicks(dialogo()->busqueda(), QStringLiteral("no existe"));
    QVERIFY(dialogo()->vacio()->isVisible());
    QTest::mouseClick(dialogo()->cancelar(), Qt::LeftButton);
    QTRY_VERIFY(resultado.has_value());
    // An answer did come, and it holds no client.
    QVERIFY(!resultado->has_value());
}

void TstModelosFacturacionUi::snapshots()
{
    {
        // A long failure text on the error page, as a dead service gives it.
        Plantillas f;
        // Registered before the screen loads, so its first read of the templates already fails.
        f.service.on("GET", kFacturacionModelos,
                     FakeResponse::json(500, "{\"detail\":\"No pudimos leer los modelos de facturación de tu empresa: "
                                             "el servicio de facturación no respondió a tiempo. Vuelve a intentarlo en unos "
                                             "minutos o revisa tu conexión.\"}"));
        auto *screen = new ModelosFacturacionScreen(f.deps(), &f.ventana);
        f.contenido->layout()->addWidget(screen);
        f.ventana.show();
        QVERIFY(QTest::qWaitForWindowExposed(&f.ventana));
        runTask(screen->iniciarCarga());
        QCOMPARE(screen->body()->currentWidget()->findChild<QLabel *>(QStringLiteral("ModelosErrorTexto")),
                 screen->errorModelosTexto());
        // The wrapped text gets the height of all its lines, at any width.
        for (const int ancho : {390, 700, 1280}) {
            f.ventana.resize(ancho, 760);
            // Resizing only posts layout requests; sending them now gives the label its final
            // geometry before it is measured.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
            QLabel *texto = screen->errorModelosTexto();
            // heightForWidth is what the wrapped text needs at this width; a smaller label would
            // cut off lines. The message prints the window width, the height found and the one
            // needed.
            QVERIFY2(texto->height() >= texto->heightForWidth(texto->width()),
                     qPrintable(QStringLiteral("%1: %2 < %3").arg(ancho).arg(texto->height()).arg(texto->heightForWidth(texto->width()))));
        }
        saveSnapshotsInThemes(&f.ventana, QStringLiteral("modelos_error"));
    }
    for (const bool dark : {false, true}) {
        useTheme(dark);
        const QString tema = dark ? QStringLiteral("oscuro") : QStringLiteral("claro");
        for (const int ancho : {420, 1000}) {
            // A new fixture for each width, inside the loop, so that it has cleared the navigator
            // and the messenger before the next one sets them.
            Plantillas f;
            auto *screen = new ModelosFacturacionScreen(f.deps(), &f.ventana);
                    f.contenido->layout()->addWidget(screen);
            f.ventana.resize(ancho, 760);
            f.ventana.show();
            QVERIFY(QTest::qWaitForWindowExposed(&f.ventana));
            runTask(screen->iniciarCarga());
            screen->setExpandido(7, true);
            QCoreApplication::processEvents();
            saveSnapshot(&f.ventana, QStringLiteral("modelos-%1-%2").arg(ancho).arg(tema));
        }
        Plantillas f;
        // The copied template has credit and detraction switched on, so the taps below on those
        // tiles only select them and change nothing in the draft.
        ModeloFacturacionDraft draft = ModeloFacturacionDraft::clonarDesde(f.modelo(5));
        ModeloFacturacionEditorScreen *e = f.editor({f.cliente(7), std::nullopt, draft, {}});
        f.ventana.resize(760, 1100);
        const QList<std::pair<ModeloEditorPanel, const char *>> paneles{
            {ModeloEditorPanel::general, "general"}, {ModeloEditorPanel::detalle, "detalle"},
            {ModeloEditorPanel::complementos, "complementos"}};
        for (const auto &[panel, nombre] : paneles) {
            e->irAPanel(panel);
            // Lets the change of panel be laid out and painted before the picture is taken.
            QCoreApplication::processEvents();
            saveSnapshot(&f.ventana, QStringLiteral("editor-%1-%2").arg(QLatin1String(nombre), tema));
        }
        QTest::mouseClick(tile(e, ModeloComplementoOpcion::credito), Qt::LeftButton);
        QCoreApplication::processEvents();
        saveSnapshot(&f.ventana, QStringLiteral("editor-credito-%1").arg(tema));
        QTRY_VERIFY(e->panelContent()->trigger(QStringLiteral("Crédito")));
        QTest::mouseClick(e->panelContent()->trigger(QStringLiteral("Crédito")), Qt::LeftButton);
        // Leaves the card time to turn over, so the picture shows the preview and not the way to
        // it.
        QTest::qWait(500);
        saveSnapshot(&f.ventana, QStringLiteral("editor-credito-preview-%1").arg(tema));
        QTest::mouseClick(tile(e, ModeloComplementoOpcion::detraccion), Qt::LeftButton);
        QCoreApplication::processEvents();
        saveSnapshot(&f.ventana, QStringLiteral("editor-detraccion-%1").arg(tema));

        // The detached dialog call writes here through a pointer, so the dialog is cancelled and
        // seen to go before this scope ends.
        std::optional<std::optional<Cliente>> elegido;
        startDetached(pedirDestino(&f.ventana, &f.clientes, &elegido), QStringLiteral("test"));
        ClonarModeloClienteDialog *d = nullptr;
        // The assignment is part of the retried condition, so d is looked up anew at each try and
        // points to the dialog once the wait succeeds.
        QTRY_VERIFY_WITH_TIMEOUT((d = f.ventana.findChild<ClonarModeloClienteDialog *>()) && d->isVisible(), 5000);
        QTest::qWait(300);
        saveSnapshot(&f.ventana, QStringLiteral("clonar-%1").arg(tema));
        QTest::mouseClick(d->cancelar(), Qt::LeftButton);
        QTRY_VERIFY(!f.ventana.findChild<ClonarModeloClienteDialog *>() ||
                    !f.ventana.findChild<ClonarModeloClienteDialog *>()->isVisible());
    }
}

KORVAN_UI_TEST_MAIN(TstModelosFacturacionUi)

} // namespace tst_modelos_facturacion_ui

#include "tst_modelos_facturacion_ui.moc"
