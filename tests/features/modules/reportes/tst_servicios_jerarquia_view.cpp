/*
 * Checks the view that draws services, expenses, payments and vouchers as a flat table, a
 * hierarchical table or cards. A small JSON report and a selection of levels go in through
 * setDatos(); the tests then tap at the point the view gives for a key and read back the texts,
 * heights and open keys. Toggles are applied after the current event, so events have to be
 * processed between a tap and its check. The animation scale is shared by the whole class and is
 * reset before each test. The last tests load oversized and very long reports.
 */
#include "features/modules/reportes/domain/reportes_servicios_config.h"
#include "features/modules/reportes/ui/servicios_jerarquia_view.h"
#include "manual_timers.h"
#include "theme_test_support.h"
#include "ui_test_main.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QScrollBar>
#include <QTest>
#include <QToolTip>

namespace tst_servicios_jerarquia_view {

namespace {

// Three services: one with a paid expense whose vouchers are one linked to
// its payment (three lines) and one without payment, and an unpaid expense;
// one without code or expenses; one whose client is empty.
const char *kReporte = R"J({"kpis": {}, "servicios": [
  {"id_servicio": 101, "codigo": "EXP-101", "cliente_nombre": "Minera Sur", "estado": "confirmado",
   "ejecutora_nombre": "Planta Norte", "ingreso_esperado": 1500, "fecha_servicio": "2026-03-01T00:00:00",
   "gastos_recurrentes": [
     {"id_gasto": 11, "monto": 120, "fecha_gasto": "2026-03-05T00:00:00", "economico_especifica": "Peajes",
      "estado": "pagado",
      "pagos": [{"id_aplicacion": 1, "id_pago": 7, "fecha_pago": "2026-03-06", "monto_aplicado": 120,
                 "medio_pago": "transferencia", "cuenta": "BCP · Cuenta soles 19312345678 (PEN)", "estado": "confirmado",
                 "requiere_comprobante": true},
                {"id_aplicacion": 2, "id_pago": 8, "fecha_pago": "2026-03-09", "monto_aplicado": 10}],
      "comprobantes": [
        {"id_comprobante": 31, "serie_numero": "F001-31", "id_pago": 7, "total": 120, "tercero_nombre": "Grifo Sur",
         "estado": "registrado",
         "items": [{"id_item": 1, "descripcion": "Diesel", "cantidad": 20, "total": 100},
                   {"id_item": 2, "descripcion": "Aceite", "cantidad": 1.5, "total": 15},
                   {"id_item": 3, "descripcion": "Filtro", "cantidad": 1, "total": 5}]},
        {"id_comprobante": 32, "tipo": "Boleta", "total": 8}]},
     {"id_gasto": 12, "monto": 40, "estado": "pendiente"}]},
  {"id_servicio": 102, "fecha_servicio": "2026-03-02T00:00:00"},
  {"id_servicio": 103, "codigo": "EXP-103", "cliente_nombre": "", "fecha_servicio": "",
   "gastos_recurrentes": [{"id_gasto": 13, "monto": 1}]}
]})J";

// Parses the text anew on each call, so a second setDatos() gets new objects, as a real reload
// would.
QList<ServicioTrazabilidad> reporte()
{
    return TrazabilidadServiciosResponse::fromJson(QJsonDocument::fromJson(kReporte).object()).servicios;
}

// Turns a selection into the view's input. A deeper level pulls in the ones above it: with only
// comprobantes_compra selected, verPagos and then verGastos become true as well.
ServiciosJerarquiaEntrada entrada(const QStringList &seleccion, bool tabla = true)
{
    // Normalising comes first because the flags below look for whole levels, while the tests often
    // pass only fields. "pagos.medio" alone has to count as the payments level.
    const QStringList n = ReportesServiciosConfig::normalizarSeleccion(seleccion);
    ServiciosJerarquiaEntrada e;
    e.tokens = QSet<QString>(n.cbegin(), n.cend());
    // The order of these three lines matters: each flag reads the one set just before it.
    e.verComprobantes = n.contains("comprobantes_compra");
    e.verPagos = n.contains("pagos") || e.verComprobantes;
    e.verGastos = n.contains("gastos_recurrentes") || e.verPagos;
    e.vistaTabla = tabla;
    return e;
}

