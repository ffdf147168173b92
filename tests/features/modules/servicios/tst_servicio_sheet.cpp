/*
 * Drives the service sheet against a fake HTTP service and checks what it sends, shows and reports
 * when it closes. Most tests follow one path: canned answers are registered for the routes, the
 * sheet is opened, its detail read is awaited, and one of its coroutines is run to the end. The
 * requests recorded by the fake service are then compared by order and body, next to the sheet's
 * fields, banner and list of closes. Answers have to be in place before the call that asks for
 * them, and a coroutine that stops at a question needs its button clicked before it can be run to
 * the end.
 */
#include "core/async/async.h"
#include "features/korvan_expert/domain/korvan_expert_context.h"
#include "features/modules/fletes/controllers/fletes_controller.h"
#include "features/modules/fletes/repositories/fletes_repository.h"
#include "features/modules/navigation/providers/modules_providers.h"
#include "features/modules/servicios/controllers/servicios_controller.h"
#include "features/modules/servicios/repositories/servicios_repository.h"
#include "features/modules/servicios/ui/servicio_sheet.h"
#include "features/modules/servicios/ui/servicio_sheet_open.h"
#include "features/modules/servicios/ui/servicio_sheet_persist.h"
#include "features/modules/servicios/ui/servicio_sheet_text_controller.h"
#include "register_ui_test_support.h"
#include "routes/fletes_routes.h"
#include "servicio_sheet_fixture.h"
#include "snapshot.h"
#include "task_runner.h"
#include "ui_test_main.h"
#include "widgets/module_sheets.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QTest>
#include <QToolButton>

namespace tst_servicio_sheet {

using namespace test_routes;
using namespace std::chrono_literals;
using namespace test_support;

namespace {

// The ticket patch as its body carries it.
std::optional<QJsonObject> ticketPatchJson(const std::optional<ServicioTicketPesoPatch> &patch)
{
    // Keeps "no patch" apart from a patch with an empty body, so a test can tell that nothing
    // would be sent at all.
    return patch ? std::optional(servicioTicketPesoPatchJson(*patch)) : std::nullopt;
}

using servicio_sheet_test::kServicios;
using servicio_sheet_test::servicio;
using servicio_sheet_test::servicioDe;

// A body that is not a JSON object comes back as an empty object. A lone `!contains(...)` would
// then hold for the wrong reason, so pair it with a check on a key that must be there.
QJsonObject bodyOf(const FakeRequest &r)
{
    return QJsonDocument::fromJson(r.body).object();
}

// Adds to the shared fixture a filtered view of the requests and the two set-ups that several
// tests repeat.
struct Fixture : servicio_sheet_test::Fixture
{
    // What the sheet sent, in order: every write, and the reads of one service.
    QStringList trail() const
    {
        QStringList out;
        for (const FakeRequest &r : service.requests()) {
            // Only GETs are dropped, and the list route must match exactly. "GET
            // /api/auth/servicios/5" therefore stays in the trail, and so does a POST to the list
            // route, while background reads that would make the order unsteady are left out.
            if (r.method == "GET" && (r.path == kServicios || r.path.endsWith("/validaciones") || r.path.startsWith("/api/auth/fletes")
                                      || r.path.contains("/catalogo/")))
                continue;
            out.append(QString::fromLatin1(r.method) + ' ' + r.path);
        }
        return out;
    }

    // Stored service 5 open with its update and stage patches taken; what the opening read is forgotten.
    void openForSaving(const QByteArray &json)
    {
        // The stored detail and the answers for the writes are registered before the sheet opens,
        // because opening already sends the detail read.
        stored(5, json);
        service.on("PUT", kServicios + "5", FakeResponse::json(200, "{}"));
        patchesTaken(5);
        open(servicioDe(5, json));
        waitDetail();
        // Has to come after the detail has arrived. Cleared earlier, the opening GET of service 5
        // could still land in the trail and be taken for the read that follows a save.
        service.clearRequests();
    }

    // Stored service 5 open and sent to the bin through the question; the status change gets `answer`.
    void binStored(FakeResponse answer)
    {
        stored(5, "\"codigo\":\"EXP-5\"");
        service.on("PATCH", kServicios + "5/status", std::move(answer));
        open(servicioDe(5));
        waitDetail();
        // The coroutine starts here and pauses at the question. Running it to the end straight
        // away would wait for an answer that only the click below gives.
        QCoro::Task<void> binning = sheet->enviarServicioAPapelera();
        QTRY_VERIFY(visibleButton("servicioPapeleraDialogConfirm"));
        visibleButton("servicioPapeleraDialogConfirm")->click();
        runTask(std::move(binning));
    }

    // Reads the sheet's tab data and not the tab bar, so a test can hold one against the other.
    QStringList labels() const
    {
        QStringList out;
        for (const ServicioTabData &t : sheet->tabsData())
            out.append(t.label);
        return out;
    }
};

} // namespace

// Qt Test runs the private slots in the order they are declared, and a slot ending in `_data`
// supplies the rows for the slot of the same name without that ending. The class lives in a .cpp,
// so its moc output has to be included at the end.
class TstServicioSheet : public QObject
{
    Q_OBJECT

private slots:
    // Runs before each test and each data row. The context is one shared instance, so without the
    // reset a tab published by one test would still be there in the next.
    void init() { KorvanExpertContext::resetForTests(); }

    void friendlyErrorText_data();
    void friendlyErrorText();

    void tabSets_data();
    void tabSets();
    void badges_data();
    void badges();
    void usarGrrOnlyChosenStaysPending();
    void tabsOfOperatorMode();
    void openingFillsTheFormInTheTicketsUnit();
    void detailLoadFailureKeepsTheSheet();
    void assistantFollowsTheTab();

    void saveNewService();
    void saveNewServiceWithGuides();
    void saveExistingWithShipperGuideSendsKilograms();
    void ticketPatchKeepsTheRegisteredNumber();
    void ensureServiceExistsCreatesOnce();
    void saveExistingWithoutShipperGuide();
    void saveExistingWithoutDateLeavesItOut();
    void tariffReadsEveryActiveRate();
    void failureMidwayKeepsTheNewId();
    void failureMidwayOnExistingStopsThere();
    void closeConfirmAndBinWhileBusy();
    void confirmationRemovesOperacion();
    void binClosesWithDeleted();
    void binFailureShowsToast();
    void operationEnds_data();
    void operationEnds();

