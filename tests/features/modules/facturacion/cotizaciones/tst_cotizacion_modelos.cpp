/*
 * Tests how quote data moves between JSON and the models, and which texts, amounts and rules are
 * derived from it. A service row is read either by normalizeCotizacionRow() followed by
 * fromJson(), or in one step by fromFila(), and both must give the same CotizacionResumen.
 * cotizacionMapDesdeResumen() turns a quote back into a row, and mapCotizacionBodyToQuotationApi()
 * turns an editor form into a request body. The tests work on literal JSON and share no state, so
 * they can run in any order. Many rows hold bad or oddly typed values, because the fallback for
 * each is part of what is tested.
 */
#include "features/modules/facturacion/cotizaciones/models/cotizacion_resumen.h"

#include "core/api/api_client.h"

#include "facturacion_test_support.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>
#include "test_main.h"

namespace tst_cotizacion_modelos {

namespace {

using facturacion_test::obj;

// Text that does not parse becomes an empty object, without an error. A typo in a row's JSON
// therefore shows up as default values in the result, not as a parse failure.
QJsonObject objB(const QByteArray &json)
{
    return QJsonDocument::fromJson(json).object();
}

// Expected amounts are written as text, so that a value such as 84.7458 is compared as a decimal
// and does not pass through a binary double first. The text must be a readable number, because
// value() is taken without a check.
Decimal dec(const QString &text)
{
    return Decimal::fromString(text).value();
}

} // namespace

// Qt Test runs a slot once for each row of the slot with the same name plus _data, and a slot
// without such a partner once. Renaming one of a pair without the other cuts the test off from its
// rows.
class TstCotizacionModelos : public QObject
{
    Q_OBJECT

private slots:
    void resumenReading();
    void resumenDisplay_data();
    void resumenDisplay();
    void readersOfBadInput_data();
    void readersOfBadInput();
    void estaVigenteMustBeBoolean();
    void totalesParaUi_data();
    void totalesParaUi();
    void estados_data();
    void estados();
    void numeroYFechas_data();
    void numeroYFechas();
    void diasValidezDesdeMap_data();
    void diasValidezDesdeMap();
    void documentoContactoYLineas();
    void clienteRequestJson();
    void listPayloadNesting_data();
    void listPayloadNesting();
    void normalizeRow_data();
    void normalizeRow();
    void directReadMatchesNormalised_data();
    void directReadMatchesNormalised();
    void mapDesdeResumen();
    void bodyToUpstream_data();
    void bodyToUpstream();
};

void TstCotizacionModelos::resumenReading()
{
    // The row uses second-choice key names and mixed types on purpose: numero, tipo_moneda,
    // client, tipo_doc and short totals keys, with the id as text. A fractional company_id of 3.9
    // is cut to 3, not rounded to 4.
    const CotizacionResumen r = CotizacionResumen::fromJson(
        obj("{\"id\":\"17\",\"company_id\":3.9,\"numero\":\"COT-000001-000017\",\"estado\":\" Aceptada \","
            "\"correlativo\":17,\"tipo_moneda\":\"USD\",\"creado_en\":\"2025-01-02T08:00:00Z\","
            "\"fecha_vencimiento\":\"2025-01-20T00:00:00Z\",\"esta_vigente\":false,\"client\":{\"tipo_doc\":6,"
            "\"num_doc\":20123456789,\"id\":5},\"totales\":{\"gravada\":\"100\",\"igv\":18,\"total\":\"118.5\"},"
            "\"archivos\":{\"pdf\":\"a.pdf\",\"pdf_existe\":1},\"conversion\":{\"tipo\":\"01\",\"id\":\"9\"},"
            "\"puede_convertirse\":true,\"puede_enviarse\":\"true\"}"));
    QCOMPARE(r.id, 17);
    QCOMPARE(r.companyId, std::optional<qint64>(3));
    QCOMPARE(r.numeroCompleto, QStringLiteral("COT-000001-000017"));
    // The display code drops the middle group of the number: COT-000001-000017 becomes COT-000017.
    // The full number stays in numeroCompleto.
    QCOMPARE(r.codigoDisplay(), QStringLiteral("COT-000017"));
    // The state is stored as received, with its blanks and capital. Code that compares states
    // therefore has to trim and fold case itself.
    QCOMPARE(r.estado, QStringLiteral(" Aceptada "));
    QCOMPARE(r.correlativo, QJsonValue(17));
    QCOMPARE(r.moneda, QStringLiteral("USD"));
    // The row has no issue date, so the day part of creado_en is taken. The creadoEn field itself
    // keeps the whole date and time, as the last check shows.
    QCOMPARE(r.fechaEmision, QStringLiteral("2025-01-02"));
    QCOMPARE(r.fechaValidez, std::optional<QString>(QStringLiteral("2025-01-20")));
    QCOMPARE(r.estaVigente, std::optional<bool>(false));
    QVERIFY(r.cliente);
    QCOMPARE(r.cliente->tipoDocumento, QStringLiteral("6"));
    // Type 6 is shown as RUC. The number arrives as a JSON number too large for 32 bits and must
    // come out as plain digits, without an exponent.
    QCOMPARE(r.clienteDocDisplay(), QStringLiteral("RUC 20123456789"));
    QCOMPARE(r.totales.mtoOperGravadas, dec(QStringLiteral("100")));
    QCOMPARE(r.totales.mtoIgv, dec(QStringLiteral("18")));
    QCOMPARE(r.totales.mtoImpVenta, dec(QStringLiteral("118.5")));
    QCOMPARE(r.monto, std::nullopt);
    QCOMPARE(r.totalDisplay(), dec(QStringLiteral("118.5")));
    QCOMPARE(r.archivos.pdf, std::optional<QString>(QStringLiteral("a.pdf")));
    // A flag needs a real JSON boolean: pdf_existe as 1 and puede_enviarse as "true" both read as
    // false. Ids are more lenient, as the conversion id "9" reads as 9.
    QVERIFY(!r.archivos.pdfExiste);
    QVERIFY(r.conversion);
    QCOMPARE(r.conversion->documentoConvertidoTipo, std::optional<QString>(QStringLiteral("01")));
    QCOMPARE(r.conversion->documentoConvertidoId, std::optional<qint64>(9));
    QVERIFY(r.puedeConvertirse);
    QVERIFY(!r.puedeEnviarse);
    QCOMPARE(r.creadoEn, std::optional<QString>(QStringLiteral("2025-01-02T08:00:00Z")));
}

void TstCotizacionModelos::resumenDisplay_data()
{
    QTest::addColumn<QByteArray>("row");
    QTest::addColumn<QString>("codigo");
    QTest::addColumn<QString>("cliente");
    QTest::addColumn<QString>("doc");
    QTest::addColumn<QString>("validez");
    QTest::addColumn<QString>("total");
    // Id 0 counts as no id, so the code is a dash, where id 42 in the next row gives "#42". With
    // no client block at all the name is the word "Cliente"; a block with nothing usable in it
    // gives a dash instead.
    QTest::newRow("no number, id 0") << QByteArray("{\"id\":0}") << QStringLiteral("—") << QStringLiteral("Cliente")
                                     << QStringLiteral("—") << QString() << QStringLiteral("0");
    // No validity is given, so 15 days are added to the issue date: 2025-01-10 becomes 2025-01-25.
    // The total comes from monto because there are no totales.
    QTest::newRow("no number, id 42, no totales, monto as text")
        << QByteArray("{\"id\":42,\"monto\":\"250.5\",\"fecha_emision\":\"2025-01-10\"}") << QStringLiteral("#42")
        << QStringLiteral("Cliente") << QStringLiteral("—") << QStringLiteral("2025-01-25") << QStringLiteral("250.5");
    // The given 30 days replace the default of 15. From 2025-01-30 they pass the 28 days of
    // February and end on 2025-03-01.
    QTest::newRow("DNI, validity days given")
        << QByteArray("{\"id\":1,\"numero_completo\":\"NV-000002-000003\",\"cliente\":{\"tipo_doc\":\"1\","
                      "\"num_doc\":\" 45678912 \",\"razon_social\":\" Ana \"},\"fecha_emision\":\"2025-01-30\","
                      "\"dias_validez\":30}")
        << QStringLiteral("NV-000003") << QStringLiteral("Ana") << QStringLiteral("DNI 45678912")
        << QStringLiteral("2025-03-01") << QStringLiteral("0");
    // The number is trimmed but not shortened, because its prefix is in lower case. The trade name
    // wins over razon_social, type 4 has no short name and is shown as it is, and sub_total is
    // preferred to valor_venta when no total is given.
    QTest::newRow("other type, number not of the pattern, trade name, subTotal total")
        << QByteArray("{\"id\":1,\"numero_completo\":\" cot-000001-000002 \",\"cliente\":{\"tipo_documento\":\"4\","
                      "\"numero_documento\":\"45678912\",\"nombre_comercial\":\" Transp \",\"razon_social\":\"X\"},"
                      "\"totales\":{\"sub_total\":80,\"valor_venta\":70}}")
        << QStringLiteral("cot-000001-000002") << QStringLiteral("Transp") << QStringLiteral("4 45678912")
        << QString() << QStringLiteral("80");
    // Blank names count as absent, so the document number serves as the name, and a number without
    // a type gets the prefix "Doc.". The validity is counted from creado_en: 2025-02-01 plus 15
    // days is 2025-02-16.
    QTest::newRow("blank names fall to the number; type blank")
        << QByteArray("{\"id\":1,\"cliente\":{\"num_doc\":\"777\",\"razon_social\":\"  \",\"nombre_comercial\":\" \"},"
                      "\"creado_en\":\"2025-02-01T10:00:00Z\"}")
        << QStringLiteral("#1") << QStringLiteral("777") << QStringLiteral("Doc. 777") << QStringLiteral("2025-02-16")
        << QStringLiteral("0");
    QTest::newRow("client without anything; blank number") << QByteArray("{\"id\":2,\"cliente\":{\"num_doc\":\" \"}}")
                                                           << QStringLiteral("#2") << QStringLiteral("—")
                                                           << QStringLiteral("—") << QString() << QStringLiteral("0");
    // 30 February must not roll over into March: the date is refused, so no validity is computed
    // from it.
    QTest::newRow("issue date that does not parse: no computed date")
        << QByteArray("{\"id\":3,\"fecha_emision\":\"2025-02-30\"}") << QStringLiteral("#3")
        << QStringLiteral("Cliente") << QStringLiteral("—") << QString() << QStringLiteral("0");
    QTest::newRow("service validity date kept") << QByteArray("{\"id\":3,\"fecha_validez\":\"2025-04-01\"}")
                                                << QStringLiteral("#3") << QStringLiteral("Cliente")
                                                << QStringLiteral("—") << QStringLiteral("2025-04-01")
                                                << QStringLiteral("0");
}

void TstCotizacionModelos::resumenDisplay()
{
    QFETCH(QByteArray, row);
    QFETCH(QString, codigo);
    QFETCH(QString, cliente);
    QFETCH(QString, doc);
    QFETCH(QString, validez);
    QFETCH(QString, total);
    const CotizacionResumen r = CotizacionResumen::fromJson(objB(row));
    QCOMPARE(r.codigoDisplay(), codigo);
    QCOMPARE(r.clienteDisplay(), cliente);
    QCOMPARE(r.clienteDocDisplay(), doc);
    QCOMPARE(r.fechaValidezLista(), validez);
    QCOMPARE(r.totalDisplay(), dec(total));
}

void TstCotizacionModelos::readersOfBadInput_data()
{
    QTest::addColumn<QByteArray>("row");
    QTest::addColumn<qint64>("id");
    QTest::addColumn<bool>("hasCliente");
    QTest::addColumn<QString>("mtoImpVenta");
    QTest::addColumn<bool>("hasConversion");
    QTest::newRow("text id, totales not an object")
        << QByteArray("{\"id\":\" 12 \",\"totales\":\"x\",\"monto\":9}") << qint64(12) << false << QStringLiteral("9")
        << false;
    // An id that cannot be read becomes 0, the same value as no id. A list in place of the client
    // gives no client, whereas the empty object in the last row does give one.
    QTest::newRow("id unreadable, cliente a list, empty totales")
        << QByteArray("{\"id\":\"doce\",\"cliente\":[1],\"totales\":{},\"monto\":\"abc\"}") << qint64(0) << false
        << QStringLiteral("0") << false;
    // The fraction is cut towards zero, so -3.7 gives -3. The key mto_imp_venta is present but
    // unreadable, and the amount becomes 0 instead of moving on to the total of 5.
    QTest::newRow("conversion not an object is an empty block")
        << QByteArray("{\"id\":-3.7,\"conversion\":\"x\",\"totales\":{\"mto_imp_venta\":\"n/a\",\"total\":5}}")
        << qint64(-3) << false << QStringLiteral("0") << true;
    QTest::newRow("null conversion is none") << QByteArray("{\"conversion\":null,\"client\":{}}") << qint64(0) << true
                                             << QStringLiteral("0") << false;
}

void TstCotizacionModelos::readersOfBadInput()
{
    QFETCH(QByteArray, row);
    QFETCH(qint64, id);
    QFETCH(bool, hasCliente);
    QFETCH(QString, mtoImpVenta);
    QFETCH(bool, hasConversion);
    const CotizacionResumen r = CotizacionResumen::fromJson(objB(row));
    QCOMPARE(r.id, id);
    QCOMPARE(bool(r.cliente), hasCliente);
    QCOMPARE(r.totales.mtoImpVenta, dec(mtoImpVenta));
    QCOMPARE(bool(r.conversion), hasConversion);
    // A conversion of the wrong type is present but must equal a default block, so its fields hold
    // nothing taken from the bad value.
    if (r.conversion)
        QCOMPARE(*r.conversion, CotizacionConversionInfo());
}

void TstCotizacionModelos::estaVigenteMustBeBoolean()
{
    // This field has three outcomes: null leaves it unset, a boolean is kept, and anything else
    // throws. That is stricter than the puede_ flags, where text simply reads as false.
    QVERIFY(!CotizacionResumen::fromJson(obj("{\"esta_vigente\":null}")).estaVigente);
    QVERIFY_THROWS_EXCEPTION(DecodeException, CotizacionResumen::fromJson(obj("{\"esta_vigente\":\"true\"}")));
    // One bad row makes the whole list unreadable.
    QVERIFY_THROWS_EXCEPTION(DecodeException,
                             parseCotizacionesListFromProxyEnvelope(obj(
                                 "{\"ok\":true,\"data\":{\"success\":true,\"data\":[{\"id\":1},"
                                 "{\"id\":2,\"esta_vigente\":1}]}}")));
}

// The rules are tried in order until one fits, and the tax shown follows from the result. When no
// tax is sent it is the total less the subtotal, as in 118 - 100 = 18. Changing the order of the
// rules changes which amounts the user sees, so each row pins a case near a boundary.
void TstCotizacionModelos::totalesParaUi_data()
{
    QTest::addColumn<QByteArray>("totales");
    QTest::addColumn<QString>("subtotal");
    QTest::addColumn<QString>("igv");
    QTest::newRow("rule 1") << QByteArray("{\"valor_venta\":100,\"mto_igv\":18,\"mto_imp_venta\":118}")
                            << QStringLiteral("100") << QStringLiteral("18");
    QTest::newRow("rule 3: total minus tax") << QByteArray("{\"mto_imp_venta\":118,\"mto_igv\":18}")
                                             << QStringLiteral("100") << QStringLiteral("18");
    // With nothing but a total there is no way to split it, and the subtotal is 0 rather than 118.
    QTest::newRow("only total: rule 6 gives 0") << QByteArray("{\"mto_imp_venta\":118}") << QStringLiteral("0")
                                                << QStringLiteral("0");
    // A valor_venta equal to the total is passed over by rule 1, but a later rule still gives 118,
    // and the tax is then 118 - 118 = 0.
    QTest::newRow("valor_venta equal to total is not rule 1")
        << QByteArray("{\"valor_venta\":118,\"mto_imp_venta\":118}") << QStringLiteral("118") << QStringLiteral("0");
    QTest::newRow("rule 2, igv from the difference") << QByteArray("{\"sub_total\":100,\"total\":118}")
                                                     << QStringLiteral("100") << QStringLiteral("18");
    // With no total to subtract from, the tax must be 0 and not -50.
    QTest::newRow("rule 1 without total") << QByteArray("{\"valor_venta\":50}") << QStringLiteral("50")
                                          << QStringLiteral("0");
    QTest::newRow("rule 3 with total_impuestos")
        << QByteArray("{\"total\":236,\"total_impuestos\":36}") << QStringLiteral("200") << QStringLiteral("36");
    // The taxed 60 and the exempt 40 add up to 100, which does not exceed the total, so the sum is
    // used. In the next row the sum of 150 is above 100 and is refused, which leaves sub_total.
    QTest::newRow("rule 4: operations sum at most total")
        << QByteArray("{\"mto_imp_venta\":100,\"mto_oper_gravadas\":60,\"mto_oper_exoneradas\":40}")
        << QStringLiteral("100") << QStringLiteral("0");
    QTest::newRow("rule 4 refused above total, rule 5 is subTotal equal to total")
        << QByteArray("{\"sub_total\":100,\"mto_oper_gravadas\":150}") << QStringLiteral("100")
        << QStringLiteral("0");
    // The difference 100 - 84.7458 is 15.2542. Rounding to cents on the way would lose the last
    // two digits of both amounts.
    QTest::newRow("ten-thousandths kept") << QByteArray("{\"valor_venta\":\"84.7458\",\"mto_imp_venta\":100}")
                                          << QStringLiteral("84.7458") << QStringLiteral("15.2542");
}

void TstCotizacionModelos::totalesParaUi()
{
    QFETCH(QByteArray, totales);
    QFETCH(QString, subtotal);
    QFETCH(QString, igv);
    const CotizacionTotales t = CotizacionTotales::fromJson(objB(totales));
    QCOMPARE(t.subtotalParaUi(), dec(subtotal));
    QCOMPARE(t.igvParaUi(), dec(igv));
}

// Targets are vigente, aceptada, rechazada and vencida in that order, less the current state;
// convertida is final and has none. Labels are trimmed, and a state outside the known ones keeps
// its case and may move to all four.
void TstCotizacionModelos::estados_data()
{
    QTest::addColumn<QString>("estado");
    QTest::addColumn<QString>("label");
    QTest::addColumn<bool>("editable");
    QTest::addColumn<bool>("detalle");
    QTest::addColumn<QStringList>("targets");
    const QString vi = QStringLiteral("vigente"), ac = QStringLiteral("aceptada"), re = QStringLiteral("rechazada"),
                  ve = QStringLiteral("vencida");
    QTest::newRow("borrador") << "borrador" << "Borrador" << true << false << QStringList{vi, ac, re, ve};
    QTest::newRow("vigente") << "vigente" << "Vigente" << true << false << QStringList{ac, re, ve};
    QTest::newRow("enviada") << "ENVIADA" << "Enviada" << true << false << QStringList{vi, ac, re, ve};
    QTest::newRow("aceptada spaced") << " Aceptada " << "Aceptada" << false << true << QStringList{vi, re, ve};
    QTest::newRow("rechazada") << "rechazada" << "Rechazada" << false << true << QStringList{vi, ac, ve};
    QTest::newRow("vencida") << "vencida" << "Vencida" << false << true << QStringList{vi, ac, re};
    QTest::newRow("convertida") << "convertida" << "Facturada" << false << true << QStringList{};
    QTest::newRow("other keeps its case") << " Anulada " << "Anulada" << false << true << QStringList{vi, ac, re, ve};
    // A blank state is neither editable nor shown in the detail view, so the one answer cannot be
    // derived by negating the other.
    QTest::newRow("blank") << "  " << "—" << false << false << QStringList{vi, ac, re, ve};
}

void TstCotizacionModelos::estados()
{
    QFETCH(QString, estado);
    QFETCH(QString, label);
    QFETCH(bool, editable);
    QFETCH(bool, detalle);
    QFETCH(QStringList, targets);
    QCOMPARE(cotizacionEstadoEtiqueta(estado), label);
    QCOMPARE(cotizacionEstadoPermiteEdicion(estado), editable);
    QCOMPARE(cotizacionEstadoUsaVistaDetalle(estado), detalle);
    QCOMPARE(cotizacionEstadosDisponiblesParaCambio(estado), targets);
}

// The same input goes to both the number and the date function, to show that each leaves text
// alone that is not in its own form. A null QString in the lista column means that the date result
// is not checked for that row.
void TstCotizacionModelos::numeroYFechas_data()
{
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("numero");
    QTest::addColumn<QString>("lista");
    QTest::newRow("quote number") << "COT-000012-000345" << "COT-000345" << QString(); // not a date
    QTest::newRow("date-time") << "2025-03-14T10:00:00Z" << "2025-03-14T10:00:00Z" << "14/03/2025";
    QTest::newRow("month only unchanged") << "2025-01" << "2025-01" << "2025-01";
    // The two functions differ on blanks: the number is trimmed to an empty string, while the date
    // function returns its input unchanged.
    QTest::newRow("blank") << "   " << "" << "   ";
    QTest::newRow("lower-case prefix unchanged") << " nv-000001-000002" << "nv-000001-000002" << QString();
}

void TstCotizacionModelos::numeroYFechas()
{
    QFETCH(QString, input);
    QFETCH(QString, numero);
    QFETCH(QString, lista);
    QCOMPARE(cotizacionNumeroDisplay(input), numero);
    // isNull() and not isEmpty(), so that a row could still expect an empty string as a result;
    // only a null one skips the check.
    if (!lista.isNull())
        QCOMPARE(cotizacion_lectura::fmtIsoFechaLista(input), lista);
    QCOMPARE(cotizacion_lectura::fechaCorta(QJsonValue()), QString());
}

void TstCotizacionModelos::diasValidezDesdeMap_data()
{
    QTest::addColumn<QByteArray>("row");
    QTest::addColumn<qint64>("dias"); // -1: none
    QTest::newRow("given") << QByteArray("{\"dias_validez\":\"7\"}") << qint64(7);
    // A dias_validez of 0 does not count as given, so the days come from the dates: 10 to 25
    // January is 15. The time part of the issue date is ignored.
    QTest::newRow("from dates") << QByteArray("{\"dias_validez\":0,\"fecha_emision\":\"2025-01-10T00:00:00Z\","
                                              "\"fecha_vencimiento\":\"2025-01-25\"}")
                                << qint64(15);
    // Validity five days before the issue date gives no value instead of -5. Since a negative
    // difference is not returned, -1 is free to stand for "none" in this column.
    QTest::newRow("validity before issue") << QByteArray("{\"fecha_emision\":\"2025-01-10\",\"fecha_validez\":"
                                                         "\"2025-01-05\"}")
                                           << qint64(-1);
    QTest::newRow("bad date") << QByteArray("{\"fecha_emision\":\"2025-13-10\",\"fecha_validez\":\"2025-12-25\"}")
                              << qint64(-1);
}

void TstCotizacionModelos::diasValidezDesdeMap()
{
    QFETCH(QByteArray, row);
    QFETCH(qint64, dias);
    QCOMPARE(cotizacionDiasValidezDesdeMap(objB(row)).value_or(-1), dias);
}

void TstCotizacionModelos::documentoContactoYLineas()
{
    // Blank contact fields do not create a contact. In the list of lines the number 3 is skipped
    // because it is not an object, while {} stays as a line with an empty description, so two
    // lines remain. A numeric condiciones is kept as the text "5".
    const CotizacionDocumento top = CotizacionDocumento::fromJson(
        obj("{\"id\":1,\"contacto_cliente\":\" \",\"telefono_contacto\":\"\",\"items\":[{\"descripcion\":\"A\"},3,"
            "{}],\"observacion\":\"O\",\"condiciones\":5}"));
    QVERIFY(!top.contacto);
    QCOMPARE(top.detalles, (QList<CotizacionDetalleLinea>{{QStringLiteral("A")}, {QString()}}));
    QCOMPARE(top.observaciones, std::optional<QString>(QStringLiteral("O")));
    QCOMPARE(top.condiciones, std::optional<QString>(QStringLiteral("5")));

    // An empty contacto object still gives a contact, so callers have to ask tieneDatos() and not
    // just whether the contact exists.
    const CotizacionDocumento empty = CotizacionDocumento::fromJson(obj("{\"contacto\":{},\"detalles\":\"x\"}"));
    QVERIFY(empty.contacto);
    QVERIFY(!empty.contacto->tieneDatos());
    QVERIFY(empty.detalles.isEmpty());

    // Without a contacto block, one filled top-level field is enough to build the contact.
    const CotizacionDocumento own = CotizacionDocumento::fromJson(obj("{\"email_contacto\":\"a@b.pe\"}"));
    QVERIFY(own.contacto);
    QCOMPARE(own.contacto->email, std::optional<QString>(QStringLiteral("a@b.pe")));
}

void TstCotizacionModelos::clienteRequestJson()
{
    // The client is read from the short keys and written with the long ones. An absent
    // razon_social is sent as an empty string, a null direccion is left out, and the id is not
    // sent.
    const CotizacionCliente c =
        CotizacionCliente::fromJson(obj("{\"id\":4,\"tipo_doc\":\"6\",\"num_doc\":\"20\",\"email\":\"e\","
                                        "\"direccion\":null}"));
    QCOMPARE(c.toRequestJson(), obj("{\"tipo_documento\":\"6\",\"numero_documento\":\"20\",\"razon_social\":\"\","
                                    "\"email\":\"e\"}"));
}

// The list may sit under data or datos, and inside nested objects with the same keys. The search
// has a depth limit, so the list with id 6, one level deeper than the one with id 3, is not found
// and the result is empty.
void TstCotizacionModelos::listPayloadNesting_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<QList<qint64>>("ids");
    QTest::newRow("exito, datos object holding a data list of two")
        << QByteArray("{\"estado\":\"exito\",\"datos\":{\"data\":[{\"id\":1},{\"id\":2}]}}") << QList<qint64>{1, 2};
    QTest::newRow("success, data object, datos object, datos list")
        << QByteArray("{\"success\":true,\"data\":{\"datos\":{\"datos\":[{\"id\":3}]}}}") << QList<qint64>{3};
    // At the same level datos is tried before data, so id 5 is returned and id 4 is ignored.
    QTest::newRow("datos before data at each level")
        << QByteArray("{\"success\":true,\"data\":{\"data\":[{\"id\":4}],\"datos\":{\"data\":[{\"id\":5}]}}}")
        << QList<qint64>{5};
    QTest::newRow("three levels is too deep")
        << QByteArray("{\"success\":true,\"data\":{\"data\":{\"data\":{\"data\":[{\"id\":6}]}}}}") << QList<qint64>{};
    QTest::newRow("no mark, datos list") << QByteArray("{\"datos\":[{\"id\":7},\"x\"]}") << QList<qint64>{7};
    // Once estado is "exito" the content of datos is final. Falling back to the data list here
    // would show id 8 although the service answered with nothing.
    QTest::newRow("exito decides even when empty")
        << QByteArray("{\"estado\":\"exito\",\"datos\":{},\"data\":[{\"id\":8}]}") << QList<qint64>{};
}

