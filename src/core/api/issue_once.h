#pragma once

#include "core/api/operation.h"
#include "core/api/write_outcome.h"
#include "core/async/alive_guard.h"
#include "core/errors/app_exception.h"
#include "core/time/poll.h"

#include <QObject>
#include <QString>
#include <qcoro/qcorotask.h>

#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

// How a create sent once ended.
enum class IssueEnd {
    // The service has it: the answer's record, or the one the look-up found.
    issued,
    // The service said no; nothing was made.
    refused,
    // The answer was lost, and through the whole look-up window nothing new
    // was listed: only now may it be sent again.
    notIssued,
    // Nobody knows (the look-up failed, or found what it cannot tell apart):
    // the action stays closed; checkAgain() looks once more.
    unknown,
};

// The nouns the texts of one flow use: "el comprobante" in "Emitidos", to
// "emitir" (the pronoun is added: "emitirlo", "emitirla").
struct IssueWords
{
    QString subject = QStringLiteral("el comprobante");
    QString place = QStringLiteral("Emitidos");
    QString verb = QStringLiteral("emitir");
    bool feminine = false;
};

// "No llegó la respuesta. Estamos comprobando si el comprobante se registró…"
QString issueCheckingText(const IssueWords &words);
// "El comprobante no figura en Emitidos: podés emitirlo otra vez."
QString issueNotIssuedText(const IssueWords &words);
// "No pudimos comprobar si el comprobante se registró. Buscalo en Emitidos antes de volver a emitirlo."
QString issueUnknownText(const IssueWords &words);

// A refusal in the client's own words: the message the client threw it with
// (its label, the service's text, as each client words it); the friendly
// text for a failure that carries none. A lost answer never reaches here.
QString clientRefusalText(const std::exception_ptr &failure);

// What a look-up made of the records listed after a lost answer.
template<typename Record>
struct IssueMatch
{
    enum class Kind { none, found, ambiguous };
    Kind kind = Kind::none;
    std::optional<Record> record;

    static IssueMatch nothingNew() { return {}; }
    static IssueMatch foundRecord(Record r) { return {Kind::found, std::move(r)}; }
    // Two candidates, or one that does not match what was sent: never taken as issued.
    static IssueMatch cannotTell() { return {Kind::ambiguous, std::nullopt}; }
};

template<typename Record>
struct IssueResult
{
    IssueEnd end = IssueEnd::unknown;
    std::optional<Record> record;
    // Issued with the send's own answer (false: found by the look-up).
    bool answered = false;
    // Refused: the service's words; not issued and unknown: the routine's text.
    QString message;
    // The send's failure, when it failed.
    std::exception_ptr failure;
    // Unknown: one more look-up against the same snapshot, under `owner`.
    std::function<QCoro::Task<IssueResult<Record>>(const QObject *owner)> checkAgain;

    bool issued() const { return end == IssueEnd::issued; }
    // Whether the send may be offered: refused, or not issued after the look-up.
    bool mayResend() const { return end == IssueEnd::refused || end == IssueEnd::notIssued; }
};

template<typename Record, typename Listing>
struct IssueOnceRules
{
    // What is listed now: read just before the send (the snapshot) and again
    // to look for the new record. A failed snapshot sends nothing and passes
    // its failure on.
    std::function<QCoro::Task<Listing>()> read;
    // The create itself; a reply lacking the record it promises throws DecodeException.
    std::function<QCoro::Task<Record>()> send;
    // A record listed now that was not before and matches what was sent.
    std::function<IssueMatch<Record>(const Listing &before, const Listing &now)> match;
    IssueWords words;
    // Words a refusal; operationFailureText() when empty.
    std::function<QString(const std::exception_ptr &)> refusalText;
    // Told (while the owner lives) when the answer was lost and the look-up starts.
    std::function<void(const QString &)> checking;
    // At once, then every 5 s, for 60 s.
    PollSchedule schedule{{std::chrono::seconds(5)}};
    std::chrono::milliseconds window{60000};
    // At most this many look-ups in the window (0: until it ends); 1 for a
    // flow whose listing answers at once (a reload that shows the row or not).
    int maxLooks = 0;
};

