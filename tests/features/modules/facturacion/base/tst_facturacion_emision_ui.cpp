/*
 * Drives the widgets of the invoice emission screens and checks what they show, report and refuse:
 * catalogue and unit selectors, the emit button with its production or BETA look, preview
 * sections, accordion cards, the step footer and the sheet shell. Most widgets follow one pattern:
 * the owner pushes state in through setInputs or a setter, and the widget answers only through
 * callbacks. Emit button cases run a real repository against a fake HTTP service, so the number of
 * GET requests shows when the kept mode answer was reused. Where delays or cache age matter, a
 * ManualTime replaces waiting; network replies and window changes are still awaited with QTRY
 * checks. The loops over light and dark themes also save snapshots.
 */
#include "fake_service.h"
#include "manual_timers.h"
#include "register_test_support.h"
#include "routes/empresa_routes.h"
#include "snapshot.h"
#include "task_runner.h"
#include "theme_test_support.h"
#include "ui_test_main.h"

#include "features/modules/empresa/repositories/empresa_repository.h"
#include "features/modules/empresa/services/modo_produccion_cache.h"
#include "features/modules/facturacion/ui/shared/comprobante_emision_sheet_sections.h"
#include "features/modules/facturacion/ui/shared/facturacion_catalogo_selector.h"
#include "features/modules/facturacion/ui/shared/facturacion_emision_sheet.h"
#include "features/modules/facturacion/ui/shared/facturacion_emit_button.h"
#include "features/modules/facturacion/ui/shared/facturacion_opcion_cards.h"
#include "features/modules/facturacion/ui/shared/facturacion_unidad_selector.h"
#include "theme/korvan_style.h"
#include "widgets/module_sheet_buttons.h"
#include "widgets/sheet_step_footer.h"

#include <QCheckBox>
#include <QJsonDocument>
#include <QMouseEvent>
#include <QProgressBar>
#include <QLineEdit>
#include <QLabel>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

namespace tst_facturacion_emision_ui {

using namespace test_routes;
using namespace test_support;

namespace {

// The three labels differ on purpose: one already carries its code and a dash, one is bare text,
// and one has spaces around it. The selector must bring them to one form, "code · text", without
// doubling the code, so "01 — Venta" becomes "01 · Venta". Tests also rely on the order: 01, 02
// and 04 sit at indexes 0, 1 and 2.
QList<FacturacionCatalogoOpcion> opcionesUi()
{
    return {{QStringLiteral("01"), QStringLiteral("01 — Venta")},
            {QStringLiteral("02"), QStringLiteral("Compra")},
            {QStringLiteral("04"), QStringLiteral("  Traslado entre establecimientos ")}};
}

// Couples a fake server with a repository that talks to it. Each test builds its own, so the kept
// mode answer and the request count start from nothing.
struct EmpresaFixtureUi
{
    EmpresaFixtureUi()
        : repository(std::make_unique<EmpresaApi>(service.baseUrl(), registerTestToken(), registerTestOrgId()))
    {
    }
    // Registers the reply for the one route that the emit button reads. Call it before building a
    // button, because a button with no kept answer starts its read on construction.
    void answer(const QByteArray &body, int status = 200) { service.on("GET", kEmpresaFisCora, FakeResponse::json(status, body)); }
    // Counts the requests that reached the server, which tells a kept answer from a new read.
    int reads() const { return int(service.requestsTo("GET", kEmpresaFisCora).size()); }

