/*
 * Checks the rules that sort expenses into taxes, employer charges and payroll, and the totals and
 * derived figures built on them, with plain values and no server. Small helpers turn short text
 * into expenses, catalogue concepts and exact amounts. The first tests fix how a single expense,
 * concept or voucher is judged; the later ones pass lists through agrupar, agruparPorAmbito and
 * fusionarGruposEgreso, whose results arbol flattens into strings so that labels, order and
 * amounts are compared at once. The last two tables cover the labour and income-tax breakdowns at
 * their limits.
 */
#include "features/modules/resultados/domain/egresos_generica_totales.h"
#include "features/modules/resultados/domain/egresos_impuestos_labor.h"

#include <QTest>
#include "test_main.h"

namespace tst_egresos_reglas {

namespace {

// Amounts start as text, so no binary rounding slips in before the comparison. The optional is
// dereferenced without a check, so the text must be a valid number.
Decimal d(const char *texto)
{
    return *Decimal::fromString(QString::fromLatin1(texto));
}

// Keeps absent and empty apart: a null pointer gives no value, while "" gives a value that is
// present but empty. The label rules treat the two differently.
std::optional<QString> texto(const char *t)
{
    return t ? std::optional<QString>(QString::fromUtf8(t)) : std::nullopt;
}

// Builds an expense with only the fields that grouping reads. Pass nullptr for a label the expense
// should lack; paid defaults to 0. Its concept id and detraction flag are left for the test to
// set.
GastoPendiente gasto(qint64 id, const char *total, const char *generica, const char *especifica,
                     const char *pagado = "0")
{
    GastoPendiente g;
    g.idGasto = id;
    g.montoTotal = d(total);
    g.pagado = d(pagado);
    g.economicoGenerica = texto(generica);
    g.economicoEspecifica = texto(especifica);
    return g;
}

// Builds a catalogue concept. By default it has no group and may not be paid from the detraction
// account, so a test that needs either must say so.
Economico economico(qint64 id, const char *generica, const char *especifica, bool permite = false,
                    const char *grupo = nullptr)
{
    Economico e;
    e.idEconomico = id;
    e.generica = texto(generica);
    e.especifica = texto(especifica);
    e.grupo = texto(grupo);
    e.permitePagoCuentaDetracciones = permite;
    return e;
}

// "generic: committed/paid/accrued [specific: committed ...]" of each group, in order.
QStringList arbol(const QList<GenericaEgresoTotales> &grupos)
{
    // Lines are appended in the order received, so comparing two lists checks the sorting as well
    // as the sums. Amounts print with two decimals, as in 200.00.
    QStringList out;
    for (const GenericaEgresoTotales &g : grupos) {
        QStringList lineas;
        for (const EspecificaEgresoTotales &l : g.especificas)
            lineas << l.especifica + QStringLiteral(": ") + l.comprometido.toString() + QLatin1Char('/')
                    + l.pagado.toString() + QLatin1Char('/') + l.devengado.toString();
        out << g.generica + QStringLiteral(": ") + g.comprometido.toString() + QLatin1Char('/')
                + g.pagado.toString() + QLatin1Char('/') + g.devengado.toString() + QStringLiteral(" [")
                + lineas.join(QStringLiteral("; ")) + QLatin1Char(']');
    }
    return out;
}

} // namespace

class TstEgresosReglas : public QObject
{
    Q_OBJECT

private slots:
    // Taxes-and-charges rubric, employer charges and payroll through payables, on expenses.
    void reglasDeGasto_data()
    {
        // The last three columns are the expected answers of three separate functions, so one row
        // shows how the rules exclude or overlap each other. Values in a row must follow the order
        // of these columns.
        QTest::addColumn<QString>("generica");
        QTest::addColumn<QString>("grupo");
        QTest::addColumn<QString>("especifica");
        QTest::addColumn<bool>("permite");
        QTest::addColumn<QString>("total");
        QTest::addColumn<bool>("rubro");
        QTest::addColumn<bool>("cargaEmpleador");
        QTest::addColumn<bool>("planillaViaPagos");
        // Blanks around the label and its capital letter are ignored in the comparison.
        QTest::newRow("detractions with blanks: in the rubric")
            << " Detracciones " << "" << "" << false << "10" << true << false << false;
        // The same word that counts as a generic label does not count as a group.
        QTest::newRow("a group of detractions alone: not in the rubric")
            << "" << "detracciones" << "" << false << "10" << false << false << false;
        // Unlike detractions, taxes do count as a group. They also win over the ESSALUD specific,
        // which would otherwise make this 10 an employer charge.
        QTest::newRow("group taxes: in the rubric, never an employer charge")
            << "Otros" << " IMPUESTOS" << "EsSalud" << false << "10" << true << false << false;
        QTest::newRow("ESSALUD above 0.005: employer charge")
            << "Planilla" << "" << "ESSALUD" << false << "0.01" << false << true << false;
        // The limit is exclusive: an amount must be greater than 0.005, so 0.01 passes in the row
        // above and 0.005 itself does not.
        QTest::newRow("ESSALUD at 0.005: not an employer charge")
            << "Planilla" << "" << "ESSALUD" << false << "0.005" << false << false << false;
        // The flag puts the expense in both the rubric and the employer charges, whatever its
        // labels say.
        QTest::newRow("payable from the detraction account: an employer charge")
            << "Cargas" << "" << "SCTR" << true << "40" << true << true << false;
        // The flag is stronger than the AFP/ONP label. With it off, the next row's expense of the
        // same kind becomes payroll instead.
        QTest::newRow("AFP/ONP payable from that account: not payroll through payables")
            << "Planilla" << "" << "AFP/ONP" << true << "40" << true << true << false;
        QTest::newRow("AFP/ONP: payroll through payables")
            << "Planilla" << "" << " afp/onp " << false << "40" << false << false << true;
        QTest::newRow("pago de planilla: payroll through payables")
            << "Planilla" << "" << "Pago de planilla" << false << "40" << false << false << true;
    }

