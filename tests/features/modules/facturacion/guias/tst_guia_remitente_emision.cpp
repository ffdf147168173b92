/*
 * Runs the sending of a sender's guide against a fake HTTP service and checks both the bytes sent
 * and what is concluded from the answer. A filled form builds the JSON body; the send reads the
 * day's guides as a snapshot, posts once, and after a lost answer reads the list again to look for
 * a new matching guide. Corrections use the same fixture, but go out as a PUT and are checked by
 * reading the guide by id. Request counts matter here, because a repeated POST could register a
 * second guide. The last table covers the text shown for a failed call.
 */
#include "facturacion_test_samples.h"
#include "facturacion_test_support.h"
#include "fake_service.h"
#include "guia_remitente_test_data.h"
#include "manual_task.h"
#include "register_test_support.h"
#include "routes/conductores_routes.h"
#include "routes/facturacion_routes.h"
#include "routes/vehiculos_routes.h"
#include "task_runner.h"

#include "features/modules/conductores/api/conductores_api.h"
#include "features/modules/conductores/controllers/conductores_controller.h"
#include "features/modules/conductores/repositories/conductores_repository.h"
#include "core/api/api_client.h"
#include "features/modules/empresa/repositories/empresa_repository.h"
#include "features/modules/facturacion/guias/controllers/guias_controller.h"
#include "features/modules/facturacion/guias/forms/guia_remitente_emitir_state.h"
#include "features/modules/facturacion/guias/services/guia_emision_control.h"
#include "features/modules/vehiculos/api/vehiculos_api.h"
#include "features/modules/vehiculos/controllers/vehiculos_controller.h"
#include "features/modules/vehiculos/repositories/vehiculos_repository.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTest>
#include "test_main.h"

#include <functional>
#include <memory>
#include <stdexcept>

namespace tst_guia_remitente_emision {
// Who else made a guide of the series between the snapshot and the look-up.
enum class Otra { ninguna, otroDestinatario, otroPeso, gemela, listaLlena };
}
// Q_DECLARE_METATYPE has to stand at global scope, so the namespace is closed for it and reopened
// below. Both types serve as column types in the data tables.
Q_DECLARE_METATYPE(tst_guia_remitente_emision::Otra)
Q_DECLARE_METATYPE(std::exception_ptr)

namespace tst_guia_remitente_emision {

using namespace facturacion_test_samples;
using namespace test_routes;
using namespace test_support;
using namespace std::chrono_literals;

namespace {

using guia_test::kRucEmpresa;

// The expected bodies are glued together from these pieces and compared byte for byte, so key
// order, commas and number format all count. This piece opens the object and ends in a comma; a
// row must add at least one more key.
const QByteArray kCabecera =
    "{\"tipo_documento\":\"09\",\"serie\":\"T001\",\"fecha_emision\":\"2026-03-01\",\"fecha_traslado\":\"2026-03-01\",";
const QByteArray kRuta = "\"partida_ubigeo\":\"150101\",\"partida_direccion\":\"Av. Grau 1\",\"llegada_ubigeo\":\"110101\","
                         "\"llegada_direccion\":\"Calle Lima 2\",";
// Ends with two braces: one for the driver, one for the whole body. It must therefore come last,
// and a row without a fleet has to close the object itself. The plate goes out as ABC123 although
// the vehicle is listed as ABC-123, and the listed constancia 151001 becomes nro_circulacion.
const QByteArray kFlotaPropia =
    "\"vehiculo\":{\"placa\":\"ABC123\",\"nro_circulacion\":\"151001\",\"cod_emisor\":\"01\"},"
    "\"conductor\":{\"tipo_doc\":\"1\",\"num_doc\":\"44556677\",\"tipo\":\"Principal\",\"nombres\":\"Ana María\","
    "\"apellidos\":\"Pérez Ruiz\",\"licencia\":\"Q44556677\"}}";

// Wraps the rows in the ok/data/items envelope of a list answer; an empty array gives a valid list
// with no guides.
QByteArray guiasDe(const QJsonArray &filas)
{
    return QJsonDocument(QJsonObject{{"ok", true}, {"data", QJsonObject{{"items", filas}}}}).toJson(QJsonDocument::Compact);
}

// Fake service plus the real controllers and repositories on top of it. Member order matters: the
// controllers are built from the repositories declared above them, and guias from billing, so
// reverse destruction removes the users first.
struct Emision : RegisterServiceFixture
{
    explicit Emision(std::chrono::milliseconds limiteEmision = 20000ms)
    {
        // The routes must be registered before the two refreshes below, which run to their end
        // here. After that the form finds one active vehicle and one driver already loaded.
        service.on("GET", kVehiculos,
                   FakeResponse::json(200, listOf(QList<QByteArray>{"{\"id_vehiculo\":5,\"placa\":\"ABC-123\","
                                                                    "\"es_activo\":true,\"constancia\":\"151001\"}"})));
        service.on("GET", kConductores,
                   FakeResponse::json(200, listOf(QList<QByteArray>{kConductorAnaMaria})));
        runTask(vehiculos.refresh(true));
        runTask(conductores.refresh(true));
        // The limits are fixed when the controller is built, which is why guias is created here
        // and not in its declaration. Tests that wait for an answer that never comes pass 300ms
        // instead of the 20 seconds.
        GuiasController::Limites limites;
        limites.emision = limiteEmision;
        guias = std::make_unique<GuiasController>(billing->guias, limites);
    }

