/*
 * Drives the payment registration sheet through its widgets and checks it against a fake HTTP
 * service, so each test scripts replies by method and path and then inspects widgets, form state,
 * toasts and recorded requests. Small builders make the expenses, accounts, stored payments and
 * JSON bodies, and Fixture joins them to repositories, a controller and a host window. The usual
 * order is to build a Fixture, replace the replies that matter, call abrir, wait for cargado and
 * only then act. Payment id 55 and accounts 1, 2 and 9 with ledger instruments 11, 12 and 90 recur
 * throughout, so builders, paths and expected values must change together.
 */
#include "features/modules/caja_bancos/repositories/caja_bancos_repository.h"
#include "features/modules/cobros/repositories/cobros_repository.h"
#include "features/modules/empresa/repositories/empresa_repository.h"
#include "features/modules/finanzas/finanzas_periodo_store.h"
#include "features/modules/finanzas/finanzas_tesoreria_sync.h"
#include "features/modules/pagos/controllers/pagos_controller.h"
#include "features/modules/pagos/ui/registrar_pago_sheet.h"
#include "routes/comprobantes_routes.h"
#include "routes/empresa_routes.h"
#include "routes/pagos_routes.h"
#include "routes/proveedores_routes.h"
#include "services/session/permissions_notifier.h"
#include "features/modules/proveedores/repositories/proveedores_repository.h"
#include "features/modules/pagos/ui/proveedor_autocomplete_varios.h"
#include "features/modules/pagos/forms/registrar_pago_form.h"
#include "widgets/anchored_option_list.h"
#include "core/ui/local_document_picker.h"
#include "features/finance/ui/excepcion_sheet.h"
#include "features/finance/ui/finanzas_adjunto_field.h"
#include "features/general/media/ui/adjunto_image_crop_dialog.h"
#include "features/modules/pagos/ui/agrupacion_libre_comprobantes_modal.h"
#include "features/modules/pagos/ui/comprobante_grupo_resumen_card.h"
#include "manual_timers.h"
#include "sample_files.h"
#include "shown_widget.h"
#include "snapshot.h"
#include "register_ui_test_support.h"
#include "theme/korvan_theme.h"
#include "widgets/finanzas_sheet_views.h"
#include "widgets/korvan_number_fields.h"
#include "widgets/module_sheet_buttons.h"
#include "core/formatting/app_format.h"
#include "task_runner.h"

#include <QAbstractButton>
#include <QApplication>
#include <QBuffer>
#include <QFont>
#include <QImage>
#include <QJsonObject>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QRegularExpression>
#include <QStackedWidget>
#include <QToolButton>
#include <QTest>
#include "test_main.h"

#include <algorithm>
#include <memory>

namespace tst_registrar_pago_sheet {

using namespace test_routes;
using namespace test_support;

namespace {

// The id in this path is the one that grupo, detalle and pagoJson put in their data; a different
// number in one of them would leave the sheet asking for a route that has no scripted reply.
const QString kPago = pagoPath(55);

// The balance is keyed by the ledger instrument, not by the account id: account 1 is read at 11,
// account 2 at 12 and the detracciones account 9 at 90. The tests count requests on these paths to
// learn which account the sheet is using.
QString saldoPath(qint64 libro)
{
    return QStringLiteral("/api/auth/pagos/saldo-instrumento/%1").arg(libro);
}

// The amount is spliced in unquoted, so it has to be a valid JSON value by itself: "500" gives
// {"saldo":500}.
QByteArray saldo(const char *monto)
{
    return QByteArray("{\"saldo\":") + monto + "}";
}

// The parsed amount is dereferenced without a check, so the text must be a number that Decimal can
// read. The flag for detracciones is off by default; the tests that turn it on expect the sheet to
// start from the detracciones account instead of the initial one.
GastoPendiente gasto(qint64 id, const char *neto, bool detracciones = false)
{
    GastoPendiente g;
    g.idGasto = id;
    g.saldoPorPagarNetoApi = *Decimal::fromString(QString::fromLatin1(neto));
    g.permitePagoCuentaDetraccionesRubro = detracciones;
    g.descripcion = QStringLiteral("Gasto %1").arg(id);
    return g;
}

CuentaBancaria cuenta(qint64 id, const char *tipo, qint64 instrumento)
{
    CuentaBancaria c;
    c.idCuenta = id;
    c.banco = QStringLiteral("BCP");
    c.tipoCuenta = QString::fromLatin1(tipo);
    c.idInstrumento = instrumento;
    return c;
}

// The initial account is the second one, id 2 with instrument 12. That is why a plain new payment
// asks for the balance at 12, and why a request at 11 proves that something moved the selection to
// account 1. The date agrees with the day on the Fixture's clock.
RegistrarPagoEntrada entrada(QList<GastoPendiente> gastos)
{
    RegistrarPagoEntrada in;
    in.gastos = std::move(gastos);
    in.cuentas = {cuenta(1, "corriente", 11), cuenta(2, "corriente", 12)};
    in.cuentaDetracciones = cuenta(9, "detracciones", 90);
    // This copies the element out of the list just filled, so the list has to be assigned first;
    // with fewer than two accounts at(1) would be out of range.
    in.cuentaInicial = in.cuentas.at(1);
    in.hoy = QDate(2025, 3, 10);
    return in;
}

// This is the payment as the listing knows it, while detalle is the same payment as the server
// returns it. Giving the two different states lets a test show which one the sheet believes.
PagoConGastosGrupo grupo(const char *estado)
{
    PagoConGastosGrupo g;
    g.pago.idPago = 55;
    g.pago.estado = QString::fromLatin1(estado);
    g.pago.monto = Decimal::fromInteger(100);
    g.pago.idInstrumentoLibro = 11;
    return g;
}

// The payment says 100 but its one line applies 80. The difference is deliberate test data: a
// field that shows 80.00 was filled from the stored line, not from the payment's amount or from
// the expense's pending 100.
QByteArray detalle(const char *estado)
{
    return QByteArray("{\"pago\":{\"id_pago\":55,\"estado\":\"") + estado +
           "\",\"monto\":100,\"metodo\":\"deposito\",\"id_instrumento_libro\":11},"
           "\"items\":[{\"id_gasto\":1,\"monto_aplicado\":80,\"requiere_comprobante\":true}]}";
}

// Holds everything the sheet points at, plus default replies that let it open without errors:
// empty lists and a balance of 500 for the three instruments. A test replaces a reply by
// registering the same method and path again, normally before abrir, because the sheet starts
// reading when it opens.
struct Fixture : RegisterServiceFixture
{
    // The write limit is long by default, so that an ordinary save never runs into it on a slow
    // machine. The tests about lost answers pass 300 ms instead, which keeps the real time they
    // spend waiting short.
    explicit Fixture(std::chrono::milliseconds escritura = std::chrono::milliseconds(20000))
        : RegisterServiceFixture(QDateTime(QDate(2025, 3, 10), QTime(15, 0), Qt::UTC))
        , pagos(api<PagosApi>(), PagosRepositoryLimites{.escritura = escritura})
        , empresa(api<EmpresaApi>())
        , cobros(api<CobrosApi>())
        , cajaBancos(api<CajaBancosApi>())
        , proveedores(api<ProveedoresApi>())
        , controller(pagos, empresa, periodo, tesoreria)
    {
        service.on("GET", kEmpresaBilleteras, FakeResponse::json(200, listOf(QByteArray())));
        service.on("GET", kEmpresaInstrumentos, FakeResponse::json(200, listOf(QByteArray())));
        service.on("GET", kPagosGastos, FakeResponse::json(200, listOf(QByteArray())));
        service.on("GET", kPagos, FakeResponse::json(200, listOf(QByteArray())));
        service.on("GET", kPagosAgrupados,
                   FakeResponse::json(200, listOf(QByteArray())));
        // The three ids are the instruments of the accounts made in entrada. A test that gives an
        // account another instrument needs a balance reply for it as well.
        for (qint64 libro : {11, 12, 90})
            service.on("GET", saldoPath(libro), FakeResponse::json(200, saldo("500")));
    }

    // Builds the sheet on the fixture's own objects and returns a reference owned by the fixture,
    // so the reference is good until the fixture ends or abrir is called again. The entry is taken
    // by value and moved into the sheet, which leaves the test free to build it inline.
    RegistrarPagoSheet &abrir(RegistrarPagoEntrada in, QSize size = {420, 900})
    {
        RegistrarPagoDependencias deps{&controller, &pagos, &empresa, &cobros, &cajaBancos, &periodo, &permisos};
        deps.plazoBorradorPerdido = plazoBorradorPerdido;
        deps.proveedores = &proveedores;
        // A finished save is recorded in two independent ways: this callback counts in guardados,
        // and the signal connected below sets cerradoConGuardado. Comparing the count with 1 also
        // catches a callback that runs twice, which the flag alone would not show.
        sheet = std::make_unique<RegistrarPagoSheet>(deps, RegistrarPagoSheetArgs{std::move(in), [this] { ++guardados; }},
                                                     &ventana.window);
        QObject::connect(sheet.get(), &RegistrarPagoSheet::guardado, sheet.get(), [this] { cerradoConGuardado = true; });
        sheet->resize(size);
        // A child widget is visible only once its window is, and some tests ask for isVisible or
        // for keyboard focus, so the host window is shown before the sheet.
        ventana.window.show();
        sheet->show();
        return *sheet;
    }
    // Tells that the start-up and the balance request are over, not that they went well: after a
    // failed balance it is true while the form's saldo is empty. Tests that need the figure also
    // wait for saldo. It can be called before abrir, when there is no sheet yet and it gives
    // false.
    bool cargado() const
    {
        return sheet && sheet->arrancado() && !sheet->form().cargandoSaldo();
    }

    // Members are built in the order they are declared, whatever the initializer list says. The
    // controller takes references to pagos, empresa, periodo and tesoreria, so it has to stay
    // below all four.
    PagosRepository pagos;
    EmpresaRepository empresa;
    CobrosRepository cobros;
    CajaBancosRepository cajaBancos;
    ProveedoresRepository proveedores;
    FinanzasPeriodoStore periodo;
    FinanzasTesoreriaSync tesoreria;
    PagosController controller;
    PermissionsNotifier permisos;
    std::optional<std::chrono::milliseconds> plazoBorradorPerdido;
    int guardados = 0;
    bool cerradoConGuardado = false;
    PageHostWindow ventana;
    // Declared last so that it is destroyed first, while the window, the repositories and the
    // controller it was given are still alive. Moving it up would let the sheet outlive objects it
    // holds pointers to.
    std::unique_ptr<RegistrarPagoSheet> sheet;
};

// Adds a category id and a total equal to the pending amount, so the expense starts with nothing
// paid. The tests that press save build their expenses with this one; a test that wants a part
// payment sets pagado afterwards.
GastoPendiente conRubro(qint64 id, const char *neto)
{
    GastoPendiente g = gasto(id, neto);
    g.idEconomico = 40;
    g.montoTotal = *Decimal::fromString(QString::fromLatin1(neto));
    return g;
}

const QString kConfirmar = pagoConfirmarPath(55);
const QString kExcepcion = pagoExcepcionTesoreriaPath(55);

// Builds a refusal in the shape the save understands: a code that selects the follow-up question,
// a message and a warning object. The warning is raw JSON, so "{}" stands for a refusal that
// offers no choices. The fixed message is searched for later, both as a toast and as the label of
// the modality dialog.
FakeResponse rechazo422(const char *codigo, const char *advertencia)
{
    return FakeResponse::json(422, QByteArray(R"({"detail":{"error_code":")") + codigo +
                                       R"(","mensaje":"Revisa el pago","advertencia":)" + advertencia + "}}");
}

// The replies to writes wrap the payment in "data", whereas the reads built by detalle use "pago"
// and "items". Mixing them up would hand the sheet a body in which it finds no payment.
QByteArray pagoJson(const char *estado)
{
    return QByteArray(R"({"data":{"id_pago":55,"estado":")") + estado + R"(","monto":100}})";
}

} // namespace

// Qt Test runs the private slots in the order declared here and feeds each test from the slot of
// the same name ending in _data, where there is one. Server state lives in the Fixture that a test
// builds for itself, so tests do not depend on each other's replies.
class TstRegistrarPagoSheet : public QObject
{
    Q_OBJECT
private slots:
    // Runs before each test and before each data row. A failed check returns from the test at once
    // and skips its closing useTheme(false), so this is what stops a dark row from colouring the
    // next one.
    void init() { useTheme(false); }
    void nuevoPago();
    void saldoQueFallaDosVeces();
    void borradorVerificado();
    void borradorYaConfirmado();
    void verificacionFallida();
    void soloLecturaSinDetalle();
    void billeteraYSuCuenta();
    void selectorDeBilleteras();
    void credito();
    void cuentaGuardadaSinCoincidencia();
    void detracciones300Contra1000();
    void dosCambiosRapidosDeCuenta();
    void rejillaDeMetodos();
    void snapshots_data();
    void snapshots();
    void pieSegunContexto_data();
    void pieSegunContexto();
    void guardarNuevo_data();
    void guardarNuevo();
    void modalidadEnColumna_data();
    void modalidadEnColumna();
    void borradorPerdido_data();
    void borradorPerdido();
    void borradorIncierto();
    void sinLecturaPreviaNoEnvia();
    void confirmar_data();
    void confirmar();
    void excepcionAntesDeConfirmar();
    void voucherPorPdf_data();
    void voucherPorPdf();
    void voucherImagenSinRecortar();
    void agrupacionLibre();
    void planEnTarjetas_data();
    void planEnTarjetas();
    void proveedorSinComprobante();
    void proveedorListaSugeridos_data();
    void proveedorListaSugeridos();
    void seccionesSnapshots_data();
    void seccionesSnapshots();
};

