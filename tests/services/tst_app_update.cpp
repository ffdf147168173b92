/*
 * Drives AppUpdateService from manifest check to started program, against a local fake release
 * host instead of a real one. A test builds a Fixture, which wires the service to that host and to
 * temporary folders, then publishes a manifest and a package and runs checkForUpdate before
 * downloadAndInstall. The outcome is read from the service's kind, manifest and status text, from
 * the requests the host received, and from the files left on disk. Program starts are either
 * recorded in a list or really carried out, in which case the package is a shell script that
 * leaves a marker file. The manifest format and the URL classification are also tested directly,
 * without a service.
 */
#include "fake_service.h"
#include "task_runner.h"

#include "services/app_update/app_update_service.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include "test_main.h"
#include <QSignalSpy>

#include <quazip/quazip.h>
#include <quazip/quazipfile.h>
#include <quazip/quazipnewinfo.h>

#include <memory>

namespace tst_app_update {

using test_support::runTask;
using test_support::processEventsAtLeast;

namespace {

// One entry for makeZip. For a link entry, bytes holds the path the link points to, as zip
// archives store a symbolic link's target as the entry's content.
struct ZipEntry
{
    QString name;
    QByteArray bytes;
    bool symlink = false;
};

// Builds the archive in memory and returns its bytes, so a test can both serve them and hash them.
// Names are written exactly as given, which lets the tests create entries such as "../../x" or
// "/tmp/x". A failure here ends the process through qFatal, because no test result would mean
// anything with a broken archive.
QByteArray makeZip(const QList<ZipEntry> &entries)
{
    QBuffer buffer;
    buffer.open(QIODevice::ReadWrite);
    QuaZip zip(&buffer);
    zip.setUtf8Enabled(true);
    if (!zip.open(QuaZip::mdCreate))
        qFatal("cannot create zip");
    for (const ZipEntry &e : entries) {
        QuaZipNewInfo info(e.name);
        // The upper 16 bits of the external attributes hold the Unix file mode. Octal 0120777 is
        // the symbolic link type 0120000 plus permissions 0777; without the type bits the entry
        // would unpack as a regular file.
        if (e.symlink)
            info.externalAttr = quint32(0120777) << 16;
        QuaZipFile file(&zip);
        if (!file.open(QIODevice::WriteOnly, info))
            qFatal("cannot add zip entry");
        file.write(e.bytes);
        file.close();
    }
    // The central directory is written on close, so the buffer is a complete archive only after
    // this call.
    zip.close();
    return buffer.data();
}

QString sha256Hex(const QByteArray &bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

// A program that proves it was started: it writes its working folder to `marker`.
QByteArray markerScript(const QString &marker)
{
    // The path stands in single quotes so that spaces in it survive the shell; a path that itself
    // contains a single quote would break the script.
    return "#!/bin/sh\npwd > '" + marker.toUtf8() + "'\n";
}

// Returns true once the file exists and has content, or false after about ms milliseconds. It
// keeps processing events between polls instead of blocking the thread.
bool waitForFile(const QString &path, int ms = 5000)
{
    QElapsedTimer t;
    t.start();
    // Existence alone is not enough: the shell creates the redirect target before pwd writes to
    // it, so an early reader could find an empty file.
    while (!QFileInfo::exists(path) || QFileInfo(path).size() == 0) {
        if (t.elapsed() > ms)
            return false;
        test_support::processEventsFor(20);
    }
    return true;
}

// The arguments of one recorded call to the start hook, kept so that a test can check what would
// have been launched.
struct Started
{
    QString program;
    QStringList arguments;
    QString workingDirectory;
};

// A TLS fake release host, isolated folders and a service wired to them.
struct Fixture
{
    // The tweak is applied first and the fixture's own values after it, so a test can set limits
    // and timeouts but not the URLs, folders or package info. With realStarter false, the start
    // hook is replaced as well; with true, whatever the options already hold is used and programs
    // really run. The default build 52 lies between the manifest's minimum 50 and its newest 57,
    // which makes the offer a soft one.
    explicit Fixture(const QString &buildNumber = QStringLiteral("52"), bool realStarter = false,
                     AppUpdateOptions tweak = {})
    {
        // Trust is set for the whole process, not just this fixture, which is why the test with an
        // untrusted certificate has to come before any test that builds a Fixture.
        FakeService::trustTestCertificate();
        QDir().mkpath(tempDir());
        QDir().mkpath(dataDir());
        AppUpdateOptions options = tweak;
        options.manifestUrl = QUrl(fake.baseUrl() + QStringLiteral("/windows/app-version.json"));
        options.packageOrigins = {QUrl(fake.baseUrl())};
        options.packageInfo = [buildNumber] { return AppPackageInfo{QStringLiteral("2.3.0"), buildNumber}; };
        options.tempDir = tempDir();
        options.appDataDir = dataDir();
        if (!realStarter) {
            // The hook captures this, so the fixture has to stay at one address for as long as the
            // service can call it. Returning true reports a successful start to the service.
            options.startDetached = [this](const QString &program, const QStringList &args, const QString &wd) {
                started << Started{program, args, wd};
                return true;
            };
        }
        service = std::make_unique<AppUpdateService>(options);
    }

    QString tempDir() const { return dir.filePath(QStringLiteral("tmp")); }
    QString dataDir() const { return dir.filePath(QStringLiteral("data")); }
    QString url(const QString &path) const { return fake.baseUrl() + path; }

    // A valid manifest whose digest matches the given bytes. Tests that need a bad one change a
    // field of the result rather than building their own.
    QJsonObject manifest(const QString &packagePath, const QByteArray &package) const
    {
        return QJsonObject{{"platform", "windows"},
                           {"versionName", "2.4.0"},
                           {"versionCode", 57},
                           {"minSupportedVersionCode", 50},
                           {"installerUrl", url(packagePath)},
                           {"installerSha256", sha256Hex(package)}};
    }

    void serveManifest(const QJsonObject &json)
    {
        fake.on("GET", QStringLiteral("/windows/app-version.json"),
                FakeResponse::json(200, QJsonDocument(json).toJson(QJsonDocument::Compact)));
    }

    // Serves a manifest for `package` at `packagePath` and runs the check.
    void offer(const QString &packagePath, const QByteArray &package, QJsonObject overrides = {})
    {
        QJsonObject json = manifest(packagePath, package);
        for (auto it = overrides.begin(); it != overrides.end(); ++it)
            json.insert(it.key(), it.value());
        serveManifest(json);
        // The route is registered without the query: "/pkg/setup.exe?v=2" is served under
        // "/pkg/setup.exe", while the manifest keeps the full URL.
        const QString route = packagePath.section(QLatin1Char('?'), 0, 0);
        fake.on("GET", route, FakeResponse{200, package, {{"Content-Type", "application/octet-stream"}}});
        runTask(service->checkForUpdate());
    }

    // Members are destroyed in reverse order, so the service goes first, while the list its hook
    // writes to, the host it talks to and the folders it uses still exist.
    QTemporaryDir dir;
    FakeService fake{FakeTransport::tls};
    QList<Started> started;
    std::unique_ptr<AppUpdateService> service;
};

} // namespace

// Qt Test runs the private slots in the order they are declared and feeds each test from the slot
// of the same name ending in _data. Moving the first slot down would let an earlier Fixture make
// its certificate trusted.
class TstAppUpdate : public QObject
{
    Q_OBJECT

private slots:
    // Runs first: nothing in this process trusts the test certificate yet.
    void manifestNeedsVerifiedTls();
    void manifestRules_data();
    void manifestRules();
    void verdict_data();
    void verdict();
    void checkRunsOncePerProcessAndDismissHolds();
    void manifestsWithoutOffer_data();
    void manifestsWithoutOffer();
    void installerIsDownloadedVerifiedAndStartedDetached();
    void zipIsUnpackedAndNamedProgramStartedInItsFolder();
    void zipWithoutProgramOpensTheFolder();
    void failuresStartNothingAndLeaveNoFile_data();
    void failuresStartNothingAndLeaveNoFile();
    void progressFollowsDeclaredLengthOnly();
    void secondPressDuringDownloadDoesNothing();
    void pathsStayInsideTheirFolders();
    void packageKindFromUrl_data();
    void packageKindFromUrl();
};

void TstAppUpdate::manifestNeedsVerifiedTls()
{
    // An untrusted certificate: the check must fail, not offer.
    FakeService untrusted(FakeTransport::tls);
    // With build 52 and a minimum of 56, this manifest would force an update if it were accepted,
    // so a kind of none shows that it was refused and not merely found to be of no interest.
    const QByteArray body = QJsonDocument(QJsonObject{{"platform", "windows"},
                                                      {"versionName", "2.4.0"},
                                                      {"versionCode", 57},
                                                      {"minSupportedVersionCode", 56},
                                                      {"installerUrl", untrusted.baseUrl() + "/a.exe"},
                                                      {"installerSha256", "00"}})
                                .toJson();
    untrusted.on("GET", QStringLiteral("/windows/app-version.json"), FakeResponse::json(200, body));
    AppUpdateOptions options;
    options.manifestUrl = QUrl(untrusted.baseUrl() + "/windows/app-version.json");
    options.packageOrigins = {QUrl(untrusted.baseUrl())};
    options.packageInfo = [] { return AppPackageInfo{QStringLiteral("2.3.0"), QStringLiteral("52")}; };
    AppUpdateService tlsService(options);
    runTask(tlsService.checkForUpdate());
    QVERIFY(!tlsService.manifest().has_value());
    QCOMPARE(tlsService.kind(), AppUpdateKind::none);

    // Plain http is never used for the manifest, not even on loopback.
    FakeService plain;
    plain.on("GET", QStringLiteral("/windows/app-version.json"), FakeResponse::json(200, body));
    options.manifestUrl = QUrl(plain.baseUrl() + "/windows/app-version.json");
    AppUpdateService plainService(options);
    runTask(plainService.checkForUpdate());
    // The request list is checked as well as the result: the URL has to be turned down before
    // anything is sent, not after an answer has arrived.
    QVERIFY(plain.requests().isEmpty());
    QVERIFY(!plainService.manifest().has_value());
}

// Each row gives a manifest and either the expected fields or the expected error text. An empty
// error marks a row that must parse. The padded " 2.4.0 " in the shared base also checks that the
// version name is trimmed, since manifestRules compares it with "2.4.0" in every row that parses.
void TstAppUpdate::manifestRules_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QString>("error");
    QTest::addColumn<QString>("platform");
    QTest::addColumn<qint64>("versionCode");
    QTest::addColumn<QString>("packageUrl");
    QTest::addColumn<QString>("sha256");
    QTest::addColumn<QString>("exeName");

