/*
 * Checks the update banner and the blocking barrier that AppUpdateHost lays over a shell widget,
 * from the manifest check to the start of the installer. A Fixture serves the manifest and the
 * package from a local TLS fake, and the build number given to it decides which of the two
 * appears. The package goes out in pieces that the test releases, so progress can be looked at
 * midway. A test calls shownHost first, then clicks, sends pieces and waits by running the event
 * loop.
 */
#include "fake_service.h"
#include "snapshot.h"
#include "task_runner.h"
#include "ui_test_main.h"

#include "app/app_update_host.h"
#include "app/update_dialogs.h"
#include "widgets/finanzas_sheet_views.h"
#include "services/app_update/app_update_service.h"
#include "theme/korvan_theme.h"
#include "widgets/korvan_panels.h"

#include <QCryptographicHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QToolButton>
#include <QVBoxLayout>

#include <memory>

namespace tst_update_host {

using test_support::processEventsAtLeast;
using test_support::processEventsFor;

namespace {

// Palette and style sheet belong to the application, so a theme set here outlasts the test that
// chose it. The test class's init puts the light one back before every test.
void useTheme(bool dark)
{
    const KorvanThemeData theme = dark ? KorvanTheme::korvanThemeDark() : KorvanTheme::korvanThemeLight();
    qApp->setPalette(KorvanTheme::palette(theme));
    qApp->setStyleSheet(KorvanTheme::styleSheet(theme));
}

// Something that looks like a shell, with one button to prove it is (or is not) reachable.
class FakeShell : public QWidget
{
public:
    FakeShell()
    {
        auto *layout = new QVBoxLayout(this);
        auto *title = new QLabel(QStringLiteral("Inicio"));
        QFont f = title->font();
        f.setPixelSize(28);
        f.setBold(true);
        title->setFont(f);
        layout->addWidget(title);
        for (int i = 0; i < 6; ++i)
            layout->addWidget(new QLabel(QStringLiteral("Servicio %1 · Lima → Arequipa · S/ 1,250.00").arg(i + 1)));
        button = new QPushButton(QStringLiteral("Nuevo servicio"));
        layout->addWidget(button);
        layout->addStretch();
        connect(button, &QPushButton::clicked, this, [this] { ++clicks; });
    }
    QPushButton *button;
    int clicks = 0;
};

struct Fixture
{
    // The manifest offers 57 and supports 50 and up, so the build number picks the case: 57 is
    // current and gets no offer, 52 is older but supported and gets the banner, 49 is below the
    // minimum and gets the barrier. The notes, when given, replace the banner's standard text.
    explicit Fixture(const QString &buildNumber, const QString &notes = {})
    {
        FakeService::trustTestCertificate();
        AppUpdateOptions options;
        options.manifestUrl = QUrl(fake.baseUrl() + QStringLiteral("/windows/app-version.json"));
        options.packageOrigins = {QUrl(fake.baseUrl())};
        options.packageInfo = [buildNumber] { return AppPackageInfo{QStringLiteral("2.3.0"), buildNumber}; };
        options.tempDir = dir.path();
        options.appDataDir = dir.path();
        // Stands in for launching the installer: nothing runs, the call is counted and reported as
        // a success. Tests read the count to see that one download led to one start.
        options.startDetached = [this](const QString &, const QStringList &, const QString &) {
            ++started;
            return true;
        };
        service = std::make_unique<AppUpdateService>(options);
        // The hash is taken from the very bytes served as the package, so changing the package's
        // content or size keeps the manifest in step with it.
        QJsonObject json{{"platform", "windows"},
                         {"versionName", "2.4.0"},
                         {"versionCode", 57},
                         {"minSupportedVersionCode", 50},
                         {"installerUrl", fake.baseUrl() + QStringLiteral("/pkg/korvan-setup.exe")},
                         {"installerSha256",
                          QString::fromLatin1(QCryptographicHash::hash(package, QCryptographicHash::Sha256).toHex())}};
        if (!notes.isEmpty())
            json.insert(QStringLiteral("releaseNotes"), notes);
        fake.on("GET", QStringLiteral("/windows/app-version.json"),
                FakeResponse::json(200, QJsonDocument(json).toJson(QJsonDocument::Compact)));
        // Sent piece by piece when the test says, to look at the progress while it runs.
        fake.on("GET", QStringLiteral("/pkg/korvan-setup.exe"), FakeResponse{200, package, {}}.inSteps(16 * 1024));
    }

