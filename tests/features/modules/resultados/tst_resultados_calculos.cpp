/*
 * Pins the arithmetic of the results domain with small hand-computed figures: trip aggregates,
 * merged months, labour and tax groups, freight shares, and the alignment of expenses with an
 * analytic summary or a snapshot. Inputs come from the builders at the top, and nested group lists
 * are flattened to one text so that a row can state a whole tree. Many cases sit just beside a
 * tolerance or a rounding step, so changing a threshold or the order of operations shows up here.
 * The slots keep no state between them.
 */
#include "features/modules/resultados/domain/egresos_periodo_context.h"
#include "features/modules/resultados/domain/fiscal_alcance_ejecutora.h"
#include "features/modules/resultados/domain/rentabilidad_viaje_engine.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>
#include "test_main.h"

#include <stdexcept>

// These lists are used as test-data columns, which requires a declared metatype, and the
// declarations must stand outside the namespaces.
Q_DECLARE_METATYPE(QList<CompensacionPeriodoItem>)
Q_DECLARE_METATYPE(QList<GastoPendiente>)
Q_DECLARE_METATYPE(QList<MovimientoPlanilla>)
Q_DECLARE_METATYPE(QList<Servicio>)

namespace tst_resultados_calculos {

namespace {

// Going through text keeps values such as 0.0051 exact, which a double would not. The text must
// parse, as the result is dereferenced unchecked.
Decimal d(const char *texto)
{
    return *Decimal::fromString(QString::fromLatin1(texto));
}

// Text that is not a JSON object yields an empty object without any error, so a typo in a literal
// shows up as missing figures.
QJsonObject json(const char *texto)
{
    return QJsonDocument::fromJson(QByteArray(texto)).object();
}

// "Group 10.00 [Line 10.00 (Figure 1.00*, Deduction 2.00-)]" per group, "; " between.
QString arbol(const QList<GenericaEgresoTotales> &grupos, bool conFiguras = false)
{
    QStringList gs;
    for (const GenericaEgresoTotales &g : grupos) {
        QStringList ls;
        for (const EspecificaEgresoTotales &l : g.especificas) {
            QString t = l.especifica + QLatin1Char(' ') + l.comprometido.toString();
            // A paid amount is printed just when it is not zero, which keeps the expected texts of
            // the other cases short.
            if (l.pagado != Decimal())
                t += QStringLiteral(" pagado ") + l.pagado.toString();
            if (conFiguras && !l.detalles.isEmpty()) {
                QStringList fs;
                for (const EgresoDetalleMetrica &f : l.detalles)
                    fs << f.etiqueta + QLatin1Char(' ') + f.valor.toString() + (f.destacado ? "*" : "")
                            + (f.esDeduccion ? "-" : "") + (f.esPorcentaje ? "%" : "");
                t += QStringLiteral(" (") + fs.join(QStringLiteral(", ")) + QLatin1Char(')');
            }
            ls << t;
        }
        gs << g.generica + QLatin1Char(' ') + g.comprometido.toString() + QStringLiteral(" [") + ls.join(QStringLiteral(", "))
                + QLatin1Char(']');
    }
    return gs.join(QStringLiteral("; "));
}

// The default concept makes the item an employer contribution. An empty name becomes no name at
// all, which is how the "Sin trabajador" line is reached. An idGasto ties the item to an expense,
// so that the two can be checked for double counting.
CompensacionPeriodoItem aporte(const char *monto, std::optional<qint64> idGasto = std::nullopt,
                               const QString &nombre = QStringLiteral("Ana"), const QString &concepto = QStringLiteral("aporte_empleador"))
{
    CompensacionPeriodoItem c;
    c.conceptoCompensacion = concepto;
    c.montoComprometido = d(monto);
    c.trabajadorNombre = nombre.isEmpty() ? std::nullopt : std::optional<QString>(nombre);
    c.idGasto = idGasto;
    return c;
}

// Classified under the ESSALUD line of "Cargas sociales", so it competes with contributions and
// payroll for the same charge.
GastoPendiente gastoEssalud(qint64 id, const char *monto)
{
    GastoPendiente g;
    g.idGasto = id;
    g.montoTotal = d(monto);
    g.economicoGenerica = QStringLiteral("Cargas sociales");
    g.economicoEspecifica = QStringLiteral("ESSALUD");
    return g;
}

// An empty name leaves nombreCompleto unset, and the group line then falls back to the worker's
// id.
MovimientoPlanilla movimiento(qint64 id, const char *aporteEmpleador, const QString &nombre = {})
{
    MovimientoPlanilla m;
    m.idTrabajador = id;
    m.aporteEmpleador = d(aporteEmpleador);
    if (!nombre.isEmpty())
        m.nombreCompleto = nombre;
    return m;
}

// Direct cost is fixed at 10 and IGV at 5, so an income of 100 gives an operating profit of 90.
// Net profit is passed in and deliberately does not follow from the other figures; a sum of nets
// can thus be told from a net worked out again.
RentabilidadViajeResult item(const char *ingreso, const char *eventuales, const char *neta)
{
    RentabilidadViajeResult r;
    r.servicio.idServicio = 1;
    r.servicio.estado = QStringLiteral("confirmado");
    r.ingreso = d(ingreso);
    r.costoDirecto = d("10");
    r.utilidadOperativa = r.ingreso - r.costoDirecto;
    r.gastosEventuales = d(eventuales);
    r.igvPorPagar = d("5");
    r.utilidadNeta = d(neta);
    return r;
}

// The freight goes into totalFactura, which is the weight used when sharing amounts, and the cost
// into the programmed recurring amount. The state is always "completo".
Servicio servicio(qint64 id, const char *flete, const char *costo = "0", std::optional<qint64> ejecutora = std::nullopt)
{
    Servicio s;
    s.idServicio = id;
    s.totalFactura = d(flete);
    s.montoRecurrenteProgramado = d(costo);
    s.estadoServicioOperativo = QStringLiteral("completo");
    s.idEjecutora = ejecutora;
    return s;
}

// QMap iterates in key order, so the text lists services by id whatever order they were given in.
QString partesTexto(const QMap<qint64, Decimal> &m)
{
    QStringList out;
    for (auto it = m.cbegin(); it != m.cend(); ++it)
        out << QStringLiteral("%1:%2").arg(it.key()).arg(it.value().toString());
    return out.join(QLatin1Char(' '));
}

} // namespace

// Q_OBJECT in a .cpp needs the .moc include at the end of the file. A slot ending in _data
// supplies the rows for the slot of the same name.
class TstResultadosCalculos : public QObject
{
    Q_OBJECT

private slots:
    void agregado_data()
    {
        QTest::addColumn<QString>("eventualesPeriodo"); // "": no snapshot
        QTest::addColumn<QString>("gastosEventuales");
        QTest::addColumn<QString>("utilidadBruta");
        QTest::addColumn<QString>("igvPorPagar");
        // Two items: freight 100 + 200, eventual 60 + 40, net 20 + 30, IGV payable 5 each.
        QTest::newRow("no snapshot: the items' sums") << "" << "100.00" << "180.00" << "10.00";
        // The excess is 0.004, so the items' 100 stays: 300 − 20 − 100 = 180. The IGV still comes
        // from the snapshot, whatever happens to the eventual costs.
        QTest::newRow("period exceeds by less than 0.005: kept") << "100.004" << "100.00" << "180.00" << "-20.00";
        // The period's 130 replaces the items' 100, so gross profit is 280 − 130 = 150.
        QTest::newRow("period exceeds by more: replaces, gross profit drops")
            << "130" << "130.00" << "150.00" << "-20.00";
    }

