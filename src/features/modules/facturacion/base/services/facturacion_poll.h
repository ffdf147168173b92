#pragma once

#include "core/time/poll.h"

#include <chrono>
#include <exception>

// The back-off of every final-state wait: the previous interval in whole
// milliseconds times 1.5 (halves away from zero), at most 6 s.
std::chrono::milliseconds siguienteIntervaloPoll(std::chrono::microseconds previo);

// Whether a failure says the service was asked too often: its printed text
// names it ("demasiadas solicitudes", "rate_limited", "too many", "429"), or
// the reply's status was 429.
bool esErrorRateLimitFacturacion(const std::exception_ptr &error);

// The final-state wait's schedule for the poll routine: an interval of 2 s,
// grown by siguienteIntervaloPoll after each wait on an answer and before
// the wait after a failure; after a rate-limited ask the interval is kept,
// but at least 8 s.
PollSchedule programaEsperaEstadoFinal();
