/*
 * Runs the bulk download of service dossiers end to end: a fake HTTP service supplies dossiers and
 * PDFs, the real dialog and renderer build one file, and a scripted picker stands in for the save
 * dialog. A run gathers the dossiers, asks how to treat repeated vouchers if there are any,
 * generates the PDF, asks where to save and then shows a notice. The tests hold back answers or
 * leave the path unset to stop the run at a chosen point, then check the phase, the requests made,
 * the controller's active flag and the files left behind. Pure helpers for items and names are
 * tested directly.
 */
#include "core/ui/app_navigator.h"
#include "core/ui/mireth_feedback.h"
#include "core/ui/mireth_toast.h"
#include "core/ui/save_file_dialog.h"
#include "features/general/ui/modal_panel_route.h"
#include "features/modules/documentos_servicios/api/documentos_servicios_api.h"
#include "features/modules/documentos_servicios/controllers/documentos_servicios_controller.h"
#include "features/modules/documentos_servicios/repositories/documentos_servicios_repository.h"
#include "features/modules/documentos_servicios/ui/documentos_descarga_masiva_dialog.h"
#include "features/modules/documentos_servicios/ui/documentos_servicios_raster.h"
#include "fake_service.h"
#include "hostile_files.h"
#include "manual_task.h"
#include "task_runner.h"
#include "temp_preferences.h"
#include "theme_test_support.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QPdfDocument>
#include <QPdfWriter>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTest>
#include "ui_test_main.h"

namespace tst_documentos_descarga_masiva {

using namespace test_support;
using namespace std::chrono_literals;
namespace dm = documentos_descarga_masiva;

namespace {

const QString kAuth = QStringLiteral("/api/auth");

// Builds a real PDF in memory so that page counts can be checked after merging. The hue moves 40
// degrees per page, so pages can be told apart in a viewer.
QByteArray pdfDePaginas(int paginas)
{
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    QPainter painter(&writer);
    // The writer starts with a page already open, so a new one is added only from the second round
    // on; three pages need two calls.
    for (int i = 0; i < paginas; ++i) {
        if (i > 0)
            writer.newPage();
        painter.fillRect(QRect(0, 0, 800, 800), QColor::fromHsv(40 * i, 200, 200));
    }
    // Ending the painter makes the writer finish the document. Returning the bytes before this
    // would give a truncated PDF.
    painter.end();
    return out;
}

// The notice may be shown as a toast or as a snack bar, so both are tried, the toast first. Snack
// bar labels are joined with spaces, and the result is empty while no notice is up, which suits
// the retrying comparisons.
QString textoDeAviso()
{
    if (MirethFloatingToast *toast = MirethFeedback::currentToast())
        return toast->message();
    QStringList partes;
    if (QWidget *snack = MirethFeedback::currentSnackBarForTests())
        for (QLabel *l : snack->findChildren<QLabel *>())
            if (!l->text().isEmpty())
                partes << l->text();
    return partes.join(' ');
}

// An empty code or client leaves the field as the type sets it by default rather than assigning an
// empty string, so the fallback label made from the id can be exercised: id 31 without a code
// becomes EXP-31.
ExpedienteServicioResumen resumen(qint64 id, const QString &codigo = {}, const QString &cliente = {})
{
    ExpedienteServicioResumen e;
    e.idServicio = id;
    if (!codigo.isEmpty())
        e.codigo = codigo;
    if (!cliente.isEmpty())
        e.clienteNombre = cliente;
    return e;
}

QString rutaExpediente(qint64 id)
{
    return kAuth + QStringLiteral("/documentos/servicios/%1/expediente").arg(id);
}

// Documents of one dossier share this path. A test with several of them therefore tells the
// downloads apart by their order or by how many requests arrived.
QString rutaDescarga(qint64 id)
{
    return kAuth + QStringLiteral("/documentos/servicios/%1/documentos/download").arg(id);
}

// One login's dossier objects over the fake service, a window, and a save
// dialog answered by the test.
struct Entorno
{
    // The service must exist before its base URL is read, and the API, repository and controller
    // are each built on the one before. Members are initialised in declaration order, so that
    // order below matters.
    Entorno()
        : api(fake.baseUrl(), [] () -> QCoro::Task<QString> { co_return QStringLiteral("tok"); },
              [] { return QStringLiteral("7"); })
        , repo(api)
        , controller(repo, documentosServiciosRasterReal())
    {
        ventana.resize(1000, 760);
        ventana.show();
        AppMessenger::setWindow(&ventana);
        // Replaces the save dialog with a coroutine that records what it was asked and answers
        // from guardarEn; an unset value acts as the user cancelling. The hook is global and
        // captures this object, so it must not outlive it.
        setSaveFilePathPickerForTests([this](QWidget *, QString titulo, QString sugerido, QStringList ext)
                                          -> QCoro::Task<std::optional<QString>> {
            pedidoGuardar = titulo;
            nombreSugerido = sugerido;
            extensiones = ext;
            // The temporary file's path is noted now, while the dialog still exists; once the run
            // ends there is no dialog left to ask.
            if (const auto *d = dialogo())
                temporalVisto = d->archivoTemporal();
            std::optional<QString> ruta;
            if (guardarEn)
                ruta = *guardarEn;
            co_return ruta;
        });
    }
    ~Entorno()
    {
        // Removes the global hook, which still points at this object, before the members it uses
        // are destroyed.
        setSaveFilePathPickerForTests({});
        AppMessenger::clearWindow(&ventana);
    }

