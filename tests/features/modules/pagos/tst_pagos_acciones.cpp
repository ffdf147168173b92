/*
 * Drives the payment actions behind the register button against a fake HTTP service: ticking
 * expenses, the button's menu, the payment sheet, closing by exception, and voucher viewing and
 * thumbnails. Each test builds a Fixture, which registers the answers and loads the controller
 * through them. Flows that open a dialog are started through EnCurso, since they end only after
 * the dialog is answered: the test polls for the dialog, checks what it was given, closes it and
 * waits for the flow's end. All tests share the same two payments and five expenses, so a changed
 * amount or link moves many expectations.
 */
#include "features/finance/ui/finanzas_documentos_hub.h"
#include "features/general/ui/modal_panel_route.h"
#include "features/modules/caja_bancos/repositories/caja_bancos_repository.h"
#include "features/modules/cobros/repositories/cobros_repository.h"
#include "features/modules/empresa/repositories/empresa_repository.h"
#include "features/modules/finanzas/finanzas_periodo_store.h"
#include "features/modules/finanzas/finanzas_tesoreria_sync.h"
#include "features/modules/pagos/controllers/pagos_controller.h"
#include "features/modules/pagos/ui/pagos_acciones_pago.h"
#include "features/modules/pagos/ui/pagos_borrador_fab_menu.h"
#include "features/modules/pagos/ui/pagos_operaciones_view.h"
#include "features/modules/pagos/ui/pagos_voucher_miniatura_tile.h"
#include "register_ui_test_support.h"
#include "routes/empresa_routes.h"
#include "routes/pagos_routes.h"
#include "sample_files.h"
#include "services/session/permissions_notifier.h"
#include "snapshot.h"
#include "task_runner.h"
#include "theme_test_support.h"
#include "widgets/circular_progress_indicator.h"

#include <QBuffer>
#include <QDialog>
#include <QImage>
#include <QPainter>
#include <QSignalSpy>
#include <QJsonObject>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include "test_main.h"

#include <memory>

