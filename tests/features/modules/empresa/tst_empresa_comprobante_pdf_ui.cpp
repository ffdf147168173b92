/*
 * Drives the voucher PDF preview from form snapshot to rendered page, with a fake HTTP service
 * answering the preview endpoint. A change of input starts a pause, the pause ends in one POST,
 * and the answer's bytes go to a page view that rasterizes them. The tests follow that path
 * through counters and flags such as request generation, pending and loading, and they wait on
 * events instead of sleeping. Others check the JSON body byte for byte, or the sizes and callbacks
 * of the option widgets. The last test joins everything, with clicks changing a shared state
 * object and the resulting requests being read back from the fake service.
 */
#include "core/api/http.h"
#include "features/modules/empresa/api/empresa_api.h"
#include "features/modules/empresa/models/empresa_comprobante_pdf_preview_request.h"
#include "features/modules/empresa/ui/widgets/empresa_comprobante_pdf_engine_preview.h"
#include "features/modules/empresa/ui/widgets/empresa_comprobante_pdf_preview.h"
#include "routes/empresa_routes.h"
#include "widgets/module_master_choice_chip.h"
#include "fake_service.h"
#include "snapshot.h"
#include "task_runner.h"
#include "ui_test_main.h"

#include <QBuffer>
#include <QNetworkAccessManager>
#include <QPainter>
#include <QPdfWriter>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <memory>

namespace tst_empresa_comprobante_pdf_ui {

using namespace test_routes;
using namespace std::chrono_literals;
using namespace test_support;

namespace {

// A small voucher-like PDF: `pages` pages of the given size in points, text at the top only.
QByteArray makePdf(int pages, QSizeF points = QSizeF(595, 842))
{
    // At 72 dots per inch one painter unit equals one point, so the coordinates below are page
    // points. Resolution, page size and margins are set before the painter starts, because
    // starting it opens the first page with whatever layout the writer has then.
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    writer.setResolution(72);
    writer.setPageSize(QPageSize(points, QPageSize::Point));
    writer.setPageMargins(QMarginsF(0, 0, 0, 0));
    QPainter painter(&writer);
    for (int i = 0; i < pages; ++i) {
        // The painter has already opened page one, so only later pages need a new one. Calling
        // this for the first page too would leave a blank sheet in front and make the page count
        // one too high.
        if (i > 0)
            writer.newPage();
        painter.setPen(Qt::black);
        painter.setFont(QFont(QStringLiteral("DejaVu Sans"), 14));
        painter.drawText(QRectF(20, 20, points.width() - 40, 30), QStringLiteral("FACTURA F001-%1").arg(i + 1));
        painter.fillRect(QRectF(20, 60, points.width() - 40, 4), QColor(0x1F, 0x4E, 0x79));
        painter.drawText(QRectF(20, 80, points.width() - 40, 30), QStringLiteral("Transportes del Sur SAC"));
    }
    // Ending the painter finishes the PDF, including the trailer. Without it the returned bytes
    // would be a truncated document, because the return value is copied before the local painter
    // is destroyed.
    painter.end();
    return out;
}

// Builds the smallest input the preview accepts in these tests. The address is the part that
// varies, so two calls with the same address and width give equal bodies and a different address
// forces a new request. The keys are inserted in the order in which they are expected on the wire.
ComprobantePdfPreviewInput inputWith(const QString &direccion, bool compact = false)
{
    ComprobantePdfPreviewInput input;
    input.body.insert(QStringLiteral("tipo_documento"), QStringLiteral("01"));
    // The format in the body and the compact flag must move together: the service reads the first,
    // while the view uses the second to choose the narrower page width and to trim the blank
    // bottom.
    input.body.insert(QStringLiteral("format"), compact ? QStringLiteral("ticket-80") : QStringLiteral("a4"));
    input.body.insert(QStringLiteral("direccion"), direccion);
    input.tipoLabel = QStringLiteral("Factura");
    input.formatoLabel = compact ? QStringLiteral("80 mm") : QStringLiteral("A4");
    input.compact = compact;
    return input;
}

// Couples a fake service with a real API client pointed at it. Members are destroyed in reverse
// order, so the client goes before the service it talks to. Tests declare the harness before their
// previews, which keeps the client alive for as long as a preview may fetch.
struct Harness
{
    FakeService fake;
    std::unique_ptr<EmpresaApi> api;

