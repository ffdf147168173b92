/*
 * Checks the data model behind an invoice preview and the sections that are drawn from it. JSON
 * texts go through objPrev into ComprobanteEmisionPreviewData, either straight from an emission
 * summary or by way of a FacturaPreensamblada, and the resulting fields are compared. Other tests
 * fill the preview struct by hand and pass it to the functions of comprobante_secciones, which
 * work out base and tax, quantity and date texts, credit rows and whole sections. The tests share
 * no state, and each _data slot fills the table that the slot of the same name then runs through
 * row by row.
 */
#include "features/modules/facturacion/base/domain/comprobante_emision_secciones.h"
#include "features/modules/facturacion/base/models/comprobante_emision_preview.h"
#include "features/modules/facturacion/base/models/factura_preensamblada.h"

#include "core/formatting/app_format.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>
#include "test_main.h"

namespace tst_comprobante_preview {

using namespace comprobante_secciones;

} // namespace tst_comprobante_preview

// The metatype lets the preview struct travel as a column through addColumn and QFETCH. The macro
// specialises a template of the global namespace, so it can't stand inside
// tst_comprobante_preview; the namespace is closed above it and opened again below for that
// reason.
Q_DECLARE_METATYPE(ComprobanteEmisionPreviewData)

namespace tst_comprobante_preview {

namespace {

// A text that doesn't parse gives a null document, whose object() is empty. A typo in a test's
// JSON therefore acts like "{}" and shows up as default values, not as a parse error.
QJsonObject objPrev(const QString &json)
{
    return QJsonDocument::fromJson(json.toUtf8()).object();
}

// Taking the amount as text keeps a value such as 10461.86 from passing through a binary double
// first. The text must be a valid number, since value() is called without a check.
Decimal dec(const char *t)
{
    return Decimal::fromString(QString::fromLatin1(t)).value();
}

// Expected amounts go through the shared currency formatter, so the tests pin which amount a row
// shows and leave the layout of the currency text to the formatter.
QString soles(const char *t)
{
    return formatAppCurrency(dec(t), QStringLiteral("PEN"));
}

// The result points into ss, so the caller has to keep the list in a named variable; a pointer
// into a temporary list would dangle. An absent section gives null, and if a key came twice the
// first one would win.
const ComprobanteSeccion *seccionDe(const QList<ComprobanteSeccion> &ss, ComprobanteSeccionClave clave)
{
    for (const ComprobanteSeccion &s : ss) {
        if (s.clave == clave)
            return &s;
    }
    return nullptr;
}

// "label=value" of a section's value rows, bold ones marked with "*".
QStringList filasTexto(const ComprobanteSeccion &s)
{
    // Rows of another type add nothing here, so the list can be shorter than s.filas. Chip rows
    // are the case in point: contenidoSecciones looks at their selection separately.
    QStringList out;
    for (const ComprobanteSeccionFila &f : s.filas) {
        if (f.tipo == ComprobanteSeccionFila::Tipo::meta)
            out << f.etiqueta + QLatin1Char('=') + f.valor + (f.negrita ? QStringLiteral("*") : QString());
        else if (f.tipo == ComprobanteSeccionFila::Tipo::divisor)
            out << QStringLiteral("--");
        else if (f.tipo == ComprobanteSeccionFila::Tipo::aviso)
            out << QStringLiteral("!") + f.valor;
    }
    return out;
}

// Leaves instalments, advance and balance unset, so each test adds just the credit data it is
// about. The form of payment is spelled without an accent, as in the JSON summaries.
ComprobanteEmisionPreviewData credito(Decimal total)
{
    ComprobanteEmisionPreviewData d;
    d.formaPago = QStringLiteral("Credito");
    d.total = total;
    return d;
}

// Leaving out etiqueta gives an unset optional, which is a different input from a blank label.
// filasCredito_data has both, and both are expected to end up with a numbered label.
ComprobanteCuotaPreview cuota(const char *monto, const QString &fecha, std::optional<QString> etiqueta = {})
{
    ComprobanteCuotaPreview c;
    c.monto = dec(monto);
    c.fecha = fecha;
    c.etiqueta = std::move(etiqueta);
    return c;
}

} // namespace

// Has no fields, so a test can't leak data into the next one. Because the class with Q_OBJECT is
// declared in a .cpp file, the .moc file must be included at the end or the meta-object won't
// link.
class TstComprobantePreview : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test finds tests through the private slots and runs a slot once for each row of its _data
    // partner. A _data slot whose name doesn't match its test exactly would never feed it.
    void fromResumen_data();
    void fromResumen();
    void fromResumenCompleto();
    void fromFacturaSinResumen();
    void fromFacturaConResumen();
    void subtituloYGuias();
    void baseIgv_data();
    void baseIgv();
    void cantidad_data();
    void cantidad();
    void fechaCredito_data();
    void fechaCredito();
    void filasCredito_data();
    void filasCredito();
    void ordenSecciones_data();
    void ordenSecciones();
    void contenidoSecciones();
};

