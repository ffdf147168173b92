#include "echo_refusal.h"
#include "fake_secure_store.h"
#include "features/korvan_expert/domain/korvan_expert_context.h"
#include "features/modules/empresa/models/empresa_fiscal_rules.h"
#include "features/modules/empresa/repositories/empresa_repository.h"
#include "features/modules/empresa/ui/empresa_credenciales_sunat_card.h"
#include "features/modules/empresa/ui/empresa_facturacion_electronica_card.h"
#include "features/modules/empresa/ui/empresa_fiscal_widgets.h"
#include "features/modules/empresa/ui/empresa_password_confirm_dialog.h"
#include "features/modules/empresa/ui/empresa_screen.h"
#include "features/modules/empresa/ui/empresa_sucursales_section.h"
#include "features/modules/empresa/ui/empresa_datos_sections.h"
#include "features/lookups/ubigeos_api.h"
#include "features/modules/navigation/controllers/shell_variant_notifier.h"
#include "multipart_parts.h"
#include "register_ui_test_support.h"
#include "routes/auth_routes.h"
#include "routes/empresa_routes.h"
#include "routes/lookups_routes.h"
#include "services/storage/storage_service.h"
#include "snapshot.h"
#include "task_runner.h"
#include "temp_preferences.h"
#include "ui_test_main.h"
#include "widgets/dual_pill_toggle.h"
#include "widgets/module_sheet_buttons.h"
#include "widgets/module_sliding_pill_selector.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QTest>

namespace tst_empresa_fiscal_ui {

using namespace test_routes;
using namespace test_support;

namespace {

// The department is in lower case on purpose of the test data: the catalogue below offers "LIMA",
// so the screen has to match the two. There is no period for the rate and no trade name, which
// shows later in the rate label and in the saved body.
const QByteArray kDatosOk = "{\"data\":{\"ruc\":\"20100070970\",\"razon_social\":\"Transportes Sur SAC\",\"domicilio_fiscal\":\"Av. Grau 1\","
                            "\"id_ubigeo\":1501,\"departamento\":\"lima\",\"provincia\":\"LIMA\",\"distrito\":\"LIMA\","
                            "\"email_contacto\":\"a@b.pe\",\"telefono_contacto\":\"999\",\"regimen_tributario\":\"GENERAL\","
                            "\"coeficiente_renta\":0.0117,\"tasa_pago_cuenta\":0.015,\"metodo_pago_cuenta\":\"coeficiente\"}}";
// One branch gives its invoice series as a list and its receipt series as a plain text, so both
// shapes are read. The second branch is inactive through the number 0, not through false.
const QByteArray kBranches = "{\"items\":[{\"id\":1,\"codigo\":\"0000\",\"nombre\":\"Principal\",\"direccion\":\"Av. Grau 1\","
                             "\"series_factura\":[\"F001\"],\"series_boleta\":\"B001\"},"
                             "{\"id\":2,\"codigo\":\"0001\",\"nombre\":\"Norte\",\"activo\":0,\"telefono\":\"01\"}]}";
// The certificate flag is a text, which the fiscal rules treat as "not stated", and
// technical_override_habilitado is what makes the technical panel appear.
const QByteArray kEstado = "{\"provisioning_activo\":true,\"certificado_configurado\":\"si\",\"technical_override_habilitado\":true,"
                           "\"fiscal_listo\":false,\"sucursales\":[]}";

// A signed-in user of organisation 12 on the fake service, with dialogs the test answers.
struct Login
{
    // Storage is static, so the fake secure store goes in and the memory is cleared before the
    // organisation and the token are written. The answers are registered next, and the API objects
    // are built last on the base URL of the fake.
    Login()
    {
        StorageService::setSecureBackend(std::make_shared<FakeSecureStore>());
        StorageService::resetMemoryForTests();
        StorageService::setOrganizationId(QStringLiteral("12"));
        runTask(StorageService::saveTokens(QStringLiteral("acc"), std::nullopt, false));
        service.on("GET", kEmpresa + "/datos", FakeResponse::json(200, kDatosOk));
        // A save answers with the same data as the read, so tests of a save look at the body sent
        // and not at what comes back.
        service.on("PUT", kEmpresa + "/datos", FakeResponse::json(200, kDatosOk));
        service.on("GET", kAuthMe, FakeResponse::json(200, "{\"rol_app\":\"admin\"}"));
        service.on("GET", kEmpresa + "/laravel/branches", FakeResponse::json(200, kBranches));
        // The secret is filled and the SOL key is empty, so the SIRE set counts as saved and the
        // SOL set as never saved. The two halves of the credentials card start in different
        // states.
        service.on("GET", kEmpresa + "/credenciales/sire",
                   FakeResponse::json(200, "{\"tiene_credenciales\":true,\"client_id\":\"cid\",\"client_secret\":\"s3cr3t-largo\","
                                           "\"usuario_sol\":\"USR\",\"clave_sol\":\"\"}"));
        service.on("GET", kEmpresa + "/facturacion-electronica/estado", FakeResponse::json(200, kEstado));
        // password_configurada is false, so a first technical save must bring a password. The ids
        // 7 and 9 are numbers here and turn up as text in the form fields.
        service.on("GET", kEmpresa + "/credenciales/fis-cora",
                   FakeResponse::json(200, "{\"email\":\"t@f.pe\",\"base_url\":\"https://f.pe\",\"password_configurada\":false,"
                                           "\"modo_produccion\":false,\"fiscora_company_id\":7,\"fiscora_branch_id\":9}"));
        service.on("GET", kUbigeosDepartamentos, FakeResponse::json(200, "{\"items\":[\"LIMA\",\"CUSCO\"]}"));
        // The catalogue routes are registered under both spellings because the stored "lima" may
        // be asked for as it stands or after it has become the option "LIMA".
        service.on("GET", ubigeosProvincias("lima"), FakeResponse::json(200, "{\"items\":[\"LIMA\"]}"));
        service.on("GET", ubigeosProvincias("LIMA"), FakeResponse::json(200, "{\"items\":[\"LIMA\"]}"));
        service.on("GET", ubigeosDistritos("lima", "LIMA"), FakeResponse::json(200, "{\"items\":[\"LIMA\"]}"));
        service.on("GET", ubigeosDistritos("LIMA", "LIMA"), FakeResponse::json(200, "{\"items\":[\"LIMA\"]}"));
        repository = std::make_unique<EmpresaRepository>(
            std::make_unique<EmpresaApi>(service.baseUrl(), registerTestToken(), registerTestOrgId()));
        ubigeos = std::make_unique<UbigeosApi>(service.baseUrl(), registerTestToken(), registerTestOrgId());
    }
    // The navigation bus is shared by the process, so it is reset here as well as in init(), and
    // nothing from this login reaches the next test.
    ~Login() { ModuleNavigationBus::resetForTests(); }

