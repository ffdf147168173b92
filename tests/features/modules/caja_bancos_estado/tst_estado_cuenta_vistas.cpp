/*
 * Checks the two statement views, a table and a narrow list, with one shared set of rows and
 * totals. estado() builds the rows through estado_cuenta::construir(), totales() supplies the
 * footer figures, and each test passes both to setDatos() before it reads anything. Cell texts
 * come straight from the model, while the width and scrolling tests show the widget first because
 * they depend on a finished layout.
 */
#include "features/modules/caja_bancos_estado/ui/estado_cuenta_vistas.h"

#include "core/formatting/app_format.h"
#include "theme_test_support.h"

#include <QHeaderView>
#include <QListView>
#include <QScrollArea>
#include <QScrollBar>
#include <QTableView>
#include <QTest>
#include "test_main.h"

namespace tst_estado_cuenta_vistas {

using namespace test_support;

namespace {

Decimal d(const char *t)
{
    return *Decimal::fromString(QString::fromLatin1(t));
}

// A statement with every kind of row: opening, collection, payment with its
// commission, both transfers, an area chip and a long description.
QList<MovimientoItem> estado()
{
    EstadoCuentaFuente f;
    f.saldoApertura = d("1500");
    Cobro c;
    c.idCobro = 1;
    c.fechaCobro = QDate(2025, 3, 4);
    c.monto = d("850.50");
    c.itf = d("0.04");
    c.terceroNombre = QStringLiteral("Transportes Andinos del Sur S.A.C.");
    c.servicioGuia = QStringLiteral("T001-00004512");
    c.economicoAmbito = QStringLiteral("operativo");
    f.cobros << c;
    Pago p;
    p.idPago = 2;
    p.fechaPago = QDate(2025, 3, 6);
    p.monto = d("2300");
    p.comisionBancaria = d("5");
    // Set to zero rather than left unset: the cell must show an amount of 0.00, whereas the
    // commission row without ITF shows a dash.
    p.itf = d("0.00");
    p.descripcionPago = QStringLiteral("Combustible · Diésel para la flota de la ruta Lima – Arequipa");
    p.ejecutoraNombre = QStringLiteral("Sede Lima");
    p.economicoAmbito = QStringLiteral("administrativo");
    f.pagos << p;
    TransferenciaInternaLine entra;
    entra.idTransferencia = 3;
    entra.fechaMovimiento = QDate(2025, 3, 8);
    entra.monto = d("400");
    entra.esEntradaCuenta = true;
    entra.aliasOrigen = QStringLiteral("Caja chica");
    entra.bancoOrigen = QStringLiteral("BCP");
    // The copy takes over the date, the amount and the origin, so only what differs is set below.
    TransferenciaInternaLine sale = entra;
    sale.idTransferencia = 4;
    sale.esEntradaCuenta = false;
    sale.itf = d("0.02");
    sale.aliasDestino = QStringLiteral("Detracciones");
    sale.bancoDestino = QStringLiteral("Banco de la Nación");
    f.transferencias << entra << sale;
    return estado_cuenta::construir(f);
}

// With fallo the fields stay unset, as after a failed load, which is different from totals of
// zero.
EstadoCuentaTotales totales(bool fallo)
{
    EstadoCuentaTotales t;
    if (!fallo) {
        // These agree with estado(): 1500 + 850.50 + 400 = 2750.50, opening balance included; 2300
        // + 5 + 400 = 2705; and 0.04 + 0.02 = 0.06 of ITF.
        t.ingresos = d("2750.50");
        t.salidas = d("2705");
        t.itf = d("0.06");
        t.saldo = d("-54.56");
    }
    return t;
}

} // namespace

class TstEstadoCuentaVistas : public QObject
{
    Q_OBJECT
private slots:
    void textosDeCeldas_data();
    void textosDeCeldas();
    void tablaAnchoMinimo_data();
    void tablaAnchoMinimo();
    void listaTotalesTrasUltima();
    void snapshots();
};

void TstEstadoCuentaVistas::textosDeCeldas_data()
{
    QTest::addColumn<int>("fila");
    QTest::addColumn<QStringList>("celdas");
    // Expected amounts go through the same formatter as the application, so the test does not
    // depend on the currency's layout.
    const auto m = [](const char *t) { return formatAppCurrency(d(t), QStringLiteral("PEN")); };
    QTest::newRow("apertura") << 0 << QStringList{"", "", "", "", m("1500")};
    // The balances run on from row to row: 1500 + 850.50 - 0.04 = 2350.46, then 50.46 after the
    // 2300, 45.46 after the commission, 445.46 with the incoming 400, and 45.44 after the outgoing
    // 400 and its 0.02. The sign before an outflow is the typographic minus, not a hyphen.
    QTest::newRow("cobro") << 1 << QStringList{"04/03/2025", "+ " + m("850.50"), "—", m("0.04"), m("2350.46")};
    QTest::newRow("pago con ITF cero") << 2 << QStringList{"06/03/2025", "—", "− " + m("2300"), m("0.00"), m("50.46")};
    QTest::newRow("comisión sin ITF") << 3 << QStringList{"06/03/2025", "—", "− " + m("5"), "—", m("45.46")};
    QTest::newRow("transferencia que sale") << 5 << QStringList{"08/03/2025", "—", "− " + m("400"), m("0.02"), m("45.44")};
}

void TstEstadoCuentaVistas::textosDeCeldas()
{
    QFETCH(int, fila);
    QFETCH(QStringList, celdas);
    EstadoCuentaTabla tabla;
    tabla.setDatos(estado(), totales(false));
    QStringList vistas;
    for (int c : {EstadoCuentaModel::fecha, EstadoCuentaModel::ingresos, EstadoCuentaModel::salidas,
                  EstadoCuentaModel::itf, EstadoCuentaModel::saldo})
        vistas << tabla.model()->index(fila, c).data().toString();
    QCOMPARE(vistas, celdas);
    QCOMPARE(tabla.model()->headerData(EstadoCuentaModel::itf, Qt::Horizontal, Qt::ToolTipRole).toString(),
             QStringLiteral("Cobrado por el banco · 0.005%"));
}

void TstEstadoCuentaVistas::tablaAnchoMinimo_data()
{
    QTest::addColumn<int>("ancho");
    QTest::addColumn<bool>("desliza");
    // The two widths only pass while anchoMinimo is above 800 and at most 1200.
    QTest::newRow("800") << 800 << true;
    QTest::newRow("1200") << 1200 << false;
}

// Narrower room scrolls the table sideways; wider room widens it.
void TstEstadoCuentaVistas::tablaAnchoMinimo()
{
    QFETCH(int, ancho);
    QFETCH(bool, desliza);
    EstadoCuentaTabla tabla;
    tabla.setDatos(estado(), totales(false));
    tabla.resize(ancho, 500);
    tabla.show();
    QVERIFY(QTest::qWaitForWindowExposed(&tabla));
    // The table's parent is what the scroll area moves, so its width never falls below the
    // minimum. std::max needs both arguments of one type, hence the cast.
    QCOMPARE(tabla.table()->parentWidget()->width(), std::max(ancho, int(EstadoCuentaTabla::anchoMinimo)));
    QCOMPARE(tabla.scroll()->horizontalScrollBar()->maximum() > 0, desliza);
    // The key columns keep their widths.
    QCOMPARE(tabla.table()->horizontalHeader()->sectionSize(EstadoCuentaModel::saldo), 156);
    QVERIFY(tabla.table()->horizontalHeader()->sectionSize(EstadoCuentaModel::descripcion) >= 200);
}

// The totals panel stands after the last entry and scrolls with the entries:
// out of sight at the top of a long list, right below the last entry at its end.
void TstEstadoCuentaVistas::listaTotalesTrasUltima()
{
    EstadoCuentaListaAngosta lista;
    // Six entries are too tall for 320 px, which the scroll checks below rely on.
    lista.setDatos(estado(), totales(false));
    lista.resize(390, 320);
    lista.show();
    QVERIFY(QTest::qWaitForWindowExposed(&lista));
    EstadoCuentaListaConPie *list = lista.list();
    QWidget *panel = lista.panelTotales();
    // As a child of the viewport, the panel shares its coordinates with visualRect(), so the two
    // positions can be compared directly.
    QCOMPARE(panel->parentWidget(), list->viewport());
    const QModelIndex ultima = list->model()->index(list->model()->rowCount() - 1, 0);
    // The scroll range is set once the list has been laid out, so the test waits for it before
    // measuring.
    QTRY_VERIFY(list->verticalScrollBar()->maximum() > 0);
    QVERIFY(panel->y() >= list->viewport()->height());
    list->verticalScrollBar()->setValue(list->verticalScrollBar()->maximum());
    // QRect::bottom() is the last row of pixels inside the rectangle, so bottom + 1 means that the
    // panel touches the entry without a gap or an overlap. The height - 1 below follows from the
    // same rule.
    QTRY_COMPARE(panel->y(), list->visualRect(ultima).bottom() + 1);
    QCOMPARE(panel->geometry().bottom(), list->viewport()->height() - 1);
    QCOMPARE(panel->width(), list->viewport()->width());
}

void TstEstadoCuentaVistas::snapshots()
{
    // Both passes use the same rows and differ only in the totals, so the list keeps its six
    // entries after a failure too.
    for (const bool fallo : {false, true}) {
        EstadoCuentaTabla tabla;
        tabla.setDatos(estado(), totales(fallo));
        saveSnapshotsInThemes(&tabla, fallo ? QStringLiteral("tabla_fallo") : QStringLiteral("tabla"), {390, 700, 1280}, 520);
        EstadoCuentaListaAngosta lista;
        lista.setDatos(estado(), totales(fallo));
        saveSnapshotsInThemes(&lista, fallo ? QStringLiteral("lista_fallo") : QStringLiteral("lista"), {390}, 780);
        QCOMPARE(lista.list()->model()->rowCount(), 6);
    }
}

KORVAN_UI_TEST_MAIN(TstEstadoCuentaVistas)

} // namespace tst_estado_cuenta_vistas

#include "tst_estado_cuenta_vistas.moc"
