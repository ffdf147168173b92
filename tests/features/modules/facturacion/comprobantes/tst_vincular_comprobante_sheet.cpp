/*
 * Drives two sheets against a fake HTTP service: one links a service to a comprobante and attaches
 * its PDF and XML, the other shows an already registered one and lets files be added. Each test
 * scripts the answers first, opens a sheet, picks files through a replaced file chooser, clicks,
 * and then checks the toast, the value handed to the close callback and the requests the service
 * received. The chooser, the navigator host and the toast window are process-wide, so Entorno sets
 * them up and clears them for each test. Network answers arrive through the event loop, so results
 * are polled for with the QTRY macros before plain comparisons follow.
 */
#include "core/formatting/app_format.h"
#include "core/ui/app_navigator.h"
#include "core/ui/local_document_picker.h"
#include "core/ui/mireth_feedback.h"
#include "core/ui/mireth_toast.h"
#include "fake_service.h"
#include "features/modules/comprobantes/api/comprobantes_api.h"
#include "features/modules/facturacion/ui/emision/vincular_comprobante_servicio_sheet.h"
#include "features/modules/facturacion/ui/facturar/registrado_externo_comprobante_panel.h"
#include "features/modules/facturacion/ui/facturar/registrado_externo_detalle_sheet.h"
#include "features/modules/facturacion/ui/shared/facturacion_archivos_ui.h"
#include "features/modules/navigation/controllers/shell_variant_notifier.h"
#include "features/modules/navigation/providers/modules_providers.h"
#include "multipart_parts.h"
#include "routes/comprobantes_routes.h"
#include "routes/facturacion_routes.h"
#include "services/storage/storage_service.h"
#include "signed_in_screen_fixture.h"
#include "snapshot.h"
#include "task_runner.h"
#include "temp_preferences.h"
#include "theme_test_support.h"
#include "ui_test_main.h"
#include "widgets/module_sheet_fields.h"

#include <QBuffer>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include <memory>

namespace tst_vincular_comprobante_sheet {

using namespace test_routes;
using namespace test_support;

namespace {

// Base path for service 41. The id has to agree with idServicio in servicio() and in the detail
// tests, or the sheets would ask for paths that have no scripted answer.
const QString kServicio = servicioFacturacionPath(41);

// The plain success answer for the calls whose body no test looks at, such as the link and attach
// posts.
FakeResponse ok()
{
    return FakeResponse::json(200, "{\"ok\":true}");
}

// A signed-in login against the fake service, with a window for the toasts.
struct Entorno : SignedInScreenFixture
{
    // The fixture's service, by the name these tests give it.
    FakeService &fake = service;
    ShellVariantNotifier variant;
    QWidget window;

