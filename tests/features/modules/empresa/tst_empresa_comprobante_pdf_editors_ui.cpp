/*
 * Runs the company screen and the voucher PDF editors as a user would and checks what reaches the
 * shared EmpresaComprobantePdfState and the service. Login answers the screen's requests from a
 * FakeService, and its open() shows the screen and waits until settings, accounts, wallets and
 * logo are in. The editors hold no data of their own: they write input to the state and redraw
 * when it changes, so several tests drive a bare state without a service. Panels are also saved as
 * pictures through marco and foto, which need the event loop to settle the layout first.
 */
#include "fake_secure_store.h"
#include "features/modules/empresa/repositories/empresa_repository.h"
#include "features/modules/empresa/ui/empresa_comprobante_pdf_editors.h"
#include "features/modules/empresa/ui/empresa_finanzas_state.h"
#include "features/modules/empresa/ui/empresa_fiscal_widgets.h"
#include "features/modules/empresa/ui/empresa_screen.h"
#include "features/modules/navigation/controllers/shell_variant_notifier.h"
#include "multipart_parts.h"
#include "register_ui_test_support.h"
#include "routes/auth_routes.h"
#include "routes/empresa_routes.h"
#include "services/storage/storage_service.h"
#include "snapshot.h"
#include "task_runner.h"
#include "temp_preferences.h"
#include "ui_test_main.h"
#include "widgets/module_sliding_pill_selector.h"

#include <QBuffer>
#include <QCheckBox>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>

#include <memory>

