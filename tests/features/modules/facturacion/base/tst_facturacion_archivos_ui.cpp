#include "core/async/async.h"
#include "core/ui/app_navigator.h"
#include "core/ui/mireth_feedback.h"
#include "core/ui/mireth_toast.h"
#include "core/ui/save_file_dialog.h"
#include "facturacion_test_support.h"
#include "fake_service.h"
#include "manual_task.h"
#include "manual_timers.h"
#include "routes/facturacion_routes.h"
#include "snapshot.h"
#include "theme_test_support.h"
#include "ui_test_main.h"
#include "features/general/ui/modal_panel_route.h"
#include "features/modules/facturacion/base/api/facturacion_contracts.h"
#include "features/modules/facturacion/operaciones/repositories/reenvio_service.h"
#include "features/modules/facturacion/ui/shared/facturacion_archivos_ui.h"
#include "features/modules/facturacion/ui/shared/facturacion_estado_chips.h"
#include "features/modules/facturacion/ui/shared/facturacion_sunat_estado.h"
#include "features/modules/facturacion/ui/shared/reenvio_outlined_button.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

namespace tst_facturacion_archivos_ui {

using namespace std::chrono_literals;
using namespace test_routes;
using namespace test_support;
using namespace facturacion_test;

namespace {

// Gives an empty text while no toast is up, so the QTRY checks can poll it until one appears.
QString textoToast()
{
    MirethFloatingToast *toast = MirethFeedback::currentToast();
    return toast ? toast->message() : QString();
}

// The captured bytes live in the returned closure, not in the coroutine frame, so the loader has
// to outlive the task it starts.
FacturacionArchivoLoader bytesFijos(QByteArray bytes)
{
    return [bytes]() -> QCoro::Task<QByteArray> { co_return bytes; };
}

FacturacionArchivoLoader cargaFallida(QString mensaje)
{
    return [mensaje]() -> QCoro::Task<QByteArray> {
        throw AppException(mensaje);
        // Not reached, but its co_return makes the lambda a coroutine. Without it the exception
        // would leave the call itself instead of coming out where the task is awaited.
        co_return QByteArray();
    };
}

// Searches every widget of the application, because a dialog need not sit below a widget the test
// holds. Hidden ones are passed over, so a dialog that has closed but is not yet deleted does not
// count as open. Gives null when there is no match.
template<typename T>
T *abierto(const QString &name)
{
    for (QWidget *w : QApplication::allWidgets())
        if (auto *t = qobject_cast<T *>(w); t && t->isVisible() && t->objectName() == name)
            return t;
    return nullptr;
}

// A window with the toast host, as the program has.
struct Ventana
{
    Ventana()
    {
        auto *layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        pages = new PageHost;
        host = new QWidget;
        pages->push(host);
        layout->addWidget(pages);
        // Both registrations are global and point into this object; the destructor takes them
        // back.
        AppNavigator::setHost(pages);
        AppMessenger::setWindow(&window);
        window.resize(900, 700);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
    }
    ~Ventana()
    {
        // The destructor body runs before the members are destroyed, so the global pointers are
        // cleared while window and pages still exist.
        AppMessenger::clearWindow(&window);
        AppNavigator::clearHost(pages);
        // The pickers capture locals of their test by reference, so none may stay installed for
        // the next test.
        setSaveFilePathPickerForTests({});
    }
    QWidget window;
    // Not owned here: the layout hands the page host to the window, which deletes it.
    PageHost *pages;
    QWidget *host;
};

// Lets the button run, moving the manual clock on 5 s whenever it waits on
// it, until `hecho` holds.
template<typename Hecho>
bool avanzarHasta(ManualTime &time, Hecho hecho)
{
    // At most 40 steps of 5 s, that is 200 s of manual time, so a button that never settles fails
    // the test and does not hang it.
    for (int i = 0; i < 40; ++i) {
        if (runEventsUntilDoneOrWaiting(time, hecho))
            return true;
        // Not done and no timer armed: moving the clock could change nothing, so it gives up at
        // once.
        if (time.timers.armedCount() == 0)
            return false;
        time.advance(5s);
    }
    // The last advance has not been followed by a check yet.
    return hecho();
}

} // namespace

class TstFacturacionArchivosUi : public QObject
{
    Q_OBJECT
private slots:
    void descarga_data();
    void descarga();
    void guardarCancelado();
    void previewSinBytes();
    void celdaYMiniatura();
    void chipsDeRegistro();
    void reenvioDesenlaces_data();
    void reenvioDesenlaces();
    void reenvioConfirmacion_data();
    void reenvioConfirmacion();
    void snapshotsArchivos();
};

void TstFacturacionArchivosUi::descarga_data()
{
    QTest::addColumn<QString>("formato");
    QTest::addColumn<QString>("numero");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("fallo");     // loader failure, or empty
    QTest::addColumn<QString>("archivo");   // the file written, or empty for none
    QTest::addColumn<QString>("toast");     // start of the toast
    QTest::newRow("pdf guardado") << "pdf" << "F001-00000123" << QByteArray("%PDF-1.4 x") << "" << "F001-00000123.pdf"
                                  << "Archivo guardado: ";
    // The number reads ..\..\x once the escapes are resolved. Its folder parts are dropped and
    // only x is kept, so the file lands in the chosen folder as x.xml.
    QTest::newRow("número hostil queda dentro de la carpeta") << "xml" << "..\\..\\x" << QByteArray("<a/>") << "" << "x.xml"
                                                             << "Archivo guardado: ";
    QTest::newRow("vacío no se guarda") << "pdf" << "F001-1" << QByteArray() << "" << ""
                                        << "No se pudo descargar el PDF: archivo vacío.";
    // The format is accepted in upper case too, and the message names it in capitals whichever way
    // it was passed.
    QTest::newRow("xml vacío") << "XML" << "F001-1" << QByteArray() << "" << "" << "No se pudo descargar el XML: archivo vacío.";
    QTest::newRow("cargador falla") << "xml" << "F001-1" << QByteArray() << "Sin conexión al servicio" << ""
                                    << "No se pudo descargar el XML: Sin conexión al servicio";
}

void TstFacturacionArchivosUi::descarga()
{
    QFETCH(QString, formato);
    QFETCH(QString, numero);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, fallo);
    QFETCH(QString, archivo);
    QFETCH(QString, toast);
    Ventana v;
    QTemporaryDir dir;
    // Counts how often the user is asked for a place. An empty or failed load has to end before
    // that, with 0 questions.
    int preguntas = 0;
    QString sugerido;
    setSaveFilePathPickerForTests([&](QWidget *, QString, QString nombre, QStringList) -> QCoro::Task<std::optional<QString>> {
        ++preguntas;
        sugerido = nombre;
        // The answer is a folder, not a file: the save step adds the suggested name itself, which
        // is why the file is expected at dir.filePath(archivo).
        co_return dir.path();
    });
    const FacturacionArchivoLoader loader = fallo.isEmpty() ? bytesFijos(bytes) : cargaFallida(fallo);
    runTask(descargarComprobanteSunatEnDisco(v.host, formato, numero, loader));
    // Only the start is compared, since a successful save goes on with the path of the temporary
    // folder. The full text is checked at the end.
    QTRY_VERIFY(textoToast().startsWith(toast));
    const QStringList escritos = QDir(dir.path()).entryList(QDir::Files);
    if (archivo.isEmpty()) {
        QCOMPARE(preguntas, 0);
        QVERIFY(escritos.isEmpty());
        return;
    }
    QCOMPARE(preguntas, 1);
    QCOMPARE(sugerido, archivo);
    // The whole listing is compared, so an extra file beside the expected one fails as well.
    QCOMPARE(escritos, QStringList{archivo});
    QFile f(dir.filePath(archivo));
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), bytes);
    QCOMPARE(textoToast(), QStringLiteral("Archivo guardado: ") + dir.filePath(archivo));
}

