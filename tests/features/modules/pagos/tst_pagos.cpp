/*
 * Checks how payments, their expenses and their applied lines are decoded from JSON, and which
 * labels the screens build from them. The cases separate three outcomes: a field that falls back
 * to a default, one that becomes empty while the payment survives, and one that makes decoding
 * throw DecodeException. Amounts are compared as whole Decimal units, where 1.00 is 10000 units,
 * so no rounding hides in a comparison. Single payments come first, then expenses, then the
 * containers that hold a payment with its expenses or lines, and finally the summary of names.
 */
#include "core/api/api_client.h"
#include "core/formatting/app_format.h"
#include "features/finance/models/pago_con_gastos_grupo.h"
#include "features/modules/pagos/models/pago_con_items_detalle.h"
#include "features/modules/pagos/models/pago_descripcion_ui.h"
#include "features/modules/pagos/models/pago_ejecutoras_ui.h"

#include <QJsonDocument>
#include <QTest>
#include "test_main.h"
#include "test_metatypes.h"

namespace tst_pagos {

namespace {

// Malformed text gives an empty object here, which the decoders would then report as a missing
// field, so a typo in a literal can look like a decoding failure.
QJsonObject objectOf(const char *text)
{
    return QJsonDocument::fromJson(QByteArray(text)).object();
}

// Keeps a missing amount apart from zero: none stays none, while 0.01 becomes 100.
std::optional<qint64> unitsOf(const std::optional<Decimal> &d)
{
    if (!d)
        return std::nullopt;
    return d->units();
}

} // namespace

// The slots hold no state between them. Each _data slot feeds the slot of the same name, and the
// column names and types it declares must match the QFETCH lines there.
class TstPagos : public QObject
{
    Q_OBJECT
private slots:
    void pagoReading_data();
    void pagoReading();
    void pagoDefaultsAndTexts();
    void pagoRefused_data();
    void pagoRefused();
    void pagoEconomico_data();
    void pagoEconomico();
    void pagoLabels_data();
    void pagoLabels();
    void pagoCopyWithChangesOnlyTheState();
    void gastoReading_data();
    void gastoReading();
    void grupoSkipsUnreadableExpenses();
    void itemsDetalle();
    void lineaRequiereComprobante_data();
    void lineaRequiereComprobante();
    void ejecutorasResumen_data();
    void ejecutorasResumen();
};

void TstPagos::pagoReading_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<std::optional<QDate>>("fecha");
    QTest::addColumn<bool>("conCreacion");
    QTest::addColumn<qint64>("montoUnits");
    QTest::addColumn<QString>("metodo");
    QTest::addColumn<std::optional<qint64>>("itfUnits");
    QTest::addColumn<std::optional<qint64>>("comisionUnits");

