#include "core/api/http.h"
#include "features/modules/empresa/api/empresa_api.h"
#include "features/modules/empresa/ui/widgets/empresa_comprobante_pdf_engine_preview.h"
#include "fake_service.h"
#include "snapshot.h"
#include "ui_test_main.h"

#include <QBuffer>
#include <QNetworkAccessManager>
#include <QPainter>
#include <QPdfWriter>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <memory>

using namespace std::chrono_literals;

namespace {

const QString kPreviewPath = QStringLiteral("/api/auth/empresa/comprobante-pdf/preview");

// A small voucher-like PDF: `pages` pages of the given size in points, text at the top only.
QByteArray makePdf(int pages, QSizeF points = QSizeF(595, 842))
{
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    writer.setResolution(72);
    writer.setPageSize(QPageSize(points, QPageSize::Point));
    writer.setPageMargins(QMarginsF(0, 0, 0, 0));
    QPainter painter(&writer);
    for (int i = 0; i < pages; ++i) {
        if (i > 0)
            writer.newPage();
        painter.setPen(Qt::black);
        painter.setFont(QFont(QStringLiteral("DejaVu Sans"), 14));
        painter.drawText(QRectF(20, 20, points.width() - 40, 30), QStringLiteral("FACTURA F001-%1").arg(i + 1));
        painter.fillRect(QRectF(20, 60, points.width() - 40, 4), QColor(0x1F, 0x4E, 0x79));
        painter.drawText(QRectF(20, 80, points.width() - 40, 30), QStringLiteral("Transportes del Sur SAC"));
    }
    painter.end();
    return out;
}

ComprobantePdfPreviewInput inputWith(const QString &direccion, bool compact = false)
{
    ComprobantePdfPreviewInput input;
    input.body.insert(QStringLiteral("tipo_documento"), QStringLiteral("01"));
    input.body.insert(QStringLiteral("format"), compact ? QStringLiteral("ticket-80") : QStringLiteral("a4"));
    input.body.insert(QStringLiteral("direccion"), direccion);
    input.tipoLabel = QStringLiteral("Factura");
    input.formatoLabel = compact ? QStringLiteral("80 mm") : QStringLiteral("A4");
    input.compact = compact;
    return input;
}

struct Harness
{
    FakeService fake;
    std::unique_ptr<EmpresaApi> api;

    Harness()
    {
        auto token = [] { return []() -> QCoro::Task<QString> { co_return QStringLiteral("tok"); }(); };
        api = std::make_unique<EmpresaApi>(fake.baseUrl(), token, [] { return QStringLiteral("12"); });
    }
    ComprobantePdfEnginePreview::Fetch fetch()
    {
        EmpresaApi *client = api.get();
        return [client](OrderedJsonObject body) { return client->fetchComprobantePdfPreviewBody(std::move(body)); };
    }
    int requests() const { return int(fake.requestsTo("POST", kPreviewPath).size()); }
};

} // namespace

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
};

void TstEmpresaComprobantePdfUi::pageGeometry_data()
{
    QTest::addColumn<QSize>("window");
    QTest::addColumn<int>("viewport");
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
    QCOMPARE(comprobante_pdf_preview::pageTargetWidth(416, false), 400);
}

void TstEmpresaComprobantePdfUi::debounceSendsOneRequestAfterQuiet()
{
    Harness h;
    h.fake.on("POST", kPreviewPath, FakeResponse{200, makePdf(1), {{"Content-Type", "application/pdf"}}});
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
    for (int i = 1; i <= address.size(); ++i) {
        preview.setInput(inputWith(address.left(i)));
        if (i == 1)
            QVERIFY(!preview.pdfBytes().has_value());
        QVERIFY(preview.fetchPending());
    }
    QCOMPARE(h.requests(), 1);
    QTRY_VERIFY_WITH_TIMEOUT(preview.pdfBytes().has_value(), 10000);
    QCOMPARE(h.requests(), 2);
    QCOMPARE(preview.requestGeneration(), 2);
    const QByteArray sent = h.fake.requestsTo("POST", kPreviewPath).last().body;
    QCOMPARE(sent, QByteArray("{\"tipo_documento\":\"01\",\"format\":\"a4\",\"direccion\":\"Av. Los Olivos 123\"}"));
}

void TstEmpresaComprobantePdfUi::sameBodyChangesNothing()
{
    Harness h;
    h.fake.on("POST", kPreviewPath, FakeResponse{200, makePdf(1), {}});
    ComprobantePdfEnginePreview preview(inputWith(QStringLiteral("Av. 1")), h.fetch(), QStringLiteral("k"), 20ms);
    QTRY_VERIFY_WITH_TIMEOUT(preview.pdfBytes().has_value(), 10000);
    // A rebuild with the same body (the pill text may differ) keeps the PDF and sends nothing.
    ComprobantePdfPreviewInput same = inputWith(QStringLiteral("Av. 1"));
    same.tipoLabel = QStringLiteral("Factura");
    preview.setInput(same);
    QVERIFY(preview.pdfBytes().has_value());
    QVERIFY(!preview.fetchPending());
    QCOMPARE(h.requests(), 1);
}

