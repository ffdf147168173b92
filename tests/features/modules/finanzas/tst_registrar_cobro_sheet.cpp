/*
 * Drives a RegistrarCobroSheet through clicks and typing, with FakeService answering its HTTP
 * calls, and checks the widgets, the sheet's state and the requests that were sent. Fixture
 * registers the common routes and builds the repositories, controller and permissions, then
 * abrir() shows the sheet and returns once its wallets are loaded. A test adds its own routes and
 * builds its parameters before that, then acts on the sheet and compares. Answers held back on the
 * server let a test look at the sheet in the middle of a request. Saving pictures of the sheet
 * depends on an environment variable.
 */
#include "features/modules/finanzas/ui/registrar_cobro_sheet.h"

#include "features/modules/cobros/repositories/cobros_repository.h"
#include "features/modules/empresa/repositories/empresa_repository.h"
#include "features/modules/finanzas/cobros_controller.h"
#include "features/modules/finanzas/finanzas_periodo_store.h"
#include "features/modules/finanzas/ui/cobro_detraccion_section.h"
#include "features/modules/finanzas/ui/detraccion_resolucion_panel.h"
#include "../../general/media/media_fixtures.h"
#include "chosen_local_file.h"
#include "core/formatting/app_format.h"
#include "fake_service.h"
#include "features/finance/ui/finanzas_adjunto_field.h"
#include "features/general/media/ui/adjunto_image_crop_dialog.h"
#include "features/general/media/ui/media_image.h"
#include "features/general/media/ui/pdf_page_thumbnail.h"
#include "multipart_parts.h"
#include "register_ui_test_support.h"
#include "shown_widget.h"
#include "register_test_support.h"
#include "routes/cobros_routes.h"
#include "routes/economicos_routes.h"
#include "routes/empresa_routes.h"
#include "features/modules/economicos/repositories/economicos_repository.h"
#include "services/session/permissions_notifier.h"
#include "theme_test_support.h"
#include "widgets/finanzas_sheet_views.h"
#include "widgets/korvan_number_fields.h"
#include "widgets/module_master_choice_chip.h"
#include "widgets/module_sheet_buttons.h"

#include <QComboBox>
#include <QToolButton>
#include <QImage>
#include <QBuffer>
#include <QRegularExpression>
#include <QJsonObject>
#include <QLineEdit>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTest>
#include "test_main.h"

#include <memory>

namespace tst_registrar_cobro_sheet {

using namespace std::chrono_literals;
using namespace test_routes;
using namespace test_support;

namespace {

Decimal dec(const char *t)
{
    // The parse result is dereferenced without a check, so t must be a literal that is a valid
    // number, such as "350.5".
    return *Decimal::fromString(QString::fromLatin1(t));
}

// The service comes with its withholding already resolved ("exonerada", resolution 1), so the
// sheet has no first step to show. A test that wants that step has to reset both fields, as
// pasoDetraccion() does.
ServicioPendiente servicio(qint64 id, const char *total, const char *pendiente)
{
    ServicioPendiente s;
    s.idServicio = id;
    // Keeps client ids apart from service ids: service 1 belongs to client 501, so mixing up the
    // two ids gives a different number.
    s.idCliente = 500 + id;
    s.clienteNombre = QStringLiteral("Transportes Andinos S.A.C.");
    s.montoTotal = dec(total);
    s.pendiente = dec(pendiente);
    s.modoDetraccion = QStringLiteral("exonerada");
    s.idResolucionDetraccion = 1;
    return s;
}

InstrumentoFinanciero cuenta(qint64 id, const QString &alias)
{
    InstrumentoFinanciero i;
    i.idInstrumento = id;
    i.alias = alias;
    i.banco = QStringLiteral("BCP");
    return i;
}

// Parameters for a new collection: two accounts, with account 1 preselected. Account 2 is the one
// behind the Yape wallet in Fixture, so choosing Yape has to move the selection.
RegistrarCobroSheetParams nuevo(QList<ServicioPendiente> servicios)
{
    RegistrarCobroSheetParams p;
    p.servicios = std::move(servicios);
    p.cuentas = {cuenta(1, "Cuenta corriente soles"), cuenta(2, "Recaudadora")};
    p.instrumentoInicial = p.cuentas.first();
    return p;
}

// Member order matters. The repositories take service.baseUrl() while they are being constructed,
// so service must be declared before them. The sheet holds pointers to the controller, permissions
// and repositories, so it is declared last and is destroyed first.
struct Fixture
{
    Fixture()
        : repo(std::make_unique<CobrosApi>(service.baseUrl(), registerTestToken(), registerTestOrgId()))
        , empresa(std::make_unique<EmpresaApi>(service.baseUrl(), registerTestToken(), registerTestOrgId()))
        , economicos(std::make_unique<EconomicosApi>(service.baseUrl(), registerTestToken(), registerTestOrgId()))
        , controller(repo, empresa, periodo)
    {
        permisos.applyFromMe(QJsonObject{{"puede_confirmar", true}});
        // Economic item 7 is the one that confirmado() and the draft in snapshots() refer to by
        // id.
        service.on("GET", kEconomicosPorContexto,
                   FakeResponse::json(200, R"({"economicos":[{"id_economico":7,"generica":"Servicios de transporte",)"
                                           R"("especifica":"Flete terrestre","grupo":""}]})"));
        service.on("GET", kCobros, FakeResponse::json(200, "{\"items\":[]}"));
        // The list is put together when the request arrives, not when the route is registered, so
        // a test can fill pendientes after constructing the Fixture. Left empty, it answers
        // {"items":[]}.
        service.on("GET", kCobrosPendientes, [this](const FakeRequest &) {
            return FakeResponse::json(200, "{\"items\":[" + pendientes.join(',') + "]}");
        });
        service.on("GET", kEmpresaCuentas, FakeResponse::json(200, "{\"items\":[]}"));
        service.on("GET", kEmpresaInstrumentos, FakeResponse::json(200, "{\"items\":[]}"));
        // The wallets cross the account order on purpose of the checks: Yape (4) belongs to
        // account 2 and Plin (5) to account 1, while account 1 is the initial one. Plin has no
        // alias.
        service.on("GET", kEmpresaBilleteras,
                   FakeResponse::json(200, R"({"items":[{"id_billetera":4,"id_organizacion":7,"id_cuenta_bancaria":2,)"
                                           R"("plataforma":"yape","alias":"Yape ventas","es_activo":true},)"
                                           R"({"id_billetera":5,"id_organizacion":7,"id_cuenta_bancaria":1,)"
                                           R"("plataforma":"plin","es_activo":true}]})"));
    }