    // Must stay declared before the repository. Members are built in declaration order and the
    // repository's initialiser calls service.baseUrl(); destruction runs in reverse, so the server
    // also outlives its client.
    FakeService service;
    EmpresaRepository repository;
};

} // namespace

// Qt Test runs the private slots in the order declared here, and a slot ending in _data supplies
// the rows for the slot of the same name. Application-wide state, such as the theme or the style,
// carries over from one slot to the next.
class TstFacturacionEmisionUi : public QObject
{
    Q_OBJECT
private slots:
    void selectorReportsUserChoiceAfterTheEvent();
    void selectorShowsWithoutReporting();
    void selectorRebuildsOnLabelOrCodes();
    void unidadSelectorNormalises();
    void emitButtonMode_data();
    void emitButtonMode();
    void emitButtonFailedRead();
    void emitButtonCacheBoundary();
    void emitButtonGoneBeforeRead();
    void emitButtonActsOncePerPress();
    void emitButtonBusyLook();
    void sectionsSnapshots();
    void acordeonFollowsOwner();
    void acordeonDisabledIgnoresTaps();
    void acordeonSnapshots();
    void previewTriggerAndFlip();
    void wizardFooterPerStep_data();
    void wizardFooterPerStep();
    void wizardFooterBusy();
    void busySheetStaysOpen();
    void shellOverlayAndLoading();
};

void TstFacturacionEmisionUi::selectorReportsUserChoiceAfterTheEvent()
{
    // Declared first so that it is in place before the widget exists and is destroyed after it.
    // The selector's delayed report arrives only when this clock is advanced, even by 0 ms, which
    // lets the test look at the moment between the key press and the report.
    ManualTime time;
    FacturacionCatalogoSelector selector;
    QStringList reported;
    selector.setOnChanged([&](const QString &c) { reported << c; });
    // The values are the options, the selected code, the label, the enabled mark and two further
    // flags. Starting from 02 makes the next call, with 04, a real change of selection made by the
    // owner.
    selector.setInputs({opcionesUi(), QStringLiteral("02"), QStringLiteral("Motivo"), true, false, false});
    selector.show();

    // The owner's own changes are never reported back.
    selector.setInputs({opcionesUi(), QStringLiteral("04"), QStringLiteral("Motivo"), true, false, false});
    time.advance(std::chrono::milliseconds(0));
    QVERIFY(reported.isEmpty());
    QCOMPARE(selector.combo()->currentData().toString(), QStringLiteral("04"));

    // The box stands at index 2 (04), so Up moves to index 1 and the expected report is 02. The
    // callback does not write the choice back, so the selector reports it without any help from
    // the owner.
    QTest::keyClick(selector.combo(), Qt::Key_Up);
    QVERIFY(reported.isEmpty()); // not inside the event
    time.advance(std::chrono::milliseconds(0));
    QCOMPARE(reported, QStringList{QStringLiteral("02")});
    // More time must not bring a second report of the same choice.
    time.advance(std::chrono::milliseconds(10));
    QCOMPARE(reported.size(), 1);

    // Disabled: the box takes no choice and a stray activation reports nothing.
    selector.setInputs({opcionesUi(), QStringLiteral("02"), QStringLiteral("Motivo"), false, false, false});
    QVERIFY(!selector.combo()->isEnabled());
    // Emitting the signal directly goes past the disabled box, which would ignore a key or a
    // click. The selector itself has to check its enabled mark before reporting code 01.
    emit selector.combo()->activated(0);
    time.advance(std::chrono::milliseconds(0));
    QCOMPARE(reported.size(), 1);
}

// Covers what the selector shows when the owner's code is unknown and when there is nothing to
// choose. Falling back is a matter of display only: the owner still holds 99 while the box shows
// 01, and no callback tells it so.
void TstFacturacionEmisionUi::selectorShowsWithoutReporting()
{
    ManualTime time;
    FacturacionCatalogoSelector selector;
    int reports = 0;
    selector.setOnChanged([&](const QString &) { ++reports; });
    // 99 is not among the options, so the first entry is resolved and selected. The label is empty
    // here, which must not affect the entries.
    selector.setInputs({opcionesUi(), QStringLiteral("99"), QString(), true, false, false});
    QCOMPARE(selector.resolvedCode(), QStringLiteral("01"));
    QCOMPARE(selector.combo()->currentData().toString(), QStringLiteral("01"));
    QCOMPARE(selector.combo()->itemText(0), QStringLiteral("01 · Venta"));
    QCOMPARE(selector.combo()->itemText(2), QStringLiteral("04 · Traslado entre establecimientos"));
    time.advance(std::chrono::milliseconds(0));
    QCOMPARE(reports, 0);

    // With no options the combo box is removed, not left empty, so combo() returns null and the
    // text view takes its place. Callers have to check for null before using the box.
    selector.setInputs({{}, QStringLiteral("01"), QStringLiteral("Motivo"), true, false, false});
    QVERIFY(!selector.combo());
    QVERIFY(selector.emptyView());
    QCOMPARE(selector.emptyView()->text(), QStringLiteral("Sin opciones configuradas"));
}

// A new box is made only when the entries or the label change. Another selected code or other
// flags are applied to the existing box, so that an open or focused box is not replaced under the
// user.
void TstFacturacionEmisionUi::selectorRebuildsOnLabelOrCodes()
{
    ManualTime time;
    FacturacionCatalogoSelector selector;
    QStringList reported;
    selector.setOnChanged([&](const QString &c) { reported << c; });
    selector.setInputs({opcionesUi(), QStringLiteral("01"), QStringLiteral("Motivo"), true, false, false});
    const int made = selector.rebuilds();
    // A QPointer, since the selector owns the box and deletes it on a rebuild. The comparison
    // below then proves that the same object survived, not merely that the counter stood still.
    const QPointer<QComboBox> first = selector.combo();

    selector.setInputs({opcionesUi(), QStringLiteral("02"), QStringLiteral("Motivo"), true, true, true});
    QCOMPARE(selector.rebuilds(), made);
    QCOMPARE(selector.combo(), first.data());

    // A choice pending when the entries change is dropped with the old box.
    emit selector.combo()->activated(2);
    QList<FacturacionCatalogoOpcion> otras = opcionesUi();
    otras.removeLast();
    selector.setInputs({otras, QStringLiteral("02"), QStringLiteral("Motivo"), true, false, false});
    QCOMPARE(selector.rebuilds(), made + 1);
    time.advance(std::chrono::milliseconds(0));
    QVERIFY(reported.isEmpty());

    // Same entries and same code with a longer label: that alone makes one more box, so the count
    // goes from made + 1 to made + 2.
    selector.setInputs({otras, QStringLiteral("02"), QStringLiteral("Motivo de traslado"), true, false, false});
    QCOMPARE(selector.rebuilds(), made + 2);
    QCOMPARE(selector.combo()->count(), 2);
}

// The kind of item decides which units are offered, and the incoming code is fitted to that list.
// For "bien" the service unit ZZ is replaced by NIU among 13 entries. For "servicio" the text " tn
// " is trimmed, raised to upper case and mapped to TNE among 8 entries, with ZZ first. None of
// these corrections is reported to the owner.
void TstFacturacionEmisionUi::unidadSelectorNormalises()
{
    ManualTime time;
    FacturacionUnidadSelector selector;
    int reports = 0;
    selector.setOnChanged([&](const QString &) { ++reports; });
    selector.setUnidadInputs({QStringLiteral("bien"), QStringLiteral("ZZ"), QStringLiteral("Unidad"), true, false, true});
    QCOMPARE(selector.combo()->currentData().toString(), QStringLiteral("NIU"));
    QCOMPARE(selector.combo()->count(), 13);
    selector.setUnidadInputs({QStringLiteral("servicio"), QStringLiteral(" tn "), QStringLiteral("Unidad"), true, false, false});
    QCOMPARE(selector.combo()->currentData().toString(), QStringLiteral("TNE"));
    QCOMPARE(selector.combo()->count(), 8);
    QCOMPARE(selector.combo()->itemText(0), QStringLiteral("ZZ · Servicio"));
    time.advance(std::chrono::milliseconds(0));
    QCOMPARE(reports, 0);
}

// Only a JSON true means production. A missing key, the text "true" and the number 1 all count as
// the test mode, so a loosely typed reply cannot switch the production look on. This holds for
// replies that were read successfully; a failed read follows another rule, checked in
// emitButtonFailedRead.
void TstFacturacionEmisionUi::emitButtonMode_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("produccion");
    QTest::newRow("true") << QByteArray("{\"modo_produccion\":true,\"fiscora_company_id\":7}") << true;
    QTest::newRow("false") << QByteArray("{\"modo_produccion\":false}") << false;
    QTest::newRow("absent") << QByteArray("{\"tiene_credenciales\":true}") << false;
    QTest::newRow("text true") << QByteArray("{\"modo_produccion\":\"true\"}") << false;
    QTest::newRow("number 1") << QByteArray("{\"modo_produccion\":1}") << false;
}

