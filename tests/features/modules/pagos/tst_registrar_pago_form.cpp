/*
 * Drives the state behind the payment form without any window: which view it opens in, which
 * accounts a payment method allows, how amounts are checked and split, and how a saved draft is
 * restored. Each test builds an entry with expenses, accounts and sometimes a saved payment, hands
 * it to a form, and then calls the form as the screen would. Balances take two steps, a request
 * that returns a ticket and an answer that must bring it back. Most amount checks allow a cent of
 * difference, so many cases sit one or two cents from a limit.
 */
#include "features/modules/pagos/forms/registrar_pago_form.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QTest>
#include "test_main.h"

namespace tst_registrar_pago_form {

namespace {

// The text must be a readable number, since the result is dereferenced without a check.
Decimal d(const char *text)
{
    return *Decimal::fromString(QString::fromLatin1(text));
}

// Only the net balance to pay is set. With detracciones true the expense may be paid from the
// detractions account, which changes how the form picks accounts and limits the amount.
GastoPendiente gasto(qint64 id, const char *neto, bool detracciones = false)
{
    GastoPendiente g;
    g.idGasto = id;
    g.saldoPorPagarNetoApi = d(neto);
    g.permitePagoCuentaDetraccionesRubro = detracciones;
    return g;
}

// An instrument of 0 leaves the field unset. Account 2 is built that way, so credito() can check
// what identifies an account that has no instrument.
CuentaBancaria cuenta(qint64 id, const char *tipo = "corriente", qint64 instrumento = 0)
{
    CuentaBancaria c;
    c.idCuenta = id;
    c.banco = QStringLiteral("BCP");
    c.tipoCuenta = QString::fromLatin1(tipo);
    if (instrumento)
        c.idInstrumento = instrumento;
    return c;
}

// Operative 1 and 2, petty cash 3, and the detractions account 9.
RegistrarPagoEntrada entrada(QList<GastoPendiente> gastos)
{
    RegistrarPagoEntrada in;
    in.gastos = std::move(gastos);
    // The petty cash type is written in mixed case, so the account tests also show that case does
    // not matter.
    in.cuentas = {cuenta(1, "corriente", 11), cuenta(2), cuenta(3, "Caja_Chica")};
    in.cuentaDetracciones = cuenta(9, "detracciones", 90);
    // Account 2 is preselected rather than 1, so a test can tell a kept preselection from a choice
    // of the first allowed account.
    in.cuentaInicial = in.cuentas.at(1);
    in.hoy = QDate(2025, 3, 10);
    return in;
}

// A saved payment with id 55. Its state decides the opening view, and its amount matters when the
// lines themselves give no total.
PagoConGastosGrupo grupo(const char *estado, const char *monto = "100")
{
    PagoConGastosGrupo g;
    g.pago.idPago = 55;
    g.pago.estado = QString::fromLatin1(estado);
    g.pago.monto = d(monto);
    return g;
}

// Account 2 is the default link because it exists in entrada(); a test passes another id to get a
// wallet on account 1 or on an unknown account.
BilleteraDigital billetera(qint64 id, const char *plataforma, qint64 idCuenta = 2, bool activa = true)
{
    BilleteraDigital b;
    b.idBilletera = id;
    b.plataforma = QString::fromLatin1(plataforma);
    b.idCuentaBancaria = idCuenta;
    b.esActivo = activa;
    return b;
}

QList<qint64> ids(const QList<CuentaBancaria> &cuentas)
{
    QList<qint64> out;
    for (const CuentaBancaria &c : cuentas)
        out << c.idCuenta;
    return out;
}

} // namespace

} // namespace tst_registrar_pago_form

// These macros specialise a Qt template and so must stand at global scope, which is why the test's
// namespace is closed above and reopened below. The declared types are used as columns of the test
// tables.
Q_DECLARE_METATYPE(RegistrarPagoVista)
Q_DECLARE_METATYPE(RegistrarPagoArranque)
Q_DECLARE_METATYPE(RegistrarPagoRepartoLook)

