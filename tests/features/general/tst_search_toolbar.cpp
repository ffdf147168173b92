/*
 * Drives an expandable search toolbar, the list search bar built around it and a period button's
 * label through real windows on both sides of the 720 pixel breakpoint. On narrow windows a tap
 * moves the one text field into a layer over the row, and closing moves it back; on wide ones it
 * stays in place. Callbacks append to a string list, so the checks cover how often and in which
 * order the owner is told. Opening, focus and resizing need a turn of the event loop, so tests
 * process events or poll before they look.
 */
#include "features/general/ui/expandable_search_toolbar.h"
#include "features/general/ui/module_data_list_search_bar.h"
#include "features/general/ui/periodo_boton.h"
#include "theme/korvan_theme.h"

#include "snapshot.h"
#include "ui_test_main.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>
#include <QTest>

namespace tst_search_toolbar {

namespace {

// Changes the palette and style sheet of the whole application, so it also affects windows that
// already exist and lasts until it is called again.
void useTheme(bool dark)
{
    const KorvanThemeData theme = dark ? KorvanTheme::korvanThemeDark() : KorvanTheme::korvanThemeLight();
    qApp->setPalette(KorvanTheme::palette(theme));
    qApp->setStyleSheet(KorvanTheme::styleSheet(theme));
}

// A window of the given width with a toolbar whose callbacks write to `calls`.
struct ToolbarWindow
{
    // Puts the toolbar above a second button, which serves as another place for the focus. A null
    // expandedHint leaves the toolbar with its short hint only. The callbacks hold this, so the
    // object must stay alive and in place while its widgets can still report.
    ToolbarWindow(int width, bool framed, std::optional<QString> expandedHint = QStringLiteral("Buscar cuenta, expediente o detalle..."),
                  bool hideActionsWhileFocused = false)
    {
        // Sized before it is shown, so the toolbar's first layout is already on the intended side
        // of the breakpoint.
        top.resize(width, 300);
        auto *column = new QVBoxLayout(&top);
        controller = new QLineEdit;
        action = new QPushButton(QStringLiteral("Periodo"));
        other = new QPushButton(QStringLiteral("Otro"));
        toolbar = new ExpandableSearchToolbar({.controller = controller,
                                               .onSearchSubmit = [this] { calls << QStringLiteral("submit"); },
                                               .onChanged = [this](const QString &t) { calls << QStringLiteral("changed:") + t; },
                                               .hintText = QStringLiteral("Buscar..."),
                                               .expandedHintText = expandedHint,
                                               .actions = {action},
                                               .compactBreakpoint = 720,
                                               .barHeight = 48,
                                               .actionsGap = 12,
                                               .padding = QMargins(),
                                               .framed = framed,
                                               .hideActionsWhileFocused = hideActionsWhileFocused});
        column->addWidget(toolbar);
        column->addWidget(other);
        column->addStretch();
        top.show();
    }
    // Parent of the toolbar and the second button, which are deleted along with it; the pointers
    // below must not be deleted by hand.
    QWidget top;
    QLineEdit *controller;
    QPushButton *action;
    QPushButton *other;
    ExpandableSearchToolbar *toolbar;
    // Reports in the order they came. The "changed:" prefix keeps an empty text visible as an
    // entry of its own.
    QStringList calls;
};

} // namespace

class TestSearchToolbar : public QObject
{
    Q_OBJECT

private slots:
    // Runs after every test row, even a failed one, so a dark theme never leaks into the next.
    void cleanup() { useTheme(false); }
    void layoutFollowsWindowWidth_data();
    void layoutFollowsWindowWidth();
    void typingAndEnter_data();
    void typingAndEnter();
    void openAndClose_data();
    void openAndClose();
    void previewHint_data();
    void previewHint();
    void widenWhileOpened();
    void hideActionsWhileFocused_data();
    void hideActionsWhileFocused();
    void searchBarSwitch_data();
    void searchBarSwitch();
    void searchBarClearButton();
    void searchBarNarrowToolbar();
    void periodoTextoEnEspacio_data();
    void periodoTextoEnEspacio();
    void framedBoxRepaintsWhatChanged_data();
    void framedBoxRepaintsWhatChanged();
    void gallery_data();
    void gallery();
};

void TestSearchToolbar::layoutFollowsWindowWidth_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<bool>("compact");
    QTest::newRow("390") << 390 << true;
    QTest::newRow("719") << 719 << true;
    // The boundary belongs to the wide side: 719 is compact, 720 is not.
    QTest::newRow("720: the breakpoint is wide") << 720 << false;
    QTest::newRow("1280") << 1280 << false;
}