    // Returns the screen once its fiscal data is there, so callers can compare state directly.
    // Keep the Login alive longer than the screen: the dialogs capture it, and the screen refers
    // to its repository, variant and window. Declaring login before screen, as the tests do, gives
    // that order of destruction.
    std::unique_ptr<EmpresaScreen> openFiscal(int width = 1000)
    {
        EmpresaFiscalDialogs dialogs;
        // The lambda is not a coroutine itself; it calls a static one and passes the file by
        // value. The task therefore does not depend on captures of a lambda that might be gone
        // when it resumes. nextFile is read at the moment of the click, so a test can change it
        // between two clicks.
        dialogs.elegirCertificado = [this]() -> QCoro::Task<std::optional<CertificadoElegido>> {
            ++pickerOpened;
            return certificado(nextFile);
        };
        // The title is kept so a test can tell whether the dialog was opened and for which switch.
        // An unset nextPassword acts as a cancelled dialog.
        dialogs.pedirPassword = [this](QString title, QString) -> QCoro::Task<std::optional<QString>> {
            lastDialogTitle = title;
            return password(nextPassword);
        };
        auto screen = std::make_unique<EmpresaScreen>(EmpresaScreenInputs{.repository = *repository,
                                                                          .shellVariant = &variant,
                                                                          .serviceBaseUrl = service.baseUrl(),
                                                                          .ubigeos = ubigeos.get(),
                                                                          .fiscalDialogs = dialogs});
        // The layout makes the window the parent of the screen, while the caller's unique_ptr
        // still owns it. Deleting the screen first takes it out of its parent; the other order
        // would delete it twice.
        window.window.layout()->addWidget(screen.get());
        window.window.resize(width, 1400);
        window.window.show();
        QTest::qWait(0);
        // The QTRY macros contain a bare return, which does not compile in a function that returns
        // a value. Wrapping each wait in a void lambda solves that; a failed wait leaves only the
        // lambda, and the lines after it still run.
        [&] { QTRY_VERIFY_WITH_TIMEOUT(!screen->loadingDatos() && screen->datosState().datos(), 10000); }();
        screen->navigateTo(2);
        // A group added to the shown screen is shown by Qt on the next turn of the event loop.
        [&] { QTRY_VERIFY(screen->findChild<QWidget *>(QStringLiteral("empresaGrupo2"))->isVisible()); }();
        EmpresaFiscalState &st = screen->fiscalState();
        // Four loads end in no fixed order: SUNAT credentials, invoicing state, branches and
        // technical credentials. Waiting for the four together spares the tests from racing
        // against a late answer that would overwrite what they typed.
        [&] {
            QTRY_VERIFY_WITH_TIMEOUT(st.sunat.loadedOnce && st.facturacion.estado && !st.sucursales.items.isEmpty()
                                         && !st.tecnico.email.isEmpty(),
                                     10000);
        }();
        return screen;
    }

    // Taking the parameter by value copies it into the coroutine frame, so the file stays valid
    // whenever the task is resumed.
    static QCoro::Task<std::optional<CertificadoElegido>> certificado(std::optional<CertificadoElegido> file)
    {
        co_return file;
    }
    static QCoro::Task<std::optional<QString>> password(std::optional<QString> pw)
    {
        co_return pw;
    }

    // Gives the body of the latest matching request, or an empty array when none was sent, so a
    // comparison with an expected body fails cleanly instead of reading past an empty list.
    QByteArray lastBody(const QByteArray &method, const QString &path) const
    {
        const QList<FakeRequest> r = service.requestsTo(method, path);
        return r.isEmpty() ? QByteArray() : r.last().body;
    }

    // Members are destroyed in reverse order, so the repository and the catalogue API go before
    // the service whose address they use, and the window goes before the preferences. Mind this
    // when adding or moving a member.
    TempPreferences prefs;
    // Where toasts show, as in the program.
    PageHostWindow window;
    FakeService service;
    ShellVariantNotifier variant;
    std::unique_ptr<EmpresaRepository> repository;
    std::unique_ptr<UbigeosApi> ubigeos;
    std::optional<CertificadoElegido> nextFile;
    std::optional<QString> nextPassword;
    QString lastDialogTitle;
    int pickerOpened = 0;
};

// Gives the first descendant of type T, or null when there is none. It does not check that there
// is a single one, so use it for types that appear once on the screen.
template<typename T>
T *only(const QWidget &root)
{
    const QList<T *> all = root.findChildren<T *>();
    return all.isEmpty() ? nullptr : all.first();
}

// Types the text key by key, so the field reports a user's edit, which QLineEdit::setText() would
// not do through textEdited. The selection is replaced by the first key; for empty text there is
// no key to do that, so a backspace deletes it.
void setText(QLineEdit *edit, const QString &text)
{
    edit->selectAll();
    QTest::keyClicks(edit, text.isEmpty() ? QString() : text);
    if (text.isEmpty())
        QTest::keyClick(edit, Qt::Key_Backspace);
}

// A click once the widget has been laid out (cards are made anew when the list changes).
void tap(QWidget *w)
{
    // The click lands in the middle of the widget, so it needs a real size and a visible widget.
    // If that never comes, the macro returns here and no click is sent.
    QTRY_VERIFY(w->isVisible() && w->width() > 0 && w->height() > 0);
    QTest::mouseClick(w, Qt::LeftButton);
}

} // namespace

// Qt Test calls init() before each slot, and before each row of a slot with data. The slots are
// otherwise independent, since each builds its own Login.
class TstEmpresaFiscalUi : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void identityAndRegime();
    void regimeSave_data();
    void regimeSave();
    void branches();
    void narrowAndWide();
    void sunatCredentials();
    void sireTest();
    void certificate();
    void certificateUploadOutlivesTheScreen();
    void secretsNeverShown_data();
    void secretsNeverShown();
    void productionMode();
    void passwordDialog();
    void technicalPanel();
    void snapshots_data();
    void snapshots();
};

// These three are process-wide, and a previous test or row may have changed them. The light theme
// is the starting point; the snapshots switch it themselves.
void TstEmpresaFiscalUi::init()
{
    KorvanExpertContext::resetForTests();
    ModuleNavigationBus::resetForTests();
    useTheme(false);
}

// Follows the loaded data into the read-only views, first in the fiscal group and then in the
// identity group, reached by navigating to index 0.
void TstEmpresaFiscalUi::identityAndRegime()
{
    Login login;
    auto screen = login.openFiscal();
    auto *regimen = only<EmpresaRegimenTributarioSection>(*screen);
    QVERIFY(regimen);
    // The stored 0.015 is shown as a percentage with two decimals, followed by the method. No
    // period was loaded, so there are no parentheses after it.
    QCOMPARE(regimen->findChild<QLabel *>("empresaRegimenTasa")->text(), QStringLiteral("1.50% · coeficiente"));
    QCOMPARE(regimen->editButton()->text(), QStringLiteral("Editar configuración tributaria"));
    QCOMPARE(screen->fiscalState().regimen.coeficiente, QStringLiteral("0.0117"));
    // The lower-case stored department shows as the catalogue's option.
    QTRY_COMPARE(screen->fiscalState().regimen.departamentos, (QStringList{"LIMA", "CUSCO"}));
    screen->navigateTo(0);
    auto *identidad = only<EmpresaIdentificacionSection>(*screen);
    QCOMPARE(identidad->findChild<QLabel *>("empresaIdentidadRuc")->text(), QStringLiteral("20100070970"));
}

