/*
 * Drives the quote sheet as a user would, by typing, choosing and clicking, and checks both what
 * it shows and the requests it sends to a fake service. The fixture fixes the clock, registers the
 * common replies and captures the scope from which abrir builds the sheet's dependencies. Replies
 * a test needs on top must be registered before the action that asks for them. The tests cover
 * creating, loading, editing, sending and accepting a quote, and above all that an unclear answer
 * to a create does not lead to a second one. Snapshots record the main states in both themes.
 */
#include "fake_service.h"
#include "manual_task.h"
#include "manual_timers.h"
#include "register_test_support.h"
#include "register_ui_test_support.h"
#include "signed_in_screen_fixture.h"
#include "snapshot.h"
#include "temp_preferences.h"
#include "theme_test_support.h"
#include "ui_test_main.h"

#include "core/formatting/app_format.h"
#include "features/modules/clientes/controllers/clientes_controller.h"
#include "features/modules/clientes/ui/cliente_sheet.h"
#include "features/modules/facturacion/comprobantes/repositories/facturacion_repository.h"
#include "features/modules/facturacion/cotizaciones/repositories/cotizaciones_facturacion_repository.h"
#include "features/modules/facturacion/ui/cotizaciones/cotizacion_sheet.h"
#include "features/modules/facturacion/ui/shared/facturacion_sheet_scope.h"
#include "features/modules/navigation/controllers/shell_variant_notifier.h"
#include "features/modules/navigation/providers/modules_providers.h"
#include "features/registers/ui/register_commercial_fields.h"
#include "routes/clientes_routes.h"
#include "routes/facturacion_routes.h"
#include "routes/lookups_routes.h"
#include "widgets/anchored_option_list.h"
#include "widgets/finanzas_sheet_views.h"
#include "widgets/korvan_number_fields.h"
#include "widgets/module_sheet_buttons.h"

#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

#include <memory>

namespace tst_cotizacion_sheet {

using namespace test_routes;
using namespace test_support;

namespace {


// The texts are pasted into the JSON without escaping, so they must not hold quotes or
// backslashes.
QByteArray clienteJson(int id, const char *ruc, const char *razon, bool activo = true)
{
    return QStringLiteral("{\"id_cliente\":%1,\"ruc_cliente\":\"%2\",\"razon_social\":\"%3\",\"es_activo\":%4}")
        .arg(id)
        .arg(QString::fromUtf8(ruc), QString::fromUtf8(razon), activo ? QStringLiteral("true") : QStringLiteral("false"))
        .toUtf8();
}

// The relay's envelope around one quote row.
QByteArray detalle(const QByteArray &fila)
{
    return "{\"ok\":true,\"data\":{\"success\":true,\"data\":" + fila + "}}";
}

// The unit value of 100 is net of tax, so the sheet shows 118. The document number is that of
// client 1 in the fixture's list. Tests replace pieces of this text literally: if the order or
// spacing of the flags changes, those replacements match nothing and the row stays as it is.
const QByteArray kFilaEditable(
    "{\"id\":41,\"serie\":\"COT1\",\"numero_completo\":\"COT-000001-000041\",\"estado\":\"vigente\","
    "\"fecha_emision\":\"2026-03-02\",\"dias_validez\":10,\"moneda\":\"PEN\",\"puede_editarse\":true,"
    "\"puede_enviarse\":true,\"puede_aceptarse\":false,"
    "\"cliente\":{\"tipo_documento\":\"6\",\"numero_documento\":\"20100000001\",\"razon_social\":\"Zeta Transportes SAC\"},"
    "\"observacion\":\"Pago contra entrega\\nContacto: Luis\","
    "\"detalles\":[{\"descripcion\":\"Flete Lima - Ica\",\"cantidad\":2,\"mto_valor_unitario\":100,\"unidad\":\"ZZ\","
    "\"codigo\":\"SERV\"}]}");

struct Fixture : ProgramProvidersFixture
{
    explicit Fixture(std::optional<CotizacionesFacturacionRepository::Limites> limites = std::nullopt)
    {
        // The sheet's default issue date comes from this clock. At 15:00 UTC it is still 10 March
        // all over the Americas, so the expected dates do not depend on the local zone there.
        time.clock.set(QDateTime(QDate(2026, 3, 10), QTime(15, 0), Qt::UTC));
        service.on("GET", kFacturacionDescripcionesHistoricas, FakeResponse::json(200, "{\"data\":[\"Flete Lima - Ica\",\"Estiba\",\"Flete Ica - Nazca\"]}"));
        // Two active clients and one inactive: together with "Otro cliente" the box ends up with
        // three entries.
        service.on("GET", kClientes,
                   FakeResponse::json(200, listOf(QList<QByteArray>{clienteJson(1, "20100000001", "Zeta Transportes SAC"),
                                                                    clienteJson(2, "20600000002", "Alfa Carga SAC"),
                                                                    clienteJson(3, "20600000003", "Baja SAC", false)})));
        // The sheet of quote 41 has a PDF section, and this default answer leaves it without a
        // document.
        service.on("GET", cotizacionPdfPath(41), FakeResponse::json(404, "{\"detail\":\"Sin PDF\"}"));
        // What a create reads just before it is sent.
        service.on("GET", kFacturacionCotizacionesPorConvertir, FakeResponse::json(200, R"({"ok":true,"data":{"success":true,"data":[]}})"));
        // The override must be in place before the scope is captured below, so that the sheet
        // works with a repository that has these limits.
        if (limites)
            providers.provide<CotizacionesFacturacionRepository>([l = *limites](ModulesProviders &p) {
                return std::make_unique<CotizacionesFacturacionRepository>(p.get<CotizacionesFacturacionApi>(), l);
            });
        bag = std::make_unique<FacturacionSheetScopeBag>(captureFacturacionSheetScope(providers, variant));
    }

