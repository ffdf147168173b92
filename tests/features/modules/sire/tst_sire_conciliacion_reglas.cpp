/*
 * Feeds hand-written JSON to the reconciliation and bancarización rules and compares what they
 * allow, label, mark or sum, with no screen or service involved. One helper turns each literal
 * into an object, which a test stores in a SireLibroConciliacion or passes straight to a rule.
 * Table-driven tests come in pairs: a slot ending in _data supplies named columns and rows, and
 * the slot of the same name runs once per row. Each test builds its own state, so none depends on
 * the order they run in.
 */
#include "features/modules/sire/controllers/sire_conciliacion_state.h"
#include "features/modules/sire/domain/sire_bancarizacion.h"
#include "features/modules/sire/domain/sire_conciliacion_reglas.h"

#include <QJsonDocument>
#include <QTest>
#include "test_main.h"

namespace tst_sire_conciliacion_reglas {

namespace {

// Malformed text gives a null document, and object() on that, or on JSON that is not an object,
// returns an empty object. A typo in a literal therefore raises no error: the case runs on empty
// data, and a row that expects nothing could still pass.
QJsonObject json(const char *texto)
{
    return QJsonDocument::fromJson(QByteArray(texto)).object();
}

} // namespace

class TstSireConciliacionReglas : public QObject
{
    Q_OBJECT

private slots:
    // The action table: phase × amounts × mode, closed and read-only books.
    void acciones_data()
    {
        // Column names and types must match the QFETCH calls in acciones(), and each row streams
        // its values in this order. An empty fase or cierre leaves that field of the book unset.
        QTest::addColumn<QString>("resumen");
        QTest::addColumn<QString>("fase");
        QTest::addColumn<QString>("cierre");
        QTest::addColumn<bool>("interna");
        QTest::addColumn<QString>("esperado"); // A accept, R replace, P preliminary, T export, C close
        QTest::addColumn<QString>("titulo");
        QTest::newRow("propuesta, cuadra") << R"({"accion_sugerida":"aceptar"})" << R"({"fase":"propuesta"})" << "" << true << "A T" << "Lista para declarar";
        QTest::newRow("' Aceptar ' counts") << R"({"accion_sugerida":" Aceptar "})" << "" << "" << true << "A T" << "Lista para declarar";
        // With the mode on, a mismatch offers replacement; the next row changes only the mode and
        // offers nothing.
        QTest::newRow("propuesta, difiere, interna") << R"({"accion_sugerida":"revisar"})" << "" << "" << true << "R" << "Conciliación incompleta";
        QTest::newRow("propuesta, difiere, apagada") << R"({"accion_sugerida":"revisar"})" << "" << "" << false << "" << "Montos distintos";
        QTest::newRow("propuesta, cuadra, apagada") << R"({"accion_sugerida":"aceptar"})" << "" << "" << false << "A T" << "Montos coinciden";
        // Once acceptance is in progress A disappears even though the amounts match, while export
        // stays available.
        QTest::newRow("en proceso") << R"({"accion_sugerida":"aceptar"})" << R"({"fase":"aceptada_en_proceso"})" << "" << true << "T" << "Lista para declarar";
        QTest::newRow("aceptada, difiere, apagada") << R"({"accion_sugerida":"no"})" << R"({"fase":"aceptada"})" << "" << false << "P" << "Montos distintos";
        // The capital letter makes the phase unknown, and etiquetasYMensajes() shows it being read
        // as Propuesta, so P is not offered. R is missing too, because the suggestion is "no" and
        // not "revisar" as in the row that expects R.
        QTest::newRow("'Aceptada' is not aceptada") << R"({"accion_sugerida":"no"})" << R"({"fase":"Aceptada"})" << "" << true << "" << "Conciliación incompleta";
        QTest::newRow("preliminar") << R"({"accion_sugerida":"aceptar"})" << R"({"fase":"preliminar"})" << "" << true << "T" << "Lista para declarar";
        QTest::newRow("read-only") << R"({"accion_sugerida":"aceptar","resumen_json":{"solo_lectura":true}})" << "" << "" << true << "T" << "Lista para declarar";
        // A closed record wins over its own puede_cerrar and removes even export, which the
        // read-only case above keeps.
        QTest::newRow("closed by record") << R"({"accion_sugerida":"aceptar"})" << "" << R"({"cerrado":true,"puede_cerrar":true})" << true << "" << "Período cerrado";
        // Closure can also come from the summary's estado, here without a cierre record. The
        // padded upper-case text still matches, and it overrides a phase of aceptada.
        QTest::newRow("closed by summary") << R"({"accion_sugerida":"aceptar","estado":" CERRADO "})" << R"({"fase":"aceptada"})" << "" << true << "" << "Período cerrado";
        QTest::newRow("may close") << R"({"accion_sugerida":"aceptar"})" << "" << R"({"puede_cerrar":true})" << true << "A T C" << "Lista para declarar";
        // Same data as the row above with the mode off: only C is lost, and the title changes with
        // the mode.
        QTest::newRow("close needs mode on") << R"({"accion_sugerida":"aceptar"})" << "" << R"({"puede_cerrar":true})" << false << "A T" << "Montos coinciden";
    }
    void acciones()
    {
        QFETCH(QString, resumen);
        QFETCH(QString, fase);
        QFETCH(QString, cierre);
        QFETCH(bool, interna);
        QFETCH(QString, esperado);
        QFETCH(QString, titulo);
        SireLibroConciliacion b;
        // One row puts every case on a book that is not empty, so this table says nothing about an
        // empty book.
        b.libro = {QJsonObject{{"row_crc", "r1"}}};
        b.resumen = json(resumen.toUtf8().constData());
        if (!fase.isEmpty())
            b.fase = json(fase.toUtf8().constData());
        if (!cierre.isEmpty())
            b.cierre = json(cierre.toUtf8().constData());
        b.conciliacionInterna = interna;
        using namespace sire_conciliacion;
        // Letters are appended in the fixed order A, R, P, T, C, so esperado must list them in
        // that order, separated by single spaces.
        QStringList hay;
        if (puedeAceptar(b))
            hay << "A";
        if (puedeReemplazar(b))
            hay << "R";
        if (puedeRegistrarPreliminar(b))
            hay << "P";
        if (puedeExportarTxt(b))
            hay << "T";
        if (puedeCerrarPeriodo(b))
            hay << "C";
        QCOMPARE(hay.join(' '), esperado);
        QCOMPARE(tituloDecisionPeriodo(b), titulo);
    }