// bodyTail is the end of the JSON expected in the PUT. Where it is empty the input has to be
// stopped on the client, and the toast then carries the reason.
void TstEmpresaFiscalUi::regimeSave_data()
{
    QTest::addColumn<QString>("regimen");
    QTest::addColumn<QString>("coeficiente");
    QTest::addColumn<QString>("bodyTail"); // empty: nothing sent
    QTest::addColumn<QString>("toast");
    QTest::newRow("decimal comma") << "GENERAL" << "0,0117" << "\"regimen_tributario\":\"GENERAL\",\"coeficiente_renta\":0.0117}"
                                   << "Configuración tributaria guardada";
    QTest::newRow("one") << "MYPE" << "1" << ""
                         << "El coeficiente art. 85 debe ser decimal SUNAT (mayor que 0 y menor que 1).";
    QTest::newRow("zero") << "MYPE" << "0" << ""
                          << "El coeficiente art. 85 debe ser decimal SUNAT (mayor que 0 y menor que 1).";
    QTest::newRow("letters") << "GENERAL" << "abc" << "" << "Ingresa el coeficiente art. 85 en decimal (ej. 0.0117).";
    // RER takes no coefficient, so the save sends an explicit null. The loaded company had 0.0117,
    // and leaving the key out would not say that the old value must go.
    QTest::newRow("RER clears") << "RER" << "" << "\"regimen_tributario\":\"RER\",\"coeficiente_renta\":null}"
                                << "Configuración tributaria guardada";
}

// Rows split in two at the empty bodyTail: refused input must leave the form open with no request,
// and accepted input must send the complete company data with the new regime at the end.
void TstEmpresaFiscalUi::regimeSave()
{
    QFETCH(QString, regimen);
    QFETCH(QString, coeficiente);
    QFETCH(QString, bodyTail);
    QFETCH(QString, toast);
    Login login;
    auto screen = login.openFiscal();
    auto *section = only<EmpresaRegimenTributarioSection>(*screen);
    section->editButton()->click();
    QVERIFY(section->regimenBox()->isVisible());
    const int index = section->regimenBox()->findText(regimen);
    section->regimenBox()->setCurrentIndex(index);
    // setCurrentIndex() emits currentIndexChanged but not activated, which Qt keeps for a choice
    // made by the user. The signal is emitted by hand so the form reacts as it would to a real
    // pick.
    emit section->regimenBox()->activated(index);
    // The coefficient field is hidden under RER, so there is nothing to type into; the row checks
    // the hiding instead.
    if (regimen != QLatin1String("RER"))
        setText(section->coeficienteField(), coeficiente);
    else
        QVERIFY(!section->coeficienteField()->isVisible());
    section->saveButton()->click();
    const QString put = kEmpresa + "/datos";
    if (bodyTail.isEmpty()) {
        QTRY_COMPARE(lastToast(), toast);
        QVERIFY(login.service.requestsTo("PUT", put).isEmpty());
        QVERIFY(screen->fiscalState().regimen.formOpen);
        return;
    }
    QTRY_VERIFY_WITH_TIMEOUT(!login.service.requestsTo("PUT", put).isEmpty(), 10000);
    const QString body = QString::fromUtf8(login.lastBody("PUT", put));
    // The endpoint gets the other company fields along with the regime, so they must go back as
    // they were loaded. The trade name was missing from the loaded data and is sent as an empty
    // string.
    QVERIFY2(body.startsWith("{\"razon_social\":\"Transportes Sur SAC\",\"nombre_comercial\":\"\",\"domicilio_fiscal\":\"Av. Grau 1\","
                             "\"id_ubigeo\":1501,\"email_contacto\":\"a@b.pe\",\"telefono_contacto\":\"999\","),
             qPrintable(body));
    QVERIFY2(body.endsWith(bodyTail), qPrintable(body));
    QTRY_COMPARE(lastToast(), toast);
}

