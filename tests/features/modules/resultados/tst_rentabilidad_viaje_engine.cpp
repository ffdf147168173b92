/*
 * Checks the profitability arithmetic of one service, the sorted list of several, and the rules
 * that sort expense rows into kinds. A Servicio and the snapshot of its month go into
 * calcularRentabilidadViaje, which takes sale, base and tax from the service and the period
 * charges from the snapshot. The list function picks each service's snapshot by month from a map.
 * The expense rows are JSON objects whose fields may come as numbers, text or null, and much of
 * the checking is about which of these forms count. Nothing is loaded or shared between cases;
 * each builds its own input.
 */
#include "features/modules/resultados/domain/rentabilidad_atribucion_servicio.h"
#include "features/modules/resultados/domain/rentabilidad_eventuales_clasificacion.h"
#include "features/modules/resultados/domain/rentabilidad_viaje_engine.h"

#include <QJsonArray>
#include <QTest>
#include "test_main.h"

namespace tst_rentabilidad_viaje_engine {

namespace {

// The text must be a valid number, since the optional is dereferenced without a test. Use it for
// literals, not for table columns that may be empty.
Decimal d(const char *texto)
{
    return *Decimal::fromString(QString::fromLatin1(texto));
}

// A null pointer gives an absent amount, which the engine can tell from an amount of 0.
std::optional<Decimal> od(const char *texto)
{
    if (!texto)
        return std::nullopt;
    return d(texto);
}

// The default date falls in March 2025, the month of the "202503" snapshots used below; tests
// about other months pass their own date.
Servicio servicio(qint64 id, const char *total, QDate fecha = QDate(2025, 3, 10))
{
    Servicio s;
    s.idServicio = id;
    s.totalFactura = od(total);
    s.fechaServicio = fecha;
    return s;
}

// Gives a braced list of pairs the type QJsonObject, so rows can be written inline inside a QList
// initialiser.
QJsonObject fila(QJsonObject campos)
{
    return campos;
}

} // namespace

// Qt Test pairs a slot with the one of the same name ending in _data and runs it once per row;
// QTEST compares a value with the named column of that row.
class TstRentabilidadViajeEngine : public QObject
{
    Q_OBJECT

private slots:
    // Sale, base and IGV of one service, with their fallbacks.
    void ventaBaseIgv_data()
    {
        QTest::addColumn<QString>("total");
        QTest::addColumn<QString>("base");
        QTest::addColumn<QString>("igv");
        QTest::addColumn<QString>("ingresoEsperado");
        // Expected amounts are text, so the number of decimals is checked as well: at least two
        // are shown, and four when the value needs them.
        QTest::addColumn<QString>("baseEsperada");
        QTest::addColumn<QString>("igvEsperado");
        QTest::newRow("nothing given: all 0") << "" << "" << "" << "0.00" << "0.00" << "0.00";
        QTest::newRow("118 alone: 100 and 18") << "118" << "" << "" << "118.00" << "100.00" << "18.00";
        // One division to ten-thousandths, the IGV the rest of the total.
        QTest::newRow("100 alone: 84.7458 and 15.2542") << "100" << "" << "" << "100.00" << "84.7458" << "15.2542";
        QTest::newRow("a given base stands; IGV is the rest") << "118" << "90" << "" << "118.00" << "90.00" << "28.00";
        // 90 and 5 do not add up to 118, and the engine leaves them so: given figures are not
        // reconciled with the total.
        QTest::newRow("given base and IGV stand") << "118" << "90" << "5" << "118.00" << "90.00" << "5.00";
        // The IGV stays 0 as well; it does not become the rest of the total, which would be -50.
        QTest::newRow("a negative total has no fallback base") << "-50" << "" << "" << "-50.00" << "0.00" << "0.00";
    }

    void ventaBaseIgv()
    {
        QFETCH(QString, total);
        QFETCH(QString, base);
        QFETCH(QString, igv);
        Servicio s = servicio(7, nullptr);
        // An empty column means the field is absent. Turning it into nullopt is what makes the
        // engine take its fallback.
        const auto leer = [](const QString &t) { return t.isEmpty() ? std::nullopt : Decimal::fromString(t); };
        s.totalFactura = leer(total);
        s.baseImponible = leer(base);
        s.igv = leer(igv);
        const RentabilidadViajeResult r = calcularRentabilidadViaje(RentabilidadPeriodoSnapshot::vacio("202503"), s);
        QTEST(r.ingreso.toString(), "ingresoEsperado");
        QTEST(r.base.toString(), "baseEsperada");
        QTEST(r.igv.toString(), "igvEsperado");
        QCOMPARE(r.baseRenta, r.base);
    }