    void agregado()
    {
        QFETCH(QString, eventualesPeriodo);
        std::optional<RentabilidadPeriodoSnapshot> snapshot;
        if (!eventualesPeriodo.isEmpty()) {
            snapshot = RentabilidadPeriodoSnapshot::vacio(QStringLiteral("202505"));
            // The period figure is split into an operating and an administrative part, 130 being
            // 100 + 30, so the expected totals hold just if both parts are added.
            snapshot->eventualesOperativos = *Decimal::fromString(eventualesPeriodo) - d("30");
            snapshot->eventualesAdministrativos = d("30");
            snapshot->igvPorPagar = d("-20");
        }
        const RentabilidadViajeResult r = resumenAgregado({item("100", "60", "20"), item("200", "40", "30")}, snapshot);
        QTEST(r.gastosEventuales.toString(), "gastosEventuales");
        QTEST(r.utilidadBruta.toString(), "utilidadBruta");
        QTEST(r.igvPorPagar.toString(), "igvPorPagar");
        // Net profit stays the items' sum whatever replaced the rest.
        QCOMPARE(r.utilidadNeta, d("50"));
        QCOMPARE(r.ingreso, d("300"));
        // The aggregate keeps the negative IGV of -20, but the totals of tax charges count it as
        // 0.
        if (snapshot)
            QCOMPARE(totalesCargasFiscalesParaVista({}, snapshot).igv, Decimal());
    }

