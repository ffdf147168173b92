#pragma once

#include <QJsonObject>
#include <QString>

#include <exception>

// What a failed call learnt of the service's answer. Every exception that
// carries an HTTP status derives from AnsweredFailure, so the outcome rule
// reads them all alike, whatever client threw them.
struct AnswerFacts
{
    int status = 0;
    // The answer had a body (not only blanks).
    bool hadBody = true;
    // The body was what the client could read (a JSON object where one was due).
    bool readable = true;
};

class AnsweredFailure
{
public:
    const AnswerFacts &answer() const { return m_answer; }

protected:
    explicit AnsweredFailure(AnswerFacts facts) : m_answer(facts) {}
    AnsweredFailure(const AnsweredFailure &) = default;
    AnsweredFailure &operator=(const AnsweredFailure &) = default;
    ~AnsweredFailure() = default;

private:
    AnswerFacts m_answer;
};

// How a write (a create, an update, a delete) ended.
enum class WriteOutcome {
    done,
    // The service said no: nothing was stored, the user may correct and send again.
    refused,
    // Nobody knows: the service may have stored it. Ask before sending again.
    unknown,
};

// The one outcome rule for every write. No failure is done. Refused: a 4xx
// other than 408 and 429, a 500 with a body, any other status the service
// answered with, a refusal inside a 2xx, and a failure raised before anything
// left. Unknown: a time-out, a dropped connection, 408, 429, 500 without a
// body, 502, 503, 504, a 2xx that could not be read (or lacks the record it
// promises: a DecodeException), and anything that is no AppException.
// A cancellation is unknown too (the request may have left), but callers
// pass it on before asking.
WriteOutcome writeOutcome(const std::exception_ptr &failure);
// The same for an answer's status alone.
WriteOutcome writeOutcomeOfStatus(int status, bool hadBody);

// Whether a 2xx answer's object refuses: its `ok`, `exito`, `success` or
// `estado` is the boolean false or the text "false". A record's own text
// state (`"estado": "borrador"`) never is.
bool refusedInSuccess(const QJsonObject &answer);

// The service's own words for a refusal: the first non-blank text of
// `message`, `error`, `public_error`, `detail`, `mensaje`; empty when none.
QString serviceRefusalText(const QJsonObject &answer);
