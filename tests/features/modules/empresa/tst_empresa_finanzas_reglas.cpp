/*
 * Exercises the company finance rules directly, with no window or network: the order and titles of
 * bank accounts, the reading of typed amounts, the state of loan instalments, and the JSON built
 * from card, loan and contribution forms. Small builders make accounts, instruments and loan
 * details from a few fields, and data slots feed rows of input and expected output to the test of
 * the same name. Today is passed in as a fixed date, so results do not move with the calendar.
 * Loan and contribution forms first pass a validator that fills a data struct, and the meta
 * builder then reads that struct, so the validation has to succeed before the JSON is compared.
 */
#include "features/modules/empresa/models/empresa_finanzas_reglas.h"

#include <QJsonDocument>
#include <QTest>
#include "test_main.h"

namespace tst_empresa_finanzas_reglas {

using namespace empresa_finanzas;

namespace {

// Text that does not parse gives an empty object rather than an error, so a typo in a literal
// shows up as missing keys.
QJsonObject objectOf(const char *json)
{
    return QJsonDocument::fromJson(QByteArray(json)).object();
}

// Fields not listed keep the struct's defaults. The account number stays empty, which is why the
// detraction account below reads "Sin número registrado".
CuentaBancaria cuenta(qint64 id, const QString &banco, const QString &tipo, const QString &moneda = QStringLiteral("PEN"))
{
    CuentaBancaria c;
    c.idCuenta = id;
    c.banco = banco;
    c.tipoCuenta = tipo;
    c.moneda = moneda;
    return c;
}

// Without `meta` the object has no keys, so a rule that reads it falls back on its defaults. The
// creation stamp is not set here; the due date test sets its own.
InstrumentoFinanciero instrumento(qint64 id, const QString &tipo, const QString &alias, const char *meta = "{}")
{
    InstrumentoFinanciero i;
    i.idInstrumento = id;
    i.tipo = tipo;
    i.alias = alias;
    i.metaJson = objectOf(meta);
    return i;
}

// The tests pass plain ints for the counts, and these become optionals that hold a value: 0 is a
// stated count of zero, not an absent one.
InstrumentoDetalle detalle(QDate proximo, std::optional<qint64> total, std::optional<qint64> pagadas)
{
    InstrumentoDetalle d;
    d.proximoVencimiento = proximo;
    d.cuotasTotal = total;
    d.cuotasPagadas = pagadas;
    return d;
}

} // namespace

// Qt Test does not run a slot ending in _data as a test: it calls it to get the rows for the slot
// with the same stem, so both names must change together.
class TstEmpresaFinanzasReglas : public QObject
{
    Q_OBJECT
private slots:
    void cuentasSistemaPrimero();
    void sugerenciasBanco();
    void saldoInicial_data();
    void saldoInicial();
    void tarjeta_data();
    void tarjeta();
    void instrumentosVinculables();
    void unMesDespues_data();
    void unMesDespues();
    void proximoVencimiento_data();
    void proximoVencimiento();
    void chip_data();
    void chip();
    void planCuotas_data();
    void planCuotas();
    void prestamo_data();
    void prestamo();
    void prestamoEditado();
    void aporte_data();
    void aporte();
    void aporteTarjeta();
};

void TstEmpresaFinanzasReglas::cuentasSistemaPrimero()
{
    // Account 2 counts as a detraction account despite the capitals and the trailing space.
    // Account 5 does not, because its type has an extra word: it sorts by bank name with the
    // ordinary accounts and is titled with its bank.
    QList<CuentaBancaria> cuentas = {cuenta(1, QStringLiteral("BCP"), QStringLiteral("corriente")),
                                     cuenta(2, QStringLiteral("Banco de la Nación"), QStringLiteral("DETRACCIONES ")),
                                     cuenta(3, QStringLiteral("BanBif"), QStringLiteral("corriente")),
                                     cuenta(4, QString(), QStringLiteral("Caja Chica")),
                                     cuenta(5, QStringLiteral("Interbank"), QStringLiteral("cuenta detracciones"))};
    // Sorts in place: petty cash first, then detractions, then the rest by bank. The indexes used
    // below are positions after this call, so cuentas[3] is account 1.
    ordenarCuentasSistema(cuentas);
    QList<qint64> ids;
    for (const CuentaBancaria &c : cuentas)
        ids << c.idCuenta;
    // Lower-case comparison: "banbif" before "bcp".
    QCOMPARE(ids, (QList<qint64>{4, 2, 3, 1, 5}));
    QCOMPARE(tituloCuentaEmpresa(cuentas[0]), QStringLiteral("Caja chica"));
    QCOMPARE(tituloCuentaEmpresa(cuentas[1]), QStringLiteral("Cuenta de detracciones"));
    QCOMPARE(tituloCuentaEmpresa(cuentas[4]), QStringLiteral("Interbank"));
    // Petty cash is recognised with a hyphen or an underscore between the words as well as with a
    // space, in either case.
    QVERIFY(esCajaChicaEmpresa(cuenta(9, {}, QStringLiteral("CAJA-CHICA"))));
    QVERIFY(esCajaChicaEmpresa(cuenta(9, {}, QStringLiteral("caja_chica"))));
    QCOMPARE(subtituloCuentaEmpresaLista(cuentas[0]), QStringLiteral("Movimientos en efectivo · PEN"));
    QCOMPARE(subtituloCuentaEmpresaLista(cuentas[1]), QStringLiteral("Banco de la Nación · Sin número registrado · PEN"));
    // An ordinary account leaves the bank out of the subtitle, since the title already shows it,
    // and the number is trimmed.
    CuentaBancaria bcp = cuentas[3];
    bcp.numeroCuenta = QStringLiteral(" 191-222 ");
    QCOMPARE(subtituloCuentaEmpresaLista(bcp), QStringLiteral("191-222 · PEN"));
}

void TstEmpresaFinanzasReglas::sugerenciasBanco()
{
    // Inside the class the plain name finds this slot, which takes no arguments, so the function
    // has to be called with its namespace. The query is trimmed and matched without regard to
    // case.
    const QStringList cmac = empresa_finanzas::sugerenciasBanco(QStringLiteral(" cmac "));
    QCOMPARE(cmac.size(), 11);
    for (const QString &b : cmac)
        QVERIFY(b.startsWith(QLatin1String("CMAC")));
    // Blank text filters nothing and gives the whole list back.
    QCOMPARE(empresa_finanzas::sugerenciasBanco(QStringLiteral("  ")).size(), bancosPeru().size());
    // Pins the size of the list: adding or removing a bank means changing this number, and the 11
    // above if it is a CMAC.
    QCOMPARE(bancosPeru().size(), 35);
}

void TstEmpresaFinanzasReglas::saldoInicial_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("saldo");
    QTest::addColumn<QString>("error");
    // Blank is neither a balance nor an error. It differs from "0" in the last row, which gives a
    // real balance of 0.00.
    QTest::newRow("vacío") << "  " << "" << "";
    // A single comma is read by what follows it: one digit makes it a decimal comma, so 12,5 is
    // 12.50, while three digits make it a thousands mark, so 1,250 is 1250.00.
    QTest::newRow("coma decimal") << "12,5" << "12.50" << "";
    QTest::newRow("coma de miles") << "1,250" << "1250.00" << "";
    // A point and a comma together are refused instead of guessing which one marks the decimals.
    QTest::newRow("punto y coma") << "1.234,50" << "" << "Saldo inicial no válido";
    QTest::newRow("letras") << "doce" << "" << "Saldo inicial no válido";
    QTest::newRow("negativo") << "-1" << "" << "El saldo inicial no puede ser negativo";
    QTest::newRow("cero") << "0" << "0.00" << "";
}

