/*
 * Exercises the ticket cropper as a user would: synthetic JPEGs go in, simulated mouse events drag
 * corners and press buttons, and the tests read back the frame, the state flags and the bytes
 * handed out. Mouse tests share one path: a picture is drawn and encoded, a host window shows the
 * cropper, and positions given as fractions of the picture become pixels in its work area. The
 * picture size may arrive after construction, so tests that need it wait for it before aiming at a
 * handle. Straightened JPEGs return through a callback into the host's list, while the controller
 * exposes the bytes currently held.
 */
#include "core/ui/app_navigator.h"
#include "theme/korvan_theme.h"
#include "core/ui/mireth_feedback.h"
#include "core/ui/mireth_toast.h"
#include "features/general/media/jpeg_encoder.h"
#include "features/general/media/ui/ticket_image_cropper.h"
#include "media_fixtures.h"
#include "snapshot.h"
#include "ui_test_main.h"

#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QTest>
#include <QTransform>
#include <QVBoxLayout>

namespace tst_ticket_image_cropper {

namespace {

// A document-like picture: a white sheet with dark lines on a grey table.
QImage ticketPicture(int width, int height)
{
    // Distinct greys and one red mark make position and direction checkable after a lossy JPEG
    // round trip. Line ends vary with y % 3, by 0, 30 or 60 px, so the right edge looks like
    // ragged text.
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(QColor(90, 95, 100));
    QPainter p(&image);
    const QRect sheet(width / 8, height / 10, width * 3 / 4, height * 4 / 5);
    p.fillRect(sheet, QColor(250, 250, 245));
    p.setPen(QPen(QColor(30, 30, 30), 3));
    for (int y = sheet.top() + 30; y < sheet.bottom() - 20; y += 28)
        p.drawLine(sheet.left() + 20, y, sheet.right() - 20 - (y % 3) * 30, y);
    p.fillRect(sheet.left() + 20, sheet.top() + 10, 60, 12, QColor(200, 40, 40));
    return image;
}

// The encoder receives a bare pointer with a stride, so the pixels are first brought to one known
// format. The converted image has a name because its buffer must outlive the call.
QByteArray jpegOf(const QImage &image, int orientation = 0)
{
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    return encodeJpeg({rgb.constBits(), rgb.width(), rgb.height(), rgb.bytesPerLine()},
                      {media_fixtures::exifBlock(orientation), {}});
}

// Palette and style sheet belong to the whole application, not to one window, so a test that
// switches to dark must switch back or later snapshots change too.
void useTheme(bool dark)
{
    const KorvanThemeData theme = dark ? KorvanTheme::korvanThemeDark() : KorvanTheme::korvanThemeLight();
    qApp->setPalette(KorvanTheme::palette(theme));
    qApp->setStyleSheet(KorvanTheme::styleSheet(theme));
}

// Compares each axis on its own, in fractions of the picture: 0.002 is 1.6 px on a side of 800 px.
bool close(const QPointF &a, const QPointF &b, double tolerance = 0.002)
{
    return std::abs(a.x() - b.x()) <= tolerance && std::abs(a.y() - b.y()) <= tolerance;
}

// The untouched frame, inset 5 % on each side. The order is clockwise from the top-left, and the
// index is the number activeCorner() reports.
const QList<QPointF> kDefaults = {{0.05, 0.05}, {0.95, 0.05}, {0.95, 0.95}, {0.05, 0.95}};

// The cropper in a window of its own, as a host's dialog holds it.
struct CropperHost
{
    QWidget window;
    TicketCropController controller;
    QList<QByteArray> rectified;
    TicketImageCropper *cropper = nullptr;

    explicit CropperHost(const QByteArray &bytes)
    {
        auto *layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        // The layout makes the window the cropper's parent, so the member pointer does not own it.
        // The callback captures this host and appends each result, which lets tests count the
        // calls.
        cropper = new TicketImageCropper(bytes, controller, [this](const QByteArray &jpeg) { rectified.append(jpeg); });
        layout->addWidget(cropper);
        window.resize(900, 720);
        window.show();
    }
    QWidget *area() const { return cropper->workArea(); }
    // Mouse events take whole pixels, so a fraction is rounded here. Expectations about a dragged
    // corner therefore need a tolerance.
    QPoint at(const QPointF &normalized) const { return cropper->normalizedToLocal(normalized).toPoint(); }
};

} // namespace

class TestTicketImageCropper : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { useTheme(false); }

