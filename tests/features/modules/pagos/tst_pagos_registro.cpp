/*
 * Checks the rules that decide what registering a payment does with the selected expenses: start a
 * new payment, open a draft, show a menu or only give a notice. listas() is the common scene of
 * expenses and payment groups; a test builds a PagosCtrlLookup from it, picks expenses by id with
 * seleccion() and hands both to the rule. Further tests follow the flow into choosing the account,
 * preparing the lines of a payment to open, closing by exception and the menu labels. Many table
 * values rest on the amounts and links in listas(), so a change there reaches several tests.
 */
#include "core/formatting/app_format.h"
#include "features/modules/pagos/domain/pagos_registro.h"

#include <QJsonObject>
#include <QTest>
#include "pagos_test_rows.h"
#include "test_main.h"
#include "test_metatypes.h"

namespace tst_pagos_registro {

namespace {

using pagos_test_rows::dec;
using pagos_test_rows::gasto;
using Accion = PagosDecisionRegistro::Accion;

// The ledger instrument is 500 plus the payment id, so payment 7 gets 507, and apertura() builds
// its matching account on that number. Passing std::nullopt as the date makes an undated payment.
Pago pago(qint64 id, const char *estado, std::optional<QDate> fecha = QDate(2025, 3, 10))
{
    Pago p;
    p.idPago = id;
    p.estado = QString::fromLatin1(estado);
    p.fechaPago = fecha;
    p.idInstrumentoLibro = 500 + id;
    return p;
}

// 100 is pending whatever the draft holds, so the balance left is the difference: 60 in draft
// leaves 40, and the default of 100 leaves nothing. decision() uses both cases.
GastoPendiente enBorrador(qint64 id, qint64 borrador, const char *monto = "100")
{
    GastoPendiente g = gasto(id);
    g.montoEnBorrador = dec(monto);
    g.idPagoBorrador = borrador;
    g.pendiente = dec("100");
    return g;
}

// An expense as a payment's group carries it, with the part that this payment applied to it.
GastoPendiente aplicado(qint64 id, const char *monto)
{
    GastoPendiente g = gasto(id);
    g.montoAplicadoEnPago = dec(monto);
    return g;
}

// Paid whole by confirmed payment `pago`.
GastoPendiente pagado(qint64 id, qint64 pago)
{
    GastoPendiente g = gasto(id);
    g.pagado = dec("100");
    g.pendiente = Decimal();
    // A confirmed payment is linked through this field, while a draft is linked through
    // idPagoBorrador.
    g.idPagoReferenciaComprobantes = pago;
    return g;
}

// The origin in the JSON metadata is the one difference from a plain expense, so it is what the
// account rules can tell a company SPOT detraction by.
GastoPendiente spotEmpresa(qint64 id)
{
    GastoPendiente g = gasto(id);
    g.metaJson = QJsonObject{{QStringLiteral("origen"), QStringLiteral("detraccion_spot")}};
    return g;
}

CuentaBancaria cuenta(qint64 id)
{
    CuentaBancaria c;
    c.idCuenta = id;
    c.banco = QStringLiteral("Banco %1").arg(id);
    return c;
}

// 1 and 2 in draft 7; 3 in draft 8; 4 free; 5 with a draft amount but no
// draft; 6 paid whole by confirmed 9; 10 owes 40 after confirmed 9 paid 60;
// 11 paid by draft 7 whole (nothing owed, all in draft).
PagosListas listas()
{
    PagosListas l;
    GastoPendiente g5 = gasto(5);
    g5.montoEnBorrador = dec("20");
    GastoPendiente g10 = gasto(10);
    g10.pagado = dec("60");
    g10.pendiente = dec("40");
    g10.idPagoReferenciaComprobantes = 9;
    GastoPendiente g11 = enBorrador(11, 7);
    g11.pendiente = dec("100");
    l.gastos = {enBorrador(1, 7, "60"), enBorrador(2, 7, "60"), enBorrador(3, 8), gasto(4), g5, pagado(6, 9), g10, g11};
    // The groups repeat the links set on the expenses above: 1, 2 and 11 with payment 7, 3 with 8,
    // 6 and 10 with 9. A change to one side has to be made on the other too.
    l.pagosAgrupados = {
        {pago(7, "borrador"), {aplicado(1, "60"), aplicado(2, "60"), aplicado(11, "100")}},
        {pago(8, "borrador", QDate(2025, 3, 12)), {aplicado(3, "100")}},
        {pago(9, "confirmado"), {aplicado(6, "100"), aplicado(10, "60")}},
    };
    return l;
}

// Keeps the order of the ids. Each id must exist in the lookup, because the result of gastoPorId()
// is dereferenced directly.
QList<GastoPendiente> seleccion(const PagosCtrlLookup &ctrl, const QList<qint64> &ids)
{
    QList<GastoPendiente> out;
    for (qint64 id : ids)
        out.append(*ctrl.gastoPorId(id));
    return out;
}

// Order is kept, because the order of the related payments is part of what is tested.
QList<qint64> idsPago(const QList<PagoConGastosGrupo> &grupos)
{
    QList<qint64> out;
    for (const PagoConGastosGrupo &g : grupos)
        out.append(g.pago.idPago);
    return out;
}

QList<qint64> idsGasto(const QList<GastoPendiente> &gastos)
{
    QList<qint64> out;
    for (const GastoPendiente &g : gastos)
        out.append(g.idGasto);
    return out;
}

} // namespace

// Each test builds its own lookup, accounts and rows and the class has no fields, so a test can be
// run alone.
class TstPagosRegistro : public QObject
{
    Q_OBJECT
private slots:
    void reglasBorrador_data();
    void reglasBorrador();
    void registrarSeleccion();
    void cuentaRegistrar_data();
    void cuentaRegistrar();
    void banda();
    void relacionados();
    void decision_data();
    void decision();
    void pagoDirecto_data();
    void pagoDirecto();
    void apertura_data();
    void apertura();
    void excepcion_data();
    void excepcion();
    void etiquetasMenu_data();
    void etiquetasMenu();
};

void TstPagosRegistro::reglasBorrador_data()
{
    QTest::addColumn<QList<qint64>>("ids");
    // 0 stands for "no single draft", which works because no payment in listas() has that id.
    QTest::addColumn<qint64>("unico");
    QTest::addColumn<bool>("varios");
    QTest::addColumn<bool>("mezcla");
    QTest::newRow("nothing") << QList<qint64>{} << qint64(0) << false << false;
    QTest::newRow("one draft") << QList<qint64>{1, 2} << qint64(7) << false << false;
    // Expense 1 is in draft 7 and expense 3 in draft 8, so there is no single draft to name.
    QTest::newRow("two drafts") << QList<qint64>{1, 3} << qint64(0) << true << false;
    // Expense 4 has neither a draft id nor a draft amount, which makes it free and the selection a
    // mix.
    QTest::newRow("draft and free") << QList<qint64>{1, 4} << qint64(0) << false << true;
    QTest::newRow("draft amount without draft id") << QList<qint64>{5} << qint64(0) << false << false;
    // Expense 5 has 20 in draft but no draft id. It adds no second draft and is not free either,
    // so 7 remains the only draft and there is no mix.
    QTest::newRow("a draft amount without id beside a draft") << QList<qint64>{1, 5} << qint64(7) << false << false;
}

void TstPagosRegistro::reglasBorrador()
{
    QFETCH(QList<qint64>, ids);
    QFETCH(qint64, unico);
    QFETCH(bool, varios);
    QFETCH(bool, mezcla);
    const auto ctrl = PagosCtrlLookup::from(listas());
    const QList<GastoPendiente> s = seleccion(*ctrl, ids);
    QCOMPARE(idPagoBorradorUnicoDeSeleccion(*ctrl, s).value_or(0), unico);
    QCOMPARE(seleccionEsUnicoBorrador(*ctrl, s), unico > 0);
    QCOMPARE(seleccionVariosBorradoresActivos(*ctrl, s), varios);
    QCOMPARE(seleccionMezclaBorradorConGastosLibres(s), mezcla);
}

void TstPagosRegistro::registrarSeleccion()
{
    using Paso = PagosRegistroSeleccion::Paso;
    const auto ctrl = PagosCtrlLookup::from(listas());
    QCOMPARE(decidirRegistrarSeleccion(*ctrl, {}).paso, Paso::nada);
    // Both expenses belong to draft 7, so the next step is to fetch that draft and not to start a
    // second payment for the same money.
    const PagosRegistroSeleccion uno = decidirRegistrarSeleccion(*ctrl, seleccion(*ctrl, {1, 2}));
    QCOMPARE(uno.paso, Paso::buscarBorrador);
    QCOMPARE(uno.idBorrador, std::optional<qint64>(7));
    const PagosRegistroSeleccion varios = decidirRegistrarSeleccion(*ctrl, seleccion(*ctrl, {1, 3}));
    QCOMPARE(varios.paso, Paso::aviso);
    QCOMPARE(varios.aviso, QStringLiteral("Los gastos seleccionados pertenecen a varios pagos en borrador. "
                                          "Confírmalos uno por uno desde «Pagados › Por operación»."));
    // The free expense comes first here, so the mix has to be seen from the whole selection and
    // not from its first row.
    const PagosRegistroSeleccion mezcla = decidirRegistrarSeleccion(*ctrl, seleccion(*ctrl, {4, 1}));
    QCOMPARE(mezcla.paso, Paso::aviso);
    QVERIFY(mezcla.aviso.startsWith(QStringLiteral("Hay gastos con borrador y otros sin borrador")));
    // Draft amounts without an active draft register a new payment.
    QCOMPARE(decidirRegistrarSeleccion(*ctrl, seleccion(*ctrl, {5})).paso, Paso::nuevo);

    // The state is compared without outer blanks or case, and nullopt means that the draft can be
    // used.
    QCOMPARE(avisoBorradorNoDisponible(pago(7, " Borrador ")), std::nullopt);
    // A payment that could not be loaded and one that is no longer a draft get different notices.
    QCOMPARE(avisoBorradorNoDisponible(std::nullopt).value_or(QString()),
             QStringLiteral("No se pudo cargar el borrador. Recarga la lista o ábrelo desde «Pagados › Por operación»."));
    QCOMPARE(avisoBorradorNoDisponible(pago(7, "confirmado")).value_or(QString()),
             QStringLiteral("Este pago ya no está en borrador; recarga la lista."));
}

void TstPagosRegistro::cuentaRegistrar_data()
{
    QTest::addColumn<QString>("tipo");
    QTest::addColumn<bool>("hayDetracciones");
    // Account 1 is the selected one and account 2 the detractions one, as cuentaRegistrar() sets
    // them up.
    QTest::addColumn<qint64>("esperada");
    QTest::newRow("nothing selected") << "" << true << qint64(1);
    QTest::newRow("company SPOT detractions") << "spot" << true << qint64(1);
    QTest::newRow("taxes, from the detractions account") << "impuestos" << true << qint64(2);
    // With no detractions account, taxes fall back to the selected account.
    QTest::newRow("taxes, no detractions account") << "impuestos" << false << qint64(1);
    // One expense that is not a tax is enough to bring the choice back to the selected account.
    QTest::newRow("taxes mixed with another expense") << "mixto" << true << qint64(1);
}

void TstPagosRegistro::cuentaRegistrar()
{
    QFETCH(QString, tipo);
    QFETCH(bool, hayDetracciones);
    QFETCH(qint64, esperada);
    GastoPendiente impuesto = gasto(1);
    // This genérica is what sets the tax apart from the plain gasto(2) of the mixed case.
    impuesto.economicoGenerica = QStringLiteral("Impuestos");
    QList<GastoPendiente> gastos;
    if (tipo == QLatin1String("spot"))
        gastos = {spotEmpresa(1), spotEmpresa(2)};
    else if (tipo == QLatin1String("impuestos"))
        gastos = {impuesto};
    else if (tipo == QLatin1String("mixto"))
        gastos = {impuesto, gasto(2)};
    // The members are, in order, the known accounts, the selected one and the detractions one,
    // which may be absent.
    PagosCuentas c{{cuenta(1)}, cuenta(1), hayDetracciones ? std::optional(cuenta(2)) : std::nullopt};
    QCOMPARE(cuentaParaRegistrarPago(c, gastos).value_or(CuentaBancaria()).idCuenta, esperada);
    c.seleccionada.reset();
    // Account 1 is still in the list of accounts, yet the cases that relied on the selection now
    // get none: the rule does not fall back to the first entry.
    if (esperada == 1)
        QVERIFY(!cuentaParaRegistrarPago(c, gastos));
}

void TstPagosRegistro::banda()
{
    // A missing account comes before the draft wording: the label asks for an account and the
    // button is disabled.
    const PagosBotonRegistrar sinCuenta = botonRegistrarPago(false, true, 2);
    QCOMPARE(sinCuenta.etiqueta, QStringLiteral("Elige cuenta"));
    QVERIFY(!sinCuenta.habilitado);
    // For a draft the label is a plural without a count, and there is a shorter one for narrow
    // layouts.
    const PagosBotonRegistrar borrador = botonRegistrarPago(true, true, 2);
    QCOMPARE(borrador.etiqueta, QStringLiteral("Registrar pagos"));
    QCOMPARE(borrador.etiquetaEstrecha, std::optional<QString>(QStringLiteral("Registrar")));
    // Outside a draft a single expense gets no count, while three give "(3)".
    QCOMPARE(botonRegistrarPago(true, false, 1).etiqueta, QStringLiteral("Registrar pago"));
    QCOMPARE(botonRegistrarPago(true, false, 3).etiqueta, QStringLiteral("Registrar pago (3)"));
}

void TstPagosRegistro::relacionados()
{
    PagosListas l = listas();
    Pago propio = pago(9, "confirmado");
    // The copies of payment 9 inside the groups have no reference, so finding OP-9 in the result
    // shows which record was used.
    propio.referencia = QStringLiteral("OP-9");
    l.pagos = {propio};
    // A second group of payment 9 (another page of the same payment), an
    // undated payment and one of the same date with a smaller id.
    l.pagosAgrupados.append({pago(9, "confirmado"), {aplicado(10, "60"), aplicado(4, "10")}});
    l.pagosAgrupados.append({pago(3, "confirmado", std::nullopt), {aplicado(4, "5")}});
    l.pagosAgrupados.append({pago(5, "confirmado"), {aplicado(4, "5")}});
    const auto ctrl = PagosCtrlLookup::from(l);
    const QList<PagoConGastosGrupo> r = pagosRelacionadosAcotadosASeleccion(*ctrl, {1, 4, 10});
    // Payments 9, 7 and 5 share the date of 10 March and come by falling id, and the undated 3
    // comes last. Draft 8 is missing because it holds only expense 3, which is not ticked.
    QCOMPARE(idsPago(r), (QList<qint64>{9, 7, 5, 3}));
    // Payment 9: the controller's record, the union of the ticked expenses of both groups.
    QCOMPARE(r.at(0).pago.referencia, std::optional<QString>(QStringLiteral("OP-9")));
    // Expense 10 stands in both groups and is listed once. Expense 6 belongs to payment 9 too, but
    // it is not ticked.
    QCOMPARE(idsGasto(r.at(0).gastos), (QList<qint64>{10, 4}));
    QCOMPARE(idsGasto(r.at(1).gastos), QList<qint64>{1});
    // An id that no group holds gives no payments at all, not groups without expenses.
    QVERIFY(pagosRelacionadosAcotadosASeleccion(*ctrl, {99}).isEmpty());
    // An empty selection stands for the whole block, so nothing is filtered out.
    QCOMPARE(idsGasto(gastosDeBloqueEnSeleccion(ctrl->listas().pagosAgrupados.at(0), {})),
             (QList<qint64>{1, 2, 11}));
}

void TstPagosRegistro::decision_data()
{
    QTest::addColumn<int>("vista");
    QTest::addColumn<QList<qint64>>("ids");
    QTest::addColumn<int>("accion");
    QTest::addColumn<QList<qint64>>("relacionados");
    QTest::addColumn<bool>("conSaldo");
    QTest::addColumn<QList<qint64>>("gastosBorrador");
    // The enums travel as int, a type that Qt already knows, so they need no meta-type
    // declaration; decision() casts them back.
    const int porPagar = int(PagosListadoVista::porPagar);
    // The paid view gives no related payments, although expense 1 is in draft 7.
    QTest::newRow("pagados: straight to the payment")
        << int(PagosListadoVista::pagados) << QList<qint64>{1} << int(Accion::pagoDirectoDesdePagados)
        << QList<qint64>{} << false << QList<qint64>{};
    QTest::newRow("parcial: the menu even without payments")
        << int(PagosListadoVista::parcial) << QList<qint64>{4} << int(Accion::menu) << QList<qint64>{} << true
        << QList<qint64>{};
    QTest::newRow("por pagar: no payment") << porPagar << QList<qint64>{4} << int(Accion::registrarPago)
                                           << QList<qint64>{} << true << QList<qint64>{};
    // Expense 10 still owes 40 after the 60 paid, and its only payment is confirmed, so there is
    // no draft to finish and a new payment follows directly.
    QTest::newRow("por pagar: confirmed payments and a balance left")
        << porPagar << QList<qint64>{10} << int(Accion::nuevoPago) << QList<qint64>{9} << true << QList<qint64>{};
    // Nothing is owed and there is no draft, so neither a new payment nor a draft can be chosen
    // outright and the menu opens.
    QTest::newRow("por pagar: confirmed and nothing owed")
        << porPagar << QList<qint64>{6} << int(Accion::menu) << QList<qint64>{9} << false << QList<qint64>{};
    // The 100 in draft covers the 100 pending, so the only thing left is to finish draft 7.
    QTest::newRow("todos: one draft, nothing owed")
        << int(PagosListadoVista::todos) << QList<qint64>{11} << int(Accion::abrirBorrador) << QList<qint64>{7}
        << false << QList<qint64>{11};
    // 60 of 100 is in draft, which leaves 40. Finishing the draft and paying the rest are both
    // possible, so the user gets the menu.
    QTest::newRow("por pagar: a draft with a balance left")
        << porPagar << QList<qint64>{1} << int(Accion::menu) << QList<qint64>{7} << true << QList<qint64>{};
    // The confirmed payment 9 is related but does not keep draft 7 from being opened, and only
    // expense 11 goes along with it.
    QTest::newRow("por pagar: a draft and a confirmed payment, nothing owed")
        << porPagar << QList<qint64>{11, 6} << int(Accion::abrirBorrador) << QList<qint64>{9, 7} << false
        << QList<qint64>{11};
}

void TstPagosRegistro::decision()
{
    QFETCH(int, vista);
    QFETCH(QList<qint64>, ids);
    QFETCH(int, accion);
    QFETCH(QList<qint64>, relacionados);
    QFETCH(bool, conSaldo);
    QFETCH(QList<qint64>, gastosBorrador);
    const auto ctrl = PagosCtrlLookup::from(listas());
    const PagosDecisionRegistro d = decidirRegistroPago(*ctrl, PagosListadoVista(vista), seleccion(*ctrl, ids));
    QCOMPARE(int(d.accion), accion);
    QCOMPARE(idsPago(d.relacionados), relacionados);
    // For the direct route from the paid view the balance plays no part, so the table's value is
    // not compared.
    if (d.accion != Accion::pagoDirectoDesdePagados)
        QCOMPARE(d.conSaldo, conSaldo);
    // Over these cases closing by exception is allowed in the partial view and in no other.
    QCOMPARE(d.permitirExcepcion, PagosListadoVista(vista) == PagosListadoVista::parcial);
    QCOMPARE(idsGasto(d.gastosBorrador), gastosBorrador);
}

void TstPagosRegistro::pagoDirecto_data()
{
    QTest::addColumn<QList<qint64>>("ids");
    QTest::addColumn<qint64>("pago");
    QTest::addColumn<QString>("aviso");
    QTest::newRow("one draft") << QList<qint64>{1, 2} << qint64(7) << "";
    QTest::newRow("one payment holds them") << QList<qint64>{6} << qint64(9) << "";
    // Expense 3 is in draft 8 and expense 6 in payment 9, so no single payment can be opened.
    QTest::newRow("several payments") << QList<qint64>{3, 6} << qint64(0)
                                      << "La selección abarca varios pagos distintos. Marca una operación completa.";
    QTest::newRow("no payment") << QList<qint64>{4} << qint64(0) << "No hay un pago editable para la selección.";
}

void TstPagosRegistro::pagoDirecto()
{
    QFETCH(QList<qint64>, ids);
    // This local hides the helper pago() for the rest of the body.
    QFETCH(qint64, pago);
    QFETCH(QString, aviso);
    const auto ctrl = PagosCtrlLookup::from(listas());
    const PagosAperturaDirecta d = pagoDirectoDesdePagados(*ctrl, seleccion(*ctrl, ids));
    // No group reads as 0, the table's value for "no payment".
    QCOMPARE(d.grupo ? d.grupo->pago.idPago : 0, pago);
    QCOMPARE(d.aviso.value_or(QString()), aviso);
}

void TstPagosRegistro::apertura_data()
{
    QTest::addColumn<QString>("caso");
    QTest::addColumn<bool>("soloLectura");
    QTest::addColumn<QList<qint64>>("lineas");
    // 0 means that no account is returned, and 507 is the account found through the payment's
    // ledger instrument.
    QTest::addColumn<qint64>("cuenta");
    QTest::addColumn<QString>("aviso");
    // Expense 3 has nothing in draft, so an editable draft leaves it out while the read-only view
    // keeps it.
    QTest::newRow("draft: its lines in draft, its ledger account")
        << "borrador" << false << QList<qint64>{1, 2} << qint64(507) << "";
    QTest::newRow("draft read-only: every line") << "borrador" << true << QList<qint64>{1, 2, 3} << qint64(507) << "";
    // No lines and no notice: the payment does not open, and no message says so.
    QTest::newRow("draft with nothing left in draft") << "vacio" << false << QList<qint64>{} << qint64(0) << "";
    // Without a ledger id the answer has no lines, whereas an id that matches no account still
    // returns them along with the notice.
    QTest::newRow("no ledger account")
        << "sinLibro" << false << QList<qint64>{} << qint64(0)
        << "No se pudo abrir el borrador: falta la cuenta de libro del pago.";
    QTest::newRow("no ledger account, read-only")
        << "sinLibro" << true << QList<qint64>{} << qint64(0) << "No se pudo abrir el pago: falta la cuenta de libro.";
    QTest::newRow("ledger account unknown")
        << "otroLibro" << false << QList<qint64>{1, 2} << qint64(0)
        << "No se encontró la cuenta asociada a este borrador. Revisa Mi Empresa.";
    QTest::newRow("ledger account unknown, read-only")
        << "otroLibro" << true << QList<qint64>{1, 2, 3} << qint64(0)
        << "No se encontró la cuenta asociada a este pago. Revisa Mi Empresa.";
    // Account 507 would match payment 7, but a company SPOT detraction takes the selected account
    // instead.
    QTest::newRow("company SPOT: the selected account")
        << "spot" << false << QList<qint64>{1} << qint64(1) << "";
    QTest::newRow("company SPOT without accounts")
        << "spotSinCuentas" << false << QList<qint64>{1} << qint64(0)
        << "Configura una cuenta operativa en Mi Empresa para pagar la detracción.";
}

void TstPagosRegistro::apertura()
{
    QFETCH(QString, caso);
    QFETCH(bool, soloLectura);
    QFETCH(QList<qint64>, lineas);
    QFETCH(qint64, cuenta);
    QFETCH(QString, aviso);
    const auto ctrl = PagosCtrlLookup::from(listas());
    // The fetched column cuenta hides the helper of the same name, so the helper is called by its
    // qualified name.
    CuentaBancaria libro = ::tst_pagos_registro::cuenta(3);
    libro.idInstrumento = 507;
    // Replaces the helper's 3, so that the table can expect 507 for this account and tell it from
    // account 1.
    libro.idCuenta = 507;
    PagosCuentas cuentas{{::tst_pagos_registro::cuenta(1), libro}, ::tst_pagos_registro::cuenta(1), std::nullopt};
    GastoPendiente tres = enBorrador(3, 7);
    tres.montoEnBorrador = Decimal();
    // These copies of expenses 1 and 2 have 100 in draft, while the lookup holds them with 60. The
    // check on the first line further down tells the two sources apart by that.
    PagoConGastosGrupo grupo{pago(7, "borrador"), {enBorrador(1, 7), enBorrador(2, 7), tres}};
    if (caso == QLatin1String("vacio"))
        grupo.gastos = {tres};
    if (caso == QLatin1String("sinLibro"))
        grupo.pago.idInstrumentoLibro.reset();
    if (caso == QLatin1String("otroLibro"))
        grupo.pago.idInstrumentoLibro = 999;
    if (caso.startsWith(QLatin1String("spot"))) {
        GastoPendiente s = spotEmpresa(1);
        s.montoEnBorrador = dec("100");
        grupo.gastos = {s};
        if (caso == QLatin1String("spotSinCuentas"))
            cuentas = {};
    }
    // The empty list means that no expenses were given, so the lines are taken from the group.
    const PagosAperturaPago a = prepararAperturaPago(*ctrl, cuentas, grupo, {}, soloLectura);
    QCOMPARE(idsGasto(a.lineas), lineas);
    QCOMPARE(a.cuenta ? a.cuenta->idCuenta : 0, cuenta);
    QCOMPARE(a.aviso.value_or(QString()), aviso);
    // Opening needs both no notice and at least one line. The emptied draft fails on the lines
    // alone.
    QCOMPARE(a.abre(), aviso.isEmpty() && !lineas.isEmpty());
    if (a.abre() && caso == QLatin1String("borrador"))
        // Lines come as the controller holds them now (its amounts in draft).
        QCOMPARE(a.lineas.at(0).montoEnBorrador, dec("60"));
    // Given expenses are the lines, whatever the group holds.
    if (caso == QLatin1String("borrador"))
        QCOMPARE(idsGasto(prepararAperturaPago(*ctrl, cuentas, grupo, {gasto(2)}, soloLectura).lineas),
                 QList<qint64>{2});
}

void TstPagosRegistro::excepcion_data()
{
    QTest::addColumn<QString>("aplicado");
    QTest::addColumn<QString>("total");
    QTest::addColumn<QString>("descripcion");
    QTest::addColumn<int>("tipo"); // -1: no line
    QTest::addColumn<QString>("texto");
    QTest::newRow("less applied") << "60" << "100" << " Peaje " << int(ExcepcionTesoreriaTipoDesfase::abonoMenor)
                                  << "Peaje";
    // With an empty text the test leaves the description as gasto() made it, and the line is then
    // named after the expense's id.
    QTest::newRow("more applied") << "100.02" << "100" << "" << int(ExcepcionTesoreriaTipoDesfase::abonoMayor)
                                  << "Gasto 1";
    // A difference of one cent is tolerated and two cents are not: 99.99 against 100 gives no
    // line, and 99.98 gives one of type abonoMenor.
    QTest::newRow("0.01 apart is no mismatch") << "99.99" << "100" << "x" << -1 << "";
    // A description made only of blanks counts as missing, so the name falls back to the id here
    // too.
    QTest::newRow("0.02 apart") << "99.98" << "100" << "   " << int(ExcepcionTesoreriaTipoDesfase::abonoMenor)
                                << "Gasto 1";
}

void TstPagosRegistro::excepcion()
{
    QFETCH(QString, aplicado);
    QFETCH(QString, total);
    QFETCH(QString, descripcion);
    QFETCH(int, tipo);
    QFETCH(QString, texto);
    // The temporary byte array lives until the end of this statement, so its pointer is good for
    // the call but must not be kept in a variable.
    GastoPendiente g = gasto(1, total.toLatin1().constData());
    g.tesoreriaAplicadoTotal = Decimal::fromString(aplicado);
    g.moneda = QStringLiteral("USD");
    if (!descripcion.isEmpty())
        g.descripcion = descripcion;
    // The filter and the summary below must apply the same tolerance, or an expense could be
    // offered for closing without a line to show.
    QCOMPARE(gastosConDesfaseParaExcepcion({g}).size(), tipo < 0 ? 0 : 1);
    const std::optional<ExcepcionTesoreriaResumen> r = resumenExcepcionDesdeGastos({g, gasto(2)});
    QVERIFY(r);
    // Expense 2 (nothing applied of 100) is always a line of its own.
    QCOMPARE(r->lineas.size(), tipo < 0 ? 1 : 2);
    if (tipo >= 0) {
        const ExcepcionTesoreriaLinea &l = r->lineas.first();
        QCOMPARE(int(l.tipo), tipo);
        QCOMPARE(l.descripcion, texto);
        QCOMPARE(l.montoAbonado, *Decimal::fromString(aplicado));
        QCOMPARE(l.montoComprometido, *Decimal::fromString(total));
        QCOMPARE(l.moneda, QStringLiteral("USD"));
    }
    // No expenses give no summary, rather than a summary without lines.
    QVERIFY(!resumenExcepcionDesdeGastos({}));
    // One expense gets the text without a number, and more get the count.
    QCOMPARE(mensajeCierreExcepcion(1), QStringLiteral("Cierre por excepción registrado"));
    QCOMPARE(mensajeCierreExcepcion(3), QStringLiteral("Cierre por excepción registrado en 3 gastos"));
    // Only the first "Exception: " is taken off, so a doubled prefix leaves one behind.
    QCOMPARE(textoErrorSinException(QStringLiteral("Exception: Exception: sin red")),
             QStringLiteral("Exception: sin red"));
}

void TstPagosRegistro::etiquetasMenu_data()
{
    QTest::addColumn<QString>("especifica");
    QTest::addColumn<QString>("referencia");
    QTest::addColumn<QString>("metodo");
    QTest::addColumn<QString>("etiqueta");
    // Both parts are trimmed before they are joined.
    QTest::newRow("specific and reference") << " Peajes " << " 123 " << "" << "Peajes · Ref: 123";
    // A reference of blanks counts as missing, so no empty "Ref:" is added.
    QTest::newRow("specific alone") << "Peajes" << "  " << "" << "Peajes";
    QTest::newRow("reference alone") << "" << "OP-1" << "" << "Ref: OP-1";
    // The method is used, trimmed, when there is neither a specific nor a reference.
    QTest::newRow("method") << "" << "" << " yape " << "yape";
    // With all three blank, a fixed word keeps the menu entry from being empty.
    QTest::newRow("nothing") << "" << "" << " " << "Pago";
}

void TstPagosRegistro::etiquetasMenu()
{
    QFETCH(QString, especifica);
    QFETCH(QString, referencia);
    QFETCH(QString, metodo);
    QFETCH(QString, etiqueta);
    // On 4 March the day and the month differ, so 04/03/2025 also proves that the day comes first.
    Pago p = pago(7, "borrador", QDate(2025, 3, 4));
    p.economicoEspecifica = especifica;
    p.referencia = referencia;
    p.metodo = metodo;
    p.moneda = QStringLiteral("USD");
    QCOMPARE(etiquetaOperacionPagoMenu(p), etiqueta);
    // The subtitle adds up what this payment applied: 10.5 + 4 = 14.5. Expense 2 has no applied
    // amount and adds nothing.
    const PagoConGastosGrupo g{p, {aplicado(1, "10.5"), gasto(2), aplicado(3, "4")}};
    // The expected text goes through the same currency formatter, so this checks the date, the sum
    // and the payment's currency, not the number format itself.
    QCOMPARE(subtituloFechaMontoOperacionPagoMenu(g),
             QStringLiteral("04/03/2025 · ") + formatAppCurrency(dec("14.5"), QStringLiteral("USD")));
}

KORVAN_TEST_MAIN(TstPagosRegistro)

} // namespace tst_pagos_registro

#include "tst_pagos_registro.moc"