namespace tst_empresa_comprobante_pdf_editors_ui {

using namespace test_routes;
using namespace test_support;

namespace {

// Covers the cases that matter for choosing accounts: a type with blanks around it, a detraction
// account, a CCI made of blanks, and a petty cash account with no bank name. Of these, the saved
// settings select account 3.
const QByteArray kCuentasOk =
    "{\"items\":[{\"id_cuenta\":1,\"banco\":\"BCP\",\"tipo_cuenta\":\" Ahorros \",\"moneda\":\"PEN\",\"numero_cuenta\":"
    "\"191-555\",\"cci\":\"00219100055512\"},"
    "{\"id_cuenta\":2,\"banco\":\"Banco de la Nación\",\"tipo_cuenta\":\"detracciones\",\"moneda\":\"PEN\",\"cci\":\"018\"},"
    "{\"id_cuenta\":3,\"banco\":\"BanBif\",\"tipo_cuenta\":\"corriente\",\"moneda\":\"USD\",\"cci\":\"   \"},"
    "{\"id_cuenta\":4,\"banco\":\"\",\"tipo_cuenta\":\"caja_chica\",\"moneda\":\"PEN\"}]}";
// A Plin linked to an account. It is selected under the key "id:70", and its alias is the number
// shown.
const QByteArray kBilleterasOk = "{\"items\":[{\"id_billetera\":70,\"id_organizacion\":12,\"id_cuenta_bancaria\":1,"
                                 "\"plataforma\":\"plin\",\"alias\":\"987654321\",\"cuenta_alias\":\"BCP ahorros\","
                                 "\"cuenta_banco\":\"BCP\",\"es_activo\":true}]}";
// Accounts have an explicit list but wallets have none, so wallets take the defaults. The Yape
// number exists only in this map. The keys cuentas_bancarias and sincronizado do not belong to the
// editors and must come back unchanged when saving.
const QByteArray kDatosGuardados =
    "{\"data\":{\"razon_social\":\"Transportes Sur SAC\",\"telefono_contacto\":\"014445555\","
    "\"fiscal_laravel_avanzado\":{\"cuentas_visibles_en_pdf\":[3],\"mensaje_pdf\":\"Gracias por su preferencia\","
    "\"mostrar_logo_en_pdf\":true,\"cuentas_bancarias\":[{\"banco\":\"BanBif\"}],\"sincronizado\":\"2026-03-01\","
    "\"billeteras_digitales\":[{\"tipo\":\"YAPE\",\"numero\":\"955111222\"}]}}}";

// Encodes a real PNG in memory, so the screen gets an image it can decode. Different sizes give
// different bytes, which lets a test tell the picked logo from the stored one.
QByteArray pngBytes(int w = 240, int h = 80)
{
    QImage image(w, h, QImage::Format_ARGB32);
    image.fill(QColor(0x1f, 0x6f, 0xb2));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Stands in for the file picker with a coroutine that finishes without waiting. The file is taken
// by value so that it lives in the coroutine's frame and not in the caller's temporary.
QCoro::Task<std::optional<LogoElegido>> elegido(std::optional<LogoElegido> archivo)
{
    co_return archivo;
}

// The account number is built from the id, so id 3 reads "191-3" and a row can be recognised by
// its text. The currency is left at its default, which the tests expect to be PEN.
CuentaBancaria cuenta(qint64 id, const QString &banco, const QString &tipo, const std::optional<QString> &cci)
{
    CuentaBancaria c;
    c.idCuenta = id;
    c.banco = banco;
    c.tipoCuenta = tipo;
    c.cci = cci;
    c.numeroCuenta = QStringLiteral("191-%1").arg(id);
    return c;
}

QStringList textosDe(QWidget *w)
{
    // Rows added to a shown layout are shown from the event loop.
    QCoreApplication::processEvents();
    QStringList out;
    // isVisibleTo asks whether the label would show if w itself were shown. This also works for an
    // editor that was not put on screen, and it leaves out labels hidden inside it.
    for (QLabel *l : w->findChildren<QLabel *>())
        if (l->isVisibleTo(w) && !l->text().isEmpty())
            out << l->text();
    return out;
}

// A signed-in user with the company data, accounts, wallets and logo on the fake service.
struct Login
{
    Login()
    {
        // Storage is static and outlives a test, so it gets a fresh backend and an empty memory
        // before this user's organization and token are written.
        StorageService::setSecureBackend(std::make_shared<FakeSecureStore>());
        StorageService::resetMemoryForTests();
        StorageService::setOrganizationId(QStringLiteral("12"));
        runTask(StorageService::saveTokens(QStringLiteral("acc"), std::nullopt, false));
        // These are the default answers. A test that needs another one registers the same route
        // again after building Login and before open(), because the screen starts loading there.
        service.on("GET", kEmpresaDatos, FakeResponse::json(200, kDatosGuardados));
        service.on("PUT", kEmpresaDatos, FakeResponse::json(200, "{\"data\":{}}"));
        service.on("GET", kAuthMe, FakeResponse::json(200, "{\"rol_app\":\"admin\",\"es_titular\":true}"));
        service.on("GET", kEmpresaCuentas, FakeResponse::json(200, kCuentasOk));
        service.on("GET", kEmpresaInstrumentos, FakeResponse::json(200, "{\"items\":[]}"));
        service.on("GET", kEmpresaBilleteras, FakeResponse::json(200, kBilleterasOk));
        service.on("GET", kEmpresaLogo, FakeResponse::json(200, "{\"tiene_logo\":true}"));
        // Built by hand because the body is an image and not JSON.
        service.on("GET", kEmpresaLogoImagen, {200, pngBytes(), {{"Content-Type", "image/png"}}});
        service.on("POST", kEmpresaLogo, FakeResponse::json(200, "{\"ok\":true}"));
        // The other sections' loaders, answered so no late error toast hides the ones under test.
        service.on("GET", kEmpresaFisCora, FakeResponse::json(200, "{}"));
        service.on("GET", kEmpresaSire, FakeResponse::json(200, "{}"));
        service.on("GET", kEmpresaFacturacionEstado, FakeResponse::json(200, "{}"));
        service.on("GET", kEmpresaBranches, FakeResponse::json(200, "{\"items\":[]}"));
        repository = std::make_unique<EmpresaRepository>(
            std::make_unique<EmpresaApi>(service.baseUrl(), registerTestToken(), registerTestOrgId()));
    }
    // The bus is reset through a static call; without it, what one test left there would still be
    // present in the next.
    ~Login() { ModuleNavigationBus::resetForTests(); }

    // The optional argument replaces the file dialog. The screen keeps references into this Login,
    // to the repository and the shell variant among others, so the returned pointer must be
    // destroyed before the Login; declaring it after the Login does that.
    std::unique_ptr<EmpresaScreen> open(ElegirLogo elegir = {})
    {
        auto screen = std::make_unique<EmpresaScreen>(EmpresaScreenInputs{.repository = *repository,
                                                                          .shellVariant = &variant,
                                                                          .scrollAnchor = std::nullopt,
                                                                          .onAnchorHandled = {},
                                                                          .serviceBaseUrl = service.baseUrl(),
                                                                          .elegirLogo = std::move(elegir)});
        host.window.resize(900, 1200);
        // The layout makes the host the screen's parent although a unique_ptr owns it. That works
        // because the screen goes first, and a widget leaves its parent when it is destroyed.
        host.host->layout()->addWidget(screen.get());
        host.window.show();
        const EmpresaComprobantePdfState &pdf = screen->comprobantePdfState();
        // Waits up to ten seconds for the settings and the three loads. The logo needs two checks:
        // it has been read, and no read is still running. A timeout just warns, so the test's own
        // checks then report what is missing.
        if (!QTest::qWaitFor([&] {
                return !screen->loadingDatos() && pdf.cuentasCargadas() && pdf.billeterasCargadas() && pdf.logoCargado()
                    && !pdf.logoLoading();
            }, 10000))
            qWarning("the company screen did not load");
        return screen;
    }

    // Members are destroyed from the bottom up: the repository goes before the service it calls,
    // and the window before the temporary preferences.
    TempPreferences prefs;
    PageHostWindow host;
    FakeService service;
    ShellVariantNotifier variant;
    std::unique_ptr<EmpresaRepository> repository;
};

// A panel the editors are shown in for the pictures.
QWidget *marco(QWidget *editor, int width = 420)
{
    // The frame has no parent, so the caller must own it. It takes over the editor through the
    // layout, which is why tests create the editor with new and delete just the frame.
    auto *frame = new QWidget;
    auto *l = new QVBoxLayout(frame);
    l->setContentsMargins(16, 16, 16, 16);
    l->addWidget(editor);
    l->addStretch();
    frame->resize(width, 10);
    frame->adjustSize();
    // The width is set again because adjustSize may have changed it; the height then follows the
    // size hint.
    frame->resize(width, frame->sizeHint().height());
    return frame;
}

// The picture of a panel at its width, as tall as its content now is.
void foto(QWidget *frame, const QString &name)
{
    // Rows added by a state change are shown from the event loop, so the size is measured after
    // one pass. Where wrapped text makes the height depend on the width, heightForWidth is used,
    // and a second pass applies the new size before the picture.
    QCoreApplication::processEvents();
    const int w = frame->width();
    frame->resize(w, frame->hasHeightForWidth() ? frame->heightForWidth(w) : frame->sizeHint().height());
    QCoreApplication::processEvents();
    saveSnapshot(frame, name);
}

} // namespace

// Slots about loading, saving and uploading build a Login with the whole screen. Those about a
// single editor use a bare state, where a change can be made and checked directly.
class TestEmpresaComprobantePdfUi : public QObject
{
    Q_OBJECT
private slots:
    void validaElLogoElegido_data()
    {
        QTest::addColumn<QString>("nombre");
        QTest::addColumn<qint64>("bytes");
        QTest::addColumn<QString>("mensaje");
        QTest::addColumn<QString>("subido");
        // This is 2 × 1024 × 1024 bytes. The limit is inclusive: 2097152 passes and 2097153 is
        // refused.
        const qint64 max = 2097152;
        QTest::newRow("exactly 2 MB") << "logo.png" << max << "" << "logo.png";
        QTest::newRow("one byte over") << "logo.png" << max + 1 << "El logo no debe exceder 2 MB." << "";
        // Blanks around the name are removed and its case is kept, while the extension is compared
        // without regard to case.
        QTest::newRow("upper case JPEG") << " LOGO.JPEG " << qint64(10) << "" << "LOGO.JPEG";
        QTest::newRow("webp") << "marca.WebP" << qint64(10) << "" << "marca.WebP";
        QTest::newRow("gif") << "logo.gif" << qint64(10) << "Usa PNG, JPG o WEBP." << "";
        QTest::newRow("gif over 2 MB: type first") << "logo.gif" << max + 1 << "Usa PNG, JPG o WEBP." << "";
        // An empty name is not refused for its type: the upload is called logo.png. The size limit
        // still applies, as the next row shows.
        QTest::newRow("no name") << "" << qint64(10) << "" << "logo.png";
        QTest::newRow("no name over 2 MB") << "" << max + 1 << "El logo no debe exceder 2 MB." << "";
        // An empty file is reported as unreadable, with its own message.
        QTest::newRow("no bytes") << "logo.png" << qint64(0) << "No se pudo leer la imagen seleccionada." << "";
    }
    void validaElLogoElegido()
    {
        QFETCH(QString, nombre);
        QFETCH(qint64, bytes);
        QFETCH(QString, mensaje);
        QFETCH(QString, subido);
        QString final;
        // validar returns the message of a refusal, or nothing when the file is accepted, and puts
        // the name to upload in its second argument. The bytes are plain filler, so name and size
        // alone decide these rows.
        const std::optional<QString> rechazo = comprobante_pdf_logo::validar({QByteArray(bytes, 'x'), nombre}, final);
        QCOMPARE(rechazo.value_or(QString()), mensaje);
        // The name to upload is checked just for accepted files.
        if (!rechazo)
            QCOMPARE(final, subido);
    }