    void openerUsesTallSheet();
    void openerWaitsWhileSaving();
    void snapshots_data();
    void snapshots();
};

void TstServicioSheet::friendlyErrorText_data()
{
    QTest::addColumn<QString>("error");
    QTest::addColumn<QString>("expected");
    // Both leading prefixes go and the number 123 is carried into the new sentence.
    QTest::newRow("prefixes and a numbered duplicate")
        << "Exception: Error interno: El número de ticket 123 ya está registrado en el sistema"
        << "El número de ticket 123 ya está registrado en otro servicio activo.";
    // With no number in the message the sentence is built without one, and the "falló (409)" part
    // disappears with the rest of the original text.
    QTest::newRow("duplicate without number")
        << "Exception: Actualizar ticket falló (409): el número de ticket ya está registrado"
        << "El número de ticket ya está registrado en otro servicio activo.";
    // The name of the constraint is enough to recognise a duplicate, even when the message has no
    // Spanish wording.
    QTest::newRow("constraint name")
        << "Error: ux_oper_servicios_org_ticket_peso violated" << "El número de ticket ya está registrado en otro servicio activo.";
    // The ticket number is the second value of the key: (1, T-77) gives T-77, not the
    // organisation's 1.
    QTest::newRow("duplicate key with number")
        << "Exception: duplicate key value violates unique constraint: Key (id_organizacion, numero_ticket_peso)=(1, T-77) already exists"
        << "El número de ticket T-77 ya está registrado en otro servicio activo.";
    // A different case from the duplicates above: the number clashes with the one this same
    // service already holds, so the text speaks of replacing and not of another service.
    QTest::newRow("number already on this service")
        << "Exception: Confirmar automático ticket peso falló (400): numero_ticket_peso ya registrado"
        << "Este servicio ya tiene otro número de ticket; no se puede reemplazar.";
    // Blanks at both ends are trimmed as well. The operation and the status 500 stay, because no
    // known case matches.
    QTest::newRow("other refusal unchanged but for the prefix")
        << "  Exception: Actualizar servicio falló (500): Internal Server Error "
        << "Actualizar servicio falló (500): Internal Server Error";
    // Each prefix is taken off once, in a single pass, so the second "Exception: " is kept as part
    // of the message.
    QTest::newRow("prefixes only once and only at the start")
        << "Exception: Exception: fallo" << "Exception: fallo";
    // The lower-case spelling is not recognised as a prefix here, whereas the next row matches its
    // prefix in capitals.
    QTest::newRow("case-sensitive first prefixes") << "exception: algo" << "exception: algo";
    QTest::newRow("case-insensitive later prefixes") << "ERROR AL CONFIRMAR TICKET: sin red" << "sin red";
}

void TstServicioSheet::friendlyErrorText()
{
    QFETCH(QString, error);
    QFETCH(QString, expected);
    QCOMPARE(servicioFriendlyErrorText(error), expected);
}

void TstServicioSheet::tabSets_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QStringList>("labels");
    QTest::addColumn<int>("current");
    QTest::addColumn<QString>("title");
    // The full set of six. Its indexes are used as bare numbers in later tests: 1 is Remitente, 3
    // is Ticket, 4 is Adjuntos and 5 is Operación.
    const QStringList seis{"Resumen", "Remitente", "Transportista", "Ticket", "Adjuntos", "Operación"};
    // Empty bytes stand for "no service yet"; tabSets() then opens the sheet without one. A new
    // sheet starts on Remitente (1), a stored one on Resumen (0).
    QTest::newRow("new") << QByteArray() << seis << 1 << "Nuevo Servicio";
    QTest::newRow("existing") << QByteArray("\"codigo\":\"EXP-00012\"") << seis << 0 << "Editar Servicio · EXP-00012";
    // A confirmed service has no Operación tab. Its title also shows a shortened code:
    // EXP-EG07-00012 is displayed as EXP-00012.
    QTest::newRow("confirmed") << QByteArray("\"codigo\":\"EXP-EG07-00012\",\"estado\":\"confirmado\"")
                               << QStringList{"Resumen", "Remitente", "Transportista", "Ticket", "Adjuntos"} << 0
                               << "Editar Servicio · EXP-00012";
}

void TstServicioSheet::tabSets()
{
    QFETCH(QByteArray, json);
    QFETCH(QStringList, labels);
    Fixture f;
    std::optional<Servicio> s;
    // A new service has no detail to serve, so nothing is stored and `s` stays empty.
    if (!json.isEmpty()) {
        f.stored(5, json);
        s = servicioDe(5, json);
    }
    f.open(s);
    QCOMPARE(f.labels(), labels);
    // The tab data, the pages, the chips and the dots are separate collections that share one
    // index. If one had a different length, a tap would show the wrong page.
    QCOMPARE(f.sheet->tabCount(), labels.size());
    QCOMPARE(f.sheet->pages()->count(), labels.size());
    QCOMPARE(f.sheet->tabBar()->count(), labels.size());
    QCOMPARE(f.sheet->pageDots()->count(), labels.size());
    QTEST(f.sheet->currentTab(), "current");
    QCOMPARE(f.sheet->tabBar()->selectedIndex(), f.sheet->currentTab());
    QTEST(f.sheet->titleLabel()->text(), "title");
    // Among these rows only the set of six includes Operación, so the length tells whether its
    // index must exist.
    QCOMPARE(f.sheet->tabIndexOperacion().has_value(), labels.size() == 6);
    f.waitDetail();
    // A tap on a chip shows its page.
    QTest::mouseClick(f.sheet->tabBar()->item(3), Qt::LeftButton);
    QCOMPARE(f.sheet->currentTab(), 3);
    QCOMPARE(f.sheet->pageDots()->current(), 3);
    // Ctrl+PgDown and Ctrl+PgUp move between the pages, stopping at the ends.
    f.sheet->activateWindow();
    f.sheet->setFocus();
    // Six presses from page 3 are more than enough to reach the end. With six pages, wrapping
    // round would lead back to 3 (3 + 6 = 9, and 9 mod 6 = 3), so ending on 5 shows that it stops.
    for (int i = 0; i < 6; ++i)
        QTest::keyClick(f.sheet, Qt::Key_PageDown, Qt::ControlModifier);
    QCOMPARE(f.sheet->currentTab(), labels.size() - 1);
    QTest::keyClick(f.sheet, Qt::Key_PageUp, Qt::ControlModifier);
    QCOMPARE(f.sheet->currentTab(), labels.size() - 2);
    QCOMPARE(f.sheet->tabBar()->selectedIndex(), labels.size() - 2);
}

// An empty colour means no badge. A colour with an empty icon means a plain dot.
void TstServicioSheet::badges_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<int>("tab");
    QTest::addColumn<QString>("color");
    QTest::addColumn<QString>("icon");
    // The stored state is compared without regard to case or surrounding blanks: "Completo "
    // counts as complete.
    QTest::newRow("complete, other case and a blank") << QByteArray("\"estado_remitente\":\"Completo \"") << 1
                                                      << "#22c55e" << "check_rounded";
    QTest::newRow("observed") << QByteArray("\"estado_ticket_peso\":\"observado\"") << 3 << "#ef4444"
                              << "warning_amber_rounded";
    QTest::newRow("in progress: a dot") << QByteArray("\"estado_remitente\":\"en proceso\"") << 1 << "#0ea5e9" << "";
    // No state is stored here at all; a missing state counts as pending.
    QTest::newRow("pending: a dot") << QByteArray() << 3 << "#f59e0b" << "";
    // A state outside the known set gives no badge, unlike a missing one, which gives the pending
    // dot.
    QTest::newRow("unknown: none") << QByteArray("\"estado_ticket_peso\":\"raro\"") << 3 << "" << "";
    QTest::newRow("carrier not needed") << QByteArray("\"estado_transportista\":\"no_aplica\"") << 2 << "#22c55e"
                                        << "check_rounded";
    // The mode settles this one by itself: no carrier state is stored, which would otherwise read
    // as pending.
    QTest::newRow("carrier replaced by the shipper's guide")
        << QByteArray("\"modo_transportista\":\"sustituida_por_grr\"") << 2 << "#22c55e" << "check_rounded";
    // The shipper's state is complete, yet the attachments tab shows nothing, so a stage's state
    // must not spill over to this tab.
    QTest::newRow("attachments carry none") << QByteArray("\"estado_remitente\":\"completo\"") << 4 << "" << "";
}

void TstServicioSheet::badges()
{
    QFETCH(QByteArray, json);
    QFETCH(int, tab);
    Fixture f;
    f.stored(5, json);
    f.open(servicioDe(5, json));
    // The state comes from the service passed to the sheet and is looked at before the test waits
    // for the detail.
    const std::optional<ServicioTabBadge> badge = servicioTabBadge(f.sheet->tabsData().at(tab).estado);
    QTEST(badge ? badge->color.name() : QString(), "color");
    // A missing badge and a badge without an icon both become an empty string, so the colour
    // column is what tells them apart.
    QTEST(badge && badge->icon ? *badge->icon : QString(), "icon");
    f.waitDetail();
}

