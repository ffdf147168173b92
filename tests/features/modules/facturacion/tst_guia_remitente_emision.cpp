/*
 * Checks how a sender's dispatch guide is built from the form and sent once, against a scripted
 * service. Emision loads vehicles and drivers, builds forms and passes their body to the emission
 * functions. Creating a guide reads the day's list, posts, and after a lost answer reads the list
 * again to find out whether the guide was saved; correcting one reads that guide by its id
 * instead. The tests compare the exact bytes sent, the resulting state and the number of requests.
 */
#include "facturacion_test_support.h"
#include "fake_service.h"
#include "guia_remitente_test_data.h"
#include "register_test_support.h"
#include "task_runner.h"

#include "features/modules/conductores/api/conductores_api.h"
#include "features/modules/conductores/controllers/conductores_controller.h"
#include "features/modules/conductores/repositories/conductores_repository.h"
#include "features/modules/empresa/repositories/empresa_repository.h"
#include "features/modules/facturacion/controllers/guias_controller.h"
#include "features/modules/facturacion/forms/guia_remitente_emitir_state.h"
#include "features/modules/facturacion/services/guia_emision_control.h"
#include "features/modules/vehiculos/api/vehiculos_api.h"
#include "features/modules/vehiculos/controllers/vehiculos_controller.h"
#include "features/modules/vehiculos/repositories/vehiculos_repository.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>
#include "test_main.h"

#include <functional>
#include <memory>
#include "test_metatypes.h"

namespace tst_guia_remitente_emision {

using namespace test_support;
using namespace std::chrono_literals;

namespace {

using guia_test::kRucEmpresa;
const QString kGuiasPath = QStringLiteral("/api/v1/facturacion/dispatch-guides");

// The expected bodies are joined from these pieces. This one opens the object and ends in a comma,
// so another member has to follow it.
const QByteArray kCabecera =
    "{\"tipo_documento\":\"09\",\"serie\":\"T001\",\"fecha_emision\":\"2026-03-01\",\"fecha_traslado\":\"2026-03-01\",";
const QByteArray kRuta = "\"partida_ubigeo\":\"150101\",\"partida_direccion\":\"Av. Grau 1\",\"llegada_ubigeo\":\"110101\","
                         "\"llegada_direccion\":\"Calle Lima 2\",";
// Closes the object, so it comes last. Its values derive from the fixture's records: plate ABC-123
// loses its hyphen, constancia becomes nro_circulacion, and the single driver name is split into
// nombres and apellidos.
const QByteArray kFlotaPropia =
    "\"vehiculo\":{\"placa\":\"ABC123\",\"nro_circulacion\":\"151001\",\"cod_emisor\":\"01\"},"
    "\"conductor\":{\"tipo_doc\":\"1\",\"num_doc\":\"44556677\",\"tipo\":\"Principal\",\"nombres\":\"Ana María\","
    "\"apellidos\":\"Pérez Ruiz\",\"licencia\":\"Q44556677\"}}";

// Wraps the rows in the envelope of a list reply; an empty array stands for a day without guides.
QByteArray guiasDe(const QJsonArray &filas)
{
    return QJsonDocument(QJsonObject{{"ok", true}, {"data", QJsonObject{{"items", filas}}}}).toJson(QJsonDocument::Compact);
}

// Owns the repositories, controllers and API client that a form and an emission need, on top of
// the scripted service it inherits. Forms and tasks made from it point into its members, so they
// must end before it does.
struct Emision : RegisterServiceFixture
{
    explicit Emision(std::chrono::milliseconds limiteEmision = 20000ms)
    {
        // Both lists are scripted before the refreshes below ask for them; the controllers then
        // hold the vehicle and driver that the expected bodies contain.
        service.on("GET", "/api/auth/vehiculos/",
                   FakeResponse::json(200, listOf(QList<QByteArray>{"{\"id_vehiculo\":5,\"placa\":\"ABC-123\","
                                                                    "\"es_activo\":true,\"constancia\":\"151001\"}"})));
        service.on("GET", "/api/auth/conductores/",
                   FakeResponse::json(200, listOf(QList<QByteArray>{
                                               "{\"id_conductor\":7,\"dni_conductor\":\"44556677\",\"nombre_conductor\":"
                                               "\"Ana María Pérez Ruiz\",\"licencia_conductor\":\"Q44556677\",\"es_activo\":true}"})));
        runTask(vehiculos.refresh(true));
        runTask(conductores.refresh(true));
        // Only the emission limit changes. The time-out tests pass 300 ms so that a silent service
        // fails quickly, while the default of 20 seconds leaves room for normal replies.
        GuiasController::Limites limites;
        limites.emision = limiteEmision;
        guias = std::make_unique<GuiasController>(*billing, limites);
    }

