/*
 * Drives the inline panels that confirm a shipper's or a carrier's guide, from the widget-free
 * rules up to the writes sent to a fake HTTP service. GuiasFixture fills the registers, opens a
 * sheet and puts a panel on it; a test then hands the sheet a pending guide, makes or checks the
 * choices and presses the continue button. A confirmation first creates or updates the service
 * where its choices are not stored yet, then posts the guide to the stage route under that
 * service's id. On success the sheet reads the service back and drops the pending guide; on
 * refusal the guide and panel stay for another try. Rates, suggestions and confirmations arrive
 * through the event loop, so the tests wait for them before they check.
 */
#include "core/ui/mireth_feedback.h"
#include "core/ui/mireth_toast.h"
#include "features/modules/servicios/ui/servicio_sheet_confirm_forms.h"
#include "features/modules/servicios/ui/servicio_sheet_confirm_remitente.h"
#include "features/modules/servicios/ui/servicio_sheet_confirm_shared.h"
#include "features/modules/servicios/ui/servicio_sheet_confirm_transportista.h"
#include "features/modules/servicios/ui/servicio_sheet_inline_confirm.h"
#include "features/modules/servicios/ui/servicio_sheet_material_field.h"
#include "routes/fletes_routes.h"
#include "widgets/anchored_option_list.h"
#include "features/modules/servicios/ui/servicio_sheet_text_controller.h"
#include "multipart_parts.h"
#include "servicio_sheet_fixture.h"
#include "snapshot.h"
#include "task_runner.h"
#include "ui_test_main.h"
#include "widgets/korvan_date_picker.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QComboBox>
#include <QPlainTextEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

namespace tst_servicio_sheet_confirm_guias {

using namespace test_routes;
using namespace test_support;
using namespace servicio_sheet_test;

namespace {

// The amount goes in as raw JSON, so it must be the text of a number. Passing "0" makes a rate
// that exists but does not let the form be confirmed.
QByteArray fleteJson(int id, int cliente, const QByteArray &monto = "1200.5")
{
    return "{\"id_flete\":" + QByteArray::number(id) + ",\"id_cliente\":" + QByteArray::number(cliente)
           + ",\"es_activo\":true,\"monto_base\":" + monto
           + ",\"moneda\":\"PEN\",\"tipo_tarifa\":\"viaje\",\"lugar_origen_detalle\":\"LIMA\","
             "\"lugar_destino_detalle\":\"ICA\"}";
}

// Malformed JSON raises no error here: the document is null, its object is empty and the guide
// comes out without fields. A typo in a row therefore shows up as an unexpected empty guide.
GuiaExtracted guia(const QByteArray &json)
{
    return GuiaExtracted::fromJson(QJsonDocument::fromJson(json).object());
}

// Returns the ids in the order shown, so a comparison checks sorting and content together. An item
// without data would appear as an empty string.
QStringList comboIds(QComboBox *box)
{
    QStringList out;
    for (int i = 0; i < box->count(); ++i)
        out << box->itemData(i).toString();
    return out;
}

// Finds the entry by its id and not by its label or position, so sorting doesn't matter. QVERIFY2
// returns from this helper alone: the test is marked as failed, but its next lines still run.
void choose(QComboBox *box, qint64 id)
{
    const int i = box->findData(id);
    QVERIFY2(i >= 0, qPrintable(QString::number(id)));
    box->setCurrentIndex(i);
}

// Clients: 7 one rate, 9 three rates, 11 one rate of amount 0, 13 none.
// Units: 5 with driver 1 and vehicles 11 and 12, 6 without driver and a
// secondary vehicle 0.
struct GuiasFixture : Fixture
{
    GuiasFixture()
    {
        // Drivers lead to units through id_responsable: DNI 10000001 is driver 1 and so unit 5,
        // DNI 10000002 is driver 2 and so unit 8. Unit 6 says "none" with zeros, while unit 8
        // leaves the secondary vehicle's key out. Changing these ids changes which unit a guide
        // suggests in the tests below.
        provideEjecutoras({"{\"id_ejecutora\":5,\"nombre\":\"FLOTA NORTE\",\"id_responsable\":1,"
                           "\"id_vehiculo_principal\":11,\"id_vehiculo_secundario\":12,\"es_activo\":true}",
                           "{\"id_ejecutora\":6,\"nombre\":\"flota sur\",\"id_responsable\":0,"
                           "\"id_vehiculo_principal\":13,\"id_vehiculo_secundario\":0,\"es_activo\":true}",
                           "{\"id_ejecutora\":8,\"nombre\":\"ANDES\",\"id_responsable\":2,"
                           "\"id_vehiculo_principal\":13,\"es_activo\":true}"});
        // Each client stands for one route case, and the RUC 20123456789 is the one that
        // kGuiaRemitente points to. Client 13 has no rate in the last list, which is what makes it
        // the client without routes.
        registers({clienteJson(7, "20123456789", "ALFA BETA S.A."), clienteJson(9, "20555555555", "CARGA SUR"),
                   clienteJson(11, "20999999999", "CERO SAC"), clienteJson(13, "20111111111", "SIN RUTAS EIRL")},
                  {"{\"id_conductor\":1,\"dni_conductor\":\"10000001\",\"nombre_conductor\":\"ROSA QUISPE\","
                   "\"es_activo\":true}",
                   "{\"id_conductor\":2,\"dni_conductor\":\"10000002\",\"nombre_conductor\":\"LUIS PAZ\","
                   "\"es_activo\":true}"},
                  {"{\"id_vehiculo\":11,\"placa\":\"ABC123\",\"nombre_vehiculo\":\"TRACTO 1\",\"es_activo\":true}",
                   "{\"id_vehiculo\":12,\"placa\":\"XYZ789\",\"es_activo\":true}",
                   "{\"id_vehiculo\":13,\"placa\":\"DEF456\",\"es_activo\":true}"},
                  {fleteJson(1, 7), fleteJson(2, 9), fleteJson(3, 9), fleteJson(4, 9), fleteJson(5, 11, "0")});
        // A register screen's search narrows nothing the forms offer.
        providers.get<ClientesController>().setSearch("zzz");
        providers.get<FletesController>().setSearch("zzz");
        providers.get<EjecutorasController>().setSearch("zzz");
    }

    // Builds and shows a panel the way the tests need it. The sheet is its parent and so deletes
    // it, and the callback captures this fixture, so a panel must not be used past the fixture's
    // life. A test may call this more than once, which stacks the panels on the same sheet.
    InlineConfirmPanel *panel(InlineConfirmMode mode, GuiaExtracted g = {})
    {
        auto *p = new InlineConfirmPanel(mode, std::move(g), {}, std::nullopt, {}, [this] { return confirmed(); },
                                         sheet);
        // Puts the mode's own form into the panel; formOf looks for it among the panel's children
        // afterwards.
        installInlineConfirmForm(*p);
        // A width of 620 leaves the identification row wide enough for the long date; a test that
        // wants the short one narrows the panel itself.
        p->setGeometry(0, 0, 620, 1100);
        p->setAutoFillBackground(true);
        p->show();
        // Brings the newest panel to the front when an earlier one is still on the sheet.
        p->raise();
        // The first-frame calls (the rate load runs on its own).
        QCoreApplication::processEvents();
        return p;
    }

    // Stands in for the caller's reaction to a successful confirmation. It just counts, so a test
    // can tell success (1) from failure (0), which confirmFinished alone does not show.
    QCoro::Task<void> confirmed()
    {
        ++confirmations;
        co_return;
    }

    // Presses "Continuar" and waits for the outcome.
    void continuar(InlineConfirmPanel *p)
    {
        // The wait counts emissions that arrive while it runs, so the outcome has to come through
        // the event loop after the click. The signal is sent after a failure too, so callers check
        // confirmations or the toast next.
        QSignalSpy done(p, &InlineConfirmPanel::confirmFinished);
        p->continuarButton()->click();
        QVERIFY(done.wait(10000));
    }

    // Answers the three writes an existing service can receive with success. A test that needs a
    // refusal registers its own answers for those routes.
    void confirmAnswers(int id)
    {
        const QString base = kServicios + QString::number(id);
        service.on("POST", base + "/auto/remitente/confirm", FakeResponse::json(200, servicio(id)));
        service.on("POST", base + "/auto/transportista/confirm", FakeResponse::json(200, servicio(id)));
        service.on("PUT", base, FakeResponse::json(200, "{}"));
    }

    // Gives method and path of each write in one list, so a single comparison covers the order,
    // the targets and the absence of further writes.
    QStringList writePaths() const
    {
        QStringList out;
        for (const FakeRequest &r : writes())
            out << QString::fromLatin1(r.method) + ' ' + r.path;
        return out;
    }

