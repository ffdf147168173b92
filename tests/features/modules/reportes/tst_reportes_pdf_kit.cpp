/*
 * Checks the text folding, label lookup and voucher rasterising that reports use, against PDFs and
 * pictures built in memory. The helpers in the unnamed namespace make the input bytes; each
 * voucher goes through `rasterizarVoucherParaInforme` and is awaited with `test_support::runTask`,
 * which takes a time limit in milliseconds. The outcome is a list of encoded pictures, one per
 * rendered page, and a voucher that can't be used comes back as an empty list. Page size is read
 * from the encoded result, and ground and square are sampled from its decoded pixels.
 */
#include "features/general/media/ui/pdf_reader.h"
#include "features/modules/reportes/ui/reportes_pdf_kit.h"

#include "../../general/media/media_fixtures.h"
#include "hostile_files.h"
#include "task_runner.h"
#include "ui_test_main.h"

#include <QBuffer>
#include <QElapsedTimer>
#include <QImage>
#include <QImageReader>
#include <QPainter>
#include <QPdfWriter>
#include <QTest>
#include <QTimer>

namespace tst_reportes_pdf_kit {

namespace {

// A PDF of `pages` pages of `points` each, every one with a black square.
QByteArray pdfOfPages(int pages, QSizeF points = QSizeF(595.28, 841.89))
{
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    // At 72 dpi one painter unit is one point, so the square drawn below covers points 50 to 150
    // on both axes.
    writer.setResolution(72);
    writer.setPageLayout(QPageLayout(QPageSize(points, QPageSize::Point), QPageLayout::Portrait, QMarginsF()));
    QPainter painter(&writer);
    for (int i = 0; i < pages; ++i) {
        // A new writer already stands on its first page; calling `newPage()` for page 0 too would
        // give one page too many.
        if (i > 0)
            writer.newPage();
        painter.fillRect(QRectF(50, 50, 100, 100), Qt::black);
    }
    // Ending the painter writes the closing part of the PDF, so `out` is complete only after this
    // call.
    painter.end();
    return out;
}

QByteArray encryptedPdf()
{
    // Object 4 is the encryption dictionary the trailer points to. Its /O and /U are filler: 64
    // hex digits, 32 bytes each, derived from no password.
    return test_support::pdfOfObjects(
        {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
         "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] >>",
         "<< /Filter /Standard /V 1 /R 2 /O <" + QByteArray(64, 'a') + "> /U <" + QByteArray(64, 'b') + "> /P -4 >>"},
        "/Encrypt 4 0 R /ID [<" + QByteArray(32, 'c') + "> <" + QByteArray(32, 'c') + ">] ");
}

QByteArray pngOf(QSize size)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::red);
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return out;
}

QSize sizeOf(const QByteArray &encoded)
{
    QBuffer buffer;
    buffer.setData(encoded);
    // The reader takes the size from the picture's header, without decoding pixels; unreadable
    // bytes give an invalid size.
    return QImageReader(&buffer).size();
}

} // namespace