// Walks one screen through four stages: a secondary branch refused twice by Fiscora, a cancel, a
// successful save of the principal branch, and an import from SUNAT. The request counts add up
// from stage to stage, so inserting a step that reads or saves branches changes the later numbers.
void TstEmpresaFiscalUi::branches()
{
    Login login;
    login.service.on("PUT", kEmpresa + "/laravel/branches/principal", FakeResponse::json(200, "{\"ok\":true}"));
    // Fiscora refuses twice: a blank `message` (present, so `error` is not read) gives the fixed text;
    // a missing `message` gives the `error`.
    login.service.on("POST", kEmpresa + "/laravel/branches",
                     QList<FakeResponse>{
                         FakeResponse::json(200, "{\"ok\":false,\"sync\":{\"message\":\" \",\"error\":\"Serie duplicada\"}}"),
                         FakeResponse::json(200, "{\"ok\":false,\"sync\":{\"message\":null,\"error\":\"Serie duplicada\"}}")});
    login.service.on("POST", kEmpresa + "/sunat/establecimientos/importar",
                     FakeResponse::json(200, "{\"importados\":0,\"actualizados\":0,\"errores\":0}"));
    auto screen = login.openFiscal();
    auto *section = only<EmpresaSucursalesSection>(*screen);
    QTRY_COMPARE(section->cards().size(), 2);
    // One reader of the active flag: a branch whose `activo` is 0 is inactive on its card and in its form.
    QCOMPARE(section->cards()[1]->findChild<QLabel *>("empresaSucursalEstado")->text(), QStringLiteral("Inactiva"));
    tap(section->cards()[1]);
    QTRY_VERIFY(section->form()->isVisible());
    QVERIFY(!section->activoSwitch()->isChecked());
    // Importing is blocked while a form is open; it is available again after the save has closed
    // it, which the last stage waits for.
    QVERIFY(!section->importButton()->isEnabled());
    setText(section->nombreField(), QString());
    section->saveButton()->click();
    QTRY_COMPARE(lastToast(), QStringLiteral("Completa el nombre de la sucursal."));
    setText(section->nombreField(), QStringLiteral("Norte 2"));
    // click() on a disabled button does nothing, so the test waits for the button to come back
    // before each new save. Without the wait the request count would stay short.
    QTRY_VERIFY(section->saveButton()->isEnabled());
    section->saveButton()->click();
    QTRY_COMPARE_WITH_TIMEOUT(login.service.requestsTo("POST", kEmpresa + "/laravel/branches").size(), 1, 10000);
    // Fiscora's refusal is reported and the form stays open with what was typed.
    QTRY_COMPARE(lastToast(), QStringLiteral("No se pudo sincronizar la sucursal con Fiscora."));
    // The branch keeps activo false because its 0 was read as inactive, and only the name was
    // edited. The phone comes from the loaded card, and the address it lacks goes as an empty
    // string. No series are sent, as the default series are off for this branch.
    QCOMPARE(login.lastBody("POST", kEmpresa + "/laravel/branches"),
             QByteArray("{\"codigo\":\"0001\",\"nombre\":\"Norte 2\",\"activo\":false,\"fill_default_series\":false,"
                        "\"telefono\":\"01\",\"direccion\":\"\"}"));
    QVERIFY(section->form()->isVisible());
    QCOMPARE(section->nombreField()->text(), QStringLiteral("Norte 2"));
    QTRY_VERIFY(section->saveButton()->isEnabled());
    section->saveButton()->click();
    QTRY_COMPARE_WITH_TIMEOUT(login.service.requestsTo("POST", kEmpresa + "/laravel/branches").size(), 2, 10000);
    QTRY_COMPARE(lastToast(), QStringLiteral("Serie duplicada"));
    QVERIFY(section->form()->isVisible());
    section->cancelButton()->click();
    QVERIFY(!section->form()->isVisible());

    // The principal branch: stray blanks and doubled commas in a series; defaults fill the empty ones.
    tap(section->cards()[0]);
    QTRY_VERIFY(section->form()->isVisible());
    // The default series switch is on for the principal branch, so field 2, which has no series in
    // the loaded data, already offers "FC01", while field 0 keeps the stored "F001".
    QVERIFY(section->defaultSeriesSwitch()->isChecked());
    QCOMPARE(section->seriesField(0)->text(), QStringLiteral("F001"));
    QCOMPARE(section->seriesField(2)->text(), QStringLiteral("FC01"));
    setText(section->seriesField(0), QStringLiteral(" F001 ,, F002,"));
    // Field 3 ends up holding a lone comma between blanks, which counts as no series. Its key is
    // then left out of the body, so five fields give four series keys.
    setText(section->seriesField(3), QStringLiteral(" , "));
    section->saveButton()->click();
    QTRY_COMPARE_WITH_TIMEOUT(lastToast(), QStringLiteral("Sucursal principal guardada"), 10000);
    // " F001 ,, F002," arrives as ["F001","F002"], and the receipt series that was loaded as a
    // plain text goes back as a list of one.
    QCOMPARE(login.lastBody("PUT", kEmpresa + "/laravel/branches/principal"),
             QByteArray("{\"fill_default_series\":true,\"direccion\":\"Av. Grau 1\",\"telefono\":\"\",\"email\":\"\","
                        "\"series_factura\":[\"F001\",\"F002\"],\"series_boleta\":[\"B001\"],\"series_nota_credito\":[\"FC01\"],"
                        "\"series_guia_remision\":[\"T001\"]}"));
    // The change dropped the repository's branch cache: the list is read again.
    QTRY_COMPARE(login.service.requestsTo("GET", kEmpresa + "/laravel/branches").size(), 2);

    QTRY_VERIFY(section->importButton()->isEnabled());
    section->importButton()->click();
    QTRY_COMPARE(lastToast(), QStringLiteral("Padrón SUNAT ya estaba al día."));
    // The import drops the cached branches too, even though it changed nothing: the reads are one
    // at opening, one after the save and one here.
    QTRY_COMPARE(login.service.requestsTo("GET", kEmpresa + "/laravel/branches").size(), 3);
}

// Opens the screen at 390 px and widens the same window twice, so the layout has to change in
// place as well as start out right. The breakpoints show through relative positions: the same y
// means side by side, the same x means stacked.
void TstEmpresaFiscalUi::narrowAndWide()
{
    Login login;
    auto screen = login.openFiscal(390);
    auto *section = only<EmpresaSucursalesSection>(*screen);
    auto *scroll = screen->findChild<QScrollArea *>();
    QTRY_COMPARE(section->cards().size(), 2);
    // The widgets compared have different parents, so their own x() and y() are not comparable;
    // global coordinates are.
    const auto y = [](const QWidget *w) { return w->mapToGlobal(QPoint(0, 0)).y(); };
    const auto x = [](const QWidget *w) { return w->mapToGlobal(QPoint(0, 0)).x(); };
    // Cards are made anew when the layout turns compact: each check looks them up again.
    const auto lineaDeCard = [&](auto check) {
        // The list may be empty for a moment while the cards are rebuilt. value(0) then gives null
        // instead of asserting, the lambda returns false, and the surrounding QTRY_VERIFY tries
        // again.
        QWidget *card = section->cards().value(0);
        if (!card)
            return false;
        auto *ubigeo = card->findChild<QWidget *>("empresaSucursalUbigeo");
        auto *direccion = card->findChild<QWidget *>("empresaSucursalDireccion");
        return ubigeo && direccion && ubigeo->width() > 0 && check(ubigeo, direccion);
    };
    // Compact cards: ubigeo two fifths and the address three fifths of one line.
    QTRY_VERIFY(lineaDeCard([&](QWidget *ubigeo, QWidget *direccion) {
        // Two fifths against three fifths means ubigeo * 3 equals address * 2: widths of 120 and
        // 180 give 360 on both sides. The tolerance of 24 lets the ubigeo width be up to 8 px off,
        // which leaves room for spacing and rounding.
        return y(ubigeo) == y(direccion) && qAbs(ubigeo->width() * 3 - direccion->width() * 2) <= 3 * 8;
    }));
    tap(section->cards()[0]);
    QTRY_VERIFY(section->form()->isVisible());
    auto *dep = section->findChild<QWidget *>("empresaUbigeoDepartamento");
    auto *prov = section->findChild<QWidget *>("empresaUbigeoProvincia");
    QTRY_VERIFY(dep->width() > 0);
    // Below 720: stacked selectors, 112 px series on a line that scrolls sideways, nothing wider than the window.
    QVERIFY(y(prov) > y(dep));
    QCOMPARE(x(prov), x(dep));
    QTRY_VERIFY(scroll->widget()->width() <= scroll->viewport()->width());
    // Five fields of 112 px take 560 px, more than the 390 px window, so the series line must have
    // a scroll range while the page itself stays within the viewport.
    for (int i = 0; i < 5; ++i)
        QCOMPARE(section->seriesField(i)->parentWidget()->width(), 112);
    QVERIFY(section->seriesScroll()->horizontalScrollBar()->maximum() > 0);

    // The SUNAT card below 600 px: save above cancel; at exactly 600 the wide row.
    screen->fiscalState().toggleSeccionSunat(QStringLiteral("sire"));
    // Both buttons are looked up once and kept across the resize, so this card has to move its
    // buttons on a width change rather than create new ones.
    auto *sunatGuardar = screen->findChild<QWidget *>("empresaSunatGuardar");
    auto *sunatCancelar = screen->findChild<QWidget *>("empresaSunatCancelar");
    QTRY_VERIFY(sunatGuardar->isVisible() && sunatGuardar->width() > 0);
    QTRY_VERIFY(y(sunatCancelar) > y(sunatGuardar) && x(sunatCancelar) == x(sunatGuardar));
    // Tests the boundary itself: 600 already belongs to the wide layout, so save and cancel share
    // a line with cancel on the right.
    login.window.window.resize(600, 1400);
    QTRY_VERIFY(y(sunatCancelar) == y(sunatGuardar) && x(sunatCancelar) > x(sunatGuardar));

    login.window.window.resize(1280, 1400);
    // The form stayed open during the resizes, so the same selectors must move from stacked to one
    // line. At this width the series fields no longer scroll; they share the line equally, which
    // the first and the last field show.
    QTRY_COMPARE(y(prov), y(dep));
    QVERIFY(x(prov) > x(dep));
    QTRY_COMPARE(section->seriesScroll()->horizontalScrollBar()->maximum(), 0);
    QCOMPARE(section->seriesField(0)->parentWidget()->width(), section->seriesField(4)->parentWidget()->width());
    section->cancelButton()->click();
    // Wide cards: the address under the ubigeo line.
    QTRY_VERIFY(lineaDeCard([&](QWidget *ubigeo, QWidget *direccion) { return y(direccion) > y(ubigeo); }));
}

