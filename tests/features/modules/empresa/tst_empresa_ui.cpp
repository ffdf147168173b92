/*
 * Drives the real company screen against a fake HTTP service and checks what it shows, which group
 * and tab it selects, and what it writes to shared state. A test builds a Login, which prepares
 * storage and scripted replies, then opens the screen, waits for shown(), and clicks or sends a
 * navigation request. A reply must be scripted before the step that triggers its request. Storage,
 * the navigation bus, the assistant context and the theme are shared by the whole process, so
 * init() and Login put them back to a known start.
 */
#include "features/modules/empresa/ui/widgets/empresa_comprobante_pdf_engine_preview.h"
#include <QBuffer>
#include <QPainter>
#include <QPdfWriter>
#include "fake_secure_store.h"
#include "features/korvan_expert/domain/korvan_expert_context.h"
#include "features/modules/empresa/repositories/empresa_repository.h"
#include "features/modules/empresa/ui/empresa_screen.h"
#include "features/modules/navigation/controllers/shell_variant_notifier.h"
#include "register_ui_test_support.h"
#include "routes/auth_routes.h"
#include "routes/empresa_routes.h"
#include "services/storage/storage_service.h"
#include "snapshot.h"
#include "task_runner.h"
#include "temp_preferences.h"
#include "ui_test_main.h"
#include "widgets/module_sliding_pill_selector.h"

#include <QAbstractButton>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

#include <memory>

namespace tst_empresa_ui {

using namespace test_routes;
using namespace test_support;

namespace {

// The numbers are JSON numbers on purpose: groupSelection expects them back as the texts
// "20100070970" and "0.0117". The first is above 2147483647, so reading it through a 32-bit
// integer would break that check.
const QByteArray kDatosOk = "{\"data\":{\"ruc\":20100070970,\"razon_social\":\"Transportes Sur SAC\",\"coeficiente_renta\":0.0117,"
                            "\"id_ubigeo\":1501}}";

// A signed-in user of organisation 12, the fake service and the company
// repository of that login.
struct Login
{
    // Storage gets a fresh secure store and a memory reset before the organisation and token are
    // written, so nothing from an earlier Login is read back. With signedIn false no token is
    // stored, which noTokenClearsTheStoredRole relies on.
    explicit Login(bool signedIn = true)
    {
        StorageService::setSecureBackend(std::make_shared<FakeSecureStore>());
        StorageService::resetMemoryForTests();
        StorageService::setOrganizationId(QStringLiteral("12"));
        if (signedIn)
            runTask(StorageService::saveTokens(QStringLiteral("acc"), std::nullopt, false));
        // Default replies for every test. A test that needs another answer calls on() again for
        // the same path before it opens the screen.
        service.on("GET", kEmpresaDatos, FakeResponse::json(200, kDatosOk));
        service.on("GET", kAuthMe, FakeResponse::json(200, "{\"rol_app\":\"admin\",\"es_titular\":true}"));
        permissions = std::make_unique<PermissionsNotifier>(service.baseUrl());
        // The API gets its token and organisation from the test support, not from signedIn, so the
        // company data still loads in the signed-out test.
        repository = std::make_unique<EmpresaRepository>(
            std::make_unique<EmpresaApi>(service.baseUrl(), registerTestToken(), registerTestOrgId()));
    }
    // A failing QCOMPARE returns from the test at once and skips its clearTarget call. Resetting
    // the bus here covers that path too.
    ~Login() { ModuleNavigationBus::resetForTests(); }

    // Returns a screen that is visible but may still be loading, so callers wait for shown() or an
    // error. The screen gets pointers into this Login and a callback that captures it, so the
    // Login must outlive the screen. Declaring the screen after the Login gives that order.
    std::unique_ptr<EmpresaScreen> open(std::optional<QString> anchor = std::nullopt, int width = 1000)
    {
        auto screen = std::make_unique<EmpresaScreen>(EmpresaScreenInputs{.repository = *repository,
                                                                          .permissions = permissions.get(),
                                                                          .shellVariant = &variant,
                                                                          .scrollAnchor = std::move(anchor),
                                                                          .onAnchorHandled = [this] { ++handled; },
                                                                          .serviceBaseUrl = service.baseUrl()});
        // Sized before show(), so the first layout already uses the width under test.
        screen->resize(width, 900);
        screen->show();
        return screen;
    }

