/*
 * Drives the month picker and the bin confirmation as a user would, by clicks, keys, drags and
 * window resizes. The sheet is first tested alone with callbacks that record its answers, then
 * inside the modal layer that the show functions open over a Screen, with results written to a
 * store. Layers delete themselves some time after closing, so tests hold them in QPointers and
 * wait for deletion before going on. A manual clock set to April 2026 before each test fixes the
 * current month and the range of years. The confirmation is a coroutine task, which is run to its
 * end to read the answer.
 */
#include "features/modules/finanzas/finanzas_periodo_store.h"
#include "features/general/ui/tercero_trash_confirm_sheet.h"
#include "features/general/ui/korvan_periodo_picker_dialog.h"
#include "features/general/ui/modal_panel_route.h"
#include "features/general/ui/periodo_selector_sheet.h"
#include "features/general/ui/periodo_wheel.h"

#include "core/time/clock.h"
#include "theme/korvan_style.h"
#include "theme/korvan_theme.h"
#include "widgets/window_resize_watcher.h"

#include "snapshot.h"
#include "task_runner.h"
#include "ui_test_main.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <QTest>
#include <QSignalSpy>

#include <memory>

namespace tst_periodo_selector {

namespace {

void useTheme(bool dark)
{
    const KorvanThemeData theme = dark ? KorvanTheme::korvanThemeDark() : KorvanTheme::korvanThemeLight();
    qApp->setPalette(KorvanTheme::palette(theme));
    qApp->setStyleSheet(KorvanTheme::styleSheet(theme));
    // As the app does: the switch and checkboxes are drawn by the style.
    if (!qobject_cast<KorvanStyle *>(QApplication::style()))
        QApplication::setStyle(new KorvanStyle);
}

// A screen with a month button in its toolbar, the way list screens open the picker.
struct Screen
{
    // The window is exposed before the constructor ends, because the picker takes its place from
    // the anchor's position in a laid-out window.
    explicit Screen(int width, int height = 760)
    {
        window.resize(width, height);
        auto *column = new QVBoxLayout(&window);
        column->setContentsMargins(16, 40, 16, 16);
        auto *title = new QLabel(QStringLiteral("Pagos"), &window);
        column->addWidget(title);
        anchor = new QPushButton(QStringLiteral("Abril 2026"), &window);
        // The height is fixed so that a test can work out the panel's top edge from it: the
        // anchor's top + 40 + a gap of 6.
        anchor->setFixedHeight(40);
        column->addWidget(anchor, 0, Qt::AlignRight);
        column->addStretch(1);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
    }

    QWidget window;
    // A child of the window, deleted along with it.
    QPushButton *anchor = nullptr;
};

// Gives null when no modal widget is open or when the topmost one is of another type, so callers
// verify the result first.
ModalPanelRoute *activeRoute()
{
    return qobject_cast<ModalPanelRoute *>(QApplication::activeModalWidget());
}

// Accepts the null that activeRoute() may return and passes it on.
PeriodoSelectorSheet *sheetOf(ModalPanelRoute *route)
{
    return route ? route->findChild<PeriodoSelectorSheet *>() : nullptr;
}

// The window with the picker layer drawn over it, as the user sees it.
QString snapshotRoute(QWidget *window, ModalPanelRoute *route, const QString &name)
{
    // The modal layer is a window of its own, so grabbing the screen's window leaves it out and it
    // has to be painted on top.
    QPixmap picture = window->grab();
    {
        // The layer is placed by the difference of the two global origins, which holds wherever
        // the windows sit on the desktop. The block ends the painter before the picture is used.
        QPainter painter(&picture);
        painter.drawPixmap(route->mapToGlobal(QPoint(0, 0)) - window->mapToGlobal(QPoint(0, 0)), route->grab());
    }
    auto *label = new QLabel;
    label->setPixmap(picture);
    // The pixmap counts device pixels and the label logical ones: at a ratio of 2, a picture 2560
    // wide gives a label 1280 wide.
    label->resize(picture.size() / picture.devicePixelRatio());
    const QString path = saveSnapshot(label, name);
    delete label;
    return path;
}

// The QPointer turns null once the closed layer is destroyed. The macro runs the event loop
// meanwhile, which a deferred deletion needs, and gives up after ten seconds.
void waitDeleted(const QPointer<ModalPanelRoute> &route)
{
    QTRY_VERIFY_WITH_TIMEOUT(route.isNull(), 10000);
}

// Keeps the last answer from a sheet. An absent value is a valid answer meaning all months, so the
// call count is needed to tell "answered with nothing" from "not answered".
struct Recorder
{
    int calls = 0;
    MesesSeleccion meses;
    std::optional<QString> mes;
};

} // namespace

class TestPeriodoSelector : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void yearWheelReachesCurrentYear();
    void singleMonthSeeding_data();
    void singleMonthSeeding();
    void multiMonthOpening();
    void pendingMonthsAloneAreApplied();
    void addAndRemoveChips();
    void todosButton();
    void acumuladoSwitch();
    void dragMovesAtMostOneItem();
    void multiPickerWritesTheStore();
    void singlePickerClosesWithoutResult();
    void panelPlacement_data();
    void panelPlacement();
    void closedLayersLeaveNoWatcher_data();
    void closedLayersLeaveNoWatcher();
    void trashConfirm_data();
    void trashConfirm();
    void snapshots();

private:
    // A member rather than a local, so it outlives each test that has it installed as the
    // application's clock.
    ManualClock m_clock{QDateTime(QDate(2026, 4, 15), QTime(12, 0), Qt::UTC)};
};