    const QByteArray base = "\"versionName\":\" 2.4.0 \",\"minSupportedVersionCode\":50,"
                            "\"installerUrl\":\"https://r.example/a.exe\"";
    auto ok = [](const char *name, const QByteArray &json, const char *platform, qint64 code, const char *url,
                 const char *sha = "", const char *exe = "") {
        QTest::newRow(name) << json << QString() << QString::fromUtf8(platform) << code << QString::fromUtf8(url)
                            << QString::fromUtf8(sha) << QString::fromUtf8(exe);
    };
    auto bad = [](const char *name, const QByteArray &json, const char *error) {
        QTest::newRow(name) << json << QString::fromUtf8(error) << QString() << qint64(0) << QString() << QString()
                            << QString();
    };
    // No platform is given here and the expected value is "android", so a manifest without the
    // field does not count as one for Windows.
    ok("integer code", "{" + base + ",\"versionCode\":57}", "android", 57, "https://r.example/a.exe");
    ok("code as text", "{" + base + ",\"versionCode\":\" 57 \",\"platform\":\" Windows \"}", "Windows", 57,
       "https://r.example/a.exe");
    ok("fraction truncated", "{" + base + ",\"versionCode\":57.9}", "android", 57, "https://r.example/a.exe");
    // Text codes may be hexadecimal: 0x39 is 3 * 16 + 9 = 57. Decimal text with a fraction is
    // refused further down, although the JSON number 57.9 is cut to 57.
    ok("hex text", "{" + base + ",\"versionCode\":\"0x39\"}", "android", 57, "https://r.example/a.exe");
    // The http address and the null are passed over rather than treated as errors, and the next
    // candidate is used after trimming. A value of the wrong type, such as the number 5 in the
    // last row, is an error instead.
    ok("first https url wins",
       "{\"versionName\":\"2.4.0\",\"versionCode\":57,\"minSupportedVersionCode\":50,"
       "\"installerUrl\":\"http://r.example/a.exe\",\"downloadUrl\":null,\"zipUrl\":\" https://r.example/b.zip \"}",
       "android", 57, "https://r.example/b.zip");
    // The blank digest is skipped, "ABCD" is taken and lower-cased, and "ffff" is never reached.
    // The numeric publishedAt must not make the manifest invalid.
    ok("first digest, lower-cased", "{" + base + ",\"versionCode\":57,\"installerSha256\":\"  \","
       "\"downloadSha256\":\"ABCD\",\"zipSha256\":\"ffff\",\"exeName\":\" app.exe \",\"publishedAt\":5}",
       "android", 57, "https://r.example/a.exe", "abcd", "app.exe");