    // The upload limit can be shortened for the one row whose answer never arrives; the other
    // tests keep the API's own limit.
    explicit Entorno(std::chrono::milliseconds plazoSubidas = ComprobantesApi::kDeadline)
    {
        // The factory captures the limit by value because it can run after this constructor has
        // returned, when the parameter is gone.
        providers.provide<ComprobantesApi>([plazoSubidas](ModulesProviders &p) {
            return std::make_unique<ComprobantesApi>(p.baseUrl(), p.getToken(), p.getOrgId(), plazoSubidas);
        });
        // An empty list for the pending services, so that a test need not script that request
        // itself.
        fake.on("GET", kFacturacionServiciosPendientes, FakeResponse::json(200, "[]"));
        // The toast host, as the program has it.
        auto *layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        pages = new PageHost;
        pages->push(new QWidget);
        layout->addWidget(pages);
        // Both registrations hold plain pointers into this object, which is why the destructor
        // takes them back.
        AppNavigator::setHost(pages);
        AppMessenger::setWindow(&window);
        window.resize(900, 900);
        window.show();
    }
    // Runs before the members are destroyed, so the window and the page host still exist while
    // they are being unregistered. Resetting the chooser keeps a file picked in one test from
    // answering a dialog in the next.
    ~Entorno()
    {
        setLocalDocumentFileChooserForTests({});
        AppMessenger::clearWindow(&window);
        AppNavigator::clearHost(pages);
    }
    // Owned by the window, which becomes its parent when the layout takes it in; it must not be
    // deleted here.
    PageHost *pages = nullptr;
    FacturacionSheetScopeBag bag() { return captureFacturacionSheetScope(providers, variant); }
    // Paths of the POST requests only, in the order the service recorded them. Reads are left out,
    // so a test can compare the whole sequence of writes, and an empty list proves that nothing
    // was written.
    QList<QString> posts() const
    {
        QList<QString> out;
        for (const FakeRequest &r : fake.requests())
            if (r.method == "POST")
                out << r.path;
        return out;
    }
};

// A pending service whose total, 1180, equals that of the candidate in kUnCandidato and whose
// default date falls in the same period, 202601. The document and the date are parameters because
// the manual and snapshot tests vary them.
FacturacionPendiente servicio(const QString &documento = QStringLiteral("20123456789"),
                              const QString &fechaGuia = QStringLiteral("2026-01-15"))
{
    FacturacionPendiente s;
    s.idServicio = 41;
    s.codigo = QStringLiteral("SRV-0041");
    s.clienteNombre = QStringLiteral("Transportes Andinos S.A.C.");
    s.clienteDocumento = documento;
    s.total = Decimal::fromInteger(1180);
    s.fechaGuiaRemision = fechaGuia;
    return s;
}

// The next file dialog answers with this file.
void elegirArchivo(const QString &nombre, const QByteArray &bytes)
{
    PlatformFile file;
    file.name = nombre;
    file.bytes = bytes;
    // The chooser stays installed: later dialogs get this same file until another call replaces it
    // or Entorno is destroyed. It therefore has to be set before each click that opens a dialog.
    // The lambda keeps its own copy of the file, since the local one ends with this function.
    setLocalDocumentFileChooserForTests(
        [file](QWidget *, const QString &) { return std::optional<PlatformFile>(file); });
}

// A really encoded picture, not just a PNG name, because the sheet has to decode it to turn it
// into a PDF page.
QByteArray pngBytes()
{
    QImage image(60, 80, QImage::Format_RGB32);
    image.fill(Qt::white);
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return out;
}

// Plain ASCII with an XML declaration, so the test can demand that exactly these bytes are found
// in the upload.
QByteArray xmlBytes()
{
    return QByteArrayLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?><Invoice><ID>F001-45</ID></Invoice>");
}

// Empty while no toast is up, which lets a QTRY comparison keep polling without touching a null
// pointer. An expected empty text would therefore also match having no toast.
QString toast()
{
    MirethFloatingToast *t = MirethFeedback::currentToast();
    return t ? t->message() : QString();
}

// A body that is not a JSON object gives an empty object, so a bad request shows up as a failed
// comparison. Key order plays no part here.
QJsonObject cuerpo(const FakeRequest &r)
{
    return QJsonDocument::fromJson(r.body).object();
}

// Climbs from the line edit to the nearest labelled field around it, which is the one that holds
// the error text. The marker returned at the end keeps "not inside a labelled field" apart from
// "no error", which is an empty string.
QString errorDe(QLineEdit *field)
{
    for (QWidget *w = field; w; w = w->parentWidget())
        if (auto *labeled = qobject_cast<KorvanLabeledField *>(w))
            return labeled->errorText();
    return QStringLiteral("<no field>");
}

// The value of a detail row now on screen; empty while there is none.
QString valorFila(QWidget *root, const QString &name)
{
    // Several widgets can carry the same name while rows are being rebuilt, so the first one not
    // hidden within root wins. The text is read from the row's "valor" property and not from its
    // labels.
    for (QWidget *w : root->findChildren<QWidget *>(name))
        if (w->isVisibleTo(root))
            return w->property("valor").toString();
    return {};
}

// Null when no button has that name. The callers click the result directly, so the name must exist
// in the sheet at that moment.
QPushButton *boton(QWidget *root, const QString &name)
{
    return root->findChild<QPushButton *>(name);
}

// One candidate complete with series and number, the case in which the sheet selects by itself.
// Its id_row, 7, is what the link request must send back.
const char *kUnCandidato = "{\"periodo\":\"202601\",\"tipo_sugerido\":\"01\",\"items\":[{\"id_row\":7,"
                           "\"tipo_comprobante\":\"01\",\"serie\":\"F001\",\"numero\":\"45\","
                           "\"numero_completo\":\"F001-00000045\",\"total\":1180,\"moneda\":\"PEN\"}]}";

} // namespace

// Qt Test runs the private slots in the order declared here. A slot ending in _data is not a test:
// it fills the rows for the slot of the same name, which then runs once per row.
class TstVincularComprobanteSheet : public QObject
{
    Q_OBJECT
private slots:
    void vinculaAdjuntaYCompleta();
    void falloTrasElVinculo_data();
    void falloTrasElVinculo();
    void manualValidaYVinculaPorDatos();
    void errorDeCargaYZipSinXml();
    void detalleSincronizaYSubeXml_data();
    void detalleSincronizaYSubeXml();
    void detalleSinServicio();
    void snapshots();
};

void TstVincularComprobanteSheet::vinculaAdjuntaYCompleta()
{
    Entorno env;
    env.fake.on("GET", kServicio + QStringLiteral("/candidatos-libro"), FakeResponse::json(200, kUnCandidato));
    env.fake.on("POST", kServicio + QStringLiteral("/vincular-libro"), ok());
    // Held back so that the test can look at the sheet in the middle of an upload; the post stays
    // unanswered until releaseHeld().
    env.fake.on("POST", kComprobantesAdjunto, FakeResponse::json(200, "{\"id_archivo\":31}").heldBack());
    env.fake.on("POST", kServicio + QStringLiteral("/adjuntar-pdf"), ok());
    // The id is written as 32.0 on purpose: a whole number in decimal form must be accepted and
    // passed on as 32.
    env.fake.on("POST", kComprobantesXmlFiscal, FakeResponse::json(200, "{\"id_archivo\":32.0}"));
    env.fake.on("POST", kServicio + QStringLiteral("/adjuntar-xml"), ok());

    // The outer optional tells whether the callback has run at all, the inner one is the value it
    // was given. With a single optional, a sheet closed without a result would look like one still
    // open.
    std::optional<std::optional<VincularComprobanteResult>> respuesta;
    VincularComprobanteServicioSheet *sheet = nullptr;
    // A QPointer turns null if the dialog is deleted, so the check after Escape fails cleanly
    // should the dialog have closed.
    const QPointer<ModuleSheetDialog> dialog = VincularComprobanteServicioSheet::show(
        &env.window, servicio(), env.bag(), [&](std::optional<VincularComprobanteResult> r) { respuesta = r; },
        &sheet);
    QVERIFY(dialog && sheet);
    QTRY_VERIFY(!sheet->form().cargando());
    // One candidate with its number: chosen at once, confirmable at once.
    QVERIFY(sheet->form().seleccion());
    QCOMPARE(sheet->primaryButton()->text(), QStringLiteral("Vincular comprobante"));
    QVERIFY(sheet->primaryButton()->isEnabled());
    QCOMPARE(sheet->serieField()->text(), QStringLiteral("F001"));

    // A picture for the PDF, and an XML.
    elegirArchivo(QStringLiteral("foto.png"), pngBytes());
    boton(sheet, QStringLiteral("vincularElegirPdf"))->click();
    QTRY_VERIFY(sheet->tienePdfPendiente());
    elegirArchivo(QStringLiteral("factura.xml"), xmlBytes());
    boton(sheet, QStringLiteral("vincularElegirXml"))->click();
    QTRY_VERIFY(sheet->tieneXmlPendiente());

    sheet->primaryButton()->click();
    // One held request means the link has been answered and the PDF upload is now waiting.
    QTRY_COMPARE(env.fake.heldCount(), 1);
    // Not dismissed while the upload runs.
    QVERIFY(sheet->busy());
    QTest::keyClick(dialog, Qt::Key_Escape);
    QVERIFY(dialog && dialog->isVisible());
    // Exactly one request was parked; the rest of the chain runs once it is answered.
    QCOMPARE(env.fake.releaseHeld(), 1);
    QTRY_VERIFY(respuesta.has_value());
    QCOMPARE(*respuesta, std::optional<VincularComprobanteResult>(VincularComprobanteResult::completo()));
    QTRY_COMPARE_WITH_TIMEOUT(toast(), QStringLiteral("Comprobante vinculado con PDF y XML."), 10000);

    // The link goes first, then each document is uploaded and attached before the next one starts,
    // PDF ahead of XML. An attach call needs the id its upload returned, so these pairs cannot be
    // swapped.
    QCOMPARE(env.posts(), (QList<QString>{kServicio + QStringLiteral("/vincular-libro"), kComprobantesAdjunto,
                                          kServicio + QStringLiteral("/adjuntar-pdf"), kComprobantesXmlFiscal,
                                          kServicio + QStringLiteral("/adjuntar-xml")}));
    QCOMPARE(cuerpo(env.fake.requestsTo("POST", kServicio + QStringLiteral("/vincular-libro")).first()),
             (QJsonObject{{"id_row_conta_sire_ventas", 7}}));
    // The 31 comes from the answer to the PDF upload, and the 32 below from the XML upload; mixing
    // them up would attach the wrong file.
    QCOMPARE(cuerpo(env.fake.requestsTo("POST", kServicio + QStringLiteral("/adjuntar-pdf")).first()),
             (QJsonObject{{"id_archivo", 31}}));
    QCOMPARE(cuerpo(env.fake.requestsTo("POST", kServicio + QStringLiteral("/adjuntar-xml")).first()),
             (QJsonObject{{"id_archivo", 32}}));
    // The picture went up as a one-page PDF under a name of its own; the XML as picked.
    const FakeRequest pdf = env.fake.requestsTo("POST", kComprobantesAdjunto).first();
    const QStringList partes = multipartParts(pdf);
    QCOMPARE(partes.size(), 1);
    // The digits change from run to run, so only the shape of the name is checked, together with
    // the content type.
    QVERIFY2(QRegularExpression(QStringLiteral("^file=comprobante_\\d{13}\\.pdf \\(application/pdf\\)$"))
                 .match(partes.first())
                 .hasMatch(),
             qPrintable(partes.first()));
    // The PDF header inside the body shows that the picture was converted and not merely renamed.
    QVERIFY(pdf.body.contains("%PDF-"));
    const FakeRequest xml = env.fake.requestsTo("POST", kComprobantesXmlFiscal).first();
    QCOMPARE(multipartParts(xml), QStringList{QStringLiteral("file=factura.xml (application/xml)")});
    QVERIFY(xml.body.contains(xmlBytes()));
    // Multipart uploads must carry the login's token just as the JSON calls do.
    QCOMPARE(xml.header("authorization"), QByteArray("Bearer acc"));
}

// The two lists are the answers to successive uploads: the first for the failing attempt, the next
// for the retry. A list with one entry has to serve every call, as in the XML row, where the PDF
// is uploaded twice. The last column counts the PDF attach calls already made when the first
// attempt fails.
void TstVincularComprobanteSheet::falloTrasElVinculo_data()
{
    QTest::addColumn<QList<FakeResponse>>("pdf");
    QTest::addColumn<QList<FakeResponse>>("xmlSubida");
    QTest::addColumn<bool>("conPlazoCorto");
    QTest::addColumn<QString>("mensaje");
    QTest::addColumn<int>("pdfAdjuntadosAlFallar");

    const FakeResponse pdfOk = FakeResponse::json(200, "{\"id_archivo\":31}");
    const FakeResponse xmlOk = FakeResponse::json(200, "{\"id_archivo\":32}");
    QTest::newRow("PDF refused after the link")
        << QList<FakeResponse>{FakeResponse::text(500, "boom"), pdfOk} << QList<FakeResponse>{xmlOk} << false
        << "Error subiendo adjunto (500): boom" << 0;
    // The only row where the PDF is already attached at the time of the failure, hence the 1. The
    // server's body is shown in the message as it came.
    QTest::newRow("XML refused after the PDF")
        << QList<FakeResponse>{pdfOk}
        << QList<FakeResponse>{FakeResponse::json(422, "{\"detail\":\"XML inválido\"}"), xmlOk} << false
        << QString::fromUtf8("Error subiendo XML (422): {\"detail\":\"XML inválido\"}") << 1;
    QTest::newRow("PDF upload cut by its deadline")
        << QList<FakeResponse>{FakeResponse::never(), pdfOk} << QList<FakeResponse>{xmlOk} << true
        << "El servidor tardó demasiado en responder. Intentá de nuevo." << 0;
    // A 200 status is not enough: without an id there is nothing to attach, so the sheet treats
    // the answer as a failed upload.
    QTest::newRow("upload answer without id_archivo")
        << QList<FakeResponse>{FakeResponse::json(200, "{\"nombre\":\"a.pdf\"}"), pdfOk}
        << QList<FakeResponse>{xmlOk} << false << "Upload sin id_archivo" << 0;
}

void TstVincularComprobanteSheet::falloTrasElVinculo()
{
    QFETCH(QList<FakeResponse>, pdf);
    QFETCH(QList<FakeResponse>, xmlSubida);
    QFETCH(bool, conPlazoCorto);
    QFETCH(QString, mensaje);
    QFETCH(int, pdfAdjuntadosAlFallar);

    // A short limit only where the answer never comes; short, yet long enough
    // for the retry's upload that does answer on a loaded machine.
    Entorno env(conPlazoCorto ? std::chrono::milliseconds(2500) : ComprobantesApi::kDeadline);
    env.fake.on("GET", kServicio + QStringLiteral("/candidatos-libro"), FakeResponse::json(200, kUnCandidato));
    env.fake.on("POST", kServicio + QStringLiteral("/vincular-libro"), ok());
    env.fake.on("POST", kComprobantesAdjunto, pdf);
    env.fake.on("POST", kServicio + QStringLiteral("/adjuntar-pdf"), ok());
    env.fake.on("POST", kComprobantesXmlFiscal, xmlSubida);
    env.fake.on("POST", kServicio + QStringLiteral("/adjuntar-xml"), ok());

    std::optional<std::optional<VincularComprobanteResult>> respuesta;
    VincularComprobanteServicioSheet *sheet = nullptr;
    VincularComprobanteServicioSheet::show(&env.window, servicio(), env.bag(),
                                           [&](std::optional<VincularComprobanteResult> r) { respuesta = r; }, &sheet);
    QTRY_VERIFY(!sheet->form().cargando());
    // These bytes are no complete document, but they begin with the PDF signature, and that is
    // enough for the sheet to take the file.
    elegirArchivo(QStringLiteral("factura.pdf"), QByteArrayLiteral("%PDF-1.4\n%fake\n"));
    boton(sheet, QStringLiteral("vincularElegirPdf"))->click();
    QTRY_VERIFY(sheet->tienePdfPendiente());
    elegirArchivo(QStringLiteral("factura.xml"), xmlBytes());
    boton(sheet, QStringLiteral("vincularElegirXml"))->click();
    QTRY_VERIFY(sheet->tieneXmlPendiente());

    sheet->primaryButton()->click();
    // The wait must outlast the short upload limit of 2.5 seconds, after which the message of the
    // deadline row appears.
    QTRY_COMPARE_WITH_TIMEOUT(toast(), mensaje, 10000);
    // The callback has not run, so the sheet is still open and can be used for the retry.
    QVERIFY(!respuesta);
    QVERIFY(!sheet->busy());
    // The link stays made: the sheet now only completes the documents.
    QVERIFY(sheet->form().yaVinculado());
    QCOMPARE(sheet->primaryButton()->text(), QStringLiteral("Completar vinculación"));
    QCOMPARE(sheet->secondaryButton()->text(), QStringLiteral("Cerrar"));
    // Both files are kept, including a PDF that was already attached, so the retry needs no new
    // pick.
    QVERIFY(sheet->tienePdfPendiente() && sheet->tieneXmlPendiente());
    QCOMPARE(env.fake.requestsTo("POST", kServicio + QStringLiteral("/adjuntar-pdf")).size(), pdfAdjuntadosAlFallar);
    QCOMPARE(env.fake.requestsTo("POST", kServicio + QStringLiteral("/adjuntar-xml")).size(), 0);

    // The same button now retries. It must not link again, so the link count below stays at 1 over
    // both attempts.
    sheet->primaryButton()->click();
    QTRY_VERIFY_WITH_TIMEOUT(respuesta.has_value(), 10000);
    QCOMPARE(*respuesta, std::optional<VincularComprobanteResult>(VincularComprobanteResult::completo()));
    QCOMPARE(env.fake.requestsTo("POST", kServicio + QStringLiteral("/vincular-libro")).size(), 1);
    // Two PDF uploads in every row, because the retry starts again from the PDF. In the XML row
    // that also means a second attach: 1 at the failure plus 1 gives 2, while the other rows go
    // from 0 to 1.
    QCOMPARE(env.fake.requestsTo("POST", kComprobantesAdjunto).size(), 2);
    QCOMPARE(env.fake.requestsTo("POST", kServicio + QStringLiteral("/adjuntar-pdf")).size(),
             pdfAdjuntadosAlFallar + 1);
    QCOMPARE(env.fake.requestsTo("POST", kServicio + QStringLiteral("/adjuntar-xml")).size(), 1);
}

void TstVincularComprobanteSheet::manualValidaYVinculaPorDatos()
{
    Entorno env;
    // The candidate lacks series and number, and the period is empty. The sheet therefore opens in
    // manual mode and has to take the period from the date of the guide.
    env.fake.on("GET", kServicio + QStringLiteral("/candidatos-libro"),
                FakeResponse::json(200, "{\"periodo\":\"\",\"items\":[{\"id_row\":3,\"tipo_comprobante\":\"07\"}]}"));
    env.fake.on("POST", kServicio + QStringLiteral("/vincular-documento"), ok());
    env.fake.on("POST", kServicio + QStringLiteral("/omitir-pdf"), ok());

    std::optional<std::optional<VincularComprobanteResult>> respuesta;
    VincularComprobanteServicioSheet *sheet = nullptr;
    VincularComprobanteServicioSheet::show(&env.window, servicio(QStringLiteral("20123456789"),
                                                                 QStringLiteral("2026/01/15")),
                                           env.bag(), [&](std::optional<VincularComprobanteResult> r) { respuesta = r; },
                                           &sheet);
    QTRY_VERIFY(!sheet->form().cargando());
    QVERIFY(sheet->form().modoManual());
    QVERIFY(sheet->serieField()->isVisible());
    // The period comes from the start of the date: the first six characters of "2026/01/15" are
    // "2026/0". That is not a year and month, which sets up the format error checked below.
    QCOMPARE(sheet->periodoField()->text(), QStringLiteral("2026/0"));

    // Three errors from one click and no POST: the form checks its fields before anything is sent.
    sheet->primaryButton()->click();
    QCOMPARE(errorDe(sheet->serieField()), QStringLiteral("Requerido"));
    QCOMPARE(errorDe(sheet->numeroField()), QStringLiteral("Requerido"));
    QCOMPARE(errorDe(sheet->periodoField()), QStringLiteral("Use formato AAAAMM"));
    QVERIFY(env.posts().isEmpty());

    // Typed in lower case to show that the series ends up in capitals, both in the row and in the
    // request.
    QTest::keyClicks(sheet->serieField(), QStringLiteral("f001"));
    QTest::keyClicks(sheet->numeroField(), QStringLiteral("123"));
    // keyClicks inserts into the text already there, so the prefilled period has to be removed
    // first.
    sheet->periodoField()->clear();
    QTest::keyClicks(sheet->periodoField(), QStringLiteral("202602"));
    // Typing alone clears the error; no second click on the button is needed.
    QCOMPARE(errorDe(sheet->serieField()), QString());
    QTRY_COMPARE(valorFila(sheet, QStringLiteral("vincularFila:Número")), QStringLiteral("F001-123"));
    sheet->primaryButton()->click();
    QTRY_VERIFY(respuesta.has_value());
    QTRY_COMPARE_WITH_TIMEOUT(toast(), QStringLiteral("Comprobante vinculado."), 10000);
    // With no PDF picked, the link is followed by a call that records the omission, and nothing is
    // uploaded.
    QCOMPARE(env.posts(), (QList<QString>{kServicio + QStringLiteral("/vincular-documento"),
                                          kServicio + QStringLiteral("/omitir-pdf")}));
    // Compared as raw bytes, which also fixes the key order and keeps the number a string. The
    // type sent is 01, although the candidate in the answer had 07.
    QCOMPARE(env.fake.requestsTo("POST", kServicio + QStringLiteral("/vincular-documento")).first().body,
             QByteArray("{\"periodo\":\"202602\",\"tipo_comprobante\":\"01\",\"serie\":\"F001\",\"numero\":\"123\"}"));
}

void TstVincularComprobanteSheet::errorDeCargaYZipSinXml()
{
    Entorno env;
    // The first load fails and the second succeeds, so one test covers both the error view and the
    // way out of it.
    env.fake.on("GET", kServicio + QStringLiteral("/candidatos-libro"),
                QList<FakeResponse>{FakeResponse::json(500, "{\"detail\":\"Libro no disponible\"}"),
                                    FakeResponse::json(200, kUnCandidato)});

    std::optional<std::optional<VincularComprobanteResult>> respuesta;
    VincularComprobanteServicioSheet *sheet = nullptr;
    VincularComprobanteServicioSheet::show(&env.window, servicio(), env.bag(),
                                           [&](std::optional<VincularComprobanteResult> r) { respuesta = r; }, &sheet);
    QLabel *error = nullptr;
    // The assignment inside the condition is repeated on each poll, so the label is ready for the
    // next line as soon as it exists.
    QTRY_VERIFY((error = sheet->findChild<QLabel *>(QStringLiteral("vincularErrorCarga"))) != nullptr);
    QVERIFY(error->text().contains(QStringLiteral("Libro no disponible")));
    QCOMPARE(sheet->primaryButton()->text(), QStringLiteral("Reintentar"));
    QCOMPARE(sheet->secondaryButton()->text(), QStringLiteral("Cerrar"));
    // None of the form is built after a failed load, so there is nothing to fill in until a retry
    // works.
    QVERIFY(!sheet->findChild<QWidget *>(QStringLiteral("vincularSeccion:Servicio")));

    sheet->primaryButton()->click();
    QTRY_VERIFY(sheet->form().seleccion().has_value());
    QTRY_VERIFY(sheet->findChild<QWidget *>(QStringLiteral("vincularSeccion:Servicio")));

    // Starts with the ZIP signature but holds no archive. It must end in the same message as a ZIP
    // without XML, and leave no file pending.
    elegirArchivo(QStringLiteral("respuesta.zip"), QByteArrayLiteral("PK\x03\x04 no es un zip"));
    boton(sheet, QStringLiteral("vincularElegirXml"))->click();
    QTRY_COMPARE(toast(), QStringLiteral("El ZIP no contiene XML de comprobante."));
    QVERIFY(!sheet->tieneXmlPendiente());
    // The extension is right and the content is not, so this shows that the bytes are inspected
    // and not just the name.
    elegirArchivo(QStringLiteral("notas.xml"), QByteArrayLiteral("hola"));
    boton(sheet, QStringLiteral("vincularElegirXml"))->click();
    QTRY_COMPARE(toast(), QStringLiteral("El archivo no parece un XML válido."));
    QVERIFY(!sheet->tieneXmlPendiente());

    // Closing without linking reports descartada, a real value, and leaves the service untouched.
    sheet->secondaryButton()->click();
    QTRY_VERIFY(respuesta.has_value());
    QCOMPARE(*respuesta, std::optional<VincularComprobanteResult>(VincularComprobanteResult::descartada()));
    QVERIFY(env.posts().isEmpty());
}

// The fiscal state read after the upload decides the outcome, not the upload's own success. The
// first row sends tiene_xml as the string "1", which has to count as true.
void TstVincularComprobanteSheet::detalleSincronizaYSubeXml_data()
{
    QTest::addColumn<QByteArray>("estadoTrasSubir");
    QTest::addColumn<QString>("mensaje");
    QTest::addColumn<bool>("adjuntado");
    QTest::newRow("confirmed by the fiscal state") << QByteArray("{\"tiene_pdf\":false,\"tiene_xml\":\"1\"}")
                                                   << "XML adjuntado." << true;
    QTest::newRow("still missing afterwards")
        << QByteArray("{\"tiene_pdf\":false,\"tiene_xml\":false}")
        << QString::fromUtf8("El XML se subió pero no quedó vinculado al comprobante. Reintentá o contactá soporte.")
        << false;
}

void TstVincularComprobanteSheet::detalleSincronizaYSubeXml()
{
    QFETCH(QByteArray, estadoTrasSubir);
    QFETCH(QString, mensaje);
    QFETCH(bool, adjuntado);

    Entorno env;
    const FakeResponse sinArchivos = FakeResponse::json(200, "{\"tiene_pdf\":false,\"tiene_xml\":false}");
    // The first answer serves the check made on opening, the second the one made after the upload.
    env.fake.on("GET", kServicio + QStringLiteral("/estado-fiscal"),
                QList<FakeResponse>{sinArchivos, FakeResponse::json(200, estadoTrasSubir)});
    env.fake.on("POST", kComprobantesXmlFiscal, FakeResponse::json(200, "{\"id_archivo\":55}"));
    env.fake.on("POST", kServicio + QStringLiteral("/adjuntar-xml"), ok());

    FacturacionEmitido e;
    e.idServicio = 41;
    e.serie = QStringLiteral("F001");
    e.correlativo = QStringLiteral("45");
    e.numeroCompleto = QStringLiteral("F001-00000045");
    e.tieneXml = true; // the list says so; the fiscal state will not
    std::optional<std::optional<bool>> respuesta;
    RegistradoExternoDetalleSheet *sheet = nullptr;
    showRegistradoExternoDetalleSheet(&env.window, e, env.bag(), [&](std::optional<bool> r) { respuesta = r; },
                                      &sheet);
    QVERIFY(sheet);
    // The panel's version moves to 1 when the first check has been applied; before that, the sheet
    // could still show what the list claimed.
    QTRY_COMPARE(sheet->versionPanel(), 1);
    QVERIFY(!sheet->tieneXml());
    QCOMPARE(sheet->panel()->xmlTile()->textoTile(), QStringLiteral("Adjuntar"));
    QVERIFY(sheet->findChild<QLabel *>(QStringLiteral("registradoHintAdjuntar")));

    // UTF-16 with its byte-order mark, as some systems save it.
    const QString texto = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-16\"?><Invoice>Ñandú</Invoice>");
    // The length is given explicitly because these are raw bytes and not text. FF FE marks
    // little-endian UTF-16.
    QByteArray utf16("\xFF\xFE", 2);
    // utf16() gives the code units in the machine's byte order, two bytes each, so the size in
    // characters is doubled. This agrees with the mark above on a little-endian machine.
    utf16.append(reinterpret_cast<const char *>(texto.utf16()), texto.size() * 2);
    elegirArchivo(QStringLiteral("F001-45.xml"), utf16);
    sheet->adjuntarXml();
    QTRY_COMPARE(toast(), mensaje);
    const FakeRequest subida = env.fake.requestsTo("POST", kComprobantesXmlFiscal).first();
    // The upload must be the same text recoded as UTF-8, declaration included, with the byte-order
    // mark dropped. The non-ASCII letters make a missing conversion visible.
    QVERIFY(subida.body.contains(texto.toUtf8()));
    QVERIFY(!subida.body.contains(QByteArray("\xFF\xFE", 2)));
    QCOMPARE(cuerpo(env.fake.requestsTo("POST", kServicio + QStringLiteral("/adjuntar-xml")).first()),
             (QJsonObject{{"id_archivo", 55}}));
    // Both flags follow the fiscal state: in the second row the file was uploaded and attached,
    // yet the sheet reports neither an XML nor a change.
    QTRY_COMPARE(sheet->tieneXml(), adjuntado);
    QCOMPARE(sheet->cambiado(), adjuntado);
    QTRY_VERIFY(!sheet->sincronizando());
    QVERIFY(!sheet->dismissHeld());

