/*
 * Pins the rules of the expense model: how it decodes the service's JSON, which amounts and states
 * it derives from it, and what a payment changes on it. Most tests are tables of JSON fragments
 * that gastoOf() wraps into an expense and decodes, so a row covers both the reading of the keys
 * and the rule behind the result. The model is compared by value and no test depends on another,
 * so rows can be added or moved freely.
 */
#include "core/api/api_client.h"
#include "features/finance/models/gasto_pendiente.h"
#include "features/finance/models/pago.h"

#include <QJsonDocument>
#include <QTest>
#include "test_main.h"
#include "test_metatypes.h"

namespace tst_gasto_pendiente {

namespace {

// The id is fixed at 1, which the label rows rely on when they expect "Gasto #1". An empty
// fragment adds no comma, so the JSON stays valid and the defaults can be tested.
GastoPendiente gastoOf(const QByteArray &fields)
{
    const QByteArray json = "{\"id_gasto\":1" + (fields.isEmpty() ? QByteArray() : "," + fields) + "}";
    return GastoPendiente::fromJson(QJsonDocument::fromJson(json).object());
}

// Takes a complete object, unlike gastoOf(), because the rows choose the payment's id themselves.
Pago pagoOf(const char *json)
{
    return Pago::fromJson(QJsonDocument::fromJson(QByteArray(json)).object());
}

// Dereferences the parse result unchecked, so the text must be a number that Decimal can read.
Decimal dec(const char *text)
{
    return *Decimal::fromString(QString::fromLatin1(text));
}

// Asks all three predicates instead of stopping at the first one that holds. If two held at once
// the result would be something like "pagado+parcial", which no row expects, so the table also
// proves that the states exclude each other.
QString estadoDe(const GastoPendiente &g)
{
    QStringList estados;
    if (g.estadoPagoTesoreriaPagado())
        estados << QStringLiteral("pagado");
    if (g.estadoPagoTesoreriaParcial())
        estados << QStringLiteral("parcial");
    if (g.estadoPagoTesoreriaPorPagar())
        estados << QStringLiteral("por_pagar");
    return estados.isEmpty() ? QStringLiteral("ninguno") : estados.join(QLatin1Char('+'));
}

} // namespace

class TstGastoPendiente : public QObject
{
    Q_OBJECT
private slots:
    void treasuryState_data();
    void treasuryState();
    void readers_data();
    void readers();
    void refused();
    void spot_data();
    void spot();
    void labels_data();
    void labels();
    void voucherFlags();
    void conOperacionDePago_data();
    void conOperacionDePago();
    void copyWith();
    void calcPorRendir_data();
    void calcPorRendir();
    void detractionsAccount();
};

void TstGastoPendiente::treasuryState_data()
{
    QTest::addColumn<QByteArray>("fields");
    QTest::addColumn<QString>("aplicado");
    QTest::addColumn<QString>("saldo");
    QTest::addColumn<QString>("estado");

    // A shortfall of up to 0.01 counts as paid, and the balance drops to 0 instead of keeping the
    // 0.005. The next two rows fix the edge: 0.01 short is still paid, 0.0101 short is partial and
    // keeps its balance.
    QTest::newRow("99.995 of 100 is paid") << QByteArray("\"monto_total\":100,\"pagado\":99.995,\"pendiente\":0.005")
                                           << "99.995" << "0" << "pagado";
    QTest::newRow("99.99 of 100 is paid") << QByteArray("\"monto_total\":100,\"pagado\":99.99,\"pendiente\":0.01") << "99.99"
                                          << "0" << "pagado";
    QTest::newRow("99.9899 of 100 is partial")
        << QByteArray("\"monto_total\":100,\"pagado\":99.9899,\"pendiente\":0.0101") << "99.9899" << "0.0101" << "parcial";
    // With no total to compare against, a zero balance together with something paid is enough for
    // "pagado".
    QTest::newRow("no total, nothing pending, 40 paid") << QByteArray("\"pendiente\":0,\"pagado\":40") << "40" << "0"
                                                        << "pagado";
    // The draft counts on both sides: 30 + 20 = 50 applied, and 70 - 20 = 50 left to pay.
    QTest::newRow("a draft adds to what is applied")
        << QByteArray("\"monto_total\":100,\"pagado\":30,\"pendiente\":70,\"monto_en_borrador\":20") << "50" << "50"
        << "parcial";
    QTest::newRow("nothing applied, to pay") << QByteArray("\"monto_total\":100,\"pendiente\":100") << "0" << "100"
                                             << "por_pagar";
    // The service's word changes the state but not the amounts, which still read 0 applied and 100
    // to pay.
    QTest::newRow("the service's 'pagado' wins")
        << QByteArray("\"monto_total\":100,\"pendiente\":100,\"estado_pago_tesoreria\":\"pagado\"") << "0" << "100" << "pagado";
    QTest::newRow("the service's 'parcial' raises to pay")
        << QByteArray("\"monto_total\":100,\"pendiente\":100,\"estado_pago_tesoreria\":\" Parcial \"") << "0" << "100"
        << "parcial";
    // The service can raise a state but not lower it: 30 applied out of 100 stays partial although
    // it answers "por_pagar".
    QTest::newRow("amounts that say partial are not lowered")
        << QByteArray("\"monto_total\":100,\"pagado\":30,\"pendiente\":70,\"estado_pago_tesoreria\":\"por_pagar\"") << "30"
        << "70" << "parcial";
    QTest::newRow("only the service says partial")
        << QByteArray("\"estado_pago_tesoreria\":\"parcial\"") << "0" << "0" << "parcial";
    // A zero balance alone does not mean paid. With nothing applied and no word from the service,
    // no state holds.
    QTest::newRow("nothing at all") << QByteArray() << "0" << "0" << "ninguno";
    // The closing flag makes the expense paid while its balance stays at 100, so a paid state does
    // not imply a zero balance.
    QTest::newRow("closed by treasury exception")
        << QByteArray("\"monto_total\":100,\"pendiente\":100,\"cierre_excepcion_tesoreria\":\"1\"") << "0" << "100" << "pagado";
    // The service's own balance goes before the 30 pending and is not raised to 0. Being negative,
    // it leaves nothing to pay, and with nothing applied no state holds.
    QTest::newRow("the service's balance is taken as received")
        << QByteArray("\"saldo_por_pagar_neto\":\"-5\",\"pendiente\":30") << "0" << "-5" << "ninguno";
    // Applied amounts that cover the total override the service's balance: 100 of 100 turns the 40
    // into 0.
    QTest::newRow("the service's balance, yet the amounts pay the total")
        << QByteArray("\"monto_total\":100,\"saldo_por_pagar_neto\":40,\"tesoreria_aplicado_total\":\"100\"") << "100" << "0"
        << "pagado";
    // The split, 60 + 30 = 90, is taken over the smaller 20 in "pagado" and not added to it. The
    // draft of 10 then brings it to 100.
    QTest::newRow("the split plus the draft")
        << QByteArray("\"monto_total\":100,\"pagado\":20,\"monto_pagado_sujeto_comprobante\":60,"
                      "\"monto_pagado_no_sujeto_comprobante\":\"30\",\"monto_en_borrador\":10,\"pendiente\":10")
        << "100" << "0" << "pagado";
    // The payment's amount counts as applied but is not taken off the balance, which stays at the
    // 100 pending. A draft, in contrast, does lower it.
    QTest::newRow("the amount of the listing payment")
        << QByteArray("\"monto_total\":100,\"monto_aplicado_en_pago\":60,\"pendiente\":100") << "60" << "100" << "parcial";
    // Negative amounts are left out, so neither -60 nor -5 can push the applied amount below 0.
    QTest::newRow("a negative amount of the listing payment is not counted")
        << QByteArray("\"monto_total\":100,\"monto_aplicado_en_pago\":-60,\"tesoreria_aplicado_total\":-5,\"pendiente\":100")
        << "0" << "100" << "por_pagar";
    // Without a total, the draft of 50 uses up the 50 pending, which leaves 0 to pay and something
    // applied, so the expense is paid.
    QTest::newRow("a draft of the whole open amount")
        << QByteArray("\"pendiente\":50,\"monto_en_borrador\":50") << "50" << "0" << "pagado";
    // As the readers landed, a numeric text reads as its number.
    QTest::newRow("a total as text") << QByteArray("\"monto_total\":\"100\",\"pagado\":99.995,\"pendiente\":5") << "99.995"
                                     << "0" << "pagado";
    QTest::newRow("a draft as text with a decimal comma")
        << QByteArray("\"monto_total\":100,\"pendiente\":100,\"monto_en_borrador\":\"12,5\"") << "12.5" << "87.5" << "parcial";
    // Text that cannot be read counts as no draft and does not make the decoding fail.
    QTest::newRow("a draft that is no number")
        << QByteArray("\"monto_total\":100,\"pendiente\":100,\"monto_en_borrador\":\"abc\"") << "0" << "100" << "por_pagar";
    // A text with both separators is dropped whole. Reading part of it, say as 1.234, would show
    // up here as an applied amount.
    QTest::newRow("a grouped text is no number")
        << QByteArray("\"monto_total\":100,\"pendiente\":100,\"monto_en_borrador\":\"1.234,50\"") << "0" << "100"
        << "por_pagar";
    QTest::newRow("camel-case draft") << QByteArray("\"monto_total\":100,\"pendiente\":100,\"montoEnBorrador\":20") << "20"
                                      << "80" << "parcial";
}

void TstGastoPendiente::treasuryState()
{
    QFETCH(QByteArray, fields);
    QFETCH(QString, aplicado);
    QFETCH(QString, saldo);
    const GastoPendiente g = gastoOf(fields);
    // Amounts are compared as Decimal values and not as text, so the rows need not copy the way a
    // result is written.
    QCOMPARE(g.montoAplicadoTesoreria(), *Decimal::fromString(aplicado));
    QCOMPARE(g.saldoPorPagarNeto(), *Decimal::fromString(saldo));
    QTEST(estadoDe(g), "estado");
}

void TstGastoPendiente::readers_data()
{
    QTest::addColumn<QByteArray>("fields");
    QTest::addColumn<QString>("ambito");
    QTest::addColumn<QString>("estadoComprobante");
    QTest::addColumn<std::optional<QString>>("generica");
    QTest::addColumn<std::optional<QString>>("voucher");
    QTest::addColumn<std::optional<qint64>>("borrador");
    QTest::addColumn<bool>("detracciones");
    using T = std::optional<QString>;
    using I = std::optional<qint64>;

    QTest::newRow("defaults") << QByteArray() << "operativo" << "pendiente" << T() << T() << I() << false;
    // Scope and voucher state are lower-cased because code compares them; the generic heading is
    // only trimmed, as people read it. Ids convert in both directions: the number 77 becomes text
    // for the file, the text "8" becomes a number for the draft.
    QTest::newRow("snake case, trimmed and lower-cased keys")
        << QByteArray("\"economico_ambito\":\" Administrativo \",\"estado_comprobante\":\"ADJUNTO\","
                      "\"economico_generica\":\" Bienes \",\"pago_voucher_file_id\":77,\"id_pago_borrador\":\"8\","
                      "\"permite_pago_cuenta_detracciones\":\"sí\"")
        << "administrativo" << "adjunto" << T("Bienes") << T("77") << I(8) << true;
    // A null scope and a blank heading both give way to their camel-case twins.
    QTest::newRow("camel case when the snake case gives nothing")
        << QByteArray("\"economico_ambito\":null,\"economicoAmbito\":\"administrativo\",\"estadoComprobante\":\"exento\","
                      "\"economico_generica\":\"  \",\"economicoGenerica\":\"Servicios\",\"pagoVoucherFileId\":\"f1\","
                      "\"permitePagoCuentaDetracciones\":1")
        << "administrativo" << "exento" << T("Servicios") << T("f1") << I() << true;
    // A blank scope or state differs from a missing one: it decodes to an empty text, not to
    // "operativo" or "pendiente".
    QTest::newRow("a blank scope stays blank") << QByteArray("\"economico_ambito\":\" \",\"estado_comprobante\":\"\"") << ""
                                               << "" << T() << T() << I() << false;
    // The optional draft id turns a fraction into no id, whereas the expense's own id refuses it,
    // as refused() shows.
    QTest::newRow("an id as a fraction is none; flags as words")
        << QByteArray("\"id_pago_borrador\":8.5,\"permite_pago_cuenta_detracciones\":\"no\"") << "operativo" << "pendiente"
        << T() << T() << I() << false;
}

void TstGastoPendiente::readers()
{
    QFETCH(QByteArray, fields);
    const GastoPendiente g = gastoOf(fields);
    QTEST(g.economicoAmbito, "ambito");
    QTEST(g.estadoComprobante, "estadoComprobante");
    QTEST(g.economicoGenerica, "generica");
    QTEST(g.pagoVoucherFileId, "voucher");
    QTEST(g.idPagoBorrador, "borrador");
    QTEST(g.permitePagoCuentaDetraccionesRubro, "detracciones");
}

void TstGastoPendiente::refused()
{
    // The expense's id has no fallback: text with letters, a fraction or a boolean makes the
    // decoding throw. A whole number written as text with blanks around it is still accepted.
    for (const char *json : {"{\"id_gasto\":\"7a\"}", "{\"id_gasto\":7.5}", "{\"id_gasto\":true}"})
        QVERIFY_THROWS_EXCEPTION(DecodeException, GastoPendiente::fromJson(QJsonDocument::fromJson(json).object()));
    QCOMPARE(GastoPendiente::fromJson(QJsonDocument::fromJson("{\"id_gasto\":\" 12 \"}").object()).idGasto, qint64(12));
}

void TstGastoPendiente::spot_data()
{
    QTest::addColumn<QByteArray>("fields");
    QTest::addColumn<bool>("spot");
    QTest::addColumn<bool>("empresa");
    QTest::addColumn<bool>("constancia");
    QTest::addColumn<QString>("chip");

    QTest::newRow("no detraction") << QByteArray() << false << false << false << "Detracción";
    // The origin alone marks the detraction, and without a stated mode the company bears it.
    QTest::newRow("by origin, borne by the company")
        << QByteArray("\"meta_json\":{\"origen\":\"detraccion_spot\"}") << true << true << false << "Detracción";
    // The origin is compared with its case, whereas the mode in the next row is trimmed and
    // matched without case.
    QTest::newRow("origin must match exactly") << QByteArray("\"meta_json\":{\"origen\":\"Detraccion_spot\"}") << false
                                               << false << false << "Detracción";
    QTest::newRow("borne by the client")
        << QByteArray("\"meta_json\":{\"origen\":\"detraccion_spot\",\"modo_detraccion\":\" Cliente \"}") << true << false
        << false << "Detracción";
    // A state is enough to mark the detraction, with no origin given. "Pagado" also counts as
    // having the certificate, so the chip names it even though there is no number to show.
    QTest::newRow("paid without certificate number") << QByteArray("\"spot_estado\":\"Pagado\"") << true << true << true
                                                     << "Detracción · Constancia";
    QTest::newRow("certificate with number")
        << QByteArray("\"spot_estado\":\"constancia\",\"spot_nro_constancia\":\" 123 \"") << true << true << true
        << "Det. 123";
    QTest::newRow("pending at the client") << QByteArray("\"spot_estado\":\"pendiente_cliente\"") << true << true << false
                                           << "Detracción · Pendiente";
    QTest::newRow("in a batch") << QByteArray("\"spot_estado\":\"en_lote\"") << true << true << false
                                << "Detracción · Pendiente";
    // The number marks the detraction but does not prove that it was paid, so the chip leaves the
    // number out.
    QTest::newRow("a certificate number alone") << QByteArray("\"spot_nro_constancia\":\"9\"") << true << true << false
                                                << "Detracción";
}

void TstGastoPendiente::spot()
{
    QFETCH(QByteArray, fields);
    const GastoPendiente g = gastoOf(fields);
    QTEST(g.esDetraccionSpot(), "spot");
    QTEST(g.esDetraccionSpotEmpresa(), "empresa");
    QTEST(g.spotConstanciaPagada(), "constancia");
    QTEST(g.spotChipLabel(), "chip");
}

void TstGastoPendiente::labels_data()
{
    QTest::addColumn<QByteArray>("fields");
    QTest::addColumn<QString>("tipo");
    QTest::addColumn<QString>("descripcion");
    QTest::addColumn<QString>("etiqueta");
    QTest::addColumn<QString>("ambito");
    QTest::addColumn<std::optional<QString>>("tercero");
    using T = std::optional<QString>;

    QTest::newRow("defaults") << QByteArray() << "Recurrente" << "Gasto #1" << "Gasto #1" << "Operaciones" << T();
    // The description keeps its blanks while the third party's name is trimmed. When both are
    // given, the name goes before the RUC.
    QTest::newRow("eventual with both levels")
        << QByteArray("\"tipo_gasto\":\"eventual\",\"descripcion\":\" Peaje \",\"economico_generica\":\"Bienes\","
                      "\"economico_especifica\":\"Peajes\",\"economico_ambito\":\"administrativo\",\"tercero_nombre\":\" ACME \","
                      "\"tercero_ruc\":\"20123456789\"")
        << "Eventual" << " Peaje " << "Bienes · Peajes" << "Administración" << T("ACME");
    // Only the exact "eventual" selects that type, so a capital letter falls back to "Recurrente".
    // A blank description gives way to the id, and a blank name to the trimmed RUC.
    QTest::newRow("type must match exactly; one level; RUC alone")
        << QByteArray("\"tipo_gasto\":\"Eventual\",\"descripcion\":\"  \",\"economico_especifica\":\"Peajes\","
                      "\"tercero_nombre\":\" \",\"tercero_ruc\":\" 20123456789 \"")
        << "Recurrente" << "Gasto #1" << "Peajes" << "Operaciones" << T("20123456789");
}

void TstGastoPendiente::labels()
{
    QFETCH(QByteArray, fields);
    const GastoPendiente g = gastoOf(fields);
    QTEST(g.tipoGastoLabel(), "tipo");
    QTEST(g.descripcionCorta(), "descripcion");
    QTEST(g.etiquetaFinanzas(), "etiqueta");
    QTEST(g.economicoAmbitoLabel(), "ambito");
    QTEST(g.terceroLabel(), "tercero");
}

void TstGastoPendiente::voucherFlags()
{
    // A blank file id means the payment has no voucher. An attached voucher resolves the expense
    // but does not count as a fiscal closing, whereas no_aplica below does both.
    const GastoPendiente adjunto = gastoOf("\"estado_comprobante\":\" Adjunto \",\"pago_voucher_file_id\":\" \"");
    QVERIFY(adjunto.tieneVoucherAdjunto() && adjunto.comprobanteResueltoSinRendicion());
    QVERIFY(!adjunto.tieneVoucherEnPago() && !adjunto.cierreFiscalFinalizado());
    const GastoPendiente noAplica = gastoOf("\"estado_comprobante\":\"no_aplica\",\"pago_voucher_file_id\":\"f\"");
    QVERIFY(noAplica.comprobanteResueltoSinRendicion() && noAplica.cierreFiscalFinalizado() && noAplica.tieneVoucherEnPago());
    QVERIFY(!noAplica.tieneVoucherAdjunto());
    // The closing flag may also sit inside meta_json, where "si" without its accent reads as true
    // and null as not closed.
    QVERIFY(gastoOf("\"meta_json\":{\"cierre_excepcion_rendicion\":\"si\"}").cierreFiscalFinalizado());
    QVERIFY(!gastoOf("\"meta_json\":{\"cierre_excepcion_rendicion\":null}").cierreFiscalFinalizado());

    // The filter follows the payment and not the requirement: all of the 50 paid was subject to a
    // voucher, so it counts as with voucher although none is required.
    const GastoPendiente decidido = gastoOf("\"requiere_comprobante_definido\":true,\"requiere_comprobante\":false,\"pagado\":50,"
                                            "\"monto_pagado_sujeto_comprobante\":50");
    QVERIFY(decidido.sustentoSegunPagoFiltroConComprobante() && !decidido.sustentoSegunPagoFiltroSinComprobante());
    // The two filters are not opposites. An undecided expense belongs to neither, so one cannot be
    // computed by negating the other.
    const GastoPendiente porDefinir = gastoOf("\"requiere_comprobante\":true");
    QVERIFY(!porDefinir.sustentoSegunPagoFiltroConComprobante() && !porDefinir.sustentoSegunPagoFiltroSinComprobante());
}

void TstGastoPendiente::conOperacionDePago_data()
{
    QTest::addColumn<QByteArray>("gasto");
    QTest::addColumn<QByteArray>("pago");
    QTest::addColumn<QString>("pagado");
    QTest::addColumn<QString>("enBorrador");
    QTest::addColumn<std::optional<qint64>>("borrador");
    QTest::addColumn<std::optional<qint64>>("referencia");
    QTest::addColumn<std::optional<QString>>("modo");
    using I = std::optional<qint64>;
    using T = std::optional<QString>;

    // The applied 40 replaces the earlier draft of 5 and is not added to it. What is paid stays at
    // 10, and the reference to payment 3 is cleared.
    QTest::newRow("a draft holds its applied amount")
        << QByteArray("\"pagado\":10,\"monto_en_borrador\":5,\"monto_aplicado_en_pago\":40,\"id_pago_referencia_comprobantes\":3")
        << QByteArray("{\"id_pago\":8,\"estado\":\" Borrador \"}") << "10" << "40" << I(8) << I() << T();
    QTest::newRow("a draft without applied amount keeps the expense's own")
        << QByteArray("\"monto_en_borrador\":25") << QByteArray("{\"id_pago\":8,\"estado\":\"borrador\"}") << "0" << "25"
        << I(8) << I() << T();
    // Confirming moves the amount over: 10 + 40 = 50 paid, with the draft's amount and id cleared.
    // The payment becomes the voucher reference, and its trimmed mode replaces the expense's own.
    QTest::newRow("a confirmed payment adds what it applies")
        << QByteArray("\"pagado\":10,\"monto_en_borrador\":5,\"monto_aplicado_en_pago\":40,\"id_pago_borrador\":8,"
                      "\"pago_comprobante_modo\":\"por_gasto\"")
        << QByteArray("{\"id_pago\":9,\"estado\":\"confirmado\",\"meta_json\":{\"comprobante_modo\":\" para_todos \"}}") << "50"
        << "0" << I() << I(9) << T("para_todos");
    // With no applied amount the draft stands in for it, 10 + 25 = 35. A blank mode on the payment
    // leaves the expense's mode alone.
    QTest::newRow("a confirmed payment without applied amount moves the draft's into what is paid")
        << QByteArray("\"pagado\":10,\"monto_en_borrador\":25,\"pago_comprobante_modo\":\"por_gasto\"")
        << QByteArray("{\"id_pago\":9,\"estado\":\"confirmado\",\"meta_json\":{\"comprobante_modo\":\"  \"}}") << "35" << "0"
        << I() << I(9) << T("por_gasto");
    // This payment carries no state and is still handled like a confirmed one, as the reference to
    // 9 shows. An amount of 0.01 is too small to be added.
    QTest::newRow("a confirmed payment of 0.01 adds nothing")
        << QByteArray("\"pagado\":10,\"monto_aplicado_en_pago\":0.01") << QByteArray("{\"id_pago\":9}") << "10" << "0" << I()
        << I(9) << T();
    // A voided payment must leave the draft's amount and id exactly as they were.
    QTest::newRow("another state changes nothing")
        << QByteArray("\"pagado\":10,\"monto_en_borrador\":25,\"id_pago_borrador\":4") << QByteArray("{\"id_pago\":9,\"estado\":\"anulado\"}")
        << "10" << "25" << I(4) << I() << T();
}

void TstGastoPendiente::conOperacionDePago()
{
    QFETCH(QByteArray, gasto);
    QFETCH(QByteArray, pago);
    const GastoPendiente g = gastoOf(gasto).conOperacionDePago(pagoOf(pago.constData()));
    QFETCH(QString, pagado);
    QFETCH(QString, enBorrador);
    QCOMPARE(g.pagado, *Decimal::fromString(pagado));
    QCOMPARE(g.montoEnBorrador, *Decimal::fromString(enBorrador));
    QTEST(g.idPagoBorrador, "borrador");
    QTEST(g.idPagoReferenciaComprobantes, "referencia");
    QTEST(g.pagoComprobanteModo, "modo");
}

void TstGastoPendiente::copyWith()
{
    const GastoPendiente g = gastoOf("\"pagado\":10,\"id_pago_borrador\":4,\"id_pago_referencia_comprobantes\":5,"
                                     "\"descripcion\":\"Peaje\",\"tipo_gasto\":\"eventual\"");
    // An empty set of changes must give back an equal expense, so a field that the copy forgets is
    // noticed here if its value in this sample differs from the default.
    QVERIFY(g.copyWith({}) == g);

    // Designated initializers must follow the order in which the fields are declared, so
    // reordering the struct of changes breaks this call.
    const GastoPendiente c = g.copyWith({.pagado = dec("12.5"), .cierreExcepcionTesoreria = true, .idPagoBorrador = 7});
    QCOMPARE(c.pagado, dec("12.5"));
    QVERIFY(c.cierreExcepcionTesoreria);
    QCOMPARE(c.idPagoBorrador, std::optional<qint64>(7));
    QCOMPARE(c.idPagoReferenciaComprobantes, std::optional<qint64>(5));
    QCOMPARE(c.descripcion, std::optional<QString>(QStringLiteral("Peaje")));
    QCOMPARE(c.tipoGasto, QStringLiteral("eventual"));

    // A clear flag wins over a value given with it.
    const GastoPendiente limpio = g.copyWith({.idPagoBorrador = 7, .clearIdPagoBorrador = true, .clearIdPagoReferencia = true});
    // An id left out means "keep it", as the copy above shows with 5, so removing one takes a
    // separate flag.
    QCOMPARE(limpio.idPagoBorrador, std::optional<qint64>());
    QCOMPARE(limpio.idPagoReferenciaComprobantes, std::optional<qint64>());
    QCOMPARE(limpio.pagado, g.pagado);
}

void TstGastoPendiente::calcPorRendir_data()
{
    QTest::addColumn<QString>("total");
    QTest::addColumn<QString>("justificado");
    QTest::addColumn<QString>("porRendir");
    // The total is rounded before subtracting: 10.006 becomes 10.01, and 10.01 - 5 = 5.01.
    QTest::newRow("rounded to cents first") << "10.006" << "5" << "5.01";
    QTest::newRow("never below 0") << "5" << "10" << "0";
    // Each amount is rounded separately, 10.005 to 10.01 and 10.004 to 10.00, which leaves 0.01.
    // Rounding the raw difference of 0.001 would give 0.
    QTest::newRow("halves away from zero") << "10.005" << "10.004" << "0.01";
    QTest::newRow("exact") << "100" << "100" << "0";
}

void TstGastoPendiente::calcPorRendir()
{
    QFETCH(QString, total);
    QFETCH(QString, justificado);
    QFETCH(QString, porRendir);
    QCOMPARE(GastoPendiente::calcPorRendir(*Decimal::fromString(total), *Decimal::fromString(justificado)),
             *Decimal::fromString(porRendir));
}

void TstGastoPendiente::detractionsAccount()
{
    // This expense falls under the tax or detraction heading and still may not be paid from the
    // detractions account, because its origin is a SPOT detraction. The next three are allowed by
    // heading, by group and by the explicit flag.
    const GastoPendiente spot = gastoOf("\"economico_generica\":\"Detracciones\",\"meta_json\":{\"origen\":\"detraccion_spot\"}");
    const GastoPendiente impuesto = gastoOf("\"economico_generica\":\" Impuestos \"");
    const GastoPendiente grupo = gastoOf("\"economico_grupo\":\"IMPUESTOS\"");
    const GastoPendiente rubro = gastoOf("\"permite_pago_cuenta_detracciones\":true");
    const GastoPendiente comun = gastoOf("\"economico_generica\":\"Bienes\"");
    QVERIFY(spot.esRubroImpuestoODetraccion());
    QVERIFY(!spot.permitePagoDesdeCuentaDetracciones());
    QVERIFY(impuesto.permitePagoDesdeCuentaDetracciones());
    QVERIFY(grupo.permitePagoDesdeCuentaDetracciones());
    QVERIFY(rubro.permitePagoDesdeCuentaDetracciones());
    QVERIFY(!comun.permitePagoDesdeCuentaDetracciones());

    QVERIFY(GastoPendiente::todosPermitenCuentaDetracciones({impuesto, grupo, rubro}));
    // One expense that does not qualify is enough to refuse the whole selection, be it a common
    // one or a SPOT detraction.
    QVERIFY(!GastoPendiente::todosPermitenCuentaDetracciones({impuesto, comun}));
    QVERIFY(!GastoPendiente::todosPermitenCuentaDetracciones({impuesto, spot}));
    // An empty selection is refused, although a plain "all of" check would accept it.
    QVERIFY(!GastoPendiente::todosPermitenCuentaDetracciones({}));
}

KORVAN_TEST_MAIN(TstGastoPendiente)

} // namespace tst_gasto_pendiente

#include "tst_gasto_pendiente.moc"