void TstFacturacionEmisionUi::emitButtonMode()
{
    QFETCH(QByteArray, body);
    QFETCH(bool, produccion);
    ManualTime time;
    EmpresaFixtureUi f;
    f.answer(body);
    FacturacionEmitFilledButton button(f.repository, QStringLiteral("Emitir comprobante"));
    button.setIconName(QStringLiteral("send_rounded"));
    // A button without an action stays disabled even after its read ends, so an empty one is set
    // here to let the enabled check below speak for loading alone.
    button.setAction([] {});
    // No kept answer: busy and disabled until the read ends, though the caller is not busy.
    QVERIFY(button.loading());
    QVERIFY(!button.isEnabled());
    QCOMPARE(button.shownLabel(), QStringLiteral("Cargando…"));
    QTRY_VERIFY(!button.loading());
    QCOMPARE(button.produccion(), produccion);
    QVERIFY(button.isEnabled());
    QCOMPARE(button.shownLabel(), produccion ? QStringLiteral("Emitir comprobante")
                                             : QStringLiteral("Emitir comprobante · BETA"));
    QCOMPARE(button.noteShown(), !produccion);
    // The tooltip comes from a task that asks the same repository for the mode. It must agree with
    // the button, and the single request counted next shows that both share one kept answer.
    QCOMPARE(runTask(facturacionSunatActionTooltip(f.repository)), facturacionSunatActionTooltipPara(produccion));
    QCOMPARE(f.reads(), 1); // the tooltip served from the kept answer
    QCOMPARE(facturacionSunatActionTooltipPara(false),
             QStringLiteral("Reenviar a SUNAT · BETA (homologación SUNAT, no fiscal real)"));
}

// Walks through the order of fallbacks when the read fails: a fresh answer first, then the last
// known one however old, and production when nothing was ever known. The three queued replies,
// 500, 200 and 500, are used up one per button, so each block must cause exactly one request for
// the next to get its reply.
void TstFacturacionEmisionUi::emitButtonFailedRead()
{
    ManualTime time;
    EmpresaFixtureUi f;
    f.service.on("GET", kEmpresaFisCora,
                 QList<FakeResponse>{FakeResponse::json(500, "{}"), FakeResponse::json(200, "{\"modo_produccion\":false}"),
                                     FakeResponse::json(500, "{}")});
    {
        // Nothing known: production, never the test look.
        FacturacionEmitFilledButton button(f.repository, QStringLiteral("Emitir"));
        QTRY_VERIFY(!button.loading());
        QVERIFY(button.produccion());
        QVERIFY(!button.noteShown());
    }
    {
        // A failure is not kept: the next button asks again.
        FacturacionEmitFilledButton button(f.repository, QStringLiteral("Emitir"));
        QTRY_VERIFY(!button.loading());
        QVERIFY(!button.produccion());
    }
    // Ages the answer kept by the second button to the 300 s limit, so the third button has to ask
    // again and meets the last 500.
    time.advance(std::chrono::seconds(300));
    {
        // Stale and failed: the last answer.
        FacturacionEmitFilledButton button(f.repository, QStringLiteral("Emitir"));
        QVERIFY(button.loading());
        QTRY_VERIFY(!button.loading());
        QVERIFY(!button.produccion());
    }
    QCOMPARE(f.reads(), 3);
}