    Harness()
    {
        // The inner lambda is a coroutine that is called at once, and its closure is gone before
        // the task finishes. This works because it captures nothing; a captured value would be
        // read from a destroyed closure if the coroutine suspended first.
        auto token = [] { return []() -> QCoro::Task<QString> { co_return QStringLiteral("tok"); }(); };
        api = std::make_unique<EmpresaApi>(fake.baseUrl(), token, [] { return QStringLiteral("12"); });
    }
    ComprobantePdfEnginePreview::Fetch fetch()
    {
        // The returned function holds a plain pointer to the client and shares no ownership, so it
        // must not be called after the harness is gone.
        EmpresaApi *client = api.get();
        return [client](OrderedJsonObject body) { return client->fetchComprobantePdfPreviewBody(std::move(body)); };
    }
    // Counts requests that reached the service, whether or not they were answered. The
    // stale-answer test depends on this, since it counts held and never-answered requests as well.
    int requests() const { return int(fake.requestsTo("POST", kEmpresaPdfPreview).size()); }
};

} // namespace

// Qt Test runs the private slots in declaration order and calls a slot once per row of the
// matching slot ending in _data. Tests that use the network build their own harness, so their
// request counts start at zero.
class TstEmpresaComprobantePdfUi : public QObject
{
    Q_OBJECT

private slots:
    void pageGeometry_data();
    void pageGeometry();
    void debounceSendsOneRequestAfterQuiet();
    void sameBodyChangesNothing();
    void staleFailureDoesNotReplaceNewerResult();
    void retrySendsAtOnce();
    void badAnswers_data();
    void badAnswers();
    void rendersPagesOffThreadAndTrimsTickets();
    void closingDuringRequestIsSilent();
    void requestBodyThroughService();
    void tipoCuenta_data();
    void tipoCuenta();
    void logoOnlyWithBytes();
    void opcionesBarLayout_data();
    void opcionesBarLayout();
    void workspaceLayout_data();
    void workspaceLayout();
    void selectorsReportChoices();
    void groupFollowsStateAndPreviews();
};

void TstEmpresaComprobantePdfUi::pageGeometry_data()
{
    QTest::addColumn<QSize>("window");
    QTest::addColumn<int>("viewport");
    // A window 900 wide gets 720 although it is only 300 high, so width decides there. At 700 wide
    // the height decides, and the rows agree with 42 % of it kept between 260 and 520: 1000 gives
    // 420, 500 would give 210 and is raised to 260, 2000 would give 840 and is lowered to 520.
    QTest::newRow("900 wide") << QSize(900, 300) << 720;
    QTest::newRow("700x1000") << QSize(700, 1000) << 420;
    QTest::newRow("700x500") << QSize(700, 500) << 260;
    QTest::newRow("700x2000") << QSize(700, 2000) << 520;
}

void TstEmpresaComprobantePdfUi::pageGeometry()
{
    QFETCH(QSize, window);
    QFETCH(int, viewport);
    QCOMPARE(comprobante_pdf_preview::viewportMaxHeightFor(window), viewport);
    // Widths: 150 → 180 either way; 1000 → 560 (A4) or 320 (ticket).
    QCOMPARE(comprobante_pdf_preview::pageTargetWidth(150, false), 180);
    QCOMPARE(comprobante_pdf_preview::pageTargetWidth(150, true), 180);
    QCOMPARE(comprobante_pdf_preview::pageTargetWidth(1000, false), 560);
    QCOMPARE(comprobante_pdf_preview::pageTargetWidth(1000, true), 320);
    // The one width here that no limit touches: 416 less 16 is 400. The same step explains the
    // others, as 150 less 16 is 134 and is raised to 180, while 1000 less 16 is 984 and is cut to
    // the cap.
    QCOMPARE(comprobante_pdf_preview::pageTargetWidth(416, false), 400);
}

// Checks that a burst of edits costs one request. The request generation counts requests started,
// not inputs received, so 18 keystrokes move it only from 1 to 2.
void TstEmpresaComprobantePdfUi::debounceSendsOneRequestAfterQuiet()
{
    Harness h;
    h.fake.on("POST", kEmpresaPdfPreview, FakeResponse{200, makePdf(1), {{"Content-Type", "application/pdf"}}});
    ComprobantePdfEnginePreview preview(inputWith(QString()), h.fetch(), QStringLiteral("k"), 80ms);
    preview.resize(420, 600);
    preview.show();
    // A fresh view waits: nothing sent, placeholder shown.
    QVERIFY(preview.fetchPending());
    QCOMPARE(preview.requestGeneration(), 0);
    QTRY_VERIFY_WITH_TIMEOUT(preview.pdfBytes().has_value(), 10000);
    QCOMPARE(h.requests(), 1);

    // Typing an address letter by letter: the shown PDF goes at the first
    // keystroke; one request after the last one.
    const QString address = QStringLiteral("Av. Los Olivos 123");
    // The loop starts at one letter because zero letters would repeat the empty address already
    // shown, and an unchanged body is ignored. It never returns to the event loop, so the pause
    // timer cannot fire between keystrokes however slow the machine is.
    for (int i = 1; i <= address.size(); ++i) {
        preview.setInput(inputWith(address.left(i)));
        if (i == 1)
            QVERIFY(!preview.pdfBytes().has_value());
        QVERIFY(preview.fetchPending());
    }
    // Still one request right after the last keystroke: each edit restarts the pause and nothing
    // is sent until it runs out.
    QCOMPARE(h.requests(), 1);
    QTRY_VERIFY_WITH_TIMEOUT(preview.pdfBytes().has_value(), 10000);
    QCOMPARE(h.requests(), 2);
    QCOMPARE(preview.requestGeneration(), 2);
    const QByteArray sent = h.fake.requestsTo("POST", kEmpresaPdfPreview).last().body;
    // Comparing whole bytes shows that the final text was sent, not an intermediate one, and that
    // the keys keep their insertion order.
    QCOMPARE(sent, QByteArray("{\"tipo_documento\":\"01\",\"format\":\"a4\",\"direccion\":\"Av. Los Olivos 123\"}"));
}

void TstEmpresaComprobantePdfUi::sameBodyChangesNothing()
{
    Harness h;
    h.fake.on("POST", kEmpresaPdfPreview, FakeResponse{200, makePdf(1), {}});
    // The view is never shown in this test and still fetches, so loading does not depend on
    // visibility.
    ComprobantePdfEnginePreview preview(inputWith(QStringLiteral("Av. 1")), h.fetch(), QStringLiteral("k"), 20ms);
    QTRY_VERIFY_WITH_TIMEOUT(preview.pdfBytes().has_value(), 10000);
    // A rebuild with the same body (the pill text may differ) keeps the PDF and sends nothing.
    ComprobantePdfPreviewInput same = inputWith(QStringLiteral("Av. 1"));
    same.tipoLabel = QStringLiteral("Factura");
    preview.setInput(same);
    QVERIFY(preview.pdfBytes().has_value());
    // No pause is running, so no request can follow later. That is why the count below can be read
    // at once without waiting.
    QVERIFY(!preview.fetchPending());
    QCOMPARE(h.requests(), 1);
}

// Two requests overlap and the older one answers last, with an error. Only the answer to the
// newest generation may change the PDF, the error text or the loading flag; otherwise a slow
// failure would wipe out a good preview.
void TstEmpresaComprobantePdfUi::staleFailureDoesNotReplaceNewerResult()
{
    Harness h;
    const QByteArray pdf = makePdf(1);
    // The first request fails, but only after the second one has started and succeeded.
    h.fake.on("POST", kEmpresaPdfPreview, QList<FakeResponse>{FakeResponse::text(500, "caído").heldBack(), FakeResponse{200, pdf, {}}});
    ComprobantePdfEnginePreview preview(inputWith(QStringLiteral("A")), h.fetch(), QStringLiteral("k"), 10ms);
    // The spy is created after the view but before the event loop runs. The pause of the view can
    // only end inside that loop, so the held request cannot slip past the spy.
    QSignalSpy held(&h.fake, &FakeService::requestHeld);
    QVERIFY(held.wait(10000));
    QVERIFY(preview.loading());
    preview.setInput(inputWith(QStringLiteral("B")));
    QTRY_VERIFY_WITH_TIMEOUT(preview.pdfBytes().has_value(), 10000);
    QCOMPARE(preview.requestGeneration(), 2);

    // This spy hears every reply of the network manager, not one in particular. It is created once
    // the second answer is in, so the next reply to finish is the held one.
    QSignalSpy answered(&networkManager(), &QNetworkAccessManager::finished);
    QCOMPARE(h.fake.releaseHeld(), 1);
    QVERIFY(answered.wait(10000));
    // The finished signal only says that the reply ended. Processing events afterwards gives the
    // waiting coroutine its chance to resume, so the checks below would catch a stale answer that
    // did get through.
    QCoreApplication::processEvents();
    QCOMPARE(*preview.pdfBytes(), pdf);
    QVERIFY(!preview.errorText().has_value());
    QVERIFY(!preview.loading());

    // A stale answer also leaves a newer spinner alone.
    h.fake.on("POST", kEmpresaPdfPreview, QList<FakeResponse>{FakeResponse::text(500, "caído").heldBack(), FakeResponse::never()});
    preview.setInput(inputWith(QStringLiteral("C")));
    QVERIFY(held.wait(10000));
    // Sends a second request for the same input without waiting for a pause, while the first is
    // still held. This one never gets an answer, so the view must stay loading; if the old failure
    // ended the spinner, the user would see an idle view with a request still open.
    preview.fetchNow();
    QTRY_COMPARE_WITH_TIMEOUT(h.requests(), 4, 10000);
    answered.clear();
    h.fake.releaseHeld();
    QVERIFY(answered.wait(10000));
    QCoreApplication::processEvents();
    QVERIFY(preview.loading());
    QVERIFY(!preview.errorText().has_value());
}

void TstEmpresaComprobantePdfUi::retrySendsAtOnce()
{
    Harness h;
    h.fake.on("POST", kEmpresaPdfPreview, QList<FakeResponse>{FakeResponse::text(500, "caído"), FakeResponse{200, makePdf(1), {}}});
    // A long debounce: only the retry button can send the second request in time.
    ComprobantePdfEnginePreview preview(inputWith(QStringLiteral("A")), h.fetch(), QStringLiteral("k"), 30ms);
    preview.resize(420, 400);
    preview.show();
    QTRY_VERIFY_WITH_TIMEOUT(preview.errorText().has_value(), 10000);
    // The message joins the HTTP status with the text the service sent, so the cause given by the
    // server reaches the user.
    QCOMPARE(*preview.errorText(), QStringLiteral("Error 500: caído"));
    auto *retry = preview.findChild<QPushButton *>(QStringLiteral("previewRetry"));
    QVERIFY(retry && retry->isVisible());
    saveSnapshot(&preview, QStringLiteral("comprobante_pdf_preview_error"));
    QTest::mouseClick(retry, Qt::LeftButton);
    // Checked straight after the click: no pause is running and the request is already under way.
    // An ordinary edit would show the reverse, pending first and loading later.
    QVERIFY(!preview.fetchPending());
    QVERIFY(preview.loading());
    QTRY_VERIFY_WITH_TIMEOUT(preview.pdfBytes().has_value(), 10000);
    QCOMPARE(h.requests(), 2);
}

// An empty error column means that the answer is accepted and handed to the page view. The page
// count then says what that view makes of it; the -1 in the first row is never read, because that
// case ends before any pages exist.
void TstEmpresaComprobantePdfUi::badAnswers_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("error");
    QTest::addColumn<int>("pages");
    QTest::newRow("empty 200") << QByteArray() << QStringLiteral("Vista previa PDF vacía") << -1;
    // Bytes that are not a PDF are no request error. They pass as a result, and the page view
    // reports zero pages along with its own notice.
    QTest::newRow("not a pdf") << QByteArray("<html>hola</html>") << QString() << 0;
    // A line break and a UTF-8 byte order mark stand before the header. Both pages must still be
    // found, so leading junk may not make a document unreadable.
    QTest::newRow("junk before %PDF") << QByteArray("\r\n\xEF\xBB\xBF") + makePdf(2) << QString() << 2;
}