void TstCotizacionModelos::listPayloadNesting()
{
    QFETCH(QByteArray, data);
    QFETCH(QList<qint64>, ids);
    QJsonObject envelope{{QStringLiteral("ok"), true}, {QStringLiteral("data"), objB(data)}};
    QList<qint64> got;
    for (const CotizacionResumen &c : parseCotizacionesListFromProxyEnvelope(envelope))
        got << c.id;
    QCOMPARE(got, ids);
}

void TstCotizacionModelos::normalizeRow_data()
{
    QTest::addColumn<QByteArray>("row");
    // A row lists the complete result, input keys included, because the objects are compared
    // whole: one key too many or too few fails the test. Key order does not matter in a
    // QJsonObject.
    QTest::addColumn<QByteArray>("expected"); // whole normalised row
    QTest::newRow("Enviada without flags")
        << QByteArray("{\"estado\":\"Enviada\"}")
        << QByteArray("{\"estado\":\"Enviada\",\"moneda\":\"PEN\",\"puede_convertirse\":false,\"puede_enviarse\":true,"
                      "\"puede_aceptarse\":true,\"puede_editarse\":true}");
    // Flags that are already there are kept as they are, even "no", and just the absent ones are
    // filled from the state. The state is read from status, but no estado key is added.
    QTest::newRow("flag kept, even when not a boolean")
        << QByteArray("{\"status\":\"borrador\",\"puede_enviarse\":false,\"puede_editarse\":\"no\"}")
        << QByteArray("{\"status\":\"borrador\",\"moneda\":\"PEN\",\"puede_convertirse\":false,\"puede_enviarse\":false,"
                      "\"puede_aceptarse\":false,\"puede_editarse\":\"no\"}");
    // Both validity keys are filled from whichever one is present, and moneda is copied from
    // tipo_moneda. From 10 to 25 January gives 15 days, and aceptada is the state that sets
    // puede_convertirse.
    QTest::newRow("dates cut, validity days from them")
        << QByteArray("{\"fecha_emision\":\"2025-01-10T12:00:00Z\",\"fecha_vencimiento\":\"2025-01-25\","
                      "\"tipo_moneda\":\"USD\",\"estado\":\"aceptada\"}")
        << QByteArray("{\"fecha_emision\":\"2025-01-10\",\"fecha_validez\":\"2025-01-25\",\"fecha_vencimiento\":"
                      "\"2025-01-25\",\"tipo_moneda\":\"USD\",\"moneda\":\"USD\",\"dias_validez\":15,\"estado\":"
                      "\"aceptada\",\"puede_convertirse\":true,\"puede_enviarse\":false,\"puede_aceptarse\":false,"
                      "\"puede_editarse\":false}");
    // The text "236.00" becomes the number 236 in monto, and a null detalles is replaced by items.
    // The 10 days are counted from created_at, 1 to 11 February, because there is no issue date;
    // none is added to the row either.
    QTest::newRow("amount from totales text, number, items, created_at")
        << QByteArray("{\"numero\":\"COT-1\",\"totales\":{\"total\":\"236.00\"},\"items\":[1],\"detalles\":null,"
                      "\"created_at\":\"2025-02-01 09:00\",\"fechaVencimiento\":\"2025-02-11\",\"dias_validez\":0}")
        << QByteArray("{\"numero\":\"COT-1\",\"numero_completo\":\"COT-1\",\"totales\":{\"total\":\"236.00\"},"
                      "\"monto\":236,\"items\":[1],\"detalles\":[1],\"created_at\":\"2025-02-01 09:00\",\"creado_en\":"
                      "\"2025-02-01 09:00\",\"fechaVencimiento\":\"2025-02-11\",\"fecha_validez\":\"2025-02-11\","
                      "\"fecha_vencimiento\":\"2025-02-11\",\"dias_validez\":10,\"moneda\":\"PEN\","
                      "\"puede_convertirse\":false,\"puede_enviarse\":false,\"puede_aceptarse\":false,"
                      "\"puede_editarse\":false}");
    // An unreadable monto and a null total are passed over until sub_total gives 50. An empty
    // moneda stays empty, since PEN is a default for an absent key and not for a blank one.
    QTest::newRow("monto unreadable falls to sub_total; validity before issue gives no days")
        << QByteArray("{\"monto\":\"x\",\"totales\":{\"total\":null,\"sub_total\":50},\"fecha_emision\":\"2025-01-10\","
                      "\"fecha_validez\":\"2025-01-01\",\"moneda\":\"\"}")
        << QByteArray("{\"monto\":50,\"totales\":{\"total\":null,\"sub_total\":50},\"fecha_emision\":\"2025-01-10\","
                      "\"fecha_validez\":\"2025-01-01\",\"fecha_vencimiento\":\"2025-01-01\",\"moneda\":\"\","
                      "\"puede_convertirse\":false,\"puede_enviarse\":false,\"puede_aceptarse\":false,"
                      "\"puede_editarse\":false}");
}

