/*
 * Finds the file id inside a stored reference and downloads the document through the caller's two
 * functions, by id first and by the reference itself when that yields nothing. An empty download
 * counts as no document.
 */
#include "features/finance/models/finanzas_archivo_ref.h"

#include <QRegularExpression>

std::optional<qint64> parseIdArchivoDesdeReferenciaFinanzas(const QString &referencia)
{
    const QString ref = referencia.trimmed();
    if (ref.isEmpty())
        return std::nullopt;
    bool ok = false;
    const qint64 whole = ref.toLongLong(&ok);
    // "0" and "-5" fail here, do not match the pattern below and give none.
    if (ok && whole > 0)
        return whole;
    // Not anchored, so it also matches inside a full URL: "/api/auth/archivos/42/download" gives
    // 42.
    static const QRegularExpression pattern(QStringLiteral("(?:/api/auth/)?archivos/(\\d+)/download"),
                                            QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = pattern.match(ref);
    if (!match.hasMatch())
        return std::nullopt;
    const qint64 id = match.captured(1).toLongLong(&ok);
    // Digits too large for qint64 give none.
    return ok ? std::optional<qint64>(id) : std::nullopt;
}

// Parameters are taken by value because the coroutine still needs them after it suspends.
QCoro::Task<std::optional<QByteArray>> downloadFinanzasDocumentoBytes(QString referencia,
                                                                     std::optional<QString> nombreArchivo,
                                                                     DescargaPorId descargarPorId,
                                                                     DescargaPorReferencia descargarPorReferencia)
{
    const QString ref = referencia.trimmed();
    if (ref.isEmpty())
        co_return std::nullopt;
    const std::optional<qint64> id = parseIdArchivoDesdeReferenciaFinanzas(ref);
    // 'archivos/0/download' parses to 0, which names no stored file.
    if (id && *id > 0 && descargarPorId) {
        // An empty result falls through to the reference; an exception leaves the function without
        // that second attempt.
        std::optional<QByteArray> bytes = co_await descargarPorId(*id);
        if (bytes && !bytes->isEmpty())
            co_return bytes;
    }
    if (!descargarPorReferencia)
        co_return std::nullopt;
    std::optional<QByteArray> bytes = co_await descargarPorReferencia(ref, nombreArchivo);
    if (bytes && !bytes->isEmpty())
        co_return bytes;
    co_return std::nullopt;
}
