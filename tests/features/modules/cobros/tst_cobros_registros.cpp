/*
 * Checks how the collection records decode from JSON and how the texts, rules and sums built on
 * them come out. Small JSON literals pass through obj() into a record's fromJson(), and the result
 * is compared as text, with opt() spelling out an absent value. Most checks come in pairs, a _data
 * slot that fills a table of rows and a slot of the same base name that runs once per row. The
 * rows pin down which bad values fail a whole record, which become absent and which become zero.
 * No test passes state to another, so rows can be added in isolation.
 */
#include "features/modules/cobros/models/cobro.h"
#include "features/modules/cobros/models/cobros_listado_montos.h"
#include "features/modules/cobros/models/cobros_textos.h"
#include "features/modules/cobros/models/detraccion_spot.h"
#include "features/modules/cobros/models/ingreso_administrativo.h"
#include "features/modules/cobros/models/servicio_pendiente.h"

#include "core/api/api_client.h"

#include <QJsonDocument>
#include <QTest>
#include "test_main.h"

namespace tst_cobros_registros {

namespace {

// Turns a literal into the object that the fromJson() functions take. The literal must hold a JSON
// object at its top level: an array or malformed text stops at the assertion, before any record is
// decoded.
QJsonObject obj(const QByteArray &json)
{
    const QJsonDocument doc = QJsonDocument::fromJson(json);
    Q_ASSERT(doc.isObject());
    return doc.object();
}

// The marker keeps an absent value apart from one that is present but empty, which would come out
// as an empty string. Together the three overloads let tests compare texts, amounts and ids
// against one kind of expected column.
QString opt(const std::optional<QString> &t)
{
    return t ? *t : QStringLiteral("<none>");
}

// Amounts are compared in their printed form, which the rows expect with two decimals: 150.5 is
// awaited as "150.50", so an expected value written as "150.5" would fail.
QString opt(const std::optional<Decimal> &d)
{
    return d ? d->toString() : QStringLiteral("<none>");
}

QString opt(const std::optional<qint64> &n)
{
    return n ? QString::number(*n) : QStringLiteral("<none>");
}

// Decodes and returns in one expression, so a test can call a rule or label directly on the
// literal. A bad service id makes it throw DecodeException.
ServicioPendiente servicio(const QByteArray &json)
{
    return ServicioPendiente::fromJson(obj(json));
}

// Builds an item field by field without going through fromJson(), so the order tests depend on the
// comparison alone. An empty argument leaves its field unset, which is what {} means in the calls.
// A non-empty date has to be valid ISO text, because the field is set to whatever the parse
// returns.
DetraccionSpotItem detraccion(const QString &fecha, const QString &serie, const QString &numero, const QString &nro)
{
    DetraccionSpotItem d;
    if (!fecha.isEmpty())
        d.fecha = QDate::fromString(fecha, Qt::ISODate);
    if (!serie.isEmpty())
        d.serie = serie;
    if (!numero.isEmpty())
        d.numero = numero;
    if (!nro.isEmpty())
        d.nroComprobante = nro;
    return d;
}

} // namespace

// Qt Test calls the private slots in the order they are declared here, and runs a slot ending in
// _data first to supply rows to the slot with the same base name. Renaming one of a pair therefore
// means renaming the other. As the class has Q_OBJECT and lives in a .cpp, the .moc include at the
// end is needed for it to build.
class TstCobrosRegistros : public QObject
{
    Q_OBJECT

private slots:
    void routeAndDossierTexts_data();
    void routeAndDossierTexts();
    void cobroFields_data();
    void cobroFields();
    void badIdsFailTheRecord_data();
    void badIdsFailTheRecord();
    void cobroLabels_data();
    void cobroLabels();
    void excepcion();
    void servicioAmounts_data();
    void servicioAmounts();
    void spotRule_data();
    void spotRule();
    void detraccionChoice();
    void servicioLabels();
    void detraccionItem();
    void detraccionOrder();
    void conceptoLabels_data();
    void conceptoLabels();
    void conceptoOptions();
    void acumuladoPorServicio();
};

// One field of a collection read from the JSON in the row, as text.
void TstCobrosRegistros::cobroFields_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("expected");
    // A numeric text is an amount, never a zero collection.
    QTest::newRow("monto as text") << QByteArray(R"({"monto":"150.00"})") << "monto" << "150.00";
    // A JSON number and a numeric text must end as the same kind of amount, so 150.5 prints as
    // 150.50.
    QTest::newRow("monto as number") << QByteArray(R"({"monto":150.5})") << "monto" << "150.50";
    QTest::newRow("service total as text") << QByteArray(R"({"servicio_monto_total":"150.00"})") << "servicioMontoTotal" << "150.00";
    // This total is optional, so unreadable text leaves it absent. The pending service's own total
    // is not, and the same text gives 0.00 there, as servicioAmounts_data() shows.
    QTest::newRow("service total unreadable") << QByteArray(R"({"servicio_monto_total":"1.234,50"})") << "servicioMontoTotal" << "<none>";
    // A business date: missing or unreadable is no date, never today.
    QTest::newRow("date") << QByteArray(R"({"fecha_cobro":"2026-03-20T10:00:00"})") << "fechaCobro" << "2026-03-20";
    QTest::newRow("no date") << QByteArray(R"({})") << "fechaCobro" << "<none>";
    QTest::newRow("unreadable date") << QByteArray(R"({"fecha_cobro":"20/03/2026"})") << "fechaCobro" << "<none>";
    QTest::newRow("default state") << QByteArray(R"({})") << "estado" << "borrador";
    QTest::newRow("default currency and method") << QByteArray(R"({})") << "moneda metodo" << "PEN transferencia";
    // A blank file id counts as missing and lets the next key answer, and the value found is
    // trimmed. Account ids further down behave differently: there a present key ends the search.
    QTest::newRow("file id from the next key") << QByteArray(R"({"cobro_file_id":"  ","file_id":" abc "})") << "cobroFileId" << "abc";
    // When both direct keys are blank, the id is looked up in the metadata. Here the metadata is a
    // string that itself holds JSON, so it has to be parsed a second time, and the number 9 in it
    // becomes the text "9".
    QTest::newRow("file id from meta text")
        << QByteArray(R"({"cobro_file_id":"","file_id":" ","meta_json":"{\"file_id\":9}"})") << "cobroFileId" << "9";
    QTest::newRow("voucher name from meta object")
        << QByteArray(R"({"meta_json":{"nombre_pdf_voucher":" v.pdf "}})") << "nombrePdfVoucher" << "v.pdf";
    // Broken metadata must not fail the record; the values that would come from it are just
    // absent.
    QTest::newRow("meta text not JSON") << QByteArray(R"({"meta_json":"{no"})") << "cobroFileId" << "<none>";
    // These three rows fix an order of precedence: economicoAmbito inside the economic object,
    // then ambito of the record, then ambito inside the economic object. Swapping any two steps
    // breaks one of the rows.
    QTest::newRow("ambito from the economic object")
        << QByteArray(R"({"economico":{"ambito":"operativo"}})") << "economicoAmbito" << "operativo";
    QTest::newRow("record ambito wins")
        << QByteArray(R"({"ambito":"propio","economico":{"ambito":"operativo"}})") << "economicoAmbito" << "propio";
    QTest::newRow("economic key before ambito")
        << QByteArray(R"({"ambito":"propio","economico":{"economicoAmbito":"x"}})") << "economicoAmbito" << "x";
    QTest::newRow("generic from the object") << QByteArray(R"({"economico":{"economico_generica":"Fletes"}})")
                                             << "economicoGenerica" << "Fletes";
    // The first present key wins even when its value does not read.
    QTest::newRow("first account key wins")
        << QByteArray(R"({"id_instrumento_libro":"x","id_cuenta_empresa":5})") << "idInstrumentoLibro" << "<none>";
    QTest::newRow("second account key") << QByteArray(R"({"id_cuenta_empresa":"5"})") << "idInstrumentoLibro" << "5";
    // An id that is not whole becomes absent here, while the same "12.5" as id_cobro throws in
    // badIdsFailTheRecord_data().
    QTest::newRow("lenient id 12.5") << QByteArray(R"({"id_servicio":"12.5"})") << "idServicio" << "<none>";
    QTest::newRow("origin pair trimmed") << QByteArray(R"({"servicioOrigen":" Lima "})") << "servicioOrigen" << "Lima";
    // The flag has three states: true, false and not given. The text "true" is not converted, so
    // it ends as not given.
    QTest::newRow("management flag only as boolean")
        << QByteArray(R"({"servicio_requiere_gestion_detraccion":"true"})") << "gestion" << "<none>";
    QTest::newRow("management flag false") << QByteArray(R"({"servicioRequiereGestionDetraccion":false})") << "gestion" << "false";
    QTest::newRow("itf") << QByteArray(R"({"itf":"0.20"})") << "itf" << "0.20";
}

// The field column picks which member is turned into text. A row for a new field needs a branch of
// its own here as well as the row.
void TstCobrosRegistros::cobroFields()
{
    QFETCH(QByteArray, json);
    QFETCH(QString, field);
    QFETCH(QString, expected);
    const Cobro c = Cobro::fromJson(obj(json));
    QString got;
    // When no branch matches, got stays empty and the comparison fails against the row's non-empty
    // expected text, so a misspelt field name cannot pass unnoticed.
    if (field == QLatin1String("monto"))
        got = c.monto.toString();
    else if (field == QLatin1String("servicioMontoTotal"))
        got = opt(c.servicioMontoTotal);
    else if (field == QLatin1String("fechaCobro"))
        got = c.fechaCobro ? c.fechaCobro->toString(Qt::ISODate) : QStringLiteral("<none>");
    else if (field == QLatin1String("estado"))
        got = c.estado;
    else if (field == QLatin1String("moneda metodo"))
        got = c.moneda + QLatin1Char(' ') + c.metodo;
    else if (field == QLatin1String("cobroFileId"))
        got = opt(c.cobroFileId);
    else if (field == QLatin1String("nombrePdfVoucher"))
        got = opt(c.nombrePdfVoucher);
    else if (field == QLatin1String("economicoAmbito"))
        got = opt(c.economicoAmbito);
    else if (field == QLatin1String("economicoGenerica"))
        got = opt(c.economicoGenerica);
    else if (field == QLatin1String("idInstrumentoLibro"))
        got = opt(c.idInstrumentoLibro);
    else if (field == QLatin1String("idServicio"))
        got = opt(c.idServicio);
    else if (field == QLatin1String("servicioOrigen"))
        got = opt(c.servicioOrigen);
    else if (field == QLatin1String("gestion"))
        got = c.servicioRequiereGestionDetraccion ? (*c.servicioRequiereGestionDetraccion ? "true" : "false")
                                                  : QStringLiteral("<none>");
    else if (field == QLatin1String("itf"))
        got = opt(c.itf);
    QCOMPARE(got, expected);
}

// The record column selects the decoder: 0 is Cobro, 1 is ServicioPendiente, 2 is
// DetraccionResolverResult and 3 is DetraccionSpotItem. The numbers must match the switch in
// badIdsFailTheRecord().
void TstCobrosRegistros::badIdsFailTheRecord_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<int>("record");
    QTest::addColumn<bool>("fails");
    QTest::newRow("collection id 12.5") << QByteArray(R"({"id_cobro":"12.5"})") << 0 << true;
    // Blanks around a whole number are tolerated, so " 12 " decodes while "12.5" does not.
    QTest::newRow("collection id text 12") << QByteArray(R"({"id_cobro":" 12 "})") << 0 << false;
    QTest::newRow("collection id number") << QByteArray(R"({"id_cobro":12})") << 0 << false;
    QTest::newRow("organization id") << QByteArray(R"({"id_cobro":1,"id_organizacion":"org"})") << 0 << true;
    // The record's own id is good; the failure comes from the nested exception and must reach the
    // caller instead of dropping the exception quietly.
    QTest::newRow("embedded exception id")
        << QByteArray(R"({"id_cobro":1,"excepcion_cobro":{"id_cobro":"x"}})") << 0 << true;
    // The record also has no id_cobro, so the row shows in passing that a missing id does not
    // throw, only an unreadable one.
    QTest::newRow("exception not an object is ignored") << QByteArray(R"({"excepcion_cobro":"x"})") << 0 << false;
    QTest::newRow("pending service id") << QByteArray(R"({"id_servicio":"abc"})") << 1 << true;
    QTest::newRow("pending service without id") << QByteArray(R"({})") << 1 << false;
    QTest::newRow("resolver id") << QByteArray(R"({"id_resolucion":"1.5"})") << 2 << true;
    QTest::newRow("resolver service id") << QByteArray(R"({"id_resolucion":3,"id_servicio":"s"})") << 2 << true;
    // Both ids would fail in the resolver's result, but a detraction item accepts the record all
    // the same.
    QTest::newRow("detraction ids are lenient") << QByteArray(R"({"id_resolucion":"x","id_servicio":"y"})") << 3 << false;
}

