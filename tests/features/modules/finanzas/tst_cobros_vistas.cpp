/*
 * Builds small service and collection records from JSON text, feeds them to the table, the card
 * list and the area that picks between them, and checks what a user would see or tap. A fake host
 * stands behind each view: it holds the active view, the selections and the expanded groups, and
 * it logs the calls that clicks cause, so a test clicks and then compares the log. Tests that
 * change the host's state directly must set or rebuild the view's rows afterwards, because the
 * rows are worked out from that state. Views live in a plain window that is shown before geometry
 * is read or clicked. The last test draws pictures and runs only when an environment variable is
 * set.
 */
#include "features/modules/finanzas/ui/cobros_listado_area.h"
#include "features/modules/finanzas/ui/cobros_presentacion.h"
#include "features/modules/finanzas/ui/cobros_tabla_view.h"
#include "features/modules/finanzas/ui/cobros_tarjetas_view.h"

#include "core/formatting/app_format.h"
#include "cobros_vista_fake_host.h"
#include "model_signal_log.h"
#include "task_runner.h"
#include "theme_test_support.h"
#include "ui_test_main.h"

#include <QHeaderView>
#include <QLabel>
#include <QScrollBar>
#include <QTableView>
#include <QTest>
#include <QVBoxLayout>

namespace tst_cobros_vistas {

using namespace test_support;
using Parte = CobrosTarjetasDelegate::Parte;

namespace {

// JSON for one service with a total of 1000, nothing collected and 1000 pending. The extra text
// must start with a comma, and it may repeat a key already written: it comes last, and the tests
// count on the later value being read, as with a total of 300 in place of 1000. It is also the
// last argument filled in, so a percent sign inside it is not taken for a placeholder.
QString srv(int id, const QString &extra = {})
{
    return QStringLiteral(R"({"id_servicio":%1,"codigo":"EXP-%1","monto_total":1000,"cobrado":0,"pendiente":1000,)"
                          R"("cliente_nombre":"Cliente %1","ejecutora_nombre":"Unidad %1","origen":"Lima, Perú",)"
                          R"("destino":"Arequipa","fecha_servicio":"2026-03-02"%2})")
        .arg(id)
        .arg(extra);
}

// JSON for one confirmed advance of 100 dated 5 March 2026. A service id of 0 leaves out both
// service keys, which gives a collection tied to no service. As in srv, the extra text starts with
// a comma and overrides earlier keys by repeating them.
QString cob(int id, int servicio, const QString &extra = {})
{
    const QString s = servicio ? QStringLiteral(R"(,"id_servicio":%1,"servicio_codigo":"EXP-%1")").arg(servicio)
                               : QString();
    // The id is filled in first, then the service part and the extra text in a single call, so
    // neither of those two is searched for placeholders meant for the other.
    return QStringLiteral(R"({"id_cobro":%1,"monto":100,"estado":"confirmado","tipo_cobro":"adelanto",)"
                          R"("metodo":"transferencia","fecha_cobro":"2026-03-05"%2%3})")
        .arg(id)
        .arg(s, extra);
}

// Texts of one row from column 1 on; column 0 holds the checkbox or arrow, which the tests read
// through its leading value.
QStringList textosFila(const CobrosTablaModel *m, int row)
{
    QStringList out;
    for (int c = 1; c < m->columnCount(); ++c)
        out << m->celda(m->index(row, c)).texto;
    return out;
}

// A loader that finishes at once without bytes, for putting an entry in the thumbnail store
// without a download.
QCoro::Task<std::optional<QByteArray>> sinBytes()
{
    co_return std::nullopt;
}

// Finds the position of a column in the current layout, so tests need no fixed numbers when Por
// cobrar and Cobrado differ. The result is -1 for a column the layout doesn't show.
int columna(const CobrosTablaModel *m, CobrosTablaColumna c)
{
    return int(m->columnas().indexOf(c));
}

// A plain window that owns one view, as the screen would.
struct Ventana
{
    // The layout belongs to the window, and its zero margins give the view the window's full size,
    // which the tests about exact widths depend on.
    Ventana() { (new QVBoxLayout(&w))->setContentsMargins(0, 0, 0, 0); }
    // Adding the view to the layout makes the window its parent, so the view is destroyed with the
    // window and callers must not delete it. The host passed to the view has to be declared before
    // the window, so that it is destroyed after it.
    template<typename V>
    V &poner(V *vista)
    {
        w.layout()->addWidget(vista);
        return *vista;
    }
    // Waits until the window is exposed, since clicks and cell rectangles are only meaningful once
    // the viewport has been laid out.
    void mostrar(int ancho = 1280, int alto = 720)
    {
        w.resize(ancho, alto);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
    }
    QWidget w;
};

} // namespace

// Each slot with a _data partner runs once per row of that table; the others run once. The class
// is declared in a .cpp file, so its Q_OBJECT code comes from the .moc include at the end.
class TstCobrosVistas : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test calls this before each test function and each data row, so a theme left behind by
    // one of them does not reach the next.
    void init() { useTheme(false); }
    void chipsOfARow_data();
    void chipsOfARow();
    void groupOperationWorstFirst_data();
    void groupOperationWorstFirst();
    void voucherDocuments_data();
    void voucherDocuments();
    void porCobrarTable();
    void cobradoTableGroups();
    void rebuildWithNothingChangedTouchesNoRow();
    void cardTaps();
    void pendingLineShortensItsLabel();
    void gridColumns_data();
    void gridColumns();
    void groupThumbnails();
    void voucherWithoutReference();
    void listingAreaByWidth_data();
    void listingAreaByWidth();
    void snapshots();
};

