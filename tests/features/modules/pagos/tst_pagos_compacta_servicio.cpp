/*
 * Runs the compact payments list and the expediente-and-month row against a real `PagosController`
 * that talks to a fake HTTP service. The fixture registers JSON answers, loads the controller
 * once, and `mostrar` passes its lists through the listing source and the filters into the widget.
 * Clicks change expansion and selection sets owned by the fixture, so a later `mostrar` starts
 * from the state the earlier clicks left. The row tests drive the field, menu and clear button and
 * watch the filter through callbacks. The last test calls the entry and menu height functions
 * directly, with no service.
 */
#include "features/modules/empresa/repositories/empresa_repository.h"
#include "features/modules/finanzas/finanzas_periodo_store.h"
#include "features/modules/finanzas/finanzas_tesoreria_sync.h"
#include "features/modules/pagos/controllers/pagos_controller.h"
#include "features/modules/pagos/ui/pagos_compacta_lista.h"
#include "features/modules/pagos/ui/por_pagar_expediente_mes_row.h"
#include "pagos_compacta_test_support.h"
#include "register_test_support.h"
#include "routes/empresa_routes.h"
#include "routes/pagos_routes.h"
#include "snapshot.h"
#include "task_runner.h"
#include "theme_test_support.h"
#include "widgets/anchored_option_list.h"

#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include "test_main.h"

#include <memory>

namespace tst_pagos_compacta_servicio {

using namespace test_routes;
using namespace test_support;

namespace {

// `extra` is pasted in raw before the closing brace, so it must start with a comma or be empty.
// The date and ejecutora are fixed; only the ids, the service and the amounts differ between rows.
QByteArray gasto(int id, const char *codigo, int servicio, const char *extra)
{
    return "{\"id_gasto\":" + QByteArray::number(id) + ",\"id_ejecutora\":3,\"ejecutora_nombre\":\"Unidad Lima\","
        "\"descripcion\":\"Peaje " + QByteArray::number(id) + "\",\"fecha_gasto\":\"2025-03-04\","
        "\"servicio_codigo\":\"" + codigo + "\",\"id_servicio\":" + QByteArray::number(servicio) + extra + "}";
}

// Expense 1 has its whole 100 in draft 10, so nothing of it is left to pay. Expense 2 shares its
// service with 50 pending, and expense 3 stands alone under SRV-2 with 80 pending.
QByteArray gastos()
{
    return listOf({gasto(1, "SRV-1", 1, ",\"monto_total\":100,\"monto_en_borrador\":100,\"id_pago_borrador\":10"),
                   gasto(2, "SRV-1", 1, ",\"monto_total\":50,\"pendiente\":50"),
                   gasto(3, "SRV-2", 2, ",\"monto_total\":80,\"pendiente\":80")});
}

QByteArray pagoBorrador()
{
    return "{\"id_pago\":10,\"monto\":100,\"estado\":\"borrador\",\"fecha_pago\":\"2025-03-06\"}";
}

// The constructor ends with the lists already loaded, so a test can call `mostrar` at once. The
// controller takes the repository, the stores and the sync by reference; they are declared before
// it so that they are built first and destroyed after it.
struct Fixture : RegisterServiceFixture
{
    Fixture()
        : RegisterServiceFixture(QDateTime(QDate(2025, 3, 10), QTime(15, 0), Qt::UTC))
        , pagosRepo(std::make_unique<PagosRepository>(api<PagosApi>()))
        , empresa(api<EmpresaApi>())
        , controller(std::make_unique<PagosController>(*pagosRepo, empresa, periodo, tesoreria))
    {
        service.on("GET", kEmpresaCuentas, FakeResponse::json(200, listOf("{\"id_cuenta\":4,\"banco\":\"BCP\",\"id_instrumento\":40}")));
        service.on("GET", kPagosGastos, FakeResponse::json(200, gastos()));
        service.on("GET", kPagos, FakeResponse::json(200, listOf(pagoBorrador())));
        // The grouped answer repeats expense 1 with the amount applied in the payment. This is
        // where the payment's own line comes from, while the plain expense list only says that 100
        // sits in a draft.
        service.on("GET", kPagosAgrupados,
                   FakeResponse::json(200, listOf("{\"pago\":" + pagoBorrador() + ",\"gastos\":["
                                                  + gasto(1, "SRV-1", 1, ",\"monto_total\":100,\"monto_aplicado_en_pago\":100")
                                                  + "]}")));
        // With no value every ejecutora is permitted. Until this call the controller shows no
        // rows, whatever the service has answered.
        controller->syncEjecutorasPermitidas(std::nullopt);
        runTask(controller->recargarDatos());
    }

