#include "features/modules/comprobantes/forms/nuevo_comprobante_origen.h"
#include "features/modules/comprobantes/forms/nuevo_comprobante_sheet_state.h"

#include "features/modules/contabilidad/api/contabilidad_api.h"
#include "features/modules/contabilidad/repositories/contabilidad_repository.h"
#include "features/modules/servicios/api/servicios_api.h"
#include "features/modules/servicios/repositories/servicios_repository.h"
#include "fiscal_fixtures.h"
#include "listado_fixture.h"
#include "manual_timers.h"
#include "routes/servicios_routes.h"

#include <QJsonArray>
#include <QTest>
#include <QUrlQuery>

#include "test_main.h"

namespace tst_nuevo_comprobante_origen {

using namespace listado_fixture;
using namespace nuevo_comprobante_libro;

const QString kPorFechas = QStringLiteral("/api/auth/contabilidad/sire/compras/por-fechas");
const QString kBuscar = QStringLiteral("/api/auth/contabilidad/sire/compras/buscar");

QJsonObject json(const QByteArray &texto)
{
    return QJsonDocument::fromJson(texto).object();
}

// The first step's flows: the register's score, order and search, the
// window, the readers of extracted data, the captured voucher and a stored
// voucher applied to the sheet.
class TstNuevoComprobanteOrigen : public QObject
{
    Q_OBJECT

    struct Hoja
    {
        ManualTime time;
        Fixture f;
        std::unique_ptr<ContabilidadRepository> conta;
        std::unique_ptr<ServiciosRepository> servicios;
        std::unique_ptr<NuevoComprobanteSheetState> s;
        QStringList avisos;

        explicit Hoja(NuevoComprobanteEntrada e, qint64 maxBytes = kMaxBytesAdjuntoComprobante)
        {
            time.clock.set(QDateTime(QDate(2025, 3, 12), QTime(9, 0), Qt::UTC));
            conta = std::make_unique<ContabilidadRepository>(f.api<ContabilidadApi>());
            servicios = std::make_unique<ServiciosRepository>(f.api<ServiciosApi>());
            NuevoComprobanteDependencias d;
            d.api = f.comprobantesApi.get();
            d.gastos = &f.fuente;
            d.contabilidad = conta.get();
            d.servicios = servicios.get();
            d.reloj = &time.clock;
            d.maxBytesAdjunto = maxBytes;
            s = std::make_unique<NuevoComprobanteSheetState>(d, std::move(e));
            s->origen().avisar = [this](NuevoComprobanteOrigen::Tono, const QString &t) { avisos << t; };
        }
        NuevoComprobanteOrigen &o() { return s->origen(); }
    };

    static NuevoComprobanteEntrada nuevo(const QByteArray &gasto = R"({"id_gasto":1,"fecha_gasto":"2025-03-10","moneda":"PEN"})")
    {
        NuevoComprobanteEntrada e;
        e.gastosIniciales = fiscal_fixtures::gastos("[" + gasto + "]");
        return e;
    }

    static ContextoScore contexto()
    {
        ContextoScore c;
        c.monedaSheet = QStringLiteral("PEN");
        c.monedaGasto = QStringLiteral("PEN");
        c.pagado = Decimal::fromInteger(100);
        c.fechaGasto = QDate(2025, 3, 10);
        c.hoy = QDate(2025, 3, 12);
        return c;
    }

private slots:
    void score_data()
    {
        QTest::addColumn<QByteArray>("fila");
        QTest::addColumn<QString>("ruc");
        QTest::addColumn<double>("esperado");
        QTest::newRow("same everything") << QByteArray(R"({"moneda":"PEN","total":"100","fecha_emision":"2025-03-10","ruc_proveedor":"20123456789"})")
                                         << "20123456789" << 104.0;
        QTest::newRow("5 % above, 10 days") << QByteArray(R"({"moneda":"PEN","total":105,"fecha_emision":"2025-02-28"})") << "" << 69.9;
        QTest::newRow("3 % above, other currency, no date points")
            << QByteArray(R"({"moneda":"USD","total":103,"fecha_emision":"2025-01-01"})") << "" << 52.74;
        QTest::newRow("15 days") << QByteArray(R"({"moneda":"USD","fecha_emision":"2025-02-23"})") << "" << 6.0;
        QTest::newRow("16 days") << QByteArray(R"({"moneda":"USD","fecha_emision":"2025-02-22"})") << "" << 0.0;
        QTest::newRow("no date counts as today (2 days)") << QByteArray(R"({"moneda":"USD"})") << "" << 18.0;
    }
    void score()
    {
        QFETCH(QByteArray, fila);
        QFETCH(QString, ruc);
        QFETCH(double, esperado);
        ContextoScore c = contexto();
        c.ruc = ruc;
        QCOMPARE(scoreCompra(json(fila), c), esperado);
    }