// Qt Test calls a `_data` slot first and then its partner once per row. Because the class has
// Q_OBJECT in a .cpp, the .moc include at the end is required.
class TstReportesPdfKit : public QObject
{
    Q_OBJECT

private slots:
    void folding_data()
    {
        QTest::addColumn<QString>("texto");
        QTest::addColumn<QString>("plegado");
        QTest::newRow("accents, dash, ordinal") << QStringLiteral("Guía — número 5º") << "Guia - numero 5o";
        QTest::newRow("middle dot separators") << QStringLiteral("A · B") << "A - B";
        // Tilde vowels, cedilla and ring stay, while ñ and the acute, grave, circumflex and
        // diaeresis vowels lose their marks.
        QTest::newRow("untouched letters and euro") << QStringLiteral("São Paulo € 5 ç å") << QStringLiteral("São Paulo € 5 ç å");
        QTest::newRow("inverted marks kept") << QStringLiteral("¿Cuándo? ¡Ya!") << QStringLiteral("¿Cuando? ¡Ya!");
        QTest::newRow("every vowel form") << QStringLiteral("áàäâ ÁÀÄÂ éèëê ÉÈËÊ íìïî ÍÌÏÎ óòöô ÓÒÖÔ úùüû ÚÙÜÛ ñÑ")
                                          << "aaaa AAAA eeee EEEE iiii IIII oooo OOOO uuuu UUUU nN";
        QTest::newRow("symbols") << QStringLiteral("• ≤ ≥ ° – “a” ‘b’ …") << "* <= >= o - \"a\" 'b' ...";
        // The input here is already folded when the row is built, so a second pass must leave it
        // alone.
        QTest::newRow("twice is once") << pdfSafeText(QStringLiteral("Año — «x»")) << QStringLiteral("Ano - «x»");
        QTest::newRow("empty") << "" << "";
    }
    void folding()
    {
        QFETCH(QString, texto);
        QFETCH(QString, plegado);
        QCOMPARE(pdfSafeText(texto), plegado);
    }

    void labels()
    {
        QCOMPARE(etiquetaTipoEvento(QStringLiteral("remitente")), QStringLiteral("Guía remitente"));
        QCOMPARE(etiquetaTipoEvento(QStringLiteral("ticket_peso")), QStringLiteral("Ticket y peso"));
        QCOMPARE(etiquetaTipoEvento(QStringLiteral("cpe_compra")), QStringLiteral("CPE compra"));
        // Keys match by exact case, and an unknown key is returned as it came, so a new event type
        // still shows some text.
        QCOMPARE(etiquetaTipoEvento(QStringLiteral("Remitente")), QStringLiteral("Remitente"));
        QCOMPARE(etiquetaTipoEvento(QString()), QString());
        QCOMPARE(etiquetaBrecha(QStringLiteral("pagado_sin_comprobante")), QStringLiteral("Pagado sin comprobante"));
        QCOMPARE(etiquetaBrecha(QStringLiteral("sin_cpe_venta")), QStringLiteral("Sin CPE venta"));
        QCOMPARE(etiquetaBrecha(QStringLiteral("SIN_CPE_VENTA")), QStringLiteral("SIN_CPE_VENTA"));
    }

    void pdfVoucherPages_data()
    {
        QTest::addColumn<QByteArray>("pdf");
        QTest::addColumn<int>("maxPages");
        QTest::addColumn<int>("imagenes");
        QTest::addColumn<QSize>("tamano");
        // A4 at 150 dpi: 595.28 / 72 * 150 = 1240.2 and 841.89 / 72 * 150 = 1753.9.
        const QSize a4(1240, 1754);
        QTest::newRow("ten pages, default limit") << pdfOfPages(10) << 3 << 3 << a4;
        QTest::newRow("ten pages, limit 5") << pdfOfPages(10) << 5 << 5 << a4;
        QTest::newRow("two pages") << pdfOfPages(2) << 3 << 2 << a4;
        // The prefix is 8 bytes long, so the marker isn't at byte 0 and the offsets stored in the
        // PDF fall 8 bytes short.
        QTest::newRow("stray bytes before %PDF") << QByteArray("\r\n junk ") + pdfOfPages(1) << 3 << 1 << a4;
        // At 150 dpi the long side would be 2480 pixels; capped at 2000, the short one becomes
        // 841.89 / 1190.55 * 2000 = 1414.
        QTest::newRow("A3 capped at 2000") << pdfOfPages(1, QSizeF(841.89, 1190.55)) << 3 << 1 << QSize(1414, 2000);
        QTest::newRow("no pages wanted") << pdfOfPages(2) << 0 << 0 << QSize();
    }
    void pdfVoucherPages()
    {
        QFETCH(QByteArray, pdf);
        QFETCH(int, maxPages);
        QFETCH(int, imagenes);
        QFETCH(QSize, tamano);
        const QList<QByteArray> pages = test_support::runTask(rasterizarVoucherParaInforme(pdf, maxPages), 60000);
        QCOMPARE(pages.size(), imagenes);
        for (const QByteArray &page : pages) {
            const QSize s = sizeOf(page);
            // Page sizes in points are fractional, so one pixel of rounding either way is
            // accepted.
            QVERIFY2(std::abs(s.width() - tamano.width()) <= 1 && std::abs(s.height() - tamano.height()) <= 1,
                     qPrintable(QStringLiteral("%1x%2").arg(s.width()).arg(s.height())));
        }
        if (!pages.isEmpty()) {
            // White ground, the black square where it was drawn.
            QImage first = QImage::fromData(pages.first());
            QVERIFY(qGray(first.pixel(first.width() - 5, first.height() - 5)) > 240);
            // Samples the middle of the square, 100 points in from the corner: at 1240 pixels wide
            // that is pixel 208. The width serves both axes because the scale is uniform.
            QVERIFY(qGray(first.pixel(int(100 * first.width() / 595.28), int(100 * first.width() / 595.28))) < 20);
        }
    }