    // Opens the sheet and spins the event loop for up to 10 seconds until the wallets are in its
    // state. It returns a reference, so it cannot leave early the way QVERIFY does, and aborts the
    // run with qFatal instead. The Fixture owns the sheet: a second call destroys the first one
    // and leaves earlier references dangling.
    RegistrarCobroSheet &abrir(RegistrarCobroSheetParams p, QSize size = {390, 1100})
    {
        RegistrarCobroEscrituras w;
        w.deps.controller = &controller;
        w.deps.permisos = &permisos;
        w.deps.empresa = &empresa;
        w.deps.economicos = &economicos;
        w.cobros = &repo;
        sheet = std::make_unique<RegistrarCobroSheet>(w, std::move(p));
        sheet->resize(size);
        sheet->show();
        // The wallets load after the first frame.
        if (!QTest::qWaitFor([this] { return !sheet->control().state().billeteras().isEmpty(); }, 10000))
            qFatal("the wallets never loaded");
        return *sheet;
    }

    FakeService service;
    CobrosRepository repo;
    EmpresaRepository empresa;
    EconomicosRepository economicos;
    FinanzasPeriodoStore periodo;
    CobrosController controller;
    PermissionsNotifier permisos;
    // Raw JSON objects, one per pending service, joined with commas inside the "items" array. Each
    // entry must be a complete object.
    QList<QByteArray> pendientes;
    std::unique_ptr<RegistrarCobroSheet> sheet;
};

// Encodes a real, decodable PNG in memory, since the voucher test needs bytes that can be turned
// into a PDF page. The buffer writes straight into out.
QByteArray png(int w = 300, int h = 400)
{
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(QColor(40, 120, 200));
    QByteArray out;
    QBuffer b(&out);
    b.open(QIODevice::WriteOnly);
    img.save(&b, "PNG");
    return out;
}

// Every text shown under `w` (labels and the sheets' clamped texts), in order.
QStringList textos(const QWidget *w)
{
    // Empty texts are left out, so the exact list comparisons below need no blank entries. Hidden
    // widgets are not filtered, and w must not be null because it is dereferenced at once.
    QStringList out;
    for (const QWidget *c : w->findChildren<QWidget *>()) {
        QString t;
        if (const auto *l = qobject_cast<const QLabel *>(c))
            t = l->text();
        else if (const auto *k = qobject_cast<const FinanzasClampedText *>(c))
            t = k->text();
        if (!t.isEmpty())
            out << t;
    }
    return out;
}

// A confirmed collection of 1150, which is 150 more than the 1000 total of the service it is shown
// with. Wallet 4 and book account 2 agree with the Fixture's Yape entry. Voucher and exception
// stay unset, and the tests add them where needed.
Cobro confirmado(qint64 id)
{
    Cobro b;
    b.idCobro = id;
    b.idServicio = 1;
    b.monto = dec("1150");
    b.estado = QStringLiteral("confirmado");
    b.tipoCobro = QStringLiteral("pago_total");
    b.idEconomico = 7;
    b.economicoGenerica = QStringLiteral("Servicios de transporte");
    b.economicoEspecifica = QStringLiteral("Flete terrestre");
    b.idInstrumentoLibro = 2;
    b.metodo = QStringLiteral("yape");
    b.idBilletera = 4;
    b.referencia = QStringLiteral("Op. 88123");
    b.fechaCobro = QDate(2026, 3, 4);
    return b;
}

} // namespace

// Qt Test runs a slot once for each row of the matching _data slot. Because the Q_OBJECT class is
// defined in a .cpp, the .moc include at the end is required; it stays outside the namespace, as
// the generated code names the class in full.
class TstRegistrarCobroSheet : public QObject
{
    Q_OBJECT

private slots:
    void montoTecleado_data();
    void montoTecleado();
    void pasoDetraccion_data();
    void pasoDetraccion();
    void billeterasYCuenta();
    void guardarCierraTodoMientrasEspera();
    void voucherDesdeArchivo_data();
    void voucherDesdeArchivo();
    void vistaConfirmada_data();
    void vistaConfirmada();
    // Runs after each test row and clears the file chooser, so a file chosen for one voucher row
    // cannot reach the next.
    void cleanup() { setLocalDocumentFileChooserForTests({}); }
    void snapshots();
};

// The amount typed into the field itself, read back by the one reader.
void TstRegistrarCobroSheet::montoTecleado_data()
{
    // The columns are the keys typed, the amount the state reads from them, and the error expected
    // on saving. An empty message means the amount is accepted.
    QTest::addColumn<QString>("texto");
    QTest::addColumn<QString>("leido");
    QTest::addColumn<QString>("mensaje");
    QTest::newRow("coma decimal") << "179,49" << "179.49" << "";
    // A comma before three digits groups thousands, so this is 1250.00 and not 1.25. It goes over
    // the 400 pending and is refused for that reason.
    QTest::newRow("miles con coma") << "1,250" << "1250.00" << "No puede superar 400.00";
    // Point and comma together are not read as 1234.50: the amount comes out as 0.00, so the
    // message is the one for zero.
    QTest::newRow("punto y coma") << "1.234,50" << "0.00" << "Monto debe ser mayor a 0";
    // Blanks also read as 0.00 but get their own message, so validation has to look at the text
    // and not just at the amount.
    QTest::newRow("blancos") << "   " << "0.00" << "Ingresa el monto";
}

void TstRegistrarCobroSheet::montoTecleado()
{
    QFETCH(QString, texto);
    QFETCH(QString, leido);
    QFETCH(QString, mensaje);
    Fixture f;
    RegistrarCobroSheet &s = f.abrir(nuevo({servicio(1, "1000", "400")}));
    // The field starts with the pending 400, not with the service total of 1000.
    QCOMPARE(s.montoField()->edit()->text(), QStringLiteral("400.00"));
    // The prefilled 400.00 has to go first, or the keys would be added to it.
    s.montoField()->edit()->clear();
    s.montoField()->edit()->setFocus();
    QTest::keyClicks(s.montoField()->edit(), texto);
    // The typed text stays exactly as entered, so the amount is read without the field being
    // rewritten during typing.
    QCOMPARE(s.montoField()->edit()->text(), texto);
    QCOMPARE(s.control().state().montoTecleado().toString(2), leido);
    // Accepted rows end here without saving, as this test registers no answer for a POST to
    // kCobros.
    if (mensaje.isEmpty()) {
        QCOMPARE(s.control().state().validarMonto(s.montoField()->edit()->text()), std::nullopt);
        return;
    }
    // "Guardar borrador": the field says why and nothing is sent.
    s.pie()->newSaveButton()->click();
    QTRY_COMPARE(s.montoField()->errorText(), mensaje);
    // A request that must not happen gives nothing to wait for, so a short pause lets a stray one
    // arrive before the count.
    QTest::qWait(50);
    QCOMPARE(f.service.requestsTo("POST", kCobros).size(), 0);
}

// The first step gives way to the full form ("Cliente", "Exonerada") or closes the sheet ("Empresa").
void TstRegistrarCobroSheet::pasoDetraccion_data()
{
    QTest::addColumn<QString>("modo");
    QTest::newRow("cliente") << "cliente";
    QTest::newRow("exonerada") << "exonerada";
    QTest::newRow("empresa") << "empresa";
}

void TstRegistrarCobroSheet::pasoDetraccion()
{
    QFETCH(QString, modo);
    Fixture f;
    f.service.on("POST", kCobrosResolverDetraccion,
                 FakeResponse::json(200, QStringLiteral(R"({"data":{"id_resolucion":31,"id_servicio":1,"modo":"%1"}})")
                                             .arg(modo)
                                             .toUtf8()));
    // The server's view of the service after the resolution: 1000 less 120 withheld leaves 880
    // pending. The sheet is opened with 1000 pending, so finding 880.00 in the field shows that
    // the amount did change with the resolution.
    f.pendientes = {QStringLiteral(R"({"id_servicio":1,"fecha_servicio":"2026-03-02","monto_total":1000,)"
                                   R"("pendiente":880,"monto_detraccion":120,"modo_detraccion":"%1",)"
                                   R"("id_resolucion_detraccion":31})")
                        .arg(modo)
                        .toUtf8()};
    ServicioPendiente s = servicio(1, "1000", "1000");
    // Undoes the resolved defaults of servicio(). With no mode, no resolution and the management
    // flag set, the sheet opens on the withholding step, which is checked right after opening.
    s.modoDetraccion.reset();
    s.idResolucionDetraccion.reset();
    s.requiereGestionDetraccion = true;
    s.montoDetraccion = dec("120");
    RegistrarCobroSheet &sheet = f.abrir(nuevo({s}));
    QCOMPARE(sheet.cuerpo()->currentWidget(), sheet.pasoDetraccion());
    // Connected before the click, so a close signal cannot be missed.
    QSignalSpy cerrado(&sheet, &RegistrarCobroSheet::cerrado);
    sheet.seccionPaso()->panel()->chip(modo)->click();
    if (modo == QLatin1String("empresa")) {
        QTRY_COMPARE_WITH_TIMEOUT(cerrado.size(), 1, 10000);
    } else {
        // The form appears only after the server has answered, hence the wait. Its type and amount
        // are already filled in, and the sheet must not have closed.
        QTRY_COMPARE_WITH_TIMEOUT(sheet.cuerpo()->currentWidget(), sheet.formulario(), 10000);
        QCOMPARE(sheet.control().state().tipoCobro(), QStringLiteral("pago_total"));
        QCOMPARE(sheet.montoField()->edit()->text(), QStringLiteral("880.00"));
        QCOMPARE(cerrado.size(), 0);
    }
    const QList<FakeRequest> enviados = f.service.requestsTo("POST", kCobrosResolverDetraccion);
    QCOMPARE(enviados.size(), 1);
    // Compares the raw bytes of the body, so key order and spacing count, and any additional field
    // would fail the test.
    QCOMPARE(enviados.first().body, QStringLiteral(R"({"id_servicio":1,"modo":"%1"})").arg(modo).toUtf8());
}

void TstRegistrarCobroSheet::billeterasYCuenta()
{
    Fixture f;
    RegistrarCobroSheet &s = f.abrir(nuevo({servicio(1, "1000", "400")}));
    QVERIFY(s.plataformaButton(QStringLiteral("yape")) && s.plataformaButton(QStringLiteral("plin")));
    s.plataformaButton(QStringLiteral("yape"))->click();
    // Choosing Yape selects wallet 4 and, through it, account 2, although account 1 was
    // preselected. The payment method becomes a transfer and the wallet box takes the place of the
    // account box.
    QCOMPARE(s.control().state().billeteraSeleccionada()->idBilletera, 4);
    QVERIFY(s.metodoButton(QStringLiteral("transferencia"))->isChecked());
    QVERIFY(s.billeteraBox()->isVisibleTo(&s) && !s.cuentaBox()->isVisibleTo(&s));
    QCOMPARE(s.control().state().instrumentoSeleccionado().idInstrumento, 2);
    // Switching to a deposit drops the wallet again and brings back the account box with both
    // accounts.
    s.metodoButton(QStringLiteral("deposito"))->click();
    QVERIFY(!s.control().state().billeteraSeleccionada());
    QVERIFY(s.cuentaBox()->isVisibleTo(&s));
    QCOMPARE(s.cuentaBox()->count(), 2);
}

// From the first await until the answer: no dismissing, no cancel, no second save.
void TstRegistrarCobroSheet::guardarCierraTodoMientrasEspera()
{
    Fixture f;
    // The answer is held on the server until releaseHeld(), which keeps the save in flight while
    // the locked controls are checked.
    f.service.on("POST", kCobros,
                 FakeResponse::json(201, R"({"data":{"id_cobro":70,"id_servicio":1,"tipo_cobro":"pago_total",)"
                                         R"("estado":"borrador","monto":400}})")
                     .heldBack());
    // The callback shares ownership of the counter. The sheet lives in f, which is destroyed after
    // this local, so a captured reference could outlive its target.
    auto guardados = std::make_shared<int>(0);
    RegistrarCobroSheetParams p = nuevo({servicio(1, "1000", "400")});
    p.onGuardado = [guardados] { ++*guardados; };
    RegistrarCobroSheet &s = f.abrir(p);
    QSignalSpy ocupado(&s, &RegistrarCobroSheet::ocupadoChanged);
    QSignalSpy guardado(&s, &RegistrarCobroSheet::guardado);
    s.pie()->newSaveButton()->click();
    // Once the server holds the request, the save is certainly waiting, and the checks below do
    // not depend on timing.
    QTRY_COMPARE_WITH_TIMEOUT(f.service.heldCount(), 1, 10000);
    QCOMPARE(ocupado.size(), 1);
    QCOMPARE(ocupado.first().first().toBool(), true);
    QVERIFY(!s.pie()->cancelButton()->isEnabled());
    QVERIFY(s.pie()->newSaveButton()->isBusy());
    // A second click during the wait. The single POST counted at the end shows that it sent
    // nothing.
    s.pie()->newSaveButton()->click();
    QVERIFY(!s.metodoButton(QStringLiteral("efectivo"))->isEnabled());
    f.service.releaseHeld();
    QTRY_COMPARE_WITH_TIMEOUT(guardado.size(), 1, 10000);
    QCOMPARE(*guardados, 1);
    QCOMPARE(f.service.requestsTo("POST", kCobros).size(), 1);
    // The busy state must also be lifted after the answer: the first signal carried true and the
    // last one false.
    QCOMPARE(ocupado.last().first().toBool(), false);
}

// Picking a voucher: a PDF goes as it is (a generated name unless it is
// called .pdf), a picture becomes a one-page A4 PDF, anything else is told
// apart by size; once attached the pick area gives way to the tile.
void TstRegistrarCobroSheet::voucherDesdeArchivo_data()
{
    QTest::addColumn<QString>("archivo");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("subidoComo"); // regular expression of the part's file name; "" nothing sent
    QTest::addColumn<QString>("aviso");
    // Nine header bytes plus 120 of filler make 129, which is above the size below which a file
    // counts as empty.
    const QByteArray pdf = "%PDF-1.4\n" + QByteArray(120, 'x');
    // The content decides, not the extension: these bytes are a PDF, so they are uploaded
    // unconverted, but the .png name is replaced by a generated one.
    QTest::newRow("pdf named png") << "scan.png" << pdf << R"(voucher_\d{13}\.pdf)" << "";
    // The .pdf ending is recognised in capitals too, and the name is kept as written.
    QTest::newRow("pdf keeps its name") << "Recibo.PDF" << pdf << R"(Recibo\.PDF)" << "";
    QTest::newRow("picture, uploaded uncropped") << "foto.png" << png() << R"(voucher_\d{13}\.pdf)" << "";
    // Together with the next row this marks the limit: 99 bytes count as empty, while 100 pass
    // that check and fail because they are neither a PDF nor a picture, despite the .pdf name.
    QTest::newRow("99 bytes") << "x.pdf" << QByteArray(99, 'a') << "" << "El archivo parece estar vacío.";
    QTest::newRow("100 bytes") << "x.pdf" << QByteArray(100, 'a') << ""
                               << "Selecciona un PDF o una imagen (JPG, PNG o WebP).";
    QTest::newRow("jpeg declaring 16000 x 16000")
        << "enorme.jpg" << media_fixtures::jpegDeclaring(QSize(16000, 16000)) << ""
        << pictureTooLargeText(QSize(16000, 16000));
}

void TstRegistrarCobroSheet::voucherDesdeArchivo()
{
    QFETCH(QString, archivo);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, subidoComo);
    QFETCH(QString, aviso);
    PageHostWindow window;
    Fixture f;
    f.service.on("POST", kCobrosSubirVoucher,
                 FakeResponse::json(200, R"({"file_id":"drv-31","nombre_pdf_voucher":"guardado.pdf"})"));
    RegistrarCobroSheet &s = f.abrir(nuevo({servicio(1, "1000", "400")}));
    QVERIFY(s.voucherField()->picker());
    chooseFile(fileOf(archivo, bytes));
    // True only for foto.png: scan.png is excluded because its content starts with %PDF. The .jpg
    // row gets the dialog handler below as well but is expected to be refused.
    const bool imagen = archivo.endsWith(QLatin1String(".png")) && !bytes.startsWith("%PDF");
    // The handler has to be in place before the pick starts, because the crop dialog opens while
    // that task runs. The zero timer puts the click off until control is back in the event loop.
    if (imagen || archivo.endsWith(QLatin1String(".jpg")))
        whenShown<AdjuntoImageCropDialog>([](AdjuntoImageCropDialog *d) {
            QTimer::singleShot(0, d, [d] { d->subirSinRecortarButton()->click(); });
        });
    runTask(s.pickFileVoucher(), 30000);
    const QList<FakeRequest> subidas = f.service.requestsTo("POST", kCobrosSubirVoucher);
    const RegistrarCobroSheetState &st = s.control().state();
    // The uploading flag has to be cleared whether the file was accepted or refused.
    QVERIFY(!st.subiendoVoucher());
    // A refused file leaves the sheet as it was: a toast with the reason, no upload, no file id,
    // and the pick area still active for another try.
    if (subidoComo.isEmpty()) {
        QTRY_COMPARE(lastToast(), aviso);
        QCOMPARE(subidas.size(), 0);
        QCOMPARE(st.voucherFileId(), std::nullopt);
        QVERIFY(s.voucherField()->picker() && s.voucherField()->picker()->active());
        return;
    }
    QCOMPARE(subidas.size(), 1);
    const QStringList partes = multipartParts(subidas.first());
    QCOMPARE(partes.size(), 1);
    // Takes what follows the first "=" and cuts it at " (". A part described as "a=b.pdf (c" gives
    // "b.pdf".
    const QString nombre = partes.first().section(QLatin1Char('='), 1).section(QLatin1String(" ("), 0, 0);
    // The anchors make the pattern cover the whole name, so a generated name with anything before
    // or after it fails.
    QVERIFY2(QRegularExpression(QLatin1Char('^') + subidoComo + QLatin1Char('$')).match(nombre).hasMatch(),
             qPrintable(nombre));
    QCOMPARE(st.voucherFileId(), std::optional<QString>(QStringLiteral("drv-31")));
    // A picture is held in two forms: the one-page PDF made from it, and the original bytes for
    // the miniature. A chosen PDF is kept byte for byte.
    if (imagen) {
        QCOMPARE(pdfPageCountFromBytes(*st.voucherPdfBytes()), 1);
        // Its tile shows the picture itself.
        QCOMPARE(st.voucherMiniatura(), std::optional<QByteArray>(bytes));
    } else {
        QCOMPARE(*st.voucherPdfBytes(), bytes);
    }
    // One voucher at a time: the tile, no pick area; removing it brings the pick back.
    QCOMPARE(s.voucherField()->tiles().size(), 1);
    // The tile shows the name the server returned, not that of the chosen file.
    QCOMPARE(s.voucherField()->tiles().first()->displayedName(), QStringLiteral("guardado.pdf"));
    QVERIFY(!s.voucherField()->picker());
    QToolButton *quitar = s.voucherField()->tiles().first()->removeButton();
    QVERIFY(quitar);
    quitar->click();
    QTRY_VERIFY(s.voucherField()->picker());
    // Removal clears the file id and also sets a separate flag, so a removed voucher can be told
    // from one that was never attached.
    QVERIFY(st.voucherQuitado() && !st.voucherFileId());
}