    void pesoYDocumentoSumanHastaElMaximo()
    {
        ContextoScore c = contexto();
        c.ruc = QStringLiteral("20123456789");
        c.pesos.insert(QStringLiteral("20123456789"), 1.5);
        c.serie = QStringLiteral(" f001 ");
        c.numero = QStringLiteral("77");
        const QJsonObject f = json(R"({"moneda":"PEN","total":100,"fecha_emision":"2025-03-10","ruc_proveedor":"20123456789","serie":"F001","numero":"77"})");
        QCOMPARE(scoreCompra(f, c), 148.0);
    }

    void ordenJustificadasAlFinalYEmpatesPorId()
    {
        const QList<QJsonObject> filas{json(R"({"id_row":9,"moneda":"PEN","total":100,"fecha_emision":"2025-03-10","ya_fue_rendido":"T"})"),
                                       json(R"({"id_row":5,"moneda":"USD"})"), json(R"({"id_row":3,"moneda":"USD"})"),
                                       json(R"({"id_row":4,"moneda":"PEN","total":100,"fecha_emision":"2025-03-10"})")};
        QStringList ids;
        for (const QJsonObject &f : ordenarComprasPorMatch(filas, contexto()))
            ids << texto(f, "id_row") + "=" + QString::number(scoreDe(f));
        QCOMPARE(ids, (QStringList{"4=90", "3=18", "5=18", "9=90"}));
    }

    void yaRendido_data()
    {
        QTest::addColumn<QByteArray>("fila");
        QTest::addColumn<bool>("rendido");
        QTest::newRow("T") << QByteArray(R"({"ya_fue_rendido":"T"})") << true;
        QTest::newRow("0") << QByteArray(R"({"ya_fue_rendido":0})") << false;
        QTest::newRow("camel 2") << QByteArray(R"({"yaFueRendido":2})") << true;
        QTest::newRow("text yes") << QByteArray(R"({"ya_fue_rendido":"yes"})") << false;
        QTest::newRow("missing") << QByteArray("{}") << false;
    }
    void yaRendido()
    {
        QFETCH(QByteArray, fila);
        QFETCH(bool, rendido);
        QCOMPARE(yaFueRendido(json(fila)), rendido);
    }

    void mismaFilaYSeleccionArriba()
    {
        QVERIFY(esMismaCompra(json(R"({"id_row":7,"serie":"F1"})"), json(R"({"id_row":"7","serie":"F2"})")));
        QVERIFY(esMismaCompra(json(R"({"serie":"F1","numero":"8"})"), json(R"({"id_row":7,"serie":"F1","numero":"8"})")));
        QVERIFY(!esMismaCompra(json(R"({"serie":"F1","numero":"8"})"), json(R"({"serie":"F1","numero":"9"})")));
        const QList<QJsonObject> otras{json(R"({"id_row":2})")};
        const QList<QJsonObject> con = insertarSeleccionadaSiFalta(otras, json(R"({"id_row":1,"moneda":"PEN"})"), contexto());
        QCOMPARE(con.size(), 2);
        QCOMPARE(texto(con.first(), "id_row"), QStringLiteral("1"));
        QCOMPARE(scoreDe(con.first()), 36.0);
        QCOMPARE(insertarSeleccionadaSiFalta(otras, json(R"({"id_row":1,"ya_fue_rendido":true})"), contexto()).size(), 1);
    }

    void numeroDeBusqueda_data()
    {
        QTest::addColumn<QString>("texto");
        QTest::addColumn<QString>("numero");
        QTest::newRow("digits") << "118" << "118";
        QTest::newRow("series-number") << "F001-118" << "118";
        QTest::newRow("blanks") << "E001 - 00045" << "00045";
        QTest::newRow("one digit after dash") << "F001-8" << "";
        QTest::newRow("name") << "ACME SAC" << "";
        QTest::newRow("one char") << "1" << "";
        QTest::newRow("trailing dash") << "F001-" << "";
    }
    void numeroDeBusqueda()
    {
        QFETCH(QString, texto);
        QFETCH(QString, numero);
        QCOMPARE(numeroDesdeBusqueda(texto).value_or(QString()), numero);
    }

