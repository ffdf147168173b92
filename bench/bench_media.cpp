/*
 * Measures the picture and PDF steps on one generated photo, each beside the cheaper work it can't
 * avoid. The photo is encoded once, on the first call to params(), and the tests share those
 * bytes. Most tests let QBENCHMARK repeat a step and then check the last result; the A4 page test
 * takes its own interleaved timings to print a ratio. Floors decode the photo and write a JPEG of
 * the final size, so they leave out warping and scaling.
 */
#include "bench_median.h"
#include "bench_photo.h"
#include "features/general/media/jpeg_encoder.h"
#include "features/general/media/pixel_resampling.h"
#include "features/general/media/ui/media_image.h"
#include "features/general/media/ui/pdf_page_thumbnail.h"
#include "features/general/media/ui/ticket_image_a4_pdf.h"
#include "features/general/media/ui/ticket_image_transforms.h"

#include <QBuffer>
#include <QFile>
#include <QGuiApplication>
#include <QImageReader>
#include <QImageWriter>
#include <QPainter>
#include <QTest>

namespace {

// A 4000 × 3000 photo-like JPEG.
QByteArray photo()
{
    const QImage image = benchPhoto();
    return encodeJpeg({image.constBits(), image.width(), image.height(), image.bytesPerLine()}, {});
}

const RectifyParams &params()
{
    // The static is filled on first use, which initTestCase triggers, so encoding the photo stays
    // out of the timed loops. The corners run clockwise from the top left as fractions: 0.05 of
    // 4000 is 200 and 0.95 is 3800, the pixel corners used in cornerBlendOnly.
    static const RectifyParams p{photo(), {0.05, 0.05}, {0.95, 0.05}, {0.95, 0.95}, {0.05, 0.95}};
    return p;
}

// Floor of a photo's A4 page: decoding the photo and writing a JPEG of the
// page's picture size as the PDF writer does (Qt's JPEG writer, quality 94).
// The scaling is left out: the decoded pixels are written through a view of
// the page's size, not copied.
QByteArray decodeAndWritePageJpeg(const QByteArray &bytes)
{
    // Expects bytes that decode, as photo()'s do. The optional owns the pixels that the view below
    // borrows, so it must live until the writer is done.
    const std::optional<DecodedPicture> picture = decodeUprightPicture(bytes);
    const QImage &decoded = picture->image;
    // Keeping the decoded stride makes this the top-left crop of the photo. It works only while
    // the photo is at least this large. 3508 is the capped longer side, and 3508 × 3000 / 4000 =
    // 2631.
    const QImage view(decoded.constBits(), 3508, 2631, decoded.bytesPerLine(), decoded.format());
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(94);
    writer.write(view);
    return out;
}

QByteArray photoA4Pdf(const QByteArray &bytes)
{
    PdfDocumentWriter document;
    addImageBytesAsA4Page(document, bytes);
    return document.finish();
}

} // namespace

class BenchMedia : public QObject
{
    Q_OBJECT
private slots:
    // Also makes the shared photo before the first benchmark.
    void initTestCase() { qInfo() << "photo bytes:" << params().bytes.size(); }

    // Floor of a rectification: decoding the photo and writing a JPEG of the rectified size.
    void floorDecodeAndEncode()
    {
        QByteArray out;
        QBENCHMARK {
            const std::optional<DecodedPicture> picture = decodeUprightPicture(params().bytes);
            const QImage capped = picture->image.copy(0, 0, 3508, 2631);
            out = encodeMediaJpeg(capped, picture->metadata);
        }
        QVERIFY(!out.isEmpty());
    }

    void floorDecodeAndPageJpeg()
    {
        QByteArray out;
        QBENCHMARK {
            out = decodeAndWritePageJpeg(params().bytes);
        }
        QVERIFY(!out.isEmpty());
    }