    void agregadoSinItems()
    {
        try {
            // There is no neutral result for an empty list: the function throws std::logic_error,
            // so callers need at least one item.
            resumenAgregado({}, std::nullopt);
            QFAIL("no failure");
        } catch (const std::logic_error &e) {
            QCOMPARE(QString::fromUtf8(e.what()), QStringLiteral("resumenAgregado requiere al menos un ítem"));
        }
    }

    void soloCompletos()
    {
        // Neither of its two states marks this trip as complete, unlike the second item, whose
        // estado is "confirmado".
        RentabilidadViajeResult abierto = item("100", "30", "40");
        abierto.servicio.estado = QStringLiteral("borrador");
        abierto.servicio.estadoServicioOperativo = QStringLiteral("pendiente");
        const RentabilidadViajeResult r = resumenConGastosSoloCompletos({abierto, item("50", "0", "5")}, std::nullopt);
        // One direct cost of 10 is left, as the open trip's does not count.
        QCOMPARE(r.costoDirecto, d("10"));
        // Income still includes both trips: 100 + 50 − 10 = 140.
        QCOMPARE(r.utilidadOperativa, d("140"));
        // Eventual expenses are not filtered by state, so the open trip's 30 comes off: 140 − 30 =
        // 110.
        QCOMPARE(r.utilidadBruta, d("110"));
        // Net profit is the plain sum of the items, 40 + 5, and is not derived from the lines
        // above.
        QCOMPARE(r.utilidadNeta, d("45"));
    }

    void periodoComoResultado_data()
    {
        QTest::addColumn<QString>("ventas");
        QTest::addColumn<QString>("rentaMes");
        QTest::addColumn<bool>("hay");
        QTest::addColumn<QString>("neta");
        QTest::newRow("empty period: none") << "0" << "0" << false << "";
        // A small negative amount counts as content. The result is 0 − 10 + 0.01 = -9.99, with the
        // IGV of -0.5 and the labour of 0.5 cancelling out.
        QTest::newRow("only income tax of -0.01") << "0" << "-0.01" << true << "-9.99";
        // 118 / 1.18 gives a base of 100 and an IGV of 18, while the net starts from the full
        // sales: 118 − 10 − 2 = 106.
        QTest::newRow("sales split at 1.18") << "118" << "2" << true << "106.00";
    }

    void periodoComoResultado()
    {
        QFETCH(QString, ventas);
        QFETCH(QString, rentaMes);
        QFETCH(bool, hay);
        RentabilidadPeriodoSnapshot s = RentabilidadPeriodoSnapshot::vacio(QStringLiteral("202502"));
        s.ventasPeriodo = *Decimal::fromString(ventas);
        s.rentaMes = *Decimal::fromString(rentaMes);
        // Rows with figures also get a cost, an IGV and a labour charge; the empty row must keep
        // all of them at zero, or it would no longer test the missing result.
        if (ventas != QLatin1String("0") || rentaMes != QLatin1String("0")) {
            s.costoOperativoPeriodo = d("10");
            s.igvPorPagar = d("-0.5");
            s.cargasLaborales = d("0.5");
        }
        const std::optional<RentabilidadViajeResult> r = resumenDesdeSnapshotPeriodo(s);
        QCOMPARE(r.has_value(), hay);
        if (!r)
            return;
        QTEST(r->utilidadNeta.toString(), "neta");
        // The two parts have to add up to the income exactly, so rounding may not lose a cent
        // between them.
        QCOMPARE(r->igv + r->base, r->ingreso);
        // Id 0 marks a result that belongs to no real service; its date is the first day of the
        // period.
        QCOMPARE(r->servicio.idServicio, 0);
        QCOMPARE(r->servicio.fechaServicio, QDate(2025, 2, 1));
        // The made-up service has to pass as complete, or code that filters by completeness would
        // drop the whole period.
        QVERIFY(servicioCompletoParaRentabilidad(r->servicio));
    }