    // The company-borne detraction counts only above 0.01.
    void costoDirecto_data()
    {
        QTest::addColumn<QString>("modo");
        QTest::addColumn<QString>("detraccion");
        QTest::addColumn<QString>("costo");
        QTest::newRow("0.01 borne by the company: not added") << "empresa" << "0.01" << "120.00";
        // The mode is matched without regard to blanks or case, so " Empresa " still counts as the
        // company: 120 + 0.02 = 120.02.
        QTest::newRow("0.02 borne by the company: added") << " Empresa " << "0.02" << "120.02";
        QTest::newRow("borne by the client: not added") << "cliente" << "40" << "120.00";
    }

    void costoDirecto()
    {
        QFETCH(QString, modo);
        QFETCH(QString, detraccion);
        Servicio s = servicio(7, "1000");
        s.montoRecurrenteProgramado = d("120");
        s.modoDetraccion = modo;
        s.detraccion = Decimal::fromString(detraccion);
        const RentabilidadViajeResult r = calcularRentabilidadViaje(RentabilidadPeriodoSnapshot::vacio("202503"), s);
        QTEST(r.costoDirecto.toString(), "costo");
        // The detraction is reported as given in each row, also when it was left out of the direct
        // cost.
        QCOMPARE(r.detraccion, *Decimal::fromString(detraccion));
        QCOMPARE(r.utilidadOperativa, r.ingreso - r.costoDirecto);
    }

    // Income tax: the service's own figure, else the rate on the base, never below 0.
    void renta_data()
    {
        QTest::addColumn<QString>("base");
        QTest::addColumn<double>("tasa");
        QTest::addColumn<bool>("conEntrada");
        QTest::addColumn<QString>("renta");
        QTest::newRow("rate 0.015 on 1000: 15") << "1000" << 0.015 << false << "15.00";
        QTest::newRow("a negative base: 0") << "-1000" << 0.015 << false << "0.00";
        QTest::newRow("no rate: 0") << "1000" << 0.0 << false << "0.00";
        QTest::newRow("the service's own figure wins") << "1000" << 0.015 << true << "3.50";
        // 333.33 x 0.0125 is 4.166625, kept to four decimals.
        QTest::newRow("a rate of 0.0125 on 333.33: 4.1666") << "333.33" << 0.0125 << false << "4.1666";
    }

    void renta()
    {
        QFETCH(QString, base);
        QFETCH(double, tasa);
        QFETCH(bool, conEntrada);
        RentabilidadPeriodoSnapshot s = RentabilidadPeriodoSnapshot::vacio("202503");
        s.tasaRenta = tasa;
        if (conEntrada)
            s.rentaPorServicio.insert(7, d("3.5"));
        // An entry for another service is there in each row and must not switch off the rate for
        // service 7. The IGV split below behaves differently: there an entry for another service
        // does stop the fallback.
        s.rentaPorServicio.insert(99, d("1000"));
        Servicio v = servicio(7, "1180");
        // Set explicitly, so the tax follows this base and not the 1000 that a total of 1180 would
        // give.
        v.baseImponible = Decimal::fromString(base);
        const RentabilidadViajeResult r = calcularRentabilidadViaje(s, v);
        QTEST(r.renta.toString(), "renta");
        QCOMPARE(r.tasaRenta, tasa);
    }

