/*
 * Runs the panel that shows a quote's PDF as a thumbnail against a fake HTTP service, so
 * downloads, failures and races can be staged at will. A test registers the reply for a quote's
 * PDF path, builds client, repository and panel, shows the panel and waits until its loading is
 * over. It then reads the panel's error, bytes and thumbnail, and presses the tile to see what
 * reaches the owner's callback. The last test saves pictures of the different states side by side
 * in both themes.
 */
#include "facturacion_test_support.h"
#include "fake_service.h"
#include "routes/facturacion_routes.h"
#include "sample_files.h"
#include "snapshot.h"
#include "theme_test_support.h"
#include "ui_test_main.h"

#include "features/modules/facturacion/ui/cotizaciones/cotizacion_comprobante_panel.h"
#include "features/modules/facturacion/ui/shared/facturacion_archivos_ui.h"

#include <QHBoxLayout>
#include <QImage>
#include <QPainter>
#include <QSignalSpy>
#include <QTest>
#include "test_metatypes.h"

namespace tst_cotizacion_panel_ui {

using namespace test_routes;
using namespace test_support;
using namespace facturacion_test;

namespace {

// The title is the part that differs between two PDFs made here, which lets a test tell by bytes
// which quote the panel holds.
QByteArray cotizacionPdf(const QString &titulo)
{
    return pdfDrawn([titulo](QPainter &p) {
        p.fillRect(QRectF(40, 40, 515, 60), QColor(0x1F, 0x4E, 0x79));
        p.setPen(Qt::black);
        p.drawText(QRectF(40, 120, 515, 30), titulo);
    });
}

FakeResponse pdfResponse(const QByteArray &bytes)
{
    return FakeResponse{200, bytes, {{"Content-Type", "application/pdf"}}};
}

// Whether a press on the tile reaches the owner, and with which bytes.
struct Toques
{
    int veces = 0;
    QByteArray bytes;
    // The lambda captures this, so the object must stay in place and outlive the panel. Declared
    // before the panel, it is destroyed after it.
    std::function<void(const QByteArray &)> callback()
    {
        return [this](const QByteArray &b) {
            ++veces;
            bytes = b;
        };
    }
};

void pulsarTile(CotizacionComprobantePanel &panel)
{
    FacturacionComprobanteArchivoMiniatura *tile = panel.tile();
    // Aims at the centre of the drawn tile, not of the widget: with the tile at (0, 22) and 126 ×
    // 178.2 in size, the press lands on (63, 111).
    QTest::mouseClick(tile, Qt::LeftButton, {}, tile->tile().center().toPoint());
}

// Runs the event loop while it waits and gives false after 10 s. It is true at once for a panel
// that has not begun to load.
bool terminado(const CotizacionComprobantePanel &panel)
{
    return QTest::qWaitFor([&] { return !panel.cargando(); }, 10000);
}

} // namespace

class TstCotizacionPanelUi : public QObject
{
    Q_OBJECT

private slots:
    // Runs after each test and each data row, so the dark pass of the snapshots does not carry
    // over.
    void cleanup() { useTheme(false); }
    void thumbnailOfFirstPage();
    void outcomes_data();
    void outcomes();
    void noQuoteLoadsNothing();
    void newerQuoteWinsOverHeldDownload();
    void snapshots();
};

void TstCotizacionPanelUi::thumbnailOfFirstPage()
{
    FakeService fake;
    const QByteArray pdf = cotizacionPdf(QStringLiteral("COTIZACIÓN COT-000007"));
    fake.on("GET", cotizacionPdfPath(7), pdfResponse(pdf));
    auto api = billingClient(fake.baseUrl());
    CotizacionesFacturacionRepository repository(api->cotizaciones);
    Toques toques;
    CotizacionComprobantePanel panel(7, repository, toques.callback());
    panel.show();
    // Checked before the wait, because terminado would also succeed on a panel that started
    // nothing.
    QVERIFY(panel.cargando());
    QVERIFY(terminado(panel));
    QCOMPARE(panel.error(), std::optional<QString>());
    QCOMPARE(panel.pdfBytes(), std::optional<QByteArray>(pdf));
    QVERIFY(panel.miniatura());
    const QImage thumb = QImage::fromData(*panel.miniatura());
    // A4 portrait fitted in 150 × 210: the height decides.
    QVERIFY(!thumb.isNull());
    // An A4 page of 595 × 842 points scales by 210 / 842, which gives about 148 × 210. The lower
    // bound of 208 leaves room for rounding.
    QVERIFY2(thumb.width() <= 150 && thumb.height() <= 210 && thumb.height() >= 208, qPrintable(QStringLiteral("%1x%2").arg(thumb.width()).arg(thumb.height())));
    QCOMPARE(panel.tile()->tile(), QRectF(0, 22, 126, 126 * 99.0 / 70.0));
    pulsarTile(panel);
    QCOMPARE(toques.veces, 1);
    QCOMPARE(toques.bytes, pdf);
    // Still one request after the press: the tap hands over the bytes already downloaded.
    QCOMPARE(fake.requestsTo("GET", cotizacionPdfPath(7)).size(), 1);
}

void TstCotizacionPanelUi::outcomes_data()
{
    QTest::addColumn<FakeResponse>("response");
    QTest::addColumn<QString>("error");
    QTest::addColumn<bool>("bytesKept");
    // A 200 with no body counts as a failure, so there is nothing to open.
    QTest::newRow("empty reply") << pdfResponse(QByteArray()) << QStringLiteral("PDF no disponible") << false;
    QTest::newRow("404") << FakeResponse::json(404, "{\"ok\":false}")
                         << QStringLiteral("No se pudo descargar PDF de cotización (404).") << false;
    // The bytes came but give no page: the PDF icon stays tappable.
    QTest::newRow("unrenderable") << pdfResponse(QByteArray("%PDF-1.4 roto")) << QString() << true;
}

void TstCotizacionPanelUi::outcomes()
{
    QFETCH(FakeResponse, response);
    QFETCH(QString, error);
    QFETCH(bool, bytesKept);
    FakeService fake;
    fake.on("GET", cotizacionPdfPath(7), response);
    auto api = billingClient(fake.baseUrl());
    CotizacionesFacturacionRepository repository(api->cotizaciones);
    Toques toques;
    CotizacionComprobantePanel panel(7, repository, toques.callback());
    panel.show();
    QVERIFY(terminado(panel));
    // A missing error is compared as an empty text, which is what the unrenderable row expects.
    QCOMPARE(panel.error().value_or(QString()), error);
    QCOMPARE(bool(panel.pdfBytes()), bytesKept);
    QVERIFY(!panel.miniatura());
    pulsarTile(panel);
    QCOMPARE(toques.veces, bytesKept ? 1 : 0);
}

void TstCotizacionPanelUi::noQuoteLoadsNothing()
{
    FakeService fake;
    auto api = billingClient(fake.baseUrl());
    CotizacionesFacturacionRepository repository(api->cotizaciones);
    Toques toques;
    // Id 0 stands for no quote: no load starts, a press is ignored and the service sees no request
    // at all.
    CotizacionComprobantePanel panel(0, repository, toques.callback());
    panel.show();
    QVERIFY(!panel.cargando());
    QVERIFY(!panel.error());
    pulsarTile(panel);
    QCOMPARE(toques.veces, 0);
    QVERIFY(fake.requests().isEmpty());
}

void TstCotizacionPanelUi::newerQuoteWinsOverHeldDownload()
{
    FakeService fake;
    const QByteArray antiguo = cotizacionPdf(QStringLiteral("COT-000007"));
    const QByteArray nuevo = cotizacionPdf(QStringLiteral("COT-000008"));
    fake.on("GET", cotizacionPdfPath(7), pdfResponse(antiguo).heldBack());
    fake.on("GET", cotizacionPdfPath(8), pdfResponse(nuevo));
    auto api = billingClient(fake.baseUrl());
    CotizacionesFacturacionRepository repository(api->cotizaciones);
    Toques toques;
    CotizacionComprobantePanel panel(7, repository, toques.callback());
    panel.show();
    // The first download must be in flight before the id changes, or there would be no late answer
    // to ignore.
    QTRY_COMPARE_WITH_TIMEOUT(fake.heldCount(), 1, 5000);
    panel.setCotizacionId(8);
    QVERIFY(panel.cargando());
    QVERIFY(terminado(panel));
    QCOMPARE(panel.pdfBytes(), std::optional<QByteArray>(nuevo));
    QVERIFY(panel.miniatura());
    const std::optional<QByteArray> miniatura = panel.miniatura();
    // The first quote's answer comes last and changes nothing.
    QSignalSpy written(&fake, &FakeService::answerWritten);
    // Created once quote 8 has finished loading, so that its own change signals are not counted.
    QSignalSpy changed(&panel, &CotizacionComprobantePanel::changed);
    QCOMPARE(fake.releaseHeld(), 1);
    QTRY_VERIFY_WITH_TIMEOUT(!written.isEmpty(), 5000);
    // The written signal comes from the service's side. The extra 300 ms give the panel time to
    // receive the answer and react to it.
    QTest::qWait(300);
    QCOMPARE(changed.size(), 0);
    QCOMPARE(panel.pdfBytes(), std::optional<QByteArray>(nuevo));
    QCOMPARE(panel.miniatura(), miniatura);
    pulsarTile(panel);
    QCOMPARE(toques.bytes, nuevo);
}

void TstCotizacionPanelUi::snapshots()
{
    FakeService fake;
    // Ids 1 to 4 give a drawn page, bytes without a page, a failed download and an endless load.
    // Id 0 needs no reply.
    fake.on("GET", cotizacionPdfPath(1), pdfResponse(cotizacionPdf(QStringLiteral("COTIZACIÓN COT-000001"))));
    fake.on("GET", cotizacionPdfPath(2), pdfResponse(QByteArray("%PDF-1.4 roto")));
    fake.on("GET", cotizacionPdfPath(3), FakeResponse::json(404, "{}"));
    fake.on("GET", cotizacionPdfPath(4), FakeResponse::never());
    auto api = billingClient(fake.baseUrl());
    CotizacionesFacturacionRepository repository(api->cotizaciones);
    for (const bool dark : {false, true}) {
        useTheme(dark);
        QWidget host;
        auto *row = new QHBoxLayout(&host);
        QList<CotizacionComprobantePanel *> panels;
        for (qint64 id : {0, 1, 2, 3, 4}) {
            // The host owns the panels and is destroyed at the end of each theme pass, before the
            // repository they use.
            auto *panel = new CotizacionComprobantePanel(id, repository, {}, &host);
            panel->setFixedWidth(160);
            row->addWidget(panel);
            panels << panel;
        }
        host.show();
        // Panel 4 is left out because its answer does not come: waiting for it would use up the 10
        // s and fail.
        for (int i = 1; i < 4; ++i)
            QVERIFY(terminado(*panels.at(i)));
        QVERIFY(panels.at(4)->cargando());
        saveSnapshot(&host, dark ? QStringLiteral("cotizacion_pdf_panel_dark") : QStringLiteral("cotizacion_pdf_panel_light"));
    }
}

KORVAN_UI_TEST_MAIN(TstCotizacionPanelUi)

} // namespace tst_cotizacion_panel_ui

#include "tst_cotizacion_panel_ui.moc"
