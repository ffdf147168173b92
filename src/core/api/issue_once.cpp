/*
 * Fills fixed Spanish sentences from a flow's IssueWords, and turns a refusal's exception into
 * text to show.
 */
#include "core/api/issue_once.h"

#include "core/api/api_client.h"
#include "core/api/http.h"
#include "core/api/mensaje_error_amigable.h"

namespace {

QString capitalised(const QString &text)
{
    if (text.isEmpty())
        return text;
    return text.left(1).toUpper() + text.mid(1);
}

QString pronoun(const IssueWords &words)
{
    return words.feminine ? QStringLiteral("la") : QStringLiteral("lo");
}

} // namespace

QString issueCheckingText(const IssueWords &words)
{
    return QStringLiteral("No llegó la respuesta. Estamos comprobando si %1 se registró…").arg(words.subject);
}

QString issueNotIssuedText(const IssueWords &words)
{
    return QStringLiteral("%1 no figura en %2: podés %3%4 otra vez.")
        .arg(capitalised(words.subject), words.place, words.verb, pronoun(words));
}

QString issueUnknownText(const IssueWords &words)
{
    // The pronoun serves twice: with feminine set, "%2" gives "Buscala" and "emitirla". One
    // multi-argument arg() call leaves any "%1" inside a noun untouched.
    return QStringLiteral("No pudimos comprobar si %1 se registró. Busca%2 en %3 antes de volver a %4%2.")
        .arg(words.subject, pronoun(words), words.place, words.verb);
}

QString clientRefusalText(const std::exception_ptr &failure)
{
    // Handler order matters: NetworkException and DecodeException derive from AppException, so
    // listed after it their raw message would be returned.
    try {
        std::rethrow_exception(failure);
    } catch (const NetworkException &) {
        // Qt's own words for a broken transfer are never shown.
    } catch (const TimeoutException &) {
    } catch (const DecodeException &) {
    } catch (const AppException &e) {
        if (!e.message().trimmed().isEmpty())
            return e.message().trimmed();
    } catch (...) {
    }
    // Also reached when an AppException's message is blank once trimmed.
    return mensajeErrorAmigable(failure);
}
