#pragma once

#include "core/io/zip_extract.h"
#include "services/app_update/app_releases_config.h"
#include "services/app_update/app_version_manifest.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>
#include <optional>

// The verdict of an update check.
enum class AppUpdateKind { none, soft, force };

// "none", "soft" or "force".
QString appUpdateKindName(AppUpdateKind kind);

// The running program's version text and build number (text, as the
// platform reports it).
struct AppPackageInfo
{
    QString versionName;
    QString buildNumber;
};

// The package download failed at the HTTP level; carries the package URL.
class PackageHttpException : public AppException
{
public:
    PackageHttpException(QString message, QUrl url) : AppException(std::move(message)), m_url(std::move(url)) {}
    const QUrl &url() const { return m_url; }

private:
    QUrl m_url;
};

// An installer when the lower-cased URL ends with ".exe" or contains
// "-setup.exe" (a query after the file name does not matter); else a ZIP.
bool isInstallerPackageUrl(const QString &packageUrl);

using AppProcessStarter = std::function<bool(const QString &program, const QStringList &arguments,
                                           const QString &workingDirectory)>;

// How the update service is wired; the defaults are the program's own.
struct AppUpdateOptions
{
    QUrl manifestUrl = AppReleasesConfig::manifestUrl();
    QList<QUrl> packageOrigins = AppReleasesConfig::packageOrigins();
    std::function<AppPackageInfo()> packageInfo;  // empty: the build's own
    QString tempDir;                              // empty: the system's temporary folder
    QString appDataDir;                           // empty: the per-user application data folder
    std::chrono::milliseconds manifestTimeout{15000};
    // The package reply must begin, and then keep sending, within this limit.
    std::chrono::milliseconds downloadIdleTimeout{900000};
    AppProcessStarter startDetached;                 // empty: QProcess::startDetached
    ZipExtractLimits extractLimits;
};

// The self-update of the program: one check per process against the release
// manifest, the verdict, and on request the download, digest check and
// detached start of the new release. Values notify only when they change.
class AppUpdateService : public QObject
{
    Q_OBJECT
public:
    using Options = AppUpdateOptions;

    explicit AppUpdateService(Options options = {}, QObject *parent = nullptr);

    // The process-wide service, created on first use and never disposed.
    static AppUpdateService &instance();

    AppUpdateKind kind() const { return m_kind; }
    const std::optional<AppVersionManifest> &manifest() const { return m_manifest; }
    bool downloading() const { return m_downloading; }
    double progress() const { return m_progress; }
    const std::optional<QString> &statusMessage() const { return m_statusMessage; }
    bool checkStarted() const { return m_checkStarted; }
    // None while unknown: before the check, or when the build number does not parse.
    std::optional<qint64> localVersionCode() const { return m_localVersionCode; }
    const QString &localVersionName() const { return m_localVersionName; }

    // Runs the check once per process; later calls do nothing. Never fails.
    QCoro::Task<void> checkForUpdate();
    // Postpones a soft update for the rest of the run.
    void dismissSoftUpdate();
    // Downloads, verifies and starts the offered package; errors end up in
    // statusMessage. Never fails.
    QCoro::Task<void> downloadAndInstall();

    // The folder a ZIP release is unpacked into.
    QString extractRoot(const AppVersionManifest &manifest) const;
    // The temporary file a package is downloaded to.
    QString packagePath(const AppVersionManifest &manifest, const QString &extension) const;

signals:
    void kindChanged();
    void manifestChanged();
    void downloadingChanged();
    void progressChanged();
    void statusMessageChanged();

private:
    struct Download
    {
        QString path;
        QString sha256;
    };

    void applyKind(const AppVersionManifest &manifest);
    QCoro::Task<void> downloadAndInstallWindows(AppVersionManifest manifest);
    QCoro::Task<Download> downloadPackage(AppVersionManifest manifest, QString extension);
    QCoro::Task<void> installFromZip(AppVersionManifest manifest, Download download);
    void installFromInstaller(const AppVersionManifest &manifest, const Download &download);
    QString updatesRoot() const;
    QString preparedExtractRoot(const AppVersionManifest &manifest) const;
    bool start(const QString &program, const QStringList &arguments, const QString &workingDirectory) const;

    void setKind(AppUpdateKind kind);
    void setManifest(const AppVersionManifest &manifest);
    void setDownloading(bool downloading);
    void setProgress(double progress);
    void setStatusMessage(const QString &message);

    Options m_options;
    AppUpdateKind m_kind = AppUpdateKind::none;
    std::optional<AppVersionManifest> m_manifest;
    bool m_downloading = false;
    double m_progress = 0.0;
    std::optional<QString> m_statusMessage;
    bool m_checkStarted = false;
    bool m_softDismissed = false;
    std::optional<qint64> m_localVersionCode;
    QString m_localVersionName;
};

// The program to start in an unpacked release: among the folder's own files
// (not its subfolders), the first whose name equals `programName` ignoring
// case; else the first ".exe" whose name lacks the toolkit's name; else none.
std::optional<QString> findWindowsExe(const QString &folder, const QString &programName);
