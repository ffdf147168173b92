/*
 * Checks once per run for a newer release, then downloads and starts it on request.
 * checkForUpdate() reads the manifest and sets the update kind from the build numbers.
 * downloadAndInstall() streams the package to a file while hashing it, compares the digest with
 * the manifest's, and then opens the installer, or unpacks the ZIP and starts the program inside.
 * The outcome reaches the interface through the properties and their change signals. The work is
 * done in coroutines, so the service may be destroyed while one of them waits.
 */
#include "services/app_update/app_update_service.h"

#include "config/build_config.h"
#include "core/api/http.h"
#include "core/async/abort_scope.h"
#include "core/async/alive_guard.h"
#include "core/io/file_worker.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QIODevice>
#include <QJsonDocument>
#include <QPointer>
#include <QProcess>
#include <QRegularExpression>
#include <QScopedPointer>
#include <QStandardPaths>
#include <QTimer>

#include <algorithm>
#include <memory>

namespace {

const QString kDefaultExeName = QStringLiteral("korvandaltrum_app_v2.exe");
// The toolkit's own helper programs are never the release's program.
const QString kToolkitName = QStringLiteral("qt");

// The package file: written as it streams in, hashed on the way, so the digest
// needs no second read and the package is never held whole in memory.
class HashingFileSink : public QIODevice
{
public:
    explicit HashingFileSink(const QString &path) : m_file(path), m_hash(QCryptographicHash::Sha256) {}

    bool openForWriting()
    {
        if (!m_file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return false;
        // The sink has an open state of its own beside the file's; without it QIODevice would
        // refuse each write.
        return open(QIODevice::WriteOnly);
    }

    void close() override
    {
        if (m_file.isOpen()) {
            // Flushed by hand because QFile's close() returns nothing: a full disk may show only
            // here. So failed() gives its final answer only after close().
            if (!m_file.flush())
                m_failed = true;
            m_file.close();
        }
        QIODevice::close();
    }

    bool failed() const { return m_failed; }
    qint64 received() const { return m_received; }
    QString hexDigest() const { return QString::fromLatin1(m_hash.result().toHex()); }

protected:
    qint64 readData(char *, qint64) override { return -1; }
    qint64 writeData(const char *data, qint64 size) override
    {
        // After one failed write the rest are refused, so the hash and the count cover only bytes
        // that the file took in full.
        if (m_failed || m_file.write(data, size) != size) {
            m_failed = true;
            return -1;
        }
        m_hash.addData(QByteArrayView(data, size));
        m_received += size;
        return size;
    }

private:
    QFile m_file;
    QCryptographicHash m_hash;
    qint64 m_received = 0;
    bool m_failed = false;
};

// Used for cleaning up: a file that is already gone is no error, and a failed removal is not
// reported.
void safeDelete(const QString &path)
{
    if (!path.isEmpty() && QFileInfo::exists(path))
        QFile::remove(path);
}

// On Windows this changes nothing; elsewhere a downloaded program needs it to start.
void makeExecutable(const QString &path)
{
    // Adds to the permissions the file has, without taking any away.
    QFile::setPermissions(path, QFile::permissions(path) | QFile::ExeOwner | QFile::ReadOwner);
}

// versionName joins file and folder names only when it is a plain version.
bool isPlainVersionName(const QString &name)
{
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9._-]+$"));
    // "2.4.0-beta" passes; "../x" fails on the slash and "1..2" on the double dot, which the
    // pattern alone would let through.
    return plain.match(name).hasMatch() && !name.contains(QLatin1String(".."));
}

// Version 2.4.0 with code 57 gives "2.4.0+57", or just "57" when the name is not plain. The
// package file and the extraction folder both use this label.
QString versionLabel(const AppVersionManifest &manifest)
{
    if (isPlainVersionName(manifest.versionName()))
        return manifest.versionName() + QLatin1Char('+') + QString::number(manifest.versionCode());
    return QString::number(manifest.versionCode());
}

AppPackageInfo buildPackageInfo()
{
    return {QStringLiteral(KORVAN_APP_VERSION), QStringLiteral(KORVAN_APP_BUILD_NUMBER)};
}

bool defaultStartDetached(const QString &program, const QStringList &arguments, const QString &workingDirectory)
{
    return QProcess::startDetached(program, arguments, workingDirectory);
}

HttpRequest manifestRequest(const QUrl &url, std::chrono::milliseconds deadline)
{
    HttpRequest request;
    request.url = url;
    request.headers = {{"Accept", "application/json"}};
    request.deadline = deadline;
    request.timeoutMessage = QStringLiteral("El manifiesto de versiones tardó demasiado en responder.");
    // Only the release host: a redirect elsewhere is a failed check.
    request.followRedirects = false;
    return request;
}

QString packageTimeoutMessage()
{
    return QStringLiteral("La descarga de la actualización dejó de responder.");
}

QString incompleteMessage(qint64 received, qint64 expected)
{
    return QStringLiteral("Descarga incompleta (%1 / %2 bytes)").arg(received).arg(expected);
}

QString describeForUser(const std::exception_ptr &error)
{
    // Rethrowing is the only way to get at the type behind an exception_ptr. The last handler is
    // empty on purpose: an unknown type falls through to the general text below.
    try {
        std::rethrow_exception(error);
    } catch (const AppException &e) {
        return e.message();
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
    }
    return QStringLiteral("error desconocido");
}

} // namespace