// Leaves out pagos.medio on purpose: the table test expects that column to appear because the
// payments level is on.
const QStringList kTodo{"identificacion_servicio", "identificacion_servicio.expediente", "identificacion_servicio.cliente",
                        "identificacion_servicio.estado", "gastos_recurrentes.fecha", "gastos_recurrentes.monto",
                        "pagos.fecha", "pagos.cuenta", "pagos.requiere_comprobante", "comprobantes_compra"};

// Taps where the view would toggle `clave`, then lets the deferred change land.
bool tocar(ServiciosJerarquiaView &v, const QString &clave)
{
    // No point means that the key has nothing to tap in the current layout, so a false result also
    // serves to check that something can't be opened.
    const std::optional<QPoint> p = v.puntoDe(clave);
    if (!p)
        return false;
    QTest::mouseClick(v.lista()->viewport(), Qt::LeftButton, {}, *p);
    QCoreApplication::processEvents();
    return true;
}

// A report of one service with 50 expenses, a voucher of 200 lines and texts of 300 characters.
QList<ServicioTrazabilidad> reporteGrande()
{
    const QString largo(300, QLatin1Char('a'));
    QJsonArray gastos;
    for (int i = 0; i < 50; ++i) {
        QJsonObject g{{"id_gasto", 1000 + i}, {"monto", 1}, {"economico_especifica", largo}};
        // Only the first expense, id 1000, gets the voucher with 200 lines, so its keys are g:1000
        // and c:1000.
        if (i == 0) {
            QJsonArray items;
            for (int k = 0; k < 200; ++k)
                items.append(QJsonObject{{"id_item", k}, {"descripcion", largo}, {"cantidad", k + 1}});
            g.insert("comprobantes", QJsonArray{QJsonObject{{"id_comprobante", 1}, {"items", items}}});
        }
        gastos.append(g);
    }
    const QJsonObject s{{"id_servicio", 1}, {"codigo", largo}, {"cliente_nombre", largo}, {"gastos_recurrentes", gastos}};
    return {ServicioTrazabilidad::fromJson(s)};
}

} // namespace

class TstServiciosJerarquiaView : public QObject
{
    Q_OBJECT
private slots:
    // Runs before each test function and data row. With scale 0 a row has its final height as soon
    // as the toggle lands; alturaAnimada sets the scale to 1, and this puts it back for the tests
    // that follow.
    void init()
    {
        ServiciosJerarquiaView::setEscalaAnimaciones(0);
        test_support::useTheme(false);
    }

    void modoSegunEntradas_data()
    {
        QTest::addColumn<QStringList>("seleccion");
        QTest::addColumn<bool>("tabla");
        QTest::addColumn<int>("modo");
        // Cards win over the levels: even with all of kTodo selected, a false tabla decides the
        // mode.
        QTest::newRow("tarjetas sin importar niveles") << kTodo << false << int(ServiciosJerarquiaView::Modo::tarjetas);
        QTest::newRow("solo servicios: plana") << QStringList{} << true << int(ServiciosJerarquiaView::Modo::plana);
        QTest::newRow("con gastos: jerárquica") << QStringList{"gastos_recurrentes"} << true
                                                << int(ServiciosJerarquiaView::Modo::jerarquica);
        QTest::newRow("con pagos: jerárquica") << QStringList{"pagos.medio"} << true
                                               << int(ServiciosJerarquiaView::Modo::jerarquica);
    }
    void modoSegunEntradas()
    {
        QFETCH(QStringList, seleccion);
        QFETCH(bool, tabla);
        QFETCH(int, modo);
        ServiciosJerarquiaView v;
        // The view is never shown here. isVisibleTo() still answers, because it asks whether the
        // header would be visible if the view were.
        v.setDatos(reporte(), entrada(seleccion, tabla));
        QCOMPARE(int(v.modo()), modo);
        QCOMPARE(v.cabecera()->isVisibleTo(&v), tabla);
        // Closed rows are measured without laying them out: the two must agree.
        for (int fila = 0; fila < v.model()->rowCount(); ++fila)
            QCOMPARE(v.altoCerrado(fila).value_or(-1), v.layoutDe(fila, 390).alto);
    }