void TstEmpresaFinanzasReglas::saldoInicial()
{
    QFETCH(QString, typed);
    QFETCH(QString, saldo);
    QFETCH(QString, error);
    const LecturaSaldo l = leerSaldoInicial(typed);
    // An absent balance is compared as an empty string, so the rows can state both outcomes in one
    // column.
    QCOMPARE(l.saldo ? l.saldo->toString() : QString(), saldo);
    QCOMPARE(l.error, error);
}

void TstEmpresaFinanzasReglas::tarjeta_data()
{
    QTest::addColumn<QString>("limite");
    QTest::addColumn<QString>("corte");
    QTest::addColumn<QString>("pago");
    QTest::addColumn<QByteArray>("meta");
    // The days are read as whole numbers but not held to a calendar range: 31 and 0 both pass
    // through to the JSON.
    QTest::newRow("coma decimal") << "75,5" << "31" << "0"
                                  << QByteArray("{\"cupo_total\":75.5,\"dia_corte\":31,\"dia_pago\":0}");
    QTest::newRow("miles") << "1,250" << " 5 " << "20"
                           << QByteArray("{\"cupo_total\":1250,\"dia_corte\":5,\"dia_pago\":20}");
    QTest::newRow("letras en el día") << "100" << "x" << "20" << QByteArray();
    QTest::newRow("límite con letras") << "cien" << "5" << "20" << QByteArray();
    // A day with a fraction is refused, not cut down to 1.
    QTest::newRow("día decimal") << "100" << "1.5" << "20" << QByteArray();
}