QString appUpdateKindName(AppUpdateKind kind)
{
    // There is no default case, so that a compiler can point out a kind added later; the return
    // after the switch covers values outside the enum.
    switch (kind) {
    case AppUpdateKind::none: return QStringLiteral("none");
    case AppUpdateKind::soft: return QStringLiteral("soft");
    case AppUpdateKind::force: return QStringLiteral("force");
    }
    return {};
}

bool isInstallerPackageUrl(const QString &packageUrl)
{
    const QString lower = packageUrl.toLower();
    // The second test also finds an installer whose URL goes on after the file name, as in
    // "app-setup.exe?v=2". The answer decides between running the package and unpacking it.
    return lower.endsWith(QLatin1String(".exe")) || lower.contains(QLatin1String("-setup.exe"));
}

std::optional<QString> findWindowsExe(const QString &folder, const QString &programName)
{
    // Lists only the folder itself, not its subfolders, so the program has to lie at the top of
    // the unpacked package.
    const QFileInfoList entries =
        QDir(folder).entryInfoList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Unsorted);
    for (const QFileInfo &entry : entries) {
        if (entry.fileName().compare(programName, Qt::CaseInsensitive) == 0)
            return entry.absoluteFilePath();
    }
    // Second choice, when no file has the expected name: an .exe without "qt" in its name.
    for (const QFileInfo &entry : entries) {
        const QString lower = entry.fileName().toLower();
        if (lower.endsWith(QLatin1String(".exe")) && !lower.contains(kToolkitName))
            return entry.absoluteFilePath();
    }
    return std::nullopt;
}

AppUpdateService::AppUpdateService(Options options, QObject *parent) : QObject(parent), m_options(std::move(options))
{
    // Only the options left unset are filled in, so a caller can put its own package info, folders
    // or launcher in their place.
    if (!m_options.packageInfo)
        m_options.packageInfo = buildPackageInfo;
    if (m_options.tempDir.isEmpty())
        m_options.tempDir = QDir::tempPath();
    if (m_options.appDataDir.isEmpty())
        m_options.appDataDir = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    if (!m_options.startDetached)
        m_options.startDetached = defaultStartDetached;
}

AppUpdateService &AppUpdateService::instance()
{
    // Lives as long as the application; never disposed before it.
    static QPointer<AppUpdateService> service;
    // The application object owns the service. The QPointer turns null when the service is
    // deleted, so a later call does not return a dangling reference.
    if (!service)
        service = new AppUpdateService({}, QCoreApplication::instance());
    return *service;
}