namespace tst_pagos_acciones {

using namespace test_routes;
using namespace test_support;

namespace {

// 1 is all in draft 7; 2 owes 40 after confirmed 9 paid 60; 3 is free; 4 is
// free in dollars; 5 was paid whole by confirmed 9.
const char *kGastosJson =
    "["
    "{\"id_gasto\":1,\"monto_total\":100,\"pendiente\":100,\"monto_en_borrador\":100,\"id_pago_borrador\":7,"
    "\"descripcion\":\"Peaje\"},"
    "{\"id_gasto\":2,\"monto_total\":100,\"pendiente\":40,\"pagado\":60,\"id_pago_referencia_comprobantes\":9,"
    "\"pago_voucher_file_id\":\"f9\"},"
    "{\"id_gasto\":3,\"monto_total\":100,\"pendiente\":100},"
    "{\"id_gasto\":4,\"monto_total\":50,\"pendiente\":50,\"moneda\":\"USD\"},"
    "{\"id_gasto\":5,\"monto_total\":100,\"pendiente\":0,\"pagado\":100,\"id_pago_referencia_comprobantes\":9}"
    "]";
// Draft 7 covers expense 1 whole, 100 of 100. The text is spliced into the payment list, the
// grouped list and the single-payment answer, so the three agree. It names no voucher file, which
// is why its thumbnail tile is expected to be empty.
const char *kPago7 = "{\"id_pago\":7,\"monto\":100,\"estado\":\"borrador\",\"fecha_pago\":\"2025-03-08\","
                     "\"id_instrumento_libro\":40,\"metodo\":\"transferencia\"}";
// The 160 are 60 for expense 2 plus 100 for expense 5, matching `pagado` of both. Expense 2
// carries the same file id, and `nombre_pdf_voucher` is the text the document hub shows as its
// subtitle.
const char *kPago9 = "{\"id_pago\":9,\"monto\":160,\"estado\":\"confirmado\",\"fecha_pago\":\"2025-03-05\","
                     "\"id_instrumento_libro\":40,\"referencia\":\"OP-9\",\"pago_file_id\":\"f9\","
                     "\"nombre_pdf_voucher\":\"recibo\"}";

// `filas` is pasted in as it is, so it must already be a complete JSON array.
QByteArray lista(const QByteArray &filas)
{
    return "{\"data\":" + filas + "}";
}

// Members are destroyed in reverse order, so `acciones` goes first, while the controller and the
// window it was given still exist. Keep it the last member.
struct Fixture : RegisterServiceFixture
{
    // `periodo` and `tesoreria` do not appear in the list, but they are declared before
    // `controller` and so are already built when it receives them.
    Fixture()
        : RegisterServiceFixture(QDateTime(QDate(2025, 3, 10), QTime(15, 0), Qt::UTC))
        , pagos(api<PagosApi>())
        , empresa(api<EmpresaApi>())
        , cobros(api<CobrosApi>())
        , cajaBancos(api<CajaBancosApi>())
        , controller(pagos, empresa, periodo, tesoreria)
    {
        // The only account, 4, stands on instrument 40, which both payments name. The tests
        // therefore expect account 4 for a new registration as well as for draft 7.
        service.on("GET", kEmpresaCuentas,
                   FakeResponse::json(200, lista("[{\"id_cuenta\":4,\"banco\":\"BCP\",\"id_instrumento\":40}]")));
        service.on("GET", kPagosGastos, FakeResponse::json(200, lista(kGastosJson)));
        service.on("GET", kPagos, FakeResponse::json(200, lista(QByteArray("[") + kPago7 + "," + kPago9 + "]")));
        // Only this answer tells how much of a payment went to which expense. Its order matters:
        // tests take draft 7 with `at(0)` and payment 9 with `at(1)`.
        service.on("GET", kPagosAgrupados,
                   FakeResponse::json(200, lista(QByteArray("[{\"pago\":") + kPago7 +
                                                 ",\"gastos\":[{\"id_gasto\":1,\"monto_total\":100,"
                                                 "\"monto_aplicado_en_pago\":100}]},"
                                                 "{\"pago\":" + kPago9 +
                                                 ",\"gastos\":[{\"id_gasto\":2,\"monto_total\":100,"
                                                 "\"monto_aplicado_en_pago\":60},{\"id_gasto\":5,\"monto_total\":100,"
                                                 "\"monto_aplicado_en_pago\":100}]}]")));
        // `items` is empty in both single-payment answers, so the expenses that a sheet shows
        // cannot come from this route.
        service.on("GET", pagoPath(7),
                   FakeResponse::json(200, QByteArray("{\"pago\":") + kPago7 + ",\"items\":[]}"));
        service.on("GET", pagoPath(9),
                   FakeResponse::json(200, QByteArray("{\"pago\":") + kPago9 + ",\"items\":[]}"));
        service.on("GET", kEmpresaBilleteras,
                   FakeResponse::json(200, lista("[]")));
        service.on("GET", kEmpresaInstrumentos,
                   FakeResponse::json(200, lista("[]")));
        // The balance of 500 is above both payments, 100 and 160.
        service.on("GET", pagosSaldoInstrumentoPath(40),
                   FakeResponse::json(200, "{\"saldo\":500}"));

        // The button gets a real place in a shown window because the menu test measures the menu
        // against it. Its right edge is at 960 of 1000 and its bottom at 668 of 700.
        pantalla = new QWidget(&ventana.window);
        pantalla->resize(1000, 700);
        boton = new QPushButton(QStringLiteral("Registrar pago"), pantalla);
        boton->setGeometry(760, 620, 200, 48);
        ventana.window.show();
        pantalla->show();

        // These callbacks read the fixture when they are called and copy nothing now, so a test
        // can still set `vista` or the permissions after construction.
        PagosAccionesEntorno e;
        e.lookup = [this] {
            return PagosCtrlLookup::from(PagosListas{controller.gastos(), controller.pagos(),
                                                     controller.pagosAgrupados(), controller.revisionDatos()});
        };
        e.vista = [this] { return vista; };
        e.pagadosPorOperacion = [] { return false; };
        // The struct carries pointers into the fixture, so a sheet opened with it must be closed
        // before the members go; the destructor sees to that.
        e.deps = [this] {
            return RegistrarPagoDependencias{&controller, &pagos, &empresa, &cobros, &cajaBancos, &periodo, &permisos};
        };
        // Only counts the requests to rebuild; nothing is redrawn here.
        e.reconstruir = [this] { ++reconstrucciones; };
        // `acciones` is still null at this line. The lambda reads the pointer when called, so
        // loads that may invalidate caches belong after the assignment below.
        e.invalidarCaches = [this](bool todas) { acciones->miniaturas().invalidar(todas); };
        acciones = std::make_unique<PagosAccionesPago>(pantalla, controller, std::move(e));

        // The loads come last and run to their end: by now the routes are registered and the
        // callbacks have an object to reach. A test body thus starts with filled lists.
        controller.syncEjecutorasPermitidas(std::nullopt);
        runTask(controller.loadCuentas());
        runTask(controller.recargarDatos());
    }
    ~Fixture()
    {
        // Closes dialogs still open, for instance after a failed check has left the test early.
        // The body of a destructor runs before the members are destroyed, so the sheets still find
        // the controller and the repositories while they close.
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *d = qobject_cast<QDialog *>(w); d && d->isVisible())
                d->reject();
    }

    GastoPendiente gasto(qint64 id) const
    {
        // Gives a copy, which a test may alter without touching the controller's list. An unknown
        // id yields a default-made expense, not a failure.
        for (const GastoPendiente &g : controller.gastos())
            if (g.idGasto == id)
                return g;
        return {};
    }
    void marcar(std::initializer_list<qint64> ids)
    {
        // Ticks one id after the other through the toggle of the actions, so its rules apply: an
        // expense it refuses is simply missing from the selection afterwards.
        for (qint64 id : ids)
            acciones->toggleGastoSeleccion(gasto(id), true);
    }
    void permitirConfirmar()
    {
        // Call it before the menu is opened. Without this right the exception button is there but
        // disabled, as `menuParcial` checks.
        permisos.applyFromMe(QJsonObject{{QStringLiteral("puede_confirmar"), true}});
    }