    int confirmations = 0;
};

// Searches the panel's descendants by type and returns null when the panel holds a form of the
// other kind.
template<typename Form>
Form *formOf(InlineConfirmPanel *p)
{
    return p->findChild<Form *>();
}

// The calendar opens as a window of its own and not as a child of the form, so it is searched for
// among the application's top-level widgets. Gives up after five seconds and returns null, which
// pickFecha turns into a failure.
KorvanDatePicker *openPicker()
{
    const auto visible = [] {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *p = qobject_cast<KorvanDatePicker *>(w); p && p->isVisible())
                return p;
        // The cast keeps both returns of the lambda at the same pointer type; a bare nullptr would
        // stop the return type from being deduced.
        return static_cast<KorvanDatePicker *>(nullptr);
    };
    if (!QTest::qWaitFor([&] { return visible() != nullptr; }, 5000))
        return nullptr;
    // Looks the window up again, since the wait reports just that one was there.
    return visible();
}

// Taps the identification row's date and answers the calendar with `date` (none: cancel).
void pickFecha(InlineGuiaConfirmPanel *form, std::optional<QDate> date, QDate expectedInitial)
{
    // The date sits in the third cell of the row, after the two cells counted as 0 and 1.
    QWidget *fecha = form->identificacionRow()->cell(2);
    QTest::mouseClick(fecha, Qt::LeftButton, {}, QPoint(10, 10));
    KorvanDatePicker *picker = openPicker();
    QVERIFY(picker);
    QCOMPARE(picker->calendar()->minimumDate(), QDate(2020, 1, 1));
    QCOMPARE(picker->calendar()->maximumDate(), QDate(2100, 12, 31));
    // Checks where the calendar opens before anything is chosen. A date outside the limits is
    // pulled to the nearest one: 2019-06-01 opens at 2020-01-01.
    QCOMPARE(picker->selectedDate(), expectedInitial);
    if (date) {
        picker->calendar()->setSelectedDate(*date);
        picker->confirmButton()->click();
    } else {
        picker->reject();
    }
    // Lets the code waiting on the closed calendar run. Where the new date is stored later than
    // this, the tests check it with a retrying comparison.
    QCoreApplication::processEvents();
}

// One guide that settles the form by itself: without the hyphen the RUC is client 7's, and the DNI
// is driver 1's, who is responsible for unit 5. The date is day first, so 05/03/2026 is 5 March.
const QByteArray kGuiaRemitente = "{\"numero_guia_remision\":\"EG07-123\",\"fecha_guia_remision\":\"05/03/2026\","
                                  "\"remitente_ruc\":\"20-123456789\",\"conductor_dni\":\"10000001\"}";

} // namespace

// Tests with a form build a fixture of their own, so requests, toasts checked through it and
// pending guides start afresh for each row. Slots ending in _data feed the slot of the same name,
// one run per row.
class TstServicioSheetConfirmGuias : public QObject
{
    Q_OBJECT

private slots:
    // Rules without widgets.
    void rutaEstado_data();
    void rutaEstado();
    void guiaTexto_data();
    void guiaTexto();
    void identificacionPorAncho_data();
    void identificacionPorAncho();
    void clientePorRuc_data();
    void clientePorRuc();
    void ejecutorasSugeridasPrimero();

    // The shipper's guide form.
    void remitenteReadiness_data();
    void remitenteReadiness();
    void remitenteClientePorRucYRutas();
    void remitenteEjecutoraAutomaticaYSecundariaCero();
    void remitenteRequeridosYSnapshots();
    void fechasPorCalendario();

    // The carrier's guide form.
    void transportistaReadiness_data();
    void transportistaReadiness();
    void transportistaSoloLectura();

    // Confirmations over the fake service.
    void confirmRemitente_data();
    void confirmRemitente();
    void confirmRemitenteFallaEtapaSinSegundoServicio();
    void confirmRemitenteFallaCreacion();
    void confirmTransportistaExistenteSoloEtapa();
    void confirmTransportistaFallaEtapa();
    void confirmTransportistaFaltanCampos();
    void pasosTerminan_data();
    void pasosTerminan();
    void pendientes_data();
    void pendientes();
    void pendientesFinDeSesion();
};

void TstServicioSheetConfirmGuias::rutaEstado_data()
{
    using R = inline_confirm::RutaEstado;
    // Zero means "none" in the id columns and becomes nullopt through opt in the test. The column
    // cargados is the client whose rates were last loaded, which need not be the client now
    // chosen.
    QTest::addColumn<int>("cliente");
    QTest::addColumn<int>("fletes");
    QTest::addColumn<int>("flete");
    QTest::addColumn<int>("cargados");
    QTest::addColumn<bool>("editable");
    QTest::addColumn<int>("estado");
    QTest::addColumn<QString>("mensaje");
    QTest::newRow("sin cliente") << 0 << 0 << 0 << 0 << true << int(R::ninguno) << "";
    // The loaded rates belong to client 9 while client 7 is chosen. An empty list then means that
    // the answer is still awaited, not that client 7 has no routes.
    QTest::newRow("cargando") << 7 << 0 << 0 << 9 << true << int(R::cargando) << "Obteniendo las rutas del cliente…";
    QTest::newRow("sin rutas") << 7 << 0 << 0 << 7 << true << int(R::sinRutas)
                               << "Este cliente no tiene rutas registradas. Registra una ruta o cambia de cliente.";
    QTest::newRow("sin rutas, flete fijo") << 7 << 0 << 0 << 7 << false << int(R::sinRutas)
                                           << "Este cliente no tiene rutas registradas. Registra una ruta o cambia de "
                                              "cliente.";
    // With a fixed rate nobody has to choose a route, so waiting for the list is not announced.
    // The row before shows that a loaded but empty list is still reported.
    QTest::newRow("cargando, flete fijo") << 7 << 0 << 0 << 0 << false << int(R::ninguno) << "";
    QTest::newRow("tres sin elegir") << 9 << 3 << 0 << 9 << true << int(R::eligeRuta)
                                     << "Este cliente tiene 3 rutas. Selecciona la correcta para calcular el costo.";
    QTest::newRow("tres, una elegida") << 9 << 3 << 2 << 9 << true << int(R::ninguno) << "";
    QTest::newRow("tres, flete fijo") << 9 << 3 << 0 << 9 << false << int(R::ninguno) << "";
    // Rates already at hand are enough: nothing is recorded as loaded, yet one rate in the list
    // means neither a loading notice nor a choice to make.
    QTest::newRow("una") << 7 << 1 << 0 << 0 << true << int(R::ninguno) << "";
}

void TstServicioSheetConfirmGuias::rutaEstado()
{
    QFETCH(int, cliente);
    QFETCH(int, fletes);
    QFETCH(int, flete);
    QFETCH(int, cargados);
    QFETCH(bool, editable);
    QFETCH(int, estado);
    QFETCH(QString, mensaje);
    // Lets the rows stay plain numbers. It works because 0 is not used as a real id here.
    const auto opt = [](int v) { return v ? std::optional<qint64>(v) : std::nullopt; };
    const inline_confirm::RutaEstado e =
        inline_confirm::rutaEstado(opt(cliente), fletes, opt(flete), opt(cargados), editable);
    QCOMPARE(int(e), estado);
    const auto callout = inline_confirm::rutaCallout(e, fletes);
    // No callout and an empty message compare equal, so the rows with an empty text accept either.
    QCOMPARE(callout ? callout->message : QString(), mensaje);
}

void TstServicioSheetConfirmGuias::guiaTexto_data()
{
    QTest::addColumn<QByteArray>("extra");
    QTest::addColumn<QString>("texto");
    // The number already carries its series, so it must not come out as EG07-EG07-123.
    QTest::newRow("número con serie") << QByteArray("{\"numero_guia_remision\":\"EG07-123\",\"serie_eg\":\"EG07\"}")
                                      << "EG07-123";
    // The camel-case keys are read as well. The number is trimmed to 123 and, as it lacks the
    // series, gets it in front: EG07-123.
    QTest::newRow("número sin serie") << QByteArray("{\"numeroGuia\":\" 123 \",\"serieEg\":\"EG07\"}") << "EG07-123";
    // The series is found in lower case and after a blank, so the number counts as complete and is
    // left as it was written.
    QTest::newRow("serie tras blanco") << QByteArray("{\"numero\":\"GR eg07 45\",\"serie_eg\":\"EG07\"}")
                                       << "GR eg07 45";
    // A null number leaves the series as the best text available, and a number given as a JSON
    // integer, as in the last row, is turned into text.
    QTest::newRow("solo serie") << QByteArray("{\"numero_guia_remision\":null,\"serie_eg\":\"EG07\"}") << "EG07";
    QTest::newRow("nada") << QByteArray("{}") << "";
    QTest::newRow("número entero") << QByteArray("{\"numero\":456}") << "456";
}

void TstServicioSheetConfirmGuias::guiaTexto()
{
    QFETCH(QByteArray, extra);
    QFETCH(QString, texto);
    QCOMPARE(inline_confirm::guiaTextoExtraido(QJsonDocument::fromJson(extra).object(),
                                               inline_confirm::numeroKeysRemitente()),
             texto);
}