QCoro::Task<void> AppUpdateService::checkForUpdate()
{
    // Set before anything can fail: a failed check is not repeated during this run.
    if (m_checkStarted)
        co_return;
    m_checkStarted = true;
    const AliveGuard alive(this);
    try {
        const AppPackageInfo info = m_options.packageInfo();
        m_localVersionName = info.versionName;
        // Stays empty when the build number is not an integer; applyKind() then offers nothing.
        m_localVersionCode = parseIntegerLiteral(info.buildNumber);
        if (!m_localVersionCode)
            qDebug().noquote() << QStringLiteral("[AppUpdate] número de compilación local ilegible: \"%1\"; no se "
                                                 "fuerza ninguna actualización")
                                      .arg(info.buildNumber);

        if (m_options.manifestUrl.scheme() != QLatin1String("https"))
            throw AppException(QStringLiteral("la dirección del manifiesto no es https"));
        HttpRequest request = manifestRequest(m_options.manifestUrl, m_options.manifestTimeout);
        const HttpResponse response = co_await sendHttp(std::move(request));
        if (!alive)
            co_return;
        if (response.status != 200) {
            qDebug().noquote() << QStringLiteral("[AppUpdate] manifiesto HTTP %1").arg(response.status);
            co_return;
        }
        const QJsonDocument document = QJsonDocument::fromJson(response.body);
        if (!document.isObject())
            throw ManifestFormatException(QStringLiteral("app-version.json no es un objeto JSON"));
        const AppVersionManifest manifest = AppVersionManifest::fromJson(document.object());
        // Compared without regard to case. A manifest for another platform is no error, just not
        // ours.
        if (manifest.platform().toLower() != QLatin1String("windows")) {
            qDebug().noquote() << QStringLiteral("[AppUpdate] platform ignorada: %1 (esperaba windows)")
                                      .arg(manifest.platform());
            co_return;
        }
        // Only a package on the release host (or the origin set beside it) is offered.
        if (!isOnOrigin(QUrl(manifest.packageUrl()), m_options.packageOrigins)) {
            qDebug().noquote() << QStringLiteral("[AppUpdate] paquete fuera del servidor de versiones: %1")
                                      .arg(manifest.packageUrl());
            co_return;
        }
        // The update is still offered; only the paths change, since versionLabel() then falls back
        // to the number.
        if (!isPlainVersionName(manifest.versionName()))
            qDebug().noquote() << QStringLiteral("[AppUpdate] versionName no apto para rutas; los archivos usan solo "
                                                 "el número: ")
                                      + manifest.versionName();
        // Set before the kind, so whoever reacts to kindChanged already finds the manifest it
        // refers to.
        setManifest(manifest);
        applyKind(manifest);
        qDebug().noquote() << QStringLiteral("[AppUpdate] local=%1 remote=%2 min=%3 kind=AppUpdateKind.%4")
                                  .arg(m_localVersionCode ? QString::number(*m_localVersionCode)
                                                          : QStringLiteral("desconocido"))
                                  .arg(manifest.versionCode())
                                  .arg(manifest.minSupportedVersionCode())
                                  .arg(appUpdateKindName(m_kind));
    } catch (...) {
        // A failed check is only logged: it sets no status message and is not passed on to the
        // awaiting caller.
        qDebug().noquote() << QStringLiteral("[AppUpdate] checkForUpdate error: ")
                                  + describeException(std::current_exception());
    }
}

// Compares the local build with both limits. With a minimum of 50 and a current version of 60,
// build 49 must update, 55 may, and 60 or above has nothing to do. The minimum is tested first
// because a build below it is normally below the current version too.
void AppUpdateService::applyKind(const AppVersionManifest &manifest)
{
    // An unknown build number compares with nothing: it must not force an update by itself.
    if (!m_localVersionCode) {
        setKind(AppUpdateKind::none);
        return;
    }
    const qint64 local = *m_localVersionCode;
    if (local < manifest.minSupportedVersionCode()) {
        // A dismissal holds only for optional updates, so it is dropped once the update becomes
        // mandatory.
        m_softDismissed = false;
        setKind(AppUpdateKind::force);
    } else if (local < manifest.versionCode()) {
        setKind(m_softDismissed ? AppUpdateKind::none : AppUpdateKind::soft);
    } else {
        setKind(AppUpdateKind::none);
    }
}

void AppUpdateService::dismissSoftUpdate()
{
    // A forced update cannot be dismissed.
    if (m_kind != AppUpdateKind::soft)
        return;
    m_softDismissed = true;
    setKind(AppUpdateKind::none);
}

QCoro::Task<void> AppUpdateService::downloadAndInstall()
{
    if (!m_manifest) {
        setStatusMessage(QStringLiteral("No hay información de la nueva versión."));
        co_return;
    }
    // One download at a time: a second call returns at once and leaves the running one alone.
    if (m_downloading)
        co_return;
    // A copy, because the member could be replaced while this coroutine waits.
    const AppVersionManifest manifest = *m_manifest;
    // A package is only ever started after its digest matched the manifest's.
    if (!manifest.sha256()) {
        setStatusMessage(QStringLiteral("No se puede verificar la actualización: el manifiesto no trae la firma "
                                        "SHA-256 del paquete. Contacta a soporte."));
        co_return;
    }
    // Set before the first wait, so that a second call already sees it.
    setDownloading(true);
    setProgress(0.0);
    setStatusMessage(QStringLiteral("Descargando actualización…"));
    const AliveGuard alive(this);
    // The error is kept and handled after the try block, so that the check for a destroyed service
    // comes before any use of its members, on success and on failure alike.
    std::exception_ptr failure;
    try {
        co_await downloadAndInstallWindows(manifest);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!alive)
        co_return;
    if (failure) {
        qDebug().noquote() << QStringLiteral("[AppUpdate] downloadAndInstall error: ") + describeException(failure);
        setStatusMessage(QStringLiteral("Error al actualizar: ") + describeForUser(failure));
    }
    // Cleared after a failure too, which lets the user try again. The last status message stays.
    setDownloading(false);
}

