/*
 * Checks the attachments tab of a service sheet: first its plain rules for names, labels, file
 * kinds and thumbnail width, then the tab itself against a fake HTTP service. The sheet tests
 * share one path: JSON rows and canned answers are registered on the fake service, the sheet is
 * opened and moved to the attachments tab, an action is run, and the requests received are
 * compared with the rows, toasts or errors shown. Answers and dialog handlers have to be in place
 * before the action that needs them. The thumbnail cache, the organization id and the file chooser
 * outlive a single sheet, so they are reset around each test row.
 */
#include "core/ui/local_document_picker.h"
#include "features/modules/servicios/ui/servicio_adjunto_thumb_cache.h"
#include "features/modules/servicios/ui/servicio_sheet_adjuntos_tab.h"
#include "features/modules/servicios/ui/servicio_sheet_documentos.h"
#include "features/general/media/ui/pdf_page_thumbnail.h"
#include "features/general/media/ui/ticket_image_a4_pdf.h"
#include "features/general/ui/modal_panel_route.h"
#include "features/general/ui/pdf_preview_dialog.h"
#include "chosen_local_file.h"
#include "multipart_parts.h"
#include "sample_files.h"
#include "servicio_sheet_fixture.h"
#include "services/storage/storage_service.h"
#include "shown_widget.h"
#include "snapshot.h"
#include "temp_preferences.h"
#include "ui_test_main.h"
#include "widgets/circular_progress_indicator.h"
#include "widgets/elided_text_label.h"

#include <QBuffer>
#include <QImage>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTest>
#include <QToolButton>

namespace tst_servicio_sheet_adjuntos {

using namespace servicio_sheet_test;
using namespace servicio_adjuntos;

namespace {

// Draws a framed picture, so a thumbnail or a snapshot made from it has visible content. The
// border sits 30 pixels in from the edges, which needs a width and a height above 60 to leave a
// rectangle; the 40 by 40 and 60 by 60 callers get just the filled background or a degenerate
// frame, and need no more than distinct bytes.
QByteArray pngBytes(int w = 300, int h = 400)
{
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(QColor(250, 246, 230));
    QPainter p(&image);
    p.setPen(QPen(QColor(30, 60, 120), 8));
    p.drawRect(30, 30, w - 60, h - 60);
    // The painter has to let go of the image before it is encoded.
    p.end();
    return pngOf(image);
}

QByteArray pdfBytes()
{
    // One picture gives one A4 page, which is why the tests expect a page count of 1 wherever
    // these bytes arrive.
    PdfDocumentWriter writer;
    addMemoryImageA4Page(writer, pngBytes(200, 280));
    return writer.finish();
}

// Builds one row of the list answer as JSON text. The values are joined in without escaping, so a
// name must not hold quotes or backslashes. The size is fixed at 2048 bytes, and the link id (11,
// 12...) is kept apart from the file id (501, 502...) so that a mix-up of the two shows in the
// requested path.
QByteArray adjunto(int vinculo, int archivo, const char *tipo, const QByteArray &nombre = {},
                   const char *mime = "application/pdf")
{
    QByteArray row = "{\"id_vinculo\":" + QByteArray::number(vinculo) + ",\"id_archivo\":" + QByteArray::number(archivo)
                     + ",\"tipo_doc\":\"" + tipo + "\",\"mime_type\":\"" + mime + "\",\"size_bytes\":2048";
    // An empty name leaves the key out altogether, so the row reads as having no name rather than
    // a blank one.
    if (!nombre.isEmpty())
        row += ",\"nombre_original\":\"" + nombre + "\"";
    return row + "}";
}

QString adjuntosPath(int id)
{
    return kServicios + QString::number(id) + "/adjuntos";
}

// Downloads are addressed by file id, while deleting and reordering go by link id: row 11 is
// fetched from archivos/501 but removed under adjuntos/11.
QString downloadPath(int id, int archivo)
{
    return kServicios + QString::number(id) + "/archivos/" + QString::number(archivo) + "/download";
}

FakeResponse pdfAnswer(const QByteArray &bytes)
{
    return {200, bytes, {{"Content-Type", "application/pdf"}}};
}

// The bytes of the multipart part that carries a file.
QByteArray filePart(const FakeRequest &request)
{
    // The search goes from the file name to the blank line that closes the part's headers, skips
    // those four bytes, and stops at the line break before the next boundary. The content must
    // therefore not contain a line that starts with two dashes.
    const qsizetype at = request.body.indexOf("filename=\"");
    const qsizetype start = request.body.indexOf("\r\n\r\n", at) + 4;
    const qsizetype end = request.body.indexOf("\r\n--", start);
    return request.body.mid(start, end - start);
}

// Keeps the order of the list, so comparing the result checks the sequence of the rows as well as
// which rows are there.
QList<qint64> vinculos(const QList<ServicioAdjunto> &list)
{
    QList<qint64> out;
    for (const ServicioAdjunto &a : list)
        out.append(a.idVinculo);
    return out;
}

// The same ids read from the tiles on screen, to tell whether the widgets follow the sheet's own
// list.
QList<qint64> vinculos(const QList<AdjuntoTile *> &tiles)
{
    QList<qint64> out;
    for (const AdjuntoTile *t : tiles)
        out.append(t->adjunto().idVinculo);
    return out;
}

// Delivers the event straight to the widget, so the point may lie outside it, as it does during a
// drag. Delivery is synchronous, and the effect can be checked on the next line. The release
// reports no button as still held, as Qt does for a real one.
void sendMouse(QWidget *widget, QEvent::Type type, QPoint local)
{
    QMouseEvent event(type, QPointF(local), QPointF(widget->mapToGlobal(local)), Qt::LeftButton,
                      type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &event);
}

// Answers the next dialog of the sheet (a ModalPanelRoute named `name`) with the button `button`.
void pressInRoute(const QString &name, const QString &button)
{
    // A route with another name is left untouched. The click is queued so that it runs from the
    // event loop after the route has been shown, and the route is the timer's context, so nothing
    // fires once it is gone. When the button is not found the route is rejected, which lets a
    // caller pass a name that matches nothing just to close it.
    whenShown<ModalPanelRoute>([name, button](ModalPanelRoute *route) {
        if (route->objectName() != name)
            return;
        QTimer::singleShot(0, route, [route, button] {
            if (auto *b = route->findChild<QPushButton *>(button))
                b->click();
            else
                route->reject();
        });
    });
}

// The upload's flag is checked where the upload is; here it runs like the other operations.
QCoro::Task<void> sinResultado(QCoro::Task<bool> task)
{
    // Dropping the result gives the upload the same type as the reorder and delete tasks, so one
    // conditional expression can pick among the three. The task is taken by value and lives in
    // this coroutine until it is done.
    co_await std::move(task);
}

} // namespace

// Qt Test runs the private slots in the order they are declared and calls a slot once per row of
// the _data slot with the same name, with init() and cleanup() around each row. State meant to
// last longer than a row must not depend on what those two reset.
class TstServicioSheetAdjuntos : public QObject
{
    Q_OBJECT

private slots:
    // Light is the theme the tests count on; snapshots() changes it for a row and puts it back.
    void initTestCase() { useTheme(false); }
    void init();
    void cleanup();

    // From here to anchoThumbnail() the slots call plain functions and build no sheet.
    void nombreCorto_data();
    void nombreCorto();
    void tipoDocLabel_data();
    void tipoDocLabel();
    void financieroOperador_data();
    void financieroOperador();
    void prepararSubida_data();
    void prepararSubida();
    void mimeType_data();
    void mimeType();
    void anchoThumbnail_data();
    void anchoThumbnail();