    // The IGV payable: the per-service split when there is one, else shared by freight.
    void igvPorPagar_data()
    {
        QTest::addColumn<QString>("periodo");
        QTest::addColumn<QString>("ventas");
        QTest::addColumn<bool>("mapaConOtro");
        QTest::addColumn<QString>("esperado");
        // The share is the payable times the service's sale over the period's sales: 90 x 300 /
        // 900 = 30.
        QTest::newRow("300 of 900 sold: a third of 90") << "90" << "900" << false << "30.00";
        QTest::newRow("one third to ten-thousandths") << "100" << "900" << false << "33.3333";
        QTest::newRow("a negative payable gives no share") << "-90" << "900" << false << "0.00";
        // Sales this small count as none. Dividing by 0.005 would charge the service 5,400,000.
        QTest::newRow("no sales in the period: 0") << "90" << "0.005" << false << "0.00";
        // The plain share would be 0.0017 and would show at four decimals, so 0.00 proves the
        // payable itself was taken as nothing.
        QTest::newRow("a payable of 0.005: 0") << "0.005" << "900" << false << "0.00";
        // Once a split exists it is the whole answer: a service missing from it pays 0, not the 30
        // that sharing by freight would give.
        QTest::newRow("absent from a non-empty split: 0") << "90" << "900" << true << "0.00";
    }

    void igvPorPagar()
    {
        QFETCH(QString, periodo);
        QFETCH(QString, ventas);
        QFETCH(bool, mapaConOtro);
        RentabilidadPeriodoSnapshot s = RentabilidadPeriodoSnapshot::vacio("202503");
        s.igvPorPagar = *Decimal::fromString(periodo);
        s.ventasPeriodo = *Decimal::fromString(ventas);
        if (mapaConOtro)
            s.igvPorPagarPorServicio.insert(8, d("12"));
        const RentabilidadViajeResult r = calcularRentabilidadViaje(s, servicio(7, "300"));
        QTEST(r.igvPorPagar.toString(), "esperado");
    }

    // Every charge of the snapshot reaches the service and its three profits.
    void utilidadesConTodasLasCargas()
    {
        RentabilidadPeriodoSnapshot s = RentabilidadPeriodoSnapshot::vacio("202503");
        s.egresosEventuales = {
            fila({{"id_servicio", 7}, {"monto", 40}, {"tipo_gasto", "eventual"}}),
            fila({{"id_servicio", "7"}, {"monto", 10.5}}),
            // Only numbers count; a recurring row of the service is charged elsewhere.
            fila({{"id_servicio", 7}, {"monto", "120"}}),
            fila({{"id_servicio", 7}, {"monto", 500}, {"tipo_gasto", "recurrente"}}),
            fila({{"id_servicio", 8}, {"monto", 70}}),
        };
        // The administrative share is added to the service's own eventual expenses, not kept as a
        // separate charge.
        s.adminProrrateadoPorServicio.insert(7, d("9.5"));
        s.laborPorServicio.insert(7, d("20"));
        s.igvCreditoPorServicio.insert(7, d("6"));
        s.igvPorPagarPorServicio.insert(7, d("12"));
        s.rentaPorServicio.insert(7, d("8"));
        Servicio v = servicio(7, "1180");
        v.montoRecurrenteProgramado = d("300");
        const RentabilidadViajeResult r = calcularRentabilidadViaje(s, v);
        // 40 + 10.5 from the rows plus the administrative 9.5. The text amount, the recurring 500
        // and the 70 of service 8 stay out.
        QCOMPARE(r.gastosEventuales, d("60"));
        // Each profit starts from the one before: 1180 - 300 = 880, then 880 - 60 = 820.
        QCOMPARE(r.utilidadOperativa, d("880"));
        QCOMPARE(r.utilidadBruta, d("820"));
        QCOMPARE(r.cargasLaborales, d("20"));
        QCOMPARE(r.igvCredito, d("6"));
        // 820 less labour 20, IGV payable 12 and income tax 8. The IGV credit of 6 is reported but
        // does not change the net; adding it would give 786.
        QCOMPARE(r.utilidadNeta, d("780"));
    }