void TestPeriodoSelector::init()
{
    setAppClock(&m_clock);
    // The clock is set again before every test because one of them moves it to 2033. Expected
    // values such as "2026-04" rely on this date.
    m_clock.set(QDateTime(QDate(2026, 4, 15), QTime(12, 0), Qt::UTC));
    useTheme(false);
}

void TestPeriodoSelector::cleanup()
{
    // QtTest runs this even after a failed test, so the next one does not start with a leftover
    // clock.
    setAppClock(nullptr);
}

void TestPeriodoSelector::yearWheelReachesCurrentYear()
{
    QList<int> years = PeriodoSelectorSheet::yearsOnWheel();
    // The wheel runs from the newest year down: 2030 to 2018 is 13 entries. Index 0 is therefore
    // the latest year, not the earliest.
    QCOMPARE(years.first(), 2030);
    QCOMPARE(years.last(), 2018);
    QCOMPARE(years.size(), 13);

    m_clock.set(QDateTime(QDate(2033, 6, 15), QTime(12, 0), Qt::UTC));
    years = PeriodoSelectorSheet::yearsOnWheel();
    // Once the current year is past 2030 the wheel grows at its top to include it, while 2018
    // stays the last entry.
    QCOMPARE(years.first(), 2033);
    QCOMPARE(years.last(), 2018);
    PeriodoSelectorSheet sheet({.mesInicial = QStringLiteral("2032-09")});
    QCOMPARE(sheet.mesRueda(), QStringLiteral("2032-09"));
    // With 2033 at index 0, the year 2032 is at index 1.
    QCOMPARE(sheet.yearWheel()->currentIndex(), 1);
}

void TestPeriodoSelector::singleMonthSeeding_data()
{
    QTest::addColumn<QVariant>("seed");
    QTest::addColumn<QString>("mesRueda");
    // Year and month fall back separately. 2017 is not on the wheel, so the year becomes the
    // current 2026, while the valid month 05 is kept.
    QTest::newRow("year off the wheel") << QVariant("2017-05") << "2026-05";
    // The reverse case: the year 2024 is kept and the impossible month gives way to the current
    // one, 04.
    QTest::newRow("month 13") << QVariant("2024-13") << "2024-04";
    // Text not in the seven-character "yyyy-MM" form is dropped as a whole, so both wheels start
    // on the current month. "2024-5" shows that the month needs two digits.
    QTest::newRow("no dash") << QVariant("202405") << "2026-04";
    QTest::newRow("six characters") << QVariant("2024-5") << "2026-04";
    QTest::newRow("absent") << QVariant() << "2026-04";
    // The shape is right, so the month 07 still counts and just the year falls back.
    QTest::newRow("year not a number") << QVariant("abcd-07") << "2026-07";
    QTest::newRow("after the last year") << QVariant("2031-02") << "2026-02";
    QTest::newRow("plain") << QVariant("2019-11") << "2019-11";
}

void TestPeriodoSelector::singleMonthSeeding()
{
    QFETCH(QVariant, seed);
    QFETCH(QString, mesRueda);
    Recorder rec;
    PeriodoSelectorSheet sheet({.mesInicial = seed.isNull() ? std::nullopt : std::optional<QString>(seed.toString()),
                                .onMesSeleccionado = [&](const std::optional<QString> &m) { ++rec.calls; rec.mes = m; }});
    QCOMPARE(sheet.mesRueda(), mesRueda);
    // The wheels show what the sheet holds.
    QCOMPARE(PeriodoSelectorSheet::yearsOnWheel().at(sheet.yearWheel()->currentIndex()), sheet.selectedYear());
    // Wheel positions count from 0 and months from 1, so January is index 0.
    QCOMPARE(sheet.monthWheel()->currentIndex() + 1, sheet.selectedMonth());
    // Adding months and chips belong to the multi-month mode. In this mode the accessors return
    // null instead of hidden widgets.
    QVERIFY(!sheet.addButton());
    QVERIFY(!sheet.chipStrip());
    sheet.applyButton()->click();
    QCOMPARE(rec.calls, 1);
    // Applying reports the month the wheels show, so a bad seed leaves the sheet already
    // corrected.
    QCOMPARE(rec.mes, std::optional<QString>(mesRueda));
}