    // A shell that shows the company screen already: the bus asks it, and it builds nothing.
    ModuleNavigationBus::Registration followBus()
    {
        // The caller keeps the returned registration and hands it to clearTarget when done.
        return ModuleNavigationBus::setTarget([](const QString &, const std::optional<QString> &) {});
    }

    // Member order matters. The temporary preferences exist before the constructor body touches
    // storage and go last, and the service outlives the permissions and repository that use its
    // address.
    TempPreferences prefs;
    FakeService service;
    ShellVariantNotifier variant;
    std::unique_ptr<PermissionsNotifier> permissions;
    std::unique_ptr<EmpresaRepository> repository;
    // Counts the anchors the screen reports as handled. It is never reset, so a second request in
    // the same test is awaited as 2.
    int handled = 0;
};

// The loading flag alone is not enough: it is also false after a failed load, as
// failedLoadAndRetry checks.
bool shown(const EmpresaScreen &screen)
{
    return !screen.loadingDatos() && screen.datosState().datos().has_value();
}

// Reads the texts in group order. The cast is unchecked, so each option widget has to be a
// QAbstractButton.
QStringList selectorLabels(const EmpresaScreen &screen)
{
    QStringList labels;
    for (int i = 0; i < EmpresaScreen::groupCount; ++i)
        labels << static_cast<QAbstractButton *>(screen.groupSelector()->optionWidget(i))->text();
    return labels;
}

// Searches the whole tree below root and returns the first match that is not hidden, or null,
// which the tests use to prove absence. Names may occur more than once, so a hidden match is
// passed over. isVisibleTo ignores whether root itself is on screen.
QWidget *visibleChild(const QWidget &root, const QString &name)
{
    for (QWidget *w : root.findChildren<QWidget *>(name))
        if (w->isVisibleTo(&root))
            return w;
    return nullptr;
}

} // namespace

// Qt Test runs the private slots in order of declaration and feeds each test from the slot with
// the same name plus _data. Because this Q_OBJECT class lives in a .cpp, the .moc include at the
// end of the file is required.
class TstEmpresaUi : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void groupSelection_data();
    void groupSelection();
    void anchorsOnAScreenOnShow_data();
    void anchorsOnAScreenOnShow();
    void anchorOfTheOpeningNavigation();
    void failedLoadAndRetry();
    void rolesAndMembersSection();
    void noTokenClearsTheStoredRole();
    void narrowSelectorLabels();
    void snapshots_data();
    void snapshots();
};

// Runs before each data row, not just once per test. Login does not reset the assistant context,
// so without this a sub-screen left by an earlier row could satisfy a check. The light theme is
// restored here in case a dark snapshot row stopped early.
void TstEmpresaUi::init()
{
    KorvanExpertContext::resetForTests();
    ModuleNavigationBus::resetForTests();
    useTheme(false);
}

void TstEmpresaUi::groupSelection_data()
{
    // index is the position in the group selector, subpantalla the name expected in the assistant
    // context, and section the widget that must be visible once the group is open.
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("subpantalla");
    QTest::addColumn<QString>("section");
    QTest::newRow("Finanzas") << 1 << "finanzas" << "empresaCuentas";
    QTest::newRow("Fiscal") << 2 << "fiscal" << "empresaCredencialesSunat";
    QTest::newRow("Comprobantes") << 3 << "comprobantes" << "empresaComprobantesPdf";
    QTest::newRow("Empresa") << 0 << "empresa" << "empresaIdentidad";
}