// Cancelling is an ordinary outcome: the save gives false and a toast tells it, with no exception.
void TstFacturacionArchivosUi::guardarCancelado()
{
    Ventana v;
    QString titulo;
    QString sugerido;
    setSaveFilePathPickerForTests([&](QWidget *, QString t, QString nombre, QStringList) -> QCoro::Task<std::optional<QString>> {
        titulo = t;
        sugerido = nombre;
        // An empty optional stands for a dialog closed without a choice.
        co_return std::nullopt;
    });
    // The save step compares the ending exactly.
    QVERIFY(!runTask(guardarComprobanteEnDisco(v.host, QByteArray("%PDF"), QStringLiteral("F001-1.PDF"), QStringLiteral("PDF"))));
    // ".PDF" does not match ".pdf", so the ending is added a second time.
    QCOMPARE(sugerido, QStringLiteral("F001-1.PDF.pdf"));
    QCOMPARE(titulo, QStringLiteral("Guardar PDF del comprobante"));
    QTRY_COMPARE(textoToast(), QStringLiteral("No se eligió ubicación para guardar"));
}

void TstFacturacionArchivosUi::previewSinBytes()
{
    Ventana v;
    // Empty bytes and a failing loader are told differently: the first has only a general text,
    // the second adds the loader's own message after the colon.
    runTask(abrirPreviewPdfComprobanteSunat(v.host, QStringLiteral("F001-1"), bytesFijos(QByteArray()), QStringLiteral("  ")));
    QTRY_COMPARE(textoToast(), QStringLiteral("No se pudo cargar el PDF"));
    QVERIFY(!abierto<ModalPanelRoute>(QStringLiteral("comprobantePreviewRoute")));
    runTask(abrirPreviewPdfComprobanteSunat(v.host, QStringLiteral("F001-1"), cargaFallida(QStringLiteral("HTTP 404")),
                                            QString()));
    // Polled because the toast of the first attempt may still be the current one.
    QTRY_COMPARE(textoToast(), QStringLiteral("No se pudo abrir el PDF: HTTP 404"));
}