    void etiquetasYMensajes()
    {
        using namespace sire_conciliacion;
        // An unknown phase and a missing one both fall back to Propuesta, whereas the period state
        // below is matched after trimming and ignoring case.
        QCOMPARE(etiquetaFaseSire(faseSire(json(R"({"fase":"Aceptada"})"))), QStringLiteral("Propuesta"));
        QCOMPARE(etiquetaFaseSire(faseSire(std::nullopt)), QStringLiteral("Propuesta"));
        QCOMPARE(etiquetaFaseSire(QStringLiteral("aceptada_en_proceso")), QStringLiteral("Aceptada, SUNAT aún procesa el ticket"));
        QCOMPARE(estadoPeriodoLabel(json(R"({"estado":" Listo_Para_Cierre "})")), QStringLiteral("Listo para cierre"));
        QCOMPARE(estadoPeriodoLabel(std::nullopt), QStringLiteral("Abierto"));
        SireLibroConciliacion b;
        b.resumen = json(R"({"accion_sugerida":"no"})");
        b.conciliacionInterna = false;
        QCOMPARE(mensajeEstadoPeriodo(b), QStringLiteral("No puedes aceptar. Los totales del libro no cuadran con SUNAT, o "
                                                         "todavía no hay resumen SUNAT guardado."));
        // The summary still says the amounts differ, yet the closure message takes over. A mensaje
        // of only blanks counts as absent, so the built-in text is used.
        b.cierre = json(R"({"cerrado":true,"mensaje":"  "})");
        QCOMPARE(mensajeEstadoPeriodo(b), QStringLiteral("Este período ya fue cerrado."));
        // Out-of-range months are clamped to the nearest end: 0 gives January and 13 gives
        // December.
        QCOMPARE(mesLabelFull(0), QStringLiteral("Enero"));
        QCOMPARE(mesLabelFull(13), QStringLiteral("Diciembre"));
    }