    // A service whose month has no snapshot bears no period charges; the
    // list runs highest net first, equal ones in the services' order.
    void listaOrdenadaYMesSinSnapshot()
    {
        RentabilidadPeriodoSnapshot marzo = RentabilidadPeriodoSnapshot::vacio("202503");
        marzo.laborPorServicio.insert(1, d("50"));
        marzo.laborPorServicio.insert(4, d("50"));
        const QMap<QString, RentabilidadPeriodoSnapshot> mapa{{"202503", marzo}};
        const QList<Servicio> servicios{servicio(1, "100"), servicio(2, "100", QDate(2025, 4, 2)),
                                        servicio(3, "200"), servicio(4, "100"), servicio(5, "100")};
        const QList<RentabilidadViajeResult> lista = calcularRentabilidadLista(mapa, servicios);
        QList<qint64> ids;
        for (const RentabilidadViajeResult &r : lista)
            ids << r.servicio.idServicio;
        // Service 3 has the highest sale. Services 1 and 4 each bear 50 of labour, so they come
        // after 2 and 5, which bear none. Within both pairs the input order holds, so the sort
        // must be stable.
        QCOMPARE(ids, (QList<qint64>{3, 2, 5, 1, 4}));
        // Index 1 is service 2, dated in April. The map has no snapshot for April, so its whole
        // sale of 100 stays as net.
        QCOMPARE(lista[1].cargasLaborales, Decimal());
        QCOMPARE(lista[1].utilidadNeta, d("100"));
    }

    void resolverTasaRentaEmpresa_data()
    {
        QTest::addColumn<QString>("regimen");
        QTest::addColumn<double>("propia");
        QTest::addColumn<double>("tasa");
        QTest::newRow("own rate above 0 wins") << "MYPE" << 0.0125 << 0.0125;
        // A rate of 0 counts as not given, so the regime decides: 0.01 for MYPE.
        QTest::newRow("own rate 0: by regime") << "MYPE" << 0.0 << 0.01;
        QTest::newRow("rer with blanks, lower case") << " rer " << -1.0 << 0.015;
        QTest::newRow("general") << "GENERAL" << -1.0 << 0.015;
        QTest::newRow("another regime: 0") << "RMT" << -1.0 << 0.0;
        QTest::newRow("no regime: 0") << "" << -1.0 << 0.0;
    }

    void resolverTasaRentaEmpresa()
    {
        QFETCH(QString, regimen);
        QFETCH(double, propia);
        EmpresaDatos e;
        if (!regimen.isEmpty())
            e.regimenTributario = regimen;
        // -1 in the table means no rate at all, while 0 is really stored. That keeps "given as 0"
        // and "absent" as two separate cases.
        if (propia >= 0)
            e.tasaPagoCuenta = propia;
        // The leading :: is needed because this slot has the same name as the free function and
        // would hide it.
        QTEST(::resolverTasaRentaEmpresa(e), "tasa");
    }

    void contarViajesEnMes_data()
    {
        QTest::addColumn<QString>("periodo");
        QTest::addColumn<int>("servicios");
        QTest::addColumn<int>("viajes");
        QTest::newRow("March 2025: two of three") << "202503" << 3 << 2;
        QTest::newRow("a month with none: 0") << "202505" << 3 << 0;
        // Six characters are enough to be treated as a month, even an impossible one; no service
        // date matches it, hence 0 and not the list's length.
        QTest::newRow("month 13: none dated there") << "202513" << 3 << 0;
        QTest::newRow("five characters: the list's length") << "20253" << 3 << 3;
        QTest::newRow("no month: the list's length") << "multi" << 3 << 3;
        // The floor of 1 belongs to the fallback on the list's length. A proper month without
        // services still gives 0, as in the rows above.
        QTest::newRow("no month and no services: 1") << "multi" << 0 << 1;
    }

    void contarViajesEnMes()
    {
        QFETCH(QString, periodo);
        QFETCH(int, servicios);
        // Services 1 and 3 are in March and 2 is in April. mid() takes the first ones, so a count
        // of 0 gives an empty list.
        const QList<Servicio> todos{servicio(1, "1"), servicio(2, "1", QDate(2025, 4, 1)), servicio(3, "1")};
        QTEST(::contarViajesEnMes(todos.mid(0, servicios), periodo), "viajes");
    }

    void periodoYCompleto()
    {
        QCOMPARE(periodoYyyymmDesdeServicio(servicio(1, "1", QDate(2025, 3, 31))), QStringLiteral("202503"));
        Servicio sinFecha = servicio(1, "1");
        sinFecha.fechaServicio.reset();
        // Without a date the period is an empty string, not some default month.
        QCOMPARE(periodoYyyymmDesdeServicio(sinFecha), QString());
        Servicio s = servicio(1, "1");
        QVERIFY(!servicioCompletoParaRentabilidad(s));
        s.estadoServicioOperativo = QStringLiteral(" Completo ");
        QVERIFY(servicioCompletoParaRentabilidad(s));
        s.estadoServicioOperativo = QStringLiteral("pendiente");
        // Either field is enough: "confirmado" here makes the service complete although its
        // operating state says pending.
        s.estado = QStringLiteral("confirmado");
        QVERIFY(servicioCompletoParaRentabilidad(s));
    }

