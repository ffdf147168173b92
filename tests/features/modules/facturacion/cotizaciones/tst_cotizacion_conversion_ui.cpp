/*
 * Drives the conversion of a quote into an invoice or receipt through real widgets, with a local
 * fake service answering the HTTP calls. Each UI case scripts the replies to the conversion POST
 * and the detail GET, builds a window around the shared conversion state, clicks a button in the
 * conversion sheet, then checks the toast, the reload count and the requests that reached the
 * service. One case replaces real time with a manual clock to get through time-outs and repeated
 * detail reads. The last case needs neither window nor service: it feeds JSON straight to the
 * reply reader.
 */
#include "core/async/async.h"
#include "core/ui/app_navigator.h"
#include "core/ui/mireth_feedback.h"
#include "core/ui/mireth_toast.h"
#include "facturacion_test_support.h"
#include "fake_service.h"
#include "manual_task.h"
#include "routes/facturacion_routes.h"
#include "task_runner.h"
#include "ui_test_main.h"

#include "features/modules/facturacion/cotizaciones/controllers/cotizacion_conversiones.h"
#include "features/modules/facturacion/ui/cotizaciones/cotizacion_convertir_sheet.h"
#include "features/modules/facturacion/ui/cotizaciones/cotizacion_detalle_sheet.h"

#include <QApplication>
#include <QJsonDocument>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include <chrono>

namespace tst_cotizacion_conversion_ui {

using namespace test_routes;
using namespace test_support;
using namespace facturacion_test;

namespace {

// A busy machine may take seconds to open a sheet or show a toast.
constexpr int kEspera = 20000;


// Gives a null string when no toast is up, which lets a test compare with QString() to assert that
// nothing was shown.
QString textoToastActual()
{
    MirethFloatingToast *toast = MirethFeedback::currentToast();
    return toast ? toast->message() : QString();
}

// Searches every widget of the application because the tests hold no pointer to the conversion
// sheet. Hidden sheets are skipped, so one already closed but not yet destroyed cannot be clicked.
// Null means either no visible sheet or no button of that name in it, and callers poll on that.
QPushButton *botonDeHoja(const QString &name)
{
    for (QWidget *w : QApplication::allWidgets()) {
        if (w->objectName() == QLatin1String("cotizacionConvertirSheet") && w->isVisible())
            return w->findChild<QPushButton *>(name);
    }
    return nullptr;
}

// The quote's detail in the relay's envelope: accepted and convertible, or converted to invoice 501.
QByteArray detalleEnvuelto(bool convertida)
{
    const QByteArray fila = convertida
                                ? R"({"id":7,"numero_completo":"COT-000001-000007","estado":"convertida","puede_convertirse":false,)"
                                  R"("conversion":{"documento_convertido_tipo":"01","documento_convertido_id":501}})"
                                : R"({"id":7,"numero_completo":"COT-000001-000007","estado":"aceptada","puede_convertirse":true})";
    return R"({"ok":true,"data":{"success":true,"data":)" + fila + "}}";
}

// Runs events, moving the manual clock on 5 s whenever the code waits on it, until `listo` holds.
template<typename Listo>
bool esperarConReloj(ManualTime &time, Listo listo)
{
    // At most 40 steps of 5 s, so the code under test can use up to 200 s of manual time before
    // the wait gives up.
    for (int i = 0; i < 40; ++i) {
        if (runEventsUntilDoneOrWaiting(time, listo))
            return true;
        // Not done and no timer armed: moving the clock would wake nothing, so fail now instead of
        // spending the remaining rounds.
        if (time.timers.armedCount() == 0)
            return false;
        time.advance(std::chrono::seconds(5));
    }
    // The last advance may be what makes the condition true, so it is checked once more after the
    // loop.
    return listo();
}

// A window with the toast host and a view that asks for the conversion.
struct Escena
{
    // The initialisers chain: the repository takes a part of the clients and the conversions take
    // the repository. Members are built in declaration order, so api, repository and conversiones
    // must stay declared in that sequence.
    explicit Escena(FakeService &fake, CotizacionesFacturacionRepository::Limites limites = {})
        : api(billingClient(fake.baseUrl())), repository(api->cotizaciones, limites), conversiones(repository)
    {
        auto *layout = new QVBoxLayout(&window);
        pages = new PageHost;
        view = new QWidget;
        pages->push(view);
        layout->addWidget(pages);
        // The navigator and the messenger are reached through static calls, so this window must be
        // registered before a sheet or toast is requested and withdrawn again in the destructor.
        AppNavigator::setHost(pages);
        AppMessenger::setWindow(&window);
        window.resize(900, 700);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
    }
    ~Escena()
    {
        // Runs while the window and its pages still exist, since members are destroyed only after
        // this body. The next data row can then register its own window with no stale pointer left
        // behind.
        AppMessenger::clearWindow(&window);
        AppNavigator::clearHost(pages);
    }
    // Opens the sheet and presses one of its buttons.
    bool convertir(const QString &boton)
    {
        // Started detached because the task lasts as long as the sheet is open, and the click
        // below has to happen meanwhile. The callback only counts how often the caller is asked to
        // reload.
        startDetached(showCotizacionConvertirSheet(view, QStringLiteral("COT-000007"), 7, conversiones,
                                                   [this]() -> QCoro::Task<void> {
                                                       ++recargas;
                                                       co_return;
                                                   }),
                      QStringLiteral("test"));
        if (!QTest::qWaitFor([&] { return botonDeHoja(boton) != nullptr; }, kEspera))
            return false;
        QTest::mouseClick(botonDeHoja(boton), Qt::LeftButton);
        // True means the button was clicked, not that a request has gone out; callers wait for the
        // effects themselves.
        return true;
    }