    PagosListas listas() const
    {
        return {controller->gastos(), controller->pagos(), controller->pagosAgrupados(), controller->revisionDatos()};
    }

    // The listing as the screen filters it, then handed to the list.
    void mostrar(PagosCompactaListaAgrupada *lista, PagosListadoVista vista = PagosListadoVista::porPagar)
    {
        const auto ctrl = PagosCtrlLookup::from(listas());
        PagosFuenteListado fuente;
        fuente.sincronizar(ctrl, vista);
        PagosFiltros filtros;
        filtros.listado = vista;
        filtros.expediente = filtroExpediente;
        PagosCompactaContexto c;
        c.ctrl = ctrl;
        c.vista = vista;
        // The list gets pointers to the fixture's sets, not copies, so what a click expands or
        // collapses is still there at the next `mostrar`. The fixture must therefore outlive the
        // list.
        c.expandidos = &expandidos;
        c.colapsados = &colapsados;
        // `vista` is captured by value because the list calls these functions on later clicks,
        // after `mostrar` has returned. Only a loose expense with more than a cent left to pay can
        // be selected, and none in the paid view.
        c.permiteSeleccion = [vista](const GastoPendiente &g, const Pago *p) {
            return vista != PagosListadoVista::pagados && !p && g.saldoPorPagarNeto() > kPagosCentavo;
        };
        pagos_compacta_test::seleccionEn(c, seleccion);
        c.esSoloLectura = [vista](const GastoPendiente &, const Pago *p) {
            return vista == PagosListadoVista::pagados && p && p->estado == QLatin1String("confirmado");
        };
        c.abrirSoloLectura = [this](const GastoPendiente &, const Pago *p) { abiertos << p->idPago; };
        lista->setDatos(c, gastosPendientesFiltrados(fuente.pendientesTrasBusqueda({}), filtros, {}), true);
    }

