/*
 * Checks the pure functions that turn the renta answer and a chosen period into texts and figures,
 * without network or widgets. sel() builds the selection with a fixed "today" and obj() parses the
 * JSON; figurasFlujo(), seccionFlujo(), heroDatos() and the validation summaries then work on
 * those values alone. Most of the cases are tables of rows about fallbacks: which key wins, what
 * null, zero or a wrong type means, and when a month gives way to the accumulated view. The
 * figures are compared as one line of text made by describir().
 */
#include "features/modules/contabilidad/domain/renta_figuras.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>
#include "test_main.h"

namespace tst_renta_figuras {

using namespace renta;

namespace {

// Two months of 2025 (February without the newer keys), a stray element,
// the year's costs with both expense details and the year's figures.
const char *const kRenta = R"({
 "meses":[
   {"periodo":"202502","base_imponible":1000,"pago_cuenta":15,"impuesto_renta_mes":10,"renta_neta_mes":null,
    "renta_neta_ytd":300,"renta_neta_ytd_anterior":100,"impuesto_renta_ytd":0.004,"limite_quince_uit_mes":null,
    "impuesto_mes_regimen":"MYPE","compras_libro_total":null,"compras_sustentadas":400,"impuesto_renta_pagado":12},
   {"periodo":"202503","base_imponible":"2000.50","pago_cuenta":"30","impuesto_renta_mes":25,"renta_neta_mes":800,
    "impuesto_renta_ytd":35.556,"limite_quince_uit_mes":"80000","desglose_impuesto_mes":{"tramo":1},
    "compras_libro_total":0},
   "basura"],
 "base_imponible_ytd":99,
 "gastos_deducibles":{"total":1500,"planilla_ytd":300,
   "desglose":{"costo_ventas":null,"compras_libro_sire":700,"gastos_operativos":200,"gastos_administrativos":0,
     "pagos_administrativos_ytd":50,"barra_monto_pagado":1200,"barra_costos_gastos":0.004,
     "barra_porcentaje_costos_sobre_pagado":125,"barra_excede_pagado":false},
   "detalle_meses":[
     {"periodo":"202502","total":600,"costo_ventas":null,"costo_ventas_sire":100,"costo_ventas_pagos":"50",
      "gastos_operativos":20,"gastos_administrativos":30,"monto_pagado":0},
     {"periodo":"202503","total":900,"costo_ventas":300,"monto_pagado":1000,
      "barra_sustento":{"monto_pagado":null,"costos_gastos":850,"porcentaje_costos_sobre_pagado":"85","excede_pagado":true}}],
   "cargas_laborales":{"detalle_meses":[{"periodo":"202503","total":"640"}]}},
 "renta_neta_imponible_ytd":1500.5,"impuesto_anual_ytd":44,"adelantos_acumulados_ytd":40,"saldo_regularizar":4,
 "regimen_tributario":"RER","uit_referencia":5350,"tasa_coeficiente":"0.015"})";

// Text that does not parse, or is not an object, gives an empty object and no error. A slip in a
// fixture would therefore look like an empty answer.
QJsonObject obj(const QByteArray &json)
{
    return QJsonDocument::fromJson(json).object();
}

// A null QString stands for "no month chosen", while blank text is passed on as a value, so both
// can be tested. Today is fixed at 15 July 2026, which makes the fallbacks to the current month
// (7) and year (2026) repeatable.
RentaSeleccion sel(const QString &mes, const QString &referencia = QStringLiteral("2025-03"))
{
    return {mes.isNull() ? std::nullopt : std::optional<QString>(mes), referencia, QDate(2026, 7, 15)};
}

QString si(bool b)
{
    return b ? QStringLiteral("sí") : QStringLiteral("no");
}