void TestSearchToolbar::layoutFollowsWindowWidth()
{
    QFETCH(int, width);
    QFETCH(bool, compact);
    // Built in a window on the other side of the breakpoint, then resized.
    ToolbarWindow w(compact ? 1000 : 500, true);
    QVERIFY(QTest::qWaitForWindowExposed(&w.top));
    w.top.resize(width, 300);
    QCoreApplication::processEvents();
    QCOMPARE(w.toolbar->isCompactLayout(), compact);
    QCOMPARE(w.controller->placeholderText(), QStringLiteral("Buscar..."));
    // The 48 is the barHeight given in ToolbarWindow; the compact cell is 52 high whatever was
    // asked for.
    QCOMPARE(w.toolbar->compactCell()->height(), compact ? 52 : 48);
    QVERIFY(w.action->isVisible());
    // The gap before the actions: 10 on narrow windows, the owner's on wide ones.
    const int gap = w.action->geometry().left() - (w.toolbar->compactCell()->geometry().right() + 1);
    // QRect::right() is the last pixel inside the rectangle, hence the 1 added above: a cell
    // ending at pixel 299 and an action starting at 310 are 10 apart.
    QCOMPARE(gap, compact ? 10 : 12);
    if (!compact)
        QVERIFY(w.toolbar->compactCell()->width() >= 220);
}

void TestSearchToolbar::typingAndEnter_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<bool>("opened");
    QTest::newRow("wide") << 1280 << false;
    QTest::newRow("narrow, compact field") << 390 << false;
    QTest::newRow("narrow, opened") << 390 << true;
}

void TestSearchToolbar::typingAndEnter()
{
    QFETCH(int, width);
    QFETCH(bool, opened);
    ToolbarWindow w(width, true);
    QVERIFY(QTest::qWaitForWindowExposed(&w.top));
    if (opened) {
        // A tap only asks for the opening, which follows in a later turn of the event loop, so the
        // state is polled.
        QTest::mouseClick(w.controller, Qt::LeftButton);
        QTRY_VERIFY(w.toolbar->isSearchOpened());
    }
    // Also covers the narrow row that was not tapped: focus and typing alone do not open the
    // search, as the last check of this test shows.
    w.controller->setFocus();
    QTest::keyClicks(w.controller, QStringLiteral("ab"));
    // One report per change, at once.
    QCOMPARE(w.calls, QStringList({QStringLiteral("changed:a"), QStringLiteral("changed:ab")}));
    QTest::keyClick(w.controller, Qt::Key_Return);
    QCOMPARE(w.calls.last(), QStringLiteral("submit"));
    // Enter added the submit and no further change report. The list started empty after the
    // optional opening, so opening reports nothing either.
    QCOMPARE(w.calls.size(), 3);
    // Enter keeps the text and the opened state.
    QCOMPARE(w.controller->text(), QStringLiteral("ab"));
    QCOMPARE(w.toolbar->isSearchOpened(), opened);
}

void TestSearchToolbar::openAndClose_data()
{
    QTest::addColumn<bool>("framed");
    QTest::newRow("framed") << true;
    QTest::newRow("not framed") << false;
}

