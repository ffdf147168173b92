/*
 * Prepares text and voucher files for the report PDFs: it folds characters to simpler ones, turns
 * codes into labels and turns a voucher into encoded page images. Bytes that look like a PDF are
 * rendered page by page to JPEG; the rest are tried as a single picture. A failure while reading
 * or rendering is logged and leaves fewer pages or none, so callers see a short list and not an
 * exception. The coroutine runs the same blocking function through runFileWork.
 */
#include "features/modules/reportes/ui/reportes_pdf_kit.h"

#include "core/errors/app_exception.h"
#include "core/io/file_worker.h"
#include "features/general/media/pdf_bytes.h"
#include "features/general/media/ui/media_image.h"
#include "features/general/media/ui/pdf_reader.h"
#include "features/general/media/ui/ticket_image_a4_pdf.h"

#include <QDebug>
#include <QHash>

#include <algorithm>
#include <cmath>
#include <exception>

namespace {

// Built once, on the first call; C++ guarantees that concurrent first calls wait for it. Each
// character of the first string maps to the whole of the second, and keys are single UTF-16 units,
// so a surrogate pair can't have an entry.
const QHash<char16_t, QString> &foldingTable()
{
    static const QHash<char16_t, QString> table = [] {
        QHash<char16_t, QString> t;
        auto add = [&t](const char16_t *chars, const char *to) {
            for (const char16_t *c = chars; *c; ++c)
                t.insert(*c, QString::fromLatin1(to));
        };
        add(u"\u00E1\u00E0\u00E4\u00E2", "a");
        add(u"\u00C1\u00C0\u00C4\u00C2", "A");
        add(u"\u00E9\u00E8\u00EB\u00EA", "e");
        add(u"\u00C9\u00C8\u00CB\u00CA", "E");
        add(u"\u00ED\u00EC\u00EF\u00EE", "i");
        add(u"\u00CD\u00CC\u00CF\u00CE", "I");
        add(u"\u00F3\u00F2\u00F6\u00F4", "o");
        add(u"\u00D3\u00D2\u00D6\u00D4", "O");
        add(u"\u00FA\u00F9\u00FC\u00FB", "u");
        add(u"\u00DA\u00D9\u00DC\u00DB", "U");
        add(u"\u00F1", "n");
        add(u"\u00D1", "N");
        add(u"\u2014\u2013", "-");
        add(u"\u2022", "*");
        add(u"\u00B7", "-");
        add(u"\u2264", "<=");
        add(u"\u2265", ">=");
        add(u"\u00BA\u00B0", "o");
        add(u"\u201C\u201D", "\"");
        add(u"\u2018\u2019", "'");
        add(u"\u2026", "...");
        return t;
    }();
    return table;
}

void logRasterFailure(const QString &error)
{
    qDebug().noquote() << QStringLiteral("[rasterizarVoucherParaInforme] ") + error;
}

// An AppException carries its text as a QString in message(), so it is tried before the generic
// what().
QString textOf(const std::exception &e)
{
    if (const auto *app = dynamic_cast<const AppException *>(&e))
        return app->message();
    return QString::fromUtf8(e.what());
}

QList<QByteArray> rasterizarImagen(const QByteArray &bytes)
{
    const MediaImageReader reader(bytes);
    // Neither a PDF nor a picture: one bad voucher never fails the report.
    if (!reader.storedSize() || reader.tooLarge())
        return {};
    try {
        // An empty result and an exception both end as no page, but only the exception is logged.
        QByteArray prepared = prepareImageBytesForPdfEmbed(bytes);
        if (prepared.isEmpty())
            return {};
        return {prepared};
    } catch (const std::exception &e) {
        logRasterFailure(textOf(e));
        return {};
    }
}

QSize pixelSizeFor(QSizeF points)
{
    // Points are 1/72 inch, so this scales to 150 dots per inch. A page of 595 x 842 points
    // becomes 1240 x 1754 pixels.
    constexpr double kFactor = 150.0 / 72.0;
    double w = points.width() * kFactor;
    double h = points.height() * kFactor;
    const double larger = std::max(w, h);
    // Both sides shrink by the same ratio, taken from the larger one before either changes. A 2500
    // x 5000 page becomes 1000 x 2000.
    if (larger > 2000) {
        w *= 2000 / larger;
        h *= 2000 / larger;
    }
    // A very narrow page could round to 0 pixels, so each side is kept at 1 or more.
    return QSize(std::max(1, static_cast<int>(std::lround(w))), std::max(1, static_cast<int>(std::lround(h))));
}

} // namespace

