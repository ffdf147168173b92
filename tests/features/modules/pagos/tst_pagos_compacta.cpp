/*
 * Checks how a dossier's expenses are split into payment subgroups and loose lines, how that split
 * becomes rows of a compact list, and which texts, chips and totals go on its headers and cards.
 * Small builders make expenses and payment blocks, which go into a PagosListas; a lookup is made
 * from it, a block index is prepared from the lookup, and the partition reads both. Two renderers
 * turn partitions and rows into short strings, so that a table row can state order, nesting and
 * flags in one literal. Further tests cover the fingerprints and caches that must follow the data
 * revision.
 */
#include "features/modules/pagos/domain/pagos_compacta.h"

#include "core/formatting/app_format.h"

#include <QTest>
#include "pagos_test_rows.h"
#include "test_main.h"
#include "test_metatypes.h"

namespace tst_pagos_compacta {

namespace {

using pagos_test_rows::dec;
using pagos_test_rows::gasto;

// A null code leaves servicioCodigo as gasto() made it. The total defaults to 100, which the tests
// that look just at ids and order leave alone.
GastoPendiente enExpediente(qint64 id, const char *codigo, const char *total = "100")
{
    GastoPendiente g = gasto(id, total);
    if (codigo)
        g.servicioCodigo = QString::fromLatin1(codigo);
    return g;
}

// The state text is stored exactly as given, with its capitals and spaces, so a fixture can test
// how loosely the state is matched. The lines are taken by value and moved, so the caller's
// expenses stay as they were.
PagoConGastosGrupo bloque(qint64 idPago, const char *estado, QList<GastoPendiente> lineas)
{
    PagoConGastosGrupo b;
    b.pago.idPago = idPago;
    b.pago.estado = QString::fromLatin1(estado);
    b.gastos = std::move(lineas);
    return b;
}

// Works on a copy, so the same expense can sit in a block with its applied amount while the one in
// the item list keeps none. The partition cases depend on that difference.
GastoPendiente aplicado(GastoPendiente g, const char *monto)
{
    g.montoAplicadoEnPago = dec(monto);
    return g;
}

// "9:3,5 7:2 | 1,4": the payment subgroups, then the loose expenses.
QString texto(const PagosHijosExpediente &h)
{
    // Subgroups and lines are written in the order the partition gives them, with no sorting here,
    // so an expected string checks the order as well as the membership.
    QStringList partes;
    for (const PagosSubgrupoPago &s : h.porPago) {
        QStringList ids;
        for (const GastoPendiente &g : s.lineasDelPago())
            ids << QString::number(g.idGasto);
        partes << QString::number(s.idPago) + QLatin1Char(':') + ids.join(QLatin1Char(','));
    }
    QStringList sueltos;
    for (const GastoPendiente &g : h.lineasSueltas())
        sueltos << QString::number(g.idGasto);
    // The bar is written even when one side is empty, and trimming drops the space left on that
    // side. No subgroups with 4 and 9 loose gives "| 4,9"; expense 1 in payment 11 with nothing
    // loose gives "11:1 |".
    return (partes.join(QLatin1Char(' ')) + QStringLiteral(" | ") + sueltos.join(QLatin1Char(','))).trimmed();
}

// Writes one word per row: a kind letter, then the dossier key for a dossier header, the payment
// id for a payment header, or the expense id. "$" marks the last row of a detail and "+" a row
// whose trunk line goes on below it, as in "P20+ D1 D2$".
QString texto(const QList<PagosCompactaSlot> &filas)
{
    // Indexed by the numeric value of the kind, so the letters must keep the enum's order, and a
    // new kind needs its letter here.
    static const char *kinds[] = {"H", "P", "D", "S"};
    QStringList out;
    for (const PagosCompactaSlot &s : filas) {
        QString t = QString::fromLatin1(kinds[int(s.kind)]);
        if (s.kind == PagosCompactaSlotKind::headerExpediente)
            t += QLatin1Char(':') + s.expedienteKey;
        else if (s.kind == PagosCompactaSlotKind::headerPago)
            t += QString::number(s.idPago);
        else
            t += QString::number(s.gasto.idGasto);
        if (s.esUltimo)
            t += QLatin1Char('$');
        if (s.troncoContinua)
            t += QLatin1Char('+');
        out << t;
    }
    return out.join(QLatin1Char(' '));
}

// Runs the steps in the order they need: lookup, then an index prepared from that lookup, then the
// partition, which reads both. The callers read the result after the lookup and index made here
// are gone.
PagosHijosExpediente partir(const PagosListas &listas, const QList<GastoPendiente> &items, PagosListadoVista vista)
{
    const auto ctrl = PagosCtrlLookup::from(listas);
    PagosIndiceBloques indice;
    indice.asegurar(ctrl);
    return particionHijosExpediente(*ctrl, indice, items, vista);
}

// The same items as positions in a wider listing that holds another dossier's line first.
PagosHijosExpediente partirEnListado(const PagosListas &listas, const QList<GastoPendiente> &items,
                                     PagosListadoVista vista)
{
    const auto ctrl = PagosCtrlLookup::from(listas);
    PagosIndiceBloques indice;
    indice.asegurar(ctrl);
    // Expense 99 of dossier S-9 takes position 0, so the wanted items sit at 1 and up. Code that
    // took a place in the subset for a place in the listing would be off by one and show 99 or
    // lose the last item.
    QList<GastoPendiente> fuente{enExpediente(99, "S-9")};
    fuente += items;
    QList<qsizetype> posiciones;
    for (qsizetype i = 1; i < fuente.size(); ++i)
        posiciones.append(i);
    return particionHijosExpediente(*ctrl, indice, fuente, posiciones, vista);
}

} // namespace

// Qt Test runs each private slot as a test and takes its table from the slot of the same name
// ending in _data. The test function starts afresh for each row, so no fixture carries over. As
// the class is defined in a .cpp file, the moc output has to be included at the end.
class TestPagosCompacta : public QObject
{
    Q_OBJECT

private slots:
    // The case number picks a fixture in particion(), and the view is a separate column, so one
    // fixture can run under two views, as 2 and 8 do. The view travels as an int and is cast back
    // there.
    void particion_data()
    {
        QTest::addColumn<int>("caso");
        QTest::addColumn<int>("vista");
        QTest::addColumn<QString>("esperado");
        const int porPagar = int(PagosListadoVista::porPagar);
        const int pagados = int(PagosListadoVista::pagados);
        QTest::newRow("loose only") << 0 << porPagar << "| 4,9";
        QTest::newRow("draft block and a loose one, ids ascending") << 1 << porPagar << "7:2,3 | 1";
        QTest::newRow("confirmed block ignored, own reference places it") << 2 << porPagar << "9:3 | 1";
        QTest::newRow("confirmed block supplies the line in Pagados") << 2 << pagados << "9:3 | 1";
        QTest::newRow("held by two drafts: under both, higher first") << 3 << porPagar << "8:2 7:2 | 1";
        QTest::newRow("block of another dossier only is skipped") << 4 << porPagar << "| 1";
        QTest::newRow("applied amount without ids: the payment applying it") << 5 << porPagar << "11:1 |";
        QTest::newRow("confirmed block in Pagados, the line already referring to it") << 6 << pagados << "9:1 |";
        QTest::newRow("one draft over two dossiers: only this dossier's line") << 7 << porPagar << "7:2 | 1";
        QTest::newRow("draft and confirmed, undated, loose out of order") << 8 << porPagar << "9:4 7:3 | 1,5";
        QTest::newRow("draft and confirmed in Pagados, loose out of order") << 8 << pagados << "9:4 7:3 | 1,5";
        QTest::newRow("block without payment id takes a line naming no payment") << 9 << porPagar << "0:1 | 2";
        QTest::newRow("the same expense twice: loose twice, in a draft once") << 10 << porPagar << "7:3 | 2,2";
        QTest::newRow("a draft's block line and a line only the item names") << 11 << porPagar << "7:2,3 | 1";
        QTest::newRow("paid items without blocks, out of order") << 12 << porPagar << "9:4,5 | 1";
    }
    // The switch fills the items and the payment blocks; the common tail then adds the items to
    // the lists and checks both forms of the partition. Case 4 compares and returns by itself.
    void particion()
    {
        QFETCH(int, caso);
        QFETCH(int, vista);
        QFETCH(QString, esperado);
        PagosListas l;
        QList<GastoPendiente> items;
        switch (caso) {
        case 0:
            items = {enExpediente(9, "S-1"), enExpediente(4, "S-1")};
            break;
        case 1: {
            items = {enExpediente(3, "S-1"), enExpediente(1, "S-1"), enExpediente(2, "S-1")};
            items[0].idPagoBorrador = 7;
            items[2].idPagoBorrador = 7;
            // The state has a capital and a trailing space, and the block must still count as a
            // draft. The items come as 3, 1, 2, and the expected "7:2,3 | 1" has them by ascending
            // id.
            l.pagosAgrupados = {bloque(7, "Borrador ", {aplicado(items[2], "40"), aplicado(items[0], "60")})};
            break;
        }
        // Just the listed item refers to payment 9; the copy inside the block does not. Under
        // porPagar the item's own reference has to place it, under pagados the block can, and both
        // must end in "9:3 | 1".
        case 2: {
            GastoPendiente conRef = enExpediente(3, "S-1");
            conRef.idPagoReferenciaComprobantes = 9;
            items = {enExpediente(1, "S-1"), conRef};
            l.pagosAgrupados = {bloque(9, "confirmado", {aplicado(enExpediente(3, "S-1"), "100")})};
            break;
        }
        // Expense 2 names draft 7 alone, yet the block of draft 8 holds it too. It must show under
        // both, the higher payment id first, and must not appear among the loose ones.
        case 3: {
            items = {enExpediente(1, "S-1"), enExpediente(2, "S-1")};
            items[1].idPagoBorrador = 7;
            l.pagosAgrupados = {bloque(7, "borrador", {aplicado(items[1], "30")}),
                                bloque(8, "borrador", {aplicado(items[1], "70")})};
            break;
        }
        case 4: {
            items = {enExpediente(1, "S-1")};
            // The controller knows expense 1 under another dossier: the block's line is of that one.
            l.gastos = {enExpediente(1, "S-2")};
            l.pagosAgrupados = {bloque(7, "borrador", {aplicado(enExpediente(1, "S-2"), "30")})};
            // Compared here because the common tail would add expense 1 under S-1 to the lists,
            // next to the one under S-2. The lookup would then no longer place that id in the
            // other dossier alone, which is the point of the case.
            QCOMPARE(texto(partir(l, items, PagosListadoVista(vista))), esperado);
            return;
        }
        // The item names no payment, but has 25 applied. Block 11 is neither draft nor confirmed,
        // and still takes the line, because it is the payment that applies the amount.
        case 5: {
            items = {aplicado(enExpediente(1, "S-1"), "25")};
            l.pagosAgrupados = {bloque(11, "anulado", {aplicado(enExpediente(1, "S-1"), "25")})};
            break;
        }
        // Both the item's reference and the confirmed block lead to payment 9. The line must come
        // out once, as "9:1 |", not twice and not also as loose.
        case 6: {
            items = {enExpediente(1, "S-1")};
            items[0].idPagoReferenciaComprobantes = 9;
            l.pagosAgrupados = {bloque(9, "confirmado", {aplicado(enExpediente(1, "S-1"), "80")})};
            break;
        }
        // Draft 7 pays expense 5 of S-2 and expense 2 of S-1. Expense 5 is put in the lists so
        // that its dossier is known; the subgroup for S-1 must leave it out and show "7:2".
        case 7: {
            items = {enExpediente(2, "S-1"), enExpediente(1, "S-1")};
            items[0].idPagoBorrador = 7;
            l.gastos = {enExpediente(5, "S-2")};
            l.pagosAgrupados = {bloque(7, "borrador", {aplicado(enExpediente(5, "S-2"), "10"), aplicado(items[0], "20")})};
            break;
        }
        // The payments have no date, so the expected order falls back on the id, 9 before 7. The
        // loose ones come as 5, 1 and must leave as 1,5. Both views expect the same result.
        case 8: {
            items = {enExpediente(5, "S-1"), enExpediente(3, "S-1"), enExpediente(1, "S-1"), enExpediente(4, "S-1")};
            items[1].idPagoBorrador = 7;
            items[3].idPagoReferenciaComprobantes = 9;
            l.pagosAgrupados = {bloque(7, "borrador", {aplicado(items[1], "20")}),
                                bloque(9, "confirmado", {aplicado(enExpediente(4, "S-1"), "30")})};
            break;
        }
        // A block with payment id 0 still forms a subgroup, "0:1". Expense 1 names no payment, and
        // the block's line is enough to take it out of the loose ones.
        case 9: {
            items = {enExpediente(2, "S-1"), enExpediente(1, "S-1")};
            l.pagosAgrupados = {bloque(0, "borrador", {enExpediente(1, "S-1")})};
            break;
        }
        // The item list repeats 2 and 3. Loose lines keep the repetition, giving "2,2", while the
        // draft shows its expense once, giving "7:3".
        case 10: {
            items = {enExpediente(2, "S-1"), enExpediente(3, "S-1"), enExpediente(2, "S-1"), enExpediente(3, "S-1")};
            items[1].idPagoBorrador = 7;
            items[3].idPagoBorrador = 7;
            l.pagosAgrupados = {bloque(7, "borrador", {aplicado(items[1], "20")})};
            break;
        }
        // The block lists expense 2 alone, but the item for 3 also names draft 7. The subgroup
        // must join both sources, the block's lines and the items that name the payment, giving
        // "7:2,3".
        case 11: {
            items = {enExpediente(3, "S-1"), enExpediente(1, "S-1"), enExpediente(2, "S-1")};
            items[0].idPagoBorrador = 7;
            items[2].idPagoBorrador = 7;
            l.pagosAgrupados = {bloque(7, "borrador", {aplicado(items[2], "40")})};
            break;
        }
        // With no blocks at all, the items' references must be enough to build the subgroup. The
        // items come as 5, 1, 4 and the result is "9:4,5 | 1".
        case 12: {
            items = {enExpediente(5, "S-1"), enExpediente(1, "S-1"), enExpediente(4, "S-1")};
            items[0].idPagoReferenciaComprobantes = 9;
            items[2].idPagoReferenciaComprobantes = 9;
            break;
        }
        }
        // Appended, not assigned, so that what a case has already put in the lists stays, such as
        // expense 5 in case 7.
        l.gastos += items;
        QCOMPARE(texto(partir(l, items, PagosListadoVista(vista))), esperado);
        // Must match the result above to the letter: choosing items by position in a wider listing
        // may not change the partition.
        QCOMPARE(texto(partirEnListado(l, items, PagosListadoVista(vista))), esperado);
    }

