/*
 * Drives the two screens that issue an electronic voucher, a three-step wizard and a sheet opened
 * from an existing service, against a scripted HTTP service and a clock moved by hand. A test
 * builds the fixture, registers the answers it needs, brings a sheet to the wanted step through
 * the helpers, issues, and moves the clock until the screen settles. The central concern is a
 * create request whose answer is lost: the sheet must compare the day's list before and after the
 * send to decide between issued, not registered and unknown. Both screens run through one shared
 * table of outcomes. The fixture has to outlive the sheet, since the sheet works on its scope bag
 * and service.
 */
#include "fake_service.h"
#include "manual_timers.h"
#include "register_test_support.h"
#include "register_ui_test_support.h"
#include "signed_in_screen_fixture.h"
#include "snapshot.h"
#include "temp_preferences.h"
#include "theme_test_support.h"
#include "ui_test_main.h"

#include "features/modules/clientes/controllers/clientes_controller.h"
#include "features/modules/facturacion/comprobantes/repositories/facturacion_repository.h"
#include "features/modules/facturacion/ui/shared/facturacion_sheet_scope.h"
#include "features/modules/facturacion/ui/facturar/emitir_comprobante_opciones_avanzadas_panel.h"
#include "features/modules/facturacion/ui/facturar/emitir_comprobante_sheet.h"
#include "features/modules/facturacion/ui/facturar/facturacion_opciones_acordeon_lista.h"
#include "features/modules/facturacion/ui/facturar/previsualizar_factura_screen.h"
#include "features/modules/facturacion/base/domain/facturacion_detraccion_catalogo.h"
#include "features/modules/facturacion/ui/shared/facturacion_catalogo_selector.h"
#include "features/modules/facturacion/ui/shared/facturacion_detraccion_form.h"
#include "features/modules/facturacion/ui/shared/facturacion_emision_sheet.h"
#include "features/modules/facturacion/ui/shared/facturacion_emit_button.h"
#include "features/modules/facturacion/ui/shared/facturacion_opcion_cards.h"
#include "features/modules/navigation/controllers/shell_variant_notifier.h"
#include "features/modules/navigation/providers/modules_providers.h"
#include "routes/clientes_routes.h"
#include "routes/empresa_routes.h"
#include "routes/facturacion_routes.h"
#include "theme/korvan_style.h"
#include "widgets/anchored_option_list.h"
#include "widgets/finanzas_sheet_views.h"
#include "widgets/korvan_number_fields.h"
#include "widgets/module_sheet_buttons.h"
#include "widgets/sheet_step_footer.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QGraphicsEffect>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>

#include <memory>

namespace tst_emitir_comprobante_sheet {

using namespace test_routes;
using namespace test_support;

namespace {

// The picture once the pending layouts have run.
void foto(QWidget *sheet, const QString &nombre)
{
    // Posted layout requests are delivered to all widgets first, so geometry is settled before the
    // remaining events, paints included, are handled. Taking the picture without this could catch
    // widgets at their old sizes.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    QCoreApplication::processEvents();
    saveSnapshot(sheet, nombre);
}

// A card switched on has unfolded once its block stands at full height.
bool desplegada(const FacturacionOpcionAcordeonCard *card)
{
    // Three conditions together: the block is shown, its maximum height is back at Qt's "no limit"
    // value, and no graphics effect is left on it. A block that is visible but still capped in
    // height or still carrying an effect counts as unfolding, so callers poll this with
    // QTRY_VERIFY before they take a picture.
    return card->contentBlock()->isVisible() && card->contentBlock()->maximumHeight() == QWIDGETSIZE_MAX &&
           !card->contentBlock()->graphicsEffect();
}


// Builds one customer row as JSON text. The values are pasted in without escaping, so a name
// holding a quote or a backslash would break the row. `activo` goes in as a bare true or false,
// and an inactive row is there to prove that the pickers leave it out.
QByteArray cliente(int id, const char *ruc, const char *razon, bool activo = true)
{
    return QStringLiteral(R"({"id_cliente":%1,"ruc_cliente":"%2","razon_social":"%3","es_activo":%4})")
        .arg(id)
        .arg(QString::fromUtf8(ruc), QString::fromUtf8(razon), activo ? QStringLiteral("true") : QStringLiteral("false"))
        .toUtf8();
}

// Members are destroyed in reverse order, so the bag goes before the variant and before the base's
// providers it was captured from. Keep `bag` as the last member, and declare the fixture before
// the sheet in a test so that the sheet is destroyed first.
struct WizardFixture : ProgramProvidersFixture
{
    // `descripcionesCuelgan`: the suggestions never answer within their 300 ms.
    // `limite`: the deadline of the billing calls.
    explicit WizardFixture(bool descripcionesCuelgan = false,
                           std::chrono::milliseconds limite = std::chrono::milliseconds(300))
    {
        // The day matters beyond this line: the query for the issued documents is checked for
        // fecha_desde=2026-03-10 and the fake rows carry the same date. Changing it here means
        // changing those too.
        time.clock.set(QDateTime(QDate(2026, 3, 10), QTime(15, 0), Qt::UTC));
        // The query picks the series. F001 stands at 41, so the sheet previews F001-00000042; B001
        // stands at 3 and previews B001-00000004; F002 comes without a correlative, for which the
        // preview shows a dash.
        service.on("GET", kEmpresaSeriesComprobantes, [](const FakeRequest &r) {
            const bool boleta = r.query.contains(QLatin1String("tipo=boleta"));
            return FakeResponse::json(200, boleta ? R"({"items":[{"serie":"B001","correlativo":3}]})"
                                                  : R"({"items":[{"serie":"F001","correlativo":41},{"serie":"F002"}]})");
        });
        // With `hang` set the request stays open for good, and what ends it is the billing
        // deadline running out on the manual clock. A test using it has to call vencerPlazos(), or
        // the sheet stays in its loading state.
        FakeResponse descripciones = FakeResponse::json(200, R"({"data":["Flete Lima - Ica","Estiba","Flete Ica - Nazca"]})");
        descripciones.hang = descripcionesCuelgan;
        service.on("GET", kFacturacionDescripcionesHistoricas, descripciones);
        // The account number turns up again in the subtitle of the detraction card and as
        // cta_banco in the detraction payload, so tests compare against 00-123.
        service.on("GET", kEmpresaCuentas, FakeResponse::json(200, R"({"data":[{"id_cuenta":2,"tipo_cuenta":"detracciones","numero_cuenta":"00-123"}]})"));
        // One client with an 11-digit RUC, one with an 8-digit DNI and one inactive. They are
        // listed with Zeta before Ana on purpose for the order check: the picker is expected to
        // offer Ana first and Baja not at all.
        service.on("GET", kClientes,
                   FakeResponse::json(200, listOf(QList<QByteArray>{cliente(1, "20100000001", "Zeta Transportes SAC"),
                                                                    cliente(2, "45678912", "Ana Pérez"),
                                                                    cliente(3, "20600000003", "Baja SAC", false)})));
        // Replaces the repository by one whose billing deadline is `limite`. The value is captured
        // by copy because the factory can run after the constructor has returned and its parameter
        // is gone.
        providers.provide<FacturacionRepository>([limite](ModulesProviders &p) {
            FacturacionRepository::Limites l;
            l.facturacion = limite;
            return std::make_unique<FacturacionRepository>(p.get<ComprobantesFacturacionApi>(), l);
        });
        // Captured last, when the repository provider with the chosen deadline is already
        // registered.
        bag = std::make_unique<FacturacionSheetScopeBag>(captureFacturacionSheetScope(providers, variant));
    }

    // Returns the sheet while its catalogues are still loading; a caller has to wait until
    // form().cargando() is false before it clicks, because the type buttons are closed meanwhile.
    // The light theme is set here since the theme is global and an earlier test may have changed
    // it.
    std::unique_ptr<EmitirComprobanteSheet> abrir()
    {
        useTheme(false);
        auto sheet = std::make_unique<EmitirComprobanteSheet>(*bag, 12, 7);
        sheet->resize(560, 1100);
        sheet->show();
        return sheet;
    }

    // The deadlines run on the manual clock.
    void vencerPlazos() { time.timers.advance(std::chrono::milliseconds(400)); }
    // Selectors report after the event.
    void reportar() { time.timers.advance(std::chrono::milliseconds(0)); }

    // One object moves both the date the code under test reads and its timers. Deadlines, status
    // polling and the closing delay stand still until a test advances it, so real waiting alone
    // never makes them expire.
    ManualTime time;
    ShellVariantNotifier variant;
    std::unique_ptr<FacturacionSheetScopeBag> bag;
};

// Finds the entry by the client's id and not by its row, because the list is sorted by name. The
// checks inside return from this helper alone when they fail: the test is marked as failed but its
// next lines still run.
void elegirCliente(EmitirComprobanteSheet &s, qint64 id)
{
    QComboBox *box = s.clientesBox();
    // The register reloads after the catalogues: its clients come a moment later.
    QTRY_VERIFY(box->count() >= 2);
    for (int i = 0; i < box->count(); ++i)
        if (box->itemData(i).toLongLong() == id) {
            // Setting the index from code does not make a QComboBox emit `activated`, which Qt
            // keeps for choices made by the user. The signal is therefore emitted by hand after
            // the index, in that order, so that the handler reads the new row.
            box->setCurrentIndex(i);
            emit box->activated(i);
            return;
        }
    QFAIL("client not offered");
}

// Gives the labels in the order shown, so comparing the whole list checks the sorting and the
// left-out clients at once.
QStringList clientesOfrecidos(const EmitirComprobanteSheet &s)
{
    QStringList out;
    for (int i = 0; i < s.clientesBox()->count(); ++i)
        out.append(s.clientesBox()->itemText(i));
    return out;
}

// Billing calls that answer keep a long deadline; only a send that never answers gets a short one.
constexpr std::chrono::milliseconds kLimiteLargo{20000};

// The day's issued documents of the client, one page.
QByteArray paginaEmitidos(const QList<qint64> &ids)
{
    // The ids serve as correlatives too, so {7} gives a single document F001-7 of the client that
    // the wizard tests pick. An empty list gives a valid page without rows, which stands for a day
    // on which nothing was issued yet.
    QJsonArray items;
    for (qint64 id : ids)
        items.append(QJsonObject{{"id", id},
                                 {"tipo_documento", "01"},
                                 {"serie", "F001"},
                                 {"correlativo", QString::number(id)},
                                 {"numero_completo", QStringLiteral("F001-%1").arg(id)},
                                 {"fecha_emision", "2026-03-10"},
                                 {"sunat_status", "PENDIENTE"},
                                 {"cliente", QJsonObject{{"num_doc", "20100000001"}, {"razon_social", "Zeta Transportes SAC"}}}});
    // The current page equals the last one, which tells a reader that follows the pages that there
    // is nothing more to ask for.
    return QJsonDocument(QJsonObject{{"items", items},
                                     {"paginacion", QJsonObject{{"pagina_actual", 1}, {"ultima_pagina", 1},
                                                                {"total", int(ids.size())}}}})
        .toJson(QJsonDocument::Compact);
}

// The id, type and number are fixed to factura 501; only the state varies. Answers for another id
// or for a boleta come from detalleDe().
QByteArray detalle(const char *estado)
{
    return QStringLiteral(R"({"ok":true,"data":{"id":501,"tipo_documento":"01","numero_completo":"F001-00000042","sunat_status":"%1"}})")
        .arg(QLatin1String(estado))
        .toUtf8();
}

// The labelled field around an editor.
KorvanLabeledField *campoDe(QWidget *editor)
{
    // The walk starts at the editor itself and ends at the top-level widget. It gives nullptr when
    // no labelled field is around, and the callers use the result without a check, so an editor
    // passed in must sit in such a field.
    for (QWidget *w = editor; w; w = w->parentWidget())
        if (auto *campo = qobject_cast<KorvanLabeledField *>(w))
            return campo;
    return nullptr;
}

// The line index counts from 0. The quantity and the price are typed key by key over the selected
// old content, so they pass the field's validator and may hold a decimal comma or a minus sign;
// the description is set in one go.
void escribirLinea(EmitirComprobanteSheet &s, int linea, const QString &descripcion, const QString &cantidad,
                   const QString &precio)
{
    s.descripcionEdit(linea)->setPlainText(descripcion);
    s.cantidadField(linea)->edit()->selectAll();
    QTest::keyClicks(s.cantidadField(linea)->edit(), cantidad);
    s.precioField(linea)->edit()->selectAll();
    QTest::keyClicks(s.precioField(linea)->edit(), precio);
}

} // namespace

// A slot ending in _data fills the table of the slot with the same name, which then runs once per
// row. The slots share no fixture, so their order does not matter; what is global is the theme,
// which the open helpers set back to light.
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
    void descripcionesFallidasSiguienteAvisa_data();
    void descripcionesFallidasSiguienteAvisa();
    void lineaCabeEnAnchoAngosto_data();
    void lineaCabeEnAnchoAngosto();
    void tarjetasPorTipo();
    void entradasRechazadas_data();
    void entradasRechazadas();
    void detraccionEnTotales_data();
    void detraccionEnTotales();
    void camposNumericosPegados_data();
    void camposNumericosPegados();
    void cancelarCierraSinRespuesta();
    void emiteTrasPreflightYEspera();
    void respuestaOkFalsa();
    void emisionUnaVez_data();
    void emisionUnaVez();
    void desconocidaComprobarDeNuevo();
    void consultaPreviaFallidaNoEnvia();
    void cerradaMientrasEspera();
    void previewRepreparaYEmite();
    void previewOkComoTexto();
    void previewUnaVez_data();
    void previewUnaVez();
};