// Pins the lifetime of a kept answer to the millisecond. The manual clock stands still while the
// first read runs, so the age is exactly what is advanced: at 299999 ms the answer is still used,
// and one more millisecond makes 300000 ms and forces a second request.
void TstFacturacionEmisionUi::emitButtonCacheBoundary()
{
    ManualTime time;
    EmpresaFixtureUi f;
    f.answer("{\"modo_produccion\":false}");
    {
        FacturacionEmitFilledButton first(f.repository, QStringLiteral("Emitir"));
        QTRY_VERIFY(!first.loading());
    }
    QCOMPARE(f.reads(), 1);
    time.advance(std::chrono::milliseconds(299999));
    {
        // Fresh: the final look at once, no busy phase, no request.
        FacturacionEmitFilledButton kept(f.repository, QStringLiteral("Emitir"));
        QVERIFY(!kept.loading());
        QVERIFY(!kept.produccion());
        QCOMPARE(kept.shownLabel(), QStringLiteral("Emitir · BETA"));
        // Gives a request that was merely queued the chance to go out, so the unchanged count is
        // not just a matter of looking too early.
        QCoreApplication::processEvents();
        QCOMPARE(f.reads(), 1);
    }
    time.advance(std::chrono::milliseconds(1));
    {
        // Exactly 300 s: stale, asked again.
        FacturacionEmitFilledButton stale(f.repository, QStringLiteral("Emitir"));
        QVERIFY(stale.loading());
        QTRY_VERIFY(!stale.loading());
        QCOMPARE(f.reads(), 2);
    }
}

// A sheet can be closed while its button is still reading. The reply must then neither touch the
// deleted button nor be lost, since the next button can use it.
void TstFacturacionEmisionUi::emitButtonGoneBeforeRead()
{
    ManualTime time;
    EmpresaFixtureUi f;
    // The held reply keeps the read open until releaseHeld, which makes the order certain: request
    // sent, button deleted, answer delivered.
    f.service.on("GET", kEmpresaFisCora, FakeResponse::json(200, "{\"modo_produccion\":true}").heldBack());
    QSignalSpy held(&f.service, &FakeService::requestHeld);
    auto *button = new FacturacionEmitFilledButton(f.repository, QStringLiteral("Emitir"));
    QSignalSpy changed(button, &FacturacionEmitFilledButton::modoProduccionChanged);
    // Wait until the request has reached the server; deleting the button earlier would test a read
    // that had not begun.
    QVERIFY(held.wait(5000));
    delete button;
    // The returned 1 confirms that one reply was really still waiting when the button went away.
    QCOMPARE(f.service.releaseHeld(), 1);
    // The read still ends and keeps its answer; the gone button is left alone.
    QTRY_COMPARE(f.repository.modoProduccionCache().vigente(), std::optional<bool>(true));
    QCOMPARE(changed.count(), 0);
}

void TstFacturacionEmisionUi::emitButtonActsOncePerPress()
{
    ManualTime time;
    EmpresaFixtureUi f;
    f.answer("{\"modo_produccion\":true}");
    FacturacionEmitFilledButton button(f.repository, QStringLiteral("Emitir"));
    button.resize(240, 56);
    button.show();
    int acted = 0;
    QTest::mouseClick(&button, Qt::LeftButton);
    QCOMPARE(acted, 0); // loading: nothing to act on yet
    // The action marks the button busy from inside its own call. That disables it before the next
    // press is handled, so the double click and the extra click together run the action once.
    button.setAction([&] {
        ++acted;
        button.setBusy(true); // the caller's busy mark, raised before it awaits
    });
    QTRY_VERIFY(button.isEnabled());
    QTest::mouseDClick(&button, Qt::LeftButton);
    QTest::mouseClick(&button, Qt::LeftButton);
    QCOMPARE(acted, 1);
    button.setBusy(false);
    // An empty action disables the button by itself, although it is neither busy nor loading at
    // this point.
    button.setAction({});
    QVERIFY(!button.isEnabled());
    QTest::mouseClick(&button, Qt::LeftButton);
    QCOMPARE(acted, 1);
}

