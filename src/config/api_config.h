#pragma once

#include <QString>

// The service origins fixed when the program is built
// (KORVAN_API_BASE_URL, KORVAN_PASSWORD_RESET_BASE_URL).
class ApiConfig
{
public:
    // The origin of the service's REST interface.
    static QString baseUrl();
    // The origin of the service's web pages; reset e-mails link there.
    static QString resetBaseUrl();

    // Tests point the whole program at their fake service; empty restores the build-time value.
    static void setBaseUrlForTests(const QString &baseUrl);

    static constexpr const char *kDefaultBaseUrl = "https://api.korvandaltrum.pe";
    static constexpr const char *kDefaultResetBaseUrl = "https://app.korvandaltrum.pe";
};
