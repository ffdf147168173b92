/*
 * Drives the sheet that issues a factura or boleta through its three steps against a fake HTTP
 * service, checking both what the widgets show and what the form behind them holds. Each test
 * builds its own fixture, which registers canned answers, provides a repository with a short
 * deadline and captures the scope bag the sheet is then made from. The catalogues load
 * asynchronously, so a test waits for cargando() to turn false before it fills in fields.
 * Deadlines run out when a test advances the manual clock. Helpers pick clients and type lines
 * much as a user would, and snapshots record the main states.
 */
#include "app/shell/modules_providers_registry.h"
#include "fake_service.h"
#include "manual_timers.h"
#include "register_test_support.h"
#include "snapshot.h"
#include "temp_preferences.h"
#include "theme_test_support.h"
#include "ui_test_main.h"

#include "features/modules/clientes/controllers/clientes_controller.h"
#include "features/modules/facturacion/repositories/facturacion_repository.h"
#include "features/modules/facturacion/ui/facturacion_sheet_scope.h"
#include "features/modules/facturacion/ui/facturar/emitir_comprobante_opciones_avanzadas_panel.h"
#include "features/modules/facturacion/ui/facturar/emitir_comprobante_sheet.h"
#include "features/modules/facturacion/ui/facturar/facturacion_opciones_acordeon_lista.h"
#include "features/modules/facturacion/ui/shared/facturacion_detraccion_form.h"
#include "features/modules/facturacion/ui/shared/facturacion_emision_sheet.h"
#include "features/modules/facturacion/ui/shared/facturacion_emit_button.h"
#include "features/modules/facturacion/ui/shared/facturacion_opcion_cards.h"
#include "features/modules/navigation/controllers/shell_variant_notifier.h"
#include "features/modules/navigation/providers/modules_providers.h"
#include "widgets/anchored_option_list.h"
#include "widgets/finanzas_sheet_views.h"
#include "widgets/korvan_number_fields.h"
#include "widgets/sheet_step_footer.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QGraphicsEffect>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QRegularExpression>
#include <QTest>
#include <QToolButton>

#include <memory>

