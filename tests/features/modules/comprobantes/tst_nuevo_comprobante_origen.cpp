/*
 * Drives the first step of the voucher sheet against a fake HTTP service and a hand-moved clock.
 * Pure helpers (score, order, date and type readers, picture headers, list upsert) are called
 * directly with small JSON rows; the rest goes through Hoja, which wires a full sheet state and
 * records its notices. A test registers the canned answers, triggers an action on the origin
 * object, runs the task or waits for the event loop, then checks the sheet state, the notices and
 * the requests sent. Fixed dates around 10 and 12 March 2025 make the expected windows and scores
 * exact.
 */
#include "features/general/media/picture_header.h"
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
#include "../../general/media/media_fixtures.h"

#include <QJsonArray>
#include <QTest>
#include <QUrlQuery>

#include "test_main.h"

namespace tst_nuevo_comprobante_origen {

using namespace listado_fixture;
using namespace nuevo_comprobante_libro;

// The two register routes are kept apart because tests count requests per route: this one reads a
// date window, the next one answers a typed search.
const QString kPorFechas = QStringLiteral("/api/auth/contabilidad/sire/compras/por-fechas");
const QString kBuscar = QStringLiteral("/api/auth/contabilidad/sire/compras/buscar");

// Text that does not parse, or whose root is not an object, gives an empty object without
// complaint. A typo in a test row therefore shows up as missing fields and not as a parse error.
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
        // Member order matters: the state holds raw pointers to the clock, the fixture's objects
        // and both repositories, so it is declared after them and destroyed before them.
        ManualTime time;
        Fixture f;
        std::unique_ptr<ContabilidadRepository> conta;
        std::unique_ptr<ServiciosRepository> servicios;
        std::unique_ptr<NuevoComprobanteSheetState> s;
        QStringList avisos;