    // The slots from here on create a Fixture, and with it a sheet or the controllers over the
    // fake service.
    void sinServicioGuardaPrimero_data();
    void sinServicioGuardaPrimero();
    void variantes_data();
    void variantes();
    void refetchAlVolver();
    void respuestaViejaDescartada();
    void listaFallida_data();
    void listaFallida();
    void subida_data();
    void subida();
    void reordenar_data();
    void reordenar();
    void eliminar_data();
    void eliminar();
    void operacionesTerminan_data();
    void operacionesTerminan();
    void thumbnails_data();
    void thumbnails();
    void thumbCachePorOrganizacionYServicio();
    void previewPdfConBasuraDelante();
    void previewFallido_data();
    void previewFallido();
    void snapshots_data();
    void snapshots();

private:
    ServicioSheetAdjuntosTab *abrirEnAdjuntos(Fixture &f, int id, const QByteArray &more, const QList<QByteArray> &rows,
                                             bool operador = false);
    // Replaced in init() and released in cleanup(), so the preferences of one row are not seen by
    // the next.
    std::unique_ptr<TempPreferences> m_prefs;
};

// Starts a row from a known state. The preferences are replaced before the organization id is set.
// The thumbnail cache is shared by the whole process, and several tests compare its exact size, so
// it has to start empty.
void TstServicioSheetAdjuntos::init()
{
    m_prefs = std::make_unique<TempPreferences>();
    StorageService::setOrganizationId(QStringLiteral("12"));
    clearServicioAdjuntoThumbCache();
}

// Runs after a failed row too, so what one row leaves behind does not reach the next. The empty
// chooser replaces whatever file choice the row had installed.
void TstServicioSheetAdjuntos::cleanup()
{
    setLocalDocumentFileChooserForTests({});
    clearServicioAdjuntoThumbCache();
    m_prefs.reset();
}

// Brings the sheet to the attachments tab with its list loaded. The detail and list answers are
// registered before the sheet opens, and the tab is selected after the detail has arrived. It
// returns null when the tab is missing or the list does not settle within 10 seconds; QVERIFY
// cannot be used in a function that returns a value, so the callers check the pointer themselves.
ServicioSheetAdjuntosTab *TstServicioSheetAdjuntos::abrirEnAdjuntos(Fixture &f, int id, const QByteArray &more,
                                                                   const QList<QByteArray> &rows, bool operador)
{
    f.stored(id, more);
    f.service.on("GET", adjuntosPath(id), FakeResponse::json(200, listOf(rows)));
    f.open(servicioDe(id, more), operador);
    f.waitDetail();
    ServicioSheet *sheet = f.sheet;
    sheet->goToTab(sheet->tabIndexAdjuntos());
    ServicioSheetAdjuntosTab *tab = sheet->adjuntosTab();
    if (!tab)
        return nullptr;
    // Both conditions are needed for a settled list: the value says that a list is there, the flag
    // says that no request is still running.
    if (!QTest::qWaitFor([&] { return sheet->adjuntos().has_value() && !sheet->adjuntosCargando(); }, 10000))
        return nullptr;
    return tab;
}

// ---- rules ----

void TstServicioSheetAdjuntos::nombreCorto_data()
{
    // The rows fix this rule: trim, drop the last extension, and keep up to 28 characters;
    // anything longer becomes its first 25 plus three dots, which is 28 again. The 45 letters in
    // the first row so end as 25 letters and "...".
    QTest::addColumn<std::optional<QString>>("nombre");
    QTest::addColumn<QString>("corto");
    const QString largo = QString(45, QLatin1Char('a'));
    QTest::newRow("45 characters and .pdf") << std::optional<QString>(largo + ".pdf") << QString(25, 'a') + "...";
    QTest::newRow("28 characters stay") << std::optional<QString>(QString(28, 'b') + ".pdf") << QString(28, 'b');
    QTest::newRow("29 characters are cut") << std::optional<QString>(QString(29, 'c')) << QString(25, 'c') + "...";
    QTest::newRow("only the last extension goes") << std::optional<QString>(" guia.2024.PDF ") << "guia.2024";
    // A blank name and an absent one are different cases: the first falls back to a text with the
    // id 77 passed by the test, the second to the bare word.
    QTest::newRow("blank name") << std::optional<QString>("   ") << "Documento 77";
    QTest::newRow("absent name") << std::optional<QString>() << "Documento";
}

void TstServicioSheetAdjuntos::nombreCorto()
{
    QFETCH(std::optional<QString>, nombre);
    QFETCH(QString, corto);
    // The namespace has to be written out, because the slot of the same name would otherwise hide
    // the function under test.
    QCOMPARE(servicio_adjuntos::nombreCorto(nombre, 77), corto);
}

void TstServicioSheetAdjuntos::tipoDocLabel_data()
{
    // Known types are matched whatever their case, while an unknown one comes back with its own
    // capitals, so a new type from the service is still readable.
    QTest::addColumn<QString>("tipo");
    QTest::addColumn<QString>("label");
    QTest::newRow("shipper") << "guia_remitente" << "Guía remitente";
    QTest::newRow("carrier, upper case") << "GUIA_TRANSPORTISTA" << "Guía transportista";
    QTest::newRow("ticket") << "ticket_peso" << "Ticket";
    QTest::newRow("certificate") << "constancia_pesos_medidas" << "Constancia pesos y medidas";
    QTest::newRow("other") << "otro" << "Otro";
    QTest::newRow("unknown kept as it is") << "Foto_Carga" << "Foto_Carga";
}

void TstServicioSheetAdjuntos::tipoDocLabel()
{
    QFETCH(QString, tipo);
    QFETCH(QString, label);
    QCOMPARE(servicio_adjuntos::tipoDocLabel(tipo), label);
}

void TstServicioSheetAdjuntos::financieroOperador_data()
{
    // True means that an operator must not see the row. Either the type or the name can decide it:
    // "Factura 001.pdf" is hidden although its type is just "otro".
    QTest::addColumn<QString>("tipo");
    QTest::addColumn<std::optional<QString>>("nombre");
    QTest::addColumn<bool>("oculto");
    QTest::newRow("invoice by name") << "otro" << std::optional<QString>("Factura 001.pdf") << true;
    QTest::newRow("deposit slip by name") << "otro" << std::optional<QString>("Constancia de depósito.pdf") << true;
    QTest::newRow("deposit slip type, blanks") << " CONSTANCIA_DEPOSITO " << std::optional<QString>() << true;
    QTest::newRow("xml") << "xml" << std::optional<QString>("a.xml") << true;
    QTest::newRow("detraction in the type") << "pago_detraccion" << std::optional<QString>() << true;
    QTest::newRow("guide") << "guia_remitente" << std::optional<QString>("guia.pdf") << false;
    // The near miss of the deposit slip: both types begin with "constancia", so that word alone
    // must not hide a row.
    QTest::newRow("weights certificate") << "constancia_pesos_medidas" << std::optional<QString>() << false;
}

void TstServicioSheetAdjuntos::financieroOperador()
{
    QFETCH(QString, tipo);
    QFETCH(std::optional<QString>, nombre);
    QFETCH(bool, oculto);
    // The rule is given a type and a name and nothing else; the other fields keep their defaults.
    ServicioAdjunto a;
    a.tipoDoc = tipo;
    a.nombreOriginal = nombre;
    QCOMPARE(adjuntoFinancieroOperador(a), oculto);
}

void TstServicioSheetAdjuntos::prepararSubida_data()
{
    // The rows settle what wins when name and content disagree. Bytes that start as a PDF are sent
    // as one under any name; a .pdf name is enough even when the bytes do not look like it;
    // pictures are turned into a PDF; anything else goes through unchanged.
    QTest::addColumn<QString>("nombre");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("enviado");
    QTest::addColumn<std::optional<QString>>("mime");
    QTest::addColumn<bool>("comoPdfA4"); // the bytes became a one-page PDF
    // Nothing but the leading signature makes this a PDF; the rest is not a document, so the rows
    // using it show that the bytes are recognised without being parsed.
    const QByteArray pdf("%PDF-1.4 contenido");
    const std::optional<QString> appPdf(QStringLiteral("application/pdf"));
    QTest::newRow("PDF bytes under another name") << "escaneo.bin" << pdf << "escaneo.pdf" << appPdf << false;
    QTest::newRow("PDF bytes, blank name") << "  " << pdf << "adjunto.pdf" << appPdf << false;
    // The blanks around the name go but the capitals of its extension stay, and the two bytes are
    // sent as given.
    QTest::newRow("PDF name kept") << " guia.PDF " << QByteArray("xx") << "guia.PDF" << appPdf << false;
    QTest::newRow("PNG becomes an A4 PDF") << "foto.PNG" << pngBytes() << "foto.pdf" << appPdf << true;
    QTest::newRow("cropped JPEG name") << "ticket.jpg" << pngBytes() << "ticket.pdf" << appPdf << true;
    // No type is named for an unknown kind: the result is empty rather than a generic type.
    QTest::newRow("other kinds as they are") << "notas.txt" << QByteArray("hola") << "notas.txt"
                                             << std::optional<QString>() << false;
}

void TstServicioSheetAdjuntos::prepararSubida()
{
    QFETCH(QString, nombre);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, enviado);
    QFETCH(std::optional<QString>, mime);
    QFETCH(bool, comoPdfA4);
    const AdjuntoSubida subida = runTask(prepararBytesSubidaAdjunto(bytes, nombre), 20000);
    QCOMPARE(subida.filename, enviado);
    QCOMPARE(subida.mimeType, mime);
    // A generated PDF has no fixed bytes to compare with, so its signature and page count are
    // checked instead. In the other rows the content must come out byte for byte as it went in.
    if (comoPdfA4) {
        QVERIFY(subida.bytes.startsWith("%PDF"));
        QCOMPARE(pdfPageCountFromBytes(subida.bytes), 1);
    } else {
        QCOMPARE(subida.bytes, bytes);
    }
}

