#include "features/modules/empresa/repositories/empresa_repository.h"
#include "features/modules/finanzas/finanzas_periodo_store.h"
#include "features/modules/finanzas/finanzas_tesoreria_sync.h"
#include "features/modules/pagos/controllers/pagos_controller.h"
#include "features/modules/pagos/domain/pagos_claves_expandidas.h"
#include "features/modules/pagos/ui/pagos_operaciones_view.h"
#include "features/modules/pagos/ui/pagos_tabla_view.h"
#include "pagos_test_samples.h"
#include "register_ui_test_support.h"
#include "routes/empresa_routes.h"
#include "routes/pagos_routes.h"
#include "task_runner.h"
#include "theme_test_support.h"

#include <QCheckBox>
#include <QHeaderView>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTableView>
#include <QTest>
#include "test_main.h"

#include <memory>

namespace tst_pagos_tabla_view {

using namespace pagos_test_samples;
using namespace test_routes;
using namespace test_support;

namespace {

// The text in extra is pasted in as raw JSON before the closing brace, so it must start with a
// comma. With the default, gasto(7) is an expense of 100 PEN, wholly pending, with no dossier and
// no draft.
QByteArray gasto(int id, const char *extra = "")
{
    return "{\"id_gasto\":" + QByteArray::number(id)
           + ",\"monto_total\":100,\"pendiente\":100,\"moneda\":\"PEN\",\"id_ejecutora\":3,"
             "\"ejecutora_nombre\":\"Unidad Lima\",\"fecha_gasto\":\"2025-03-02\",\"descripcion\":\"Gasto "
           + QByteArray::number(id) + "\"" + extra + "}";
}

// The amount is fixed at 100 PEN, so payments differ only by id, state and date.
QByteArray pago(int id, const char *estado, const char *fecha = "2025-03-05")
{
    return "{\"id_pago\":" + QByteArray::number(id) + ",\"monto\":100,\"moneda\":\"PEN\",\"metodo\":\"transferencia\","
           "\"estado\":\"" + estado + "\",\"fecha_pago\":\"" + fecha + "\"}";
}

// The payables of one company, from the fake service: dossier SRV-9 with
// expenses 4 and 5 in draft 20 and expense 6 to pay; expense 7 of no dossier
// paid by the confirmed payment 30 together with expense 8.
struct Fixture : RegisterServiceFixture
{
    // The clock is pinned to 10 March 2025, 15:00 UTC, a few days after the dates in the sample
    // data, so results do not depend on the day of the run.
    Fixture()
        : RegisterServiceFixture(QDateTime(QDate(2025, 3, 10), QTime(15, 0), Qt::UTC))
        , pagosRepo(std::make_unique<PagosRepository>(api<PagosApi>()))
        , empresa(api<EmpresaApi>())
        , controller(std::make_unique<PagosController>(*pagosRepo, empresa, periodo, tesoreria))
    {
        const char *srv = ",\"servicio_codigo\":\"SRV-9\",\"id_servicio\":9";
        // The replies have to be registered before loadCuentas runs at the end of this
        // constructor.
        service.on("GET", kEmpresaCuentas, FakeResponse::json(200, listOf("{\"id_cuenta\":4,\"banco\":\"BCP\"}")));
        // Expenses 4 and 5 each have 50 of their 100 in draft 20. Expense 6 shares their dossier
        // but has no draft, so it is the loose line of SRV-9 in the grouped table.
        service.on("GET", kPagosGastos,
                   FakeResponse::json(200, listOf({gasto(4, ",\"servicio_codigo\":\"SRV-9\",\"id_servicio\":9,"
                                                         "\"id_pago_borrador\":20,\"monto_en_borrador\":50"),
                                                   gasto(5, ",\"servicio_codigo\":\"SRV-9\",\"id_servicio\":9,"
                                                         "\"id_pago_borrador\":20,\"monto_en_borrador\":50"),
                                                   gasto(6, srv), gasto(7), gasto(8)})));
        service.on("GET", kPagos, FakeResponse::json(200, listOf({pago(20, "borrador"), pago(30, "confirmado")})));
        // Here payment 30 is dated 7 March and draft 20 keeps the default 5 March; the paid table
        // test relies on that gap for the order of its two groups.
        service.on("GET", kPagosAgrupados,
                   FakeResponse::json(200, listOf({grupo(pago(20, "borrador"),
                                                         {gasto(4, ",\"servicio_codigo\":\"SRV-9\","
                                                                   "\"monto_aplicado_en_pago\":50"),
                                                          gasto(5, ",\"servicio_codigo\":\"SRV-9\","
                                                                   "\"monto_aplicado_en_pago\":50")}),
                                                   grupo(pago(30, "confirmado", "2025-03-07"),
                                                         {gasto(7, ",\"monto_aplicado_en_pago\":100"),
                                                          gasto(8, ",\"monto_aplicado_en_pago\":40")})})));
        // This comes before the load, and loadCuentas is the only load the fixture starts. Tests
        // read gastos() straight after construction, so the lists must be filled when runTask
        // returns.
        controller->syncEjecutorasPermitidas(std::nullopt);
        runTask(controller->loadCuentas());
    }