// The manifest is taken by value so that the coroutine has its own copy across its waits. The
// digest is compared in the install step, not during the download.
QCoro::Task<void> AppUpdateService::downloadAndInstallWindows(AppVersionManifest manifest)
{
    const bool installer = isInstallerPackageUrl(manifest.packageUrl());
    const Download download =
        co_await downloadPackage(manifest, installer ? QStringLiteral("exe") : QStringLiteral("zip"));
    if (installer)
        installFromInstaller(manifest, download);
    else
        co_await installFromZip(manifest, download);
}

void AppUpdateService::installFromInstaller(const AppVersionManifest &manifest, const Download &download)
{
    try {
        setStatusMessage(QStringLiteral("Verificando archivo…"));
        // A case-sensitive comparison: hexDigest() gives lower-case hex, so the manifest's value
        // must be lower-case as well. The value is present, because downloadAndInstall() refuses a
        // manifest without one.
        if (download.sha256 != *manifest.sha256()) {
            safeDelete(download.path);
            setStatusMessage(QStringLiteral("El instalador descargado no coincide con la firma esperada."));
            // A mismatch is told through the status message and not thrown, so
            // downloadAndInstall() does not write its own error over it.
            return;
        }
        setStatusMessage(QStringLiteral("Abriendo instalador…"));
        makeExecutable(download.path);
        if (!start(download.path, {}, {}))
            throw AppException(QStringLiteral("No se pudo abrir el instalador ") + download.path);
        setStatusMessage(QStringLiteral("Instalador abierto. Sigue la instalación y cierra esta ventana."));
    } catch (...) {
        // Removed only when the start failed; after a good start the file has to stay, since it is
        // the running installer.
        safeDelete(download.path);
        throw;
    }
}

QCoro::Task<void> AppUpdateService::installFromZip(AppVersionManifest manifest, Download download)
{
    const AliveGuard alive(this);
    std::exception_ptr failure;
    try {
        setStatusMessage(QStringLiteral("Verificando archivo…"));
        if (download.sha256 != *manifest.sha256()) {
            // Nothing is unpacked on a mismatch; control goes on to the shared removal of the ZIP
            // below.
            setStatusMessage(QStringLiteral("El ZIP descargado no coincide con la firma esperada."));
        } else {
            setStatusMessage(QStringLiteral("Extrayendo…"));
            const QString root = preparedExtractRoot(manifest);
            const QString zipPath = download.path;
            const ZipExtractLimits limits = m_options.extractLimits;
            // Captures copies and not the service, so the unpacking does not depend on the service
            // still being there.
            std::function<bool()> work = [zipPath, root, limits] {
                extractZipSafely(zipPath, root, limits);
                return true;
            };
            co_await runFileWork<bool>(std::move(work));
            if (!alive)
                co_return;
            // The manifest may name the program; otherwise the default name is looked for. In both
            // cases findWindowsExe() may settle for another .exe.
            const std::optional<QString> exe = findWindowsExe(root, manifest.exeName().value_or(kDefaultExeName));
            if (!exe) {
                setStatusMessage(QStringLiteral("No se encontró el ejecutable en el ZIP. Ábrelo desde: ")
                                 + QDir::toNativeSeparators(root));
#ifdef Q_OS_WIN
                const QString fileManager = QStringLiteral("explorer.exe");
#else
                const QString fileManager = QStringLiteral("xdg-open");
#endif
                // The unpacked folder is opened so the user can look for the program. If that
                // fails too, it is only logged, since the message above already gives the path.
                if (!start(fileManager, {QDir::toNativeSeparators(root)}, {}))
                    qDebug().noquote() << QStringLiteral("[AppUpdate] no se pudo abrir la carpeta ") + root;
            } else {
                setStatusMessage(QStringLiteral("Abriendo la nueva versión…"));
                makeExecutable(*exe);
                // The new program starts with its own folder as working directory, not the one of
                // the running program.
                if (!start(*exe, {}, QFileInfo(*exe).absolutePath()))
                    throw AppException(QStringLiteral("No se pudo abrir ") + *exe);
                setStatusMessage(QStringLiteral("Nueva versión abierta. Puedes cerrar esta ventana."));
            }
        }
    } catch (...) {
        // Kept instead of thrown on, so that the ZIP is removed before the error reaches the
        // caller.
        failure = std::current_exception();
    }
    // The ZIP goes whatever happened; the unpacked folder stays, the new program runs from it.
    safeDelete(download.path);
    if (failure)
        std::rethrow_exception(failure);
}