    std::unique_ptr<GuiaRemitenteEmitirSheetState> form()
    {
        // The form gets this fixture's own controllers, not copies, so it sees the vehicle and
        // driver loaded in the constructor.
        GuiaRemitenteDependencias deps{empresa, *guias};
        deps.vehiculos = &vehiculos;
        deps.conductores = &conductores;
        return std::make_unique<GuiaRemitenteEmitirSheetState>(std::move(deps));
    }

    // Gives a ready body to tests that care about sending and not about the form. It relies on the
    // preset filling the form completely, since the body is taken without a check.
    OrderedJsonObject cuerpo()
    {
        auto f = form();
        guia_test::completarRemitentePrivado(*f);
        return *f->buildPayload().body;
    }

    // The date and series repeat those in the body. The date bounds the list that is read, and the
    // series tells which new guide can be the one just sent.
    QCoro::Task<GuiaEnvioResultado> crear(OrderedJsonObject body)
    {
        return guia_emision::crearGuiaRemisionUnaVez(*guias, *billing, std::move(body), "2026-03-01", "T001");
    }

    // These counters show whether something was posted twice, or read more often than the outcome
    // calls for.
    int posts() const { return requestsTo("POST", kGuiasPath); }
    int lecturas() const { return requestsTo("GET", kGuiasPath); }

