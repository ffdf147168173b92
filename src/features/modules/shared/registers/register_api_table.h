#pragma once

#include "core/api/url_rules.h"

#include <QString>

#include <optional>

// How a register client joins its paths to the base URL.
enum class RegisterPathRule {
    // The paths carry "/api/auth" and follow the base URL as they are.
    plain,
    // "/api/auth" goes in front unless the base URL already ends with it.
    underApiAuth,
};

// The Spanish texts of one operation: the refusal ("<failure> (<status>): <body>")
// and the repository's time-out message.
struct RegisterOperationTexts
{
    QString failure;
    QString timeout;
};

// The query keys of an endpoint that pages its list, and the page size asked.
struct RegisterPaging
{
    QString pageKey;     // "page"
    QString pageSizeKey; // "page_size"
    int pageSize = 0;
    // Stops after this many full pages; 0 reads until a short page.
    int maxPages = 0;
    // The repository's time-out applies to each page rather than to the whole list.
    bool deadlinePerPage = false;
};

// One register's API as data: the paths, the texts of each operation and the
// path rule. The client and the repository make every call from it.
struct RegisterApiTable
{
    RegisterPathRule pathRule = RegisterPathRule::plain;
    QString listPath;   // GET list, POST create: "/api/auth/clientes/"
    QString recordPath; // GET, PUT, DELETE one record; "%1" is the decimal id: "/api/auth/clientes/%1"
    // Sent with every list request, in front of the paging keys.
    url_rules::QueryItems listQuery;
    // Set for an endpoint whose list comes in pages.
    std::optional<RegisterPaging> paging;

    RegisterOperationTexts list;
    RegisterOperationTexts detail;
    RegisterOperationTexts create;
    RegisterOperationTexts update;
    RegisterOperationTexts deactivate;

    QString pathOf(qint64 id) const { return recordPath.arg(id); }
};