// Every figure of the flow on one line, in the flow's order.
QString describir(const RentaFlujoFiguras &f)
{
    // The number after a slash is the size of the list behind the figure, except in "ytd", where
    // it is the previous amount. A field added to the figures has to be added here and in the
    // expected lines to be checked.
    return QStringList{
        f.modoMes ? QStringLiteral("mes") : QStringLiteral("acumulado"),
        QStringLiteral("ing ") + f.ingresos.toString() + QLatin1Char('/') + QString::number(f.mesesIngresos.size()),
        QStringLiteral("cg ") + f.totalCostosGastos.toString(),
        QStringLiteral("cv ") + f.costoVentas.toString(),
        QStringLiteral("op ") + f.gastosOperativos.toString(),
        QStringLiteral("adm ") + f.gastosAdministrativos.toString() + QLatin1Char('/') + QString::number(f.mesesDetalleCostos.size()),
        QStringLiteral("pag ") + f.montoPagado.toString(),
        QStringLiteral("vs ") + f.costosVsPagado.toString(),
        QStringLiteral("pct ") + f.porcentajeCostosSobrePagado.toString(),
        QStringLiteral("exc ") + si(f.excedePagado),
        QStringLiteral("neta ") + f.rentaNetaImponible.toString(),
        QStringLiteral("imp ") + f.impuesto.toString(),
        QStringLiteral("pc ") + f.pagoCuenta.toString(),
        QStringLiteral("lim ") + f.limiteQuinceUit.toString(),
        QStringLiteral("ytd ") + f.rentaNetaYtd.toString() + QLatin1Char('/') + f.rentaNetaYtdAnterior.toString(),
        QStringLiteral("tramos ") + QString::number(f.desgloseImpuestoMes.size()),
        QStringLiteral("coef ") + f.coeficiente.toString(),
        QStringLiteral("reg ") + f.regimen,
        QStringLiteral("anual ") + f.impuestoAnioFecha.toString(),
        QStringLiteral("adel ") + f.adelantosFecha.toString(),
        QStringLiteral("saldo ") + f.saldoRegularizar.toString(),
        QStringLiteral("favor ") + si(f.aFavor),
        QStringLiteral("pend ") + si(f.pendiente),
        QStringLiteral("meses ") + QString::number(f.todosLosMeses.size())}
        .join(QStringLiteral(" | "));
}

// Income is the sum of the months, 1000 + 2000.50, and not the 99 of base_imponible_ytd. Sales
// cost is null, so the 700 of the purchase book serves. Administration is 0 + 50 of payments + 300
// of payroll = 350. The bar's cost of 0.004 is less than half a cent, so the total of 1500 takes
// its place. Against 1200 paid that is 125% and an excess, although the flag says false. The limit
// is 15 × 5350 = 80250.
const QString kAcumulado2025 = QStringLiteral(
    "acumulado | ing 3000.50/2 | cg 1500.00 | cv 700.00 | op 200.00 | adm 350.00/2 | pag 1200.00 | vs 1500.00 | pct 125.00"
    " | exc sí | neta 1500.50 | imp 44.00 | pc 40.00 | lim 80250.00 | ytd 0.00/0.00 | tramos 0 | coef 0.015 | reg RER"
    " | anual 44.00 | adel 40.00 | saldo 4.00 | favor no | pend sí | meses 2");
// With no record for the month even a month selection ends in the accumulated view. The regime is
// empty, hence the two spaces after "reg".
const QString kTodoCero = QStringLiteral(
    "acumulado | ing 0.00/0 | cg 0.00 | cv 0.00 | op 0.00 | adm 0.00/0 | pag 0.00 | vs 0.00 | pct 0.00 | exc no | neta 0.00"
    " | imp 0.00 | pc 0.00 | lim 0.00 | ytd 0.00/0.00 | tramos 0 | coef 0.00 | reg  | anual 0.00 | adel 0.00 | saldo 0.00"
    " | favor no | pend no | meses 0");

} // namespace

