#include "core/errors/app_exception.h"
#include "features/general/media/image_metadata.h"
#include "core/io/media_extension.h"
#include "features/general/media/jpeg_decoder.h"
#include "features/general/media/jpeg_encoder.h"
#include "features/general/media/ui/media_image.h"
#include "features/general/media/ui/pdf_page_thumbnail.h"
#include "features/general/media/ui/ticket_image_a4_pdf.h"
#include "features/general/media/ui/ticket_image_transforms.h"
#include "core/async/async.h"
#include "core/io/file_worker.h"
#include "features/general/media/ui/pdf_reader.h"
#include "hostile_files.h"
#include "pdf_structure.h"
#include "media_fixtures.h"
#include "task_runner.h"
#include "ui_test_main.h"

#include <QBuffer>
#include <QColorSpace>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImageWriter>
#include <QPainter>
#include <QPdfDocument>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QTest>
#include <QThreadPool>
#include <QTransform>

#include <functional>

namespace tst_media_images {

using media_fixtures::exifBlock;
using test_support::errorMessage;
using test_support::runTask;
using test_support::runTaskError;

namespace {

constexpr int kWatchdogMs = 60000; // large pictures on a busy machine
// The deadline given to a PDF call whose answer never comes.
constexpr std::chrono::milliseconds kShortPdfLimit{300};

const QColor kRed(220, 30, 30);
const QColor kGreen(30, 200, 30);
const QColor kBlue(30, 30, 220);
const QColor kYellow(230, 220, 30);

// An upright picture whose quadrants tell its orientation: red, green on top; blue, yellow below.
QImage quadrants(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    QPainter p(&image);
    p.fillRect(0, 0, width / 2, height / 2, kRed);
    p.fillRect(width / 2, 0, width - width / 2, height / 2, kGreen);
    p.fillRect(0, height / 2, width / 2, height - height / 2, kBlue);
    p.fillRect(width / 2, height / 2, width - width / 2, height - height / 2, kYellow);
    return image;
}

// How a camera stores an upright picture under each EXIF orientation: the
// stored pixels turned back the other way.
QImage storedFor(const QImage &upright, int orientation)
{
    switch (orientation) {
    case 2: // shown mirrored left to right
        return upright.mirrored(true, false);
    case 3:
        return upright.transformed(QTransform().rotate(180));
    case 4: // shown mirrored top to bottom
        return upright.mirrored(false, true);
    case 5: // shown transposed
        return upright.transformed(QTransform().rotate(90)).mirrored(true, false);
    case 6: // shown after a clockwise quarter turn
        return upright.transformed(QTransform().rotate(-90));
    case 7: // shown transposed across the other diagonal
        return upright.transformed(QTransform().rotate(-90)).mirrored(true, false);
    case 8: // shown after an anticlockwise quarter turn
        return upright.transformed(QTransform().rotate(90));
    default:
        return upright;
    }
}

QByteArray srgbProfile()
{
    return QColorSpace(QColorSpace::SRgb).iccProfile();
}

QByteArray jpegOf(const QImage &image, int orientation = 0)
{
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    ImageMetadata metadata;
    metadata.exif = exifBlock(orientation);
    metadata.icc = srgbProfile();
    return encodeJpeg({rgb.constBits(), rgb.width(), rgb.height(), rgb.bytesPerLine()}, metadata);
}

// A JPEG of a few hundred bytes that declares that size and decodes as grey:
// sizes are what these cases look at, and a photo of that size would take
// seconds to encode.
QByteArray declaredJpeg(int width, int height, int orientation = 0)
{
    ImageMetadata metadata;
    metadata.exif = exifBlock(orientation);
    metadata.icc = srgbProfile();
    return media_fixtures::jpegDeclaring(QSize(width, height), metadata);
}

QByteArray pngOf(const QImage &image)
{
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return out;
}

bool near(const QColor &a, const QColor &b, int tolerance = 40)
{
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance
           && std::abs(a.blue() - b.blue()) <= tolerance;
}

// The colours at the middles of the four quadrants, in reading order.
QList<QColor> quadrantColours(const QImage &image)
{
    const int w = image.width();
    const int h = image.height();
    return {image.pixelColor(w / 4, h / 4), image.pixelColor(3 * w / 4, h / 4), image.pixelColor(w / 4, 3 * h / 4),
            image.pixelColor(3 * w / 4, 3 * h / 4)};
}

void compareQuadrants(const QImage &image, const QList<QColor> &expected)
{
    const QList<QColor> actual = quadrantColours(image);
    for (int i = 0; i < 4; ++i)
        QVERIFY2(near(actual.at(i), expected.at(i)),
                 qPrintable(QStringLiteral("quadrant %1 is %2, expected %3").arg(i).arg(actual.at(i).name(), expected.at(i).name())));
}

// A written JPEG keeps the EXIF block and the profile; an orientation that
// was applied is no longer tagged (a tag of 1 asks for nothing and may stay).
void compareWrittenMetadata(const QByteArray &jpeg, int sourceOrientation)
{
    const ImageMetadata metadata = readImageMetadata(jpeg);
    QVERIFY(!metadata.exif.isEmpty());
    QCOMPARE(exifOrientation(metadata.exif), 1);
    if (sourceOrientation != 1)
        QCOMPARE(exifWithoutOrientation(metadata.exif), metadata.exif); // no tag to remove
    QVERIFY(metadata.exif.contains(media_fixtures::kMaker));
    QCOMPARE(metadata.icc, srgbProfile());
}

QImage decoded(const QByteArray &bytes)
{
    return QImage::fromData(bytes).convertToFormat(QImage::Format_RGB32);
}

// The size a written picture declares, without decoding it.
QSize declaredSize(const QByteArray &bytes)
{
    return MediaImageReader(bytes).storedSize().value_or(QSize());
}

// A PDF of one page of that size in points with a dark box in its middle.
QByteArray pdfPage(const QSizeF &points)
{
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    writer.setResolution(72);
    writer.setPageLayout(QPageLayout(QPageSize(points, QPageSize::Point), QPageLayout::Portrait, QMarginsF()));
    QPainter painter(&writer);
    painter.fillRect(QRectF(points.width() / 4, points.height() / 4, points.width() / 2, points.height() / 2), Qt::black);
    painter.end();
    return out;
}

// A PDF file whose security handler wants a password that the empty one is not.
QByteArray encryptedPdf()
{
    return test_support::pdfOfObjects(
        {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
         "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] >>",
         "<< /Filter /Standard /V 1 /R 2 /O <" + QByteArray(64, 'a') + "> /U <" + QByteArray(64, 'b') + "> /P -4 >>"},
        "/Encrypt 4 0 R /ID [<" + QByteArray(32, 'c') + "> <" + QByteArray(32, 'c') + ">] ");
}

QByteArray pdfWithoutPages()
{
    return test_support::pdfOfObjects({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [] /Count 0 >>"});
}

// The first page rendered at one pixel a point, with Qt PDF itself.
struct RenderedPdf
{
    int pages = 0;
    QSizeF pointSize;
    QImage page;
};

RenderedPdf readBack(const QByteArray &pdf)
{
    QTemporaryFile file;
    if (!file.open())
        return {};
    file.write(pdf);
    file.flush();
    QPdfDocument document;
    document.load(file.fileName());
    RenderedPdf out;
    out.pages = document.pageCount();
    if (out.pages > 0) {
        out.pointSize = document.pagePointSize(0);
        const QImage rendered = document.render(0, out.pointSize.toSize());
        out.page = QImage(rendered.size(), QImage::Format_RGB32);
        out.page.fill(Qt::white);
        QPainter(&out.page).drawImage(0, 0, rendered);
    }
    return out;
}

// The box of the pixels that are not white (RGB32).
QRect inkBox(const QImage &image)
{
    int left = image.width();
    int right = -1;
    int top = image.height();
    int bottom = -1;
    for (int y = 0; y < image.height(); ++y) {
        const auto *row = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            if (qRed(row[x]) >= 235 && qGreen(row[x]) >= 235 && qBlue(row[x]) >= 235)
                continue;
            left = std::min(left, x);
            right = std::max(right, x);
            top = std::min(top, y);
            bottom = std::max(bottom, y);
        }
    }
    return right < 0 ? QRect() : QRect(QPoint(left, top), QPoint(right, bottom));
}

// The growth of the resident set while `step` runs, in MiB (Linux: the peak
// is reset first); none where the system cannot tell.
std::optional<double> peakGrowthMb(const std::function<void()> &step)
{
    const auto statusKb = [](const QByteArray &field) -> qint64 {
        QFile status(QStringLiteral("/proc/self/status"));
        if (!status.open(QIODevice::ReadOnly))
            return -1;
        for (const QByteArray &line : status.readAll().split('\n'))
            if (line.startsWith(field + ':'))
                return line.mid(field.size() + 1).trimmed().split(' ').value(0).toLongLong();
        return -1;
    };
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (!clear.open(QIODevice::WriteOnly) || clear.write("5") != 1)
        return std::nullopt;
    clear.close();
    const qint64 before = statusKb("VmRSS");
    step();
    const qint64 peak = statusKb("VmHWM");
    if (before < 0 || peak < 0)
        return std::nullopt;
    return (peak - before) / 1024.0;
}

// A page with what a rasteriser anti-aliases and blends: half-opaque fills,
// thin strokes and text.
QByteArray inkedPage()
{
    QByteArray pdf;
    QBuffer buffer(&pdf);
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    writer.setResolution(72);
    writer.setPageLayout(QPageLayout(QPageSize(QSizeF(200, 280), QPageSize::Point), QPageLayout::Portrait, QMarginsF()));
    QPainter painter(&writer);
    painter.fillRect(QRectF(10, 10, 120, 60), QColor(20, 90, 200));
    painter.setOpacity(0.5);
    painter.fillRect(QRectF(60, 40, 120, 120), Qt::red);
    painter.setOpacity(1);
    painter.setPen(QPen(Qt::black, 0.7));
    for (int i = 0; i < 12; ++i)
        painter.drawLine(QPointF(10, 180 + i * 7.3), QPointF(190, 175 + i * 8.1));
    QFont font;
    font.setPixelSize(9);
    painter.setFont(font);
    painter.drawText(QPointF(12, 270), QStringLiteral("Guía 0012-345 · peso 31,5 t"));
    painter.end();
    return pdf;
}

// How far apart two pictures of one size are: the mean difference of a
// channel, and the share of pixels with a channel more than 24 levels off.
struct PictureGap
{
    double mean = 0;
    double farShare = 0;
};

PictureGap pictureGap(const QImage &a, const QImage &b)
{
    const QImage x = a.convertToFormat(QImage::Format_RGB32);
    const QImage y = b.convertToFormat(QImage::Format_RGB32);
    qint64 sum = 0;
    qint64 far = 0;
    for (int row = 0; row < x.height(); ++row) {
        const auto *p = reinterpret_cast<const QRgb *>(x.constScanLine(row));
        const auto *q = reinterpret_cast<const QRgb *>(y.constScanLine(row));
        for (int i = 0; i < x.width(); ++i) {
            const int r = std::abs(qRed(p[i]) - qRed(q[i]));
            const int g = std::abs(qGreen(p[i]) - qGreen(q[i]));
            const int bl = std::abs(qBlue(p[i]) - qBlue(q[i]));
            sum += r + g + bl;
            far += std::max({r, g, bl}) > 24;
        }
    }
    const double pixels = double(x.width()) * x.height();
    return {sum / (3 * pixels), far / pixels};
}

QByteArray jpegAt94(const QImage &image)
{
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(94);
    writer.write(image);
    return out;
}

// Waits for `task`, keeps its failure and marks it done.
QCoro::Task<void> recordFailure(QCoro::Task<int> task, std::exception_ptr *error, bool *done)
{
    try {
        co_await std::move(task);
    } catch (...) {
        *error = std::current_exception();
    }
    *done = true;
}

} // namespace

class TestMediaImages : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_tempDir;