void TestSearchToolbar::openAndClose()
{
    QFETCH(bool, framed);
    ToolbarWindow w(390, framed);
    QVERIFY(QTest::qWaitForWindowExposed(&w.top));
    // Filled in while closed, to show that the text survives the move into the layer.
    w.controller->setText(QStringLiteral("abc"));
    QVERIFY(!w.toolbar->expandedLayer()->isVisible());

    QTest::mouseClick(w.controller, Qt::LeftButton);
    // Opened after the frame, not during the tap.
    QVERIFY(!w.toolbar->isSearchOpened());
    QCoreApplication::processEvents();
    QVERIFY(w.toolbar->isSearchOpened());
    QWidget *layer = w.toolbar->expandedLayer();
    QVERIFY(layer->isVisible());
    // The field itself changes parent; there is no second one for the layer. Pointers to the
    // controller stay valid, and its text and signals carry over.
    QVERIFY(layer->isAncestorOf(w.controller));
    QCOMPARE(w.controller->text(), QStringLiteral("abc"));
    QCOMPARE(w.controller->placeholderText(), QStringLiteral("Buscar cuenta, expediente o detalle..."));
    QTRY_VERIFY(w.controller->hasFocus());
    // The layer covers the whole row, the actions included.
    QVERIFY(layer->geometry().contains(w.action->geometry().translated(w.action->parentWidget()->pos())));
    QVERIFY(w.toolbar->preview()->isVisible());
    QCOMPARE(w.toolbar->previewText(), QStringLiteral("abc"));
    // The preview follows each key press instead of keeping the text it had when the layer opened.
    QTest::keyClick(w.controller, Qt::Key_D);
    QCOMPARE(w.toolbar->previewText(), QStringLiteral("abcd"));
    // The typed letter was reported, so the list is emptied to leave only what closing the search
    // reports.
    w.calls.clear();

    QAbstractButton *close = w.toolbar->closeButton();
    QVERIFY(close->isVisible());
    QCOMPARE(close->toolTip(), QStringLiteral("Cerrar"));
    // The owner sees an empty field by the time it is told.
    QStringList textsSeen;
    QObject::connect(w.controller, &QLineEdit::textChanged, w.controller,
                     [&](const QString &t) { textsSeen << QStringLiteral("text:") + t; });
    close->click();
    // One signal with an empty text: the field is cleared in a single step, not letter by letter.
    QCOMPARE(textsSeen, QStringList({QStringLiteral("text:")}));
    // The change comes before the submit, so an owner that searches on submit already has the
    // empty text.
    QCOMPARE(w.calls, QStringList({QStringLiteral("changed:"), QStringLiteral("submit")}));
    QCOMPARE(w.controller->text(), QString());
    QVERIFY(!w.controller->hasFocus());
    QVERIFY(!w.toolbar->isSearchOpened());
    QVERIFY(!layer->isVisible());
    // The same field is back in its cell, with the short hint again, ready to be tapped a second
    // time.
    QVERIFY(w.toolbar->compactCell()->isAncestorOf(w.controller));
    QCOMPARE(w.controller->placeholderText(), QStringLiteral("Buscar..."));
    // Focus elsewhere does not close an opened search.
    QTest::mouseClick(w.controller, Qt::LeftButton);
    QTRY_VERIFY(w.toolbar->isSearchOpened());
    // Only the close button ends an opened search; losing the focus is not enough.
    w.other->setFocus();
    QCoreApplication::processEvents();
    QVERIFY(w.toolbar->isSearchOpened());
}

void TestSearchToolbar::previewHint_data()
{
    QTest::addColumn<std::optional<QString>>("expandedHint");
    QTest::addColumn<QString>("shown");
    QTest::newRow("long hint") << std::optional<QString>(QStringLiteral("Buscar por nombre, RUC o correo…"))
                               << QStringLiteral("Buscar por nombre, RUC o correo…");
    // With no long hint the short one is used in both places, the preview and the field's
    // placeholder.
    QTest::newRow("no long hint: the short one") << std::optional<QString>() << QStringLiteral("Buscar...");
}

void TestSearchToolbar::previewHint()
{
    QFETCH(std::optional<QString>, expandedHint);
    QFETCH(QString, shown);
    ToolbarWindow w(390, true, expandedHint);
    QVERIFY(QTest::qWaitForWindowExposed(&w.top));
    QTest::mouseClick(w.controller, Qt::LeftButton);
    QTRY_VERIFY(w.toolbar->isSearchOpened());
    // The field is empty here, so the preview shows the hint in place of a text.
    QVERIFY(w.toolbar->previewShowsHint());
    QCOMPARE(w.toolbar->previewText(), shown);
    QCOMPARE(w.controller->placeholderText(), shown);
}

