/*
 * Checks how payments and expense lines become the rows, columns and cells of the payments table.
 * Most table tests fill a PagosListas, build a lookup from it with PagosCtrlLookup::from, and hand
 * that to the filter or row function under test; the cell tests work straight on hand-made lines.
 * The helpers at the top make payments and applied lines, and flatten results into ids or short
 * texts so that one comparison covers content and order together. Tests with a matching _data slot
 * run once per data row. Within a test, the lines and filters are often edited between checks, so
 * later expectations depend on the earlier edits.
 */
#include "features/modules/pagos/domain/pagos_compacta.h"
#include "features/modules/pagos/domain/pagos_expedientes.h"
#include "features/modules/pagos/domain/pagos_operaciones.h"
#include "features/modules/pagos/domain/pagos_tabla_celdas.h"
#include "features/modules/pagos/domain/pagos_tabla_filas.h"

#include <QTest>
#include "pagos_test_rows.h"
#include "test_main.h"
#include "test_metatypes.h"

namespace tst_pagos_tabla {

namespace {

using pagos_test_rows::dec;
using pagos_test_rows::gasto;

// The amount is fixed at 100, and leaving out fecha gives an undated payment, which the ordering
// test relies on.
Pago pago(qint64 id, const QString &estado, std::optional<QDate> fecha = std::nullopt)
{
    Pago p;
    p.idPago = id;
    p.estado = estado;
    p.fechaPago = fecha;
    p.monto = dec("100");
    return p;
}

// The expense itself is worth 100 and monto is the part the payment covers: aplicado(1, "40") is
// partly paid by it, aplicado(2, "100") wholly. A null servicio leaves the service code as gasto()
// set it.
GastoPendiente aplicado(qint64 id, const char *monto, const char *servicio = nullptr)
{
    GastoPendiente g = gasto(id, "100");
    g.montoAplicadoEnPago = dec(monto);
    if (servicio)
        g.servicioCodigo = QString::fromLatin1(servicio);
    return g;
}

// Keeps order and repeats, so comparing the result also checks how the lines are sorted and that
// none comes twice.
QList<qint64> ids(const QList<GastoPendiente> &gs)
{
    QList<qint64> out;
    for (const GastoPendiente &g : gs)
        out << g.idGasto;
    return out;
}

// The counterpart of ids() for payment blocks; order and repeats are kept here too.
QList<qint64> idsPago(const QList<PagoConGastosGrupo> &bs)
{
    QList<qint64> out;
    for (const PagoConGastosGrupo &b : bs)
        out << b.pago.idPago;
    return out;
}

// Each row as "<kind>:<key or expense id>", so a test reads the table's shape.
QStringList forma(const QList<PagosTablaFila> &filas)
{
    QStringList out;
    for (const PagosTablaFila &f : filas) {
        // There is no default branch, so a row of a kind not listed here would be missing from the
        // result instead of showing up as an unknown entry.
        switch (f.tipo) {
        case PagosTablaFila::Tipo::linea: {
            QString nivel = QStringLiteral("-");
            if (f.nivel == PagosTablaNivel::hijoExpediente)
                nivel = QStringLiteral("he");
            else if (f.nivel == PagosTablaNivel::hijoSubgrupoPago)
                nivel = QStringLiteral("hs");
            out << nivel + QLatin1Char(':') + QString::number(f.linea().idGasto);
            break;
        }
        case PagosTablaFila::Tipo::expediente:
            // Uses the visible label, not the row key: the dossier with key "exp:srv-9" reads
            // "E:SRV-9".
            out << QStringLiteral("E:") + f.etiqueta;
            break;
        case PagosTablaFila::Tipo::subgrupoPago:
            out << QStringLiteral("S:") + QString::number(f.idPago);
            break;
        case PagosTablaFila::Tipo::grupoPagado:
            out << QStringLiteral("P:") + QString::number(f.idPago);
            break;
        }
    }
    return out;
}

// Everything a row shows or acts on, one text a row, and the lines it holds.
QStringList todoDeFilas(const QList<PagosTablaFila> &filas)
{
    // Each arg() call fills the lowest-numbered marker still open, so the calls must stay in the
    // order of the markers; the call with two texts fills %4 and %5 together. A missing level or
    // payment is written as -1. Only the number of lines goes in, which is why lineasDeFilas()
    // exists for their content.
    QStringList out;
    for (const PagosTablaFila &f : filas)
        out << QStringLiteral("%1|%2|%3|%4|%5|%6|%7%8%9|%10|%11")
                   .arg(int(f.tipo))
                   .arg(f.clave)
                   .arg(f.nivel ? int(*f.nivel) : -1)
                   .arg(f.etiqueta, f.grupo)
                   .arg(f.idPago)
                   .arg(int(f.expandido))
                   .arg(int(f.seleccionable))
                   .arg(int(f.consulta))
                   .arg(f.pago ? f.pago->idPago : -1)
                   .arg(f.lineasDeFila().size());
    return out;
}

// Gives the lines themselves, one list per row, so two tables can be compared by the line type's
// own equality and not just by line counts.
QList<QList<GastoPendiente>> lineasDeFilas(const QList<PagosTablaFila> &filas)
{
    QList<QList<GastoPendiente>> out;
    for (const PagosTablaFila &f : filas)
        out << f.lineasDeFila();
    return out;
}

} // namespace

// The test framework finds the private slots through the meta-object, so a new test must be
// declared under "private slots" to run. A QFETCH must use the name and type given to addColumn in
// the _data slot.
class TstPagosTabla : public QObject
{
    Q_OBJECT

private slots:
    // Each filter is written as "field:value" and decoded in the test below. The last row has no
    // colon and stands for the two settings that belong to the payment, not to the line.
    void lineFiltersKeepTheKpiSelectionsOnly_data()
    {
        QTest::addColumn<QString>("filtro");
        QTest::addColumn<QList<qint64>>("esperados");
        // Only expense 1 has a unit (4), so asking for -1 leaves 2 and 3.
        QTest::newRow("ejecutora -1 keeps lines without unit") << "ejecutora:-1" << QList<qint64>{2, 3};
        QTest::newRow("ejecutora id") << "ejecutora:4" << QList<qint64>{1};
        // Expenses 1 and 3 carry "SRV-12" and " srv-12"; trimmed and in lower case, both give the
        // key "exp:srv-12".
        QTest::newRow("dossier key") << "expediente:exp:srv-12" << QList<qint64>{1, 3};
        QTest::newRow("generic key folds case and blanks") << "generica:gen:combustible" << QList<qint64>{1, 2};
        QTest::newRow("unknown voucher value keeps all") << "comprobante:otro" << QList<qint64>{1, 2, 3};
        // Expense 2 is the one with requiereComprobanteDefinido set, so it is the one that drops
        // out.
        QTest::newRow("por_definir voucher") << "comprobante:por_definir" << QList<qint64>{1, 3};
        // The listing state and the operation are the operation's, not the line's.
        QTest::newRow("state and operation ignored") << "pagados+borrador" << QList<qint64>{1, 2, 3};
    }
    void lineFiltersKeepTheKpiSelectionsOnly()
    {
        QFETCH(QString, filtro);
        QFETCH(QList<qint64>, esperados);
        // The three lines differ in one respect per filter: 1 has the unit, 1 and 3 share a
        // dossier, 1 and 2 share a generic, and 2 has its voucher requirement defined. Changing
        // one of them changes the expected ids of several data rows.
        GastoPendiente a = gasto(1);
        a.idEjecutora = 4;
        a.servicioCodigo = QStringLiteral("SRV-12");
        a.economicoGenerica = QStringLiteral("Combustible");
        GastoPendiente b = gasto(2);
        b.economicoGenerica = QStringLiteral(" combustible ");
        b.requiereComprobanteDefinido = true;
        GastoPendiente c = gasto(3);
        c.servicioCodigo = QStringLiteral(" srv-12");

        PagosFiltros f;
        // Takes everything after the first colon, not just the next field, because dossier and
        // generic keys contain a colon themselves: "expediente:exp:srv-12" gives "exp:srv-12".
        const QString valor = filtro.section(QLatin1Char(':'), 1);
        if (filtro.startsWith(QLatin1String("ejecutora")))
            f.ejecutora = valor.toLongLong();
        else if (filtro.startsWith(QLatin1String("expediente")))
            f.expediente = valor;
        else if (filtro.startsWith(QLatin1String("generica")))
            f.generica = valor;
        else if (filtro.startsWith(QLatin1String("comprobante")))
            f.comprobante = valor;
        else {
            f.listado = PagosListadoVista::pagados;
            f.operacionTesoreria = QStringLiteral("borrador");
        }
        QCOMPARE(ids(filtrarGastosLineaKpiYListado({a, b, c}, f)), esperados);
    }

