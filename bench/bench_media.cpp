#include "bench_photo.h"
#include "features/general/media/jpeg_encoder.h"
#include "features/general/media/pixel_resampling.h"
#include "features/general/media/ui/media_image.h"
#include "features/general/media/ui/pdf_page_thumbnail.h"
#include "features/general/media/ui/ticket_image_a4_pdf.h"
#include "features/general/media/ui/ticket_image_transforms.h"

#include <QBuffer>
#include <QGuiApplication>
#include <QImageReader>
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