void TstServicioSheet::usarGrrOnlyChosenStaysPending()
{
    Fixture f;
    f.open(std::nullopt);
    // Choosing changes the sheet's mode but not the stage's state. The green tick in the badge
    // rows comes from a stored mode, so it must not appear before a save.
    f.sheet->pickTransportistaChoice(QStringLiteral("grr_sustituta"));
    QCOMPARE(f.sheet->modoTransportista(), QStringLiteral("grr_sustituta"));
    // Nothing is stored yet: the tab keeps the pending dot.
    QCOMPARE(f.sheet->tabsData().at(2).estado, std::optional<QString>("pendiente"));
    const std::optional<ServicioTabBadge> badge = servicioTabBadge(f.sheet->tabsData().at(2).estado);
    QVERIFY(badge);
    QCOMPARE(badge->color.name(), QStringLiteral("#f59e0b"));
    QVERIFY(!badge->icon);
}

void TstServicioSheet::tabsOfOperatorMode()
{
    // In operator mode, a service without a ticket number opens on the Ticket tab so that the
    // ticket can be entered. There is no Operación tab, hence no index for it.
    Fixture f;
    f.stored(5, "\"estado_ticket_peso\":\"pendiente\"");
    f.open(servicioDe(5), true);
    QCOMPARE(f.labels(), (QStringList{"Ticket", "Adjuntos", "Gastos"}));
    QCOMPARE(f.sheet->currentTab(), 0);
    QVERIFY(!f.sheet->tabIndexOperacion());
    QCOMPARE(f.sheet->tabIndexAdjuntos(), 1);
    // Corrections to the route lead to the first tab in this mode; in the full set without
    // Operación they lead to Remitente, index 1.
    QCOMPARE(f.sheet->tabIndexCorregirRutaObservacion(), 0);
    f.waitDetail();

    // With a ticket number already stored, Resumen takes the place of Ticket. The builder passed
    // as the third argument adds Comprobantes as a fourth tab.
    Fixture g;
    const QByteArray ticket = "\"numero_ticket_peso\":\"T-1\"";
    g.stored(6, ticket);
    // Counts the calls, because a builder that ran again on a later refresh would leave a second
    // widget behind.
    int built = 0;
    g.open(servicioDe(6, ticket), true, [&built](const Servicio &s) {
        ++built;
        auto *w = new QLabel(QString::number(s.idServicio));
        w->setObjectName("comprobantes");
        return w;
    });
    QCOMPARE(g.labels(), (QStringList{"Resumen", "Adjuntos", "Gastos", "Comprobantes"}));
    QCOMPARE(built, 1);
    // The object name proves that the widget made by the builder is the page itself, at the same
    // index as its label.
    QCOMPARE(g.sheet->pages()->widget(3)->objectName(), QStringLiteral("comprobantes"));
    g.waitDetail();
}

void TstServicioSheet::openingFillsTheFormInTheTicketsUnit()
{
    Fixture f;
    const QByteArray json = "\"codigo\":\" EXP-9 \",\"fecha_servicio\":\"2026-03-02\",\"peso_ticket\":28.5,"
                            "\"peso_bruto_kg\":30000,\"peso_tara_kg\":1500,\"cantidad_bolsas_ticket\":40,"
                            "\"unidad_ticket\":\"tn\",\"fecha_ticket_peso\":\"2026-03-03\","
                            "\"modo_remitente\":\"manual\",\"estado_remitente\":\"completo\","
                            "\"numero_guia_remision\":\"EG07-9\",\"modo_ticket\":\"SUSTITUIDA_POR_GRR\","
                            "\"estado_ticket_peso\":\"completo\",\"origen\":\"Ica\",\"destino\":\"Lima\"";
    // Registers the plain detail first; the held answer for the same route, set next, is the one
    // the sheet gets.
    f.stored(9, json);
    // The detail waits until the fields as opened were looked at.
    f.service.on("GET", kServicios + "9", FakeResponse::json(200, "{\"data\":" + servicio(9, json) + "}").heldBack());
    f.open(servicioDe(9, json));
    // The blanks around the stored code are trimmed.
    QCOMPARE(f.sheet->codigoCtrl().text(), QStringLiteral("EXP-9"));
    // This weight is stored in the ticket's own unit, so 28.5 is shown as it is. Only the two
    // `_kg` values are converted.
    QCOMPARE(f.sheet->pesoTicketCtrl().text(), QStringLiteral("28.5"));
    // Stored in kilograms, shown in the ticket's tonnes.
    QCOMPARE(f.sheet->pesoBrutoCtrl().text(), QStringLiteral("30.0"));
    // 1500 kg / 1000 = 1.5 t. The gross weight works the same way: 30000 / 1000 gives 30.0, with
    // one decimal kept even for a whole number.
    QCOMPARE(f.sheet->pesoTaraCtrl().text(), QStringLiteral("1.5"));
    QCOMPARE(f.sheet->cantidadBolsasCtrl().text(), QStringLiteral("40.0"));
    QCOMPARE(f.sheet->unidadTicket(), QStringLiteral("TN"));
    QCOMPARE(f.sheet->fechaTicketCtrl().text(), QStringLiteral("2026-03-03"));
    // The stored mode says "manual", yet with a complete state and a guide number the sheet reads
    // it as virtual.
    QCOMPARE(f.sheet->modoRemitente(), QStringLiteral("virtual"));
    QCOMPARE(f.sheet->remitenteFlujo(), std::optional<QString>("virtual"));
    // The stored name SUSTITUIDA_POR_GRR, in either case, is turned into the sheet's own name for
    // that flow. Stored and chosen names are not interchangeable.
    QCOMPARE(f.sheet->ticketFlujo(), std::optional<QString>("grr_sustituta"));
    // No carrier mode is stored, so no flow counts as chosen; a default must not pass for a
    // choice.
    QVERIFY(!f.sheet->transportistaFlujo());
    // The ticket counts as registered although the JSON has no ticket number.
    QVERIFY(f.sheet->ticketRegistrado());
    // Route only with the detail load.
    QCOMPARE(f.sheet->origenCtrl().text(), QString());
    // Waits until the detail request has really been made; only then is there an answer to let go.
    QTRY_COMPARE_WITH_TIMEOUT(f.service.heldCount(), 1, 10000);
    f.service.releaseHeld();
    f.waitDetail();
    QCOMPARE(f.sheet->origenCtrl().text(), QStringLiteral("Ica"));
    QCOMPARE(f.sheet->destinoCtrl().text(), QStringLiteral("Lima"));
}

void TstServicioSheet::detailLoadFailureKeepsTheSheet()
{
    Fixture f;
    f.service.on("GET", kServicios + "5", FakeResponse::json(500, "{\"detail\":\"caído\"}"));
    f.open(servicioDe(5, "\"codigo\":\"EXP-5\",\"descripcion_carga\":\"Maíz\""));
    f.waitDetail();
    // A single request: the failed read is not repeated.
    QCOMPARE(f.requestsTo("GET", kServicios + "5"), 1);
    // What came with the service passed in stays on the form, since the failed read must not blank
    // it.
    QCOMPARE(f.sheet->descripcionCargaCtrl().text(), QStringLiteral("Maíz"));
    // A failed detail read is not an error of the user's work, so neither the error text nor the
    // banner is set.
    QVERIFY(!f.sheet->error());
    QVERIFY(f.sheet->errorBanner()->isHidden());
    // The validations are read after a good detail only, so they must not be asked for here.
    QCOMPARE(f.requestsTo("GET", kServicios + "5/validaciones"), 0);
}