    // A blank state counts as por_definir, the state is compared trimmed and without regard to
    // case, and a filter value the function doesn't know lets the payment through.
    void operationFilterReadsThePaymentState_data()
    {
        QTest::addColumn<QString>("estado");
        QTest::addColumn<QString>("filtro");
        QTest::addColumn<bool>("pasa");
        QTest::newRow("blank passes por_definir") << "  " << "por_definir" << true;
        QTest::newRow("blank fails borrador") << "" << "borrador" << false;
        QTest::newRow("blank fails confirmado") << "" << "confirmado" << false;
        QTest::newRow("draft in capitals") << " Borrador " << "borrador" << true;
        QTest::newRow("confirmed fails por_definir") << "confirmado" << "por_definir" << false;
        QTest::newRow("other filter value passes") << "anulado" << "xyz" << true;
        QTest::newRow("no filter") << "anulado" << "" << true;
    }
    void operationFilterReadsThePaymentState()
    {
        QFETCH(QString, estado);
        QFETCH(QString, filtro);
        QFETCH(bool, pasa);
        // An empty text in the data row means that no filter is set, which is not the same as a
        // filter holding an empty text.
        const std::optional<QString> sel = filtro.isEmpty() ? std::nullopt : std::optional<QString>(filtro);
        QCOMPARE(pagoPasaFiltroOperacionTesoreria(pago(1, estado), sel), pasa);
    }

    void operationsOrderByIdThenDateUndatedLast()
    {
        // Payment 3 has the latest date of all and still has to come first: the id decides, and
        // the date only separates blocks with the same id.
        const PagoConGastosGrupo b7{pago(7, "confirmado", QDate(2025, 1, 1)), {}};
        const PagoConGastosGrupo b3{pago(3, "confirmado", QDate(2025, 5, 1)), {}};
        const PagoConGastosGrupo b5tarde{pago(5, "confirmado", QDate(2025, 3, 2)), {}};
        const PagoConGastosGrupo b5temprano{pago(5, "confirmado", QDate(2025, 3, 1)), {}};
        const PagoConGastosGrupo b5sin{pago(5, "confirmado"), {}};
        QList<PagoConGastosGrupo> bloques{b7, b5sin, b3, b5tarde, b5temprano};
        // Sorting 7, 5 undated, 3, 5 of 2 March and 5 of 1 March must give 3, then the three fives
        // as 1 March, 2 March and undated, then 7.
        std::stable_sort(bloques.begin(), bloques.end(), bloquePagoAntes);
        QCOMPARE(idsPago(bloques), (QList<qint64>{3, 5, 5, 5, 7}));
        QCOMPARE(bloques.at(1).pago.fechaPago, QDate(2025, 3, 1));
        QCOMPARE(bloques.at(2).pago.fechaPago, QDate(2025, 3, 2));
        QVERIFY(!bloques.at(3).pago.fechaPago.has_value());
        // A strict weak order: never before itself, and two undated blocks are equal.
        QVERIFY(!bloquePagoAntes(b5sin, b5sin));
        // The second block has a blank state while b5sin is confirmed, so this also shows that the
        // state plays no part in the order.
        QVERIFY(!bloquePagoAntes(b5sin, b5sin) && !bloquePagoAntes(b5sin, PagoConGastosGrupo{pago(5, ""), {}}));
        QVERIFY(bloquePagoAntes(b5temprano, b5sin) && !bloquePagoAntes(b5sin, b5temprano));
    }