void TestSearchToolbar::widenWhileOpened()
{
    ToolbarWindow w(390, true);
    QVERIFY(QTest::qWaitForWindowExposed(&w.top));
    QTest::mouseClick(w.controller, Qt::LeftButton);
    QTRY_VERIFY(w.toolbar->isSearchOpened());
    w.top.resize(1280, 300);
    QCoreApplication::processEvents();
    // Wide at once, the flag kept.
    QVERIFY(!w.toolbar->isCompactLayout());
    // Being opened and showing the layer are separate: on a wide window the flag stays true while
    // the layer is hidden and the field sits in its cell.
    QVERIFY(!w.toolbar->expandedLayer()->isVisible());
    QVERIFY(w.toolbar->compactCell()->isAncestorOf(w.controller));
    QVERIFY(w.toolbar->isSearchOpened());
    // Narrow again, the kept flag brings the layer back without another tap.
    w.top.resize(390, 300);
    QCoreApplication::processEvents();
    QVERIFY(w.toolbar->expandedLayer()->isVisible());
    QVERIFY(w.toolbar->expandedLayer()->isAncestorOf(w.controller));
}

void TestSearchToolbar::hideActionsWhileFocused_data()
{
    QTest::addColumn<bool>("hide");
    QTest::addColumn<int>("width");
    QTest::addColumn<bool>("hiddenWhileFocused");
    QTest::newRow("flag, wide") << true << 1280 << true;
    QTest::newRow("no flag, wide") << false << 1280 << false;
    // The flag counts on wide windows only; on a narrow one the action stays visible although the
    // field has the focus.
    QTest::newRow("flag, narrow") << true << 390 << false;
}

void TestSearchToolbar::hideActionsWhileFocused()
{
    QFETCH(bool, hide);
    QFETCH(int, width);
    QFETCH(bool, hiddenWhileFocused);
    ToolbarWindow w(width, false, std::nullopt, hide);
    QVERIFY(QTest::qWaitForWindowExposed(&w.top));
    // Widgets get the keyboard focus only in the active window, so without this the wait for the
    // focus could time out.
    QApplication::setActiveWindow(&w.top);
    w.controller->setFocus();
    QTRY_VERIFY(w.controller->hasFocus());
    QCOMPARE(w.action->isVisible(), !hiddenWhileFocused);
    // Leaving the field brings the action back, and in the other two rows it simply stays.
    w.other->setFocus();
    QTRY_VERIFY(!w.controller->hasFocus());
    QVERIFY(w.action->isVisible());
}

void TestSearchToolbar::searchBarSwitch_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<bool>("inlineField");
    QTest::newRow("719: the expandable toolbar") << 719 << false;
    QTest::newRow("720: the inline field") << 720 << true;
}

void TestSearchToolbar::searchBarSwitch()
{
    QFETCH(int, width);
    QFETCH(bool, inlineField);
    QWidget top;
    // Starts on the other side of the breakpoint, so the row checks the switch on resizing and not
    // just the first layout.
    top.resize(inlineField ? 500 : 1000, 300);
    auto *column = new QVBoxLayout(&top);
    auto *controller = new QLineEdit;
    auto *bar = new ModuleDataListSearchBar({.controller = controller,
                                             .onChanged = {},
                                             .onCommit = {},
                                             .hintText = QStringLiteral("Buscar cliente…"),
                                             .expandedHintText = QStringLiteral("Buscar por nombre, RUC o correo…")});
    column->addWidget(bar);
    top.show();
    QVERIFY(QTest::qWaitForWindowExposed(&top));
    top.resize(width, 300);
    QCoreApplication::processEvents();
    QCOMPARE(bar->isInline(), inlineField);
    // Exactly one of the two is on screen at any width.
    QCOMPARE(bar->toolbar()->isVisible(), !inlineField);
    QCOMPARE(bar->inlineField()->isVisible(), inlineField);
    if (inlineField) {
        // The inline field has room for the long hint and uses it from the start; the toolbar
        // starts with the short one.
        QCOMPARE(bar->inlineField()->placeholderText(), QStringLiteral("Buscar por nombre, RUC o correo…"));
        QCOMPARE(bar->inlineField()->parentWidget()->layout()->contentsMargins(), QMargins(12, 6, 12, 6));
    } else {
        // Pins what the bar passes on to its inner toolbar. The owner supplies only the field, the
        // callbacks and the two hints; the sizes and flags below are chosen by the bar.
        const ExpandableSearchToolbarSettings &s = bar->toolbar()->settings();
        QCOMPARE(s.controller, controller);
        QCOMPARE(s.compactBreakpoint, 720.0);
        QCOMPARE(s.barHeight, 48.0);
        QCOMPARE(s.actionsGap, 10.0);
        QVERIFY(s.actions.isEmpty());
        QCOMPARE(s.padding, QMargins());
        QVERIFY(!s.framed);
        QVERIFY(!s.hideActionsWhileFocused);
        QCOMPARE(s.hintText, QStringLiteral("Buscar cliente…"));
        QCOMPARE(bar->toolbar()->expandedHint(), QStringLiteral("Buscar por nombre, RUC o correo…"));
    }
}

