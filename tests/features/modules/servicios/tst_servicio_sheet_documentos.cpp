/*
 * Tests the helpers through which a service sheet takes in a document: telling a PDF from an
 * image, naming a cropped picture, picking and checking a file, and the crop and preview dialogs.
 * The picker is replaced by a chooser that returns a prepared file, while the dialogs are real and
 * are clicked by callbacks. Those callbacks are registered before the awaited task starts, because
 * runTask() does not return until the task is done. The host window is shared by the tests, so a
 * test that depends on its size sets it first.
 */
#include "core/ui/local_document_picker.h"
#include "features/modules/servicios/ui/servicio_sheet_documentos.h"
#include "features/general/media/ui/ticket_image_cropper.h"
#include "register_ui_test_support.h"
#include "sample_files.h"
#include "chosen_local_file.h"
#include "shown_widget.h"
#include "snapshot.h"
#include "task_runner.h"
#include "ui_test_main.h"

#include <QApplication>
#include <QBuffer>
#include <QGraphicsView>
#include <QImage>
#include <QPainter>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QWheelEvent>

namespace tst_servicio_sheet_documentos {

using namespace test_support;

namespace {

// Draws a frame and a text on a light ground, so that there is something to see in the dialogs.
// The painter is ended before the image is encoded, as it must no longer be active on it by then.
QByteArray pngBytes(int w = 400, int h = 300)
{
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(QColor(240, 236, 220));
    QPainter p(&image);
    p.setPen(QPen(QColor(40, 40, 40), 6));
    p.drawRect(40, 30, w - 80, h - 60);
    p.drawText(QRect(0, 0, w, h), Qt::AlignCenter, QStringLiteral("TICKET 000123"));
    p.end();
    return pngOf(image);
}

} // namespace

class TstServicioSheetDocumentos : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { useTheme(false); }
    // Takes the replaced chooser away after each row, so that one holding a pointer from a
    // finished test is not called by the next.
    void cleanup() { setLocalDocumentFileChooserForTests({}); }
    void parecePdf_data();
    void parecePdf();
    void recortadoFilename_data();
    void recortadoFilename();
    void picking_data();
    void picking();
    void refusalAfterSheetClosedIsSilent();
    void cropDialog_data();
    void cropDialog();
    void previewZoom();
    void snapshots();

private:
    // One window for the whole class; the sheets and dialogs created on it have to be gone before
    // it is.
    PageHostWindow m_pages;
};

void TstServicioSheetDocumentos::parecePdf_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("pdf");
    // Either sign is enough: the signature at the very start of the bytes, or the extension in any
    // case and with blanks around the name. So "foto.PDF" counts as a PDF even with PNG bytes,
    // while "xx%PDF" under an image name does not.
    QTest::newRow("PDF bytes, other name") << "escaneo.bin" << QByteArray("%PDF-1.7\n...") << true;
    QTest::newRow("upper-case extension, any bytes") << "foto.PDF" << QByteArray("\x89PNG") << true;
    QTest::newRow("blanks around the name") << "  guia.pdf  " << QByteArray() << true;
    QTest::newRow("signature not at the start") << "foto.png" << QByteArray("xx%PDF") << false;
    QTest::newRow("image") << "foto.jpg" << QByteArray("\xFF\xD8\xFF") << false;
}

void TstServicioSheetDocumentos::parecePdf()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, bytes);
    QFETCH(bool, pdf);
    QCOMPARE(bytesParecenPdf(bytes, name), pdf);
}

void TstServicioSheetDocumentos::recortadoFilename_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("expected");
    // The last extension alone is replaced, whatever its case, and one is added where there is
    // none: "a.b.jpg" keeps its inner dot and "foto" becomes "foto.jpg".
    QTest::newRow("PNG, upper case") << "foto.PNG" << "foto.jpg";
    QTest::newRow("jpeg") << "ticket.jpeg" << "ticket.jpg";
    QTest::newRow("webp") << "scan.WebP" << "scan.jpg";
    QTest::newRow("jpg stays one") << "a.b.jpg" << "a.b.jpg";
    QTest::newRow("no extension") << "foto" << "foto.jpg";
}

