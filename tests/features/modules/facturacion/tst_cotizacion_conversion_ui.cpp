/*
 * Drives the sheet that converts a quote through a real window and a scripted HTTP service, then
 * checks the toast, the posted body and the reload count. Escena joins the API, repository,
 * conversion controller and window; a test scripts its replies first, opens the sheet, clicks a
 * button and polls for the result. The controller keeps the state of quote 7 between calls, which
 * decides whether a sheet may open again. The last test feeds replies straight to the parser, with
 * no window or service.
 */
#include "core/async/async.h"
#include "core/ui/app_navigator.h"
#include "core/ui/mireth_feedback.h"
#include "core/ui/mireth_toast.h"
#include "facturacion_test_support.h"
#include "fake_service.h"
#include "task_runner.h"
#include "ui_test_main.h"

#include "features/modules/facturacion/controllers/cotizacion_conversiones.h"
#include "features/modules/facturacion/ui/cotizaciones/cotizacion_convertir_sheet.h"

#include <QApplication>
#include <QJsonDocument>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

namespace tst_cotizacion_conversion_ui {

using namespace test_support;
using namespace facturacion_test;

namespace {

const QString kConvertir = QStringLiteral("/api/v1/facturacion/cotizaciones/7/convertir");
const QString kDetalle = QStringLiteral("/api/v1/facturacion/cotizaciones/7");

// With no toast on screen this gives an empty string, so tests can poll it, or compare it with an
// empty QString to prove that nothing was shown.
QString textoToastActual()
{
    MirethFloatingToast *toast = MirethFeedback::currentToast();
    return toast ? toast->message() : QString();
}

QPushButton *botonDeHoja(const QString &name)
{
    // The search covers the whole application, so it does not depend on which widget is the
    // sheet's parent. The visibility check passes over a sheet that is hidden but not yet
    // destroyed.
    for (QWidget *w : QApplication::allWidgets()) {
        if (w->objectName() == QLatin1String("cotizacionConvertirSheet") && w->isVisible())
            return w->findChild<QPushButton *>(name);
    }
    // Null means that no sheet is visible; the tests use it to prove that a request for the sheet
    // was turned down.
    return nullptr;
}

// A window with the toast host and a view that asks for the conversion.
struct Escena
{
    // The host and the window are registered application-wide before any test asks for a sheet or
    // a toast. A test that needs a quick time-out passes its own limits.
    explicit Escena(FakeService &fake, FacturacionRepository::Limites limites = {})
        : api(billingClient(fake.baseUrl())), repository(*api, limites), conversiones(repository)
    {
        auto *layout = new QVBoxLayout(&window);
        pages = new PageHost;
        view = new QWidget;
        pages->push(view);
        layout->addWidget(pages);
        AppNavigator::setHost(pages);
        AppMessenger::setWindow(&window);
        window.resize(900, 700);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
    }
    // The body runs before the members are destroyed, so window and pages are still alive when
    // they are unregistered and the next Escena starts without pointers to them.
    ~Escena()
    {
        AppMessenger::clearWindow(&window);
        AppNavigator::clearHost(pages);
    }
    // Opens the sheet and presses one of its buttons.
    bool convertir(const QString &boton)
    {
        // The task runs detached because it outlasts this call: the sheet waits for a click that
        // is sent below. The reload callback captures this, so the scene has to live as long as
        // the task may call it.
        startDetached(showCotizacionConvertirSheet(view, QStringLiteral("COT-000007"), 7, conversiones,
                                                   [this]() -> QCoro::Task<void> {
                                                       ++recargas;
                                                       co_return;
                                                   }),
                      QStringLiteral("test"));
        // Waiting spins the event loop, which lets the sheet appear. After 5 seconds without the
        // button the result is false and the caller's QVERIFY fails.
        if (!QTest::qWaitFor([&] { return botonDeHoja(boton) != nullptr; }, 5000))
            return false;
        QTest::mouseClick(botonDeHoja(boton), Qt::LeftButton);
        return true;
    }