void TstServicioSheetConfirmGuias::identificacionPorAncho_data()
{
    QTest::addColumn<int>("ancho");
    QTest::addColumn<QString>("proporciones");
    QTest::addColumn<QString>("fecha");
    // The widths sit on both sides of each limit: 360 and 440 change the proportions, 520 changes
    // the date alone. Moving a limit by one pixel makes one of these rows fail.
    QTest::newRow("359") << 359 << "5:4:3" << "05/03/2026";
    QTest::newRow("360") << 360 << "5:5:4" << "05/03/2026";
    QTest::newRow("439") << 439 << "5:5:4" << "05/03/2026";
    QTest::newRow("440") << 440 << "6:5:4" << "05/03/2026";
    QTest::newRow("519") << 519 << "6:5:4" << "05/03/2026";
    QTest::newRow("520") << 520 << "6:5:4" << "2026-03-05";
}

void TstServicioSheetConfirmGuias::identificacionPorAncho()
{
    QFETCH(int, ancho);
    QFETCH(QString, proporciones);
    QFETCH(QString, fecha);
    const auto p = inline_confirm::identificacionProporciones(ancho);
    QCOMPARE(QStringLiteral("%1:%2:%3").arg(p[0]).arg(p[1]).arg(p[2]), proporciones);
    const QDate d(2026, 3, 5);
    // The long form is year first, the short one day first. Both come from the same 5 March 2026,
    // so the row shows which formatter was picked.
    QCOMPARE(inline_confirm::identificacionFechaLarga(ancho) ? inline_confirm::fmtDateLong(d)
                                                             : inline_confirm::fmtDateShort(d),
             fecha);
}

void TstServicioSheetConfirmGuias::clientePorRuc_data()
{
    QTest::addColumn<QString>("ruc");
    QTest::addColumn<int>("cliente");
    // Only the digits are compared: "20-12345678 9" becomes 20123456789, which is client 7.
    QTest::newRow("con guiones") << "20-12345678 9" << 7;
    // Clients 9 and 10 have the same digits, one of them written with dots. Two matches are
    // ambiguous, so neither is chosen.
    QTest::newRow("dos iguales") << "20555555555" << 0;
    // Text without a digit gives an empty RUC and must find no client.
    QTest::newRow("vacío") << "  -  " << 0;
    QTest::newRow("ninguno") << "10101010101" << 0;
}

void TstServicioSheetConfirmGuias::clientePorRuc()
{
    QFETCH(QString, ruc);
    QFETCH(int, cliente);
    QList<Cliente> clientes(3);
    clientes[0].idCliente = 7;
    clientes[0].rucCliente = "20123456789";
    clientes[1].idCliente = 9;
    clientes[1].rucCliente = "20555555555";
    clientes[2].idCliente = 10;
    clientes[2].rucCliente = "20.555.555.555";
    QCOMPARE(inline_confirm::clientePorRuc(clientes, ruc).value_or(0), qint64(cliente));
}

void TstServicioSheetConfirmGuias::ejecutorasSugeridasPrimero()
{
    QList<Ejecutora> activas(3);
    activas[0].idEjecutora = 5;
    activas[0].nombre = "norte";
    activas[1].idEjecutora = 6;
    activas[1].nombre = "SUR";
    activas[2].idEjecutora = 7;
    activas[2].nombre = "Andes";
    QList<qint64> ids;
    for (const Ejecutora &e : inline_confirm::ejecutorasParaDropdown({activas[1]}, activas))
        ids << e.idEjecutora;
    // The suggested unit 6 comes first and is not repeated further down, although it is in both
    // lists. The others follow by name, Andes (7) and then norte (5).
    QCOMPARE(ids, (QList<qint64>{6, 7, 5}));
}

void TstServicioSheetConfirmGuias::remitenteReadiness_data()
{
    QTest::addColumn<bool>("manual");
    QTest::addColumn<QByteArray>("guia");
    QTest::addColumn<int>("cliente");
    QTest::addColumn<int>("flete");
    QTest::addColumn<int>("ejecutora");
    QTest::addColumn<QString>("numero");
    QTest::addColumn<QString>("carga");
    QTest::addColumn<bool>("puede");
    const QByteArray g = kGuiaRemitente;
    const QByteArray sinNumero = "{\"remitente_ruc\":\"20123456789\"}";
    // Here flete is 0, so no rate is set beforehand. Client 7's single rate is enough to be ready,
    // while client 9 with three rates needs a choice, as the later rows show.
    QTest::newRow("completa") << false << g << 7 << 0 << 5 << "" << "" << true;
    QTest::newRow("sin ejecutora") << false << g << 7 << 0 << 0 << "" << "" << false;
    // Client 11 does have a rate, but its amount is 0 and the form stays closed to confirmation.
    QTest::newRow("monto cero") << false << g << 11 << 0 << 5 << "" << "" << false;
    QTest::newRow("sin rutas") << false << g << 13 << 0 << 5 << "" << "" << false;
    QTest::newRow("tres sin elegir") << false << g << 9 << 0 << 5 << "" << "" << false;
    QTest::newRow("tres, una elegida") << false << g << 9 << 3 << 5 << "" << "" << true;
    // An extracted guide without a number gets a number field and is ready once it is filled. The
    // cargo is blank in all the extracted rows, so it is required in manual mode alone.
    QTest::newRow("extraída sin número") << false << sinNumero << 7 << 0 << 5 << "" << "" << false;
    QTest::newRow("extraída, número escrito") << false << sinNumero << 7 << 0 << 5 << "EG07-9" << "" << true;
    QTest::newRow("manual sin número") << true << QByteArray("{}") << 7 << 0 << 5 << "" << "ARENA" << false;
    // A single blank as cargo counts as missing.
    QTest::newRow("manual sin carga") << true << QByteArray("{}") << 7 << 0 << 5 << "EG07-9" << " " << false;
    QTest::newRow("manual completa") << true << QByteArray("{}") << 7 << 0 << 5 << "EG07-9" << "ARENA" << true;
}

void TstServicioSheetConfirmGuias::remitenteReadiness()
{
    QFETCH(bool, manual);
    QFETCH(QByteArray, guia);
    QFETCH(int, cliente);
    QFETCH(int, flete);
    QFETCH(int, ejecutora);
    QFETCH(QString, numero);
    QFETCH(QString, carga);
    QFETCH(bool, puede);
    GuiasFixture f;
    f.open(std::nullopt);
    // The row's guide column has the same name as the helper and hides it, hence the full name. A
    // manual guide ignores the column and starts out empty.
    const GuiaExtracted g = manual ? GuiaExtracted() : tst_servicio_sheet_confirm_guias::guia(guia);
    f.sheet->setGuiaPendiente(InlineConfirmMode::remitente, "%PDF-1", "guia.pdf", g, manual);
    InlineConfirmPanel *p = f.panel(InlineConfirmMode::remitente, g);
    auto *form = formOf<InlineConfirmPanelRemitenteExt>(p);
    QVERIFY(form);
    // The RUC may have picked a client whose rates are still loading. Waiting here keeps that late
    // answer from overwriting the values set by hand below.
    QTRY_VERIFY(!p->idCliente || p->idClienteFletes);
    // The rates of the client are loaded (the register answers with every rate).
    p->idCliente = cliente;
    p->idClienteFletes = cliente;
    // Writing the fields directly skips the combos and their loads, so the form knows nothing of
    // the change until rebuild is called.
    p->idFlete = flete ? std::optional<qint64>(flete) : std::nullopt;
    p->idEjecutora = ejecutora ? std::optional<qint64>(ejecutora) : std::nullopt;
    f.sheet->descripcionCargaCtrl().setText(carga);
    if (!numero.isEmpty()) {
        // The number field is there in manual mode and when the extracted guide has no number. It
        // is typed in lower case on purpose, since the field must turn it into capitals.
        QVERIFY(form->numeroGuiaEdit());
        QTest::keyClicks(form->numeroGuiaEdit(), numero.toLower());
        QCOMPARE(form->numeroGuiaEdit()->text(), numero);
    }
    p->rebuild();
    // Readiness is read after the rebuild, so rates that the form chooses or drops on its own are
    // already taken into account.
    QCOMPARE(p->puedeConfirmar(), puede);
    // An incomplete form only marks what is missing.
    if (!puede) {
        p->continuarButton()->click();
        QVERIFY(p->mostrarRequeridos());
        QCOMPARE(f.writes().size(), 0);
        QCOMPARE(f.confirmations, 0);
    }
}

