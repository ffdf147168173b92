/*
 * Runs the loading of productivity windows against a fake HTTP service and checks the request
 * keys, month parsing and completion rates around it. Given months, the loader sends one request
 * for each and merges the answers by service; if one month fails or is malformed, the windows are
 * all computed from the local services instead. resumen() flattens a result into one line, so ids,
 * labels, range and origin are compared together. The application clock is global state, set
 * before each test and reset after it.
 */
#include "core/time/clock.h"
#include "core/time/fecha_lima.h"
#include "fake_service.h"
#include "features/modules/resultados/domain/productividad_ventanas_carga.h"
#include "features/modules/resultados/repositories/resultados_repository.h"
#include "task_runner.h"

#include <QUrlQuery>
#include <QTest>
#include "test_main.h"

namespace tst_productividad_carga {

using namespace test_support;

namespace {

const QString kVentanas = QStringLiteral("/api/auth/resultados/productividad/ventanas");

std::unique_ptr<ResultadosApi> client(const QString &base)
{
    return std::make_unique<ResultadosApi>(
        base, []() -> QCoro::Task<QString> { co_return QStringLiteral("tok"); }, [] { return QStringLiteral("7"); });
}

QByteArray ventana(int id, const char *desde, const char *etiqueta = "")
{
    // The first arg() fills %1, and the two-argument call then fills %2 and %3 in one pass, so the
    // date goes to all four date fields and the label to %3, although %3 comes first in the text.
    return QStringLiteral(R"({"id_servicio": %1, "etiqueta": "%3", "fecha_desde": "%2", "fecha_hasta": "%2",
                              "inicio_clip": "%2", "fin_clip": "%2"})")
        .arg(id)
        .arg(QLatin1String(desde), QLatin1String(etiqueta))
        .toUtf8();
}

QByteArray respuesta(const char *mes, const QList<QByteArray> &items)
{
    // The items are appended as bytes after arg() has run, so a percent sign in them is left
    // alone. The answer ends its month on day 28, yet the tests expect 2025-03-31: the range comes
    // from the months asked for.
    return QStringLiteral(R"({"mes": "%1", "mes_desde": "%1-01", "mes_hasta": "%1-28", "min_inicio": "%1-01",
                              "max_fin": "%1-28", "items": [)")
               .arg(QLatin1String(mes))
               .toUtf8()
           + items.join(',') + "]}";
}

Servicio srv(qint64 id, QDate fecha, std::optional<qint64> unidad = 7)
{
    Servicio s;
    s.idServicio = id;
    s.fechaServicio = fecha;
    s.idEjecutora = unidad;
    s.estado = QStringLiteral("confirmado");
    return s;
}

QString mesDe(const FakeRequest &r)
{
    return QUrlQuery(r.query).queryItemValue(QStringLiteral("mes"));
}

QString resumen(const ProductividadCargaResultado &r)
{
    QStringList v;
    for (const ProductividadVentana &w : r.ventanas)
        v << QStringLiteral("%1%2").arg(w.idServicio).arg(w.etiqueta.isEmpty() ? QString() : ":" + w.etiqueta);
    // Instants are turned into Lima dates before printing, because late evening in Lima is already
    // the next day in UTC. A range without an end prints as a dash.
    const auto d = [](const std::optional<QDateTime> &f) { return f ? fechaLima(*f).toString(Qt::ISODate) : QStringLiteral("-"); };
    return QStringLiteral("%1 %2..%3 %4").arg(v.join(','), d(r.rangoDesde), d(r.rangoHasta),
                                             r.local ? QStringLiteral("local") : QStringLiteral("remoto"));
}

} // namespace

class TstProductividadCarga : public QObject
{
    Q_OBJECT

private slots:
    void init() { setAppClock(&m_clock); }
    // The global clock points at a member of this object, so it is reset before that member can be
    // destroyed.
    void cleanup() { setAppClock(nullptr); }