void TestSearchToolbar::searchBarClearButton()
{
    QWidget top;
    top.resize(1280, 300);
    auto *column = new QVBoxLayout(&top);
    auto *controller = new QLineEdit;
    QStringList changes;
    auto *bar = new ModuleDataListSearchBar({.controller = controller,
                                             .onChanged = [&](const QString &t) { changes << t; },
                                             .onCommit = {},
                                             .hintText = QStringLiteral("Buscar cliente…"),
                                             .expandedHintText = QStringLiteral("Buscar por nombre, RUC o correo…")});
    column->addWidget(bar);
    top.show();
    QVERIFY(QTest::qWaitForWindowExposed(&top));
    QVERIFY(!bar->clearButton()->isVisible());
    // Typed into the bar's inline field, which is a different widget from the controller; the bar
    // copies the text across.
    QTest::keyClick(bar->inlineField(), Qt::Key_A);
    // One character shows the clear button; the screen reads the text from its controller.
    QVERIFY(bar->clearButton()->isVisible());
    QCOMPARE(controller->text(), QStringLiteral("a"));
    // One entry although two fields changed: copying the text from one to the other must not be
    // reported as a second change.
    QCOMPARE(changes, QStringList({QStringLiteral("a")}));
    bar->clearButton()->click();
    QVERIFY(!bar->clearButton()->isVisible());
    QCOMPARE(controller->text(), QString());
    QCOMPARE(bar->inlineField()->text(), QString());
    // Clearing is a single report with an empty text, and both fields are empty by then.
    QCOMPARE(changes, QStringList({QStringLiteral("a"), QString()}));
    // The screen setting the text shows it in the inline field without reporting it back.
    controller->setText(QStringLiteral("Minera"));
    QCOMPARE(bar->inlineField()->text(), QStringLiteral("Minera"));
    // Still 2. If a text set by the owner came back as a change, an owner that sets the text in
    // its handler could go round in a loop.
    QCOMPARE(changes.size(), 2);
}

void TestSearchToolbar::searchBarNarrowToolbar()
{
    QWidget top;
    top.resize(390, 300);
    auto *column = new QVBoxLayout(&top);
    auto *controller = new QLineEdit;
    QStringList calls;
    auto *bar = new ModuleDataListSearchBar({.controller = controller,
                                             .onChanged = [&](const QString &t) { calls << QStringLiteral("changed:") + t; },
                                             .onCommit = [&] { calls << QStringLiteral("commit"); },
                                             .hintText = QStringLiteral("Buscar cliente…"),
                                             .expandedHintText = QStringLiteral("Buscar por nombre, RUC o correo…")});
    column->addWidget(bar);
    top.show();
    QVERIFY(QTest::qWaitForWindowExposed(&top));
    QTest::mouseClick(controller, Qt::LeftButton);
    QTRY_VERIFY(bar->toolbar()->isSearchOpened());
    QTRY_VERIFY(controller->hasFocus());
    QTest::keyClicks(controller, QStringLiteral("ru"));
    // The hidden inline field is kept in step, so widening the window now would show the same
    // text.
    QCOMPARE(bar->inlineField()->text(), QStringLiteral("ru"));
    bar->toolbar()->closeButton()->click();
    // The toolbar's submit reaches the owner as the commit, after the empty change; each key press
    // is there once.
    QCOMPARE(calls, QStringList({QStringLiteral("changed:r"), QStringLiteral("changed:ru"), QStringLiteral("changed:"),
                                 QStringLiteral("commit")}));
    QCOMPARE(bar->inlineField()->text(), QString());
}