    // The photo's A4 page against its floor, both measured in turns in this run.
    void photoA4PageAgainstFloor()
    {
        // An odd count gives a true middle: entry 4 of the nine sorted timings.
        constexpr int kRounds = 9;
        QList<double> floorMs;
        QList<double> pageMs;
        QByteArray pdf;
        for (int round = 0; round < kRounds; ++round) {
            // One timing of each per round, in turns, so a slow drift of the machine weighs on
            // both sides and largely cancels in the ratio.
            floorMs.append(benchMedianMs(1, [] { decodeAndWritePageJpeg(params().bytes); }));
            pageMs.append(benchMedianMs(1, [&pdf] { pdf = photoA4Pdf(params().bytes); }));
        }
        std::sort(floorMs.begin(), floorMs.end());
        std::sort(pageMs.begin(), pageMs.end());
        const double floor = floorMs.at(kRounds / 2);
        const double page = pageMs.at(kRounds / 2);
        qInfo().noquote() << QStringLiteral("photo -> A4 page: median %1 ms; floor (decode + page JPEG): median %2 ms; "
                                            "ratio %3 (%4 rounds)")
                                 .arg(page, 0, 'f', 1)
                                 .arg(floor, 0, 'f', 1)
                                 .arg(page / floor, 0, 'f', 2)
                                 .arg(kRounds);
        QVERIFY(!pdf.isEmpty());
        // To look at the page: BENCH_MEDIA_PAGE=page.pdf, then pdftoppm -r 150 -png page.pdf page.
        if (const QString path = qEnvironmentVariable("BENCH_MEDIA_PAGE"); !path.isEmpty()) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(pdf);
        }
    }

    void decodeOnly()
    {
        QBENCHMARK {
            QVERIFY(decodeUprightPicture(params().bytes));
        }
    }

    void rectifyAndEncode()
    {
        QByteArray out;
        QBENCHMARK {
            out = rectifyTicketImage(params());
        }
        // The corners span 3600 × 2700 pixels; capping the longer side at 3508 gives 2700 × 3508 /
        // 3600 = 2631.
        QCOMPARE(QImage::fromData(out).size(), QSize(3508, 2631));
    }

    // The two pixel passes of a rectification, alone.
    void cornerBlendOnly()
    {
        // Copying the QImage shares its pixel data and keeps it alive after the temporary optional
        // is gone.
        const QImage source = decodeUprightPicture(params().bytes)->image;
        // Same size and format as the source, so both views passed to the blend describe pixels
        // laid out alike.
        QImage out(source.size(), source.format());
        const SourceQuad quad{{200, 150}, {3800, 150}, {3800, 2850}, {200, 2850}};
        QBENCHMARK {
            blendQuadBilinear({source.constBits(), source.width(), source.height(), source.bytesPerLine()}, quad,
                              {out.bits(), out.width(), out.height(), out.bytesPerLine()});
        }
    }

    void bicubicCapOnly()
    {
        const QImage source = decodeUprightPicture(params().bytes)->image;
        QImage out;
        QBENCHMARK {
            out = capLongerSide(source);
        }
        // A 4000 × 3000 source shrinks by 3508 / 4000, which takes the height to 2631.
        QCOMPARE(out.size(), QSize(3508, 2631));
    }

    void quarterTurn()
    {
        std::optional<QuarterTurn> out;
        QBENCHMARK {
            out = rotateImageQuarterTurn(params().bytes);
        }
        // A quarter turn swaps the sides.
        QCOMPARE(out->size, QSize(3000, 4000));
    }

    // The worker's body of imageToA4Pdf: prepare (decode, cap) and write the page.
    void imageToA4PdfPage()
    {
        QByteArray pdf;
        QBENCHMARK {
            PdfDocumentWriter document;
            addImageBytesAsA4Page(document, params().bytes);
            pdf = document.finish();
        }
        qInfo() << "pdf bytes:" << pdf.size();
    }

    void thumbnailOfTheA4Pdf()
    {
        // The PDF is written once, outside the loop, so only the thumbnail call is timed.
        PdfDocumentWriter document;
        addImageBytesAsA4Page(document, params().bytes);
        const QByteArray pdf = document.finish();
        std::optional<QByteArray> png;
        QBENCHMARK {
            png = renderPdfFirstPageThumbnailPng(pdf, 240, 320);
        }
        QVERIFY(png);
    }
};

int main(int argc, char **argv)
{
    // Replaces a platform set in the environment, and must come before the application object,
    // which loads the platform plugin.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    BenchMedia bench;
    return QTest::qExec(&bench, argc, argv);
}
#include "bench_media.moc"