    void visibleLinesOfABlockFollowTheState_data()
    {
        QTest::addColumn<int>("vista");
        QTest::addColumn<QList<qint64>>("esperados");
        QTest::newRow("todos") << int(PagosListadoVista::todos) << QList<qint64>{1, 2};
        // Payment 9 covers 40 of the 100 of expense 1 but all of expense 2, so only expense 1 is
        // still partial.
        QTest::newRow("parcial") << int(PagosListadoVista::parcial) << QList<qint64>{1};
        QTest::newRow("pagados") << int(PagosListadoVista::pagados) << QList<qint64>{1, 2};
    }
    void visibleLinesOfABlockFollowTheState()
    {
        QFETCH(int, vista);
        QFETCH(QList<qint64>, esperados);
        // Expense 1 is partly paid by the confirmed payment; expense 2 all of it.
        PagosListas l;
        GastoPendiente g1 = gasto(1, "100");
        g1.descripcion = QStringLiteral("Del controlador");
        l.gastos = {g1};
        // Expense 2 is known only through the payment, as l.gastos holds just expense 1. It must
        // still appear among the block's lines.
        l.pagosAgrupados = {{pago(9, "confirmado"), {aplicado(1, "40"), aplicado(2, "100")}}};
        const auto ctrl = PagosCtrlLookup::from(l);
        const QList<GastoPendiente> lineas =
            gastosVisiblesEnBloquePago(*ctrl, ctrl->listas().pagosAgrupados.front(), PagosListadoVista(vista));
        QCOMPARE(ids(lineas), esperados);
        // The controller's expense with the payment applied.
        QCOMPARE(lineas.front().descripcion, QStringLiteral("Del controlador"));
        // Payment 9 is confirmed, so its id ends up in the line's reference field, and the 40 it
        // applied becomes the line's paid amount.
        QCOMPARE(lineas.front().idPagoReferenciaComprobantes, std::optional<qint64>(9));
        QCOMPARE(lineas.front().pagado, dec("40"));
    }

    void operationBlocksAreChosenAndOrdered()
    {
        PagosListas l;
        // This eventual expense is put in payments 3 and 16. In 3 it has a recurrent line beside
        // it, in 16 it is alone, so a filter by type shortens one block and empties the other.
        GastoPendiente tipoB = aplicado(21, "50");
        tipoB.tipoGasto = QStringLiteral("eventual");
        GastoPendiente linea = aplicado(31, "60");
        linea.descripcion = QStringLiteral("Peaje Ancón");
        l.pagosAgrupados = {
            {pago(12, "confirmado", QDate(2025, 3, 1)), {aplicado(11, "10")}},
            {pago(3, "borrador", QDate(2025, 3, 2)), {aplicado(12, "10"), tipoB}},
            {pago(7, " ", QDate(2025, 3, 3)), {aplicado(13, "10")}},
            {pago(15, "confirmado"), {aplicado(14, "10"), linea}},
            {pago(16, "borrador"), {tipoB}},
        };
        // Five blocks go in with ids 12, 3, 7, 15 and 16; the results below come back by ascending
        // id.
        const auto ctrl = PagosCtrlLookup::from(l);
        PagosFiltros f;
        f.listado = PagosListadoVista::pagados;

        // Payment 7 has no state: no card in "Pagados".
        QCOMPARE(idsPago(bloquesPagosPorOperacionFiltrados(*ctrl, f, {})), (QList<qint64>{3, 12, 15, 16}));

        // A KPI selection that removes every line of a payment drops its card;
        // the other blocks keep only the lines that pass.
        f.tipo = QStringLiteral("recurrente");
        QList<PagoConGastosGrupo> bloques = bloquesPagosPorOperacionFiltrados(*ctrl, f, {});
        QCOMPARE(idsPago(bloques), (QList<qint64>{3, 12, 15}));
        QCOMPARE(ids(bloques.front().gastos), (QList<qint64>{12}));

        // An id search shows that payment whatever the filters, even without a visible line.
        f.operacionTesoreria = QStringLiteral("borrador");
        bloques = bloquesPagosPorOperacionFiltrados(*ctrl, f, {QStringLiteral("id 16"), 16});
        QCOMPARE(idsPago(bloques), (QList<qint64>{16}));
        QCOMPARE(ids(bloques.front().gastos), (QList<qint64>{21}));
        f.tipo = QStringLiteral("otro");
        f.operacionTesoreria.reset();
        // The extra payment goes into a copy, so l and the first lookup keep their five payments
        // for the text searches further down.
        PagosListas sinLineas = l;
        sinLineas.pagosAgrupados.append({pago(40, "confirmado"), {gasto(41)}});
        const auto ctrl2 = PagosCtrlLookup::from(sinLineas);
        bloques = bloquesPagosPorOperacionFiltrados(*ctrl2, f, {QStringLiteral("id 40"), 40});
        QCOMPARE(idsPago(bloques), (QList<qint64>{40}));
        // A block found by id can come back with no lines at all, so code that uses these blocks
        // must not take the first line without checking.
        QVERIFY(bloques.front().gastos.isEmpty());

        // "pago 15" finds the payment by its joined text; a text of one line keeps the whole block.
        f.tipo.reset();
        QCOMPARE(idsPago(bloquesPagosPorOperacionFiltrados(*ctrl, f, {QStringLiteral("pago 15"), std::nullopt})),
                 (QList<qint64>{15}));
        bloques = bloquesPagosPorOperacionFiltrados(*ctrl, f, {QStringLiteral("ancón"), std::nullopt});
        QCOMPARE(idsPago(bloques), (QList<qint64>{15}));
        QCOMPARE(ids(bloques.front().gastos), (QList<qint64>{14, 31}));
    }

