/*
 * Checks the finance documents from reference to screen: finding an archive id, downloading,
 * naming and saving files, merging them into one PDF, thumbnails, the hub dialog and the PDF
 * preview. Page colours serve as page identities: a generated document goes through the merge, is
 * rendered again, and its centre colours are turned back into indexes. Coroutines are run to their
 * end by the test helpers, while dialogs are started detached and then operated with clicks. The
 * save path picker, the thumbnail cache and the theme are shared by the whole process, so
 * cleanup() resets them after a test.
 */
#include "core/async/async.h"
#include "core/io/media_extension.h"
#include "core/io/save_file.h"
#include "core/ui/app_navigator.h"
#include "core/ui/mireth_feedback.h"
#include "core/ui/mireth_toast.h"
#include "core/ui/save_file_dialog.h"
#include "fake_service.h"
#include "hostile_files.h"
#include "features/modules/pagos/repositories/pagos_repository.h"
#include "features/general/media/ui/ticket_image_a4_pdf.h"
#include "features/finance/models/finanzas_archivo_ref.h"
#include "features/finance/ui/finanzas_documentos_hub.h"
#include "features/finance/ui/finanzas_pdf_merge.h"
#include "features/general/ui/modal_panel_route.h"
#include "features/general/ui/pdf_preview_dialog.h"
#include "routes/finance_routes.h"
#include "snapshot.h"
#include "task_runner.h"
#include "temp_preferences.h"
#include "services/storage/storage_service.h"
#include "theme/korvan_theme.h"
#include "ui_test_main.h"

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPainter>
#include <QPdfDocument>
#include <QPdfSelection>
#include <QPushButton>
#include <QSignalSpy>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <QTemporaryDir>
#include <QToolButton>
#include "test_metatypes.h"

namespace tst_finanzas_documentos {

using namespace test_routes;

namespace {

// Applies to the whole application, so a dark round lasts until cleanup() or the next call.
void useTheme(bool dark)
{
    const KorvanThemeData theme = dark ? KorvanTheme::korvanThemeDark() : KorvanTheme::korvanThemeLight();
    qApp->setPalette(KorvanTheme::palette(theme));
    qApp->setStyleSheet(KorvanTheme::styleSheet(theme));
}

// A colour's index is the identity of a page. The closest two, red and orange, are 160 apart in
// summed channel difference, so the limit of 60 in nearest() cannot match two of them.
const QList<QColor> kColours{Qt::red, Qt::green, Qt::blue, QColor(255, 160, 0), Qt::magenta, Qt::cyan};

// A PDF whose pages are filled with kColours from `first` on.
QByteArray colourPdf(int pages, int first = 0)
{
    PdfDocumentWriter writer;
    for (int i = 0; i < pages; ++i) {
        QPainter &p = writer.beginPage(pdfA4WithMarginMm());
        // The index wraps after the sixth colour: page 0 with first = 4 is magenta, and a page at
        // first + i = 6 would be red again.
        p.fillRect(QRectF(0, 0, 480, 720), kColours.at((first + i) % kColours.size()));
    }
    return writer.finish();
}

// PNG is lossless, so the colour survives exactly and the merged page can be recognised by it.
QByteArray pngOf(const QColor &colour, QSize size = QSize(60, 80))
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return out;
}

// The colour is never compared here; these bytes are used for being recognisably JPEG and not PDF.
QByteArray jpegOf(const QColor &colour)
{
    QImage image(QSize(40, 40), QImage::Format_RGB32);
    image.fill(colour);
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPG");
    return out;
}

// The bytes decide how the load ends: no value stands for a failed load, an empty array for a load
// that brought nothing. The title doubles as the file name.
FinanzasDocumentoItem item(const QString &id, const QString &titulo, std::optional<QByteArray> bytes,
                           std::optional<QString> subtitulo = std::nullopt, std::optional<QString> banner = std::nullopt)
{
    FinanzasDocumentoItem it;
    it.id = id;
    it.titulo = titulo;
    it.subtitulo = subtitulo;
    it.tituloBanner = banner;
    it.nombreArchivo = titulo;
    // A copy: gcc 12 moves out of a captured value named in co_return.
    it.cargarBytes = [bytes]() -> QCoro::Task<std::optional<QByteArray>> {
        // The coroutine reaches its capture through the lambda object. The copy is taken at the
        // start, so the value returned no longer depends on that object.
        const std::optional<QByteArray> copy = bytes;
        co_return copy;
    };
    return it;
}

// The centre colour of every page of a PDF, and the text of each page.
struct ReadBack
{
    // Both lists run in page order and have one element for each page.
    QList<QColor> centres;
    QStringList texts;
};

// Renders a PDF again so that a test can ask what is on its pages instead of comparing bytes. A
// document that cannot be opened gives empty lists.
ReadBack readBack(const QByteArray &pdf)
{
    ReadBack r;
    // The document reads from this buffer while it is open, so the buffer is declared first and
    // outlives it.
    QBuffer buffer;
    buffer.setData(pdf);
    buffer.open(QIODevice::ReadOnly);
    QPdfDocument doc;
    doc.load(&buffer);
    // Loading from a device may still be going on after load() returns, and the page count means
    // nothing until it ends.
    if (doc.status() == QPdfDocument::Status::Loading)
        if (!QTest::qWaitFor([&] { return doc.status() != QPdfDocument::Status::Loading; }, 10000))
            return r; // an empty read-back fails the caller's page count
    for (int i = 0; i < doc.pageCount(); ++i) {
        // 210 x 297 pixels make one pixel per millimetre of an A4 page, so the sample point below
        // is in the middle across and 190 mm down.
        const QImage page = doc.render(i, QSize(210, 297));
        // Below any banner, inside the picture.
        r.centres << page.pixelColor(105, 190);
        r.texts << doc.getAllText(i).text();
    }
    doc.close();
    return r;
}

// Sums the channel differences and takes the smallest below 60, or -1 when none is that close. A
// sample of (250, 10, 5) is 20 away from red and gives 0; white is at least 255 away from each
// colour and gives -1, so a blank page cannot pass for a coloured one.
int nearest(const QColor &c)
{
    int best = -1;
    int bestDistance = 60;
    for (int i = 0; i < kColours.size(); ++i) {
        const QColor k = kColours.at(i);
        const int d = std::abs(k.red() - c.red()) + std::abs(k.green() - c.green()) + std::abs(k.blue() - c.blue());
        // Strictly less, so a colour exactly 60 away is still a miss.
        if (d < bestDistance) {
            bestDistance = d;
            best = i;
        }
    }
    return best;
}

// Gives an empty string when no toast is up, so a polling check can go on trying without touching
// a null pointer.
QString toastText()
{
    MirethFloatingToast *toast = MirethFeedback::currentToast();
    return toast ? toast->message() : QString();
}

// Finds a dialog that a detached task has opened, for which the test holds no pointer. A hidden
// one is passed over, so null also serves as the sign that a dialog has closed, even if it is not
// deleted yet.
template<typename T>
T *findOpen()
{
    for (QWidget *w : QApplication::allWidgets())
        if (auto *t = qobject_cast<T *>(w); t && t->isVisible())
            return t;
    return nullptr;
}

struct Window
{
    // Builds the window that hosts the pages and registers it with the navigator and the
    // messenger, which is how routes and toasts find it. A blank page is pushed so that the host
    // is not empty.
    Window()
    {
        auto *layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        host = new PageHost;
        host->push(new QWidget);
        layout->addWidget(host);
        AppNavigator::setHost(host);
        AppMessenger::setWindow(&window);
        window.resize(1100, 860);
        window.show();
        // A failure here leaves the constructor only; it is recorded, but the test goes on with
        // the window.
        QVERIFY(QTest::qWaitForWindowExposed(&window));
    }
    // Runs while the window and the host still exist, so neither registry is left pointing at a
    // destroyed widget.
    ~Window()
    {
        AppNavigator::clearHost(host);
        AppMessenger::clearWindow(&window);
    }
    QWidget window;
    PageHost *host = nullptr;
};

// Composes the picture from two grabs, which works whether the route is a child of the window or a
// window of its own.
void snapshotRoute(QWidget *window, QWidget *route, const QString &name)
{
    QPixmap picture = window->grab();
    {
        // The inner block ends the painter before the pixmap is handed to the label.
        QPainter painter(&picture);
        // The difference of the two global origins is the route's place in the window: a window at
        // (100, 100) and a route at (140, 160) put it at (40, 60).
        painter.drawPixmap(route->mapToGlobal(QPoint(0, 0)) - window->mapToGlobal(QPoint(0, 0)), route->grab());
    }
    QLabel label;
    label.setPixmap(picture);
    // The pixmap counts device pixels and the label logical ones. At a ratio of 2 a grab of 2200 x
    // 1720 needs a label of 1100 x 860.
    label.resize(picture.size() / picture.devicePixelRatio());
    saveSnapshot(&label, name);
}

} // namespace

