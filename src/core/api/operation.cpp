/*
 * Words a caught failure: an ApiException gives the message in its body, else a non-empty
 * `fallback`; everything else gets the friendly text.
 */
#include "core/api/operation.h"

#include "core/api/api_client.h"
#include "core/api/mensaje_error_amigable.h"

QString operationFailureText(const std::exception_ptr &error, const QString &fallback)
{
    const QString vacio = fallback.isEmpty() ? kMensajeErrorVacio : fallback;
    try {
        std::rethrow_exception(error);
    } catch (const ApiException &e) {
        if (const std::optional<QString> said = mensajeDesdeCuerpoFastapi(QString::fromUtf8(e.body())))
            return *said;
        if (!fallback.isEmpty())
            return fallback;
    } catch (...) {
    }
    // Also reached by an ApiException that had neither a message nor a fallback.
    return mensajeErrorAmigable(error, vacio);
}

QString operationFriendlyText(const std::exception_ptr &error)
{
    return mensajeErrorAmigable(error);
}