    QStringList leftoverTempFiles() const { return QDir(m_tempDir.path()).entryList(QDir::Files | QDir::Hidden); }

private slots:
    void initTestCase()
    {
        // The thumbnail's temporary files go here, so the test sees every one left behind.
        QVERIFY(m_tempDir.isValid());
        qputenv("TMPDIR", m_tempDir.path().toLocal8Bit());
        QCOMPARE(QDir::tempPath(), QDir(m_tempDir.path()).canonicalPath());
    }

    // Without the codec's library every JPEG step fails with the user's text.
    void jpegWithoutTheExtension_data()
    {
        QTest::addColumn<int>("step");
        QTest::newRow("encode") << 0;
        QTest::newRow("read the header") << 1;
        QTest::newRow("decode") << 2;
    }
    void jpegWithoutTheExtension()
    {
        QFETCH(int, step);
        const QImage picture = quadrants(16, 8).convertToFormat(QImage::Format_RGB32);
        const QByteArray jpeg = jpegOf(picture);
        QImage out(16, 8, QImage::Format_RGB32);
        const auto run = [&] {
            switch (step) {
            case 0:
                return encodeJpeg({picture.constBits(), 16, 8, picture.bytesPerLine()}, {}).isEmpty();
            case 1:
                return !readJpegFrame(jpeg).has_value();
            default:
                decodeJpeg(jpeg, 8, {}, {out.bits(), 16, 8, out.bytesPerLine()});
                return false;
            }
        };
        QVERIFY(!run()); // works while the library is there

        MediaExtensionLoader missing({m_tempDir.filePath(MediaExtensionLoader::libraryFileName())});
        const ScopedMediaExtensionLoader inPlace(missing);
        try {
            run();
            QFAIL("the step ran without the library");
        } catch (const AppException &e) {
            QCOMPARE(e.message(), mediaExtensionMissingText());
        }
    }