    void lineaDelBloqueLlevaSuMonto()
    {
        // In "Pagados" a confirmed block's line carries the amount applied in that payment.
        PagosListas l;
        GastoPendiente g = enExpediente(3, "S-1", "500");
        l.gastos = {g};
        // The expense totals 500 and has neither an applied amount nor a payment reference of its
        // own. The line that comes out must have both, 120.50 and payment 9, so they can come just
        // from the block.
        l.pagosAgrupados = {bloque(9, "confirmado", {aplicado(g, "120.50")})};
        const PagosHijosExpediente h = partir(l, {g}, PagosListadoVista::pagados);
        QCOMPARE(h.porPago.size(), 1);
        QCOMPARE(h.porPago.first().linea(0).montoAplicadoEnPago, std::optional(dec("120.50")));
        QCOMPARE(h.porPago.first().linea(0).idPagoReferenciaComprobantes, std::optional<qint64>(9));
    }

    // A subgroup gives just its header row: its expenses, ids 100 and up, appear in no expected
    // string. With one subgroup and two loose expenses the header has "+" because rows follow it,
    // and "$" falls on the last loose one. With two subgroups and none loose, "$" falls on the
    // second header.
    void slotsDetalle_data()
    {
        QTest::addColumn<int>("subgrupos");
        QTest::addColumn<int>("sueltos");
        QTest::addColumn<QString>("esperado");
        QTest::newRow("one loose expense") << 0 << 1 << "D1$";
        QTest::newRow("two subgroups, no loose") << 2 << 0 << "P20+ P21$";
        QTest::newRow("a subgroup then loose ones") << 1 << 2 << "P20+ D1 D2$";
        QTest::newRow("nothing") << 0 << 0 << "";
    }
    void slotsDetalle()
    {
        QFETCH(int, subgrupos);
        QFETCH(int, sueltos);
        QFETCH(QString, esperado);
        PagosHijosExpediente h;
        for (int i = 0; i < subgrupos; ++i)
            h.porPago.append({20 + i, {gasto(100 + i)}});
        for (int i = 0; i < sueltos; ++i) {
            h.fuente.append(gasto(1 + i));
            // The loose entries are positions in fuente, not expense ids: position 0 is expense 1,
            // so the rows read D1, D2.
            h.sueltos.append(i);
        }
        QCOMPARE(texto(buildSlotsDetalleExpedienteCompacta(QStringLiteral("exp:s-1"), h)), esperado);
    }