// Only DecodeException counts as the expected failure. The decoded records are thrown away, since
// the question is just whether decoding finishes.
void TstCobrosRegistros::badIdsFailTheRecord()
{
    QFETCH(QByteArray, json);
    QFETCH(int, record);
    QFETCH(bool, fails);
    bool threw = false;
    try {
        switch (record) {
        case 0: Cobro::fromJson(obj(json)); break;
        case 1: ServicioPendiente::fromJson(obj(json)); break;
        case 2: DetraccionResolverResult::fromJson(obj(json)); break;
        default: DetraccionSpotItem::fromJson(obj(json)); break;
        }
    } catch (const DecodeException &) {
        threw = true;
    }
    QCOMPARE(threw, fails);
}

void TstCobrosRegistros::cobroLabels_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QString>("tercero");
    QTest::addColumn<QString>("cliente");
    QTest::addColumn<QString>("tipo");
    QTest::addColumn<QString>("descripcion");
    QTest::addColumn<QString>("detalle");
    // The third party's name is shown with its blanks kept, while the guide is trimmed and
    // preferred to the reference. With no client name for the service, the client label falls back
    // to the third party, and the type code is matched without regard to case.
    QTest::newRow("service collection")
        << QByteArray(R"({"tercero_nombre":" Andes SAC ","tipo_cobro":"PAGO_TOTAL","servicio_guia":" T001-5 ","referencia":"op 9"})")
        << " Andes SAC " << " Andes SAC " << "Pago total" << " Andes SAC " << "T001-5";
    // With no name the document number stands in. The ledger description follows the third party,
    // "20100", and not the client "Norte", although both are known.
    QTest::newRow("document and client of the service")
        << QByteArray(R"({"tercero_nro_doc":"20100","cliente_servicio_nombre":" Norte ","tipo_cobro":"adelanto","referencia":" op 9 "})")
        << "20100" << "Norte" << "Adelanto" << "20100" << "op 9";
    // The third party's id comes before the service id in the client label. A type code without a
    // label of its own, such as "canje", is shown as it came.
    QTest::newRow("only ids") << QByteArray(R"({"id_tercero":7,"id_servicio":3,"tipo_cobro":"canje"})")
                              << "Tercero #7" << "Tercero #7" << "canje" << "Tercero #7" << "<none>";
    // The third party label does not use the service id and stays a dash; the description then
    // takes the client label instead of showing the dash.
    QTest::newRow("service id alone") << QByteArray(R"({"id_servicio":3})")
                                      << "—" << "Cliente (servicio #3)" << "—" << "Cliente (servicio #3)" << "<none>";
    QTest::newRow("nothing") << QByteArray(R"({})") << "—" << "—" << "—" << "Cobro" << "<none>";
    // A financial or administrative origin changes how both ledger texts are built: the
    // description comes from the concept and subtype, and the detail joins the generic and
    // specific economic names with a middle dot. The origin is matched after trimming and without
    // regard to case.
    QTest::newRow("administrative income")
        << QByteArray(R"({"origen_cobro":" Financiero ","concepto_financiero":"linea_credito","tipo_cobro":"disposicion",
                         "economico_generica":"Financiamiento","economico_especifica":"Línea"})")
        << "—" << "—" << "disposicion" << "Línea de crédito disposición" << "Financiamiento · Línea";
    // The origin may also arrive under the shorter key. Without codes the description is a fixed
    // text, and a blank reference gives no detail at all, not an empty one.
    QTest::newRow("administrative income without codes")
        << QByteArray(R"({"origen":"administrativo","referencia":" "})")
        << "—" << "—" << "—" << "Ingreso administrativo" << "<none>";
}