// Busy has two looks: without an icon the label gives way to the spinner, and with an icon the
// label stays with an ellipsis. In both the BETA suffix is gone while busy, and it returns when
// busy ends.
void TstFacturacionEmisionUi::emitButtonBusyLook()
{
    ManualTime time;
    EmpresaFixtureUi f;
    f.answer("{\"modo_produccion\":false}");
    FacturacionEmitFilledButton plain(f.repository, QStringLiteral("Enviar a SUNAT"));
    plain.setAction([] {});
    QTRY_VERIFY(!plain.loading());
    plain.setBusy(true);
    QCOMPARE(plain.shownLabel(), QString()); // the spinner alone
    QVERIFY(!plain.isEnabled());

    // Built after the first button's read has ended, so it starts from the kept answer and needs
    // no wait. The buttons in the loop below depend on the same thing, which keeps a loading state
    // out of the snapshots.
    FacturacionEmitFilledButton withIcon(f.repository, QStringLiteral("Enviar a SUNAT"));
    withIcon.setIconName(QStringLiteral("send_rounded"));
    withIcon.setAction([] {});
    withIcon.setBusy(true);
    QCOMPARE(withIcon.shownLabel(), QStringLiteral("Enviar a SUNAT…"));
    withIcon.setBusy(false);
    QCOMPARE(withIcon.shownLabel(), QStringLiteral("Enviar a SUNAT · BETA"));

    for (const bool dark : {false, true}) {
        useTheme(dark);
        QWidget host;
        auto *column = new QVBoxLayout(&host);
        auto *beta = new FacturacionEmitFilledButton(f.repository, QStringLiteral("Emitir comprobante"), &host);
        beta->setIconName(QStringLiteral("send_rounded"));
        beta->setAction([] {});
        auto *betaPlain = new FacturacionEmitFilledButton(f.repository, QStringLiteral("Dar de baja y enviar a SUNAT"), &host);
        betaPlain->setAction([] {});
        column->addWidget(beta);
        column->addWidget(betaPlain);
        host.resize(380, 160);
        host.show();
        QVERIFY(!beta->loading());
        saveSnapshot(&host, dark ? QStringLiteral("facturacion_emit_beta_dark") : QStringLiteral("facturacion_emit_beta_light"));
    }
}

// Builds the preview from a summary JSON and checks that each part present gets its section. The
// amounts fit together: two instalments of 6172.5 make the total of 12345, and 4 percent of that
// is the 493.8 of the detracción. The description holds a line break and the address is very
// short, which shows up in the layout.
void TstFacturacionEmisionUi::sectionsSnapshots()
{
    ComprobanteEmisionPreviewData d = ComprobanteEmisionPreviewData::fromResumen(
        QJsonDocument::fromJson(
            "{\"cliente\":{\"ruc\":\"20123456789\",\"razon_social\":\"Minera Los Andes S.A.C.\",\"direccion_entrega\":\"Sí\"},"
            "\"detalle\":{\"tipo\":\"Servicio\",\"cantidad\":30.5,\"unidad\":\"TNE\",\"descripcion\":\"Transporte de concentrado\\nLima - Arequipa\","
            "\"precio_unitario_sin_igv\":343.02,\"precio_unitario_con_igv\":404.76,\"total\":12345},"
            "\"documentos\":{\"guia_transportista\":\"V001-00012\"},\"tipo_operacion\":\"1001\","
            "\"observaciones\":[\"Pago a 30 días\"],"
            "\"detraccion\":{\"aplica\":true,\"codigo\":\"027\",\"cuenta_bn\":\"00-041-123456\",\"porcentaje\":4,\"monto\":493.8,"
            "\"origen_direccion\":\"Callao\",\"destino_direccion\":\"Arequipa\"},"
            "\"pago\":{\"forma_pago_tipo\":\"Credito\",\"cuotas\":[{\"monto\":6172.5,\"fecha_pago\":\"2025-04-13\"},{\"monto\":6172.5,\"fecha_pago\":\"2025-05-13\"}]}}")
            .object(),
        QStringLiteral("01"));
    for (const bool dark : {false, true}) {
        useTheme(dark);
        QWidget host;
        host.setAutoFillBackground(true);
        auto *column = new QVBoxLayout(&host);
        // The sections come back already parented to the host and in display order; adding them to
        // the column in that order keeps it.
        const QList<QWidget *> sections = ComprobanteEmisionSheetSections::build(&host, d);
        QCOMPARE(sections.size(), 10);
        for (QWidget *s : sections)
            column->addWidget(s);
        // The height is taken after the sections are in the layout, since the size hint would not
        // include them before.
        host.resize(420, host.sizeHint().height());
        host.show();
        QVERIFY(host.findChild<QWidget *>(QStringLiteral("seccion-Crédito")));
        saveSnapshot(&host, dark ? QStringLiteral("facturacion_sections_dark") : QStringLiteral("facturacion_sections_light"));
    }
}