// Opens a sheet for one expense of 100 with a balance of 500, so the balance does not limit the
// amount, and then checks the proposed values, the start-up traffic and the upper limit of the
// amount field.
void TstRegistrarPagoSheet::nuevoPago()
{
    Fixture f;
    RegistrarPagoSheet &s = f.abrir(entrada({gasto(1, "100")}));
    QTRY_VERIFY_WITH_TIMEOUT(f.cargado(), 10000);
    // The stack has three pages, seen across these tests: 0 while a draft is being checked with
    // the server, 1 for read-only and 2 for the editable form. A new payment has nothing to check
    // and ends up on 2.
    QCOMPARE(s.vistas()->currentIndex(), 2);
    QCOMPARE(s.montoField()->edit()->text(), QStringLiteral("100.00"));
    // With a single expense there is nothing to split, so the breakdown stays hidden;
    // borradorVerificado opens two expenses and expects it to show. isVisibleTo asks about the
    // widget's own state relative to the sheet, whatever the window is doing.
    QVERIFY(!s.desgloseSection()->isVisibleTo(&s));
    // The month of cash and banks cuts the balance off.
    QTRY_VERIFY_WITH_TIMEOUT(s.saldoView()->text().contains(QLatin1String("soles 500.00")), 10000);
    QVERIFY(f.service.requestsTo("GET", saldoPath(12)).first().query.contains(QLatin1String("hasta=")));
    // These counts fix the traffic of one opening: wallets are read once and instruments twice. An
    // additional read on start-up makes the test fail even when the screen looks right.
    QCOMPARE(f.requestsTo("GET", kEmpresaBilleteras), 1);
    QCOMPARE(f.requestsTo("GET", kEmpresaInstrumentos), 2);
    // A typed amount above the cap shows the field's message.
    s.montoField()->edit()->clear();
    // keyClicks inserts at the cursor, so the field is cleared first; otherwise the digits would
    // be added to the proposed 100.00. The amount then passes through the real typing path, and
    // the check below reads it back from the form, two cents above the 100 still pending.
    QTest::keyClicks(s.montoField()->edit(), QStringLiteral("100.02"));
    QCOMPARE(s.form().mensajeValidacionMonto(s.form().gastos().first(), s.form().montoTexto()).value_or(QString()),
             QStringLiteral("Supera el saldo pendiente"));
}

// Checks that a balance that cannot be read is treated as unknown. The sheet falls back from the
// month's cut-off to the current balance, and when that fails too it shows a note in place of a
// figure and leaves the amount alone.
void TstRegistrarPagoSheet::saldoQueFallaDosVeces()
{
    Fixture f;
    // This replaces the fixture's balance for instrument 12 and must come before abrir, since the
    // balance is one of the first things the sheet asks for.
    f.service.on("GET", saldoPath(12), FakeResponse::json(500, "{}"));
    RegistrarPagoSheet &s = f.abrir(entrada({gasto(1, "100")}));
    QTRY_VERIFY_WITH_TIMEOUT(f.cargado(), 10000);
    // The month's cut-off first, then the current balance: both failed, so unknown, never 0.
    const QList<FakeRequest> pedidos = f.service.requestsTo("GET", saldoPath(12));
    QCOMPARE(pedidos.size(), 2);
    QVERIFY(pedidos.at(0).query.contains(QLatin1String("hasta=")));
    QVERIFY(pedidos.at(1).query.isEmpty());
    QVERIFY(!s.form().saldo());
    QVERIFY(!s.saldoView()->isVisibleTo(&s));
    QCOMPARE(s.saldoNota()->text(),
             QStringLiteral("No se pudo calcular el saldo de la cuenta. Revisa la conexión e inténtalo de nuevo."));
    // A missing balance caps nothing.
    QCOMPARE(s.montoField()->edit()->text(), QStringLiteral("100.00"));
}

// Follows a stored draft through its check: page 0 while the reply is held, then the form filled
// from the server's payment. Expense 2 is in the selection but not among the stored lines, so it
// tests how the two are merged.
void TstRegistrarPagoSheet::borradorVerificado()
{
    Fixture f;
    f.service.on("GET", kPago, FakeResponse::json(200, detalle("borrador")).heldBack());
    RegistrarPagoEntrada in = entrada({gasto(1, "100"), gasto(2, "50")});
    in.grupo = grupo("borrador");
    in.grupo->pago.metodo = QStringLiteral("deposito");
    in.contexto = RegistrarPagoSheetContexto::pagados;
    RegistrarPagoSheet &s = f.abrir(in);
    // Can be compared straight after opening without a race, because the reply is held back and
    // the sheet has no way to leave the checking page yet.
    QCOMPARE(s.vistas()->currentIndex(), 0);
    // The reply can be released only after its request has arrived, so the test first waits until
    // one is being held.
    QTRY_COMPARE_WITH_TIMEOUT(f.service.heldCount(), 1, 10000);
    f.service.releaseHeld();
    QTRY_COMPARE_WITH_TIMEOUT(s.vistas()->currentIndex(), 2, 10000);
    QTRY_VERIFY_WITH_TIMEOUT(f.cargado(), 10000);
    QCOMPARE(s.form().medio(), QStringLiteral("deposito"));
    // Account 1 comes from instrument 11 stored in the payment. The entry proposed account 2, so
    // this shows that the stored account wins over the initial one.
    QCOMPARE(s.form().cuentaSeleccionada().idCuenta, 1);
    QCOMPARE(s.lineaEdit(1)->text(), QStringLiteral("80.00"));
    QVERIFY(s.desgloseSection()->isVisibleTo(&s));
    // The total is the sum of the stored lines: 80 for expense 1 and nothing for expense 2, which
    // is not in the payment. Taking the pending amounts would give 150, and taking the payment's
    // own amount would give 100.
    QCOMPARE(s.montoField()->edit()->text(), QStringLiteral("80.00"));
}

// The listing still says "borrador" but the server says "confirmado". The server wins: the sheet
// turns read-only, and the out-of-date listing is read again.
void TstRegistrarPagoSheet::borradorYaConfirmado()
{
    Fixture f;
    f.service.on("GET", kPago, FakeResponse::json(200, detalle("confirmado")));
    RegistrarPagoEntrada in = entrada({gasto(1, "100")});
    in.grupo = grupo("borrador");
    RegistrarPagoSheet &s = f.abrir(in);
    QTRY_COMPARE_WITH_TIMEOUT(s.vistas()->currentIndex(), 1, 10000);
    // The listing reloads; nothing of the fetched payment is applied.
    QTRY_COMPARE_WITH_TIMEOUT(f.requestsTo("GET", kPagosGastos), 1, 10000);
    QVERIFY(s.form().lineasGuardadas().isEmpty());
    // The start-up stops at the check, so wallets are not read at all. That differs from a sheet
    // opened as read-only from the start, which does load them.
    QCOMPARE(f.requestsTo("GET", kEmpresaBilleteras), 0);
    // The title is the payment's id padded to eight digits: 55 becomes 00000055.
    QCOMPARE(s.soloLecturaTitulo()->text(), QStringLiteral("PAG-00000055"));
}

// When the check itself fails the draft's state is unknown, and the sheet takes the cautious side:
// read-only, a toast that says why, and a reload of the listing. An unknown state must not end in
// an editable form.
void TstRegistrarPagoSheet::verificacionFallida()
{
    Fixture f;
    f.service.on("GET", kPago, FakeResponse::json(500, "{\"detail\":\"caída\"}"));
    RegistrarPagoEntrada in = entrada({gasto(1, "100")});
    in.grupo = grupo("borrador");
    RegistrarPagoSheet &s = f.abrir(in);
    QTRY_COMPARE_WITH_TIMEOUT(s.vistas()->currentIndex(), 1, 10000);
    QTRY_COMPARE_WITH_TIMEOUT(lastToast(),
                              QStringLiteral("No se pudo verificar el estado del pago. Actualiza el listado e "
                                             "inténtalo de nuevo."),
                              10000);
    QTRY_COMPARE_WITH_TIMEOUT(f.requestsTo("GET", kPagosGastos), 1, 10000);
}

// A sheet asked for as read-only does not wait for the server to decide its page. A failed detail
// read therefore costs only the details: the listing's data stays on screen and a toast says so.
void TstRegistrarPagoSheet::soloLecturaSinDetalle()
{
    Fixture f;
    f.service.on("GET", kPago, FakeResponse::json(404, "{}"));
    RegistrarPagoEntrada in = entrada({gasto(1, "100")});
    in.grupo = grupo("borrador");
    in.soloLectura = true;
    RegistrarPagoSheet &s = f.abrir(in);
    // No server check: read-only at once.
    QCOMPARE(s.vistas()->currentIndex(), 1);
    QTRY_COMPARE_WITH_TIMEOUT(lastToast(),
                              QStringLiteral("No se pudo cargar el detalle completo del pago. Mostrando datos del "
                                             "listado."),
                              10000);
    // Wallets, instruments and balance still load.
    QTRY_VERIFY_WITH_TIMEOUT(f.cargado() && f.requestsTo("GET", kEmpresaBilleteras) == 1, 10000);
}

// Uses two wallets, one linked to account 1, which the entry has, and one linked to account 77,
// which it has not. The first shows that picking a wallet also picks its account, the second that
// a missing account blocks the save.
void TstRegistrarPagoSheet::billeteraYSuCuenta()
{
    Fixture f;
    f.service.on("GET", kEmpresaBilleteras,
                 FakeResponse::json(200, listOf({"{\"id_billetera\":3,\"id_organizacion\":12,\"plataforma\":\" Yape \",\"id_cuenta_bancaria\":1,\"es_activo\":true}",
                                                 "{\"id_billetera\":4,\"id_organizacion\":12,\"plataforma\":\"plin\",\"id_cuenta_bancaria\":77,\"es_activo\":true}"})));
    RegistrarPagoSheet &s = f.abrir(entrada({gasto(1, "100")}));
    // The wallet buttons exist only after the list has been read, and billeteraButton gives null
    // until then, so it is part of the wait. The name is sent as " Yape " but looked up as "yape":
    // the key is trimmed and in lower case, while the text shown keeps the capital.
    QTRY_VERIFY_WITH_TIMEOUT(f.cargado() && s.billeteraButton(QStringLiteral("yape")), 10000);
    QTest::mouseClick(s.billeteraButton(QStringLiteral("yape")), Qt::LeftButton);
    QCOMPARE(s.form().billeteraSeleccionada()->idBilletera, 3);
    QCOMPARE(s.form().cuentaSeleccionada().idCuenta, 1);
    QVERIFY(s.cuentaFija()->text().contains(QLatin1String("vinculada a Yape")));
    // Account 1 has instrument 11 and had not been read before, so a single request there shows
    // that the balance followed the wallet.
    QTRY_COMPARE_WITH_TIMEOUT(f.requestsTo("GET", saldoPath(11)), 1, 10000);
    QVERIFY(!s.guardarAviso()->isVisibleTo(&s));
    // A wallet whose account is missing: saving is refused, no other account is used.
    QTest::mouseClick(s.billeteraButton(QStringLiteral("plin")), Qt::LeftButton);
    QVERIFY(s.guardarAviso()->isVisibleTo(&s));
    QVERIFY(s.guardarAviso()->text().contains(QLatin1String("billetera Plin")));
    QVERIFY(s.cuentaFija()->text().contains(QLatin1String("Cuenta id 77")));
}

// Five wallets compete for four places in the sheet. The test opens the selector, checks that a
// fifth cannot be ticked while four are, then swaps one for another and applies it.
void TstRegistrarPagoSheet::selectorDeBilleteras()
{
    Fixture f;
    QList<QByteArray> filas;
    const char *plataformas[] = {"yape", "plin", "tunki", "bim", "agora"};
    for (int i = 0; i < 5; ++i)
        filas << QByteArray("{\"id_billetera\":") + QByteArray::number(i + 3)
                     + ",\"id_organizacion\":12,\"plataforma\":\"" + plataformas[i]
                     + "\",\"id_cuenta_bancaria\":1,\"es_activo\":true}";
    f.service.on("GET", kEmpresaBilleteras, FakeResponse::json(200, listOf(filas)));
    RegistrarPagoSheet &s = f.abrir(entrada({gasto(1, "100")}));
    QTRY_VERIFY_WITH_TIMEOUT(f.cargado() && s.findChild<QPushButton *>(QStringLiteral("elegirBilleteras")), 10000);
    const QStringList antes = s.form().billeterasVisibles();
    QCOMPARE(antes.size(), 4);
    QTest::mouseClick(s.findChild<QPushButton *>(QStringLiteral("elegirBilleteras")), Qt::LeftButton);
    // The dialog appears some time after the click, so the search is repeated inside the wait
    // until it finds something, and visibility is awaited separately before the picture is taken.
    QDialog *selector = nullptr;
    QTRY_VERIFY((selector = s.findChild<QDialog *>(QStringLiteral("selectorBilleteras"))));
    QTRY_VERIFY(selector->isVisible());
    saveSnapshot(selector, QStringLiteral("pago_selector_billeteras"));
    // Which four wallets are shown at first is left to the form. The one left out is worked out
    // from the visible list, so the test does not depend on that choice.
    QString fuera;
    for (const char *p : plataformas)
        if (!antes.contains(QLatin1String(p)))
            fuera = QLatin1String(p);
    QCheckBox *quinta = selector->findChild<QCheckBox *>(QStringLiteral("billetera_") + fuera);
    QVERIFY(quinta);
    // Four already shown: a fifth tick does nothing.
    QTest::mouseClick(quinta, Qt::LeftButton, {}, QPoint(8, quinta->height() / 2));
    QVERIFY(!quinta->isChecked());
    QCheckBox *primera = selector->findChild<QCheckBox *>(QStringLiteral("billetera_") + antes.first());
    // Unticking one of the four makes room, so the same click on the fifth that did nothing before
    // now takes effect. The number ticked goes from 4 to 3 and back to 4.
    QTest::mouseClick(primera, Qt::LeftButton, {}, QPoint(8, primera->height() / 2));
    QTest::mouseClick(quinta, Qt::LeftButton, {}, QPoint(8, quinta->height() / 2));
    QVERIFY(quinta->isChecked());
    QTest::mouseClick(selector->findChild<QPushButton *>(QStringLiteral("billeterasAplicar")), Qt::LeftButton);
    QTRY_VERIFY(s.form().billeterasVisibles().contains(fuera));
    QVERIFY(!s.form().billeterasVisibles().contains(antes.first()));
    QCOMPARE(s.form().billeterasVisibles().size(), 4);
}