    void fusionDeMeses()
    {
        // No months give no snapshot, rather than one full of zeros.
        QVERIFY(!agregarSnapshotsRentabilidad({}));
        RentabilidadPeriodoSnapshot a = RentabilidadPeriodoSnapshot::vacio(QStringLiteral("202501"));
        a.viajesEnMes = 0;
        a.ventasPeriodo = d("100");
        a.pagoCuentaMes = d("1.5");
        a.tasaRenta = 0.015;
        a.igvPorPagarPorServicio.insert(1, d("3"));
        a.rentaEjercicio = json(R"({"meses": []})");
        a.resumenFv621 = json(R"({"resumen_igv": {"igv_debito": 18, "igv_credito": 8}})");
        a.laborDesglose = LaborRentabilidadDesglose{d("10"), 1, {}, {}};
        const std::optional<RentabilidadPeriodoSnapshot> uno = agregarSnapshotsRentabilidad({a});
        QVERIFY(uno);
        // Even a single month comes out labelled "multi".
        QCOMPARE(uno->periodo, QStringLiteral("multi"));
        // A trip count of 0 comes out as 1. Further down, 0 and 3 give 3 and not 4, so the empty
        // month adds nothing of its own.
        QCOMPARE(uno->viajesEnMes, 1);
        // Figures by service and the annual map are dropped in the merge, even with one month as
        // input.
        QVERIFY(uno->igvPorPagarPorServicio.isEmpty() && uno->rentaEjercicio.isEmpty());

        RentabilidadPeriodoSnapshot b = RentabilidadPeriodoSnapshot::vacio(QStringLiteral("202502"));
        b.viajesEnMes = 3;
        b.ventasPeriodo = d("50");
        // Set far from the true figure so that a plain sum of the monthly amounts would show at
        // once.
        b.igvPorPagar = d("999");
        b.pagoCuentaMes = d("2");
        // The text "1,000" counts as 1000 here, unlike in the analytic reply, where a thousands
        // comma reads as zero.
        b.resumenFv621 = json(R"({"resumen_igv": {"igv_debito": "1,000", "igv_credito": 500}})");
        b.laborDesglose = LaborRentabilidadDesglose{d("5"), 2, {}, d("1")};
        const std::optional<RentabilidadPeriodoSnapshot> dos = agregarSnapshotsRentabilidad({a, b});
        QCOMPARE(dos->viajesEnMes, 3);
        QCOMPARE(dos->ventasPeriodo, d("150"));
        // The second month sets no rate of its own, and the first month's 0.015 is kept.
        QCOMPARE(dos->tasaRenta, 0.015);
        // The merged summary's payable (1018 − 508), not the summed figures.
        QCOMPARE(dos->igvPorPagar, d("510"));
        // The advance is the sum of the monthly pagoCuentaMes values, 1.5 + 2.
        QCOMPARE(dos->adelantoMes, d("3.5"));
        // Workers are added as counts, 1 + 2, with no check for the same person in both months. A
        // last amount missing on one side does not erase the other's.
        QCOMPARE(dos->laborDesglose, (LaborRentabilidadDesglose{d("15"), 3, {}, d("1")}));
    }

    void gruposLabor_data()
    {
        QTest::addColumn<QList<CompensacionPeriodoItem>>("compensaciones");
        QTest::addColumn<QList<GastoPendiente>>("gastos");
        QTest::addColumn<bool>("incluirGastos");
        QTest::addColumn<QList<MovimientoPlanilla>>("planilla");
        QTest::addColumn<QString>("grupos");
        QTest::addColumn<QString>("essalud"); // "": no breakdown
        QTest::addColumn<QString>("otras");

        using Items = QList<CompensacionPeriodoItem>;
        using Gastos = QList<GastoPendiente>;
        using Movs = QList<MovimientoPlanilla>;
        // The concept is matched after trimming and without regard to case, so Bea's odd spelling
        // counts. Ana's 0.0051 and 10 join in one line, her 0.005 is lost, and the total is
        // 10.0051 + 7 + 4 = 21.0051.
        QTest::newRow("0.005 ignored, 0.0051 counts; one worker's items add up")
            << Items{aporte("0.005"), aporte("0.0051"), aporte("10", std::nullopt, QStringLiteral("Ana")),
                     aporte("4", std::nullopt, QString()),
                     aporte("7", std::nullopt, QStringLiteral("Bea"), QStringLiteral("  APORTE_Empleador "))}
            << Gastos{} << true << Movs{}
            << "EsSalud / aporte empleador 21.0051 [Ana 10.0051, Bea 7.00, Sin trabajador 4.00]" << "21.0051" << "0.00";
        // Expense 5 is dropped because the item already carries its id; expense 6 stays as a group
        // of its own. The breakdown takes its EsSalud from the contributions alone, so it says 30
        // and not 42.
        QTest::newRow("an expense carried by an item counts once")
            << Items{aporte("30", 5)} << Gastos{gastoEssalud(5, "30"), gastoEssalud(6, "12")} << true << Movs{}
            << "EsSalud / aporte empleador 30.00 [Ana 30.00]; Cargas sociales 12.00 [ESSALUD 12.00]" << "30.00"
            << "0.00";
        // The negative movement is left out, giving 9 + 3 = 12, and worker 9 is shown by id for
        // want of a name.
        QTest::newRow("without expenses the payroll stands in, by worker")
            << Items{} << Gastos{gastoEssalud(6, "12")} << false
            << Movs{movimiento(8, "9", QStringLiteral("Carla")), movimiento(9, "3"), movimiento(10, "-4")}
            << "EsSalud 12.00 [Carla 9.00, Trabajador 9 3.00]" << "12.00" << "0.00";
        // The payroll's 9 must not be added to an expense that already stands for the same charge,
        // so the total stays at 12 instead of 21.
        QTest::newRow("an expense line named ESSALUD: no payroll group")
            << Items{} << Gastos{gastoEssalud(6, "12")} << true << Movs{movimiento(8, "9")}
            << "Cargas sociales 12.00 [ESSALUD 12.00]" << "12.00" << "0.00";
        // 0.004 is below the tolerance, so there is neither a group nor a breakdown, as opposed to
        // a breakdown of zeros.
        QTest::newRow("nothing above 0.005: no breakdown") << Items{aporte("0.004")} << Gastos{} << true << Movs{}
                                                           << "" << "" << "";
    }

