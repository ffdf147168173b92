#pragma once

#include <QString>

#include <exception>

// A failure's text as lists and fields show it: without its leading
// "Exception:" and the blanks after it.
QString textoSinException(const QString &text);
QString textoSinException(const std::exception_ptr &error);