// The organisation has one instrument, a credit card, and no credit line. The credit line method
// must therefore explain what is missing, while the card method offers "Visa". Credit has no bank
// balance, so balance, note and commission switch are hidden.
void TstRegistrarPagoSheet::credito()
{
    Fixture f;
    f.service.on("GET", kEmpresaInstrumentos,
                 FakeResponse::json(200, listOf("{\"id_instrumento\":31,\"id_organizacion\":12,\"tipo\":\"tarjeta_credito\",\"alias\":\"Visa\"}")));
    RegistrarPagoSheet &s = f.abrir(entrada({gasto(1, "100")}));
    QTRY_VERIFY_WITH_TIMEOUT(f.cargado(), 10000);
    // The number of balance reads so far is kept and compared at the end, which shows that going
    // through both credit methods did not ask for the balance of account 2 again.
    const int saldos = f.requestsTo("GET", saldoPath(12));
    QTest::mouseClick(s.medioButton(QStringLiteral("linea_credito")), Qt::LeftButton);
    QCOMPARE(s.cuentaAviso()->text(),
             QStringLiteral("No hay línea de crédito configurada. Agrégala en Mi Empresa → Instrumentos."));
    QVERIFY(!s.saldoView()->isVisibleTo(&s));
    QVERIFY(!s.saldoNota()->isVisibleTo(&s));
    QVERIFY(!s.comisionSwitch()->isVisibleTo(&s));
    QTest::mouseClick(s.medioButton(QStringLiteral("tarjeta")), Qt::LeftButton);
    QVERIFY(s.instrumentoBox()->isVisibleTo(&s));
    QCOMPARE(s.instrumentoBox()->currentText(), QStringLiteral("Visa"));
    QCOMPARE(f.requestsTo("GET", saldoPath(12)), saldos);
}

// The draft was stored with ledger instrument 404, which matches none of the accounts 11, 12 and
// 90. The sheet must leave the account empty and warn, since quietly falling back to another
// account would move the payment to it.
void TstRegistrarPagoSheet::cuentaGuardadaSinCoincidencia()
{
    Fixture f;
    f.service.on("GET", kPago,
                 FakeResponse::json(200, "{\"pago\":{\"id_pago\":55,\"estado\":\"borrador\",\"monto\":100,"
                                         "\"id_instrumento_libro\":404},\"items\":[]}"));
    RegistrarPagoEntrada in = entrada({gasto(1, "100")});
    in.grupo = grupo("borrador");
    in.grupo->pago.idInstrumentoLibro = 404;
    RegistrarPagoSheet &s = f.abrir(in);
    QTRY_VERIFY_WITH_TIMEOUT(s.vistas()->currentIndex() == 2 && f.cargado(), 10000);
    QVERIFY(s.guardarAviso()->isVisibleTo(&s));
    QCOMPARE(s.cuentaBox()->currentIndex(), -1);
    s.cuentaBox()->setCurrentIndex(0);
    // Setting the index from code does not make a combo box emit activated; Qt keeps that signal
    // for choices made by the user. The test emits it by hand so that the sheet handles the change
    // as a real pick, which then removes the warning.
    emit s.cuentaBox()->activated(0);
    QVERIFY(!s.guardarAviso()->isVisibleTo(&s));
}

// An expense of 1000 may be paid from the detracciones account, which holds 300. The sheet
// proposes 300, offers a complementary payment and, when that is pressed, proposes the remaining
// 1000 - 300 = 700 from an ordinary account.
void TstRegistrarPagoSheet::detracciones300Contra1000()
{
    Fixture f;
    f.service.on("GET", saldoPath(90), FakeResponse::json(200, saldo("300")));
    RegistrarPagoSheet &s = f.abrir(entrada({gasto(1, "1000", true)}));
    // The cap can be worked out only from a known balance, so the wait asks for the figure itself
    // as well as for the end of loading.
    QTRY_VERIFY_WITH_TIMEOUT(f.cargado() && s.form().saldo(), 10000);
    QCOMPARE(s.montoField()->edit()->text(), QStringLiteral("300.00"));
    QVERIFY(s.cuentaFija()->text().contains(QLatin1String("Cuenta detracciones (BN)")));
    QVERIFY(s.detraccionesAviso()->text().contains(QLatin1String("Saldo detracciones insuficiente")));
    QVERIFY(s.complementoButton()->isVisibleTo(&s));
    QTest::mouseClick(s.complementoButton(), Qt::LeftButton);
    QCOMPARE(s.montoField()->edit()->text(), QStringLiteral("700.00"));
    // The complementary payment goes to account 1, although the entry's initial account is 2. The
    // balance request at instrument 11 confirms the switch.
    QCOMPARE(s.form().cuentaSeleccionada().idCuenta, 1);
    QTRY_COMPARE_WITH_TIMEOUT(f.requestsTo("GET", saldoPath(11)), 1, 10000);
    QVERIFY(s.detraccionesAviso()->text().startsWith(QLatin1String("Pago complementario")));
    QVERIFY(!s.complementoButton()->isVisibleTo(&s));
}

// Two quick account changes whose answers arrive in the wrong order. Account 1 is asked first and
// its answer is held, account 2 answers with 222, and then the late 111 is let through. The later
// selection has to keep its balance.
void TstRegistrarPagoSheet::dosCambiosRapidosDeCuenta()
{
    Fixture f;
    RegistrarPagoSheet &s = f.abrir(entrada({gasto(1, "100")}));
    QTRY_VERIFY_WITH_TIMEOUT(f.cargado(), 10000);
    // Registered after loading, so that the opening still gets its 500 and the two new figures can
    // come only from the changes made below.
    f.service.on("GET", saldoPath(11), FakeResponse::json(200, saldo("111")).heldBack());
    f.service.on("GET", saldoPath(12), FakeResponse::json(200, saldo("222")));
    s.cuentaBox()->setCurrentIndex(0);
    emit s.cuentaBox()->activated(0);
    QTRY_COMPARE_WITH_TIMEOUT(f.service.heldCount(), 1, 10000);
    s.cuentaBox()->setCurrentIndex(1);
    emit s.cuentaBox()->activated(1);
    QTRY_VERIFY_WITH_TIMEOUT(s.saldoView()->text().contains(QLatin1String("222.00")), 10000);
    f.service.releaseHeld();
    QTRY_COMPARE_WITH_TIMEOUT(f.requestsTo("GET", saldoPath(11)), 1, 10000);
    // That nothing happens cannot be polled for, so the test gives the late answer a short while
    // to be handled and then checks that 222.00 is still there.
    QTest::qWait(100);
    QVERIFY(s.saldoView()->text().contains(QLatin1String("222.00")));
}

// Resizes an open sheet and expects the method buttons to follow: at 460 they fit in one row with
// full names, at 300 they take two rows and "Transferencia" is shortened.
void TstRegistrarPagoSheet::rejillaDeMetodos()
{
    Fixture f;
    RegistrarPagoSheet &s = f.abrir(entrada({gasto(1, "100")}), {399, 900});
    QTRY_VERIFY_WITH_TIMEOUT(f.cargado(), 10000);
    s.resize(460, 900);
    QTRY_COMPARE_WITH_TIMEOUT(s.filasMetodo(), 1, 10000);
    QCOMPARE(s.medioButton(QStringLiteral("transferencia"))->text(), QStringLiteral("Transferencia"));
    s.resize(300, 900);
    QTRY_COMPARE_WITH_TIMEOUT(s.filasMetodo(), 2, 10000);
    QCOMPARE(s.medioButton(QStringLiteral("transferencia"))->text(), QStringLiteral("Transf."));
}

void TstRegistrarPagoSheet::snapshots_data()
{
    addSnapshotRows();
}

// Takes pictures of four states for each theme and width. Each block has its own Fixture, so its
// window and sheet are gone before the next one opens, and the reference s must not be used
// outside its block.
void TstRegistrarPagoSheet::snapshots()
{
    QFETCH(bool, dark);
    QFETCH(int, width);
    useTheme(dark);
    const QString tema = dark ? QStringLiteral("dark") : QStringLiteral("light");
    {
        Fixture f;
        f.service.on("GET", saldoPath(90), FakeResponse::json(200, saldo("300")));
        RegistrarPagoSheet &s = f.abrir(entrada({gasto(1, "1000", true), gasto(2, "200", true)}), {width, 1100});
        QTRY_VERIFY_WITH_TIMEOUT(f.cargado() && s.form().saldo(), 10000);
        saveSnapshot(&s, QStringLiteral("registrar_pago_detracciones_%1_%2").arg(tema).arg(width));
    }
    {
        Fixture f;
        f.service.on("GET", kPago, FakeResponse::json(200, detalle("borrador")).heldBack());
        RegistrarPagoEntrada in = entrada({gasto(1, "100")});
        in.grupo = grupo("borrador");
        RegistrarPagoSheet &s = f.abrir(in, {width, 700});
        // While the reply is held the sheet stays on the checking page, which leaves time for a
        // stable picture; without the hold that page could be gone before it is saved.
        QTRY_COMPARE_WITH_TIMEOUT(f.service.heldCount(), 1, 10000);
        saveSnapshot(&s, QStringLiteral("registrar_pago_verificando_%1_%2").arg(tema).arg(width));
        f.service.releaseHeld();
        QTRY_COMPARE_WITH_TIMEOUT(s.vistas()->currentIndex(), 2, 10000);
        QTRY_VERIFY_WITH_TIMEOUT(f.cargado(), 10000);
        saveSnapshot(&s, QStringLiteral("registrar_pago_borrador_%1_%2").arg(tema).arg(width));
    }
    {
        Fixture f;
        f.service.on("GET", kPago, FakeResponse::json(200, detalle("confirmado")));
        RegistrarPagoEntrada in = entrada({gasto(1, "100")});
        // Here the listing already says that the payment is confirmed, so nothing has to be
        // corrected and the sheet goes on loading. That is why wallets are expected, unlike in
        // borradorYaConfirmado.
        in.grupo = grupo("confirmado");
        RegistrarPagoSheet &s = f.abrir(in, {width, 700});
        QTRY_VERIFY_WITH_TIMEOUT(f.cargado() && f.requestsTo("GET", kEmpresaBilleteras) == 1, 10000);
        saveSnapshot(&s, QStringLiteral("registrar_pago_lectura_%1_%2").arg(tema).arg(width));
    }
    useTheme(false);
}

void TstRegistrarPagoSheet::pieSegunContexto_data()
{
    QTest::addColumn<QString>("caso"); // "nuevo", "parcial", "pagados" or "porPagar"
    QTest::addColumn<bool>("dark");
    // Four footers in two themes give eight rows, each named after its case and theme.
    for (const char *caso : {"nuevo", "parcial", "pagados", "porPagar"})
        for (bool dark : {false, true})
            QTest::addRow("%s %s", caso, dark ? "dark" : "light") << QString::fromLatin1(caso) << dark;
}