// Follows a stored secret through the two ways of saving: untouched, where it must travel as
// "unchanged", and replaced, where the new text is required and sent. Each save also has to cancel
// an earlier successful validation.
void TstEmpresaFiscalUi::sunatCredentials()
{
    Login login;
    login.service.on("PUT", kEmpresa + "/credenciales/sire", FakeResponse::json(200, "{}"));
    // The flag is stored before the screen opens, because the screen reads it while loading; it
    // starts out as validated.
    StorageService::setSireCredencialesValidadasParaOrg(QStringLiteral("12"), true);
    auto screen = login.openFiscal();
    auto *card = only<EmpresaCredencialesSunatCard>(*screen);
    // This is a reference into the live state, so later checks through s see the effect of each
    // click without asking for it again.
    const EmpresaFiscalState::Sunat &s = screen->fiscalState().sunat;
    QVERIFY(s.sireSaved);
    QVERIFY(!s.solSaved); // the SOL key came empty
    QVERIFY(s.validated);
    QVERIFY(card->sireToggle()->hasBadge());
    card->sireToggle()->click();
    // A stored secret shows a fixed mask, never the secret or its length.
    QLineEdit *mask = card->secretField(true)->edit();
    QVERIFY(mask->isReadOnly());
    QCOMPARE(mask->text(), empresa_fiscal::kMascaraSecreto);
    QVERIFY(!mask->text().contains(QStringLiteral("s3cr3t")));
    QVERIFY(!card->replacementField(true)->isVisible());
    // Saved without "Editar": the secret goes empty ("unchanged").
    card->saveButton()->click();
    QTRY_COMPARE(lastToast(), QStringLiteral("Credenciales SIRE guardadas."));
    // The untouched secret goes as an empty string, and so does the SOL key, so neither the mask
    // nor the stored value is ever put into the body.
    QCOMPARE(login.lastBody("PUT", kEmpresa + "/credenciales/sire"),
             QByteArray("{\"client_id\":\"cid\",\"client_secret\":\"\",\"usuario_sol\":\"USR\",\"clave_sol\":\"\"}"));
    // Saved credentials have not been tested yet, so the validation is withdrawn both in storage
    // and in the state of the card.
    QVERIFY(!StorageService::getSireCredencialesValidadasParaOrg(QStringLiteral("12")));
    QVERIFY(!s.validated);
    QCOMPARE(s.sireMask, empresa_fiscal::kMascaraSecreto);
    // Replace mode asks for a new secret before sending anything.
    card->sireToggle()->click();
    emit card->secretField(true)->editRequested();
    QVERIFY(card->replacementField(true)->isVisible());
    card->saveButton()->click();
    QTRY_COMPARE(lastToast(), QStringLiteral("Completa Client Secret."));
    // Typed with blanks around it, the secret is sent trimmed as "nuevo". The field hides what is
    // typed, and its text is wiped from the state after the save succeeds.
    QTest::keyClicks(card->replacementField(true)->edit(), QStringLiteral(" nuevo "));
    QCOMPARE(card->replacementField(true)->edit()->echoMode(), QLineEdit::Password);
    card->saveButton()->click();
    QTRY_COMPARE(login.service.requestsTo("PUT", kEmpresa + "/credenciales/sire").size(), 2);
    QCOMPARE(login.lastBody("PUT", kEmpresa + "/credenciales/sire"),
             QByteArray("{\"client_id\":\"cid\",\"client_secret\":\"nuevo\",\"usuario_sol\":\"USR\",\"clave_sol\":\"\"}"));
    QTRY_VERIFY(s.nuevoClientSecret.isEmpty());
    // The SOL set was never saved: one editable field, empty allowed.
    card->solToggle()->click();
    QVERIFY(!card->secretField(false)->edit()->isReadOnly());
}

// The three answers come in sequence and each click uses one: a blank token, a real token, a
// refusal. The validation flag goes from unset to set and back, so the order of the clicks
// matters.
void TstEmpresaFiscalUi::sireTest()
{
    Login login;
    login.service.on("POST", kEmpresa + "/credenciales/sire/probar",
                     QList<FakeResponse>{FakeResponse::json(200, "{\"access_token\":\"  \"}"),
                                         FakeResponse::json(200, "{\"access_token\":\"tok-123\"}"),
                                         FakeResponse::json(400, "{\"detail\":\"Organización sin RUC\"}")});
    auto screen = login.openFiscal();
    auto *card = only<EmpresaCredencialesSunatCard>(*screen);
    const EmpresaFiscalState::Sunat &s = screen->fiscalState().sunat;
    card->validarButton()->click();
    // The service answered 200, but a token of blanks counts as no token, so the credentials are
    // not marked as validated.
    QTRY_COMPARE(lastToast(), QStringLiteral("Credenciales validadas, pero no se recibió token."));
    QVERIFY(!s.validated);
    card->validarButton()->click();
    QTRY_COMPARE(lastToast(), QStringLiteral("Credenciales SIRE válidas."));
    QVERIFY(s.validated && StorageService::getSireCredencialesValidadasParaOrg(QStringLiteral("12")));
    // The token itself is shown nowhere.
    for (QWidget *w : screen->findChildren<QWidget *>())
        if (auto *label = qobject_cast<QLabel *>(w))
            QVERIFY(!label->text().contains(QStringLiteral("tok-123")));
    card->validarButton()->click();
    QTRY_COMPARE(lastToast(), QStringLiteral("No se puede validar porque la organización no tiene RUC configurado."));
    // A failed test also withdraws the validation that the previous click had stored.
    QVERIFY(!StorageService::getSireCredencialesValidadasParaOrg(QStringLiteral("12")));
}

