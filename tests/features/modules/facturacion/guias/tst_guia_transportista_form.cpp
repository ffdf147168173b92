/*
 * Drives the carrier's guide form, GuiaTransportistaEmisionSheetState, against a fake HTTP service
 * and a clock that the tests move by hand. Login owns the service, its canned replies and the
 * repositories and controllers that the form depends on; Emisor adds a form that is ready to issue
 * and writes down its notices. The first tests read what the form takes from trip data, merges and
 * validates; later ones press the action and count the requests that reach the service. Time moves
 * when a test advances it, so loads, polls and look-ups finish inside waits that flush or advance
 * the clock. A Login has to outlive the forms built on it, since they hold pointers to its
 * members.
 */
#include "facturacion_test_samples.h"
#include "facturacion_test_support.h"
#include "fake_service.h"
#include "manual_timers.h"
#include "manual_task.h"
#include "multipart_parts.h"
#include "register_test_support.h"
#include "routes/conductores_routes.h"
#include "routes/empresa_routes.h"
#include "routes/facturacion_routes.h"
#include "routes/lookups_routes.h"
#include "routes/servicios_routes.h"
#include "routes/vehiculos_routes.h"
#include "task_runner.h"

#include "core/api/http.h"
#include "features/lookups/ubigeos_api.h"
#include "features/modules/conductores/api/conductores_api.h"
#include "features/modules/conductores/controllers/conductores_controller.h"
#include "features/modules/conductores/repositories/conductores_repository.h"
#include "features/modules/empresa/repositories/empresa_repository.h"
#include "features/modules/facturacion/guias/controllers/guias_controller.h"
#include "features/modules/facturacion/guias/domain/grt_sunat_payload.h"
#include "features/modules/facturacion/guias/forms/guia_transportista_emision_state.h"
#include "features/modules/servicios/api/servicios_api.h"
#include "features/modules/servicios/controllers/servicios_controller.h"
#include "features/modules/servicios/repositories/servicios_repository.h"
#include "features/modules/vehiculos/api/vehiculos_api.h"
#include "features/modules/vehiculos/controllers/vehiculos_controller.h"
#include "features/modules/vehiculos/repositories/vehiculos_repository.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>
#include "test_main.h"

#include <functional>
#include <memory>

using GrtPreparar = std::function<void(GuiaTransportistaEmisionSheetState &)>;
// QTest keeps table cells as QVariant, so a std::function needs a metatype before addColumn and
// QFETCH can carry it. The macro specialises a Qt template and has to stay at global scope, ahead
// of the test namespace.
Q_DECLARE_METATYPE(GrtPreparar)

namespace tst_guia_transportista_form {

using namespace facturacion_test_samples;
using namespace test_routes;
using namespace test_support;
using namespace std::chrono_literals;
using facturacion_test::obj;
using Estado = GuiaTransportistaEmisionSheetState;

namespace {

// Everything a carrier's guide needs, with a shipper's guide that can stand in for it.
const char *const kCompleta =
    "{\"numero_guia_remision\":\"EG07-118\",\"fecha_traslado\":\"2026-03-06\",\"placa_principal\":\"ABC123\","
    "\"dni_conductor\":\"44556677\",\"conductor_nombre\":\"Ana María Pérez Ruiz\",\"remitente_ruc\":\"20100070970\","
    "\"remitente_razon_social\":\"Minera SAC\",\"destinatario_ruc\":\"20512345678\",\"destinatario_razon_social\":"
    "\"Cliente SAC\",\"peso_total\":30,\"partida_ubigeo\":\"150131\",\"punto_partida\":\"Av. Uno\","
    "\"llegada_ubigeo\":\"040101\",\"punto_llegada\":\"Calle Dos\"}";

// The same without a shipper's guide, citing an invoice.
QJsonObject sinGrr()
{
    // The number is removed, not blanked, so the form sees a trip that has no shipper's guide at
    // all. Type 01 with F001-1 then gives the related document that a carrier's guide still needs,
    // and the remaining keys stay as in kCompleta.
    QJsonObject d = obj(kCompleta);
    d.remove(QStringLiteral("numero_guia_remision"));
    d.insert(QStringLiteral("doc_relacionado_tipo"), QStringLiteral("01"));
    d.insert(QStringLiteral("doc_relacionado_numero"), QStringLiteral("F001-1"));
    return d;
}

// A session with its service, clients and controllers, rebuilt for each test run so that request
// counts start at zero. The constructor registers replies under which a form can load; a test
// registers the same path again to put its own reply in place before it creates the form.
struct Login
{
    Login()
    {
        service.on("GET", kVehiculos,
                   FakeResponse::json(200, listOf(QList<QByteArray>{"{\"id_vehiculo\":5,\"placa\":\"ABC123\","
                                                                    "\"es_activo\":true,\"constancia\":\"151001\"}"})));
        service.on("GET", kConductores,
                   FakeResponse::json(200, listOf(QList<QByteArray>{kConductorAnaMaria})));
        // A place known by its text takes two calls, one to resolve the names to an id and one to
        // read the place by that id. A place known by its code takes the single look-up registered
        // below, for 150131 and 040101.
        service.on("GET", kUbigeosResolverId, FakeResponse::json(200, kUbigeoSanIsidroResuelto));
        service.on("GET", kUbigeosPorId,
                   FakeResponse::json(200, kUbigeoSanIsidro));
        service.on("GET", ubigeosCodigo("150131"),
                   FakeResponse::json(200, kUbigeoSanIsidroPorCodigo));
        service.on("GET", ubigeosCodigo("040101"),
                   FakeResponse::json(200, "{\"data\":{\"id_ubigeo\":400,\"codigo_ubigeo\":\"040101\",\"departamento\":"
                                           "\"AREQUIPA\",\"provincia\":\"AREQUIPA\",\"distrito\":\"AREQUIPA\"}}"));
        // Branches and series start empty, so a form opened on these defaults has no series to
        // offer unless its data name one. Tests about series call these two helpers again with
        // their own bodies.
        sucursales("{\"items\":[]}");
        series("{\"items\":[]}");
    }
    ~Login()
    {
        // Kept-alive connections would otherwise still be open when the service goes away.
        // Clearing the cache closes them, and the wait of up to 5 s gives the service time to
        // notice. The result is dropped, so a slow close does not fail the test.
        networkManager().clearConnectionCache();
        (void)QTest::qWaitFor([this] { return service.connectionCount() == 0; }, 5000);
    }

    // The status can be set apart from the body, which lets a test pose a branch read that fails,
    // as the 500 case of the opening test does.
    void sucursales(const QByteArray &cuerpo, int estado = 200)
    {
        service.on("GET", kEmpresaBranches, FakeResponse::json(estado, cuerpo));
    }
    void series(const QByteArray &cuerpo, int estado = 200)
    {
        service.on("GET", kEmpresaSeriesGuiaTransportista, FakeResponse::json(estado, cuerpo));
    }
    // Runs both refreshes to their end before a form exists, so that vehicle 5 and the driver
    // chosen as 7 are in the registers when a test picks them by id. A pick whose id is not loaded
    // would have no plate or name to give.
    void cargarRegistros()
    {
        runTask(vehiculos.refresh(true));
        runTask(conductores.refresh(true));
    }

    // Builds the dependencies anew for each form from addresses of this object's members, and the
    // callbacks capture this. The form therefore must not outlive the Login, and the guide
    // controller it receives is the one held at this moment.
    GuiaTransportistaDependencias deps()
    {
        GuiaTransportistaDependencias d{empresa, *guias};
        d.ubigeos = &ubigeos;
        d.vehiculos = &vehiculos;
        d.conductores = &conductores;
        // The counter goes up before the failure is thrown, so a failed attempt is counted like a
        // good one. Tests rely on that to show that the catalogues were asked for once even when
        // the request fails.
        d.refrescarCatalogosLogistica = [this]() -> QCoro::Task<void> {
            ++catalogosPedidos;
            if (catalogosFallan)
                throw AppException(QStringLiteral("sin red"));
            co_await vehiculos.refresh(true);
            co_await conductores.refresh(true);
        };
        d.servicios = &serviciosRepo;
        d.serviciosController = &serviciosCtrl;
        d.descripcionesCarga = [this]() -> QCoro::Task<QStringList> {
            ++descripcionesPedidas;
            co_return QStringList{QStringLiteral("Cemento")};
        };
        return d;
    }

    // The form is built but nothing is flushed, so a caller can inspect what the constructor alone
    // took from the data. The correction is moved in, while the options default to the plain
    // wizard.
    std::unique_ptr<Estado> form(const QJsonObject &datos, GuiaTransportistaOpciones opciones = {},
                                 GuiaCorreccionEntrada correccion = {})
    {
        return std::make_unique<Estado>(deps(), datos, std::move(correccion), opciones);
    }

    // Lets the frame callbacks and the requests they start run to their end.
    bool abierto(const Estado &f)
    {
        time.advance(0ms);
        // The branch request proves that the load has begun; without it, a form that has not
        // started yet could pass for one that has finished. Because the call also advances the
        // clock by 0 ms, polling it is what drives the load. A substitute form requests nothing
        // and would never satisfy it.
        return requestsTo("GET", kEmpresaBranches) > 0 && !f.cargando && !f.resolviendoUbigeos;
    }
    void flush() { time.advance(0ms); }
    // Guides whose send gives up after `limite` (the service may still store them).
    void limiteEmision(std::chrono::milliseconds limite)
    {
        // Changes the send limit alone and leaves the other limits at their defaults. The previous
        // controller is destroyed here, so this has to run before form(): a form built earlier was
        // given the controller that goes away.
        GuiasController::Limites l;
        l.emision = limite;
        guias = std::make_unique<GuiasController>(billing->guias, l);
    }
    int requestsTo(const QByteArray &metodo, const QString &ruta) const { return int(service.requestsTo(metodo, ruta).size()); }