    bad("code missing", "{" + base + "}", "versionCode inválido en app-version.json");
    bad("code zero", "{" + base + ",\"versionCode\":0}", "versionCode inválido en app-version.json");
    bad("code decimal text", "{" + base + ",\"versionCode\":\"57.0\"}", "versionCode inválido en app-version.json");
    bad("code boolean", "{" + base + ",\"versionCode\":true}", "versionCode inválido en app-version.json");
    bad("minimum missing",
        "{\"versionName\":\"2.4.0\",\"versionCode\":57,\"installerUrl\":\"https://r.example/a.exe\"}",
        "minSupportedVersionCode inválido en app-version.json");
    bad("no https url",
        "{\"versionName\":\"2.4.0\",\"versionCode\":57,\"minSupportedVersionCode\":50,"
        "\"installerUrl\":\"http://r.example/a.exe\",\"zipUrl\":\"HTTPS://r.example/a.zip\"}",
        "installerUrl/downloadUrl/apkUrl/zipUrl inválido en app-version.json");
    bad("empty name",
        "{\"versionName\":\"  \",\"versionCode\":57,\"minSupportedVersionCode\":50,"
        "\"installerUrl\":\"https://r.example/a.exe\"}",
        "versionName vacío en app-version.json");
    // Both the code and the name are wrong here. The expected message names the code, which fixes
    // the order of the checks as well as their results.
    bad("code checked before name",
        "{\"versionCode\":-1,\"minSupportedVersionCode\":50,\"installerUrl\":\"https://r.example/a.exe\"}",
        "versionCode inválido en app-version.json");
    bad("exeName of wrong type", "{" + base + ",\"versionCode\":57,\"exeName\":12}",
        "exeName inválido en app-version.json");
    bad("url of wrong type",
        "{\"versionName\":\"2.4.0\",\"versionCode\":57,\"minSupportedVersionCode\":50,\"installerUrl\":5}",
        "installerUrl inválido en app-version.json");
}

void TstAppUpdate::manifestRules()
{
    QFETCH(QByteArray, json);
    QFETCH(QString, error);
    const QJsonObject object = QJsonDocument::fromJson(json).object();
    // Guards the table itself: a typo in a row's JSON would parse to an empty object and could
    // then produce a format error for the wrong reason.
    QVERIFY2(!object.isEmpty(), json.constData());
    try {
        const AppVersionManifest m = AppVersionManifest::fromJson(object);
        // Reached only when parsing succeeded, so a row that expects an error fails here. The
        // opposite case, an unexpected exception, fails in the catch block because the message is
        // compared with an empty string.
        QVERIFY2(error.isEmpty(), "expected a format error");
        QFETCH(QString, platform);
        QFETCH(qint64, versionCode);
        QFETCH(QString, packageUrl);
        QFETCH(QString, sha256);
        QFETCH(QString, exeName);
        QCOMPARE(m.platform(), platform);
        QCOMPARE(m.versionName(), QStringLiteral("2.4.0"));
        QCOMPARE(m.versionCode(), versionCode);
        QCOMPARE(m.minSupportedVersionCode(), qint64(50));
        QCOMPARE(m.packageUrl(), packageUrl);
        // An absent digest and an empty one compare alike here, and the same holds for exeName;
        // the rows use an empty string for both.
        QCOMPARE(m.sha256().value_or(QString()), sha256);
        QCOMPARE(m.exeName().value_or(QString()), exeName);
    } catch (const ManifestFormatException &e) {
        QCOMPARE(e.message(), error);
    }
}

// The manifest offers 57 with a minimum of 50. Builds below 50 are forced, 50 to 56 get a soft
// offer, and 57 or more get none. So 49 is forced while 50 is not, and " 0x34 " reads as 3 * 16 +
// 4 = 52, a soft offer.
void TstAppUpdate::verdict_data()
{
    QTest::addColumn<QString>("buildNumber");
    QTest::addColumn<int>("kind");
    QTest::newRow("older than newest") << "52" << int(AppUpdateKind::soft);
    QTest::newRow("hex literal") << " 0x34 " << int(AppUpdateKind::soft);
    QTest::newRow("below minimum") << "49" << int(AppUpdateKind::force);
    QTest::newRow("at minimum") << "50" << int(AppUpdateKind::soft);
    QTest::newRow("newest") << "57" << int(AppUpdateKind::none);
    QTest::newRow("newer") << "60" << int(AppUpdateKind::none);
    // An unreadable build number is unknown: it never forces an update by itself.
    QTest::newRow("not a number") << "2.3.0-dev" << int(AppUpdateKind::none);
    QTest::newRow("empty") << "" << int(AppUpdateKind::none);
}

void TstAppUpdate::verdict()
{
    QFETCH(QString, buildNumber);
    QFETCH(int, kind);
    Fixture f(buildNumber);
    f.offer(QStringLiteral("/pkg/korvan-setup.exe"), "x");
    // The manifest is kept even when no update is offered, so a kind of none together with a
    // manifest means "up to date or unknown", not "check failed".
    QVERIFY(f.service->manifest().has_value());
    QCOMPARE(int(f.service->kind()), kind);
    QCOMPARE(f.service->localVersionName(), QStringLiteral("2.3.0"));
    const QList<FakeRequest> sent = f.fake.requestsTo("GET", QStringLiteral("/windows/app-version.json"));
    QCOMPARE(sent.size(), 1);
    QCOMPARE(sent.first().header("Accept"), QByteArray("application/json"));
}

void TstAppUpdate::checkRunsOncePerProcessAndDismissHolds()
{
    Fixture f(QStringLiteral("52"));
    // The spy is attached before the check so that it sees both changes: none to soft from the
    // offer, then soft to none from the dismissal.
    QSignalSpy kindSpy(f.service.get(), &AppUpdateService::kindChanged);
    f.offer(QStringLiteral("/pkg/korvan-setup.exe"), "x");
    QCOMPARE(f.service->kind(), AppUpdateKind::soft);
    f.service->dismissSoftUpdate();
    QCOMPARE(f.service->kind(), AppUpdateKind::none);
    QCOMPARE(kindSpy.count(), 2);
    // A new sign-in in the same run sends nothing and the postponed offer stays hidden.
    runTask(f.service->checkForUpdate());
    QCOMPARE(f.fake.requestsTo("GET", QStringLiteral("/windows/app-version.json")).size(), 1);
    QCOMPARE(f.service->kind(), AppUpdateKind::none);
    QVERIFY(f.service->manifest().has_value());
}

void TstAppUpdate::manifestsWithoutOffer_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    // The minimum of 56 is above the build 40 used by the test, so any of these manifests that got
    // through would show up as a forced update.
    const QByteArray good = "\"versionName\":\"2.4.0\",\"versionCode\":57,\"minSupportedVersionCode\":56";
    QTest::newRow("status 500") << 500 << QByteArray("{}");
    QTest::newRow("not an object") << 200 << QByteArray("[1,2]");
    QTest::newRow("invalid manifest") << 200 << QByteArray("{\"versionCode\":57}");
    QTest::newRow("platform missing (android)")
        << 200 << QByteArray("{" + good + ",\"installerUrl\":\"PKG\"}");
    QTest::newRow("package on another host")
        << 200 << QByteArray("{" + good + ",\"platform\":\"windows\",\"installerUrl\":\"https://evil.example/a.exe\"}");
}

