/*
 * Checks the media byte helpers on data built in memory: PDF signatures, picture metadata, size
 * capping, pixel resampling and JPEG encoding. The metadata tests assemble small containers around
 * an EXIF block and read them back, while the pixel tests wrap plain vectors in views and inspect
 * what was written to them. For the bicubic resize, a seeded noise picture goes through both the
 * function under test and a plain reference implementation, and the results are compared channel
 * by channel. Encoder output is split into markers so that its headers can be checked without
 * decoding. The global thread pool's limit is changed in one test and put back before that test's
 * last comparison.
 */
#include "features/general/media/image_metadata.h"
#include "features/general/media/jpeg_encoder.h"
#include "features/general/media/pdf_bytes.h"
#include "features/general/media/pixel_resampling.h"
#include "media_fixtures.h"

#include <QRandomGenerator>
#include <QTest>
#include <QThreadPool>
#include "test_main.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace tst_media_bytes {

using media_fixtures::exifBlock;

namespace {

// An owned picture of 32-bit pixels, alpha in the top byte, stored row after row without padding.
// The views borrow the vector's memory, so they must not outlive the object or a reallocation of
// `data`.
struct Pixels
{
    int width;
    int height;
    std::vector<quint32> data;

    // The default fill is opaque black. The width is widened to size_t before multiplying, so the
    // element count is not computed in int.
    Pixels(int w, int h, quint32 fill = 0xFF000000)
        : width(w)
        , height(h)
        , data(size_t(w) * h, fill)
    {
    }
    quint32 &at(int x, int y) { return data[size_t(y) * width + x]; }
    // The last value is the row stride in bytes: four per pixel, with no gap between rows.
    PixelView view() const { return {reinterpret_cast<const uchar *>(data.data()), width, height, qsizetype(width) * 4}; }
    MutablePixelView mutableView() { return {reinterpret_cast<uchar *>(data.data()), width, height, qsizetype(width) * 4}; }
};

// A JPEG shell with the given metadata segments, enough for the reader.
QByteArray jpegWith(const QByteArray &app1, const QList<QByteArray> &iccChunks = {})
{
    // The length is passed explicitly here and below because several of these literals contain
    // zero bytes, at which a plain C string would end.
    QByteArray out("\xFF\xD8", 2);
    const auto segment = [&out](int marker, const QByteArray &payload) {
        out.append(char(0xFF)).append(char(marker));
        // A JPEG segment length counts its own two bytes but not the marker, hence the + 2. It is
        // written high byte first: a 200-byte payload gives 202, stored as 00 CA.
        const int length = int(payload.size()) + 2;
        out.append(char(length >> 8)).append(char(length & 0xFF));
        out.append(payload);
    };
    if (!app1.isEmpty())
        segment(0xE1, QByteArray("Exif\0\0", 6) + app1);
    // Twelve signature bytes are followed by the chunk number, counted from 1, and the number of
    // chunks. Profile data therefore starts at payload byte 14.
    for (int i = 0; i < iccChunks.size(); ++i)
        segment(0xE2, QByteArray("ICC_PROFILE\0", 12) + char(i + 1) + char(iccChunks.size()) + iccChunks.at(i));
    // A scan header with an empty payload ends the metadata part; no image data or end marker
    // follows.
    out.append("\xFF\xDA\x00\x02", 4);
    return out;
}

// The bicubic resample as it was first written (two whole passes, a plain
// loop per pixel and tap): the faster one must give the same pixels.
namespace reference {

// Weight of a source pixel at distance x from the sample centre. The two cubics meet at zero when
// x is 1, and the second returns to zero at 2. At 0.5 the weight is 0.5625 and at 1.5 it is
// -0.0625; the negative part is what makes results overshoot at hard edges.
double cubicKernel(double x)
{
    constexpr double a = -0.5;
    x = std::abs(x);
    if (x < 1.0)
        return ((a + 2.0) * x - (a + 3.0)) * x * x + 1.0;
    if (x < 2.0)
        return (((x - 5.0) * x + 8.0) * x - 4.0) * a;
    return 0.0;
}

// Weights are fixed-point numbers in which 1.0 is 1 << 14 = 16384. A full channel of 255 times
// that is about 4.2 million, which leaves ample room in an int accumulator.
constexpr int kWeightBits = 14;

// Filter weights for one axis. Output position i reads count[i] source pixels from first[i] on,
// with weights starting at i * stride; the remaining slots of its row stay zero.
struct AxisTaps
{
    std::vector<int> first;
    std::vector<int> count;
    std::vector<int> weights;
    int stride = 0;
};

// Computes the source pixels and weights for each output position. Both sizes must be at least 1,
// since they are used as divisors and as clamp bounds.
AxisTaps axisTaps(int inSize, int outSize)
{
    const double scale = double(inSize) / double(outSize);
    // When shrinking, the kernel is stretched by the scale so that it averages over the skipped
    // pixels; when enlarging it keeps its natural width of two pixels on either side.
    const double filterScale = std::max(scale, 1.0);
    const double support = 2.0 * filterScale;
    AxisTaps taps;
    // Room for the whole kernel plus one. Going from 5 pixels to 1 gives a scale of 5, a support
    // of 10 and a stride of 21.
    taps.stride = int(std::ceil(support)) * 2 + 1;
    taps.first.resize(outSize);
    taps.count.resize(outSize);
    taps.weights.assign(size_t(outSize) * taps.stride, 0);
    std::vector<double> w(taps.stride);
    for (int i = 0; i < outSize; ++i) {
        // Maps the middle of the output pixel to source coordinates in which whole numbers are
        // pixel centres. Going from 5 to 1, the centre is 0.5 * 5 - 0.5 = 2, the middle pixel.
        const double center = (i + 0.5) * scale - 0.5;
        const int begin = int(std::floor(center - support)) + 1;
        const int end = std::min(int(std::ceil(center + support)), begin + taps.stride);
        // The window may reach past the picture, but the stored range may not. In the 5 to 1 case
        // begin is -7 and end is 12, which clamp to pixels 0 to 4, so n is 5.
        const int lo = std::clamp(begin, 0, inSize - 1);
        const int hi = std::clamp(end - 1, 0, inSize - 1);
        const int n = hi - lo + 1;
        std::fill(w.begin(), w.begin() + n, 0.0);
        double sum = 0;
        for (int j = begin; j < end; ++j) {
            const double k = cubicKernel((j - center) / filterScale);
            // Taps outside the picture add their weight to the nearest edge pixel, as if the edge
            // were repeated. Dropping them instead would change the balance of weights near the
            // borders.
            w[std::clamp(j, 0, inSize - 1) - lo] += k;
            sum += k;
        }
        taps.first[i] = lo;
        taps.count[i] = n;
        int *dst = taps.weights.data() + size_t(i) * taps.stride;
        int total = 0;
        int largest = 0;
        for (int k = 0; k < n; ++k) {
            // Dividing by the sum makes the weights add up to 1 before they are rounded to fixed
            // point.
            dst[k] = int(std::lround(w[k] / sum * (1 << kWeightBits)));
            total += dst[k];
            if (dst[k] > dst[largest])
                largest = k;
        }
        // Rounding can leave the total slightly off 16384. The largest weight absorbs the
        // difference, where it matters least, so that a flat area keeps its exact value.
        dst[largest] += (1 << kWeightBits) - total;
    }
    return taps;
}

// Turns four fixed-point sums back into a pixel, adding half a unit so that the shift rounds to
// nearest. Alpha has to be computed first because it is the upper limit for the colours:
// premultiplied colour may not exceed its alpha.
quint32 packClamped(const int acc[4])
{
    const int a = std::clamp((acc[3] + (1 << (kWeightBits - 1))) >> kWeightBits, 0, 255);
    quint32 out = quint32(a) << 24;
    for (int c = 0; c < 3; ++c) {
        const int v = std::clamp((acc[c] + (1 << (kWeightBits - 1))) >> kWeightBits, 0, a);
        out |= quint32(v) << (c * 8);
    }
    return out;
}

// Resizes across into a picture of the new width and the old height, then down. The intermediate
// is already rounded and clamped to 8 bits, so swapping the passes or keeping more precision
// between them could change results.
Pixels resizeBicubic(const Pixels &source, int width, int height)
{
    const AxisTaps across = axisTaps(source.width, width);
    const AxisTaps down = axisTaps(source.height, height);
    Pixels middle(width, source.height, 0);
    for (int y = 0; y < source.height; ++y) {
        for (int x = 0; x < width; ++x) {
            int acc[4] = {0, 0, 0, 0};
            for (int k = 0; k < across.count[x]; ++k) {
                const quint32 p = source.data[size_t(y) * source.width + across.first[x] + k];
                for (int c = 0; c < 4; ++c)
                    acc[c] += int((p >> (c * 8)) & 0xFF) * across.weights[size_t(x) * across.stride + k];
            }
            middle.at(x, y) = packClamped(acc);
        }
    }
    Pixels out(width, height, 0);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            int acc[4] = {0, 0, 0, 0};
            for (int k = 0; k < down.count[y]; ++k) {
                const quint32 p = middle.at(x, down.first[y] + k);
                for (int c = 0; c < 4; ++c)
                    acc[c] += int((p >> (c * 8)) & 0xFF) * down.weights[size_t(y) * down.stride + k];
            }
            out.at(x, y) = packClamped(acc);
        }
    }
    return out;
}

} // namespace reference

