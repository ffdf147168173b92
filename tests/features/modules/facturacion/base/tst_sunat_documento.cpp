/*
 * Checks how a billing document is read from JSON, merged, sorted, completed with trade names and
 * written back. Fixtures go as single-quoted text through docDe into SunatDocumento::fromJson, and
 * the fields that come out are compared with the columns of the row. Optional fields are turned
 * into text first, so that "none" can stand in a table beside real values. The ordering and status
 * tests fill documents by hand instead, which keeps the parser's trimming and defaults out of
 * them. The cases share no state and can run in any order.
 */
#include "features/modules/facturacion/base/models/sunat_documento.h"
#include "features/modules/facturacion/base/models/sunat_documentos_tabla.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>
#include "test_main.h"

namespace tst_sunat_documento {

namespace {

// JSON written with single quotes, to keep the tables readable.
QJsonObject docDe(const QByteArray &json)
{
    // Every single quote becomes a double one, so a fixture can't hold an apostrophe. A quote
    // inside a JSON string is written \\' in the source: it reaches this line as \' and leaves as
    // \", a valid escape.
    QJsonParseError error{};
    const QJsonObject o = QJsonDocument::fromJson(QByteArray(json).replace('\'', '"'), &error).object();
    // Stops the whole run, not just one row, because a broken fixture would otherwise read as an
    // empty object and could pass rows that expect defaults. Only syntax is checked: a valid array
    // would still come out as an empty object.
    if (error.error != QJsonParseError::NoError)
        qFatal("bad fixture: %s", json.constData());
    return o;
}

// The result is dereferenced unchecked, so the text must be a valid decimal literal.
Decimal dec(const char *texto)
{
    return *Decimal::fromString(QString::fromLatin1(texto));
}

// "-" for none.
QString textoDe(const std::optional<Decimal> &d)
{
    // Four decimals are printed for each value, so table cells need them too: 400 is "400.0000"
    // and a third of a hundred is "33.3333".
    return d ? d->toString(4) : QStringLiteral("-");
}

// Keeps three states apart: a flag that was given as false must not look like one that was not
// given.
QString textoDe(const std::optional<bool> &b)
{
    return b ? (*b ? QStringLiteral("true") : QStringLiteral("false")) : QStringLiteral("-");
}

// A value that is present but empty gives "", not "-".
QString textoDe(const std::optional<QString> &t)
{
    return t ? *t : QStringLiteral("-");
}

// Sets the fields directly, without fromJson, so blanks, lower case and times in the date reach
// the comparison as written. All other fields keep their defaults.
SunatDocumento emitido(const char *fecha, const char *serie, const char *correlativo, const char *completo)
{
    SunatDocumento d;
    d.fechaEmision = QLatin1String(fecha);
    d.serie = QLatin1String(serie);
    d.correlativo = QLatin1String(correlativo);
    d.numeroCompleto = QLatin1String(completo);
    return d;
}

} // namespace

} // namespace tst_sunat_documento

// Needed to use the type in addColumn and QFETCH. The macro specialises a Qt template and has to
// stand at global scope, which is why the namespace is closed before it and opened again after it.
Q_DECLARE_METATYPE(SunatDocumento)