void TstEmpresaComprobantePdfUi::staleFailureDoesNotReplaceNewerResult()
{
    Harness h;
    const QByteArray pdf = makePdf(1);
    // The first request fails, but only after the second one has started and succeeded.
    h.fake.on("POST", kPreviewPath, QList<FakeResponse>{FakeResponse::text(500, "caído").heldBack(), FakeResponse{200, pdf, {}}});
    ComprobantePdfEnginePreview preview(inputWith(QStringLiteral("A")), h.fetch(), QStringLiteral("k"), 10ms);
    QSignalSpy held(&h.fake, &FakeService::requestHeld);
    QVERIFY(held.wait(10000));
    QVERIFY(preview.loading());
    preview.setInput(inputWith(QStringLiteral("B")));
    QTRY_VERIFY_WITH_TIMEOUT(preview.pdfBytes().has_value(), 10000);
    QCOMPARE(preview.requestGeneration(), 2);

    QSignalSpy answered(&networkManager(), &QNetworkAccessManager::finished);
    QCOMPARE(h.fake.releaseHeld(), 1);
    QVERIFY(answered.wait(10000));
    QCoreApplication::processEvents();
    QCOMPARE(*preview.pdfBytes(), pdf);
    QVERIFY(!preview.errorText().has_value());
    QVERIFY(!preview.loading());

    // A stale answer also leaves a newer spinner alone.
    h.fake.on("POST", kPreviewPath, QList<FakeResponse>{FakeResponse::text(500, "caído").heldBack(), FakeResponse::never()});
    preview.setInput(inputWith(QStringLiteral("C")));
    QVERIFY(held.wait(10000));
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
    h.fake.on("POST", kPreviewPath, QList<FakeResponse>{FakeResponse::text(500, "caído"), FakeResponse{200, makePdf(1), {}}});
    // A long debounce: only the retry button can send the second request in time.
    ComprobantePdfEnginePreview preview(inputWith(QStringLiteral("A")), h.fetch(), QStringLiteral("k"), 30ms);
    preview.resize(420, 400);
    preview.show();
    QTRY_VERIFY_WITH_TIMEOUT(preview.errorText().has_value(), 10000);
    QCOMPARE(*preview.errorText(), QStringLiteral("Error 500: caído"));
    auto *retry = preview.findChild<QPushButton *>(QStringLiteral("previewRetry"));
    QVERIFY(retry && retry->isVisible());
    saveSnapshot(&preview, QStringLiteral("comprobante_pdf_preview_error"));
    QTest::mouseClick(retry, Qt::LeftButton);
    QVERIFY(!preview.fetchPending());
    QVERIFY(preview.loading());
    QTRY_VERIFY_WITH_TIMEOUT(preview.pdfBytes().has_value(), 10000);
    QCOMPARE(h.requests(), 2);
}

void TstEmpresaComprobantePdfUi::badAnswers_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("error");
    QTest::addColumn<int>("pages");
    QTest::newRow("empty 200") << QByteArray() << QStringLiteral("Vista previa PDF vacía") << -1;
    QTest::newRow("not a pdf") << QByteArray("<html>hola</html>") << QString() << 0;
    QTest::newRow("junk before %PDF") << QByteArray("\r\n\xEF\xBB\xBF") + makePdf(2) << QString() << 2;
}

void TstEmpresaComprobantePdfUi::badAnswers()
{
    QFETCH(QByteArray, body);
    QFETCH(QString, error);
    QFETCH(int, pages);
    Harness h;
    h.fake.on("POST", kPreviewPath, FakeResponse{200, body, {{"Content-Type", "application/pdf"}}});
    ComprobantePdfEnginePreview preview(inputWith(QStringLiteral("A")), h.fetch(), QStringLiteral("k"), 10ms);
    preview.resize(420, 600);
    preview.show();
    QTRY_VERIFY_WITH_TIMEOUT(!preview.loading() && preview.requestGeneration() == 1, 10000);
    if (!error.isEmpty()) {
        QCOMPARE(preview.errorText().value_or(QString()), error);
        QVERIFY(!preview.pdfBytes().has_value());
        return;
    }
    QVERIFY(preview.pages());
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
    h.fake.on("POST", kPreviewPath, QList<FakeResponse>{FakeResponse{200, makePdf(2), {}},
                                                      FakeResponse{200, makePdf(1, QSizeF(227, 900)), {}}});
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
    QCOMPARE(pages[0].height(), qRound(842.0 * pages[0].width() / 595.0));
    saveSnapshot(&window, QStringLiteral("comprobante_pdf_preview_a4"));
    delete a4;

    auto *ticket = new ComprobantePdfEnginePreview(inputWith(QStringLiteral("A"), true), h.fetch(), QStringLiteral("t80"), 10ms, &window);
    ticket->setGeometry(0, 0, 600, 1000);
    ticket->show();
    QTRY_VERIFY_WITH_TIMEOUT(ticket->pages() && ticket->pages()->pagesRendered() == 1, 15000);
    const QImage page = ticket->pages()->pageImages().first();
    QCOMPARE(page.width(), 320);
    // Uncut it would be 900 × 320 / 227 ≈ 1269 high; the text ends near the top.
    QVERIFY2(page.height() < 300, qPrintable(QString::number(page.height())));
    saveSnapshot(&window, QStringLiteral("comprobante_pdf_preview_ticket80"));
}

void TstEmpresaComprobantePdfUi::closingDuringRequestIsSilent()
{
    Harness h;
    h.fake.on("POST", kPreviewPath, FakeResponse{200, makePdf(1), {}}.heldBack());
    auto *preview = new ComprobantePdfEnginePreview(inputWith(QStringLiteral("A")), h.fetch(), QStringLiteral("k"), 10ms);
    QSignalSpy held(&h.fake, &FakeService::requestHeld);
    QVERIFY(held.wait(10000));
    delete preview;
    QSignalSpy answered(&networkManager(), &QNetworkAccessManager::finished);
    h.fake.releaseHeld();
    QVERIFY(answered.wait(10000));
    QCoreApplication::processEvents();
    // The answer found the view gone: no second request, nothing touched (the sanitized run checks the latter).
    QCOMPARE(h.requests(), 1);
}

KORVAN_UI_TEST_MAIN(TstEmpresaComprobantePdfUi)
#include "tst_empresa_comprobante_pdf_ui.moc"