void TstAppUpdate::manifestsWithoutOffer()
{
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    Fixture f(QStringLiteral("40"));
    // The host's address is known only once it is running, so the row carries the placeholder PKG
    // and the real URL is put in here. Rows without the placeholder stay unchanged.
    body.replace("PKG", f.url(QStringLiteral("/a.exe")).toUtf8());
    f.fake.on("GET", QStringLiteral("/windows/app-version.json"), FakeResponse::json(status, body));
    runTask(f.service->checkForUpdate());
    // Counts requests to every path, so it also proves that no package was fetched.
    QCOMPARE(f.fake.requests().size(), 1);
    QVERIFY(!f.service->manifest().has_value());
    QCOMPARE(f.service->kind(), AppUpdateKind::none);
}

void TstAppUpdate::installerIsDownloadedVerifiedAndStartedDetached()
{
    Fixture f(QStringLiteral("49"), /*realStarter=*/true);
    QVERIFY(f.service->statusMessage() == std::nullopt);
    // Installing before any check has a defined result: a message saying there is no version
    // information, and no download.
    runTask(f.service->downloadAndInstall());
    QCOMPARE(f.service->statusMessage().value_or(QString()), QStringLiteral("No hay información de la nueva versión."));

    const QString marker = f.dir.filePath(QStringLiteral("installer-ran"));
    const QByteArray script = markerScript(marker);
    // The served "installer" is a shell script, so really starting it needs a system that honours
    // the #! line. The upper-case .EXE checks that the extension is recognised in any case.
    f.offer(QStringLiteral("/pkg/App-Setup.EXE"), script);
    QCOMPARE(f.service->kind(), AppUpdateKind::force);

    QStringList statuses;
    // Connected after the first attempt, so the list holds only the messages of the real run. The
    // comparison below then fixes their number and order, from download through verification to
    // start.
    connect(f.service.get(), &AppUpdateService::statusMessageChanged, this,
            [&] { statuses << f.service->statusMessage().value_or(QString()); });
    runTask(f.service->downloadAndInstall());
    QCOMPARE(statuses, (QStringList{QStringLiteral("Descargando actualización…"), QStringLiteral("Verificando archivo…"),
                                    QStringLiteral("Abriendo instalador…"),
                                    QStringLiteral("Instalador abierto. Sigue la instalación y cierra esta ventana.")}));
    // A detached program runs on its own schedule, so its marker may appear after
    // downloadAndInstall has already finished.
    QVERIFY2(waitForFile(marker), "the installer did not run");
    QVERIFY(!f.service->downloading());
    QCOMPARE(f.service->progress(), 1.0);
    // The installer stays; a forced update keeps blocking this process.
    const QString installer = f.service->packagePath(*f.service->manifest(), QStringLiteral("exe"));
    QVERIFY(installer.endsWith(QStringLiteral("/korvandaltrum-2.4.0+57.exe")));
    QVERIFY(QFileInfo::exists(installer));
    QCOMPARE(f.service->kind(), AppUpdateKind::force);
}