// The footer depends on how the sheet was opened. "nuevo" and "parcial" have no stored payment,
// "pagados" and "porPagar" edit a draft and differ in the context they pass. After the layout of
// each case, the same amounts are typed in all of them to check when saving opens.
void TstRegistrarPagoSheet::pieSegunContexto()
{
    QFETCH(QString, caso);
    QFETCH(bool, dark);
    useTheme(dark);
    Fixture f;
    f.service.on("GET", kPago, FakeResponse::json(200, detalle("borrador")));
    GastoPendiente g = conRubro(1, "100");
    // With 30 of the 100 already paid, the expense counts as partly paid, and the save button then
    // reads "Registrar pagos" in place of "Guardar borrador".
    if (caso == QLatin1String("parcial"))
        g.pagado = Decimal::fromInteger(30);
    RegistrarPagoEntrada in = entrada({g});
    const bool edicion = caso == QLatin1String("pagados") || caso == QLatin1String("porPagar");
    if (edicion) {
        in.grupo = grupo("borrador");
        in.grupo->pago.fechaPago = QDate(2025, 3, 5);
        in.contexto = caso == QLatin1String("pagados") ? RegistrarPagoSheetContexto::pagados
                                                       : RegistrarPagoSheetContexto::alta;
    }
    RegistrarPagoSheet &s = f.abrir(in, {1280, 1000});
    QTRY_VERIFY_WITH_TIMEOUT(f.cargado() && s.vistas()->currentIndex() == 2, 10000);
    QPushButton *guardar = s.guardarButton();
    QVERIFY(guardar && guardar->isVisibleTo(&s));
    QVERIFY(guardar->isEnabled());
    QVERIFY(!guardar->icon().isNull());
    QWidget *pie = guardar->parentWidget();
    // Climbs from the button to the footer by object name, so the test need not know how deeply
    // the button is nested. The loop ends with null when no parent has the name, and the check
    // that follows reports it.
    while (pie && pie->objectName() != QLatin1String("pagoPie"))
        pie = pie->parentWidget();
    QVERIFY(pie);

    if (!edicion) {
        // Cancel and the save button twice as wide, from the registration footer.
        QVERIFY(s.pieRegistro());
        QCOMPARE(guardar, s.pieRegistro()->newSaveButton());
        QCOMPARE(guardar->text(), caso == QLatin1String("parcial") ? QStringLiteral("Registrar pagos")
                                                                   : QStringLiteral("Guardar borrador"));
        QPushButton *cancelar = s.cancelarButton();
        QVERIFY(cancelar && cancelar->isVisibleTo(&s) && cancelar->isEnabled());
        QCOMPARE(cancelar->text(), QStringLiteral("Cancelar"));
        QVERIFY(cancelar->geometry().right() < guardar->geometry().left());
        // The save button should be twice as wide as the cancel button. The tolerance of 14 pixels
        // takes up what the spacing and the rounding add.
        QVERIFY(qAbs(guardar->width() - 2 * cancelar->width()) <= 14);
        QVERIFY(!s.confirmarButton());
    } else if (caso == QLatin1String("pagados")) {
        // "Confirmar" (one share) beside "Guardar" (two), no cancel button;
        // the confirmation waits for the permissions.
        QCOMPARE(guardar, s.pieRegistro()->draftSaveButton());
        QCOMPARE(guardar->text(), QStringLiteral("Guardar"));
        QPushButton *confirmar = s.confirmarButton();
        QVERIFY(confirmar && confirmar->isVisibleTo(&s));
        QCOMPARE(confirmar->text(), QStringLiteral("Confirmar"));
        // No permissions have been applied to this fixture yet, and until they are the
        // confirmation counts as denied. Applying them below must enable the button in the open
        // sheet, without opening it again.
        QVERIFY(!confirmar->isEnabled());
        QVERIFY(!s.pieRegistro()->cancelButton()->isVisibleTo(&s));
        f.permisos.applyFromMe(QJsonObject{{QStringLiteral("puede_confirmar"), true}});
        QTRY_VERIFY_WITH_TIMEOUT(confirmar->isEnabled(), 10000);
        QVERIFY(confirmar->geometry().right() < guardar->geometry().left());
        QVERIFY(qAbs(guardar->width() - 2 * confirmar->width()) <= 2);
    } else {
        // One full-width save button and nothing else.
        QVERIFY(!s.pieRegistro());
        QVERIFY(qobject_cast<ModuleMasterSheetSaveButton *>(guardar));
        QCOMPARE(guardar->text(), QStringLiteral("Guardar"));
        // The button fills the footer from side to side, so nothing else can share its row.
        QCOMPARE(guardar->width(), pie->width());
        QVERIFY(!s.confirmarButton());
        QVERIFY(!s.cancelarButton()->isVisibleTo(&s));
    }
    QTest::qWait(50);
    saveSnapshot(pie, QStringLiteral("registrar_pago_pie_%1_%2").arg(caso, dark ? QStringLiteral("dark") : QStringLiteral("light")));

    // A new payment saves from the first cent, a stored draft from more than one.
    s.montoField()->edit()->clear();
    QTest::keyClicks(s.montoField()->edit(), QStringLiteral("0.01"));
    // One cent tells the two cases apart: it is enough for a new payment and not for a stored
    // draft, so the button's state must be the opposite of edicion. Zero is refused in both, and
    // 50 is accepted in both.
    QCOMPARE(guardar->isEnabled(), !edicion);
    if (s.confirmarButton())
        QVERIFY(!s.confirmarButton()->isEnabled());
    s.montoField()->edit()->clear();
    QTest::keyClicks(s.montoField()->edit(), QStringLiteral("0"));
    QVERIFY(!guardar->isEnabled());
    s.montoField()->edit()->clear();
    QTest::keyClicks(s.montoField()->edit(), QStringLiteral("50"));
    QVERIFY(guardar->isEnabled());
    useTheme(false);
}


// Each row lists the replies to successive sends and what should come of them. An empty boton
// means that no question is answered, and an empty toast or ultimoContiene leaves that check out.
// envios is the exact number of sends, so a repeat that should not happen fails the row.
void TstRegistrarPagoSheet::guardarNuevo_data()
{
    QTest::addColumn<QList<FakeResponse>>("respuestas");
    QTest::addColumn<QString>("boton"); // pressed when the question shows
    QTest::addColumn<int>("envios");
    QTest::addColumn<bool>("guardado");
    QTest::addColumn<QByteArray>("ultimoContiene");
    QTest::addColumn<QString>("toast");

    const FakeResponse ok = FakeResponse::json(201, pagoJson("borrador"));
    QTest::newRow("created") << QList<FakeResponse>{ok} << "" << 1 << true
                             << QByteArray(R"("items":[{"id_gasto":1,"monto_aplicado":100,"requiere_comprobante":true}],"guardar_borrador":true})")
                             << "Borrador guardado";
    // The refusal offers no choices, so there is nothing to ask: the sheet sends the same payment
    // again with "cierre" by itself, which makes two sends and no dialog.
    QTest::newRow("modality without options repeats with cierre")
        << QList<FakeResponse>{rechazo422("MODALIDAD_REQUERIDA", "{}"), ok} << "" << 2 << true
        << QByteArray(R"("modalidad":"cierre")") << "Borrador guardado";
    // The option is trimmed for the button's name, which keeps its capital, and is put in lower
    // case for the request: " Transferencia" gives the button modalidad_Transferencia and the
    // value "transferencia".
    QTest::newRow("modality chosen from trimmed options")
        << QList<FakeResponse>{rechazo422("MODALIDAD_REQUERIDA", R"({"modalidades":[" Transferencia","cierre","cierre",""]})"), ok}
        << "modalidad_Transferencia" << 2 << true << QByteArray(R"("modalidad":"transferencia")") << "Borrador guardado";
    // A single proposed modality is still put to the user, unlike the row with an empty warning.
    // Cancelling leaves the count at one send and the sheet open.
    QTest::newRow("modality dialog cancelled")
        << QList<FakeResponse>{rechazo422("MODALIDAD_REQUERIDA", R"({"modalidad":"cierre"})"), ok} << "modalidadCancelar" << 1
        << false << QByteArray() << "";
    // The large amount is accepted by sending the payment again with a confirmation flag.
    // Dismissing the question, in the next row, sends nothing more.
    QTest::newRow("petty cash confirmed")
        << QList<FakeResponse>{rechazo422("MONTO_ALTO_CAJA_CHICA", R"({"requiere_confirmacion":true})"), ok}
        << "pagoCajaChicaConfirm" << 2 << true << QByteArray(R"("confirmar_monto_alto":true)") << "Borrador guardado";
    QTest::newRow("petty cash dismissed")
        << QList<FakeResponse>{rechazo422("MONTO_ALTO_CAJA_CHICA", R"({"requiere_confirmacion":true})"), ok}
        << "pagoCajaChicaCancel" << 1 << false << QByteArray() << "";
    // The automatic repeat happens once. A second refusal with the same code shows the server's
    // message, so the sheet cannot go round in a loop.
    QTest::newRow("repeat refused again shows its message")
        << QList<FakeResponse>{rechazo422("MODALIDAD_REQUERIDA", "{}"), rechazo422("MODALIDAD_REQUERIDA", "{}")} << "" << 2
        << false << QByteArray() << "Revisa el pago";
    // A 422 that carries no "detail" has no code or message to use, so the toast shows the body as
    // it came.
    QTest::newRow("422 without detail")
        << QList<FakeResponse>{FakeResponse::json(422, R"({"error":"x"})")} << "" << 1 << false << QByteArray()
        << R"(Error registrando pago: {"error":"x"})";
}

// Presses save once, answers the question if the row has one, and then compares sends, outcome,
// last body and toast. The replies are used in order, the first for the first send and the second
// for its repeat.
void TstRegistrarPagoSheet::guardarNuevo()
{
    QFETCH(QList<FakeResponse>, respuestas);
    QFETCH(QString, boton);
    QFETCH(int, envios);
    QFETCH(bool, guardado);
    QFETCH(QByteArray, ultimoContiene);
    QFETCH(QString, toast);
    Fixture f;
    f.service.on("POST", kPagos, respuestas);
    RegistrarPagoSheet &s = f.abrir(entrada({conRubro(1, "100")}));
    QTRY_VERIFY_WITH_TIMEOUT(f.cargado(), 10000);
    QCOMPARE(s.guardarButton()->text(), QStringLiteral("Guardar borrador"));
    QVERIFY(s.guardarButton()->isEnabled());
    // The wait macro runs its expression again and again, possibly once more after it was true,
    // when the dialog may already be gone. The flag stays true from the first press, so a button
    // that has since vanished does not turn success into failure.
    bool pulsado = false;
    auto pulsar = [&] {
        if (QPushButton *b = visibleButton(boton)) {
            pulsado = true;
            b->click();
        }
    };
    s.guardarButton()->click();
    // From the first await nothing else can be sent or cancelled.
    QVERIFY(!s.guardarButton()->isEnabled());
    QVERIFY(!s.cancelarButton()->isEnabled());
    if (!boton.isEmpty()) {
        QTRY_VERIFY_WITH_TIMEOUT((pulsar(), pulsado), 10000);
    }
    QTRY_COMPARE_WITH_TIMEOUT(f.requestsTo("POST", kPagos), envios, 10000);
    if (guardado) {
        QTRY_VERIFY_WITH_TIMEOUT(f.cerradoConGuardado, 10000);
        QCOMPARE(f.guardados, 1);
    } else {
        QTRY_VERIFY_WITH_TIMEOUT(s.guardarButton()->isEnabled(), 10000);
        QVERIFY(!f.cerradoConGuardado);
    }
    if (!ultimoContiene.isEmpty())
        QVERIFY2(f.service.requestsTo("POST", kPagos).last().body.contains(ultimoContiene),
                 f.service.requestsTo("POST", kPagos).last().body.constData());
    if (!toast.isEmpty())
        QTRY_COMPARE_WITH_TIMEOUT(lastToast(), toast, 10000);
    // The count is compared again once the outcome and the toast are in, to catch a send that was
    // made after the first comparison.
    QCOMPARE(f.requestsTo("POST", kPagos), envios);
}

void TstRegistrarPagoSheet::modalidadEnColumna_data()
{
    QTest::addColumn<bool>("dark");
    QTest::addColumn<QString>("respuesta"); // the choice pressed, or "" to dismiss with Escape
    QTest::newRow("light, second choice") << false << "transferencia";
    QTest::newRow("dark, dismissed") << true << "";
}

