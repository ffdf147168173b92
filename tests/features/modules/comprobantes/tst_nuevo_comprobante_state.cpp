/*
 * Checks the rules behind the voucher sheet by feeding typed text to the state's setters and
 * reading back lines, amounts and messages, with no service behind it. Line tests run small edit
 * scripts through one helper and compare the resulting texts through another, so the order of
 * edits is part of each case. Two ideas recur: the last item line absorbs what the others leave of
 * the total, and an unreadable text counts 0 but is kept as typed. The sizing and step rules are
 * free functions, checked as tables of input and output.
 */
#include "features/modules/comprobantes/forms/nuevo_comprobante_sheet_state.h"

#include "fiscal_fixtures.h"

#include <QTest>

#include "test_main.h"

namespace tst_nuevo_comprobante_state {

// The voucher sheet's state without widgets: the item lines and their
// balance, the document amounts, the step checks and moves, the sizer and
// the title of a confirmed voucher.
class TstNuevoComprobanteState : public QObject
{
    Q_OBJECT

    static GastoPendiente gastoBase()
    {
        return fiscal_fixtures::gasto(R"({"id_gasto":7,"fecha_gasto":"2025-03-01","monto_total":118,"pagado":118})");
    }

    // Each call gives a fresh state over one expense of 118 unless told otherwise. Passing {}
    // gives a state with no base expense, which cannot leave the first step.
    static std::unique_ptr<NuevoComprobanteSheetState> nuevo(QList<GastoPendiente> gastos = {gastoBase()})
    {
        NuevoComprobanteEntrada e;
        e.gastosIniciales = std::move(gastos);
        return std::make_unique<NuevoComprobanteSheetState>(NuevoComprobanteDependencias{}, e);
    }

    // "q|u" per line, as typed.
    static QStringList textos(const NuevoComprobanteSheetState &s)
    {
        // Compares texts, not numbers, which is what tells a computed value from a typed one: a
        // computed quantity has three decimals and a computed price two, while "4" or "12,50"
        // stays as it was entered.
        QStringList out;
        for (const NuevoComprobanteLinea &l : s.detalle())
            out << l.cantidadTexto + QLatin1Char('|') + l.unitarioTexto;
        return out;
    }

