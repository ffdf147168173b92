// Joins 20 PDFs of 10 pages into one, as the documents dialog does, and
// compares it in the same run with Debian's rasterising pipeline on the same
// 20 files: `pdftoppm -r 300 -jpeg -jpegopt quality=94` for each file, one
// after another, then `img2pdf` of the 200 pictures into one PDF
// (scripts/setup.sh --bench-tools installs both). While the merge runs, a
// 16 ms timer on the GUI thread records the longest gap between its ticks:
// what a repaint would wait for. Arguments: the number of runs (3); each run
// times the pipeline and the merge, and the medians are printed last.
#include "features/general/media/ui/pdf_reader.h"
#include "features/general/media/ui/ticket_image_a4_pdf.h"
#include "features/finance/ui/finanzas_pdf_merge.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace {

// Each call draws the same bytes of content for the same `doc`, and only the band's red and the
// numbers in the text differ between documents. The red is 30 + doc * 10, so document 19 gets 220;
// an index above 22 would pass 255 and give no valid colour.
QByteArray tenPagePdf(int doc)
{
    PdfDocumentWriter writer;
    for (int page = 0; page < 10; ++page) {
        QPainter &p = writer.beginPage(pdfA4WithMarginMm());
        p.fillRect(QRectF(0, 0, 480, 60), QColor(30 + doc * 10, 80, 160));
        QFont font;
        font.setPixelSize(11);
        p.setFont(font);
        // Baselines run from 90 to 90 + 49 * 12 = 678, so the last line of text stays above the
        // rectangle that starts at 700.
        for (int line = 0; line < 50; ++line)
            p.drawText(QPointF(0, 90 + line * 12),
                       QStringLiteral("Documento %1 · página %2 · línea %3: guía, peso, importe S/ 1,234.50")
                           .arg(doc + 1).arg(page + 1).arg(line + 1));
        p.drawRect(QRectF(10, 700, 200, 20));
    }
    return writer.finish();
}

// Blocks the calling thread until the tool ends, so no timer ticks here; main calls it through
// pipelineMs before the gap timer exists.
bool runTool(const QString &program, const QStringList &arguments)
{
    QProcess tool;
    tool.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    tool.start(program, arguments);
    // waitForFinished is also false when the program could not be started, which is how a missing
    // tool shows up. The limit is ten minutes for each tool. The exit code means something only
    // after a normal exit, so the status is tested first.
    if (!tool.waitForFinished(600000) || tool.exitStatus() != QProcess::NormalExit || tool.exitCode() != 0) {
        std::fprintf(stderr, "%s failed: %s\n", qPrintable(program), qPrintable(tool.errorString()));
        return false;
    }
    return true;
}

// Each file rasterised at 300 dpi to JPEG at the merge's quality, then every
// picture joined into one PDF; -1 when a tool is missing or fails.
double pipelineMs(const QStringList &files, QDir work, qint64 *outputBytes)
{
    // Pictures of an earlier run go before the clock starts: the listing below takes every p*.jpg
    // in the directory, and the deletion should not count as pipeline time.
    for (const QString &name : work.entryList({QStringLiteral("p*.jpg")}, QDir::Files))
        work.remove(name);
    QElapsedTimer t;
    t.start();
    for (int d = 0; d < files.size(); ++d) {
        // Two digits keep name order equal to document order: document 3 writes under p03 and
        // document 10 under p10, while an unpadded p10 would sort before p3.
        const QString prefix = work.filePath(QStringLiteral("p%1").arg(d, 2, 10, QLatin1Char('0')));
        if (!runTool(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QStringLiteral("300"), QStringLiteral("-jpeg"),
                                                 QStringLiteral("-jpegopt"), QStringLiteral("quality=94"), files.at(d), prefix}))
            return -1;
    }
    QStringList pictures;
    // Sorted by name, so the pages enter the PDF in document and page order. entryList gives bare
    // names, hence the path put back on each.
    for (const QString &name : work.entryList({QStringLiteral("p*.jpg")}, QDir::Files, QDir::Name))
        pictures << work.filePath(name);
    const QString out = work.filePath(QStringLiteral("pipeline.pdf"));
    if (!runTool(QStringLiteral("img2pdf"), QStringList(pictures) << QStringLiteral("-o") << out))
        return -1;
    // Read before the size lookup, so only the two tools and the listing are timed.
    const double ms = t.nsecsElapsed() / 1e6;
    *outputBytes = QFileInfo(out).size();
    return ms;
}

// Takes its own copy, so sorting leaves the caller's run order alone. The list must not be empty,
// which `runs` >= 1 ensures. An even count gives the upper middle value: of 4 runs, index 2, the
// third smallest.
double median(QList<double> v)
{
    std::sort(v.begin(), v.end());
    return v.at(v.size() / 2);
}

} // namespace