void TstCobrosRegistros::cobroLabels()
{
    QFETCH(QByteArray, json);
    const Cobro c = Cobro::fromJson(obj(json));
    QTEST(c.terceroLabel(), "tercero");
    QTEST(c.clienteServicioLabel(), "cliente");
    QTEST(c.tipoCobroLabel(), "tipo");
    QTEST(c.descripcionLedgerCaja(), "descripcion");
    QTEST(opt(c.detalleLedgerCaja()), "detalle");
}

// Covers the three outcomes for an amount of the embedded exception: readable, unreadable in a
// required field, which gives zero, and missing in an optional field, which stays absent.
void TstCobrosRegistros::excepcion()
{
    const Cobro c = Cobro::fromJson(obj(R"({"excepcionCobro":{"tipo":" EXCESO ","monto_total_referencia":"x",
        "monto_cobro_pago_total":1200.5,"monto_custodia":"30","cerradoEnUtc":"2026-03-01T10:00:00"}})"));
    // A failed QVERIFY returns from the test, which is what makes the dereference on the next line
    // valid.
    QVERIFY(c.excepcionCobro);
    const ExcepcionCobro &e = *c.excepcionCobro;
    QCOMPARE(e.tipo, ExcepcionCobroTipo::exceso);
    QCOMPARE(e.montoTotalReferencia, Decimal());
    QCOMPARE(e.montoCobroPagoTotal.toString(), QStringLiteral("1200.50"));
    QCOMPARE(opt(e.montoCustodia), QStringLiteral("30.00"));
    QVERIFY(!e.montoDescuento);
    QCOMPARE(e.moneda, QStringLiteral("PEN"));
    // A time without zone is UTC.
    QCOMPARE(e.cerradoEnUtc->toUTC(), QDateTime(QDate(2026, 3, 1), QTime(10, 0), Qt::UTC));
    // An unknown type does not fail the record; it falls back to defecto.
    QCOMPARE(ExcepcionCobro::fromJson(obj(R"({"tipo":"otro"})")).tipo, ExcepcionCobroTipo::defecto);
}