void TstServicioSheetConfirmGuias::remitenteClientePorRucYRutas()
{
    GuiasFixture f;
    f.open(std::nullopt);
    const GuiaExtracted g = guia(kGuiaRemitente);
    f.sheet->setGuiaPendiente(InlineConfirmMode::remitente, "%PDF-1", "guia.pdf", g, false);
    InlineConfirmPanel *p = f.panel(InlineConfirmMode::remitente, g);
    auto *form = formOf<InlineConfirmPanelRemitenteExt>(p);
    // The RUC's digits find client 7, and its one rate is chosen.
    QCOMPARE(p->idCliente, std::optional<qint64>(7));
    QCOMPARE(p->idFlete, std::optional<qint64>(1));
    // The client and its rate are known at once from the registers already loaded; the form's own
    // load for that client ends later.
    QTRY_COMPARE(p->idClienteFletes, std::optional<qint64>(7));
    QVERIFY(form->fleteCardHost()->isVisible());

    // Another client: the rate goes and the routes load.
    f.service.on("GET", kFletes, FakeResponse::json(200, listOf({fleteJson(1, 7)})).heldBack());
    // Holding the answer back keeps the form in its loading state, which would otherwise be over
    // too soon to check. The spy is set up before the choice that triggers the request.
    QSignalSpy held(&f.service, &FakeService::requestHeld);
    choose(form->clienteCombo(), 13);
    QCOMPARE(p->idFlete, std::nullopt);
    QCOMPARE(form->rutaCalloutTitle(), QStringLiteral("Cargando rutas"));
    // While the routes load, the combo must not offer the rates of the client before.
    QVERIFY(!form->fleteCombo()->isEnabled());
    // Waits until the request has reached the service, so that there is an answer to let go.
    QVERIFY(held.wait(10000));
    f.service.releaseHeld();
    // The answer holds a rate of client 7 alone. Filtered for client 13 it leaves nothing, so the
    // form reports no routes although the list was not empty.
    QTRY_COMPARE(form->rutaCalloutTitle(), QStringLiteral("Sin rutas"));
    QVERIFY(!p->puedeConfirmar());

    // Three routes: none chosen, the callout counts them.
    f.service.on("GET", kFletes,
                 FakeResponse::json(200, listOf({fleteJson(2, 9), fleteJson(3, 9), fleteJson(4, 9)})));
    choose(form->clienteCombo(), 9);
    QTRY_COMPARE(p->idClienteFletes, std::optional<qint64>(9));
    QCOMPARE(form->rutaCalloutTitle(), QStringLiteral("Elige una ruta"));
    // With several rates they are all offered and none is preselected; choosing one takes the
    // callout away.
    QCOMPARE(comboIds(form->fleteCombo()), (QStringList{"2", "3", "4"}));
    choose(form->fleteCombo(), 3);
    QCOMPARE(p->idFlete, std::optional<qint64>(3));
    QCOMPARE(form->rutaCalloutTitle(), QString());

    // A rate carried over that is not the client's is dropped.
    p->idFlete = 1;
    p->rebuild();
    // Rate 1 belongs to client 7 while client 9 is chosen, so the rebuild clears it and does not
    // send a pair that doesn't match.
    QCOMPARE(p->idFlete, std::nullopt);
}

void TstServicioSheetConfirmGuias::remitenteEjecutoraAutomaticaYSecundariaCero()
{
    GuiasFixture f;
    f.open(std::nullopt);
    // The guide's driver DNI is unit 5's responsible.
    const GuiaExtracted g = guia(kGuiaRemitente);
    InlineConfirmPanel *p = f.panel(InlineConfirmMode::remitente, g);
    auto *form = formOf<InlineConfirmPanelRemitenteExt>(p);
    // Retried because the suggestion is made after the panel is first shown, once the driver has
    // been matched.
    QTRY_COMPARE(p->idEjecutora, std::optional<qint64>(5));
    // Choosing a unit also sets its driver and its vehicles, so the three ids follow from unit 5's
    // record and not from the guide.
    QCOMPARE(p->idConductor, std::optional<qint64>(1));
    QCOMPARE(p->idVehiculo, std::optional<qint64>(11));
    QCOMPARE(p->idVehiculoSecundario, std::optional<qint64>(12));
    // Suggested first, then the others by name.
    QCOMPARE(comboIds(form->ejecutoraCombo()), (QStringList{"5", "8", "6"}));
    // One value label each for the driver, the main vehicle and the secondary one.
    QCOMPARE(form->logisticsHost()->findChildren<QLabel *>("detailValue").size(), 3);

    // A unit whose secondary vehicle is 0: no secondary, no row for it.
    choose(form->ejecutoraCombo(), 6);
    QCOMPARE(p->idEjecutora, std::optional<qint64>(6));
    // The responsible with id 0 is read as no driver. Unit 5's driver must not linger after the
    // change of unit.
    QCOMPARE(p->idConductor, std::nullopt);
    QCOMPARE(p->idVehiculo, std::optional<qint64>(13));
    QCOMPARE(p->idVehiculoSecundario, std::nullopt);
    QStringList values;
    for (QLabel *l : form->logisticsHost()->findChildren<QLabel *>("detailValue"))
        values << l->text();
    // The missing driver keeps its row with a dash, whereas the missing secondary vehicle has no
    // row at all, hence two values.
    QCOMPARE(values, (QStringList{"\u2014", "DEF456"}));

    // Without a matching driver nothing is chosen.
    InlineConfirmPanel *otro = f.panel(InlineConfirmMode::remitente, guia("{\"conductor_dni\":\"99999999\"}"));
    QCoreApplication::processEvents();
    // A DNI that no driver has leaves the choice open; the form does not fall back to the first
    // unit.
    QCOMPARE(otro->idEjecutora, std::nullopt);
}

void TstServicioSheetConfirmGuias::remitenteRequeridosYSnapshots()
{
    GuiasFixture f;
    QByteArray items;
    // Sixty entries are more than the list shows, so the cut at 50 can be seen. The comma goes
    // before every entry but the first to keep the JSON valid.
    for (int i = 1; i <= 60; ++i)
        items += (i > 1 ? "," : "") + QByteArray("\"MATERIAL ") + QByteArray::number(i) + '"';
    f.service.on("GET", kCatalogoCarga, FakeResponse::json(200, "{\"items\":[" + items + "]}"));
    f.open(std::nullopt);
    f.sheet->resize(640, 1200);
    // Manual mode without an extracted guide brings both the cargo field and the number field into
    // the form.
    f.sheet->setGuiaPendiente(InlineConfirmMode::remitente, "%PDF-1", "guia.pdf", std::nullopt, true);
    InlineConfirmPanel *p = f.panel(InlineConfirmMode::remitente);
    auto *form = formOf<InlineConfirmPanelRemitenteExt>(p);
    QVERIFY(form->materialField());
    QVERIFY(form->numeroGuiaEdit());
    // The editor is not there straight away, so the test waits for it before it types or reads the
    // placeholder.
    QTRY_VERIFY(form->materialField()->editor());
    QCOMPARE(form->materialField()->editor()->placeholderText(), QStringLiteral("Escribe o elige de la lista"));
    // The first 50 entries, in a list at most 200 high.
    form->materialField()->editor()->setFocus(Qt::MouseFocusReason);
    QTRY_VERIFY(form->materialField()->catalogoField()->openList());
    QCOMPARE(form->materialField()->catalogoField()->shownValues().size(), 50);
    QVERIFY(form->materialField()->catalogoField()->openList()->height() <= 200);
    form->materialField()->editor()->clearFocus();
    // The note depends on the sheet: it shows while the sheet's code is blank and is compared with
    // that very condition, whichever way the sheet opened.
    QCOMPARE(form->notaExpediente()->isVisibleTo(form), f.sheet->codigoCtrl().text().trimmed().isEmpty());
    p->continuarButton()->click();
    QVERIFY(p->mostrarRequeridos());
    QVERIFY(form->materialError()->isVisibleTo(form));
    // Lets the layout settle around the new error marks before the picture is taken.
    QCoreApplication::processEvents();
    saveSnapshot(p, "confirm_remitente_manual_requeridos");
    // A choice clears the marks.
    choose(form->clienteCombo(), 7);
    QVERIFY(!p->mostrarRequeridos());
    QVERIFY(!form->materialError()->isVisibleTo(form));
    saveSnapshot(p, "confirm_remitente_manual");
    // What is typed goes to the sheet's cargo description and stays across rebuilds.
    QTest::keyClicks(form->materialField()->editor(), "ARENA");
    QCOMPARE(f.sheet->descripcionCargaCtrl().text(), QStringLiteral("ARENA"));
    p->rebuild();
    // The text lives in the sheet's controller, so a rebuilt form shows it again and does not
    // start empty.
    QCOMPARE(form->materialField()->text(), QStringLiteral("ARENA"));
    // The form shrinks back once the editor fitted its text: as tall as its
    // layout asks for its width.
    const auto alto = [form] {
        // Text that wraps makes the height depend on the width. A layout of that kind has to be
        // asked with its current width; the others give a plain size hint.
        return form->hasHeightForWidth() ? form->heightForWidth(form->width()) : form->sizeHint().height();
    };
    // Shrinking takes some passes of the event loop, so the height is compared repeatedly and not
    // once.
    QTRY_COMPARE(form->height(), alto());
    QWidget *cargaBox = form->materialField()->parentWidget();
    // The box around the cargo field has to shrink as well; otherwise the form could fit while a
    // gap remained inside it.
    QTRY_COMPARE(cargaBox->height(), cargaBox->sizeHint().height());
    saveSnapshot(p, "confirm_remitente_manual_escrita");

    const GuiaExtracted g = guia(kGuiaRemitente);
    f.sheet->setGuiaPendiente(InlineConfirmMode::remitente, "%PDF-1", "guia.pdf", g, false);
    InlineConfirmPanel *e = f.panel(InlineConfirmMode::remitente, g);
    // Both panels lie on the same sheet, so the first is hidden before the second is checked and
    // pictured.
    p->hide();
    QTRY_COMPARE(e->idEjecutora, std::optional<qint64>(5));
    auto *ef = formOf<InlineConfirmPanelRemitenteExt>(e);
    // An extracted guide that has its number needs neither the cargo field nor a number field, so
    // these are null and not merely hidden.
    QVERIFY(!ef->materialField());
    QVERIFY(!ef->numeroGuiaEdit());
    QVERIFY(ef->logisticsHost()->isVisibleTo(ef));
    // The dates follow the row's width.
    e->resize(420, 1100);
    // At 420 the row is below the 520 limit and takes the short date; back at 620 it returns to
    // the long one. Both are retried because the row adapts when it is laid out again.
    QTRY_VERIFY(!ef->identificacionRow()->fechaLarga());
    QTRY_VERIFY(ef->identificacionRow()->cell(2)->findChild<QWidget *>("metaValue"));
    saveSnapshot(e, "confirm_remitente_extraida_estrecha");
    e->resize(620, 1100);
    QTRY_VERIFY(ef->identificacionRow()->fechaLarga());
    saveSnapshot(e, "confirm_remitente_extraida");
}

