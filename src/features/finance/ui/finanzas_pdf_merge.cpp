#include "features/finance/ui/finanzas_pdf_merge.h"

#include "core/errors/app_exception.h"
#include "core/io/file_worker.h"
#include "features/general/media/pdf_bytes.h"
#include "features/general/media/ui/media_image.h"
#include "features/general/media/ui/pdf_reader.h"
#include "features/general/media/ui/ticket_image_a4_pdf.h"

#include <QDebug>
#include <QFileInfo>
#include <QFont>
#include <QFontMetricsF>
#include <QPainterPath>
#include <QRegularExpression>
#include <QScopedPointer>
#include <QThread>
#include <QTimer>
#include <qcoro/qcorotimer.h>

#include <algorithm>
#include <cmath>
#include <atomic>
#include <chrono>
#include <deque>
#include <memory>

namespace {

constexpr double kMergeDpi = 300.0;
constexpr int kMergeMaxSidePx = 8192;
// Qt's PDF writer stores a page's pixels as JPEG at this quality; the reader
// writes the page's JPEG the same way, so the merged page looks as it did.
constexpr int kMergeJpegQuality = 94;
// How often a running page job looks at the caller's cancel question.
constexpr std::chrono::milliseconds kCancelPoll{40};

// Written by one job at a time; each job is handed over through the worker's
// result, so no two threads touch it at once.
struct MergeTarget
{
    explicit MergeTarget(const QString &archivo)
        : writer(archivo.isEmpty() ? std::make_unique<PdfDocumentWriter>() : std::make_unique<PdfDocumentWriter>(archivo))
    {
    }
    std::unique_ptr<PdfDocumentWriter> writer;
};

struct RecordJob
{
    QByteArray bytes;
    QString id;
    QString heading;
    QString detail;
    bool banner = false;
    bool omitirFallidos = false;
    bool pixelesTruncados = false;
    QString etiquetaLog;
    QString mimeType;
    std::chrono::milliseconds pdfOpenDeadline = kPdfQuickDeadline;
};

struct RecordOutcome
{
    int pages = 0;
    bool cancelled = false;
};

void logMerge(const QString &tag, const QString &line)
{
    qDebug().noquote() << tag + QLatin1Char(' ') + line;
}

QSizeF contentBoxPoints()
{
    return pdfA4WithMarginMm().paintRect(QPageLayout::Millimeter).size() * (72.0 / 25.4);
}

// A font of `points` on the writer's point scale (the painter draws in points).
QFont bannerFont(double points, bool bold)
{
    QFont font;
    font.setPixelSize(qRound(points));
    font.setBold(bold);
    return font;
}

double drawBannerLine(QPainter &painter, const QString &text, double top, double width, double points, bool bold,
                      int grey)
{
    painter.setFont(bannerFont(points, bold));
    painter.setPen(QColor(grey, grey, grey));
    const QFontMetricsF metrics(painter.font());
    const QRectF box(0, top, width, metrics.height());
    painter.drawText(box, Qt::AlignLeft | Qt::AlignVCenter, metrics.elidedText(text, Qt::ElideRight, width));
    return metrics.height();
}

// A page with a grey box (heading, detail, extra line) over the picture (of
// `pixels`, drawn by `draw` into its rectangle) fitted below it.
void addBannerPage(PdfDocumentWriter &writer, QSize pixels, const std::function<void(QPainter &, const QRectF &)> &draw,
                   const QString &heading, const QString &detail, const QString &lineaExtra)
{
    const QSizeF box = contentBoxPoints();
    QPainter &painter = writer.beginPage(pdfA4WithMarginMm());
    const double innerWidth = box.width() - 20;
    const double headingHeight = QFontMetricsF(bannerFont(11, true)).height();
    const double detailHeight = QFontMetricsF(bannerFont(9, false)).height();
    const double extraHeight = QFontMetricsF(bannerFont(8, false)).height();
    const QString d = detail.trimmed();
    const QString e = lineaExtra.trimmed();
    double bannerHeight = 16 + headingHeight;
    if (!d.isEmpty())
        bannerHeight += 2 + detailHeight;
    if (!e.isEmpty())
        bannerHeight += 2 + extraHeight;

    QPainterPath rounded;
    rounded.addRoundedRect(QRectF(0.5, 0.5, box.width() - 1, bannerHeight - 1), 4, 4);
    painter.setPen(QPen(QColor(189, 189, 189), 1));
    painter.setBrush(QColor(238, 238, 238));
    painter.drawPath(rounded);
    painter.setBrush(Qt::NoBrush);

    painter.save();
    painter.translate(10, 8);
    double y = drawBannerLine(painter, heading, 0, innerWidth, 11, true, 0);
    if (!d.isEmpty())
        y += 2 + drawBannerLine(painter, d, y + 2, innerWidth, 9, false, 66);
    if (!e.isEmpty())
        drawBannerLine(painter, e, y + 2, innerWidth, 8, false, 97);
    painter.restore();

    const QRectF area(0, bannerHeight + 8, box.width(), std::max(1.0, box.height() - bannerHeight - 8));
    const double scale = std::min(area.width() / pixels.width(), area.height() / pixels.height());
    const QSizeF size(pixels.width() * scale, pixels.height() * scale);
    draw(painter, QRectF(area.left() + (area.width() - size.width()) / 2,
                         area.top() + (area.height() - size.height()) / 2, size.width(), size.height()));
}

void addPicturePage(PdfDocumentWriter &writer, const RecordJob &job, const QImage &picture, const QString &extra)
{
    if (job.banner)
        addBannerPage(
            writer, picture.size(), [&picture](QPainter &painter, const QRectF &to) { painter.drawImage(to, picture); },
            job.heading, job.detail, extra);
    else
        addImageA4Page(writer, picture);
}

// A rendered page arrives as JPEG and goes into the document as it is.
void addJpegPage(PdfDocumentWriter &writer, const RecordJob &job, const PdfJpegPage &page, const QString &extra)
{
    if (job.banner)
        addBannerPage(
            writer, page.size,
            [&writer, &page](QPainter &, const QRectF &to) { writer.drawJpeg(to, page.jpeg, page.size); },
            job.heading, job.detail, extra);
    else
        addJpegA4Page(writer, page.jpeg, page.size);
}

RecordOutcome addImageRecord(MergeTarget &target, const RecordJob &job)
{
    RecordOutcome outcome;
    try {
        // One decode, no larger than the page needs (what the embed preparation
        // would make, without writing it as JPEG and decoding it again).
        const std::optional<DecodedPicture> picture = decodeCappedUprightPicture(job.bytes);
        if (!picture)
            throw AppException(QStringLiteral("no se pudo leer la imagen"));
        addPicturePage(*target.writer, job, picture->image, QString());
        outcome.pages = 1;
    } catch (...) {
        logMerge(job.etiquetaLog, QStringLiteral("imagen ") + job.id + QStringLiteral(": ") + describeException(std::current_exception()));
    }
    return outcome;
}

// A PDF that does not open in time, or whose reader stops, ends only its own
// document: it is logged and the next one is merged. Where the machine has
// the cores, two readers of the file draw pages side by side, each asked for
// the next page as soon as it hands one over; pages are added in order.
RecordOutcome addPdfRecord(MergeTarget &target, const RecordJob &job, const std::atomic_bool &cancel)
{
    RecordOutcome outcome;
    try {
        const QByteArray pdf = bytesParaPdfEngine(job.bytes);
        const std::unique_ptr<PdfReader> first = PdfReader::start(pdf, job.pdfOpenDeadline, &cancel);
        std::unique_ptr<PdfReader> second;
        if (QThread::idealThreadCount() >= 2)
            second = PdfReader::start(pdf, job.pdfOpenDeadline, &cancel);
        first->waitOpen();
        if (!first->isOpen()) {
            logMerge(job.etiquetaLog, QStringLiteral("PDF ") + job.id + QStringLiteral(": ") + first->openError());
            return outcome;
        }
        const int n = first->pageCount();
        std::deque<PdfReader *> idle{first.get()};
        if (second && n >= 2) {
            try {
                second->waitOpen();
                if (second->isOpen() && second->pageCount() == n)
                    idle.push_back(second.get());
            } catch (const CancelledException &) {
                throw;
            } catch (const AppException &) {
                // The first reader reads the file alone.
            }
        }

        // Pages asked for, in order; no reader: the page has no size.
        struct Asked
        {
            int page;
            PdfReader *reader;
        };
        std::deque<Asked> asked;
        int next = 0;
        bool stopAsking = false;
        const auto ask = [&] {
            while (!stopAsking && next < n && !idle.empty()) {
                PdfReader *reader = idle.front();
                reader->setDeadline(kPdfPageDeadline);
                const QSizeF points = reader->pagePointSize(next);
                if (points.isEmpty()) {
                    asked.push_back({next++, nullptr});
                    stopAsking = !job.omitirFallidos;
                    continue;
                }
                reader->requestJpeg(next, finanzasMergeRenderSize(points, job.pixelesTruncados), kMergeJpegQuality);
                idle.pop_front();
                asked.push_back({next++, reader});
            }
        };
        ask();
        while (!asked.empty()) {
            if (cancel.load()) {
                outcome.cancelled = true;
                return outcome;
            }
            const Asked a = asked.front();
            asked.pop_front();
            const int i = a.page;
            if (!a.reader) {
                if (job.omitirFallidos) {
                    logMerge(job.etiquetaLog, QStringLiteral("página %1 %2: la página no tiene tamaño").arg(i + 1).arg(job.id));
                    continue;
                }
                logMerge(job.etiquetaLog, QStringLiteral("PDF ") + job.id + QStringLiteral(": la página %1 no tiene tamaño").arg(i + 1));
                break;
            }
            const PdfJpegPage page = a.reader->receiveJpeg();
            idle.push_back(a.reader);
            // Written before the next page is asked for: a reader that fails on
            // that one ends the document after this page, as it did before.
            if (!page.isNull()) {
                try {
                    const QString linea = n >= 2 ? QStringLiteral("Página %1 / %2").arg(i + 1).arg(n) : QString();
                    addJpegPage(*target.writer, job, page, linea);
                    ++outcome.pages;
                } catch (...) {
                    logMerge(job.etiquetaLog, QStringLiteral("página %1 %2: ").arg(i + 1).arg(job.id) + describeException(std::current_exception()));
                }
            }
            ask();
        }
    } catch (const CancelledException &) {
        // Own catch: a worker off the UI thread; its outcome carries the stop.
        outcome.cancelled = true;
    } catch (const AppException &e) {
        logMerge(job.etiquetaLog, QStringLiteral("PDF ") + job.id + QStringLiteral(": ") + e.message());
    }
    return outcome;
}

RecordOutcome addRecord(const std::shared_ptr<MergeTarget> &target, const RecordJob &job,
                        const std::shared_ptr<std::atomic_bool> &cancel)
{
    if (!bytesLookLikePdf(job.bytes, job.mimeType))
        return addImageRecord(*target, job);
    return addPdfRecord(*target, job, *cancel);
}

// Mirrors the caller's cancel question into a flag the worker reads.
std::unique_ptr<QTimer, QScopedPointerDeleteLater> watchCancel(const std::function<bool()> &isCancelled,
                                                               const std::shared_ptr<std::atomic_bool> &flag)
{
    std::unique_ptr<QTimer, QScopedPointerDeleteLater> timer;
    if (!isCancelled)
        return timer;
    timer.reset(new QTimer);
    QObject::connect(timer.get(), &QTimer::timeout, [isCancelled, flag] {
        if (isCancelled())
            flag->store(true);
    });
    timer->start(kCancelPoll);
    return timer;
}

QCoro::Task<void> yieldOnce()
{
    // QCoro's own timer wait: awaiting QTimer::timeout as a signal binds its
    // private-signal tag through a null pointer.
    co_await QCoro::sleepFor(std::chrono::milliseconds(0));
}

RecordJob jobFor(const FinanzasDocumentoItem &item, QByteArray bytes, const FinanzasMergeOptions &options)
{
    RecordJob job;
    job.bytes = std::move(bytes);
    job.id = item.id;
    job.omitirFallidos = options.omitirFallidos;
    job.pixelesTruncados = options.pixelesTruncados;
    job.pdfOpenDeadline = options.pdfOpenDeadline;
    job.etiquetaLog = options.etiquetaLog;
    job.mimeType = item.mimeType.value_or(QString());
    const QString bannerTitle = item.tituloBanner.value_or(QString()).trimmed();
    const QString docTitle = item.titulo.trimmed();
    if (options.includeBanner) {
        if (!bannerTitle.isEmpty())
            job.heading = bannerTitle;
        else if (options.includeDocumentTitleInBanner)
            job.heading = docTitle;
        QStringList detail;
        const QString sub = item.subtitulo.value_or(QString()).trimmed();
        if (!sub.isEmpty())
            detail << sub;
        if (options.includeDocumentTitleInBanner && !bannerTitle.isEmpty() && !docTitle.isEmpty())
            detail << docTitle;
        job.detail = detail.join(QStringLiteral(" · "));
        job.banner = !job.heading.isEmpty() || !job.detail.isEmpty();
    }
    return job;
}

bool cancelledNow(const FinanzasMergeOptions &options)
{
    return options.isCancelled && options.isCancelled();
}

} // namespace