    // Grouped, each group gives a header, and an expanded one is followed by its detail rows.
    // Flat, the no-dossier header stays without its expense 5, and the other groups' expenses
    // follow as single rows, 3, 4, 1, whatever is expanded.
    void indice_data()
    {
        QTest::addColumn<bool>("agrupada");
        QTest::addColumn<QStringList>("expandidos");
        QTest::addColumn<bool>("conDetalle");
        QTest::addColumn<QString>("esperado");
        QTest::newRow("collapsed") << true << QStringList() << true << "H:__sin_exp__ H:exp:b H:exp:a";
        QTest::newRow("expanded with detail")
            << true << QStringList{"exp:b"} << true << "H:__sin_exp__ H:exp:b D2$ H:exp:a";
        QTest::newRow("expanded, detail not computed yet")
            << true << QStringList{"exp:b"} << false << "H:__sin_exp__ H:exp:b H:exp:a";
        QTest::newRow("flat view keeps the no-dossier header")
            << false << QStringList{"exp:b"} << true << "H:__sin_exp__ S3 S4 S1";
    }
    void indice()
    {
        QFETCH(bool, agrupada);
        QFETCH(QStringList, expandidos);
        QFETCH(bool, conDetalle);
        QFETCH(QString, esperado);
        const QList<PagosGrupoExpediente> grupos{
            {kPagosSinExpediente, {gasto(5)}},
            {QStringLiteral("exp:b"), {gasto(3), gasto(4)}},
            {QStringLiteral("exp:a"), {gasto(1)}},
        };
        QHash<QString, QList<PagosCompactaSlot>> detalle;
        if (conDetalle) {
            PagosHijosExpediente h;
            // The detail holds expense 2, which is not in the group "exp:b" (3 and 4). Seeing D2
            // in the result proves that the rows come from the detail computed beforehand and not
            // from the group's own expenses. With no entry for an expanded group, its header
            // stands alone.
            h.fuente = {gasto(2)};
            h.sueltos = {0};
            detalle.insert(QStringLiteral("exp:b"), buildSlotsDetalleExpedienteCompacta(QStringLiteral("exp:b"), h));
        }
        const QSet<QString> set(expandidos.cbegin(), expandidos.cend());
        QCOMPARE(texto(armarIndiceListaCompactaAgrupada(grupos, agrupada, set, detalle).filas), esperado);
    }