// Looks at the layout of the modality dialog and at both ways out of it. Choosing repeats the send
// with the choice and closes the sheet, while Escape counts as cancelling: no second send, and
// both buttons open again.
void TstRegistrarPagoSheet::modalidadEnColumna()
{
    QFETCH(bool, dark);
    QFETCH(QString, respuesta);
    useTheme(dark);
    Fixture f;
    f.service.on("POST", kPagos,
                 QList<FakeResponse>{rechazo422("MODALIDAD_REQUERIDA", R"({"modalidades":[" transferencia","cierre","cierre",""]})"),
                                     FakeResponse::json(201, pagoJson("borrador"))});
    RegistrarPagoSheet &s = f.abrir(entrada({conRubro(1, "100")}));
    QTRY_VERIFY_WITH_TIMEOUT(f.cargado(), 10000);
    s.guardarButton()->click();
    QPushButton *cierre = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((cierre = visibleButton(QStringLiteral("modalidad_cierre"))), 10000);
    QPushButton *transferencia = visibleButton(QStringLiteral("modalidad_transferencia"));
    QPushButton *cancelar = visibleButton(QStringLiteral("modalidadCancelar"));
    QVERIFY(transferencia && cancelar);
    QWidget *dialogo = cierre->window();
    QWidget *ruta = cierre;
    // The dialog's content is found by climbing from one of its buttons to a named parent. It
    // serves as the common frame for the positions below and as the receiver of the Escape key.
    while (ruta && ruta->objectName() != QLatin1String("pagoModalidad"))
        ruta = ruta->parentWidget();
    QVERIFY(ruta);
    // Blank and repeated options are gone; the rest stand in ascending order,
    // one under the other under the message, each as wide as the other, and
    // "Cancelar" below them.
    const auto enRuta = [ruta](QWidget *w) { return QRect(w->mapTo(ruta, QPoint(0, 0)), w->size()); };
    const QRect a = enRuta(cierre);
    const QRect b = enRuta(transferencia);
    QCOMPARE(a.left(), b.left());
    QCOMPARE(a.width(), b.width());
    QVERIFY(a.bottom() < b.top());
    QVERIFY(b.bottom() < enRuta(cancelar).top());
    QLabel *mensaje = nullptr;
    for (QLabel *l : ruta->findChildren<QLabel *>())
        if (l->text() == QStringLiteral("Revisa el pago"))
            mensaje = l;
    QVERIFY(mensaje);
    QVERIFY(enRuta(mensaje).bottom() < a.top());
    // Full width: as wide as the message's column.
    QVERIFY(a.width() >= enRuta(mensaje).width() - 2);
    // Four options were sent: one with a leading space, "cierre" twice and an empty one. Two
    // buttons remain. The underscore in the pattern keeps modalidadCancelar out of the count.
    QCOMPARE(ruta->findChildren<QPushButton *>(QRegularExpression(QStringLiteral("^modalidad_"))).size(), 2);
    QTest::qWait(50);
    saveSnapshot(dialogo, QStringLiteral("registrar_pago_modalidad_%1").arg(dark ? QStringLiteral("dark") : QStringLiteral("light")));
    if (respuesta.isEmpty()) {
        QTest::keyClick(ruta, Qt::Key_Escape);
        QTRY_VERIFY_WITH_TIMEOUT(!visibleButton(QStringLiteral("modalidad_cierre")), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(s.guardarButton()->isEnabled(), 10000);
        QVERIFY(s.cancelarButton()->isEnabled());
        QCOMPARE(f.requestsTo("POST", kPagos), 1);
        QVERIFY(!f.cerradoConGuardado);
    } else {
        visibleButton(QStringLiteral("modalidad_") + respuesta)->click();
        QTRY_VERIFY_WITH_TIMEOUT(f.cerradoConGuardado, 10000);
        QCOMPARE(f.requestsTo("POST", kPagos), 2);
        QVERIFY(f.service.requestsTo("POST", kPagos).last().body.contains(R"("modalidad":"transferencia")"));
    }
    useTheme(false);
}

namespace {

// A draft of the grouped list holding expense 1 with `aplicado` applied.
QByteArray borradorCon(int idPago, int aplicado)
{
    // The payment's amount is 100 in each draft made here; drafts differ in their id and in the
    // amount applied to expense 1. A draft made elsewhere can therefore be told from the one just
    // sent by the applied amount, 30 against 100.
    return QByteArray(R"({"pago":{"id_pago":)") + QByteArray::number(idPago) +
           R"(,"estado":"borrador","monto":100},"gastos":[{"id_gasto":1,"monto_aplicado_en_pago":)" +
           QByteArray::number(aplicado) + "}]}";
}

// The grouped list around one create: draft 70 (expense 1, 40) listed before
// when asked, draft 71 (expense 1, 30) made elsewhere from the second read on,
// and this send's draft 77 (expense 1, 100) from `muestraDesde` on once stored.
struct Agrupados
{
    // These two flags and the read number below are copied when the reply is installed, so
    // changing them afterwards has no effect. The shared pointers further down are what a test can
    // still change.
    bool antes70 = false;
    bool otro71 = false;
    int muestraDesde = 2;
    // The struct is copied into the reply handler, so plain members would split into two separate
    // values. Shared pointers keep the test, the create callback and the handler looking at the
    // same state.
    std::shared_ptr<bool> guardado = std::make_shared<bool>(false);
    std::shared_ptr<int> lecturas = std::make_shared<int>(0);
    std::shared_ptr<bool> falla = std::make_shared<bool>(false);

    void instalar(FakeService &service, const QString &path) const
    {
        // The handler keeps its own copy, so it does not depend on this object still being there
        // when a request comes in.
        const Agrupados a = *this;
        service.on("GET", path, [a](const FakeRequest &) {
            // Failed reads return before the counter moves, so they do not use up a read number
            // and the threshold muestraDesde counts successful reads.
            if (*a.falla)
                return FakeResponse::json(500, "{}");
            // Counting comes first, so the first read is number 1. Draft 71 appears from number 2
            // on, which keeps it out of the snapshot taken before the send and makes it look new
            // afterwards.
            const int n = ++*a.lecturas;
            QList<QByteArray> filas;
            if (a.antes70)
                filas << borradorCon(70, 40);
            if (a.otro71 && n >= 2)
                filas << borradorCon(71, 30);
            if (*a.guardado && n >= a.muestraDesde)
                filas << borradorCon(77, 100);
            return FakeResponse::json(200, listOf(filas));
        });
    }
};

} // namespace

void TstRegistrarPagoSheet::borradorPerdido_data()
{
    // The first rows come from the list of write scenarios, and fake_write::stores decides what to
    // expect: where the draft was stored, the sheet must end as saved even though the answer may
    // be lost, and otherwise it shows the refusal. The rows after the loop script special replies
    // and reads.
    QTest::addColumn<FakeWriteScenario>("escenario");
    QTest::addColumn<QByteArray>("rechazo"); // a 200 refusal of its own in place of the scenario's
    QTest::addColumn<int>("muestraDesde"); // the grouped read that first lists draft 77 (1 is the snapshot)
    QTest::addColumn<bool>("antes70");
    QTest::addColumn<bool>("otro71");
    QTest::addColumn<bool>("cerrado");
    QTest::addColumn<QString>("toast");

    const QString guardado = QStringLiteral("Borrador guardado");
    for (const FakeWriteScenario e : fake_write::all()) {
        const bool guarda = fake_write::stores(e);
        QTest::newRow(fake_write::name(e)) << e << QByteArray() << 2 << false << false << guarda
                                           << (guarda ? guardado : QStringLiteral("Fondos insuficientes"));
    }
    // "ok": false is a refusal even with status 200 and a draft in "data"; the sheet must not read
    // that draft as a success. The next row has no error text and gets a general message.
    QTest::newRow("200 ok false with data") << FakeWriteScenario::refusedOkFalse
                                            << QByteArray(R"({"ok":false,"error":"Saldo comprometido","data":{"id_pago":77,"estado":"borrador"}})")
                                            << 2 << false << false << false << "Saldo comprometido";
    QTest::newRow("200 plain ok false") << FakeWriteScenario::refusedOkFalse << QByteArray(R"({"ok":false})") << 2
                                        << false << false << false << "El servicio no aceptó la operación.";
    // The draft appears only on read 3. Read 1 is the snapshot and read 2 does not show it yet, so
    // the look-up has to try again before it decides.
    QTest::newRow("504, the list lags one read") << FakeWriteScenario::gatewayTimeoutAfterCreate << QByteArray() << 3
                                                 << false << true << true << guardado;
    // Expense 1 already sits in draft 70, and draft 71 is made elsewhere: neither is this send's.
    QTest::newRow("drop, 70 before, 71 elsewhere, 77 listed") << FakeWriteScenario::dropAfterCreate << QByteArray() << 2
                                                              << true << true << true << guardado;
    // No test gets as far as read 1000, so the draft counts as never listed. Draft 71 is new and
    // pays the same expense, but with 30 applied, and must not be taken for this send's 100.
    QTest::newRow("drop, 70 before, 71 elsewhere, 77 never listed")
        << FakeWriteScenario::dropAfterCreate << QByteArray() << 1000 << true << true << false
        << "El borrador no figura en Pagos: podés guardarlo otra vez.";
}

// A new draft is created once: a lost answer keeps "Guardar borrador" closed
// while the drafts are looked at for the one this send made.
void TstRegistrarPagoSheet::borradorPerdido()
{
    QFETCH(FakeWriteScenario, escenario);
    QFETCH(QByteArray, rechazo);
    QFETCH(int, muestraDesde);
    QFETCH(bool, antes70);
    QFETCH(bool, otro71);
    QFETCH(bool, cerrado);
    QFETCH(QString, toast);
    // The short write limit ends a send that gets no answer after 300 ms of waiting.
    Fixture f(std::chrono::milliseconds(300));
    ManualTime tiempo;
    Agrupados agrupados{antes70, otro71, muestraDesde};
    // Installed over the empty grouped list of the fixture before the sheet opens, so all reads of
    // the drafts go through the same counter and flags.
    agrupados.instalar(f.service, kPagosAgrupados);
    // The callback marks the draft as stored when the fake service creates it. From then on the
    // grouped list may show draft 77, even if the answer to the send never reaches the sheet.
    f.service.onCreate("POST", kPagos, escenario, R"({"data":{"id_pago":77,"estado":"borrador","monto":100}})",
                       QStringLiteral("Fondos insuficientes"), [g = agrupados.guardado] { *g = true; });
    // Registered after the scenario on the same route, so a row with a refusal of its own gets
    // that body instead.
    if (!rechazo.isEmpty())
        f.service.on("POST", kPagos, FakeResponse::json(200, rechazo));
    RegistrarPagoSheet &s = f.abrir(entrada({conRubro(1, "100")}));
    QTRY_VERIFY_WITH_TIMEOUT(f.cargado(), 10000);
    *agrupados.lecturas = 0;
    // The counter has just been set back to zero, so reads made while opening do not count and the
    // snapshot taken for this click is read 1, as the rows assume.
    s.guardarButton()->click();
    QVERIFY(!s.guardarButton()->isEnabled());
    QTRY_COMPARE_WITH_TIMEOUT(f.requestsTo("POST", kPagos), 1, 10000);
    // The look-up's waits run on the manual clock.
    const auto termino = [&] {
        // Each poll moves the manual clock on by one second, so the pauses between look-ups pass
        // without waiting for them in real time.
        tiempo.advance(std::chrono::seconds(1));
        // There are two ways to be finished: closed as saved, or idle with the save open again.
        // Both are accepted here, and the comparison with cerrado below decides whether it was the
        // right one.
        return f.cerradoConGuardado || (!s.ocupado() && s.guardarButton()->isEnabled());
    };
    QTRY_VERIFY_WITH_TIMEOUT(termino(), 15000);
    QCOMPARE(f.cerradoConGuardado, cerrado);
    QCOMPARE(f.guardados, cerrado ? 1 : 0);
    QTRY_COMPARE_WITH_TIMEOUT(lastToast(), toast, 10000);
    if (!cerrado) {
        QVERIFY(s.guardarButton()->isEnabled());
        // "Not listed" is a definite answer, so the save opens again and there is nothing left to
        // check. The check button belongs to the case where the drafts could not be read.
        QVERIFY(!s.comprobarButton()->isVisible());
    }
    // However the answer was lost, the payment was sent once. This is the point of the test:
    // looking for the draft must never turn into sending it again.
    QCOMPARE(f.requestsTo("POST", kPagos), 1);
}

// The look-up keeps failing: unknown, closed, the sheet may be closed; "Comprobar
// de nuevo" looks once more against the same snapshot and finds draft 77.
void TstRegistrarPagoSheet::borradorIncierto()
{
    // The order matters here: the snapshot before the send has to succeed, or nothing would be
    // sent, and the reads after it have to fail. The create callback switches the failure on at
    // the moment the draft is stored.
    Fixture f(std::chrono::milliseconds(300));
    ManualTime tiempo;
    Agrupados agrupados{true, false, 2};
    agrupados.instalar(f.service, kPagosAgrupados);
    f.service.onCreate("POST", kPagos, FakeWriteScenario::dropAfterCreate, {}, {},
                       [g = agrupados.guardado, falla = agrupados.falla] {
                           *g = true;
                           *falla = true;
                       });
    RegistrarPagoSheet &s = f.abrir(entrada({conRubro(1, "100")}));
    QTRY_VERIFY_WITH_TIMEOUT(f.cargado(), 10000);
    s.guardarButton()->click();
    auto *incierto = s.findChild<QLabel *>(QStringLiteral("pagoIncierto"));
    // The manual clock has not been moved since the click, so the look-up is still waiting between
    // attempts and its text can be read without a race.
    QTRY_COMPARE_WITH_TIMEOUT(incierto->text(),
                              QStringLiteral("No llegó la respuesta. Estamos comprobando si el borrador se registró…"), 10000);
    QVERIFY(!s.comprobarButton()->isVisible());
    QTRY_VERIFY_WITH_TIMEOUT((tiempo.advance(std::chrono::seconds(1)), s.comprobarButton()->isVisible()), 15000);
    const QString desconocido =
        QStringLiteral("No pudimos comprobar si el borrador se registró. Buscalo en Pagos antes de volver a guardarlo.");
    QCOMPARE(incierto->text(), desconocido);
    // Since the draft may exist, saving stays closed to avoid a second one, but the user is not
    // trapped: cancel is open.
    QVERIFY(!s.guardarButton()->isEnabled());
    QVERIFY(s.cancelarButton()->isEnabled());
    *agrupados.falla = false;
    // The grouped list answers again. The failed reads were not counted but the snapshot was, so
    // this read is at least number 2 and shows draft 77 beside draft 70, which was there before
    // the send.
    s.comprobarButton()->click();
    QTRY_VERIFY_WITH_TIMEOUT(f.cerradoConGuardado, 10000);
    QTRY_COMPARE_WITH_TIMEOUT(lastToast(), QStringLiteral("Borrador guardado"), 10000);
    QCOMPARE(f.requestsTo("POST", kPagos), 1);
}

// The drafts cannot be read just before the send: nothing is sent, and the
// save stays open.
void TstRegistrarPagoSheet::sinLecturaPreviaNoEnvia()
{
    Fixture f;
    f.service.on("POST", kPagos, FakeResponse::json(201, pagoJson("borrador")));
    RegistrarPagoSheet &s = f.abrir(entrada({conRubro(1, "100")}));
    QTRY_VERIFY_WITH_TIMEOUT(f.cargado(), 10000);
    // The failure is set after loading, so that it hits the read made by the save itself. Without
    // that snapshot a lost answer could not be matched to a draft later, which is why the send has
    // to be given up.
    f.service.on("GET", kPagosAgrupados, FakeResponse::json(500, "{}"));
    s.guardarButton()->click();
    QTRY_COMPARE_WITH_TIMEOUT(lastToast(),
                              QStringLiteral("No se pudieron leer los borradores de pago. Revisa la conexión e intenta de "
                                             "nuevo."),
                              10000);
    QTRY_VERIFY_WITH_TIMEOUT(s.guardarButton()->isEnabled(), 10000);
    QVERIFY(!f.cerradoConGuardado);
    QCOMPARE(f.requestsTo("POST", kPagos), 0);
}

// Each row pairs the reply to the confirmation with the reads of the payment, and names the end
// state: closed as confirmed, open for another try, or blocked because the outcome is unknown.
void TstRegistrarPagoSheet::confirmar_data()
{
    QTest::addColumn<FakeResponse>("confirmacion");
    QTest::addColumn<QList<FakeResponse>>("lectura"); // the draft's reads after the first
    QTest::addColumn<QString>("fin"); // "confirmado", "abierto" or "bloqueado"
    QTest::addColumn<QString>("toast");

    // Opening the sheet already reads the draft, so each list begins with this reply. A second
    // entry is the read made after a confirmation whose result is not clear; rows with one entry
    // have a clear result and need no such read.
    const FakeResponse borrador = FakeResponse::json(200, detalle("borrador"));
    QTest::newRow("confirmed") << FakeResponse::json(200, pagoJson("confirmado")) << QList<FakeResponse>{borrador}
                               << "confirmado" << "Pago confirmado";
    // An error status is a clear refusal: the draft is still a draft and the sheet stays open. Its
    // toast has a prefix before the server's text, while the last row, a 200 with "ok": false,
    // shows the text alone.
    QTest::newRow("refused after a good update") << FakeResponse::json(400, R"({"detail":"Saldo insuficiente"})")
                                                 << QList<FakeResponse>{borrador} << "abierto"
                                                 << "Error confirmando pago: Saldo insuficiente";
    QTest::newRow("lost, the payment is confirmed")
        << FakeResponse::drop() << QList<FakeResponse>{borrador, FakeResponse::json(200, detalle("confirmado"))} << "confirmado"
        << "Pago confirmado";
    QTest::newRow("lost, still a draft") << FakeResponse::drop() << QList<FakeResponse>{borrador, borrador} << "abierto"
                                         << "El pago no se confirmó; sigue en borrador. Puedes intentarlo de nuevo.";
    // The confirmation was lost and the payment cannot be read either. It may have gone through,
    // so confirming again stays closed until a check succeeds.
    QTest::newRow("lost, the read fails")
        << FakeResponse::drop() << QList<FakeResponse>{borrador, FakeResponse::json(500, "{}")} << "bloqueado"
        << "No se pudo comprobar si el pago se confirmó. Comprueba de nuevo antes de volver a confirmar.";
    // A 2xx whose payment still reads "borrador" is no confirmation: the payment is read back.
    QTest::newRow("2xx still a draft, read back a draft")
        << FakeResponse::json(200, pagoJson("borrador")) << QList<FakeResponse>{borrador, borrador} << "abierto"
        << "El pago no se confirmó; sigue en borrador. Puedes intentarlo de nuevo.";
    QTest::newRow("2xx still a draft, read back confirmed")
        << FakeResponse::json(200, pagoJson("borrador"))
        << QList<FakeResponse>{borrador, FakeResponse::json(200, detalle("confirmado"))} << "confirmado"
        << "Pago confirmado";
    QTest::newRow("200 ok false") << FakeResponse::json(200, R"({"ok":false,"error":"Saldo insuficiente"})")
                                  << QList<FakeResponse>{borrador} << "abierto" << "Saldo insuficiente";
}

// Confirming is a chain: the form is saved into the draft, the exceptions are read, the
// confirmation is sent and, if its result is unclear, the payment is read back. Each step has a
// scripted reply, so a row can vary the last two without disturbing the others.
void TstRegistrarPagoSheet::confirmar()
{
    QFETCH(FakeResponse, confirmacion);
    QFETCH(QList<FakeResponse>, lectura);
    QFETCH(QString, fin);
    QFETCH(QString, toast);
    Fixture f;
    f.service.on("GET", kPago, lectura);
    f.service.on("PATCH", kPago, FakeResponse::json(200, pagoJson("borrador")));
    // An empty list of expenses, so no exception sheet comes between the update and the
    // confirmation.
    f.service.on("GET", kExcepcion, FakeResponse::json(200, R"({"ids_gasto":[]})"));
    f.service.on("POST", kConfirmar, confirmacion);
    RegistrarPagoEntrada in = entrada({conRubro(1, "100")});
    in.grupo = grupo("borrador");
    in.grupo->pago.fechaPago = QDate(2025, 3, 5);
    in.contexto = RegistrarPagoSheetContexto::pagados;
    RegistrarPagoSheet &s = f.abrir(in);
    QTRY_VERIFY_WITH_TIMEOUT(f.cargado() && s.vistas()->currentIndex() == 2, 10000);
    // Denied until the permissions load.
    QVERIFY(s.confirmarButton()->isVisible());
    QVERIFY(!s.confirmarButton()->isEnabled());
    f.permisos.applyFromMe(QJsonObject{{QStringLiteral("puede_confirmar"), true}});
    QTRY_VERIFY_WITH_TIMEOUT(s.confirmarButton()->isEnabled(), 10000);
    s.confirmarButton()->click();
    // Saving is closed as soon as confirming starts, since a save in the middle of the chain could
    // change the draft being confirmed.
    QVERIFY(!s.guardarButton()->isEnabled());
    QTRY_COMPARE_WITH_TIMEOUT(f.requestsTo("POST", kConfirmar), 1, 10000);
    // The form went into the draft first, without the funds check.
    QVERIFY(f.service.requestsTo("PATCH", kPago).first().body.contains(R"("validar_fondos":false)"));
    if (fin == QLatin1String("confirmado")) {
        QTRY_VERIFY_WITH_TIMEOUT(f.cerradoConGuardado, 10000);
    } else if (fin == QLatin1String("abierto")) {
        QTRY_VERIFY_WITH_TIMEOUT(s.confirmarButton()->isEnabled(), 10000);
        QVERIFY(!f.cerradoConGuardado);
    } else {
        QTRY_VERIFY_WITH_TIMEOUT(s.comprobarButton()->isVisible(), 10000);
        QVERIFY(!s.confirmarButton()->isEnabled());
        QVERIFY(!s.guardarButton()->isEnabled());
        // The draft's footer has no cancel button: the sheet itself can be closed.
        QVERIFY(!s.ocupado());
    }
    if (!toast.isEmpty())
        QTRY_COMPARE_WITH_TIMEOUT(lastToast(), toast, 10000);
    // Compared after the end state has been reached: a lost confirmation is looked up, never sent
    // again by the sheet.
    QCOMPARE(f.requestsTo("POST", kConfirmar), 1);
}

// The expense ends up overpaid, 50 + 80 = 130 against 100, so an exception sheet has to be
// accepted before the payment is confirmed. The test accepts it and checks that the exception was
// sent for this payment and the confirmation once.
void TstRegistrarPagoSheet::excepcionAntesDeConfirmar()
{
    Fixture f;
    // Line 1 pays 80 on an expense of 100 of which 50 are paid: over by 30.
    f.service.on("GET", kPago, FakeResponse::json(200, detalle("borrador")));
    f.service.on("PATCH", kPago, FakeResponse::json(200, pagoJson("borrador")));
    f.service.on("GET", kExcepcion, FakeResponse::json(200, R"({"ids_gasto":[1]})"));
    f.service.on("POST", kPagosCerrarSinPago, FakeResponse::json(200, R"({"ids_gasto":[1]})"));
    f.service.on("POST", kConfirmar, FakeResponse::json(200, pagoJson("confirmado")));
    GastoPendiente g = conRubro(1, "100");
    g.pagado = Decimal::fromInteger(50);
    RegistrarPagoEntrada in = entrada({g});
    in.grupo = grupo("borrador");
    in.grupo->pago.fechaPago = QDate(2025, 3, 5);
    in.contexto = RegistrarPagoSheetContexto::pagados;
    // Permissions are applied before opening here, so the confirm button becomes available with
    // loading and needs no separate step.
    f.permisos.applyFromMe(QJsonObject{{QStringLiteral("puede_confirmar"), true}});
    RegistrarPagoSheet &s = f.abrir(in);
    QTRY_VERIFY_WITH_TIMEOUT(f.cargado() && s.confirmarButton()->isEnabled(), 10000);
    bool mostrada = false;
    s.confirmarButton()->click();
    // The exception sheet opens during the chain and is not reachable through s, so the widgets of
    // the whole application are searched on each poll. The picture is taken before the click,
    // because accepting closes the sheet.
    QVERIFY(QTest::qWaitFor([&] {
        for (QWidget *w : QApplication::allWidgets())
            if (auto *e = qobject_cast<ExcepcionSheet *>(w); e && e->isVisible()) {
                mostrada = true;
                saveSnapshot(e->window(), QStringLiteral("registrar_pago_excepcion_light"));
                e->confirmButton()->click();
                return true;
            }
        return false;
    }, 10000));
    QTRY_VERIFY_WITH_TIMEOUT(f.cerradoConGuardado, 10000);
    QVERIFY(mostrada);
    const QByteArray cierre = f.service.requestsTo("POST", kPagosCerrarSinPago).first().body;
    QVERIFY2(cierre.contains(R"("id_pago":55)"), cierre.constData());
    QCOMPARE(f.requestsTo("POST", kConfirmar), 1);
}

// The rows show that the content decides, not the name: bytes that begin with %PDF are accepted
// under three different names, and a GIF is refused before anything is uploaded. For the odd
// extension the upload gets a generated name that begins with "voucher_".
void TstRegistrarPagoSheet::voucherPorPdf_data()
{
    QTest::addColumn<QString>("nombre");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("subido"); // the part's file name start; "" nothing uploaded
    QTest::addColumn<QString>("toast");

    QTest::newRow("scan.PDF keeps its name") << "scan.PDF" << QByteArray("%PDF-1.4 uno") << "scan.PDF" << "";
    // The picker names extensionless PDF bytes "factura.pdf" itself.
    QTest::newRow("PDF bytes named factura") << "factura" << QByteArray("%PDF-1.4 dos") << "factura.pdf" << "";
    QTest::newRow("PDF bytes under another extension") << "scan.pdf.bak" << QByteArray("%PDF-1.4 tres") << "voucher_"
                                                       << "";
    // The length is given because the bytes contain zeros, and building the array from the literal
    // alone would stop at the first one. Six letters and four bytes make 10.
    QTest::newRow("a GIF is refused") << "anim.gif" << QByteArray("GIF89a\x01\x00\x01\x00", 10) << ""
                                      << "Selecciona un PDF o una imagen (JPG, PNG o WebP).";
}

void TstRegistrarPagoSheet::voucherPorPdf()
{
    QFETCH(QString, nombre);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, subido);
    QFETCH(QString, toast);
    Fixture f;
    const QString kSubir = kPagosSubirVoucher;
    // Two replies for two uploads. The first id has spaces around it and comes with a name; the
    // second has no name, so the sheet must find one by itself.
    f.service.on("POST", kSubir,
                 {FakeResponse::json(200, R"({"file_id":" F1 ","nombre_pdf_voucher":"uno.pdf"})"),
                  FakeResponse::json(200, R"({"file_id":"F2"})")});
    RegistrarPagoSheet &s = f.abrir(entrada({conRubro(1, "100")}));
    QTRY_VERIFY_WITH_TIMEOUT(f.cargado(), 10000);
    // Puts a function in place of the system's file dialog and hands back the same file each time.
    // It is a global setting, so it is cleared at the end to keep later tests from getting this
    // file.
    setLocalDocumentFileChooserForTests([nombre, bytes](QWidget *, const QString &) {
        return std::optional<PlatformFile>(PlatformFile{nombre, QString(), bytes});
    });
    runTask(s.pickFileVoucher(), 20000);
    if (subido.isEmpty()) {
        QCOMPARE(f.requestsTo("POST", kSubir), 0);
        QTRY_COMPARE_WITH_TIMEOUT(lastToast(), toast, 5000);
    } else {
        QCOMPARE(f.requestsTo("POST", kSubir), 1);
        const QByteArray cuerpo = f.service.requestsTo("POST", kSubir).first().body;
        // Compares only the beginning of the file name in the multipart body, which leaves room
        // for the changing part of a generated name.
        QVERIFY2(cuerpo.contains("filename=\"" + subido.toUtf8()), cuerpo.left(300).constData());
        QCOMPARE(s.form().vouchers().size(), 1);
        // The id is stored trimmed, " F1 " as "F1", and the name is the one returned by the
        // server, not that of the picked file.
        QCOMPARE(s.form().vouchers().first().fileId, QStringLiteral("F1"));
        QCOMPARE(s.form().vouchers().first().nombre, QStringLiteral("uno.pdf"));
        // A second voucher numbers both.
        runTask(s.pickFileVoucher(), 20000);
        QTRY_COMPARE_WITH_TIMEOUT(s.voucherField()->tiles().size(), 2, 10000);
        QCOMPARE(s.voucherField()->config().hint.value_or(QString()), QStringLiteral("Varios comprobantes en este pago"));
        // With a single voucher no number is needed; from the second on both get one. For the
        // second only the "2. " is checked, because its reply brought no name.
        QVERIFY(s.voucherField()->config().entries.at(0).nombre.startsWith(QStringLiteral("1. uno.pdf")));
        QVERIFY(s.voucherField()->config().entries.at(1).nombre.startsWith(QStringLiteral("2. ")));
    }
    setLocalDocumentFileChooserForTests({});
}