void TstEmpresaFinanzasReglas::tarjeta()
{
    QFETCH(QString, limite);
    QFETCH(QString, corte);
    QFETCH(QString, pago);
    QFETCH(QByteArray, meta);
    const std::optional<TarjetaDatos> datos = leerTarjeta(limite, corte, pago);
    // An empty `meta` marks a row that must be refused. One unreadable field is enough to lose the
    // whole card.
    QCOMPARE(datos.has_value(), !meta.isEmpty());
    if (datos)
        QCOMPARE(metaTarjeta(*datos).toJson(), meta);
}

void TstEmpresaFinanzasReglas::instrumentosVinculables()
{
    const QList<CuentaBancaria> cuentas = {cuenta(10, QStringLiteral("BCP"), QStringLiteral("corriente")),
                                           cuenta(11, QString(), QStringLiteral("caja chica"))};
    // Instruments 10 and 11 share their ids with the accounts above, so the account type settles
    // them: 10 can be linked in spite of its alias, 11 cannot in spite of "Efectivo". The ones
    // from 20 to 24 have no account and are judged by alias and by the `subtipo` of the meta,
    // again ignoring case and outer spaces. 25 is not a bank account at all.
    const QList<InstrumentoFinanciero> instrumentos = {
        instrumento(10, QStringLiteral("cuenta_bancaria"), QStringLiteral("caja chica")), // the account decides
        instrumento(11, QStringLiteral("cuenta_bancaria"), QStringLiteral("Efectivo")),
        instrumento(20, QStringLiteral("cuenta_bancaria"), QStringLiteral("Caja Chica")),
        instrumento(21, QStringLiteral("cuenta_bancaria"), QStringLiteral("CUENTA DETRACCIONES BN")),
        instrumento(22, QStringLiteral("cuenta_bancaria"), QStringLiteral("Otra"), "{\"subtipo\":\"caja_chica\"}"),
        instrumento(23, QStringLiteral("cuenta_bancaria"), QStringLiteral("Otra"), "{\"subtipo\":\" Detracciones\"}"),
        instrumento(24, QStringLiteral("cuenta_bancaria"), QStringLiteral("Ahorros BBVA")),
        instrumento(25, QStringLiteral("tarjeta_credito"), QStringLiteral("Visa"))};
    QList<qint64> ids;
    for (const InstrumentoFinanciero &i : cuentasVinculablesBilletera(instrumentos, cuentas))
        ids << i.idInstrumento;
    // The survivors keep the order of the input list.
    QCOMPARE(ids, (QList<qint64>{10, 24}));
    QCOMPARE(tarjetasMaestroLista(instrumentos).size(), 1);
}

void TstEmpresaFinanzasReglas::unMesDespues_data()
{
    QTest::addColumn<QDate>("fecha");
    QTest::addColumn<QDate>("esperada");
    // When the next month is too short, the date falls on its last day.
    QTest::newRow("31 ene") << QDate(2025, 1, 31) << QDate(2025, 2, 28);
    QTest::newRow("31 ene bisiesto") << QDate(2024, 1, 31) << QDate(2024, 2, 29);
    QTest::newRow("30 abr") << QDate(2025, 4, 30) << QDate(2025, 5, 30);
    QTest::newRow("15 dic") << QDate(2025, 12, 15) << QDate(2026, 1, 15);
    // The function sees only the date it is given, so a day lost to February is not recovered: 31
    // Jan goes to 28 Feb and then to 28 Mar.
    QTest::newRow("28 feb no vuelve al 31") << QDate(2025, 2, 28) << QDate(2025, 3, 28);
}