        explicit Hoja(NuevoComprobanteEntrada e, qint64 maxBytes = kMaxBytesAdjuntoComprobante)
        {
            // Set before the state is built, so whatever reads the clock during construction
            // already sees 12 March 2025, 09:00 UTC.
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
            // The constructor also applies a draft carried by the entry, which is why draft tests
            // assert right after making a Hoja.
            s = std::make_unique<NuevoComprobanteSheetState>(d, std::move(e));
            // Connected after construction, so a notice raised synchronously while the state is
            // being built would not be recorded. The tone is dropped and only the text kept. The
            // lambda captures this, so a Hoja must stay at its address.
            s->origen().avisar = [this](NuevoComprobanteOrigen::Tono, const QString &t) { avisos << t; };
        }
        NuevoComprobanteOrigen &o() { return s->origen(); }
    };

    // Takes a single expense object and adds the array brackets itself. The default one is dated
    // 10 March in PEN, two days before the test clock, and has no service and no amounts.
    static NuevoComprobanteEntrada nuevo(const QByteArray &gasto = R"({"id_gasto":1,"fecha_gasto":"2025-03-10","moneda":"PEN"})")
    {
        NuevoComprobanteEntrada e;
        e.gastosIniciales = fiscal_fixtures::gastos("[" + gasto + "]");
        return e;
    }

    // Baseline for scoring: 100 paid in PEN on 10 March, with today two days later. RUC, series,
    // number and supplier weights are left unset so each test adds just the signal it measures.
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
    // Qt Test runs this once to build the table, then calls score() for each row. QFETCH looks
    // columns up by name, so the names here and there must match.
    void score_data()
    {
        QTest::addColumn<QByteArray>("fila");
        QTest::addColumn<QString>("ruc");
        QTest::addColumn<double>("esperado");
        // The total is text here and a number in other rows; both must be read. The matching RUC
        // is worth 14: the ordering test below scores the same currency, amount and date at 90
        // without it.
        QTest::newRow("same everything") << QByteArray(R"({"moneda":"PEN","total":"100","fecha_emision":"2025-03-10","ruc_proveedor":"20123456789"})")
                                         << "20123456789" << 104.0;
        // 2025 is not a leap year, so 28 February is exactly 10 days before the expense. Currency,
        // a near amount and a near date all contribute here.
        QTest::newRow("5 % above, 10 days") << QByteArray(R"({"moneda":"PEN","total":105,"fecha_emision":"2025-02-28"})") << "" << 69.9;
        // 1 January is 68 days away and the currency differs, so 52.74 comes from the amount
        // alone: 103 is compared with 100 as a bare number, even though one is USD and the other
        // PEN.
        QTest::newRow("3 % above, other currency, no date points")
            << QByteArray(R"({"moneda":"USD","total":103,"fecha_emision":"2025-01-01"})") << "" << 52.74;
        // This pair fixes the edge of the date signal: 23 February is 15 days before 10 March and
        // still earns 6, while 22 February is 16 days before and earns nothing.
        QTest::newRow("15 days") << QByteArray(R"({"moneda":"USD","fecha_emision":"2025-02-23"})") << "" << 6.0;
        QTest::newRow("16 days") << QByteArray(R"({"moneda":"USD","fecha_emision":"2025-02-22"})") << "" << 0.0;
        // With no date the row is treated as issued on 12 March, two days from the expense, and
        // earns 18. A missing date therefore scores better than one that is known to be 15 days
        // off.
        QTest::newRow("no date counts as today (2 days)") << QByteArray(R"({"moneda":"USD"})") << "" << 18.0;
    }
    void score()
    {
        QFETCH(QByteArray, fila);
        QFETCH(QString, ruc);
        QFETCH(double, esperado);
        ContextoScore c = contexto();
        c.ruc = ruc;
        // QCOMPARE on doubles is a relative comparison, so 69.9 and 52.74 tolerate rounding, but
        // the 0.0 row has to come out as zero.
        QCOMPARE(scoreCompra(json(fila), c), esperado);
    }

    // Adds the supplier weight and the document match on top of the 104 of a full match with the
    // RUC: together they bring 44 more. The series is given as " f001 " against "F001", so it must
    // be trimmed and compared without case.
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

    // Three keys in order: justified rows last, then score from high to low, then id from low to
    // high. Row 9 scores 90 like row 4 but is already justified, so it falls below the 18s; rows 3
    // and 5 tie and are ordered by id.
    void ordenJustificadasAlFinalYEmpatesPorId()
    {
        const QList<QJsonObject> filas{json(R"({"id_row":9,"moneda":"PEN","total":100,"fecha_emision":"2025-03-10","ya_fue_rendido":"T"})"),
                                       json(R"({"id_row":5,"moneda":"USD"})"), json(R"({"id_row":3,"moneda":"USD"})"),
                                       json(R"({"id_row":4,"moneda":"PEN","total":100,"fecha_emision":"2025-03-10"})")};
        QStringList ids;
        // scoreDe reads the score that ordenarComprasPorMatch left on the row, so this also checks
        // that sorting stores it.
        for (const QJsonObject &f : ordenarComprasPorMatch(filas, contexto()))
            ids << texto(f, "id_row") + "=" + QString::number(scoreDe(f));
        QCOMPARE(ids, (QStringList{"4=90", "3=18", "5=18", "9=90"}));
    }

    // The flag arrives in several shapes and under two key spellings. "T" and a nonzero number
    // such as 2 count as justified; 0, an unknown word such as "yes" and a missing key do not.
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
        // When both rows carry an id it decides alone, and number 7 equals text "7": the differing
        // series F1 and F2 do not matter.
        QVERIFY(esMismaCompra(json(R"({"id_row":7,"serie":"F1"})"), json(R"({"id_row":"7","serie":"F2"})")));
        // With an id on one side only, series and number decide instead.
        QVERIFY(esMismaCompra(json(R"({"serie":"F1","numero":"8"})"), json(R"({"id_row":7,"serie":"F1","numero":"8"})")));
        QVERIFY(!esMismaCompra(json(R"({"serie":"F1","numero":"8"})"), json(R"({"serie":"F1","numero":"9"})")));
        const QList<QJsonObject> otras{json(R"({"id_row":2})")};
        // A selected row that is not in the list goes on top with its score computed on the way
        // in: 18 for the PEN currency plus 18 for the missing date read as today gives 36.
        const QList<QJsonObject> con = insertarSeleccionadaSiFalta(otras, json(R"({"id_row":1,"moneda":"PEN"})"), contexto());
        QCOMPARE(con.size(), 2);
        QCOMPARE(texto(con.first(), "id_row"), QStringLiteral("1"));
        QCOMPARE(scoreDe(con.first()), 36.0);
        // A justified row is not put back, so the list keeps its single row.
        QCOMPARE(insertarSeleccionadaSiFalta(otras, json(R"({"id_row":1,"ya_fue_rendido":true})"), contexto()).size(), 1);
    }

    // Decides whether typed text names a voucher. Plain digits or the digits after a dash count,
    // blanks around the dash are allowed and leading zeros are kept ("00045"), but fewer than two
    // digits give no number. Here an empty expected value means "no number".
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
        // This local hides the fixture's texto() function, which cannot be called by its bare name
        // inside the slot.
        QFETCH(QString, texto);
        QFETCH(QString, numero);
        QCOMPARE(numeroDesdeBusqueda(texto).value_or(QString()), numero);
    }

    // Leading zeros are dropped before the prefix test, so "0001180" becomes "1180" and matches
    // "118", while "1018" does not. Text that holds no number filters nothing and all three rows
    // stay.
    void prefijoDeNumero()
    {
        const QList<QJsonObject> filas{json(R"({"numero":"118"})"), json(R"({"numero":"0001180"})"), json(R"({"numero":"1018"})")};
        QCOMPARE(filtrarPrefijoNumero(filas, "118").size(), 2);
        QCOMPARE(filtrarPrefijoNumero(filas, "ACME").size(), 3);
        // Stripping zeros must not empty the value: an all-zero number keeps one "0".
        QCOMPARE(normalizarNumero(" 000 "), QStringLiteral("0"));
    }

    // Unreadable input returns the fallback passed by the caller, time of day included, and a date
    // that is read comes back at midnight. The fallback is given 09:30 so the two outcomes cannot
    // be confused.
    void lectorDeFechas_data()
    {
        QTest::addColumn<QString>("texto");
        QTest::addColumn<QDateTime>("esperada");
        const QDateTime ahora(QDate(2025, 3, 12), QTime(9, 30));
        QTest::newRow("day first") << "07/03/2025" << QDateTime(QDate(2025, 3, 7), QTime(0, 0));
        // Only the day is kept: the 10:00 in the text is discarded.
        QTest::newRow("timestamp") << "2025-03-07T10:00:00" << QDateTime(QDate(2025, 3, 7), QTime(0, 0));
        // Dashes with the day first are not accepted, so this is not guessed as 7 March; 31
        // February below is likewise not rolled over into March.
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

    // The same input goes through two readers that do not share vocabulary. One knows tax codes,
    // so "03" is a boleta and any type name falls to "factura"; the other knows names, so codes
    // fall to "factura". Both use "factura" for what they don't recognise.
    void tipos_data()
    {
        QTest::addColumn<QString>("entrada");
        QTest::addColumn<QString>("porCodigo");
        QTest::addColumn<QString>("porTexto");
        QTest::newRow("03") << "03" << "boleta" << "factura";
        QTest::newRow("14") << "14" << "factura" << "factura";
        QTest::newRow("07") << " 07 " << "nota de crédito" << "factura";
        // Case and the missing accent are forgiven, and the result is the accented spelling the
        // sheet uses.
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

    // The extension comes from the leading bytes and not from a content type, since a capture's
    // name is made up before it is sent for extraction. The XML mark is matched without regard to
    // case.
    void nombreDeCaptura()
    {
        QCOMPARE(nombreArchivoCapturaParaExtraer("%PDF-1.4"), QStringLiteral("captura_comprobante.pdf"));
        QCOMPARE(nombreArchivoCapturaParaExtraer("<?XML version"), QStringLiteral("captura_comprobante.xml"));
        QCOMPARE(nombreArchivoCapturaParaExtraer("\xff\xd8\xff"), QStringLiteral("captura_comprobante.jpg"));
    }

    // With no service on the expense the window is 15 days either side of its date: 10 March gives
    // 23 February to 25 March.
    void ventanaSinServicio()
    {
        Hoja h(nuevo());
        runTask(h.o().asegurarVentanaSugerida());
        QCOMPARE(h.o().desde().value_or(""), QStringLiteral("2025-02-23"));
        QCOMPARE(h.o().hasta().value_or(""), QStringLiteral("2025-03-25"));
        QVERIFY(!h.o().cargandoVentana());
    }

    // A service window is used only when both ends are present. Here the end is blank, so the
    // start of 1 March is discarded too and the 15-day window around the expense applies, rather
    // than a mix of the two.
    void ventanaDelServicioConUnSoloExtremo()
    {
        Hoja h(nuevo(R"({"id_gasto":1,"fecha_gasto":"2025-03-10","id_servicio":4})"));
        h.f.service.on("GET", "/api/auth/servicios/4/ventana",
                       FakeResponse::json(200, R"({"fecha_desde":"2025-03-01","fecha_hasta":""})"));
        runTask(h.o().asegurarVentanaSugerida());
        QCOMPARE(h.o().desde().value_or(""), QStringLiteral("2025-02-23"));
        QCOMPARE(h.o().hasta().value_or(""), QStringLiteral("2025-03-25"));
    }

    // The setters accept dates outside the limits but the shown values are clamped. The floor is 1
    // January 2020 and the top is one year after the clock's today, 12 March 2026. An end before
    // the floor meets the start there, and a one-day window at the top is valid.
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
        // Hands the state its loaded lists, with no payments and no existing vouchers, before the
        // register is read. The expense carries its paid amount of 100, which is what the rows are
        // matched against.
        h.s->setListasCargadas(h.s->entrada().gastosIniciales, {}, {});
        // Row 1 is the perfect match but justified; row 2 is one day off and free; the rest are
        // USD fillers that bring the answer to 500 rows.
        const QByteArray filas = repetir(500, [](int i) {
            if (i == 1)
                return QByteArray(R"({"id_row":1,"serie":"F001","numero":"1","moneda":"PEN","total":100,"fecha_emision":"2025-03-10","ya_fue_rendido":true})");
            if (i == 2)
                return QByteArray(R"({"id_row":2,"serie":"F001","numero":"2","moneda":"PEN","total":100,"fecha_emision":"2025-03-09","ruc_proveedor":"20123456789","razon_social_proveedor":"acme  sac","tipo":"01"})");
            return "{\"id_row\":" + QByteArray::number(i) + R"(,"moneda":"USD","total":1})";
        });
        h.f.service.on("GET", kPorFechas, FakeResponse::json(200, listOf(filas)));
        runTask(h.o().cargarVentanaYCompras());
        // One request proves that choosing a row automatically does not read the window again.
        QCOMPARE(h.f.requestsTo("GET", kPorFechas), 1);
        const FakeRequest r = h.f.service.requestsTo("GET", kPorFechas).first();
        QCOMPARE(QUrlQuery(r.query).queryItemValue("fecha_desde"), QStringLiteral("2025-02-23"));
        // Only the rows in the expense's currency; the justified row 90 is passed over.
        QCOMPARE(h.o().comprasLibroVentana().size(), 2);
        QVERIFY(h.s->compraLibroSel());
        QCOMPARE(texto(*h.s->compraLibroSel(), "id_row"), QStringLiteral("2"));
        // The chosen row carries its score along, so it is the scored copy from the list and not
        // the raw server row.
        QVERIFY(h.s->compraLibroSel()->contains("__match_score"));
        // The supplier name is upper-cased and its double blank collapsed on the way into the
        // sheet.
        QCOMPARE(h.s->razonSocial(), QStringLiteral("ACME SAC"));
        QCOMPARE(h.s->totalTexto(), QStringLiteral("100.00"));
        QVERIFY(h.o().libroConsultado());
        // The cut is judged on the 500 rows the server sent, not on the 2 that survive the
        // currency filter. Otherwise the user would not learn that later rows may be missing.
        QCOMPARE(h.o().notaCorte(), QStringLiteral("primeros 500"));
        QVERIFY(h.o().contadorResultados().endsWith(QStringLiteral("· primeros 500")));
    }

    // Currency and date match but the row has no total. It is still offered as a suggestion, but
    // that is not enough evidence to fill the sheet without the user choosing it.
    void bajoElUmbralNoSeElige()
    {
        Hoja h(nuevo());
        h.f.service.on("GET", kPorFechas, FakeResponse::json(200, listOf(QByteArray(R"({"id_row":3,"moneda":"PEN","fecha_emision":"2025-03-10"})"))));
        runTask(h.o().cargarVentanaYCompras());
        QCOMPARE(h.o().comprasLibroSugeridas().size(), 1);
        QVERIFY(!h.s->compraLibroSel());
        QVERIFY(h.o().contadorResultados().startsWith("1 resultado(s)"));
    }

    // A failed read must leave one readable notice with the server's own detail, no exception name
    // in it, and the loading flag cleared so the step does not stay busy. The empty-list hint
    // shows as well, since no rows arrived.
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
        // Gives the window a known start, checked below in the text search's query.
        h.o().setDesde(QDate(2025, 3, 1));
        // The answer echoes the query as its series, so the results reveal which search produced
        // them.
        h.f.service.on("GET", kBuscar, [](const FakeRequest &r) {
            const QString q = QUrlQuery(r.query).queryItemValue("q");
            FakeResponse a = FakeResponse::json(200, listOf("{\"id_row\":1,\"serie\":\"" + q.toUtf8() + "\",\"numero\":\"5\",\"fecha_emision\":\"2025-03-05\"}"));
            // The first answer is slow: it arrives after the next keystroke.
            a.delayMs = q == QLatin1String("AC") ? 150 : 0;
            return a;
        });
        h.o().setBusqueda("AC");
        // Two clocks are in play. The typing pause follows the manual clock and ends at exactly
        // 420 ms: nothing is sent at 419. The fake answer's delay runs in real time, which is why
        // qWait is used further down.
        h.time.advance(std::chrono::milliseconds(419));
        QCOMPARE(h.f.requestsTo("GET", kBuscar), 0);
        h.time.advance(std::chrono::milliseconds(1));
        QTRY_COMPARE(h.f.requestsTo("GET", kBuscar), 1);
        // The text changes before the answer is read: it is dropped.
        h.o().setBusqueda("ACM");
        // 300 ms of real time outlasts the 150 ms answer, so an empty list means that answer was
        // dropped and not merely late. The manual clock has not moved, so the search for "ACM" has
        // not gone out yet.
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

    // Extracted lines replace the sheet's detail only if they are plausible. A sum of 50 against a
    // total of 100 is refused, 3.90 against 3.00 is close enough, and with no known total there is
    // nothing to contradict them. A line without a description makes the set unusable.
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
        // A new sheet starts with one detail line, so a refusal leaves 1 and an accepted set
        // leaves its own 2.
        QCOMPARE(h.s->detalle().size(), aplicados ? 2 : 1);
    }

    void datosExtraidosReemplazanLoQueDebe()
    {
        Hoja h(nuevo());
        h.s->setRuc("20111111111");
        h.s->setRazonSocial("TECLEADA");
        h.s->setTotalTexto("12.00");
        // An empty extraction still clears the RUC, so a number typed for another document cannot
        // stay attached to this one. Name and total survive because the extraction brought nothing
        // to replace them.
        h.o().aplicarDatosExtraidos(QJsonObject{});
        QVERIFY(h.s->ruc().isEmpty());
        QCOMPARE(h.s->razonSocial(), QStringLiteral("TECLEADA"));
        QCOMPARE(h.s->totalTexto(), QStringLiteral("12.00"));
        QCOMPARE(h.s->tipo(), QStringLiteral("factura"));
        // Each value is normalised on entry: the series trimmed, the day read first, the currency
        // upper-cased and 45.5 written as 45.50. The single description lands in the first detail
        // line.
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

        // Cleared so the next check can compare the whole list. A successful answer with empty
        // data is also a failure for the user, but with no server detail to append the sentence
        // ends there.
        h.avisos.clear();
        h.f.service.on("POST", kComprobantesExtraer, FakeResponse::json(200, R"({"data":{}})"));
        runTask(h.o().extraerYAdjuntarArchivo("%PDF-1.4 x", "f.pdf"));
        QCOMPARE(h.avisos, QStringList{"No pude extraer datos del archivo."});
    }

    // One byte over a 1024-byte limit is refused locally: the notice names the limit as 1 KB and
    // no upload is attempted.
    void archivoSobreElTecho()
    {
        Hoja h(nuevo(), 1024);
        runTask(h.o().extraerYAdjuntarArchivo(QByteArray(1025, 'x'), "f.pdf"));
        QCOMPARE(h.avisos, QStringList{"El archivo supera el tamaño máximo de 1 KB."});
        QCOMPARE(h.f.requestsTo("POST", kComprobantesExtraer), 0);
    }

    // Rows of another RUC are ignored, even one with the same series and number. Among the
    // supplier's own rows the exact document wins over a later date: F002-9 from January beats
    // F001-1 from March. With series and number blank the March name is used.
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
        // Seven digits are not a full RUC, so there is no name to return.
        QVERIFY(!runTask(h.o().razonSocialDesdeLibro("2012345")));
    }

    void capturaSeAdjuntaYSeQuita()
    {
        Hoja h(nuevo());
        // Only register row 2 has a capture. Any other lookup gets an empty list, so for row 3 the
        // search by id finds nothing.
        h.f.service.on("GET", kCapturas, [](const FakeRequest &r) {
            const QUrlQuery q(r.query);
            if (q.queryItemValue("id_sire_row") == "2")
                return FakeResponse::json(200, listOf(QByteArray(R"({"id_captura":31,"id_archivo":9,"id_sire_row":2,"serie":"F001","numero":"2"})")));
            return FakeResponse::json(200, listOf(QByteArray()));
        });
        // The capture's own file route fails here, which forces the fallback to the general
        // download of file 9.
        h.f.service.on("GET", "/api/auth/servicios/comprobantes-captura/31/archivo", FakeResponse::json(404, "{}"));
        h.f.service.on("GET", kArchivo9Descarga, FakeResponse{200, "%PDF-1.4 captura", {{"Content-Type", "application/pdf"}}});
        h.f.service.on("POST", kComprobantesExtraer, FakeResponse::json(200, R"({"data":{"items":[{"descripcion":"Diesel","importe":100}]}})"));

        // Applying a row returns at once while the capture lookup, download and extraction
        // continue in the event loop, hence the QTRY checks that follow.
        h.o().aplicarCompraDelLibro(json(R"({"id_row":2,"serie":"F001","numero":"2","total":100,"tipo":"01"})"));
        QTRY_COMPARE(h.s->idArchivoAdjunto().value_or(0), qint64(9));
        QCOMPARE(h.s->nombreArchivo().value_or(""), QStringLiteral("Comprobante adjunto"));
        QCOMPARE(h.s->idCapturaAdjunta().value_or(0), qint64(31));
        // The extracted line of 100 agrees with the row's total of 100, so it is accepted as the
        // detail.
        QTRY_VERIFY(h.s->detalleDesdeDocumento());
        QCOMPARE(h.s->detalle().first().descripcion, QStringLiteral("Diesel"));
        const QString extraido = QString::fromUtf8(h.f.service.requestsTo("POST", kComprobantesExtraer).first().body);
        // The upload is named from the downloaded bytes: they begin with %PDF, so the made-up name
        // ends in .pdf.
        QVERIFY(extraido.contains("captura_comprobante.pdf"));

        // A row without a capture drops the captured attachment.
        h.o().aplicarCompraDelLibro(json(R"({"id_row":3,"serie":"F001","numero":"3","total":50,"tipo":"01"})"));
        // Going back to no file must also drop the name and the mark that the detail came from a
        // document, or row 3 would carry traces of row 2's voucher.
        QTRY_VERIFY(!h.s->idArchivoAdjunto());
        QVERIFY(!h.s->nombreArchivo());
        QVERIFY(!h.s->detalleDesdeDocumento());
        // By document when the row has no id.
        const QUrlQuery ultima(h.f.service.requestsTo("GET", kCapturas).last().query);
        QCOMPARE(ultima.queryItemValue("serie"), QStringLiteral("F001"));
    }

    // A captured picture whose header declares 16,000 × 16,000 px is refused
    // before anything decodes it: no thumbnail, no extraction, the ceiling's text.
    void capturaConCabeceraGiganteRechazada()
    {
        Hoja h(nuevo());
        const QByteArray bomba = media_fixtures::jpegDeclaring(QSize(16000, 16000));
        h.f.service.on("GET", kCapturas, FakeResponse::json(200, listOf(QByteArray(R"({"id_captura":31,"id_archivo":9,"id_sire_row":2,"serie":"F001","numero":"2"})"))));
        h.f.service.on("GET", "/api/auth/servicios/comprobantes-captura/31/archivo", FakeResponse{200, bomba, {{"Content-Type", "image/jpeg"}}});
        h.f.service.on("POST", kComprobantesExtraer, FakeResponse::json(200, R"({"data":{}})"));
        h.o().aplicarCompraDelLibro(json(R"({"id_row":2,"serie":"F001","numero":"2","total":100,"tipo":"01"})"));
        // The capture stays linked even though its picture is refused; only what needs the pixels
        // is skipped.
        QTRY_COMPARE(h.s->idCapturaAdjunta().value_or(0), qint64(31));
        QVERIFY(h.s->miniaturaAdjunto().isEmpty());
        QCOMPARE(h.avisos, QStringList{pictureTooLargeText(QSize(16000, 16000))});
        // Gives a wrongly started extraction time to reach the fake service before the zero count
        // is taken.
        QTest::qWait(20);
        QCOMPARE(h.f.requestsTo("POST", kComprobantesExtraer), 0);
    }

    // The same check reads PNG, GIF and WebP headers; within the ceiling, or no picture, it says nothing.
    void techoDePixeles_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QSize>("declarado");
        QTest::addColumn<bool>("rechazo");
        // Builds just enough of a PNG: the signature and IHDR mark, then width and height as
        // big-endian 32-bit values, then the 5 remaining header bytes. The explicit length of 16
        // is needed because the literal contains zero bytes.
        const auto png = [](quint32 w, quint32 h) {
            QByteArray b("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR", 16);
            for (quint32 v : {w, h})
                for (int sh = 24; sh >= 0; sh -= 8)
                    b.append(char((v >> sh) & 0xff));
            return b + QByteArray(5, '\0');
        };
        QTest::newRow("JPEG 16,000 square") << media_fixtures::jpegDeclaring(QSize(16000, 16000)) << QSize(16000, 16000) << true;
        QTest::newRow("JPEG phone photo") << media_fixtures::jpegDeclaring(QSize(12000, 9000)) << QSize(12000, 9000) << false;
        // The limit is on the pixel count: 20,000 × 10,001 is 200,020,000 and refused, while the
        // next row's exact 200,000,000 is allowed. A 12,000 × 9,000 photo has 108,000,000 and
        // passes.
        QTest::newRow("PNG 20,000 × 10,001") << png(20000, 10001) << QSize(20000, 10001) << true;
        QTest::newRow("PNG 20,000 × 10,000 (the ceiling)") << png(20000, 10000) << QSize(20000, 10000) << false;
        // GIF stores its sizes low byte first: 0x0140 is 320 and 0x00f0 is 240.
        QTest::newRow("GIF") << QByteArray("GIF89a\x40\x01\xf0\x00", 10) << QSize(320, 240) << false;
        // This WebP form stores each side minus one in three bytes, low byte first: 0x3fff is
        // 16,383, so the side is 16,384 and the product of about 268 million is refused.
        QTest::newRow("WebP VP8X 16,384 square")
            << (QByteArray("RIFF\0\0\0\0WEBPVP8X\x0a\0\0\0\0\0\0\0", 24) + QByteArray("\xff\x3f\0\xff\x3f\0", 6))
            << QSize(16384, 16384) << true;
        QTest::newRow("a PDF") << QByteArray("%PDF-1.4 not a picture at all") << QSize() << false;
    }
    void techoDePixeles()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QSize, declarado);
        QFETCH(bool, rechazo);
        // An unrecognised header yields no size, which value_or turns into the invalid QSize
        // expected for the PDF row.
        QCOMPARE(declaredPictureSize(bytes).value_or(QSize()), declarado);
        QCOMPARE(pictureCeilingProblem(bytes).has_value(), rechazo);
        if (rechazo)
            QCOMPARE(*pictureCeilingProblem(bytes), pictureTooLargeText(declarado));
    }

    // A file the user attached takes precedence: choosing a register row does not even ask for a
    // capture. The 50 ms wait lets a stray request show up before counting.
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
        // Row 2 remains selected, so refusing a justified row leaves the earlier choice alone
        // instead of clearing it.
        QCOMPARE(texto(*h.s->compraLibroSel(), "id_row"), QStringLiteral("2"));
    }

    // How stored draft fields are read. Text is trimmed and compared without case, an unknown type
    // becomes "factura" and a missing mode becomes libro. A boleta goes to scan even if it was
    // stored as libro. Retention accepts "TRUE " as well as 1, and a missing value is off.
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
        // A declared total one cent away is treated as rounding and the stored 50.00 stays; fifty
        // cents away it is a real difference and 50.50 replaces it.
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
        // The entry's draft id and the row's own id are both 12, so the entry and its row describe
        // the same voucher.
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
        // The snapshot mixes shapes on purpose: a bare number to skip, an id as text, and an id of
        // 15.7 under another key spelling, which is cut to 15. The entry of 100.01, a cent from
        // the total, is chosen over the one of 80.
        e.comprobanteInicial = json(R"({"id_comprobante":12,"total":"100","ids_gasto":[7,9],"id_archivo":55,
            "gastos_rendicion_snapshot":[5,{"id_pago":"14","monto_aplicado":80},{"idPago":15.7,"monto_aplicado":"100.01"}]})");
        Hoja h(e);
        QVERIFY(h.s->pagoSel());
        QCOMPARE(h.s->pagoSel()->idPago, qint64(15));
        QVERIFY(h.s->pagoConstruidoDesdeComprobante());
        // The rebuilt payment takes the voucher's total of 100.00 and not the snapshot's 100.01.
        QCOMPARE(h.s->pagoSel()->monto.toString(2), QStringLiteral("100.00"));
        QCOMPARE(h.s->pagoSel()->metaJson.value_or(QJsonObject()).value("comprobante_modo").toString(), QStringLiteral("para_todos"));
        // Without a stored name one is built from the file id; the second sheet below shows that
        // nombre_original in meta_json takes precedence.
        QCOMPARE(h.s->nombreArchivo().value_or(""), QStringLiteral("comprobante_adjunto_55.pdf"));

        NuevoComprobanteEntrada conNombre = e;
        QJsonObject c = *e.comprobanteInicial;
        c.insert("meta_json", QJsonObject{{"nombre_original", "factura.pdf"}});
        conNombre.comprobanteInicial = c;
        Hoja h2(conNombre);
        QCOMPARE(h2.s->nombreArchivo().value_or(""), QStringLiteral("factura.pdf"));
    }

    // A draft with a file: its candidates are fetched in turn (a failing one
    // skipped) and the thumbnail shown; when no file comes, the icon stays.
    void miniaturaDelBorrador_data()
    {
        QTest::addColumn<int>("estado55");
        QTest::addColumn<bool>("conMiniatura");
        QTest::newRow("first file fails, the linked one gives it") << 500 << true;
        QTest::newRow("every file fails") << 404 << false;
    }
    void miniaturaDelBorrador()
    {
        QFETCH(int, estado55);
        QFETCH(bool, conMiniatura);
        NuevoComprobanteEntrada e = nuevo();
        e.comprobanteBorradorId = 12;
        e.comprobanteInicial = json(R"({"id_comprobante":12,"estado":"borrador","total":"100","ids_gasto":[1],"id_pago":40,"id_archivo":55})");
        // A confirmed voucher of the same payment carries another file.
        e.comprobantes = {json(R"({"id_comprobante":13,"estado":"confirmado","ids_gasto":[1],"id_pago":40,"id_archivo":9})")};
        const QByteArray foto = media_fixtures::jpegDeclaring(QSize(8, 8));
        // The fixture lives inside Hoja, so the answers can only be registered once the state
        // already exists with its draft applied.
        auto h = std::make_unique<Hoja>(e);
        h->f.service.on("GET", "/api/auth/archivos/55/download", FakeResponse::json(estado55, "{}"));
        h->f.service.on("GET", kArchivo9Descarga,
                        conMiniatura ? FakeResponse{200, foto, {{"Content-Type", "image/jpeg"}}} : FakeResponse::json(404, "{}"));
        int hechas = 0;
        // Replaces the real scaler with a marked, countable result, so the test needs no decodable
        // picture.
        h->o().miniatura = [&hechas](QByteArray b) -> QCoro::Task<std::optional<QByteArray>> {
            ++hechas;
            co_return QByteArray("thumb:") + b.left(4);
        };
        // The draft was applied as the state was made; its download starts once the loop runs.
        QTRY_COMPARE(h->f.requestsTo("GET", "/api/auth/archivos/55/download") >= 1, true);
        if (conMiniatura) {
            QTRY_COMPARE(h->s->miniaturaAdjunto(), QByteArray("thumb:") + foto.left(4));
        } else {
            QTRY_COMPARE(h->f.requestsTo("GET", kArchivo9Descarga) >= 1, true);
            QTest::qWait(30);
            QVERIFY(h->s->miniaturaAdjunto().isEmpty());
            // The scaler must not be called when no download succeeded.
            QCOMPARE(hechas, 0);
        }
        // The attachment is still the draft's own file 55, even when the picture shown was taken
        // from file 9.
        QCOMPARE(h->s->idArchivoAdjunto().value_or(0), qint64(55));
    }

    // The applied row replaces its namesake in the list, or joins it; a row without a numeric id is left out.
    void upsertDelBorrador_data()
    {
        QTest::addColumn<QByteArray>("fila");
        QTest::addColumn<QString>("ids");
        QTest::addColumn<QString>("totalDel12");
        QTest::newRow("same id replaced in place") << QByteArray(R"({"id_comprobante":12,"total":"70"})") << "11,12,13" << "70";
        QTest::newRow("id as text") << QByteArray(R"({"id_comprobante":"12","total":"71"})") << "11,12,13" << "71";
        QTest::newRow("new id appended") << QByteArray(R"({"id_comprobante":14,"total":"5"})") << "11,12,13,14" << "50";
        QTest::newRow("no id ignored") << QByteArray(R"({"total":"9"})") << "11,12,13" << "50";
        QTest::newRow("id not a number ignored") << QByteArray(R"({"id_comprobante":"doce","total":"9"})") << "11,12,13" << "50";
    }
    // Checks both order and content: the id list shows whether the row was replaced in place,
    // appended or ignored, and voucher 12's total shows whether the right entry changed. An id
    // given as text "12" must match the numeric 12.
    void upsertDelBorrador()
    {
        QFETCH(QByteArray, fila);
        QFETCH(QString, ids);
        QFETCH(QString, totalDel12);
        QList<QJsonObject> lista{json(R"({"id_comprobante":11})"), json(R"({"id_comprobante":12,"total":"50"})"),
                                 json(R"({"id_comprobante":13})")};
        nuevo_comprobante_borrador::upsertComprobanteEnLista(lista, json(fila));
        QStringList vistos;
        QString total;
        for (const QJsonObject &c : lista) {
            vistos << texto(c, "id_comprobante");
            if (texto(c, "id_comprobante") == "12")
                total = texto(c, "total");
        }
        QCOMPARE(vistos.join(','), ids);
        QCOMPARE(total, totalDel12);
    }

    // All three vouchers share the expense and the payment. Draft 21 beats confirmed 20 although
    // that one has three lines, and beats draft 22, which has no lines to copy.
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
        // Copied lines count as coming from a document, the same mark that extracted lines set.
        QVERIFY(h.s->detalleDesdeDocumento());
    }

    // The expense refers to payment 41, so that one is suggested although 40 comes first in the
    // list. Once the user has picked 40, running the suggestion again must not override it.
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
