/*
 * Tests the form's state on its own, with no service or window: how nature, method, wallet,
 * account and currency move each other, and what preparar() then gives. That result is either a
 * text that says why the form cannot be saved, or an Envio with the income and, for an opened
 * draft, the change to it. The tests build inputs from small account and wallet helpers, make the
 * user's choices through the setters and compare both the fields and the Envio. Order counts:
 * wallets must be applied before a wallet method can pick its account.
 */
#include "features/modules/ingresos_financieros/forms/registrar_ingreso_financiero_state.h"

#include "core/formatting/app_format.h"

#include <QTest>
#include "test_main.h"

namespace tst_registrar_ingreso_financiero_state {

namespace {

using State = RegistrarIngresoFinancieroState;

// By default an account has no ledger, which lets a test tell a ledger taken from the account from
// one given in the inputs.
CuentaBancaria cuenta(qint64 id, const char *banco, const char *tipo = "corriente", const char *moneda = "PEN",
                      std::optional<qint64> instrumento = std::nullopt)
{
    CuentaBancaria c;
    c.idCuenta = id;
    c.banco = QString::fromUtf8(banco);
    c.tipoCuenta = QString::fromUtf8(tipo);
    c.moneda = QString::fromUtf8(moneda);
    c.idInstrumento = instrumento;
    return c;
}

BilleteraDigital billetera(qint64 id, const char *plataforma, qint64 idCuenta, bool activa = true)
{
    BilleteraDigital b;
    b.idBilletera = id;
    b.plataforma = QString::fromUtf8(plataforma);
    b.idCuentaBancaria = idCuenta;
    b.esActivo = activa;
    return b;
}

// A bank account in PEN (ledger 40), one in USD, and a petty-cash box in PEN.
RegistrarIngresoFinancieroInputs entradas()
{
    RegistrarIngresoFinancieroInputs in;
    in.cuentas = {cuenta(1, "BCP", "corriente", "PEN", 40), cuenta(2, "BBVA", "ahorros", "USD"),
                  cuenta(3, "Caja", "caja_chica", "PEN")};
    // The initial account is the second one, BBVA in USD, and not the first. A move to account 1
    // or 3 is therefore always visible in both id and, as those are in PEN, currency.
    in.cuentaInicial = in.cuentas.at(1);
    return in;
}

const QDate kHoy(2026, 3, 20);

// For forms that are expected to be ready. If preparar() refuses, its text is printed first,
// because the std::get that follows throws without saying why.
State::Envio envio(const State &s)
{
    const auto r = s.preparar();
    if (const QString *w = std::get_if<QString>(&r))
        qWarning("preparar: %s", qPrintable(*w));
    return std::get<State::Envio>(r);
}

} // namespace

class TstRegistrarIngresoFinancieroState : public QObject
{
    Q_OBJECT
private slots:
    // A choice of nature or method, and where the method and account end.
    void naturalezaMetodoCuenta_data()
    {
        QTest::addColumn<QString>("metodoAntes");
        QTest::addColumn<QString>("naturaleza");
        QTest::addColumn<QString>("metodo");
        QTest::addColumn<QString>("metodoFinal");
        QTest::addColumn<qint64>("cuenta");
        QTest::addColumn<QString>("moneda");
        QTest::addColumn<bool>("filaBilleteras");
        // Choosing yape moves the account from 2 to 1, the one its wallet is linked to. Dropping
        // the wallet afterwards changes the method to transferencia but leaves the account at 1,
        // which is a bank account and so still fits.
        QTest::newRow("línea de crédito deja la billetera")
            << "yape" << "disposicion_linea" << "" << "transferencia" << qint64(1) << "PEN" << false;
        QTest::newRow("tarjeta deja la billetera")
            << "yape" << "disposicion_tarjeta" << "" << "transferencia" << qint64(1) << "PEN" << false;
        QTest::newRow("aporte mantiene la billetera y su cuenta")
            << "yape" << "aporte_capital" << "" << "yape" << qint64(1) << "PEN" << true;
        // Cash can only go to petty cash, so the account goes from 2 to 3 and the currency from
        // USD to PEN.
        QTest::newRow("efectivo va a la caja chica y su moneda")
            << "" << "prestamo" << "efectivo" << "efectivo" << qint64(3) << "PEN" << false;
        // Leaving cash, the petty-cash box no longer fits and the first bank account is taken, 1,
        // not the initial 2.
        QTest::newRow("transferencia tras efectivo vuelve a una cuenta bancaria")
            << "efectivo" << "prestamo" << "transferencia" << "transferencia" << qint64(1) << "PEN" << true;
        // A deposit accepts the current bank account, so nothing moves. The wallets are hidden
        // because of the nature, not the method: the row above offers them with a transfer.
        QTest::newRow("depósito con línea: sin billeteras")
            << "" << "disposicion_linea" << "deposito" << "deposito" << qint64(2) << "USD" << false;
    }
    void naturalezaMetodoCuenta()
    {
        QFETCH(QString, metodoAntes);
        QFETCH(QString, naturaleza);
        QFETCH(QString, metodo);
        QFETCH(QString, metodoFinal);
        QFETCH(qint64, cuenta);
        QFETCH(QString, moneda);
        QFETCH(bool, filaBilleteras);
        State s(entradas(), kHoy);
        s.setMontoTexto(QStringLiteral("10"));
        // Loaded before any choice, since a platform name without a wallet behind it is not a
        // wallet method. The spaces and capital in " Yape " check that the name is normalised to
        // the method "yape".
        s.aplicarBilleteras({billetera(7, " Yape ", 1), billetera(8, "plin", 2)});
        if (!metodoAntes.isEmpty())
            s.elegirMetodo(metodoAntes);
        s.elegirNaturaleza(naturaleza);
        if (!metodo.isEmpty())
            s.elegirMetodo(metodo);
        QCOMPARE(s.metodo(), metodoFinal);
        QCOMPARE(s.idCuentaReceptora(), cuenta);
        QCOMPARE(s.moneda(), moneda);
        QCOMPARE(s.ofreceBilleteras(), filaBilleteras);
        // The wallet invariant: a wallet method holds its platform's first wallet.
        QCOMPARE(s.billeteraSeleccionada().has_value(), s.esMedioDigital());
        const State::Envio e = envio(s);
        // The same rule in what is sent: a wallet id goes with a wallet method and with no other,
        // so a wallet dropped by a change of nature does not stay in the income.
        QCOMPARE(e.ingreso.idBilletera.has_value(), s.esMedioDigital());
        QCOMPARE(e.ingreso.conceptoFinanciero, s.opcionNaturaleza().conceptoFinanciero);
    }