// A confirmed collection: title, header, exception banner and summary, the
// grouped rows; its stored voucher's tile is busy until the thumbnail comes.
void TstRegistrarCobroSheet::vistaConfirmada_data()
{
    QTest::addColumn<bool>("conVoucher");
    QTest::addColumn<bool>("conExcepcion");
    QTest::newRow("voucher and surplus") << true << true;
    QTest::newRow("bare") << false << false;
}

void TstRegistrarCobroSheet::vistaConfirmada()
{
    QFETCH(bool, conVoucher);
    QFETCH(bool, conExcepcion);
    Fixture f;
    // Registered for both rows. The bare row must never request it, which is checked by counting
    // the downloads.
    f.service.on("GET", kCobrosVoucherDescarga, FakeResponse{200, "%PDF-1.4 guardado"}.heldBack());
    Cobro c = confirmado(31);
    if (conVoucher) {
        c.cobroFileId = QStringLiteral("drv-5");
        c.nombrePdfVoucher = QStringLiteral("deposito.pdf");
    }
    // The figures fit together: 1150 collected less the 1000 reference leaves 150 in custody. The
    // blanks around the reason are deliberate input, as the view is expected to show it trimmed.
    if (conExcepcion) {
        ExcepcionCobro e;
        e.tipo = ExcepcionCobroTipo::exceso;
        e.montoTotalReferencia = dec("1000");
        e.montoCobroPagoTotal = dec("1150");
        e.montoCustodia = dec("150");
        e.motivo = QStringLiteral("  Pago duplicado del cliente ");
        c.excepcionCobro = e;
    }
    ServicioPendiente sv = servicio(1, "1000", "0");
    sv.codigo = QStringLiteral("SRV-0042");
    RegistrarCobroSheetParams p = nuevo({sv});
    // The confirmed collection goes in through the same list as drafts; together with its
    // "confirmado" state, soloLectura opens the sheet for reading only.
    p.borradores = QList<Cobro>{c};
    p.soloLectura = true;
    p.contexto = RegistrarCobroSheetContexto::cobrado;
    RegistrarCobroSheet &s = f.abrir(p);
    QWidget *vista = s.vistaConfirmada();
    QVERIFY(vista);
    QTRY_COMPARE(s.cuerpo()->currentWidget(), vista);
    // Searches by object name on each call, so it finds the current widget even after a rebuild.
    // It gives null when the section is absent, which the banner and exception checks rely on.
    const auto seccion = [&](const char *nombre) { return vista->findChild<QWidget *>(QString::fromLatin1(nombre)); };
    QVERIFY(textos(vista).contains(QStringLiteral("Cobro #31")));
    const QStringList cabecera = textos(seccion("cobroVistaCabecera"));
    auto *tipo = vista->findChild<FinanzasChoiceChip *>(QStringLiteral("cobroVistaTipo"));
    // The type is shown as a selected chip with no action, so it can be read but not changed.
    QVERIFY(tipo && tipo->isSelected() && !tipo->hasAction());
    QCOMPARE(tipo->label(), QStringLiteral("Pago total"));
    for (const QString &t : {QStringLiteral("Transportes Andinos S.A.C."),
                             QStringLiteral("SRV-0042"), formatAppDate(QDate(2026, 3, 4))})
        QVERIFY2(cabecera.contains(t), qPrintable(cabecera.join('|')));
    // The collection's own wallet (4: Yape, account 2), not the platform's first.
    QTRY_COMPARE(textos(seccion("cobroVistaDocumento")),
                 (QStringList{"Moneda", "PEN", "Medio de pago", "Yape", "Billetera", "Recaudadora · BCP", "Referencia",
                              "Op. 88123"}));
    QCOMPARE(textos(seccion("cobroVistaImportes")),
             (QStringList{"Total", formatAppCurrency(dec("1150"), QStringLiteral("PEN"))}));
    QCOMPARE(textos(seccion("cobroVistaEconomico")),
             (QStringList{"Genérica", "Servicios de transporte", "Específica", "Flete terrestre"}));
    QCOMPARE(bool(seccion("cobroVistaBanner")), conExcepcion);
    QCOMPARE(bool(seccion("cobroVistaExcepcion")), conExcepcion);
    if (conExcepcion) {
        const QString s150 = formatAppCurrency(dec("150"), QStringLiteral("PEN"));
        QVERIFY(textos(seccion("cobroVistaBanner")).contains("Excedente " + s150 + " en custodia (solo trazabilidad)"));
        QCOMPARE(textos(seccion("cobroVistaExcepcion")),
                 (QStringList{"Tipo", "Cobro de más", "Total referencia", formatAppCurrency(dec("1000"), "PEN"),
                              "Monto cobrado", formatAppCurrency(dec("1150"), "PEN"), "Custodia (trazabilidad)", s150,
                              "Motivo", "Pago duplicado del cliente"}));
    }
    QVERIFY(visibleButton(QStringLiteral("cobroCerrar")));
    if (!conVoucher) {
        // Without a voucher this name belongs to an attachment field showing only its empty label;
        // with one, the same name is found on a tile, hence the different cast further down.
        auto *campo = qobject_cast<FinanzasAdjuntoField *>(seccion("cobroVistaVoucher"));
        QVERIFY(campo && campo->tiles().isEmpty() && !campo->picker());
        QCOMPARE(campo->emptyLabel()->text(), QStringLiteral("Sin adjunto"));
        QCOMPARE(f.service.requestsTo("GET", kCobrosVoucherDescarga).size(), 0);
        return;
    }
    // Loading: busy, not openable; once the bytes come it opens.
    QTRY_COMPARE_WITH_TIMEOUT(f.service.heldCount(), 1, 10000);
    auto *tile = qobject_cast<FinanzasAdjuntoTile *>(seccion("cobroVistaVoucher"));
    QVERIFY(tile && !tile->openable() && !tile->removeButton());
    QCOMPARE(tile->displayedName(), QStringLiteral("deposito.pdf"));
    f.service.releaseHeld();
    QTRY_VERIFY(!s.control().state().cargandoMiniaturaVoucher());
    // Looked up again instead of reusing the earlier pointer, so the check still holds if the
    // section was rebuilt when the bytes arrived.
    tile = qobject_cast<FinanzasAdjuntoTile *>(seccion("cobroVistaVoucher"));
    QVERIFY(tile && tile->openable());
    QCOMPARE(s.control().state().voucherPdfBytes(), std::optional<QByteArray>("%PDF-1.4 guardado"));
    // One download has to be enough for both the thumbnail and the stored bytes.
    QCOMPARE(f.service.requestsTo("GET", kCobrosVoucherDescarga).size(), 1);
}