void TstCobrosVistas::chipsOfARow_data()
{
    QTest::addColumn<QString>("cobroJson");
    QTest::addColumn<bool>("propio");
    QTest::addColumn<QStringList>("etiquetas");
    QTest::addColumn<QString>("tooltipEstado");
    // Method, operation, state and detraction chips, as a card shows them.
    QTest::newRow("no collection yet") << QString() << false << QStringList{"Por cobrar"}
                                       << "Aún no hay cobros registrados para este servicio.";
    // Spaces and capitals around the type and state do not matter: " PAGO_TOTAL " reads as Pago
    // total and " BORRADOR " as Borrador.
    QTest::newRow("pago total in capitals") << cob(1, 7, R"(,"tipo_cobro":" PAGO_TOTAL ","estado":" BORRADOR ")") << false
                                            << QStringList{"Transferencia", "Borrador", "Pago total"}
                                            << "Cobro registrado como pago total del servicio.";
    // A type outside the known ones is shown as written, minus its outer spaces. The empty method
    // gives no chip, so two chips remain instead of three.
    QTest::newRow("own type") << cob(1, 7, R"(,"tipo_cobro":" canje ","metodo":"")") << false
                              << QStringList{"Confirmado", "canje"} << "Tipo de cobro: canje.";
    QTest::newRow("no type") << cob(1, 7, R"(,"tipo_cobro":null)") << false
                             << QStringList{"Transferencia", "Confirmado", "—"} << "Tipo de cobro no informado.";
    // A void collection hides its type: the last chip would say Adelanto, but says Anulado, the
    // same as the operation chip before it.
    QTest::newRow("void") << cob(1, 7, R"(,"estado":"anulado")") << false
                          << QStringList{"Transferencia", "Anulado", "Anulado"} << "Este cobro está anulado.";
    // Here the collection is the row itself rather than the latest one of a service. The missing
    // service wins over the type, so Adelanto does not appear.
    QTest::newRow("collection without service") << cob(1, 0) << true
                                                << QStringList{"Transferencia", "Confirmado", "Sin servicio"}
                                                << "Cobro sin servicio operativo vinculado.";
}

void TstCobrosVistas::chipsOfARow()
{
    QFETCH(QString, cobroJson);
    QFETCH(bool, propio);
    QFETCH(QStringList, etiquetas);
    QFETCH(QString, tooltipEstado);
    QWidget ctx;
    // An empty text in the data row stands for a service without collections, so there is no
    // record to build and no method to ask for.
    const auto c = cobroJson.isEmpty() ? nullptr : cobroDe(cobroJson);
    // Below the SPOT threshold: no detraction chip.
    const CobrosListadoItem item = propio ? filaCobro(c) : filaServicio(servicioDe(srv(7, R"(,"monto_total":300)")), c);
    const std::optional<QString> metodo = c ? cobros_presentacion::metodoChip(c->metodo) : std::nullopt;
    QStringList vistas;
    for (const TesoreriaChipAspecto &chip : cobros_presentacion::chipsFila(item, metodo, cobros_presentacion::kTooltipMetodo, &ctx))
        vistas << chip.etiqueta;
    QCOMPARE(vistas, etiquetas);
    // The tooltip is checked apart from the chips because it tells more than the label, for
    // instance that the type is missing where the chip shows only a dash.
    QCOMPARE(cobros_presentacion::estadoCobranza(item, false, &ctx).tooltip, tooltipEstado);
    if (c && cobros_presentacion::esBorrador(*c)) {
        // The card's draft blue differs from the treasury chip's.
        QCOMPARE(cobros_presentacion::operacionTesoreria(*c).color, QColor(0x02, 0x88, 0xD1));
        QCOMPARE(TesoreriaOperacionTesoreriaChip::aspectoDeCobro(*c).color, QColor(0x3B, 0x82, 0xF6));
    }
}

void TstCobrosVistas::groupOperationWorstFirst_data()
{
    QTest::addColumn<QStringList>("estados");
    QTest::addColumn<QString>("operacion");
    QTest::addColumn<QString>("fecha");
    // The test dates its collections from 5 March on, one day apart, and the group shows the
    // newest. Three states therefore end on 7 March and two on 6 March.
    const QString sieteMarzo = formatAppDate(QDate(2026, 3, 7));
    const QString seisMarzo = formatAppDate(QDate(2026, 3, 6));
    QTest::newRow("a draft among confirmed") << QStringList{"confirmado", "borrador", "confirmado"} << "Borrador"
                                             << sieteMarzo;
    QTest::newRow("only confirmed") << QStringList{"confirmado", "confirmado"} << "Confirmado" << seisMarzo;
    // Neither state is a draft or confirmed, so the group falls back to Por definir.
    QTest::newRow("other states") << QStringList{"anulado", "raro"} << "Por definir" << seisMarzo;
    QTest::newRow("no collections") << QStringList{} << "—" << "—";
}

void TstCobrosVistas::groupOperationWorstFirst()
{
    QFETCH(QStringList, estados);
    QFETCH(QString, operacion);
    QFETCH(QString, fecha);
    FakeCobrosHost host;
    host.vista = CobrosVista::cobrado;
    QList<CobrosListadoItem> hijos;
    // Collection i gets id 10 + i and day 5 + i, written after a fixed zero. A data row can hold
    // at most five states: a sixth would give "2026-03-010", which is no date.
    for (int i = 0; i < estados.size(); ++i)
        hijos << filaCobro(cobroDe(cob(10 + i, 7, QStringLiteral(R"(,"estado":"%1","fecha_cobro":"2026-03-0%2")")
                                                      .arg(estados.at(i))
                                                      .arg(5 + i))));
    Ventana v_tabla;
    auto &tabla = v_tabla.poner(new CobrosTablaView(&host));
    tabla.setCobrado({grupoDe(filaServicio(servicioDe(srv(7))), hijos)});
    const CobrosTablaModel *m = tabla.model();
    // The group starts collapsed, so its collections show only through the header's operation,
    // date and counter.
    QCOMPARE(m->rowCount(), 1);
    QCOMPARE(m->celda(m->index(0, columna(m, CobrosTablaColumna::operacion))).texto, operacion);
    QCOMPARE(m->celda(m->index(0, columna(m, CobrosTablaColumna::fecha))).texto, fecha);
    QCOMPARE(m->celda(m->index(0, columna(m, CobrosTablaColumna::expediente))).contador, int(estados.size()));
    // Expanding a group without collections adds no rows.
    host.expandidos.insert(QStringLiteral("srv:7"));
    // The key was put into the host's expanded set directly, without a click, so the table must be
    // told to work out its rows again. Three collections then give four rows, and none gives just
    // the header.
    tabla.reconstruir();
    QCOMPARE(m->rowCount(), 1 + estados.size());
}