void TstServicioSheetAdjuntos::mimeType_data()
{
    // The extension alone decides, after trimming and in any case. An unlisted extension gives no
    // value, which callers have to tell apart from a type.
    QTest::addColumn<QString>("nombre");
    QTest::addColumn<std::optional<QString>>("mime");
    QTest::newRow("pdf") << " A.PDF " << std::optional<QString>("application/pdf");
    QTest::newRow("jpeg") << "a.jpeg" << std::optional<QString>("image/jpeg");
    QTest::newRow("jpg") << "a.JPG" << std::optional<QString>("image/jpeg");
    QTest::newRow("png") << "a.png" << std::optional<QString>("image/png");
    QTest::newRow("webp") << "a.webp" << std::optional<QString>("image/webp");
    QTest::newRow("other") << "a.docx" << std::optional<QString>();
}

void TstServicioSheetAdjuntos::mimeType()
{
    QFETCH(QString, nombre);
    QFETCH(std::optional<QString>, mime);
    QCOMPARE(mimeTypeForFilename(nombre), mime);
}

void TstServicioSheetAdjuntos::anchoThumbnail_data()
{
    // The width is twice the 90 pixels of the thumbnail box times the pixel ratio, held between 64
    // and 512. A ratio of 1.25 gives 225; a ratio of 3 would give 540 and is cut to 512; a ratio
    // of 0.25 would give 45 and is raised to 64.
    QTest::addColumn<qreal>("dpr");
    QTest::addColumn<int>("ancho");
    QTest::newRow("1x") << qreal(1) << 180;
    QTest::newRow("1.25x rounds") << qreal(1.25) << 225;
    QTest::newRow("3x is capped") << qreal(3) << 512;
    QTest::newRow("tiny is raised") << qreal(0.25) << 64;
}

void TstServicioSheetAdjuntos::anchoThumbnail()
{
    QFETCH(qreal, dpr);
    QFETCH(int, ancho);
    QCOMPARE(anchoDecodificacionThumbnail(dpr), ancho);
}

// ---- the tab over the fake service ----

void TstServicioSheetAdjuntos::sinServicioGuardaPrimero_data()
{
    QTest::addColumn<bool>("operador");
    QTest::newRow("office") << false;
    QTest::newRow("operator") << true;
}

// Opens a sheet with no service behind it, so there is no id to attach files to. The tab must
// explain this and hide its add button, and no request may go out to an attachments path.
void TstServicioSheetAdjuntos::sinServicioGuardaPrimero()
{
    QFETCH(bool, operador);
    Fixture f;
    ServicioSheet *sheet = f.open(std::nullopt, operador);
    sheet->goToTab(sheet->tabIndexAdjuntos());
    ServicioSheetAdjuntosTab *tab = sheet->adjuntosTab();
    QVERIFY(tab);
    QCOMPARE(sheet->pages()->currentWidget()->objectName(), QStringLiteral("servicioTabAdjuntos"));
    QVERIFY(tab->saveFirstLabel()->isVisible());
    QCOMPARE(tab->saveFirstLabel()->text(), QStringLiteral("Guarda el servicio primero para adjuntar archivos."));
    QVERIFY(!tab->anadirButton()->isVisible());
    // Called directly, past the hidden button: the operation itself has to refuse and report
    // false.
    QVERIFY(!runTask(sheet->pickAndUpload()));
    for (const FakeRequest &r : f.service.requests())
        QVERIFY2(!r.path.contains("adjuntos"), qPrintable(r.path));
}

void TstServicioSheetAdjuntos::variantes_data()
{
    // Crosses who is looking (office or operator) with the state of the service (open or closed)
    // and an empty or filled list. The empty text is blank where no message may show.
    QTest::addColumn<bool>("operador");
    QTest::addColumn<bool>("cerrado");
    QTest::addColumn<bool>("vacio");
    QTest::addColumn<QList<qint64>>("filas");
    QTest::addColumn<bool>("conHandle");
    QTest::addColumn<bool>("conEliminar");
    QTest::addColumn<QString>("vacioTexto");
    QTest::addColumn<QString>("botones"); // visible lower buttons, enabled ones in capitals
    const QList<qint64> todas{11, 12, 13};
    QTest::newRow("open") << false << false << false << todas << true << true << "" << "ANADIR PESOS";
    QTest::newRow("open, empty") << false << false << true << QList<qint64>() << false << false << "Sin adjuntos aún."
                                 << "ANADIR PESOS";
    // A closed service loses the handles, the delete buttons and the add buttons, and offers the
    // download in their place.
    QTest::newRow("closed") << false << true << false << todas << false << false << "" << "DESCARGAR";
    // With nothing to download, a closed and empty list shows no lower button at all.
    QTest::newRow("closed, empty") << false << true << true << QList<qint64>() << false << false << "Sin adjuntos." << "";
    // The invoice is hidden; the certificate on file disables "Pesos y medidas".
    QTest::newRow("operator") << true << false << false << QList<qint64>{11, 13} << false << false << ""
                              << "ANADIR pesos";
    // For an operator the closed state changes nothing: the expectations are those of the row
    // above.
    QTest::newRow("operator, closed") << true << true << false << QList<qint64>{11, 13} << false << false << ""
                                      << "ANADIR pesos";
}

