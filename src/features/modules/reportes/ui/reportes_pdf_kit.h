#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <qcoro/qcorotask.h>

#include <chrono>

// Every text a report PDF places goes through here: Spanish accents, dashes,
// bullets, curly quotes and the ellipsis folded to what the base font draws.
QString pdfSafeText(const QString &text);

// Labels of traceability event types and of gaps; anything else unchanged.
QString etiquetaTipoEvento(const QString &tipo);
QString etiquetaBrecha(const QString &codigo);

// Deadlines of one voucher: opening the PDF, then each page.
struct VoucherRasterLimites
{
    std::chrono::milliseconds abrir;
    std::chrono::milliseconds pagina;
};
VoucherRasterLimites voucherRasterLimitesPorDefecto();

// A voucher (a PDF or a picture) as page images for a report annex, in page
// order: PDF pages at 150 dpi (longer side at most 2000 px) on white, at most
// `maxPages`; a picture as it is, or scaled to 3508 px when larger. Bytes that
// are neither, a picture over the pixel ceiling, or a PDF that does not open
// in time give the empty list; a PDF that fails part-way gives the pages drawn
// before. Runs on a worker; never fails.
QCoro::Task<QList<QByteArray>> rasterizarVoucherParaInforme(QByteArray bytes, int maxPages = 3);
// The same, blocking (for the worker and for tests).
QList<QByteArray> rasterizarVoucherBloqueante(const QByteArray &bytes, int maxPages,
                                              VoucherRasterLimites limites = voucherRasterLimitesPorDefecto());