namespace {


// Two templates; the answer names the one asked for (1 when none).
FakeResponse preparada(const FakeRequest &r)
{
    // The answer echoes what the query asked for. An advance comes back as 1.5 when the query
    // holds "adelanto=1.5" and as 0 otherwise, so a comma sent through unconverted would show as a
    // lost advance.
    const bool segundo = r.query.contains(QLatin1String("id_modelo=2"));
    const bool conAdelanto = r.query.contains(QLatin1String("adelanto=1.5"));
    // Two templates and one required field are what make the screen show its adjustments section;
    // an answer without them is expected to show none.
    FakeResponse out = FakeResponse::json(
        200, QStringLiteral(R"({"data":{"tipo_comprobante":"01","total":118,"base_imponible":100,"_id_modelo_usado":%1,"_adelanto_monto":%2,)"
                            R"("_modelos_disponibles":[{"id_modelo":1,"nombre_modelo":"Contado"},{"id_modelo":2,"nombre_modelo":"Crédito"}],)"
                            R"("_campos_requeridos_emision":[{"campo":"adelanto","label":"Adelanto","moneda":"PEN"}]}})")
                 .arg(segundo ? 2 : 1)
                 .arg(conAdelanto ? QStringLiteral("1.5") : QStringLiteral("0"))
                 .toUtf8());
    // The second template's answer comes late.
    if (segundo)
        out.heldBack();
    return out;
}

std::unique_ptr<PrevisualizarFacturaScreen> abrirPreview(WizardFixture &f,
                                                         const QString &numDoc = QStringLiteral("20100000001"))
{
    // The service id 9 given to the screen below has to agree with the 9 in the prepare and issue
    // paths the tests register, or their answers are never used. `numDoc` is the client's number
    // handed to the screen and may be empty.
    useTheme(false);
    auto sheet = std::make_unique<PrevisualizarFacturaScreen>(*f.bag, 9, numDoc);
    sheet->resize(560, 1000);
    sheet->show();
    sheet->activateWindow();
    // QVERIFY expands to a plain `return;` on failure, which does not compile in a function that
    // returns a value, hence the lambda. The window has to be active because a later test relies
    // on keyboard focus moving between fields.
    [&] { QVERIFY(QTest::qWaitForWindowActive(sheet.get())); }();
    return sheet;
}

// A factura to client 1 with one line, on its last step.
std::unique_ptr<EmitirComprobanteSheet> listoParaEmitir(WizardFixture &f, const QString &descripcion)
{
    // The description is a parameter so that a test can pass a text that the steps accept but the
    // final check refuses. The sheet comes back on step 2 with nothing sent yet.
    auto sheet = f.abrir();
    // The QTest macros leave through a plain `return;`, so they sit in a void lambda inside this
    // function. After a failure here the code below still runs, on a sheet that may not be ready.
    [&] {
        QTRY_VERIFY(!sheet->form().cargando());
        elegirCliente(*sheet, 1);
    }();
    sheet->nextStep();
    // 2.5 × 118 gives 295, the total that DiaDeEmision puts in its rows by default. If either
    // number changes, the voucher found in the day's list no longer matches the one sent.
    escribirLinea(*sheet, 0, descripcion, QStringLiteral("2,5"), QStringLiteral("118"));
    sheet->nextStep();
    return sheet;
}

// Moves the manual clock on in small steps until `done` holds.
template<typename Pred>
bool avanzarHasta(WizardFixture &f, Pred done)
{
    // At most 400 steps of 250 ms, so 100 s on the manual clock, well past the long deadline of 20
    // s. The 5 ms of real waiting per step let the fake answers arrive between two advances. The
    // condition is tested before each step, so no further time passes once it holds.
    for (int i = 0; i < 400 && !done(); ++i) {
        f.time.timers.advance(std::chrono::milliseconds(250));
        QTest::qWait(5);
    }
    // Asked once more after the loop, so a condition that came true in the very last step still
    // counts as reached.
    return done();
}

} // namespace

void TstEmitirComprobanteSheet::emiteTrasPreflightYEspera()
{
    // The long deadline is needed because the status polling below is driven by jumps of the
    // manual clock, which would otherwise make the billing calls expire.
    WizardFixture f(false, kLimiteLargo);
    // Document 7 is already listed before the send. It must play no part in the outcome, as the
    // answer to the create names 501.
    f.service.on("GET", kFacturacionEmitidos, FakeResponse::json(200, paginaEmitidos({7})));
    // The id as a text is followed like the number.
    f.service.on("POST", kFacturacionFacturas, FakeResponse::json(201, R"({"id":"501","numero_completo":"F001-00000042"})"));
    // The three answers are given in order. The polling has to go on through two PENDIENTE and end
    // at ACEPTADO, which the count of exactly three requests further down confirms.
    f.service.on("GET", facturaPath(501),
                 QList<FakeResponse>{FakeResponse::json(200, detalle("PENDIENTE")), FakeResponse::json(200, detalle("PENDIENTE")),
                                     FakeResponse::json(200, detalle("ACEPTADO"))});
    // 501 characters are one more than the limit of 500. The step check lets the text pass, so the
    // sheet stands on its last step and the refusal has to come from the check made on issuing.
    auto sheet = listoParaEmitir(f, QString(501, QLatin1Char('x')));
    QCOMPARE(sheet->pasos()->currentIndex(), 2);
    QSignalSpy emitido(sheet.get(), &EmitirComprobanteSheet::emitido);

    // The preflight refuses what the steps let through; nothing is sent.
    sheet->emitir();
    QCOMPARE(sheet->errorEmisionView()->text(), QStringLiteral("Ítem 1: descripción > 500 caracteres."));
    QVERIFY(sheet->errorEmisionView()->isVisible());
    QCOMPARE(f.service.requestsTo("POST", kFacturacionFacturas).size(), 0);

    sheet->descripcionEdit(0)->setPlainText(QStringLiteral("Flete Lima - Ica"));
    sheet->emitir();
    // Polled and not compared at once: the sheet first reads the day's documents and sends the
    // voucher when that answer is in.
    QTRY_COMPARE(f.service.requestsTo("POST", kFacturacionFacturas).size(), 1);
    const QJsonObject body = QJsonDocument::fromJson(f.service.requestsTo("POST", kFacturacionFacturas).at(0).body).object();
    // The quantity was typed as "2,5" and must leave as the JSON number 2.5.
    QCOMPARE(body.value("items").toArray().at(0).toObject().value("cantidad").toDouble(), 2.5);
    QCOMPARE(body.value("cliente").toObject().value("num_doc").toString(), QStringLiteral("20100000001"));
    // The day's documents of the client were noted before the send.
    const FakeRequest antes = f.service.requestsTo("GET", kFacturacionEmitidos).at(0);
    QVERIFY2(antes.query.contains(QStringLiteral("fecha_desde=2026-03-10")), qPrintable(antes.query));
    QVERIFY2(antes.query.contains(QStringLiteral("search=20100000001")), qPrintable(antes.query));
    // The manual clock has not moved up to here, so the first status read must follow the create
    // without a timer. The two later reads come through avanzarHasta().
    QTRY_COMPARE(f.service.requestsTo("GET", facturaPath(501)).size(), 1);
    QVERIFY(sheet->busy());
    QTRY_COMPARE(sheet->mensajeProgreso(), QStringLiteral("Estado SUNAT: PENDIENTE…"));
    // The footer is gone while the voucher is being issued and confirmed, so there is neither a
    // way back nor a second press.
    QVERIFY(!sheet->bottomNav()->isVisible());
    foto(sheet.get(), QStringLiteral("emitir_emitiendo"));
    QVERIFY(avanzarHasta(f, [&] { return sheet->numeroEmitido().has_value(); }));
    QCOMPARE(f.service.requestsTo("GET", facturaPath(501)).size(), 3);
    QCOMPARE(*sheet->numeroEmitido(), QStringLiteral("F001-00000042"));
    QCOMPARE(sheet->estadoEmitido(), QStringLiteral("ACEPTADO"));
    QCOMPARE(sheet->titleView()->text(), QStringLiteral("Resultado de emisión"));
    QVERIFY(sheet->resultadoView()->isVisible());
    QCOMPARE(sheet->resultadoView()->findChild<QLabel *>(QStringLiteral("resultadoMensaje"))->text(),
             QStringLiteral("SUNAT aceptó el comprobante."));
    QVERIFY(!sheet->busy());
    foto(sheet.get(), QStringLiteral("emitir_resultado"));
    // It closes by itself 2.2 s later, and only then.
    f.time.timers.advance(std::chrono::milliseconds(2100));
    // Pending events are handled before the count, so that a signal already on its way would be
    // seen here. 2100 ms leave the closing timer 100 ms short of its 2200.
    QCoreApplication::processEvents();
    QCOMPARE(emitido.count(), 0);
    f.time.timers.advance(std::chrono::milliseconds(100));
    QTRY_COMPARE(emitido.count(), 1);
    // Counted again at the very end: neither the polling nor the closing may have sent the voucher
    // a second time.
    QCOMPARE(f.service.requestsTo("POST", kFacturacionFacturas).size(), 1);
}

void TstEmitirComprobanteSheet::respuestaOkFalsa()
{
    WizardFixture f(false, kLimiteLargo);
    f.service.on("GET", kFacturacionEmitidos, FakeResponse::json(200, paginaEmitidos({})));
    // The status is 200 and the refusal stands in the body. The sheet has to read "ok" as well as
    // the status, show the service's own text, and open the emit button again since nothing was
    // issued.
    f.service.on("POST", kFacturacionFacturas, FakeResponse::json(200, R"({"ok":false,"error":"Serie no autorizada"})"));
    auto sheet = listoParaEmitir(f, QStringLiteral("Flete"));
    sheet->emitir();
    QTRY_COMPARE(sheet->errorEmisionView()->text(), QStringLiteral("Serie no autorizada"));
    QTRY_VERIFY(!sheet->busy());
    QVERIFY(!sheet->numeroEmitido());
    QVERIFY(!sheet->resultadoView());
    QVERIFY(sheet->emitButton()->isEnabled());
    // A refused voucher has no state to follow, so no detail is asked for.
    QCOMPARE(f.service.requestsTo("GET", facturaPath(501)).size(), 0);
}

