/*
 * Tests two flows of a service's sheet against a faked HTTP service: joining its attachments into
 * one A4 PDF that is saved to disk, and producing a weights certificate through a weight dialog, a
 * preview and a save. Documents are built in memory with one flat colour a page, so reading a
 * merged PDF back and naming each page's centre colour shows which pages came through and in what
 * order. The sheet tests set the service's answers first, open the sheet and wait for its detail,
 * start the flow as a coroutine, work its dialogs while it is suspended, and then run it to its
 * end with runTask().
 */
#include "core/io/local_document.h"
#include "core/ui/local_document_picker.h"
#include "core/ui/save_file_dialog.h"
#include "features/modules/servicios/ui/servicio_sheet_adjuntos_pdf.h"
#include "features/finance/ui/finanzas_pdf_merge.h"
#include "features/general/ui/modal_panel_route.h"
#include "features/general/ui/pdf_preview_dialog.h"
#include "routes/clientes_routes.h"
#include "pdf_structure.h"
#include "servicio_sheet_fixture.h"
#include "snapshot.h"
#include "ui_test_main.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPdfDocument>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include "test_metatypes.h"

namespace tst_servicio_sheet_adjuntos_pdf {

using namespace test_routes;
using namespace servicio_sheet_test;

namespace {

// Service 8 is the one the tests open, so the ids given to stored(), servicioDe() and the merge
// calls have to stay 8 for the faked paths to match.
const QString kBase = kServicios + QStringLiteral("8");

// One page of a hand-written PDF: its box entries and the colour that fills it.
struct HandPage
{
    // Pasted as it stands into the page's dictionary. It has to bring its own /MediaBox, because
    // the parent /Pages object written by handPdf() has none to inherit.
    QByteArray boxes;
    QColor colour;
};

// Builds the file object by object: 1 is the catalog, 2 the page tree, and page i takes two
// numbers, 3 + 2i for the page and 4 + 2i for its content stream. Page 0 is thus objects 3 and 4,
// page 1 objects 5 and 6. The numbers written as references here must agree with the order in
// which `objects` is filled, since an object's number is its index plus one.
QByteArray handPdf(const QList<HandPage> &pages)
{
    QList<QByteArray> objects;
    QByteArray kids;
    for (int i = 0; i < pages.size(); ++i)
        kids += QByteArray::number(3 + 2 * i) + " 0 R ";
    objects << "<< /Type /Catalog /Pages 2 0 R >>";
    objects << "<< /Type /Pages /Kids [" + kids + "] /Count " + QByteArray::number(pages.size()) + " >>";
    for (int i = 0; i < pages.size(); ++i) {
        const QColor c = pages.at(i).colour;
        // PDF colours run from 0 to 1, so kNaranja becomes "1 0.627451 0 rg". The 3000-point
        // square is larger than the boxes used here and the page clips it, so one fill serves
        // pages of different shapes.
        const QByteArray fill = QByteArray::number(c.redF()) + ' ' + QByteArray::number(c.greenF()) + ' '
                                + QByteArray::number(c.blueF()) + " rg 0 0 3000 3000 re f";
        objects << "<< /Type /Page /Parent 2 0 R " + pages.at(i).boxes + " /Contents "
                       + QByteArray::number(4 + 2 * i) + " 0 R >>";
        // /Length counts the stream's bytes alone, without the line breaks around them: red gives
        // "1 0 0 rg 0 0 3000 3000 re f", a length of 27.
        objects << "<< /Length " + QByteArray::number(fill.size()) + " >>\nstream\n" + fill + "\nendstream";
    }
    QByteArray out = "%PDF-1.4\n";
    QList<qsizetype> offsets;
    for (int i = 0; i < objects.size(); ++i) {
        // The offset is taken before the object is appended, because the cross-reference table
        // points at the start of "N 0 obj". The header is 9 bytes long, so object 1 is at offset
        // 9.
        offsets << out.size();
        out += QByteArray::number(i + 1) + " 0 obj\n" + objects.at(i) + "\nendobj\n";
    }
    const qsizetype xref = out.size();
    // The count includes the free entry for object 0, so a one-page file with its 4 objects says
    // "0 5". The /Size in the trailer follows the same count.
    out += "xref\n0 " + QByteArray::number(objects.size() + 1) + "\n0000000000 65535 f \n";
    // A cross-reference entry is exactly 20 bytes, which readers rely on to find an entry by its
    // number. Hence the ten padded digits ("0000000009") and the blank before the line break.
    for (qsizetype o : offsets)
        out += QByteArray::number(o).rightJustified(10, '0') + " 00000 n \n";
    out += "trailer\n<< /Size " + QByteArray::number(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n"
           + QByteArray::number(xref) + "\n%%EOF\n";
    return out;
}

// Pages of A4's and US legal's proportions at a tenth of their size: the merge
// draws each page at 300 dpi, and a full-size page costs 9 million pixels a
// time where these show the same order and fit.
const QByteArray kA4 = "/MediaBox [0 0 59.5 84.2]";
// Longer for its width than A4 (1.65 against 1.42), so a merge that fits it into an A4 page has to
// scale it by its height.
const QByteArray kLegal = "/MediaBox [0 0 61.2 100.8]";
// A crop box outside the media box: the page has no size and cannot be drawn.
const QByteArray kSinTamano = "/MediaBox [0 0 59.5 84.2] /CropBox [100 100 110 110]";

// Lies between red and yellow, yet far enough from both for nearest() to tell them apart: the
// green channel differs by 160 from red and by 95 from yellow.
const QColor kNaranja(255, 160, 0);

// A picture of one colour encoded as "JPG" or "PNG".
QByteArray imageOf(const QColor &colour, const char *format)
{
    // The picture is landscape, 4:3, and has no alpha channel, so the encoded colour does not
    // depend on what is drawn beneath it.
    QImage image(QSize(120, 90), QImage::Format_RGB32);
    image.fill(colour);
    QByteArray out;
    // The buffer writes straight into `out`, which therefore has to be declared first and holds
    // the encoded file once save() returns. If the format cannot be written, `out` stays empty.
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format, 95);
    return out;
}

// The link's id is the file's id plus 100, so the two can't be mixed up unnoticed: file 2 has link
// 102, and a download asked with 102 finds no answer set by serveFile(). The arguments go into the
// JSON unescaped and must hold no quotes or backslashes.
QByteArray adjuntoJson(qint64 idArchivo, const QByteArray &mime, const QByteArray &tipo = "otro")
{
    return "{\"id_vinculo\":" + QByteArray::number(100 + idArchivo) + ",\"id_archivo\":" + QByteArray::number(idArchivo)
           + ",\"tipo_doc\":\"" + tipo + "\",\"mime_type\":\"" + mime + "\",\"nombre_original\":\"a"
           + QByteArray::number(idArchivo) + "\"}";
}

// Goes through fromJson() rather than setting fields, so the merge gets an attachment as the model
// reads it from the service's JSON.
ServicioAdjunto adjunto(qint64 idArchivo, const QByteArray &mime, const QByteArray &tipo = "otro")
{
    return ServicioAdjunto::fromJson(QJsonDocument::fromJson(adjuntoJson(idArchivo, mime, tipo)).object());
}

// The header says application/octet-stream for pictures and PDFs alike, so the kind of a file has
// to come from the attachment's own data or from its bytes. A `status` other than 200 makes it a
// lost download.
void serveFile(FakeService &service, qint64 idArchivo, const QByteArray &bytes, int status = 200)
{
    service.on("GET", kBase + "/archivos/" + QString::number(idArchivo) + "/download",
               FakeResponse{status, bytes, {{"Content-Type", "application/octet-stream"}}});
}

// Counts what was asked, not what was answered well: a download refused with 404 or 500 counts
// too. That is how the tests tell a file taken from memory from one that was requested again.
int downloads(const FakeService &service)
{
    int n = 0;
    for (const FakeRequest &r : service.requests())
        if (r.path.endsWith(QLatin1String("/download")))
            ++n;
    return n;
}

// Each page's size in points and its centre colour.
struct ReadBack
{
    QList<QSizeF> sizes;
    QList<QColor> centres;
};

// Opens the PDF with Qt's own reader, apart from the code that wrote it. A file that doesn't
// finish loading within 10 seconds, or that has no pages, gives empty lists, which the callers'
// size and order checks then reject.
ReadBack readBack(const QByteArray &pdf)
{
    ReadBack r;
    // Declared before the document, and so destroyed after it: QPdfDocument reads from the device
    // it was given and does not own it.
    QBuffer buffer;
    buffer.setData(pdf);
    buffer.open(QIODevice::ReadOnly);
    QPdfDocument doc;
    doc.load(&buffer);
    if (!QTest::qWaitFor([&] { return doc.status() != QPdfDocument::Status::Loading; }, 10000))
        return r;
    for (int i = 0; i < doc.pageCount(); ++i) {
        r.sizes << doc.pagePointSize(i);
        // 105 x 148 has A4's proportions, so the merged pages are drawn undistorted, and it is
        // small enough to be quick. The centre, pixel (52, 74), lies inside a picture that is
        // fitted and centred on the page, even where margins are left around it.
        const QImage page = doc.render(i, QSize(105, 148));
        r.centres << page.pixelColor(page.width() / 2, page.height() / 2);
    }
    return r;
}

// The index of the colour nearest to `c`.
int nearest(const QColor &c, const QList<QColor> &palette)
{
    int best = -1;
    int bestDistance = INT_MAX;
    for (int i = 0; i < palette.size(); ++i) {
        const QColor p = palette.at(i);
        const int d = (p.red() - c.red()) * (p.red() - c.red()) + (p.green() - c.green()) * (p.green() - c.green())
                      + (p.blue() - c.blue()) * (p.blue() - c.blue());
        if (d < bestDistance) {
            bestDistance = d;
            best = i;
        }
    }
    return best;
}

// Looks the dialog up again on each poll, as it doesn't exist until the suspended flow has its
// answer and opens it. One that exists but isn't visible within 10 seconds also gives null, so
// callers check the result before they touch its children.
ModalPanelRoute *routeOf(QWidget &window, const char *name)
{
    ModalPanelRoute *route = nullptr;
    if (!QTest::qWaitFor([&] { return (route = window.findChild<ModalPanelRoute *>(name)) && route->isVisible(); },
                         10000))
        return nullptr;
    return route;
}

// A null route gives null instead of being dereferenced, so a lookup can be chained onto
// routeOf().
template<typename T>
T *childOf(QWidget *route, const char *name)
{
    return route ? route->findChild<T *>(QLatin1String(name)) : nullptr;
}

// Compares the whole path, not a prefix. This matters because kGuardar is the beginning of both
// kPropuesta and kPreview, and a looser match would count a preview as a save. The result keeps
// the order of arrival, so first() and last() are the earliest and latest request.
QList<FakeRequest> requestsTo(const FakeService &service, const QByteArray &method, const QString &path)
{
    QList<FakeRequest> out;
    for (const FakeRequest &r : service.requests())
        if (r.method == method && r.path == path)
            out << r;
    return out;
}

const QString kPropuesta = kBase + "/constancia-pesos-medidas/propuesta";
const QString kPreview = kBase + "/constancia-pesos-medidas/preview";
const QString kGuardar = kBase + "/constancia-pesos-medidas";

} // namespace

// QTest runs the private slots in the order declared here and pairs `x_data` with `x` by name,
// calling `x` once for each row. Because Q_OBJECT is used in a .cpp file, the .moc include at the
// very end is needed for the class to link.
class TstServicioSheetAdjuntosPdf : public QObject
{
    Q_OBJECT
private slots:
    void cleanup();
    void nombres_data();
    void nombres();
    void tamanoRaster_data();
    void tamanoRaster();
    void textosConstancia();
    void mergePagesAndSizes_data();
    void mergePagesAndSizes();
    void mergeReadBack();
    void descargarTodos_data();
    void descargarTodos();
    void descargarTodosFinDeSesion();
    void dialogoPeso_data();
    void dialogoPeso();
    void pesoEnviado_data();
    void pesoEnviado();
    void guardarSiembraCaches();
    void fallosDelServicio_data();
    void fallosDelServicio();
    void subirFirma();
    void hojaCerradaDuranteLaVistaPrevia();
    void snapshots();
};

// QTest calls this after each test function and each data row, also after a failed one. The
// replaced choosers outlive the test that set them and may hold references to its locals, such as
// `asked`, so they must be gone before another test runs.
void TstServicioSheetAdjuntosPdf::cleanup()
{
    setSaveFilePathPickerForTests({});
    setLocalDocumentFileChooserForTests({});
}

// A code is trimmed and each run of characters outside the accepted set turns into one underscore:
// in the last row "Ñú", two blanks and "##" together give a single "_", while "-" and "." stay. A
// code that is absent or blank falls back to the service's id, 42.
void TstServicioSheetAdjuntosPdf::nombres_data()
{
    QTest::addColumn<std::optional<QString>>("codigo");
    QTest::addColumn<QString>("nombre");
    QTest::newRow("slash and blank") << std::optional<QString>("EXP-2024/15 A") << "EXP-2024_15_A_adjuntos.pdf";
    QTest::newRow("no code") << std::optional<QString>() << "servicio_42_adjuntos.pdf";
    QTest::newRow("blank code") << std::optional<QString>("   ") << "servicio_42_adjuntos.pdf";
    QTest::newRow("accents and runs") << std::optional<QString>(" EXP-Ñú  ##7.b ") << "EXP-_7.b_adjuntos.pdf";
}

void TstServicioSheetAdjuntosPdf::nombres()
{
    QFETCH(std::optional<QString>, codigo);
    QFETCH(QString, nombre);
    QCOMPARE(nombrePdfAdjuntosUnidos(codigo, 42), nombre);
}

// Points become pixels at 300 / 72 and the fraction is dropped: 841.89 points give 3507.9, so
// 3507. If the longer side would pass 8192, both sides shrink by the same factor: 2000 x 3000
// would be 8333 x 12500 and becomes 5461 x 8192. The last row puts the width at the cap instead of
// the height.
void TstServicioSheetAdjuntosPdf::tamanoRaster_data()
{
    QTest::addColumn<QSizeF>("puntos");
    QTest::addColumn<QSize>("pixeles");
    QTest::newRow("A4") << QSizeF(595.276, 841.89) << QSize(2480, 3507);
    QTest::newRow("US legal") << QSizeF(612, 1008) << QSize(2550, 4200);
    QTest::newRow("over the cap") << QSizeF(2000, 3000) << QSize(5461, 8192);
    QTest::newRow("wide over the cap") << QSizeF(4000, 1000) << QSize(8192, 2048);
}

void TstServicioSheetAdjuntosPdf::tamanoRaster()
{
    QFETCH(QSizeF, puntos);
    QFETCH(QSize, pixeles);
    QCOMPARE(finanzasMergeRenderSize(puntos, true), pixeles);
}

void TstServicioSheetAdjuntosPdf::textosConstancia()
{
    const QString pedir = QStringLiteral("Confirma o ingresa el peso bruto transportado en toneladas");
    // The source is matched without regard to case but is not trimmed: the leading blank in "
    // guia_remitente" makes it unknown. An unknown or empty source gets the text that asks the
    // user for the weight.
    const QList<std::pair<QString, QString>> fuentes{
        {"GUIA_REMITENTE", "Tomado de la guía remitente"},
        {"guia_transportista", "Tomado de la guía transportista"},
        {"Servicio_Peso_Bruto", "Tomado del peso bruto del servicio"},
        {" guia_remitente", pedir},
        {"", pedir},
        {"ticket", pedir}};
    for (const auto &[fuente, label] : fuentes)
        QCOMPARE(fuentePesoBrutoLabel(fuente), label);

    // A comma works as the decimal sign and outer blanks are dropped. What isn't a finite number
    // above zero gives no value, which covers "0", "-2" and "inf" as well as text that doesn't
    // parse, like "1,2,3".
    const QList<std::pair<QString, std::optional<double>>> pesos{
        {"31,5", 31.5}, {" 32.50 ", 32.5}, {"0", std::nullopt}, {"", std::nullopt},
        {"-2", std::nullopt}, {"abc", std::nullopt}, {"1,2,3", std::nullopt}, {"inf", std::nullopt}};
    for (const auto &[texto, peso] : pesos)
        QVERIFY2(pesoBrutoTransportadoDe(texto) == peso, qPrintable(texto));

    // A refusal from the service passes through unchanged. Only the second kind of message, about
    // a controller that is not in scope, is swapped for advice the user can act on.
    QCOMPARE(firmaUploadError("Exception: Subir firma/sello falló (500): sin espacio"),
             QStringLiteral("Exception: Subir firma/sello falló (500): sin espacio"));
    QCOMPARE(firmaUploadError("ServiciosController not found in scope"),
             QStringLiteral("cierra la ficha, vuelve a abrir el servicio y reintenta (hace falta recargar la app)."));

    // Only exact trues count; numbers only from JSON numbers.
    const auto leer = [](const QByteArray &json) {
        return ConstanciaPesosMedidasPropuesta::fromJson(QJsonDocument::fromJson(json).object());
    };
    const ConstanciaPesosMedidasPropuesta llena =
        leer("{\"pb_transportado_tn\":32.5,\"fuente_pb\":\"guia_remitente\",\"requiere_pb_usuario\":true,"
             "\"id_cliente\":5,\"tiene_firma\":true}");
    QCOMPARE(llena.pesoTextoInicial(), QStringLiteral("32.50"));
    QVERIFY(llena.requierePbUsuario && llena.tieneFirma);
    QCOMPARE(llena.idCliente, std::optional<qint64>(5));
    // The same fields with the wrong JSON types: a weight and a client as strings, a flag as
    // "true" and another as 1. None is converted, so each ends up as its empty or false value.
    const ConstanciaPesosMedidasPropuesta vaga =
        leer("{\"pb_transportado_tn\":\"32\",\"fuente_pb\":null,\"requiere_pb_usuario\":\"true\",\"id_cliente\":\"5\","
             "\"tiene_firma\":1}");
    QCOMPARE(vaga.pesoTextoInicial(), QString());
    QVERIFY(vaga.fuentePb.isEmpty() && !vaga.requierePbUsuario && !vaga.tieneFirma && !vaga.idCliente);
}

// Documents merged straight, with banners or without, under either rule for a
// page without a size: every page of the output is A4, in order, and holds its
// page's picture at the merge's raster size, written once as JPEG.
void TstServicioSheetAdjuntosPdf::mergePagesAndSizes_data()
{
    QTest::addColumn<bool>("banner");
    QTest::addColumn<bool>("omitir");
    QTest::addColumn<QList<int>>("order");
    QTest::newRow("banners, a page without size ends its document") << true << false << QList<int>{0, 1, 2, 3, 4, 5, 6};
    // The second document is black, no size, red, green. When the page without a size ends its
    // document, only black (6) follows the first six pages; when that page alone is left out, red
    // (0) and green (1) follow as well, so 9 pages come out instead of 7.
    QTest::newRow("banners, a page without size is left out") << true << true << QList<int>{0, 1, 2, 3, 4, 5, 6, 0, 1};
    QTest::newRow("no banners") << false << false << QList<int>{0, 1, 2, 3, 4, 5, 6};
}

void TstServicioSheetAdjuntosPdf::mergePagesAndSizes()
{
    QFETCH(bool, banner);
    QFETCH(bool, omitir);
    QFETCH(QList<int>, order);
    // Yellow, the colour of the page without a size, is left out of the palette. Were that page
    // drawn, nearest() would call it kNaranja, and an extra 3 would show up in `seen`.
    const QList<QColor> palette{Qt::red, Qt::green, Qt::blue, kNaranja, Qt::magenta, Qt::cyan, Qt::black};
    const QByteArray kApaisado = "/MediaBox [0 0 84.2 59.5]";
    // Six pages of three shapes (more than the readers at once), then a document
    // whose second page has no size.
    const QList<QByteArray> shapes{kA4, kLegal, kApaisado, kLegal, kA4, kApaisado};
    // Each page of the first document takes the palette entry of its own index, so `seen` has to
    // begin 0 to 5. With the shapes mixed, pages finished out of order would also show in the list
    // of picture sizes.
    QList<HandPage> six;
    for (int i = 0; i < 6; ++i)
        six << HandPage{shapes.at(i), palette.at(i)};
    QList<FinanzasDocumentoItem> items;
    for (const QByteArray &pdf : {handPdf(six), handPdf({{kA4, Qt::black}, {kSinTamano, Qt::yellow}, {kA4, Qt::red},
                                                           {kLegal, Qt::green}})}) {
        FinanzasDocumentoItem item;
        // The ids are "0" and "1", counted before the item is added. The id appears in the merge's
        // log lines, so the "1" in the ignored message below is this second document.
        item.id = QString::number(items.size());
        item.titulo = QStringLiteral("Documento %1").arg(items.size() + 1);
        // The loader awaits nothing, so its bytes are ready as soon as it is called. The lambda
        // holds its own copy of the PDF, since the loop's variable is gone by the time the merge
        // runs.
        item.cargarBytes = [pdf]() -> QCoro::Task<std::optional<QByteArray>> {
            const std::optional<QByteArray> copy = pdf;
            co_return copy;
        };
        items << item;
    }
    FinanzasMergeOptions options;
    options.includeBanner = banner;
    options.omitirFallidos = omitir;
    options.etiquetaLog = QStringLiteral("[tst]");
    // The alternatives are the two wordings for a page without a size, so one pattern serves the
    // rows of both rules. ignoreMessage() does more than silence the line: the test fails if the
    // message never arrives.
    QTest::ignoreMessage(QtDebugMsg, QRegularExpression("^\\[tst\\] (PDF 1: la página 2 no tiene tamaño|página 2 1: la página no tiene tamaño)$"));
    const std::optional<FinanzasPdfUnido> unido = runTask(mergeFinanzasDocumentos(items, options), 120000);
    QVERIFY(unido);
    // A document that is cut short or loses a page still isn't counted as omitted, because it gave
    // at least one page.
    QCOMPARE(unido->omitidos, 0);

    const ReadBack back = readBack(unido->pdf);
    QCOMPARE(back.sizes.size(), order.size());
    QList<int> seen;
    // The order is compared as palette indexes, so a failure prints which page turned up where
    // instead of slightly shifted RGB values.
    for (const QColor &c : back.centres)
        seen << nearest(c, palette);
    QCOMPARE(seen, order);
    for (const QSizeF &size : back.sizes)
        QVERIFY2(qAbs(size.width() - 595.3) < 1 && qAbs(size.height() - 841.9) < 1,
                 qPrintable(QStringLiteral("%1 x %2").arg(size.width()).arg(size.height())));

    // The pictures' pixels: 300 dpi of each page's points, in page order.
    const QSize a4 = finanzasMergeRenderSize(QSizeF(59.5, 84.2));
    const QSize legal = finanzasMergeRenderSize(QSizeF(61.2, 100.8));
    const QSize apaisado = finanzasMergeRenderSize(QSizeF(84.2, 59.5));
    // Seven pictures come out under either rule: the first document's six and the A4 page that
    // opens the second. Only when the page without a size is skipped do that document's last two,
    // A4 and legal, follow. An eighth picture in the other rows would mean a page was embedded
    // twice or a banner was written as an image.
    QList<QSize> expected{a4, legal, apaisado, legal, a4, apaisado, a4};
    if (omitir)
        expected << a4 << legal;
    QList<QSize> pictures;
    for (const test_support::PdfImageObject &image : test_support::pdfImageObjects(unido->pdf)) {
        QCOMPARE(image.filter, QByteArray("DCTDecode"));
        pictures << image.size;
    }
    QCOMPARE(pictures, expected);
    QCOMPARE(test_support::pdfXrefMismatches(unido->pdf), QStringList());
}

// Goes through the controller, so downloading and remembering files are tested along with the
// merge. Six attachments give seven pages: three from file 1, one each from 2 and 3, none from 4
// and 5, and two from 6, whose middle page is skipped.
void TstServicioSheetAdjuntosPdf::mergeReadBack()
{
    Fixture f;
    ServiciosController &servicios = f.providers.get<ServiciosController>();
    // A three-page PDF, a JPEG, a PDF behind junk, a "PDF" without a signature,
    // a lost download, and a PDF whose middle page cannot be drawn.
    serveFile(f.service, 1, handPdf({{kA4, Qt::red}, {kA4, Qt::green}, {kA4, Qt::blue}}));
    serveFile(f.service, 2, imageOf(kNaranja, "JPG"));
    serveFile(f.service, 3, "junk before\n" + handPdf({{kLegal, Qt::magenta}}));
    serveFile(f.service, 4, "no signature at all");
    serveFile(f.service, 5, "{}", 404);
    serveFile(f.service, 6, handPdf({{kA4, Qt::cyan}, {kSinTamano, Qt::yellow}, {kA4, Qt::black}}));
    // File 3 is declared as application/octet-stream and still has to come out as a PDF page, so a
    // vague type alone must not drop an attachment.
    const QList<ServicioAdjunto> lista{adjunto(1, "application/pdf"), adjunto(2, "image/jpeg"),
                                       adjunto(3, "application/octet-stream"), adjunto(4, "application/pdf"),
                                       adjunto(5, "application/pdf"), adjunto(6, "application/pdf")};
    QTest::ignoreMessage(QtDebugMsg, QRegularExpression("^\\[mergeAdjuntosPdf\\] PDF adj 4: "));
    QTest::ignoreMessage(QtDebugMsg, QRegularExpression("^\\[mergeAdjuntosPdf\\] página 2 adj 6: "));
    const std::optional<QByteArray> pdf = runTask(mergeAdjuntosOrderedPdf(servicios, 8, lista), 120000);
    QVERIFY(pdf);

    // Yellow is in this palette, so the page of file 6 that cannot be drawn would be seen as a 7
    // between cyan (5) and black (6) if it slipped through.
    const QList<QColor> palette{Qt::red, Qt::green, Qt::blue, kNaranja, Qt::magenta, Qt::cyan, Qt::black, Qt::yellow};
    const ReadBack back = readBack(*pdf);
    QList<int> order;
    for (const QColor &c : back.centres)
        order << nearest(c, palette);
    QCOMPARE(order, (QList<int>{0, 1, 2, 3, 4, 5, 6}));
    for (const QSizeF &size : back.sizes) {
        QVERIFY2(qAbs(size.width() - 595.3) < 1 && qAbs(size.height() - 841.9) < 1,
                 qPrintable(QStringLiteral("%1 x %2").arg(size.width()).arg(size.height())));
    }
    // The download answered with 404 is included: six files, six requests.
    QCOMPARE(downloads(f.service), 6);

    // A second merge takes the files from the controller's memo; only the lost one is asked again.
    QTest::ignoreMessage(QtDebugMsg, QRegularExpression("^\\[mergeAdjuntosPdf\\] PDF adj 4: "));
    QTest::ignoreMessage(QtDebugMsg, QRegularExpression("^\\[mergeAdjuntosPdf\\] página 2 adj 6: "));
    const std::optional<QByteArray> again = runTask(mergeAdjuntosOrderedPdf(servicios, 8, lista), 120000);
    QVERIFY(again);
    QCOMPARE(readBack(*again).centres.size(), 7);
    // 6 from the first merge plus 1: a failed download isn't remembered, so file 5 is requested
    // again while the other five are not.
    QCOMPARE(downloads(f.service), 7);

    // When the PDF cannot be opened, the picture alone.
    const std::optional<QByteArray> soloImagen =
        runTask(mergeAdjuntosOrderedPdf(servicios, 8, {adjunto(4, "application/pdf"), adjunto(2, "image/jpeg")}), 60000);
    QVERIFY(soloImagen);
    QCOMPARE(readBack(*soloImagen).centres.size(), 1);
    // Nothing that yields a page gives none.
    QVERIFY(!runTask(mergeAdjuntosOrderedPdf(servicios, 8, {adjunto(5, "application/pdf")}), 60000));

    // The hub's own callers keep their rule: the page without a size ends its document.
    FinanzasDocumentoItem item;
    item.id = QStringLiteral("h");
    // The same three pages as file 6 above, which gave two pages there. Under the rule tested here
    // only cyan remains, as black comes after the page that ends the document.
    const QByteArray roto = handPdf({{kA4, Qt::cyan}, {kSinTamano, Qt::yellow}, {kA4, Qt::black}});
    item.cargarBytes = [roto]() -> QCoro::Task<std::optional<QByteArray>> {
        const std::optional<QByteArray> copy = roto;
        co_return copy;
    };
    QTest::ignoreMessage(QtDebugMsg, QRegularExpression("^\\[mergeFinanzasPdf\\] PDF h: la página 2"));
    const std::optional<QByteArray> hub = runTask(mergeFinanzasDocumentosTodoPdf({item}), 60000);
    QVERIFY(hub);
    QCOMPARE(readBack(*hub).centres.size(), 1);
}

void TstServicioSheetAdjuntosPdf::descargarTodos_data()
{
    QTest::addColumn<QList<qint64>>("archivos"); // 9: a lost download
    // "folder" makes the chooser answer with the folder itself, without a file name, so the sheet
    // has to add the suggested name.
    QTest::addColumn<QString>("elige"); // "": cancelled; "folder" or a path below the folder
    QTest::addColumn<QString>("toast");
    QTest::addColumn<int>("paginas"); // -1: no file written
    QTest::newRow("nothing to merge") << QList<qint64>{} << "folder" << "No hay adjuntos para descargar." << -1;
    QTest::newRow("every download lost") << QList<qint64>{9} << "folder" << "No se pudo generar el PDF." << -1;
    QTest::newRow("dialog cancelled") << QList<qint64>{1, 2} << "" << "No se eligió ubicación para guardar" << -1;
    QTest::newRow("folder that is not there") << QList<qint64>{1, 2} << "no/existe/x.pdf"
                                              << "Error al generar o guardar: " << -1;
    // The lost file 9 is skipped without stopping the rest: two pages from file 1 and one from
    // file 2 make 3.
    QTest::newRow("saved in the chosen folder") << QList<qint64>{1, 9, 2} << "folder" << "PDF guardado: " << 3;
}

// One run of the whole download for each way it can end. The order of the steps shows in `asked`:
// the PDF is made first and the place to save it is asked only afterwards, so the rows without a
// PDF never reach the dialog.
void TstServicioSheetAdjuntosPdf::descargarTodos()
{
    QFETCH(QList<qint64>, archivos);
    QFETCH(QString, elige);
    QFETCH(QString, toast);
    QFETCH(int, paginas);
    Fixture f;
    const QByteArray mas = "\"codigo\":\"EXP-2024/15 A\",\"estado\":\"confirmado\"";
    f.stored(8, mas);
    serveFile(f.service, 1, handPdf({{kA4, Qt::red}, {kLegal, Qt::green}}));
    serveFile(f.service, 2, imageOf(Qt::blue, "PNG"));
    serveFile(f.service, 9, "{}", 500);
    f.open(servicioDe(8, mas));
    f.waitDetail();
    QList<ServicioAdjunto> lista;
    for (qint64 id : archivos)
        lista << adjunto(id, id == 2 ? "image/png" : "application/pdf");
    f.sheet->setAdjuntosForTests(lista);

    QTemporaryDir folder;
    QStringList asked;
    // "no/existe/x.pdf" is placed below the temporary folder in directories that nobody creates,
    // so the write fails on its own, without touching permissions.
    const QString chosen = elige.isEmpty() ? QString() : elige == "folder" ? folder.path() : folder.filePath(elige);
    // Records title, suggested name and extensions as one string, so a single comparison covers
    // them. An empty `chosen` answers with no value, which is how a cancelled dialog looks to the
    // sheet.
    setSaveFilePathPickerForTests([&asked, chosen](QWidget *, QString title, QString suggested, QStringList exts)
                                      -> QCoro::Task<std::optional<QString>> {
        asked << title + '|' + suggested + '|' + exts.join(',');
        std::optional<QString> answer;
        if (!chosen.isEmpty())
            answer = chosen;
        co_return answer;
    });
    QCoro::Task<void> saving = f.sheet->descargarTodosAdjuntosPdf();
    runTask(std::move(saving), 120000);
    QVERIFY(!f.sheet->guardando());
    const QString written = folder.filePath(QStringLiteral("EXP-2024_15_A_adjuntos.pdf"));
    // The success toast is compared whole, with the full path. An expected text that ends in ": "
    // is followed by a reason that depends on the system, so only the beginning is fixed and
    // something has to come after it.
    if (paginas > 0)
        QTRY_COMPARE(lastToast(), toast + written);
    else if (toast.endsWith(QLatin1String(": ")))
        QTRY_VERIFY2(lastToast().startsWith(toast) && lastToast().size() > toast.size(), qPrintable(lastToast()));
    else
        QTRY_COMPARE(lastToast(), toast);
    QCOMPARE(QFile::exists(written), paginas > 0);
    // The rows with two or more files are the ones that yield a PDF, and they must ask exactly
    // once. The rows with none or with just the lost file must not ask at all.
    if (archivos.size() >= 2)
        QCOMPARE(asked, QStringList{"Guardar adjuntos del servicio|EXP-2024_15_A_adjuntos.pdf|pdf"});
    else
        QVERIFY(asked.isEmpty());
    if (paginas > 0) {
        QFile file(written);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(readBack(file.readAll()).centres.size(), paginas);
    }
}

// The end of the login while a file downloads stops the merge: no "could not
// make the PDF", no save dialog, and the sheet is free again.
void TstServicioSheetAdjuntosPdf::descargarTodosFinDeSesion()
{
    Fixture f;
    f.stored(8, "\"codigo\":\"EXP-8\"");
    f.service.on("GET", kBase + "/archivos/1/download",
                 FakeResponse{200, handPdf({{kA4, Qt::red}}), {{"Content-Type", "application/pdf"}}}.heldBack());
    serveFile(f.service, 2, imageOf(Qt::blue, "PNG"));
    f.open(servicioDe(8, "\"codigo\":\"EXP-8\""));
    f.waitDetail();
    f.sheet->setAdjuntosForTests({adjunto(1, "application/pdf"), adjunto(2, "image/png")});
    int asked = 0;
    setSaveFilePathPickerForTests(
        [&asked](QWidget *, QString, QString, QStringList) -> QCoro::Task<std::optional<QString>> {
            ++asked;
            co_return std::nullopt;
        });
    // Set up before the flow is started, since a part of the flow may already run inside the call
    // that starts it.
    ToastLog shown;
    QCoro::Task<void> saving = f.sheet->descargarTodosAdjuntosPdf();
    // Waits until the request has reached the service. Ending the login earlier would test a flow
    // that has not started its download.
    QVERIFY(f.waitHeld());
    QVERIFY(f.sheet->guardando());
    f.endLogin();
    runTask(std::move(saving));
    QVERIFY(!f.sheet->guardando());
    QCOMPARE(shown.shown(), QStringList());
    QCOMPARE(asked, 0);
}

// The rows cover the three faces of the dialog. A weight from the service is shown with two
// decimals and its source, without a warning; a missing one brings the warning and puts the focus
// in the field. The upload button needs a client and no stored signature, so the last row, which
// has no client, hides it and still offers "Continuar sin firma".
void TstServicioSheetAdjuntosPdf::dialogoPeso_data()
{
    QTest::addColumn<QByteArray>("propuesta");
    QTest::addColumn<QString>("peso");
    QTest::addColumn<QString>("fuente");
    QTest::addColumn<bool>("aviso");
    QTest::addColumn<QString>("ayuda");
    QTest::addColumn<bool>("foco");
    QTest::addColumn<bool>("botonFirma");
    QTest::addColumn<QString>("continuar");
    const QString ajustar = QStringLiteral("Puedes ajustar el valor antes de generar.");
    QTest::newRow("proposed from the shipper's guide")
        << QByteArray("{\"pb_transportado_tn\":32.5,\"fuente_pb\":\"GUIA_REMITENTE\",\"id_cliente\":5}") << "32.50"
        << "Tomado de la guía remitente" << false << ajustar << false << true << "Continuar sin firma";
    QTest::newRow("signature on file")
        << QByteArray("{\"pb_transportado_tn\":30,\"fuente_pb\":\"servicio_peso_bruto\",\"id_cliente\":5,"
                      "\"tiene_firma\":true}")
        << "30.00" << "Tomado del peso bruto del servicio" << false << ajustar << false << false << "Continuar";
    QTest::newRow("weight to type, no client")
        << QByteArray("{\"pb_transportado_tn\":null,\"fuente_pb\":null,\"requiere_pb_usuario\":true}") << ""
        << "Confirma o ingresa el peso bruto transportado en toneladas" << true
        << "Revisa la guía y escribe el peso bruto total." << true << false << "Continuar sin firma";
}

void TstServicioSheetAdjuntosPdf::dialogoPeso()
{
    QFETCH(QByteArray, propuesta);
    QFETCH(QString, peso);
    QFETCH(QString, fuente);
    QFETCH(bool, aviso);
    QFETCH(QString, ayuda);
    QFETCH(bool, foco);
    QFETCH(bool, botonFirma);
    QFETCH(QString, continuar);
    Fixture f;
    f.stored(8, {});
    f.service.on("GET", kPropuesta, FakeResponse::json(200, propuesta));
    f.open(servicioDe(8));
    f.waitDetail();
    QCoro::Task<void> flow = f.sheet->generarConstanciaPesosMedidas();
    ModalPanelRoute *route = routeOf(f.pages.window, "constanciaPesoDialog");
    QVERIFY(route);
    // Not busy while the dialog waits for the user.
    QVERIFY(!f.sheet->guardando());
    QCOMPARE(childOf<QLineEdit>(route, "constanciaPesoCampo")->text(), peso);
    QCOMPARE(childOf<QLabel>(route, "constanciaPesoFuente")->text(), fuente);
    QCOMPARE(childOf<QLabel>(route, "constanciaPesoAviso")->isVisible(), aviso);
    QCOMPARE(childOf<QLabel>(route, "constanciaPesoAyuda")->text(), ayuda);
    // Checked only where the user has to type a weight; the other rows say nothing about where the
    // focus is.
    if (foco)
        QCOMPARE(route->focusWidget(), childOf<QLineEdit>(route, "constanciaPesoCampo"));
    QCOMPARE(childOf<QPushButton>(route, "constanciaSubirFirma")->isVisible(), botonFirma);
    QCOMPARE(childOf<QPushButton>(route, "constanciaPesoContinuar")->text(), continuar);
    // Cancelling sends nothing and says nothing.
    childOf<QPushButton>(route, "constanciaPesoCancelar")->click();
    runTask(std::move(flow));
    // The GET for the proposal is not among the writes, so an empty list means that neither the
    // preview nor the save was posted.
    QVERIFY(f.writes().isEmpty());
}

void TstServicioSheetAdjuntosPdf::pesoEnviado_data()
{
    QTest::addColumn<QString>("tecleado");
    QTest::addColumn<QByteArray>("cuerpo"); // empty: nothing sent
    QTest::newRow("comma") << "31,5" << QByteArray("{\"pb_transportado_tn\":31.5}");
    QTest::newRow("zero") << "0" << QByteArray();
    QTest::newRow("empty") << "" << QByteArray();
    QTest::newRow("negative") << "-4" << QByteArray();
}

// Sends what was typed with the Return key instead of the button. A weight that isn't valid ends
// the whole flow with a toast, before any POST.
void TstServicioSheetAdjuntosPdf::pesoEnviado()
{
    QFETCH(QString, tecleado);
    QFETCH(QByteArray, cuerpo);
    Fixture f;
    f.stored(8, {});
    f.service.on("GET", kPropuesta, FakeResponse::json(200, "{\"pb_transportado_tn\":32.5}"));
    f.service.on("POST", kPreview, FakeResponse{200, handPdf({{kA4, Qt::white}}), {{"Content-Type", "application/pdf"}}});
    f.open(servicioDe(8));
    f.waitDetail();
    QCoro::Task<void> flow = f.sheet->generarConstanciaPesosMedidas();
    ModalPanelRoute *route = routeOf(f.pages.window, "constanciaPesoDialog");
    QVERIFY(route);
    QLineEdit *campo = childOf<QLineEdit>(route, "constanciaPesoCampo");
    // The field already holds "32.50" from the proposal. Selecting it all makes the typed keys
    // replace it; without this "31,5" would be added to the old text.
    campo->selectAll();
    QTest::keyClicks(campo, tecleado);
    // Typing an empty string presses no key and would leave the proposed weight in place, so the
    // empty row has to clear the field itself.
    if (tecleado.isEmpty())
        campo->clear();
    QTest::keyClick(campo, Qt::Key_Return);
    if (cuerpo.isEmpty()) {
        runTask(std::move(flow));
        QTRY_COMPARE(lastToast(), QStringLiteral("Indica un peso bruto transportado válido en TN."));
        QVERIFY(f.writes().isEmpty());
        return;
    }
    // The preview opens; "Cancelar" sends nothing to the save endpoint.
    ModalPanelRoute *preview = routeOf(f.pages.window, "constanciaPreviewRoute");
    QVERIFY(preview);
    QVERIFY(!f.sheet->guardando());
    const QList<FakeRequest> previews = requestsTo(f.service, "POST", kPreview);
    QCOMPARE(previews.size(), 1);
    // The comma typed by the user has become a JSON number: "31,5" is sent as 31.5.
    QCOMPARE(previews.first().body, cuerpo);
    auto *dialog = preview->findChild<PdfPreviewDialog *>();
    QVERIFY(dialog);
    QCOMPARE(dialog->titleText(), QStringLiteral("Constancia de pesos y medidas"));
    childOf<QPushButton>(preview, "constanciaPreviewCancelar")->click();
    runTask(std::move(flow));
    QVERIFY(requestsTo(f.service, "POST", kGuardar).isEmpty());
    // The one write is the preview's POST, so cancelling there leaves nothing stored.
    QCOMPARE(f.writes().size(), 1);
}

void TstServicioSheetAdjuntosPdf::guardarSiembraCaches()
{
    Fixture f;
    f.stored(8, {});
    // The bytes before the signature tell two uses apart: the viewer has to skip them to open the
    // file, while the bytes remembered after the save are compared with the answer as it came,
    // junk included.
    const QByteArray pdf = "%%junk" + handPdf({{kA4, Qt::white}});
    f.service.on("GET", kPropuesta, FakeResponse::json(200, "{\"pb_transportado_tn\":28.126,\"fuente_pb\":\"guia_transportista\"}"));
    f.service.on("POST", kPreview, FakeResponse{200, pdf, {{"Content-Type", "application/pdf"}}});
    f.service.on("POST", kGuardar, FakeResponse::json(200, "{\"id_archivo\":77}"));
    f.open(servicioDe(8));
    f.waitDetail();
    QCoro::Task<void> flow = f.sheet->generarConstanciaPesosMedidas();
    ModalPanelRoute *route = routeOf(f.pages.window, "constanciaPesoDialog");
    QVERIFY(route);
    // The proposal's 28.126 is rounded to two decimals when the field is filled. The saved body
    // below carries 28.13, so what counts is the weight the user saw, not the figure behind it.
    QCOMPARE(childOf<QLineEdit>(route, "constanciaPesoCampo")->text(), QStringLiteral("28.13"));
    childOf<QPushButton>(route, "constanciaPesoContinuar")->click();
    ModalPanelRoute *preview = routeOf(f.pages.window, "constanciaPreviewRoute");
    QVERIFY(preview);
    // The viewer gets the bytes from their signature on and can open them.
    auto *dialog = preview->findChild<PdfPreviewDialog *>();
    QTRY_VERIFY_WITH_TIMEOUT(dialog->pageCount().has_value(), 10000);
    QCOMPARE(*dialog->pageCount(), 1);
    childOf<QPushButton>(preview, "constanciaPreviewGuardar")->click();
    runTask(std::move(flow));
    QTRY_COMPARE(lastToast(), QStringLiteral("Constancia de pesos y medidas guardada."));
    QVERIFY(!f.sheet->guardando());
    const QList<FakeRequest> saves = requestsTo(f.service, "POST", kGuardar);
    QCOMPARE(saves.size(), 1);
    QCOMPARE(saves.first().body, QByteArray("{\"pb_transportado_tn\":28.13}"));
    // The new certificate's bytes are the preview's, without a download.
    const std::optional<QByteArray> cached = runTask(f.providers.get<ServiciosController>().downloadAdjunto(8, 77));
    QCOMPARE(cached, std::optional<QByteArray>(pdf));
    QCOMPARE(downloads(f.service), 0);
}

// Each of the certificate's calls: a refusal is said once, in that step's
// words; the end of the login says nothing. Either way the sheet is free again.
void TstServicioSheetAdjuntosPdf::fallosDelServicio_data()
{
    QTest::addColumn<int>("falla"); // 0 proposal, 1 preview, 2 save
    QTest::addColumn<bool>("finDeSesion");
    QTest::addColumn<QString>("mensaje");
    QTest::newRow("proposal") << 0 << false
                              << "No se pudo preparar la constancia: Exception: Propuesta constancia pesos y medidas "
                                 "falló (500): sin plantilla";
    QTest::newRow("preview") << 1 << false
                             << "No se pudo generar la vista previa: Exception: Preview constancia pesos y medidas "
                                "falló (500): sin plantilla";
    QTest::newRow("save") << 2 << false
                          << "No se pudo guardar la constancia: Exception: Guardar constancia pesos y medidas falló "
                             "(500): sin plantilla";
    QTest::newRow("proposal, the login ends") << 0 << true << QString();
    QTest::newRow("preview, the login ends") << 1 << true << QString();
    QTest::newRow("save, the login ends") << 2 << true << QString();
}

// `falla` says at which call the flow breaks. The calls before it get good answers, and the
// dialogs up to that point are clicked through, so 2 passes both the weight dialog and the preview
// before its POST fails.
void TstServicioSheetAdjuntosPdf::fallosDelServicio()
{
    QFETCH(int, falla);
    QFETCH(bool, finDeSesion);
    QFETCH(QString, mensaje);
    Fixture f;
    f.stored(8, {});
    // The same answer serves all three calls. Held back, it leaves the call open until the login
    // ends; as a 500, its "detail" is the text that has to show up at the end of the toast.
    const FakeResponse roto = finDeSesion ? FakeResponse::json(200, "{}").heldBack()
                                          : FakeResponse::json(500, "{\"detail\":\"sin plantilla\"}");
    f.service.on("GET", kPropuesta, falla == 0 ? roto : FakeResponse::json(200, "{\"pb_transportado_tn\":12}"));
    f.service.on("POST", kPreview,
                 falla == 1 ? roto : FakeResponse{200, handPdf({{kA4, Qt::white}}), {{"Content-Type", "application/pdf"}}});
    f.service.on("POST", kGuardar, falla == 2 ? roto : FakeResponse::json(200, "{}"));
    f.open(servicioDe(8));
    f.waitDetail();
    ToastLog shown;
    QCoro::Task<void> flow = f.sheet->generarConstanciaPesosMedidas();
    if (falla >= 1) {
        ModalPanelRoute *route = routeOf(f.pages.window, "constanciaPesoDialog");
        QVERIFY(route);
        childOf<QPushButton>(route, "constanciaPesoContinuar")->click();
    }
    if (falla >= 2) {
        ModalPanelRoute *preview = routeOf(f.pages.window, "constanciaPreviewRoute");
        QVERIFY(preview);
        childOf<QPushButton>(preview, "constanciaPreviewGuardar")->click();
    }
    if (finDeSesion) {
        // The call must be pending at the service, with the sheet busy, before the login ends.
        // Otherwise there would be nothing to interrupt.
        QVERIFY(f.waitHeld());
        QVERIFY(f.sheet->guardando());
        f.endLogin();
    }
    runTask(std::move(flow));
    // The whole log is compared, not just the last toast, so a message said twice or an extra one
    // fails as well.
    QCOMPARE(shown.shown(), finDeSesion ? QStringList() : QStringList{mensaje});
    QVERIFY(!f.sheet->guardando());
}

void TstServicioSheetAdjuntosPdf::subirFirma()
{
    Fixture f;
    f.stored(8, {});
    f.service.on("GET", kPropuesta, FakeResponse::json(200, "{\"pb_transportado_tn\":20,\"id_cliente\":5}"));
    // The two answers are used in order: the first upload is refused and the second is accepted.
    // The 5 in the path is the proposal's id_cliente.
    f.service.on("POST", clienteFirmaSelloPath(5),
                 QList<FakeResponse>{FakeResponse::json(500, "{\"detail\":\"imagen muy grande\"}"),
                                     FakeResponse::json(200, "{\"ok\":true}")});
    PlatformFile firma;
    firma.name = QStringLiteral("firma.png");
    firma.bytes = imageOf(Qt::black, "PNG");
    setLocalDocumentFileChooserForTests([firma](QWidget *, const QString &) { return std::optional<PlatformFile>(firma); });
    f.open(servicioDe(8));
    f.waitDetail();
    QCoro::Task<void> flow = f.sheet->generarConstanciaPesosMedidas();
    ModalPanelRoute *route = routeOf(f.pages.window, "constanciaPesoDialog");
    QVERIFY(route);
    // Both widgets are looked up once and read again after each upload, because the dialog stays
    // open and changes its texts in place.
    QLabel *estado = childOf<QLabel>(route, "constanciaFirmaEstado");
    QPushButton *continuar = childOf<QPushButton>(route, "constanciaPesoContinuar");

    // A refused upload says why and leaves the dialog as it was.
    childOf<QPushButton>(route, "constanciaSubirFirma")->click();
    // The toast is awaited first, since the upload runs on its own after the click; the labels
    // mean nothing until it is done.
    QTRY_VERIFY_WITH_TIMEOUT(lastToast().startsWith(QStringLiteral("No se pudo subir la firma: ")), 10000);
    QVERIFY2(lastToast().contains(QStringLiteral("imagen muy grande")), qPrintable(lastToast()));
    QCOMPARE(estado->text(), QStringLiteral("Sin firma/sello: la constancia saldrá sin firma, o súbela ahora."));
    QCOMPARE(continuar->text(), QStringLiteral("Continuar sin firma"));

    // A stored one turns the open dialog to "ready".
    childOf<QPushButton>(route, "constanciaSubirFirma")->click();
    QTRY_COMPARE_WITH_TIMEOUT(lastToast(), QStringLiteral("Firma / sello guardado para el cliente."), 10000);
    QCOMPARE(estado->text(), QStringLiteral("Firma / sello del cliente listo."));
    QCOMPARE(continuar->text(), QStringLiteral("Continuar"));
    QVERIFY(!childOf<QPushButton>(route, "constanciaSubirFirma")->isVisible());
    const QList<FakeRequest> uploads = requestsTo(f.service, "POST", clienteFirmaSelloPath(5));
    // One request a click: the refused upload is not repeated by itself, and the second click
    // sends the picture again under its file name.
    QCOMPARE(uploads.size(), 2);
    QVERIFY(uploads.last().body.contains("filename=\"firma.png\""));
    // The upload never made the sheet busy.
    QVERIFY(!f.sheet->guardando());
    // Dismissed: nothing goes on.
    route->reject();
    runTask(std::move(flow));
    QVERIFY(requestsTo(f.service, "POST", kPreview).isEmpty());
}

// Here the sheet is destroyed while its own flow waits for the service. The test holds the task,
// so the suspended coroutine outlives the sheet and has to notice on resuming that it is gone.
void TstServicioSheetAdjuntosPdf::hojaCerradaDuranteLaVistaPrevia()
{
    Fixture f;
    f.stored(8, {});
    f.service.on("GET", kPropuesta, FakeResponse::json(200, "{\"pb_transportado_tn\":20}"));
    FakeResponse tarde{200, handPdf({{kA4, Qt::white}}), {{"Content-Type", "application/pdf"}}};
    f.service.on("POST", kPreview, tarde.heldBack());
    f.open(servicioDe(8));
    f.waitDetail();
    QCoro::Task<void> flow = f.sheet->generarConstanciaPesosMedidas();
    ModalPanelRoute *route = routeOf(f.pages.window, "constanciaPesoDialog");
    QVERIFY(route);
    childOf<QPushButton>(route, "constanciaPesoContinuar")->click();
    // Deleting before the request is held would stop the flow at another point, so the test waits
    // until exactly one answer is pending.
    QTRY_COMPARE_WITH_TIMEOUT(f.service.heldCount(), 1, 10000);
    QVERIFY(f.sheet->guardando());
    // The sheet goes while the service renders; the late answer opens nothing.
    delete f.sheet.data();
    // The 1 shows that deleting the sheet did not take the pending answer away: it is really
    // delivered, and the flow has to end cleanly all the same.
    QCOMPARE(f.service.releaseHeld(), 1);
    runTask(std::move(flow));
    QVERIFY(!f.pages.window.findChild<ModalPanelRoute *>("constanciaPreviewRoute"));
    QVERIFY(requestsTo(f.service, "POST", kGuardar).isEmpty());
}

// Takes pictures only when the run asks for them and is skipped otherwise. Each theme gets a fresh
// fixture, so nothing from the light run reaches the dark one.
void TstServicioSheetAdjuntosPdf::snapshots()
{
    KORVAN_SKIP_UNLESS_SNAPSHOTTING();
    for (const bool dark : {false, true}) {
        useTheme(dark);
        Fixture f;
        f.stored(8, {});
        // The themes also show two states of the dialog: light has a proposed weight with its
        // source, dark the warning that a weight must be typed.
        f.service.on("GET", kPropuesta,
                     FakeResponse::json(200, !dark ? "{\"pb_transportado_tn\":32.5,\"fuente_pb\":\"guia_remitente\",\"id_cliente\":5}"
                                                  : "{\"requiere_pb_usuario\":true,\"id_cliente\":5}"));
        f.service.on("POST", kPreview,
                     FakeResponse{200, handPdf({{kA4, QColor(230, 240, 255)}}), {{"Content-Type", "application/pdf"}}});
        f.open(servicioDe(8));
        f.waitDetail();
        QCoro::Task<void> flow = f.sheet->generarConstanciaPesosMedidas();
        ModalPanelRoute *route = routeOf(f.pages.window, "constanciaPesoDialog");
        QVERIFY(route);
        QTest::qWait(300);
        saveSnapshot(route, QStringLiteral("constancia_peso_dialog_") + (dark ? "dark" : "light"));
        // The light run starts with "32.50" and the dark one with an empty field; clearing first
        // makes both go on with the same 31,5.
        childOf<QLineEdit>(route, "constanciaPesoCampo")->clear();
        QTest::keyClicks(childOf<QLineEdit>(route, "constanciaPesoCampo"), "31,5");
        childOf<QPushButton>(route, "constanciaPesoContinuar")->click();
        ModalPanelRoute *preview = routeOf(f.pages.window, "constanciaPreviewRoute");
        QVERIFY(preview);
        auto *dialog = preview->findChild<PdfPreviewDialog *>();
        // A known page count only means the document is open. Waiting until rendering has stopped
        // as well keeps a blank page out of the picture.
        QTRY_VERIFY_WITH_TIMEOUT(dialog->pageCount().has_value() && !dialog->rendering(), 10000);
        QTest::qWait(300);
        saveSnapshot(preview, QStringLiteral("constancia_preview_") + (dark ? "dark" : "light"));
        preview->reject();
        runTask(std::move(flow));
    }
    // Puts the light theme back, as the loop ends on the dark one and the theme outlives this
    // test.
    useTheme(false);
}

KORVAN_UI_TEST_MAIN(TstServicioSheetAdjuntosPdf)

} // namespace tst_servicio_sheet_adjuntos_pdf

#include "tst_servicio_sheet_adjuntos_pdf.moc"