    std::unique_ptr<facturacion_test::BillingClients> api;
    CotizacionesFacturacionRepository repository;
    CotizacionConversiones conversiones;
    // Declared after the conversions, so it is destroyed before them: widgets inside that still
    // refer to them go first.
    QWidget window;
    PageHost *pages = nullptr;
    // A guarded pointer, because one test deletes the view in the middle of a call; it then reads
    // null instead of dangling.
    QPointer<QWidget> view;
    int recargas = 0;
};

} // namespace

// Qt Test runs each private slot as a test and calls the slot with the same name plus _data first
// to fill its rows. Fixtures are locals of the test body, so every row starts with a new service
// and window.
class TstCotizacionConversionUi : public QObject
{
    Q_OBJECT

private slots:
    void replies_data();
    void replies();
    void boletaBody();
    void conversionSentOnce_data();
    void conversionSentOnce();
    void viewClosedDuringCall();
    void replyReading_data();
    void replyReading();
};

// The rows pin down which field decides: only success set to true counts as converted, whatever
// estado says. The service's message is shown when present, otherwise a fixed text for that
// outcome.
void TstCotizacionConversionUi::replies_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<QString>("toast");
    QTest::addColumn<bool>("converted");
    QTest::newRow("success without message") << QByteArray("{\"ok\":true,\"data\":{\"success\":true}}")
                                             << QStringLiteral("Cotización convertida.") << true;
    QTest::newRow("success with message")
        << QByteArray("{\"ok\":true,\"data\":{\"success\":true,\"message\":\"F001-9 creada\"}}")
        << QStringLiteral("F001-9 creada") << true;
    QTest::newRow("refused with message") << QByteArray("{\"ok\":true,\"data\":{\"success\":false,\"message\":\"M\"}}")
                                          << QStringLiteral("M") << false;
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
    fake.on("POST", cotizacionConvertirPath(7), FakeResponse::json(200, reply));
    fake.on("GET", cotizacionPath(7), FakeResponse::json(200, "{\"ok\":true,\"data\":{\"success\":true,\"data\":{\"id\":7}}}"));
    Escena escena(fake);
    QVERIFY(escena.convertir(QStringLiteral("convertirFactura")));
    QTRY_COMPARE_WITH_TIMEOUT(textoToastActual(), toast, kEspera);
    // Compared byte for byte, so field order and spacing count too. With no POST recorded,
    // value(0) yields an empty request and the comparison fails cleanly.
    QCOMPARE(fake.requestsTo("POST", cotizacionConvertirPath(7)).value(0).body,
             QByteArray("{\"tipo_documento\":\"01\",\"serie\":\"F001\",\"enviar_sunat\":false}"));
    QTRY_COMPARE_WITH_TIMEOUT(escena.recargas, converted ? 1 : 0, kEspera);
    // A non-success reads the detail again before the conversion is offered again.
    QTRY_VERIFY_WITH_TIMEOUT(escena.conversiones.puedeOfrecer(7), kEspera);
    // The detail read just before the send, and again after anything but a success.
    QCOMPARE(fake.requestsTo("GET", cotizacionPath(7)).size(), converted ? 1 : 2);
}