// A lone comma is read as the decimal mark, so "700,5" is 700.50. Text with both a dot and a comma
// is not guessed at: "1.234,50" gives 0.00, as do blanks and booleans, because this total always
// has a value.
void TstCobrosRegistros::servicioAmounts_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QString>("total");
    QTest::newRow("grouped comma text") << QByteArray(R"({"monto_total":"1.234,50"})") << "0.00";
    QTest::newRow("comma decimal") << QByteArray(R"({"monto_total":"700,5"})") << "700.50";
    QTest::newRow("number") << QByteArray(R"({"monto_total":650})") << "650.00";
    QTest::newRow("blank") << QByteArray(R"({"monto_total":" "})") << "0.00";
    QTest::newRow("boolean") << QByteArray(R"({"monto_total":true})") << "0.00";
}

void TstCobrosRegistros::servicioAmounts()
{
    QFETCH(QByteArray, json);
    QTEST(servicio(json).montoTotal.toString(), "total");
}

void TstCobrosRegistros::spotRule_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<bool>("sujeta");
    // Road freight (code 027) is subject above S/ 400; the bound itself is not.
    QTest::newRow("PEN 400") << QByteArray(R"({"moneda":"PEN","monto_total":400})") << false;
    // The first cent above the bound already counts, so the comparison has to be a strict "greater
    // than" on exact amounts.
    QTest::newRow("PEN 400.01") << QByteArray(R"({"moneda":"PEN","monto_total":400.01})") << true;
    QTest::newRow("PEN 650") << QByteArray(R"({"moneda":"PEN","monto_total":650})") << true;
    QTest::newRow("pen in blanks 650") << QByteArray(R"({"moneda":" pen ","monto_total":"650"})") << true;
    QTest::newRow("no currency is PEN") << QByteArray(R"({"monto_total":401})") << true;
    QTest::newRow("USD 650") << QByteArray(R"({"moneda":"USD","monto_total":650})") << false;
    // A detraction amount above 0.01 makes the operation subject by itself, whatever the currency
    // and total: here 10 USD would not qualify otherwise. The next row shows that 0.01 is still
    // treated as none.
    QTest::newRow("detraction 0.02") << QByteArray(R"({"moneda":"USD","monto_total":10,"monto_detraccion":0.02})") << true;
    QTest::newRow("detraction 0.01") << QByteArray(R"({"moneda":"PEN","monto_total":10,"monto_detraccion":0.01})") << false;
}