    // An empty selection means the whole block, not nothing. With a selection the block's own
    // order wins, so {7, 5} gives 5, 7, and ids that are not in the block are ignored, so {99}
    // gives an empty list.
    void blockLinesForTheSheet()
    {
        const PagoConGastosGrupo b{pago(3, "confirmado"), {gasto(5), gasto(6), gasto(7)}};
        QCOMPARE(ids(gastosDeBloqueEnSeleccion(b, {})), (QList<qint64>{5, 6, 7}));
        QCOMPARE(ids(gastosDeBloqueEnSeleccion(b, {7, 5})), (QList<qint64>{5, 7}));
        QVERIFY(gastosDeBloqueEnSeleccion(b, {99}).isEmpty());
    }

    // "Pagados" has two columns fewer than the other states: 18 less "Comprometido" and "Por
    // pagar" makes 16.
    void columnsPerState_data()
    {
        QTest::addColumn<int>("vista");
        QTest::addColumn<int>("columnas");
        QTest::newRow("todos") << int(PagosListadoVista::todos) << 18;
        QTest::newRow("por pagar") << int(PagosListadoVista::porPagar) << 18;
        QTest::newRow("parcial") << int(PagosListadoVista::parcial) << 18;
        QTest::newRow("pagados") << int(PagosListadoVista::pagados) << 16;
    }
    void columnsPerState()
    {
        QFETCH(int, vista);
        QFETCH(int, columnas);
        const QList<PagosTablaColumnaDef> cols = columnasTablaPagosAgrupadaAncha(PagosListadoVista(vista));
        QCOMPARE(cols.size(), columnas);
        QStringList titulos;
        for (const PagosTablaColumnaDef &c : cols)
            titulos << c.titulo;
        QCOMPARE(titulos.contains(QStringLiteral("Comprometido")), columnas == 18);
        QCOMPARE(titulos.contains(QStringLiteral("Por pagar")), columnas == 18);
        // The first column has no title and a fixed width of 54 in each state, and "Comprobante"
        // closes the table, so new columns belong between the two.
        QCOMPARE(titulos.front(), QString());
        QCOMPARE(cols.front().anchoFijo, 54);
        QCOMPARE(titulos.last(), QStringLiteral("Comprobante"));
    }

    void tableLayoutAndDossierWidthFollowTheState()
    {
        PagosListas l;
        l.gastos = {gasto(1)};
        const auto ctrl = PagosCtrlLookup::from(l);
        PagosTablaEntrada e;
        e.ctrl = ctrl;
        e.vista = PagosListadoVista::porPagar;
        PagosTabla t = tablaPagosUnica(e, l.gastos);
        // The column at index 1 is 176 wide in the flat table and 200 when rows are grouped by
        // dossier. The check is by position, so a column inserted before it would break it.
        QCOMPARE(t.columnas.at(1).anchoFijo, 176);
        QCOMPARE(forma(t.filas), QStringList{"-:1"});
        e.vistaAgrupada = true;
        t = tablaPagosUnica(e, l.gastos);
        QCOMPARE(t.columnas.at(1).anchoFijo, 200);
        // The expense has no service code here, so it falls under "Sin expediente". Just the
        // header appears because no dossier is marked as expanded.
        QCOMPARE(forma(t.filas), QStringList{"E:Sin expediente"});
        // "Pagados" by operation never groups by dossier.
        e.vista = PagosListadoVista::pagados;
        e.pagadosPorOperacion = true;
        // vistaAgrupada is still true at this point, so the two settings pagados and
        // pagadosPorOperacion together override it.
        QVERIFY(!usaVistaAgrupadaExpedienteEnListado(e));
    }

