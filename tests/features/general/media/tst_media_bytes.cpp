#include "features/general/media/image_metadata.h"
#include "features/general/media/jpeg_encoder.h"
#include "features/general/media/pdf_bytes.h"
#include "features/general/media/pixel_resampling.h"
#include "media_fixtures.h"

#include <QTest>
#include "test_main.h"

#include <vector>

namespace tst_media_bytes {

using media_fixtures::exifBlock;

namespace {

struct Pixels
{
    int width;
    int height;
    std::vector<quint32> data;

    Pixels(int w, int h, quint32 fill = 0xFF000000)
        : width(w)
        , height(h)
        , data(size_t(w) * h, fill)
    {
    }
    quint32 &at(int x, int y) { return data[size_t(y) * width + x]; }
    PixelView view() const { return {reinterpret_cast<const uchar *>(data.data()), width, height, qsizetype(width) * 4}; }
    MutablePixelView mutableView() { return {reinterpret_cast<uchar *>(data.data()), width, height, qsizetype(width) * 4}; }
};

// A JPEG shell with the given metadata segments, enough for the reader.
QByteArray jpegWith(const QByteArray &app1, const QList<QByteArray> &iccChunks = {})
{
    QByteArray out("\xFF\xD8", 2);
    const auto segment = [&out](int marker, const QByteArray &payload) {
        out.append(char(0xFF)).append(char(marker));
        const int length = int(payload.size()) + 2;
        out.append(char(length >> 8)).append(char(length & 0xFF));
        out.append(payload);
    };
    if (!app1.isEmpty())
        segment(0xE1, QByteArray("Exif\0\0", 6) + app1);
    for (int i = 0; i < iccChunks.size(); ++i)
        segment(0xE2, QByteArray("ICC_PROFILE\0", 12) + char(i + 1) + char(iccChunks.size()) + iccChunks.at(i));
    out.append("\xFF\xDA\x00\x02", 4);
    return out;
}

QByteArray rgbProfile()
{
    QByteArray icc(200, 'p');
    icc.replace(16, 4, "RGB ");
    return icc;
}

} // namespace

class TestMediaBytes : public QObject
{
    Q_OBJECT

private slots:
    void pdfSignature_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("mime");
        QTest::addColumn<int>("offset");
        QTest::addColumn<bool>("looksLikePdf");
        QTest::addColumn<QByteArray>("forEngine");
        QTest::newRow("at start") << QByteArray("%PDF-1.7 body") << QString() << 0 << true << QByteArray("%PDF-1.7 body");
        QTest::newRow("after junk") << QByteArray("\r\n\0%PDF-1.4", 11) << QString() << 3 << true << QByteArray("%PDF-1.4");
        QTest::newRow("late in the buffer") << QByteArray("xxxxxxxx%PDF") << QString() << 8 << true << QByteArray("%PDF");
        QTest::newRow("png named pdf") << QByteArray("\x89PNG\r\n\x1A\n") << QStringLiteral("Application/PDF") << -1
                                       << true << QByteArray("\x89PNG\r\n\x1A\n");
        QTest::newRow("no signature") << QByteArray("%PD") << QStringLiteral("image/png") << -1 << false << QByteArray("%PD");
        QTest::newRow("empty") << QByteArray() << QString() << -1 << false << QByteArray();
    }
    void pdfSignature()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, mime);
        QFETCH(int, offset);
        QFETCH(bool, looksLikePdf);
        QFETCH(QByteArray, forEngine);
        QCOMPARE(pdfMagicOffset(bytes), qsizetype(offset));
        QCOMPARE(bytesLookLikePdf(bytes, mime), looksLikePdf);
        const QByteArray clean = bytesParaPdfEngine(bytes);
        QCOMPARE(clean, forEngine);
        if (!bytes.isEmpty())
            QVERIFY(!clean.isSharedWith(bytes)); // a buffer of its own
    }

    void exifOrientationAndRemoval_data()
    {
        QTest::addColumn<int>("orientation");
        QTest::addColumn<bool>("bigEndian");
        QTest::addColumn<int>("read");
        for (int o : {1, 3, 6, 8})
            QTest::addRow("orientation %d", o) << o << false << o;
        QTest::newRow("big-endian 6") << 6 << true << 6;
        QTest::newRow("out of range") << 9 << false << 1;
        QTest::newRow("no tag") << 0 << false << 1;
    }
    void exifOrientationAndRemoval()
    {
        QFETCH(int, orientation);
        QFETCH(bool, bigEndian);
        QFETCH(int, read);
        const QByteArray exif = exifBlock(orientation, bigEndian);
        const ImageMetadata metadata = readImageMetadata(jpegWith(exif));
        QCOMPARE(metadata.exif, exif);
        QCOMPARE(exifOrientation(metadata.exif), read);

        const QByteArray stripped = exifWithoutOrientation(exif);
        QCOMPARE(stripped.size(), exif.size());
        QCOMPARE(exifOrientation(stripped), 1);
        // The tag is gone, not rewritten, and the maker text its offset points at is intact.
        QVERIFY(!stripped.contains(bigEndian ? QByteArray("\x01\x12", 2) : QByteArray("\x12\x01", 2)));
        const int expectedEntries = 2;
        const uchar *d = reinterpret_cast<const uchar *>(stripped.constData());
        const int entries = bigEndian ? (d[8] << 8) | d[9] : d[8] | (d[9] << 8);
        QCOMPARE(entries, expectedEntries);
        QVERIFY(stripped.endsWith(media_fixtures::kMaker + '\0'));
        QVERIFY(stripped.contains("kvn"));
    }

    void damagedExifIsHarmless_data()
    {
        QTest::addColumn<QByteArray>("exif");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("header only") << QByteArray("II*\0", 4);
        QTest::newRow("directory past the end") << QByteArray("II*\0\xF0\0\0\0", 8);
        QTest::newRow("entry count past the end") << QByteArray("II*\0\x08\0\0\0\xFF\x00", 10);
        QTest::newRow("not tiff") << QByteArray("garbage!");
    }
    void damagedExifIsHarmless()
    {
        QFETCH(QByteArray, exif);
        QCOMPARE(exifOrientation(exif), 1);
        QCOMPARE(exifWithoutOrientation(exif), exif);
    }

    void metadataOfContainers()
    {
        const QByteArray exif = exifBlock(6);
        // An ICC profile split over two JPEG segments comes back joined in order.
        const QByteArray icc = rgbProfile();
        const ImageMetadata jpeg = readImageMetadata(jpegWith(exif, {icc.left(120), icc.mid(120)}));
        QCOMPARE(jpeg.icc, icc);
        QCOMPARE(jpeg.exif, exif);

        QByteArray png("\x89PNG\r\n\x1A\n", 8);
        const auto chunk = [&png](const QByteArray &type, const QByteArray &data) {
            char len[4];
            qToBigEndian(quint32(data.size()), len);
            png.append(len, 4).append(type).append(data).append("CRC!", 4);
        };
        chunk("IHDR", QByteArray(13, '\0'));
        chunk("eXIf", exif);
        chunk("IEND", {});
        QCOMPARE(exifOrientation(readImageMetadata(png).exif), 6);

        QByteArray webp("RIFF\0\0\0\0WEBP", 12);
        const auto riff = [&webp](const QByteArray &type, const QByteArray &data) {
            char len[4];
            qToLittleEndian(quint32(data.size()), len);
            webp.append(type).append(len, 4).append(data);
            if (data.size() & 1)
                webp.append('\0');
        };
        riff("ICCP", icc);
        riff("EXIF", QByteArray("Exif\0\0", 6) + exif);
        const ImageMetadata fromWebp = readImageMetadata(webp);
        QCOMPARE(fromWebp.exif, exif);
        QCOMPARE(fromWebp.icc, icc);

        // A truncated file yields what it holds and no more.
        QCOMPARE(readImageMetadata(jpegWith(exif).left(20)).exif, QByteArray());
    }

    void cappedSizes_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::addColumn<int>("expectedWidth");
        QTest::addColumn<int>("expectedHeight");
        QTest::newRow("4000x3000") << 4000 << 3000 << 3508 << 2631;
        QTest::newRow("3000x5000 by height") << 3000 << 5000 << 2105 << 3508;
        QTest::newRow("square by width") << 5000 << 5000 << 3508 << 3508;
        QTest::newRow("12000x9000") << 12000 << 9000 << 3508 << 2631;
        QTest::newRow("within the cap") << 800 << 600 << 800 << 600;
        QTest::newRow("exactly the cap") << 3508 << 100 << 3508 << 100;
        QTest::newRow("thin strip keeps a pixel") << 40000 << 1 << 3508 << 1;
    }
    void cappedSizes()
    {
        QFETCH(int, width);
        QFETCH(int, height);
        QFETCH(int, expectedWidth);
        QFETCH(int, expectedHeight);
        QCOMPARE(cappedLongerSide({width, height}, 3508), (PixelSize{expectedWidth, expectedHeight}));
    }

    void blendOfCorners_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::newRow("one pixel") << 1 << 1;
        QTest::newRow("one column") << 1 << 5;
        QTest::newRow("one row") << 5 << 1;
        QTest::newRow("5x4") << 5 << 4;
    }
    void blendOfCorners()
    {
        // Every pixel a distinct value: the identity quadrilateral must give it back.
        QFETCH(int, width);
        QFETCH(int, height);
        Pixels source(width, height);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                source.at(x, y) = 0xFF000000u | quint32(x * 40) << 16 | quint32(y * 50) << 8;
        Pixels out(width, height, 0);
        const double right = width - 1;
        const double bottom = height - 1;
        blendQuadBilinear(source.view(), {{0, 0}, {right, 0}, {right, bottom}, {0, bottom}}, out.mutableView());
        if (width > 1 && height > 1) {
            QCOMPARE(out.data, source.data);
        } else {
            // A one-pixel side samples its middle: a real pixel, never a division by zero.
            for (int y = 0; y < height; ++y)
                for (int x = 0; x < width; ++x)
                    QCOMPARE(out.at(x, y), source.at(width > 1 ? x : 0, height > 1 ? y : 0));
        }

        // Crossed corners (left and right swapped) mirror the picture.
        if (width > 1) {
            blendQuadBilinear(source.view(), {{right, 0}, {0, 0}, {0, bottom}, {right, bottom}}, out.mutableView());
            for (int y = 0; y < height; ++y)
                for (int x = 0; x < width; ++x)
                    QCOMPARE(out.at(x, y), source.at(width - 1 - x, height > 1 ? y : 0));
        }
    }

    void blendSamplesBetweenPixels()
    {
        // Half-way between a black and a white pixel is mid grey; beyond the edge is the edge.
        Pixels source(2, 1);
        source.at(1, 0) = 0xFFFFFFFF;
        Pixels out(5, 1, 0);
        blendQuadBilinear(source.view(), {{0, 0}, {2, 0}, {2, 0}, {0, 0}}, out.mutableView());
        const std::vector<quint32> expected = {0xFF000000u, 0xFF808080u, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu};
        QCOMPARE(out.data, expected);
    }

    void bicubicResize()
    {
        // A flat picture stays flat at any size; a premultiplied channel never exceeds its alpha.
        Pixels flat(37, 23, 0xFF336699);
        Pixels smaller(10, 7, 0);
        resizeBicubic(flat.view(), smaller.mutableView());
        for (quint32 p : smaller.data)
            QCOMPARE(p, 0xFF336699u);
        Pixels larger(80, 50, 0);
        resizeBicubic(flat.view(), larger.mutableView());
        for (quint32 p : larger.data)
            QCOMPARE(p, 0xFF336699u);

        // A hard edge between opaque white and transparent: the overshoot of
        // the kernel is clamped so colour stays within alpha.
        Pixels edge(8, 1, 0);
        for (int x = 0; x < 4; ++x)
            edge.at(x, 0) = 0xFFFFFFFF;
        Pixels wide(29, 3, 0);
        resizeBicubic(edge.view(), wide.mutableView());
        for (quint32 p : wide.data) {
            const quint32 a = p >> 24;
            QVERIFY(((p >> 16) & 0xFF) <= a && ((p >> 8) & 0xFF) <= a && (p & 0xFF) <= a);
        }
        QCOMPARE(wide.data.front(), 0xFFFFFFFFu);
        QCOMPARE(wide.data.back(), 0u);
    }

    void jpegEncoderSettings()
    {
        Pixels pixels(33, 17, 0xFF204060);
        const QByteArray exif = exifBlock(1);
        const QByteArray icc = rgbProfile();
        const QByteArray jpeg = encodeJpeg(pixels.view(), {exif, icc});
        QVERIFY(jpeg.startsWith("\xFF\xD8"));
        QVERIFY(jpeg.endsWith("\xFF\xD9"));
        bool jfif = false;
        bool sof0 = false;
        QByteArray iccOut;
        QByteArray exifOut;
        for (const auto &[marker, payload] : media_fixtures::jpegSegments(jpeg)) {
            if (marker == 0xE0)
                jfif = payload.startsWith(QByteArray("JFIF\0", 5));
            if (marker == 0xE1 && payload.startsWith(QByteArray("Exif\0\0", 6)))
                exifOut = payload.mid(6);
            if (marker == 0xE2)
                iccOut += payload.mid(14);
            QVERIFY2(marker != 0xC2, "progressive");
            if (marker == 0xC0) {
                sof0 = true;
                QCOMPARE(int(uchar(payload.at(5))), 3); // components
                for (int c = 0; c < 3; ++c)
                    QCOMPARE(int(uchar(payload.at(6 + c * 3 + 1))), 0x11); // full resolution
                QCOMPARE((uchar(payload.at(1)) << 8) | uchar(payload.at(2)), 17);
                QCOMPARE((uchar(payload.at(3)) << 8) | uchar(payload.at(4)), 33);
            }
        }
        QVERIFY(jfif);
        QVERIFY(sof0);
        QCOMPARE(exifOut, exif);
        QCOMPARE(iccOut, icc);

        // Quality 96: the luminance table of libjpeg's standard scaled to 8 %.
        const auto segments = media_fixtures::jpegSegments(jpeg);
        const auto dqt = std::find_if(segments.begin(), segments.end(), [](const auto &s) { return s.first == 0xDB; });
        QVERIFY(dqt != segments.end());
        QCOMPARE(int(uchar(dqt->second.at(1))), 1); // 16 × 0.08, rounded

        // A profile of another colour model does not describe these pixels.
        QByteArray cmyk = rgbProfile();
        cmyk.replace(16, 4, "CMYK");
        const QByteArray withoutIcc = encodeJpeg(pixels.view(), {{}, cmyk});
        for (const auto &segment : media_fixtures::jpegSegments(withoutIcc))
            QVERIFY(segment.first != 0xE2 && segment.first != 0xE1);
    }

    void jpegEncoderRefusesNoPixels()
    {
        QVERIFY_THROWS_EXCEPTION(std::exception, encodeJpeg(PixelView{}, {}));
    }
};

KORVAN_TEST_MAIN(TestMediaBytes)

} // namespace tst_media_bytes

#include "tst_media_bytes.moc"