    // Declared first, hence built before the service and clients and destroyed after them. The
    // members below follow the same logic: each repository precedes the controller that is built
    // on it.
    ManualTime time;
    FakeService service;
    EmpresaRepository empresa{std::make_unique<EmpresaApi>(service.baseUrl(), registerTestToken(), registerTestOrgId())};
    // Owns the guide client that the controller on the next line is built from, so it has to be
    // declared before it. limiteEmision also goes back to this client when it makes a new
    // controller.
    std::unique_ptr<facturacion_test::BillingClients> billing = facturacion_test::billingClient(service.baseUrl());
    std::unique_ptr<GuiasController> guias = std::make_unique<GuiasController>(billing->guias);
    UbigeosApi ubigeos{service.baseUrl(), registerTestToken(), registerTestOrgId()};
    VehiculosRepository vehiculosRepo{std::make_unique<VehiculosApi>(service.baseUrl(), registerTestToken(), registerTestOrgId())};
    ConductoresRepository conductoresRepo{
        std::make_unique<ConductoresApi>(service.baseUrl(), registerTestToken(), registerTestOrgId())};
    VehiculosController vehiculos{vehiculosRepo};
    ConductoresController conductores{conductoresRepo};
    ServiciosRepository serviciosRepo{
        std::make_unique<ServiciosApi>(service.baseUrl(), registerTestToken(), registerTestOrgId())};
    ServiciosController serviciosCtrl{serviciosRepo};
    // Counts calls to the two callbacks made in deps(), not HTTP requests. Refreshing the
    // registers directly through cargarRegistros leaves them at zero.
    int catalogosPedidos = 0;
    int descripcionesPedidas = 0;
    bool catalogosFallan = false;
};

// Turns a JSON value into text so that a single string column can hold any expected result. An
// absent key and a JSON null read differently, as <ninguno> and null, because the merged data give
// the two different meanings.
QString valorTexto(const QJsonValue &v)
{
    if (v.isUndefined())
        return QStringLiteral("<ninguno>");
    if (v.isNull())
        return QStringLiteral("null");
    if (v.isString())
        return v.toString();
    if (v.isObject())
        return QString::fromUtf8(QJsonDocument(v.toObject()).toJson(QJsonDocument::Compact));
    if (v.isArray())
        return QString::fromUtf8(QJsonDocument(v.toArray()).toJson(QJsonDocument::Compact));
    // QJsonDocument takes an object or an array at the top, not a bare number or boolean, so the
    // value is wrapped in an array and the brackets are cut off. The number 30 becomes [30] and
    // then 30; true becomes [true] and then true.
    return QString::fromUtf8(QJsonDocument(QJsonArray{v}).toJson(QJsonDocument::Compact)).mid(1).chopped(1);
}

// What a population row looks at, by name.
QString campo(const Estado &f, const QString &nombre)
{
    // An unset optional prints as <ninguno>, which keeps it apart from one that holds an empty
    // string.
    const auto opt = [](const std::optional<QString> &t) { return t.value_or(QStringLiteral("<ninguno>")); };
    // The last two parts tell which number counts as already looked up. An eight-digit sender
    // gives 1|12345678|Ana|<ninguno>|12345678: document type 1, with the DNI filled and the RUC
    // unset.
    if (nombre == QLatin1String("remitente"))
        return f.remitente().tipoDoc() + "|" + f.remitente().numero() + "|" + f.remitente().nombre() + "|"
               + opt(f.remitente().rucConsultado()) + "|" + opt(f.remitente().dniConsultado());
    if (nombre == QLatin1String("docRel"))
        return f.docRelTipo + "|" + f.docRelNumero + "|" + (f.docRelEmisorEsRemitente ? "remitente" : "otro") + "|"
               + f.docRelEmisor().numero() + "|" + f.docRelEmisor().nombre();
    if (nombre == QLatin1String("peso"))
        return f.peso + "|" + (f.unidadPeso == Estado::UnidadPeso::ton ? "ton" : "kg");
    if (nombre == QLatin1String("lineas")) {
        QStringList out;
        // Quantities appear as the text the line holds, not as parsed numbers, so 2,5 and 1,250
        // keep their commas here. Conversion happens later, when the data are merged.
        for (const GrrLineaItem &l : f.lineas.lineas())
            out << l.descripcion + "/" + l.cantidad + "/" + l.unidad;
        return out.join(QLatin1Char(';'));
    }
    if (nombre == QLatin1String("fechas"))
        return Estado::fmtIso(f.fechaEmision) + "|" + Estado::fmtIso(f.fechaTraslado);
    if (nombre == QLatin1String("serie"))
        return opt(f.serie);
    if (nombre == QLatin1String("ruta"))
        return f.partidaDireccion + "|" + opt(f.partidaUbigeo) + "|" + f.llegadaDireccion + "|" + opt(f.llegadaUbigeo);
    // Booleans print as 0 or 1, so 100|1 reads as transbordo on, both returns off and
    // subcontracted on.
    if (nombre == QLatin1String("indicadores"))
        return QStringLiteral("%1%2%3|%4").arg(int(f.indicadorTransbordo)).arg(int(f.indicadorRetornoVacio))
            .arg(int(f.indicadorRetornoEnvases)).arg(int(f.subcontratado));
    if (nombre == QLatin1String("pagador"))
        return QString::number(int(f.pagadorFleteTipo)) + "|" + f.pagador().numero() + "|" + opt(f.pagador().dniConsultado());
    // A misspelt name in a row yields this marker, which matches no expected value, so the row
    // fails instead of passing unnoticed.
    return QStringLiteral("<campo desconocido>");
}

} // namespace

// Qt Test runs each private slot as a test. A slot whose name ends in _data is not a test itself:
// it fills the table for the slot without that ending, which then runs once for each row.
class TstGuiaTransportistaForm : public QObject
{
    Q_OBJECT
private slots:
    void poblacion_data();
    void poblacion();
    void parseDate_data();
    void parseDate();
    void datosMezclados_data();
    void datosMezclados();
    void conductorElegidoEnElCuerpo_data();
    void conductorElegidoEnElCuerpo();
    void modos_data();
    void modos();
    void emisionRapidaSigueLosCampos();
    void aperturaCargaSeriesYUbigeos_data();
    void aperturaCargaSeriesYUbigeos();
    void aperturaSustitutaNoPideNada();
    void aperturaRapidaPideLosRecursosAlInstante();
    void recursosDelPasoTransporte();
    void cerrarDuranteLaCargaNoCambiaNada();
    void aperturaDesdeGuiaCorregida();
    void pasos_data();
    void pasos();
    void numeroCanonicoAlValidar();
    void correccionDesdeGuia_data();
    void correccionDesdeGuia();
    void cargaAplicaLaGuiaCorregida_data();
    void cargaAplicaLaGuiaCorregida();
    void emision_data();
    void emision();
    void pdfEsperaTrasCadaFallo();
    void pasoFallidoSeReintentaSinOtraGuia_data();
    void pasoFallidoSeReintentaSinOtraGuia();
    void creacionSinRespuesta_data();
    void creacionSinRespuesta();
    void rechazoDentroDeUn2xx_data();
    void rechazoDentroDeUn2xx();
    void comprobarDeNuevoSigueConElViaje();
    void otroFormularioDelViajeRetomaLosPasos();
    void cerrarTrasRegistrarElViajeDejaElPdfAlControlador();
    void segundaPulsacionNoEnviaOtra();
    void correccion_data();
    void correccion();
    void sustitucion_data();
    void sustitucion();
};

// Each row gives the trip data, the name that campo understands and the text expected from it. The
// rows cover alternative key names, which key wins when several are present, and what stays when a
// value cannot be used.
void TstGuiaTransportistaForm::poblacion_data()
{
    QTest::addColumn<QJsonObject>("datos");
    QTest::addColumn<QString>("nombre");
    QTest::addColumn<QString>("esperado");

    // A shipper's guide number with no related document becomes the related document itself, with
    // type 09 and the sender as issuer.
    QTest::newRow("grr sin documento relacionado") << obj("{\"numero_guia_remision\":\"EG07-118\"}") << "docRel"
                                                  << "09|EG07-118|remitente||";
    // The camel-case spelling of the key is read too, and the one-digit type 1 is padded to 01. A
    // type given in the data wins over the 09 that the guide number would otherwise bring.
    QTest::newRow("tipo dado con la grr") << obj("{\"numeroGuiaRemision\":\"EG07-118\",\"doc_relacionado_tipo\":\"1\"}")
                                         << "docRel" << "01|EG07-118|remitente||";
    // The issuer's RUC differs from the sender's, so the issuer is kept as a party of its own with
    // its own name. With neither a type nor a shipper's guide, the type falls to 01.
    QTest::newRow("emisor distinto del remitente")
        << obj("{\"remitente_ruc\":\"20100070970\",\"doc_relacionado_numero\":\"F001-9\",\"doc_relacionado_ruc_emisor\":"
               "\"20600000001\",\"doc_relacionado_razon_social\":\"Proveedor SAC\"}")
        << "docRel" << "01|F001-9|otro|20600000001|Proveedor SAC";
    QTest::newRow("emisor igual toma el nombre del remitente")
        << obj("{\"remitente_ruc\":\"20100070970\",\"remitente_razon_social\":\"Minera SAC\",\"doc_relacionado_ruc_emisor\":"
               "\"20100070970\"}")
        << "docRel" << "01||remitente|20100070970|Minera SAC";
    // The length of the number decides the document type: 8 digits give type 1 and count as a
    // looked-up DNI, while 11 digits give type 6 and count as a looked-up RUC.
    QTest::newRow("remitente de 8") << obj("{\"remitente_ruc\":\"12345678\",\"remitenteRazonSocial\":\"Ana\"}") << "remitente"
                                    << "1|12345678|Ana|<ninguno>|12345678";
    QTest::newRow("remitente de 11") << obj("{\"remitenteRuc\":\" 20100070970 \"}") << "remitente"
                                     << "6|20100070970||20100070970|<ninguno>";
    // A single decimal after the comma makes it a decimal mark, so 30,5 becomes 30.5. A whole
    // number is shown with one decimal, as the next row expects 30.0 from 30.
    QTest::newRow("peso con coma") << obj("{\"peso_ticket\":\"30,5\",\"unidad_ticket\":\"Ton\"}") << "peso" << "30.5|ton";
    QTest::newRow("peso entero") << obj("{\"peso_bruto_total\":30,\"und_peso_total\":\"KG\"}") << "peso" << "30.0|kg";
    QTest::newRow("TN son toneladas") << obj("{\"peso_total\":\"12\",\"und_peso_total\":\"TN\"}") << "peso" << "12.0|ton";
    // Each weight with the unit of its own key; a unit beside another weight is not its unit.
    QTest::newRow("bruto en KGM junto a un ticket en TN")
        << obj("{\"peso_bruto_total\":28000,\"peso_bruto_unidad\":\"KGM\",\"peso_ticket\":30,\"unidad_ticket\":\"TN\"}")
        << "peso" << "28000.0|kg";
    // Neither the ticket's unit nor the total's may be borrowed here. Reading 28000 kg as tonnes
    // would declare a thousand times the load, so a gross weight without its own unit is taken as
    // kilograms.
    QTest::newRow("bruto sin unidad, la del ticket no es suya")
        << obj("{\"peso_bruto_total\":28000,\"unidad_ticket\":\"TNE\",\"und_peso_total\":\"TNE\"}") << "peso"
        << "28000.0|kg";
    QTest::newRow("bruto en toneladas escritas") << obj("{\"peso_bruto_total\":28,\"peso_bruto_unidad\":\"Toneladas\"}")
                                                 << "peso" << "28.0|ton";
    QTest::newRow("ticket en T, la unidad del bruto ausente no cuenta")
        << obj("{\"peso_ticket\":30,\"unidad_ticket\":\"T\",\"peso_bruto_unidad\":\"KGM\"}") << "peso" << "30.0|ton";
    QTest::newRow("ticket sin unidad") << obj("{\"peso_ticket\":30,\"peso_bruto_unidad\":\"TNE\"}") << "peso"
                                       << "30.0|kg";
    QTest::newRow("total en KILOGRAMOS")
        << obj("{\"peso_total\":500,\"und_peso_total\":\"KILOGRAMOS\",\"unidad_ticket\":\"TN\"}") << "peso"
        << "500.0|kg";
    // The material's quantity serves as the weight when no weight key is present, and it is read
    // as kilograms even though two other unit keys say tonnes.
    QTest::newRow("cantidad del material en kilos")
        << obj("{\"material_cantidad\":\"40\",\"und_peso_total\":\"TNE\",\"peso_bruto_unidad\":\"TNE\"}") << "peso"
        << "40.0|kg";
    // A weight that cannot be read leaves the field empty with the default unit, so the user has
    // to type it; validation refuses an empty weight later.
    QTest::newRow("peso ilegible") << obj("{\"peso_total\":\"doce\"}") << "peso" << "|kg";
    // An empty list counts as no items at all, so one line is built from the material keys. The
    // unit kg becomes KGM, while the quantity keeps its comma.
    QTest::newRow("items vacío toma el material")
        << obj("{\"items\":[],\"material_descripcion\":\"Cemento\",\"material_cantidad\":\"2,5\",\"material_unidad\":\"kg\"}")
        << "lineas" << "Cemento/2,5/KGM";
    // A list with entries but no objects does not fall back to the material. The form opens with
    // one blank line of quantity 1 in NIU, the same line that a form without items gets.
    QTest::newRow("items sin mapas deja una línea en blanco") << obj("{\"items\":[\"Cemento\",3]}") << "lineas" << "/1/NIU";
    // The entry that is not an object is skipped and does not leave a gap. The numeric 2 becomes
    // text and takes the default unit NIU, while the second line keeps its own unit and its empty
    // description.
    QTest::newRow("items del viaje")
        << obj("{\"items\":[{\"descripcion\":\"Arena\",\"cantidad\":2},\"x\",{\"cantidad\":\"1,250\",\"unidad\":\"TNE\"}]}")
        << "lineas" << "Arena/2/NIU;/1,250/TNE";
    QTest::newRow("fecha dd/MM/yyyy") << obj("{\"fecha_emision\":\"05/03/2026\",\"fecha_guia_remision\":\"2026-03-07\"}")
                                      << "fechas" << "2026-03-05|2026-03-07";
    // The first date lacks the leading zeros and the second names a day that February does not
    // have. Both are ignored, and both fields keep the default day, 2026-01-15.
    QTest::newRow("fecha d/M/yyyy se ignora") << obj("{\"fecha_emision\":\"5/3/2026\",\"fecha_traslado\":\"31/02/2026\"}")
                                             << "fechas" << "2026-01-15|2026-01-15";
    // A series needs four characters. V01 has three and is left unset, while the next row is
    // accepted once its outer blanks are trimmed.
    QTest::newRow("serie de tres se ignora") << obj("{\"serie\":\"V01\"}") << "serie" << "<ninguno>";
    QTest::newRow("serie de cuatro") << obj("{\"serie\":\" V001 \"}") << "serie" << "V001";
    QTest::newRow("ruta") << obj("{\"origen\":\"Av. Uno\",\"puntoLlegada\":\"Calle Dos\",\"partidaUbigeo\":\"150131\"}")
                          << "ruta" << "Av. Uno|150131|Calle Dos|<ninguno>";
    // A JSON true switches an indicator on, but the string true does not. The presence of a
    // subcontractor's RUC is enough to mark the transport as subcontracted, with no flag in the
    // data.
    QTest::newRow("indicadores solo con true")
        << obj("{\"indicador_transbordo\":true,\"indicador_retorno_vacio\":\"true\",\"subcontratador_ruc\":\"20600000002\"}")
        << "indicadores" << "100|1";
    // The payer type prints as its enum value, 2 for a third party. Its eight-digit number is
    // treated as a looked-up DNI although the key is named after the RUC.
    QTest::newRow("tercero con dni") << obj("{\"pagador_flete_tipo\":\"tercero\",\"pagadorTerceroRuc\":\"12345678\"}")
                                     << "pagador" << "2|12345678|12345678";
}

void TstGuiaTransportistaForm::poblacion()
{
    QFETCH(QJsonObject, datos);
    QFETCH(QString, nombre);
    QFETCH(QString, esperado);
    Login login;
    // The clock is not moved between building the form and reading it, so the comparison covers
    // what the constructor takes from the data, before any loading.
    auto f = login.form(datos);
    QCOMPARE(campo(*f, nombre), esperado);
}

void TstGuiaTransportistaForm::parseDate_data()
{
    QTest::addColumn<QJsonValue>("valor");
    QTest::addColumn<QString>("esperado");
    QTest::newRow("iso") << QJsonValue("2026-03-05") << "2026-03-05";
    // Lima is five hours behind UTC, so 02:00Z on the 6th is 21:00 on the 5th there. Cutting the
    // first ten characters off the text would give the wrong day.
    QTest::newRow("iso con hora y zona, día de Lima") << QJsonValue("2026-03-06T02:00:00Z") << "2026-03-05";
    QTest::newRow("dd/MM/yyyy") << QJsonValue(" 05/03/2026 ") << "2026-03-05";
    QTest::newRow("dd/MM/yyyy con hora") << QJsonValue("05/03/2026 10:30") << "2026-03-05";
    // Day and month need two digits each. This text is refused, not guessed at, because 5/3 could
    // be read in either order.
    QTest::newRow("d/M/yyyy") << QJsonValue("5/3/2026") << "";
    QTest::newRow("día que el mes no tiene") << QJsonValue("31/02/2026") << "";
    QTest::newRow("vacío") << QJsonValue("  ") << "";
    QTest::newRow("null") << QJsonValue() << "";
}

void TstGuiaTransportistaForm::parseDate()
{
    QFETCH(QJsonValue, valor);
    QFETCH(QString, esperado);
    const std::optional<QDate> d = Estado::parseDate(valor);
    // No date turns into an empty string, which is what the rows for refused input expect.
    // QCOMPARE treats a null QString and an empty one as equal.
    QCOMPARE(d ? Estado::fmtIso(*d) : QString(), esperado);
}

// The base column picks between the two merged views: true reads datosMergedBase and false reads
// datosMerged. A clave cell may name several keys separated by bars, and the expected cell lists
// their values in the same order.
void TstGuiaTransportistaForm::datosMezclados_data()
{
    QTest::addColumn<QJsonObject>("datos");
    QTest::addColumn<GrtPreparar>("preparar");
    QTest::addColumn<bool>("base");
    QTest::addColumn<QString>("clave");
    QTest::addColumn<QString>("esperado");

    const GrtPreparar nada = [](Estado &) {};
    const QJsonObject completa = obj(kCompleta);
    QTest::newRow("partes recortadas") << QJsonObject() << GrtPreparar([](Estado &f) {
        f.remitente().aplicarValores("6", " 20100070970 ", " Minera ", false);
    }) << true << "remitente_razon_social" << "Minera";
    // The number is written in its canonical form under both keys, so eg07 118 becomes EG07-118.
    // The sender's RUC is given as the issuer's, and a doc_relacionado list without objects in it
    // is dropped.
    QTest::newRow("grr del viaje como documento relacionado")
        << obj("{\"numero_guia_remision\":\"eg07 118\",\"remitente_ruc\":\"20100070970\",\"doc_relacionado\":[\"x\"]}")
        << nada << false << "doc_relacionado_numero|numero_guia_remision|doc_relacionado_ruc_emisor|doc_relacionado"
        << "EG07-118|EG07-118|20100070970|<ninguno>";
    // Once the guide cites an invoice, the trip's shipper's guide number has to leave the data, or
    // the guide would cite two documents. The trip has no sender here, so there is no issuer RUC
    // to write.
    QTest::newRow("factura quita la grr del viaje")
        << obj("{\"numero_guia_remision\":\"EG07-118\",\"doc_relacionado_tipo\":\"01\",\"doc_relacionado_numero\":\"F001-5\"}")
        << nada << true << "numero_guia_remision|doc_relacionado_descripcion|doc_relacionado_ruc_emisor"
        << "<ninguno>|Factura|<ninguno>";
    // Non-digits are stripped before the length is checked: 20600-000001 has eleven digits once
    // the hyphen is gone, so it goes out as 20600000001.
    QTest::newRow("ruc del emisor solo con 11 dígitos")
        << obj("{\"doc_relacionado_numero\":\"F001-5\"}") << GrtPreparar([](Estado &f) {
               f.docRelEmisorEsRemitente = false;
               f.docRelEmisor().aplicarValores("6", "20600-000001", "", false);
           })
        << false << "doc_relacionado_ruc_emisor" << "20600000001";
    // Where the shipper's guide replaces the carrier's, the merge leaves the trip's
    // doc_relacionado exactly as it came and adds no number key. The lambda is called on the spot,
    // so the cell holds the finished object.
    QTest::newRow("la sustituta conserva su documento")
        << [] {
               QJsonObject d = obj(kCompleta);
               d.insert(QStringLiteral("doc_relacionado"), QJsonArray{QJsonObject{{"numero", "X"}}});
               return d;
           }()
        << nada << true << "doc_relacionado|doc_relacionado_numero" << "[{\"numero\":\"X\"}]|<ninguno>";
    // The number of digits after the comma decides its meaning. One digit makes it a decimal, so
    // 12,5 gives 12.5; three digits make it a thousands mark, so in the next row 1,250 gives 1250.
    QTest::newRow("peso con coma decimal") << completa << GrtPreparar([](Estado &f) { f.peso = "12,5"; }) << false
                                           << "peso_total" << "12.5";
    QTest::newRow("peso con miles") << completa << GrtPreparar([](Estado &f) { f.peso = "1,250"; }) << true << "peso_total"
                                    << "1250";
    // A text that mixes a point and a comma is not interpreted. The merge then keeps the trip's
    // own 30, while validation refuses the same text, so the old weight does not go out unnoticed.
    QTest::newRow("peso ilegible deja el del viaje") << completa << GrtPreparar([](Estado &f) { f.peso = "1.234,5"; })
                                                      << true << "peso_total" << "30";
    QTest::newRow("toneladas") << obj("{\"und_peso_total\":\"TNE\"}") << nada << false << "und_peso_total" << "TNE";
    // The base view keeps both keys of an empty start point, with a null code and an empty
    // address. In the next row the body view turns the null into an empty string and drops the
    // blank address altogether.
    QTest::newRow("ubigeos en la base") << QJsonObject() << nada << true << "partida_ubigeo|punto_partida|mod_traslado"
                                        << "null||02";
    QTest::newRow("ubigeos en el cuerpo") << QJsonObject() << nada << false << "partida_ubigeo|punto_partida"
                                          << "|<ninguno>";
    // Of the three lines, the first is complete; the second has a quantity of 0 and the third has
    // no description, so neither is sent. The first is also cleaned up: blanks trimmed, 1,5 read
    // as 1.5 and tn written as TNE.
    QTest::newRow("líneas incompletas no van")
        << QJsonObject() << GrtPreparar([](Estado &f) {
               f.lineas.setDescripcion(0, " Arena ");
               f.lineas.setCantidad(0, "1,5");
               f.lineas.setUnidad(0, "tn");
               f.lineas.agregarLinea();
               f.lineas.setDescripcion(1, "Cemento");
               f.lineas.setCantidad(1, "0");
               f.lineas.agregarLinea();
               f.lineas.setCantidad(2, "3");
           })
        << false << "items" << "[{\"cantidad\":1.5,\"descripcion\":\"Arena\",\"unidad\":\"TNE\"}]";
    QTest::newRow("sin líneas no hay items") << QJsonObject() << nada << false << "items" << "<ninguno>";
    // The subcontractor's details are written together with a flag and an entry in the indicadores
    // list. The order of that list matters to this comparison, with subcontracting ahead of
    // transbordo.
    QTest::newRow("subcontratado completo")
        << QJsonObject() << GrtPreparar([](Estado &f) {
               f.subcontratado = true;
               f.subcontratador().aplicarValores("6", "20600000002", "Sub SAC", false);
               f.indicadorTransbordo = true;
           })
        << false << "indicador_subcontratado|subcontratador_ruc|indicadores"
        << "true|20600000002|[\"SUNAT_Envio_IndicadorTrasporteSubcontratado\",\"SUNAT_Envio_IndicadorTransbordoProgramado\"]";
    // The third party's number is trimmed and sent, while its empty name leaves the key out
    // instead of sending an empty string.
    QTest::newRow("tercero") << QJsonObject() << GrtPreparar([](Estado &f) {
        f.pagadorFleteTipo = Estado::PagadorFlete::tercero;
        f.pagador().aplicarValores("1", " 12345678 ", "", false);
    }) << false << "pagador_flete_tipo|pagador_tercero_ruc|pagador_tercero_razon_social"
                             << "tercero|12345678|<ninguno>";
}

void TstGuiaTransportistaForm::datosMezclados()
{
    QFETCH(QJsonObject, datos);
    QFETCH(GrtPreparar, preparar);
    QFETCH(bool, base);
    QFETCH(QString, clave);
    QFETCH(QString, esperado);
    Login login;
    auto f = login.form(datos);
    // The row's change is applied to the live form, as a user's edit would be, before either view
    // is built. The merge therefore has to read the form's current fields, not the data it was
    // opened with.
    preparar(*f);
    const QJsonObject m = base ? f->datosMergedBase() : f->datosMerged();
    QStringList valores;
    for (const QString &k : clave.split(QLatin1Char('|')))
        valores << valorTexto(m.value(k));
    QCOMPARE(valores.join(QLatin1Char('|')), esperado);
}

void TstGuiaTransportistaForm::conductorElegidoEnElCuerpo_data()
{
    QTest::addColumn<bool>("elegido");
    QTest::addColumn<QByteArray>("esperado");
    QTest::addColumn<QByteArray>("ausente");
    QTest::newRow("el elegido gana a la lista del viaje")
        << true
        << QByteArray("\"conductor\":{\"tipo_doc\":\"1\",\"num_doc\":\"44556677\",\"tipo\":\"Principal\","
                      "\"nombres\":\"Ana María\",\"apellidos\":\"Pérez Ruiz\",\"licencia\":\"Q44556677\"},")
        << QByteArray("\"conductores\"");
    // The two rows are mirror images: a chosen driver has to remove the trip's list from the body,
    // and without a choice the list goes out as it came. Sending both would name two different
    // drivers.
    QTest::newRow("sin elegido queda la lista")
        << false << QByteArray("\"conductores\":[{\"num_doc\":\"11112222\",\"nombres\":\"Luis\"}],")
        << QByteArray("\"conductor\":");
}

void TstGuiaTransportistaForm::conductorElegidoEnElCuerpo()
{
    QFETCH(bool, elegido);
    QFETCH(QByteArray, esperado);
    QFETCH(QByteArray, ausente);
    Login login;
    // The chosen id is resolved to names and a licence through the registers, so they have to be
    // loaded before the body is built.
    login.cargarRegistros();
    QJsonObject datos = sinGrr();
    // This driver is deliberately not the one in the register, so the bytes of the body show which
    // of the two sources was used.
    datos.insert(QStringLiteral("conductores"), QJsonArray{QJsonObject{{"num_doc", "11112222"}, {"nombres", "Luis"}}});
    auto f = login.form(datos);
    if (elegido)
        f->logistica.idConductor = 7;
    const QByteArray cuerpo = GrtSunatPayload::build(f->datosMerged()).toJson();
    // The comparison is made on the raw bytes, so it also fixes the order of the keys inside the
    // driver object. On failure the whole body is printed as the message.
    QVERIFY2(cuerpo.contains(esperado), cuerpo.constData());
    QVERIFY2(!cuerpo.contains(ausente), cuerpo.constData());
}

// Covers how the trip's data and the two options settle the case and the number of steps. One step
// means a single page, for a substitute or a quick issue; three steps mean the full wizard.
void TstGuiaTransportistaForm::modos_data()
{
    QTest::addColumn<QJsonObject>("datos");
    QTest::addColumn<bool>("rapida");
    QTest::addColumn<bool>("forzar");
    QTest::addColumn<bool>("correccion");
    QTest::addColumn<int>("flujo");
    QTest::addColumn<bool>("sustituta");
    QTest::addColumn<int>("pasos");

    const QJsonObject completa = obj(kCompleta);
    QJsonObject sinRemitente = sinGrr();
    sinRemitente.remove(QStringLiteral("remitente_ruc"));
    QJsonObject corregida = completa;
    corregida.insert(QStringLiteral("doc_relacionado_tipo"), QStringLiteral("09"));
    corregida.insert(QStringLiteral("doc_relacionado_numero"), QStringLiteral("EG07-118"));
    QTest::newRow("la grr sustituye") << completa << false << false << false << int(GrtCasoFlujo::grrSustituta) << true << 1;
    QTest::newRow("rápida no quita la sustitución") << completa << true << false << false << int(GrtCasoFlujo::grrSustituta) << true
                                                   << 1;
    QTest::newRow("forzada: asistente") << completa << false << true << false << int(GrtCasoFlujo::grtConGrr) << false << 3;
    // Forced on a shipper's guide that could stand in: nothing counts as missing.
    QJsonObject forzadaSinRemitente = completa;
    forzadaSinRemitente.remove(QStringLiteral("remitente_ruc"));
    QTest::newRow("forzada y rápida") << forzadaSinRemitente << true << true << false << int(GrtCasoFlujo::grtConGrr)
                                      << false << 1;
    // Quick issue needs complete data. With the sender's RUC gone, the form goes back to three
    // steps so that the user can fill it in.
    QTest::newRow("rápida con un faltante") << sinRemitente << true << false << false << int(GrtCasoFlujo::grtSinGrr)
                                            << false << 3;
    QTest::newRow("rápida sin grr") << sinGrr() << true << false << false << int(GrtCasoFlujo::grtSinGrr) << false << 1;
    // Quick issue is asked for here, but a correction still opens the full wizard. Citing a
    // document of type 09 makes it a guide based on a shipper's guide; the next row shows that the
    // trip's own guide number alone does not.
    QTest::newRow("corrección que cita una 09") << corregida << true << false << true << int(GrtCasoFlujo::grtConGrr) << false << 3;
    QTest::newRow("corrección sin 09") << completa << false << false << true << int(GrtCasoFlujo::grtSinGrr) << false << 3;
}

void TstGuiaTransportistaForm::modos()
{
    QFETCH(QJsonObject, datos);
    QFETCH(bool, rapida);
    QFETCH(bool, forzar);
    QFETCH(bool, correccion);
    QFETCH(int, flujo);
    QFETCH(bool, sustituta);
    QFETCH(int, pasos);
    Login login;
    GuiaCorreccionEntrada entrada;
    // The presence of an id makes the entry a correction; which id it is does not matter to this
    // test.
    if (correccion)
        entrada.guiaId = 12;
    auto f = login.form(datos, {rapida, forzar}, entrada);
    QCOMPARE(int(f->evaluacion.flujo()), flujo);
    // For a correction the list of what a substitute would lack has to stay empty, because a guide
    // that already exists cannot be replaced by a shipper's guide.
    QVERIFY(f->evaluacion.faltantesGrrSustituta().isEmpty() || !correccion);
    QCOMPARE(f->modoGrrSustituta(), sustituta);
    QCOMPARE(f->wizardStepCount(), pasos);
}

// The single page is not settled once at opening. Emptying the sender's number or the starting
// place brings back the three steps, and filling the number in again restores the single page.
void TstGuiaTransportistaForm::emisionRapidaSigueLosCampos()
{
    Login login;
    auto f = login.form(sinGrr(), {true, false});
    QCOMPARE(f->wizardStepCount(), 1);
    // The name is passed back unchanged so that the number is the one thing missing, which lets
    // the next check expect a list with exactly one entry.
    f->remitente().aplicarValores("6", QString(), f->remitente().nombre(), false);
    QCOMPARE(f->reevaluar().faltantesGrt(), QStringList{QStringLiteral("remitente")});
    QCOMPARE(f->wizardStepCount(), 3);
    f->remitente().aplicarValores("6", QStringLiteral("20100070970"), f->remitente().nombre(), false);
    QCOMPARE(f->wizardStepCount(), 1);
    f->partidaUbigeo.reset();
    QCOMPARE(f->wizardStepCount(), 3);
}

void TstGuiaTransportistaForm::aperturaCargaSeriesYUbigeos_data()
{
    QTest::addColumn<QByteArray>("sucursales");
    QTest::addColumn<QByteArray>("series");
    QTest::addColumn<QString>("serieDatos");
    QTest::addColumn<QStringList>("esperadas");
    QTest::addColumn<QString>("elegida");

    // Series are gathered from a comma-separated text, from a list and from the separate series
    // reply. V3 and V05 fall out for not having four characters, v004 is trimmed and put in
    // capitals, and V001 appears once although it came twice. The result is sorted and its first
    // entry is chosen.
    QTest::newRow("sucursales y lista")
        << QByteArray("{\"items\":[{\"codigo\":\"0000\",\"series_guia_transportista\":\"V002, V001\","
                      "\"series_guia_remision_transportista\":[\"V003\",\"V3\"]},\"x\"]}")
        << QByteArray("{\"items\":[\" v004 \",\"V05\",\"V001\"]}") << QString()
        << QStringList{"V001", "V002", "V003", "V004"} << "V001";
    // The trip's series is offered and chosen even though the company does not list it, so the
    // value that came with the trip is not silently replaced by V002.
    QTest::newRow("la serie del viaje se suma") << QByteArray("{\"items\":[{\"series_guia_transportista\":\"V002\"}]}")
                                                << QByteArray("{\"items\":[]}") << "V009"
                                                << QStringList{"V002", "V009"} << "V009";
    // The detail key makes the test answer with status 500. The form goes on with the series from
    // the other reply and reports no load error, so one failed source does not block the issue.
    QTest::newRow("sucursales caídas cuentan como vacías") << QByteArray("{\"detail\":\"caído\"}")
                                                           << QByteArray("{\"items\":[\"V007\"]}") << QString()
                                                           << QStringList{"V007"} << "V007";
    QTest::newRow("sin series") << QByteArray("{\"items\":[]}") << QByteArray("{\"items\":[]}") << QString() << QStringList()
                                << "<ninguna>";
}

void TstGuiaTransportistaForm::aperturaCargaSeriesYUbigeos()
{
    QFETCH(QByteArray, sucursales);
    QFETCH(QByteArray, series);
    QFETCH(QString, serieDatos);
    QFETCH(QStringList, esperadas);
    QFETCH(QString, elegida);
    Login login;
    login.sucursales(sucursales, sucursales.contains("detail") ? 500 : 200);
    login.series(series);
    // A start point known only by its text, an arrival by its code.
    QJsonObject datos{{"punto_partida", "Av. Uno 100 - San Isidro - Lima - Lima"}, {"llegada_ubigeo", "040101"},
                      {"punto_llegada", "Calle Dos"}};
    if (!serieDatos.isEmpty())
        datos.insert(QStringLiteral("serie"), serieDatos);
    auto f = login.form(datos);
    // The spy is attached after the form is built and still has to see at least two signals,
    // because loading starts on a later frame callback and not in the constructor.
    QSignalSpy avisos(f.get(), &Estado::cambioCargaOEnvio);
    QTRY_VERIFY_WITH_TIMEOUT(login.abierto(*f), 5000);
    QCOMPARE(f->series, esperadas);
    QCOMPARE(f->serie.value_or(QStringLiteral("<ninguna>")), elegida);
    QCOMPARE(f->errorCarga, std::nullopt);
    QVERIFY(avisos.size() >= 2);
    // The data had no code for the starting place. It was resolved from the names in the text, and
    // the pick still shows the address as it was written.
    QCOMPARE(f->partidaUbigeo.value_or(QString()), QStringLiteral("150131"));
    QVERIFY(f->partidaPick.has_value());
    QCOMPARE(f->partidaPick->lugar(), QStringLiteral("Av. Uno 100 - San Isidro - Lima - Lima"));
    QCOMPARE(f->llegadaUbigeo.value_or(QString()), QStringLiteral("040101"));
    QVERIFY(f->llegadaPick.has_value());
    // A point that already has its code is looked up once by that code, without going through the
    // resolver.
    QCOMPARE(login.requestsTo("GET", ubigeosCodigo("040101")), 1);
    // The wizard waits for the transport step before it asks for its resources.
    QCOMPARE(login.catalogosPedidos, 0);
    QCOMPARE(login.descripcionesPedidas, 0);
}

void TstGuiaTransportistaForm::aperturaSustitutaNoPideNada()
{
    Login login;
    auto f = login.form(obj(kCompleta));
    QVERIFY(f->modoGrrSustituta());
    // Several turns of the clock and a short real wait give a late request the chance to appear.
    // Checking straight after construction would pass even if a load were about to start.
    for (int i = 0; i < 3; ++i)
        login.flush();
    QTest::qWait(50);
    QVERIFY(login.service.requests().isEmpty());
    QVERIFY(!f->cargando);
}

void TstGuiaTransportistaForm::aperturaRapidaPideLosRecursosAlInstante()
{
    Login login;
    auto f = login.form(sinGrr(), {true, false});
    QCOMPARE(f->wizardStepCount(), 1);
    // A quick issue shows the transport fields at once, so the catalogues are part of opening.
    // Hence the wait also covers logisticaHidratada, which the plain wizard leaves for its last
    // step.
    QTRY_VERIFY_WITH_TIMEOUT(login.abierto(*f) && f->logisticaHidratada, 5000);
    QCOMPARE(login.catalogosPedidos, 1);
    QCOMPARE(login.descripcionesPedidas, 1);
    QCOMPARE(f->descripcionesCarga, QStringList{QStringLiteral("Cemento")});
    // The trip's plate and driver picked from the registers.
    QCOMPARE(f->logistica.idVehiculo, std::optional<qint64>(5));
    QCOMPARE(f->logistica.idConductor, std::optional<qint64>(7));
    // Both points had their codes: each is looked up by it.
    QCOMPARE(login.requestsTo("GET", ubigeosCodigo("040101")), 1);
}

void TstGuiaTransportistaForm::recursosDelPasoTransporte()
{
    // The same walk runs with a good catalogue refresh and with a failing one. Both have to ask
    // once; what differs is whether the logistics end up marked as loaded.
    for (const bool fallan : {false, true}) {
        Login login;
        login.catalogosFallan = fallan;
        auto f = login.form(sinGrr());
        QTRY_VERIFY_WITH_TIMEOUT(login.abierto(*f), 5000);
        f->setStep(1);
        login.flush();
        QCOMPARE(login.catalogosPedidos, 0);
        // Leaving the step and coming back before the clock is flushed must not queue a second
        // request.
        f->setStep(2);
        f->setStep(1);
        f->setStep(2);
        for (int i = 0; i < 3; ++i)
            login.flush();
        // The comma operator flushes before each check. In the failing round the condition holds
        // at once, so the three flushes above are what let that request run before the counts are
        // compared.
        QTRY_VERIFY_WITH_TIMEOUT((login.flush(), f->logisticaHidratada || fallan), 5000);
        QCOMPARE(login.catalogosPedidos, 1);
        QCOMPARE(login.descripcionesPedidas, 1);
        // A failed refresh leaves the flag off. Step validation uses the flag to hold the user
        // back while the registers are not there to choose from.
        QCOMPARE(f->logisticaHidratada, !fallan);
    }
}

void TstGuiaTransportistaForm::cerrarDuranteLaCargaNoCambiaNada()
{
    Login login;
    login.sucursales("{\"items\":[{\"series_guia_transportista\":\"V001\"}]}");
    // The reply is kept back until releaseHeld, which pins the form in the middle of its load
    // while the test closes it.
    login.service.on("GET", kEmpresaBranches, FakeResponse::json(200, "{\"items\":[]}").heldBack());
    auto f = login.form(QJsonObject{{"punto_partida", "Av. Uno - San Isidro - Lima - Lima"}});
    QTRY_VERIFY_WITH_TIMEOUT((login.flush(), login.requestsTo("GET", kEmpresaBranches) == 1), 5000);
    QVERIFY(f->cargando);
    f->cerrar();
    login.service.releaseHeld();
    // Gives the released reply real time to travel and be handled, so that the checks below would
    // notice a closed form that still reacted to it.
    QTest::qWait(100);
    login.flush();
    // The loading flag stays on because the closed form ignores the answer completely. It does not
    // fill the series, and it does not start resolving the address either.
    QVERIFY(f->cargando);
    QVERIFY(f->series.isEmpty());
    QCOMPARE(login.requestsTo("GET", kUbigeosResolverId), 0);
}

void TstGuiaTransportistaForm::aperturaDesdeGuiaCorregida()
{
    Login login;
    GuiaCorreccionEntrada correccion;
    correccion.guiaId = 31;
    correccion.inicial = obj("{\"id\":31,\"tipo\":\"31\",\"serie\":\"V001\",\"fecha_emision\":\"2026-03-05\","
                             "\"remitente\":{\"num_doc\":\"20100070970\",\"razon_social\":\"Minera SAC\"},"
                             "\"doc_relacionado\":[{\"tipo_codigo\":\"09\",\"numero\":\"EG07-118\",\"ruc_emisor\":"
                             "\"20100070970\"}],\"conductores\":[{\"num_doc\":\"44556677\"}],\"envio\":{\"peso_total\":8}}");
    // The trip data are empty, so everything checked below comes from the guide being corrected.
    // The clock is not moved, which shows that the handed record is applied while the form is
    // being built.
    auto f = login.form(QJsonObject(), {}, correccion);
    QCOMPARE(int(f->evaluacion.flujo()), int(GrtCasoFlujo::grtConGrr));
    QCOMPARE(f->serie, std::optional<QString>(QStringLiteral("V001")));
    QCOMPARE(Estado::fmtIso(f->fechaEmision), QStringLiteral("2026-03-05"));
    QCOMPARE(campo(*f, "remitente"), QStringLiteral("6|20100070970|Minera SAC|20100070970|<ninguno>"));
    // The issuer's RUC equals the sender's, so the document is treated as the sender's own and
    // takes its name, which the related document itself does not carry.
    QCOMPARE(campo(*f, "docRel"), QStringLiteral("09|EG07-118|remitente|20100070970|Minera SAC"));
    QCOMPARE(campo(*f, "peso"), QStringLiteral("8.0|kg"));
    QCOMPARE(f->wizardStepCount(), 3);
}

namespace {

// What the user completes on the steps, over data that carry the rest.
void completarPasos(Estado &f)
{
    f.serie = QStringLiteral("V001");
    f.partidaPick = UbigeoPick(QStringLiteral("LIMA"), QStringLiteral("LIMA"), QStringLiteral("SAN ISIDRO"), QString(), 1231);
    f.llegadaPick = UbigeoPick(QStringLiteral("AREQUIPA"), QStringLiteral("AREQUIPA"), QStringLiteral("AREQUIPA"), QString(), 400);
    // These ids have to match the registers that cargarRegistros loads, so callers run that first.
    // Setting logisticaHidratada by hand spares them from walking to the transport step just to
    // satisfy its check.
    f.logistica.idVehiculo = 5;
    f.logistica.idConductor = 7;
    f.logisticaHidratada = true;
    // The form already has a first line with quantity 1 in NIU, so a description is enough to make
    // it complete.
    f.lineas.setDescripcion(0, QStringLiteral("Cemento"));
}

} // namespace

// Each row spoils one thing in a complete form and gives the message expected for it; an empty
// text means that the step passes. Step 0 covers the series, parties, related document and weight,
// step 1 the route, and step 2 the transport and goods.
void TstGuiaTransportistaForm::pasos_data()
{
    QTest::addColumn<QJsonObject>("datos");
    QTest::addColumn<bool>("rapida");
    QTest::addColumn<int>("paso");
    QTest::addColumn<GrtPreparar>("preparar");
    QTest::addColumn<QString>("esperado");

    const GrtPreparar nada = [](Estado &) {};
    const QJsonObject d = sinGrr();
    for (int paso = 0; paso < 3; ++paso)
        QTest::addRow("completo %d", paso) << d << false << paso << nada << QString();
    QTest::newRow("sin serie") << d << false << 0 << GrtPreparar([](Estado &f) { f.serie = QStringLiteral("V01"); })
                               << "Configura la serie GRT en Empresa › Sucursales fiscales.";
    QTest::newRow("remitente sin nombre") << d << false << 0 << GrtPreparar([](Estado &f) {
        f.remitente().setNombre(QStringLiteral(" "));
    }) << "Ingresá la razón social del remitente (consultá el RUC si hace falta).";
    QTest::newRow("destinatario sin número") << d << false << 0 << GrtPreparar([](Estado &f) {
        f.destinatario().aplicarValores("6", "", "Cliente SAC", false);
    }) << "Completa los datos del destinatario.";
    QTest::newRow("tipo no permitido") << d << false << 0 << GrtPreparar([](Estado &f) { f.docRelTipo = "07"; })
                                       << "Selecciona un tipo de documento relacionado válido.";
    QTest::newRow("sin número de documento") << d << false << 0 << GrtPreparar([](Estado &f) { f.docRelNumero = " "; })
                                             << "Indica el número del documento relacionado.";
    QTest::newRow("grr mal escrita") << d << false << 0 << GrtPreparar([](Estado &f) {
        f.docRelTipo = "09";
        f.docRelNumero = "X-1";
    }) << "GRR electrónica: serie T### o EG## y correlativo numérico (ej. EG07-118).";
    QTest::newRow("emisor distinto sin ruc") << d << false << 0 << GrtPreparar([](Estado &f) {
        f.docRelEmisorEsRemitente = false;
    }) << "Indica el RUC del emisor del documento (11 dígitos).";
    // With type 09 the issuer is the sender, so the sender needs an eleven-digit RUC. A sender
    // known by an eight-digit DNI is otherwise a valid party, which is why the message concerns
    // the guide's issuer.
    QTest::newRow("grr del remitente sin ruc") << d << false << 0 << GrtPreparar([](Estado &f) {
        f.docRelTipo = "09";
        f.docRelNumero = "EG07-118";
        f.remitente().aplicarValores("1", "12345678", "Ana", false);
    }) << "Indica el RUC del remitente (emisor de la GRR, 11 dígitos).";
    QTest::newRow("peso cero") << d << false << 0 << GrtPreparar([](Estado &f) { f.peso = "0"; })
                               << "Indica un peso total válido.";
    QTest::newRow("peso ilegible") << d << false << 0 << GrtPreparar([](Estado &f) { f.peso = "1.234,5"; })
                                   << "Indica un peso total válido.";
    QTest::newRow("sin lugar de llegada") << d << false << 1 << GrtPreparar([](Estado &f) { f.llegadaPick.reset(); })
                                          << "Completá departamento, provincia y distrito de partida y llegada.";
    QTest::newRow("sin dirección") << d << false << 1 << GrtPreparar([](Estado &f) { f.llegadaDireccion = " "; })
                                   << "Indica la dirección de partida y llegada.";
    QTest::newRow("catálogos sin cargar") << d << false << 2 << GrtPreparar([](Estado &f) { f.logisticaHidratada = false; })
                                          << "Cargando catálogos de vehículos y conductores…";
    QTest::newRow("sin vehículo") << d << false << 2 << GrtPreparar([](Estado &f) { f.logistica.idVehiculo.reset(); })
                                  << "Seleccioná el vehículo principal.";
    // The RUC here has ten digits, one short, so the step fails although both fields have text.
    QTest::newRow("subcontratador incompleto") << d << false << 2 << GrtPreparar([](Estado &f) {
        f.subcontratado = true;
        f.subcontratador().aplicarValores("6", "2060000000", "Sub", false);
    }) << "Completa RUC y razón social del subcontratador.";
    // The subcontractor is completed first so that its own check passes and the payer's is
    // reached. The payer's DNI has seven digits, one short of the eight it needs.
    QTest::newRow("tercero incompleto") << d << false << 2 << GrtPreparar([](Estado &f) {
        f.subcontratado = true;
        f.subcontratador().aplicarValores("6", "20600000002", "Sub", false);
        f.pagadorFleteTipo = Estado::PagadorFlete::tercero;
        f.pagador().aplicarValores("1", "1234567", "Ana", false);
    }) << "Completa los datos del pagador del flete (tercero).";
    QTest::newRow("línea sin descripción") << d << false << 2 << GrtPreparar([](Estado &f) { f.lineas.setDescripcion(0, ""); })
                                           << "Revisa la línea 1 de bienes a trasladar.";
    // Quick issue checks every step in order, whatever step the shell is on.
    QTest::newRow("rápida: la línea desde el paso 0") << d << true << 0
                                                      << GrtPreparar([](Estado &f) { f.lineas.setDescripcion(0, ""); })
                                                      << "Revisa la línea 1 de bienes a trasladar.";
    // Both the series and the line are wrong, and the series is reported because its step comes
    // first. The requested step, 2, has no bearing on the result in quick mode.
    QTest::newRow("rápida: la serie antes que la línea") << d << true << 2 << GrtPreparar([](Estado &f) {
        f.lineas.setDescripcion(0, "");
        f.serie.reset();
    }) << "Configura la serie GRT en Empresa › Sucursales fiscales.";
    // A shipper's guide that replaces the carrier's needs no series, so clearing it does not stop
    // the step.
    QTest::newRow("sustituta") << obj(kCompleta) << false << 1 << GrtPreparar([](Estado &f) { f.serie.reset(); })
                               << QString();
}

void TstGuiaTransportistaForm::pasos()
{
    QFETCH(QJsonObject, datos);
    QFETCH(bool, rapida);
    QFETCH(int, paso);
    QFETCH(GrtPreparar, preparar);
    QFETCH(QString, esperado);
    Login login;
    login.cargarRegistros();
    auto f = login.form(datos, {rapida, false});
    completarPasos(*f);
    // Runs after the form has been completed, so that each row starts from a valid form and undoes
    // one part of it. In the other order completarPasos would repair what the row had broken.
    preparar(*f);
    QCOMPARE(f->validateWizardStep(paso).value_or(QString()), esperado);
}

// Validation also writes to the form. The accepted number is put back in its canonical form, so
// f001 15 with its outer blanks becomes F001-15, and that is the text later steps see.
void TstGuiaTransportistaForm::numeroCanonicoAlValidar()
{
    Login login;
    auto f = login.form(sinGrr());
    f->docRelNumero = QStringLiteral(" f001 15 ");
    f->campos.set(GuiaTransportistaCampo::docRelNumero, QStringLiteral("viejo"));
    QCOMPARE(f->validarDocumentoRelacionado(), std::nullopt);
    QCOMPARE(f->docRelNumero, QStringLiteral("F001-15"));
    // A success leaves the shown error to the field.
    QCOMPARE(f->docRelNumeroError(), std::optional<QString>(QStringLiteral("viejo")));
    // Type 50 demands the four-part format of its message, and 118-2026 has two parts. The message
    // is both returned to the caller and stored as the field's error, replacing the old one.
    f->docRelTipo = QStringLiteral("50");
    f->docRelNumero = QStringLiteral("118-2026");
    QCOMPARE(f->validarDocumentoRelacionado(), std::optional<QString>(QStringLiteral("DAM: use formato 118-2026-10-001234.")));
    QCOMPARE(f->docRelNumeroError(), std::optional<QString>(QStringLiteral("DAM: use formato 118-2026-10-001234.")));
}

namespace {

// What the correction set, in one line: case | series chosen (offered) |
// payer | lines | weight | the corrected guide's vehicle and driver.
QString resumenCorreccion(const Estado &f)
{
    const QString flujo = f.evaluacion.flujo() == GrtCasoFlujo::grtConGrr ? "conGrr"
                          : f.evaluacion.flujo() == GrtCasoFlujo::grtSinGrr ? "sinGrr"
                                                                            : "sustituta";
    return flujo + " | " + campo(f, "serie") + " (" + f.series.join(',') + ") | " + QString::number(int(f.pagadorFleteTipo))
           + "/" + f.pagador().numero() + "/" + f.pagador().nombre() + " | " + campo(f, "lineas") + " | "
           + campo(f, "peso") + " | " + valorTexto(f.logisticaCorreccion.value_or(QJsonObject()));
}

} // namespace

// Each row is a guide as the service stores it, applied to a form that already offers and has
// chosen V002. The expected line shows what the record replaced and what it left alone.
void TstGuiaTransportistaForm::correccionDesdeGuia_data()
{
    QTest::addColumn<QByteArray>("registro");
    QTest::addColumn<QString>("esperado");

    // The driver and vehicle blocks are kept exactly as they came, blanks included, while the
    // short fields derived from them are cleaned up. The DNI and the name are trimmed, the empty
    // surname adds nothing, and ABC123 becomes ABC-123.
    QTest::newRow("conductor con blancos, cita una grr")
        << QByteArray("{\"id\":31,\"tipo\":\"31\",\"serie\":\"V002\",\"doc_relacionado\":{\"tipo_codigo\":\"09\","
                      "\"numero\":\"EG07-118\"},\"conductor\":{\"num_doc\":\" 44556677 \",\"nombres\":\" Ana \","
                      "\"apellidos\":\"\"},\"vehiculo\":{\"placa\":\"ABC123\"},\"envio\":{\"peso_total\":8}}")
        << "conGrr | V002 (V002) | 0// | /1/NIU | 8.0|kg | {\"conductor\":{\"apellidos\":\"\",\"nombres\":\" Ana \","
           "\"num_doc\":\" 44556677 \"},\"conductor_nombre\":\"Ana\",\"dni_conductor\":\"44556677\","
           "\"placa_principal\":\"ABC-123\",\"vehiculo\":{\"placa\":\"ABC123\"}}";
    // The guide's own series is chosen and added to the offer even though the company does not
    // list it. Replacing it with V002 would correct the guide under another series.
    QTest::newRow("serie ajena a la empresa, cita una factura, sin placas")
        << QByteArray("{\"id\":31,\"tipo\":\"31\",\"serie\":\"V001\",\"doc_relacionado\":[{\"tipo_codigo\":\"01\","
                      "\"numero\":\"F001-5\"}]}")
        << "sinGrr | V001 (V001,V002) | 0// | /1/NIU | |kg | {}";
    // The record has no series, so V002 stays. A driver field that holds a list is kept as
    // conductores, with the first entry giving the DNI. The unit is taken over even though there
    // is no weight to go with it.
    QTest::newRow("pagador tercero, bienes, toneladas, conductores en lista")
        << QByteArray("{\"id\":31,\"tipo\":\"31\",\"datos_pagador_flete\":{\"tipo\":\"tercero\",\"num_doc\":"
                      "\" 20600000003 \",\"razon_social\":\"Pagador SAC\"},\"items\":[\"x\",{\"descripcion\":\"Cemento\","
                      "\"cantidad\":\"2,5\"}],\"und_peso_total\":\"tne\",\"conductor\":[{\"num_doc\":\"11112222\"},"
                      "{\"num_doc\":\"33334444\"}]}")
        << "sinGrr | V002 (V002) | 2/20600000003/Pagador SAC | Cemento/2,5/NIU | |ton | {\"conductores\":"
           "[{\"num_doc\":\"11112222\"},{\"num_doc\":\"33334444\"}],\"dni_conductor\":\"11112222\"}";
    // A payer type other than the known ones falls back to the default, value 0, and the number
    // that came with it is dropped with it.
    QTest::newRow("pagador con otro tipo es el remitente")
        << QByteArray("{\"id\":31,\"tipo\":\"31\",\"datos_pagador_flete\":{\"tipo\":\"otro\",\"num_doc\":\"20600000003\"}}")
        << "sinGrr | V002 (V002) | 0// | /1/NIU | |kg | {}";
}

void TstGuiaTransportistaForm::correccionDesdeGuia()
{
    QFETCH(QByteArray, registro);
    QFETCH(QString, esperado);
    Login login;
    GuiaCorreccionEntrada correccion;
    correccion.guiaId = 31;
    auto f = login.form(QJsonObject(), {}, correccion);
    // Set by hand to stand for a load that has already finished, because this test calls the
    // correction directly and never moves the clock.
    f->series = {QStringLiteral("V002")};
    f->serie = QStringLiteral("V002");
    QSignalSpy cambios(f.get(), &Estado::changed);
    f->aplicarCorreccionDesdeGuia(obj(registro));
    QCOMPARE(resumenCorreccion(*f), esperado);
    QVERIFY(!cambios.isEmpty());
    // Closed, the form takes nothing more.
    f->cerrar();
    f->aplicarCorreccionDesdeGuia(obj("{\"serie\":\"V009\"}"));
    QVERIFY(f->serie != std::optional<QString>(QStringLiteral("V009")));
}

void TstGuiaTransportistaForm::cargaAplicaLaGuiaCorregida_data()
{
    QTest::addColumn<bool>("conId");
    QTest::addColumn<int>("detalle"); // 0 none handed, 1 read, 2 the read fails
    QTest::addColumn<QString>("remitente");
    QTest::addColumn<QString>("serie");

    QTest::newRow("el detalle leído") << true << 1 << "Minera Detalle SAC" << "V003";
    QTest::newRow("el detalle falla: la fila") << true << 2 << "Minera Fila SAC" << "V001";
    QTest::newRow("sin lectura: la fila") << true << 0 << "Minera Fila SAC" << "V001";
    QTest::newRow("sin id: la fila rellena una guía nueva") << false << 0 << "Minera Fila SAC" << "V001";
}

// The form shows the list row at first and prefers the full record when one is being read. In all
// four cases a usable series, the company's V002 and the corrected logistics have to be there
// after loading.
void TstGuiaTransportistaForm::cargaAplicaLaGuiaCorregida()
{
    QFETCH(bool, conId);
    QFETCH(int, detalle);
    QFETCH(QString, remitente);
    QFETCH(QString, serie);
    Login login;
    login.series("{\"items\":[\"V002\"]}");
    GuiaCorreccionEntrada correccion;
    if (conId)
        correccion.guiaId = 31;
    correccion.inicial = obj("{\"id\":31,\"tipo\":\"31\",\"serie\":\"V001\",\"remitente\":{\"num_doc\":\"20100070970\","
                             "\"razon_social\":\"Minera Fila SAC\"}}");
    AsyncResult<QJsonObject> remoto;
    if (detalle)
        correccion.detalleRemoto = remoto;
    // The form is built before the pending read is settled, and the handed result shares its state
    // with the test's copy. Whatever is set on remoto below is therefore what the load finds.
    auto f = login.form(QJsonObject(), {}, correccion);
    if (detalle == 1)
        remoto.setValue(obj("{\"id\":31,\"tipo\":\"31\",\"serie\":\"V003\",\"remitente\":{\"num_doc\":\"20100070970\","
                            "\"razon_social\":\"Minera Detalle SAC\"},\"conductor\":{\"num_doc\":\"44556677\"}}"));
    if (detalle == 2)
        remoto.setError(std::make_exception_ptr(AppException(QStringLiteral("sin red"))));
    QTRY_VERIFY_WITH_TIMEOUT(login.abierto(*f), 5000);
    QCOMPARE(f->remitente().nombre(), remitente);
    QCOMPARE(f->serie.value_or(QString()), serie);
    QVERIFY(f->series.contains(serie));
    QVERIFY(f->series.contains(QStringLiteral("V002")));
    // A detail read that fails is not reported as a load error, since the row already gave enough
    // to go on with.
    QCOMPARE(f->errorCarga, std::nullopt);
    QCOMPARE(f->logisticaCorreccion.has_value(), true);
    // The driver is present in the detail alone. Finding the DNI proves that the detail was
    // applied, and finding it empty proves that the row was.
    QCOMPARE(f->logisticaCorreccion->value("dni_conductor").toString(), detalle == 1 ? QStringLiteral("44556677") : QString());
}

namespace {

const QByteArray kCreada = "{\"ok\":true,\"data\":{\"id\":42,\"numero_completo\":\"V001-00000042\"}}";
const QByteArray kPdf = "%PDF-1.4 guía";

// Wraps the rows in the envelope of the list reply. Calling it with an empty list gives a day
// without guides, which makes the reading before the send succeed and find nothing.
QByteArray guiasDelDiaGrt(const QJsonArray &filas)
{
    return QJsonDocument(QJsonObject{{"ok", true}, {"data", QJsonObject{{"items", filas}}}}).toJson(QJsonDocument::Compact);
}

// A listed carrier's guide of the day: this send's fields unless told otherwise.
QJsonObject filaGrt(int id, const QString &destinatario = QStringLiteral("20512345678"), double peso = 30)
{
    // The number is padded to eight digits, so id 42 gives V001-00000042, the same number that
    // kCreada reports. Consignee, date, places and weight repeat those of kCompleta, which is what
    // lets the form recognise the row as its own send.
    return QJsonObject{{"id", id},
                       {"tipo", "31"},
                       {"serie", "V001"},
                       {"numero_completo", QStringLiteral("V001-%1").arg(id, 8, 10, QLatin1Char('0'))},
                       {"destinatario", QJsonObject{{"num_doc", destinatario}, {"razon_social", "Cliente SAC"}}},
                       {"fecha_traslado", "2026-03-06"},
                       {"partida_ubigeo", "150131"},
                       {"llegada_ubigeo", "040101"},
                       {"peso_total", peso}};
}

QJsonObject viajeSinGrr(const QJsonValue &idServicio = QStringLiteral("42"))
{
    // An undefined value leaves the key out, giving a trip that cannot be updated; a text or a
    // number is stored as passed.
    QJsonObject d = sinGrr();
    if (!idServicio.isUndefined())
        d.insert(QStringLiteral("id_servicio"), idServicio);
    return d;
}

// A form ready to issue, its toasts written down as "kind: text".
struct Emisor
{
    explicit Emisor(Login &l, QJsonObject datos = viajeSinGrr(), GuiaCorreccionEntrada correccion = {})
        : login(l)
    {
        // The registers come first and the manual values last, after the load has ended, so that
        // nothing the load brings in replaces the series and picks set by completarPasos.
        login.cargarRegistros();
        form = login.form(datos, {}, std::move(correccion));
        // The substitute form loads nothing.
        if (!form->modoGrrSustituta()) {
            QTRY_VERIFY_WITH_TIMEOUT(login.abierto(*form), 5000);
            completarPasos(*form);
        }
        form->setAvisos([this](Estado::Aviso tipo, const QString &texto) {
            const char *clase = tipo == Estado::Aviso::error ? "error" : tipo == Estado::Aviso::warning ? "warning" : "success";
            avisos << QString::fromLatin1(clase) + ": " + texto;
        });
        // Counts how often the form says it has finished. A test expects 0 after a failure, since
        // the form then has to stay open for another press.
        QObject::connect(form.get(), &Estado::terminada, [this] { ++terminadas; });
    }

