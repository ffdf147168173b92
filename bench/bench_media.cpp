#include "features/modules/shared/media/jpeg_encoder.h"
#include "features/modules/shared/media/pixel_resampling.h"
#include "features/modules/shared/media/ui/media_image.h"
#include "features/modules/shared/media/ui/pdf_page_thumbnail.h"
#include "features/modules/shared/media/ui/ticket_image_a4_pdf.h"
#include "features/modules/shared/media/ui/ticket_image_transforms.h"

#include <QBuffer>
#include <QGuiApplication>
#include <QImageReader>
#include <QPainter>
#include <QRandomGenerator>
#include <QTest>

namespace {

// A 4000 × 3000 photo-like JPEG: smooth light with grain, so it compresses as a photo does.
QByteArray photo()
{
    QImage image(4000, 3000, QImage::Format_RGB32);
    QRandomGenerator random(7);
    for (int y = 0; y < image.height(); ++y) {
        auto *row = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const int grain = int(random.bounded(24)) - 12;
            const int base = 90 + (x * 120) / image.width() + (y * 40) / image.height();
            row[x] = qRgb(std::clamp(base + grain, 0, 255), std::clamp(base - 10 + grain, 0, 255),
                          std::clamp(base - 30 + grain, 0, 255));
        }
    }
    QPainter painter(&image);
    painter.fillRect(600, 400, 2800, 2200, QColor(245, 244, 238));
    painter.setPen(QPen(Qt::black, 6));
    for (int y = 600; y < 2500; y += 90)
        painter.drawLine(800, y, 3200, y);
    painter.end();
    return encodeJpeg({image.constBits(), image.width(), image.height(), image.bytesPerLine()}, {});
}

const RectifyParams &params()
{
    static const RectifyParams p{photo(), {0.05, 0.05}, {0.95, 0.05}, {0.95, 0.95}, {0.05, 0.95}};
    return p;
}

} // namespace

class BenchMedia : public QObject
{
    Q_OBJECT
private slots:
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
        QCOMPARE(QImage::fromData(out).size(), QSize(3508, 2631));
    }

    // The two pixel passes of a rectification, alone.
    void cornerBlendOnly()
    {
        const QImage source = decodeUprightPicture(params().bytes)->image;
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
        QCOMPARE(out.size(), QSize(3508, 2631));
    }

    void quarterTurn()
    {
        std::optional<QuarterTurn> out;
        QBENCHMARK {
            out = rotateImageQuarterTurn(params().bytes);
        }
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
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    BenchMedia bench;
    return QTest::qExec(&bench, argc, argv);
}
#include "bench_media.moc"