class TstFinanzasDocumentos : public QObject
{
    Q_OBJECT
private slots:
    void cleanup();
    void archiveReference_data();
    void archiveReference();
    void downloadByReference();
    void savedNames_data();
    void savedNames();
    void mergeOrderAndBanners();
    void mergeCancelledOrEmpty_data();
    void mergeCancelledOrEmpty();
    void mergeLeavesOutAStuckPdf();
    void mergeIntoAFileGivesTheSamePages();
    void saveFromAFile();
    void thumbnailCache();
    void hubActions();
    void previewNavigationAndZoom();
    void previewFailures_data();
    void previewFailures();
    void previewContinuous();
    void previewDimensions_data();
    void previewDimensions();

private:
    TempPreferences m_preferences;
};

// Qt Test calls this after each test function and each data row, also after a failed one. A
// failing check returns early, so resets at the end of a test body would be skipped.
void TstFinanzasDocumentos::cleanup()
{
    // The picker set in hubActions refers to that function's local variables and must not stay
    // installed once it has returned.
    setSaveFilePathPickerForTests({});
    clearFinanzasDocumentosThumbCache();
    useTheme(false);
}

// A bare number must be positive to count as an id, whereas the path form also yields 0. The
// download test covers what becomes of that 0.
void TstFinanzasDocumentos::archiveReference_data()
{
    QTest::addColumn<QString>("ref");
    QTest::addColumn<std::optional<qint64>>("id");
    QTest::newRow("number with blanks") << "  123 " << std::optional<qint64>(123);
    QTest::newRow("api path with query") << "/api/auth/archivos/45/download?x=1" << std::optional<qint64>(45);
    QTest::newRow("upper case") << "ARCHIVOS/45/DOWNLOAD" << std::optional<qint64>(45);
    QTest::newRow("letters") << "abc" << std::optional<qint64>();
    QTest::newRow("zero") << "0" << std::optional<qint64>();
    QTest::newRow("zero in the path") << "archivos/0/download" << std::optional<qint64>(0);
    QTest::newRow("blank") << "   " << std::optional<qint64>();
}

void TstFinanzasDocumentos::archiveReference()
{
    QFETCH(QString, ref);
    QFETCH(std::optional<qint64>, id);
    // Comparing optionals keeps "no id" apart from the id 0, which a plain number could not do.
    QCOMPARE(parseIdArchivoDesdeReferenciaFinanzas(ref), id);
}