    void reglasDeGasto()
    {
        QFETCH(QString, generica);
        QFETCH(QString, grupo);
        QFETCH(QString, especifica);
        QFETCH(bool, permite);
        QFETCH(QString, total);
        GastoPendiente g;
        g.idGasto = 1;
        // The labels are optional fields, so assigning even an empty string makes them present.
        // Rows with "" therefore test empty text, not a missing value.
        g.economicoGenerica = generica;
        g.economicoGrupo = grupo;
        g.economicoEspecifica = especifica;
        g.permitePagoCuentaDetraccionesRubro = permite;
        g.montoTotal = *Decimal::fromString(total);
        QTEST(gastoEnImpuestosYCargas(g), "rubro");
        QTEST(gastoEnCargasEmpleadorImpuestos(g), "cargaEmpleador");
        // The empty catalogue leaves the expense's own fields as the only source for the decision.
        QTEST(gastoEsPlanillaViaPagos(g, {}), "planillaViaPagos");
    }

    // The same rules on catalogue concepts.
    void reglasDeEconomico_data()
    {
        // There is no amount column because a concept has none, so the 0.005 limit that applies to
        // expenses plays no part here.
        QTest::addColumn<QString>("generica");
        QTest::addColumn<QString>("especifica");
        QTest::addColumn<bool>("permite");
        QTest::addColumn<bool>("rubro");
        QTest::addColumn<bool>("cargaEmpleador");
        QTest::addColumn<bool>("planillaViaPagos");
        // The generic label Impuestos blocks the EsSalud rule here, just as the taxes group does
        // on an expense.
        QTest::newRow("Impuestos with specific EsSalud: never an employer charge")
            << "Impuestos" << "EsSalud" << false << true << false << false;
        QTest::newRow("EsSalud elsewhere: an employer charge") << "Planilla" << " EsSalud" << false << false << true
                                                               << false;
        QTest::newRow("allowed on the detraction account: an employer charge")
            << "Cargas" << "SCTR" << true << true << true << false;
        QTest::newRow("AFP/ONP: payroll through payables") << "Planilla" << "AFP/ONP" << false << false << false
                                                           << true;
        // As with expenses, the flag moves AFP/ONP out of payroll and into the rubric and the
        // employer charges.
        QTest::newRow("AFP/ONP allowed on that account: not payroll")
            << "Planilla" << "AFP/ONP" << true << true << true << false;
    }