void TstServicioSheetConfirmGuias::fechasPorCalendario()
{
    GuiasFixture f;
    f.open(std::nullopt);
    f.sheet->setGuiaPendiente(InlineConfirmMode::remitente, "%PDF-1", "guia.pdf", std::nullopt, true);
    InlineConfirmPanel *p = f.panel(InlineConfirmMode::remitente);
    auto *form = formOf<InlineConfirmPanelRemitenteExt>(p);
    // The guide's own date, today at first; a cancelled calendar keeps it.
    p->manualFechaGuiaRemitente = QDateTime(QDate(2019, 6, 1), QTime(0, 0));
    // The stored date lies before the calendar's first day on purpose, so the opening date and the
    // kept date differ and can be told apart.
    p->rebuild();
    // Cancelling must not store the adjusted opening date: the calendar opens at 2020-01-01, yet
    // the field still holds 2019-06-01 afterwards.
    pickFecha(form, std::nullopt, QDate(2020, 1, 1));
    QCOMPARE(p->manualFechaGuiaRemitente->date(), QDate(2019, 6, 1));
    pickFecha(form, QDate(2026, 2, 3), QDate(2020, 1, 1));
    // Retried because the date is stored when the waiting code resumes, which can be after the
    // calendar has closed.
    QTRY_COMPARE(p->manualFechaGuiaRemitente->date(), QDate(2026, 2, 3));
    QVERIFY(form->identificacionRow()->cell(2)->findChild<QWidget *>("metaValue"));

    // Extracted: the calendar sets the service's date.
    f.sheet->setGuiaPendiente(InlineConfirmMode::remitente, "%PDF-1", "guia.pdf", guia(kGuiaRemitente), false);
    InlineConfirmPanel *e = f.panel(InlineConfirmMode::remitente, guia(kGuiaRemitente));
    p->hide();
    // Remembers the sheet's date before the click, since the calendar must open on it. The guide's
    // own date, 5 March, plays no part in this mode.
    const QDate antes = f.sheet->fechaServicio().value_or(QDate());
    pickFecha(formOf<InlineConfirmPanelRemitenteExt>(e), QDate(2026, 1, 9), antes);
    QTRY_COMPARE(f.sheet->fechaServicio(), std::optional<QDate>(QDate(2026, 1, 9)));
}

void TstServicioSheetConfirmGuias::transportistaReadiness_data()
{
    QTest::addColumn<QByteArray>("servicio");
    QTest::addColumn<QByteArray>("guia");
    QTest::addColumn<bool>("manual");
    QTest::addColumn<QString>("numero");
    QTest::addColumn<bool>("puede");
    // A fragment of JSON without braces: servicioDe and stored each put it into a service of their
    // own. It has client, rate and unit, which makes the form ready as soon as the carrier's
    // number is there.
    const QByteArray completo = "\"id_cliente\":7,\"id_flete\":1,\"id_ejecutora\":5,\"numero_guia_remision\":\"EG07-34\"";
    QTest::newRow("completo") << completo << QByteArray("{\"numero_guia_transportista\":\"EG04-1\"}") << false << ""
                              << true;
    // The guide names EG07-12 as the shipper's, the service holds EG07-34. This mismatch alone
    // keeps an otherwise complete form from confirming.
    QTest::newRow("otra guía remitente")
        << completo << QByteArray("{\"numero_guia_transportista\":\"EG04-1\",\"numero_guia_remitente\":\"EG07-12\"}")
        << false << "" << false;
    // Case and inner blanks are ignored in the comparison, so "eg 07-34" is the same guide as
    // EG07-34.
    QTest::newRow("misma guía en minúsculas y blancos")
        << completo << QByteArray("{\"numero_guia_transportista\":\"EG04-1\",\"numero_guia_remitente\":\"eg 07-34\"}")
        << false << "" << true;
    QTest::newRow("sin ejecutora")
        << QByteArray("\"id_cliente\":7,\"id_flete\":1") << QByteArray("{\"numero_guia_transportista\":\"EG04-1\"}")
        << false << "" << false;
    // Client 13 has no rates and rate 77 is in no register. A rate id stored with the service does
    // not make the form ready by itself.
    QTest::newRow("cliente sin rutas, flete fijo")
        << QByteArray("\"id_cliente\":13,\"id_flete\":77,\"id_ejecutora\":5")
        << QByteArray("{\"numero_guia_transportista\":\"EG04-1\"}") << false << "" << false;
    QTest::newRow("manual sin número") << completo << QByteArray("{}") << true << "" << false;
    QTest::newRow("manual con número") << completo << QByteArray("{}") << true << "EG04-7" << true;
}

void TstServicioSheetConfirmGuias::transportistaReadiness()
{
    QFETCH(QByteArray, servicio);
    QFETCH(QByteArray, guia);
    QFETCH(bool, manual);
    QFETCH(QString, numero);
    QFETCH(bool, puede);
    GuiasFixture f;
    // The same data is both the service the sheet opens with and the answer to the detail read, so
    // the read changes none of the choices.
    f.stored(40, servicio);
    f.open(servicioDe(40, servicio));
    f.waitDetail();
    const GuiaExtracted g = tst_servicio_sheet_confirm_guias::guia(guia);
    f.sheet->setGuiaPendiente(InlineConfirmMode::transportista, "%PDF-1", "grt.pdf", g, manual);
    InlineConfirmPanel *p = f.panel(InlineConfirmMode::transportista, g);
    auto *form = formOf<InlineConfirmPanelTransportistaExt>(p);
    QTRY_VERIFY(p->idClienteFletes.has_value());
    // Setting the text through the controller needs a rebuild afterwards before readiness takes it
    // into account.
    if (!numero.isEmpty())
        p->manualNumeroGuiaTransportistaCtrl()->setText(numero);
    p->rebuild();
    QCOMPARE(p->puedeConfirmar(), puede);
    // The mismatch flag must be set in one row and in no other. The row is recognised by its tag,
    // so renaming that row means changing this text too.
    QCOMPARE(form->guiaRemitenteNoCoincide(), QTest::currentDataTag() == QByteArray("otra guía remitente"));
}

void TstServicioSheetConfirmGuias::transportistaSoloLectura()
{
    GuiasFixture f;
    const QByteArray s = "\"id_cliente\":7,\"id_flete\":1,\"id_ejecutora\":5";
    f.stored(40, s);
    f.open(servicioDe(40, s));
    f.waitDetail();
    f.sheet->resize(640, 1200);
    const GuiaExtracted g = guia("{\"numero_guia_transportista\":\"EG04-1\"}");
    InlineConfirmPanel *p = f.panel(InlineConfirmMode::transportista, g);
    auto *form = formOf<InlineConfirmPanelTransportistaExt>(p);
    // The stored service already has client, rate and unit, so a carrier's guide may not change
    // them and the fixed fields take the place of the combos.
    QVERIFY(!form->clienteEditable() && !form->fleteEditable() && !form->ejecutoraEditable());
    // Asks whether the widget would be visible within the form, so the answer doesn't depend on
    // the windows around it.
    QVERIFY(!form->clienteCombo()->isVisibleTo(form));
    QVERIFY(!form->fleteCombo()->isVisibleTo(form));
    QVERIFY(!form->ejecutoraCombo()->isVisibleTo(form));
    // The label joins RUC and name and drops the final dot of "S.A.".
    QCOMPARE(form->clienteFijo()->findChild<QLineEdit *>()->text(), QStringLiteral("20123456789 - ALFA BETA S.A"));
    // The route's label comes from the rate's two place details, origin first.
    QCOMPARE(form->fleteFijo()->findChild<QLineEdit *>()->text(), QStringLiteral("LIMA → ICA"));
    QCOMPARE(form->ejecutoraFija()->findChild<QLineEdit *>()->text(), QStringLiteral("FLOTA NORTE"));
    QVERIFY(form->fleteCardHost()->isVisibleTo(form));
    saveSnapshot(p, "confirm_transportista_solo_lectura");

    // A new service without a unit: the unit is chosen, the one suggestion on its own.
    GuiasFixture n;
    n.open(std::nullopt);
    n.sheet->resize(640, 1200);
    n.sheet->setGuiaPendiente(InlineConfirmMode::transportista, "%PDF-1", "grt.pdf", std::nullopt, true);
    InlineConfirmPanel *m = n.panel(InlineConfirmMode::transportista, guia("{\"conductor_dni\":\"10000002\"}"));
    // DNI 10000002 is driver 2, who is responsible for unit 8. As that is the one suggestion, it
    // is chosen without a click.
    QTRY_COMPARE(m->idEjecutora, std::optional<qint64>(8));
    auto *mf = formOf<InlineConfirmPanelTransportistaExt>(m);
    QVERIFY(mf->clienteCombo()->isVisibleTo(mf));
    QCOMPARE(mf->numeroGuiaEdit() != nullptr, true);
    saveSnapshot(m, "confirm_transportista_manual");
}