void TstServicioSheetAdjuntos::variantes()
{
    QFETCH(bool, operador);
    QFETCH(bool, cerrado);
    QFETCH(bool, vacio);
    QFETCH(QList<qint64>, filas);
    QFETCH(bool, conHandle);
    QFETCH(bool, conEliminar);
    QFETCH(QString, vacioTexto);
    QFETCH(QString, botones);
    Fixture f;
    // Row 12 counts as an invoice by its name and drops out for operators, leaving 11 and 13. Row
    // 13 has no name, yet the office must still get a name label on its tile.
    const QList<QByteArray> rows =
        vacio ? QList<QByteArray>()
              : QList<QByteArray>{adjunto(11, 501, "guia_remitente", "guia.pdf"), adjunto(12, 502, "otro", "Factura 001.pdf"),
                                  adjunto(13, 503, "constancia_pesos_medidas")};
    f.service.on("GET", downloadPath(7, 501), pdfAnswer(pdfBytes()));
    ServicioSheetAdjuntosTab *tab =
        abrirEnAdjuntos(f, 7, cerrado ? "\"estado\":\"confirmado\"" : QByteArray(), rows, operador);
    QVERIFY(tab);
    QCOMPARE(vinculos(tab->tiles()), filas);
    for (AdjuntoTile *tile : tab->tiles()) {
        QCOMPARE(tile->handle() != nullptr, conHandle);
        QCOMPARE(tile->deleteButton() != nullptr, conEliminar);
        // Drivers see only the type.
        QCOMPARE(tile->nombreLabel() == nullptr, operador);
    }
    QCOMPARE(tab->emptyLabel()->isVisible(), !vacioTexto.isEmpty());
    if (!vacioTexto.isEmpty())
        QCOMPARE(tab->emptyLabel()->text(), vacioTexto);
    // Visible buttons are joined in the fixed order add, weights, download. One that is shown but
    // disabled stays in small letters, so "ANADIR pesos" means that adding works and the weights
    // button is greyed out.
    QStringList shown;
    const QList<std::pair<QPushButton *, QString>> buttons{
        {tab->anadirButton(), "anadir"}, {tab->pesosButton(), "pesos"}, {tab->descargarButton(), "descargar"}};
    for (const auto &[button, name] : buttons)
        if (button->isVisible())
            shown << (button->isEnabled() ? name.toUpper() : name);
    QCOMPARE(shown.join(' '), botones);
    // The office's "Pesos y medidas" stays on with a certificate on file.
    if (!operador && !cerrado)
        QVERIFY(tab->pesosButton()->isEnabled());
}

// Follows the number of list requests through three stages: one for opening, a second for coming
// back over a list already shown, and a third after the list has been emptied. The answers are
// held back so that the state in between can be looked at.
void TstServicioSheetAdjuntos::refetchAlVolver()
{
    Fixture f;
    ServicioSheetAdjuntosTab *tab = abrirEnAdjuntos(f, 7, {}, {adjunto(11, 501, "otro", "a.pdf")});
    QVERIFY(tab);
    ServicioSheet *sheet = f.sheet;
    QCOMPARE(f.service.requestsTo("GET", adjuntosPath(7)).size(), 1);
    // Moving between other tabs fetches nothing.
    sheet->goToTab(1);
    sheet->goToTab(2);
    // Choosing the tab that is already current counts as no move either.
    sheet->goToTab(2);
    QCOMPARE(f.service.requestsTo("GET", adjuntosPath(7)).size(), 1);
    // A return over a list already shown keeps the rows, without a spinner, until the answer comes.
    f.service.on("GET", adjuntosPath(7),
                 FakeResponse::json(200, listOf({adjunto(11, 501, "otro", "a.pdf"), adjunto(12, 502, "otro", "b.pdf")}))
                     .heldBack());
    sheet->goToTab(sheet->tabIndexAdjuntos());
    // The second call comes while the tab is already current, and must not start another request:
    // one is held, and the total further down is two.
    sheet->goToTab(sheet->tabIndexAdjuntos());
    QTRY_COMPARE(f.service.heldCount(), 1);
    QVERIFY(!tab->spinner()->isVisible());
    QCOMPARE(tab->tiles().size(), 1);
    // Until this point the tab still had its single old row; the second row can come from nowhere
    // but the released answer.
    f.service.releaseHeld();
    QTRY_COMPARE(tab->tiles().size(), 2);
    QCOMPARE(f.service.requestsTo("GET", adjuntosPath(7)).size(), 2);
    // An emptied list (after a confirmation) shows the spinner while it comes back.
    f.service.on("GET", adjuntosPath(7), FakeResponse::json(200, listOf({})).heldBack());
    // With the list dropped there are no rows to keep on screen, so this time the spinner is
    // expected. The detour through tab 0 makes the next step a real return to the tab.
    sheet->invalidarAdjuntos();
    sheet->goToTab(0);
    sheet->goToTab(sheet->tabIndexAdjuntos());
    QTRY_COMPARE(f.service.heldCount(), 1);
    QTRY_VERIFY(tab->spinner()->isVisible());
    f.service.releaseHeld();
    QTRY_VERIFY(tab->emptyLabel()->isVisible());
    QCOMPARE(f.service.requestsTo("GET", adjuntosPath(7)).size(), 3);
}

// Two list requests overlap and the older one is answered last. Its rows must be thrown away, or
// the tab would step back to an outdated list.
void TstServicioSheetAdjuntos::respuestaViejaDescartada()
{
    Fixture f;
    ServicioSheetAdjuntosTab *tab = abrirEnAdjuntos(f, 7, {}, {});
    QVERIFY(tab);
    ServicioSheet *sheet = f.sheet;
    f.service.on("GET", adjuntosPath(7),
                 QList<FakeResponse>{FakeResponse::json(200, listOf({adjunto(11, 501, "otro", "viejo.pdf")})).heldBack(),
                                     FakeResponse::json(200, listOf({adjunto(12, 502, "otro", "nuevo.pdf")}))});
    // The fake service hands out the queued answers in order, so the first request has to be
    // waiting at the service before the second one is made; otherwise the two answers could change
    // places.
    QCoro::Task<void> older = sheet->fetchAdjuntosList(7);
    QTRY_COMPARE(f.service.heldCount(), 1);
    runTask(sheet->fetchAdjuntosList(7));
    QCOMPARE(vinculos(*sheet->adjuntos()), QList<qint64>{12});
    f.service.releaseHeld();
    // The older task is run to its end before the second look, so its late answer has been handled
    // by then and the check does not pass just by being early.
    runTask(std::move(older));
    QCOMPARE(vinculos(*sheet->adjuntos()), QList<qint64>{12});
    QCOMPARE(vinculos(tab->tiles()), QList<qint64>{12});
}

void TstServicioSheetAdjuntos::listaFallida_data()
{
    QTest::addColumn<bool>("conLista");
    QTest::newRow("over a list shown") << true;
    QTest::newRow("without a list") << false;
}

// Takes the opening steps one by one instead of using abrirEnAdjuntos(), because in one of the
// rows the very first list answer is a failure.
void TstServicioSheetAdjuntos::listaFallida()
{
    QFETCH(bool, conLista);
    Fixture f;
    const QByteArray fila = adjunto(11, 501, "otro", "a.pdf");
    f.stored(7, {});
    f.service.on("GET", adjuntosPath(7), FakeResponse::json(conLista ? 200 : 500, conLista ? listOf({fila}) : "{}"));
    f.open(servicioDe(7), false);
    f.waitDetail();
    ServicioSheet *sheet = f.sheet;
    sheet->goToTab(sheet->tabIndexAdjuntos());
    ServicioSheetAdjuntosTab *tab = sheet->adjuntosTab();
    // The request is awaited before the loading flag, since a flag that is still clear could also
    // mean that loading has not begun.
    QTRY_COMPARE(f.service.requestsTo("GET", adjuntosPath(7)).size(), 1);
    QTRY_VERIFY(!sheet->adjuntosCargando());
    if (conLista) {
        QTRY_COMPARE(tab->tiles().size(), 1);
        // From here the same address fails, so the return to the tab is a refresh that goes wrong
        // over rows already shown.
        f.service.on("GET", adjuntosPath(7), FakeResponse::json(500, "{}"));
        sheet->goToTab(0);
        sheet->goToTab(sheet->tabIndexAdjuntos());
        QTRY_COMPARE(f.service.requestsTo("GET", adjuntosPath(7)).size(), 2);
        QTRY_VERIFY(!sheet->adjuntosCargando());
        // The rows stay, silently.
        QCOMPARE(tab->tiles().size(), 1);
        QVERIFY(!tab->errorPage()->isVisible());
        QCOMPARE(lastToast(), QString());
        return;
    }
    // Never "Sin adjuntos aún." for a list that could not be read.
    QTRY_VERIFY(tab->errorPage()->isVisible());
    QVERIFY(!tab->emptyLabel()->isVisible());
    f.service.on("GET", adjuntosPath(7), FakeResponse::json(200, listOf({fila})));
    // The retry button must fetch the list again by itself, without a change of tab, and the error
    // page must give way to the rows.
    QTest::mouseClick(tab->retryButton(), Qt::LeftButton);
    QTRY_COMPARE(tab->tiles().size(), 1);
    QVERIFY(!tab->errorPage()->isVisible());
}