    void gruposLabor()
    {
        QFETCH(QList<CompensacionPeriodoItem>, compensaciones);
        QFETCH(QList<GastoPendiente>, gastos);
        QFETCH(bool, incluirGastos);
        QFETCH(QList<MovimientoPlanilla>, planilla);
        QFETCH(QString, essalud);
        // The period is written with a dash here, whereas the tax groups take it as six digits.
        const QList<GenericaEgresoTotales> grupos =
            buildLaborGrupos(compensaciones, {}, {}, gastos, incluirGastos, QStringLiteral("2025-05"), planilla);
        QTEST(arbol(grupos), "grupos");
        // Must run after buildLaborGrupos, since it reads the groups built there alongside the raw
        // inputs.
        const auto desglose = buildLaborRentabilidadDesglose(compensaciones, grupos, planilla, gastos);
        QCOMPARE(desglose.has_value(), !essalud.isEmpty());
        if (desglose) {
            QTEST(desglose->essalud.toString(), "essalud");
            QTEST(desglose->otrasCargas.toString(), "otras");
        }
    }

    void fusionLabor()
    {
        // Several months without a breakdown give none, not an empty one.
        QVERIFY(!fusionarLaborDesglose({std::nullopt, std::nullopt}));
        const LaborRentabilidadDesglose a{d("2"), 1, {{QStringLiteral("Bono"), d("1")}, {QStringLiteral("Neto"), d("3")}}, d("1")};
        const LaborRentabilidadDesglose b{d("1"), 2, {{QStringLiteral("Bono"), d("4")}}, {}};
        // A month without a breakdown in the middle is skipped and does not void the rest.
        const auto f = fusionarLaborDesglose({a, std::nullopt, b});
        QCOMPARE(f->essalud, d("3"));
        QCOMPARE(f->trabajadores, 3);
        // Concepts are joined by name, so Bono is 1 + 4 = 5, while Neto, present in one month,
        // keeps its 3.
        QCOMPARE(f->conceptos, (QList<LaborCompensacionConcepto>{{QStringLiteral("Bono"), d("5")}, {QStringLiteral("Neto"), d("3")}}));
    }