    // Copies the controller's lists as they stand at the moment of the call. A lookup taken
    // earlier does not follow later changes, which is why the confirmation test asks for a second
    // one.
    std::shared_ptr<const PagosCtrlLookup> lookup() const
    {
        PagosListas l;
        l.gastos = controller->gastos();
        l.pagos = controller->pagos();
        l.pagosAgrupados = controller->pagosAgrupados();
        l.revisionDatos = controller->revisionDatos();
        return PagosCtrlLookup::from(std::move(l));
    }

    // Members are built in this order and destroyed in reverse. The controller is made from the
    // four above it, so it has to stay last.
    std::unique_ptr<PagosRepository> pagosRepo;
    EmpresaRepository empresa;
    FinanzasPeriodoStore periodo;
    FinanzasTesoreriaSync tesoreria;
    std::unique_ptr<PagosController> controller;
};

// What the screen's selection does, in small: marks by expense id.
struct Seleccion
{
    QSet<qint64> ids;
    // The callback captures this and reads the set at each call, so a change to ids counts from
    // the next query without handing the view a new callback.
    std::function<bool(const GastoPendiente &)> marcada() const
    {
        return [this](const GastoPendiente &g) { return ids.contains(g.idGasto); };
    }
    // An expense with no payment (null) or with a draft one can be marked; only a confirmed
    // payment blocks it. Expense 7 is therefore markable in the flat list but not under payment 30
    // in the paid table.
    static bool permite(const GastoPendiente &, const Pago *p)
    {
        return !(p && p->estado == QLatin1String("confirmado"));
    }
};

// Plays the part of the screen around the table: it owns the open-group keys and the marks, and
// turns row numbers into clicks.
struct Tabla
{
    // The view is given the addresses of these three sets, so they are declared before it and
    // outlive it.
    PagosClavesExpandidas expedientes, subgrupos, pagados;
    PagosTablaView view;
    Seleccion sel;