void TstEmpresaFinanzasReglas::unMesDespues()
{
    QFETCH(QDate, fecha);
    QFETCH(QDate, esperada);
    QCOMPARE(addOneMonthPrestamoCuota(fecha), esperada);
}

void TstEmpresaFinanzasReglas::proximoVencimiento_data()
{
    QTest::addColumn<int>("creadoHaceDias");
    QTest::addColumn<QDate>("proximo");
    QTest::addColumn<int>("total");
    QTest::addColumn<int>("pagadas");
    QTest::addColumn<QDate>("esperada");
    const QDate hoy(2025, 3, 20);
    // Created today: moved by whole months until today or later.
    QTest::newRow("hoy, tres meses atrás") << 0 << QDate(2024, 12, 25) << 12 << 0 << QDate(2025, 3, 25);
    // A loan created before today keeps its stored date even when that date is past, so it can
    // show as overdue.
    QTest::newRow("ayer, se queda vencida") << 1 << QDate(2024, 12, 25) << 12 << 0 << QDate(2024, 12, 25);
    // The steps are taken one at a time, 31 Jan to 28 Feb to 28 Mar, which is why the result is
    // not 31 Mar.
    QTest::newRow("31 ene, dos pasos") << 0 << QDate(2025, 1, 31) << 12 << 0 << QDate(2025, 3, 28);
    // With 3 instalments and 2 paid just one is left, so the date moves one month, from 25 Dec to
    // 25 Jan, and stops there although that is still before today.
    QTest::newRow("límite de cuotas") << 0 << QDate(2024, 12, 25) << 3 << 2 << QDate(2025, 1, 25);
    // With no instalment count the walk ends after 120 months: 20 Jan 2010 becomes 20 Jan 2020.
    QTest::newRow("sin cuotas, 120") << 0 << QDate(2010, 1, 20) << 0 << 0 << QDate(2020, 1, 20);
    QTest::newRow("futura") << 0 << QDate(2025, 4, 2) << 12 << 0 << QDate(2025, 4, 2);
    // A date equal to today is not past and stays put.
    QTest::newRow("hoy mismo") << 0 << hoy << 12 << 0 << hoy;
}

void TstEmpresaFinanzasReglas::proximoVencimiento()
{
    QFETCH(int, creadoHaceDias);
    QFETCH(QDate, proximo);
    QFETCH(int, total);
    QFETCH(int, pagadas);
    QFETCH(QDate, esperada);
    const QDate hoy(2025, 3, 20);
    // West of UTC the 23:30 stamp falls on the following day once converted, so the rule must go
    // back to local time to find the creation day.
    InstrumentoFinanciero p = instrumento(1, QStringLiteral("prestamo"), QStringLiteral("P"));
    // Local midnight of the day and a late-evening stamp: both count as that local day.
    p.createdAt = QDateTime(hoy.addDays(-creadoHaceDias), QTime(23, 30), Qt::LocalTime).toUTC();
    const std::optional<QDate> e = prestamoProximoVencimientoEfectivoUi(p, detalle(proximo, total, pagadas), hoy);
    QCOMPARE(e, std::optional<QDate>(esperada));
    // Without the loan's detail there is no due date to start from, so the result is empty.
    QVERIFY(!prestamoProximoVencimientoEfectivoUi(p, std::nullopt, hoy));
}

void TstEmpresaFinanzasReglas::chip_data()
{
    QTest::addColumn<int>("diasAdelante");
    QTest::addColumn<int>("total");
    QTest::addColumn<int>("pagadas");
    // The enum travels as an int, which Qt Test can store in a column and print on failure without
    // further help.
    QTest::addColumn<int>("estado");
    QTest::newRow("hoy") << 0 << 12 << 0 << int(ChipCuota::proxima);
    // Five days ahead is the last day of `proxima`; the next row, at six, is already `posterior`.
    QTest::newRow("en 5") << 5 << 12 << 0 << int(ChipCuota::proxima);
    QTest::newRow("en 6") << 6 << 12 << 0 << int(ChipCuota::posterior);
    QTest::newRow("ayer") << -1 << 12 << 0 << int(ChipCuota::vencida);
    // A fully paid loan is neutral even though its date was yesterday, so the paid count is
    // weighed before the date.
    QTest::newRow("todas pagadas") << -1 << 4 << 4 << int(ChipCuota::neutral);
    QTest::newRow("sin cuotas") << 3 << 0 << 0 << int(ChipCuota::neutral);
}