    void reglasDeEconomico()
    {
        QFETCH(QString, generica);
        QFETCH(QString, especifica);
        QFETCH(bool, permite);
        Economico e;
        e.idEconomico = 9;
        e.generica = generica;
        e.especifica = especifica;
        e.permitePagoCuentaDetracciones = permite;
        // These three take a pointer because an expense may have no concept; the null case is
        // tested separately below.
        QTEST(economicoEnImpuestosYCargas(&e), "rubro");
        QTEST(economicoEnCargasEmpleador(&e), "cargaEmpleador");
        QTEST(esRubroPlanillaViaPagosEconomico(&e), "planillaViaPagos");
    }

    // Covers edge cases outside the tables: no concept at all, concept names with stray blanks and
    // capitals, negative contributions, and expenses whose concept disagrees with them.
    void reglasSinConceptoYPlanilla()
    {
        // No concept means no to all three questions, so callers can pass the result of a failed
        // lookup directly.
        QVERIFY(!economicoEnImpuestosYCargas(nullptr));
        QVERIFY(!economicoEnCargasEmpleador(nullptr));
        QVERIFY(!esRubroPlanillaViaPagosEconomico(nullptr));
        QVERIFY(esConceptoCargaEmpleador(QStringLiteral(" Aporte_Empleador ")));
        QVERIFY(!esConceptoCargaEmpleador(QStringLiteral("sueldo")));
        MovimientoPlanilla m;
        m.aporteEmpleador = d("-20");
        // A negative contribution counts as 0 and does not lower the cost; a positive one such as
        // 90.5 passes unchanged.
        QCOMPARE(gastoEssaludDesdeMovimiento(m), Decimal());
        m.aporteEmpleador = d("90.5");
        QCOMPARE(gastoEssaludDesdeMovimiento(m), d("90.5"));

        // The expense's own specific decides when its concept allows the
        // detraction account and the expense itself does not.
        const CatalogoEconomicos catalogo{{9, economico(9, "Planilla", "AFP/ONP", true)},
                                          {10, economico(10, "Planilla", "Pago de planilla")}};
        GastoPendiente g = gasto(1, "40", "Planilla", "AFP/ONP");
        g.idEconomico = 9;
        QVERIFY(gastoEsPlanillaViaPagos(g, catalogo));
        // The catalogue concept alone makes it payroll.
        GastoPendiente h = gasto(2, "40", "Planilla", "Otro");
        // The expense's own specific, Otro, matches no payroll label, so the yes can only come
        // from concept 10.
        h.idEconomico = 10;
        QVERIFY(gastoEsPlanillaViaPagos(h, catalogo));
        // Id 11 is not in the catalogue, so nothing is left to make it payroll and the answer
        // turns to no.
        h.idEconomico = 11;
        QVERIFY(!gastoEsPlanillaViaPagos(h, catalogo));
    }

    // Labels from the expense, else from its concept.
    void etiquetas_data()
    {
        // Whether the label exists has its own column, because a blank label and a missing one
        // lead to different results.
        QTest::addColumn<bool>("conGenerica");
        QTest::addColumn<QString>("generica");
        QTest::addColumn<qint64>("idEconomico");
        QTest::addColumn<QString>("etiqueta");
        QTest::newRow("own, trimmed") << true << "  Combustible " << qint64(9) << "Combustible";
        // The catalogue holds the name with blanks around it, so this row also shows that the
        // borrowed label is trimmed.
        QTest::newRow("none: the catalogue's") << false << "" << qint64(9) << "Peajes";
        // The concept would offer Peajes, but it is only consulted when the expense has no label
        // at all. A blank one is trimmed to nothing and ends as the fallback text.
        QTest::newRow("blank but present: not replaced") << true << "   " << qint64(9) << "Sin genérica";
        QTest::newRow("none and not in the catalogue") << false << "" << qint64(77) << "Sin genérica";
    }

