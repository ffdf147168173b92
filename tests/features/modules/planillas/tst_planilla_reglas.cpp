/*
 * Runs the payroll rules on hand-built lines and compares the outcome with amounts and texts
 * worked out by hand: column values, line order, month figures, period labels, messages and
 * payslips. Small helpers build the input, a data slot lists it row by row, and the test slot of
 * the same name fetches one row, calls the rule and compares. The helpers fill in fixed deductions
 * and contributions, so many expected figures rest on amounts that do not appear in the row
 * itself. No service or clock takes part.
 */
#include "features/modules/planillas/domain/planilla_reglas.h"

#include <QJsonDocument>
#include <QTest>
#include "test_main.h"

// Lets Qt Test carry these types in its data table, where addColumn stores them and QFETCH reads
// them back. The macro belongs at global scope, so it stands before the namespace opens.
Q_DECLARE_METATYPE(MovimientoPlanilla)
Q_DECLARE_METATYPE(DetalleTecnicoPlanilla)

namespace tst_planilla_reglas {

using namespace planilla_reglas;

namespace {

// Dereferences the parse result without a check, so the literal has to be a valid number.
Decimal d(const char *text)
{
    return *Decimal::fromString(QString::fromLatin1(text));
}

// Keeps the given order and repeated codes: two entries with one code stay two income rows, which
// the basic pay case relies on.
DetalleTecnicoPlanilla ingresos(const QList<QPair<QString, const char *>> &items)
{
    DetalleTecnicoPlanilla t;
    for (const auto &[codigo, monto] : items)
        t.ingresos.append({codigo, d(monto)});
    return t;
}

// With an income of 1000 the fixed amounts agree with each other: 1000 - 80 - 30 = 890 net, and
// 1000 + 90 = 1090 cost. For another income the net stays 890, so tests that read it set it
// themselves.
MovimientoPlanilla linea(const QString &modalidad, const char *ing, std::optional<DetalleTecnicoPlanilla> tecnico = {})
{
    MovimientoPlanilla m;
    m.modalidadLaboral = modalidad;
    m.ingresos = d(ing);
    m.descuentos = d("80");
    m.aporteTrabajador = d("30");
    m.aporteEmpleador = d("90");
    m.netoAPagar = d("890");
    m.detalleJson = std::move(tecnico);
    return m;
}

// Sets just what the sort looks at, plus the id by which the test recognises the line afterwards.
MovimientoPlanilla nombrada(qint64 id, const QString &modalidad, const QString &nombre)
{
    MovimientoPlanilla m;
    m.idTrabajador = id;
    m.modalidadLaboral = modalidad;
    m.nombreCompleto = nombre;
    return m;
}

} // namespace

// Qt Test runs each private slot as a test, and a slot ending in _data fills the table for its
// namesake. The names have to match, or the test finds no columns to fetch.
class TstPlanillaReglas : public QObject
{
    Q_OBJECT
private slots:
    void rowValues_data();
    void rowValues();
    void sortOrder_data();
    void sortOrder();
    void monthFigures_data();
    void monthFigures();
    void periodTexts_data();
    void periodTexts();
    void generationText_data();
    void generationText();
    void payslipRows_data();
    void payslipRows();
    void payslipCostAndFile();
};

// base, additions, income, retention, employer, total cost; "—" where a column is not the family's.
void TstPlanillaReglas::rowValues_data()
{
    QTest::addColumn<MovimientoPlanilla>("m");
    QTest::addColumn<QString>("familia");
    QTest::addColumn<QStringList>("valores");
    // No REMUNERACION_BASICA row, so the base is derived: 1000 - 100 = 900, and the allowance
    // becomes the additions.
    QTest::newRow("plame without basic pay: income less allowance")
        << linea("planilla", "1000", ingresos({{"ASIGNACION_FAMILIAR", "100"}})) << "plame"
        << QStringList{"900", "100", "1000", "30", "90", "1090"};
    // Repeated basic pay rows are summed, 1025 + 75 = 1100. The other 100 of income is not turned
    // into additions, which stay 0 without an allowance row.
    QTest::newRow("plame with its basic pay")
        << linea("planilla", "1200", ingresos({{"REMUNERACION_BASICA", "1025"}, {"REMUNERACION_BASICA", "75"}})) << "plame"
        << QStringList{"1100", "0", "1200", "30", "90", "1290"};
    // The fee replaces the 0 in base and income, but the total cost still starts from the line's
    // own income: 0 + 90 = 90.
    QTest::newRow("rh with income 0 takes the fee")
        << linea("recibo_honorarios", "0", ingresos({{"HONORARIO", "1500"}})) << "rh"
        << QStringList{"1500", "—", "1500", "30", "—", "90"};
    // A hidden column still counts: the employer's 90 is not shown, yet the cost is 700 + 90 =
    // 790.
    QTest::newRow("locacion hides three columns")
        << linea("locacion_servicios", "700") << "locacion" << QStringList{"700", "—", "700", "—", "—", "790"};
    MovimientoPlanilla costoCero = linea("planilla", "1000");
    // A stored zero is a value, not a gap; treating it as absent would give 1000 + 90 = 1090.
    costoCero.costoEmpresa = Decimal();
    QTest::newRow("costo_empresa 0 is shown as 0") << costoCero << "plame"
                                                   << QStringList{"1000", "0", "1000", "30", "90", "0"};
    MovimientoPlanilla mayusculas = linea("planilla", "500");
    // Blanks and capitals are ignored, and the result wins over the modality: "planilla" alone
    // would have shown the employer column.
    mayusculas.familia = QStringLiteral("  RH ");
    QTest::newRow("familia in capitals decides the columns")
        << mayusculas << "rh" << QStringList{"500", "—", "500", "30", "—", "590"};
    // The lower-case code is not recognised as basic pay, so the base falls back to the income of
    // 1000 instead of 999.
    QTest::newRow("an exact code only")
        << linea("planilla", "1000", ingresos({{"remuneracion_basica", "999"}})) << "plame"
        << QStringList{"1000", "0", "1000", "30", "90", "1090"};
}

void TstPlanillaReglas::rowValues()
{
    QFETCH(MovimientoPlanilla, m);
    QFETCH(QString, familia);
    QFETCH(QStringList, valores);
    const ValoresFila v = valoresFila(m);
    QCOMPARE(v.familia, familia);
    const auto texto = [](Decimal x, bool shown) { return shown ? x.toString() : QStringLiteral("—"); };
    // Expected amounts go through the same parse and toString as the results, so a difference in
    // number format alone cannot fail the comparison.
    for (QString &s : valores) {
        if (s != QStringLiteral("—"))
            s = Decimal::fromString(s)->toString();
    }
    // The order has to match the column list given above the data slot, since the lists are
    // compared position by position.
    const QStringList got{texto(v.base, true),
                          texto(v.adicionales, v.muestraAdicionales),
                          texto(v.ingresos, true),
                          texto(v.aporteTrabajador, v.muestraAporteTrabajador),
                          texto(v.aporteEmpleador, v.muestraAporteEmpleador),
                          texto(v.costoTotal, true)};
    QCOMPARE(got, valores);
}

void TstPlanillaReglas::sortOrder_data()
{
    QTest::addColumn<QList<MovimientoPlanilla>>("lineas");
    QTest::addColumn<QList<qint64>>("orden");
    // "cas" sorts in the plame group: ana, carla, Zoe, then Alba and beto, then the locacion line.
    // A case-sensitive sort would put Zoe before ana.
    QTest::newRow("plame, rh, then the rest; by name in any case")
        << QList<MovimientoPlanilla>{nombrada(1, "locacion_servicios", "Ana"), nombrada(2, "recibo_honorarios", "beto"),
                                     nombrada(3, "planilla", "Zoe"), nombrada(4, "recibo_honorarios", "Alba"),
                                     nombrada(5, "cas", "carla"), nombrada(6, "planilla", "ana")}
        << QList<qint64>{6, 5, 3, 4, 2, 1};
    // The family of the modality, not the line's own `familia`.
    MovimientoPlanilla marcada = nombrada(7, "recibo_honorarios", "Ana");
    // If this value counted, both lines would be plame and Ana (7) would come before Zoe (8).
    marcada.familia = QStringLiteral("plame");
    QTest::newRow("by modality, not by familia")
        << QList<MovimientoPlanilla>{marcada, nombrada(8, "planilla", "Zoe")} << QList<qint64>{8, 7};
    // A name of blanks counts as no name, so the line sorts by "40000001", ahead of the letters.
    MovimientoPlanilla sinNombre = nombrada(9, "planilla", " ");
    sinNombre.numeroDocumento = QStringLiteral("40000001");
    QTest::newRow("no name: the document; equal names keep their order")
        << QList<MovimientoPlanilla>{nombrada(10, "planilla", "b"), nombrada(11, "planilla", "B"), sinNombre}
        << QList<qint64>{9, 10, 11};
}

void TstPlanillaReglas::sortOrder()
{
    QFETCH(QList<MovimientoPlanilla>, lineas);
    QFETCH(QList<qint64>, orden);
    // Kept to show that sorting returns a new list and leaves the caller's lines as they were.
    const QList<MovimientoPlanilla> antes = lineas;
    const QList<MovimientoPlanilla> ordenadas = ordenarLineas(lineas);
    QList<qint64> ids;
    for (const MovimientoPlanilla &m : ordenadas)
        ids.append(m.idTrabajador);
    QCOMPARE(ids, orden);
    QCOMPARE(lineas, antes);
}

// The discount card over the whole month and the labour cost.
void TstPlanillaReglas::monthFigures_data()
{
    QTest::addColumn<QList<MovimientoPlanilla>>("lineas");
    QTest::addColumn<QString>("descuentos");
    QTest::addColumn<QString>("costo");
    MovimientoPlanilla plame = linea("planilla", "1000");
    plame.descuentos = d("100");
    plame.aporteTrabajador = d("50");
    MovimientoPlanilla rh = linea("recibo_honorarios", "1000");
    // The plame line gives 100 + 50 = 150 and the rh line its 80 alone, together 230. Its
    // contribution of 30 is left out.
    QTest::newRow("plame adds its contribution, rh does not") << QList<MovimientoPlanilla>{plame, rh} << "230" << "1090";
    MovimientoPlanilla comoPlame = rh;
    // The same line now counts as plame despite its modality, so the contribution joins in: 80 +
    // 30 = 110.
    comoPlame.familia = QStringLiteral("PLAME");
    QTest::newRow("familia in capitals") << QList<MovimientoPlanilla>{comoPlame} << "110" << "1090";
    QTest::newRow("no lines") << QList<MovimientoPlanilla>{} << "0" << "1090";
}

void TstPlanillaReglas::monthFigures()
{
    QFETCH(QList<MovimientoPlanilla>, lineas);
    QFETCH(QString, descuentos);
    QFETCH(QString, costo);
    QCOMPARE(descuentosDelMes(lineas), *Decimal::fromString(descuentos));
    // This summary is the same for every row, which is why the expected cost is 1090 even for the
    // row with no lines.
    ResumenPeriodo r;
    r.totalIngresos = d("1000");
    r.totalAporteEmpleador = d("90");
    QCOMPARE(costoLaboralTotal(r), *Decimal::fromString(costo));
    // Once a company cost is given it replaces the sum of income and employer contribution.
    r.totalCostoEmpresa = d("1200.5");
    QCOMPARE(costoLaboralTotal(r), *Decimal::fromString(u"1200.5"));
}

void TstPlanillaReglas::periodTexts_data()
{
    QTest::addColumn<QString>("entrada");
    QTest::addColumn<QString>("etiqueta");
    QTest::addColumn<QString>("periodoElegido"); // the picker's value read as a period
    QTest::newRow("March") << "202503" << "Marzo 2025" << "";
    QTest::newRow("December") << "202512" << "Diciembre 2025" << "";
    // The label splits by position, four characters and the rest; a month without a name is shown
    // as it stands.
    QTest::newRow("month 13") << "202513" << "13 2025" << "";
    QTest::newRow("letters") << "2025AB" << "AB 2025" << "";
    QTest::newRow("not six long") << "2025-07" << "2025-07" << "202507";
    // Six characters make this look like a period to the label, and the picker reading refuses it.
    QTest::newRow("six long with a dash") << "2025-7" << "-7 2025" << "";
    QTest::newRow("month 13 picked") << "2025-13" << "2025-13" << "";
    // Seven characters with numeric parts are accepted and written anew: year 02025 becomes 2025
    // and month 7 becomes 07.
    QTest::newRow("one digit month, long year") << "02025-7" << "02025-7" << "202507";
}

void TstPlanillaReglas::periodTexts()
{
    QFETCH(QString, entrada);
    QFETCH(QString, etiqueta);
    QFETCH(QString, periodoElegido);
    QCOMPARE(etiquetaPeriodo(entrada), etiqueta);
    // An empty expected text stands for no period.
    QCOMPARE(mesAPeriodo(entrada).value_or(QString()), periodoElegido);
    // Only the length decides here; "2025AB" becomes "2025-AB" without a check of its characters.
    if (entrada.size() == 6)
        QCOMPARE(*periodoAMes(entrada), entrada.left(4) + "-" + entrada.mid(4));
    else
        QVERIFY(!periodoAMes(entrada));
}

void TstPlanillaReglas::generationText_data()
{
    QTest::addColumn<QByteArray>("respuesta"); // empty: found by the look-up
    QTest::addColumn<int>("lineas");
    QTest::addColumn<QString>("texto");
    QTest::newRow("one") << QByteArray(R"({"trabajadores_procesados": 1})") << 0 << "Planilla generada (1 persona)";
    QTest::newRow("twelve") << QByteArray(R"({"trabajadores_procesados": 12})") << 0 << "Planilla generada (12 personas)";
    // The 5 lines must not show up: once there is an answer, its count is used even when it is
    // zero.
    QTest::newRow("zero") << QByteArray(R"({"trabajadores_procesados": 0})") << 5
                          << "Planilla generada (sin personas para este mes)";
    QTest::newRow("without the key") << QByteArray("{}") << 5 << "Planilla generada (sin personas para este mes)";
    // A number sent as text is not converted; it counts as zero.
    QTest::newRow("a text") << QByteArray(R"({"trabajadores_procesados": "3"})") << 5
                            << "Planilla generada (sin personas para este mes)";
    QTest::newRow("found by the look-up: the month's lines") << QByteArray() << 3 << "Planilla generada (3 personas)";
}

void TstPlanillaReglas::generationText()
{
    QFETCH(QByteArray, respuesta);
    QFETCH(int, lineas);
    QFETCH(QString, texto);
    std::optional<QJsonObject> r;
    // "{}" is not empty, so it reaches the rule as an answer without the key, which differs from
    // no answer at all.
    if (!respuesta.isEmpty())
        r = QJsonDocument::fromJson(respuesta).object();
    QCOMPARE(textoGeneracion(r, lineas), texto);
}

// The payslip's rows as "label=value" ("-" a deduction, "±" signed, "|" a divider after).
void TstPlanillaReglas::payslipRows_data()
{
    QTest::addColumn<MovimientoPlanilla>("m");
    QTest::addColumn<DetalleTecnicoPlanilla>("tecnico");
    QTest::addColumn<QStringList>("filas");
    MovimientoPlanilla plame = linea("planilla", "1000");
    plame.descuentos = Decimal();
    plame.aporteTrabajador = d("50");
    plame.netoAPagar = d("950");
    DetalleTecnicoPlanilla sinAfp = ingresos({{"REMUNERACION_BASICA", "1000"}});
    QTest::newRow("plame: one pension row from the contributions")
        << plame << sinAfp
        << QStringList{"Sueldo básico=1000", "Remuneración bruta=1000|", "Aporte pensionario=-50", "Total descuentos=-50|",
                       "Neto a pagar=950|", "EsSalud empleador (9%, piso S/ 92.25)=90"};
    DetalleTecnicoPlanilla conOnp = sinAfp;
    // The second value is the worker's share and the third the employer's. With an
    // ESSALUD_EMPLEADOR row the payslip shows its 92.25 in place of the line's 90.
    conOnp.aportes.append({QStringLiteral("ONP"), d("50"), Decimal()});
    conOnp.aportes.append({QStringLiteral("ESSALUD_EMPLEADOR"), Decimal(), d("92.25")});
    MovimientoPlanilla redondeo = plame;
    // 1000 - 50 = 950 was due and 949.98 is paid, so the adjustment row shows -0.02.
    redondeo.netoAPagar = d("949.98");
    QTest::newRow("plame: ONP and the pension row; rounding of -0.02")
        << redondeo << conOnp
        << QStringList{"Sueldo básico=1000", "Remuneración bruta=1000|", "ONP=-50", "Aporte pensionario=-50",
                       "Total descuentos=-50|", "Ajuste / redondeo=±-0.02", "Neto a pagar=949.98|",
                       "EsSalud empleador (9%, piso S/ 92.25)=92.25"};
    MovimientoPlanilla casi = plame;
    // The gap is 0.009, less than a cent, so no adjustment row appears.
    casi.netoAPagar = d("950.009");
    QTest::newRow("plame: under a cent is no rounding row")
        << casi << sinAfp
        << QStringList{"Sueldo básico=1000", "Remuneración bruta=1000|", "Aporte pensionario=-50", "Total descuentos=-50|",
                       "Neto a pagar=950.009|", "EsSalud empleador (9%, piso S/ 92.25)=90"};
    MovimientoPlanilla rh = linea("recibo_honorarios", "1500");
    rh.descuentos = d("200");
    rh.netoAPagar = d("1300");
    DetalleTecnicoPlanilla adelanto;
    // The advance equals the whole deduction of 200, leaving nothing for a retention. The net
    // income is 80% of the fee: 1500 x 0.8 = 1200.
    adelanto.descuentos.append({QStringLiteral("ADELANTO"), d("200")});
    QTest::newRow("rh: deductions all advances, no retention")
        << rh << adelanto
        << QStringList{"Honorario bruto=1500", "Renta neta 4ta (80%)=1200", "Retención 4ta=No aplica", "Adelanto=-200",
                       "Total descuentos=-200|", "Neto a pagar=1300", "Aporte empleador / EsSalud=No aplica"};
    MovimientoPlanilla loc = linea("locacion_servicios", "700");
    loc.descuentos = Decimal();
    loc.netoAPagar = d("700");
    QTest::newRow("locacion without deductions: the divider alone")
        << loc << DetalleTecnicoPlanilla()
        << QStringList{"Monto del servicio=700", "|", "Neto a pagar=700", "AFP/ONP · EsSalud=No aplica"};
}

void TstPlanillaReglas::payslipRows()
{
    QFETCH(MovimientoPlanilla, m);
    QFETCH(DetalleTecnicoPlanilla, tecnico);
    QFETCH(QStringList, filas);
    const Boleta b = boleta(m, std::nullopt, tecnico);
    QStringList got;
    for (const FilaBoleta &f : b.filas) {
        // Checked first because such a row stands for the line alone and has no label or amount to
        // print.
        if (f.soloDivisor) {
            got.append(QStringLiteral("|"));
            continue;
        }
        QString valor = f.texto;
        // A row's text takes precedence over its amount. The mark is put before the number's own
        // sign, hence "±-0.02" for a negative adjustment.
        if (valor.isEmpty())
            valor = (f.deduccion ? QStringLiteral("-") : f.conSigno ? QStringLiteral("±") : QString())
                + QString::number(f.monto.toDouble(), 'g', 12);
        got.append(f.etiqueta + "=" + valor + (f.divisorDespues ? "|" : ""));
    }
    QCOMPARE(got, filas);
}

void TstPlanillaReglas::payslipCostAndFile()
{
    // Zero amounts on the line make the cost come from the detail, which may hold numbers or
    // numeric text: 1000 + 90.5 = 1090.5.
    MovimientoPlanilla m = linea("planilla", "0");
    m.aporteEmpleador = Decimal();
    const QJsonObject detalle{{"ingresos", 1000}, {"aporte_empleador", "90.5"}};
    QCOMPARE(boleta(m, detalle, std::nullopt).costoEmpresa, *Decimal::fromString(u"1090.5"));
    // The steps below keep changing the same line; from here its own cost wins over the detail.
    m.costoEmpresa = d("1500");
    QCOMPARE(boleta(m, detalle, std::nullopt).costoEmpresa, d("1500"));
    m.familia = QStringLiteral(" RH ");
    QCOMPARE(boleta(m, detalle, std::nullopt).familia, QStringLiteral("rh"));
    // As a family "cas" is unknown and falls to locacion, although as a modality it sorts with
    // plame.
    m.familia = QStringLiteral("cas");
    QCOMPARE(boleta(m, detalle, std::nullopt).familia, QStringLiteral("locacion"));

    // Blanks, dots, dashes and slashes are dropped from the document, leaving "4012345x", so it
    // cannot add folders to the file name.
    QCOMPARE(nombreArchivoBoleta("202505", QStringLiteral(" 40.12-34 5/../x")), QStringLiteral("boleta_202505_401234 5x.pdf").remove(' '));
    QCOMPARE(nombreArchivoBoleta("202505", std::nullopt), QStringLiteral("boleta_202505_.pdf"));
    // Only a JSON true counts; the text "true" or a missing worker gives false.
    QVERIFY(asignacionFamiliarActual(QJsonObject{{"trabajador", QJsonObject{{"asignacion_familiar", true}}}}));
    QVERIFY(!asignacionFamiliarActual(QJsonObject{{"trabajador", QJsonObject{{"asignacion_familiar", "true"}}}}));
    QVERIFY(!asignacionFamiliarActual(QJsonObject{}));
}

KORVAN_TEST_MAIN(TstPlanillaReglas)

} // namespace tst_planilla_reglas

#include "tst_planilla_reglas.moc"
