#pragma once

#include "core/api/url_rules.h"
#include "core/api/paged_list.h"

#include <QString>

#include <chrono>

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
    // The most records the list may hold (tests lower it).
    qsizetype recordCeiling = pagedListCeiling;
};

// The limit each page of a list must answer within (never one for the whole
// list, which a long list on a slow link could not meet), and its time-out text.
struct RegisterPageDeadline
{
    std::chrono::milliseconds limit;
    QString message;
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

    // Set when the client bounds each HTTP exchange on its own (besides the
    // repository's limit); its time-out fails with the operation's time-out text.
    std::optional<std::chrono::milliseconds> exchangeDeadline;

    RegisterOperationTexts list;
    RegisterOperationTexts detail;
    RegisterOperationTexts create;
    RegisterOperationTexts update;
    RegisterOperationTexts deactivate;

    QString pathOf(qint64 id) const { return recordPath.arg(id); }
};