    void etiquetas()
    {
        QFETCH(bool, conGenerica);
        QFETCH(QString, generica);
        QFETCH(qint64, idEconomico);
        const CatalogoEconomicos catalogo{{9, economico(9, " Peajes ", "Lima")}};
        GastoPendiente g = gasto(1, "10", nullptr, nullptr);
        if (conGenerica)
            g.economicoGenerica = generica;
        g.idEconomico = idEconomico;
        QTEST(GenericaEgresoTotales::labelGenericaGasto(g, catalogo), "etiqueta");
        // The specific is absent in all rows, so it is resolved on its own: the first row keeps
        // its own generic Combustible and still takes Lima from the concept.
        QCOMPARE(GenericaEgresoTotales::labelEspecificaGasto(g, catalogo),
                 idEconomico == 9 ? QStringLiteral("Lima") : QStringLiteral("Sin específica"));
    }

    void comprobanteEnMes_data()
    {
        QTest::addColumn<QJsonObject>("comprobante");
        QTest::addColumn<QString>("mes");
        QTest::addColumn<bool>("cuenta");
        const QJsonObject anuladoVenta{{"sentido", "venta"}, {"estado", "anulado"}, {"fecha_emision", "2025-01-02"}};
        // With no month given there is no filtering at all: this voucher is both a sale and
        // voided, and would fail each of the other checks.
        QTest::newRow("no month: a voided sale counts") << anuladoVenta << "" << true;
        QTest::newRow("a sale in the month: no") << QJsonObject{{"sentido", "venta"}, {"fecha_emision", "2025-03-02"}}
                                                 << "2025-03" << false;
        // Only an explicit sale is left out; a missing direction does not exclude the voucher.
        QTest::newRow("no direction counts as a purchase") << QJsonObject{{"fecha_emision", "2025-03-02"}} << "2025-03"
                                                           << true;
        QTest::newRow("voided: no") << QJsonObject{{"estado", " Anulado"}, {"fecha_emision", "2025-03-02"}}
                                    << "2025-03" << false;
        // The date does begin with 2025, so a plain prefix test would accept it. The expected no
        // shows that a date this short cannot be matched to a month.
        QTest::newRow("six characters never match") << QJsonObject{{"fecha_emision", "202503"}} << "2025" << false;
        // The issue date is present but null, which counts as missing. The creation date is then
        // trimmed and its first seven characters, 2025-03, are compared.
        QTest::newRow("creation date when no issue date")
            << QJsonObject{{"fecha_emision", QJsonValue()}, {"fecha_creacion", " 2025-03-30T10:00:00"}} << "2025-03"
            << true;
        QTest::newRow("another month") << QJsonObject{{"fecha_emision", "2025-04-01"}} << "2025-03" << false;
    }

    void comprobanteEnMes()
    {
        QFETCH(QJsonObject, comprobante);
        QFETCH(QString, mes);
        // The table writes a missing month as an empty string, which is turned into a real absence
        // here.
        const std::optional<QString> m = mes.isEmpty() ? std::nullopt : std::optional<QString>(mes);
        QTEST(GenericaEgresoTotales::comprobanteCompraEnMes(comprobante, m), "cuenta");
    }