void TstAppUpdate::zipIsUnpackedAndNamedProgramStartedInItsFolder()
{
    Fixture f(QStringLiteral("52"), /*realStarter=*/true);
    const QString marker = f.dir.filePath(QStringLiteral("program-ran"));
    // The decoy otro.exe comes first and exits without writing the marker, so the marker can only
    // come from the named program. That name is in mixed case here and must still be found.
    const QByteArray zip = makeZip({{QStringLiteral("otro.exe"), "#!/bin/sh\nexit 0\n"},
                                    {QStringLiteral("lib/"), {}},
                                    {QStringLiteral("lib/data.bin"), "data"},
                                    {QStringLiteral("KorvanDAltrum_App_V2.EXE"), markerScript(marker)}});
    f.offer(QStringLiteral("/pkg/release.zip"), zip,
            QJsonObject{{"installerUrl", QJsonValue::Null}, {"installerSha256", QJsonValue::Null},
                        {"zipUrl", f.url(QStringLiteral("/pkg/release.zip"))}, {"zipSha256", sha256Hex(zip).toUpper()}});
    const QString root = f.service->extractRoot(*f.service->manifest());
    QVERIFY(root.endsWith(QStringLiteral("/updates/2.4.0+57")));
    // Left from an earlier attempt: the folder is emptied first.
    QDir().mkpath(root);
    QFile stale(root + QStringLiteral("/stale.txt"));
    QVERIFY(stale.open(QIODevice::WriteOnly));
    stale.close();

    runTask(f.service->downloadAndInstall());
    QCOMPARE(f.service->statusMessage().value_or(QString()),
             QStringLiteral("Nueva versión abierta. Puedes cerrar esta ventana."));
    QVERIFY2(waitForFile(marker), "the unpacked program did not run");
    QFile ran(marker);
    QVERIFY(ran.open(QIODevice::ReadOnly));
    // Both sides are resolved to canonical paths, because the temporary folder may be reached
    // through a link and pwd could then print a different spelling of the same folder.
    QCOMPARE(QFileInfo(QString::fromUtf8(ran.readAll().trimmed())).canonicalFilePath(),
             QFileInfo(root).canonicalFilePath());
    QVERIFY(QFileInfo::exists(root + QStringLiteral("/lib/data.bin")));
    QVERIFY(!QFileInfo::exists(root + QStringLiteral("/stale.txt")));
    QVERIFY(!QFileInfo::exists(f.service->packagePath(*f.service->manifest(), QStringLiteral("zip"))));
}