void TstCobrosVistas::voucherDocuments_data()
{
    QTest::addColumn<QStringList>("referencias");
    QTest::addColumn<QStringList>("titulos");
    // Each expected download is written as the reference, an at sign and the id of the collection
    // it was asked through.
    QTest::addColumn<QStringList>("cargas");
    QTest::addColumn<QString>("subtitulo");
    // The period holds collections 1 and 2 of service 7, in that order.
    QTest::newRow("one reference shared") << QStringList{"F1", "F1"} << QStringList{"Voucher de tesorería"}
                                          << QStringList{"F1@2"} << "Voucher de tesorería";
    QTest::newRow("two references") << QStringList{"F1", "F2"} << QStringList{"Voucher · Adelanto", "Voucher · Pago total"}
                                    << QStringList{"F1@1", "F2@2"} << "2 vouchers del servicio";
    QTest::newRow("none") << QStringList{"", ""} << QStringList{} << QStringList{} << QString();
}

void TstCobrosVistas::voucherDocuments()
{
    QFETCH(QStringList, referencias);
    QFETCH(QStringList, titulos);
    QFETCH(QStringList, cargas);
    QFETCH(QString, subtitulo);
    FakeCobrosHost host;
    // Stands in for the view that asks for the documents. It is held by pointer so the test can
    // destroy it while the loaders still exist.
    auto vista = std::make_unique<QObject>();
    // Collection 3 belongs to service 8, so its reference must not turn up among the documents of
    // service 7.
    host.periodo = {*cobroDe(cob(1, 7, QStringLiteral(R"(,"cobro_file_id":"%1","nombre_pdf_voucher":"../../x")").arg(referencias.at(0)))),
                    *cobroDe(cob(2, 7, QStringLiteral(R"(,"cobro_file_id":"%1","tipo_cobro":"pago_total","nombre_pdf_voucher":"B.PDF")")
                                          .arg(referencias.at(1)))),
                    *cobroDe(cob(3, 8, R"(,"cobro_file_id":"OTRO")"))};
    const QList<FinanzasDocumentoItem> docs = cobros_presentacion::documentosVoucherDeCobro(
        host.periodo.at(0), host.periodo, cobros_vouchers::descargaDe(&host, vista.get()));
    QStringList vistos;
    for (const FinanzasDocumentoItem &d : docs) {
        vistos << d.titulo;
        // The download starts only when the loader is run, so the host's log fills here, in the
        // order of the documents.
        runTask(d.cargarBytes());
        // The comparison ignores case because a stored name that already ends in .PDF stays as it
        // is, while "../../x" has .pdf added.
        QVERIFY(d.nombreArchivo.endsWith(QLatin1String(".pdf"), Qt::CaseInsensitive));
        QCOMPARE(d.dialogGuardarTitulo, QStringLiteral("Guardar voucher"));
    }
    QCOMPARE(vistos, titulos);
    QCOMPARE(host.descargas, cargas);
    if (!docs.isEmpty())
        QCOMPARE(cobros_presentacion::subtituloDocumentos(int(docs.size())), subtitulo);
    // The name as stored goes to the hub, which reduces it to a safe base name.
    if (docs.size() == 2)
        QCOMPARE(docs.at(0).nombreArchivo, QStringLiteral("../../x.pdf"));
    // Once the view that asked is gone, a loader asks the host nothing.
    if (!docs.isEmpty()) {
        // The log is emptied first, so anything found in it below can only come from the loader
        // run after the view is destroyed.
        host.descargas.clear();
        vista.reset();
        QCOMPARE(runTask(docs.first().cargarBytes()), std::nullopt);
        QCOMPARE(host.descargas, QStringList());
    }
}

void TstCobrosVistas::porCobrarTable()
{
    FakeCobrosHost host;
    // Service 3 is marked as having a full payment, which disables its checkbox: the click on it
    // further down must log nothing.
    host.pagoTotal = {3};
    const auto voucher = cobroDe(cob(50, 2, R"(,"cobro_file_id":"F9")"));
    Ventana v_tabla;
    auto &tabla = v_tabla.poner(new CobrosTablaView(&host));
    tabla.setPorCobrar({filaServicio(servicioDe(srv(1, R"(,"monto_detraccion":0.01)"))),
                        filaServicio(servicioDe(srv(2, R"(,"monto_detraccion":40,"moneda":"USD")")), voucher),
                        filaServicio(servicioDe(srv(3, R"(,"cliente_nombre":"Transportes y Servicios Generales del Sur S.A.C.")")))});
    v_tabla.mostrar();
    const CobrosTablaModel *m = tabla.model();
    QCOMPARE(m->columnCount(), 14);
    QStringList cabeceras;
    for (int c = 0; c < m->columnCount(); ++c)
        cabeceras << m->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString();
    QCOMPARE(cabeceras, (QStringList{"", "Expediente", "Fecha", "Cliente", "Ejecutora", "Ruta", "Total", "Cobrado",
                                     "Pendiente", "Detracción", "Método", "Resolución", "Voucher", "Estado cobro"}));
    // Columns 1 to 5. The route keeps only what stands before the comma, so "Lima, Perú" becomes
    // Lima.
    QCOMPARE(textosFila(m, 0).mid(0, 5), (QStringList{"EXP-1", formatAppDate(QDate(2026, 3, 2)), "Cliente 1", "Unidad 1", "Lima → Arequipa"}));
    // A detraction of exactly 0.01 is none.
    QCOMPARE(m->celda(m->index(0, columna(m, CobrosTablaColumna::detraccion))).texto, QStringLiteral("—"));
    QVERIFY(m->celda(m->index(1, columna(m, CobrosTablaColumna::detraccion))).texto.contains(QLatin1String("40")));
    QCOMPARE(m->celda(m->index(2, 0)).leading, CobrosTablaModel::Leading::casillaDesactivada);
    // A text its fixed width may cut carries itself as tooltip; a short one none.
    const int cliente = columna(m, CobrosTablaColumna::cliente);
    QCOMPARE(m->index(2, cliente).data(Qt::ToolTipRole).toString(),
             QStringLiteral("Transportes y Servicios Generales del Sur S.A.C."));
    QVERIFY(!m->index(0, cliente).data(Qt::ToolTipRole).isValid());
    // The columns keep their widths instead of shrinking to fit, so even at 1280 pixels the table
    // scrolls sideways.
    QVERIFY(tabla.table()->horizontalScrollBar()->isVisible());

    // The cell's rectangle is in viewport coordinates, so the click must go to the viewport and
    // not to the table around it.
    const auto clic = [&](int fila, CobrosTablaColumna col) {
        QTest::mouseClick(tabla.table()->viewport(), Qt::LeftButton, {}, tabla.rectCelda(fila, col).center());
    };
    // A click on an ordinary cell ticks the row just as the checkbox does, so the two clicks on
    // service 1 turn it on and then off. The third hits the disabled checkbox of service 3 and
    // adds no call.
    clic(0, CobrosTablaColumna::cliente);
    clic(0, CobrosTablaColumna::leading);
    clic(2, CobrosTablaColumna::leading);
    QCOMPARE(host.llamadas, (QStringList{"servicio 1 on", "servicio 1 off"}));
    clic(1, CobrosTablaColumna::leading);
    QCOMPARE(m->celda(m->index(1, 0)).leading, CobrosTablaModel::Leading::casillaMarcada);
    // The voucher button takes its tap: no toggle, the dialog's cover is lifted again.
    host.llamadas.clear();
    clic(1, CobrosTablaColumna::voucher);
    QCOMPARE(host.llamadas, QStringList());
}