    // Edits "i:c:text" (quantity), "i:u:text" (unit price), "i:+" / "i:-"
    // (the stepper), "total:text" and "add" (a new line), in order.
    static void editar(NuevoComprobanteSheetState &s, const QStringList &edits)
    {
        // The named edits are tested first because "add" has a single part, and reading p[1] of it
        // would be out of range. What is neither c nor u is taken as a stepper edit: + goes one
        // thousandth up and anything else one down.
        for (const QString &e : edits) {
            const QStringList p = e.split(QLatin1Char(':'));
            if (p[0] == QLatin1String("total"))
                s.setTotalTexto(p[1]);
            else if (p[0] == QLatin1String("add"))
                s.agregarDetalle();
            else if (p[1] == QLatin1String("c"))
                s.setCantidadTexto(p[0].toInt(), p[2]);
            else if (p[1] == QLatin1String("u"))
                s.setUnitarioTexto(p[0].toInt(), p[2]);
            else
                s.nudgeCantidadMilesimo(p[0].toInt(), p[1] == QLatin1String("+") ? 1 : -1);
        }
    }

private slots:
    void lineas_data()
    {
        // The last line is the balance line. Typing its price recomputes its quantity, and typing
        // a quantity without a price computes the price. While the other lines leave a positive
        // remainder of the total, its effective amount is that remainder, not the product of its
        // own texts.
        QTest::addColumn<QStringList>("edits");
        QTest::addColumn<QStringList>("lineas");
        QTest::addColumn<QString>("efectivoUltima");
        QTest::addColumn<bool>("cuadra");

        QTest::newRow("un precio de 59 sobre 118 da 2.000")
            << QStringList{"total:118.00", "0:u:59"} << QStringList{"2.000|59"} << "118.00" << true;
        QTest::newRow("una cantidad de 4 sin precio da 29.50")
            << QStringList{"total:118.00", "0:c:4"} << QStringList{"4|29.50"} << "118.00" << true;
        // The last edit raises the free line to 3 × 12 = 36, which leaves 64 for the other. 64 /
        // 35 is rounded to 1.829, whose product would be 64.015, yet the effective amount is
        // exactly 64.00, so the rounding does not upset the balance.
        QTest::newRow("la línea de saldo sigue a la libre: 64 / 35 = 1.829")
            << QStringList{"0:c:3", "0:u:10", "add", "total:100.00", "1:u:35", "0:u:12"}
            << QStringList{"3|12", "1.829|35"} << "64.00" << true;
        QTest::newRow("saldo de 2 líneas antes del cambio: 70 / 35 = 2.000")
            << QStringList{"0:c:3", "0:u:10", "add", "total:100.00", "1:u:35"} << QStringList{"3|10", "2.000|35"}
            << "70.00" << true;
        // The free line takes 10 × 12 = 120 of a total of 100. With nothing left to absorb, the
        // last line keeps its texts and counts its own 1 × 5, and the lines do not balance.
        QTest::newRow("saldo negativo (-20.00): nada se recalcula")
            << QStringList{"0:c:10", "0:u:12", "add", "1:u:5", "total:100.00"} << QStringList{"10|12", "1.000|5"}
            << "5.00" << false;
        // The price first gives a quantity of 2.000. Typing 3 replaces it without touching the
        // price, and the line still counts 118.00, not 3 × 59 = 177.
        QTest::newRow("con precio, teclear cantidad lo conserva")
            << QStringList{"total:118.00", "0:u:59", "0:c:3"} << QStringList{"3|59"} << "118.00" << true;
        // The stepper lets the price give way instead: 2.000 becomes 2.001, and 118 / 2.001 rounds
        // to 58.97.
        QTest::newRow("el + del paso recalcula el precio")
            << QStringList{"total:118.00", "0:u:59", "0:+"} << QStringList{"2.001|58.97"} << "118.00" << true;
        QTest::newRow("el - no baja de 0.001")
            << QStringList{"0:c:0.001", "0:-"} << QStringList{"0.001|"} << "0.00" << false;
        QTest::newRow("precio con coma decimal 12,50")
            << QStringList{"0:c:2", "0:u:12,50", "total:25"} << QStringList{"2|12,50"} << "25.00" << true;
        QTest::newRow("cantidad con coma 1,250 es 1.25")
            << QStringList{"total:10", "0:u:8", "0:c:1,250"} << QStringList{"1,250|8"} << "10.00" << true;
        // The unreadable price makes the line worth 0.00, which is within the 0.02 margin of a
        // total of 0.01, so it balances. Balance alone therefore does not prove that the texts can
        // be read.
        QTest::newRow("precio ilegible 1.234,50 cuenta 0")
            << QStringList{"0:u:1.234,50", "total:0.01"} << QStringList{"1.000|1.234,50"} << "0.00" << true;
        QTest::newRow("total de 0.01 o menos: ninguna línea de saldo")
            << QStringList{"0:c:2", "0:u:3", "total:0.01"} << QStringList{"2|3"} << "6.00" << false;
    }

    void lineas()
    {
        QFETCH(QStringList, edits);
        QFETCH(QStringList, lineas);
        QFETCH(QString, efectivoUltima);
        QFETCH(bool, cuadra);
        auto s = nuevo();
        editar(*s, edits);
        QCOMPARE(textos(*s), lineas);
        QCOMPARE(s->importeItemEfectivoLinea(static_cast<int>(s->detalle().size()) - 1).toString(2), efectivoUltima);
        QCOMPARE(s->cuadraCorrectamente(), cuadra);
        // The program's own writes never leave the listeners deaf.
        QVERIFY(!s->ignorandoCambioCantidad());
        QVERIFY(!s->ignorandoCambioUnitario());
    }

    void cuadre_data()
    {
        QTest::addColumn<QString>("total");
        QTest::addColumn<QString>("unitarioLibre");
        QTest::addColumn<QString>("unitarioSaldo");
        QTest::addColumn<QString>("diferencia");
        QTest::addColumn<bool>("cuadra");
        // The free line reaches the total, so the last line counts its own amount.
        QTest::newRow("0.02 de más cuadra") << "100.00" << "100" << "0.02" << "-0.02" << true;
        // The difference is the total minus the lines, here 100 − 100.03 = −0.03. The margin takes
        // in 0.02 itself and ends before this.
        QTest::newRow("0.03 de más no") << "100.00" << "100" << "0.03" << "-0.03" << false;
        QTest::newRow("exacto") << "100.00" << "100" << "" << "0.00" << true;
        // The difference is zero here as well, so a missing total has to be ruled out on its own.
        QTest::newRow("total 0 nunca cuadra") << "" << "" << "" << "0.00" << false;
    }

