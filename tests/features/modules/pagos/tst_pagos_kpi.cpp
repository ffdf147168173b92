/*
 * Checks the dashboard figures and donut cards computed from lists of expenses. The card tests
 * build rows in memory, turn them into a PagosSlice with facets::pointersOf, call one card
 * function and compare the returned FacetCard: leader, share, segments, menu and tint. The last
 * test goes the other way, writing menu values into a PagosFiltros and then checking what a change
 * of view does to the selections. The tests share no mutable state, so each can run alone.
 */
#include "core/formatting/app_format.h"
#include "features/modules/pagos/domain/pagos_kpi.h"

#include <QTest>
#include "pagos_test_rows.h"
#include "test_main.h"
#include "test_metatypes.h"

namespace tst_pagos_kpi {

namespace {

using pagos_test_rows::dec;
using pagos_test_rows::gasto;

// Four distinct values, so comparing a tint with kColores.primary tells it apart from the other
// three. The ranking and executor colours checked below are none of these.
const PagosKpiColores kColores{0xFF111111, 0xFF222222, 0xFF333333, 0xFF444444};

QStringList menu(const facets::FacetCard &c)
{
    QStringList out;
    for (const facets::MenuEntry &e : c.menu)
        out << e.label;
    return out;
}

// A card without segments and a card with an empty list both give an empty result here; sinFilas
// checks c.segments directly because it must tell them apart.
QList<facets::Argb> colores(const facets::FacetCard &c)
{
    QList<facets::Argb> out;
    for (const facets::Segment &s : c.segments.value_or(QList<facets::Segment>{}))
        out << s.color;
    return out;
}

// Two rows that split evenly on every card's dimension.
QList<GastoPendiente> empate()
{
    // The rows differ in every field the cards read: this one is eventual, administrative, has an
    // executing unit and sits in a draft, while the second is paid through payment 9. Changing one
    // field can turn a 50/50 split into a single segment and break empates().
    GastoPendiente a = gasto(1);
    a.tipoGasto = QStringLiteral("eventual");
    a.economicoAmbito = QStringLiteral("administrativo");
    a.idEjecutora = 4;
    a.montoEnBorrador = dec("10");
    a.requiereComprobanteDefinido = true;
    a.requiereComprobante = true;
    GastoPendiente b = gasto(2);
    b.pagado = dec("10");
    b.idPagoReferenciaComprobantes = 9;
    b.requiereComprobanteDefinido = true;
    b.requiereComprobante = false;
    return {a, b};
}

} // namespace

// Qt Test runs each private slot as a test, and a slot named x_data supplies the rows for which x
// is repeated. The _data slots must keep the exact name of their partner.
class TstPagosKpi : public QObject
{
    Q_OBJECT
private slots:
    void metricas();
    void sinFilas();
    void empates_data();
    void empates();
    void estado_data();
    void estado();
    void ranking();
    void ejecutorRestringido();
    void selecciones();
};

void TstPagosKpi::metricas()
{
    GastoPendiente usd = gasto(3, "500");
    usd.moneda = QStringLiteral("usd");
    GastoPendiente parcial = gasto(2, "80");
    // Paid plus pending equals the total of 80, so the sums can be followed by hand: committed
    // 100.10 + 80 = 180.10, paid 30, to pay 100.10 + 50 = 150.10.
    parcial.pagado = dec("30");
    parcial.pendiente = dec("50");
    const QList<GastoPendiente> filas{gasto(1, "100.10"), parcial, usd};
    const PagosKpiMetricas m = pagosKpiMetricas(facets::pointersOf(filas), PagosListadoVista::porPagar, false);
    QCOMPARE(m.gastos, qsizetype(3));
    // Dollars count as a row and in no sum.
    QCOMPARE(m.comprometido, dec("180.10"));
    QCOMPARE(m.pagado, dec("30"));
    QCOMPARE(m.porPagar, dec("150.10"));
    QCOMPARE(fmtMetricaPen(3, m.comprometido), formatAppCurrency(dec("180.10"), QStringLiteral("PEN")));
    // The dash appears for a zero amount even with rows, and for zero rows even with an amount.
    QCOMPARE(fmtMetricaPen(3, Decimal()), QStringLiteral("—"));
    QCOMPARE(fmtMetricaPen(0, dec("5")), QStringLiteral("—"));
}

void TstPagosKpi::sinFilas()
{
    const PagosSlice vacia;
    const QList<facets::FacetCard> cards{
        pagosCardEstado(vacia, 0, PagosListadoVista::porPagar, kColores),
        pagosCardAmbito(vacia, std::nullopt, kColores),
        pagosCardTipo(vacia, std::nullopt, kColores),
        pagosCardEjecutor(vacia, std::nullopt, std::nullopt, kColores),
        pagosCardRanking(PagosKpiRanking::grupo, vacia, std::nullopt, kColores),
        pagosCardRanking(PagosKpiRanking::especifica, vacia, std::nullopt, kColores),
        pagosCardComprobante(vacia, std::nullopt, kColores),
        pagosCardOperacion(vacia, std::nullopt, kColores),
    };
    for (const facets::FacetCard &c : cards) {
        // With no rows the segments are present but empty, and a leader still exists, showing a
        // dash and a share of 0.
        QVERIFY2(c.segments && c.segments->isEmpty(), qPrintable(c.label));
        QCOMPARE(c.leader->label, QStringLiteral("—"));
        QCOMPARE(c.leader->share, 0);
        // The status card is left out because its four options are fixed and do not depend on the
        // rows; it is checked after the loop.
        if (c.key != QLatin1String("estado"))
            QCOMPARE(menu(c), QStringList{"Todos"});
    }
    QCOMPARE(menu(cards.first()), (QStringList{"Todos", "Por pagar", "Parcial", "Pagados"}));
}

// With two rows at 50 each, the leader shows which option wins a tie. Row order does not decide
// it: "Recurrente" and "Operaciones" belong to the second row, "Con ejecutora" and "Borrador" to
// the first.
void TstPagosKpi::empates_data()
{
    QTest::addColumn<QString>("card");
    QTest::addColumn<QString>("lider");
    QTest::newRow("tipo") << "tipo" << "Recurrente";
    QTest::newRow("ámbito") << "ambito" << "Operaciones";
    QTest::newRow("ejecutor") << "ejecutor" << "Con ejecutora";
    QTest::newRow("operación") << "operacion" << "Borrador";
    QTest::newRow("comprobante") << "comprobante" << "Con comprobante";
}

void TstPagosKpi::empates()
{
    QFETCH(QString, card);
    QFETCH(QString, lider);
    const QList<GastoPendiente> filas = empate();
    const PagosSlice base = facets::pointersOf(filas);
    facets::FacetCard c;
    if (card == QLatin1String("tipo"))
        c = pagosCardTipo(base, std::nullopt, kColores);
    else if (card == QLatin1String("ambito"))
        c = pagosCardAmbito(base, std::nullopt, kColores);
    else if (card == QLatin1String("ejecutor"))
        c = pagosCardEjecutor(base, std::nullopt, std::nullopt, kColores);
    else if (card == QLatin1String("operacion"))
        c = pagosCardOperacion(base, std::nullopt, kColores);
    else
        c = pagosCardComprobante(base, std::nullopt, kColores);
    QCOMPARE(c.leader->label, lider);
    QCOMPARE(c.leader->share, 50);
    QCOMPARE(c.segments->size(), 2);
}

void TstPagosKpi::estado_data()
{
    QTest::addColumn<int>("vista");
    QTest::addColumn<QString>("lider");
    QTest::addColumn<int>("share");
    QTest::addColumn<bool>("filtrada");
    QTest::addColumn<int>("segmentos");
    QTest::newRow("todos") << 0 << "Todos" << 100 << true << 2;
    QTest::newRow("por pagar") << 1 << "Por pagar" << 67 << false << 2;
    QTest::newRow("parcial: none, a zero share") << 3 << "Parcial" << 0 << true << 2;
    // Five paid lines over three rows.
    QTest::newRow("pagados passes 100") << 2 << "Pagados" << 167 << true << 2;
}

void TstPagosKpi::estado()
{
    QFETCH(int, vista);
    QFETCH(QString, lider);
    QFETCH(int, share);
    QFETCH(bool, filtrada);
    QFETCH(int, segmentos);
    GastoPendiente liquidado = gasto(3);
    liquidado.pagado = dec("100");
    liquidado.pendiente = Decimal();
    const QList<GastoPendiente> filas{gasto(1), gasto(2), liquidado};
    // The 5 is the number of paid lines, passed separately from the rows. It gives 5/3, or 167,
    // for "Pagados", so the share must not be capped at 100.
    const facets::FacetCard c = pagosCardEstado(facets::pointersOf(filas), 5, PagosListadoVista(vista), kColores);
    QCOMPARE(c.leader->label, lider);
    QCOMPARE(c.leader->share, share);
    QCOMPARE(c.filterActive, filtrada);
    QCOMPARE(c.segments->size(), segmentos);
    if (vista == 0)
        QCOMPARE(c.tint, kColores.primary);
    // The value holds the number of the view, not the position in the menu: "Parcial" is third in
    // the menu but has value 3, and "Pagados" is last with value 2.
    const auto marcada = std::find_if(c.menu.cbegin(), c.menu.cend(), [](const auto &e) { return e.checked; });
    QCOMPARE(marcada->value.toInt(), vista);
}

void TstPagosKpi::ranking()
{
    // Fifteen groups: group k has 16 - k rows (G15 one more, first of all).
    QList<GastoPendiente> filas;
    filas.append(gasto(999));
    filas.last().economicoGrupo = QStringLiteral("G15");
    for (int k = 1; k <= 15; ++k)
        for (int i = 0; i < 16 - k; ++i) {
            GastoPendiente g = gasto(k * 100 + i);
            // The spaces around the name check trimming: the label comes out as "G1" and the key
            // as "grp:g1", trimmed and in lower case.
            g.economicoGrupo = QStringLiteral(" G%1 ").arg(k);
            filas.append(g);
        }
    const PagosSlice base = facets::pointersOf(filas);
    const facets::FacetCard todas = pagosCardRanking(PagosKpiRanking::grupo, base, std::nullopt, kColores);
    QCOMPARE(colores(todas), (QList<facets::Argb>{0xFFA855F7, 0xFF10B981, 0xFFFB7185, 0xFFF97316}));
    QCOMPARE(todas.leader->label, QStringLiteral("G1"));
    QCOMPARE(todas.menu.size(), 13);
    QCOMPARE(todas.menu.at(12).label, QStringLiteral("G12"));
    QCOMPARE(todas.menu.at(1).value.toString(), QStringLiteral("grp:g1"));

    // The sixth most frequent takes the second colour; the accent stays the first.
    const facets::FacetCard sexta =
        pagosCardRanking(PagosKpiRanking::grupo, base, QStringLiteral("grp:g6"), kColores);
    // Colours repeat every four ranks: the sixth has index 5, and 5 mod 4 = 1, the second colour.
    // By the same count the 14th gives 13 mod 4 = 1 and the 15th gives 14 mod 4 = 2.
    QCOMPARE(colores(sexta).first(), facets::Argb(0xFF10B981));
    QCOMPARE(sexta.tint, facets::Argb(0xFFA855F7));
    QCOMPARE(sexta.leader->label, QStringLiteral("G6"));
    // Equal counts keep the order of first appearance: G14 and G15 tie at
    // two rows and G15 came first, so G15 is 14th (second colour), G14 15th.
    QCOMPARE(pagosCardRanking(PagosKpiRanking::grupo, base, QStringLiteral("grp:g15"), kColores).segments->first().color,
             facets::Argb(0xFF10B981));
    QCOMPARE(pagosCardRanking(PagosKpiRanking::grupo, base, QStringLiteral("grp:g14"), kColores).segments->first().color,
             facets::Argb(0xFFFB7185));
    // A key that matches no row is not an error: the share is 0 and the colour falls back to the
    // first.
    const facets::FacetCard ausente =
        pagosCardRanking(PagosKpiRanking::grupo, base, QStringLiteral("grp:otro"), kColores);
    QCOMPARE(ausente.leader->share, 0);
    QCOMPARE(ausente.segments->first().color, facets::Argb(0xFFA855F7));

    const QList<GastoPendiente> sinGenerica{gasto(1)};
    QCOMPARE(pagosCardRanking(PagosKpiRanking::generica, facets::pointersOf(sinGenerica), std::nullopt, kColores)
                 .leader->label,
             QStringLiteral("Sin genérica"));
}

void TstPagosKpi::ejecutorRestringido()
{
    QList<GastoPendiente> filas{gasto(1), gasto(2), gasto(3), gasto(4)};
    filas[1].idEjecutora = 7;
    // A blank name counts as no name, so the menu shows "Ejecutora #7"; " Lima " is trimmed.
    filas[1].ejecutoraNombre = QStringLiteral("  ");
    filas[2].idEjecutora = 5;
    filas[2].ejecutoraNombre = QStringLiteral(" Lima ");
    filas[3].idEjecutora = 9;
    const PagosSlice base = facets::pointersOf(filas);
    // The units come out as 5, 7, 9, which is neither the row order (7, 5, 9) nor the alphabetical
    // order of their labels.
    QCOMPARE(menu(pagosCardEjecutor(base, std::nullopt, std::nullopt, kColores)),
             (QStringList{"Todos", "Sin ejecutora", "Lima", "Ejecutora #7", "Ejecutora #9"}));
    // A restricted user never sees the rows without a unit offered, nor other units.
    QCOMPARE(menu(pagosCardEjecutor(base, std::nullopt, QSet<qint64>{7, 5}, kColores)),
             (QStringList{"Todos", "Lima", "Ejecutora #7"}));
    // One row of four gives 25. The leader shows the general word "Ejecutora", not the unit's own
    // label.
    const facets::FacetCard una = pagosCardEjecutor(base, qint64(7), std::nullopt, kColores);
    QCOMPARE(una.leader->label, QStringLiteral("Ejecutora"));
    QCOMPARE(una.leader->share, 25);
    QCOMPARE(una.tint, facets::Argb(0xFFFF0000));
}

void TstPagosKpi::selecciones()
{
    PagosFiltros f;
    aplicarSeleccionKpi(PagosKpiDonut::ambito, 2, f);
    aplicarSeleccionKpi(PagosKpiDonut::comprobante, 3, f);
    // The value -1 is stored as a selection of its own; clearing takes kPagosEjecutoraTodos.
    aplicarSeleccionKpi(PagosKpiDonut::ejecutor, qint64(-1), f);
    aplicarSeleccionKpi(PagosKpiDonut::grupo, QStringLiteral("grp:a"), f);
    QCOMPARE(f.ambito, std::optional<QString>(QStringLiteral("administrativo")));
    QCOMPARE(f.comprobante, std::optional<QString>(QStringLiteral("por_definir")));
    QCOMPARE(f.ejecutora, std::optional<qint64>(-1));
    QCOMPARE(f.grupo, std::optional<QString>(QStringLiteral("grp:a")));
    // The same option again keeps it; "Todos" clears.
    aplicarSeleccionKpi(PagosKpiDonut::grupo, QStringLiteral("grp:a"), f);
    QCOMPARE(f.grupo, std::optional<QString>(QStringLiteral("grp:a")));
    // The value that clears depends on the card: a text key for the group, 0 for the scope and the
    // voucher, a constant for the executor. All four must be cleared before tieneSeleccionKpi()
    // turns false.
    aplicarSeleccionKpi(PagosKpiDonut::grupo, QStringLiteral("__todos_grupo__"), f);
    aplicarSeleccionKpi(PagosKpiDonut::ambito, 0, f);
    aplicarSeleccionKpi(PagosKpiDonut::ejecutor, kPagosEjecutoraTodos, f);
    aplicarSeleccionKpi(PagosKpiDonut::comprobante, 0, f);
    QVERIFY(!f.tieneSeleccionKpi());

    // Entering or leaving "Pagados" clears the selections, while moving from "Por pagar" to
    // "Parcial" keeps them. The per-operation flag survives only while the view stays "Pagados".
    const PagosCambioListado aPagados = cambiarListadoVista(PagosListadoVista::porPagar, 2, false);
    QVERIFY(aPagados.limpiarSelecciones);
    const PagosCambioListado aParcial = cambiarListadoVista(PagosListadoVista::porPagar, 3, false);
    QVERIFY(!aParcial.limpiarSelecciones);
    QCOMPARE(aParcial.vista, PagosListadoVista::parcial);
    const PagosCambioListado salir = cambiarListadoVista(PagosListadoVista::pagados, 0, true);
    QVERIFY(salir.limpiarSelecciones);
    QVERIFY(!salir.pagadosPorOperacion);
    QVERIFY(cambiarListadoVista(PagosListadoVista::pagados, 2, true).pagadosPorOperacion);
}

// Q_OBJECT in a .cpp file needs the generated .moc included after the class, as done at the end.
KORVAN_TEST_MAIN(TstPagosKpi)

} // namespace tst_pagos_kpi

#include "tst_pagos_kpi.moc"
