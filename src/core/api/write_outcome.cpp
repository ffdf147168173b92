/*
 * Decides whether a write was done, refused or left unknown, from a status or from the exception
 * that ended it. A failure that carries an answer is judged by its status and body, other failures
 * by their type, and anything unrecognised is unknown. Two further helpers read an answer's JSON
 * for a refusal flag and for the service's wording.
 */
#include "core/api/write_outcome.h"

#include "core/api/api_client.h"
#include "core/api/http.h"
#include "core/errors/app_exception.h"

#include <QJsonValue>

WriteOutcome writeOutcomeOfStatus(int status, bool hadBody)
{
    switch (status) {
    case 408:
    case 429:
    case 502:
    case 503:
    case 504:
        return WriteOutcome::unknown;
    case 500:
        // A 500 with a body counts as the service's own refusal; without one, nothing tells
        // whether the write took effect.
        return hadBody ? WriteOutcome::refused : WriteOutcome::unknown;
    default:
        break;
    }
    if (status >= 200 && status < 300)
        return WriteOutcome::done;
    return WriteOutcome::refused;
}

WriteOutcome writeOutcome(const std::exception_ptr &failure)
{
    // Must come first: rethrowing a null exception pointer is undefined behaviour.
    if (!failure)
        return WriteOutcome::done;
    try {
        // Handlers are tried from top to bottom, so the broad AppException has to stay below the
        // specific types.
        std::rethrow_exception(failure);
    } catch (const AnsweredFailure &e) {
        const AnswerFacts &a = e.answer();
        // A 2xx carried by a failure is a refusal inside a success, unless
        // the body could not be read at all.
        if (a.status >= 200 && a.status < 300)
            return a.readable ? WriteOutcome::refused : WriteOutcome::unknown;
        return writeOutcomeOfStatus(a.status, a.hadBody);
    } catch (const TimeoutException &) {
        return WriteOutcome::unknown;
    } catch (const NetworkException &) {
        return WriteOutcome::unknown;
    } catch (const DecodeException &) {
        return WriteOutcome::unknown;
    } catch (const BodyTooLargeException &) {
        // The service answered, but its answer was not read.
        return WriteOutcome::unknown;
    } catch (const CancelledException &) {
        // Own catch: the outcome rule classifies a stop itself.
        return WriteOutcome::unknown;
    } catch (const AppException &) {
        // This is where TokenWait's missing-token failure lands: no request was sent, so nothing
        // was written.
        return WriteOutcome::refused;
    } catch (...) {
    }
    return WriteOutcome::unknown;
}

namespace {

bool falseFlag(const QJsonValue &v)
{
    if (v.isBool())
        return !v.toBool();
    // The text " False " counts as false; a number 0, null or a missing key does not.
    return v.isString() && v.toString().trimmed().compare(QLatin1String("false"), Qt::CaseInsensitive) == 0;
}

} // namespace

bool refusedInSuccess(const QJsonObject &answer)
{
    // One false flag is enough, even beside a true one: "ok" true with "estado" "false" is a
    // refusal.
    for (const char *key : {"ok", "exito", "success", "estado"})
        if (falseFlag(answer.value(QLatin1String(key))))
            return true;
    return false;
}

QString serviceRefusalText(const QJsonObject &answer)
{
    // The order is the priority. Blank or non-text values are skipped, so an empty "message" lets
    // "error" speak.
    for (const char *key : {"message", "error", "public_error", "detail", "mensaje"}) {
        const QJsonValue v = answer.value(QLatin1String(key));
        if (v.isString() && !v.toString().trimmed().isEmpty())
            return v.toString().trimmed();
    }
    // Empty means the service gave no wording, so the caller needs its own.
    return QString();
}