void TestPeriodoSelector::multiMonthOpening()
{
    Recorder rec;
    auto onApplied = [&](const MesesSeleccion &m) { ++rec.calls; rec.meses = m; };
    {
        PeriodoSelectorSheet sheet({.multiMes = true, .mesesIniciales = QStringList{"2025-03", "2025-01"}, .onMesesAplicados = onApplied});
        sheet.show();
        // Two or more starting months become pending in the order given, without sorting.
        QCOMPARE(sheet.pending(), (QStringList{"2025-03", "2025-01"}));
        QVERIFY(sheet.chipFor("2025-01") && sheet.chipFor("2025-03"));
        QVERIFY(sheet.chipStrip()->isVisible());
        // The wheels start on "2025-03", which leads the given list, and that month also counts as
        // the last one added.
        QCOMPARE(sheet.mesRueda(), QStringLiteral("2025-03"));
        QCOMPARE(sheet.lastAdded(), std::optional<QString>("2025-03"));
        QVERIFY(!sheet.addButton()->isEnabled()); // the wheels' month is already pending
        sheet.applyButton()->click();
        QCOMPARE(rec.calls, 1);
        // The comparison depends on order, so this also shows that the sheet hands over the months
        // as it holds them.
        QCOMPARE(rec.meses, MesesSeleccion(QStringList{"2025-03", "2025-01"}));
    }
    {
        PeriodoSelectorSheet sheet({.multiMes = true, .mesesIniciales = QStringList{"2025-07"}, .onMesesAplicados = onApplied});
        sheet.show();
        // A single starting month is shown on the wheels but is not pending. It can thus be
        // changed by turning a wheel, with no chip to remove first.
        QVERIFY(sheet.pending().isEmpty());
        QVERIFY(!sheet.chipStrip()->isVisible());
        QCOMPARE(sheet.mesRueda(), QStringLiteral("2025-07"));
        sheet.applyButton()->click();
        QCOMPARE(rec.meses, MesesSeleccion(QStringList{"2025-07"}));
        // Index 8 is September. With nothing pending the answer follows the wheels, so the new
        // month replaces July instead of joining it.
        sheet.monthWheel()->setCurrentIndex(8);
        sheet.applyButton()->click();
        QCOMPARE(rec.meses, MesesSeleccion(QStringList{"2025-09"}));
    }
    {
        // All months: the wheels start on the current month with nothing pending.
        PeriodoSelectorSheet sheet({.multiMes = true, .mesesIniciales = std::nullopt, .onMesesAplicados = onApplied});
        QVERIFY(sheet.pending().isEmpty());
        QCOMPARE(sheet.mesRueda(), QStringLiteral("2026-04"));
    }
}

void TestPeriodoSelector::pendingMonthsAloneAreApplied()
{
    Recorder rec;
    PeriodoSelectorSheet sheet({.multiMes = true, .mesesIniciales = QStringList{"2025-01", "2025-03"},
                                .onMesesAplicados = [&](const MesesSeleccion &m) { rec.meses = m; }});
    // Index 4 is May and the year stays at 2025, so the wheels now show a month that has not been
    // added.
    sheet.monthWheel()->setCurrentIndex(4);
    QCOMPARE(sheet.mesRueda(), QStringLiteral("2025-05"));
    QVERIFY(sheet.addButton()->isEnabled());
    sheet.applyButton()->click();
    // May is left out: once months are pending, the position of the wheels is ignored unless "+"
    // adds it.
    QCOMPARE(rec.meses, MesesSeleccion(QStringList{"2025-01", "2025-03"}));
}

