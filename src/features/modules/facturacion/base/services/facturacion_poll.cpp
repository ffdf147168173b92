/*
 * Supplies the timing rules for waiting on a document's final state: how the interval grows, how
 * long to hold off after a rate limit, and which failures count as one. programaEsperaEstadoFinal
 * packs the growth rule and the floor into a schedule; the rate-limit test is a separate function
 * for callers to use.
 */
#include "features/modules/facturacion/base/services/facturacion_poll.h"

#include "core/errors/app_exception.h"
#include "features/modules/facturacion/base/api/facturacion_api.h"

#include <cmath>

namespace {

constexpr std::chrono::milliseconds kIntervaloMaximoPoll{6000};
constexpr std::chrono::milliseconds kPrimerIntervaloPoll{2000};
constexpr std::chrono::milliseconds kPisoRateLimitPoll{8000};

QString textoImpresoDeFallo(const std::exception_ptr &error)
{
    // AppException prints itself; any other exception type falls through to describeException.
    try {
        std::rethrow_exception(error);
    } catch (const AppException &e) {
        return e.toString();
    } catch (...) {
    }
    return describeException(error);
}

} // namespace

std::chrono::milliseconds siguienteIntervaloPoll(std::chrono::microseconds previo)
{
    const qint64 ms = std::chrono::duration_cast<std::chrono::milliseconds>(previo).count();
    // ms * 1.5 with halves away from zero, in integers.
    const qint64 triple = ms * 3;
    // From 2000 ms the waits run 3000, 4500, then 6000, since 6750 is over the cap. An odd product
    // rounds up: 3 ms gives 9, then 5.
    const qint64 siguiente = triple >= 0 ? (triple + 1) / 2 : -((-triple + 1) / 2);
    if (siguiente > kIntervaloMaximoPoll.count())
        return kIntervaloMaximoPoll;
    return std::chrono::milliseconds(siguiente);
}

bool esErrorRateLimitFacturacion(const std::exception_ptr &error)
{
    // rethrow_exception requires a non-null pointer, so this check must come first.
    if (!error)
        return false;
    try {
        std::rethrow_exception(error);
    } catch (const FacturacionApiException &e) {
        // Another status does not end the test; control goes on to the printed text.
        if (e.statusCode() == 429)
            return true;
    } catch (const ApiException &e) {
        if (e.statusCode() == 429)
            return true;
    } catch (...) {
    }
    const QString texto = textoImpresoDeFallo(error).toLower();
    return texto.contains(QLatin1String("demasiadas solicitudes")) || texto.contains(QLatin1String("rate_limited"))
        || texto.contains(QLatin1String("too many")) || texto.contains(QLatin1String("429"));
}

PollSchedule programaEsperaEstadoFinal()
{
    PollSchedule schedule;
    schedule.growth = PollSchedule::Growth{kPrimerIntervaloPoll, [](std::chrono::milliseconds anterior) {
                                               return siguienteIntervaloPoll(anterior);
                                           }};
    schedule.rateLimitFloor = kPisoRateLimitPoll;
    return schedule;
}