    void groupedRowsStartWithDossiersCollapsedAndSubgroupsExpanded()
    {
        // Dossier SRV-9: expenses 4 and 5 in draft 20, 6 in draft 30, 7 of no payment.
        PagosListas l;
        GastoPendiente g4 = gasto(4), g5 = gasto(5), g6 = gasto(6), g7 = gasto(7);
        // Loops over pointers so that the changes reach the local variables. This has to happen
        // before l.gastos is filled, because the list stores copies.
        for (GastoPendiente *g : {&g4, &g5, &g6, &g7}) {
            g->servicioCodigo = QStringLiteral("SRV-9");
            g->idServicio = 9;
        }
        // The service marks an expense in draft with its draft.
        g4.idPagoBorrador = 20;
        g5.idPagoBorrador = 20;
        g6.idPagoBorrador = 30;
        GastoPendiente eve = gasto(123);
        eve.tipoGasto = QStringLiteral("eventual");
        // The listing is given in reverse id order on purpose for the checks below: rows that come
        // out as 4, 5 must have been sorted by the table code.
        l.gastos = {g7, g6, g5, g4, eve};
        l.pagosAgrupados = {{pago(20, "borrador"), {aplicado(5, "10", "SRV-9"), aplicado(4, "10", "SRV-9")}},
                            {pago(30, "borrador"), {aplicado(6, "10", "SRV-9")}}};
        const auto ctrl = PagosCtrlLookup::from(l);
        PagosTablaEntrada e;
        e.ctrl = ctrl;
        e.vista = PagosListadoVista::todos;
        // An eventual expense gets a dossier of its own, labelled with its id padded to eight
        // digits: 123 becomes EVE-00000123. With nothing expanded, each dossier is a single header
        // row.
        QCOMPARE(forma(filasTablaPagosAgrupadaUnificada(e, l.gastos)), (QStringList{"E:SRV-9", "E:EVE-00000123"}));

        // Expansion goes by dossier key, which is in lower case, while the label keeps "SRV-9". A
        // set filled with labels would not open the dossier.
        e.expedientesExpandidos = {QStringLiteral("exp:srv-9")};
        const QList<PagosTablaFila> filas = filasTablaPagosAgrupadaUnificada(e, l.gastos);
        QCOMPARE(forma(filas),
                 (QStringList{"E:SRV-9", "S:30", "hs:6", "S:20", "hs:4", "hs:5", "he:7", "E:EVE-00000123"}));
        QCOMPARE(filas.at(1).lineasDeFila().size(), 1);
        // The dossier header holds all four lines, including those that also sit under a payment
        // subgroup, so totals must not add header and subgroup rows together.
        QCOMPARE(filas.front().lineasDeFila().size(), 4);

        // Collapsing a subgroup hides its lines and keeps its header.
        e.subgruposPagoColapsados = {pagoSubgrupoKey(QStringLiteral("exp:srv-9"), 20)};
        QCOMPARE(forma(filasTablaPagosAgrupadaUnificada(e, l.gastos)),
                 (QStringList{"E:SRV-9", "S:30", "hs:6", "S:20", "he:7", "E:EVE-00000123"}));

        // Row keys are unique, so the list model can keep each row.
        QSet<QString> claves;
        for (const PagosTablaFila &f : filas)
            claves.insert(f.clave);
        // A set drops repeats, so equal sizes mean that no two rows share a key.
        QCOMPARE(claves.size(), filas.size());
    }

    // The rows vary what is open when the table is built. The last one lets the compact list's
    // cache make the splits first, so the table then reads splits it did not create.
    void keptOrderGroupsAndSplitsGiveTheRowsOfAFreshBuild_data()
    {
        QTest::addColumn<bool>("agrupada");
        QTest::addColumn<QStringList>("expandidos");
        QTest::addColumn<QStringList>("colapsados");
        // The splits first kept by the compact list (from each dossier's own list).
        QTest::addColumn<bool>("compactaPrimero");
        QTest::newRow("flat") << false << QStringList() << QStringList() << false;
        QTest::newRow("by dossier, collapsed") << true << QStringList() << QStringList() << false;
        QTest::newRow("by dossier, both expanded, a subgroup collapsed")
            << true << QStringList{"exp:srv-9", "exp:srv-3"} << QStringList{"exp:srv-9::pago::20"} << false;
        QTest::newRow("by dossier, both expanded, splits kept by the compact list")
            << true << QStringList{"exp:srv-9", "exp:srv-3"} << QStringList() << true;
    }
    void keptOrderGroupsAndSplitsGiveTheRowsOfAFreshBuild()
    {
        QFETCH(bool, agrupada);
        QFETCH(QStringList, expandidos);
        QFETCH(QStringList, colapsados);
        QFETCH(bool, compactaPrimero);
        // SRV-9: 4 and 5 in draft 20, 6 in confirmed 30, 7 of no payment; SRV-3 (older) two loose lines.
        PagosListas l;
        GastoPendiente g4 = gasto(4), g5 = gasto(5), g6 = gasto(6), g7 = gasto(7), a = gasto(11), b = gasto(2);
        for (GastoPendiente *g : {&g4, &g5, &g6, &g7}) {
            g->servicioCodigo = QStringLiteral("SRV-9");
            g->idServicio = 9;
        }
        for (GastoPendiente *g : {&a, &b}) {
            g->servicioCodigo = QStringLiteral("srv-3");
            g->idServicio = 3;
        }
        // Draft payments are linked through idPagoBorrador, the confirmed one through
        // idPagoReferenciaComprobantes, so both kinds of link take part in the splits.
        g4.idPagoBorrador = 20;
        g5.idPagoBorrador = 20;
        g6.idPagoReferenciaComprobantes = 30;
        l.gastos = {g7, a, g6, g5, g4, b};
        l.pagos = {pago(20, "borrador"), pago(30, "confirmado")};
        l.pagosAgrupados = {{pago(20, "borrador"), {aplicado(5, "10", "SRV-9"), aplicado(4, "10", "SRV-9")}},
                            {pago(30, "confirmado"), {aplicado(6, "10", "SRV-9")}}};
        l.revisionDatos = 3;
        const auto ctrl = PagosCtrlLookup::from(l);
        PagosTablaEntrada e;
        e.ctrl = ctrl;
        e.vista = PagosListadoVista::todos;
        e.vistaAgrupada = agrupada;
        e.expedientesExpandidos = QSet<QString>(expandidos.cbegin(), expandidos.cend());
        e.subgruposPagoColapsados = QSet<QString>(colapsados.cbegin(), colapsados.cend());
        // Allowing even ids only gives the rows a mix of selectable and not selectable, so a build
        // that lost the flag would not match the reference.
        e.permiteSeleccion = [](const GastoPendiente &g, const Pago *) { return g.idGasto % 2 == 0; };

        // Built without any reuse object, this is the reference for the three builds that follow.
        const QList<PagosTablaFila> fresca = tablaPagosUnica(e, l.gastos).filas;
        // reuso keeps only a pointer to caches, so caches must live at least as long as each reuse
        // object that points to it.
        PagosListadoCaches caches;
        PagosTablaReuso reuso;
        reuso.particiones = &caches;
        const QList<PagosGrupoExpediente> grupos = orderedExpedienteGroups(l.gastos);
        if (compactaPrimero)
            for (const PagosGrupoExpediente &g : grupos)
                if (expandidos.contains(g.first))
                    caches.particionCached(ctrl, g.first, g.second, e.vista);
        // The first build fills what is kept, the second reads it.
        const QList<PagosTablaFila> primera = tablaPagosUnica(e, l.gastos, &reuso).filas;
        // Each mode keeps its own result: the flat table stores the line order, the grouped one
        // stores the groups, and the other field stays empty.
        QCOMPARE(reuso.ordenFlat.has_value(), !agrupada);
        QCOMPARE(reuso.grupos.has_value(), agrupada);
        const QList<PagosTablaFila> segunda = tablaPagosUnica(e, l.gastos, &reuso).filas;
        // A new listing of the same lines in the same revision reuses the splits only.
        const QList<GastoPendiente> otra(l.gastos.cbegin(), l.gastos.cend());
        // otra is built from iterators because a plain QList copy would share storage with
        // l.gastos and would not stand for a new listing. This reuse object starts with no kept
        // order or groups and has only the shared splits to draw on.
        PagosTablaReuso nuevo;
        nuevo.particiones = &caches;
        const QList<PagosTablaFila> tercera = tablaPagosUnica(e, otra, &nuevo).filas;
        // One split per expanded dossier, so 0 or 2 in the data above: collapsed dossiers are not
        // split, and building three times adds no second entry for the same dossier.
        QCOMPARE(caches.particionesEnCache(), expandidos.size());

        // Without this check, empty tables on both sides would compare as equal and the test would
        // pass without testing anything.
        QVERIFY(!fresca.isEmpty());
        for (const QList<PagosTablaFila> *filas : {&primera, &segunda, &tercera}) {
            QCOMPARE(todoDeFilas(*filas), todoDeFilas(fresca));
            QVERIFY(lineasDeFilas(*filas) == lineasDeFilas(fresca));
        }
        // The flat table is not ordered by id alone: the lines of SRV-9 (4 to 7) come together
        // first, then those of srv-3 (2 and 11), by ascending id within each dossier.
        if (!agrupada)
            QCOMPARE(forma(fresca), (QStringList{"-:4", "-:5", "-:6", "-:7", "-:2", "-:11"}));
        // A split the table kept (positions in the listing) is the compact list's split too.
        PagosIndiceBloques indice;
        // The index has to be prepared for this lookup before particionHijosExpediente reads it.
        indice.asegurar(ctrl);
        for (const PagosGrupoExpediente &g : grupos)
            if (expandidos.contains(g.first))
                QVERIFY(caches.particionCached(ctrl, g.first, g.second, e.vista)
                        == particionHijosExpediente(*ctrl, indice, g.second, e.vista));
    }