    // A shown host over a fake shell, with its check already answered.
    std::unique_ptr<AppUpdateHost> shownHost(QSize size = QSize(900, 620))
    {
        shell = new FakeShell;
        // The last argument is the delay before the check; it is short here so that the wait below
        // ends soon. It differs from the long one that hostRemovedBeforeTheDelayChecksNothing
        // passes.
        auto host = std::make_unique<AppUpdateHost>(shell, nullptr, service.get(), 5);
        host->resize(size);
        host->show();
        if (!QTest::qWaitForWindowExposed(host.get()))
            qFatal("host not exposed");
        if (!waitUntil([this] { return service->checkStarted() && service->manifest().has_value(); }))
            qFatal("update check not answered");
        // The manifest is in, but the host may still have to show and lay out its overlay, so
        // events run a little longer before a test looks at it.
        processEventsFor(20);
        return host;
    }

    // Sends the next piece of the package once its request is in. Qt passes on
    // download progress at most once per 100 ms, so a piece goes out only that
    // long after the one before (or the request).
    bool sendPiece()
    {
        if (!waitUntil([this] { return fake.hasPendingChunks(); }))
            return false;
        // Callers must start sincePiece before the first piece, since the 150 ms are measured from
        // it. A piece sent sooner could be merged into the next progress report, and a wait for a
        // change would miss that step.
        processEventsAtLeast(sincePiece, 150);
        fake.sendNextChunk();
        sincePiece.restart();
        return true;
    }
    // Sends pieces until the progress shows a step below the end.
    bool sendPiecesUntilPartway()
    {
        sincePiece.start();
        // The package is 64 KiB in pieces of 16 KiB, so the first piece brings progress to 0.25
        // and already ends the loop. After each piece it waits for the value to change; without
        // that it could send everything before the first report and step over the range.
        while (!(service->progress() > 0.2 && service->progress() < 1.0)) {
            const double before = service->progress();
            if (!sendPiece() || !waitUntil([&] { return service->progress() != before; }))
                return false;
        }
        return true;
    }
    void sendRest()
    {
        // No pacing here: the remaining pieces go out at once, until the fake reports that it has
        // none left. Intermediate progress is not to be expected after this call.
        while (fake.sendNextChunk()) {
        }
    }

    // Runs the event loop while polling, as the service and the fake need it to make progress. A
    // condition that already holds returns true without processing any event.
    template<typename F>
    static bool waitUntil(F done, int ms = 10000)
    {
        QElapsedTimer t;
        t.start();
        while (!done()) {
            if (t.elapsed() > ms)
                return false;
            processEventsFor(10);
        }
        return true;
    }