void TstServicioSheetConfirmGuias::confirmRemitente_data()
{
    QTest::addColumn<bool>("existente");
    QTest::addColumn<bool>("manual");
    QTest::addColumn<QByteArray>("guia");
    QTest::addColumn<QStringList>("partes");
    QTest::addColumn<QString>("cuerpo");
    // The expected form parts in the order they are sent. The variants below change them by
    // position: 0 is the number and 1 the date, so a new part at the front would shift both.
    const QStringList conFecha{"numero_guia_remision=EG07-123", "fecha_guia_remision=05/03/2026", "id_cliente=7",
                               "id_flete=1", "id_ejecutora=5", "file=guia.pdf (application/pdf)"};
    QStringList sinFecha = conFecha;
    // 31 February is no date. The part is left out entirely; the impossible text is not passed on.
    sinFecha.removeAt(1);
    QStringList tecleadas = conFecha;
    tecleadas[0] = "numero_guia_remision=EG07-9";
    tecleadas[1] = "fecha_guia_remision=02/03/2026";
    // The keys in the expected body are in alphabetical order because the test parses the sent
    // body and writes it out again through QJsonObject, which sorts them.
    QTest::newRow("nuevo") << false << false << kGuiaRemitente << conFecha
                           << "{\"fecha_servicio\":\"2026-03-25\",\"id_cliente\":7,\"id_ejecutora\":5,\"id_flete\":1}";
    QTest::newRow("existente") << true << false << kGuiaRemitente << conFecha
                               << "{\"fecha_servicio\":\"2026-03-25\",\"id_cliente\":7,\"id_ejecutora\":5,"
                                  "\"id_flete\":1}";
    QTest::newRow("fecha imposible") << false << false
                                     << QByteArray("{\"numero_guia_remision\":\"EG07-123\",\"fecha_guia_remision\":"
                                                   "\"31/02/2026\",\"conductor_dni\":\"10000001\"}")
                                     << sinFecha
                                     << "{\"fecha_servicio\":\"2026-03-25\",\"id_cliente\":7,\"id_ejecutora\":5,"
                                        "\"id_flete\":1}";
    // In manual mode the cargo joins the service's body, and the number and date typed into the
    // panel take the place of the extracted ones in the stage's parts.
    QTest::newRow("manual") << false << true << QByteArray("{}") << tecleadas
                            << "{\"descripcion_carga\":\"ARENA\",\"fecha_servicio\":\"2026-03-25\",\"id_cliente\":7,"
                               "\"id_ejecutora\":5,\"id_flete\":1}";
}

void TstServicioSheetConfirmGuias::confirmRemitente()
{
    QFETCH(bool, existente);
    QFETCH(bool, manual);
    QFETCH(QByteArray, guia);
    QFETCH(QStringList, partes);
    QFETCH(QString, cuerpo);
    GuiasFixture f;
    // What the service reads as after the confirmation. Values such as the origin are set nowhere
    // in the panel, so finding them in the sheet proves that it was read back.
    const QByteArray leido = "\"id_cliente\":7,\"id_flete\":1,\"id_ejecutora\":5,\"id_conductor\":1,"
                             "\"numero_guia_remision\":\"EG07-123\",\"estado_remitente\":\"completo\","
                             "\"modo_remitente\":\"automatico\",\"origen\":\"LIMA\",\"fecha_servicio\":\"2026-03-25\"";
    f.stored(60, leido);
    f.confirmAnswers(60);
    // The answer to the creation has the id and nothing else; everything more the sheet shows must
    // come from the later read.
    f.service.on("POST", kServicios, FakeResponse::json(201, "{\"id_servicio\":60}"));
    if (existente) {
        // The existing service is opened with a date alone. The choices made in the panel are new
        // to it, which is why an update is expected before the stage.
        f.open(servicioDe(60, "\"fecha_servicio\":\"2026-03-25\""));
        f.waitDetail();
    } else {
        f.open(std::nullopt);
    }
    // Drops the requests made while opening, so that what is listed later belongs to the
    // confirmation.
    f.service.clearRequests();
    const GuiaExtracted g = manual ? GuiaExtracted() : tst_servicio_sheet_confirm_guias::guia(guia);
    f.sheet->setGuiaPendiente(InlineConfirmMode::remitente, "%PDF-1.4 guia", "guia.pdf", g, manual);
    InlineConfirmPanel *p = f.panel(InlineConfirmMode::remitente, g);
    // Sets client and unit directly, because the manual guide has neither RUC nor DNI and the one
    // with the impossible date has no RUC.
    p->idCliente = 7;
    p->idEjecutora = 5;
    if (manual) {
        p->manualNumeroGuiaRemitenteCtrl()->setText("EG07-9");
        p->manualFechaGuiaRemitente = QDateTime(QDate(2026, 3, 2), QTime(0, 0));
        // The blanks around the cargo must be gone in the body that is sent.
        f.sheet->descripcionCargaCtrl().setText(" ARENA ");
    }
    p->rebuild();
    QVERIFY(p->puedeConfirmar());
    f.continuar(p);
    QCOMPARE(f.confirmations, 1);
    const QString id = kServicios + "60";
    // The service is written before the guide, since the stage's path contains the service's id
    // and a new service has none until it is created.
    QCOMPARE(f.writePaths(), (QStringList{existente ? "PUT " + id : "POST " + kServicios,
                                          "POST " + id + "/auto/remitente/confirm"}));
    const FakeRequest write = f.writes().first();
    QCOMPARE(QString::fromUtf8(QJsonDocument::fromJson(write.body).toJson(QJsonDocument::Compact)), cuerpo);
    const FakeRequest stage = f.writes().at(1);
    QCOMPARE(multipartParts(stage), partes);
    // The service is fetched after the writes; its contents are checked through the sheet's fields
    // below.
    QVERIFY(!f.service.requestsTo("GET", id).isEmpty());
    // The sheet takes the service as read back.
    QCOMPARE(f.sheet->idServicio(), std::optional<qint64>(60));
    QCOMPARE(f.sheet->idConductor(), std::optional<qint64>(1));
    QCOMPARE(f.sheet->numeroGuiaRemisionCtrl().text(), QStringLiteral("EG07-123"));
    QCOMPARE(f.sheet->estadoRemitente(), QStringLiteral("completo"));
    QCOMPARE(f.sheet->origenCtrl().text(), QStringLiteral("LIMA"));
    // Once confirmed, the guide is no longer pending, so a later save of the sheet would not send
    // it a second time.
    QVERIFY(!f.sheet->guiaPendiente(InlineConfirmMode::remitente));
    QVERIFY(!f.sheet->adjuntos().has_value());
}

void TstServicioSheetConfirmGuias::confirmRemitenteFallaEtapaSinSegundoServicio()
{
    GuiasFixture f;
    f.stored(61, "\"id_cliente\":7");
    f.service.on("POST", kServicios, FakeResponse::json(201, "{\"id_servicio\":61}"));
    const QString stagePath = kServicios + "61/auto/remitente/confirm";
    // Two answers for one route are used up in turn: the first try gets the 500, the second the
    // 200.
    f.service.on("POST", stagePath,
                 QList<FakeResponse>{FakeResponse::json(500, "{\"message\":\"disco lleno\"}"),
                                     FakeResponse::json(200, servicio(61))});
    f.service.on("PUT", kServicios + "61", FakeResponse::json(200, "{}"));
    f.open(std::nullopt);
    const GuiaExtracted g = guia(kGuiaRemitente);
    f.sheet->setGuiaPendiente(InlineConfirmMode::remitente, "%PDF-1.4", "guia.pdf", g, false);
    InlineConfirmPanel *p = f.panel(InlineConfirmMode::remitente, g);
    QTRY_COMPARE(p->idEjecutora, std::optional<qint64>(5));
    QVERIFY(p->puedeConfirmar());
    f.continuar(p);
    // The panel stays, the file stays, the error shows; the service was adopted.
    QCOMPARE(f.confirmations, 0);
    QTRY_VERIFY(lastToast().startsWith("No se pudo guardar la guía remitente: "));
    QVERIFY(lastToast().contains("disco lleno"));
    QVERIFY(f.sheet->guiaPendiente(InlineConfirmMode::remitente));
    // The id is kept although the stage failed. This is what makes the next try update service 61
    // where it would otherwise create another.
    QCOMPARE(f.sheet->idServicio(), std::optional<qint64>(61));
    QVERIFY(p->isVisible());

    // The second try uses the same panel and the same pending file; nothing is entered again.
    f.continuar(p);
    QCOMPARE(f.confirmations, 1);
    // Totals over both tries: one creation, one update, two stage calls. The update comes with the
    // second try, because the stored service 61 holds the client but neither rate nor unit.
    QCOMPARE(f.service.requestsTo("POST", kServicios).size(), 1);
    QCOMPARE(f.service.requestsTo("PUT", kServicios + "61").size(), 1);
    QCOMPARE(f.service.requestsTo("POST", stagePath).size(), 2);
    QVERIFY(!f.sheet->guiaPendiente(InlineConfirmMode::remitente));
}

