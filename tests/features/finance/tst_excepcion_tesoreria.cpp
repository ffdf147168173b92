/*
 * Checks the texts and sums used when a payment is closed at an amount other than the one
 * committed. One part picks the sheet's wording from the context, the collection flag and the
 * kinds of difference, and words a single line of detail. The other reads lines from JSON and adds
 * up typed amounts against the payment's total. The region format is shared state that one test
 * sets, so it is reset after each test.
 */
#include "core/formatting/region_format.h"
#include "features/finance/domain/cuadre_pago_excepcion.h"
#include "features/finance/domain/excepcion_tesoreria.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>
#include "test_main.h"

namespace tst_excepcion_tesoreria {

namespace {

// The text must be a readable number, because the parsed value is used unchecked.
Decimal dec(const char *text)
{
    return *Decimal::fromString(QString::fromLatin1(text));
}

// "mayor,menor" → a summary with those kinds; "-" → no summary; "" → a summary without lines.
std::optional<ExcepcionTesoreriaResumen> resumenOf(const QString &kinds)
{
    // No summary and a summary without lines are different inputs, and the payment texts differ
    // between them.
    if (kinds == QLatin1String("-"))
        return std::nullopt;
    ExcepcionTesoreriaResumen resumen;
    // Skipping empty parts is what makes "" give zero lines; a plain split would give one empty
    // kind, which would count as less.
    for (const QString &kind : kinds.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        ExcepcionTesoreriaLinea linea;
        linea.tipo = kind == QLatin1String("mayor") ? ExcepcionTesoreriaTipoDesfase::abonoMayor
                                                    : ExcepcionTesoreriaTipoDesfase::abonoMenor;
        resumen.lineas << linea;
    }
    return resumen;
}

} // namespace

class TestExcepcionTesoreria : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test calls this after every row, so a dollar region set by one row can't reach the next.
    void cleanup() { setRegionFormatProvider({}); }

    void textos_data();
    void textos();
    void detalle_data();
    void detalle();
    void cuadre_data();
    void cuadre();
    void lineaFromMap_data();
    void lineaFromMap();
    void repeatedIdSharesOneText();
};

// For pagos the kinds in the summary choose the wording: none at all, both kinds, more alone, or
// less. For cobros the flag chooses, and comprobantes keeps one wording.
void TestExcepcionTesoreria::textos_data()
{
    QTest::addColumn<int>("contexto");
    QTest::addColumn<bool>("cobroEsExceso");
    QTest::addColumn<QString>("resumen");
    QTest::addColumn<QString>("titulo");
    QTest::addColumn<QString>("confirmar");
    QTest::addColumn<QString>("motivo");
    const int pagos = int(ExcepcionSheetContexto::pagos);
    const int comprobantes = int(ExcepcionSheetContexto::comprobantes);
    const int cobros = int(ExcepcionSheetContexto::cobros);
    const QString cierre = QStringLiteral("Cierre excepcional de tesorería: operación cerrada al monto abonado");
    QTest::newRow("pagos, no summary") << pagos << false << "-" << "¿Cerrar por excepción en tesorería?"
                                       << "Sí, cerrar por excepción" << cierre;
    QTest::newRow("pagos, more and less") << pagos << false << "menor,mayor" << "¿Ajustar por redistribución entre gastos?"
                                          << "Sí, ajustar y confirmar" << cierre;
    // Repeated lines of one kind still count as that kind alone; what matters is which kinds
    // occur.
    QTest::newRow("pagos, only more") << pagos << false << "mayor,mayor" << "¿Ajustar por abono mayor al comprometido?"
                                      << "Sí, ajustar al abono mayor" << cierre;
    QTest::newRow("pagos, only less") << pagos << false << "menor" << "¿Cerrar por abono menor al comprometido?"
                                      << "Sí, cerrar al abono menor" << cierre;
    // A summary without lines falls through to the wording for less, not to the general one used
    // when there is no summary.
    QTest::newRow("pagos, summary of no lines") << pagos << false << "" << "¿Cerrar por abono menor al comprometido?"
                                                << "Sí, cerrar al abono menor" << cierre;
    QTest::newRow("pagos ignores the collection flag") << pagos << true << "-" << "¿Cerrar por excepción en tesorería?"
                                                       << "Sí, cerrar por excepción" << cierre;
    // Both kinds are present, which would mean redistribution for pagos. Here the context decides
    // first and the summary changes nothing.
    QTest::newRow("comprobantes with lines keeps its texts")
        << comprobantes << false << "mayor,menor" << "¿Registrar excepción antes de confirmar?" << "Confirmar cierre"
        << "Cierre excepcional de rendición: cuadre de monto comprometido y cierre fiscal";
    QTest::newRow("cobros, more") << cobros << true << "-" << "¿Cobraste más de lo pendiente?" << "Aplicar excepción"
                                  << "Cobro de más: excedente en custodia (solo trazabilidad)";
    QTest::newRow("cobros, less") << cobros << false << "-" << "¿Cobraste menos de lo pendiente?" << "Aplicar excepción"
                                  << "Cobro de menos: descuento de trazabilidad; pendiente en 0 sin alterar factura";
    QTest::newRow("cobros ignores a summary") << cobros << false << "mayor" << "¿Cobraste menos de lo pendiente?"
                                              << "Aplicar excepción"
                                              << "Cobro de menos: descuento de trazabilidad; pendiente en 0 sin alterar factura";
}