void TstServicioSheetDocumentos::recortadoFilename()
{
    QFETCH(QString, name);
    QFETCH(QString, expected);
    QCOMPARE(adjuntoRecortadoFilename(name), expected);
}

void TstServicioSheetDocumentos::picking_data()
{
    QTest::addColumn<bool>("pdfOnly");
    QTest::addColumn<bool>("cancelled");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("bytes");
    // An empty name here means that no file may come back; an empty error means that nothing may
    // be reported. The cancelled row has both empty, which tells it from a refusal.
    QTest::addColumn<QString>("pickedName"); // empty: none
    QTest::addColumn<QString>("error");      // the banner's and the toast's text
    const QByteArray png = pngBytes(8, 8);
    QTest::newRow("PDF only refuses a PNG") << true << false << "foto.png" << png << "" << kMensajeSoloPdf;
    QTest::newRow("PDF only takes a PDF") << true << false << "guia.pdf" << QByteArray("%PDF-1.4 x") << "guia.pdf" << "";
    QTest::newRow("image allowed") << false << false << "foto.png" << png << "foto.png" << "";
    QTest::newRow("name completed from the content") << false << false << "escaneo" << QByteArray("%PDF-1.4 x")
                                                     << "escaneo.pdf" << "";
    QTest::newRow("other kinds refused") << false << false << "notas.txt" << QByteArray("hola") << ""
                                         << kMensajePdfOImagen;
    QTest::newRow("empty file") << false << false << "vacio.pdf" << QByteArray() << "" << kMensajeArchivoIlegible;
    QTest::newRow("cancelled: silent") << false << true << "" << QByteArray() << "" << "";
}

void TstServicioSheetDocumentos::picking()
{
    QFETCH(bool, pdfOnly);
    QFETCH(bool, cancelled);
    QFETCH(QString, name);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, pickedName);
    QFETCH(QString, error);
    m_pages.window.show();
    QWidget sheet(&m_pages.window);
    // An empty optional stands for the user closing the file dialog without a choice.
    chooseFile(cancelled ? std::nullopt : std::optional<PlatformFile>(fileOf(name, bytes)));
    QString banner;
    const std::optional<LocalPickedFile> picked =
        runTask(pickServicioDocumento(&sheet, [&banner](const QString &m) { banner = m; }, pdfOnly));
    QCOMPARE(picked.has_value(), !pickedName.isEmpty());
    if (picked) {
        QCOMPARE(picked->name, pickedName);
        QCOMPARE(picked->bytes, bytes);
        // The path keeps the name as chosen even when the document's name is completed: "escaneo"
        // is returned as "escaneo.pdf" but still with the path "/tmp/escaneo".
        QCOMPARE(picked->path, std::optional<QString>(QStringLiteral("/tmp/") + name));
    }
    QCOMPARE(banner, error);
    if (!error.isEmpty())
        QTRY_COMPARE(lastToast(), error);
}

void TstServicioSheetDocumentos::refusalAfterSheetClosedIsSilent()
{
    // On the heap and without a parent, because the chooser below deletes it in the middle of the
    // pick. The QPointer turns null at that moment and can be read safely afterwards.
    auto *sheet = new QWidget;
    QPointer<QWidget> watched(sheet);
    // The sheet closes while the dialog is up.
    setLocalDocumentFileChooserForTests([sheet](QWidget *, const QString &) {
        delete sheet;
        // A text file would normally be refused with a message, so the silence checked below is
        // due to the sheet being gone and not to an acceptable file.
        return std::optional<PlatformFile>(fileOf(QStringLiteral("notas.txt"), "hola"));
    });
    bool told = false;
    const std::optional<LocalPickedFile> picked =
        runTask(pickServicioDocumento(sheet, [&told](const QString &) { told = true; }));
    // Shows that the chooser did run and delete the sheet; without it the two checks that follow
    // could hold for the wrong reason.
    QVERIFY(!watched);
    QVERIFY(!picked);
    QVERIFY(!told);
}