void TstComprobantePreview::fromResumen_data()
{
    QTest::addColumn<QString>("resumen");
    QTest::addColumn<QString>("campo");
    QTest::addColumn<QString>("valor");
    QTest::newRow("no payment form") << "{}" << "formaPago" << "Contado";
    QTest::newRow("no payment form, no credit") << "{}" << "conCredito" << "No";
    // Credit is derived from the payment type inside "pago"; the JSON carries no flag of its own
    // for it.
    QTest::newRow("credit") << "{\"pago\":{\"forma_pago_tipo\":\"Credito\"}}" << "conCredito" << "Sí";
    // Three entries go in and one comes out: the amount 0 is dropped, the bare 7 is no object, and
    // "50.5" is accepted although it is text.
    QTest::newRow("zero instalment dropped")
        << "{\"pago\":{\"cuotas\":[{\"monto\":0,\"fecha_pago\":\"2025-04-01\"},{\"monto\":\"50.5\",\"fecha_pago\":\"2025-05-01\"},7]}}"
        << "cuotas" << "50.5@2025-05-01";
    // An object where a list belongs is not taken as a single instalment; the result is an empty
    // list.
    QTest::newRow("cuotas not a list") << "{\"pago\":{\"cuotas\":{\"monto\":5}}}" << "cuotas" << "";
    // The customer address counts when delivery is "Sí" and the address isn't blank after
    // trimming. This row and the next two break the second condition, meet both, and break the
    // first.
    QTest::newRow("delivery without address")
        << "{\"cliente\":{\"direccion_entrega\":\"Sí\",\"direccion\":\"  \"}}" << "direccionCliente" << "<none>";
    QTest::newRow("delivery with address")
        << "{\"cliente\":{\"direccion_entrega\":\"Sí\",\"direccion\":\" Av. Sol 1 \"}}" << "direccionCliente" << "Av. Sol 1";
    QTest::newRow("address not asked for")
        << "{\"cliente\":{\"direccion_entrega\":\"No\",\"direccion\":\"Av. Sol 1\"}}" << "direccionCliente" << "<none>";
    // The expected text is flag|origin|destination, with one blank for an empty destination.
    // Trimming comes before the length test: " 150101 " leaves six digits and opens the route with
    // no address known, while the five digits of "15010" don't.
    QTest::newRow("six-digit origin code shows route")
        << "{\"detraccion\":{\"origen_ubigeo_codigo\":\" 150101 \"}}" << "mostrarRuta" << "true|| ";
    QTest::newRow("five-digit code shows none")
        << "{\"detraccion\":{\"origen_ubigeo_codigo\":\"15010\"}}" << "mostrarRuta" << "false|| ";
    // A street address beats the ubigeo text, so the origin is "Jr. A" and not "LIMA". The
    // destination has no address here and falls back to its ubigeo text.
    QTest::newRow("address over ubigeo text")
        << "{\"detraccion\":{\"origen_direccion\":\" Jr. A \",\"ubigeo_origen\":\"LIMA\",\"ubigeo_destino\":\"CUSCO\"}}"
        << "mostrarRuta" << "true|Jr. A|CUSCO";
    // A line that merely states origin and destination doesn't count as an observation, and
    // neither does a blank one. The next row shows that one other line is enough for "Sí".
    QTest::newRow("route lines only") << "{\"observaciones\":[\"Origen: Lima | Destino: Ica\",\" \"]}"
                                      << "conObservaciones" << "No";
    QTest::newRow("a real observation") << "{\"observaciones\":[\"Origen: Lima | Destino: Ica\",\"Pagar a 30 días\"]}"
                                        << "conObservaciones" << "Sí";
    QTest::newRow("observations not a list") << "{\"observaciones\":\"x\"}" << "conObservaciones" << "No";
    // 0101 and 1001 have texts of their own. Another code such as 0112 passes through unchanged,
    // and a blank code leaves the optional unset.
    QTest::newRow("operation 0101") << "{\"tipo_operacion\":\"0101\"}" << "tipoOperacion" << "0101 — Venta interna";
    QTest::newRow("operation 1001") << "{\"tipo_operacion\":\"1001\"}" << "tipoOperacion" << "Sujeto a detracción";
    QTest::newRow("operation other") << "{\"tipo_operacion\":\"0112\"}" << "tipoOperacion" << "0112";
    QTest::newRow("operation blank") << "{\"tipo_operacion\":\" \"}" << "tipoOperacion" << "<none>";
    // Booleans are read strictly: the text "true" doesn't switch the detraction on, unlike
    // numbers, which may come as text.
    QTest::newRow("aplica text is not true") << "{\"detraccion\":{\"aplica\":\"true\"}}" << "detraccionAplica" << "false";
    QTest::newRow("aplica true") << "{\"detraccion\":{\"aplica\":true}}" << "detraccionAplica" << "true";
    // The two halves are quantity and total. "2.5" is read from text, while "x" can't be read and
    // counts as zero, printed as 0.00.
    QTest::newRow("numbers from text") << "{\"detalle\":{\"cantidad\":\"2.5\",\"total\":\"x\"}}" << "cantidad" << "2.5/0.00";
    // Trimming decides whether there is a code, but the stored text is the original one, so " A1 "
    // keeps its blanks and "  " gives no code.
    QTest::newRow("code kept untrimmed") << "{\"detalle\":{\"codigo_item\":\" A1 \"}}" << "codigoItem" << " A1 ";
    QTest::newRow("blank code absent") << "{\"detalle\":{\"codigo_item\":\"  \"}}" << "codigoItem" << "<none>";
    // After the Sí/No come the flags for the sender's and the carrier's guide. One number that
    // isn't blank is enough for "Sí".
    QTest::newRow("guide gives documents") << "{\"documentos\":{\"guia_transportista\":\" V001-9 \"}}"
                                           << "conDocumentos" << "Sí|false|true";
    QTest::newRow("no guides") << "{\"documentos\":{\"guia_remitente\":\"  \"}}" << "conDocumentos" << "No|false|false";
}

