/*
 * Checks the IGV arithmetic without network or controller: reading loosely typed JSON amounts, the
 * net to pay, the projection over pending services and the two percentages. Slots with a _data
 * partner run once per row of its table, and QFETCH brings in the row's columns by name. Small
 * builders make most inputs from text, so amounts such as 18.01 start as exact decimals and not as
 * doubles.
 */
#include "features/modules/impuestos/domain/igv_resumen.h"

#include "core/errors/app_exception.h"

#include <QJsonObject>
#include <QTest>
#include "test_main.h"

namespace tst_igv_resumen {

namespace {

// Dereferences the parse result directly, so the text must be one that Decimal::fromString
// accepts.
Decimal d(const char *texto)
{
    return *Decimal::fromString(QString::fromLatin1(texto));
}

FacturacionPendiente servicio(qint64 id, const char *total, const char *igv, const char *moneda = "PEN")
{
    FacturacionPendiente p;
    p.idServicio = id;
    p.total = d(total);
    p.igv = d(igv);
    p.moneda = QString::fromLatin1(moneda);
    return p;
}

// Sets just the four amounts that enter the net; totals and counts keep their defaults.
IgvResumen resumen(const char *debito, const char *porFacturar, const char *credito, const char *detraccion)
{
    IgvResumen r;
    r.igvDebito = d(debito);
    r.igvPorFacturar = d(porFacturar);
    r.igvCredito = d(credito);
    r.detraccion = d(detraccion);
    return r;
}

} // namespace

class TstIgvResumen : public QObject
{
    Q_OBJECT

private slots:
    // Results are compared as text, which also fixes the two decimals: 12.5 must come out as
    // 12.50.
    void toNum_data()
    {
        QTest::addColumn<QJsonValue>("valor");
        QTest::addColumn<QString>("esperado");
        QTest::newRow("número") << QJsonValue(12.5) << "12.50";
        QTest::newRow("texto") << QJsonValue("12.5") << "12.50";
        QTest::newRow("con moneda") << QJsonValue("S/ 12.5") << "12.50";
        // The comma is dropped, not read as a decimal point, so 2,5 becomes 25.
        QTest::newRow("coma quitada") << QJsonValue("2,5") << "25.00";
        QTest::newRow("negativo") << QJsonValue(" -3.25 ") << "-3.25";
        QTest::newRow("sin dígitos") << QJsonValue("abc") << "0.00";
        QTest::newRow("vacío") << QJsonValue("") << "0.00";
        QTest::newRow("nulo") << QJsonValue(QJsonValue::Null) << "0.00";
        // Digits and points survive the cleaning, but two points do not parse, so the value falls
        // to zero like text without digits.
        QTest::newRow("ilegible tras limpiar") << QJsonValue("1.2.3") << "0.00";
        QTest::newRow("verdadero") << QJsonValue(true) << "0.00";
    }
    void toNum()
    {
        QFETCH(QJsonValue, valor);
        QFETCH(QString, esperado);
        QCOMPARE(igvToNum(valor).toString(), esperado);
    }

    // Amounts are lenient and counts are strict. "S/ 1180" reads as 1180, and a null or missing
    // amount as zero. A count may be missing or fractional (12.9 gives 12), but as text it throws,
    // even for "7".
    void baseDesdeElResumen()
    {
        const SireIgvBase b = SireIgvBase::fromJson(QJsonObject{{"total_ventas", "S/ 1180"}, {"igv_debito", 180},
                                                                {"igv_credito", QJsonValue::Null},
                                                                {"count_ventas_docs", 12.9}});
        QCOMPARE(b.totalVentas, Decimal::fromInteger(1180));
        QCOMPARE(b.igvDebito, Decimal::fromInteger(180));
        QCOMPARE(b.igvCredito, Decimal());
        QCOMPARE(b.totalCompras, Decimal()); // missing
        QCOMPARE(b.countVentasDocs, 12);     // truncated
        QCOMPARE(b.countComprasDocs, 0);     // missing
        // A count that is not a number fails the load.
        QVERIFY_THROWS_EXCEPTION(AppException, SireIgvBase::fromJson(QJsonObject{{"count_compras_docs", "7"}}));
    }

    // The rows share debit 180 plus 36 still to invoice, so 216. With credit 90 and detraction 40
    // the net is 216 - 90 - 40 = 86; with credit 176 it is exactly 0, which must not count as
    // payable.
    void porPagarFinal_data()
    {
        QTest::addColumn<QString>("credito");
        QTest::addColumn<QString>("detraccion");
        QTest::addColumn<QString>("neto");
        QTest::addColumn<bool>("porPagar");
        QTest::newRow("a pagar") << "90" << "40" << "86.00" << true;
        QTest::newRow("a favor") << "200" << "40" << "-24.00" << false;
        QTest::newRow("cero es a favor") << "176" << "40" << "0.00" << false;
        QTest::newRow("sin detracción") << "90" << "0" << "126.00" << true;
    }
    void porPagarFinal()
    {
        QFETCH(QString, credito);
        QFETCH(QString, detraccion);
        QFETCH(QString, neto);
        QFETCH(bool, porPagar);
        const IgvResumen r =
            resumen("180", "36", credito.toLatin1().constData(), detraccion.toLatin1().constData());
        QCOMPARE(r.igvPorPagarFinal().toString(), neto);
        QCOMPARE(r.porPagar(), porPagar);
    }