    // The subgroup key ends in "e" or "c", so it changes when the subgroup is opened or closed.
    // Expense keys join the id and the row position, "15@3", which keeps two rows of the same
    // expense apart.
    void slotKey_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<bool>("colapsado");
        QTest::addColumn<QString>("esperado");
        QTest::newRow("dossier header") << 0 << false << "h:exp:s-1";
        QTest::newRow("subgroup expanded") << 1 << false << "hp:exp:s-1:42:e";
        QTest::newRow("subgroup collapsed") << 1 << true << "hp:exp:s-1:42:c";
        QTest::newRow("detail expense") << 2 << false << "gd:15@3";
        QTest::newRow("loose expense") << 3 << false << "gs:15@3";
    }
    void slotKey()
    {
        QFETCH(int, kind);
        QFETCH(bool, colapsado);
        QFETCH(QString, esperado);
        PagosCompactaSlot s;
        // The table gives the kind as a number from 0 to 3, in the order dossier header, payment
        // header, detail expense, loose expense. Renumbering the enum would break this cast.
        s.kind = PagosCompactaSlotKind(kind);
        s.expedienteKey = QStringLiteral("exp:s-1");
        s.idPago = 42;
        s.gasto = gasto(15);
        QSet<QString> colapsados;
        // The collapsed set is keyed by dossier and payment together, since one payment can have
        // lines in two dossiers.
        if (colapsado)
            colapsados.insert(pagoSubgrupoKey(s.expedienteKey, 42));
        QCOMPARE(compactaSlotKey(s, 3, colapsados), esperado);
    }

    // Expense 2, without a dossier, goes first. Then comes S-B, with service id 50, before S-A,
    // whose one service id is 10. Inside S-A the ids ascend, 4 before 9, though 9 alone has the
    // service id and came first in the input.
    void ordenPlano()
    {
        GastoPendiente sin = gasto(2);
        GastoPendiente a9 = enExpediente(9, "S-A");
        GastoPendiente a4 = enExpediente(4, "S-A");
        GastoPendiente b1 = enExpediente(1, "S-B");
        b1.idServicio = 50;
        a9.idServicio = 10;
        const QList<GastoPendiente> out = gastosOrdenadosPorExpedienteCreacion({a9, b1, a4, sin});
        QList<qint64> ids;
        for (const GastoPendiente &g : out)
            ids << g.idGasto;
        QCOMPARE(ids, (QList<qint64>{2, 1, 4, 9}));
    }

    // A reload or a local confirmation keeps the ids and changes amounts:
    // every key and fingerprint moves with the revision.
    void huellasSiguenLaRevision()
    {
        const QList<GastoPendiente> gs{gasto(1), gasto(2)};
        // An empty list gives 0 even with a revision of 5, so here the revision does not enter the
        // value.
        QCOMPARE(fingerprintGastosFiltrados({}, 5), quint64(0));
        QVERIFY(fingerprintGastosFiltrados(gs, 5) != fingerprintGastosFiltrados(gs, 6));
        // The count and the ends make the list's fingerprint, as the groups are rebuilt from them.
        QCOMPARE(fingerprintGastosFiltrados({gasto(1), gasto(7), gasto(2)}, 5),
                 fingerprintGastosFiltrados({gasto(1), gasto(8), gasto(2)}, 5));
        QVERIFY(fingerprintGastosFiltrados(gs, 5) != fingerprintGastosFiltrados({gasto(1), gasto(3)}, 5));

        const QString k5 = particionCacheKey(QStringLiteral("exp:a"), {gasto(2), gasto(1)}, 5, PagosListadoVista::porPagar);
        QVERIFY(k5.startsWith(QLatin1String("v2:exp:a@")));
        // The order of the items must not change the key: 2,1 and 1,2 are the same set and share
        // one cached partition. The revision and the view do change it, as the two checks below
        // show.
        QCOMPARE(k5, particionCacheKey(QStringLiteral("exp:a"), {gasto(1), gasto(2)}, 5, PagosListadoVista::porPagar));
        QVERIFY(k5 != particionCacheKey(QStringLiteral("exp:a"), {gasto(1), gasto(2)}, 6, PagosListadoVista::porPagar));
        QVERIFY(k5 != particionCacheKey(QStringLiteral("exp:a"), {gasto(1), gasto(2)}, 5, PagosListadoVista::pagados));

        PagosListas l;
        l.gastos = gs;
        l.revisionDatos = 5;
        PagosFiltros f;
        // The checks below compare this value with a call that differs in one input: the revision,
        // the dossier filter, or one field of the last argument. The final one repeats the same
        // inputs and must give the same value, or a cache keyed by it would miss each time.
        const quint64 base = fingerprintFiltrosGastos(l, f, {});
        PagosListas otra = l;
        otra.revisionDatos = 6;
        QVERIFY(base != fingerprintFiltrosGastos(otra, f, {}));
        PagosFiltros conExp = f;
        conExp.expediente = QStringLiteral("exp:a");
        QVERIFY(base != fingerprintFiltrosGastos(l, conExp, {}));
        QVERIFY(base != fingerprintFiltrosGastos(l, f, {QString(), QStringLiteral("peaje"), false}));
        QVERIFY(base != fingerprintFiltrosGastos(l, f, {QStringLiteral("2025-03"), QString(), false}));
        QCOMPARE(base, fingerprintFiltrosGastos(l, f, {}));
    }