// Grain with hard steps (the kernel's overshoot reaches the clamps); with
// alpha, premultiplied: random coverage, colour at or below it, some fully
// transparent and some opaque.
Pixels noisePicture(int width, int height, bool alpha, quint32 seed)
{
    // A fixed seed gives the same picture on each run, so a failure can be repeated.
    QRandomGenerator random(seed);
    Pixels pixels(width, height);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // Blocks 3 pixels wide and 5 high alternate between bright values (200 to 255) and
            // dark ones (0 to 39).
            const bool bright = ((x / 3) + (y / 5)) % 2 == 0;
            int a = 255;
            if (alpha) {
                // About a quarter of the pixels are forced transparent and a quarter opaque; the
                // rest draw their alpha from 0 to 255.
                const int pick = int(random.bounded(4));
                a = pick == 0 ? 0 : pick == 1 ? 255 : int(random.bounded(256));
            }
            quint32 p = quint32(a) << 24;
            for (int c = 0; c < 3; ++c) {
                const int v = bright ? 200 + int(random.bounded(56)) : int(random.bounded(40));
                // Premultiplies with integer division, which cannot exceed alpha: v = 200 with a =
                // 128 gives 25600 / 255 = 100.
                p |= quint32(v * a / 255) << (c * 8);
            }
            pixels.at(x, y) = p;
        }
    }
    return pixels;
}