// An image goes through a crop dialog before it is uploaded. Closing the dialog must send nothing,
// and uploading without cropping must send the image as a PDF while keeping a thumbnail.
void TstRegistrarPagoSheet::voucherImagenSinRecortar()
{
    Fixture f;
    const QString kSubir = kPagosSubirVoucher;
    f.service.on("POST", kSubir, FakeResponse::json(200, R"({"file_id":"F9","nombre_pdf_voucher":"v.pdf"})"));
    RegistrarPagoSheet &s = f.abrir(entrada({conRubro(1, "100")}));
    QTRY_VERIFY_WITH_TIMEOUT(f.cargado(), 10000);
    QImage imagen(40, 30, QImage::Format_RGB32);
    imagen.fill(Qt::darkCyan);
    const QByteArray png = test_support::pngOf(imagen);
    setLocalDocumentFileChooserForTests([png](QWidget *, const QString &) {
        return std::optional<PlatformFile>(PlatformFile{QStringLiteral("foto.png"), QString(), png});
    });
    // Closing the crop dialog uploads nothing.
    whenShown<AdjuntoImageCropDialog>([](AdjuntoImageCropDialog *d) { d->closeButton()->click(); });
    runTask(s.pickFileVoucher(), 20000);
    QCOMPARE(f.requestsTo("POST", kSubir), 0);
    whenShown<AdjuntoImageCropDialog>([](AdjuntoImageCropDialog *d) { d->subirSinRecortarButton()->click(); });
    runTask(s.pickFileVoucher(), 30000);
    QCOMPARE(f.requestsTo("POST", kSubir), 1);
    const QByteArray cuerpo = f.service.requestsTo("POST", kSubir).first().body;
    // The picked file was a PNG, yet the uploaded part contains a PDF header and has a generated
    // name, so the conversion took place before the upload.
    QVERIFY(cuerpo.contains("%PDF"));
    QVERIFY(cuerpo.contains("filename=\"voucher_"));
    QCOMPARE(s.form().vouchers().size(), 1);
    // The thumbnail equals the picked bytes exactly for this 40 by 30 image, so it was not encoded
    // again.
    QCOMPARE(s.form().vouchers().first().miniaturaPng, png);
    setLocalDocumentFileChooserForTests({});
}