    void cuadre()
    {
        QFETCH(QString, total);
        QFETCH(QString, unitarioLibre);
        QFETCH(QString, unitarioSaldo);
        QFETCH(QString, diferencia);
        QFETCH(bool, cuadra);
        auto s = nuevo();
        // The free price is set before the total and the balance price last. By then the remainder
        // is zero, so the last quantity stays at 1 and the line is worth just its typed price.
        s->agregarDetalle();
        s->setUnitarioTexto(0, unitarioLibre);
        s->setTotalTexto(total);
        s->setUnitarioTexto(1, unitarioSaldo);
        QCOMPARE(s->diferenciaConTotalComprobante().toString(2), diferencia);
        QCOMPARE(s->cuadraCorrectamente(), cuadra);
    }

    void actualizarLineaRestauraBanderas()
    {
        auto s = nuevo();
        s->setTotalTexto(QStringLiteral("118"));
        // Writes both texts from numbers, with three decimals for the quantity and two for the
        // price. If an ignore flag stayed up afterwards, the 59 typed below would leave the
        // quantity at 4.000 instead of giving 118 / 59 = 2.000.
        s->actualizarLineaCantidadYUnitario(0, Decimal::fromInteger(4), Decimal::fromString(u"29.5").value());
        QCOMPARE(textos(*s), QStringList{"4.000|29.50"});
        QVERIFY(!s->ignorandoCambioCantidad());
        QVERIFY(!s->ignorandoCambioUnitario());
        // The listeners hear the next typed edit again.
        s->setUnitarioTexto(0, QStringLiteral("59"));
        QCOMPARE(textos(*s), QStringList{"2.000|59"});
    }

    void estructura()
    {
        auto s = nuevo();
        QCOMPARE(s->detalle().size(), 1);
        QVERIFY2(!s->quitarDetalle(0), "the only line stays");
        s->agregarDetalle();
        QCOMPARE(s->detalle().size(), 2);
        QCOMPARE(s->detalle().at(1).idGasto, std::optional<qint64>(7));
        QVERIFY(s->quitarDetalle(0));
        QCOMPARE(s->detalle().size(), 1);

        // Typed items: the empty line is left out, the others keep their numbers.
        s->agregarDetalle();
        s->setDescripcion(0, QStringLiteral("Peaje"));
        s->setCantidadTexto(0, QStringLiteral("2"));
        s->setUnitarioTexto(0, QStringLiteral("12,50"));
        s->setCantidadTexto(1, QString());
        const QList<ComprobanteDetalleApiDraft> items = s->detalleApiItems();
        QCOMPARE(items.size(), 1);
        QCOMPARE(items[0].descripcion, QStringLiteral("Peaje"));
        QCOMPARE(items[0].cantidad, Decimal::fromInteger(2));
        QCOMPARE(items[0].precioUnitario.toString(2), QStringLiteral("12.50"));
        QCOMPARE(items[0].idGasto, std::optional<qint64>(7));

        // Each field is moved off its starting value first, or the reset would have nothing to
        // show. The lines go back to one as well, with quantity 1.000 and no price.
        s->setTipo(QStringLiteral("boleta"));
        s->setSerie(QStringLiteral("B001"));
        s->setTotalTexto(QStringLiteral("25"));
        s->setRucClienteDocumento(QStringLiteral("20123456789"));
        s->limpiarParteGeneral();
        QCOMPARE(s->tipo(), QStringLiteral("factura"));
        QCOMPARE(s->moneda(), QStringLiteral("PEN"));
        QVERIFY(s->serie().isEmpty());
        QVERIFY(s->totalTexto().isEmpty());
        QVERIFY(s->rucClienteDocumento().isEmpty());
        QCOMPARE(textos(*s), QStringList{"1.000|"});
    }