    void snapshotVacioYGrupos()
    {
        RentabilidadPeriodoSnapshot s = RentabilidadPeriodoSnapshot::vacio("202503");
        QCOMPARE(s.periodo, QStringLiteral("202503"));
        // An empty snapshot starts with one trip, not 0.
        QCOMPARE(s.viajesEnMes, 1);
        QVERIFY(s.esCacheable);
        QVERIFY(!s.rentaDesglose && !s.laborDesglose && !s.regimenTributario && !s.coeficienteRenta);
        // Fills in the name and leaves the totals at their defaults, since the grouping under test
        // looks at the name.
        const auto grupo = [](const char *nombre) { return GenericaEgresoTotales{nombre, {}, {}, {}, {}}; };
        // A group is chosen by a word within its name, in any case: "Renta por pagar" and
        // "Impuesto a la RENTA" both match. "Otros" lands in neither result, and the order and the
        // leading blank of the names are kept.
        s.gruposImpuestos = {grupo("Renta por pagar"), grupo(" IGV por pagar"), grupo("Otros"),
                             grupo("Impuesto a la RENTA")};
        QCOMPARE(s.gruposIgv().size(), 1);
        QCOMPARE(s.gruposIgv().front().generica, QStringLiteral(" IGV por pagar"));
        QCOMPARE(s.gruposRenta().size(), 2);
        QCOMPARE(s.gruposRenta().back().generica, QStringLiteral("Impuesto a la RENTA"));
    }

    // The kind of one expense row.
    void clasificacion_data()
    {
        QTest::addColumn<QJsonObject>("row");
        // In each row exactly one of the three flags is true, so a row is excluded, administrative
        // or operating, never two at once.
        QTest::addColumn<bool>("excluido");
        QTest::addColumn<bool>("administrativo");
        QTest::addColumn<bool>("operativo");
        QTest::newRow("no type, no scope: operating eventual") << QJsonObject{} << false << false << true;
        QTest::newRow("recurring with service text 15: excluded")
            << QJsonObject{{"tipo_gasto", " Recurrente "}, {"id_servicio", "15"}} << true << false << false;
        QTest::newRow("recurring, no service, administrative")
            << QJsonObject{{"tipo_gasto", "recurrente"}, {"id_servicio", QJsonValue()},
                           {"economico_ambito", "administrativo"}}
            << false << true << false;
        // A recurring row without a service is kept when it is administrative; with an operating
        // scope it is excluded.
        QTest::newRow("recurring, no service, operating: excluded")
            << QJsonObject{{"tipo_gasto", "recurrente"}, {"economico_ambito", "operativo"}} << true << false << false;
        // A service of 0 means no service, yet the row is still excluded because it is recurring
        // and not administrative.
        QTest::newRow("recurring with service 0: not tied to a service, operating")
            << QJsonObject{{"tipo_gasto", "recurrente"}, {"id_servicio", 0}} << true << false << false;
        QTest::newRow("eventual administrative")
            << QJsonObject{{"tipo_gasto", "eventual"}, {"economico_ambito", " Administrativo"}} << false << true
            << false;
        QTest::newRow("eventual with a service stays")
            << QJsonObject{{"tipo_gasto", "eventual"}, {"id_servicio", 4}} << false << false << true;
    }

    void clasificacion()
    {
        QFETCH(QJsonObject, row);
        QTEST(debeExcluirDeEgresosEventualesRentabilidad(row), "excluido");
        QTEST(esEgresoAdministrativoRentabilidad(row), "administrativo");
        QTEST(esEgresoOperativoEventualRentabilidad(row), "operativo");
    }