    // Without an id the sheet opens for a new quote, with an id it loads that one. It can be
    // called again on the same fixture to open the sheet anew.
    CotizacionSheetForm &abrir(std::optional<qint64> id = std::nullopt, bool dark = false)
    {
        // Set on each call, before the sheet is built, so the theme of an earlier test does not
        // matter here.
        useTheme(dark);
        CotizacionSheetState::Entradas e;
        e.companyId = 12;
        e.branchId = 7;
        e.cotizacionId = id;
        e.serieDefault = QStringLiteral("COT1");
        auto *sheet = new CotizacionSheetForm(cotizacionSheetDepsOf(*bag), e);
        window.window.resize(620, 1500);
        CotizacionSheetForm &shown = window.show(sheet);
        return shown;
    }

    ManualTime time;
    ShellVariantNotifier variant;
    // Members are destroyed in reverse order, so the window goes before the bag that supplied the
    // sheet's dependencies. The service and providers of the base class go last.
    std::unique_ptr<FacturacionSheetScopeBag> bag;
    PageHostWindow window;
};

void foto(QWidget *w, const QString &nombre)
{
    // Pending layout requests are delivered first and the remaining events after them. Otherwise
    // the picture could show the geometry from before the last change.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    QCoreApplication::processEvents();
    saveSnapshot(w, nombre);
}

void escribir(QLineEdit *edit, const QString &texto)
{
    // With everything selected, the first key replaces the old text. Typing key by key also sends
    // the input through the field's own filtering, which setText could bypass.
    edit->selectAll();
    QTest::keyClicks(edit, texto);
}

// The line index counts from 0, while the sheet's titles and messages count from 1. The
// description is set whole; quantity and price are typed.
void escribirLinea(CotizacionSheetForm &s, int linea, const QString &descripcion, const QString &cantidad,
                   const QString &precio)
{
    s.descripcionEdit(linea)->setPlainText(descripcion);
    escribir(s.cantidadField(linea)->edit(), cantidad);
    escribir(s.precioField(linea)->edit(), precio);
}

void elegirCliente(CotizacionSheetForm &s, qint64 id)
{
    QComboBox *box = s.clientesBox();
    // The client list arrives after the sheet opens. Three entries mean "Otro cliente" and two
    // active clients, so a test that changes the list must keep at least two active.
    QTRY_VERIFY(box->count() >= 3);
    for (int i = 0; i < box->count(); ++i)
        if (box->itemData(i).toLongLong() == id) {
            box->setCurrentIndex(i);
            // QComboBox emits activated for a user's choice but not for setCurrentIndex, so the
            // signal is sent by hand.
            emit box->activated(i);
            return;
        }
    QFAIL("client not offered");
}

// The first visible widget of that class, wherever its window is.
template <typename T>
T *abierto()
{
    // Gives null while no such widget is visible, so a caller can poll it until the window opens.
    for (QWidget *w : QApplication::allWidgets())
        if (auto *t = qobject_cast<T *>(w); t && t->isVisible())
            return t;
    return nullptr;
}

// A row of the quotes list for the client 20100000001, issued on the fixture's day.
QByteArray filaLista(int id, double total, const char *moneda = "PEN")
{
    // Day, client and document number are the same in each row, so rows differ by id, total and
    // currency alone.
    return QStringLiteral(R"({"id":%1,"estado":"borrador","fecha_emision":"2026-03-10","moneda":"%2",)"
                          R"("totales":{"mto_imp_venta":%3},"cliente":{"tipo_documento":"6",)"
                          R"("numero_documento":"20100000001","razon_social":"Zeta Transportes SAC"}})")
        .arg(id)
        .arg(QString::fromUtf8(moneda))
        .arg(total)
        .toUtf8();
}

QByteArray listaCotizaciones(const QList<QByteArray> &filas)
{
    QByteArray out = R"({"ok":true,"data":{"success":true,"data":[)";
    // The comma goes before each row but the first, and an empty list gives a valid empty array.
    for (qsizetype i = 0; i < filas.size(); ++i)
        out += (i ? "," : "") + filas.at(i);
    return out + "]}}";
}

// Runs events, moving the manual clock on 5 s whenever the code waits on it, until `listo` holds.
template<typename Listo>
bool esperarConReloj(ManualTime &time, Listo listo)
{
    // At most 40 steps of 5 s, which is 200 s on the manual clock and almost no real time.
    for (int i = 0; i < 40; ++i) {
        if (runEventsUntilDoneOrWaiting(time, listo))
            return true;
        // The condition does not hold and no timer is armed, so moving the clock could change
        // nothing: give up now.
        if (time.timers.armedCount() == 0)
            return false;
        time.advance(std::chrono::seconds(5));
    }
    // Looks once more, because the last advance may have been the one that met the condition.
    return listo();
}

QByteArray cuerpo(const FakeService &service, const QByteArray &metodo, const QString &ruta)
{
    // If no such request was made, value(0) gives an empty one, so the comparison in the test
    // fails instead of reading out of range.
    return service.requestsTo(metodo, ruta).value(0).body;
}

} // namespace

class TstCotizacionSheet : public QObject
{
    Q_OBJECT

private slots:
    void newQuoteCreated();
    void createSentOnce_data();
    void createSentOnce();
    void validationStopsTheSave();
    void failedLoadThenRetryThenSave();
    void saveAfterReopenKeepsTexts();
    void clientCreatedOnTheSpot();
    void linesAddedAndRemoved();
    void sendThenAccept();
    void readOnly();
    void snapshots_data();
    void snapshots();
};

// Creates a quote from an empty sheet and follows it from the chosen client and the totals to the
// exact body of the request.
void TstCotizacionSheet::newQuoteCreated()
{
    Fixture f;
    f.service.on("POST", kFacturacionCotizaciones, FakeResponse::json(200, detalle("{\"id\":90}")));
    CotizacionSheetForm &s = f.abrir();
    QCOMPARE(s.state().serie, QStringLiteral("COT1"));
    // For a new quote the section does not exist at all, so the pointer is null and must not be
    // used.
    QVERIFY(!s.pdfSection());
    QVERIFY(!s.enviarButton()->isVisible());
    QCOMPARE(s.guardarButton()->text(), QStringLiteral("Crear cotización"));
    elegirCliente(s, 1);
    // The inactive client is never offered; the first entry is "Otro cliente".
    QCOMPARE(s.clientesBox()->count(), 3);
    QCOMPARE(s.clientesBox()->itemText(0), QStringLiteral("Otro cliente"));
    QCOMPARE(s.razonSocialEdit()->text(), QStringLiteral("Zeta Transportes SAC"));
    QCOMPARE(s.numDocEdit()->text(), QStringLiteral("20100000001"));
    // "Otro cliente" keeps the copied texts.
    s.clientesBox()->setCurrentIndex(0);
    emit s.clientesBox()->activated(0);
    QCOMPARE(s.razonSocialEdit()->text(), QStringLiteral("Zeta Transportes SAC"));
    // The totals stay hidden until a line has an amount.
    QVERIFY(!s.resumenSection()->isVisible());
    escribirLinea(s, 0, QStringLiteral("Flete"), QStringLiteral("2"), QStringLiteral("118"));
    QVERIFY(s.resumenSection()->isVisible());
    // Prices are typed with tax included: 2 × 118 = 236, of which 236 / 1.18 = 200 is the base and
    // 36 the tax.
    QCOMPARE(s.resumenValor(0)->text(), formatAppCurrency(Decimal::fromInteger(200), QStringLiteral("PEN")));
    QCOMPARE(s.resumenValor(1)->text(), formatAppCurrency(Decimal::fromInteger(36), QStringLiteral("PEN")));
    QCOMPARE(s.resumenValor(2)->text(), formatAppCurrency(Decimal::fromInteger(236), QStringLiteral("PEN")));
    // Connected before the click, so that a signal emitted during the click itself would be
    // counted too.
    QSignalSpy guardado(&s, &CotizacionSheetForm::guardado);
    QTest::mouseClick(s.guardarButton(), Qt::LeftButton);
    QTRY_COMPARE(guardado.size(), 1);
    QTRY_COMPARE(lastToast(), QStringLiteral("Cotización creada."));
    // Compared byte for byte, so the order of the keys and the form of the numbers matter. The due
    // date is 15 days after the issue date, from 10 to 25 March, and the price of 118 travels with
    // its net value of 100.
    QCOMPARE(cuerpo(f.service, "POST", kFacturacionCotizaciones),
             QByteArray("{\"fecha_emision\":\"2026-03-10\",\"fecha_vencimiento\":\"2026-03-25\",\"tipo_moneda\":\"PEN\","
                        "\"cliente\":{\"tipo_doc\":\"6\",\"num_doc\":\"20100000001\",\"razon_social\":\"Zeta Transportes SAC\"},"
                        "\"items\":[{\"descripcion\":\"Flete\",\"unidad\":\"NIU\",\"cantidad\":2,\"precio_unitario\":118,"
                        "\"mto_valor_unitario\":100,\"tip_afe_igv\":\"10\",\"porcentaje_igv\":18}]}"));
}

// Each row pairs what happens to the create with what the list shows later, and gives the end the
// sheet must reach.
void TstCotizacionSheet::createSentOnce_data()
{
    QTest::addColumn<FakeWriteScenario>("scenario");
    QTest::addColumn<int>("listaDesde"); // the list shows the new quote from this read on (1 is the snapshot; 0 never)
    QTest::addColumn<bool>("listaFalla"); // every look-up read fails
    QTest::addColumn<int>("fin");
    QTest::addColumn<QString>("texto"); // shown under the form
    const int issued = int(IssueEnd::issued), refused = int(IssueEnd::refused);
    // With a list that shows the quote at the first look-up, the end depends only on whether the
    // scenario stores it: stored means issued, even if the answer was lost, and otherwise the
    // service's refusal is shown.
    for (const FakeWriteScenario s : fake_write::all())
        QTest::newRow(fake_write::name(s)) << s << 2 << false << (fake_write::stores(s) ? issued : refused)
                                           << (fake_write::stores(s) ? QString() : QStringLiteral("Serie sin correlativo"));
    // Read 1 is the snapshot, read 2 still lacks the quote and read 3 has it, so one look-up
    // without a match must not be taken as final.
    QTest::newRow("504, the list lags one read") << FakeWriteScenario::gatewayTimeoutAfterCreate << 3 << false << issued
                                                << QString();
    // A list that can be read but does not hold the quote allows another create.
    QTest::newRow("drop, never listed") << FakeWriteScenario::dropAfterCreate << 0 << false << int(IssueEnd::notIssued)
                                        << QStringLiteral("La cotización no figura en Cotizaciones: podés crearla otra vez.");
    // A list that cannot be read proves nothing either way, so the sheet must not offer a new
    // create.
    QTest::newRow("time-out, the list fails") << FakeWriteScenario::holdAfterCreate << 2 << true << int(IssueEnd::unknown)
                                              << QStringLiteral("No pudimos comprobar si la cotización se registró. "
                                                                "Buscala en Cotizaciones antes de volver a crearla.");
}

// Checks that one click sends one POST whatever becomes of its answer. When the answer is unclear,
// the sheet finds out from the list of quotes, which it also read just before sending.
void TstCotizacionSheet::createSentOnce()
{
    QFETCH(FakeWriteScenario, scenario);
    QFETCH(int, listaDesde);
    QFETCH(bool, listaFalla);
    QFETCH(int, fin);
    QFETCH(QString, texto);
    CotizacionesFacturacionRepository::Limites limites;
    limites.facturacion = std::chrono::milliseconds(300);
    Fixture f(limites);
    // The service keeps the lambdas and is destroyed after these locals, so the flags are shared.
    // The test can also change falla later and the lambda sees it.
    auto guardada = std::make_shared<bool>(false);
    auto falla = std::make_shared<bool>(listaFalla);
    f.service.onCreate("POST", kFacturacionCotizaciones, scenario, detalle(filaLista(90, 236)),
                       QStringLiteral("Serie sin correlativo"), [guardada] { *guardada = true; });
    // Listed before: 80, alike; made elsewhere meanwhile for the client: 85, another total; this send's: 90.
    FakeService *service = &f.service;
    // For 0 the turn becomes read 1000, far beyond what the test makes, so the quote stays
    // unlisted.
    f.service.onLaggingList("GET", kFacturacionCotizacionesPorConvertir, listaDesde > 0 ? listaDesde : 1000, [service, guardada, falla](bool muestra) {
        const int lecturas = int(service->requestsTo("GET", kFacturacionCotizacionesPorConvertir).size());
        // The snapshot, read 1, still succeeds; the failure starts with the look-ups after the
        // send.
        if (*falla && lecturas >= 2)
            return FakeResponse::json(503, "");
        // Quote 80 has the right total but was in the snapshot, and 85 is new but has another
        // total. Only 90 is both new and alike, so neither test alone would be enough to pick it.
        QList<QByteArray> filas{filaLista(80, 236)};
        if (lecturas >= 2)
            filas << filaLista(85, 118);
        if (*guardada && muestra)
            filas << filaLista(90, 236);
        return FakeResponse::json(200, listaCotizaciones(filas));
    });
    CotizacionSheetForm &s = f.abrir();
    elegirCliente(s, 1);
    escribirLinea(s, 0, QStringLiteral("Flete"), QStringLiteral("2"), QStringLiteral("118"));
    QSignalSpy guardado(&s, &CotizacionSheetForm::guardado);
    QTest::mouseClick(s.guardarButton(), Qt::LeftButton);
    // Saving must have begun by the time the click returns; otherwise the wait below would end at
    // once, before anything was sent.
    QVERIFY(s.state().guardando());
    QVERIFY(esperarConReloj(f.time, [&] { return !s.state().guardando(); }));
    QCOMPARE(f.service.requestsTo("POST", kFacturacionCotizaciones).size(), 1);
    if (fin == int(IssueEnd::issued)) {
        QCOMPARE(guardado.size(), 1);
        QCOMPARE(s.state().cotizacionCreada(), std::optional<qint64>(90)); // never 85, made elsewhere meanwhile
        QTRY_COMPARE(lastToast(), QStringLiteral("Cotización creada."));
        // The snapshot and two look-ups: the reading stops as soon as the quote is found.
        if (listaDesde == 3)
            QCOMPARE(f.service.requestsTo("GET", kFacturacionCotizacionesPorConvertir).size(), 3);
        return;
    }
    QCOMPARE(guardado.size(), 0);
    QCOMPARE(s.errorGuardadoView()->text(), texto);
    QVERIFY(s.errorGuardadoView()->isVisible());
    QVERIFY(!lastToast().contains(QStringLiteral("Exception")));
    // After a refusal or a quote that is not listed, the button creates again. With an unknown end
    // it turns into a new check.
    const bool abierta = fin != int(IssueEnd::unknown);
    QVERIFY(s.guardarButton()->isEnabled());
    QCOMPARE(s.guardarButton()->text().contains(QStringLiteral("Comprobar de nuevo")), !abierta);
    QVERIFY(s.cancelarButton()->isEnabled()); // closing is allowed whatever the outcome
    if (abierta)
        return;
    // "Comprobar de nuevo" looks once more and sends nothing.
    *falla = false;
    // The list answers again and the quote was stored in spite of the time-out, so this check
    // finds 90 and ends as a normal creation.
    QTest::mouseClick(s.guardarButton(), Qt::LeftButton);
    QVERIFY(esperarConReloj(f.time, [&] { return guardado.size() == 1; }));
    QCOMPARE(s.state().cotizacionCreada(), std::optional<qint64>(90));
    QCOMPARE(f.service.requestsTo("POST", kFacturacionCotizaciones).size(), 1);
}

void TstCotizacionSheet::validationStopsTheSave()
{
    Fixture f;
    CotizacionSheetForm &s = f.abrir();
    QTest::mouseClick(s.guardarButton(), Qt::LeftButton);
    // Compared without waiting, because the check runs within the click. The client's name is
    // asked for before the lines are looked at.
    QCOMPARE(s.errorGuardadoView()->text(), QStringLiteral("Indica la razón social del cliente."));
    QVERIFY(s.errorGuardadoView()->isVisible());
    escribir(s.razonSocialEdit(), QStringLiteral("Ana"));
    escribir(s.numDocEdit(), QStringLiteral("20-1"));
    // The hyphen is dropped while typing: "20-1" leaves "201".
    QCOMPARE(s.numDocEdit()->text(), QStringLiteral("201"));
    // A point and a comma in the same number are refused rather than interpreted, although a comma
    // alone is accepted as in "11,8".
    escribirLinea(s, 0, QStringLiteral("Flete"), QStringLiteral("1"), QStringLiteral("1.234,50"));
    QTest::mouseClick(s.guardarButton(), Qt::LeftButton);
    QCOMPARE(s.errorGuardadoView()->text(), QStringLiteral("Línea 1: Precio no válido."));
    // The refused price shows its own message under the field.
    QCOMPARE(s.precioField(0)->errorText(), QStringLiteral("Precio no válido."));
    QCOMPARE(f.service.requestsTo("POST", kFacturacionCotizaciones).size(), 0);
}

void TstCotizacionSheet::failedLoadThenRetryThenSave()
{
    Fixture f;
    // The replies are given in order, one per read. The first is a failure carried by a 200, so
    // the sheet has to go by the ok flag and not by the status.
    f.service.on("GET", cotizacionPath(41),
                 QList<FakeResponse>{FakeResponse::json(200, "{\"ok\":false,\"error\":\"Fiscora no responde\"}"),
                                     FakeResponse::json(200, detalle(kFilaEditable))});
    f.service.on("PUT", cotizacionPath(41), FakeResponse::json(200, detalle("{\"id\":41}")));
    CotizacionSheetForm &s = f.abrir(41);
    QCOMPARE(s.guardarButton()->text(), QStringLiteral("Guardar cambios"));
    QTRY_VERIFY(s.errorCargaView()->isVisible());
    QVERIFY(s.errorCargaView()->text().contains(QStringLiteral("Fiscora no responde")));
    // Nothing loaded: neither a save nor a flow action can write over the quote.
    QVERIFY(!s.guardarButton()->isEnabled());
    QVERIFY(!s.enviarButton()->isVisible());
    // The series is still the default the sheet was opened with, since no row has replaced it.
    QCOMPARE(s.state().serie, QStringLiteral("COT1"));
    // Retrying reads the quote again and gets the second reply.
    QTest::mouseClick(s.reintentarButton(), Qt::LeftButton);
    QTRY_VERIFY(s.state().detalleLeido());
    QVERIFY(!s.errorCargaView()->isVisible());
    QVERIFY(s.guardarButton()->isEnabled());
    QCOMPARE(s.fechaButton()->text(), formatAppDateFromIsoString(QStringLiteral("2026-03-02")));
    QCOMPARE(s.diasEdit()->text(), QStringLiteral("10"));
    // The row's net value of 100 is shown with tax: 100 × 1.18 = 118.
    QCOMPARE(s.precioField(0)->edit()->text(), QStringLiteral("118"));
    QCOMPARE(s.modoBox(0)->currentText(), QStringLiteral("Servicio (SERV)"));
    // The row carries no client id, so the entry is found by the document number 20100000001.
    QCOMPARE(s.clientesBox()->currentData().toLongLong(), 1);
    QVERIFY(s.enviarButton()->isVisible());
    QVERIFY(s.pdfSection()->isVisible());
    escribir(s.cantidadField(0)->edit(), QStringLiteral("3"));
    QSignalSpy guardado(&s, &CotizacionSheetForm::guardado);
    QTest::mouseClick(s.guardarButton(), Qt::LeftButton);
    QTRY_COMPARE(guardado.size(), 1);
    QTRY_COMPARE(lastToast(), QStringLiteral("Cotización actualizada."));
    const QByteArray body = cuerpo(f.service, "PUT", cotizacionPath(41));
    // Only the quantity was edited. The price shown as 118 goes back as the same net value of 100
    // that was loaded.
    QVERIFY2(body.contains("\"cantidad\":3,\"precio_unitario\":118,\"mto_valor_unitario\":100,\"tip_afe_igv\":\"10\""),
             body.constData());
    // Ten days from the loaded issue date, 2 March, not from the fixture's clock, which says 10
    // March.
    QVERIFY2(body.contains("\"fecha_vencimiento\":\"2026-03-12\""), body.constData());
}

// Opens and saves the same quote twice without touching it, to check that a save does not lose the
// optional texts or the line break in them.
void TstCotizacionSheet::saveAfterReopenKeepsTexts()
{
    Fixture f;
    f.service.on("GET", cotizacionPath(41), FakeResponse::json(200, detalle(kFilaEditable)));
    f.service.on("PUT", cotizacionPath(41), FakeResponse::json(200, detalle("{\"id\":41}")));
    for (int vez = 0; vez < 2; ++vez) {
        CotizacionSheetForm &s = f.abrir(41);
        QTRY_VERIFY(s.state().detalleLeido());
        // The chip with index 2 belongs to the observation and is selected because the loaded row
        // has that text.
        QVERIFY(s.chip(2)->isSelected());
        QCOMPARE(s.textoOpcional(2)->toPlainText(), QStringLiteral("Pago contra entrega\nContacto: Luis"));
        QSignalSpy guardado(&s, &CotizacionSheetForm::guardado);
        QTest::mouseClick(s.guardarButton(), Qt::LeftButton);
        QTRY_COMPARE(guardado.size(), 1);
        // Both rounds share one service, so the index of the round picks its own PUT; index 0
        // would check the first one twice.
        const QByteArray body = f.service.requestsTo("PUT", cotizacionPath(41)).value(vez).body;
        QVERIFY2(body.contains("\"observacion\":\"Pago contra entrega\\nContacto: Luis\""), body.constData());
    }
}

void TstCotizacionSheet::clientCreatedOnTheSpot()
{
    Fixture f;
    const QByteArray nuevo = clienteJson(8, "20555555555", "Carga Sur SAC");
    f.service.on("GET", kUbigeosDepartamentos, FakeResponse::json(200, "{\"items\":[\"LIMA\"]}"));
    f.service.on("POST", kClientes, FakeResponse::json(201, "{\"data\":" + nuevo + "}"));
    CotizacionSheetForm &s = f.abrir();
    // The opening read of the clients must be over before the reply is replaced below, or it could
    // already get the new client.
    QTRY_VERIFY(s.clientesBox()->count() >= 3);
    f.service.on("GET", kClientes,
                 FakeResponse::json(200, listOf(QList<QByteArray>{clienteJson(1, "20100000001", "Zeta Transportes SAC"),
                                                                  nuevo})));
    QTest::mouseClick(s.nuevoClienteButton(), Qt::LeftButton);
    ClienteSheetForm *form = nullptr;
    // The client form opens outside this sheet, so it is looked for among the widgets of the
    // application until it shows.
    QTRY_VERIFY((form = abierto<ClienteSheetForm>()) != nullptr);
    form->rucField()->setText(QStringLiteral("20555555555"));
    form->fields()->razonSocial()->setText(QStringLiteral("Carga Sur SAC"));
    QTest::mouseClick(form->saveButton(), Qt::LeftButton);
    // This toast is what the test waits for before it reads the client fields, since the saving of
    // the client takes several events.
    QTRY_COMPARE(lastToast(), QStringLiteral("Cliente cargado en la cotización."));
    QCOMPARE(s.razonSocialEdit()->text(), QStringLiteral("Carga Sur SAC"));
    QCOMPARE(s.numDocEdit()->text(), QStringLiteral("20555555555"));
    QCOMPARE(s.clientesBox()->currentData().toLongLong(), 8);
}

void TstCotizacionSheet::linesAddedAndRemoved()
{
    Fixture f;
    CotizacionSheetForm &s = f.abrir();
    // A quote keeps at least one line, so the remove button is hidden while there is a single one
    // and shows again with two.
    QVERIFY(!s.quitarLineaButton(0)->isVisible());
    QTest::mouseClick(s.agregarLineaButton(), Qt::LeftButton);
    QCOMPARE(s.lineasMostradas(), 2);
    QVERIFY(s.quitarLineaButton(0)->isVisible());
    escribirLinea(s, 0, QStringLiteral("Estiba"), QStringLiteral("1"), QStringLiteral("11,8"));
    // The quantity "1,250" is read as 1250, while the comma in "1,18" and "11,8" is a decimal one.
    // The base is 11.8 / 1.18 = 10 plus 1250 × 1, in all 1260.
    escribirLinea(s, 1, QStringLiteral("Flete"), QStringLiteral("1,250"), QStringLiteral("1,18"));
    QCOMPARE(s.state().baseImponibleEstimada(), Decimal::fromInteger(1260));
    QCoreApplication::processEvents(); // new cards show after the event
    saveSnapshotsInThemes(&s, QStringLiteral("cotizacion_dos_lineas"));
    // Removing the first line moves the second up: it takes the title "Línea 1" and keeps its own
    // texts, and the base falls from 1260 to 1250.
    QTest::mouseClick(s.quitarLineaButton(0), Qt::LeftButton);
    QCOMPARE(s.lineasMostradas(), 1);
    QCOMPARE(s.lineaTitulo(0)->text(), QStringLiteral("Línea 1"));
    QCOMPARE(s.descripcionEdit(0)->toPlainText(), QStringLiteral("Flete"));
    QVERIFY(!s.quitarLineaButton(0)->isVisible());
    QCOMPARE(s.resumenValor(0)->text(), formatAppCurrency(Decimal::fromInteger(1250), QStringLiteral("PEN")));
    // Suggestions: every historic description holding the typed letters.
    QTRY_COMPARE(s.state().descripcionesHistoricas().size(), 3);
    s.descripcionEdit(0)->setFocus();
    s.descripcionEdit(0)->clear();
    // Case and position do not matter: "iCA" is found in "Flete Lima - Ica" and "Flete Ica -
    // Nazca" but not in "Estiba".
    QTest::keyClicks(s.descripcionEdit(0), QStringLiteral("iCA"));
    QTRY_VERIFY(s.sugerenciasList(0)->isOpen());
    QCOMPARE(s.sugerenciasList(0)->listView()->model()->rowCount(), 2);
    // The mode switch moves code and unit.
    s.modoBox(0)->setCurrentIndex(1);
    emit s.modoBox(0)->activated(1);
    QCOMPARE(s.state().lineas[0].codigo, QStringLiteral("SERV"));
    QCOMPARE(s.state().lineas[0].unidad, QStringLiteral("ZZ"));
    // Entry 4 is the manual code: its field appears already filled with the code of the mode
    // chosen before, so nothing is lost by switching.
    s.modoBox(0)->setCurrentIndex(4);
    emit s.modoBox(0)->activated(4);
    QVERIFY(s.codigoManualEdit(0)->isVisible());
    QCOMPARE(s.codigoManualEdit(0)->text(), QStringLiteral("SERV"));
}

// Sends a quote and then tries to accept it, checking which buttons the sheet offers before,
// during and after each action.
void TstCotizacionSheet::sendThenAccept()
{
    Fixture f;
    QByteArray enviada = kFilaEditable;
    enviada.replace("\"puede_enviarse\":true,\"puede_aceptarse\":false", "\"puede_enviarse\":false,\"puede_aceptarse\":true");
    // The first read offers sending. The second, made after the send, offers accepting, so the
    // buttons follow the flags in the row and not a guess by the sheet.
    f.service.on("GET", cotizacionPath(41),
                 QList<FakeResponse>{FakeResponse::json(200, detalle(kFilaEditable)), FakeResponse::json(200, detalle(enviada))});
    // Held back so that the state while the send is under way can be checked.
    f.service.on("POST", cotizacionEnviarPath(41),
                 FakeResponse::json(200, "{\"ok\":true,\"data\":{\"estado\":\"exito\",\"mensaje\":\"Enviada al cliente\"}}")
                     .heldBack());
    f.service.on("POST", cotizacionAceptarPath(41), FakeResponse::text(200, "<html>Bad gateway</html>"));
    CotizacionSheetForm &s = f.abrir(41);
    QTRY_VERIFY(s.enviarButton()->isEnabled());
    QVERIFY(!s.aceptarButton()->isVisible());
    QTest::mouseClick(s.enviarButton(), Qt::LeftButton);
    QTRY_COMPARE(f.service.heldCount(), 1);
    QVERIFY(!s.enviarButton()->isEnabled());
    // While an action is under way the sheet cannot be closed either.
    QVERIFY(!s.cancelarButton()->isEnabled());
    QVERIFY(!s.guardarButton()->isEnabled());
    f.service.releaseHeld();
    QTRY_COMPARE(lastToast(), QStringLiteral("Enviada al cliente"));
    QTRY_COMPARE(f.service.requestsTo("GET", cotizacionPath(41)).size(), 2);
    QTRY_VERIFY(s.aceptarButton()->isEnabled());
    QVERIFY(!s.enviarButton()->isVisible());
    QVERIFY(s.cancelarButton()->isEnabled());
    // A reply that is not JSON is shown with the relay's own text; the sheet stays open.
    QTest::mouseClick(s.aceptarButton(), Qt::LeftButton);
    QTRY_VERIFY(lastToast().startsWith(QStringLiteral("Respuesta no JSON del servidor")));
    // After the failed answer the button can be used again, and the quote is not read a third
    // time.
    QTRY_VERIFY(s.aceptarButton()->isEnabled());
    QCOMPARE(f.service.requestsTo("GET", cotizacionPath(41)).size(), 2);
}

// Only the editing flag is turned off; the row still allows sending, so the two must be judged
// apart.
void TstCotizacionSheet::readOnly()
{
    Fixture f;
    QByteArray fila = kFilaEditable;
    fila.replace("\"puede_editarse\":true", "\"puede_editarse\":false");
    f.service.on("GET", cotizacionPath(41), FakeResponse::json(200, detalle(fila)));
    CotizacionSheetForm &s = f.abrir(41);
    QTRY_VERIFY(s.state().detalleLeido());
    QVERIFY(s.soloLecturaView()->isVisible());
    QVERIFY(s.cerrarButton()->isVisible());
    QVERIFY(!s.guardarButton()->isVisible());
    QVERIFY(s.razonSocialEdit()->isReadOnly());
    QVERIFY(s.descripcionEdit(0)->isReadOnly());
    QVERIFY(!s.clientesBox()->isEnabled());
    QVERIFY(!s.nuevoClienteButton()->isEnabled());
    QVERIFY(!s.agregarLineaButton()->isVisible());
    QVERIFY(!s.fechaButton()->isEnabled());
    // Sending does not need the quote to be editable.
    QVERIFY(s.enviarButton()->isVisible());
    QVERIFY(s.enviarButton()->isEnabled());
    QSignalSpy cerrar(&s, &CotizacionSheetForm::cerrarSolicitado);
    QTest::mouseClick(s.cerrarButton(), Qt::LeftButton);
    // The button asks for the closing through a signal, emitted within the click.
    QCOMPARE(cerrar.size(), 1);
}

void TstCotizacionSheet::snapshots_data()
{
    QTest::addColumn<bool>("dark");
    QTest::newRow("light") << false;
    QTest::newRow("dark") << true;
}

// Each block has its own fixture, so replies and windows of one state do not reach the next. The
// theme goes into the file name.
void TstCotizacionSheet::snapshots()
{
    QFETCH(bool, dark);
    const QString tema = dark ? QStringLiteral("_dark") : QStringLiteral("_light");
    {
        Fixture f;
        CotizacionSheetForm &s = f.abrir(std::nullopt, dark);
        elegirCliente(s, 2);
        escribirLinea(s, 0, QStringLiteral("Flete Lima - Ica"), QStringLiteral("2"), QStringLiteral("118"));
        foto(&s, QStringLiteral("cotizacion_nueva") + tema);
    }
    {
        Fixture f;
        // Held back to get a picture of the sheet while it loads; the release below lets the same
        // sheet go on to the editing state.
        f.service.on("GET", cotizacionPath(41), FakeResponse::json(200, detalle(kFilaEditable)).heldBack());
        CotizacionSheetForm &s = f.abrir(41, dark);
        QTRY_COMPARE(f.service.heldCount(), 1);
        foto(&s, QStringLiteral("cotizacion_cargando") + tema);
        f.service.releaseHeld();
        QTRY_VERIFY(s.state().detalleLeido());
        foto(&s, QStringLiteral("cotizacion_editando") + tema);
        // Scrolls to the end for a picture of the lower part of the form.
        s.scrollArea()->verticalScrollBar()->setValue(s.scrollArea()->verticalScrollBar()->maximum());
        foto(&s, QStringLiteral("cotizacion_editando_pie") + tema);
    }
    {
        Fixture f;
        QByteArray fila = kFilaEditable;
        fila.replace("\"puede_editarse\":true", "\"puede_editarse\":false");
        f.service.on("GET", cotizacionPath(41), FakeResponse::json(200, detalle(fila)));
        CotizacionSheetForm &s = f.abrir(41, dark);
        QTRY_VERIFY(s.state().detalleLeido());
        foto(&s, QStringLiteral("cotizacion_solo_lectura") + tema);
    }
}

KORVAN_UI_TEST_MAIN(TstCotizacionSheet)

} // namespace tst_cotizacion_sheet

#include "tst_cotizacion_sheet.moc"
