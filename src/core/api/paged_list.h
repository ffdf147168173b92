#pragma once

#include "core/api/http.h"
#include "core/async/abort_scope.h"
#include "core/async/async_result.h"
#include "core/async/alive_guard.h"
#include "core/errors/app_exception.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QtGlobal>
#include <qcoro/qcorotask.h>

#include <algorithm>
#include <concepts>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

// Reading a paged list to its end, for every paged list of the app: the
// registers' (`RegisterApi::listWith`), the services' full list and the
// billing lists.

// The most records one paged list may hold, far above any company's
// register. A list that reaches it fails to load: it is never shown cut.
inline constexpr qsizetype pagedListCeiling = 100000;
// Page requests out at once, unless the plan says otherwise: as many as the
// HTTP base keeps connections to one host, so none waits for a connection.
inline constexpr int pagesInFlight = httpConnectionsPerHost;

// A record that carries its id from the service, 0 or below when the reply
// gave none (such a record is never taken for a repeat).
template<typename Item>
concept PagedRecord = requires(const Item &item) {
    { item.recordId() } -> std::convertible_to<qint64>;
};

// One page as it was read; the whole list as readEveryPage hands it back.
template<typename Item>
struct ListPage
{
    QList<Item> items;
    // Records the page held that could not be read; they count toward a full page.
    qsizetype unreadable = 0;
    // The service's count of the whole list, when it gives one (the first page's that does).
    std::optional<qint64> total;
    // The service's own last page, when its pagination says so on this page.
    // A page that gives one ends the list there or when it is empty; a short
    // page before it does not.
    std::optional<int> lastPage;
    // The whole list only: it ended before the service's end, at the plan's
    // cut ceiling or at a repeated page.
    bool cut = false;
};

template<typename Item>
struct PagedListPlan
{
    int pageSize = 1;
    // A list that reaches it fails (see failureText / tooLongText).
    qsizetype ceiling = pagedListCeiling;
    // Names the list in the log ("/conductores/").
    QString logName;
    // Leads the error of a list that is too long ("Error listando conductores").
    QString failureText;
    // When set, the whole error of a list that is too long, in place of the worded one.
    QString tooLongText;
    // A record one page holds twice stays as it came (the service's own
    // list); off, it is kept once like a record of an earlier page.
    bool keepTwiceOnOnePage = true;
    // Tells records apart to drop repeats: the record's id, 0 or below for
    // none. Unset, a record's recordId() is used where it has one; rows
    // without one are never dropped.
    std::function<qint64(const Item &)> key;
    // Page requests out at once; 1 reads the pages one after the other.
    int inFlight = pagesInFlight;
    // A list that holds this many rows ends there, cut (beside the ceiling that fails).
    std::optional<qsizetype> cutAt;
    // A page equal to the one before (and not empty) ends the list, cut,
    // without it: the service ignores the page asked. Needs rows that compare.
    bool repeatedPageCuts = false;
};

namespace paged_list {

// How many pages a list of `records` takes (at least one).
int pagesFor(qint64 records, int pageSize);
// "<failure>: la lista tiene más de <ceiling> registros …"
QString tooLongMessage(const QString &failureText, qsizetype ceiling);
void logRepeats(const QString &logName, qsizetype repeated, std::optional<int> endedAtPage, qsizetype kept);

// The pages put together in page order, and the rules that end the list.
template<typename Item>
class Assembly
{
public:
    explicit Assembly(PagedListPlan<Item> plan)
        : m_plan(std::move(plan))
        , m_lastPage(pagesFor(m_plan.ceiling, m_plan.pageSize))
    {
        if constexpr (PagedRecord<Item>) {
            if (!m_plan.key)
                m_plan.key = [](const Item &item) { return qint64(item.recordId()); };
        }
        if constexpr (!std::equality_comparable<Item>)
            Q_ASSERT_X(!m_plan.repeatedPageCuts, "PagedListPlan", "a repeated page needs rows that compare");
    }

    // The last page that may be asked, as far as is known now.
    int lastPage() const { return m_servicesLast ? std::min(m_lastPage, *m_servicesLast) : m_lastPage; }

    // Takes page `number` (pages come in order from 1); false when the list
    // ends with it. Throws when the list is longer than the ceiling.
    bool take(ListPage<Item> page, int number)
    {
        const qsizetype sent = page.items.size() + page.unreadable;
        // The first page that gives a count (services give it on page 1).
        if (!m_whole.total && page.total) {
            m_whole.total = page.total;
            // A count is believed only to stop sooner; one past the ceiling ends the load at once,
            // unless the list is cut before it.
            if (page.total && *page.total > m_plan.ceiling && !cutBeforeCeiling())
                throw AppException(tooLong());
            if (page.total)
                m_lastPage = std::min(m_lastPage, pagesFor(*page.total, m_plan.pageSize));
        }
        if (repeatsPageBefore(page, number)) {
            m_whole.cut = true;
            return end();
        }
        m_servicesLast = page.lastPage;
        m_whole.unreadable += page.unreadable;
        const auto [added, repeated] = append(std::move(page.items));
        m_repeated += repeated;
        if (m_servicesLast ? sent == 0 || number >= *m_servicesLast : sent < m_plan.pageSize)
            return end();
        // A page of nothing but records already read: the service ignores the page asked.
        if (added == 0 && repeated > 0)
            return end(number);
        if (m_plan.cutAt && m_whole.items.size() >= *m_plan.cutAt) {
            m_whole.cut = true;
            return end();
        }
        if (number < m_lastPage)
            return true;
        if (m_whole.total)
            return end();
        throw AppException(tooLong());
    }