    // In table mode the keys go down one level at a time: s opens the service, gp its section of
    // expenses and payments, g one expense, and c the voucher lines of that expense.
    void tablaJerarquicaAbreYCierraEnCascada()
    {
        ServiciosJerarquiaView v;
        v.resize(1280, 900);
        v.setDatos(reporte(), entrada(kTodo));
        v.show();
        QVERIFY(QTest::qWaitForWindowExposed(&v));
        // The count pill beside the first column, only with expenses.
        QVERIFY(v.textosDe(101).contains("2"));
        QVERIFY(!v.textosDe(102).contains("0"));
        QVERIFY(v.textosDe(102).contains("#102"));
        QVERIFY(tocar(v, "s:101"));
        QVERIFY(v.expandido("s:101"));
        QVERIFY(v.textosDe(101).contains("GASTOS Y PAGOS"));
        // Of the two expenses only 11 has payments.
        QVERIFY(v.textosDe(101).contains("1 con pago"));
        QVERIFY(!v.textosDe(101).contains("Fecha pago")); // section still closed
        QVERIFY(tocar(v, "gp:101"));
        const QStringList seccion = v.textosDe(101);
        QVERIFY(seccion.contains("Fecha pago"));
        QVERIFY(seccion.contains("Medio")); // forced with the payments level
        QVERIFY(seccion.contains("Transferencia"));
        // The account is stored with its bank and its number. The cell keeps only the name and the
        // currency.
        QVERIFY(seccion.contains("Cuenta soles (PEN)"));
        QVERIFY(seccion.contains("Con comprobante"));
        QVERIFY(seccion.contains("Sin pago")); // the unpaid expense
        QVERIFY(!seccion.contains("2026-03-09")); // only the first payment shows
        QVERIFY(!v.puntoDe("g:12")); // no vouchers: no target
        QVERIFY(tocar(v, "g:11"));
        QVERIFY(v.textosDe(101).contains("COMPROBANTES"));
        QVERIFY(!v.textosDe(101).contains("Diesel"));
        QVERIFY(tocar(v, "c:11"));
        const QStringList cpes = v.textosDe(101);
        QCOMPARE(cpes.count("F001-31"), 3); // the voucher repeats on each of its lines
        QVERIFY(cpes.contains("Diesel"));
        // The quantity 1.5 is written with two decimals.
        QVERIFY(cpes.contains("1.50"));
        // Voucher 32 has neither number nor lines. It still gets a row, with its type in place of
        // the number.
        QVERIFY(cpes.contains("Boleta"));
        QVERIFY(cpes.contains("Descripción"));
        QVERIFY(cpes.contains("Total ítem"));
        // Other services are untouched; their rows stay closed.
        QVERIFY(!v.textosDe(103).contains("GASTOS"));
        test_support::saveSnapshotsInThemes(&v, QStringLiteral("servicios_jerarquia_tabla"));
        // Closing the expense closes its panel; closing the service closes its section.
        QVERIFY(tocar(v, "g:11"));
        QVERIFY(!v.expandido("c:11"));
        QVERIFY(tocar(v, "s:101"));
        QVERIFY(!v.expandido("gp:101"));
        // Opening the service again shows the section closed, since its key went away with the
        // service.
        QVERIFY(tocar(v, "s:101"));
        QVERIFY(!v.textosDe(101).contains("Fecha pago"));
    }