// Goes through the upload in the order of its checks: the password first, then the file, then the
// request. Afterwards it checks which source decides whether a certificate exists: a boolean from
// the service wins, and the flag kept per organisation fills in when the service gives none.
void TstEmpresaFiscalUi::certificate()
{
    Login login;
    login.service.on("POST", kEmpresa + "/facturacion-electronica/certificado", FakeResponse::json(200, "{\"ok\":true}"));
    auto screen = login.openFiscal();
    auto *card = only<EmpresaFacturacionElectronicaCard>(*screen);
    const EmpresaFiscalState::Facturacion &f = screen->fiscalState().facturacion;
    // A text in `certificado_configurado` counts as absent: the local memory decides (none yet).
    QVERIFY(!f.certConfigured);
    card->certificadoToggle()->click();
    QVERIFY(card->uploadButton()->isVisible());
    card->uploadButton()->click();
    QTRY_COMPARE(lastToast(), QStringLiteral("Ingresa la contraseña del certificado."));
    // The missing password is noticed before the picker opens, so the user does not choose a file
    // in vain.
    QCOMPARE(login.pickerOpened, 0);
    QTest::keyClicks(card->certPasswordField()->edit(), QStringLiteral(" clave "));
    // A chosen file with no bytes stands for one that could not be read. The final count of one
    // request shows that this attempt sent nothing.
    login.nextFile = CertificadoElegido{QByteArray(), QStringLiteral("x.p12")};
    card->uploadButton()->click();
    QTRY_COMPARE(lastToast(), QStringLiteral("No se pudo leer el archivo seleccionado."));
    login.nextFile = CertificadoElegido{QByteArray("PEMDATA"), QStringLiteral(" firma.pem ")};
    card->uploadButton()->click();
    QTRY_COMPARE(lastToast(), QStringLiteral("Certificado cargado correctamente."));
    const QList<FakeRequest> sent = login.service.requestsTo("POST", kEmpresa + "/facturacion-electronica/certificado");
    QCOMPARE(sent.size(), 1);
    // Password and file name are both trimmed before sending, and the .pem file travels in the
    // part called certificado_pem.
    QCOMPARE(multipartParts(sent.first()),
             (QStringList{"certificado_password=clave", "certificado_pem=firma.pem (application/octet-stream)"}));
    QVERIFY(sent.first().body.contains("PEMDATA"));
    QVERIFY(f.certConfigured);
    QVERIFY(f.certPassword.isEmpty());
    QVERIFY(StorageService::getCertificadoFiscalSubidoParaOrg(QStringLiteral("12")));
    // After the upload the password is gone from the state, and the field shows the fixed mask in
    // its place while the upload button is hidden.
    QCOMPARE(card->certPasswordField()->edit()->text(), empresa_fiscal::kMascaraSecreto);
    QVERIFY(!card->uploadButton()->isVisible());
    // The service's false wins over the local memory.
    login.service.on("GET", kEmpresa + "/facturacion-electronica/estado",
                     FakeResponse::json(200, "{\"certificado_configurado\":false}"));
    // Runs the reload to its end before the next line, so the checks can compare at once without
    // waiting. The false from the service also clears the flag kept for the organisation.
    runTask(screen->fiscalState().cargarFiscalEstado());
    QVERIFY(!f.certConfigured);
    QVERIFY(!StorageService::getCertificadoFiscalSubidoParaOrg(QStringLiteral("12")));
}

// The result of an upload must be remembered even when the screen that started it no longer
// exists. The repository and the storage live outside the screen, so the rest of the upload can
// still finish and set the flag.
void TstEmpresaFiscalUi::certificateUploadOutlivesTheScreen()
{
    Login login;
    login.service.on("POST", kEmpresa + "/facturacion-electronica/certificado",
                     FakeResponse::json(200, "{\"ok\":true}").heldBack());
    auto screen = login.openFiscal();
    auto *card = only<EmpresaFacturacionElectronicaCard>(*screen);
    // The flag must be unset before the upload; otherwise the wait at the end would pass without
    // proving anything.
    QVERIFY(!StorageService::getCertificadoFiscalSubidoParaOrg(QStringLiteral("12")));
    card->certificadoToggle()->click();
    QTest::keyClicks(card->certPasswordField()->edit(), QStringLiteral("clave"));
    login.nextFile = CertificadoElegido{QByteArray("PEMDATA"), QStringLiteral("firma.pem")};
    card->uploadButton()->click();
    // The answer is held back, so a count of one shows that the request has reached the service
    // and is still pending when the screen is deleted.
    QTRY_COMPARE_WITH_TIMEOUT(login.service.heldCount(), 1, 10000);
    // The screen goes while the service is still receiving the file; it then accepts it.
    screen.reset();
    QCOMPARE(login.service.releaseHeld(), 1);
    QTRY_VERIFY_WITH_TIMEOUT(StorageService::getCertificadoFiscalSubidoParaOrg(QStringLiteral("12")), 10000);
}

namespace {

const QString kSecretoUi = QStringLiteral("Cl@ve-S3creta/99");
// Global because a Qt message handler is a plain function pointer and cannot capture anything. It
// is cleared at the start of each row so lines from an earlier row do not count.
QStringList g_logged;

// Takes the place of the normal handler, so while it is installed messages are collected here and
// not printed.
void recordLog(QtMsgType, const QMessageLogContext &, const QString &message)
{
    g_logged << message;
}

} // namespace

// The rows come from shared support code and give the field that carries the secret, the kind of
// echo and the toast expected for it.
void TstEmpresaFiscalUi::secretsNeverShown_data()
{
    addSecretRefusalRows();
}