    Tabla()
    {
        // Sharing the sets works both ways: a test can open a group before the first listing, and
        // can check which key a tap added.
        view.setExpansion(&expedientes, &subgrupos, &pagados);
        view.resize(1100, 700);
    }
    // Each call takes a fresh lookup from the fixture and passes it on with the lines to list, so
    // calling it again is how a test refreshes the table after a change.
    void mostrar(const Fixture &f, PagosListadoVista vista, bool agrupada, QList<GastoPendiente> lineas)
    {
        PagosTablaEntrada e;
        e.vista = vista;
        e.vistaAgrupada = agrupada;
        e.permiteSeleccion = &Seleccion::permite;
        view.setDatos(f.lookup(), e, std::move(lineas), sel.marcada());
    }
    // Counts headers as well as lines, and leaves out whatever a collapsed group hides.
    int filas() const { return view.model()->rowCount(); }
    // This is a reference, not a copy. A test that compares a row before and after a change stores
    // the id by value first.
    const PagosTablaFila &fila(int r) const { return view.model()->recordAt(r); }
    // Headers are skipped before linea() is asked for, as they stand for a group and not for one
    // expense. The result is -1 when the expense is absent or hidden in a collapsed group, so
    // check it before tapping.
    int filaDeGasto(qint64 id) const
    {
        for (int r = 0; r < filas(); ++r)
            if (!fila(r).esCabecera() && fila(r).linea().idGasto == id)
                return r;
        return -1;
    }
    // The row is a position among those shown now, so it shifts when a group above opens or
    // closes. visualRect gives viewport coordinates, hence the click goes to the viewport and not
    // to the table itself. Column 2 is a plain cell; column 0 holds the box or the arrow.
    void pulsar(int fila, int columna = 2)
    {
        QTableView *t = view.table();
        const QRect rect = t->visualRect(t->model()->index(fila, columna));
        QTest::mouseClick(t->viewport(), Qt::LeftButton, {}, rect.center());
    }
};

// Expense 6 with its payment's voucher, 7 with a fiscal voucher only.
QList<GastoPendiente> conVouchers(QList<GastoPendiente> gastos)
{
    // The list came in by value, so these edits leave the controller's expenses alone. Expense 8
    // gets neither mark and serves as the case with nothing to open.
    for (GastoPendiente &g : gastos) {
        if (g.idGasto == 6)
            g.pagoVoucherFileId = QStringLiteral("f6");
        if (g.idGasto == 7)
            g.estadoComprobante = QStringLiteral("adjunto");
    }
    return gastos;
}

// The paid listing takes its lines from the lookup through the same source function for every
// test, instead of from the controller's expense list.
QList<GastoPendiente> paraPagados(const PagosCtrlLookup &ctrl)
{
    return fuenteGastosParaListado(ctrl, PagosListadoVista::pagados);
}

} // namespace

// Tests that need data build their own Fixture, so marks, open groups and replies do not carry
// over from one to the next.
class TstPagosTablaView : public QObject
{
    Q_OBJECT

private slots:
    void groupedTableExpandsAndCollapses()
    {
        Fixture f;
        Tabla t;
        t.mostrar(f, PagosListadoVista::todos, true, f.controller->gastos());
        t.view.show();
        // The taps below rely on laid-out cells, so the window must be on screen first.
        QVERIFY(QTest::qWaitForWindowExposed(&t.view));
        QCOMPARE(t.view.model()->columnCount(), 18);
        // Dossiers start collapsed: the dossier of SRV-9 and the one of no dossier.
        QCOMPARE(t.filas(), 2);
        QCOMPARE(t.fila(0).etiqueta, QStringLiteral("Sin expediente"));
        QCOMPARE(t.fila(1).etiqueta, QStringLiteral("SRV-9"));

        const qint64 idCabecera = t.fila(1).id;
        // The key checked next is the dossier code in lower case after "exp:". Opening adds four
        // rows to the two headers: the subgroup at 2, expenses 4 and 5 at 3 and 4, and expense 6
        // at 5.
        t.pulsar(1);
        QVERIFY(t.expedientes.contiene(QStringLiteral("exp:srv-9")));
        // The draft's subgroup (expanded at start) with its two lines, then the loose line.
        QCOMPARE(t.filas(), 6);
        // The header keeps its id when it opens, so the model treats it as the same row and not as
        // a new one.
        QCOMPARE(t.fila(1).id, idCabecera);
        QCOMPARE(t.fila(2).tipo, PagosTablaFila::Tipo::subgrupoPago);
        QCOMPARE(t.fila(2).idPago, 20);
        QCOMPARE(t.fila(3).nivel, std::optional(PagosTablaNivel::hijoSubgrupoPago));
        QCOMPARE(t.fila(5).nivel, std::optional(PagosTablaNivel::hijoExpediente));
        QCOMPARE(t.view.model()->index(2, 1).data().toString(), QStringLiteral("Pago 20"));
        QCOMPARE(t.view.model()->index(2, 16).data().toString(), QStringLiteral("Borrador"));

        // Collapsing the subgroup hides its lines and keeps its header.
        t.pulsar(2, 0);
        QCOMPARE(t.filas(), 4);
        QCOMPARE(t.fila(2).tipo, PagosTablaFila::Tipo::subgrupoPago);
        QCOMPARE(PagosTablaModel::Leading(t.view.model()->index(2, 0).data(PagosTablaModel::LeadingRole).toInt()),
                 PagosTablaModel::Leading::colapsado);
        t.pulsar(1);
        QCOMPARE(t.filas(), 2);
    }