    // Wallet load, the chooser's limit and the locked receiving account.
    void billeteras()
    {
        RegistrarIngresoFinancieroInputs in = entradas();
        in.cobroBorrador = Cobro();
        in.cobroBorrador->idCobro = 9;
        // A draft brings its platform as written, and it becomes the method "yape" even though no
        // wallets have been loaded yet.
        in.cobroBorrador->medioPago = QStringLiteral("Yape");
        in.cobroBorrador->monto = Decimal::fromInteger(5);
        State s(in, kHoy);
        QCOMPARE(s.metodo(), QStringLiteral("yape"));
        // Without wallets the method is no wallet method: it goes to the chosen account.
        QVERIFY(!s.esMedioDigital());
        QCOMPARE(envio(s).cambio->idCuentaEmpresa, std::optional<qint64>(2));
        QVERIFY(!envio(s).ingreso.idBilletera);
        QCOMPARE(s.textoSinBilleteras(), QStringLiteral("Sin billeteras configuradas en Mi Empresa."));

        s.empezarCargaBilleteras();
        // Favourites are the first four distinct active platforms in load order: wise, yape, zeta,
        // plin. The second yape is a repeat, apple is inactive and bim comes fifth, so it is only
        // in the full list of platforms.
        s.aplicarBilleteras({billetera(1, "wise", 2), billetera(2, "yape", 1), billetera(3, "zeta", 2),
                             billetera(4, "yape", 2), billetera(5, "plin", 1), billetera(6, "apple", 1, false),
                             billetera(7, "bim", 2)});
        QVERIFY(!s.cargandoBilleteras());
        QCOMPARE(s.favoritas(), (QStringList{"wise", "yape", "zeta", "plin"}));
        QCOMPARE(s.favoritasOrdenadas(), (QStringList{"plin", "wise", "yape", "zeta"}));
        QCOMPARE(s.plataformas(), (QStringList{"bim", "plin", "wise", "yape", "zeta"}));
        // Of the two yape wallets, 2 and 4, the first is taken. The method was already yape from
        // the draft, so loading the wallets is enough to select it and to move the account from 2
        // to 1.
        QCOMPARE(s.billeteraSeleccionada()->idBilletera, 2);
        QCOMPARE(s.idCuentaReceptora(), 1);
        QCOMPARE(s.cuentaBloqueadaEtiqueta(), QStringLiteral("Cuenta destino (vinculada a YAPE)"));
        QCOMPARE(s.cuentaBloqueadaTexto(), QStringLiteral("BCP · ") + formatCurrencySymbolLabel(QStringLiteral("PEN")));
        QCOMPARE(envio(s).ingreso.idBilletera, std::optional<qint64>(2));
        // The ledger follows the receiving account: account 1 carries 40.
        QCOMPARE(envio(s).ingreso.idInstrumentoLibro, 40);

        // A fifth tick is ignored; unticking the platform in use sends the method back.
        QStringList copia = State::marcarFavorita(s.favoritas(), QStringLiteral("bim"), true);
        // With four ticked, bim is refused and the list comes back as it was. Once yape is
        // unticked there is room, and bim goes to the end.
        QCOMPARE(copia.size(), 4);
        copia = State::marcarFavorita(copia, QStringLiteral("yape"), false);
        copia = State::marcarFavorita(copia, QStringLiteral("bim"), true);
        QCOMPARE(copia, (QStringList{"wise", "zeta", "plin", "bim"}));
        s.aplicarFavoritas(copia);
        // The method in use must be among the favourites. As yape is gone, the method falls back
        // to transferencia and the wallet is cleared with it.
        QCOMPARE(s.metodo(), QStringLiteral("transferencia"));
        QVERIFY(!s.billeteraSeleccionada());

        // A wallet whose account is not offered.
        s.elegirMetodo(QStringLiteral("zeta"));
        // The wallet of zeta is linked to account 2, so the locked text now names that bank and
        // currency.
        QCOMPARE(s.cuentaBloqueadaTexto(), QStringLiteral("BBVA · ") + formatCurrencySymbolLabel(QStringLiteral("USD")));
        State sinCuenta(entradas(), kHoy);
        sinCuenta.setMontoTexto(QStringLiteral("1"));
        // Account 99 is not in the inputs, so there is no bank or currency to show and the text
        // falls back to the id. The id is still kept as the receiving account.
        sinCuenta.aplicarBilleteras({billetera(1, "plin", 99)});
        sinCuenta.elegirMetodo(QStringLiteral("plin"));
        QCOMPARE(sinCuenta.cuentaBloqueadaTexto(), QStringLiteral("Cuenta id 99"));
        QCOMPARE(sinCuenta.idCuentaReceptora(), 99);
    }

