/*
 * Checks how the profitability view turns results into figures: the order of the services, the
 * names of the units, the grouping of occasional expenses, the tax block and the totals. Most
 * tests call the free functions directly with small hand-built results and JSON rows, so they need
 * neither network nor window. The last two set a theme and then build the real widgets, because
 * colours and visibility are part of what they check. Amounts are compared as Decimal, made from
 * text.
 */
#include "features/general/bento/resultados_bento.h"
#include "features/general/bento/resultados_rentabilidad_hero.h"
#include "features/modules/resultados/ui/resultados_rentabilidad_contenido.h"
#include "theme/korvan_theme.h"
#include "theme_test_support.h"

#include <QJsonObject>
#include <QTest>
#include "test_main.h"

namespace tst_rentabilidad_contenido {

using namespace test_support;

// The optional is dereferenced at once, so the text must be a valid number. Going through text
// avoids the rounding of a double literal.
Decimal d(const char *texto)
{
    return *Decimal::fromString(QString::fromLatin1(texto));
}

// The amounts keep their defaults; a test sets the ones it needs. Passing nullopt makes an undated
// service.
RentabilidadViajeResult item(qint64 id, std::optional<QDate> fecha)
{
    RentabilidadViajeResult r;
    r.servicio.idServicio = id;
    r.servicio.fechaServicio = fecha;
    return r;
}

// Passing Undefined leaves the key out, which is a different input from a null or empty text.
// `monto` is a JSON value so that a test can also send an amount as text.
QJsonObject fila(const QJsonValue &generica, const QJsonValue &especifica, const QJsonValue &monto,
                 const QString &ambito = QStringLiteral("operativo"))
{
    QJsonObject o{{QStringLiteral("tipo_gasto"), QStringLiteral("eventual")},
                  {QStringLiteral("economico_ambito"), ambito},
                  {QStringLiteral("monto"), monto}};
    if (!generica.isUndefined())
        o.insert(QStringLiteral("economico_generica"), generica);
    if (!especifica.isUndefined())
        o.insert(QStringLiteral("economico_especifica"), especifica);
    return o;
}

class TstRentabilidadContenido : public QObject
{
    Q_OBJECT
private slots:
    void recientesPrimero();
    void nombreDeEjecutora();
    void agrupaEventuales();
    void bloqueEventualesConNota();
    void impuestosSinSnapshot();
    void impuestosVariosMesesMinimo();
    void totalesSoloDesdeDos();
    void heroYPorcentajes_data();
    void heroYPorcentajes();
};

// Most recent first, equal dates by id (highest first), undated last: a strict weak order.
void TstRentabilidadContenido::recientesPrimero()
{
    const QList<RentabilidadViajeResult> orden = itemsRecientesPrimero(
        {item(1, QDate(2025, 5, 4)), item(2, std::nullopt), item(3, QDate(2025, 5, 9)), item(4, QDate(2025, 5, 4)),
         item(5, std::nullopt)});
    QList<qint64> ids;
    for (const RentabilidadViajeResult &r : orden)
        ids << r.servicio.idServicio;
    // 3 is the latest, on 9 May; 4 and 1 share 4 May, so the higher id leads; 5 and 2 have no date
    // and close the list, again by id. The input order decides nothing.
    QCOMPARE(ids, (QList<qint64>{3, 4, 1, 5, 2}));
}

void TstRentabilidadContenido::nombreDeEjecutora()
{
    Servicio s;
    // Without a unit id there is no name at all, not even the fallback.
    QCOMPARE(nombreEjecutoraDe(s, {}), std::optional<QString>());
    s.idEjecutora = 7;
    // A name of blanks counts as missing and gives way to "Ejecutora" with the id; a real name is
    // trimmed.
    QCOMPARE(nombreEjecutoraDe(s, {{7, QStringLiteral("  ")}}), std::optional<QString>(QStringLiteral("Ejecutora 7")));
    QCOMPARE(nombreEjecutoraDe(s, {{7, QStringLiteral(" Norte ")}}), std::optional<QString>(QStringLiteral("Norte")));
}

void TstRentabilidadContenido::agrupaEventuales()
{
    const QList<EventualesGrupoTotales> g = agruparEventualesPorGenerica(
        {fila(QStringLiteral("Viáticos"), QStringLiteral("Hospedaje"), 40), fila(QJsonValue::Undefined, QJsonValue::Undefined, 5),
         fila(QStringLiteral("Viáticos"), QStringLiteral("Alimentación"), 50), fila(QStringLiteral("Viáticos"), QStringLiteral("Hospedaje"), 30),
         fila(QStringLiteral("Otros"), QStringLiteral("Cero"), 0), fila(QStringLiteral("Otros"), QStringLiteral("Texto"), QStringLiteral("12")),
         fila(QStringLiteral(" Taller"), QStringLiteral("Llantas"), 200)});
    // "Otros" forms no group, because one of its rows is 0 and the other has its amount as text.
    // The rest come by total, highest first: 200, then 40 + 50 + 30 = 120, then the 5 without a
    // category.
    QCOMPARE(g.size(), 3);
    QCOMPARE(g[0].label, QStringLiteral(" Taller")); // texts as they come
    QCOMPARE(g[1].label, QStringLiteral("Viáticos"));
    QCOMPARE(g[1].total, d("120"));
    // The two Hospedaje rows add up, 40 + 30 = 70, and so come before Alimentación with 50
    // although that is a single larger row.
    QCOMPARE(g[1].especificas, (QList<EventualesEspecificaTotales>{{QStringLiteral("Hospedaje"), d("70")},
                                                                  {QStringLiteral("Alimentación"), d("50")}}));
    QCOMPARE(g[2].label, QStringLiteral("Sin genérica"));
    QCOMPARE(g[2].especificas.first().label, QStringLiteral("Sin específica"));
}

void TstRentabilidadContenido::bloqueEventualesConNota()
{
    RentabilidadPeriodoSnapshot s;
    QJsonObject admin = fila(QStringLiteral("Oficina"), QStringLiteral("Alquiler"), 300, QStringLiteral("administrativo"));
    // This key is what brings the note about prorated administration, checked below.
    admin.insert(QStringLiteral("origen_prorrateo"), QStringLiteral("flete_total"));
    s.egresosEventuales = {fila(QStringLiteral("Viáticos"), QStringLiteral("Hospedaje"), 40), admin};
    const ResultadosEventualesDesgloseDatos d1 = datosEventualesBlock(s);
    // The rows are split by `economico_ambito`: the 40 goes to the occasional groups and the 300
    // to the administrative ones.
    QCOMPARE(d1.gruposEventuales.size(), 1);
    QCOMPARE(d1.gruposAdministrativos.size(), 1);
    QCOMPARE(d1.totalEventuales, d("40"));
    QCOMPARE(d1.totalAdministrativos, d("300"));
    // value_or() makes a missing note fail the comparison instead of reading an empty optional.
    QCOMPARE(d1.nota.value_or(QString()),
             QStringLiteral("Incluye administración prorrateada según participación en flete del período."));
    // No snapshot: empty groups and zero totals.
    const ResultadosEventualesDesgloseDatos d2 = datosEventualesBlock(std::nullopt);
    QVERIFY(d2.gruposEventuales.isEmpty() && d2.gruposAdministrativos.isEmpty() && !d2.nota);
    QCOMPARE(d2.totalEventuales + d2.totalAdministrativos, Decimal());
}

void TstRentabilidadContenido::impuestosSinSnapshot()
{
    // Nothing of taxes or labour in the items: the block says so.
    QVERIFY(!datosImpuestosBlock({item(1, QDate(2025, 5, 1))}, std::nullopt));
    RentabilidadViajeResult r = item(1, QDate(2025, 5, 1));
    r.cargasLaborales = d("40");
    r.renta = d("15");
    const std::optional<ResultadosImpuestosDesgloseDatos> d1 = datosImpuestosBlock({r}, std::nullopt);
    QVERIFY(d1);
    QCOMPARE(d1->montoLabor, d("40"));
    QCOMPARE(d1->montoRenta, d("15"));
    // Both sections show even though only income tax and labour were set; the breakdowns stay
    // empty, as they need a snapshot.
    QVERIFY(d1->mostrarIgv && d1->mostrarRenta && !d1->igvDesglose && !d1->rentaDesglose);
}

// Several months merged without an income-tax breakdown but with a taxable base.
void TstRentabilidadContenido::impuestosVariosMesesMinimo()
{
    RentabilidadPeriodoSnapshot s;
    s.periodo = QStringLiteral("multi");
    s.regimenTributario = QStringLiteral("MYPE");
    s.coeficienteRenta = 0.01;
    // The base comes as text with a thousands comma and must be read as 12500.50, while the
    // payment is a plain number. Both forms have to be accepted.
    s.resumenFv621 = {{QStringLiteral("resumen_renta"),
                       QJsonObject{{QStringLiteral("base_imponible"), QStringLiteral("12,500.50")},
                                   {QStringLiteral("pago_cuenta"), 125}}}};
    GenericaEgresoTotales igv;
    igv.generica = QStringLiteral("IGV por pagar");
    GenericaEgresoTotales renta;
    renta.generica = QStringLiteral("Renta por pagar");
    s.gruposImpuestos = {igv, renta};
    // The item list is empty, so the whole block comes from the snapshot.
    const std::optional<ResultadosImpuestosDesgloseDatos> d1 = datosImpuestosBlock({}, s);
    QVERIFY(d1 && d1->rentaDesglose);
    const RentaRentabilidadDesglose &r = *d1->rentaDesglose;
    QCOMPARE(r.baseImponible, d("12500.50"));
    // With no breakdown to read from, net and base income both take the value of the taxable base.
    QCOMPARE(r.rentaNetaMes, r.baseImponible);
    QCOMPARE(r.rentaBaseMes, r.baseImponible);
    // This is the snapshot's own figure and not a product: 12500.50 × 0.01 would give 125.005.
    QCOMPARE(r.pagoCuenta, d("125"));
    QCOMPARE(r.tasaCoeficiente, d("0.01"));
    QVERIFY(r.segmentos.isEmpty() && !r.metodo && !r.descripcionTasa);
    // The two groups are told apart by their `generica` text, one for each section.
    QCOMPARE(d1->gruposIgv.size(), 1);
    QCOMPARE(d1->gruposRenta.first().generica, QStringLiteral("Renta por pagar"));
}

// The totals card stands under the rows from two services; without taxes the block says so.
void TstRentabilidadContenido::totalesSoloDesdeDos()
{
    useTheme(false);
    RentabilidadContenido c({});
    c.resize(900, 2000);
    RentabilidadViajeResult a = item(1, QDate(2025, 5, 2));
    a.ingreso = d("100");
    a.utilidadOperativa = d("100");
    a.utilidadBruta = d("100");
    c.mostrar({a}, a, std::nullopt, {QStringLiteral("2025-05")}, {});
    QVERIFY(!c.totalCard());
    QVERIFY(!c.impuestos()->isVisibleTo(&c));
    QVERIFY(c.sinImpuestos()->isVisibleTo(&c));
    // With no taxes or labour to subtract, net profit equals gross profit.
    QCOMPARE(c.figuras().utilidadNeta, d("100"));
    RentabilidadViajeResult b = item(2, QDate(2025, 5, 3));
    b.ingreso = d("50");
    b.costoDirecto = d("80");
    b.utilidadOperativa = d("-30");
    b.utilidadBruta = d("-30");
    b.cargasLaborales = d("5");
    // The summary is passed in ready-made, so its figures must agree with the rows: 100 + 50 = 150
    // of income and 100 - 30 = 70 of gross profit.
    RentabilidadViajeResult resumen = a;
    resumen.ingreso = d("150");
    resumen.utilidadBruta = d("70");
    // Shown again on the same widget, so this also checks that the second call replaces the rows,
    // card and blocks of the first.
    c.mostrar({a, b}, resumen, std::nullopt, {QStringLiteral("2025-05")}, {});
    QVERIFY(c.totalCard());
    // Service 2 is one day later and goes first, though it was passed second.
    QCOMPARE(c.tabla()->items().first().servicio.idServicio, 2);
    // The keyboard opens the current row as a tap does.
    c.tabla()->setCurrentIndex(c.tabla()->model()->index(1, 0));
    QTest::keyClick(c.tabla(), Qt::Key_Space);
    QCOMPARE(c.tabla()->expandidos(), QSet<int>{1});
    // The labour cost of 5 in service 2 is enough to bring the tax block back.
    QVERIFY(c.impuestos()->isVisibleTo(&c));
    // The expected value uses the widget's own total of charges, so the check is on the
    // subtraction and not on how that total is made up.
    QCOMPARE(c.figuras().utilidadNeta, d("70") - c.figuras().cargas.total);
}

void TstRentabilidadContenido::heroYPorcentajes_data()
{
    QTest::addColumn<QString>("neta");
    QTest::addColumn<QString>("flete");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QRgb>("color");
    // Freight of 0 gives 0.0% instead of a division by zero, while the colour still follows the
    // negative sign of the profit.
    QTest::newRow("sin flete") << QStringLiteral("-20") << QStringLiteral("0") << QStringLiteral("0.0% del flete")
                               << QRgb(0xFFB45309);
    // 50 over 1 is 5000%, which the caption caps at 999.0%.
    QTest::newRow("flete mínimo") << QStringLiteral("50") << QStringLiteral("1") << QStringLiteral("999.0% del flete")
                                  << QRgb(0xFF10B981);
    // Zero shares the colour of a gain, so the limit between the two colours lies just below it.
    QTest::newRow("cero es verde") << QStringLiteral("0") << QStringLiteral("100") << QStringLiteral("0.0% del flete")
                                   << QRgb(0xFF10B981);
}

void TstRentabilidadContenido::heroYPorcentajes()
{
    QFETCH(QString, neta);
    QFETCH(QString, flete);
    QFETCH(QString, caption);
    QFETCH(QRgb, color);
    useTheme(false);
    const Decimal n = *Decimal::fromString(neta);
    const Decimal f = *Decimal::fromString(flete);
    // Guards the same division for the margin: it is 0 without freight and 5000 in the row with
    // the smallest freight.
    const double margen = f > Decimal() ? n.toDouble() / f.toDouble() * 100 : 0;
    ResultadosRentabilidadHero hero(n, d("10"), n, f, margen);
    hero.resize(900, hero.sizeHint().height());
    QCOMPARE(ResultadosRentabilidadHero::porcentajeDelFlete(n, f), caption);
    QCOMPARE(hero.colorSigno().rgba(), color);
    QCOMPARE(hero.tarjetas().size(), 3);
    // The margin pill is not clamped.
    if (f == d("1"))
        QCOMPARE(ResultadosRentabilidadHero::margenTexto(margen), QStringLiteral("Margen 5000.0%"));
    // The row's name becomes part of the picture's name, with underscores for spaces: "sin flete"
    // gives "hero_sin_flete".
    saveSnapshotsInThemes(&hero, QStringLiteral("hero_") + QString::fromLatin1(QTest::currentDataTag()).replace(' ', '_'),
                          {390, 1280});
}

KORVAN_UI_TEST_MAIN(TstRentabilidadContenido)

} // namespace tst_rentabilidad_contenido

#include "tst_rentabilidad_contenido.moc"
