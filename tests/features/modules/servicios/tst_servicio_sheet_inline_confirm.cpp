#include "features/modules/servicios/ui/servicio_sheet_float_preview.h"
#include "features/modules/servicios/ui/servicio_sheet_inline_confirm.h"
#include "snapshot.h"
#include "task_runner.h"
#include "ui_test_main.h"

#include <QApplication>
#include <QBuffer>
#include <QGraphicsView>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QPdfWriter>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

using namespace test_support;

namespace {

QByteArray pngBytes(QColor color, QSize size = QSize(60, 90))
{
    QImage image(size, QImage::Format_ARGB32);
    image.fill(color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

QByteArray pdfBytes()
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    writer.setResolution(72);
    QPainter p(&writer);
    p.fillRect(QRect(20, 20, 200, 100), Qt::darkBlue);
    p.drawText(QPoint(40, 200), QStringLiteral("TICKET 123"));
    p.end();
    return bytes;
}

QList<TicketInlineFloatPreview *> visibleFloats(QWidget *window)
{
    QList<TicketInlineFloatPreview *> out;
    for (TicketInlineFloatPreview *f : window->findChildren<TicketInlineFloatPreview *>())
        if (f->isVisible())
            out << f;
    return out;
}

void settle()
{
    // Deferred insertions and deletions.
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }
}

void dragTitleBar(TicketInlineFloatPreview *f, QPoint by)
{
    QWidget *bar = f->titleBar();
    const QPoint local(40, 10);
    const QPoint global = bar->mapToGlobal(local);
    QMouseEvent press(QEvent::MouseButtonPress, local, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(bar, &press);
    QMouseEvent move(QEvent::MouseMove, local + by, global + by, Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(bar, &move);
    QMouseEvent release(QEvent::MouseButtonRelease, local + by, global + by, Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QApplication::sendEvent(bar, &release);
}

InlineFilePreview preview(const QString &name, const QByteArray &bytes, std::optional<QString> path = std::nullopt)
{
    InlineFilePreview p;
    p.fileName = name;
    p.bytes = bytes;
    p.path = path;
    return p;
}

} // namespace

class TstServicioSheetInlineConfirm : public QObject
{
    Q_OBJECT

private slots:
    void cleanup()
    {
        InlineConfirmPanel::dismissTicketFloatOverlay();
        settle();
    }

    void clampKeepsTheWindowInside_data()
    {
        QTest::addColumn<QPoint>("asked");
        QTest::addColumn<QSize>("screen");
        QTest::addColumn<QPoint>("expected");
        const QSize desk(1280, 800);
        QTest::newRow("default spot") << ticket_float::defaultPosition(desk) << desk << QPoint(924, 72);
        QTest::newRow("far right") << QPoint(5000, 100) << desk << QPoint(932, 100);
        QTest::newRow("far down") << QPoint(100, 5000) << desk << QPoint(100, 392);
        QTest::newRow("above and left") << QPoint(-50, -20) << desk << QPoint(8, 8);
        QTest::newRow("narrower than 356") << QPoint(200, 50) << QSize(350, 800) << QPoint(8, 50);
        QTest::newRow("too small") << QPoint(100, 100) << QSize(200, 200) << QPoint(8, 8);
    }
    void clampKeepsTheWindowInside()
    {
        QFETCH(QPoint, asked);
        QFETCH(QSize, screen);
        QFETCH(QPoint, expected);
        QCOMPARE(ticket_float::clampPosition(asked, screen), expected);
    }

    void zoomStepsBetweenHalfAndEight()
    {
        QWidget host;
        host.resize(600, 600);
        TicketFloatTransform transform;
        TicketInlineFloatPreview f(pngBytes(Qt::red), std::nullopt, &transform, {}, {}, &host);
        QList<double> seen;
        for (int i = 0; i < 16; ++i) {
            f.button(QStringLiteral("Ampliar"))->click();
            seen << transform.scale();
        }
        QCOMPARE(seen.first(), 1.5);
        QCOMPARE(seen.at(1), 2.0);
        QCOMPARE(seen.at(13), 8.0);
        QCOMPARE(seen.last(), 8.0);
        QCOMPARE(f.view()->transform().m11(), 8.0);
        for (int i = 0; i < 20; ++i)
            f.button(QStringLiteral("Reducir"))->click();
        QCOMPARE(transform.scale(), 0.5);
        f.button(QStringLiteral("Ajustar"))->click();
        QCOMPARE(transform.scale(), 1.0);
        QCOMPARE(f.bodyState(), QStringLiteral("imagen"));
    }

    void onePreviewInTheProgram()
    {
        QWidget window;
        window.resize(1280, 800);
        window.show();
        InlineConfirmPanel a(InlineConfirmMode::ticket, GuiaExtracted(), {}, preview("a.png", pngBytes(Qt::red)), {},
                             {}, &window);
        InlineConfirmPanel b(InlineConfirmMode::ticket, GuiaExtracted(), {}, preview("b.png", pngBytes(Qt::blue)), {},
                             {}, &window);
        runTask(a.toggleTicketFloatPreview(std::nullopt, false));
        settle();
        QCOMPARE(visibleFloats(&window).size(), 1);
        QCOMPARE(InlineConfirmPanel::ticketFloatHost(), &a);
        // Closed sheet's panel: the window opens at its default spot on 1280 × 800.
        QCOMPARE(visibleFloats(&window).first()->pos(), QPoint(924, 72));

        runTask(b.toggleTicketFloatPreview(std::nullopt, false));
        settle();
        QCOMPARE(visibleFloats(&window).size(), 1);
        QCOMPARE(window.findChildren<TicketInlineFloatPreview *>().size(), 1);
        QCOMPARE(InlineConfirmPanel::ticketFloatHost(), &b);

        InlineConfirmPanel::dismissTicketFloatOverlay();
        settle();
        QVERIFY(visibleFloats(&window).isEmpty());
        QVERIFY(!b.ticketFloatOpen());
        QVERIFY(!InlineConfirmPanel::ticketFloatHost());
        QVERIFY(!InlineConfirmPanel::ticketFloatEntry());
    }

    void quickOpenCloseLeavesNone()
    {
        QWidget window;
        window.resize(1280, 800);
        window.show();
        InlineConfirmPanel panel(InlineConfirmMode::ticket, GuiaExtracted(), {}, preview("t.png", pngBytes(Qt::red)),
                                 {}, {}, &window);
        // Two taps before the next frame: the pending insertion is cancelled.
        runTask(panel.toggleTicketFloatPreview(std::nullopt, false));
        runTask(panel.toggleTicketFloatPreview(std::nullopt, false));
        QCOMPARE(panel.ticketFloatSeq(), 2);
        settle();
        QVERIFY(window.findChildren<TicketInlineFloatPreview *>().isEmpty());
        QVERIFY(!panel.ticketFloatOpen());
        QVERIFY(!InlineConfirmPanel::ticketFloatHost());
    }

    void dragIsClampedAndReopeningResetsZoom()
    {
        QWidget window;
        window.resize(1280, 800);
        window.show();
        InlineConfirmPanel panel(InlineConfirmMode::ticket, GuiaExtracted(), {}, preview("t.png", pngBytes(Qt::red)),
                                 {}, {}, &window);
        runTask(panel.toggleTicketFloatPreview(std::nullopt, false));
        settle();
        TicketInlineFloatPreview *f = InlineConfirmPanel::ticketFloatEntry();
        QVERIFY(f);
        dragTitleBar(f, QPoint(2000, 0));
        QCOMPARE(f->pos(), QPoint(932, 72));
        dragTitleBar(f, QPoint(0, 2000));
        QCOMPARE(f->pos(), QPoint(932, 392));
        QCOMPARE(panel.ticketFloatPosition(), QPoint(932, 392));

        f->zoomIn();
        QCOMPARE(panel.ticketFloatTransform()->scale(), 1.5);
        f->button(QStringLiteral("Cerrar"))->click();
        settle();
        QVERIFY(!panel.ticketFloatOpen());
        QVERIFY(!InlineConfirmPanel::ticketFloatEntry());
        runTask(panel.toggleTicketFloatPreview(std::nullopt, false));
        settle();
        QCOMPARE(panel.ticketFloatTransform()->scale(), 1.0);
    }

    void pdfTicketRendersOncePerOpening_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("state");
        QTest::addColumn<QString>("error");
        QTest::newRow("renders") << pdfBytes() << "pdf" << QString();
        QTest::newRow("cannot render") << QByteArray("%PDF-1.4 not really a pdf") << "error"
                                       << "No se pudo renderizar el PDF.";
    }
    void pdfTicketRendersOncePerOpening()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, state);
        QFETCH(QString, error);
        QWidget window;
        window.resize(1280, 800);
        window.show();
        InlineConfirmPanel panel(InlineConfirmMode::ticket, GuiaExtracted(), {}, preview("t.pdf", bytes), {}, {},
                                 &window);
        runTask(panel.toggleTicketFloatPreview(std::nullopt, true));
        settle();
        TicketInlineFloatPreview *f = InlineConfirmPanel::ticketFloatEntry();
        QVERIFY(f);
        if (f->loadingPdf()) {
            QCOMPARE(f->bodyState(), QStringLiteral("cargando"));
            QSignalSpy done(f, &TicketInlineFloatPreview::pdfRenderFinished);
            QVERIFY(done.wait(10000));
        }
        QCOMPARE(f->bodyState(), state);
        QCOMPARE(f->pdfError().value_or(QString()), error);
        // A drag rebuilds the entry, not the page.
        QSignalSpy again(f, &TicketInlineFloatPreview::pdfRenderFinished);
        dragTitleBar(f, QPoint(-30, 10));
        QCOMPARE(InlineConfirmPanel::ticketFloatEntry(), f);
        QCOMPARE(f->bodyState(), state);
        QCOMPARE(again.count(), 0);
        if (state == QLatin1String("pdf"))
            saveSnapshot(&window, QStringLiteral("servicio_ticket_float_preview_pdf"));
    }