// A filler block rather than a usable profile. Bytes 16 to 19 hold the colour space field of an
// ICC header, which is what the encoder test varies to get a profile accepted or left out.
QByteArray rgbProfile()
{
    QByteArray icc(200, 'p');
    icc.replace(16, 4, "RGB ");
    return icc;
}

} // namespace

// Qt Test runs the private slots as tests. A slot with a matching _data function runs once per
// row, and QFETCH looks up the columns by name and type, so both must agree.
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
        // The declared type alone is enough here, whatever its letter case. No signature is found,
        // so the offset is -1 and the bytes are expected back unchanged.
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
        // The data column is an int, so it is converted: QCOMPARE needs both sides to have the
        // same type.
        QCOMPARE(pdfMagicOffset(bytes), qsizetype(offset));
        QCOMPARE(bytesLookLikePdf(bytes, mime), looksLikePdf);
        const QByteArray clean = bytesParaPdfEngine(bytes);
        QCOMPARE(clean, forEngine);
        // The result must not share storage with the input, even when nothing was trimmed. The
        // empty row is left out because it has no bytes to own.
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
        // The block really contains the value 9, but valid orientations run from 1 to 8, so the
        // reader must fall back to 1. The next row gets the same answer with no tag present.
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
        // The size must not change: the maker text is found through an offset from the start of
        // the block, which would go stale if later bytes moved.
        QCOMPARE(stripped.size(), exif.size());
        QCOMPARE(exifOrientation(stripped), 1);
        // The tag is gone, not rewritten, and the maker text its offset points at is intact.
        QVERIFY(!stripped.contains(bigEndian ? QByteArray("\x01\x12", 2) : QByteArray("\x12\x01", 2)));
        const int expectedEntries = 2;
        const uchar *d = reinterpret_cast<const uchar *>(stripped.constData());
        // The directory starts at byte 8 with a 16-bit entry count in the block's own byte order.
        // Removing the orientation lowers it from 3 to 2; the block built without the tag has 2
        // from the start.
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
        // The directory offset is 0xF0 = 240 in a block of 8 bytes.
        QTest::newRow("directory past the end") << QByteArray("II*\0\xF0\0\0\0", 8);
        // The directory starts inside the block, but claims 255 entries with no bytes behind them.
        QTest::newRow("entry count past the end") << QByteArray("II*\0\x08\0\0\0\xFF\x00", 10);
        QTest::newRow("not tiff") << QByteArray("garbage!");
    }
    void damagedExifIsHarmless()
    {
        QFETCH(QByteArray, exif);
        QCOMPARE(exifOrientation(exif), 1);
        // A block that cannot be parsed must come back byte for byte, not shortened or emptied.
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
        // A PNG chunk is a big-endian length, a type, the data and a checksum. The checksum is
        // filler, so this test relies on the reader not rejecting a wrong one.
        const auto chunk = [&png](const QByteArray &type, const QByteArray &data) {
            char len[4];
            qToBigEndian(quint32(data.size()), len);
            png.append(len, 4).append(type).append(data).append("CRC!", 4);
        };
        chunk("IHDR", QByteArray(13, '\0'));
        chunk("eXIf", exif);
        chunk("IEND", {});
        QCOMPARE(exifOrientation(readImageMetadata(png).exif), 6);

        // The RIFF size field is left at zero, so the chunks must be found without relying on it.
        QByteArray webp("RIFF\0\0\0\0WEBP", 12);
        // RIFF puts the type before a little-endian length and pads odd data to an even size. The
        // pad byte is not counted in the length.
        const auto riff = [&webp](const QByteArray &type, const QByteArray &data) {
            char len[4];
            qToLittleEndian(quint32(data.size()), len);
            webp.append(type).append(len, 4).append(data);
            if (data.size() & 1)
                webp.append('\0');
        };
        riff("ICCP", icc);
        // Here the block carries the six-byte "Exif" prefix, unlike in the PNG above; the
        // comparison below expects it to be removed.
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
        // The longer side sets the scale and the other is rounded: 3000 * 3508 / 5000 = 2104.8,
        // which becomes 2105.
        QTest::newRow("3000x5000 by height") << 3000 << 5000 << 2105 << 3508;
        QTest::newRow("square by width") << 5000 << 5000 << 3508 << 3508;
        QTest::newRow("12000x9000") << 12000 << 9000 << 3508 << 2631;
        QTest::newRow("within the cap") << 800 << 600 << 800 << 600;
        QTest::newRow("exactly the cap") << 3508 << 100 << 3508 << 100;
        // 1 * 3508 / 40000 would round to 0, so the result is held at one pixel.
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
        // Corners are given in pixel-centre coordinates, so the last column is width - 1. Their
        // order is top left, top right, bottom right, bottom left.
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
        // The left pixel keeps the opaque black default.
        source.at(1, 0) = 0xFFFFFFFF;
        Pixels out(5, 1, 0);
        // Five outputs spread over 0 to 2 sample at 0, 0.5, 1, 1.5 and 2. The second is 127.5,
        // rounded to 0x80; the last two lie beyond the final pixel at 1 and repeat its white.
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
        // At both ends the kernel sees one colour, because taps outside the picture repeat the
        // edge pixel. The ends must therefore be exact.
        QCOMPARE(wide.data.front(), 0xFFFFFFFFu);
        QCOMPARE(wide.data.back(), 0u);
    }

    void bicubicKeepsItsPixels_data()
    {
        QTest::addColumn<QSize>("from");
        QTest::addColumn<QSize>("to");
        QTest::addColumn<bool>("alpha");
        QTest::newRow("down, odd sizes") << QSize(37, 23) << QSize(10, 7) << false;
        QTest::newRow("photo ratio, many bands") << QSize(401, 301) << QSize(351, 264) << false;
        QTest::newRow("up") << QSize(17, 13) << QSize(61, 45) << false;
        QTest::newRow("down across, up down") << QSize(120, 33) << QSize(47, 100) << false;
        QTest::newRow("far down") << QSize(300, 200) << QSize(7, 5) << false;
        QTest::newRow("tiny, up and down") << QSize(3, 2) << QSize(2, 9) << false;
        QTest::newRow("one pixel up") << QSize(1, 1) << QSize(5, 3) << false;
        QTest::newRow("to one pixel") << QSize(5, 3) << QSize(1, 1) << false;
        QTest::newRow("alpha down") << QSize(64, 48) << QSize(29, 21) << true;
        QTest::newRow("alpha up, many bands") << QSize(9, 30) << QSize(40, 131) << true;
    }

    void bicubicKeepsItsPixels()
    {
        QFETCH(QSize, from);
        QFETCH(QSize, to);
        QFETCH(bool, alpha);
        const Pixels source = noisePicture(from.width(), from.height(), alpha, quint32(from.width() * 31 + to.width()));
        const Pixels expected = reference::resizeBicubic(source, to.width(), to.height());
        // The unusual fill makes a pixel that was not written stand out against the reference.
        Pixels out(to.width(), to.height(), 0x12345678);
        resizeBicubic(source.view(), out.mutableView());
        int worst = 0;
        for (size_t i = 0; i < out.data.size(); ++i) {
            for (int c = 0; c < 4; ++c) {
                const int got = int((out.data[i] >> (c * 8)) & 0xFF);
                const int want = int((expected.data[i] >> (c * 8)) & 0xFF);
                worst = std::max(worst, std::abs(got - want));
            }
        }
        // One level of difference per channel is accepted between the two implementations; the
        // comparison between thread counts below allows none.
        QVERIFY2(worst <= 1, qPrintable(QStringLiteral("differs by %1 levels").arg(worst)));

        // The rows are split the same way however many threads share them.
        const int threads = QThreadPool::globalInstance()->maxThreadCount();
        QThreadPool::globalInstance()->setMaxThreadCount(1);
        Pixels alone(to.width(), to.height(), 0);
        resizeBicubic(source.view(), alone.mutableView());
        // The limit belongs to the whole process, and a failing QCOMPARE returns from the function
        // at once. Restoring it before the comparison keeps later tests from running on one
        // thread.
        QThreadPool::globalInstance()->setMaxThreadCount(threads);
        QCOMPARE(alone.data, out.data);
    }

    void jpegEncoderSettings()
    {
        // Unequal odd sides expose swapped dimensions and sizes rounded up to whole 8-pixel
        // blocks.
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
            // Skips the 12 signature bytes, the chunk number and the count, joining the profile
            // pieces in file order.
            if (marker == 0xE2)
                iccOut += payload.mid(14);
            QVERIFY2(marker != 0xC2, "progressive");
            if (marker == 0xC0) {
                sof0 = true;
                QCOMPARE(int(uchar(payload.at(5))), 3); // components
                // Each component takes three bytes from offset 6: id, sampling factors, table
                // number. 0x11 means one by one, so colour is not subsampled.
                for (int c = 0; c < 3; ++c)
                    QCOMPARE(int(uchar(payload.at(6 + c * 3 + 1))), 0x11); // full resolution
                // The frame header stores the height before the width, each high byte first.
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
        // Byte 0 of the payload holds the table's precision and number, so the first coefficient
        // is at 1. 16 * 0.08 = 1.28 rounds to 1.
        QCOMPARE(int(uchar(dqt->second.at(1))), 1); // 16 × 0.08, rounded

        // A profile of another colour model does not describe these pixels.
        QByteArray cmyk = rgbProfile();
        cmyk.replace(16, 4, "CMYK");
        const QByteArray withoutIcc = encodeJpeg(pixels.view(), {{}, cmyk});
        // With the CMYK profile and no EXIF given, neither kind of metadata segment may appear.
        for (const auto &segment : media_fixtures::jpegSegments(withoutIcc))
            QVERIFY(segment.first != 0xE2 && segment.first != 0xE1);
    }

    // A default view has no picture behind it; the encoder must report that by throwing, not by
    // returning an empty array.
    void jpegEncoderRefusesNoPixels()
    {
        QVERIFY_THROWS_EXCEPTION(std::exception, encodeJpeg(PixelView{}, {}));
    }
};

KORVAN_TEST_MAIN(TestMediaBytes)

} // namespace tst_media_bytes

#include "tst_media_bytes.moc"