    const std::optional<qint64> none;
    // A missing amount is zero, but a missing ITF or commission stays empty, so "not given" can be
    // told from "nothing charged".
    QTest::newRow("defaults")
        << QByteArray("{\"id_pago\":1,\"fecha_pago\":\"2024-03-01\"}") << std::optional<QDate>(QDate(2024, 3, 1))
        << false << qint64(0) << "transferencia" << none << none;
    // 23:30 at -05:00 is already 2 March in UTC, yet the day must stay 1 March, so the date may
    // not be converted between time zones. "20,5" is 20.5, hence 205000 units; "3.50" is 35000.
    QTest::newRow("a date-time keeps its written day; texts with a decimal comma")
        << QByteArray("{\"id_pago\":\"2\",\"fecha_pago\":\"2024-03-01T23:30:00-05:00\",\"fecha_creacion\":\"2024-03-01T10:00:00\","
                      "\"monto\":\"20,5\",\"metodo\":\"efectivo\",\"itf\":0.01,\"comision_bancaria\":\"3.50\"}")
        << std::optional<QDate>(QDate(2024, 3, 1)) << true << qint64(205000) << "efectivo" << std::optional<qint64>(100)
        << std::optional<qint64>(35000);
    // 1.005 has no exact binary form, so plain floating-point arithmetic could slip to 10049
    // units; 10050 must come out. "ayer" leaves the creation date empty without refusing the
    // payment.
    QTest::newRow("1.005 stays exact; a null method is the default; an unreadable ITF is none")
        << QByteArray("{\"id_pago\":3,\"fecha_pago\":\"2024-03-02\",\"monto\":1.005,\"metodo\":null,\"itf\":\"x\",\"fecha_creacion\":\"ayer\"}")
        << std::optional<QDate>(QDate(2024, 3, 2)) << false << qint64(10050) << "transferencia" << none << none;
    // The payment stays in the lists, with no date rather than a made-up one.
    QTest::newRow("no date") << QByteArray("{\"id_pago\":7,\"monto\":150}") << std::optional<QDate>() << false
                             << qint64(1500000) << "transferencia" << none << none;
    // Month 13 has the right shape but names no day, so it reads as no date.
    QTest::newRow("a date that is no date") << QByteArray("{\"id_pago\":7,\"fecha_pago\":\"2024-13-01\"}")
                                            << std::optional<QDate>() << false << qint64(0) << "transferencia" << none
                                            << none;
    // The digits would make a valid day, but a JSON number isn't taken as a date.
    QTest::newRow("a date as a number") << QByteArray("{\"id_pago\":7,\"fecha_pago\":20240301}") << std::optional<QDate>()
                                        << false << qint64(0) << "transferencia" << none << none;
    // Optional amounts are lenient both with wrong text and with a wrong JSON type, here a
    // boolean.
    QTest::newRow("an ITF as text that is no number keeps the payment")
        << QByteArray("{\"id_pago\":8,\"fecha_pago\":\"2024-03-02\",\"itf\":\"abc\",\"comision_bancaria\":true}")
        << std::optional<QDate>(QDate(2024, 3, 2)) << false << qint64(0) << "transferencia" << none << none;
}

void TstPagos::pagoReading()
{
    QFETCH(QByteArray, json);
    QFETCH(std::optional<QDate>, fecha);
    QFETCH(bool, conCreacion);
    QFETCH(qint64, montoUnits);
    QFETCH(QString, metodo);
    QFETCH(std::optional<qint64>, itfUnits);
    QFETCH(std::optional<qint64>, comisionUnits);
    const Pago p = Pago::fromJson(QJsonDocument::fromJson(json).object());
    QCOMPARE(p.fechaPago, fecha);
    // Just the presence of the creation date is checked; its value isn't compared.
    QCOMPARE(p.fechaCreacion.has_value(), conCreacion);
    // The cast gives both sides of QCOMPARE the same type.
    QCOMPARE(qint64(p.monto.units()), montoUnits);
    QCOMPARE(p.metodo, metodo);
    QCOMPARE(unitsOf(p.itf), itfUnits);
    QCOMPARE(unitsOf(p.comisionBancaria), comisionUnits);
}