void TstCotizacionModelos::normalizeRow()
{
    QFETCH(QByteArray, row);
    QFETCH(QByteArray, expected);
    QCOMPARE(normalizeCotizacionRow(objB(row)), objB(expected));
}

// These rows have no expected value of their own; the test just demands that both ways of reading
// agree. A rule added to normalizeCotizacionRow() has to be added to fromFila() as well, and a row
// that exercises it belongs here.
void TstCotizacionModelos::directReadMatchesNormalised_data()
{
    QTest::addColumn<QByteArray>("row");
    QTest::newRow("state only") << QByteArray("{\"estado\":\"Enviada\"}");
    QTest::newRow("flags kept, one not a boolean, one null")
        << QByteArray("{\"status\":\"borrador\",\"puede_enviarse\":false,\"puede_editarse\":\"no\","
                      "\"puede_aceptarse\":null,\"puede_rechazarse\":true}");
    QTest::newRow("dates cut, days from them")
        << QByteArray("{\"fecha_emision\":\"2025-01-10T12:00:00Z\",\"fecha_vencimiento\":\"2025-01-25\","
                      "\"tipo_moneda\":\"USD\",\"estado\":\"aceptada\"}");
    QTest::newRow("created_at as base, days 0, amount from totales text")
        << QByteArray("{\"numero\":\"COT-1\",\"totales\":{\"total\":\"236.00\"},\"created_at\":\"2025-02-01 09:00\","
                      "\"fechaVencimiento\":\"2025-02-11\",\"dias_validez\":0}");
    QTest::newRow("monto unreadable, sub_total; validity before issue")
        << QByteArray("{\"monto\":\"x\",\"totales\":{\"total\":null,\"sub_total\":50},\"fecha_emision\":\"2025-01-10\","
                      "\"fecha_validez\":\"2025-01-01\",\"moneda\":\"\"}");
    QTest::newRow("negative days, camel-case issue date, padded state")
        << QByteArray("{\"estado\":\" Vigente \",\"dias_validez\":-2,\"fechaEmision\":\"2025-03-01\","
                      "\"fecha_validez\":\"2025-03-31\"}");
    // The two dates are four days apart, yet the days given as text take precedence over them.
    QTest::newRow("days as text and fraction kept over the dates")
        << QByteArray("{\"dias_validez\":\"20\",\"fecha_emision\":\"2025-03-01\",\"fecha_validez\":\"2025-03-05\"}");
    QTest::newRow("fractional days") << QByteArray("{\"dias_validez\":7.9,\"monto\":99.5,\"totales\":{}}");
    QTest::newRow("impossible validity date")
        << QByteArray("{\"fecha_emision\":\"2025-02-01\",\"fecha_validez\":\"2025-02-30\",\"totales\":[1]}");
    QTest::newRow("monto given beside totales")
        << QByteArray("{\"monto\":\"12.5\",\"totales\":{\"total\":40},\"estado\":\"aceptada\",\"puede_convertirse\":false}");
}