    // One press of the action, run to its end on the manual clock.
    bool pulsar()
    {
        // Shared with the coroutine, because the wait below can give up while the press is still
        // running. A plain local would then be written to after this function had returned.
        auto hecho = std::make_shared<bool>(false);
        startDetached(
            [](Estado *e, std::shared_ptr<bool> h) -> QCoro::Task<void> {
                // The lambda captures nothing and receives its values as parameters, which are
                // copied into the coroutine's frame. Captures would live in the temporary lambda
                // and be gone after the first suspension.
                co_await e->submit();
                *h = true;
            }(form.get(), hecho),
            QStringLiteral("test"));
        // Each poll flushes without moving time forward, so a flow that waits on a timer does not
        // finish here. Those flows use pulsarConLaHora or advance the clock themselves. The return
        // value tells whether the press ended within 10 s.
        return QTest::qWaitFor([&] { return (login.flush(), *hecho); }, 10000);
    }

    // One press whose look-up after a lost answer runs on the manual clock.
    bool pulsarConLaHora(std::function<QCoro::Task<void>(Estado &)> accion = {})
    {
        auto hecho = std::make_shared<bool>(false);
        startDetached(
            [](Estado *e, std::shared_ptr<bool> h, std::function<QCoro::Task<void>(Estado &)> a) -> QCoro::Task<void> {
                // An empty action means the ordinary press; a test passes another one to run, for
                // instance, the repeated check on the same moving clock.
                if (a)
                    co_await a(*e);
                else
                    co_await e->submit();
                *h = true;
            }(form.get(), hecho, std::move(accion)),
            QStringLiteral("test"));
        // Every poll moves the manual clock by 500 ms, so the pauses between look-ups pass in a
        // fraction of the real time.
        return QTest::qWaitFor([&] { return (login.time.advance(500ms), *hecho); }, 20000);
    }