    // The screen reads the settings and reconciles them only once accounts, wallets and logo are in.
    void laPantallaReconciliaTrasCargarTodo()
    {
        Login login;
        // Delaying the accounts and the logo check lets the settings arrive first. A state that
        // reconciled too early would find no account 3 and no logo, and would drop both choices.
        login.service.on("GET", kEmpresaCuentas, FakeResponse::json(200, kCuentasOk).after(300));
        login.service.on("GET", kEmpresaLogo, FakeResponse::json(200, "{\"tiene_logo\":true}").after(300));
        auto screen = login.open();
        const EmpresaComprobantePdfState &pdf = screen->comprobantePdfState();
        QCOMPARE(pdf.cuentasSeleccionadas(), QSet<qint64>{3});
        QVERIFY(pdf.flags().mostrarCuentas);
        QVERIFY(pdf.flags().mostrarLogo);
        QVERIFY(pdf.hasLogo());
        QVERIFY(pdf.seccionActivaEnPdf(ComprobantePdfSection::logo));
        // Yape kept in the settings and the linked Plin are both offered and chosen by default.
        QCOMPARE(pdf.billeterasSeleccionadas(), (QSet<QString>{QStringLiteral("id:70"), QStringLiteral("YAPE")}));
        const EmpresaComprobantePdfPreviewSnapshot snap = pdf.comprobantePdfPreviewSnapshot();
        // Four accounts were loaded, but the saved list names just number 3.
        QCOMPARE(snap.cuentasParaPdf().size(), 1);
        QCOMPARE(snap.razonSocial, QStringLiteral("Transportes Sur SAC"));
        // The company data carries no series, so the preview falls back to the invoice default.
        QCOMPARE(snap.serie, QStringLiteral("F001"));
        QCOMPARE(snap.mensajePdf, QStringLiteral("Gracias por su preferencia"));
        QVERIFY(snap.logoBytes && !snap.logoBytes->isEmpty());
    }