void TstComprobantePreview::fromResumen()
{
    QFETCH(QString, resumen);
    QFETCH(QString, campo);
    QFETCH(QString, valor);
    // The document type is fixed at "01", because this table doesn't look at it;
    // fromResumenCompleto checks that the argument is carried over.
    const ComprobanteEmisionPreviewData d = ComprobanteEmisionPreviewData::fromResumen(objPrev(resumen), QStringLiteral("01"));
    const auto opt = [](const std::optional<QString> &t) { return t.value_or(QStringLiteral("<none>")); };
    // A new campo value needs a branch below, or actual stays empty. The conDocumentos branch
    // dereferences both guide flags, so it relies on fromResumen having set them even when no
    // guide is given.
    QString actual;
    if (campo == QLatin1String("formaPago"))
        actual = d.formaPago;
    else if (campo == QLatin1String("conCredito"))
        actual = d.conCredito;
    else if (campo == QLatin1String("cuotas")) {
        // Instalment dates are expected as they stood in the JSON. Turning them into day-first
        // form belongs to the section rows, not to the parser.
        QStringList partes;
        for (const ComprobanteCuotaPreview &c : d.cuotas)
            partes << c.monto.toString(1) + QLatin1Char('@') + c.fecha;
        actual = partes.join(QLatin1Char(','));
    } else if (campo == QLatin1String("direccionCliente"))
        actual = opt(d.direccionCliente);
    else if (campo == QLatin1String("mostrarRuta"))
        actual = QString::fromLatin1(d.mostrarRuta ? "true" : "false") + QLatin1Char('|') + d.origen + QLatin1Char('|')
                 + (d.destino.isEmpty() ? QStringLiteral(" ") : d.destino);
    else if (campo == QLatin1String("conObservaciones"))
        actual = d.conObservaciones;
    else if (campo == QLatin1String("tipoOperacion"))
        actual = opt(d.tipoOperacion);
    else if (campo == QLatin1String("detraccionAplica"))
        actual = QString::fromLatin1(d.detraccionAplica ? "true" : "false");
    else if (campo == QLatin1String("cantidad"))
        actual = QString::number(d.cantidad) + QLatin1Char('/') + d.total.toString();
    else if (campo == QLatin1String("codigoItem"))
        actual = opt(d.codigoItem);
    else if (campo == QLatin1String("conDocumentos"))
        actual = d.conDocumentos + QLatin1Char('|') + (*d.incluirGuiaRemitente ? "true" : "false") + QLatin1Char('|')
                 + (*d.incluirGuiaTransportista ? "true" : "false");
    QCOMPARE(actual, valor);
}