namespace tst_registrar_pago_form {

// Qt Test runs the slot with the _data suffix first and then the slot of the same name once per
// row, so the two names must stay matched. Each run builds its own forms and shares nothing with
// the others.
class TstRegistrarPagoForm : public QObject
{
    Q_OBJECT
private slots:
    void vistas_data();
    void vistas();
    void cuentasPermitidas_data();
    void cuentasPermitidas();
    void montoDeUnGasto_data();
    void montoDeUnGasto();
    void reparto_data();
    void reparto();
    void detraccionesTopeYComplemento_data();
    void detraccionesTopeYComplemento();
    void saldoDetraccionesAlGuardar_data();
    void saldoDetraccionesAlGuardar();
    void soloCuentaUltimoSaldo();
    void billeteras();
    void billeteraSinCuentaNoSeGuarda();
    void credito();
    void restaurarPagoGuardado();
    void restaurarCuentaYComplemento_data();
    void restaurarCuentaYComplemento();
    void completitudYComision();
    void topesDeLineaDeUnPagoGuardado();
};

void TstRegistrarPagoForm::vistas_data()
{
    QTest::addColumn<QString>("estado");
    QTest::addColumn<bool>("soloLectura");
    QTest::addColumn<RegistrarPagoVista>("vista");
    QTest::addColumn<RegistrarPagoArranque>("arranque");
    QTest::addColumn<bool>("habilitados");
    QTest::newRow("new payment") << QString() << false << RegistrarPagoVista::editable << RegistrarPagoArranque::nuevo
                                 << true;
    // The capital letter and the trailing blank are deliberate: the state must still be recognised
    // as a draft.
    QTest::newRow("draft: verified first") << "Borrador " << false << RegistrarPagoVista::verificando
                                           << RegistrarPagoArranque::verificarBorrador << false;
    QTest::newRow("confirmed") << "confirmado" << false << RegistrarPagoVista::soloLectura
                               << RegistrarPagoArranque::cargarSoloLectura << false;
    QTest::newRow("draft read-only: no check") << "borrador" << true << RegistrarPagoVista::soloLectura
                                               << RegistrarPagoArranque::cargarSoloLectura << false;
}

void TstRegistrarPagoForm::vistas()
{
    QFETCH(QString, estado);
    QFETCH(bool, soloLectura);
    RegistrarPagoEntrada in = entrada({gasto(1, "100")});
    // An empty state stands for a new payment, so no saved group is attached at all.
    if (!estado.isEmpty())
        in.grupo = grupo(estado.toLatin1().constData());
    in.soloLectura = soloLectura;
    RegistrarPagoForm f(in);
    QTEST(f.vista(), "vista");
    QTEST(f.arranque(), "arranque");
    QTEST(f.camposOperacionHabilitados(), "habilitados");
    QCOMPARE(f.interaccionBloqueada(), !f.camposOperacionHabilitados());
    if (f.vista() != RegistrarPagoVista::verificando) {
        // Only the verifying view moves.
        QVERIFY(!f.verificacionResuelta(true));
        return;
    }
    // The view cannot go back once the check is settled, so each outcome needs a new form from the
    // same entry.
    RegistrarPagoForm sigue(in);
    QVERIFY(sigue.verificacionResuelta(true));
    QCOMPARE(sigue.vista(), RegistrarPagoVista::editable);
    QVERIFY(!sigue.interaccionBloqueada());
    // Saving locks the form even in the editable view.
    sigue.setGuardando(true);
    QVERIFY(sigue.interaccionBloqueada());
    RegistrarPagoForm otro(in);
    // A check that fails to clear the draft leaves it read-only, and a later positive answer is
    // refused, so a closed form cannot reopen.
    QVERIFY(otro.verificacionResuelta(false));
    QCOMPARE(otro.vista(), RegistrarPagoVista::soloLectura);
    QVERIFY(!otro.verificacionResuelta(true));
    QCOMPARE(otro.vista(), RegistrarPagoVista::soloLectura);
    RegistrarPagoForm fallo(in);
    // An error during the check ends the same way as a negative answer: read-only.
    fallo.verificacionFallida();
    QCOMPARE(fallo.vista(), RegistrarPagoVista::soloLectura);
}

void TstRegistrarPagoForm::cuentasPermitidas_data()
{
    QTest::addColumn<bool>("detracciones");
    QTest::addColumn<QString>("medio");
    QTest::addColumn<QList<qint64>>("permitidas");
    QTest::addColumn<qint64>("elegida");
    QTest::newRow("operative transfer: no petty cash") << false << "transferencia" << QList<qint64>{1, 2} << qint64(2);
    // Account 2 is not allowed for cash, so the choice moves to 3, the only one left.
    QTest::newRow("operative cash: petty cash only") << false << "efectivo" << QList<qint64>{3} << qint64(3);
    QTest::newRow("detractions: its account alone") << true << "deposito" << QList<qint64>{9} << qint64(9);
    // Detractions and cash have no account in common. The list is empty, yet account 9 stays
    // chosen instead of the form falling back to an operative one.
    QTest::newRow("detractions with cash: none, kept") << true << "efectivo" << QList<qint64>{} << qint64(9);
    QTest::newRow("credit: none") << false << "tarjeta" << QList<qint64>{} << qint64(2);
}

void TstRegistrarPagoForm::cuentasPermitidas()
{
    QFETCH(bool, detracciones);
    QFETCH(QString, medio);
    RegistrarPagoForm f(entrada({gasto(1, "100", detracciones), gasto(2, "50", detracciones)}));
    // The detractions account is imposed whatever the opener preselected.
    QCOMPARE(f.cuentaSeleccionada().idCuenta, detracciones ? 9 : 2);
    QCOMPARE(f.enModoCuentaDetracciones(), detracciones);
    // The method is changed after construction, so the choice first made by the constructor has to
    // be adjusted to the new list.
    f.elegirMedioPrincipal(medio);
    QTEST(ids(f.cuentasPermitidas()), "permitidas");
    QTEST(f.cuentaSeleccionada().idCuenta, "elegida");
    QCOMPARE(f.enModoCuentaDetracciones(), detracciones);
}

void TstRegistrarPagoForm::montoDeUnGasto_data()
{
    QTest::addColumn<QString>("texto");
    QTest::addColumn<QString>("error");
    QTest::addColumn<QString>("leido");
    QTest::newRow("at the cap plus a cent") << "100.01" << QString() << "100.0100";
    QTest::newRow("two cents above") << "100.02" << "Supera el saldo pendiente" << "100.0200";
    // A cent is refused as well: an amount must be more than 0.01 to count as above zero.
    QTest::newRow("one cent") << "0.01" << "Debe ser mayor a 0" << "0.0100";
    QTest::newRow("letters") << "abc" << "Debe ser mayor a 0" << "0.0000";
    // The reading keeps the sign; only the validation message refuses it.
    QTest::newRow("negative") << "-5" << "Debe ser mayor a 0" << "-5.0000";
    QTest::newRow("blank") << "  " << "Indica el monto" << "0.0000";
    QTest::newRow("decimal comma") << "12,50" << QString() << "12.5000";
    // The comma is read by what follows it: two digits make "12,50" into 12.50, while three make
    // "1,250" into 1250.
    QTest::newRow("thousands comma, above the cap") << "1,250" << "Supera el saldo pendiente" << "1250.0000";
    QTest::newRow("European grouping does not read") << "1.234,50" << "Debe ser mayor a 0" << "0.0000";
}

void TstRegistrarPagoForm::montoDeUnGasto()
{
    QFETCH(QString, texto);
    QFETCH(QString, error);
    RegistrarPagoForm f(entrada({gasto(1, "100")}));
    QCOMPARE(f.montoTexto(), QStringLiteral("100.00"));
    // With one expense there is nothing to split, so the whole amount belongs to it and the split
    // panel stays away.
    QCOMPARE(f.repartoManual(), false);
    QVERIFY(!f.panelReparto());
    f.setMontoTexto(texto);
    // An empty string in the error column means that no message is expected.
    QCOMPARE(f.mensajeValidacionMonto(f.gastos().first(), texto).value_or(QString()), error);
    // The total is what was read, not what is allowed: 1250 against a cap of 100 stays 1250.0000
    // and is stopped by the message alone.
    QTEST(f.totalAplicado().toString(4), "leido");
}

void TstRegistrarPagoForm::reparto_data()
{
    QTest::addColumn<QString>("total");
    QTest::addColumn<QStringList>("lineas");
    QTest::addColumn<bool>("intento");
    QTest::addColumn<bool>("cuadra");
    QTest::addColumn<QString>("mensaje");
    QTest::addColumn<RegistrarPagoRepartoLook>("look");
    // 50.00 + 49.99 = 99.99, one cent from 100, which still balances. The next row adds up to
    // 99.98 and is reported as 0.02 short.
    QTest::newRow("one cent short is balanced")
        << "100" << QStringList{"50.00", "49.99"} << false << true << "Reparto cuadrado." << RegistrarPagoRepartoLook::cuadrado;
    QTest::newRow("two cents short")
        << "100" << QStringList{"50.00", "49.98"} << false << false << "Faltan S/ 0.02 por asignar."
        << RegistrarPagoRepartoLook::aviso;
    QTest::newRow("above the total") << "100" << QStringList{"60.00", "40.02"} << false << false
                                     << "La suma supera el monto del pago." << RegistrarPagoRepartoLook::aviso;
    // A typed zero is refused even though the other line covers the full 100, while a blank line,
    // in the next case, is left out of the check.
    QTest::newRow("a typed zero") << "100" << QStringList{"0", "100"} << false << false
                                  << "Los montos indicados deben ser mayores a 0." << RegistrarPagoRepartoLook::aviso;
    QTest::newRow("a blank line is skipped") << "100" << QStringList{"", "100"} << false << true << "Reparto cuadrado."
                                             << RegistrarPagoRepartoLook::cuadrado;
    QTest::newRow("all blank: the guide")
        << "100" << QStringList{"", ""} << false << false
        << "Cambia el monto total y ajusta cada línea a mano hasta que la suma cuadre. Puedes dejar líneas en 0; si "
           "una supera su saldo pendiente, al confirmar se pedirá excepción de tesorería."
        << RegistrarPagoRepartoLook::guia;
    // The same blank lines as before, but a save was tried, so the neutral guide turns into a
    // warning.
    QTest::newRow("all blank after a save attempt") << "100" << QStringList{"", ""} << true << false
                                                    << "Asigna el pago al menos a un gasto." << RegistrarPagoRepartoLook::aviso;
    // A total of one cent counts as no total, and that message comes before the one about
    // assigning lines.
    QTest::newRow("no total after a save attempt") << "0.01" << QStringList{"", ""} << true << false
                                                   << "Indica el monto del pago." << RegistrarPagoRepartoLook::aviso;
    QTest::newRow("above what is owed: the other guide")
        << "200.02" << QStringList{"", ""} << false << false
        << "El monto (S/ 200.02) supera el saldo por pagar (S/ 200.00). Asigna manualmente cada línea; si una supera "
           "su saldo pendiente, al confirmar se pedirá excepción de tesorería."
        << RegistrarPagoRepartoLook::guia;
}

void TstRegistrarPagoForm::reparto()
{
    QFETCH(QString, total);
    QFETCH(QStringList, lineas);
    QFETCH(bool, intento);
    RegistrarPagoForm f(entrada({gasto(1, "100"), gasto(2, "100")}));
    QVERIFY(f.repartoManual());
    QCOMPARE(f.montoTexto(), QStringLiteral("200.00"));
    // The form opens with each line filled with its own balance, 100 + 100 = 200, so the lines
    // have to be overwritten to test any other split.
    QCOMPARE(f.lineaTexto(1), QStringLiteral("100.00"));
    f.setMontoTexto(total);
    f.asegurarRepartoManualMulti();
    f.setLineaTexto(1, lineas.at(0));
    f.setLineaTexto(2, lineas.at(1));
    // Set last, because asegurarRepartoManualMulti() clears this flag; with the two calls swapped,
    // the rows about a save attempt would test nothing.
    f.setSegundoReparto(intento);
    // The argument asks for the strict messages. It is true once a save was tried or the lines
    // show some input, so untouched lines get the guide.
    const auto [cuadra, mensaje] = f.resumenValidacionRepartoManual(intento || f.hayInteraccionRepartoManual());
    QTEST(cuadra, "cuadra");
    QTEST(mensaje, "mensaje");
    QVERIFY(f.panelReparto());
    QTEST(f.panelReparto()->first, "look");
    // Editing the total clears the save attempt.
    f.asegurarRepartoManualMulti();
    QVERIFY(!f.segundoReparto());
}

void TstRegistrarPagoForm::detraccionesTopeYComplemento_data()
{
    QTest::addColumn<QString>("saldo");
    QTest::addColumn<QString>("monto");
    QTest::addColumn<QString>("excedente");
    // The amount is lowered to the balance and the rest becomes the excess: 1000 - 300 = 700.
    QTest::newRow("300 against 1000") << "300" << "300.00" << "700.00";
    // With no balance, lowering would leave a payment of 0, so the amount stays at 1000 and all of
    // it is excess.
    QTest::newRow("zero: amount kept") << "0" << "1000.00" << "1000.00";
    QTest::newRow("negative counts as zero") << "-50" << "1000.00" << "1000.00";
    QTest::newRow("enough") << "1500" << "1000.00" << QString();
}

void TstRegistrarPagoForm::detraccionesTopeYComplemento()
{
    QFETCH(QString, saldo);
    QFETCH(QString, monto);
    QFETCH(QString, excedente);
    RegistrarPagoForm f(entrada({gasto(1, "1000", true)}));
    QCOMPARE(f.cuentaSeleccionada().idCuenta, 9);
    // The ticket is requested inside the call, so this answer belongs to the latest request and is
    // accepted.
    QVERIFY(f.recibirSaldo(f.pedirSaldo(), Decimal::fromString(saldo)));
    QTEST(f.montoTexto(), "monto");
    const std::optional<Decimal> exceso = f.excedenteDetracciones();
    QCOMPARE(exceso ? RegistrarPagoForm::dosDecimales(*exceso) : QString(), excedente);
    if (excedente.isEmpty()) {
        // Without an excess there is nothing left for an operative account to pay, so the switch
        // is refused and the mode stays as it was.
        QVERIFY(!f.cambiarAComplementoOperativo());
        QVERIFY(!f.modoComplementoOperativo());
        return;
    }
    QVERIFY(f.cambiarAComplementoOperativo());
    QVERIFY(f.modoComplementoOperativo());
    QVERIFY(!f.enModoCuentaDetracciones());
    // The switch replaces the amount by the excess, so for a balance of 300 the second payment is
    // for the missing 700.00.
    QCOMPARE(f.montoTexto(), excedente);
    // The first operative account that is not petty cash.
    QCOMPARE(f.cuentaSeleccionada().idCuenta, 1);
    // The operative balance caps nothing.
    f.recibirSaldo(f.pedirSaldo(), d("10"));
    QCOMPARE(f.montoTexto(), excedente);
}

void TstRegistrarPagoForm::saldoDetraccionesAlGuardar_data()
{
    QTest::addColumn<QString>("medio");
    QTest::addColumn<QString>("monto");
    QTest::addColumn<bool>("rechazado");
    // The balance in the test is 999.99, so 1000 is 0.01 above it and passes, while 1000.02 is
    // 0.03 above and is refused.
    QTest::newRow("within 0.011") << "transferencia" << "1000" << false;
    QTest::newRow("three cents above") << "transferencia" << "1000.02" << true;
    QTest::newRow("a wallet is not the detractions account") << "yape" << "1000.02" << false;
}

void TstRegistrarPagoForm::saldoDetraccionesAlGuardar()
{
    QFETCH(QString, medio);
    QFETCH(QString, monto);
    QFETCH(bool, rechazado);
    // An expense of 2000 leaves room for both amounts, so only the account balance can be the
    // reason for a warning.
    RegistrarPagoForm f(entrada({gasto(1, "2000", true)}));
    f.setBilleteras({billetera(5, "yape", 1)});
    if (medio == QLatin1String("yape"))
        QVERIFY(f.elegirBilletera(medio));
    f.recibirSaldo(f.pedirSaldo(), d("999.99"));
    // Typed after the balance arrives, since receiving it can lower the amount. This leaves a
    // value above the balance for the check at save time.
    f.setMontoTexto(monto);
    QCOMPARE(f.avisoSaldoDetracciones().has_value(), rechazado);
}

void TstRegistrarPagoForm::soloCuentaUltimoSaldo()
{
    RegistrarPagoForm f(entrada({gasto(1, "100")}));
    const quint64 primero = f.pedirSaldo();
    // Changing the account and asking again makes the first ticket stale. Its late answer would
    // otherwise show the balance of account 2 next to account 1.
    f.elegirCuenta(1);
    const quint64 segundo = f.pedirSaldo();
    QVERIFY(!f.recibirSaldo(primero, d("5")));
    // The refused answer changes nothing: the form still waits and shows no balance until the
    // second ticket is answered.
    QVERIFY(f.cargandoSaldo());
    QVERIFY(!f.saldo());
    QVERIFY(f.recibirSaldo(segundo, d("70")));
    QCOMPARE(*f.saldo(), d("70"));
    QVERIFY(!f.cargandoSaldo());
    // A failed balance is unknown, never zero.
    QVERIFY(f.recibirSaldo(f.pedirSaldo(), std::nullopt));
    QVERIFY(!f.saldo());
}

void TstRegistrarPagoForm::billeteras()
{
    RegistrarPagoForm f(entrada({gasto(1, "100")}));
    // The only wallet is inactive and is dropped on receipt, so there is no platform to show.
    QVERIFY(!f.setBilleteras({billetera(1, "yape", 2, false)}));
    QVERIFY(f.billeteras().isEmpty());
    QVERIFY(f.billeterasVisibles().isEmpty());
    QVERIFY(!f.esMedioDigital());

    RegistrarPagoForm g(entrada({gasto(1, "100")}));
    // Platform names are trimmed and put in lower case, so " Yape " and "yape" are one platform.
    // Six wallets therefore make five platforms, and the four shown by default are listed in
    // alphabetical order.
    g.setBilleteras({billetera(1, "wise"), billetera(2, " Yape "), billetera(3, "plin"), billetera(4, "yape", 1),
                     billetera(5, "tunki"), billetera(6, "paypal")});
    QCOMPARE(g.billeterasVisibles(), (QStringList{"plin", "tunki", "wise", "yape"}));
    QCOMPARE(g.plataformasBilleteras().size(), 5);
    QCOMPARE(RegistrarPagoForm::labelDePlataforma(QStringLiteral("paypal")), QStringLiteral("PayPal"));
    QCOMPARE(RegistrarPagoForm::labelDePlataforma(QStringLiteral("tunki")), QStringLiteral("Tunki"));
    // The first "yape" received, with its own account.
    QVERIFY(g.elegirBilletera(QStringLiteral("yape")));
    // Wallet 2 is chosen over wallet 4, and account 2 comes with it rather than account 1.
    QCOMPARE(g.billeteraSeleccionada()->idBilletera, 2);
    QCOMPARE(g.cuentaSeleccionada().idCuenta, 2);
    // The wallet fixes the account, so there is none to pick from the list, and the empty list
    // does not hold back the save.
    QVERIFY(g.cuentasPermitidas().isEmpty());
    QVERIFY(!g.avisoCuentaParaGuardar());
    // Taking the platform in use off the grid goes back to transfer.
    QVERIFY(g.aplicarBilleterasVisibles({QStringLiteral("plin"), QStringLiteral("wise")}));
    QCOMPARE(g.medio(), QStringLiteral("transferencia"));
    QVERIFY(!g.billeteraSeleccionada());
    // The technical prefix and the blanks after it are cut off before the text is shown.
    g.setErrorBilleteras(QStringLiteral("Exception:  sin red"));
    QCOMPARE(*g.errorBilleteras(), QStringLiteral("sin red"));
}

void TstRegistrarPagoForm::billeteraSinCuentaNoSeGuarda()
{
    RegistrarPagoForm f(entrada({gasto(1, "100")}));
    // Account 77 is not among the accounts of entrada(), so the wallet can be chosen but its
    // account cannot be found, and the save is held with a message that names the platform.
    f.setBilleteras({billetera(1, "yape", 77)});
    // No balance of another account is asked for it.
    QVERIFY(!f.elegirBilletera(QStringLiteral("yape")));
    QVERIFY(f.billeteraSinCuenta());
    QCOMPARE(*f.avisoCuentaParaGuardar(),
             QStringLiteral("La cuenta vinculada a la billetera Yape no está entre las cuentas de la empresa. "
                            "Revísala en Mi Empresa → Billeteras."));
}

void TstRegistrarPagoForm::credito()
{
    RegistrarPagoForm f(entrada({gasto(1, "100")}));
    InstrumentoFinanciero tarjeta;
    tarjeta.idInstrumento = 31;
    tarjeta.tipo = QStringLiteral("tarjeta_credito");
    f.setInstrumentosCredito({tarjeta});
    // The result tells the caller whether to ask for a balance: false for credit, true for the
    // deposit below.
    QVERIFY(!f.elegirMedioPrincipal(QStringLiteral("linea_credito")));
    // The one instrument is a credit card, so it is filtered out for a credit line and none is
    // left to select.
    QVERIFY(f.instrumentosCreditoFiltrados().isEmpty());
    QVERIFY(!f.instrumentoSeleccionado());
    QVERIFY(!f.idInstrumentoLibro());
    QVERIFY(!f.muestraSaldo());
    QVERIFY(!f.aplicaCargoBancario());
    f.elegirMedioPrincipal(QStringLiteral("tarjeta"));
    // For the card method the matching instrument is selected without a further call.
    QCOMPARE(f.idInstrumentoLibro().value_or(0), 31);
    QVERIFY(f.elegirMedioPrincipal(QStringLiteral("deposito")));
    // Back on a bank account the credit instrument no longer counts. Account 2 has no instrument,
    // so its own id, 2, is used.
    QCOMPARE(f.idInstrumentoLibro().value_or(0), 2);
    QVERIFY(f.aplicaCargoBancario());
}

void TstRegistrarPagoForm::restaurarPagoGuardado()
{
    RegistrarPagoEntrada in = entrada({gasto(1, "100"), gasto(2, "100")});
    in.grupo = grupo("borrador", "80");
    // A reference into the entry, so these changes must come before the form is built from it.
    Pago &p = in.grupo->pago;
    p.medioPago = QStringLiteral(" YAPE ");
    p.referencia = QStringLiteral("  op-1 ");
    p.pagoFileId = QStringLiteral("f1");
    p.metaJson = QJsonObject{{QStringLiteral("comprobante_modo"), QStringLiteral("para_todos")}};
    RegistrarPagoForm f(in);
    QVERIFY(f.verificacionResuelta(true));
    PagoConItemsDetalle detalle;
    // The lines add up to only 0.01, which is no usable total, and the flag of the second line is
    // off, so that expense needs no document.
    detalle.items = {{1, d("0.01"), true}, {2, d("0"), false}};
    f.aplicarBorradorInicial(detalle);
    QCOMPARE(f.medio(), QStringLiteral("yape"));
    QCOMPARE(f.referencia(), QStringLiteral("op-1"));
    QCOMPARE(f.vouchers().size(), 1);
    // The saved payment has a file id but no name, so the voucher gets the default one.
    QCOMPARE(f.vouchers().first().nombre, QStringLiteral("voucher.pdf"));
    // The saved mode "para_todos" means one document for all expenses, so the per-expense mode is
    // off.
    QVERIFY(!f.comprobantePorGasto());
    // Lines of a cent or less: the payment's amount is the total.
    QCOMPARE(f.montoTexto(), QStringLiteral("80.00"));
    QCOMPARE(f.lineaTexto(1), QStringLiteral("0.00"));
    QVERIFY(!f.requiereComprobante(2));

    RegistrarPagoEntrada sinMedio = in;
    // A blank method counts as missing, and the value is then taken from metodo.
    sinMedio.grupo->pago.medioPago = QStringLiteral("  ");
    sinMedio.grupo->pago.metodo = QStringLiteral("deposito");
    RegistrarPagoForm g(sinMedio);
    g.aplicarBorradorInicial(detalle);
    QCOMPARE(g.medio(), QStringLiteral("deposito"));
}

void TstRegistrarPagoForm::restaurarCuentaYComplemento_data()
{
    QTest::addColumn<bool>("detracciones");
    QTest::addColumn<qint64>("libro");
    QTest::addColumn<qint64>("cuenta");
    QTest::addColumn<bool>("complemento");
    QTest::addColumn<bool>("sinResolver");
    QTest::newRow("an operative account by its instrument") << false << qint64(11) << qint64(1) << false << false;
    // Detractions are allowed, but the payment was booked on instrument 11, an operative account.
    // The form takes this as the operative part that complements a detractions payment.
    QTest::newRow("operative while detractions allowed: complement") << true << qint64(11) << qint64(1) << true << false;
    QTest::newRow("the detractions account") << true << qint64(90) << qint64(9) << false << false;
    // Instrument 404 matches no account. The preselected account 2 stays on screen, but the form
    // remembers that this is not the saved one.
    QTest::newRow("matches none: save held") << false << qint64(404) << qint64(2) << false << true;
}

void TstRegistrarPagoForm::restaurarCuentaYComplemento()
{
    QFETCH(bool, detracciones);
    QFETCH(qint64, libro);
    QFETCH(bool, sinResolver);
    RegistrarPagoEntrada in = entrada({gasto(1, "100", detracciones)});
    in.grupo = grupo("borrador");
    in.grupo->pago.idInstrumentoLibro = libro;
    RegistrarPagoForm f(in);
    f.verificacionResuelta(true);
    f.aplicarBorradorInicial({});
    // Run after the restore to show that lining up with the allowed accounts does not replace the
    // account just restored.
    f.alinearCuentaConPermitidas();
    QTEST(f.cuentaSeleccionada().idCuenta, "cuenta");
    QTEST(f.modoComplementoOperativo(), "complemento");
    QCOMPARE(f.cuentaGuardadaSinResolver(), sinResolver);
    QCOMPARE(f.avisoCuentaParaGuardar().has_value(), sinResolver);
    if (sinResolver) {
        // Account 2 is already shown, yet choosing it explicitly settles the doubt and lifts the
        // hold on saving.
        f.elegirCuenta(2);
        QVERIFY(!f.avisoCuentaParaGuardar());
    }
}

void TstRegistrarPagoForm::completitudYComision()
{
    RegistrarPagoEntrada in = entrada({gasto(1, "0"), gasto(2, "0")});
    in.grupo = grupo("borrador", "300");
    in.grupo->pago.comisionBancaria = d("6");
    RegistrarPagoForm f(in);
    f.verificacionResuelta(true);
    PagoConItemsDetalle detalle;
    // The payment covers three expenses but only 1 and 2 are open here, so the form handles 60 +
    // 40 = 100 of the 300.
    detalle.items = {{1, d("60"), true}, {2, d("40"), true}, {3, d("200"), true}};
    f.aplicarBorradorInicial(detalle);
    QCOMPARE(f.montoTexto(), QStringLiteral("100.00"));
    QVERIFY(f.comisionActiva());
    QVERIFY(!f.operacionPagoCompletaEnSheet());
    QVERIFY(!f.comisionEditableEnSheet());
    // The fee is shared in proportion to the amount: 6 × 100 / 300 = 2.00. As it is only a part of
    // the saved fee, it cannot be edited here.
    QCOMPARE(f.comisionTexto(), QStringLiteral("2.00"));

    // A new payment: 0 stays and is refused; switching off empties it.
    RegistrarPagoForm nuevo(entrada({gasto(1, "100")}));
    nuevo.setComisionActiva(true);
    nuevo.setComisionTexto(QStringLiteral("0"));
    // The refresh must not overwrite or empty what was typed, or the 0 would turn from invalid
    // into missing.
    nuevo.actualizarComisionVisualSegunCompletitud();
    QCOMPARE(nuevo.comisionTexto(), QStringLiteral("0"));
    QCOMPARE(nuevo.mensajeValidacionComision().value_or(QString()), QStringLiteral("Inválido"));
    nuevo.setComisionTexto(QString());
    QCOMPARE(nuevo.mensajeValidacionComision().value_or(QString()), QStringLiteral("Requerido"));
    nuevo.setComisionActiva(false);
    QVERIFY(nuevo.comisionTexto().isEmpty());
    QVERIFY(!nuevo.mensajeValidacionComision());
    // A new payment has no lines outside the form, so it counts as complete.
    QVERIFY(nuevo.operacionPagoCompletaEnSheet());
}

void TstRegistrarPagoForm::topesDeLineaDeUnPagoGuardado()
{
    GastoPendiente a = gasto(1, "50");
    a.montoAplicadoEnPago = d("30");
    GastoPendiente b = gasto(2, "50");
    b.montoEnBorrador = d("20");
    RegistrarPagoEntrada in = entrada({a, b});
    RegistrarPagoForm nuevo(in);
    // For a new payment the cap is just the balance of 50. The 30 already applied counts only when
    // that payment is the one being edited.
    QCOMPARE(nuevo.topeMontoAplicableLinea(a), d("50"));
    in.grupo = grupo("borrador");
    RegistrarPagoForm f(in);
    f.verificacionResuelta(true);
    // The lines open with an amount in them, and a typed amount takes the place of the saved one
    // in the cap, so they are emptied first.
    f.setLineaTexto(1, QString());
    f.setLineaTexto(2, QString());
    // What this payment already holds can be assigned again: 50 + 30 applied gives 80, and 50 + 20
    // in draft gives 70 for the other expense.
    QCOMPARE(f.topeMontoAplicableLinea(a), d("80"));
    QCOMPARE(f.topeMontoAplicableLinea(b), d("70"));
    // The amount typed comes first, so the cap grows with it.
    f.setLineaTexto(1, QStringLiteral("500"));
    QCOMPARE(f.topeMontoAplicableLinea(a), d("550"));
    // The total adds up the two caps, 550 + 70, so it moves with the typed amount as well.
    QCOMPARE(f.montoPorPagarTotal(), d("620"));
}

KORVAN_TEST_MAIN(TstRegistrarPagoForm)

} // namespace tst_registrar_pago_form

#include "tst_registrar_pago_form.moc"