void TstPagos::pagoDefaultsAndTexts()
{
    // An id is enough for a payment: the organisation becomes 0, the currency PEN and the state
    // "confirmado".
    const Pago solo = Pago::fromJson(objectOf("{\"id_pago\":7}"));
    QCOMPARE(solo.idPago, qint64(7));
    QCOMPARE(solo.idOrganizacion, qint64(0));
    QCOMPARE(solo.moneda, QStringLiteral("PEN"));
    QCOMPARE(solo.estado, QStringLiteral("confirmado"));
    // These test whether the optionals hold a value, so one holding an empty text would fail here.
    QVERIFY(!solo.fechaPago && !solo.medioPago && !solo.referencia && !solo.idInstrumentoLibro && !solo.idBilletera &&
            !solo.origen && !solo.cuentaEmpresaBanco && !solo.pagoFileId && !solo.idEconomico && !solo.economicoAmbito &&
            !solo.metaJson);

    // Mixes JSON types on purpose: ids as text, a file id as a number, and two optional ids that
    // are no integers. "x" and 2.5 leave those fields empty, whereas the same kind of value in
    // id_pago or id_organizacion is refused.
    const Pago p = Pago::fromJson(objectOf(
        "{\"id_pago\":\"9\",\"id_organizacion\":3,\"moneda\":\"USD\",\"estado\":\"borrador\",\"referencia\":\" op 12 \","
        "\"pago_file_id\":4711,\"id_instrumento_libro\":\"12\",\"id_instrumento_operativo\":\"x\",\"id_billetera\":2.5,"
        "\"cuenta_empresa_banco\":\"BCP\",\"metaJson\":{\"comprobante_modo\":\"para_todos\"},\"id_economico\":\"31\"}"));
    QCOMPARE(p.idPago, qint64(9));
    QCOMPARE(p.idOrganizacion, qint64(3));
    QCOMPARE(p.moneda, QStringLiteral("USD"));
    QCOMPARE(p.estado, QStringLiteral("borrador"));
    // Texts are kept as received; a number becomes its text.
    QCOMPARE(p.referencia, std::optional<QString>(QStringLiteral(" op 12 ")));
    QCOMPARE(p.pagoFileId, std::optional<QString>(QStringLiteral("4711")));
    QCOMPARE(p.idInstrumentoLibro, std::optional<qint64>(12));
    QCOMPARE(p.idInstrumentoOperativo, std::optional<qint64>());
    // 2.5 must not be cut down to 2, which would point at a different record.
    QCOMPARE(p.idBilletera, std::optional<qint64>());
    QCOMPARE(p.idEconomico, std::optional<qint64>(31));
    QVERIFY(p.metaJson);
    QCOMPARE(p.metaJson->value(QStringLiteral("comprobante_modo")).toString(), QStringLiteral("para_todos"));

    // The snake-case meta wins; one that is no object gives way to the camel-case one.
    QCOMPARE(Pago::fromJson(objectOf("{\"id_pago\":1,\"meta_json\":{\"a\":1},\"metaJson\":{\"b\":1}}")).metaJson,
             std::optional<QJsonObject>(objectOf("{\"a\":1}")));
    // Here "x" is present under the snake-case key but is no object, so presence alone doesn't
    // decide which key is used.
    QCOMPARE(Pago::fromJson(objectOf("{\"id_pago\":1,\"meta_json\":\"x\",\"metaJson\":{\"b\":1}}")).metaJson,
             std::optional<QJsonObject>(objectOf("{\"b\":1}")));
}

// The payment's id and its organisation are the fields where a bad value stops decoding. A missing
// organisation is fine and becomes 0; one that is present but no integer is not.
void TstPagos::pagoRefused_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::newRow("no id") << QByteArray("{\"fecha_pago\":\"2024-03-01\"}");
    // The whole text has to be a number; the leading 7 of "7a" isn't enough.
    QTest::newRow("id with letters") << QByteArray("{\"id_pago\":\"7a\",\"fecha_pago\":\"2024-03-01\"}");
    QTest::newRow("id with a fraction") << QByteArray("{\"id_pago\":7.5}");
    QTest::newRow("organisation that is no integer") << QByteArray("{\"id_pago\":7,\"id_organizacion\":\"org\"}");
}

void TstPagos::pagoRefused()
{
    QFETCH(QByteArray, json);
    // Passes only when a DecodeException is thrown; decoding normally or throwing an unrelated
    // type fails the row.
    QVERIFY_THROWS_EXCEPTION(DecodeException, Pago::fromJson(QJsonDocument::fromJson(json).object()));
}

