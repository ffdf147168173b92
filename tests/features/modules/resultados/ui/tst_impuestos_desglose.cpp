/*
 * Checks the tax breakdown in two layers. The table-driven tests call the functions that turn an
 * IGV, income tax or labour breakdown into rows and badges, with no widget involved; enTexto()
 * flattens the rows to one line so that a whole detail is compared at once. The other tests paint
 * a block or the full component, click cards and group rows, pass new data with setDatos() and
 * read labels, values and colours from the Fila widgets that filaLlamada() finds. Amounts go in
 * through d() as exact decimals, because fractions of a cent are cases of their own here.
 */
#include "features/general/bento/resultados_bento.h"
#include "features/modules/resultados/ui/resultados_impuestos_desglose.h"
#include "theme/korvan_theme.h"
#include "theme_test_support.h"

#include <QLabel>
#include <QTest>
#include "test_main.h"

// The data tables carry these structs as QTest columns, which need a meta type. The macro
// specialises a Qt template, so it has to stand at global scope, outside the test's namespace and
// before the first addColumn().
Q_DECLARE_METATYPE(IgvRentabilidadDesglose)
Q_DECLARE_METATYPE(RentaRentabilidadDesglose)
Q_DECLARE_METATYPE(LaborRentabilidadDesglose)
Q_DECLARE_METATYPE(ResultadosImpuestosDesgloseDatos)

