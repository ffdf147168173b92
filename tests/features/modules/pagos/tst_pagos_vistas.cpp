/*
 * Renders the payments KPI row and the selection band in a real window and checks their texts,
 * callbacks and button states, in light and dark themes and at a wide and a narrow width. Both
 * tests start from the four expenses of filas(), and ventana() gives the widget under test a
 * parent that owns it. Each pass builds a fresh widget, feeds it data, compares what it shows,
 * fires its controls and saves a snapshot named after the width and theme. The theme is shared
 * state, so each test puts the light one back at its end.
 */
#include "core/formatting/app_format.h"
#include "features/modules/pagos/ui/pagos_banda_seleccion.h"
#include "features/modules/pagos/ui/pagos_kpi_fila.h"
#include "snapshot.h"
#include "theme_test_support.h"
#include "widgets/finanzas_sheet_views.h"

#include <QTest>
#include "pagos_test_rows.h"
#include "test_main.h"

namespace tst_pagos_vistas {

using namespace test_support;
using pagos_test_rows::dec;
using pagos_test_rows::gasto;

namespace {

// The four rows differ on purpose: 1 is plain, 2 is partly paid, 3 is in dollars and 4 is wholly
// in a draft payment. The expected totals and the positions used by banda() depend on these
// amounts and this order.
QList<GastoPendiente> filas()
{
    GastoPendiente usd = gasto(3, "500");
    usd.moneda = QStringLiteral("USD");
    usd.tipoGasto = QStringLiteral("eventual");
    GastoPendiente parcial = gasto(2, "80");
    parcial.pagado = dec("30");
    parcial.pendiente = dec("50");
    parcial.economicoGrupo = QStringLiteral("Combustible");
    parcial.idEjecutora = 5;
    parcial.ejecutoraNombre = QStringLiteral("Lima");
    GastoPendiente borrador = gasto(4, "40");
    borrador.montoEnBorrador = dec("40");
    borrador.idPagoBorrador = 7;
    return {gasto(1, "100"), parcial, usd, borrador};
}

// The caller owns the returned window, and the child goes with it. The child is parented before
// show() so that both become visible together. With a width of 480 it gets 464, which leaves a
// margin of 8 on each side.
QWidget *ventana(int ancho, QWidget *hijo)
{
    auto *w = new QWidget;
    w->resize(ancho, 260);
    hijo->setParent(w);
    hijo->setGeometry(8, 8, ancho - 16, 240);
    w->show();
    return w;
}

} // namespace

class TstPagosVistas : public QObject
{
    Q_OBJECT
private slots:
    void filaKpi();
    void banda();
};

void TstPagosVistas::filaKpi()
{
    const QList<GastoPendiente> gastos = filas();
    const auto ctrl = PagosCtrlLookup::from(PagosListas{gastos, {}, {}, 1});
    PagosFiltros filtros;
    filtros.listado = PagosListadoVista::todos;
    // The bases hold pointers made from gastos, so that list has to outlive them; it is const and
    // lives for the whole test.
    const PagosKpiBases bases = pagosKpiBases(facets::pointersOf(gastos), filtros);
    for (bool dark : {false, true}) {
        useTheme(dark);
        for (int ancho : {1300, 480}) {
            std::optional<PagosFiltros> elegidos;
            std::optional<int> listado;
            bool limpiado = false;
            auto *fila = new PagosKpiFila([&] { limpiado = true; });
            // Declared after the variables that the callbacks capture by reference, so the widget
            // is destroyed before them at the end of each pass.
            std::unique_ptr<QWidget> host(ventana(ancho, fila));
            fila->mostrarBases(*ctrl, bases, filtros, false, std::nullopt,
                               {[&](PagosFiltros f) { elegidos = f; }, [&](int v) { listado = v; }});
            QCOMPARE(fila->metricas().size(), 4);
            QCOMPARE(fila->metricas().at(0)->valueText(), QStringLiteral("4"));
            // The dollar row counts, but in no sum.
            QCOMPARE(fila->metricas().at(1)->valueText(), formatAppCurrency(dec("220"), QStringLiteral("PEN")));
            // 100 of row 1 plus the 50 still pending on row 2. The 40 of row 4 is already in a
            // draft and stays out, otherwise this would be 190.
            QCOMPARE(fila->metricas().at(3)->valueText(), formatAppCurrency(dec("150"), QStringLiteral("PEN")));
            QStringList titulos;
            for (FinancialKpiDonutFilterCard *d : fila->donuts())
                titulos << d->fields().title;
            QCOMPARE(titulos, (QStringList{"Estado", "Ámbito", "Tipo", "Ejecutor", "Grupo", "Genérica", "Específica",
                                           "Comprobante", "Operación"}));
            QCOMPARE(fila->donut(QStringLiteral("Estado"))->fields().valueLabel, QStringLiteral("Todos"));
            // Position 2 of the donut has to come back as the filter value "eventual", with the
            // rest of the filters, such as listado, left as they were.
            fila->donut(QStringLiteral("Tipo"))->fields().onSelected(2);
            QCOMPARE(elegidos->tipo, std::optional<QString>(QStringLiteral("eventual")));
            QCOMPARE(elegidos->listado, PagosListadoVista::todos);
            // The state donut reports through the second callback as a plain number, not through
            // the one that hands over whole filters.
            fila->donut(QStringLiteral("Estado"))->fields().onSelected(int(PagosListadoVista::pagados));
            QCOMPARE(listado, std::optional<int>(2));
            QVERIFY(!fila->overlay()->isActive());
            saveSnapshot(host.get(), QStringLiteral("pagos_kpi_%1_%2").arg(ancho).arg(dark ? "oscuro" : "claro"));
        }
    }
    useTheme(false);
}

void TstPagosVistas::banda()
{
    const QList<GastoPendiente> gastos = filas();
    CuentaBancaria cuenta;
    cuenta.idCuenta = 4;
    for (bool dark : {false, true}) {
        useTheme(dark);
        for (int ancho : {1000, 400}) {
            int quitar = 0;
            QWidget *registrar = nullptr;
            auto *banda = new PagosBandaSeleccion([&] { ++quitar; }, [&](QWidget *b) { registrar = b; });
            std::unique_ptr<QWidget> host(ventana(ancho, banda));
            // Rows are selected but there is no account yet, so the button asks for one and stays
            // disabled.
            banda->mostrar({gastos.at(0), gastos.at(2)}, std::nullopt, false);
            QCOMPARE(banda->boton()->label(), QStringLiteral("Elige cuenta"));
            QVERIFY(!banda->boton()->isEnabled());
            banda->mostrar({gastos.at(0), gastos.at(2)}, cuenta, false);
            QCOMPARE(banda->boton()->label(), QStringLiteral("Registrar pago (2)"));
            // Amounts in different currencies are not added up: 100 in soles and 500 in dollars
            // stand side by side.
            QCOMPARE(banda->fila()->amountView()->text(),
                     formatAppCurrency(dec("100"), QStringLiteral("PEN")) + QStringLiteral(" · ")
                         + formatAppCurrency(dec("500"), QStringLiteral("USD")));
            banda->mostrar({gastos.at(3)}, cuenta, true);
            QCOMPARE(banda->boton()->label(), QStringLiteral("Registrar pagos"));
            QCOMPARE(banda->boton()->labelNarrow(), std::optional<QString>(QStringLiteral("Registrar")));
            // A disabled button would ignore the click, so this comes after a call to mostrar()
            // with an account. The callback receives the button itself.
            QTest::mouseClick(banda->boton(), Qt::LeftButton);
            QCOMPARE(registrar, static_cast<QWidget *>(banda->boton()));
            QTest::mouseClick(banda->fila()->removeControl(), Qt::LeftButton);
            QCOMPARE(quitar, 1);
            saveSnapshot(host.get(), QStringLiteral("pagos_banda_%1_%2").arg(ancho).arg(dark ? "oscuro" : "claro"));
        }
    }
    useTheme(false);
}

KORVAN_UI_TEST_MAIN(TstPagosVistas)

} // namespace tst_pagos_vistas

#include "tst_pagos_vistas.moc"