    void ticket_data()
    {
        QTest::addColumn<QString>("operacion");
        QTest::addColumn<QString>("resumen");
        QTest::addColumn<QString>("ticket");
        QTest::newRow("none") << "" << "" << "";
        // ticket_id wins over numTicket when both hold text. The next row blanks it with spaces,
        // and the search moves on to N2.
        QTest::newRow("ticket_id trimmed") << R"({"ticket_id":" T1 ","numTicket":"N"})" << "" << "T1";
        QTest::newRow("numTicket") << R"({"ticket_id":"  ","numTicket":"N2"})" << "" << "N2";
        QTest::newRow("numeroTicket after blanks") << R"({"ticket":" ","numeroTicket":"N3"})" << "" << "N3";
        QTest::newRow("payload") << R"({"payload_json":{"ticket":"P1"}})" << "" << "P1";
        // The ticket may arrive as a JSON number and must come out as plain digits, without an
        // exponent or decimals.
        QTest::newRow("payload numeric") << R"({"payload_json":{"numTicket":20251234}})" << "" << "20251234";
        QTest::newRow("payload detail") << R"({"payload_json":{"detalleTicket":{"ticket":"D1"}}})" << "" << "D1";
        // The operation exists but carries no ticket, so the search has to continue into the
        // summary instead of stopping with an empty result.
        QTest::newRow("summary when operation has none") << R"({"operacion":"aceptar"})" << R"({"ticket_operacion":" S1 "})" << "S1";
        QTest::newRow("summary alone") << "" << R"({"ticket_operacion":"S2"})" << "S2";
    }
    void ticket()
    {
        QFETCH(QString, operacion);
        QFETCH(QString, resumen);
        QFETCH(QString, ticket);
        SireLibroConciliacion b;
        if (!operacion.isEmpty())
            b.ultimaOperacion = json(operacion.toUtf8().constData());
        if (!resumen.isEmpty())
            b.resumen = json(resumen.toUtf8().constData());
        QCOMPARE(sire_conciliacion::ticketActual(b), ticket);
    }

    void marcas_data()
    {
        QTest::addColumn<QString>("item");
        QTest::addColumn<bool>("base");
        QTest::addColumn<bool>("igv");
        // Together with the next row this brackets the tolerance: a gap of 0.005 is ignored and
        // one of 0.02 is marked, even when one side is text.
        QTest::newRow("0.005 apart") << R"({"estado_match":"diferencia_montos","monto_base_local":100.005,"monto_base_sunat":100})" << false << false;
        QTest::newRow("0.02 apart") << R"({"estado_match":"diferencia_montos","monto_base_local":"100.02","monto_base_sunat":100})" << true << false;
        QTest::newRow("igv alone") << R"({"estado_match":"diferencia_montos","monto_igv_local":18,"monto_igv_sunat":"17.5"})" << false << true;
        // The gap of 95 is far beyond tolerance, but the marks depend on estado_match first, and
        // diferencia_datos gets none.
        QTest::newRow("datos never") << R"({"estado_match":"diferencia_datos","monto_base_local":5,"monto_base_sunat":100})" << false << false;
    }
    void marcas()
    {
        QFETCH(QString, item);
        QFETCH(bool, base);
        QFETCH(bool, igv);
        const sire_conciliacion::MarcasMonto m = sire_conciliacion::marcasDiferencia(json(item.toUtf8().constData()));
        QCOMPARE(m.base, base);
        QCOMPARE(m.igv, igv);
    }

    void formatos()
    {
        using namespace sire_conciliacion;
        // An amount for the table falls back to zero when unreadable, while the shortcut format
        // shows a dash for a missing value.
        QCOMPARE(formatoMontoTabla(montoItem(QJsonValue(-1234.5))), QStringLiteral("-1234.50"));
        QCOMPARE(formatoMontoTabla(montoItem(QJsonValue(QStringLiteral("x")))), QStringLiteral("0.00"));
        QCOMPARE(formatoMontoAtajo(QJsonValue()), QStringLiteral("—"));
        QCOMPARE(formatoMontoAtajo(QJsonValue(QStringLiteral("15"))), QStringLiteral("15.00"));
    }