// Each button that sends a secret (named by its field), refused by a peer that quotes it back.
void TstEmpresaFiscalUi::secretsNeverShown()
{
    // One secret is typed into the field named by the row and sent with its own button, and the
    // service refuses it with an answer that quotes it. The expected toast must appear, and the
    // secret may show up neither in the labels nor in the log.
    QFETCH(QString, field);
    QFETCH(int, kind);
    QFETCH(QString, message);
    Login login;
    // The same refusal answers the four routes, so the branches below only differ in how the
    // secret is entered. An extra button needs its route here, a branch below and a row in the
    // shared data.
    const FakeService::Handler refusal = echoRefusal(field, EchoKind(kind));
    login.service.on("PUT", kEmpresa + "/credenciales/sire", refusal);
    login.service.on("PUT", kEmpresa + "/credenciales/fis-cora", refusal);
    login.service.on("PUT", kEmpresa + "/credenciales/fis-cora/modo", refusal);
    login.service.on("POST", kEmpresa + "/facturacion-electronica/certificado", refusal);
    auto screen = login.openFiscal();
    auto *sunat = only<EmpresaCredencialesSunatCard>(*screen);
    auto *fact = only<EmpresaFacturacionElectronicaCard>(*screen);
    g_logged.clear();
    // Installed before anything is typed, so messages logged while typing, sending and reading the
    // refusal are recorded as well.
    const QtMessageHandler previous = qInstallMessageHandler(recordLog);
    if (field == QLatin1String("client_secret")) {
        sunat->sireToggle()->click();
        emit sunat->secretField(true)->editRequested();
        QTest::keyClicks(sunat->replacementField(true)->edit(), kSecretoUi);
        sunat->saveButton()->click();
    } else if (field == QLatin1String("clave_sol")) {
        sunat->solToggle()->click();
        QTest::keyClicks(sunat->secretField(false)->edit(), kSecretoUi);
        sunat->saveButton()->click();
    } else if (field == QLatin1String("password")) {
        fact->technicalTile()->click();
        // Opening the panel starts a read of the technical credentials. Typing before it ends
        // could be overwritten by the loaded values.
        QTRY_VERIFY(screen->fiscalState().tecnico.expanded && !screen->fiscalState().tecnico.loading);
        QTest::keyClicks(fact->tecnicoPassword()->edit(), kSecretoUi);
        fact->tecnicoSaveButton()->click();
    } else if (field == QLatin1String("confirm_password")) {
        // This secret has no field on the card: it comes from the confirmation dialog, which hands
        // over nextPassword when the pill is pressed.
        login.nextPassword = kSecretoUi;
        tap(fact->prodPill());
    } else {
        fact->certificadoToggle()->click();
        QTest::keyClicks(fact->certPasswordField()->edit(), kSecretoUi);
        login.nextFile = CertificadoElegido{QByteArray("PEMDATA"), QStringLiteral("firma.pem")};
        fact->uploadButton()->click();
    }
    QTRY_COMPARE_WITH_TIMEOUT(lastToast(), message, 10000);
    qInstallMessageHandler(previous);
    // The peer had it; nothing shown or logged has it.
    QCOMPARE(sentField(login.service.requests().last(), field), kSecretoUi);
    for (const QString &line : std::as_const(g_logged))
        QVERIFY2(!line.contains(kSecretoUi), qPrintable(line));
    // The search covers the host window and not just the screen, because toasts are shown there.
    for (const QLabel *label : login.window.window.findChildren<QLabel *>())
        QVERIFY2(!label->text().contains(kSecretoUi), qPrintable(label->text()));
}

// Takes the switch through a press on the current mode, a cancelled dialog, a wrong password and a
// success. State and cache may change only at the last step, since the service has to accept the
// password first.
void TstEmpresaFiscalUi::productionMode()
{
    Login login;
    login.service.on("PUT", kEmpresa + "/credenciales/fis-cora/modo",
                     QList<FakeResponse>{FakeResponse::json(403, "{\"detail\":\"Contraseña incorrecta\"}"),
                                         FakeResponse::json(200, "{\"modo_produccion\":true}")});
    auto screen = login.openFiscal();
    auto *card = only<EmpresaFacturacionElectronicaCard>(*screen);
    EmpresaFiscalState &st = screen->fiscalState();
    // Puts a known answer in the cache. After the refusal it must still be there, and after the
    // success it must be gone; with an empty cache neither check would mean anything.
    login.repository->modoProduccionCache().recordar(false);
    // BETA is selected: pressing it opens no dialog.
    tap(card->betaPill());
    QVERIFY(login.lastDialogTitle.isEmpty());
    // Cancelled: nothing sent.
    tap(card->prodPill());
    // nextPassword is still unset here, so the dialog opens, is recorded by its title and answers
    // as cancelled.
    QTRY_COMPARE(login.lastDialogTitle, QStringLiteral("Activar modo PRODUCCIÓN"));
    QVERIFY(login.service.requestsTo("PUT", kEmpresa + "/credenciales/fis-cora/modo").isEmpty());
    login.nextPassword = QStringLiteral(" mi-clave ");
    tap(card->prodPill());
    QTRY_COMPARE(lastToast(), QStringLiteral("Contraseña incorrecta"));
    QVERIFY(!st.facturacion.modoProduccion);
    QCOMPARE(login.repository->modoProduccionCache().ultimo(), false);
    tap(card->prodPill());
    QTRY_VERIFY(st.facturacion.modoProduccion);
    // The password is sent trimmed, together with the mode that is wanted rather than the current
    // one.
    QCOMPARE(login.lastBody("PUT", kEmpresa + "/credenciales/fis-cora/modo"),
             QByteArray("{\"modo_produccion\":true,\"confirm_password\":\"mi-clave\"}"));
    QVERIFY(card->prodPill()->isSelected());
    // The issuing screens' kept answer is forgotten.
    QCOMPARE(login.repository->modoProduccionCache().ultimo(), std::nullopt);
    // A change of mode reloads the fiscal data, seen here by the second read of the SIRE
    // credentials.
    QTRY_COMPARE(login.service.requestsTo("GET", kEmpresa + "/credenciales/sire").size(), 2);
}

void TstEmpresaFiscalUi::passwordDialog()
{
    EmpresaPasswordConfirmDialog dialog(QStringLiteral("Volver a modo BETA"), QStringLiteral("m"));
    // open() returns at once, whereas exec() would block in its own event loop and leave the test
    // no turn to type.
    dialog.open();
    QCOMPARE(dialog.field()->echoMode(), QLineEdit::Password);
    // A password of blanks cannot be confirmed.
    QTest::keyClicks(dialog.field(), QStringLiteral("   "));
    QTest::mouseClick(dialog.confirmButton(), Qt::LeftButton);
    QVERIFY(dialog.isVisible());
    QCOMPARE(dialog.password(), std::nullopt);
    // The three blanks typed before are still in the field, so it now holds "   pw ". The password
    // that comes out is "pw", trimmed on both sides.
    QTest::keyClicks(dialog.field(), QStringLiteral("pw "));
    QTest::keyClick(dialog.field(), Qt::Key_Return);
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QCOMPARE(dialog.password(), QStringLiteral("pw"));
    // The typed text does not stay in the field.
    QVERIFY(dialog.field()->text().isEmpty());
}