void TstCobrosVistas::cobradoTableGroups()
{
    FakeCobrosHost host;
    host.vista = CobrosVista::cobrado;
    // The parent's total is 1000, the figure from which the running balance of its collections
    // starts.
    const auto padre = filaServicio(servicioDe(srv(7)));
    // Newest first, as the listing orders them.
    const QList<CobrosListadoItem> hijos{
        filaCobro(cobroDe(cob(3, 7, R"(,"monto":600,"fecha_cobro":"2026-03-05","estado":"borrador")"))),
        filaCobro(cobroDe(cob(2, 7, R"(,"monto":50,"fecha_cobro":"2026-03-03","estado":"anulado","servicio_monto_pendiente":900)"))),
        filaCobro(cobroDe(cob(1, 7, R"(,"monto":400,"fecha_cobro":"2026-03-01")")))};
    // With no service to name it, this collection shows its guide number in the Expediente column.
    const auto suelto = filaCobro(cobroDe(cob(9, 0, R"(,"servicio_guia":"G-9")")));
    Ventana v_tabla;
    auto &tabla = v_tabla.poner(new CobrosTablaView(&host));
    tabla.setCobrado({grupoDe(padre, hijos), grupoSuelto(suelto)});
    v_tabla.mostrar();
    const CobrosTablaModel *m = tabla.model();
    QCOMPARE(m->columnCount(), 15);
    QCOMPARE(m->headerData(14, Qt::Horizontal, Qt::DisplayRole).toString(), QStringLiteral("Operación"));
    QVERIFY(m->headerData(14, Qt::Horizontal, Qt::ToolTipRole).toString().startsWith(QLatin1String("Por definir:")));
    // Collapsed: the header and the lone collection as a plain row.
    QCOMPARE(m->rowCount(), 2);
    QCOMPARE(m->celda(m->index(0, 0)).leading, CobrosTablaModel::Leading::colapsado);
    QCOMPARE(m->celda(m->index(1, 1)).texto, QStringLiteral("G-9"));
    QVERIFY(!m->celda(m->index(1, 1)).barraHijo);

    // A click on the header row outside the arrow also opens the group. The row count goes from 2
    // to 5: the header, three collections and the lone one.
    QTest::mouseClick(tabla.table()->viewport(), Qt::LeftButton, {}, tabla.rectCelda(0, CobrosTablaColumna::ruta).center());
    QCOMPARE(host.llamadas, QStringList{"grupo srv:7"});
    QCOMPARE(m->rowCount(), 5);
    // By date, 400 on 1 March leaves 600 of the 1000, and the draft of 600 on 5 March leaves 0.
    // The void 50 on 3 March takes nothing off and shows the 900 stored with it. Newest first, the
    // rows read 0, 900 and 600.
    const int pend = columna(m, CobrosTablaColumna::pendiente);
    // The running balance follows the dates, whatever the order shown; the void one keeps its own.
    QCOMPARE(m->celda(m->index(1, pend)).texto, formatAppCurrency(Decimal(), QStringLiteral("PEN")));
    QCOMPARE(m->celda(m->index(3, pend)).texto, formatAppCurrency(Decimal::fromInteger(600), QStringLiteral("PEN")));
    QCOMPARE(m->celda(m->index(2, pend)).texto, formatAppCurrency(Decimal::fromInteger(900), QStringLiteral("PEN")));
    QCOMPARE(m->celda(m->index(1, 1)).texto, QStringLiteral("Adelanto"));
    QVERIFY(m->celda(m->index(1, 1)).barraHijo);
    // A draft child ticks; a confirmed one opens read-only, with no fill.
    QCOMPARE(m->celda(m->index(1, 0)).leading, CobrosTablaModel::Leading::casilla);
    QCOMPARE(m->celda(m->index(3, 0)).leading, CobrosTablaModel::Leading::consulta);
    QVERIFY(m->fila(3).consulta && !m->fila(1).consulta);
    host.llamadas.clear();
    // Row 3 is collection 1, confirmed, and opens for reading; row 1 is collection 3, a draft, and
    // gets ticked. Row 2 is the void one and adds no call, so the log has two entries for three
    // clicks.
    QTest::mouseClick(tabla.table()->viewport(), Qt::LeftButton, {}, tabla.rectCelda(3, CobrosTablaColumna::fecha).center());
    QTest::mouseClick(tabla.table()->viewport(), Qt::LeftButton, {}, tabla.rectCelda(1, CobrosTablaColumna::fecha).center());
    QTest::mouseClick(tabla.table()->viewport(), Qt::LeftButton, {}, tabla.rectCelda(2, CobrosTablaColumna::fecha).center());
    QCOMPARE(host.llamadas, (QStringList{"consultar 1", "borrador 3 on"}));
    QCOMPARE(m->celda(m->index(1, 0)).leading, CobrosTablaModel::Leading::casillaMarcada);
}