void TstAppUpdate::zipWithoutProgramOpensTheFolder()
{
    Fixture f;
    // Neither file qualifies: the first has the right name but lies in a subfolder, and the second
    // is in the top folder under another name. The service must then open the folder rather than
    // guess a program.
    const QByteArray zip = makeZip({{QStringLiteral("bin/korvandaltrum_app_v2.exe"), "x"},
                                    {QStringLiteral("Qt6WebEngineProcess.exe"), "x"}});
    // A plain setup.exe followed by a query is classified as a ZIP by isInstallerPackageUrl, so
    // this URL takes the unpacking path despite its name.
    f.offer(QStringLiteral("/pkg/setup.exe?v=2"), zip, QJsonObject{{"installerSha256", sha256Hex(zip)}});
    runTask(f.service->downloadAndInstall());
    // The canonical path can be taken only after the install, since canonicalFilePath returns an
    // empty string for a folder that does not exist yet.
    const QString root = QFileInfo(f.service->extractRoot(*f.service->manifest())).canonicalFilePath();
    QCOMPARE(f.service->statusMessage().value_or(QString()),
             QStringLiteral("No se encontró el ejecutable en el ZIP. Ábrelo desde: ") + QDir::toNativeSeparators(root));
    QCOMPARE(f.started.size(), 1);
    QCOMPARE(f.started.first().arguments, QStringList{QDir::toNativeSeparators(root)});
    QVERIFY(!f.service->downloading());
}

void TstAppUpdate::failuresStartNothingAndLeaveNoFile_data()
{
    QTest::addColumn<QString>("packagePath");
    QTest::addColumn<QByteArray>("package");
    QTest::addColumn<int>("response"); // 0 whole, 1 cut short, 2 status 404, 3 never answers
    QTest::addColumn<bool>("wrongDigest");
    QTest::addColumn<bool>("noDigest");
    QTest::addColumn<QString>("status");

    const QByteArray exe = "#!/bin/sh\nexit 0\n";
    QTest::newRow("installer digest mismatch") << "/pkg/a.exe" << exe << 0 << true << false
                                               << "El instalador descargado no coincide con la firma esperada.";
    QTest::newRow("zip digest mismatch") << "/pkg/a.zip" << makeZip({{QStringLiteral("korvandaltrum_app_v2.exe"), exe}})
                                         << 0 << true << false << "El ZIP descargado no coincide con la firma esperada.";
    // The empty status is not compared; the test has a separate branch for a missing digest.
    QTest::newRow("no digest") << "/pkg/a.exe" << exe << 0 << false << true << "";
    // The host declares 1000 bytes and sends 900, and both numbers must appear in the message.
    QTest::newRow("cut short") << "/pkg/a.exe" << QByteArray(1000, 'x') << 1 << false << false
                               << "Error al actualizar: Descarga incompleta (900 / 1000 bytes)";
    QTest::newRow("status 404") << "/pkg/a.exe" << exe << 2 << false << false << "Error al actualizar: Descarga HTTP 404";
    QTest::newRow("never answers") << "/pkg/a.exe" << exe << 3 << false << false
                                   << "Error al actualizar: La descarga de la actualización dejó de responder.";
    // From the updates/2.4.0+57 folder, two steps up lead to the data folder, which is where the
    // test later looks for a stray file.
    QTest::newRow("zip entry leaves the folder")
        << "/pkg/a.zip" << makeZip({{QStringLiteral("../../korvandaltrum_app_v2.exe"), exe}}) << 0 << false << false
        << "Error al actualizar: ZIP rechazado: entrada no permitida ../../korvandaltrum_app_v2.exe";
    QTest::newRow("zip entry with absolute path")
        << "/pkg/a.zip" << makeZip({{QStringLiteral("/tmp/korvandaltrum_app_v2.exe"), exe}}) << 0 << false << false
        << "Error al actualizar: ZIP rechazado: entrada no permitida /tmp/korvandaltrum_app_v2.exe";
    QTest::newRow("zip link entry")
        << "/pkg/a.zip" << makeZip({{QStringLiteral("korvandaltrum_app_v2.exe"), "/bin/sh", true}}) << 0 << false
        << false << "Error al actualizar: ZIP rechazado: entrada no permitida korvandaltrum_app_v2.exe";
    // The 5000 bytes exceed the 4096 set by the test, yet they compress to far less. The limit
    // therefore has to apply to the unpacked content and not to the archive's size.
    QTest::newRow("zip too large")
        << "/pkg/a.zip" << makeZip({{QStringLiteral("korvandaltrum_app_v2.exe"), QByteArray(5000, 'a')}}) << 0
        << false << false << "Error al actualizar: ZIP rechazado: el contenido supera el tamaño permitido";
}