void TestExcepcionTesoreria::textos()
{
    QFETCH(int, contexto);
    QFETCH(bool, cobroEsExceso);
    QFETCH(QString, resumen);
    const ExcepcionSheetTextos t =
        excepcionSheetTextos(ExcepcionSheetContexto(contexto), cobroEsExceso, resumenOf(resumen));
    QTEST(t.titulo, "titulo");
    QTEST(t.confirmar, "confirmar");
    QTEST(t.motivo, "motivo");
    // The body's wording is left open; it just has to be there.
    QVERIFY(!t.cuerpo.isEmpty());
    // The lines are listed in every context, one paragraph each.
    QCOMPARE(excepcionTesoreriaDetalles(resumenOf(resumen)).size(), resumen == QLatin1String("-") ? 0 : resumen.split(',', Qt::SkipEmptyParts).size());
}

void TestExcepcionTesoreria::detalle_data()
{
    QTest::addColumn<bool>("mayor");
    QTest::addColumn<QString>("comprometido");
    QTest::addColumn<QString>("abonado");
    QTest::addColumn<QString>("descripcion");
    QTest::addColumn<QString>("moneda");
    // The region settings make dollars the user's currency, shown by code;
    // the prefix never follows them.
    QTest::addColumn<bool>("dollarRegion");
    QTest::addColumn<QString>("expected");
    // The code is matched trimmed and without regard to case, so "usd " means dollars. An empty
    // description becomes "Gasto".
    QTest::newRow("less, dollars, no description")
        << false << "100" << "80" << "" << "usd " << false
        << QStringLiteral("Gasto · Abono de menos\nComprometido US$ 100.00 → Abono US$ 80.00 (\u221220.00)");
    // The difference comes from the unrounded amounts: 1300.456 − 1250.5 = 49.956, shown as 49.96.
    // The blanks around the description are trimmed.
    QTest::newRow("more, soles, no thousands separator")
        << true << "1250.5" << "1300.456" << "  Flete Lima  " << "PEN" << false
        << QStringLiteral("Flete Lima · Abono de más\nComprometido S/ 1250.50 → Abono S/ 1300.46 (+49.96)");
    // The amounts differ by −10, but the line's kind says more, so the size 10.00 is shown with a
    // plus.
    QTest::newRow("more, numbers say less: sign from the kind")
        << true << "100" << "90" << "Peaje" << "PEN" << false
        << QStringLiteral("Peaje · Abono de más\nComprometido S/ 100.00 → Abono S/ 90.00 (+10.00)");
    // Again the difference is taken before rounding: 50 − 49.995 = 0.005, shown as 0.01, although
    // both amounts read 50.00.
    QTest::newRow("any other code reads as soles")
        << false << "50" << "49.995" << "Hotel" << "EUR" << false
        << QStringLiteral("Hotel · Abono de menos\nComprometido S/ 50.00 → Abono S/ 50.00 (\u22120.01)");
    // The region's currency is dollars here, so a fallback to the user's settings would show up as
    // the wrong prefix.
    QTest::newRow("no code reads as soles, not the user's currency")
        << false << "10" << "5" << "Taxi" << "" << true
        << QStringLiteral("Taxi · Abono de menos\nComprometido S/ 10.00 → Abono S/ 5.00 (\u22125.00)");
    QTest::newRow("dollars whatever the region shows")
        << false << "100" << "80" << "Taxi" << "usd" << true
        << QStringLiteral("Taxi · Abono de menos\nComprometido US$ 100.00 → Abono US$ 80.00 (\u221220.00)");
}