void TstCobrosRegistros::spotRule()
{
    QFETCH(QByteArray, json);
    QTEST(servicio(json).operacionSujetaDetraccionSpot(), "sujeta");
}

// A choice is due when management is required as a real boolean and nothing has settled it yet.
// The mode "cliente", trimmed and in any case, settles it, and so does resolution id 4; the mode
// "pendiente" and resolution id 0 do not.
void TstCobrosRegistros::detraccionChoice()
{
    QVERIFY(!servicio(R"({"requiere_gestion_detraccion":true,"modo_detraccion":" Cliente "})").debeElegirDetraccion());
    QVERIFY(servicio(R"({"requiere_gestion_detraccion":true,"modo_detraccion":"pendiente"})").debeElegirDetraccion());
    QVERIFY(servicio(R"({"requiere_gestion_detraccion":true,"id_resolucion_detraccion":0})").debeElegirDetraccion());
    QVERIFY(!servicio(R"({"requiere_gestion_detraccion":true,"id_resolucion_detraccion":4})").debeElegirDetraccion());
    QVERIFY(!servicio(R"({"requiere_gestion_detraccion":"true"})").debeElegirDetraccion());

    // The source carries expense 8 and the mode "empresa", so the copies below can show which
    // values survive a null argument.
    const ServicioPendiente s = servicio(R"({"id_servicio":3,"requiere_gestion_detraccion":true,"id_gasto_detraccion":8,
                                             "modo_detraccion":"empresa","monto_total":900})");
    // A null expense keeps the one already held, so 8 remains. The copy takes resolution 12 and
    // the new mode, and no longer asks for management, while fields outside the arguments, such as
    // the total, carry over.
    const ServicioPendiente sinGasto = s.copyWith(std::nullopt, 12, QStringLiteral("cliente"));
    QCOMPARE(sinGasto.idGastoDetraccion, std::optional<qint64>(8));
    QCOMPARE(sinGasto.idResolucionDetraccion, std::optional<qint64>(12));
    QCOMPARE(sinGasto.modoDetraccion, std::optional<QString>(QStringLiteral("cliente")));
    QVERIFY(!sinGasto.requiereGestionDetraccion);
    QCOMPARE(sinGasto.montoTotal, s.montoTotal);
    // The mode does not follow the expense's rule: a null mode clears the field, so "empresa" is
    // gone from this copy. A caller who wants to keep it has to pass it again.
    const ServicioPendiente conGasto = s.copyWith(21, 12, std::nullopt);
    QCOMPARE(conGasto.idGastoDetraccion, std::optional<qint64>(21));
    QVERIFY(!conGasto.modoDetraccion);
}