    PagosRepository pagos;
    EmpresaRepository empresa;
    CobrosRepository cobros;
    CajaBancosRepository cajaBancos;
    FinanzasPeriodoStore periodo;
    FinanzasTesoreriaSync tesoreria;
    PagosController controller;
    PermissionsNotifier permisos;
    PageHostWindow ventana;
    QWidget *pantalla = nullptr;
    QPushButton *boton = nullptr;
    // The view decides what the same ticks lead to: with 2 and 3 ticked, `porPagar` opens a new
    // payment's sheet and `parcial` opens the menu. Set another view before starting the flow.
    PagosListadoVista vista = PagosListadoVista::porPagar;
    int reconstrucciones = 0;
    std::unique_ptr<PagosAccionesPago> acciones;
};

// Runs a flow without waiting for it: the sheets it opens are answered by the test.
struct EnCurso
{
    // The task is awaited by a small coroutine that starts at once and runs to its first wait.
    // Control then returns to the test while the dialog is up.
    explicit EnCurso(QCoro::Task<void> task)
    {
        // The lambda must capture nothing: it is a temporary, gone while its coroutine is still
        // suspended, and captures would go with it. Parameters are kept in the coroutine's own
        // frame.
        [](QCoro::Task<void> t, std::shared_ptr<bool> fin) -> QCoro::Task<void> {
            try {
                co_await std::move(t);
            } catch (...) {
                // A flow that throws also reaches `*fin = true`, so a wait on `fin()` ends for it
                // too; this warning tells the two endings apart.
                qWarning("flow failed");
            }
            *fin = true;
        }(std::move(task), terminado);
    }
    // Shared with the coroutine, which may finish after this object is gone, for example when a
    // failed check leaves the test early.
    std::shared_ptr<bool> terminado = std::make_shared<bool>(false);
    bool fin() const { return *terminado; }
};

QDialog *dialogoVisible(const QString &nombre)
{
    // Hidden dialogs are skipped, so one that is closed but not yet deleted is not found again.
    // The null result for "none" lets the polling macros use the call directly.
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *d = qobject_cast<QDialog *>(w); d && d->isVisible() && d->objectName() == nombre)
            return d;
    return nullptr;
}

RegistrarPagoSheet *sheetAbierto()
{
    // Null both while the dialog is not up and while it holds no sheet, so polling on this waits
    // for both.
    QDialog *d = dialogoVisible(QStringLiteral("registrarPagoDialog"));
    return d ? d->findChild<RegistrarPagoSheet *>() : nullptr;
}

QList<qint64> idsDe(const QList<GastoPendiente> &gastos)
{
    // Keeps order and duplicates, so the comparisons in the tests also fix the order of the
    // expenses.
    QList<qint64> out;
    for (const GastoPendiente &g : gastos)
        out << g.idGasto;
    return out;
}

QStringList textos(QWidget *raiz, const QString &nombre)
{
    // Gives an empty list when no label has that name, which is how `vouchers` checks that the hub
    // has no subtitle.
    QStringList out;
    for (QLabel *l : raiz->findChildren<QLabel *>(nombre))
        out << l->text();
    return out;
}

void cerrarSheet(const EnCurso &flujo)
{
    // The check macros return from the function they stand in, which compiles only because this
    // helper returns void. Rejecting the dialog may leave the flow with work for the event loop,
    // hence the polling wait for its end.
    QDialog *d = dialogoVisible(QStringLiteral("registrarPagoDialog"));
    QVERIFY(d);
    d->reject();
    QTRY_VERIFY_WITH_TIMEOUT(flujo.fin(), 10000);
}

// The screen's thumbnail cache, as the screen hands it to its cards.
PagosMiniaturaFuente fuenteDe(PagosAccionesPago &acciones)
{
    // Both callbacks hold a reference to the actions, so tiles built with this source must go
    // before the fixture does. `terminada` asks the cache about one payment; `cargar` returns the
    // task that brings the picture.
    PagosMiniaturaFuente fuente;
    fuente.terminada = [&acciones](qint64 idPago) { return acciones.miniaturas().terminada(idPago); };
    fuente.cargar = [&acciones](const PagoConGastosGrupo &g) { return acciones.miniaturaVoucherGrupo(g); };
    return fuente;
}

// A receipt-like picture the service sends as the voucher.
FakeResponse imagenVoucher()
{
    QImage img(300, 420, QImage::Format_RGB32);
    img.fill(Qt::white);
    QPainter p(&img);
    p.fillRect(0, 0, 300, 70, QColor(0x1565C0));
    // Bars start at 110, 146 and so on up to 398. The last one fills rows 398 to 409 and stays
    // inside the 420 rows.
    for (int y = 110; y < 400; y += 36)
        p.fillRect(30, y, 240, 12, QColor(0xB0BEC5));
    // The painter has to let go of the image before it is read for encoding.
    p.end();
    return FakeResponse{200, test_support::pngOf(img), {{"Content-Type", "image/png"}}};
}