namespace {

// Shown while the answer to the create is lost and the day's list is being read.
const QString kComprobando = QStringLiteral("No llegó la respuesta. Estamos comprobando si el comprobante se registró…");
// The list could be read and the voucher is not in it. Sending again is allowed in this case.
const QString kNoFigura = QStringLiteral("El comprobante no figura en Emitidos: podés emitirlo otra vez.");
// The list itself could not be read, so the voucher may exist. Sending again stays closed and the
// user is offered the check instead, because a second send could issue the same sale twice.
const QString kNoSabemos =
    QStringLiteral("No pudimos comprobar si el comprobante se registró. Buscalo en Emitidos antes de volver a emitirlo.");
// The words of the service itself, which the screens must show unchanged.
const QString kRehusada = QStringLiteral("Serie no autorizada");

// One row of the day's list. The id doubles as the correlative, padded with zeros to eight digits:
// 501 in series F001 gives F001-00000501, the number the tests expect when a voucher was found and
// not answered.
QJsonObject filaDelDia(qint64 id, const char *tipo, const QString &serie, const QString &cliente, double total)
{
    return QJsonObject{{"id", id},
                       {"tipo_documento", tipo},
                       {"serie", serie},
                       {"numero_completo", QStringLiteral("%1-%2").arg(serie).arg(id, 8, 10, QLatin1Char('0'))},
                       {"fecha_emision", "2026-03-10"},
                       {"sunat_status", "PENDIENTE"},
                       {"totales", QJsonObject{{"total", total}}},
                       {"cliente", QJsonObject{{"num_doc", cliente}}}};
}

// What the day's list gives around one send of a voucher of `tipo` and
// `serie` for `cliente` and `total`: 7, the same issued before; 8, of the
// same series, made elsewhere for another client and total once the send is
// under way; 501, this send's, once the service stored it and from the
// `desde`-th read on (0: never). With `falla` every read after the snapshot
// fails. `progreso` tells what the sheet showed at each read.
struct DiaDeEmision
{
    const char *tipo = "01";
    QString serie = QStringLiteral("F001");
    // The client's number on the issuing side. The rows of the list carry `guardadoComo` in its
    // place, as the two can differ.
    QString cliente = QStringLiteral("20100000001");
    // The number as the service lists it. For a client without a number it is "-" while the wizard
    // sent "00000000", so a look-up that compares the numbers literally would miss the voucher.
    QString guardadoComo = QStringLiteral("20100000001");
    // Equals the 2.5 × 118 that the wizard helpers type and the total in the preview's prepared
    // answer.
    double total = 295;
    // Counts reads from 1, and read 1 is the snapshot before the send. The default of 2 therefore
    // shows the new voucher at the first look-up; 4 makes two look-ups miss it.
    int desde = 2;
    bool falla = false;
    // Turned on by the create handler when the scenario stores the voucher. It is shared because
    // the list handler works on a copy of this struct and must still see the change.
    std::shared_ptr<bool> guardado = std::make_shared<bool>(false);
    // One text per read, in order: index 0 belongs to the snapshot and index 1 to the first
    // look-up after the send. Shared for the same reason as the flag above.
    std::shared_ptr<QStringList> mostrado = std::make_shared<QStringList>();

    // Registers the handler for the day's list. `progreso` is asked at every read for the text the
    // sheet shows at that moment. The handler stays in the service after this call, so whatever
    // `progreso` refers to has to live as long as requests can arrive.
    void instalar(FakeService &service, std::function<QString()> progreso) const
    {
        // The handler keeps its own copy, so changing the struct after installing has no effect on
        // it, apart from the two shared pointers.
        const DiaDeEmision d = *this;
        FakeService *svc = &service;
        // A `desde` of 0 becomes a read number that no test gets to, which makes "never listed"
        // the same case as a very long lag.
        service.onLaggingList("GET", kFacturacionEmitidos, desde > 0 ? desde : 1000000, [d, svc, progreso](bool muestra) {
            // The count includes the read being answered: 1 is the snapshot, 2 and above are
            // look-ups after the send. That is why the failure and the foreign row start at 2.
            const int lecturas = int(svc->requestsTo("GET", kFacturacionEmitidos).size());
            // The text is fetched before it is appended, so inside `progreso` the list still holds
            // just the earlier reads. A size of 1 there means that the first look-up is being
            // answered.
            d.mostrado->append(progreso());
            if (d.falla && lecturas >= 2)
                return FakeResponse::json(500, "");
            // Row 7 has the same client, series and total as the voucher being sent. Only its
            // presence in the snapshot tells it apart, so a look-up that ignores the snapshot
            // would take it for the new one.
            QJsonArray items{filaDelDia(7, d.tipo, d.serie, d.guardadoComo, d.total)};
            // Row 8 is new since the snapshot but belongs to another client and is 10 higher.
            // Taking whatever is new would pick the wrong document.
            if (lecturas >= 2)
                items << filaDelDia(8, d.tipo, d.serie, QStringLiteral("20600000003"), d.total + 10);
            // Both conditions are needed: the service must have stored the voucher and the list
            // must have caught up with it.
            if (*d.guardado && muestra)
                items << filaDelDia(501, d.tipo, d.serie, d.guardadoComo, d.total);
            return FakeResponse::json(
                200, QJsonDocument(QJsonObject{{"items", items},
                                               {"paginacion", QJsonObject{{"pagina_actual", 1}, {"ultima_pagina", 1}}}})
                         .toJson(QJsonDocument::Compact));
        });
    }
};

// A boleta to a client without a number ("00000000"), one line of 295.
std::unique_ptr<EmitirComprobanteSheet> boletaSinNumero(WizardFixture &f)
{
    auto sheet = f.abrir();
    [&] {
        // Waited for twice: the type buttons are disabled while catalogues load, so an early click
        // would be lost, and the click itself starts loading the boleta series.
        QTRY_VERIFY(!sheet->form().cargando());
        QTest::mouseClick(sheet->tipoButton(FactDocumentType::boleta), Qt::LeftButton);
        QTRY_VERIFY(!sheet->form().cargando());
    }();
    QTest::mouseClick(sheet->otroClienteButton(), Qt::LeftButton);
    // Eight zeros are the wizard's way of naming a client without a number. They pass the length
    // check of a DNI, so the step goes on.
    sheet->numDocEdit()->insert(QStringLiteral("00000000"));
    QTest::keyClicks(sheet->razonSocialEdit(), QStringLiteral("Clientes varios"));
    sheet->nextStep();
    escribirLinea(*sheet, 0, QStringLiteral("Flete"), QStringLiteral("2,5"), QStringLiteral("118"));
    sheet->nextStep();
    return sheet;
}

// Like detalle(), with the id and the type open. The tests register it for 502, which the create
// answers, and for 501, which the list shows.
QByteArray detalleDe(qint64 id, const char *tipo, const char *estado)
{
    return QStringLiteral(R"({"ok":true,"data":{"id":%1,"tipo_documento":"%2","sunat_status":"%3"}})")
        .arg(id)
        .arg(QLatin1String(tipo), QLatin1String(estado))
        .toUtf8();
}

// The rows every issuing flow is driven through: each way a create can end,
// a list that lags, one that never shows it and a look-up that fails.
void filasDeEmision()
{
    // `desde` and `falla` go straight into DiaDeEmision. `emitida` says that the screen must end
    // with a voucher, and `respondida` that it came from the answer to the create and not from the
    // day's list.
    QTest::addColumn<FakeWriteScenario>("scenario");
    QTest::addColumn<int>("desde");
    QTest::addColumn<bool>("falla");
    QTest::addColumn<bool>("boleta");
    QTest::addColumn<bool>("emitida");
    QTest::addColumn<bool>("respondida");
    QTest::addColumn<QString>("texto"); // not issued: the text shown
    // Whether the voucher may be sent again at the end. When it is false without a voucher issued,
    // the check button must be offered instead of the emit button.
    QTest::addColumn<bool>("abierta");
    using S = FakeWriteScenario;
    // Covers the plain scenarios with a list that shows the voucher at the first look-up. A
    // scenario that stores it must end as issued even though its answer was lost; one that does
    // not must show the refusal and stay open.
    for (const S s : fake_write::all())
        QTest::newRow(fake_write::name(s)) << s << 2 << false << false << fake_write::stores(s)
                                           << (s == S::answered) << (fake_write::stores(s) ? QString() : kRehusada)
                                           << !fake_write::stores(s);
    // Read 1 is the snapshot, reads 2 and 3 miss the voucher and read 4 shows it. A screen that
    // gives up after one empty look-up would invite the user to issue it twice.
    QTest::newRow("504, the list lags two reads") << S::gatewayTimeoutAfterCreate << 4 << false << false << true
                                                  << false << QString() << false;
    // The voucher is stored but no read shows it. After its look-ups the screen reports that it is
    // not listed and opens the sending again.
    QTest::newRow("drop, never listed") << S::dropAfterCreate << 0 << false << false << false << false << kNoFigura
                                        << true;
    // Every read after the snapshot answers 500. Nothing is known about the voucher, so the
    // sending stays closed.
    QTest::newRow("drop, the look-up fails") << S::dropAfterCreate << 2 << true << false << false << false
                                             << kNoSabemos << false;
    // The match has to work without the client's number, since it was sent as zeros, or left empty
    // in the preview, and is listed as "-".
    QTest::newRow("boleta of a client without a number, stored with -")
            << S::dropAfterCreate << 2 << false << true << true << false << QString() << false;
}

} // namespace

void TstEmitirComprobanteSheet::emisionUnaVez_data()
{
    filasDeEmision();
}