void TestExcepcionTesoreria::detalle()
{
    QFETCH(bool, mayor);
    QFETCH(QString, comprometido);
    QFETCH(QString, abonado);
    QFETCH(QString, descripcion);
    QFETCH(QString, moneda);
    QFETCH(bool, dollarRegion);
    // Installs a region whose currency is the dollar. The rows that set this flag must give the
    // same prefix as they would without it.
    if (dollarRegion) {
        setRegionFormatProvider([] {
            return std::optional<RegionFormat>(RegionFormat{QStringLiteral("USD"), CurrencyDisplayMode::isoCode,
                                                            QStringLiteral("America/Lima"), QStringLiteral("es-PE")});
        });
    }
    ExcepcionTesoreriaLinea linea;
    linea.tipo = mayor ? ExcepcionTesoreriaTipoDesfase::abonoMayor : ExcepcionTesoreriaTipoDesfase::abonoMenor;
    linea.montoComprometido = *Decimal::fromString(comprometido);
    linea.montoAbonado = *Decimal::fromString(abonado);
    linea.descripcion = descripcion;
    linea.moneda = moneda;
    QTEST(excepcionTesoreriaDetalle(linea), "expected");
}

void TestExcepcionTesoreria::cuadre_data()
{
    QTest::addColumn<QString>("pagoTotal");
    QTest::addColumn<QStringList>("sugeridos");
    QTest::addColumn<QStringList>("tipeados"); // "=" keeps the suggestion
    QTest::addColumn<QString>("suma");
    QTest::addColumn<bool>("cuadra");
    QTest::newRow("suggestions add up") << "300" << QStringList{"120.5", "179.5"} << QStringList{"=", "="} << "300" << true;
    QTest::newRow("decimal comma, 0.01 short") << "300" << QStringList{"120.5", "179.5"} << QStringList{"=", "179,49"} << "299.99" << true;
    QTest::newRow("0.02 short: on the boundary") << "300" << QStringList{"120.5", "179.5"} << QStringList{"=", "179,48"} << "299.98" << true;
    QTest::newRow("0.03 short") << "300" << QStringList{"120.5", "179.5"} << QStringList{"=", "179,47"} << "299.97" << false;
    QTest::newRow("0.02 over: on the boundary") << "300" << QStringList{"120.5", "179.5"} << QStringList{"=", "179.52"} << "300.02" << true;
    QTest::newRow("0.03 over") << "300" << QStringList{"120.5", "179.5"} << QStringList{"=", "179.53"} << "300.03" << false;
    // In binary floating point 300 − (0.2 + 299.78) is a hair above 0.02.
    QTest::newRow("boundary that doubles miss") << "300" << QStringList{"0.2", "299.8"} << QStringList{"=", "299.78"} << "299.98" << true;
    // An emptied field is a typed 0 and does not go back to its suggestion: 0 + 179.5 = 179.5.
    QTest::newRow("cleared field counts 0") << "300" << QStringList{"120.5", "179.5"} << QStringList{"", "="} << "179.5" << false;
    // Here the comma groups thousands, so "1,250" is 1250 and 50 + 1250 = 1300, while "179,49"
    // above is read as 179.49.
    QTest::newRow("thousands comma") << "1300" << QStringList{"50", "1250"} << QStringList{"=", "1,250"} << "1300" << true;
    // A text with both separators is not guessed at. It counts as 0, which leaves the 50 of the
    // first line and a sum that can't match.
    QTest::newRow("two separators refused: 0") << "1284.5" << QStringList{"50", "1234.5"} << QStringList{"=", "1.234,50"} << "50" << false;
    QTest::newRow("blanks around") << "300" << QStringList{"120.5", "179.5"} << QStringList{" 120.50 ", "="} << "300" << true;
}

void TestExcepcionTesoreria::cuadre()
{
    QFETCH(QString, pagoTotal);
    QFETCH(QStringList, sugeridos);
    QFETCH(QStringList, tipeados);
    QFETCH(QString, suma);
    QList<CuadrePagoExcepcionLinea> lineas;
    for (int i = 0; i < sugeridos.size(); ++i) {
        CuadrePagoExcepcionLinea linea;
        // Ids follow the row's order from 10 on, and the typed texts below use the same numbering.
        linea.idGasto = 10 + i;
        linea.montoSugerido = *Decimal::fromString(sugeridos.at(i));
        lineas << linea;
    }
    CuadrePagoExcepcionCuadre cuadre(lineas, *Decimal::fromString(pagoTotal));
    // Lines marked "=" are not touched, so what they add to the sum is the suggestion loaded by
    // the constructor.
    for (int i = 0; i < tipeados.size(); ++i) {
        if (tipeados.at(i) != QLatin1String("="))
            cuadre.setTexto(10 + i, tipeados.at(i));
    }
    QCOMPARE(cuadre.suma(), *Decimal::fromString(suma));
    QTEST(cuadre.cuadra(), "cuadra");
    // Both lines keep their entry even when the text was cleared or refused; such a line is
    // reported as an amount and not dropped.
    QCOMPARE(cuadre.montos().keys(), (QList<qint64>{10, 11}));
}