    // The route over the window at each width, in both themes.
    void fotos(const QString &ruta, const QString &nombre)
    {
        // The route is looked up again at each width, and nothing is saved when it is not open.
        // Events are processed first so that the resize reaches the children before the layout is
        // redone.
        for (const int ancho : {390, 700, 1280}) {
            ventana.resize(ancho, 760);
            QCoreApplication::processEvents();
            if (auto *r = ventana.findChild<ModalPanelRoute *>(ruta)) {
                r->relayout();
                saveSnapshotsInThemes(r, nombre + QStringLiteral("_%1").arg(ancho), {});
            }
        }
        // Goes back to the constructor's size so that clicks made after the pictures meet the same
        // layout as before.
        ventana.resize(1000, 760);
    }

    // Null until the dialog is a descendant of the window, so callers that open it poll for it
    // instead of taking it at once.
    DocumentosDescargaMasivaDialog *dialogo() const { return ventana.findChild<DocumentosDescargaMasivaDialog *>(); }
    QWidget *pregunta() const { return ventana.findChild<QWidget *>(QStringLiteral("DocumentosDescargaArchivoModeRoute")); }

    // Starts the dialog's coroutine without waiting for it, so the test can click while it runs;
    // done turns true when the dialog has closed. The default blocks leave out "cobros", which the
    // test without documents relies on.
    std::shared_ptr<Watched<void>> abrir(QList<ExpedienteServicioResumen> expedientes,
                                         QStringList bloques = {"adjuntos", "adjuntos.otro", "cpe_venta", "pagos"})
    {
        return startWatched(showDocumentosDescargaMasivaDialog(&ventana, controller, std::move(expedientes), std::nullopt,
                                                               std::nullopt, std::nullopt, std::move(bloques)));
    }

    // The order of these members is part of the setup: each layer uses the one above it, and
    // destruction runs in reverse, so the controller goes before the service it talks to. The
    // folder also has to precede the path built from it.
    TempPreferences prefs;
    FakeService fake;
    DocumentosServiciosApi api;
    DocumentosServiciosRepository repo;
    DocumentosServiciosController controller;
    QWidget ventana;
    QTemporaryDir carpeta;
    std::optional<QString> guardarEn = carpeta.filePath(QStringLiteral("salida.pdf"));
    QString pedidoGuardar;
    QString nombreSugerido;
    QStringList extensiones;
    QString temporalVisto;
};

// Returns -1 when the file is missing or cannot be read, so a failed save cannot be mistaken for a
// count of pages.
int paginasDe(const QString &ruta)
{
    QPdfDocument doc;
    doc.load(ruta);
    return doc.status() == QPdfDocument::Status::Ready ? doc.pageCount() : -1;
}

// Joins the text of the pages so that a banner can be searched for without knowing which page
// carries it. A file that did not load has no pages and gives an empty string.
QString textoDe(const QString &ruta)
{
    QPdfDocument doc;
    doc.load(ruta);
    QString t;
    for (int i = 0; i < doc.pageCount(); ++i)
        t += doc.getAllText(i).text() + QLatin1Char('\n');
    return t;
}

// Looks in the system's temporary directory, which is shared between processes, so files left by
// another run of the program are seen too.
QList<QString> temporalesSueltos()
{
    return QDir::temp().entryList({QStringLiteral("korvan-expedientes-*")}, QDir::Files);
}

// Origin and reference identify the payment, so putting this same object into two places makes a
// repeated voucher. It is a complete JSON object, so it can be parsed alone or spliced into a
// document list.
const QByteArray kVoucherCompartido = R"({"bloque": "pagos", "titulo": "Voucher", "origen": "pago", "id_ref": 15,
    "economico_especifica": "Peaje Ancón"})";

} // namespace

class TstDocumentosDescargaMasiva : public QObject
{
    Q_OBJECT
private slots:
    // Checks the starting point once; a file left from an earlier run would otherwise be blamed on
    // the first test.
    void initTestCase() { QVERIFY(temporalesSueltos().isEmpty()); }
    // Runs after each test function has returned, when its environment is already destroyed, so it
    // also catches temporary files left by runs that were cancelled, closed or failed.
    void cleanup() { QVERIFY(temporalesSueltos().isEmpty()); }

