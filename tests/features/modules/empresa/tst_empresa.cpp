/*
 * Feeds small JSON objects to the readers for bank accounts, company data, financial instruments
 * and digital wallets, and compares the decoded fields with fixed expectations. The rows of a data
 * slot are fetched by the slot of the same name without the suffix, which parses the text, calls
 * the static fromJson of one model and checks the result. Together they fix which odd inputs fall
 * back to a default and which make the reader throw DecodeException. The slots share no state, so
 * they can run in any order or alone.
 */
#include "core/api/api_client.h"
#include "features/finance/models/billetera_digital.h"
#include "features/finance/models/cuenta_bancaria.h"
#include "features/finance/models/instrumento_financiero.h"
#include "features/modules/empresa/models/empresa_datos.h"

#include <QJsonDocument>
#include <QTest>
#include "test_main.h"

#include <functional>
#include "test_metatypes.h"

namespace tst_empresa {

namespace {

// Gives an empty object for malformed text or a top-level array, because the parse error is not
// looked at. A typo in a row therefore shows up as default values or a refused record, not as a
// parse failure.
QJsonObject objectOf(const QByteArray &json)
{
    return QJsonDocument::fromJson(json).object();
}

} // namespace

// Qt Test pairs a slot with its _data slot by name and runs it once per row. Column names and
// types have to match the QFETCH lines exactly, since they are resolved at run time and a mismatch
// only shows when the test runs.
class TstEmpresa : public QObject
{
    Q_OBJECT
private slots:
    void cuentaBancariaReading_data();
    void cuentaBancariaReading();
    void saldoInicial_data();
    void saldoInicial();
    void empresaDatosReading_data();
    void empresaDatosReading();
    void instrumentoReading_data();
    void instrumentoReading();
    void billeteraReading_data();
    void billeteraReading();
    void recordsRefused_data();
    void recordsRefused();
};

void TstEmpresa::cuentaBancariaReading_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<qint64>("idCuenta");
    // Optional columns let a row tell an absent value from a zero or an empty text.
    QTest::addColumn<std::optional<qint64>>("idInstrumento");
    QTest::addColumn<QString>("tipo");
    QTest::addColumn<QString>("moneda");
    QTest::addColumn<std::optional<QString>>("numero");
    QTest::addColumn<bool>("activo");
    QTest::addColumn<qint64>("saldoUnits"); // ten-thousandths

    // With no id_instrumento the account's own id, 5, is expected in its place. Type, currency,
    // active flag and balance are missing too, so this row pins all their defaults.
    QTest::newRow("defaults; the account's id stands for the instrument")
        << QByteArray("{\"id_cuenta\":5,\"banco\":\"BCP\"}") << qint64(5) << std::optional<qint64>(5) << "corriente" << "PEN"
        << std::optional<QString>() << true << qint64(0);
    // An id_instrumento that is present wins over the fallback: 31, not 7. The balance text
    // 1234,50 means 1234.50, and times 10000 that is 12345000 units.
    QTest::newRow("under data, 7.0 is 7, instrument given, decimal comma")
        << QByteArray("{\"data\":{\"id_cuenta\":7.0,\"id_instrumento\":31,\"tipo_cuenta\":\"ahorro\",\"moneda\":\"USD\","
                      "\"numero_cuenta\":\"191-22\",\"saldo_inicial\":\"1234,50\",\"es_activo\":true}}")
        << qint64(7) << std::optional<qint64>(31) << "ahorro" << "USD" << std::optional<QString>("191-22") << true
        << qint64(12345000);
    // The 0 that replaces a null id must not be copied into the instrument, which stays empty. The
    // balance arrives as a JSON number here: 250.75 times 10000 is 2507500.
    QTest::newRow("no id: 0 and no instrument; only the literal false deactivates")
        << QByteArray("{\"id_cuenta\":null,\"es_activo\":false,\"saldo_inicial\":250.75}") << qint64(0)
        << std::optional<qint64>() << "corriente" << "PEN" << std::optional<QString>() << false << qint64(2507500);
    // A balance that cannot be parsed becomes 0 without refusing the whole account, and the flag
    // is compared as a JSON boolean, so the text false does not count as false.
    QTest::newRow("a text false keeps it active; a number account is its text")
        << QByteArray("{\"id_cuenta\":9,\"es_activo\":\"false\",\"saldo_inicial\":\"mil\",\"numero_cuenta\":12}")
        << qint64(9) << std::optional<qint64>(9) << "corriente" << "PEN" << std::optional<QString>("12") << true << qint64(0);
    // A null under data is treated as if there were no wrapper. Any other value that is not an
    // object is a different case, as the list in recordsRefused_data shows.
    QTest::newRow("data null: the object itself; es_activo null is active")
        << QByteArray("{\"data\":null,\"id_cuenta\":3,\"es_activo\":null,\"tipo_cuenta\":null}") << qint64(3)
        << std::optional<qint64>(3) << "corriente" << "PEN" << std::optional<QString>() << true << qint64(0);
}