    void gruposImpuestos_data()
    {
        QTest::addColumn<QByteArray>("resumen");
        // The annual map does more than add lines: when present, the income tax group changes its
        // name and layout.
        QTest::addColumn<QByteArray>("anual"); // empty: none
        QTest::addColumn<QString>("grupos");
        QTest::newRow("empty summary") << QByteArray("{}") << QByteArray() << "";
        // 18 − 30 is negative, so the group shows 0.00 and the payable line is left out, while
        // debit and credit keep their real amounts.
        QTest::newRow("credit above debit: group 0, no payable line")
            << QByteArray(R"({"resumen_igv": {"igv_debito": 18, "igv_credito": 30}})") << QByteArray()
            << "IGV por pagar 0.00 [IGV débito 18.00 (Cas. 100 0.00, Cas. 101 18.00*, Total ventas 18.00), "
               "IGV crédito 30.00 (Base imponible 0.00, IGV crédito 30.00*, Total compras 30.00)]";
        // With no debit or credit to list, the net figure alone makes the line, and its thousands
        // comma is accepted.
        QTest::newRow("only the net figure, as text with a comma")
            << QByteArray(R"({"resumen_igv": {"igv_neto_operativo": "1,050"}})") << QByteArray()
            << "IGV por pagar 1050.00 [IGV por pagar 1050.00 (Cas. 101 0.00, IGV crédito 0.00-, Detracciones 0.00-, "
               "IGV por pagar 1050.00*)]";
        // The summary has no taxable base of its own, so the 200 of taxed sales serves as one. The
        // line shows 200 × 0.015 = 3.00, but the group total and the advance figure stay at 0.00.
        // The rate is printed as the fraction it is stored as, followed by the percent sign.
        QTest::newRow("rate without advance: 200 × 0.015")
            << QByteArray(R"({"resumen_renta": {"pago_cuenta": 0, "tasa_aplicada": 0.015}, "resumen_igv": {"ventas_gravadas": 200}})")
            << QByteArray()
            << "IGV por pagar 0.00 [Ventas gravadas 200.00 (Base imponible 200.00, IGV débito 0.00, Total ventas 200.00*)]; "
               "Renta por pagar 0.00 [Base imponible 200.00 (Base imponible 200.00*, IGV débito 0.00, Total ventas 200.00), "
               "Renta por pagar 3.00 (Base imponible 200.00, Tasa renta 0.015%, Pago a cuenta 0.00*)]";
        // 10 − 15 would be -5, so the figure stops at 0.00; the group and the line still show the
        // full advance of 10.
        QTest::newRow("paid above the advance: nothing negative")
            << QByteArray(R"({"resumen_renta": {"pago_cuenta": 10}, "cierre": {"impuesto_renta_pagado": 15}})")
            << QByteArray()
            << "Renta por pagar 10.00 [Renta por pagar 10.00 (Base imponible 0.00, Pago a cuenta 10.00, Pagado 15.00-, "
               "Renta por pagar 0.00*)]";
        // The negative base is 0.00 as a line amount but keeps its -80 in the detail. The balance
        // of -25 turns into a positive 25 under "Saldo a favor". The group total is the advance of
        // 4 alone, not the sum of its lines.
        QTest::newRow("annual map: negative net taxable, balance in favour")
            << QByteArray(R"({"resumen_renta": {"pago_cuenta": 4}})")
            << QByteArray(R"({"renta_neta_imponible_ytd": -80, "saldo_regularizar": -25, "gastos_deducibles": {"cargas_laborales": {"planilla_ytd": 7}}})")
            << "Impuesto a la renta 4.00 [Planilla (cargas laborales) 7.00 (Neto + aporte empleador 7.00*), "
               "Renta neta imponible YTD 0.00 (Renta neta imponible -80.00*), "
               "Pago a cuenta (adelanto mensual) 4.00 (Adelanto del mes 4.00*), Saldo a favor 25.00 (A favor 25.00*)]";
        // An annual map is enough to create the group, even when no line passes the tolerance.
        QTest::newRow("balance within 0.005: no line")
            << QByteArray(R"({"resumen_renta": {}})") << QByteArray(R"({"saldo_regularizar": 0.004})")
            << "Impuesto a la renta 0.00 []";
    }

    void gruposImpuestos()
    {
        QFETCH(QByteArray, resumen);
        QFETCH(QByteArray, anual);
        // Absent and empty are different inputs: nullopt means no annual map, while an empty
        // object would still count as one.
        std::optional<QJsonObject> renta;
        if (!anual.isEmpty())
            renta = QJsonDocument::fromJson(anual).object();
        QTEST(arbol(buildImpuestosGrupos(QJsonDocument::fromJson(resumen).object(), QStringLiteral("202505"), renta), true),
              "grupos");
    }

    void reparto_data()
    {
        QTest::addColumn<QString>("monto");
        QTest::addColumn<QList<Servicio>>("servicios");
        QTest::addColumn<QString>("partes");
        // Equal freights make every share a third, so the cents left over by rounding are easy to
        // see.
        const QList<Servicio> tres{servicio(1, "50"), servicio(2, "50"), servicio(3, "50")};
        // The first two shares are rounded to 33.33, and the third is 100 − 66.66 = 33.34.
        QTest::newRow("100 over three: the last takes the rest") << "100" << tres << "1:33.33 2:33.33 3:33.34";
        // The same rule holds below zero: -50 + 33.34 leaves -16.66 for the last.
        QTest::newRow("-50 alike") << "-50" << tres << "1:-16.67 2:-16.67 3:-16.66";
        QTest::newRow("0.0004: nothing") << "0.0004" << tres << "";
        // A total freight of 0 cannot serve as a divisor, so the map comes back empty and the
        // amount stays unshared.
        QTest::newRow("no freight: nothing") << "10" << QList<Servicio>{servicio(1, "0")} << "";
        QTest::newRow("by freight") << "10" << QList<Servicio>{servicio(1, "1"), servicio(2, "2")} << "1:3.33 2:6.67";
    }

    void reparto()
    {
        QFETCH(QString, monto);
        QFETCH(QList<Servicio>, servicios);
        const QMap<qint64, Decimal> partes = repartirMontoPorFleteServicios(servicios, *Decimal::fromString(monto));
        QTEST(partesTexto(partes), "partes");
        // Rounding must not create or lose money, so the shares have to add up to the amount
        // exactly. An empty map is exempt, because there nothing was shared.
        if (!partes.isEmpty()) {
            Decimal suma;
            for (const Decimal p : partes)
                suma += p;
            QCOMPARE(suma, *Decimal::fromString(monto));
        }
    }

