#include "core/time/fecha_lima.h"
#include "features/modules/resultados/domain/productividad_tarjeta.h"
#include "features/modules/resultados/domain/productividad_timeline_geometria.h"

#include <QTest>
#include "test_main.h"

namespace tst_productividad_timeline {

namespace tl = productividad_timeline;
namespace tj = productividad_tarjeta;

namespace {

QDate d(const char *iso)
{
    return QDate::fromString(QString::fromLatin1(iso), Qt::ISODate);
}

QDateTime lima(const char *iso, int hora = 0)
{
    return QDateTime(d(iso), QTime(hora, 0), zonaLima());
}

// "2025-02-03..2025-02-10" per row.
QList<tl::FilaDias> filas(const QStringList &rangos)
{
    QList<tl::FilaDias> out;
    for (const QString &r : rangos) {
        const QStringList p = r.split(QStringLiteral(".."));
        out.append({QDate::fromString(p.at(0), Qt::ISODate), QDate::fromString(p.at(1), Qt::ISODate)});
    }
    return out;
}

ProductividadSecuenciaItem item(qint64 id, std::optional<qint64> unidad, const char *inicio, const char *fin,
                                std::optional<std::pair<const char *, const char *>> paro = std::nullopt)
{
    ProductividadSecuenciaItem it;
    it.servicio.idServicio = id;
    it.servicio.idEjecutora = unidad;
    it.ventana.idServicio = id;
    it.ventana.fechaDesde = lima(inicio);
    it.ventana.fechaHasta = lima(fin);
    it.ventana.fechaInicioTrabajo = lima(inicio, 9);
    it.ventana.fechaFinTrabajo = lima(fin, 18);
    it.ventana.inicioClip = it.ventana.fechaDesde;
    it.ventana.finClip = it.ventana.fechaHasta;
    if (paro) {
        it.ventana.paralizacionDesde = lima(paro->first, 10);
        it.ventana.paralizacionHasta = lima(paro->second, 10);
    }
    return it;
}

} // namespace

class TstProductividadTimeline : public QObject
{
    Q_OBJECT

private slots:
    void escalas_data();
    void escalas();
    void dominioYEscala_data();
    void dominioYEscala();
    void marcasYMeses();
    void segmentos_data();
    void segmentos();
    void cajasDeDia();
    void columnaDeEtiquetas_data();
    void columnaDeEtiquetas();
    void leyenda();
    void tooltips();
};

void TstProductividadTimeline::escalas_data()
{
    QTest::addColumn<int>("dias");
    QTest::addColumn<bool>("compacto");
    QTest::addColumn<double>("ancho");
    QTest::addColumn<int>("paso");
    QTest::newRow("31 wide") << 31 << false << 32.0 << 1;
    QTest::newRow("31 compact") << 31 << true << 22.0 << 1;
    QTest::newRow("32 wide") << 32 << false << 20.0 << 1;
    QTest::newRow("62 compact") << 62 << true << 14.0 << 2;
    QTest::newRow("63 wide") << 63 << false << 10.0 << 2;
    QTest::newRow("124 compact") << 124 << true << 8.0 << 5;
    QTest::newRow("125 wide") << 125 << false << 10.0 << 5;
}

void TstProductividadTimeline::escalas()
{
    QFETCH(int, dias);
    QFETCH(bool, compacto);
    QFETCH(double, ancho);
    QFETCH(int, paso);
    QCOMPARE(tl::anchoDiaPreferido(dias, compacto), ancho);
    QCOMPARE(tl::pasoTicks(dias, compacto), paso);
}

void TstProductividadTimeline::dominioYEscala_data()
{
    QTest::addColumn<QString>("desde");
    QTest::addColumn<QString>("hasta");
    QTest::addColumn<QStringList>("rangos");
    QTest::addColumn<double>("ancho"); // -1: unbounded
    QTest::addColumn<bool>("compacto");
    QTest::addColumn<int>("nFilas");
    QTest::addColumn<QString>("min");
    QTest::addColumn<QString>("max");
    QTest::addColumn<double>("track");
    QTest::addColumn<bool>("llena");
    QTest::addColumn<double>("contenido");
    QTest::addColumn<int>("cuerpo");

    // Label column 100 px: the track has the width less 101.
    QTest::newRow("rows clipped to the range")
        << "2025-02-01" << "2025-02-28" << QStringList{"2025-01-20..2025-02-05", "2025-02-20..2025-03-10"} << 1101.0
        << false << 2 << "2025-02-01" << "2025-02-28" << 1000.0 << true << 1101.0 << 260;
    QTest::newRow("rows outside the range: their own extent")
        << "2025-05-01" << "2025-05-31" << QStringList{"2025-02-01..2025-02-10"} << 1101.0 << false << 1
        << "2025-02-01" << "2025-03-03" << 1000.0 << true << 1101.0 << 260;
    QTest::newRow("range end before its start: the rows' extent")
        << "2025-03-10" << "2025-01-05" << QStringList{"2025-02-01..2025-02-10"} << 1101.0 << false << 1
        << "2025-02-01" << "2025-02-10" << 1000.0 << true << 1101.0 << 260;
    QTest::newRow("no rows: the range, 260 px of body")
        << "2025-02-01" << "2025-02-10" << QStringList{} << 1101.0 << false << 0 << "2025-02-01" << "2025-02-10"
        << 1000.0 << true << 1101.0 << 260;
    QTest::newRow("no rows, end before start: one day")
        << "2025-02-10" << "2025-02-01" << QStringList{} << 1101.0 << false << 0 << "2025-02-10" << "2025-02-10"
        << 1000.0 << true << 1101.0 << 260;
    // 10 days, 20 more to the range's end; 1000 px fit 31 days of 32 px: all 20 added, then stretched.
    QTest::newRow("widened to the range's end, then filled")
        << "2025-02-01" << "2025-03-02" << QStringList{"2025-02-01..2025-02-10"} << 1101.0 << false << 1
        << "2025-02-01" << "2025-03-02" << 1000.0 << true << 1101.0 << 260;
    // 500 px fit 15 days: widened by 5 only.
    QTest::newRow("widened while days fit")
        << "2025-02-01" << "2025-03-02" << QStringList{"2025-02-01..2025-02-10"} << 601.0 << false << 1
        << "2025-02-01" << "2025-02-15" << 500.0 << true << 601.0 << 260;
    // 90 days at 10 px do not fit 700: 900 px and 10 px of room at the end, scrolling.
    QTest::newRow("ninety days scroll")
        << "2025-01-01" << "2025-03-31" << QStringList{"2025-01-01..2025-03-31"} << 801.0 << false << 1
        << "2025-01-01" << "2025-03-31" << 900.0 << false << 1011.0 << 260;
    QTest::newRow("unbounded width: preferred width")
        << "2025-02-01" << "2025-02-10" << QStringList{"2025-02-01..2025-02-10"} << -1.0 << true << 1 << "2025-02-01"
        << "2025-02-10" << 220.0 << false << 331.0 << 260;
    QTest::newRow("track stops at 14000 px")
        << "2020-01-01" << "2025-12-31" << QStringList{"2020-01-01..2025-12-31"} << 801.0 << false << 75
        << "2020-01-01" << "2025-12-31" << 14000.0 << false << 14111.0 << 1080;
    QTest::newRow("twenty rows: 360 px")
        << "2025-02-01" << "2025-02-10" << QStringList{"2025-02-01..2025-02-10"} << 1101.0 << false << 20
        << "2025-02-01" << "2025-02-10" << 1000.0 << true << 1101.0 << 360;
}

void TstProductividadTimeline::dominioYEscala()
{
    QFETCH(QString, desde);
    QFETCH(QString, hasta);
    QFETCH(QStringList, rangos);
    QFETCH(double, ancho);
    QFETCH(bool, compacto);
    QFETCH(int, nFilas);
    tl::Entrada e;
    e.rangoDesde = QDate::fromString(desde, Qt::ISODate);
    e.rangoHasta = QDate::fromString(hasta, Qt::ISODate);
    e.anchoDisponible = ancho < 0 ? std::nullopt : std::optional<double>(ancho);
    e.compacto = compacto;
    e.anchoEtiquetas = 100;
    e.filas = nFilas;
    const tl::Layout l = tl::calcular(e, filas(rangos));
    QTEST(l.domainMin.toString(Qt::ISODate), "min");
    QTEST(l.domainMax.toString(Qt::ISODate), "max");
    QTEST(l.trackWidth, "track");
    QTEST(l.llena, "llena");
    QTEST(l.contentWidth, "contenido");
    QTEST(l.bodyHeight, "cuerpo");
    QCOMPARE(l.dayCount, l.domainMin.daysTo(l.domainMax) + 1);
}

// Ninety days wide: every second day and the last one appended; a domain starting mid-month marks its start.
void TstProductividadTimeline::marcasYMeses()
{
    tl::Entrada e;
    e.rangoDesde = d("2025-01-15");
    e.rangoHasta = d("2025-04-14");
    e.anchoDisponible = 801;
    e.anchoEtiquetas = 100;
    const tl::Layout l = tl::calcular(e, filas({"2025-01-15..2025-04-14"}));
    QCOMPARE(l.paso, 2);
    QCOMPARE(l.ticks.first(), d("2025-01-15"));
    QCOMPARE(l.ticks.at(1), d("2025-01-17"));
    QCOMPARE(l.ticks.last(), d("2025-04-14"));
    QCOMPARE(l.ticks.at(l.ticks.size() - 2), d("2025-04-13")); // 88 days in, then the end appended
    QCOMPARE(l.ticks.size(), 46);
    QCOMPARE(l.bandas.size(), 4);
    QCOMPARE(l.bandas.first().label, QStringLiteral("Enero"));
    QCOMPARE(l.iniciosMes, (QSet<QDate>{d("2025-01-15"), d("2025-02-01"), d("2025-03-01"), d("2025-04-01")}));
    QCOMPARE(l.dayWidthPx(), 10.0);
    QCOMPARE(l.dayToX(d("2025-02-01")), 170.0);
    QCOMPARE(l.dayColumnCenter(d("2025-02-01")), 175.0);
    QCOMPARE(l.tickSpanWidthPx(), 20.0);
}

void TstProductividadTimeline::segmentos_data()
{
    QTest::addColumn<QString>("inicio");
    QTest::addColumn<QString>("fin");
    QTest::addColumn<double>("left");
    QTest::addColumn<double>("width");
    // Domain 2025-02-01..2025-02-28 over 896 px: 32 px a day.
    QTest::newRow("stoppage 3 to 10: eight columns") << "2025-02-03" << "2025-02-10" << 64.0 << 256.0;
    QTest::newRow("one day") << "2025-02-05" << "2025-02-05" << 128.0 << 32.0;
    QTest::newRow("end before start: 2 px at the start") << "2025-02-10" << "2025-02-05" << 288.0 << 2.0;
    QTest::newRow("wider than the track: the track") << "2025-01-01" << "2025-03-31" << -992.0 << 896.0;
}

void TstProductividadTimeline::segmentos()
{
    QFETCH(QString, inicio);
    QFETCH(QString, fin);
    tl::Entrada e;
    e.rangoDesde = d("2025-02-01");
    e.rangoHasta = d("2025-02-28");
    e.anchoDisponible = 997;
    e.anchoEtiquetas = 100;
    const tl::Layout l = tl::calcular(e, filas({"2025-02-01..2025-02-28"}));
    QCOMPARE(l.trackWidth, 896.0);
    const tl::Segmento s =
        tl::segmentRect(l, QDate::fromString(inicio, Qt::ISODate), QDate::fromString(fin, Qt::ISODate));
    QTEST(s.left, "left");
    QTEST(s.width, "width");
    if (QDate::fromString(inicio, Qt::ISODate) <= QDate::fromString(fin, Qt::ISODate))
        QCOMPARE(l.segmentWidth(QDate::fromString(inicio, Qt::ISODate), QDate::fromString(fin, Qt::ISODate)),
                 double(QDate::fromString(inicio, Qt::ISODate).daysTo(QDate::fromString(fin, Qt::ISODate)) + 1) * 32.0);
}

// Day numbers: boxes of 18 to 28 px at their column's centre, kept inside the track.
void TstProductividadTimeline::cajasDeDia()
{
    tl::Layout l;
    l.domainMin = d("2025-02-01");
    l.domainMax = d("2025-02-28");
    l.dayCount = 28;
    l.trackWidth = 280; // 10 px a day, a tick a day
    l.paso = 1;
    const tl::Segmento primera = tl::cajaDia(l, d("2025-02-01"));
    QCOMPARE(primera.width, 18.0); // the 18 px floor
    QCOMPARE(primera.left, 0.0);   // centre 5 - 9 kept at the left edge
    QCOMPARE(tl::cajaDia(l, d("2025-02-28")).left, 262.0); // centre 275 - 9, kept at 280 - 18
    QCOMPARE(tl::cajaDia(l, d("2025-02-10")).left, 86.0);
    l.trackWidth = 1000; // 35.7 px a day: capped at 28
    QCOMPARE(tl::cajaDia(l, d("2025-02-10")).width, 28.0);
}

void TstProductividadTimeline::columnaDeEtiquetas_data()
{
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("prefijo");
    QTest::addColumn<QString>("resto");
    QTest::newRow("dossier") << "EXP-000123" << "EXP-" << "000123";
    QTest::newRow("lower case, blank rest") << "  exp- 7-X " << "EXP-" << "7-X";
    QTest::newRow("service id") << "S1042" << "" << "S1042";
    QTest::newRow("stoppage word") << "Paralización" << "" << "Paralización";
}

void TstProductividadTimeline::columnaDeEtiquetas()
{
    QFETCH(QString, label);
    const tl::PartesExpediente p = tl::partesExpediente(label);
    QTEST(p.prefijo, "prefijo");
    QTEST(p.resto, "resto");
    QCOMPARE(tl::anchoColumnaExpediente(40, true), 88.0);
    QCOMPARE(tl::anchoColumnaExpediente(400, true), 150.0);
    QCOMPARE(tl::anchoColumnaExpediente(40, false), 92.0);
    QCOMPARE(tl::anchoColumnaExpediente(400, false), 170.0);
    QCOMPARE(tl::anchoColumnaExpediente(120, false), 120.0);
}

// The legend counts the units of every row, not only the 60 drawn.
void TstProductividadTimeline::leyenda()
{
    QList<ProductividadSecuenciaItem> items;
    for (int i = 0; i < 74; ++i)
        items.append(item(i + 1, 3, "2025-02-10", "2025-02-12"));
    items.append(item(100, std::nullopt, "2025-01-01", "2025-01-02")); // the oldest: row 75
    const QList<ProductividadGanttFila> rows = expandFilasGantt(items);
    QCOMPARE(rows.size(), 75);
    const tl::Leyenda l = tl::leyenda(rows);
    QCOMPARE(l.unidades, (QList<qint64>{-1, 3}));
    QVERIFY(l.visible());
    QVERIFY(!l.paralizacion);

    const QList<ProductividadSecuenciaItem> una{item(1, 3, "2025-02-10", "2025-02-12")};
    QVERIFY(!tl::leyenda(expandFilasGantt(una)).visible());
    const QList<ProductividadSecuenciaItem> conParo{
        item(1, 3, "2025-02-10", "2025-02-12", std::pair{"2025-02-03", "2025-02-10"})};
    const tl::Leyenda p = tl::leyenda(expandFilasGantt(conParo));
    QVERIFY(p.visible());
    QVERIFY(!p.mostrarUnidades());

    const QHash<qint64, QString> nombres{{3, QStringLiteral(" Norte ")}};
    QCOMPARE(tj::etiquetaEjecutora(3, nombres), QStringLiteral("Norte"));
    QCOMPARE(tj::etiquetaEjecutora(7, nombres), QStringLiteral("Grupo 7"));
    QCOMPARE(tj::etiquetaEjecutora(-1, nombres), QStringLiteral("Sin ejecutora"));
    QCOMPARE(tj::etiquetaEjecutora(std::nullopt, nombres), QStringLiteral("Sin ejecutora"));
}

// A stoppage from the 3rd to the 10th lasts 8 d on the bar (both ends) and 7 días on the card.
void TstProductividadTimeline::tooltips()
{
    QList<ProductividadSecuenciaItem> items{item(5, 3, "2025-02-11", "2025-02-14", std::pair{"2025-02-03", "2025-02-10"})};
    items.first().servicio.codigo = QStringLiteral("EXP-2025-000123");
    const QList<ProductividadGanttFila> rows = expandFilasGantt(items);
    QCOMPARE(rows.size(), 2);
    QCOMPARE(tj::tooltipServicio(rows.at(0), QStringLiteral("Norte")),
             (QStringList{"Expediente: EXP-000123", "Ejecutora: Norte", "Inicio ventana: 11/02/2025",
                          "Inicio trabajo: 11/02/2025", "Fin trabajo: 14/02/2025", "Duración: 4 d"}));
    QCOMPARE(tj::tooltipParalizacion(rows.at(1), QStringLiteral("Norte")),
             (QStringList{"Paralización", "Ejecutora: Norte", "Tras: EXP-000123", "Desde: 03/02/2025",
                          "Hasta: 10/02/2025", "Duración: 8 d", "Sin guía de remisión tras 5 días de gracia"}));
    QCOMPARE(tj::bannerParalizacion(items.first().ventana),
             std::optional<QString>("Paralización · 03/02/2025 – 10/02/2025 · 7 días"));
}

KORVAN_TEST_MAIN(TstProductividadTimeline)

} // namespace tst_productividad_timeline

#include "tst_productividad_timeline.moc"