    void fasesPermitidasYRechazadas_data()
    {
        QTest::addColumn<int>("desde");
        QTest::addColumn<int>("hacia");
        QTest::addColumn<bool>("permitido");
        using F = FaseMasiva;
        // The phases travel as plain integers because the table's columns are declared as int; the
        // test turns them back into the enum before asking.
        const auto fila = [](const char *n, F a, F b, bool ok) { QTest::newRow(n) << int(a) << int(b) << ok; };
        fila("prepara y genera", F::indexando, F::generando, true);
        fila("genera y guarda", F::generando, F::guardando, true);
        fila("guarda y termina", F::guardando, F::listo, true);
        fila("cancela al preparar", F::indexando, F::cancelado, true);
        fila("falla al guardar", F::guardando, F::error, true);
        // A retry starts over from gathering. The rows further down fix the other side of that
        // rule: an error cannot continue into generating, and a cancelled run cannot be retried.
        fila("reintenta tras error", F::error, F::indexando, true);
        fila("no salta a guardar", F::indexando, F::guardando, false);
        fila("no vuelve a generar", F::guardando, F::generando, false);
        fila("listo es final", F::listo, F::indexando, false);
        fila("cancelado no reintenta", F::cancelado, F::indexando, false);
        fila("error no sigue", F::error, F::generando, false);
    }
    void fasesPermitidasYRechazadas()
    {
        QFETCH(int, desde);
        QFETCH(int, hacia);
        QFETCH(bool, permitido);
        QCOMPARE(faseMasivaPuedePasar(FaseMasiva(desde), FaseMasiva(hacia)), permitido);
    }

    void itemsDeAmbosModos()
    {
        DocumentoExpediente voucher = DocumentoExpediente::fromJson(QJsonDocument::fromJson(kVoucherCompartido).object());
        // Differs from the voucher only in its spending label, so it is the same payment, 15,
        // charged to another expense.
        DocumentoExpediente otro = voucher;
        otro.economicoEspecifica = QStringLiteral("Combustible");
        DocumentoExpediente guia;
        guia.bloque = QStringLiteral("adjuntos");
        guia.titulo = QStringLiteral("Guía");
        const QList<DocumentosPackedExp> packed{{1, "EXP-1", "ACME", {voucher, guia}}, {2, "E-2", "", {otro}}};
        int cargas = 0;
        const dm::LoaderDe loader = [&cargas](const DocumentoExpediente &, qint64) -> FinanzasDocumentoLoader {
            ++cargas;
            return [] () -> QCoro::Task<std::optional<QByteArray>> { co_return std::nullopt; };
        };
        // One item per document per dossier: two from the first and one from the second make
        // three, even though two of them are the same payment.
        const QList<FinanzasDocumentoItem> porGasto = dm::armarPdfItems(packed, DocumentosDescargaArchivoMode::porAplicacionGasto, loader);
        QCOMPARE(porGasto.size(), 3);
        QCOMPARE(porGasto.at(0).tituloBanner, std::optional<QString>("Expediente: EXP-1"));
        QCOMPARE(porGasto.at(0).subtitulo, std::optional<QString>("ACME · Peaje Ancón"));
        // The guide has no spending label, so its subtitle is the client alone, with no dangling
        // separator.
        QCOMPARE(porGasto.at(1).subtitulo, std::optional<QString>("ACME"));
        QCOMPARE(porGasto.at(1).nombreArchivo, QStringLiteral("Guía.pdf"));
        // The id begins with the dossier and ends with the spending label, with empty places for
        // missing fields, so the same payment in two dossiers gets two different ids.
        QCOMPARE(porGasto.at(0).id, QStringLiteral("1|pagos|||15||Peaje Ancón"));
        // Both copies of payment 15 collapse into one item and the guide stays, so two remain. The
        // merged item names both dossiers and both spending labels, and since the second dossier's
        // client is empty, ACME appears once.
        const QList<FinanzasDocumentoItem> unicos = dm::armarPdfItems(packed, DocumentosDescargaArchivoMode::unicoPorArchivo, loader);
        QCOMPARE(unicos.size(), 2);
        QCOMPARE(unicos.at(0).tituloBanner, std::optional<QString>("Expedientes: EXP-1 · E-2"));
        QCOMPARE(unicos.at(0).subtitulo, std::optional<QString>("ACME · Rubros: Peaje Ancón · Combustible"));
        QCOMPARE(unicos.at(0).id, QStringLiteral("pago|ref:15|Expedientes: EXP-1 · E-2"));
        QCOMPARE(unicos.at(0).dialogGuardarTitulo, QStringLiteral("Guardar PDF"));
        QCOMPARE(dm::documentosUnicos(packed), 2);
        // Three items by expense plus two unique ones: a loader is requested once per resulting
        // item, and counting the unique documents requests none.
        QCOMPARE(cargas, 5);
    }