    void claveDePedido_data();
    void claveDePedido();
    void primerDiaDeMes_data();
    void primerDiaDeMes();
    void mesesJuntosElPosteriorGana();
    void unMesFallidoHaceTodoLocal_data();
    void unMesFallidoHaceTodoLocal();
    void sinMesesNadaSePide();
    void doceMesesDeDiezMilServicios();
    void indicadores_data();
    void indicadores();

private:
    // 17:00 UTC is noon in Lima, far from midnight, so both zones agree on the day.
    ManualClock m_clock{QDateTime(QDate(2025, 6, 30), QTime(17, 0), Qt::UTC)};
};

void TstProductividadCarga::claveDePedido_data()
{
    QTest::addColumn<QStringList>("meses"); // {"*"} for all months
    QTest::addColumn<qint64>("unidad");     // 0 for all units
    QTest::addColumn<QString>("clave");
    QTest::newRow("months sorted, unit") << QStringList{"2025-02", "2025-01"} << qint64(7) << "2025-01,2025-02|7";
    QTest::newRow("all and all") << QStringList{"*"} << qint64(0) << "all|all";
    QTest::newRow("one month, all units") << QStringList{"2025-03"} << qint64(0) << "2025-03|all";
}

void TstProductividadCarga::claveDePedido()
{
    QFETCH(QStringList, meses);
    QFETCH(qint64, unidad);
    QFETCH(QString, clave);
    // A selection without a value means all months, which is different from an empty list; a unit
    // of 0 likewise becomes no unit in the call below.
    const MesesSeleccion seleccion = meses == QStringList{"*"} ? MesesSeleccion() : MesesSeleccion(meses);
    QCOMPARE(ventanasRequestKey(seleccion, unidad ? std::optional<qint64>(unidad) : std::nullopt), clave);
}

void TstProductividadCarga::primerDiaDeMes_data()
{
    QTest::addColumn<QString>("mes");
    QTest::addColumn<QString>("dia"); // empty: none
    QTest::newRow("month") << "2025-03" << "2025-03-01";
    // The month may have one digit, but exactly two parts are required, so the full date three
    // rows further on is refused.
    QTest::newRow("one digit month") << "2025-3" << "2025-03-01";
    QTest::newRow("month 13") << "2025-13" << "";
    QTest::newRow("three parts") << "2025-03-01" << "";
    QTest::newRow("not a number") << "2025-xx" << "";
}

void TstProductividadCarga::primerDiaDeMes()
{
    QFETCH(QString, mes);
    QFETCH(QString, dia);
    const std::optional<QDateTime> d = dia1DeMes(mes);
    // The instant is read back in Lima time, because midnight there is 05:00 in UTC.
    QCOMPARE(d ? d->toTimeZone(zonaLima()).toString(QStringLiteral("yyyy-MM-dd HH:mm")) : QString(),
             dia.isEmpty() ? QString() : dia + QStringLiteral(" 00:00"));
}

// March is asked for first and January answers late, yet neither order may show: months are merged
// by date. January gives 5 and 6; March replaces 5 where it stands and appends 9, hence 5, 6, 9.
void TstProductividadCarga::mesesJuntosElPosteriorGana()
{
    FakeService fake;
    fake.on("GET", kVentanas, [](const FakeRequest &r) {
        if (mesDe(r) == QLatin1String("2025-01"))
            return FakeResponse::json(200, respuesta("2025-01", {ventana(5, "2025-01-10", "enero"), ventana(6, "2025-01-12")}))
                .after(200);
        return FakeResponse::json(200, respuesta("2025-03", {ventana(9, "2025-03-02"), ventana(5, "2025-03-01", "marzo")}));
    });
    ResultadosRepository repository(client(fake.baseUrl()));
    const ProductividadCargaResultado r = runTask(cargarVentanasProductividad(
        repository, QStringList{"2025-03", "2025-01"}, QList<qint64>{7, 3}, {srv(5, QDate(2025, 1, 10))}));
    // Service 5 keeps January's place with March's window.
    QCOMPARE(resumen(r), QStringLiteral("5:marzo,6,9 2025-01-01..2025-03-31 remoto"));
    QCOMPARE(fake.requests().size(), 2);
    // The units keep the order given, 7 before 3, and the comma between them is percent-encoded.
    for (const FakeRequest &q : fake.requests())
        QVERIFY2(q.query.endsWith(QLatin1String("&ejecutoras=7%2C3")), qPrintable(q.query));
}

void TstProductividadCarga::unMesFallidoHaceTodoLocal_data()
{
    QTest::addColumn<QByteArray>("marzo");
    QTest::addColumn<int>("estado");
    QTest::newRow("status 500") << QByteArray("{}") << 500;
    // In this item "9," occurs once, right after the id, so the replacement turns just the id into
    // a string. The row shows that numbers in quotes are not converted.
    QTest::newRow("text id") << respuesta("2025-03", {QByteArray(ventana(9, "2025-03-02")).replace("9,", "\"9\",")}) << 200;
    QTest::newRow("date 31/12/2025") << respuesta("2025-03", {ventana(9, "31/12/2025")}) << 200;
    // The quotes are part of the search, so "mes_desde" and "mes_hasta" stay as they are.
    QTest::newRow("no mes") << QByteArray(respuesta("2025-03", {})).replace("\"mes\"", "\"m\"") << 200;
    QTest::newRow("a non-object item") << respuesta("2025-03", {"7"}) << 200;
}

void TstProductividadCarga::unMesFallidoHaceTodoLocal()
{
    QFETCH(QByteArray, marzo);
    QFETCH(int, estado);
    FakeService fake;
    fake.on("GET", kVentanas, [&](const FakeRequest &r) {
        if (mesDe(r) == QLatin1String("2025-01"))
            return FakeResponse::json(200, respuesta("2025-01", {ventana(5, "2025-01-10", "remota")}));
        return FakeResponse::json(estado, marzo);
    });
    ResultadosRepository repository(client(fake.baseUrl()));
    // Labels computed here are "S" plus the id, so "5:S5" instead of "5:remota" proves that
    // January's good answer was dropped as well. Service 4 falls in February, which was not asked
    // for.
    const QList<Servicio> servicios{srv(5, QDate(2025, 1, 10)), srv(4, QDate(2025, 2, 10)), srv(8, QDate(2025, 3, 3))};
    const ProductividadCargaResultado r =
        runTask(cargarVentanasProductividad(repository, QStringList{"2025-01", "2025-03"}, std::nullopt, servicios));
    // Nothing of January's answer: every window computed here, February's left out.
    QCOMPARE(resumen(r), QStringLiteral("5:S5,8:S8 2025-01-01..2025-03-31 local"));
    QCOMPARE(fake.requests().size(), 2);
}

void TstProductividadCarga::sinMesesNadaSePide()
{
    FakeService fake;
    ResultadosRepository repository(client(fake.baseUrl()));
    const QList<Servicio> servicios{srv(5, QDate(2025, 1, 10)), srv(4, QDate(2025, 2, 10), std::nullopt)};
    // Without months the range spans the dates of the services themselves, 10 January to 10
    // February, and a service with no unit still gets its window.
    const ProductividadCargaResultado r =
        runTask(cargarVentanasProductividad(repository, std::nullopt, std::nullopt, servicios));
    QCOMPARE(resumen(r), QStringLiteral("5:S5,4:S4 2025-01-10..2025-02-10 local"));
    QCOMPARE(fake.requests().size(), 0);
    const ProductividadCargaResultado vacio =
        runTask(cargarVentanasProductividad(repository, QStringList{}, std::nullopt, {}));
    // No services means no ids and no range; the leading blank is the empty id list.
    QCOMPARE(resumen(vacio), QStringLiteral(" -..- local"));
}

// Twelve months of ten thousand services with one month refused: every
// service of those months gets its window, none is cut.
void TstProductividadCarga::doceMesesDeDiezMilServicios()
{
    FakeService fake;
    fake.on("GET", kVentanas, [](const FakeRequest &r) {
        if (mesDe(r) == QLatin1String("2025-07"))
            return FakeResponse::json(503, "{}");
        return FakeResponse::json(200, respuesta(qPrintable(mesDe(r)), {}));
    });
    ResultadosRepository repository(client(fake.baseUrl()));
    QList<Servicio> servicios;
    QStringList meses;
    for (int m = 1; m <= 12; ++m)
        meses << QStringLiteral("2025-%1").arg(m, 2, 10, QLatin1Char('0'));
    // The offsets run from 0 to 399 days after 1 December 2024. Those from 31 to 395 fall in 2025,
    // 365 of 400, and the cycle repeats 25 times, so 9125 windows are expected and the rest lie
    // outside the months.
    for (int i = 1; i <= 10000; ++i)
        servicios.append(srv(i, QDate(2024, 12, 1).addDays(i % 400), i % 30));
    int enMeses = 0;
    for (const Servicio &s : servicios)
        enMeses += s.fechaServicio->year() == 2025;
    const ProductividadCargaResultado r = runTask(cargarVentanasProductividad(repository, meses, std::nullopt, servicios));
    QVERIFY(r.local);
    QCOMPARE(r.ventanas.size(), enMeses);
    // July's refusal does not stop the other months from being requested.
    QCOMPARE(fake.requests().size(), 12);
}

void TstProductividadCarga::indicadores_data()
{
    QTest::addColumn<QStringList>("estados"); // "operational/state" per service
    QTest::addColumn<int>("completos");
    QTest::addColumn<QString>("tasa");
    // With no services the rate is 0, without dividing by zero.
    QTest::newRow("none") << QStringList{} << 0 << "0.0";
    // The operational state is trimmed and compared without case, and may be "completo" or
    // "confirmado"; failing that, a state of "confirmado" is enough.
    QTest::newRow("three ways to be complete")
        << QStringList{" Completo /borrador", "confirmado/borrador", "pendiente/confirmado"} << 3 << "100.0";
    // The state ignores case too: 2 of 3 is 66.67, printed as 66.7.
    QTest::newRow("two of three") << QStringList{"completo/x", "pendiente/CONFIRMADO", "pendiente/borrador"} << 2 << "66.7";
    // Unlike the operational state, the state is not trimmed, so the leading blank prevents the
    // match.
    QTest::newRow("state with a blank does not close") << QStringList{"pendiente/ confirmado"} << 0 << "0.0";
}

void TstProductividadCarga::indicadores()
{
    QFETCH(QStringList, estados);
    QFETCH(int, completos);
    QFETCH(QString, tasa);
    QList<Servicio> servicios;
    for (const QString &e : estados) {
        Servicio s = srv(servicios.size() + 1, QDate(2025, 1, 1));
        // section() keeps blanks, so the spaces in the rows reach the comparison.
        s.estadoServicioOperativo = e.section(QLatin1Char('/'), 0, 0);
        s.estado = e.section(QLatin1Char('/'), 1);
        servicios.append(s);
    }
    const ProductividadStats st = productividadStats(servicios);
    QCOMPARE(st.total, int(estados.size()));
    QCOMPARE(st.completos, completos);
    QCOMPARE(QString::number(st.tasa, 'f', 1), tasa);
}

KORVAN_TEST_MAIN(TstProductividadCarga)

} // namespace tst_productividad_carga

#include "tst_productividad_carga.moc"