class TstRentaFiguras : public QObject
{
    Q_OBJECT
private slots:
    void seleccion_data()
    {
        QTest::addColumn<QString>("mes"); // null: none
        QTest::addColumn<QString>("referencia");
        QTest::addColumn<bool>("todos");
        QTest::addColumn<int>("anio");
        QTest::addColumn<int>("mesHasta");
        QTest::addColumn<QString>("periodo"); // "-" for none
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("titulo");
        QTest::addColumn<QString>("subtitulo");
        // With no month the year comes from the reference and the range runs to December. There is
        // no single period then, so periodoYyyymm() is empty.
        QTest::newRow("whole year, no month") << QString() << "2024-05" << true << 2024 << 12 << "-" << "Todos los meses"
                                              << "ACUMULADO DEL AÑO" << "Enero – Diciembre 2024";
        // Month 00 means the whole year, and here too the year is that of the reference, 2024, not
        // the 2023 written in the text.
        QTest::newRow("whole year, -00") << "2023-00" << "2024-05" << true << 2024 << 12 << "-" << "Todos los meses"
                                         << "ACUMULADO DEL AÑO" << "Enero – Diciembre 2024";
        QTest::newRow("blank month") << "  " << "2024-05" << true << 2024 << 12 << "-" << "Todos los meses"
                                     << "ACUMULADO DEL AÑO" << "Enero – Diciembre 2024";
        // December covers the full year and gets the January to December subtitle, yet it remains
        // a month selection with a period of its own.
        QTest::newRow("december") << "2025-12" << "2025-12" << false << 2025 << 12 << "202512" << "Diciembre 2025"
                                  << "RENTA ANUAL COMPLETA" << "Enero – Diciembre 2025";
        // January has a title of its own and no range, since it would begin and end in the same
        // month.
        QTest::newRow("january") << "2025-01" << "2025-01" << false << 2025 << 1 << "202501" << "Enero 2025"
                                 << "INICIO DEL EJERCICIO" << "Enero 2025";
        QTest::newRow("a month between") << "2025-06" << "2025-06" << false << 2025 << 6 << "202506" << "Junio 2025"
                                         << "ACUMULADO A LA FECHA" << "Enero – Junio 2025";
        // Year and month fall back separately: 4 is read from the text and 2022 from the
        // reference. The label is made from the text itself, so the unreadable year shows as 0.
        QTest::newRow("unreadable year: the reference's") << "xx-04" << "2022-09" << false << 2022 << 4 << "202204"
                                                           << "Abril 0" << "ACUMULADO A LA FECHA" << "Enero – Abril 0";
        // Month 13 is replaced by today's, 7, while the readable year stays. The label cannot name
        // the month and gives the text back unchanged.
        QTest::newRow("month out of range: today's") << "2025-13" << "2025-01" << false << 2025 << 7 << "202507"
                                                      << "2025-13" << "ACUMULADO A LA FECHA" << "Enero – 2025-13";
        // Last step of the year's fallback: neither the month nor the reference gives one, so
        // today's 2026 is used.
        QTest::newRow("nothing readable: today's year") << QString() << "nada" << true << 2026 << 12 << "-"
                                                        << "Todos los meses" << "ACUMULADO DEL AÑO" << "Enero – Diciembre 2026";
    }
    void seleccion()
    {
        QFETCH(QString, mes);
        QFETCH(QString, referencia);
        QFETCH(bool, todos);
        QFETCH(int, anio);
        QFETCH(int, mesHasta);
        QFETCH(QString, periodo);
        QFETCH(QString, label);
        QFETCH(QString, titulo);
        QFETCH(QString, subtitulo);
        const RentaSeleccion s = sel(mes, referencia);
        QCOMPARE(s.esTodos(), todos);
        QCOMPARE(s.anio(), anio);
        QCOMPARE(s.mesHasta(), mesHasta);
        QCOMPARE(s.periodoYyyymm().value_or(QStringLiteral("-")), periodo);
        QCOMPARE(s.periodoLabel(), label);
        QCOMPARE(s.acumuladoTitulo(), titulo);
        QCOMPARE(s.acumuladoSubtitulo(), subtitulo);
    }