    void nombreDelArchivo()
    {
        // With no dossier there is nothing to fill the template with, so the fixed name is used.
        QCOMPARE(dm::nombreArchivoDescarga({}, {}, std::nullopt, "{codigo}"), QStringLiteral("documento.pdf"));
        DocumentoExpediente venta;
        venta.bloque = QStringLiteral("cpe_venta");
        venta.nombre = QStringLiteral("F001-77.pdf");
        DocumentoExpediente guia;
        guia.bloque = QStringLiteral("adjuntos");
        const QList<DocumentosPackedExp> packed{{9, "EXP-9", "ACME SAC", {guia, venta}}};
        // The code in the summary wins over the packed EXP-9, and both the space and the slash
        // turn into underscores.
        QCOMPARE(dm::nombreArchivoDescarga(packed, {resumen(9, "EXP 9/B")}, std::nullopt, "{codigo}"), QStringLiteral("EXP_9_B.pdf"));
        // The invoice number comes from the sales document although it is second in the list, and
        // its .pdf ending is dropped before the name is assembled.
        QCOMPARE(dm::nombreArchivoDescarga(packed, {}, QStringLiteral("Org"), "{empresa}-{factura}-{cliente}"),
                 QStringLiteral("Org-F001-77-ACME_SAC.pdf"));
        QCOMPARE(dm::etiquetaDe(resumen(31)), QStringLiteral("EXP-31"));
        // CON is a reserved device name on Windows, so it gets a leading underscore even though it
        // has an extension.
        QCOMPARE(dm::nombreSugerido("CON.pdf"), QStringLiteral("_CON.pdf"));
        // Only the last path component survives, so a suggested name cannot point into another
        // folder.
        QCOMPARE(dm::nombreSugerido("a/../b.pdf"), QStringLiteral("b.pdf"));
        // The stem is cut to 150 characters and the four of ".pdf" are kept, which gives 154;
        // cutting the whole string would lose the extension.
        QCOMPARE(dm::nombreSugerido(QString(500, 'x') + ".pdf").size(), 154);
        QCOMPARE(dm::nombreSugerido(".."), QStringLiteral("documento.pdf"));
        QCOMPARE(dm::textoGuardado("/a.pdf", 0), QStringLiteral("PDF: /a.pdf"));
        // One omitted document takes the singular wording, more than one the plural, and zero
        // leaves the sentence out.
        QCOMPARE(dm::textoGuardado("/a.pdf", 1), QStringLiteral("PDF: /a.pdf. 1 documento no se pudo incluir."));
        QCOMPARE(dm::textoGuardado("/a.pdf", 3), QStringLiteral("PDF: /a.pdf. 3 documentos no se pudieron incluir."));
    }