void TstFacturacionArchivosUi::celdaYMiniatura()
{
    // Declared before its children, which live on the stack: they are destroyed first and leave
    // host's child list, so host does not delete them.
    QWidget host;
    int aperturas = 0;
    // The two flags are available and busy. Between them the three cells cover busy, ready and
    // missing.
    FacturacionArchivoTablaCelda ocupada(QStringLiteral("pdf"), true, true, [&] { ++aperturas; }, &host);
    FacturacionArchivoTablaCelda lista(QStringLiteral("xml"), true, false, [&] { ++aperturas; }, &host);
    FacturacionArchivoTablaCelda falta(QStringLiteral("xml"), false, false, [&] { ++aperturas; }, &host);
    host.show();
    for (QWidget *c : {static_cast<QWidget *>(&ocupada), static_cast<QWidget *>(&lista), static_cast<QWidget *>(&falta)}) {
        // A known size puts the click at (20, 20) in the middle of the cell.
        c->resize(40, 40);
        QTest::mouseClick(c, Qt::LeftButton, {}, QPoint(20, 20));
    }
    // Three clicks, one opening: only the cell that is available and not busy reacts.
    QCOMPARE(aperturas, 1);
    QVERIFY(!ocupada.tappable());
    QCOMPARE(lista.toolTip(), QStringLiteral("Descargar XML"));
    QCOMPARE(falta.toolTip(), QStringLiteral("XML no generado (envío a SUNAT pendiente o fallido)"));

    FacturacionComprobanteArchivoMiniatura::Campos nd;
    nd.caption = QStringLiteral("PDF");
    nd.icono = QStringLiteral("picture_as_pdf_outlined");
    nd.onAbrir = [&] { ++aperturas; };
    FacturacionComprobanteArchivoMiniatura sinArchivo(nd, &host);
    QCOMPARE(sinArchivo.textoTile(), QStringLiteral("N/D"));
    QCOMPARE(sinArchivo.tile().size(), QSizeF(126, 178.2));
    sinArchivo.show();
    // Aims at the tile, which is only part of the widget. With no file the click must not open
    // anything, so the count stays at 1.
    QTest::mouseClick(&sinArchivo, Qt::LeftButton, {}, sinArchivo.tile().center().toPoint());
    QCOMPARE(aperturas, 1);
    int adjuntos = 0;
    // An attach action alone turns the same missing file from "N/D" into a tile that can be
    // pressed.
    nd.onAdjuntar = [&] { ++adjuntos; };
    FacturacionComprobanteArchivoMiniatura adjuntar(nd, &host);
    adjuntar.show();
    QCOMPARE(adjuntar.textoTile(), QStringLiteral("Adjuntar"));
    QTest::mouseClick(&adjuntar, Qt::LeftButton, {}, adjuntar.tile().center().toPoint());
    QCOMPARE(adjuntos, 1);
}

