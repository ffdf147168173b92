/*
 * Checks the rules that turn a declaration's JSON into the filing guide, the metric cards, the IGV
 * view and the due-date display. Each test builds a small JSON object or plain values, calls one
 * of the domain functions and compares the result, so the slots share no state and can run in any
 * order. The guide tests find their lines by box number, and sometimes by label, through the
 * helpers at the top. A recurring rule is that amounts are rounded to whole soles before they are
 * compared, subtracted or added.
 */
#include "features/modules/declaraciones/domain/declaracion_resumen.h"
#include "features/modules/declaraciones/domain/guia_llenado_sunat_items.h"

#include <QJsonArray>
#include <QTest>
#include "test_main.h"

namespace tst_declaracion_reglas {

namespace {

// Returns a copy of the first match in section order, so callers may pass a temporary guide and
// keep the item. An empty etiqueta accepts whichever label comes first. Tests that expect a box to
// be missing check the optional itself instead of dereferencing it.
std::optional<GuiaItem> lineaDe(const GuiaLlenado &g, const QString &casilla, const QString &etiqueta = {})
{
    for (const GuiaSeccion &s : g.secciones)
        for (const GuiaItem &i : s.items)
            if (i.casilla == casilla && (etiqueta.isEmpty() || i.etiqueta == etiqueta))
                return i;
    return std::nullopt;
}

// Keeps display order and repeated boxes, so comparing the list pins both the order and the number
// of lines.
QStringList casillasDe(const GuiaLlenado &g)
{
    QStringList out;
    for (const GuiaSeccion &s : g.secciones)
        for (const GuiaItem &i : s.items)
            out << i.casilla;
    return out;
}

// A missing SUNAT figure is written as sunat_disponible false with no valor_sunat key, which keeps
// it distinct from a SUNAT figure of 0. When a figure is given, no availability flag is written.
QJsonObject caja(const char *codigo, double local, std::optional<double> sunat)
{
    QJsonObject c{{"casilla", codigo}, {"valor_local", local}};
    if (sunat)
        c.insert("valor_sunat", *sunat);
    else
        c.insert("sunat_disponible", false);
    return c;
}

} // namespace

class TstDeclaracionReglas : public QObject
{
    Q_OBJECT

private slots:
    void guiaVaciaMuestraLasCasillasFijasEnCero()
    {
        const GuiaLlenado g = guiaContable(QJsonObject());
        QCOMPARE(g.titulo, QStringLiteral("Declaración FV 621"));
        QCOMPARE(casillasDe(g), (QStringList{"100", "101", "107", "178", "301", "312", "188", "304"}));
        // The alert is already on for an empty declaration, even though its boxes read zero.
        QVERIFY(g.alerta);
        const GuiaItem i188 = *lineaDe(g, "188");
        QCOMPARE(i188.etiqueta, QStringLiteral("Total deuda tributaria IGV"));
        QCOMPARE(guiaFormatoValor(i188, i188.valor), QStringLiteral("S/ 0"));
    }

    // A debit against SUNAT's, compared in whole soles.
    void debitoContraSunat_data()
    {
        QTest::addColumn<double>("libro");
        QTest::addColumn<double>("sunat");
        QTest::addColumn<bool>("difiere");
        QTest::addColumn<QString>("tip");
        // The decimals differ but both sides round to 10, so no difference may be reported. In the
        // next row 10.5 rounds to 11, and the text gives SUNAT minus the books: 10 − 11 = −1.
        QTest::newRow("10.4 against 10.3: both 10") << 10.4 << 10.3 << false << QString();
        QTest::newRow("10.5 against 10.3: 11 against 10") << 10.5 << 10.3 << true
                                                        << QStringLiteral("Diferencia con SUNAT (enteros): -1");
    }

    void debitoContraSunat()
    {
        QFETCH(double, libro);
        QFETCH(double, sunat);
        QFETCH(bool, difiere);
        QFETCH(QString, tip);
        // The taxable bases are equal on both sides, which leaves the debit of box 101 as the only
        // figure that can differ.
        const QJsonObject r{{"sunat_ventas_disponible", true}, {"ventas_gravadas", 100},
                            {"ventas_gravadas_sunat", 100}, {"igv_debito", libro}, {"igv_debito_sunat", sunat}};
        const GuiaItem i = *lineaDe(guiaContable(QJsonObject{{"resumen_igv", r}}), "101");
        QVERIFY(i.tieneSunat);
        QCOMPARE(i.difiere(), difiere);
        if (difiere)
            QCOMPARE(guiaTextoDiferencia(i), tip);
    }