void TstEmpresaUi::groupSelection()
{
    QFETCH(int, index);
    QFETCH(QString, subpantalla);
    QFETCH(QString, section);
    Login login;
    auto screen = login.open();
    QTRY_VERIFY_WITH_TIMEOUT(shown(*screen), 10000);
    QTRY_COMPARE(KorvanExpertContext::instance().subpantalla(), std::optional<QString>("empresa"));
    QCOMPARE(screen->datosState().campos().ruc, QStringLiteral("20100070970"));
    QCOMPARE(screen->datosState().campos().coeficienteRenta, QStringLiteral("0.0117"));

    // Away and back: the group is built again, so Finanzas starts on "Cuentas".
    QTest::mouseClick(screen->groupSelector()->optionWidget(1), Qt::LeftButton);
    // Leaves tab 0 first, so finding tab 0 at the end proves a reset and not an untouched default.
    screen->finanzasTabBar()->animateTo(3);
    // The stop in between must differ from Finanzas when Finanzas is the target. Index 1 clicks 1,
    // 2, 1 and index 2 clicks 1, 0, 2. Index 0 clicks 1, 0, 0, so its last click lands on the
    // group already shown and must leave it selected.
    QTest::mouseClick(screen->groupSelector()->optionWidget(index == 1 ? 2 : 0), Qt::LeftButton);
    QTest::mouseClick(screen->groupSelector()->optionWidget(index), Qt::LeftButton);
    QCOMPARE(screen->selectedGroup(), index);
    QCOMPARE(screen->groupSelector()->selectedIndex(), index);
    QCOMPARE(KorvanExpertContext::instance().subpantalla(), std::optional<QString>(subpantalla));
    QTRY_VERIFY(visibleChild(*screen, section));
    // The tab is empty, not 0, while a group other than Finanzas is shown.
    QCOMPARE(screen->finanzasTab(), index == 1 ? std::optional<int>(0) : std::nullopt);
}

void TstEmpresaUi::anchorsOnAScreenOnShow_data()
{
    // Anchors travel as int and are cast back in the test. The rows reach tabs 0 to 3; the
    // "cuentas" row expects the starting tab, so it mainly proves the change of group.
    QTest::addColumn<int>("anchor");
    QTest::addColumn<int>("group");
    QTest::addColumn<std::optional<int>>("tab");
    QTest::newRow("aportes share the loans tab") << int(EmpresaFinanzasAnchor::aportes) << 1 << std::optional<int>(2);
    QTest::newRow("tarjetas") << int(EmpresaFinanzasAnchor::tarjetas) << 1 << std::optional<int>(1);
    QTest::newRow("billeteras") << int(EmpresaFinanzasAnchor::billeteras) << 1 << std::optional<int>(3);
    QTest::newRow("cuentas") << int(EmpresaFinanzasAnchor::cuentasBancarias) << 1 << std::optional<int>(0);
}

void TstEmpresaUi::anchorsOnAScreenOnShow()
{
    QFETCH(int, anchor);
    QFETCH(int, group);
    QFETCH(std::optional<int>, tab);
    Login login;
    auto screen = login.open();
    QTRY_VERIFY_WITH_TIMEOUT(shown(*screen), 10000);
    const auto shell = login.followBus();
    // Another module asks for the company screen while it is on show.
    ModuleNavigationBus::goToEmpresa(static_cast<EmpresaFinanzasAnchor>(anchor));
    // Once the anchor is reported as handled the group must already be right, so it is compared
    // directly. The tab may settle later and is retried.
    QTRY_COMPARE(login.handled, 1);
    QCOMPARE(screen->selectedGroup(), group);
    QTRY_COMPARE(screen->finanzasTab(), tab);
    // The help assistant's sub-screen is left alone by an anchor.
    QCOMPARE(KorvanExpertContext::instance().subpantalla(), std::optional<QString>("empresa"));

    // A second request with the same anchor, after the user moved on, acts again.
    QTest::mouseClick(screen->groupSelector()->optionWidget(0), Qt::LeftButton);
    ModuleNavigationBus::goToEmpresa(static_cast<EmpresaFinanzasAnchor>(anchor));
    // If a repeated anchor were dropped as a duplicate, the count would stay at 1 and this would
    // time out.
    QTRY_COMPARE(login.handled, 2);
    QCOMPARE(screen->selectedGroup(), group);
    QTRY_COMPARE(screen->finanzasTab(), tab);
    ModuleNavigationBus::clearTarget(shell);
}

