#pragma once

#include <QByteArray>
#include <QString>
#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

// Fetches a document (a PDF or a picture) each time it is called; none when
// there is nothing to show.
using FinanzasDocumentoLoader = std::function<QCoro::Task<std::optional<QByteArray>>()>;

// One document offered by a finance screen, with its own loader.
struct FinanzasDocumentoItem
{
    QString id;            // keys the thumbnail: records with the same id share one
    QString titulo;
    std::optional<QString> subtitulo;
    std::optional<QString> tituloBanner;
    FinanzasDocumentoLoader cargarBytes;
    QString nombreArchivo; // blank: "documento.pdf"
    QString dialogGuardarTitulo = QStringLiteral("Guardar documento");
    // A type naming "pdf" makes the merge open the bytes as a PDF even without a signature.
    std::optional<QString> mimeType;
};