bool conAnillo(const PagosVoucherMiniaturaTile &tile)
{
    // Asks `isHidden` and not `isVisible`: a child of a tile that is not shown yet is never
    // visible, and the tests check the ring on such tiles.
    const auto *anillo = tile.findChild<CircularProgressIndicator *>();
    return anillo && !anillo->isHidden();
}

} // namespace

// Each slot builds its own Fixture, so the selection, the thumbnail cache and the request counts
// start fresh. A slot ending in `_data` fills the table for the slot of the same name.
class TstPagosAcciones : public QObject
{
    Q_OBJECT
private slots:
    void marcarYCuenta();
    void borradorSinSaldoAbreElBorrador();
    void confirmadosConSaldoAbrenPagoNuevo();
    void menuParcial();
    void cierrePorExcepcion_data();
    void cierrePorExcepcion();
    void soloLectura();
    void vouchers();
    void miniaturaFallidaSeReintenta();
    void miniaturaCompartida();
    void miniaturaFallidaMuestraPdf();
    void miniaturaSnapshots();
};

// A selection holds one currency. Expense 3 names none and 4 is in dollars, so ticking 4 after 3
// is refused with a toast and the selection stays at 3.
void TstPagosAcciones::marcarYCuenta()
{
    Fixture f;
    f.marcar({3});
    QCOMPARE(f.acciones->seleccion().gastoIds(), QList<qint64>{3});
    // One accepted tick asks for exactly one rebuild.
    QCOMPARE(f.reconstrucciones, 1);
    f.marcar({4});
    QTRY_COMPARE_WITH_TIMEOUT(lastToast(), QStringLiteral("Solo puedes seleccionar gastos con la misma moneda en un mismo pago."), 5000);
    QCOMPARE(f.acciones->seleccion().gastoIds(), QList<qint64>{3});
    QCOMPARE(f.acciones->cuentaParaRegistrarPago()->idCuenta, qint64(4));
    f.acciones->clearSelectedGastos();
    QVERIFY(f.acciones->seleccion().vacia());
}

// Expense 1 has 100 pending and 100 in draft 7, so 100 - 100 = 0 is left for a new payment and the
// draft is the only way on.
void TstPagosAcciones::borradorSinSaldoAbreElBorrador()
{
    Fixture f;
    f.vista = PagosListadoVista::todos;
    f.marcar({1});
    EnCurso flujo(f.acciones->abrirMenuBorradorONuevoPago(f.boton));
    // No menu: the one draft opens at once, for editing.
    QTRY_VERIFY_WITH_TIMEOUT(sheetAbierto(), 10000);
    QVERIFY(!dialogoVisible(QStringLiteral("pagosBorradorFabMenuRoute")));
    // `in` refers into the open sheet, so every check on it stands before `cerrarSheet`.
    const RegistrarPagoEntrada &in = sheetAbierto()->form().entrada();
    QCOMPARE(in.grupo->pago.idPago, qint64(7));
    QCOMPARE(idsDe(in.gastos), QList<qint64>{1});
    QVERIFY(!in.soloLectura);
    // Draft 7 names instrument 40, which belongs to account 4.
    QCOMPARE(in.cuentaInicial.idCuenta, qint64(4));
    cerrarSheet(flujo);
}

// Expense 2 still owes 40 and 3 owes 100, and neither is in a draft. In the default view this
// leads straight to a new payment for both, without a group, although payment 9 already holds part
// of 2.
void TstPagosAcciones::confirmadosConSaldoAbrenPagoNuevo()
{
    Fixture f;
    f.marcar({2, 3});
    EnCurso flujo(f.acciones->abrirMenuBorradorONuevoPago(f.boton));
    QTRY_VERIFY_WITH_TIMEOUT(sheetAbierto(), 10000);
    const RegistrarPagoEntrada &in = sheetAbierto()->form().entrada();
    QVERIFY(!in.grupo);
    QCOMPARE(idsDe(in.gastos), (QList<qint64>{2, 3}));
    QCOMPARE(in.contexto, RegistrarPagoSheetContexto::alta);
    cerrarSheet(flujo);
}