namespace tst_emitir_comprobante_sheet {

using namespace test_support;

namespace {

// The picture once the pending layouts have run.
void foto(QWidget *sheet, const QString &nombre)
{
    // The null receiver delivers the layout requests of all widgets, so nested panels settle as
    // well as the sheet. The processEvents() after it runs what the new geometry has queued.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    QCoreApplication::processEvents();
    saveSnapshot(sheet, nombre);
}

// A card switched on has unfolded once its block stands at full height.
bool desplegada(const FacturacionOpcionAcordeonCard *card)
{
    // Visibility alone would not do: a block can be visible while its height is still capped or an
    // effect is still applied to it. QWIDGETSIZE_MAX is Qt's value for "no maximum", so finding it
    // means the cap is gone.
    return card->contentBlock()->isVisible() && card->contentBlock()->maximumHeight() == QWIDGETSIZE_MAX &&
           !card->contentBlock()->graphicsEffect();
}

// The same constants register the answers and count the requests made, so a path that changes has
// to be changed in one place.
const QString kSeries = QStringLiteral("/api/auth/empresa/laravel/series-comprobantes");
const QString kDescripciones = QStringLiteral("/api/v1/facturacion/catalogos/descripciones-historicas");
const QString kCuentas = QStringLiteral("/api/auth/empresa/cuentas");
const QString kClientes = QStringLiteral("/api/auth/clientes/");

// One client of the register as JSON. The texts go in unescaped, so they must hold no quotes or
// backslashes. They are filled by a single multi-argument arg(), which keeps a percent sign in a
// name from being taken for a place marker.
QByteArray cliente(int id, const char *ruc, const char *razon, bool activo = true)
{
    return QStringLiteral(R"({"id_cliente":%1,"ruc_cliente":"%2","razon_social":"%3","es_activo":%4})")
        .arg(id)
        .arg(QString::fromUtf8(ruc), QString::fromUtf8(razon), activo ? QStringLiteral("true") : QStringLiteral("false"))
        .toUtf8();
}

// The surroundings of one sheet: clock, preferences, service, providers and scope bag. Declare it
// before the sheet in a test, so that the sheet is destroyed first.
struct WizardFixture
{
    // `descripcionesCuelgan`: the suggestions never answer within their 300 ms.
    explicit WizardFixture(bool descripcionesCuelgan = false)
    {
        // A fixed moment keeps whatever is derived from today the same on every run, the snapshots
        // included.
        time.clock.set(QDateTime(QDate(2026, 3, 10), QTime(15, 0), Qt::UTC));
        // The answer depends on the query: boletas get B001 at 3, any other kind gets F001 at 41
        // and F002 with no correlativo. The previews follow from these: 41 gives F001-00000042, 3
        // gives B001-00000004, and F002 has no number to show.
        service.on("GET", kSeries, [](const FakeRequest &r) {
            const bool boleta = r.query.contains(QLatin1String("tipo=boleta"));
            return FakeResponse::json(200, boleta ? R"({"items":[{"serie":"B001","correlativo":3}]})"
                                                  : R"({"items":[{"serie":"F001","correlativo":41},{"serie":"F002"}]})");
        });
        // Two of the three texts hold "Ica" and one does not, which is what the suggestion test
        // counts on.
        FakeResponse descripciones = FakeResponse::json(200, R"({"data":["Flete Lima - Ica","Estiba","Flete Ica - Nazca"]})");
        // This catalogue alone can hang. Series and accounts keep answering, so a test can see
        // what survives its failure.
        descripciones.hang = descripcionesCuelgan;
        service.on("GET", kDescripciones, descripciones);
        // The number of this detracciones account comes back in the form and in the subtitle of
        // the detraction card.
        service.on("GET", kCuentas, FakeResponse::json(200, R"({"data":[{"id_cuenta":2,"tipo_cuenta":"detracciones","numero_cuenta":"00-123"}]})"));
        // Zeta comes before Ana and the third client is inactive, so the list offered shows
        // whether the sheet sorts by name and leaves inactive clients out.
        service.on("GET", kClientes,
                   FakeResponse::json(200, listOf(QList<QByteArray>{cliente(1, "20100000001", "Zeta Transportes SAC"),
                                                                    cliente(2, "45678912", "Ana Pérez"),
                                                                    cliente(3, "20600000003", "Baja SAC", false)})));
        providers = std::make_unique<ModulesProviders>(service.baseUrl());
        registerModuleProviders(*providers);
        // Provided after the general registration and before the bag is captured, so that the bag
        // is built with this repository. Its 300 ms limit is what the 400 ms of vencerPlazos() run
        // past.
        providers->provide<FacturacionRepository>([](ModulesProviders &p) {
            FacturacionRepository::Limites l;
            l.facturacion = std::chrono::milliseconds(300);
            return std::make_unique<FacturacionRepository>(p.get<FacturacionApi>(), l);
        });
        bag = std::make_unique<FacturacionSheetScopeBag>(captureFacturacionSheetScope(*providers, variant));
    }

    // Shows the sheet at once, because isVisible() is false for every child of a hidden window and
    // many checks use it. The caller owns the result.
    std::unique_ptr<EmitirComprobanteSheet> abrir()
    {
        useTheme(false);
        // The pair 12 and 7 comes back in the object name, which tresPasos() compares with
        // clave(12, 7).
        auto sheet = std::make_unique<EmitirComprobanteSheet>(*bag, 12, 7);
        sheet->resize(560, 1100);
        sheet->show();
        return sheet;
    }

    // The deadlines run on the manual clock.
    void vencerPlazos() { time.timers.advance(std::chrono::milliseconds(400)); }
    // Selectors report after the event.
    void reportar() { time.timers.advance(std::chrono::milliseconds(0)); }