// Covers the other button, which must send type 03 with series B001. The reply also has ok false
// and no error text, so the generic connection message is expected and the caller is not asked to
// reload.
void TstCotizacionConversionUi::boletaBody()
{
    FakeService fake;
    fake.on("POST", cotizacionConvertirPath(7), FakeResponse::json(200, "{\"ok\":false}"));
    fake.on("GET", cotizacionPath(7), FakeResponse::json(200, "{\"ok\":true,\"data\":{\"success\":true,\"data\":{\"id\":7}}}"));
    Escena escena(fake);
    QVERIFY(escena.convertir(QStringLiteral("convertirBoleta")));
    QTRY_COMPARE_WITH_TIMEOUT(textoToastActual(), QStringLiteral("Error de conexión con el servidor."), kEspera);
    QCOMPARE(fake.requestsTo("POST", cotizacionConvertirPath(7)).value(0).body,
             QByteArray("{\"tipo_documento\":\"03\",\"serie\":\"B001\",\"enviar_sunat\":false}"));
    QCOMPARE(escena.recargas, 0);
}

// Each row pairs a way for the write to go wrong with what later detail reads will say, and gives
// the expected end and toast.
void TstCotizacionConversionUi::conversionSentOnce_data()
{
    QTest::addColumn<FakeWriteScenario>("scenario");
    QTest::addColumn<int>("convertidaDesde"); // the detail reads converted from this read after the send (0 never)
    QTest::addColumn<bool>("lecturaFalla");   // every detail read after the send fails
    QTest::addColumn<int>("fin");
    QTest::addColumn<QString>("toast");
    const int issued = int(IssueEnd::issued), refused = int(IssueEnd::refused);
    for (const FakeWriteScenario s : fake_write::all()) {
        // Three texts: a write that was not stored shows the service's refusal, an answered one
        // shows the service's message, and a stored one whose answer did not arrive normally gets
        // the fixed text, as its outcome comes from the detail.
        const QString texto = !fake_write::stores(s)                 ? QStringLiteral("Serie cerrada")
                              : s == FakeWriteScenario::answered ? QStringLiteral("F001-9 creada")
                                                                  : QStringLiteral("Cotización convertida.");
        QTest::newRow(fake_write::name(s)) << s << 1 << false << (fake_write::stores(s) ? issued : refused) << texto;
    }
    // With 2, the first read after the send still says accepted (1 >= 2 is false) and the second
    // says converted, so a single unconverted read must not settle the outcome.
    QTest::newRow("504, the detail lags one read") << FakeWriteScenario::gatewayTimeoutAfterCreate << 2 << false << issued
                                                  << QStringLiteral("Cotización convertida.");
    // With 0 the detail never shows the conversion even though the service stored it, so the
    // expected end is notIssued and the quote is offered again.
    QTest::newRow("drop, never converted") << FakeWriteScenario::dropAfterCreate << 0 << false << int(IssueEnd::notIssued)
                                           << QStringLiteral("La conversión no figura en la cotización: podés convertirla otra vez.");
    QTest::newRow("time-out, the detail fails") << FakeWriteScenario::holdAfterCreate << 1 << true << int(IssueEnd::unknown)
                                                << QStringLiteral("No pudimos comprobar si la conversión se registró. "
                                                                  "Buscala en la cotización antes de volver a convertirla.");
}