    void totalesYFiltros()
    {
        // Each row tries one form: text amount, administrative scope, negative amount, recurring
        // with a service, text unit, and small fractions. The id_gasto values let the filter
        // checks name the rows that remain.
        const QList<QJsonObject> rows{
            fila({{"id_gasto", 1}, {"monto", 100.25}, {"id_ejecutora", 3}}),
            fila({{"id_gasto", 2}, {"monto", "120"}, {"id_ejecutora", 3}}),
            fila({{"id_gasto", 3}, {"monto", 50}, {"economico_ambito", "administrativo"}}),
            fila({{"id_gasto", 4}, {"monto", -10}}),
            fila({{"id_gasto", 5}, {"monto", 999}, {"tipo_gasto", "recurrente"}, {"id_servicio", 2}}),
            fila({{"id_gasto", 6}, {"monto", 30}, {"id_ejecutora", "4"}, {"tipo_gasto", "recurrente"},
                  {"economico_ambito", "administrativo"}}),
            fila({{"id_gasto", 7}, {"monto", 0.1}}),
            fila({{"id_gasto", 8}, {"monto", 0.2}}),
        };
        // Rows 2 and 4 add nothing, as their amounts are text and negative; row 5 is recurring and
        // tied to a service, so it is excluded.
        const TotalesEventualesRentabilidad t = totalesEventualesRentabilidad(rows);
        // 100.25 + 0.1 + 0.2 exactly, not 100.55000000000001.
        QCOMPARE(t.operativos.toString(), QStringLiteral("100.55"));
        // 50 from row 3 and 30 from row 6, which is recurring but administrative and without a
        // service.
        QCOMPARE(t.administrativos, d("80"));

        const auto ids = [](const QList<QJsonObject> &lista) {
            QList<int> out;
            for (const QJsonObject &o : lista)
                out << o.value("id_gasto").toInt();
            return out;
        };
        // No set means no restriction, and even the excluded row 5 passes: this filter looks at
        // the unit, not at the kind of expense.
        QCOMPARE(ids(filtrarEventualesPorAlcanceEjecutoras(rows, std::nullopt)), (QList<int>{1, 2, 3, 4, 5, 6, 7, 8}));
        // An empty set is the opposite of no set: no unit is allowed, so even the administrative
        // row without a unit is dropped.
        QCOMPARE(ids(filtrarEventualesPorAlcanceEjecutoras(rows, QSet<qint64>{})), QList<int>{});
        // Row 3 has no unit but is administrative, so it passes for any non-empty scope tried
        // here. Rows 4, 5, 7 and 8 have no unit either and are dropped.
        QCOMPARE(ids(filtrarEventualesPorAlcanceEjecutoras(rows, QSet<qint64>{3})), (QList<int>{1, 2, 3}));
        // Row 6 carries its unit as the text "4" and still matches the number 4.
        QCOMPARE(ids(filtrarEventualesPorAlcanceEjecutoras(rows, QSet<qint64>{4})), (QList<int>{3, 6}));
        QCOMPARE(ids(filtrarDetalleEventualesRentabilidad(rows, true)), (QList<int>{3, 6}));
        // Rows 2 and 4 are listed although their amounts do not count in the totals, so adding up
        // the detail needs the same amount rules. Row 5 is in neither list.
        QCOMPARE(ids(filtrarDetalleEventualesRentabilidad(rows, false)), (QList<int>{1, 2, 4, 7, 8}));
    }

    void eventualesAtribuidos()
    {
        const QList<QJsonObject> rows{
            fila({{"id_servicio", 7}, {"monto", 40}}),
            fila({{"id_servicio", " 7 "}, {"monto", 2.5}}),
            fila({{"id_servicio", "7.0"}, {"monto", 1000}}),
            fila({{"id_servicio", true}, {"monto", 1000}}),
            fila({{"id_servicio", 7}, {"monto", QJsonValue()}}),
            fila({{"id_servicio", 7}, {"monto", 300}, {"tipo_gasto", "recurrente"}}),
            fila({{"monto", 5}}),
        };
        // 40 + 2.5: the text " 7 " is trimmed and read as 7, while "7.0" and true are not taken as
        // ids. The null amount, the recurring row and the row without a service add nothing.
        QCOMPARE(eventualesAtribuidosAlServicio(7, rows), d("42.5"));
        QCOMPARE(eventualesAtribuidosAlServicio(8, rows), Decimal());
    }
};

KORVAN_TEST_MAIN(TstRentabilidadViajeEngine)

} // namespace tst_rentabilidad_viaje_engine

#include "tst_rentabilidad_viaje_engine.moc"