void TstServicioSheetConfirmGuias::confirmRemitenteFallaCreacion()
{
    GuiasFixture f;
    f.service.on("POST", kServicios, FakeResponse::json(422, "{\"message\":\"cliente inactivo\"}"));
    f.open(std::nullopt);
    const GuiaExtracted g = guia(kGuiaRemitente);
    f.sheet->setGuiaPendiente(InlineConfirmMode::remitente, "%PDF-1.4", "guia.pdf", g, false);
    InlineConfirmPanel *p = f.panel(InlineConfirmMode::remitente, g);
    QTRY_COMPARE(p->idEjecutora, std::optional<qint64>(5));
    f.continuar(p);
    QCOMPARE(f.confirmations, 0);
    QTRY_VERIFY(lastToast().startsWith("Error al guardar selección: "));
    QVERIFY(lastToast().contains("cliente inactivo"));
    // A refused creation leaves the sheet as it was, without id or client, while the panel keeps
    // its choice for the next try.
    QCOMPARE(f.sheet->idServicio(), std::nullopt);
    QCOMPARE(f.sheet->idCliente(), std::nullopt);
    QCOMPARE(p->idCliente, std::optional<qint64>(7));
    // Without a service there is no id to confirm against, so the stage must not be called.
    QCOMPARE(f.writePaths(), QStringList{"POST " + kServicios});
}

void TstServicioSheetConfirmGuias::confirmTransportistaExistenteSoloEtapa()
{
    GuiasFixture f;
    const QByteArray s = "\"id_cliente\":7,\"id_flete\":1,\"id_ejecutora\":5,\"numero_guia_remision\":\"EG07-34\"";
    f.stored(40, s);
    f.confirmAnswers(40);
    f.open(servicioDe(40, s));
    f.waitDetail();
    // Clears the requests of the opening and the detail read, so the list of writes starts at the
    // confirmation.
    f.service.clearRequests();
    // The read-back now holds the carrier's guide.
    f.stored(40, s + ",\"numero_guia_transportista\":\"EG04-1\",\"estado_transportista\":\"completo\","
                     "\"modo_transportista\":\"automatico\"");
    const GuiaExtracted g =
        guia("{\"numero_guia_transportista\":\"EG04-1\",\"fecha_guia_transportista\":\"07/03/2026\"}");
    f.sheet->setGuiaPendiente(InlineConfirmMode::transportista, "%PDF-1.4", "grt.pdf", g, false);
    InlineConfirmPanel *p = f.panel(InlineConfirmMode::transportista, g);
    // The form becomes ready when the client's rates have arrived, so readiness is awaited here.
    QTRY_VERIFY(p->puedeConfirmar());
    f.continuar(p);
    QCOMPARE(f.confirmations, 1);
    // The service already holds the three choices, so no update is sent, just the guide.
    QCOMPARE(f.writePaths(), QStringList{"POST " + kServicios + "40/auto/transportista/confirm"});
    const FakeRequest stage = f.writes().first();
    // Unlike the shipper's parts, the carrier's have no client, rate or unit ids: number, date and
    // file are all.
    QCOMPARE(multipartParts(stage), (QStringList{"numero_guia_transportista=EG04-1",
                                                 "fecha_guia_transportista=07/03/2026",
                                                 "file=grt.pdf (application/pdf)"}));
    QCOMPARE(f.sheet->numeroGuiaTransportistaCtrl().text(), QStringLiteral("EG04-1"));
    QCOMPARE(f.sheet->estadoTransportista(), QStringLiteral("completo"));
    QVERIFY(!f.sheet->guiaPendiente(InlineConfirmMode::transportista));
    QVERIFY(!f.sheet->adjuntos().has_value());
}

void TstServicioSheetConfirmGuias::confirmTransportistaFallaEtapa()
{
    GuiasFixture f;
    f.stored(62, "\"id_cliente\":7,\"id_flete\":1,\"id_ejecutora\":5");
    f.service.on("POST", kServicios, FakeResponse::json(201, "{\"id_servicio\":62}"));
    // The status says success, but the body has no service. This checks that the confirmation
    // looks at the answer and not at the status alone.
    f.service.on("POST", kServicios + "62/auto/transportista/confirm",
                 FakeResponse::json(200, "{\"ok\":true}"));
    // The update is given an answer although none is expected, so an unneeded one would show up in
    // the count below and not as some other error.
    f.service.on("PUT", kServicios + "62", FakeResponse::json(200, "{}"));
    f.open(std::nullopt);
    const GuiaExtracted g = guia("{\"numero_guia_transportista\":\"EG04-1\",\"conductor_dni\":\"10000001\","
                                 "\"remitente_ruc\":\"20123456789\"}");
    f.sheet->setGuiaPendiente(InlineConfirmMode::transportista, "%PDF-1.4", "grt.pdf", g, false);
    InlineConfirmPanel *p = f.panel(InlineConfirmMode::transportista, g);
    QTRY_VERIFY(p->puedeConfirmar());
    f.continuar(p);
    // An answer without the service's id is a failure: the panel and the file stay.
    QCOMPARE(f.confirmations, 0);
    QTRY_VERIFY(lastToast().startsWith("No se pudo guardar la guía transportista: "));
    QVERIFY(f.sheet->guiaPendiente(InlineConfirmMode::transportista));
    QCOMPARE(f.sheet->idServicio(), std::optional<qint64>(62));
    // Again: the adopted service holds the choices, so only the stage is sent; no second service.
    f.continuar(p);
    QCOMPARE(f.service.requestsTo("POST", kServicios).size(), 1);
    // No update this time: stored(62) already has client, rate and unit, in contrast to service 61
    // in the shipper's test, which needed one.
    QCOMPARE(f.service.requestsTo("PUT", kServicios + "62").size(), 0);
    QCOMPARE(f.service.requestsTo("POST", kServicios + "62/auto/transportista/confirm").size(), 2);
}

void TstServicioSheetConfirmGuias::confirmTransportistaFaltanCampos()
{
    GuiasFixture f;
    f.open(std::nullopt);
    // Built without the fixture's helper, so it has no form and no callback. The confirmation is
    // called directly, past the readiness check that would stop the button.
    auto *p = new InlineConfirmPanel(InlineConfirmMode::transportista, {}, {}, std::nullopt, {}, {}, f.sheet);
    f.service.clearRequests();
    // The task is expected to throw, and runTaskError returns that exception. The same failure is
    // also told to the user, with the prefix "Exception: " in the toast but not in the exception's
    // own message.
    const std::exception_ptr error = runTaskError(
        f.sheet->confirmTransportista(p, std::nullopt, std::nullopt, std::nullopt, 7, std::nullopt, 1));
    QCOMPARE(errorMessage(error), QStringLiteral("Faltan campos requeridos"));
    QTRY_COMPARE(lastToast(), QStringLiteral("Error al guardar selección: Exception: Faltan campos requeridos"));
    // The check for missing fields comes before the first write, so nothing was sent.
    QCOMPARE(f.writes().size(), 0);
}

// Each step of a guide's confirmation: the end of the login says nothing and
// frees "Continuar"; a refusal is said once, in that step's words, and the
// panel stays for another try.
void TstServicioSheetConfirmGuias::pasosTerminan_data()
{
    QTest::addColumn<int>("modo");
    QTest::addColumn<bool>("etapa"); // false: the service's creation; true: the stage's confirmation
    QTest::addColumn<bool>("finDeSesion");
    QTest::addColumn<QString>("aviso"); // the refusal's one toast
    const int rem = int(InlineConfirmMode::remitente);
    const int tra = int(InlineConfirmMode::transportista);
    // The ending "no" is the detail the fake service sends, and the status in brackets is 422 for
    // the creation and 500 for the stage. Both kinds of guide share this text, as creating the
    // service is the same step for them.
    const QString seleccion = QStringLiteral("Error al guardar selección: Exception: Crear servicio falló (422): no");
    QTest::newRow("shipper's, creation refused") << rem << false << false << seleccion;
    QTest::newRow("shipper's, stage refused")
        << rem << true << false
        << QStringLiteral("No se pudo guardar la guía remitente: Confirmar automático remitente falló (500): no");
    QTest::newRow("carrier's, creation refused") << tra << false << false << seleccion;
    QTest::newRow("carrier's, stage refused")
        << tra << true << false
        << QStringLiteral("No se pudo guardar la guía transportista: Confirmar automático transportista falló (500): no");
    QTest::newRow("shipper's, the login ends while creating") << rem << false << true << QString();
    QTest::newRow("shipper's, the login ends while confirming") << rem << true << true << QString();
    QTest::newRow("carrier's, the login ends while creating") << tra << false << true << QString();
    QTest::newRow("carrier's, the login ends while confirming") << tra << true << true << QString();
}