// Fills nearly all groups of the summary at once, so a value that lands in the wrong field shows
// up; the amounts differ from one another for that purpose.
void TstComprobantePreview::fromResumenCompleto()
{
    const ComprobanteEmisionPreviewData d = ComprobanteEmisionPreviewData::fromResumen(
        objPrev(QStringLiteral(
            "{\"cliente\":{\"ruc\":20123456789,\"razon_social\":\"Minera Sur\",\"con_detraccion\":\"Sí\"},"
            "\"detalle\":{\"tipo\":\"Bien\",\"cantidad\":30.5,\"unidad\":\"TNE\",\"descripcion\":\"Traslado\\nLima\","
            "\"precio_unitario_sin_igv\":100,\"precio_unitario_con_igv\":118,\"total\":3599},"
            "\"detraccion\":{\"aplica\":true,\"codigo\":\"027\",\"cuenta_bn\":\"00-123\",\"porcentaje\":4,\"monto\":144,"
            "\"valor_referencial_mtc\":{\"monto\":\"2500.5\",\"tm_efectiva\":30}},"
            "\"adelanto_saldo\":{\"adelanto\":100,\"saldo_por_pagar\":3499,\"fecha_adelanto\":\"2025-01-02\",\"fecha_saldo\":\"x\"}}")),
        QStringLiteral("03"));
    QCOMPARE(d.tipoComprobante, QStringLiteral("03"));
    // The JSON holds this as a number. It doesn't fit in 32 bits, and its text must show neither
    // an exponent nor a decimal part.
    QCOMPARE(d.ruc, QStringLiteral("20123456789"));
    QCOMPARE(d.razonSocial, QStringLiteral("Minera Sur"));
    QCOMPARE(d.conDetraccion, QStringLiteral("Sí"));
    // The key is absent from the JSON, so this is the default.
    QCOMPARE(d.direccionEntrega, QStringLiteral("No"));
    QCOMPARE(d.tipoItem, QStringLiteral("Bien"));
    QCOMPARE(d.cantidad, 30.5);
    QCOMPARE(d.unidad, QStringLiteral("TNE"));
    QCOMPARE(d.descripcion, QStringLiteral("Traslado\nLima"));
    QCOMPARE(d.valorUnitario, dec("100"));
    QCOMPARE(d.precioUnitario, dec("118"));
    QCOMPARE(d.total, dec("3599"));
    QCOMPARE(d.detraccionCodigo, std::optional<QString>(QStringLiteral("027")));
    QCOMPARE(d.detraccionCuenta, std::optional<QString>(QStringLiteral("00-123")));
    QCOMPARE(d.detraccionPorcentaje, Decimal::fromInteger(4));
    QCOMPARE(d.detraccionMonto, dec("144"));
    QCOMPARE(d.referencialMtcMonto, dec("2500.5"));
    QCOMPARE(d.referencialMtcTm, 30.0);
    QCOMPARE(d.adelanto, dec("100"));
    QCOMPARE(d.saldoPorPagar, dec("3499"));
    QCOMPARE(d.fechaAdelanto, QStringLiteral("2025-01-02"));
    // The parser doesn't judge dates: "x" is stored as it came.
    QCOMPARE(d.fechaSaldo, QStringLiteral("x"));
    QVERIFY(!d.esEjemplo);
    // These texts stand in for values not known yet, so data read from a summary must leave them
    // unset.
    QVERIFY(!d.etiquetaFuente && !d.origenTexto && !d.guiaRemitenteAlEmitir);
}

// Without a stored summary the preview is put together from the invoice's own totals: one unit of
// a service, with the base of 100 as unit value and the total of 118 as unit price.
void TstComprobantePreview::fromFacturaSinResumen()
{
    const FacturaPreensamblada f = FacturaPreensamblada::fromJson(objPrev(QStringLiteral(
        "{\"total\":118,\"base_imponible\":100,\"detraccion\":0,\"observaciones\":[\" a \",\"\"]}")));
    const ComprobanteEmisionPreviewData d = ComprobanteEmisionPreviewData::fromFactura(f);
    QCOMPARE(d.tipoComprobante, QStringLiteral("01"));
    // A detraction of 0 means none, so the Sí/No text and the flag both have to be off. The second
    // invoice below has "12.5" and turns both on.
    QCOMPARE(d.conDetraccion, QStringLiteral("No"));
    QVERIFY(!d.detraccionAplica);
    QVERIFY(!d.mostrarRuta);
    QCOMPARE(d.tipoItem, QStringLiteral("Servicio"));
    QCOMPARE(d.cantidad, 1.0);
    QCOMPARE(d.unidad, QStringLiteral("ZZ"));
    QCOMPARE(d.valorUnitario, dec("100"));
    QCOMPARE(d.precioUnitario, dec("118"));
    QCOMPARE(d.total, dec("118"));
    // Observations are trimmed and blank ones dropped, so " a " and "" leave a single "a".
    QCOMPARE(d.observaciones, QStringList{QStringLiteral("a")});
    QCOMPARE(d.formaPago, QStringLiteral("Contado"));
    QCOMPARE(d.conCredito, QStringLiteral("No"));

    const ComprobanteEmisionPreviewData conDet = ComprobanteEmisionPreviewData::fromFactura(
        FacturaPreensamblada::fromJson(objPrev(QStringLiteral("{\"tipo_comprobante\":\"03\",\"detraccion\":\"12.5\"}"))));
    QCOMPARE(conDet.tipoComprobante, QStringLiteral("03"));
    QCOMPARE(conDet.conDetraccion, QStringLiteral("Sí"));
    QVERIFY(conDet.detraccionAplica);
    QCOMPARE(conDet.detraccionMonto, dec("12.5"));
}