    // With real durations a row grows from its closed height to its open one and shrinks back.
    void alturaAnimada()
    {
        ServiciosJerarquiaView::setEscalaAnimaciones(1);
        ServiciosJerarquiaView v;
        v.resize(1280, 700);
        v.setDatos(reporte(), entrada(kTodo));
        v.show();
        QVERIFY(QTest::qWaitForWindowExposed(&v));
        // Taken before the tap, to be compared with the height after the row has closed again.
        const int cerrada = v.altoMostrado(0, v.anchoBloque());
        QVERIFY(tocar(v, "s:101"));
        // layoutDe() gives the final height at once, while altoMostrado() gives the height at this
        // moment of the animation. The checks below depend on that difference.
        const int abierta = v.layoutDe(0, v.anchoBloque()).alto;
        QVERIFY(abierta > cerrada);
        QVERIFY(v.animacionDe(101).has_value());
        QVERIFY(v.altoMostrado(0, v.anchoBloque()) < abierta);
        QTRY_COMPARE(v.altoMostrado(0, v.anchoBloque()), abierta);
        QVERIFY(tocar(v, "s:101"));
        QVERIFY(v.layoutSaliente(101)); // the panel stays drawn while it shrinks
        // Once the shrinking ends the outgoing layout is dropped and the row is back at its first
        // height.
        QTRY_VERIFY(!v.layoutSaliente(101));
        QCOMPARE(v.altoMostrado(0, v.anchoBloque()), cerrada);
    }

    void cabeceraFijaYDesplazamiento()
    {
        ServiciosJerarquiaView v;
        // Much narrower than the columns, which take 2375 in total, so the list has to scroll
        // sideways.
        v.resize(500, 600);
        QStringList todas;
        // Takes the fields from the configuration rather than from a fixed list, so a field added
        // to the first level widens the block and changes the width expected below.
        for (const auto &c : ReportesServiciosConfig::niveles().first().campos)
            todas << c.first;
        v.setDatos(reporte(), entrada(todas + QStringList{"gastos_recurrentes"}));
        v.show();
        QVERIFY(QTest::qWaitForWindowExposed(&v));
        QCOMPARE(v.anchoBloque(), 40 + 2334 + 1);
        QScrollBar *h = v.lista()->horizontalScrollBar();
        // Polled, because the scroll range is only known once the list has been laid out.
        QTRY_VERIFY(h->maximum() > 0);
        const QPoint cabecera = v.cabecera()->pos();
        h->setValue(200);
        v.lista()->verticalScrollBar()->setValue(v.lista()->verticalScrollBar()->maximum());
        QCOMPARE(v.cabecera()->pos(), cabecera); // the header never scrolls away
        test_support::saveSnapshotsInThemes(&v, QStringLiteral("servicios_jerarquia_tabla_ancha"), {390});
    }

    void tablaPlana()
    {
        ServiciosJerarquiaView v;
        v.resize(1280, 500);
        v.setDatos(reporte(), entrada({"identificacion_servicio.fecha", "identificacion_servicio.cliente",
                                       "identificacion_servicio.estado"}));
        v.show();
        QVERIFY(QTest::qWaitForWindowExposed(&v));
        QCOMPARE(v.modo(), ServiciosJerarquiaView::Modo::plana);
        // "—" for an empty client or date in the flat table…
        QVERIFY(v.textosDe(103).count("—") >= 2);
        QVERIFY(!v.puntoDe("s:101")); // rows do not open
        // Clicks at a fixed point inside the first row, since the view offers no point for a key
        // here. Events are processed so that a deferred toggle, if there were one, would show in
        // the check.
        QTest::mouseClick(v.lista()->viewport(), Qt::LeftButton, {}, QPoint(100, 20));
        QCoreApplication::processEvents();
        QVERIFY(v.expandidos().isEmpty());
        test_support::saveSnapshotsInThemes(&v, QStringLiteral("servicios_jerarquia_plana"));
        // …but they stay empty in the hierarchical one.
        v.setDatos(reporte(), entrada({"identificacion_servicio.fecha", "identificacion_servicio.cliente",
                                       "gastos_recurrentes"}));
        QVERIFY(!v.textosDe(103).contains("—"));
    }