    void umbral_data()
    {
        QTest::addColumn<QString>("fila");
        QTest::addColumn<bool>("sobre");
        // The limits are inclusive, 2000 for PEN and 500 for USD, and a row without moneda is
        // judged as PEN.
        QTest::newRow("PEN 2,000.00") << R"({"total":2000.00})" << true;
        QTest::newRow("PEN 1,999.99") << R"({"total":1999.99,"moneda":"PEN"})" << false;
        QTest::newRow("USD 500") << R"({"total":500,"moneda":"USD"})" << true;
        QTest::newRow("USD 499.99") << R"({"total":499.99,"moneda":"USD"})" << false;
        // 600 lies between the two limits, so the result reveals which one applied: lower case is
        // accepted as USD, but the leading space in the next row makes the PEN limit apply.
        QTest::newRow("usd lower case") << R"({"total":600,"moneda":"usd"})" << true;
        QTest::newRow("' USD' is not USD") << R"({"total":600,"moneda":" USD"})" << false;
        // The size of the amount is compared, not its sign, so -2500 passes the limit of 2000.
        QTest::newRow("credit note -2,500") << R"({"total":-2500})" << true;
        QTest::newRow("annulled true") << R"({"total":9000,"anulado":true})" << false;
        // Only a real boolean annuls a row; the text "true" leaves it counted.
        QTest::newRow("annulled 'true' text") << R"({"total":9000,"anulado":"true"})" << true;
        QTest::newRow("text with comma") << R"({"total":" 2,500.00 "})" << true;
        QTest::newRow("unreadable text") << R"({"total":"dos mil"})" << false;
    }
    void umbral()
    {
        QFETCH(QString, fila);
        QFETCH(bool, sobre);
        QCOMPARE(sire_bancarizacion::sobreUmbral(json(fila.toUtf8().constData())), sobre);
    }

    // Each currency keeps its own sum; nothing is added into soles.
    void riesgoPorMoneda()
    {
        const QList<QJsonObject> filas{
            json(R"({"total":5000,"igv":900,"moneda":"PEN","fecha_emision":"2026-03-02"})"),
            json(R"({"total":800,"igv":"144.00","moneda":"USD","fecha_emision":"2026-03-01"})"),
            json(R"({"total":3000,"igv":-540,"fecha_emision":"2026-03-03"})"),
            json(R"({"total":3000,"igv":100,"medio_pago":{"banco":"BCP"}})"),
        };
        const QList<QJsonObject> sobre = sire_bancarizacion::comprasSobreUmbral(filas);
        QCOMPARE(sobre.size(), 4);
        QCOMPARE(sobre.first().value("medio_pago").toObject().value("banco").toString(), QStringLiteral("BCP")); // no date first
        const QList<sire_bancarizacion::MontoMoneda> riesgo = sire_bancarizacion::creditoFiscalEnRiesgo(sobre);
        QCOMPARE(riesgo.size(), 2);
        // PEN is 900 + 540 = 1440: the row without moneda joins PEN and its IGV of -540 counts by
        // size. The 100 of the row with a payment is left out because it is already supported.
        QCOMPARE(riesgo.at(0), (sire_bancarizacion::MontoMoneda{"PEN", Decimal::fromInteger(1440)}));
        QCOMPARE(riesgo.at(1), (sire_bancarizacion::MontoMoneda{"USD", Decimal::fromInteger(144)}));
    }

    void filtroBancarizacion()
    {
        QList<QJsonObject> sobre;
        // Even rows get a payment and odd rows do not, giving 20 of each. Row 1 carries an empty
        // medio_pago object, and only row 0 names Interbank.
        for (int i = 0; i < 40; ++i) {
            QJsonObject f{{"total", 3000}, {"fecha_emision", QStringLiteral("2026-03-%1").arg(1 + i % 28, 2, 10, QLatin1Char('0'))}};
            if (i % 2 == 0)
                f.insert("medio_pago", QJsonObject{{"banco", i == 0 ? "Interbank" : "BCP"}, {"numero_operacion", "OP" + QString::number(i)}});
            else if (i == 1)
                f.insert("medio_pago", QJsonObject{});
            sobre << f;
        }
        sire_bancarizacion::Filtro filtro;
        // A fresh filter already limits the result to 25 of the 40 rows.
        QCOMPARE(sire_bancarizacion::filtradas(sobre, filtro).size(), 25);
        filtro.busqueda = QStringLiteral(" INTER");
        // The search is trimmed and ignores case, so " INTER" finds the single Interbank row.
        QCOMPARE(sire_bancarizacion::filtradas(sobre, filtro).size(), 1);
        filtro.busqueda.clear();
        filtro.estado = sire_bancarizacion::kSinSustento;
        filtro.limitFilas = 0;
        QCOMPARE(sire_bancarizacion::filtradas(sobre, filtro).size(), 20); // the empty map counts as none
    }
};

// Q_OBJECT sits in a .cpp here, so the .moc include at the end must stay after the class
// definition.
KORVAN_TEST_MAIN(TstSireConciliacionReglas)

} // namespace tst_sire_conciliacion_reglas

#include "tst_sire_conciliacion_reglas.moc"