void TstEmpresaFinanzasReglas::chip()
{
    QFETCH(int, diasAdelante);
    QFETCH(int, total);
    QFETCH(int, pagadas);
    QFETCH(int, estado);
    const QDate hoy(2025, 3, 20);
    const QDate e = hoy.addDays(diasAdelante);
    QCOMPARE(int(estadoChipProximoVencimiento(e, detalle(e, total, pagadas), hoy)), estado);
    // With no effective date the chip is neutral whatever the counts say.
    QCOMPARE(int(estadoChipProximoVencimiento(std::nullopt, detalle(e, total, pagadas), hoy)), int(ChipCuota::neutral));
    QCOMPARE(textoChipProximoVencimiento(QDate(2025, 3, 5)), QStringLiteral("Próxima cuota: 05/03/2025"));
    QCOMPARE(textoChipProximoVencimiento(std::nullopt), QStringLiteral("Próxima cuota: —"));
}

void TstEmpresaFinanzasReglas::planCuotas_data()
{
    QTest::addColumn<QByteArray>("meta");
    QTest::addColumn<QString>("linea");
    // One instalment takes the singular, and a missing frequency is shown as monthly.
    QTest::newRow("una") << QByteArray("{\"n_cuotas\":1}") << "1 cuota · Mensual";
    // A count of zero is left out of the line instead of being printed as "0 cuotas".
    QTest::newRow("cero") << QByteArray("{\"n_cuotas\":0}") << "Mensual";
    // The count is cut, not rounded: 12.7 gives 12. The frequency is trimmed and its case ignored.
    QTest::newRow("mayúsculas") << QByteArray("{\"n_cuotas\":12.7,\"frecuencia_cuotas\":\"QUINCENAL \"}")
                                << "12 cuotas · Quincenal";
    QTest::newRow("fuera de tabla") << QByteArray("{\"frecuencia_cuotas\":\"diaria\"}") << "Mensual";
}

void TstEmpresaFinanzasReglas::planCuotas()
{
    QFETCH(QByteArray, meta);
    QFETCH(QString, linea);
    QCOMPARE(lineaPlanCuotasPrestamo(QJsonDocument::fromJson(meta).object()), linea);
}

void TstEmpresaFinanzasReglas::prestamo_data()
{
    QTest::addColumn<QString>("monto");
    QTest::addColumn<QString>("cuotas");
    QTest::addColumn<bool>("cuenta");
    QTest::addColumn<QString>("error");
    QTest::addColumn<QString>("montoLeido");
    QTest::newRow("coma decimal") << "15,5" << "12" << true << "" << "15.50";
    QTest::newRow("miles") << "1,250" << "12" << true << "" << "1250.00";
    // An amount that cannot be read gets the same message as a zero amount.
    QTest::newRow("punto y coma") << "1.250,50" << "12" << true << "Indica un monto total mayor a cero." << "";
    QTest::newRow("cero") << "0" << "12" << true << "Indica un monto total mayor a cero." << "";
    // The count has to be a whole number from 1 up; zero, negatives, fractions and an empty field
    // share one message.
    QTest::newRow("cuotas 0") << "100" << "0" << true << "El número de cuotas debe ser al menos 1." << "";
    QTest::newRow("cuotas -2") << "100" << "-2" << true << "El número de cuotas debe ser al menos 1." << "";
    QTest::newRow("cuotas 1.5") << "100" << "1.5" << true << "El número de cuotas debe ser al menos 1." << "";
    QTest::newRow("cuotas vacías") << "100" << "" << true << "El número de cuotas debe ser al menos 1." << "";
    QTest::newRow("sin cuenta") << "100" << "3" << false << "Elige la cuenta destino del desembolso." << "";
}