    void textoIlegibleRetieneElPaso()
    {
        auto s = nuevo();
        s->setSerie(QStringLiteral("F001"));
        s->setNumero(QStringLiteral("1"));
        s->setRuc(QStringLiteral("20111111111"));
        s->setTotalTexto(QStringLiteral("118"));
        QVERIFY(s->pasoSiguiente());
        QVERIFY(s->pasoSiguiente());
        QVERIFY(s->listoParaGuardarBorradorNuevo());
        // Typed on the items step, an unreadable price holds the save with its own message while
        // the text stays in the field. A readable price clears the problem with no other action,
        // and neither edit moves the step.
        s->setUnitarioTexto(0, QStringLiteral("1.234,50"));
        QCOMPARE(s->detalle().at(0).unitarioTexto, QStringLiteral("1.234,50"));
        QVERIFY(!s->listoParaGuardarBorradorNuevo());
        QCOMPARE(s->problemaPasoSiguiente(), std::optional<QString>(QStringLiteral("Inválido")));
        s->setUnitarioTexto(0, QStringLiteral("118"));
        QCOMPARE(s->problemaPasoSiguiente(), std::nullopt);
        QCOMPARE(s->paso(), NuevoComprobantePaso::items);
    }

    void lineasFijasDeUnPagoParaTodos()
    {
        // Both expenses point to payment 40, whose mode is para_todos. Selecting that payment
        // fixes the lines at one for each expense, so removing is refused and adding does nothing.
        const QList<GastoPendiente> gastos = fiscal_fixtures::gastos(R"([
            {"id_gasto":1,"fecha_gasto":"2025-03-01","id_pago_referencia_comprobantes":40},
            {"id_gasto":2,"fecha_gasto":"2025-03-02","id_pago_referencia_comprobantes":40}])");
        auto s = nuevo(gastos);
        s->setPagoSel(fiscal_fixtures::pago(R"({"id_pago":40,"id_organizacion":1,"monto":200,
            "meta_json":{"comprobante_modo":"para_todos"}})"));
        QVERIFY(s->detalleMultiGastoFijo());
        QCOMPARE(s->detalle().size(), 2);
        QVERIFY2(!s->quitarDetalle(1), "a for-all payment keeps one line per expense");
        s->agregarDetalle();
        QCOMPARE(s->detalle().size(), 2);
    }

    void montos_data()
    {
        // The typed total is the document's full amount, and the rest is derived from it. For a
        // factura it holds 18% IGV, so 118 / 1.18 = 100; the other types here carry none, and
        // their subtotal equals the total.
        QTest::addColumn<QString>("tipo");
        QTest::addColumn<bool>("retencion");
        QTest::addColumn<QString>("total");
        QTest::addColumn<QStringList>("montos"); // subtotal, igv, retención, neto

        QTest::newRow("factura 118") << "factura" << false << "118.00" << QStringList{"100.00", "18.00", "0.00", "118.00"};
        // 8% of 1000 is 80, held back from the payment, so the amount to settle drops to 920 while
        // the subtotal stays whole.
        QTest::newRow("RH 1000 con retención")
            << "recibo por honorarios" << true << "1000" << QStringList{"1000.00", "0.00", "80.00", "920.00"};
        QTest::newRow("RH sin retención")
            << "recibo por honorarios" << false << "1000" << QStringList{"1000.00", "0.00", "0.00", "1000.00"};
        QTest::newRow("boleta 50") << "boleta" << false << "50" << QStringList{"50.00", "0.00", "0.00", "50.00"};
        QTest::newRow("nota de crédito sin IGV")
            << "nota de crédito" << false << "118" << QStringList{"118.00", "0.00", "0.00", "118.00"};
        QTest::newRow("1,250 son 1250") << "boleta" << false << "1,250" << QStringList{"1250.00", "0.00", "0.00", "1250.00"};
        QTest::newRow("1.234,56 no se lee: 0") << "factura" << false << "1.234,56" << QStringList{"0.00", "0.00", "0.00", "0.00"};
    }

    void montos()
    {
        QFETCH(QString, tipo);
        QFETCH(bool, retencion);
        QFETCH(QString, total);
        QFETCH(QStringList, montos);
        auto s = nuevo();
        // The type goes first because a change of type can clear the withholding flag.
        s->setTipo(tipo);
        s->setAplicaRetencionRh(retencion);
        s->setTotalTexto(total);
        const QStringList leidos{s->subtotalCalculado().toString(2), s->igvCalculado().toString(2),
                                 s->retencionRhCalculada().toString(2), s->totalParaCuadrePago().toString(2)};
        QCOMPARE(leidos, montos);
    }