// Covers the panel from being offered to being withdrawn: opening reloads the data, a first save
// asks for a password and valid ids, a good save forgets the cached mode, and the connection test
// updates the role shown.
void TstEmpresaFiscalUi::technicalPanel()
{
    Login login;
    login.service.on("PUT", kEmpresa + "/credenciales/fis-cora", FakeResponse::json(200, "{}"));
    login.service.on("POST", kEmpresa + "/credenciales/fis-cora/probar",
                     FakeResponse::json(200, "{\"ok\":true,\"data\":{\"user\":{\"role\":\"emisor\",\"permissions\":[\"a\",\"b\"]}}}"));
    auto screen = login.openFiscal();
    auto *card = only<EmpresaFacturacionElectronicaCard>(*screen);
    EmpresaFiscalState &st = screen->fiscalState();
    // Offered because the service's state allows it.
    QVERIFY(card->technicalPanel()->isVisible());
    card->technicalTile()->click();
    QTRY_VERIFY(st.tecnico.expanded && !st.tecnico.loading);
    // The first read belongs to opening the screen and the second to expanding the panel. The save
    // further down brings a third.
    QTRY_COMPARE(login.service.requestsTo("GET", kEmpresa + "/credenciales/fis-cora").size(), 2);
    QCOMPARE(card->tecnicoField(2)->text(), QStringLiteral("7"));
    QVERIFY(card->tecnicoPassword()->edit()->text().isEmpty());
    // A first save needs the password.
    card->tecnicoSaveButton()->click();
    QTRY_COMPARE(lastToast(), QStringLiteral("La contraseña es obligatoria en el primer registro."));
    QTest::keyClicks(card->tecnicoPassword()->edit(), QStringLiteral("pw1"));
    // Field 2 is the company id and field 3 the branch id. Each bad value has to be stopped before
    // a request; the check after the loop confirms that none was sent.
    for (const char *bad : {"0", "-1", "7a"}) {
        setText(card->tecnicoField(3), QString::fromLatin1(bad));
        card->tecnicoSaveButton()->click();
        QTRY_COMPARE(lastToast(), QStringLiteral("Indicá empresa y sucursal fiscal (IDs numéricos válidos)."));
    }
    QVERIFY(login.service.requestsTo("PUT", kEmpresa + "/credenciales/fis-cora").isEmpty());
    setText(card->tecnicoField(3), QStringLiteral("9"));
    // Filled beforehand so that the empty cache after the save shows that the save cleared it.
    login.repository->modoProduccionCache().recordar(true);
    card->tecnicoSaveButton()->click();
    QTRY_COMPARE(lastToast(), QStringLiteral("Credenciales técnicas guardadas."));
    // The environment goes as "unchanged" (null): only the confirmed switch changes it.
    QCOMPARE(login.lastBody("PUT", kEmpresa + "/credenciales/fis-cora"),
             QByteArray("{\"email\":\"t@f.pe\",\"password\":\"pw1\",\"base_url\":\"https://f.pe\",\"fiscora_company_id\":7,"
                        "\"fiscora_branch_id\":9,\"modo_produccion\":null}"));
    QCOMPARE(login.repository->modoProduccionCache().ultimo(), std::nullopt);
    QVERIFY(st.tecnico.password.isEmpty());
    QTRY_COMPARE(login.service.requestsTo("GET", kEmpresa + "/credenciales/fis-cora").size(), 3);
    card->probarButton()->click();
    QTRY_COMPARE(lastToast(), QStringLiteral("Conexión correcta. Rol: emisor · 2 permisos reconocidos."));
    // The toast shows the role as the service wrote it, "emisor", while the value kept for the
    // screen is upper-cased.
    QCOMPARE(screen->datosState().rolFiscora(), QStringLiteral("EMISOR"));
    // Without the service's permission the panel is not offered.
    login.service.on("GET", kEmpresa + "/facturacion-electronica/estado", FakeResponse::json(200, "{}"));
    // An answer without technical_override_habilitado must hide the panel, even though it was open
    // and in use a moment ago.
    runTask(st.cargarFiscalEstado());
    QVERIFY(!card->technicalPanel()->isVisible());
}

void TstEmpresaFiscalUi::snapshots_data()
{
    addSnapshotRows();
}

// Renders the group with its sections opened, then each section alone, for the theme and width of
// the row. Apart from the files written, it checks that the page is not wider than its viewport,
// which a picture alone would not report.
void TstEmpresaFiscalUi::snapshots()
{
    // In a normal run the slot is skipped here, before a Login is built.
    KORVAN_SKIP_UNLESS_SNAPSHOTTING();
    QFETCH(bool, dark);
    QFETCH(int, width);
    useTheme(dark);
    Login login;
    auto screen = login.openFiscal(width);
    EmpresaFiscalState &st = screen->fiscalState();
    st.toggleSeccionSunat(QStringLiteral("sire"));
    st.toggleCertificadoPanel();
    st.setTecnicoExpanded(true);
    // Expanding the panel starts a read, and a picture taken before it ends would show the loading
    // state.
    QTRY_VERIFY(!st.tecnico.loading);
    st.abrirFormTributario();
    // Opening this form is a task with its own requests, so it is run to its end before the
    // pictures are taken.
    runTask(st.abrirFormUbigeo());
    // Lets the event loop run so that layouts, repaints and late answers settle. The pause is
    // repeated after each change of state, since a picture taken straight away could show the
    // previous layout.
    QTest::qWait(300);
    // Theme and width go into the name, for example "dark_390", so the rows do not overwrite each
    // other's files.
    const QString suffix = QStringLiteral("%1_%2").arg(dark ? "dark" : "light").arg(width);
    // The whole group as laid out in the scroll area, then each section on its own.
    auto *scroll = screen->findChild<QScrollArea *>();
    QVERIFY(scroll && scroll->widget());
    // Nothing may stand wider than the window.
    QVERIFY2(scroll->widget()->width() <= scroll->viewport()->width(), qPrintable(QStringLiteral("%1 > %2").arg(scroll->widget()->width()).arg(scroll->viewport()->width())));
    saveSnapshot(scroll->widget(), QStringLiteral("empresa_grupo_fiscal_") + suffix);
    saveSnapshot(only<EmpresaSucursalesSection>(*screen), QStringLiteral("empresa_sucursales_") + suffix);
    saveSnapshot(only<EmpresaRegimenTributarioSection>(*screen), QStringLiteral("empresa_regimen_") + suffix);
    saveSnapshot(only<EmpresaCredencialesSunatCard>(*screen), QStringLiteral("empresa_credenciales_sunat_sire_") + suffix);
    saveSnapshot(only<EmpresaFacturacionElectronicaCard>(*screen), QStringLiteral("empresa_facturacion_") + suffix);
    // The Clave SOL toggle open, the SIRE one closed.
    st.toggleSeccionSunat(QStringLiteral("clave_sol"));
    QTest::qWait(300);
    saveSnapshot(only<EmpresaCredencialesSunatCard>(*screen), QStringLiteral("empresa_credenciales_sunat_sol_") + suffix);
    // The cards with the form closed.
    st.cancelarFormUbigeo();
    QTest::qWait(300);
    saveSnapshot(only<EmpresaSucursalesSection>(*screen), QStringLiteral("empresa_sucursales_cards_") + suffix);
    screen->navigateTo(0);
    QTest::qWait(300);
    // The identity group has its own layout, so the width is checked again after navigating to it.
    QVERIFY(scroll->widget()->width() <= scroll->viewport()->width());
    saveSnapshot(scroll->widget(), QStringLiteral("empresa_grupo_empresa_datos_") + suffix);
    useTheme(false);
}

KORVAN_UI_TEST_MAIN(TstEmpresaFiscalUi)

} // namespace tst_empresa_fiscal_ui

#include "tst_empresa_fiscal_ui.moc"