// Takes three expenses through the free grouping dialog, checks the rules for numbering, the
// active voucher and the pool, and then checks the plan that comes back and that reopening the
// dialog keeps it.
void TstRegistrarPagoSheet::agrupacionLibre()
{
    Fixture f;
    RegistrarPagoSheet &s = f.abrir(entrada({conRubro(1, "100"), conRubro(2, "50"), conRubro(3, "20")}));
    QTRY_VERIFY_WITH_TIMEOUT(f.cargado(), 10000);
    AgrupacionLibreComprobantesModal *modal = nullptr;
    // The dialog is created by the sheet, so its pointer is caught when it is shown. This is set
    // up before the click that opens it, and the wait below ends once the pointer is filled.
    whenShown<AgrupacionLibreComprobantesModal>([&](AgrupacionLibreComprobantesModal *m) { modal = m; });
    s.modoCard(RegistrarPagoSegComp::agrupacionLibre)->click();
    QTRY_VERIFY_WITH_TIMEOUT(modal, 10000);
    QCOMPARE(modal->bolsa(), (QList<qint64>{1, 2, 3}));
    QVERIFY(!modal->confirmarButton()->isEnabled());
    // A tap with no voucher makes voucher 1.
    modal->asignarAComprobanteActivo(2);
    QCOMPARE(modal->comprobantes().size(), 1);
    QCOMPARE(modal->grupoActivo(), 1);
    modal->crearComprobante();
    modal->crearComprobante();
    QCOMPARE(modal->grupoActivo(), 3);
    // Deleting the empty active voucher 3 makes 2 active; adding again gives 3.
    modal->eliminarComprobante(3);
    QCOMPARE(modal->grupoActivo(), 2);
    modal->crearComprobante();
    QCOMPARE(modal->grupoActivo(), 3);
    modal->asignarAComprobanteActivo(3);
    modal->asignarAComprobanteActivo(1);
    // The pool is empty, which is what confirming needs: 2 sits in voucher 1, and 3 and 1 sit in
    // voucher 3. Voucher 2 has nothing in it and does not stand in the way.
    QVERIFY(modal->puedeConfirmar());
    // Back to the pool from a voucher that is not the active one.
    modal->devolverABolsa(2);
    QCOMPARE(modal->bolsa(), (QList<qint64>{2}));
    QVERIFY(!modal->confirmarButton()->isEnabled());
    // Voucher 3 is still the active one, because returning an expense from voucher 1 did not
    // change that. Expense 2 therefore joins 3 and 1 there, and voucher 1 is left empty.
    modal->asignarAComprobanteActivo(2);
    modal->crearComprobante();
    QTest::qWait(50);
    saveSnapshot(modal, QStringLiteral("agrupacion_libre_modal_light"));
    // Rebuilt under the dark theme: tiles take their colours when made.
    useTheme(true);
    modal->crearComprobante();
    modal->eliminarComprobante(5);
    QTest::qWait(300);
    saveSnapshot(modal, QStringLiteral("agrupacion_libre_modal_dark"));
    modal->confirmarButton()->click();
    // Voucher 2 stayed empty: the plan keeps 3 as it is.
    QTRY_VERIFY_WITH_TIMEOUT(s.form().gruposAgrupacionLibre().has_value(), 10000);
    // The empty vouchers are dropped from the plan, and not just number 2: voucher 1 lost its
    // expense and the one added last never had any. The expenses were assigned in the order 3, 1,
    // 2 and come out as 1, 2, 3.
    const QList<ComprobanteGrupoAgrupacion> plan = *s.form().gruposAgrupacionLibre();
    QCOMPARE(plan.size(), 1);
    QCOMPARE(plan.first().grupo, 3);
    QCOMPARE(plan.first().idsGasto, (QList<qint64>{1, 2, 3}));
    QCOMPARE(s.planButton()->text(), QStringLiteral("Editar asignación"));
    QVERIFY(s.findChild<ComprobanteGrupoResumenCard *>(QStringLiteral("grupo-3")));

    // Closing the dialog keeps the plan.
    modal = nullptr;
    // The pointer was reset first, so the check after the task proves that a second dialog really
    // opened. Its empty pool shows that it started from the stored plan. Closing it inside the
    // callback lets the task finish.
    whenShown<AgrupacionLibreComprobantesModal>([&](AgrupacionLibreComprobantesModal *m) {
        modal = m;
        QCOMPARE(m->bolsa(), QList<qint64>{});
        m->cerrarButton()->click();
    });
    runTask(s.abrirModalAgrupacionLibre(), 20000);
    QVERIFY(modal);
    QCOMPARE(*s.form().gruposAgrupacionLibre(), plan);
}

void TstRegistrarPagoSheet::planEnTarjetas_data()
{
    QTest::addColumn<bool>("dark");
    QTest::newRow("light") << false;
    QTest::newRow("dark") << true;
}

// After a plan is confirmed, the amount rows move from the flat list into one card per voucher.
// The test checks where each row sits, that the totals follow typing, and that leaving the mode
// puts the rows back.
void TstRegistrarPagoSheet::planEnTarjetas()
{
    QFETCH(bool, dark);
    useTheme(dark);
    Fixture f;
    RegistrarPagoSheet &s = f.abrir(entrada({conRubro(1, "100"), conRubro(2, "50"), conRubro(3, "20")}), {420, 1800});
    QTRY_VERIFY_WITH_TIMEOUT(f.cargado(), 10000);
    // Expenses 1 and 3 go into voucher 1 and expense 2 into voucher 2. Splitting neighbours this
    // way makes the order in the cards, 1, 3, 2, differ from the order in the flat list.
    whenShown<AgrupacionLibreComprobantesModal>([](AgrupacionLibreComprobantesModal *m) {
        m->asignarAComprobanteActivo(1);
        m->asignarAComprobanteActivo(3);
        m->crearComprobante();
        m->asignarAComprobanteActivo(2);
        m->confirmarButton()->click();
    });
    s.modoCard(RegistrarPagoSegComp::agrupacionLibre)->click();
    QTRY_COMPARE_WITH_TIMEOUT(s.planTarjetas().size(), 2, 10000);
    // The amounts are typed in so that the totals do not depend on what was proposed: 100 + 20 =
    // 120 in the first card and 50 in the second.
    for (const auto &[id, monto] : {std::pair{1, "100"}, std::pair{2, "50"}, std::pair{3, "20"}}) {
        s.lineaEdit(id)->clear();
        QTest::keyClicks(s.lineaEdit(id), QString::fromLatin1(monto));
    }
    ComprobanteGrupoResumenCard *uno = s.planTarjetas().at(0);
    ComprobanteGrupoResumenCard *dos = s.planTarjetas().at(1);
    QCOMPARE(uno->objectName(), QStringLiteral("grupo-1"));
    QCOMPARE(dos->objectName(), QStringLiteral("grupo-2"));
    // Each card holds its expenses' rows with their amount fields, and the
    // flat list is gone.
    QVERIFY(uno->isAncestorOf(s.lineaEdit(1)) && uno->isAncestorOf(s.lineaEdit(3)));
    QVERIFY(!uno->isAncestorOf(s.lineaEdit(2)));
    QVERIFY(dos->isAncestorOf(s.lineaEdit(2)));
    QVERIFY(s.lineaEdit(3)->isVisibleTo(&s));
    QVERIFY(!s.filasPlano()->isVisibleTo(&s));
    QVERIFY(!s.exigeSwitch(1)->isVisibleTo(&s));
    QCOMPARE(uno->subtotalLabel()->text(), formatAppCurrency(Decimal::fromInteger(120), QStringLiteral("PEN")));
    QCOMPARE(dos->subtotalLabel()->text(), formatAppCurrency(Decimal::fromInteger(50), QStringLiteral("PEN")));
    // Typing in a card's row moves its total, the field keeps its focus.
    s.lineaEdit(3)->setFocus();
    s.lineaEdit(3)->clear();
    QTest::keyClicks(s.lineaEdit(3), QStringLiteral("15.5"));
    // Expense 3 goes from 20 to 15.5, so the card shows 100 + 15.5 = 115.5, and with the other
    // card's 50 the form's total is 165.5.
    QCOMPARE(uno->subtotalLabel()->text(), formatAppCurrency(*Decimal::fromString(QStringLiteral("115.5")), QStringLiteral("PEN")));
    // The same object must still be there: the card is updated in place, since building it again
    // while someone types would take the field away from under the cursor.
    QCOMPARE(s.planTarjetas().first(), uno);
    QCOMPARE(s.form().totalAplicado(), *Decimal::fromString(QStringLiteral("165.5")));
    QTest::qWait(50);
    saveSnapshot(&s, QStringLiteral("registrar_pago_plan_tarjetas_%1").arg(dark ? QStringLiteral("dark") : QStringLiteral("light")));

    // Leaving free grouping gives the rows back to the flat list, in order.
    s.modoCard(RegistrarPagoSegComp::paraTodos)->click();
    QVERIFY(s.planTarjetas().isEmpty());
    QVERIFY(s.filasPlano()->isVisibleTo(&s));
    QVERIFY(s.lineaEdit(2)->isVisibleTo(&s));
    // The text comes back as it was typed, "15.5" and not "15.50", so the rows were moved with
    // their content and not made anew.
    QCOMPARE(s.lineaEdit(3)->text(), QStringLiteral("15.5"));
    auto *plano = s.filasPlano()->layout();
    QCOMPARE(plano->indexOf(s.filaGasto(1)), 0);
    QCOMPARE(plano->indexOf(s.filaGasto(2)), 1);
    QCOMPARE(plano->indexOf(s.filaGasto(3)), 2);
    useTheme(false);
}

// An expense without a voucher can name a supplier. The test switches the voucher off, checks how
// suggestions and catalogue are joined in the field, picks a supplier and looks for its id in the
// request.
void TstRegistrarPagoSheet::proveedorSinComprobante()
{
    Fixture f;
    f.service.on("GET", kProveedores,
                 FakeResponse::json(200, listOf(R"({"id_proveedor":3,"ruc_proveedor":"20100070970","razon_social":"Grifo SAC","es_activo":true})")));
    // Of the two candidates the first has a blank RUC and is left out. The second has id 0 but a
    // usable RUC, so it becomes the one suggestion, marked as coming from the ledger and not from
    // the catalogue.
    f.service.on("GET", kCandidatosProveedor,
                 FakeResponse::json(200, R"({"items":[{"id_tercero":"x","ruc_proveedor":" "},{"id_tercero":0,"ruc_proveedor":"10456789012","tercero_nombre":"Libro"}]})"));
    f.service.on("POST", kPagos, FakeResponse::json(201, pagoJson("borrador")));
    RegistrarPagoSheet &s = f.abrir(entrada({conRubro(1, "100")}));
    QTRY_VERIFY_WITH_TIMEOUT(f.cargado(), 10000);
    ProveedorAutocompleteVarios *campo = s.proveedorField(1);
    QVERIFY(!campo->isVisibleTo(&s));
    s.requiereButton(false)->click();
    QTRY_COMPARE_WITH_TIMEOUT(s.catalogoProveedores().size(), 1, 10000);
    QVERIFY(campo->isVisibleTo(&s));
    QTRY_VERIFY_WITH_TIMEOUT(campo->cabecera()->text().contains(QStringLiteral("1 sugerido")), 10000);
    QCOMPARE(campo->edit()->text(), QStringLiteral("Varios"));
    // Clicking in clears "Varios"; the options are the suggestion, then the catalogue.
    campo->edit()->setFocus();
    // Clearing "Varios" is tied to receiving focus, which arrives asynchronously from the window
    // system, so the test waits for it before it reads the field.
    QTRY_VERIFY_WITH_TIMEOUT(campo->edit()->hasFocus(), 5000);
    QCOMPARE(campo->edit()->text(), QString());
    QCOMPARE(campo->opcionesVisibles().size(), 2);
    QVERIFY(campo->opcionesVisibles().first().esSinteticoLibro);
    QTest::keyClicks(campo->edit(), QStringLiteral("grifo"));
    QCOMPARE(campo->opcionesVisibles().size(), 1);
    campo->elegir(0);
    QCOMPARE(s.form().proveedorElegido(1)->idProveedor, 3);
    s.guardarButton()->click();
    QTRY_VERIFY_WITH_TIMEOUT(f.cerradoConGuardado, 10000);
    // The chosen supplier goes inside the expense's line as id_tercero, beside the flag that no
    // voucher is required.
    QVERIFY(f.service.requestsTo("POST", kPagos).first().body.contains(R"("requiere_comprobante":false,"id_tercero":3})"));
}

