#pragma once

#include <exception>

// A write whose answer never came (a time-out, a broken transfer, an answer
// that could not be read) may still have been stored: its outcome is asked
// of the service before the write is offered again. A refusal (any status
// the service answered with) is no such case.
bool envioIncierto(const std::exception_ptr &error);