    // Grouping: trimmed labels, case kept, nothing without amounts, descending order.
    void agrupar()
    {
        // Committed 0 but 50 paid: one amount other than zero is enough to be listed, unlike
        // Llantas, which has none and disappears.
        GastoPendiente eventual = gasto(5, "0", "Peajes", "Lima", "50");
        const QList<GastoPendiente> gastos{
            gasto(1, "100", "Combustible", "Diésel"),
            gasto(2, "30.10", " Combustible ", "Gasolina", "30.10"),
            gasto(3, "200", "combustible", "Diésel"),
            gasto(4, "0", "Llantas", "Nuevas"),
            eventual,
            gasto(6, "0.1", "Combustible", "Diésel", "0.2"),
        };
        // Vouchers supply the accrued amount and find their group through id_gasto. The second one
        // is from February and must not count in March.
        const QList<QJsonObject> comprobantes{
            QJsonObject{{"id_gasto", 1}, {"total", 59}, {"fecha_emision", "2025-03-05"}},
            QJsonObject{{"id_gasto", 1}, {"total", 20}, {"fecha_emision", "2025-02-05"}},
            QJsonObject{{"id_gasto", 2}, {"total", 30.1}, {"fecha_emision", "2025-03-09"}},
        };
        // For Combustible: committed 100 + 30.10 + 0.1 = 130.20, paid 30.10 + 0.2 = 30.30, accrued
        // 59 + 30.10 = 89.10. The lower-case combustible stays a group of its own. Peajes comes
        // last despite its 50 paid, so the paid amount does not set the order.
        QCOMPARE(arbol(GenericaEgresoTotales::agrupar(comprobantes, {}, gastos, QStringLiteral("2025-03"))),
                 (QStringList{"combustible: 200.00/0.00/0.00 [Diésel: 200.00/0.00/0.00]",
                              "Combustible: 130.20/30.30/89.10 [Diésel: 100.10/0.20/59.00; "
                              "Gasolina: 30.10/30.10/30.10]",
                              "Peajes: 0.00/50.00/0.00 [Lima: 0.00/50.00/0.00]"}));
        // Equal amounts keep the order first met.
        const QList<GastoPendiente> empate{gasto(1, "10", "B", "x"), gasto(2, "10", "A", "y"), gasto(3, "10", "C", "z")};
        // The labels B, A, C are deliberately out of alphabetical order, so a sort that broke ties
        // by name, or did not keep equal elements in place, would be noticed.
        QStringList orden;
        for (const GenericaEgresoTotales &g : GenericaEgresoTotales::agrupar({}, {}, empate, std::nullopt))
            orden << g.generica;
        QCOMPARE(orden, (QStringList{"B", "A", "C"}));
    }

    void agruparPorAmbito()
    {
        // Four expenses, one for each case: administrative by its scope, eventual by its type,
        // operating because it is neither, and an employer charge of 500 that must appear in no
        // scope.
        const CatalogoEconomicos catalogo{{9, economico(9, "Planilla", "EsSalud")}};
        GastoPendiente admin = gasto(1, "80", "Oficina", "Alquiler");
        admin.economicoAmbito = QStringLiteral(" Administrativo");
        GastoPendiente eventual = gasto(2, "25", "Reparaciones", "Motor");
        eventual.tipoGasto = QStringLiteral("Eventual");
        GastoPendiente operativo = gasto(3, "60", "Combustible", "Diésel");
        GastoPendiente essalud = gasto(4, "500", "Planilla", "EsSalud");
        essalud.idEconomico = 9;
        const QList<GastoPendiente> todos{admin, eventual, operativo, essalud};

        // The final argument decides whether eventual expenses get a scope of their own or are
        // counted with the operating ones.
        const QList<AmbitoEgresoTotales> separados =
            GenericaEgresoTotales::agruparPorAmbito({}, catalogo, todos, std::nullopt, true);
        QCOMPARE(separados.size(), 3);
        // Scopes come in a fixed order and not by amount: administrative is last although its 80
        // is the largest.
        QCOMPARE(separados[0].clave, EgresoAmbitoClave::operativo);
        QCOMPARE(separados[0].total, d("60"));
        QCOMPARE(separados[1].clave, EgresoAmbitoClave::eventual);
        QCOMPARE(separados[1].total, d("25"));
        QCOMPARE(separados[2].clave, EgresoAmbitoClave::administrativo);
        QCOMPARE(separados[2].total, d("80"));

        const QList<AmbitoEgresoTotales> juntos =
            GenericaEgresoTotales::agruparPorAmbito({}, catalogo, todos, std::nullopt, false);
        QCOMPARE(juntos.size(), 2);
        // 60 operating + 25 eventual = 85, and the eventual group keeps its own line under the
        // shared scope.
        QCOMPARE(juntos[0].total, d("85"));
        QCOMPARE(arbol(juntos[0].genericas), (QStringList{"Combustible: 60.00/0.00/0.00 [Diésel: 60.00/0.00/0.00]",
                                                          "Reparaciones: 25.00/0.00/0.00 [Motor: 25.00/0.00/0.00]"}));

        const QList<AmbitoEgresoTotales> soloAdmin =
            GenericaEgresoTotales::agruparPorAmbito({}, catalogo, {admin}, std::nullopt, true);
        // Scopes without expenses are left out, so callers cannot rely on a position in the list
        // and must look at clave.
        QCOMPARE(soloAdmin.size(), 1);
        QCOMPARE(soloAdmin[0].clave, EgresoAmbitoClave::administrativo);
        QVERIFY(GenericaEgresoTotales::agruparPorAmbito({}, catalogo, {}, std::nullopt, true).isEmpty());
        // A scope holding only employer charges is not listed.
        QVERIFY(GenericaEgresoTotales::agruparPorAmbito({}, catalogo, {essalud}, std::nullopt, true).isEmpty());
    }