    // Box 894: SUNAT's coefficient is its advance over its income.
    void coeficiente894_data()
    {
        QTest::addColumn<double>("c894");
        QTest::addColumn<double>("s301");
        QTest::addColumn<double>("s312");
        QTest::addColumn<bool>("difiere");
        QTest::addColumn<QString>("sunat");
        QTest::addColumn<bool>("deducido");
        // 150.5 / 10000 is 0.01505, only 0.00005 away from 0.015, so the guide repeats the box's
        // own 1.5% and does not show a difference caused by rounding in box 312. In the next row
        // 200 / 10000 is 0.02, a gap of 0.005, and the derived 2% is shown.
        QTest::newRow("within 0.0001: box 894 itself") << 0.015 << 10000.0 << 150.5 << false << "1.5%" << true;
        QTest::newRow("a larger gap: SUNAT's own") << 0.015 << 10000.0 << 200.0 << true << "2%" << true;
        // With an income of 0 there is nothing to divide by. The company's 0.0125 stands in as the
        // SUNAT value, no difference is shown, and the note must not say that the figure was
        // deduced.
        QTest::newRow("no SUNAT income: the company's coefficient") << 0.0125 << 0.0 << 0.0 << false << "1.25%" << false;
    }

    void coeficiente894()
    {
        QFETCH(double, c894);
        QFETCH(double, s301);
        QFETCH(double, s312);
        QFETCH(bool, difiere);
        QFETCH(QString, sunat);
        QFETCH(bool, deducido);
        // Box 894 comes without a SUNAT figure on purpose, so the guide has to work one out from
        // the SUNAT figures of boxes 301 and 312.
        const QJsonArray casillas{caja("894", c894, std::nullopt), caja("301", 10000, s301), caja("312", 150, s312)};
        const GuiaItem i = *lineaDe(guiaContable(QJsonObject{{"casillas", casillas}}), "894");
        QVERIFY(i.esPorcentaje);
        QCOMPARE(i.difiere(), difiere);
        QCOMPARE(guiaFormatoPorcentaje(*i.valorSunat), sunat);
        QCOMPARE(i.nota->contains("Se deduce"), deducido);
    }

    // Box 188 in whole soles from rounded parts; its label and colour follow its sign.
    void casilla188_data()
    {
        QTest::addColumn<double>("debito");
        QTest::addColumn<double>("credito");
        QTest::addColumn<double>("valor");
        QTest::addColumn<QString>("etiqueta");
        QTest::newRow("10.5 − 4.5: 11 − 5, never round(6)") << 10.5 << 4.5 << 6.0 << "Total deuda tributaria IGV";
        // This row tells the two orders of rounding apart: rounding the parts gives 1 − 0 = 1,
        // while rounding the difference of 0.1 would give 0. In the row above both orders give 6.
        QTest::newRow("0.5 − 0.4: 1 − 0, never round(0.1)") << 0.5 << 0.4 << 1.0 << "Total deuda tributaria IGV";
        QTest::newRow("a balance in favour") << 700.0 << 1000.0 << -300.0 << "Saldo a Favor IGV";
    }

    void casilla188()
    {
        QFETCH(double, debito);
        QFETCH(double, credito);
        QFETCH(double, valor);
        QFETCH(QString, etiqueta);
        const QJsonObject r{{"igv_debito", debito}, {"igv_credito", credito}};
        const GuiaItem i = *lineaDe(guiaContable(QJsonObject{{"resumen_igv", r}}), "188");
        // A balance in favour keeps its minus sign in the value; the label and the colour change
        // along with it.
        QCOMPARE(*i.valor, valor);
        QCOMPARE(i.etiqueta, etiqueta);
        QCOMPARE(i.color, valor >= 0 ? GuiaColor::verde : GuiaColor::azul);
    }

    void casillasQueSeMuestranSoloConValor()
    {
        // Box 102 is zero on both sides and box 122 is zero with no SUNAT figure, so both stay
        // hidden. Box 120 is zero in the books but 35 at SUNAT, which is enough to show it.
        const QJsonArray casillas{caja("102", 0, 0.0), caja("120", 0, 35.0), caja("122", 0, std::nullopt)};
        const QJsonObject r{{"sunat_compras_disponible", true}, {"compras_gravadas", 90}, {"compras_gravadas_sunat", 100}};
        const GuiaLlenado g = guiaContable(QJsonObject{{"casillas", casillas}, {"resumen_igv", r}});
        QVERIFY(!lineaDe(g, "102") && !lineaDe(g, "122"));
        const GuiaItem i120 = *lineaDe(g, "120");
        // The value stays the books' 0 and does not take SUNAT's 35, so the line is shown as
        // differing.
        QCOMPARE(*i120.valor, 0.0);
        QVERIFY(i120.difiere());
        // Box 107 types SUNAT's base whenever it is there.
        const GuiaItem i107 = *lineaDe(g, "107");
        QCOMPARE(*i107.valor, 100.0);
        // The books' 90 is kept beside the typed 100, so the gap between the two can still be
        // seen.
        QCOMPARE(*i107.valorLibro, 90.0);
    }