void TstServicioSheetAdjuntos::subida_data()
{
    // The three rows cover an answer that describes the new link, one that does not, and a
    // refusal. The number of list requests tells which way the sheet took to its final rows.
    QTest::addColumn<QString>("archivo");
    QTest::addColumn<bool>("imagen");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("respuesta");
    QTest::addColumn<QString>("parte");       // the file part as sent
    QTest::addColumn<QList<qint64>>("filas"); // the rows afterwards
    QTest::addColumn<int>("listados");        // list requests, the first one included
    // Carries the ids, name, type and size of the new file, enough to add the row without asking
    // for the list again: one list request in total, and 901 as the new link.
    const QByteArray conIds = "{\"id_archivo\":601,\"vinculo\":{\"id_vinculo\":901,\"tipo_doc\":\"otro\"},"
                              "\"archivo\":{\"nombre_original\":\"foto.pdf\",\"mime_type\":\"application/pdf\","
                              "\"size_bytes\":2048}}";
    QTest::newRow("image, uncropped, as an A4 PDF") << "foto.PNG" << true << 200 << conIds
                                                     << "file=foto.pdf (application/pdf)" << QList<qint64>{11, 901} << 1;
    // Here 902 comes from the second list answer and not from the upload's own, hence two list
    // requests.
    QTest::newRow("answer without ids reloads") << "acta.pdf" << false << 200 << QByteArray("{\"ok\":true}")
                                                << "file=acta.pdf (application/pdf)" << QList<qint64>{11, 902} << 2;
    QTest::newRow("refused upload") << "acta.pdf" << false << 500 << QByteArray("{\"detail\":\"disco lleno\"}")
                                    << "file=acta.pdf (application/pdf)" << QList<qint64>{11} << 1;
}

// Runs an upload from the choice of the file to the new row: the chosen bytes, the part that was
// sent, the outcome and, for the picture, the caches that were filled on the way. The longer list
// is registered after the tab has opened, so the first load still shows row 11 alone.
void TstServicioSheetAdjuntos::subida()
{
    QFETCH(QString, archivo);
    QFETCH(bool, imagen);
    QFETCH(int, status);
    QFETCH(QByteArray, respuesta);
    QFETCH(QString, parte);
    QFETCH(QList<qint64>, filas);
    QFETCH(int, listados);
    Fixture f;
    f.service.on("GET", downloadPath(7, 501), pdfAnswer(pdfBytes()));
    ServicioSheetAdjuntosTab *tab = abrirEnAdjuntos(f, 7, {}, {adjunto(11, 501, "otro", "a.pdf")});
    QVERIFY(tab);
    ServicioSheet *sheet = f.sheet;
    // The reload after an answer without ids finds the new file.
    f.service.on("GET", adjuntosPath(7),
                 FakeResponse::json(200, listOf({adjunto(11, 501, "otro", "a.pdf"), adjunto(902, 602, "otro", "acta.pdf")})));
    f.service.on("POST", adjuntosPath(7) + "/otro", FakeResponse::json(status, respuesta));
    const QByteArray bytes = imagen ? pngBytes() : pdfBytes();
    // The choice has to be installed before the upload starts, because the upload asks for the
    // file itself.
    chooseFile(fileOf(archivo, bytes));
    // A picture passes through the crop dialog first. The handler is set before the upload runs
    // and presses the button that skips cropping; without it the task would wait for an answer.
    if (imagen)
        whenShown<AdjuntoImageCropDialog>([](AdjuntoImageCropDialog *d) {
            QTimer::singleShot(0, d, [d] { d->subirSinRecortarButton()->click(); });
        });
    const bool guardado = runTask(sheet->pickAndUpload(), 30000);
    QCOMPARE(guardado, status == 200);
    QVERIFY(!sheet->guardando());
    const QList<FakeRequest> uploads = f.service.requestsTo("POST", adjuntosPath(7) + "/otro");
    QCOMPARE(uploads.size(), 1);
    // Comparing with a list of one entry also shows that the file is the only part of the body.
    QCOMPARE(multipartParts(uploads.first()), QStringList{parte});
    const QByteArray sent = filePart(uploads.first());
    QCOMPARE(pdfPageCountFromBytes(sent), 1);
    // A chosen PDF must reach the service unchanged. A picture is rewritten as a PDF, so the page
    // count above has to do for it.
    if (!imagen)
        QCOMPARE(sent, bytes);
    QTRY_COMPARE(vinculos(tab->tiles()), filas);
    QCOMPARE(f.service.requestsTo("GET", adjuntosPath(7)).size(), listados);
    // A refusal leaves the old rows and puts the service's own detail into the sheet's error text.
    if (status != 200) {
        QVERIFY(sheet->error().has_value());
        QVERIFY(sheet->errorText()->text().contains("disco lleno"));
        return;
    }
    QVERIFY(!sheet->error());
    QTRY_COMPARE(lastToast(), QStringLiteral("Adjunto guardado"));
    if (!imagen)
        return;
    // Both caches hold the uploaded PDF: its thumbnail and its preview need no download.
    AdjuntoTile *nuevo = tab->tiles().last();
    QCOMPARE(nuevo->tipoLabel()->text(), QStringLiteral("Otro"));
    // The shown name is the stored "foto.pdf" without its extension, and the 2048 bytes of the
    // answer read as 2.0 KB.
    QCOMPARE(nuevo->nombreLabel()->text(), QStringLiteral("foto"));
    QCOMPARE(nuevo->tamanoLabel()->text(), QStringLiteral("2.0 KB"));
    QTRY_VERIFY_WITH_TIMEOUT(!nuevo->thumbnail()->pending(), 20000);
    QVERIFY(nuevo->thumbnail()->showsPicture());
    QCOMPARE(nuevo->thumbnail()->pictureSize().width(), anchoDecodificacionThumbnail(nuevo->devicePixelRatioF()));
    // No button is called "-", so the helper falls back to rejecting the route, which closes the
    // preview and lets the task below finish.
    pressInRoute("pdfPreviewRoute", "-");
    runTask(sheet->abrirAdjuntoPreview(nuevo->adjunto()));
    // The upload's answer gave the file the id 601. Neither the thumbnail nor the preview may have
    // asked for it.
    QVERIFY(f.service.requestsTo("GET", downloadPath(7, 601)).isEmpty());
}

void TstServicioSheetAdjuntos::reordenar_data()
{
    // Both rows send the same new order; they differ in what remains once the service has
    // answered.
    QTest::addColumn<int>("status");
    QTest::addColumn<QList<qint64>>("orden");
    QTest::addColumn<QString>("toast");
    QTest::newRow("kept") << 200 << QList<qint64>{12, 13, 11} << "Orden guardado";
    QTest::newRow("refused: the old order comes back") << 500 << QList<qint64>{11, 12, 13}
                                                       << "Error al guardar orden: ";
}

