#include "features/modules/gastos/domain/gastos_recurrentes_vista.h"

#include <QJsonDocument>
#include <QTest>

using namespace gastos_recurrentes_vista;

namespace {

Servicio servicioDe(const QByteArray &json)
{
    QJsonObject o = QJsonDocument::fromJson(json).object();
    o.insert(QStringLiteral("id_servicio"), 1);
    o.insert(QStringLiteral("id_organizacion"), 1);
    return Servicio::fromJson(o);
}

} // namespace

class TstGastosRecurrentesVista : public QObject
{
    Q_OBJECT
private slots:
    void utility_data();
    void utility();
    void recurringState_data();
    void recurringState();
    void detraction_data();
    void detraction();
    void texts_data();
    void texts();
};

void TstGastosRecurrentesVista::utility_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QString>("utilidad"); // empty: none
    QTest::newRow("company with a trailing blank, 40") << QByteArray(
        "{\"total_factura\":1000,\"monto_recurrente_programado\":300,\"modo_detraccion\":\"empresa \",\"detraccion\":40}") << "660.00";
    QTest::newRow("client bears it") << QByteArray(
        "{\"total_factura\":1000,\"monto_recurrente_programado\":300,\"modo_detraccion\":\"cliente\",\"detraccion\":40}") << "700.00";
    QTest::newRow("company, 0.01 and nothing else") << QByteArray(
        "{\"total_factura\":100,\"modo_detraccion\":\"empresa\",\"detraccion\":0.01}") << "100.00";
    QTest::newRow("company, 0.02") << QByteArray("{\"total_factura\":100,\"modo_detraccion\":\"empresa\",\"detraccion\":0.02}")
                                   << "99.98";
    QTest::newRow("negative keeps its sign") << QByteArray("{\"total_factura\":100,\"monto_recurrente_programado\":150}")
                                             << "-50.00";
    QTest::newRow("no total") << QByteArray("{\"monto_recurrente_programado\":150}") << "";
}

void TstGastosRecurrentesVista::utility()
{
    QFETCH(QByteArray, json);
    QFETCH(QString, utilidad);
    const std::optional<Decimal> u = utilidadOperativaServicio(servicioDe(json));
    QCOMPARE(u ? u->toString(2) : QString(), utilidad);
    if (!u)
        QCOMPARE(fmtUtilidadOperativa(servicioDe(json)), QStringLiteral("—"));
}

void TstGastosRecurrentesVista::recurringState_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("chip");
    QTest::newRow("capitals and blanks") << QByteArray("{\"estado_gastos_recurrentes\":\"  CONFIRMADO \"}") << "Confirmado"
                                         << "check_circle_rounded";
    QTest::newRow("programmed 0") << QByteArray("{\"estado_gastos_recurrentes\":\"pendiente\",\"monto_recurrente_programado\":0}")
                                  << "Pendiente" << "schedule_rounded";
    QTest::newRow("programmed 5") << QByteArray("{\"estado_gastos_recurrentes\":\"pendiente\",\"monto_recurrente_programado\":5}")
                                  << "Asignado" << "schedule_rounded";
}

void TstGastosRecurrentesVista::recurringState()
{
    QFETCH(QByteArray, json);
    QFETCH(QString, label);
    QFETCH(QString, chip);
    const Servicio s = servicioDe(json);
    QCOMPARE(labelEstadoGastosRecurrentes(s), label);
    QCOMPARE(iconoEstadoChip(estadoGastosRecurrentes(s)), chip);
}

void TstGastosRecurrentesVista::detraction_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<bool>("shown");
    QTest::addColumn<QString>("label");
    QTest::newRow("resolution required wins over the mode")
        << QByteArray("{\"requiere_resolucion_detraccion\":true,\"modo_detraccion\":\"cliente\"}") << true << "Pendiente";
    QTest::newRow("nothing: no chip") << QByteArray("{\"modo_detraccion\":\" \",\"detraccion\":0}") << false << "Definida";
    QTest::newRow("unknown mode with an amount") << QByteArray("{\"modo_detraccion\":\"otro\",\"detraccion\":12}") << true
                                                 << "Definida";
    QTest::newRow("exempt in capitals") << QByteArray("{\"modo_detraccion\":\" EXONERADA\"}") << true << "Exonerada";
    QTest::newRow("company") << QByteArray("{\"modo_detraccion\":\"empresa\"}") << true << "Empresa";
}

void TstGastosRecurrentesVista::detraction()
{
    QFETCH(QByteArray, json);
    QFETCH(bool, shown);
    QFETCH(QString, label);
    const Servicio s = servicioDe(json);
    QCOMPARE(debeMostrarDetraccionResolucion(s), shown);
    QCOMPARE(DetraccionPresentacion::fromModo(s.modoDetraccion, s.requiereResolucionDetraccion).label, label);
}

void TstGastosRecurrentesVista::texts_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QString>("ruta");
    QTest::addColumn<QString>("ejecutora");
    QTest::addColumn<QString>("recurrente");
    QTest::addColumn<QString>("moneda");
    QTest::newRow("origin only, known unit, blank currency")
        << QByteArray("{\"flete_lugar_origen\":\" Lima \",\"flete_lugar_destino\":\" \",\"id_ejecutora\":2,"
                      "\"flete_moneda\":\"  \",\"monto_recurrente_programado\":0}")
        << "Lima" << "Mina Sur" << "—" << "PEN";
    QTest::newRow("both blank, unknown unit")
        << QByteArray("{\"id_ejecutora\":9,\"monto_recurrente_programado\":12.5,\"flete_moneda\":\"USD\"}") << "—"
        << "Ejecutora #9" << "12.50" << "USD";
    QTest::newRow("both, no unit, blank name") << QByteArray("{\"flete_lugar_origen\":\"A\",\"flete_lugar_destino\":\"B\"}")
                                                << "A → B" << "—" << "—" << "PEN";
    QTest::newRow("unit with a blank name") << QByteArray("{\"id_ejecutora\":3}") << "—" << "Ejecutora #3" << "—" << "PEN";
}

void TstGastosRecurrentesVista::texts()
{
    QFETCH(QByteArray, json);
    QFETCH(QString, ruta);
    QFETCH(QString, ejecutora);
    QFETCH(QString, recurrente);
    QFETCH(QString, moneda);
    Ejecutora mina;
    mina.idEjecutora = 2;
    mina.nombre = QStringLiteral(" Mina Sur ");
    Ejecutora blanca;
    blanca.idEjecutora = 3;
    blanca.nombre = QStringLiteral("  ");
    const Servicio s = servicioDe(json);
    QCOMPARE(shortRuta(s), ruta);
    QCOMPARE(labelEjecutoraServicioRec({mina, blanca}, s), ejecutora);
    QCOMPARE(monedaServicio(s), moneda);
    if (recurrente == QLatin1String("—"))
        QCOMPARE(fmtMontoRecurrente(s), recurrente);
    else
        QVERIFY(fmtMontoRecurrente(s).contains(recurrente));
}

QTEST_GUILESS_MAIN(TstGastosRecurrentesVista)
#include "tst_gastos_recurrentes_vista.moc"