void TstEmpresaComprobantePdfUi::badAnswers()
{
    QFETCH(QByteArray, body);
    QFETCH(QString, error);
    QFETCH(int, pages);
    Harness h;
    h.fake.on("POST", kEmpresaPdfPreview, FakeResponse{200, body, {{"Content-Type", "application/pdf"}}});
    ComprobantePdfEnginePreview preview(inputWith(QStringLiteral("A")), h.fetch(), QStringLiteral("k"), 10ms);
    preview.resize(420, 600);
    preview.show();
    // The generation check keeps the wait from ending before the first request has started, when
    // the view might not be loading yet.
    QTRY_VERIFY_WITH_TIMEOUT(!preview.loading() && preview.requestGeneration() == 1, 10000);
    if (!error.isEmpty()) {
        QCOMPARE(preview.errorText().value_or(QString()), error);
        QVERIFY(!preview.pdfBytes().has_value());
        return;
    }
    QVERIFY(preview.pages());
    // The page view has a loading state of its own, separate from the request: the bytes have
    // arrived, but the document is still being opened. The page count means nothing before that is
    // over.
    QTRY_VERIFY_WITH_TIMEOUT(!preview.pages()->loading(), 10000);
    QCOMPARE(preview.pages()->pageCount(), pages);
    if (pages == 0) {
        auto labels = preview.pages()->findChildren<QLabel *>();
        const bool shown = std::any_of(labels.begin(), labels.end(), [](QLabel *l) {
            return l->text() == QStringLiteral("PDF no legible") && l->isVisible();
        });
        QVERIFY(shown);
    } else {
        QTRY_COMPARE_WITH_TIMEOUT(preview.pages()->pagesRendered(), pages, 10000);
    }
}