// When the invoice carries a summary, the summary wins: the total is 50 and not the invoice's 999.
// The document type still comes from the invoice.
void TstComprobantePreview::fromFacturaConResumen()
{
    const FacturaPreensamblada f = FacturaPreensamblada::fromJson(objPrev(QStringLiteral(
        "{\"tipo_comprobante\":\"03\",\"total\":999,\"_resumen_emision\":{\"cliente\":{\"razon_social\":\"R\"},"
        "\"detalle\":{\"total\":50}}}")));
    const ComprobanteEmisionPreviewData d = ComprobanteEmisionPreviewData::fromFactura(f);
    QCOMPARE(d, ComprobanteEmisionPreviewData::fromResumen(*f.resumenEmision(), QStringLiteral("03")));
    QCOMPARE(d.total, dec("50"));
    QCOMPARE(d.razonSocial, QStringLiteral("R"));
}

// The steps build on one another in a single object, so their order matters: each check sees what
// the lines above it have set.
void TstComprobantePreview::subtituloYGuias()
{
    ComprobanteEmisionPreviewData d;
    QCOMPARE(d.vistaPreviaSubtitulo(), QStringLiteral("Listo para emitir"));
    d.esEjemplo = true;
    QCOMPARE(d.vistaPreviaSubtitulo(), QStringLiteral("Vista previa · servicio de ejemplo"));
    // A source label is trimmed and replaces the default wording for an example.
    d.etiquetaFuente = QStringLiteral(" plantilla ");
    QCOMPARE(d.vistaPreviaSubtitulo(), QStringLiteral("Vista previa · plantilla"));
    // With the flag unset, a guide number alone shows the sender's guide. Once the flag is false
    // it overrides the number, and for the carrier's guide a true flag works without any number.
    d.guiaRemitente = QStringLiteral(" T001-1 ");
    QVERIFY(d.incluyeGuiaRemitenteEnPreview());
    d.incluirGuiaRemitente = false;
    QVERIFY(!d.incluyeGuiaRemitenteEnPreview());
    d.incluirGuiaTransportista = true;
    QVERIFY(d.incluyeGuiaTransportistaEnPreview());
}

void TstComprobantePreview::baseIgv_data()
{
    QTest::addColumn<double>("cantidad");
    QTest::addColumn<QString>("valorUnitario");
    QTest::addColumn<QString>("total");
    QTest::addColumn<QString>("base");
    QTest::addColumn<QString>("igv");
    // The base is quantity times unit value, and the tax is what remains of the total: 12345 −
    // 10461.86 = 1883.14. It isn't 18 % of the base, which would be 1883.1348.
    QTest::newRow("unit value times one") << 1.0 << "10461.86" << "12345" << "10461.86" << "1883.14";
    // Without a unit value or, in the next row, without a quantity the product would be 0, so the
    // base is taken from the total instead: 118 / 1.18 = 100.
    QTest::newRow("no unit value") << 1.0 << "0" << "118" << "100" << "18";
    QTest::newRow("no quantity") << 0.0 << "50" << "118" << "100" << "18";
    // 2 × 100 gives a base of 200, more than the total of 150. The tax stops at 0 and doesn't
    // become −50.
    QTest::newRow("total below base") << 2.0 << "100" << "150" << "200" << "0";
    QTest::newRow("fractional quantity") << 2.5 << "40" << "118" << "100" << "18";
    // 100 / 1.18 = 84.74576…, rounded to four decimals. The tax is taken from the rounded base, so
    // both still add up to 100.
    QTest::newRow("quotient rounded") << 1.0 << "0" << "100" << "84.7458" << "15.2542";
}

void TstComprobantePreview::baseIgv()
{
    QFETCH(double, cantidad);
    QFETCH(QString, valorUnitario);
    QFETCH(QString, total);
    QFETCH(QString, base);
    QFETCH(QString, igv);
    ComprobanteEmisionPreviewData d;
    d.cantidad = cantidad;
    d.valorUnitario = dec(valorUnitario.toLatin1().constData());
    d.total = dec(total.toLatin1().constData());
    QCOMPARE(baseImponible(d), dec(base.toLatin1().constData()));
    QCOMPARE(importeIgv(d), dec(igv.toLatin1().constData()));
}

