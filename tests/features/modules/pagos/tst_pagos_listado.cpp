/*
 * Checks how pending expenses are searched, filtered, keyed and counted for the payments listing.
 * Except for the amount matching, the tests start from the six rows of fixture(), and the listing
 * tests compare the ids that come back, in order, with a list written out by hand. Search text
 * goes through a PagosFuenteListado, and its result feeds the filters and the KPI bases, so
 * sincronizar() has to run before anything is asked of the source. Some questions are put by two
 * routes, such as the row rule and the index, because both must give the same rows.
 */
#include "features/modules/pagos/domain/pagos_expedientes.h"
#include "features/modules/pagos/domain/pagos_listado_filtros.h"

#include <QTest>
#include "pagos_test_rows.h"
#include "test_main.h"
#include "test_metatypes.h"

// listado_data() has a PagosFiltros column, and Qt Test needs a column's type to be known to the
// meta-type system. The macro specialises a Qt template, so it has to stand at global scope,
// before the namespace opens.
Q_DECLARE_METATYPE(PagosFiltros)

namespace tst_pagos_listado {

namespace {

using pagos_test_rows::dec;
using pagos_test_rows::gasto;

// Reduces rows to their ids, keeping order and duplicates, so one QCOMPARE also fails on a row
// that is listed twice or out of place.
QList<qint64> ids(const QList<GastoPendiente> &gs)
{
    QList<qint64> out;
    for (const GastoPendiente &g : gs)
        out << g.idGasto;
    return out;
}

// The same for a slice, which holds pointers: the rows must still be alive here, because each
// pointer is followed.
QList<qint64> ids(const PagosSlice &gs)
{
    QList<qint64> out;
    for (const GastoPendiente *g : gs)
        out << g->idGasto;
    return out;
}

// Six expenses to pay that differ in every filter dimension.
QList<GastoPendiente> fixture()
{
    // Ids run from 1 to 6 in list order, so a row's index is its id minus one. claves() and
    // operacion() pick rows by that index, and a row inserted in the middle would shift them.
    GastoPendiente a = gasto(1, "150");
    a.descripcion = QStringLiteral("Peaje Pativilca");
    a.economicoGenerica = QStringLiteral("Combustible");
    a.economicoGrupo = QStringLiteral("Ruta Norte");
    a.idEjecutora = 4;
    a.ejecutoraNombre = QStringLiteral("Unidad Lima");
    a.servicioCodigo = QStringLiteral("SRV-12");
    GastoPendiente b = gasto(2, "1150");
    // Differs from row 1 by a leading blank and the lower case, yet both must give the key
    // gen:combustible.
    b.economicoGenerica = QStringLiteral(" combustible");
    b.tipoGasto = QStringLiteral("eventual");
    b.economicoAmbito = QStringLiteral("administrativo");
    // Two blanks between the words: busqueda() needs them to show that inner blanks are compared
    // as typed.
    b.descripcion = QStringLiteral("Flete  doble");
    GastoPendiente c = gasto(3, "150.75");
    c.idPagoBorrador = 12;
    c.montoEnBorrador = dec("150.75");
    c.pendiente = Decimal();
    GastoPendiente d = gasto(4, "1500");
    d.economicoEspecifica = QStringLiteral("Diésel");
    d.idEjecutora = 4;
    GastoPendiente e = gasto(5, "11250.40");
    // Half a cent is too little to count as being in draft, so the operation key stays "nin" and
    // the row passes por_definir.
    e.montoEnBorrador = dec("0.005");
    e.requiereComprobanteDefinido = true;
    GastoPendiente f = gasto(6, "150.50");
    // 50 paid and 100.50 left of 150.50 make this the one row of the "Parcial" listing.
    f.pagado = dec("50");
    f.pendiente = dec("100.50");
    return {a, b, c, d, e, f};
}

} // namespace

// Qt Test runs the private slots in declaration order and takes the rows of a test from the slot
// of the same name plus _data, so the two must be renamed together. The class is declared in a
// .cpp file, which is why the moc output is included at the end.
class TstPagosListado : public QObject
{
    Q_OBJECT
private slots:
    void montoCoincide_data();
    void montoCoincide();
    void busqueda_data();
    void busqueda();
    void busquedaPorId();
    void claves();
    void operacion_data();
    void operacion();
    void listado_data();
    void listado();
    void parcialSinCopia();
    void basesKpi();
    void saneo();
};

// A match is a piece of the amount's text anywhere in it, not a numeric comparison, so "s/ 150"
// finds 1150 as well as 150.75.
void TstPagosListado::montoCoincide_data()
{
    QTest::addColumn<QString>("q");
    QTest::addColumn<QString>("monto");
    QTest::addColumn<bool>("coincide");
    QTest::newRow("s/ 150 ~ 150") << "s/ 150" << "150" << true;
    QTest::newRow("s/ 150 ~ 1150") << "s/ 150" << "1150" << true;
    QTest::newRow("s/ 150 ~ 150.75") << "s/ 150" << "150.75" << true;
    // The decimal comma is read as a point: 150,5 becomes 150.5, which is part of 150.50.
    QTest::newRow("150,5 ~ 150.50") << "150,5" << "150.50" << true;
    // By the same rule 1,500 becomes 1.500, and the text of 1500 does not contain that.
    QTest::newRow("1,500 is no grouping") << "1,500" << "1500" << false;
    // Inner blanks do not count: "1 250" looks for 1250, which 11250.40 contains too.
    QTest::newRow("s/ 1 250 ~ 1250") << "s/ 1 250" << "1250" << true;
    QTest::newRow("s/ 1 250 ~ 11250.40") << "s/ 1 250" << "11250.40" << true;
    QTest::newRow("1.250,00 matches nothing") << "1.250,00" << "1250" << false;
    QTest::newRow("whole keeps .0") << "1500.0" << "1500" << true;
    // Only the lower-case prefix is stripped, so the caller has to lower the text first, as
    // busqueda() does.
    QTest::newRow("upper S/ is not removed") << "S/150" << "150" << false;
    // Nothing is left once the prefix is gone, and an empty remainder must not match every amount.
    QTest::newRow("only the prefix") << "s/ " << "150" << false;
}

void TstPagosListado::montoCoincide()
{
    QFETCH(QString, q);
    QFETCH(QString, monto);
    QFETCH(bool, coincide);
    // fromString() gives an optional that is dereferenced at once, so each amount in the table has
    // to parse.
    QCOMPARE(montoCoincideBusqueda(q, *Decimal::fromString(monto)), coincide);
}

void TstPagosListado::busqueda_data()
{
    QTest::addColumn<QString>("q");
    QTest::addColumn<QList<qint64>>("esperado");
    // Rows 3 and 6 come back although the source is synchronised for porPagar: the search step
    // does not apply the state.
    QTest::newRow("empty") << "" << QList<qint64>{1, 2, 3, 4, 5, 6};
    QTest::newRow("description, any case") << "  PEAJE " << QList<qint64>{1};
    QTest::newRow("unit name") << "unidad lima" << QList<qint64>{1};
    QTest::newRow("type label") << "eventual" << QList<qint64>{2};
    QTest::newRow("group") << "ruta" << QList<qint64>{1};
    QTest::newRow("dossier") << "srv-12" << QList<qint64>{1};
    // Expense 2 is eventual, so its code is eve- followed by the id padded to eight digits.
    QTest::newRow("eventual code") << "eve-00000002" << QList<qint64>{2};
    QTest::newRow("blanks are not folded") << "flete doble" << QList<qint64>{};
    QTest::newRow("blanks as typed") << "flete  doble" << QList<qint64>{2};
    QTest::newRow("accents are kept") << "diesel" << QList<qint64>{};
    // Row 5 is out because 11250.40 contains 125 but not 150; row 2 is in because of 1150.
    QTest::newRow("amounts") << "s/ 150" << QList<qint64>{1, 2, 3, 4, 6};
    QTest::newRow("decimal comma") << "150,5" << QList<qint64>{6};
    QTest::newRow("default label Gasto #") << "gasto #4" << QList<qint64>{4};
}

void TstPagosListado::busqueda()
{
    QFETCH(QString, q);
    QFETCH(QList<qint64>, esperado);
    PagosListas l;
    l.gastos = fixture();
    PagosFuenteListado fuente;
    fuente.sincronizar(PagosCtrlLookup::from(l), PagosListadoVista::porPagar);
    // The search rule expects trimmed lower-case text. The nullopt says that no payment id was
    // asked for.
    const PagosBusqueda b{q.trimmed().toLower(), std::nullopt};
    QCOMPARE(ids(fuente.pendientesTrasBusqueda(b)), esperado);
    // The index answers as the row rule does, also when a search narrows the last one.
    QList<qint64> porRegla;
    for (const GastoPendiente &g : l.gastos)
        if (gastoCoincideBusqueda(g, b))
            porRegla << g.idGasto;
    QCOMPARE(porRegla, esperado);
}

void TstPagosListado::busquedaPorId()
{
    PagosListas l;
    l.gastos = fixture();
    Pago p;
    p.idPago = 12;
    p.estado = QStringLiteral("borrador");
    p.fechaPago = QDate(2025, 3, 1);
    GastoPendiente enGrupo = gasto(7, "80");
    enGrupo.montoAplicadoEnPago = dec("80");
    GastoPendiente repetido = gasto(3, "150.75");
    repetido.montoAplicadoEnPago = dec("150.75");
    // Expense 7 stands twice in the group, and expense 3 is both in the group and linked to draft
    // 12 by the fixture. Each must still be listed once.
    l.pagosAgrupados = {PagoConGastosGrupo{p, {enGrupo, repetido, enGrupo}}};
    const auto ctrl = PagosCtrlLookup::from(l);
    // The group's lines once each, then expenses that point at the payment and are not listed yet.
    QCOMPARE(ids(lineasPorIdPago(*ctrl, 12)), (QList<qint64>{7, 3}));
    GastoPendiente suelto = gasto(8);
    suelto.idPagoBorrador = 12;
    l.gastos.append(suelto);
    // The lookup is built again after the append, so that expense 8 is in it.
    const auto ctrl2 = PagosCtrlLookup::from(l);
    QCOMPARE(ids(lineasPorIdPago(*ctrl2, 12)), (QList<qint64>{7, 3, 8}));

    // The listing shows the whole operation whatever the state and the selections.
    PagosFiltros f;
    // None of the three lines is eventual, so applying this selection to them would empty the
    // listing.
    f.tipo = QStringLiteral("eventual");
    const PagosBusqueda id12{QStringLiteral("id: 12"), 12};
    for (PagosListadoVista vista : {PagosListadoVista::porPagar, PagosListadoVista::pagados}) {
        f.listado = vista;
        PagosFuenteListado fuente;
        fuente.sincronizar(ctrl2, vista);
        const QList<GastoPendiente> base = fuente.pendientesTrasBusqueda(id12);
        QCOMPARE(ids(gastosPendientesFiltrados(base, f, id12)), (QList<qint64>{7, 3, 8}));
        // The KPI bases keep the selections.
        QCOMPARE(pagosKpiBases(facets::pointersOf(base), f).todos.size(), 0);
        const auto r = pagosListadoResultado(fuente, f, id12);
        QCOMPARE(ids(r->filtrados), (QList<qint64>{7, 3, 8}));
        QCOMPARE(r->bases.todos.size(), 0);
    }
    // For a payment id, the row rule is met by the draft link alone; expense 9 has none and fails.
    QVERIFY(gastoCoincideBusqueda(suelto, id12));
    QVERIFY(!gastoCoincideBusqueda(gasto(9), id12));
}

void TstPagosListado::claves()
{
    const QList<GastoPendiente> gs = fixture();
    // A key is a prefix plus the lower-case text, with accents kept. A missing text gives a fixed
    // key without that prefix, so it cannot be confused with a real value.
    QCOMPARE(pagarGenericaKey(gs.at(0)), QStringLiteral("gen:combustible"));
    QCOMPARE(pagarGenericaKey(gs.at(1)), QStringLiteral("gen:combustible"));
    QCOMPARE(pagarGenericaKey(gs.at(2)), QStringLiteral("__sin__"));
    QCOMPARE(pagarEspecificaKey(gs.at(3)), QStringLiteral("esp:diésel"));
    QCOMPARE(pagarEspecificaKey(gs.at(0)), QStringLiteral("__sin_esp__"));
    QCOMPARE(pagarGrupoKey(gs.at(0)), QStringLiteral("grp:ruta norte"));
    QCOMPARE(pagarGrupoKey(gs.at(1)), QStringLiteral("__sin_grupo__"));
    // The draft link gives "bor" and the 50 paid gives "fir"; the 0.005 in draft of expense 5 is
    // not enough for either.
    QCOMPARE(operacionTesoreriaGrupoKey(gs.at(2)), QStringLiteral("bor"));
    QCOMPARE(operacionTesoreriaGrupoKey(gs.at(5)), QStringLiteral("fir"));
    QCOMPARE(operacionTesoreriaGrupoKey(gs.at(4)), QStringLiteral("nin"));
}

void TstPagosListado::operacion_data()
{
    // fila is a zero-based index into fixture(), so 2 means expense 3.
    QTest::addColumn<int>("fila");
    QTest::addColumn<QString>("seleccion");
    QTest::addColumn<bool>("pasa");
    // Row 3 is linked to draft 12; row 5 has 0.005 in draft; row 6 has 50 paid.
    QTest::newRow("draft link: borrador") << 2 << "borrador" << true;
    QTest::newRow("draft link: confirmado") << 2 << "confirmado" << false;
    QTest::newRow("draft link: por_definir") << 2 << "por_definir" << false;
    QTest::newRow("half a cent: por_definir") << 4 << "por_definir" << true;
    QTest::newRow("half a cent: borrador") << 4 << "borrador" << false;
    QTest::newRow("paid: confirmado") << 5 << "confirmado" << true;
    // An unknown selection lets the row through instead of hiding it.
    QTest::newRow("other value passes") << 5 << "x" << true;
}

void TstPagosListado::operacion()
{
    QFETCH(int, fila);
    QFETCH(QString, seleccion);
    QFETCH(bool, pasa);
    QCOMPARE(gastoPasaFiltroOperacionTesoreria(fixture().at(fila), seleccion), pasa);
}

void TstPagosListado::listado_data()
{
    QTest::addColumn<PagosFiltros>("filtros");
    QTest::addColumn<QList<qint64>>("esperado");
    PagosFiltros todos;
    todos.listado = PagosListadoVista::todos;
    QTest::newRow("Todos") << todos << QList<qint64>{1, 2, 3, 4, 5, 6};
    // Default filters mean "Por pagar": expense 3 is out with nothing pending, and expense 6 is
    // out because part of it is paid.
    QTest::newRow("Por pagar") << PagosFiltros{} << QList<qint64>{1, 2, 4, 5};
    PagosFiltros parcial;
    parcial.listado = PagosListadoVista::parcial;
    QTest::newRow("Parcial") << parcial << QList<qint64>{6};
    PagosFiltros gen = todos;
    gen.generica = QStringLiteral("gen:combustible");
    QTest::newRow("genérica in both spellings") << gen << QList<qint64>{1, 2};
    PagosFiltros sinGen = todos;
    sinGen.generica = QStringLiteral("__sin__");
    QTest::newRow("without genérica") << sinGen << QList<qint64>{3, 4, 5, 6};
    PagosFiltros sinEje = todos;
    // -1 is no unit id: it selects the rows that have no unit.
    sinEje.ejecutora = -1;
    QTest::newRow("Sin ejecutora") << sinEje << QList<qint64>{2, 3, 5, 6};
    PagosFiltros eje = todos;
    eje.ejecutora = 4;
    QTest::newRow("one unit") << eje << QList<qint64>{1, 4};
    PagosFiltros tipo = todos;
    // The stored value is "eventual". Unlike the keys, this filter does not fold case.
    tipo.tipo = QStringLiteral("Eventual");
    QTest::newRow("tipo is compared as stored") << tipo << QList<qint64>{};
    PagosFiltros exp = todos;
    exp.expediente = QStringLiteral("exp:srv-12");
    QTest::newRow("dossier") << exp << QList<qint64>{1};
    PagosFiltros comp = todos;
    comp.comprobante = QStringLiteral("por_definir");
    // Expense 5 is left out because its requiereComprobanteDefinido is set.
    QTest::newRow("voucher undecided") << comp << QList<qint64>{1, 2, 3, 4, 6};
    // Starts from the default state with 1, 2, 4 and 5. The ámbito takes out 2, which is
    // administrativo, and 5 stays because half a cent is no draft.
    PagosFiltros varios;
    varios.ambito = QStringLiteral("operativo");
    varios.operacionTesoreria = QStringLiteral("por_definir");
    QTest::newRow("several, in order") << varios << QList<qint64>{1, 4, 5};
}

void TstPagosListado::listado()
{
    QFETCH(PagosFiltros, filtros);
    QFETCH(QList<qint64>, esperado);
    QCOMPARE(ids(gastosPendientesFiltrados(fixture(), filtros, PagosBusqueda{})), esperado);
    // A build takes the listing from the bases' first slice: the same rows.
    PagosListas l;
    l.gastos = fixture();
    PagosFuenteListado fuente;
    // The state goes in twice, here and inside the filters, and the two must be the same.
    fuente.sincronizar(PagosCtrlLookup::from(l), filtros.listado);
    const auto r = pagosListadoResultado(fuente, filtros, PagosBusqueda{});
    QCOMPARE(ids(r->filtrados), esperado);
    QCOMPARE(ids(r->bases.todos), esperado);
}

void TstPagosListado::parcialSinCopia()
{
    const QList<GastoPendiente> gs = fixture();
    // The slice is made of row pointers, so gs is a named list that lives until the test ends.
    const PagosSlice entrada = facets::pointersOf(gs);
    PagosFiltros f;
    f.tipo = QStringLiteral("eventual");
    // Everything left out and the state counted as "Todos": the list itself.
    const PagosSlice igual = pagosKpiParcial(entrada, f, {.omitListado = true, .omitTipo = true});
    // Equal addresses prove that the implicitly shared list was handed on; a copy with equal rows
    // would fail here.
    QCOMPARE(igual.constData(), entrada.constData());
    QCOMPARE(ids(pagosKpiParcial(entrada, f, {.omitListado = true})), QList<qint64>{2});
    // The dossier filter is never left out.
    f.expediente = QStringLiteral("exp:srv-12");
    // Expense 1 is not eventual, so it shows that the tipo is left out while the dossier still
    // filters.
    QCOMPARE(ids(pagosKpiParcial(entrada, f, {.omitListado = true, .omitTipo = true})), QList<qint64>{1});

    // Nothing filtering a build: its listing is the search result, uncopied.
    PagosListas l;
    l.gastos = gs;
    PagosFuenteListado fuente;
    fuente.sincronizar(PagosCtrlLookup::from(l), PagosListadoVista::todos);
    PagosFiltros todos;
    todos.listado = PagosListadoVista::todos;
    const auto r = pagosListadoResultado(fuente, todos, PagosBusqueda{});
    QCOMPARE(r->filtrados.size(), gs.size());
    QCOMPARE(r->filtrados.constData(), r->trasBusqueda.constData());
}

void TstPagosListado::basesKpi()
{
    const QList<GastoPendiente> gs = fixture();
    PagosFiltros f; // "Por pagar"
    f.ejecutora = 4;
    f.tipo = QStringLiteral("recurrente");
    const PagosKpiBases b = pagosKpiBases(facets::pointersOf(gs), f);
    QCOMPARE(ids(b.todos), (QList<qint64>{1, 4}));
    // Without the unit, expense 5 joins in; expense 2 stays out because it is eventual.
    QCOMPARE(ids(b.sinEjecutora), (QList<qint64>{1, 4, 5}));
    QCOMPARE(ids(b.sinListado), (QList<qint64>{1, 4}));
    QCOMPARE(ids(b.sinTipo), (QList<qint64>{1, 4}));
    // No genérica or operation is selected, so leaving those filters out changes nothing.
    QCOMPARE(ids(b.sinGenerica), ids(b.todos));
    QCOMPARE(ids(b.sinOperacion), ids(b.todos));
    QCOMPARE(ids(b.todos), ids(gastosPendientesFiltrados(gs, f, PagosBusqueda{})));
}

void TstPagosListado::saneo()
{
    const QList<GastoPendiente> gs = fixture();
    // A tipo with no row in the chosen ámbito: the tipo, tested first, goes.
    PagosFiltros f;
    f.listado = PagosListadoVista::todos;
    f.tipo = QStringLiteral("eventual");
    f.ambito = QStringLiteral("operativo");
    // The filters are changed in place, and the result tells whether a selection was dropped.
    // Expense 2 is the one eventual row and it is administrativo, so the pair matches nothing;
    // dropping one of the two is enough.
    QVERIFY(sanearKpiPagarSelecciones(gs, f));
    QCOMPARE(f.tipo, std::nullopt);
    QCOMPARE(f.ambito, std::optional<QString>(QStringLiteral("operativo")));
    // The next pass drops nothing.
    QVERIFY(!sanearKpiPagarSelecciones(gs, f));

    // After a reload without the dossier and its group both go; the state stays.
    PagosFiltros g;
    g.listado = PagosListadoVista::todos;
    g.expediente = QStringLiteral("exp:srv-12");
    g.grupo = QStringLiteral("grp:ruta norte");
    QVERIFY(!sanearKpiPagarSelecciones(gs, g));
    QList<GastoPendiente> recargado = gs;
    // Only row 1 carries the dossier and the group. The removal detaches the copy, so gs keeps its
    // six rows.
    recargado.removeFirst();
    QVERIFY(sanearKpiPagarSelecciones(recargado, g));
    QCOMPARE(g.expediente, std::nullopt);
    QCOMPARE(g.grupo, std::nullopt);
    QCOMPARE(g.listado, PagosListadoVista::todos);

    PagosFiltros raro;
    raro.comprobante = QStringLiteral("otro");
    raro.operacionTesoreria = QStringLiteral("otro");
    // An unknown comprobante value is dropped, but an unknown operation value stays, since it lets
    // rows pass and so leaves the listing as it was.
    QVERIFY(sanearKpiPagarSelecciones(gs, raro));
    QCOMPARE(raro.comprobante, std::nullopt);
    QCOMPARE(raro.operacionTesoreria, std::optional<QString>(QStringLiteral("otro")));
}

KORVAN_TEST_MAIN(TstPagosListado)

} // namespace tst_pagos_listado

#include "tst_pagos_listado.moc"