// The three texts may sit at the top level or in one of several nested objects, under snake-case
// or camel-case keys. The rows fix which place wins.
void TstPagos::pagoEconomico_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<std::optional<QString>>("generica");
    QTest::addColumn<std::optional<QString>>("especifica");
    QTest::addColumn<std::optional<QString>>("ambito");
    using T = std::optional<QString>;

    QTest::newRow("nothing") << QByteArray("{\"id_pago\":1}") << T() << T() << T();
    QTest::newRow("top level, trimmed; camel case")
        << QByteArray("{\"id_pago\":1,\"economico_generica\":\" Bienes \",\"economicoEspecifica\":\"Peajes\"}")
        << T("Bienes") << T("Peajes") << T();
    // A blank text counts as missing; otherwise "  " would hide the usable "Servicios" in the
    // nested object.
    QTest::newRow("a blank top level gives way to the economico object")
        << QByteArray("{\"id_pago\":1,\"economico_generica\":\"  \",\"economico\":{\"economicoGenerica\":\"Servicios\"}}")
        << T("Servicios") << T() << T();
    // maes_economicos wins although economicoItem comes first both in the text and alphabetically,
    // so the order is the decoder's own and not that of the JSON.
    QTest::newRow("nested catalogue objects in their order")
        << QByteArray("{\"id_pago\":1,\"economicoItem\":{\"economico_especifica\":\"C\"},"
                      "\"maes_economicos\":{\"economico_especifica\":\"A\"}}")
        << T() << T("A") << T();
    QTest::newRow("ambito fills only the scope")
        << QByteArray("{\"id_pago\":1,\"ambito\":\"administrativo\"}") << T() << T() << T("administrativo");
    // The search for economico_ambito goes through the nested objects before ambito is considered
    // at all. Looking for both keys level by level would return "operativo" here.
    QTest::newRow("the scope's own key wins over ambito, even nested")
        << QByteArray("{\"id_pago\":1,\"ambito\":\"operativo\",\"economico\":{\"economico_ambito\":\"administrativo\"}}")
        << T() << T() << T("administrativo");
    QTest::newRow("a nested ambito") << QByteArray("{\"id_pago\":1,\"economico_item\":{\"ambito\":\"operativo\"}}") << T()
                                     << T() << T("operativo");
}

void TstPagos::pagoEconomico()
{
    QFETCH(QByteArray, json);
    QFETCH(std::optional<QString>, generica);
    QFETCH(std::optional<QString>, especifica);
    QFETCH(std::optional<QString>, ambito);
    const Pago p = Pago::fromJson(QJsonDocument::fromJson(json).object());
    QCOMPARE(p.economicoGenerica, generica);
    QCOMPARE(p.economicoEspecifica, especifica);
    QCOMPARE(p.economicoAmbito, ambito);
}

void TstPagos::pagoLabels_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QString>("cuenta");
    QTest::addColumn<QString>("corta");
    QTest::addColumn<std::optional<QString>>("chip");
    QTest::addColumn<QString>("lista");
    using T = std::optional<QString>;
    // Builds the expected list text with the app's own formatter, so these rows don't fix the
    // currency layout, just the "Pago " prefix, the amount and the currency. The parsed Decimal is
    // dereferenced unchecked, so rows must pass a readable number.
    const auto pago = [](const char *monto, const char *moneda) {
        return QStringLiteral("Pago ") + formatAppCurrency(*Decimal::fromString(QString::fromLatin1(monto)), QString::fromLatin1(moneda));
    };

    // PEN is the code shown as a word. The short description takes its currency from moneda, which
    // is absent here and defaults to PEN.
    QTest::newRow("bank in soles")
        << QByteArray("{\"id_pago\":1,\"cuenta_empresa_banco\":\"BCP\",\"cuenta_empresa_moneda\":\"PEN\",\"monto\":150}")
        << "BCP - soles" << "Pago PEN 150.00" << T() << pago("150", "PEN");
    // The account's currency and the payment's currency are separate keys; the account label uses
    // the first and both descriptions use the second.
    QTest::newRow("bank in dollars keeps the code")
        << QByteArray("{\"id_pago\":1,\"cuenta_empresa_banco\":\"BCP\",\"cuenta_empresa_moneda\":\"USD\",\"moneda\":\"USD\","
                      "\"monto\":99.5,\"economico_generica\":\"Bienes\"}")
        << "BCP - USD" << "Pago USD 99.50" << T("Bienes") << pago("99.5", "USD");
    // A description replaces the amount in both texts and keeps its spaces, as the bank name does.
    // The chip trims its parts before joining them: " Peajes " becomes "Bienes · Peajes".
    QTest::newRow("bank without currency, kept untrimmed")
        << QByteArray("{\"id_pago\":1,\"cuenta_empresa_banco\":\" BBVA \",\"descripcion_pago\":\" Peaje \","
                      "\"economico_generica\":\"Bienes\",\"economico_especifica\":\" Peajes \"}")
        << " BBVA " << " Peaje " << T("Bienes · Peajes") << " Peaje ";
    // A bank of one space counts as no bank, and a blank description falls back to the amount.
    // 0.005 lies halfway between two cents and is shown as 0.01, so halves round up here.
    QTest::newRow("no bank: the instrument")
        << QByteArray("{\"id_pago\":1,\"cuenta_empresa_banco\":\" \",\"id_instrumento_libro\":12,\"descripcion_pago\":\"  \","
                      "\"monto\":0.005,\"economico_especifica\":\"Peajes\"}")
        << "Instrumento #12" << "Pago PEN 0.01" << T("Peajes") << pago("0.005", "PEN");
    // With no bank and no instrument the label is a dash rather than an empty text.
    QTest::newRow("neither") << QByteArray("{\"id_pago\":1}") << "—" << "Pago PEN 0.00" << T() << pago("0", "PEN");
}

