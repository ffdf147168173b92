/*
 * Picks the service's two origins: the trimmed build-time setting, or the header's default when
 * that is blank. Only the REST origin can be overridden at run time.
 */
#include "config/api_config.h"

#include "config/build_config.h"

namespace {
// Built on first use, so static initialisation order does not matter.
QString &testBaseUrl()
{
    static QString url;
    return url;
}

QString orDefault(const char *setting, const char *fallback)
{
    const QString value = QString::fromUtf8(setting).trimmed();
    return value.isEmpty() ? QString::fromUtf8(fallback) : value;
}
} // namespace

void ApiConfig::setBaseUrlForTests(const QString &baseUrl)
{
    testBaseUrl() = baseUrl.trimmed();
}

QString ApiConfig::baseUrl()
{
    if (!testBaseUrl().isEmpty())
        return testBaseUrl();
    return orDefault(KORVAN_API_BASE_URL_SETTING, kDefaultBaseUrl);
}

QString ApiConfig::resetBaseUrl()
{
    return orDefault(KORVAN_PASSWORD_RESET_BASE_URL_SETTING, kDefaultResetBaseUrl);
}
