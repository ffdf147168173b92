/*
 * Table-driven tests for the functions that turn a service (Servicio) into what the
 * recurring-expense screens show: operating profit, state label and icon, detraction chip, route,
 * unit name and currency, plus the filter by month and permitted unit. A data slot supplies named
 * rows, and its matching test decodes the row's JSON or builds the service by hand, then compares
 * the results with the expected columns. The profit, state, detraction and text tests go through
 * Servicio::fromJson, so they pin decoding and presentation together. The unit label and filter
 * tests set the fields directly.
 */
#include "features/modules/gastos/domain/gastos_recurrentes_vista.h"

#include <QJsonDocument>
#include <QTest>
#include "test_main.h"

namespace tst_gastos_recurrentes_vista {

using namespace gastos_recurrentes_vista;

namespace {

// Both ids are inserted after parsing, so rows list just the fields they are about, and an id in
// the row would be overwritten by 1. Malformed JSON parses to an empty object, so a typo in a row
// gives a service with nothing but these ids instead of an error here.
Servicio servicioDe(const QByteArray &json)
{
    QJsonObject o = QJsonDocument::fromJson(json).object();
    o.insert(QStringLiteral("id_servicio"), 1);
    o.insert(QStringLiteral("id_organizacion"), 1);
    return Servicio::fromJson(o);
}

} // namespace

// Qt Test runs the private slots in order and feeds each test from the slot of the same name
// ending in _data. Because the Q_OBJECT class is declared in a .cpp file, the generated .moc has
// to be included at the end.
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
    void sheetUnitLabel_data();
    void sheetUnitLabel();
    void periodAndScope_data();
    void periodAndScope();
};

// Profit is the invoice total less the programmed recurring amount, less the detraction when the
// company bears it: 1000 - 300 - 40 = 660.00. With the client bearing it the 40 stays in, giving
// 700.00. A missing programmed amount counts as zero.
void TstGastosRecurrentesVista::utility_data()
{
    // A bare string literal streams into a row as QString, so the JSON cells must be wrapped in
    // QByteArray to match this column's type.
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QString>("utilidad"); // empty: none
    QTest::newRow("company with a trailing blank, 40") << QByteArray(
        "{\"total_factura\":1000,\"monto_recurrente_programado\":300,\"modo_detraccion\":\"empresa \",\"detraccion\":40}") << "660.00";
    QTest::newRow("client bears it") << QByteArray(
        "{\"total_factura\":1000,\"monto_recurrente_programado\":300,\"modo_detraccion\":\"cliente\",\"detraccion\":40}") << "700.00";
    // These two rows fix the threshold: a detraction of 0.01 is ignored and leaves 100.00, while
    // 0.02 is deducted and leaves 99.98.
    QTest::newRow("company, 0.01 and nothing else") << QByteArray(
        "{\"total_factura\":100,\"modo_detraccion\":\"empresa\",\"detraccion\":0.01}") << "100.00";
    QTest::newRow("company, 0.02") << QByteArray("{\"total_factura\":100,\"modo_detraccion\":\"empresa\",\"detraccion\":0.02}")
                                   << "99.98";
    QTest::newRow("negative keeps its sign") << QByteArray("{\"total_factura\":100,\"monto_recurrente_programado\":150}")
                                             << "-50.00";
    // Without an invoice total there is no profit at all, not -150.00, even though a programmed
    // amount is present.
    QTest::newRow("no total") << QByteArray("{\"monto_recurrente_programado\":150}") << "";
}

void TstGastosRecurrentesVista::utility()
{
    QFETCH(QByteArray, json);
    QFETCH(QString, utilidad);
    const std::optional<Decimal> u = utilidadOperativaServicio(servicioDe(json));
    // A missing profit becomes an empty string, which matches the empty cell; a real one has two
    // decimals, so zero could not be mistaken for none.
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
    // The label depends on the amount as well as the state: "pendiente" reads "Pendiente" at 0 but
    // "Asignado" at 5. The icon follows the state alone, so both rows expect the same one.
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

// Visibility and label are decided separately. A blank mode with amount 0 hides the chip, yet its
// label still resolves to "Definida", the fallback also used for an unknown mode.
void TstGastosRecurrentesVista::detraction_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<bool>("shown");
    QTest::addColumn<QString>("label");
    // The pending resolution must be tested before the mode; otherwise this row would be labelled
    // after "cliente".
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
    // The blank destination is dropped together with the arrow, so the route is "Lima" and not
    // "Lima → ". The zero amount shows a dash, and the blank currency falls back to PEN.
    QTest::newRow("origin only, known unit, blank currency")
        << QByteArray("{\"flete_lugar_origen\":\" Lima \",\"flete_lugar_destino\":\" \",\"id_ejecutora\":2,"
                      "\"flete_moneda\":\"  \",\"monto_recurrente_programado\":0}")
        << "Lima" << "Mina Sur" << "—" << "PEN";
    // Id 9 is not among the units the test loads, so the label falls back to the number. Id 3
    // below is loaded, but its blank name leads to the same fallback.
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
    const EjecutorasPorId unidades(QList<Ejecutora>{mina, blanca});
    QCOMPARE(labelEjecutoraServicioRec(unidades, s), ejecutora);
    QCOMPARE(monedaServicio(s), moneda);
    // The dash must match exactly. For a real amount just the digits are required, so text around
    // "12.50" does not break the test.
    if (recurrente == QStringLiteral("—"))
        QCOMPARE(fmtMontoRecurrente(s), recurrente);
    else
        QVERIFY(fmtMontoRecurrente(s).contains(recurrente));
}