void TstServicioSheetConfirmGuias::pasosTerminan()
{
    QFETCH(int, modo);
    QFETCH(bool, etapa);
    QFETCH(bool, finDeSesion);
    QFETCH(QString, aviso);
    const auto mode = InlineConfirmMode(modo);
    const bool remitente = mode == InlineConfirmMode::remitente;
    GuiasFixture f;
    f.stored(63, "\"id_cliente\":7,\"id_flete\":1,\"id_ejecutora\":5");
    // Makes the answer for the step under test: a refusal with the given status, or an answer held
    // back so that the login can end while the request is under way.
    const auto falla = [finDeSesion](int status) {
        return finDeSesion ? FakeResponse::json(200, "{}").heldBack()
                           : FakeResponse::json(status, "{\"detail\":\"no\"}");
    };
    // When the stage is the step under test the creation succeeds and hands out id 63. Otherwise
    // the creation fails and the stage route below is not reached.
    f.service.on("POST", kServicios, etapa ? FakeResponse::json(201, "{\"id_servicio\":63}") : falla(422));
    f.service.on("POST", kServicios + (remitente ? "63/auto/remitente/confirm" : "63/auto/transportista/confirm"),
                 falla(500));
    f.service.on("PUT", kServicios + "63", FakeResponse::json(200, "{}"));
    f.open(std::nullopt);
    const GuiaExtracted g = remitente ? guia(kGuiaRemitente)
                                      : guia("{\"numero_guia_transportista\":\"EG04-1\",\"conductor_dni\":\"10000001\","
                                             "\"remitente_ruc\":\"20123456789\"}");
    f.sheet->setGuiaPendiente(mode, "%PDF-1.4", "guia.pdf", g, false);
    InlineConfirmPanel *p = f.panel(mode, g);
    QTRY_VERIFY(p->puedeConfirmar());
    // Starts after the setup, so it records the toasts of the confirmation and none from opening
    // the sheet.
    ToastLog shown;
    QSignalSpy done(p, &InlineConfirmPanel::confirmFinished);
    p->continuarButton()->click();
    if (finDeSesion) {
        // The login must end while the request is open. Waiting for the held request makes that
        // certain, and the panel has to report itself as busy at that moment.
        QVERIFY(f.waitHeld());
        QVERIFY(p->confirmando());
        f.endLogin();
    }
    // Counts emissions and does not wait for a new one, because the signal may already have come
    // while the login was ending. Exactly one is expected.
    QTRY_COMPARE_WITH_TIMEOUT(done.size(), 1, 10000);
    QVERIFY(!p->confirmando());
    // Comparing the whole list checks the wording and also that the refusal was not reported
    // twice.
    QCOMPARE(shown.shown(), finDeSesion ? QStringList() : QStringList{aviso});
    QVERIFY(!f.sheet->error());
    if (finDeSesion)
        return;
    // Refused: the panel and the file stay for another try.
    QCOMPARE(f.confirmations, 0);
    QVERIFY(p->isVisible());
    QVERIFY(f.sheet->guiaPendiente(mode));
}

void TstServicioSheetConfirmGuias::pendientes_data()
{
    QTest::addColumn<int>("remitente");
    QTest::addColumn<int>("transportista");
    QTest::addColumn<QString>("toast");
    QTest::newRow("ambas bien") << 200 << 200 << "";
    QTest::newRow("falla remitente") << 500 << 200 << "Ticket guardado. No se pudo confirmar: remitente.";
    QTest::newRow("falla transportista") << 200 << 500 << "Ticket guardado. No se pudo confirmar: transportista.";
    QTest::newRow("fallan ambas") << 500 << 500 << "Ticket guardado. No se pudo confirmar: remitente, transportista.";
}

void TstServicioSheetConfirmGuias::pendientes()
{
    QFETCH(int, remitente);
    QFETCH(int, transportista);
    QFETCH(QString, toast);
    GuiasFixture f;
    // The same body goes with either status, so the status alone decides whether the guide counts
    // as confirmed.
    f.service.on("POST", kServicios + "70/auto/remitente/confirm", FakeResponse::json(remitente, servicio(70)));
    f.service.on("POST", kServicios + "70/auto/transportista/confirm",
                 FakeResponse::json(transportista, servicio(70)));
    f.open(std::nullopt);
    // A marker toast: when both guides go through nothing new may be shown, and this one must
    // still be the last.
    MirethFeedback::success("antes");
    f.sheet->setGuiaPendiente(InlineConfirmMode::remitente, "%PDF-r", "grr.pdf", guia(kGuiaRemitente), false);
    f.sheet->setGuiaPendiente(InlineConfirmMode::transportista, "%PDF-t", "grt.pdf",
                              guia("{\"numero_guia_transportista\":\"EG04-1\"}"), false);
    runTask(f.sheet->confirmPendingRemitenteYTransportistaIfNeeded(70));
    // Both are sent in each row, shipper's first, so a refusal of the first does not hold back the
    // second.
    QCOMPARE(f.writePaths(), (QStringList{"POST " + kServicios + "70/auto/remitente/confirm",
                                          "POST " + kServicios + "70/auto/transportista/confirm"}));
    // Each guide is cleared by its own result. With 500 and 200 the shipper's stays pending and
    // the carrier's is gone.
    QCOMPARE(f.sheet->guiaPendiente(InlineConfirmMode::remitente), remitente != 200);
    QCOMPARE(f.sheet->guiaPendiente(InlineConfirmMode::transportista), transportista != 200);
    QTRY_COMPARE(lastToast(), toast.isEmpty() ? QStringLiteral("antes") : toast);

    // A pending guide without a number is skipped without a word.
    f.service.clearRequests();
    // Manual guides with no number typed. This also replaces whatever the first part left pending,
    // so both start from the same state in each row.
    f.sheet->setGuiaPendiente(InlineConfirmMode::remitente, "%PDF-r", "grr.pdf", GuiaExtracted(), true);
    f.sheet->setGuiaPendiente(InlineConfirmMode::transportista, "%PDF-t", "grt.pdf", GuiaExtracted(), true);
    runTask(f.sheet->confirmPendingRemitenteYTransportistaIfNeeded(70));
    QCOMPARE(f.writes().size(), 0);
}

// The end of the login while a pending guide is confirmed stops there without a word: the next one is not sent.
void TstServicioSheetConfirmGuias::pendientesFinDeSesion()
{
    GuiasFixture f;
    // The shipper's answer is held so that the login ends during the first of the two steps. The
    // carrier's route would answer normally, so a call to it would be recorded.
    f.service.on("POST", kServicios + "70/auto/remitente/confirm", FakeResponse::json(200, servicio(70)).heldBack());
    f.service.on("POST", kServicios + "70/auto/transportista/confirm", FakeResponse::json(200, servicio(70)));
    f.open(std::nullopt);
    f.sheet->setGuiaPendiente(InlineConfirmMode::remitente, "%PDF-r", "grr.pdf", guia(kGuiaRemitente), false);
    f.sheet->setGuiaPendiente(InlineConfirmMode::transportista, "%PDF-t", "grt.pdf",
                              guia("{\"numero_guia_transportista\":\"EG04-1\"}"), false);
    ToastLog shown;
    // The task is kept and not run to its end at once, because the test has to act while it is
    // waiting for the held answer.
    QCoro::Task<void> confirming = f.sheet->confirmPendingRemitenteYTransportistaIfNeeded(70);
    QVERIFY(f.waitHeld());
    f.endLogin();
    // Takes the task up again and runs it to its end; it must finish and not hang on an answer
    // that no longer comes.
    runTask(std::move(confirming));
    QCOMPARE(f.writePaths(), QStringList{"POST " + kServicios + "70/auto/remitente/confirm"});
    // Neither guide was confirmed, so both stay pending, the interrupted one included.
    QVERIFY(f.sheet->guiaPendiente(InlineConfirmMode::remitente));
    QVERIFY(f.sheet->guiaPendiente(InlineConfirmMode::transportista));
    QCOMPARE(shown.shown(), QStringList());
}

KORVAN_UI_TEST_MAIN(TstServicioSheetConfirmGuias)

} // namespace tst_servicio_sheet_confirm_guias

#include "tst_servicio_sheet_confirm_guias.moc"