void TstServicioSheet::assistantFollowsTheTab()
{
    Fixture f;
    const QByteArray json = "\"estado\":\"confirmado\"";
    f.stored(5, json);
    f.open(servicioDe(5, json));
    // Opening alone already publishes the first tab, before anyone changes tabs.
    QCOMPARE(KorvanExpertContext::instance().subpantalla(), std::optional<QString>("resumen"));
    f.sheet->goToTab(4);
    QCOMPARE(KorvanExpertContext::instance().subpantalla(), std::optional<QString>("adjuntos"));
    f.waitDetail();
    // The sheet's destruction has to clear the published tab. Otherwise the shared context would
    // go on naming a tab of a sheet that no longer exists.
    delete f.sheet;
    QVERIFY(!KorvanExpertContext::instance().subpantalla());
}

void TstServicioSheet::saveNewService()
{
    Fixture f;
    f.service.on("POST", kServicios, FakeResponse::json(201, "{\"id_servicio\":77}"));
    // The id 77 comes from the answer to the POST, so the stage patches are expected under that
    // id.
    f.patchesTaken(77);
    f.open(std::nullopt);
    QCOMPARE(f.sheet->codigoCtrl().text(), QStringLiteral("EXP-PENDIENTE"));
    f.sheet->origenCtrl().setText("  Ica ");
    // Only blanks: the field is left out of the new service's body, while the route typed above is
    // sent trimmed.
    f.sheet->observacionesCtrl().setText("   ");
    f.sheet->setIdFlete(9);
    runTask(f.sheet->saveGeneral());

    QCOMPARE(f.trail(), (QStringList{"POST /api/auth/servicios/", "PATCH /api/auth/servicios/77/remitente"}));
    const QJsonObject created = bodyOf(f.writes().at(0));
    // The placeholder on the form is never sent. The sheet puts EXP-PEND- and the clock's
    // milliseconds in its place, and the fixture's clock makes that value predictable.
    const QString pendiente = "EXP-PEND-" + QString::number(f.clock.nowMsSinceEpoch());
    QCOMPARE(created.value("codigo").toString(), pendiente);
    // Nobody entered a date, so the sheet fills one in by itself.
    QCOMPARE(created.value("fecha_servicio").toString(), QStringLiteral("2026-03-25"));
    QCOMPARE(created.value("origen").toString(), QStringLiteral("Ica"));
    QCOMPARE(created.value("id_flete").toInt(), 9);
    // A create leaves empty fields out. An update sends them as null instead, as the test with the
    // shipper's guide shows.
    QVERIFY(!created.contains("observaciones"));
    QVERIFY(!created.contains("id_cliente"));
    // A new sheet's mode is virtual until a flow is chosen.
    QCOMPARE(bodyOf(f.writes().at(1)), (QJsonObject{{"modo_remitente", "virtual"}}));
    QCOMPARE(f.sheet->idServicio(), std::optional<qint64>(77));
    // A successful save asks to be closed exactly once, with the outcome that tells the opener to
    // expect changes.
    QCOMPARE(f.closes, (QList<std::optional<ServicioSheetOutcome>>{ServicioSheetOutcome::saved}));
    QVERIFY(!f.sheet->guardando());
}

void TstServicioSheet::saveNewServiceWithGuides()
{
    Fixture f;
    f.service.on("POST", kServicios, FakeResponse::json(201, "{\"id_servicio\":78}"));
    f.patchesTaken(78);
    f.open(std::nullopt);
    // A code wiped by the user differs from the untouched placeholder: the key is left out of the
    // body and no provisional code is made up.
    f.sheet->codigoCtrl().setText("  ");
    f.sheet->numeroGuiaRemisionCtrl().setText(" EG07-12 ");
    f.sheet->applyFechaGuiaRemitente(QDate(2026, 3, 20));
    f.sheet->numeroGuiaTransportistaCtrl().setText("T001-558");
    runTask(f.sheet->saveGeneral());
    // The carrier patch appears only because a carrier guide number was typed; the previous test,
    // without one, stops after the shipper's patch.
    QCOMPARE(f.trail(), (QStringList{"POST /api/auth/servicios/", "PATCH /api/auth/servicios/78/remitente",
                                     "PATCH /api/auth/servicios/78/transportista"}));
    const QJsonObject created = bodyOf(f.writes().at(0));
    QVERIFY(!created.contains("codigo"));
    // The service date is taken from the shipper's guide, 20 March, when one is given.
    QCOMPARE(created.value("fecha_servicio").toString(), QStringLiteral("2026-03-20"));
    QCOMPARE(bodyOf(f.writes().at(1)), (QJsonObject{{"modo_remitente", "virtual"},
                                                    {"numero_guia_remision", "EG07-12"},
                                                    {"fecha_guia_remision", "2026-03-20"}}));
    // The mode goes along with the number, although the test never picked a flow for the carrier.
    QCOMPARE(bodyOf(f.writes().at(2)),
             (QJsonObject{{"numero_guia_transportista", "T001-558"}, {"modo_transportista", "virtual"}}));
}

void TstServicioSheet::saveExistingWithShipperGuideSendsKilograms()
{
    Fixture f;
    // A service whose shipper stage is complete and whose rate is by weight. Both matter below:
    // the first decides which request carries the route, the second whether there is a ticket
    // patch.
    const QByteArray json = "\"codigo\":\"EXP-12\",\"fecha_servicio\":\"2026-03-02\",\"id_cliente\":3,"
                            "\"numero_guia_remision\":\"EG07-12\",\"fecha_guia_remision\":\"2026-03-02\","
                            "\"estado_remitente\":\"completo\",\"flete_tipo_tarifa\":\"Tonelada\","
                            "\"origen\":\"Ica\",\"destino\":\"Lima\",\"descripcion_carga\":\"Maíz\"";
    f.openForSaving(json);

    f.sheet->destinoCtrl().setText("  ");
    f.sheet->numeroTicketCtrl().setText(" T-88 ");
    f.sheet->pesoBrutoCtrl().setText("30,5");
    // The test sets the text from code, so it also has to report which of the three weights
    // changed. That call is what derives the missing one.
    f.sheet->onPesoTrioFieldChanged(PesoTrioSource::bruto);
    f.sheet->pesoTaraCtrl().setText("1.5");
    f.sheet->onPesoTrioFieldChanged(PesoTrioSource::tara);
    // The comma in "30,5" reads as a decimal point, so the net weight is 30.5 - 1.5 = 29, shown
    // without a decimal part.
    QCOMPARE(f.sheet->pesoTicketCtrl().text(), QStringLiteral("29"));
    f.sheet->setFechaTicket(QDate(2026, 3, 3));
    runTask(f.sheet->saveGeneral());

    // The order is fixed: the service itself, then the shipper's stage, then the ticket, and last
    // a read that picks up the result.
    QCOMPARE(f.trail(), (QStringList{"PUT /api/auth/servicios/5", "PATCH /api/auth/servicios/5/remitente",
                                     "PATCH /api/auth/servicios/5/ticket-peso", "GET /api/auth/servicios/5"}));
    const QList<FakeRequest> w = f.writes();
    const QJsonObject update = bodyOf(w.at(0));
    QCOMPARE(update.value("codigo").toString(), QStringLiteral("EXP-12"));
    QCOMPARE(update.value("fecha_servicio").toString(), QStringLiteral("2026-03-02"));
    QCOMPARE(update.value("id_cliente").toInt(), 3);
    // A missing key would come back as undefined, which is not null. This check therefore proves
    // that the key is sent, with an explicit null.
    QVERIFY(update.value("id_conductor").isNull());
    QVERIFY(update.value("observaciones").isNull());
    // Once the shipper's guide is registered, route and cargo travel in the shipper's patch and
    // must not appear here as well.
    QVERIFY(!update.contains("origen"));
    QVERIFY(!update.contains("destino"));
    QVERIFY(!update.contains("descripcion_carga"));
    // The wiped destination is sent as null and not left out, so that clearing a field reaches the
    // service.
    QCOMPARE(bodyOf(w.at(1)),
             (QJsonObject{{"origen", "Ica"}, {"destino", QJsonValue::Null}, {"descripcion_carga", "Maíz"}}));
    // Tonnes in the ticket's weight, kilograms under the `_kg` keys.
    QCOMPARE(bodyOf(w.at(2)), (QJsonObject{{"numero_ticket_peso", "T-88"},
                                           {"peso_ticket", 29},
                                           {"peso_neto_kg", 29000},
                                           {"peso_bruto_kg", 30500},
                                           {"peso_tara_kg", 1500},
                                           {"fecha_ticket_peso", "2026-03-03"}}));
    QCOMPARE(f.closes.size(), 1);
}