    void prefijoDeNumero()
    {
        const QList<QJsonObject> filas{json(R"({"numero":"118"})"), json(R"({"numero":"0001180"})"), json(R"({"numero":"1018"})")};
        QCOMPARE(filtrarPrefijoNumero(filas, "118").size(), 2);
        QCOMPARE(filtrarPrefijoNumero(filas, "ACME").size(), 3);
        QCOMPARE(normalizarNumero(" 000 "), QStringLiteral("0"));
    }

    void lectorDeFechas_data()
    {
        QTest::addColumn<QString>("texto");
        QTest::addColumn<QDateTime>("esperada");
        const QDateTime ahora(QDate(2025, 3, 12), QTime(9, 30));
        QTest::newRow("day first") << "07/03/2025" << QDateTime(QDate(2025, 3, 7), QTime(0, 0));
        QTest::newRow("timestamp") << "2025-03-07T10:00:00" << QDateTime(QDate(2025, 3, 7), QTime(0, 0));
        QTest::newRow("dashes day first") << "7-3-25" << ahora;
        QTest::newRow("no such day") << "31/02/2025" << ahora;
        QTest::newRow("blank") << "  " << ahora;
    }
    void lectorDeFechas()
    {
        QFETCH(QString, texto);
        QFETCH(QDateTime, esperada);
        QCOMPARE(parseFecha(QJsonValue(texto), QDateTime(QDate(2025, 3, 12), QTime(9, 30))), esperada);
    }

    void tipos_data()
    {
        QTest::addColumn<QString>("entrada");
        QTest::addColumn<QString>("porCodigo");
        QTest::addColumn<QString>("porTexto");
        QTest::newRow("03") << "03" << "boleta" << "factura";
        QTest::newRow("14") << "14" << "factura" << "factura";
        QTest::newRow("07") << " 07 " << "nota de crédito" << "factura";
        QTest::newRow("credit note text") << "NOTA DE CREDITO" << "factura" << "nota de crédito";
        QTest::newRow("liquidación") << "liquidación" << "factura" << "factura";
        QTest::newRow("fee receipt") << "Recibo por Honorarios" << "factura" << "recibo por honorarios";
    }
    void tipos()
    {
        QFETCH(QString, entrada);
        QFETCH(QString, porCodigo);
        QFETCH(QString, porTexto);
        QCOMPARE(tipoDesdeCodigo(entrada), porCodigo);
        QCOMPARE(tipoDesdeTextoExtraido(entrada), porTexto);
    }

    void nombreDeCaptura()
    {
        QCOMPARE(nombreArchivoCapturaParaExtraer("%PDF-1.4"), QStringLiteral("captura_comprobante.pdf"));
        QCOMPARE(nombreArchivoCapturaParaExtraer("<?XML version"), QStringLiteral("captura_comprobante.xml"));
        QCOMPARE(nombreArchivoCapturaParaExtraer("\xff\xd8\xff"), QStringLiteral("captura_comprobante.jpg"));
    }

    void ventanaSinServicio()
    {
        Hoja h(nuevo());
        runTask(h.o().asegurarVentanaSugerida());
        QCOMPARE(h.o().desde().value_or(""), QStringLiteral("2025-02-23"));
        QCOMPARE(h.o().hasta().value_or(""), QStringLiteral("2025-03-25"));
        QVERIFY(!h.o().cargandoVentana());
    }

    void ventanaDelServicioConUnSoloExtremo()
    {
        Hoja h(nuevo(R"({"id_gasto":1,"fecha_gasto":"2025-03-10","id_servicio":4})"));
        h.f.service.on("GET", "/api/auth/servicios/4/ventana",
                       FakeResponse::json(200, R"({"fecha_desde":"2025-03-01","fecha_hasta":""})"));
        runTask(h.o().asegurarVentanaSugerida());
        QCOMPARE(h.o().desde().value_or(""), QStringLiteral("2025-02-23"));
        QCOMPARE(h.o().hasta().value_or(""), QStringLiteral("2025-03-25"));
    }