// One create request until the outcome is known; the text and the action as
// the outcome says; what is found is this send's, never the one made
// elsewhere meanwhile.
void TstEmitirComprobanteSheet::emisionUnaVez()
{
    QFETCH(FakeWriteScenario, scenario);
    QFETCH(int, desde);
    QFETCH(bool, falla);
    QFETCH(bool, boleta);
    QFETCH(bool, emitida);
    QFETCH(bool, respondida);
    QFETCH(QString, texto);
    QFETCH(bool, abierta);
    // The scenario that holds its answer ends through the deadline: at 300 ms, two steps of 250 ms
    // are enough. The others answer or drop by themselves and keep the long deadline, so the clock
    // jumps do not cut them short.
    WizardFixture f(false, scenario == FakeWriteScenario::holdAfterCreate ? std::chrono::milliseconds(300) : kLimiteLargo);
    DiaDeEmision dia;
    dia.desde = desde;
    dia.falla = falla;
    if (boleta) {
        dia.tipo = "03";
        dia.serie = QStringLiteral("B001");
        dia.cliente = QStringLiteral("00000000");
        dia.guardadoComo = QStringLiteral("-");
    }
    const QString crear = boleta ? kFacturacionBoletas : kFacturacionFacturas;
    // The handler below is installed before the sheet exists, and so it looks through this
    // pointer. It stays null until the sheet is built and turns null again when the sheet is
    // destroyed, and in both cases the progress text is empty.
    QPointer<EmitirComprobanteSheet> vista;
    // The picture is taken at one read alone, the first after the snapshot, when the sheet is
    // showing its checking text. Without the size test each further look-up would take it again.
    dia.instalar(f.service, [&vista, falla, m = dia.mostrado] {
        if (falla && vista && m->size() == 1)
            saveSnapshotsInThemes(vista, QStringLiteral("emitir_comprobando"));
        return vista ? vista->mensajeProgreso() : QString();
    });
    // The answer names 502 with the number F001-00000042 while the list shows 501. The two differ
    // so that the number on screen proves which way the outcome was learned.
    f.service.onCreate("POST", crear, scenario, R"({"id":502,"numero_completo":"F001-00000042"})", kRehusada,
                       [g = dia.guardado] { *g = true; });
    f.service.on("GET", crear + QStringLiteral("/502"), FakeResponse::json(200, detalleDe(502, dia.tipo, "ACEPTADO")));
    f.service.on("GET", crear + QStringLiteral("/501"), FakeResponse::json(200, detalleDe(501, dia.tipo, "ACEPTADO")));
    auto sheet = boleta ? boletaSinNumero(f) : listoParaEmitir(f, QStringLiteral("Flete"));
    vista = sheet.get();
    QCOMPARE(sheet->pasos()->currentIndex(), 2);
    sheet->emitir();
    QTRY_COMPARE(f.service.requestsTo("POST", crear).size(), 1);
    QVERIFY(avanzarHasta(f, [&] { return !sheet->form().emitiendo(); }));
    // Still one request after all the look-ups: a lost answer must not make the sheet send the
    // voucher again on its own.
    QCOMPARE(f.service.requestsTo("POST", crear).size(), 1);
    // A client without a number is looked up by the day alone.
    const QString consulta = f.service.requestsTo("GET", kFacturacionEmitidos).at(0).query;
    // Comparing two booleans with != reads as "exactly one of them": a factura must search by the
    // client's number, a boleta without one must not.
    QVERIFY2(consulta.contains(QStringLiteral("search=")) != boleta, qPrintable(consulta));
    // While looking the sheet says so.
    if (!fake_write::answers(scenario))
        QCOMPARE(dia.mostrado->value(1), kComprobando);
    QCOMPARE(sheet->numeroEmitido().has_value(), emitida);
    if (emitida) {
        // An answered create shows the number from its body. Otherwise the number is taken from
        // the row found in the day's list, which is 501 padded to eight digits.
        QCOMPARE(*sheet->numeroEmitido(), respondida ? QStringLiteral("F001-00000042")
                                                     : dia.serie + QStringLiteral("-00000501"));
        QCOMPARE(sheet->estadoEmitido(), QStringLiteral("ACEPTADO"));
        QCOMPARE(sheet->resultadoView()->findChild<QLabel *>(QStringLiteral("resultadoMensaje"))->text(),
                 QStringLiteral("SUNAT aceptó el comprobante."));
        // A voucher found in the list is followed to its final state by one detail read. When the
        // create answered, 501 is of no concern and must not be asked for.
        QCOMPARE(f.service.requestsTo("GET", crear + QStringLiteral("/501")).size(), respondida ? 0 : 1);
        QVERIFY(!sheet->bottomNav()->isVisible());
        return;
    }
    QCOMPARE(sheet->errorEmisionView()->text(), texto);
    // The lock, the emit button and the check button move together: either the voucher may be sent
    // again, or the user can only check once more.
    QCOMPARE(sheet->form().envioBloqueado(), !abierta);
    QCOMPARE(sheet->emitButton()->isEnabled(), abierta);
    QCOMPARE(sheet->comprobarButton()->isVisibleTo(sheet.get()), !abierta);
    QVERIFY(!sheet->resultadoView());
    if (!abierta || desde == 0 || scenario == FakeWriteScenario::refusedOkFalse)
        saveSnapshotsInThemes(sheet.get(), !abierta      ? QStringLiteral("emitir_sin_confirmar")
                                       : desde == 0 ? QStringLiteral("emitir_no_figura")
                                                    : QStringLiteral("emitir_rechazada"));
    // Closing stays allowed: the way back is there.
    QVERIFY(sheet->bottomNav()->isVisible());
    // Called directly and not through the button, so the lock has to hold in the sheet itself and
    // not just in a disabled button.
    sheet->emitir();
    if (abierta) {
        // With the sending open a second request must leave. The flow is then run to its end, so
        // the sheet is not destroyed in the middle of it.
        QTRY_COMPARE(f.service.requestsTo("POST", crear).size(), 2);
        QVERIFY(avanzarHasta(f, [&] { return !sheet->form().emitiendo(); }));
    } else {
        QCoreApplication::processEvents();
        QCOMPARE(f.service.requestsTo("POST", crear).size(), 1);
    }
}

// Unknown: "Comprobar de nuevo" reads once more against the first snapshot
// and takes this send's voucher when it shows.
void TstEmitirComprobanteSheet::desconocidaComprobarDeNuevo()
{
    // The first part ends in the unknown state, with the create dropped after storing and the
    // look-ups failing. The second part lets the list answer and checks that the sheet recovers
    // without a new send.
    WizardFixture f(false, kLimiteLargo);
    DiaDeEmision dia;
    dia.falla = true;
    QPointer<EmitirComprobanteSheet> vista;
    dia.instalar(f.service, [&vista] { return vista ? vista->mensajeProgreso() : QString(); });
    f.service.onCreate("POST", kFacturacionFacturas, FakeWriteScenario::dropAfterCreate, {}, {}, [g = dia.guardado] { *g = true; });
    f.service.on("GET", facturaPath(501), FakeResponse::json(200, detalleDe(501, "01", "ACEPTADO")));
    auto sheet = listoParaEmitir(f, QStringLiteral("Flete"));
    vista = sheet.get();
    sheet->emitir();
    QTRY_COMPARE(f.service.requestsTo("POST", kFacturacionFacturas).size(), 1);
    QVERIFY(avanzarHasta(f, [&] { return !sheet->form().emitiendo(); }));
    QCOMPARE(sheet->errorEmisionView()->text(), kNoSabemos);
    QVERIFY(sheet->comprobarButton()->isVisible());
    // Taken as a base because the number of failed look-ups is not the point; what counts is that
    // the check button adds exactly one.
    const int lecturas = int(f.service.requestsTo("GET", kFacturacionEmitidos).size());

    // The list answers again: one read, and the voucher is this send's.
    DiaDeEmision sana = dia;
    // `sana` is a copy of `dia` and shares its stored flag, so the voucher still counts as
    // created. With `desde` at 1 the list shows it from its first read on.
    sana.falla = false;
    sana.desde = 1;
    // A fresh list, so that index 0 is the text shown at the read started by the button. The
    // copied one already holds the texts of the first round.
    sana.mostrado = std::make_shared<QStringList>();
    sana.instalar(f.service, [&vista] { return vista ? vista->mensajeProgreso() : QString(); });
    QTest::mouseClick(sheet->comprobarButton(), Qt::LeftButton);
    QVERIFY(avanzarHasta(f, [&] { return sheet->numeroEmitido().has_value(); }));
    // One more read is enough because the earlier snapshot is kept: it holds row 7 and not 501,
    // and a new snapshot taken now would already contain the voucher and hide it.
    QCOMPARE(int(f.service.requestsTo("GET", kFacturacionEmitidos).size()), lecturas + 1);
    QCOMPARE(sana.mostrado->value(0), kComprobando);
    QCOMPARE(*sheet->numeroEmitido(), QStringLiteral("F001-00000501"));
    QCOMPARE(sheet->estadoEmitido(), QStringLiteral("ACEPTADO"));
    QVERIFY(!sheet->form().envioBloqueado());
    // The whole recovery works on reads; the create is still the one sent at the start.
    QCOMPARE(f.service.requestsTo("POST", kFacturacionFacturas).size(), 1);
}

// The day cannot be read before the send: nothing leaves, the user reads
// plain words and may try again.
void TstEmitirComprobanteSheet::consultaPreviaFallidaNoEnvia()
{
    // Without the list read before the send, a later look-up could not tell an older identical
    // voucher from the new one. The sheet therefore refuses to send at all, and as nothing left
    // it, the sending is not locked either.
    WizardFixture f(false, kLimiteLargo);
    f.service.on("GET", kFacturacionEmitidos, FakeResponse::drop());
    f.service.on("POST", kFacturacionFacturas, FakeResponse::json(201, R"({"id":501})"));
    auto sheet = listoParaEmitir(f, QStringLiteral("Flete"));
    sheet->emitir();
    QTRY_VERIFY(!sheet->errorEmisionView()->text().isEmpty());
    QVERIFY(avanzarHasta(f, [&] { return !sheet->form().emitiendo(); }));
    const QString texto = sheet->errorEmisionView()->text();
    // The raw name of an internal error must not reach the user.
    QVERIFY2(!texto.contains(QStringLiteral("Exception")), qPrintable(texto));
    QCOMPARE(f.service.requestsTo("POST", kFacturacionFacturas).size(), 0);
    QVERIFY(sheet->emitButton()->isEnabled());
    QVERIFY(!sheet->form().envioBloqueado());
}

void TstEmitirComprobanteSheet::previewRepreparaYEmite()
{
    WizardFixture f(false, kLimiteLargo);
    f.service.on("GET", prepararFacturaPath(9), [](const FakeRequest &r) { return preparada(r); });
    f.service.on("GET", kFacturacionEmitidos, FakeResponse::json(200, paginaEmitidos({})));
    // The issue from a service nests the document under registro_local and gives its id as the
    // text "501". The screen must still end up at the detail path of factura 501.
    f.service.on("POST", emitirFacturaServicioPath(9),
                 FakeResponse::json(200, R"({"ok":true,"registro_local":{"external_id":"501","numero_completo":"F001-00000042","tipo_doc":"01"}})"));
    f.service.on("GET", facturaPath(501), FakeResponse::json(200, detalle("ACEPTADO")));
    auto sheet = abrirPreview(f);
    QSignalSpy emitido(sheet.get(), &PrevisualizarFacturaScreen::emitido);
    QTRY_VERIFY(sheet->form().factura());
    QVERIFY(sheet->ajustesSection());
    QCOMPARE(sheet->modeloBox()->count(), 2);
    QCOMPARE(sheet->modeloBox()->currentText(), QStringLiteral("Contado"));
    QVERIFY(sheet->emitButton()->isEnabled());
    foto(sheet.get(), QStringLiteral("preview_form"));

    // The second template's preparation is late; meanwhile nothing is issued.
    sheet->modeloBox()->setCurrentIndex(1);
    emit sheet->modeloBox()->activated(1);
    // The request for template 2 has arrived and its answer is held. From here until the release
    // the screen has an unfinished preparation, so issuing must do nothing, even when called past
    // the disabled button.
    QTRY_COMPARE(f.service.heldCount(), 1);
    QVERIFY(!sheet->emitButton()->isEnabled());
    sheet->emitir();
    // Going back to the first template starts a third preparation after the opening one and that
    // of template 2. Its answer is not held, so it can arrive before the older request is
    // answered.
    sheet->modeloBox()->setCurrentIndex(0);
    emit sheet->modeloBox()->activated(0);
    QTRY_COMPARE(f.service.requestsTo("GET", prepararFacturaPath(9)).size(), 3);
    QVERIFY(!sheet->emitButton()->isEnabled());
    // Lets the answer for template 2 go now that it is out of date. The checks after it expect
    // template 1, so an answer must be dropped when a newer request has replaced it, whatever the
    // order of arrival.
    QCOMPARE(f.service.releaseHeld(), 1);
    QTRY_VERIFY(!sheet->form().preparando());
    QCOMPARE(sheet->form().idModelo, std::optional<qint64>(1));
    QCOMPARE(sheet->modeloBox()->currentText(), QStringLiteral("Contado"));
    QVERIFY(sheet->emitButton()->isEnabled());
    // Covers the call to emitir() made while the preparation was pending: it was ignored and not
    // queued for later.
    QCOMPARE(f.service.requestsTo("POST", emitirFacturaServicioPath(9)).size(), 0);

    // The advance typed with a decimal comma goes as 1.5 with the template on screen.
    sheet->adelantoField()->edit()->setFocus();
    QTest::keyClicks(sheet->adelantoField()->edit(), QStringLiteral("1,5"));
    // Moving the focus away ends the editing of the advance, which starts the fourth preparation.
    // This works only in an active window, which abrirPreview() waits for.
    sheet->emitButton()->setFocus();
    QTRY_COMPARE(f.service.requestsTo("GET", prepararFacturaPath(9)).size(), 4);
    QVERIFY(f.service.requestsTo("GET", prepararFacturaPath(9)).at(3).query.contains(QStringLiteral("adelanto=1.5")));
    QTRY_VERIFY(sheet->emitButton()->isEnabled());
    // The text is rewritten with a point and two decimals once the new preparation is in, while
    // the query carried the short form 1.5.
    QCOMPARE(sheet->adelantoField()->edit()->text(), QStringLiteral("1.50"));
    sheet->emitir();
    QTRY_COMPARE(f.service.requestsTo("POST", emitirFacturaServicioPath(9)).size(), 1);
    const QJsonObject body = QJsonDocument::fromJson(f.service.requestsTo("POST", emitirFacturaServicioPath(9)).at(0).body).object();
    // The template sent is the one on screen after the switching back and forth, and the advance
    // leaves as a number.
    QCOMPARE(body.value("id_modelo").toInteger(), qint64(1));
    QCOMPARE(body.value("adelanto").toDouble(), 1.5);
    QVERIFY(avanzarHasta(f, [&] { return sheet->form().emisionCompletada(); }));
    QCOMPARE(sheet->titleView()->text(), QStringLiteral("Resultado SUNAT"));
    QCOMPARE(sheet->resultadoTitulo()->text(), QStringLiteral("F001-00000042"));
    QCOMPARE(sheet->resultadoMensaje()->text(), QStringLiteral("SUNAT aceptó el comprobante."));
    QCOMPARE(*sheet->form().estadoSunat, QStringLiteral("ACEPTADO"));
    foto(sheet.get(), QStringLiteral("preview_resultado"));
    // The same 2.2 s as in the wizard pass before the screen reports the issue.
    f.time.timers.advance(std::chrono::milliseconds(2200));
    QTRY_COMPARE(emitido.count(), 1);
}