    void transformsHonourOrientation_data()
    {
        QTest::addColumn<int>("orientation");
        for (int o = 1; o <= 8; ++o)
            QTest::addRow("orientation %d", o) << o;
    }
    void transformsHonourOrientation()
    {
        QFETCH(int, orientation);
        const QImage upright = quadrants(64, 48);
        const QByteArray jpeg = jpegOf(storedFor(upright, orientation), orientation);
        QCOMPARE(exifOrientation(readImageMetadata(jpeg).exif), orientation);

        // The whole picture: the upright picture at its own size.
        const QByteArray rectified = rectifyTicketImage({jpeg, {0, 0}, {1, 0}, {1, 1}, {0, 1}});
        const QImage straight = decoded(rectified);
        QCOMPARE(straight.size(), QSize(64, 48));
        compareQuadrants(straight, {kRed, kGreen, kBlue, kYellow});
        compareWrittenMetadata(rectified, orientation);

        // A clockwise quarter turn of the upright picture: the bottom-left corner comes to the top-left.
        const std::optional<QuarterTurn> turn = rotateImageQuarterTurn(jpeg);
        QVERIFY(turn);
        QCOMPARE(turn->size, QSize(48, 64));
        const QImage turned = decoded(turn->jpeg);
        QCOMPARE(turned.size(), QSize(48, 64));
        compareQuadrants(turned, {kBlue, kRed, kYellow, kGreen});
        compareWrittenMetadata(turn->jpeg, orientation);
    }