// The id route is tried first and the reference route is the fallback. Four archive ids play a
// good answer, an empty body, a refused status and a transfer that ends too early.
void TstFinanzasDocumentos::downloadByReference()
{
    FakeService service;
    service.on("GET", archivoDescargaPath(45), FakeResponse::text(200, "%PDF-by-id"));
    service.on("GET", archivoDescargaPath(46), FakeResponse::text(200, ""));
    service.on("GET", archivoDescargaPath(47), FakeResponse::text(404, "no"));
    FakeResponse cut = FakeResponse::text(200, "%PDF-partial");
    // Announces 5000 bytes for a body of 12, so the connection ends before the transfer is
    // complete.
    cut.declaredLength = 5000;
    service.on("GET", archivoDescargaPath(48), cut);
    const TokenProvider token = [] { return []() -> QCoro::Task<QString> { co_return QStringLiteral("t"); }(); };
    PagosRepository repo(std::make_unique<PagosApi>(service.baseUrl(), token, [] { return QString(); }));

    QStringList byReference;
    const DescargaPorId porId = [&repo](qint64 id) { return repo.descargarArchivoPorId(id); };
    // Logs what it is asked for, so the test can tell which route served a call and with which
    // reference.
    const DescargaPorReferencia porRef = [&byReference](QString ref, std::optional<QString>) {
        byReference << ref;
        return []() -> QCoro::Task<std::optional<QByteArray>> { co_return QByteArray("by-ref"); }();
    };
    const auto run = [&](const QString &ref) {
        return test_support::runTask(downloadFinanzasDocumentoBytes(ref, std::nullopt, porId, porRef));
    };
    // The blanks are ignored and the id 45 is taken from the path.
    QCOMPARE(run(QStringLiteral(" archivos/45/download ")), std::optional<QByteArray>("%PDF-by-id"));
    QVERIFY(byReference.isEmpty());
    // An empty body and a refused status fall back to the reference.
    QCOMPARE(run(QStringLiteral("46")), std::optional<QByteArray>("by-ref"));
    QCOMPARE(run(QStringLiteral("47")), std::optional<QByteArray>("by-ref"));
    // Archive 0 is never asked for.
    QCOMPARE(run(QStringLiteral("archivos/0/download")), std::optional<QByteArray>("by-ref"));
    // Three fallbacks in call order, each with the reference itself and not the id read from it.
    // The first call, for 45, left no trace.
    QCOMPARE(byReference, (QStringList{QStringLiteral("46"), QStringLiteral("47"), QStringLiteral("archivos/0/download")}));
    QCOMPARE(service.requestsTo("GET", archivoDescargaPath(0)).size(), 0);
    // A blank reference yields no document, though porRef would have answered with bytes.
    QCOMPARE(run(QStringLiteral("  ")), std::optional<QByteArray>());
    // A transfer that breaks off is a failure, never a short document.
    QVERIFY(test_support::runTaskError(downloadFinanzasDocumentoBytes(QStringLiteral("48"), std::nullopt, porId, porRef)));
}

// The content decides the extension, not the name: a matching one is kept as written, a missing
// one is added, and a wrong one is replaced. A blank name becomes "documento".
void TstFinanzasDocumentos::savedNames_data()
{
    QTest::addColumn<QString>("nombre");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<QString>("ext");
    const QByteArray pdf = "%PDF-1.4 x";
    QTest::newRow("pdf gets its extension") << "voucher" << pdf << "voucher.pdf" << "pdf";
    QTest::newRow("pdf keeps upper case") << "Scan.PDF" << pdf << "Scan.PDF" << "pdf";
    QTest::newRow("blank") << "  " << pdf << "documento.pdf" << "pdf";
    QTest::newRow("jpeg keeps its name") << "foto.jpg" << jpegOf(Qt::red) << "foto.jpg" << "jpg";
    // The bytes are PNG, so "voucher.pdf" turns into "voucher.png" instead of "voucher.pdf.png".
    QTest::newRow("png named pdf is saved as png") << "voucher.pdf" << pngOf(Qt::red) << "voucher.png" << "png";
    QTest::newRow("jpeg without extension") << "captura" << jpegOf(Qt::red) << "captura.jpg" << "jpg";
    // The PDF marker stands behind ten other bytes, and the file is still treated as a PDF.
    QTest::newRow("junk before the PDF counts as PDF") << "a" << QByteArray("0123456789%PDF-1.4") << "a.pdf" << "pdf";
}

void TstFinanzasDocumentos::savedNames()
{
    QFETCH(QString, nombre);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, expected);
    QFETCH(QString, ext);
    const FinanzasNombreGuardado n = nombreGuardadoFinanzasDocumento(nombre, bytes);
    QCOMPARE(n.nombre, expected);
    QCOMPARE(n.extension, ext);
}

void TstFinanzasDocumentos::mergeOrderAndBanners()
{
    // A three-page PDF, a picture, a corrupt PDF, an empty load, a PDF behind junk and a text file.
    const QList<FinanzasDocumentoItem> items{
        item(QStringLiteral("a"), QStringLiteral("Voucher"), colourPdf(3, 0), QStringLiteral("Pago 12")),
        item(QStringLiteral("b"), QStringLiteral("Foto"), pngOf(kColours.at(3)), std::nullopt,
             QStringLiteral("Expediente: EXP-9")),
        item(QStringLiteral("c"), QStringLiteral("Roto"), QByteArray("%PDF-1.4 garbage that is no pdf")),
        item(QStringLiteral("d"), QStringLiteral("Vacío"), QByteArray()),
        item(QStringLiteral("e"), QStringLiteral("Con basura"), QByteArray("0123456789") + colourPdf(1, 4)),
        item(QStringLiteral("f"), QStringLiteral("Texto"), QByteArray("just some text"))};
    QList<QPair<int, int>> progress;
    FinanzasMergeOptions options;
    // Records each step as a pair, so both the order and the total can be compared afterwards.
    options.onProgress = [&progress](int done, int total) { progress << qMakePair(done, total); };
    const std::optional<FinanzasPdfUnido> unido = test_support::runTask(mergeFinanzasDocumentos(items, options), 120000);
    QVERIFY(unido);
    // Left out are the corrupt PDF, the empty load and the text file. The PDF behind ten junk
    // bytes is still read.
    QCOMPARE(unido->omitidos, 3);
    // Starts at 0 and moves on once for each record, whether it was added or left out, so it ends
    // at 6 of 6 despite three omissions.
    QCOMPARE(progress, (QList<QPair<int, int>>{{0, 6}, {1, 6}, {2, 6}, {3, 6}, {4, 6}, {5, 6}, {6, 6}}));

    const ReadBack back = readBack(unido->pdf);
    // Three pages from the first PDF, one from the picture and one from the PDF behind junk.
    QCOMPARE(back.centres.size(), 5);
    QList<int> order;
    for (const QColor &c : back.centres)
        order << nearest(c);
    // Colours 0, 1 and 2 come from the first PDF, 3 from the picture and 4 from the last PDF, so
    // ascending order means the order of the list was kept.
    QCOMPARE(order, (QList<int>{0, 1, 2, 3, 4}));
    QVERIFY2(back.texts.at(0).contains(QStringLiteral("Voucher")), qPrintable(back.texts.at(0)));
    QVERIFY(back.texts.at(0).contains(QStringLiteral("Pago 12")));
    // The page counter appears for a document of several pages; the single-page ones checked below
    // carry none.
    QVERIFY(back.texts.at(1).contains(QStringLiteral("Página 2 / 3")));
    // The banner title is printed as well as the record's own title, not in place of it.
    QVERIFY(back.texts.at(3).contains(QStringLiteral("Expediente: EXP-9")));
    QVERIFY(back.texts.at(3).contains(QStringLiteral("Foto")));
    QVERIFY(!back.texts.at(3).contains(QStringLiteral("Página")));
    QVERIFY(!back.texts.at(4).contains(QStringLiteral("Página")));

    // Without banners every page is a plain picture page.
    FinanzasMergeOptions plain;
    plain.includeBanner = false;
    // This variant returns just the bytes. The first two records give 3 + 1 = 4 pages.
    const std::optional<QByteArray> bare = test_support::runTask(mergeFinanzasDocumentosTodoPdf(items.mid(0, 2), plain), 120000);
    QVERIFY(bare);
    const ReadBack bareBack = readBack(*bare);
    QCOMPARE(bareBack.centres.size(), 4);
    // Pages are added as pictures, so without a banner there is no text left to extract.
    for (const QString &text : bareBack.texts)
        QVERIFY2(text.trimmed().isEmpty(), qPrintable(text));
}