QCoro::Task<std::optional<FinanzasPdfUnido>> mergeFinanzasDocumentos(QList<FinanzasDocumentoItem> items,
                                                                    FinanzasMergeOptions options)
{
    const int total = int(items.size());
    auto target = std::make_shared<MergeTarget>(options.archivoSalida);
    auto cancel = std::make_shared<std::atomic_bool>(false);
    int pagesAdded = 0;
    int omitidos = 0;
    for (int j = 0; j < total; ++j) {
        if (cancelledNow(options))
            co_return std::nullopt;
        if (options.onProgress)
            options.onProgress(j, total);
        co_await yieldOnce();
        const FinanzasDocumentoItem item = items.at(j);
        std::optional<QByteArray> bytes;
        if (item.cargarBytes)
            bytes = co_await item.cargarBytes();
        if (cancelledNow(options))
            co_return std::nullopt;
        if (!bytes || bytes->isEmpty()) {
            ++omitidos;
            continue;
        }
        const RecordJob job = jobFor(item, std::move(*bytes), options);
        const auto watcher = watchCancel(options.isCancelled, cancel);
        std::function<RecordOutcome()> work = [target, job, cancel] { return addRecord(target, job, cancel); };
        RecordOutcome outcome;
        if (options.omitirFallidos) {
            // Pages the failed job had added stay; the writer counts them.
            const int before = target->writer->pageCount();
            try {
                outcome = co_await runFileWork<RecordOutcome>(std::move(work));
            } catch (...) {
                logMerge(job.etiquetaLog, job.id + QStringLiteral(": ") + describeException(std::current_exception()));
                outcome.pages = target->writer->pageCount() - before;
            }
        } else {
            outcome = co_await runFileWork<RecordOutcome>(std::move(work));
        }
        if (outcome.cancelled || cancelledNow(options))
            co_return std::nullopt;
        if (outcome.pages == 0)
            ++omitidos;
        pagesAdded += outcome.pages;
    }
    if (cancelledNow(options))
        co_return std::nullopt;
    if (options.onProgress)
        options.onProgress(total, total);
    if (pagesAdded == 0)
        co_return std::nullopt;
    std::function<QByteArray()> finish = [target] { return target->writer->finish(); };
    const QByteArray pdf = co_await runFileWork<QByteArray>(std::move(finish));
    const bool enArchivo = !options.archivoSalida.isEmpty();
    if ((enArchivo ? QFileInfo(options.archivoSalida).size() == 0 : pdf.isEmpty()) || cancelledNow(options))
        co_return std::nullopt;
    FinanzasPdfUnido unido{pdf, enArchivo ? options.archivoSalida : QString(), omitidos};
    co_return unido;
}