void TstPagos::pagoLabels()
{
    QFETCH(QByteArray, json);
    QFETCH(QString, cuenta);
    QFETCH(QString, corta);
    QFETCH(std::optional<QString>, chip);
    const Pago p = Pago::fromJson(QJsonDocument::fromJson(json).object());
    QCOMPARE(p.cuentaLabel(), cuenta);
    QCOMPARE(p.descripcionCorta(), corta);
    QCOMPARE(p.economicoChipLabel(), chip);
    QFETCH(QString, lista);
    QCOMPARE(pagoDescripcionParaLista(p), lista);
}

void TstPagos::pagoCopyWithChangesOnlyTheState()
{
    const Pago borrador = Pago::fromJson(objectOf(
        "{\"id_pago\":5,\"estado\":\"borrador\",\"fecha_pago\":\"2024-04-02\",\"monto\":80,\"meta_json\":{\"x\":1}}"));
    const Pago confirmado = borrador.copyWith(QStringLiteral("confirmado"));
    QCOMPARE(confirmado.estado, QStringLiteral("confirmado"));
    // The expected payment is the original with its state overwritten, so a date, amount or meta
    // lost in copyWith makes the comparison fail.
    Pago esperado = borrador;
    esperado.estado = QStringLiteral("confirmado");
    QVERIFY(confirmado == esperado);
}

void TstPagos::gastoReading_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<std::optional<qint64>>("ejecutora");
    QTest::addColumn<QString>("ambito");
    QTest::addColumn<qint64>("pagadoUnits");
    QTest::addColumn<std::optional<qint64>>("aplicadoUnits");
    QTest::addColumn<std::optional<QDate>>("fechaGasto");
    QTest::addColumn<bool>("noAplica");

    // An expense without a scope counts as "operativo". The paid amount defaults to zero, but the
    // amount applied in the payment stays empty.
    QTest::newRow("defaults") << QByteArray("{\"id_gasto\":1}") << std::optional<qint64>() << "operativo" << qint64(0)
                              << std::optional<qint64>() << std::optional<QDate>() << false;
    // "120,50" as text and 120.5 as a number must give the same 1205000 units. The receipt state
    // is matched after trimming and without regard to case.
    QTest::newRow("every field")
        << QByteArray("{\"id_gasto\":2,\"id_ejecutora\":\"3\",\"economico_ambito\":\"administrativo\",\"pagado\":\"120,50\","
                      "\"monto_aplicado_en_pago\":120.5,\"fecha_gasto\":\"2024-05-31\",\"estado_comprobante\":\" No_Aplica \"}")
        << std::optional<qint64>(3) << "administrativo" << qint64(1205000) << std::optional<qint64>(1205000)
        << std::optional<QDate>(QDate(2024, 5, 31)) << true;
    // 5.5 leaves the unit empty instead of becoming 5, and "exento" must not be lumped together
    // with "no_aplica".
    QTest::newRow("exempt is not 'no aplica'; a decimal unit is no unit")
        << QByteArray("{\"id_gasto\":3,\"id_ejecutora\":5.5,\"estado_comprobante\":\"exento\"}") << std::optional<qint64>()
        << "operativo" << qint64(0) << std::optional<qint64>() << std::optional<QDate>() << false;
}