    void fechasDentroDeLimites()
    {
        Hoja h(nuevo());
        h.o().setDesde(QDate(2019, 5, 1));
        QCOMPARE(h.o().desdeMostrada(), QDate(2020, 1, 1));
        h.o().setHasta(QDate(2019, 12, 1));
        QCOMPARE(h.o().desdeMostrada(), QDate(2020, 1, 1));
        QCOMPARE(h.o().hastaMostrada(), QDate(2020, 1, 1));
        h.o().setHasta(QDate(2030, 1, 1));
        QCOMPARE(h.o().hastaMostrada(), QDate(2026, 3, 12));
        h.o().setDesde(QDate(2026, 3, 12));
        QCOMPARE(h.o().hastaMostrada(), QDate(2026, 3, 12));
    }

    void lecturaDelLibroElegidaSolaYCortada()
    {
        Hoja h(nuevo(R"({"id_gasto":1,"fecha_gasto":"2025-03-10","moneda":"PEN","monto_aplicado_en_pago":100,"pagado":100})"));
        h.s->setListasCargadas(h.s->entrada().gastosIniciales, {}, {});
        const QByteArray filas = repetir(500, [](int i) {
            if (i == 1)
                return QByteArray(R"({"id_row":1,"serie":"F001","numero":"1","moneda":"PEN","total":100,"fecha_emision":"2025-03-10","ya_fue_rendido":true})");
            if (i == 2)
                return QByteArray(R"({"id_row":2,"serie":"F001","numero":"2","moneda":"PEN","total":100,"fecha_emision":"2025-03-09","ruc_proveedor":"20123456789","razon_social_proveedor":"acme  sac","tipo":"01"})");
            return "{\"id_row\":" + QByteArray::number(i) + R"(,"moneda":"USD","total":1})";
        });
        h.f.service.on("GET", kPorFechas, FakeResponse::json(200, listOf(filas)));
        runTask(h.o().cargarVentanaYCompras());
        QCOMPARE(h.f.requestsTo("GET", kPorFechas), 1);
        const FakeRequest r = h.f.service.requestsTo("GET", kPorFechas).first();
        QCOMPARE(QUrlQuery(r.query).queryItemValue("fecha_desde"), QStringLiteral("2025-02-23"));
        // Only the rows in the expense's currency; the justified row 90 is passed over.
        QCOMPARE(h.o().comprasLibroVentana().size(), 2);
        QVERIFY(h.s->compraLibroSel());
        QCOMPARE(texto(*h.s->compraLibroSel(), "id_row"), QStringLiteral("2"));
        QVERIFY(h.s->compraLibroSel()->contains("__match_score"));
        QCOMPARE(h.s->razonSocial(), QStringLiteral("ACME SAC"));
        QCOMPARE(h.s->totalTexto(), QStringLiteral("100.00"));
        QVERIFY(h.o().libroConsultado());
        QCOMPARE(h.o().notaCorte(), QStringLiteral("primeros 500"));
        QVERIFY(h.o().contadorResultados().endsWith(QStringLiteral("· primeros 500")));
    }

    void bajoElUmbralNoSeElige()
    {
        Hoja h(nuevo());
        h.f.service.on("GET", kPorFechas, FakeResponse::json(200, listOf(QByteArray(R"({"id_row":3,"moneda":"PEN","fecha_emision":"2025-03-10"})"))));
        runTask(h.o().cargarVentanaYCompras());
        QCOMPARE(h.o().comprasLibroSugeridas().size(), 1);
        QVERIFY(!h.s->compraLibroSel());
        QVERIFY(h.o().contadorResultados().startsWith("1 resultado(s)"));
    }

    void lecturaFallidaDiceError()
    {
        Hoja h(nuevo());
        h.f.service.on("GET", kPorFechas, FakeResponse::json(503, R"({"detail":"SIRE no responde"})"));
        runTask(h.o().cargarVentanaYCompras());
        QCOMPARE(h.avisos.size(), 1);
        QVERIFY2(h.avisos.first().startsWith("Error: ") && h.avisos.first().contains("SIRE no responde"), qPrintable(h.avisos.first()));
        QVERIFY(!h.avisos.first().contains("Exception"));
        QVERIFY(!h.o().cargandoLibro());
        QVERIFY(h.o().mostrarAvisoSinFilas());
    }