    // Members are built in this order and destroyed in reverse, so each repository exists before
    // its controller and outlives it.
    VehiculosRepository vehiculosRepo{api<VehiculosApi>()};
    ConductoresRepository conductoresRepo{api<ConductoresApi>()};
    VehiculosController vehiculos{vehiculosRepo};
    ConductoresController conductores{conductoresRepo};
    EmpresaRepository empresa{api<EmpresaApi>()};
    std::unique_ptr<FacturacionApi> billing = facturacion_test::billingClient(service.baseUrl());
    // Filled in the constructor body because it needs the limits. Being declared after billing, it
    // is destroyed before the client it was built from.
    std::unique_ptr<GuiasController> guias;
};

QString textoDe(const std::exception_ptr &e)
{
    return facturacion_test::failureText(e);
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
    void tiempoAgotado_data();
    void tiempoAgotado();
    void correccionTiempoAgotadoRelee();
    void correccionTiempoAgotadoSinLectura();
};

// Each row pairs a change to the form with the full JSON it must produce. Keys are expected in a
// fixed order and optional ones are left out when they do not apply, so a new or moved field
// breaks these rows.
void TstGuiaRemitenteEmision::cuerpos_data()
{
    QTest::addColumn<guia_test::Preparar>("preparar");
    QTest::addColumn<QByteArray>("esperado");

    // The base case: own transport with the loaded vehicle and driver. Most other rows start from
    // the same preset and change what they test.
    QTest::newRow("01 privado") << guia_test::Preparar(guia_test::completarRemitentePrivado)
                                << kCabecera
                                       + "\"cod_traslado\":\"01\",\"mod_traslado\":\"02\",\"peso_total\":12.5,"
                                         "\"und_peso_total\":\"KGM\",\"destinatario\":{\"tipo_doc\":\"6\",\"num_doc\":"
                                         "\"20512345678\",\"razon_social\":\"Cliente SAC\"},"
                                       + kRuta
                                       + "\"items\":[{\"descripcion\":\"Cemento\",\"cantidad\":10,\"unidad\":\"NIU\"}],"
                                         "\"enviar_automatico\":true,\"indicadores\":[],"
                                       + kFlotaPropia;
    // For motive 02 the receiver is the company itself, and the arrival point carries its RUC and
    // branch code.
    QTest::newRow("02 compra") << guia_test::Preparar([](auto &s) {
        guia_test::completarRemitentePrivado(s);
        s.motivo = "02";
        s.destinatario().aplicarValores("6", kRucEmpresa, "Transportes Sur SAC", true);
        s.llegadaRuc = kRucEmpresa;
        s.llegadaCodLocal = "0000";
        s.codigosSucursal = {"0000"};
        // The text becomes the number 3 in num_bultos, and the note on the next line loses its
        // outer blanks.
        s.bultos = "3";
        s.observacion = " Frágil ";
        s.unidadPeso = "TNE";
        // The comma counts as a thousands separator here: "1,250" is sent as 1250, not 1.25.
        s.peso = "1,250";
    }) << kCabecera
              + "\"cod_traslado\":\"02\",\"mod_traslado\":\"02\",\"peso_total\":1250,\"und_peso_total\":\"TNE\","
                "\"destinatario\":{\"tipo_doc\":\"6\",\"num_doc\":\"20100070970\",\"razon_social\":\"Transportes Sur SAC\"},"
              + kRuta
              + "\"items\":[{\"descripcion\":\"Cemento\",\"cantidad\":10,\"unidad\":\"NIU\"}],\"enviar_automatico\":true,"
                "\"llegada_ruc\":\"20100070970\",\"llegada_cod_local\":\"0000\",\"num_bultos\":3,\"indicadores\":[],"
                "\"observacion\":\"Frágil\","
              + kFlotaPropia;
    // Motive 03 adds a comprador object next to the destinatario.
    QTest::newRow("03 con comprador, bultos no enteros fuera") << guia_test::Preparar([](auto &s) {
        guia_test::completarRemitentePrivado(s);
        s.motivo = "03";
        s.compradorActivo = true;
        s.comprador().aplicarValores("1", "12345678", "Rosa Díaz", true);
        // A package count has to be whole, so "2.5" leaves num_bultos out of the body without
        // stopping the guide.
        s.bultos = "2.5";
        // Here the comma is a decimal one: "1,5" is sent as 1.5. The unit typed as kg on the next
        // line goes out as KGM.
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
    // For motive 04 both ends belong to the company, so departure and arrival each carry its RUC,
    // with the different branch codes 0000 and 0001.
    QTest::newRow("04 privado sin flota") << guia_test::Preparar([](auto &s) {
        guia_test::completarRemitentePrivado(s);
        s.motivo = "04";
        s.destinatario().aplicarValores("6", kRucEmpresa, "Transportes Sur SAC", true);
        s.codigosSucursal = {"0000", "0001"};
        s.partidaRuc = kRucEmpresa;
        s.llegadaRuc = kRucEmpresa;
        s.partidaCodLocal = "0000";
        s.llegadaCodLocal = "0001";
        // With no vehicle or driver chosen the body is still built; it just has neither object,
        // which is why this row closes the JSON itself.
        s.logistica.clear();
        // A count of zero is left out, like the fractional one above.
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
        // Mode 01 adds the carrier and fecha_entrega_bienes, expected as 2026-03-02 although the
        // transfer date in the header is 2026-03-01.
        s.modo = "01";
        s.logistica.clear();
        s.transpRuc = "20600000001";
        s.transpRazon = "Trans SAC";
        s.transpMtc = " MTC-1 ";
        // Only this flag is set, yet two indicators are expected: the form adds the one for the
        // carrier's vehicle and driver itself.
        s.indicadorTransbordo = true;
        // A typed plate loses its hyphen like a loaded one, but the vehicle then has no
        // nro_circulacion or cod_emisor.
        s.logisticaManual.placa = "ABC-123";
        s.logisticaManual.dni = "12345678";
        s.logisticaManual.nombres = "Juan";
        s.logisticaManual.apellidos = "Pérez";
        s.logisticaManual.licencia = "Q12345678";
    }) << kCabecera
              + "\"cod_traslado\":\"01\",\"mod_traslado\":\"01\",\"peso_total\":12.5,\"und_peso_total\":\"KGM\","
                "\"destinatario\":{\"tipo_doc\":\"6\",\"num_doc\":\"20512345678\",\"razon_social\":\"Cliente SAC\"},"
              + kRuta
              + "\"items\":[{\"descripcion\":\"Cemento\",\"cantidad\":10,\"unidad\":\"NIU\"}],\"enviar_automatico\":true,"
                "\"indicadores\":[\"SUNAT_Envio_IndicadorTransbordoProgramado\","
                "\"SUNAT_Envio_IndicadorVehiculoConductoresTransp\"],\"fecha_entrega_bienes\":\"2026-03-02\","
                "\"transportista\":{\"tipo_doc\":\"6\",\"num_doc\":\"20600000001\",\"razon_social\":\"Trans SAC\","
                "\"nro_mtc\":\"MTC-1\"},\"vehiculo\":{\"placa\":\"ABC123\"},\"conductor\":{\"tipo_doc\":\"1\","
                "\"num_doc\":\"12345678\",\"tipo\":\"Principal\",\"nombres\":\"Juan\",\"apellidos\":\"Pérez\","
                "\"licencia\":\"Q12345678\"}}";
    QTest::newRow("M1L con transporte público") << guia_test::Preparar([](auto &s) {
        guia_test::completarRemitentePrivado(s);
        s.modo = "01";
        s.transpRuc = "20600000001";
        // M1L mode drops the transport details: the body has no transportista, vehiculo, conductor
        // or delivery date, though a carrier RUC was entered and the mode is 01. Its own indicator
        // comes before the one for empty containers.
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
    // Sending starts with a read of the day's guides, so an empty list must be ready even when the
    // POST succeeds.
    e.service.on("GET", kGuiasPath, FakeResponse::json(200, guiasDe({})));
    e.service.on("POST", kGuiasPath,
                 FakeResponse::json(200, "{\"ok\":true,\"data\":{\"id\":42,\"numero_completo\":\"T001-00000042\"}}"));
    auto form = e.form();
    preparar(*form);
    const GuiaRemitentePayload p = form->buildPayload();
    // Shows the form's own error when no body was built, and guards the dereference in the next
    // step.
    QVERIFY2(p.body, qPrintable(p.error.value_or(QString())));
    const GuiaEnvioResultado r = runTask(e.crear(*p.body));
    QCOMPARE(r.estado, GuiaEnvioEstado::emitida);
    QCOMPARE(r.respuesta.value("numero_completo").toString(), QStringLiteral("T001-00000042"));
    const QList<FakeRequest> enviados = e.service.requestsTo("POST", kGuiasPath);
    QCOMPARE(enviados.size(), 1);
    // Compares raw bytes, so key order and number format count: 10 must not turn into 10.0.
    QCOMPARE(enviados.first().body, esperado);
    // The day's own read: its date, type 09 and limit, never a hub's filters.
    const QList<FakeRequest> leidas = e.service.requestsTo("GET", kGuiasPath);
    QCOMPARE(leidas.size(), 1);
    QCOMPARE(leidas.first().query, QStringLiteral("limit=200&tipo=09&fecha_desde=2026-03-01&fecha_hasta=2026-03-01"));
}

// Each row is an HTTP 200 whose content refuses the guide. The flag may be ok, estado or exito,
// and the reason public_error, mensaje or detail; the reason must reach the user.
void TstGuiaRemitenteEmision::rechazoDentroDeUn2xx_data()
{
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
    e.service.on("GET", kGuiasPath, FakeResponse::json(200, guiasDe({})));
    e.service.on("POST", kGuiasPath, FakeResponse::json(200, respuesta));
    const auto outcome = runTaskOutcome(e.crear(e.cuerpo()));
    // A refusal comes out of the task as an exception, not as a GuiaEnvioResultado with a failed
    // state.
    QVERIFY(outcome.error);
    QVERIFY2(textoDe(outcome.error).contains(texto), qPrintable(textoDe(outcome.error)));
    // A refusal is no lost answer: the day is not read again.
    QCOMPARE(e.lecturas(), 1);
    QCOMPARE(e.posts(), 1);
}

// The list read before sending is what later tells a new guide from an old one. When that read
// fails, the guide must not be posted at all.
void TstGuiaRemitenteEmision::sinLecturaPreviaNoSeEnvia()
{
    Emision e;
    e.service.on("GET", kGuiasPath, FakeResponse::json(500, "{\"detail\":\"caído\"}"));
    // The POST is scripted to succeed, so the request count is what proves that nothing was sent.
    e.service.on("POST", kGuiasPath, FakeResponse::json(200, "{\"ok\":true,\"data\":{\"id\":1}}"));
    const auto outcome = runTaskOutcome(e.crear(e.cuerpo()));
    QVERIFY(outcome.error);
    QCOMPARE(e.posts(), 0);
}

// Each row gives two list replies, one from before the POST and one from after its time-out, with
// the state that follows from comparing them.
void TstGuiaRemitenteEmision::tiempoAgotado_data()
{
    QTest::addColumn<QList<FakeResponse>>("lecturas");
    QTest::addColumn<int>("estado");
    QTest::addColumn<QString>("numero");

    // Present in both reads, so it was there before the POST and cannot be the guide just sent.
    const QJsonObject previa{{"id", 3}, {"serie", "T001"}, {"numero_completo", "T001-00000003"}};
    const QJsonObject nueva{{"id", 9}, {"serie", "T001"}, {"numero_completo", "T001-00000009"}};
    // New in the second read but of series T002, so it must not be taken for the T001 guide that
    // was sent.
    const QJsonObject otraSerie{{"id", 10}, {"serie", "T002"}, {"numero_completo", "T002-00000001"}};
    // A list as long as the read limit may have been cut off, so a guide missing from it is not
    // proof that it was never saved.
    QJsonArray llena;
    for (int i = 0; i < guia_emision::kLimiteVerificacion; ++i)
        llena.append(QJsonObject{{"id", 100 + i}, {"serie", "T002"}});

    // The second read holds a T001 guide that the first lacked, so the lost POST counts as emitted
    // and number T001-00000009 comes from the list.
    QTest::newRow("guardada por el servicio")
        << QList<FakeResponse>{FakeResponse::json(200, guiasDe({previa})),
                               FakeResponse::json(200, guiasDe({previa, otraSerie, nueva}))}
        << int(GuiaEnvioEstado::emitida) << "T001-00000009";
    // The second read is complete and has no new T001 guide, which is enough to say that nothing
    // was emitted.
    QTest::newRow("nunca guardada")
        << QList<FakeResponse>{FakeResponse::json(200, guiasDe({previa})),
                               FakeResponse::json(200, guiasDe({previa, otraSerie}))}
        << int(GuiaEnvioEstado::noEmitida) << QString();
    // Without a second list there is nothing to compare, so the state stays unknown instead of
    // inviting a second send.
    QTest::newRow("la relectura falla")
        << QList<FakeResponse>{FakeResponse::json(200, guiasDe({previa})), FakeResponse::json(502, "{}")}
        << int(GuiaEnvioEstado::desconocida) << QString();
    // No row here is of series T001 either, but the list is full, so the answer is unknown where
    // the shorter list gave not emitted.
    QTest::newRow("la relectura vuelve llena")
        << QList<FakeResponse>{FakeResponse::json(200, guiasDe({previa})), FakeResponse::json(200, guiasDe(llena))}
        << int(GuiaEnvioEstado::desconocida) << QString();
}

void TstGuiaRemitenteEmision::tiempoAgotado()
{
    QFETCH(QList<FakeResponse>, lecturas);
    QFETCH(int, estado);
    QFETCH(QString, numero);
    Emision e(300ms);
    // The replies are served in order: the first to the read before the POST, the second to the
    // one after the time-out.
    e.service.on("GET", kGuiasPath, lecturas);
    e.service.on("POST", kGuiasPath, FakeResponse::never());
    const GuiaEnvioResultado r = runTask(e.crear(e.cuerpo()));
    QCOMPARE(int(r.estado), estado);
    QCOMPARE(r.respuesta.value("numero_completo").toString(), numero);
    // The lost answer is settled by reading alone; a second POST could create the guide twice.
    QCOMPARE(e.posts(), 1);
    QCOMPARE(e.lecturas(), 2);
    // States other than emitida must keep the original failure, so the caller still has a reason
    // to show.
    if (r.estado != GuiaEnvioEstado::emitida)
        QVERIFY(r.fallo);
}

// A correction already knows its id, so after the time-out it reads guide 31 itself and needs no
// lists to compare.
void TstGuiaRemitenteEmision::correccionTiempoAgotadoRelee()
{
    Emision e(300ms);
    e.service.on("PUT", kGuiasPath + "/31", FakeResponse::never());
    e.service.on("GET", kGuiasPath + "/31",
                 FakeResponse::json(200, "{\"ok\":true,\"data\":{\"id\":31,\"serie\":\"T001\",\"sunat_status\":\"RECHAZADO\"}}"));
    const GuiaEnvioResultado r = runTask(guia_emision::actualizarGuiaUnaVez(*e.guias, 31, e.cuerpo()));
    // The guide reads back as RECHAZADO, so the correction counts as not emitted, and the detail
    // just read is handed on in respuesta.
    QCOMPARE(r.estado, GuiaEnvioEstado::noEmitida);
    QCOMPARE(r.respuesta.value("sunat_status").toString(), QStringLiteral("RECHAZADO"));
    QCOMPARE(e.requestsTo("PUT", kGuiasPath + "/31"), 1);
    QCOMPARE(e.requestsTo("GET", kGuiasPath + "/31"), 1);
}

// The PUT gets no usable answer and the read fails as well, so the state has to stay unknown.
void TstGuiaRemitenteEmision::correccionTiempoAgotadoSinLectura()
{
    Emision e(300ms);
    e.service.on("PUT", kGuiasPath + "/31", FakeResponse::drop());
    e.service.on("GET", kGuiasPath + "/31", FakeResponse::json(503, "{}"));
    const GuiaEnvioResultado r = runTask(guia_emision::actualizarGuiaUnaVez(*e.guias, 31, e.cuerpo()));
    QCOMPARE(r.estado, GuiaEnvioEstado::desconocida);
    // Even with the outcome unknown the correction is sent only once; trying again is left to the
    // caller.
    QCOMPARE(e.requestsTo("PUT", kGuiasPath + "/31"), 1);
}

KORVAN_TEST_MAIN(TstGuiaRemitenteEmision)

} // namespace tst_guia_remitente_emision

#include "tst_guia_remitente_emision.moc"