int main(int argc, char **argv)
{
    // Must come before QApplication, which picks the platform plugin in its constructor. A value
    // already in the environment wins.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QList<QByteArray> pdfs;
    QList<FinanzasDocumentoItem> items;
    for (int d = 0; d < 20; ++d) {
        pdfs << tenPagePdf(d);
        FinanzasDocumentoItem item;
        item.id = QString::number(d);
        item.titulo = QStringLiteral("Documento %1").arg(d + 1);
        const QByteArray bytes = pdfs.last();
        // The loader holds the bytes by value because the local they come from is gone by the time
        // the merge asks for them. Copies share one buffer, so this costs no real duplication.
        item.cargarBytes = [bytes]() -> QCoro::Task<std::optional<QByteArray>> {
            const std::optional<QByteArray> copy = bytes;
            co_return copy;
        };
        items << item;
    }
    QTemporaryDir temp;
    const QDir work(temp.path());
    QStringList files;
    for (int d = 0; d < pdfs.size(); ++d) {
        const QString path = work.filePath(QStringLiteral("doc%1.pdf").arg(d, 2, 10, QLatin1Char('0')));
        QFile file(path);
        // A short write ends the bench. `file` goes out of scope at the end of each pass, which
        // flushes and closes it before pdftoppm reads it.
        if (!file.open(QIODevice::WriteOnly) || file.write(pdfs.at(d)) != pdfs.at(d).size())
            return 1;
        files << path;
    }
    // atoi gives 0 for text that is no number, and max lifts it to 1: "abc" or "-2" means one run,
    // no argument three.
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    std::printf("cores: %d\n", QThread::idealThreadCount());

    QList<double> pipelines;
    QList<double> merges;
    for (int r = 0; r < runs; ++r) {
        qint64 pipelineBytes = 0;
        const double pipeline = pipelineMs(files, work, &pipelineBytes);
        if (pipeline < 0)
            return 1;

        QElapsedTimer sinceTick;
        qint64 longestGap = 0;
        qint64 longestGapAt = 0;
        QElapsedTimer t;
        QTimer ticker;
        // A gap is counted at the tick that ends it: ticks at 16, 32 and 95 ms record 63, ending
        // at 95. The captured locals are declared before `ticker`, so they outlive it.
        QObject::connect(&ticker, &QTimer::timeout, [&] {
            const qint64 gap = sinceTick.restart();
            if (gap > longestGap) {
                longestGap = gap;
                longestGapAt = t.elapsed();
            }
        });
        QEventLoop loop;
        std::optional<QByteArray> merged;
        t.start();
        sinceTick.start();
        ticker.start(16);
        // Captures nothing on purpose: a coroutine keeps its parameters in its own frame, but
        // captures would stay in the closure. The pointers lead to locals that live past
        // loop.exec().
        auto run = [](QList<FinanzasDocumentoItem> list, std::optional<QByteArray> *out, QEventLoop *l) -> QCoro::Task<void> {
            *out = co_await mergeFinanzasDocumentosTodoPdf(list);
            l->quit();
        };
        // The task starts at the call and runs until it first suspends, so work the merge does up
        // front is inside both the merge time and the first gap.
        auto task = run(items, &merged, &loop);
        loop.exec();
        const double mergeMs = t.nsecsElapsed() / 1e6;
        ticker.stop();
        if (!merged)
            return 1;
        // Saved for the first run only and after mergeMs was read, so the disk write is not
        // measured.
        if (r == 0 && qEnvironmentVariableIsSet("BENCH_PDF_MERGE_OUT")) {
            QFile out(qEnvironmentVariable("BENCH_PDF_MERGE_OUT"));
            if (out.open(QIODevice::WriteOnly))
                out.write(*merged);
        }
        pipelines << pipeline;
        merges << mergeMs;
        std::printf("run %d: pipeline (pdftoppm -r 300 -jpeg q94 + img2pdf, 200 pages): %.0f ms, %.1f MB; "
                    "merge (20 PDFs x 10 pages, banners, written): %.0f ms, %.1f MB = %.2fx; longest GUI-thread gap: %lld ms "
                    "(ending %lld ms in)\n",
                    r + 1, pipeline, pipelineBytes / 1e6, mergeMs, merged->size() / 1e6, mergeMs / pipeline, longestGap,
                    longestGapAt);
        std::fflush(stdout);
    }
    // The ratio is that of the two medians, not the median of the runs' ratios; below 1.00x the
    // merge is the faster one.
    std::printf("median of %d: pipeline %.0f ms, merge %.0f ms = %.2fx the pipeline\n", runs, median(pipelines),
                median(merges), median(merges) / median(pipelines));
    return 0;
}