    ListPage<Item> result() { return std::move(m_whole); }

private:
    bool cutBeforeCeiling() const { return m_plan.cutAt && *m_plan.cutAt <= m_plan.ceiling; }

    QString tooLong() const
    {
        return m_plan.tooLongText.isEmpty() ? tooLongMessage(m_plan.failureText, m_plan.ceiling) : m_plan.tooLongText;
    }

    bool repeatsPageBefore(const ListPage<Item> &page, int number)
    {
        if constexpr (std::equality_comparable<Item>) {
            if (!m_plan.repeatedPageCuts)
                return false;
            if (number > 1 && !page.items.isEmpty() && page.items == m_pageBefore)
                return true;
            m_pageBefore = page.items;
        }
        return false;
    }

    // Appends the records not read before; how many were added and how many dropped.
    std::pair<qsizetype, qsizetype> append(QList<Item> items)
    {
        if (!m_plan.key) {
            const qsizetype added = items.size();
            m_whole.items.append(std::move(items));
            return {added, 0};
        }
        qsizetype added = 0;
        qsizetype repeated = 0;
        QSet<qint64> onThisPage;
        for (Item &item : items) {
            const qint64 id = m_plan.key(item);
            if (id > 0 && (m_seen.contains(id) || (!m_plan.keepTwiceOnOnePage && onThisPage.contains(id)))) {
                ++repeated;
                continue;
            }
            if (id > 0)
                onThisPage.insert(id);
            m_whole.items.append(std::move(item));
            ++added;
        }
        m_seen.unite(onThisPage);
        return {added, repeated};
    }

    bool end(std::optional<int> repeatingPage = std::nullopt)
    {
        if (m_repeated > 0)
            logRepeats(m_plan.logName, m_repeated, repeatingPage, m_whole.items.size());
        return false;
    }

    PagedListPlan<Item> m_plan;
    int m_lastPage;
    std::optional<int> m_servicesLast;
    ListPage<Item> m_whole;
    QList<Item> m_pageBefore;
    QSet<qint64> m_seen;
    qsizetype m_repeated = 0;
};

template<typename Item>
struct PendingPage
{
    int number = 0;
    // Aborting it ends the page's request.
    std::shared_ptr<AbortScope> scope;
    QCoro::Task<ListPage<Item>> task;
};

// Starts page `number` under the scope the list was asked under (its owner's,
// its caller's deadline), nested in a scope of the page's own.
template<typename Item, typename Start>
PendingPage<Item> startPage(const Start &start, int number, const std::shared_ptr<AbortScope> &caller)
{
    const AbortScope::Push underCaller(caller);
    std::shared_ptr<AbortScope> scope = AbortScope::createNested();
    const AbortScope::Push underPage(scope);
    QCoro::Task<ListPage<Item>> task = start(number);
    return {number, std::move(scope), std::move(task)};
}

// A page's answer, kept until every page before it is handed over.
template<typename Item>
struct LandedPage
{
    std::optional<ListPage<Item>> page;
    std::exception_ptr failure;
};

// The pages asked and not yet handed over: those still out and those whose
// answer came before the pages ahead of them. Shared with each page's watcher,
// which records the answer and wakes the reader, whichever page it is.
template<typename Item>
struct PageWindow
{
    std::map<int, std::shared_ptr<AbortScope>> out;
    std::map<int, LandedPage<Item>> landed;
    std::optional<AsyncResult<void>> waiting;

    bool hasLanded(int number) const { return landed.find(number) != landed.end(); }

    // Resumes once any page out lands (at once when one landed since the last look).
    AsyncResult<void> nextLanding()
    {
        AsyncResult<void> next;
        waiting = next;
        return next;
    }

    void land(int number, LandedPage<Item> page)
    {
        out.erase(number);
        landed.insert_or_assign(number, std::move(page));
        if (waiting) {
            AsyncResult<void> wake = *waiting;
            waiting.reset();
            wake.setValue();
        }
    }

    // The first landed page past which nothing is wanted: a failed one (the
    // list fails there, if it gets there) or one that ends the list by itself.
    std::optional<int> lastWanted(int pageSize) const
    {
        for (const auto &[number, page] : landed) {
            if (page.failure || endsTheList(*page.page, number, pageSize))
                return number;
        }
        return std::nullopt;
    }