    void alineacionAnalitica()
    {
        // The amounts ending in .004 test rounding to cents: 40.004 becomes 40 and 10.004 becomes
        // 10, while service 12's 0.004 produces no cost line at all.
        const ResumenEjecutorasResponse resumen = ResumenEjecutorasResponse::fromJson(json(R"({"ejecutoras": [
            {"id_ejecutora": 3, "administrativo_prorrateado": 10.004,
             "resumen_igv": {"ventas_gravadas": 100, "igv_debito": 18, "igv_por_pagar": 8},
             "resumen_renta": {"base_imponible": 0, "tasa_aplicada": 0.015, "pago_cuenta": 1},
             "servicios": [{"id_servicio": 11, "costo_operativo": 40.004, "igv_por_pagar": -12, "renta_pago_cuenta": 9},
                           {"id_servicio": 12, "costo_operativo": 0.004, "igv_por_pagar": -8, "renta_pago_cuenta": 6}]}]})"));
        // Each expense below is a copy that changes what decides its fate. This one belongs to
        // unit 9 and is dropped, although its service 11 is within the scope.
        GastoPendiente otraUnidad;
        otraUnidad.idGasto = 1;
        otraUnidad.idEjecutora = 9;
        otraUnidad.idServicio = 11;
        otraUnidad.tipoGasto = QStringLiteral("eventual");
        // The one input expense that survives: eventual, without a unit, and tied to a service in
        // scope.
        GastoPendiente eventual = otraUnidad;
        eventual.idGasto = 2;
        eventual.idEjecutora.reset();
        // Dropped because the summary's prorated administrative amount takes the place of such
        // expenses; keeping both would count them twice.
        GastoPendiente adminSinUnidad = eventual;
        adminSinUnidad.idGasto = 3;
        adminSinUnidad.economicoAmbito = QStringLiteral("administrativo");
        // Dropped as well, since the operating cost line made for service 11 already stands for
        // the recurring costs.
        GastoPendiente recurrente = eventual;
        recurrente.idGasto = 4;
        recurrente.tipoGasto = QStringLiteral("recurrente");
        CompensacionPeriodoItem suyo = aporte("20");
        suyo.idServicio = 11;
        // It has no service, so it cannot be placed within the scope.
        CompensacionPeriodoItem sinServicio = aporte("50");

        const FiscalAlcanceEjecutora f = alinearEgresosConAnalitico(
            resumen, {suyo, sinServicio}, {otraUnidad, eventual, adminSinUnidad, recurrente}, {3}, {11, 12},
            QStringLiteral("202505"), AlineacionAnaliticoOpciones{std::nullopt, QStringLiteral("MYPE"), {}, 0.01});
        QList<qint64> ids;
        for (const GastoPendiente &g : f.gastos)
            ids << g.idGasto;
        // The order is service cost lines, then real expenses, then the prorated administration.
        // Made-up lines have ids that cannot clash with positive ones: service 11 gives -930000 −
        // 11 = -930011.
        QCOMPARE(ids, (QList<qint64>{-930011, 2, kIdGastoAdministracionProrrateada}));
        QCOMPARE(f.gastos[0].montoTotal, d("40"));
        QCOMPARE(f.gastos[0].economicoEspecifica, QStringLiteral("Servicio #11"));
        // The made-up line is dated on the first day of the period.
        QCOMPARE(f.gastos[0].fechaGasto, QDate(2025, 5, 1));
        QCOMPARE(f.gastos[2].montoTotal, d("10"));
        // The per-service figures replace the units': IGV −20, advance and base 15.
        QCOMPARE(f.igvPorPagar, d("-20"));
        QCOMPARE(f.rentaMes, d("15"));
        const QJsonObject renta = f.resumenFv621.value("resumen_renta").toObject();
        QCOMPARE(renta.value("base_imponible").toDouble(), 15.0);
        QCOMPARE(renta.value("pago_cuenta").toDouble(), 15.0);
        // The rate in both places is the 0.015 of resumen_renta, not the 0.01 passed in the
        // options.
        QCOMPARE(renta.value("tasa_aplicada").toDouble(), 0.015);
        QCOMPARE(f.rentaEjercicio.value("tasa_coeficiente").toDouble(), 0.015);
        QCOMPARE(f.compensaciones.size(), 1);
        // Labour follows the filtered items: 20, not the 70 that both would make.
        QCOMPARE(f.cargasLaborales, d("20"));
        QCOMPARE(arbol(f.gruposLabor), QStringLiteral("EsSalud / aporte empleador 20.00 [Ana 20.00]"));
    }