void TstCotizacionModelos::directReadMatchesNormalised()
{
    QFETCH(QByteArray, row);
    const QJsonObject m = objB(row);
    // The left side reads the raw row directly, and the right side normalises it first. Agreement
    // does not prove either correct, so the values themselves are checked in normalizeRow() and
    // the reading tests.
    QCOMPARE(CotizacionResumen::fromFila(m), CotizacionResumen::fromJson(normalizeCotizacionRow(m)));
}

void TstCotizacionModelos::mapDesdeResumen()
{
    const CotizacionResumen r = CotizacionResumen::fromJson(
        obj("{\"id\":5,\"numero_completo\":\"COT-000001-000005\",\"estado\":\"Vigente\",\"fecha_emision\":"
            "\"2025-01-10\",\"totales\":{\"sub_total\":100,\"total\":118},\"cliente\":{\"tipo_doc\":\"6\","
            "\"num_doc\":\"20\",\"razon_social\":\"R\"},\"puede_convertirse\":false}"));
    // The input had no flags but puede_convertirse; the other three come from the state Vigente.
    // An amount that was not given is written as 0, as valor_venta shows, and monto repeats the
    // total of 118.
    QCOMPARE(cotizacionMapDesdeResumen(r),
             obj("{\"id\":5,\"numero_completo\":\"COT-000001-000005\",\"estado\":\"Vigente\",\"fecha_emision\":"
                 "\"2025-01-10\",\"moneda\":\"PEN\",\"monto\":118,\"totales\":{\"total\":118,\"sub_total\":100,"
                 "\"valor_venta\":0},\"puede_convertirse\":false,\"puede_enviarse\":false,\"puede_aceptarse\":true,"
                 "\"puede_editarse\":true,\"cliente\":{\"tipo_documento\":\"6\",\"numero_documento\":\"20\","
                 "\"razon_social\":\"R\"}}"));
    // Read back, the row is the same quote.
    const CotizacionResumen again = CotizacionResumen::fromJson(cotizacionMapDesdeResumen(r));
    QCOMPARE(again.codigoDisplay(), r.codigoDisplay());
    QCOMPARE(again.totalDisplay(), r.totalDisplay());
    // The row was first read with tipo_doc and num_doc and is written with the long names, so this
    // holds only while the reader accepts both spellings.
    QCOMPARE(again.cliente, r.cliente);
}

