#include "core/api/api_client.h"
#include "features/modules/empresa/models/cuenta_bancaria.h"

#include <QJsonDocument>
#include <QTest>

Q_DECLARE_METATYPE(std::optional<qint64>)
Q_DECLARE_METATYPE(std::optional<QString>)

class TstEmpresa : public QObject
{
    Q_OBJECT
private slots:
    void cuentaBancariaReading_data();
    void cuentaBancariaReading();
    void cuentaBancariaRefused_data();
    void cuentaBancariaRefused();
};

void TstEmpresa::cuentaBancariaReading_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<qint64>("idCuenta");
    QTest::addColumn<std::optional<qint64>>("idInstrumento");
    QTest::addColumn<QString>("tipo");
    QTest::addColumn<QString>("moneda");
    QTest::addColumn<std::optional<QString>>("numero");
    QTest::addColumn<bool>("activo");
    QTest::addColumn<qint64>("saldoUnits"); // ten-thousandths

    QTest::newRow("defaults; the account's id stands for the instrument")
        << QByteArray("{\"id_cuenta\":5,\"banco\":\"BCP\"}") << qint64(5) << std::optional<qint64>(5) << "corriente" << "PEN"
        << std::optional<QString>() << true << qint64(0);
    QTest::newRow("under data, instrument given, decimal comma")
        << QByteArray("{\"data\":{\"id_cuenta\":7.0,\"id_instrumento\":\"31\",\"tipo_cuenta\":\"ahorro\",\"moneda\":\"USD\","
                      "\"numero_cuenta\":\"191-22\",\"saldo_inicial\":\"1234,50\",\"es_activo\":true}}")
        << qint64(7) << std::optional<qint64>(31) << "ahorro" << "USD" << std::optional<QString>("191-22") << true
        << qint64(12345000);
    QTest::newRow("no id: 0 and no instrument; only the literal false deactivates")
        << QByteArray("{\"id_cuenta\":null,\"es_activo\":false,\"saldo_inicial\":250.75}") << qint64(0)
        << std::optional<qint64>() << "corriente" << "PEN" << std::optional<QString>() << false << qint64(2507500);
    QTest::newRow("a text false keeps it active; an unreadable balance is 0")
        << QByteArray("{\"id_cuenta\":\"9\",\"es_activo\":\"false\",\"saldo_inicial\":\"mil\",\"numero_cuenta\":12}")
        << qint64(9) << std::optional<qint64>(9) << "corriente" << "PEN" << std::optional<QString>("12") << true << qint64(0);
}

void TstEmpresa::cuentaBancariaReading()
{
    QFETCH(QByteArray, json);
    QFETCH(qint64, idCuenta);
    QFETCH(std::optional<qint64>, idInstrumento);
    QFETCH(QString, tipo);
    QFETCH(QString, moneda);
    QFETCH(std::optional<QString>, numero);
    QFETCH(bool, activo);
    QFETCH(qint64, saldoUnits);
    const CuentaBancaria c = CuentaBancaria::fromJson(QJsonDocument::fromJson(json).object());
    QCOMPARE(c.idCuenta, idCuenta);
    QCOMPARE(c.idInstrumento, idInstrumento);
    QCOMPARE(c.tipoCuenta, tipo);
    QCOMPARE(c.moneda, moneda);
    QCOMPARE(c.numeroCuenta, numero);
    QCOMPARE(c.esActivo, activo);
    QCOMPARE(qint64(c.saldoInicial.units()), saldoUnits);
}

void TstEmpresa::cuentaBancariaRefused_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::newRow("id that is not a number") << QByteArray("{\"id_cuenta\":\"cinco\"}");
    QTest::newRow("id that is a boolean") << QByteArray("{\"id_cuenta\":true}");
    QTest::newRow("data that is not an object") << QByteArray("{\"data\":[1],\"id_cuenta\":1}");
}

void TstEmpresa::cuentaBancariaRefused()
{
    QFETCH(QByteArray, json);
    QVERIFY_THROWS_EXCEPTION(DecodeException, CuentaBancaria::fromJson(QJsonDocument::fromJson(json).object()));
}

QTEST_GUILESS_MAIN(TstEmpresa)
#include "tst_empresa.moc"