// Characters outside the table pass through unchanged, and the result can be longer than the
// input: "Guía ≤ 5…" gives "Guia <= 5...".
QString pdfSafeText(const QString &text)
{
    const QHash<char16_t, QString> &table = foldingTable();
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        const auto it = table.constFind(c.unicode());
        if (it == table.constEnd())
            out += c;
        else
            out += *it;
    }
    return out;
}

QString etiquetaTipoEvento(const QString &tipo)
{
    static const QHash<QString, QString> labels{
        {QStringLiteral("servicio"), QStringLiteral("Servicio")},
        {QStringLiteral("remitente"), QStringLiteral("Guía remitente")},
        {QStringLiteral("transportista"), QStringLiteral("Guía transportista")},
        {QStringLiteral("ticket_peso"), QStringLiteral("Ticket y peso")},
        {QStringLiteral("cpe_venta"), QStringLiteral("CPE venta")},
        {QStringLiteral("sin_cpe_venta"), QStringLiteral("Sin CPE venta")},
        {QStringLiteral("cobro"), QStringLiteral("Cobro")},
        {QStringLiteral("gasto_recurrente"), QStringLiteral("Gasto recurrente")},
        {QStringLiteral("gasto_eventual"), QStringLiteral("Gasto eventual")},
        {QStringLiteral("pago"), QStringLiteral("Pago")},
        {QStringLiteral("cpe_compra"), QStringLiteral("CPE compra")},
    };
    // An unknown code is returned as it came, so a new kind of event shows its raw code instead of
    // a blank.
    return labels.value(tipo, tipo);
}

QString etiquetaBrecha(const QString &codigo)
{
    static const QHash<QString, QString> labels{
        {QStringLiteral("sin_cpe_venta"), QStringLiteral("Sin CPE venta")},
        {QStringLiteral("pagado_sin_comprobante"), QStringLiteral("Pagado sin comprobante")},
    };
    return labels.value(codigo, codigo);
}

VoucherRasterLimites voucherRasterLimitesPorDefecto()
{
    return {kPdfQuickDeadline, kPdfPageDeadline};
}

QList<QByteArray> rasterizarVoucherBloqueante(const QByteArray &bytes, int maxPages, VoucherRasterLimites limites)
{
    if (bytes.isEmpty())
        return {};
    // Pictures give one page at most, and neither maxPages nor the deadlines apply to them.
    if (!bytesLookLikePdf(bytes))
        return rasterizarImagen(bytes);
    QList<QByteArray> pages;
    try {
        PdfReader reader(bytesParaPdfEngine(bytes), limites.abrir);
        if (!reader.isOpen()) {
            logRasterFailure(reader.openError());
            return {};
        }
        // std::clamp needs its lower bound not to exceed the upper one, so a negative maxPages is
        // raised to 0 first. With five pages and a limit of 3 the count is 3.
        const int count = std::clamp(reader.pageCount(), 0, std::max(0, maxPages));
        for (int i = 0; i < count; ++i) {
            // Set again for each page, replacing the deadline used to open the document.
            reader.setDeadline(limites.pagina);
            const QSizeF points = reader.pagePointSize(i);
            // A page without a size ends the loop and drops the pages after it, whereas one that
            // renders to nothing is merely skipped.
            if (points.isEmpty())
                break;
            const PdfJpegPage page = reader.renderPageJpeg(i, pixelSizeFor(points), 100);
            if (!page.isNull())
                pages.append(page.jpeg);
        }
    } catch (const std::exception &e) {
        // The list is declared outside the try block, so pages rendered before the failure are
        // still returned.
        logRasterFailure(textOf(e));
    }
    return pages;
}

QCoro::Task<QList<QByteArray>> rasterizarVoucherParaInforme(QByteArray bytes, int maxPages)
{
    // The job holds the bytes itself, so the caller's copy may go away while the worker renders.
    std::function<QList<QByteArray>()> work = [bytes = std::move(bytes), maxPages] {
        return rasterizarVoucherBloqueante(bytes, maxPages);
    };
    co_return co_await runFileWork(std::move(work));
}