    // Cards use more keys than the table: sd opens the service card, s its expenses, gd one
    // expense card, pay its payments and g its vouchers. The key p:11:0 opens the group of
    // vouchers without a payment.
    void tarjetas()
    {
        ServiciosJerarquiaView v;
        v.resize(390, 900);
        v.setDatos(reporte(), entrada(kTodo + QStringList{"comprobantes_compra.documento", "pagos.monto"}, false));
        v.show();
        QVERIFY(QTest::qWaitForWindowExposed(&v));
        QVERIFY(v.textosDe(101).contains("Planta Norte"));
        // Service 102 names no executing unit, so the card says so instead of leaving a gap.
        QVERIFY(v.textosDe(102).contains("Sin asignar"));
        QVERIFY(v.textosDe(101).contains("Gastos 2"));
        // Both payments of expense 11 are counted and later listed, whereas the table shows only
        // the first one.
        QVERIFY(v.textosDe(101).contains("Pagos 2"));
        QVERIFY(tocar(v, "sd:101"));
        QVERIFY(v.textosDe(101).contains(QStringLiteral("Gastos y pagos · 2")));
        QVERIFY(tocar(v, "s:101"));
        QVERIFY(tocar(v, "gd:11"));
        QVERIFY(v.textosDe(101).contains(QStringLiteral("Pagos · 2")));
        QVERIFY(v.textosDe(101).contains(QStringLiteral("Comprobantes · 2")));
        QVERIFY(tocar(v, "pay:11"));
        QVERIFY(v.textosDe(101).contains("Pago 1"));
        QVERIFY(v.textosDe(101).contains("Pago 2"));
        QVERIFY(tocar(v, "g:11"));
        QVERIFY(v.textosDe(101).contains("F001-31"));
        // Voucher 32 has no id_pago, so it falls into a separate group, while F001-31, linked to
        // payment 7, shows at once.
        QVERIFY(v.textosDe(101).contains("Sin pago vinculado"));
        QVERIFY(!v.textosDe(101).contains("Boleta")); // the group starts closed
        QVERIFY(tocar(v, "p:11:0"));
        QVERIFY(v.textosDe(101).contains("Boleta"));
        QVERIFY(tocar(v, "gd:12"));
        QVERIFY(tocar(v, "pay:12"));
        // Expense 12 has no payments, yet its accordion can be opened and says so.
        QVERIFY(v.textosDe(101).contains("Sin pago"));
        // The taps may have scrolled the list, so it goes back to the first card for the
        // snapshots.
        v.lista()->scrollTo(v.model()->index(0));
        test_support::saveSnapshotsInThemes(&v, QStringLiteral("servicios_jerarquia_tarjetas"), {390, 700, 1280}, 1400);
        // Only the title active: nothing to open, no chevron, no level chips.
        ServiciosJerarquiaView solo;
        solo.resize(390, 600);
        solo.setDatos(reporte(), entrada({"identificacion_servicio.expediente"}, false));
        solo.show();
        QVERIFY(QTest::qWaitForWindowExposed(&solo));
        QVERIFY(!solo.puntoDe("sd:101"));
        QVERIFY(!solo.textosDe(101).contains("Gastos 2"));
        QVERIFY(solo.textosDe(101).contains("confirmado"));
        // Closing the expense card closes its accordions and the group.
        QVERIFY(tocar(v, "gd:11"));
        // The three keys were opened one by one above. One tap on the expense card has to remove
        // them together, whereas closing the level above it, tested next, leaves gd:12 and pay:12
        // in place.
        for (const char *k : {"pay:11", "g:11", "p:11:0"})
            QVERIFY2(!v.expandido(k), k);
        // Closing the expenses accordion keeps the expense cards as they were.
        QVERIFY(tocar(v, "s:101"));
        QVERIFY(v.expandido("gd:12"));
        QVERIFY(tocar(v, "s:101"));
        QVERIFY(v.textosDe(101).contains("Pago 1") == false);
        QVERIFY(v.expandido("pay:12"));
    }