void TstServicioSheetAdjuntos::reordenar()
{
    QFETCH(int, status);
    QFETCH(QList<qint64>, orden);
    QFETCH(QString, toast);
    Fixture f;
    ServicioSheetAdjuntosTab *tab = abrirEnAdjuntos(
        f, 7, {}, {adjunto(11, 501, "otro", "a.pdf"), adjunto(12, 502, "otro", "b.pdf"), adjunto(13, 503, "otro", "c.pdf")});
    QVERIFY(tab);
    f.service.on("PATCH", adjuntosPath(7) + "/orden", FakeResponse::json(status, "{\"detail\":\"orden inválido\"}"));
    // The first row, dragged by its handle below the last one.
    AdjuntoTile *first = tab->tiles().first();
    // The drop target has to be the last tile, so that the first row passes both of the others.
    AdjuntoTile *last = tab->tiles().last();
    AdjuntoDragHandle *handle = first->handle();
    QVERIFY(handle);
    sendMouse(handle, QEvent::MouseButtonPress, handle->rect().center());
    // Four pixels above the lower edge of the last tile is past its middle, so the drop goes after
    // it and not before it. The point goes through global coordinates because the events are sent
    // to the handle, which belongs to another tile.
    const QPoint below = handle->mapFromGlobal(last->mapToGlobal(QPoint(20, last->height() - 4)));
    sendMouse(handle, QEvent::MouseMove, below);
    // The indicator marks the drop position while the button is down and must be gone after the
    // release.
    QVERIFY(tab->dropIndicator()->isVisible());
    sendMouse(handle, QEvent::MouseButtonRelease, below);
    QVERIFY(!tab->dropIndicator()->isVisible());
    // One drag sends one request, whose body holds the link ids in their complete new order:
    // moving 11 below 13 turns 11, 12, 13 into 12, 13, 11.
    QTRY_COMPARE(f.service.requestsTo("PATCH", adjuntosPath(7) + "/orden").size(), 1);
    QCOMPARE(f.service.requestsTo("PATCH", adjuntosPath(7) + "/orden").first().body,
             QByteArray("{\"ids_vinculo\":[12,13,11]}"));
    // The toast is awaited first, as the sign that the answer has been handled. A refusal adds the
    // cause after the prefix, so the start alone is compared.
    QTRY_VERIFY(lastToast().startsWith(toast));
    // The sheet's list and the tiles have to agree, whether the new order was kept or the old one
    // restored.
    QCOMPARE(vinculos(*f.sheet->adjuntos()), orden);
    QCOMPARE(vinculos(tab->tiles()), orden);
}

void TstServicioSheetAdjuntos::eliminar_data()
{
    // The 204 in the cancelled row is never used, since no request may be sent; it is there to
    // fill the column.
    QTest::addColumn<QString>("respuesta"); // the dialog's button
    QTest::addColumn<int>("status");
    QTest::addColumn<QList<qint64>>("filas");
    QTest::addColumn<QString>("toast");
    QTest::newRow("deleted") << "adjuntoEliminarDialogConfirm" << 204 << QList<qint64>{11} << "";
    QTest::newRow("cancelled") << "adjuntoEliminarDialogCancel" << 204 << QList<qint64>{11, 12} << "";
    QTest::newRow("refused") << "adjuntoEliminarDialogConfirm" << 500 << QList<qint64>{11, 12} << "Error al eliminar: ";
}

void TstServicioSheetAdjuntos::eliminar()
{
    QFETCH(QString, respuesta);
    QFETCH(int, status);
    QFETCH(QList<qint64>, filas);
    QFETCH(QString, toast);
    Fixture f;
    f.service.on("GET", downloadPath(7, 502), pdfAnswer(pdfBytes()));
    ServicioSheetAdjuntosTab *tab =
        abrirEnAdjuntos(f, 7, {}, {adjunto(11, 501, "otro", "a.pdf"), adjunto(12, 502, "otro", "acta final.pdf")});
    QVERIFY(tab);
    // Loading thumbnails can still add to the cache, so they must all be settled before its size
    // is taken as the starting point.
    for (AdjuntoTile *t : tab->tiles())
        QTRY_VERIFY_WITH_TIMEOUT(!t->thumbnail()->pending(), 20000);
    AdjuntoTile *tile = tab->tiles().last();
    const int cached = servicioAdjuntoThumbCacheSize();
    // A 204 answer has no body, while the refusal carries a detail like the service's other
    // errors.
    f.service.on("DELETE", adjuntosPath(7) + "/12", FakeResponse::json(status, status == 204 ? "" : "{\"detail\":\"x\"}"));
    QString pregunta;
    whenShown<ModalPanelRoute>([&pregunta, respuesta](ModalPanelRoute *route) {
        if (auto *text = route->findChild<QLabel *>("adjuntoEliminarDialogText"))
            pregunta = text->text();
        // The question is read as soon as the route shows, and the click is queued for afterwards,
        // when the route may close.
        QTimer::singleShot(0, route, [route, respuesta] { route->findChild<QPushButton *>(respuesta)->click(); });
    });
    QTest::mouseClick(tile->deleteButton(), Qt::LeftButton);
    QTRY_VERIFY(!pregunta.isEmpty());
    // The question names the file in full, with its extension, unlike the shortened name on the
    // tile.
    QCOMPARE(pregunta, QStringLiteral("¿Eliminar \"acta final.pdf\"?"));
    const bool confirmado = respuesta == QLatin1String("adjuntoEliminarDialogConfirm");
    // After a cancel the expected count is zero, which holds at once; the rows and the cache size
    // compared below confirm that nothing was removed.
    QTRY_COMPARE(f.service.requestsTo("DELETE", adjuntosPath(7) + "/12").size(), confirmado ? 1 : 0);
    QTRY_VERIFY(!f.sheet->guardando());
    QTRY_COMPARE(vinculos(tab->tiles()), filas);
    if (!toast.isEmpty())
        QTRY_VERIFY(lastToast().startsWith(toast));
    // A deleted file's thumbnail is forgotten.
    QCOMPARE(servicioAdjuntoThumbCacheSize(), cached - (filas.size() == 1 ? 1 : 0));
}

// Upload, order and delete: the end of the login says nothing and frees the
// sheet; a refusal is said once, in the operation's words.
void TstServicioSheetAdjuntos::operacionesTerminan_data()
{
    addOperationEndColumns();
    // A refused upload is reported in the sheet's banner, while order and delete report by toast;
    // the texts differ because the toasts put the operation's own words in front of the error.
    addOperationEndRows("upload", "subir", "Subir adjunto falló (500): no", {});
    addOperationEndRows("order", "ordenar", {},
                        {QStringLiteral("Error al guardar orden: Exception: Reordenar adjuntos falló (500): no")});
    addOperationEndRows("delete", "eliminar", {},
                        {QStringLiteral("Error al eliminar: Exception: Eliminar adjunto falló (500): no")});
}