    void layout_data()
    {
        QTest::addColumn<QSizeF>("space");
        QTest::addColumn<QSize>("picture"); // empty: not known yet
        QTest::addColumn<QRectF>("expected");
        // A 16 px margin on each side leaves 800 × 600. The picture scales by 0.2 and fills it
        // exactly.
        QTest::newRow("4000x3000 in 832x632") << QSizeF(832, 632) << QSize(4000, 3000) << QRectF(16, 16, 800, 600);
        // Height limits the scale to 0.3, giving 300 × 600; centring puts the left edge at 16 +
        // (800 − 300) / 2 = 266.
        QTest::newRow("1000x2000 in 832x632") << QSizeF(832, 632) << QSize(1000, 2000) << QRectF(266, 16, 300, 600);
        QTest::newRow("unknown size is square") << QSizeF(832, 632) << QSize() << QRectF(116, 16, 600, 600);
        // The margins take 32 px, so 30 leaves a negative width and 32 in the next row leaves
        // zero. Both must give an empty rectangle.
        QTest::newRow("30 wide: no room") << QSizeF(30, 632) << QSize(4000, 3000) << QRectF();
        QTest::newRow("32 high: no room") << QSizeF(832, 32) << QSize(4000, 3000) << QRectF();
    }
    void layout()
    {
        QFETCH(QSizeF, space);
        QFETCH(QSize, picture);
        QFETCH(QRectF, expected);
        // A default QSize counts as empty, which lets the table express an unknown size without an
        // optional column.
        const std::optional<QSize> size = picture.isEmpty() ? std::nullopt : std::optional<QSize>(picture);
        QCOMPARE(TicketImageCropper::pictureRectFor(space, size), expected);
    }

    void controllerBeforeAndAfterItsCropper()
    {
        TicketCropController controller;
        QVERIFY(!controller.currentBytes());
        const QByteArray bytes = jpegOf(ticketPicture(200, 150));
        {
            // Construction alone publishes the bytes; the widget is never shown. Nothing is
            // processed here, so an empty callback is enough.
            TicketImageCropper cropper(bytes, controller, {});
            QCOMPARE(controller.currentBytes(), std::optional<QByteArray>(bytes));
        }
        QCOMPARE(controller.currentBytes(), std::optional<QByteArray>(bytes)); // the last bytes stay
    }

    void dragCornersWithTheMouse()
    {
        CropperHost host(jpegOf(ticketPicture(800, 600)));
        TicketImageCropper &cropper = *host.cropper;
        // Until the size is known the picture is laid out as a square, so handle positions read
        // earlier would not match the 800 × 600 picture.
        QTRY_COMPARE(cropper.imageSize(), std::optional<QSize>(QSize(800, 600)));
        const QRectF rect = cropper.imageRect();
        QVERIFY(!rect.isEmpty());
        QCOMPARE(cropper.corners(), kDefaults);

        // Grab the top-left handle a little off its centre: the corner jumps onto the pointer.
        QTest::mousePress(host.area(), Qt::LeftButton, {}, host.at(kDefaults[0]) + QPoint(6, 5));
        QCOMPARE(cropper.activeCorner(), std::optional<int>(0));
        const QPoint target = host.at({0.2, 0.15});
        QTest::mouseMove(host.area(), target);
        // This tight check proves the jump. Had the grab offset of (6, 5) been kept, the corner
        // would be about 0.007 off in a window of 900 × 720, more than the 0.002 allowed. The next
        // check is looser because the target was rounded to pixels.
        QVERIFY(close(cropper.corners().at(0), cropper.localToNormalized(target)));
        QVERIFY(close(cropper.corners().at(0), {0.2, 0.15}, 0.01));
        saveSnapshot(&host.window, QStringLiteral("ticket_cropper_dragging"));
        useTheme(true);
        saveSnapshot(&host.window, QStringLiteral("ticket_cropper_dragging_dark"));
        useTheme(false);

        // Far outside the picture the corner stays on its edge.
        QTest::mouseMove(host.area(), QPoint(2, 2));
        QCOMPARE(cropper.corners().at(0), QPointF(0, 0));
        QTest::mouseRelease(host.area(), Qt::LeftButton, {}, QPoint(2, 2));
        QCOMPARE(cropper.activeCorner(), std::nullopt);
        // The other three corners must not follow the dragged one.
        QCOMPARE(cropper.corners().mid(1), kDefaults.mid(1));

        // The handle now sits on the picture's corner: the part of it outside the picture grabs nothing.
        QTest::mousePress(host.area(), Qt::LeftButton, {}, (rect.topLeft() - QPointF(3, 3)).toPoint());
        // The press is about 4 px from the handle's centre, nearer than the first grab at about 8
        // px that succeeded. Only its place outside the picture can explain the refusal.
        QCOMPARE(cropper.activeCorner(), std::nullopt);
        QTest::mouseRelease(host.area(), Qt::LeftButton, {}, (rect.topLeft() - QPointF(3, 3)).toPoint());

        // A drag that starts away from every handle moves nothing.
        const QList<QPointF> before = cropper.corners();
        QTest::mousePress(host.area(), Qt::LeftButton, {}, host.at({0.5, 0.5}));
        QTest::mouseMove(host.area(), host.at({0.6, 0.7}));
        QTest::mouseRelease(host.area(), Qt::LeftButton, {}, host.at({0.6, 0.7}));
        QCOMPARE(cropper.corners(), before);
        saveSnapshot(&host.window, QStringLiteral("ticket_cropper_moved_corner"));
    }