void TstServicioSheet::ticketPatchKeepsTheRegisteredNumber()
{
    Fixture f;
    const QByteArray json = "\"numero_ticket_peso\":\"T-1\",\"flete_tipo_tarifa\":\"otro\",\"unidad_ticket\":\"TN\","
                            "\"fecha_ticket_peso\":\"2026-03-03\"";
    f.stored(5, json);
    f.open(servicioDe(5, json));
    f.waitDetail();
    // A different number is typed over the registered T-1. The patch below has no number key,
    // because a registered number is not replaced from this form.
    f.sheet->numeroTicketCtrl().setText("T-2");
    // The unit is trimmed and put in capitals, and it is sent because it differs from the stored
    // TN.
    f.sheet->setUnidadTicket(" kg ");
    f.sheet->pesoBrutoCtrl().setText("30500");
    f.sheet->pesoTaraCtrl().setText("1500,25");
    // Only the tare is reported as changed, yet the gross weight set just before is used too:
    // 30500 - 1500.25 = 28999.75.
    f.sheet->onPesoTrioFieldChanged(PesoTrioSource::tara);
    QCOMPARE(f.sheet->pesoTicketCtrl().text(), QStringLiteral("28999.75"));
    // Same ticket day: no date; a kilogram ticket's weights go as typed.
    f.sheet->setFechaTicket(QDate(2026, 3, 3));
    // In kilograms nothing is multiplied by 1000, so the ticket's weight and the net weight are
    // the same number. In tonnes they would differ by that factor.
    QCOMPARE(ticketPatchJson(f.sheet->ticketPesoPatchFromOperacionForm()),
             std::optional<QJsonObject>(QJsonObject{{"peso_ticket", 28999.75},
                                                    {"peso_neto_kg", 28999.75},
                                                    {"peso_bruto_kg", 30500},
                                                    {"peso_tara_kg", 1500.25},
                                                    {"unidad_ticket", "KG"}}));
}

void TstServicioSheet::ensureServiceExistsCreatesOnce()
{
    Fixture f;
    f.service.on("POST", kServicios, FakeResponse::json(201, "{\"id_servicio\":80}"));
    f.open(std::nullopt);
    f.sheet->numeroGuiaRemisionCtrl().setText("EG07-5");
    f.sheet->codigoCtrl().setText(" EXP-5 ");
    QCOMPARE(runTask(f.sheet->ensureServiceExists()), qint64(80));
    // The second call finds the id kept from the first and returns it without another POST; a
    // repeat would create a second service.
    QCOMPARE(runTask(f.sheet->ensureServiceExists()), qint64(80));
    // Creating is all it does. The guide number typed above starts no shipper patch; that is left
    // to a full save.
    QCOMPARE(f.trail(), QStringList{"POST /api/auth/servicios/"});
    QCOMPARE(bodyOf(f.writes().at(0)).value("codigo").toString(), QStringLiteral("EXP-5"));
    // The title switches to editing at once, with the trimmed code.
    QCOMPARE(f.sheet->titleLabel()->text(), QStringLiteral("Editar Servicio · EXP-5"));
    QVERIFY(!f.sheet->guardando());
    // The sheet stays open, because the caller still has work to do with the new id.
    QVERIFY(f.closes.isEmpty());
}

void TstServicioSheet::saveExistingWithoutShipperGuide()
{
    Fixture f;
    // No shipper's guide and a rate by trip: the opposite of the kilogram test on both points that
    // steer a save.
    const QByteArray json = "\"codigo\":\"EXP-PENDIENTE 4\",\"fecha_servicio\":\"2026-03-02\","
                            "\"numero_ticket_peso\":\"T-1\",\"flete_tipo_tarifa\":\"viaje\"";
    f.openForSaving(json);
    f.sheet->origenCtrl().setText("Ica");
    f.sheet->descripcionCargaCtrl().setText("Maíz");
    f.sheet->applyFechaGuiaRemitente(QDate(2026, 3, 10));
    // Typed on purpose, to show that a weight alone does not bring about a ticket patch when the
    // rate does not need one.
    f.sheet->pesoTicketCtrl().setText("28");
    runTask(f.sheet->saveGeneral());

    // No ticket patch for a trip rate.
    QCOMPARE(f.trail(), (QStringList{"PUT /api/auth/servicios/5", "PATCH /api/auth/servicios/5/remitente",
                                     "PATCH /api/auth/servicios/5/remitente", "GET /api/auth/servicios/5"}));
    const QList<FakeRequest> w = f.writes();
    // Without a registered guide, route and cargo belong to the update itself, and the destination
    // left empty goes as null.
    const QJsonObject update = bodyOf(w.at(0));
    QCOMPARE(update.value("origen").toString(), QStringLiteral("Ica"));
    QVERIFY(update.value("destino").isNull());
    QCOMPARE(update.value("descripcion_carga").toString(), QStringLiteral("Maíz"));
    // The service date follows the guide's.
    QCOMPARE(update.value("fecha_servicio").toString(), QStringLiteral("2026-03-10"));
    // Both patches go to the same route and carry the guide's date; the first one also states the
    // mode.
    QCOMPARE(bodyOf(w.at(1)), (QJsonObject{{"fecha_guia_remision", "2026-03-10"}, {"modo_remitente", "automatico"}}));
    QCOMPARE(bodyOf(w.at(2)), (QJsonObject{{"fecha_guia_remision", "2026-03-10"}}));
}

void TstServicioSheet::saveExistingWithoutDateLeavesItOut()
{
    Fixture f;
    // The stored date cannot be read as a date, so the sheet ends up with no service date at all.
    const QByteArray json = "\"codigo\":\"EXP-3\",\"fecha_servicio\":\"no es fecha\",\"estado_remitente\":\"completo\"";
    f.stored(5, json);
    f.service.on("PUT", kServicios + "5", FakeResponse::json(200, "{}"));
    f.open(servicioDe(5, json));
    QVERIFY(!f.sheet->fechaServicio());
    f.waitDetail();
    runTask(f.sheet->saveGeneral());
    const QList<FakeRequest> w = f.writes();
    // Checked first, because `at(0)` on an empty list would stop the program instead of failing
    // the test.
    QVERIFY(!w.isEmpty());
    QCOMPARE(w.at(0).method, QByteArray("PUT"));
    // The key is missing and not null, unlike the other empty fields of an update: a date that
    // could not be read must not wipe the stored one.
    QVERIFY(!bodyOf(w.at(0)).contains("fecha_servicio"));
    QCOMPARE(f.closes.size(), 1);
}

