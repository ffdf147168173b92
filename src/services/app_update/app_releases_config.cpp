/*
 * Works out the release addresses from the build settings and checks whether a URL belongs to one
 * of them. The manifest and the first package origin share the same base, so they move together
 * when it is changed.
 */
#include "services/app_update/app_releases_config.h"

#include "config/build_config.h"

namespace {

QString trimmedOrigin(const char *setting)
{
    QString value = QString::fromUtf8(setting).trimmed();
    // The manifest path starts with a slash, so a base ending in one would give two.
    while (value.endsWith(QLatin1Char('/')))
        value.chop(1);
    return value;
}

QString releaseBase()
{
    const QString value = trimmedOrigin(KORVAN_RELEASE_BASE_URL_SETTING);
    return value.isEmpty() ? QString::fromUtf8(AppReleasesConfig::kDefaultReleaseBaseUrl) : value;
}

} // namespace

QUrl AppReleasesConfig::manifestUrl()
{
    return QUrl(releaseBase() + QString::fromUtf8(kManifestPath));
}

QList<QUrl> AppReleasesConfig::packageOrigins()
{
    QList<QUrl> origins{QUrl(releaseBase())};
    const QString second = trimmedOrigin(KORVAN_RELEASE_PACKAGE_BASE_URL_SETTING);
    if (!second.isEmpty())
        origins << QUrl(second);
    return origins;
}

bool isOnOrigin(const QUrl &url, const QList<QUrl> &origins)
{
    if (!url.isValid() || url.scheme() != QLatin1String("https") || url.host().isEmpty())
        return false;
    for (const QUrl &origin : origins) {
        if (origin.scheme() == QLatin1String("https")
            && origin.host().compare(url.host(), Qt::CaseInsensitive) == 0 && origin.port(443) == url.port(443))
            return true;
    }
    return false;
}