    // Two dossiers without shared files: no question, one PDF with every page, the flag set only meanwhile.
    void sinRepetidosSinPregunta()
    {
        Entorno e;
        e.fake.on("GET", rutaExpediente(1), FakeResponse::json(200, R"({"id_servicio": 1, "documentos": [
            {"bloque": "cpe_venta", "titulo": "Factura", "id_archivo": 11}]})"));
        e.fake.on("GET", rutaExpediente(2), FakeResponse::json(200, R"({"id_servicio": 2, "documentos": [
            {"bloque": "adjuntos", "tipo_doc": "otro", "titulo": "Guía", "id_archivo": 21}]})"));
        e.fake.on("GET", rutaDescarga(1), FakeResponse::text(200, pdfDePaginas(2)));
        e.fake.on("GET", rutaDescarga(2), FakeResponse::text(200, pdfDePaginas(1)));
        QSignalSpy bandera(&e.controller, &DocumentosServiciosController::changed);
        // The second dossier has no code, so its banner must fall back to EXP-2. The suggested
        // file name comes from the first one, with its space replaced.
        auto w = e.abrir({resumen(1, "EXP 1"), resumen(2)});
        QVERIFY(QTest::qWaitFor([&] { return w->done; }, 60000));
        QVERIFY(!e.pregunta());
        QVERIFY(!e.controller.descargaMasivaActiva());
        QCOMPARE(e.pedidoGuardar, QStringLiteral("Guardar expedientes (PDF)"));
        QCOMPARE(e.nombreSugerido, QStringLiteral("EXP_1.pdf"));
        QCOMPARE(e.extensiones, QStringList{"pdf"});
        // Two pages from the first dossier and one from the second.
        QCOMPARE(paginasDe(*e.guardarEn), 3);
        const QString texto = textoDe(*e.guardarEn);
        QVERIFY2(texto.contains(QStringLiteral("Expediente: EXP-2")), qPrintable(texto));
        QVERIFY(texto.contains(QStringLiteral("Expediente: EXP 1")));
        // Retried because the notice may appear slightly after the dialog's task has finished.
        QTRY_COMPARE_WITH_TIMEOUT(textoDeAviso(), QStringLiteral("PDF: ") + *e.guardarEn, 3000);
        // An empty path would make the next check pass without proving anything, so it is ruled
        // out first.
        QVERIFY(!e.temporalVisto.isEmpty());
        QVERIFY(!QFile::exists(e.temporalVisto));
    }

    // A voucher shared by two dossiers: the question says so; once per voucher gives one page set for both.
    void vouchersRepetidosPreguntan_data()
    {
        // Holds the object name of the option's row; the same name with "Radio" added finds its
        // radio button.
        QTest::addColumn<QString>("opcion");
        QTest::addColumn<int>("paginas");
        QTest::newRow("una vez por voucher") << "ArchivoModeUnico" << 1;
        QTest::newRow("una copia por gasto") << "ArchivoModePorGasto" << 2;
    }
    void vouchersRepetidosPreguntan()
    {
        QFETCH(QString, opcion);
        QFETCH(int, paginas);
        Entorno e;
        e.fake.on("GET", rutaExpediente(1), FakeResponse::json(200, R"({"id_servicio": 1, "codigo": "A", "documentos": [)" + kVoucherCompartido + "]}"));
        e.fake.on("GET", rutaExpediente(2), FakeResponse::json(200, R"({"id_servicio": 2, "codigo": "B", "documentos": [)" + kVoucherCompartido + "]}"));
        e.fake.on("GET", rutaDescarga(1), FakeResponse::text(200, pdfDePaginas(1)));
        e.fake.on("GET", rutaDescarga(2), FakeResponse::text(200, pdfDePaginas(1)));
        auto w = e.abrir({resumen(1, "A"), resumen(2, "B")});
        // Waits for the question and not for the end, since the run stays paused until someone
        // answers.
        QVERIFY(QTest::qWaitFor([&] { return e.pregunta() != nullptr; }, 10000));
        DocumentosDescargaMasivaDialog *d = e.dialogo();
        QVERIFY(d->preguntaAbierta());
        // While the question is open the dialog does not count as running, yet its phase is still
        // gathering: generation begins after the answer.
        QVERIFY(!d->corriendo());
        QCOMPARE(d->fase(), FaseMasiva::indexando);
        auto *texto = e.pregunta()->findChild<QLabel *>(QStringLiteral("ArchivoModeTexto"));
        QCOMPARE(texto->text(), QStringLiteral("Se detectaron 1 voucher repetido (mismo pago en varios gastos). Elegí cómo armar el PDF."));
        // The two subtitles show the outcome of each choice for one voucher in two dossiers: one
        // document when merged, two when copied per expense.
        QCOMPARE(e.pregunta()->findChild<QLabel *>(QStringLiteral("ArchivoModeUnicoSubtitulo"))->text(),
                 QStringLiteral("1 documento en el PDF"));
        QCOMPARE(e.pregunta()->findChild<QLabel *>(QStringLiteral("ArchivoModePorGastoSubtitulo"))->text(),
                 QStringLiteral("2 documentos en el PDF"));
        QVERIFY(e.pregunta()->findChild<QRadioButton *>(QStringLiteral("ArchivoModeUnicoRadio"))->isChecked());
        saveSnapshotsInThemes(e.pregunta()->findChild<QWidget *>(QStringLiteral("DocumentosDescargaArchivoMode")),
                              QStringLiteral("documentos_descarga_pregunta"), {});
        e.fotos(QStringLiteral("DocumentosDescargaArchivoModeRoute"), QStringLiteral("documentos_descarga_pregunta_ventana"));
        QWidget *fila = e.pregunta()->findChild<QWidget *>(opcion);
        // The click goes to the row near its top edge, not to the radio button, so it proves that
        // the row itself selects the option.
        QTest::mouseClick(fila, Qt::LeftButton, {}, QPoint(fila->width() / 2, 4));
        QVERIFY(e.pregunta()->findChild<QRadioButton *>(opcion + QStringLiteral("Radio"))->isChecked());
        // Counts the checked buttons across the question, because choosing one row has to clear
        // the other.
        const QList<QRadioButton *> radios = e.pregunta()->findChildren<QRadioButton *>();
        QCOMPARE(std::count_if(radios.cbegin(), radios.cend(), [](const QRadioButton *r) { return r->isChecked(); }), 1);
        QTest::mouseClick(e.pregunta()->findChild<QPushButton *>(QStringLiteral("ArchivoModeContinuar")), Qt::LeftButton);
        QVERIFY(QTest::qWaitFor([&] { return w->done; }, 60000));
        QCOMPARE(paginasDe(*e.guardarEn), paginas);
        // The joint banner exists only when the voucher is merged; with one copy per expense each
        // page set belongs to a single dossier.
        if (paginas == 1)
            QVERIFY(textoDe(*e.guardarEn).contains(QStringLiteral("Expedientes: A · B")));
    }

    void sinDocumentosYReintentar()
    {
        Entorno e;
        // The dossier does have a document, but its block is not among those requested, so the
        // filter leaves nothing and the run ends in error.
        e.fake.on("GET", rutaExpediente(1), FakeResponse::json(200, R"({"id_servicio": 1, "documentos": [{"bloque": "cobros"}]})"));
        auto w = e.abrir({resumen(1)});
        DocumentosDescargaMasivaDialog *d = nullptr;
        // The dialog is fetched inside the wait because it may not exist at the first tries; the
        // null check guards those.
        QVERIFY(QTest::qWaitFor([&] { d = e.dialogo(); return d && d->fase() == FaseMasiva::error; }, 10000));
        QCOMPARE(d->errorTexto(), std::optional<QString>("Sin documentos con los filtros actuales."));
        QCOMPARE(d->botonPrincipal()->text(), QStringLiteral("Cerrar"));
        QVERIFY(d->botonReintentar()->isVisible());
        QVERIFY(!e.controller.descargaMasivaActiva());
        e.fotos(QStringLiteral("DocumentosDescargaMasivaRoute"), QStringLiteral("documentos_descarga_masiva_error"));
        QTest::mouseClick(d->botonReintentar(), Qt::LeftButton);
        QVERIFY(QTest::qWaitFor([&] { return d->fase() == FaseMasiva::error && !d->corriendo(); }, 10000));
        // The dossier was kept: the retry asked nothing again.
        QCOMPARE(e.fake.requestsTo("GET", rutaExpediente(1)).size(), 1);
        QTest::mouseClick(d->botonPrincipal(), Qt::LeftButton);
        QVERIFY(QTest::qWaitFor([&] { return w->done; }, 5000));
    }

    void falloDeExpedienteConSuTexto()
    {
        Entorno e;
        // The detail sent by the service must reach the user unchanged, not be replaced by a
        // general message.
        e.fake.on("GET", rutaExpediente(1), FakeResponse::json(404, R"({"detail": "Servicio no encontrado"})"));
        auto w = e.abrir({resumen(1)});
        DocumentosDescargaMasivaDialog *d = nullptr;
        QVERIFY(QTest::qWaitFor([&] { d = e.dialogo(); return d && d->fase() == FaseMasiva::error; }, 10000));
        QCOMPARE(d->errorTexto(), std::optional<QString>("Servicio no encontrado"));
        QTest::mouseClick(d->botonPrincipal(), Qt::LeftButton);
        QVERIFY(QTest::qWaitFor([&] { return w->done; }, 5000));
    }

    // A refused download and a looping PDF are left out and counted in the warning.
    void omitidosEnElAviso()
    {
        Entorno e;
        e.fake.on("GET", rutaExpediente(1), FakeResponse::json(200, R"({"id_servicio": 1, "codigo": "A", "documentos": [
            {"bloque": "cpe_venta", "titulo": "F", "id_archivo": 1}, {"bloque": "cpe_venta", "titulo": "G", "id_archivo": 2},
            {"bloque": "cpe_venta", "titulo": "H", "id_archivo": 3}]})"));
        // The list is served in order to successive requests on one path: a refusal, a PDF that
        // cannot be drawn, and a good one. Neither failure stops the run, so one page is saved and
        // two are reported.
        e.fake.on("GET", rutaDescarga(1), QList<FakeResponse>{FakeResponse::text(404, "no"), FakeResponse::text(200, test_support::loopingPageTreePdf()),
                                                             FakeResponse::text(200, pdfDePaginas(1))});
        auto w = e.abrir({resumen(1, "A")});
        QVERIFY(QTest::qWaitFor([&] { return w->done; }, 60000));
        QCOMPARE(paginasDe(*e.guardarEn), 1);
        QTRY_COMPARE_WITH_TIMEOUT(textoDeAviso(), QStringLiteral("PDF: %1. 2 documentos no se pudieron incluir.").arg(*e.guardarEn), 3000);
    }

    // Every cancel point ends in "Cancelado" with nothing written and no request after it.
    void cancelarAlReunir()
    {
        Entorno e;
        // Holding the first dossier's answer freezes the run while it is gathering, so the cancel
        // lands at a known point. The second dossier is answerable and would be requested if the
        // loop went on.
        e.fake.on("GET", rutaExpediente(1), FakeResponse::json(200, R"({"id_servicio": 1})").heldBack());
        e.fake.on("GET", rutaExpediente(2), FakeResponse::json(200, R"({"id_servicio": 2})"));
        auto w = e.abrir({resumen(1), resumen(2)});
        QVERIFY(QTest::qWaitFor([&] { return e.fake.heldCount() == 1; }, 10000));
        DocumentosDescargaMasivaDialog *d = e.dialogo();
        QVERIFY(e.controller.descargaMasivaActiva());
        // The progress text uses the fallback label, as this summary has no code.
        QCOMPARE(d->actual(), std::optional<QString>("EXP-1"));
        e.fotos(QStringLiteral("DocumentosDescargaMasivaRoute"), QStringLiteral("documentos_descarga_masiva_preparando"));
        // The main button cancels while a run is active and closes the dialog once it has ended;
        // the last click of this test is on the same button.
        QTest::mouseClick(d->botonPrincipal(), Qt::LeftButton);
        QVERIFY(QTest::qWaitFor([&] { return d->fase() == FaseMasiva::cancelado; }, 3000));
        QVERIFY(!d->corriendo());
        QVERIFY(!e.controller.descargaMasivaActiva());
        QCOMPARE(d->botonPrincipal()->text(), QStringLiteral("Cerrar"));
        e.fotos(QStringLiteral("DocumentosDescargaMasivaRoute"), QStringLiteral("documentos_descarga_masiva_cancelado"));
        // The late answer arrives after the cancel. The short wait gives a loop that wrongly
        // resumed the time to request the second dossier, which the next check would catch.
        e.fake.releaseHeld();
        QTest::qWait(50);
        QVERIFY(e.fake.requestsTo("GET", rutaExpediente(2)).isEmpty());
        QVERIFY(!QFile::exists(*e.guardarEn));
        QTest::mouseClick(d->botonPrincipal(), Qt::LeftButton);
        QVERIFY(QTest::qWaitFor([&] { return w->done; }, 5000));
    }

    void cancelarDuranteUnaDescarga()
    {
        Entorno e;
        e.fake.on("GET", rutaExpediente(1), FakeResponse::json(200, R"({"id_servicio": 1, "documentos": [
            {"bloque": "cpe_venta", "titulo": "F", "id_archivo": 1}, {"bloque": "cpe_venta", "titulo": "G", "id_archivo": 2}]})"));
        e.fake.on("GET", rutaDescarga(1), FakeResponse::text(200, pdfDePaginas(1)).heldBack());
        auto w = e.abrir({resumen(1)});
        QVERIFY(QTest::qWaitFor([&] { return e.fake.heldCount() == 1; }, 10000));
        DocumentosDescargaMasivaDialog *d = e.dialogo();
        QCOMPARE(d->fase(), FaseMasiva::generando);
        e.fotos(QStringLiteral("DocumentosDescargaMasivaRoute"), QStringLiteral("documentos_descarga_masiva_generando"));
        QTest::mouseClick(d->botonPrincipal(), Qt::LeftButton);
        // At once: the held download is aborted, not waited out.
        QVERIFY(QTest::qWaitFor([&] { return d->fase() == FaseMasiva::cancelado; }, 2000));
        // The dossier lists two documents, so a count of one shows that the second was not
        // requested after the cancel.
        QCOMPARE(e.fake.requestsTo("GET", rutaDescarga(1)).size(), 1);
        QVERIFY(!QFile::exists(*e.guardarEn));
        // The aborted download must give back its place, or later downloads would find fewer free.
        QCOMPARE(e.controller.descargasActivas(), 0);
        QTest::mouseClick(d->botonPrincipal(), Qt::LeftButton);
        QVERIFY(QTest::qWaitFor([&] { return w->done; }, 5000));
    }

    void cancelarPreguntaOGuardado_data()
    {
        QTest::addColumn<bool>("enLaPregunta");
        QTest::newRow("la pregunta") << true;
        QTest::newRow("el guardado") << false;
    }
    void cancelarPreguntaOGuardado()
    {
        QFETCH(bool, enLaPregunta);
        Entorno e;
        // With no path the picker answers as if the user had cancelled, which is the second case;
        // in the first the picker is not reached.
        e.guardarEn.reset();
        // The voucher is repeated within one dossier, which is enough to bring up the question.
        e.fake.on("GET", rutaExpediente(1), FakeResponse::json(200, R"({"id_servicio": 1, "documentos": [)" + kVoucherCompartido + "," + kVoucherCompartido + "]}"));
        e.fake.on("GET", rutaDescarga(1), FakeResponse::text(200, pdfDePaginas(1)));
        auto w = e.abrir({resumen(1)});
        QVERIFY(QTest::qWaitFor([&] { return e.pregunta() != nullptr; }, 10000));
        QTest::mouseClick(e.pregunta()->findChild<QPushButton *>(enLaPregunta ? QStringLiteral("ArchivoModeCancelar")
                                                                                : QStringLiteral("ArchivoModeContinuar")),
                          Qt::LeftButton);
        DocumentosDescargaMasivaDialog *d = e.dialogo();
        QVERIFY(QTest::qWaitFor([&] { return d->fase() == FaseMasiva::cancelado; }, 60000));
        // Cancelling at the question comes before any download. Continuing keeps the preselected
        // merged mode, so the two copies cost a single request.
        QCOMPARE(e.fake.requestsTo("GET", rutaDescarga(1)).size(), enLaPregunta ? 0 : 1);
        // The recorded title stays empty only when the run ended before asking where to save, so
        // this tells the two cancel points apart.
        QCOMPARE(e.pedidoGuardar.isEmpty(), enLaPregunta);
        QVERIFY(!e.controller.descargaMasivaActiva());
        QVERIFY(QDir(e.carpeta.path()).entryList(QDir::Files).isEmpty());
        QTest::mouseClick(d->botonPrincipal(), Qt::LeftButton);
        QVERIFY(QTest::qWaitFor([&] { return w->done; }, 5000));
    }

    // Closing mid-run stops it: the flag clears, the held request ends, no file is left.
    void cerrarDuranteLaCorrida()
    {
        Entorno e;
        e.fake.on("GET", rutaExpediente(1), FakeResponse::json(200, R"({"id_servicio": 1, "documentos": [
            {"bloque": "cpe_venta", "titulo": "F", "id_archivo": 1}]})"));
        e.fake.on("GET", rutaDescarga(1), FakeResponse::text(200, pdfDePaginas(1)).heldBack());
        auto w = e.abrir({resumen(1)});
        QVERIFY(QTest::qWaitFor([&] { return e.fake.heldCount() == 1; }, 10000));
        QVERIFY(e.controller.descargaMasivaActiva());
        auto *route = e.ventana.findChild<ModalPanelRoute *>(QStringLiteral("DocumentosDescargaMasivaRoute"));
        // A tap outside the panel does not close it.
        QTest::mouseClick(route, Qt::LeftButton, {}, QPoint(5, 5));
        QTest::qWait(20);
        QVERIFY(!w->done);
        // Closes the route from code in the middle of a download, without going through the cancel
        // button.
        route->done(0);
        QVERIFY(QTest::qWaitFor([&] { return w->done; }, 5000));
        QVERIFY(!e.controller.descargaMasivaActiva());
        // Polled instead of checked at once, since the aborted download and the removal of the
        // temporary file may finish after the dialog's own task.
        QVERIFY(QTest::qWaitFor([&] { return temporalesSueltos().isEmpty() && e.controller.descargasActivas() == 0; }, 5000));
        QVERIFY(!QFile::exists(*e.guardarEn));
    }

    // The real renderer: a PDF whose page tree loops ends within its deadline,
    // frees the render place and is not kept; the next document still draws.
    void pdfEnBucleLiberaElRender()
    {
        Entorno e;
        e.fake.on("GET", rutaDescarga(1), FakeResponse::text(200, test_support::loopingPageTreePdf()));
        e.fake.on("GET", rutaDescarga(2), FakeResponse::text(200, pdfDePaginas(1)));
        DocumentoExpediente a;
        a.bloque = QStringLiteral("cpe_venta");
        a.idArchivo = 1;
        DocumentoExpediente b = a;
        b.idArchivo = 2;
        // Both thumbnails are requested before either is awaited, so the good document has to
        // finish while the looping one is also being handled.
        auto bucle = startWatched(e.controller.thumbnailDocumento(a, 1));
        auto bueno = startWatched(e.controller.thumbnailDocumento(b, 2));
        QVERIFY(QTest::qWaitFor([&] { return bucle->done && bueno->done; }, 30000));
        QVERIFY(!bucle->error);
        // The outer value says that the task finished and the inner one is the image. A failed
        // drawing is an empty result, not an error.
        QCOMPARE(*bucle->value, std::nullopt);
        QVERIFY(!bueno->error);
        QVERIFY(bueno->value->has_value());
        // The first dereference reaches the task's result and the second the image bytes.
        // Thumbnails are limited to 120 pixels in width.
        QVERIFY(QImage::fromData(**bueno->value).width() <= 120);
        QCOMPARE(e.controller.rasterActivos(), 0);
        // Asking again for the failed document must download it again; a remembered failure would
        // leave the count at one instead of two.
        auto otraVez = startWatched(e.controller.thumbnailDocumento(a, 1));
        QVERIFY(QTest::qWaitFor([&] { return otraVez->done; }, 30000));
        QCOMPARE(e.fake.requestsTo("GET", rutaDescarga(1)).size(), 2);
    }

    // A write that fails ends in error with its text; the temporary file goes.
    void falloAlGuardar()
    {
        Entorno e;
        // The parent folder does not exist, so the PDF is generated normally and the failure comes
        // at the final write.
        e.guardarEn = e.carpeta.filePath(QStringLiteral("no-existe/salida.pdf"));
        e.fake.on("GET", rutaExpediente(1), FakeResponse::json(200, R"({"id_servicio": 1, "documentos": [
            {"bloque": "cpe_venta", "titulo": "F", "id_archivo": 1}]})"));
        e.fake.on("GET", rutaDescarga(1), FakeResponse::text(200, pdfDePaginas(1)));
        auto w = e.abrir({resumen(1)});
        DocumentosDescargaMasivaDialog *d = nullptr;
        QVERIFY(QTest::qWaitFor([&] { d = e.dialogo(); return d && d->fase() == FaseMasiva::error; }, 60000));
        QVERIFY(d->errorTexto());
        // The user should read a message, not the name of an exception type carried over from the
        // failing layer.
        QVERIFY(!d->errorTexto()->contains(QStringLiteral("Exception")));
        QVERIFY(!e.controller.descargaMasivaActiva());
        QTest::mouseClick(d->botonPrincipal(), Qt::LeftButton);
        QVERIFY(QTest::qWaitFor([&] { return w->done; }, 5000));
    }
};

KORVAN_UI_TEST_MAIN(TstDocumentosDescargaMasiva)

} // namespace tst_documentos_descarga_masiva

#include "tst_documentos_descarga_masiva.moc"