    void imageKnownOnlyByAMissingPathOpensNothing()
    {
        QWidget window;
        window.resize(1280, 800);
        window.show();
        InlineConfirmPanel panel(InlineConfirmMode::ticket, GuiaExtracted(), {},
                                 preview("t.png", {}, QStringLiteral("/nonexistent/dir/t.png")), {}, {}, &window);
        settle();
        QVERIFY(!panel.resolvedTicketImagePreviewBytes());
        runTask(panel.toggleTicketFloatPreview(std::nullopt, false));
        settle();
        QVERIFY(!panel.ticketFloatOpen());
        QCOMPARE(panel.ticketFloatSeq(), 0);
        QVERIFY(window.findChildren<TicketInlineFloatPreview *>().isEmpty());
    }

    void anotherFileOfTheSameLengthRefreshesThePreview()
    {
        QWidget window;
        window.resize(1280, 800);
        window.show();
        const QByteArray red = pngBytes(Qt::red);
        const QByteArray blue = pngBytes(Qt::blue);
        QCOMPARE(red.size(), blue.size());
        QVERIFY(red != blue);
        InlineConfirmPanel panel(InlineConfirmMode::ticket, GuiaExtracted(), {}, preview("t.png", red), {}, {},
                                 &window);
        runTask(panel.toggleTicketFloatPreview(std::nullopt, false));
        settle();
        panel.setFilePreview(preview("t.png", blue));
        QCOMPARE(panel.ticketImageBytes().value_or(QByteArray()), blue);
        TicketInlineFloatPreview *f = InlineConfirmPanel::ticketFloatEntry();
        QVERIFY(f);
        const QImage shown = f->grab().toImage();
        const QColor centre = shown.pixelColor(shown.width() / 2, shown.height() / 2 + 20);
        QVERIFY2(centre.blue() > 200 && centre.red() < 50, qPrintable(centre.name()));
        // The very same bytes again change nothing.
        panel.setFilePreview(preview("t.png", blue));
        QCOMPARE(panel.ticketImageBytes().value_or(QByteArray()), blue);
        saveSnapshot(&window, QStringLiteral("servicio_ticket_float_preview_image"));
    }
};

#include "tst_servicio_sheet_inline_confirm.moc"

KORVAN_UI_TEST_MAIN(TstServicioSheetInlineConfirm)
