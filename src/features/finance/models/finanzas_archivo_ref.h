#pragma once

#include <QByteArray>
#include <QString>
#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

// The archive id a stored document reference names: the whole text as a
// number above 0, else the id in ".../archivos/<id>/download" (any case).
std::optional<qint64> parseIdArchivoDesdeReferenciaFinanzas(const QString &referencia);

using DescargaPorId = std::function<QCoro::Task<std::optional<QByteArray>>(qint64 idArchivo)>;
using DescargaPorReferencia =
    std::function<QCoro::Task<std::optional<QByteArray>>(QString referencia, std::optional<QString> nombreArchivo)>;

// Downloads a stored document: by archive id when the reference names a
// usable one, else (or when that gave nothing) by the reference itself.
// None for a blank reference or when both give nothing. An archive id of 0
// is never requested: no stored file has it.
QCoro::Task<std::optional<QByteArray>> downloadFinanzasDocumentoBytes(QString referencia,
                                                                     std::optional<QString> nombreArchivo,
                                                                     DescargaPorId descargarPorId,
                                                                     DescargaPorReferencia descargarPorReferencia);