// The card does not open or close itself. A tap on the header or the switch asks the owner for the
// opposite state, and only the owner's setInputs changes what is shown.
void TstFacturacionEmisionUi::acordeonFollowsOwner()
{
    auto *content = new QLineEdit;
    FacturacionOpcionAcordeonCard card(content, nullptr, 0);
    // Kept outside the callback and captured by reference, so the owner's state lives on between
    // taps. The first tap sets active to true and hands the whole set back, and the second starts
    // from there.
    FacturacionOpcionAcordeonCard::Inputs inputs{QStringLiteral("credit_card_rounded"), QStringLiteral("Pago a crédito"),
                                                 QStringLiteral("Plan de cuotas con fechas y montos")};
    QList<bool> asked;
    card.setOnChanged([&](bool active) {
        asked << active;
        inputs.active = active;
        card.setInputs(inputs);
    });
    card.setInputs(inputs);
    card.resize(360, 200);
    card.show();
    QVERIFY(card.contentBlock()->isHidden());

    // The point lies at the left of the header, away from the switch, so this tap goes through the
    // header itself. It must ask once, not once for the header and again for the switch.
    QTest::mouseClick(card.header(), Qt::LeftButton, {}, QPoint(40, 10));
    QCOMPARE(asked, QList<bool>{true});
    QVERIFY(card.contentBlock()->isVisible());
    QVERIFY(content->isVisible());
    QVERIFY(card.toggle()->isChecked());

    QTest::mouseClick(card.toggle(), Qt::LeftButton);
    // The extra parentheses are needed because the macro would otherwise split the braced list at
    // its comma.
    QCOMPARE(asked, (QList<bool>{true, false}));
    QVERIFY(card.contentBlock()->isHidden());
    QVERIFY(!card.toggle()->isChecked());

    // An owner that keeps its value: the switch goes back to it.
    card.setOnChanged([&](bool active) { asked << active; });
    // A click flips a checkable switch at once, before the owner has answered. As this owner only
    // records the request, the card has to put the switch back to the unchanged state, or it would
    // show active over hidden content.
    QTest::mouseClick(card.toggle(), Qt::LeftButton);
    QCOMPARE(asked.size(), 3);
    QVERIFY(!card.toggle()->isChecked());
}

// The last two inputs are active and enabled, both false here. Header and switch take clicks by
// separate ways, so each is tried.
void TstFacturacionEmisionUi::acordeonDisabledIgnoresTaps()
{
    FacturacionOpcionAcordeonCard card(new QLineEdit, nullptr, 0);
    int asked = 0;
    card.setOnChanged([&](bool) { ++asked; });
    card.setInputs({QStringLiteral("description_rounded"), QStringLiteral("Documentos relacionados"),
                    QStringLiteral("Guías remitente (09) y transportista (31)"), false, false});
    card.resize(360, 120);
    card.show();
    QTest::mouseClick(card.header(), Qt::LeftButton, {}, QPoint(40, 10));
    QTest::mouseClick(card.toggle(), Qt::LeftButton);
    QCOMPARE(asked, 0);
    QVERIFY(card.contentBlock()->isHidden());
}

// Shows the three states side by side: open, closed and disabled. The style is replaced only if it
// is not already the right kind; QApplication takes ownership of it, and it stays set for the
// tests that follow.
void TstFacturacionEmisionUi::acordeonSnapshots()
{
    // The program's style draws the switches.
    if (!qobject_cast<KorvanStyle *>(QApplication::style()))
        QApplication::setStyle(new KorvanStyle);
    for (const bool dark : {false, true}) {
        useTheme(dark);
        QWidget host;
        host.setAutoFillBackground(true);
        auto *column = new QVBoxLayout(&host);
        auto *body = new QWidget;
        auto *bodyLayout = new QVBoxLayout(body);
        bodyLayout->setContentsMargins(0, 0, 0, 0);
        auto *field = new QLineEdit(QStringLiteral("2 cuotas · 30 y 60 días"));
        bodyLayout->addWidget(field);
        auto *open = new FacturacionOpcionAcordeonCard(body, &host, 0);
        open->setInputs({QStringLiteral("credit_card_rounded"), QStringLiteral("Pago a crédito"),
                         QStringLiteral("Plan de cuotas con fechas y montos"), true, true});
        auto *closed = new FacturacionOpcionAcordeonCard(new QLineEdit, &host, 0);
        closed->setInputs({QStringLiteral("notes_rounded"), QStringLiteral("Observaciones"),
                           QStringLiteral("Texto libre en el comprobante (máx. 500)"), false, true});
        auto *disabled = new FacturacionOpcionAcordeonCard(new QLineEdit, &host, 0);
        disabled->setInputs({QStringLiteral("tune_rounded"), QStringLiteral("Opciones avanzadas"),
                             QStringLiteral("Percepción, anticipos, descuentos, leyendas…"), false, false});
        column->addWidget(open);
        column->addWidget(closed);
        column->addWidget(disabled);
        host.resize(400, host.sizeHint().height());
        host.show();
        QVERIFY(field->isVisible());
        saveSnapshot(&host, dark ? QStringLiteral("facturacion_acordeon_dark") : QStringLiteral("facturacion_acordeon_light"));
    }
}

// Checks that the trigger's text and tooltip change together, and that the flip shows one of its
// two views at a time. The last constructor argument is the duration, and with 0 the swap is
// complete when setShowPreview returns.
void TstFacturacionEmisionUi::previewTriggerAndFlip()
{
    EditorSeccionPreviewTrigger trigger;
    QCOMPARE(trigger.text(), QStringLiteral("Vista previa"));
    QCOMPARE(trigger.toolTip(), QStringLiteral("Ver vista previa"));
    trigger.setShowing(true);
    QCOMPARE(trigger.text(), QStringLiteral("Ocultar"));
    QCOMPARE(trigger.toolTip(), QStringLiteral("Ocultar vista previa"));

    auto *form = new QLineEdit;
    auto *preview = new QLabel(QStringLiteral("vista"));
    EditorSeccionFlipPreview flip(form, preview, nullptr, 0);
    flip.show();
    QCOMPARE(flip.current(), form);
    flip.setShowPreview(true);
    QCOMPARE(flip.current(), preview);
    QVERIFY(preview->isVisible());
    QVERIFY(!form->isVisible());
    flip.setShowPreview(false);
    QCOMPARE(flip.current(), form);

    // With its duration the swap still lands on the view asked for.
    auto *form2 = new QLineEdit;
    auto *preview2 = new QLabel(QStringLiteral("vista"));
    EditorSeccionFlipPreview animated(form2, preview2, nullptr, 40);
    animated.show();
    // current() names the new view at once, while the effect used for the transition is removed
    // only when it ends. The wait below runs in real time, as no manual clock is set up here.
    animated.setShowPreview(true);
    QCOMPARE(animated.current(), preview2);
    QTRY_VERIFY(!preview2->graphicsEffect());
}

