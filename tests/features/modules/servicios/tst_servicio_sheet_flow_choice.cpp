/*
 * Checks how a sheet lets the user choose the way a guide is produced, and what happens when a
 * virtual guide lacks required data. The choosers are tested on a bare host widget: a click
 * reports a mode through a callback, and the selection changes only when setSelected() is called.
 * The dialog tests open a sheet through the fixture, start ensureMinimosParaVirtual() as a
 * coroutine, act on the dialog while it is suspended and then run it to its end. A final slot
 * draws the same widgets for snapshots.
 */
#include "features/modules/servicios/ui/servicio_sheet_flow_choice.h"
#include "features/general/ui/modal_panel_route.h"
#include "servicio_sheet_fixture.h"
#include "snapshot.h"
#include "ui_test_main.h"

#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QVBoxLayout>

namespace tst_servicio_sheet_flow_choice {

using namespace servicio_sheet_test;

namespace {

// Polls for up to ten seconds while the event loop runs, which lets a dialog opened from a
// coroutine appear. The single = in the predicate is an assignment, repeated on each poll. A route
// that exists but never becomes visible counts as not found and gives null.
ModalPanelRoute *dialogOf(QWidget &window, const char *name)
{
    ModalPanelRoute *route = nullptr;
    if (!QTest::qWaitFor([&] { return (route = window.findChild<ModalPanelRoute *>(name)) && route->isVisible(); }, 10000))
        return nullptr;
    return route;
}

} // namespace

class TstServicioSheetFlowChoice : public QObject
{
    Q_OBJECT
private slots:
    void missingLabels_data();
    void missingLabels();
    void selectorReportsOnlyNewChoices();
    void gridSharesSelection();
    void minimosCompleteShowNothing();
    void minimosDialog_data();
    void minimosDialog();
    void snapshots();
};

void TstServicioSheetFlowChoice::missingLabels_data()
{
    // The five flags follow the argument order of the function under test: client, executor,
    // freight, driver and main vehicle. The labels must come out in that same order.
    QTest::addColumn<QList<bool>>("present");
    QTest::addColumn<QStringList>("labels");
    QTest::newRow("nada") << QList<bool>{false, false, false, false, false}
                          << QStringList{"Cliente", "Ejecutora", "Flete", "Conductor", "Vehículo principal"};
    QTest::newRow("sin cliente ejecutora flete") << QList<bool>{false, false, false, true, true}
                                                 << QStringList{"Cliente", "Ejecutora", "Flete"};
    QTest::newRow("solo vehiculo") << QList<bool>{true, true, true, true, false} << QStringList{"Vehículo principal"};
    QTest::newRow("completo") << QList<bool>{true, true, true, true, true} << QStringList{};
}

void TstServicioSheetFlowChoice::missingLabels()
{
    QFETCH(QList<bool>, present);
    QFETCH(QStringList, labels);
    // Turns a flag into an id: position 3 present gives 4, an absent one gives nullopt. Adding 1
    // keeps zero out of the ids.
    const auto id = [&](int i) { return present[i] ? std::optional<qint64>(i + 1) : std::nullopt; };
    QCOMPARE(servicioMissingLabelsForVirtualGuia(id(0), id(1), id(2), id(3), id(4)), labels);
}

void TstServicioSheetFlowChoice::selectorReportsOnlyNewChoices()
{
    QWidget host;
    QStringList picked;
    // The row is parented to the host on the stack, which deletes it. The callback collects the
    // reported modes so that their order and number can be checked.
    ServicioFlowChoiceSegmentedButton *row =
        flowChoiceSelector(std::nullopt, &host, [&](const QString &m) { picked.append(m); });
    host.show();
    QCOMPARE(row->segments().size(), 2);
    QCOMPARE(row->segmentButton("automatico")->text(), QStringLiteral("Adjuntar"));
    QCOMPARE(row->segmentButton("virtual")->text(), QStringLiteral("Virtual"));
    // Nothing chosen: no segment shows as selected.
    QVERIFY(!row->segmentButton("automatico")->isChecked());
    QVERIFY(!row->segmentButton("virtual")->isChecked());

    // The click must report the mode and leave the button unchecked; the caller decides whether
    // the choice is accepted and then calls setSelected().
    row->segmentButton("virtual")->click();
    QCOMPARE(picked, QStringList{"virtual"});
    // The look follows the sheet's state, not the click.
    QVERIFY(!row->segmentButton("virtual")->isChecked());
    row->setSelected(QStringLiteral("virtual"));
    QVERIFY(row->segmentButton("virtual")->isChecked());
    // Picking the selected segment again keeps it and reports nothing.
    row->segmentButton("virtual")->click();
    QCOMPARE(picked, QStringList{"virtual"});
    QVERIFY(row->segmentButton("virtual")->isChecked());
    // Busy: the chooser does not react.
    row->setBusy(true);
    QTest::mouseClick(row->segmentButton("automatico"), Qt::LeftButton);
    QCOMPARE(picked, QStringList{"virtual"});
    QVERIFY(!row->segmentButton("automatico")->isEnabled());
    row->setBusy(false);
    // After the busy state ends the same button reports again. The selection is still "virtual",
    // so this counts as a new choice.
    row->segmentButton("automatico")->click();
    QCOMPARE(picked, (QStringList{"virtual", "automatico"}));
    // An empty mode selects nothing.
    row->setSelected(QString());
    QVERIFY(!row->selected());
}

void TstServicioSheetFlowChoice::gridSharesSelection()
{
    QWidget host;
    QStringList picked;
    // The first string of each segment is its mode, the value used to look up the button and
    // passed to the callback; the second is its label.
    const QList<ServicioFlowChoiceSegment> lower{{"grr_sustituta", "Usar GRR", "verified"},
                                                 {"electronica", "Emitir GRT", "cloud_upload"}};
    // The second argument selects a segment of the lower row from the start. The base segments
    // bring "automatico", which is not in the list above.
    ServicioFlowChoiceGrid2x2 *grid = serviciosFlowChoiceSegmentedGrid2x2(
        lower, QStringLiteral("grr_sustituta"), &host, [&](const QString &m) { picked.append(m); },
        serviciosFlowChoiceSegmentosBase());
    host.resize(400, 200);
    host.show();
    QVERIFY(grid->segmentButton("grr_sustituta")->isChecked());
    QVERIFY(!grid->segmentButton("automatico")->isChecked());
    grid->segmentButton("automatico")->click();
    // Reports nothing, because the previous click did not move the selection: grr_sustituta is
    // still the chosen mode until setSelected() runs.
    grid->segmentButton("grr_sustituta")->click();
    QCOMPARE(picked, QStringList{"automatico"});
    // The two rows act as a single choice, so selecting in the upper one has to clear the lower
    // one.
    grid->setSelected(QStringLiteral("automatico"));
    QVERIFY(grid->segmentButton("automatico")->isChecked());
    QVERIFY(!grid->segmentButton("grr_sustituta")->isChecked());
    grid->setBusy(true);
    QVERIFY(!grid->upperRow()->isEnabled() && !grid->lowerRow()->isEnabled());
}

void TstServicioSheetFlowChoice::minimosCompleteShowNothing()
{
    Fixture f;
    f.open(std::nullopt);
    // With an empty list of missing labels the task ends with true at once, without raising the
    // sheet's required-fields flag or creating a dialog.
    const bool ok = runTask(f.sheet->ensureMinimosParaVirtual({}, QStringLiteral("Faltan datos para la guía virtual")));
    QVERIFY(ok);
    QVERIFY(!f.sheet->mostrarRequeridosOperacion());
    QVERIFY(!f.pages.window.findChild<ModalPanelRoute *>("servicioMinimosVirtualDialog"));
}

void TstServicioSheetFlowChoice::minimosDialog_data()
{
    // Each row names the button to press and the tab index the sheet must report afterwards; going
    // to the operation tab means index 5.
    QTest::addColumn<bool>("confirmado");
    QTest::addColumn<QString>("button");
    QTest::addColumn<int>("tab");
    QTest::newRow("ir a operacion") << false << "servicioMinimosVirtualIrOperacion" << 5;
    QTest::newRow("cerrar") << false << "servicioMinimosVirtualCerrar" << 1;
    // A confirmed service has no operation tab: the dialog only closes.
    QTest::newRow("confirmado") << true << "servicioMinimosVirtualIrOperacion" << 0;
}

void TstServicioSheetFlowChoice::minimosDialog()
{
    QFETCH(bool, confirmado);
    QFETCH(QString, button);
    QFETCH(int, tab);
    Fixture f;
    if (confirmado) {
        // The record is given to the fixture before the sheet opens, and waitDetail() has to
        // finish before the sheet's state is examined.
        f.stored(4, "\"estado\":\"confirmado\"");
        f.open(servicioDe(4, "\"estado\":\"confirmado\""));
        f.waitDetail();
    } else {
        f.open(std::nullopt);
    }
    QVERIFY(!f.sheet->mostrarRequeridosOperacion());
    // Neither kind of sheet has any of the five values. Only the first three labels are handed to
    // the dialog, which proves that its text lists what it was given and not what the sheet works
    // out.
    const QStringList missing = f.sheet->missingLabelsForVirtualGuia();
    QCOMPARE(missing.size(), 5);
    // Stays empty until the coroutine finishes, so an unfinished task cannot be mistaken for an
    // answer of false.
    std::optional<bool> result;
    // The lambda is kept in a named variable because its captures live in the closure and not in
    // the coroutine frame. Calling a temporary would leave the suspended coroutine with dangling
    // references.
    auto asking = [&]() -> QCoro::Task<void> {
        QCoro::Task<bool> t = f.sheet->ensureMinimosParaVirtual(missing.mid(0, 3), QStringLiteral("Faltan datos para la guía virtual"));
        result = co_await std::move(t);
    };
    // Runs up to the point where the dialog waits for an answer; the rest happens when runTask()
    // drives it after the click.
    QCoro::Task<void> running = asking();
    ModalPanelRoute *route = dialogOf(f.pages.window, "servicioMinimosVirtualDialog");
    QVERIFY(route);
    // The flag goes up while the dialog is still open, before any button is pressed.
    QVERIFY(f.sheet->mostrarRequeridosOperacion());
    QCOMPARE(route->findChild<QLabel *>("servicioMinimosVirtualDialogTitle")->text(),
             QStringLiteral("Faltan datos para la guía virtual"));
    QCOMPARE(route->findChild<QLabel *>("servicioMinimosVirtualText")->text(),
             QStringLiteral("Completa lo mínimo en la pestaña “Operación” antes de generar:\n- Cliente\n- Ejecutora\n- Flete"));
    route->findChild<QPushButton *>(button)->click();
    runTask(std::move(running));
    // Both buttons answer false, including the one that leads to the operation tab: the data is
    // still missing, so the caller must not go on.
    QCOMPARE(result, std::optional<bool>(false));
    QCOMPARE(f.sheet->currentTab(), tab);
}

void TstServicioSheetFlowChoice::snapshots()
{
    KORVAN_SKIP_UNLESS_SNAPSHOTTING();
    useTheme(false);
    Fixture f;
    f.open(std::nullopt);
    // The task is held and not awaited here, since it cannot finish while the dialog being
    // photographed is open.
    QCoro::Task<bool> asking = f.sheet->ensureMinimosParaVirtual({QStringLiteral("Flete")},
                                                                 QStringLiteral("Falta Flete para Ticket Virtual"));
    ModalPanelRoute *route = dialogOf(f.pages.window, "servicioMinimosVirtualDialog");
    QVERIFY(route);
    QTest::qWait(300);
    saveSnapshot(route, QStringLiteral("servicio_flow_minimos_dialog"));
    // Closing the route lets the suspended task resume; runTask() then sees it through before the
    // fixture goes out of scope.
    route->reject();
    runTask(std::move(asking));

    QWidget host;
    auto *column = new QVBoxLayout(&host);
    // No callback is passed, as nothing is clicked in this part and only the selected look
    // matters.
    column->addWidget(flowChoiceSelector(QStringLiteral("virtual"), &host, {}));
    const QList<ServicioFlowChoiceSegment> lower{{"grr_sustituta", "Usar GRR", "verified"},
                                                 {"electronica", "Emitir GRT", "cloud_upload"}};
    column->addWidget(serviciosFlowChoiceSegmentedGrid2x2(lower, QStringLiteral("electronica"), &host, {},
                                                          serviciosFlowChoiceSegmentosBase()));
    // The stretch takes up the spare height, so the choosers keep their natural size at the top of
    // the image.
    column->addStretch(1);
    host.resize(460, 260);
    host.show();
    QTest::qWait(50);
    saveSnapshot(&host, QStringLiteral("servicio_flow_choosers"));
}

KORVAN_UI_TEST_MAIN(TstServicioSheetFlowChoice)

} // namespace tst_servicio_sheet_flow_choice

#include "tst_servicio_sheet_flow_choice.moc"
