/*
 * Checks the rules for marking expenses to pay, without a screen or a service. listas() builds one
 * fixed set of expenses and grouped payments, PagosCtrlLookup makes it searchable, and a
 * PagosSeleccionContexto joins that lookup with the view being shown. The tables run the single
 * rules and whole series of taps through such a context. The last two tests keep one
 * PagosSeleccion while the data changes under it, then purge it.
 */
#include "features/modules/pagos/domain/pagos_seleccion.h"

#include <QTest>
#include "pagos_test_rows.h"
#include "test_main.h"
#include "test_metatypes.h"

namespace tst_pagos_seleccion {

namespace {

using pagos_test_rows::dec;
using pagos_test_rows::gasto;

// The notices are compared word for word, so a change of wording in the selection code needs the
// same change here.
const QString kMoneda = QStringLiteral("Solo puedes seleccionar gastos con la misma moneda en un mismo pago.");
const QString kUnPago = QStringLiteral(
    "Solo puedes confirmar un pago (mismo id_pago) a la vez. Deselecciona el otro pago y vuelve a marcar este.");
const QString kMezcla = QStringLiteral("No puedes mezclar gastos con borrador activo y gastos para un pago nuevo. "
                                       "Deselecciona uno de los grupos y vuelve a marcar.");

Pago pago(qint64 id, const char *estado)
{
    Pago p;
    p.idPago = id;
    p.estado = QString::fromLatin1(estado);
    p.fechaPago = QDate(2025, 3, 10);
    return p;
}

// The amount in draft and the draft's id are set together, as the row describes an expense held by
// an unconfirmed payment.
GastoPendiente enBorrador(qint64 id, qint64 borrador, const char *monto)
{
    GastoPendiente g = gasto(id);
    g.montoEnBorrador = dec(monto);
    g.idPagoBorrador = borrador;
    return g;
}

// Takes the row by value and returns the changed copy, so a row can be wrapped in place while the
// groups are being listed.
GastoPendiente aplicado(GastoPendiente g, const char *monto)
{
    g.montoAplicadoEnPago = dec(monto);
    return g;
}

// Paid amount and treasury total are both 100 and pending is reset, so the row is settled
// whichever of these a rule reads. It has no payment reference; the caller adds one where it is
// needed.
GastoPendiente liquidado(qint64 id)
{
    GastoPendiente g = gasto(id);
    g.pagado = dec("100");
    g.pendiente = Decimal();
    g.tesoreriaAplicadoTotal = dec("100");
    return g;
}

// Draft 7 pays 1, 2 and 3 (3 only inside the group), draft 8 pays 6,
// confirmed 9 paid 9 whole; 4 (PEN) and 5 (USD) are free. With
// `confirmado7` draft 7 has been confirmed, with `pagado4` expense 4 was
// paid elsewhere.
PagosListas listas(bool confirmado7 = false, bool pagado4 = false)
{
    PagosListas l;
    GastoPendiente g1 = enBorrador(1, 7, "50");
    GastoPendiente g2 = enBorrador(2, 7, "50");
    // On confirmation the two rows lose their draft amount and draft id and point to payment 7 as
    // their reference instead. The group's state changes below in step, so rows and groups tell
    // the same story.
    if (confirmado7) {
        for (GastoPendiente *g : {&g1, &g2}) {
            g->montoEnBorrador = Decimal();
            g->idPagoBorrador.reset();
            g->idPagoReferenciaComprobantes = 7;
        }
    }
    GastoPendiente g5 = gasto(5);
    g5.moneda = QStringLiteral("USD");
    GastoPendiente g9 = liquidado(9);
    g9.idPagoReferenciaComprobantes = 9;
    // Expense 3 is left out on purpose: it exists only in the group of payment 7, so a rule that
    // reads just this list would miss it.
    l.gastos = {g1, g2, pagado4 ? liquidado(4) : gasto(4), g5, enBorrador(6, 8, "30"), g9};
    l.pagosAgrupados = {
        {pago(7, confirmado7 ? "confirmado" : "borrador"),
         {aplicado(gasto(1), "50"), aplicado(gasto(2), "50"), aplicado(enBorrador(3, 7, "50"), "50")}},
        {pago(8, "borrador"), {aplicado(gasto(6), "30")}},
        {pago(9, "confirmado"), {aplicado(gasto(9), "100")}},
    };
    // The condition is the whole "or": listas() gives revision 1, listas(true) and listas(false,
    // true) give 2, which marks the changed data as different from the first.
    l.revisionDatos = confirmado7 || pagado4 ? 2 : 1;
    return l;
}

// Other names than these three give porPagar, which is how the rows named "porPagar" reach it.
PagosListadoVista vistaDe(const QString &nombre)
{
    if (nombre == QLatin1String("todos"))
        return PagosListadoVista::todos;
    if (nombre == QLatin1String("pagados"))
        return PagosListadoVista::pagados;
    if (nombre == QLatin1String("parcial"))
        return PagosListadoVista::parcial;
    return PagosListadoVista::porPagar;
}

// The line a tap on `id` hands over: the listing's row of that expense.
GastoPendiente lineaDe(const PagosSeleccionContexto &ctx, qint64 id)
{
    // The row shown can depend on the view, so the listing's own row comes first. An expense that
    // the view does not list is taken from the index, which must know the id, because the result
    // is used unchecked.
    for (const GastoPendiente &l : fuenteGastosParaListado(ctx.ctrl, ctx.vista))
        if (l.idGasto == id)
            return l;
    return *ctx.ctrl.gastoEnIndice(id);
}

// Fixes the element type to qint64, so a plain {1, 2, 3} matches the column type that QFETCH
// requires.
QList<qint64> ids(std::initializer_list<qint64> v)
{
    return QList<qint64>(v);
}

} // namespace

class TstPagosSeleccion : public QObject
{
    Q_OBJECT
private slots:
    void permite_data();
    void permite();
    void afectados_data();
    void afectados();
    void toggles_data();
    void toggles();
    void coherencia_data();
    void coherencia();
    void desmarcarYPurga();
    void purgaPagados();
};

void TstPagosSeleccion::permite_data()
{
    QTest::addColumn<QString>("vista");
    QTest::addColumn<bool>("porOperacion");
    QTest::addColumn<qint64>("id");
    QTest::addColumn<bool>("puede");
    QTest::newRow("por pagar: free expense") << "porPagar" << false << qint64(4) << true;
    QTest::newRow("por pagar: in a draft") << "porPagar" << false << qint64(1) << true;
    QTest::newRow("por pagar: paid whole") << "porPagar" << false << qint64(9) << false;
    QTest::newRow("pagados: draft line") << "pagados" << false << qint64(1) << true;
    // Expense 3 is missing from the plain list, so this row passes only if the group's lines are
    // considered too.
    QTest::newRow("pagados: draft line only inside the group") << "pagados" << false << qint64(3) << true;
    QTest::newRow("pagados: confirmed line") << "pagados" << false << qint64(9) << false;
    QTest::newRow("pagados por operación: confirmed line") << "pagados" << true << qint64(9) << false;
}

void TstPagosSeleccion::permite()
{
    QFETCH(QString, vista);
    QFETCH(bool, porOperacion);
    QFETCH(qint64, id);
    QFETCH(bool, puede);
    const auto ctrl = PagosCtrlLookup::from(listas());
    const PagosSeleccionContexto ctx{*ctrl, vistaDe(vista), porOperacion};
    const GastoPendiente linea = lineaDe(ctx, id);
    // The payment behind the line is looked up first and passed along, since the answer depends on
    // it as well as on the line.
    QCOMPARE(gastoPermiteSeleccionEnUi(ctx, linea, pagoOperacionParaSeleccion(ctx, linea)), puede);
}

void TstPagosSeleccion::afectados_data()
{
    QTest::addColumn<QString>("vista");
    QTest::addColumn<qint64>("id");
    QTest::addColumn<QList<qint64>>("esperados");
    // A tap on 2 stands for its whole draft 7, so 1 and 3 come along. In the parcial view below, a
    // tap on 1 stays with 1.
    QTest::newRow("todos: the whole draft, the one inside the group too") << "todos" << qint64(2) << ids({1, 2, 3});
    QTest::newRow("por pagar: a draft of one expense") << "porPagar" << qint64(6) << ids({6});
    QTest::newRow("por pagar: a free expense") << "porPagar" << qint64(4) << ids({4});
    QTest::newRow("parcial: always the expense alone") << "parcial" << qint64(1) << ids({1});
    QTest::newRow("pagados: the draft's markable lines") << "pagados" << qint64(3) << ids({1, 2, 3});
    // A confirmed payment offers no markable lines, so only the tapped expense itself comes back.
    // This says what a tap refers to, not that it may be marked.
    QTest::newRow("pagados: a confirmed payment has none") << "pagados" << qint64(9) << ids({9});
}

void TstPagosSeleccion::afectados()
{
    QFETCH(QString, vista);
    QFETCH(qint64, id);
    QFETCH(QList<qint64>, esperados);
    const auto ctrl = PagosCtrlLookup::from(listas());
    const PagosSeleccionContexto ctx{*ctrl, vistaDe(vista)};
    QCOMPARE(idsGastosAfectadosPorToggle(ctx, lineaDe(ctx, id)), esperados);
}

void TstPagosSeleccion::toggles_data()
{
    // Two kinds of marks are expected. The pagados view marks lines by key, such as "3@bor:7" for
    // expense 3 in draft 7, and leaves the ids empty; the other views mark ids and leave the keys
    // empty.
    QTest::addColumn<QString>("vista");
    // "+1 -2": mark 1, then unmark 2.
    QTest::addColumn<QString>("acciones");
    QTest::addColumn<QList<qint64>>("ids");
    QTest::addColumn<QStringList>("claves");
    QTest::addColumn<QString>("aviso");
    QTest::newRow("todos: one tap marks the draft") << "todos" << "+1" << ids({1, 2, 3}) << QStringList() << "";
    QTest::newRow("todos: a second tap unmarks it") << "todos" << "+1 -2" << ids({}) << QStringList() << "";
    QTest::newRow("por pagar: no second currency") << "porPagar" << "+4 +5" << ids({4}) << QStringList() << kMoneda;
    QTest::newRow("todos: no second currency") << "todos" << "+5 +1" << ids({5}) << QStringList() << kMoneda;
    QTest::newRow("parcial: no second currency") << "parcial" << "+4 +5" << ids({4}) << QStringList() << kMoneda;
    QTest::newRow("por pagar: paid whole")
        << "porPagar" << "+9" << ids({}) << QStringList()
        << "Este gasto ya no tiene saldo pendiente ni un borrador por confirmar.";
    QTest::newRow("por pagar: drafts mixed with free ones are let in (checked at opening)")
        << "porPagar" << "+4 +6" << ids({4, 6}) << QStringList() << "";
    // The parcial view accepts two drafts at once, but not a draft with an expense for a new
    // payment, as the next row shows.
    QTest::newRow("parcial: two drafts together") << "parcial" << "+1 +6" << ids({1, 6}) << QStringList() << "";
    QTest::newRow("parcial: a draft and a new payment") << "parcial" << "+1 +4" << ids({1}) << QStringList() << kMezcla;
    QTest::newRow("pagados: a draft's lines by key")
        << "pagados" << "+2" << ids({}) << QStringList{"1@bor:7", "2@bor:7", "3@bor:7"} << "";
    // The refused second draft must leave the three lines of the first one marked.
    QTest::newRow("pagados: a second draft")
        << "pagados" << "+1 +6" << ids({}) << QStringList{"1@bor:7", "2@bor:7", "3@bor:7"} << kUnPago;
    QTest::newRow("pagados: unmarking the draft") << "pagados" << "+1 -3" << ids({}) << QStringList() << "";
    QTest::newRow("pagados: a confirmed line")
        << "pagados" << "+9" << ids({}) << QStringList() << "Este pago ya está confirmado o no admite selección.";
}

void TstPagosSeleccion::toggles()
{
    QFETCH(QString, vista);
    QFETCH(QString, acciones);
    // This local hides the helper ids() for the rest of the function.
    QFETCH(QList<qint64>, ids);
    QFETCH(QStringList, claves);
    QFETCH(QString, aviso);
    const auto ctrl = PagosCtrlLookup::from(listas());
    const PagosSeleccionContexto ctx{*ctrl, vistaDe(vista)};
    PagosSeleccion sel;
    QString ultimo;
    // Splits "+1 -2" into single taps: the sign gives mark or unmark, and the rest is the expense
    // id. The selection is carried from tap to tap, the data stays the same.
    for (const QString &a : acciones.split(QLatin1Char(' '))) {
        const PagosToggleResultado r =
            sel.toggleGastoSeleccion(ctx, lineaDe(ctx, a.mid(1).toLongLong()), a.startsWith(QLatin1Char('+')));
        // A tap that gives a notice must not have changed anything. The last notice is kept; if
        // there was none, the null string equals the "" of the table.
        if (r.aviso) {
            QVERIFY(!r.cambio);
            ultimo = *r.aviso;
        }
    }
    QCOMPARE(ultimo, aviso);
    QCOMPARE(sel.gastoIds(), ids);
    QCOMPARE(sel.lineaKeys(), claves);
    // Runs only for marks by id; in the pagados rows the list is empty and the comparison of the
    // keys does the work.
    for (qint64 id : ids)
        QVERIFY(sel.lineaEstaSeleccionada(ctx.vista, lineaDe(ctx, id)));
}

void TstPagosSeleccion::coherencia_data()
{
    QTest::addColumn<QList<qint64>>("seleccion");
    QTest::addColumn<qint64>("linea");
    QTest::addColumn<bool>("formaPagados");
    QTest::addColumn<QString>("aviso");
    QTest::newRow("pagados: new-payment expenses, then a draft")
        << ids({4}) << qint64(1) << true
        << "Ya tienes gastos marcados para un pago nuevo. Deselecciónalos antes de confirmar un borrador distinto.";
    QTest::newRow("pagados: a draft, then a new-payment expense")
        << ids({1}) << qint64(4) << true
        << "Ya tienes un pago en borrador seleccionado. Deselecciónalo antes de marcar otros gastos.";
    QTest::newRow("pagados: two drafts") << ids({1}) << qint64(6) << true << kUnPago;
    QTest::newRow("pagados: the same draft") << ids({1, 2}) << qint64(3) << true << "";
    // Expenses 4 and 5 differ in currency and still pass, because this check looks only at the
    // payments involved. The currency rule is covered by toggles().
    QTest::newRow("pagados: only new-payment expenses") << ids({4}) << qint64(5) << true << "";
    // The same two drafts that are refused above pass here: only formaPagados differs.
    QTest::newRow("parcial: two drafts") << ids({1}) << qint64(6) << false << "";
    QTest::newRow("parcial: a draft and a new payment") << ids({6}) << qint64(4) << false << kMezcla;
}

void TstPagosSeleccion::coherencia()
{
    QFETCH(QList<qint64>, seleccion);
    QFETCH(qint64, linea);
    QFETCH(bool, formaPagados);
    QFETCH(QString, aviso);
    const auto ctrl = PagosCtrlLookup::from(listas());
    // The view is the same in all rows, so the differences between them come from the flag and the
    // chosen expenses. No result means no objection and is compared as an empty text.
    const PagosSeleccionContexto ctx{*ctrl, PagosListadoVista::parcial};
    const std::optional<QString> r =
        validarCoherenciaIdPagoEnSeleccion(ctx, *ctrl->gastoEnIndice(linea), gastosPorIds(*ctrl, seleccion), formaPagados);
    QCOMPARE(r.value_or(QString()), aviso);
}

void TstPagosSeleccion::desmarcarYPurga()
{
    const auto antes = PagosCtrlLookup::from(listas());
    PagosSeleccion sel;
    const PagosSeleccionContexto ctx{*antes, PagosListadoVista::porPagar};
    // The selection ends up holding a free expense and one from draft 8, which this view lets in,
    // so the later purge has one to drop and one to keep.
    QVERIFY(sel.toggleGastoSeleccion(ctx, *antes->gastoPorId(4), true).cambio);
    QVERIFY(sel.toggleGastoSeleccion(ctx, *antes->gastoPorId(6), true).cambio);

    // Expense 4 was paid elsewhere: unmarking it does nothing until the purge.
    const auto despues = PagosCtrlLookup::from(listas(false, true));
    const PagosSeleccionContexto nuevo{*despues, PagosListadoVista::porPagar};
    const PagosToggleResultado r = sel.toggleGastoSeleccion(nuevo, *despues->gastoPorId(4), false);
    // Neither a change nor a notice: the tap on a settled expense is ignored, and its mark stays.
    QVERIFY(!r.cambio && !r.aviso);
    QCOMPARE(sel.gastoIds(), ids({4, 6}));
    // Expense 6 can still be marked, which is enough for a yes even though 4 no longer can.
    QVERIFY(sel.algunoSeleccionable(nuevo));

    QVERIFY(sel.purgaSeleccionGastosNoSeleccionables(nuevo));
    QCOMPARE(sel.gastoIds(), ids({6}));
    // The return value tells whether something was removed, so a second purge on the same data
    // answers no.
    QVERIFY(!sel.purgaSeleccionGastosNoSeleccionables(nuevo));
}

void TstPagosSeleccion::purgaPagados()
{
    const auto antes = PagosCtrlLookup::from(listas());
    const PagosSeleccionContexto ctx{*antes, PagosListadoVista::pagados};
    PagosSeleccion sel;
    QVERIFY(sel.toggleGastoSeleccion(ctx, lineaDe(ctx, 1), true).cambio);
    // One tap on 1 marked the three lines of draft 7, including expense 3, which is found only
    // through the group.
    QCOMPARE(sel.gastosSeleccionados(ctx).size(), 3);

    // Draft 7 was confirmed: its lines now have other keys and cannot be marked.
    const auto despues = PagosCtrlLookup::from(listas(true));
    const PagosSeleccionContexto nuevo{*despues, PagosListadoVista::pagados};
    // The old keys name a draft that no longer exists, so none of the marks is valid in the new
    // data and the purge empties the selection completely.
    QVERIFY(!sel.algunoSeleccionable(nuevo));
    QVERIFY(sel.purgaSeleccionGastosNoSeleccionables(nuevo));
    QVERIFY(sel.vacia());
}

KORVAN_TEST_MAIN(TstPagosSeleccion)

} // namespace tst_pagos_seleccion

#include "tst_pagos_seleccion.moc"