// Decodes once and checks the fields one by one. A DecodeException is not caught, so a reader that
// starts refusing one of these rows fails the test.
void TstEmpresa::cuentaBancariaReading()
{
    QFETCH(QByteArray, json);
    QFETCH(qint64, idCuenta);
    QFETCH(std::optional<qint64>, idInstrumento);
    QFETCH(QString, tipo);
    QFETCH(QString, moneda);
    QFETCH(std::optional<QString>, numero);
    QFETCH(bool, activo);
    QFETCH(qint64, saldoUnits);
    const CuentaBancaria c = CuentaBancaria::fromJson(objectOf(json));
    QCOMPARE(c.idCuenta, idCuenta);
    QCOMPARE(c.idInstrumento, idInstrumento);
    QCOMPARE(c.tipoCuenta, tipo);
    QCOMPARE(c.moneda, moneda);
    QCOMPARE(c.numeroCuenta, numero);
    QCOMPARE(c.esActivo, activo);
    // The cast gives both sides the same type, which QCOMPARE requires.
    QCOMPARE(qint64(c.saldoInicial.units()), saldoUnits);
}

// The value column holds a raw JSON fragment, so a text row carries its own escaped quotes while
// numbers, booleans and lists stand bare.
void TstEmpresa::saldoInicial_data()
{
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<qint64>("units");
    // 100 times 10000 gives 1000000 units.
    QTest::newRow("number") << QByteArray("100") << qint64(1000000);
    // Blanks are tolerated around the number but not inside it, so this gives 0 and not 1500.
    QTest::newRow("blank inside does not parse") << QByteArray("\"1 500\"") << qint64(0);
    QTest::newRow("decimal comma between blanks") << QByteArray("\" 2,75 \"") << qint64(27500);
    QTest::newRow("boolean") << QByteArray("true") << qint64(0);
    QTest::newRow("null") << QByteArray("null") << qint64(0);
    QTest::newRow("blank text") << QByteArray("\"   \"") << qint64(0);
    // Three digits after the comma make it a thousands separator: 1250 times 10000 is 12500000.
    // With two digits, as in 2,75 above, the comma is the decimal point and gives 27500.
    QTest::newRow("comma groups thousands") << QByteArray("\"1,250\"") << qint64(12500000);
    QTest::newRow("both separators refused, never a smaller number") << QByteArray("\"1.234,50\"") << qint64(0);
    QTest::newRow("a list") << QByteArray("[5]") << qint64(0);
}

// Splices the fragment into an otherwise valid account, so that only the balance can change the
// outcome.
void TstEmpresa::saldoInicial()
{
    QFETCH(QByteArray, value);
    QFETCH(qint64, units);
    const CuentaBancaria c = CuentaBancaria::fromJson(objectOf("{\"id_cuenta\":1,\"saldo_inicial\":" + value + "}"));
    QCOMPARE(qint64(c.saldoInicial.units()), units);
}