void TstComprobantePreview::cantidad_data()
{
    QTest::addColumn<double>("valor");
    QTest::addColumn<QString>("texto");
    QTest::newRow("1") << 1.0 << "1";
    QTest::newRow("30.5") << 30.5 << "30.5";
    QTest::newRow("45.558") << 45.558 << "45.558";
    // At most three decimals are shown and trailing zeros go: 2.0004 becomes 2.000 and then "2",
    // while 45.558 stays whole.
    QTest::newRow("2.0004") << 2.0004 << "2";
    QTest::newRow("0.25") << 0.25 << "0.25";
    QTest::newRow("0") << 0.0 << "0";
}

void TstComprobantePreview::cantidad()
{
    QFETCH(double, valor);
    QFETCH(QString, texto);
    QCOMPARE(fmtCantidad(valor), texto);
}

void TstComprobantePreview::fechaCredito_data()
{
    QTest::addColumn<QString>("entrada");
    QTest::addColumn<QString>("salida");
    // An ISO date, with or without a time, becomes day-month-year. Other text is trimmed and kept,
    // because a due date may be given in words.
    QTest::newRow("iso date") << " 2025-04-13 " << "13-04-2025";
    QTest::newRow("date and time") << "2025-04-03T10:00:00" << "03-04-2025";
    QTest::newRow("not a date") << " fin de mes " << "fin de mes";
    QTest::newRow("empty") << "  " << "";
}

void TstComprobantePreview::fechaCredito()
{
    QFETCH(QString, entrada);
    QFETCH(QString, salida);
    QCOMPARE(fmtFechaCredito(entrada), salida);
}

void TstComprobantePreview::filasCredito_data()
{
    QTest::addColumn<ComprobanteEmisionPreviewData>("d");
    QTest::addColumn<QStringList>("filas");

    // The instalment of 0 disappears, and the remaining one, being the last, is bold. Its amount
    // and date share one value, joined by a middle dot.
    ComprobanteEmisionPreviewData adelantoSaldo = credito(dec("12345"));
    adelantoSaldo.cuotas = {cuota("0", QString(), QStringLiteral("Adelanto")),
                            cuota("12345", QStringLiteral("2025-04-13"), QStringLiteral("Saldo"))};
    QTest::newRow("zero advance dropped, balance bold")
        << adelantoSaldo << QStringList{QStringLiteral("Saldo=") + soles("12345") + QStringLiteral(" · 13-04-2025*")};

    // Missing labels are filled by position with three digits. "30 días" is no date and is shown
    // as it stands; bold goes to the last row.
    ComprobanteEmisionPreviewData sinEtiqueta = credito(dec("300"));
    sinEtiqueta.cuotas = {cuota("100", QStringLiteral("2025-04-13")), cuota("200", QStringLiteral("30 días"))};
    QTest::newRow("unlabelled instalments")
        << sinEtiqueta
        << QStringList{QStringLiteral("Cuota 001=") + soles("100") + QStringLiteral(" · 13-04-2025"),
                       QStringLiteral("Cuota 002=") + soles("200") + QStringLiteral(" · 30 días*")};

    // Override texts replace amount and date, trimmed. "Cuota única" is bold although another row
    // follows it, and the blank label of the second becomes "Cuota 002". Without a date the dot is
    // left out too.
    ComprobanteEmisionPreviewData textos = credito(dec("300"));
    ComprobanteCuotaPreview unica = cuota("300", QStringLiteral("2025-01-01"), QStringLiteral("Cuota única"));
    unica.montoTexto = QStringLiteral(" S/ ——— ");
    unica.fechaTexto = QStringLiteral("al emitir");
    ComprobanteCuotaPreview despues = cuota("1", QString(), QStringLiteral(" "));
    textos.cuotas = {unica, despues};
    QTest::newRow("override texts, single instalment bold")
        << textos << QStringList{QStringLiteral("Cuota única=S/ ——— · al emitir*"),
                                 QStringLiteral("Cuota 002=") + soles("1") + QStringLiteral("*")};

    // With no instalments the rows come from the advance, and the balance is worked out: 12345 −
    // 2000 = 10345. The balance has no date here, so it shows the amount alone.
    ComprobanteEmisionPreviewData conAdelanto = credito(dec("12345"));
    conAdelanto.adelanto = dec("2000");
    conAdelanto.fechaAdelanto = QStringLiteral("2025-02-01");
    QTest::newRow("advance and balance from the total")
        << conAdelanto << QStringList{QStringLiteral("Adelanto=") + soles("2000") + QStringLiteral(" · 01-02-2025"),
                                      QStringLiteral("Saldo por pagar=") + soles("10345") + QStringLiteral("*")};

    // A balance that is given is used as it is, and 500 − 0 is not computed. Without an advance
    // there is no advance row.
    ComprobanteEmisionPreviewData saldoDado = credito(dec("500"));
    saldoDado.saldoPorPagar = dec("120");
    saldoDado.fechaSaldo = QStringLiteral("2025-03-09");
    QTest::newRow("balance given")
        << saldoDado << QStringList{QStringLiteral("Saldo por pagar=") + soles("120") + QStringLiteral(" · 09-03-2025*")};

    // The sole instalment is an advance of 0 and is dropped, which leaves no instalment row. The
    // rows then fall back to the balance, here the full total of 100.
    ComprobanteEmisionPreviewData negativo = credito(dec("100"));
    negativo.cuotas = {cuota("0", QString(), QStringLiteral("Adelanto"))};
    QTest::newRow("dropped advance: balance is the total")
        << negativo << QStringList{QStringLiteral("Saldo por pagar=") + soles("100") + QStringLiteral("*")};

    // 100 − 150 is below zero, so the balance row is left out, and the advance row isn't bold.
    ComprobanteEmisionPreviewData sobrepago = credito(dec("100"));
    sobrepago.adelanto = dec("150");
    QTest::newRow("advance above total: no balance row")
        << sobrepago << QStringList{QStringLiteral("Adelanto=") + soles("150")};
}

