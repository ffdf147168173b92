#pragma once

#include <QList>
#include <QString>
#include <QUrl>

// Where releases come from, fixed when the program is built
// (KORVAN_RELEASE_BASE_URL, KORVAN_RELEASE_PACKAGE_BASE_URL). Not a user setting.
class AppReleasesConfig
{
public:
    AppReleasesConfig() = delete;

    // The release manifest on the release host.
    static QUrl manifestUrl();
    // The https origins a package may be downloaded from: the release host,
    // and the second origin when one was set at build time.
    static QList<QUrl> packageOrigins();

    static constexpr const char *kDefaultReleaseBaseUrl = "https://releases.korvandaltrum.pe";
    static constexpr const char *kManifestPath = "/windows/app-version.json";
};

// True when `url` is https with the scheme, host and port of one of `origins`.
bool isOnOrigin(const QUrl &url, const QList<QUrl> &origins);