void TstEmpresaComprobantePdfUi::rendersPagesOffThreadAndTrimsTickets()
{
    Harness h;
    // An A4 answer, then a ticket 80 mm wide (227 pt) and tall with a blank bottom.
    h.fake.on("POST", kEmpresaPdfPreview, QList<FakeResponse>{FakeResponse{200, makePdf(2), {}},
                                                      FakeResponse{200, makePdf(1, QSizeF(227, 900)), {}}});
    // Both views live in one window, one after the other, so each snapshot is taken from the same
    // surroundings. The queued answers go out in request order, which is why the A4 view must
    // finish before the ticket view is created.
    QWidget window;
    window.resize(700, 1000);
    auto *a4 = new ComprobantePdfEnginePreview(inputWith(QStringLiteral("A")), h.fetch(), QStringLiteral("a4"), 10ms, &window);
    a4->setGeometry(0, 0, 600, 1000);
    window.show();
    QTRY_VERIFY_WITH_TIMEOUT(a4->pages() && a4->pages()->pagesRendered() == 2, 15000);
    const QList<QImage> pages = a4->pages()->pageImages();
    QCOMPARE(pages.size(), 2);
    QCOMPARE(pages[0].width(), a4->pages()->targetWidth());
    QVERIFY(pages[0].width() <= 560);
    // The height follows the page's proportions, so an A4 page is not trimmed. At the full width
    // of 560 this gives 842 × 560 / 595 = 792.5, rounded to 792.
    QCOMPARE(pages[0].height(), qRound(842.0 * pages[0].width() / 595.0));
    saveSnapshot(&window, QStringLiteral("comprobante_pdf_preview_a4"));
    delete a4;

    auto *ticket = new ComprobantePdfEnginePreview(inputWith(QStringLiteral("A"), true), h.fetch(), QStringLiteral("t80"), 10ms, &window);
    ticket->setGeometry(0, 0, 600, 1000);
    // A child added to a window that is already visible stays hidden until it is shown itself.
    ticket->show();
    QTRY_VERIFY_WITH_TIMEOUT(ticket->pages() && ticket->pages()->pagesRendered() == 1, 15000);
    // The lowest text box ends at 110 points, which is about 155 pixels at this scale. The limit
    // of 300 leaves room for a margin below the text and still fails if the blank bottom is kept.
    const QImage page = ticket->pages()->pageImages().first();
    QCOMPARE(page.width(), 320);
    // Uncut it would be 900 × 320 / 227 ≈ 1269 high; the text ends near the top.
    QVERIFY2(page.height() < 300, qPrintable(QString::number(page.height())));
    saveSnapshot(&window, QStringLiteral("comprobante_pdf_preview_ticket80"));
}