    void figuras_data()
    {
        QTest::addColumn<QByteArray>("renta");
        QTest::addColumn<QString>("mes");
        // True asks for the accumulated view even when the month has a record.
        QTest::addColumn<bool>("acumulada");
        QTest::addColumn<QString>("figuras");
        const QByteArray r(kRenta);
        // Sales cost is null, so the two parts are added: 100 + 50 = 150. Net income is null and
        // becomes 1000 - 600 = 400. Nothing was paid, so the costs count as 100% without a
        // division by zero. The month's accumulated tax of 0.004 is too small to count and gives
        // way to the year's 44. Advances add up all the months, 15 + 30 = 45, which leaves 44 - 45
        // = -1, a balance in favour. The regime is the month's own.
        QTest::newRow("February, month mode: the fallbacks of a sparse record")
            << r << "2025-02" << false
            << "mes | ing 1000.00/1 | cg 600.00 | cv 150.00 | op 20.00 | adm 30.00/1 | pag 0.00 | vs 600.00 | pct 100.00"
               " | exc no | neta 400.00 | imp 10.00 | pc 15.00 | lim 80250.00 | ytd 300.00/100.00 | tramos 0 | coef 0.015"
               " | reg MYPE | anual 44.00 | adel 45.00 | saldo -1.00 | favor sí | pend no | meses 2";
        // The bar's own values win: 850 of costs, 85% and the excess flag as sent. Its paid amount
        // is null, so the month's 1000 is used. Numbers sent as text are read as numbers. The
        // accumulated tax of 35.556 is printed unrounded, while the balance, 35.556 - 45 = -9.444,
        // is rounded to -9.44.
        QTest::newRow("March, month mode: the month's paid bar")
            << r << "2025-03" << false
            << "mes | ing 2000.50/1 | cg 900.00 | cv 300.00 | op 0.00 | adm 0.00/1 | pag 1000.00 | vs 850.00 | pct 85.00"
               " | exc sí | neta 800.00 | imp 25.00 | pc 30.00 | lim 80000.00 | ytd 0.00/0.00 | tramos 1 | coef 0.015"
               " | reg RER | anual 35.556 | adel 45.00 | saldo -9.44 | favor sí | pend no | meses 2";
        // March has a record, but the flag overrides it and gives the same line as the whole year.
        QTest::newRow("March, accumulated view") << r << "2025-03" << true << kAcumulado2025;
        QTest::newRow("April has no record: accumulated") << r << "2025-04" << false << kAcumulado2025;
        QTest::newRow("whole year") << r << QString() << false << kAcumulado2025;
        QTest::newRow("an empty answer") << QByteArray("{}") << "2025-03" << false << kTodoCero;
        // A value of the wrong type is treated as if it were absent, so a malformed answer yields
        // zeros and no failure.
        QTest::newRow("map keys of another kind are empty maps")
            << QByteArray(R"({"gastos_deducibles":"x","cargas_laborales":[1],"meses":{"a":1},"validaciones":7})") << QString()
            << false << kTodoCero;
        // "0" is a present value even as text, so income stays 0 and the 70 of net sales is not
        // used. The next row shows that null does pass on to it.
        QTest::newRow("no months: income of the year's key")
            << QByteArray(R"({"meses":[],"base_imponible_ytd":"0","ventas_netas_ytd":70})") << QString() << false
            << QString(kTodoCero);
        QTest::newRow("no months: net sales when the year's key is null")
            << QByteArray(R"({"meses":[],"base_imponible_ytd":null,"ventas_netas_ytd":70})") << QString() << false
            << QString(kTodoCero).replace(QStringLiteral("ing 0.00/0"), QStringLiteral("ing 70.00/0"));
        // 100.004 - 100 leaves 0.004, less than 0.005, so the balance is neither in favour nor
        // pending. The month still counts as one month of income, though it has no base.
        QTest::newRow("month mode, balance within half a cent is neither")
            << QByteArray(R"({"meses":[{"periodo":"202503","impuesto_renta_ytd":100.004,"pago_cuenta":100}]})") << "2025-03"
            << false
            << "mes | ing 0.00/1 | cg 0.00 | cv 0.00 | op 0.00 | adm 0.00/0 | pag 0.00 | vs 0.00 | pct 0.00 | exc no"
               " | neta 0.00 | imp 0.00 | pc 100.00 | lim 0.00 | ytd 0.00/0.00 | tramos 0 | coef 0.00 | reg  | anual 100.004"
               " | adel 100.00 | saldo 0.00 | favor no | pend no | meses 1";
    }
    void figuras()
    {
        QFETCH(QByteArray, renta);
        QFETCH(QString, mes);
        QFETCH(bool, acumulada);
        QFETCH(QString, figuras);
        QCOMPARE(describir(figurasFlujo(obj(renta), sel(mes), acumulada)), figuras);
    }