// Streams the package into the temporary folder and returns its path and digest. It checks status,
// write errors and length, but does not compare the digest; the install step must do that before
// using the file. When a transfer fails, the partial file is removed before the error goes on.
QCoro::Task<AppUpdateService::Download> AppUpdateService::downloadPackage(AppVersionManifest manifest,
                                                                           QString extension)
{
    const QString path = packagePath(manifest, extension);
    // Clears what an earlier attempt for the same version may have left under this name.
    safeDelete(path);
    const QUrl url(manifest.packageUrl());
    // Checked again right before the request, since this is the address that is really fetched.
    if (!isOnOrigin(url, m_options.packageOrigins))
        throw PackageHttpException(QStringLiteral("El paquete no viene del servidor de versiones."), url);

    HashingFileSink sink(path);
    if (!sink.openForWriting())
        throw AppException(QStringLiteral("No se pudo crear el archivo ") + path);

    // The limit restarts with every chunk: it covers the wait for the reply
    // and a transfer that stops sending.
    auto scope = AbortScope::createNested();
    // Tells an abort by the timer from other failures, which would otherwise look alike in the
    // handler below.
    bool stalled = false;
    std::unique_ptr<QTimer, QScopedPointerDeleteLater> idle(new QTimer);
    idle->setSingleShot(true);
    QObject::connect(idle.get(), &QTimer::timeout, [&stalled, scope] {
        // Set before the abort, which may already run code that reads it.
        stalled = true;
        scope->abort();
    });
    const std::chrono::milliseconds idleLimit = m_options.downloadIdleTimeout;
    idle->start(idleLimit);

    // Zero means that the size is not known; the length checks below are then skipped.
    qint64 expected = 0;
    QTimer *idleTimer = idle.get();
    std::function<void(qint64, qint64)> onProgress = [this, &expected, idleTimer, idleLimit](qint64 received,
                                                                                         qint64 total) {
        idleTimer->start(idleLimit);
        // With an unknown total the timer still restarts, but the progress stays where it is.
        if (total >= 1) {
            expected = total;
            // 50 of 200 bytes give 0.25; the clamp keeps the value at 1.0 if more arrives than was
            // announced.
            setProgress(std::clamp(double(received) / double(total), 0.0, 1.0));
        }
    };
    HttpRequest request;
    request.url = url;
    request.sink = &sink;
    // The package host was checked; a redirect elsewhere is a failed download.
    request.followRedirects = false;
    // The idle limit above bounds the transfer; this only caps it as a whole.
    request.deadline = std::chrono::hours(24);
    request.progress = onProgress;

    std::exception_ptr failure;
    HttpResponse response;
    try {
        QCoro::Task<HttpResponse> sending = sendHttpInScope(scope, std::move(request));
        response = co_await std::move(sending);
    } catch (...) {
        failure = std::current_exception();
    }
    // Stopped first, so that a late timeout cannot mark a finished transfer as stalled.
    idle->stop();
    // Must come before the checks: closing can still turn up a write error, and Windows does not
    // remove a file that is open.
    sink.close();
    try {
        if (failure) {
            // Asked first, because a stalled transfer is usually short as well and would be
            // reported as incomplete.
            if (stalled)
                throw TimeoutException(packageTimeoutMessage());
            // A connection that closes early is a short body, told as such.
            if (expected > 0 && sink.received() != expected)
                throw PackageHttpException(incompleteMessage(sink.received(), expected), url);
            std::rethrow_exception(failure);
        }
        // The body of an error page has gone into the sink too; the handler below deletes it.
        if (response.status != 200)
            throw PackageHttpException(QStringLiteral("Descarga HTTP %1").arg(response.status), url);
        // Checked before the length, since a failed write also leaves the count short and would be
        // blamed on the connection.
        if (sink.failed())
            throw AppException(QStringLiteral("No se pudo escribir el archivo ") + path);
        bool ok = false;
        // The header, when it holds a positive number, takes the place of the total from the
        // progress callback. With 1000 declared and 900 received, the download fails as
        // incomplete.
        const qint64 declared = response.header("Content-Length").trimmed().toLongLong(&ok);
        if (ok && declared > 0)
            expected = declared;
        if (expected > 0 && expected != sink.received())
            throw PackageHttpException(incompleteMessage(sink.received(), expected), url);
    } catch (...) {
        safeDelete(path);
        throw;
    }
    // Also completes the progress when the size was unknown and nothing was shown on the way.
    setProgress(1.0);
    Download result{path, sink.hexDigest()};
    co_return result;
}