// Each scene sits in its own block with its own Fixture, so the sheet and server of one are gone
// before the next begins and no routes or state carry over.
void TstRegistrarCobroSheet::snapshots()
{
    if (qEnvironmentVariableIsEmpty("KORVAN_SNAPSHOT_DIR"))
        QSKIP("pictures only with KORVAN_SNAPSHOT_DIR");
    {
        Fixture f;
        RegistrarCobroSheet &s = f.abrir(nuevo({servicio(1, "1000", "400")}), {390, 1200});
        saveSnapshotsInThemes(&s, QStringLiteral("registrar_cobro_nuevo"), {390, 1280}, 1200);
    }
    {
        Fixture f;
        // Two pending services, 400 and 350.5, picture the sheet when there is more than one to
        // choose from.
        RegistrarCobroSheetParams p = nuevo({servicio(1, "1000", "400"), servicio(2, "350.5", "350.5")});
        RegistrarCobroSheet &s = f.abrir(p, {390, 1200});
        saveSnapshotsInThemes(&s, QStringLiteral("registrar_cobro_varios"), {390, 1280}, 1200);
    }
    {
        Fixture f;
        ServicioPendiente sv = servicio(1, "1000", "1000");
        sv.modoDetraccion.reset();
        sv.idResolucionDetraccion.reset();
        sv.requiereGestionDetraccion = true;
        sv.montoDetraccion = dec("120");
        RegistrarCobroSheet &s = f.abrir(nuevo({sv}), {390, 700});
        saveSnapshotsInThemes(&s, QStringLiteral("registrar_cobro_paso"), {390, 1280}, 700);
    }
    {
        Fixture f;
        // A saved collection of 500 against only 20 pending. The QVERIFY makes sure the footer
        // really offers the exception before the pictures are taken, so they cannot silently show
        // another footer.
        Cobro b;
        b.idCobro = 9;
        b.idServicio = 1;
        b.monto = dec("500");
        b.tipoCobro = QStringLiteral("pago_total");
        b.idEconomico = 7;
        b.idInstrumentoLibro = 1;
        b.fechaCobro = QDate(2026, 3, 4);
        RegistrarCobroSheetParams p = nuevo({servicio(1, "1000", "20")});
        p.borradores = QList<Cobro>{b};
        p.contexto = RegistrarCobroSheetContexto::cobrado;
        RegistrarCobroSheet &s = f.abrir(p, {390, 1200});
        QVERIFY(s.control().pie().muestraExcepcion);
        saveSnapshotsInThemes(&s, QStringLiteral("registrar_cobro_borrador"), {390, 1280}, 1200);
    }
    {
        Fixture f;
        Cobro c = confirmado(31);
        c.cobroFileId = QStringLiteral("drv-5");
        c.nombrePdfVoucher = QStringLiteral("deposito_bcp_marzo.pdf");
        ExcepcionCobro e;
        e.tipo = ExcepcionCobroTipo::exceso;
        e.montoTotalReferencia = dec("1000");
        e.montoCobroPagoTotal = dec("1150");
        e.montoCustodia = dec("150");
        // A fixed UTC time keeps the stored moment the same on each run; vistaConfirmada() leaves
        // this field unset.
        e.cerradoEnUtc = QDateTime(QDate(2026, 3, 5), QTime(15, 0), Qt::UTC);
        e.motivo = QStringLiteral("Pago duplicado del cliente");
        c.excepcionCobro = e;
        ServicioPendiente sv = servicio(1, "1000", "0");
        sv.codigo = QStringLiteral("SRV-0042");
        sv.montoDetraccion = dec("40");
        RegistrarCobroSheetParams p = nuevo({sv});
        p.borradores = QList<Cobro>{c};
        p.soloLectura = true;
        RegistrarCobroSheet &s = f.abrir(p, {390, 1300});
        saveSnapshotsInThemes(&s, QStringLiteral("registrar_cobro_confirmado"), {390, 1280}, 1300);
    }
    {
        Fixture f;
        f.service.on("POST", kCobrosSubirVoucher,
                     FakeResponse::json(200, R"({"file_id":"drv-31","nombre_pdf_voucher":"voucher_1718900000000.pdf"})"));
        RegistrarCobroSheet &s = f.abrir(nuevo({servicio(1, "1000", "400")}), {390, 1300});
        // The chooser must be set before pickFileVoucher() runs. The upload finishes first, so the
        // picture has the attached tile in it.
        chooseFile(fileOf(QStringLiteral("Recibo.pdf"), "%PDF-1.4\n" + QByteArray(120, 'x')));
        runTask(s.pickFileVoucher(), 30000);
        saveSnapshotsInThemes(&s, QStringLiteral("registrar_cobro_con_voucher"), {390, 1280}, 1300);
    }
}

KORVAN_UI_TEST_MAIN(TstRegistrarCobroSheet)

} // namespace tst_registrar_cobro_sheet

#include "tst_registrar_cobro_sheet.moc"
