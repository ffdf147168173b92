/*
 * Checks the money arithmetic of fiscal vouchers: rounding, adding and removing an 18% tax,
 * withholding 8% on fee receipts, reading amounts out of JSON lines and spreading a voucher total
 * over expenses. Each test slot is fed by the slot of the same name ending in _data, whose rows
 * carry amounts as text. Helpers turn that text into Decimal, JSON objects or lists, the function
 * under test runs, and the result is turned back into text for the comparison. The tests share no
 * state, so a new case normally needs only a new row.
 */
#include "features/modules/comprobantes/domain/comprobante_fiscal_math.h"

#include <QJsonDocument>
#include <QTest>
#include "test_main.h"

namespace tst_comprobante_fiscal_math {

namespace {

// The parse result is dereferenced without a check, so every amount passed here must be text that
// Decimal accepts. Amounts with a decimal comma belong inside the JSON rows, which do not pass
// through this helper.
Decimal d(const QString &text)
{
    return *Decimal::fromString(text);
}

// The amount's payload text, so "118" and "118.00" compare equal.
QString t(const QString &text)
{
    return d(text).toString();
}

// Qt gives an empty object when the bytes are malformed or hold an array, so a typo in a row's
// JSON shows up as missing fields, not as a parse error.
QJsonObject obj(const QByteArray &json)
{
    return QJsonDocument::fromJson(json).object();
}

// "1:50;2:50" ⇄ amounts per expense, in order.
ImportesPorGasto importes(const QString &text)
{
    // Empty parts are skipped, so empty text gives an empty list. Each remaining part needs its
    // colon, because the second piece is read unconditionally. Keys are neither sorted nor merged,
    // which lets a row put key 9 ahead of key 2.
    ImportesPorGasto out;
    for (const QString &par : text.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const QStringList partes = par.split(QLatin1Char(':'));
        out.append({partes.at(0).toLongLong(), d(partes.at(1))});
    }
    return out;
}

// Writes each amount exactly as Decimal prints it, without passing the expected side through t().
// Expected lists must therefore spell out the cents, as in "1:59.00", where "1:59" would not
// match.
QString texto(const ImportesPorGasto &importes)
{
    QStringList out;
    for (const ImportePorGasto &i : importes)
        out.append(QString::number(i.idGasto) + QLatin1Char(':') + i.importe.toString());
    return out.join(QLatin1Char(';'));
}

} // namespace

// Qt Test finds the private slots through the meta-object and runs each test once per row of its
// _data slot. Because the Q_OBJECT class is declared in a .cpp, the generated .moc has to be
// included at the end.
class TstComprobanteFiscalMath : public QObject
{
    Q_OBJECT

private slots:
    void montoUnico_data();
    void montoUnico();
    void desglose_data();
    void desglose();
    void rendicionRh_data();
    void rendicionRh();
    void vocabularioDeTipos_data();
    void vocabularioDeTipos();
    void brutoDeLinea_data();
    void brutoDeLinea();
    void alineacionAlTotal_data();
    void alineacionAlTotal();
};

void TstComprobanteFiscalMath::montoUnico_data()
{
    QTest::addColumn<QString>("funcion");
    QTest::addColumn<QString>("monto");
    QTest::addColumn<QString>("esperado");

    QTest::newRow("round half away") << "round" << "1.005" << "1.01";
    QTest::newRow("round negative half") << "round" << "-1.005" << "-1.01";
    // One cent either side of a whole amount collapses onto it, while two cents are left as a real
    // difference.
    QTest::newRow("snap one cent over") << "normalizar" << "118.01" << "118";
    QTest::newRow("snap one cent under") << "normalizar" << "117.99" << "118";
    QTest::newRow("two cents stay") << "normalizar" << "118.02" << "118.02";
    QTest::newRow("one cent is nothing") << "normalizar" << "0.01" << "0";
    QTest::newRow("negative is nothing") << "normalizar" << "-5" << "0";
    // Order matters here: 118.014 first becomes 118.01, and only then is it one cent away from
    // 118.
    QTest::newRow("rounded before snap") << "normalizar" << "118.014" << "118";
    QTest::newRow("gross of 100") << "bruto" << "100" << "118";
    // 84.75 × 1.18 = 100.005 → 100.01 → snapped to 100.
    QTest::newRow("gross of 84.75") << "bruto" << "84.75" << "100";
    QTest::newRow("base of 118") << "base" << "118" << "100";
    // 100 / 1.18 = 84.7457…, which rounds to 84.75; the tax in the next row is what remains, 100 −
    // 84.75 = 15.25.
    QTest::newRow("base of 100") << "base" << "100" << "84.75";
    QTest::newRow("igv of 100") << "igv" << "100" << "15.25";
    QTest::newRow("withholding of 1000") << "retencion" << "1000" << "80";
    // 8% of 0.01 is 0.0008 and rounds to zero; 8% of 0.13 is 0.0104, enough to leave one cent.
    QTest::newRow("withholding of a cent") << "retencion" << "0.01" << "0";
    QTest::newRow("withholding of 0.13") << "retencion" << "0.13" << "0.01";
}

void TstComprobanteFiscalMath::montoUnico()
{
    QFETCH(QString, funcion);
    QFETCH(QString, monto);
    const Decimal x = d(monto);
    Decimal r;
    // The names must match the "funcion" column exactly. Any name not listed falls through to the
    // withholding branch, so a new function needs its own branch as well as its rows.
    if (funcion == QLatin1String("round"))
        r = roundMonedaFiscal(x);
    else if (funcion == QLatin1String("normalizar"))
        r = normalizarCentimoIgvFiscal(x);
    else if (funcion == QLatin1String("bruto"))
        r = brutoDesdeBaseSinIgv(x);
    else if (funcion == QLatin1String("base"))
        r = baseDesdeBrutoConIgv(x);
    else if (funcion == QLatin1String("igv"))
        r = igvDesdeBruto(x);
    else
        r = retencionRhDesdeSubtotal(x);
    QFETCH(QString, esperado);
    QCOMPARE(r.toString(), t(esperado));
}

void TstComprobanteFiscalMath::desglose_data()
{
    QTest::addColumn<QString>("bruto");
    QTest::addColumn<QString>("base");
    QTest::addColumn<QString>("igv");
    QTest::addColumn<QString>("total");

    QTest::newRow("100") << "100" << "84.75" << "15.25" << "100";
    // The gross is snapped before it is split: 59.99 becomes 60, then 60 / 1.18 = 50.85 and the
    // tax is 9.15.
    QTest::newRow("59.99 snapped to 60") << "59.99" << "50.85" << "9.15" << "60";
    QTest::newRow("118") << "118" << "100" << "18" << "118";
    QTest::newRow("nothing") << "0.01" << "0" << "0" << "0";
}

void TstComprobanteFiscalMath::desglose()
{
    QFETCH(QString, bruto);
    QFETCH(QString, base);
    QFETCH(QString, igv);
    QFETCH(QString, total);
    const DesgloseFiscal r = desglosarBrutoFiscal(d(bruto));
    QCOMPARE(r.base.toString(), t(base));
    QCOMPARE(r.igv.toString(), t(igv));
    QCOMPARE(r.bruto.toString(), t(total));
    // Base and tax must add up to the snapped gross to the cent, whatever rounding each part went
    // through.
    QCOMPARE(r.base + r.igv, r.bruto);
}

void TstComprobanteFiscalMath::rendicionRh_data()
{
    QTest::addColumn<bool>("aplica");
    QTest::addColumn<QString>("tipo");
    QTest::addColumn<QString>("linea");
    QTest::addColumn<QString>("retencion");
    QTest::addColumn<QString>("subtotal");
    QTest::addColumn<QString>("total");
    QTest::addColumn<QString>("comprobante");
    QTest::addColumn<QString>("importeLinea");

    // With no withholding given, 8% of 1000 is taken, leaving 920. The line keeps its share: 500 ×
    // 920 / 1000 = 460.
    QTest::newRow("fee receipt with withholding")
        << true << "02" << "500" << "0" << "1000" << "1000" << "920" << "460";
    QTest::newRow("withholding from the total") << true << "02" << "250" << "0" << "0" << "500" << "460" << "230";
    // A withholding that is already present wins over the 8%: 1000 − 100 = 900, and half of that
    // for the line.
    QTest::newRow("given withholding kept")
        << true << "recibo por honorarios" << "500" << "100" << "1000" << "1000" << "900" << "450";
    // Without withholding the amounts are only normalized, so 1000.01 snaps to 1000 while 500.05
    // is too far from a whole amount to move.
    QTest::newRow("withholding not applied")
        << false << "02" << "500.05" << "0" << "1000" << "1000.01" << "1000" << "500.05";
    QTest::newRow("not a fee receipt") << true << "factura" << "118.01" << "0" << "100" << "118" << "118" << "118";
    QTest::newRow("line of a cent") << true << "02" << "0.01" << "0" << "1000" << "1000" << "920" << "0";
    // The net amount stops at zero instead of going negative when 50 is withheld from 40.
    QTest::newRow("withholding above the total")
        << true << "honorarios" << "10" << "50" << "40" << "40" << "0" << "0";
}

void TstComprobanteFiscalMath::rendicionRh()
{
    QFETCH(bool, aplica);
    QFETCH(QString, tipo);
    QFETCH(QString, linea);
    QFETCH(QString, retencion);
    QFETCH(QString, subtotal);
    QFETCH(QString, total);
    QFETCH(QString, comprobante);
    QFETCH(QString, importeLinea);
    QCOMPARE(importeRendicionFiscalComprobante(aplica, tipo, d(retencion), d(subtotal), d(total)).toString(),
             t(comprobante));
    QCOMPARE(importeRendicionFiscalLinea(aplica, tipo, d(linea), d(retencion), d(subtotal), d(total)).toString(),
             t(importeLinea));
}

void TstComprobanteFiscalMath::vocabularioDeTipos_data()
{
    QTest::addColumn<QString>("tipo");
    QTest::addColumn<bool>("igv");
    QTest::addColumn<bool>("operativo");
    QTest::addColumn<bool>("rh");

    // Matching ignores case and surrounding spaces, and accepts names with or without accents as
    // well as numeric codes. In these rows every fee receipt is also operational, and credit notes
    // belong to none of the three groups.
    QTest::newRow("factura") << " Factura " << true << false << false;
    QTest::newRow("01") << "01" << true << false << false;
    QTest::newRow("debit note accented") << "Nota de Débito" << true << false << false;
    QTest::newRow("debit note") << "nota de debito" << true << false << false;
    QTest::newRow("08") << "08" << true << false << false;
    QTest::newRow("boleta") << "BOLETA" << false << true << false;
    QTest::newRow("03") << "03" << false << true << false;
    QTest::newRow("fee receipt") << "recibo por honorarios" << false << true << true;
    QTest::newRow("fee receipt key") << "recibo_honorarios" << false << true << true;
    QTest::newRow("honorarios") << "honorarios" << false << true << true;
    QTest::newRow("02") << "02" << false << true << true;
    QTest::newRow("credit note") << "nota de crédito" << false << false << false;
    QTest::newRow("07") << "07" << false << false << false;
    QTest::newRow("absent") << QString() << false << false << false;
}

void TstComprobanteFiscalMath::vocabularioDeTipos()
{
    QFETCH(QString, tipo);
    QTEST(comprobanteTipoLlevaIgv(tipo), "igv");
    QTEST(comprobanteTipoSoloOperativo(tipo), "operativo");
    QTEST(comprobanteEsRh(tipo), "rh");
}

void TstComprobanteFiscalMath::brutoDeLinea_data()
{
    QTest::addColumn<QByteArray>("linea");
    QTest::addColumn<QByteArray>("comprobante");
    QTest::addColumn<QString>("esperado");

    const QByteArray factura = R"({"tipo":"factura"})";
    // A total that equals its own subtotal, with no tax, is taken as a base on a factura, so the
    // 18% is added: 100 becomes 118.
    QTest::newRow("total equal to subtotal is a base")
        << QByteArray(R"({"total":100,"subtotal":100,"igv":0})") << factura << "118";
    // The line has no subtotal, but its total equals the header's, so it counts as a base too:
    // 84.75 × 1.18 = 100.005, rounded to 100.01 and snapped to 100.
    QTest::newRow("total equal to the header base")
        << QByteArray(R"({"total":84.75})") << QByteArray(R"({"tipo":"factura","subtotal":84.75,"total":100})") << "100";
    QTest::newRow("total with its igv") << QByteArray(R"({"total":"118,01","subtotal":100,"igv":18})") << factura
                                        << "118";
    QTest::newRow("only subtotal on factura") << QByteArray(R"({"subtotal":100})") << factura << "118";
    QTest::newRow("only subtotal on boleta") << QByteArray(R"({"subtotal":100})") << QByteArray(R"({"tipo":"boleta"})")
                                             << "100";
    QTest::newRow("type from the sunat code")
        << QByteArray(R"({"subtotal":100})") << QByteArray(R"({"tipo_comprobante_sunat":"01"})") << "118";
    QTest::newRow("parts with igv") << QByteArray(R"({"subtotal":10,"igv":1.8,"otros_cargos":0.2})") << factura
                                    << "12";
    QTest::newRow("only importe") << QByteArray(R"({"importe":100})") << factura << "118";
    QTest::newRow("monto with a decimal comma") << QByteArray(R"({"monto":"150,50"})")
                                                << QByteArray(R"({"tipo":"boleta"})") << "150.5";
    // A line without amounts takes the sum of the header items sharing its id, whether the id is a
    // number or text: 30 + (10 + 1.8) = 41.8. Item 8 and the entry that is not an object are left
    // out.
    QTest::newRow("items of the same concept")
        << QByteArray(R"({"id_economico":7})")
        << QByteArray(R"({"tipo":"boleta","items":[{"id_economico":7,"total":30},)"
                      R"({"id_economico":"7","subtotal":10,"igv":1.8},{"id_economico":8,"total":99},"x"]})")
        << "41.8";
    // A decimal comma alone is understood, but a thousands point together with a comma gives zero,
    // not a guessed amount.
    QTest::newRow("grouped thousands read as nothing") << QByteArray(R"({"total":"1.234,50"})") << factura << "0";
    QTest::newRow("nothing") << QByteArray(R"({"descripcion":"x","total":true})") << factura << "0";
}

void TstComprobanteFiscalMath::brutoDeLinea()
{
    QFETCH(QByteArray, linea);
    QFETCH(QByteArray, comprobante);
    QFETCH(QString, esperado);
    QCOMPARE(importeBrutoFiscalDesdeLinea(obj(linea), obj(comprobante)).toString(), t(esperado));
}

void TstComprobanteFiscalMath::alineacionAlTotal_data()
{
    QTest::addColumn<QString>("importes");
    QTest::addColumn<QString>("subtotal");
    QTest::addColumn<QString>("total");
    QTest::addColumn<QString>("esperado");

    QTest::newRow("bases of the header") << "1:50;2:50" << "100" << "118" << "1:59.00;2:59.00";
    // Each share is 33.33 × 118 / 99.99 = 39.33, and three of them make 117.99. The missing cent
    // goes to key 3, so the list adds up to exactly 118.
    QTest::newRow("remainder to the greatest key")
        << "1:33.33;2:33.33;3:33.33" << "99.99" << "118" << "1:39.33;2:39.33;3:39.34";
    // Keys 2 and 3 round up to 37.47 and 45.14, so key 9 takes 118 − 82.61 = 35.39 instead of
    // 35.40. It is first in the list and has the smallest amount, which shows that the key alone
    // decides.
    QTest::newRow("greatest key, not the largest amount")
        << "9:30;2:31.75;3:38.25" << "100" << "118" << "9:35.39;2:37.47;3:45.14";
    // With no subtotal, the amounts count as bases when adding the tax reaches the total: 30 ×
    // 1.18 = 35.40.
    QTest::newRow("bases of the total without subtotal") << "1:10;2:20" << "0" << "35.4" << "1:11.80;2:23.60";
    // 100 plus tax is 118, far from 250, so nothing is scaled and the amounts keep their values.
    QTest::newRow("gap not explained") << "1:60;2:40" << "0" << "250" << "1:60.00;2:40.00";
    // The sum, 118.014, is already close enough to 118, so amounts are rounded one by one and the
    // list may still end a cent off, here at 118.01.
    QTest::newRow("within two cents rounded only") << "1:59.004;2:59.01" << "100" << "118" << "1:59.00;2:59.01";
    QTest::newRow("no header total") << "1:10.555" << "0" << "0" << "1:10.56";
    QTest::newRow("empty") << "" << "100" << "118" << "";
}

void TstComprobanteFiscalMath::alineacionAlTotal()
{
    QFETCH(QString, importes);
    QFETCH(QString, subtotal);
    QFETCH(QString, total);
    // The helper is called by its qualified name because the fetched local variable importes hides
    // it.
    QTEST(texto(alinearImportesPorGastoAlTotalCabecera(tst_comprobante_fiscal_math::importes(importes), d(subtotal),
                                                       d(total))),
          "esperado");
}

KORVAN_TEST_MAIN(TstComprobanteFiscalMath)

} // namespace tst_comprobante_fiscal_math

#include "tst_comprobante_fiscal_math.moc"