void TstCobrosVistas::rebuildWithNothingChangedTouchesNoRow()
{
    FakeCobrosHost host;
    const auto filas = [] {
        // Fresh copies of the same records, as each rebuild of the listing makes.
        QList<CobrosListadoItem> out;
        // Sixty records are enough for both views to overflow their 500 pixels, so there is a
        // scroll position to lose.
        for (int i = 1; i <= 60; ++i)
            out << filaServicio(servicioDe(srv(i)));
        return out;
    };
    Ventana v_tabla;
    auto &tabla = v_tabla.poner(new CobrosTablaView(&host));
    Ventana v_tarjetas;
    auto &tarjetas = v_tarjetas.poner(new CobrosTarjetasView(&host));
    tabla.setPorCobrar(filas());
    tarjetas.setPorCobrar(filas());
    v_tabla.mostrar(1280, 500);
    v_tarjetas.mostrar(390, 500);
    // Set only after the windows are shown: a scroll bar cuts a value to its range, and before the
    // layout that range would not yet hold these positions.
    tabla.table()->verticalScrollBar()->setValue(400);
    tarjetas.verticalScrollBar()->setValue(700);
    // The logs are attached after the first fill, so they record only what the later calls change.
    ModelSignalLog logTabla(*tabla.model());
    ModelSignalLog logTarjetas(*tarjetas.modelo());

    // The records are new objects with equal content, so the models have to compare values;
    // comparing pointers would report all sixty rows as changed.
    tabla.setPorCobrar(filas());
    tarjetas.setPorCobrar(filas());
    QCOMPARE(logTabla.seen, QStringList());
    QCOMPARE(logTarjetas.seen, QStringList());

    // One selection moves one row; a changed record moves its own.
    host.servicios.insert(5);
    QList<CobrosListadoItem> cambiadas = filas();
    // Index 9 holds service 10, and service 5, selected just above, sits at index 4. Each model
    // must report just these two rows, over all 14 columns in the table and the single one in the
    // cards, with no reset that would lose the scroll position.
    cambiadas[9] = filaServicio(servicioDe(srv(10, R"(,"pendiente":300)")));
    tabla.setPorCobrar(cambiadas);
    tarjetas.setPorCobrar(cambiadas);
    QCOMPARE(logTabla.seen, (QStringList{"~4..4 columns 0..13", "~9..9 columns 0..13"}));
    QCOMPARE(logTarjetas.seen, (QStringList{"~4..4 columns 0..0", "~9..9 columns 0..0"}));
    QCOMPARE(tabla.table()->verticalScrollBar()->value(), 400);
    QCOMPARE(tarjetas.verticalScrollBar()->value(), 700);
}