// The detail sheet asks for the conversion; whatever the answer, the
// conversion leaves once and the sheet shows what the service says.
void TstCotizacionConversionUi::conversionSentOnce()
{
    QFETCH(FakeWriteScenario, scenario);
    QFETCH(int, convertidaDesde);
    QFETCH(bool, lecturaFalla);
    QFETCH(int, fin);
    QFETCH(QString, toast);
    ManualTime time;
    FakeService fake;
    // Shared between the test body and the service's handlers. The handlers live in the service,
    // which is destroyed after these locals, so they hold their own references; the body also
    // changes two of the values later on.
    auto convertida = std::make_shared<bool>(false);
    auto lecturasTras = std::make_shared<int>(0);
    auto falla = std::make_shared<bool>(lecturaFalla);
    fake.onCreate("POST", cotizacionConvertirPath(7), scenario, R"({"ok":true,"data":{"success":true,"message":"F001-9 creada"}})",
                  QStringLiteral("Serie cerrada"), [convertida] { *convertida = true; });
    fake.on("GET", cotizacionPath(7), [&fake, convertida, lecturasTras, falla, convertidaDesde](const FakeRequest &) {
        // Reads made before the POST are neither failed nor counted, so the sheet's opening read
        // does not use up the lag set by convertidaDesde.
        const bool trasEnvio = !fake.requestsTo("POST", cotizacionConvertirPath(7)).isEmpty();
        if (trasEnvio && *falla)
            return FakeResponse::json(503, "");
        if (trasEnvio)
            ++*lecturasTras;
        const bool muestra = *convertida && convertidaDesde > 0 && *lecturasTras >= convertidaDesde;
        return FakeResponse::json(200, detalleEnvuelto(muestra));
    });
    Escena escena(fake, cortos<CotizacionesFacturacionRepository>());
    CotizacionResumen fila;
    fila.id = 7;
    fila.estado = QStringLiteral("aceptada");
    fila.puedeConvertirse = true;
    auto *sheet = new CotizacionDetalleSheet(escena.repository, &escena.conversiones, 7, fila);
    escena.pages->push(sheet);
    // Waits for the opening read to finish, with exactly one GET, so that the sheet offers the
    // conversion on the service's word and not just on the row passed in.
    QTRY_VERIFY_WITH_TIMEOUT(!sheet->cargando() && sheet->detalle() && fake.requestsTo("GET", cotizacionPath(7)).size() == 1, kEspera);
    QVERIFY(sheet->conversionAbierta());
    QTest::mouseClick(sheet->convertirButton(), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(botonDeHoja(QStringLiteral("convertirFactura")), kEspera);
    QTest::mouseClick(botonDeHoja(QStringLiteral("convertirFactura")), Qt::LeftButton);
    // The POST travels in real time: the manual clock (and the call's deadline on it) waits for it.
    QTRY_VERIFY_WITH_TIMEOUT(fake.requestsTo("POST", cotizacionConvertirPath(7)).size() == 1, kEspera);
    const bool conocida = fin != int(IssueEnd::unknown);
    // All four conditions must hold together, as the call, the toast and the sheet's reload can
    // finish at different moments. The last one demands a pending read exactly when the outcome is
    // unknown: with conocida true, lecturaPendiente must be false. On failure the toast actually
    // showing is printed.
    QVERIFY2(esperarConReloj(time, [&] {
                 return !escena.conversiones.enCurso(7) && textoToastActual() == toast && !sheet->cargando()
                        && escena.conversiones.lecturaPendiente(7) != conocida;
             }),
             qPrintable(textoToastActual()));
    // Still one POST after every time-out and repeated read: an uncertain outcome is settled by
    // reading, never by sending again.
    QCOMPARE(fake.requestsTo("POST", cotizacionConvertirPath(7)).size(), 1);
    const bool esConvertida = fin == int(IssueEnd::issued);
    QCOMPARE(sheet->doc().estado, esConvertida ? QStringLiteral("convertida") : QStringLiteral("aceptada"));
    // Offered again only when the service's detail says it may be converted.
    QCOMPARE(sheet->convertirButton() != nullptr, !esConvertida);
    // Differs from the button check for the unknown end: the button is there, since the last good
    // detail said accepted, but the conversion stays closed.
    QCOMPARE(sheet->conversionAbierta(), fin == int(IssueEnd::refused) || fin == int(IssueEnd::notIssued));
    if (conocida) {
        QVERIFY(!sheet->comprobarButton());
        return;
    }
    // Unknown: closed until a detail read answers; that read says converted.
    QVERIFY(sheet->comprobarButton());
    *falla = false;
    *convertida = true;
    // The read behind this click is the first successful one after the send, so the count becomes
    // 1, which meets convertidaDesde of 1, and the detail comes back converted.
    QTest::mouseClick(sheet->comprobarButton(), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(sheet->doc().estado, QStringLiteral("convertida"), kEspera);
    QVERIFY(!sheet->convertirButton());
    QVERIFY(!sheet->conversionAbierta());
    QCOMPARE(fake.requestsTo("POST", cotizacionConvertirPath(7)).size(), 1);
}

// The view that asked is destroyed while the reply is held back. The call must still end and free
// the quote, but without a toast or a reload for a view that is gone.
void TstCotizacionConversionUi::viewClosedDuringCall()
{
    FakeService fake;
    fake.on("POST", cotizacionConvertirPath(7), FakeResponse::json(200, "{\"ok\":true,\"data\":{\"success\":true}}").heldBack());
    fake.on("GET", cotizacionPath(7), FakeResponse::json(200, detalleEnvuelto(false)));
    Escena escena(fake);
    QVERIFY(escena.convertir(QStringLiteral("convertirFactura")));
    // A held reply proves the POST has arrived, so the call is certainly in progress for the
    // checks that follow.
    QTRY_COMPARE_WITH_TIMEOUT(fake.heldCount(), 1, kEspera);
    QVERIFY(escena.conversiones.enCurso(7));
    // Another view asking meanwhile gets no sheet.
    QWidget other(&escena.window);
    startDetached(showCotizacionConvertirSheet(&other, QStringLiteral("C"), 7, escena.conversiones, {}),
                  QStringLiteral("test"));
    QVERIFY(!botonDeHoja(QStringLiteral("convertirFactura")));
    delete escena.view.data();
    // Released only after the view is deleted, so the success reply lands with nobody left to
    // receive it.
    QCOMPARE(fake.releaseHeld(), 1);
    QTRY_VERIFY_WITH_TIMEOUT(!escena.conversiones.enCurso(7), kEspera);
    // Keeps events running a little longer, so a late toast or reload would have the chance to
    // appear before their absence is asserted.
    QTest::qWait(50);
    QCOMPARE(textoToastActual(), QString());
    QCOMPARE(escena.recargas, 0);
    QCOMPARE(fake.requestsTo("POST", cotizacionConvertirPath(7)).size(), 1);
}

// Malformed and refused replies, none of which may count as a success. Types are strict: the text
// "true" is not the boolean, so in ok it gives the connection error and in success a refusal. An
// error text is used when there is no message.
void TstCotizacionConversionUi::replyReading_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<bool>("exito");
    QTest::addColumn<QString>("texto");
    QTest::newRow("ok false with error") << QByteArray("{\"ok\":false,\"error\":\"E\"}") << false << QStringLiteral("E");
    QTest::newRow("ok as text") << QByteArray("{\"ok\":\"true\",\"data\":{\"success\":true}}") << false
                                << QStringLiteral("Error de conexión con el servidor.");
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
    const CotizacionConversionRespuesta r = leerRespuestaConversion(QJsonDocument::fromJson(reply).object());
    QCOMPARE(r.exito, exito);
    QCOMPARE(r.texto, texto);
}

KORVAN_UI_TEST_MAIN(TstCotizacionConversionUi)

} // namespace tst_cotizacion_conversion_ui

#include "tst_cotizacion_conversion_ui.moc"
