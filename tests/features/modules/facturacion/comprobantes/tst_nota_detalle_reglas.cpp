/*
 * Checks how the motive code of a credit or debit note decides what its form shows, which lines
 * are sent, which message stops the sending and which remark goes along. The motive's mode drives
 * the rest: whole-document motives restore the source lines, per-item motives filter or reshape
 * them, and global motives replace them with one line. The table-driven tests take their inputs
 * and expected results from a matching _data function, mostly as text. Drafts are built in memory
 * by the small helpers at the top, so a case needs neither a window nor a server.
 */
#include "features/modules/facturacion/comprobantes/domain/nota_detalle_reglas.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>
#include "test_main.h"

namespace tst_nota_detalle_reglas {

namespace {

// Dereferences the parse result without testing it, so the text has to be a valid number. It is
// meant for literals written in the tests, such as "12.5".
Decimal dec(const char *t)
{
    return *Decimal::fromString(QString::fromUtf8(t));
}

// Gives cantidad and cantidadOriginal the same value, so a new line counts as complete. A test
// that needs a reduced line changes cantidad afterwards and leaves cantidadOriginal as the amount
// to go back to. The inclusion and the adjustment amount keep the defaults of the struct.
NotaItemDraft linea(const char *codigo, const char *descripcion, const char *cantidad, const char *precio,
                    const char *afectacion = "10", const char *unidad = "NIU")
{
    NotaItemDraft d;
    d.codigo = QString::fromUtf8(codigo);
    d.descripcion = QString::fromUtf8(descripcion);
    d.unidad = QString::fromUtf8(unidad);
    d.cantidad = dec(cantidad);
    d.cantidadOriginal = dec(cantidad);
    d.precioUnitario = dec(precio);
    d.tipAfeIgv = QString::fromUtf8(afectacion);
    return d;
}

// "RUC Chk Qty Line Glob Desc Conc Req" as Y/-.
QString flags(const NotaDetalleRegla &s)
{
    QString out;
    // The order of this list is the order of the letters in the expected strings, so adding or
    // moving a flag means rewriting each row. For example, "----Y-YY" has the global amount, the
    // concept and the required concept on, and the rest off.
    for (bool b : {s.muestraRucCorrecto, s.muestraCheckbox, s.muestraCantidad, s.muestraMontoLinea,
                   s.muestraMontoGlobal, s.muestraDescripcionEditable, s.muestraConcepto, s.conceptoObligatorio})
        out += b ? QLatin1Char('Y') : QLatin1Char('-');
    return out;
}

} // namespace

// The class is declared in a .cpp file, so the moc output has to be included at the end of the
// file. Qt Test pairs each slot with the slot of the same name plus _data and runs it once per
// row; a slot without such a partner runs once.
class TestNotaDetalleReglas : public QObject
{
    Q_OBJECT
private slots:
    void reglaPorMotivo_data();
    void reglaPorMotivo();
    void descripcionMotivo_data();
    void descripcionMotivo();
    void itemsParaEmitir_data();
    void itemsParaEmitir();
    void montoPorItemFormaLineaUnitaria();
    void documentoCompletoRestauraLineas();
    void validarParaEmitir_data();
    void validarParaEmitir();
    void observacionParaEmitir_data();
    void observacionParaEmitir();
    void formatearCantidad_data();
    void formatearCantidad();
    void totalesSeparanIgv();
};

void TestNotaDetalleReglas::reglaPorMotivo_data()
{
    // Each row streams its values in the order of these columns and with exactly these types,
    // which is why the mode is cast to int and the flags travel as text.
    QTest::addColumn<bool>("credito");
    QTest::addColumn<QString>("codigo");
    QTest::addColumn<int>("modo");
    QTest::addColumn<QString>("flags");
    QTest::addColumn<QString>("etiquetaMonto");
    QTest::addColumn<QString>("etiquetaConcepto");
    using M = NotaDetalleModo;
    // The two labels a rule falls back on when the motive has no wording of its own. Motive 01
    // expects both, while motive 04 replaces only the one for the amount.
    const QString nota = QStringLiteral("Importe de la nota");
    const QString desc = QStringLiteral("Descripción del concepto");
    QTest::newRow("nc01") << true << "01" << int(M::documentoCompleto) << "--------" << nota << desc;
    QTest::newRow("nc02") << true << "02" << int(M::documentoCompleto) << "Y-------" << nota << desc;
    QTest::newRow("nc03") << true << "03" << int(M::soloDescripcion) << "-----Y--" << nota << desc;
    QTest::newRow("nc04") << true << "04" << int(M::montoGlobal) << "----Y---" << "Importe del descuento" << desc;
    QTest::newRow("nc05") << true << "05" << int(M::montoPorItem) << "-Y-Y----" << "Descuento de la línea" << desc;
    QTest::newRow("nc06") << true << "06" << int(M::documentoCompleto) << "--------" << nota << desc;
    // The blanks around the code are deliberate: " 07 " has to find the same rule as "07".
    QTest::newRow("nc07 trimmed") << true << " 07 " << int(M::devolucionPorItem) << "-YY-----" << nota << desc;
    QTest::newRow("nc08") << true << "08" << int(M::montoGlobal) << "----Y-YY" << "Importe de la bonificación"
                          << "Concepto de la bonificación";
    QTest::newRow("nc09") << true << "09" << int(M::montoPorItem) << "-Y-Y----" << "Importe de la disminución"
                          << desc;
    QTest::newRow("nc10") << true << "10" << int(M::montoGlobal) << "----Y-YY" << "Importe del concepto"
                          << "Concepto del ajuste";
    QTest::newRow("nc11") << true << "11" << int(M::montoGlobal) << "----Y-YY" << "Importe del ajuste"
                          << "Concepto del ajuste";
    QTest::newRow("nc13") << true << "13" << int(M::montoGlobal) << "----Y-YY" << "Importe de la percepción"
                          << "Concepto de la percepción";
    // Credit code 12 has no rule of its own and gets the credit default, the whole document with
    // nothing extra shown. A blank code ends up there too.
    QTest::newRow("nc12 default") << true << "12" << int(M::documentoCompleto) << "--------" << nota << desc;
    QTest::newRow("nc blank default") << true << "" << int(M::documentoCompleto) << "--------" << nota << desc;
    // Codes are compared as text and not as numbers: "7" is not padded to "07", so it gets the
    // default and not the return per item.
    QTest::newRow("nc one digit 7 default") << true << "7" << int(M::documentoCompleto) << "--------" << nota
                                            << desc;
    QTest::newRow("nd01") << false << "01" << int(M::montoGlobal) << "----Y-YY" << "Importe de intereses"
                          << "Concepto de los intereses";
    QTest::newRow("nd02") << false << "02" << int(M::montoPorItem) << "-Y-Y----" << "Importe del aumento" << desc;
    QTest::newRow("nd03") << false << "03" << int(M::montoGlobal) << "----Y-YY" << "Importe de la penalidad"
                          << "Concepto de la penalidad";
    // The debit default differs from the credit one: it asks for a global amount and shows the
    // concept without requiring it, hence "----Y-Y-" and not "----Y-YY".
    QTest::newRow("nd04 default") << false << "04" << int(M::montoGlobal) << "----Y-Y-" << nota << desc;
    // The code is read together with the kind of note. 07 means a return per item for a credit
    // note, but as a debit code it is unknown and gets the debit default.
    QTest::newRow("nd credit-only 07 default") << false << "07" << int(M::montoGlobal) << "----Y-Y-" << nota << desc;
}

void TestNotaDetalleReglas::reglaPorMotivo()
{
    QFETCH(bool, credito);
    QFETCH(QString, codigo);
    const NotaDetalleRegla s = NotaDetalleReglas::regla(codigo, credito);
    QFETCH(int, modo);
    QCOMPARE(int(s.modo), modo);
    // QTEST compares with the column named in its second argument, taken from the current row, so
    // these columns need no QFETCH.
    QTEST(flags(s), "flags");
    QTEST(s.etiquetaMonto, "etiquetaMonto");
    QTEST(s.etiquetaConcepto, "etiquetaConcepto");
    // modo() is a second way to the same answer and has to agree with the full rule, also for
    // trimmed and unknown codes.
    QCOMPARE(NotaDetalleReglas::modo(codigo, credito), s.modo);
}

void TestNotaDetalleReglas::descripcionMotivo_data()
{
    QTest::addColumn<QString>("codigo");
    QTest::addColumn<bool>("credito");
    QTest::addColumn<QString>("esperado"); // "" for none
    QTest::newRow("nc09") << "09" << true << "Disminución en el valor";
    // 09 has a description among the credit motives only, so the same code gives nothing for a
    // debit note.
    QTest::newRow("nd09 none") << "09" << false << "";
    QTest::newRow("nc13") << "13" << true << "Ajustes – montos y/o fechas de pago";
    QTest::newRow("nc07 spaced") << " 07" << true << "Devolución por ítem";
    QTest::newRow("nc12 none") << "12" << true << "";
    QTest::newRow("nd03") << "03" << false << "Penalidades / otros conceptos";
}

void TestNotaDetalleReglas::descripcionMotivo()
{
    QFETCH(QString, codigo);
    QFETCH(bool, credito);
    QFETCH(QString, esperado);
    // value_or turns a missing description into an empty string, which is how the rows write
    // "none".
    QCOMPARE(NotaDocumentoCatalogo::descripcionMotivo(codigo, credito).value_or(QString()), esperado);
}

void TestNotaDetalleReglas::itemsParaEmitir_data()
{
    QTest::addColumn<bool>("credito");
    QTest::addColumn<QString>("codigo");
    QTest::addColumn<QString>("concepto");
    QTest::addColumn<QString>("global");
    QTest::addColumn<bool>("segundaIncluida");
    QTest::addColumn<QString>("cantidadSegunda");
    QTest::addColumn<QString>("ajusteSegunda");
    // "codigo:cantidad:precio:descripcion" per line.
    QTest::addColumn<QStringList>("esperado");
    // The two source lines in full: A is 2 at 10 and B is 3 at 5. The rows vary only B, through
    // its inclusion, quantity and adjustment, while A stays complete and without an adjustment.
    const QStringList completas{"A:2:10:Flete", "B:3:5:Estiba"};
    // B arrives left out and cut to 1, yet the expected result has it back with 3, because a
    // whole-document motive ignores what was edited under another motive.
    QTest::newRow("nc01 whole document, reduced line restored")
        << true << "01" << "" << "0" << false << "1" << "0" << completas;
    QTest::newRow("nc03 whole document") << true << "03" << "" << "0" << true << "3" << "0" << completas;
    // Here the edited quantity counts: B goes out with 1 and not with its original 3. The next two
    // rows drop B, once because it is left out and once because its quantity is zero.
    QTest::newRow("nc07 included with quantity") << true << "07" << "" << "0" << true << "1" << "0"
                                                 << QStringList{"A:2:10:Flete", "B:1:5:Estiba"};
    QTest::newRow("nc07 left out line dropped") << true << "07" << "" << "0" << false << "1" << "0"
                                                << QStringList{"A:2:10:Flete"};
    QTest::newRow("nc07 zero quantity dropped") << true << "07" << "" << "0" << true << "0" << "0"
                                                << QStringList{"A:2:10:Flete"};
    // Only B has an adjustment, so A disappears. B becomes one unit priced at the adjustment, 1 at
    // 12.5, in place of 3 at 5.
    QTest::newRow("nc05 only lines with an amount") << true << "05" << "" << "0" << true << "3" << "12.5"
                                                    << QStringList{"B:1:12.5:Estiba"};
    QTest::newRow("nc05 amount on a left out line") << true << "05" << "" << "0" << false << "3" << "12.5"
                                                    << QStringList{};
    // A global amount replaces both lines with one made-up line coded AJUSTE. With no concept
    // given, its description is the trimmed motive text.
    QTest::newRow("nc04 global amount, motive text") << true << "04" << "" << "50" << true << "3" << "0"
                                                     << QStringList{"AJUSTE:1:50:Descuento global"};
    QTest::newRow("nc04 zero amount") << true << "04" << "" << "0" << true << "3" << "0" << QStringList{};
    // Motive 08 requires a concept, so a blank one gives no line at all and does not fall back on
    // the motive text, even with an amount of 20.
    QTest::newRow("nc08 concept required and blank") << true << "08" << "  " << "20" << true << "3" << "0"
                                                     << QStringList{};
    QTest::newRow("nc08 concept trimmed") << true << "08" << " Regalo " << "20" << true << "3" << "0"
                                          << QStringList{"AJUSTE:1:20:Regalo"};
    // Debit code 09 gets the debit default, where the concept is optional; left blank, the motive
    // text takes its place.
    QTest::newRow("nd default blank concept takes motive") << false << "09" << "" << "15" << true << "3" << "0"
                                                           << QStringList{"AJUSTE:1:15:Descuento global"};
    QTest::newRow("nd02 per line") << false << "02" << "" << "0" << true << "3" << "4"
                                   << QStringList{"B:1:4:Estiba"};
}

void TestNotaDetalleReglas::itemsParaEmitir()
{
    QFETCH(bool, credito);
    QFETCH(QString, codigo);
    QFETCH(QString, concepto);
    QFETCH(QString, global);
    QFETCH(bool, segundaIncluida);
    QFETCH(QString, cantidadSegunda);
    QFETCH(QString, ajusteSegunda);
    QFETCH(QStringList, esperado);
    // Built with 3 first and changed below, so cantidadOriginal stays at 3 whatever quantity the
    // row sets. The whole-document rows depend on that difference.
    NotaItemDraft b = linea("B", "Estiba", "3", "5");
    b.incluido = segundaIncluida;
    b.cantidad = *Decimal::fromString(cantidadSegunda);
    b.montoAjuste = *Decimal::fromString(ajusteSegunda);
    const QList<NotaItemDraft> lineas{linea("A", "Flete", "2", "10"), b};
    const QList<NotaItemDraft> items = NotaDetalleReglas::itemsParaEmitir(
        codigo, credito, QStringLiteral(" Descuento global "), concepto, lineas, *Decimal::fromString(global));
    // Flattening the lines to text lets one comparison cover their number, their order and four
    // fields, and a failure prints both lists.
    QStringList got;
    for (const NotaItemDraft &i : items) {
        // Lines that come back have to be marked as included, also those that were left out on the
        // way in and then restored.
        QVERIFY(i.incluido);
        got << QStringLiteral("%1:%2:%3:%4").arg(i.codigo, NotaDetalleReglas::formatearCantidad(i.cantidad),
                                                 NotaDetalleReglas::formatearCantidad(i.precioUnitario), i.descripcion);
    }
    QCOMPARE(got, esperado);
}

void TestNotaDetalleReglas::montoPorItemFormaLineaUnitaria()
{
    // Unit, quantity and price are all unlike the expected 1 NIU at 12.5, so a value carried over
    // from the source line would show. Tax code "20" is not the helper's default either, which
    // proves that it is kept.
    NotaItemDraft l = linea("KG1", "Arena", "5", "30", "20", "KGM");
    l.montoAjuste = dec("12.5");
    const QList<NotaItemDraft> items =
        NotaDetalleReglas::itemsParaEmitir(QStringLiteral("05"), true, QStringLiteral("x"), QString(), {l}, Decimal());
    QCOMPARE(items.size(), 1);
    const NotaItemDraft &i = items.first();
    QCOMPARE(i.unidad, QStringLiteral("NIU"));
    QCOMPARE(i.cantidad, Decimal::fromInteger(1));
    QCOMPARE(i.cantidadOriginal, Decimal::fromInteger(1));
    QCOMPARE(i.precioUnitario, dec("12.5"));
    QCOMPARE(i.tipAfeIgv, QStringLiteral("20"));
    QCOMPARE(i.codigo, QStringLiteral("KG1"));
    QCOMPARE(i.descripcion, QStringLiteral("Arena"));
    // The amount has moved into the unit price, so the adjustment goes back to zero and is not
    // carried twice.
    QCOMPARE(i.montoAjuste, Decimal());
}

void TestNotaDetalleReglas::documentoCompletoRestauraLineas()
{
    // The corrected description and the adjustment stay as they are; only
    // the quantity and the inclusion come back.
    NotaItemDraft l = linea("A", "Corregida", "4", "10");
    l.cantidad = dec("1");
    l.incluido = false;
    l.montoAjuste = dec("3");
    // Motive 03 changes descriptions only, so the line goes out whole: its quantity returns from 1
    // to the original 4 and it is included again.
    const QList<NotaItemDraft> items =
        NotaDetalleReglas::itemsParaEmitir(QStringLiteral("03"), true, QStringLiteral("x"), QString(), {l}, Decimal());
    QCOMPARE(items.size(), 1);
    QCOMPARE(items.first().cantidad, dec("4"));
    QVERIFY(items.first().incluido);
    QCOMPARE(items.first().descripcion, QStringLiteral("Corregida"));
    QCOMPARE(items.first().montoAjuste, dec("3"));
}

void TestNotaDetalleReglas::validarParaEmitir_data()
{
    QTest::addColumn<bool>("credito");
    QTest::addColumn<QString>("codigo");
    QTest::addColumn<QString>("glosa");
    QTest::addColumn<QString>("concepto");
    QTest::addColumn<QString>("ruc");
    QTest::addColumn<QString>("global");
    QTest::addColumn<bool>("sinLineas");
    QTest::addColumn<QString>("cantidades"); // "2,3": the lines' quantities
    QTest::addColumn<QString>("esperado");   // "" when the note may go
    // Also shows the order of the checks: the motive code comes first, then the motive text, and
    // only then what the motive itself demands.
    QTest::newRow("blank code") << true << " " << "g" << "" << "" << "0" << false << "2,3"
                                << "El motivo SUNAT es obligatorio.";
    QTest::newRow("blank glosa") << true << "01" << "  " << "" << "" << "0" << false << "2,3"
                                 << "La glosa del motivo es obligatoria.";
    QTest::newRow("nc03 blank description on one line")
        << true << "03" << "g" << "" << "" << "0" << false << "2,3"
        << "La descripción corregida es obligatoria en cada línea.";
    // Concept and amount are both missing here, and the message about the concept wins.
    QTest::newRow("nc08 concept before amount") << true << "08" << "g" << " " << "" << "0" << false << "2,3"
                                                << "Concepto de la bonificación es obligatorio.";
    QTest::newRow("nc02 ten digits") << true << "02" << "g" << "" << "2012345678" << "0" << false << "2,3"
                                     << "El RUC del adquirente debe tener 11 dígitos.";
    // Blanks and hyphens are ignored when the digits are counted: " 20123456-781 " holds 8 + 3 =
    // 11 digits and passes, while the ten of the row above do not.
    QTest::newRow("nc02 eleven digits with a hyphen and blanks")
        << true << "02" << "g" << "" << " 20123456-781 " << "0" << false << "2,3" << "";
    QTest::newRow("nc07 every quantity zero") << true << "07" << "g" << "" << "" << "0" << false << "0,0"
                                              << "Debe consignarse la cantidad a devolver en al menos una línea.";
    QTest::newRow("nc05 no amount") << true << "05" << "g" << "" << "" << "0" << false << "2,3"
                                    << "Debe consignarse el importe de ajuste en al menos una línea.";
    QTest::newRow("nc04 amount zero") << true << "04" << "g" << "" << "" << "0" << false << "2,3"
                                      << "Importe del descuento es obligatorio.";
    // An amount below zero is turned down with the same message as zero. The message is built from
    // the amount label of the rule, here the default one.
    QTest::newRow("nd default amount negative") << false << "05" << "g" << "" << "" << "-1" << false << "2,3"
                                                << "Importe de la nota es obligatorio.";
    QTest::newRow("nc01 no lines") << true << "01" << "g" << "" << "" << "0" << true << ""
                                   << "El documento origen no tiene líneas.";
    // Passes although the second line has a blank description, since only motive 03 asks for
    // descriptions.
    QTest::newRow("nc01 passes") << true << "01" << "g" << "" << "" << "0" << false << "2,3" << "";
    QTest::newRow("nd01 passes") << false << "01" << "g" << "Mora" << "" << "25" << false << "2,3" << "";
}

void TestNotaDetalleReglas::validarParaEmitir()
{
    QFETCH(bool, credito);
    QFETCH(QString, codigo);
    QFETCH(QString, glosa);
    QFETCH(QString, concepto);
    QFETCH(QString, ruc);
    QFETCH(QString, global);
    QFETCH(bool, sinLineas);
    QFETCH(QString, cantidades);
    QFETCH(QString, esperado);
    QList<NotaItemDraft> lineas;
    if (!sinLineas) {
        const QStringList q = cantidades.split(QLatin1Char(','));
        NotaItemDraft a = linea("A", "Flete", "2", "10");
        a.cantidad = *Decimal::fromString(q.value(0));
        // The blank description is there for the motive 03 row. Under the other motives it has to
        // go unnoticed.
        NotaItemDraft b = linea("B", "  ", "3", "5");
        b.cantidad = *Decimal::fromString(q.value(1));
        b.incluido = codigo.trimmed() != QLatin1String("03"); // left out lines count for motive 03 too
        lineas = {a, b};
    }
    const std::optional<QString> got = NotaDetalleReglas::validarParaEmitir(codigo, credito, glosa, concepto, lineas,
                                                                           ruc, *Decimal::fromString(global));
    QCOMPARE(got.value_or(QString()), esperado);
}

void TestNotaDetalleReglas::observacionParaEmitir_data()
{
    QTest::addColumn<bool>("credito");
    QTest::addColumn<QString>("codigo");
    QTest::addColumn<QString>("ruc");
    QTest::addColumn<QString>("observacion"); // "" when the body carries none
    QTest::newRow("nc02 keeps the digits only") << true << "02" << " 20 601-234 567 " << "RUC correcto: 20601234567";
    QTest::newRow("nc02 code with blanks") << true << " 02 " << "20601234567" << "RUC correcto: 20601234567";
    // Only ASCII digits count, as the RUC check counts them.
    QTest::newRow("nc02 drops a non-ASCII digit")
        << true << "02" << QStringLiteral("2060123456\u0667") << "RUC correcto: 2060123456";
    QTest::newRow("nc01 carries none") << true << "01" << "20601234567" << "";
    // As with the rules, the code has to match in full once trimmed; "2" is not read as "02".
    QTest::newRow("\"2\" is not \"02\"") << true << "2" << "20601234567" << "";
    QTest::newRow("nd02 carries none") << false << "02" << "20601234567" << "";
}

void TestNotaDetalleReglas::observacionParaEmitir()
{
    QFETCH(bool, credito);
    QFETCH(QString, codigo);
    QFETCH(QString, ruc);
    QFETCH(QString, observacion);
    const std::optional<QString> got = NotaDetalleReglas::observacionParaEmitir(codigo, credito, ruc);
    QCOMPARE(got.value_or(QString()), observacion);
    // The comparison above cannot tell a missing remark from an empty one, so presence is checked
    // on its own.
    QCOMPARE(got.has_value(), !observacion.isEmpty());
    SunatDocumento origen;
    origen.tipoDocumento = FactDocumentType::factura;
    origen.cliente.numDoc = QStringLiteral("20123456789");
    // Sends the result through the payload builder and reads the JSON back, so the test covers the
    // remark as it leaves in the body.
    const QJsonObject body = QJsonDocument::fromJson(
                                 NotaDocumentoPayload::build(codigo, QStringLiteral("Corrección"), QStringLiteral("2026-01-15"),
                                                             {linea("A", "Flete", "1", "10")}, got, origen,
                                                             QStringLiteral("FC01"))
                                     .toJson())
                                 .object();
    // Without a remark the key has to be absent altogether, not present with an empty value.
    QCOMPARE(body.contains(QStringLiteral("observacion")), !observacion.isEmpty());
    QCOMPARE(body.value(QStringLiteral("observacion")).toString(), observacion);
}

void TestNotaDetalleReglas::formatearCantidad_data()
{
    QTest::addColumn<double>("valor");
    QTest::addColumn<QString>("texto");
    QTest::newRow("whole") << 3.0 << "3";
    QTest::newRow("half") << 2.5 << "2.5";
    QTest::newRow("eighth") << 0.125 << "0.125";
    QTest::newRow("four places") << 1.2345 << "1.2345";
    QTest::newRow("rounded to four") << 1.23456 << "1.2346";
    // Rounding to four places gives 7.0000, and the trailing zeros and the point then go. The
    // "ten" row guards the other side: zeros before the point have to stay, so 10 does not become
    // 1.
    QTest::newRow("whole past the fifth place") << 7.00003 << "7";
    QTest::newRow("zero") << 0.0 << "0";
    QTest::newRow("ten") << 10.0 << "10";
}

void TestNotaDetalleReglas::formatearCantidad()
{
    QFETCH(double, valor);
    QTEST(NotaDetalleReglas::formatearCantidad(valor), "texto");
}

void TestNotaDetalleReglas::totalesSeparanIgv()
{
    // Prices include the tax. 118 taxed at 18 % splits into 100 + 18, the exempt line adds 2 x 10
    // = 20 to the subtotal only, and the left out line of 50 adds nothing: 120 + 18 = 138.
    NotaItemDraft gravada = linea("A", "Flete", "1", "118");
    NotaItemDraft exonerada = linea("B", "Libro", "2", "10", "20");
    NotaItemDraft fuera = linea("C", "Fuera", "1", "50");
    fuera.incluido = false;
    const NotaTotalesPreview t = NotaTotalesPreview::fromItems({gravada, exonerada, fuera});
    QCOMPARE(t.subtotal, dec("120"));
    QCOMPARE(t.igv, dec("18"));
    QCOMPARE(t.total, dec("138"));
}

KORVAN_TEST_MAIN(TestNotaDetalleReglas)

} // namespace tst_nota_detalle_reglas

#include "tst_nota_detalle_reglas.moc"