    void recargaConservaLoAbierto()
    {
        ServiciosJerarquiaView v;
        // Only 300 high, so the opened section doesn't fit and there is a scroll position to keep.
        v.resize(900, 300);
        v.setDatos(reporte(), entrada(kTodo));
        v.show();
        QVERIFY(QTest::qWaitForWindowExposed(&v));
        QVERIFY(tocar(v, "s:101"));
        QVERIFY(tocar(v, "gp:101"));
        // Gives the list a current row other than the first, so that a reload which reset it would
        // be noticed.
        v.lista()->setCurrentIndex(v.model()->index(1));
        QScrollBar *vertical = v.lista()->verticalScrollBar();
        QTRY_VERIFY(vertical->maximum() > 0);
        // Halfway, so that neither a jump to the top nor a jump to the end can pass as a kept
        // position.
        vertical->setValue(vertical->maximum() / 2);
        const int y = vertical->value();
        v.setDatos(reporte(), entrada(kTodo));
        QCoreApplication::processEvents();
        QVERIFY(v.expandido("s:101") && v.expandido("gp:101"));
        QCOMPARE(v.lista()->currentIndex().row(), 1);
        QCOMPARE(vertical->value(), y);
        // Rows filtered out keep their keys and come back open.
        QList<ServicioTrazabilidad> sin = reporte();
        // Removes service 101. Its open keys have to outlive its absence, as happens when a search
        // hides the row for a while.
        sin.removeFirst();
        v.setDatos(sin, entrada(kTodo));
        QVERIFY(v.expandido("s:101"));
        v.setDatos(reporte(), entrada(kTodo));
        QVERIFY(v.textosDe(101).contains("Fecha pago"));
        // A toggle asked just before the view goes changes nothing and does not crash.
        auto *otra = new ServiciosJerarquiaView;
        // This view is deleted with its toggle still pending. Processing events afterwards proves
        // that the pending change doesn't touch the deleted object.
        otra->setDatos(reporte(), entrada(kTodo));
        otra->toggle("s:101");
        delete otra;
        QCoreApplication::processEvents();
        v.toggle("s:102");
        QVERIFY(!v.expandido("s:102")); // deferred to after the event
        QCoreApplication::processEvents();
        QVERIFY(v.expandido("s:102"));
        // Unlike a reload, this forgets which rows were open.
        v.reiniciar();
        QVERIFY(v.expandidos().isEmpty());
    }

    void tooltipTrasCuatrocientosMs()
    {
        // Replaces the real timers with a clock moved by hand. It is declared before the view and
        // therefore outlives it.
        test_support::ManualTime tiempo;
        ServiciosJerarquiaView v;
        v.resize(900, 300);
        v.setDatos(reporte(), entrada(kTodo));
        v.show();
        QVERIFY(QTest::qWaitForWindowExposed(&v));
        // A service without expenses: no pill, so its code is the tip.
        const QRect fila = v.lista()->visualRect(v.model()->index(1));
        // A point inside the first column of the row, relative to the viewport, which is also
        // where the mouse move is sent.
        const QPoint sobreExpediente = fila.topLeft() + QPoint(60, 24);
        QTest::mouseMove(v.lista()->viewport(), sobreExpediente);
        // 399 ms must show nothing, and one more makes the 400 after which the tip appears.
        // Checking both sides fixes the exact delay without waiting for real time.
        tiempo.advance(std::chrono::milliseconds(399));
        QVERIFY(!QToolTip::isVisible());
        tiempo.advance(std::chrono::milliseconds(1));
        QTRY_COMPARE(QToolTip::text(), QStringLiteral("#102"));
        // The tip belongs to the whole application, so it is hidden before the next test.
        QToolTip::hideText();
    }