    // Unsaved edits survive a reload of the company data; "Guardar cambios" merges into the stored map.
    void editarRecargarYGuardar()
    {
        Login login;
        auto screen = login.open();
        EmpresaComprobantePdfState &pdf = screen->comprobantePdfState();
        pdf.setTexto(QStringLiteral("web"), QStringLiteral("transportessur.pe"));
        // Account 1 joins the saved account 3; the reload below must keep both and not return to 3
        // alone.
        pdf.toggleCuentaVisibleEnPdf(1, true);
        // Reads the stored data again while two edits are pending, which must not overwrite them.
        runTask(screen->datosState().cargarDatos());
        QCOMPARE(pdf.textos().web, QStringLiteral("transportessur.pe"));
        QCOMPARE(pdf.cuentasSeleccionadas(), (QSet<qint64>{1, 3}));

        runTask(screen->guardarFiscalAvanzado());
        // The toast and the read that follows the save arrive through the event loop, so they are
        // polled and not checked once.
        QTRY_COMPARE(lastToast(),
                     QStringLiteral("Datos avanzados guardados (se sincronizan con facturación si está activa)"));
        const QList<FakeRequest> puts = login.service.requestsTo("PUT", kEmpresaDatos);
        QCOMPARE(puts.size(), 1);
        const QJsonObject body = QJsonDocument::fromJson(puts.first().body).object();
        // The body has a single top-level key, so company fields such as razon_social are not sent
        // back with the PDF settings.
        QCOMPARE(body.keys(), QStringList{QStringLiteral("fiscal_laravel_avanzado")});
        const QJsonObject map = body.value(QStringLiteral("fiscal_laravel_avanzado")).toObject();
        // The 23 keys of the editors plus the two foreign ones, cuentas_bancarias and
        // sincronizado.
        QCOMPARE(map.size(), 25);
        QCOMPARE(map.value(QStringLiteral("web")).toString(), QStringLiteral("transportessur.pe"));
        QCOMPARE(map.value(QStringLiteral("cuentas_visibles_en_pdf")).toArray(), (QJsonArray{1, 3}));
        QCOMPARE(map.value(QStringLiteral("cuentas_bancarias")).toArray().size(), 1);
        QCOMPARE(map.value(QStringLiteral("sincronizado")).toString(), QStringLiteral("2026-03-01"));
        QVERIFY(map.value(QStringLiteral("mostrar_logo_en_pdf")).toBool());
        // The save read the data back and, with no edits left, took it in.
        QTRY_VERIFY(!pdf.cambiosSinGuardar());
        // One read on opening, one from the explicit reload and one after the save.
        QTRY_COMPARE(login.service.requestsTo("GET", kEmpresaDatos).size(), 3);
        // The fake service does not store the PUT and still answers with the old data, which has
        // no web. An empty text therefore proves that the last read was applied.
        QTRY_COMPARE(pdf.textos().web, QString());
    }