void TstFacturacionArchivosUi::chipsDeRegistro()
{
    QWidget host;
    int pdfs = 0;
    FacturacionRegistroExternoEstadoChipsCampos solo;
    solo.mostrarPdf = false;
    solo.mostrarXml = false;
    // Nothing else to show: the completeness chip still stands.
    QList<QWidget *> chips = facturacionRegistroExternoEstadoChipsDe(facturacionRegistroExternoEstadoChips(&host, solo));
    QCOMPARE(chips.size(), 1);
    QCOMPARE(qobject_cast<KorvanChip *>(chips[0])->label(), QStringLiteral("Pendiente"));

    FacturacionRegistroExternoEstadoChipsCampos todo;
    todo.tienePdf = true;
    todo.onPdf = [&] { ++pdfs; };
    // Set on purpose although there is no XML, to show that a chip without its file ignores the
    // action.
    todo.onXml = [] {};
    todo.onRegistro = [] {};
    todo.estadoSunat = QStringLiteral("aceptado");
    todo.extras = {FacturacionDetraccionEstadoChip::crear(&host, std::optional<QString>("pagado"))};
    chips = facturacionRegistroExternoEstadoChipsDe(facturacionRegistroExternoEstadoChips(&host, todo));
    // The order is fixed and the checks below go by index: completeness, PDF, XML, SUNAT state,
    // then the extras.
    QCOMPARE(chips.size(), 5);
    QCOMPARE(qobject_cast<KorvanChip *>(chips[0])->label(), QStringLiteral("Vinculado"));
    auto *pdf = qobject_cast<FacturacionTablaAccionChip *>(chips[1]);
    QCOMPARE(pdf->label(), QStringLiteral("Con PDF"));
    QVERIFY(pdf->interactivo());
    // No XML: the chip says so and ignores its action.
    auto *xml = qobject_cast<FacturacionTablaAccionChip *>(chips[2]);
    QCOMPARE(xml->label(), QStringLiteral("Sin XML"));
    QVERIFY(!xml->interactivo());
    QVERIFY(qobject_cast<FacturacionSunatEstadoActual *>(chips[3]));
    QVERIFY(!qobject_cast<FacturacionSunatEstadoActual *>(chips[3])->muestraAnillo());
    QCOMPARE(qobject_cast<KorvanChip *>(chips[4])->label(), QStringLiteral("Detracción"));
    // With no PDF but the omitted flag set, the chip says it was omitted.
    QCOMPARE(qobject_cast<KorvanChip *>(facturacionPdfEstadoChip(&host, false, true))->label(), QStringLiteral("PDF omitido"));
}