void TstCobrosVistas::cardTaps()
{
    FakeCobrosHost host;
    host.pagoTotal = {3};
    Ventana v_lista;
    auto &lista = v_lista.poner(new CobrosTarjetasView(&host));
    lista.setPorCobrar({filaServicio(servicioDe(srv(1))), filaServicio(servicioDe(srv(3)))});
    v_lista.mostrar(390, 700);
    QVERIFY(lista.parteEn(0, Parte::tarjeta));
    QVERIFY(!lista.parteEn(1, Parte::casilla));
    // The offset lands inside the card but away from its checkbox, which shows that the body of a
    // pending card ticks it as well. The checkbox then unticks it, and the card with a full
    // payment does not react.
    QTest::mouseClick(lista.viewport(), Qt::LeftButton, {}, lista.parteEn(0, Parte::tarjeta)->topLeft().toPoint() + QPoint(60, 10));
    QTest::mouseClick(lista.viewport(), Qt::LeftButton, {}, lista.parteEn(0, Parte::casilla)->center().toPoint());
    QTest::mouseClick(lista.viewport(), Qt::LeftButton, {}, lista.visualRect(lista.modelo()->index(1, 0)).center());
    QCOMPARE(host.llamadas, (QStringList{"servicio 1 on", "servicio 1 off"}));

    // The flat Cobrado list: a group header opens its collections under it.
    host.vista = CobrosVista::cobrado;
    host.llamadas.clear();
    const auto grupo = grupoDe(filaServicio(servicioDe(srv(7))),
                               {filaCobro(cobroDe(cob(2, 7, R"(,"estado":"borrador")"))), filaCobro(cobroDe(cob(1, 7)))});
    lista.setCobradoPlano({grupo, grupoSuelto(filaCobro(cobroDe(cob(9, 0, R"(,"estado":"borrador")"))))});
    QCOMPARE(lista.modelo()->rowCount(), 3); // header, lone collection, free space
    // After this click the rows are the header, draft 2, confirmed 1, lone draft 9 and the free
    // space; the row numbers used below follow that order.
    QTest::mouseClick(lista.viewport(), Qt::LeftButton, {}, lista.parteEn(0, Parte::cabecera)->center().toPoint());
    QCOMPARE(lista.modelo()->rowCount(), 5);
    // The arrow turns from where it stood to half a turn.
    QVERIFY(lista.giro(QStringLiteral("srv:7"), true) < 1.0);
    QTRY_COMPARE(lista.giro(QStringLiteral("srv:7"), true), 1.0);
    QVERIFY(lista.parteEn(1, Parte::casilla));
    QVERIFY(lista.parteEn(2, Parte::chevron));
    // In Cobrado cards the checkbox only ticks a draft, while the body opens it. The table differs
    // here, as a click on any plain cell of a draft row ticks it. The confirmed collection has an
    // arrow in place of the checkbox and opens for reading.
    QTest::mouseClick(lista.viewport(), Qt::LeftButton, {}, lista.parteEn(1, Parte::casilla)->center().toPoint());
    QTest::mouseClick(lista.viewport(), Qt::LeftButton, {}, lista.parteEn(1, Parte::tarjeta)->topLeft().toPoint() + QPoint(70, 8));
    QTest::mouseClick(lista.viewport(), Qt::LeftButton, {}, lista.parteEn(2, Parte::chevron)->center().toPoint());
    QTest::mouseClick(lista.viewport(), Qt::LeftButton, {}, lista.parteEn(3, Parte::tarjeta)->topLeft().toPoint() + QPoint(70, 8));
    QCOMPARE(host.llamadas, (QStringList{"grupo srv:7", "borrador 2 on", "abrir borrador 2", "consultar 1", "abrir borrador 9"}));

    // Por servicio: the header opens the first draft; a group without drafts does nothing.
    host.llamadas.clear();
    const auto sinBorrador = grupoDe(filaServicio(servicioDe(srv(8))), {filaCobro(cobroDe(cob(4, 8)))});
    // In this layout a list row can hold several groups, so a part is looked up by its group as
    // well as by its row.
    lista.setPorServicio({grupo, sinBorrador});
    QVERIFY(lista.parteEn(0, Parte::cabecera, 0));
    QVERIFY(!lista.parteEn(1, Parte::cabecera, 0));
    QTest::mouseClick(lista.viewport(), Qt::LeftButton, {}, lista.parteEn(0, Parte::cabecera, 0)->topLeft().toPoint() + QPoint(20, 10));
    // The draft was ticked in the flat list above, and this click turns it off: the selection is
    // kept by the host, so it survives a change of layout.
    QTest::mouseClick(lista.viewport(), Qt::LeftButton, {}, lista.parteEn(0, Parte::casilla, 0, 0)->center().toPoint());
    QCOMPARE(host.llamadas, (QStringList{"abrir borrador 2", "borrador 2 off"}));

    // A card whose collection gains its service grows by the service line, its id kept.
    const auto alto = [&] {
        QCoreApplication::sendPostedEvents();
        lista.doItemsLayout();
        return lista.visualRect(lista.modelo()->index(0, 0)).height();
    };
    // Both listings use collection 20, so the row counts as the same one. Its height must still be
    // measured again, because a height remembered by id alone would cut off the new line.
    lista.setCobradoPlano({grupoSuelto(filaCobro(cobroDe(cob(20, 0))))});
    const int sinServicio = alto();
    lista.setCobradoPlano({grupoSuelto(filaCobro(cobroDe(cob(20, 0, R"(,"id_servicio":5)"))))});
    QVERIFY2(alto() > sinServicio, qPrintable(QString::number(sinServicio)));
}

void TstCobrosVistas::pendingLineShortensItsLabel()
{
    FakeCobrosHost host;
    Ventana v_lista;
    auto &lista = v_lista.poner(new CobrosTarjetasView(&host));
    // Nine-digit amounts make the pending line long enough for its label to run out of room at 200
    // pixels.
    const auto item = filaServicio(servicioDe(srv(1, R"(,"monto_total":123456789,"cobrado":23456789,"pendiente":100000000)")));
    lista.setPorCobrar({item});
    v_lista.mostrar(390, 400);
    QCOMPARE(lista.delegado()->etiquetaPendiente(item, 1000), QStringLiteral("Pendiente"));
    QCOMPARE(lista.delegado()->etiquetaPendiente(item, 200), QStringLiteral("Pend."));
    // The card's height does not grow with a narrower width: the line never wraps.
    QCOMPARE(lista.delegado()->altura(lista.modelo()->fila(0), 320), lista.delegado()->altura(lista.modelo()->fila(0), 900));
}

void TstCobrosVistas::gridColumns_data()
{
    QTest::addColumn<int>("ancho");
    QTest::addColumn<int>("grupos");
    QTest::addColumn<QList<int>>("porFila");
    // The widths are those of the viewport. One group fits per row up to 799, two from 800 and
    // three from 1100; four groups at 1200 give a full row of three and one of a single group.
    QTest::newRow("799") << 799 << 3 << QList<int>{1, 1, 1};
    QTest::newRow("800") << 800 << 3 << QList<int>{2, 1};
    QTest::newRow("1100") << 1100 << 3 << QList<int>{3};
    QTest::newRow("4 groups at 1200") << 1200 << 4 << QList<int>{3, 1};
    QTest::newRow("none") << 1200 << 0 << QList<int>{};
}

void TstCobrosVistas::gridColumns()
{
    QFETCH(int, ancho);
    QFETCH(int, grupos);
    QFETCH(QList<int>, porFila);
    FakeCobrosHost host;
    host.vista = CobrosVista::cobrado;
    host.porServicio = true;
    Ventana v_lista;
    auto &lista = v_lista.poner(new CobrosTarjetasView(&host));
    v_lista.mostrar(ancho, 1600);
    // Whatever the list's frame and scroll bar take is added to the window, so the viewport itself
    // gets the wanted width. If they took 10 pixels, the window would be 810 wide for a viewport
    // of 800.
    v_lista.w.resize(ancho + (lista.width() - lista.viewport()->width()), 1600);
    // Delivers the waiting layout requests now, so the groups are split into rows using the final
    // width.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    QList<CobrosGrupoExpediente> gs;
    for (int i = 0; i < grupos; ++i)
        gs << grupoDe(filaServicio(servicioDe(srv(i + 1))), {filaCobro(cobroDe(cob(i + 1, i + 1)))});
    lista.setPorServicio(gs);
    QCOMPARE(lista.viewport()->width(), ancho);
    QList<int> vistas;
    for (int r = 0; r < lista.modelo()->rowCount(); ++r)
        if (lista.modelo()->fila(r).tipo == CobrosTarjetaFila::Tipo::grillaGrupos)
            vistas << int(lista.modelo()->fila(r).grupos.size());
    QCOMPARE(vistas, porFila);
    // With no groups the list has no grid rows, and the message takes their place.
    QCOMPARE(lista.vacio()->isVisible(), grupos == 0);
    QCOMPARE(lista.vacio()->text(), QStringLiteral("Sin cobros con los filtros actuales."));
}