    void busquedaConPausaDescartaLoViejo()
    {
        Hoja h(nuevo());
        h.o().setDesde(QDate(2025, 3, 1));
        h.f.service.on("GET", kBuscar, [](const FakeRequest &r) {
            const QString q = QUrlQuery(r.query).queryItemValue("q");
            FakeResponse a = FakeResponse::json(200, listOf("{\"id_row\":1,\"serie\":\"" + q.toUtf8() + "\",\"numero\":\"5\",\"fecha_emision\":\"2025-03-05\"}"));
            // The first answer is slow: it arrives after the next keystroke.
            a.delayMs = q == QLatin1String("AC") ? 150 : 0;
            return a;
        });
        h.o().setBusqueda("AC");
        h.time.advance(std::chrono::milliseconds(419));
        QCOMPARE(h.f.requestsTo("GET", kBuscar), 0);
        h.time.advance(std::chrono::milliseconds(1));
        QTRY_COMPARE(h.f.requestsTo("GET", kBuscar), 1);
        // The text changes before the answer is read: it is dropped.
        h.o().setBusqueda("ACM");
        QTest::qWait(300);
        QVERIFY(h.o().resultadosBusqueda().isEmpty());
        h.time.advance(kPausaBusqueda);
        QTRY_VERIFY(!h.o().resultadosBusqueda().isEmpty());
        QCOMPARE(texto(h.o().resultadosBusqueda().first(), "serie"), QStringLiteral("ACM"));
        const QUrlQuery q(h.f.service.requestsTo("GET", kBuscar).last().query);
        QCOMPARE(q.queryItemValue("moneda"), QStringLiteral("PEN"));
        QCOMPARE(q.queryItemValue("fecha_desde"), QStringLiteral("2025-03-01"));
        QCOMPARE(q.queryItemValue("limit"), QStringLiteral("250"));

        // A voucher number searches the whole register.
        h.o().setBusqueda("F001-118");
        h.time.advance(kPausaBusqueda);
        QTRY_COMPARE(h.f.requestsTo("GET", kBuscar), 3);
        QVERIFY(!QUrlQuery(h.f.service.requestsTo("GET", kBuscar).last().query).hasQueryItem("fecha_desde"));
        // One character lists nothing and asks for two.
        h.o().setBusqueda("A");
        QVERIFY(h.o().comprasLibroFiltradas().isEmpty());
        QCOMPARE(h.o().contadorResultados(), QStringLiteral("…"));
        QVERIFY(h.o().mensajeResultados().startsWith("Escribí al menos 2 caracteres"));
    }

    void itemsExtraidos_data()
    {
        QTest::addColumn<QByteArray>("items");
        QTest::addColumn<QString>("total");
        QTest::addColumn<bool>("aplicados");
        QTest::newRow("50 against 100") << QByteArray(R"([{"descripcion":"A","importe":20},{"descripcion":"B","importe":30}])") << "100" << false;
        QTest::newRow("3.90 against 3.00") << QByteArray(R"([{"descripcion":"A","importe":1.9},{"descripcion":"B","importe":2}])") << "3.00" << true;
        QTest::newRow("no known total") << QByteArray(R"([{"descripcion":"A","importe":20},{"descripcion":"B","importe":30}])") << "" << true;
        QTest::newRow("no description") << QByteArray(R"([{"importe":20}])") << "" << false;
    }
    void itemsExtraidos()
    {
        QFETCH(QByteArray, items);
        QFETCH(QString, total);
        QFETCH(bool, aplicados);
        Hoja h(nuevo());
        const QJsonObject r{{"items", QJsonDocument::fromJson(items).array()}};
        QCOMPARE(h.o().aplicarItemsExtraidosSiUsables(r, parseMonto(total)), aplicados);
        QCOMPARE(h.s->detalleDesdeDocumento(), aplicados);
        QCOMPARE(h.s->detalle().size(), aplicados ? 2 : 1);
    }