void TstServicioSheetDocumentos::cropDialog_data()
{
    QTest::addColumn<QString>("action"); // "crop", "whole", "close"
    QTest::newRow("crop") << "crop";
    QTest::newRow("upload whole") << "whole";
    QTest::newRow("close") << "close";
}

void TstServicioSheetDocumentos::cropDialog()
{
    QFETCH(QString, action);
    m_pages.window.show();
    const QByteArray png = pngBytes();
    QPointer<AdjuntoImageCropDialog> shown;
    whenShown<AdjuntoImageCropDialog>([action, &shown](AdjuntoImageCropDialog *dialog) {
        shown = dialog;
        // The zero timer puts the click off until the event loop runs again, after the dialog has
        // finished showing. With the dialog as context, the call is dropped if the dialog goes
        // first.
        QTimer::singleShot(0, dialog, [dialog, action] {
            if (action == QLatin1String("close")) {
                QTest::mouseClick(dialog->closeButton(), Qt::LeftButton);
            } else if (action == QLatin1String("whole")) {
                QTest::mouseClick(dialog->subirSinRecortarButton(), Qt::LeftButton);
            } else {
                // "Procesar" once the picture is decoded and laid out.
                auto *poll = new QTimer(dialog);
                // Tries every 10 ms until the picture has a size and the button is enabled, as a
                // click on a disabled button would be lost. The timer is stopped before the click
                // so that it cannot press twice, and it belongs to the dialog, so it ends with it.
                QObject::connect(poll, &QTimer::timeout, dialog, [dialog, poll] {
                    TicketImageCropper *cropper = dialog->cropper();
                    if (!cropper->imageSize() || !cropper->processButton()->isEnabled())
                        return;
                    poll->stop();
                    QTest::mouseClick(cropper->processButton(), Qt::LeftButton);
                });
                poll->start(10);
            }
        });
    });
    // The name has an upper-case PNG extension so that the outcomes can be told apart: cropping
    // gives "foto.jpg", uploading whole keeps "foto.PNG".
    const std::optional<AdjuntoCropResult> result =
        runTask(showAdjuntoImageCropOrUpload(&m_pages.window, png, QStringLiteral("foto.PNG")), 20000);
    QVERIFY(shown.isNull() || !shown->isVisible());
    if (action == QLatin1String("close")) {
        QVERIFY(!result);
        return;
    }
    QVERIFY(result);
    QVERIFY(result->ocrBytes);
    if (action == QLatin1String("whole")) {
        QCOMPARE(result->filename, QStringLiteral("foto.PNG"));
        // Uploading whole has to leave the file as it was: both the document and the picture for
        // the OCR are the original bytes, not encoded again.
        QCOMPARE(result->bytes, png);
        QCOMPARE(*result->ocrBytes, png);
    } else {
        QCOMPARE(result->filename, QStringLiteral("foto.jpg"));
        QVERIFY(result->bytes.startsWith("\xFF\xD8")); // the straightened JPEG
        QCOMPARE(*result->ocrBytes, png);               // the turned, uncropped picture
    }
}