    void paidTableGroupsByPayment()
    {
        PagosListas l;
        l.pagosAgrupados = {{pago(8, "confirmado", QDate(2025, 4, 2)), {aplicado(3, "10"), aplicado(2, "10")}}};
        const auto ctrl = PagosCtrlLookup::from(l);
        GastoPendiente suelto = gasto(50);
        // This line has a paid amount but belongs to no payment, so it must show as a row of its
        // own after the groups.
        suelto.pagado = dec("20");
        QList<GastoPendiente> lineas = lineasAplicacionesDesdeGrupos(*ctrl, {});
        lineas.append(suelto);
        PagosTablaEntrada e;
        e.ctrl = ctrl;
        e.vista = PagosListadoVista::pagados;
        // Everything may be selected as far as the callback goes, so the read-only result checked
        // below comes from the confirmed payment and not from here.
        e.permiteSeleccion = [](const GastoPendiente &, const Pago *) { return true; };
        QCOMPARE(forma(filasTablaPagadoListadoAgrupada(e, lineas)), (QStringList{"P:8", "-:50"}));
        e.gruposPagadoExpandidos = {QStringLiteral("pagado::pago::8")};
        const QList<PagosTablaFila> filas = filasTablaPagadoListadoAgrupada(e, lineas);
        // Lines under a payment group use the same level as the direct children of a dossier,
        // hence "he". They are sorted by id, although the payment lists 3 before 2.
        QCOMPARE(forma(filas), (QStringList{"P:8", "he:2", "he:3", "-:50"}));
        QVERIFY(filas.front().pago);
        // Confirmed lines open read-only; the loose line is ticked.
        QVERIFY(filas.at(1).consulta);
        // Row 3 is the loose line: the header is row 0 and the payment's two lines are rows 1 and
        // 2.
        QVERIFY(!filas.at(3).consulta && filas.at(3).seleccionable);
    }