void TstEmpresaUi::anchorOfTheOpeningNavigation()
{
    // Blanks are trimmed; a capitalised text is no anchor; the data of a new screen
    // may come late, in which case the tab stays on "Cuentas".
    {
        Login login;
        // The held reply keeps the screen loading for certain while the anchor is handled. The spy
        // is created before open() so that the signal cannot be missed.
        login.service.on("GET", kEmpresaDatos, FakeResponse::json(200, kDatosOk).heldBack());
        QSignalSpy held(&login.service, &FakeService::requestHeld);
        auto screen = login.open(QStringLiteral(" tarjetas "));
        QTRY_COMPARE_WITH_TIMEOUT(held.count(), 1, 10000);
        QTRY_COMPARE(login.handled, 1);
        QCOMPARE(screen->selectedGroup(), 1);
        QVERIFY(screen->loadingDatos());
        QVERIFY(visibleChild(*screen, QStringLiteral("empresaDatosSpinner")));
        login.service.releaseHeld();
        QTRY_VERIFY_WITH_TIMEOUT(shown(*screen), 10000);
        // "tarjetas" leads to tab 1 on a loaded screen, but here the anchor was used up before the
        // data arrived.
        QCOMPARE(screen->finanzasTab(), std::optional<int>(0));
    }
    {
        Login login;
        // Text that is no anchor is still reported as handled once, while the group stays at 0.
        auto screen = login.open(QStringLiteral("Cuentas"));
        QTRY_COMPARE(login.handled, 1);
        QTRY_VERIFY_WITH_TIMEOUT(shown(*screen), 10000);
        QCOMPARE(screen->selectedGroup(), 0);
    }
}

void TstEmpresaUi::failedLoadAndRetry()
{
    Login login;
    // Replies are served in order: the first load gets the 500, the retry gets the held success.
    login.service.on("GET", kEmpresaDatos,
                     QList<FakeResponse>{FakeResponse::json(500, "{\"detail\":\"Base de datos caída\"}"),
                                         FakeResponse::json(200, kDatosOk).heldBack()});
    auto screen = login.open();
    QTRY_VERIFY_WITH_TIMEOUT(screen->datosState().error().has_value(), 10000);
    QVERIFY(!screen->loadingDatos());
    QWidget *banner = visibleChild(*screen, QStringLiteral("empresaDatosErrorBanner"));
    QVERIFY(banner);
    QVERIFY(!screen->findChild<QLabel *>(QStringLiteral("empresaDatosErrorText"))->text().isEmpty());
    QVERIFY(!visibleChild(*screen, QStringLiteral("empresaDatosSpinner")));
    saveSnapshot(screen.get(), QStringLiteral("empresa_error_banner"));

    QSignalSpy held(&login.service, &FakeService::requestHeld);
    QTest::mouseClick(screen->findChild<QWidget *>(QStringLiteral("empresaDatosRetry")), Qt::LeftButton);
    // Checked without waiting: the click itself must start the loading state and clear the old
    // error.
    QVERIFY(screen->loadingDatos());
    QVERIFY(!screen->datosState().error());
    // The retry must have reached the service before releaseHeld(), or there would be no reply to
    // release.
    QTRY_COMPARE_WITH_TIMEOUT(held.count(), 1, 10000);
    QVERIFY(visibleChild(*screen, QStringLiteral("empresaDatosSpinner")));
    login.service.releaseHeld();
    QTRY_VERIFY_WITH_TIMEOUT(shown(*screen), 10000);
    QVERIFY(!visibleChild(*screen, QStringLiteral("empresaDatosErrorBanner")));
}