// Covers optional fields that stay empty when missing, and the order in which a display name is
// chosen: legal name, trade name, names from the e-invoicing map, alias, then empty text.
void TstEmpresa::empresaDatosReading_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<std::optional<QString>>("ruc");
    QTest::addColumn<std::optional<qint64>>("idUbigeo");
    QTest::addColumn<std::optional<double>>("coeficiente");
    QTest::addColumn<int>("fiscalKeys");
    QTest::addColumn<QString>("nombre");

    // The number 20100070970 does not fit in 32 bits and must come back with all its digits, not
    // in exponent form. The ubigeo 1501.0 is accepted because it is a whole number.
    QTest::newRow("under data, ruc as a number")
        << QByteArray("{\"data\":{\"ruc\":20100070970,\"razon_social\":\"Transportes Sur SAC\",\"id_ubigeo\":1501.0,"
                      "\"coeficiente_renta\":0.0117,\"id_organizacion\":4}}")
        << std::optional<QString>("20100070970") << std::optional<qint64>(1501) << std::optional<double>(0.0117) << 0
        << "Transportes Sur SAC";
    // A legal name made only of blanks counts as missing, and the trade name is preferred to the
    // alias that is also present.
    QTest::newRow("blank razón social gives the trade name")
        << QByteArray("{\"razon_social\":\"  \",\"nombre_comercial\":\"Sur Cargo\",\"alias\":\"sur\"}")
        << std::optional<QString>() << std::optional<qint64>() << std::optional<double>() << 0 << "Sur Cargo";
    // The map's own razon_social is null, so business_name is next and beats trade_name. The key
    // count is 3 because the null entry is counted as well.
    QTest::newRow("then the e-invoicing names, trimmed")
        << QByteArray("{\"razon_social\":\"\",\"fiscal_laravel_avanzado\":{\"razon_social\":null,"
                      "\"business_name\":\"  Andes Freight  \",\"trade_name\":\"AF\"}}")
        << std::optional<QString>() << std::optional<qint64>() << std::optional<double>() << 3 << "Andes Freight";
    // A list where the map is expected is read as an empty map, not refused, so the search for a
    // name moves on to the alias.
    QTest::newRow("then the alias") << QByteArray("{\"alias\":\" mi empresa \",\"fiscal_laravel_avanzado\":[1,2]}")
                                    << std::optional<QString>() << std::optional<qint64>() << std::optional<double>() << 0
                                    << "mi empresa";
    QTest::newRow("all empty; a text fiscal map is empty")
        << QByteArray("{\"fiscal_laravel_avanzado\":\"x\",\"id_empresa\":null}") << std::optional<QString>()
        << std::optional<qint64>() << std::optional<double>() << 0 << "";
}

void TstEmpresa::empresaDatosReading()
{
    QFETCH(QByteArray, json);
    QFETCH(std::optional<QString>, ruc);
    QFETCH(std::optional<qint64>, idUbigeo);
    QFETCH(std::optional<double>, coeficiente);
    QFETCH(int, fiscalKeys);
    QFETCH(QString, nombre);
    const EmpresaDatos d = EmpresaDatos::fromJson(objectOf(json));
    QCOMPARE(d.ruc, ruc);
    QCOMPARE(d.idUbigeo, idUbigeo);
    QCOMPARE(d.coeficienteRenta, coeficiente);
    QCOMPARE(d.fiscalLaravelAvanzado.size(), fiscalKeys);
    // The name is worked out by the model from several fields, so this line checks the fallback
    // order and the trimming.
    QCOMPARE(d.nombreOrganizacion(), nombre);
}