    std::unique_ptr<GuiaRemitenteEmitirSheetState> form()
    {
        // The form works on the fixture's own controllers through these references and pointers,
        // so it must not outlive the Emision that made it.
        GuiaRemitenteDependencias deps{empresa, *guias};
        deps.vehiculos = &vehiculos;
        deps.conductores = &conductores;
        return std::make_unique<GuiaRemitenteEmitirSheetState>(std::move(deps));
    }

    OrderedJsonObject cuerpo()
    {
        // The body comes from a real form filled with the sample data, not from a hand-written
        // object. It is dereferenced unchecked, so the sample must stay a form that buildPayload()
        // accepts.
        auto f = form();
        guia_test::completarRemitentePrivado(*f);
        return *f->buildPayload().body;
    }

    QCoro::Task<IssueResult<QJsonObject>> crear(OrderedJsonObject body)
    {
        // Goes straight to the send function, without the form's messages and blocking. The date
        // is the day whose guides are read, and it has to agree with the fecha_emision of the
        // sample body.
        return guia_emision::crearGuiaRemisionUnaVez(&owner, *guias, std::move(body), "2026-03-01");
    }

    int posts() const { return requestsTo("POST", kFacturacionGuias); }
    int lecturas() const { return requestsTo("GET", kFacturacionGuias); }