void TstServicioSheet::tariffReadsEveryActiveRate()
{
    Fixture f;
    // One active rate by bag and one inactive rate by tonne, so that each of the two lookups below
    // can be told apart by its type.
    f.service.on("GET", kFletes,
                 FakeResponse::json(200, listOf({"{\"id_flete\":9,\"tipo_tarifa\":\"Bolsa\",\"es_activo\":true,"
                                                 "\"monto_base\":10,\"descripcion_ruta\":\"Ica - Lima\"}",
                                                 "{\"id_flete\":8,\"tipo_tarifa\":\"tonelada\",\"es_activo\":false,"
                                                 "\"monto_base\":10}"})));
    FletesController &fletes = f.providers.get<FletesController>();
    // The rates are loaded before the sheet opens, since the service below carries only the rate's
    // id and its type has to be looked up.
    runTask(fletes.refresh(true));
    QCOMPARE(fletes.activeItems().size(), 1);
    // The rates screen's search hides the rate; the sheet still reads it.
    fletes.setSearch("zzz");
    QVERIFY(fletes.activeFiltered().isEmpty());

    const QByteArray json = "\"id_flete\":9,\"cantidad_bolsas_ticket\":12";
    f.stored(5, json);
    f.open(servicioDe(5, json));
    // "Bolsa" is put in lower case, and the rate's type then decides which ticket fields are
    // required: bags, not weighing.
    QCOMPARE(f.sheet->fleteTipoTarifaRaw(), QStringLiteral("bolsa"));
    QCOMPARE(f.sheet->fleteTipoTarifaLabelEs(), QStringLiteral("por bolsa"));
    QVERIFY(f.sheet->servicioTicketRequiereCantidadBolsas());
    QVERIFY(!f.sheet->servicioTicketRequierePesajeBal());

    // Bags: a decimal comma reads as a point; the same number or nothing readable sends nothing.
    f.sheet->cantidadBolsasCtrl().setText("12,5");
    QCOMPARE(ticketPatchJson(f.sheet->ticketPesoPatchFromOperacionForm()),
             std::optional<QJsonObject>(QJsonObject{{"cantidad_bolsas_ticket", 12.5}}));
    f.sheet->cantidadBolsasCtrl().setText("12");
    QVERIFY(!f.sheet->ticketPesoPatchFromOperacionForm());
    f.sheet->cantidadBolsasCtrl().setText("doce");
    QVERIFY(!f.sheet->ticketPesoPatchFromOperacionForm());
    // Zero counts as no quantity, so it does not overwrite the stored 12.
    f.sheet->cantidadBolsasCtrl().setText("0");
    QVERIFY(!f.sheet->ticketPesoPatchFromOperacionForm());

    // An inactive rate and an unknown one read as "viaje".
    f.sheet->setIdFlete(8);
    f.waitDetail();
    // Rate 8 is by tonne, but it is inactive and so cannot be used. Falling back to a trip rate
    // also means that no ticket patch is made.
    QCOMPARE(f.sheet->fleteTipoTarifaRaw(), QStringLiteral("viaje"));
    QVERIFY(!f.sheet->ticketPesoPatchFromOperacionForm());
}

void TstServicioSheet::failureMidwayKeepsTheNewId()
{
    Fixture f;
    f.service.on("POST", kServicios, FakeResponse::json(201, "{\"id_servicio\":77}"));
    // The answers in the list are given in turn: the first save's patch is refused and the second
    // save's is accepted.
    f.service.on("PATCH", kServicios + "77/remitente",
                 QList<FakeResponse>{FakeResponse::json(500, "{\"detail\":\"numero_ticket_peso ya registrado\"}"),
                                     FakeResponse::json(200, "{}")});
    // Needed for the second save only: with an id in hand the sheet updates service 77 and reads
    // it again.
    f.service.on("PUT", kServicios + "77", FakeResponse::json(200, "{}"));
    f.stored(77, "\"codigo\":\"EXP-PEND-1\"");
    f.open(std::nullopt);
    runTask(f.sheet->saveGeneral());
    // The POST went through before the refusal, so the id has to be kept. Without it, saving again
    // would create the service twice.
    QCOMPARE(f.sheet->idServicio(), std::optional<qint64>(77));
    QVERIFY(f.closes.isEmpty());
    QVERIFY(!f.sheet->guardando());
    // error() keeps the failure as it was raised, with operation and status, while the banner's
    // label shows the friendly wording.
    QVERIFY(f.sheet->error()->contains("Actualizar remitente falló (500)"));
    QVERIFY(f.sheet->errorBanner()->isVisibleTo(f.sheet));
    QCOMPARE(f.sheet->errorText()->text(),
             QStringLiteral("Este servicio ya tiene otro número de ticket; no se puede reemplazar."));
    // The sheet is already editing, but its title shows no code.
    QCOMPARE(f.sheet->titleLabel()->text(), QStringLiteral("Editar Servicio"));

    // The next save takes the stored service's path; the banner goes when it starts.
    f.service.clearRequests();
    runTask(f.sheet->saveGeneral());
    // Only the first request matters here: a PUT proves that the stored id was used, where a POST
    // would mean a duplicate.
    QCOMPARE(f.trail().first(), QStringLiteral("PUT /api/auth/servicios/77"));
    QVERIFY(!f.sheet->error());
    QCOMPARE(f.closes.size(), 1);
}

void TstServicioSheet::failureMidwayOnExistingStopsThere()
{
    Fixture f;
    const QByteArray json = "\"numero_guia_remision\":\"EG07-12\",\"flete_tipo_tarifa\":\"tonelada\","
                            "\"fecha_servicio\":\"2026-03-02\"";
    f.stored(5, json);
    f.service.on("PUT", kServicios + "5", FakeResponse::json(200, "{}"));
    f.service.on("PATCH", kServicios + "5/remitente", FakeResponse::json(422, "{\"detail\":\"ruta inválida\"}"));
    f.open(servicioDe(5, json));
    f.waitDetail();
    f.service.clearRequests();
    // The rate is by tonne, so this weight would lead to a ticket patch if the save went on after
    // the refusal.
    f.sheet->pesoTicketCtrl().setText("28");
    runTask(f.sheet->saveGeneral());
    // The refused shipper patch ends the save: neither the ticket patch nor the closing read
    // follows.
    QCOMPARE(f.trail(), (QStringList{"PUT /api/auth/servicios/5", "PATCH /api/auth/servicios/5/remitente"}));
    QVERIFY(f.closes.isEmpty());
    // No friendly wording fits this detail, so operation, status and detail are shown as they are.
    QCOMPARE(f.sheet->errorText()->text(), QStringLiteral("Actualizar remitente falló (422): ruta inválida"));
    QVERIFY(f.sheet->closeButton()->isEnabled());
}