    // As Assembly::take decides from the page alone: short or empty, or the service's last.
    static bool endsTheList(const ListPage<Item> &page, int number, int pageSize)
    {
        const qsizetype sent = page.items.size() + page.unreadable;
        return page.lastPage ? sent == 0 || number >= *page.lastPage : sent < pageSize;
    }
};

template<typename Item>
QCoro::Task<void> watchPage(std::shared_ptr<PageWindow<Item>> window, int number, QCoro::Task<ListPage<Item>> task)
{
    LandedPage<Item> landed;
    try {
        ListPage<Item> page = co_await std::move(task);
        landed.page = std::move(page);
    } catch (...) {
        landed.failure = std::current_exception();
    }
    window->land(number, std::move(landed));
}

template<typename Item, typename Start>
void askPage(const std::shared_ptr<PageWindow<Item>> &window, const Start &start, int number,
             const std::shared_ptr<AbortScope> &caller)
{
    PendingPage<Item> pending = startPage<Item>(start, number, caller);
    window->out.insert_or_assign(number, std::move(pending.scope));
    // Runs on its own; it ends when the page's request does.
    watchPage<Item>(window, number, std::move(pending.task));
}

// Ends the pages no longer wanted and waits for them, so none outlives the list.
template<typename Item>
QCoro::Task<void> abandonPages(std::shared_ptr<PageWindow<Item>> window)
{
    // A scope's abort may land its page at once, which changes `out`.
    std::vector<std::shared_ptr<AbortScope>> scopes;
    for (const auto &entry : window->out)
        scopes.push_back(entry.second);
    for (const std::shared_ptr<AbortScope> &scope : scopes)
        scope->abort();
    while (!window->out.empty()) {
        AsyncResult<void> landing = window->nextLanding();
        co_await landing;
    }
    // An answer past the end of the list is dropped, whatever it was.
    window->landed.clear();
}

} // namespace paged_list

// Every page of a list, `readPage(n)` reading page n (from 1). The first
// page goes out alone (most lists end there); then up to the plan's inFlight
// pages at once, another asked as soon as any of them answers, and the pages
// handed over in page order (at most twice inFlight pages asked ahead of the
// next one to hand over). The list ends at a short or
// empty page (or at the last page the service names), at a page that only
// repeats records already read (each record is kept once), or where the
// first page's `total` says; it ends cut at the plan's cutAt rows or at a
// repeated page when the plan asks. Requests past the end are aborted and
// their answers dropped; none is asked past a page that answered short or
// failed. Any page that fails fails the whole list, once the pages before it
// are in, and so does a list longer than the plan's ceiling. `alive`, when
// given, is the guard of whatever `readPage` touches: no page starts once it
// is false. Pages go out under the scope current at the call, so its deadline
// or owner reaches every one of them. Name the function as a local before the
// call (gcc 12 destroys a temporary one in a co_await twice).
template<typename Item>
QCoro::Task<ListPage<Item>> readEveryPage(std::function<QCoro::Task<ListPage<Item>>(int)> readPage,
                                          PagedListPlan<Item> plan, std::optional<AliveGuard> alive = std::nullopt)
{
    const std::shared_ptr<AbortScope> caller = AbortScope::current();
    plan.pageSize = std::max(plan.pageSize, 1);
    const int pageSize = plan.pageSize;
    const int inFlight = std::max(plan.inFlight, 1);
    paged_list::Assembly<Item> whole(std::move(plan));
    const auto window = std::make_shared<paged_list::PageWindow<Item>>();
    paged_list::askPage<Item>(window, readPage, 1, caller);
    int front = 1; // the next page to hand over
    int next = 2;  // the next page to ask
    std::exception_ptr failure;
    bool more = true;
    while (more) {
        while (more && window->hasLanded(front)) {
            auto landed = window->landed.extract(front);
            ++front;
            try {
                if (alive && !*alive)
                    throw CancelledException();
                if (landed.mapped().failure)
                    std::rethrow_exception(landed.mapped().failure);
                more = whole.take(std::move(*landed.mapped().page), front - 1);
            } catch (...) {
                failure = std::current_exception();
                more = false;
            }
        }
        if (!more)
            break;
        if (alive && !*alive) {
            failure = std::make_exception_ptr(CancelledException());
            break;
        }
        // Page 1 alone; then the window.
        const int known = std::min(whole.lastPage(), window->lastWanted(pageSize).value_or(whole.lastPage()));
        const int last = front == 1 ? 1 : known;
        while (int(window->out.size()) < inFlight && next <= last && next < front + 2 * inFlight)
            paged_list::askPage<Item>(window, readPage, next++, caller);
        // A page may have ended without waiting (its scope aborted already).
        if (window->hasLanded(front))
            continue;
        AsyncResult<void> landing = window->nextLanding();
        co_await landing;
    }
    if (!window->out.empty() || !window->landed.empty()) {
        QCoro::Task<void> dropping = paged_list::abandonPages(window);
        co_await std::move(dropping);
    }
    if (failure)
        std::rethrow_exception(failure);
    co_return whole.result();
}