    // SIRE mode: the alert counts only the selected books.
    void alertaSireConUnLibroApagado_data()
    {
        // -1: not given.
        QTest::addColumn<int>("ventasDado");
        QTest::addColumn<int>("comprasDado");
        QTest::addColumn<bool>("alerta");
        QTest::newRow("both selected, purchases differ") << 1 << 1 << true;
        QTest::newRow("absent counts as selected") << -1 << -1 << true;
        QTest::newRow("purchases off: sales alone agree") << 1 << 0 << false;
        QTest::newRow("sales off: purchases differ") << 0 << 1 << true;
    }

    void alertaSireConUnLibroApagado()
    {
        QFETCH(int, ventasDado);
        QFETCH(int, comprasDado);
        // Maps the table's integers to the optional arguments: -1 becomes an empty optional, 0
        // false and 1 true. This lets the rows tell a book that was switched off from one that was
        // not given.
        const auto opcion = [](int v) { return v < 0 ? std::optional<bool>() : std::optional<bool>(v == 1); };
        const std::optional<bool> ventas = opcion(ventasDado);
        const std::optional<bool> compras = opcion(comprasDado);
        QFETCH(bool, alerta);
        // Sales agree because 1000.4 rounds to 1000, and the IGV amounts match. Only the purchases
        // base differs, 500 against 520, so the overall alert depends on whether purchases are
        // counted.
        const QJsonObject igv{{"ventas_gravadas", 1000}, {"ventas_gravadas_sunat", 1000.4}, {"igv_debito", 180},
                              {"igv_debito_sunat", 180}, {"compras_gravadas", 500}, {"compras_gravadas_sunat", 520},
                              {"igv_credito", 90}, {"igv_credito_sunat", 90}};
        const GuiaLlenado g = guiaSire(QJsonObject{{"modo", "sire"}, {"resumen_igv", igv}}, ventas, compras);
        QCOMPARE(g.titulo, QStringLiteral("Declaración SIRE"));
        QCOMPARE(g.alerta, alerta);
        // Switching a book off does not remove its section: both stay in each row, and each keeps
        // its own alert. Only the alert of the whole guide follows the selection.
        QCOMPARE(g.secciones.size(), 2);
        QVERIFY(!g.secciones[0].alerta && g.secciones[1].alerta);
        // The total adds the rounded parts.
        QCOMPARE(*lineaDe(g, QString(), "Total ventas")->valorLibro, 1180.0);
    }

    void soloEnSireAlertaAunqueCuadre()
    {
        const QJsonObject igv{{"ventas_gravadas", 1000}, {"ventas_gravadas_sunat", 1000}, {"igv_debito", 180},
                              {"igv_debito_sunat", 180}};
        // The amounts are equal, so the alert can only come from the one sale that SUNAT alone
        // has. The count is given as text and must still be read as a number.
        const QJsonObject datos{{"modo", "sire"}, {"resumen_igv", igv},
                                {"resumen_ventas", QJsonObject{{"cantidad_solo_sunat", "1"}}}};
        // Purchases are switched off so that they cannot be what raises the alert.
        QVERIFY(guiaSire(datos, true, false).alerta);
    }

    // The metric cards: an IGV balance in favour is carried forward, not taken off the advance.
    void cifras_data()
    {
        QTest::addColumn<double>("debito");
        QTest::addColumn<double>("credito");
        QTest::addColumn<double>("renta");
        QTest::addColumn<qint64>("igv");
        QTest::addColumn<qint64>("total");
        // 700 − 1000 leaves −300, which the IGV card shows as it is but the total counts as 0, so
        // 500 is due and not 200. In the next row the IGV is positive and adds: 300 + 500 = 800.
        QTest::newRow("IGV −300, Renta 500: pays 500") << 700.0 << 1000.0 << 500.0 << qint64(-300) << qint64(500);
        QTest::newRow("IGV to pay adds") << 1000.0 << 700.0 << 500.0 << qint64(300) << qint64(800);
        // Each part is rounded first: 11 − 5 = 6 for IGV, then 6 + 3 = 9 for the total.
        QTest::newRow("rounded parts: 10.5 − 4.5 is 6, Renta 2.5 is 3") << 10.5 << 4.5 << 2.5 << qint64(6) << qint64(9);
    }

    void cifras()
    {
        QFETCH(double, debito);
        QFETCH(double, credito);
        QFETCH(double, renta);
        QFETCH(qint64, igv);
        QFETCH(qint64, total);
        const QJsonObject fv{{"resumen_igv", QJsonObject{{"igv_debito", debito}, {"igv_credito", credito}}},
                             {"resumen_renta", QJsonObject{{"pago_cuenta", renta}}}};
        const CifrasDeclaracion c = cifrasDeclaracion(fv);
        QCOMPARE(c.igv, igv);
        QCOMPARE(c.total, total);
    }