// The back button reads "Cancelar" on step 0 and "Atrás" later. The final view replaces the
// primary button on the last step. With a single step, 0 is both first and last, so "Cancelar" and
// the final view appear together and no bars are drawn.
void TstFacturacionEmisionUi::wizardFooterPerStep_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("current");
    QTest::addColumn<QString>("backLabel");
    QTest::addColumn<bool>("finalShown");
    QTest::addColumn<int>("bars");
    QTest::newRow("first of three") << 3 << 0 << "Cancelar" << false << 3;
    QTest::newRow("second of three") << 3 << 1 << "Atrás" << false << 3;
    QTest::newRow("last of three") << 3 << 2 << "Atrás" << true << 3;
    QTest::newRow("a single step is the last") << 1 << 0 << "Cancelar" << true << 0;
}

void TstFacturacionEmisionUi::wizardFooterPerStep()
{
    QFETCH(int, count);
    QFETCH(int, current);
    QFETCH(QString, backLabel);
    QFETCH(bool, finalShown);
    QFETCH(int, bars);
    int backs = 0;
    int nexts = 0;
    auto *emitView = new QPushButton(QStringLiteral("Emitir"));
    FacturacionEmisionWizardBottomNav nav(count, emitView, [&] { ++backs; }, [&] { ++nexts; }, nullptr, 0);
    // The inputs are the current step, the busy mark and whether the indicator is wanted.
    nav.setInputs({current, false, true});
    nav.resize(400, 140);
    nav.show();
    SheetStepFooter *footer = nav.footer();
    QCOMPARE(footer->backButton()->text(), backLabel);
    QVERIFY(footer->backButton()->isEnabled());
    QCOMPARE(emitView->isVisible(), finalShown);
    QCOMPARE(footer->primaryButton()->isVisible(), !finalShown);
    QVERIFY(!footer->stepLabel()->isVisible());
    QCOMPARE(nav.indicator()->barWidths().size(), bars);
    QCOMPARE(nav.indicator()->isVisible(), bars > 0);
    // The current bar is three times as wide as another one. The bar compared with must not be the
    // current one, so step 0 is measured against bar 1, and steps 1 and 2 against bar 0.
    if (bars > 0)
        QCOMPARE(nav.indicator()->barWidths().at(current), 3 * nav.indicator()->barWidths().at(current == 0 ? 1 : 0));

    // The owner moves the steps: the buttons only ask.
    QTest::mouseClick(footer->backButton(), Qt::LeftButton);
    QCOMPARE(backs, 1);
    QCOMPARE(footer->step(), current);
    if (!finalShown) {
        QTest::mouseClick(footer->primaryButton(), Qt::LeftButton);
        QCOMPARE(nexts, 1);
        QCOMPARE(footer->step(), current);
    }
}

// While busy both buttons refuse clicks, so one counter serves for the two callbacks and has to
// stay at 0. The final view is the caller's own widget: the nav shows it on the last step but does
// not disable it, which leaves its busy state to the caller.
void TstFacturacionEmisionUi::wizardFooterBusy()
{
    int asked = 0;
    auto *emitView = new QPushButton(QStringLiteral("Emitir"));
    FacturacionEmisionWizardBottomNav nav(3, emitView, [&] { ++asked; }, [&] { ++asked; }, nullptr, 0);
    nav.setInputs({1, true, true});
    nav.show();
    QVERIFY(!nav.footer()->backButton()->isEnabled());
    QVERIFY(nav.footer()->primaryButton()->isBusy());
    QTest::mouseClick(nav.footer()->backButton(), Qt::LeftButton);
    QTest::mouseClick(nav.footer()->primaryButton(), Qt::LeftButton);
    QCOMPARE(asked, 0);
    nav.setInputs({2, true, false});
    // The final view keeps its own look; the indicator is not asked for.
    QVERIFY(emitView->isVisible());
    QVERIFY(emitView->isEnabled());
    QVERIFY(!nav.indicator()->isVisible());

    // The stepped footer's own behaviour stays for its other users.
    SheetStepFooter plain(2);
    QCOMPARE(plain.backButton()->text(), QStringLiteral("Atrás"));
    QVERIFY(!plain.backButton()->isEnabled());
    QTest::mouseClick(plain.primaryButton(), Qt::LeftButton);
    QCOMPARE(plain.step(), 1);
    QVERIFY(plain.isLastStep());
}