    void leerElLogoSinImagenNoCuentaComoLogo()
    {
        Login login;
        // The service claims a logo but sends an empty image. The image decides: without bytes the
        // saved flag goes off too.
        login.service.on("GET", kEmpresaLogoImagen, {200, QByteArray(), {{"Content-Type", "image/png"}}});
        auto screen = login.open();
        const EmpresaComprobantePdfState &pdf = screen->comprobantePdfState();
        QVERIFY(!pdf.hasLogo());
        QVERIFY(!pdf.flags().mostrarLogo);
        // The upload callback is empty because the button is not pressed here.
        EmpresaComprobantePdfLogoEditor editor(screen->comprobantePdfState(), {});
        // Page 2 is the notice that there is no logo; page 1, seen after an upload, is the
        // picture.
        QCOMPARE(editor.areaIndex(), 2);
        QCOMPARE(editor.boton()->text(), QStringLiteral("Subir logo"));
        QCOMPARE(editor.boton()->iconName(), QStringLiteral("upload_outlined"));
        QVERIFY(textosDe(&editor).contains(QStringLiteral("Sin logo configurado")));
    }

    void subirLogoDesdeElEditor()
    {
        Login login;
        login.service.on("GET", kEmpresaLogo, FakeResponse::json(200, "{\"tiene_logo\":false}"));
        const QByteArray picked = pngBytes(300, 90);
        // Holding the reply back keeps the upload running long enough to check the busy button.
        login.service.on("POST", kEmpresaLogo, FakeResponse::json(200, "{\"ok\":true}").heldBack());
        // The blanks in the name are deliberate: the upload must carry "Marca.PNG", trimmed but
        // with its case intact.
        auto screen = login.open([picked] { return elegido(LogoElegido{picked, QStringLiteral(" Marca.PNG ")}); });
        EmpresaComprobantePdfState &pdf = screen->comprobantePdfState();
        // The stored flag was true, yet without a logo the state switched it off while loading.
        QVERIFY(!pdf.flags().mostrarLogo);
        // That automatic correction is not an edit by the user, so nothing counts as unsaved.
        QVERIFY(!pdf.cambiosSinGuardar());
        auto *editor = new EmpresaComprobantePdfLogoEditor(pdf, [&] { screen->seleccionarYSubirLogoEmpresa(); });
        // Declared after the screen, so the editor and its callback, which refers to the screen,
        // are gone first.
        std::unique_ptr<QWidget> frame(marco(editor));
        frame->show();
        foto(frame.get(), QStringLiteral("comprobante_pdf_logo_vacio"));
        QTest::mouseClick(editor->boton(), Qt::LeftButton);
        QTRY_VERIFY(pdf.logoUploading());
        QCOMPARE(editor->boton()->text(), QStringLiteral("Subiendo…"));
        QVERIFY(!editor->boton()->isEnabled());
        // The request must have reached the service before the held reply is released, or there
        // would be nothing to release.
        QTRY_COMPARE(login.service.requestsTo("POST", kEmpresaLogo).size(), 1);
        login.service.releaseHeld();
        QTRY_VERIFY(!pdf.logoUploading());
        QTRY_COMPARE(lastToast(), QStringLiteral("Logo actualizado. Se verá en los PDF de comprobantes."));
        const FakeRequest upload = login.service.requestsTo("POST", kEmpresaLogo).first();
        // The image goes out as one part named "logo".
        QCOMPARE(multipartParts(upload), QStringList{QStringLiteral("logo=Marca.PNG (application/octet-stream)")});
        QVERIFY(upload.body.contains(picked));
        QVERIFY(pdf.hasLogo());
        QVERIFY(pdf.flags().mostrarLogo);
        QVERIFY(pdf.cambiosSinGuardar()); // the flag is saved only with "Guardar cambios"
        QCOMPARE(editor->areaIndex(), 1);
        QCOMPARE(editor->boton()->text(), QStringLiteral("Cambiar logo"));
        QCOMPARE(editor->boton()->iconName(), QStringLiteral("change_circle_outlined"));
        foto(frame.get(), QStringLiteral("comprobante_pdf_logo_subido"));
    }