    // Declaration order matters here: repository is built from *api, and conversiones from
    // repository.
    std::unique_ptr<FacturacionApi> api;
    FacturacionRepository repository;
    CotizacionConversiones conversiones;
    QWidget window;
    // The window's layout takes over the page host as a child widget, so this plain pointer is not
    // deleted by hand.
    PageHost *pages = nullptr;
    // One test deletes the view in the middle of a call. QPointer then turns null, where a plain
    // pointer would dangle.
    QPointer<QWidget> view;
    // Counts how often the sheet asked its view to reload, which is expected once after a success
    // and not at all after a refusal.
    int recargas = 0;
};

} // namespace

class TstCotizacionConversionUi : public QObject
{
    Q_OBJECT

private slots:
    void replies_data();
    void replies();
    void boletaBody();
    void timeoutThenDetailRead();
    void viewClosedDuringCall();
    void replyReading_data();
    void replyReading();
};

void TstCotizacionConversionUi::replies_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<QString>("toast");
    QTest::addColumn<bool>("converted");
    // Without a message from the service the toast falls back to a fixed text; the next row shows
    // that a message replaces it.
    QTest::newRow("success without message") << QByteArray("{\"ok\":true,\"data\":{\"success\":true}}")
                                             << QStringLiteral("Cotización convertida.") << true;
    QTest::newRow("success with message")
        << QByteArray("{\"ok\":true,\"data\":{\"success\":true,\"message\":\"F001-9 creada\"}}")
        << QStringLiteral("F001-9 creada") << true;
    QTest::newRow("refused with message") << QByteArray("{\"ok\":true,\"data\":{\"success\":false,\"message\":\"M\"}}")
                                          << QStringLiteral("M") << false;
    // Only the success key decides. A reply with estado set to exito but no success key counts as
    // refused and gets the fixed refusal text.
    QTest::newRow("exito without success is a refusal")
        << QByteArray("{\"ok\":true,\"data\":{\"estado\":\"exito\",\"datos\":{}}}") << QStringLiteral("No se pudo convertir.")
        << false;
}

void TstCotizacionConversionUi::replies()
{
    QFETCH(QByteArray, reply);
    QFETCH(QString, toast);
    QFETCH(bool, converted);
    FakeService fake;
    fake.on("POST", kConvertir, FakeResponse::json(200, reply));
    // Only the refused rows should reach this reply; the successful ones expect no detail read.
    fake.on("GET", kDetalle, FakeResponse::json(200, "{\"ok\":true,\"data\":{\"success\":true,\"data\":{\"id\":7}}}"));
    Escena escena(fake);
    QVERIFY(escena.convertir(QStringLiteral("convertirFactura")));
    QTRY_COMPARE(textoToastActual(), toast);
    // value(0) gives an empty request when nothing was posted, so a missing call shows as a body
    // mismatch. The bytes are compared whole, so key order counts too.
    QCOMPARE(fake.requestsTo("POST", kConvertir).value(0).body,
             QByteArray("{\"tipo_documento\":\"01\",\"serie\":\"F001\",\"enviar_sunat\":false}"));
    QTRY_COMPARE(escena.recargas, converted ? 1 : 0);
    // A non-success reads the detail again before the conversion is offered again.
    QTRY_VERIFY(escena.conversiones.puedeOfrecer(7));
    QCOMPARE(fake.requestsTo("GET", kDetalle).size(), converted ? 0 : 1);
}

void TstCotizacionConversionUi::boletaBody()
{
    FakeService fake;
    // A false ok without an error text ends in the generic connection message.
    fake.on("POST", kConvertir, FakeResponse::json(200, "{\"ok\":false}"));
    fake.on("GET", kDetalle, FakeResponse::json(200, "{\"ok\":true,\"data\":{\"success\":true,\"data\":{\"id\":7}}}"));
    Escena escena(fake);
    QVERIFY(escena.convertir(QStringLiteral("convertirBoleta")));
    QTRY_COMPARE(textoToastActual(), QStringLiteral("Error de conexión con el servidor."));
    // The boleta button uses the same path as the factura one, but sends type 03 and series B001
    // in place of 01 and F001.
    QCOMPARE(fake.requestsTo("POST", kConvertir).value(0).body,
             QByteArray("{\"tipo_documento\":\"03\",\"serie\":\"B001\",\"enviar_sunat\":false}"));
    QCOMPARE(escena.recargas, 0);
}