    void seccionYHero()
    {
        const QJsonObject r = obj(kRenta);
        // The second argument tells whether the flow shows the month alone. With false, December
        // is a closed year and carries the badge.
        const RentaSeccion diciembre = seccionFlujo(sel(QStringLiteral("2025-12")), false);
        QCOMPARE(diciembre.titulo, QStringLiteral("RENTA ANUAL COMPLETA"));
        QCOMPARE(diciembre.badge.value_or(QString()), QStringLiteral("Año cerrado"));
        // The same December as a single month loses both the yearly title and the badge, which
        // belong to the accumulated view.
        const RentaSeccion soloMes = seccionFlujo(sel(QStringLiteral("2025-12")), true);
        QCOMPARE(soloMes.titulo, QStringLiteral("SOLO EL MES"));
        QCOMPARE(soloMes.subtitulo, QStringLiteral("Diciembre 2025"));
        QVERIFY(!soloMes.badge);
        QVERIFY(!seccionFlujo(sel(QStringLiteral("2025-06")), false).badge);
        QCOMPARE(seccionFlujo(sel(QString()), false).badge.value_or(QString()), QStringLiteral("Año cerrado"));

        // February lacks the newer keys: the purchases come from compras_sustentadas, 400. The
        // labour detail lists March alone, so administration is 0 and not an error.
        const RentaHeroDatos feb = heroDatos(r, sel(QStringLiteral("2025-02")));
        QVERIFY(!feb.sinDatos);
        QCOMPARE(feb.costoVentasMes.toString(), QStringLiteral("400.00")); // compras_libro_total null
        QCOMPARE(feb.impuestoPagado.toString(), QStringLiteral("12.00"));
        QCOMPARE(feb.gastosAdministracion.toString(), QStringLiteral("0.00"));
        const RentaHeroDatos mar = heroDatos(r, sel(QStringLiteral("2025-03")));
        QCOMPARE(mar.costoVentasMes.toString(), QStringLiteral("0.00")); // 0 is present
        // Sent as the text "640" in the labour map under the costs, found there because the answer
        // has none at its top level.
        QCOMPARE(mar.gastosAdministracion.toString(), QStringLiteral("640.00"));
        QCOMPARE(mar.ingresos.toString(), QStringLiteral("2000.50"));
        const RentaHeroDatos abr = heroDatos(r, sel(QStringLiteral("2025-04")));
        // Without a record for the month the hero has no data, even though the year's figures are
        // there. The label is still filled in, since the screen names the month in its message.
        QVERIFY(abr.sinDatos);
        QCOMPARE(abr.periodoLabel, QStringLiteral("Abril 2025"));
        QVERIFY(heroDatos(QJsonObject(), sel(QStringLiteral("2025-04"))).sinDatos);
        // The labour map falls back to the one under the costs only when absent or null.
        const QJsonObject propia = obj(R"({"meses":[{"periodo":"202503"}],"cargas_laborales":null,
            "gastos_deducibles":{"cargas_laborales":{"detalle_meses":[{"periodo":"202503","total":5}]}}})");
        // The null at the top level lets the nested map through, and with it the 5 for March.
        QCOMPARE(heroDatos(propia, sel(QStringLiteral("2025-03"))).gastosAdministracion.toString(), QStringLiteral("5.00"));
    }

    // The number in a row's name is the rule it exercises. The rules go by fragments of the text,
    // so a row that fits two of them also fixes their order.
    void resumirValidacion_data()
    {
        QTest::addColumn<QString>("texto");
        QTest::addColumn<QString>("titulo");
        QTest::addColumn<QString>("detalle"); // "-" for none
        // The percentage and both amounts go into the detail exactly as written; nothing is parsed
        // or formatted again.
        QTest::newRow("1 with figures") << "Sustento fiscal de compras: 62% (S/ 1,250.50 de S/ 2,000.00)" << "Aún faltan facturas de compra"
                                        << "Solo el 62% está documentado (S/ 1,250.50 de S/ 2,000.00)";
        // The detail with figures needs both amounts. With one missing the general advice is used,
        // even though the percentage is there.
        QTest::newRow("1 with one amount") << "Sustento fiscal de compras al 62% de S/ 900" << "Aún faltan facturas de compra"
                                           << "Revisa qué compras siguen sin sustento";
        QTest::newRow("2") << "Hay S/ 340.00 sin sustento fiscal local" << "Compras sin documentar" << "Hay S/ 340.00 en SIRE sin factura vinculada";
        QTest::newRow("2 without amount") << "Compras sin sustento fiscal local" << "Compras sin documentar" << "Hay compras en SIRE sin factura vinculada";
        QTest::newRow("3 with a number") << "4 pagos sin cierre fiscal" << "Pagos sin comprobante" << "4 pagos todavía sin factura";
        // A count of one takes the singular "pago".
        QTest::newRow("3 with one") << "1 pago sin cierre fiscal" << "Pagos sin comprobante" << "1 pago todavía sin factura";
        // The text fits the rules for unclosed payments and for double counting. The earlier one
        // wins, so swapping them would change this title.
        QTest::newRow("3 without a number, before 4") << "Pagos sin cierre fiscal (Anti-duplicación)" << "Pagos sin comprobante"
                                                      << "Hay pagos que aún no tienen factura";
        // The text begins with a digit that is not one of 0 to 9. It is not taken as a count, so
        // the wording without a number is used.
        QTest::newRow("3 ignores other digits") << "٣ pagos sin cierre fiscal" << "Pagos sin comprobante" << "Hay pagos que aún no tienen factura";
        QTest::newRow("4") << "Anti-duplicación: S/ 75.5 omitidos" << "Evitar contar dos veces" << "S/ 75.5 ya estaba en SIRE, no se sumó otra vez";
        QTest::newRow("5") << "Gastos en Cas. 462 por S/ 12" << "Gastos sin factura en conciliación"
                           << "S/ 12 no bajan la renta hasta asociarlos a un comprobante";
        // The box is recognised written out as well as shortened to "Cas.", as in the row above.
        QTest::newRow("5 without amount") << "Casilla 462 con pagos" << "Gastos sin factura en conciliación"
                                          << "Asócialos a un comprobante en SIRE o Pagos";
        QTest::newRow("6") << "Falta configurar el régimen tributario" << "Falta el régimen tributario"
                           << "Configúralo en Empresa para calcular bien la renta";
        QTest::newRow("7") << "Aún no hay conciliación de ventas" << "Ventas aún sin conciliar" << "Por ahora usamos tus comprobantes emitidos";
        // The title keeps the text as it came; only the detail is added.
        QTest::newRow("8") << "Base tomada del libro de ventas" << "Base tomada del libro de ventas" << "Cuando concilies, el cálculo se afina solo";
        QTest::newRow("9") << "No hay propuesta SUNAT de ventas" << "Descarga la propuesta de ventas" << "Así puedes contrastar tus cifras con SUNAT";
        QTest::newRow("10") << "Las ventas del libro local difieren" << "Tus ventas no cuadran con SUNAT" << "Revisa la conciliación de ventas";
        QTest::newRow("11") << "La base de renta local difiere de SUNAT" << "La base de renta no cuadra" << "Revisa la conciliación frente a SUNAT";
        QTest::newRow("12") << "No hay resumen del periodo de compras" << "Descarga la propuesta de compras" << "Así contrastas tus compras con SUNAT";
        QTest::newRow("13") << "Las compras del libro local difieren" << "Tus compras no cuadran con SUNAT" << "Revisa la conciliación de compras";
        // Text that no fixed rule knows is split at its colon, and both halves are trimmed. The
        // position is counted after the outer blanks are removed: "Detracción" has ten letters, so
        // the colon is at 10.
        QTest::newRow("14 colon at 10") << "  Detracción: falta el depósito  " << "Detracción" << "falta el depósito";
        // A colon as far in as 48 no longer marks a short title. The 51 characters stay together
        // as the title, without a detail.
        QTest::newRow("15 colon at 48")
            << QString(48, QLatin1Char('a')) + QStringLiteral(": b") << QString(48, QLatin1Char('a')) + QStringLiteral(": b") << "-";
        // Splitting here would leave an empty title, so the text is kept whole.
        QTest::newRow("15 colon at 0") << ":x" << ":x" << "-";
        // 73 characters are cut to 69 plus the ellipsis, 70 in all, so a long text without a colon
        // still fits on a line.
        QTest::newRow("16 cut at 69") << QString(73, QLatin1Char('z')) << QString(69, QLatin1Char('z')) + QStringLiteral("…") << "-";
    }
    void resumirValidacion()
    {
        QFETCH(QString, texto);
        QFETCH(QString, titulo);
        QFETCH(QString, detalle);
        // The namespace is needed: inside the class the test slot of the same name hides the
        // function under test.
        const ValidacionResumen v = renta::resumirValidacion(texto);
        QCOMPARE(v.titulo, titulo);
        // "-" stands for a missing detail. A detail that is present but empty would not match it,
        // so the two cases stay apart.
        QCOMPARE(v.detalle.value_or(QStringLiteral("-")), detalle);
    }

    void validaciones_data()
    {
        QTest::addColumn<QByteArray>("renta");
        QTest::addColumn<int>("cuantas");
        QTest::newRow("absent") << QByteArray("{}") << 0;
        // A lone text is not taken as a list of one; it gives no validations.
        QTest::newRow("not a list") << QByteArray(R"({"validaciones":"Aún no hay conciliación de ventas"})") << 0;
        QTest::newRow("only blanks") << QByteArray(R"({"validaciones":["  ",""]})") << 0;
        // The blank entry is dropped, while the number 7 counts as a text of its own beside "a",
        // which makes two.
        QTest::newRow("two texts and a number") << QByteArray(R"({"validaciones":[" a ","",7]})") << 2;
    }
    void validaciones()
    {
        QFETCH(QByteArray, renta);
        QFETCH(int, cuantas);
        QCOMPARE(validacionesResumidas(obj(renta)).size(), cuantas);
    }
};

KORVAN_TEST_MAIN(TstRentaFiguras)

} // namespace tst_renta_figuras

#include "tst_renta_figuras.moc"