void TestSearchToolbar::periodoTextoEnEspacio_data()
{
    QTest::addColumn<MesesSeleccion>("meses");
    // The room, as the width of this text plus a few pixels (negative: fewer).
    QTest::addColumn<QString>("medida");
    QTest::addColumn<int>("mas");
    QTest::addColumn<QString>("esperado");
    // A row value must have exactly the column's type, so the lists are turned into MesesSeleccion
    // first; a plain QStringList would not fit the column.
    const MesesSeleccion febrero = QStringList{"2026-02"};
    QTest::newRow("el mes entra") << febrero << "Febrero 2026" << 0 << "Febrero 2026";
    // One pixel short of "Febrero 2026" is enough to switch to "Feb 2026": the month is never cut
    // while its short form fits.
    QTest::newRow("un píxel menos: el mes corto") << febrero << "Febrero 2026" << -1 << "Feb 2026";
    QTest::newRow("septiembre corto") << MesesSeleccion(QStringList{"2025-09"}) << "Sep 2025" << 2 << "Sep 2025";
    // A selection made without a list means all months, and its label has no short form.
    QTest::newRow("todos los meses entra") << MesesSeleccion() << "Todos los meses" << 0 << "Todos los meses";
    QTest::newRow("todos los meses cortado") << MesesSeleccion() << "Todos los" << 0 << "";
    // Several months are shown as their number, here 3, instead of being listed.
    QTest::newRow("varios meses") << MesesSeleccion(QStringList{"2026-01", "2026-02", "2026-03"}) << "3 meses" << 0
                                  << "3 meses";
}

// Only a long label is cut with an ellipsis; a month turns to its short form first.
void TestSearchToolbar::periodoTextoEnEspacio()
{
    QFETCH(MesesSeleccion, meses);
    QFETCH(QString, medida);
    QFETCH(int, mas);
    QFETCH(QString, esperado);
    const QFontMetrics fm(QApplication::font());
    // The room is measured with the font in use, not fixed in pixels, so the rows hold with any
    // font installed.
    const int espacio = fm.horizontalAdvance(medida) + mas;
    const QString texto = PeriodoBoton::textoEnEspacio(meses, fm, espacio);
    // Holds for every row, also the cut one: the ellipsis has to fit in the room too.
    QVERIFY(fm.horizontalAdvance(texto) <= espacio);
    if (esperado.isEmpty()) {
        QVERIFY2(texto.endsWith(QChar(0x2026)) && texto.startsWith(QStringLiteral("Todos")), qPrintable(texto));
    } else {
        QCOMPARE(texto, esperado);
    }
}

// The framed bar's rounded box is kept as a pixmap: after a theme turn or a
// resize it paints as a bar made in that state.
void TestSearchToolbar::framedBoxRepaintsWhatChanged_data()
{
    QTest::addColumn<QString>("change");
    QTest::newRow("the theme turned") << "theme";
    QTest::newRow("resized") << "size";
}

void TestSearchToolbar::framedBoxRepaintsWhatChanged()
{
    QFETCH(QString, change);
    const auto painted = [](ToolbarWindow &w) {
        // Pending layout requests go first, then the rest of the events, so the grab shows the bar
        // at its final size and not halfway through a layout.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        QCoreApplication::processEvents();
        return w.toolbar->grab().toImage();
    };
    ToolbarWindow w(1280, true);
    const QImage before = painted(w);
    if (change == "theme")
        useTheme(true);
    else
        w.top.resize(900, 300);
    const QImage after = painted(w);
    // Makes the last comparison worth something: if the change had no visible effect, a stale
    // pixmap would pass it.
    QVERIFY(after != before);
    // Made after the change, with the same width and theme, so it has no older pixmap to fall back
    // on.
    ToolbarWindow fresh(w.top.width(), true);
    QCOMPARE(after, painted(fresh));
}