    void datosExtraidosReemplazanLoQueDebe()
    {
        Hoja h(nuevo());
        h.s->setRuc("20111111111");
        h.s->setRazonSocial("TECLEADA");
        h.s->setTotalTexto("12.00");
        h.o().aplicarDatosExtraidos(QJsonObject{});
        QVERIFY(h.s->ruc().isEmpty());
        QCOMPARE(h.s->razonSocial(), QStringLiteral("TECLEADA"));
        QCOMPARE(h.s->totalTexto(), QStringLiteral("12.00"));
        QCOMPARE(h.s->tipo(), QStringLiteral("factura"));
        h.o().aplicarDatosExtraidos(json(R"({"tipo":"boleta","serie":" B001 ","fecha":"07/03/2025","moneda":"usd","monto":"45.5","descripcion":"Peaje"})"));
        QCOMPARE(h.s->serie(), QStringLiteral("B001"));
        QCOMPARE(h.s->fechaEmision(), QDate(2025, 3, 7));
        QCOMPARE(h.s->moneda(), QStringLiteral("USD"));
        QCOMPARE(h.s->totalTexto(), QStringLiteral("45.50"));
        QCOMPARE(h.s->detalle().first().descripcion, QStringLiteral("Peaje"));
    }

    void extraccionFallidaEnCastellano()
    {
        Hoja h(nuevo());
        h.f.service.on("POST", kComprobantesExtraer, FakeResponse::json(500, R"({"detail":"No se reconoce el documento"})"));
        runTask(h.o().extraerYAdjuntarArchivo("%PDF-1.4 x", "f.pdf"));
        QCOMPARE(h.avisos.size(), 1);
        QVERIFY2(h.avisos.first().startsWith("No pude extraer datos del archivo. "), qPrintable(h.avisos.first()));
        QVERIFY(h.avisos.first().contains("No se reconoce el documento"));
        QVERIFY(!h.avisos.first().contains("Exception"));
        QVERIFY(!h.o().extrayendo());

        h.avisos.clear();
        h.f.service.on("POST", kComprobantesExtraer, FakeResponse::json(200, R"({"data":{}})"));
        runTask(h.o().extraerYAdjuntarArchivo("%PDF-1.4 x", "f.pdf"));
        QCOMPARE(h.avisos, QStringList{"No pude extraer datos del archivo."});
    }

    void archivoSobreElTecho()
    {
        Hoja h(nuevo(), 1024);
        runTask(h.o().extraerYAdjuntarArchivo(QByteArray(1025, 'x'), "f.pdf"));
        QCOMPARE(h.avisos, QStringList{"El archivo supera el tamaño máximo de 1 KB."});
        QCOMPARE(h.f.requestsTo("POST", kComprobantesExtraer), 0);
    }