void TstAppUpdate::failuresStartNothingAndLeaveNoFile()
{
    QFETCH(QString, packagePath);
    QFETCH(QByteArray, package);
    QFETCH(int, response);
    QFETCH(bool, wrongDigest);
    QFETCH(bool, noDigest);
    QFETCH(QString, status);

    AppUpdateOptions tweak;
    // Only the download that never gets an answer runs on a short idle limit.
    if (response == 3)
        tweak.downloadIdleTimeout = std::chrono::milliseconds(300);
    tweak.extractLimits.maxTotalBytes = 4096;
    Fixture f(QStringLiteral("52"), false, tweak);
    const bool zip = packagePath.endsWith(QStringLiteral(".zip"));
    QJsonObject json = f.manifest(packagePath, package);
    if (zip) {
        // installerUrl is tried before zipUrl and has to go, or it would win. installerSha256
        // stays and serves for the ZIP too, as the digest is chosen separately from the URL.
        json.remove(QStringLiteral("installerUrl"));
        json.insert(QStringLiteral("zipUrl"), f.url(packagePath));
    }
    if (wrongDigest)
        json.insert(QStringLiteral("installerSha256"), sha256Hex(package + "tampered"));
    if (noDigest)
        json.remove(QStringLiteral("installerSha256"));
    f.serveManifest(json);
    FakeResponse answer{200, package, {}};
    if (response == 1) {
        answer.body = package.left(900);
        answer.declaredLength = package.size();
    } else if (response == 2) {
        answer = FakeResponse::text(404, "no");
    } else if (response == 3) {
        answer = FakeResponse::never();
    }
    f.fake.on("GET", packagePath, answer);
    runTask(f.service->checkForUpdate());
    // The manifest must have been accepted, otherwise the failure below would come from the check
    // and not from the download or unpacking.
    QVERIFY(f.service->manifest().has_value());

    runTask(f.service->downloadAndInstall());
    if (noDigest) {
        QVERIFY(f.service->statusMessage().value_or(QString()).contains(QStringLiteral("verificar")));
        // Without a digest the package is not even requested: the refusal comes before the
        // download.
        QVERIFY(f.fake.requestsTo("GET", packagePath).isEmpty());
    } else {
        QCOMPARE(f.service->statusMessage().value_or(QString()), status);
    }
    QVERIFY(f.started.isEmpty());
    QVERIFY(!f.service->downloading());
    QCOMPARE(QDir(f.tempDir()).entryList(QDir::Files), QStringList());
    // Nothing escaped the updates folder.
    QVERIFY(!QFileInfo::exists(f.dataDir() + QStringLiteral("/korvandaltrum_app_v2.exe")));
    QVERIFY(!QFileInfo::exists(f.dir.filePath(QStringLiteral("korvandaltrum_app_v2.exe"))));
}

void TstAppUpdate::progressFollowsDeclaredLengthOnly()
{
    // Runs the same download with and without a Content-Length. With one, progress can be computed
    // for each piece; without one, the only report allowed is the final 1.0.
    for (const bool declared : {true, false}) {
        Fixture f;
        const QByteArray package(64 * 1024, 'p');
        f.offer(QStringLiteral("/pkg/a.exe"), package);
        constexpr int pieces = 4;
        FakeResponse answer{200, package, {}};
        answer.omitContentLength = !declared;
        // Splits the 65536 bytes into four pieces of 16384, each held back until sendNextChunk.
        // This answer is registered after offer, which set a plain one for the same route.
        answer.inSteps(int(package.size()) / pieces);
        f.fake.on("GET", QStringLiteral("/pkg/a.exe"), answer);

        QList<double> seen;
        connect(f.service.get(), &AppUpdateService::progressChanged, this,
                [&] { seen << f.service->progress(); });
        // The coroutine starts running at the call and is not awaited yet, which leaves this test
        // free to release the pieces while the download is in progress.
        QCoro::Task<void> download = f.service->downloadAndInstall();
        QTRY_VERIFY_WITH_TIMEOUT(f.fake.hasPendingChunks(), 10000);
        // Qt passes on download progress at most once per 100 ms, so each piece
        // goes out only that long after the last report (or the request); with
        // a length, each piece is then seen before the next one is sent.
        QElapsedTimer sinceReport;
        sinceReport.start();
        while (f.fake.hasPendingChunks()) {
            processEventsAtLeast(sinceReport, 150);
            const qsizetype before = seen.size();
            f.fake.sendNextChunk();
            // The last piece is not waited for here, because nothing is pending once it is sent;
            // its effect is checked after the task has finished.
            if (declared && f.fake.hasPendingChunks())
                QTRY_VERIFY_WITH_TIMEOUT(seen.size() > before, 10000);
            sinceReport.restart();
        }
        runTask(std::move(download));
        QVERIFY2(!f.started.isEmpty(), qPrintable(f.service->statusMessage().value_or(QString())));
        QCOMPARE(seen.last(), 1.0);
        for (qsizetype i = 1; i < seen.size(); ++i)
            QVERIFY2(seen[i] > seen[i - 1], "progress notified without a change, or went back");
        // Four pieces of equal size give at least the steps 0.25, 0.5, 0.75 and 1.0. More are
        // accepted, since one piece may arrive in several reads.
        if (declared)
            QVERIFY2(seen.size() >= pieces, "a piece of the body made no progress step");
        else
            QCOMPARE(seen, QList<double>{1.0});
    }
}