void TestPeriodoSelector::addAndRemoveChips()
{
    Recorder rec;
    PeriodoSelectorSheet sheet({.multiMes = true, .mesesIniciales = QStringList{"2026-02"},
                                .onMesesAplicados = [&](const MesesSeleccion &m) { rec.meses = m; }});
    sheet.resize(360, sheet.sizeHint().height());
    sheet.show();
    QVERIFY(QTest::qWaitForWindowExposed(&sheet));
    // The starting month is on the wheels but not pending, so the first click adds it.
    sheet.addButton()->click();
    QVERIFY(!sheet.addButton()->isEnabled()); // a check mark now
    // A disabled button ignores click(), so February cannot be entered twice.
    sheet.addButton()->click();
    QCOMPARE(sheet.pending(), QStringList{"2026-02"});
    sheet.monthWheel()->setCurrentIndex(0);
    QVERIFY(sheet.addButton()->isEnabled());
    sheet.addButton()->click();
    // Index 0 is January, and the last added month is simply the newest addition, not the latest
    // in the calendar.
    QCOMPARE(sheet.lastAdded(), std::optional<QString>("2026-01"));
    QVERIFY(sheet.chipStrip()->isVisible());
    QCOMPARE(sheet.chipFor("2026-01")->findChild<QLabel *>()->text(), QStringLiteral("Ene 2026"));
    // Chips are sorted whatever the order they were added in.
    QLayout *row = sheet.chipStrip()->widget()->layout();
    // The position in the strip's layout gives the visual order: January stands before February
    // although it was added second.
    QVERIFY(row->indexOf(sheet.chipFor("2026-01")) < row->indexOf(sheet.chipFor("2026-02")));

    sheet.chipCloseButton("2026-01")->click();
    // Removing the month that was added last clears this marker. It does not move back to
    // February.
    QCOMPARE(sheet.lastAdded(), std::nullopt);
    QVERIFY(sheet.addButton()->isEnabled()); // the wheels are on 2026-01 again
    sheet.chipCloseButton("2026-02")->click();
    QVERIFY(sheet.pending().isEmpty());
    QVERIFY(!sheet.chipStrip()->isVisible());
    sheet.applyButton()->click();
    // With both chips gone the sheet falls back to the wheels, which still stand on January.
    QCOMPARE(rec.meses, MesesSeleccion(QStringList{"2026-01"}));
}

void TestPeriodoSelector::todosButton()
{
    Recorder rec;
    auto onMes = [&](const std::optional<QString> &m) { ++rec.calls; rec.mes = m; };
    {
        PeriodoSelectorSheet sheet({.mesInicial = QStringLiteral("2025-06"), .onMesSeleccionado = onMes,
                                    .permitirTodos = true, .todosCodificaAnio = true});
        sheet.todosButton()->click();
        // With the year encoded, "all" becomes the wheel's year with month 00, so the answer still
        // says which year was meant.
        QCOMPARE(rec.mes, std::optional<QString>("2025-00"));
    }
    {
        PeriodoSelectorSheet sheet({.mesInicial = QStringLiteral("2025-06"), .onMesSeleccionado = onMes, .permitirTodos = true});
        sheet.todosButton()->click();
        // The recorder is shared between these blocks. The count of 2 proves that the callback ran
        // again, and so that the absent value is an answer.
        QCOMPARE(rec.calls, 2);
        QCOMPARE(rec.mes, std::nullopt);
    }
    {
        PeriodoSelectorSheet sheet({.onMesSeleccionado = onMes});
        // The button is not created unless the options ask for it.
        QVERIFY(!sheet.todosButton());
    }
    {
        // An absent set is also the recorder's starting value, so a separate flag has to prove
        // that the callback ran.
        bool applied = false;
        PeriodoSelectorSheet sheet({.permitirTodos = true, .multiMes = true, .mesesIniciales = QStringList{"2025-01", "2025-02"},
                                    .onMesesAplicados = [&](const MesesSeleccion &m) { applied = true; rec.meses = m; }});
        sheet.todosButton()->click();
        QVERIFY(applied);
        QCOMPARE(rec.meses, std::nullopt);
    }
}

void TestPeriodoSelector::acumuladoSwitch()
{
    QList<bool> toggles;
    int closes = 0;
    int results = 0;
    PeriodoSelectorSheet sheet({.onMesSeleccionado = [&](const std::optional<QString> &) { ++results; },
                                .onCerrar = [&] { ++closes; },
                                .showVistaAcumuladaToggle = true, .vistaAcumulada = true,
                                .onVistaAcumuladaChanged = [&](bool on) { toggles.append(on); }});
    // The toggle takes the place of the close button: a sheet with the switch has none.
    QVERIFY(!sheet.closeButton());
    QVERIFY(sheet.acumuladoSwitch()->isChecked());
    sheet.acumuladoSwitch()->click();
    sheet.acumuladoSwitch()->click();
    // The switch starts on, so two clicks report off and then on. Each flip is reported at once,
    // without closing the sheet or delivering a month.
    QCOMPARE(toggles, (QList<bool>{false, true}));
    QCOMPARE(closes, 0);
    QCOMPARE(results, 0);

    PeriodoSelectorSheet plain({.onCerrar = [&] { ++closes; }});
    QVERIFY(!plain.acumuladoSwitch());
    QCOMPARE(plain.closeButton()->toolTip(), QStringLiteral("Cerrar"));
    // The second sheet shares the counter, which was still 0, so exactly this click brings it to
    // 1.
    plain.closeButton()->click();
    QCOMPARE(closes, 1);
}