    void pictureVouchers()
    {
        const QByteArray small = pngOf(QSize(300, 200));
        // A picture within the limit must come back byte for byte, not encoded again.
        QCOMPARE(test_support::runTask(rasterizarVoucherParaInforme(small)), QList<QByteArray>{small});
        const QList<QByteArray> big = test_support::runTask(rasterizarVoucherParaInforme(pngOf(QSize(4000, 1000))));
        QCOMPARE(big.size(), 1);
        // The long side is brought to 3508 and the ratio kept: 1000 * 3508 / 4000 = 877.
        QCOMPARE(sizeOf(big.first()), QSize(3508, 877));
    }

    void badVouchersGiveNothing_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("neither PDF nor picture") << QByteArray("plain text, no voucher");
        QTest::newRow("encrypted PDF") << encryptedPdf();
        QTest::newRow("declared 16000 x 16000 JPEG") << media_fixtures::jpegDeclaring(QSize(16000, 16000));
        QTest::newRow("declared 16000 x 16000 PNG") << test_support::pngDeclaring(QSize(16000, 16000));
        QTest::newRow("%PDF and nothing after") << QByteArray("xx%PDF-1.7 broken");
    }
    void badVouchersGiveNothing()
    {
        QFETCH(QByteArray, bytes);
        QCOMPARE(test_support::runTask(rasterizarVoucherParaInforme(bytes), 30000), QList<QByteArray>{});
    }

    // The looping page tree ends at the opening deadline as an empty voucher,
    // the window's loop turning meanwhile, and the next voucher still renders.
    void loopingPageTreeEndsAtItsDeadline()
    {
        int ticks = 0;
        QTimer tick;
        // The timer lives on the test's own thread, so it can only tick if that thread's event
        // loop runs during the wait.
        QObject::connect(&tick, &QTimer::timeout, [&ticks] { ++ticks; });
        tick.start(20);
        QElapsedTimer clock;
        clock.start();
        const QList<QByteArray> looping = test_support::runTask(
            rasterizarVoucherParaInforme(test_support::loopingPageTreePdf()),
            int(kPdfQuickDeadline.count()) + 10000);
        QVERIFY(looping.isEmpty());
        // Tighter than the wait above, which allows 10 seconds past the deadline: a task that ends
        // late still fails here.
        QVERIFY(clock.elapsed() < kPdfQuickDeadline.count() + 5000);
        QVERIFY(ticks > 0);
        QCOMPARE(test_support::runTask(rasterizarVoucherParaInforme(pdfOfPages(1)), 30000).size(), 1);
    }
};

KORVAN_UI_TEST_MAIN(TstReportesPdfKit)

} // namespace tst_reportes_pdf_kit

#include "tst_reportes_pdf_kit.moc"