    VehiculosRepository vehiculosRepo{api<VehiculosApi>()};
    ConductoresRepository conductoresRepo{api<ConductoresApi>()};
    VehiculosController vehiculos{vehiculosRepo};
    ConductoresController conductores{conductoresRepo};
    EmpresaRepository empresa{api<EmpresaApi>()};
    std::unique_ptr<facturacion_test::BillingClients> billing = facturacion_test::billingClient(service.baseUrl());
    std::unique_ptr<GuiasController> guias;
    QObject owner;
};

// A listed guide of the day: this send's fields unless told otherwise.
QJsonObject filaGuia(int id, const QString &destinatario = QStringLiteral("20512345678"), double peso = 12.5)
{
    // The defaults equal what the sample form sends: consignee, date, both ubigeos and a weight of
    // 12.5. Changing the sample without this row would stop look-ups from matching. The number is
    // padded to eight digits, so id 9 gives T001-00000009.
    return QJsonObject{{"id", id},
                       {"serie", "T001"},
                       {"numero_completo", QStringLiteral("T001-%1").arg(id, 8, 10, QLatin1Char('0'))},
                       {"destinatario", QJsonObject{{"num_doc", destinatario}, {"razon_social", "Cliente SAC"}}},
                       {"fecha_traslado", "2026-03-01"},
                       {"partida_ubigeo", "150101"},
                       {"llegada_ubigeo", "110101"},
                       {"peso_total", peso}};
}



} // namespace

class TstGuiaRemitenteEmision : public QObject
{
    Q_OBJECT
private slots:
    void cuerpos_data();
    void cuerpos();
    void rechazoDentroDeUn2xx_data();
    void rechazoDentroDeUn2xx();
    void sinLecturaPreviaNoSeEnvia();
    void emisionUnaVez_data();
    void emisionUnaVez();
    void correccionTiempoAgotadoRelee();
    void correccionTiempoAgotadoSinLectura();
    void textoDeFallo_data();
    void textoDeFallo();
};

void TstGuiaRemitenteEmision::cuerpos_data()
{
    // The first column is a function that fills or alters a fresh form, so a row states its
    // differences from the plain private transfer next to the bytes they must produce.
    QTest::addColumn<guia_test::Preparar>("preparar");
    QTest::addColumn<QByteArray>("esperado");

    QTest::newRow("01 privado") << guia_test::Preparar(guia_test::completarRemitentePrivado)
                                << kCabecera
                                       + "\"cod_traslado\":\"01\",\"mod_traslado\":\"02\",\"peso_total\":12.5,"
                                         "\"und_peso_total\":\"KGM\",\"destinatario\":{\"tipo_doc\":\"6\",\"num_doc\":"
                                         "\"20512345678\",\"razon_social\":\"Cliente SAC\"},"
                                       + kRuta
                                       + "\"items\":[{\"descripcion\":\"Cemento\",\"cantidad\":10,\"unidad\":\"NIU\"}],"
                                         "\"enviar_automatico\":true,\"indicadores\":[],"
                                       + kFlotaPropia;
    // For a purchase the company itself is the consignee, so its RUC appears both there and as
    // llegada_ruc. The observation loses its outer blanks, and the text 3 becomes the number 3 in
    // num_bultos.
    QTest::newRow("02 compra") << guia_test::Preparar([](auto &s) {
        guia_test::completarRemitentePrivado(s);
        s.motivo = "02";
        s.destinatario().aplicarValores("6", kRucEmpresa, "Transportes Sur SAC", true);
        s.llegadaRuc = kRucEmpresa;
        s.llegadaCodLocal = "0000";
        s.codigosSucursal = {"0000"};
        s.bultos = "3";
        s.observacion = " Frágil ";
        s.unidadPeso = "TNE";
        // A comma followed by three digits is read as a thousands separator, so 1,250 must go out
        // as 1250. The next row has the opposite case, where 1,5 means 1.5.
        s.peso = "1,250";
    }) << kCabecera
              + "\"cod_traslado\":\"02\",\"mod_traslado\":\"02\",\"peso_total\":1250,\"und_peso_total\":\"TNE\","
                "\"destinatario\":{\"tipo_doc\":\"6\",\"num_doc\":\"20100070970\",\"razon_social\":\"Transportes Sur SAC\"},"
              + kRuta
              + "\"items\":[{\"descripcion\":\"Cemento\",\"cantidad\":10,\"unidad\":\"NIU\"}],\"enviar_automatico\":true,"
                "\"llegada_ruc\":\"20100070970\",\"llegada_cod_local\":\"0000\",\"num_bultos\":3,\"indicadores\":[],"
                "\"observacion\":\"Frágil\","
              + kFlotaPropia;
    // The buyer is placed between the consignee and the route. A package count of 2.5 drops
    // num_bultos from the body without making the form invalid, and the unit typed as kg is sent
    // as KGM.
    QTest::newRow("03 con comprador, bultos no enteros fuera") << guia_test::Preparar([](auto &s) {
        guia_test::completarRemitentePrivado(s);
        s.motivo = "03";
        s.compradorActivo = true;
        s.comprador().aplicarValores("1", "12345678", "Rosa Díaz", true);
        s.bultos = "2.5";
        s.lineas.setCantidad(0, "1,5");
        s.lineas.setUnidad(0, "kg");
    }) << kCabecera
              + "\"cod_traslado\":\"03\",\"mod_traslado\":\"02\",\"peso_total\":12.5,\"und_peso_total\":\"KGM\","
                "\"destinatario\":{\"tipo_doc\":\"6\",\"num_doc\":\"20512345678\",\"razon_social\":\"Cliente SAC\"},"
                "\"comprador\":{\"tipo_doc\":\"1\",\"num_doc\":\"12345678\",\"razon_social\":\"Rosa Díaz\"},"
              + kRuta
              + "\"items\":[{\"descripcion\":\"Cemento\",\"cantidad\":1.5,\"unidad\":\"KGM\"}],\"enviar_automatico\":true,"
                "\"indicadores\":[],"
              + kFlotaPropia;
    // Both ends are the company's own premises, so each carries the RUC and a local code, 0000 to
    // 0001. A package count of 0 is left out like a fractional one.
    QTest::newRow("04 privado sin flota") << guia_test::Preparar([](auto &s) {
        guia_test::completarRemitentePrivado(s);
        s.motivo = "04";
        s.destinatario().aplicarValores("6", kRucEmpresa, "Transportes Sur SAC", true);
        s.codigosSucursal = {"0000", "0001"};
        s.partidaRuc = kRucEmpresa;
        s.llegadaRuc = kRucEmpresa;
        s.partidaCodLocal = "0000";
        s.llegadaCodLocal = "0001";
        // Removes the fleet that the sample chose. The form must still build, with no vehicle or
        // driver keys, so the expected text closes right after indicadores.
        s.logistica.clear();
        s.bultos = "0";
    }) << kCabecera
              + "\"cod_traslado\":\"04\",\"mod_traslado\":\"02\",\"peso_total\":12.5,\"und_peso_total\":\"KGM\","
                "\"destinatario\":{\"tipo_doc\":\"6\",\"num_doc\":\"20100070970\",\"razon_social\":\"Transportes Sur SAC\"},"
              + kRuta
              + "\"items\":[{\"descripcion\":\"Cemento\",\"cantidad\":10,\"unidad\":\"NIU\"}],\"enviar_automatico\":true,"
                "\"partida_ruc\":\"20100070970\",\"partida_cod_local\":\"0000\",\"llegada_ruc\":\"20100070970\","
                "\"llegada_cod_local\":\"0001\",\"indicadores\":[]}";
    QTest::newRow("público con vehículo y conductor tipeados") << guia_test::Preparar([](auto &s) {
        guia_test::completarRemitentePrivado(s);
        s.modo = "01";
        // The chosen fleet is cleared so that the vehicle and driver typed in logisticaManual
        // below are the ones that count.
        s.logistica.clear();
        s.transpRuc = "20600000001";
        s.transpRazon = "Trans SAC";
        s.transpMtc = " MTC-1 ";
        s.indicadorTransbordo = true;
        s.logisticaManual.placa = "ABC-123";
        s.logisticaManual.dni = "12345678";
        s.logisticaManual.nombres = "Juan";
        s.logisticaManual.apellidos = "Pérez";
        s.logisticaManual.licencia = "Q12345678";
    }) << guia_test::kCuerpoPublicoTipeado;
    // With the M1L mode on, neither the carrier's RUC set here nor the sample's fleet reaches the
    // body, while mod_traslado stays 01. The M1L indicator comes before the one for returned
    // empties.
    QTest::newRow("M1L con transporte público") << guia_test::Preparar([](auto &s) {
        guia_test::completarRemitentePrivado(s);
        s.modo = "01";
        s.transpRuc = "20600000001";
        s.aplicarModoM1L(true);
        s.indicadorRetornoEnvases = true;
    }) << kCabecera
              + "\"cod_traslado\":\"01\",\"mod_traslado\":\"01\",\"peso_total\":12.5,\"und_peso_total\":\"KGM\","
                "\"destinatario\":{\"tipo_doc\":\"6\",\"num_doc\":\"20512345678\",\"razon_social\":\"Cliente SAC\"},"
              + kRuta
              + "\"items\":[{\"descripcion\":\"Cemento\",\"cantidad\":10,\"unidad\":\"NIU\"}],\"enviar_automatico\":true,"
                "\"indicadores\":[\"SUNAT_Envio_IndicadorTrasladoVehiculoM1L\","
                "\"SUNAT_Envio_IndicadorRetornoVehiculoEnvasesVacios\"]}";
}

void TstGuiaRemitenteEmision::cuerpos()
{
    QFETCH(guia_test::Preparar, preparar);
    QFETCH(QByteArray, esperado);
    Emision e;
    // The list has to answer before anything is posted, so a valid empty day is served as the
    // snapshot.
    e.service.on("GET", kFacturacionGuias, FakeResponse::json(200, guiasDe({})));
    e.service.on("POST", kFacturacionGuias,
                 FakeResponse::json(200, kGuiaRemitenteCreada));
    auto form = e.form();
    preparar(*form);
    const GuiaRemitentePayload p = form->buildPayload();
    // When the form refuses to build, its own error text becomes the failure message, which tells
    // which field a row left wrong.
    QVERIFY2(p.body, qPrintable(p.error.value_or(QString())));
    const IssueResult<QJsonObject> r = runTask(e.crear(*p.body));
    QCOMPARE(r.end, IssueEnd::issued);
    QVERIFY(r.answered);
    QCOMPARE(r.record->value("numero_completo").toString(), QStringLiteral("T001-00000042"));
    const QList<FakeRequest> enviados = e.service.requestsTo("POST", kFacturacionGuias);
    QCOMPARE(enviados.size(), 1);
    // Compared as raw bytes and not as parsed JSON, so a changed key order or 10 written as 10.0
    // fails too.
    QCOMPARE(enviados.first().body, esperado);
    // The day's own read: its date, type 09 and limit, never a hub's filters.
    const QList<FakeRequest> leidas = e.service.requestsTo("GET", kFacturacionGuias);
    // One read is the snapshot alone: a POST that was answered needs no look-up afterwards.
    QCOMPARE(leidas.size(), 1);
    QCOMPARE(leidas.first().query, QStringLiteral("limit=200&tipo=09&fecha_desde=2026-03-01&fecha_hasta=2026-03-01"));
}

void TstGuiaRemitenteEmision::rechazoDentroDeUn2xx_data()
{
    // All three answers come with status 200, so the refusal has to be found in the body. The flag
    // may be ok, estado or exito, and the reason may stand under public_error, mensaje or detail.
    QTest::addColumn<QByteArray>("respuesta");
    QTest::addColumn<QString>("texto");
    QTest::newRow("ok false") << QByteArray("{\"ok\":false,\"public_error\":\"Serie no autorizada\"}")
                              << "Serie no autorizada";
    QTest::newRow("estado false") << QByteArray("{\"estado\":false,\"mensaje\":\"RUC del destinatario inválido\"}")
                                  << "RUC del destinatario inválido";
    QTest::newRow("exito false") << QByteArray("{\"exito\":false,\"detail\":\"Fiscora no responde\"}")
                                 << "Fiscora no responde";
}

void TstGuiaRemitenteEmision::rechazoDentroDeUn2xx()
{
    QFETCH(QByteArray, respuesta);
    QFETCH(QString, texto);
    Emision e;
    e.service.on("GET", kFacturacionGuias, FakeResponse::json(200, guiasDe({})));
    e.service.on("POST", kFacturacionGuias, FakeResponse::json(200, respuesta));
    const IssueResult<QJsonObject> r = runTask(e.crear(e.cuerpo()));
    // The service's reason must arrive unchanged, as it is what tells the user why the guide was
    // not accepted.
    QCOMPARE(r.end, IssueEnd::refused);
    QCOMPARE(r.message, texto);
    // A refusal is no lost answer: the day is not read again.
    QCOMPARE(e.lecturas(), 1);
    QCOMPARE(e.posts(), 1);
}

void TstGuiaRemitenteEmision::sinLecturaPreviaNoSeEnvia()
{
    // Without the snapshot, a guide found later could not be told from one that was there before,
    // so a failed first read must stop the send.
    Emision e;
    e.service.on("GET", kFacturacionGuias, FakeResponse::json(500, "{\"detail\":\"caído\"}"));
    // The POST would succeed if it were made, so the count of zero below proves that the send
    // stopped by itself.
    e.service.on("POST", kFacturacionGuias, FakeResponse::json(200, "{\"ok\":true,\"data\":{\"id\":1}}"));
    // The send is expected to end in an exception; runTaskOutcome hands it back in error, where
    // the test can inspect it.
    const auto outcome = runTaskOutcome(e.crear(e.cuerpo()));
    QVERIFY(outcome.error);
    QCOMPARE(e.posts(), 0);
}

void TstGuiaRemitenteEmision::emisionUnaVez_data()
{
    QTest::addColumn<FakeWriteScenario>("escenario");
    QTest::addColumn<bool>("guardada");   // the service keeps this send's guide
    QTest::addColumn<int>("desdeLectura"); // the list shows it from this read on (1 is the snapshot)
    QTest::addColumn<Otra>("otra");
    QTest::addColumn<QString>("texto");
    QTest::addColumn<bool>("abierta"); // the action is not held closed
    const QString emitida = QStringLiteral("Guía T001-00000009 registrada. El envío a SUNAT continúa en segundo plano.");
    const QString desconocido =
        QStringLiteral("No pudimos comprobar si la guía se registró. Buscala en Guías antes de volver a emitirla.");
    // Each scenario of a failing write is tried once. If it stores the guide, the result must be
    // the issued text, however the answer was lost; if it does not, the service's refusal is
    // shown. In both cases the user may act again.
    for (const FakeWriteScenario s : fake_write::all()) {
        const bool stores = fake_write::stores(s);
        // Another user's guide of the series, another consignee, is listed meanwhile and never taken.
        QTest::newRow(fake_write::name(s)) << s << stores << 2 << Otra::otroDestinatario
                                           << (stores ? emitida : QStringLiteral("Serie no autorizada")) << true;
    }
    // Read 1 is the snapshot, reads 2 and 3 do not list the guide yet, and read 4 does. One
    // look-up without a match must therefore not settle the result.
    QTest::newRow("504, la lista se demora dos lecturas")
        << FakeWriteScenario::gatewayTimeoutAfterCreate << true << 4 << Otra::ninguna << emitida << true;
    // The look-ups work and show nothing new, so the guide is known to be absent and sending again
    // is allowed.
    QTest::newRow("sin respuesta, nunca guardada") << FakeWriteScenario::dropAfterCreate << false << 2 << Otra::ninguna
                                                   << "La guía no figura en Guías: podés emitirla otra vez." << true;
    // Here a new guide of the series exists but differs from the one sent. That is neither a match
    // nor proof of absence, so the result stays unknown and the action is held closed.
    QTest::newRow("solo otra de la serie, otro destinatario")
        << FakeWriteScenario::dropAfterCreate << false << 2 << Otra::otroDestinatario << desconocido << false;
    // Same case with the right consignee but a weight of 40 against the 12.5 sent: the weight is
    // part of the match.
    QTest::newRow("solo otra de la serie, otro peso")
        << FakeWriteScenario::holdAfterCreate << false << 2 << Otra::otroPeso << desconocido << false;
    // Guides 9 and 10 are both new and agree in all compared fields, so neither may be picked as
    // the one sent.
    QTest::newRow("dos candidatas iguales")
        << FakeWriteScenario::dropAfterCreate << true << 2 << Otra::gemela << desconocido << false;
    // A list at its limit cannot tell "none": each look-up counts as failed.
    QTest::newRow("la lista vuelve llena")
        << FakeWriteScenario::dropAfterCreate << true << 2 << Otra::listaLlena << desconocido << false;
}

void TstGuiaRemitenteEmision::emisionUnaVez()
{
    QFETCH(FakeWriteScenario, escenario);
    QFETCH(bool, guardada);
    QFETCH(int, desdeLectura);
    QFETCH(Otra, otra);
    QFETCH(QString, texto);
    QFETCH(bool, abierta);
    // The short limit ends a POST whose answer is held back, so the look-ups start soon.
    Emision e(300ms);
    ManualTime time;
    time.clock.set(registerTestNow());
    // Set when the service creates the guide and read by the list handler below. Both handlers
    // hold the shared pointer by value, so the flag lives as long as either of them.
    auto stored = std::make_shared<bool>(false);
    e.service.onCreate("POST", kFacturacionGuias, escenario,
                       "{\"ok\":true,\"data\":{\"id\":9,\"numero_completo\":\"T001-00000009\"}}",
                       QStringLiteral("Serie no autorizada"), [stored] { *stored = true; });
    // The handler copies what it uses, and the fixture cannot be copied, so it gets a plain
    // pointer to the service.
    FakeService *service = &e.service;
    e.service.onLaggingList("GET", kFacturacionGuias, 1, [=](bool) {
        const int lecturas = int(service->requestsTo("GET", kFacturacionGuias).size());
        // Guide 3 is in every read, the snapshot included, and has the same fields as the guide
        // being sent. It must be passed over because it was already there; matching by fields
        // alone would report it as issued.
        QJsonArray filas{filaGuia(3)};
        // Extra rows wait for the second read, since anything in the first belongs to the snapshot
        // and would not count as new.
        if (lecturas >= 2 && otra == Otra::listaLlena) {
            // With guide 3 these rows take the list past the look-up limit. They are of series
            // T002, so none can be the guide sent or another of its series. Guide 9 is still added
            // after them, yet the expected result is unknown.
            for (int i = 0; i < guia_emision::kLimiteVerificacion; ++i)
                filas.append(QJsonObject{{"id", 100 + i}, {"serie", "T002"}});
        }
        if (lecturas >= 2 && otra == Otra::otroDestinatario)
            filas << filaGuia(8, QStringLiteral("20999999999"));
        if (lecturas >= 2 && otra == Otra::otroPeso)
            filas << filaGuia(8, QStringLiteral("20512345678"), 40);
        // Three things must hold before the guide is listed: the service created it, the row says
        // it is kept, and the read number is reached. A row with guardada false thus hides a guide
        // even if the create callback ran.
        if (*stored && guardada && lecturas >= desdeLectura) {
            filas << filaGuia(9);
            if (otra == Otra::gemela)
                filas << filaGuia(10);
        }
        return FakeResponse::json(200, guiasDe(filas));
    });
    auto form = e.form();
    guia_test::completarRemitentePrivado(*form);
    QStringList mensajes;
    QObject::connect(form.get(), &GuiaRemitenteEmitirSheetState::mensaje,
                     [&mensajes](const QString &t, bool) { mensajes << t; });
    QSignalSpy terminada(form.get(), &GuiaRemitenteEmitirSheetState::terminada);
    // The whole send goes through the form here, so its messages, its finished signal and its
    // blocked state are checked along with the requests.
    auto watched = startWatched(form->crear());
    QVERIFY(driveOnManualTime(time, watched, 5s));
    QVERIFY(!watched->error);
    // Holds for every row: whatever happened to the answer, the look-ups never lead to a second
    // POST.
    QCOMPARE(e.posts(), 1);
    QCOMPARE(mensajes.last(), texto);
    // Open means both not blocked and no longer sending, so a form stuck in its sending state
    // fails here as well.
    QCOMPARE(!form->envioBloqueado() && !form->enviando(), abierta);
    // The finished signal belongs to a guide known to be issued. The other texts, such as the one
    // saying it does not figure in Guías, must leave the form unfinished.
    QCOMPARE(terminada.size(), texto.startsWith("Guía T001") ? 1 : 0);
    // An unknown result keeps its text on the form as a notice and offers to check again.
    if (form->envioBloqueado()) {
        QCOMPARE(form->avisoEnvio(), texto);
        QVERIFY(form->puedeComprobarDeNuevo());
        // The action stays closed: a press sends nothing.
        auto otraVez = startWatched(form->crear());
        QVERIFY(driveOnManualTime(time, otraVez, 5s));
        QCOMPARE(e.posts(), 1);
    }
}

void TstGuiaRemitenteEmision::correccionTiempoAgotadoRelee()
{
    Emision e(300ms);
    // The PUT never gets an answer, so the 300ms limit ends it and the guide is read again by its
    // id to learn its state.
    e.service.on("PUT", guiaPath(31), FakeResponse::never());
    e.service.on("GET", guiaPath(31),
                 FakeResponse::json(200, "{\"ok\":true,\"data\":{\"id\":31,\"serie\":\"T001\",\"sunat_status\":\"RECHAZADO\"}}"));
    const GuiaEnvioResultado r = runTask(guia_emision::actualizarGuiaUnaVez(*e.guias, 31, e.cuerpo()));
    // The reread shows RECHAZADO, so the correction counts as not issued, and the record read is
    // handed back with the result. One PUT and one GET are enough for that.
    QCOMPARE(r.estado, GuiaEnvioEstado::noEmitida);
    QCOMPARE(r.respuesta.value("sunat_status").toString(), QStringLiteral("RECHAZADO"));
    QCOMPARE(e.requestsTo("PUT", guiaPath(31)), 1);
    QCOMPARE(e.requestsTo("GET", guiaPath(31)), 1);
}

void TstGuiaRemitenteEmision::correccionTiempoAgotadoSinLectura()
{
    Emision e(300ms);
    e.service.on("PUT", guiaPath(31), FakeResponse::drop());
    // The connection drops and the reread fails too, so nothing tells whether the correction
    // arrived. The result must be unknown, and the PUT is not repeated.
    e.service.on("GET", guiaPath(31), FakeResponse::json(503, "{}"));
    const GuiaEnvioResultado r = runTask(guia_emision::actualizarGuiaUnaVez(*e.guias, 31, e.cuerpo()));
    QCOMPARE(r.estado, GuiaEnvioEstado::desconocida);
    QCOMPARE(e.requestsTo("PUT", guiaPath(31)), 1);
}

void TstGuiaRemitenteEmision::textoDeFallo_data()
{
    // An exception_ptr can hold a thrown value of any type, so one column carries the program's
    // own exceptions, a standard one and a bare int.
    QTest::addColumn<std::exception_ptr>("fallo");
    QTest::addColumn<QString>("texto");
    QTest::newRow("the service's words") << std::make_exception_ptr(ApiException(422, "{}", QStringLiteral("La serie no existe")))
                                          << QStringLiteral("La serie no existe");
    QTest::newRow("wrapped once") << std::make_exception_ptr(AppException(QStringLiteral("Exception: Serie inválida")))
                                  << QStringLiteral("Serie inválida");
    // The marker is removed once, wherever it first stands: the text keeps Fallo: in front and the
    // second Exception: behind it.
    QTest::newRow("only the first") << std::make_exception_ptr(AppException(QStringLiteral("Fallo: Exception: Exception: x")))
                                    << QStringLiteral("Fallo: Exception: x");
    QTest::newRow("a standard error") << std::make_exception_ptr(std::runtime_error("sin datos"))
                                      << QStringLiteral("sin datos");
    // An int has no message to show, so the fixed text is used.
    QTest::newRow("anything else") << std::make_exception_ptr(42) << QStringLiteral("Error desconocido.");
}

// Every guide form shows a failed call's text through this one rule.
void TstGuiaRemitenteEmision::textoDeFallo()
{
    QFETCH(std::exception_ptr, fallo);
    QFETCH(QString, texto);
    QCOMPARE(textoFalloGuia(fallo), texto);
}

KORVAN_TEST_MAIN(TstGuiaRemitenteEmision)

} // namespace tst_guia_remitente_emision

#include "tst_guia_remitente_emision.moc"