void TestPeriodoSelector::dragMovesAtMostOneItem()
{
    // One update may move the wheel by one item height at most, in either direction. Shorter moves
    // such as -20 pass unchanged.
    QCOMPARE(periodoWheelDragStep(130, 42), 42.0);
    QCOMPARE(periodoWheelDragStep(-130, 42), -42.0);
    QCOMPARE(periodoWheelDragStep(-20, 42), -20.0);

    PeriodoSelectorSheet sheet({.mesInicial = QStringLiteral("2026-06")});
    sheet.show();
    QVERIFY(QTest::qWaitForWindowExposed(&sheet));
    PeriodoWheel *wheel = sheet.monthWheel();
    const double h = wheel->itemHeight();
    const double start = wheel->scrollOffset();
    // June is index 5, so the wheel rests at five item heights.
    QCOMPARE(start, 5 * h);
    const QPointF from(wheel->width() / 2.0, wheel->height() / 2.0);
    // Events go straight to the wheel and are handled before sendEvent returns, so the offset can
    // be read on the next line.
    auto send = [wheel](QEvent::Type type, QPointF at, Qt::MouseButton button, Qt::MouseButtons buttons) {
        QMouseEvent event(type, at, wheel->mapToGlobal(at), button, buttons, Qt::NoModifier);
        QApplication::sendEvent(wheel, &event);
    };
    send(QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
    // A fast upward drag of five items in one update moves the wheel by one item.
    send(QEvent::MouseMove, from - QPointF(0, 5 * h), Qt::NoButton, Qt::LeftButton);
    QCOMPARE(wheel->scrollOffset(), start + h);
    QCOMPARE(sheet.selectedMonth(), 7); // reported during the drag
    // Ten pixels more are measured from the previous event, not from the point where the drag
    // began. The four items cut off before are therefore not caught up, and the offset grows by
    // just 10.
    send(QEvent::MouseMove, from - QPointF(0, 5 * h + 10), Qt::NoButton, Qt::LeftButton);
    QCOMPARE(wheel->scrollOffset(), start + h + 10);
    QTest::qWait(150); // a pause before letting go: no fling
    send(QEvent::MouseButtonRelease, from - QPointF(0, 5 * h + 10), Qt::LeftButton, Qt::NoButton);
    // Ten pixels are less than half an item, so the wheel settles back on the nearer one, July.
    QTRY_COMPARE(wheel->scrollOffset(), start + h);
    QCOMPARE(sheet.mesRueda(), QStringLiteral("2026-07"));
}

void TestPeriodoSelector::multiPickerWritesTheStore()
{
    Screen screen(1280);
    FinanzasPeriodoStore store;
    // Stored before the spy exists, so this first change is not counted below.
    store.setMesesMultiPara("fina_pagos", QStringList{"2026-03"});
    QSignalSpy changed(&store, &FinanzasPeriodoStore::changed);
    // Each opening reads the store afresh and writes the answer back, so what the next opening
    // shows proves what the previous one stored.
    auto open = [&] {
        return QPointer<ModalPanelRoute>(showKorvanPeriodoPickerMultiDialog(
            &screen.window, screen.anchor, store.mesesMultiYyyyMmPara("fina_pagos"),
            [&](const MesesSeleccion &m) { store.setMesesMultiPara("fina_pagos", m); }));
    };

    // A set of months: the starting month, one more added with "+".
    QPointer<ModalPanelRoute> route = open();
    QVERIFY(route);
    QCOMPARE(activeRoute(), route.data());
    PeriodoSelectorSheet *sheet = sheetOf(route);
    QCOMPARE(sheet->mesRueda(), QStringLiteral("2026-03"));
    QVERIFY(sheet->todosButton());
    // March, the starting month, is on the wheels but not pending yet. It needs its own click, or
    // January alone would be applied.
    sheet->addButton()->click();
    sheet->monthWheel()->setCurrentIndex(0);
    sheet->addButton()->click();
    sheet->applyButton()->click();
    waitDeleted(route);
    // One change for the whole set: adding months inside the sheet does not touch the store until
    // it is applied.
    QCOMPARE(changed.count(), 1);
    // March was added first, yet the store gives the months back in calendar order.
    QCOMPARE(store.mesesMultiYyyyMmPara("fina_pagos"), MesesSeleccion(QStringList{"2026-01", "2026-03"}));
    QCOMPARE(periodoFiltroLabel(store.mesesMultiYyyyMmPara("fina_pagos")), QStringLiteral("2 meses"));

    // Reopened with the scope's set: both months are chips.
    route = open();
    sheet = sheetOf(route);
    QCOMPARE(sheet->pending(), (QStringList{"2026-01", "2026-03"}));
    // A single month replaces them.
    sheet->chipCloseButton("2026-01")->click();
    sheet->chipCloseButton("2026-03")->click();
    // The year is looked up because the wheel runs downwards: with 2030 on top, 2025 is at index
    // 5.
    sheet->yearWheel()->setCurrentIndex(PeriodoSelectorSheet::yearsOnWheel().indexOf(2025));
    // Index 10 is November. No month is pending any more, so the wheels decide.
    sheet->monthWheel()->setCurrentIndex(10);
    sheet->applyButton()->click();
    waitDeleted(route);
    QCOMPARE(store.mesesMultiYyyyMmPara("fina_pagos"), MesesSeleccion(QStringList{"2025-11"}));
    // When the stored set has one month, the single-month reading of the same scope returns it.
    QCOMPARE(store.mesYyyyMmPara("fina_pagos"), std::optional<QString>("2025-11"));

    // "Todos" stores all months.
    route = open();
    sheetOf(route)->todosButton()->click();
    waitDeleted(route);
    QCOMPARE(store.mesesMultiYyyyMmPara("fina_pagos"), std::nullopt);
    QCOMPARE(periodoFiltroStoreKey(store.mesesMultiYyyyMmPara("fina_pagos")), QStringLiteral("all"));
    // Three applied answers so far: a set, a single month and all months. The count stays at 3
    // through the two dismissals that follow.
    QCOMPARE(changed.count(), 3);

    // Tapping the dimmed area closes without a result.
    route = open();
    // Waits until the panel hangs below the button, 40 high plus a gap of 6, so that the click
    // lands beside it. A panel 360 wide in a window of 1280 starts at x = 460, far from x = 8.
    QTRY_COMPARE(route->panel()->geometry().top(), screen.anchor->mapTo(&screen.window, QPoint(0, 0)).y() + 40 + 6);
    QTest::mouseClick(route.data(), Qt::LeftButton, {}, QPoint(8, 700));
    waitDeleted(route);
    // And so does Escape.
    route = open();
    QTest::keyClick(route.data(), Qt::Key_Escape);
    waitDeleted(route);
    QCOMPARE(changed.count(), 3);
    QCOMPARE(store.mesesMultiYyyyMmPara("fina_pagos"), std::nullopt);
}

void TestPeriodoSelector::singlePickerClosesWithoutResult()
{
    Screen screen(1280);
    FinanzasPeriodoStore store;
    QList<std::optional<QString>> results;
    QList<bool> toggles;
    // The answer is both collected and stored, so the list shows how often the picker answered and
    // the next opening starts from the stored month.
    auto open = [&](bool permitirTodos, KorvanPeriodoPickerOptions options = {}) {
        return QPointer<ModalPanelRoute>(showKorvanPeriodoPickerDialog(
            &screen.window, screen.anchor, store.mesYyyyMmRequeridoPara("stag_renta_ejercicio"),
            [&](const std::optional<QString> &m) {
                // The panel is still open when the result arrives.
                QVERIFY(activeRoute());
                results.append(m);
                store.setMesPara("stag_renta_ejercicio", m);
            },
            permitirTodos, std::move(options)));
    };

    QPointer<ModalPanelRoute> route = open(false);
    QVERIFY(!sheetOf(route)->todosButton());
    sheetOf(route)->closeButton()->click();
    waitDeleted(route);
    // The close button ends the picker without calling the result callback, so the store is
    // untouched too.
    QVERIFY(results.isEmpty());

    route = open(true, {.todosCodificaAnio = true, .showVistaAcumuladaToggle = true,
                        .onVistaAcumuladaChanged = [&](bool on) { toggles.append(on); }});
    PeriodoSelectorSheet *sheet = sheetOf(route);
    QVERIFY(!sheet->closeButton());
    sheet->acumuladoSwitch()->click();
    // The options leave the switch off, so one click turns it on.
    QCOMPARE(toggles, QList<bool>{true});
    QVERIFY(!route.isNull() && route->isVisible()); // the switch leaves it open
    // The wheel's year goes into the encoded answer: 2025 gives "2025-00", whatever the month
    // wheel shows.
    sheet->yearWheel()->setCurrentIndex(PeriodoSelectorSheet::yearsOnWheel().indexOf(2025));
    sheet->todosButton()->click();
    waitDeleted(route);
    QCOMPARE(results, (QList<std::optional<QString>>{QStringLiteral("2025-00")}));

    route = open(true);
    // Only the month wheel is turned, to February. The year 2025 in the answer comes from what the
    // previous round stored.
    sheetOf(route)->monthWheel()->setCurrentIndex(1);
    sheetOf(route)->applyButton()->click();
    waitDeleted(route);
    QCOMPARE(results.last(), std::optional<QString>("2025-02"));
    QCOMPARE(store.mesYyyyMmPara("stag_renta_ejercicio"), std::optional<QString>("2025-02"));
}

void TestPeriodoSelector::panelPlacement_data()
{
    QTest::addColumn<int>("windowWidth");
    QTest::addColumn<bool>("anchorShown");
    QTest::addColumn<int>("panelWidth");
    QTest::addColumn<int>("itemHeight");
    // The panel is centred: (1280 - 360) / 2 = 460 from the left here, and (500 - 320) / 2 = 90 in
    // the narrow row.
    QTest::newRow("wide") << 1280 << true << 360 << 42;
    QTest::newRow("narrow") << 500 << true << 320 << 32;
    QTest::newRow("hidden anchor") << 1280 << false << 360 << 42;
    // A window of 300 cannot hold the narrow panel's 320, so the panel shrinks to the window and
    // starts at x = 0.
    QTest::newRow("narrower than the panel") << 300 << true << 300 << 32;
}

void TestPeriodoSelector::panelPlacement()
{
    QFETCH(int, windowWidth);
    QFETCH(bool, anchorShown);
    QFETCH(int, panelWidth);
    QFETCH(int, itemHeight);
    Screen screen(windowWidth);
    if (!anchorShown)
        screen.anchor->hide();
    QPointer<ModalPanelRoute> route = showKorvanPeriodoPickerDialog(&screen.window, screen.anchor, QStringLiteral("2026-04"), {}, true);
    const QRect panel = route->panel()->geometry();
    QCOMPARE(panel.width(), panelWidth);
    QCOMPARE(panel.left(), (windowWidth - panelWidth) / 2);
    // The panel hangs 6 below the anchor. A hidden anchor gives no usable place, and the top is
    // then fixed at 120.
    const int expectedTop = anchorShown ? screen.anchor->mapTo(&screen.window, QPoint(0, 0)).y() + screen.anchor->height() + 6 : 120;
    QCOMPARE(panel.top(), expectedTop);
    QCOMPARE(sheetOf(route)->monthWheel()->itemHeight(), itemHeight);
    // The panel must not be lower than the sheet's minimum height, or the sheet's contents would
    // be squeezed.
    QVERIFY(panel.height() >= sheetOf(route)->minimumSizeHint().height());
    route->reject();
    waitDeleted(route);
}

void TestPeriodoSelector::closedLayersLeaveNoWatcher_data()
{
    QTest::addColumn<bool>("trashConfirmation");
    QTest::newRow("month picker") << false;
    QTest::newRow("bin confirmation") << true;
}

// A layer over the window follows its resizes while open; once closed, a
// resize must not reach it, and no watcher stays behind on the screen.
void TestPeriodoSelector::closedLayersLeaveNoWatcher()
{
    QFETCH(bool, trashConfirmation);
    Screen screen(1280);
    // The window may have watchers of its own, so the count is compared with this starting value
    // and not with zero.
    const qsizetype watchersBefore = screen.window.findChildren<WindowResizeWatcher *>().size();
    for (int round = 0; round < 2; ++round) {
        // Filled in the confirmation case alone. The task has to be kept while its dialog is open,
        // and its answer is read after closing.
        std::optional<QCoro::Task<bool>> asking;
        QPointer<ModalPanelRoute> route;
        if (trashConfirmation) {
            asking.emplace(showTerceroTrashConfirmSheet(&screen.window, QStringLiteral("¿Eliminar?")));
            route = activeRoute();
        } else {
            route = showKorvanPeriodoPickerDialog(&screen.window, screen.anchor, QStringLiteral("2026-04"), {}, true);
        }
        QVERIFY(route);
        // The widths differ per round, 1100 and then 1140, so the layer has to follow a real
        // change each time.
        screen.window.resize(1100 + 40 * round, 700);
        QTRY_COMPARE(route->width(), 1100 + 40 * round);
        route->reject();
        // The layer must be gone before the next resize, which is there to show that nothing still
        // reacts on its behalf.
        waitDeleted(route);
        if (asking)
            QVERIFY(!test_support::runTask(std::move(*asking)));
        // A watcher left behind would fire here, after its layer was deleted. Two rounds would
        // also make leftovers add up in the final count.
        screen.window.resize(900 + 40 * round, 640);
        QCoreApplication::processEvents();
    }
    QCOMPARE(screen.window.findChildren<WindowResizeWatcher *>().size(), watchersBefore);
}

void TestPeriodoSelector::trashConfirm_data()
{
    QTest::addColumn<QString>("answer");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("confirm") << "confirm" << true;
    QTest::newRow("tap outside") << "outside" << false;
    QTest::newRow("cancel") << "cancel" << false;
    QTest::newRow("escape") << "escape" << false;
    QTest::newRow("window goes") << "window" << false;
}

// The confirmation is awaited: the call returns with the dialog open (no
// event loop of its own runs inside the caller's coroutine), and the task
// ends with the answer.
void TestPeriodoSelector::trashConfirm()
{
    QFETCH(QString, answer);
    QFETCH(bool, accepted);
    // Held by pointer so that the "window goes" case can destroy the screen while the question is
    // still open.
    auto screen = std::make_unique<Screen>(1280);
    const QString message = QStringLiteral("¿Enviar a la papelera? El registro se ocultará de la lista. Podrás reactivarlo cuando quieras.");
    // The "cancel" row also passes its own title and button text, while the other rows check the
    // default wording.
    const bool custom = answer == QLatin1String("cancel");
    QCoro::Task<bool> asking = custom ? showTerceroTrashConfirmSheet(&screen->window, QStringLiteral("¿Eliminar cuenta BCP PEN?"),
                                                                     QStringLiteral("Eliminar cuenta"), QStringLiteral("Eliminar"))
                                      : showTerceroTrashConfirmSheet(&screen->window, message);
    // The task is suspended, waiting for an answer, and the dialog is already open at this point.
    QVERIFY(!asking.isReady());
    ModalPanelRoute *route = activeRoute();
    QVERIFY(route);
    QVERIFY(route->isVisible());
    QCOMPARE(route->findChildren<QPushButton *>().size(), 2);
    auto *confirm = route->findChild<QPushButton *>(QStringLiteral("terceroTrashConfirm"));
    // The title is the second label in the order in which findChildren lists them, so putting
    // another label before it would break this check.
    QCOMPARE(route->findChildren<QLabel *>().at(1)->text(), custom ? QStringLiteral("Eliminar cuenta") : QStringLiteral("Enviar a papelera"));
    QCOMPARE(confirm->text(), custom ? QStringLiteral("Eliminar") : QStringLiteral("Enviar a papelera"));
    if (answer == QLatin1String("confirm")) {
        // Taken before the click, because answering closes the dialog.
        saveSnapshot(route->panel(), QStringLiteral("trash_confirm_light"));
        confirm->click();
    } else if (answer == QLatin1String("outside")) {
        QTest::mouseClick(route, Qt::LeftButton, {}, QPoint(4, 4));
    } else if (answer == QLatin1String("cancel")) {
        route->findChild<QPushButton *>(QStringLiteral("terceroTrashCancel"))->click();
    } else if (answer == QLatin1String("escape")) {
        QTest::keyClick(route, Qt::Key_Escape);
    } else {
        // Destroying the window takes the dialog with it. The waiting task must still finish, and
        // it counts as a refusal.
        screen.reset();
    }
    // Runs the event loop until the task ends. The task is moved in, so it cannot be used
    // afterwards.
    QCOMPARE(test_support::runTask(std::move(asking)), accepted);
}

void TestPeriodoSelector::snapshots()
{
    if (qEnvironmentVariableIsEmpty("KORVAN_SNAPSHOT_DIR"))
        QSKIP("KORVAN_SNAPSHOT_DIR not set");
    for (const bool dark : {false, true}) {
        useTheme(dark);
        const QString theme = dark ? QStringLiteral("dark") : QStringLiteral("light");
        // One width in the picker's narrow layout and one in its wide layout.
        for (const int width : {390, 1280}) {
            Screen screen(width);
            const QString size = QString::number(width);
            // Three starting months, so the picture shows a filled chip strip. No answer is
            // wanted, so the callback is left empty.
            QPointer<ModalPanelRoute> route = showKorvanPeriodoPickerMultiDialog(
                &screen.window, screen.anchor, QStringList{"2025-11", "2026-01", "2026-03"}, {});
            // Gives the layer time to settle, so the picture does not catch it halfway.
            test_support::processEventsFor(350);
            QVERIFY(!snapshotRoute(&screen.window, route, QStringLiteral("periodo_multi_%1_%2").arg(theme, size)).isEmpty());
            route->reject();
            // Waits for the first layer to go before the second one opens over the same screen.
            waitDeleted(route);

            route = showKorvanPeriodoPickerDialog(&screen.window, screen.anchor, QStringLiteral("2025-09"), {}, true,
                                                  {.todosCodificaAnio = true, .showVistaAcumuladaToggle = true, .vistaAcumulada = true});
            test_support::processEventsFor(250);
            QVERIFY(!snapshotRoute(&screen.window, route, QStringLiteral("periodo_single_%1_%2").arg(theme, size)).isEmpty());
            route->reject();
            waitDeleted(route);
        }
        Screen screen(390);
        QCoro::Task<bool> asking = showTerceroTrashConfirmSheet(
            &screen.window, QStringLiteral("¿Enviar a la papelera? El registro se ocultará de la lista. Podrás reactivarlo cuando quieras."));
        QPointer<ModalPanelRoute> route = activeRoute();
        QVERIFY(route);
        test_support::processEventsFor(100);
        snapshotRoute(&screen.window, route, QStringLiteral("trash_confirm_%1_390").arg(theme));
        route->reject();
        // Rejecting the dialog answers false. The task is run to its end here, while the screen it
        // belongs to still exists.
        QVERIFY(!test_support::runTask(std::move(asking)));
    }
    // The theme is set on the application, so the light one is put back after the dark round.
    useTheme(false);
}

KORVAN_UI_TEST_MAIN(TestPeriodoSelector)

} // namespace tst_periodo_selector

#include "tst_periodo_selector.moc"