void TstPagos::gastoReading()
{
    QFETCH(QByteArray, json);
    QFETCH(std::optional<qint64>, ejecutora);
    QFETCH(QString, ambito);
    QFETCH(qint64, pagadoUnits);
    QFETCH(std::optional<qint64>, aplicadoUnits);
    QFETCH(std::optional<QDate>, fechaGasto);
    QFETCH(bool, noAplica);
    const GastoPendiente g = GastoPendiente::fromJson(QJsonDocument::fromJson(json).object());
    QCOMPARE(g.idEjecutora, ejecutora);
    QCOMPARE(g.economicoAmbito, ambito);
    QCOMPARE(qint64(g.pagado.units()), pagadoUnits);
    QCOMPARE(unitsOf(g.montoAplicadoEnPago), aplicadoUnits);
    QCOMPARE(g.fechaGasto, fechaGasto);
    QCOMPARE(g.comprobanteNoAplica(), noAplica);
}

void TstPagos::grupoSkipsUnreadableExpenses()
{
    // Of the four entries, 7 is no object and "x" is no id, so both are skipped without failing
    // the group; 1 and 4 stay in their order. One bad expense therefore doesn't hide the payment.
    const PagoConGastosGrupo grupo = PagoConGastosGrupo::fromJson(
        objectOf("{\"pago\":{\"id_pago\":9,\"fecha_pago\":\"2024-01-02\",\"monto\":300},"
                 "\"gastos\":[{\"id_gasto\":1},7,{\"id_gasto\":\"x\"},{\"id_gasto\":4}]}"));
    QCOMPARE(grupo.pago.idPago, qint64(9));
    QCOMPARE(grupo.cantidadGastos(), 2);
    QCOMPARE(grupo.gastos.at(0).idGasto, qint64(1));
    QCOMPARE(grupo.gastos.at(1).idGasto, qint64(4));
    QCOMPARE(PagoConGastosGrupo::fromJson(objectOf("{\"pago\":{\"id_pago\":9},\"gastos\":{}}")).cantidadGastos(), 0);

    // Missing, an array and null all count as no payment, even when the array holds a valid one.
    for (const char *sinPago : {"{\"gastos\":[]}", "{\"pago\":[{\"id_pago\":1}]}", "{\"pago\":null}"}) {
        try {
            PagoConGastosGrupo::fromJson(objectOf(sinPago));
            // QFAIL leaves the test function, so the first text that is accepted ends the loop and
            // is named in the report.
            QFAIL(sinPago);
        } catch (const DecodeException &e) {
            // The try block is there to compare the message, which QVERIFY_THROWS_EXCEPTION can't
            // do.
            QCOMPARE(e.message(), QStringLiteral("pago_con_gastos_grupo: falta pago"));
        }
    }
    // An unreadable payment fails the whole group.
    QVERIFY_THROWS_EXCEPTION(DecodeException, PagoConGastosGrupo::fromJson(objectOf("{\"pago\":{\"id_pago\":\"x\"}}")));
}