// Starts one of three operations and ends it either with a 500 or by closing the login while its
// request is still waiting. Both ends must leave the sheet usable, with the banner and toasts
// given by the row.
void TstServicioSheetAdjuntos::operacionesTerminan()
{
    QFETCH(QString, operacion);
    QFETCH(bool, finDeSesion);
    QFETCH(QString, banner);
    QFETCH(QStringList, toasts);
    Fixture f;
    ServicioSheetAdjuntosTab *tab =
        abrirEnAdjuntos(f, 7, {}, {adjunto(11, 501, "otro", "a.pdf"), adjunto(12, 502, "otro", "b.pdf")});
    QVERIFY(tab);
    ServicioSheet *sheet = f.sheet;
    // For the end of the login the answer is held back, so the operation is surely still under way
    // when the login goes.
    const FakeResponse answer =
        finDeSesion ? FakeResponse::json(200, "{}").heldBack() : FakeResponse::json(500, "{\"detail\":\"no\"}");
    f.service.on("POST", adjuntosPath(7) + "/otro", answer);
    f.service.on("PATCH", adjuntosPath(7) + "/orden", answer);
    f.service.on("DELETE", adjuntosPath(7) + "/12", answer);
    chooseFile(fileOf("acta.pdf", pdfBytes()));
    // Deleting asks first, so the dialog has to be confirmed before any request is made.
    if (operacion == "eliminar")
        whenShown<ModalPanelRoute>([](ModalPanelRoute *route) {
            QTimer::singleShot(0, route,
                               [route] { route->findChild<QPushButton *>("adjuntoEliminarDialogConfirm")->click(); });
        });
    // The log has to exist before the operation starts, or an early toast would be missed.
    ToastLog shown;
    const ServicioAdjunto segundo =
        ServicioAdjunto::fromJson(QJsonDocument::fromJson(adjunto(12, 502, "otro", "b.pdf")).object());
    // Moving index 1 to index 0 puts link 12 ahead of 11. The delete is given the second
    // attachment, built from the same JSON as its row in the list.
    QCoro::Task<void> running = operacion == "subir"     ? sinResultado(sheet->pickAndUpload())
                                : operacion == "ordenar" ? sheet->reordenarAdjunto(1, 0)
                                                         : sheet->eliminarAdjunto(segundo);
    if (finDeSesion) {
        // Ending the login before the request has reached the service would test a different
        // moment.
        QVERIFY(f.waitHeld());
        // The order shows at once and never makes the sheet busy.
        QCOMPARE(sheet->guardando(), operacion != "ordenar");
        f.endLogin();
    }
    // Waits until the task itself is over. An order cut off by the end of the login is left out of
    // the final check, because the new order was already on show and no refusal came to bring the
    // old one back.
    runTask(std::move(running), 30000);
    checkOperationEnded(sheet, shown, banner, toasts);
    // Nothing was added or taken away; a refused order is the service's again.
    if (operacion != "ordenar" || !finDeSesion)
        QCOMPARE(vinculos(*sheet->adjuntos()), (QList<qint64>{11, 12}));
}

void TstServicioSheetAdjuntos::thumbnails_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("mime");
    QTest::addColumn<int>("status");
    QTest::addColumn<bool>("imagen");
    const QByteArray pdf = pdfBytes();
    QTest::newRow("PDF") << pdf << "application/pdf" << 200 << true;
    // The PDF is found by its signature even behind other bytes and under a generic content type.
    QTest::newRow("PDF with bytes before its signature") << QByteArray("basura\r\n") + pdf << "application/octet-stream"
                                                         << 200 << true;
    // The opposite case: the declared type does not make up for content that is no PDF.
    QTest::newRow("application/pdf without a signature") << QByteArray("no soy un pdf") << "application/pdf" << 200
                                                         << false;
    QTest::newRow("picture") << pngBytes(120, 90) << "image/png" << 200 << true;
    QTest::newRow("download refused") << QByteArray() << "application/pdf" << 404 << false;
}

// Whatever the download brings, the thumbnail must stop pending and keep its box of 90 by 120. The
// picture, where there is one, has the decoded size and not the size of the box.
void TstServicioSheetAdjuntos::thumbnails()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, mime);
    QFETCH(int, status);
    QFETCH(bool, imagen);
    Fixture f;
    f.service.on("GET", downloadPath(7, 501), FakeResponse{status, bytes, {{"Content-Type", mime.toLatin1()}}});
    ServicioSheetAdjuntosTab *tab =
        abrirEnAdjuntos(f, 7, {}, {adjunto(11, 501, "otro", "a.pdf", mime.toLatin1().constData())});
    QVERIFY(tab);
    AdjuntoThumbnail *thumb = tab->tiles().first()->thumbnail();
    QTRY_VERIFY_WITH_TIMEOUT(!thumb->pending(), 20000);
    QCOMPARE(thumb->showsPicture(), imagen);
    QCOMPARE(thumb->size(), QSize(90, 120));
    if (imagen) {
        // Decoded at twice the shown width, cut to the box's shape.
        QCOMPARE(thumb->pictureSize().width(), anchoDecodificacionThumbnail(thumb->devicePixelRatioF()));
        // The height follows the box's 3 to 4 shape: a width of 180 gives 240, also for the 120 by
        // 90 picture, which is wider than it is tall.
        QCOMPARE(thumb->pictureSize().height(), qRound(thumb->pictureSize().width() * 120.0 / 90.0));
    }
    // Nothing that failed is kept.
    QCOMPARE(servicioAdjuntoThumbCacheSize(), imagen ? 1 : 0);
}

// Checks that a thumbnail is kept per organization, service and file, following the cache size
// through 2, 4, 3 and 0.
void TstServicioSheetAdjuntos::thumbCachePorOrganizacionYServicio()
{
    Fixture f;
    ServiciosController &servicios = f.providers.get<ServiciosController>();
    // The two pictures differ in size and so in bytes, which would reveal one service being given
    // the other's entry under the shared file id 500.
    const QByteArray png7 = pngBytes(40, 40);
    const QByteArray png8 = pngBytes(60, 60);
    f.service.on("GET", downloadPath(7, 500), FakeResponse{200, png7, {{"Content-Type", "image/png"}}});
    f.service.on("GET", downloadPath(8, 500), FakeResponse{200, png8, {{"Content-Type", "image/png"}}});
    // Two services sharing a file id keep their own thumbnails.
    QCOMPARE(runTask(obtenerThumbnailBytes(servicios, 7, 500, std::nullopt)), std::optional<QByteArray>(png7));
    QCOMPARE(runTask(obtenerThumbnailBytes(servicios, 8, 500, std::nullopt)), std::optional<QByteArray>(png8));
    QCOMPARE(servicioAdjuntoThumbCacheSize(), 2);
    // Callers asking while one is made share it: one download.
    f.service.on("GET", downloadPath(9, 500), FakeResponse{200, png7, {{"Content-Type", "image/png"}}}.heldBack());
    QCoro::Task<std::optional<QByteArray>> a = obtenerThumbnailBytes(servicios, 9, 500, std::nullopt);
    QCoro::Task<std::optional<QByteArray>> b = obtenerThumbnailBytes(servicios, 9, 500, std::nullopt);
    // Both calls are made before any answer exists, and still one request is waiting: the second
    // caller has joined the first.
    QTRY_COMPARE(f.service.heldCount(), 1);
    f.service.releaseHeld();
    QCOMPARE(runTask(std::move(a)), std::optional<QByteArray>(png7));
    QCOMPARE(runTask(std::move(b)), std::optional<QByteArray>(png7));
    QCOMPARE(f.service.requestsTo("GET", downloadPath(9, 500)).size(), 1);
    // Another organisation does not see them; the end of the login forgets them all.
    StorageService::setOrganizationId(QStringLiteral("13"));
    // Under organization 13 the entry for service 7 is made anew. The cache then holds 7, 8 and 9
    // for organization 12 plus this one, four in all.
    QCOMPARE(runTask(obtenerThumbnailBytes(servicios, 7, 500, std::nullopt)), std::optional<QByteArray>(png7));
    QCOMPARE(servicioAdjuntoThumbCacheSize(), 4);
    // Dropping service 7 removes one entry and not two: the entry made for the other organization
    // under the same ids stays.
    dropServicioAdjuntoThumb(7, 500);
    QCOMPARE(servicioAdjuntoThumbCacheSize(), 3);
    // Clearing does not look at the current organization, so the three entries left go together.
    clearServicioAdjuntoThumbCache();
    QCOMPARE(servicioAdjuntoThumbCacheSize(), 0);
}

