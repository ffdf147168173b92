/*
 * Checks the arithmetic behind the profit chart and the period waterfall, first as plain functions
 * and then as live widgets. The chart tests follow the path of the data: months give a period,
 * services and eventual expenses fall into dated buckets, buckets become running totals, and those
 * get labels, a vertical range, tooltips and a curve. Bucket amounts stay in Decimal, so their
 * sums can be compared exactly. The function tests pass today's date in, which keeps their results
 * the same on whatever day they run. The widget tests wait for the window to be exposed before
 * they measure anything.
 */
#include "features/general/bento/resultados_bento.h"
#include "features/modules/resultados/ui/resultados_periodo_waterfall.h"
#include "features/modules/resultados/ui/resultados_utilidad_chart.h"
#include "theme/korvan_theme.h"
#include "theme_test_support.h"

#include "core/formatting/app_format.h"
#include "widgets/financial_kpi_theme.h"

#include <QFontInfo>
#include <QJsonObject>
#include <QPainterPath>
#include <QTest>
#include <QVariantAnimation>
#include "test_main.h"

// Lets the type travel through the QTest data columns, which store their values as QVariant. It
// has to stand at global scope, before the test namespace opens.
Q_DECLARE_METATYPE(RentabilidadViajeResult)

namespace tst_utilidad_chart {

using namespace test_support;
using namespace utilidad_chart;

Decimal d(const char *texto)
{
    return *Decimal::fromString(QString::fromLatin1(texto));
}

// A complete service that ended on `fin`, with its freight and cost.
RentabilidadViajeResult resultado(qint64 id, QDate fin, const char *ingreso, const char *costo, bool completo = true)
{
    // fin goes into fechaGuiaRemision and fechaServicio lies three days earlier. The buckets
    // expected below carry fin as their day, so a mix-up of the two dates would show.
    RentabilidadViajeResult r;
    r.servicio.idServicio = id;
    r.servicio.fechaServicio = fin.addDays(-3);
    r.servicio.fechaGuiaRemision = fin;
    r.servicio.estadoServicioOperativo = completo ? QStringLiteral("completo") : QStringLiteral("pendiente");
    r.ingreso = d(ingreso);
    r.costoDirecto = d(costo);
    r.utilidadOperativa = r.ingreso - r.costoDirecto;
    r.utilidadBruta = r.utilidadOperativa;
    return r;
}

// monto is a QJsonValue so that a row can send text in place of a number, and fecha is raw text so
// that it can carry a time or no date at all.
QJsonObject eventual(const QString &fecha, const QJsonValue &monto)
{
    return {{QStringLiteral("tipo_gasto"), QStringLiteral("eventual")},
            {QStringLiteral("fecha_gasto"), fecha},
            {QStringLiteral("monto"), monto}};
}

// The buckets as "yyyy-MM-dd:[i]e<eventuales>c<cargas>s<contribuciones>" joined by "|".
QString enTexto(const Buckets &b)
{
    QStringList out;
    for (auto it = b.constBegin(); it != b.constEnd(); ++it) {
        QStringList c;
        for (const Decimal x : it->contribuciones)
            c << x.toString(2);
        // Charges print with four decimals and the other amounts with two, so a share such as
        // 33.3333 stays visible. A day without services ends in a bare s.
        out << it.key().toString(Qt::ISODate) + QLatin1Char(':') + (it->inicioMes ? QStringLiteral("i") : QString())
                   + QStringLiteral("e") + it->eventuales.toString(2) + QStringLiteral("c") + it->cargas.toString(4)
                   + QStringLiteral("s") + c.join(QLatin1Char(','));
    }
    return out.join(QLatin1Char('|'));
}

class TstUtilidadChart : public QObject
{
    Q_OBJECT
private slots:
    void rango_data();
    void rango();
    void buckets_data();
    void buckets();
    void repartoSumaExacto();
    void seriesDeBuckets();
    void etiquetas_data();
    void etiquetas();
    void rangoVertical_data();
    void rangoVertical();
    void compactMoneyTexto_data();
    void compactMoneyTexto();
    void tooltip_data();
    void tooltip();
    void curvaSinSobrepaso();
    void graficoToqueYAnimacion();
    void puntosDesde1200_data();
    void puntosDesde1200();
    void waterfallNodos_data();
    void waterfallNodos();
    void waterfallFilaOTira();
};

void TstUtilidadChart::rango_data()
{
    QTest::addColumn<QStringList>("meses");
    QTest::addColumn<QDate>("inicio");
    QTest::addColumn<QDate>("fin");
    const QDate hoy(2025, 6, 15);
    QTest::newRow("sin meses") << QStringList() << hoy << hoy;
    QTest::newRow("desordenados") << QStringList{QStringLiteral("2025-03"), QStringLiteral("2025-01")} << QDate(2025, 1, 1)
                                  << QDate(2025, 3, 31);
    QTest::newRow("bisiesto") << QStringList{QStringLiteral("2024-02")} << QDate(2024, 2, 1) << QDate(2024, 2, 29);
    // A month that does not parse gives no start, so the whole period falls back to today, as with
    // an empty list.
    QTest::newRow("mes 13") << QStringList{QStringLiteral("2025-13")} << hoy << hoy;
    QTest::newRow("último inválido") << QStringList{QStringLiteral("2025-04"), QStringLiteral("2025-x")}
                                     << QDate(2025, 4, 1) << QDate(2025, 4, 1);
}

void TstUtilidadChart::rango()
{
    QFETCH(QStringList, meses);
    QFETCH(QDate, inicio);
    QFETCH(QDate, fin);
    // "2025-x" sorts after "2025-04": the end falls back to the start.
    const Rango r = rangoPeriodo(meses, QDate(2025, 6, 15));
    QCOMPARE(r.inicio, inicio);
    QCOMPARE(r.fin, fin);
}

void TstUtilidadChart::buckets_data()
{
    QTest::addColumn<QStringList>("meses");
    QTest::addColumn<QList<RentabilidadViajeResult>>("resultados");
    QTest::addColumn<QList<QJsonObject>>("eventuales");
    QTest::addColumn<QString>("gastosEventuales");
    QTest::addColumn<QString>("cargas");
    QTest::addColumn<QString>("esperado");
    const QStringList eneMar{QStringLiteral("2025-01"), QStringLiteral("2025-03")};
    // February lies between the two chosen months but is not one of them. Its expense opens no
    // bucket on day 5; the 50 still count in the period total and turn up on 10 February, the last
    // day with movement.
    QTest::newRow("febrero fuera de los meses")
        << eneMar << QList<RentabilidadViajeResult>{resultado(1, QDate(2025, 2, 10), "1000", "400")}
        << QList<QJsonObject>{eventual(QStringLiteral("2025-02-05"), 50)} << QStringLiteral("50") << QStringLiteral("0")
        << QStringLiteral("2025-01-01:ie0.00c0.0000s|2025-02-10:e50.00c0.0000s600.00|2025-03-01:ie0.00c0.0000s");
    // Dates outside the period are clamped to its ends: the 10 of January go to 1 March and the 20
    // of May to 31 March, with the time in the text ignored.
    QTest::newRow("antes y después del período")
        << QStringList{QStringLiteral("2025-03")} << QList<RentabilidadViajeResult>{}
        << QList<QJsonObject>{eventual(QStringLiteral("2025-01-20"), 10), eventual(QStringLiteral("2025-05-02T10:00:00"), 20)}
        << QStringLiteral("30") << QStringLiteral("0")
        << QStringLiteral("2025-03-01:ie10.00c0.0000s|2025-03-31:e20.00c0.0000s");
    // None of the three may open a bucket: the first amount is text, the second is zero and the
    // third is recurrente. Only the start of the month remains.
    QTest::newRow("texto, cero y recurrente ignorados")
        << QStringList{QStringLiteral("2025-03")} << QList<RentabilidadViajeResult>{}
        << QList<QJsonObject>{eventual(QStringLiteral("2025-03-04"), QStringLiteral("45.5")),
                              eventual(QStringLiteral("2025-03-05"), 0),
                              QJsonObject{{QStringLiteral("tipo_gasto"), QStringLiteral("recurrente")},
                                          {QStringLiteral("id_servicio"), 7},
                                          {QStringLiteral("fecha_gasto"), QStringLiteral("2025-03-06")},
                                          {QStringLiteral("monto"), 99}}}
        << QStringLiteral("0") << QStringLiteral("0") << QStringLiteral("2025-03-01:ie0.00c0.0000s");
    // An expense whose date cannot be read still counts, so the total of 12 is kept.
    QTest::newRow("sin fecha: día 1 del primer mes")
        << QStringList{QStringLiteral("2025-03")} << QList<RentabilidadViajeResult>{}
        << QList<QJsonObject>{eventual(QStringLiteral("ayer"), 12)} << QStringLiteral("12") << QStringLiteral("0")
        << QStringLiteral("2025-03-01:ie12.00c0.0000s");
    // The period total is 100 but only 40 carry a date, so the missing 60 go to 20 March, the last
    // day with movement. The service of that day is pending and contributes its ingreso of 300
    // without the cost taken off.
    QTest::newRow("resto al último día con movimiento")
        << QStringList{QStringLiteral("2025-03")}
        << QList<RentabilidadViajeResult>{resultado(1, QDate(2025, 3, 9), "500", "100"),
                                          resultado(2, QDate(2025, 3, 20), "300", "100", false)}
        << QList<QJsonObject>{eventual(QStringLiteral("2025-03-02"), 40)} << QStringLiteral("100") << QStringLiteral("0")
        << QStringLiteral("2025-03-01:ie0.00c0.0000s|2025-03-02:e40.00c0.0000s|2025-03-09:e0.00c0.0000s400.00|"
                          "2025-03-20:e60.00c0.0000s300.00");
    // The 40 are shared by what the services contribute: 300 of 400 gives 30 and 100 of 400 gives
    // 10. The 15th has only an expense and takes no share.
    QTest::newRow("cargas en proporción, sin día de solo eventuales")
        << QStringList{QStringLiteral("2025-03")}
        << QList<RentabilidadViajeResult>{resultado(1, QDate(2025, 3, 9), "400", "100"),
                                          resultado(2, QDate(2025, 3, 20), "200", "100")}
        << QList<QJsonObject>{eventual(QStringLiteral("2025-03-15"), 30)} << QStringLiteral("30") << QStringLiteral("40")
        << QStringLiteral("2025-03-01:ie0.00c0.0000s|2025-03-09:e0.00c30.0000s300.00|2025-03-15:e30.00c0.0000s|"
                          "2025-03-20:e0.00c10.0000s100.00");
    // With no contribution to weigh by there is nothing to divide by, so the whole 25 go to the
    // first day.
    QTest::newRow("cargas sin aportes: al día de reserva")
        << QStringList{QStringLiteral("2025-03")} << QList<RentabilidadViajeResult>{} << QList<QJsonObject>{}
        << QStringLiteral("0") << QStringLiteral("25") << QStringLiteral("2025-03-01:ie0.00c25.0000s");
}

void TstUtilidadChart::buckets()
{
    QFETCH(QStringList, meses);
    QFETCH(QList<RentabilidadViajeResult>, resultados);
    QFETCH(QList<QJsonObject>, eventuales);
    QFETCH(QString, gastosEventuales);
    QFETCH(QString, cargas);
    QFETCH(QString, esperado);
    RentabilidadPeriodoSnapshot snapshot;
    snapshot.egresosEventuales = eventuales;
    RentabilidadViajeResult resumen;
    resumen.gastosEventuales = *Decimal::fromString(gastosEventuales);
    resumen.utilidadBruta = d("1000");
    // The charges are not passed on their own: construirBuckets gets gross and net, and the
    // difference is what it spreads. The gross of 1000 is only a base for that subtraction and
    // need not match the services of the row.
    const Decimal neta = resumen.utilidadBruta - *Decimal::fromString(cargas);
    QCOMPARE(enTexto(construirBuckets(resultados, resumen, neta, snapshot, meses, QDate(2025, 6, 15))), esperado);
}

// Charges of 100 over three equal days: a third, a third and the rest.
void TstUtilidadChart::repartoSumaExacto()
{
    const QList<RentabilidadViajeResult> rs{resultado(1, QDate(2025, 3, 3), "100", "0"),
                                            resultado(2, QDate(2025, 3, 4), "100", "0"),
                                            resultado(3, QDate(2025, 3, 5), "100", "0")};
    RentabilidadViajeResult resumen;
    resumen.utilidadBruta = d("300");
    const Buckets b = construirBuckets(rs, resumen, d("200"), std::nullopt, {QStringLiteral("2025-03")}, {});
    QCOMPARE(b.value(QDate(2025, 3, 3)).cargas, d("33.3333"));
    QCOMPARE(b.value(QDate(2025, 3, 4)).cargas, d("33.3333"));
    // The last day takes what is left, 100 - 66.6666 = 33.3334; a third rounded share would lose
    // 0.0001 of the total.
    QCOMPARE(b.value(QDate(2025, 3, 5)).cargas, d("33.3334"));
    Decimal suma;
    for (const Bucket &x : b)
        suma += x.cargas;
    QCOMPARE(suma, d("100"));
}

void TstUtilidadChart::seriesDeBuckets()
{
    // No bucket at all: one point per series at x = 0 with the period's own figures.
    RentabilidadViajeResult resumen;
    resumen.utilidadOperativa = d("500");
    const QDate hoy(2025, 6, 15);
    const Series vacia = construirSeries({}, resumen, d("320"), rangoPeriodo({}, hoy), false);
    QCOMPARE(vacia.operativa, QList<QPointF>{QPointF(0, 500)});
    QCOMPARE(vacia.neta, QList<QPointF>{QPointF(0, 320)});
    QCOMPARE(vacia.etiquetas, QStringList{QStringLiteral("15/6")});
    QCOMPARE(vacia.tooltips.first().fecha, formatAppDate(hoy));
    // The span is 500 - 320 = 180 and the margin 5% of it, 9, so the range starts at 320 - 9 =
    // 311.
    QCOMPARE(utilidad_chart::rangoVertical(vacia).minimo, 311.0);

    // Running totals: eventuals and charges lower only the net line.
    resumen.gastosEventuales = d("30");
    resumen.utilidadBruta = d("370");
    const QList<RentabilidadViajeResult> rs{resultado(1, QDate(2025, 3, 9), "400", "100"),
                                            resultado(2, QDate(2025, 3, 20), "200", "100")};
    RentabilidadPeriodoSnapshot snapshot;
    snapshot.egresosEventuales = {eventual(QStringLiteral("2025-03-15"), 30)};
    const QStringList meses{QStringLiteral("2025-03")};
    const Buckets b = construirBuckets(rs, resumen, d("330"), snapshot, meses, hoy);
    const Series s = construirSeries(b, resumen, d("330"), rangoPeriodo(meses, hoy), false);
    // x counts buckets rather than days: 1, 9, 15 and 20 March sit at 0, 1, 2 and 3. The 15th has
    // no service, so this line stays at 300.
    QCOMPARE(s.operativa, (QList<QPointF>{{0, 0}, {1, 300}, {2, 300}, {3, 400}}));
    // Gross 370 less net 330 leaves charges of 40, split 30 and 10. Day 9 gives 300 - 30 = 270,
    // day 15 takes off the expense of 30 for 240, and day 20 adds 100 - 10 for 330, the net profit
    // passed in.
    QCOMPARE(s.neta, (QList<QPointF>{{0, 0}, {1, 270}, {2, 240}, {3, 330}}));
    QCOMPARE(s.etiquetas, (QStringList{QStringLiteral("1/3"), QStringLiteral("9/3"), QStringLiteral("15/3"),
                                       QStringLiteral("20/3")}));
    QCOMPARE(s.posicionesEtiqueta, (QList<int>{0, 2, 3}));
    QCOMPARE(s.tooltips[3].neta, d("330"));
}

void TstUtilidadChart::etiquetas_data()
{
    QTest::addColumn<int>("n");
    QTest::addColumn<QList<int>>("inicios");
    QTest::addColumn<bool>("compacto");
    QTest::addColumn<QList<int>>("esperado");
    QTest::newRow("1") << 1 << QList<int>{} << false << QList<int>{0};
    // Every second position is labelled, and the last point is added even when it falls off the
    // step, here 3.
    QTest::newRow("4") << 4 << QList<int>{} << false << QList<int>{0, 2, 3};
    QTest::newRow("8") << 8 << QList<int>{} << false << QList<int>{0, 2, 4, 6, 7};
    // The compact step is 4 instead of 2, giving 0 and 4; the month start at 5 and the last point
    // at 7 are added to them.
    QTest::newRow("8 compacto con mes") << 8 << QList<int>{5} << true << QList<int>{0, 4, 5, 7};
}

void TstUtilidadChart::etiquetas()
{
    QFETCH(int, n);
    QFETCH(QList<int>, inicios);
    QFETCH(bool, compacto);
    QFETCH(QList<int>, esperado);
    QCOMPARE(posicionesEtiqueta(n, inicios, compacto), esperado);
}

void TstUtilidadChart::rangoVertical_data()
{
    QTest::addColumn<QList<double>>("valores");
    QTest::addColumn<double>("minimo");
    QTest::addColumn<double>("maximo");
    // The margin is 5% of the span, 38 * 0.05 = 1.9. The lower end is not 2 - 1.9 but dips under
    // zero by 35% of the margin, to -0.665, so the zero line falls inside the range.
    QTest::newRow("2 a 40") << QList<double>{2, 40} << -0.35 * 1.9 << 41.9;
    QTest::newRow("100 a 120") << QList<double>{100, 120} << 98.6 << 121.4;
    QTest::newRow("0.2 a 0.4") << QList<double>{0.2, 0.4} << 0.2 - 1.02 << 1.42;
    // Mirror of the first row: the margin is 400 * 0.05 = 20 and the upper end passes zero by 7,
    // although the highest value is -100.
    QTest::newRow("solo pérdidas") << QList<double>{-500, -100} << -520.0 << 0.35 * 20;
    // A single value has no span; without a minimum margin both ends would coincide and the axis
    // step could not be positive.
    QTest::newRow("un punto en 0") << QList<double>{0} << -1.02 << 1.02;
}

void TstUtilidadChart::rangoVertical()
{
    QFETCH(QList<double>, valores);
    QFETCH(double, minimo);
    QFETCH(double, maximo);
    Series s;
    for (const double v : valores)
        s.operativa << QPointF(s.operativa.size(), v);
    s.neta = s.operativa;
    const RangoVertical r = utilidad_chart::rangoVertical(s);
    QVERIFY2(qAbs(r.minimo - minimo) < 1e-9, qPrintable(QString::number(r.minimo)));
    QVERIFY2(qAbs(r.maximo - maximo) < 1e-9, qPrintable(QString::number(r.maximo)));
    QVERIFY(intervaloEje(r.minimo, r.maximo) > 0);
}

void TstUtilidadChart::compactMoneyTexto_data()
{
    QTest::addColumn<double>("valor");
    QTest::addColumn<QString>("texto");
    QTest::newRow("millones") << 2500000.0 << QStringLiteral("2.5M");
    QTest::newRow("miles") << 1500.0 << QStringLiteral("1.5k");
    QTest::newRow("miles negativos") << -1500.0 << QStringLiteral("-1.5k");
    QTest::newRow("cero") << 0.0 << QStringLiteral("0");
    // The unit is chosen before rounding: 999.6 is under 1000, so it gets no k even though it
    // prints as 1000. The next row does the same one unit up, where 999.96 thousand becomes
    // 1000.0k.
    QTest::newRow("casi mil") << 999.6 << QStringLiteral("1000");
    QTest::newRow("casi un millón") << 999960.0 << QStringLiteral("1000.0k");
    // Rounds to zero and must lose its sign, so that no -0 appears.
    QTest::newRow("menos de uno") << -0.3 << QStringLiteral("0");
    QTest::newRow("cientos") << -850.0 << QStringLiteral("-850");
}

void TstUtilidadChart::compactMoneyTexto()
{
    QFETCH(double, valor);
    QFETCH(QString, texto);
    QCOMPARE(compactMoney(valor), texto);
}

void TstUtilidadChart::tooltip_data()
{
    QTest::addColumn<QString>("operativa");
    QTest::addColumn<QString>("neta");
    QTest::newRow("neta más corta") << QStringLiteral("12345.5") << QStringLiteral("-8");
    QTest::newRow("operativa más corta") << QStringLiteral("0") << QStringLiteral("-1234567.25");
}

// Both amounts end in one column, after the padded labels and the symbol.
void TstUtilidadChart::tooltip()
{
    QFETCH(QString, operativa);
    QFETCH(QString, neta);
    QWidget w;
    const TooltipDia dia{QStringLiteral("5/03/2025"), *Decimal::fromString(operativa), *Decimal::fromString(neta)};
    const QStringList l = tooltipLineas(&w, dia);
    QCOMPARE(l.size(), 3);
    QCOMPARE(l[0], QStringLiteral("5/03/2025"));
    // Equal lengths put the ends in one column only in a fixed-pitch font, which the last check of
    // this test confirms.
    QCOMPARE(l[1].size(), l[2].size());
    QVERIFY(l[1].startsWith(QStringLiteral("Operativa S/ ")));
    QVERIFY(l[2].startsWith(QStringLiteral("Neta      S/ ")));
    const auto [op, simbolo] = tooltipMoneyParts(&w, dia.operativa);
    QCOMPARE(simbolo, QStringLiteral("S/"));
    QVERIFY(l[1].endsWith(op));
    QVERIFY(l[2].endsWith(tooltipMoneyParts(&w, dia.neta).first));
    QVERIFY(!op.contains(QStringLiteral("S/")));
    QVERIFY(QFontInfo(baseTooltipMono(&w, false)).fixedPitch());
}

// Between two points the curve never leaves their band.
void TstUtilidadChart::curvaSinSobrepaso()
{
    // A steep climb into a flat stretch with a drop after it is where an ordinary smooth curve
    // would swing past 100.
    const QList<QPointF> p{{0, 0}, {10, 100}, {20, 100}, {30, 0}, {40, 5}};
    const QPainterPath c = curvaMonotona(p);
    for (int i = 0; i <= 400; ++i) {
        const QPointF q = c.pointAtPercent(i / 400.0);
        QVERIFY2(q.y() >= -0.01 && q.y() <= 100.01, qPrintable(QString::number(q.y())));
    }
    for (int seg = 0; seg + 1 < int(p.size()); ++seg) {
        const double lo = std::min(p[seg].y(), p[seg + 1].y());
        const double hi = std::max(p[seg].y(), p[seg + 1].y());
        for (int i = 0; i <= 400; ++i) {
            const QPointF q = c.pointAtPercent(i / 400.0);
            // pointAtPercent goes by length along the path, so each sample is assigned to its
            // segment by x. The 0.01 cut off at both ends keeps a point at a knot from being
            // judged by the neighbour's band. On the flat segment from 10 to 20 only 100 itself
            // passes, within 0.01.
            if (q.x() > p[seg].x() + 0.01 && q.x() < p[seg + 1].x() - 0.01)
                QVERIFY2(q.y() >= lo - 0.01 && q.y() <= hi + 0.01, qPrintable(QStringLiteral("%1,%2").arg(q.x()).arg(q.y())));
        }
    }
}

// The nearest point within 10 px is touched; new data animate for 720 ms.
void TstUtilidadChart::graficoToqueYAnimacion()
{
    useTheme(false);
    ResultadosUtilidadChartDatos datos;
    datos.meses = {QStringLiteral("2025-03")};
    datos.titulo = QStringLiteral("Evolución de utilidad");
    // Six services, every third one at a loss of 300 and the others at a profit of 300, so the
    // line also turns downwards. The operating total is 4 * 300 - 2 * 300 = 600.
    for (int i = 1; i <= 6; ++i)
        datos.resultados << resultado(i, QDate(2025, 3, 3 * i), i % 3 == 0 ? "100" : "500", i % 3 == 0 ? "400" : "200");
    for (const RentabilidadViajeResult &r : std::as_const(datos.resultados)) {
        datos.resumen.ingreso += r.ingreso;
        datos.resumen.costoDirecto += r.costoDirecto;
        datos.resumen.utilidadOperativa += r.utilidadOperativa;
    }
    datos.resumen.utilidadBruta = datos.resumen.utilidadOperativa;
    datos.utilidadNeta = datos.resumen.utilidadBruta - d("600");
    ResultadosUtilidadChart chart(datos);
    chart.resize(900, 360);
    chart.show();
    QVERIFY(QTest::qWaitForWindowExposed(&chart));
    UtilidadChartArea *area = chart.area();
    QCOMPARE(area->animacion()->duration(), 720);
    QTRY_COMPARE(area->progreso(), 1.0);
    // Six service days plus the start of the month on 1 March.
    QCOMPARE(chart.series().operativa.size(), 7);
    const double x2 = area->xDe(2);
    // Measured half a pixel inside and half a pixel outside the limit, so that it cannot drift
    // unnoticed.
    QCOMPARE(area->indiceEn(x2 + 9.5), std::optional<int>(2));
    QCOMPARE(area->indiceEn(x2 + 10.5), std::optional<int>());
    QTest::mouseMove(area, QPoint(int(x2), 60));
    QTRY_COMPARE(area->tocado(), std::optional<int>(2));
    saveSnapshotsInThemes(&chart, QStringLiteral("utilidad_chart"));

    datos.meses = {};
    datos.mostrarResumen = true;
    chart.setDatos(datos);
    // Read at once, before the event loop runs again: new data must restart the animation and
    // forget the touched point, whose index may not exist in the new series.
    QVERIFY(area->progreso() < 1.0);
    QCOMPARE(area->tocado(), std::optional<int>());
    QTRY_COMPARE(area->progreso(), 1.0);
    // Without months the period is today alone: every service lands on it.
    QCOMPARE(chart.series().operativa.size(), 1);
    saveSnapshotsInThemes(&chart, QStringLiteral("utilidad_chart_resumen"), {390, 1280}, 420);
}

void TstUtilidadChart::puntosDesde1200_data()
{
    QTest::addColumn<int>("puntos");
    QTest::addColumn<int>("ancho");
    QTest::addColumn<bool>("conPuntos");
    QTest::newRow("18 a 1200") << 18 << 1200 << true;
    QTest::newRow("19 a 1200") << 19 << 1200 << false;
    QTest::newRow("18 a 1199") << 18 << 1199 << false;
}

// Dots on a screen from 1200 px with at most 18 points; the compact layout below 720 re-labels without animating.
void TstUtilidadChart::puntosDesde1200()
{
    QFETCH(int, puntos);
    QFETCH(int, ancho);
    QFETCH(bool, conPuntos);
    ResultadosUtilidadChartDatos datos;
    datos.meses = {QStringLiteral("2025-03")};
    // Starts on day 2 because 1 March already yields the month-start point; 17 services give 18
    // points.
    for (int i = 2; i <= puntos; ++i)
        datos.resultados << resultado(i, QDate(2025, 3, i), "100", "50");
    ResultadosUtilidadChart chart(datos);
    chart.resize(ancho, 360);
    chart.show();
    QVERIFY(QTest::qWaitForWindowExposed(&chart));
    QCOMPARE(chart.series().operativa.size(), puntos);
    QCOMPARE(chart.area()->conPuntos(), conPuntos);
    // For 18 and 19 points this is position 4, labelled in the wide layout and dropped by the
    // larger step of the compact one.
    QCOMPARE(chart.series().posicionesEtiqueta.contains(puntos / 4), true);
    chart.resize(600, 360);
    QTRY_VERIFY(chart.compacto());
    QCOMPARE(chart.series().posicionesEtiqueta.contains(puntos / 4), false);
    QCOMPARE(chart.area()->progreso(), 1.0);
}

void TstUtilidadChart::waterfallNodos_data()
{
    QTest::addColumn<QString>("flete");
    QTest::addColumn<QString>("costo");
    QTest::addColumn<QString>("neta");
    QTest::addColumn<QList<double>>("porcentajes");
    QTest::addColumn<QList<QRgb>>("colores");
    const QRgb verde = 0xFF10B981;
    const QRgb error = KorvanTheme::korvanThemeLight().scheme.error.rgba();
    // The expenses are a tenth of the freight and the charges half of it: 1000 - 400 - 100 - 500 =
    // 0. A net of exactly zero still takes the green, not a loss colour.
    QTest::newRow("normal") << QStringLiteral("1000") << QStringLiteral("400") << QStringLiteral("0")
                            << QList<double>{100, 40, 60, 10, 50, 50, 0}
                            << QList<QRgb>{0xFF6366F1, 0xFFF59E0B, verde, 0xFFF59E0B, verde, 0xFF8B5CF6, verde};
    // Without freight there is nothing to divide by: the first node keeps 100 and the others
    // report 0. A net loss has its own colour, apart from the error colour of the two profit
    // levels before it.
    QTest::newRow("sin flete") << QStringLiteral("0") << QStringLiteral("400") << QStringLiteral("-500")
                               << QList<double>{100, 0, 0, 0, 0, 0, 0}
                               << QList<QRgb>{0xFF6366F1, 0xFFF59E0B, error, 0xFFF59E0B, error, 0xFF8B5CF6, 0xFFB45309};
    // A cost of 1200 over 100 would be 1200%, capped at 999; the losses of 1100, 1110 and 1500
    // stop at -999.
    QTest::newRow("costo doce veces") << QStringLiteral("100") << QStringLiteral("1200") << QStringLiteral("-1500")
                                      << QList<double>{100, 999, -999, 10, -999, 50, -999}
                                      << QList<QRgb>{0xFF6366F1, 0xFFF59E0B, error, 0xFFF59E0B, error, 0xFF8B5CF6, 0xFFB45309};
}

void TstUtilidadChart::waterfallNodos()
{
    QFETCH(QString, flete);
    QFETCH(QString, costo);
    QFETCH(QString, neta);
    QFETCH(QList<double>, porcentajes);
    QFETCH(QList<QRgb>, colores);
    RentabilidadViajeResult r;
    r.ingreso = *Decimal::fromString(flete);
    r.costoDirecto = *Decimal::fromString(costo);
    r.utilidadOperativa = r.ingreso - r.costoDirecto;
    r.gastosEventuales = r.ingreso > Decimal() ? r.ingreso.dividedBy(Decimal::fromInteger(10)) : Decimal();
    r.utilidadBruta = r.utilidadOperativa - r.gastosEventuales;
    const Decimal cargas = r.ingreso > Decimal() ? r.ingreso.dividedBy(Decimal::fromInteger(2)) : d("10");
    // neta is passed as given and not worked out from cargas, so a row may state a loss that does
    // not add up with the other nodes.
    const QList<ResultadosWaterfallNode> nodos =
        buildResultadosWaterfallNodes(KorvanTheme::korvanThemeLight().scheme, r, *Decimal::fromString(neta), cargas);
    QCOMPARE(nodos.size(), 7);
    QStringList labels;
    for (int i = 0; i < 7; ++i) {
        labels << nodos[i].label;
        QCOMPARE(nodos[i].porcentajeFlete, porcentajes[i]);
        QCOMPARE(nodos[i].color.rgba(), colores[i]);
        QCOMPARE(nodos[i].esDeduccion, i == 1 || i == 3 || i == 5);
        QCOMPARE(nodos[i].esFinal, i == 6);
    }
    QCOMPARE(labels, (QStringList{QStringLiteral("Flete total"), QStringLiteral("Gastos operativos"),
                                  QStringLiteral("Utilidad operativa"), QStringLiteral("Eventuales + Administrativos"),
                                  QStringLiteral("Utilidad bruta"), QStringLiteral("Impuestos + Cargas laborales"),
                                  QStringLiteral("Utilidad neta")}));
    QCOMPARE(resultadosWaterfallPorcentajeTexto(nodos[1].porcentajeFlete),
             QString::number(porcentajes[1], 'f', 1) + QStringLiteral("% del flete"));
}

// One row with arrows from 480 px; below, 108 px squares in the sideways strip.
void TstUtilidadChart::waterfallFilaOTira()
{
    useTheme(false);
    RentabilidadViajeResult r = resultado(1, QDate(2025, 3, 3), "1000", "1100");
    r.utilidadBruta = r.utilidadOperativa;
    // Gross is 1000 - 1100 = -100 and the charges of 50 bring the net to -150, which the headline
    // has to show. The card also takes the colour of a net loss.
    ResultadosPeriodoWaterfallCard card(r, d("50"), r.utilidadBruta - d("50"));
    QCOMPARE(card.title(), QStringLiteral("Resumen del período"));
    QCOMPARE(card.color().rgba(), QRgb(0xFFB45309));
    QCOMPARE(card.headlineValue(), resultadosBentoMoney(&card, d("-150")));
    // A flow of its own, fed with the nodes of the card, can be sized to the exact pixel without
    // the card's layout interfering.
    ResultadosWaterfallFlow flow(card.flow()->nodes());
    flow.resize(480, 200);
    flow.show();
    QVERIFY(QTest::qWaitForWindowExposed(&flow));
    QVERIFY(flow.enFila());
    QVERIFY(flow.chips().first()->isVisibleTo(&flow));
    const int alto = flow.chips().first()->height();
    QVERIFY(alto > 40);
    for (ResultadosWaterfallNodeChip *c : flow.chips())
        QCOMPARE(c->height(), alto);
    // One pixel under the limit is enough to change the layout; the wait leaves the event loop
    // time to handle the resize.
    flow.resize(479, 200);
    QTRY_VERIFY(!flow.enFila());
    QVERIFY(flow.tira()->isVisibleTo(&flow));
    QVERIFY(!flow.chips().first()->isVisibleTo(&flow));
    const QList<ResultadosWaterfallNodeChip *> cuadrados = flow.tira()->findChildren<ResultadosWaterfallNodeChip *>();
    QCOMPARE(cuadrados.size(), 7);
    QCOMPARE(cuadrados.first()->size(), QSize(108, 108));
    saveSnapshotsInThemes(&card, QStringLiteral("waterfall"), {390, 700, 1280}, 260);
}

KORVAN_UI_TEST_MAIN(TstUtilidadChart)

} // namespace tst_utilidad_chart

#include "tst_utilidad_chart.moc"