QCoro::Task<std::optional<QByteArray>> mergeFinanzasDocumentosTodoPdf(QList<FinanzasDocumentoItem> items,
                                                                     FinanzasMergeOptions options)
{
    const std::optional<FinanzasPdfUnido> unido = co_await mergeFinanzasDocumentos(std::move(items), std::move(options));
    std::optional<QByteArray> pdf;
    if (unido)
        pdf = unido->pdf;
    co_return pdf;
}

QSize finanzasMergeRenderSize(QSizeF points, bool truncar)
{
    double w = points.width() * kMergeDpi / 72.0;
    double h = points.height() * kMergeDpi / 72.0;
    const double longer = std::max(w, h);
    if (longer > kMergeMaxSidePx) {
        w *= kMergeMaxSidePx / longer;
        h *= kMergeMaxSidePx / longer;
    }
    // A tiny epsilon keeps 4200.0000001 and 4199.9999999 on the same whole pixel.
    const int iw = truncar ? int(std::floor(w + 1e-6)) : qRound(w);
    const int ih = truncar ? int(std::floor(h + 1e-6)) : qRound(h);
    return QSize(std::max(1, iw), std::max(1, ih));
}

QString nombrePdfFinanzasUnidos(const QString &tituloDialogo)
{
    static const QRegularExpression otros(QStringLiteral("[^A-Za-z0-9_.\\-]+"));
    QString base = tituloDialogo.trimmed().isEmpty() ? QStringLiteral("documentos") : tituloDialogo;
    base.replace(otros, QStringLiteral("_"));
    return base.isEmpty() ? QStringLiteral("documentos_unidos.pdf") : base + QStringLiteral("_unidos.pdf");
}
