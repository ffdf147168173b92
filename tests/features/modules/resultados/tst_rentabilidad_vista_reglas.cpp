/*
 * Checks a handful of pure rules against literal inputs: whether a snapshot's sales agree with a
 * freight total, how scope and load keys are spelled, how earlier labour figures fill a fresh
 * snapshot, and how services become a list of unit options. The helpers build minimal snapshots
 * and services, and a test slot sets just the fields its rule reads. The slots share no state, so
 * they can run in any order.
 */
#include "features/modules/resultados/domain/rentabilidad_vista_reglas.h"

#include <QTest>
#include "test_main.h"

namespace tst_rentabilidad_vista_reglas {

namespace {

// The parse result is dereferenced unchecked, so the text must be a valid plain decimal.
Decimal d(const char *texto)
{
    return *Decimal::fromString(QString::fromLatin1(texto));
}

RentabilidadPeriodoSnapshot conVentas(const char *ventas)
{
    RentabilidadPeriodoSnapshot s = RentabilidadPeriodoSnapshot::vacio(QStringLiteral("202505"));
    s.ventasPeriodo = d(ventas);
    return s;
}

Servicio servicio(qint64 id, std::optional<qint64> ejecutora)
{
    Servicio s;
    s.idServicio = id;
    s.idEjecutora = ejecutora;
    return s;
}

} // namespace

class TstRentabilidadVistaReglas : public QObject
{
    Q_OBJECT
private slots:
    void alineacion_data();
    void alineacion();
    void firmaYClave();
    void laborAnterior();
    void opciones();
};

void TstRentabilidadVistaReglas::alineacion_data()
{
    QTest::addColumn<QString>("ventas");
    QTest::addColumn<QString>("flete");
    QTest::addColumn<bool>("usado");
    // With a freight of 0 there is nothing to compare, so 5000 passes although the border would be
    // 0 × 1.02 + 1 = 1.
    QTest::newRow("sin flete en vista") << "5000" << "0" << true;
    QTest::newRow("iguales") << "1000" << "1000" << true;
    // The border itself is accepted: 1000 × 1.02 + 1 = 1021.
    QTest::newRow("justo 2 % más 1") << "1021" << "1000" << true;
    QTest::newRow("un céntimo más") << "1021.01" << "1000" << false;
    // Sales of 0 against a real freight are refused, while 400 against 1000 passes: just the
    // excess is bounded, with zero as the exception.
    QTest::newRow("ventas 0 con flete") << "0" << "1000" << false;
    QTest::newRow("ventas por debajo") << "400" << "1000" << true;
    QTest::newRow("decimales exactos") << "0.1" << "0.005" << true;
}

// Compared in Decimal: the 2 % plus S/ 1 border is exact.
void TstRentabilidadVistaReglas::alineacion()
{
    QFETCH(QString, ventas);
    QFETCH(QString, flete);
    QFETCH(bool, usado);
    QCOMPARE(snapshotAlineadoConFlete(conVentas(ventas.toLatin1().constData()), d(flete.toLatin1().constData())), usado);
}

void TstRentabilidadVistaReglas::firmaYClave()
{
    // The false flag wins over the list, so the ids given here leave no trace in the text.
    QCOMPARE(firmaAlcanceEjecutoras(false, QList<qint64>{3}), QStringLiteral("cargando"));
    QCOMPARE(firmaAlcanceEjecutoras(true, std::nullopt), QStringLiteral("org"));
    // Ids are sorted as numbers, so one set gives one signature; sorted as text, 12 would come
    // first.
    QCOMPARE(firmaAlcanceEjecutoras(true, QList<qint64>{12, 3, 7}), QStringLiteral("3,7,12"));
    // An empty list differs from no list: it gives an empty text, not "org".
    QCOMPARE(firmaAlcanceEjecutoras(true, QList<qint64>{}), QString());
    QCOMPARE(claveCargaFiscal(QStringLiteral("all"), std::nullopt), QStringLiteral("all|ej:all"));
    QCOMPARE(claveCargaFiscal(QStringLiteral("2025-05,2025-06"), 4), QStringLiteral("2025-05,2025-06|ej:4"));
}

void TstRentabilidadVistaReglas::laborAnterior()
{
    RentabilidadPeriodoSnapshot anterior = RentabilidadPeriodoSnapshot::vacio(QStringLiteral("202505"));
    anterior.cargasLaborales = d("300");
    anterior.igvPorPagar = d("50");
    anterior.rentaMes = d("12");
    anterior.laborPorServicio = {{11, d("300")}};
    anterior.gruposImpuestos = {GenericaEgresoTotales{}};
    RentabilidadPeriodoSnapshot fresco = RentabilidadPeriodoSnapshot::vacio(QStringLiteral("202505"));
    fresco.igvPorPagar = d("80");
    // Set to false so that the merged snapshot shows the flag turning true again.
    fresco.esCacheable = false;

    // Without labour figures: the earlier ones stay, and what the fresh one lacks.
    const RentabilidadPeriodoSnapshot m = fusionarLaborAnterior(fresco, anterior);
    QCOMPARE(m.cargasLaborales, d("300"));
    QCOMPARE(m.igvPorPagar, d("80"));
    QCOMPARE(m.rentaMes, d("12"));
    QCOMPARE(m.laborPorServicio, anterior.laborPorServicio);
    QCOMPARE(m.gruposImpuestos.size(), 1);
    QVERIFY(m.esCacheable);

    // With labour of its own, or nothing before: as it came.
    RentabilidadPeriodoSnapshot conLabor = fresco;
    conLabor.cargasLaborales = d("0.01");
    QCOMPARE(fusionarLaborAnterior(conLabor, anterior), conLabor);
    // A labour group alone counts as labour of its own, even while cargasLaborales is still zero.
    RentabilidadPeriodoSnapshot conGrupos = fresco;
    GenericaEgresoTotales grupo;
    grupo.comprometido = d("5");
    conGrupos.gruposLabor = {grupo};
    QCOMPARE(fusionarLaborAnterior(conGrupos, anterior), conGrupos);
    QCOMPARE(fusionarLaborAnterior(fresco, std::nullopt), fresco);
}

void TstRentabilidadVistaReglas::opciones()
{
    const QHash<qint64, QString> nombres{{3, QStringLiteral("  Zeta ")}, {7, QStringLiteral("alfa")}, {9, QStringLiteral(" ")}};
    const QList<EjecutoraOpcion> r = opcionesEjecutoras(
        {servicio(1, 3), servicio(2, std::nullopt), servicio(3, 7), servicio(4, 3), servicio(5, 9), servicio(6, 44)},
        nombres);
    // Unit 3 serves two services but appears once, and the service without a unit adds nothing.
    // Names are trimmed and ordered without regard to case, by label rather than id; a blank name
    // (9) and an unknown id (44) share the fallback label.
    QCOMPARE(r, (QList<EjecutoraOpcion>{{7, QStringLiteral("alfa")},
                                        {9, QStringLiteral("Sin ejecutora")},
                                        {44, QStringLiteral("Sin ejecutora")},
                                        {3, QStringLiteral("Zeta")}}));
}

KORVAN_TEST_MAIN(TstRentabilidadVistaReglas)

} // namespace tst_rentabilidad_vista_reglas

#include "tst_rentabilidad_vista_reglas.moc"