    void cachesNoMuestranDatosViejos()
    {
        // Revision 1: expense 1 in draft 7. Revision 2 (same ids, same group
        // count): the draft now holds expense 2 instead.
        GastoPendiente g1 = enExpediente(1, "S-1");
        GastoPendiente g2 = enExpediente(2, "S-1");
        PagosListas r1;
        r1.revisionDatos = 1;
        r1.gastos = {g1, g2};
        // Set on the copy inside the list, so g1 and g2 themselves name no draft and can be used
        // again for the second revision and for the block lines.
        r1.gastos[0].idPagoBorrador = 7;
        r1.pagosAgrupados = {bloque(7, "borrador", {aplicado(g1, "10")})};
        PagosListas r2;
        r2.revisionDatos = 2;
        r2.gastos = {g1, g2};
        r2.gastos[1].idPagoBorrador = 7;
        r2.pagosAgrupados = {bloque(7, "borrador", {aplicado(g2, "10")})};

        // One set of caches serves both revisions. The dossier key, the ids and the view are the
        // same in both calls, so a key without the revision would give "7:1 | 2" again for the
        // second, where "7:2 | 1" is right.
        PagosListadoCaches caches;
        const auto c1 = PagosCtrlLookup::from(r1);
        QCOMPARE(texto(caches.particionCached(c1, QStringLiteral("exp:s-1"), r1.gastos, PagosListadoVista::porPagar)),
                 QStringLiteral("7:1 | 2"));
        // Both revisions have one block with payment 7, so a fingerprint made from the number of
        // blocks and their payment ids alone would not tell them apart.
        QCOMPARE(PagosIndiceBloques::fingerprint(*c1) == PagosIndiceBloques::fingerprint(*PagosCtrlLookup::from(r2)),
                 false);
        const auto c2 = PagosCtrlLookup::from(r2);
        QCOMPARE(texto(caches.particionCached(c2, QStringLiteral("exp:s-1"), r2.gastos, PagosListadoVista::porPagar)),
                 QStringLiteral("7:2 | 1"));
        // Asking for the second partition must also have rebuilt the index for the second lookup,
        // with no explicit call from here.
        QCOMPARE(caches.indiceBloques().fingerprintActual(), std::optional(PagosIndiceBloques::fingerprint(*c2)));

        // Counts how often the cache really computes. Key 1 asked twice computes once, key 2 makes
        // it two, and after invalidar() the same key 2 must compute again, making three.
        int calculos = 0;
        const auto calcular = [&] {
            ++calculos;
            return QList<GastoPendiente>{g1};
        };
        caches.gastosFiltrados(1, calcular);
        caches.gastosFiltrados(1, calcular);
        QCOMPARE(calculos, 1);
        caches.gastosFiltrados(2, calcular);
        QCOMPARE(calculos, 2);
        // Must clear the partitions, the index and the filtered expenses together. If one of them
        // stayed, it could still answer from data that the others have dropped.
        caches.invalidar();
        QCOMPARE(caches.particionesEnCache(), 0);
        QVERIFY(!caches.indiceBloques().construido());
        caches.gastosFiltrados(2, calcular);
        QCOMPARE(calculos, 3);
    }

    // Blocks come in the order of the ids asked, without repeats. For 2 then 1, expense 2 brings 7
    // and 9; expense 1 is in 7, already taken, and in 8. The result is 7, 9, 8, not the blocks'
    // own order. No ids gives no blocks.
    void bloquesParaIds()
    {
        GastoPendiente g1 = gasto(1);
        GastoPendiente g2 = gasto(2);
        PagosListas l;
        l.pagosAgrupados = {bloque(7, "borrador", {g2, g1}), bloque(8, "borrador", {g1}), bloque(9, "borrador", {g2})};
        PagosIndiceBloques indice;
        indice.asegurar(PagosCtrlLookup::from(l));
        QList<qint64> pagos;
        for (const PagoConGastosGrupo *b : indice.bloquesPara({2, 1}))
            pagos << b->pago.idPago;
        QCOMPARE(pagos, (QList<qint64>{7, 9, 8}));
        QVERIFY(indice.bloquesPara({}).isEmpty());
    }