// A file written as each page ends reads back as the document made in memory.
void TstFinanzasDocumentos::mergeIntoAFileGivesTheSamePages()
{
    // Holds good, corrupt and junk-prefixed input together, so both ways of writing have to leave
    // out the same record.
    const QList<FinanzasDocumentoItem> items{
        item(QStringLiteral("a"), QStringLiteral("Voucher"), colourPdf(3, 0), QStringLiteral("Pago 12")),
        item(QStringLiteral("b"), QStringLiteral("Foto"), pngOf(kColours.at(3)), std::nullopt,
             QStringLiteral("Expediente: EXP-9")),
        item(QStringLiteral("c"), QStringLiteral("Roto"), QByteArray("%PDF-1.4 garbage that is no pdf")),
        item(QStringLiteral("e"), QStringLiteral("Con basura"), QByteArray("0123456789") + colourPdf(1, 4))};
    FinanzasMergeOptions enMemoria;
    enMemoria.omitirFallidos = true;
    const std::optional<FinanzasPdfUnido> memoria = test_support::runTask(mergeFinanzasDocumentos(items, enMemoria), 120000);
    QVERIFY(memoria);

    QTemporaryDir dir;
    // Copied from the in-memory options, so that the output path is the one difference between the
    // two runs.
    FinanzasMergeOptions enArchivo = enMemoria;
    enArchivo.archivoSalida = dir.filePath(QStringLiteral("unido.pdf"));
    const std::optional<FinanzasPdfUnido> archivo = test_support::runTask(mergeFinanzasDocumentos(items, enArchivo), 120000);
    QVERIFY(archivo);
    // With an output path the document is in the file and the result carries the path instead of
    // the bytes.
    QVERIFY(archivo->pdf.isEmpty());
    QCOMPARE(archivo->archivo, enArchivo.archivoSalida);
    QCOMPARE(archivo->omitidos, memoria->omitidos);
    QFile f(enArchivo.archivoSalida);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray escrito = f.readAll();
    const ReadBack a = readBack(memoria->pdf);
    const ReadBack b = readBack(escrito);
    QCOMPARE(b.centres.size(), 5);
    // Compared exactly, without nearest(), because both documents are rendered in the same way.
    QCOMPARE(b.centres, a.centres);
    QCOMPARE(b.texts, a.texts);
    // Equal length is asked for, not equal bytes.
    QCOMPARE(escrito.size(), memoria->pdf.size());

    // A cancelled merge into a file gives none.
    FinanzasMergeOptions cancelado = enArchivo;
    cancelado.archivoSalida = dir.filePath(QStringLiteral("cancelado.pdf"));
    // Already true at the first check, so the merge gives up and returns no value.
    cancelado.isCancelled = [] { return true; };
    QVERIFY(!test_support::runTask(mergeFinanzasDocumentos(items, cancelado), 120000));
}

// The copy of a written file takes the chosen path's rule, and a failed
// write leaves the old file whole with no temporary beside it.
void TstFinanzasDocumentos::saveFromAFile()
{
    QTemporaryDir dir;
    const QString fuente = dir.filePath(QStringLiteral("fuente.tmp"));
    // 3 MiB and 17 bytes, that is 3145745, so a copy made in blocks of a round size ends with a
    // short one.
    QByteArray grande(3 * 1024 * 1024 + 17, 'p');
    {
        // The block closes the file, which writes out what is still buffered before the copy reads
        // it.
        QFile f(fuente);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(grande);
    }
    QDir(dir.path()).mkdir(QStringLiteral("destino"));
    const QString carpeta = dir.filePath(QStringLiteral("destino"));
    // The chosen path is an existing folder, so the suggested name is appended to it.
    const std::optional<QString> guardado =
        test_support::runTask(persistSaveFileFrom(fuente, QStringLiteral("EXP-1.pdf"), carpeta));
    QCOMPARE(guardado, std::optional<QString>(QDir(carpeta).filePath(QStringLiteral("EXP-1.pdf"))));
    QFile g(*guardado);
    QVERIFY(g.open(QIODevice::ReadOnly));
    QCOMPARE(g.readAll(), grande);
    // Closed here because the same object is opened again below to read the file after the failed
    // save.
    g.close();
    // The source is copied, not moved; removing it is left to the caller.
    QVERIFY(QFile::exists(fuente));
    QCOMPARE(QDir(carpeta).entryList(QDir::Files), QStringList{QStringLiteral("EXP-1.pdf")});
    // A blank path means that no place was chosen, which gives no value instead of an error.
    QVERIFY(!test_support::runTask(persistSaveFileFrom(fuente, QStringLiteral("EXP-1.pdf"), QStringLiteral("  "))));

    // The source is gone: the old target stays whole, nothing is left beside it.
    const std::exception_ptr e =
        test_support::runTaskError(persistSaveFileFrom(dir.filePath(QStringLiteral("no-existe")),
                                                       QStringLiteral("EXP-1.pdf"), *guardado));
    // A missing source is reported as an exception, unlike the blank path above.
    QVERIFY(e);
    QVERIFY(g.open(QIODevice::ReadOnly));
    // The target was passed as a full file path this time, and its former content must still be
    // there in full.
    QCOMPARE(g.readAll(), grande);
    QCOMPARE(QDir(carpeta).entryList(QDir::Files), QStringList{QStringLiteral("EXP-1.pdf")});
}