void TstServicioSheetDocumentos::previewZoom()
{
    m_pages.window.resize(1000, 700);
    m_pages.window.show();
    auto *dialog = new ImagePreviewDialog(pngBytes(800, 300), &m_pages.window);
    QPointer<ImagePreviewDialog> guard(dialog);
    // Closing has to destroy the dialog for the guard to turn null, which is how the test sees at
    // the end that "Cerrar" worked.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->open();
    QTRY_VERIFY(dialog->pictureShown());
    QCOMPARE(dialog->scale(), 1.0);
    // The fitted picture: the window's width less 24 binds a wide picture.
    QGraphicsView *view = dialog->view();
    // 1000 less 24 gives 976. An 800 by 300 picture at that width is 366 high, well under the
    // height limit, so the width is what decides.
    QCOMPARE(view->width(), 1000 - 24);
    QVERIFY(view->height() <= 630);
    for (int i = 0; i < 16; ++i)
        QTest::mouseClick(dialog->button(QStringLiteral("Ampliar")), Qt::LeftButton);
    QCOMPARE(dialog->scale(), 8.0);
    QTest::mouseClick(dialog->button(QStringLiteral("Ajustar")), Qt::LeftButton);
    QCOMPARE(dialog->scale(), 1.0);
    // The scale is relative to the fitted picture and not to its pixels: at 1.0 the view has no
    // transform at all.
    QVERIFY(view->transform().isIdentity());
    QTest::mouseClick(dialog->button(QStringLiteral("Reducir")), Qt::LeftButton);
    QTest::mouseClick(dialog->button(QStringLiteral("Reducir")), Qt::LeftButton);
    QCOMPARE(dialog->scale(), 0.5);
    // The wheel zooms too.
    QWheelEvent wheel(QPointF(50, 50), view->viewport()->mapToGlobal(QPointF(50, 50)), QPoint(), QPoint(0, 120),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(view->viewport(), &wheel);
    QCOMPARE(dialog->scale(), 1.0);
    QTest::mouseClick(dialog->button(QStringLiteral("Cerrar")), Qt::LeftButton);
    QTRY_VERIFY(!guard);

    // Awaited: the wait ends with the dialog.
    whenShown<ImagePreviewDialog>([](ImagePreviewDialog *d) {
        QTimer::singleShot(0, d, [d] { QTest::mouseClick(d->button(QStringLiteral("Cerrar")), Qt::LeftButton); });
    });
    // There is no value to compare: the test passes this point when the task ends after the dialog
    // is closed, and would hang on it or time out otherwise.
    runTask(showImagePreview(&m_pages.window, pngBytes(40, 40)));
}

void TstServicioSheetDocumentos::snapshots()
{
    KORVAN_SKIP_UNLESS_SNAPSHOTTING();
    m_pages.window.resize(1100, 800);
    m_pages.window.show();
    for (bool dark : {false, true}) {
        // Set before the dialog is built, so that it is drawn in this theme from the start. The
        // dialog lives within one turn of the loop and is gone before the theme changes.
        useTheme(dark);
        AdjuntoImageCropDialog crop(pngBytes(), QStringLiteral("foto.png"), &m_pages.window);
        crop.show();
        // The picture is decoded after the dialog shows, so its size is awaited first; the pause
        // then leaves time for the layout before the picture is taken.
        QTRY_VERIFY(crop.cropper()->imageSize());
        QTest::qWait(50);
        QCOMPARE(crop.panel()->size(), QSize(600, 650));
        saveSnapshot(&crop, dark ? QStringLiteral("servicio_crop_dialog_dark") : QStringLiteral("servicio_crop_dialog_light"));
    }
    // Back to the light theme that initTestCase() set, for the preview below and for whatever runs
    // next.
    useTheme(false);
    ImagePreviewDialog preview(pngBytes(800, 500), &m_pages.window);
    preview.show();
    QTRY_VERIFY(preview.pictureShown());
    // Zoomed one step so that the picture shows the enlarged state and not just the fitted one.
    preview.zoomIn();
    saveSnapshot(&preview, QStringLiteral("servicio_image_preview"));
}

KORVAN_UI_TEST_MAIN(TstServicioSheetDocumentos)

} // namespace tst_servicio_sheet_documentos

#include "tst_servicio_sheet_documentos.moc"