void TstEmitirComprobanteSheet::previewOkComoTexto()
{
    WizardFixture f(false, kLimiteLargo);
    f.service.on("GET", prepararFacturaPath(9), FakeResponse::json(200, R"({"data":{"tipo_comprobante":"01","total":118}})"));
    f.service.on("GET", kFacturacionEmitidos, FakeResponse::json(200, paginaEmitidos({})));
    // The text "true" stands where other answers have a boolean, and the id lies at the top level
    // without registro_local.
    f.service.on("POST", emitirFacturaServicioPath(9), FakeResponse::json(200, R"({"ok":"true","id":501})"));
    auto sheet = abrirPreview(f);
    QTRY_VERIFY(sheet->emitButton()->isEnabled());
    // No template choice and no data to ask: no adjustments at all.
    QVERIFY(!sheet->ajustesSection());
    f.service.on("GET", facturaPath(501), FakeResponse::json(200, detalle("ACEPTADO")));
    sheet->emitir();
    QTRY_COMPARE(f.service.requestsTo("POST", emitirFacturaServicioPath(9)).size(), 1);
    // Only a false "ok" refuses: the text "true" is an answer, and what it
    // names is followed, never offered to be issued again.
    QVERIFY(avanzarHasta(f, [&] { return sheet->form().emisionCompletada(); }));
    QCOMPARE(*sheet->form().estadoSunat, QStringLiteral("ACEPTADO"));
    // The first state read is already final, so one read is enough.
    QCOMPARE(f.service.requestsTo("GET", facturaPath(501)).size(), 1);
    QCOMPARE(f.service.requestsTo("POST", emitirFacturaServicioPath(9)).size(), 1);
}

void TstEmitirComprobanteSheet::previewUnaVez_data()
{
    filasDeEmision();
}

// The issue from a service through the same outcomes as the wizard.
void TstEmitirComprobanteSheet::previewUnaVez()
{
    QFETCH(FakeWriteScenario, scenario);
    QFETCH(int, desde);
    QFETCH(bool, falla);
    QFETCH(bool, boleta);
    QFETCH(bool, emitida);
    QFETCH(bool, respondida);
    QFETCH(QString, texto);
    QFETCH(bool, abierta);
    WizardFixture f(false, scenario == FakeWriteScenario::holdAfterCreate ? std::chrono::milliseconds(300) : kLimiteLargo);
    DiaDeEmision dia;
    dia.desde = desde;
    dia.falla = falla;
    dia.cliente = QStringLiteral("20100000001");
    // The preview is opened without any client number for this row, while the list shows "-". The
    // series stays F001, as the screen is not told one and the expected number is built from
    // `dia.serie`.
    if (boleta) {
        dia.tipo = "03";
        dia.cliente = QString();
        dia.guardadoComo = QStringLiteral("-");
    }
    // The details are read under the path of the voucher's type, although the create goes to the
    // service's own path for both types.
    const QString detalles = boleta ? kFacturacionBoletas : kFacturacionFacturas;
    QPointer<PrevisualizarFacturaScreen> vista;
    dia.instalar(f.service, [&vista, falla, m = dia.mostrado] {
        if (falla && vista && m->size() == 1)
            saveSnapshotsInThemes(vista, QStringLiteral("preview_comprobando"));
        return vista ? vista->form().mensajeProgreso : QString();
    });
    // The prepared total of 295 must equal the total of the listed rows, since the found voucher
    // is recognised by what was prepared.
    f.service.on("GET", prepararFacturaPath(9),
                 FakeResponse::json(200, QStringLiteral(R"({"data":{"tipo_comprobante":"%1","total":295}})")
                                             .arg(QLatin1String(dia.tipo))
                                             .toUtf8()));
    // As in the wizard, the answered voucher is 502 and the listed one 501, so the number shown
    // tells which of them the screen followed.
    f.service.onCreate(
        "POST", emitirFacturaServicioPath(9), scenario,
        QStringLiteral(R"({"ok":true,"registro_local":{"external_id":"502","numero_completo":"F001-00000042","tipo_doc":"%1"}})")
            .arg(QLatin1String(dia.tipo))
            .toUtf8(),
        kRehusada, [g = dia.guardado] { *g = true; });
    f.service.on("GET", detalles + QStringLiteral("/502"), FakeResponse::json(200, detalleDe(502, dia.tipo, "ACEPTADO")));
    f.service.on("GET", detalles + QStringLiteral("/501"), FakeResponse::json(200, detalleDe(501, dia.tipo, "ACEPTADO")));
    auto sheet = abrirPreview(f, dia.cliente);
    vista = sheet.get();
    QTRY_VERIFY(sheet->emitButton()->isEnabled());
    sheet->emitir();
    QTRY_COMPARE(f.service.requestsTo("POST", emitirFacturaServicioPath(9)).size(), 1);
    QVERIFY(avanzarHasta(f, [&] { return !sheet->form().emitiendo(); }));
    QCOMPARE(f.service.requestsTo("POST", emitirFacturaServicioPath(9)).size(), 1);
    const QString consulta = f.service.requestsTo("GET", kFacturacionEmitidos).at(0).query;
    QVERIFY2(consulta.contains(QStringLiteral("search=")) != boleta, qPrintable(consulta));
    if (!fake_write::answers(scenario))
        QCOMPARE(dia.mostrado->value(1), kComprobando);
    QCOMPARE(sheet->form().emisionCompletada(), emitida);
    if (emitida) {
        QCOMPARE(sheet->resultadoTitulo()->text(), respondida ? QStringLiteral("F001-00000042")
                                                              : dia.serie + QStringLiteral("-00000501"));
        QCOMPARE(sheet->resultadoMensaje()->text(), QStringLiteral("SUNAT aceptó el comprobante."));
        // Followed at SUNAT: the one answered, or the one found (the lists
        // reloaded after the issue may ask for the rows they show as well).
        QCOMPARE(f.service.requestsTo("GET", detalles + QStringLiteral("/502")).size(), respondida ? 1 : 0);
        // Written as "answered, or at least one read" because the count for 501 may be higher than
        // one here; an exact number would make the test depend on the reloaded lists.
        QVERIFY(respondida || !f.service.requestsTo("GET", detalles + QStringLiteral("/501")).isEmpty());
        return;
    }
    QCOMPARE(sheet->avisoEmisionView()->text(), texto);
    // `incierto` plays the part that envioBloqueado() has in the wizard: the outcome is unknown,
    // the emit button is closed and the check button shown.
    QCOMPARE(sheet->form().incierto, !abierta);
    QCOMPARE(sheet->emitButton()->isEnabled(), abierta);
    QCOMPARE(sheet->comprobarButton()->isVisible(), !abierta);
    if (!abierta || desde == 0 || scenario == FakeWriteScenario::refusedOkFalse)
        saveSnapshotsInThemes(sheet.get(), !abierta      ? QStringLiteral("preview_sin_confirmar")
                                       : desde == 0 ? QStringLiteral("preview_no_figura")
                                                    : QStringLiteral("preview_rechazada"));
    sheet->emitir();
    if (abierta) {
        QTRY_COMPARE(f.service.requestsTo("POST", emitirFacturaServicioPath(9)).size(), 2);
        QVERIFY(avanzarHasta(f, [&] { return !sheet->form().emitiendo(); }));
    } else {
        QCoreApplication::processEvents();
        QCOMPARE(f.service.requestsTo("POST", emitirFacturaServicioPath(9)).size(), 1);
    }
}

void TstEmitirComprobanteSheet::cerradaMientrasEspera()
{
    WizardFixture f(false, kLimiteLargo);
    f.service.on("GET", kFacturacionEmitidos, FakeResponse::json(200, paginaEmitidos({})));
    f.service.on("POST", kFacturacionFacturas, FakeResponse::json(201, R"({"id":501,"numero_completo":"F001-00000042"})"));
    FakeResponse retenida = FakeResponse::json(200, detalle("ACEPTADO"));
    // Holds the status answer so that the sheet is certain to be waiting for it when it is
    // destroyed.
    retenida.heldBack();
    f.service.on("GET", facturaPath(501), retenida);
    auto sheet = listoParaEmitir(f, QStringLiteral("Flete"));
    sheet->emitir();
    QTRY_COMPARE(f.service.heldCount(), 1);
    QCOMPARE(sheet->mensajeProgreso(), QStringLiteral("Confirmando estado SUNAT…"));
    // Destroyed before the release. Whatever resumes with the late answer or with a timer must
    // notice that the sheet is gone, or it would touch freed memory.
    sheet.reset();
    QCOMPARE(f.service.releaseHeld(), 1);
    // Five seconds cover any next status read that a surviving timer might start; the count below
    // stays at the one request made before the sheet went.
    f.time.timers.advance(std::chrono::milliseconds(5000));
    QCoreApplication::processEvents();
    // Nothing resumed into the gone sheet: no further ask.
    QCOMPARE(f.service.requestsTo("GET", facturaPath(501)).size(), 1);
}