    void cambioDeTipo()
    {
        auto s = nuevo();
        // A chosen book row does not survive a change of type: moving to boleta drops it and
        // leaves the mode at escanear, and nothing keeps the row for a later return to factura.
        s->setCompraLibroSel(QJsonObject{{"id_row", 3}});
        s->setTipo(QStringLiteral("boleta"));
        QCOMPARE(s->modo(), NuevoComprobanteModo::escanear);
        QVERIFY(!s->compraLibroSel());
        s->setTipo(QStringLiteral("factura"));
        QVERIFY2(!s->compraLibroSel(), "the book row does not come back");

        // The flag is cleared on leaving the type, not just ignored, so returning to it starts
        // without withholding.
        s->setTipo(QStringLiteral("recibo por honorarios"));
        s->setAplicaRetencionRh(true);
        s->setTipo(QStringLiteral("factura"));
        QVERIFY(!s->aplicaRetencionRh());
        s->setTipo(QStringLiteral("recibo por honorarios"));
        QVERIFY(!s->aplicaRetencionRh());
    }

    void rucEmpresa_data()
    {
        // The message needs both numbers, a client RUC of full length and a real difference.
        // Spaces around the company's number don't count, and a ten-digit client number is passed
        // over because a whole RUC has eleven.
        QTest::addColumn<QString>("cliente");
        QTest::addColumn<QString>("empresa");
        QTest::addColumn<bool>("bloquea");
        QTest::newRow("distintos") << "20111111111" << "20222222222" << true;
        QTest::newRow("iguales") << "20222222222" << " 20222222222 " << false;
        QTest::newRow("cliente de 10 dígitos") << "2011111111" << "20222222222" << false;
        QTest::newRow("sin RUC de empresa") << "20111111111" << "" << false;
        QTest::newRow("sin RUC de cliente") << "" << "20222222222" << false;
    }

    void rucEmpresa()
    {
        QFETCH(QString, cliente);
        QFETCH(QString, empresa);
        QFETCH(bool, bloquea);
        auto s = nuevo();
        s->setRucClienteDocumento(cliente);
        s->setRucEmpresa(empresa.isEmpty() ? std::nullopt : std::optional<QString>(empresa));
        const std::optional<QString> m = s->mensajeSiRucClienteNoCoincideConEmpresa();
        QCOMPARE(m.has_value(), bloquea);
        if (bloquea)
            QCOMPARE(*m, QStringLiteral("El RUC del cliente en el comprobante (20111111111) no coincide con el RUC "
                                        "de la empresa en configuración (20222222222)."));
    }

    void pasosPermitidos_data()
    {
        // Moves go one step at a time in either direction. A jump from 1 to 3 would pass over the
        // checks of the second step, and staying is not a move.
        QTest::addColumn<int>("desde");
        QTest::addColumn<int>("hacia");
        QTest::addColumn<bool>("permitido");
        QTest::newRow("1 → 2") << 0 << 1 << true;
        QTest::newRow("2 → 3") << 1 << 2 << true;
        QTest::newRow("3 → 2") << 2 << 1 << true;
        QTest::newRow("2 → 1") << 1 << 0 << true;
        QTest::newRow("1 → 3 no") << 0 << 2 << false;
        QTest::newRow("3 → 1 no") << 2 << 0 << false;
        QTest::newRow("quedarse no") << 1 << 1 << false;
    }

    void pasosPermitidos()
    {
        QFETCH(int, desde);
        QFETCH(int, hacia);
        QFETCH(bool, permitido);
        QCOMPARE(nuevoComprobantePasoPermitido(static_cast<NuevoComprobantePaso>(desde),
                                               static_cast<NuevoComprobantePaso>(hacia)),
                 permitido);
    }

    void chequeosDePaso_data()
    {
        QTest::addColumn<QStringList>("campos"); // serie, número, RUC, razón social, total, RUC del cliente
        QTest::addColumn<QString>("problema");
        QTest::addColumn<bool>("error");
        QTest::addColumn<bool>("avanza");
        QTest::newRow("completo") << QStringList{"F001", "12", "20111111111", "", "118", ""} << "" << false << true;
        QTest::newRow("solo razón social") << QStringList{"F001", "12", "", "ACME", "118", ""} << "" << false << true;
        QTest::newRow("serie vacía") << QStringList{"", "12", "20111111111", "", "118", ""} << "Requerido" << false
                                     << false;
        QTest::newRow("sin proveedor")
            << QStringList{"F001", "12", " ", "", "118", ""} << "Ingresa al menos RUC o razón social del proveedor"
            << false << false;
        // An unreadable total counts 0, so it gets the message for a total that isn't above zero.
        QTest::newRow("total ilegible: el mensaje del campo")
            << QStringList{"F001", "12", "20111111111", "", "1.234,50", ""} << "Mayor a 0" << false << false;
        // Of these rows this alone is flagged as an error; the other problems hold the step
        // without that flag.
        QTest::newRow("RUC del cliente ajeno")
            << QStringList{"F001", "12", "20111111111", "", "118", "20999999999"}
            << "El RUC del cliente en el comprobante (20999999999) no coincide con el RUC de la empresa en "
               "configuración (20222222222)."
            << true << false;
    }