    sheet->closeButton()->click();
    QTRY_VERIFY(respuesta.has_value());
    // The callback receives whether anything changed, so a caller can tell from it if its list is
    // out of date.
    QCOMPARE(*respuesta, std::optional<bool>(adjuntado));
}

// Without a service id, attaching and downloading must both stop with a message of their own
// before any request, even though the record claims to have an XML.
void TstVincularComprobanteSheet::detalleSinServicio()
{
    Entorno env;
    FacturacionEmitido e;
    e.numeroCompleto = QStringLiteral("F001-00000045");
    e.tieneXml = true;
    // Lives on the stack although it has a parent. It is declared after env and so is destroyed
    // first; in the opposite order the window would try to delete it.
    RegistradoExternoDetalleSheet sheet(e, env.bag(), &env.window);
    sheet.show();
    elegirArchivo(QStringLiteral("factura.pdf"), QByteArrayLiteral("%PDF-1.4\n%fake\n"));
    sheet.adjuntarPdf();
    QTRY_COMPARE(toast(), QStringLiteral("No hay servicio asociado."));
    QVERIFY(!sheet.tienePdf());
    sheet.descargarXml();
    QTRY_COMPARE(toast(), QStringLiteral("No hay servicio asociado para descargar el XML."));
    // Not even the fiscal state is asked for on opening, since there is no service to ask about.
    QVERIFY(env.fake.requests().isEmpty());
    QVERIFY(!sheet.panel()->cargando());
}