    void vistaIgvTomaElCreditoSunat()
    {
        // The debit is text with a thousands comma and has to be read as 1200.5. SUNAT's credit of
        // 200 wins over the books' 100, which gives 1200.5 − 200 = 1000.5 to pay, and taking off
        // the detracciones of 50 gives 950.5.
        const QJsonObject fv{{"resumen_igv", QJsonObject{{"igv_debito", "1,200.50"}, {"igv_credito", 100},
                                                         {"igv_credito_sunat", 200}, {"detracciones", 50},
                                                         {"compras_gravadas", 10}, {"otra", "x"}}}};
        const QJsonObject v = resumenIgvVista(fv);
        QCOMPARE(v.value("igv_credito").toDouble(), 200.0);
        QCOMPARE(v.value("igv_por_pagar").toDouble(), 1000.5);
        QCOMPARE(v.value("igv_neto_operativo").toDouble(), 950.5);
        // The input has no SUNAT purchases base, so the view fills it with the books' 10. Keys it
        // does not work with, such as otra, pass through unchanged.
        QCOMPARE(v.value("compras_gravadas_sunat").toDouble(), 10.0);
        QCOMPARE(v.value("otra").toString(), QStringLiteral("x"));
    }

    void digitoRuc_data()
    {
        QTest::addColumn<QJsonValue>("ruc");
        QTest::addColumn<int>("digito");
        QTest::newRow("ends in 9") << QJsonValue("20601234569") << 9;
        // A RUC stored as a JSON number has eleven digits, few enough for a double to hold
        // exactly, so its last digit survives.
        QTest::newRow("a number") << QJsonValue(20601234561.0) << 1;
        QTest::newRow("ends in a letter: 0") << QJsonValue(" 2060123456X ") << 0;
        QTest::newRow("one character: none") << QJsonValue("9") << -1;
        QTest::newRow("missing: none") << QJsonValue() << -1;
    }

    void digitoRuc()
    {
        QFETCH(QJsonValue, ruc);
        QFETCH(int, digito);
        QJsonObject empresa;
        if (!ruc.isUndefined())
            empresa.insert("ruc", ruc);
        // -1 stands for no digit and cannot be mistaken for a real one, since digits run from 0 to
        // 9. A RUC ending in a letter gives 0, which is a different answer from none.
        QCOMPARE(digitoRucDeclaracion(QJsonObject{{"empresa", empresa}}).value_or(-1), digito);
    }

    void fechaLimite()
    {
        QCOMPARE(formatFechaLimite(QDate(2026, 4, 20)), QStringLiteral("20-Abr-2026"));
        // The day is padded to two digits, and September is written Set, the short form used in
        // Peru.
        QCOMPARE(formatFechaLimite(QDate(2026, 9, 3)), QStringLiteral("03-Set-2026"));
        const QDate limite(2026, 4, 20);
        // The due date itself still counts as on time; it turns overdue the day after. Having no
        // due date is a state of its own, not an overdue one.
        QCOMPARE(tonoVencimiento(limite, QDate(2026, 4, 20)), TonoVencimiento::aTiempo);
        QCOMPARE(tonoVencimiento(limite, QDate(2026, 4, 21)), TonoVencimiento::vencido);
        QCOMPARE(tonoVencimiento(std::nullopt, QDate(2026, 4, 21)), TonoVencimiento::sinFecha);
    }

    // Width shrinks with each narrower window in the table, while height stays at 136 down to 720.
    // Between 720 and 700 both drop, from 168 by 136 to 130 by 120, so these two rows bracket a
    // layout breakpoint and should be moved together with it.
    void tarjetas_data()
    {
        QTest::addColumn<int>("ventana");
        QTest::addColumn<int>("ancho");
        QTest::addColumn<int>("alto");
        QTest::newRow("1600") << 1600 << 200 << 136;
        QTest::newRow("1280") << 1280 << 184 << 136;
        QTest::newRow("720") << 720 << 168 << 136;
        QTest::newRow("700") << 700 << 130 << 120;
        QTest::newRow("390") << 390 << 124 << 116;
        QTest::newRow("150") << 150 << 108 << 116;
    }

    void tarjetas()
    {
        QFETCH(int, ventana);
        QFETCH(int, ancho);
        QFETCH(int, alto);
        QCOMPARE(anchoTarjetaDeclaracion(ventana), ancho);
        QCOMPARE(altoTarjetaDeclaracion(ventana), alto);
    }
};

KORVAN_TEST_MAIN(TstDeclaracionReglas)

} // namespace tst_declaracion_reglas

#include "tst_declaracion_reglas.moc"