// The client label tries the name, the document number and then the id, and ends in "#?" when
// there is none. A blank name counts as missing.
void TstCobrosRegistros::servicioLabels()
{
    QCOMPARE(servicio(R"({"cliente_nombre":" ","cliente_nro_doc":"20100","id_cliente":4})").clienteLabel(), QStringLiteral("20100"));
    QCOMPARE(servicio(R"({"id_cliente":4})").clienteLabel(), QStringLiteral("Cliente #4"));
    QCOMPARE(servicio(R"({})").clienteLabel(), QStringLiteral("Cliente #?"));
    // The guide, origin and destination are joined by middle dots, with an arrow put before the
    // destination. The load description "x" is left out because the other parts already describe
    // the service; it is used only when they are missing, and the id comes last.
    QCOMPARE(servicio(R"({"numero_guia_remision":"T001-9","origen":"Lima","destino":"Ica","descripcion_carga":"x"})").descripcionCorta(),
             QStringLiteral("Guía T001-9 · Lima · → Ica"));
    QCOMPARE(servicio(R"({"origen":" ","descripcion_carga":"Cemento"})").descripcionCorta(), QStringLiteral("Cemento"));
    QCOMPARE(servicio(R"({"id_servicio":"15"})").descripcionCorta(), QStringLiteral("Servicio #15"));
}

void TstCobrosRegistros::detraccionItem()
{
    // Flags are read leniently in this record: "1", the number 2 and " TRUE " all count as true.
    // The bank confirmation marks the payment as confirmed because the mode is the client's and
    // pago_confirmado is not given.
    const DetraccionSpotItem d = DetraccionSpotItem::fromJson(obj(R"({"fecha":" 2026-03-02T10:30:00 ","modo":"Cliente",
        "cobro_bn_confirmado":"1","estado_spot":"pendiente","monto_total":"1180.5","monto_detraccion":"x",
        "puede_editar_modo":2,"archivo_constancia_file_id":"  ","pendiente_designacion":" TRUE "})"));
    QCOMPARE(d.fecha, std::optional<QDate>(QDate(2026, 3, 2)));
    QVERIFY(d.pagoConfirmado);
    QVERIFY(d.esCliente());
    // The state is pending, yet the client's mode rules out the bulk text; the company item below,
    // with the same state, allows it.
    QVERIFY(!d.puedeTxtMasivo());
    QCOMPARE(d.montoTotal.toString(), QStringLiteral("1180.50"));
    QCOMPARE(d.montoDetraccion, Decimal());
    QVERIFY(d.puedeEditarModo);
    QVERIFY(d.pendienteDesignacion);
    QVERIFY(!d.tieneArchivoConstancia());

    // A short date is read whole and fails; the fallback flag only counts for "cliente".
    const DetraccionSpotItem e = DetraccionSpotItem::fromJson(obj(R"({"fecha":"2026-3-2","modo":"Empresa",
        "cobro_bn_confirmado":true,"estado_spot":"pendiente"})"));
    QVERIFY(!e.fecha);
    QVERIFY(!e.pagoConfirmado);
    QVERIFY(e.puedeTxtMasivo());
    // The state must be exactly "pendiente" for the bulk text: a capital letter is enough to
    // refuse it, although the mode is compared without regard to case.
    QVERIFY(!DetraccionSpotItem::fromJson(obj(R"({"modo":"empresa","estado_spot":"Pendiente"})")).puedeTxtMasivo());
    QVERIFY(DetraccionSpotItem::fromJson(obj(R"({"estado_spot":"CONSTANCIA"})")).tieneConstancia());
    // When pago_confirmado is present its value decides, so "no" is not overridden by the fallback
    // flag even in the client's mode.
    QVERIFY(!DetraccionSpotItem::fromJson(obj(R"({"modo":"cliente","pago_confirmado":"no","cobro_bn_confirmado":true})")).pagoConfirmado);
}

void TstCobrosRegistros::detraccionOrder()
{
    // The items are given out of order, and each differs from a neighbour in one sort key: date,
    // series or number. Two have only a full document number, from which the series and number
    // must be taken: "f001-130" splits into f001 and 130 and ranks with F001 despite its case.
    const QList<DetraccionSpotItem> items = {
        detraccion({}, "F009", {}, {}),
        detraccion("2026-03-01", "F001", "99", {}),
        detraccion("2026-03-01", "F001", "120", {}),
        detraccion("2026-03-02", "F001", "1", {}),
        detraccion("2026-03-01", "F002", "5", {}),
        detraccion("2026-03-01", {}, {}, "f001-130"),
        detraccion("2026-03-01", {}, {}, "-77"),
    };
    // Each item becomes "day series number", so one list comparison checks the whole order. An
    // item without a series shows its document number, and a missing number leaves the trailing
    // blank seen in the expected texts.
    QStringList got;
    for (const DetraccionSpotItem &d : ordenarDetraccionesPorFechaYNumero(items))
        got << (d.fecha ? d.fecha->toString(QStringLiteral("dd")) : QStringLiteral("--")) + QLatin1Char(' ')
                   + d.serie.value_or(d.nroComprobante.value_or(QString())) + QLatin1Char(' ') + d.numero.value_or(QString());
    // The 2nd before the 1st; F002 before F001; 130 and 120 before 99 by number; "-77" keeps
    // its whole text as series; undated last.
    QCOMPARE(got, QStringList({"02 F001 1", "01 F002 5", "01 f001-130 ", "01 F001 120", "01 F001 99", "01 -77 ", "-- F009 "}));
    // An item compared with itself must tie; any other answer would make the order contradictory.
    QCOMPARE(compararDetraccionesPorFechaYNumero(items.at(1), items.at(1)), 0);
}