    std::unique_ptr<PagosRepository> pagosRepo;
    EmpresaRepository empresa;
    FinanzasPeriodoStore periodo;
    FinanzasTesoreriaSync tesoreria;
    std::unique_ptr<PagosController> controller;
    PagosListadoCaches caches;
    PagosClavesExpandidas expandidos;
    PagosClavesExpandidas colapsados;
    std::optional<QString> filtroExpediente;
    QSet<qint64> seleccion;
    QList<qint64> abiertos;
};

using pagos_compacta_test::centro;

} // namespace

class TstPagosCompactaServicio : public QObject
{
    Q_OBJECT

private slots:
    void listaContraElServicio_data()
    {
        // Two neighbouring widths must give the same rows, keys and clicks; only the name of the
        // snapshot differs.
        QTest::addColumn<int>("ancho");
        QTest::newRow("799") << 799;
        QTest::newRow("800") << 800;
    }
    void listaContraElServicio()
    {
        QFETCH(int, ancho);
        useTheme(false);
        Fixture f;
        QWidget ventana;
        ventana.resize(ancho, 700);
        auto *lista = new PagosCompactaListaAgrupada(&f.caches, &ventana);
        lista->setGeometry(0, 0, ancho, 700);
        ventana.show();
        f.mostrar(lista);
        // Expense 1 is wholly in the draft: "Por pagar" lists the other two.
        QCOMPARE(lista->clavesFilas(), (QStringList{"h:exp:srv-2", "h:exp:srv-1"}));

        // Expand, with the draft's subgroup and the loose expense.
        QTest::mouseClick(lista->viewport(), Qt::LeftButton, {}, centro(lista, 1, PagosCompactaDelegate::Parte::cabeceraExpediente));
        // The rows are worked out after the click returns, so the test waits both for the
        // calculation to end and for the new row count before it reads keys.
        QTRY_VERIFY_WITH_TIMEOUT(!lista->expedienteCalculando() && lista->clavesFilas().size() == 3, 5000);
        // The number after the @ matches the row's position: expense 2 is at row 2 here, and at
        // row 3 once the draft's header is listed above it.
        QCOMPARE(lista->clavesFilas(), (QStringList{"h:exp:srv-2", "h:exp:srv-1", "gd:2@2"}));

        // "Todos" shows the draft's line under its payment.
        f.mostrar(lista, PagosListadoVista::todos);
        QTRY_VERIFY_WITH_TIMEOUT(!lista->expedienteCalculando() && lista->clavesFilas().size() == 4, 5000);
        QCOMPARE(lista->clavesFilas(), (QStringList{"h:exp:srv-2", "h:exp:srv-1", "hp:exp:srv-1:10:e", "gd:2@3"}));
        QTest::mouseClick(lista->viewport(), Qt::LeftButton, {}, centro(lista, 2, PagosCompactaDelegate::Parte::cabeceraPago));
        // Collapsing changes the end of the key from e to c but not the number of rows, because
        // the payment's lines are drawn inside the header's own row. Expense 2 is therefore still
        // row 3 for the next click.
        QCOMPARE(lista->clavesFilas().at(2), QStringLiteral("hp:exp:srv-1:10:c"));
        QTest::mouseClick(lista->viewport(), Qt::LeftButton, {}, centro(lista, 3, PagosCompactaDelegate::Parte::tarjeta));
        QCOMPARE(f.seleccion, QSet<qint64>{2});
        saveSnapshot(lista, QStringLiteral("pagos_compacta_servicio_%1").arg(ancho));

        // A local confirmation: same ids, a new revision.
        f.service.on("POST", pagoConfirmarPath(10),
                     FakeResponse::json(200, "{\"data\":{\"id_pago\":10,\"monto\":100,\"estado\":\"confirmado\","
                                             "\"fecha_pago\":\"2025-03-06\"}}"));
        // The expense reload that follows the confirmation is held back, so what the paid view
        // shows next must come from the change made locally and not from a fresh answer, which
        // would still describe a draft.
        f.service.on("GET", kPagosGastos, FakeResponse::json(200, gastos()).heldBack());
        runTask(f.controller->confirmarPagoBorrador(10));
        // The earlier click left this subgroup collapsed in the shared set. Toggling its key opens
        // it again, which is why the key looked up below ends in e.
        f.colapsados.alternar(pagoSubgrupoKey(QStringLiteral("exp:srv-1"), 10));
        f.mostrar(lista, PagosListadoVista::pagados);
        QTRY_VERIFY_WITH_TIMEOUT(!lista->expedienteCalculando(), 5000);
        const int sub = int(lista->clavesFilas().indexOf(QStringLiteral("hp:exp:srv-1:10:e")));
        QVERIFY(sub >= 0);
        const PagosCompactaSlot slot = lista->modelo()->fila(sub).slot;
        // The confirmation moved the payment's id out of `idPagoBorrador` and into
        // `idPagoReferenciaComprobantes`. If the list reused rows cached from the draft, the old
        // id would still be here, as the ids of expense and payment did not change.
        QCOMPARE(slot.gastos.size(), 1);
        QCOMPARE(slot.gastos.first().idPagoReferenciaComprobantes, std::optional<qint64>(10));
        QVERIFY(!slot.gastos.first().idPagoBorrador);
        // The confirmed line opens its payment read-only.
        QTest::mouseClick(lista->viewport(), Qt::LeftButton, {}, centro(lista, sub, PagosCompactaDelegate::Parte::tarjeta, 0));
        QCOMPARE(f.abiertos, QList<qint64>{10});
        // The held answer is let go and waited for, so that no request is still pending when the
        // fixture is destroyed.
        f.service.releaseHeld();
        QTRY_COMPARE_WITH_TIMEOUT(f.service.heldCount(), 0, 10000);
    }