// The number says after how many loads the cancel flag turns true: 0 means from the start, 1 once
// the first PDF has been loaded, and -1 not at all.
void TstFinanzasDocumentos::mergeCancelledOrEmpty_data()
{
    QTest::addColumn<int>("cancelAfterLoads"); // -1: never
    QTest::addColumn<bool>("allEmpty");
    QTest::newRow("cancelled before the first record") << 0 << false;
    QTest::newRow("cancelled inside a PDF") << 1 << false;
    QTest::newRow("nothing could be added") << -1 << true;
}

void TstFinanzasDocumentos::mergeCancelledOrEmpty()
{
    QFETCH(int, cancelAfterLoads);
    QFETCH(bool, allEmpty);
    int loads = 0;
    QList<FinanzasDocumentoItem> items;
    for (int i = 0; i < 3; ++i) {
        FinanzasDocumentoItem it = item(QString::number(i), QStringLiteral("Doc"), std::nullopt);
        const QByteArray bytes = allEmpty ? QByteArray() : colourPdf(4, i);
        // Replaces the loader made by item() with one that counts, so the test can tell how far
        // the merge got.
        it.cargarBytes = [&loads, bytes]() -> QCoro::Task<std::optional<QByteArray>> {
            ++loads;
            const std::optional<QByteArray> copy = bytes;
            co_return copy;
        };
        items << it;
    }
    FinanzasMergeOptions options;
    // Derived from the load count, so cancelling comes at the same point in each run and needs no
    // timer. With 0 the condition holds before anything is loaded.
    options.isCancelled = [&loads, cancelAfterLoads] { return cancelAfterLoads >= 0 && loads >= cancelAfterLoads; };
    const std::optional<FinanzasPdfUnido> unido = test_support::runTask(mergeFinanzasDocumentos(items, options), 120000);
    QVERIFY(!unido);
    // Shows that cancelling stops further loads: 0, then 1, and all 3 when nothing is cancelled
    // but each record is empty.
    QCOMPARE(loads, cancelAfterLoads >= 0 ? cancelAfterLoads : 3);
}

void TstFinanzasDocumentos::mergeLeavesOutAStuckPdf()
{
    // A PDF whose opening never ends is left out at its deadline, and the
    // documents after it are merged.
    const QList<FinanzasDocumentoItem> items{
        item(QStringLiteral("a"), QStringLiteral("Atascado"), test_support::loopingPageTreePdf()),
        item(QStringLiteral("b"), QStringLiteral("Voucher"), colourPdf(1, 2))};
    FinanzasMergeOptions options;
    options.includeBanner = false;
    // The production deadline: a shorter one would also cut off the good
    // document's reader on a busy machine.
    const std::optional<FinanzasPdfUnido> unido = test_support::runTask(mergeFinanzasDocumentos(items, options), 120000);
    QVERIFY(unido);
    // The stuck document counts as left out, the same as an unreadable one.
    QCOMPARE(unido->omitidos, 1);
    const ReadBack back = readBack(unido->pdf);
    QCOMPARE(back.centres.size(), 1);
    // Colour 2 is the page of the second document, so the merge did go on after the deadline.
    QCOMPARE(nearest(back.centres.at(0)), 2);
}

void TstFinanzasDocumentos::thumbnailCache()
{
    int loads = 0;
    // Captured by reference, so the test can change what later loads return without touching the
    // record.
    std::optional<QByteArray> answer;
    FinanzasDocumentoItem it = item(QStringLiteral("cobro_voucher_1"), QStringLiteral("Voucher"), std::nullopt);
    it.cargarBytes = [&loads, &answer]() -> QCoro::Task<std::optional<QByteArray>> {
        ++loads;
        const std::optional<QByteArray> copy = answer;
        co_return copy;
    };
    // A failed load is not kept: the next tile asks again.
    QVERIFY(!test_support::runTask(finanzasDocumentoThumb(it)));
    QVERIFY(!test_support::runTask(finanzasDocumentoThumb(it)));
    // Two requests led to two loads, so the failure was not remembered.
    QCOMPARE(loads, 2);
    QCOMPARE(finanzasDocumentosThumbCacheSize(), 0);

    answer = colourPdf(1);
    const std::optional<QByteArray> png = test_support::runTask(finanzasDocumentoThumb(it), 60000);
    QVERIFY(png);
    QImage image;
    QVERIFY(image.loadFromData(*png));
    // The page is fitted into 120 x 160, whatever its own size.
    QVERIFY(image.width() <= 120 && image.height() <= 160);
    // The same id shares the thumbnail.
    QCOMPARE(test_support::runTask(finanzasDocumentoThumb(it)), png);
    // Two failed loads and one good one; the last request was served from the cache.
    QCOMPARE(loads, 3);
    // Another organisation has its own.
    StorageService::setOrganizationId(QStringLiteral("org-b"));
    // The same record under another organisation has to be loaded again, so the id alone is not
    // the cache key.
    const std::optional<QByteArray> otra = test_support::runTask(finanzasDocumentoThumb(it), 60000);
    QCOMPARE(loads, 4);
    QVERIFY2(otra, "no thumbnail for the other organisation");
    // Made from the same document, so the size must match; a different one would mean that the
    // render went wrong.
    QCOMPARE(otra->size(), png->size());
    // The organisation is shared state that cleanup() does not reset, so it is put back here.
    StorageService::setOrganizationId(std::nullopt);
    clearFinanzasDocumentosThumbCache();
    QCOMPARE(finanzasDocumentosThumbCacheSize(), 0);
    // A picture is its own thumbnail; text has none.
    const QByteArray picture = pngOf(Qt::red);
    // Returned byte for byte, without being scaled down or encoded again.
    QCOMPARE(test_support::runTask(finanzasArchivoBytesToThumbPng(picture)), std::optional<QByteArray>(picture));
    QVERIFY(!test_support::runTask(finanzasArchivoBytesToThumbPng(QByteArray("plain text"))));
}