    void unLogoRechazadoOFallidoNoCambiaNada_data()
    {
        QTest::addColumn<QString>("nombre");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("toast");
        // Status 200 marks the row refused on the client: the service would accept the file, so a
        // POST count of zero shows that it was not asked.
        QTest::newRow("gif") << "logo.gif" << 200 << "Usa PNG, JPG o WEBP.";
        // An empty toast means that the wording is not pinned; the test asks for some message
        // other than the success one.
        QTest::newRow("service refuses") << "logo.png" << 500 << "";
    }
    void unLogoRechazadoOFallidoNoCambiaNada()
    {
        QFETCH(QString, nombre);
        QFETCH(int, status);
        QFETCH(QString, toast);
        Login login;
        login.service.on("POST", kEmpresaLogo, FakeResponse::json(status, "{\"detail\":\"Formato no soportado\"}"));
        const QString name = nombre;
        auto screen = login.open([name] { return elegido(LogoElegido{pngBytes(), name}); });
        EmpresaComprobantePdfState &pdf = screen->comprobantePdfState();
        // Opening the screen loads the stored logo, and those bytes must be the same after the
        // attempt.
        const std::optional<QByteArray> antes = pdf.logoBytes();
        screen->seleccionarYSubirLogoEmpresa();
        if (status == 200) {
            QTRY_COMPARE(lastToast(), toast);
            QCOMPARE(login.service.requestsTo("POST", kEmpresaLogo).size(), 0);
        } else {
            QTRY_COMPARE(login.service.requestsTo("POST", kEmpresaLogo).size(), 1);
            QTRY_VERIFY(!lastToast().isEmpty());
            QVERIFY(!lastToast().startsWith(QStringLiteral("Logo actualizado")));
            QVERIFY(!pdf.hasLogo() || antes.has_value());
        }
        // The busy flag must drop after a refusal or an error as well, or the button would stay
        // disabled.
        QTRY_VERIFY(!pdf.logoUploading());
        QCOMPARE(pdf.logoBytes(), antes);
    }