// Rows for the detailed reader. They give both ids because either one missing is refused, as
// recordsRefused_data shows.
void TstEmpresa::instrumentoReading_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<qint64>("id");
    QTest::addColumn<bool>("activo");
    QTest::addColumn<QString>("moneda");
    QTest::addColumn<std::optional<QString>>("frecuencia");
    // Only the presence of the timestamp is compared, not its value.
    QTest::addColumn<bool>("hasCreatedAt");
    QTest::addColumn<std::optional<qint64>>("cuotasTotal");
    QTest::addColumn<std::optional<QDate>>("vencimiento");

    // The due date carries a time and a zone, and only 10 March 2025 is kept. Currency and active
    // flag are absent and take their defaults, PEN and active.
    QTest::newRow("loan with its instalments")
        << QByteArray("{\"id_instrumento\":12.0,\"id_organizacion\":1,\"tipo\":\"prestamo\",\"frecuencia_cuotas\":\" mensual \","
                      "\"created_at\":\"2025-01-02T10:00:00Z\",\"cuotas_total\":24,\"proximo_vencimiento\":\"2025-03-10T00:00:00Z\","
                      "\"meta_json\":{\"tasa\":1}}")
        << qint64(12) << true << "PEN" << std::optional<QString>("mensual") << true << std::optional<qint64>(24)
        << std::optional<QDate>(QDate(2025, 3, 10));
    // A timestamp that cannot be read leaves the field empty, and the rest of the instrument is
    // still decoded.
    QTest::newRow("null flag is active; blank frequency and bad date-time are none")
        << QByteArray("{\"id_instrumento\":3,\"id_organizacion\":1,\"es_activo\":null,\"moneda\":\"USD\","
                      "\"frecuencia_cuotas\":\"  \",\"created_at\":\"ayer\"}")
        << qint64(3) << true << "USD" << std::optional<QString>() << false << std::optional<qint64>() << std::optional<QDate>();
    // Without zero padding 2025-3-1 is not accepted as a date, so the due date is empty. The next
    // row has a padded date followed by a time and keeps 1 March.
    QTest::newRow("8-character date is parsed whole and fails")
        << QByteArray("{\"id_instrumento\":4,\"id_organizacion\":1,\"es_activo\":false,\"proximo_vencimiento\":\"2025-3-1\"}")
        << qint64(4) << false << "PEN" << std::optional<QString>() << false << std::optional<qint64>() << std::optional<QDate>();
    QTest::newRow("date with a time of day keeps the date")
        << QByteArray("{\"id_instrumento\":5,\"id_organizacion\":1,\"proximo_vencimiento\":\"2025-03-01 10:00\"}")
        << qint64(5) << true << "PEN" << std::optional<QString>() << false << std::optional<qint64>()
        << std::optional<QDate>(QDate(2025, 3, 1));
}

void TstEmpresa::instrumentoReading()
{
    QFETCH(QByteArray, json);
    QFETCH(qint64, id);
    QFETCH(bool, activo);
    QFETCH(QString, moneda);
    QFETCH(std::optional<QString>, frecuencia);
    QFETCH(bool, hasCreatedAt);
    QFETCH(std::optional<qint64>, cuotasTotal);
    QFETCH(std::optional<QDate>, vencimiento);
    const InstrumentoDetalle d = InstrumentoDetalle::fromJson(objectOf(json));
    QCOMPARE(d.idInstrumento, id);
    QCOMPARE(d.esActivo, activo);
    // The rows never give this flag, so the check pins its default, true.
    QVERIFY(d.puedeSerLibro);
    QCOMPARE(d.moneda, moneda);
    QCOMPARE(d.frecuenciaCuotas, frecuencia);
    QCOMPARE(d.createdAt.has_value(), hasCreatedAt);
    QCOMPARE(d.cuotasTotal, cuotasTotal);
    QCOMPARE(d.proximoVencimiento, vencimiento);
    // The plain reader sees the same instrument.
    QCOMPARE(InstrumentoFinanciero::fromJson(objectOf(json)).idInstrumento, id);
}

// The active flag works the other way round from accounts and instruments: there a null means
// active, here only the boolean true does. A shared helper for both would break one of them.
void TstEmpresa::billeteraReading_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<bool>("activo");
    QTest::addColumn<std::optional<QString>>("alias");
    QTest::addColumn<QString>("plataforma");
    QTest::newRow("active only when true")
        << QByteArray("{\"id_billetera\":1,\"id_cuenta_bancaria\":5,\"id_organizacion\":2,\"es_activo\":true,"
                      "\"plataforma\":\"yape\",\"alias\":\"caja\"}")
        << true << std::optional<QString>("caja") << "yape";
    QTest::newRow("null flag is inactive") << QByteArray("{\"id_billetera\":1,\"id_cuenta_bancaria\":5,\"id_organizacion\":2,"
                                                         "\"es_activo\":null}")
                                           << false << std::optional<QString>() << "";
    QTest::newRow("a text true is inactive")
        << QByteArray("{\"id_billetera\":1,\"id_cuenta_bancaria\":5.0,\"id_organizacion\":2,\"es_activo\":\"true\"}") << false
        << std::optional<QString>() << "";
}

void TstEmpresa::billeteraReading()
{
    QFETCH(QByteArray, json);
    QFETCH(bool, activo);
    QFETCH(std::optional<QString>, alias);
    QFETCH(QString, plataforma);
    const BilleteraDigital b = BilleteraDigital::fromJson(objectOf(json));
    // The ids are the same in all rows, so they are compared with constants. The last row writes
    // the account as 5.0 and must still give 5.
    QCOMPARE(b.idBilletera, qint64(1));
    QCOMPARE(b.idCuentaBancaria, qint64(5));
    QCOMPARE(b.esActivo, activo);
    QCOMPARE(b.alias, alias);
    QCOMPARE(b.plataforma, plataforma);
}