    void sinCuentasPermitidas_data()
    {
        QTest::addColumn<QString>("tipo");
        QTest::addColumn<QString>("metodo");
        QTest::addColumn<QString>("aviso");
        QTest::addColumn<QString>("alGuardar");
        // Cash without a petty-cash box is warned about and also stops the save, with the same
        // words in both places.
        QTest::newRow("efectivo sin caja chica")
            << "corriente" << "efectivo" << "No hay caja chica configurada. Agrégala en Mi Empresa."
            << "No hay caja chica configurada. Agrégala en Mi Empresa.";
        // The type written with a space counts as petty cash too, so no bank account is left. Here
        // there is only the warning, and preparar() still gives an Envio.
        QTest::newRow("transferencia solo con caja chica")
            << "caja chica" << "transferencia" << "No hay cuentas bancarias configuradas." << "";
        QTest::newRow("efectivo con caja chica") << "caja_chica" << "efectivo" << "" << "";
    }
    void sinCuentasPermitidas()
    {
        QFETCH(QString, tipo);
        QFETCH(QString, metodo);
        QFETCH(QString, aviso);
        QFETCH(QString, alGuardar);
        RegistrarIngresoFinancieroInputs in;
        in.cuentas = {cuenta(5, "BCP", tipo.toUtf8().constData())};
        in.cuentaInicial = in.cuentas.first();
        State s(in, kHoy);
        s.setMontoTexto(QStringLiteral("10"));
        s.elegirMetodo(metodo);
        QCOMPARE(s.avisoSinCuentas().value_or(QString()), aviso);
        const auto r = s.preparar();
        QCOMPARE(std::holds_alternative<QString>(r) ? std::get<QString>(r) : QString(), alGuardar);
    }