namespace tst_impuestos_desglose {

using namespace test_support;
using namespace resultados_desglose;
using impuestos_desglose::Detalle;

// The result is dereferenced straight away, so the text has to be a valid decimal. Going through
// text instead of a double keeps values such as 0.005 exact.
Decimal d(const char *texto)
{
    return *Decimal::fromString(QString::fromLatin1(texto));
}

// A detail as one line: "Titulo[label:monto;−label:monto;=total:monto]|…".
QString enTexto(const Detalle &detalle)
{
    // This flag decides alone: the blocks are not looked at when it is set.
    if (detalle.sinRegistros)
        return QStringLiteral("Sin registros");
    QStringList bloques;
    for (const BloqueDato &b : detalle.bloques) {
        QStringList filas;
        // A deduction carries a positive amount and its minus comes from the flag, so
        // "−Detracciones:40.00" means a monto of 40. A negative monto would show its own sign
        // after the colon.
        for (const FilaDato &f : b.filas)
            filas << (f.esDeduccion ? QStringLiteral("−") : QString()) + f.label + QLatin1Char(':') + f.monto.toString(2);
        // A total is written only when both its label and its amount are there, the same rule the
        // painted block follows in bloqueFilasComoLasPinta().
        if (b.labelTotal && b.total)
            filas << QStringLiteral("=") + *b.labelTotal + QLatin1Char(':') + b.total->toString(2);
        bloques << b.titulo + QLatin1Char('[') + filas.join(QLatin1Char(';')) + QLatin1Char(']');
    }
    return bloques.join(QLatin1Char('|'));
}

// The search goes through all levels below the widget and includes hidden rows, so a count taken
// with it does not depend on what is open.
QList<Fila *> filasDe(QWidget *w)
{
    return w->findChildren<Fila *>();
}

// Returns the first row with that label that is not hidden inside w, or null. Visibility is asked
// relative to w, so it works on a component that was never shown, and a row inside a closed card
// is not found.
Fila *filaLlamada(QWidget *w, const QString &label)
{
    for (Fila *f : filasDe(w))
        if (f->label() == label && f->isVisibleTo(w))
            return f;
    return nullptr;
}

// The theme's neutral colour, read from the widget under test so that the expected value follows
// the same theme as the painted one.
QColor secundario(const QWidget *w)
{
    return KorvanTheme::of(w).scheme.onSurfaceVariant;
}

// The total is taken as given and not added up from the specifics, so a test can make the two
// differ.
GenericaEgresoTotales grupo(const QString &generica, Decimal total, QList<EspecificaEgresoTotales> especificas)
{
    GenericaEgresoTotales g;
    g.generica = generica;
    g.comprometido = total;
    g.especificas = std::move(especificas);
    return g;
}

EspecificaEgresoTotales especifica(const QString &nombre, Decimal monto, QList<EgresoDetalleMetrica> detalles = {})
{
    EspecificaEgresoTotales e;
    e.especifica = nombre;
    e.comprometido = monto;
    e.detalles = std::move(detalles);
    return e;
}

// A slot ending in _data fills the rows for the slot of the same name, which then runs once for
// each row.
class TstImpuestosDesglose : public QObject
{
    Q_OBJECT
private slots:
    void igvFilas_data();
    void igvFilas();
    void rentaFilas_data();
    void rentaFilas();
    void laborFilas_data();
    void laborFilas();
    void chips_data();
    void chips();
    void bloqueFilasComoLasPinta();
    void cardsYResultado();
    void igvAFavor();
    void gruposAbrenYSobrevivenDatosNuevos();
    void fotos();
};

void TstImpuestosDesglose::igvFilas_data()
{
    QTest::addColumn<IgvRentabilidadDesglose>("desglose");
    QTest::addColumn<QString>("esperado");
    // Purchases and detractions are both taken off: 180 − 90 − 40 = 50. Each side's total adds
    // base and tax, 1000 + 180 = 1180 and 500 + 90 = 590.
    IgvRentabilidadDesglose sinNotas;
    sinNotas.ventasNetas = d("1000");
    sinNotas.igvDebito = d("180");
    sinNotas.comprasGravadas = d("500");
    sinNotas.igvCredito = d("90");
    sinNotas.detracciones = d("40");
    sinNotas.igvPorPagar = d("50");
    QTest::newRow("sin notas") << sinNotas
                               << QStringLiteral("Ventas[Base imponible:1000.00;IGV débito:180.00;=Total ventas:1180.00]|"
                                                 "Compras[Base imponible:500.00;IGV crédito:90.00;=Total compras:590.00]|"
                                                 "Liquidación[IGV débito:180.00;−IGV crédito:90.00;−Detracciones:40.00;"
                                                 "=IGV por pagar:50.00]");
    // Credit notes change the sales block: it starts from the invoices, takes the notes off and
    // then gives the net figures, 1100 − 100 = 1000 and 198 − 18 = 180. The total uses the net
    // ones, 1180. With no purchases there is no "Compras" block and no credit row in the
    // settlement.
    IgvRentabilidadDesglose conNotas;
    conNotas.ventasFacturas = d("1100");
    conNotas.igvFacturas = d("198");
    conNotas.notasCreditoBase = d("100");
    conNotas.notasCreditoIgv = d("18");
    conNotas.ventasNetas = d("1000");
    conNotas.igvDebito = d("180");
    conNotas.igvPorPagar = d("180");
    QTest::newRow("con notas") << conNotas
                               << QStringLiteral("Ventas[Ventas gravadas:1100.00;IGV débito:198.00;−Notas de crédito:100.00;"
                                                 "−IGV notas de crédito:18.00;Cas. 100:1000.00;Cas. 101:180.00;"
                                                 "=Total ventas:1180.00]|Liquidación[IGV débito:180.00;"
                                                 "=IGV por pagar:180.00]");
    // A balance below zero turns the label into "A favor" and is shown without its sign, −30 as
    // 30.00. With no sales, the settlement starts at the credit.
    IgvRentabilidadDesglose aFavor;
    aFavor.comprasGravadas = d("1000");
    aFavor.igvCredito = d("30");
    aFavor.igvPorPagar = d("-30");
    QTest::newRow("a favor") << aFavor
                             << QStringLiteral("Compras[Base imponible:1000.00;IGV crédito:30.00;=Total compras:1030.00]|"
                                               "Liquidación[−IGV crédito:30.00;=A favor:30.00]");
    // When the given balance does not equal debit less credit less detractions, the amount is kept
    // and the label says it is a sum of months. Each side also stands without its base row here,
    // because the bases are zero.
    IgvRentabilidadDesglose sumaMeses;
    sumaMeses.igvDebito = d("180");
    sumaMeses.igvCredito = d("90");
    sumaMeses.igvPorPagar = d("120"); // months paid apart: not 180 − 90
    QTest::newRow("suma de meses") << sumaMeses
                                   << QStringLiteral("Ventas[IGV débito:180.00;=Total ventas:180.00]|"
                                                     "Compras[IGV crédito:90.00;=Total compras:90.00]|"
                                                     "Liquidación[IGV débito:180.00;−IGV crédito:90.00;"
                                                     "=IGV por pagar (suma de meses):120.00]");
    // Half a cent counts as nothing, so the block that would hold it disappears and the whole
    // detail reports no records.
    IgvRentabilidadDesglose medioCentimo;
    medioCentimo.ventasNetas = d("0.005");
    QTest::newRow("medio céntimo") << medioCentimo << QStringLiteral("Sin registros");
}

void TstImpuestosDesglose::igvFilas()
{
    QFETCH(IgvRentabilidadDesglose, desglose);
    QFETCH(QString, esperado);
    QCOMPARE(enTexto(impuestos_desglose::igvDetalle(desglose)), esperado);
}

void TstImpuestosDesglose::rentaFilas_data()
{
    QTest::addColumn<RentaRentabilidadDesglose>("desglose");
    QTest::addColumn<QString>("esperado");
    // The regime is given in lower case and still recognised. The rate in the label matches the
    // figures, 7.50 of 500 being 1.50%, and the net profit of 120 gets no row under this regime.
    RentaRentabilidadDesglose rer;
    rer.regimen = QStringLiteral("rer");
    rer.baseImponible = d("500");
    rer.rentaNetaMes = d("120");
    rer.pagoCuenta = d("7.50");
    rer.impuestoMes = d("7.50");
    QTest::newRow("RER") << rer
                         << QStringLiteral("Impuesto del mes[Ingresos del mes:500.00;=Impuesto:7.50]|"
                                           "Pago a cuenta del mes[Ingresos del mes:500.00;Coef. RER 1.50%:7.50;"
                                           "=Pago a cuenta:7.50]|Saldo del mes[Impuesto:7.50;−Adelantado:7.50;"
                                           "=Al día:0.00]");
    // With the payment and the tax both at zero, the payment and balance blocks go away, but the
    // tax block stays and shows its zero total because there is income.
    RentaRentabilidadDesglose rerSinPago = rer;
    rerSinPago.pagoCuenta = Decimal();
    rerSinPago.impuestoMes = Decimal();
    QTest::newRow("RER sin pago") << rerSinPago << QStringLiteral("Impuesto del mes[Ingresos del mes:500.00;=Impuesto:0.00]");
    // Below the limit a row gives the distance to it: 77250 − 50000 = 27250. The total of 200
    // comes from impuestoMes and not from the 150 of the one bracket, so the brackets explain the
    // tax but do not define it.
    RentaRentabilidadDesglose mype;
    mype.regimen = QStringLiteral("MYPE");
    mype.rentaNetaMes = d("2000");
    mype.topeQuinceUit = d("77250");
    mype.rentaNetaYtd = d("50000");
    mype.impuestoMes = d("200");
    RentaImpuestoMesSegmento tramo;
    tramo.etiqueta = QStringLiteral("Tramo 10%");
    tramo.base = d("1500");
    tramo.impuesto = d("150");
    // A bracket with neither base nor tax gets no row.
    RentaImpuestoMesSegmento vacio;
    vacio.etiqueta = QStringLiteral("Tramo vacío");
    mype.segmentos = {tramo, vacio};
    QTest::newRow("MYPE bajo el tope")
        << mype
        << QStringLiteral("Impuesto del mes[Utilidad del mes:2000.00;Utilidad del año:50000.00;Tope 15 UIT:77250.00;"
                          "Falta para el tope:27250.00;Tramo 10%:150.00;  Base:1500.00;=Impuesto:200.00]");
    // With 90000 the year's profit is past 77250, so the row with the remaining distance is left
    // out; the limit itself is still shown.
    RentaRentabilidadDesglose sobreTope = mype;
    sobreTope.rentaNetaYtd = d("90000");
    sobreTope.segmentos = {};
    QTest::newRow("MYPE sobre el tope")
        << sobreTope
        << QStringLiteral("Impuesto del mes[Utilidad del mes:2000.00;Utilidad del año:90000.00;Tope 15 UIT:77250.00;"
                          "=Impuesto:200.00]");
    // The method is recognised in spite of the spaces around it and changes the titles from "del
    // mes" to "del período".
    RentaRentabilidadDesglose general;
    general.regimen = QStringLiteral("GENERAL");
    general.metodo = QStringLiteral(" periodo_seleccionado ");
    general.baseImponible = d("10000");
    general.costoVentas = d("4000");
    // The deductible expenses already include the cost of sales, so the second row shows the rest:
    // 6500 − 4000 = 2500. Then 10000 − 4000 − 2500 gives the profit of 3500.
    general.gastosDeducibles = d("6500");
    general.rentaNetaMes = d("3500");
    general.impuestoMes = d("100");
    general.pagoCuenta = d("100");
    // Of the 100 on account 40 is paid, which leaves 60 pending in its own block. The balance
    // block still takes off the whole 100, not the 40, and ends at zero.
    general.pagoCuentaPagado = d("40");
    general.tasaCoeficiente = d("0.01");
    QTest::newRow("general de varios meses")
        << general
        << QStringLiteral("Impuesto del período[Ingresos del período:10000.00;−Costo de ventas:4000.00;"
                          "−Otros gastos:2500.00;Utilidad del período:3500.00;=Impuesto:100.00]|"
                          "Pago a cuenta del período[Ingresos del período:10000.00;Coef. 1%:100.00;−Pagado:40.00;"
                          "=Pendiente:60.00]|Saldo del período[Impuesto:100.00;−Adelantado:100.00;=Al día:0.00]");
    // With no cost of sales, one row "Costos y gastos" holds the full 300. No rate or payment on
    // account is given either, so 1.50% of 800 gives 12.00.
    RentaRentabilidadDesglose soloDeducibles;
    soloDeducibles.baseImponible = d("800");
    soloDeducibles.gastosDeducibles = d("300");
    // Paying 100 against 12 leaves nothing to pay on account, shown as zero and not as −88. The
    // balance uses what was really paid: 20 − 100 = −80, shown as 80 in favour.
    soloDeducibles.pagoCuentaPagado = d("100");
    soloDeducibles.impuestoMes = d("20");
    QTest::newRow("pagado de más")
        << soloDeducibles
        << QStringLiteral("Impuesto del mes[Ingresos del mes:800.00;−Costos y gastos:300.00;=Impuesto:20.00]|"
                          "Pago a cuenta del mes[Ingresos del mes:800.00;Coef. 1.50%:12.00;−Pagado:100.00;"
                          "=Pago a cuenta:0.00]|Saldo del mes[Impuesto:20.00;−Adelantado:100.00;=A favor:80.00]");
    QTest::newRow("vacío") << RentaRentabilidadDesglose() << QStringLiteral("Sin registros");
}

void TstImpuestosDesglose::rentaFilas()
{
    QFETCH(RentaRentabilidadDesglose, desglose);
    QFETCH(QString, esperado);
    const Detalle detalle = impuestos_desglose::rentaDetalle(desglose);
    QCOMPARE(enTexto(detalle), esperado);
    // The balance block's colour says pending, in favour or settled.
    for (const BloqueDato &b : detalle.bloques) {
        // The prefix covers both "Saldo del mes" and "Saldo del período".
        if (!b.titulo.startsWith(QStringLiteral("Saldo")))
            continue;
        const QRgb esperadoColor = *b.labelTotal == QStringLiteral("Pendiente") ? 0xFFB45309
            : *b.labelTotal == QStringLiteral("A favor")                       ? 0xFF10B981
                                                                                : 0xFFF59E0B;
        QCOMPARE(b.color.rgba(), esperadoColor);
        // The last row of the balance is the advance, and its green does not depend on how the
        // balance ends.
        QCOMPARE(b.filas.last().color.rgba(), QRgb(0xFF10B981));
    }
}

void TstImpuestosDesglose::laborFilas_data()
{
    QTest::addColumn<LaborRentabilidadDesglose>("desglose");
    QTest::addColumn<QString>("esperado");
    // A single part stands alone; the closing "Total" block needs more than one, since it would
    // just repeat the figure.
    LaborRentabilidadDesglose essalud;
    essalud.essalud = d("90");
    QTest::newRow("solo EsSalud") << essalud << QStringLiteral("EsSalud[EsSalud:90.00;=EsSalud:90.00]");
    LaborRentabilidadDesglose tres = essalud;
    // The CTS amount of 0.004 is dropped like a zero, so "Compensación" holds one row. The closing
    // block then adds the three parts: 90 + 300 + 25 = 415.
    tres.conceptos = {{QStringLiteral("Gratificación"), d("300")}, {QStringLiteral("CTS"), d("0.004")}};
    tres.otrasCargas = d("25");
    QTest::newRow("tres partes")
        << tres
        << QStringLiteral("EsSalud[EsSalud:90.00;=EsSalud:90.00]|Compensación[Gratificación:300.00;=Compensación:300.00]|"
                          "Otros[Otras cargas (cuenta detracciones):25.00;=Otros:25.00]|"
                          "Total[EsSalud:90.00;Compensación:300.00;Otros:25.00;=Cargas laborales:415.00]");
    // A negative contribution does not count as a record, unlike the IGV balance, where a negative
    // amount has a meaning.
    LaborRentabilidadDesglose negativo;
    negativo.essalud = d("-10");
    QTest::newRow("EsSalud negativo") << negativo << QStringLiteral("Sin registros");
}

void TstImpuestosDesglose::laborFilas()
{
    QFETCH(LaborRentabilidadDesglose, desglose);
    QFETCH(QString, esperado);
    const Detalle detalle = impuestos_desglose::laborDetalle(desglose);
    QCOMPARE(enTexto(detalle), esperado);
    // The note comes with the rows: it is there exactly when the detail has records.
    QCOMPARE(detalle.nota.has_value(), !detalle.sinRegistros);
}

// An empty expected text stands for no badge.
void TstImpuestosDesglose::chips_data()
{
    QTest::addColumn<ResultadosImpuestosDesgloseDatos>("datos");
    QTest::addColumn<QString>("igv");
    QTest::addColumn<QString>("renta");
    QTest::addColumn<QString>("labor");
    ResultadosImpuestosDesgloseDatos nada;
    QTest::newRow("sin desgloses ni montos") << nada << QString() << QString() << QString();
    // One cent is enough for the IGV badge, and without a breakdown the amount itself decides.
    ResultadosImpuestosDesgloseDatos porPagar;
    porPagar.montoIgv = d("0.01");
    RentaRentabilidadDesglose rer;
    rer.regimen = QStringLiteral(" rer ");
    porPagar.rentaDesglose = rer;
    // The number of workers is enough for a labour badge, even with no labour amounts set.
    LaborRentabilidadDesglose trabajadores;
    trabajadores.trabajadores = 3;
    porPagar.laborDesglose = trabajadores;
    QTest::newRow("por pagar, RER, trabajadores") << porPagar << QStringLiteral("Por pagar") << QStringLiteral("RER")
                                                  << QStringLiteral("3 trab.");
    ResultadosImpuestosDesgloseDatos aFavor;
    aFavor.montoIgv = d("50"); // the breakdown's balance wins over the amount
    IgvRentabilidadDesglose igv;
    igv.igvPorPagar = d("-0.01");
    aFavor.igvDesglose = igv;
    RentaRentabilidadDesglose mype;
    mype.regimen = QStringLiteral("mype");
    aFavor.rentaDesglose = mype;
    LaborRentabilidadDesglose compensacion;
    compensacion.conceptos = {{QStringLiteral("CTS"), d("10")}};
    aFavor.laborDesglose = compensacion;
    QTest::newRow("a favor, MYPE, compensación") << aFavor << QStringLiteral("A favor") << QStringLiteral("MYPE")
                                                 << QStringLiteral("Compensación");
    // The half cent gives no IGV badge. A regime that is neither RER nor MYPE is shown as
    // "General", whatever its text.
    ResultadosImpuestosDesgloseDatos general;
    general.montoIgv = d("0.005");
    RentaRentabilidadDesglose reg;
    reg.regimen = QStringLiteral("ESPECIAL");
    general.rentaDesglose = reg;
    LaborRentabilidadDesglose otras;
    otras.otrasCargas = d("5");
    general.laborDesglose = otras;
    QTest::newRow("medio céntimo, otro régimen, cargas") << general << QString() << QStringLiteral("General")
                                                         << QStringLiteral("Cargas");
    // A breakdown without a regime gives no income tax badge, so an unknown regime is not passed
    // off as "General".
    ResultadosImpuestosDesgloseDatos sinRegimen;
    sinRegimen.rentaDesglose = RentaRentabilidadDesglose();
    LaborRentabilidadDesglose essalud;
    essalud.essalud = d("20");
    sinRegimen.laborDesglose = essalud;
    QTest::newRow("sin régimen, EsSalud") << sinRegimen << QString() << QString() << QStringLiteral("EsSalud");
}

void TstImpuestosDesglose::chips()
{
    QFETCH(ResultadosImpuestosDesgloseDatos, datos);
    QFETCH(QString, igv);
    QFETCH(QString, renta);
    QFETCH(QString, labor);
    QCOMPARE(impuestos_desglose::chipIgv(datos).value_or(QString()), igv);
    QCOMPARE(impuestos_desglose::chipRenta(datos).value_or(QString()), renta);
    QCOMPARE(impuestos_desglose::chipLabor(datos).value_or(QString()), labor);
}

// Sub-rows, deductions, a total without its label, colours with and without the sign rule.
void TstImpuestosDesglose::bloqueFilasComoLasPinta()
{
    // The light or dark mode is fixed before a widget exists, because the expected colours below
    // are read from the theme.
    useTheme(false);
    QWidget host;
    const QColor violeta(0xFF8B5CF6);
    BloqueDato porSigno;
    porSigno.color = violeta;
    porSigno.titulo = QStringLiteral("Por signo");
    porSigno.colorPorSigno = true;
    // Two leading spaces mark a sub-row and one does not; the label loses them in either case. The
    // three rows share the block's violet, so a different colour on a value can only come from the
    // sign rule.
    porSigno.filas = {{violeta, true, QStringLiteral("Deducción"), d("100")},
                      {violeta, false, QStringLiteral("  Base"), d("50")},
                      {violeta, false, QStringLiteral(" Uno"), d("-1")}};
    porSigno.labelTotal = QStringLiteral("Total");
    PanelBarra *a = bloqueFilas(porSigno, &host);
    Fila *deduccion = filaLlamada(a, QStringLiteral("Deducción"));
    QVERIFY(deduccion);
    // The minus is put in front of the formatted positive amount, so the expected text is built
    // the same way.
    QCOMPARE(deduccion->valor(), QStringLiteral("− ") + resultadosBentoMoney(&host, d("100")));
    QCOMPARE(deduccion->colorValor(), secundario(&host));
    Fila *base = filaLlamada(a, QStringLiteral("Base"));
    QVERIFY(base && base->subfila() && base->sangria() > 0);
    QCOMPARE(base->colorLabel(), secundario(&host));
    Fila *uno = filaLlamada(a, QStringLiteral("Uno"));
    QVERIFY(uno && !uno->subfila() && uno->sangria() == 0);
    // Under the sign rule a negative amount turns neutral, just as a deduction does.
    QCOMPARE(uno->colorValor(), secundario(&host));
    QCOMPARE(filasDe(a).size(), 3); // a label without its amount: no total line

    BloqueDato propio;
    propio.color = violeta;
    propio.titulo = QStringLiteral("Propio");
    // Without the sign rule a row keeps its own colour even at −5, and a row with an invalid
    // QColor takes the block's.
    propio.filas = {{QColor(0xFF10B981), false, QStringLiteral("Verde"), d("-5")}, {{}, false, QStringLiteral("Sin color"), d("5")}};
    propio.total = d("0");
    PanelBarra *b = bloqueFilas(propio, &host);
    QCOMPARE(filasDe(b).size(), 2); // an amount without its label: no total line either
    QCOMPARE(filaLlamada(b, QStringLiteral("Verde"))->colorValor(), QColor(0xFF10B981));
    QCOMPARE(filaLlamada(b, QStringLiteral("Sin color"))->colorValor(), violeta);
    propio.labelTotal = QStringLiteral("Total");
    // With label and amount both present the highlighted total line appears, and its −3 keeps the
    // block's colour because the sign rule is off.
    propio.total = d("-3");
    PanelBarra *c = bloqueFilas(propio, &host);
    Fila *total = filaLlamada(c, QStringLiteral("Total"));
    QVERIFY(total && total->destacado());
    QCOMPARE(total->colorValor(), violeta);
}

// Which cards stand, their badges and the result's rows.
void TstImpuestosDesglose::cardsYResultado()
{
    useTheme(false);
    ResultadosImpuestosDesgloseDatos datos;
    datos.montoIgv = d("100");
    datos.montoRenta = d("50");
    datos.montoLabor = d("30");
    // The amounts stay set while their cards are switched off. The result has to leave them out
    // too: its total is 30, not 100 + 50 + 30.
    datos.mostrarIgv = false;
    datos.mostrarRenta = false;
    ResultadosImpuestosDesglose v(datos);
    QVERIFY(!v.card(QStringLiteral("igv")) && !v.card(QStringLiteral("renta")));
    QVERIFY(v.card(QStringLiteral("labor")));
    QStringList filas;
    for (Fila *f : filasDe(v.resultado()))
        filas << f->label() + QLatin1Char('=') + f->valor();
    QCOMPARE(filas, QStringList({QStringLiteral("Cargas laborales=") + resultadosBentoMoney(&v, d("30")),
                                 QStringLiteral("Total=") + resultadosBentoMoney(&v, d("30"))}));

    datos.mostrarIgv = true;
    datos.mostrarRenta = true;
    // Cards are fetched again by key after each setDatos() and not kept from before it.
    v.setDatos(datos);
    QVERIFY(v.card(QStringLiteral("igv")) && v.card(QStringLiteral("renta")));
    QCOMPARE(v.card(QStringLiteral("igv"))->chip().value_or(QString()), QStringLiteral("Por pagar"));
    QCOMPARE(v.card(QStringLiteral("igv"))->colorChip(), secundario(&v));
    // Income tax takes its badge from the breakdown's regime, so an amount of 50 alone gives none,
    // whereas the IGV badge can come from the amount.
    QVERIFY(!v.card(QStringLiteral("renta"))->chip());
    QCOMPARE(filaLlamada(v.resultado(), QStringLiteral("Total"))->valor(), resultadosBentoMoney(&v, d("180")));

    // Without a breakdown or groups, an opened card says so.
    datos.montoIgv = Decimal();
    v.setDatos(datos);
    QVERIFY(!v.card(QStringLiteral("igv"))->chip());
    QTest::mouseClick(v.card(QStringLiteral("igv"))->cabecera(), Qt::LeftButton);
    QVERIFY(v.abiertosNivel2().contains(QStringLiteral("igv")));
    // These labels are searched without asking for visibility, so the check on the open state just
    // above is what ties the text to an open card.
    const QList<QLabel *> textos = v.card(QStringLiteral("igv"))->findChildren<QLabel *>();
    QVERIFY(std::any_of(textos.begin(), textos.end(),
                        [](QLabel *l) { return l->text() == QStringLiteral("Sin registros"); }));
    QTest::mouseClick(v.card(QStringLiteral("igv"))->cabecera(), Qt::LeftButton);
    // The second click on the header closes the card: its key leaves the set and its content is
    // hidden.
    QVERIFY(v.abiertosNivel2().isEmpty());
    QVERIFY(!v.card(QStringLiteral("igv"))->contenido()->isVisibleTo(&v));
}

void TstImpuestosDesglose::igvAFavor()
{
    useTheme(false);
    ResultadosImpuestosDesgloseDatos datos;
    // A negative IGV lowers the overall result: 100 − 30 = 70, the total checked at the end.
    datos.montoIgv = d("-30");
    datos.montoRenta = d("100");
    IgvRentabilidadDesglose igv;
    igv.comprasGravadas = d("166.67");
    igv.igvCredito = d("30");
    igv.igvPorPagar = d("-30");
    datos.igvDesglose = igv;
    ResultadosImpuestosDesglose v(datos);
    v.resize(600, 800);
    // This pointer is used again after the click, so opening a card must not replace the card
    // itself.
    Nivel2Card *card = v.card(QStringLiteral("igv"));
    QCOMPARE(card->chip().value_or(QString()), QStringLiteral("A favor"));
    // The badge is green while the amounts on the card and in the result stay neutral.
    QCOMPARE(card->colorChip(), QColor(0xFF10B981));
    QCOMPARE(card->colorTotal(), secundario(&v));
    QTest::mouseClick(card->cabecera(), Qt::LeftButton);
    Fila *aFavor = filaLlamada(card, QStringLiteral("A favor"));
    QVERIFY(aFavor);
    // The label already says the balance is in favour, so the amount has no sign.
    QCOMPARE(aFavor->valor(), resultadosBentoMoney(&v, d("30")));
    QCOMPARE(filaLlamada(v.resultado(), QStringLiteral("IGV"))->colorValor(), secundario(&v));
    QCOMPARE(filaLlamada(v.resultado(), QStringLiteral("Total"))->valor(), resultadosBentoMoney(&v, d("70")));
}

// Group rows open by their key, a single specific named like its generic still
// opens, and the open keys outlive new data.
void TstImpuestosDesglose::gruposAbrenYSobrevivenDatosNuevos()
{
    useTheme(false);
    ResultadosImpuestosDesgloseDatos datos;
    datos.montoLabor = d("90");
    // The first group's only specific repeats the group's name and would add nothing, but it has a
    // detail below it, so the group must still open. The second group's only specific is half a
    // cent, which leaves it with nothing to show.
    datos.gruposLabor = {grupo(QStringLiteral("EsSalud"), d("90"), {especifica(QStringLiteral("EsSalud"), d("90"),
                                                                             {{QStringLiteral("Aporte 9%"), d("90")}})}),
                         grupo(QStringLiteral("Vacío"), d("0"), {especifica(QStringLiteral("Nada"), d("0.005"))})};
    ResultadosImpuestosDesglose v(datos);
    v.resize(600, 800);
    v.show();
    QTest::mouseClick(v.card(QStringLiteral("labor"))->cabecera(), Qt::LeftButton);
    // The object name is a prefix plus the position in the list and doubles as the key kept in
    // abiertosNivel3(). A group that changes its place in the list thus changes its key.
    auto *fila0 = v.findChild<GenericaNivel3 *>(QStringLiteral("lab-0"));
    auto *fila1 = v.findChild<GenericaNivel3 *>(QStringLiteral("lab-1"));
    QVERIFY(fila0 && fila1);
    QVERIFY(fila0->expandible());
    QVERIFY(!fila1->expandible());
    QTest::mouseClick(fila1->cabecera(), Qt::LeftButton);
    QVERIFY(v.abiertosNivel3().isEmpty()); // a row that cannot open ignores taps
    QTest::mouseClick(fila0->cabecera(), Qt::LeftButton);
    QCOMPARE(v.abiertosNivel3(), QSet<QString>({QStringLiteral("lab-0")}));
    // The detail sits one step deeper than the specific it belongs to, which is why the two
    // indents are compared and not fixed values.
    Fila *detalle = filaLlamada(fila0, QStringLiteral("Aporte 9%"));
    QVERIFY(detalle && detalle->subfila());
    QVERIFY(detalle->sangria() > filaLlamada(fila0, QStringLiteral("EsSalud"))->sangria());
    QVERIFY(!filaLlamada(fila0, QStringLiteral("Nada")));

    // The card's amount changes while the groups keep theirs, so what has to survive is the open
    // state and not the figures.
    datos.montoLabor = d("95");
    v.setDatos(datos);
    QCOMPARE(v.abiertosNivel2(), QSet<QString>({QStringLiteral("labor")}));
    QVERIFY(v.card(QStringLiteral("labor"))->abierto());
    // The row is looked up again below the current card instead of reusing fila0, which dates from
    // before setDatos().
    auto *otraVez = v.card(QStringLiteral("labor"))->findChild<GenericaNivel3 *>(QStringLiteral("lab-0"));
    QVERIFY(otraVez && otraVez->abierto());
    QVERIFY(filaLlamada(otraVez, QStringLiteral("Aporte 9%")));
    saveSnapshotsInThemes(&v, QStringLiteral("impuestos_grupos"), {390, 700});
}

// Every card open at once; the pictures of the full block.
void TstImpuestosDesglose::fotos()
{
    useTheme(false);
    ResultadosImpuestosDesgloseDatos datos;
    IgvRentabilidadDesglose igv;
    igv.ventasFacturas = d("11000");
    igv.igvFacturas = d("1980");
    igv.notasCreditoBase = d("1000");
    igv.notasCreditoIgv = d("180");
    igv.ventasNetas = d("10000");
    igv.igvDebito = d("1800");
    igv.comprasGravadas = d("4000");
    igv.igvCredito = d("720");
    igv.detracciones = d("300");
    // The figures agree with each other: 11000 − 1000 = 10000 and 1980 − 180 = 1800 for sales,
    // then 1800 − 720 − 300 = 780. The settlement therefore has its plain label, without the
    // mention of months.
    igv.igvPorPagar = d("780");
    datos.igvDesglose = igv;
    datos.montoIgv = d("780");
    RentaRentabilidadDesglose renta;
    renta.regimen = QStringLiteral("MYPE");
    renta.baseImponible = d("10000");
    renta.costoVentas = d("6000");
    // Of the 7000, 6000 is cost of sales and 1000 other expenses, which leaves 3000 of profit.
    renta.gastosDeducibles = d("7000");
    renta.rentaNetaMes = d("3000");
    // The year stands at 30000, below the limit of 77250, so the row "Falta para el tope" checked
    // further down has 47250 to show.
    renta.topeQuinceUit = d("77250");
    renta.rentaNetaYtd = d("30000");
    renta.impuestoMes = d("300");
    renta.pagoCuenta = d("100");
    renta.pagoCuentaPagado = d("100");
    datos.rentaDesglose = renta;
    datos.montoRenta = d("300");
    LaborRentabilidadDesglose labor;
    labor.essalud = d("450");
    // The number of workers wins over the amounts for the badge: EsSalud and other charges are
    // both set here, and it still reads "5 trab.".
    labor.trabajadores = 5;
    labor.otrasCargas = d("120");
    datos.laborDesglose = labor;
    datos.montoLabor = d("570");
    ResultadosImpuestosDesglose v(datos);
    // Opened by key through toggle2() and not by clicks, as this test is about the full picture.
    // The check below proves that opening one card does not close the others.
    for (const char *clave : {"igv", "renta", "labor"})
        v.toggle2(QString::fromLatin1(clave));
    for (const char *clave : {"igv", "renta", "labor"})
        QVERIFY(v.card(QString::fromLatin1(clave))->contenido()->isVisibleTo(&v));
    QCOMPARE(v.card(QStringLiteral("labor"))->chip().value_or(QString()), QStringLiteral("5 trab."));
    QVERIFY(filaLlamada(v.card(QStringLiteral("renta")), QStringLiteral("Falta para el tope")));
    // The height is asked for after the cards are open, so that their contents are part of it. The
    // snapshots get 200 px more than that.
    v.resize(700, v.sizeHint().height());
    saveSnapshotsInThemes(&v, QStringLiteral("impuestos_desglose"), {390, 700}, v.sizeHint().height() + 200);
}

// The macro stays inside the namespace, where the class name resolves. The class is declared in a
// .cpp, so its moc output has to be included after it, at the end.
KORVAN_UI_TEST_MAIN(TstImpuestosDesglose)

} // namespace tst_impuestos_desglose

#include "tst_impuestos_desglose.moc"