// The same ticks as in the test above, now in the partial view. Expense 2 brings payment 9 as the
// single row; expense 3 has no payment and adds none.
void TstPagosAcciones::menuParcial()
{
    for (bool dark : {false, true}) {
        // The theme is set before the fixture builds its widgets, and each pass gets a new
        // fixture, so nothing keeps the colours of the pass before.
        useTheme(dark);
        Fixture f;
        f.vista = PagosListadoVista::parcial;
        f.marcar({2, 3});
        EnCurso flujo(f.acciones->abrirMenuBorradorONuevoPago(f.boton));
        QTRY_VERIFY_WITH_TIMEOUT(dialogoVisible(QStringLiteral("pagosBorradorFabMenuRoute")), 10000);
        ModalPanelRoute *ruta = PagosBorradorFabMenu::rutaAbierta();
        auto *menu = qobject_cast<PagosBorradorFabMenu *>(ruta->panel());
        QCOMPARE(menu->filas().size(), 1);
        QCOMPARE(menu->filas().first()->titulo(), QStringLiteral("Ref: OP-9"));
        QVERIFY(menu->nuevoPagoButton());
        // Shown, but closed without the right to confirm.
        QVERIFY(menu->excepcionButton());
        QVERIFY(!menu->excepcionButton()->isEnabled());
        // It hangs from the register button: its bottom-right corner 16 px right and 10 px above its top-right.
        QTRY_VERIFY_WITH_TIMEOUT(ruta->panel()->geometry().bottomRight().y() + 1
                                     == f.boton->mapTo(&f.ventana.window, QPoint(0, 0)).y() - 10, 5000);
        // Taken once the position has settled and before the click on the row below.
        saveSnapshot(ruta, dark ? QStringLiteral("pagos_menu_registrados_oscuro")
                                : QStringLiteral("pagos_menu_registrados_claro"));
        QTest::mouseClick(menu->filas().first(), Qt::LeftButton);
        // The payment opens with the ticked expenses it holds.
        QTRY_VERIFY_WITH_TIMEOUT(sheetAbierto(), 10000);
        QCOMPARE(sheetAbierto()->form().entrada().grupo->pago.idPago, qint64(9));
        // Payment 9 also holds expense 5, which is not ticked, and expense 3 is ticked but not in
        // the payment. Only 2 is in both sets.
        QCOMPARE(idsDe(sheetAbierto()->form().entrada().gastos), QList<qint64>{2});
        QCOMPARE(sheetAbierto()->form().entrada().contexto, RegistrarPagoSheetContexto::parcial);
        cerrarSheet(flujo);
    }
    // The theme is set outside the fixture, so it is put back for the tests that follow.
    useTheme(false);
}

// Each row pairs an answer of the service with the toast and the state of the selection after it.
// The toast counts the ids in the answer, not the ticks: with 2 and 3 ticked and `[2]` returned,
// it speaks of one.
void TstPagosAcciones::cierrePorExcepcion_data()
{
    QTest::addColumn<QByteArray>("respuesta");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("toast");
    QTest::addColumn<bool>("vacia");
    QTest::newRow("two closed") << QByteArray("{\"data\":{\"ids_gasto\":[2,3]}}") << 200
                                << "Cierre por excepción registrado en 2 gastos" << true;
    QTest::newRow("one closed") << QByteArray("{\"data\":{\"ids_gasto\":[2]}}") << 200
                                << "Cierre por excepción registrado" << true;
    // A 200 with an empty list counts as a failure: the toast gives the conditions and the ticks
    // are kept.
    QTest::newRow("nothing closed") << QByteArray("{\"data\":{\"ids_gasto\":[]}}") << 200
                                    << "No se pudo registrar la excepción. El gasto debe tener al menos un abono "
                                       "(borrador o confirmado) y el comprometido debe diferir de lo aplicado."
                                    << false;
}