    void groupSummaries()
    {
        GastoPendiente a = gasto(12), b = gasto(3), c = gasto(7);
        a.economicoGrupo = QStringLiteral(" Ruta Norte");
        b.economicoGrupo = QStringLiteral("Ruta Norte ");
        c.economicoGrupo = QStringLiteral("Ruta Norte");
        // The summary takes a reader function, so the same code can serve different text fields.
        // It trims before comparing: the three spellings of "Ruta Norte" count as one value.
        const PagosLectorCampo grupo = [](const GastoPendiente &g) { return g.economicoGrupo; };
        QCOMPARE(celdaCampoEconomicoGrupo({a, b, c}, grupo), QStringLiteral("Ruta Norte"));
        c.economicoGrupo = QStringLiteral("Ruta Sur");
        QCOMPARE(celdaCampoEconomicoGrupo({a, b, c}, grupo), QStringLiteral("Varios"));
        // Neither line has a group set here, and a group of blanks shows the dash instead of an
        // empty cell.
        QCOMPARE(celdaCampoEconomicoGrupo({gasto(1), gasto(2)}, grupo), QStringLiteral("—"));
        // The repeated line is listed once and the ids are sorted as numbers; as text, 12 would
        // come before 3.
        QCOMPARE(textoRefGastosResumenGrupo({a, b, c, a}), QStringLiteral("id: 3, 7, 12"));
        // An id of 0 counts as no id, so nothing is left to list.
        QCOMPARE(textoRefGastosResumenGrupo({gasto(0)}), QStringLiteral("—"));

        // Units compare by id, a missing id being a value of its own.
        a.idEjecutora = 4;
        a.ejecutoraNombre = QStringLiteral("Unidad Lima");
        b.idEjecutora = 4;
        b.ejecutoraNombre = QStringLiteral("Otra");
        // Both lines have unit 4 under different names. The id decides that they agree, and the
        // name shown is that of the first line.
        QCOMPARE(celdaEjecutoraResumenGrupo({a, b}), QStringLiteral("Unidad Lima"));
        // c has no unit set, which is enough to make the group mixed.
        QCOMPARE(celdaEjecutoraResumenGrupo({a, b, c}), QStringLiteral("Varias"));

        b.tipoGasto = QStringLiteral("eventual");
        QCOMPARE(textoTipoGrupoSoloEtiqueta({a, b}), QStringLiteral("Varios"));
        b.economicoAmbito = QStringLiteral("administrativo");
        QVERIFY(areaVariasEnGrupo({a, b}));
        QVERIFY(!areaVariasEnGrupo({a, c}));
    }

    void sumsPerCurrency()
    {
        // The blank currency is added to the soles: 100 + 20 = 120.00, with the 50.00 dollars in a
        // second part. Were the covered line counted by its server balance, the first part would
        // read 150.00.
        GastoPendiente soles = gasto(1, "100");
        GastoPendiente dolares = gasto(2, "50");
        dolares.moneda = QStringLiteral("USD");
        GastoPendiente blanco = gasto(3, "20");
        blanco.moneda = QStringLiteral(" ");
        // Fully covered by treasury amounts: nothing to pay, whatever the server's balance says.
        GastoPendiente cubierto = gasto(4, "30");
        cubierto.pagado = dec("30");
        cubierto.saldoPorPagarNetoApi = dec("30");
        const QString s = fmtSumaMontoPorPagarSeleccion({soles, dolares, blanco, cubierto});
        const QStringList partes = s.split(QStringLiteral(" · "));
        QCOMPARE(partes.size(), 2);
        // Looks for the figure inside the text, so the test doesn't depend on how the currency
        // itself is written.
        QVERIFY2(partes.front().contains(QStringLiteral("120.00")), qPrintable(s));
        QVERIFY2(partes.back().contains(QStringLiteral("50.00")), qPrintable(s));
        QCOMPARE(fmtSumaMontoPorPagarSeleccion({}), QStringLiteral("—"));
    }

    void representativesWorstFirstEarliestWins()
    {
        GastoPendiente borrador = gasto(1);
        borrador.idPagoBorrador = 5;
        GastoPendiente confirmado = gasto(2);
        confirmado.idPagoReferenciaComprobantes = 6;
        // The confirmed line is passed first and the draft is still chosen, so the state outranks
        // the position in the list.
        QCOMPARE(celdaOperacionTesoreriaGasto(gastoRepresentanteOperacionTesoreriaGrupo({confirmado, borrador})).etiqueta,
                 QStringLiteral("Borrador"));

        GastoPendiente pendiente = gasto(3, "100");
        GastoPendiente liquidado = gasto(4, "100");
        liquidado.pagado = dec("100");
        liquidado.pendiente = Decimal();
        QCOMPARE(celdaEstadoPagoGasto(gastoRepresentanteEstadoPagoGrupo({liquidado, pendiente})).etiqueta,
                 QStringLiteral("Por pagar"));
        // Among equals the first line stays.
        GastoPendiente pendiente2 = gasto(9, "100");
        // Both lines are equally pending, so the position decides and expense 3 is kept over 9.
        QCOMPARE(gastoRepresentanteEstadoPagoGrupo({pendiente, pendiente2}).idGasto, 3);
        QCOMPARE(gastoRepresentanteEstadoPagoGrupo({liquidado}).idGasto, 4);
    }

    // The state is trimmed and read without regard to case before the label is chosen, and the
    // payment's id is part of each tooltip.
    void statusCellsOfAPayment_data()
    {
        QTest::addColumn<QString>("estado");
        QTest::addColumn<QString>("etiqueta");
        QTest::addColumn<QString>("tooltip");
        QTest::newRow("draft") << " BORRADOR" << "Borrador" << "Pago 42 en borrador: aún editable";
        QTest::newRow("confirmed") << "confirmado" << "Confirmado" << "Pago 42 confirmado (ya no editable)";
        QTest::newRow("blank") << "" << "Por definir" << "El pago 42 no tiene estado de operación definido";
    }
    void statusCellsOfAPayment()
    {
        QFETCH(QString, estado);
        QFETCH(QString, etiqueta);
        QFETCH(QString, tooltip);
        const PagosCeldaEstado c = celdaOperacionPago(pago(42, estado));
        QCOMPARE(c.etiqueta, etiqueta);
        QCOMPARE(c.tooltip, tooltip);
    }