void TstEmpresaUi::rolesAndMembersSection()
{
    Login login;
    StorageService::setCachedRolUsuarioAppForOrg(QStringLiteral("12"), QStringLiteral("TITULAR"));
    // Replaces the default admin reply. The role has blanks and small letters, and the test
    // expects "CONTADOR", so it is trimmed and put in capitals before it is shown and stored.
    login.service.on("GET", kAuthMe,
                     QList<FakeResponse>{FakeResponse::json(200, "{\"rol_app\":\" contador \",\"es_titular\":false}").heldBack(),
                                         FakeResponse::json(200, "{\"rol_app\":\" contador \",\"es_titular\":false}")});
    QSignalSpy held(&login.service, &FakeService::requestHeld);
    auto screen = login.open();
    // The stored role shows at once, but it opens nothing: only the rights read now do.
    QTRY_COMPARE(screen->datosState().rolUsuarioApp(), QStringLiteral("TITULAR"));
    QTRY_VERIFY_WITH_TIMEOUT(shown(*screen), 10000);
    QVERIFY(!screen->puedeGestionarUsuarios());
    QVERIFY(!visibleChild(*screen, QStringLiteral("empresaAccesoRolesSection")));
    QTRY_COMPARE_WITH_TIMEOUT(held.count(), 1, 10000);
    login.service.releaseHeld();
    QTRY_COMPARE(screen->datosState().rolUsuarioApp(), QStringLiteral("CONTADOR"));
    QTRY_VERIFY(login.permissions->permissions().loaded);
    QCOMPARE(StorageService::getCachedRolUsuarioAppForOrg(QStringLiteral("12")), std::optional<QString>("CONTADOR"));
    QVERIFY(!visibleChild(*screen, QStringLiteral("empresaAccesoRolesSection")));

    // Rights that say so show the section on the screen already open.
    login.permissions->applyFromMe(QJsonObject{{QStringLiteral("es_titular"), true}});
    // applyFromMe feeds rights in without a request. The getter must follow at once, while the
    // section may appear a little later and is retried.
    QVERIFY(screen->puedeGestionarUsuarios());
    QTRY_VERIFY(visibleChild(*screen, QStringLiteral("empresaAccesoRolesSection")));
    login.permissions->applyFromMe(QJsonObject{{QStringLiteral("es_titular"), false}});
    QTRY_VERIFY(!visibleChild(*screen, QStringLiteral("empresaAccesoRolesSection")));
    // Holds no es_titular, and the section was hidden just before, so this shows that the
    // management right opens it by itself.
    login.permissions->applyFromMe(QJsonObject{{QStringLiteral("puede_gestionar_usuarios"), true}});
    QTRY_VERIFY(visibleChild(*screen, QStringLiteral("empresaAccesoRolesSection")));
}

void TstEmpresaUi::noTokenClearsTheStoredRole()
{
    Login login(false);
    StorageService::setCachedRolUsuarioAppForOrg(QStringLiteral("12"), QStringLiteral("TITULAR"));
    StorageService::setCachedRolFiscoraForOrg(QStringLiteral("12"), QStringLiteral("ADMIN"));
    // The Fiscora role is the one the service's e-invoicing state names.
    login.service.on("GET", kEmpresaFacturacionEstado,
                     FakeResponse::json(200, "{\"technical_user_role\":\"emisor\"}"));
    auto screen = login.open();
    QTRY_VERIFY_WITH_TIMEOUT(shown(*screen), 10000);
    // Without a token the stored "TITULAR" gives way to a dash, and the stored copy is removed as
    // well.
    QTRY_COMPARE(screen->datosState().rolUsuarioApp(), QStringLiteral("—"));
    QCOMPARE(StorageService::getCachedRolUsuarioAppForOrg(QStringLiteral("12")), std::nullopt);
    QTRY_COMPARE(screen->datosState().rolFiscora(), QStringLiteral("EMISOR"));
    QCOMPARE(StorageService::getCachedRolFiscoraForOrg(QStringLiteral("12")), QStringLiteral("EMISOR"));
    // Checked last, when the screen has settled: the role was cleared without asking the service
    // who the user is.
    QVERIFY(login.service.requestsTo("GET", kAuthMe).isEmpty());
}

