#pragma once

#include <exception>

// A send whose answer never came (a time-out, a broken transfer, an answer
// that could not be read) may still have issued the document: its outcome
// is asked of the service before anything is offered again.
bool facturacionEnvioIncierto(const std::exception_ptr &error);
