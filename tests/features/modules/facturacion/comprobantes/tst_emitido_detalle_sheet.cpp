/*
 * Exercises the detail sheet of a sent document as a live widget: the sections shown per status, a
 * resend whose answer is lost, snapshots in both themes, and a note sheet opened over the detail.
 * Tests set up the providers, capture a scope bag from them and hand it to the sheet with a
 * document. The resend test swaps in a signed-in fixture with scripted answers and a clock moved
 * by hand, while the others show documents built in place. Results are read back from the widget
 * tree through labels, object names and dynamic properties.
 */
#include "app/shell/modules_providers_registry.h"
#include "core/ui/app_navigator.h"
#include "core/ui/mireth_toast.h"
#include "fake_service.h"
#include "manual_task.h"
#include "manual_timers.h"
#include "features/general/ui/modal_panel_route.h"
#include "features/modules/facturacion/comprobantes/api/comprobantes_facturacion_api.h"
#include "features/modules/facturacion/operaciones/api/operaciones_facturacion_api.h"
#include "features/modules/facturacion/base/api/facturacion_contracts.h"
#include "features/modules/facturacion/comprobantes/repositories/emitidos_repository.h"
#include "features/modules/facturacion/operaciones/repositories/reenvio_service.h"
#include "services/storage/storage_service.h"
#include "features/modules/facturacion/ui/emitidos/emitido_detalle_sheet.h"
#include "features/modules/facturacion/ui/emitidos/nota_documento_emitir_sheet.h"
#include "features/modules/facturacion/ui/shared/reenvio_outlined_button.h"
#include "features/modules/navigation/controllers/shell_variant_notifier.h"
#include "features/modules/navigation/providers/modules_providers.h"
#include "routes/facturacion_routes.h"
#include "signed_in_screen_fixture.h"
#include "task_runner.h"
#include "snapshot.h"
#include "temp_preferences.h"
#include "theme_test_support.h"
#include "ui_test_main.h"

#include <QApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QVBoxLayout>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>

#include <memory>