void TstGastosRecurrentesVista::sheetUnitLabel_data()
{
    QTest::addColumn<std::optional<qint64>>("id");
    QTest::addColumn<QString>("hoja");
    QTest::addColumn<QString>("tabla");
    QTest::newRow("no unit") << std::optional<qint64>() << "— Sin ejecutora —" << "—";
    QTest::newRow("named unit, the first of its id") << std::optional<qint64>(2) << "Mina Sur" << "Mina Sur";
    // The two labels part ways here: the sheet joins area and unit into "NORTE - PLANTA", while
    // the table ignores both and shows the number.
    QTest::newRow("no name: the sheet's display name, the tab's number")
        << std::optional<qint64>(3) << "NORTE - PLANTA" << "Ejecutora #3";
    QTest::newRow("unit not loaded") << std::optional<qint64>(8) << "Ejecutora #8" << "Ejecutora #8";
}

void TstGastosRecurrentesVista::sheetUnitLabel()
{
    QFETCH(std::optional<qint64>, id);
    QFETCH(QString, hoja);
    QFETCH(QString, tabla);
    Ejecutora mina;
    mina.idEjecutora = 2;
    mina.nombre = QStringLiteral("Mina Sur");
    // Copying mina keeps id 2 and changes the name alone. The index must keep the first entry, so
    // "Otra" must not appear in either label.
    Ejecutora repetida = mina;
    repetida.nombre = QStringLiteral("Otra");
    Ejecutora planta;
    planta.idEjecutora = 3;
    planta.areaProductiva = QStringLiteral("NORTE");
    planta.unidad = QStringLiteral("PLANTA");
    const EjecutorasPorId unidades(QList<Ejecutora>{mina, repetida, planta});
    Servicio s;
    s.idEjecutora = id;
    QCOMPARE(ejecutoraLabelSheet(unidades, id), hoja);
    QCOMPARE(labelEjecutoraServicioRec(unidades, s), tabla);
}

void TstGastosRecurrentesVista::periodAndScope_data()
{
    QTest::addColumn<EjecutorasPermitidas>("permitidas");
    QTest::addColumn<MesesSeleccion>("meses");
    QTest::addColumn<QList<qint64>>("ids");
    const MesesSeleccion todos;
    // An empty set of permitted units lets nothing through, whereas a default-constructed
    // EjecutorasPermitidas means no restriction. Confusing the two would show every service before
    // the rights are known.
    QTest::newRow("rights not read yet: nothing") << EjecutorasPermitidas(QSet<qint64>{}) << todos << QList<qint64>{};
    QTest::newRow("no restriction: every service, highest id first")
        << EjecutorasPermitidas() << todos << QList<qint64>{40, 30, 20, 10};
    QTest::newRow("unit 2 only: no service without a unit")
        << EjecutorasPermitidas(QSet<qint64>{2}) << todos << QList<qint64>{30, 10};
    // The dates sit on the month's edges: 31 May and 1 May are kept, while service 30 is dropped
    // for 1 June although its unit 2 is permitted.
    QTest::newRow("May only, units 2 and 3")
        << EjecutorasPermitidas(QSet<qint64>{2, 3}) << MesesSeleccion(QStringList{QStringLiteral("2024-05")})
        << QList<qint64>{20, 10};
}

void TstGastosRecurrentesVista::periodAndScope()
{
    QFETCH(EjecutorasPermitidas, permitidas);
    QFETCH(MesesSeleccion, meses);
    QFETCH(QList<qint64>, ids);
    const auto servicio = [](qint64 id, std::optional<qint64> unidad, QDate fecha) {
        Servicio s;
        s.idServicio = id;
        s.idEjecutora = unidad;
        s.fechaServicio = fecha;
        return s;
    };
    // As the controller hands them: active, highest id first.
    const QList<Servicio> activos{servicio(40, std::nullopt, QDate(2024, 6, 2)), servicio(30, 2, QDate(2024, 6, 1)),
                                  servicio(20, 3, QDate(2024, 5, 31)), servicio(10, 2, QDate(2024, 5, 1))};
    QList<qint64> got;
    for (const Servicio &s : serviciosEnPeriodo(activos, meses, permitidas))
        got.append(s.idServicio);
    // The list comparison also checks order: the filter has to keep the incoming highest-id-first
    // sequence.
    QCOMPARE(got, ids);
}

KORVAN_TEST_MAIN(TstGastosRecurrentesVista)

} // namespace tst_gastos_recurrentes_vista

#include "tst_gastos_recurrentes_vista.moc"
