/*
 * Checks how the API layer turns loose JSON values into a double and into a fixed-point decimal,
 * one table row per kind of value; whatever cannot be read as a finite number becomes zero in
 * both.
 */
#include "features/modules/facturacion/api/facturacion_api.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QTest>

class TstFacturacionApi : public QObject
{
    Q_OBJECT
private slots:
    void numbersOfValues_data();
    void numbersOfValues();
};

void TstFacturacionApi::numbersOfValues_data()
{
    QTest::addColumn<QJsonValue>("value");
    QTest::addColumn<double>("number");
    QTest::addColumn<qint64>("units");
    // Units are ten-thousandths, so 12.5 gives 125000.
    QTest::newRow("a number") << QJsonValue(12.5) << 12.5 << qint64(125000);
    QTest::newRow("a text") << QJsonValue("12.5") << 12.5 << qint64(125000);
    QTest::newRow("blanks around") << QJsonValue("  7.25 ") << 7.25 << qint64(72500);
    QTest::newRow("an exponent") << QJsonValue("1e3") << 1000.0 << qint64(10000000);
    // The text is not cut at the comma: the result is 0, not 12.
    QTest::newRow("a comma is no point") << QJsonValue("12,5") << 0.0 << qint64(0);
    QTest::newRow("not a number") << QJsonValue("abc") << 0.0 << qint64(0);
    // Qt's own text conversion accepts nan and inf, so they need a refusal of their own.
    QTest::newRow("nan refused") << QJsonValue("nan") << 0.0 << qint64(0);
    QTest::newRow("inf refused") << QJsonValue("inf") << 0.0 << qint64(0);
    QTest::newRow("nothing") << QJsonValue(QJsonValue::Null) << 0.0 << qint64(0);
    QTest::newRow("absent") << QJsonValue(QJsonValue::Undefined) << 0.0 << qint64(0);
    QTest::newRow("true") << QJsonValue(true) << 0.0 << qint64(0);
    QTest::newRow("an object") << QJsonValue(QJsonObject{{"a", 1}}) << 0.0 << qint64(0);
    // The double keeps all digits, while the decimal rounds to four places: 1234.56 units become
    // 1235.
    QTest::newRow("more than four places") << QJsonValue("0.123456") << 0.123456 << qint64(1235);
}

void TstFacturacionApi::numbersOfValues()
{
    QFETCH(QJsonValue, value);
    QFETCH(double, number);
    QFETCH(qint64, units);
    QCOMPARE(FacturacionApi::toDoubleStatic(value), number);
    QCOMPARE(FacturacionApi::toDecimalStatic(value).units(), units);
}

QTEST_GUILESS_MAIN(TstFacturacionApi)
#include "tst_facturacion_api.moc"