// The record column names the reader to run and has to equal a key of the map in recordsRefused.
void TstEmpresa::recordsRefused_data()
{
    QTest::addColumn<QString>("record");
    QTest::addColumn<QByteArray>("json");
    QTest::newRow("account id that is not a number") << "cuenta" << QByteArray("{\"id_cuenta\":\"cinco\"}");
    // Ids are strict even when the text is numeric, unlike numero_cuenta, where a number is turned
    // into text.
    QTest::newRow("account id as a numeric text") << "cuenta" << QByteArray("{\"id_cuenta\":\"9\"}");
    QTest::newRow("account id that is a boolean") << "cuenta" << QByteArray("{\"id_cuenta\":true}");
    // The fallback to the account id serves a missing instrument only. A value of the wrong type
    // is refused and not replaced.
    QTest::newRow("ledger id as a text") << "cuenta" << QByteArray("{\"id_cuenta\":1,\"id_instrumento\":\"31\"}");
    QTest::newRow("account data that is not an object") << "cuenta" << QByteArray("{\"data\":[1],\"id_cuenta\":1}");
    QTest::newRow("company data that is not an object") << "empresa" << QByteArray("{\"data\":\"x\"}");
    QTest::newRow("company ubigeo as a text") << "empresa" << QByteArray("{\"id_ubigeo\":\"1501\"}");
    QTest::newRow("company organisation as a text") << "empresa" << QByteArray("{\"id_organizacion\":\"4\"}");
    QTest::newRow("company coefficient as a text") << "empresa" << QByteArray("{\"coeficiente_renta\":\"0.01\"}");
    // An instrument needs its id, whereas an account with a null id is read as 0.
    QTest::newRow("instrument without id") << "instrumento" << QByteArray("{\"id_organizacion\":1}");
    QTest::newRow("instrument without organisation") << "instrumento" << QByteArray("{\"id_instrumento\":1}");
    QTest::newRow("instrument threshold as a text")
        << "instrumento" << QByteArray("{\"id_instrumento\":1,\"id_organizacion\":1,\"umbral_alerta_saldo\":\"5\"}");
    QTest::newRow("instalments as a text")
        << "detalle" << QByteArray("{\"id_instrumento\":1,\"id_organizacion\":1,\"cuotas_total\":\"24\"}");
    // A null account is as bad as a missing one: a wallet is not decoded without the account it
    // belongs to.
    QTest::newRow("wallet account null") << "billetera"
                                         << QByteArray("{\"id_billetera\":1,\"id_cuenta_bancaria\":null,\"id_organizacion\":2}");
    QTest::newRow("wallet without organisation") << "billetera" << QByteArray("{\"id_billetera\":1,\"id_cuenta_bancaria\":5}");
}

void TstEmpresa::recordsRefused()
{
    QFETCH(QString, record);
    QFETCH(QByteArray, json);
    const QJsonObject o = objectOf(json);
    // Filling the map runs no reader. The lambdas hold a reference to o, which is declared first
    // and so outlives them.
    const QHash<QString, std::function<void()>> readers{
        {QStringLiteral("cuenta"), [&] { CuentaBancaria::fromJson(o); }},
        {QStringLiteral("empresa"), [&] { EmpresaDatos::fromJson(o); }},
        {QStringLiteral("instrumento"), [&] { InstrumentoFinanciero::fromJson(o); }},
        {QStringLiteral("detalle"), [&] { InstrumentoDetalle::fromJson(o); }},
        {QStringLiteral("billetera"), [&] { BilleteraDigital::fromJson(o); }},
    };
    // A record name that is not in the map yields an empty std::function. Calling it throws
    // std::bad_function_call, not DecodeException, so a misspelt row fails and cannot pass by
    // accident.
    QVERIFY_THROWS_EXCEPTION(DecodeException, readers.value(record)());
}

KORVAN_TEST_MAIN(TstEmpresa)

} // namespace tst_empresa

#include "tst_empresa.moc"