    int requests(const QByteArray &metodo, const QString &ruta) const { return login.requestsTo(metodo, ruta); }

    Login &login;
    std::unique_ptr<Estado> form;
    QStringList avisos;
    int terminadas = 0;
};

} // namespace

// An empty numeroViaje means that the trip must not be patched, and an empty archivo that nothing
// must be uploaded. The pdf column lists the replies in the order they are served, with the last
// one repeating.
void TstGuiaTransportistaForm::emision_data()
{
    QTest::addColumn<QJsonValue>("idServicio");
    QTest::addColumn<QByteArray>("creada");
    QTest::addColumn<QList<FakeResponse>>("pdf");
    QTest::addColumn<QString>("numeroViaje");
    QTest::addColumn<QString>("rutaPdf");
    QTest::addColumn<int>("descargas");
    QTest::addColumn<QString>("archivo");
    QTest::addColumn<QStringList>("avisos");

    const QString exito = QStringLiteral("success: Guía transportista creada y enviada a SUNAT");
    const QString pdf42 = guiaDescargaPath(42, QStringLiteral("pdf"));
    const QList<FakeResponse> vacioVacioBytes{FakeResponse::json(200, ""), FakeResponse::json(200, ""),
                                              FakeResponse::text(200, kPdf)};
    QTest::newRow("viaje en texto, pdf vacío, vacío y bytes")
        << QJsonValue("42") << kCreada << vacioVacioBytes << "V001-00000042" << pdf42 << 3
        << "guia_transportista_V001-00000042.pdf" << QStringList{exito};
    // The single empty reply is served again and again, and the form gives up after ten downloads.
    // The guide still counts as issued: a warning asks the user to attach the file by hand, and
    // the success notice follows it.
    QTest::newRow("el pdf nunca llega")
        << QJsonValue(42) << kCreada << QList<FakeResponse>{FakeResponse::json(200, "")} << "V001-00000042" << pdf42 << 10
        << QString()
        << QStringList{"warning: Guía emitida (V001-00000042). El PDF aún no está disponible; adjúntalo manualmente si "
                       "hace falta.",
                       exito};
    // Without a full number it is put together from series and correlative, giving V001-43 without
    // padding. The id is accepted under id_guia and as text, and it decides the download path.
    QTest::newRow("sin numero_completo: serie y correlativo, id_guia en texto")
        << QJsonValue(42) << QByteArray("{\"ok\":true,\"data\":{\"id_guia\":\"43\",\"serie\":\"V001\",\"correlativo\":\"43\"}}")
        << vacioVacioBytes << "V001-43" << guiaDescargaPath(43, QStringLiteral("pdf")) << 3 << "guia_transportista_V001-43.pdf"
        << QStringList{exito};
    // With no number there is nothing to record on the trip and no name for the file, so both
    // steps are skipped while the issue itself still succeeds.
    QTest::newRow("ningún número: ni viaje ni pdf")
        << QJsonValue(42) << QByteArray("{\"ok\":true,\"data\":{\"id\":42}}") << vacioVacioBytes << QString() << pdf42 << 0
        << QString() << QStringList{exito};
    QTest::newRow("sin viaje: solo se emite")
        << QJsonValue(QJsonValue::Undefined) << kCreada << vacioVacioBytes << QString() << pdf42 << 0 << QString()
        << QStringList{exito};
    // The trip receives the number merely trimmed, but in the file name each character of /../
    // becomes an underscore, which gives V001____42. Left as it was, the number would put path
    // separators into the name.
    QTest::newRow("un número raro va saneado al nombre")
        << QJsonValue(42) << QByteArray("{\"ok\":true,\"data\":{\"id\":42,\"numero_completo\":\"V001/../42 \"}}")
        << vacioVacioBytes << "V001/../42" << pdf42 << 3 << "guia_transportista_V001____42.pdf" << QStringList{exito};
}

void TstGuiaTransportistaForm::emision()
{
    QFETCH(QJsonValue, idServicio);
    QFETCH(QByteArray, creada);
    QFETCH(QList<FakeResponse>, pdf);
    QFETCH(QString, numeroViaje);
    QFETCH(QString, rutaPdf);
    QFETCH(int, descargas);
    QFETCH(QString, archivo);
    QFETCH(QStringList, avisos);
    Login login;
    // The day's guides are read before the send as a snapshot, and these tests start from an empty
    // day. The later check on tipo=31 makes sure that the list asked for is the one of carrier's
    // guides.
    login.service.on("GET", kFacturacionGuias, FakeResponse::json(200, guiasDelDiaGrt({})));
    login.service.on("POST", kFacturacionGuiasTransportista, FakeResponse::json(200, creada));
    login.service.on("PATCH", servicioTransportistaPath(42), FakeResponse::json(200, "{\"ok\":true}"));
    login.service.on("GET", rutaPdf, pdf);
    login.service.on("POST", servicioAdjuntoPath(42, QStringLiteral("guia_transportista")), FakeResponse::json(201, "{\"ok\":true}"));
    Emisor e(login, viajeSinGrr(idServicio));
    QVERIFY(e.pulsar());
    QCOMPARE(e.avisos, avisos);
    QCOMPARE(e.terminadas, 1);
    QVERIFY(!e.form->enviando());
    QCOMPARE(e.requests("POST", kFacturacionGuiasTransportista), 1);
    const QList<FakeRequest> enviada = login.service.requestsTo("POST", kFacturacionGuiasTransportista);
    QCOMPARE(QJsonDocument::fromJson(enviada.first().body).object().value("serie").toString(), QStringLiteral("V001"));
    // The day's own read, of carrier's guides.
    const QList<FakeRequest> leidas = login.service.requestsTo("GET", kFacturacionGuias);
    QVERIFY(!leidas.isEmpty());
    QVERIFY2(leidas.first().query.contains(QStringLiteral("tipo=31")), qPrintable(leidas.first().query));
    const QList<FakeRequest> patches = login.service.requestsTo("PATCH", servicioTransportistaPath(42));
    // The number of updates is compared in every row, so the rows without a number or without a
    // trip also prove that no update was sent.
    QCOMPARE(patches.size(), numeroViaje.isEmpty() ? 0 : 1);
    if (!numeroViaje.isEmpty())
        QCOMPARE(QJsonDocument::fromJson(patches.first().body).object(),
                 (QJsonObject{{"numero_guia_transportista", numeroViaje}, {"estado_transportista", "completo"},
                              {"modo_transportista", "automatico"}}));
    QCOMPARE(e.requests("GET", rutaPdf), descargas);
    const QList<FakeRequest> subidas = login.service.requestsTo("POST", servicioAdjuntoPath(42, QStringLiteral("guia_transportista")));
    QCOMPARE(subidas.size(), archivo.isEmpty() ? 0 : 1);
    if (!archivo.isEmpty())
        QCOMPARE(multipartParts(subidas.first()), QStringList{"file=" + archivo + " (application/pdf)"});
}

void TstGuiaTransportistaForm::pdfEsperaTrasCadaFallo()
{
    Login login;
    const QString pdf = guiaDescargaPath(42, QStringLiteral("pdf"));
    login.service.on("GET", kFacturacionGuias, FakeResponse::json(200, guiasDelDiaGrt({})));
    login.service.on("POST", kFacturacionGuiasTransportista, FakeResponse::json(200, kCreada));
    login.service.on("PATCH", servicioTransportistaPath(42), FakeResponse::json(200, "{\"ok\":true}"));
    // Replies are served in order: three refusals and then the file, so exactly four downloads are
    // expected by the end.
    login.service.on("GET", pdf,
                     {FakeResponse::json(503, "{}"), FakeResponse::json(503, "{}"), FakeResponse::json(503, "{}"),
                      FakeResponse::text(200, kPdf)});
    login.service.on("POST", servicioAdjuntoPath(42, QStringLiteral("guia_transportista")), FakeResponse::json(201, "{\"ok\":true}"));
    Emisor e(login);
    auto hecho = std::make_shared<bool>(false);
    startDetached(
        [](Estado *f, std::shared_ptr<bool> h) -> QCoro::Task<void> {
            co_await f->crear();
            *h = true;
        }(e.form.get(), hecho),
        QStringLiteral("test"));
    // Each failure waits 2, 3, then 4 s: nothing is asked a millisecond early.
    for (int fallo = 0; fallo < 3; ++fallo) {
        QTRY_COMPARE_WITH_TIMEOUT((login.flush(), e.requests("GET", pdf)), fallo + 1, 5000);
        // The pause has to be running before the clock moves. Advancing earlier would use up the
        // time before the timer exists, and the poll would then never come due.
        QTRY_VERIFY_WITH_TIMEOUT(login.time.timers.armedCount() > 0, 5000);
        // Stops one millisecond short of the pause: 1999 ms after the first failure, 2999 after
        // the second and 3999 after the third. The real wait of 20 ms lets a premature request
        // show up before the count is compared.
        login.time.advance(std::chrono::milliseconds(1000 * (2 + fallo) - 1));
        QTest::qWait(20);
        QCOMPARE(e.requests("GET", pdf), fallo + 1);
        login.time.advance(1ms);
    }
    QTRY_VERIFY_WITH_TIMEOUT((login.flush(), *hecho), 5000);
    QCOMPARE(e.requests("GET", pdf), 4);
    QCOMPARE(multipartParts(login.service.requestsTo("POST", servicioAdjuntoPath(42, QStringLiteral("guia_transportista"))).first()),
             QStringList{"file=guia_transportista_V001-00000042.pdf (application/pdf)"});
    QCOMPARE(e.avisos, QStringList{"success: Guía transportista creada y enviada a SUNAT"});
}

void TstGuiaTransportistaForm::pasoFallidoSeReintentaSinOtraGuia_data()
{
    QTest::addColumn<bool>("fallaSubida");
    QTest::newRow("el viaje no se actualizó") << false;
    QTest::newRow("la subida del pdf falló") << true;
}

// A step that fails after the guide exists must not lead to a second guide. The form remembers
// what was created, stays open and unblocked, and runs the remaining steps at the next press.
void TstGuiaTransportistaForm::pasoFallidoSeReintentaSinOtraGuia()
{
    QFETCH(bool, fallaSubida);
    Login login;
    const QString pdf = guiaDescargaPath(42, QStringLiteral("pdf"));
    login.service.on("GET", kFacturacionGuias, FakeResponse::json(200, guiasDelDiaGrt({})));
    login.service.on("POST", kFacturacionGuiasTransportista, FakeResponse::json(200, kCreada));
    const FakeResponse ok = FakeResponse::json(200, "{\"ok\":true}");
    const FakeResponse caido = FakeResponse::json(500, "{\"detail\":\"Servicio caído\"}");
    // The list holds one reply per attempt, so the failing step fails once and then works, while
    // the other step works from the start.
    login.service.on("PATCH", servicioTransportistaPath(42), fallaSubida ? QList<FakeResponse>{ok} : QList<FakeResponse>{caido, ok});
    login.service.on("GET", pdf, FakeResponse::text(200, kPdf));
    login.service.on("POST", servicioAdjuntoPath(42, QStringLiteral("guia_transportista")), fallaSubida ? QList<FakeResponse>{caido, FakeResponse::json(201, "{}")}
                                                     : QList<FakeResponse>{FakeResponse::json(201, "{}")});
    Emisor e(login);
    QVERIFY(e.pulsar());
    QCOMPARE(e.terminadas, 0);
    QCOMPARE(e.avisos, QStringList{fallaSubida ? "error: Subir adjunto falló (500): Servicio caído"
                                               : "error: Actualizar transportista falló (500): Servicio caído"});
    QVERIFY(e.form->guiaCreada());
    QCOMPARE(e.form->guiaCreada()->numero, QStringLiteral("V001-00000042"));
    QVERIFY(!e.form->enviando());
    QVERIFY(!e.form->envioBloqueado());
    // The next press runs only what is missing for that guide.
    e.form->serie.reset();
    // The series was cleared just above, which would fail the first step's validation. That the
    // press still succeeds shows that resuming goes on from the created guide and does not check
    // the form again.
    QVERIFY(e.pulsar());
    QCOMPARE(e.terminadas, 1);
    QCOMPARE(e.requests("POST", kFacturacionGuiasTransportista), 1);
    // After a failed trip update nothing was downloaded, so the retry fetches the file once. After
    // a failed upload the trip is not updated again, but the file is downloaded a second time,
    // because its bytes were not kept.
    QCOMPARE(e.requests("PATCH", servicioTransportistaPath(42)), fallaSubida ? 1 : 2);
    QCOMPARE(e.requests("GET", pdf), fallaSubida ? 2 : 1);
    QCOMPARE(e.requests("POST", servicioAdjuntoPath(42, QStringLiteral("guia_transportista"))), fallaSubida ? 2 : 1);
    QCOMPARE(e.avisos.last(), QStringLiteral("success: Guía transportista creada y enviada a SUNAT"));
}

void TstGuiaTransportistaForm::creacionSinRespuesta_data()
{
    QTest::addColumn<FakeWriteScenario>("escenario");
    QTest::addColumn<bool>("guardada");   // the service keeps this send's guide
    QTest::addColumn<int>("desdeLectura"); // the list shows it from this read on (1 is the snapshot)
    QTest::addColumn<int>("otra");         // 0 none, 1 another consignee, 2 another weight, 3 a twin
    QTest::addColumn<QString>("aviso");
    QTest::addColumn<bool>("bloqueada");
    const QString emitida = QStringLiteral("success: Guía transportista creada y enviada a SUNAT");
    const QString desconocido =
        QStringLiteral("error: No pudimos comprobar si la guía se registró. Buscala en Guías antes de volver a emitirla.");
    // Goes through every way the fake service can answer a creation. When the guide was stored,
    // the form has to find it and finish; otherwise the service's refusal has to reach the user
    // and leave the action open.
    for (const FakeWriteScenario s : fake_write::all()) {
        const bool stores = fake_write::stores(s);
        // Another user's guide of the series, another consignee, is listed meanwhile and never taken.
        QTest::newRow(fake_write::name(s)) << s << stores << 2 << 1
                                           << (stores ? emitida : QStringLiteral("error: Serie V001 no autorizada"))
                                           << false;
    }
    // The guide first shows in read 4. Read 1 is the snapshot and reads 2 and 3 miss it, so a form
    // that stopped at the first look-up would wrongly report it as not registered.
    QTest::newRow("504, la lista se demora dos lecturas")
        << FakeWriteScenario::gatewayTimeoutAfterCreate << true << 4 << 0 << emitida << false;
    // No new guide of the series turned up in the whole window, so the form concludes that nothing
    // was stored and allows another send.
    QTest::newRow("sin respuesta, nunca guardada") << FakeWriteScenario::dropAfterCreate << false << 2 << 0
                                                   << "error: La guía no figura en Guías: podés emitirla otra vez."
                                                   << false;
    // A new guide of the same series appeared but does not match this send. The form can neither
    // take it as its own nor rule out that its own was stored, so it blocks the action and asks
    // the user to look.
    QTest::newRow("solo otra de la serie, otro destinatario")
        << FakeWriteScenario::dropAfterCreate << false << 2 << 1 << desconocido << true;
    QTest::newRow("solo otra de la serie, otro peso")
        << FakeWriteScenario::holdAfterCreate << false << 2 << 2 << desconocido << true;
    // Two new rows match in every compared field. Choosing one could record another guide's number
    // on the trip, so the result counts as unknown.
    QTest::newRow("dos candidatas iguales") << FakeWriteScenario::dropAfterCreate << true << 2 << 3 << desconocido
                                            << true;
}

void TstGuiaTransportistaForm::creacionSinRespuesta()
{
    QFETCH(FakeWriteScenario, escenario);
    QFETCH(bool, guardada);
    QFETCH(int, desdeLectura);
    QFETCH(int, otra);
    QFETCH(QString, aviso);
    QFETCH(bool, bloqueada);
    Login login;
    // Long enough for the send to reach the service on a loaded machine.
    login.limiteEmision(1500ms);
    auto stored = std::make_shared<bool>(false);
    login.service.onCreate("POST", kFacturacionGuiasTransportista, escenario, kCreada, QStringLiteral("Serie V001 no autorizada"),
                           [stored] { *stored = true; });
    FakeService *service = &login.service;
    // The list is built afresh at each read from the number of reads so far. Guide 3 is there from
    // the snapshot on, so it is known to be older than this send and cannot be a candidate.
    login.service.onLaggingList("GET", kFacturacionGuias, 1, [=](bool) {
        const int lecturas = int(service->requestsTo("GET", kFacturacionGuias).size());
        QJsonArray filas{filaGrt(3)};
        if (lecturas >= 2 && otra == 1)
            filas << filaGrt(8, QStringLiteral("20999999999"));
        if (lecturas >= 2 && otra == 2)
            filas << filaGrt(8, QStringLiteral("20512345678"), 45);
        // All three conditions have to hold before the guide appears: the service has stored it,
        // the row says that it shows, and enough reads have passed. A row can thus model a lost
        // answer whose guide is never listed.
        if (*stored && guardada && lecturas >= desdeLectura) {
            filas << filaGrt(42);
            if (otra == 3)
                filas << filaGrt(43);
        }
        return FakeResponse::json(200, guiasDelDiaGrt(filas));
    });
    login.service.on("PATCH", servicioTransportistaPath(42), FakeResponse::json(200, "{\"ok\":true}"));
    login.service.on("GET", guiaDescargaPath(42, QStringLiteral("pdf")), FakeResponse::text(200, kPdf));
    login.service.on("POST", servicioAdjuntoPath(42, QStringLiteral("guia_transportista")), FakeResponse::json(201, "{}"));
    Emisor e(login);
    QVERIFY(e.pulsarConLaHora());
    const bool emitidaAqui = aviso.startsWith("success");
    QCOMPARE(e.avisos.last(), aviso);
    QCOMPARE(e.terminadas, emitidaAqui ? 1 : 0);
    QCOMPARE(e.form->envioBloqueado(), bloqueada);
    QCOMPARE(e.form->puedeComprobarDeNuevo(), bloqueada);
    // Whatever happened to the answer, the creation is posted once. The form looks for its guide
    // in the list and never sends again on its own.
    QCOMPARE(e.requests("POST", kFacturacionGuiasTransportista), 1);
    QCOMPARE(e.requests("PATCH", servicioTransportistaPath(42)), emitidaAqui ? 1 : 0);
    QCOMPARE(e.requests("POST", servicioAdjuntoPath(42, QStringLiteral("guia_transportista"))), emitidaAqui ? 1 : 0);
    if (emitidaAqui) {
        // The trip records this send's guide, never the one made meanwhile.
        const QList<FakeRequest> patches = login.service.requestsTo("PATCH", servicioTransportistaPath(42));
        QCOMPARE(QJsonDocument::fromJson(patches.first().body).object().value("numero_guia_transportista").toString(),
                 QStringLiteral("V001-00000042"));
    }
    if (bloqueada) {
        // The blocked form keeps showing the same text as the notice, so the reason remains
        // visible after the notice has gone.
        QCOMPARE("error: " + e.form->avisoEnvio(), aviso);
        // The action stays closed: a press sends nothing.
        QVERIFY(e.pulsarConLaHora());
        QCOMPARE(e.requests("POST", kFacturacionGuiasTransportista), 1);
    }
}

// Covers the way out of a blocked form: once the list can be read again, the repeated check finds
// the guide and carries on with the trip, without another creation.
void TstGuiaTransportistaForm::comprobarDeNuevoSigueConElViaje()
{
    Login login;
    login.limiteEmision(1500ms);
    auto stored = std::make_shared<bool>(false);
    auto listaCaida = std::make_shared<bool>(false);
    login.service.onCreate("POST", kFacturacionGuiasTransportista, FakeWriteScenario::dropAfterCreate, kCreada, QString(),
                           [stored] { *stored = true; });
    FakeService *service = &login.service;
    login.service.onLaggingList("GET", kFacturacionGuias, 1, [=](bool) {
        const int lecturas = int(service->requestsTo("GET", kFacturacionGuias).size());
        // The first read has to work, because the snapshot taken before the send is what new
        // guides are compared with. The failure therefore starts at the second read.
        if (lecturas >= 2 && *listaCaida)
            return FakeResponse::json(502, "{}");
        QJsonArray filas{filaGrt(3)};
        if (*stored && lecturas >= 2)
            filas << filaGrt(42);
        return FakeResponse::json(200, guiasDelDiaGrt(filas));
    });
    login.service.on("PATCH", servicioTransportistaPath(42), FakeResponse::json(200, "{\"ok\":true}"));
    login.service.on("GET", guiaDescargaPath(42, QStringLiteral("pdf")), FakeResponse::text(200, kPdf));
    login.service.on("POST", servicioAdjuntoPath(42, QStringLiteral("guia_transportista")), FakeResponse::json(201, "{}"));
    Emisor e(login);
    // The look-up fails through the whole window: nobody knows.
    *listaCaida = true;
    QVERIFY(e.pulsarConLaHora());
    QVERIFY(e.form->envioBloqueado());
    QVERIFY(e.form->puedeComprobarDeNuevo());
    // Checking again finds this send's guide and goes on with the trip.
    *listaCaida = false;
    // Runs comprobarDeNuevo in place of the ordinary press, which does nothing while the form is
    // blocked.
    QVERIFY(e.pulsarConLaHora([](Estado &f) { return f.comprobarDeNuevo(); }));
    QCOMPARE(e.avisos.last(), QStringLiteral("success: Guía transportista creada y enviada a SUNAT"));
    QCOMPARE(e.terminadas, 1);
    QVERIFY(!e.form->envioBloqueado());
    QCOMPARE(e.requests("POST", kFacturacionGuiasTransportista), 1);
    QCOMPARE(e.requests("PATCH", servicioTransportistaPath(42)), 1);
}

// The three bodies arrive with status 200 and say no under different flags, with the reason under
// different keys. The form has to read the flag, not the status, and show the text it finds.
void TstGuiaTransportistaForm::rechazoDentroDeUn2xx_data()
{
    QTest::addColumn<QByteArray>("respuesta");
    QTest::addColumn<QString>("texto");
    QTest::newRow("ok false") << QByteArray("{\"ok\":false,\"public_error\":\"Serie V001 no autorizada\"}")
                              << "Serie V001 no autorizada";
    QTest::newRow("estado false") << QByteArray("{\"estado\":false,\"mensaje\":\"Placa no habilitada\"}")
                                  << "Placa no habilitada";
    QTest::newRow("exito false") << QByteArray("{\"exito\":false,\"detail\":\"Fiscora no responde\"}")
                                 << "Fiscora no responde";
}

void TstGuiaTransportistaForm::rechazoDentroDeUn2xx()
{
    QFETCH(QByteArray, respuesta);
    QFETCH(QString, texto);
    Login login;
    login.service.on("GET", kFacturacionGuias, FakeResponse::json(200, guiasDelDiaGrt({})));
    login.service.on("POST", kFacturacionGuiasTransportista, FakeResponse::json(200, respuesta));
    Emisor e(login);
    QVERIFY(e.pulsar());
    QCOMPARE(e.avisos, QStringList{"error: " + texto});
    QCOMPARE(e.terminadas, 0);
    // No guide is remembered and the action stays open, so the user can correct the data and press
    // again.
    QVERIFY(!e.form->guiaCreada());
    QVERIFY(!e.form->envioBloqueado());
    QCOMPARE(e.requests("PATCH", servicioTransportistaPath(42)), 0);
    // A refusal is known: the day is not read again.
    QCOMPARE(e.requests("GET", kFacturacionGuias), 1);
}

void TstGuiaTransportistaForm::otroFormularioDelViajeRetomaLosPasos()
{
    Login login;
    const QString pdf = guiaDescargaPath(42, QStringLiteral("pdf"));
    login.service.on("GET", kFacturacionGuias, FakeResponse::json(200, guiasDelDiaGrt({})));
    login.service.on("POST", kFacturacionGuiasTransportista, FakeResponse::json(200, kCreada));
    login.service.on("PATCH", servicioTransportistaPath(42),
                     {FakeResponse::json(500, "{\"detail\":\"Servicio caído\"}"), FakeResponse::json(200, "{}")});
    login.service.on("GET", pdf, FakeResponse::text(200, kPdf));
    login.service.on("POST", servicioAdjuntoPath(42, QStringLiteral("guia_transportista")), FakeResponse::json(201, "{}"));
    {
        // The inner block ends the first form's life while the Login, and with it the guide
        // controller, lives on. What the second form resumes can therefore come from the
        // controller alone.
        Emisor primero(login);
        QVERIFY(primero.pulsar());
        QCOMPARE(primero.avisos, QStringList{"error: Actualizar transportista falló (500): Servicio caído"});
        QCOMPARE(primero.terminadas, 0);
    }
    // The form closed; the login still holds the guide for its trip.
    const std::optional<GuiaTransportistaPendiente> pendiente = login.guias->guiaPendienteDelViaje(42);
    QVERIFY(pendiente);
    QCOMPARE(pendiente->numero, QStringLiteral("V001-00000042"));
    // The update failed, so the pending entry still marks the trip as not registered, and the next
    // form begins with that step.
    QVERIFY(!pendiente->viajeRegistrado);
    Emisor segundo(login);
    // The second form takes over the pending guide when it opens, before any press, because the
    // trip's id in its data is the same.
    QVERIFY(segundo.form->guiaCreada());
    QVERIFY(segundo.pulsar());
    QCOMPARE(segundo.avisos.last(), QStringLiteral("success: Guía transportista creada y enviada a SUNAT"));
    QCOMPARE(segundo.terminadas, 1);
    // No second guide; the trip patched again, then the PDF.
    QCOMPARE(login.requestsTo("POST", kFacturacionGuiasTransportista), 1);
    QCOMPARE(login.requestsTo("PATCH", servicioTransportistaPath(42)), 2);
    QCOMPARE(QJsonDocument::fromJson(login.service.requestsTo("PATCH", servicioTransportistaPath(42)).last().body)
                 .object()
                 .value("numero_guia_transportista")
                 .toString(),
             QStringLiteral("V001-00000042"));
    QCOMPARE(login.requestsTo("POST", servicioAdjuntoPath(42, QStringLiteral("guia_transportista"))), 1);
    // The entry is removed once the PDF is attached. If it stayed, every later form for the trip
    // would resume this guide and could not issue a new one.
    QVERIFY(!login.guias->guiaPendienteDelViaje(42));
    // Done: a third form for the trip issues anew.
    Emisor tercero(login);
    QVERIFY(!tercero.form->guiaCreada());
}

void TstGuiaTransportistaForm::cerrarTrasRegistrarElViajeDejaElPdfAlControlador()
{
    Login login;
    const QString pdf = guiaDescargaPath(42, QStringLiteral("pdf"));
    login.service.on("GET", kFacturacionGuias, FakeResponse::json(200, guiasDelDiaGrt({})));
    login.service.on("POST", kFacturacionGuiasTransportista, FakeResponse::json(200, kCreada));
    login.service.on("PATCH", servicioTransportistaPath(42), FakeResponse::json(200, "{}"));
    // Not ready at first: the poll waits 2 s on the manual clock.
    login.service.on("GET", pdf, {FakeResponse::json(503, "{}"), FakeResponse::text(200, kPdf)});
    login.service.on("POST", servicioAdjuntoPath(42, QStringLiteral("guia_transportista")), FakeResponse::json(201, "{}"));
    // Held through a pointer so that the test can destroy the form halfway through the work, as
    // closing the sheet does.
    auto e = std::make_unique<Emisor>(login);
    startDetached(e->form->crear(), QStringLiteral("test"));
    // Waits for the first refused download and for its pause to be running, so that closing the
    // form happens between two polls.
    QTRY_VERIFY_WITH_TIMEOUT((login.flush(), login.requestsTo("GET", pdf) == 1 && login.time.timers.armedCount() > 0),
                             5000);
    // The trip is patched: the form may close, telling so.
    QVERIFY(!e->form->enviando());
    QCOMPARE(e->form->avisoEnvio(), QStringLiteral("El PDF se adjuntará cuando esté disponible"));
    QCOMPARE(login.requestsTo("PATCH", servicioTransportistaPath(42)), 1);
    e->form->cerrar();
    // The form is destroyed before the pause ends, so the second download and the upload that
    // follow are carried out by the controller.
    e.reset();
    login.time.advance(2s);
    QTRY_COMPARE_WITH_TIMEOUT((login.flush(), login.requestsTo("POST", servicioAdjuntoPath(42, QStringLiteral("guia_transportista")))), 1, 5000);
    QTRY_VERIFY_WITH_TIMEOUT(!login.guias->guiaPendienteDelViaje(42), 5000);
    QCOMPARE(multipartParts(login.service.requestsTo("POST", servicioAdjuntoPath(42, QStringLiteral("guia_transportista"))).first()),
             QStringList{"file=guia_transportista_V001-00000042.pdf (application/pdf)"});
    QCOMPARE(login.requestsTo("POST", kFacturacionGuiasTransportista), 1);
}

void TstGuiaTransportistaForm::segundaPulsacionNoEnviaOtra()
{
    Login login;
    login.service.on("GET", kFacturacionGuias, FakeResponse::json(200, guiasDelDiaGrt({})));
    // The creation's answer is held back, which keeps the first send in flight while the second
    // press arrives.
    login.service.on("POST", kFacturacionGuiasTransportista, FakeResponse::json(200, kCreada).heldBack());
    login.service.on("PATCH", servicioTransportistaPath(42), FakeResponse::json(200, "{}"));
    login.service.on("GET", guiaDescargaPath(42, QStringLiteral("pdf")), FakeResponse::text(200, kPdf));
    login.service.on("POST", servicioAdjuntoPath(42, QStringLiteral("guia_transportista")), FakeResponse::json(201, "{}"));
    Emisor e(login);
    QSignalSpy avisosShell(e.form.get(), &Estado::cambioCargaOEnvio);
    // Attached before the send so that the signal cannot be missed. The check on heldCount below
    // covers a request that has already been held by the time the wait would start.
    QSignalSpy held(&login.service, &FakeService::requestHeld);
    startDetached(e.form->crear(), QStringLiteral("test"));
    // Busy before the first answer, for the shell's action, "Cancelar" and closing.
    QVERIFY(e.form->enviando());
    QVERIFY(!avisosShell.isEmpty());
    QVERIFY(login.service.heldCount() == 1 || held.wait(5000));
    // The second press has to come to its end while the first is still held: it returns without
    // sending and does not wait for the first one's result.
    QVERIFY(e.pulsar());
    QCOMPARE(e.requests("POST", kFacturacionGuiasTransportista), 1);
    login.service.releaseHeld();
    QTRY_COMPARE_WITH_TIMEOUT((login.flush(), e.terminadas), 1, 5000);
    QCOMPARE(e.requests("POST", kFacturacionGuiasTransportista), 1);
}

void TstGuiaTransportistaForm::correccion_data()
{
    QTest::addColumn<QList<FakeResponse>>("put");
    QTest::addColumn<QList<FakeResponse>>("lectura");
    QTest::addColumn<int>("terminadas");
    QTest::addColumn<bool>("bloqueada");
    QTest::addColumn<QString>("aviso");

    QTest::newRow("corregida")
        << QList<FakeResponse>{FakeResponse::json(200, "{\"ok\":true,\"data\":{\"id\":31}}")}
        << QList<FakeResponse>{FakeResponse::json(200, "{}")} << 1 << false
        << "success: Guía V001-00000031 corregida y reenviada a SUNAT";
    // The reply never comes, so the send limit ends the wait and the guide is read again. Its
    // state is then known, so the form stays open for another try, but it does not count as
    // finished.
    QTest::newRow("sin respuesta, la guía se relee")
        << QList<FakeResponse>{FakeResponse::never()}
        << QList<FakeResponse>{FakeResponse::json(200, "{\"ok\":true,\"data\":{\"id\":31,\"sunat_status\":\"RECHAZADO\"}}")}
        << 0 << false
        << "error: No llegó la respuesta de la corrección. Estado actual de la guía: RECHAZADO. Revísala antes de reenviarla.";
    // Neither the answer nor the later read says what became of the correction. The form is
    // blocked, since sending it again could submit the same correction twice.
    QTest::newRow("sin respuesta ni lectura")
        << QList<FakeResponse>{FakeResponse::drop()} << QList<FakeResponse>{FakeResponse::json(503, "{}")} << 0 << true
        << "error: No se pudo confirmar si la corrección se envió. Búscala en Guías antes de reenviarla.";
}

void TstGuiaTransportistaForm::correccion()
{
    QFETCH(QList<FakeResponse>, put);
    QFETCH(QList<FakeResponse>, lectura);
    QFETCH(int, terminadas);
    QFETCH(bool, bloqueada);
    QFETCH(QString, aviso);
    Login login;
    // A short limit keeps the row whose reply never comes from holding up the test.
    login.limiteEmision(1500ms);
    login.service.on("PUT", guiaPath(31), put);
    login.service.on("GET", guiaPath(31), lectura);
    login.service.on("GET", kFacturacionGuias, FakeResponse::json(200, guiasDelDiaGrt({})));
    GuiaCorreccionEntrada correccion;
    correccion.guiaId = 31;
    // The number has blanks around it and the success notice shows it without them. The record
    // also spells its parties and addresses in nested blocks, unlike the flat keys of the trip.
    correccion.inicial = obj(
        "{\"id\":31,\"tipo\":\"31\",\"serie\":\"V001\",\"numero_completo\":\" V001-00000031 \",\"remitente\":"
        "{\"num_doc\":\"20100070970\",\"razon_social\":\"Minera SAC\"},\"destinatario_detalle\":{\"num_doc\":"
        "\"20512345678\",\"razon_social\":\"Cliente SAC\"},\"doc_relacionado\":{\"tipo_codigo\":\"01\",\"numero\":"
        "\"F001-1\"},\"direcciones\":{\"partida\":{\"ubigeo\":\"150131\",\"direccion\":\"Av. Uno\"},\"llegada\":"
        "{\"ubigeo\":\"040101\",\"direccion\":\"Calle Dos\"}},\"peso_total\":30,\"fecha_traslado\":\"2026-03-06\"}");
    // The trip's id is in the data on purpose: the checks below show that a correction leaves the
    // trip alone even when it knows which one it is.
    Emisor e(login, viajeSinGrr(), correccion);
    QVERIFY(e.pulsar());
    QCOMPARE(e.avisos.last(), aviso);
    QCOMPARE(e.terminadas, terminadas);
    QCOMPARE(e.form->envioBloqueado(), bloqueada);
    QCOMPARE(e.requests("PUT", guiaPath(31)), 1);
    // A correction never creates, patches the trip or fetches a PDF.
    QCOMPARE(e.requests("POST", kFacturacionGuiasTransportista), 0);
    QCOMPARE(e.requests("PATCH", servicioTransportistaPath(42)), 0);
    QCOMPARE(e.requests("GET", guiaDescargaPath(31, QStringLiteral("pdf"))), 0);
}

// The patches column serves twice, as the number of trip updates and as the number of times the
// form finishes, because this flow ends exactly when the trip is updated.
void TstGuiaTransportistaForm::sustitucion_data()
{
    QTest::addColumn<QJsonObject>("datos");
    QTest::addColumn<GrtPreparar>("preparar");
    QTest::addColumn<QString>("paso");
    QTest::addColumn<QString>("aviso");
    QTest::addColumn<int>("patches");

    QJsonObject completa = obj(kCompleta);
    completa.insert(QStringLiteral("id_servicio"), QStringLiteral("42"));
    QJsonObject sinViaje = completa;
    sinViaje.remove(QStringLiteral("id_servicio"));
    const GrtPreparar nada = [](Estado &) {};
    QTest::newRow("la grr sustenta el traslado")
        << completa << nada << QString() << "success: Etapa transportista cerrada: la GRR sustenta el traslado (sin GRT)."
        << 1;
    QJsonObject sinPlaca = completa;
    sinPlaca.remove(QStringLiteral("placa_principal"));
    QTest::newRow("la grr ya no cumple") << sinPlaca << GrtPreparar([](Estado &f) {
        // The case kept from the opening, over data that no longer name the vehicle.
        f.evaluacion = GrtCasoEvaluacion(GrtCasoFlujo::grrSustituta, {}, {});
        // The logistics opened with the trip's data, so they are emptied as well; otherwise the
        // form could still supply a vehicle that the data no longer name.
        f.logistica.clear();
        f.logisticaHidratada = false;
    }) << "La GRR no cumple los requisitos para sustituir la GRT."
                                         << "warning: La GRR no cumple los requisitos SUNAT para sustituir la GRT." << 0;
    // The step itself passes, since the data support the substitution. The press then fails
    // because there is no trip to close, and nothing is sent.
    QTest::newRow("sin viaje") << sinViaje << nada << QString() << "error: No se encontró el servicio vinculado." << 0;
}

void TstGuiaTransportistaForm::sustitucion()
{
    QFETCH(QJsonObject, datos);
    QFETCH(GrtPreparar, preparar);
    QFETCH(QString, paso);
    QFETCH(QString, aviso);
    QFETCH(int, patches);
    Login login;
    login.service.on("PATCH", servicioTransportistaPath(42), FakeResponse::json(200, "{\"ok\":true}"));
    login.service.on("GET", kServicios, FakeResponse::json(200, "[]"));
    // A substitute form loads nothing, so Emisor neither waits for it nor fills in its steps; the
    // row's change works on the form just as it opened.
    Emisor e(login, datos);
    preparar(*e.form);
    QVERIFY(e.form->modoGrrSustituta());
    QCOMPARE(e.form->validateWizardStep(1).value_or(QString()), paso);
    QVERIFY(e.pulsar());
    QCOMPARE(e.avisos, QStringList{aviso});
    QCOMPARE(e.terminadas, patches);
    const QList<FakeRequest> enviados = login.service.requestsTo("PATCH", servicioTransportistaPath(42));
    QCOMPARE(enviados.size(), patches);
    // The update marks the carrier's stage as not applicable and records that the shipper's guide
    // replaced it. It carries no guide number, because none was created.
    if (patches)
        QCOMPARE(QJsonDocument::fromJson(enviados.first().body).object(),
                 (QJsonObject{{"estado_transportista", "no_aplica"}, {"modo_transportista", "sustituida_por_grr"}}));
    // Holds in every row, including the one where the shipper's guide no longer qualifies: the
    // form warns and does not fall back to issuing a carrier's guide.
    QCOMPARE(login.requestsTo("POST", kFacturacionGuiasTransportista), 0);
}

KORVAN_TEST_MAIN(TstGuiaTransportistaForm)

} // namespace tst_guia_transportista_form

#include "tst_guia_transportista_form.moc"