void TstServicioSheet::closeConfirmAndBinWhileBusy()
{
    Fixture f;
    const QByteArray json = "\"codigo\":\"EXP-5\",\"fecha_servicio\":\"2026-03-02\"";
    f.stored(5, json);
    // Holding the answer keeps the save halfway, which is the only time the busy rules can be
    // looked at.
    f.service.on("PUT", kServicios + "5", FakeResponse::json(200, "{}").heldBack());
    f.open(servicioDe(5, json));
    f.waitDetail();
    QCoro::Task<void> saving = f.sheet->saveGeneral();
    // The PUT must be on its way before the calls below; otherwise they could run before the save
    // had marked the sheet as busy.
    QTRY_COMPARE_WITH_TIMEOUT(f.service.heldCount(), 1, 10000);
    QVERIFY(f.sheet->guardando());
    QVERIFY(!f.sheet->closeButton()->isEnabled());
    // A request to close is ignored while saving; the list of closes is still empty further down.
    f.sheet->prepareServicioSheetClose();
    // A second save, a confirmation and the bin start nothing.
    runTask(f.sheet->saveGeneral());
    // These calls must return at once. If one of them opened its question, nobody would click it
    // and the run would not end.
    runTask(f.sheet->confirmarServicioCompleto());
    runTask(f.sheet->enviarServicioAPapelera());
    QVERIFY(!visibleButton("servicioConfirmarDialogConfirm"));
    QVERIFY(!visibleButton("servicioPapeleraDialogConfirm"));
    QVERIFY(f.closes.isEmpty());
    QCOMPARE(f.requestsTo("PUT", kServicios + "5"), 1);

    f.service.releaseHeld();
    runTask(std::move(saving));
    QCOMPARE(f.closes, (QList<std::optional<ServicioSheetOutcome>>{ServicioSheetOutcome::saved}));
    QVERIFY(f.sheet->closeButton()->isEnabled());
    // With the save over, the same call works again. It adds a second close, this time with no
    // outcome, because closing by hand reports none.
    f.sheet->prepareServicioSheetClose();
    QCOMPARE(f.closes.size(), 2);
    QVERIFY(!f.closes.last());
}

void TstServicioSheet::confirmationRemovesOperacion()
{
    Fixture f;
    const QByteArray json = "\"codigo\":\"EXP-5\",\"estado_remitente\":\"completo\",\"estado_transportista\":\"no_aplica\","
                            "\"estado_ticket_peso\":\"completo\"";
    f.stored(5, json);
    f.service.on("POST", kServicios + "5/confirmar-completo", FakeResponse::json(200, "{}"));
    f.open(servicioDe(5, json));
    f.waitDetail();
    // A carrier stage that does not apply counts as complete, so these three states are enough to
    // confirm.
    QVERIFY(f.sheet->tresEtapasCompletas());
    // Opens the very tab that the confirmation is about to remove, so that the jump to another tab
    // can be checked.
    f.sheet->goToTab(5);
    QCOMPARE(f.labels().last(), QStringLiteral("Operación"));

    // "Cancelar" sends nothing.
    QCoro::Task<void> first = f.sheet->confirmarServicioCompleto();
    QTRY_VERIFY(visibleButton("servicioConfirmarDialogCancel"));
    visibleButton("servicioConfirmarDialogCancel")->click();
    runTask(std::move(first));
    QCOMPARE(f.requestsTo("POST", kServicios + "5/confirmar-completo"), 0);

    // Swapped in before the confirmation, because the sheet reads the service again afterwards and
    // drops the tab by the state it finds there.
    f.stored(5, json + ",\"estado\":\"confirmado\"");
    QCoro::Task<void> confirming = f.sheet->confirmarServicioCompleto();
    QTRY_VERIFY(visibleButton("servicioConfirmarDialogConfirm"));
    visibleButton("servicioConfirmarDialogConfirm")->click();
    runTask(std::move(confirming));
    QCOMPARE(f.requestsTo("POST", kServicios + "5/confirmar-completo"), 1);
    QCOMPARE(f.labels(), (QStringList{"Resumen", "Remitente", "Transportista", "Ticket", "Adjuntos"}));
    QCOMPARE(f.sheet->pages()->count(), 5);
    // The page being shown is gone, and its old index 5 would lie outside the five left, so the
    // sheet goes back to the first.
    QCOMPARE(f.sheet->currentTab(), 0);
    QVERIFY(!f.sheet->tabIndexOperacion());
    QCOMPARE(f.sheet->tabIndexCorregirRutaObservacion(), 1);
    QVERIFY(!f.sheet->guardando());
    // Confirming leaves the sheet open, unlike saving or sending to the bin.
    QVERIFY(f.closes.isEmpty());
    // Polled, since the toast may turn up a moment after the coroutine has ended.
    QTRY_COMPARE(lastToast(), QStringLiteral("Servicio confirmado. Ya no admite modificaciones."));
}

void TstServicioSheet::binClosesWithDeleted()
{
    Fixture f;
    f.binStored(FakeResponse::json(200, "{}"));
    QCOMPARE(f.closes, (QList<std::optional<ServicioSheetOutcome>>{ServicioSheetOutcome::deleted}));
    const QList<FakeRequest> w = f.writes();
    QCOMPARE(w.size(), 1);
    // The bin is a change of status: the service is marked inactive by a PATCH, and nothing is
    // sent with DELETE.
    QCOMPARE(bodyOf(w.at(0)), (QJsonObject{{"es_activo", false}}));

    // Before the service exists nothing is asked.
    Fixture g;
    // Without an id both operations return at once, with no question. If one of them asked, the
    // run would wait for a click that does not come.
    g.open(std::nullopt);
    runTask(g.sheet->enviarServicioAPapelera());
    runTask(g.sheet->confirmarServicioCompleto());
    QVERIFY(!visibleButton("servicioPapeleraDialogConfirm"));
    QVERIFY(!visibleButton("servicioConfirmarDialogConfirm"));
}

void TstServicioSheet::binFailureShowsToast()
{
    Fixture f;
    f.binStored(FakeResponse::json(500, "{\"detail\":\"no\"}"));
    QVERIFY(f.closes.isEmpty());
    // The user is told twice: the toast names the failed action, and the banner keeps the reason
    // in view after the toast has gone.
    QTRY_VERIFY(lastToast().startsWith("No se pudo enviar a papelera: "));
    QVERIFY(lastToast().contains("Cambiar estado falló (500)"));
    QCOMPARE(f.sheet->errorText()->text(), QStringLiteral("Cambiar estado falló (500): no"));
    QVERIFY(!f.sheet->guardando());
}

// The save, the confirmation and the bin: the end of the login stops each one
// silently and lowers the busy mark; a refusal is said once (in the banner,
// and for the bin in its toast as well).
void TstServicioSheet::operationEnds_data()
{
    // The columns must exist before any row is added.
    servicio_sheet_test::addOperationEndColumns();
    servicio_sheet_test::addOperationEndRows("save", "guardar", "Actualizar servicio falló (500): no", {});
    servicio_sheet_test::addOperationEndRows("confirmation", "confirmar", "Confirmar servicio completo falló (500): no",
                                             {});
    // The toast keeps the raw "Exception: " prefix, while the banner's text has it removed. The
    // other two operations have no toast, hence their empty lists.
    servicio_sheet_test::addOperationEndRows(
        "bin", "papelera", "Cambiar estado falló (500): no",
        {QStringLiteral("No se pudo enviar a papelera: Exception: Cambiar estado falló (500): no")});
}