void TstVincularComprobanteSheet::snapshots()
{
    Entorno env;
    // Two numbered candidates, only one of which matches the service's total of 1180. Neither is
    // selected automatically, so the main button stays disabled until the user chooses.
    env.fake.on("GET", kServicio + QStringLiteral("/candidatos-libro"),
                FakeResponse::json(200, "{\"periodo\":\"202601\",\"items\":[{\"id_row\":5,\"serie\":\"F001\","
                                        "\"numero\":\"44\",\"total\":590,\"fecha_emision\":\"2026-01-14\"},"
                                        "{\"id_row\":6,\"serie\":\"F001\",\"numero\":\"45\",\"total\":1180}]}"));
    // Service 42 gets an empty list, which leads to manual mode; a second id lets both views be
    // scripted at once.
    env.fake.on("GET", servicioFacturacionPath(42) + QStringLiteral("/candidatos-libro"),
                FakeResponse::json(200, "{\"periodo\":\"202601\",\"items\":[]}"));
    env.fake.on("GET", kServicio + QStringLiteral("/estado-fiscal"),
                FakeResponse::json(200, "{\"tiene_pdf\":false,\"tiene_xml\":true}"));
    const FacturacionSheetScopeBag bag = env.bag();
    // Each sheet has a block of its own and is gone before the next one is built, so every picture
    // starts from a fresh sheet made under the current theme.
    for (const bool dark : {false, true}) {
        useTheme(dark);
        const QString modo = dark ? QStringLiteral("dark") : QStringLiteral("light");
        {
            VincularComprobanteServicioSheet sheet(servicio(), bag);
            sheet.resize(480, 980);
            sheet.show();
            QTRY_VERIFY(!sheet.form().cargando());
            QCOMPARE(sheet.form().cantidadCandidatos(), 2);
            QVERIFY(!sheet.primaryButton()->isEnabled());
            saveSnapshot(&sheet, QStringLiteral("vincular_candidatos_") + modo);
        }
        {
            FacturacionPendiente manual = servicio(QStringLiteral("10456789012"));
            manual.idServicio = 42;
            VincularComprobanteServicioSheet sheet(manual, bag);
            sheet.resize(480, 1100);
            sheet.show();
            QTRY_VERIFY(sheet.form().modoManual());
            // Submitting the empty form puts the error lines into the picture.
            sheet.primaryButton()->click();
            // The picture once the scroll area has taken the error lines in.
            for (const char *nombre : {"vincularSerie", "vincularNumero", "vincularPeriodo"}) {
                QLineEdit *campo = sheet.findChild<QLineEdit *>(QString::fromLatin1(nombre));
                // While the layout is still making room for the errors, the fields can be
                // squeezed; reaching their preferred height means it has settled.
                QTRY_COMPARE(campo->height(), campo->sizeHint().height());
            }
            QCOMPARE(errorDe(sheet.findChild<QLineEdit *>(QStringLiteral("vincularSerie"))), QStringLiteral("Requerido"));
            saveSnapshot(&sheet, QStringLiteral("vincular_manual_") + modo);
        }
        {
            FacturacionEmitido e;
            e.idServicio = 41;
            e.serie = QStringLiteral("F001");
            e.correlativo = QStringLiteral("45");
            e.numeroCompleto = QStringLiteral("F001-00000045");
            e.tipoDoc = QStringLiteral("01");
            e.fechaEmision = QStringLiteral("2026-01-14");
            e.terceroDocSnapshot = QStringLiteral("20123456789");
            e.terceroNombreSnapshot = QStringLiteral("Transportes Andinos S.A.C.");
            e.subtotal = Decimal::fromInteger(1000);
            e.igv = Decimal::fromInteger(180);
            e.total = Decimal::fromInteger(1180);
            // 4% of 1180 is 47.2, but the amount given is 47. The row checked below must show the
            // stored amount and not a recomputed one.
            e.detraccionPorcentaje = Decimal::fromInteger(4);
            e.detraccionMonto = Decimal::fromInteger(47);
            e.servicioCodigo = QStringLiteral("SRV-0041");
            RegistradoExternoDetalleSheet sheet(e, bag);
            sheet.resize(480, 1000);
            sheet.show();
            // Waits for the fiscal state to be applied, so the picture does not catch the sheet
            // halfway through its check.
            QTRY_COMPARE(sheet.versionPanel(), 1);
            QTRY_VERIFY(!sheet.sincronizando());
            // The rebuilt rows show on the next pass of the event loop.
            QTRY_COMPARE(valorFila(&sheet, QStringLiteral("registradoFila:Detracción")),
                     QStringLiteral("4% · ") + formatAppCurrency(Decimal::fromInteger(47), QStringLiteral("PEN")));
            saveSnapshot(&sheet, QStringLiteral("registrado_detalle_") + modo);
        }
    }
    // The theme outlives the sheets, so the light one is put back after the dark pass.
    useTheme(false);
}

KORVAN_UI_TEST_MAIN(TstVincularComprobanteSheet)

} // namespace tst_vincular_comprobante_sheet

#include "tst_vincular_comprobante_sheet.moc"