    // The amount as the field reads it: the rule's words, and what is sent.
    void monto_data()
    {
        QTest::addColumn<QString>("texto");
        QTest::addColumn<QString>("problema");
        QTest::addColumn<QString>("enviado");
        // A comma is read by the digits after it: two make it a decimal mark, so "12,50" is 12.5,
        // and three make it a thousands mark, so "1,250" is 1250.
        QTest::newRow("coma decimal") << "12,50" << "" << "12.5";
        QTest::newRow("coma de miles") << "1,250" << "" << "1250";
        QTest::newRow("cero") << "0" << "El monto debe ser mayor a 0" << "";
        // The field tells a blank amount from a wrong one, but on saving both get the same
        // sentence, as do zero and plain text.
        QTest::newRow("en blanco") << "   " << "Ingresa el monto" << "";
        QTest::newRow("texto") << "abc" << "El monto debe ser mayor a 0" << "";
    }
    void monto()
    {
        QFETCH(QString, texto);
        QFETCH(QString, problema);
        QFETCH(QString, enviado);
        const NumberFieldReading r = readMontoField(texto, State::reglaMonto());
        QCOMPARE(r.error.value_or(QString()), problema);
        State s(entradas(), kHoy);
        s.setMontoTexto(texto);
        const auto p = s.preparar();
        if (enviado.isEmpty()) {
            QCOMPARE(std::get<QString>(p), QStringLiteral("Indica un monto mayor a cero."));
        } else {
            QCOMPARE(std::get<State::Envio>(p).ingreso.monto, *parseMonto(enviado));
        }
    }