void TstEmitirComprobanteSheet::tresPasos()
{
    // Walks through the whole wizard with a factura: the rules that stop a step, the totals, the
    // credit plan and the detraction. Nothing is issued here.
    WizardFixture f;
    // The customers screen narrows its list to "ana": pickers still see everyone active.
    f.bag->clientesController.setSearch(QStringLiteral("ana"));
    auto sheet = f.abrir();
    QCOMPARE(sheet->objectName(), EmitirComprobanteSheet::clave(12, 7));
    QCOMPARE(sheet->previewView()->text(), QStringLiteral("…"));
    QVERIFY(!sheet->bottomNav()->footer()->isEnabled() || !sheet->tipoButton(FactDocumentType::boleta)->isEnabled());
    QTRY_VERIFY(!sheet->form().cargando());
    QCOMPARE(sheet->previewView()->text(), QStringLiteral("F001-00000042"));
    QCOMPARE(sheet->serieBox()->currentText(), QStringLiteral("F001"));
    QTRY_COMPARE(clientesOfrecidos(*sheet),
                 (QStringList{"Ana Pérez · 45678912", "Zeta Transportes SAC · 20100000001"}));
    // The customers screen still has its own filter on, with one match, while the picker above
    // offered both active clients: the search is shared state that the picker must not apply.
    QCOMPARE(f.bag->clientesController.activeFiltered().size(), 1);
    foto(sheet.get(), QStringLiteral("emitir_paso0_vacio"));

    // Step 0 refuses with its first rule, then goes on with a RUC client.
    sheet->nextStep();
    QCOMPARE(sheet->form().paso(), EmitirComprobantePaso::clienteYEmision);
    QCOMPARE(sheet->ultimoAviso(), QStringLiteral("Indicá la razón social del cliente."));
    elegirCliente(*sheet, 1);
    QVERIFY(sheet->clienteResumen()->isVisible());
    // F002 is the series without a correlative in the fixture, so the number of the next voucher
    // cannot be previewed and a dash stands in its place.
    sheet->serieBox()->setCurrentIndex(1);
    emit sheet->serieBox()->activated(1);
    QCOMPARE(sheet->form().serie().value_or(QString()), QStringLiteral("F002"));
    QCOMPARE(sheet->previewView()->text(), QStringLiteral("—"));
    foto(sheet.get(), QStringLiteral("emitir_paso0_cliente"));
    sheet->nextStep();
    QCOMPARE(sheet->pasos()->currentIndex(), 1);
    QCOMPARE(sheet->pasoHeader(1)->text(), QStringLiteral("Detalle del comprobante"));

    // Step 1: 2 × 118 gives 236; a second line can be removed again.
    escribirLinea(*sheet, 0, QStringLiteral("Flete Lima - Ica"), QStringLiteral("2"), QStringLiteral("118"));
    QVERIFY(sheet->totalView(1)->text().contains(QStringLiteral("236.00")));
    // isHidden() looks at the button's own flag and not at whether its parents are on screen, so
    // it is right even before a new card has been shown. A single line cannot be removed.
    QVERIFY(sheet->quitarButton(0)->isHidden());
    QTest::mouseClick(sheet->agregarLineaButton(), Qt::LeftButton);
    QCOMPARE(sheet->lineaCount(), 2);
    QVERIFY(!sheet->quitarButton(0)->isHidden());
    QCOMPARE(sheet->lineaTitulo(1)->text(), QStringLiteral("Ítem 2"));
    // The field keeps the "-1" as typed and does not correct it. The refusal comes from the step's
    // check, which names the line by its position counted from 1.
    escribirLinea(*sheet, 1, QStringLiteral("Estiba"), QStringLiteral("-1"), QStringLiteral("10"));
    sheet->nextStep(); // the unreadable quantity of item 2 stops the step
    QCOMPARE(sheet->pasos()->currentIndex(), 1);
    QCOMPARE(sheet->ultimoAviso(), QStringLiteral("Ítem 2: cantidad debe ser > 0."));
    QCoreApplication::processEvents(); // new cards show after the event
    saveSnapshotsInThemes(sheet.get(), QStringLiteral("emitir_paso1_dos_items"));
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
    QVERIFY(sheet->cuotaSaldoView(0)->text().contains(QStringLiteral("236.00")));
    // Index 2 stands for three instalments. The last one has no amount of its own to type: it is
    // the rest of the total.
    sheet->numeroCuotasBox()->setCurrentIndex(2);
    emit sheet->numeroCuotasBox()->activated(2);
    QCOMPARE(sheet->cuotaTitulo(2)->text(), QStringLiteral("Saldo"));
    // The key is added behind the 30 that the field starts with, which makes 300. The next entry
    // selects all first and so replaces the content with 365.
    QTest::keyClicks(sheet->cuotaDiasField(0)->edit(), QStringLiteral("0"));
    QCOMPARE(sheet->form().cuotasCredito().at(0).dias, 300);
    sheet->cuotaDiasField(0)->edit()->selectAll();
    QTest::keyClicks(sheet->cuotaDiasField(0)->edit(), QStringLiteral("365"));
    QCOMPARE(sheet->form().cuotasCredito().at(0).dias, 365);
    // The second instalment was not typed; it has moved up to 365 with the first one.
    QCOMPARE(sheet->cuotaDiasField(1)->edit()->text(), QStringLiteral("365"));
    QTest::keyClicks(sheet->cuotaMontoField(0)->edit(), QStringLiteral("100"));
    QTest::keyClicks(sheet->cuotaMontoField(1)->edit(), QStringLiteral("36"));
    // The total of 236 less the typed 100 and 36 leaves 100 for the last instalment.
    QVERIFY(sheet->cuotaSaldoView(2)->text().contains(QStringLiteral("100.00")));
    QTest::mouseClick(sheet->detraccionCard()->toggle(), Qt::LeftButton);
    QVERIFY(sheet->form().aplicaDetraccion());
    QVERIFY(sheet->detraccionTotalView(2)->isVisible());
    QVERIFY(sheet->detraccionTotalView(2)->text().contains(QStringLiteral("9.00"))); // 236 × 4 % = 9.44
    QCOMPARE(sheet->detraccionCard()->inputs().subtitle, QStringLiteral("Cuenta detracciones: 00-123"));
    sheet->nextStep(); // the route of a transport detraction is still missing
    QCOMPARE(sheet->pasos()->currentIndex(), 2);
    QCOMPARE(sheet->ultimoAviso(), QStringLiteral("Seleccioná el ubigeo de origen para la detracción de transporte."));
    // The two cards unfold over time, and a picture taken at once would show them half open.
    QTRY_VERIFY(desplegada(sheet->creditoCard()) && desplegada(sheet->detraccionCard()));
    foto(sheet.get(), QStringLiteral("emitir_paso2"));
    // The emit button stands on the last step.
    QCOMPARE(sheet->bottomNav()->footer()->finalAction(), static_cast<QWidget *>(sheet->emitButton()));
    QVERIFY(sheet->emitButton()->isVisible());
    // Back never checks.
    sheet->prevStep();
    QCOMPARE(sheet->pasos()->currentIndex(), 1);
}

void TstEmitirComprobanteSheet::clienteManualYCambioDeTipo()
{
    WizardFixture f;
    auto sheet = f.abrir();
    QTRY_VERIFY(!sheet->form().cargando());
    QTest::mouseClick(sheet->tipoButton(FactDocumentType::boleta), Qt::LeftButton);
    // A change of type loads the series of the new one, and the type buttons are closed until it
    // ends, so a second change cannot overlap the first.
    QVERIFY(sheet->form().cargando());
    QVERIFY(!sheet->tipoButton(FactDocumentType::factura)->isEnabled());
    QTRY_VERIFY(!sheet->form().cargando());
    QCOMPARE(sheet->serieBox()->currentText(), QStringLiteral("B001"));
    QCOMPARE(sheet->previewView()->text(), QStringLiteral("B001-00000004"));
    QTest::mouseClick(sheet->otroClienteButton(), Qt::LeftButton);
    QVERIFY(sheet->numDocEdit()->isVisible());
    QVERIFY(sheet->tipoDocBox()->isVisible());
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
    // Blanks and dashes are dropped and the 12 digits stay, one too many for a RUC. They are kept
    // so that the user sees the error and corrects it; cutting to 11 would silently give another
    // company's number.
    sheet->numDocEdit()->insert(QStringLiteral("20 100-000 0019"));
    QCOMPARE(sheet->numDocEdit()->text(), QStringLiteral("201000000019")); // digits only, none cut
    QCOMPARE(campoDe(sheet->numDocEdit())->errorText(), QStringLiteral("El RUC debe tener 11 dígitos."));
    // Removing the last digit leaves 20100000001, which has 11 digits, and the error goes away.
    // The edit signal is emitted by hand after it, so the form reads the new text.
    sheet->numDocEdit()->backspace();
    emit sheet->numDocEdit()->textEdited(sheet->numDocEdit()->text());
    QCOMPARE(sheet->numDocEdit()->text(), QStringLiteral("20100000001"));
    QCOMPARE(campoDe(sheet->numDocEdit())->errorText(), QString());
    QTRY_VERIFY(!sheet->form().cargando());
    QCOMPARE(sheet->form().serie().value_or(QString()), QStringLiteral("F001"));
    // Counted before the click, so the comparison shows that pressing the type already chosen does
    // not load the series again.
    const int pedidos = int(f.service.requestsTo("GET", kEmpresaSeriesComprobantes).size());
    QTest::mouseClick(sheet->tipoButton(FactDocumentType::factura), Qt::LeftButton); // already chosen
    QVERIFY(!sheet->form().cargando());
    QCOMPARE(int(f.service.requestsTo("GET", kEmpresaSeriesComprobantes).size()), pedidos);
}

void TstEmitirComprobanteSheet::descripcionesFallidasConservanSeries()
{
    WizardFixture f(true);
    auto sheet = f.abrir();
    // The request must be out before the clock moves, otherwise its deadline has not started and
    // would not expire.
    QTRY_COMPARE(f.service.requestsTo("GET", kFacturacionDescripcionesHistoricas).size(), 1);
    f.vencerPlazos();
    QTRY_VERIFY(!sheet->form().cargando());
    QVERIFY(sheet->errorCatalogosView()->isVisible());
    QVERIFY(!sheet->errorCatalogosView()->text().isEmpty());
    // The failure of one catalogue must not take the others with it: the series, the next number
    // and the account that did arrive stay usable, and only the suggestions are empty.
    QCOMPARE(sheet->form().series(), (QStringList{"F001", "F002"}));
    QCOMPARE(sheet->previewView()->text(), QStringLiteral("F001-00000042"));
    QCOMPARE(sheet->form().cuentaBnDetraccion(), QStringLiteral("00-123"));
    QVERIFY(sheet->form().descripcionesHistoricas().isEmpty());
    foto(sheet.get(), QStringLiteral("emitir_paso0_error_descripciones"));
}

void TstEmitirComprobanteSheet::descripcionesFallidasSiguienteAvisa_data()
{
    // The two rows fail in different ways and read differently: a cut connection asks the user to
    // check the network, an expired deadline names the timeout.
    QTest::addColumn<bool>("cuelga");
    QTest::addColumn<QString>("aviso");
    QTest::addRow("conexión cortada")
        << false
        << QStringLiteral("No hay conexión con el servidor o la consulta tardó demasiado. Verificá tu red e intentá de nuevo.");
    QTest::addRow("sin respuesta") << true
                                  << QStringLiteral("La operación de facturación se demoró demasiado (timeout).");
}

// A failed suggestions read leaves the lines usable, and "Siguiente" tells
// what the step lacks instead of standing closed.
void TstEmitirComprobanteSheet::descripcionesFallidasSiguienteAvisa()
{
    QFETCH(bool, cuelga);
    QFETCH(QString, aviso);
    WizardFixture f(cuelga);
    if (!cuelga)
        f.service.on("GET", kFacturacionDescripcionesHistoricas, FakeResponse::drop());
    // The combo names the client by its trade name, the card by the name the voucher carries.
    f.service.on("GET", kClientes,
                 FakeResponse::json(200, listOf(QList<QByteArray>{
                                             R"({"id_cliente":1,"ruc_cliente":"20100000001","razon_social":"Zeta Transportes SAC","nombre_comercial":"Zeta Cargo","es_activo":true})",
                                             cliente(2, "45678912", "Ana Pérez")})));
    PageHostWindow ventana;
    ventana.window.show();
    auto sheet = f.abrir();
    QPushButton *siguiente = sheet->bottomNav()->footer()->primaryButton();
    QTRY_VERIFY(!f.service.requestsTo("GET", kFacturacionDescripcionesHistoricas).isEmpty());
    if (cuelga)
        f.vencerPlazos();
    QTRY_VERIFY(!sheet->form().cargando());
    QVERIFY(!sheet->loadingBar()->isVisible());
    QVERIFY(sheet->errorCatalogosView()->isVisible());
    QCOMPARE(sheet->errorCatalogosView()->text(), aviso);
    // The button stays open on an incomplete step on purpose. A press is answered with the missing
    // item, both in the sheet and as a toast, and the step does not change.
    QVERIFY(siguiente->isEnabled());
    saveSnapshotsInThemes(sheet.get(), QStringLiteral("emitir_fallo_paso0"));

    // The step's check answers a press on an incomplete step.
    QTest::mouseClick(siguiente, Qt::LeftButton);
    QCOMPARE(sheet->pasos()->currentIndex(), 0);
    QCOMPARE(sheet->ultimoAviso(), QStringLiteral("Indicá la razón social del cliente."));
    QTRY_COMPARE(lastToast(), QStringLiteral("Indicá la razón social del cliente."));

    elegirCliente(*sheet, 1);
    QCOMPARE(sheet->clientesBox()->currentText(), QStringLiteral("Zeta Cargo · 20100000001"));
    QCOMPARE(sheet->clienteResumen()->findChild<QLabel *>()->text(), QStringLiteral("Zeta Transportes SAC"));
    saveSnapshotsInThemes(sheet.get(), QStringLiteral("emitir_fallo_paso0_cliente"));
    QTest::mouseClick(siguiente, Qt::LeftButton);
    QCOMPARE(sheet->pasos()->currentIndex(), 1);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    QCoreApplication::processEvents();
    // No placeholder stands over the description: the field takes typing.
    QVERIFY(!sheet->loadingBar()->isVisible());
    QVERIFY(sheet->recientesChips().isEmpty());
    QPlainTextEdit *descripcion = sheet->descripcionEdit(0);
    QVERIFY(descripcion->isVisible() && descripcion->isEnabled() && !descripcion->isReadOnly());
    // childAt() gives the topmost widget at the middle of the editor. Normally that is the
    // editor's own viewport, hence the ancestor test; anything else would be lying over the field
    // and taking its clicks.
    QWidget *encima = sheet->childAt(descripcion->mapTo(sheet.get(), descripcion->rect().center()));
    QVERIFY2(encima == descripcion || descripcion->isAncestorOf(encima),
             qPrintable(encima ? encima->metaObject()->className() : QStringLiteral("nada")));
    saveSnapshotsInThemes(sheet.get(), QStringLiteral("emitir_fallo_paso1"));

    QVERIFY(siguiente->isEnabled());
    QTest::mouseClick(siguiente, Qt::LeftButton);
    QCOMPARE(sheet->pasos()->currentIndex(), 1);
    const QString falta = QStringLiteral("Añadí al menos una línea con descripción y precio (c/ IGV).");
    QCOMPARE(sheet->ultimoAviso(), falta);
    QTRY_COMPARE(lastToast(), falta);

    // Without suggestions the typed line is enough to go on.
    sheet->descripcionEdit(0)->setFocus();
    QTest::keyClicks(sheet->descripcionEdit(0), QStringLiteral("Flete"));
    QVERIFY(!sheet->sugerenciasList(0)->isOpen());
    QTest::mouseClick(siguiente, Qt::LeftButton);
    QCOMPARE(sheet->pasos()->currentIndex(), 2);
    // A step that passes clears the earlier notice, so the last refusal does not linger.
    QVERIFY(sheet->ultimoAviso().isEmpty());
    saveSnapshotsInThemes(sheet.get(), QStringLiteral("emitir_fallo_paso2"));
}