    QByteArray package = QByteArray(64 * 1024, 'p');
    QTemporaryDir dir;
    FakeService fake{FakeTransport::tls};
    // Declared after the fake and the directory, so it is destroyed before them and its server and
    // files outlast it. Tests declare the host after the fixture for the same reason: the host
    // holds a plain pointer to this service.
    std::unique_ptr<AppUpdateService> service;
    // Points at the shell of the latest shownHost call; a second call replaces it.
    FakeShell *shell = nullptr;
    int started = 0;
    QElapsedTimer sincePiece;
};

} // namespace

class TstUpdateHost : public QObject
{
    Q_OBJECT

private slots:
    void init() { useTheme(false); }
    void noOfferLeavesTheShellAlone();
    void softBannerFloatsOverTheShellUntilDismissed();
    void bannerCountsUpWhileDownloading();
    void bannerUsesCompactSizesInNarrowWindows();
    void forcedBarrierBlocksTheShell();
    void hostRemovedBeforeTheDelayChecksNothing();
};

void TstUpdateHost::noOfferLeavesTheShellAlone()
{
    Fixture f(QStringLiteral("57"));
    auto host = f.shownHost();
    QCOMPARE(f.fake.requestsTo("GET", QStringLiteral("/windows/app-version.json")).size(), 1);
    QCOMPARE(f.service->kind(), AppUpdateKind::none);
    QVERIFY(!host->banner()->isVisible());
    QVERIFY(!host->barrier()->isVisible());
    QTest::mouseClick(f.shell->button, Qt::LeftButton);
    QCOMPARE(f.shell->clicks, 1);
}

void TstUpdateHost::softBannerFloatsOverTheShellUntilDismissed()
{
    Fixture f(QStringLiteral("52"));
    auto host = f.shownHost();
    SoftUpdateBanner *banner = host->banner();
    QVERIFY(banner->isVisible());
    QVERIFY(!host->barrier()->isVisible());
    QCOMPARE(banner->geometry().left(), 12);
    // QRect's right and bottom are the last pixel inside, hence the extra -1: in a host 900 wide
    // and 620 high, a margin of 12 puts them at 887 and 607.
    QCOMPARE(banner->geometry().right(), host->width() - 1 - 12);
    QCOMPARE(banner->geometry().bottom(), host->height() - 1 - 12);
    QVERIFY(!banner->isCompact());
    QCOMPARE(banner->bodyLabel()->text(), QStringLiteral("Versión 2.4.0 disponible. Descárgala e instálala ahora."));
    QCOMPARE(banner->updateButton()->text(), QStringLiteral("Actualizar"));
    QVERIFY(!banner->progressBar()->isVisible());
    saveSnapshot(host.get(), QStringLiteral("update_soft_banner"));

    // The shell around the banner stays usable.
    QTest::mouseClick(f.shell->button, Qt::LeftButton);
    QCOMPARE(f.shell->clicks, 1);

    QTest::mouseClick(banner->closeButton(), Qt::LeftButton);
    QVERIFY(!banner->isVisible());
    QCOMPARE(f.service->kind(), AppUpdateKind::none);

    // After a new sign-in in the same run: no request, no banner.
    host.reset();
    // Same service, new host. The request count below stays at 1 because the service keeps its
    // answer, and the dismissal lives there too, so waiting for checkStarted in shownHost succeeds
    // at once.
    auto again = f.shownHost();
    QCOMPARE(f.fake.requestsTo("GET", QStringLiteral("/windows/app-version.json")).size(), 1);
    QVERIFY(!again->banner()->isVisible());
}

void TstUpdateHost::bannerCountsUpWhileDownloading()
{
    for (const bool declared : {true, false}) {
        Fixture f(QStringLiteral("52"), QStringLiteral("Mejoras en facturación y guías de remisión, más rapidez al "
                                                       "abrir los servicios y correcciones de estabilidad."));
        // The second run serves the same bytes without a Content-Length, so no fraction can be
        // worked out. This route must take the place of the constructor's before the update button
        // is clicked.
        if (!declared) {
            FakeResponse answer{200, f.package, {}};
            answer.omitContentLength = true;
            f.fake.on("GET", QStringLiteral("/pkg/korvan-setup.exe"), answer.inSteps(16 * 1024));
        }
        auto host = f.shownHost();
        SoftUpdateBanner *banner = host->banner();
        QVERIFY(banner->bodyLabel()->text().startsWith(QStringLiteral("Mejoras")));

        QStringList labels;
        QList<bool> determinate;
        // Qt runs slots in the order they were connected. This one is added after the host is
        // built, so it reads the label and the bar after slots connected earlier have handled the
        // same change.
        connect(f.service.get(), &AppUpdateService::progressChanged, banner, [&] {
            labels << banner->updateButton()->text();
            determinate << banner->progressBar()->value().has_value();
        });
        QTest::mouseClick(banner->updateButton(), Qt::LeftButton);
        QVERIFY(f.service->downloading());
        QCOMPARE(banner->updateButton()->text(), QStringLiteral("Descargando… 0%"));
        QVERIFY(!banner->updateButton()->isEnabled());
        QVERIFY(!banner->closeButton()->isEnabled());
        QVERIFY(banner->progressBar()->isVisible());
        QVERIFY(!banner->progressBar()->value().has_value());
        if (declared) {
            QVERIFY(f.sendPiecesUntilPartway());
            processEventsFor(20);
            saveSnapshot(host.get(), QStringLiteral("update_soft_banner_downloading"));
        } else {
            // Two pieces in, given the time Qt needs to report them: still no percentage.
            f.sincePiece.start();
            // sendPiece waits before sending, so the second piece goes out at least 150 ms after
            // the first, and the wait after both leaves time for its report as well.
            QVERIFY(f.sendPiece());
            QVERIFY(f.sendPiece());
            processEventsAtLeast(f.sincePiece, 150);
            QVERIFY(f.service->downloading());
            QCOMPARE(banner->updateButton()->text(), QStringLiteral("Descargando… 0%"));
            QVERIFY(!banner->progressBar()->value().has_value());
            saveSnapshot(host.get(), QStringLiteral("update_soft_banner_indeterminate"));
        }
        f.sendRest();
        QVERIFY(Fixture::waitUntil([&] { return !f.service->downloading(); }));
        QCOMPARE(f.started, 1);
        QCOMPARE(banner->updateButton()->text(), QStringLiteral("Actualizar"));
        QVERIFY(banner->updateButton()->isEnabled());
        QCOMPARE(banner->statusLabel()->text(),
                 QStringLiteral("Instalador abierto. Sigue la instalación y cierra esta ventana."));
        if (declared) {
            QVERIFY(labels.size() >= 2);
            // Progress changes arrive before the run ends, so every label still counts.
            static const QRegularExpression percent(QStringLiteral("^Descargando… (\\d+)%$"));
            // Starts below zero so that a first label of 0% passes. Equal neighbours are allowed
            // too, since two reports can round to the same percentage; a step back is not.
            int last = -1;
            for (const QString &label : labels) {
                const QRegularExpressionMatch m = percent.match(label);
                QVERIFY2(m.hasMatch(), qPrintable(label));
                QVERIFY2(m.captured(1).toInt() >= last, qPrintable(labels.join(u',')));
                last = m.captured(1).toInt();
            }
            QCOMPARE(last, 100);
            QVERIFY(determinate.first());
        } else {
            // No declared length: the only step is the jump to the end.
            QCOMPARE(labels, QStringList{QStringLiteral("Descargando… 100%")});
        }
    }
}

void TstUpdateHost::bannerUsesCompactSizesInNarrowWindows()
{
    Fixture f(QStringLiteral("52"));
    auto host = f.shownHost(QSize(380, 640));
    SoftUpdateBanner *banner = host->banner();
    QVERIFY(banner->isVisible());
    QVERIFY(banner->isCompact());
    QCOMPARE(banner->layout()->contentsMargins(), QMargins(12, 12, 8, 12));
    QVERIFY(banner->bodyLabel()->displayedLines(banner->bodyLabel()->width()).size() <= 2);
    saveSnapshot(host.get(), QStringLiteral("update_soft_banner_compact"));

    host->resize(800, 640);
    // Layout after a resize may come through later events, so the check is retried until the
    // banner has switched. The margins are read only after that.
    QTRY_VERIFY(!banner->isCompact());
    QCOMPARE(banner->layout()->contentsMargins(), QMargins(18, 16, 12, 16));
    useTheme(true);
    processEventsFor(50);
    saveSnapshot(host.get(), QStringLiteral("update_soft_banner_dark"));
}

void TstUpdateHost::forcedBarrierBlocksTheShell()
{
    Fixture f(QStringLiteral("49"));
    auto host = f.shownHost();
    ForceUpdateBarrier *barrier = host->barrier();
    QVERIFY(barrier->isVisible());
    QVERIFY(!host->banner()->isVisible());
    QCOMPARE(barrier->geometry(), host->rect());
    QCOMPARE(ForceUpdateBarrier::messageText(*f.service->manifest(), f.service->localVersionName(),
                                             f.service->localVersionCode()),
             QStringLiteral("Tu versión (2.3.0 +49) ya no es compatible. Instala 2.4.0 (+57) para continuar."));
    QVERIFY(!barrier->notesLabel()->isVisible());
    QVERIFY(barrier->card()->width() <= 420);
    saveSnapshot(host.get(), QStringLiteral("update_force_barrier"));

    // Pointer and keyboard never reach the shell below.
    const QPoint onShellButton = f.shell->button->mapTo(host.get(), f.shell->button->rect().center());
    QWidget *hit = host->childAt(onShellButton);
    // childAt gives the topmost visible child at that point, which may be the barrier or something
    // inside it. Nothing found also fails here, before the next line uses the pointer.
    QVERIFY(hit == barrier || barrier->isAncestorOf(hit));
    QTest::mouseClick(hit, Qt::LeftButton, {}, hit->mapFrom(host.get(), onShellButton));
    // Sent straight to the button, without regard to focus, so being covered is not enough to stop
    // it: Space would press a push button that takes keys.
    QTest::keyClick(f.shell->button, Qt::Key_Space);
    QTest::keyClick(host.get(), Qt::Key_Escape);
    QCOMPARE(f.shell->clicks, 0);
    QVERIFY(barrier->isVisible());

    QTest::mouseClick(barrier->updateButton(), Qt::LeftButton);
    QVERIFY(f.service->downloading());
    QCOMPARE(barrier->updateButton()->text(), QStringLiteral("Descargando…"));
    QVERIFY(!barrier->updateButton()->isEnabled());
    QVERIFY(f.sendPiecesUntilPartway());
    processEventsFor(20);
    saveSnapshot(host.get(), QStringLiteral("update_force_barrier_downloading"));
    f.sendRest();
    QVERIFY(Fixture::waitUntil([&] { return !f.service->downloading(); }));
    // The barrier stays after the installer started; only the retry is left.
    QCOMPARE(f.started, 1);
    QVERIFY(barrier->isVisible());
    QVERIFY(barrier->updateButton()->isEnabled());
    QCOMPARE(barrier->statusLabel()->text(),
             QStringLiteral("Instalador abierto. Sigue la instalación y cierra esta ventana."));
    useTheme(true);
    processEventsFor(50);
    saveSnapshot(host.get(), QStringLiteral("update_force_barrier_dark"));
}

void TstUpdateHost::hostRemovedBeforeTheDelayChecksNothing()
{
    Fixture f(QStringLiteral("52"));
    auto *shell = new FakeShell;
    // A delay no run of this test reaches.
    auto host = std::make_unique<AppUpdateHost>(shell, nullptr, f.service.get(), 600000);
    host->resize(600, 400);
    host->show();
    QVERIFY(QTest::qWaitForWindowExposed(host.get()));
    // The host goes while its delay is still running. The events processed afterwards give a check
    // that outlived it the chance to start, and both the service and the fake must show that none
    // did.
    host.reset();
    processEventsFor(200);
    QVERIFY(!f.service->checkStarted());
    QVERIFY(f.fake.requests().isEmpty());
}

KORVAN_UI_TEST_MAIN(TstUpdateHost)

} // namespace tst_update_host

#include "tst_update_host.moc"