    void aNewListingDropsTheKeptOrderAndGroups_data()
    {
        QTest::addColumn<bool>("agrupada");
        QTest::newRow("flat") << false;
        QTest::newRow("by dossier, expanded") << true;
    }
    // Shows a full listing, then a shorter one over the same data, then that one again, to prove
    // that rows and groups kept from an earlier listing do not leak into the next.
    void aNewListingDropsTheKeptOrderAndGroups()
    {
        QFETCH(bool, agrupada);
        Fixture f;
        Tabla t;
        // The dossier is opened before the first listing so that its lines are visible; the flat
        // case is not affected by it.
        t.expedientes.alternar(QStringLiteral("exp:srv-9"));
        const QList<GastoPendiente> todas = f.controller->gastos();
        t.mostrar(f, PagosListadoVista::todos, agrupada, todas);
        // Ids are sorted because this test is about which lines are present, not about their
        // order.
        const auto lineasMostradas = [&t] {
            QList<qint64> ids;
            for (int r = 0; r < t.filas(); ++r)
                if (!t.fila(r).esCabecera())
                    ids << t.fila(r).linea().idGasto;
            std::sort(ids.begin(), ids.end());
            return ids;
        };
        // Guards against an empty comparison: the flat list shows all 5 lines, the grouped one
        // only 4, 5 and 6, as the group without dossier stays collapsed.
        QVERIFY(lineasMostradas().size() >= 3);
        // A narrower listing (a filter) of the same lookup: only its lines, none of the kept ones.
        QList<GastoPendiente> menos;
        // One expense leaves the open dossier (6) and one the collapsed group (7), so both kinds
        // of group shrink.
        for (const GastoPendiente &g : todas)
            if (g.idGasto != 6 && g.idGasto != 7)
                menos << g;
        QList<qint64> esperadas;
        // Lines without a dossier sit in the collapsed group and cannot be seen when grouped. That
        // leaves 4, 5 and 8 for the flat case, 4 and 5 for the grouped one.
        for (const GastoPendiente &g : menos)
            if (!agrupada || g.servicioCodigo)
                esperadas << g.idGasto;
        std::sort(esperadas.begin(), esperadas.end());
        t.mostrar(f, PagosListadoVista::todos, agrupada, menos);
        QCOMPARE(lineasMostradas(), esperadas);
        // The same listing again keeps its rows.
        const QList<qint64> antes = lineasMostradas();
        // The view's own lines are fed back in, which is the case of a refresh that changes
        // nothing.
        t.mostrar(f, PagosListadoVista::todos, agrupada, t.view.lineas());
        QCOMPARE(lineasMostradas(), antes);
    }

    void rowTapsMarkAndTheBoxToggles()
    {
        Fixture f;
        Tabla t;
        // The view only asks for a mark. The receiver must change the set first and then call
        // marcasCambiadas, or the box would be redrawn from the old marks.
        QObject::connect(&t.view, &PagosTablaView::seleccionPedida, &t.view, [&](const GastoPendiente &g, bool v) {
            if (v)
                t.sel.ids.insert(g.idGasto);
            else
                t.sel.ids.remove(g.idGasto);
            t.view.marcasCambiadas();
        });
        t.mostrar(f, PagosListadoVista::todos, false, f.controller->gastos());
        t.view.show();
        const int r = t.filaDeGasto(6);
        QVERIFY(r >= 0);
        // Two taps on the row still leave it marked, since a row tap asks to mark and does not
        // toggle. The tap on column 0 is the one that clears it.
        t.pulsar(r);
        t.pulsar(r);
        QVERIFY(t.sel.ids.contains(6));
        QCOMPARE(PagosTablaModel::Leading(t.view.model()->index(r, 0).data(PagosTablaModel::LeadingRole).toInt()),
                 PagosTablaModel::Leading::casillaMarcada);
        t.pulsar(r, 0);
        QVERIFY(!t.sel.ids.contains(6));
    }