void TstEmpresaUi::narrowSelectorLabels()
{
    Login login;
    // Only ruc is sent, so the missing coefficient must end up as empty text and not as "0".
    login.service.on("GET", kEmpresaDatos, FakeResponse::json(200, "{\"ruc\":\"1\"}"));
    auto screen = login.open(std::nullopt, 500);
    QTRY_VERIFY_WITH_TIMEOUT(shown(*screen), 10000);
    QCOMPARE(selectorLabels(*screen), QStringList({"Empresa", "Finanz.", "Fiscal", "PDF"}));
    QCOMPARE(screen->datosState().campos().coeficienteRenta, QString());
    screen->resize(800, 900);
    // Resizing a visible widget delivers its resize event at once, so the labels can be compared
    // without waiting.
    QCOMPARE(selectorLabels(*screen), QStringList({"Empresa", "Finanzas", "Fiscal", "Comprobantes"}));
    // A tap on the group already shown scrolls back to the top.
    QScrollBar *bar = screen->bodyScroll()->verticalScrollBar();
    // At a height of 300 the body overflows. Without waiting for a range, the bar would be set to
    // 0 and the last check would pass without any scrolling.
    screen->resize(800, 300);
    QTRY_VERIFY(bar->maximum() > 0);
    bar->setValue(bar->maximum());
    QTest::mouseClick(screen->groupSelector()->optionWidget(0), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(bar->value(), 0, 10000);
}

namespace {

// Builds the preview reply in memory. At 72 dpi with no margins, one painter unit is one point
// measured from the page corner.
QByteArray onePagePdf()
{
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    writer.setResolution(72);
    writer.setPageSize(QPageSize(QSizeF(595, 842), QPageSize::Point));
    writer.setPageMargins(QMarginsF(0, 0, 0, 0));
    QPainter painter(&writer);
    painter.setFont(QFont(QStringLiteral("DejaVu Sans"), 14));
    painter.drawText(QRectF(24, 24, 540, 30), QStringLiteral("FACTURA ELECTR\u00d3NICA F001-00000001"));
    // The bar runs from 24 to 571 on a page 595 wide, leaving 24 on both sides.
    painter.fillRect(QRectF(24, 64, 547, 4), QColor(0x1F, 0x4E, 0x79));
    // Ending the painter writes the closing part of the PDF. Returning the bytes earlier would
    // give an incomplete file.
    painter.end();
    return out;
}

} // namespace

void TstEmpresaUi::snapshots_data()
{
    // The shared rows have to supply the dark and width columns that snapshots() fetches.
    addSnapshotRows();
}

void TstEmpresaUi::snapshots()
{
    QFETCH(bool, dark);
    QFETCH(int, width);
    useTheme(dark);
    Login login;
    // Dark rows: the shell leaves the title to the screen; light rows: the header stands in.
    if (dark)
        runTask(login.variant.setShowTitleBreadcrumbBar(false));
    auto screen = login.open(std::nullopt, width);
    // The roles section depends on the permissions, so a picture taken before they load could lack
    // it.
    QTRY_VERIFY_WITH_TIMEOUT(shown(*screen) && login.permissions->permissions().loaded, 10000);
    // Keeps the files of different rows apart: a light row of width 1000 would end in
    // "light_1000".
    const QString suffix = QStringLiteral("%1_%2").arg(dark ? "dark" : "light").arg(width);
    saveSnapshot(screen.get(), QStringLiteral("empresa_grupo_empresa_") + suffix);
    QTest::mouseClick(screen->groupSelector()->optionWidget(1), Qt::LeftButton);
    screen->finanzasTabBar()->animateTo(2);
    QTest::qWait(0);
    // The highlight slides to its tab. Waiting for its final place at the current width keeps the
    // picture from catching it halfway.
    QTRY_COMPARE(screen->finanzasTabBar()->currentHighlightRect(),
                 EmpresaFinanzasTabBar::highlightRect(2, screen->finanzasTabBar()->width()));
    saveSnapshot(screen.get(), QStringLiteral("empresa_grupo_finanzas_") + suffix);

    // The voucher group with a served preview.
    login.service.on("POST", kEmpresaPdfPreview,
                     FakeResponse{200, onePagePdf(), {{"Content-Type", "application/pdf"}}});
    // Opening this group requests the preview, so the PDF reply has to be scripted before the
    // click.
    QTest::mouseClick(screen->groupSelector()->optionWidget(3), Qt::LeftButton);
    // The preview widget may not exist yet, hence the null check on each retry. One rendered page
    // is the whole of the served PDF.
    QTRY_VERIFY_WITH_TIMEOUT(screen->findChild<PdfScrollPreview *>()
                                 && screen->findChild<PdfScrollPreview *>()->pagesRendered() == 1,
                             15000);
    saveSnapshot(screen.get(), QStringLiteral("empresa_grupo_comprobantes_") + suffix);
    useTheme(false);
}

KORVAN_UI_TEST_MAIN(TstEmpresaUi)

} // namespace tst_empresa_ui

#include "tst_empresa_ui.moc"