// Label and option are resolved by separate rules and need not agree, so each has its own column.
// A draw on the card with the subtype "otros", for instance, reads "Otro ingreso" but selects the
// loan option.
void TstCobrosRegistros::conceptoLabels_data()
{
    QTest::addColumn<QString>("concepto");
    QTest::addColumn<QString>("subtipo");
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("opcion");
    QTest::newRow("line draw") << "linea_credito" << "disposicion" << "Línea de crédito disposición" << "disposicion_linea";
    QTest::newRow("card draw") << " Tarjeta_Credito " << "disposicion" << "Tarjeta de crédito disposición" << "disposicion_tarjeta";
    // With the concept of a line but no matching subtype, the label covers line and card together,
    // while the option still has to be a single one and is the card's.
    QTest::newRow("line other") << "linea_credito" << "otros" << "Línea / Tarjeta disposición" << "disposicion_tarjeta";
    QTest::newRow("card other") << "disposicion_tarjeta" << "otros" << "Otro ingreso" << "prestamo";
    QTest::newRow("loan subtype") << "" << "PRESTAMO" << "Préstamo obtenido" << "prestamo";
    QTest::newRow("personal") << "x" << "personal" << "Préstamo obtenido" << "prestamo";
    QTest::newRow("capital") << "" << "capital" << "Aporte de capital" << "aporte_capital";
    // A received refund has a label but no option of its own, so it selects the loan option.
    QTest::newRow("refund") << "" << "devolucion_recibida" << "Devolución recibida" << "prestamo";
    QTest::newRow("both missing") << "" << "" << "—" << "<none>";
    // When neither code is known, the label shows the subtype, or the concept if there is no
    // subtype, trimmed and in lower case. No option is selected then, so callers must handle an
    // empty result.
    QTest::newRow("unknown codes") << "canje" << "raro" << "raro" << "<none>";
    QTest::newRow("unknown concept alone") << " Canje " << "" << "canje" << "<none>";
}

void TstCobrosRegistros::conceptoLabels()
{
    QFETCH(QString, concepto);
    QFETCH(QString, subtipo);
    // An empty cell in a row stands for a code that is not given at all, not for an empty code.
    const auto codigo = [](const QString &c) { return c.isEmpty() ? std::nullopt : std::optional<QString>(c); };
    QTEST(ConceptoFinancieroAdministrativo::labelForDisplay(codigo(concepto), codigo(subtipo)), "label");
    const std::optional<OpcionTipoIngresoAdministrativo> o =
        ConceptoFinancieroAdministrativo::opcionPorConceptoYSubtipo(codigo(concepto), codigo(subtipo));
    QTEST(o ? o->id : QStringLiteral("<none>"), "opcion");
}

// Guards the list of options against the two lookups. A new option has to map back to its own id
// from its concept and subtype, and its two label lines joined by a blank must equal the display
// label.
void TstCobrosRegistros::conceptoOptions()
{
    using namespace ConceptoFinancieroAdministrativo;
    QStringList labels;
    for (const OpcionTipoIngresoAdministrativo &o : opciones()) {
        // Each option maps back to itself and reads as its own two lines on one.
        QCOMPARE(opcionPorConceptoYSubtipo(o.conceptoFinanciero, o.subtipoFinanciero)->id, o.id);
        labels << labelForDisplay(o.conceptoFinanciero, o.subtipoFinanciero);
        QCOMPARE(labels.last(), o.etiquetaLinea1 + QLatin1Char(' ') + o.etiquetaLinea2);
    }
    // The order of the options is part of the check, so adding or moving one means changing this
    // list too.
    QCOMPARE(labels, QStringList({"Préstamo obtenido", "Aporte de capital", "Línea de crédito disposición",
                                  "Tarjeta de crédito disposición"}));
    // Ids are matched exactly: "prestamo" is an option's id, but the capital letter makes this one
    // unknown.
    QVERIFY(!opcionPorId(QStringLiteral("Prestamo")));
    // The subtype is shown only for an administrative or financial origin, here recognised despite
    // blanks and capitals. For a service the same subtype gives a dash.
    QCOMPARE(etiquetaSubtipoEnTabla(QStringLiteral(" FINANCIERO "), QStringLiteral("otros")), QStringLiteral("Otro ingreso"));
    QCOMPARE(etiquetaSubtipoEnTabla(QStringLiteral("servicio"), QStringLiteral("otros")), QStringLiteral("—"));
}