void TstCotizacionModelos::bodyToUpstream_data()
{
    QTest::addColumn<QByteArray>("form");
    QTest::addColumn<QByteArray>("body");
    // A fragment without braces, so that a row can append more keys to the same line before
    // closing it.
    const QByteArray flete = "\"descripcion\":\" Flete \",\"cantidad\":\"2\",\"mto_valor_unitario\":100";
    // The price is the value plus tax: 100 with 18 percent gives 118. The line also gets the
    // defaults for unit, tax code and percentage, the description is trimmed, and the quantity
    // text "2" is sent as a number.
    QTest::newRow("value without IGV, defaults")
        << QByteArray("{\"items\":[{" + flete + "}]}")
        << QByteArray("{\"tipo_moneda\":\"PEN\",\"items\":[{\"descripcion\":\"Flete\",\"unidad\":\"NIU\",\"cantidad\":2,"
                      "\"precio_unitario\":118,\"mto_valor_unitario\":100,\"tip_afe_igv\":\"10\",\"porcentaje_igv\":18}]}");
    // With code 20 no tax is added, so price and value are both 100, although the percentage is
    // still sent as 18. The code comes in as a number and goes out as text.
    QTest::newRow("exonerated code keeps the value")
        << QByteArray("{\"items\":[{" + flete + ",\"tip_afe_igv\":20}]}")
        << QByteArray("{\"tipo_moneda\":\"PEN\",\"items\":[{\"descripcion\":\"Flete\",\"unidad\":\"NIU\",\"cantidad\":2,"
                      "\"precio_unitario\":100,\"mto_valor_unitario\":100,\"tip_afe_igv\":\"20\",\"porcentaje_igv\":18}]}");
    // A price given with tax is used as it stands, even where it does not agree with the value of
    // 100.
    QTest::newRow("price with IGV wins")
        << QByteArray("{\"items\":[{" + flete + ",\"tip_afe_igv\":\"20\",\"mto_precio_unitario\":\"50\"}]}")
        << QByteArray("{\"tipo_moneda\":\"PEN\",\"items\":[{\"descripcion\":\"Flete\",\"unidad\":\"NIU\",\"cantidad\":2,"
                      "\"precio_unitario\":50,\"mto_valor_unitario\":100,\"tip_afe_igv\":\"20\",\"porcentaje_igv\":18}]}");
    // The long value times 1.18 is rounded to 100 for the price, while the value itself goes out
    // with all its digits. When detalles is present, items is ignored. An unreadable quantity
    // becomes 1, unknown keys are dropped, and codigo and unidad are not trimmed.
    QTest::newRow("editor's value: price rounded, value sent as held")
        << QByteArray("{\"detalles\":[{\"codigo\":\" P1 \",\"descripcion\":\"T\",\"unidad\":\" ZZ\",\"cantidad\":\"x\","
                      "\"mto_valor_unitario\":84.74576271186442,\"porcentaje_igv\":\"18\",\"otro\":1}],"
                      "\"items\":[{\"descripcion\":\"ignored\",\"precio_unitario\":1}]}")
        << QByteArray("{\"tipo_moneda\":\"PEN\",\"items\":[{\"codigo\":\" P1 \",\"descripcion\":\"T\",\"unidad\":\" ZZ\","
                      "\"cantidad\":1,\"precio_unitario\":100,\"mto_valor_unitario\":84.74576271186442,"
                      "\"tip_afe_igv\":\"10\",\"porcentaje_igv\":18}]}");
    // 10.12345 with 10 percent tax is 11.135795, which rounds to 11.1358.
    QTest::newRow("unit price to four decimals")
        << QByteArray("{\"items\":[{\"descripcion\":\"A\",\"valor_unitario\":\"10.12345\",\"porcentaje_igv\":10}]}")
        << QByteArray("{\"tipo_moneda\":\"PEN\",\"items\":[{\"descripcion\":\"A\",\"unidad\":\"NIU\",\"cantidad\":1,"
                      "\"precio_unitario\":11.1358,\"mto_valor_unitario\":10.12345,\"tip_afe_igv\":\"10\","
                      "\"porcentaje_igv\":10}]}");
    // A line needs a description and a price above zero. Here none of the four entries qualifies,
    // and the items key is then left out instead of being sent as an empty list.
    QTest::newRow("lines without description or price dropped: no items")
        << QByteArray("{\"items\":[{\"descripcion\":\" \",\"precio_unitario\":5},{\"descripcion\":\"B\"},"
                      "{\"descripcion\":\"C\",\"precio_unitario\":0},\"z\"],\"moneda\":\"USD\"}")
        << QByteArray("{\"tipo_moneda\":\"USD\"}");
    // Null days mean the default of 15, so 10 January gives 25 January. Keys such as company_id
    // and serie do not pass into the body.
    QTest::newRow("due date computed from 15 days")
        << QByteArray("{\"fecha_emision\":\"2025-01-10T05:00:00\",\"tipo_moneda\":\"USD\",\"company_id\":1,"
                      "\"serie\":\"C\",\"dias_validez\":null}")
        << QByteArray("{\"fecha_emision\":\"2025-01-10\",\"fecha_vencimiento\":\"2025-01-25\",\"tipo_moneda\":\"USD\"}");
    // An explicit 0 differs from null: it switches the computed due date off, and the blank date
    // in the form is dropped.
    QTest::newRow("zero days: no due date")
        << QByteArray("{\"fecha_emision\":\"2025-01-10\",\"dias_validez\":0,\"fecha_vencimiento\":\"\"}")
        << QByteArray("{\"fecha_emision\":\"2025-01-10\",\"tipo_moneda\":\"PEN\"}");
    // 31 January plus 30 days passes the 28 days of February and ends on 2 March.
    QTest::newRow("days as text")
        << QByteArray("{\"fecha_emision\":\"2025-01-31\",\"dias_validez\":\" 30 \"}")
        << QByteArray("{\"fecha_emision\":\"2025-01-31\",\"fecha_vencimiento\":\"2025-03-02\",\"tipo_moneda\":\"PEN\"}");
    // The impossible date is passed on unchanged, but no due date is computed from it.
    QTest::newRow("bad issue date: no rollover")
        << QByteArray("{\"fecha_emision\":\"2025-02-30\"}")
        << QByteArray("{\"fecha_emision\":\"2025-02-30\",\"tipo_moneda\":\"PEN\"}");
    QTest::newRow("given due date cut")
        << QByteArray("{\"fecha_vencimiento\":\"2025-03-01T00:00:00Z\"}")
        << QByteArray("{\"fecha_vencimiento\":\"2025-03-01\",\"tipo_moneda\":\"PEN\"}");
    // The client key wins over cliente, and tipo_doc is sent as "6" although the form gives none.
    // Blank fields are left out, but kept ones such as razon_social are not trimmed. Conditions,
    // notes, observation and contact are joined in that order, one per line, and the empty ones
    // leave no blank line.
    QTest::newRow("client and observation lines")
        << QByteArray("{\"client\":{\"numero_documento\":\"20\",\"razon_social\":\" R \",\"direccion\":\" Av 1 \","
                      "\"email\":\" \",\"telefono\":\"\"},\"cliente\":{\"num_doc\":\"no\"},\"condiciones\":\" C \","
                      "\"notas\":\"\",\"observacion\":\"O\",\"contacto_cliente\":\" N \",\"telefono_contacto\":\"9\","
                      "\"email_contacto\":\" \"}")
        << QByteArray("{\"tipo_moneda\":\"PEN\",\"cliente\":{\"tipo_doc\":\"6\",\"num_doc\":\"20\",\"razon_social\":"
                      "\" R \",\"direccion\":\" Av 1 \"},\"observacion\":\"C\\nO\\nContacto: N\\nTel. contacto: 9\"}");
    QTest::newRow("client not an object") << QByteArray("{\"cliente\":\"x\",\"items\":\"y\"}")
                                          << QByteArray("{\"tipo_moneda\":\"PEN\"}");
}

void TstCotizacionModelos::bodyToUpstream()
{
    QFETCH(QByteArray, form);
    QFETCH(QByteArray, body);
    // The body is compared as text and not as an object, so key order, spacing and number form
    // count as well: 118 must not become 118.0. A key added to the mapping has to appear in the
    // same place in the expected literals.
    QCOMPARE(mapCotizacionBodyToQuotationApi(objB(form)).toJson(), body);
}

KORVAN_TEST_MAIN(TstCotizacionModelos)

} // namespace tst_cotizacion_modelos

#include "tst_cotizacion_modelos.moc"