    void editoresDeTextoSiguenElEstado()
    {
        EmpresaComprobantePdfState state;
        // Applies empty company data first, so the state counts as read before the user types.
        state.applyFiscalAvanzadoFromDatos(EmpresaDatos{});
        auto *contacto = new EmpresaComprobantePdfCamposEditor(state, ComprobantePdfSection::contacto);
        std::unique_ptr<QWidget> frame(marco(contacto));
        frame->show();
        QCOMPARE(contacto->telefonoEmpresa()->text(), QStringLiteral("Sin teléfono en Empresa"));
        QCOMPARE(contacto->correoEmpresa()->text(), QStringLiteral("Sin correo en Empresa"));
        // The "muted" property marks the line as a placeholder and not a real value; it has to
        // clear when a phone number arrives.
        QVERIFY(contacto->telefonoEmpresa()->property("muted").toBool());
        // Keys are sent one at a time, so the state has to follow the typing without the field
        // losing text on a redraw.
        QTest::keyClicks(contacto->lineEdit(QStringLiteral("telefono_2")), QStringLiteral("987 111 222"));
        QCOMPARE(state.textos().telefono2, QStringLiteral("987 111 222"));
        QVERIFY(state.cambiosSinGuardar());
        ComprobantePdfIdentidad id;
        id.telefonoContacto = QStringLiteral(" 01 444 5555 ");
        // The company phone is not edited here but comes from the identity, so the label must
        // update when that is set again, with blanks trimmed.
        state.setIdentidad(id);
        QCOMPARE(contacto->telefonoEmpresa()->text(), QStringLiteral("01 444 5555"));
        QVERIFY(!contacto->telefonoEmpresa()->property("muted").toBool());
        foto(frame.get(), QStringLiteral("comprobante_pdf_contacto"));

        // A second editor of the same section shows what the first one typed.
        EmpresaComprobantePdfCamposEditor otra(state, ComprobantePdfSection::contacto);
        QCOMPARE(otra.lineEdit(QStringLiteral("telefono_2"))->text(), QStringLiteral("987 111 222"));

        auto *textos = new EmpresaComprobantePdfCamposEditor(state, ComprobantePdfSection::textos);
        std::unique_ptr<QWidget> frameTextos(marco(textos));
        frameTextos->show();
        QTest::keyClicks(textos->textEdit(QStringLiteral("terminos_condiciones_pdf")), QStringLiteral("Pago a 30 dias"));
        QCOMPARE(state.textos().terminosCondicionesPdf, QStringLiteral("Pago a 30 dias"));
        foto(frameTextos.get(), QStringLiteral("comprobante_pdf_textos"));

        EmpresaComprobantePdfCamposEditor redes(state, ComprobantePdfSection::redes);
        // One field per network: facebook, instagram, twitter, linkedin and tiktok.
        QCOMPARE(redes.findChildren<QLineEdit *>().size(), 5);
        QVERIFY(redes.lineEdit(QStringLiteral("tiktok")));
    }

    void editorDeCuentas()
    {
        EmpresaComprobantePdfState state;
        state.applyFiscalAvanzadoFromDatos(EmpresaDatos{});
        auto *editor = new EmpresaComprobantePdfCuentasEditor(state);
        std::unique_ptr<QWidget> frame(marco(editor));
        frame->show();
        QVERIFY(editor->vacio()->isVisibleTo(editor));
        QCOMPARE(editor->vacio()->text(), QStringLiteral("No tienes cuentas activas. Regístralas en la pestaña Finanzas."));
        CuentaBancaria inactiva = cuenta(9, QStringLiteral("BBVA"), QStringLiteral("corriente"), std::nullopt);
        inactiva.esActivo = false;
        // An inactive account alone still counts as none, so the notice stays.
        state.setCuentasEmpresa({inactiva});
        QVERIFY(editor->vacio()->isVisibleTo(editor));

        // Five accounts covering the row variants. Type "caja chica" with a space must be treated
        // like caja_chica, and the inactive account is added again to show that it gets no row.
        state.setCuentasEmpresa({cuenta(1, QStringLiteral("BCP"), QStringLiteral(" Ahorros "), QStringLiteral(" 0021 ")),
                                 cuenta(2, QStringLiteral("BN"), QStringLiteral("detracciones"), QStringLiteral("018")),
                                 cuenta(3, QStringLiteral("BanBif"), QStringLiteral("corriente"), QStringLiteral("   ")),
                                 cuenta(4, QString(), QStringLiteral("caja chica"), QStringLiteral("77")), inactiva});
        QVERIFY(!editor->vacio()->isVisibleTo(editor));
        const QList<QCheckBox *> sw = editor->switches();
        // Five accounts went in and four switches come out.
        QCOMPARE(sw.size(), 4);
        const QStringList textos = textosDe(editor);
        // A row joins number, currency and CCI; the CCI is trimmed from " 0021 ".
        QVERIFY(textos.contains(QStringLiteral("191-1 · PEN · CCI 0021")));
        QVERIFY(textos.contains(QStringLiteral("191-3 · PEN"))); // a CCI of blanks is not shown
        QVERIFY(textos.contains(QStringLiteral("Cuenta de detracciones")));
        QVERIFY(textos.contains(QStringLiteral("Caja chica")));
        // Detraction and petty cash accounts have a CCI here, but their rows leave it out.
        QVERIFY(!textos.join(QLatin1Char('\n')).contains(QStringLiteral("CCI 018")));
        QVERIFY(!textos.join(QLatin1Char('\n')).contains(QStringLiteral("CCI 77")));
        // Defaults: the ordinary accounts on, detraction and petty cash off.
        QCOMPARE(sw.at(0)->isChecked(), true);
        QCOMPARE(sw.at(1)->isChecked(), false);
        QCOMPARE(sw.at(2)->isChecked(), true);
        QCOMPARE(sw.at(3)->isChecked(), false);
        foto(frame.get(), QStringLiteral("comprobante_pdf_cuentas"));
        // A detraction account is off by default but can be chosen by hand, and the click turns
        // the defaults into an explicit choice.
        sw.at(1)->click();
        QVERIFY(state.cuentasSeleccionadas().contains(2));
        QVERIFY(state.cuentasExplicitas());
        // Selected now are 1, 2 and 3, and these clicks remove them. The switch pointers date from
        // before the first click, so the editor must not rebuild its rows when the selection
        // changes.
        sw.at(0)->click();
        sw.at(2)->click();
        sw.at(1)->click();
        QVERIFY(state.cuentasSeleccionadas().isEmpty());
        // The section goes off with its last account, while the four rows stay so that one can be
        // chosen again.
        QVERIFY(!state.flags().mostrarCuentas);
        QCOMPARE(editor->switches().size(), 4);
    }