namespace korvan::issue::detail {

template<typename Record, typename Listing>
struct State
{
    IssueOnceRules<Record, Listing> rules;
    Listing before;
    std::exception_ptr failure;
};

enum class LookState { none, found, ambiguous, failed };

template<typename Record>
struct Look
{
    LookState state = LookState::failed;
    std::optional<Record> record;
};

template<typename Record, typename Listing>
QCoro::Task<Look<Record>> lookOnce(std::shared_ptr<State<Record, Listing>> state)
{
    Look<Record> look;
    try {
        QCoro::Task<Listing> reading = state->rules.read();
        const Listing now = co_await std::move(reading);
        IssueMatch<Record> m = state->rules.match(state->before, now);
        switch (m.kind) {
        case IssueMatch<Record>::Kind::found:
            look.state = LookState::found;
            look.record = std::move(m.record);
            break;
        case IssueMatch<Record>::Kind::ambiguous:
            look.state = LookState::ambiguous;
            break;
        case IssueMatch<Record>::Kind::none:
            look.state = LookState::none;
            break;
        }
    } catch (const CancelledException &) {
        throw;
    } catch (...) {
        // A failed read is an answer of its own: it leaves the outcome unknown.
        look.state = LookState::failed;
    }
    co_return look;
}

template<typename Record, typename Listing>
QCoro::Task<IssueResult<Record>> lookFor(const QObject *owner, std::shared_ptr<State<Record, Listing>> state,
                                         bool once)
{
    PollRules<Look<Record>> poll;
    poll.ask = [state] { return lookOnce<Record, Listing>(state); };
    poll.isFinal = [](const Look<Record> &l) { return l.state == LookState::found || l.state == LookState::ambiguous; };
    poll.schedule = state->rules.schedule;
    poll.deadline = once ? std::chrono::milliseconds(std::chrono::hours(1)) : state->rules.window;
    poll.maxAsks = once ? 1 : state->rules.maxLooks;
    QCoro::Task<PollResult<Look<Record>>> polling = pollUntilFinal(owner, std::move(poll));
    const PollResult<Look<Record>> polled = co_await std::move(polling);

    IssueResult<Record> out;
    out.failure = state->failure;
    const LookState last = polled.answer ? polled.answer->state : LookState::failed;
    if (last == LookState::found) {
        out.end = IssueEnd::issued;
        out.record = polled.answer->record;
        co_return out;
    }
    if (last == LookState::none) {
        out.end = IssueEnd::notIssued;
        out.message = issueNotIssuedText(state->rules.words);
        co_return out;
    }
    out.end = IssueEnd::unknown;
    out.message = issueUnknownText(state->rules.words);
    out.checkAgain = [state](const QObject *again) { return lookFor<Record, Listing>(again, state, true); };
    co_return out;
}

} // namespace korvan::issue::detail

// Sends a create once and tells its outcome, in the data layer, the one way:
// the snapshot is read, the create sent once; an answer is `issued`, a
// refusal (writeOutcome) `refused` with the service's words; a lost answer
// (unknown) keeps the action closed while the listing is read again at once,
// then every 5 s for 60 s (on the app timers), until a record the snapshot
// did not hold matches (`issued`), the look-up cannot tell (`unknown`), or
// the window passed with nothing new (`notIssued`, when the last read
// answered; `unknown` when it failed).
//
// The look-up belongs to `owner`: once it is destroyed, or the login ends,
// the routine ends with CancelledException. A cancellation of the send
// passes on as it came.
template<typename Record, typename Listing>
QCoro::Task<IssueResult<Record>> issueOnce(const QObject *owner, IssueOnceRules<Record, Listing> rules)
{
    using namespace korvan::issue::detail;
    const AliveGuard alive(owner);
    auto state = std::make_shared<State<Record, Listing>>();
    state->rules = std::move(rules);
    {
        QCoro::Task<Listing> reading = state->rules.read();
        state->before = co_await std::move(reading);
    }
    if (!alive)
        throw CancelledException();
    std::exception_ptr failure;
    try {
        QCoro::Task<Record> sending = state->rules.send();
        Record record = co_await std::move(sending);
        IssueResult<Record> out;
        out.end = IssueEnd::issued;
        out.record = std::move(record);
        out.answered = true;
        co_return out;
    } catch (const CancelledException &) {
        throw;
    } catch (...) {
        failure = std::current_exception();
    }
    state->failure = failure;
    if (writeOutcome(failure) != WriteOutcome::unknown) {
        IssueResult<Record> out;
        out.end = IssueEnd::refused;
        out.failure = failure;
        out.message = state->rules.refusalText ? state->rules.refusalText(failure) : operationFailureText(failure);
        co_return out;
    }
    if (!alive)
        throw CancelledException();
    if (state->rules.checking)
        state->rules.checking(issueCheckingText(state->rules.words));
    QCoro::Task<IssueResult<Record>> looking = lookFor<Record, Listing>(owner, state, false);
    co_return co_await std::move(looking);
}