    void proyeccionSoloSumaSoles()
    {
        SireIgvBase base;
        base.igvDebito = d("180");
        base.igvCredito = d("90");
        base.detraccionMes = d("40");
        const QList<FacturacionPendiente> pendientes{servicio(1, "118", "18"), servicio(2, "100", "18", "USD"),
                                                     servicio(3, "118.10", "18.01"), servicio(4, "59", "9")};
        // Service 4 is off; 99 matches nothing.
        const QSet<qint64> habilitados{1, 2, 3, 99};
        // Services 1, 2 and 3 match, so three are counted, and the one in USD is reported as not
        // summed. IGV is 18 + 18.01 = 36.01, the total 118 + 118.10 = 236.10, and the net 180 +
        // 36.01 - 90 - 40 = 86.01.
        const IgvResumen r = igvResumenConPendientesHabilitados(true, habilitados, pendientes, base);
        QCOMPARE(r.countPorFacturar, 3);
        QCOMPARE(r.countNoSumados, 1);
        // Dollars are listed, never added to soles.
        QCOMPARE(r.igvPorFacturar.toString(), QStringLiteral("36.01"));
        QCOMPARE(r.totalPorFacturar.toString(), QStringLiteral("236.10"));
        QCOMPARE(r.detraccion, d("40"));
        QCOMPARE(r.igvPorPagarFinal().toString(), QStringLiteral("86.01"));
        // The detraction off is not deducted.
        const IgvResumen sinDet = igvResumenConPendientesHabilitados(false, habilitados, pendientes, base);
        QCOMPARE(sinDet.detraccion, Decimal());
        QCOMPARE(sinDet.igvPorPagarFinal().toString(), QStringLiteral("126.01"));
        // The sheet's sums are the same rule.
        const IgvProyeccion p = igvProyeccion(habilitados, pendientes);
        QCOMPARE(p.igv, r.igvPorFacturar);
        QCOMPARE(p.total, r.totalPorFacturar);
        QCOMPARE(p.habilitados, 3);
    }

    // Coverage is credit over debit, capped at 1. A zero debit counts as 1, which keeps the
    // division defined, so credit 0.5 gives 50 percent; 2 over 3 rounds to 67.
    void cobertura_data()
    {
        QTest::addColumn<QString>("debito");
        QTest::addColumn<QString>("credito");
        QTest::addColumn<int>("porcentaje");
        QTest::addColumn<double>("fraccion");
        QTest::newRow("débito 0, nada cubierto") << "0" << "0" << 0 << 0.0;
        QTest::newRow("débito 0 cuenta como 1") << "0" << "0.5" << 50 << 0.5;
        QTest::newRow("mitad") << "180" << "90" << 50 << 0.5;
        QTest::newRow("crédito mayor: 100") << "180" << "400" << 100 << 1.0;
        QTest::newRow("redondeo") << "3" << "2" << 67 << 0.6667;
    }
    void cobertura()
    {
        QFETCH(QString, debito);
        QFETCH(QString, credito);
        QFETCH(int, porcentaje);
        QFETCH(double, fraccion);
        const IgvParte p = igvCobertura(resumen(debito.toLatin1().constData(), "0", credito.toLatin1().constData(), "0"));
        QCOMPARE(p.porcentaje, porcentaje);
        // 2/3 is not exactly 0.6667, so both sides are scaled and rounded to 6667 before the
        // comparison.
        QCOMPARE(qRound(p.fraccion * 10000), qRound(fraccion * 10000));
    }

    // Invoiced sales over invoiced plus pending: 100 / (100 + 100) is 50 percent. With both at
    // zero the share is 0.
    void participacionFacturado_data()
    {
        QTest::addColumn<QString>("ventas");
        QTest::addColumn<QString>("porFacturar");
        QTest::addColumn<int>("porcentaje");
        QTest::newRow("nada") << "0" << "0" << 0;
        QTest::newRow("mitad") << "100" << "100" << 50;
        QTest::newRow("todo facturado") << "100" << "0" << 100;
        QTest::newRow("nada facturado") << "0" << "100" << 0;
    }
    void participacionFacturado()
    {
        QFETCH(QString, ventas);
        QFETCH(QString, porFacturar);
        QFETCH(int, porcentaje);
        IgvResumen r;
        r.totalVentas = *Decimal::fromString(ventas);
        r.totalPorFacturar = *Decimal::fromString(porFacturar);
        const IgvParte p = igvParticipacionFacturado(r);
        QCOMPARE(p.porcentaje, porcentaje);
        // Holds because the rows use shares that are whole percentages; a row such as 2 over 3
        // would need a tolerance here.
        QCOMPARE(p.fraccion, porcentaje / 100.0);
    }
};

KORVAN_TEST_MAIN(TstIgvResumen)

} // namespace tst_igv_resumen

#include "tst_igv_resumen.moc"