    void rectifiedSizes_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QList<QPointF>>("corners");
        QTest::addColumn<QSize>("expected");
        const QList<QPointF> defaults = {{0.05, 0.05}, {0.95, 0.05}, {0.95, 0.95}, {0.05, 0.95}};
        const QList<QPointF> small = {{0.4, 0.4}, {0.5, 0.4}, {0.5, 0.5}, {0.4, 0.5}};
        QTest::newRow("4000x3000 default corners") << declaredJpeg(4000, 3000) << defaults << QSize(3508, 2631);
        QTest::newRow("800x600 small region") << declaredJpeg(800, 600) << small << QSize(800, 600);
        QTest::newRow("3000x5000 by height") << declaredJpeg(3000, 5000) << defaults << QSize(2105, 3508);
        QTest::newRow("4000x3000 stored, orientation 6") << declaredJpeg(4000, 3000, 6) << defaults << QSize(2631, 3508);
        QTest::newRow("one pixel") << declaredJpeg(1, 1) << defaults << QSize(1, 1);
        QTest::newRow("one pixel high") << declaredJpeg(9, 1) << defaults << QSize(9, 1);
        QTest::newRow("png input") << pngOf(quadrants(30, 20)) << defaults << QSize(30, 20);
    }
    void rectifiedSizes()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QList<QPointF>, corners);
        QFETCH(QSize, expected);
        const QByteArray out = runTask(rectifyOnBackground({bytes, corners[0], corners[1], corners[2], corners[3]}),
                                       kWatchdogMs);
        QCOMPARE(declaredSize(out), expected);
    }

    void rectifyTakesTheFramedArea()
    {
        // A red border of 5 % around a blue middle: the default frame leaves only blue.
        QImage framed(400, 300, QImage::Format_RGB32);
        framed.fill(kRed);
        QPainter(&framed).fillRect(20, 15, 360, 270, kBlue);
        const QImage out = decoded(rectifyTicketImage({jpegOf(framed), {0.05, 0.05}, {0.95, 0.05}, {0.95, 0.95}, {0.05, 0.95}}));
        QCOMPARE(out.size(), QSize(400, 300));
        for (const QPoint &p : {QPoint(2, 2), QPoint(397, 2), QPoint(2, 297), QPoint(397, 297), QPoint(200, 150)})
            QVERIFY2(near(out.pixelColor(p), kBlue), qPrintable(out.pixelColor(p).name()));
    }

    void badInput_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("no picture") << QByteArray("just some text, not a picture at all");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("jpeg header only") << declaredJpeg(64, 48).left(40);
    }
    void badInput()
    {
        QFETCH(QByteArray, bytes);
        const std::exception_ptr error = runTaskError(rectifyOnBackground({bytes, {0, 0}, {1, 0}, {1, 1}, {0, 1}}));
        QCOMPARE(errorMessage(error), QStringLiteral("No se pudo decodificar la imagen"));
        QVERIFY(!rotateImageQuarterTurn(bytes));
        QCOMPARE(prepareImageBytesForPdfEmbed(bytes), bytes);
        QCOMPARE(errorMessage(runTaskError(imageToA4Pdf(bytes))), QStringLiteral("No se pudo leer la imagen para el PDF."));
        QCOMPARE(recortarEspacioBlancoInferiorPng(bytes), bytes);
    }

    void truncatedJpegStillGivesItsPicture()
    {
        // The decoder fills what is missing; the result keeps the picture's size.
        const QByteArray jpeg = jpegOf(quadrants(640, 480));
        const QByteArray cut = jpeg.left(jpeg.size() / 2);
        QCOMPARE(decoded(rectifyTicketImage({cut, {0, 0}, {1, 0}, {1, 1}, {0, 1}})).size(), QSize(640, 480));
        QCOMPARE(readBack(runTask(imageToA4Pdf(cut))).pages, 1);
    }

    void preparedForPdf_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("unchanged");
        QTest::addColumn<QSize>("expected");
        QTest::newRow("4000x3000") << declaredJpeg(4000, 3000) << false << QSize(3508, 2631);
        QTest::newRow("3000x5000") << declaredJpeg(3000, 5000) << false << QSize(2105, 3508);
        QTest::newRow("800x600 as it is") << declaredJpeg(800, 600) << true << QSize(800, 600);
        QTest::newRow("orientation 6 over the cap, made upright") << declaredJpeg(4000, 3000, 6) << false << QSize(2631, 3508);
        QTest::newRow("orientation 6 within the cap, as it is") << declaredJpeg(3000, 2000, 6) << true << QSize(3000, 2000);
    }
    void preparedForPdf()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, unchanged);
        QFETCH(QSize, expected);
        const QByteArray prepared = prepareImageBytesForPdfEmbed(bytes);
        QCOMPARE(prepared.isSharedWith(bytes), unchanged);
        QCOMPARE(declaredSize(prepared), expected);
        if (!unchanged)
            compareWrittenMetadata(prepared, exifOrientation(readImageMetadata(bytes).exif));
    }

    void hugePhotoKeepsTheCap()
    {
        // A 108-megapixel phone photo is well within the ceiling: capped, from
        // a reduced decode.
        const QByteArray huge = declaredJpeg(12000, 9000);
        QCOMPARE(declaredSize(prepareImageBytesForPdfEmbed(huge)), QSize(3508, 2631));
        QCOMPARE(declaredSize(rectifyTicketImage({huge, {0, 0}, {1, 0}, {1, 1}, {0, 1}})), QSize(3508, 2631));
    }

    // Headers of a few hundred bytes that claim a picture of a gigabyte:
    // every step refuses them before decoding, with the same words.
    void enormousDeclaredSizeIsRefused_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QSize>("declared");
        QTest::newRow("JPEG 16000x16000") << media_fixtures::jpegDeclaring(QSize(16000, 16000)) << QSize(16000, 16000);
        QTest::newRow("JPEG 65500x4000") << media_fixtures::jpegDeclaring(QSize(65500, 4000)) << QSize(65500, 4000);
        QTest::newRow("PNG of zeros 16000x16000") << test_support::pngDeclaring(QSize(16000, 16000)) << QSize(16000, 16000);
        QTest::newRow("PNG of zeros 65500x4000") << test_support::pngDeclaring(QSize(65500, 4000)) << QSize(65500, 4000);
    }
    void enormousDeclaredSizeIsRefused()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QSize, declared);
        const QString refusal = pictureTooLargeText(declared);
        QVERIFY(refusal.contains(QStringLiteral("demasiado grande")));
        QCOMPARE(MediaImageReader(bytes).storedSize(), std::optional<QSize>(declared));
        QVERIFY_THROWS_EXCEPTION(AppException, decodeUprightPicture(bytes));
        const auto failure = [](const std::function<void()> &step) {
            try {
                step();
            } catch (const AppException &e) {
                return e.message();
            }
            return QString();
        };
        QCOMPARE(failure([&] { decodeUprightPicture(bytes); }), refusal);
        QCOMPARE(failure([&] { rotateImageQuarterTurn(bytes); }), refusal);
        QCOMPARE(failure([&] { rectifyTicketImage({bytes, {0, 0}, {1, 0}, {1, 1}, {0, 1}}); }), refusal);
        QCOMPARE(failure([&] { prepareImageBytesForPdfEmbed(bytes); }), refusal);
        QCOMPARE(errorMessage(runTaskError(imageToA4Pdf(bytes))), refusal);
        QCOMPARE(decodeCoverThumbnail(bytes, QSize(180, 240)), std::optional<QImage>());
    }

    // What each step holds at its peak: the one picture it needs, decoded no
    // larger than that. Steps whose result is page-sized get a 48-megapixel
    // photo (183 MiB of pixels), so that a full-size copy would show.
    void stepsHoldOnePicture_data()
    {
        QTest::addColumn<QString>("step");
        QTest::addColumn<QSize>("photo"); // stored, EXIF orientation 6
        QTest::addColumn<double>("pictures"); // at most, in full-size copies
        QTest::newRow("upright turn") << QStringLiteral("upright") << QSize(3000, 2000) << 1.15;
        QTest::newRow("quarter turn") << QStringLiteral("quarter") << QSize(3000, 2000) << 1.15;
        QTest::newRow("rectification") << QStringLiteral("rectify") << QSize(8000, 6000) << 0.8;
        QTest::newRow("prepare for PDF") << QStringLiteral("prepare") << QSize(8000, 6000) << 0.8;
        QTest::newRow("A4 PDF") << QStringLiteral("a4") << QSize(8000, 6000) << 0.8;
        QTest::newRow("thumbnail") << QStringLiteral("thumbnail") << QSize(8000, 6000) << 0.1;
    }
    void stepsHoldOnePicture()
    {
        QFETCH(QString, step);
        QFETCH(QSize, photo);
        QFETCH(double, pictures);
        const QByteArray bytes = declaredJpeg(photo.width(), photo.height(), 6);
        const std::map<QString, std::function<void()>> steps = {
            {QStringLiteral("upright"), [&] { QVERIFY(decodeUprightPicture(bytes)); }},
            {QStringLiteral("quarter"), [&] { QVERIFY(rotateImageQuarterTurn(bytes)); }},
            {QStringLiteral("rectify"),
             [&] { QVERIFY(!rectifyTicketImage({bytes, {0.05, 0.05}, {0.95, 0.05}, {0.95, 0.95}, {0.05, 0.95}}).isEmpty()); }},
            {QStringLiteral("prepare"), [&] { QVERIFY(!prepareImageBytesForPdfEmbed(bytes).isSharedWith(bytes)); }},
            {QStringLiteral("a4"),
             [&] {
                 PdfDocumentWriter document;
                 addImageBytesAsA4Page(document, bytes);
                 QVERIFY(!document.finish().isEmpty());
             }},
            {QStringLiteral("thumbnail"), [&] { QVERIFY(decodeCoverThumbnail(bytes, QSize(180, 240))); }},
        };
#if defined(__SANITIZE_ADDRESS__)
        QSKIP("AddressSanitizer keeps freed memory in quarantine: the resident set says nothing here");
#endif
        const std::optional<double> growth = peakGrowthMb(steps.at(step));
        if (!growth)
            QSKIP("this system does not report the peak resident set");
        const double fullSize = double(photo.width()) * photo.height() * 4 / (1024 * 1024);
        QVERIFY2(*growth <= pictures * fullSize,
                 qPrintable(QStringLiteral("peak %1 MiB, %2 full-size copies").arg(*growth).arg(*growth / fullSize)));
    }

    // Decoded smaller and turned as it decodes: the picture is the same.
    void reducedDecodeKeepsThePicture_data()
    {
        QTest::addColumn<int>("orientation");
        for (int o : {1, 2, 5, 6, 7})
            QTest::addRow("orientation %d", o) << o;
    }
    void reducedDecodeKeepsThePicture()
    {
        QFETCH(int, orientation);
        const QByteArray jpeg = jpegOf(storedFor(quadrants(640, 480), orientation), orientation);
        const std::optional<DecodedPicture> capped = decodeCappedUprightPicture(jpeg, 100);
        QVERIFY(capped);
        QCOMPARE(capped->image.size(), QSize(100, 75));
        compareQuadrants(capped->image, {kRed, kGreen, kBlue, kYellow});
        QCOMPARE(exifOrientation(capped->metadata.exif), 1);

        const std::optional<QImage> thumb = decodeCoverThumbnail(jpeg, QSize(40, 30));
        QVERIFY(thumb);
        compareQuadrants(*thumb, {kRed, kGreen, kBlue, kYellow});
    }

    // A picture over the cap is scaled while it decodes: the same pixels as
    // scaling it once decoded, whatever the turn and the number of threads.
    void cappedDecodeScalesAsOnceDecoded_data()
    {
        QTest::addColumn<int>("orientation");
        QTest::addColumn<int>("threads");
        for (int o : {1, 2, 3, 6})
            QTest::addRow("orientation %d", o) << o << 0;
        QTest::newRow("orientation 1, one thread") << 1 << 1;
    }
    void cappedDecodeScalesAsOnceDecoded()
    {
        QFETCH(int, orientation);
        QFETCH(int, threads);
        QImage upright = quadrants(900, 700);
        QRandomGenerator random(11);
        for (int y = 0; y < upright.height(); ++y) {
            auto *line = reinterpret_cast<QRgb *>(upright.scanLine(y));
            for (int x = 0; x < upright.width(); ++x)
                line[x] ^= random.bounded(64u) * 0x010101u;
        }
        const QByteArray jpeg = jpegOf(storedFor(upright, orientation), orientation);
        const QSize target(400, 311);
        const std::optional<DecodedPicture> reduced = MediaImageReader(jpeg).read({}, target);
        QVERIFY(reduced);
        QVERIFY(reduced->image.width() > target.width());
        const QImage expected = resizedBicubic(reduced->image, target);

        const int poolThreads = QThreadPool::globalInstance()->maxThreadCount();
        if (threads > 0)
            QThreadPool::globalInstance()->setMaxThreadCount(threads);
        const std::optional<DecodedPicture> capped = decodeCappedUprightPicture(jpeg, 400);
        QThreadPool::globalInstance()->setMaxThreadCount(poolThreads);
        QVERIFY(capped);
        QCOMPARE(capped->image.size(), target);
        QVERIFY(capped->image == expected);
        QCOMPARE(exifOrientation(capped->metadata.exif), 1);
    }

    void a4Page_data()
    {
        // Expected box of the picture on the page, in points (page 595.28 × 841.89, margins 56.69).
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QRectF>("expected");
        QTest::addColumn<QList<QColor>>("colours");
        const QList<QColor> upright = {kRed, kGreen, kBlue, kYellow};
        QTest::newRow("landscape 4:3, enlarged") << jpegOf(quadrants(800, 600)) << QRectF(56.69, 240.24, 481.89, 361.42) << upright;
        QTest::newRow("portrait 3:5") << jpegOf(quadrants(300, 500)) << QRectF(79.07, 56.69, 437.1, 728.5) << upright;
        QTest::newRow("stored 400x300, orientation 6")
            << jpegOf(storedFor(quadrants(300, 400), 6), 6) << QRectF(56.69, 99.68, 481.89, 642.52) << upright;
        QTest::newRow("png") << pngOf(quadrants(800, 600)) << QRectF(56.69, 240.24, 481.89, 361.42) << upright;
    }
    void a4Page()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QRectF, expected);
        QFETCH(QList<QColor>, colours);
        const RenderedPdf pdf = readBack(runTask(imageToA4Pdf(bytes), kWatchdogMs));
        QCOMPARE(pdf.pages, 1);
        QVERIFY(std::abs(pdf.pointSize.width() - 595.28) < 0.5);
        QVERIFY(std::abs(pdf.pointSize.height() - 841.89) < 0.5);
        const QRect ink = inkBox(pdf.page);
        QVERIFY2(std::abs(ink.left() - expected.left()) <= 1.5 && std::abs(ink.top() - expected.top()) <= 1.5
                     && std::abs(ink.width() - expected.width()) <= 2 && std::abs(ink.height() - expected.height()) <= 2,
                 qPrintable(QStringLiteral("picture at %1,%2 %3x%4").arg(ink.x()).arg(ink.y()).arg(ink.width()).arg(ink.height())));
        compareQuadrants(pdf.page.copy(ink), colours);
    }

    void pagesShareOneDocument()
    {
        PdfDocumentWriter document;
        addImageBytesAsA4Page(document, jpegOf(quadrants(80, 60)));
        addMemoryImageA4Page(document, pngOf(quadrants(60, 80)));
        QVERIFY_THROWS_EXCEPTION(AppException, addMemoryImageA4Page(document, QByteArray("nope")));
        QCOMPARE(document.pageCount(), 2);
        QCOMPARE(readBack(document.finish()).pages, 2);

        const QPageLayout layout = pdfA4WithMarginMm();
        const QRectF box = layout.paintRect(QPageLayout::Millimeter);
        QCOMPARE(box.size(), QSizeF(170, 257));
        QCOMPARE(layout.margins(QPageLayout::Millimeter), QMarginsF(20, 20, 20, 20));
        QCOMPARE(layout.orientation(), QPageLayout::Portrait);
    }

    // A large page with the reader held to a tight ceiling: the reader must
    // not lean on worker threads it may be unable to start there (a piece of
    // work queued on one that never started would hold the page until the
    // deadline). Half-opaque red shows the blend onto white is exact.
    void largePageUnderATightCeiling()
    {
        QByteArray pdf;
        {
            QBuffer buffer(&pdf);
            buffer.open(QIODevice::WriteOnly);
            QPdfWriter writer(&buffer);
            writer.setResolution(72);
            writer.setPageLayout(QPageLayout(QPageSize(QSizeF(595.28, 841.89), QPageSize::Point), QPageLayout::Portrait, QMarginsF()));
            QPainter painter(&writer);
            painter.setOpacity(0.5);
            painter.fillRect(QRectF(150, 200, 300, 400), Qt::red);
        }
        QImage page;
        try {
            PdfReader reader(pdf, std::chrono::seconds(30), nullptr, 100);
            QVERIFY(reader.isOpen());
            page = reader.renderPage(0, QSize(848, 1200));
        } catch (...) {
            QFAIL(qPrintable(errorMessage(std::current_exception())));
        }
        QCOMPARE(page.size(), QSize(848, 1200));
        QCOMPARE(page.pixelColor(2, 2), QColor(Qt::white));
        const QColor half = page.pixelColor(page.width() / 2, page.height() / 2);
        QVERIFY2(half.red() >= 253 && std::abs(half.green() - 127) <= 3 && std::abs(half.blue() - 127) <= 3,
                 qPrintable(half.name()));
    }

    // A page asked for as JPEG is the page drawn on white, written by Qt's JPEG
    // writer at the asked quality: the very bytes Qt's PDF writer stores for
    // those pixels, so a merged page looks as it did. Two readers of one file
    // opened side by side give the same page.
    void jpegPageIsThePageOnWhite_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::newRow("one pixel a point") << QSize(200, 280);
        QTest::newRow("300 dpi") << QSize(833, 1167);
        QTest::newRow("odd, squeezed") << QSize(301, 199);
    }
    void jpegPageIsThePageOnWhite()
    {
        QFETCH(QSize, size);
        const QByteArray pdf = inkedPage();
        try {
            const std::unique_ptr<PdfReader> a = PdfReader::start(pdf, std::chrono::seconds(30));
            const std::unique_ptr<PdfReader> b = PdfReader::start(pdf, std::chrono::seconds(30));
            a->waitOpen();
            b->waitOpen();
            QVERIFY(a->isOpen() && b->isOpen());
            QCOMPARE(b->pageCount(), 1);
            const QImage raw = a->renderPage(0, size);
            b->requestJpeg(0, size, 94);
            const PdfJpegPage page = b->receiveJpeg();
            QCOMPARE(page.size, size);
            QCOMPARE(page.jpeg, jpegAt94(raw));
            const QImage decoded = QImage::fromData(page.jpeg, "JPEG");
            QCOMPARE(decoded.size(), size);
            // JPEG rings only at the thin lines and the letters.
            const PictureGap gap = pictureGap(decoded, raw);
            QVERIFY2(gap.mean < 1.5 && gap.farShare < 0.03,
                     qPrintable(QStringLiteral("mean %1, far %2").arg(gap.mean).arg(gap.farShare)));
            // Away from edges the picture is the page: white paper, the blended red.
            QCOMPARE(decoded.pixelColor(size.width() - 3, 3), QColor(Qt::white));
            const QColor half = decoded.pixelColor(size.width() * 150 / 200, size.height() * 120 / 280);
            QVERIFY2(half.red() >= 250 && std::abs(half.green() - 127) <= 4 && std::abs(half.blue() - 127) <= 4,
                     qPrintable(half.name()));
            // Nothing drawn: out of range, and a size with no pixels.
            QVERIFY(a->renderPageJpeg(1, size, 94).isNull());
            QVERIFY(a->renderPageJpeg(0, QSize(0, 10), 94).isNull());
            QCOMPARE(a->renderPageJpeg(0, size, 94).jpeg, page.jpeg); // the reader still answers
        } catch (...) {
            QFAIL(qPrintable(errorMessage(std::current_exception())));
        }
    }

    // JPEG pages go into a document as they are, between pages drawn the usual
    // way: the file holds each JPEG byte for byte at its size, its table still
    // points at every object, and every page reads back with its picture.
    void jpegPagesAreEmbeddedAsTheyAre()
    {
        const QImage left = quadrants(300, 420);
        const QImage wide = quadrants(640, 200);
        const QByteArray leftJpeg = jpegAt94(left);
        const QByteArray wideJpeg = jpegAt94(wide);
        PdfDocumentWriter document;
        addJpegA4Page(document, leftJpeg, left.size());
        addImageA4Page(document, quadrants(120, 160));
        {
            // A JPEG under text drawn before and after it, on one page.
            QPainter &painter = document.beginPage(pdfA4WithMarginMm());
            QFont font;
            font.setPixelSize(9);
            painter.setFont(font);
            painter.drawText(QPointF(0, 20), QStringLiteral("Página 2 / 3"));
            document.drawJpeg(QRectF(0, 100, 480, 150), wideJpeg, wide.size());
            painter.fillRect(QRectF(0, 400, 100, 100), kBlue);
        }
        addJpegA4Page(document, leftJpeg, left.size());
        QVERIFY_THROWS_EXCEPTION(AppException, addJpegA4Page(document, QByteArray(), QSize(10, 10)));
        QCOMPARE(document.pageCount(), 4); // the refused one begins no page
        const QByteArray pdf = document.finish();

        QCOMPARE(test_support::pdfXrefMismatches(pdf), QStringList());
        QCOMPARE(pdf.count(leftJpeg), 2);
        QCOMPARE(pdf.count(wideJpeg), 1);
        QList<QSize> dct;
        for (const test_support::PdfImageObject &image : test_support::pdfImageObjects(pdf))
            if (image.filter == "DCTDecode")
                dct << image.size;
        // The rendered picture page is Qt's own JPEG of its pixels.
        QCOMPARE(dct, (QList<QSize>{left.size(), QSize(120, 160), wide.size(), left.size()}));

        QTemporaryFile file;
        QVERIFY(file.open());
        file.write(pdf);
        file.flush();
        QPdfDocument read;
        read.load(file.fileName());
        QCOMPARE(read.pageCount(), 4);
        for (int i = 0; i < 4; ++i) {
            const QImage page = read.render(i, QSize(595, 842));
            QVERIFY(!page.isNull());
            if (i == 1)
                continue;
            QImage onWhite(page.size(), QImage::Format_RGB32);
            onWhite.fill(Qt::white);
            QPainter(&onWhite).drawImage(0, 0, page);
            // The third page's picture lies between its text and its square.
            const QImage picture = i == 2 ? onWhite.copy(0, 130, 595, 200) : onWhite;
            const QRect ink = inkBox(picture);
            QVERIFY2(!ink.isEmpty(), qPrintable(QString::number(i)));
            compareQuadrants(picture.copy(ink), {kRed, kGreen, kBlue, kYellow});
        }
    }

    // A stand-in that Qt's writer did not store as JPEG (a painter asked for
    // lossless pictures) cannot take the JPEG: the document is refused rather
    // than written with a picture its dictionary misnames.
    void jpegStandInNotWrittenAsJpegIsRefused()
    {
        PdfDocumentWriter document;
        QPainter &painter = document.beginPage(pdfA4WithMarginMm());
        painter.setRenderHint(QPainter::LosslessImageRendering);
        document.drawJpeg(QRectF(0, 0, 100, 100), jpegAt94(quadrants(40, 40)), QSize(40, 40));
        QVERIFY_THROWS_EXCEPTION(AppException, document.finish());
    }

    void thumbnailSizes_data()
    {
        QTest::addColumn<QByteArray>("pdf");
        QTest::addColumn<double>("maxWidth");
        QTest::addColumn<double>("maxHeight");
        QTest::addColumn<QSize>("expected");
        const QByteArray a4 = pdfPage({595.28, 841.89});
        QTest::newRow("A4 in 150x210") << a4 << 150.0 << 210.0 << QSize(148, 210);
        QTest::newRow("A4, 720 wide, default height") << a4 << 720.0 << 320.0 << QSize(226, 320);
        QTest::newRow("landscape A4 in 240x320") << pdfPage({841.89, 595.28}) << 240.0 << 320.0 << QSize(240, 169);
        QTest::newRow("small page enlarged") << pdfPage({100, 50}) << 400.0 << 320.0 << QSize(400, 200);
        QTest::newRow("junk before the signature") << QByteArray("\n\r ") + a4 << 150.0 << 210.0 << QSize(148, 210);
    }
    void thumbnailSizes()
    {
        QFETCH(QByteArray, pdf);
        QFETCH(double, maxWidth);
        QFETCH(double, maxHeight);
        QFETCH(QSize, expected);
        const std::optional<QByteArray> png = runTask(renderPdfFirstPageThumbnail(pdf, maxWidth, maxHeight));
        QVERIFY(png);
        QVERIFY(png->startsWith("\x89PNG"));
        const QImage image = QImage::fromData(*png);
        QCOMPARE(image.size(), expected);
        // White under the page, the page's ink in its middle.
        QCOMPARE(image.pixelColor(1, 1), QColor(Qt::white));
        QVERIFY(image.pixelColor(image.width() / 2, image.height() / 2).lightness() < 60);
        QVERIFY(leftoverTempFiles().isEmpty());
    }

    void noThumbnail_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("three bytes") << QByteArray("%PD");
        QTest::newRow("png") << pngOf(quadrants(20, 20));
        QTest::newRow("damaged") << QByteArray("%PDF-1.7\n1 0 obj << /Type /Catalog >> garbage");
        QTest::newRow("no pages") << pdfWithoutPages();
        QTest::newRow("encrypted") << encryptedPdf();
    }
    void noThumbnail()
    {
        QFETCH(QByteArray, bytes);
        QCOMPARE(runTask(renderPdfFirstPageThumbnail(bytes, 150, 210)), std::optional<QByteArray>());
        QVERIFY(leftoverTempFiles().isEmpty()); // removed also when nothing could be rendered
    }

    // PDFs from outside that never finish: each call fails with the deadline's
    // words once its deadline passes, and leaves nothing behind.
    void loopingPageTreeFailsAtTheDeadline_data()
    {
        QTest::addColumn<QString>("call");
        QTest::newRow("page count") << QStringLiteral("count");
        QTest::newRow("first-page thumbnail") << QStringLiteral("thumbnail");
        QTest::newRow("page at a width") << QStringLiteral("width");
    }
    void loopingPageTreeFailsAtTheDeadline()
    {
        QFETCH(QString, call);
        const QByteArray pdf = test_support::loopingPageTreePdf();
        std::function<int()> work = [pdf, call] {
            if (call == QStringLiteral("count"))
                return pdfPageCountFromBytes(pdf, kShortPdfLimit);
            if (call == QStringLiteral("thumbnail"))
                return int(renderPdfFirstPageThumbnailPng(pdf, 150, 210, kShortPdfLimit).has_value());
            return int(renderPdfPageAtWidth(pdf, 0, 300, kShortPdfLimit).isNull());
        };
        const std::exception_ptr error = runTaskError(runFileWork(std::move(work)), kWatchdogMs);
        QVERIFY(test_support::errorAs<TimeoutException>(error));
        QCOMPARE(errorMessage(error), pdfTooSlowText(kShortPdfLimit));
        QVERIFY(leftoverTempFiles().isEmpty());
    }

    // A stuck file keeps its own process busy and nothing else: a good PDF
    // read meanwhile gets its page within its own deadline (in one process the
    // engine's lock would hold it until the stuck one ends, and a queue of
    // readers would make it wait its turn), and a cancel ends the stuck reader
    // at once, long before its deadline.
    void stuckPdfHoldsBackNothing()
    {
        auto cancel = std::make_shared<std::atomic_bool>(false);
        const QByteArray stuck = test_support::loopingPageTreePdf();
        std::function<int()> stuckWork = [stuck, cancel] {
            PdfReader reader(stuck, std::chrono::minutes(2), cancel.get());
            return reader.pageCount();
        };
        std::exception_ptr stuckError;
        bool stuckDone = false;
        startDetached(recordFailure(runFileWork(std::move(stuckWork)), &stuckError, &stuckDone), QStringLiteral("[tst]"));
        int ticks = 0;
        QTimer ticker;
        connect(&ticker, &QTimer::timeout, [&ticks] { ++ticks; });
        ticker.start(10);
        const std::optional<QByteArray> good = runTask(renderPdfFirstPageThumbnail(pdfPage({595.28, 841.89}), 150, 210));
        QVERIFY(good);
        QCOMPARE(QImage::fromData(*good).size(), QSize(148, 210));
        QVERIFY(ticks > 0); // the window's loop kept turning
        QVERIFY(!stuckDone);
        cancel->store(true);
        QTRY_VERIFY_WITH_TIMEOUT(stuckDone, kWatchdogMs);
        QVERIFY(test_support::errorAs<CancelledException>(stuckError));
    }

    // A content stream that inflates to 4 GB: the reader stops at its memory
    // ceiling (or, where it has none, at the deadline) and this process never
    // holds the stream.
    void inflatingContentStreamIsBounded()
    {
        const QByteArray pdf = test_support::inflatingPdf(4'000'000'000LL);
        QVERIFY(pdf.size() < 10000);
        std::exception_ptr error;
        const std::optional<double> growth = peakGrowthMb([&] {
            try {
                PdfReader reader(pdf, std::chrono::seconds(3), nullptr, 256);
                QVERIFY(reader.isOpen());
                reader.renderPage(0, QSize(120, 170));
            } catch (...) {
                error = std::current_exception();
            }
        });
        const QString message = errorMessage(error);
        QVERIFY2(message == pdfTooSlowText(std::chrono::seconds(3)) || message.contains(QStringLiteral("se detuvo")),
                 qPrintable(message));
        if (growth)
            QVERIFY2(*growth < 64, qPrintable(QString::number(*growth)));
    }

    void trimBottom_data()
    {
        QTest::addColumn<int>("whiteRows");
        QTest::addColumn<QColor>("below");
        QTest::addColumn<int>("expectedHeight"); // 0: returned unchanged
        QTest::newRow("8 white rows: unchanged") << 8 << QColor(Qt::white) << 0;
        QTest::newRow("9 white rows: trimmed") << 9 << QColor(Qt::white) << 100 - 9 + 6;
        QTest::newRow("40 white rows lose 34") << 40 << QColor(Qt::white) << 66;
        QTest::newRow("near white counts") << 40 << QColor(248, 250, 255) << 66;
        QTest::newRow("247 is content") << 40 << QColor(247, 255, 255) << 0;
        QTest::newRow("transparent counts") << 40 << QColor(0, 0, 0, 15) << 66;
        QTest::newRow("all white: unchanged") << 100 << QColor(Qt::white) << 0;
    }
    void trimBottom()
    {
        QFETCH(int, whiteRows);
        QFETCH(QColor, below);
        QFETCH(int, expectedHeight);
        QImage page(50, 100, QImage::Format_ARGB32);
        page.fill(Qt::white);
        QPainter painter(&page);
        painter.fillRect(10, 10, 20, 100 - whiteRows - 10, Qt::black);
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.fillRect(0, 100 - whiteRows, 50, whiteRows, below);
        painter.end();
        const QByteArray png = pngOf(page);
        const QByteArray out = recortarEspacioBlancoInferiorPng(png);
        if (expectedHeight == 0) {
            QVERIFY(out.isSharedWith(png));
        } else {
            const QImage trimmed = QImage::fromData(out);
            QCOMPARE(trimmed.size(), QSize(50, expectedHeight));
            QCOMPARE(trimmed.pixelColor(15, 15), QColor(Qt::black));
        }
    }
};

KORVAN_UI_TEST_MAIN(TestMediaImages)

} // namespace tst_media_images

#include "tst_media_images.moc"