void TstComprobantePreview::filasCredito()
{
    QFETCH(ComprobanteEmisionPreviewData, d);
    QFETCH(QStringList, filas);
    // filasTexto takes a section, so the rows are put into an otherwise empty one.
    ComprobanteSeccion s;
    s.filas = comprobante_secciones::filasCredito(d);
    QCOMPARE(filasTexto(s), filas);
}

void TstComprobantePreview::ordenSecciones_data()
{
    QTest::addColumn<ComprobanteEmisionPreviewData>("d");
    QTest::addColumn<QList<int>>("claves");
    using C = ComprobanteSeccionClave;
    // Section keys are compared as ints, so the expected order is a plain list of numbers. These
    // five sections appear whatever the data holds and come before the optional ones.
    const QList<int> fijas{int(C::tipoComprobante), int(C::emision), int(C::cliente), int(C::detalle), int(C::totales)};

    QTest::newRow("only the fixed five") << ComprobanteEmisionPreviewData() << fijas;

    // Each field set here opens one optional section; the credit section needs the advance besides
    // the credit form.
    ComprobanteEmisionPreviewData todo = credito(dec("100"));
    todo.observaciones = {QStringLiteral("a")};
    todo.guiaTransportista = QStringLiteral("V001-1");
    todo.detraccionAplica = true;
    todo.direccionEntrega = QStringLiteral("Sí");
    todo.adelanto = dec("10");
    QTest::newRow("every optional section")
        << todo
        << (QList<int>(fijas) << int(C::observaciones) << int(C::documentos) << int(C::detraccion)
                               << int(C::direccionEntrega) << int(C::credito));

    // Three near misses: a credit total with neither instalments, advance nor balance, a guide
    // number made of blanks, and "Si" without its accent. None of them opens a section.
    ComprobanteEmisionPreviewData creditoVacio = credito(dec("12345"));
    creditoVacio.guiaRemitente = QStringLiteral("  ");
    creditoVacio.direccionEntrega = QStringLiteral("Si");
    QTest::newRow("credit with nothing to show, blank guide, unaccented Si") << creditoVacio << fijas;
}

void TstComprobantePreview::ordenSecciones()
{
    QFETCH(ComprobanteEmisionPreviewData, d);
    QFETCH(QList<int>, claves);
    QList<int> actual;
    for (const ComprobanteSeccion &s : secciones(d))
        actual << int(s.clave);
    QCOMPARE(actual, claves);
}