// Walks the whole way from the menu through the exception sheet to the POST. The right to confirm
// is given first, because the button must already be enabled when the menu comes up.
void TstPagosAcciones::cierrePorExcepcion()
{
    QFETCH(QByteArray, respuesta);
    QFETCH(int, status);
    QFETCH(QString, toast);
    QFETCH(bool, vacia);
    Fixture f;
    f.permitirConfirmar();
    f.service.on("POST", kPagosCerrarSinPago, FakeResponse::json(status, respuesta));
    f.vista = PagosListadoVista::parcial;
    f.marcar({2, 3});
    EnCurso flujo(f.acciones->abrirMenuBorradorONuevoPago(f.boton));
    QTRY_VERIFY_WITH_TIMEOUT(dialogoVisible(QStringLiteral("pagosBorradorFabMenuRoute")), 10000);
    auto *menu = qobject_cast<PagosBorradorFabMenu *>(PagosBorradorFabMenu::rutaAbierta()->panel());
    QVERIFY(menu->excepcionButton()->isEnabled());
    QTest::mouseClick(menu->excepcionButton(), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(dialogoVisible(QStringLiteral("excepcionSheetRoute")), 10000);
    QDialog *excepcion = dialogoVisible(QStringLiteral("excepcionSheetRoute"));
    // The summary lists both mismatched expenses; the one without text by its id.
    QVERIFY(excepcion->findChildren<QWidget *>(QStringLiteral("excepcionDetalle")).size() >= 2);
    QTest::mouseClick(excepcion->findChild<QPushButton *>(QStringLiteral("excepcionConfirmar")), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(flujo.fin(), 10000);
    QTRY_COMPARE_WITH_TIMEOUT(lastToast(), toast, 5000);
    QCOMPARE(f.acciones->seleccion().vacia(), vacia);
    // The request names both ticked ids in every row, whatever the answer says was closed.
    QVERIFY(f.service.requestsTo("POST", kPagosCerrarSinPago).first().body.contains("\"ids_gasto\":[2,3]"));
}

// Expense 5 has nothing pending, so in the paid view it cannot be ticked; it can only be looked at
// through payment 9.
void TstPagosAcciones::soloLectura()
{
    Fixture f;
    f.vista = PagosListadoVista::pagados;
    // The line is taken from the list made for the paid view, not from `controller.gastos()`, so
    // the test passes on what that view would show.
    const auto ctrl = PagosCtrlLookup::from(
        PagosListas{f.controller.gastos(), f.controller.pagos(), f.controller.pagosAgrupados(), 1});
    GastoPendiente linea;
    for (const GastoPendiente &l : fuenteGastosParaListado(*ctrl, PagosListadoVista::pagados))
        if (l.idGasto == 5)
            linea = l;
    QVERIFY(!f.acciones->gastoPermiteSeleccionEnUi(linea));
    EnCurso flujo(f.acciones->abrirPagoConfirmadoSoloLecturaDesdeLinea(linea, std::nullopt));
    QTRY_VERIFY_WITH_TIMEOUT(sheetAbierto(), 10000);
    QVERIFY(f.acciones->abriendoPagoConsulta());
    QVERIFY(sheetAbierto()->form().entrada().soloLectura);
    // The sheet holds the whole of payment 9, although only the line of expense 5 was opened.
    QCOMPARE(idsDe(sheetAbierto()->form().entrada().gastos), (QList<qint64>{2, 5}));
    // Read-only: 92 % of the window's height.
    QCOMPARE(dialogoVisible(QStringLiteral("registrarPagoDialog"))->height(), qRound(0.92 * f.ventana.window.height()));
    // A second tap while it is up opens nothing more.
    EnCurso segundo(f.acciones->abrirPagoConfirmadoSoloLecturaDesdeLinea(linea, std::nullopt));
    // No polling here: the second call has to end before the constructor returns, while the first
    // sheet still keeps `abriendoPagoConsulta` true.
    QVERIFY(segundo.fin());
    cerrarSheet(flujo);
    QVERIFY(!f.acciones->abriendoPagoConsulta());

    // A confirmed payment the groups do not hold.
    GastoPendiente otra = linea;
    // Payment 99 is in none of the loaded lists. Handing it over as a confirmed payment is not
    // enough: the flow ends with a toast and waits for no dialog.
    otra.idPagoReferenciaComprobantes = 99;
    Pago ajeno;
    ajeno.idPago = 99;
    ajeno.estado = QStringLiteral("confirmado");
    EnCurso tercero(f.acciones->abrirPagoConfirmadoSoloLecturaDesdeLinea(otra, ajeno));
    QTRY_VERIFY_WITH_TIMEOUT(tercero.fin(), 5000);
    QTRY_COMPARE_WITH_TIMEOUT(lastToast(), QStringLiteral("No se encontró el pago confirmado."), 5000);
}

// Expense 2 and payment 9 both name file f9, yet the hub lists a single document.
void TstPagosAcciones::vouchers()
{
    Fixture f;
    EnCurso flujo(f.acciones->verVoucherGasto(f.gasto(2)));
    QWidget *hub = nullptr;
    // The condition both finds and stores the hub and runs again at each poll, so `hub` is set
    // once the wait succeeds.
    QTRY_VERIFY_WITH_TIMEOUT((hub = [] {
                                 for (QWidget *w : QApplication::allWidgets())
                                     if (w->objectName() == QLatin1String("finanzasDocumentosHub") && w->isVisible())
                                         return w;
                                 return static_cast<QWidget *>(nullptr);
                             }()),
                             10000);
    QCOMPARE(textos(hub, QStringLiteral("finanzasHubTitulo")), QStringList{"Documentos del pago"});
    QCOMPARE(textos(hub, QStringLiteral("finanzasDocumentoTitulo")), QStringList{"Voucher de tesorería"});
    QCOMPARE(textos(hub, QStringLiteral("finanzasDocumentoSubtitulo")), QStringList{"recibo"});
    QVERIFY(textos(hub, QStringLiteral("finanzasHubSubtitulo")).isEmpty());
    // The hub was looked up as a plain widget, so the dialog to close is reached through its
    // window.
    qobject_cast<QDialog *>(hub->window())->reject();
    QTRY_VERIFY_WITH_TIMEOUT(flujo.fin(), 10000);

    // Only a fiscal voucher: the user is sent to the vouchers module.
    GastoPendiente fiscal = f.gasto(3);
    // Only the copy is changed. Expense 3 has no payment, so this state is its only sign of a
    // document.
    fiscal.estadoComprobante = QStringLiteral("adjunto");
    // `runTask` fits here because the flow ends by itself, with no dialog to answer.
    runTask(f.acciones->verVoucherGasto(fiscal));
    QTRY_COMPARE_WITH_TIMEOUT(lastToast(), kAvisoComprobanteFiscal, 5000);
}

void TstPagosAcciones::miniaturaFallidaSeReintenta()
{
    Fixture f;
    f.service.on("GET", kPagosVoucherDescarga, FakeResponse::text(500, "caído"));
    // Index 1 is payment 9, the group with a voucher file.
    const PagoConGastosGrupo grupo = f.controller.pagosAgrupados().at(1);
    QCOMPARE(runTask(f.acciones->miniaturaVoucherGrupo(grupo)), std::nullopt);
    // One load may send more than one request, so the size of the first round is kept as the
    // measure: unchanged after the second call, doubled after the reload.
    const qsizetype primeras = f.service.requestsTo("GET", kPagosVoucherDescarga).size();
    QVERIFY(primeras >= 1);
    // Without a reload the failure is shared, not asked again.
    QCOMPARE(runTask(f.acciones->miniaturaVoucherGrupo(grupo)), std::nullopt);
    QCOMPARE(f.service.requestsTo("GET", kPagosVoucherDescarga).size(), primeras);
    // An automatic reload (thumbnails kept) drops the failure: the next build asks again.
    f.acciones->miniaturas().invalidar(false);
    runTask(f.acciones->miniaturaVoucherGrupo(grupo));
    QCOMPARE(f.service.requestsTo("GET", kPagosVoucherDescarga).size(), 2 * primeras);
}

// Two tiles of one payment wait on one download, then both show the picture;
// a tile made later shows it at once. A payment without vouchers gets none.
void TstPagosAcciones::miniaturaCompartida()
{
    Fixture f;
    // The answer stays held until `releaseHeld`, which keeps the tiles in `pendiente` long enough
    // to check them and to see that both share one request.
    f.service.on("GET", kPagosVoucherDescarga, imagenVoucher().heldBack());
    const PagoConGastosGrupo conVoucher = f.controller.pagosAgrupados().at(1);
    QCOMPARE(conVoucher.pago.idPago, 9);
    // The tiles are locals with `pantalla` as parent. Declared after the fixture, they are
    // destroyed before it and leave their parent, so they are not deleted twice.
    PagosVoucherMiniaturaTile a(conVoucher, fuenteDe(*f.acciones), f.pantalla);
    PagosVoucherMiniaturaTile b(conVoucher, fuenteDe(*f.acciones), f.pantalla);
    QCOMPARE(a.size(), QSize(48, 58));
    QCOMPARE(a.toolTip(), QStringLiteral("Ver voucher del pago"));
    QCOMPARE(a.estado(), PagosVoucherMiniaturaTile::Estado::pendiente);
    QCOMPARE(b.estado(), PagosVoucherMiniaturaTile::Estado::pendiente);
    QVERIFY(conAnillo(a));
    // Waits for the request to arrive before the release below, which could not let go of an
    // answer not yet asked for.
    QTRY_COMPARE_WITH_TIMEOUT(f.service.heldCount(), 1, 10000);
    f.service.releaseHeld();
    QTRY_COMPARE_WITH_TIMEOUT(a.estado(), PagosVoucherMiniaturaTile::Estado::imagen, 10000);
    QTRY_COMPARE_WITH_TIMEOUT(b.estado(), PagosVoucherMiniaturaTile::Estado::imagen, 10000);
    QTRY_VERIFY_WITH_TIMEOUT(!conAnillo(a), 5000);
    QCOMPARE(f.service.requestsTo("GET", kPagosVoucherDescarga).size(), 1);
    PagosVoucherMiniaturaTile c(conVoucher, fuenteDe(*f.acciones), f.pantalla);
    // No wait: the state must be right as soon as the constructor returns.
    QCOMPARE(c.estado(), PagosVoucherMiniaturaTile::Estado::imagen);
    QVERIFY(!conAnillo(c));
    QCOMPARE(f.service.requestsTo("GET", kPagosVoucherDescarga).size(), 1);

    // A tap asks for the payment's vouchers; a press on a tile without vouchers is the header's.
    QSignalSpy pulsado(&c, &PagosVoucherMiniaturaTile::pulsado);
    c.show();
    QTest::mouseClick(&c, Qt::LeftButton);
    QCOMPARE(pulsado.size(), 1);
    const PagoConGastosGrupo sinVoucher = f.controller.pagosAgrupados().at(0);
    // Payment 7 names no file, so the tile is `vacio` from the start and the request count stays
    // at 1.
    PagosVoucherMiniaturaTile vacio(sinVoucher, fuenteDe(*f.acciones), f.pantalla);
    QCOMPARE(vacio.estado(), PagosVoucherMiniaturaTile::Estado::vacio);
    QVERIFY(vacio.toolTip().isEmpty());
    QCOMPARE(f.service.requestsTo("GET", kPagosVoucherDescarga).size(), 1);

    // A pull-to-refresh clears the thumbnails: the next tile loads again.
    f.acciones->miniaturas().invalidar(true);
    // The route still holds its answers back, so this second download has to be released as well.
    PagosVoucherMiniaturaTile d(conVoucher, fuenteDe(*f.acciones), f.pantalla);
    QCOMPARE(d.estado(), PagosVoucherMiniaturaTile::Estado::pendiente);
    QTRY_COMPARE_WITH_TIMEOUT(f.service.heldCount(), 1, 10000);
    f.service.releaseHeld();
    QTRY_COMPARE_WITH_TIMEOUT(d.estado(), PagosVoucherMiniaturaTile::Estado::imagen, 10000);
}

// A download that fails shows the PDF icon, for later tiles too, until a
// reload drops the failure and the next tile asks again. A tile that goes
// while it waits is left alone by the answer.
void TstPagosAcciones::miniaturaFallidaMuestraPdf()
{
    Fixture f;
    f.service.on("GET", kPagosVoucherDescarga, FakeResponse::text(500, "caído").heldBack());
    const PagoConGastosGrupo grupo = f.controller.pagosAgrupados().at(1);
    // On the heap, unlike the other tiles, so that it can be deleted while its download is still
    // held.
    auto *ida = new PagosVoucherMiniaturaTile(grupo, fuenteDe(*f.acciones), f.pantalla);
    PagosVoucherMiniaturaTile tile(grupo, fuenteDe(*f.acciones), f.pantalla);
    QTRY_COMPARE_WITH_TIMEOUT(f.service.heldCount(), 1, 10000);
    delete ida;
    // Registers the same failure without the hold before releasing the first one. Further attempts
    // after that 500 are then answered at once instead of waiting for a release that does not
    // come.
    f.service.on("GET", kPagosVoucherDescarga, FakeResponse::text(500, "caído"));
    f.service.releaseHeld();
    QTRY_COMPARE_WITH_TIMEOUT(tile.estado(), PagosVoucherMiniaturaTile::Estado::pdf, 10000);
    QVERIFY(!conAnillo(tile));
    const qsizetype intentos = f.service.requestsTo("GET", kPagosVoucherDescarga).size();
    PagosVoucherMiniaturaTile otra(grupo, fuenteDe(*f.acciones), f.pantalla);
    QCOMPARE(otra.estado(), PagosVoucherMiniaturaTile::Estado::pdf);
    QCOMPARE(f.service.requestsTo("GET", kPagosVoucherDescarga).size(), intentos);

    f.acciones->miniaturas().invalidar(false);
    // The route is changed before the tile is built, because building it starts the load.
    f.service.on("GET", kPagosVoucherDescarga, imagenVoucher());
    PagosVoucherMiniaturaTile tras(grupo, fuenteDe(*f.acciones), f.pantalla);
    QCOMPARE(tras.estado(), PagosVoucherMiniaturaTile::Estado::pendiente);
    QTRY_COMPARE_WITH_TIMEOUT(tras.estado(), PagosVoucherMiniaturaTile::Estado::imagen, 10000);
    QVERIFY(f.service.requestsTo("GET", kPagosVoucherDescarga).size() > intentos);
}

// The operation card's header with its thumbnail: loading, the picture, the PDF icon.
void TstPagosAcciones::miniaturaSnapshots()
{
    // With the variable set, two themes by three cases give six pictures.
    if (qEnvironmentVariableIsEmpty("KORVAN_SNAPSHOT_DIR"))
        QSKIP("snapshots only on request");
    for (const bool dark : {false, true}) {
        useTheme(dark);
        const QString tema = dark ? QStringLiteral("oscuro") : QStringLiteral("claro");
        for (const QString &caso : {QStringLiteral("cargando"), QStringLiteral("imagen"), QStringLiteral("pdf")}) {
            // A new fixture for each case, since a picture or failure cached in one would show in
            // the next.
            Fixture f;
            if (caso == QLatin1String("cargando"))
                f.service.on("GET", kPagosVoucherDescarga, imagenVoucher().heldBack());
            else if (caso == QLatin1String("imagen"))
                f.service.on("GET", kPagosVoucherDescarga, imagenVoucher());
            else
                f.service.on("GET", kPagosVoucherDescarga, FakeResponse::text(500, "caído"));
            const PagoConGastosGrupo grupo = f.controller.pagosAgrupados().at(1);
            const auto permite = [](const GastoPendiente &, const Pago *) { return true; };
            // Marks expense 2 and not 5, so the card has one ticked line and one without a tick.
            const auto marcada = [](const GastoPendiente &g) { return g.idGasto == 2; };
            auto *card = new PagosOperacionCard(grupo, cabeceraOperacion(grupo, permite, marcada), marcada, permite,
                                                [](const GastoPendiente &, const Pago *) { return false; },
                                                fuenteDe(*f.acciones), f.pantalla);
            // The card belongs to `pantalla` and is deleted with the fixture. Its height follows
            // from its own size hint.
            card->setGeometry(16, 16, 420, card->sizeHint().height());
            card->show();
            QVERIFY(card->miniatura());
            if (caso == QLatin1String("cargando"))
                QTRY_COMPARE_WITH_TIMEOUT(f.service.heldCount(), 1, 10000);
            else
                QTRY_VERIFY_WITH_TIMEOUT(card->miniatura()->estado() != PagosVoucherMiniaturaTile::Estado::pendiente,
                                         10000);
            QTest::qWait(50);
            saveSnapshot(card, QStringLiteral("pagos_operacion_miniatura_%1_%2").arg(caso, tema));
            // Only the loading case holds a request. Releasing it lets the download be answered
            // before the fixture is torn down.
            f.service.releaseHeld();
        }
    }
    useTheme(false);
}

// The test class is defined in this .cpp, so its moc file has to be included at the end; without
// it the meta-object would be missing when linking.
KORVAN_UI_TEST_MAIN(TstPagosAcciones)

} // namespace tst_pagos_acciones

#include "tst_pagos_acciones.moc"