void TstEmpresaFinanzasReglas::prestamo()
{
    QFETCH(QString, monto);
    QFETCH(QString, cuotas);
    QFETCH(bool, cuenta);
    QFETCH(QString, error);
    QFETCH(QString, montoLeido);
    PrestamoFormulario f;
    f.alias = QStringLiteral(" Préstamo BCP ");
    f.banco = QStringLiteral("BCP");
    f.montoTexto = monto;
    f.cuotasTexto = cuotas;
    f.primerVencimiento = QDate(2025, 4, 30);
    if (cuenta)
        f.cuentaDestino = 7;
    // Filled by the validator. Its contents are checked only when no error came back.
    PrestamoDatos d;
    const std::optional<QString> e = validarPrestamo(f, d);
    QCOMPARE(e.value_or(QString()), error);
    if (!e) {
        QCOMPARE(d.monto.toString(), montoLeido);
        QCOMPARE(d.alias, QStringLiteral("Préstamo BCP"));
    }
    // Rows with a bad amount, count or account also go through this, and the alias message still
    // wins, so that check runs before the others.
    f.alias = QStringLiteral("  ");
    QCOMPARE(validarPrestamo(f, d).value_or(QString()), QStringLiteral("Completa alias y entidad/banco."));
}

void TstEmpresaFinanzasReglas::prestamoEditado()
{
    // The meta says monthly and the field set below says fortnightly. The form must take the
    // field, and the meta rebuilt from the form must carry it on.
    InstrumentoFinanciero p = instrumento(
        5, QStringLiteral("prestamo"), QStringLiteral("Mayo"),
        "{\"monto_total\":15,\"n_cuotas\":6,\"tasa_interes\":12.5,\"fecha_primer_vencimiento\":\"2025-05-31\","
        "\"id_instrumento_destino\":9,\"frecuencia_cuotas\":\"mensual\"}");
    p.frecuenciaCuotas = QStringLiteral("quincenal");
    p.banco = QStringLiteral("BCP");
    const PrestamoFormulario f = prestamoFormularioDesde(p, QDate(2025, 1, 1));
    // A whole number is shown with one decimal, 15 as "15.0"; the JSON built later writes it back
    // as 15.
    QCOMPARE(f.montoTexto, QStringLiteral("15.0"));
    QCOMPARE(f.cuotasTexto, QStringLiteral("6"));
    QCOMPARE(f.frecuencia, QStringLiteral("quincenal"));
    QCOMPARE(f.primerVencimiento, QDate(2025, 5, 31));
    QCOMPARE(f.cuentaDestino, std::optional<qint64>(9));
    PrestamoDatos d;
    // Fills `d`, which both meta checks below read.
    QVERIFY(!validarPrestamo(f, d));
    QCOMPARE(metaPrestamo(d, f).toJson(),
             QByteArray("{\"monto_total\":15,\"n_cuotas\":6,\"tasa_interes\":12.5,\"fecha_primer_vencimiento\":"
                        "\"2025-05-31\",\"id_instrumento_destino\":9,\"frecuencia_cuotas\":\"quincenal\"}"));
    // Absent terms: the defaults of a new form, today as first due date.
    const PrestamoFormulario vacio = prestamoFormularioDesde(instrumento(6, QStringLiteral("prestamo"), QStringLiteral("X")),
                                                             QDate(2025, 1, 1));
    QCOMPARE(vacio.montoTexto, QStringLiteral("0.0"));
    QCOMPARE(vacio.cuotasTexto, QStringLiteral("1"));
    QCOMPARE(vacio.primerVencimiento, QDate(2025, 1, 1));
    QVERIFY(!vacio.cuentaDestino);
    // Shares `d` with the loan above, because the rate is taken from the form. A negative one is
    // stored as 0.
    PrestamoFormulario negativa = f;
    negativa.tasaInteres = -3;
    QVERIFY(metaPrestamo(d, negativa).toJson().contains("\"tasa_interes\":0"));
}

void TstEmpresaFinanzasReglas::aporte_data()
{
    QTest::addColumn<QString>("condicion");
    QTest::addColumn<QString>("acuerdo");
    QTest::addColumn<QString>("monto");
    QTest::addColumn<QByteArray>("meta");
    QTest::newRow("retornable con acuerdo")
        << "retornable" << " 12 meses " << "2,75"
        << QByteArray("{\"aportante\":\"Ana\",\"condicion\":\"retornable\",\"id_instrumento_destino\":3,\"monto\":2.75,"
                      "\"fecha\":\"2025-03-20\",\"acuerdo_devolucion\":\"12 meses\"}");
    // A blank agreement leaves the key out altogether instead of storing an empty text.
    QTest::newRow("retornable en blanco")
        << "retornable" << "   " << "100"
        << QByteArray("{\"aportante\":\"Ana\",\"condicion\":\"retornable\",\"id_instrumento_destino\":3,\"monto\":100,"
                      "\"fecha\":\"2025-03-20\"}");
    // Any agreement text is dropped when the condition is equity.
    QTest::newRow("patrimonio nunca acuerdo")
        << "equity" << "algo" << "100"
        << QByteArray("{\"aportante\":\"Ana\",\"condicion\":\"equity\",\"id_instrumento_destino\":3,\"monto\":100,"
                      "\"fecha\":\"2025-03-20\"}");
}