    void sumas_data()
    {
        QTest::addColumn<QList<GastoPendiente>>("gastos");
        QTest::addColumn<QString>("grupo");
        QTest::addColumn<QString>("fab");
        const QString pen = QStringLiteral("PEN");
        const QString usd = QStringLiteral("USD");
        // Expected texts go through the application's own formatter, so these rows check the sums,
        // the order of currencies and what is left out, not how an amount is written.
        const auto fmt = [](const char *m, const QString &c) { return formatAppCurrency(dec(m), c); };
        GastoPendiente blanco = gasto(2, "50");
        blanco.moneda = QStringLiteral("  ");
        GastoPendiente dolar = gasto(3, "20");
        dolar.moneda = usd;
        // Settled: nothing pending and 80 paid. The group text still shows a zero in PEN, while
        // the button shows a dash.
        GastoPendiente pagado = gasto(4, "80");
        pagado.pendiente = Decimal();
        pagado.pagado = dec("80");
        // Nothing pending, but 30 held in a draft. The group sum leaves it out and gives 0; the
        // button adds it and gives 30, even beside an expense that is settled.
        GastoPendiente borrador = gasto(5, "30");
        borrador.pendiente = Decimal();
        borrador.montoEnBorrador = dec("30");
        // One cent is the edge: the group text shows 0.01 USD, and the button drops that currency
        // and keeps the PEN part.
        GastoPendiente centavo = gasto(6, "0.01");
        centavo.moneda = usd;
        QTest::newRow("none") << QList<GastoPendiente>{} << "—" << "—";
        QTest::newRow("blank currency adds under PEN")
            << QList<GastoPendiente>{gasto(1, "100"), blanco} << fmt("150", pen) << fmt("150", pen);
        QTest::newRow("currencies in order of first appearance")
            << QList<GastoPendiente>{dolar, gasto(1, "100")} << fmt("20", usd) + " · " + fmt("100", pen)
            << fmt("20", usd) + " · " + fmt("100", pen);
        QTest::newRow("all settled: zero sum, nothing on the button")
            << QList<GastoPendiente>{pagado} << fmt("0", pen) << "—";
        QTest::newRow("a draft counts on the button")
            << QList<GastoPendiente>{borrador, pagado} << fmt("0", pen) << fmt("30", pen);
        QTest::newRow("a currency of one cent is left off the button")
            << QList<GastoPendiente>{centavo, gasto(1, "10.005")} << fmt("0.01", usd) + " · " + fmt("10.005", pen)
            << fmt("10.005", pen);
    }
    void sumas()
    {
        QFETCH(QList<GastoPendiente>, gastos);
        QFETCH(QString, grupo);
        QFETCH(QString, fab);
        QCOMPARE(fmtSumaMontoPorPagarSeleccion(gastos), grupo);
        QCOMPARE(fmtSumaMontoFabSeleccion(gastos), fab);
    }

    // An expense without a date counts as different from a dated one, so the pair reads "Varias
    // fechas". If none has a date, the result is a dash, the same as for an empty list.
    void fechaResumen_data()
    {
        QTest::addColumn<QList<GastoPendiente>>("gastos");
        QTest::addColumn<QString>("esperado");
        GastoPendiente conFecha = gasto(1);
        conFecha.fechaGasto = QDate(2025, 3, 5);
        GastoPendiente otraMismoDia = gasto(2);
        otraMismoDia.fechaGasto = QDate(2025, 3, 5);
        GastoPendiente sinFecha = gasto(3);
        // Its own date is 1 January, but it belongs to draft 7, whose date fechaResumen() sets to
        // 5 March. Next to an expense of 5 March the group must read as a single day; using its
        // own date would give "Varias fechas".
        GastoPendiente pagada = gasto(4);
        pagada.fechaGasto = QDate(2025, 1, 1);
        pagada.idPagoBorrador = 7; // payment 7 is dated 5 March
        QTest::newRow("none") << QList<GastoPendiente>{} << "—";
        QTest::newRow("one dated, one not") << QList<GastoPendiente>{conFecha, sinFecha} << "Varias fechas";
        QTest::newRow("both undated") << QList<GastoPendiente>{sinFecha, sinFecha} << "—";
        QTest::newRow("same day") << QList<GastoPendiente>{conFecha, otraMismoDia} << "05/03/2025";
        QTest::newRow("the payment's date first") << QList<GastoPendiente>{pagada, conFecha} << "05/03/2025";
    }
    void fechaResumen()
    {
        QFETCH(QList<GastoPendiente>, gastos);
        QFETCH(QString, esperado);
        PagosListas l;
        Pago p;
        p.idPago = 7;
        p.estado = QStringLiteral("borrador");
        p.fechaPago = QDate(2025, 3, 5);
        l.pagos = {p};
        QCOMPARE(fechaResumenGrupo(*PagosCtrlLookup::from(l), gastos), esperado);
    }

    // The number is padded with zeros to eight digits and not cut when longer: 42 becomes
    // 00000042, while 123456789 keeps its nine.
    void codigos()
    {
        QCOMPARE(codigoPago(42), QStringLiteral("PAG-00000042"));
        QCOMPARE(codigoPago(7), QStringLiteral("PAG-00000007"));
        QCOMPARE(codigoPago(123456789), QStringLiteral("PAG-123456789"));
        QCOMPARE(fmtDate(QDate(2025, 3, 5)), QStringLiteral("05/03/2025"));
    }