    void entradaDesmedida()
    {
        ServiciosJerarquiaView v;
        v.resize(700, 700);
        v.setDatos(reporteGrande(), entrada(kTodo));
        v.show();
        QVERIFY(QTest::qWaitForWindowExposed(&v));
        // Opened from the outside in, because each key has a point to tap only while the level
        // above it is open.
        for (const char *k : {"s:1", "gp:1", "g:1000", "c:1000"})
            QVERIFY2(tocar(v, k), k);
        // 48 + the level row, header, 50 expense rows, the vouchers box with 200 rows…
        QVERIFY(v.layoutDe(0, v.anchoBloque()).alto > 48 + 36 + 32 + 50 * 41 + 200 * 34);
        // The opened content may be wider than the columns of the table. Painting it must still
        // give an image.
        QVERIFY(v.layoutDe(0, v.anchoBloque()).ancho > v.anchoBloque());
        QVERIFY(!v.grab().isNull());
        v.setDatos(reporteGrande(), entrada(kTodo, false));
        QVERIFY(tocar(v, "sd:1"));
        QVERIFY(!v.grab().isNull());
    }

    void cincoMilServicios()
    {
        QList<ServicioTrazabilidad> muchos;
        const QList<ServicioTrazabilidad> base = reporte();
        for (int i = 0; i < 5000; ++i) {
            ServicioTrazabilidad s = base.at(i % 3);
            // Open rows are tracked by id, so the copies need ids of their own: the services run
            // from 10000 to 14999.
            s.idServicio = 10000 + i;
            for (GastoTrazabilidad &g : s.gastosRecurrentes)
                g.idGasto = g.idGasto * 100000 + i;
            muchos.append(s);
        }
        for (const bool tabla : {true, false}) {
            ServiciosJerarquiaView v;
            v.resize(1280, 900);
            v.show();
            // Waiting for the window first keeps the time it takes to open out of the measurement.
            QVERIFY(QTest::qWaitForWindowExposed(&v));
            QElapsedTimer reloj;
            reloj.start();
            v.setDatos(muchos, entrada(kTodo, tabla));
            // repaint() draws at once, whereas update() would only ask for a later paint and the
            // timer would miss it.
            v.repaint();
            const qint64 primerCuadro = reloj.elapsed();
            reloj.restart();
            for (int paso = 0; paso < 20; ++paso) {
                // Twenty steps of 120 pixels, each painted separately, so the average is that of a
                // scroll step with its drawing.
                v.lista()->verticalScrollBar()->setValue(v.lista()->verticalScrollBar()->value() + 120);
                v.lista()->viewport()->repaint();
            }
            const qint64 veintePasos = reloj.elapsed();
            reloj.restart();
            // The key that opens a service depends on the mode. Id 10000 is the first row, a copy
            // of service 101 with its expenses and vouchers.
            v.toggle(v.modo() == ServiciosJerarquiaView::Modo::tarjetas ? "sd:10000" : "s:10000");
            QCoreApplication::processEvents();
            v.repaint();
            const qint64 abrir = reloj.elapsed();
            // The times are only logged and no limit is set on them, so a slow machine doesn't
            // fail the test. What is checked is that the model holds the 5000 rows.
            qInfo("%s: model and first frame %lld ms, scroll step %.1f ms, open one %lld ms",
                  tabla ? "tabla" : "tarjetas", primerCuadro, veintePasos / 20.0, abrir);
            QCOMPARE(v.model()->rowCount(), 5000);
        }
    }
};

KORVAN_UI_TEST_MAIN(TstServiciosJerarquiaView)

} // namespace tst_servicios_jerarquia_view

#include "tst_servicios_jerarquia_view.moc"