// The rows show what each field falls back to: 0 for the id and the amounts, "Gasto" for the
// description, and the voucher's amount for a missing suggestion.
void TestExcepcionTesoreria::lineaFromMap_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<qint64>("idGasto");
    QTest::addColumn<QString>("descripcion");
    QTest::addColumn<QString>("montoPago");
    QTest::addColumn<QString>("montoComprobante");
    QTest::addColumn<QString>("montoSugerido");
    QTest::newRow("all given") << QByteArray("{\"id_gasto\":7,\"descripcion\":\"Peaje\",\"monto_pago\":120.5,\"monto_comprobante\":100,\"monto_sugerido\":110.25}")
                               << qint64(7) << "Peaje" << "120.5" << "100" << "110.25";
    // The id arrives as text and is still read as 8. The suggestion is absent, so 45.1 comes from
    // monto_comprobante, not from monto_pago.
    QTest::newRow("no suggestion takes the voucher's") << QByteArray("{\"id_gasto\":\"8\",\"monto_pago\":50,\"monto_comprobante\":45.1}")
                                                       << qint64(8) << "Gasto" << "50" << "45.1" << "45.1";
    // A null counts as absent: the description falls back to "Gasto" and the suggestion to the
    // voucher's 40.
    QTest::newRow("null suggestion, amount as text") << QByteArray("{\"id_gasto\":9,\"descripcion\":null,\"monto_pago\":\"45.10\",\"monto_comprobante\":\"40\",\"monto_sugerido\":null}")
                                                     << qint64(9) << "Gasto" << "45.1" << "40" << "40";
    // Unlike null, an empty description is a given value and is kept.
    QTest::newRow("empty description stays empty") << QByteArray("{\"id_gasto\":3,\"descripcion\":\"\",\"monto_pago\":1}")
                                                   << qint64(3) << "" << "1" << "0" << "0";
    // Bad values turn into 0 one by one and don't spoil the rest of the line: "x1", true and "abc"
    // give 0, while "12,5" is still read as 12.5.
    QTest::newRow("unreadable values are 0, a decimal comma is read") << QByteArray("{\"id_gasto\":\"x1\",\"monto_pago\":\"12,5\",\"monto_comprobante\":true,\"monto_sugerido\":\"abc\"}")
                                             << qint64(0) << "Gasto" << "12.5" << "0" << "0";
    QTest::newRow("empty map") << QByteArray("{}") << qint64(0) << "Gasto" << "0" << "0" << "0";
}

void TestExcepcionTesoreria::lineaFromMap()
{
    QFETCH(QByteArray, json);
    const CuadrePagoExcepcionLinea linea = CuadrePagoExcepcionLinea::fromMap(QJsonDocument::fromJson(json).object());
    QTEST(linea.idGasto, "idGasto");
    QTEST(linea.descripcion, "descripcion");
    QFETCH(QString, montoPago);
    QFETCH(QString, montoComprobante);
    QFETCH(QString, montoSugerido);
    // Compared as decimals and not as text, so "45.10" in the JSON equals the expected 45.1.
    QCOMPARE(linea.montoPago, *Decimal::fromString(montoPago));
    QCOMPARE(linea.montoComprobante, *Decimal::fromString(montoComprobante));
    QCOMPARE(linea.montoSugerido, *Decimal::fromString(montoSugerido));
}

// Lines that repeat an id: the last one's suggestion, counted once.
void TestExcepcionTesoreria::repeatedIdSharesOneText()
{
    CuadrePagoExcepcionLinea a;
    a.idGasto = 5;
    a.montoSugerido = dec("100");
    CuadrePagoExcepcionLinea b = a;
    b.montoSugerido = dec("60.5");
    // Both lines carry id 5. Counting them separately would give 160.5; the later suggestion
    // replaces the earlier one and gives 60.5, which matches the total.
    CuadrePagoExcepcionCuadre cuadre({a, b}, dec("60.5"));
    // A suggestion is turned into field text with two decimals, so 60.5 reads "60.50".
    QCOMPARE(cuadre.texto(5), QStringLiteral("60.50"));
    QCOMPARE(cuadre.montos(), (QMap<qint64, Decimal>{{5, dec("60.5")}}));
    QVERIFY(cuadre.cuadra());
    // A text for an id without a line is ignored: it adds no entry, and the sum stays at 60.5.
    cuadre.setTexto(6, QStringLiteral("1")); // no such line
    QVERIFY(!cuadre.contiene(6));
    QCOMPARE(cuadre.suma(), dec("60.5"));
}

KORVAN_TEST_MAIN(TestExcepcionTesoreria)

} // namespace tst_excepcion_tesoreria

#include "tst_excepcion_tesoreria.moc"