void TstServicioSheetAdjuntos::previewPdfConBasuraDelante()
{
    Fixture f;
    // Neither the download nor the row names a type, so the bytes alone can tell that this is a
    // PDF.
    f.service.on("GET", downloadPath(7, 501), FakeResponse{200, QByteArray("xyz\n") + pdfBytes(), {}});
    ServicioSheetAdjuntosTab *tab = abrirEnAdjuntos(f, 7, {}, {adjunto(11, 501, "guia_remitente", "g.pdf", "")});
    QVERIFY(tab);
    std::optional<int> paginas;
    whenShown<ModalPanelRoute>([&paginas](ModalPanelRoute *route) {
        auto *dialog = route->findChild<PdfPreviewDialog *>();
        if (!dialog) {
            route->reject();
            return;
        }
        // The dialog loads the document after it is shown, so it is asked every 10 milliseconds.
        // An error ends the polling as well, so a failed load closes the route instead of leaving
        // it open. The timer is a child of the route and goes with it.
        auto *poll = new QTimer(route);
        QObject::connect(poll, &QTimer::timeout, route, [route, dialog, poll, &paginas] {
            if (!dialog->pageCount() && !dialog->errorText())
                return;
            poll->stop();
            paginas = dialog->pageCount();
            route->reject();
        });
        poll->start(10);
    });
    // A tap on the card opens the preview.
    AdjuntoTile *tile = tab->tiles().first();
    QTest::mouseClick(tile, Qt::LeftButton, {}, QPoint(4, 4));
    // The page count is set just before the route is closed; it stays empty if no preview dialog
    // came up.
    QTRY_VERIFY_WITH_TIMEOUT(paginas.has_value(), 20000);
    QCOMPARE(*paginas, 1);
}

// A preview whose download fails says so; one the end of the login stops says nothing.
void TstServicioSheetAdjuntos::previewFallido_data()
{
    QTest::addColumn<bool>("finDeSesion");
    QTest::newRow("the connection drops: a toast") << false;
    QTest::newRow("the login ends meanwhile: nothing") << true;
}

// The attachment is opened from an object built here while the tab's list is empty, so the preview
// does not depend on a row being shown.
void TstServicioSheetAdjuntos::previewFallido()
{
    QFETCH(bool, finDeSesion);
    Fixture f;
    QVERIFY(abrirEnAdjuntos(f, 7, {}, {}));
    const ServicioAdjunto otro =
        ServicioAdjunto::fromJson(QJsonDocument::fromJson(adjunto(12, 502, "otro", "b.pdf")).object());
    f.service.on("GET", downloadPath(7, 502), finDeSesion ? pdfAnswer(pdfBytes()).heldBack() : FakeResponse::drop());
    // The spy is created before the preview starts, so that it sees the request being held
    // whenever that happens.
    QSignalSpy held(&f.service, &FakeService::requestHeld);
    QCoro::Task<void> opening = f.sheet->abrirAdjuntoPreview(otro);
    if (finDeSesion) {
        // The spy's wait counts only signals that arrive while it is waiting. The held count
        // covers a request that was already there when the wait began.
        QVERIFY(held.wait(5000) || f.service.heldCount() == 1);
        f.providers.abortScope()->abort();
    }
    runTask(std::move(opening));
    if (finDeSesion) {
        QCOMPARE(lastToast(), QString());
    } else {
        QTRY_VERIFY2(lastToast().startsWith(QStringLiteral("No se pudo abrir el adjunto: ")), qPrintable(lastToast()));
    }
}

void TstServicioSheetAdjuntos::snapshots_data()
{
    QTest::addColumn<QString>("variante");
    QTest::addColumn<bool>("vacio");
    QTest::addColumn<bool>("dark");
    QTest::addColumn<int>("width");
    // Three variants, each with and without rows, give six light pictures; the rows below add a
    // dark one, a narrow one and the error page.
    for (const char *v : {"abierto", "cerrado", "operador"})
        for (bool vacio : {false, true})
            QTest::addRow("%s %s", v, vacio ? "vacio" : "filas") << QString::fromLatin1(v) << vacio << false << 720;
    QTest::newRow("abierto filas dark") << "abierto" << false << true << 720;
    QTest::newRow("operador filas phone") << "operador" << false << false << 390;
    QTest::newRow("error") << "error" << true << false << 720;
}

void TstServicioSheetAdjuntos::snapshots()
{
    // Placed before the rest, so a normal run builds no sheet for these rows.
    KORVAN_SKIP_UNLESS_SNAPSHOTTING();
    QFETCH(QString, variante);
    QFETCH(bool, vacio);
    QFETCH(bool, dark);
    QFETCH(int, width);
    // Set before the fixture exists, so its widgets are created under the row's theme. The window
    // is then resized before the sheet opens and is laid out at the final width.
    useTheme(dark);
    Fixture f;
    f.pages.window.resize(width, 760);
    f.service.on("GET", downloadPath(7, 501), pdfAnswer(pdfBytes()));
    f.service.on("GET", downloadPath(7, 502), FakeResponse{200, pngBytes(), {{"Content-Type", "image/png"}}});
    const QList<QByteArray> rows =
        vacio ? QList<QByteArray>()
              : QList<QByteArray>{adjunto(11, 501, "guia_remitente", "GRR EG07-00012345 remitente escaneada.pdf"),
                                  adjunto(12, 502, "otro", "foto_carga.png", "image/png"),
                                  adjunto(13, 503, "constancia_pesos_medidas", "constancia.pdf")};
    ServicioSheetAdjuntosTab *tab = abrirEnAdjuntos(f, 7, variante == "cerrado" ? "\"estado\":\"confirmado\"" : "",
                                                    rows, variante == "operador");
    QVERIFY(tab);
    // The list is emptied before the failing refresh, because a failure over rows already shown
    // would keep them and no error page would appear.
    if (variante == "error") {
        f.service.on("GET", adjuntosPath(7), FakeResponse::json(500, "{}"));
        f.sheet->invalidarAdjuntos();
        runTask(f.sheet->refrescarListaAdjuntosDesdeApi());
        QVERIFY(tab->errorPage()->isVisible());
    }
    // Pending thumbnails would make the picture depend on timing, so they are waited for; the
    // short pause after them leaves time for repainting.
    for (AdjuntoTile *t : tab->tiles())
        QTRY_VERIFY_WITH_TIMEOUT(!t->thumbnail()->pending(), 20000);
    QTest::qWait(50);
    // The name is put together from the row, so that pictures do not overwrite one another: the
    // operator row at width 390 becomes servicio_adjuntos_operador_filas_phone.
    const QString name = "servicio_adjuntos_" + variante + (vacio ? "_vacio" : "_filas") + (dark ? "_dark" : "")
                         + (width < 600 ? "_phone" : "");
    saveSnapshot(&f.pages.window, name);
    if (variante == "abierto" && !vacio) {
        // The delete question over the tab.
        whenShown<ModalPanelRoute>([name](ModalPanelRoute *route) {
            // The delay gives the dialog time to be drawn. Rejecting it after the picture answers
            // the question with no, so nothing is deleted and the task started below can end.
            QTimer::singleShot(100, route, [route, name] {
                saveSnapshot(route, name + "_eliminar");
                route->reject();
            });
        });
        runTask(f.sheet->eliminarAdjunto(tab->tiles().first()->adjunto()));
    }
    // Puts back the light theme that initTestCase() set once for all the tests.
    useTheme(false);
}

// The class is declared in a source file and uses Q_OBJECT, so its generated meta-object code has
// to be included at the end, after the full declaration.
KORVAN_UI_TEST_MAIN(TstServicioSheetAdjuntos)

} // namespace tst_servicio_sheet_adjuntos

#include "tst_servicio_sheet_adjuntos.moc"