void TstEmitirComprobanteSheet::lineaCabeEnAnchoAngosto_data()
{
    // `apilada` says whether quantity and price stand under the unit. At 390 px they must, at 700
    // and 1280 px the three share a row.
    QTest::addColumn<int>("ancho");
    QTest::addColumn<bool>("apilada");
    QTest::addRow("390") << 390 << true;
    QTest::addRow("700") << 700 << false;
    QTest::addRow("1280") << 1280 << false;
}

// The client step and the line card fit the sheet: where the unit, quantity
// and price do not fit side by side, quantity and price go under the unit.
void TstEmitirComprobanteSheet::lineaCabeEnAnchoAngosto()
{
    QFETCH(int, ancho);
    QFETCH(bool, apilada);
    WizardFixture f;
    auto sheet = f.abrir();
    QTRY_VERIFY(!sheet->form().cargando());
    elegirCliente(*sheet, 1);
    // The layout requests are delivered twice because handling the other events can post new ones,
    // for example when a wrapped text changes its height.
    const auto asentar = [&] {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    };
    // The client step fits too: two short codes share a row.
    sheet->resize(ancho, 900);
    asentar();
    QVERIFY(!sheet->scrollArea()->horizontalScrollBar()->isVisible());
    // The number shows whole wherever the caret stands: its first and its last character are in view.
    QLineEdit *numero = sheet->previewView();
    QCOMPARE(numero->text(), QStringLiteral("F001-00000042"));
    QVERIFY(numero->height() >= numero->sizeHint().height());
    // A line edit scrolls its text to keep the caret in view. With the caret at either end, the
    // left edge must still hit position 0 and the right edge position 13, the full length; if the
    // field were too narrow, one of the two would give an inner position.
    for (const int caret : {0, int(numero->text().size())}) {
        numero->setCursorPosition(caret);
        QCOMPARE(numero->cursorPositionAt(QPoint(1, numero->height() / 2)), 0);
        QCOMPARE(numero->cursorPositionAt(QPoint(numero->width() - 2, numero->height() / 2)), int(numero->text().size()));
    }
    sheet->nextStep();
    QCOMPARE(sheet->pasos()->currentIndex(), 1);
    asentar();
    QVERIFY(!sheet->scrollArea()->horizontalScrollBar()->isVisible());
    QWidget *unidad = sheet->unidadSelector(0);
    QWidget *cantidad = sheet->cantidadField(0);
    QWidget *precio = sheet->precioField(0);
    // The visible area in the viewport's own coordinates. The three widgets are mapped into the
    // same coordinates, so one that sticks out to any side fails the test.
    const QRect enHoja(QPoint(0, 0), sheet->scrollArea()->viewport()->size());
    for (QWidget *w : {unidad, cantidad, precio}) {
        const QRect r(w->mapTo(sheet->scrollArea()->viewport(), QPoint(0, 0)), w->size());
        QVERIFY2(enHoja.contains(r), qPrintable(QStringLiteral("%1 fuera de la hoja").arg(w->metaObject()->className())));
    }
    // Laid out at full height under the description, not squeezed.
    QPlainTextEdit *descripcion = sheet->descripcionEdit(0);
    for (QWidget *w : {unidad, cantidad, precio}) {
        QVERIFY(w->height() >= w->sizeHint().height());
        QVERIFY(w->mapTo(sheet.get(), QPoint(0, 0)).y() >= descripcion->mapTo(sheet.get(), QPoint(0, descripcion->height())).y());
    }
    const int yUnidad = unidad->mapTo(sheet.get(), QPoint(0, 0)).y();
    const int yCantidad = cantidad->mapTo(sheet.get(), QPoint(0, 0)).y();
    // Compares the tops of the two fields: quantity counts as stacked when it starts below the
    // middle of the unit selector. The price must start at the same height as the quantity in both
    // arrangements.
    QCOMPARE(yCantidad > yUnidad + unidad->height() / 2, apilada);
    QCOMPARE(precio->mapTo(sheet.get(), QPoint(0, 0)).y(), yCantidad);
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
    // The first chip fills the empty line that is already there. The next one finds that line
    // taken and adds a second, so a description once chosen is not overwritten.
    chips.at(1)->click();
    QCOMPARE(sheet->descripcionEdit(0)->toPlainText(), QStringLiteral("Estiba"));
    sheet->recientesChips().at(0)->click();
    QCOMPARE(sheet->lineaCount(), 2);
    QCOMPARE(sheet->descripcionEdit(1)->toPlainText(), QStringLiteral("Flete Lima - Ica"));
    // Typing in lower case suggests every description holding it.
    sheet->activateWindow();
    // Without an active window the editor gets no keyboard focus, and the suggestions belong to
    // the editor being typed in.
    QVERIFY(QTest::qWaitForWindowActive(sheet.get()));
    QTRY_VERIFY(sheet->descripcionEdit(1)->isVisible()); // a new card shows after the event
    sheet->descripcionEdit(1)->setFocus();
    sheet->descripcionEdit(1)->clear();
    QTest::keyClicks(sheet->descripcionEdit(1), QStringLiteral("ica"));
    AnchoredOptionList *lista = sheet->sugerenciasList(1);
    QTRY_VERIFY(lista->isOpen());
    // "ica" is found in "Flete Lima - Ica" and in "Flete Ica - Nazca" but not in "Estiba",
    // whatever the case of the letters. Picking row 1 therefore gives the second of the two
    // matches, not the second description overall.
    QCOMPARE(lista->listView()->model()->rowCount(), 2);
    QVERIFY(lista->height() <= 160);
    QCOMPARE(lista->width(), sheet->descripcionEdit(1)->width());
    saveSnapshot(sheet->window(), QStringLiteral("emitir_paso1_sugerencias"));
    emit lista->picked(1);
    QCOMPARE(sheet->descripcionEdit(1)->toPlainText(), QStringLiteral("Flete Ica - Nazca"));
    QVERIFY(!lista->isOpen());
    // "Bien" turns the lines' units.
    QTest::mouseClick(sheet->tipoItemChip(QStringLiteral("bien")), Qt::LeftButton);
    QCOMPARE(sheet->form().lineas().at(0).unidad, QStringLiteral("NIU"));
}

void TstEmitirComprobanteSheet::tarjetasPorTipo()
{
    WizardFixture f;
    // Answers without any account in place of the fixture's, so the detraction card has to warn in
    // its subtitle, in a colour of its own, before anything is switched on.
    f.service.on("GET", kEmpresaCuentas, FakeResponse::json(200, R"({"data":[]})"));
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
    // The value is 1180 × 1.5 % = 17.70, shown in the totals as 18.00. The form holds the
    // percentage as 1.50 from the typing on, and the field's own text changes only when the
    // editing ends.
    QLineEdit *pct = sheet->detraccionForm()->porcentajeField();
    pct->selectAll();
    QTest::keyClicks(pct, QStringLiteral("1,5"));
    QCOMPARE(sheet->form().porcentajeDetraccion().toString(), QStringLiteral("1.50"));
    // Once the typing ends it shows with the amounts' decimal mark.
    emit pct->editingFinished();
    QCOMPARE(pct->text(), QStringLiteral("1.5"));
    QCOMPARE(sheet->form().porcentajeDetraccion().toString(), QStringLiteral("1.50"));
    QVERIFY(sheet->detraccionTotalView(2)->text().contains(QStringLiteral("18.00"))); // 17.7 rounds up
    QTest::mouseClick(sheet->avanzadoCard()->toggle(), Qt::LeftButton);
    // With the detraction on, the operation type and the perception are closed, since the
    // detraction settles the first and rules out the second.
    QVERIFY(!sheet->avanzadoPanel()->tipoOperacionBox()->isEnabled());
    QVERIFY(!sheet->avanzadoPanel()->percepcionSwitch()->isEnabled());
    QVERIFY(!sheet->avanzadoPanel()->detraccionBoletaSwitch()->isVisibleTo(sheet->avanzadoPanel()));
    QTRY_VERIFY(desplegada(sheet->detraccionCard()) && desplegada(sheet->avanzadoCard()));
    // At 390 px the opened options fit: the catalogue box cuts a long name, not the sheet.
    const QSize ancho = sheet->size();
    sheet->resize(390, 900);
    // Repeated because a narrower width makes texts wrap, which changes heights and posts new
    // layout requests from the inside out.
    for (int pass = 0; pass < 3; ++pass) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        QCoreApplication::processEvents();
    }
    QVERIFY(!sheet->scrollArea()->horizontalScrollBar()->isVisible());
    sheet->resize(ancho);
    // The options' switches are drawn by the program's style in either theme, not as plain boxes.
    for (const bool dark : {false, true}) {
        // The theme is switched while the sheet is open. The width of the size hint shows whether
        // the program's style draws the switch: a plain box would be narrower.
        useTheme(dark);
        const QList<QCheckBox *> switches = sheet->pasos()->widget(2)->findChildren<QCheckBox *>();
        QVERIFY(switches.size() >= 5);
        for (QCheckBox *sw : switches)
            QVERIFY2(sw->sizeHint().width() >= KorvanStyle::switchWidth, qPrintable(sw->accessibleName()));
    }
    useTheme(false);
    foto(sheet.get(), QStringLiteral("emitir_paso2_factura"));
    saveSnapshotsInThemes(sheet.get(), QStringLiteral("emitir_detraccion_porcentaje"));

    // A boleta: four cards, its detraction under the advanced panel.
    QTest::mouseClick(sheet->tipoButton(FactDocumentType::boleta), Qt::LeftButton);
    QTRY_VERIFY(!sheet->form().cargando());
    QCOMPARE(sheet->pasos()->currentIndex(), 0); // a type switch starts over
    QCOMPARE(sheet->opcionesLista()->visibles().size(), 4);
    // The detraction chosen for the factura does not carry over to the boleta; it has to be
    // switched on again in the advanced panel, where the form then moves.
    QVERIFY(!sheet->form().conDetraccion());
    QVERIFY(!sheet->detraccionForm()->isVisible());
    sheet->avanzadoPanel()->detraccionBoletaSwitch()->click();
    QVERIFY(sheet->form().aplicaDetraccion());
    QVERIFY(sheet->avanzadoCard()->isAncestorOf(sheet->detraccionForm()));
    // A perception with the detraction on is refused: the switch is closed.
    QVERIFY(!sheet->avanzadoPanel()->percepcionSwitch()->isEnabled());
    QVERIFY(sheet->avanzadoPanel()->tipoOperacionNota()->text().contains(QStringLiteral("1001")));
    // The switch set the DNI code over the catalogue client's RUC; choosing
    // the client again derives the code from its number.
    sheet->nextStep();
    QCOMPARE(sheet->ultimoAviso(), QStringLiteral("El DNI debe tener 8 dígitos."));
    elegirCliente(*sheet, 1);
    // The number has 11 digits, so the document code becomes "6", that of a RUC, and the length
    // check now passes. The line typed for the factura was kept, so the two steps below go
    // through.
    QCOMPARE(sheet->form().tipoDocCliente(), QStringLiteral("6"));
    sheet->nextStep();
    sheet->nextStep();
    QCOMPARE(sheet->ultimoAviso(), QString());
    QCOMPARE(sheet->pasos()->currentIndex(), 2);
    QTRY_VERIFY(desplegada(sheet->avanzadoCard()));
    foto(sheet.get(), QStringLiteral("emitir_paso2_boleta"));
}