    // Expected texts join label and icon with a slash, in chip order: scope, payment state, the
    // SPOT deposit if there is one, then the operation's state. The state " Confirmado" has a
    // space and a capital and must still match; "anulado" falls back to "Por definir".
    void chips_data()
    {
        QTest::addColumn<GastoPendiente>("gasto");
        QTest::addColumn<QString>("estadoPago");
        QTest::addColumn<QString>("esperado");
        GastoPendiente admin = gasto(1);
        admin.economicoAmbito = QStringLiteral("administrativo");
        GastoPendiente spot = gasto(2);
        spot.spotEstado = QStringLiteral("pagado");
        spot.spotNroConstancia = QStringLiteral("123");
        GastoPendiente borrador = gasto(3);
        borrador.montoEnBorrador = dec("100");
        GastoPendiente parcial = gasto(4, "100");
        parcial.pendiente = dec("40");
        parcial.pagado = dec("60");
        QTest::newRow("operations, to pay, undefined")
            << gasto(5) << QString() << "Operaciones/precision_manufacturing Por pagar/schedule Por definir/help_outline";
        QTest::newRow("administration")
            << admin << QString() << "Administración/corporate_fare Por pagar/schedule Por definir/help_outline";
        QTest::newRow("draft by the expense's own amounts")
            << borrador << QString() << "Operaciones/precision_manufacturing Pagado/check_circle Borrador/edit_note";
        QTest::newRow("partial, payment in another state")
            << parcial << "anulado" << "Operaciones/precision_manufacturing Parcial/toll Por definir/help_outline";
        QTest::newRow("confirmed payment")
            << parcial << " Confirmado" << "Operaciones/precision_manufacturing Parcial/toll Confirmado/verified";
        QTest::newRow("paid SPOT between state and operation")
            << spot << QString() << "Operaciones/precision_manufacturing Por pagar/schedule Det. 123/verified Por definir/help_outline";
    }
    void chips()
    {
        QFETCH(GastoPendiente, gasto);
        QFETCH(QString, estadoPago);
        QFETCH(QString, esperado);
        Pago pago;
        pago.estado = estadoPago;
        // A null state in the table stands for an expense with no payment and passes a null
        // pointer. Then the operation chip comes from the expense's own amounts, as in the draft
        // row.
        const QList<PagosChip> chips = chipsTarjetaCompacta(gasto, estadoPago.isNull() ? nullptr : &pago);
        QStringList out;
        for (const PagosChip &c : chips)
            out << c.label + QLatin1Char('/') + c.icon;
        QCOMPARE(out.join(QLatin1Char(' ')), esperado);
        QVERIFY(!chips.at(0).label.isEmpty());
        if (esperado.contains(QLatin1String("Por pagar")))
            QVERIFY(!chips.at(1).argb); // the theme's pending colour
    }

    // Covers what follows the unit's name. Text given by the caller is trimmed and wins over the
    // expense's own code; a dash given by the caller adds nothing. An eventual expense gets a code
    // made from its id, 12 giving EVE-00000012. A missing unit is written as a dash.
    void lineasTarjeta_data()
    {
        QTest::addColumn<GastoPendiente>("gasto");
        QTest::addColumn<QString>("hijo");
        QTest::addColumn<QString>("esperado");
        GastoPendiente conUnidad = gasto(1);
        conUnidad.ejecutoraNombre = QStringLiteral("Unidad Lima");
        GastoPendiente conCodigo = conUnidad;
        conCodigo.servicioCodigo = QStringLiteral("SRV-9");
        GastoPendiente eventual = gasto(12);
        eventual.tipoGasto = QStringLiteral("eventual");
        QTest::newRow("dash override, no dossier: unit alone") << conUnidad << "—" << "Unidad Lima";
        QTest::newRow("no unit") << gasto(1) << QString() << "—";
        QTest::newRow("own code") << conCodigo << QString() << "Unidad Lima · SRV-9";
        QTest::newRow("child's dossier text wins") << conCodigo << " SRV-1 " << "Unidad Lima · SRV-1";
        QTest::newRow("eventual code") << eventual << QString() << "— · EVE-00000012";
    }
    void lineasTarjeta()
    {
        QFETCH(GastoPendiente, gasto);
        QFETCH(QString, hijo);
        QFETCH(QString, esperado);
        // A null string means that the caller gives no dossier text, which differs from giving a
        // dash, so it has to become nullopt and not an optional holding an empty string.
        QCOMPARE(lineaMetaTarjetaCompacta(gasto, hijo.isNull() ? std::nullopt : std::optional(hijo)), esperado);
    }

    // The amounts mode needs both the Pagados view and a width below 800: 799 turns it on, 800
    // does not, and another view stays off even at 500.
    void modoMonto()
    {
        QVERIFY(modoMontoTarjetaCompacta(PagosListadoVista::pagados, 799));
        QVERIFY(!modoMontoTarjetaCompacta(PagosListadoVista::pagados, 800));
        QVERIFY(!modoMontoTarjetaCompacta(PagosListadoVista::todos, 500));
        GastoPendiente g = gasto(1, "100");
        g.pendiente = dec("40");
        g.pagado = dec("60");
        QCOMPARE(lineaMontosTarjetaCompacta(g),
                 "Comp. " + formatAppCurrency(dec("100"), "PEN") + " · Pag. " + formatAppCurrency(dec("60"), "PEN")
                     + " · Por pagar " + formatAppCurrency(dec("40"), "PEN"));
    }

    void cabeceraPagado()
    {
        GastoPendiente a = gasto(1, "100");
        a.tipoGasto = QStringLiteral("eventual");
        a.idEjecutora = 3;
        a.ejecutoraNombre = QStringLiteral("Unidad Sur");
        a.fechaGasto = QDate(2025, 2, 1);
        a.pagado = dec("100");
        // A copy that differs in id and type alone. The subtitle can therefore show one date and
        // one unit, while the type has to read "Mixto"; the amount adds both paid sums, 100 + 100
        // = 200.
        GastoPendiente b = a;
        b.idGasto = 2;
        b.tipoGasto = QStringLiteral("recurrente");
        PagosListas l;
        const auto ctrl = PagosCtrlLookup::from(l);
        PagosGrupoPagoListado grupo{QStringLiteral("pagado::pago::7"), 7, {a, b}, true};
        // The payment is not in the lists: dates and amounts come from its lines.
        const PagosCabeceraPresentacion p =
            presentacionCabeceraGrupoPagadoListado(*ctrl, grupo, PagosListadoVista::pagados, false);
        QCOMPARE(p.titulo, QStringLiteral("PAG-00000007"));
        QCOMPARE(p.subtitulo, QStringLiteral("01/02/2025 · Unidad Sur · Mixto"));
        QCOMPARE(p.monto, formatAppCurrency(dec("200"), QStringLiteral("PEN")));
        QCOMPARE(etiquetaGenericaEspecificaHijo(a), QStringLiteral("—"));
        a.economicoEspecifica = QStringLiteral(" Peajes ");
        QCOMPARE(etiquetaGenericaEspecificaHijo(a), QStringLiteral("Peajes"));
    }