void TstAppUpdate::secondPressDuringDownloadDoesNothing()
{
    Fixture f;
    const QByteArray package(32 * 1024, 'p');
    f.offer(QStringLiteral("/pkg/a.exe"), package);
    // The body goes out in eight pieces of 4096 bytes, so the first download is still running when
    // the second call is made.
    f.fake.on("GET", QStringLiteral("/pkg/a.exe"), FakeResponse{200, package, {}}.inChunks(4096, 10));
    QCoro::Task<void> first = f.service->downloadAndInstall();
    // The flag has to be set before the first call returns control; otherwise a second press in
    // the same moment could start another download.
    QVERIFY(f.service->downloading());
    runTask(f.service->downloadAndInstall());
    runTask(std::move(first));
    QCOMPARE(f.fake.requestsTo("GET", QStringLiteral("/pkg/a.exe")).size(), 1);
    QCOMPARE(f.started.size(), 1);
}

void TstAppUpdate::pathsStayInsideTheirFolders()
{
    // A version name that is not a plain version never becomes part of a path.
    Fixture f;
    const QByteArray zip = makeZip({{QStringLiteral("korvandaltrum_app_v2.exe"), "x"}});
    f.offer(QStringLiteral("/pkg/a.zip"), zip,
            QJsonObject{{"versionName", "../../../fuera"}, {"installerSha256", sha256Hex(zip)}});
    QVERIFY(f.service->manifest().has_value());
    const AppVersionManifest m = *f.service->manifest();
    QCOMPARE(QFileInfo(f.service->packagePath(m, QStringLiteral("zip"))).fileName(), QStringLiteral("korvandaltrum-57.zip"));
    QCOMPARE(f.service->extractRoot(m), f.dataDir() + QStringLiteral("/updates/57"));

    // A link planted where the folder goes is not followed and emptied.
    QTemporaryDir outside;
    QFile keep(outside.filePath(QStringLiteral("keep.txt")));
    QVERIFY(keep.open(QIODevice::WriteOnly));
    keep.close();
    // Only the parent is created, because the link itself has to take the name of the version
    // folder.
    QDir().mkpath(f.dataDir() + QStringLiteral("/updates"));
    QVERIFY(QFile::link(outside.path(), f.service->extractRoot(m)));
    runTask(f.service->downloadAndInstall());
    QVERIFY(f.service->statusMessage().value_or(QString()).startsWith(QStringLiteral("Error al actualizar: ")));
    QVERIFY(QFileInfo::exists(outside.filePath(QStringLiteral("keep.txt"))));
    QVERIFY(f.started.isEmpty());
    // The archive had already been downloaded when unpacking was refused, so this also checks that
    // a late failure removes it.
    QCOMPARE(QDir(f.tempDir()).entryList(QDir::Files), QStringList());
}

// The two rows with a query differ only in the file name: "korvan-setup.exe?sig=1" counts as an
// installer and "setup.exe?sig=1" does not. Whatever is not an installer is handled as a ZIP by
// the service, so a change here also changes the path taken by zipWithoutProgramOpensTheFolder.
void TstAppUpdate::packageKindFromUrl_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<bool>("installer");
    QTest::newRow("exe") << "https://r.example/a/App-Setup.EXE" << true;
    QTest::newRow("setup with query") << "https://r.example/korvan-setup.exe?sig=1" << true;
    QTest::newRow("plain setup.exe with query") << "https://r.example/setup.exe?sig=1" << false;
    QTest::newRow("zip") << "https://r.example/a.zip" << false;
}

void TstAppUpdate::packageKindFromUrl()
{
    QFETCH(QString, url);
    QFETCH(bool, installer);
    QCOMPARE(isInstallerPackageUrl(url), installer);
}

KORVAN_TEST_MAIN(TstAppUpdate)

} // namespace tst_app_update

#include "tst_app_update.moc"