void TstEmpresaFinanzasReglas::aporte()
{
    QFETCH(QString, condicion);
    QFETCH(QString, acuerdo);
    QFETCH(QString, monto);
    QFETCH(QByteArray, meta);
    AporteFormulario f;
    f.alias = QStringLiteral("Aporte 2025");
    f.aportante = QStringLiteral(" Ana ");
    f.montoTexto = monto;
    f.acuerdo = acuerdo;
    f.condicion = condicion;
    f.cuentaDestino = 3;
    AporteDatos d;
    QVERIFY(!validarAporte(f, d));
    // The date in the JSON is the one passed here, not a field of the form. Bytes are compared, so
    // the order of the keys counts too.
    QCOMPARE(metaAporte(d, f, QDate(2025, 3, 20)).toJson(), meta);

    f.montoTexto = QStringLiteral("0");
    QCOMPARE(validarAporte(f, d).value_or(QString()), QStringLiteral("Indica un monto mayor a cero."));
    f.montoTexto = QStringLiteral("abc");
    QCOMPARE(validarAporte(f, d).value_or(QString()), QStringLiteral("Indica un monto mayor a cero."));
    f.montoTexto = QStringLiteral("5");
    // The account stays missing through the last two checks, and once the contributor is cleared
    // its message comes out instead: that check runs before the one on the account.
    f.cuentaDestino.reset();
    QCOMPARE(validarAporte(f, d).value_or(QString()), QStringLiteral("Elige la cuenta destino del aporte."));
    f.aportante.clear();
    QCOMPARE(validarAporte(f, d).value_or(QString()), QStringLiteral("Completa alias y aportante."));
}

void TstEmpresaFinanzasReglas::aporteTarjeta()
{
    // The condition is also read from `condicion_aporte` when `condicion` is absent.
    InstrumentoFinanciero a = instrumento(1, QStringLiteral("aporte_capital"), QStringLiteral("A"),
                                          "{\"monto\":7.5,\"condicion_aporte\":\"equity\"}");
    QCOMPARE(lineaMontoAporte(a), QStringLiteral("7.50 PEN · Patrimonio"));
    // The match is exact in case: "Equity" is not "equity", so the line falls back to Retornable.
    // The missing amount prints as 0.00.
    a.metaJson = objectOf("{\"condicion\":\"Equity\"}");
    QCOMPARE(lineaMontoAporte(a), QStringLiteral("0.00 PEN · Retornable"));
    QCOMPARE(textoMetaOGuion(a.metaJson, QStringLiteral("aportante")), QStringLiteral("—"));
    a.metaJson = objectOf("{}");
    QCOMPARE(etiquetaCondicionAporte(a.metaJson), QStringLiteral("Retornable"));
    // Zero is the bare "0", a whole number gets one decimal, and other values keep their own
    // digits.
    QCOMPARE(textoSaldoInicial(Decimal()), QStringLiteral("0"));
    QCOMPARE(textoSaldoInicial(Decimal::fromInteger(15)), QStringLiteral("15.0"));
    QCOMPARE(textoSaldoInicial(*parseMonto(u"12.25")), QStringLiteral("12.25"));

    // A destination account missing from the reloaded list becomes a placeholder.
    const CuentaBancaria p = cuentaDestinoOPlaceholder({cuenta(1, QStringLiteral("BCP"), QStringLiteral("corriente"))}, 9,
                                                       QStringLiteral("USD"));
    // The placeholder keeps the requested id and currency so the form can still show the
    // destination; the bank is empty and the type is corriente.
    QCOMPARE(p.idCuenta, 9);
    QCOMPARE(p.moneda, QStringLiteral("USD"));
    QVERIFY(p.banco.isEmpty() && p.esActivo && p.tipoCuenta == QLatin1String("corriente"));
}

KORVAN_TEST_MAIN(TstEmpresaFinanzasReglas)

} // namespace tst_empresa_finanzas_reglas

#include "tst_empresa_finanzas_reglas.moc"