void TstCobrosVistas::groupThumbnails()
{
    FakeCobrosHost host;
    host.vista = CobrosVista::cobrado;
    host.porServicio = true;
    // Two ways to end without a picture: the first reference yields an empty result, the second an
    // error. The period holds the same references as the groups below, so the documents can be
    // looked up in it.
    host.periodo = {*cobroDe(cob(1, 1, R"(,"cobro_file_id":"vacio")")), *cobroDe(cob(2, 2, R"(,"cobro_file_id":"falla")"))};
    Ventana v_lista;
    auto &lista = v_lista.poner(new CobrosTarjetasView(&host));
    // The voucher is attached to the listing item by hand, since the item is built here from a
    // single collection.
    const auto conVoucher = [](int id, const QString &ref) {
        auto c = cobroDe(cob(id, id, QStringLiteral(R"(,"cobro_file_id":"%1")").arg(ref)));
        CobrosListadoItem h = filaCobro(c);
        h.cobroVoucher = c;
        return grupoDe(filaServicio(servicioDe(srv(id))), {h});
    };
    const QList<CobrosGrupoExpediente> grupos{conVoucher(1, QStringLiteral("vacio")), conVoucher(2, QStringLiteral("falla"))};
    lista.setPorServicio(grupos);
    v_lista.mostrar(390, 1400);
    // The thumbnails are asked for while the list paints and arrive later, hence the waiting. The
    // keys are looked for first because pedir can itself start an entry for a key that is not
    // there yet.
    QTRY_VERIFY(host.miniaturas.contiene(QStringLiteral("srv:1")) && host.miniaturas.contiene(QStringLiteral("srv:2")));
    QTRY_VERIFY(!host.miniaturas.pedir(QStringLiteral("srv:1"), {}).pendiente
                && !host.miniaturas.pedir(QStringLiteral("srv:2"), {}).pendiente);
    // Repaints reuse them: one try per group (its document, then its own reference when empty); the error ends at once.
    lista.viewport()->repaint();
    // Group 1 is asked for twice, as its document came back empty and its own reference was tried
    // next. Group 2 failed with an error and was asked for once. The repaint above added nothing.
    QCOMPARE(host.descargas, (QStringList{"vacio@1", "vacio@1", "falla@2"}));
    QVERIFY(!host.miniaturas.pedir(QStringLiteral("srv:2"), {}).imagen);
    QVERIFY(lista.parteEn(1, Parte::miniatura, 0));
    // A failure is asked for again with the next listing.
    lista.setPorServicio(grupos);
    lista.viewport()->repaint();
    // Neither group has a picture, so both go through their tries again: the three downloads from
    // before plus three more.
    QTRY_COMPARE(host.descargas.size(), 6);
}

void TstCobrosVistas::voucherWithoutReference()
{
    FakeCobrosHost host;
    Ventana v_tabla;
    auto &tabla = v_tabla.poner(new CobrosTablaView(&host));
    // The collection has no voucher reference, so the preview must stop at an error message before
    // it opens or downloads anything.
    auto c = cobroDe(cob(5, 0));
    CobrosListadoItem item = filaCobro(c);
    runTask(cobros_vouchers::abrirVoucherPreview(&tabla, &host, *c));
    QCOMPARE(host.errores, QStringList{cobros_presentacion::kSinVoucherEnlazado});
    // The count of covers over the screen is back at zero, so the early exit leaves nothing
    // blocking it.
    QCOMPARE(host.cubierto, 0);
    QVERIFY(!item.tieneVoucher());
}

void TstCobrosVistas::listingAreaByWidth_data()
{
    QTest::addColumn<int>("vista");
    QTest::addColumn<bool>("porServicio");
    QTest::addColumn<int>("ancho");
    QTest::addColumn<bool>("tabla");
    // The table needs at least 800 pixels and a flat listing. Por servicio uses the cards even at
    // 1280, as a grid.
    QTest::newRow("Por cobrar at 800") << int(CobrosVista::porCobrar) << false << 800 << true;
    QTest::newRow("Por cobrar at 799") << int(CobrosVista::porCobrar) << false << 799 << false;
    QTest::newRow("Cobrado flat at 1280") << int(CobrosVista::cobrado) << false << 1280 << true;
    QTest::newRow("Por servicio at 1280") << int(CobrosVista::cobrado) << true << 1280 << false;
    QTest::newRow("a window of 140 px") << int(CobrosVista::porCobrar) << false << 140 << false;
}