// Deletes the view while its request is open. The coroutine waiting for the answer outlives the
// widget and must notice that when it resumes, before it touches any member.
void TstEmpresaComprobantePdfUi::closingDuringRequestIsSilent()
{
    Harness h;
    h.fake.on("POST", kEmpresaPdfPreview, FakeResponse{200, makePdf(1), {}}.heldBack());
    auto *preview = new ComprobantePdfEnginePreview(inputWith(QStringLiteral("A")), h.fetch(), QStringLiteral("k"), 10ms);
    QSignalSpy held(&h.fake, &FakeService::requestHeld);
    QVERIFY(held.wait(10000));
    delete preview;
    // The reply belongs to the network manager and not to the view, so it still finishes after the
    // deletion. Waiting for it makes sure the resumed coroutine really ran before the test ends.
    QSignalSpy answered(&networkManager(), &QNetworkAccessManager::finished);
    h.fake.releaseHeld();
    QVERIFY(answered.wait(10000));
    QCoreApplication::processEvents();
    // The answer found the view gone: no second request, nothing touched (the sanitized run checks the latter).
    QCOMPARE(h.requests(), 1);
}

namespace {

// The account number is derived from the id, so account 3 becomes 191-3 and can be recognised in
// the request body. The two optional texts stay optional to tell an absent value from a blank one.
CuentaBancaria cuenta(qint64 id, const QString &tipo, std::optional<QString> cci, std::optional<QString> titular,
                      bool activa = true)
{
    CuentaBancaria c;
    c.idCuenta = id;
    c.banco = QStringLiteral("BCP");
    c.tipoCuenta = tipo;
    c.moneda = QStringLiteral("PEN");
    c.numeroCuenta = QStringLiteral("191-%1").arg(id);
    c.cci = cci;
    c.titular = titular;
    c.esActivo = activa;
    return c;
}

// A snapshot in which many fields are picked to trigger a rule of the body builder, so one
// comparison covers them together. Changing a value here means changing the expected JSON in the
// service test.
EmpresaComprobantePdfPreviewSnapshot fullSnapshot()
{
    EmpresaComprobantePdfPreviewSnapshot s;
    s.tipo = EmpresaComprobantePreviewTipo::notaCredito;
    s.formato = EmpresaComprobantePreviewFormato::ticket80;
    s.serie = QStringLiteral("FC01");
    s.ruc = QStringLiteral("20123456789");
    s.razonSocial = QStringLiteral("Transportes del Sur SAC");
    s.nombreComercial = QStringLiteral("TdS");
    s.direccion = QStringLiteral("Av. Los Olivos 123, Miraflores Lima");
    s.telefono = QStringLiteral("999111222");
    s.email = QStringLiteral("info@tds.pe");
    s.telefono2 = QStringLiteral("01-555");
    s.telefono3 = QStringLiteral("01-556");
    s.whatsapp = QStringLiteral("988");
    s.emailVentas = QStringLiteral("ventas@tds.pe");
    s.emailSoporte = QStringLiteral("soporte@tds.pe");
    s.web = QStringLiteral("tds.pe");
    s.facebook = QStringLiteral("fb/tds");
    s.mensajePdf = QStringLiteral("Gracias");
    s.terminosCondicionesPdf = QStringLiteral("T&C");
    s.politicaGarantia = QStringLiteral("G\u00e1r");
    // The main phone and e-mail above are filled in on purpose. With contacts switched off they go
    // out as empty strings, while the second and third phone, WhatsApp and the other addresses are
    // still sent.
    s.flags.mostrarContactos = false;
    s.flags.mostrarLogo = true; // on, but no logo: no "logo_base64"
    // One account per rule. Number 3 has a blank CCI, which is left out; number 4 has its CCI and
    // holder trimmed; number 5 is selected but inactive; number 6 is active but not selected. Only
    // 3 and 4 reach the body.
    s.cuentas = {cuenta(3, QStringLiteral(" Ahorros "), QStringLiteral("   "), std::nullopt),
                 cuenta(4, QStringLiteral("ahorros extra"), QStringLiteral(" 002 "), QStringLiteral(" Ana ")),
                 cuenta(5, QStringLiteral("ahorro"), std::nullopt, std::nullopt, false),
                 cuenta(6, QStringLiteral("ahorro"), std::nullopt, std::nullopt)};
    s.cuentasSeleccionadas = {3, 4, 5};
    // The key serves for selection only and is not sent. The bank of the first wallet does not
    // appear in the body either.
    s.billeterasDisponibles = {{QStringLiteral("id:9"), QStringLiteral("Niubiz / VisaNet"), QStringLiteral("POS-1"), QStringLiteral("BCP")},
                               {QStringLiteral("YAPE"), QStringLiteral("Yape"), QStringLiteral("987"), std::nullopt}};
    s.billeterasSeleccionadas = {QStringLiteral("id:9"), QStringLiteral("YAPE")};
    return s;
}

} // namespace