    void filaDeExpedienteYMes()
    {
        useTheme(false);
        Fixture f;
        QWidget ventana;
        ventana.resize(420, 600);
        std::optional<QString> filtro;
        PorPagarNarrowExpedienteMesRow::Enlaces enlaces;
        // The row keeps no filter of its own that the test could trust: it reads and writes this
        // variable through the two callbacks, and the checks below look at the variable.
        enlaces.filtro = [&] { return filtro; };
        enlaces.setFiltro = [&](const std::optional<QString> &v) { filtro = v; };
        // 52 is the height, also used in the geometry, and 10 is the gap between the two halves.
        // At 404 pixels wide the field at rest takes (404 - 10) / 2 = 197.
        auto *fila = new PorPagarNarrowExpedienteMesRow(f.controller.get(), enlaces, 52, 10, true, &ventana);
        fila->setGeometry(8, 8, 404, 52);
        ventana.show();
        QVERIFY(QTest::qWaitForWindowExposed(&ventana));
        QList<QString> etiquetas;
        for (const PagosExpedienteEntrada &e : fila->entradas())
            etiquetas << e.etiqueta;
        QCOMPARE(etiquetas, (QList<QString>{"Todos los expedientes", "SRV-2", "SRV-1"}));
        QTRY_COMPARE_WITH_TIMEOUT(fila->campo()->text(), QStringLiteral("Todos los expedientes"), 5000);
        QCOMPARE(fila->botonMes()->text(), QStringLiteral("Marzo 2025"));
        // No month chosen: all months; the button waits while the controller loads.
        f.controller->setMesesFiltro(std::nullopt);
        // The order of the two waits matters. Waiting first for the button to be disabled proves
        // that a load began; waiting only for it to be enabled could pass before the load had
        // started.
        QTRY_VERIFY_WITH_TIMEOUT(!fila->botonMes()->isEnabled(), 5000);
        QTRY_VERIFY_WITH_TIMEOUT(fila->botonMes()->isEnabled(), 10000);
        QCOMPARE(fila->botonMes()->text(), QStringLiteral("Todos los meses"));
        QCOMPARE(fila->campo()->width(), (404 - 10) / 2);
        QVERIFY(!fila->botonSufijo()->isVisible());
        saveSnapshot(&ventana, QStringLiteral("pagos_fila_expediente_colapsada"));

        // A tap past the view toggle widens it over the month, empty and focused.
        QWidget *tapa = fila->findChild<QWidget *>(QStringLiteral("pagosExpedienteTapa"));
        QVERIFY(tapa && tapa->isVisible());
        // The click lands on the cover and not on the field itself. Its y of 26 is the middle of
        // the 52 pixel row.
        QTest::mouseClick(tapa, Qt::LeftButton, {}, QPoint(20, 26));
        QVERIFY(fila->expandido());
        QTRY_COMPARE_WITH_TIMEOUT(fila->campo()->width(), 404, 5000);
        QTRY_VERIFY_WITH_TIMEOUT(fila->campo()->text().isEmpty() && fila->campo()->hasFocus(), 5000);
        QCOMPARE(fila->botonSufijo()->toolTip(), QString());

        // Typing narrows the entries; choosing one keeps the row wide.
        QTest::keyClicks(fila->campo(), QStringLiteral("srv-2"));
        QTRY_VERIFY_WITH_TIMEOUT(fila->menu() && fila->menu()->isOpen(), 5000);
        QListView *opciones = fila->menu()->listView();
        // Lower case text finds "SRV-2", so case is ignored, and the entry for all the expedientes
        // is dropped too as it does not match.
        QCOMPARE(opciones->model()->rowCount(), 1);
        QTest::mouseClick(opciones->viewport(), Qt::LeftButton, {}, opciones->visualRect(opciones->model()->index(0, 0)).center());
        // The filter receives the entry's key, with its prefix and in lower case, while the field
        // shows the label.
        QCOMPARE(filtro, std::optional<QString>(QStringLiteral("exp:srv-2")));
        QTRY_COMPARE_WITH_TIMEOUT(fila->campo()->text(), QStringLiteral("SRV-2"), 5000);
        QVERIFY(fila->expandido());
        QCOMPARE(fila->botonSufijo()->toolTip(), QStringLiteral("Quitar filtro de expediente"));
        saveSnapshot(&ventana, QStringLiteral("pagos_fila_expediente_filtrada"));

        // The clear button: no filter, "Todos los expedientes", narrow again.
        QTest::mouseClick(fila->botonSufijo(), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(!fila->expandido(), 5000);
        QCOMPARE(filtro, std::nullopt);
        QTRY_COMPARE_WITH_TIMEOUT(fila->campo()->text(), QStringLiteral("Todos los expedientes"), 5000);
        QTRY_COMPARE_WITH_TIMEOUT(fila->campo()->width(), (404 - 10) / 2, 5000);
        QVERIFY(!fila->campo()->hasFocus());
    }

    void campoEnReposo_data()
    {
        // The first two rows are 114 pixels narrower than their windows. Half of 486 less the gap
        // leaves the field 238 pixels, and 240 leaves it only 115, where the text no longer fits.
        QTest::addColumn<int>("fila");
        QTest::addColumn<bool>("entera");
        // The row as a 600 and a 760 px window give it; then far narrower.
        QTest::newRow("600") << 486 << true;
        QTest::newRow("760") << 646 << true;
        QTest::newRow("muy angosta") << 240 << false;
    }

    // At rest the field shows "Todos los expedientes" whole where it has the
    // room, and otherwise cut with an ellipsis; its text stays whole.
    void campoEnReposo()
    {
        QFETCH(int, fila);
        QFETCH(bool, entera);
        useTheme(false);
        Fixture f;
        QWidget ventana;
        // The extra 16 pixels are the margin of 8 on each side of the row.
        ventana.resize(fila + 16, 200);
        PorPagarNarrowExpedienteMesRow::Enlaces enlaces;
        enlaces.filtro = [] { return std::optional<QString>(); };
        enlaces.setFiltro = [](const std::optional<QString> &) {};
        auto *row = new PorPagarNarrowExpedienteMesRow(f.controller.get(), enlaces, 52, 10, true, &ventana);
        row->setGeometry(8, 8, fila, 52);
        ventana.show();
        QVERIFY(QTest::qWaitForWindowExposed(&ventana));
        const QString todos = QStringLiteral("Todos los expedientes");
        QTRY_COMPARE_WITH_TIMEOUT(row->campo()->text(), todos, 5000);
        if (entera)
            QCOMPARE(row->campoTextoVisible(), todos);
        else
            QVERIFY2(row->campoTextoVisible().endsWith(QChar(0x2026)), qPrintable(row->campoTextoVisible()));
    }

    void entradasYAltura()
    {
        // An expense without a service code gets the "Sin expediente" entry. It is passed last but
        // must come out second, right after the entry for all, so the order does not simply follow
        // the input.
        GastoPendiente sin;
        sin.idGasto = 9;
        GastoPendiente con = sin;
        con.idGasto = 4;
        con.servicioCodigo = QStringLiteral("SRV-4");
        const QList<PagosExpedienteEntrada> entradas = entradasFiltroExpediente({con, sin});
        QCOMPARE(entradas.size(), 3);
        QCOMPARE(entradas.at(1), (PagosExpedienteEntrada{kPagosSinExpediente, QStringLiteral("Sin expediente")}));
        QCOMPARE(filtrarEntradasExpediente(entradas, QStringLiteral("srv")).size(), 1);
        QCOMPARE(filtrarEntradasExpediente(entradas, QString()).size(), 3);
        // 304 is 38 percent of 800. The same share would give 152 for 400 and 760 for 2000, so the
        // other two results fit a floor of 220 and a ceiling of 400.
        QCOMPARE(alturaMenuExpediente(400), 220);
        QCOMPARE(alturaMenuExpediente(800), 304);
        QCOMPARE(alturaMenuExpediente(2000), 400);
    }
};

KORVAN_UI_TEST_MAIN(TstPagosCompactaServicio)

} // namespace tst_pagos_compacta_servicio

#include "tst_pagos_compacta_servicio.moc"
