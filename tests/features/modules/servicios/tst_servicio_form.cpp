/*
 * Checks what a service form sends when it is saved, along with its unsaved-changes mark, its busy
 * mark and its list of missing choices. In the body tests a row's function edits a form or makes a
 * typed write, the result goes through the real repository to a fake service, and the requests
 * received are compared with the expected ones. Requests are compared as exact text and in order,
 * so a missing, extra or reordered write fails, and so does a change in key order. Saving a form
 * is split into several writes: the service itself first, then the shipper's stage, then the
 * carrier's. The remaining tests work on the form's state, and the last one joins it to a running
 * operation.
 */
#include "core/api/operation.h"
#include "features/modules/servicios/forms/servicio_form.h"
#include "features/modules/servicios/repositories/servicios_repository.h"
#include "register_test_support.h"
#include "routes/servicios_routes.h"
#include "task_runner.h"

#include <QJsonDocument>
#include <QSignalSpy>
#include <QTest>
#include "test_main.h"

#include <functional>

namespace tst_servicio_form {

using namespace test_routes;
using namespace std::chrono_literals;
using namespace test_support;

namespace {

// The comma is always written, so the caller must pass at least one key; with an empty argument
// the JSON would not parse and the service would be read from an empty object.
Servicio servicioDe(const QByteArray &more)
{
    return Servicio::fromJson(
        QJsonDocument::fromJson("{\"id_servicio\":5,\"id_organizacion\":1," + more + "}").object());
}

// The form as the sheet fills it from a stored service.
void tomar(ServicioForm &form, const Servicio &s)
{
    // A missing text becomes an empty field, the same as one the user left blank.
    form.codigo().setText(s.codigo.value_or(QString()));
    form.origen().setText(s.origen.value_or(QString()));
    form.destino().setText(s.destino.value_or(QString()));
    form.descripcionCarga().setText(s.descripcionCarga.value_or(QString()));
    form.numeroGuiaRemision().setText(s.numeroGuiaRemision.value_or(QString()));
    form.setFechaServicio(s.fechaServicio);
    form.setFechaGuiaRemision(s.fechaGuiaRemision);
    // Driver, vehicles, rate, unit and observations are not taken over, which is why the edit rows
    // expect them as null.
    form.setIdCliente(s.idCliente);
}

// What the user did to the form before saving.
using Edicion = std::function<void(ServicioForm &)>;

// One typed write through the repository.
using Escritura = std::function<QCoro::Task<void>(ServiciosRepository &)>;

// Awaits a write and drops its answer, so calls that return different things all fit Escritura.
// The task is taken by value, which keeps it alive in this coroutine until it has finished.
template<typename T>
QCoro::Task<void> sinRespuesta(QCoro::Task<T> task)
{
    co_await std::move(task);
}

// The choices made on a guide. Those passed as nullopt stay unset, and the bodies then leave their
// keys out.
ServicioSeleccionGuia seleccionDe(std::optional<QDate> fecha, std::optional<qint64> cliente,
                                  std::optional<qint64> flete, std::optional<qint64> ejecutora, QString carga)
{
    ServicioSeleccionGuia s;
    s.fechaServicio = fecha;
    s.idCliente = cliente;
    s.idFlete = flete;
    s.idEjecutora = ejecutora;
    s.descripcionCarga = std::move(carga);
    return s;
}

// Customer 3, driver 8, vehicle 11, rate 7, unit 4 and the given secondary vehicle.
ServicioGuiaVirtualInput guiaVirtualDe(std::optional<QDate> fecha, std::optional<qint64> secundario, QString carga)
{
    // Route fields stay unset here; the row that needs a route adds it to the returned value.
    ServicioGuiaVirtualInput in;
    in.fechaGuia = fecha;
    in.idCliente = 3;
    in.idConductor = 8;
    in.idVehiculo = 11;
    in.idVehiculoSecundario = secundario;
    in.idFlete = 7;
    in.idEjecutora = 4;
    in.descripcionCarga = std::move(carga);
    return in;
}

// The date is always 25 March 2026. Weight, bags, gross and tare may each be nullopt, meaning not
// typed; gross and tare are in kilograms.
ServicioTicketVirtualInput ticketVirtualDe(QString unidad, std::optional<double> peso, std::optional<double> bolsas,
                                           std::optional<double> brutoKg, std::optional<double> taraKg)
{
    ServicioTicketVirtualInput in;
    in.fechaTicketPeso = QDate(2026, 3, 25);
    in.unidadTicket = std::move(unidad);
    in.pesoTicket = peso;
    in.cantidadBolsasTicket = bolsas;
    in.pesoBrutoKg = brutoKg;
    in.pesoTaraKg = taraKg;
    return in;
}

// A real repository in front of the fake service, with answers ready for service 5 only.
struct Fixture : RegisterServiceFixture
{
    // The base class is built before the members, so the fake service already has its address when
    // the repository is given it.
    Fixture()
        : repository(std::make_unique<ServiciosApi>(service.baseUrl(), registerTestToken(), registerTestOrgId(),
                                                    times()))
    {
        // The creation answers with id 5, the same id that enviar() uses for the stage writes that
        // follow.
        service.on("POST", kServicios, FakeResponse::json(201, "{\"id_servicio\":5}"));
        service.on("PUT", kServicios + "5", FakeResponse::json(200, "{}"));
        // One pass per stage registers both the patch and the virtual document. The stage name is
        // the last part of both paths: 5/remitente and 5/virtual/remitente.
        for (const char *stage : {"/remitente", "/transportista", "/ticket-peso"}) {
            service.on("PATCH", kServicios + "5" + QLatin1String(stage), FakeResponse::json(200, "{}"));
            service.on("POST", kServicios + "5/virtual" + QLatin1String(stage), FakeResponse::json(200, "{}"));
        }
    }