void TstEmpresaComprobantePdfUi::requestBodyThroughService()
{
    Harness h;
    h.fake.on("POST", kEmpresaPdfPreview, FakeResponse{200, makePdf(1), {}});
    const EmpresaComprobantePdfPreviewSnapshot s = fullSnapshot();
    QCoro::Task<QByteArray> call = h.api->fetchComprobantePdfPreviewBody(toPreviewRequestBody(s));
    QVERIFY(!runTask(std::move(call)).isEmpty());
    const FakeRequest sent = h.fake.requestsTo("POST", kEmpresaPdfPreview).first();
    QCOMPARE(sent.header("accept"), QByteArray("application/pdf"));
    // Unset texts such as instagram are sent as empty strings, whereas a missing CCI, holder or
    // logo drops its key altogether. Social links stay in the body although their flag is false,
    // leaving it to the service to hide them. Accented letters travel as plain UTF-8, not as
    // escapes.
    const QByteArray expected =
        "{\"tipo_documento\":\"07\",\"format\":\"ticket-80\",\"serie\":\"FC01\",\"ruc\":\"20123456789\","
        "\"razon_social\":\"Transportes del Sur SAC\",\"nombre_comercial\":\"TdS\","
        "\"direccion\":\"Av. Los Olivos 123, Miraflores Lima\",\"email\":\"\",\"telefono\":\"\","
        "\"telefono_2\":\"01-555\",\"telefono_3\":\"01-556\",\"whatsapp\":\"988\",\"email_ventas\":\"ventas@tds.pe\","
        "\"email_soporte\":\"soporte@tds.pe\",\"web\":\"tds.pe\",\"facebook\":\"fb/tds\",\"instagram\":\"\","
        "\"twitter\":\"\",\"linkedin\":\"\",\"tiktok\":\"\",\"mensaje_pdf\":\"Gracias\","
        "\"terminos_condiciones_pdf\":\"T&C\",\"politica_garantia\":\"G\xc3\xa1r\","
        "\"mostrar_cuentas_en_pdf\":true,\"mostrar_billeteras_en_pdf\":true,\"mostrar_redes_sociales_en_pdf\":false,"
        "\"mostrar_contactos_adicionales_en_pdf\":false,\"mostrar_pie_en_pdf\":true,\"mostrar_logo_en_pdf\":true,"
        "\"cuentas_bancarias\":[{\"banco\":\"BCP\",\"moneda\":\"PEN\",\"tipo_cuenta\":\"AHORROS\",\"numero\":\"191-3\",\"activo\":true},"
        "{\"banco\":\"BCP\",\"moneda\":\"PEN\",\"tipo_cuenta\":\"CORRIENTE\",\"numero\":\"191-4\",\"activo\":true,\"cci\":\"002\",\"titular\":\"Ana\"}],"
        "\"billeteras_digitales\":[{\"tipo\":\"Niubiz / VisaNet\",\"numero\":\"POS-1\",\"activo\":true},"
        "{\"tipo\":\"Yape\",\"numero\":\"987\",\"activo\":true}]}";
    QCOMPARE(sent.body, expected);

    // Flags off: the lists are empty arrays, not absent.
    EmpresaComprobantePdfPreviewSnapshot off = s;
    // The selections are left as they were, so the flags alone must empty the lists.
    off.flags.mostrarCuentas = false;
    off.flags.mostrarBilleteras = false;
    const QByteArray text = toPreviewRequestBody(off).toJson();
    QVERIFY(text.contains("\"cuentas_bancarias\":[]"));
    QVERIFY(text.contains("\"billeteras_digitales\":[]"));
}

void TstEmpresaComprobantePdfUi::tipoCuenta_data()
{
    QTest::addColumn<QString>("tipo");
    QTest::addColumn<QString>("sent");
    // The text is trimmed and compared without regard to case, and it must match as a whole:
    // "ahorros plus" begins with a savings word but still counts as CORRIENTE, as does an empty
    // type.
    QTest::newRow("Ahorros spaced") << QStringLiteral(" Ahorros ") << QStringLiteral("AHORROS");
    QTest::newRow("AHORRO") << QStringLiteral("AHORRO") << QStringLiteral("AHORROS");
    QTest::newRow("empty") << QString() << QStringLiteral("CORRIENTE");
    QTest::newRow("longer") << QStringLiteral("ahorros plus") << QStringLiteral("CORRIENTE");
    QTest::newRow("corriente") << QStringLiteral("corriente") << QStringLiteral("CORRIENTE");
}

void TstEmpresaComprobantePdfUi::tipoCuenta()
{
    QFETCH(QString, tipo);
    QFETCH(QString, sent);
    QCOMPARE(tipoCuentaParaPreview(tipo), sent);
}

void TstEmpresaComprobantePdfUi::logoOnlyWithBytes()
{
    EmpresaComprobantePdfPreviewSnapshot s = fullSnapshot();
    QVERIFY(!toPreviewRequestBody(s).contains(QStringLiteral("logo_base64")));
    // Present but empty bytes are treated like no logo at all, so the service never gets an empty
    // image.
    s.logoBytes = QByteArray();
    QVERIFY(!toPreviewRequestBody(s).contains(QStringLiteral("logo_base64")));
    // 70 bytes become 96 base64 characters, more than the 76 at which MIME-style encoders wrap.
    // The comparison below therefore also shows that the text stays on one line and that the logo
    // is the last key.
    s.logoBytes = QByteArray("\x89PNG\r\n\x1a\n-logo-bytes-long-enough-for-a-line-break-check-0123456789abcdef", 70);
    const QByteArray text = toPreviewRequestBody(s).toJson();
    QVERIFY(text.endsWith(",\"logo_base64\":\"" + s.logoBytes->toBase64() + "\"}"));
    // The flag wins over the data: with the logo switched off, bytes that are present are not
    // sent.
    s.flags.mostrarLogo = false;
    QVERIFY(!toPreviewRequestBody(s).contains(QStringLiteral("logo_base64")));
}

void TstEmpresaComprobantePdfUi::opcionesBarLayout_data()
{
    QTest::addColumn<int>("inner");
    QTest::addColumn<bool>("narrow");
    // The layout switches at exactly 560 of inner width, so the rows sit on either side of that
    // limit.
    QTest::newRow("559") << 559 << true;
    QTest::newRow("560") << 560 << false;
}