    // A line's voucher button opens that line's voucher; a group's, all of its lines';
    // an icon that opens nothing leaves the tap to the row.
    void voucherCellsOpenTheLineOrTheGroup()
    {
        Fixture f;
        Tabla t;
        QSignalSpy linea(&t.view, &PagosTablaView::voucherPedido);
        QSignalSpy grupo(&t.view, &PagosTablaView::vouchersPedidos);
        // Nothing is connected to change the marks here; the spy only shows whether a tap fell
        // through to the row.
        QSignalSpy marcar(&t.view, &PagosTablaView::seleccionPedida);
        const QList<GastoPendiente> gastos = conVouchers(f.controller->gastos());
        t.mostrar(f, PagosListadoVista::todos, false, gastos);
        t.view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&t.view));
        const int voucher = 13;
        // Ties the bare index to its column, so a reordering of the columns fails here and not as
        // a puzzling miss in the taps.
        QCOMPARE(t.view.model()->columnas().at(voucher).columna, PagosTablaColumna::voucher);
        const auto tooltip = [&](qint64 id) {
            return t.view.model()->index(t.filaDeGasto(id), voucher).data(Qt::ToolTipRole).toString();
        };
        QCOMPARE(tooltip(6), QStringLiteral("Ver voucher"));
        QCOMPARE(tooltip(7), QStringLiteral("Ver comprobante"));
        QCOMPARE(tooltip(8), QStringLiteral("Sin voucher"));

        t.pulsar(t.filaDeGasto(6), voucher);
        t.pulsar(t.filaDeGasto(7), voucher);
        QCOMPARE(linea.size(), 2);
        QCOMPARE(linea.at(0).at(0).value<GastoPendiente>().idGasto, 6);
        QCOMPARE(linea.at(1).at(0).value<GastoPendiente>().idGasto, 7);
        QVERIFY(marcar.isEmpty());
        // With no voucher to open, the count of voucher signals stays at 2 and the same tap
        // becomes a request to mark the row.
        t.pulsar(t.filaDeGasto(8), voucher);
        QCOMPARE(linea.size(), 2);
        QCOMPARE(marcar.size(), 1);
        QVERIFY(grupo.isEmpty());