    // The two expenses change step by step, so the order of the checks matters. The summary skips
    // an expense without a unit name, while the single-unit query then returns nothing, as one
    // expense has no unit id.
    void resumenesDeGrupo()
    {
        GastoPendiente a = gasto(1);
        GastoPendiente b = gasto(2);
        QCOMPARE(ejecutoraResumenGrupoCompacto({a, b}), QStringLiteral("Sin ejecutora"));
        a.ejecutoraNombre = QStringLiteral("Unidad Lima");
        a.idEjecutora = 1;
        QCOMPARE(ejecutoraResumenGrupoCompacto({a, b}), QStringLiteral("Unidad Lima"));
        QCOMPARE(ejecutoraUnicaGrupo({a, b}), std::nullopt);
        b.ejecutoraNombre = QStringLiteral("Unidad Sur");
        QCOMPARE(ejecutoraResumenGrupoCompacto({a, b}), QStringLiteral("Varias ejecutoras"));
        // Now both ids are 1 though the names still differ. The single-unit query goes by id, so
        // it finds one unit and gives the first expense's name.
        b.idEjecutora = 1;
        QCOMPARE(ejecutoraUnicaGrupo({a, b}), std::optional(QStringLiteral("Unidad Lima")));
        b.tipoGasto = QStringLiteral("eventual");
        QCOMPARE(tipoResumenGrupo({a, b}), QStringLiteral("Mixto"));
        QCOMPARE(tipoResumenGrupo({a}), a.tipoGastoLabel());
    }

    void cabecerasCompactas()
    {
        GastoPendiente a = enExpediente(1, "SRV-7");
        a.idEjecutora = 2;
        a.ejecutoraNombre = QStringLiteral("Unidad Norte");
        a.fechaGasto = QDate(2025, 4, 1);
        GastoPendiente b = a;
        b.idGasto = 2;
        b.fechaGasto = QDate(2025, 4, 2);
        const QList<GastoPendiente> todos{a, b};
        // The key is in lower case, but the title must be "SRV-7", as written in the expenses' own
        // code.
        QCOMPARE(tituloCabeceraExpedienteCompacta(QStringLiteral("exp:srv-7"), todos, todos), QStringLiteral("SRV-7"));
        QCOMPARE(metaCabeceraGrupoCompacta(todos, true), QStringLiteral("Unidad Norte · Recurrente"));
        // The no-dossier group: the units' summary as title, the type alone below.
        QCOMPARE(tituloCabeceraExpedienteCompacta(kPagosSinExpediente, todos, todos), QStringLiteral("Unidad Norte"));
        QCOMPARE(metaCabeceraGrupoCompacta(todos, false), QStringLiteral("Recurrente"));
        // The unit id changes and the name does not, yet the header drops the unit and leaves
        // "Mixto" alone. One shared name is not enough; the ids must agree too.
        b.idEjecutora = 3;
        b.tipoGasto = QStringLiteral("eventual");
        QCOMPARE(metaCabeceraGrupoCompacta({a, b}, true), QStringLiteral("Mixto"));
        // A payment the lists do not hold: its lines' dates.
        const auto ctrl = PagosCtrlLookup::from(PagosListas{});
        QCOMPARE(fechaCabeceraPago(*ctrl, 99, {a, b}), QStringLiteral("Varias fechas"));
        QCOMPARE(fmtSumaCabeceraGrupoExpedienteCompacta({a}, PagosListadoVista::porPagar, false),
                 formatAppCurrency(dec("100"), QStringLiteral("PEN")));
    }

    // The rows fix which condition wins. No rows comes first, even when grouped. Pagados by
    // operation is flat although grouping is on. After that grouping decides, and an ungrouped
    // Pagados list goes by payment; the rest is flat.
    void forma_data()
    {
        QTest::addColumn<int>("filas");
        QTest::addColumn<bool>("agrupada");
        QTest::addColumn<int>("vista");
        QTest::addColumn<bool>("porOperacion");
        QTest::addColumn<int>("esperada");
        const int pagados = int(PagosListadoVista::pagados);
        const int todos = int(PagosListadoVista::todos);
        QTest::newRow("empty") << 0 << true << todos << false << int(PagosFormaCompacta::vacia);
        QTest::newRow("grouped") << 3 << true << todos << false << int(PagosFormaCompacta::agrupada);
        QTest::newRow("grouped in Pagados, flat list") << 3 << true << pagados << false << int(PagosFormaCompacta::agrupada);
        QTest::newRow("Pagados by operation is never grouped") << 3 << true << pagados << true << int(PagosFormaCompacta::plana);
        QTest::newRow("paid list by payment") << 3 << false << pagados << false << int(PagosFormaCompacta::pagadoPorPago);
        QTest::newRow("flat") << 3 << false << todos << false << int(PagosFormaCompacta::plana);
    }
    void forma()
    {
        QFETCH(int, filas);
        QFETCH(bool, agrupada);
        QFETCH(int, vista);
        QFETCH(bool, porOperacion);
        QFETCH(int, esperada);
        QCOMPARE(int(formaListaCompacta(filas, agrupada, PagosListadoVista(vista), porOperacion)), esperada);
    }

    void sinResultados_data()
    {
        QTest::addColumn<int>("vista");
        QTest::addColumn<QString>("titulo");
        QTest::newRow("todos") << 0 << "Sin resultados";
        QTest::newRow("por pagar") << 1 << "Sin gastos por pagar";
        QTest::newRow("pagados") << 2 << "Sin pagos confirmados";
        QTest::newRow("parcial") << 3 << "Sin pagos parciales";
    }
    void sinResultados()
    {
        QFETCH(int, vista);
        QFETCH(QString, titulo);
        const PagosSinResultados s = sinResultadosFiltrados(PagosListadoVista(vista));
        QCOMPARE(s.titulo, titulo);
        QVERIFY(s.mensaje.contains(QLatin1String("filtros")));
    }
};

KORVAN_TEST_MAIN(TestPagosCompacta)

} // namespace tst_pagos_compacta

#include "tst_pagos_compacta.moc"