void TstCotizacionConversionUi::timeoutThenDetailRead()
{
    FakeService fake;
    // The service does not answer, so only the short limits from cortos() can end the call.
    fake.on("POST", kConvertir, FakeResponse::never());
    fake.on("GET", kDetalle, FakeResponse::json(502, "{\"ok\":false,\"error\":\"Caído\"}"));
    Escena escena(fake, cortos());
    QVERIFY(escena.convertir(QStringLiteral("convertirFactura")));
    // While the call runs the quote is marked as in progress and may not be offered, which blocks
    // a second conversion.
    QTRY_VERIFY(escena.conversiones.enCurso(7));
    QVERIFY(!escena.conversiones.puedeOfrecer(7));
    // The deadline the test set passes; the toast shows the time-out's own text.
    QTRY_VERIFY(!escena.conversiones.enCurso(7));
    QTRY_VERIFY(!textoToastActual().isEmpty());
    QTRY_COMPARE(fake.requestsTo("GET", kDetalle).size(), 1);
    // The failed read keeps the conversion unoffered: the sheet does not open.
    QTest::qWait(50);
    // After a time-out nobody knows whether the service converted the quote. Until a detail read
    // succeeds the controller keeps it pending.
    QVERIFY(escena.conversiones.lecturaPendiente(7));
    startDetached(showCotizacionConvertirSheet(escena.view, QStringLiteral("C"), 7, escena.conversiones, {}),
                  QStringLiteral("test"));
    QVERIFY(!botonDeHoja(QStringLiteral("convertirFactura")));
    // A retry that reads the quote offers the conversion again.
    fake.on("GET", kDetalle, FakeResponse::json(200, "{\"ok\":true,\"data\":{\"success\":true,\"data\":{\"id\":7}}}"));
    QVERIFY(runTaskOutcome(escena.conversiones.releerDetalle(7)).value);
    QVERIFY(escena.conversiones.puedeOfrecer(7));
    // One POST over the whole test: neither the time-out nor the later read sent the conversion
    // again.
    QCOMPARE(fake.requestsTo("POST", kConvertir).size(), 1);
}

void TstCotizacionConversionUi::viewClosedDuringCall()
{
    FakeService fake;
    // The reply is held until the test releases it, so the view can be closed at a known point in
    // the call.
    fake.on("POST", kConvertir, FakeResponse::json(200, "{\"ok\":true,\"data\":{\"success\":true}}").heldBack());
    Escena escena(fake);
    QVERIFY(escena.convertir(QStringLiteral("convertirFactura")));
    // Waits until the request has reached the service; deleting the view earlier would test
    // another case.
    QTRY_COMPARE(fake.heldCount(), 1);
    QVERIFY(escena.conversiones.enCurso(7));
    // Another view asking meanwhile gets no sheet.
    QWidget other(&escena.window);
    startDetached(showCotizacionConvertirSheet(&other, QStringLiteral("C"), 7, escena.conversiones, {}),
                  QStringLiteral("test"));
    QVERIFY(!botonDeHoja(QStringLiteral("convertirFactura")));
    // The view goes while the controller still waits. The call must finish in the controller
    // without touching the deleted widget.
    delete escena.view.data();
    QCOMPARE(fake.releaseHeld(), 1);
    QTRY_VERIFY(!escena.conversiones.enCurso(7));
    // Leaves time for a late toast or reload to show up before the checks that there was none.
    QTest::qWait(50);
    QCOMPARE(textoToastActual(), QString());
    QCOMPARE(escena.recargas, 0);
    QCOMPARE(fake.requestsTo("POST", kConvertir).size(), 1);
}

void TstCotizacionConversionUi::replyReading_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<bool>("exito");
    QTest::addColumn<QString>("texto");
    QTest::newRow("ok false with error") << QByteArray("{\"ok\":false,\"error\":\"E\"}") << false << QStringLiteral("E");
    // ok has to be a JSON boolean; the text "true" fails even though data reports success.
    QTest::newRow("ok as text") << QByteArray("{\"ok\":\"true\",\"data\":{\"success\":true}}") << false
                                << QStringLiteral("Error de conexión con el servidor.");
    // A refusal without message takes its text from error.
    QTest::newRow("refusal with error only") << QByteArray("{\"ok\":true,\"data\":{\"success\":false,\"error\":\"X\"}}")
                                             << false << QStringLiteral("X");
    QTest::newRow("data not an object") << QByteArray("{\"ok\":true,\"data\":[1]}") << false
                                        << QStringLiteral("Respuesta inesperada.");
    QTest::newRow("success as text") << QByteArray("{\"ok\":true,\"data\":{\"success\":\"true\"}}") << false
                                     << QStringLiteral("No se pudo convertir.");
}

void TstCotizacionConversionUi::replyReading()
{
    QFETCH(QByteArray, reply);
    QFETCH(bool, exito);
    QFETCH(QString, texto);
    // The parser receives the whole envelope, so it judges both ok and the data inside it.
    const CotizacionConversionRespuesta r = leerRespuestaConversion(QJsonDocument::fromJson(reply).object());
    QCOMPARE(r.exito, exito);
    QCOMPARE(r.texto, texto);
}

KORVAN_UI_TEST_MAIN(TstCotizacionConversionUi)

} // namespace tst_cotizacion_conversion_ui

#include "tst_cotizacion_conversion_ui.moc"