// One preview is filled so that most sections have something to show, then compared section by
// section. Unit value, customer address and destination stay unset on purpose, as later checks
// rely on their absence.
void TstComprobantePreview::contenidoSecciones()
{
    ComprobanteEmisionPreviewData d;
    d.tipoComprobante = QStringLiteral("03");
    d.ruc = QStringLiteral(" 44556677 ");
    d.tipoItem = QStringLiteral("BIEN");
    d.unidad = QStringLiteral("zz");
    d.cantidad = 2.0004;
    d.total = dec("118");
    d.codigoItem = QStringLiteral("P-1");
    d.tipoOperacion = QStringLiteral("1001");
    d.observaciones = {QStringLiteral("uno"), QStringLiteral("dos")};
    d.detraccionAplica = true;
    d.detraccionPorcentaje = Decimal::fromInteger(4);
    d.detraccionMonto = dec("4.72");
    d.mostrarRuta = true;
    d.origen = QStringLiteral("Lima");
    d.direccionEntrega = QStringLiteral("Sí");
    const QList<ComprobanteSeccion> ss = secciones(d);

    const ComprobanteSeccion *tipo = seccionDe(ss, ComprobanteSeccionClave::tipoComprobante);
    QVERIFY(tipo);
    // Both document types are offered as chips, and type "03" selects the second.
    QCOMPARE(tipo->filas.first().chips.size(), 2);
    QVERIFY(!tipo->filas.first().chips.at(0).seleccionado);
    QVERIFY(tipo->filas.first().chips.at(1).seleccionado);

    const ComprobanteSeccion *emision = seccionDe(ss, ComprobanteSeccionClave::emision);
    QVERIFY(emision->filas.at(1).chips.at(1).seleccionado); // "Bien"
    QCOMPARE(filasTexto(*emision), (QStringList{QStringLiteral("Moneda=PEN"), QStringLiteral("Forma de pago=Al contado"),
                                                QStringLiteral("Tipo operación=Sujeto a detracción")}));

    // The label depends on the number: eight digits read "Documento", while the eleven digits used
    // further down read "RUC". The number is trimmed, and an empty name still gets its row.
    QCOMPARE(filasTexto(*seccionDe(ss, ComprobanteSeccionClave::cliente)),
             (QStringList{QStringLiteral("Razón social="), QStringLiteral("Documento=44556677")}));
    // The unit "zz" with an item of type "BIEN" is shown as NIU, so a service unit doesn't stay on
    // a good. The quantity 2.0004 is shown as 2.
    QCOMPARE(filasTexto(*seccionDe(ss, ComprobanteSeccionClave::detalle)),
             (QStringList{QStringLiteral("Descripción="), QStringLiteral("Cantidad=2"), QStringLiteral("--"),
                          QStringLiteral("Unidad=NIU"), QStringLiteral("--"),
                          QStringLiteral("Valor unitario=") + soles("0"), QStringLiteral("--"),
                          QStringLiteral("Precio unitario=") + soles("0"), QStringLiteral("--"),
                          QStringLiteral("Código ítem=P-1")}));
    // The unit value is zero, so the base comes from the total: 118 / 1.18 = 100, leaving 18 of
    // tax.
    QCOMPARE(filasTexto(*seccionDe(ss, ComprobanteSeccionClave::totales)),
             (QStringList{QStringLiteral("Base imponible=") + soles("100"), QStringLiteral("--"),
                          QStringLiteral("IGV (18%)=") + soles("18"), QStringLiteral("--"),
                          QStringLiteral("Total=") + soles("118") + QStringLiteral("*")}));
    QCOMPARE(filasTexto(*seccionDe(ss, ComprobanteSeccionClave::observaciones)),
             (QStringList{QStringLiteral("Observación 1=uno"), QStringLiteral("Observación 2=dos")}));
    // Code, account and destination aren't set and get no row. The percentage is printed with two
    // decimals.
    QCOMPARE(filasTexto(*seccionDe(ss, ComprobanteSeccionClave::detraccion)),
             (QStringList{QStringLiteral("Porcentaje=4.00 %"), QStringLiteral("--"),
                          QStringLiteral("Monto=") + soles("4.72") + QStringLiteral("*"), QStringLiteral("--"),
                          QStringLiteral("Origen=Lima")}));
    // Delivery is requested but no customer address is set, which puts the warning in place of an
    // address.
    QCOMPARE(filasTexto(*seccionDe(ss, ComprobanteSeccionClave::direccionEntrega)),
             (QStringList{QStringLiteral("Consignar dirección=Sí"),
                          QStringLiteral("!Falta ubigeo/dirección del cliente en catálogo; completalo antes de emitir.")}));

    // The same object is reused: an empty type selects the first chip, and a single observation
    // loses its number.
    d.tipoComprobante.clear();
    d.ruc = QStringLiteral("20100000001");
    d.observaciones = {QStringLiteral("única")};
    const QList<ComprobanteSeccion> factura = secciones(d);
    QVERIFY(seccionDe(factura, ComprobanteSeccionClave::tipoComprobante)->filas.first().chips.at(0).seleccionado);
    QCOMPARE(filasTexto(*seccionDe(factura, ComprobanteSeccionClave::cliente)).last(), QStringLiteral("RUC=20100000001"));
    QCOMPARE(filasTexto(*seccionDe(factura, ComprobanteSeccionClave::observaciones)),
             QStringList{QStringLiteral("Observación=única")});
    // The option pairs the code before the dash with the whole trimmed text.
    QCOMPARE(comprobante_secciones::operacionOpcion(QStringLiteral(" 0112 — Exportación ")),
             std::make_pair(QStringLiteral("0112"), QStringLiteral("0112 — Exportación")));
    // "kg" is recognised as kilograms in lower case, and the item type "servicio" doesn't change
    // that.
    QCOMPARE(comprobante_secciones::unidadOpcion(QStringLiteral("kg"), QStringLiteral("servicio")).second,
             QStringLiteral("KGM — Kilogramo"));
}

KORVAN_TEST_MAIN(TstComprobantePreview)

} // namespace tst_comprobante_preview

#include "tst_comprobante_preview.moc"