void TstCobrosVistas::listingAreaByWidth()
{
    QFETCH(int, vista);
    QFETCH(bool, porServicio);
    QFETCH(int, ancho);
    QFETCH(bool, tabla);
    FakeCobrosHost host;
    host.vista = CobrosVista(vista);
    Ventana v;
    auto &area = v.poner(new CobrosListadoArea(&host));
    // A QPointer turns null when its widget is deleted, so the later checks can tell a toolbar
    // that was moved from one that was destroyed.
    QPointer<QLabel> barra = new QLabel(QStringLiteral("barra"));
    area.setBarra(barra);
    const auto s = filaServicio(servicioDe(srv(1)));
    area.setListado(host.vista, porServicio, {s}, {grupoDe(s, {filaCobro(cobroDe(cob(1, 1)))})});
    v.mostrar(ancho, 600);
    QCOMPARE(area.usaTabla(), tabla);
    // Narrow, the toolbar block is the cards' first entry; wide, it stands over the table or grid.
    const bool enLista = !(ancho >= CobrosListadoArea::anchoTablaDesde);
    // With the toolbar in row 0, the first card of a narrow list is row 1, the one whose parts are
    // measured at the end of this test.
    QCOMPARE(area.tarjetas()->modelo()->fila(0).tipo == CobrosTarjetaFila::Tipo::encabezado, enLista);
    QVERIFY(barra && barra->isVisible());
    // Crossing 800 px moves the block, never deletes it.
    v.w.resize(enLista ? 1280 : 600, 600);
    QCoreApplication::sendPostedEvents();
    v.w.resize(ancho, 600);
    // Delivered again after the return to the first width, so the toolbar has crossed the limit
    // both ways before it is checked.
    QCoreApplication::sendPostedEvents();
    QVERIFY(barra && barra->isVisible());
    QCOMPARE(area.usaTabla(), tabla);
    // Pulled: the grid forgets its thumbnails, the other layouts keep them; all reload.
    host.miniaturas.pedir(QStringLiteral("srv:1"), sinBytes);
    area.refrescarPorUsuario();
    QCOMPARE(host.llamadas.last(), QStringLiteral("refreshAll"));
    // The entry added just above must be gone only in the grid by service; the table and the flat
    // cards still hold it after the refresh.
    QCOMPARE(host.miniaturas.contiene(QStringLiteral("srv:1")), !(porServicio && !tabla));
    // Every tappable part of a card stays inside the list, however narrow.
    if (!tabla && !porServicio)
        for (const Parte &p : area.tarjetas()->delegado()->partes(area.tarjetas()->visualRect(area.tarjetas()->modelo()->index(1, 0)),
                                                                  area.tarjetas()->modelo()->fila(1)))
            QVERIFY(p.rect.right() <= area.tarjetas()->viewport()->width() + 1);
}

void TstCobrosVistas::snapshots()
{
    // The pictures are for looking at and have no expected result to compare with, so a normal run
    // skips them.
    if (qEnvironmentVariableIsEmpty("KORVAN_SNAPSHOT_DIR"))
        QSKIP("pictures only with KORVAN_SNAPSHOT_DIR");
    FakeCobrosHost host;
    host.pagoTotal = {3};
    host.servicios = {1};
    const auto ult = cobroDe(cob(30, 2, R"(,"cobro_file_id":"F","tipo_cobro":"adelanto","metodo":"yape")"));
    // Cases that strain the layout: a long origin with a line break, a last payment with a
    // voucher, a long client name in another currency, and a service with neither code nor
    // executing unit but with a guide number.
    const QList<CobrosListadoItem> pendientes{
        filaServicio(servicioDe(srv(1, R"(,"requiere_gestion_detraccion":true,"monto_detraccion":40,"origen":"Asentamiento Humano Los Jardines del Norte Grande\nMz B")"))),
        filaServicio(servicioDe(srv(2, R"(,"pendiente":600,"cobrado":400,"modo_detraccion":"cliente","monto_detraccion":40)")), ult),
        filaServicio(servicioDe(srv(3, R"(,"moneda":"USD","cliente_nombre":"Transportes y Servicios Generales del Sur S.A.C.")"))),
        filaServicio(servicioDe(srv(4, R"(,"codigo":null,"numero_guia_remision":"T001-000123","ejecutora_nombre":null)")))};
    const auto padre = filaServicio(servicioDe(srv(7, R"(,"cobrado":1000,"pendiente":0)")));
    const auto b = cobroDe(cob(12, 7, R"(,"estado":"borrador","monto":600,"economico_generica":"Transporte","economico_especifica":"Carga","cobro_file_id":"F")"));
    CobrosListadoItem hb = filaCobro(b);
    hb.cobroVoucher = b;
    // An expanded group with a ticked draft, a collapsed one, a lone collection without service,
    // and a group with no collections at all.
    const QList<CobrosGrupoExpediente> grupos{
        grupoDe(padre, {hb, filaCobro(cobroDe(cob(11, 7, R"(,"monto":400,"tipo_cobro":"pago_total")")))}),
        grupoDe(filaServicio(servicioDe(srv(8))), {filaCobro(cobroDe(cob(13, 8)))}),
        grupoSuelto(filaCobro(cobroDe(cob(14, 0, R"(,"servicio_guia":"G-14","metodo":"efectivo")")))),
        grupoDe(filaServicio(servicioDe(srv(9))), {})};
    host.expandidos = {QStringLiteral("srv:7")};
    host.borradores = {12};

    {
        Ventana v_lista;
    auto &lista = v_lista.poner(new CobrosTarjetasView(&host));
        auto *kpi = new QLabel(QStringLiteral("(barra de indicadores)"));
        kpi->setMinimumHeight(60);
        lista.setEncabezado(kpi);
        lista.setPorCobrar(pendientes);
        v_lista.mostrar(390, 900);
        saveSnapshotsInThemes(&v_lista.w, QStringLiteral("cobros_tarjetas_pendientes"), {390, 700, 1280}, 900);
        // The host's view is changed before the rows are set, since the views read it from the
        // host.
        host.vista = CobrosVista::cobrado;
        lista.setCobradoPlano(grupos);
        saveSnapshotsInThemes(&v_lista.w, QStringLiteral("cobros_tarjetas_cobrado"), {390, 700, 1280}, 900);
        lista.setPorServicio(grupos);
        saveSnapshotsInThemes(&v_lista.w, QStringLiteral("cobros_por_servicio"), {390, 700, 1280}, 900);
        // Put back because the table below starts with the pending listing and shares this host.
        host.vista = CobrosVista::porCobrar;
    }
    {
        Ventana v_tabla;
    auto &tabla = v_tabla.poner(new CobrosTablaView(&host));
        tabla.setPorCobrar(pendientes);
        v_tabla.mostrar(1280, 520);
        saveSnapshotsInThemes(&v_tabla.w, QStringLiteral("cobros_tabla_por_cobrar"), {390, 700, 1280}, 520);
        host.vista = CobrosVista::cobrado;
        tabla.setCobrado(grupos);
        saveSnapshotsInThemes(&v_tabla.w, QStringLiteral("cobros_tabla_cobrado"), {390, 700, 1280}, 520);
    }
}

// Supplies the program's entry point for this test class.
KORVAN_UI_TEST_MAIN(TstCobrosVistas)

} // namespace tst_cobros_vistas

#include "tst_cobros_vistas.moc"