namespace tst_emitido_detalle_sheet {

using namespace std::chrono_literals;
using namespace test_routes;
using namespace test_support;

namespace {

// Every label text under `root`, for checking which sections are shown.
QStringList textos(QWidget *root)
{
    QStringList out;
    for (QLabel *l : root->findChildren<QLabel *>())
        if (l->isVisibleTo(root))
            out << l->text();
    // Sections and rows are also recognised by object name, with the prefix cut off: 15 characters
    // for "emitidoSeccion:", 12 for "emitidoFila:". A widget named "emitidoSeccion:SUNAT"
    // therefore adds "SUNAT", and a row adds its name followed by its `valor` property. Renaming a
    // prefix means changing its length here.
    for (QWidget *w : root->findChildren<QWidget *>()) {
        if (!w->isVisibleTo(root))
            continue;
        const QString name = w->objectName();
        if (name.startsWith(QLatin1String("emitidoSeccion:")))
            out << name.mid(15);
        else if (name.startsWith(QLatin1String("emitidoFila:")))
            out << name.mid(12) << w->property("valor").toString();
    }
    return out;
}

DocumentoItem linea(const QString &codigo, const QString &descripcion)
{
    DocumentoItem i;
    i.codigo = codigo;
    i.descripcion = descripcion;
    return i;
}

// Texts of the snack bars shown now.
QStringList snacks()
{
    // Collects from the snack bars that exist, without asking whether they are visible, which lets
    // the resend test find the interim and the final message in one list.
    QStringList out;
    for (QWidget *w : QApplication::allWidgets())
        if (auto *bar = qobject_cast<MirethSnackBar *>(w))
            for (QLabel *l : bar->findChildren<QLabel *>())
                if (!l->text().isEmpty())
                    out << l->text();
    return out;
}

// Searches the whole application, since a confirm question or a panel need not be a child of the
// widget under test. Returns null when there is no match, so callers can poll it until the button
// appears.
QPushButton *visibleButton(const QString &name)
{
    for (QWidget *w : QApplication::allWidgets())
        if (auto *b = qobject_cast<QPushButton *>(w); b && b->isVisible() && b->objectName() == name)
            return b;
    return nullptr;
}

// Builds the service's answer for the document with id 5, the one the resend test opens. Just the
// status varies, so a difference between two reads can come from nothing else.
QByteArray detalleJson(const char *estado)
{
    const QJsonObject data{{"id", 5},
                           {"tipo_documento", "01"},
                           {"serie", "F001"},
                           {"correlativo", "5"},
                           {"numero_completo", "F001-00000005"},
                           {"fecha_emision", "2026-01-10"},
                           {"sunat_status", QString::fromLatin1(estado)}};
    return QJsonDocument(QJsonObject{{"ok", true}, {"data", data}}).toJson(QJsonDocument::Compact);
}

} // namespace

class TstEmitidoDetalleSheet : public QObject
{
    Q_OBJECT
private slots:
    void seccionesPorEstado_data();
    void seccionesPorEstado();
    void reenvioSinRespuesta_data();
    void reenvioSinRespuesta();
    void snapshotsPorEstado();
    void notaSeAbreSobreElDetalle();
};

void TstEmitidoDetalleSheet::seccionesPorEstado_data()
{
    QTest::addColumn<int>("tipo");
    QTest::addColumn<QString>("estado");
    QTest::addColumn<int>("lineas");
    QTest::addColumn<QStringList>("presentes");
    QTest::addColumn<QStringList>("ausentes");

    // The lone line "Flete 1" moves into the description, which is why "Líneas (1)" must be
    // absent.
    QTest::newRow("accepted factura, one line")
        << int(FactDocumentType::factura) << "ACEPTADO" << 1
        << QStringList{"Documento", "Importes", "Emitir nota", "Descripción", "Flete 1"}
        << QStringList{"SUNAT", "Líneas (1)", "Motivo"};
    QTest::newRow("rejected boleta, two lines")
        << int(FactDocumentType::boleta) << "RECHAZADO" << 2
        << QStringList{"SUNAT", "Emitir nota", "Líneas (2)", "Observación SUNAT", "El RUC no existe"}
        << QStringList{"Descripción"};
    // The test gives the documents of all rows motive code 07, but it should surface for the
    // credit note and not for the accepted factura above.
    QTest::newRow("pending credit note") << int(FactDocumentType::notaCredito) << "PENDIENTE" << 1
                                         << QStringList{"SUNAT", "Motivo", "Devolución por ítem"}
                                         << QStringList{"Emitir nota"};
}

void TstEmitidoDetalleSheet::seccionesPorEstado()
{
    QFETCH(int, tipo);
    QFETCH(QString, estado);
    QFETCH(int, lineas);
    QFETCH(QStringList, presentes);
    QFETCH(QStringList, ausentes);

    TempPreferences prefs;
    ModulesProviders providers(QStringLiteral("http://127.0.0.1:9"));
    registerModuleProviders(providers);
    ShellVariantNotifier variant;
    // The providers, the variant and the bag are declared before the sheet, so they are destroyed
    // after it.
    const FacturacionSheetScopeBag bag = captureFacturacionSheetScope(providers, variant);

    SunatDocumento d;
    d.id = 0; // listed row only: nothing is fetched
    d.tipoDocumento = FactDocumentType(FactDocumentType::Value(tipo));
    d.numeroCompleto = QStringLiteral("F001-00000012");
    d.sunatStatus = estado;
    d.sunatDescripcion = QStringLiteral("El RUC no existe");
    for (int i = 1; i <= lineas; ++i)
        d.items << linea(QStringLiteral("S%1").arg(i), QStringLiteral("Flete %1").arg(i));
    d.documentoModificado = QJsonObject{{QStringLiteral("motivo_codigo"), QStringLiteral("07")}};

    EmitidoDetalleSheet sheet(d, bag);
    sheet.resize(480, 900);
    sheet.show();
    QVERIFY(QTest::qWaitForWindowExposed(&sheet));
    // Confirms that id 0 started no read, so the texts gathered next come from the document built
    // above.
    QVERIFY(!sheet.cargandoDetalle());
    const QStringList t = textos(&sheet);
    for (const QString &p : presentes)
        QVERIFY2(t.contains(p), qPrintable(p + QStringLiteral(" missing in ") + t.join(QLatin1Char('|'))));
    for (const QString &a : ausentes)
        QVERIFY2(!t.contains(a), qPrintable(a + QStringLiteral(" should be absent")));
    // "SUNAT" in the expected list doubles as the expectation for the resend button: present for
    // the rejected and pending rows, absent or hidden for the accepted one.
    QCOMPARE(sheet.reenvioButton() && sheet.reenvioButton()->isVisibleTo(&sheet), presentes.contains("SUNAT"));
}

void TstEmitidoDetalleSheet::reenvioSinRespuesta_data()
{
    QTest::addColumn<FakeResponse>("relectura"); // the document read back after the lost answer
    QTest::addColumn<QString>("snack");
    QTest::addColumn<bool>("cerrada");
    // The status moves from RECHAZADO to ENVIADO between the two reads, which shows that the
    // resend was taken although its own answer never arrived.
    QTest::newRow("read back sent: taken, the sheet closes") << FakeResponse::json(200, detalleJson("ENVIADO"))
                                                             << "Reenvío solicitado a SUNAT" << true;
    QTest::newRow("read back fails: unknown, checked again on a press")
        << FakeResponse::json(500, "{\"detail\":\"Error interno\"}")
        << "No pudimos comprobar si el reenvío se registró. Buscalo en Emitidos antes de volver a reenviarlo." << false;
}

// The resend's answer never comes: the document read back tells, never a guess.
void TstEmitidoDetalleSheet::reenvioSinRespuesta()
{
    QFETCH(FakeResponse, relectura);
    QFETCH(QString, snack);
    QFETCH(bool, cerrada);

    // Waiting time is advanced by hand in the loop further down. Being declared first, the clock
    // outlives the fixture, the window and the sheet.
    ManualTime time;
    SignedInScreenFixture login;
    FakeService &fake = login.service;
    ModulesProviders &providers = login.providers;
    const QString detalle = FacturacionContracts::documentById(FactDocumentType::factura, 5);
    // The sheet's own read, the snapshot before the resend, then the read back.
    fake.on("GET", detalle, QList<FakeResponse>{FakeResponse::json(200, detalleJson("RECHAZADO")),
                                                FakeResponse::json(200, detalleJson("RECHAZADO")), relectura});
    const QString reenvio = facturaReenviarPath(5);
    // No answer is ever delivered, so the resend can end only through its time limit.
    fake.on("POST", reenvio, FakeResponse::never());

    // A short limit for the resend whose answer never comes.
    providers.provide<EmitidosRepository>([](ModulesProviders &p) {
        // Provided before the scope is captured below, so the sheet works with this repository and
        // its 300 ms limit.
        return std::make_unique<EmitidosRepository>(
            p.get<ComprobantesFacturacionApi>(),
            std::make_unique<ReenvioService>(p.get<OperacionesFacturacionApi>(), p.get<ComprobantesFacturacionApi>(),
                                             std::chrono::milliseconds(300)));
    });
    ShellVariantNotifier variant;
    const FacturacionSheetScopeBag bag = captureFacturacionSheetScope(providers, variant);

    // A window with the navigator's host, for the confirm question and the snack bars.
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *pages = new PageHost;
    auto *host = new QWidget;
    pages->push(host);
    layout->addWidget(pages);
    // The navigator and the messenger are reached through static calls, so what is set here lasts
    // beyond this function unless it is cleared, as happens at the end.
    AppNavigator::setHost(pages);
    AppMessenger::setWindow(&window);
    auto *hostLayout = new QVBoxLayout(host);

    SunatDocumento d;
    d.id = 5;
    d.tipoDocumento = FactDocumentType(FactDocumentType::factura);
    d.numeroCompleto = QStringLiteral("F001-00000005");
    d.sunatStatus = QStringLiteral("RECHAZADO");
    auto *sheet = new EmitidoDetalleSheet(d, bag, host);
    int cierres = 0;
    // Counts the request to close without removing the sheet, so its button can still be examined
    // after a successful resend.
    sheet->cerrar = [&cierres] { ++cierres; };
    hostLayout->addWidget(sheet);
    // Attached before the window is shown and events run, so the end of the first read is not
    // missed.
    QSignalSpy leido(sheet, &EmitidoDetalleSheet::detalleLeido);
    window.resize(900, 900);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // The first scripted answer must be used up before the click. The snapshot before the resend
    // then takes the second, and the read back gets `relectura`.
    QTRY_COMPARE(leido.size(), 1);
    QVERIFY(!sheet->cargandoDetalle());

    ReenvioOutlinedButton *boton = sheet->reenvioButton();
    QVERIFY(boton && boton->isVisible() && boton->isEnabled());
    boton->click();
    QPushButton *confirmar = nullptr;
    // The assignment inside the condition is deliberate: the macro evaluates it again until the
    // confirm button is on screen, and leaves the pointer ready for the click.
    QTRY_VERIFY((confirmar = visibleButton(QStringLiteral("reenvioConfirmar"))));
    confirmar->click();

    // Both halves are needed. The button is not busy before the work starts, and the request is
    // already recorded while its answer is still awaited.
    const auto hecho = [&] { return !boton->busy() && !fake.requestsTo("POST", reenvio).isEmpty(); };
    // Runs events until the work is done or stuck on a timer, then moves the clock by 5 s. The cap
    // of 40 rounds allows at most 200 s of manual time, so a resend that never settles fails
    // instead of hanging.
    for (int i = 0; i < 40 && !runEventsUntilDoneOrWaiting(time, hecho); ++i) {
        // If the work is unfinished and no timer is armed, moving the clock could change nothing,
        // so the test fails at once.
        QVERIFY(time.timers.armedCount() > 0);
        time.advance(5s);
    }
    // The loop also ends when its rounds run out, so completion is checked separately.
    QVERIFY(hecho());
    // A lost answer must not cause a second send: the outcome is settled by reading the document,
    // not by repeating the request.
    QCOMPARE(fake.requestsTo("POST", reenvio).size(), 1);
    const QStringList vistos = snacks();
    QVERIFY2(vistos.contains(QStringLiteral("No llegó la respuesta. Estamos comprobando si el reenvío se registró…")),
             qPrintable(vistos.join(QLatin1Char('|'))));
    QVERIFY2(vistos.contains(snack), qPrintable(vistos.join(QLatin1Char('|'))));
    // Internal error wording must not reach the user, even when the read back fails with a 500.
    QVERIFY(!vistos.join(QLatin1Char('|')).contains(QStringLiteral("Exception")));
    // Closing and an unknown outcome exclude each other: the ENVIADO row gives one close and a
    // known outcome, the 500 row no close and an unknown one.
    QCOMPARE(cierres, cerrada ? 1 : 0);
    QCOMPARE(boton->desenlaceDesconocido(), !cerrada);
    QVERIFY(boton->isEnabled());
    if (!cerrada) {
        QCOMPARE(boton->text(), QStringLiteral("Comprobar de nuevo"));
        saveSnapshotsInThemes(&window, QStringLiteral("reenvio_detalle_sin_confirmar"));
    }

    // The sheet goes first, while the navigator host and the messenger window are still
    // registered. Both are then cleared before the local `window` is destroyed along with the
    // pages inside it.
    delete sheet;
    AppMessenger::clearWindow(&window);
    AppNavigator::clearHost(pages);
}

void TstEmitidoDetalleSheet::snapshotsPorEstado()
{
    TempPreferences prefs;
    ModulesProviders providers(QStringLiteral("http://127.0.0.1:9"));
    registerModuleProviders(providers);
    ShellVariantNotifier variant;
    const FacturacionSheetScopeBag bag = captureFacturacionSheetScope(providers, variant);
    struct Caso
    {
        const char *estado;
        int lineas;
    };
    // Three statuses in two themes give six images. The line counts 1, 2 and 3 cover both the
    // single line and the list layouts.
    for (const Caso c : {Caso{"ACEPTADO", 1}, Caso{"RECHAZADO", 2}, Caso{"PENDIENTE", 3}}) {
        for (const bool dark : {false, true}) {
            // The theme is chosen before the sheet is built, so the sheet is created under it.
            useTheme(dark);
            SunatDocumento d;
            d.tipoDocumento = FactDocumentType(FactDocumentType::factura);
            d.serie = QStringLiteral("F001");
            d.correlativo = QStringLiteral("12");
            d.numeroCompleto = QStringLiteral("F001-00000012");
            d.fechaEmision = QStringLiteral("2026-01-10");
            d.formaPago = QStringLiteral("Contado");
            d.cliente.tipoDoc = QStringLiteral("6");
            d.cliente.numDoc = QStringLiteral("20100070970");
            d.cliente.razonSocial = QStringLiteral("Transportes Andinos S.A.C.");
            // The amounts agree with each other: 1000 plus 180 makes 1180, and the lines below
            // share that total.
            d.totales.gravadas = Decimal::fromDouble(1000);
            d.totales.igv = Decimal::fromDouble(180);
            d.totales.total = Decimal::fromDouble(1180);
            d.sunatStatus = QString::fromLatin1(c.estado);
            if (d.estaRechazado())
                d.sunatDescripcion = QStringLiteral("El RUC del receptor no existe");
            for (int i = 1; i <= c.lineas; ++i) {
                DocumentoItem item = linea(QStringLiteral("S%1").arg(i), QStringLiteral("Flete Lima - Arequipa %1").arg(i));
                item.cantidad = Decimal::fromDouble(1);
                // Splits the total evenly: two lines cost 590 each, three about 393.33. With a
                // quantity of 1, the line total equals the unit price.
                item.precioUnitario = Decimal::fromDouble(1180.0 / c.lineas);
                item.total = item.precioUnitario;
                d.items << item;
            }
            EmitidoDetalleSheet sheet(d, bag);
            sheet.resize(520, 1000);
            sheet.show();
            QVERIFY(QTest::qWaitForWindowExposed(&sheet));
            // The name combines status and theme, as in "emitido_detalle_rechazado_dark", so the
            // images do not overwrite one another.
            saveSnapshot(&sheet, QStringLiteral("emitido_detalle_%1_%2")
                                     .arg(QString::fromLatin1(c.estado).toLower(), dark ? "dark" : "light"));
        }
    }
    // The theme outlasts this slot, and Qt Test runs slots in declaration order, so the light one
    // is put back for the next test.
    useTheme(false);
}

KORVAN_UI_TEST_MAIN(TstEmitidoDetalleSheet)
void TstEmitidoDetalleSheet::notaSeAbreSobreElDetalle()
{
    // Opens the detail through `showEmitidoDetalleSheet` instead of constructing it, because the
    // point here is how the two panels stack.
    TempPreferences prefs;
    ModulesProviders providers(QStringLiteral("http://127.0.0.1:9"));
    registerModuleProviders(providers);
    ShellVariantNotifier variant;
    const FacturacionSheetScopeBag bag = captureFacturacionSheetScope(providers, variant);

    SunatDocumento d;
    d.tipoDocumento = FactDocumentType(FactDocumentType::factura);
    d.numeroCompleto = QStringLiteral("F001-00000012");
    // The status is in lower case here, unlike in the other tests, and the note button still has
    // to appear.
    d.sunatStatus = QStringLiteral("aceptado");
    d.items << linea(QStringLiteral("S1"), QStringLiteral("Flete"));

    QWidget host;
    host.resize(900, 900);
    host.show();
    QVERIFY(QTest::qWaitForWindowExposed(&host));
    // Filled in by the call below, which hands back the sheet it created. It is kept to check that
    // this same sheet is still visible at the end.
    EmitidoDetalleSheet *detalle = nullptr;
    QVERIFY(showEmitidoDetalleSheet(&host, d, bag, &detalle));
    QVERIFY(detalle);
    QPushButton *nc = nullptr;
    QTRY_VERIFY((nc = visibleButton(QStringLiteral("emitidoNotaNC"))) != nullptr);
    QTest::mouseClick(nc, Qt::LeftButton);
    NotaDocumentoEmitirSheet *nota = nullptr;
    // The note sheet may sit inside the host's window or in a top-level window of its own, so the
    // child tree is searched first and then all widgets. The lambda stores what it finds in
    // `nota`, and both searches are repeated until one succeeds.
    QTRY_VERIFY((nota = host.window()->findChild<NotaDocumentoEmitirSheet *>()) != nullptr
                || [&] {
                       for (QWidget *w : QApplication::allWidgets())
                           if ((nota = qobject_cast<NotaDocumentoEmitirSheet *>(w)))
                               return true;
                       return false;
                   }());
    // Makes sure the button pressed led to a credit note and not to the other kind.
    QVERIFY(nota->credito());
    // The detail stays open beneath the note sheet.
    QVERIFY(detalle->isVisible());
}

} // namespace tst_emitido_detalle_sheet

#include "tst_emitido_detalle_sheet.moc"