    void editorDeBilleteras()
    {
        EmpresaComprobantePdfState state;
        EmpresaDatos datos;
        datos.fiscalLaravelAvanzado = QJsonDocument::fromJson(
            "{\"billeteras_digitales\":[{\"tipo\":\"YAPE\",\"numero\":\"955111222\"}]}").object();
        // The editor exists before the settings and wallets arrive, so it must start with the
        // notice and fill in its rows later.
        auto *editor = new EmpresaComprobantePdfBilleterasEditor(state);
        std::unique_ptr<QWidget> frame(marco(editor));
        frame->show();
        QVERIFY(editor->vacio()->isVisibleTo(editor));
        QCOMPARE(editor->vacio()->text(),
                 QStringLiteral("No hay billeteras con número registrado. Configúralas en Finanzas."));
        // The settings bring the kept Yape number; the Plin comes from the wallet list that
        // follows.
        state.applyFiscalAvanzadoFromDatos(datos);
        BilleteraDigital plin;
        plin.idBilletera = 70;
        plin.plataforma = QStringLiteral("plin");
        plin.alias = QStringLiteral("987654321");
        plin.esActivo = true;
        plin.cuentaBanco = QStringLiteral("BCP");
        plin.cuentaAlias = QStringLiteral("BCP ahorros");
        state.setBilleterasDigitales({plin});
        QCOMPARE(editor->switches().size(), 2);
        const QStringList textos = textosDe(editor);
        // A linked wallet shows number, bank and account name. The kept Yape has no account behind
        // it and shows the number alone.
        QVERIFY(textos.contains(QStringLiteral("987654321 · BCP · Cuenta: BCP ahorros")));
        QVERIFY(textos.contains(QStringLiteral("955111222")));
        QVERIFY(textos.contains(QStringLiteral("Yape")));
        QVERIFY(editor->switches().at(0)->isChecked());
        foto(frame.get(), QStringLiteral("comprobante_pdf_billeteras"));
        // The linked Plin is listed first, so index 1 is the Yape. Switching it off leaves "id:70"
        // as an explicit choice.
        editor->switches().at(1)->click();
        QCOMPARE(state.billeterasSeleccionadas(), QSet<QString>{QStringLiteral("id:70")});
        QVERIFY(state.billeterasExplicitas());
    }
};

KORVAN_UI_TEST_MAIN(TestEmpresaComprobantePdfUi)

} // namespace tst_empresa_comprobante_pdf_editors_ui

#include "tst_empresa_comprobante_pdf_editors_ui.moc"