        // Grouped by dossier: SRV-9 holds expense 6, so its header opens the group's vouchers.
        t.mostrar(f, PagosListadoVista::todos, true, gastos);
        QCOMPARE(t.fila(1).etiqueta, QStringLiteral("SRV-9"));
        QCOMPARE(t.view.model()->index(1, voucher).data(Qt::ToolTipRole).toString(),
                 QStringLiteral("Abrir todos los vouchers (PDF) del grupo"));
        t.pulsar(1, voucher);
        QCOMPARE(grupo.size(), 1);
        QList<qint64> ids;
        // The signal carries every line of the dossier, also 4 and 5, which have no voucher;
        // telling them apart is left to the receiver. It works although the group is collapsed.
        for (const GastoPendiente &g : grupo.front().at(0).value<QList<GastoPendiente>>())
            ids << g.idGasto;
        std::sort(ids.begin(), ids.end());
        QCOMPARE(ids, (QList<qint64>{4, 5, 6}));
        // Still collapsed: the voucher tap is not the header's.
        QVERIFY(!t.expedientes.contiene(QStringLiteral("exp:srv-9")));
    }

    void paidTableGroupsOpensReadOnlyAndKeepsIdsAcrossAConfirmation()
    {
        Fixture f;
        Tabla t;
        QSignalSpy consultas(&t.view, &PagosTablaView::consultaPedida);
        QSignalSpy vouchers(&t.view, &PagosTablaView::vouchersPedidos);
        t.mostrar(f, PagosListadoVista::pagados, false, paraPagados(*f.lookup()));
        t.view.show();
        // The paid table has 16 columns against 18 in the other listing, so the payment state is
        // read at column 14 here and at 16 there.
        QCOMPARE(t.view.model()->columnCount(), 16);
        // Two payment groups, collapsed: the confirmed one (later date) first.
        QCOMPARE(t.filas(), 2);
        QCOMPARE(t.fila(0).idPago, 30);
        QCOMPARE(t.view.model()->index(0, 1).data().toString(), QStringLiteral("PAG-00000030"));
        QCOMPARE(t.view.model()->index(0, 1).data(PagosTablaModel::ContadorRole).toInt(), 2);
        QCOMPARE(t.view.model()->index(0, 9).data().toString(), QStringLiteral("id: 7, 8"));

        // Opening payment 30 inserts its two lines and pushes the draft's header from row 1 to row
        // 3, hence the second tap. Rows go from 2 to 4 to 6.
        t.pulsar(0);
        t.pulsar(3);
        QCOMPARE(t.filas(), 6);
        QCOMPARE(t.fila(1).linea().idGasto, 7);
        QCOMPARE(t.fila(1).nivel, std::optional(PagosTablaNivel::hijoExpediente));
        // A confirmed line opens read-only.
        t.pulsar(1);
        // The payment is confirmed, so permite refuses the mark and the tap asks to view the
        // expense instead.
        QCOMPARE(consultas.size(), 1);
        QCOMPARE(consultas.first().at(0).value<GastoPendiente>().idGasto, 7);
        QCOMPARE(t.view.model()->index(1, 0).data(Qt::ToolTipRole).toString(), QStringLiteral("Ver pago (solo lectura)"));
        QVERIFY(vouchers.isEmpty());

        // The draft is confirmed here: its group keeps its row and stays expanded.
        const int rDraft = 3;
        QCOMPARE(t.fila(rDraft).idPago, 20);
        // Kept by value to compare with the id of the same row after the confirmation.
        const qint64 idDraft = t.fila(rDraft).id;
        QCOMPARE(t.view.model()->index(rDraft, 14).data().toString(), QStringLiteral("Borrador"));
        f.service.on("POST", pagoConfirmarPath(20),
                     FakeResponse::json(200, "{\"data\":" + pago(20, "confirmado") + "}"));
        // The reload of expenses is held back so that its reply cannot arrive before the checks.
        // What they see then comes from the confirmation itself.
        f.service.on("GET", kPagosGastos, FakeResponse::json(200, listOf(QByteArray())).heldBack());
        runTask(f.controller->confirmarPagoBorrador(20));
        // A new lookup is needed to see the confirmed state. The draft keeps its date of 5 March,
        // still earlier than payment 30, so it is expected at the same row.
        t.mostrar(f, PagosListadoVista::pagados, false, paraPagados(*f.lookup()));
        QCOMPARE(t.fila(rDraft).id, idDraft);
        QVERIFY(t.fila(rDraft).expandido);
        QCOMPARE(t.view.model()->index(rDraft, 14).data().toString(), QStringLiteral("Confirmado"));
        QCOMPARE(t.view.model()->index(rDraft, 14).data(Qt::ToolTipRole).toString(),
                 QStringLiteral("Pago 20 confirmado (ya no editable)"));
        t.view.close();
        // The held reply is let go only after the view is closed, so no request is left waiting
        // when the fixture is destroyed.
        f.service.releaseHeld();
    }

    void emptyListingShowsTheNoResultsBox()
    {
        Fixture f;
        Tabla t;
        auto *vacio = new QLabel(QStringLiteral("Sin resultados"));
        // The box is set before the empty listing is shown. isVisible is true only when the
        // parents are visible too, so the checks come after show().
        t.view.setVistaSinResultados(vacio);
        t.mostrar(f, PagosListadoVista::parcial, false, {});
        t.view.show();
        QVERIFY(vacio->isVisible());
        QVERIFY(!t.view.table()->isVisible());
        QCOMPARE(t.view.findChild<QWidget *>(QStringLiteral("pagosTablaSinResultados"))->height(), 320);
        QCOMPARE(t.view.model()->headerData(16, Qt::Horizontal, Qt::DisplayRole).toString(), QStringLiteral("Operación"));
        QVERIFY(!t.view.model()->headerData(16, Qt::Horizontal, Qt::ToolTipRole).toString().isEmpty());
    }

    // The widths sit on both sides of each limit: one column below 800, two from 800 to 1099,
    // three from 1100. With three cards the rows are the division rounded up, so 3, 2, 2 and 1.
    void cardsGridFollowsTheWindowWidth_data()
    {
        QTest::addColumn<int>("ancho");
        QTest::addColumn<int>("columnas");
        QTest::addColumn<int>("filas");
        QTest::newRow("799") << 799 << 1 << 3;
        QTest::newRow("800") << 800 << 2 << 2;
        QTest::newRow("1099") << 1099 << 2 << 2;
        QTest::newRow("1100") << 1100 << 3 << 1;
    }
    void cardsGridFollowsTheWindowWidth()
    {
        QFETCH(int, ancho);
        QFETCH(int, columnas);
        QFETCH(int, filas);
        Fixture f;
        // A third block: draft 12 applies 30 to expense 6.
        const auto base = f.lookup();
        // The lookup is const, so its lists are copied, extended and turned into a second lookup.
        PagosListas l = base->listas();
        GastoPendiente linea = l.gastos.at(2);
        // One unit is a ten-thousandth, so 300000 units make 30.
        linea.montoAplicadoEnPago = Decimal::fromUnits(300000);
        l.pagosAgrupados.append({l.pagos.front(), {linea}});
        // The block was copied from the first payment, so it needs an id of its own to count as a
        // separate operation.
        l.pagosAgrupados.back().pago.idPago = 12;
        const auto ctrl = PagosCtrlLookup::from(l);
        PagosFiltros filtros;
        filtros.listado = PagosListadoVista::pagados;
        PagosOperacionesView v;
        v.resize(ancho, 600);
        v.show();
        v.setBloques(bloquesPagosPorOperacionFiltrados(*ctrl, filtros, {}), {false, true, true, false}, {},
                     &Seleccion::permite, {}, {});
        QCOMPARE(v.estadoMostrado(), QStringLiteral("grid"));
        QCOMPARE(v.columnas(), columnas);
        QCOMPARE(v.filasGrid(), filas);
        QCOMPARE(v.cards().size(), 3);
    }

    void operationCheckboxMarksThroughTheFirstSelectableLine()
    {
        Fixture f;
        PagosFiltros filtros;
        filtros.listado = PagosListadoVista::pagados;
        const auto ctrl = f.lookup();
        Seleccion sel;
        // Only expense 5 of draft 20 may be ticked.
        const auto permite = [](const GastoPendiente &g, const Pago *) { return g.idGasto == 5 || g.idGasto == 7; };
        PagosOperacionesView v;
        v.resize(800, 700);
        v.show();
        QSignalSpy marcar(&v, &PagosOperacionesView::seleccionPedida);
        QSignalSpy desmarcar(&v, &PagosOperacionesView::operacionDesmarcada);
        QSignalSpy abrir(&v, &PagosOperacionesView::pagoPedido);
        // Marks and blocks are handed over again on each call, as the view does not pick up a
        // change to sel by itself in this test.
        const auto mostrar = [&] {
            v.setBloques(bloquesPagosPorOperacionFiltrados(*ctrl, filtros, {}), {false, true, true, false},
                         sel.marcada(), permite, {}, [&] { return sel.ids; });
        };
        mostrar();
        QCOMPARE(v.cards().size(), 2);
        // The draft's card is first here, while the paid table puts the confirmed payment first.
        PagosOperacionCard *draft = v.cards().front();
        QVERIFY(draft->casilla());
        QCOMPARE(draft->casilla()->checkState(), Qt::Unchecked);
        draft->casilla()->click();
        QCOMPARE(marcar.size(), 1);
        QCOMPARE(marcar.first().at(0).value<GastoPendiente>().idGasto, 5);
        QCOMPARE(marcar.first().at(1).toBool(), true);

        // The click only emitted a request, so the test applies the mark itself. The card is then
        // fetched again, because showing the blocks anew may replace the widgets.
        sel.ids = {5};
        mostrar();
        draft = v.cards().front();
        QCOMPARE(draft->casilla()->checkState(), Qt::Checked);
        draft->casilla()->click();
        QCOMPARE(desmarcar.size(), 1);
        // Only the marked expense 5 is handed over for unmarking, not both lines of the draft.
        QCOMPARE(desmarcar.first().at(0).value<QList<GastoPendiente>>().size(), 1);

        // With a marked expense of this block, its header opens the sheet with it alone.
        QTest::mouseClick(draft->cabecera(), Qt::LeftButton);
        QCOMPARE(abrir.size(), 1);
        QCOMPARE(abrir.first().at(1).value<QList<GastoPendiente>>().size(), 1);
        // Marks of another payment only: the header does nothing.
        sel.ids = {99};
        mostrar();
        QTest::mouseClick(v.cards().front()->cabecera(), Qt::LeftButton);
        QCOMPARE(abrir.size(), 1);
    }

    void cardsEmptyStates_data()
    {
        QTest::addColumn<bool>("cargando");
        QTest::addColumn<bool>("agrupados");
        QTest::addColumn<bool>("error");
        QTest::addColumn<QString>("estado");
        QTest::newRow("loading, nothing yet") << true << false << false << "cargando";
        QTest::newRow("no payments") << false << false << false << "sinPagos";
        // An error takes precedence over the lack of payments: it must not claim that there are
        // none when the load failed.
        QTest::newRow("an error and no payment") << false << false << true << "sinOperaciones";
        QTest::newRow("payments, none matching") << false << true << false << "sinOperaciones";
    }
    void cardsEmptyStates()
    {
        QFETCH(bool, cargando);
        QFETCH(bool, agrupados);
        QFETCH(bool, error);
        QFETCH(QString, estado);
        PagosOperacionesView v;
        // With no blocks there is nothing to ask the callbacks about, so they are left empty. The
        // state is read without showing the widget.
        v.setBloques({}, {cargando, agrupados, false, error}, {}, {}, {}, {});
        QCOMPARE(v.estadoMostrado(), estado);
    }

    void snapshots_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::addColumn<int>("width");
        // Two themes by two widths give four rows, named like "light 800".
        for (bool dark : {false, true})
            for (int width : {800, 1100})
                QTest::addRow("%s %d", dark ? "dark" : "light", width) << dark << width;
    }
    void snapshots()
    {
        if (qEnvironmentVariableIsEmpty("KORVAN_SNAPSHOT_DIR"))
            QSKIP("snapshots are taken only when KORVAN_SNAPSHOT_DIR is set");
        QFETCH(bool, dark);
        QFETCH(int, width);
        // The theme is set before any widget is built and put back to light at the end, as it is
        // shared by the tests that follow.
        useTheme(dark);
        const QString tema = dark ? QStringLiteral("dark") : QStringLiteral("light");
        Fixture f;
        {
            Tabla t;
            // Both dossiers are opened through their keys before the first listing, so the picture
            // shows lines and not just two headers.
            t.expedientes.alternar(QStringLiteral("exp:srv-9"));
            t.expedientes.alternar(kPagosSinExpediente);
            t.sel.ids = {6};
            t.view.resize(width, 720);
            t.mostrar(f, PagosListadoVista::todos, true, conVouchers(f.controller->gastos()));
            t.view.show();
            QVERIFY(QTest::qWaitForWindowExposed(&t.view));
            saveSnapshot(&t.view, QStringLiteral("pagos_tabla_agrupada_%1_%2").arg(tema).arg(width));
            QScrollBar *lado = t.view.table()->horizontalScrollBar();
            // The table can be wider than the window, so a second picture is taken scrolled to the
            // right end; the scroll is reset before the paid listing.
            lado->setValue(lado->maximum());
            saveSnapshot(&t.view, QStringLiteral("pagos_tabla_agrupada_fin_%1_%2").arg(tema).arg(width));
            lado->setValue(0);
            // The key names the payment group by its id, so payment 30 is drawn open and draft 20
            // collapsed.
            t.pagados.alternar(QStringLiteral("pagado::pago::30"));
            t.mostrar(f, PagosListadoVista::pagados, false, paraPagados(*f.lookup()));
            saveSnapshot(&t.view, QStringLiteral("pagos_tabla_pagados_%1_%2").arg(tema).arg(width));
        }
        PagosFiltros filtros;
        filtros.listado = PagosListadoVista::pagados;
        const auto ctrl = f.lookup();
        Seleccion sel;
        sel.ids = {4};
        PagosOperacionesView v;
        v.resize(width, 640);
        v.show();
        v.setBloques(bloquesPagosPorOperacionFiltrados(*ctrl, filtros, {}), {false, true, true, false}, sel.marcada(),
                     &Seleccion::permite, [](const GastoPendiente &, const Pago *p) {
                         // A missing payment counts as not confirmed, so the pointer is tested
                         // before its state is read.
                         return p && p->estado == QLatin1String("confirmado");
                     },
                     [&] { return sel.ids; });
        QVERIFY(QTest::qWaitForWindowExposed(&v));
        saveSnapshot(&v, QStringLiteral("pagos_operaciones_%1_%2").arg(tema).arg(width));
        useTheme(false);
    }
};

KORVAN_UI_TEST_MAIN(TstPagosTablaView)

} // namespace tst_pagos_tabla_view

#include "tst_pagos_tabla_view.moc"