    void alineacionDesdeSnapshot()
    {
        RentabilidadPeriodoSnapshot s = RentabilidadPeriodoSnapshot::vacio(QStringLiteral("2025"));
        // The five rows differ in what they test: an amount as text, an id as text with a blank
        // group, a recurring cost, an administrative one, and a description with spaces around it.
        s.egresosEventuales = {json(R"({"monto": "50", "tipo_gasto": "eventual"})"),
                               json(R"({"monto": 20.004, "tipo_gasto": "eventual", "id_servicio": "11", "economico_generica": " "})"),
                               json(R"({"monto": 5, "tipo_gasto": "recurrente", "id_servicio": 11})"),
                               json(R"({"monto": 7, "tipo_gasto": "eventual", "economico_ambito": "administrativo"})"),
                               json(R"({"monto": 3, "tipo_gasto": "eventual", "descripcion": " Peaje "})")};
        s.cargasLaborales = d("4.444");
        // Its programmed cost of 120 is what turns into the first expense line; the detraction set
        // below does not alter that amount.
        Servicio cerrado = servicio(11, "100", "120");
        cerrado.modoDetraccion = QStringLiteral("empresa");
        cerrado.detraccion = d("0.01");
        const FiscalAlcanceEjecutora f = alinearEgresosConSnapshot(QStringLiteral("2025"), {cerrado}, s);
        QList<qint64> ids;
        for (const GastoPendiente &g : f.gastos)
            ids << g.idGasto;
        // A text amount is skipped; the recurring row takes its id, then drops out; admin goes last.
        QCOMPARE(ids, (QList<qint64>{-930011, -940000, -940003, -940002}));
        QCOMPARE(f.gastos[0].montoTotal, d("120"));
        // "2025" names no month, so no date can be taken from it; the line has either no date or
        // that of its service.
        QVERIFY(!f.gastos[0].fechaGasto.has_value() || f.gastos[0].fechaGasto == cerrado.fechaServicio);
        QCOMPARE(f.gastos[1].montoTotal, d("20"));
        QCOMPARE(f.gastos[1].idServicio, std::optional<qint64>(11));
        // A group name made of blanks counts as missing and gets the fallback label.
        QCOMPARE(f.gastos[1].economicoGenerica, std::optional<QString>(QStringLiteral("Sin genérica")));
        QCOMPARE(f.gastos[2].descripcion, std::optional<QString>(QStringLiteral("Peaje")));
        QCOMPARE(f.gastos[3].economicoAmbito, QStringLiteral("administrativo"));
        QCOMPARE(f.cargasLaborales, d("4.44"));
        // The snapshot's labour charge, rounded from 4.444 to cents, ends up under the other
        // charges of the breakdown.
        QCOMPARE(f.laborDesglose->otrasCargas, d("4.44"));
        // A year alone gives no date, rather than the first of January.
        QVERIFY(!fechaDesdePeriodo(QStringLiteral("2025")));
    }

    void periodos_data()
    {
        QTest::addColumn<std::optional<QString>>("mes");
        QTest::addColumn<QString>("periodo");
        // Surrounding spaces are ignored and the month is padded to two digits.
        QTest::newRow("one digit month") << std::optional<QString>(QStringLiteral(" 2025-5 ")) << "202505";
        QTest::newRow("month 13") << std::optional<QString>(QStringLiteral("2025-13")) << "";
        QTest::newRow("with a day") << std::optional<QString>(QStringLiteral("2025-05-01")) << "";
        // The conversion is not idempotent: a value already in period form gives an empty text, so
        // it must not be applied twice.
        QTest::newRow("a period already") << std::optional<QString>(QStringLiteral("202505")) << "";
        QTest::newRow("none") << std::optional<QString>() << "";
    }

    void periodos()
    {
        QFETCH(std::optional<QString>, mes);
        QTEST(periodoYyyymmDesdeMesYyyyMm(mes), "periodo");
        QCOMPARE(mesYyyyMmDesdePeriodoYyyymm(QStringLiteral("202505")), QStringLiteral("2025-05"));
        // Text that is not a six-digit period passes through unchanged, which keeps the "multi"
        // label of merged months intact.
        QCOMPARE(mesYyyyMmDesdePeriodoYyyymm(QStringLiteral("multi")), QStringLiteral("multi"));
    }
};

KORVAN_TEST_MAIN(TstResultadosCalculos)

} // namespace tst_resultados_calculos

#include "tst_resultados_calculos.moc"