    void chequeosDePaso()
    {
        QFETCH(QStringList, campos);
        QFETCH(QString, problema);
        QFETCH(bool, error);
        QFETCH(bool, avanza);
        auto s = nuevo();
        // The checks belong to the current step, so the state has to be on the second one first.
        // Problem and error flag are read before the move, because a successful one changes which
        // checks apply.
        QVERIFY(s->pasoSiguiente());
        s->setSerie(campos[0]);
        s->setNumero(campos[1]);
        s->setRuc(campos[2]);
        s->setRazonSocial(campos[3]);
        s->setTotalTexto(campos[4]);
        s->setRucClienteDocumento(campos[5]);
        s->setRucEmpresa(QStringLiteral("20222222222"));
        QCOMPARE(s->problemaPasoSiguiente().value_or(QString()), problema);
        QCOMPARE(s->problemaEsError(), error);
        QCOMPARE(s->pasoSiguiente(), avanza);
        QCOMPARE(s->paso(), avanza ? NuevoComprobantePaso::items : NuevoComprobantePaso::datos);
        // Going back discards nothing.
        QVERIFY(s->pasoAnterior());
        QCOMPARE(s->totalTexto(), campos[4]);
    }

    void pasoUnoSinGastoBase()
    {
        auto s = nuevo({});
        QCOMPARE(s->problemaPasoSiguiente(), std::optional<QString>(QStringLiteral("Selecciona el gasto base para el comprobante")));
        QVERIFY(!s->pasoSiguiente());
        QVERIFY2(!s->pasoAnterior(), "on the first step back closes the sheet");
        QCOMPARE(s->paso(), NuevoComprobantePaso::origen);
    }

    void ajusteDeAltura_data()
    {
        // The result is a fraction of the window height, kept between 0.72 and 0.98. Content of
        // 600 in 1000 gives 0.807, above the bare 0.6, so more than the content is counted. From
        // 0.72 that is worth a change; from 0.80 the gap of 0.007 is too small. An open keyboard
        // or a window without height gives no answer.
        QTest::addColumn<double>("contenido");
        QTest::addColumn<double>("ventana");
        QTest::addColumn<double>("inset");
        QTest::addColumn<double>("actual");
        QTest::addColumn<double>("objetivo"); // -1: nothing changes
        QTest::newRow("contenido corto: piso 0.72") << 200.0 << 1000.0 << 0.0 << 0.78 << 0.72;
        QTest::newRow("contenido largo: 0.98") << 2000.0 << 1000.0 << 0.0 << 0.78 << 0.98;
        QTest::newRow("a medida") << 600.0 << 1000.0 << 0.0 << 0.72 << 0.807;
        QTest::newRow("dentro del umbral") << 600.0 << 1000.0 << 0.0 << 0.80 << -1.0;
        QTest::newRow("con teclado nada") << 600.0 << 1000.0 << 300.0 << 0.72 << -1.0;
        QTest::newRow("sin altura nada") << 600.0 << 0.0 << 0.0 << 0.72 << -1.0;
    }

    void ajusteDeAltura()
    {
        QFETCH(double, contenido);
        QFETCH(double, ventana);
        QFETCH(double, inset);
        QFETCH(double, actual);
        QFETCH(double, objetivo);
        const std::optional<double> r = nuevo_comprobante_altura::ajusteAContenido(contenido, ventana, inset, actual);
        if (objetivo < 0) {
            QVERIFY(!r);
            return;
        }
        QVERIFY(r);
        QVERIFY2(qAbs(*r - objetivo) < 1e-9, qPrintable(QString::number(*r)));
    }

    void restaurarAbierta()
    {
        // 0.5 is far from the open 0.78 and is restored; 0.785 is near enough to be left alone.
        QCOMPARE(nuevo_comprobante_altura::restaurarAbierta(0.5), std::optional<double>(0.78));
        QVERIFY(!nuevo_comprobante_altura::restaurarAbierta(0.785));
        QCOMPARE(nuevoComprobanteIsoDate(QDate(2025, 3, 7)), QStringLiteral("2025-03-07"));
    }