void TstFacturacionArchivosUi::reenvioDesenlaces_data()
{
    QTest::addColumn<FakeWriteScenario>("escenario");
    QTest::addColumn<int>("cambiaDesde");  // the read (1 is the snapshot) that first shows the state after
    QTest::addColumn<QString>("estadoTras"); // the state the document shows then; empty: the reads fail
    QTest::addColumn<QString>("texto");      // the last text told; empty: the resend took
    QTest::addColumn<bool>("ofrecido"); // the resend is offered again
    QTest::addColumn<int>("lecturas");
    QTest::addColumn<bool>("rechazo422"); // the service refuses with a 422 in place of the scenario
    const QString rechazo = QStringLiteral("Serie no habilitada");
    // One row for every scenario the fake knows, with the expectation derived from two facts:
    // whether the resend was stored and whether an answer came back. For dropAfterCreate, stored
    // but unanswered, that gives no final text and 2 reads, the snapshot and one read back.
    for (const FakeWriteScenario s : fake_write::all()) {
        const bool guarda = fake_write::stores(s);
        // A lost answer reads the document back at once: sent, so taken.
        QTest::newRow(fake_write::name(s)) << s << 2 << "ENVIADO" << (guarda ? QString() : rechazo) << true
                                           << (fake_write::answers(s) ? 1 : 2) << false;
    }
    // Reads 2 and 3 still show RECHAZADO and the fourth shows EN_PROCESO, so the look-up has to go
    // on past an unchanged state. It stops there, at 4 reads.
    QTest::newRow("504, the state lags two reads") << FakeWriteScenario::gatewayTimeoutAfterCreate << 4 << "EN_PROCESO"
                                                  << QString() << true << 4 << false;
    QTest::newRow("dropped, read back accepted") << FakeWriteScenario::dropAfterCreate << 2 << "ACEPTADO" << QString()
                                                << true << 2 << false;
    // A refusal is an answer: nothing is looked up, and the snapshot remains the only read.
    QTest::newRow("422 refusal") << FakeWriteScenario::answered << 2 << "ENVIADO"
                                 << QStringLiteral("Documento ya aceptado") << true << 1 << true;
    // Pending is not a state a resend leaves: nothing new through the window.
    QTest::newRow("dropped, read back pending: not resent")
        << FakeWriteScenario::dropAfterCreate << 2 << "PENDIENTE"
        << QStringLiteral("El reenvío no figura en Emitidos: podés reenviarlo otra vez.") << true << 1 + 12 << false;
    // Differs from the row above in what is known. There the reads worked and showed no resend, so
    // another is offered; here all 12 reads back fail, so the resend may exist and is not offered.
    QTest::newRow("dropped, the read back fails: unknown")
        << FakeWriteScenario::dropAfterCreate << 2 << QString()
        << QStringLiteral("No pudimos comprobar si el reenvío se registró. Buscalo en Emitidos antes de volver a reenviarlo.")
        << false << 1 + 12 << false;
}

