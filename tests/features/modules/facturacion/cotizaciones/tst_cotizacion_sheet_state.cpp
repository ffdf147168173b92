/*
 * Checks the state object behind a quotation editor by driving it directly, without a window or a
 * server. Each test builds its own CotizacionSheetState, fills it through helpers or a JSON
 * detail, and reads back its fields, its validation message, its enabled controls or the JSON body
 * it would send. Tests with a _data partner get their inputs and expected values as table rows
 * from that partner. Other tests walk one state through a sequence of calls, where later checks
 * depend on what earlier calls left behind. JSON bodies are compared as bytes, so key order and
 * number format are part of what is checked.
 */
#include "features/modules/facturacion/cotizaciones/forms/cotizacion_sheet_state.h"
#include "features/modules/facturacion/cotizaciones/models/cotizacion_resumen.h"

#include "facturacion_test_support.h"

#include <QJsonDocument>
#include <QTest>
#include "test_main.h"

namespace tst_cotizacion_sheet_state {

namespace {

using facturacion_test::obj;

// A fixed day keeps date results exact. It is the default issue date 2026-03-10, and the credit
// instalment in formBody falls 30 days after it, on 2026-04-09.
const QDate kHoy(2026, 3, 10);

// Leaves cotizacionId unset, which makes the state a new quotation. The defaults are a
// four-character series and PEN, so tests that do not care about opening values start from a valid
// pair.
CotizacionSheetState nueva(const QString &serie = QStringLiteral("COT1"), const QString &moneda = QStringLiteral("PEN"))
{
    CotizacionSheetState::Entradas e;
    e.companyId = 12;
    e.branchId = 7;
    e.serieDefault = serie;
    e.monedaInicial = moneda;
    return CotizacionSheetState(e, kHoy);
}

// Setting cotizacionId is what makes the state an existing quotation. No default series or
// currency is given here, so tests either set them, load them through a detail, or rely on the
// state's own fallback.
CotizacionSheetState existente(qint64 id = 41)
{
    CotizacionSheetState::Entradas e;
    e.companyId = 12;
    e.branchId = 7;
    e.cotizacionId = id;
    return CotizacionSheetState(e, kHoy);
}

// Lines written "description|quantity|price".
void ponerLineas(CotizacionSheetState &s, const QStringList &lineas)
{
    s.lineas.clear();
    for (const QString &l : lineas) {
        const QStringList p = l.split(QLatin1Char('|'));
        CotizacionLineaDetalle linea;
        // QStringList::value gives an empty string for a missing part, so a short text does not
        // fail. The parts are stored untrimmed and unparsed, which lets the rows pass bad numbers
        // and stray blanks. Fields not set here keep the line's defaults, such as unit NIU.
        linea.descripcion = p.value(0);
        linea.cantidad = p.value(1);
        linea.precio = p.value(2);
        s.lineas.append(linea);
    }
}

// Leaves tipoDoc alone, so a test can set a blank document type before the call and still see how
// the body fills it in.
void ponerCliente(CotizacionSheetState &s)
{
    s.razonSocial = QStringLiteral("Zeta Transportes SAC");
    s.numDoc = QStringLiteral("20100000001");
}

Cliente cliente(qint64 id, const QString &ruc, const QString &razon, bool activo = true,
                const QString &comercial = QString())
{
    // A null name leaves the field as Cliente creates it, while a text of blanks is stored as
    // given. That lets tests tell a client without a name from one whose name is only spaces.
    Cliente c;
    c.idCliente = id;
    c.rucCliente = ruc;
    if (!razon.isNull())
        c.razonSocial = razon;
    if (!comercial.isNull())
        c.nombreComercial = comercial;
    c.esActivo = activo;
    return c;
}

} // namespace

// Qt Test runs the private slots as tests and pairs each name with its _data slot by spelling, so
// both must be renamed together. There are no members, hence no state passes from one test to
// another.
class TstCotizacionSheetState : public QObject
{
    Q_OBJECT

private slots:
    void opening_data();
    void opening();
    void validar_data();
    void validar();
    void lineaFromMap_data();
    void lineaFromMap();
    void modeAndUnitSwitches();
    void summary_data();
    void summary();
    void formBody_data();
    void formBody();
    void upstreamFromValues_data();
    void upstreamFromValues();
    void detailLoad();
    void failedLoadCannotSave();
    void controls();
    void catalogueClients();
    void suggestions();
    void actionReply_data();
    void actionReply();
};

void TstCotizacionSheetState::opening_data()
{
    QTest::addColumn<QString>("serie");
    QTest::addColumn<QString>("moneda");
    QTest::addColumn<QString>("serieEsperada");
    QTest::addColumn<QString>("monedaEsperada");
    // The series is trimmed and then must have exactly four characters, or COT1 replaces it. The
    // currency is trimmed and upper-cased, so " usd " becomes USD, while EUR and an empty text
    // both end as PEN.
    QTest::newRow("four characters") << "CT02" << "PEN" << "CT02" << "PEN";
    QTest::newRow("trimmed") << " CT02 " << " usd " << "CT02" << "USD";
    QTest::newRow("three") << "COT" << "EUR" << "COT1" << "PEN";
    QTest::newRow("five") << "COT12" << "" << "COT1" << "PEN";
    QTest::newRow("empty") << "" << "USD" << "COT1" << "USD";
}

void TstCotizacionSheetState::opening()
{
    QFETCH(QString, serie);
    QFETCH(QString, moneda);
    QFETCH(QString, serieEsperada);
    QFETCH(QString, monedaEsperada);
    const CotizacionSheetState s = nueva(serie, moneda);
    QCOMPARE(s.serie, serieEsperada);
    QCOMPARE(s.moneda, monedaEsperada);
    QCOMPARE(s.fechaEmision, QStringLiteral("2026-03-10"));
    QCOMPARE(s.diasValidez, QStringLiteral("15"));
    QCOMPARE(s.formaPago, QStringLiteral("Contado"));
    // A new quotation opens with one ready line instead of an empty list, so the user can type at
    // once.
    QCOMPARE(s.lineas.size(), 1);
    QCOMPARE(s.lineas[0].cantidad, QStringLiteral("1"));
    QCOMPARE(s.lineas[0].unidad, QStringLiteral("NIU"));
    QCOMPARE(s.lineas[0].tipoItem(), QStringLiteral("bien"));
}

void TstCotizacionSheetState::validar_data()
{
    QTest::addColumn<QString>("serie");
    QTest::addColumn<QString>("dias");
    QTest::addColumn<QStringList>("lineas");
    QTest::addColumn<QString>("formaPago");
    QTest::addColumn<QString>("mensaje");
    const QStringList una{QStringLiteral("Flete|2|118")};
    // Shared by the rows where no line has both a description and a price. An empty price counts
    // as missing here, unlike an unreadable one, which gets a message with its line number.
    const QString lineaFalta = QStringLiteral("Añade al menos una línea con descripción y precio (incl. IGV).");
    QTest::newRow("valid") << "COT1" << "15" << una << "Contado" << "";
    QTest::newRow("series of 3") << "COT" << "15" << una << "Contado"
                                 << "La serie debe tener exactamente 4 caracteres (ej. COT1).";
    QTest::newRow("series of 5") << "COT12" << "15" << una << "Contado"
                                 << "La serie debe tener exactamente 4 caracteres (ej. COT1).";
    // Blanks around the number are accepted; the body later carries a plain 7.
    QTest::newRow("days 7 with blanks") << "COT1" << " 7 " << una << "Contado" << "";
    QTest::newRow("days 0") << "COT1" << "0" << una << "Contado" << "Días de validez inválidos.";
    QTest::newRow("days negative") << "COT1" << "-3" << una << "Contado" << "Días de validez inválidos.";
    QTest::newRow("days letters") << "COT1" << "x" << una << "Contado" << "Días de validez inválidos.";
    QTest::newRow("no description") << "COT1" << "15" << QStringList{"|1|118"} << "Contado" << lineaFalta;
    QTest::newRow("described, price empty") << "COT1" << "15" << QStringList{"Flete|1|"} << "Contado" << lineaFalta;
    QTest::newRow("price letters") << "COT1" << "15" << QStringList{"Flete|1|abc"} << "Contado"
                                   << "Línea 1: Precio no válido.";
    QTest::newRow("price negative") << "COT1" << "15" << QStringList{"Flete|1|-5"} << "Contado"
                                    << "Línea 1: El precio no puede ser negativo.";
    // A point and a comma together, as in 1.234,50, are refused instead of being guessed at. The
    // same text counts as 0 in the summary.
    QTest::newRow("price grouped and decimal comma") << "COT1" << "15" << QStringList{"Flete|1|1.234,50"}
                                                      << "Contado" << "Línea 1: Precio no válido.";
    QTest::newRow("quantity blank") << "COT1" << "15" << QStringList{"Flete||118"} << "Contado"
                                    << "Línea 1: Indica la cantidad.";
    // The message counts lines from 1, so index 1 in the list is reported as "Línea 2". The first
    // line is valid, which shows that checking goes on past it.
    QTest::newRow("second line's quantity") << "COT1" << "15" << QStringList{"Flete|1|118", "Estiba|x|10"}
                                            << "Contado" << "Línea 2: Cantidad no válida.";
    // A line without a description is skipped before its numbers are read, so x and abc cause no
    // error as long as another line is complete.
    QTest::newRow("undescribed bad line is ignored") << "COT1" << "15" << QStringList{"Flete|1|118", "|x|abc"}
                                                     << "Contado" << "";
    QTest::newRow("thousands quantity") << "COT1" << "15" << QStringList{"Flete|1,250|1"} << "Contado" << "";
    // A total of 0 passes for cash but not for credit, as the next row shows; a credit body
    // carries an instalment with the total as its amount.
    QTest::newRow("price 0 cash") << "COT1" << "15" << QStringList{"Flete|1|0"} << "Contado" << "";
    QTest::newRow("price 0 credit") << "COT1" << "15" << QStringList{"Flete|1|0"} << "Credito"
                                    << "Para crédito el total debe ser mayor a 0 (revisá cantidades y precios).";
    QTest::newRow("credit") << "COT1" << "15" << una << "Credito" << "";
}

void TstCotizacionSheetState::validar()
{
    QFETCH(QString, serie);
    QFETCH(QString, dias);
    QFETCH(QStringList, lineas);
    QFETCH(QString, formaPago);
    QFETCH(QString, mensaje);
    CotizacionSheetState s = nueva();
    s.serie = serie;
    s.diasValidez = dias;
    s.formaPago = formaPago;
    ponerCliente(s);
    ponerLineas(s, lineas);
    // validar returns an empty optional when the state is valid. Mapping that to an empty text
    // lets one column serve for both outcomes, since the error messages are not empty.
    QCOMPARE(s.validar().value_or(QString()), mensaje);
}

void TstCotizacionSheetState::lineaFromMap_data()
{
    QTest::addColumn<QByteArray>("row");
    QTest::addColumn<int>("modo");
    QTest::addColumn<QString>("precio");
    QTest::addColumn<QByteArray>("detalle");
    // Without a rate the line gets 18, so a unit value of 100 becomes a price of 118 with tax, and
    // detalle divides back to 100. The mode column follows the code: 0 for none, 1 for SERV, 2 for
    // PROD, 3 for zz and 4 for another code such as X-77.
    QTest::newRow("value only is taxed at 18")
        << QByteArray("{\"descripcion\":\"Flete\",\"mto_valor_unitario\":100}") << 0 << "118"
        << QByteArray("{\"codigo\":\"\",\"descripcion\":\"Flete\",\"unidad\":\"NIU\",\"cantidad\":1,"
                      "\"mto_valor_unitario\":100,\"tip_afe_igv\":\"10\",\"porcentaje_igv\":18}");
    // With rate 0 the price equals the unit value, 100, and the fractional quantity 2.5 survives.
    // A line read and written again must give the same detail.
    QTest::newRow("exempt 20 round trip")
        << QByteArray("{\"codigo\":\"SERV\",\"descripcion\":\"Flete\",\"unidad\":\"ZZ\",\"cantidad\":2.5,"
                      "\"mto_valor_unitario\":100,\"tip_afe_igv\":\"20\",\"porcentaje_igv\":0}")
        << 1 << "100"
        << QByteArray("{\"codigo\":\"SERV\",\"descripcion\":\"Flete\",\"unidad\":\"ZZ\",\"cantidad\":2.5,"
                      "\"mto_valor_unitario\":100,\"tip_afe_igv\":\"20\",\"porcentaje_igv\":0}");
    // precio_unitario already includes tax, so it is kept as the price and the unit value is
    // derived: 59 / 1.18 = 50. The quantity arrives as text and leaves as a number.
    QTest::newRow("price with IGV as given, manual code")
        << QByteArray("{\"codigo\":\"X-77\",\"descripcion\":\"Estiba\",\"precio_unitario\":59,\"cantidad\":\"3\"}")
        << 4 << "59"
        << QByteArray("{\"codigo\":\"X-77\",\"descripcion\":\"Estiba\",\"unidad\":\"NIU\",\"cantidad\":3,"
                      "\"mto_valor_unitario\":50,\"tip_afe_igv\":\"10\",\"porcentaje_igv\":18}");
    // Numbers given as text may have a decimal comma or a leading blank: "100,5" is read as 100.5
    // and " 25" as 25, so the price is 100.5 x 1.25 = 125.625. The unit kg is normalised to KGM.
    QTest::newRow("rate given as text")
        << QByteArray("{\"descripcion\":\"A\",\"mto_valor_unitario\":\"100,5\",\"porcentaje_igv\":\" 25\","
                      "\"unidad\":\"kg\"}")
        << 0 << "125.625"
        << QByteArray("{\"codigo\":\"\",\"descripcion\":\"A\",\"unidad\":\"KGM\",\"cantidad\":1,"
                      "\"mto_valor_unitario\":100.5,\"tip_afe_igv\":\"10\",\"porcentaje_igv\":25}");
    // The unreadable text stays in the price field where the user can see and correct it, while
    // the detail sends 0. The missing unit becomes ZZ because of the code zz.
    QTest::newRow("unreadable value text stays")
        << QByteArray("{\"descripcion\":\"A\",\"mto_valor_unitario\":\"abc\",\"codigo\":\"zz\"}") << 3 << "abc"
        << QByteArray("{\"codigo\":\"zz\",\"descripcion\":\"A\",\"unidad\":\"ZZ\",\"cantidad\":1,"
                      "\"mto_valor_unitario\":0,\"tip_afe_igv\":\"10\",\"porcentaje_igv\":18}");
    // ZZ is not kept for a PROD line, so the unit falls back to NIU. A missing price stays an
    // empty text and does not turn into "0".
    QTest::newRow("no price") << QByteArray("{\"descripcion\":\"A\",\"codigo\":\"PROD\",\"unidad\":\"ZZ\"}") << 2
                              << ""
                              << QByteArray("{\"codigo\":\"PROD\",\"descripcion\":\"A\",\"unidad\":\"NIU\","
                                            "\"cantidad\":1,\"mto_valor_unitario\":0,\"tip_afe_igv\":\"10\","
                                            "\"porcentaje_igv\":18}");
}

void TstCotizacionSheetState::lineaFromMap()
{
    QFETCH(QByteArray, row);
    QFETCH(int, modo);
    QFETCH(QString, precio);
    QFETCH(QByteArray, detalle);
    const CotizacionLineaDetalle l = CotizacionLineaDetalle::fromMap(QJsonDocument::fromJson(row).object());
    QCOMPARE(l.codigoModo(), modo);
    QCOMPARE(l.precio, precio);
    // The comparison covers the whole detail as bytes, so a reordered key or 118.0 in place of 118
    // would fail the row.
    QCOMPARE(l.detalle().toJson().toJson(), detalle);
}

void TstCotizacionSheetState::modeAndUnitSwitches()
{
    CotizacionLineaDetalle l;
    QCOMPARE(l.unidad, QStringLiteral("NIU"));
    // Choosing a type writes both the code and its unit: service gives SERV with ZZ, product gives
    // PROD with NIU.
    l.aplicarCodigoModoYUnidad(CotizacionLineaDetalle::servicio);
    QCOMPARE(l.codigo, QStringLiteral("SERV"));
    QCOMPARE(l.unidad, QStringLiteral("ZZ"));
    l.aplicarCodigoModoYUnidad(CotizacionLineaDetalle::producto);
    QCOMPARE(l.codigo, QStringLiteral("PROD"));
    QCOMPARE(l.unidad, QStringLiteral("NIU"));
    // A weight unit must come through product to service and back unchanged. Resetting to the
    // default on each switch would turn KGM into NIU and lose the user's choice.
    for (const QString &u : {QStringLiteral("KGM"), QStringLiteral("GRM"), QStringLiteral("TNE")}) {
        l.setUnidad(u);
        l.aplicarCodigoModoYUnidad(CotizacionLineaDetalle::servicio);
        l.aplicarCodigoModoYUnidad(CotizacionLineaDetalle::producto);
        QCOMPARE(l.unidad, u);
    }
    // Switching to manual keeps the code already there so it can be edited, whereas sinCodigo
    // clears it.
    l.codigo = QStringLiteral("ABC");
    l.aplicarCodigoModoYUnidad(CotizacionLineaDetalle::manual);
    QCOMPARE(l.codigo, QStringLiteral("ABC"));
    l.aplicarCodigoModoYUnidad(CotizacionLineaDetalle::sinCodigo);
    QCOMPARE(l.codigo, QString());
    // 9 is not one of the modes; the line must still report sinCodigo afterwards.
    l.aplicarCodigoModoYUnidad(9);
    QCOMPARE(l.codigoModo(), int(CotizacionLineaDetalle::sinCodigo));
    // A unit the type does not list falls back to the type's default.
    l.aplicarCodigoModoYUnidad(CotizacionLineaDetalle::otros);
    l.setUnidad(QStringLiteral("LTR"));
    QCOMPARE(l.unidad, QStringLiteral("ZZ"));
}

void TstCotizacionSheetState::summary_data()
{
    QTest::addColumn<QStringList>("lineas");
    QTest::addColumn<QString>("base");
    QTest::addColumn<QString>("igv");
    QTest::addColumn<QString>("total");
    // Prices include tax, so the total comes first: 2 x 118 = 236, the base is 236 / 1.18 = 200
    // and the tax is the remaining 36.
    QTest::newRow("2 x 118") << QStringList{"Flete|2|118"} << "200.00" << "36.00" << "236.00";
    QTest::newRow("no description counts nothing") << QStringList{"|2|118"} << "0.00" << "0.00" << "0.00";
    // An unreadable quantity makes its own line worth 0 without spoiling the sum, so totals can be
    // shown while the user is still typing. The other line gives 11.80 / 1.18 = 10.00.
    QTest::newRow("unreadable quantity counts 0") << QStringList{"Flete|x|118", "B|1|11.8"} << "10.00" << "1.80"
                                                  << "11.80";
    // 179.49 / 1.18 is 152.11016..., rounded to four decimals as 152.1102. The tax is 27.3798, so
    // base and tax still add up to exactly 179.49.
    QTest::newRow("decimal comma") << QStringList{"Flete|1|179,49"} << "152.1102" << "27.3798" << "179.49";
    // The digits after a single comma decide its meaning: three make it a thousands mark, so 1,250
    // is 1250, and two make it a decimal mark, so 1,18 is 1.18. The total is 1250 x 1.18 = 1475.
    QTest::newRow("thousands comma") << QStringList{"Flete|1,250|1,18"} << "1250.00" << "225.00" << "1475.00";
    QTest::newRow("grouped with decimal comma counts 0") << QStringList{"Flete|1|1.234,50"} << "0.00" << "0.00"
                                                          << "0.00";
}

void TstCotizacionSheetState::summary()
{
    QFETCH(QStringList, lineas);
    QFETCH(QString, base);
    QFETCH(QString, igv);
    QFETCH(QString, total);
    CotizacionSheetState s = nueva();
    ponerLineas(s, lineas);
    QCOMPARE(s.baseImponibleEstimada().toString(), base);
    QCOMPARE(s.igvEstimado().toString(), igv);
    QCOMPARE(s.totalEstimado().toString(), total);
}

void TstCotizacionSheetState::formBody_data()
{
    QTest::addColumn<bool>("edicion");
    QTest::addColumn<QString>("formaPago");
    QTest::addColumn<bool>("chips");
    QTest::addColumn<QByteArray>("body");
    // The expected client shows the clean-up of the inputs below: the blank type is sent as 6, the
    // name and email are trimmed, and the address made of blanks is left out.
    const QByteArray cliente("\"client\":{\"tipo_documento\":\"6\",\"numero_documento\":\"20100000001\","
                             "\"razon_social\":\"Zeta Transportes SAC\",\"email\":\"a@b.pe\"},");
    // One detail for two input lines, because the line without a description is dropped. The price
    // 118 is sent as its value before tax, 100.
    const QByteArray detalles("\"detalles\":[{\"codigo\":\"\",\"descripcion\":\"Flete\",\"unidad\":\"NIU\","
                              "\"cantidad\":1,\"mto_valor_unitario\":100,\"tip_afe_igv\":\"10\",\"porcentaje_igv\":18}]");
    // A new quotation sends company, branch and operation type, and cash has no instalment list.
    // The contact, notes and observations are filled in but absent, as their chips are off.
    QTest::newRow("new, cash, chips off")
        << false << "Contado" << false
        << QByteArray("{\"company_id\":12,\"branch_id\":7,\"serie\":\"COT1\",\"fecha_emision\":\"2026-03-10\","
                      "\"dias_validez\":7,\"moneda\":\"PEN\",\"tipo_operacion\":\"0101\",\"forma_pago_tipo\":\"Contado\",") +
               cliente + detalles + "}";
    // An existing quotation leaves out company_id, branch_id and tipo_operacion. Credit adds a
    // single instalment for the full total of 118, due 30 days after issue even though the
    // validity is 7 days. The conditions are blank, so they are omitted although their chip is on.
    QTest::newRow("existing, credit, chips on")
        << true << "Credito" << true
        << QByteArray("{\"serie\":\"COT1\",\"fecha_emision\":\"2026-03-10\",\"dias_validez\":7,\"moneda\":\"PEN\","
                      "\"forma_pago_tipo\":\"Credito\",\"forma_pago_cuotas\":[{\"moneda\":\"PEN\",\"monto\":118,"
                      "\"fecha_pago\":\"2026-04-09\"}],") +
               cliente +
               "\"contacto_cliente\":\"Luis\",\"email_contacto\":\"l@z.pe\"," + detalles +
               ",\"notas\":\"Pago a 30 días\",\"observaciones\":\"Sin estiba\"}";
}

void TstCotizacionSheetState::formBody()
{
    QFETCH(bool, edicion);
    QFETCH(QString, formaPago);
    QFETCH(bool, chips);
    QFETCH(QByteArray, body);
    CotizacionSheetState s = edicion ? existente() : nueva();
    s.serie = QStringLiteral("COT1");
    s.diasValidez = QStringLiteral(" 7 ");
    s.formaPago = formaPago;
    s.tipoDoc = QStringLiteral(" ");
    ponerCliente(s);
    s.razonSocial = QStringLiteral("  Zeta Transportes SAC ");
    s.email = QStringLiteral(" a@b.pe ");
    s.direccion = QStringLiteral("   ");
    ponerLineas(s, {QStringLiteral(" Flete |1|118"), QStringLiteral("|3|50")});
    // Hidden texts are kept but never sent.
    s.contactoNombre = QStringLiteral(" Luis ");
    s.contactoEmail = QStringLiteral("l@z.pe");
    s.notas = QStringLiteral("Pago a 30 días");
    s.observaciones = QStringLiteral("Sin estiba");
    s.condiciones = QStringLiteral("   ");
    // The flags are set directly instead of through methods such as ocultarContacto, which would
    // also clear the texts.
    s.contactoVisible = chips;
    s.notasVisible = chips;
    s.observacionesVisible = chips;
    s.condicionesVisible = chips;
    // The expected body is meant for a state that may be saved, so validation has to pass first.
    QVERIFY(!s.validar());
    QCOMPARE(s.formulario().toJson().toJson(), body);
    // The repository writes from the values the body it would write from this form body.
    QCOMPARE(mapCotizacionBodyToQuotationApi(s.formulario()).toJson(),
             mapCotizacionBodyToQuotationApi(QJsonDocument::fromJson(body).object()).toJson());
}

void TstCotizacionSheetState::upstreamFromValues_data()
{
    // Lines written "description|quantity|price|IGV code|rate|code|unit".
    QTest::addColumn<QStringList>("lineas");
    QTest::addColumn<QString>("fecha");
    QTest::addColumn<QString>("dias");
    QTest::addColumn<bool>("visibles");
    // Zero days would fail validation, but the mapping must still treat " 0 " the same way on both
    // routes.
    QTest::newRow("exempt line, fractions, zero days")
        << QStringList{QStringLiteral("Flete|2.5|100.1234|20|0|SERV|ZZ")} << "2026-03-10" << " 0 " << false;
    QTest::newRow("taxed odd price, code and unit kept")
        << QStringList{QStringLiteral(" Estiba |3|59.99|10|18| P1 |KGM"), QStringLiteral("Carga|0.333|0.07|10|10||")}
        << "2026-01-31" << "30" << true;
    // Covers input that cannot be parsed: a quantity of x, a price of abc, the day 2026-02-30 and
    // days given as letters. validar is not called in this test, so such values do reach the
    // mapping.
    QTest::newRow("unreadable texts, bad date, blank line skipped")
        << QStringList{QStringLiteral("A|x|abc|10|18||"), QStringLiteral("  |1|5|10|18||"),
                       QStringLiteral("B||12.5|30|18|ZZ|")}
        << "2026-02-30" << "abc" << true;
}

// The upstream body written from the values is the one the editor's body maps to.
void TstCotizacionSheetState::upstreamFromValues()
{
    QFETCH(QStringList, lineas);
    QFETCH(QString, fecha);
    QFETCH(QString, dias);
    QFETCH(bool, visibles);
    CotizacionSheetState s = nueva();
    s.fechaEmision = fecha;
    s.diasValidez = dias;
    ponerCliente(s);
    s.telefono = QStringLiteral(" 999 ");
    s.lineas.clear();
    for (const QString &l : lineas) {
        const QStringList p = l.split(QLatin1Char('|'));
        // The constructor takes the quantity before the description, unlike the row text, hence
        // the shuffled indexes.
        CotizacionLineaDetalle linea(p.value(1), QString(), CotizacionLineaDetalle::manual, p.value(0), p.value(2));
        linea.codigo = p.value(5);
        // Assigned directly and not through setUnidad, which could replace an unlisted or empty
        // unit with the type's default and hide the value under test.
        linea.unidad = p.value(6);
        linea.tipAfeIgv = p.value(3);
        linea.porcentajeIgv = Decimal::fromInteger(p.value(4).toInt());
        s.lineas.append(linea);
    }
    s.contactoNombre = QStringLiteral(" Luis ");
    s.contactoTelefono = QStringLiteral("987");
    s.condiciones = QStringLiteral(" Sin estiba ");
    s.notas = QStringLiteral("N");
    s.contactoVisible = visibles;
    s.condicionesVisible = visibles;
    s.notasVisible = visibles;
    const CotizacionFormulario f = s.formulario();
    const QByteArray escrito = mapCotizacionBodyToQuotationApi(f).toJson();
    // The mapping has two entrances, one from the form values and one from parsed JSON. Sending
    // the form's own JSON through the second must give the same bytes, so a change to one route
    // has to be made in the other too.
    QCOMPARE(escrito, mapCotizacionBodyToQuotationApi(QJsonDocument::fromJson(f.toJson().toJson()).object()).toJson());
    // Two empty results would also be equal, so this makes sure that items were really written;
    // the body is printed on failure.
    QVERIFY2(escrito.contains("\"items\":[{"), escrito.constData());
    // The visible texts are trimmed and joined into one field, one per line: conditions, notes,
    // contact name, contact phone. The double backslash matches the escaped line break inside the
    // JSON. With the chips off this text must be absent.
    QCOMPARE(escrito.contains("\"observacion\":\"Sin estiba\\nN\\nContacto: Luis\\nTel. contacto: 987\""), visibles);
}

void TstCotizacionSheetState::detailLoad()
{
    CotizacionSheetState s = existente();
    // Saving stays shut while loading, because the fields do not yet hold the stored quotation.
    s.iniciarCarga();
    QVERIFY(s.cargando());
    QVERIFY(!s.controles().guardar);
    // The detail mixes present, missing and odd parts: the time is cut from the date, validity and
    // currency are absent and come out as 15 and PEN, and the text "x" among the items is dropped,
    // leaving one line. The unit value 100 is shown as the price 118.
    s.aplicarDetalle(obj("{\"id\":41,\"serie\":\"COT2\",\"numero_completo\":\"COT-000002-000041\","
                         "\"fecha_emision\":\"2026-02-01T10:00:00\",\"puede_editarse\":true,\"puede_enviarse\":true,"
                         "\"forma_pago\":{\"tipo\":\"Credito\"},\"cliente\":{\"tipo_doc\":\"1\",\"num_doc\":\"45678912\","
                         "\"razon_social\":\"Ana\"},\"contacto\":{\"email\":\"c@x.pe\"},\"notas\":\"N\","
                         "\"observacion\":\"Condición A\\nContacto: Luis\","
                         "\"items\":[{\"descripcion\":\"Flete\",\"cantidad\":2,\"mto_valor_unitario\":100},\"x\"]}"));
    QCOMPARE(s.serie, QStringLiteral("COT2"));
    QCOMPARE(s.fechaEmision, QStringLiteral("2026-02-01"));
    QCOMPARE(s.diasValidez, QStringLiteral("15"));
    QCOMPARE(s.moneda, QStringLiteral("PEN"));
    QCOMPARE(s.formaPago, QStringLiteral("Credito"));
    QCOMPARE(s.tipoDoc, QStringLiteral("1"));
    QCOMPARE(s.numDoc, QStringLiteral("45678912"));
    QCOMPARE(s.observaciones, QStringLiteral("Condición A\nContacto: Luis"));
    QCOMPARE(s.lineas.size(), 1);
    QCOMPARE(s.lineas[0].precio, QStringLiteral("118"));
    QCOMPARE(s.lineas[0].cantidad, QStringLiteral("2"));
    // The file name is shorter than the full number: the middle group of COT-000002-000041 is
    // gone.
    QCOMPARE(s.nombrePdf(), QStringLiteral("COT-000041"));
    // Three clients share one number. The inactive one comes first and must be passed over, and of
    // the two active ones the first in the list, 6, is selected.
    const QList<Cliente> clientes{cliente(5, QStringLiteral("45678912"), QStringLiteral("Ana"), false),
                                  cliente(6, QStringLiteral("45678912"), QStringLiteral("Ana P")),
                                  cliente(7, QStringLiteral("45678912"), QStringLiteral("Ana Q"))};
    // Finishing the load opens the chips that have text, here contact, notes and observations, and
    // looks up the client by its number. It has to follow aplicarDetalle, which supplies both.
    s.terminarCarga(clientes);
    QVERIFY(!s.cargando());
    QVERIFY(s.detalleLeido());
    QVERIFY(s.contactoVisible);
    QVERIFY(s.notasVisible);
    QVERIFY(s.observacionesVisible);
    QVERIFY(!s.condicionesVisible);
    QCOMPARE(s.idClienteSeleccionado, std::optional<qint64>(6));
    QVERIFY(s.controles().enviar);
    QVERIFY(!s.controles().aceptar);

    // A second detail: the date from creado_en, a client block that is a
    // text leaves the client as it was, an empty detalles list gives one line.
    s.aplicarDetalle(obj("{\"id\":41,\"creado_en\":\"2026-01-05 08:00\",\"cliente\":\"Ana\",\"moneda\":\"USD\","
                         "\"dias_validez\":7,\"detalles\":[],\"puede_editarse\":false}"));
    QCOMPARE(s.fechaEmision, QStringLiteral("2026-01-05"));
    QCOMPARE(s.numDoc, QStringLiteral("45678912"));
    QCOMPARE(s.moneda, QStringLiteral("USD"));
    QCOMPARE(s.diasValidez, QStringLiteral("7"));
    // Fields missing from the second detail are not treated alike: the series keeps COT2 from the
    // first load, while the notes are emptied.
    QCOMPARE(s.serie, QStringLiteral("COT2"));
    QCOMPARE(s.lineas.size(), 1);
    QCOMPARE(s.lineas[0].descripcion, QString());
    QCOMPARE(s.notas, QString());
    // With no clients to match, the earlier selection of 6 must be dropped, and the notes chip
    // closes because its text is now gone.
    s.terminarCarga({});
    QVERIFY(!s.notasVisible);
    QCOMPARE(s.idClienteSeleccionado, std::nullopt);
    const CotizacionSheetControles c = s.controles();
    // puede_editarse is false, so the sheet can only be closed: no save and no writable texts.
    QVERIFY(c.soloCerrar);
    QVERIFY(!c.guardar);
    QVERIFY(!c.textosEscribibles);
    QVERIFY(!c.banner);
}

void TstCotizacionSheetState::failedLoadCannotSave()
{
    CotizacionSheetState s = existente();
    s.iniciarCarga();
    // After a failed load the state still reports itself as editable, so editable() alone must not
    // decide whether saving is allowed. The fields do not hold the stored quotation, and a save
    // would send those values in its place.
    s.fallarCarga(QStringLiteral("Tiempo agotado"));
    QCOMPARE(s.errorCarga(), std::optional<QString>(QStringLiteral("Tiempo agotado")));
    QVERIFY(s.editable());
    CotizacionSheetControles c = s.controles();
    QVERIFY(!c.guardar);
    QVERIFY(!c.soloCerrar);
    QVERIFY(c.cancelar);
    // A good load after it opens the save.
    s.iniciarCarga();
    // Starting a new load clears the old error before any answer arrives.
    QVERIFY(!s.errorCarga());
    s.aplicarDetalle(obj("{\"id\":41,\"puede_editarse\":true}"));
    s.terminarCarga({});
    QVERIFY(s.controles().guardar);
}

void TstCotizacionSheetState::controls()
{
    CotizacionSheetState s = nueva();
    CotizacionSheetControles c = s.controles();
    QVERIFY(c.guardar && c.cancelar && c.emision && c.selectoresCliente && c.agregarLinea);
    // With a single line there is nothing to remove; adding a second one enables the remove
    // control.
    QVERIFY(!c.quitarLinea && !c.banner && !c.soloCerrar);
    s.agregarLinea();
    QVERIFY(s.controles().quitarLinea);
    // Saving locks the actions that would start something new or change the client, and cancel
    // with them.
    s.setGuardando(true);
    c = s.controles();
    QVERIFY(!c.guardar && !c.cancelar && !c.emision && !c.selectoresCliente && !c.agregarLinea && !c.textosHabilitados);
    // Editable texts and the line's own controls stay usable while busy.
    QVERIFY(c.textosEscribibles && c.quitarLinea && c.selectoresLinea && c.contactoEscribible);
    s.setGuardando(false);
    // The first call removes one of two lines and returns true; the second is refused so that the
    // list keeps at least one line.
    QVERIFY(s.quitarLinea(0));
    QVERIFY(!s.quitarLinea(0));
    QCOMPARE(s.lineas.size(), 1);
}

void TstCotizacionSheetState::catalogueClients()
{
    const QList<Cliente> todos{cliente(1, QStringLiteral("20100000001"), QStringLiteral("zeta SAC")),
                               cliente(2, QStringLiteral("20100000002"), QStringLiteral("Alfa SAC")),
                               cliente(3, QStringLiteral("20100000003"), QStringLiteral("Beta"), false),
                               cliente(4, QStringLiteral("45678912"), QString(), true, QStringLiteral("Mia"))};
    QList<qint64> ids;
    for (const Cliente &c : CotizacionSheetState::clientesActivosOrdenados(todos))
        ids.append(c.idCliente);
    // Inactive Beta is left out. Client 4 has no legal name and is placed by its commercial name
    // Mia, between Alfa and zeta; sorted on an empty name it would come first.
    QCOMPARE(ids, (QList<qint64>{2, 4, 1}));

    CotizacionSheetState s = nueva();
    s.tipoDoc = QStringLiteral("1");
    s.contactoNombre = QStringLiteral("Luis");
    // A legal name made of blanks counts as missing, so the trimmed commercial name is used.
    // Picking a client also sets the type back to 6, even for this eight-digit number, and leaves
    // the contact alone.
    s.aplicarClienteMaestro(cliente(4, QStringLiteral("45678912"), QStringLiteral("  "), true, QStringLiteral(" Mia ")));
    QCOMPARE(s.tipoDoc, QStringLiteral("6"));
    QCOMPARE(s.numDoc, QStringLiteral("45678912"));
    QCOMPARE(s.razonSocial, QStringLiteral("Mia"));
    QCOMPARE(s.idClienteSeleccionado, std::optional<qint64>(4));
    QCOMPARE(s.contactoNombre, QStringLiteral("Luis"));
    // An empty type must not leave the document type blank; 6 stays in force.
    s.onTipoDocChanged(QString());
    QCOMPARE(s.tipoDoc, QStringLiteral("6"));
    s.onTipoDocChanged(QStringLiteral("1"));
    QVERIFY(s.esDni());
    // The inactive client's number selects nothing.
    s.numDoc = QStringLiteral("20100000003");
    // Client 4 is still selected at this point, so the sync has to clear the selection and not
    // just fail to find a match.
    s.sincronizarSeleccionDropdownConRuc(todos);
    QCOMPARE(s.idClienteSeleccionado, std::nullopt);
    s.mostrarContacto();
    // Hiding the contact through this method also erases its name, so showing it again starts
    // empty.
    s.ocultarContacto();
    QVERIFY(!s.contactoVisible);
    QCOMPARE(s.contactoNombre, QString());
}

void TstCotizacionSheetState::suggestions()
{
    CotizacionSheetState s = nueva();
    s.agregarDescripcionesHistoricas({QStringLiteral("Flete Lima - Ica"), QStringLiteral("Estiba"),
                                      QStringLiteral("Flete Lima - Ica")});
    s.agregarDescripcionesHistoricas({QStringLiteral("Flete ICA - Nazca"), QStringLiteral("Estiba")});
    // Five texts go in and three remain, because repeats are dropped both within one call and
    // across calls.
    QCOMPARE(s.descripcionesHistoricas().size(), 3);
    // An empty search gives no suggestions, although every text would contain it.
    QCOMPARE(s.sugerenciasDescripcion(QString()), QStringList());
    // The match ignores case and may fall anywhere in the text; results keep the order in which
    // the texts were added.
    QCOMPARE(s.sugerenciasDescripcion(QStringLiteral("iCa")),
             (QStringList{QStringLiteral("Flete Lima - Ica"), QStringLiteral("Flete ICA - Nazca")}));
}

void TstCotizacionSheetState::actionReply_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<bool>("exito");
    QTest::addColumn<QString>("mensaje");
    // A reply has two layers: the outer ok tells whether the server was reached properly, and data
    // holds its own verdict. When ok is not true, the outer error is shown, or a connection
    // message if there is none.
    QTest::newRow("relay refused") << QByteArray("{\"ok\":false,\"error\":\"Respuesta no JSON del servidor: x\"}") << false
                                   << "Respuesta no JSON del servidor: x";
    QTest::newRow("relay refused, no text") << QByteArray("{\"ok\":false}") << false << "Error de conexión con el servidor.";
    // The text "true" does not count as the boolean true, so the success inside data is not even
    // considered.
    QTest::newRow("ok given as text") << QByteArray("{\"ok\":\"true\",\"data\":{\"success\":true}}") << false
                                      << "Error de conexión con el servidor.";
    // Here the outer layer is fine but data is not an object, which gets its own message,
    // different from a connection failure.
    QTest::newRow("data is a list") << QByteArray("{\"ok\":true,\"data\":[]}") << false
                                    << "Respuesta inesperada del servidor.";
    // Success can be given as estado "exito" or as success true. The server's own mensaje wins
    // over the caller's default.
    QTest::newRow("exito with mensaje") << QByteArray("{\"ok\":true,\"data\":{\"estado\":\"exito\",\"mensaje\":\"Listo\"}}")
                                        << true << "Listo";
    QTest::newRow("success, default") << QByteArray("{\"ok\":true,\"data\":{\"success\":true}}") << true << "OK por defecto";
    QTest::newRow("refused with error") << QByteArray("{\"ok\":true,\"data\":{\"success\":false,\"error\":\"E\"}}")
                                        << false << "E";
    // An empty object carries no sign of success, so it counts as refused and the caller's failure
    // text is used.
    QTest::newRow("refused, default") << QByteArray("{\"ok\":true,\"data\":{}}") << false << "No por defecto";
}

void TstCotizacionSheetState::actionReply()
{
    QFETCH(QByteArray, reply);
    QFETCH(bool, exito);
    QFETCH(QString, mensaje);
    // The two defaults are worded so that they cannot be mistaken for a server text, which shows
    // which source each message came from.
    const CotizacionAccionRespuesta r = leerRespuestaAccionCotizacion(
        QJsonDocument::fromJson(reply).object(), QStringLiteral("OK por defecto"), QStringLiteral("No por defecto"));
    QCOMPARE(r.exito, exito);
    QCOMPARE(r.mensaje, mensaje);
}

// The .moc include at the end is needed because a class with Q_OBJECT is defined in a source file.
// It stands outside the namespace, since the generated code names the class with its full scope.
KORVAN_TEST_MAIN(TstCotizacionSheetState)

} // namespace tst_cotizacion_sheet_state

#include "tst_cotizacion_sheet_state.moc"