void TstPagos::itemsDetalle()
{
    // Lines are more lenient than a group's expenses: "x" is dropped because it is no object, but
    // any object becomes a line, even one with an unreadable id or no keys.
    const PagoConItemsDetalle d = PagoConItemsDetalle::fromJson(
        objectOf("{\"pago\":{\"id_pago\":4,\"estado\":\"borrador\"},\"items\":[{\"id_gasto\":\"11\",\"monto_aplicado\":25.5,"
                 "\"requiere_comprobante\":1},\"x\",{\"id_gasto\":\"abc\",\"monto_aplicado\":\"7,5\"},{}]}"));
    QCOMPARE(d.pago.idPago, qint64(4));
    QCOMPARE(d.items.size(), 3);
    // The outer parentheses stop the preprocessor from splitting the braces at their commas. 25.5
    // is 255000 units, and the number 1 counts as true.
    QCOMPARE(d.items.at(0), (PagoAplicacionGastoLine{11, Decimal::fromUnits(255000), true}));
    // "abc" turns into id 0 while the amount "7,5" is kept as 75000 units, so code that uses the
    // lines can meet an id of 0.
    QCOMPARE(d.items.at(1), (PagoAplicacionGastoLine{0, Decimal::fromUnits(75000), false}));
    QCOMPARE(d.items.at(2), PagoAplicacionGastoLine{});
    QCOMPARE(PagoConItemsDetalle::fromJson(objectOf("{\"pago\":{\"id_pago\":4},\"items\":{}}")).items.size(), 0);
    // Without a payment the whole detail is refused, with a different message from that of the
    // expense group.
    try {
        PagoConItemsDetalle::fromJson(objectOf("{\"items\":[]}"));
        QFAIL("read without a payment");
    } catch (const DecodeException &e) {
        QCOMPARE(e.message(), QStringLiteral("Respuesta sin cabecera de pago"));
    }
}

void TstPagos::lineaRequiereComprobante_data()
{
    QTest::addColumn<QByteArray>("valor");
    QTest::addColumn<bool>("requiere");
    QTest::newRow("true") << QByteArray("true") << true;
    QTest::newRow("false") << QByteArray("false") << false;
    // Any number other than zero is meant to count as true, not just 1.
    QTest::newRow("2") << QByteArray("2") << true;
    QTest::newRow("0") << QByteArray("0") << false;
    // Text is trimmed and compared without regard to case, with or without the accent, so " Sí ",
    // "si" and "T" are true. English "yes" isn't among the accepted words and reads as false.
    QTest::newRow("Sí") << QByteArray("\" Sí \"") << true;
    QTest::newRow("si") << QByteArray("\"si\"") << true;
    QTest::newRow("t") << QByteArray("\"T\"") << true;
    QTest::newRow("yes") << QByteArray("\"yes\"") << false;
    QTest::newRow("null") << QByteArray("null") << false;
}

void TstPagos::lineaRequiereComprobante()
{
    QFETCH(QByteArray, valor);
    QFETCH(bool, requiere);
    // The value is spliced into the JSON as it stands, so rows for texts carry their own quotes
    // while true, 2 and null go bare.
    const QJsonObject json = QJsonDocument::fromJson("{\"id_gasto\":1,\"requiere_comprobante\":" + valor + "}").object();
    QCOMPARE(PagoAplicacionGastoLine::fromJson(json).requiereComprobante, requiere);
}

void TstPagos::ejecutorasResumen_data()
{
    using T = std::optional<QString>;
    QTest::addColumn<QList<T>>("nombres");
    QTest::addColumn<T>("resumen");
    // " lima " equals "Lima" once trimmed and compared without case, the empty name and the
    // missing one are skipped, and the two left are joined as "Lima · Sur".
    QTest::newRow("repeats ignoring case, blanks and null")
        << QList<T>{T("Lima"), T(" lima "), T(""), T(), T("Sur")} << T(QStringLiteral("Lima · Sur"));
    QTest::newRow("one") << QList<T>{T(" Norte ")} << T(QStringLiteral("Norte"));
    // Case is ignored when looking for repeats but not changed in the result: the spelling met
    // first is shown.
    QTest::newRow("first spelling kept") << QList<T>{T("SUR"), T("Sur")} << T(QStringLiteral("SUR"));
    // With nothing usable the result is no value rather than an empty text, so the caller can tell
    // that there is nothing to show.
    QTest::newRow("none") << QList<T>{T(), T("  ")} << T();
    QTest::newRow("empty") << QList<T>{} << T();
}

void TstPagos::ejecutorasResumen()
{
    using T = std::optional<QString>;
    QFETCH(QList<T>, nombres);
    QFETCH(T, resumen);
    QCOMPARE(ejecutorasResumenDesdeNombres(nombres), resumen);
}

KORVAN_TEST_MAIN(TstPagos)

} // namespace tst_pagos

#include "tst_pagos.moc"
