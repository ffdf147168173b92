#pragma once

#include "features/general/media/ui/pdf_reader.h"
#include "features/finance/ui/finanzas_documento_item.h"

#include <QByteArray>
#include <QList>
#include <QSize>
#include <QSizeF>
#include <QString>
#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>
#include <optional>

struct FinanzasMergeOptions
{
    bool includeBanner = true;
    bool includeDocumentTitleInBanner = true;
    std::function<bool()> isCancelled;
    // (documents done, total): (0, n) … (n − 1, n) before each, (n, n) at the end.
    std::function<void(int, int)> onProgress;
    // Off (the hub's rule): a page without a size ends its document and a
    // failed worker job ends the merge with its error. On: that page or that
    // document is left out, logged, and the rest is merged.
    bool omitirFallidos = false;
    // The tag of the debug lines.
    QString etiquetaLog = QStringLiteral("[mergeFinanzasPdf]");
    // Raster sizes in whole pixels with the fraction dropped instead of rounded.
    bool pixelesTruncados = false;
    // How long a PDF may take to open; one that passes it is left out, logged,
    // like one that does not open, and the next document is merged.
    std::chrono::milliseconds pdfOpenDeadline = kPdfQuickDeadline;
    // Set: the merged PDF is written into this file as each page ends, so no
    // run holds the whole document; FinanzasPdfUnido::pdf stays empty. Empty:
    // in memory. The caller owns the file (also when the merge gives none).
    QString archivoSalida;
};

struct FinanzasPdfUnido
{
    QByteArray pdf; // empty when written to FinanzasMergeOptions::archivoSalida
    QString archivo; // that file, complete, when one was asked for
    // Documents that added no page (nothing loaded, unreadable, no page drawn).
    int omitidos = 0;
};

// Joins the documents, in order, into one PDF: pictures as A4 pages, PDF
// pages rasterised at 300 dpi (longer side at most 8192 px), each under a
// banner with its heading and detail when asked. Loaders run one after
// another on the calling thread; opening, rasterising and writing run on a
// worker (each PDF in reader processes of its own, two drawing its pages at
// once where the machine has the cores, under its deadlines; each page comes
// as JPEG and is written into the document as it is), so the window keeps
// painting. None when cancelled (nothing half
// written reaches the caller) or when no page could be added. A loader's
// error ends the merge with that error.
QCoro::Task<std::optional<FinanzasPdfUnido>> mergeFinanzasDocumentos(QList<FinanzasDocumentoItem> items,
                                                                    FinanzasMergeOptions options = {});
QCoro::Task<std::optional<QByteArray>> mergeFinanzasDocumentosTodoPdf(QList<FinanzasDocumentoItem> items,
                                                                     FinanzasMergeOptions options = {});

// The pixel size a page of `points` is rasterised at: 300 dpi, the longer side
// at most 8192 px, each side at least 1.
QSize finanzasMergeRenderSize(QSizeF points, bool truncar = false);

// The merged file's name from the dialog title: 'Voucher · Cobro #12' gives
// 'Voucher_Cobro_12_unidos.pdf'.
QString nombrePdfFinanzasUnidos(const QString &tituloDialogo);