    static ServiciosApi::Times times()
    {
        ServiciosApi::Times t;
        // A 5 ms wait keeps a token retry from slowing the tests down.
        t.tokenRetryWait = 5ms;
        return t;
    }

    // Sends the writes of a save in the sheet's order.
    void enviar(const ServicioAltaGeneral &alta)
    {
        // The service has to exist before its stages can be patched. Each write ends before the
        // next one starts, so the recorded order is the order written here.
        runTask(repository.create(alta.servicio));
        runTask(repository.patchRemitente(5, alta.remitente));
        // The shipper's patch goes with every creation, the carrier's only when the form had
        // something for that stage.
        if (alta.transportista)
            runTask(repository.patchTransportista(5, *alta.transportista));
    }

    // The same order for an edit, against the stored service 5.
    void enviar(const ServicioCambiosGeneral &cambios)
    {
        runTask(repository.update(5, cambios.servicio));
        // The shipper's stage may need no patch, one or two. The rows of cambiosBodies_data cover
        // all three cases.
        for (const ServicioRemitentePatch &patch : cambios.patchesRemitente())
            runTask(repository.patchRemitente(5, patch));
        // Left out altogether when nothing of the carrier's stage changed.
        if (cambios.transportista)
            runTask(repository.patchTransportista(5, *cambios.transportista));
    }

    // "METHOD path body" of every request, in order.
    QStringList enviado() const
    {
        QStringList out;
        // Nothing is filtered by method, so an unexpected read would show up in the list as well.
        for (const FakeRequest &r : service.requests())
            out.append(QString::fromLatin1(r.method) + ' ' + r.path + ' ' + QString::fromUtf8(r.body));
        return out;
    }