    void earlierHandleWinsWhenTwoAreClose()
    {
        CropperHost host(jpegOf(ticketPicture(800, 600)));
        TicketImageCropper &cropper = *host.cropper;
        QTRY_VERIFY(cropper.imageSize());
        // Bring the top-right corner 12 px to the right of the top-left one.
        const QPoint topLeft = host.at(kDefaults[0]);
        QTest::mousePress(host.area(), Qt::LeftButton, {}, host.at(kDefaults[1]));
        QTest::mouseMove(host.area(), topLeft + QPoint(12, 0));
        QTest::mouseRelease(host.area(), Qt::LeftButton, {}, topLeft + QPoint(12, 0));
        // Nearer the top-right handle, yet within reach of the top-left one.
        QTest::mousePress(host.area(), Qt::LeftButton, {}, topLeft + QPoint(10, 0));
        // The press is 2 px from handle 1 and 10 px from handle 0, yet 0 is taken: the lowest
        // index within reach wins, not the shortest distance.
        QCOMPARE(cropper.activeCorner(), std::optional<int>(0));
        QTest::mouseRelease(host.area(), Qt::LeftButton, {}, topLeft + QPoint(10, 0));
    }

    void quarterTurnStartsTheFrameAgain()
    {
        // Stored sideways with orientation 6: shown, laid out and turned as the upright 600 × 800.
        const QImage upright = ticketPicture(600, 800);
        // Turning by −90 stores the pixels as 800 × 600. Orientation 6 asks for a clockwise
        // quarter turn on display, which cancels it.
        CropperHost host(jpegOf(upright.transformed(QTransform().rotate(-90)), 6));
        TicketImageCropper &cropper = *host.cropper;
        QTRY_COMPARE(cropper.imageSize(), std::optional<QSize>(QSize(600, 800)));
        saveSnapshot(&host.window, QStringLiteral("ticket_cropper_upright_from_exif"));
        // The frame is moved first, since a reset to the defaults would otherwise go unnoticed.
        QTest::mousePress(host.area(), Qt::LeftButton, {}, host.at(kDefaults[2]));
        QTest::mouseMove(host.area(), host.at({0.7, 0.8}));
        QTest::mouseRelease(host.area(), Qt::LeftButton, {}, host.at({0.7, 0.8}));
        QVERIFY(cropper.corners() != kDefaults);

        QTest::mouseClick(cropper.rotateButton(), Qt::LeftButton);
        QTRY_COMPARE(cropper.imageSize(), std::optional<QSize>(QSize(800, 600)));
        // Checked without waiting: once the new size is visible, the turn must already be over and
        // the frame reset.
        QVERIFY(!cropper.turning());
        QCOMPARE(cropper.corners(), kDefaults);
        const std::optional<QByteArray> current = host.controller.currentBytes();
        QVERIFY(current);
        // The first JPEG's stored pixels were 800 × 600 as well, so the size alone does not prove
        // a turn. The red mark below does.
        QCOMPARE(QImage::fromData(*current).size(), QSize(800, 600));
        // The sheet's red mark was top-left upright; a clockwise turn takes it to the top-right.
        const QImage turned = QImage::fromData(*current);
        // Upright, the mark covers x 95–154 and y 90–101. A clockwise turn sends (x, y) to (799 −
        // y, x), so it now spans columns 698–709 and rows 95–154, and the probe at (705, 115)
        // falls inside.
        const QColor mark = turned.pixelColor(800 - 10 - 800 / 10 - 5, 600 / 8 + 40);
        QVERIFY2(mark.red() > 150 && mark.green() < 100, qPrintable(mark.name()));
        saveSnapshot(&host.window, QStringLiteral("ticket_cropper_turned"));
    }