    void voucher_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("problema");
        // Both sides of the size limit: 99 bytes are refused though they start as a PDF, and 100
        // are accepted. The middle row has the size but not the start.
        QTest::newRow("99 bytes") << QByteArray("%PDF-1.4").leftJustified(99, ' ') << "El PDF parece vacío o no se pudo leer.";
        QTest::newRow("100 bytes sin %PDF") << QByteArray(100, 'a') << "Selecciona un archivo PDF válido.";
        QTest::newRow("PDF de 100 bytes") << QByteArray("%PDF-1.4").leftJustified(100, ' ') << "";
    }
    void voucher()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, problema);
        QCOMPARE(State::problemaVoucher(bytes).value_or(QString()), problema);
    }

    // The stage from the draft's state, and what the footer and the save offer.
    void etapas_data()
    {
        QTest::addColumn<bool>("conBorrador");
        QTest::addColumn<QString>("estado");
        QTest::addColumn<int>("etapa");
        // The actions are compared as a list, so their order counts as well as which ones are
        // offered.
        QTest::addColumn<QList<int>>("acciones");
        QTest::addColumn<QString>("titulo");
        QTest::addColumn<QString>("exito");
        using A = State::Accion;
        QTest::newRow("nuevo") << false << "" << int(State::Etapa::nuevo)
                               << QList<int>{int(A::cancelar), int(A::guardarBorrador)}
                               << "Registrar ingreso financiero" << "Ingreso guardado como borrador";
        // A draft with a blank state is taken as a draft and stays editable. Treating it as
        // unknown would lock it.
        QTest::newRow("estado en blanco: borrador")
            << true << "  " << int(State::Etapa::borrador) << QList<int>{int(A::guardar), int(A::confirmar)}
            << "Editar ingreso administrativo" << "Borrador actualizado";
        QTest::newRow("borrador") << true << "Borrador" << int(State::Etapa::borrador)
                                  << QList<int>{int(A::guardar), int(A::confirmar)} << "Editar ingreso administrativo"
                                  << "Borrador actualizado";
        // Any confirm or save action is gone here. The one left only says that the income is
        // confirmed.
        QTest::newRow("confirmado: solo lectura") << true << "confirmado" << int(State::Etapa::soloLectura)
                                                  << QList<int>{int(A::confirmado)} << "Editar ingreso administrativo"
                                                  << "Borrador actualizado";
    }
    void etapas()
    {
        QFETCH(bool, conBorrador);
        QFETCH(QString, estado);
        QFETCH(int, etapa);
        QFETCH(QList<int>, acciones);
        QFETCH(QString, titulo);
        QFETCH(QString, exito);
        RegistrarIngresoFinancieroInputs in = entradas();
        if (conBorrador) {
            in.cobroBorrador = Cobro();
            in.cobroBorrador->idCobro = 4;
            in.cobroBorrador->estado = estado;
        }
        State s(in, kHoy);
        QCOMPARE(int(s.etapa()), etapa);
        QList<int> got;
        for (const State::Accion a : s.acciones())
            got << int(a);
        QCOMPARE(got, acciones);
        QCOMPARE(s.titulo(), titulo);
        QCOMPARE(s.textoExito(false), exito);
        // The text for a confirmation does not depend on the stage, while the one for a plain save
        // tells a new draft from an updated one.
        QCOMPARE(s.textoExito(true), QStringLiteral("Ingreso confirmado"));
    }

    // A draft opened: its values in the form, and the update it sends.
    void borradorAbierto()
    {
        RegistrarIngresoFinancieroInputs in = entradas();
        Cobro c;
        c.idCobro = 12;
        c.fechaCobro = QDate(2026, 1, 5);
        c.monto = *parseMonto(u"1500");
        // Blank currency and method stand for fields that hold only spaces. They must give the
        // defaults, PEN and transferencia, and not be kept as they are.
        c.moneda = QStringLiteral(" ");
        c.metodo = QStringLiteral(" ");
        c.referencia = QStringLiteral(" R-9 ");
        c.tipoCobro = QStringLiteral("disposicion");
        c.conceptoFinanciero = QStringLiteral("disposicion_tarjeta");
        // The draft names a ledger, not an account. Ledger 40 belongs to account 1, which must win
        // over the initial account 2.
        c.idInstrumentoLibro = 40;
        c.idEconomico = 8;
        c.economicoGenerica = QStringLiteral("Capital");
        c.nombrePdfVoucher = QStringLiteral("v.pdf");
        c.cobroFileId = QStringLiteral("f-1");
        in.cobroBorrador = c;
        State s(in, kHoy);
        QCOMPARE(s.fecha(), QDate(2026, 1, 5));
        // The amount is shown with two decimals, although it was built from "1500".
        QCOMPARE(s.montoTexto(), QStringLiteral("1500.00"));
        QCOMPARE(s.moneda(), QStringLiteral("PEN"));
        QCOMPARE(s.metodo(), QStringLiteral("transferencia"));
        QCOMPARE(s.referencia(), QStringLiteral("R-9"));
        QCOMPARE(s.naturaleza(), QStringLiteral("disposicion_tarjeta"));
        QCOMPARE(s.cuentaSeleccionada().idCuenta, 1);
        QCOMPARE(s.economico()->idEconomico, 8);
        // Made from the draft's id, 12, and its file id, f-1.
        QCOMPARE(s.idDocumentoVoucher(), QStringLiteral("ingreso_voucher_12_f-1"));
        QVERIFY(!envio(s).cambio->limpiarVoucher);
        s.quitarVoucher();
        State::Envio e = envio(s);
        // Removing the stored voucher needs an explicit mark in the change. A missing file id
        // alone would not tell a removal from a voucher left untouched.
        QVERIFY(e.cambio->limpiarVoucher);
        QVERIFY(!e.ingreso.cobroFileId);
        QCOMPARE(e.cambio->idCobro, 12);
        QCOMPARE(e.cambio->idCuentaEmpresa, std::optional<qint64>(1));
        // A new voucher in its place is sent as the draft's file.
        s.voucherSubido(QStringLiteral("f-2"), QStringLiteral("w.pdf"));
        e = envio(s);
        // The upload takes the mark back, because the update would otherwise ask to clear the
        // voucher and set a new one at once.
        QVERIFY(!e.cambio->limpiarVoucher);
        QCOMPARE(e.ingreso.cobroFileId, std::optional<QString>(QStringLiteral("f-2")));
    }

    // Opened after a loan in the company screen: the locked nature keeps the
    // given codes and ledger whatever account receives it.
    void naturalezaFija()
    {
        RegistrarIngresoFinancieroInputs in = entradas();
        in.conceptoInicial = QStringLiteral("prestamo");
        in.subtipoInicial = QStringLiteral("financiamiento");
        in.montoInicial = QStringLiteral(" 250.00 ");
        // A ledger that none of the accounts has, so if it turns up in the income it can only come
        // from the inputs.
        in.idInstrumentoLibro = 31;
        in.naturalezaFija = true;
        State s(in, kHoy);
        QCOMPARE(s.naturalezaFijaTitulo(), QStringLiteral("Préstamo obtenido"));
        QCOMPARE(s.montoTexto(), QStringLiteral("250.00"));
        // With the nature locked, this choice is ignored, and no error is raised.
        s.elegirNaturaleza(QStringLiteral("disposicion_linea"));
        QCOMPARE(s.naturaleza(), QStringLiteral("prestamo"));
        // Cash moves the receiving account to the petty-cash box, which has no ledger of its own.
        // The income must still carry 31.
        s.elegirMetodo(QStringLiteral("efectivo"));
        const State::Envio e = envio(s);
        QCOMPARE(e.ingreso.idInstrumentoLibro, 31);
        QCOMPARE(e.ingreso.conceptoFinanciero, QStringLiteral("prestamo"));
        QCOMPARE(e.ingreso.subtipoFinanciero, QStringLiteral("financiamiento"));
        // There is no change to send, because no draft was opened: this is a new income.
        QVERIFY(!e.cambio);
    }
};

KORVAN_TEST_MAIN(TstRegistrarIngresoFinancieroState)

} // namespace tst_registrar_ingreso_financiero_state

#include "tst_registrar_ingreso_financiero_state.moc"