void TstServicioSheet::operationEnds()
{
    QFETCH(QString, operacion);
    QFETCH(bool, finDeSesion);
    QFETCH(QString, banner);
    QFETCH(QStringList, toasts);
    Fixture f;
    const QByteArray json = "\"codigo\":\"EXP-5\",\"fecha_servicio\":\"2026-03-02\"";
    f.stored(5, json);
    // For the end of the login the answer is held back, so the login can end while the request is
    // still under way. For a refusal it is a plain 500.
    const FakeResponse answer =
        finDeSesion ? FakeResponse::json(200, "{}").heldBack() : FakeResponse::json(500, "{\"detail\":\"no\"}");
    if (operacion == "guardar")
        f.service.on("PUT", kServicios + "5", answer);
    else if (operacion == "confirmar")
        f.service.on("POST", kServicios + "5/confirmar-completo", answer);
    else
        f.service.on("PATCH", kServicios + "5/status", answer);
    f.open(servicioDe(5, json));
    f.waitDetail();
    // Created before the operation starts, so that no toast is missed, including one that should
    // not appear.
    servicio_sheet_test::ToastLog shown;
    QCoro::Task<void> running = operacion == "guardar"     ? f.sheet->saveGeneral()
                                : operacion == "confirmar" ? f.sheet->confirmarServicioCompleto()
                                                           : f.sheet->enviarServicioAPapelera();
    // Saving asks nothing; the other two stop at a question and send their request only after the
    // click.
    if (operacion != "guardar") {
        const QString si = operacion == "confirmar" ? "servicioConfirmarDialogConfirm" : "servicioPapeleraDialogConfirm";
        QTRY_VERIFY(visibleButton(si));
        visibleButton(si)->click();
    }
    if (finDeSesion) {
        QVERIFY(f.waitHeld());
        // Shows that the busy mark was up before the login ended. Only then does its absence
        // afterwards prove that it was lowered.
        QVERIFY(f.sheet->guardando());
        f.endLogin();
    }
    runTask(std::move(running));
    servicio_sheet_test::checkOperationEnded(f.sheet, shown, banner, toasts);
    // Holds for both endings: the user must be able to leave the sheet, but it must not close by
    // itself as if the work had succeeded.
    QVERIFY(f.sheet->closeButton()->isEnabled());
    QVERIFY(f.closes.isEmpty());
}

void TstServicioSheet::openerUsesTallSheet()
{
    Fixture f;
    f.pages.window.resize(1100, 800);
    f.pages.window.show();
    QCoro::Task<std::optional<ServicioSheetOutcome>> opening = openServicioSheet(&f.pages.window, f.providers, std::nullopt);
    ModuleSheetDialog *dialog = nullptr;
    // The search is repeated on each try, since the dialog may not exist yet when the opener's
    // coroutine returns here.
    QTRY_VERIFY((dialog = f.pages.window.findChild<ModuleSheetDialog *>("servicioSheetDialog")) && dialog->isVisible());
    // Even in a window 1100 wide the sheet rises from the bottom over the full width and is not
    // placed at the side.
    QVERIFY(!dialog->isSideSheet());
    QCOMPARE(dialog->height(), 576);
    QCOMPARE(dialog->width(), 1100);
    auto *sheet = dialog->findChild<ServicioSheet *>();
    QVERIFY(sheet);
    QTest::mouseClick(sheet->closeButton(), Qt::LeftButton);
    const std::optional<ServicioSheetOutcome> outcome = runTask(std::move(opening));
    // Closing with the button, without saving, gives the opener no outcome, so it can tell that
    // nothing changed.
    QVERIFY(!outcome);
}

void TstServicioSheet::openerWaitsWhileSaving()
{
    Fixture f;
    const QByteArray json = "\"codigo\":\"EXP-5\",\"fecha_servicio\":\"2026-03-02\"";
    f.stored(5, json);
    f.service.on("PUT", kServicios + "5", FakeResponse::json(200, "{}").heldBack());
    f.pages.window.show();
    QCoro::Task<std::optional<ServicioSheetOutcome>> opening =
        openServicioSheet(&f.pages.window, f.providers, servicioDe(5, json));
    ModuleSheetDialog *dialog = nullptr;
    QTRY_VERIFY((dialog = f.pages.window.findChild<ModuleSheetDialog *>("servicioSheetDialog")) && dialog->isVisible());
    auto *sheet = dialog->findChild<ServicioSheet *>();
    // Waits for the detail first, so that the save starts from a filled form and the PUT is the
    // only request held.
    QTRY_VERIFY_WITH_TIMEOUT(sheet->detalleTerminado(), 10000);
    QCoro::Task<void> saving = sheet->saveGeneral();
    QTRY_COMPARE_WITH_TIMEOUT(f.service.heldCount(), 1, 10000);
    // Escape and the window's close wait for the save.
    QTest::keyClick(dialog, Qt::Key_Escape);
    // Goes past the keyboard and calls the dialog's own way out, which must be refused as well
    // while the save is running.
    dialog->reject();
    QVERIFY(dialog->isVisible());
    f.service.releaseHeld();
    runTask(std::move(saving));
    const std::optional<ServicioSheetOutcome> outcome = runTask(std::move(opening));
    // The dialog closes by itself once the save is done. The refused attempts above must not have
    // turned the outcome into an empty one.
    QCOMPARE(outcome, std::optional<ServicioSheetOutcome>(ServicioSheetOutcome::saved));
}

void TstServicioSheet::snapshots_data()
{
    addSnapshotRows();
}

void TstServicioSheet::snapshots()
{
    // Ends the test here in an ordinary run; the pictures are made only when asked for.
    KORVAN_SKIP_UNLESS_SNAPSHOTTING();
    QFETCH(bool, dark);
    QFETCH(int, width);
    useTheme(dark);
    Fixture f;
    const QByteArray json = "\"codigo\":\"EXP-EG07-00012\",\"estado_remitente\":\"completo\","
                            "\"estado_transportista\":\"en proceso\",\"estado_ticket_peso\":\"observado\"";
    f.stored(5, json);
    f.service.on("PUT", kServicios + "5", FakeResponse::json(200, "{}"));
    // The refusal that puts the banner into the second picture; its text is one of those turned
    // into a friendly sentence.
    f.service.on("PATCH", kServicios + "5/ticket-peso",
                 FakeResponse::json(409, "{\"detail\":\"El número de ticket 123 ya está registrado\"}"));
    f.pages.window.resize(width, 800);
    QCoro::Task<std::optional<ServicioSheetOutcome>> nuevo = openServicioSheet(&f.pages.window, f.providers, std::nullopt);
    f.pages.window.show();
    ModuleSheetDialog *dialog = nullptr;
    QTRY_VERIFY((dialog = f.pages.window.findChild<ModuleSheetDialog *>("servicioSheetDialog")) && dialog->isVisible());
    QTest::qWait(300);
    saveSnapshot(dialog, QStringLiteral("servicio_sheet_nuevo_%1_%2").arg(dark ? "dark" : "light").arg(width));
    // Closes the empty sheet, so that the opener's coroutine can finish before the second picture
    // is set up.
    dialog->reject();
    runTask(std::move(nuevo));

    f.open(servicioDe(5, json));
    f.sheet->resize(width, 560);
    f.waitDetail();
    f.sheet->pesoTicketCtrl().setText("28");
    f.sheet->setIdFlete(1);
    const QByteArray tonelada = json + ",\"flete_tipo_tarifa\":\"tonelada\"";
    f.stored(5, tonelada);
    // The form is given the service with a rate by tonne, and the weight is entered again after
    // that. Together they make the save reach the ticket patch that is answered with 409.
    f.sheet->syncOperacionFormDesdeServicio(servicioDe(5, tonelada));
    f.sheet->pesoTicketCtrl().setText("28");
    runTask(f.sheet->saveGeneral());
    // Shows the Ticket tab, the stage that the refusal is about.
    f.sheet->goToTab(3);
    QTest::qWait(300);
    saveSnapshot(f.sheet, QStringLiteral("servicio_sheet_error_%1_%2").arg(dark ? "dark" : "light").arg(width));
    // The theme applies to the whole program, so the light one is put back for whatever runs next.
    useTheme(false);
}

KORVAN_UI_TEST_MAIN(TstServicioSheet)

} // namespace tst_servicio_sheet

#include "tst_servicio_sheet.moc"