// Only confirmed collections tied to a service are added up: 50 + 20.25 = 70.25 for service 3. The
// draft of 100, the annulled 70 and the 9 without a service are left out.
void TstCobrosRegistros::acumuladoPorServicio()
{
    QList<Cobro> cobros;
    for (const QByteArray &json : {QByteArray(R"({"id_servicio":3,"monto":100,"estado":"borrador"})"),
                                   QByteArray(R"({"id_servicio":3,"monto":50,"estado":" Confirmado "})"),
                                   QByteArray(R"({"id_servicio":3,"monto":20.25,"estado":"confirmado"})"),
                                   QByteArray(R"({"id_servicio":4,"monto":70,"estado":"anulado"})"),
                                   QByteArray(R"({"monto":9,"estado":"confirmado"})")})
        cobros << Cobro::fromJson(obj(json));
    const QHash<qint64, Decimal> acumulado = CobrosListadoMontos::acumuladoPorServicio(cobros);
    // Service 4 has only an annulled collection and gets no entry, rather than an entry of zero,
    // so a reader of the hash needs a default.
    QCOMPARE(acumulado.size(), 1);
    QCOMPARE(acumulado.value(3).toString(), QStringLiteral("70.25"));
    QVERIFY(CobrosListadoMontos::cobroEsAnulado(cobros.at(3)));
    QVERIFY(!CobrosListadoMontos::cobroEsAnulado(cobros.at(1)));
}

// Each place is shortened before the two are joined: only the first line is kept, and the text is
// cut at a comma or at a hyphen with blanks around it.
void TstCobrosRegistros::routeAndDossierTexts_data()
{
    QTest::addColumn<QString>("origen");
    QTest::addColumn<QString>("destino");
    QTest::addColumn<QString>("ruta");
    const QString lugar39 = QStringLiteral("Asentamiento Humano Los Jardines Norte1");
    QTest::newRow("city, country") << "Lima, Perú" << "Arequipa" << "Lima → Arequipa";
    QTest::newRow("blank-surrounded hyphen") << "Trujillo - La Esperanza" << "" << "Trujillo";
    QTest::newRow("hyphen inside a name") << "Villa-Rica" << "" << "Villa-Rica";
    // The 39 characters plus "X" make 40, which is too long: 35 are kept and an ellipsis added, 36
    // in total.
    QTest::newRow("40 characters") << lugar39 + "X" << "" << lugar39.left(35) + "…";
    QTest::newRow("several lines") << "Callao\r\nAv. Argentina 123" << "Ica\nkm 5" << "Callao → Ica";
    // The arrow appears only when both ends have text; with one end blank the other stands alone,
    // trimmed.
    QTest::newRow("destination alone") << "  " << " Cusco " << "Cusco";
    QTest::newRow("neither") << "" << "" << "—";
    // Cutting at this comma would leave nothing, so the text is kept whole.
    QTest::newRow("comma first") << ", Lima" << "" << ", Lima";
}

// The checks after the first comparison do not use the row's values and simply run again with
// every row.
void TstCobrosRegistros::routeAndDossierTexts()
{
    QFETCH(QString, origen);
    QFETCH(QString, destino);
    QFETCH(QString, ruta);
    // The namespace has to be written out, since the local variable ruta holds the expected text.
    QCOMPARE(cobros_textos::ruta(origen, destino), ruta);
    QCOMPARE(cobros_textos::ruta(std::nullopt, std::nullopt), QStringLiteral("—"));

    // The dossier: code, else guide number, else the service's id, else a dash.
    QCOMPARE(cobros_textos::expedienteDesdeServicio(QStringLiteral(" EXP-7 "), QStringLiteral("T001-9"), 4),
             QStringLiteral("EXP-7"));
    QCOMPARE(cobros_textos::expedienteDesdeServicio(QStringLiteral(" "), QStringLiteral(" T001-9 "), 4),
             QStringLiteral("T001-9"));
    QCOMPARE(cobros_textos::expedienteDesdeServicio(std::nullopt, std::nullopt, 4), QStringLiteral("Servicio #4"));
    QCOMPARE(cobros_textos::expedienteDesdeServicio(std::nullopt, std::nullopt, std::nullopt), QStringLiteral("—"));
}

KORVAN_TEST_MAIN(TstCobrosRegistros)

} // namespace tst_cobros_registros

#include "tst_cobros_registros.moc"