// For version 2.4.0 with code 57 and a ZIP the name is korvandaltrum-2.4.0+57.zip.
QString AppUpdateService::packagePath(const AppVersionManifest &manifest, const QString &extension) const
{
    return QDir(m_options.tempDir).filePath(QStringLiteral("korvandaltrum-") + versionLabel(manifest)
                                            + QLatin1Char('.') + extension);
}

QString AppUpdateService::updatesRoot() const
{
    return QDir(m_options.appDataDir).filePath(QStringLiteral("updates"));
}

// One folder per version, so unpacking a new one does not touch the folder an older one may be
// running from.
QString AppUpdateService::extractRoot(const AppVersionManifest &manifest) const
{
    return QDir(updatesRoot()).filePath(versionLabel(manifest));
}

// Empties and recreates the extraction folder, but only one that really lies
// inside the updates folder (a link planted there could point anywhere).
QString AppUpdateService::preparedExtractRoot(const AppVersionManifest &manifest) const
{
    const QString root = updatesRoot();
    if (!QDir().mkpath(root))
        throw AppException(QStringLiteral("No se pudo crear la carpeta ") + root);
    // Links are resolved on both sides, so the comparison below is between real locations and not
    // between spellings.
    const QString canonicalRoot = QFileInfo(root).canonicalFilePath();
    const QString folder = extractRoot(manifest);
    const QFileInfo existing(folder);
    // exists() follows a link and is false when its target is missing, so links are asked about
    // separately.
    if (existing.exists() || existing.isSymLink()) {
        const QString canonical = existing.canonicalFilePath();
        // The slash matters: without it, a folder such as "updates-old" would pass as lying inside
        // "updates".
        if (existing.isSymLink() || canonicalRoot.isEmpty()
            || !canonical.startsWith(canonicalRoot + QLatin1Char('/')))
            throw AppException(QStringLiteral("La carpeta de la actualización no está dentro de ") + root);
        // A plain file under this name has to go as well, or the folder could not be created.
        if (existing.isDir())
            QDir(folder).removeRecursively();
        else
            QFile::remove(folder);
    }
    if (!QDir().mkpath(folder))
        throw AppException(QStringLiteral("No se pudo crear la carpeta ") + folder);
    // Checked again on the folder just created; this resolved path is the one the ZIP is unpacked
    // into.
    const QString canonical = QFileInfo(folder).canonicalFilePath();
    if (!canonical.startsWith(canonicalRoot + QLatin1Char('/')))
        throw AppException(QStringLiteral("La carpeta de la actualización no está dentro de ") + root);
    return canonical;
}

bool AppUpdateService::start(const QString &program, const QStringList &arguments,
                             const QString &workingDirectory) const
{
    return m_options.startDetached(program, arguments, workingDirectory);
}

void AppUpdateService::setKind(AppUpdateKind kind)
{
    // As in the setters below, an unchanged value sends no signal. The member is stored before the
    // signal, so a slot that reads it back gets the new value.
    if (m_kind == kind)
        return;
    m_kind = kind;
    emit kindChanged();
}

void AppUpdateService::setManifest(const AppVersionManifest &manifest)
{
    // An empty optional equals no manifest, so the first one set is always announced.
    if (m_manifest == manifest)
        return;
    m_manifest = manifest;
    emit manifestChanged();
}

void AppUpdateService::setDownloading(bool downloading)
{
    if (m_downloading == downloading)
        return;
    m_downloading = downloading;
    emit downloadingChanged();
}

void AppUpdateService::setProgress(double progress)
{
    // An exact comparison is enough here: it only filters out repeats, such as a second 1.0 at the
    // end of a download.
    if (m_progress == progress)
        return;
    m_progress = progress;
    emit progressChanged();
}

void AppUpdateService::setStatusMessage(const QString &message)
{
    if (m_statusMessage == message)
        return;
    m_statusMessage = message;
    emit statusMessageChanged();
}