// Tries the ways out of a busy sheet one after another: Escape, dragging it down and close(). None
// may close it or run the result callback, and Escape has to work again once busy ends.
void TstFacturacionEmisionUi::busySheetStaysOpen()
{
    QWidget top;
    top.resize(1200, 844);
    top.show();
    QVERIFY(QTest::qWaitForWindowExposed(&top));
    QPointer<FacturacionEmisionSheetShell> shell;
    // Two levels are needed: the outer one tells whether the callback ran at all, the inner one is
    // the result it was given. A dismissed sheet gives a set outer value with an empty inner one.
    std::optional<std::optional<int>> closedWith;
    ModuleSheet<int> *sheet = openFacturacionEmisionSheet<int>(
        &top,
        [&](ModuleSheet<int> &) {
            shell = new FacturacionEmisionSheetShell(QStringLiteral("Emitir factura"));
            shell->setBody(new QLabel(QStringLiteral("cuerpo")));
            return shell.data();
        },
        [&](std::optional<int> r) { closedWith = r; });
    QVERIFY(QTest::qWaitForWindowExposed(sheet));
    // A bottom sheet on a wide window too.
    QVERIFY(!sheet->isSideSheet());
    QCOMPARE(sheet->width(), top.width());
    // 85 percent of 844 is 717.4, cut to 717, so the sheet must be taller than 717 pixels.
    QVERIFY(sheet->height() > int(844 * 0.85));

    shell->setBusy(true);
    QTest::keyClick(sheet, Qt::Key_Escape);
    QVERIFY(sheet->isVisible());
    // The drag begins 6 pixels below the top edge and covers half the sheet's height, a long pull
    // meant to be far more than a slip of the hand.
    const QPoint start(sheet->width() / 2, 6);
    const int dy = sheet->height() / 2;
    QTest::mousePress(sheet, Qt::LeftButton, {}, start);
    // Built by hand so that the move carries the left button as held, which is what makes it part
    // of a drag. Local and global positions describe the same point.
    QMouseEvent move(QEvent::MouseMove, QPointF(start + QPoint(0, dy)), QPointF(sheet->mapToGlobal(start + QPoint(0, dy))),
                     Qt::LeftButton, Qt::LeftButton, {});
    QApplication::sendEvent(sheet, &move);
    QTest::mouseRelease(sheet, Qt::LeftButton, {}, start + QPoint(0, dy));
    QVERIFY(sheet->isVisible());
    // close() returns false when the close event is refused, so a request made from code is turned
    // down like one from the user.
    QVERIFY(!sheet->close());
    QVERIFY(sheet->isVisible());
    QVERIFY(!closedWith);

    shell->setBusy(false);
    QTest::keyClick(sheet, Qt::Key_Escape);
    QTRY_VERIFY(closedWith.has_value());
    QCOMPARE(*closedWith, std::optional<int>());
}

// Loading and busy are separate states. Busy hides the loading bar but does not clear loading, so
// the bar returns when busy ends without another setLoading call.
void TstFacturacionEmisionUi::shellOverlayAndLoading()
{
    FacturacionEmisionSheetShell shell(QStringLiteral("Emitir boleta"));
    int taps = 0;
    auto *tap = new QPushButton(QStringLiteral("x"));
    QObject::connect(tap, &QPushButton::clicked, [&] { ++taps; });
    shell.setBody(tap);
    auto *bar = new QPushButton(QStringLiteral("Emitir"));
    shell.setBottomBar(bar);
    shell.resize(390, 600);
    shell.show();
    shell.setLoading(true);
    QVERIFY(shell.loadingBar()->isVisible());
    QSignalSpy busy(&shell, &FacturacionEmisionSheetShell::busyChanged);
    shell.setBusy(true);
    QCOMPARE(busy.count(), 1);
    QVERIFY(!shell.loadingBar()->isVisible());
    QVERIFY(shell.overlay()->isVisible());
    QCOMPARE(shell.overlay()->geometry(), shell.rect());
    QCOMPARE(shell.busyTextView()->text(), QStringLiteral("Procesando…"));
    // The overlay covers the bottom bar too and takes the press.
    QCOMPARE(shell.childAt(bar->mapTo(&shell, bar->rect().center())), shell.overlay());
    // The click is sent to the overlay at the point where the body's button lies. The button must
    // not receive it, so the count stays at 0.
    QTest::mouseClick(shell.overlay(), Qt::LeftButton, {}, tap->mapTo(&shell, tap->rect().center()));
    QCOMPARE(taps, 0);
    // Already busy: only the text changes. busyChanged marks a change of state, so its count
    // remains 1.
    shell.setBusy(true, QStringLiteral("Enviando a SUNAT…"));
    QCOMPARE(busy.count(), 1);
    QCOMPARE(shell.busyTextView()->text(), QStringLiteral("Enviando a SUNAT…"));
    shell.setBusy(false);
    QVERIFY(!shell.overlay()->isVisible());
    QVERIFY(shell.loadingBar()->isVisible());
}

KORVAN_UI_TEST_MAIN(TstFacturacionEmisionUi)

} // namespace tst_facturacion_emision_ui

#include "tst_facturacion_emision_ui.moc"