    // The voucher cell of a line: by what backs it and the window's width.
    void voucherCellOfALine_data()
    {
        QTest::addColumn<QString>("fileId");
        QTest::addColumn<QString>("comprobante");
        QTest::addColumn<bool>("ancha");
        QTest::addColumn<QString>("icono");
        QTest::addColumn<QString>("tooltip");
        QTest::addColumn<bool>("pulsable");
        const QString pdf = QStringLiteral("picture_as_pdf_outlined");
        QTest::newRow("nothing") << "" << "" << true << "receipt_long_outlined" << "Sin voucher" << false;
        // A file id made of blanks counts as no file, so the cell looks the same as with nothing
        // attached and can't be clicked.
        QTest::newRow("blank file id, not attached") << "  " << "por_definir" << true << "receipt_long_outlined"
                                                     << "Sin voucher" << false;
        // For a line backed by the fiscal voucher alone, the width changes the icon but not the
        // tooltip: a check mark when wide, the PDF icon when narrow.
        QTest::newRow("fiscal only, wide") << "" << " Adjunto" << true << "check_circle_outline" << "Ver comprobante"
                                           << true;
        QTest::newRow("fiscal only, narrow") << "" << "adjunto" << false << pdf << "Ver comprobante" << true;
        QTest::newRow("treasury, wide") << "f1" << "" << true << pdf << "Ver voucher" << true;
        // With both vouchers present the treasury one decides icon and tooltip, so the row reads
        // the same as with treasury alone.
        QTest::newRow("treasury and fiscal, wide") << "f1" << "adjunto" << true << pdf << "Ver voucher" << true;
    }
    void voucherCellOfALine()
    {
        QFETCH(QString, fileId);
        QFETCH(QString, comprobante);
        QFETCH(bool, ancha);
        GastoPendiente g = gasto(3);
        // An empty text leaves the field unset, while the row with two blanks does store them, so
        // a missing id and a blank id are both tested.
        if (!fileId.isEmpty())
            g.pagoVoucherFileId = fileId;
        g.estadoComprobante = comprobante;
        const PagosCeldaVoucher c = celdaVoucherTablaPagos(g);
        // QTEST compares with the named column of the current data row, which is why these three
        // columns have no QFETCH above.
        QTEST(iconoCeldaVoucher(c, ancha), "icono");
        QTEST(tooltipCeldaVoucher(c), "tooltip");
        QTEST(celdaVoucherPulsable(c), "pulsable");
    }

    void voucherCellOfAGroup()
    {
        GastoPendiente sin = gasto(3), fiscal = gasto(4);
        fiscal.estadoComprobante = QStringLiteral("adjunto");
        // Even an empty group shows the PDF icon, where a single line without voucher shows the
        // receipt one. Whether it can be clicked has to be read from celdaVoucherPulsable, not
        // from the icon.
        const PagosCeldaVoucher vacio = celdaVoucherResumenGrupo({sin, gasto(5)});
        QCOMPARE(iconoCeldaVoucher(vacio, true), QStringLiteral("picture_as_pdf_outlined"));
        QCOMPARE(tooltipCeldaVoucher(vacio), QStringLiteral("Sin voucher"));
        QVERIFY(!celdaVoucherPulsable(vacio));
        // One line with a fiscal voucher is enough; the group's icon stays the PDF one at any width.
        const PagosCeldaVoucher grupo = celdaVoucherResumenGrupo({sin, fiscal});
        QCOMPARE(iconoCeldaVoucher(grupo, true), QStringLiteral("picture_as_pdf_outlined"));
        QCOMPARE(tooltipCeldaVoucher(grupo), QStringLiteral("Abrir todos los vouchers (PDF) del grupo"));
        QVERIFY(celdaVoucherPulsable(grupo));
    }

    void groupVouchersForTheHub()
    {
        GastoPendiente a = gasto(3), b = gasto(4), c = gasto(5);
        // The blanks around the id are dropped before files are compared, so this line and b point
        // to the same file and the entry's key is "pago_voucher_f1".
        a.pagoVoucherFileId = QStringLiteral(" f1 ");
        a.pagoVoucherNombre = QStringLiteral("Pago.PDF");
        a.idPagoBorrador = 8;
        b.pagoVoucherFileId = QStringLiteral("f1");
        // Two lines of one file: one entry.
        QList<PagosVoucherGrupoEntrada> e = entradasVouchersGrupo({a, b, c});
        QCOMPARE(e.size(), 1);
        QCOMPARE(e.front().clave, QStringLiteral("pago_voucher_f1"));
        // With a single file the title is general. Once there are two, the second one names its
        // expense, as in "Voucher (gasto 4)".
        QCOMPARE(e.front().titulo, QStringLiteral("Voucher de tesorería"));
        QCOMPARE(e.front().nombreArchivo, QStringLiteral("Pago.PDF"));
        // The name and payment 8 come from line a, which is first; b has neither at this point.
        QCOMPARE(e.front().idPago, std::optional<qint64>(8));
        b.pagoVoucherFileId = QStringLiteral("f2");
        b.idPagoReferenciaComprobantes = 9;
        e = entradasVouchersGrupo({a, b, c});
        QCOMPARE(e.size(), 2);
        QCOMPARE(e.back().titulo, QStringLiteral("Voucher (gasto 4)"));
        // Line b has no file name, so the default one is used, and its payment id 9 comes from the
        // reference field because it has no draft.
        QCOMPARE(e.back().nombreArchivo, QStringLiteral("voucher.pdf"));
        QCOMPARE(e.back().idPago, std::optional<qint64>(9));
        // The extension is added only when it is missing. "Pago.PDF" above was left as it is, so
        // capitals in the extension count too.
        QCOMPARE(nombreArchivoVoucherPago(QStringLiteral("recibo")), QStringLiteral("recibo.pdf"));
        QVERIFY(entradasVouchersGrupo({c}).isEmpty());
    }
};

// The macro is used inside the namespace, where the class can be named without a prefix. The moc
// file is included after the namespace closes because its generated code names the class in full;
// a Q_OBJECT class defined in a .cpp file needs that include to link.
KORVAN_TEST_MAIN(TstPagosTabla)

} // namespace tst_pagos_tabla

#include "tst_pagos_tabla.moc"