void TstEmitirComprobanteSheet::entradasRechazadas_data()
{
    // A row fills either `numero` or `dias`, never both, and that choice decides which field must
    // carry the message.
    QTest::addColumn<bool>("boleta");
    QTest::addColumn<QString>("numero"); // "": the catalogue client with RUC, then the days typed
    QTest::addColumn<QString>("dias");
    QTest::addColumn<QString>("mensaje");
    QTest::newRow("RUC of 12 digits") << false << "201000000019" << "" << "El RUC debe tener 11 dígitos.";
    QTest::newRow("DNI of 9 digits on a boleta") << true << "456789123" << "" << "El DNI debe tener 8 dígitos.";
    QTest::newRow("500 days") << false << "" << "500" << "Los días no pueden superar 365.";
}

// What the user typed is refused with the field's text, under the field and
// when issuing, and nothing is sent.
void TstEmitirComprobanteSheet::entradasRechazadas()
{
    QFETCH(bool, boleta);
    QFETCH(QString, numero);
    QFETCH(QString, dias);
    QFETCH(QString, mensaje);
    WizardFixture f(false, kLimiteLargo);
    f.service.on("GET", kFacturacionEmitidos, FakeResponse::json(200, paginaEmitidos({})));
    f.service.on("POST", kFacturacionFacturas, FakeResponse::json(201, R"({"id":501,"numero_completo":"F001-00000042"})"));
    auto sheet = f.abrir();
    QTRY_VERIFY(!sheet->form().cargando());
    if (boleta) {
        QTest::mouseClick(sheet->tipoButton(FactDocumentType::boleta), Qt::LeftButton);
        QTRY_VERIFY(!sheet->form().cargando());
    }
    // Points at the field that has to show the error. One of the two blocks below sets it in each
    // row of the table.
    KorvanLabeledField *campo = nullptr;
    if (numero.isEmpty()) {
        elegirCliente(*sheet, 1);
    } else {
        QTest::mouseClick(sheet->otroClienteButton(), Qt::LeftButton);
        QTest::keyClicks(sheet->razonSocialEdit(), QStringLiteral("Cliente"));
        QTest::keyClicks(sheet->numDocEdit(), numero);
        QCOMPARE(sheet->numDocEdit()->text(), numero); // never cut
        campo = campoDe(sheet->numDocEdit());
        sheet->nextStep();
        QCOMPARE(sheet->ultimoAviso(), mensaje);
        QCOMPARE(sheet->pasos()->currentIndex(), 0);
        // Issuing straight away stops at the same check.
        sheet->emitir();
    }
    if (!dias.isEmpty()) {
        sheet->nextStep();
        escribirLinea(*sheet, 0, QStringLiteral("Flete"), QStringLiteral("1"), QStringLiteral("118"));
        sheet->nextStep();
        QCOMPARE(sheet->pasos()->currentIndex(), 2);
        QTest::mouseClick(sheet->creditoCard()->toggle(), Qt::LeftButton);
        QLineEdit *edit = sheet->cuotaDiasField(0)->edit();
        edit->selectAll();
        QTest::keyClicks(edit, dias);
        // Typing alone does not end the editing while the focus stays in the field, so the signal
        // that starts the final check is emitted by hand. The 500 stays as typed, and no due date
        // is worked out from it.
        emit edit->editingFinished();
        QCOMPARE(edit->text(), dias);
        QCOMPARE(sheet->cuotaFechaView(0)->text(), QStringLiteral("—"));
        campo = sheet->cuotaDiasField(0);
        sheet->emitir();
        // Issuing must leave the credit card open on the field with the error, so the unfolding is
        // awaited before the pictures.
        QTRY_VERIFY(desplegada(sheet->creditoCard()));
    }
    QCOMPARE(campo->errorText(), mensaje);
    QCOMPARE(sheet->errorEmisionView()->text(), mensaje);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    saveSnapshotsInThemes(sheet.get(), !dias.isEmpty() ? QStringLiteral("emitir_dias_rechazados")
                                                       : boleta ? QStringLiteral("emitir_dni_largo")
                                                                : QStringLiteral("emitir_ruc_largo"),
                          {390, 700, 1280}, 1100);
    QCoreApplication::processEvents();
    // Both create paths are counted, because one of the rows is a boleta and would be sent to the
    // other one.
    QCOMPARE(f.service.requestsTo("POST", kFacturacionFacturas).size(), 0);
    QCOMPARE(f.service.requestsTo("POST", kFacturacionBoletas).size(), 0);
    QVERIFY(!sheet->busy());
}

void TstEmitirComprobanteSheet::detraccionEnTotales_data()
{
    QTest::addColumn<QString>("codigo");
    QTest::addColumn<QString>("etiqueta");
    QTest::addColumn<QString>("monto");
    // Compared with the payload byte by byte, so the order of the keys and the number format count
    // as well: 142 and not 142.00.
    QTest::addColumn<QByteArray>("cuerpo");
    // 1180 × 12 % = 141.60: whole units, the first decimal decides.
    QTest::newRow("037 at 12 %") << "037" << "Detracción (12 %)" << "142.00"
                                 << QByteArray(R"({"cod_bien":"037","cod_medio_pago":"001","cta_banco":"00-123","porcentaje":12,"monto":142})");
    // 1180 × 4 % is 47.20 and goes down to 47, the counterpart to the row above, which goes up.
    QTest::newRow("027 at 4 %") << "027" << "Detracción (4 %)" << "47.00"
                                << QByteArray(R"({"cod_bien":"027","cod_medio_pago":"001","cta_banco":"00-123","porcentaje":4,"monto":47})");
}

void TstEmitirComprobanteSheet::detraccionEnTotales()
{
    QFETCH(QString, codigo);
    QFETCH(QString, etiqueta);
    QFETCH(QString, monto);
    QFETCH(QByteArray, cuerpo);
    WizardFixture f;
    auto sheet = f.abrir();
    QTRY_VERIFY(!sheet->form().cargando());
    elegirCliente(*sheet, 1);
    sheet->nextStep();
    escribirLinea(*sheet, 0, QStringLiteral("Flete"), QStringLiteral("1"), QStringLiteral("1180"));
    sheet->nextStep();
    QCOMPARE(sheet->pasos()->currentIndex(), 2);
    QTest::mouseClick(sheet->detraccionCard()->toggle(), Qt::LeftButton);
    FacturacionCatalogoCombo *box = sheet->detraccionForm()->codigoBox();
    const int i = box->findData(codigo);
    box->setCurrentIndex(i);
    emit box->activated(i);
    // The selector reports its choice through a timer of zero length, which on the manual clock
    // fires only when the clock is advanced, even by 0 ms. Without this call the percentage would
    // still be that of the earlier code.
    f.reportar();
    QCoreApplication::processEvents();
    QCOMPARE(sheet->detraccionForm()->porcentajeField()->text(), FacturacionDetraccionCatalogo::textoPorcentaje(
                                                                     FacturacionDetraccionCatalogo::porcentajePara(codigo)));
    QLabel *total = sheet->detraccionTotalView(2);
    QVERIFY(total->text().contains(monto));
    bool conEtiqueta = false;
    // The label with the percentage is a separate widget beside the amount, so it is searched for
    // under the amount's parent.
    for (const QLabel *l : total->parentWidget()->findChildren<QLabel *>())
        conEtiqueta = conEtiqueta || l->text() == etiqueta;
    QVERIFY2(conEtiqueta, qPrintable(etiqueta));
    QCOMPARE(sheet->form().detraccionPayload()->toJson(), cuerpo);
}

void TstEmitirComprobanteSheet::camposNumericosPegados_data()
{
    QTest::addColumn<QString>("pegado");
    QTest::addColumn<QString>("queda");
    QTest::addColumn<QString>("total");
    QTest::addColumn<QString>("error");
    // The total column shows how the quantity was read at a price of 118: 1.5 × 118 = 177.
    QTest::newRow("decimal comma") << "1,5" << "1,5" << "177.00" << "";
    // Three digits after a single comma are read as thousands: 1250 × 118 = 147,500. Reading it as
    // 1.25 would give 147.50.
    QTest::newRow("thousands comma") << "1,250" << "1,250" << "147,500.00" << "";
    // A text with both separators is not guessed at. It stays in the field, counts as 0 in the
    // total and carries an error.
    QTest::newRow("both separators refused") << "1.250,5" << "1.250,5" << "0.00" << "Cantidad no válida.";
    // The validator keeps the letters out altogether, so the field stays empty and shows no error,
    // unlike the rows below, where a refused number remains visible.
    QTest::newRow("letters never enter") << "dos" << "" << "0.00" << "";
    QTest::newRow("negative refused") << "-2" << "-2" << "0.00" << "La cantidad debe ser mayor a 0.";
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
    cantidad->selectAll();
    // The field starts with a quantity of its own, which has to go first or the pasted text would
    // be added to it. The edit signals are emitted by hand after each change so that the form
    // follows.
    cantidad->del();
    emit cantidad->textEdited(cantidad->text());
    cantidad->insert(pegado); // a paste goes through the field's validator
    emit cantidad->textEdited(cantidad->text());
    QCOMPARE(cantidad->text(), queda);
    QVERIFY(sheet->totalView(1)->text().contains(total));
    // The total follows each edit, but the error is looked at after the editing has ended, when
    // the field gives its verdict.
    emit cantidad->editingFinished();
    QCOMPARE(sheet->cantidadField(0)->errorText(), error);
}

void TstEmitirComprobanteSheet::cancelarCierraSinRespuesta()
{
    WizardFixture f;
    auto sheet = f.abrir();
    QTRY_VERIFY(!sheet->form().cargando());
    // The sheet does not close itself: the back button of the first step, labelled "Cancelar",
    // asks its owner to do it through this signal, once and without a question.
    QSignalSpy cerrar(sheet.get(), &EmitirComprobanteSheet::cerrarSolicitado);
    QCOMPARE(sheet->bottomNav()->footer()->backButton()->text(), QStringLiteral("Cancelar"));
    QTest::mouseClick(sheet->bottomNav()->footer()->backButton(), Qt::LeftButton);
    QCOMPARE(cerrar.count(), 1);
}

KORVAN_UI_TEST_MAIN(TstEmitirComprobanteSheet)

} // namespace tst_emitir_comprobante_sheet

#include "tst_emitir_comprobante_sheet.moc"