// One resend whatever the answer; a lost one is told by the document's own
// state read back, the rejected document it was before moving on.
void TstFacturacionArchivosUi::reenvioDesenlaces()
{
    QFETCH(FakeWriteScenario, escenario);
    QFETCH(int, cambiaDesde);
    QFETCH(QString, estadoTras);
    QFETCH(QString, texto);
    QFETCH(bool, ofrecido);
    QFETCH(int, lecturas);
    QFETCH(bool, rechazo422);
    // Declared first so that it outlives the service and the button, whose waits run on it.
    ManualTime time;
    FakeService fake;
    const QString reenvio = FacturacionContracts::reenviar(FactDocumentType::factura, 5);
    const QString documento = FacturacionContracts::documentById(FactDocumentType::factura, 5);
    // Shared by the two handlers of the fake: the POST sets it when the resend is stored, and the
    // GET reads it to choose the state to show.
    auto reenviado = std::make_shared<bool>(false);
    fake.onCreate("POST", reenvio, escenario, R"({"ok":true})", QStringLiteral("Serie no habilitada"),
                  [reenviado] { *reenviado = true; });
    // Registered after onCreate for the same path, so this answer takes the place of the scenario.
    if (rechazo422)
        fake.on("POST", reenvio, FakeResponse::json(422, R"({"detail":"Documento ya aceptado"})"));
    QStringList avisos;
    fake.on("GET", documento, [&](const FakeRequest &) {
        // The current request is already in the count, so the first read is number 1.
        const int lectura = int(fake.requestsTo("GET", documento).size());
        // Both conditions are needed: a resend that was not stored never changes the document, and
        // a stored one may show only after some reads.
        const bool cambio = *reenviado && lectura >= cambiaDesde;
        // The first read still works, so the button has its snapshot of the state before the
        // resend. Only the reads back fail.
        if (lectura >= 2 && estadoTras.isEmpty())
            return FakeResponse::json(500, "");
        const QJsonObject data{{"id", 5}, {"tipo_documento", "01"}, {"numero_completo", "F001-00000005"},
                               {"sunat_status", cambio ? estadoTras : QStringLiteral("RECHAZADO")}};
        return FakeResponse::json(200, QJsonDocument(QJsonObject{{"ok", true}, {"data", data}}).toJson());
    });
    auto api = billingClient(fake.baseUrl());
    // A short limit only for the answer that never comes.
    ReenvioService service(api->operaciones, api->comprobantes, escenario == FakeWriteScenario::holdAfterCreate ? 300ms : ReenvioService::kTimeout);
    Ventana v;
    int exitos = 0;
    QList<bool> errores;
    auto *boton = new ReenvioOutlinedButton(
        service, FactDocumentType::factura, 5, QStringLiteral("F001-00000005"), [&] { ++exitos; },
        [&](const QString &t, bool error) {
            // The two lists grow together: errores at an index tells whether the text at the same
            // index was an error.
            avisos << t;
            errores << error;
        },
        nullptr, v.host);
    boton->resize(300, 44);
    boton->show();
    QCOMPARE(boton->toolTip(), QStringLiteral("Reenviar a SUNAT"));
    boton->click();
    // Disabled from the press, while the question is open.
    QVERIFY(!boton->isEnabled());
    QPushButton *confirmar = nullptr;
    // The dialog opens after the click has returned, so it is polled for.
    QTRY_VERIFY((confirmar = abierto<QPushButton>(QStringLiteral("reenvioConfirmar"))));
    confirmar->click();
    // The POST shows that the resend has really started, and busy() that the reading back is over
    // too. Either one alone could hold too early.
    QVERIFY(avanzarHasta(time, [&] { return fake.requestsTo("POST", reenvio).size() == 1 && !boton->busy(); }));

    // The rule behind every row: one confirmation sends one POST, also when the answer is lost.
    QCOMPARE(fake.requestsTo("POST", reenvio).size(), 1);
    QCOMPARE(int(fake.requestsTo("GET", documento).size()), lecturas);
    // Success is reported once or not at all, and never together with a final error text.
    QCOMPARE(exitos, texto.isEmpty() ? 1 : 0);
    const bool buscado = !fake_write::answers(escenario);
    // While looking, the look-up is told first.
    const QString mirando = QStringLiteral("No llegó la respuesta. Estamos comprobando si el reenvío se registró…");
    // Holds both ways: the notice comes first when the answer was lost, and must not appear first
    // when one arrived.
    QCOMPARE(!avisos.isEmpty() && avisos.first() == mirando, buscado);
    // The notice is progress, not an error.
    if (buscado)
        QCOMPARE(errores.first(), false);
    if (!texto.isEmpty()) {
        QCOMPARE(avisos.last(), texto);
        QCOMPARE(errores.last(), true);
        // The button keeps the last text itself, besides passing it to the callback.
        QCOMPARE(boton->ultimoAviso(), texto);
    }
    // Whatever went wrong, no exception name may reach the user.
    for (const QString &t : avisos)
        QVERIFY2(!t.contains(QStringLiteral("Exception")), qPrintable(t));
    // Enabled after every outcome. When the outcome is unknown the press means something else, so
    // the text changes to "Comprobar de nuevo".
    QCOMPARE(boton->isEnabled(), true);
    QCOMPARE(boton->desenlaceDesconocido(), !ofrecido);
    QCOMPARE(boton->text(), ofrecido ? QStringLiteral("Reenviar a SUNAT") : QStringLiteral("Comprobar de nuevo"));
    if (!ofrecido) {
        saveSnapshotsInThemes(boton, QStringLiteral("reenvio_boton_sin_confirmar"), {});
        // No second resend on a guess: a press reads the document once more, without asking.
        boton->click();
        // The clock is not moved here: this check is a single read. It fails again with 500, so
        // the outcome stays unknown and the reads go from 13 to 14.
        QVERIFY(runEventsUntilDoneOrWaiting(time, [&] { return !boton->busy(); }));
        QVERIFY(!abierto<QPushButton>(QStringLiteral("reenvioConfirmar")));
        QCOMPARE(int(fake.requestsTo("GET", documento).size()), lecturas + 1);
        QCOMPARE(fake.requestsTo("POST", reenvio).size(), 1);
        QVERIFY(boton->desenlaceDesconocido());
    }
}

void TstFacturacionArchivosUi::reenvioConfirmacion_data()
{
    QTest::addColumn<bool>("fuera"); // dismissed by a click outside, else "Cancelar"
    QTest::newRow("clic fuera") << true;
    QTest::newRow("Cancelar") << false;
}