    // Merging joins groups that have the same generic label across months, adds their amounts and
    // does the same for the specifics inside. Labels differing only in case stay separate.
    void fusionarGrupos()
    {
        // Attached to the IGV line of both months, to see what becomes of the details when lines
        // are joined.
        const EgresoDetalleMetrica figura{QStringLiteral("Cas. 101"), d("18"), true, false, false};
        const QList<GenericaEgresoTotales> meses{
            {"IGV por pagar", d("18"), d("0"), d("18"), {{"IGV por pagar", d("18"), d("0"), d("18"), {figura}}}},
            {"Combustible", d("10"), d("5"), d("0"), {{"Diésel", d("10"), d("5"), d("0"), {}}}},
            {"IGV por pagar", d("0.5"), d("0"), d("0.5"),
             {{"IGV por pagar", d("0.5"), d("0"), d("0.5"), {figura}}, {"Ventas gravadas", d("100"), {}, {}, {}}}},
            {"combustible", d("3"), d("0"), d("0"), {}},
        };
        const QList<GenericaEgresoTotales> fusion = fusionarGruposEgreso(meses);
        // 18 + 0.5 = 18.50 for IGV. Ventas gravadas, met second, moves to the front of the
        // specifics because its 100 is larger. That 100 does not raise the group's total, which is
        // summed from the groups and not from their lines.
        QCOMPARE(arbol(fusion), (QStringList{"IGV por pagar: 18.50/0.00/18.50 [Ventas gravadas: 100.00/0.00/0.00; "
                                             "IGV por pagar: 18.50/0.00/18.50]",
                                             "Combustible: 10.00/5.00/0.00 [Diésel: 10.00/5.00/0.00]",
                                             "combustible: 3.00/0.00/0.00 []"}));
        // Index 1 is the joined IGV line. Both months carried a detail figure, but each described
        // one month, so the merged line has none.
        QVERIFY(fusion[0].especificas[1].detalles.isEmpty());
    }

    // Derived values of the labour breakdown.
    void laborDerivados_data()
    {
        // An empty concepto means no concept items at all, while "0" adds one item worth zero.
        QTest::addColumn<QString>("essalud");
        QTest::addColumn<QString>("concepto");
        QTest::addColumn<QString>("otras");
        QTest::addColumn<QString>("total");
        QTest::addColumn<bool>("planilla");
        QTest::addColumn<bool>("datos");
        // Total 0 + 0 + 20 = 20: the -50 does not reduce the other charges, nor does it count as
        // payroll.
        QTest::newRow("negative ESSALUD counts 0") << "-50" << "0" << "20" << "20.00" << false << true;
        // The two halves add up to 0.01, but each is tested separately against the 0.005 limit and
        // neither exceeds it, so there is no data despite a visible total.
        QTest::newRow("all at 0.005 and no concepts: no data") << "0.005" << "" << "0.005" << "0.01" << false << false;
        QTest::newRow("a compensation concept alone") << "0" << "30" << "0" << "30.00" << false << true;
        // 10 - 40 = -30 is shown as 0.00. The ESSALUD of 10 still makes the breakdown count as
        // having payroll and data.
        QTest::newRow("never below 0") << "10" << "" << "-40" << "0.00" << true << true;
    }

    void laborDerivados()
    {
        QFETCH(QString, essalud);
        QFETCH(QString, concepto);
        QFETCH(QString, otras);
        LaborRentabilidadDesglose l;
        l.essalud = *Decimal::fromString(essalud);
        l.otrasCargas = *Decimal::fromString(otras);
        // Leaves the list empty for rows without a concept, so the case of no concepts is really
        // exercised.
        if (!concepto.isEmpty())
            l.conceptos = {{QStringLiteral("Bono"), *Decimal::fromString(concepto)}};
        QTEST(l.total().toString(), "total");
        QTEST(l.tienePlanilla(), "planilla");
        QTEST(l.tieneDatos(), "datos");
    }