void TstEmpresaComprobantePdfUi::opcionesBarLayout()
{
    QFETCH(int, inner);
    QFETCH(bool, narrow);
    QList<ComprobantePdfSection> taps;
    // One section is visible and a different one is open, so a tile that mixed up the two states
    // would fail the checks below.
    EmpresaComprobantePdfOpcionesBar bar([](ComprobantePdfSection s) { return s == ComprobantePdfSection::logo; },
                                         [&taps](ComprobantePdfSection s) { taps.append(s); });
    bar.setOpenSection(ComprobantePdfSection::cuentas);
    // The frame adds 8 of inner space and a 1-wide border each side.
    bar.resize(inner + 18, 300);
    bar.show();
    QVERIFY(QTest::qWaitForWindowExposed(&bar));
    QCOMPARE(bar.narrow(), narrow);
    for (ComprobantePdfSection section : comprobantePdfSections()) {
        ComprobantePdfOpcionSquareTile *tile = bar.tileFor(section);
        QCOMPARE(tile->square(), narrow);
        QCOMPARE(tile->height(), 92);
        QCOMPARE(tile->width(), narrow ? 92 : 88); // (560 - 30) / 6 = 88.3
        QCOMPARE(tile->shown(), section == ComprobantePdfSection::logo);
        QCOMPARE(tile->isOpen(), section == ComprobantePdfSection::cuentas);
    }
    // Five tiles and five gaps of 6 come before this one. Narrow tiles give 5 × 98 = 490. Wide
    // ones give 5 × (88.33 + 6) = 471.7, so 472: the fraction is carried along in the position,
    // where rounded widths alone would end at 470.
    QCOMPARE(bar.tileFor(ComprobantePdfSection::billeteras)->x(), narrow ? 5 * 98 : 472);
    QTest::mouseClick(bar.tileFor(ComprobantePdfSection::redes), Qt::LeftButton);
    QCOMPARE(taps, QList<ComprobantePdfSection>{ComprobantePdfSection::redes});
    saveSnapshot(&bar, QStringLiteral("comprobante_pdf_opciones_") + QString::number(inner));
}

void TstEmpresaComprobantePdfUi::workspaceLayout_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<bool>("side");
    // The two columns need 880 of width; one pixel less stacks them.
    QTest::newRow("879") << 879 << false;
    QTest::newRow("880") << 880 << true;
}

void TstEmpresaComprobantePdfUi::workspaceLayout()
{
    QFETCH(int, width);
    QFETCH(bool, side);
    auto *control = new QWidget;
    control->setMinimumHeight(100);
    auto *live = new ComprobantePdfLivePreviewPanel([](OrderedJsonObject) -> QCoro::Task<QByteArray> { co_return QByteArray(); }, 10s);
    // The fetch function answers with an empty array, since only geometry is measured here and no
    // PDF is needed.
    live->setMinimumHeight(100);
    EmpresaComprobantePdfWorkspace workspace(control, live);
    workspace.resize(width, 400);
    workspace.show();
    QVERIFY(QTest::qWaitForWindowExposed(&workspace));
    QCOMPARE(workspace.sideBySide(), side);
    if (side) {
        // For 880 the left column should be (880 - 37) × 12 / 22 = 459 wide. The tolerance of 2
        // absorbs rounding when the layout shares out the pixels.
        QCOMPARE(control->y(), live->y());
        // 12 and 10 shares of what the divider and its 36 of space leave.
        QVERIFY(qAbs(control->width() - (width - 37) * 12 / 22) <= 2);
        QVERIFY(live->x() > control->x() + control->width() + 36);
    } else {
        QCOMPARE(control->width(), width);
        // Stacked, the preview comes below the controls with a gap of 20 and no divider to allow
        // for.
        QCOMPARE(live->y(), control->y() + control->height() + 20);
    }
}

void TstEmpresaComprobantePdfUi::selectorsReportChoices()
{
    QList<EmpresaComprobantePreviewTipo> tipos;
    QList<EmpresaComprobantePreviewFormato> formatos;
    EmpresaComprobantePreviewSelectors selectors([&](EmpresaComprobantePreviewTipo t) { tipos.append(t); },
                                                 [&](EmpresaComprobantePreviewFormato f) { formatos.append(f); });
    EmpresaComprobantePdfPreviewSnapshot s;
    selectors.setSnapshot(s);
    selectors.resize(420, 220);
    selectors.show();
    QVERIFY(QTest::qWaitForWindowExposed(&selectors));
    // A default snapshot stands for A4, so that segment is selected before anything is clicked.
    QVERIFY(selectors.formatoSegment(EmpresaComprobantePreviewFormato::a4)->isChecked());
    QCOMPARE(selectors.tipoChip(EmpresaComprobantePreviewTipo::factura)->size(), QSize(76, 76));
    QTest::mouseClick(selectors.tipoChip(EmpresaComprobantePreviewTipo::notaCredito), Qt::LeftButton);
    QCOMPARE(tipos, QList<EmpresaComprobantePreviewTipo>{EmpresaComprobantePreviewTipo::notaCredito});
    // The selected segment clicked again keeps its format and stays selected.
    QTest::mouseClick(selectors.formatoSegment(EmpresaComprobantePreviewFormato::a4), Qt::LeftButton);
    QVERIFY(selectors.formatoSegment(EmpresaComprobantePreviewFormato::a4)->isChecked());
    QTest::mouseClick(selectors.formatoSegment(EmpresaComprobantePreviewFormato::ticket80), Qt::LeftButton);
    // The second click on A4 is reported too, even though nothing changed. Whoever receives the
    // callback must accept a choice equal to the current one.
    QCOMPARE(formatos, (QList<EmpresaComprobantePreviewFormato>{EmpresaComprobantePreviewFormato::a4,
                                                                EmpresaComprobantePreviewFormato::ticket80}));
    saveSnapshot(&selectors, QStringLiteral("comprobante_pdf_selectores"));
}