// Both ways of leaving the question must undo the press completely: button enabled again, no
// callback, nothing sent.
void TstFacturacionArchivosUi::reenvioConfirmacion()
{
    QFETCH(bool, fuera);
    FakeService fake;
    fake.on("POST", boletaReenviarPath(9), FakeResponse::json(200, "{\"ok\":true}"));
    auto api = billingClient(fake.baseUrl());
    ReenvioService service(api->operaciones, api->comprobantes);
    Ventana v;
    // Counts the success and the notice callback together, since neither may run.
    int llamadas = 0;
    auto *boton = new ReenvioOutlinedButton(service, FactDocumentType::boleta, 9, QStringLiteral("B001-00000009"),
                                            [&] { ++llamadas; }, [&](const QString &, bool) { ++llamadas; }, nullptr, v.host);
    boton->show();
    boton->click();
    ModalPanelRoute *route = nullptr;
    QTRY_VERIFY((route = abierto<ModalPanelRoute>(QStringLiteral("reenvioConfirmDialog"))));
    QVERIFY(abierto<QWidget>(QStringLiteral("reenvioConfirmDialogTitle")));
    // The route covers the area around the panel, so a point 3 pixels from its corner lies outside
    // the dialog.
    if (fuera)
        QTest::mouseClick(route, Qt::LeftButton, {}, QPoint(3, 3));
    else
        abierto<QPushButton>(QStringLiteral("reenvioCancelar"))->click();
    QTRY_VERIFY(boton->isEnabled());
    // Something that must not happen cannot be polled for, so a stray callback or request gets a
    // moment to show up.
    QTest::qWait(50);
    QCOMPARE(llamadas, 0);
    // No request of any kind, so the snapshot of the document is not read before the confirmation
    // either.
    QVERIFY(fake.requests().isEmpty());
}

void TstFacturacionArchivosUi::snapshotsArchivos()
{
    for (const bool dark : {false, true}) {
        useTheme(dark);
        QWidget window;
        auto *col = new QVBoxLayout(&window);
        auto *fila = new QHBoxLayout;
        // One set of fields is taken through four states: available, busy, missing, and missing
        // with an attach action.
        FacturacionComprobanteArchivoMiniatura::Campos c;
        c.caption = QStringLiteral("PDF");
        c.icono = QStringLiteral("picture_as_pdf_outlined");
        c.disponible = true;
        fila->addWidget(new FacturacionComprobanteArchivoMiniatura(c, &window));
        c.busy = true;
        fila->addWidget(new FacturacionComprobanteArchivoMiniatura(c, &window));
        c.busy = false;
        c.disponible = false;
        c.caption = QStringLiteral("XML");
        fila->addWidget(new FacturacionComprobanteArchivoMiniatura(c, &window));
        c.onAdjuntar = [] {};
        fila->addWidget(new FacturacionComprobanteArchivoMiniatura(c, &window));
        for (const bool disponible : {true, false})
            fila->addWidget(new FacturacionArchivoTablaCelda(QStringLiteral("pdf"), disponible, false, [] {}, &window));
        fila->addWidget(facturacionComprobantePdfLeadingAvatar(&window, true, false, [] {}, QStringLiteral("receipt_long_outlined")));
        fila->addStretch();
        col->addLayout(fila);
        FacturacionRegistroExternoEstadoChipsCampos campos;
        campos.tienePdf = true;
        campos.onRegistro = [] {};
        campos.estadoSunat = QStringLiteral("enviado");
        col->addWidget(facturacionRegistroExternoEstadoChips(&window, campos));
        // The second row of chips is the opposite case: no SUNAT state, and a PDF that was
        // omitted.
        campos.estadoSunat.reset();
        campos.tienePdf = false;
        campos.pdfOmitido = true;
        col->addWidget(facturacionRegistroExternoEstadoChips(&window, campos));
        window.resize(900, 330);
        window.show();
        // The picture is taken only once the window is on screen.
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        saveSnapshot(&window, dark ? QStringLiteral("facturacion_archivos_dark") : QStringLiteral("facturacion_archivos_light"));
    }
    // This class has no cleanup(), so the light theme is put back here.
    useTheme(false);
}

KORVAN_UI_TEST_MAIN(TstFacturacionArchivosUi)

} // namespace tst_facturacion_archivos_ui

#include "tst_facturacion_archivos_ui.moc"