namespace tst_sunat_documento {

// Qt Test runs each private slot as a test and pairs it by name with its _data slot, which fills
// the table first; the test then runs once per row. A slot without such a partner runs once. As
// the class is defined in a .cpp with Q_OBJECT, the .moc include at the end of the file is
// required.
class TstSunatDocumento : public QObject
{
    Q_OBJECT
private slots:
    void formatoDeFila_data();
    void formatoDeFila();
    void totales_data();
    void totales();
    void detraccion_data();
    void detraccion();
    void flagsDeDescarga_data();
    void flagsDeDescarga();
    void formaPago_data();
    void formaPago();
    void documentoModificado_data();
    void documentoModificado();
    void clienteYLineas();
    void escrituraDeLineasYCliente();
    void merge_data();
    void merge();
    void mergeCompletaConElDetalle();
    void orden_data();
    void orden();
    void ordenarDejaLaEntradaIntacta();
    void enriquecerNombreComercial();
};

// Two row shapes are covered. The key tipo_documento marks the current one; the bridge rows lack
// it and differ in which key wins for the id, currency and state, and in how the date and full
// number are made.
void TstSunatDocumento::formatoDeFila_data()
{
    QTest::addColumn<QByteArray>("fila");
    QTest::addColumn<qint64>("id");
    QTest::addColumn<QString>("tipo");
    QTest::addColumn<QString>("correlativo");
    QTest::addColumn<QString>("numeroCompleto");
    QTest::addColumn<QString>("fecha");
    QTest::addColumn<QString>("moneda");
    QTest::addColumn<QString>("estado");
    // The key counts even when its value is null, so estado_sunat does not turn this into a bridge
    // row. The type then comes from tipo_doc, tipo_moneda beats moneda, the date keeps its time,
    // and sunat.estado beats sunat_status.
    QTest::newRow("present-but-null tipo_documento: a current row")
        << QByteArray("{'tipo_documento': null, 'tipo_doc': '03', 'id': 5, 'estado_sunat': 'x', 'tipo_moneda': 'USD',"
                      " 'moneda': 'EUR', 'correlativo': '00012', 'fecha_emision': '2024-05-06T10:00:00Z',"
                      " 'sunat': {'estado': 'ACEPTADO'}, 'sunat_status': 'pendiente'}")
        << qint64(5) << "03" << "00012" << "" << "2024-05-06T10:00:00Z" << "USD" << "ACEPTADO";
    // External id 0 counts as missing, so id 57 is used. The full number is built from serie and
    // numero, the date is cut to the day, and moneda beats tipo_moneda, the reverse of the current
    // shape.
    QTest::newRow("bridge row by estado_sunat")
        << QByteArray("{'estado_sunat': 'aceptado', 'external_id': 0, 'id': 57, 'tipo_doc': '01', 'serie': 'F001',"
                      " 'numero': 123, 'fecha_emision': '2024-05-06T10:00:00Z', 'moneda': 'USD', 'tipo_moneda': 'EUR'}")
        << qint64(57) << "01" << "123" << "F001-123" << "2024-05-06" << "USD" << "aceptado";
    // A usable external_id beats id, even as text. The empty estado_sunat is passed over for
    // sunat.estado.
    QTest::newRow("bridge row, external id as text")
        << QByteArray("{'tipo_doc': '07', 'external_id': '812', 'id': 3, 'numero_completo': 'FC01-4', 'serie': 'FC01',"
                      " 'correlativo': '4', 'estado_sunat': '', 'sunat': {'estado': 'RECHAZADO'}}")
        << qint64(812) << "07" << "4" << "FC01-4" << "" << "PEN" << "RECHAZADO";
    // An unknown type code gives no type rather than an error, and a series without a number
    // builds no full number.
    QTest::newRow("bridge row without state")
        << QByteArray("{'tipo_doc': 'XX', 'id': '9', 'serie': 'F001'}")
        << qint64(9) << "-" << "" << "" << "" << "PEN" << "PENDIENTE";
    QTest::newRow("current row, numbers as texts and defaults")
        << QByteArray("{'tipo_documento': '99', 'id': ' 15 '}") << qint64(15) << "-" << "" << "" << "" << "PEN" << "PENDIENTE";
    // The fraction is cut, not rounded: 12.9 gives 12. A sunat_status that is present but empty
    // stays empty; PENDIENTE is only for an absent one.
    QTest::newRow("current row, fractional id and empty state")
        << QByteArray("{'tipo_documento': 'RC', 'id': 12.9, 'sunat_status': ''}") << qint64(12) << "RC" << "" << "" << ""
        << "PEN" << "";
    QTest::newRow("misshaped id") << QByteArray("{'tipo_documento': '01', 'id': {'a': 1}}") << qint64(0) << "01" << "" << ""
                                  << "" << "PEN" << "PENDIENTE";
}

void TstSunatDocumento::formatoDeFila()
{
    QFETCH(QByteArray, fila);
    QFETCH(qint64, id);
    QFETCH(QString, tipo);
    QFETCH(QString, correlativo);
    QFETCH(QString, numeroCompleto);
    QFETCH(QString, fecha);
    QFETCH(QString, moneda);
    QFETCH(QString, estado);
    const SunatDocumento d = SunatDocumento::fromJson(docDe(fila));
    QCOMPARE(d.id, id);
    // Both branches must be an optional of QString, hence the explicit wrapping of the code.
    QCOMPARE(textoDe(d.tipoDocumento ? std::optional<QString>(d.tipoDocumento->codigoSunat()) : std::nullopt), tipo);
    QCOMPARE(d.correlativo, correlativo);
    QCOMPARE(d.numeroCompleto, numeroCompleto);
    QCOMPARE(d.fechaEmision, fecha);
    QCOMPARE(d.moneda, moneda);
    QCOMPARE(d.sunatStatus, estado);
}

void TstSunatDocumento::totales_data()
{
    QTest::addColumn<QByteArray>("fila");
    // gravadas exoneradas inafectas igv subtotal total descuento otros
    QTest::addColumn<QString>("esperado");
    // Zero counts as not given for sub_total and igv. The subtotal becomes 100 + 20 + 0 = 120, and
    // igv takes total_impuestos, 18. The same 18 also fills the last column, as otros_impuestos is
    // absent.
    QTest::newRow("subtotal from the parts, igv from the taxes")
        << QByteArray("{'tipo_documento': '01', 'totales': {'sub_total': 0, 'gravadas': 100, 'exoneradas': '20',"
                      " 'igv': 0, 'total_impuestos': 18, 'total': '138.00'}}")
        << "100 20 0 18 120 138 0 18";
    // Neither null nor the text '0' stops the search, so valor_venta gives the subtotal. Here igv
    // has a value of its own and ignores total_impuestos, which only fills the other taxes with 3.
    QTest::newRow("subtotal from valor_venta, numbers as texts")
        << QByteArray("{'tipo_documento': '01', 'totales': {'sub_total': null, 'subtotal': '0', 'valor_venta': ' 84.7458 ',"
                      " 'igv': '15.2542', 'otros_impuestos': null, 'total_impuestos': 3, 'descuento_global': '1.5'}}")
        << "0 0 0 15.2542 84.7458 0 1.5 3";
    // A decimal comma is not accepted, so '1,5' reads as 0, not 1.5. The -2 shows that a negative
    // valor_venta is still taken as the subtotal.
    QTest::newRow("bad texts read as zero")
        << QByteArray("{'tipo_documento': '01', 'totales': {'gravadas': '1,5', 'total': 'abc', 'valor_venta': -2}}")
        << "0 0 0 0 -2 0 0 0";
    // A null amount on the row falls back to totales, giving igv 9 and total 59. The discount 4
    // and the other taxes 7 inside totales are not taken over for this shape.
    QTest::newRow("bridge: amounts on the row")
        << QByteArray("{'tipo_doc': '01', 'subtotal': null, 'sub_total': '50', 'igv': null, 'total': null,"
                      " 'totales': {'igv': 9, 'total': 59, 'descuento_global': 4, 'otros_impuestos': 7, 'gravadas': 50}}")
        << "50 0 0 9 50 59 0 0";
}

void TstSunatDocumento::totales()
{
    QFETCH(QByteArray, fila);
    QFETCH(QString, esperado);
    const SunatTotales t = SunatDocumento::fromJson(docDe(fila)).totales;
    // The order must match the words of the expected text, since the two lists are compared
    // position by position. Decimals compare by value, so '138.00' equals 138.
    const QList<Decimal> leidos{t.gravadas, t.exoneradas, t.inafectas, t.igv, t.subtotal, t.total, t.descuentoGlobal, t.otrosImpuestos};
    QList<Decimal> esperados;
    for (const QString &p : esperado.split(' '))
        esperados << *Decimal::fromString(p);
    QCOMPARE(leidos, esperados);
}

// The amount can come as a number, an object, the JSON text of an object, or under a service key.
// A percentage that is not given is worked out as amount / total * 100.
void TstSunatDocumento::detraccion_data()
{
    QTest::addColumn<QByteArray>("fila");
    QTest::addColumn<QString>("monto");
    QTest::addColumn<QString>("porcentaje");
    // 400 / 10000 * 100 = 4.
    QTest::newRow("a number with a total") << QByteArray("{'tipo_documento': '01', 'detraccion': 400, 'totales': {'total': 10000}}")
                                           << "400.0000" << "4.0000";
    // With a total of zero there is nothing to divide by: the amount stays and the percentage is
    // none.
    QTest::newRow("a number, total zero") << QByteArray("{'tipo_documento': '01', 'detraccion': 400, 'totales': {'total': 0}}")
                                          << "400.0000" << "-";
    // An empty totales does not hide the total on the row: 120.5 / 1205 * 100 = 10.
    QTest::newRow("row total when totales has none")
        << QByteArray("{'tipo_documento': '01', 'detraccion': 120.5, 'total': '1205', 'totales': {}}") << "120.5000" << "10.0000";
    QTest::newRow("zero is none") << QByteArray("{'tipo_documento': '01', 'detraccion': 0, 'total': 100}") << "-" << "-";
    // The text is decoded despite the blanks around it, and the null monto gives way to
    // monto_detraccion: 400 / 5000 * 100 = 8.
    QTest::newRow("JSON text of an object")
        << QByteArray("{'tipo_documento': '01', 'detraccion': ' {\\'monto_detraccion\\': 400, \\'monto\\': null} ', 'total': 5000}")
        << "400.0000" << "8.0000";
    // Text counts only when it decodes to an object, so '400' gives nothing although the bare
    // number 400 would.
    QTest::newRow("a number as text is no detraction")
        << QByteArray("{'tipo_documento': '01', 'detraccion': '400', 'total': 5000}") << "-" << "-";
    QTest::newRow("undecodable text ignored") << QByteArray("{'tipo_documento': '01', 'detraccion': '{monto', 'total': 5000}")
                                              << "-" << "-";
    // A given percentage is not recomputed: 40.5 out of 5000 would be 0.81, yet 12 stands.
    QTest::newRow("object with its own percentage, texts")
        << QByteArray("{'tipo_documento': '01', 'detraccion': {'monto': '40.5', 'porcentaje_detraccion': '12'}, 'total': 5000}")
        << "40.5000" << "12.0000";
    QTest::newRow("object, percentage only") << QByteArray("{'tipo_documento': '01', 'detraccion': {'porcentaje': 4}}") << "-"
                                             << "4.0000";
    // A null detraccion counts as absent and lets the service key in: 1000 / 3000 * 100 is 33.3333
    // at four decimals.
    QTest::newRow("service key when detraccion is null")
        << QByteArray("{'tipo_doc': '01', 'detraccion': null, 'servicio_detraccion_monto': 1000, 'total': 3000}")
        << "1000.0000" << "33.3333";
    QTest::newRow("a list gives none") << QByteArray("{'tipo_documento': '01', 'detraccion': [400]}") << "-" << "-";
}

void TstSunatDocumento::detraccion()
{
    QFETCH(QByteArray, fila);
    QFETCH(QString, monto);
    QFETCH(QString, porcentaje);
    const SunatDocumento d = SunatDocumento::fromJson(docDe(fila));
    QCOMPARE(textoDe(d.detraccionMonto), monto);
    QCOMPARE(textoDe(d.detraccionPorcentaje), porcentaje);
}

// The three text columns show the flags as read from the row, with "-" for absent; the two boolean
// columns show the answer after id, files and state have been weighed in.
void TstSunatDocumento::flagsDeDescarga_data()
{
    QTest::addColumn<QByteArray>("fila");
    QTest::addColumn<QString>("pdf");
    QTest::addColumn<QString>("xml");
    QTest::addColumn<QString>("xmlServicio");
    QTest::addColumn<bool>("puedePdf");
    QTest::addColumn<bool>("puedeXml");
    // An accepted state is enough to offer the XML, but not the PDF.
    QTest::newRow("absent flags, accepted without files")
        << QByteArray("{'tipo_documento': '01', 'id': 1, 'sunat': {'estado': 'aceptado'}}") << "-" << "-" << "-" << false << true;
    QTest::newRow("local XML when the flag is absent")
        << QByteArray("{'tipo_documento': '01', 'id': 1, 'tiene_xml_local': true}") << "-" << "true" << "-" << false << true;
    // The two kinds differ here. A false XML flag wins over both a local XML and a file path,
    // while a false PDF flag still allows the download because archivos has a PDF.
    QTest::newRow("a false XML flag stays false")
        << QByteArray("{'tipo_documento': '01', 'id': 1, 'puede_descargar_xml': false, 'tiene_xml_local': true,"
                      " 'archivos': {'xml': 'a.xml', 'pdf': 'a.pdf'}, 'puede_descargar_pdf': false}")
        << "false" << "false" << "-" << true << false;
    // Once the key is present, anything but the boolean true reads as false: the text 'true', the
    // number 1 and null alike. None is kept for a missing key.
    QTest::newRow("only the boolean true counts")
        << QByteArray("{'tipo_documento': '01', 'id': 1, 'puede_descargar_pdf': 'true', 'puede_descargar_xml': 1,"
                      " 'puede_descargar_xml_servicio': null, 'tiene_xml_local': 'true'}")
        << "false" << "false" << "false" << false << false;
    // With id 0 and no type, a true PDF flag allows nothing, while the XML can still be had
    // through the service.
    QTest::newRow("the service's XML without a type")
        << QByteArray("{'id': 0, 'puede_descargar_xml_servicio': true, 'id_servicio': '44', 'puede_descargar_pdf': true}")
        << "true" << "-" << "true" << false << true;
    // Without an id even two true flags give no download.
    QTest::newRow("no id, nothing to download")
        << QByteArray("{'tipo_documento': '01', 'puede_descargar_pdf': true, 'puede_descargar_xml': true}")
        << "true" << "true" << "-" << false << false;
}

void TstSunatDocumento::flagsDeDescarga()
{
    QFETCH(QByteArray, fila);
    QFETCH(QString, pdf);
    QFETCH(QString, xml);
    QFETCH(QString, xmlServicio);
    QFETCH(bool, puedePdf);
    QFETCH(bool, puedeXml);
    const SunatDocumento d = SunatDocumento::fromJson(docDe(fila));
    QCOMPARE(textoDe(d.puedeDescargarPdfApi), pdf);
    QCOMPARE(textoDe(d.puedeDescargarXmlApi), xml);
    QCOMPARE(textoDe(d.puedeDescargarXmlServicio), xmlServicio);
    QCOMPARE(d.puedeDescargarPdf(), puedePdf);
    QCOMPARE(d.puedeDescargarXml(), puedeXml);
}

// Known words are matched without regard to case or accent and come out in one spelling; other
// text is only trimmed.
void TstSunatDocumento::formaPago_data()
{
    QTest::addColumn<QByteArray>("fila");
    QTest::addColumn<QString>("formaPago");
    QTest::newRow("object of CREDITO") << QByteArray("{'forma_pago': {'tipo': 'CREDITO'}}") << "Crédito";
    QTest::newRow("object, alternate key") << QByteArray("{'forma_pago': {'tipo': null, 'forma_pago_tipo': ' contado '}}")
                                           << "Contado";
    // The search goes from the keys inside the object to the one on the row.
    QTest::newRow("object without type, row key") << QByteArray("{'forma_pago': {}, 'forma_pago_tipo': 'crédito'}") << "Crédito";
    QTest::newRow("object without any type") << QByteArray("{'forma_pago': {'cuotas': 2}}") << "";
    // The word 'null' sent as text means no payment form, not a form with that name.
    QTest::newRow("text null") << QByteArray("{'forma_pago': 'null'}") << "";
    QTest::newRow("other text kept") << QByteArray("{'forma_pago': ' Transferencia '}") << "Transferencia";
    QTest::newRow("a number") << QByteArray("{'forma_pago': 1}") << "1";
    QTest::newRow("absent") << QByteArray("{}") << "";
}

void TstSunatDocumento::formaPago()
{
    QFETCH(QByteArray, fila);
    QFETCH(QString, formaPago);
    QJsonObject o = docDe(fila);
    // Added to each row so that all of them are read in the current shape.
    o.insert("tipo_documento", "01");
    QCOMPARE(SunatDocumento::fromJson(o).formaPago, formaPago);
}

// The map column is the object kept in the document; the other three are what the accessors derive
// from it. The two may differ, because the map keeps the raw values and the accessors clean them.
void TstSunatDocumento::documentoModificado_data()
{
    QTest::addColumn<QByteArray>("fila");
    QTest::addColumn<QByteArray>("mapa"); // "" for none
    QTest::addColumn<QString>("referencia");
    QTest::addColumn<QString>("motivoCodigo");
    QTest::addColumn<QString>("motivoDescripcion");
    // Leading zeros go only from the reference, 00000123 to 123, and only the accessor trims ' 01
    // '. The map stays as received.
    QTest::newRow("object with a numeric correlative")
        << QByteArray("{'documento_modificado': {'serie': 'F001', 'correlativo': '00000123', 'cod_motivo': ' 01 '}}")
        << QByteArray("{'serie': 'F001', 'correlativo': '00000123', 'cod_motivo': ' 01 '}") << "F001-123" << "01" << "";
    QTest::newRow("alphanumeric correlative kept")
        << QByteArray("{'doc_afectado': {'serie': 'F001', 'correlativo': 'A12'}}")
        << QByteArray("{'serie': 'F001', 'correlativo': 'A12'}") << "F001-A12" << "" << "";
    // An object holding only blanks counts as absent. The map built from the flat keys has its own
    // key names, turns the number 7 into text, trims the series, and keeps tipo as an explicit
    // null.
    QTest::newRow("blank object: from the flat keys")
        << QByteArray("{'documento_modificado': {'serie': ' '}, 'doc_afectado_serie': ' F002 ', 'doc_afectado_correlativo': 7,"
                      " 'cod_motivo': '07', 'des_motivo': 'Devolución'}")
        << QByteArray("{'tipo': null, 'serie': 'F002', 'correlativo': '7', 'motivo_codigo': '07', 'motivo_descripcion': 'Devolución'}")
        << "F002-7" << "07" << "Devolución";
    // The motive is completed field by field: the blank code takes the row's 01, while the
    // description 'Ya' is not overwritten by 'Otra'. A given numero_completo serves as the
    // reference.
    QTest::newRow("motive over a blank one")
        << QByteArray("{'documento_modificado': {'numero_completo': 'F001-9', 'motivo_codigo': ' ', 'motivo_descripcion': 'Ya'},"
                      " 'cod_motivo': '01', 'des_motivo': 'Otra'}")
        << QByteArray("{'numero_completo': 'F001-9', 'motivo_codigo': '01', 'motivo_descripcion': 'Ya'}") << "F001-9" << "01"
        << "Ya";
    // A motive alone still makes a map, with just that key and an empty reference.
    QTest::newRow("motive alone") << QByteArray("{'des_motivo': 'Anulación'}")
                                  << QByteArray("{'motivo_descripcion': 'Anulación'}") << "" << "" << "Anulación";
    QTest::newRow("nothing") << QByteArray("{'documento_modificado': 'F001-1'}") << QByteArray() << "" << "" << "";
}

void TstSunatDocumento::documentoModificado()
{
    QFETCH(QByteArray, fila);
    QFETCH(QByteArray, mapa);
    QFETCH(QString, referencia);
    QFETCH(QString, motivoCodigo);
    QFETCH(QString, motivoDescripcion);
    QJsonObject o = docDe(fila);
    o.insert("tipo_documento", "07");
    const SunatDocumento d = SunatDocumento::fromJson(o);
    // Empty text is not valid JSON and would make docDe end the run, so "none" has to be handled
    // before the map is parsed.
    if (mapa.isEmpty())
        QVERIFY(!d.documentoModificado);
    else
        QCOMPARE(d.documentoModificado, std::optional<QJsonObject>(docDe(mapa)));
    QCOMPARE(d.referenciaAfectada(), referencia);
    QCOMPARE(d.motivoCodigo(), motivoCodigo);
    QCOMPARE(d.motivoDescripcion(), motivoDescripcion);
}

void TstSunatDocumento::clienteYLineas()
{
    // One row packs many fallbacks: each preferred key is blank or null and a second key holds the
    // value, so a field that stopped at its first key would fail.
    const SunatDocumento d = SunatDocumento::fromJson(docDe(
        "{'tipo_documento': '01', 'cliente': {'tipo_doc': 6, 'num_doc': '20100', 'razon_social': 'ACME SAC', 'nombre_comercial': ' ',"
        " 'direccion': null}, 'tercero_nombre_comercial': ' Acme ', 'sunat_descripcion': ' ', 'sunat': {'descripcion': ' Ok '},"
        " 'spot_estado': ' ', 'estado_spot': ' PAGADO ', 'spot_fecha_deposito': null, 'fecha_deposito': '2024-05-06T00:00:00',"
        " 'items': [{'descripcion': ' ', 'cantidad': '2', 'mto_precio_unitario': '11.80', 'precio_unitario': null, 'igv': 3.6},"
        " 'x', {'descripcion': ' Flete Lima ', 'unidad': 'ZZ', 'tip_afe_igv': 20, 'valor_unitario': 10}]}"));
    QCOMPARE(d.cliente.tipoDoc, QStringLiteral("6"));
    QCOMPARE(d.cliente.nombreComercial, std::optional<QString>(QStringLiteral("Acme")));
    // A null address is none. An address sent as empty text would instead be kept as a present,
    // empty value.
    QVERIFY(!d.cliente.direccion);
    QCOMPARE(d.cliente.displayNameTabla(), QStringLiteral("Acme"));
    QCOMPARE(d.sunatDescripcion, std::optional<QString>(QStringLiteral("Ok")));
    QCOMPARE(d.spotEstado, std::optional<QString>(QStringLiteral("PAGADO")));
    // The deposit date is cut to the day, although this row shape leaves the time on the issue
    // date.
    QCOMPARE(d.spotFechaDeposito, std::optional<QString>(QStringLiteral("2024-05-06")));
    // The array has three entries; 'x' is no object and is dropped without spoiling the others.
    QCOMPARE(d.items.size(), 2);
    // The first line names neither unit nor tax code, so it gets the defaults NIU and 10; the
    // second keeps its own 20.
    QCOMPARE(d.items.at(0).unidad, QStringLiteral("NIU"));
    QCOMPARE(d.items.at(0).tipAfeIgv, QStringLiteral("10"));
    QCOMPARE(d.items.at(0).cantidad, dec("2"));
    QCOMPARE(d.items.at(0).precioUnitario, dec("11.8"));
    QCOMPARE(d.items.at(1).tipAfeIgv, QStringLiteral("20"));
    QCOMPARE(d.items.at(1).valorUnitario, dec("10"));
    // The first line has a blank description, so the next one with text is used, trimmed.
    QCOMPARE(d.descripcionPrincipal(), std::optional<QString>(QStringLiteral("Flete Lima")));

    ClienteDatos vacio;
    vacio.nombreComercial = QStringLiteral("  ");
    // The table name shows a dash when there is nothing to show, while displayName stays empty. A
    // blank trade name counts as no name.
    QCOMPARE(vacio.displayNameTabla(), QStringLiteral("—"));
    QCOMPARE(vacio.displayName(), QString());
    QVERIFY(SunatDocumento::fromJson(docDe("{'tipo_documento': '01', 'items': {'a': 1}}")).items.isEmpty());
}

void TstSunatDocumento::escrituraDeLineasYCliente()
{
    DocumentoItem linea = DocumentoItem::fromJson(
        docDe("{'codigo': 'S1', 'descripcion': 'Flete', 'cantidad': 1.5, 'precio_unitario': '118.005', 'valor_unitario': 100, 'total': 9}"));
    // Comparing bytes also fixes the order of the keys, which a QJsonObject would sort. Keys are
    // renamed on the way out, precio_unitario to mto_precio_unitario, the text '118.005' leaves as
    // a number with all its digits, and total is not written.
    QCOMPARE(linea.toJson().toJson(),
             QByteArray("{\"codigo\":\"S1\",\"descripcion\":\"Flete\",\"unidad\":\"NIU\",\"cantidad\":1.5,"
                        "\"mto_precio_unitario\":118.005,\"mto_valor_unitario\":100,\"tip_afe_igv\":\"10\"}"));
    QCOMPARE(linea.toJson().keys().size(), std::size_t(7));
    linea.descuento = dec("0.1");
    linea.icbper = dec("0.5");
    // Discount and icbper are written only once they have a value, which takes the line from seven
    // keys to nine, icbper last.
    QCOMPARE(linea.toJson().keys().back(), QStringLiteral("icbper"));
    QCOMPARE(linea.toJson().keys().size(), std::size_t(9));

    ClienteDatos c = ClienteDatos::fromJson(docDe("{'tipo_doc': '6', 'num_doc': '20100', 'razon_social': 'ACME', 'email': ''}"));
    // The empty email is written because it was given; the absent address and trade name leave no
    // key at all.
    QCOMPARE(c.toJson().toJson(), QByteArray("{\"tipo_doc\":\"6\",\"num_doc\":\"20100\",\"razon_social\":\"ACME\",\"email\":\"\"}"));
}

// States fall into phases: unknown, then in transit, then final. The detail's state replaces the
// listing's when its phase is the same or later, never when it is earlier.
void TstSunatDocumento::merge_data()
{
    QTest::addColumn<QString>("estadoListado");
    QTest::addColumn<QString>("estadoDetalle");
    QTest::addColumn<QString>("estado");
    QTest::newRow("never backward") << "aceptado" << "pendiente" << "aceptado";
    QTest::newRow("final replaces in transit") << "PENDIENTE" << " RECHAZADO " << "RECHAZADO";
    // Both are in transit, so the detail wins the tie and loses its trailing blank.
    QTest::newRow("equal phase: the detail, trimmed") << "en_proceso" << "Enviado " << "Enviado";
    QTest::newRow("empty detail keeps the list") << "PENDIENTE" << "" << "PENDIENTE";
    // Blank states on both sides end as PENDIENTE rather than as empty text.
    QTest::newRow("both empty") << " " << "" << "PENDIENTE";
    // Unknown texts are below in transit here.
    QTest::newRow("unknown detail never replaces in transit") << "observado" << "procesando" << "observado";
    QTest::newRow("in transit replaces unknown") << "raro" << "pendiente" << "pendiente";
}

void TstSunatDocumento::merge()
{
    QFETCH(QString, estadoListado);
    QFETCH(QString, estadoDetalle);
    QFETCH(QString, estado);
    SunatDocumento listado;
    listado.sunatStatus = estadoListado;
    SunatDocumento detalle;
    detalle.sunatStatus = estadoDetalle;
    QCOMPARE(SunatDocumento::mergeListadoConDetalle(listado, detalle).sunatStatus, estado);
}

void TstSunatDocumento::mergeCompletaConElDetalle()
{
    // This listing row is of the bridge shape, so its client comes from the tercero snapshot keys
    // and its total from the row itself.
    const SunatDocumento listado = SunatDocumento::fromJson(docDe(
        "{'tipo_doc': '01', 'external_id': 8, 'serie': 'F001', 'correlativo': '8', 'estado_sunat': 'aceptado',"
        " 'tercero_doc_snapshot': '20100', 'tercero_nombre_snapshot': ' ACME ', 'total': 118, 'puede_descargar_pdf': true,"
        " 'forma_pago': 'Contado', 'archivos': {'pdf': 'l.pdf'}, 'detraccion': 10, 'spot_estado': 'PAGADO'}"));
    // Blanks and a zero are placed where the listing has values, and conflicting values in serie,
    // state and spot_estado, to show which side wins for each field.
    const SunatDocumento detalle = SunatDocumento::fromJson(docDe(
        "{'tipo_documento': '01', 'id': 8, 'serie': 'X', 'sunat': {'estado': 'pendiente'}, 'forma_pago': ' ',"
        " 'cliente': {'tipo_doc': '6', 'num_doc': '', 'razon_social': 'ACME SAC', 'direccion': ''},"
        " 'totales': {'gravadas': 100, 'igv': 18, 'total': 0}, 'items': [{'descripcion': 'Flete'}],"
        " 'archivos': {'xml': 'd.xml', 'pdf': ' '}, 'observacion': 'nota', 'spot_estado': 'OTRO'}"));
    const SunatDocumento m = SunatDocumento::mergeListadoConDetalle(listado, detalle);
    QCOMPARE(m.id, qint64(8));
    QCOMPARE(m.serie, QStringLiteral("F001"));
    QCOMPARE(m.sunatStatus, QStringLiteral("aceptado"));
    QCOMPARE(m.cliente.razonSocial, QStringLiteral("ACME SAC"));
    QCOMPARE(m.cliente.tipoDoc, QStringLiteral("6"));
    // The client is merged field by field: the new name and document type come from the detail,
    // but its empty number does not erase 20100.
    QCOMPARE(m.cliente.numDoc, QStringLiteral("20100"));
    // The address counts as given although empty, so it passes as a present value; the trade name
    // is missing on both sides and stays none.
    QCOMPARE(m.cliente.direccion, std::optional<QString>(QString()));
    QVERIFY(!m.cliente.nombreComercial);
    QCOMPARE(m.totales.gravadas, dec("100"));
    // A zero in the detail does not replace an amount of the listing, so total stays 118 while
    // gravadas comes from the detail.
    QCOMPARE(m.totales.total, dec("118"));
    QCOMPARE(m.items.size(), 1);
    QCOMPARE(m.formaPago, QStringLiteral("Contado"));
    // File paths are chosen one by one: the blank PDF path of the detail leaves the listing's in
    // place, and the XML path comes from the detail.
    QCOMPARE(m.urlPdf, std::optional<QString>(QStringLiteral("l.pdf")));
    QCOMPARE(m.urlXml, std::optional<QString>(QStringLiteral("d.xml")));
    QCOMPARE(m.observacion, std::optional<QString>(QStringLiteral("nota")));
    QCOMPARE(m.detraccionMonto, std::optional<Decimal>(dec("10")));
    // Where both sides have a deposit state, the listing's is kept.
    QCOMPARE(m.spotEstado, std::optional<QString>(QStringLiteral("PAGADO")));
    // Flags OR-ed, and always given afterwards.
    QCOMPARE(m.puedeDescargarPdfApi, std::optional<bool>(true));
    QCOMPARE(m.puedeDescargarXmlApi, std::optional<bool>(false));
    // Two documents without flags give false, not none, so after a merge "absent" and "denied" can
    // no longer be told apart.
    const SunatDocumento sinFlags = SunatDocumento::mergeListadoConDetalle(SunatDocumento(), SunatDocumento());
    QCOMPARE(sinFlags.puedeDescargarPdfApi, std::optional<bool>(false));
    QCOMPARE(sinFlags.puedeDescargarXmlApi, std::optional<bool>(false));
}

// Sorting is descending by day, then series, then number, then full number. Each row makes the
// earlier keys equal so that the next one decides.
void TstSunatDocumento::orden_data()
{
    QTest::addColumn<SunatDocumento>("a");
    QTest::addColumn<SunatDocumento>("b");
    QTest::addColumn<int>("signo"); // of compare(a, b): -1 when a goes first
    QTest::newRow("newer date first") << emitido("2024-05-07", "F001", "1", "") << emitido("2024-05-06", "F001", "9", "") << -1;
    // An empty date goes last, even behind a much older one.
    QTest::newRow("no date last") << emitido("", "F001", "9", "") << emitido("2023-01-01", "F001", "1", "") << 1;
    QTest::newRow("date-time shares the day; series F002 first")
        << emitido("2024-05-06", "F002", "5", "") << emitido("2024-05-06T08:00:00", "F001", "9", "") << -1;
    // Numbers compare as numbers; as text, "9" would come before "10" in a descending list.
    QTest::newRow("10 before 9") << emitido("2024-05-06", "F001", "10", "") << emitido("2024-05-06", "F001", "9", "") << -1;
    // A blank series and number are both taken from the full number, whatever its case: f001-10
    // gives F001 and 10, which goes before 9.
    QTest::newRow("series and number from the full number")
        << emitido("2024-05-06", " ", "", "f001-10") << emitido("2024-05-06", "F001", "9", "") << -1;
    // Non-digits are dropped before reading the number: N-0012 gives 12, ahead of 11.
    QTest::newRow("digits only of the number") << emitido("2024-05-06", "B001", "N-0012", "")
                                               << emitido("2024-05-06", "B001", "11", "") << -1;
    QTest::newRow("full number breaks the tie") << emitido("2024-05-06", "F001", "1", "F001-1B")
                                                << emitido("2024-05-06", "F001", "1", "F001-1A") << -1;
    QTest::newRow("equal") << emitido(" 2024-05-06 ", "F001", "1", "F001-1") << emitido("2024-05-06", "F001", "01", "f001-1") << 0;
    // Twenty digits do not fit in 64 bits. The number then reads as 0 and sorts behind 1.
    QTest::newRow("too many digits read as 0") << emitido("2024-05-06", "F001", "99999999999999999999", "")
                                               << emitido("2024-05-06", "F001", "1", "") << 1;
}

void TstSunatDocumento::orden()
{
    QFETCH(SunatDocumento, a);
    QFETCH(SunatDocumento, b);
    QFETCH(int, signo);
    const int c = compararEmitidosPorFechaYNumero(a, b);
    // Only the sign of the result is compared, so the function may return any size of number.
    QCOMPARE((c > 0) - (c < 0), signo);
    // Swapping the arguments must flip the sign; a sort needs this to give a consistent order.
    const int inverso = compararEmitidosPorFechaYNumero(b, a);
    QCOMPARE((inverso > 0) - (inverso < 0), -signo);
}

void TstSunatDocumento::ordenarDejaLaEntradaIntacta()
{
    const QList<SunatDocumento> entrada{emitido("2024-05-06", "F001", "9", ""), emitido("", "F001", "1", ""),
                                        emitido("2024-05-06", "F001", "10", ""), emitido("2024-06-01", "F001", "2", "")};
    const QList<SunatDocumento> copia = entrada;
    const QList<SunatDocumento> ordenados = ordenarEmitidosPorFechaYNumero(entrada);
    // Sorting returns a new list and must leave the caller's as it was.
    QCOMPARE(entrada, copia);
    QStringList numeros;
    for (const SunatDocumento &d : ordenados)
        numeros << d.correlativo;
    // June comes first, then 10 before 9 on the same day, and the undated document last. The extra
    // parentheses keep the macro from splitting the list at its commas.
    QCOMPARE(numeros, (QStringList{"2", "10", "9", "1"}));
    QCOMPARE(fechaEmisionOrdenIso(QStringLiteral(" 2024-05-06T08:00 ")), QStringLiteral("2024-05-06"));
    QCOMPARE(fechaEmisionOrdenIso(QStringLiteral("2024-5-6")), QStringLiteral("2024-5-6"));
}

void TstSunatDocumento::enriquecerNombreComercial()
{
    // The number has blanks around it and the map key has none, so the lookup must trim. The blank
    // trade name must count as missing for it to be filled.
    SunatDocumento sinNombre;
    sinNombre.cliente.numDoc = QStringLiteral(" 20100 ");
    sinNombre.cliente.nombreComercial = QStringLiteral(" ");
    SunatDocumento conNombre = sinNombre;
    conNombre.cliente.nombreComercial = QStringLiteral("Propio");
    SunatDocumento otro;
    otro.cliente.numDoc = QStringLiteral("999");
    const QList<SunatDocumento> docs{sinNombre, conNombre, otro};
    QCOMPARE(enrichSunatDocumentosTabla(docs, {}), docs);
    const QList<SunatDocumento> r =
        enrichSunatDocumentosTabla(docs, {{QStringLiteral("20100"), QStringLiteral(" ACME ")}, {QStringLiteral("999"), QStringLiteral("  ")}});
    QCOMPARE(r.at(0).cliente.nombreComercial, std::optional<QString>(QStringLiteral("ACME")));
    // A document with a trade name of its own keeps it, even though the map has one for the same
    // number.
    QCOMPARE(r.at(1), conNombre);
    // A blank name in the map is ignored, so this document comes back unchanged.
    QCOMPARE(r.at(2), otro);
}

KORVAN_TEST_MAIN(TstSunatDocumento)

} // namespace tst_sunat_documento

#include "tst_sunat_documento.moc"