void TstEmpresaComprobantePdfUi::groupFollowsStateAndPreviews()
{
    Harness h;
    h.fake.on("POST", kEmpresaPdfPreview, FakeResponse{200, makePdf(1), {{"Content-Type", "application/pdf"}}});
    // The group works on this object directly, as the clicks below show up in it. It is declared
    // first so that it outlives the group, and the same holds for the save counter that the
    // callback captures by reference.
    EmpresaComprobantePdfState state;
    ComprobantePdfIdentidad identidad;
    identidad.ruc = QStringLiteral("20123456789");
    identidad.razonSocial = QStringLiteral("Transportes del Sur SAC");
    identidad.serieNotaCredito = QString();
    state.setIdentidad(identidad);
    int saves = 0;
    // The group calls this to build the editor of a section under the parent it supplies. The
    // fixed height gives the editor area a known size to grow to.
    auto sectionBody = [](ComprobantePdfSection section, QWidget *parent) -> QWidget * {
        auto *editor = new QLabel(comprobantePdfSectionLabel(section), parent);
        editor->setFixedHeight(section == ComprobantePdfSection::logo ? 140 : 80);
        return editor;
    };
    EmpresaComprobantePdfGrupo grupo(state, sectionBody, h.fetch(), [&saves] { ++saves; }, 20ms);
    grupo.resize(660, 1200);
    grupo.show();
    QVERIFY(QTest::qWaitForWindowExposed(&grupo));
    QVERIFY(!grupo.workspace()->sideBySide());
    // With no section open the editor area takes up no height at all.
    QCOMPARE(grupo.editorArea()->height(), 0);

    // The first view asks once its pause is over; whether that comes before a
    // click depends on the machine's speed, so it is awaited.
    QTRY_COMPARE(h.requests(), 1);

    // "Nota de crédito" with an empty series field previews FC01; a new key makes a new view.
    QPointer<ComprobantePdfEnginePreview> first = grupo.livePanel()->preview();
    QTest::mouseClick(grupo.selectors()->tipoChip(EmpresaComprobantePreviewTipo::notaCredito), Qt::LeftButton);
    QCOMPARE(state.previewTipo(), EmpresaComprobantePreviewTipo::notaCredito);
    QVERIFY(first.isNull());
    // The preview is looked up again on every poll, because the view seen before the click no
    // longer exists.
    QTRY_VERIFY_WITH_TIMEOUT(grupo.livePanel()->preview()->pages() && grupo.livePanel()->preview()->pages()->pagesRendered() == 1, 15000);
    QCOMPARE(h.requests(), 2);
    const QByteArray sent = h.fake.requestsTo("POST", kEmpresaPdfPreview).last().body;
    QVERIFY(sent.startsWith("{\"tipo_documento\":\"07\",\"format\":\"a4\",\"serie\":\"FC01\","));

    // A text tile opens its editor; the area grows to it.
    QTest::mouseClick(grupo.opcionesBar()->tileFor(ComprobantePdfSection::textos), Qt::LeftButton);
    QCOMPARE(state.openSection(), std::optional<ComprobantePdfSection>(ComprobantePdfSection::textos));
    QVERIFY(grupo.openEditor());
    QTRY_VERIFY_WITH_TIMEOUT(grupo.editorArea()->height() >= 80, 5000);
    // An editor that grows after it opened is not cut off.
    QTRY_COMPARE_WITH_TIMEOUT(grupo.editorArea()->maximumHeight(), QWIDGETSIZE_MAX, 5000);
    grupo.openEditor()->findChild<QLabel *>()->setFixedHeight(200);
    QTRY_VERIFY_WITH_TIMEOUT(grupo.editorArea()->height() >= 200, 5000);
    QTest::mouseClick(grupo.saveButton(), Qt::LeftButton);
    QCOMPARE(saves, 1);
    QCOMPARE(grupo.saveButton()->text(), QStringLiteral("Guardar cambios"));
    saveSnapshot(&grupo, QStringLiteral("comprobante_pdf_grupo"));

    // "80 mm" keeps the type and sends ticket-80.
    QTest::mouseClick(grupo.selectors()->formatoSegment(EmpresaComprobantePreviewFormato::ticket80), Qt::LeftButton);
    // Exactly three requests so far means that opening the text editor, resizing it and saving
    // sent none; only the changes of type and format did.
    QTRY_COMPARE_WITH_TIMEOUT(h.requests(), 3, 10000);
    QVERIFY(h.fake.requestsTo("POST", kEmpresaPdfPreview).last().body.startsWith("{\"tipo_documento\":\"07\",\"format\":\"ticket-80\","));
}

KORVAN_UI_TEST_MAIN(TstEmpresaComprobantePdfUi)

} // namespace tst_empresa_comprobante_pdf_ui

#include "tst_empresa_comprobante_pdf_ui.moc"