void TestSearchToolbar::gallery_data()
{
    QTest::addColumn<bool>("dark");
    QTest::addColumn<int>("width");
    // Two themes by three widths give six rows, named like "dark 390". Two of the widths are
    // narrow, one is wide.
    for (bool dark : {false, true})
        for (int width : {390, 700, 1280})
            QTest::addRow("%s %d", dark ? "dark" : "light", width) << dark << width;
}

// The toolbars and the list search bar, closed and opened, for a person to look at.
void TestSearchToolbar::gallery()
{
    QFETCH(bool, dark);
    QFETCH(int, width);
    useTheme(dark);
    const KorvanThemeData theme = dark ? KorvanTheme::korvanThemeDark() : KorvanTheme::korvanThemeLight();
    QWidget top;
    top.resize(width, 520);
    // The window paints the theme's scaffold colour itself, so the unframed bars are seen against
    // the background they have in the application.
    top.setAutoFillBackground(true);
    QPalette palette = top.palette();
    palette.setColor(QPalette::Window, theme.scaffoldBackground);
    top.setPalette(palette);
    auto *column = new QVBoxLayout(&top);
    column->setSpacing(16);

    // Adds a toolbar with two actions to the column and returns it. The text is set before the
    // toolbar gets the field, which covers a controller that is not empty when it is handed over.
    auto toolbar = [&](bool framed, const QString &text) {
        auto *controller = new QLineEdit;
        controller->setText(text);
        QList<QWidget *> actions;
        auto *period = new QPushButton(QStringLiteral("Mayo 2025"));
        auto *chip = new QPushButton(QStringLiteral("Pendientes"));
        actions << period << chip;
        auto *bar = new ExpandableSearchToolbar({.controller = controller,
                                                 .hintText = QStringLiteral("Buscar cuenta…"),
                                                 .expandedHintText = QStringLiteral("Buscar cuenta, expediente, razón social o detalle..."),
                                                 .actions = actions,
                                                 .actionsGap = 10,
                                                 .framed = framed});
        column->addWidget(bar);
        return bar;
    };
    toolbar(true, {});
    ExpandableSearchToolbar *opened = toolbar(true, QStringLiteral("Transportes"));
    toolbar(false, {});
    ExpandableSearchToolbar *openedPlain = toolbar(false, {});
    column->addWidget(new ModuleDataListSearchBar({.controller = new QLineEdit,
                                                   .hintText = QStringLiteral("Buscar cliente…"),
                                                   .expandedHintText = QStringLiteral("Buscar por nombre, RUC o correo…")}));
    auto *typed = new QLineEdit;
    column->addWidget(new ModuleDataListSearchBar({.controller = typed,
                                                   .hintText = QStringLiteral("Buscar cliente…"),
                                                   .expandedHintText = QStringLiteral("Buscar por nombre, RUC o correo…")}));
    // Set after the bar was made, so the picture also shows a text arriving from the owner.
    typed->setText(QStringLiteral("20123456789"));
    column->addStretch();
    top.show();
    QVERIFY(QTest::qWaitForWindowExposed(&top));
    // Above the breakpoint a tap does not open a layer, so waiting for one would time out. The
    // second tap takes the focus from the first toolbar, which stays opened, and both are in the
    // picture: one previews its text, the other its hint.
    if (width < 720) {
        QTest::mouseClick(opened->controller(), Qt::LeftButton);
        QTest::mouseClick(openedPlain->controller(), Qt::LeftButton);
        QTRY_VERIFY(opened->isSearchOpened() && openedPlain->isSearchOpened());
    }
    QCoreApplication::processEvents();
    const QString path = saveSnapshot(&top, QStringLiteral("search_toolbar_%1_%2").arg(dark ? "dark" : "light").arg(width));
    // A file is demanded only when the variable names a folder; without it the run still checks
    // that everything can be built and drawn.
    if (!qEnvironmentVariableIsEmpty("KORVAN_SNAPSHOT_DIR"))
        QVERIFY(!path.isEmpty());
}

KORVAN_UI_TEST_MAIN(TestSearchToolbar)

} // namespace tst_search_toolbar

#include "tst_search_toolbar.moc"
