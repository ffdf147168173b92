#pragma once

#include <QString>

#include <optional>

// Names and words of a voucher's PDF and XML files. A format is "pdf" or
// "xml" compared in lower case; anything but "xml" reads as the PDF.

// The file name of a document's file: the full number (with the extension
// unless it already holds a "."), else series "-" number, else
// "comprobante.<ext>". The service's number never becomes a path: it is
// reduced to a safe base name (safeFileBaseName) first, and so is the result.
QString nombreArchivoComprobante(const QString &formato, const std::optional<QString> &numero,
                                 const QString &numeroCompleto, const std::optional<QString> &serie);

bool esFormatoXml(const QString &formato);
QString facturacionArchivoTooltipDisponible(const QString &formato);
QString facturacionArchivoTooltipNoDisponible(const QString &formato);
QString facturacionArchivoIcono(const QString &formato);