// Walks through the hub's whole life in the light theme, while the dark round ends after its
// picture. Spy counts and toasts build on one another, so the steps depend on their order.
void TstFinanzasDocumentos::hubActions()
{
    QTemporaryDir folder;
    QStringList asked;
    setSaveFilePathPickerForTests([&folder, &asked](QWidget *, QString title, QString suggested, QStringList exts)
                                      -> QCoro::Task<std::optional<QString>> {
        // Joins title, suggested name and extensions into one string, so a single comparison
        // covers the whole request.
        asked << title + QLatin1Char('|') + suggested + QLatin1Char('|') + exts.join(QLatin1Char(','));
        // Answers with the folder alone, so the saved file takes the suggested name.
        co_return folder.path();
    });
    for (const bool dark : {false, true}) {
        useTheme(dark);
        Window w;
        // One record for each way a download can go: a PDF whose title has no extension, a PNG
        // named as a PDF, and one that cannot be loaded.
        const QList<FinanzasDocumentoItem> items{
            item(QStringLiteral("h1"), QStringLiteral("Voucher de tesorería"), colourPdf(2), QStringLiteral("Comprobante confirmado")),
            item(QStringLiteral("h2"), QStringLiteral("foto.pdf"), pngOf(kColours.at(2), QSize(300, 400)), QStringLiteral("Vista previa del adjunto")),
            item(QStringLiteral("h3"), QStringLiteral("Perdido"), std::nullopt)};
        // The hub is started without waiting for its task, since the test has to operate the
        // dialog while it is open.
        startDetached(showFinanzasDocumentosHub(&w.window, items, QStringLiteral("Voucher · Cobro #12"),
                                                QStringLiteral("3 vouchers")),
                      QStringLiteral("[test]"));
        FinanzasDocumentosHubDialog *hub = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((hub = findOpen<FinanzasDocumentosHubDialog>()) != nullptr, 10000);
        QCOMPARE(hub->tiles().size(), 3);
        QVERIFY(hub->mergeButton());
        // A thumbnail that failed also stops being pending, so this ends for the lost record too.
        QTRY_VERIFY_WITH_TIMEOUT(!hub->tiles().at(0)->thumbnailPending() && !hub->tiles().at(1)->thumbnailPending()
                                     && !hub->tiles().at(2)->thumbnailPending(), 30000);
        QVERIFY(hub->tiles().at(0)->showsThumbnail());
        QVERIFY(!hub->tiles().at(2)->showsThumbnail());
        // When the hub sits inside the test window, its parent widget is grabbed; otherwise its
        // own top-level window is.
        snapshotRoute(&w.window, hub->window() == &w.window ? hub->parentWidget() : hub->window(),
                      dark ? QStringLiteral("finanzas_documentos_hub_dark") : QStringLiteral("finanzas_documentos_hub_light"));
        if (dark) {
            // The dialog must be gone before the round ends and the window that hosts it is
            // destroyed.
            QTest::mouseClick(hub->closeButton(), Qt::LeftButton);
            QTRY_VERIFY(findOpen<FinanzasDocumentosHubDialog>() == nullptr);
            continue;
        }

        // A picture is saved with its own extension, never as ".pdf".
        QSignalSpy settled(hub, &FinanzasDocumentosHubDialog::actionSettled);
        QTest::mouseClick(hub->tiles().at(1)->downloadButton(), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(settled.count(), 1, 10000);
        // The PNG content turned "foto.pdf" into "foto.png", and the dialog offers that extension
        // alone.
        QCOMPARE(asked.last(), QStringLiteral("Guardar documento|foto.png|png"));
        QVERIFY(QFile::exists(folder.filePath(QStringLiteral("foto.png"))));
        QTRY_VERIFY2(toastText().startsWith(QStringLiteral("Archivo guardado: ")), qPrintable(toastText()));

        QTest::mouseClick(hub->tiles().at(2)->downloadButton(), Qt::LeftButton);
        // The signal comes for a failed download as well, so it can be waited for in both cases.
        QTRY_COMPARE_WITH_TIMEOUT(settled.count(), 2, 10000);
        QTRY_COMPARE(toastText(), QStringLiteral("No se pudo descargar el archivo"));

        // The merge skipped the lost document and says so.
        hub->mergeAll();
        // Checked straight after the call, so the state and the veil must be set before the merge
        // first waits.
        QVERIFY(hub->merging());
        QVERIFY(hub->veil()->isVisible());
        QTRY_COMPARE_WITH_TIMEOUT(settled.count(), 3, 120000);
        QVERIFY(!hub->merging());
        // The name comes from the hub's title: a run of blanks and signs becomes one underscore,
        // so "Voucher · Cobro #12" gives "Voucher_Cobro_12", followed by "_unidos.pdf".
        QCOMPARE(asked.last(), QStringLiteral("Guardar PDF unificado|Voucher_Cobro_12_unidos.pdf|pdf"));
        const QString merged = folder.filePath(QStringLiteral("Voucher_Cobro_12_unidos.pdf"));
        QVERIFY(QFile::exists(merged));
        QTRY_COMPARE(toastText(), QStringLiteral("Archivo guardado: ") + merged
                                  + QStringLiteral(" (se omitió 1 documento que no se pudo leer)"));

        // A tap opens the preview; its "Descargar" saves and closes it.
        hub->openItem(0);
        PdfPreviewDialog *preview = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((preview = findOpen<PdfPreviewDialog>()) != nullptr, 10000);
        QCOMPARE(preview->titleText(), QStringLiteral("Voucher de tesorería"));
        // Waits for the first page to be rendered, so that the download is pressed on a fully
        // loaded preview.
        QTRY_VERIFY_WITH_TIMEOUT(!preview->pageView()->image().isNull(), 30000);
        auto *descargar = preview->findChild<QPushButton *>(QStringLiteral("pdfPreviewDescargar"));
        QVERIFY(descargar);
        QTest::mouseClick(descargar, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(findOpen<PdfPreviewDialog>() == nullptr, 10000);
        // The title has no extension, so ".pdf" was added from the content.
        QCOMPARE(asked.last(), QStringLiteral("Guardar documento|Voucher de tesorería.pdf|pdf"));

        // A cancelled save dialog warns.
        setSaveFilePathPickerForTests([](QWidget *, QString, QString, QStringList) -> QCoro::Task<std::optional<QString>> {
            // No value is how the picker reports that the user closed it without choosing.
            co_return std::nullopt;
        });
        QTest::mouseClick(hub->tiles().at(0)->downloadButton(), Qt::LeftButton);
        // The fifth action: picture, lost record, merge, the download from the preview, and this
        // cancelled one. The fourth was counted without being waited for here.
        QTRY_COMPARE_WITH_TIMEOUT(settled.count(), 5, 10000);
        QTRY_COMPARE(toastText(), QStringLiteral("No se eligió ubicación para guardar"));
        QTest::mouseClick(hub->closeButton(), Qt::LeftButton);
        QTRY_VERIFY(findOpen<FinanzasDocumentosHubDialog>() == nullptr);
    }

    // One record: no merge button; an empty list shows nothing.
    Window w;
    // The shortcut for a single attachment opens the same hub. Its blank name is replaced by
    // "documento.pdf", which is checked below.
    startDetached(abrirFinanzasAdjuntoUnico(&w.window, [] {
        return []() -> QCoro::Task<std::optional<QByteArray>> { co_return QByteArray("%PDF"); }();
    }, QStringLiteral("u"), QStringLiteral("  "), QStringLiteral("Comprobante")), QStringLiteral("[test]"));
    FinanzasDocumentosHubDialog *single = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((single = findOpen<FinanzasDocumentosHubDialog>()) != nullptr, 10000);
    QCOMPARE(single->tiles().size(), 1);
    QCOMPARE(single->tiles().at(0)->item().titulo, QStringLiteral("documento.pdf"));
    QVERIFY(!single->mergeButton());
    QTest::mouseClick(single->closeButton(), Qt::LeftButton);
    QTRY_VERIFY(findOpen<FinanzasDocumentosHubDialog>() == nullptr);
    // With nothing to show the task ends by itself, so it can be run to its end here.
    test_support::runTask(showFinanzasDocumentosHub(&w.window, {}, QStringLiteral("Nada")));
    QVERIFY(findOpen<FinanzasDocumentosHubDialog>() == nullptr);
}

void TstFinanzasDocumentos::previewNavigationAndZoom()
{
    for (const bool dark : {false, true}) {
        useTheme(dark);
        Window w;
        PdfPreviewConfig config;
        config.bytes = colourPdf(5);
        config.title = QStringLiteral("Guía 5 páginas");
        config.footerActions = {new QPushButton(QStringLiteral("Cancelar")), new QPushButton(QStringLiteral("Guardar"))};
        ModalPanelRoute *route = PdfPreviewDialog::open(&w.window, config);
        auto *preview = qobject_cast<PdfPreviewDialog *>(route->panel());
        QVERIFY(preview);
        QTRY_VERIFY_WITH_TIMEOUT(!preview->pageView()->image().isNull(), 30000);
        QCOMPARE(preview->pageLabelText(), QStringLiteral("Página 1 de 5"));
        QVERIFY(preview->navigationShown());
        // Page 1 has no page before it, so the back button is off from the start.
        QVERIFY(!preview->previousButton()->isEnabled());
        snapshotRoute(&w.window, route, dark ? QStringLiteral("pdf_preview_dark") : QStringLiteral("pdf_preview_light"));
        if (dark) {
            route->reject();
            continue;
        }
        for (int i = 0; i < 4; ++i) {
            // A new spy for each step, made before the click, so that a page which settles quickly
            // is not missed and an earlier one is not counted.
            QSignalSpy settled(preview, &PdfPreviewDialog::pageSettled);
            QTest::mouseClick(preview->nextButton(), Qt::LeftButton);
            QVERIFY(!preview->nextButton()->isEnabled()); // while it renders
            QVERIFY(settled.wait(30000));
        }
        // Four steps from page 1 lead to page 5, the last, where the forward button stays off
        // after rendering too.
        QCOMPARE(preview->pageLabelText(), QStringLiteral("Página 5 de 5"));
        QVERIFY(!preview->nextButton()->isEnabled());
        QVERIFY(preview->previousButton()->isEnabled());

        PdfPageView *view = preview->pageView();
        // More clicks than the range needs, so the zoom must stop at its upper limit of 4 and,
        // below, at its lower limit of 0.5.
        for (int i = 0; i < 20; ++i)
            QTest::mouseClick(preview->zoomInButton(), Qt::LeftButton);
        QCOMPARE(view->zoom(), 4.0);
        for (int i = 0; i < 20; ++i)
            QTest::mouseClick(preview->zoomOutButton(), Qt::LeftButton);
        QCOMPARE(view->zoom(), 0.5);
        // Back to a known state, as the wheel checks below expect exact numbers.
        view->resetTransform();
        QWheelEvent ctrlDown(QPointF(50, 50), view->mapToGlobal(QPointF(50, 50)), QPoint(), QPoint(0, -120), Qt::NoButton,
                             Qt::ControlModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(view, &ctrlDown);
        // Turning the wheel down by one notch with Ctrl held enlarges the page from 1.0 to 1.2.
        QCOMPARE(view->zoom(), 1.2);
        QWheelEvent scroll(QPointF(50, 50), view->mapToGlobal(QPointF(50, 50)), QPoint(0, 40), QPoint(0, 80), Qt::NoButton,
                           Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(view, &scroll);
        // The pan is -40 although the zoom is 1.2, so the scroll distance is not multiplied by the
        // zoom; that would give -48.
        QCOMPARE(view->pan(), QPointF(0, -40));
        QSignalSpy settled(preview, &PdfPreviewDialog::pageSettled);
        QTest::mouseClick(preview->previousButton(), Qt::LeftButton);
        QVERIFY(settled.wait(30000));
        QCOMPARE(preview->pageLabelText(), QStringLiteral("Página 4 de 5"));
        // Changing the page drops the zoom and the pan of the page before it.
        QCOMPARE(view->zoom(), 1.0);
        QCOMPARE(view->pan(), QPointF());
        QTest::mouseClick(preview->closeButton(), Qt::LeftButton);
        QTRY_VERIFY(findOpen<PdfPreviewDialog>() == nullptr);
    }
}

void TstFinanzasDocumentos::previewFailures_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("error");  // empty: the page shows
    QTest::addColumn<bool>("navigation");
    // One message serves for wrong, empty and damaged content alike, so the reason is not told
    // apart.
    const QString mostrar = QStringLiteral("No se pudo mostrar el PDF. Comprueba que el archivo sea un PDF válido.");
    QTest::newRow("a JPEG") << jpegOf(Qt::red) << "  " << mostrar << false;
    QTest::newRow("zero bytes") << QByteArray() << "x" << mostrar << false;
    QTest::newRow("corrupt PDF") << QByteArray("%PDF-1.7\n%%EOF garbage") << "x" << mostrar << false;
    // The one row that must render. It has a single page, so navigation stays hidden here just as
    // beside an error.
    QTest::newRow("junk before a one-page PDF") << QByteArray("0123456789") + colourPdf(1) << "x" << QString() << false;
}

void TstFinanzasDocumentos::previewFailures()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, title);
    QFETCH(QString, error);
    QFETCH(bool, navigation);
    Window w;
    auto *caller = new QPushButton(QStringLiteral("Descargar"));
    PdfPreviewConfig config;
    config.bytes = bytes;
    config.title = title;
    config.headerActions = {caller};
    ModalPanelRoute *route = PdfPreviewDialog::open(&w.window, config);
    auto *preview = qobject_cast<PdfPreviewDialog *>(route->panel());
    // A render that fails at once may settle inside open(): wait on the state.
    QTRY_VERIFY_WITH_TIMEOUT(preview->errorText() || !preview->pageView()->image().isNull(), 30000);
    // An empty text stands for "no error", which lets the row that renders share this comparison.
    QCOMPARE(preview->errorText().value_or(QString()), error);
    QCOMPARE(preview->navigationShown(), navigation);
    QCOMPARE(preview->hintText(), QStringLiteral("Arrastra o usa la rueda para mover · Ctrl+rueda zoom"));
    // A title made of blanks counts as missing and gets the standard one.
    if (title.trimmed().isEmpty())
        QCOMPARE(preview->titleText(), QStringLiteral("Documento PDF"));
    // The caller's button still works beside the error.
    QVERIFY(caller->isVisible());
    if (!error.isEmpty())
        snapshotRoute(&w.window, route, QStringLiteral("pdf_preview_error"));
    route->reject();
}

// Covers the mode without page rendering, where a viewer shows the whole document. There is no
// page image to wait for, so the page count and the error text are the signals.
void TstFinanzasDocumentos::previewContinuous()
{
    Window w;
    PdfPreviewConfig config;
    config.bytes = colourPdf(3);
    config.renderPages = false;
    ModalPanelRoute *route = PdfPreviewDialog::open(&w.window, config);
    auto *preview = qobject_cast<PdfPreviewDialog *>(route->panel());
    QTRY_COMPARE_WITH_TIMEOUT(preview->pageCount(), std::optional<int>(3), 10000);
    QCOMPARE(preview->pageLabelText(), QStringLiteral("Página 1 de 3"));
    QVERIFY(!preview->errorText());
    QCOMPARE(preview->hintText(), QStringLiteral("1 página · desliza o pellizca para explorar"));
    route->reject();

    // Not a PDF, and a PDF whose opening never ends (the viewer opens in this
    // process, so it only gets what a reader process opened in time).
    for (const QByteArray &bad : {jpegOf(Qt::red), test_support::loopingPageTreePdf()}) {
        config.bytes = bad;
        route = PdfPreviewDialog::open(&w.window, config);
        preview = qobject_cast<PdfPreviewDialog *>(route->panel());
        // The looping PDF fails by running into its deadline, so this wait must be longer than
        // that.
        QTRY_VERIFY_WITH_TIMEOUT(preview->errorText().has_value(), 30000);
        QCOMPARE(*preview->errorText(), QStringLiteral("No se pudo mostrar el PDF. Comprueba que el archivo sea un PDF válido."));
        route->reject();
    }

    // A good PDF while the viewer's library cannot be loaded: the dialog says so.
    MediaExtensionLoader missing({QDir(QDir::tempPath()).filePath(QStringLiteral("sin-visor/") + MediaExtensionLoader::libraryFileName())});
    // Declared after the loader it installs, so it is taken down first when the test ends.
    const ScopedMediaExtensionLoader inPlace(missing);
    // A readable document, so the library that cannot be loaded is the one remaining cause of an
    // error.
    config.bytes = colourPdf(2);
    route = PdfPreviewDialog::open(&w.window, config);
    preview = qobject_cast<PdfPreviewDialog *>(route->panel());
    QTRY_VERIFY_WITH_TIMEOUT(preview->errorText().has_value(), 10000);
    // Differs from the message for a bad file, so the user does not blame the document.
    QCOMPARE(*preview->errorText(), mediaExtensionMissingText());
    route->reject();
}

void TstFinanzasDocumentos::previewDimensions_data()
{
    QTest::addColumn<QSizeF>("screen");
    QTest::addColumn<bool>("footer");
    QTest::addColumn<double>("factor");
    QTest::addColumn<QSizeF>("expected");
    // The height is 1080 less 32. Taking off another 120 leaves a page 928 high, which at the A4
    // ratio of 210 to 297 is 656.16 wide, and 24 more give 680.16.
    QTest::newRow("1920x1080") << QSizeF(1920, 1080) << false << 1.0 << QSizeF(680.16, 1048);
    // The footer takes 60 from the page but not from the dialog: 868 x 210 / 297 is 613.74, plus
    // 24 gives 637.74 at the same height.
    QTest::newRow("1920x1080 with footer") << QSizeF(1920, 1080) << true << 1.0 << QSizeF(637.74, 1048);
    // The same sum on a lower screen: 768 - 32 = 736, a page 616 high and 435.56 wide, plus 24.
    QTest::newRow("1366x768") << QSizeF(1366, 768) << false << 1.0 << QSizeF(459.56, 736);
    // The result is taller than the screen. Without the 24 and the 120 the page is 280 x 396,
    // which keeps the A4 ratio, so the dialog does not shrink below a usable size.
    QTest::newRow("very low screen keeps 240 of page") << QSizeF(800, 200) << false << 1.0 << QSizeF(304, 516);
    // A factor of 0.2 is raised to 0.5, and it scales the finished size of the first row: half of
    // 680.16 x 1048.
    QTest::newRow("size factor kept at 0.5") << QSizeF(1920, 1080) << false << 0.2 << QSizeF(340.08, 524);
}

void TstFinanzasDocumentos::previewDimensions()
{
    QFETCH(QSizeF, screen);
    QFETCH(bool, footer);
    QFETCH(double, factor);
    QFETCH(QSizeF, expected);
    const QSizeF size = PdfPreviewDialog::resolveDimensions(screen, footer, factor);
    // The expected values are rounded to two decimals, so a difference below 0.01 is accepted.
    QVERIFY2(std::abs(size.width() - expected.width()) < 0.01, qPrintable(QString::number(size.width())));
    QVERIFY2(std::abs(size.height() - expected.height()) < 0.01, qPrintable(QString::number(size.height())));
}

KORVAN_UI_TEST_MAIN(TstFinanzasDocumentos)

} // namespace tst_finanzas_documentos

#include "tst_finanzas_documentos.moc"