    // As a member of the derived struct it is destroyed before the base's fake service, and so
    // never outlives the service it talks to.
    ServiciosRepository repository;
};

} // namespace

class TstServicioForm : public QObject
{
    Q_OBJECT
private slots:
    void altaBodies_data();
    void altaBodies();
    void cambiosBodies_data();
    void cambiosBodies();
    void ticketPatchBody();
    void typedWriteBodies_data();
    void typedWriteBodies();
    void dirtyMark_data();
    void dirtyMark();
    void ticketDateText();
    void faltantesParaVirtual_data();
    void faltantesParaVirtual();
    void guardandoThroughTheOperation();
};

// Expected requests of a new service. Blank fields are left out here, whereas an edit sends them
// as null.
void TstServicioForm::altaBodies_data()
{
    // The column holds a function, so a row brings its own edit while the test body stays the same
    // for all rows.
    QTest::addColumn<Edicion>("edicion");
    QTest::addColumn<QStringList>("enviado");
    const QString s = kServicios;
    // The EXP-PENDIENTE typed in the field gives way to EXP-PEND-1, the code handed to alta(). "
    // Ica " is trimmed, the blank observations get no key, and the shipper's patch carries its
    // mode alone.
    QTest::addRow("no shipper's guide: the pending code, blanks left out")
        << Edicion([](ServicioForm &f) {
               f.codigo().setText("EXP-PENDIENTE");
               f.origen().setText("  Ica ");
               f.observaciones().setText("   ");
               f.setIdFlete(9);
           })
        << QStringList{"POST " + s + " {\"codigo\":\"EXP-PEND-1\",\"fecha_servicio\":\"2026-03-25\",\"id_flete\":9,"
                                     "\"origen\":\"Ica\"}",
                       "PATCH " + s + "5/remitente {\"modo_remitente\":\"virtual\"}"};
    // The service is dated 20 March, after the guide, and not 25 March as the form was. With a
    // guide number present the blank code is simply left out, and the pending code is not put in
    // its place.
    QTest::addRow("both guides: the guide's date, no code, both stages")
        << Edicion([](ServicioForm &f) {
               f.codigo().setText("  ");
               f.numeroGuiaRemision().setText(" EG07-12 ");
               f.setFechaGuiaRemision(QDate(2026, 3, 20));
               f.numeroGuiaTransportista().setText("T001-558");
           })
        << QStringList{"POST " + s + " {\"fecha_servicio\":\"2026-03-20\"}",
                       "PATCH " + s + "5/remitente {\"fecha_guia_remision\":\"2026-03-20\",\"modo_remitente\":"
                                      "\"virtual\",\"numero_guia_remision\":\"EG07-12\"}",
                       "PATCH " + s + "5/transportista {\"modo_transportista\":\"virtual\","
                                      "\"numero_guia_transportista\":\"T001-558\"}"};
    // Without a guide date the service keeps its own, 25 March. The carrier's patch has a date but
    // no number, and then no mode goes with it; the row above shows the mode travelling with the
    // number.
    QTest::addRow("a typed code with a shipper's guide, every link in its place")
        << Edicion([](ServicioForm &f) {
               f.codigo().setText(" EXP-5 ");
               f.numeroGuiaRemision().setText("EG07-5");
               f.setIdCliente(3);
               f.setIdConductor(4);
               f.setIdVehiculo(5);
               f.setIdVehiculoSecundario(6);
               f.setIdEjecutora(7);
               f.descripcionCarga().setText("Maíz");
               f.setFechaGuiaTransportista(QDate(2026, 3, 21));
           })
        << QStringList{"POST " + s + " {\"codigo\":\"EXP-5\",\"fecha_servicio\":\"2026-03-25\",\"id_cliente\":3,"
                                     "\"id_conductor\":4,\"id_vehiculo\":5,\"id_vehiculo_secundario\":6,"
                                     "\"id_ejecutora\":7,\"descripcion_carga\":\"Maíz\"}",
                       "PATCH " + s + "5/remitente {\"modo_remitente\":\"virtual\",\"numero_guia_remision\":\"EG07-5\"}",
                       "PATCH " + s + "5/transportista {\"fecha_guia_transportista\":\"2026-03-21\"}"};
}

// Builds the creation from an edited form and checks the full list of requests it causes.
void TstServicioForm::altaBodies()
{
    QFETCH(Edicion, edicion);
    QFETCH(QStringList, enviado);
    Fixture f;
    ServicioForm form;
    // Set before the row's edit, so that a row could still choose another date.
    form.setFechaServicio(QDate(2026, 3, 25));
    edicion(form);
    // Both stages use the virtual mode, and the last argument is the code for a service still
    // waiting for its guide.
    f.enviar(form.alta({QStringLiteral("virtual"), QStringLiteral("virtual")}, false, QStringLiteral("EXP-PEND-1")));
    QCOMPARE(f.enviado(), enviado);
}

// Expected requests of an edit. The PUT names its links and observations even when empty, as null,
// so that clearing a field really clears it.
void TstServicioForm::cambiosBodies_data()
{
    QTest::addColumn<QByteArray>("guardado");
    QTest::addColumn<Edicion>("edicion");
    QTest::addColumn<QString>("modoRemitente");
    QTest::addColumn<QStringList>("enviado");
    const QString put = "PUT " + kServicios + "5 ";
    const QString rem = "PATCH " + kServicios + "5/remitente ";
    // With a shipper's guide stored, origin, destination and cargo leave the PUT and go in the
    // stage's patch. The blanked destination is sent as null, while the guide's number and date
    // are unchanged and not repeated.
    QTest::addRow("a shipper's guide: the route goes with its stage")
        << QByteArray("\"codigo\":\"EXP-12\",\"fecha_servicio\":\"2026-03-02\",\"id_cliente\":3,"
                      "\"numero_guia_remision\":\"EG07-12\",\"fecha_guia_remision\":\"2026-03-02\","
                      "\"estado_remitente\":\"completo\",\"origen\":\"Ica\",\"destino\":\"Lima\","
                      "\"descripcion_carga\":\"Maíz\"")
        << Edicion([](ServicioForm &f) { f.destino().setText("  "); }) << "automatico"
        << QStringList{put + "{\"codigo\":\"EXP-12\",\"fecha_servicio\":\"2026-03-02\",\"id_cliente\":3,"
                             "\"id_conductor\":null,\"id_ejecutora\":null,\"id_flete\":null,\"id_vehiculo\":null,"
                             "\"id_vehiculo_secundario\":null,\"observaciones\":null}",
                       rem + "{\"descripcion_carga\":\"Maíz\",\"destino\":null,\"origen\":\"Ica\"}"};
    // Without a guide number the route and the cargo stay in the PUT. Two patches follow for the
    // new guide date: first the date with the mode, then the date alone.
    QTest::addRow("no shipper's guide yet: the awaited guide, then its date")
        << QByteArray("\"codigo\":\"EXP-PENDIENTE 4\",\"fecha_servicio\":\"2026-03-02\"")
        << Edicion([](ServicioForm &f) {
               f.origen().setText("Ica");
               f.descripcionCarga().setText("Maíz");
               f.setFechaGuiaRemision(QDate(2026, 3, 10));
               f.setFechaServicio(QDate(2026, 3, 10));
           })
        << "automatico"
        << QStringList{put + "{\"codigo\":\"EXP-PENDIENTE 4\",\"descripcion_carga\":\"Maíz\",\"destino\":null,"
                             "\"fecha_servicio\":\"2026-03-10\",\"id_cliente\":null,\"id_conductor\":null,"
                             "\"id_ejecutora\":null,\"id_flete\":null,\"id_vehiculo\":null,"
                             "\"id_vehiculo_secundario\":null,\"observaciones\":null,\"origen\":\"Ica\"}",
                       rem + "{\"fecha_guia_remision\":\"2026-03-10\",\"modo_remitente\":\"automatico\"}",
                       rem + "{\"fecha_guia_remision\":\"2026-03-10\"}"};
    // "no es fecha" is read as no date, and the key is left out instead of being sent as null like
    // the other empty fields. The stage is complete but has no guide number, so the route stays in
    // the PUT and no patch follows.
    QTest::addRow("read without a date: the date left out")
        << QByteArray("\"codigo\":\"EXP-3\",\"fecha_servicio\":\"no es fecha\",\"estado_remitente\":\"completo\"")
        << Edicion([](ServicioForm &) {}) << "virtual"
        << QStringList{put + "{\"codigo\":\"EXP-3\",\"descripcion_carga\":null,\"destino\":null,\"id_cliente\":null,"
                             "\"id_conductor\":null,\"id_ejecutora\":null,\"id_flete\":null,\"id_vehiculo\":null,"
                             "\"id_vehiculo_secundario\":null,\"observaciones\":null,\"origen\":null}"};
    // Two patches again, but split differently: first the route and cargo, then the changed number
    // and date. The service keeps its date of 2 March although the guide moves to 4 March. The
    // carrier's number is trimmed and goes with its mode.
    QTest::addRow("new guide numbers: each stage what changed, the carrier's with its mode")
        << QByteArray("\"codigo\":\"EXP-9\",\"fecha_servicio\":\"2026-03-02\",\"numero_guia_remision\":\"EG07-1\","
                      "\"fecha_guia_remision\":\"2026-03-02\",\"estado_remitente\":\"completo\"")
        << Edicion([](ServicioForm &f) {
               f.numeroGuiaRemision().setText("EG07-2");
               f.setFechaGuiaRemision(QDate(2026, 3, 4));
               f.numeroGuiaTransportista().setText(" T001-9 ");
           })
        << "automatico"
        << QStringList{put + "{\"codigo\":\"EXP-9\",\"fecha_servicio\":\"2026-03-02\",\"id_cliente\":null,"
                             "\"id_conductor\":null,\"id_ejecutora\":null,\"id_flete\":null,\"id_vehiculo\":null,"
                             "\"id_vehiculo_secundario\":null,\"observaciones\":null}",
                       rem + "{\"descripcion_carga\":null,\"destino\":null,\"origen\":null}",
                       rem + "{\"fecha_guia_remision\":\"2026-03-04\",\"numero_guia_remision\":\"EG07-2\"}",
                       "PATCH " + kServicios + "5/transportista {\"modo_transportista\":\"virtual\","
                                               "\"numero_guia_transportista\":\"T001-9\"}"};
}

// Fills the form from the stored service, applies the edit and checks the writes that come out of
// the difference.
void TstServicioForm::cambiosBodies()
{
    QFETCH(QByteArray, guardado);
    QFETCH(Edicion, edicion);
    QFETCH(QString, modoRemitente);
    QFETCH(QStringList, enviado);
    Fixture f;
    ServicioForm form;
    const Servicio s = servicioDe(guardado);
    // The form must be filled before the edit; otherwise the stored values would overwrite what
    // the row changed.
    tomar(form, s);
    edicion(form);
    // The stored service is the base of the comparison, so guide data equal to it is not sent
    // again. Only the shipper's mode varies by row; the carrier's is always virtual.
    f.enviar(form.cambios(s, {modoRemitente, QStringLiteral("virtual")}, false));
    QCOMPARE(f.enviado(), enviado);
}

void TstServicioForm::ticketPatchBody()
{
    // Tonnes in the ticket's weight, kilograms under the `_kg` keys; none of a value is left out.
    Fixture f;
    ServicioTicketPesoPatch patch;
    patch.numeroTicketPeso = QStringLiteral("T-88");
    patch.pesoTicket = 29;
    // The net weight is sent as given and not worked out from the others: 30500 - 1500.25 would be
    // 28999.75, yet the body holds 29000.
    patch.pesoNetoKg = 29000;
    patch.pesoBrutoKg = 30500;
    // The fraction has to survive in the body, while whole weights are written without decimals.
    patch.pesoTaraKg = 1500.25;
    patch.fechaTicketPeso = QDate(2026, 3, 3);
    // Checked both ways: a patch with values is not empty, and a fresh one is.
    QVERIFY(!patch.isEmpty());
    QVERIFY(ServicioTicketPesoPatch().isEmpty());
    runTask(f.repository.patchTicketPeso(5, patch));
    QCOMPARE(f.enviado(), QStringList{"PATCH " + kServicios
                                      + "5/ticket-peso {\"fecha_ticket_peso\":\"2026-03-03\",\"numero_ticket_peso\":"
                                        "\"T-88\",\"peso_bruto_kg\":30500,\"peso_neto_kg\":29000,\"peso_tara_kg\":"
                                        "1500.25,\"peso_ticket\":29}"});
}

// One typed write per row, called on the repository without a form in between.
void TstServicioForm::typedWriteBodies_data()
{
    QTest::addColumn<Escritura>("escritura");
    QTest::addColumn<QString>("enviado");
    const QString s = kServicios;
    // The rows capture the date by value because their functions run later, when this function has
    // already returned.
    const QDate dia(2026, 3, 25);

    // A guide's inline confirmation: the creation in the service's order, an update only with what was chosen.
    QTest::addRow("guide's choices, creation with an attach-only guide's cargo")
        << Escritura([dia](ServiciosRepository &r) {
               return sinRespuesta(r.create(seleccionDe(dia, 7, 1, 5, QStringLiteral(" ARENA "))));
           })
        << "POST " + s + " {\"fecha_servicio\":\"2026-03-25\",\"id_cliente\":7,\"id_flete\":1,\"id_ejecutora\":5,"
                         "\"descripcion_carga\":\"ARENA\"}";
    // The same choices as the creation above, but the keys now come in alphabetical order. An
    // update has no answer to drop, so it needs no wrapper.
    QTest::addRow("guide's choices, update")
        << Escritura([dia](ServiciosRepository &r) {
               return r.update(5, seleccionDe(dia, 7, 1, 5, QStringLiteral("ARENA")));
           })
        << "PUT " + s + "5 {\"descripcion_carga\":\"ARENA\",\"fecha_servicio\":\"2026-03-25\",\"id_cliente\":7,"
                        "\"id_ejecutora\":5,\"id_flete\":1}";
    // Unset choices and the blank cargo get no key at all. This differs from the form's own
    // update, which sends null, and so the values already stored are left alone.
    QTest::addRow("guide's choices, update clears nothing")
        << Escritura([](ServiciosRepository &r) {
               return r.update(5, seleccionDe(std::nullopt, 7, std::nullopt, std::nullopt, QStringLiteral("  ")));
           })
        << "PUT " + s + "5 {\"id_cliente\":7}";

    // The carrier's stage marked complete, alone or with the rest of the patch.
    QTest::addRow("carrier's state alone") << Escritura([](ServiciosRepository &r) {
        // One field set gives a body with one key, so the other values of the stage are not
        // touched.
        ServicioTransportistaPatch p;
        p.estadoTransportista = ServicioEtapaEstado::completo;
        return r.patchTransportista(5, p);
    }) << "PATCH " + s + "5/transportista {\"estado_transportista\":\"completo\"}";
    // The blanks around the number are trimmed here too, and the state is written by its wire
    // text.
    QTest::addRow("carrier's state among the other keys") << Escritura([](ServiciosRepository &r) {
        ServicioTransportistaPatch p;
        p.numeroGuiaTransportista = QStringLiteral(" T001-9 ");
        p.modoTransportista = QStringLiteral("virtual");
        p.fechaGuiaTransportista = QDate(2026, 3, 21);
        p.estadoTransportista = ServicioEtapaEstado::completo;
        return r.patchTransportista(5, p);
    }) << "PATCH " + s + "5/transportista {\"estado_transportista\":\"completo\",\"fecha_guia_transportista\":"
                        "\"2026-03-21\",\"modo_transportista\":\"virtual\",\"numero_guia_transportista\":\"T001-9\"}";

    // Virtual guides: the date under the stage's key, ids of 0 or less and a blank cargo left out.
    QTest::addRow("virtual shipper's guide, no secondary vehicle (0)")
        << Escritura([](ServiciosRepository &r) {
               // The guide's date goes out as fecha_guia_remision, because the key depends on the
               // stage. The secondary vehicle 0 means none and is left out, and the cargo is
               // trimmed to "Arena".
               return sinRespuesta(
                   r.virtualRemitente(5, guiaVirtualDe(QDate(2026, 3, 20), 0, QStringLiteral("  Arena  "))));
           })
        << "POST " + s + "5/virtual/remitente {\"descripcion_carga\":\"Arena\",\"fecha_guia_remision\":\"2026-03-20\","
                         "\"id_cliente\":3,\"id_conductor\":8,\"id_ejecutora\":4,\"id_flete\":7,\"id_vehiculo\":11}";
    // The same input with the carrier's date key. A secondary vehicle of 12 is a real id and is
    // sent, the blank cargo is not, and the route appears because this row sets it.
    QTest::addRow("virtual carrier's guide, the rate's route, no cargo")
        << Escritura([](ServiciosRepository &r) {
               ServicioGuiaVirtualInput in = guiaVirtualDe(QDate(2026, 3, 21), 12, QStringLiteral(" "));
               in.origen = QStringLiteral("LIMA");
               in.destino = QStringLiteral("ICA");
               return sinRespuesta(r.virtualTransportista(5, in));
           })
        << "POST " + s + "5/virtual/transportista {\"destino\":\"ICA\",\"fecha_guia_transportista\":\"2026-03-21\","
                         "\"id_cliente\":3,\"id_conductor\":8,\"id_ejecutora\":4,\"id_flete\":7,\"id_vehiculo\":11,"
                         "\"id_vehiculo_secundario\":12,\"origen\":\"LIMA\"}";
    // No date gives no date key, and -1 is treated as no secondary vehicle, just like 0.
    QTest::addRow("virtual carrier's guide without a date")
        << Escritura([](ServiciosRepository &r) {
               return sinRespuesta(r.virtualTransportista(5, guiaVirtualDe(std::nullopt, -1, QString())));
           })
        << "POST " + s + "5/virtual/transportista {\"id_cliente\":3,\"id_conductor\":8,\"id_ejecutora\":4,"
                         "\"id_flete\":7,\"id_vehiculo\":11}";

    // Virtual ticket: date and unit always, each weight only when typed, gross and tare as kilograms.
    QTest::addRow("virtual ticket, nothing typed") << Escritura([](ServiciosRepository &r) {
        // The four empty braces are the weight, bags, gross and tare left untyped; only the date
        // and the unit remain.
        return sinRespuesta(r.virtualTicketPeso(5, ticketVirtualDe("TN", {}, {}, {}, {})));
    }) << "POST " + s + "5/virtual/ticket-peso {\"fecha_ticket_peso\":\"2026-03-25\",\"unidad_ticket\":\"TN\"}";
    // The count is held as a double but appears in the body as 20, without decimals.
    QTest::addRow("virtual ticket, bags") << Escritura([](ServiciosRepository &r) {
        return sinRespuesta(r.virtualTicketPeso(5, ticketVirtualDe("TN", {}, 20, {}, {})));
    }) << "POST " + s + "5/virtual/ticket-peso {\"cantidad_bolsas_ticket\":20,\"fecha_ticket_peso\":\"2026-03-25\","
                        "\"unidad_ticket\":\"TN\"}";
    // The ticket's weight is passed on as typed: gross less tare is 12499.875 kg, and 12.5 is
    // still what goes out. The tare keeps its three decimals.
    QTest::addRow("virtual ticket, tonnes with the weights in kilograms") << Escritura([](ServiciosRepository &r) {
        return sinRespuesta(r.virtualTicketPeso(5, ticketVirtualDe("TN", 12.5, {}, 30500, 18000.125)));
    }) << "POST " + s + "5/virtual/ticket-peso {\"fecha_ticket_peso\":\"2026-03-25\",\"peso_bruto_kg\":30500,"
                        "\"peso_tara_kg\":18000.125,\"peso_ticket\":12.5,\"unidad_ticket\":\"TN\"}";
}

// Runs the row's write and expects that single request and nothing else.
void TstServicioForm::typedWriteBodies()
{
    QFETCH(Escritura, escritura);
    QFETCH(QString, enviado);
    Fixture f;
    runTask(escritura(f.repository));
    QCOMPARE(f.enviado(), QStringList{enviado});
}

// Edits are judged against the form that dirtyMark() prepares: customer 3, rate 9, origin Ica and
// 2 March 2026.
void TstServicioForm::dirtyMark_data()
{
    QTest::addColumn<Edicion>("edicion");
    QTest::addColumn<bool>("dirty");
    QTest::addRow("nothing") << Edicion([](ServicioForm &) {}) << false;
    // Setting a value the form already holds is not a change; the text and date rows below follow
    // the same rule.
    QTest::addRow("the same link again") << Edicion([](ServicioForm &f) { f.setIdCliente(3); }) << false;
    QTest::addRow("the same text again") << Edicion([](ServicioForm &f) { f.origen().setText("Ica"); }) << false;
    QTest::addRow("the same date again")
        << Edicion([](ServicioForm &f) { f.setFechaServicio(QDate(2026, 3, 2)); }) << false;
    QTest::addRow("another customer") << Edicion([](ServicioForm &f) { f.setIdCliente(4); }) << true;
    // Removing a choice counts as much as making another one.
    QTest::addRow("the rate cleared") << Edicion([](ServicioForm &f) { f.setIdFlete(std::nullopt); }) << true;
    QTest::addRow("a typed text") << Edicion([](ServicioForm &f) { f.observaciones().setTextFromUser("x"); }) << true;
    QTest::addRow("a carrier's guide number")
        << Edicion([](ServicioForm &f) { f.numeroGuiaTransportista().setText("T-1"); }) << true;
    QTest::addRow("a guide date") << Edicion([](ServicioForm &f) { f.setFechaGuiaTransportista(QDate(2026, 3, 3)); })
                                  << true;
    // The busy mark belongs to the saving and not to the data, so it must not make the form look
    // edited.
    QTest::addRow("the saving mark alone") << Edicion([](ServicioForm &f) { f.setGuardando(true); }) << false;
    // Taking over the id is not an edit by the user, and leaves nothing to save.
    QTest::addRow("the service's id adopted") << Edicion([](ServicioForm &f) { f.setIdServicio(12); }) << false;
    QTest::addRow("a ticket weight") << Edicion([](ServicioForm &f) { f.pesoTicket().setTextFromUser("29"); }) << true;
    QTest::addRow("the ticket's unit") << Edicion([](ServicioForm &f) { f.setUnidadTicket("KG"); }) << true;
    QTest::addRow("the ticket's date") << Edicion([](ServicioForm &f) { f.setFechaTicket(QDate(2026, 3, 4)); })
                                       << true;
}

// Checks both the mark and the number of announcements after one edit.
void TstServicioForm::dirtyMark()
{
    QFETCH(Edicion, edicion);
    QFETCH(bool, dirty);
    ServicioForm form;
    form.setIdCliente(3);
    form.setIdFlete(9);
    form.origen().setText("Ica");
    form.setFechaServicio(QDate(2026, 3, 2));
    // Filling the form by code marks it as changed too, which is why markClean() has to follow
    // before the edit is tried.
    QVERIFY(form.dirty());
    form.markClean();
    // Created after the filling, so that only the row's edit is counted.
    QSignalSpy changed(&form, &ServicioForm::changed);
    edicion(form);
    QCOMPARE(form.dirty(), dirty);
    // A real change is announced once. Edits that leave the form clean, the busy mark and the id
    // among them, announce nothing through this signal.
    QCOMPARE(changed.size(), dirty ? 1 : 0);
}

// The text field follows the date in both directions: it is empty without a date, takes the
// year-month-day form once set, and is emptied again when the date is cleared.
void TstServicioForm::ticketDateText()
{
    ServicioForm form;
    QCOMPARE(form.fechaTicketTexto().text(), QString());
    form.setFechaTicket(QDate(2026, 3, 4));
    QCOMPARE(form.fechaTicketTexto().text(), QStringLiteral("2026-03-04"));
    form.setFechaTicket(std::nullopt);
    QCOMPARE(form.fechaTicketTexto().text(), QString());
}

// The missing choices are listed by their labels in a fixed order, the same as that of the ids in
// the row.
void TstServicioForm::faltantesParaVirtual_data()
{
    QTest::addColumn<QList<qint64>>("ids");
    QTest::addColumn<QStringList>("faltan");
    // Customer, unit, rate, driver, main vehicle; 0 stands for none.
    QTest::addRow("empty") << QList<qint64>{0, 0, 0, 0, 0}
                           << QStringList{"Cliente", "Ejecutora", "Flete", "Conductor", "Vehículo principal"};
    QTest::addRow("complete") << QList<qint64>{1, 2, 3, 4, 5} << QStringList{};
    // The zeros are in the third and fifth places, so the rate and the main vehicle are reported,
    // in that order.
    QTest::addRow("no rate, no vehicle") << QList<qint64>{1, 2, 0, 4, 0} << QStringList{"Flete", "Vehículo principal"};
    QTest::addRow("only the driver missing") << QList<qint64>{1, 2, 3, 0, 5} << QStringList{"Conductor"};
}

void TstServicioForm::faltantesParaVirtual()
{
    QFETCH(QList<qint64>, ids);
    QFETCH(QStringList, faltan);
    // Turns the table's 0 into an unset choice, since the form holds optional ids and a plain 0
    // would count as a value.
    const auto id = [&ids](int i) { return ids.at(i) ? std::optional<qint64>(ids.at(i)) : std::nullopt; };
    ServicioForm form;
    form.setIdCliente(id(0));
    form.setIdEjecutora(id(1));
    form.setIdFlete(id(2));
    form.setIdConductor(id(3));
    form.setIdVehiculo(id(4));
    // The second vehicle is never required.
    form.setIdVehiculoSecundario(std::nullopt);
    // The whole list is compared, so an extra label fails as well as a missing one.
    QCOMPARE(form.faltantesParaVirtual(), faltan);
}

void TstServicioForm::guardandoThroughTheOperation()
{
    // The save's busy mark is the form's: up while the work runs, down after it, announced once each way.
    Fixture f;
    ServicioForm form;
    // Listening starts before the operation, so that the first change of the mark is caught.
    QSignalSpy marks(&form, &ServicioForm::guardandoChanged);
    OperationOptions options;
    // The operation knows nothing of the form; this callback is the only link between its busy
    // state and the form's mark.
    options.busy = [&form](bool busy) { form.setGuardando(busy); };
    bool markedWhileWorking = false;
    ServiciosRepository *repository = &f.repository;
    // The captures of a coroutine lambda live in the function object and not in the coroutine, so
    // the object is kept in a local that outlasts the run, as do the variables it refers to.
    std::function<QCoro::Task<void>()> work = [&form, &markedWhileWorking, repository]() -> QCoro::Task<void> {
        // The mark is already down again when runTask() returns, so it can only be seen up from
        // inside the work.
        markedWhileWorking = form.guardando();
        return repository->update(5, form.generalInput(false, false, QString()));
    };
    const OperationOutcome<void> outcome = runTask(runOperation<void>(AliveGuard(&form), options, work));
    // The update of service 5 is answered with 200, so the operation must end as done before the
    // marks mean anything.
    QVERIFY(outcome.done());
    QVERIFY(markedWhileWorking);
    QVERIFY(!form.guardando());
    // Exactly two signals, up and then down; a third would mean the same state was announced
    // twice.
    QCOMPARE(marks.size(), 2);
    QCOMPARE(marks.at(0).at(0).toBool(), true);
    QCOMPARE(marks.at(1).at(0).toBool(), false);
}

KORVAN_TEST_MAIN(TstServicioForm)

} // namespace tst_servicio_form

#include "tst_servicio_form.moc"
