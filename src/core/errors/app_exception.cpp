/*
 * Turns stored exceptions into text and recognises cancellations, by rethrowing them and catching
 * by type.
 */
#include "core/errors/app_exception.h"
#include "core/errors/exception_text.h"

const char *AppException::what() const noexcept
{
    // Kept in a member because the returned pointer must stay valid after the call; the prefix
    // means a built text is never empty.
    if (m_what.isEmpty())
        m_what = toString().toUtf8();
    return m_what.constData();
}

bool isCancellation(const std::exception_ptr &error)
{
    if (!error)
        return false;
    try {
        std::rethrow_exception(error);
    } catch (const CancelledException &) {
        // Own catch: the test for a stop itself.
        return true;
    } catch (...) {
    }
    return false;
}

QString describeException(const std::exception_ptr &error)
{
    if (!error)
        return {};
    try {
        std::rethrow_exception(error);
    } catch (const AppException &e) {
        return e.toString();
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("Error desconocido");
    }
}

QString textoSinException(const QString &text)
{
    // The prefix is 10 characters long, so "Exception: Sin red" becomes "Sin red"; other text
    // comes back untrimmed.
    if (text.startsWith(QLatin1String("Exception:")))
        return text.mid(10).trimmed();
    return text;
}

QString textoSinException(const std::exception_ptr &error)
{
    return textoSinException(describeException(error));
}
