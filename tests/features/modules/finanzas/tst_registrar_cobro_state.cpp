/*
 * Checks the state object behind the payment sheet without opening any window: what it holds on
 * opening, how type, method, wallet and voucher changes move it, and what a save would send. Small
 * builders make services, drafts, accounts and wallets with known numbers, and a params value
 * wraps them as a new sheet or as an edit of drafts. A test then builds a state from the params
 * and a fixed clock, drives it through its setters, and compares the getters, the footer or the
 * prepared data. The wide cases are tables, with rows in a _data slot and one body that runs them.
 * The voucher file classifier and its image name helpers are tested here too, apart from the sheet
 * state.
 */
#include "features/modules/finanzas/forms/registrar_cobro_sheet_state.h"

#include "core/formatting/app_format.h"
#include "features/modules/finanzas/forms/cobro_voucher_archivo.h"

#include <QJsonObject>
#include <stdexcept>
#include <QTest>
#include "test_main.h"

// Lets a whole params value travel as a test column through QVariant. The macro specialises a Qt
// template, so it has to stay at global scope, ahead of the namespace and of the first addColumn
// or QFETCH that uses the type.
Q_DECLARE_METATYPE(RegistrarCobroSheetParams)

namespace tst_registrar_cobro_state {

namespace {

// Fixed clock handed to the states, so the default date can be checked as 10/03/2026 on any day.
// It differs from the drafts' 14/02/2026, which shows which of the two sources filled the field.
const QDateTime kAhora(QDate(2026, 3, 10), QTime(9, 30));

// The optional is dereferenced unchecked, so the text must be a number Decimal can read. Use it
// for literals in the fixtures, not for text that a test expects to be refused.
Decimal dec(const char *t)
{
    return *Decimal::fromString(QString::fromLatin1(t));
}

// A service whose detraction is settled (no decision step) unless a row says otherwise.
ServicioPendiente servicio(qint64 id, const char *total, const char *pendiente, const QString &moneda = "PEN")
{
    ServicioPendiente s;
    s.idServicio = id;
    // Keeps the client id apart from the service id, so mixing them up shows: service 1 belongs to
    // client 501, the number cuerpoDeCadaCobro expects as idTercero.
    s.idCliente = 500 + id;
    s.clienteNombre = QStringLiteral("Cliente %1").arg(id);
    s.montoTotal = dec(total);
    s.pendiente = dec(pendiente);
    s.moneda = moneda;
    // The mode and the resolution id go together as the sign of a settled detraction. sinDecision
    // clears both, and the spot test sets both again for its decided row.
    s.modoDetraccion = QStringLiteral("exonerada");
    s.idResolucionDetraccion = 1;
    return s;
}

// Works on its own copy, so the service passed in keeps its decision and one fixture can serve
// both cases.
ServicioPendiente sinDecision(ServicioPendiente s)
{
    s.modoDetraccion.reset();
    s.idResolucionDetraccion.reset();
    return s;
}

// Drafts carry book account 2 on purpose, while a sheet opens on account 1. That makes it visible
// when the state takes the account from the draft: not at opening, but after
// alinearContextoDesdeBorradorReferencia.
Cobro borrador(qint64 idCobro, qint64 idServicio, const char *monto, const QString &tipo = "pago_total")
{
    Cobro c;
    c.idCobro = idCobro;
    c.idServicio = idServicio;
    c.monto = dec(monto);
    c.tipoCobro = tipo;
    c.idEconomico = 7;
    c.economicoGenerica = QStringLiteral("Transporte");
    c.idInstrumentoLibro = 2;
    c.fechaCobro = QDate(2026, 2, 14);
    return c;
}

// With no subtype the key is left out of metaJson altogether, so plain accounts are tested as
// having no subtype and not as having a blank one.
InstrumentoFinanciero cuenta(qint64 id, const QString &alias, const QString &subtipo = {})
{
    InstrumentoFinanciero i;
    i.idInstrumento = id;
    i.alias = alias;
    i.banco = QStringLiteral("BCP");
    if (!subtipo.isEmpty())
        i.metaJson.insert(QStringLiteral("subtipo"), subtipo);
    return i;
}

// Accounts 1 and 2 are ordinary and 3 is petty cash. Accounts 4 and 5 are both for detractions,
// but 4 can be told only by its alias and 5 only by its subtype, so the filter has to look at
// both. Other tests rely on this order: the first entry is the initial account and index 2 is
// petty cash.
QList<InstrumentoFinanciero> cuentas()
{
    return {cuenta(1, "Operativa"), cuenta(2, "Recaudadora"), cuenta(3, "Caja", "caja_chica"),
            cuenta(4, "Cuenta Detracciones"), cuenta(5, "BN", "detracciones")};
}

// The platform is kept exactly as given, so callers can pass padded or mixed-case names and see
// whether the state normalises them. The account id need not exist in cuentas().
BilleteraDigital billetera(qint64 id, const QString &plataforma, qint64 cuentaId, bool activa = true)
{
    BilleteraDigital b;
    b.idBilletera = id;
    b.plataforma = plataforma;
    b.idCuentaBancaria = cuentaId;
    b.esActivo = activa;
    return b;
}

// Leaving tipo out lets the state choose the opening type by itself. No drafts are set, which is
// what apertura uses to tell a new sheet from an edit.
RegistrarCobroSheetParams nuevo(QList<ServicioPendiente> servicios, std::optional<QString> tipo = std::nullopt)
{
    RegistrarCobroSheetParams p;
    p.servicios = std::move(servicios);
    p.cuentas = cuentas();
    p.instrumentoInicial = p.cuentas.first();
    p.tipoCobroInicial = std::move(tipo);
    return p;
}

// Starts from nuevo, so an edit gets the same accounts and the same initial account 1, with no
// initial type. Differences from a new sheet then come from the drafts, the context or the
// read-only flag.
RegistrarCobroSheetParams edicion(QList<ServicioPendiente> servicios, QList<Cobro> borradores,
                                  RegistrarCobroSheetContexto contexto, bool soloLectura = false)
{
    RegistrarCobroSheetParams p = nuevo(std::move(servicios));
    p.borradores = std::move(borradores);
    p.contexto = contexto;
    p.soloLectura = soloLectura;
    return p;
}

// Turns the optional cap into text so that one string column can hold both a figure and the lack
// of a cap. It asks about the active service only, also when the sheet holds several.
QString tope(const RegistrarCobroSheetState &s)
{
    const std::optional<Decimal> t = s.topeMontoCobroServicio(s.servicioActivo());
    return t ? t->toString(2) : QStringLiteral("sin tope");
}

// The one service of most rows: total 1000, 400 pending.
RegistrarCobroSheetState unServicio(const char *pendiente = "400")
{
    return RegistrarCobroSheetState(nuevo({servicio(1, "1000", pendiente)}), kAhora);
}

} // namespace

// Qt Test runs each private slot as a test and feeds it the rows of the slot with the same name
// plus _data, so the two names must change together. The tests share no members: each builds its
// own state, so none depends on what another left behind.
class TstRegistrarCobroState : public QObject
{
    Q_OBJECT

private slots:
    void apertura_data();
    void apertura();
    void tipoYCambios();
    void decisionDetraccion_data();
    void decisionDetraccion();
    void spot_data();
    void spot();
    void montoCampo_data();
    void montoCampo();
    void liquidaPendiente_data();
    void liquidaPendiente();
    void preparacion_data();
    void preparacion();
    void cuentasPorMetodo();
    void billeteras();
    void ocupadoYPie();
    void cuerpoDeCadaCobro();
    void clasificacionVoucher_data();
    void clasificacionVoucher();
    void nombresDeImagen_data();
    void nombresDeImagen();
    void voucherDelBorrador();
    void excepcionConfirmada_data();
    void excepcionConfirmada();
    void textosConfirmado_data();
    void textosConfirmado();
};

// The mode × context matrix at opening: type, amount, cap, mismatch and footer.
void TstRegistrarCobroState::apertura_data()
{
    // Rows are filled by position, so the values after each newRow must follow this column order
    // and type. The QFETCH names in the body must match the column names as well.
    QTest::addColumn<RegistrarCobroSheetParams>("params");
    QTest::addColumn<int>("modo");
    QTest::addColumn<QString>("tipo");
    QTest::addColumn<QString>("monto");
    QTest::addColumn<QString>("tope");
    QTest::addColumn<bool>("desfase");
    QTest::addColumn<bool>("muestraExcepcion");
    QTest::addColumn<bool>("puedeConfirmar");
    QTest::addColumn<QString>("metodo");

    using C = RegistrarCobroSheetContexto;
    // The modes travel as int, which spares a metatype for the enum. The body casts the state's
    // answer the same way before comparing.
    const int n = int(RegistrarCobroModo::nuevo), e = int(RegistrarCobroModo::edicionBorrador),
              l = int(RegistrarCobroModo::soloLectura);
    const QString tr = QStringLiteral("transferencia");

    // A new sheet proposes the full 400 pending, and that is also its cap. It cannot confirm,
    // because there is no draft yet to confirm.
    QTest::newRow("nuevo un servicio") << nuevo({servicio(1, "1000", "400")}) << n << "pago_total" << "400.00"
                                        << "400.00" << false << false << false << tr;
    // A total of 0.02 counts as no total: no cap, a blank amount and an advance as the type. The
    // next row, at 0.03, is the first figure treated as a real total, so the pair pins the
    // boundary.
    QTest::newRow("nuevo sin total 0.02") << nuevo({servicio(1, "0.02", "0")}) << n << "adelanto" << "" << "sin tope"
                                           << false << false << false << tr;
    QTest::newRow("nuevo total 0.03") << nuevo({servicio(1, "0.03", "0.03")}) << n << "pago_total" << "0.03" << "0.03"
                                       << false << false << false << tr;
    // The initial type is trimmed and compared without case. "detraccion" is not kept as the
    // sheet's type and gives way to pago_total, while "ADELANTO" in the next row is kept in lower
    // case.
    QTest::newRow("tipo inicial detraccion") << nuevo({servicio(1, "1000", "400")}, " DetracCion ") << n
                                              << "pago_total" << "400.00" << "400.00" << false << false << false << tr;
    QTest::newRow("tipo inicial ADELANTO") << nuevo({servicio(1, "1000", "400")}, "ADELANTO") << n << "adelanto"
                                            << "400.00" << "400.00" << false << false << false << tr;
    // The amount adds up the services, 400 + 120.5 = 520.50, but the cap stays that of the active
    // service, 400.00. The two figures answer different questions and must not be compared in a
    // sheet with several services.
    QTest::newRow("nuevo varios servicios") << nuevo({servicio(1, "1000", "400"), servicio(2, "300", "120.5")}) << n
                                             << "pago_total" << "520.50" << "400.00" << false << false << false << tr;
    // An existing draft adds its own amount back to the cap: 0 pending + 500 drafted = 500.00.
    // With nothing left pending there is no mismatch, so the draft can be confirmed at once.
    QTest::newRow("borrador cobrado pendiente 0") << edicion({servicio(1, "1000", "0")}, {borrador(9, 1, "500")}, C::cobrado)
                                                  << e << "pago_total" << "500.00" << "500.00" << false << false
                                                  << true << tr;
    // Here 20 is still pending after the 500 draft, so the cap is 520.00 and a full payment does
    // not settle the service. The footer then offers the exception and holds the confirmation
    // back.
    QTest::newRow("borrador cobrado pendiente 20") << edicion({servicio(1, "1000", "20")}, {borrador(9, 1, "500")},
                                                             C::cobrado)
                                                   << e << "pago_total" << "500.00" << "520.00" << true << true
                                                   << false << tr;
    // The first service has the same figures as the row above, yet under porCobrar and with two
    // drafts no mismatch is raised and confirming stays open. The amount is the sum of the drafts,
    // 500 + 300 = 800.00, and the cap is again the active service's 520.00.
    QTest::newRow("mismo borrador desde por cobrar")
        << edicion({servicio(1, "1000", "20"), servicio(2, "300", "0")}, {borrador(9, 1, "500"), borrador(10, 2, "300")},
                   C::porCobrar)
        << e << "pago_total" << "800.00" << "520.00" << false << false << true << tr;
    // With only metodo filled in, the state falls back on it and lowers its case. Being cash, it
    // also moves the account to petty cash, which the body checks as account 3.
    Cobro efectivo = borrador(9, 1, "500");
    efectivo.metodo = QStringLiteral("Efectivo");
    QTest::newRow("metodo sin medio_pago") << edicion({servicio(1, "1000", "0")}, {efectivo}, C::cobrado) << e
                                            << "pago_total" << "500.00" << "500.00" << false << false << true
                                            << "efectivo";
    // A method of blanks counts as missing and becomes transferencia. A draft of type detraccion
    // opens as pago_total, as the initial type does on a new sheet.
    Cobro vacio = borrador(9, 1, "500", "detraccion");
    vacio.metodo = QStringLiteral("  ");
    QTest::newRow("metodo vacio y tipo detraccion") << edicion({servicio(1, "1000", "0")}, {vacio}, C::cobrado) << e
                                                     << "pago_total" << "500.00" << "500.00" << false << false << true
                                                     << tr;
    // In read-only mode the draft is not added to the cap, which stays at the 0.00 pending. The
    // service is left undecided on purpose: the body must still be the form and not the detraction
    // step.
    QTest::newRow("solo lectura") << edicion({sinDecision(servicio(1, "1000", "0"))}, {borrador(9, 1, "500")},
                                             C::cobrado, true)
                                  << l << "pago_total" << "500.00" << "0.00" << false << false << false << tr;
}

void TstRegistrarCobroState::apertura()
{
    QFETCH(RegistrarCobroSheetParams, params);
    QFETCH(int, modo);
    QFETCH(QString, tipo);
    QFETCH(QString, monto);
    QFETCH(QString, tope);
    QFETCH(bool, desfase);
    QFETCH(bool, muestraExcepcion);
    QFETCH(bool, puedeConfirmar);
    QFETCH(QString, metodo);

    // A const state shows that everything compared below can be read without changing the sheet.
    const RegistrarCobroSheetState s(params, kAhora);
    QCOMPARE(int(s.modo()), modo);
    QCOMPARE(s.tipoCobro(), tipo);
    QCOMPARE(s.montoTexto(), monto);
    QCOMPARE(tst_registrar_cobro_state::tope(s), tope);
    QCOMPARE(s.hayDesfasePagoTotal(), desfase);
    QCOMPARE(s.metodo(), metodo);
    // The argument says whether the user has the right to confirm. The state does not know it and
    // must be told on each call.
    const RegistrarCobroPie pie = s.pie(true);
    QCOMPARE(pie.soloCerrar, s.soloLectura());
    QCOMPARE(pie.muestraExcepcion, muestraExcepcion);
    QCOMPARE(pie.puedeConfirmar, puedeConfirmar);
    // Without the right nothing confirms, whatever the form says.
    QVERIFY(!s.pie(false).puedeConfirmar && !s.pie(false).puedeExcepcion);
    // A confirmed collection reads its body as the form, never the step.
    QCOMPARE(s.cuerpo(), RegistrarCobroCuerpo::formulario);
    // The presence of drafts, not the mode, decides where date and category come from: the draft
    // supplies 14/02/2026 and category 7, while a new sheet takes the clock's date and has no
    // category chosen.
    if (params.borradores) {
        QCOMPARE(s.borradoresPorId().size(), params.borradores->size());
        QCOMPARE(s.fechaCobroTexto(), QStringLiteral("14/02/2026"));
        QCOMPARE(s.economicoSeleccionado()->idEconomico, 7);
        // The drafts name book account 2, but opening does not adopt it: the initial account 1
        // stays, or petty cash 3 when the method is cash.
        QCOMPARE(s.instrumentoSeleccionado().idInstrumento, s.esEfectivo() ? 3 : 1);
    } else {
        QCOMPARE(s.fechaCobroTexto(), QStringLiteral("10/03/2026"));
        QVERIFY(!s.economicoSeleccionado());
    }
    // With several services the amount is a sum, so it cannot be typed. A read-only sheet locks it
    // too, even with a single service.
    QCOMPARE(s.montoSoloLectura(), params.servicios.size() > 1 || params.soloLectura);
}

// Type changes: the draft of each type brings its voucher and exception; an
// unsaved change of type turns the mismatch rule off and holds confirming.
void TstRegistrarCobroState::tipoYCambios()
{
    // Two drafts of the same service with different types. The first one is the reference the
    // sheet opens with, and the second supplies its own voucher and exception once its type is
    // chosen.
    Cobro pagoTotal = borrador(9, 1, "500");
    pagoTotal.cobroFileId = QStringLiteral("f-pt");
    Cobro otros = borrador(10, 1, "80", "otros");
    // The padded file id must come out trimmed, as "f-ot", when this draft's voucher is adopted.
    otros.cobroFileId = QStringLiteral(" f-ot ");
    otros.excepcionCobro = ExcepcionCobro{};
    RegistrarCobroSheetState s(edicion({servicio(1, "1000", "20")}, {pagoTotal, otros}, RegistrarCobroSheetContexto::cobrado),
                               kAhora);
    QCOMPARE(s.voucherFileId(), std::optional<QString>("f-pt"));
    QVERIFY(s.hayDesfasePagoTotal());

    // An "otros" draft exists, yet choosing the type still counts as an unsaved change, because it
    // differs from the type the sheet opened with.
    s.elegirTipoCobro(QStringLiteral("otros"));
    QVERIFY(s.hayCambiosTipoSinGuardar());
    QVERIFY(!s.contextoCobradoPagoTotalBorrador());
    QVERIFY(!s.hayDesfasePagoTotal());
    QVERIFY(!s.puedeConfirmarTrasExcepcion());
    QVERIFY(!s.pie(true).puedeConfirmar && !s.pie(true).muestraExcepcion);
    QCOMPARE(s.avisoConfirmar(true), std::optional<QString>("Guarda los cambios del tipo de cobro antes de confirmar."));
    QCOMPARE(s.voucherFileId(), std::optional<QString>("f-ot"));
    QVERIFY(s.excepcionActual());
    // The amount, method and date stay as they were.
    QCOMPARE(s.montoTexto(), QStringLiteral("500.00"));

    // A voucher uploaded in this sheet stays through a type change.
    s.setVoucher(QStringLiteral("f-nuevo"), QStringLiteral("nuevo.pdf"), true);
    s.elegirTipoCobro(QStringLiteral("pago_total"));
    QCOMPARE(s.voucherFileId(), std::optional<QString>("f-nuevo"));
    // The exception belongs to the draft of each type, so going back to pago_total drops the one
    // brought by "otros". With the original type restored, the mismatch rule applies again and the
    // footer offers the exception once more.
    QVERIFY(!s.excepcionActual());
    QVERIFY(!s.hayCambiosTipoSinGuardar());
    QVERIFY(s.pie(true).muestraExcepcion);
    QCOMPARE(s.avisoConfirmar(true),
             std::optional<QString>("El monto difiere del pendiente. Aplica la excepción antes de confirmar."));

    // An exception recorded lets the draft be confirmed.
    s.setExcepcionActual(ExcepcionCobro{});
    QVERIFY(s.pie(true).puedeConfirmar && !s.pie(true).muestraExcepcion);
    QCOMPARE(s.avisoConfirmar(true), std::nullopt);
    // Everything else is in order at this point, since the exception is recorded, so the missing
    // right is the only thing left to explain.
    QCOMPARE(s.avisoConfirmar(false),
             std::optional<QString>("Solo el titular o un usuario administrativo puede confirmar en firme."));
    // The draft's cap counts its own amount: with 20 still pending it is a shortfall.
    QVERIFY(!s.esExceso());
    // A negative pending means the service was overpaid: -30 plus the draft's 500 gives 470, which
    // is less than the 500 charged, so the mismatch now reads as an excess.
    ServicioPendiente sobrepagado = servicio(1, "1000", "-30");
    s.setServicioRefrescado(sobrepagado);
    // The exception set earlier is still in place, yet the mismatch is still reported. Recording
    // an exception lifts the hold on confirming but does not hide the difference.
    QVERIFY(s.hayDesfasePagoTotal() && s.esExceso());
}

// The first step gives way to the form, or closes the sheet, by the chosen id.
void TstRegistrarCobroState::decisionDetraccion_data()
{
    QTest::addColumn<QString>("modo");
    QTest::addColumn<int>("reaccion");
    QTest::addColumn<QString>("monto");
    QTest::addColumn<int>("cuerpo");

    // The last column is the body shown after the decision. Only an id that is not recognised
    // leaves the sheet on the detraction step.
    const int paso = int(RegistrarCobroCuerpo::pasoDetraccion), form = int(RegistrarCobroCuerpo::formulario);
    // When the client bears the detraction, the amount follows the refreshed pending total, 1000 -
    // 120 = 880.00. The "empresa" row asks the sheet to close instead and leaves the amount at
    // 1000.00, although the step itself is done.
    QTest::newRow("cliente") << "cliente" << int(RegistrarCobroTrasDecision::mostrarFormulario) << "880.00" << form;
    QTest::newRow("exonerada") << "exonerada" << int(RegistrarCobroTrasDecision::mostrarFormulario) << "880.00" << form;
    QTest::newRow("empresa") << "empresa" << int(RegistrarCobroTrasDecision::cerrar) << "1000.00" << form;
    QTest::newRow("otro id") << "nadie" << int(RegistrarCobroTrasDecision::nada) << "1000.00" << paso;
}

void TstRegistrarCobroState::decisionDetraccion()
{
    QFETCH(QString, modo);
    QFETCH(int, reaccion);
    QFETCH(QString, monto);
    QFETCH(int, cuerpo);

    // The pending total equals the full 1000, so the drop to 880 after the answer can come only
    // from the updated service.
    ServicioPendiente s = sinDecision(servicio(1, "1000", "1000"));
    s.requiereGestionDetraccion = true;
    s.montoDetraccion = dec("120");
    // Opens as an advance so that the later switch to pago_total is visible. With the default type
    // that check would pass even if the decision changed nothing.
    RegistrarCobroSheetState st(nuevo({s}, "adelanto"), kAhora);
    QCOMPARE(st.cuerpo(), RegistrarCobroCuerpo::pasoDetraccion);
    QCOMPARE(st.prepararDatosCobro(true, true).aviso,
             QStringLiteral("Elige quién asume la detracción antes de registrar el cobro."));

    // The answer's mode ("cliente") differs from the chosen id: the reaction follows the id.
    ServicioPendiente actualizado = s.copyWith(std::nullopt, 31, QStringLiteral("cliente"));
    actualizado.pendiente = dec("880");
    // The "nadie" row hands over the same updated service as the others, but it is ignored: the
    // amount stays at 1000.00 and the step remains pending.
    QCOMPARE(int(st.onDetraccionEleccionCompleta(modo, actualizado)), reaccion);
    QCOMPARE(st.montoTexto(), monto);
    QCOMPARE(int(st.cuerpo()), cuerpo);
    if (reaccion == int(RegistrarCobroTrasDecision::mostrarFormulario)) {
        QCOMPARE(st.tipoCobro(), QStringLiteral("pago_total"));
        QVERIFY(st.mostrarDetraccionEstadoInline());
    }

    // The inline section's callbacks set the amount from the pending total.
    actualizado.pendiente = dec("850.5");
    // This runs after each of the four outcomes, including the unknown id and the closing one, so
    // the callback has to refresh the amount whatever the decision did before.
    st.onServicioDetraccionActualizado(actualizado);
    QCOMPARE(st.montoTexto(), QStringLiteral("850.50"));
    // A typed amount does not survive a recalculation: the 1 is replaced by the pending 850.50.
    // Without this edit the check below would pass even if onPendienteRecalculado did nothing.
    st.setMontoTexto(QStringLiteral("1"));
    st.onPendienteRecalculado();
    QCOMPARE(st.montoTexto(), QStringLiteral("850.50"));
}

// SUNAT's SPOT: a soles freight service above S/ 400 without a detraction
// amount needs the decision step; a decided one shows it inline.
void TstRegistrarCobroState::spot_data()
{
    QTest::addColumn<QString>("total");
    QTest::addColumn<QString>("moneda");
    QTest::addColumn<QString>("detraccion");
    QTest::addColumn<QString>("modo");
    QTest::addColumn<bool>("soloLectura");
    QTest::addColumn<bool>("paso");
    QTest::addColumn<bool>("enLinea");

    // The limit is strict: exactly 400 needs no decision and 400.01 does. The USD row below has a
    // total of 650 and still skips the step, because this limit applies to soles.
    QTest::newRow("PEN 400 sin paso") << "400" << "PEN" << "0" << "" << false << false << false;
    QTest::newRow("PEN 400.01 paso") << "400.01" << "PEN" << "0" << "" << false << true << false;
    QTest::newRow("PEN 650 paso") << "650" << "PEN" << "0" << "" << false << true << false;
    QTest::newRow("USD 650 sin paso") << "650" << "USD" << "0" << "" << false << false << false;
    // A detraction amount on the service asks for the decision by itself, whatever the currency or
    // total: here it is 100 USD, far from the soles rule.
    QTest::newRow("detraccion 0.02 paso") << "100" << "USD" << "0.02" << "" << false << true << false;
    // The mode is padded and capitalised, so it also checks that the decision is recognised after
    // trimming and lowering the case.
    QTest::newRow("decidida cliente inline") << "650" << "PEN" << "78" << " Cliente " << false << false << true;
    // The same figures as the 650 soles row, which does need the step. Read-only mode alone turns
    // it off, and with no decision there is nothing to show inline either.
    QTest::newRow("solo lectura sin paso") << "650" << "PEN" << "0" << "" << true << false << false;
}

void TstRegistrarCobroState::spot()
{
    QFETCH(QString, total);
    QFETCH(QString, moneda);
    QFETCH(QString, detraccion);
    QFETCH(QString, modo);
    QFETCH(bool, soloLectura);
    QFETCH(bool, paso);
    QFETCH(bool, enLinea);

    // The "1" figures only fill the builder's parameters and are replaced straight away by the
    // row's total, with pending equal to total.
    ServicioPendiente s = sinDecision(servicio(1, "1", "1", moneda));
    s.montoTotal = *Decimal::fromString(total);
    s.pendiente = s.montoTotal;
    s.montoDetraccion = *Decimal::fromString(detraccion);
    // An empty column means undecided, so the optional fields must stay unset. Storing an empty
    // string instead would test a different case.
    if (!modo.isEmpty()) {
        s.modoDetraccion = modo;
        s.idResolucionDetraccion = 4;
    }
    // The read-only case goes through edicion because that is the builder that takes the flag, and
    // it comes with a draft to show.
    const RegistrarCobroSheetParams p =
        soloLectura ? edicion({s}, {borrador(9, 1, "100")}, RegistrarCobroSheetContexto::cobrado, true) : nuevo({s});
    const RegistrarCobroSheetState st(p, kAhora);
    QCOMPARE(st.pasoDetraccionPendiente(), paso);
    QCOMPARE(st.cuerpo() == RegistrarCobroCuerpo::pasoDetraccion, paso);
    QCOMPARE(st.mostrarDetraccionEstadoInline(), enLinea);
    // Several services never take the step.
    const RegistrarCobroSheetState varios(nuevo({s, servicio(2, "10", "10")}), kAhora);
    QVERIFY(!varios.pasoDetraccionPendiente());
}

// The amount as typed, read by the one reader, against the cap.
void TstRegistrarCobroState::montoCampo_data()
{
    QTest::addColumn<RegistrarCobroSheetParams>("params");
    QTest::addColumn<QString>("texto");
    QTest::addColumn<QString>("mensaje");
    QTest::addColumn<QString>("leido");

    const RegistrarCobroSheetParams uno = nuevo({servicio(1, "1000", "400")});
    // A null string stands for no message. It matches what the body gets from value_or when
    // validarMonto returns nothing.
    const QString ok;
    const QString mayor = QStringLiteral("Monto debe ser mayor a 0");
    // The cap tolerates an excess below one cent: 400.009 passes against 400.00, while 400.01 is
    // already too much.
    QTest::newRow("400.009 pasa") << uno << "400.009" << ok << "400.0090";
    QTest::newRow("400.01 supera") << uno << "400.01" << "No puede superar 400.00" << "400.0100";
    // A lone comma is read by the digits after it. One or two digits make it a decimal comma, so
    // 12,5 is 12.5, but the three in 1,250 make it a thousands mark and give 1250, which then
    // breaks the cap.
    QTest::newRow("coma decimal") << uno << "12,5" << ok << "12.5000";
    QTest::newRow("179,49") << uno << "179,49" << ok << "179.4900";
    QTest::newRow("1,250 es mil doscientos") << uno << "1,250" << "No puede superar 400.00" << "1250.0000";
    // Mixing a dot for thousands with a comma for decimals is not read at all. The amount becomes
    // 0, so the user gets the greater-than-zero message and not a wrongly scaled figure.
    QTest::newRow("1.234,50") << uno << "1.234,50" << mayor << "0.0000";
    QTest::newRow("cero") << uno << "0" << mayor << "0.0000";
    QTest::newRow("negativo") << uno << "-3" << mayor << "-3.0000";
    QTest::newRow("letras") << uno << "abc" << mayor << "0.0000";
    // Blank text also reads as 0 but has its own message, so blankness must be tested before the
    // value.
    QTest::newRow("blancos") << uno << "   " << "Ingresa el monto" << "0.0000";
    // Without a usable total there is no cap, so even 9000 passes. The sheet with several services
    // below is not capped by the field check either.
    QTest::newRow("sin total sin tope") << nuevo({servicio(1, "0.02", "0")}) << "9000" << ok << "9000.0000";
    QTest::newRow("varios sin tope") << nuevo({servicio(1, "1000", "400"), servicio(2, "10", "10")}) << "9000" << ok
                                      << "9000.0000";
    // 9000 passes although pending plus draft is only 20 + 500 = 520, so under porCobrar the typed
    // amount of a draft is not held to that figure.
    QTest::newRow("borrador por cobrar cuenta lo tecleado")
        << edicion({servicio(1, "1000", "20")}, {borrador(9, 1, "500", "otros")}, RegistrarCobroSheetContexto::porCobrar)
        << "9000" << ok << "9000.0000";
    // With -50 pending and a draft of 500 the cap is 450. The next two rows type the same 500: a
    // pago_total draft lets it through, to be settled by an exception, while "otros" is stopped at
    // 450.00.
    ServicioPendiente negativo = servicio(1, "1000", "-50");
    QTest::newRow("pago total cobrado deja pasar el exceso")
        << edicion({negativo}, {borrador(9, 1, "500")}, RegistrarCobroSheetContexto::cobrado) << "500" << ok
        << "500.0000";
    QTest::newRow("otros cobrado con pendiente negativo tiene tope")
        << edicion({negativo}, {borrador(9, 1, "500", "otros")}, RegistrarCobroSheetContexto::cobrado) << "500"
        << "No puede superar 450.00" << "500.0000";
}

void TstRegistrarCobroState::montoCampo()
{
    QFETCH(RegistrarCobroSheetParams, params);
    QFETCH(QString, texto);
    QFETCH(QString, mensaje);
    QFETCH(QString, leido);

    RegistrarCobroSheetState s(params, kAhora);
    // The text is stored first because montoTecleado takes no argument and reads what the state
    // holds, while validarMonto is handed the text as the field would do.
    s.setMontoTexto(texto);
    QCOMPARE(s.validarMonto(texto).value_or(QString()), mensaje);
    // Four decimals show that reading does not round: 400.009 comes back as 400.0090, which the
    // cap comparison depends on.
    QCOMPARE(s.montoTecleado().toString(4), leido);
}

void TstRegistrarCobroState::liquidaPendiente_data()
{
    QTest::addColumn<QString>("monto");
    QTest::addColumn<QString>("pendiente");
    QTest::addColumn<bool>("liquida");

    // Settling has a tolerance of one cent, inclusive: 399.99 against 400 still settles and
    // 399.98, two cents short, does not. Paying more than the pending amount settles as well.
    QTest::newRow("399.995 liquida 400") << "399.995" << "400" << true;
    QTest::newRow("399.99 liquida") << "399.99" << "400" << true;
    QTest::newRow("399.98 no") << "399.98" << "400" << false;
    QTest::newRow("400.01 liquida") << "400.01" << "400" << true;
    // Zero equals the zero pending and would pass the tolerance alone, so an empty payment is
    // ruled out separately.
    QTest::newRow("cero nunca") << "0" << "0" << false;
}

void TstRegistrarCobroState::liquidaPendiente()
{
    QFETCH(QString, monto);
    QFETCH(QString, pendiente);
    QFETCH(bool, liquida);
    // The check is static and needs only the two amounts, so no sheet is built.
    QCOMPARE(RegistrarCobroSheetState::montoLiquidaPendiente(*Decimal::fromString(monto), *Decimal::fromString(pendiente)),
             liquida);
}

// The save's checks in their order, each with its warning.
void TstRegistrarCobroState::preparacion_data()
{
    QTest::addColumn<RegistrarCobroSheetParams>("params");
    QTest::addColumn<QString>("tipo");
    QTest::addColumn<QString>("monto");
    QTest::addColumn<QString>("aviso");
    QTest::addColumn<bool>("preparado");

    const RegistrarCobroSheetParams uno = nuevo({servicio(1, "1000", "400")});
    // An advance must leave something pending. 399.995 is within a cent of 400, so it counts as
    // settling in full and is refused, while 399.98 in the next row leaves two cents and passes.
    QTest::newRow("adelanto 399.995 liquida") << uno << "adelanto" << "399.995"
                                              << "Si cobras el monto total pendiente, elige Pago total u Otros, no "
                                                 "Adelanto."
                                              << false;
    QTest::newRow("adelanto 399.98 pasa") << uno << "adelanto" << "399.98" << "" << true;
    // With several services the test is on the whole: 400 + 10 = 410 settles both, and the text of
    // the warning differs from the single-service one.
    QTest::newRow("adelanto varios") << nuevo({servicio(1, "1000", "400"), servicio(2, "10", "10")}) << "adelanto"
                                     << "410"
                                     << "El tipo Adelanto no aplica cuando liquidas el pendiente completo de cada "
                                        "servicio. Elige Pago total u Otros."
                                     << false;
    QTest::newRow("monto cero") << uno << "pago_total" << "0" << "El monto debe ser mayor a 0." << false;
    // The save repeats the field's cap with the same tolerance, as 400.009 in the next row shows,
    // but its message adds the currency.
    QTest::newRow("supera el tope") << uno << "pago_total" << "400.01" << "El monto no puede superar 400.00 PEN"
                                    << false;
    QTest::newRow("tope mas tolerancia") << uno << "pago_total" << "400.009" << "" << true;
    // 600 is above the cap of 20 + 500 = 520 and still goes through: on a pago_total draft already
    // collected, the excess is left to the exception and not to this check.
    QTest::newRow("pago total cobrado con exceso")
        << edicion({servicio(1, "1000", "20")}, {borrador(9, 1, "500")}, RegistrarCobroSheetContexto::cobrado)
        << "pago_total" << "600" << "" << true;
    // With no total and nothing pending, an advance cannot be taken for a full settlement, and
    // there is no cap to exceed.
    QTest::newRow("adelanto sin total") << nuevo({servicio(1, "0", "0")}) << "adelanto" << "50" << "" << true;
}

void TstRegistrarCobroState::preparacion()
{
    QFETCH(RegistrarCobroSheetParams, params);
    QFETCH(QString, tipo);
    QFETCH(QString, monto);
    QFETCH(QString, aviso);
    QFETCH(bool, preparado);

    RegistrarCobroSheetState s(params, kAhora);
    s.elegirTipoCobro(tipo);
    // The amount is set after the type so that the row's own figure is what gets checked, whatever
    // choosing a type may touch.
    s.setMontoTexto(monto);
    // The two flags are the verdicts of the form and of the selector, which the state cannot reach
    // itself. Both must be true for the later checks to run.
    const RegistrarCobroPreparacion p = s.prepararDatosCobro(true, true);
    QCOMPARE(p.aviso, aviso);
    QCOMPARE(bool(p.datos), preparado);
    // The form's and the selector's own refusals stop it without a warning.
    QVERIFY(!s.prepararDatosCobro(false, true).datos && s.prepararDatosCobro(false, true).aviso.isEmpty());
    QVERIFY(!s.prepararDatosCobro(true, false).datos);
    // The upload warning is expected for every row, including those that fail on type or amount,
    // so a running upload has to be checked before both of them.
    s.setSubiendoVoucher(true);
    QCOMPARE(s.prepararDatosCobro(true, true).aviso, QStringLiteral("Espera a que termine de subir el voucher."));
}

// Which accounts each method offers, and how the chosen one follows.
void TstRegistrarCobroState::cuentasPorMetodo()
{
    // Reduces the accounts to their ids in the order offered, so the comparisons cover both the
    // filter and the order.
    const auto ids = [](const QList<InstrumentoFinanciero> &l) {
        QList<qint64> out;
        for (const InstrumentoFinanciero &i : l)
            out << i.idInstrumento;
        return out;
    };
    RegistrarCobroSheetState s = unServicio();
    // A transfer offers ordinary accounts only: petty cash 3 and both detraction accounts, 4 and
    // 5, are left out.
    QCOMPARE(ids(s.instrumentosPermitidos()), (QList<qint64>{1, 2}));
    s.elegirInstrumento(2);
    s.elegirMetodo(QStringLiteral("deposito"));
    // A change of method keeps the chosen account as long as the new method also offers it.
    // Account 2 was chosen so that falling back to the first one would show.
    QCOMPARE(s.instrumentoSeleccionado().idInstrumento, 2);
    s.elegirMetodo(QStringLiteral("efectivo"));
    QCOMPARE(ids(s.instrumentosPermitidos()), (QList<qint64>{3}));
    QCOMPARE(s.instrumentoSeleccionado().idInstrumento, 3);
    s.elegirInstrumento(1); // not offered under cash
    QCOMPARE(s.instrumentoSeleccionado().idInstrumento, 3);
    s.elegirMetodo(QStringLiteral("transferencia"));
    // Petty cash is not offered for transfers, so the selection falls to the first allowed
    // account. The 2 chosen before going through cash is not remembered.
    QCOMPARE(s.instrumentoSeleccionado().idInstrumento, 1);

    // No petty-cash account: the account chosen before stays and is what a save sends.
    RegistrarCobroSheetParams p = nuevo({servicio(1, "1000", "400")});
    // Index 2 is petty cash, account 3, the only one that cash can use.
    p.cuentas.removeAt(2);
    RegistrarCobroSheetState sinCaja(p, kAhora);
    sinCaja.elegirInstrumento(2);
    sinCaja.elegirMetodo(QStringLiteral("efectivo"));
    QVERIFY(sinCaja.instrumentosPermitidos().isEmpty());
    QCOMPARE(sinCaja.prepararDatosCobro(true, true).datos->idLibro, 2);
    QCOMPARE(sinCaja.metodoBaseResaltado(), QStringLiteral("efectivo"));
}

void TstRegistrarCobroState::billeteras()
{
    RegistrarCobroSheetState s = unServicio();
    // The loading mark must be cleared by the arrival of the wallets, with no separate call to end
    // it.
    s.setCargandoBilleteras();
    QVERIFY(s.cargandoBilleteras());
    // The wallets cover the awkward cases: a padded and capitalised name, two wallets on one
    // platform with different accounts, one on account 9, which the sheet does not have, and an
    // inactive one.
    s.setBilleteras({billetera(11, " Yape ", 2), billetera(12, "yape", 1), billetera(13, "PLIN", 9),
                     billetera(14, "wise", 1), billetera(15, "qr", 1), billetera(16, "paypal", 1),
                     billetera(17, "tunki", 1, false)});
    QVERIFY(!s.cargandoBilleteras());
    // The row holds four platforms, so paypal does not fit. The selector lists all five in
    // alphabetical order. Names are normalised and merged, so both yape wallets give one entry,
    // and the inactive tunki appears in neither list.
    QCOMPARE(s.plataformasFila(), (QStringList{"yape", "plin", "wise", "qr"}));
    QCOMPARE(s.plataformasSelector(), (QStringList{"paypal", "plin", "qr", "wise", "yape"}));

    // Choosing a platform takes its first wallet, 11, and the account follows from the wallet, 2.
    // That is why no accounts are offered below: the wallet has already decided.
    s.elegirPlataforma(QStringLiteral("yape"));
    QVERIFY(s.esMedioDigital());
    QCOMPARE(s.billeteraSeleccionada()->idBilletera, 11);
    QCOMPARE(s.instrumentoSeleccionado().idInstrumento, 2);
    // A wallet is not a base method of its own, so the button that stays highlighted is the
    // transfer one.
    QCOMPARE(s.metodoBaseResaltado(), QStringLiteral("transferencia"));
    QVERIFY(s.instrumentosPermitidos().isEmpty());
    // The second yape wallet pays into account 1, so changing the wallet must move the account
    // along with it.
    s.elegirBilletera(12);
    QCOMPARE(s.instrumentoSeleccionado().idInstrumento, 1);
    // The chooser's "Aplicar" goes back to the platform's first wallet.
    s.aplicarPlataformasGrilla({"plin", "yape", "wise", "qr", "paypal"});
    // Five platforms were handed over and only four are kept, the same limit as the row.
    QCOMPARE(s.plataformasGrilla().size(), 4);
    QCOMPARE(s.billeteraSeleccionada()->idBilletera, 11);
    QCOMPARE(s.instrumentoSeleccionado().idInstrumento, 2);
    const RegistrarCobroPreparado d = *s.prepararDatosCobro(true, true).datos;
    // The data to save carries the wallet's account, its id and the platform together, so a save
    // cannot pair a wallet with some other account.
    QCOMPARE(d.idLibro, 2);
    QCOMPARE(d.idBilleteraBody, std::optional<qint64>(11));
    QCOMPARE(d.medioPagoBody, std::optional<QString>("yape"));

    // A wallet whose account is not the sheet's leaves the account as it was.
    s.elegirPlataforma(QStringLiteral("plin"));
    // Wallet 13 points to account 9, which is not among the sheet's accounts. The wallet is still
    // selected, but account 2 stays from the previous choice.
    QCOMPARE(s.billeteraSeleccionada()->idBilletera, 13);
    QCOMPARE(s.instrumentoSeleccionado().idInstrumento, 2);
    // A platform outside the row changes nothing.
    s.elegirPlataforma(QStringLiteral("paypal"));
    QCOMPARE(s.metodo(), QStringLiteral("plin"));

    // An empty row keeps the wallet method.
    s.aplicarPlataformasGrilla({});
    QVERIFY(s.plataformasFila().isEmpty());
    QCOMPARE(s.metodo(), QStringLiteral("plin"));
    QVERIFY(s.billeteraSeleccionada());

    // A draft paid by wallet, and a failed wallet load.
    Cobro yape = borrador(9, 1, "100");
    // The platform is stored in capitals and must be matched in lower case, both as the method and
    // against the loaded wallets.
    yape.medioPago = QStringLiteral("YAPE");
    RegistrarCobroSheetState conYape(edicion({servicio(1, "1000", "0")}, {yape}, RegistrarCobroSheetContexto::cobrado),
                                     kAhora);
    QCOMPARE(conYape.metodo(), QStringLiteral("yape"));
    // Works on a copy, so the failed load does not reach conYape, which is used again below to
    // test later loads.
    RegistrarCobroSheetState fallida = conYape;
    // The "Exception: " prefix is dropped, leaving only the text meant for the user.
    fallida.setErrorBilleteras(std::make_exception_ptr(std::runtime_error("Exception: Sin respuesta")));
    QCOMPARE(fallida.errorBilleteras(), std::optional<QString>("Sin respuesta"));
    // After a failed load the platform counts as a plain method and saving stays open.
    QVERIFY(!fallida.esMedioDigital());
    QVERIFY(fallida.pie(true).puedeGuardar && fallida.pie(true).puedeConfirmar);
    // Without loaded wallets the platform cannot be backed by one, so it is not sent, and the save
    // falls back on the sheet's own account 1.
    QCOMPARE(fallida.prepararDatosCobro(true, true).datos->medioPagoBody, std::nullopt);
    QCOMPARE(fallida.prepararDatosCobro(true, true).datos->idLibro, 1);

    // Wallets of the platform loaded but none matches it: nothing saves.
    conYape.setBilleteras({billetera(21, "yape", 1, false), billetera(22, "plin", 1)});
    // The only yape wallet is inactive and the active one belongs to plin, so the method keeps its
    // name without counting as a digital one.
    QVERIFY(!conYape.esMedioDigital());
    // A later load with a usable wallet selects it without any new choice by the user, because the
    // method was already yape.
    conYape.setBilleteras({billetera(23, "yape", 1)});
    QVERIFY(conYape.billeteraSeleccionada());

    // The stored wallet is taken when loaded, else the platform's first one.
    Cobro conId = yape;
    conId.idBilletera = 41;
    RegistrarCobroSheetState alineado(edicion({servicio(1, "1000", "0")}, {conId}, RegistrarCobroSheetContexto::cobrado),
                                      kAhora);
    // The stored wallet, 41, is placed second on purpose. Taking the first of the platform would
    // give 40 and account 2, so the checks tell the two paths apart.
    alineado.setBilleteras({billetera(40, "yape", 2), billetera(41, "yape", 1)});
    // Aligning has to come after the wallets are loaded, since the stored id is looked up among
    // them.
    alineado.alinearContextoDesdeBorradorReferencia();
    QCOMPARE(alineado.billeteraSeleccionada()->idBilletera, 41);
    QCOMPARE(alineado.instrumentoSeleccionado().idInstrumento, 1);
    // Wallet 99 is not in the loaded list, so the first yape wallet, 40, takes its place and the
    // account moves to 2.
    conId.idBilletera = 99;
    RegistrarCobroSheetState otra(edicion({servicio(1, "1000", "0")}, {conId}, RegistrarCobroSheetContexto::cobrado),
                                  kAhora);
    otra.setBilleteras({billetera(40, "yape", 2), billetera(41, "yape", 1)});
    otra.alinearContextoDesdeBorradorReferencia();
    QCOMPARE(otra.billeteraSeleccionada()->idBilletera, 40);
    QCOMPARE(otra.instrumentoSeleccionado().idInstrumento, 2);
}

// One busy mark: a write never starts over another, and the footer is off while one runs.
void TstRegistrarCobroState::ocupadoYPie()
{
    // Nothing is pending and the draft is 500, so every action is open at the start and each
    // change seen below comes from the busy mark.
    RegistrarCobroSheetState s(edicion({servicio(1, "1000", "0")}, {borrador(9, 1, "500")},
                                       RegistrarCobroSheetContexto::cobrado),
                               kAhora);
    QVERIFY(s.pie(true).puedeGuardar && s.pie(true).puedeConfirmar && s.pie(true).puedeCancelar);
    // The result says whether the mark was taken, so a caller must check it before starting its
    // write.
    QVERIFY(s.setOcupado(RegistrarCobroOcupado::confirmando, true));
    QVERIFY(s.confirmando() && s.busy().writing());
    QVERIFY(!s.setOcupado(RegistrarCobroOcupado::guardando, true));
    QVERIFY(!s.setOcupado(RegistrarCobroOcupado::aplicandoExcepcion, true));
    // Releasing is refused as well when the mark belongs to another operation. Otherwise an
    // exception that ends late could free the sheet while the confirmation is still running.
    QVERIFY(!s.setOcupado(RegistrarCobroOcupado::aplicandoExcepcion, false));
    QVERIFY(s.confirmando());
    const RegistrarCobroPie pie = s.pie(true);
    QVERIFY(!pie.puedeGuardar && !pie.puedeConfirmar && !pie.puedeCancelar);
    QVERIFY(s.setOcupado(RegistrarCobroOcupado::confirmando, false));
    QVERIFY(s.setOcupado(RegistrarCobroOcupado::aplicandoExcepcion, true));
    QVERIFY(s.aplicandoExcepcion() && !s.confirmando());
    QVERIFY(s.setOcupado(RegistrarCobroOcupado::aplicandoExcepcion, false));
    QCOMPARE(s.ocupado(), RegistrarCobroOcupado::ninguno);

    // An upload is not a write of the payment: it blocks saving, which would miss the voucher, but
    // the user can still cancel.
    s.setSubiendoVoucher(true);
    QVERIFY(!s.pie(true).puedeGuardar && s.pie(true).puedeCancelar);

    // A new collection has no confirm action.
    const RegistrarCobroSheetState n = unServicio();
    QVERIFY(n.pie(true).puedeGuardar && !n.pie(true).puedeConfirmar);
}

// What the client is handed for each service.
void TstRegistrarCobroState::cuerpoDeCadaCobro()
{
    // Only service 1 has a draft. Service 2 has none, so its body shows what is filled in from the
    // sheet alone.
    Cobro b = borrador(9, 1, "500");
    b.cobroFileId = QStringLiteral("f-9");
    // A blank file name counts as none, and the body falls back on "voucher.pdf" as long as there
    // is a voucher.
    b.nombrePdfVoucher = QStringLiteral("  ");
    RegistrarCobroSheetState s(edicion({servicio(1, "1000", "0"), servicio(2, "300", "120")}, {b},
                                       RegistrarCobroSheetContexto::porCobrar),
                               kAhora);
    s.setReferencia(QStringLiteral("  OP-77  "));
    const RegistrarCobroPreparado d = *s.prepararDatosCobro(true, true).datos;
    // With several services there is no single amount to send, so cobroPara takes each one from
    // its own service.
    QCOMPARE(d.montoSingle, std::nullopt);
    QCOMPARE(d.ref, std::optional<QString>("OP-77"));
    const CobroNuevo primero = s.cobroPara(s.params().servicios.at(0), d, false);
    const CobroNuevo segundo = s.cobroPara(s.params().servicios.at(1), d, true);
    // Service 1 has nothing pending and gets 0.00, not the 500 of its draft. Service 2 gets its
    // pending 120.00.
    QCOMPARE(primero.monto.toString(2), QStringLiteral("0.00"));
    QCOMPARE(segundo.monto.toString(2), QStringLiteral("120.00"));
    QCOMPARE(primero.idTercero, std::optional<qint64>(501));
    QCOMPARE(primero.fechaCobro, QDate(2026, 2, 14));
    QCOMPARE(primero.cobroFileId, std::optional<QString>("f-9"));
    QCOMPARE(primero.nombrePdfVoucher, std::optional<QString>("voucher.pdf"));
    // The last argument goes straight into confirmarMontoAlto, so it is decided for each service
    // and not kept in the sheet.
    QVERIFY(!primero.confirmarMontoAlto && segundo.confirmarMontoAlto);
    // The sheet's one voucher goes with every service.
    QCOMPARE(segundo.cobroFileId, std::optional<QString>("f-9"));
    // d was prepared before the removal and is used again below, which shows that cobroPara reads
    // the voucher from the sheet at the time of the call. The default name must not appear once
    // the file is gone.
    s.quitarVoucher();
    const CobroNuevo sinVoucher = s.cobroPara(s.params().servicios.at(0), d, false);
    QCOMPARE(sinVoucher.cobroFileId, std::nullopt);
    QCOMPARE(sinVoucher.nombrePdfVoucher, std::nullopt);

    // Several drafts: the count in the success text.
    s.guardarBorrador(borrador(10, 2, "120"));
    // Saving a draft with the same id replaces it: there are still two drafts, and number 10 now
    // holds 121.00.
    s.guardarBorrador(borrador(10, 2, "121"));
    QCOMPARE(s.borradoresPorId().size(), 2);
    QCOMPARE(s.borradoresPorId().last().monto.toString(2), QStringLiteral("121.00"));
    QCOMPARE(s.textoConfirmado(), QStringLiteral("2 cobros confirmados"));
}

// What a picked file is, by content first, then name, extension and picture signature.
void TstRegistrarCobroState::clasificacionVoucher_data()
{
    QTest::addColumn<QString>("nombre");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("clase");
    QTest::addColumn<QString>("subidoComo"); // "generado": voucher_<ms>.pdf

    // Its 200 bytes are well over the 100-byte limit, so rows that use this filler are not
    // dismissed for being short.
    const QByteArray relleno(200, 'x');
    const QByteArray webp = QByteArray("RIFF") + QByteArray(4, '\0') + QByteArray("WEBP");
    // The length is given because the bytes are not plain text. With its 3 signature bytes plus 8
    // the sample has 11 bytes, one fewer than the WEBP sample of 4 + 4 + 4 = 12, which is
    // recognised.
    const QByteArray jpeg11 = QByteArray("\xFF\xD8\xFF", 3) + QByteArray(8, '\0');
    const QByteArray png = QByteArray("\x89PNG\r\n\x1a\n", 8) + QByteArray(8, '\0');
    const int pdf = int(CobroVoucherClase::pdf), imagen = int(CobroVoucherClase::imagen),
              vacio = int(CobroVoucherClase::vacio), no = int(CobroVoucherClase::noAdmitido);
    // The content wins over the name, so this is a PDF, but "scan.png" would mislead as its name
    // and a generated one is used. Names that already end in .pdf, in either case, are kept.
    QTest::newRow("pdf named png") << "scan.png" << QByteArray("%PDF-1.4") + relleno << pdf << "generado";
    QTest::newRow("pdf keeps its name") << "Recibo.PDF" << QByteArray("%PDF-1.7") << pdf << "Recibo.PDF";
    // The signature need not be at the start: it is still found after 500 bytes of blanks.
    QTest::newRow("signature at 500") << "x.pdf" << QByteArray(500, ' ') + "%PDF" << pdf << "x.pdf";
    QTest::newRow("3 bytes") << "x.pdf" << QByteArray("%PD") << vacio << "";
    QTest::newRow("webp by content") << "archivo" << webp << imagen << "generado";
    // At 11 bytes the picture signature is not enough, and with a name that says nothing the file
    // is taken as empty. The next row has the same bytes, and its .jpg name is what makes it an
    // image.
    QTest::newRow("jpeg of 11 bytes") << "archivo" << jpeg11 << vacio << "";
    QTest::newRow("jpeg of 11 bytes named .jpg") << "foto.jpg" << jpeg11 << imagen << "generado";
    // The filler holds no picture signature at all, so here the extension alone decides, without
    // regard to case.
    QTest::newRow("FOTO.JPEG") << "FOTO.JPEG" << relleno << imagen << "generado";
    QTest::newRow("png without extension") << "captura" << png << imagen << "generado";
    // Content that is not recognised is split by size: 99 bytes count as empty and 100 as a type
    // that is not admitted. A .pdf name does not help without the signature.
    QTest::newRow("99 bytes") << "x.pdf" << QByteArray(99, 'a') << vacio << "";
    QTest::newRow("100 bytes") << "x.pdf" << QByteArray(100, 'a') << no << "";
    QTest::newRow("empty") << "x.pdf" << QByteArray() << vacio << "";
}

void TstRegistrarCobroState::clasificacionVoucher()
{
    QFETCH(QString, nombre);
    QFETCH(QByteArray, bytes);
    QFETCH(int, clase);
    QFETCH(QString, subidoComo);
    // A fixed instant makes the generated name predictable, since the milliseconds become part of
    // it.
    const QDateTime ahora = QDateTime::fromMSecsSinceEpoch(1718900000000, Qt::UTC);
    const CobroVoucherArchivo a = cobro_voucher::clasificar(bytes, nombre, ahora);
    QCOMPARE(int(a.clase), clase);
    // Files that are refused carry an empty name, which is why those rows leave the column blank.
    QCOMPARE(a.nombre, subidoComo == QLatin1String("generado") ? QStringLiteral("voucher_1718900000000.pdf") : subidoComo);
}

void TstRegistrarCobroState::nombresDeImagen_data()
{
    QTest::addColumn<QString>("texto");
    QTest::addColumn<bool>("nombre");
    QTest::addColumn<bool>("extension");
    QTest::newRow("png") << "a.png" << true << false;
    QTest::newRow("blank-padded upper") << "  B.WEBP  " << true << false;
    // The two helpers read different things: a bare "jpeg" is an extension but not a file name,
    // while ".JPG" in the next row passes as both. Trimming and case are handled in each.
    QTest::newRow("bare extension") << "jpeg" << false << true;
    QTest::newRow("dotted extension") << " .JPG " << true << true;
    QTest::newRow("pdf") << "pdf" << false << false;
    QTest::newRow("gif") << "x.gif" << false << false;
    QTest::newRow("empty") << "" << false << false;
}

void TstRegistrarCobroState::nombresDeImagen()
{
    QFETCH(QString, texto);
    QFETCH(bool, nombre);
    QFETCH(bool, extension);
    QCOMPARE(cobro_voucher::filenameLooksLikeImage(texto), nombre);
    QCOMPARE(cobro_voucher::extensionLooksLikeImage(texto), extension);
    QVERIFY(!cobro_voucher::extensionLooksLikeImage(std::nullopt));
}

// The voucher follows the draft of the chosen type, keeps what was fetched
// for the same file, survives a type change once uploaded, and is gone after removal.
void TstRegistrarCobroState::voucherDelBorrador()
{
    Cobro total = borrador(9, 1, "400");
    // The padding is trimmed when the voucher is adopted. Comparing untrimmed ids later would make
    // the same file look like a new one and drop its thumbnail.
    total.cobroFileId = QStringLiteral(" drv-1 ");
    total.nombrePdfVoucher = QStringLiteral("total.pdf");
    Cobro adelanto = borrador(10, 1, "100", "adelanto");
    adelanto.cobroFileId = QStringLiteral("drv-2");
    RegistrarCobroSheetState st(edicion({servicio(1, "1000", "400")}, {total, adelanto},
                                        RegistrarCobroSheetContexto::porCobrar),
                                kAhora);
    QCOMPARE(st.voucherFileId(), std::optional<QString>(QStringLiteral("drv-1")));
    // A file id without its thumbnail asks for a preload. Once it has been tried and the result
    // stored, it must not ask again.
    QVERIFY(st.debePrecargarMiniaturaVoucher());
    st.marcarPrecargaVoucherIntentada();
    st.setVoucherDescargado("%PDF-a", QByteArray("mini-1"));
    QVERIFY(!st.debePrecargarMiniaturaVoucher());

    // Choosing the same type adopts the same file again, so the downloaded thumbnail must survive
    // and not be fetched twice.
    st.elegirTipoCobro(QStringLiteral("pago_total"));
    QCOMPARE(st.voucherMiniatura(), std::optional<QByteArray>("mini-1"));
    st.elegirTipoCobro(QStringLiteral("adelanto"));
    // A different file makes everything known about the old one stale: name, thumbnail and bytes
    // are cleared, and the preload is allowed again. Otherwise the thumbnail of drv-1 would show
    // under drv-2.
    QCOMPARE(st.voucherFileId(), std::optional<QString>(QStringLiteral("drv-2")));
    QCOMPARE(st.nombrePdfVoucher(), std::nullopt);
    QCOMPARE(st.voucherMiniatura(), std::nullopt);
    QCOMPARE(st.voucherPdfBytes(), std::nullopt);
    QVERIFY(st.debePrecargarMiniaturaVoucher());

    // Uploaded here: a type change keeps it.
    st.setVoucherSubido(QStringLiteral("drv-9"), QStringLiteral("nuevo.pdf"), "%PDF-n", QByteArray("mini-9"));
    st.elegirTipoCobro(QStringLiteral("pago_total"));
    QCOMPARE(st.voucherFileId(), std::optional<QString>(QStringLiteral("drv-9")));
    // The upload brought its own thumbnail, so there is nothing to fetch.
    QVERIFY(!st.debePrecargarMiniaturaVoucher());

    // Removed: nothing attached, marked removed; the next type change adopts that draft's.
    st.quitarVoucher();
    QCOMPARE(st.voucherFileId(), std::nullopt);
    QCOMPARE(st.voucherMiniatura(), std::nullopt);
    // Removal also ends the mark of a voucher uploaded here. If it stayed, the next type change
    // would keep the empty voucher and not adopt the draft's.
    QVERIFY(st.voucherQuitado() && !st.voucherSubidoEnSesion());
    st.elegirTipoCobro(QStringLiteral("adelanto"));
    QCOMPARE(st.voucherFileId(), std::optional<QString>(QStringLiteral("drv-2")));
    QVERIFY(!st.voucherQuitado());
}

// The exception of a confirmed collection: its title and banner line.
void TstRegistrarCobroState::excepcionConfirmada_data()
{
    QTest::addColumn<int>("tipo");
    QTest::addColumn<QString>("trazado"); // "" absent
    QTest::addColumn<QString>("titulo");
    QTest::addColumn<QString>("subtitulo");
    const int exceso = int(ExcepcionCobroTipo::exceso), defecto = int(ExcepcionCobroTipo::defecto);
    // The expected text uses the app's own formatter, so these rows check the wording and do not
    // break if the currency format changes.
    const QString s150 = formatAppCurrency(Decimal::fromInteger(150), QStringLiteral("PEN"));
    QTest::newRow("exceso 150") << exceso << "150" << "Cobro de más"
                                << "Excedente " + s150 + " en custodia (solo trazabilidad)";
    QTest::newRow("exceso sin custodia") << exceso << "" << "Cobro de más"
                                         << "Excedente en custodia (solo trazabilidad)";
    // Zero and 0.01 both count as no amount worth showing, so the line leaves the figure out. From
    // the 150 row on it is part of the sentence.
    QTest::newRow("defecto 0") << defecto << "0" << "Cobro de menos"
                               << "Descuento de trazabilidad; pendiente en 0 sin alterar factura";
    QTest::newRow("defecto 0.01") << defecto << "0.01" << "Cobro de menos"
                                  << "Descuento de trazabilidad; pendiente en 0 sin alterar factura";
    QTest::newRow("defecto 150") << defecto << "150" << "Cobro de menos"
                                 << "Descuento de trazabilidad " + s150 + "; pendiente en 0 sin alterar factura";
}

void TstRegistrarCobroState::excepcionConfirmada()
{
    QFETCH(int, tipo);
    QFETCH(QString, trazado);
    QFETCH(QString, titulo);
    QFETCH(QString, subtitulo);
    ExcepcionCobro e;
    e.tipo = ExcepcionCobroTipo(tipo);
    // An empty column becomes an absent amount and not a zero, because the two are separate rows.
    const std::optional<Decimal> t = trazado.isEmpty() ? std::nullopt : Decimal::fromString(trazado);
    // Each kind of exception has its own amount field. The other stays unset, so reading the wrong
    // one would lose the figure from the text.
    if (e.tipo == ExcepcionCobroTipo::exceso)
        e.montoCustodia = t;
    else
        e.montoDescuento = t;
    QCOMPARE(RegistrarCobroSheetState::tituloExcepcion(e), titulo);
    QCOMPARE(RegistrarCobroSheetState::subtituloBannerExcepcion(e), subtitulo);
}

// The confirmed view's texts, read from the collection and the sheet's state.
void TstRegistrarCobroState::textosConfirmado_data()
{
    QTest::addColumn<QString>("metodo");
    QTest::addColumn<QString>("plataforma");  // the selected wallet's, "" none
    QTest::addColumn<int>("cuentaBilletera"); // the wallet's account
    QTest::addColumn<QString>("tipo");
    QTest::addColumn<QString>("detraccion"); // service detraction amount · mode
    QTest::addColumn<QString>("medio");
    QTest::addColumn<QString>("cuenta");
    QTest::addColumn<QString>("tipoLabel");
    QTest::addColumn<QString>("detraccionLabel");
    // Formatted as the app does it, in the currency that servicio gives by default.
    const QString d120 = formatAppCurrency(Decimal::fromInteger(120), QStringLiteral("PEN"));
    // The account shown is the draft's book account 2, not the sheet's initial one. The detraction
    // label is blank because the amount is 0, even with a mode set, and 0.01 in the next row is
    // still too small to show.
    QTest::newRow("transfer") << "transferencia" << "" << 0 << "pago_total" << "0|cliente" << "Transferencia"
                              << "Recaudadora · BCP" << "Pago total" << "";
    QTest::newRow("deposit, 0.01 detraction") << "deposito" << "" << 0 << "adelanto" << "0.01|cliente"
                                              << "Depósito" << "Recaudadora · BCP" << "Adelanto" << "";
    // The mode is recognised despite its capitals and trailing blank. Cash still shows account 2,
    // since a payment already made names the account it went to, whatever the form would offer
    // now.
    QTest::newRow("detraction, EMPRESA") << "efectivo" << "" << 0 << "otros" << "120|EMPRESA " << "Efectivo"
                                         << "Recaudadora · BCP" << "Otros" << d120 + " · Asume la empresa";
    // Ids the sheet does not know are shown as they are and not left blank. An empty mode with a
    // real detraction reads as pending.
    QTest::newRow("unknown mode and ids") << "cheque" << "" << 0 << "canje" << "120|" << "cheque"
                                          << "Recaudadora · BCP" << "canje" << d120 + " · Modo pendiente";
    // The wallet's account, 1, takes the place of the draft's 2.
    QTest::newRow("paypal wallet") << "paypal" << "paypal" << 1 << "pago_total" << "0|" << "Paypal"
                                   << "Operativa · BCP" << "Pago total" << "";
    // Account 77 is not in the sheet's list, so the label falls back on the number instead of
    // showing some other account.
    QTest::newRow("wallet account not listed") << "yape" << "yape" << 77 << "pago_total" << "0|" << "Yape"
                                               << "Cuenta instrumento #77" << "Pago total" << "";
}

void TstRegistrarCobroState::textosConfirmado()
{
    QFETCH(QString, metodo);
    QFETCH(QString, plataforma);
    QFETCH(int, cuentaBilletera);
    QFETCH(QString, tipo);
    QFETCH(QString, detraccion);
    QFETCH(QString, medio);
    QFETCH(QString, cuenta);
    QFETCH(QString, tipoLabel);
    QFETCH(QString, detraccionLabel);

    ServicioPendiente s = servicio(1, "1000", "0");
    // Takes the part before the bar. The temporary byte array lives until the end of the
    // statement, so the pointer is valid while dec reads it, but it must not be stored.
    s.montoDetraccion = dec(detraccion.section('|', 0, 0).toLatin1().constData());
    // Everything after the bar, trailing blanks included. With nothing after it the mode is an
    // empty string and not an unset one.
    s.modoDetraccion = detraccion.section('|', 1);
    s.codigo = QStringLiteral("SRV-0042");
    Cobro c = borrador(31, 1, "400", tipo);
    c.estado = QStringLiteral("confirmado");
    c.metodo = metodo;
    // Wallet 6 is the one on the row's account. The body also loads wallet 7, on the same platform
    // but on account 2, so picking the wrong one would show another account.
    c.idBilletera = plataforma.isEmpty() ? std::nullopt : std::optional<qint64>(6);
    c.referencia = QStringLiteral("  Op. 5512  ");
    RegistrarCobroSheetState st(edicion({s}, {c}, RegistrarCobroSheetContexto::cobrado, true), kAhora);
    if (!plataforma.isEmpty())
        st.setBilleteras({billetera(6, plataforma, cuentaBilletera), billetera(7, plataforma, 2)});
    // Comes after the wallets so that the stored one can be found. It is also what moves the
    // account from the initial 1 to the draft's own.
    st.alinearContextoDesdeBorradorReferencia();

    QCOMPARE(st.tituloCobroConfirmado(), QStringLiteral("Cobro #31"));
    QCOMPARE(st.labelMedioPagoResumen(), medio);
    QCOMPARE(st.labelCuentaResumen(), cuenta);
    QCOMPARE(st.labelTipoCobroResumen(), tipoLabel);
    QCOMPARE(st.labelDetraccionResumen(), detraccionLabel);
    QCOMPARE(st.clienteConsulta(), QStringLiteral("Cliente 1"));
    QCOMPARE(st.codigoServicioConsulta(), QStringLiteral("SRV-0042"));
    // The total shown is the 400 collected, not the service's total of 1000.
    QCOMPARE(st.totalConsulta().toString(2), QStringLiteral("400.00"));
    QCOMPARE(st.excepcionSoloLectura(), std::nullopt);
}

KORVAN_TEST_MAIN(TstRegistrarCobroState)

} // namespace tst_registrar_cobro_state

#include "tst_registrar_cobro_state.moc"