    void campoEnfocadoALaVista_data()
    {
        // The field leaves 560 − 60 = 500 free, and 0.42 of that is 210. So 900 − 210 = 690; 100 −
        // 210 is negative and stops at 0; 1900 − 210 = 1690 stops at the scroll maximum of 1500.
        QTest::addColumn<int>("campoY");
        QTest::addColumn<int>("maximo");
        QTest::addColumn<int>("desplazamiento");
        // A 60 px field in a 560 px viewport sits 210 px below its top.
        QTest::newRow("a 0.42 del área visible") << 900 << 2000 << 690;
        QTest::newRow("arriba no baja de 0") << 100 << 2000 << 0;
        QTest::newRow("al final se queda en el máximo") << 1900 << 1500 << 1500;
    }

    void campoEnfocadoALaVista()
    {
        QFETCH(int, campoY);
        QFETCH(int, maximo);
        QFETCH(int, desplazamiento);
        QCOMPARE(nuevo_comprobante_altura::desplazamientoFoco(campoY, 60, 560, maximo), desplazamiento);
    }

    void titulo_data()
    {
        QTest::addColumn<QString>("serie");
        QTest::addColumn<QString>("numero");
        QTest::addColumn<QJsonObject>("fila");
        QTest::addColumn<QString>("titulo");
        QTest::newRow("serie y número") << "F001" << "123" << QJsonObject() << "Factura · F001-123";
        QTest::newRow("solo número") << "" << "123" << QJsonObject() << "Factura · -123";
        // A serie of one space is blank. With no number either, the title falls back to the id,
        // padded to eight digits, and without an id to a fixed text.
        QTest::newRow("id 42") << " " << "" << QJsonObject{{"id_comprobante", 42}} << "COMP-00000042";
        QTest::newRow("sin id") << "" << "" << QJsonObject() << "Comprobante confirmado";
    }

    void titulo()
    {
        QFETCH(QString, serie);
        QFETCH(QString, numero);
        QFETCH(QJsonObject, fila);
        QFETCH(QString, titulo);
        NuevoComprobanteEntrada e;
        e.soloLectura = true;
        if (!fila.isEmpty())
            e.comprobanteInicial = fila;
        NuevoComprobanteSheetState s({}, e);
        s.setSerie(serie);
        s.setNumero(numero);
        QCOMPARE(s.tituloComprobanteConfirmado(), titulo);
    }

    void cabeceraConfirmado_data()
    {
        // The type fills the first place left empty: below the name when there is no RUC, above
        // the RUC when there is no name. With neither it appears once, on top, and the second line
        // is empty.
        QTest::addColumn<QString>("razon");
        QTest::addColumn<QString>("ruc");
        QTest::addColumn<QString>("principal");
        QTest::addColumn<QString>("secundaria");
        QTest::newRow("razón social y RUC") << "Grifos del Sur SAC" << "20111111111" << "Grifos del Sur SAC"
                                            << "RUC 20111111111";
        QTest::newRow("solo razón social: el tipo debajo") << "Grifos del Sur SAC" << " " << "Grifos del Sur SAC"
                                                           << "Boleta";
        QTest::newRow("solo RUC: el tipo arriba") << "" << "20111111111" << "Boleta" << "RUC 20111111111";
        QTest::newRow("nada: solo el tipo") << "" << "" << "Boleta" << "";
    }

    void cabeceraConfirmado()
    {
        QFETCH(QString, razon);
        QFETCH(QString, ruc);
        QFETCH(QString, principal);
        QFETCH(QString, secundaria);
        auto s = nuevo();
        s->setTipo(QStringLiteral("boleta"));
        s->setRazonSocial(razon);
        s->setRuc(ruc);
        s->setFechaEmision(QDate(2025, 3, 7));
        const NuevoComprobanteSheetState::CabeceraConfirmado c = s->cabeceraConfirmado();
        QCOMPARE(c.principal, principal);
        QCOMPARE(c.secundaria, secundaria);
        QVERIFY2(c.fecha.contains(QLatin1String("2025")), qPrintable(c.fecha));
    }
};

KORVAN_TEST_MAIN(TstNuevoComprobanteState)

} // namespace tst_nuevo_comprobante_state

#include "tst_nuevo_comprobante_state.moc"
