/*
 * Sorts a failure by rethrowing it: time-outs, network errors and undecodable answers count as
 * uncertain, anything else does not.
 */
#include "core/api/envio_incierto.h"

#include "core/api/api_client.h"
#include "core/api/http.h"
#include "core/errors/app_exception.h"

bool envioIncierto(const std::exception_ptr &error)
{
    // Rethrowing a null exception_ptr is undefined, so it returns false first.
    if (!error)
        return false;
    try {
        std::rethrow_exception(error);
    } catch (const TimeoutException &) {
        return true;
    } catch (const NetworkException &) {
        return true;
    } catch (const DecodeException &) {
        return true;
    } catch (...) {
        return false;
    }
}
