/*
 * Runs the treasury account rules against hand-built accounts, JSON rows and a fake HTTP service.
 * The pure rules come first: which accounts may fund a payment, how they are labelled and matched,
 * how movements add up to a closing balance, and how month and id texts are parsed. The last test
 * joins them: repositories talk to the fake service, and both the balance and the exact requests
 * are compared. Tests that depend on today install the fixture's manual clock as the application
 * clock and clear it before their first comparison.
 */
#include "core/errors/app_exception.h"
#include "core/time/clock.h"
#include "features/modules/caja_bancos/repositories/caja_bancos_repository.h"
#include "features/modules/cobros/repositories/cobros_repository.h"
#include "features/modules/finanzas/finanzas_cuenta_filters.h"
#include "features/modules/finanzas/finanzas_id_search.h"
#include "features/modules/finanzas/finanzas_saldo_cierre_cuenta.h"
#include "features/modules/pagos/repositories/pagos_repository.h"
#include "fake_service.h"
#include "routes/finanzas_routes.h"
#include "routes/cobros_routes.h"
#include "routes/pagos_routes.h"
#include "task_runner.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>
#include "test_main.h"
#include <QUrlQuery>
#include "test_metatypes.h"

namespace tst_finanzas_cuentas {

using namespace test_routes;

namespace {

// Gives the account and its ledger instrument the same id, so a test that needs them to differ, or
// to be missing, must overwrite one of them afterwards. Fields not set here keep the defaults of
// the type.
CuentaBancaria cuenta(qint64 id, const QString &tipo, bool activo = true, const QString &banco = QStringLiteral("BCP"))
{
    CuentaBancaria c;
    c.idCuenta = id;
    c.idInstrumento = id;
    c.tipoCuenta = tipo;
    c.esActivo = activo;
    c.banco = banco;
    return c;
}

// Joins the ids in list order, so a comparison checks order as well as membership. An empty list
// gives an empty string, which is how the data rows write "no account".
QString ids(const QList<CuentaBancaria> &cuentas)
{
    QStringList out;
    for (const CuentaBancaria &c : cuentas)
        out << QString::number(c.idCuenta);
    return out.join(QLatin1Char(','));
}

QString money(Decimal d)
{
    return d.toString(2);
}

// Text that does not parse gives an empty array and so no rows at all, without an error. A typo in
// a JSON literal therefore shows up as a missing movement in the balance, not as a parse failure.
QList<QJsonObject> objects(const QByteArray &json)
{
    QList<QJsonObject> out;
    for (const QJsonValue &v : QJsonDocument::fromJson(json).array())
        out << v.toObject();
    return out;
}

// Numbers the rows from 1 to n, so no two share an id and none can be dropped as a duplicate. The
// rows sit under "items", the wrapped form of a list answer.
QByteArray itemsOf(int n, const QString &idKey, const QString &dateKey)
{
    QJsonArray items;
    for (int i = 1; i <= n; ++i)
        items.append(QJsonObject{{idKey, i}, {dateKey, QStringLiteral("2025-03-01")}, {QStringLiteral("monto"), 1}});
    return QJsonDocument(QJsonObject{{QStringLiteral("items"), items}}).toJson(QJsonDocument::Compact);
}

// A missing key and a key with an empty value both come back as an empty string. Where that
// difference matters, the test asks hasQueryItem instead.
QString queryValue(const FakeRequest &r, const QString &key)
{
    return QUrlQuery(r.query).queryItemValue(key);
}

} // namespace

// QTest calls a slot ending in _data before the slot of the same name and runs the latter once per
// row, so such a pair has to be renamed together.
class TstFinanzasCuentas : public QObject
{
    Q_OBJECT
private slots:
    void cuentasParaPago_data();
    void cuentasParaPago();
    void accountRules();
    void validarNumeroDetracciones_data();
    void validarNumeroDetracciones();
    void ledger_data();
    void ledger();
    void cutOffDates_data();
    void cutOffDates();
    void idSearch_data();
    void idSearch();
    void fetchSaldoCierre_data();
    void fetchSaldoCierre();

private:
    // The time is deliberately not midnight in effect: when a month text is rejected and today is
    // used instead, a time of day left in the result would fail the 00:00 check in cutOffDates.
    ManualClock m_clock{QDateTime(QDate(2025, 6, 14), QTime(15, 30), Qt::LocalTime)};
};

void TstFinanzasCuentas::cuentasParaPago_data()
{
    QTest::addColumn<bool>("efectivo");
    QTest::addColumn<bool>("credito");
    QTest::addColumn<bool>("digital");
    QTest::addColumn<QString>("modo");
    QTest::addColumn<bool>("detraccionesActiva");
    QTest::addColumn<QString>("expected");

    // Accounts: 1 current, 2 petty cash, 3 inactive current, 4 detractions, 5 "CAJA-CHICA".
    QTest::newRow("bank transfer: operative accounts without petty cash") << false << false << false << "operativa" << true << "1";
    // "Caja chica" and "CAJA-CHICA" must both match, so neither letter case nor the choice of
    // space or hyphen may count.
    QTest::newRow("cash: petty-cash accounts only, any spelling") << true << false << false << "operativa" << true << "2,5";
    QTest::newRow("digital medium draws on a wallet") << false << false << true << "operativa" << true << "";
    QTest::newRow("credit medium draws on a credit instrument") << false << true << false << "operativa" << true << "";
    QTest::newRow("detractions mode: the detractions account") << false << false << false << "detracciones" << true << "4";
    // Cash cannot come out of the detractions account, so the cash flag empties the result even
    // though account 4 is active.
    QTest::newRow("detractions mode with cash: none") << true << false << false << "detracciones" << true << "";
    QTest::newRow("detractions mode, inactive account: none") << false << false << false << "detracciones" << false << "";
}

void TstFinanzasCuentas::cuentasParaPago()
{
    QFETCH(bool, efectivo);
    QFETCH(bool, credito);
    QFETCH(bool, digital);
    QFETCH(QString, modo);
    QFETCH(bool, detraccionesActiva);
    QFETCH(QString, expected);
    const QList<CuentaBancaria> cuentas{cuenta(1, QStringLiteral("corriente")), cuenta(2, QStringLiteral("Caja chica")),
                                        cuenta(3, QStringLiteral("corriente"), false),
                                        cuenta(4, QStringLiteral(" Detracciones "), detraccionesActiva),
                                        cuenta(5, QStringLiteral("CAJA-CHICA"))};
    // Index 3 is the account with id 4. It is handed over even when the row makes it inactive, so
    // the filter itself has to reject it; the last row depends on that.
    const std::optional<CuentaBancaria> detracciones = cuentas.at(3);
    QCOMPARE(ids(FinanzasCuentaFilters::cuentasParaPago(cuentas, efectivo, credito, digital, modo, detracciones)), expected);
}

void TstFinanzasCuentas::accountRules()
{
    // The padded bank name, number and CCI in these accounts check that the rules trim stored text
    // before comparing or showing it.
    CuentaBancaria bn = cuenta(4, QStringLiteral("detracciones"), true, QStringLiteral(" Banco de la Nación "));
    bn.numeroCuenta = QStringLiteral(" 00-123-456789 ");
    CuentaBancaria blank = cuenta(1, QStringLiteral("corriente"), true, QStringLiteral("bcp"));
    blank.numeroCuenta = QStringLiteral("  ");
    CuentaBancaria usd = cuenta(2, QStringLiteral("ahorro"), true, QStringLiteral(" interbank "));
    usd.moneda = QStringLiteral("usd");
    usd.cci = QStringLiteral(" 003-1 ");
    // The list holds copies. Deactivating bn further down does not change the entry in here, so
    // later uses of this list still see an active detractions account.
    const QList<CuentaBancaria> cuentas{blank, usd, bn};

    // The number is returned trimmed but with its dashes kept; they are ignored only when the
    // digits are counted for validation.
    QCOMPARE(FinanzasCuentaFilters::numeroCuentaDetraccionesBn(cuentas), QStringLiteral("00-123-456789"));
    bn.esActivo = false;
    // An inactive detractions account counts as none at all, and the number lookup then yields an
    // empty string instead of failing.
    QVERIFY(!FinanzasCuentaFilters::cuentaDetracciones({blank, bn}));
    QCOMPARE(FinanzasCuentaFilters::numeroCuentaDetraccionesBn({blank, bn}), QString());

    // Labelling does not look at the active flag, as bn is inactive by now. A detractions account
    // shows its type after the bank name where the savings account below shows its currency.
    QCOMPARE(FinanzasCuentaFilters::etiquetaCuentaListado(bn), QStringLiteral("Banco de la Nación · detracciones"));
    QCOMPARE(FinanzasCuentaFilters::etiquetaCuentaListado(usd), QStringLiteral("interbank · dólares"));
    CuentaBancaria sinBanco = cuenta(7, QStringLiteral("corriente"), true, QStringLiteral("  "));
    // With a blank bank name the separator goes too, leaving the currency alone.
    QCOMPARE(FinanzasCuentaFilters::etiquetaCuentaListado(sinBanco), QStringLiteral("soles"));

    // The first operative account with a number or CCI; a blank one is skipped.
    const QHash<QString, QString> vars = FinanzasCuentaFilters::contextoPlantillaCuentasCobro(cuentas);
    // The account in dollars wins because it has a CCI, although its number is empty. The bank
    // name is trimmed and upper-cased for the template, while the listing label above keeps the
    // stored case.
    QCOMPARE(vars.value(QStringLiteral("banco_cobro")), QStringLiteral("INTERBANK"));
    QCOMPARE(vars.value(QStringLiteral("numero_cobro")), QString());
    QCOMPARE(vars.value(QStringLiteral("cci_cobro")), QStringLiteral("003-1"));
    // With no usable account the variable reads as empty text, so a template has nothing to print
    // rather than a half-filled account.
    QCOMPARE(FinanzasCuentaFilters::contextoPlantillaCuentasCobro({blank}).value(QStringLiteral("banco_cobro")), QString());

    // The ledger id: the instrument, else the account's own id, else none.
    CuentaBancaria sinInstrumento = cuenta(9, QStringLiteral("corriente"));
    // Zero counts as "no instrument", just like an unset value, so the lookup falls through to the
    // account id 9. Once that is zero too, there is no ledger id.
    sinInstrumento.idInstrumento = 0;
    QCOMPARE(FinanzasCuentaFilters::idInstrumentoLibro(sinInstrumento), std::optional<qint64>(9));
    sinInstrumento.idCuenta = 0;
    QCOMPARE(FinanzasCuentaFilters::idInstrumentoLibro(sinInstrumento), std::optional<qint64>());
    // The detractions account, left out of the list, is found as the extra one.
    const std::optional<CuentaBancaria> found = FinanzasCuentaFilters::resolverCuentaPorLibro(bn, {blank, usd}, 4);
    // The ledger id 4 matches neither listed account (1 and 2), so the hit can come only from the
    // extra argument. It is found although bn is inactive, which lets an old ledger still be tied
    // to its account.
    QVERIFY(found);
    QCOMPARE(found->idCuenta, qint64(4));
    QVERIFY(!FinanzasCuentaFilters::resolverCuentaPorLibro(std::nullopt, {blank, usd}, 4));

    // The subtype is enough by itself when it mentions detractions, with padding and surrounding
    // words allowed. An ordinary subtype together with an ordinary account type gives false.
    QVERIFY(FinanzasCuentaFilters::esInstrumentoDetraccionesPorSubtipo(QStringLiteral(" Cuenta Detracciones "), std::nullopt));
    QVERIFY(!FinanzasCuentaFilters::esInstrumentoDetraccionesPorSubtipo(QStringLiteral("Cuenta"), QStringLiteral("ahorro")));
}

void TstFinanzasCuentas::validarNumeroDetracciones_data()
{
    QTest::addColumn<QString>("numero");
    QTest::addColumn<std::optional<QString>>("error");
    const std::optional<QString> largo = QStringLiteral("La cuenta de detracciones debe tener exactamente 11 dígitos.");
    // Dashes are dropped before counting: 2 + 1 + 8 digits make 11. The next row has one digit
    // more and gets the length message.
    QTest::newRow("eleven digits with dashes") << "00-0-12345678" << std::optional<QString>();
    QTest::newRow("twelve digits") << "00-0-123456789" << largo;
    QTest::newRow("dashes only") << "---"
                                 << std::optional<QString>(QStringLiteral("Ingresá el número de cuenta de detracciones (11 dígitos)."));
    // The text holds twelve Arabic-Indic digits. Were they counted, the length message would
    // appear; the prompt for a number shows that the count was zero, as for dashes alone.
    QTest::newRow("non-ASCII digits do not count") << QString::fromUtf8("٠٠٠١٢٣٤٥٦٧٨٩") << std::optional<QString>(
        QStringLiteral("Ingresá el número de cuenta de detracciones (11 dígitos)."));
}

void TstFinanzasCuentas::validarNumeroDetracciones()
{
    QFETCH(QString, numero);
    QFETCH(std::optional<QString>, error);
    QCOMPARE(FinanzasCuentaFilters::validarNumeroCuentaDetraccionesBn(numero), error);
}

void TstFinanzasCuentas::ledger_data()
{
    QTest::addColumn<QByteArray>("cobros");
    QTest::addColumn<QByteArray>("pagos");
    QTest::addColumn<QByteArray>("transferencias");
    QTest::addColumn<QString>("inicial");
    QTest::addColumn<QString>("expected");

    // The tax of 0.003 is below half a cent, so it vanishes when rounded to two decimals. The
    // first row traces as 100 + 50.00 = 150.00, then minus 20.00 + 0.01 + 3.50 = 23.51, which
    // gives 126.49.
    const QByteArray cobroItf = "[{\"id_cobro\":1,\"fecha_cobro\":\"2025-03-02\",\"monto\":50.00,\"itf\":0.003}]";
    const QByteArray pago = "[{\"id_pago\":2,\"fecha_pago\":\"2025-03-03\",\"monto\":20.00,\"itf\":0.01,\"comision_bancaria\":3.50}]";
    QTest::newRow("ITF rounds to 0.00, payment pays ITF and fee") << cobroItf << pago << QByteArray("[]") << "100" << "126.49";
    // The padded, capitalised method name must still be recognised as cash. Otherwise the tax of
    // 0.20 would enter the sum and the result would not be 50.00.
    QTest::newRow("cash collection ignores its ITF")
        << QByteArray("[{\"id_cobro\":1,\"fecha_cobro\":\"2025-03-02\",\"monto\":50,\"itf\":0.20,\"metodo\":\" Efectivo \"}]")
        << QByteArray("[]") << QByteArray("[]") << "0" << "50.00";
    // The incoming 30 is added whole and its tax of 0.5 is ignored; the outgoing one takes 10 +
    // 0.25, so 30 - 10.25 = 19.75. The second row carries the text "true" instead of a boolean and
    // is counted as outgoing: only a real JSON true marks an entry.
    QTest::newRow("incoming transfer adds all, outgoing takes amount plus ITF") << QByteArray("[]") << QByteArray("[]")
        << QByteArray("[{\"id_transferencia\":1,\"id_instrumento_origen\":4,\"id_instrumento_destino\":5,\"fecha_movimiento\":\"2025-03-01\",\"monto\":30,\"itf\":0.5,\"es_entrada_cuenta\":true},"
                      "{\"id_transferencia\":2,\"id_instrumento_origen\":5,\"id_instrumento_destino\":4,\"fecha_movimiento\":\"2025-03-02\",\"monto\":10,\"itf\":0.25,\"es_entrada_cuenta\":\"true\"}]")
        << "0" << "19.75";
    // With no movements the opening balance is still rounded, so the result has two decimals
    // whatever the input. Both half cases move away from zero: 1.005 to 1.01 and -2.675 to -2.68.
    QTest::newRow("no movements: opening rounded half away from zero") << QByteArray("[]") << QByteArray("[]") << QByteArray("[]")
                                                                       << "1.005" << "1.01";
    QTest::newRow("negative half rounds away from zero") << QByteArray("[]") << QByteArray("[]") << QByteArray("[]") << "-2.675"
                                                         << "-2.68";
    // Rounded after every step: 0.005 three times gives 0.03, not 0.02 (0.015 rounded once).
    QTest::newRow("rounded after every step")
        << QByteArray("[{\"id_cobro\":1,\"fecha_cobro\":\"2025-03-01\",\"monto\":0.005,\"metodo\":\"cash\"},"
                      "{\"id_cobro\":2,\"fecha_cobro\":\"2025-03-02\",\"monto\":0.005,\"metodo\":\"cash\"},"
                      "{\"id_cobro\":3,\"fecha_cobro\":\"2025-03-03\",\"monto\":0.005,\"metodo\":\"cash\"}]")
        << QByteArray("[]") << QByteArray("[]") << "0" << "0.03";
    // Neither before nor after the cut-off: no balance is better than a wrong one.
    QTest::newRow("undated collection fails")
        << QByteArray("[{\"id_cobro\":1,\"monto\":5}]") << QByteArray("[]") << QByteArray("[]") << "0" << "error";
}

void TstFinanzasCuentas::ledger()
{
    QFETCH(QByteArray, cobros);
    QFETCH(QByteArray, pagos);
    QFETCH(QByteArray, transferencias);
    QFETCH(QString, inicial);
    QFETCH(QString, expected);
    // The rows pass through the same fromJson decoders as service answers, so the data also pins
    // how missing fields and odd value types are read.
    QList<Cobro> c;
    for (const QJsonObject &o : objects(cobros))
        c << Cobro::fromJson(o);
    QList<Pago> p;
    for (const QJsonObject &o : objects(pagos))
        p << Pago::fromJson(o);
    QList<TransferenciaInternaLine> t;
    for (const QJsonObject &o : objects(transferencias))
        t << TransferenciaInternaLine::fromJson(o);
    // The word "error" in the expected column stands for a DecodeException. The function returns
    // here because there is no balance to compare.
    if (expected == QLatin1String("error")) {
        QVERIFY_THROWS_EXCEPTION(DecodeException, calcularSaldoCierreCuentaLedger(c, p, t, *Decimal::fromString(inicial)));
        return;
    }
    QCOMPARE(money(calcularSaldoCierreCuentaLedger(c, p, t, *Decimal::fromString(inicial))), expected);
}

void TstFinanzasCuentas::cutOffDates_data()
{
    QTest::addColumn<QString>("mes");
    QTest::addColumn<QDate>("corte");
    QTest::addColumn<QDate>("anterior");
    const QDate today(2025, 6, 14);
    // For the running month the cut-off is the 14th, not the 30th, since the rest of June has not
    // happened yet. Finished months use their last day.
    QTest::newRow("current month: today") << "2025-06" << today << QDate(2025, 5, 31);
    QTest::newRow("leap February") << "2024-02" << QDate(2024, 2, 29) << QDate(2024, 1, 31);
    QTest::newRow("December") << " 2024-12 " << QDate(2024, 12, 31) << QDate(2024, 11, 30);
    QTest::newRow("March: previous is February") << "2025-03" << QDate(2025, 3, 31) << QDate(2025, 2, 28);
    QTest::newRow("January: previous is December") << "2025-01" << QDate(2025, 1, 31) << QDate(2024, 12, 31);
    // A text that is not a month is not an error: both functions fall back to the clock's today.
    // This also holds for the missing dash and the letters below.
    QTest::newRow("month 13 is no month") << "2025-13" << today << today;
    QTest::newRow("no dash") << "202503" << today << today;
    QTest::newRow("letters") << "2025-ab" << today << today;
}

void TstFinanzasCuentas::cutOffDates()
{
    QFETCH(QString, mes);
    QFETCH(QDate, corte);
    QFETCH(QDate, anterior);
    setAppClock(&m_clock);
    const QDateTime c = fechaCorteSaldoInstrumento(mes);
    const QDateTime a = ultimoDiaMesAnteriorYyyyMm(mes);
    // The clock is cleared before the comparisons because QCOMPARE leaves the function on failure.
    // Otherwise the global pointer would stay set to this fixture for whatever runs next.
    setAppClock(nullptr);
    QCOMPARE(c.date(), corte);
    QCOMPARE(a.date(), anterior);
    // Holds for the fallback rows too, where the day comes from a clock that stands at 15:30.
    QCOMPARE(a.time(), QTime(0, 0));
}

void TstFinanzasCuentas::idSearch_data()
{
    QTest::addColumn<QString>("texto");
    QTest::addColumn<std::optional<qint64>>("id");
    // The prefix may be in any case and be followed by a space or a colon, with blanks around
    // either. The number must be above zero and nothing may follow it, so "id 4a" is plain text
    // and not a search for 4.
    QTest::newRow("id 42") << "id 42" << std::optional<qint64>(42);
    QTest::newRow("ID:42") << "ID:42" << std::optional<qint64>(42);
    QTest::newRow("blanks around") << "  iD : 42  " << std::optional<qint64>(42);
    QTest::newRow("zero") << "id 0" << std::optional<qint64>();
    QTest::newRow("negative") << "id -4" << std::optional<qint64>();
    QTest::newRow("trailing letter") << "id 4a" << std::optional<qint64>();
    QTest::newRow("bare number") << "42" << std::optional<qint64>();
    QTest::newRow("idx") << "idx 42" << std::optional<qint64>();
    // Twenty digits exceed the qint64 maximum of 9223372036854775807. The text must then be no id
    // search at all, not a wrapped or clipped id.
    QTest::newRow("too many digits") << "id 99999999999999999999" << std::optional<qint64>();
}

void TstFinanzasCuentas::idSearch()
{
    QFETCH(QString, texto);
    QFETCH(std::optional<qint64>, id);
    const std::optional<FinanzasIdSearchQuery> q = parseFinanzasIdSearch(texto);
    // Reduces the parsed query to its id so that "no id search" and "a different id" fail through
    // one comparison.
    QCOMPARE(q ? std::optional<qint64>(q->id) : std::nullopt, id);
}

void TstFinanzasCuentas::fetchSaldoCierre_data()
{
    QTest::addColumn<std::optional<QString>>("mes");
    QTest::addColumn<bool>("conInstrumento");
    QTest::addColumn<int>("pagosStatus");
    QTest::addColumn<int>("cobrosCount");
    QTest::addColumn<QString>("expected");   // the balance, or a piece of the failure text
    QTest::addColumn<QStringList>("paths");  // the requests made, in order

    // The id 31 has to equal the id given to the account in fetchSaldoCierre, or the stub would
    // not answer the request.
    const QString saldo = pagosSaldoInstrumentoPath(31);
    const QString cobros = kCobros;
    const QString pagos = kPagos;
    const QString transf = kTransferencias;
    // A month plus an instrument needs a single request, and the balance in the answer is used as
    // it stands. The opening balance and the lists play no part.
    QTest::newRow("month and instrument: the service's balance") << std::optional<QString>(QStringLiteral(" 2024-02 ")) << true
                                                                  << 200 << 1 << "812.40" << QStringList{saldo};
    // A month of blanks is the same as no month. The ledger then computes 100 opening + 10
    // collected - 15 paid = 95.00.
    QTest::newRow("no month: the ledger of all months") << std::optional<QString>(QStringLiteral("  ")) << true << 200 << 1
                                                        << "95.00" << QStringList{cobros, pagos, transf};
    // Without a ledger instrument neither payments nor transfers are requested, which leaves 100 +
    // 10 = 110.00.
    QTest::newRow("no instrument: collections by account only") << std::optional<QString>(QStringLiteral("2024-02")) << false
                                                                << 200 << 1 << "110.00" << QStringList{cobros};
    // A failure in payments does not stop the transfers request, and the message reports the state
    // of the three lists together. A balance built from the two good lists would be wrong, so none
    // is given.
    QTest::newRow("a failed list fails the balance") << std::optional<QString>() << true << 500 << 1
                                                     << "cobrosOk=true pagosOk=false transferenciasOk=true cobrosError=null "
                                                        "pagosError=Exception: Error listando pagos (500): boom transferenciasError=null"
                                                     << QStringList{cobros, pagos, transf};
    // The request asks for at most 500 rows and gets exactly 500, so more may exist. The list is
    // marked as failed despite its status 200, because a cut list would give a wrong balance.
    QTest::newRow("a full list counts as cut") << std::optional<QString>() << true << 200 << 500
                                               << "cobrosOk=false pagosOk=true" << QStringList{cobros, pagos, transf};
}

void TstFinanzasCuentas::fetchSaldoCierre()
{
    QFETCH(std::optional<QString>, mes);
    QFETCH(bool, conInstrumento);
    QFETCH(int, pagosStatus);
    QFETCH(int, cobrosCount);
    QFETCH(QString, expected);
    QFETCH(QStringList, paths);

    FakeService service;
    // Two balances are offered on purpose. The nested 812,40 must win over the outer 1, and its
    // decimal comma must be understood.
    service.on("GET", pagosSaldoInstrumentoPath(31),
               FakeResponse::json(200, "{\"data\":{\"saldo\":\"812,40\"},\"saldo\":1}"));
    const QByteArray oneCobro = "{\"items\":[{\"id_cobro\":1,\"fecha_cobro\":\"2024-02-03\",\"monto\":10}]}";
    service.on("GET", kCobros,
               FakeResponse::json(200, cobrosCount == 1 ? oneCobro
                                                        : itemsOf(cobrosCount, QStringLiteral("id_cobro"),
                                                                  QStringLiteral("fecha_cobro"))));
    // A row with a non-numeric id and a bare 7 follow the valid payment. Both are skipped without
    // failing the list, so 15 is the whole amount paid.
    service.on("GET", kPagos,
               pagosStatus == 200 ? FakeResponse::json(200, "[{\"id_pago\":2,\"fecha_pago\":\"2024-02-04\",\"monto\":15},"
                                                             "{\"id_pago\":\"x\"}, 7]")
                                  : FakeResponse::text(pagosStatus, "boom"));
    // An "items" value that is an object and not an array reads as an empty list, and the
    // transfers still count as loaded.
    service.on("GET", kTransferencias, FakeResponse::json(200, "{\"items\":{}}"));

    // The inner lambda is a coroutine that may outlive its closure object, so it captures nothing;
    // a capture would be read after the closure is gone.
    const TokenProvider token = [] { return []() -> QCoro::Task<QString> { co_return QStringLiteral("tok"); }(); };
    const OrgIdProvider org = [] { return QStringLiteral("org-1"); };
    PagosRepository pagosRepo(std::make_unique<PagosApi>(service.baseUrl(), token, org));
    CobrosRepository cobrosRepo(std::make_unique<CobrosApi>(service.baseUrl(), token, org));
    CajaBancosRepository cajaRepo(std::make_unique<CajaBancosApi>(service.baseUrl(), token, org));

    CuentaBancaria c = cuenta(31, QStringLiteral("corriente"));
    if (!conInstrumento) {
        // Neither an instrument nor an id above 0: no ledger instrument.
        c.idInstrumento.reset();
        c.idCuenta = 0;
    }
    c.saldoInicial = Decimal::fromInteger(100);
    setAppClock(&m_clock);
    const auto outcome = test_support::runTaskOutcome(fetchSaldoCierreComoCajaBancos(cajaRepo, cobrosRepo, c, mes, pagosRepo));
    setAppClock(nullptr);

    QStringList made;
    for (const FakeRequest &r : service.requests())
        made << r.path;
    QCOMPARE(made, paths);
    // One column serves both outcomes. An unexpected failure has no "95.00" in its message, and an
    // unexpected balance cannot equal a failure text, so either mix-up fails the row.
    if (outcome.error) {
        const QString message = describeException(outcome.error);
        QVERIFY2(message.contains(expected), qPrintable(message));
    } else {
        QCOMPARE(money(*outcome.value), expected);
    }
    for (const FakeRequest &r : service.requests()) {
        QCOMPARE(r.header("X-Organization-Id"), QByteArray("org-1"));
        if (r.path.endsWith(QStringLiteral("saldo-instrumento/31"))) {
            // The month 2024-02 becomes an inclusive end date on the leap day; the service is not
            // given the month itself.
            QCOMPARE(queryValue(r, QStringLiteral("hasta")), QStringLiteral("2024-02-29"));
        } else {
            QCOMPARE(queryValue(r, QStringLiteral("limit")), QStringLiteral("500"));
        }
        if (r.path.endsWith(QStringLiteral("/cobros/"))) {
            // Collections are filtered by exactly one of the two keys: the ledger instrument when
            // there is one, else the company account.
            QCOMPARE(QUrlQuery(r.query).hasQueryItem(QStringLiteral("id_instrumento_libro")), conInstrumento);
            QCOMPARE(QUrlQuery(r.query).hasQueryItem(QStringLiteral("id_cuenta_empresa")), !conInstrumento);
            // The month is sent trimmed. For a blank or unset month this accepts both a missing
            // key and an empty one.
            QCOMPARE(queryValue(r, QStringLiteral("mes")), mes ? mes->trimmed() : QString());
        }
    }
}

KORVAN_TEST_MAIN(TstFinanzasCuentas)

} // namespace tst_finanzas_cuentas

#include "tst_finanzas_cuentas.moc"