    // Members are destroyed in reverse order: the bag goes before the providers it was captured
    // from, these before the service they call, and the manual time last of all. Keep this order
    // when adding a member.
    ManualTime time;
    TempPreferences prefs;
    FakeService service;
    ShellVariantNotifier variant;
    std::unique_ptr<ModulesProviders> providers;
    std::unique_ptr<FacturacionSheetScopeBag> bag;
};

// Picks a client by its id. A failing QTest macro returns from this helper and not from the test
// that called it, so the test goes on and its later checks may fail too.
void elegirCliente(EmitirComprobanteSheet &s, qint64 id)
{
    // Two is the number of active clients the fixture serves, so reaching it means that the
    // register has arrived.
    QComboBox *box = s.clientesBox();
    // The register reloads after the catalogues: its clients come a moment later.
    QTRY_VERIFY(box->count() >= 2);
    for (int i = 0; i < box->count(); ++i)
        if (box->itemData(i).toLongLong() == id) {
            // Setting the index in code does not send activated(), which QComboBox keeps for
            // choices made by the user. It is emitted by hand so that the sheet reacts as to a
            // real pick.
            box->setCurrentIndex(i);
            emit box->activated(i);
            return;
        }
    // Reached when no entry carries the id, as would happen with client 3, who is inactive.
    QFAIL("client not offered");
}

// Returns plain texts so that QTRY_COMPARE can call it again and again until the clients have come
// in.
QStringList clientesOfrecidos(const EmitirComprobanteSheet &s)
{
    QStringList out;
    for (int i = 0; i < s.clientesBox()->count(); ++i)
        out.append(s.clientesBox()->itemText(i));
    return out;
}

// The description is set in one go, while the two numbers are typed key by key and so pass through
// the validators of their fields.
void escribirLinea(EmitirComprobanteSheet &s, int linea, const QString &descripcion, const QString &cantidad,
                   const QString &precio)
{
    s.descripcionEdit(linea)->setPlainText(descripcion);
    // With the old content selected, the first key replaces it. Without this the digits would be
    // added to whatever the field already holds.
    s.cantidadField(linea)->edit()->selectAll();
    QTest::keyClicks(s.cantidadField(linea)->edit(), cantidad);
    s.precioField(linea)->edit()->selectAll();
    QTest::keyClicks(s.precioField(linea)->edit(), precio);
}

} // namespace

// Every test slot makes a fresh fixture and sheet, so none depends on what another has left
// behind.
class TstEmitirComprobanteSheet : public QObject
{
    Q_OBJECT
private slots:
    // Every icon the sheet draws has a name the icon font knows.
    void init() { QTest::failOnWarning(QRegularExpression(QStringLiteral("unknown icon"))); }
    void tresPasos();
    void clienteManualYCambioDeTipo();
    void descripcionesFallidasConservanSeries();
    void descripcionesRecientesYSugerencias();
    void tarjetasPorTipo();
    void camposNumericosPegados_data();
    void camposNumericosPegados();
    void cancelarCierraSinRespuesta();
};

// Walks one factura from the empty sheet to the last step, with a refusal at each step before it
// is filled in properly.
void TstEmitirComprobanteSheet::tresPasos()
{
    WizardFixture f;
    // The customers screen narrows its list to "ana": pickers still see everyone active.
    f.bag->clientesController.setSearch(QStringLiteral("ana"));
    auto sheet = f.abrir();
    QCOMPARE(sheet->objectName(), EmitirComprobanteSheet::clave(12, 7));
    // While the series are still on their way, the preview shows an ellipsis in place of a number.
    QCOMPARE(sheet->previewView()->text(), QStringLiteral("…"));
    // One of the two being closed is enough here: either the footer or the boleta button has to be
    // disabled during loading.
    QVERIFY(!sheet->bottomNav()->footer()->isEnabled() || !sheet->tipoButton(FactDocumentType::boleta)->isEnabled());
    QTRY_VERIFY(!sheet->form().cargando());
    // The service reports 41 as the last number used, so the preview is 41 + 1 = 42, padded to
    // eight digits.
    QCOMPARE(sheet->previewView()->text(), QStringLiteral("F001-00000042"));
    QCOMPARE(sheet->serieBox()->currentText(), QStringLiteral("F001"));
    // Zeta was served first but is offered second, and "Baja SAC" is missing because it is
    // inactive.
    QTRY_COMPARE(clientesOfrecidos(*sheet),
                 (QStringList{"Ana Pérez · 45678912", "Zeta Transportes SAC · 20100000001"}));
    // The search still holds for the controller's own list, which has Ana Pérez alone. The sheet's
    // picker must neither use that filter nor reset it.
    QCOMPARE(f.bag->clientesController.activeFiltered().size(), 1);
    foto(sheet.get(), QStringLiteral("emitir_paso0_vacio"));

    // Step 0 refuses with its first rule, then goes on with a RUC client.
    sheet->nextStep();
    QCOMPARE(sheet->form().paso(), EmitirComprobantePaso::clienteYEmision);
    QCOMPARE(sheet->ultimoAviso(), QStringLiteral("Indicá la razón social del cliente."));
    elegirCliente(*sheet, 1);
    QVERIFY(sheet->clienteResumen()->isVisible());
    // Index 1 is F002. As with the clients, activated() has to be emitted by hand after the index
    // is set.
    sheet->serieBox()->setCurrentIndex(1);
    emit sheet->serieBox()->activated(1);
    QCOMPARE(sheet->form().serie().value_or(QString()), QStringLiteral("F002"));
    // F002 came without a correlativo, so no next number can be worked out and the preview shows a
    // dash.
    QCOMPARE(sheet->previewView()->text(), QStringLiteral("—"));
    foto(sheet.get(), QStringLiteral("emitir_paso0_cliente"));
    sheet->nextStep();
    QCOMPARE(sheet->pasos()->currentIndex(), 1);
    QCOMPARE(sheet->pasoHeader(1)->text(), QStringLiteral("Detalle del comprobante"));

    // Step 1: 2 × 118 gives 236; a second line can be removed again.
    escribirLinea(*sheet, 0, QStringLiteral("Flete Lima - Ica"), QStringLiteral("2"), QStringLiteral("118"));
    QVERIFY(sheet->totalView(1)->text().contains(QStringLiteral("236.00")));
    // A single line cannot be removed, so its button is hidden until there is a second one.
    // isHidden() reads the button's own state, whatever its parents are doing.
    QVERIFY(sheet->quitarButton(0)->isHidden());
    QTest::mouseClick(sheet->agregarLineaButton(), Qt::LeftButton);
    QCOMPARE(sheet->lineaCount(), 2);
    QVERIFY(!sheet->quitarButton(0)->isHidden());
    QCOMPARE(sheet->lineaTitulo(1)->text(), QStringLiteral("Ítem 2"));
    // The quantity field lets the minus sign in. The refusal comes from the step check, which
    // names items counting from 1, so the line with index 1 is "Ítem 2".
    escribirLinea(*sheet, 1, QStringLiteral("Estiba"), QStringLiteral("-1"), QStringLiteral("10"));
    sheet->nextStep(); // the unreadable quantity of item 2 stops the step
    QCOMPARE(sheet->pasos()->currentIndex(), 1);
    QCOMPARE(sheet->ultimoAviso(), QStringLiteral("Ítem 2: cantidad debe ser > 0."));
    QTest::mouseClick(sheet->quitarButton(1), Qt::LeftButton);
    QCOMPARE(sheet->lineaCount(), 1);
    QVERIFY(sheet->quitarButton(0)->isHidden());
    foto(sheet.get(), QStringLiteral("emitir_paso1"));
    sheet->nextStep();
    QCOMPARE(sheet->pasos()->currentIndex(), 2);

    // Step 2: credit plan of three, the detraction row in the totals.
    QTest::mouseClick(sheet->creditoCard()->toggle(), Qt::LeftButton);
    QVERIFY(sheet->form().esCredito());
    QCOMPARE(sheet->cuotaTitulo(0)->text(), QStringLiteral("Cuota única"));
    // A single instalment carries the whole balance, here 2 × 118 = 236.
    QVERIFY(sheet->cuotaSaldoView(0)->text().contains(QStringLiteral("236.00")));
    // Index 2 is the third entry, a plan of three instalments, the last of which is titled as the
    // balance.
    sheet->numeroCuotasBox()->setCurrentIndex(2);
    emit sheet->numeroCuotasBox()->activated(2);
    QCOMPARE(sheet->cuotaTitulo(2)->text(), QStringLiteral("Saldo"));
    // Nothing is selected first, so the key is added to the 30 already in the field and gives 300
    // days.
    QTest::keyClicks(sheet->cuotaDiasField(0)->edit(), QStringLiteral("0"));
    QCOMPARE(sheet->form().cuotasCredito().at(0).dias, 300);
    sheet->cuotaDiasField(0)->edit()->selectAll();
    QTest::keyClicks(sheet->cuotaDiasField(0)->edit(), QStringLiteral("500"));
    // The form caps 500 at 365 days but leaves the text being typed alone. The second instalment
    // follows to 365, level with the first.
    QCOMPARE(sheet->cuotaDiasField(0)->edit()->text(), QStringLiteral("500"));
    QCOMPARE(sheet->form().cuotasCredito().at(0).dias, 365);
    QCOMPARE(sheet->cuotaDiasField(1)->edit()->text(), QStringLiteral("365"));
    QTest::keyClicks(sheet->cuotaMontoField(0)->edit(), QStringLiteral("100"));
    QTest::keyClicks(sheet->cuotaMontoField(1)->edit(), QStringLiteral("36"));
    // The last instalment takes what the others leave: 236 − 100 − 36 = 100.
    QVERIFY(sheet->cuotaSaldoView(2)->text().contains(QStringLiteral("100.00")));
    QTest::mouseClick(sheet->detraccionCard()->toggle(), Qt::LeftButton);
    QVERIFY(sheet->form().aplicaDetraccion());
    QVERIFY(sheet->detraccionTotalView(2)->isVisible());
    // The row shows whole units: 9.44 goes down to 9.00, as 17.70 goes up to 18.00 in
    // tarjetasPorTipo().
    QVERIFY(sheet->detraccionTotalView(2)->text().contains(QStringLiteral("9.00"))); // 236 × 4 % = 9.44
    QCOMPARE(sheet->detraccionCard()->inputs().subtitle, QStringLiteral("Cuenta detracciones: 00-123"));
    sheet->nextStep(); // the route of a transport detraction is still missing
    QCOMPARE(sheet->pasos()->currentIndex(), 2);
    QCOMPARE(sheet->ultimoAviso(), QStringLiteral("Seleccioná el ubigeo de origen para la detracción de transporte."));
    // The picture waits for both cards, since a block caught halfway through unfolding would make
    // the snapshot vary.
    QTRY_VERIFY(desplegada(sheet->creditoCard()) && desplegada(sheet->detraccionCard()));
    foto(sheet.get(), QStringLiteral("emitir_paso2"));
    // The emit button stands on the last step.
    QCOMPARE(sheet->bottomNav()->footer()->finalAction(), static_cast<QWidget *>(sheet->emitButton()));
    QVERIFY(sheet->emitButton()->isVisible());
    // Back never checks.
    sheet->prevStep();
    QCOMPARE(sheet->pasos()->currentIndex(), 1);
}

// Covers a client typed by hand and what a change of document type keeps, clears and loads again.
void TstEmitirComprobanteSheet::clienteManualYCambioDeTipo()
{
    WizardFixture f;
    auto sheet = f.abrir();
    QTRY_VERIFY(!sheet->form().cargando());
    QTest::mouseClick(sheet->tipoButton(FactDocumentType::boleta), Qt::LeftButton);
    // A change of type loads the series again. Until they arrive the other type's button is
    // closed, so a second change cannot overtake the first.
    QVERIFY(sheet->form().cargando());
    QVERIFY(!sheet->tipoButton(FactDocumentType::factura)->isEnabled());
    QTRY_VERIFY(!sheet->form().cargando());
    QCOMPARE(sheet->serieBox()->currentText(), QStringLiteral("B001"));
    QCOMPARE(sheet->previewView()->text(), QStringLiteral("B001-00000004"));
    QTest::mouseClick(sheet->otroClienteButton(), Qt::LeftButton);
    QVERIFY(sheet->numDocEdit()->isVisible());
    QVERIFY(sheet->tipoDocBox()->isVisible());
    // A client typed by hand on a boleta starts with document code 1, the DNI, whereas a factura
    // shows a fixed RUC in place of the box.
    QCOMPARE(sheet->tipoDocBox()->currentData().toString(), QStringLiteral("1"));
    // A pasted DNI with blanks keeps its digits.
    sheet->numDocEdit()->insert(QStringLiteral("4567 8912"));
    QCOMPARE(sheet->numDocEdit()->text(), QStringLiteral("45678912"));
    QTest::keyClicks(sheet->razonSocialEdit(), QStringLiteral("Ana Perez"));
    foto(sheet.get(), QStringLiteral("emitir_paso0_manual_boleta"));
    sheet->nextStep();
    QCOMPARE(sheet->pasos()->currentIndex(), 1);
    // Back to factura: step 0, the DNI cleared, the RUC read-only.
    QTest::mouseClick(sheet->tipoButton(FactDocumentType::factura), Qt::LeftButton);
    QCOMPARE(sheet->pasos()->currentIndex(), 0);
    QCOMPARE(sheet->numDocEdit()->text(), QString());
    QVERIFY(sheet->tipoDocRucView()->isVisible());
    QVERIFY(!sheet->tipoDocBox()->isVisible());
    // Without blanks and the dash this is 201000000019, twelve digits. The field keeps the first
    // eleven, 20100000001.
    sheet->numDocEdit()->insert(QStringLiteral("20 100-000 0019"));
    QCOMPARE(sheet->numDocEdit()->text(), QStringLiteral("20100000001")); // digits only, 11 at most
    QTRY_VERIFY(!sheet->form().cargando());
    QCOMPARE(sheet->form().serie().value_or(QString()), QStringLiteral("F001"));
    // Counted before the click, so that an equal count afterwards proves that choosing the current
    // type again sends no request.
    const int pedidos = int(f.service.requestsTo("GET", kSeries).size());
    QTest::mouseClick(sheet->tipoButton(FactDocumentType::factura), Qt::LeftButton); // already chosen
    QVERIFY(!sheet->form().cargando());
    QCOMPARE(int(f.service.requestsTo("GET", kSeries).size()), pedidos);
}

// A failure of the descriptions catalogue has to cost the descriptions and nothing else: series,
// preview and detraction account still come through, along with a visible error.
void TstEmitirComprobanteSheet::descripcionesFallidasConservanSeries()
{
    WizardFixture f(true);
    auto sheet = f.abrir();
    // The request must have reached the service before the clock moves. Advanced too early, the
    // clock would pass before there is a deadline to run out.
    QTRY_COMPARE(f.service.requestsTo("GET", kDescripciones).size(), 1);
    f.vencerPlazos();
    QTRY_VERIFY(!sheet->form().cargando());
    QVERIFY(sheet->errorCatalogosView()->isVisible());
    QVERIFY(!sheet->errorCatalogosView()->text().isEmpty());
    QCOMPARE(sheet->form().series(), (QStringList{"F001", "F002"}));
    QCOMPARE(sheet->previewView()->text(), QStringLiteral("F001-00000042"));
    QCOMPARE(sheet->form().cuentaBnDetraccion(), QStringLiteral("00-123"));
    QVERIFY(sheet->form().descripcionesHistoricas().isEmpty());
    foto(sheet.get(), QStringLiteral("emitir_paso0_error_descripciones"));
}

void TstEmitirComprobanteSheet::descripcionesRecientesYSugerencias()
{
    WizardFixture f;
    auto sheet = f.abrir();
    QTRY_VERIFY(!sheet->form().cargando());
    elegirCliente(*sheet, 1);
    sheet->nextStep();
    QCOMPARE(sheet->pasos()->currentIndex(), 1);
    const QList<FinanzasChoiceChip *> chips = sheet->recientesChips();
    QCOMPARE(chips.size(), 3);
    QCOMPARE(chips.at(1)->label(), QStringLiteral("Estiba"));
    chips.at(1)->click();
    QCOMPARE(sheet->descripcionEdit(0)->toPlainText(), QStringLiteral("Estiba"));
    // The chips are asked for again, so the test does not rely on the earlier pointers surviving
    // the click.
    sheet->recientesChips().at(0)->click();
    QCOMPARE(sheet->lineaCount(), 2);
    QCOMPARE(sheet->descripcionEdit(1)->toPlainText(), QStringLiteral("Flete Lima - Ica"));
    // Typing in lower case suggests every description holding it.
    sheet->activateWindow();
    // A widget receives keyboard focus only in an active window, so setFocus() and the keys below
    // depend on this wait.
    QVERIFY(QTest::qWaitForWindowActive(sheet.get()));
    QTRY_VERIFY(sheet->descripcionEdit(1)->isVisible()); // a new card shows after the event
    sheet->descripcionEdit(1)->setFocus();
    sheet->descripcionEdit(1)->clear();
    QTest::keyClicks(sheet->descripcionEdit(1), QStringLiteral("ica"));
    AnchoredOptionList *lista = sheet->sugerenciasList(1);
    QTRY_VERIFY(lista->isOpen());
    // "ica" is found in "Flete Lima - Ica" and "Flete Ica - Nazca" whatever the case, and not in
    // "Estiba".
    QCOMPARE(lista->listView()->model()->rowCount(), 2);
    QVERIFY(lista->height() <= 160);
    QCOMPARE(lista->width(), sheet->descripcionEdit(1)->width());
    saveSnapshot(sheet->window(), QStringLiteral("emitir_paso1_sugerencias"));
    // The row counts within the filtered list: row 1 is "Flete Ica - Nazca", though it is the
    // third entry of the catalogue.
    emit lista->picked(1);
    QCOMPARE(sheet->descripcionEdit(1)->toPlainText(), QStringLiteral("Flete Ica - Nazca"));
    QVERIFY(!lista->isOpen());
    // "Bien" turns the lines' units.
    QTest::mouseClick(sheet->tipoItemChip(QStringLiteral("bien")), Qt::LeftButton);
    QCOMPARE(sheet->form().lineas().at(0).unidad, QStringLiteral("NIU"));
}

// Compares the option cards of a factura with those of a boleta, for a company without a
// detraction account.
void TstEmitirComprobanteSheet::tarjetasPorTipo()
{
    WizardFixture f;
    // Replaces the fixture's account answer. It has to come before abrir(), as the sheet loads its
    // catalogues once opened.
    f.service.on("GET", kCuentas, FakeResponse::json(200, R"({"data":[]})"));
    auto sheet = f.abrir();
    QTRY_VERIFY(!sheet->form().cargando());
    elegirCliente(*sheet, 1);
    sheet->nextStep();
    escribirLinea(*sheet, 0, QStringLiteral("Flete"), QStringLiteral("1"), QStringLiteral("1180"));
    sheet->nextStep();
    QCOMPARE(sheet->pasos()->currentIndex(), 2);
    QCOMPARE(sheet->opcionesLista()->visibles().size(), 5);
    QCOMPARE(sheet->detraccionCard()->inputs().subtitle,
             QStringLiteral("Sin cuenta detracciones — configúrala en Empresa"));
    QVERIFY(sheet->detraccionCard()->inputs().subtitleColor.has_value());
    // The detraction percentage reads a decimal comma.
    QTest::mouseClick(sheet->detraccionCard()->toggle(), Qt::LeftButton);
    QLineEdit *pct = sheet->detraccionForm()->porcentajeField();
    pct->selectAll();
    // 1180 × 1.5 % = 17.70, which the totals show as 18.00.
    QTest::keyClicks(pct, QStringLiteral("1,5"));
    QCOMPARE(sheet->form().porcentajeDetraccion().toString(), QStringLiteral("1.50"));
    QVERIFY(sheet->detraccionTotalView(2)->text().contains(QStringLiteral("18.00"))); // 17.7 rounds up
    QTest::mouseClick(sheet->avanzadoCard()->toggle(), Qt::LeftButton);
    // With the detraction switched on, the advanced panel closes both the operation type and the
    // perception.
    QVERIFY(!sheet->avanzadoPanel()->tipoOperacionBox()->isEnabled());
    QVERIFY(!sheet->avanzadoPanel()->percepcionSwitch()->isEnabled());
    // isVisibleTo() asks whether the switch would show if the panel did, so the answer does not
    // depend on the card still unfolding.
    QVERIFY(!sheet->avanzadoPanel()->detraccionBoletaSwitch()->isVisibleTo(sheet->avanzadoPanel()));
    QTRY_VERIFY(desplegada(sheet->detraccionCard()) && desplegada(sheet->avanzadoCard()));
    foto(sheet.get(), QStringLiteral("emitir_paso2_factura"));

    // A boleta: four cards, its detraction under the advanced panel.
    QTest::mouseClick(sheet->tipoButton(FactDocumentType::boleta), Qt::LeftButton);
    QTRY_VERIFY(!sheet->form().cargando());
    QCOMPARE(sheet->pasos()->currentIndex(), 0); // a type switch starts over
    QCOMPARE(sheet->opcionesLista()->visibles().size(), 4);
    QVERIFY(!sheet->form().conDetraccion());
    QVERIFY(!sheet->detraccionForm()->isVisible());
    // The panel belongs to step 2 while step 0 is on show, so the switch is turned by click()
    // instead of a mouse event.
    sheet->avanzadoPanel()->detraccionBoletaSwitch()->click();
    QVERIFY(sheet->form().aplicaDetraccion());
    // On a boleta the detraction form sits inside the advanced card and not in a card of its own,
    // which is why one card fewer is listed.
    QVERIFY(sheet->avanzadoCard()->isAncestorOf(sheet->detraccionForm()));
    // A perception with the detraction on is refused: the switch is closed.
    QVERIFY(!sheet->avanzadoPanel()->percepcionSwitch()->isEnabled());
    QVERIFY(sheet->avanzadoPanel()->tipoOperacionNota()->text().contains(QStringLiteral("1001")));
    // The switch set the DNI code over the catalogue client's RUC; choosing
    // the client again derives the code from its number.
    sheet->nextStep();
    // Client 1 has an eleven-digit RUC, which cannot pass as a DNI of eight digits.
    QCOMPARE(sheet->ultimoAviso(), QStringLiteral("El DNI debe tener 8 dígitos."));
    elegirCliente(*sheet, 1);
    QCOMPARE(sheet->form().tipoDocCliente(), QStringLiteral("6"));
    // Both steps pass without a notice and no line was typed again, so the item of 1 × 1180 has
    // outlived the change of type.
    sheet->nextStep();
    sheet->nextStep();
    QCOMPARE(sheet->ultimoAviso(), QString());
    QCOMPARE(sheet->pasos()->currentIndex(), 2);
    QTRY_VERIFY(desplegada(sheet->avanzadoCard()));
    foto(sheet.get(), QStringLiteral("emitir_paso2_boleta"));
}

// Each row gives the pasted quantity, the text the field keeps, the total at a price of 118 and
// the error shown once editing ends.
void TstEmitirComprobanteSheet::camposNumericosPegados_data()
{
    QTest::addColumn<QString>("pegado");
    QTest::addColumn<QString>("queda");
    QTest::addColumn<QString>("total");
    QTest::addColumn<QString>("error");
    // A comma before a single digit is a decimal one: 1.5 × 118 = 177.00.
    QTest::newRow("decimal comma") << "1,5" << "1,5" << "177.00" << "";
    // A comma before three digits groups thousands: 1250 × 118 = 147,500.00.
    QTest::newRow("thousands comma") << "1,250" << "1,250" << "147,500.00" << "";
    // The text stays in the field for the user to correct, but it is not read as a number and adds
    // nothing to the total.
    QTest::newRow("both separators refused") << "1.250,5" << "1.250,5" << "0.00" << "Cantidad no válida.";
    // The validator takes none of the letters, so the field stays empty. An empty quantity counts
    // as zero without raising an error.
    QTest::newRow("letters never enter") << "dos" << "" << "0.00" << "";
    QTest::newRow("negative refused") << "-2" << "-2" << "0.00" << "La cantidad debe ser mayor a 0.";
    // Ten digits are accepted as text. The limit of 1 000 000 is applied to the value, and beyond
    // it the line adds nothing to the total.
    QTest::newRow("huge refused") << "9999999999" << "9999999999" << "0.00" << "La cantidad no puede superar 1 000 000.";
}

void TstEmitirComprobanteSheet::camposNumericosPegados()
{
    QFETCH(QString, pegado);
    QFETCH(QString, queda);
    QFETCH(QString, total);
    QFETCH(QString, error);
    WizardFixture f;
    auto sheet = f.abrir();
    QTRY_VERIFY(!sheet->form().cargando());
    elegirCliente(*sheet, 1);
    sheet->nextStep();
    sheet->descripcionEdit(0)->setPlainText(QStringLiteral("Flete"));
    QTest::keyClicks(sheet->precioField(0)->edit(), QStringLiteral("118"));
    QLineEdit *cantidad = sheet->cantidadField(0)->edit();
    // Empties the field and announces it, so that the total checked below comes from the pasted
    // text alone.
    cantidad->selectAll();
    cantidad->del();
    emit cantidad->textEdited(cantidad->text());
    cantidad->insert(pegado); // a paste goes through the field's validator
    emit cantidad->textEdited(cantidad->text());
    QCOMPARE(cantidad->text(), queda);
    // The total is checked while the edit is still open, the error text only after
    // editingFinished().
    QVERIFY(sheet->totalView(1)->text().contains(total));
    emit cantidad->editingFinished();
    QCOMPARE(sheet->cantidadField(0)->errorText(), error);
}

// On the first step there is nothing to go back to, so the back button reads "Cancelar". The sheet
// answers it with one cerrarSolicitado signal and leaves the closing to its listener.
void TstEmitirComprobanteSheet::cancelarCierraSinRespuesta()
{
    WizardFixture f;
    auto sheet = f.abrir();
    QTRY_VERIFY(!sheet->form().cargando());
    QSignalSpy cerrar(sheet.get(), &EmitirComprobanteSheet::cerrarSolicitado);
    QCOMPARE(sheet->bottomNav()->footer()->backButton()->text(), QStringLiteral("Cancelar"));
    QTest::mouseClick(sheet->bottomNav()->footer()->backButton(), Qt::LeftButton);
    QCOMPARE(cerrar.count(), 1);
}

KORVAN_UI_TEST_MAIN(TstEmitirComprobanteSheet)

} // namespace tst_emitir_comprobante_sheet

#include "tst_emitir_comprobante_sheet.moc"
