// Joins 20 PDFs of 10 pages into one, as the documents dialog does, and
// compares it with the floor: rasterising the same 200 pages at 300 dpi.
// While the merge runs, a 16 ms timer on the GUI thread records the longest
// gap between its ticks: what a repaint would wait for.
#include "features/general/media/ui/pdf_reader.h"
#include "features/general/media/ui/ticket_image_a4_pdf.h"
#include "features/finance/ui/finanzas_pdf_merge.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <cstdio>

namespace {

QByteArray tenPagePdf(int doc)
{
    PdfDocumentWriter writer;
    for (int page = 0; page < 10; ++page) {
        QPainter &p = writer.beginPage(pdfA4WithMarginMm());
        p.fillRect(QRectF(0, 0, 480, 60), QColor(30 + doc * 10, 80, 160));
        QFont font;
        font.setPixelSize(11);
        p.setFont(font);
        for (int line = 0; line < 50; ++line)
            p.drawText(QPointF(0, 90 + line * 12),
                       QStringLiteral("Documento %1 · página %2 · línea %3: guía, peso, importe S/ 1,234.50")
                           .arg(doc + 1).arg(page + 1).arg(line + 1));
        p.drawRect(QRectF(10, 700, 200, 20));
    }
    return writer.finish();
}

// Each document opened in its own reader process, as the merge opens them.
double floorMs(const QList<QByteArray> &pdfs)
{
    QElapsedTimer t;
    t.start();
    for (const QByteArray &pdf : pdfs) {
        PdfReader reader(pdf, kPdfPageDeadline);
        for (int i = 0; i < reader.pageCount(); ++i) {
            const QSizeF pt = reader.pagePointSize(i);
            const QImage page = reader.renderPage(i, QSize(qRound(pt.width() * 300 / 72), qRound(pt.height() * 300 / 72)));
            Q_UNUSED(page);
        }
    }
    return t.nsecsElapsed() / 1e6;
}

} // namespace

int main(int argc, char **argv)
{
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
        item.cargarBytes = [bytes]() -> QCoro::Task<std::optional<QByteArray>> {
            const std::optional<QByteArray> copy = bytes;
            co_return copy;
        };
        items << item;
    }
    const double floor = floorMs(pdfs);

    QElapsedTimer sinceTick;
    qint64 longestGap = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        longestGap = std::max(longestGap, sinceTick.restart());
    });
    QEventLoop loop;
    std::optional<QByteArray> merged;
    QElapsedTimer t;
    t.start();
    sinceTick.start();
    ticker.start(16);
    auto run = [](QList<FinanzasDocumentoItem> list, std::optional<QByteArray> *out, QEventLoop *l) -> QCoro::Task<void> {
        *out = co_await mergeFinanzasDocumentosTodoPdf(list);
        l->quit();
    };
    auto task = run(items, &merged, &loop);
    loop.exec();
    const double mergeMs = t.nsecsElapsed() / 1e6;
    ticker.stop();

    std::printf("floor (rasterise 200 pages at 300 dpi): %.0f ms\n", floor);
    std::printf("merge (20 PDFs x 10 pages, banners, written): %.0f ms = %.2fx the floor\n", mergeMs, mergeMs / floor);
    std::printf("output: %.1f MB; longest GUI-thread gap: %lld ms\n", merged ? merged->size() / 1e6 : 0.0, longestGap);
    return merged ? 0 : 1;
}