    void razonSocialDelLibro()
    {
        Hoja h(nuevo());
        h.s->setSerie("F002");
        h.s->setNumero("9");
        h.f.service.on("GET", kBuscar, FakeResponse::json(200, listOf(QByteArray(
            R"({"ruc_proveedor":"20123456789","serie":"F001","numero":"1","fecha_emision":"2025-03-09","razon_social_proveedor":"la   ultima"},
               {"ruc_proveedor":"20123456789","serie":"F002","numero":"9","fecha_emision":"2025-01-01","razon_social_proveedor":"la  del documento"},
               {"ruc_proveedor":"20999999999","serie":"F002","numero":"9","razon_social_proveedor":"otra"})"))));
        QCOMPARE(runTask(h.o().razonSocialDesdeLibro("20123456789")).value_or(""), QStringLiteral("LA DEL DOCUMENTO"));
        h.s->setNumero("");
        h.s->setSerie("");
        QCOMPARE(runTask(h.o().razonSocialDesdeLibro("20123456789")).value_or(""), QStringLiteral("LA ULTIMA"));
        QVERIFY(!runTask(h.o().razonSocialDesdeLibro("2012345")));
    }

    void capturaSeAdjuntaYSeQuita()
    {
        Hoja h(nuevo());
        h.f.service.on("GET", kCapturas, [](const FakeRequest &r) {
            const QUrlQuery q(r.query);
            if (q.queryItemValue("id_sire_row") == "2")
                return FakeResponse::json(200, listOf(QByteArray(R"({"id_captura":31,"id_archivo":9,"id_sire_row":2,"serie":"F001","numero":"2"})")));
            return FakeResponse::json(200, listOf(QByteArray()));
        });
        h.f.service.on("GET", "/api/auth/servicios/comprobantes-captura/31/archivo", FakeResponse::json(404, "{}"));
        h.f.service.on("GET", kArchivo9Descarga, FakeResponse{200, "%PDF-1.4 captura", {{"Content-Type", "application/pdf"}}});
        h.f.service.on("POST", kComprobantesExtraer, FakeResponse::json(200, R"({"data":{"items":[{"descripcion":"Diesel","importe":100}]}})"));

        h.o().aplicarCompraDelLibro(json(R"({"id_row":2,"serie":"F001","numero":"2","total":100,"tipo":"01"})"));
        QTRY_COMPARE(h.s->idArchivoAdjunto().value_or(0), qint64(9));
        QCOMPARE(h.s->nombreArchivo().value_or(""), QStringLiteral("Comprobante adjunto"));
        QCOMPARE(h.s->idCapturaAdjunta().value_or(0), qint64(31));
        QTRY_VERIFY(h.s->detalleDesdeDocumento());
        QCOMPARE(h.s->detalle().first().descripcion, QStringLiteral("Diesel"));
        const QString extraido = QString::fromUtf8(h.f.service.requestsTo("POST", kComprobantesExtraer).first().body);
        QVERIFY(extraido.contains("captura_comprobante.pdf"));

        // A row without a capture drops the captured attachment.
        h.o().aplicarCompraDelLibro(json(R"({"id_row":3,"serie":"F001","numero":"3","total":50,"tipo":"01"})"));
        QTRY_VERIFY(!h.s->idArchivoAdjunto());
        QVERIFY(!h.s->nombreArchivo());
        QVERIFY(!h.s->detalleDesdeDocumento());
        // By document when the row has no id.
        const QUrlQuery ultima(h.f.service.requestsTo("GET", kCapturas).last().query);
        QCOMPARE(ultima.queryItemValue("serie"), QStringLiteral("F001"));
    }

    void adjuntoPropioNoSeToca()
    {
        Hoja h(nuevo());
        h.s->setAdjunto(55, QStringLiteral("mio.pdf"));
        h.o().aplicarCompraDelLibro(json(R"({"id_row":2,"serie":"F001","numero":"2","total":100})"));
        QTest::qWait(50);
        QCOMPARE(h.f.requestsTo("GET", kCapturas), 0);
        QCOMPARE(h.s->nombreArchivo().value_or(""), QStringLiteral("mio.pdf"));
        // A justified row is refused.
        h.o().aplicarCompraDelLibro(json(R"({"id_row":4,"serie":"F9","numero":"4","ya_fue_rendido":1})"));
        QCOMPARE(texto(*h.s->compraLibroSel(), "id_row"), QStringLiteral("2"));
    }

    void borradorAplicado_data()
    {
        QTest::addColumn<QByteArray>("fila");
        QTest::addColumn<QString>("tipo");
        QTest::addColumn<int>("modo");
        QTest::addColumn<QString>("total");
        QTest::addColumn<bool>("retencion");
        QTest::newRow("Boleta goes to scan")
            << QByteArray(R"({"tipo":"Boleta ","modo_registro":"libro","total":"50","aplica_retencion":"TRUE "})") << "boleta"
            << int(NuevoComprobanteModo::escanear) << "50.00" << true;
        QTest::newRow("recibo is no type") << QByteArray(R"({"tipo":"recibo","modo_registro":"subir","total":"50","aplica_retencion":1})")
                                           << "factura" << int(NuevoComprobanteModo::subir) << "50.00" << true;
        QTest::newRow("declared one cent above") << QByteArray(R"({"total":"50","total_fiscal_sire":"50.01","aplica_retencion":0})")
                                                 << "factura" << int(NuevoComprobanteModo::libro) << "50.00" << false;
        QTest::newRow("declared fifty cents above") << QByteArray(R"({"total":"50","total_fiscal_sire":"50.50"})")
                                                    << "factura" << int(NuevoComprobanteModo::libro) << "50.50" << false;
    }
    void borradorAplicado()
    {
        QFETCH(QByteArray, fila);
        QFETCH(QString, tipo);
        QFETCH(int, modo);
        QFETCH(QString, total);
        QFETCH(bool, retencion);
        NuevoComprobanteEntrada e = nuevo();
        e.comprobanteBorradorId = 12;
        QJsonObject c = json(fila);
        c.insert("id_comprobante", 12);
        e.comprobanteInicial = c;
        Hoja h(e);
        QCOMPARE(h.s->tipo(), tipo);
        QCOMPARE(int(h.s->modo()), modo);
        QCOMPARE(h.s->totalTexto(), total);
        QCOMPARE(h.s->aplicaRetencionRh(), retencion);
    }

    void pagoDelSnapshotYAdjunto()
    {
        NuevoComprobanteEntrada e;
        e.gastosIniciales = fiscal_fixtures::gastos(R"([{"id_gasto":7},{"id_gasto":9}])");
        e.comprobanteBorradorId = 12;
        e.comprobanteInicial = json(R"({"id_comprobante":12,"total":"100","ids_gasto":[7,9],"id_archivo":55,
            "gastos_rendicion_snapshot":[5,{"id_pago":"14","monto_aplicado":80},{"idPago":15.7,"monto_aplicado":"100.01"}]})");
        Hoja h(e);
        QVERIFY(h.s->pagoSel());
        QCOMPARE(h.s->pagoSel()->idPago, qint64(15));
        QVERIFY(h.s->pagoConstruidoDesdeComprobante());
        QCOMPARE(h.s->pagoSel()->monto.toString(2), QStringLiteral("100.00"));
        QCOMPARE(h.s->pagoSel()->metaJson.value_or(QJsonObject()).value("comprobante_modo").toString(), QStringLiteral("para_todos"));
        QCOMPARE(h.s->nombreArchivo().value_or(""), QStringLiteral("comprobante_adjunto_55.pdf"));

        NuevoComprobanteEntrada conNombre = e;
        QJsonObject c = *e.comprobanteInicial;
        c.insert("meta_json", QJsonObject{{"nombre_original", "factura.pdf"}});
        conNombre.comprobanteInicial = c;
        Hoja h2(conNombre);
        QCOMPARE(h2.s->nombreArchivo().value_or(""), QStringLiteral("factura.pdf"));
    }

    void prefillPorPuntaje()
    {
        NuevoComprobanteEntrada e = nuevo(R"({"id_gasto":1,"id_pago_referencia_comprobantes":40})");
        Hoja h(e);
        const QList<QJsonObject> existentes{
            json(R"({"id_comprobante":20,"id_gasto":1,"id_pago":40,"serie":"F1","numero":"20","estado":"confirmado","detalle_lineas":[{"descripcion":"a"},{"descripcion":"b"},{"descripcion":"c"}]})"),
            json(R"({"id_comprobante":21,"id_gasto":1,"id_pago":40,"serie":"B1","numero":"21","estado":"borrador","tipo":"boleta","detalle_lineas":[{"descripcion":"del borrador","cantidad":1,"precio_unitario":"10"}]})"),
            json(R"({"id_comprobante":22,"id_gasto":1,"id_pago":40,"serie":"F1","numero":"22","estado":"borrador"})")};
        h.s->setListasCargadas(h.s->entrada().gastosIniciales, {}, existentes);
        const std::optional<QJsonObject> elegido = h.o().elegirComprobantePrefill({1});
        QVERIFY(elegido);
        QCOMPARE(texto(*elegido, "id_comprobante"), QStringLiteral("21"));
        h.o().prefillDetalleDesdeComprobanteExistente();
        QCOMPARE(h.s->detalle().first().descripcion, QStringLiteral("del borrador"));
        QCOMPARE(h.s->tipo(), QStringLiteral("boleta"));
        QVERIFY(h.s->detalleDesdeDocumento());
    }

    void pagoSugerido()
    {
        NuevoComprobanteEntrada e = nuevo(R"({"id_gasto":1,"id_pago_referencia_comprobantes":41})");
        Hoja h(e);
        Pago p40;
        p40.idPago = 40;
        Pago p41;
        p41.idPago = 41;
        h.s->setListasCargadas(h.s->entrada().gastosIniciales, {p40, p41}, {});
        h.o().autoselectPagoSugerido();
        QCOMPARE(h.s->pagoSel() ? h.s->pagoSel()->idPago : 0, qint64(41));
        h.s->setPagoSel(p40);
        h.o().autoselectPagoSugerido();
        QCOMPARE(h.s->pagoSel()->idPago, qint64(40));
    }
};

KORVAN_TEST_MAIN(TstNuevoComprobanteOrigen)

} // namespace tst_nuevo_comprobante_origen


#include "tst_nuevo_comprobante_origen.moc"
