#include "core/api/api_client.h"
#include "features/finance/models/pago_con_gastos_grupo.h"

#include <QJsonDocument>
#include <QTest>
#include "test_main.h"
#include "test_metatypes.h"

namespace tst_pagos {

namespace {

QJsonObject objectOf(const char *text)
{
    return QJsonDocument::fromJson(QByteArray(text)).object();
}

std::optional<qint64> unitsOf(const std::optional<Decimal> &d)
{
    if (!d)
        return std::nullopt;
    return d->units();
}

} // namespace

class TstPagos : public QObject
{
    Q_OBJECT
private slots:
    void pagoReading_data();
    void pagoReading();
    void pagoRefused_data();
    void pagoRefused();
    void gastoReading_data();
    void gastoReading();
    void grupoSkipsUnreadableExpenses();
};

void TstPagos::pagoReading_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QDate>("fecha");
    QTest::addColumn<bool>("conCreacion");
    QTest::addColumn<qint64>("montoUnits");
    QTest::addColumn<QString>("metodo");
    QTest::addColumn<std::optional<qint64>>("itfUnits");
    QTest::addColumn<std::optional<qint64>>("comisionUnits");

    QTest::newRow("defaults")
        << QByteArray("{\"id_pago\":1,\"fecha_pago\":\"2024-03-01\"}") << QDate(2024, 3, 1) << false << qint64(0)
        << "transferencia" << std::optional<qint64>() << std::optional<qint64>();
    QTest::newRow("a date-time keeps its written day; texts with a decimal comma")
        << QByteArray("{\"id_pago\":\"2\",\"fecha_pago\":\"2024-03-01T23:30:00-05:00\",\"fecha_creacion\":\"2024-03-01T10:00:00\","
                      "\"monto\":\"20,5\",\"metodo\":\"efectivo\",\"itf\":0.01,\"comision_bancaria\":\"3.50\"}")
        << QDate(2024, 3, 1) << true << qint64(205000) << "efectivo" << std::optional<qint64>(100)
        << std::optional<qint64>(35000);
    QTest::newRow("1.005 stays exact; a null method is the default; an unreadable ITF is none")
        << QByteArray("{\"id_pago\":3,\"fecha_pago\":\"2024-03-02\",\"monto\":1.005,\"metodo\":null,\"itf\":\"x\",\"fecha_creacion\":\"ayer\"}")
        << QDate(2024, 3, 2) << false << qint64(10050) << "transferencia" << std::optional<qint64>()
        << std::optional<qint64>();
}

void TstPagos::pagoReading()
{
    QFETCH(QByteArray, json);
    QFETCH(QDate, fecha);
    QFETCH(bool, conCreacion);
    QFETCH(qint64, montoUnits);
    QFETCH(QString, metodo);
    QFETCH(std::optional<qint64>, itfUnits);
    QFETCH(std::optional<qint64>, comisionUnits);
    const Pago p = Pago::fromJson(QJsonDocument::fromJson(json).object());
    QCOMPARE(p.fechaPago, fecha);
    QCOMPARE(p.fechaCreacion.has_value(), conCreacion);
    QCOMPARE(qint64(p.monto.units()), montoUnits);
    QCOMPARE(p.metodo, metodo);
    QCOMPARE(unitsOf(p.itf), itfUnits);
    QCOMPARE(unitsOf(p.comisionBancaria), comisionUnits);
}

void TstPagos::pagoRefused_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::newRow("no id") << QByteArray("{\"fecha_pago\":\"2024-03-01\"}");
    QTest::newRow("id with letters") << QByteArray("{\"id_pago\":\"7a\",\"fecha_pago\":\"2024-03-01\"}");
    QTest::newRow("no date") << QByteArray("{\"id_pago\":7}");
    QTest::newRow("a date that is no date") << QByteArray("{\"id_pago\":7,\"fecha_pago\":\"2024-13-01\"}");
}

void TstPagos::pagoRefused()
{
    QFETCH(QByteArray, json);
    QVERIFY_THROWS_EXCEPTION(DecodeException, Pago::fromJson(QJsonDocument::fromJson(json).object()));
}

void TstPagos::gastoReading_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<std::optional<qint64>>("ejecutora");
    QTest::addColumn<QString>("ambito");
    QTest::addColumn<qint64>("pagadoUnits");
    QTest::addColumn<std::optional<qint64>>("aplicadoUnits");
    QTest::addColumn<std::optional<QDate>>("fechaGasto");
    QTest::addColumn<bool>("noAplica");

    QTest::newRow("defaults") << QByteArray("{\"id_gasto\":1}") << std::optional<qint64>() << "operativo" << qint64(0)
                              << std::optional<qint64>() << std::optional<QDate>() << false;
    QTest::newRow("every field")
        << QByteArray("{\"id_gasto\":2,\"id_ejecutora\":\"3\",\"economico_ambito\":\"administrativo\",\"pagado\":\"120,50\","
                      "\"monto_aplicado_en_pago\":120.5,\"fecha_gasto\":\"2024-05-31\",\"estado_comprobante\":\" No_Aplica \"}")
        << std::optional<qint64>(3) << "administrativo" << qint64(1205000) << std::optional<qint64>(1205000)
        << std::optional<QDate>(QDate(2024, 5, 31)) << true;
    QTest::newRow("exempt is not 'no aplica'; a decimal unit is no unit")
        << QByteArray("{\"id_gasto\":3,\"id_ejecutora\":5.5,\"estado_comprobante\":\"exento\"}") << std::optional<qint64>()
        << "operativo" << qint64(0) << std::optional<qint64>() << std::optional<QDate>() << false;
}

void TstPagos::gastoReading()
{
    QFETCH(QByteArray, json);
    QFETCH(std::optional<qint64>, ejecutora);
    QFETCH(QString, ambito);
    QFETCH(qint64, pagadoUnits);
    QFETCH(std::optional<qint64>, aplicadoUnits);
    QFETCH(std::optional<QDate>, fechaGasto);
    QFETCH(bool, noAplica);
    const GastoPendiente g = GastoPendiente::fromJson(QJsonDocument::fromJson(json).object());
    QCOMPARE(g.idEjecutora, ejecutora);
    QCOMPARE(g.economicoAmbito, ambito);
    QCOMPARE(qint64(g.pagado.units()), pagadoUnits);
    QCOMPARE(unitsOf(g.montoAplicadoEnPago), aplicadoUnits);
    QCOMPARE(g.fechaGasto, fechaGasto);
    QCOMPARE(g.comprobanteNoAplica(), noAplica);
}

void TstPagos::grupoSkipsUnreadableExpenses()
{
    const PagoConGastosGrupo grupo = PagoConGastosGrupo::fromJson(
        objectOf("{\"pago\":{\"id_pago\":9,\"fecha_pago\":\"2024-01-02\",\"monto\":300},"
                 "\"gastos\":[{\"id_gasto\":1},7,{\"id_gasto\":\"x\"},{\"id_gasto\":4}]}"));
    QCOMPARE(grupo.pago.idPago, qint64(9));
    QCOMPARE(grupo.gastos.size(), 2);
    QCOMPARE(grupo.gastos.at(0).idGasto, qint64(1));
    QCOMPARE(grupo.gastos.at(1).idGasto, qint64(4));
    QVERIFY_THROWS_EXCEPTION(DecodeException, PagoConGastosGrupo::fromJson(objectOf("{\"gastos\":[]}")));
}

KORVAN_TEST_MAIN(TstPagos)

} // namespace tst_pagos

#include "tst_pagos.moc"