    // Derived values of the income-tax breakdown.
    void rentaDerivados_data()
    {
        // tope is the cap and ytd the year-to-date net income compared with it; falta and dentro
        // are the room left and whether the income is still within the cap.
        QTest::addColumn<QString>("regimen");
        QTest::addColumn<QString>("coeficiente");
        QTest::addColumn<QString>("tope");
        QTest::addColumn<QString>("ytd");
        QTest::addColumn<QString>("etiqueta");
        QTest::addColumn<QString>("falta");
        QTest::addColumn<bool>("dentro");
        QTest::addColumn<QString>("tipo");
        // 1000 - 400 = 600 left. The regime matches despite blanks and lower case, and a whole
        // percentage is written without decimals, 1% and not 1.00%.
        QTest::newRow("MYPE, rate 0.01") << " mype " << "0.01" << "1000" << "400" << "Coef. MYPE 1%" << "600.00"
                                         << true << "mype";
        // A cap of 0 means there is none to be within, so the answer is no even though the income
        // is also 0.
        QTest::newRow("RER, rate 0.015") << "RER" << "0.015" << "0" << "0" << "Coef. RER 1.50%" << "0.00" << false
                                         << "rer";
        // 1.5 and the 0.015 of the row above give the same label, 1.50%: a rate this large is
        // taken as already being a percentage.
        QTest::newRow("1.5 read as percent") << "GENERAL" << "1.5" << "0" << "0" << "Coef. 1.50%" << "0.00" << false
                                             << "general";
        // The income passes the cap by 0.005 and still counts as within it, so the comparison has
        // a small tolerance. The room left is 0.00 and not negative.
        QTest::newRow("no rate under MYPE: 1%") << "MYPE" << "0" << "1000" << "1000.005" << "Coef. MYPE 1%"
                                                << "0.00" << true << "mype";
        // Here the income is 200 above the cap, well past that tolerance. The room left still
        // stops at 0.00.
        QTest::newRow("no rate, no regime: 1.50%") << "" << "0" << "1000" << "1200" << "Coef. 1.50%" << "0.00"
                                                   << false << "none";
        QTest::newRow("another code counts as general") << "RMT" << "0" << "0" << "0" << "Coef. 1.50%" << "0.00"
                                                        << false << "general";
    }

    void rentaDerivados()
    {
        QFETCH(QString, regimen);
        QFETCH(QString, coeficiente);
        QFETCH(QString, tope);
        QFETCH(QString, ytd);
        QFETCH(QString, tipo);
        RentaRentabilidadDesglose r;
        // Without a regime the field stays absent, and then none of the three regime checks below
        // may be true, which is what the tipo value none stands for.
        if (!regimen.isEmpty())
            r.regimen = regimen;
        r.tasaCoeficiente = *Decimal::fromString(coeficiente);
        r.topeQuinceUit = *Decimal::fromString(tope);
        r.rentaNetaYtd = *Decimal::fromString(ytd);
        // The same pair for all rows: 50 due and 80 paid. The balance would be -30, and the last
        // check expects 0, so an overpayment does not become a negative debt.
        r.pagoCuenta = d("50");
        r.pagoCuentaPagado = d("80");
        QTEST(r.coefPagoCuentaLabel(), "etiqueta");
        QTEST(r.faltaParaTopeUit().toString(), "falta");
        QTEST(r.dentroTope15Uit(), "dentro");
        // Comparing all three against one tipo also proves that the regimes exclude each other: at
        // most one can be true in a row.
        QCOMPARE(r.esMype(), tipo == QLatin1String("mype"));
        QCOMPARE(r.esRer(), tipo == QLatin1String("rer"));
        QCOMPARE(r.esGeneral(), tipo == QLatin1String("general"));
        QCOMPARE(r.saldoPagoCuentaMes(), Decimal());
    }
};

KORVAN_TEST_MAIN(TstEgresosReglas)

} // namespace tst_egresos_reglas

#include "tst_egresos_reglas.moc"