    void processHandsTheStraightenedJpeg()
    {
        CropperHost host(jpegOf(ticketPicture(800, 600)));
        TicketImageCropper &cropper = *host.cropper;
        QTRY_VERIFY(cropper.imageSize());
        QTest::mouseClick(cropper.processButton(), Qt::LeftButton);
        // Checked straight after the click, so the busy state must be set within the click itself.
        // Both buttons are then disabled, which keeps a second job or a turn from starting
        // meanwhile.
        QVERIFY(cropper.processing());
        QCOMPARE(cropper.processButton()->text(), QStringLiteral("Procesando…"));
        QVERIFY(!cropper.processButton()->isEnabled());
        QVERIFY(!cropper.rotateButton()->isEnabled());
        saveSnapshot(&host.window, QStringLiteral("ticket_cropper_processing"));
        QTRY_COMPARE(host.rectified.size(), 1);
        QTRY_VERIFY(!cropper.processing());
        // The result has the full picture's size, although the default frame spans only 720 × 540
        // of it.
        QCOMPARE(QImage::fromData(host.rectified.first()).size(), QSize(800, 600));
        QVERIFY(host.rectified.first().startsWith("\xFF\xD8"));
        QCOMPARE(cropper.processButton()->text(), QStringLiteral("Procesar"));
        QVERIFY(cropper.processButton()->isEnabled());
        // The view keeps its state: it may process again.
        QTest::mouseClick(cropper.processButton(), Qt::LeftButton);
        QTRY_COMPARE(host.rectified.size(), 2);
    }

    void failedRectificationTellsTheUser()
    {
        CropperHost host(jpegOf(ticketPicture(400, 300)));
        // The window is local to this test, so it is registered for messages here and unregistered
        // at the end.
        AppMessenger::setWindow(&host.window);
        TicketImageCropper &cropper = *host.cropper;
        QTRY_VERIFY(cropper.imageSize());
        // New bytes that are no picture: the known size stays, the picture area shows the broken mark.
        cropper.setImageBytes(QByteArray("no es una imagen"));
        // Processing can start because the earlier size is still known; decoding the new bytes
        // then fails. With no size at all the click does nothing, as undecodablePictureDoesNothing
        // shows.
        QTest::mouseClick(cropper.processButton(), Qt::LeftButton);
        QTRY_VERIFY(!cropper.processing());
        QTRY_VERIFY(MirethFeedback::currentSnackBarForTests());
        const QList<QLabel *> labels = MirethFeedback::currentSnackBarForTests()->findChildren<QLabel *>();
        QVERIFY(std::any_of(labels.begin(), labels.end(), [](const QLabel *l) {
            return l->text() == QStringLiteral("Error al procesar: No se pudo decodificar la imagen");
        }));
        QVERIFY(host.rectified.isEmpty());
        saveSnapshot(&host.window, QStringLiteral("ticket_cropper_failed"));
        AppMessenger::clearWindow(&host.window);
    }

    void undecodablePictureDoesNothing()
    {
        CropperHost host(QByteArray("\xFF\xD8 not really a jpeg"));
        TicketImageCropper &cropper = *host.cropper;
        QTest::mouseClick(cropper.processButton(), Qt::LeftButton);
        // No waiting here: without a known size, processing must not even begin. A turn may begin,
        // so its end is waited for below.
        QVERIFY(!cropper.processing());
        QTest::mouseClick(cropper.rotateButton(), Qt::LeftButton);
        QTRY_VERIFY(!cropper.turning());
        QVERIFY(!cropper.imageSize());
        // A failed turn leaves the original bytes in place.
        QCOMPARE(host.controller.currentBytes(), std::optional<QByteArray>(QByteArray("\xFF\xD8 not really a jpeg")));
        QCOMPARE(cropper.imageRect().width(), cropper.imageRect().height()); // laid out square
        QVERIFY(host.rectified.isEmpty());
        saveSnapshot(&host.window, QStringLiteral("ticket_cropper_undecodable"));
    }

    void hostRebuildWithBytes()
    {
        const QByteArray bytes = jpegOf(ticketPicture(400, 300));
        CropperHost host(bytes);
        TicketImageCropper &cropper = *host.cropper;
        QTRY_VERIFY(cropper.imageSize());
        // Assumes the first corner is still at its default, because the press aims there.
        const auto moveFirstCorner = [&] {
            QTest::mousePress(host.area(), Qt::LeftButton, {}, host.at(kDefaults[0]));
            QTest::mouseMove(host.area(), host.at({0.3, 0.3}));
            QTest::mouseRelease(host.area(), Qt::LeftButton, {}, host.at({0.3, 0.3}));
            QVERIFY(cropper.corners() != kDefaults);
        };
        moveFirstCorner();
        // A host that rebuilds with the buffer it already passed must not cost the user the
        // adjusted frame.
        cropper.setImageBytes(bytes); // the same buffer
        QVERIFY(cropper.corners() != kDefaults);
        // This constructor makes a deep copy. Equal content in a new buffer counts as a new
        // picture, so the frame starts again and the size is waited for once more.
        cropper.setImageBytes(QByteArray(bytes.constData(), bytes.size())); // equal content, another buffer
        QCOMPARE(cropper.corners(), kDefaults);
        QTRY_COMPARE(cropper.imageSize(), std::optional<QSize>(QSize(400, 300)));
    }
};

KORVAN_UI_TEST_MAIN(TestTicketImageCropper)

} // namespace tst_ticket_image_cropper

#include "tst_ticket_image_cropper.moc"