void TstRegistrarPagoSheet::proveedorListaSugeridos_data()
{
    QTest::addColumn<int>("sugeridos");
    QTest::addColumn<int>("catalogo");
    QTest::addColumn<QString>("busqueda");
    QTest::addColumn<bool>("oscuro");
    QTest::newRow("suggestions and a long catalogue") << 2 << 40 << QString() << false;
    QTest::newRow("suggestions and a long catalogue, dark") << 2 << 40 << QString() << true;
    QTest::newRow("no suggestions") << 0 << 40 << QString() << false;
    QTest::newRow("only suggestions") << 3 << 0 << QString() << false;
    // "Grifo 1" matches only the catalogue's supplier 1 and 10..19.
    QTest::newRow("query hides the suggestions") << 2 << 40 << QStringLiteral("grifo 1") << false;
}

// Tests the supplier field by itself in a plain window, without a service. Expected rows are
// worked out from the visible options, so the same checks serve lists with suggestions, without
// them and narrowed by a query.
void TstRegistrarPagoSheet::proveedorListaSugeridos()
{
    QFETCH(int, sugeridos);
    QFETCH(int, catalogo);
    QFETCH(QString, busqueda);
    QFETCH(bool, oscuro);
    useTheme(oscuro);
    ProveedorAutocompleteVarios::Estado estado;
    // Suggested ids start at 101 and the catalogue stops at 40 at most, so no supplier is in both
    // lists and each option belongs clearly to one of them.
    for (int i = 1; i <= sugeridos; ++i)
        estado.sugeridos.append(Proveedor::desdeCandidatoResuelto(100 + i, QStringLiteral("2060000000%1").arg(i),
                                                                  QStringLiteral("Sugerido %1").arg(i)));
    // The number is padded to eight digits after "201", which gives the eleven digits of a RUC:
    // supplier 7 gets 20100000007.
    for (int i = 1; i <= catalogo; ++i)
        estado.catalogo.append(Proveedor::desdeCandidatoResuelto(i, QStringLiteral("201%1").arg(i, 8, 10, QLatin1Char('0')),
                                                                 QStringLiteral("Grifo %1").arg(i)));
    // Collects each pick that the field reports, so an empty list proves that a click chose
    // nothing. It is declared before the window and therefore outlives the field that writes to
    // it.
    QList<std::optional<Proveedor>> elegidos;
    QWidget ventana;
    ventana.resize(900, 700);
    auto *campo = new ProveedorAutocompleteVarios([&](const std::optional<Proveedor> &p) { elegidos.append(p); }, &ventana);
    campo->setGeometry(20, 20, 600, 60);
    campo->setEstado(estado);
    ventana.show();
    QVERIFY(QTest::qWaitForWindowExposed(&ventana));
    campo->edit()->setFocus();
    QTRY_VERIFY_WITH_TIMEOUT(campo->edit()->hasFocus(), 5000);
    if (!busqueda.isEmpty())
        QTest::keyClicks(campo->edit(), busqueda);
    AnchoredOptionList *lista = campo->lista();
    QVERIFY(lista->isOpen());
    const QList<Proveedor> opciones = campo->opcionesVisibles();
    QVERIFY(!opciones.isEmpty());
    auto esSugerido = [&](const Proveedor &p) {
        return std::any_of(estado.sugeridos.cbegin(), estado.sugeridos.cend(), [&](const Proveedor &s) { return s.denotesSameAs(p); });
    };
    // The options put suggestions first, so looking at the first one tells whether a heading is
    // needed. A divider is needed only when both kinds are present.
    const int sugeridosVisibles = int(std::count_if(opciones.cbegin(), opciones.cend(), esSugerido));
    const bool conTitulo = esSugerido(opciones.first());
    const bool conDivisor = sugeridosVisibles > 0 && sugeridosVisibles < opciones.size();
    const QAbstractItemModel *modelo = lista->listView()->model();
    // The model has more rows than there are options: one for the heading and one for the divider.
    // Two suggestions followed by n suppliers give n + 2 options and n + 4 rows, while a list
    // without suggestions has exactly as many rows as options.
    QCOMPARE(modelo->rowCount(), opciones.size() + int(conTitulo) + int(conDivisor));
    QCOMPARE(modelo->index(0, 0).data().toString() == QStringLiteral("Sugeridos"), conTitulo);
    QCOMPARE(lista->isPickable(0), !conTitulo);
    // With a heading and two suggestions the rows are 0 for the heading, 1 and 2 for the
    // suggestions and 3 for the divider, which is 1 + 2.
    if (conDivisor)
        QVERIFY(!lista->isPickable(int(conTitulo) + sugeridosVisibles));

    QVERIFY(lista->width() <= 420);
    QVERIFY(lista->height() <= 220);
    QVERIFY(lista->width() > 0 && lista->height() > 0);

    // A click on the heading picks nothing and leaves the list open.
    if (conTitulo) {
        const QRect titulo = lista->listView()->visualRect(modelo->index(0, 0));
        QTest::mouseClick(lista->listView()->viewport(), Qt::LeftButton, {}, titulo.center());
        QVERIFY(elegidos.isEmpty());
        QVERIFY(lista->isOpen());
    }
    // The view lays its rows out on its next round.
    QTest::qWait(50);
    // The row's name becomes part of the file name, so its spaces turn into underscores and its
    // commas are removed.
    saveSnapshot(&ventana, QStringLiteral("registrar_pago_proveedor_lista_%1_%2")
                               .arg(QString::fromLatin1(QTest::currentDataTag()).replace(QLatin1Char(' '), QLatin1Char('_')).remove(QLatin1Char(',')))
                               .arg(oscuro ? QStringLiteral("dark") : QStringLiteral("light")));

    // Each supplier row: the name (semibold for a suggestion) over "RUC …".
    for (int fila = 0; fila < modelo->rowCount(); ++fila) {
        const QModelIndex i = modelo->index(fila, 0);
        if (!lista->isPickable(fila))
            continue;
        // Each row carries the index of its option, because the row number is shifted by the
        // heading and, further down, by the divider as well. Using the row number directly would
        // compare the wrong suppliers.
        const Proveedor &p = opciones.at(i.data(Qt::UserRole + 1).toInt());
        QCOMPARE(i.data().toString(), p.displayName());
        QCOMPARE(i.data(AnchoredOptionList::SubtitleRole).toString(), QStringLiteral("RUC ") + p.rucProveedor);
        QCOMPARE(i.data(Qt::FontRole).value<QFont>().weight() == QFont::DemiBold, esSugerido(p));
    }
    if (conDivisor) {
        // The divider paints a line in the outline variant across the row,
        // and a click on it picks nothing.
        const QModelIndex divisor = modelo->index(int(conTitulo) + sugeridosVisibles, 0);
        QVERIFY(divisor.data(AnchoredOptionList::DividerRole).toBool());
        const QRect r = lista->listView()->visualRect(divisor);
        QCOMPARE(r.height(), AnchoredOptionDelegate::kDividerHeight);
        const QImage imagen = lista->listView()->viewport()->grab().toImage();
        // The picture is measured in device pixels and the view's rectangles in logical ones, so
        // positions are multiplied by this ratio. Without it the test would sample the wrong spot
        // on a scaled screen.
        const qreal dpr = imagen.devicePixelRatio();
        const QColor linea = KorvanTheme::of(lista).scheme.outlineVariant;
        const QPoint centro(int(r.center().x() * dpr), int((r.top() + r.height() / 2) * dpr));
        // The grab's colour conversion may move a channel by a step or two.
        const auto cerca = [](const QColor &a, const QColor &b) {
            return qAbs(a.red() - b.red()) <= 3 && qAbs(a.green() - b.green()) <= 3 && qAbs(a.blue() - b.blue()) <= 3;
        };
        QVERIFY2(cerca(imagen.pixelColor(centro), linea), qPrintable(imagen.pixelColor(centro).name()));
        // One pixel below the row's top edge the colour must be a different one, which shows that
        // a thin line was drawn and not the whole row filled.
        QVERIFY(!cerca(imagen.pixelColor(QPoint(centro.x(), int((r.top() + 1) * dpr))), linea));
        QTest::mouseClick(lista->listView()->viewport(), Qt::LeftButton, {}, QPoint(r.center().x(), r.top() + r.height() / 2));
        QVERIFY(elegidos.isEmpty());
        QVERIFY(lista->isOpen());
    }

    // Down from the field lands on the first option; Up from there stays put,
    // and Down past the suggestions crosses the divider to the catalogue.
    QTest::keyClick(campo->edit(), Qt::Key_Down);
    // The first option is in row 1 under a heading and in row 0 without one, which is just the
    // value of conTitulo. Up from there must not reach the heading.
    QCOMPARE(lista->highlightedRow(), int(conTitulo));
    QTest::keyClick(campo->edit(), Qt::Key_Up);
    QCOMPARE(lista->highlightedRow(), int(conTitulo));
    // The target is the first option after the suggestions, or the last one when nothing follows
    // them. With two suggestions and a catalogue it is option 2, reached by two presses that pass
    // over the divider; with three suggestions alone it is min(3, 2) = 2; without suggestions it
    // is 0 and no press is needed.
    const int destino = std::min<int>(sugeridosVisibles, int(opciones.size()) - 1);
    for (int i = 0; i < destino; ++i)
        QTest::keyClick(campo->edit(), Qt::Key_Down);
    QTest::keyClick(campo->edit(), Qt::Key_Return);
    QCOMPARE(elegidos.size(), 1);
    QCOMPARE(elegidos.first(), std::optional<Proveedor>(opciones.at(destino)));
    QVERIFY(!lista->isOpen());
    QCOMPARE(campo->edit()->text(), RegistrarPagoForm::textoProveedor(opciones.at(destino)));
}

void TstRegistrarPagoSheet::seccionesSnapshots_data()
{
    addSnapshotRows();
}

// Takes pictures of the remaining sections in two setups, one expense whose voucher is already
// attached and two expenses of different categories, and checks the state of the voucher controls
// first.
void TstRegistrarPagoSheet::seccionesSnapshots()
{
    QFETCH(bool, dark);
    QFETCH(int, width);
    useTheme(dark);
    const QString tema = dark ? QStringLiteral("dark") : QStringLiteral("light");
    {
        Fixture f;
        GastoPendiente spot = conRubro(1, "100");
        spot.estadoComprobante = QStringLiteral("adjunto");
        spot.ejecutoraNombre = QStringLiteral("Sede Lima");
        RegistrarPagoSheet &s = f.abrir(entrada({spot}), {width, 1400});
        QTRY_VERIFY_WITH_TIMEOUT(f.cargado(), 10000);
        // The voucher is already attached, so asking for one again makes no sense: the "no" answer
        // is chosen and cannot be changed. The check looks at both the choice and the lock.
        QVERIFY(s.requiereButton(false)->isChecked());
        QVERIFY(!s.requiereButton(false)->isEnabled());
        QCOMPARE(s.fechaButton()->text(), QStringLiteral("10/03/2025"));
        saveSnapshot(&s, QStringLiteral("registrar_pago_secciones_uno_%1_%2").arg(tema).arg(width));
    }
    {
        Fixture f;
        GastoPendiente a = conRubro(1, "100");
        GastoPendiente b = conRubro(2, "50");
        // conRubro gives each expense category 40, so this makes the two differ. The sheet starts
        // this pair in per-expense mode, where each row has a switch of its own.
        b.idEconomico = 41;
        b.economicoGenerica = QStringLiteral("Combustible");
        b.economicoEspecifica = QStringLiteral("Diésel");
        RegistrarPagoSheet &s = f.abrir(entrada({a, b}), {width, 1600});
        QTRY_VERIFY_WITH_TIMEOUT(f.cargado(), 10000);
        QCOMPARE(s.headerTitulo()->text(), QStringLiteral("2 gastos seleccionados"));
        QVERIFY(s.modoCard(RegistrarPagoSegComp::cadaGasto)->isChecked());
        // Both switches off in per-expense mode read as "Sin comprobante".
        s.exigeSwitch(1)->click();
        s.exigeSwitch(2)->click();
        QVERIFY(s.modoCard(RegistrarPagoSegComp::sinComprobante)->isChecked());
        QVERIFY(s.proveedorField(1)->isVisibleTo(&s));
        // One voucher for all leaves nothing to decide per expense, so the switches and the
        // supplier fields must disappear even though both switches were turned off just before.
        s.modoCard(RegistrarPagoSegComp::paraTodos)->click();
        QVERIFY(!s.exigeSwitch(1)->isVisibleTo(&s));
        QVERIFY(!s.proveedorField(1)->isVisibleTo(&s));
        s.modoCard(RegistrarPagoSegComp::sinComprobante)->click();
        QVERIFY(s.modoCard(RegistrarPagoSegComp::sinComprobante)->isChecked());
        QTest::qWait(50);
        saveSnapshot(&s, QStringLiteral("registrar_pago_modos_%1_%2").arg(tema).arg(width));
    }
    useTheme(false);
}

// Supplies the program's entry point for this test class. Because the class with Q_OBJECT is
// defined in a .cpp file, the moc code has to be included at the end, after the class is complete.
KORVAN_UI_TEST_MAIN(TstRegistrarPagoSheet)

} // namespace tst_registrar_pago_sheet

#include "tst_registrar_pago_sheet.moc"
