/*
 * Builds the finance sheet widgets in real windows and checks their text, colours, geometry and
 * callbacks, along with the label and width rules behind them. Table-driven tests come in pairs: a
 * slot ending in _data fills rows, and the slot of the same name runs once for each row and
 * fetches its columns. The tests share the application's palette and style sheet, so useTheme() is
 * called before the widgets are built, and a test that goes dark restores light at its end. The
 * gallery test closes the run by laying out whole pages, checking their right edge and saving
 * pictures.
 */
#include "core/formatting/app_format.h"
#include "core/formatting/decimal.h"
#include "theme/korvan_color_scheme.h"
#include "theme/korvan_style_hooks.h"
#include "theme/korvan_theme.h"
#include "widgets/circular_progress_indicator.h"
#include "widgets/finanzas_sheet_theme.h"
#include "widgets/finanzas_sheet_views.h"
#include "widgets/korvan_panels.h"
#include "widgets/module_sheet_buttons.h"
#include "widgets/module_sheet_fields.h"

#include "snapshot.h"
#include "ui_test_main.h"

#include <QApplication>
#include <QComboBox>
#include <QDate>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>
#include <QTest>

#include <memory>

namespace tst_finanzas_sheet_kit {

using korvan_color::argb;
using korvan_color::withAlpha;
using K = FinanzasModuloRegistro;
using FST = FinanzasSheetTheme;
using FSS = FinanzasSheetStyle;

} // namespace tst_finanzas_sheet_kit

// Qt wants this macro at global scope, which is why the namespace is closed just above and
// reopened below. The declaration lets the two types serve as columns of a test table, through
// addColumn() and QFETCH.
Q_DECLARE_METATYPE(FinanzasModuloRegistro)
Q_DECLARE_METATYPE(FinanzasRegistroFooterState)

namespace tst_finanzas_sheet_kit {

namespace {

// Changes the whole application, not one window: the palette and style sheet stay in force for the
// tests that follow. Call it before building widgets whose colours are to be compared, and go back
// to useTheme(false) after a dark run.
void useTheme(bool dark)
{
    const KorvanThemeData theme = dark ? KorvanTheme::korvanThemeDark() : KorvanTheme::korvanThemeLight();
    qApp->setPalette(KorvanTheme::palette(theme));
    qApp->setStyleSheet(KorvanTheme::styleSheet(theme));
}

// A top-level window of the given width holding a column.
struct Window
{
    // The 16 px margins on each side leave width - 32 for what the column holds. Tests rely on
    // this: in a window of 800, a full-width child is 768 wide. The height rarely matters, hence
    // its default.
    explicit Window(int width, int height = 800)
    {
        top.resize(width, height);
        column = new QVBoxLayout(&top);
        column->setContentsMargins(16, 16, 16, 16);
        column->setSpacing(12);
    }
    // Geometry and isVisible() are meaningful only once the window is on screen, so tests add
    // their widgets to the column first, call this, and measure afterwards.
    void show()
    {
        top.show();
        QVERIFY(QTest::qWaitForWindowExposed(&top));
    }
    // The window is held by value and owns the layout, so column is a plain pointer that dies with
    // it. Widgets added to the column become children of top and are deleted along with it at the
    // end of the test.
    QWidget top;
    QVBoxLayout *column;
};

// Gives the expected money text through the application's own formatter, so tests don't spell out
// a currency format. The factor of 100 makes a unit a hundredth of a cent: 125050 cents become
// 12505000 units.
QString amount(std::int64_t cents)
{
    return formatAppCurrency(Decimal::fromUnits(cents * 100));
}

} // namespace

// Qt Test finds the private slots by name through the meta-object, so a slot and its _data partner
// must keep matching names. As the Q_OBJECT class lives in a .cpp, the generated .moc has to be
// included at the end of it.
class TestFinanzasSheetKit : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs this once before the first test, so a test that never calls useTheme() can
    // count on the light theme.
    void initTestCase() { useTheme(false); }
    void cleanupTestCase() { useTheme(false); }

    void fabLabels_data();
    void fabLabels();
    void kindTextForm();
    void selectionCardWidth_data();
    void selectionCardWidth();
    void windowWidthRules_data();
    void windowWidthRules();
    void unicoBorrador();
    void listScreenFab_data();
    void listScreenFab();
    void registroFooter_data();
    void registroFooter();
    void footerOverrideColumn();
    void confirmarYGuardarLayout_data();
    void confirmarYGuardarLayout();
    void excepcionColumn_data();
    void excepcionColumn();
    void choiceChip_data();
    void choiceChip();
    void chipInputHeightAndWidth();
    void fieldDecorations();
    void appliedFieldFollowsWidth();
    void fieldInErrorKeepsItsSizeAndFont_data();
    void fieldInErrorKeepsItsSizeAndFont();
    void detalleFila_data();
    void detalleFila();
    void selectionBand_data();
    void selectionBand();
    void billeteras_data();
    void billeteras();
    void confirmedExpense();
    void etiquetasEconomico_data();
    void etiquetasEconomico();
    void themeColours_data();
    void themeColours();
    void gallery_data();
    void gallery();
};

// The rows pin three rules. The confirm label is singular at exactly 1, so 0 gives the plural
// "Confirmar pagos (0)". The register label carries a count for pago alone, and there from 2 up.
// Income says "Editar" where the other kinds say "Confirmar".
void TestFinanzasSheetKit::fabLabels_data()
{
    QTest::addColumn<K>("kind");
    QTest::addColumn<int>("n");
    QTest::addColumn<QString>("registrar");
    QTest::addColumn<QString>("confirmar");
    QTest::newRow("pago 0") << K::pago << 0 << "Registrar pago" << "Confirmar pagos (0)";
    QTest::newRow("pago 1") << K::pago << 1 << "Registrar pago" << "Confirmar pago";
    QTest::newRow("pago 2") << K::pago << 2 << "Registrar pago (2)" << "Confirmar pagos (2)";
    QTest::newRow("cobro 1") << K::cobro << 1 << "Registrar cobro" << "Confirmar cobro";
    QTest::newRow("cobro 3: no count to register") << K::cobro << 3 << "Registrar cobro" << "Confirmar cobros (3)";
    QTest::newRow("ingreso 1") << K::ingresoAdministrativo << 1 << "Registrar ingreso" << "Editar ingreso";
    QTest::newRow("ingreso 2") << K::ingresoAdministrativo << 2 << "Registrar ingreso" << "Editar ingresos (2)";
}

// Both labels are computed from the same kind and count, so one row shows how they differ: pago
// with 1 has no number in either, pago with 2 has "(2)" in both.
void TestFinanzasSheetKit::fabLabels()
{
    QFETCH(K, kind);
    QFETCH(int, n);
    QFETCH(QString, registrar);
    QFETCH(QString, confirmar);
    QCOMPARE(FST::fabRegistrarLabel(kind, n), registrar);
    QCOMPARE(FST::fabConfirmarLabel(kind, n), confirmar);
}

// Pins the text form with its type prefix and the number behind the last enumerator. Inserting or
// reordering kinds would shift that 2 and fail here.
void TestFinanzasSheetKit::kindTextForm()
{
    QCOMPARE(toString(K::pago), QStringLiteral("FinanzasModuloRegistro.pago"));
    QCOMPARE(toString(K::cobro), QStringLiteral("FinanzasModuloRegistro.cobro"));
    QCOMPARE(toString(K::ingresoAdministrativo), QStringLiteral("FinanzasModuloRegistro.ingresoAdministrativo"));
    QCOMPARE(int(K::ingresoAdministrativo), 2);
}

// The rows stand on both sides of the step at 420, where the width falls from 124 to 92. Below
// that it shrinks further, 62 at 230, until it stops at 52, which holds even for a width of 0.
void TestFinanzasSheetKit::selectionCardWidth_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("expected");
    QTest::newRow("1000: capped") << 1000 << 124;
    QTest::newRow("420: wide") << 420 << 124;
    QTest::newRow("419: narrow") << 419 << 92;
    QTest::newRow("300") << 300 << 92;
    QTest::newRow("230") << 230 << 62;
    QTest::newRow("200: floor") << 200 << 52;
    QTest::newRow("0") << 0 << 52;
}

void TestFinanzasSheetKit::selectionCardWidth()
{
    QFETCH(int, width);
    QFETCH(int, expected);
    QCOMPARE(FSS::selectionGlassCardMaxWidthForScreenWidth(width), expected);
}

// The band width is the selection card, a 10 px gap and the button: 124 + 10 + 218 = 352 from 420
// up, 92 + 10 + 162 = 264 below. The reference label has a breakpoint of its own, between 380 and
// 379, so the two rules are tested separately.
void TestFinanzasSheetKit::windowWidthRules_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("fabWidth");
    QTest::addColumn<int>("bandWidth");
    QTest::addColumn<QString>("referencia");
    QTest::addColumn<QString>("continuar");
    QTest::newRow("1280") << 1280 << 218 << 352 << "Referencia (opcional)" << "Continuar borrador";
    QTest::newRow("420") << 420 << 218 << 124 + 10 + 218 << "Referencia (opcional)" << "Continuar borrador";
    QTest::newRow("419") << 419 << 162 << 92 + 10 + 162 << "Referencia (opcional)" << "Continuar";
    QTest::newRow("390") << 390 << 162 << 264 << "Referencia (opcional)" << "Continuar";
    QTest::newRow("380") << 380 << 162 << 92 + 10 + 162 << "Referencia (opcional)" << "Continuar";
    QTest::newRow("379") << 379 << 162 << 92 + 10 + 162 << "Ref. (opcional)" << "Continuar";
}

// The width functions take a widget and judge by its window's size, so they can be asked before
// the window is shown. The button's label is read after show(), then once more on the other side
// of 420.
void TestFinanzasSheetKit::windowWidthRules()
{
    QFETCH(int, width);
    QFETCH(int, fabWidth);
    QFETCH(int, bandWidth);
    QFETCH(QString, referencia);
    QFETCH(QString, continuar);
    Window w(width);
    QCOMPARE(FSS::modalSheetFabApproxWidth(&w.top), fabWidth);
    QCOMPARE(FSS::selectionGlassFabFullBandWidth(&w.top), bandWidth);
    const FinanzasFieldDecoration d = FSS::referenciaDecoration(&w.top);
    QCOMPARE(d.labelText, referencia);
    QCOMPARE(d.hintText, QStringLiteral("Nº operación, cheque, etc."));
    // A hint given by the caller replaces the default one checked on the line before.
    QCOMPARE(FSS::referenciaDecoration(&w.top, QStringLiteral("Nº de depósito")).hintText, QStringLiteral("Nº de depósito"));

    // The button gets both labels when it is made and picks one by the window width. labelNarrow
    // is what lets it shorten "Continuar borrador" to "Continuar" below 420.
    FinanzasModalSheetFab *fab = FST::modalSheetFab(&w.top, QStringLiteral("edit_note_outlined"),
                                                    QStringLiteral("Continuar borrador"), [] {},
                                                    {.heroTag = QStringLiteral("fab-borrador"), .labelNarrow = QStringLiteral("Continuar")});
    w.column->addWidget(fab);
    w.show();
    QCOMPARE(fab->text(), continuar);
    QCOMPARE(fab->heroTag(), QStringLiteral("fab-borrador"));
    // The label follows a resize of the window across the breakpoint.
    w.top.resize(width >= 420 ? 419 : 420, 800);
    // There is no wait between the resize and this check, so the button has to update its label
    // within the resize itself. A row that starts at 420 or more goes to 419, the others go to
    // 420.
    QCOMPARE(fab->text(), width >= 420 ? QStringLiteral("Continuar") : QStringLiteral("Continuar borrador"));
}

// A result is expected just when exactly one item matches. With two drafts the answer is empty
// rather than the first one found, so a caller is never handed an arbitrary draft.
void TestFinanzasSheetKit::unicoBorrador()
{
    struct Row
    {
        int id;
        bool borrador;
    };
    const auto isDraft = [](const Row &r) { return r.borrador; };
    const QList<Row> none{{1, false}, {2, false}};
    const QList<Row> one{{1, false}, {2, true}, {3, false}};
    const QList<Row> two{{1, true}, {2, false}, {3, true}};
    QVERIFY(!FST::unicoBorradorEnLista(QList<Row>{}, isDraft));
    QVERIFY(!FST::unicoBorradorEnLista(none, isDraft));
    QCOMPARE(FST::unicoBorradorEnLista(one, isDraft)->id, 2);
    QVERIFY(!FST::unicoBorradorEnLista(two, isDraft));
}

// The rows fix an order of precedence: hidden beats everything, then a selection with an amount
// gives the band, then a draft, then registering, and with no callback left there is no widget.
// The "selection" row offers all three actions at once to show that the band wins.
void TestFinanzasSheetKit::listScreenFab_data()
{
    QTest::addColumn<bool>("shown");
    QTest::addColumn<int>("n");
    QTest::addColumn<bool>("withAmount");
    QTest::addColumn<bool>("withDraft");
    QTest::addColumn<bool>("withRegister");
    QTest::addColumn<K>("kind");
    QTest::addColumn<QString>("expected"); // "band:<fab label>", "fab:<label>" or "none"
    QTest::addColumn<QString>("icon");
    QTest::newRow("hidden") << false << 3 << true << true << true << K::cobro << "none" << "";
    QTest::newRow("selection") << true << 3 << true << true << true << K::cobro << "band:Confirmar cobros (3)"
                               << "check_circle_outline";
    QTest::newRow("one selected payment") << true << 1 << true << false << true << K::pago << "band:Confirmar pago"
                                          << "check_circle_outline";
    QTest::newRow("selection without amount: draft") << true << 3 << false << true << true << K::cobro
                                                     << "fab:Continuar borrador" << "edit_note_outlined";
    QTest::newRow("nothing selected: register, no count") << true << 0 << true << false << true << K::pago
                                                          << "fab:Registrar pago" << "add_rounded";
    // No count appears here even though n is 2 and fabRegistrarLabel(pago, 2) reads "Registrar
    // pago (2)": the list screen's register button keeps the plain label.
    QTest::newRow("two selected, no amount: register pago") << true << 2 << false << false << true << K::pago
                                                            << "fab:Registrar pago" << "add_rounded";
    QTest::newRow("income") << true << 0 << false << false << true << K::ingresoAdministrativo << "fab:Registrar ingreso"
                            << "add_rounded";
    QTest::newRow("no action at all") << true << 0 << false << false << false << K::pago << "none" << "";
}

// Builds the widget a row describes, checks its kind, label and icon, then clicks it. Each
// callback has its own counter, which shows what the click really triggered.
void TestFinanzasSheetKit::listScreenFab()
{
    QFETCH(bool, shown);
    QFETCH(int, n);
    QFETCH(bool, withAmount);
    QFETCH(bool, withDraft);
    QFETCH(bool, withRegister);
    QFETCH(K, kind);
    QFETCH(QString, expected);
    QFETCH(QString, icon);
    Window w(1280);
    int confirmed = 0, cleared = 0, continued = 0, registered = 0;
    // An absent action is passed as an empty std::function and an absent amount as nullopt; the
    // builder chooses the widget from what is present. The counters are captured by reference, so
    // they must outlive the clicks below.
    QWidget *view = FST::listScreenRegistroFab(
        n, &w.top, shown, withAmount ? std::optional<QString>(amount(125050)) : std::nullopt, kind,
        [&] { ++cleared; }, [&] { ++confirmed; }, withDraft ? std::function<void()>([&] { ++continued; }) : nullptr,
        withRegister ? std::function<void()>([&] { ++registered; }) : nullptr);
    // Having nothing to offer is a valid result and comes back as a null pointer, so callers must
    // test it before adding it to a layout.
    if (expected == QLatin1String("none")) {
        QVERIFY(!view);
        return;
    }
    QVERIFY(view);
    w.column->addWidget(view);
    w.show();
    FinanzasModalSheetFab *fab = nullptr;
    // The prefix in the expected text says which class to cast to. Once used it is cut off, 5
    // characters for "band:" or 4 for "fab:", leaving the bare label to compare with the button.
    if (expected.startsWith(QLatin1String("band:"))) {
        auto *band = qobject_cast<FinanzasSelectionGlassFabRow *>(view);
        QVERIFY(band);
        fab = qobject_cast<FinanzasModalSheetFab *>(band->actionButton());
        QCOMPARE(band->amountView()->text(), amount(125050));
        band->removeControl()->click();
        QCOMPARE(cleared, 1);
        expected.remove(0, 5);
    } else {
        fab = qobject_cast<FinanzasModalSheetFab *>(view);
        expected.remove(0, 4);
    }
    QVERIFY(fab);
    QCOMPARE(fab->text(), expected);
    QCOMPARE(fab->iconName(), icon);
    fab->click();
    // The sum must be exactly 1, so the click ran a single action and not two. Which one it was
    // follows from the label and icon compared before. Clearing is left out of the sum because the
    // band branch has already clicked it.
    QCOMPARE(confirmed + continued + registered, 1);
}

// Each row gives a footer state and the labels expected to be clickable or greyed out. A label
// missing from both lists must not be on screen at all, as the test collects every visible button.
void TestFinanzasSheetKit::registroFooter_data()
{
    QTest::addColumn<FinanzasRegistroFooterState>("state");
    QTest::addColumn<QStringList>("enabled");  // labels of the enabled actions shown
    QTest::addColumn<QStringList>("disabled"); // labels of the disabled actions shown
    // The five flags are positional, so their order must match the struct. canSave and canConfirm
    // are not passed and keep their defaults, which have to allow both actions, as the "new
    // record" and "draft" rows expect enabled buttons.
    const auto st = [](bool confirming, bool saving, bool draft, bool confirmed, bool excepcion) {
        return FinanzasRegistroFooterState{confirming, saving, draft, confirmed, excepcion};
    };
    QTest::newRow("new record") << st(false, false, false, false, false) << QStringList{"Cancelar", "Guardar borrador"}
                                << QStringList{};
    QTest::newRow("new record saving") << st(false, true, false, false, false) << QStringList{}
                                       << QStringList{"Cancelar", "Guardando…"};
    QTest::newRow("new record, exception running") << st(false, false, false, false, true) << QStringList{}
                                                   << QStringList{"Cancelar", "Guardar borrador"};
    QTest::newRow("draft") << st(false, false, true, false, false) << QStringList{"Confirmar", "Guardar"} << QStringList{};
    QTest::newRow("draft confirming") << st(true, false, true, false, false) << QStringList{}
                                      << QStringList{"Confirmando…", "Guardar"};
    QTest::newRow("draft saving") << st(false, true, true, false, false) << QStringList{}
                                  << QStringList{"Confirmar", "Guardando…"};
    QTest::newRow("draft, exception running") << st(false, false, true, false, true) << QStringList{}
                                              << QStringList{"Confirmar", "Guardar"};
    // Confirmed overrides the draft flag: this row and the next differ in it and expect the same
    // single disabled button.
    QTest::newRow("confirmed") << st(false, false, true, true, false) << QStringList{} << QStringList{"Confirmado"};
    QTest::newRow("confirmed new") << st(false, false, false, true, false) << QStringList{} << QStringList{"Confirmado"};
    // The sheet's own rules close one action and leave the other.
    const auto closed = [&](bool draft, bool canSave, bool canConfirm) {
        FinanzasRegistroFooterState s = st(false, false, draft, false, false);
        s.canSave = canSave;
        s.canConfirm = canConfirm;
        return s;
    };
    QTest::newRow("draft without the confirm right") << closed(true, true, false) << QStringList{"Guardar"}
                                                     << QStringList{"Confirmar"};
    QTest::newRow("draft, nothing applied") << closed(true, false, false) << QStringList{}
                                            << QStringList{"Confirmar", "Guardar"};
    // canConfirm makes no difference to a new record, which has no confirm button. Refusing the
    // save greys out "Guardar borrador" but leaves "Cancelar" usable, so the user can still get
    // out.
    QTest::newRow("new record, nothing applied") << closed(false, false, true) << QStringList{"Cancelar"}
                                                 << QStringList{"Guardar borrador"};
}

// Sorts the visible buttons into enabled and disabled, clicks each of them, and compares both the
// labels and the callbacks that ran with what the row expects.
void TestFinanzasSheetKit::registroFooter()
{
    QFETCH(FinanzasRegistroFooterState, state);
    QFETCH(QStringList, enabled);
    QFETCH(QStringList, disabled);
    Window w(1280);
    int cancels = 0, confirms = 0, saves = 0;
    FinanzasRegistroSheetFooter *footer = FST::registroSheetActionFooter(
        &w.top, state.confirming, state.saving, state.editingDraft, [&] { ++cancels; }, [&] { ++confirms; },
        [&] { ++saves; }, state.confirmed, {.busyExcepcion = state.busyExcepcion});
    // The factory call above takes neither canSave nor canConfirm, so the complete state is
    // applied here. Without this step the rows made by closed() would be tested with the defaults.
    footer->setState(state);
    w.column->addWidget(footer);
    w.show();

    QStringList on, off;
    // The footer may hold buttons for states it isn't showing, so those not visible are skipped.
    // Disabled buttons are clicked on purpose: their callbacks must stay silent, which the
    // counters confirm further down.
    for (QPushButton *b : footer->findChildren<QPushButton *>()) {
        if (!b->isVisibleTo(&w.top))
            continue;
        (b->isEnabled() ? on : off).append(b->text());
        QTest::mouseClick(b, Qt::LeftButton);
    }
    // The order in which findChildren() returns buttons is no part of the rule under test, so the
    // lists are sorted on both sides and compared as sets of labels.
    on.sort();
    off.sort();
    enabled.sort();
    disabled.sort();
    QCOMPARE(on, enabled);
    QCOMPARE(off, disabled);
    // Only enabled actions ran, each once.
    QCOMPARE(cancels, int(enabled.contains("Cancelar")));
    QCOMPARE(confirms, int(enabled.contains("Confirmar")));
    QCOMPARE(saves, int(enabled.contains("Guardar") || enabled.contains("Guardar borrador")));
    if (state.confirmed)
        QCOMPARE(footer->confirmedButton()->icon().isNull(), false);

    // The same footer takes the next state without being rebuilt.
    footer->setState({});
    // A default state means a new record that may be saved. Starting from any row, even a
    // confirmed one, the footer must swap its visible buttons back to that form.
    QVERIFY(footer->newSaveButton()->isVisibleTo(&w.top));
    QVERIFY(footer->newSaveButton()->isEnabled());
    QVERIFY(!footer->confirmedButton()->isVisibleTo(&w.top));
}

// Hands the footer a ready-made button to use in place of "Confirmar". The footer then makes no
// confirm button of its own, so confirmButton() is null and code that wants whatever stands there
// has to ask confirmColumn().
void TestFinanzasSheetKit::footerOverrideColumn()
{
    Window w(1280);
    int applied = 0;
    FinanzasBusyIconButton *excepcion = FST::registroSheetExcepcionColumn(&w.top, false, false, [&] { ++applied; });
    FinanzasRegistroSheetFooter *footer = FST::registroSheetActionFooter(
        &w.top, false, false, true, [] {}, [] {}, [] {}, false, {.columnaConfirmarOverride = excepcion});
    w.column->addWidget(footer);
    w.show();
    QVERIFY(!footer->confirmButton());
    QCOMPARE(footer->confirmColumn(), excepcion);
    QVERIFY(excepcion->isVisibleTo(&w.top));
    QCOMPARE(excepcion->text(), QStringLiteral("Aplicar excepción"));
    // The override stands where "Confirmar" would: left of "Guardar", one share of three.
    const QRect left = excepcion->geometry();
    const QRect right = footer->draftSaveButton()->geometry();
    QVERIFY(left.right() < right.left());
    // The save button takes two shares and the override one, so twice the left width should equal
    // the right. The 2 px of slack absorb rounding when the width doesn't divide by three.
    QVERIFY(qAbs(right.width() - 2 * left.width()) <= 2);
    QTest::mouseClick(excepcion, Qt::LeftButton);
    QCOMPARE(applied, 1);
}

// 420 is the first width laid out as a row and 419 the last as a column, the same breakpoint the
// button labels use.
void TestFinanzasSheetKit::confirmarYGuardarLayout_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<bool>("row");
    QTest::newRow("1280: row") << 1280 << true;
    QTest::newRow("420: row") << 420 << true;
    QTest::newRow("419: column") << 419 << false;
    QTest::newRow("390: column") << 390 << false;
}

// The primary action comes second in both forms: to the right of the secondary one in a row, below
// it in a column. In a row it is also twice as wide, while in a column both take the full width.
void TestFinanzasSheetKit::confirmarYGuardarLayout()
{
    QFETCH(int, width);
    QFETCH(bool, row);
    Window w(width);
    auto *primary = new QPushButton(QStringLiteral("Guardar"));
    auto *secondary = new QPushButton(QStringLiteral("Confirmar"));
    QWidget *pie = FST::confirmarYGuardarPie(&w.top, primary, secondary);
    w.column->addWidget(pie);
    w.column->addStretch(1);
    w.show();
    const QRect p = primary->geometry();
    const QRect s = secondary->geometry();
    if (row) {
        // QRect::right() is the last pixel inside the rectangle, hence the extra 1. If the
        // secondary button covers 0 to 99 and the primary starts at 112, the gap is 112 - 99 - 1 =
        // 12.
        QCOMPARE(p.left() - s.right() - 1, 12);
        QVERIFY(qAbs(p.width() - 2 * s.width()) <= 2);
        QCOMPARE(p.top(), s.top());
    } else {
        QCOMPARE(p.top() - s.bottom() - 1, 10);
        QCOMPARE(p.width(), pie->width());
        QCOMPARE(s.width(), pie->width());
    }
    // Crossing the breakpoint re-lays the two actions out.
    w.top.resize(row ? 400 : 800, 800);
    // The primary sits below the secondary only in a column, so after the switch this is true
    // exactly when the test started with a row. The check retries because the new layout may need
    // a turn of the event loop.
    QTRY_COMPARE(primary->geometry().top() > secondary->geometry().bottom(), row);
}

// Locked and busy both disable the button, but they look different: locked keeps the normal label,
// busy changes it and shows the spinner.
void TestFinanzasSheetKit::excepcionColumn_data()
{
    QTest::addColumn<bool>("locked");
    QTest::addColumn<bool>("busy");
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<QString>("label");
    QTest::newRow("ready") << false << false << true << "Aplicar excepción";
    QTest::newRow("locked") << true << false << false << "Aplicar excepción";
    QTest::newRow("busy") << false << true << false << "Aplicando excepción…";
}

// Clicks the button whether or not it is enabled. The callback count must equal the enabled flag,
// so a locked or busy button runs nothing.
void TestFinanzasSheetKit::excepcionColumn()
{
    QFETCH(bool, locked);
    QFETCH(bool, busy);
    QFETCH(bool, enabled);
    QFETCH(QString, label);
    Window w(800);
    int pressed = 0;
    FinanzasBusyIconButton *b = FST::registroSheetExcepcionColumn(&w.top, locked, busy, [&] { ++pressed; });
    w.column->addWidget(b);
    w.show();
    QCOMPARE(b->isEnabled(), enabled);
    QCOMPARE(b->text(), label);
    QCOMPARE(b->spinner()->isVisible(), busy);
    QTest::mouseClick(b, Qt::LeftButton);
    QCOMPARE(pressed, int(enabled));
}

// The opacity drops to 0.72 only for a chip that has no action and wasn't asked to keep its
// enabled look. Selection plays no part in it, as the read-only rows with and without it share the
// value.
void TestFinanzasSheetKit::choiceChip_data()
{
    QTest::addColumn<bool>("withAction");
    QTest::addColumn<bool>("selected");
    QTest::addColumn<bool>("preserve");
    QTest::addColumn<double>("opacity");
    QTest::addColumn<bool>("dark");
    QTest::newRow("tappable, selected") << true << true << false << 1.0 << false;
    QTest::newRow("tappable, not selected") << true << false << false << 1.0 << true;
    QTest::newRow("read-only: greyed") << false << true << false << 0.72 << false;
    QTest::newRow("read-only, dark") << false << false << false << 0.72 << true;
    QTest::newRow("read-only, enabled look kept") << false << true << true << 1.0 << false;
}

// Derives the expected colours from the theme in force instead of fixed values, so the same checks
// serve light and dark rows. Selection decides fill, border and weight; the greyed look decides
// the icon and text colours.
void TestFinanzasSheetKit::choiceChip()
{
    QFETCH(bool, withAction);
    QFETCH(bool, selected);
    QFETCH(bool, preserve);
    QFETCH(double, opacity);
    QFETCH(bool, dark);
    useTheme(dark);
    Window w(800);
    int taps = 0;
    // A null action makes the chip read-only. With preserveEnabledLook such a chip is drawn like a
    // live one, yet the click near the end must still count no tap.
    FinanzasChoiceChip *chip = FST::compactChoiceChip(&w.top, QStringLiteral("payments_outlined"),
                                                      QStringLiteral("Efectivo"),
                                                      withAction ? std::function<void()>([&] { ++taps; }) : nullptr,
                                                      selected, {.preserveEnabledLook = preserve});
    w.column->addWidget(chip, 0, Qt::AlignLeft);
    w.show();
    const KorvanThemeData t = KorvanTheme::of(&w.top);
    QCOMPARE(chip->opacity(), opacity);
    QCOMPARE(chip->fillColor(), selected ? KorvanTheme::choiceChipSelectedBackgroundColor(&w.top) : t.chip.backgroundColor);
    QCOMPARE(chip->borderColor(), selected ? KorvanTheme::choiceChipSelectedBorderColor(&w.top) : t.scheme.outlineVariant);
    QCOMPARE(chip->borderWidth(), selected ? 1.5 : 1.0);
    // The expected opacity is a literal from the table, so comparing it exactly with 1.0 is
    // reliable. It stands for the look, not for whether the chip reacts: the last row looks
    // enabled and has no action.
    const bool looksEnabled = opacity == 1.0;
    const QColor icon = !looksEnabled ? withAlpha(t.scheme.onSurfaceVariant, 0.45)
                                      : selected ? KorvanTheme::brandIconColor(&w.top) : t.scheme.onSurfaceVariant;
    QCOMPARE(chip->iconColor(), icon);
    const KorvanTextStyle label = chip->labelStyle();
    QCOMPARE(label.weight, selected ? 700 : 500);
    QCOMPARE(label.size, 12.0);
    QCOMPARE(label.color, looksEnabled ? t.scheme.onSurface : withAlpha(t.scheme.onSurface, 0.45));
    QCOMPARE(chip->displayedLabel(), QStringLiteral("Efectivo"));
    QTest::mouseClick(chip, Qt::LeftButton);
    QCOMPARE(taps, int(withAction));
    useTheme(false);
}

// Compares three ways of sizing a chip: matched to an input's height and stretched, at its natural
// size, and limited to a given width.
void TestFinanzasSheetKit::chipInputHeightAndWidth()
{
    Window w(800);
    FinanzasChoiceChip *aligned = FST::compactChoiceChip(&w.top, QStringLiteral("account_balance_outlined"),
                                                         QStringLiteral("Transferencia"), [] {}, false,
                                                         {.alignToInputHeight = true, .expand = true});
    FinanzasChoiceChip *plain = FST::compactChoiceChip(&w.top, QStringLiteral("payments_outlined"), QStringLiteral("Efectivo"),
                                                       [] {}, false);
    FinanzasChoiceChip *secondary = FST::secondaryChoiceChip(&w.top, QStringLiteral("savings_outlined"),
                                                             QStringLiteral("Una etiqueta bastante más larga que el ancho"),
                                                             [] {}, true, 120);
    w.column->addWidget(aligned);
    w.column->addWidget(plain, 0, Qt::AlignLeft);
    w.column->addWidget(secondary, 0, Qt::AlignLeft);
    w.show();
    // alignToInputHeight raises the chip to at least 44 px and its text from 12 to 13, so it can
    // stand in a row with text fields. The plain chip must stay below that height.
    QVERIFY(aligned->height() >= 44);
    QCOMPARE(aligned->labelStyle().size, 13.0);
    QCOMPARE(aligned->width(), w.top.width() - 32); // expand: the full width of its parent
    QVERIFY(plain->height() < 44);
    QVERIFY(plain->width() < 200);
    // The last argument caps the width at 120. The label is far longer, so the chip holds to the
    // cap and shortens the text it shows.
    QCOMPARE(secondary->width(), 120);
    QCOMPARE(secondary->labelStyle().size, 13.0);
    QVERIFY(secondary->displayedLabel().endsWith(QStringLiteral("…")));
    // Selection is shown without rebuilding the chip.
    plain->setSelected(true);
    QCOMPARE(plain->borderWidth(), 1.5);
    // A chip that carries its label alone keeps no empty room for an icon.
    FinanzasChoiceChip *withIcon = FST::secondaryChoiceChip(&w.top, QStringLiteral("build"), QStringLiteral("Servicio"),
                                                            [] {}, true);
    FinanzasChoiceChip *labelOnly = FST::secondaryChoiceChip(&w.top, QString(), QStringLiteral("Servicio"), [] {}, true);
    // The two chips differ only in the icon name, so the 21 px between their size hints are
    // exactly what an icon costs. An empty name has to remove the gap next to the icon as well.
    QCOMPARE(withIcon->sizeHint().width() - labelOnly->sizeHint().width(), 16 + 5);
    // This chip is in no layout and would not get its natural size by itself. Once it has the
    // width it asks for, the label must fit without being cut.
    labelOnly->resize(labelOnly->sizeHint());
    QCOMPARE(labelOnly->displayedLabel(), QStringLiteral("Servicio"));
}

// Asks for decorations from two places, inside a form scope and directly in the window, to show
// which values a decoration fixes itself and which it takes from the theme around the widget.
void TestFinanzasSheetKit::fieldDecorations()
{
    Window w(800);
    // Wrapping gives the new widget the compact theme, while w.top keeps the normal one. The
    // widget passed to the style functions therefore decides the result, not the function called.
    auto *form = FST::wrapFormScope(&w.top, new QWidget(&w.top));
    const KorvanFieldTheme compact = KorvanTheme::compactSheetTheme(&w.top).field;
    const KorvanFieldTheme plain = KorvanTheme::of(&w.top).field;
    QVERIFY(compact.dense);

    // What the decoration sets survives the theme's defaults.
    const FinanzasFieldDecoration standard = FSS::standardFieldDecoration(form, QStringLiteral("Cuenta"),
                                                                          QStringLiteral("Elige"), QStringLiteral("search"));
    QCOMPARE(standard.labelText, QStringLiteral("Cuenta"));
    QCOMPARE(standard.hintText, QStringLiteral("Elige"));
    QCOMPARE(standard.prefixIcon, QStringLiteral("search"));
    QCOMPARE(standard.labelAlwaysFloats, std::optional<bool>(true));
    // The compact theme in this scope is dense, so a false here proves that the decoration's own
    // value wins over the theme's. The 14 px padding below is kept in the same way.
    QCOMPARE(standard.isDense, std::optional<bool>(false));
    QCOMPARE(*standard.contentPadding, QMargins(14, 14, 14, 14));
    QCOMPARE(standard.fillColor, compact.fillColor);
    QCOMPARE(standard.enabledBorderColor, compact.enabledBorderColor);

    const FinanzasFieldDecoration cuenta = FSS::dropdownCuentaDecoration(form, QStringLiteral("Cuenta bancaria"));
    QVERIFY(cuenta.prefixIcon.isEmpty());
    QCOMPARE(*cuenta.contentPadding, QMargins(14, 14, 14, 14));

    // What it leaves unset comes from the theme in effect: compact in the scope.
    const FinanzasFieldDecoration ref = FSS::referenciaDecoration(form);
    // The reference decoration sets no density, so the same call gives true inside the scope and
    // false outside. The label setting stays unset because neither side supplies one.
    QCOMPARE(ref.isDense, std::optional<bool>(true));
    QCOMPARE(*ref.contentPadding, compact.contentPadding);
    QVERIFY(!ref.labelAlwaysFloats);
    const FinanzasFieldDecoration outside = FSS::referenciaDecoration(&w.top);
    QCOMPARE(outside.isDense, std::optional<bool>(false));
    QCOMPARE(*outside.contentPadding, plain.contentPadding);

    const FinanzasFieldDecoration inline_ = FSS::inlineAmountDecoration(form);
    QCOMPARE(inline_.hintText, QStringLiteral("0.00"));
    QVERIFY(inline_.labelText.isEmpty());

    const FinanzasFieldDecoration hero = FSS::montoHeroDecoration(form, QStringLiteral("Monto"), formatCurrencyPrefix());
    QCOMPARE(hero.prefixText, formatCurrencyPrefix());
    QCOMPARE(hero.hintText, QStringLiteral("0.00"));
    // Without a padding argument the amount field uses the theme's, and its label alignment stays
    // unset. The second call passes both, and both must come through unchanged.
    QCOMPARE(*hero.contentPadding, compact.contentPadding);
    QVERIFY(!hero.floatingLabelAlignment);
    const FinanzasFieldDecoration heroPadded = FSS::montoHeroDecoration(form, QStringLiteral("Monto"), QStringLiteral("S/ "),
                                                                        QMargins(20, 18, 20, 18), Qt::AlignHCenter);
    QCOMPARE(*heroPadded.contentPadding, QMargins(20, 18, 20, 18));
    QCOMPARE(*heroPadded.floatingLabelAlignment, Qt::AlignHCenter);
}

// Checks a decoration once it is on a live widget: the label goes to a separate view, the hint
// becomes the placeholder of a line edit or a drop-down, and the text follows the window width.
void TestFinanzasSheetKit::appliedFieldFollowsWidth()
{
    Window w(800);
    auto *edit = new QLineEdit(&w.top);
    // A function is passed here rather than a finished decoration, so it can be evaluated again
    // for the widget when conditions change. A decoration computed once would freeze the label at
    // its first width.
    KorvanLabeledField *field = FST::applyFieldDecoration(edit, [](const QWidget *c) { return FSS::referenciaDecoration(c); });
    auto *combo = new QComboBox(&w.top);
    KorvanLabeledField *dropdown = FST::applyFieldDecoration(
        combo, [](const QWidget *c) { return FSS::dropdownCuentaDecoration(c, QStringLiteral("Cuenta"), QStringLiteral("Elige una cuenta")); });
    w.column->addWidget(field);
    w.column->addWidget(dropdown);
    w.show();
    QCOMPARE(field->labelView()->text(), QStringLiteral("Referencia (opcional)"));
    QCOMPARE(edit->placeholderText(), QStringLiteral("Nº operación, cheque, etc."));
    QCOMPARE(combo->placeholderText(), QStringLiteral("Elige una cuenta"));
    QCOMPARE(dropdown->labelView()->text(), QStringLiteral("Cuenta"));
    w.top.resize(370, 800);
    // 370 is below the 380 breakpoint, so the short label must appear. Nothing waits in between,
    // which means the field re-evaluates its decoration during the resize.
    QCOMPARE(field->labelView()->text(), QStringLiteral("Ref. (opcional)"));
    field->setErrorText(QStringLiteral("Requerido"));
    QVERIFY(field->errorView()->isVisible());
}

// Covers line edits and drop-downs, each in light and dark and with and without focus somewhere,
// but not every combination of the three.
void TestFinanzasSheetKit::fieldInErrorKeepsItsSizeAndFont_data()
{
    QTest::addColumn<bool>("dark");
    QTest::addColumn<bool>("dropdown");
    QTest::addColumn<bool>("focused");
    QTest::newRow("light line") << false << false << false;
    QTest::newRow("light line with focus") << false << false << true;
    QTest::newRow("dark line with focus") << true << false << true;
    QTest::newRow("dark drop-down") << true << true << false;
    QTest::newRow("light drop-down with focus") << false << true << true;
}

// Showing an error restyles a field, and that must not alter its font, size hint or height, or it
// would jump next to its neighbour. The values are recorded once before the error, then compared
// while it shows and after it is removed.
void TestFinanzasSheetKit::fieldInErrorKeepsItsSizeAndFont()
{
    QFETCH(bool, dark);
    QFETCH(bool, dropdown);
    QFETCH(bool, focused);
    useTheme(dark);
    // Two empty fields side by side, as a sheet lays them: the first shows "Requerido".
    Window w(480);
    auto *form = FST::wrapFormScope(&w.top, new QWidget(&w.top));
    auto *row = new QHBoxLayout(form);
    const auto editor = [dropdown, form]() -> QWidget * {
        if (dropdown) {
            auto *box = new QComboBox(form);
            box->addItem(QStringLiteral("01 · Factura"));
            // A drop-down selects its first item as soon as one is added. Resetting the index to
            // -1 leaves it empty, like the line edit, so the placeholder is what shows.
            box->setCurrentIndex(-1);
            return box;
        }
        return new QLineEdit(form);
    };
    QWidget *serie = editor();
    QWidget *periodo = editor();
    serie->setFocusPolicy(Qt::StrongFocus);
    KorvanLabeledField *serieCampo = FST::applyFieldDecoration(serie, [](const QWidget *c) {
        return FSS::standardFieldDecoration(c, QStringLiteral("Serie"), QStringLiteral("F001"));
    });
    KorvanLabeledField *periodoCampo = FST::applyFieldDecoration(periodo, [](const QWidget *c) {
        return FSS::standardFieldDecoration(c, QStringLiteral("Período"), QStringLiteral("202601"));
    });
    // Top alignment lets each field keep its own height. Otherwise the layout would stretch both
    // to the height of the row, which grows when the error line appears under the first.
    row->addWidget(serieCampo, 1, Qt::AlignTop);
    row->addWidget(periodoCampo, 1, Qt::AlignTop);
    w.column->addWidget(form);
    w.column->addStretch(1);
    w.show();
    // A widget holds the keyboard focus only in the active window, so without this the wait for
    // hasFocus() could run out.
    QApplication::setActiveWindow(&w.top);
    if (focused) {
        serie->setFocus();
        QTRY_VERIFY(serie->hasFocus());
    } else {
        // Activating a window may hand the focus to one of its fields, so both are cleared to make
        // sure the unfocused rows really are.
        periodo->clearFocus();
        serie->clearFocus();
    }
    // The reference font and hint are read only after the box has settled at its preferred height.
    // Taken earlier, they could describe a state before styling was complete.
    QTRY_COMPARE(serie->height(), serie->sizeHint().height());
    const QFont font = serie->font();
    const QSize hint = serie->sizeHint();
    // Focus or not, the box keeps its neighbour's height.
    QCOMPARE(serie->height(), periodo->height());
    // The text appears first and is cleared second, so the second pass shows that removing an
    // error also restores the field fully.
    for (const QString &error : {QStringLiteral("Requerido"), QString()}) {
        serieCampo->setErrorText(error);
        QCOMPARE(serieCampo->errorView()->isVisible(), !error.isEmpty());
        QTRY_COMPARE(serie->height(), serie->sizeHint().height());
        // The picture's name spells out the row and the pass, so none overwrites another: the
        // light line edit with focus and an error gives
        // "finanzas_campo_error_linea_claro_foco_con".
        saveSnapshot(&w.top, QStringLiteral("finanzas_campo_error_%1_%2_%3_%4")
                                 .arg(dropdown ? QStringLiteral("lista") : QStringLiteral("linea"),
                                      dark ? QStringLiteral("oscuro") : QStringLiteral("claro"),
                                      focused ? QStringLiteral("foco") : QStringLiteral("reposo"),
                                      error.isEmpty() ? QStringLiteral("sin") : QStringLiteral("con")));
        QCOMPARE(serie->font(), font);
        QCOMPARE(serie->sizeHint(), hint);
        QCOMPARE(serie->height(), periodo->height());
    }
    useTheme(false);
}

// A value of nothing but spaces counts as missing and shows a dash, in the single-line and the
// multi-line form. Real values lose their outer spaces and keep the inner ones.
void TestFinanzasSheetKit::detalleFila_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<bool>("multiline");
    QTest::addColumn<QString>("shown");
    QTest::newRow("blank") << "   " << false << "—";
    QTest::newRow("empty multiline") << "" << true << "—";
    QTest::newRow("trimmed") << "  BCP 191-0000  " << false << "BCP 191-0000";
}

// Compares both the text the view holds and the lines it really draws, since the second may be
// shortened. The two agree for the short values of the table.
void TestFinanzasSheetKit::detalleFila()
{
    QFETCH(QString, value);
    QFETCH(bool, multiline);
    QFETCH(QString, shown);
    Window w(390);
    QWidget *row = FST::detalleConsultaFila(&w.top, QStringLiteral("Cuenta"), value, false, multiline);
    w.column->addWidget(row);
    w.show();
    auto *valueView = row->findChild<FinanzasClampedText *>(QStringLiteral("detalleValor"));
    QVERIFY(valueView);
    QCOMPARE(valueView->text(), shown);
    QCOMPARE(valueView->displayedLines().join(QString()), shown);
    QCOMPARE(valueView->textStyle().weight, 600);

    // A long value stops at two lines with an ellipsis (single-line form only).
    QWidget *longRow = FST::detalleConsultaFila(&w.top, QStringLiteral("Concepto"),
                                                QStringLiteral("Pago de peajes y combustible del servicio de transporte a "
                                                               "Arequipa con retorno por Nazca e Ica"),
                                                true);
    w.column->addWidget(longRow);
    // The window is already on screen when this row is added, so pending layout events have to run
    // before the row has its final width and its lines can be counted.
    QTest::qWait(0);
    auto *longValue = longRow->findChild<FinanzasClampedText *>(QStringLiteral("detalleValor"));
    const QStringList lines = longValue->displayedLines();
    QCOMPARE(lines.size(), 2);
    QVERIFY(lines.last().endsWith(QStringLiteral("…")));
    QCOMPARE(longValue->textStyle().weight, 700);
    // Label and value split the row five to six.
    auto *label = longRow->findChild<FinanzasClampedText *>(QStringLiteral("detalleLabel"));
    // At exactly five to six both products are equal, for example 150 * 6 = 180 * 5 = 900. One
    // pixel too many on the label and one too few on the value make a difference of 11, so 12
    // allows for rounding.
    QVERIFY(qAbs(label->width() * 6 - longValue->width() * 5) <= 12);
}

// Height depends on the subtitle alone, 56 without and 64 with, and three spaces count as none.
// The content width and the narrow look depend on the window width alone.
void TestFinanzasSheetKit::selectionBand_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<QString>("subtitle");
    QTest::addColumn<bool>("narrow");
    QTest::addColumn<int>("height");
    QTest::addColumn<int>("contentWidth");
    QTest::newRow("1280") << 1280 << "" << false << 56 << 124;
    QTest::newRow("1280 with subtitle") << 1280 << "Incluye detracción" << false << 64 << 124;
    QTest::newRow("390") << 390 << "   " << true << 56 << 92;
    QTest::newRow("300 with subtitle") << 300 << "3 cuentas" << true << 64 << 92;
}

// Checks the floating band that sums up a selection: its sizes for both widths, the position of
// card, button and remove control, and that it can be updated in place.
void TestFinanzasSheetKit::selectionBand()
{
    QFETCH(int, width);
    QFETCH(QString, subtitle);
    QFETCH(bool, narrow);
    QFETCH(int, height);
    QFETCH(int, contentWidth);
    // The band is placed in a bare parent as wide as the window, as on a list screen.
    QWidget top;
    top.resize(width, 200);
    int cleared = 0;
    auto *fab = FST::modalSheetFab(&top, QStringLiteral("check_circle_outline"), FST::fabConfirmarLabel(K::pago, 4), [] {});
    FinanzasSelectionGlassFabRow *band = FST::selectionGlassFabRow(
        &top, amount(987654), fab, [&] { ++cleared; }, 4, {.amountSubtitle = subtitle, .key = QStringLiteral("bandaPagos")});
    // The parent has no layout, so the test positions the band itself. It must work out its own
    // size from the width of that parent.
    band->move(0, 0);
    top.show();
    QVERIFY(QTest::qWaitForWindowExposed(&top));
    QCOMPARE(band->objectName(), QStringLiteral("bandaPagos"));
    QCOMPARE(band->isNarrow(), narrow);
    QCOMPARE(band->height(), height);
    QCOMPARE(band->contentWidth(), contentWidth);
    QCOMPARE(band->captionView()->text(), QStringLiteral("Selección"));
    QCOMPARE(band->subtitleView()->isVisible(), !subtitle.trimmed().isEmpty());
    QCOMPARE(band->amountView()->textStyle().size, narrow ? 13.5 : 15.5);
    QCOMPARE(band->amountView()->textStyle().color, argb(0xFFE65100));
    QCOMPARE(band->captionView()->textStyle().size, narrow ? 9.25 : 9.5);
    // Card, 10 px, then the action button; the remove control overlaps the card's corner.
    const QRect card = band->card()->geometry();
    const QMargins pad = band->card()->padding();
    QCOMPARE(pad, narrow ? QMargins(6, 5, 18, 3) : QMargins(7, 6, 20, 4));
    // The card adds its padding to the content: 124 + 7 + 20 = 151 px when wide, 92 + 6 + 18 = 116
    // when narrow. The larger padding on the right leaves room for the remove control.
    QCOMPARE(card.width(), contentWidth + pad.left() + pad.right());
    QCOMPARE(fab->geometry().left(), card.right() + 1 + 10);
    const QRect remove = band->removeControl()->geometry();
    // The control reaches 2 px past the card's right edge but must still overlap it. That keeps it
    // clear of the button, which starts 10 px after the card.
    QCOMPARE(remove.right(), card.right() + 2);
    QVERIFY(remove.intersects(card));
    QCOMPARE(band->removeControl()->toolTip(), QStringLiteral("Quitar selección"));
    QTest::mouseClick(band->removeControl(), Qt::LeftButton);
    QCOMPARE(cleared, 1);
    // New counts and sums land in the same band.
    band->setSelection(5, amount(100), subtitle);
    QCOMPARE(band->amountView()->text(), amount(100));
}

// Without wallets the button stays in place but is disabled, and its tooltip gives the reason.
void TestFinanzasSheetKit::billeteras_data()
{
    QTest::addColumn<bool>("hasWallets");
    QTest::addColumn<QString>("tooltip");
    QTest::newRow("with wallets") << true << "Elegir billeteras visibles";
    QTest::newRow("without wallets") << false << "Sin billeteras en Mi Empresa";
}

// Looks the button up by its object name, as the builder returns just the row. That name is
// therefore part of what the builder must keep.
void TestFinanzasSheetKit::billeteras()
{
    QFETCH(bool, hasWallets);
    QFETCH(QString, tooltip);
    Window w(800);
    int chosen = 0;
    auto *segments = new QWidget(&w.top);
    QWidget *row = FST::billeterasFavoritasFila(hasWallets, [&] { ++chosen; }, segments);
    w.column->addWidget(row);
    w.show();
    auto *button = row->findChild<QToolButton *>(QStringLiteral("billeterasElegir"));
    QVERIFY(button);
    QCOMPARE(button->toolTip(), tooltip);
    QCOMPARE(button->isEnabled(), hasWallets);
    QCOMPARE(button->iconSize(), QSize(18, 18));
    // The button follows the segments with a gap of 8 px; the 1 makes up for right() being the
    // last pixel inside. Both rectangles are relative to the row, so they can be subtracted.
    QCOMPARE(button->geometry().left() - segments->geometry().right() - 1, 8);
    QTest::mouseClick(button, Qt::LeftButton);
    QCOMPARE(chosen, int(hasWallets));
}

// Covers the read-only view of a confirmed expense: text styles, the banner and a clamped field.
// The colours are those of the light theme, in which the test runs.
void TestFinanzasSheetKit::confirmedExpense()
{
    Window w(800);
    QCOMPARE(KorvanTheme::of(&w.top).text.titleMedium.size, 16.0);
    QCOMPARE(FSS::gastoConfirmadoMontoTotalStyle(&w.top).size, 18.0);
    QCOMPARE(FSS::gastoConfirmadoMontoTotalStyle(&w.top).weight, 900);
    QCOMPARE(FSS::gastoConfirmadoMontoTotalStyle(&w.top).letterSpacing, -0.5);
    auto *form = FST::wrapFormScope(&w.top, new QWidget(&w.top));
    const double compactTitle = KorvanTheme::of(form).text.titleMedium.size;
    // The total is two points larger than the theme's medium title, not a fixed 18: 16 + 2 in the
    // window, and again plus 2 on the compact title inside a form scope.
    QCOMPARE(FSS::gastoConfirmadoMontoTotalStyle(form).size, compactTitle + 2);
    QCOMPARE(FSS::gastoConfirmadoTotalLabelStyle(&w.top).size, 9.5);
    QCOMPARE(FSS::gastoConfirmadoTotalLabelStyle(&w.top).letterSpacing, 1.2);
    QCOMPARE(FSS::gastoConfirmadoMontoStyle(&w.top).color, argb(0xFF22C55E));
    // Green is just the default for an amount; a colour passed by the caller replaces it.
    QCOMPARE(FSS::gastoConfirmadoMontoStyle(&w.top, argb(0xFF2563EB)).color, argb(0xFF2563EB));
    QCOMPARE(FSS::gastoConfirmadoCampoValorStyle(&w.top).size, 14.0);
    QCOMPARE(FSS::gastoConfirmadoCampoLabelStyle(&w.top).weight, 700);
    QCOMPARE(FSS::gastoConfirmadoPanelFill(&w.top), KorvanTheme::of(&w.top).field.fillColor);

    // The subtitle comes first in the arguments, second on screen.
    FinanzasDecoratedBox *banner = FST::gastoConfirmadoBanner(&w.top, QStringLiteral("No se puede modificar"),
                                                              QStringLiteral("Gasto confirmado"));
    QCOMPARE(banner->findChild<FinanzasClampedText *>(QStringLiteral("bannerTitulo"))->text(), QStringLiteral("Gasto confirmado"));
    QCOMPARE(banner->findChild<FinanzasClampedText *>(QStringLiteral("bannerSubtitulo"))->text(),
             QStringLiteral("No se puede modificar"));
    const FinanzasBoxDecoration d = banner->decoration();
    QCOMPARE(d.fill, withAlpha(argb(0xFF22C55E), 0.10));
    QCOMPARE(d.border, withAlpha(argb(0xFF22C55E), 0.22));
    QCOMPARE(d.topLeftRadius, 12.0);

    // The phrase is repeated 20 times, 440 characters in all, to need more than the three lines
    // allowed. The view must then stop at three and mark the cut with an ellipsis.
    QWidget *campo = FST::gastoConfirmadoCampoLectura(&w.top, QStringLiteral("Descripción"),
                                                      QStringLiteral("Una descripción larga ").repeated(20), 3);
    w.column->addWidget(banner);
    w.column->addWidget(campo);
    w.show();
    const QStringList lines = campo->findChild<FinanzasClampedText *>(QStringLiteral("campoValor"))->displayedLines();
    QCOMPARE(lines.size(), 3);
    QVERIFY(lines.last().endsWith(QStringLiteral("…")));
}

// The generic label comes above the specific one, though the builder takes them the other way
// round. Blank labels are dropped, the plain name steps in only when both are blank, and a
// subtitle goes last.
void TestFinanzasSheetKit::etiquetasEconomico_data()
{
    QTest::addColumn<QString>("especifica");
    QTest::addColumn<QString>("generica");
    QTest::addColumn<bool>("withSubtitulo");
    QTest::addColumn<QStringList>("shown"); // object names in order
    QTest::newRow("both") << "Peajes" << "Gastos de viaje" << false << QStringList{"etiquetaGenerica", "etiquetaEspecifica"};
    QTest::newRow("generic only") << " " << "Gastos de viaje" << false << QStringList{"etiquetaGenerica"};
    QTest::newRow("specific only") << "Peajes" << "" << true << QStringList{"etiquetaEspecifica", "etiquetaSubtitulo"};
    QTest::newRow("neither: fallback") << "  " << "" << true << QStringList{"etiquetaNombre", "etiquetaSubtitulo"};
}

// Reads the labels straight from the layout, so the window need not be shown. The object names
// tell which label was made, and their order in the layout is the order on screen.
void TestFinanzasSheetKit::etiquetasEconomico()
{
    QFETCH(QString, especifica);
    QFETCH(QString, generica);
    QFETCH(bool, withSubtitulo);
    QFETCH(QStringList, shown);
    Window w(800);
    QWidget *column = FST::gastoConfirmadoEtiquetasEconomico(
        &w.top, especifica, QStringLiteral("Peajes nacionales"), generica,
        withSubtitulo ? std::optional<QString>(QStringLiteral("Asumida por la empresa")) : std::nullopt);
    QStringList names;
    // Calls widget() on each layout item without a test, so the builder may put only widgets in
    // this layout. A spacer or nested layout would yield a null pointer here.
    for (int i = 0; i < column->layout()->count(); ++i)
        names.append(column->layout()->itemAt(i)->widget()->objectName());
    QCOMPARE(names, shown);
    if (auto *g = column->findChild<FinanzasClampedText *>(QStringLiteral("etiquetaGenerica")))
        QCOMPARE(g->text(), generica.trimmed());
    // The fallback name is drawn in the style of the generic label whose place it takes. When
    // another label exists there is no such view, and the check is passed over.
    if (auto *n = column->findChild<FinanzasClampedText *>(QStringLiteral("etiquetaNombre")))
        QCOMPARE(n->textStyle(), FSS::gastoConfirmadoGenericaStyle(&w.top));
    QCOMPARE(column->layout()->spacing(), 2);
}

void TestFinanzasSheetKit::themeColours_data()
{
    QTest::addColumn<bool>("dark");
    QTest::newRow("light") << false;
    QTest::newRow("dark") << true;
}

// Ties the sheet's colours to the entries of the active colour scheme, so a changed scheme is
// followed without touching the test, while a style reading the wrong entry fails.
void TestFinanzasSheetKit::themeColours()
{
    QFETCH(bool, dark);
    useTheme(dark);
    Window w(800);
    const KorvanThemeData t = KorvanTheme::of(&w.top);
    const FinanzasBoxDecoration shell = FSS::sheetShellDecoration(&w.top);
    QCOMPARE(shell.fill, t.scheme.surface);
    QCOMPARE(shell.topLeftRadius, 28.0);
    QCOMPARE(shell.topRightRadius, 28.0);
    QCOMPARE(shell.bottomLeftRadius, 0.0);
    // The sheet is outlined only in the dark theme. In light the border colour must be invalid,
    // which stands for no border and is different from a transparent one. The corners are round at
    // the top and square at the bottom.
    QCOMPARE(shell.border.isValid(), dark);
    if (dark)
        QCOMPARE(shell.border, withAlpha(t.scheme.outline, 0.4));
    QCOMPARE(FSS::sheetRadioOptionBorderColor(&w.top, true), t.scheme.tertiary);
    QCOMPARE(FSS::sheetRadioOptionBorderColor(&w.top, false), withAlpha(t.scheme.outlineVariant, 0.45));
    QCOMPARE(FSS::sheetRadioOptionFill(&w.top, true), t.scheme.tertiaryContainer);
    QCOMPARE(FSS::sheetRadioOptionFill(&w.top, false), t.card.color);
    QCOMPARE(FSS::voucherCaptionStyle(&w.top).color, t.scheme.onSurfaceVariant);

    FinanzasDecoratedBox *banner = FST::gastoConfirmadoBanner(&w.top, QString(), QStringLiteral("Confirmado"));
    // The same green is laid on more strongly in dark, 0.16 against 0.10 for the fill and 0.35
    // against 0.22 for the border.
    QCOMPARE(banner->decoration().fill, withAlpha(argb(0xFF22C55E), dark ? 0.16 : 0.10));
    QCOMPARE(banner->decoration().border, withAlpha(argb(0xFF22C55E), dark ? 0.35 : 0.22));

    auto *enabled = FST::modalSheetFab(&w.top, QStringLiteral("add_rounded"), QStringLiteral("Registrar pago"), [] {});
    // A null action is how a floating button is disabled: it takes the neutral colours and refuses
    // clicks, with no separate flag to set.
    auto *disabled = FST::modalSheetFab(&w.top, QStringLiteral("add_rounded"), QStringLiteral("Registrar pago"), nullptr);
    QCOMPARE(enabled->backgroundColor(), t.scheme.primary);
    QCOMPARE(enabled->foregroundColor(), t.scheme.onPrimary);
    QCOMPARE(disabled->backgroundColor(), t.scheme.surfaceContainerHigh);
    QCOMPARE(disabled->foregroundColor(), t.scheme.onSurfaceVariant);
    QVERIFY(!disabled->isEnabled());

    auto *confirm = new QPushButton(QStringLiteral("Confirmar"));
    FSS::confirmButtonStyle(confirm);
    w.column->addWidget(confirm);
    w.column->addStretch(1);
    w.show();
    QCOMPARE(confirm->height(), 48);
    // The style makes the button stretch to the column, 800 - 32 = 768 px, as well as giving it a
    // height of 48.
    QCOMPARE(confirm->width(), w.top.width() - 32);
    useTheme(false);
}

// ---- The gallery: every piece of the kit, for a person to look at.

namespace {

// Builds a page showing choice chips, fields, detail rows and option tiles inside a sheet. The
// page is a child of top; widgets created without a parent get one when their layout is installed,
// so nothing here needs deleting. Empty callbacks make controls look live without doing anything.
QWidget *galleryFrame(QWidget *top)
{
    auto *page = new QWidget(top);
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(14);

    auto *operacion = new QWidget;
    auto *ops = new QVBoxLayout(operacion);
    ops->setContentsMargins(0, 0, 0, 0);
    ops->setSpacing(10);
    auto *chips = new QHBoxLayout;
    chips->setSpacing(8);
    chips->addWidget(FST::compactChoiceChip(top, QStringLiteral("payments_outlined"), QStringLiteral("Efectivo"), [] {}, true));
    chips->addWidget(FST::compactChoiceChip(top, QStringLiteral("account_balance_outlined"), QStringLiteral("Transferencia"), [] {}, false));
    chips->addStretch(1);
    ops->addLayout(chips);
    auto *readOnly = new QHBoxLayout;
    readOnly->setSpacing(8);
    // Two read-only chips with the same label stand side by side, greyed and with the enabled look
    // kept, so the difference can be seen directly.
    readOnly->addWidget(FST::compactChoiceChip(top, QStringLiteral("lock_outline"), QStringLiteral("Confirmado"), nullptr, true));
    readOnly->addWidget(FST::compactChoiceChip(top, QStringLiteral("lock_outline"), QStringLiteral("Confirmado"), nullptr, true,
                                               {.preserveEnabledLook = true}));
    readOnly->addStretch(1);
    ops->addLayout(readOnly);
    auto *inputRow = new QHBoxLayout;
    inputRow->setSpacing(8);
    inputRow->addWidget(FST::compactChoiceChip(top, QStringLiteral("south_west_rounded"), QStringLiteral("Ingreso"), [] {}, true,
                                               {.alignToInputHeight = true, .expand = true}));
    inputRow->addWidget(FST::compactChoiceChip(top, QStringLiteral("north_east_rounded"), QStringLiteral("Egreso"), [] {}, false,
                                               {.alignToInputHeight = true, .expand = true}));
    ops->addLayout(inputRow);
    auto *secondary = new QHBoxLayout;
    secondary->setSpacing(8);
    secondary->addWidget(FST::secondaryChoiceChip(top, QStringLiteral("person_outline"), QStringLiteral("Asume la empresa"), [] {}, true, 170));
    secondary->addWidget(FST::secondaryChoiceChip(top, QStringLiteral("local_shipping_outlined"), QStringLiteral("Cliente"), [] {}, false));
    secondary->addStretch(1);
    ops->addLayout(secondary);

    auto *segments = new QWidget;
    auto *segLayout = new QHBoxLayout(segments);
    segLayout->setContentsMargins(0, 0, 0, 0);
    segLayout->setSpacing(0);
    for (const char *name : {"Yape", "Plin", "BCP"}) {
        auto *seg = new QPushButton(QString::fromLatin1(name));
        setKorvanStyleVariant(seg, KorvanStyleVariant::segment);
        seg->setCheckable(true);
        seg->setChecked(QLatin1String(name) == QLatin1String("Yape"));
        segLayout->addWidget(seg, 1);
    }
    ops->addWidget(FST::billeterasFavoritasFila(true, [] {}, segments));
    // The second row shows the state without wallets. Its segments are an empty widget, since the
    // builder still expects one to place before the button.
    ops->addWidget(FST::billeterasFavoritasFila(false, [] {}, new QWidget));

    auto *cuenta = new QComboBox;
    cuenta->addItems({QStringLiteral("BCP soles 191-0000000"), QStringLiteral("Interbank dólares")});
    ops->addWidget(FST::applyFieldDecoration(cuenta, [](const QWidget *c) { return FSS::dropdownCuentaDecoration(c, QStringLiteral("Cuenta de origen")); }));
    auto *monto = new QLineEdit;
    ops->addWidget(FST::applyFieldDecoration(monto, [](const QWidget *c) {
        return FSS::montoHeroDecoration(c, QStringLiteral("Monto"), formatCurrencyPrefix());
    }));
    auto *ref = new QLineEdit;
    ops->addWidget(FST::applyFieldDecoration(ref, [](const QWidget *c) { return FSS::referenciaDecoration(c); }));
    auto *proveedor = new QLineEdit(QStringLiteral("Transportes del Sur"));
    KorvanLabeledField *proveedorField = FST::applyFieldDecoration(proveedor, [](const QWidget *c) {
        return FSS::standardFieldDecoration(c, QStringLiteral("Proveedor"), QStringLiteral("Buscar"), QStringLiteral("search"));
    });
    // The error is set on the labelled field and not on the line edit, because the message is
    // shown by the field that wraps it.
    proveedorField->setErrorText(QStringLiteral("Elige un proveedor registrado."));
    ops->addWidget(proveedorField);
    auto *inlineRow = new QHBoxLayout;
    auto *inlineMonto = new QLineEdit;
    inlineRow->addWidget(FST::sectionLabel(top, QStringLiteral("Peajes")), 1);
    inlineRow->addWidget(FST::applyFieldDecoration(inlineMonto, [](const QWidget *c) { return FSS::inlineAmountDecoration(c); }), 1);
    ops->addLayout(inlineRow);

    auto *trailing = new QLabel(QStringLiteral("2 cuentas"));
    QWidget *section = FST::groupedSection(top, operacion, QStringLiteral("swap_horiz_rounded"), QStringLiteral("Operación"), trailing);

    auto *detalle = new QWidget;
    auto *det = new QVBoxLayout(detalle);
    det->setContentsMargins(0, 0, 0, 0);
    det->setSpacing(8);
    det->addWidget(FST::sectionLabel(top, QStringLiteral("Detalle")));
    det->addWidget(FST::detalleConsultaFila(top, QStringLiteral("Cliente"), QStringLiteral("Agroexportadora Los Andes S.A.C.")));
    det->addWidget(FST::detalleConsultaFila(top, QStringLiteral("Total"), amount(1250050), true));
    det->addWidget(FST::detalleConsultaFila(top, QStringLiteral("Observación"), QStringLiteral("   ")));
    det->addWidget(FST::detalleConsultaFila(top, QStringLiteral("Glosa"),
                                            QStringLiteral("Cobro del servicio de transporte Lima – Arequipa con retorno por "
                                                           "Nazca, Ica y Cañete, según guía de remisión."),
                                            false, true));
    for (bool selected : {true, false}) {
        auto *tile = new QFrame;
        tile->setObjectName(QStringLiteral("radioTile"));
        // The selector names the tile because QLabel is a QFrame too: a bare QFrame rule would
        // also put a border around the caption inside. The colours are written into the text now,
        // so the theme has to be set before the page is built.
        tile->setStyleSheet(QStringLiteral("QFrame#radioTile { background: %1; border: 1px solid %2; border-radius: 12px; }")
                                .arg(korvan_color::cssColor(FSS::sheetRadioOptionFill(top, selected)),
                                     korvan_color::cssColor(FSS::sheetRadioOptionBorderColor(top, selected))));
        auto *tl = new QVBoxLayout(tile);
        auto *caption = new QLabel(selected ? QStringLiteral("Opción elegida") : QStringLiteral("Otra opción"));
        FSS::voucherCaptionStyle(top).applyTo(caption);
        tl->addWidget(caption);
        det->addWidget(tile);
    }
    QWidget *section2 = FST::groupedSection(top, detalle, QStringLiteral("receipt_long_outlined"), QStringLiteral("Fecha y comprobantes"));

    auto *body = new QWidget;
    auto *b = new QVBoxLayout(body);
    b->setContentsMargins(20, 24, 20, 20);
    b->setSpacing(16);
    b->addWidget(section);
    b->addWidget(section2);
    // Applied once the body is filled, so the fields and chips inside it take the compact theme.
    // The body itself is then placed in the shell, which is why the return value isn't needed.
    FST::wrapFormScope(top, body);
    column->addWidget(FST::sheetShell(top, body));
    return page;
}

// Lines up the footer in its states, from new record through draft to confirmed, followed by the
// floating buttons and selection bands of a list screen.
QWidget *galleryActions(QWidget *top)
{
    auto *page = new QWidget(top);
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(14);
    const auto caption = [top](const QString &text) { return FST::sectionLabel(top, text); };
    column->addWidget(caption(QStringLiteral("Nuevo registro")));
    column->addWidget(FST::registroSheetActionFooter(top, false, false, false, [] {}, [] {}, [] {}, false));
    column->addWidget(FST::registroSheetActionFooter(top, false, true, false, [] {}, [] {}, [] {}, false));
    column->addWidget(caption(QStringLiteral("Borrador")));
    column->addWidget(FST::registroSheetActionFooter(top, false, false, true, [] {}, [] {}, [] {}, false));
    column->addWidget(FST::registroSheetActionFooter(top, true, false, true, [] {}, [] {}, [] {}, false));
    // While an exception is being applied two things must agree: busyExcepcion locks the footer's
    // own buttons, and the replacement column is built busy so that it shows the spinner. The next
    // footer has the column locked instead and the rest usable.
    column->addWidget(FST::registroSheetActionFooter(top, false, false, true, [] {}, [] {}, [] {}, false,
                                                     {.busyExcepcion = true,
                                                      .columnaConfirmarOverride = FST::registroSheetExcepcionColumn(top, false, true, [] {})}));
    column->addWidget(FST::registroSheetActionFooter(top, false, false, true, [] {}, [] {}, [] {}, false,
                                                     {.columnaConfirmarOverride = FST::registroSheetExcepcionColumn(top, true, false, [] {})}));
    column->addWidget(caption(QStringLiteral("Confirmado")));
    column->addWidget(FST::registroSheetActionFooter(top, false, false, true, [] {}, [] {}, [] {}, true));
    auto *confirm = new QPushButton(QStringLiteral("Confirmar pago"));
    FSS::confirmButtonStyle(confirm);
    column->addWidget(confirm);

    column->addWidget(caption(QStringLiteral("Botones de lista")));
    // The list builder returns null when it has no action to offer, so empty entries are skipped
    // instead of being given to the layout. The stretch keeps the buttons at their natural width
    // on the left.
    const auto fabRow = [&](QList<QWidget *> fabs) {
        auto *row = new QHBoxLayout;
        row->setSpacing(12);
        for (QWidget *f : fabs)
            if (f)
                row->addWidget(f);
        row->addStretch(1);
        column->addLayout(row);
    };
    // The first call has only a register action and shows "Registrar pago". The second also has a
    // draft to continue, which takes precedence over registering.
    fabRow({FST::listScreenRegistroFab(0, top, true, std::nullopt, K::pago, nullptr, nullptr, nullptr, [] {}),
            FST::listScreenRegistroFab(0, top, true, std::nullopt, K::cobro, nullptr, nullptr, [] {}, [] {})});
    fabRow({FST::modalSheetFab(top, QStringLiteral("add_rounded"), QStringLiteral("Registrar ingreso"), nullptr)});
    // The band lays itself out against its parent: a full-width holder, as on a list screen.
    for (const QString &subtitle : {QString(), QStringLiteral("Incluye detracción 4%")}) {
        auto *holder = new QWidget;
        // A band is 56 px high, or 64 with a subtitle, so a holder of 64 has room for both passes
        // of the loop.
        holder->setFixedHeight(64);
        QWidget *band = FST::listScreenRegistroFab(3, top, true, amount(1234567), K::cobro, [] {}, [] {}, [] {}, [] {});
        // The cast relies on the arguments above: shown, three selected and an amount always give
        // a band and not a lone button. The subtitle is set afterwards because the list builder
        // takes none.
        static_cast<FinanzasSelectionGlassFabRow *>(band)->setSelection(3, amount(1234567), subtitle);
        band->setParent(holder);
        column->addWidget(holder);
    }
    auto *holder = new QWidget;
    holder->setFixedHeight(64);
    // Here the holder is the band's parent from the start, so it need not be moved there. The
    // large sum and the count of 12 test how long content fits, and the caption replaces the usual
    // "Selección".
    FST::selectionGlassFabRow(holder, amount(99999999), FST::modalSheetFab(top, QStringLiteral("edit_rounded"), FST::fabConfirmarLabel(K::ingresoAdministrativo, 12), [] {}),
                              [] {}, 12, {.selectionCaption = QStringLiteral("Ingresos")});
    column->addWidget(holder);
    return page;
}

// Builds the confirmed expense page: banners in the default and a custom colour, a panel of
// concepts with a total, and a grid of read-only fields.
QWidget *galleryGasto(QWidget *top)
{
    auto *page = new QWidget(top);
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    column->addWidget(FST::gastoConfirmadoBanner(top, QStringLiteral("Este gasto ya fue pagado y no se puede modificar."),
                                                 QStringLiteral("Gasto confirmado")));
    column->addWidget(FST::gastoConfirmadoBanner(top, QStringLiteral("La asignación quedó registrada en el servicio."),
                                                 QStringLiteral("Asignación confirmada"), argb(0xFF2563EB)));

    auto *panelBody = new QWidget;
    auto *p = new QVBoxLayout(panelBody);
    p->setContentsMargins(14, 12, 14, 12);
    p->setSpacing(0);
    // The label builder takes specific, name, generic and subtitle in that order. These three rows
    // show both labels, the fallback name with a subtitle, and both labels again with a long text.
    p->addWidget(FST::gastoConfirmadoConceptoFila(
        top, FST::gastoConfirmadoEtiquetasEconomico(top, QStringLiteral("Peajes"), QStringLiteral("Peajes"), QStringLiteral("Gastos de viaje")),
        amount(45000)));
    p->addWidget(FST::gastoConfirmadoConceptoFila(
        top, FST::gastoConfirmadoEtiquetasEconomico(top, QString(), QStringLiteral("Combustible"), QString(), QStringLiteral("Asumida por la empresa")),
        amount(120000)));
    p->addWidget(FST::gastoConfirmadoConceptoFila(
        top, FST::gastoConfirmadoEtiquetasEconomico(top, QStringLiteral("Viáticos del conductor en ruta larga"), QString(), QStringLiteral("Personal")),
        amount(8050), FSS::gastoConfirmadoMontoStyle(top, argb(0xFFE65100))));
    auto *totalRow = new QHBoxLayout;
    totalRow->setContentsMargins(0, 10, 0, 0);
    auto *totalLabel = new FinanzasClampedText(QStringLiteral("TOTAL CONFIRMADO"), &FSS::gastoConfirmadoTotalLabelStyle, 1);
    // The total is written out, not computed, and must match the rows above: 45000 + 120000 + 8050
    // = 173050 cents. Change one of the amounts and this has to follow.
    auto *total = new FinanzasClampedText(amount(173050), &FSS::gastoConfirmadoMontoTotalStyle, 1, Qt::AlignRight);
    totalRow->addWidget(totalLabel, 1, Qt::AlignVCenter);
    totalRow->addWidget(total, 0, Qt::AlignVCenter);
    p->addLayout(totalRow);
    // The decoration is given as a function of the widget, so its colours come from the theme that
    // applies to the panel itself. Each corner has its own radius, and leaving one out would set
    // it apart from the others.
    auto *panel = new FinanzasDecoratedBox(panelBody, QMargins(), [](const QWidget *w) {
        FinanzasBoxDecoration d;
        d.fill = FSS::gastoConfirmadoPanelFill(w);
        d.border = KorvanTheme::of(w).scheme.outlineVariant;
        d.borderWidth = 1;
        d.topLeftRadius = d.topRightRadius = d.bottomLeftRadius = d.bottomRightRadius = 14;
        return d;
    });
    column->addWidget(panel);

    auto *fields = new QGridLayout;
    fields->setHorizontalSpacing(16);
    fields->setVerticalSpacing(12);
    fields->addWidget(FST::gastoConfirmadoCampoLectura(top, QStringLiteral("Nombre"), QStringLiteral("Peaje Chilca – Pucusana")), 0, 0);
    fields->addWidget(FST::gastoConfirmadoCampoLectura(top, QStringLiteral("Fecha"), formatAppDate(QDate(2025, 3, 14))), 0, 1);
    // The description sits in the second row and spans both columns, and is limited to three
    // lines, so a narrow window cuts it instead of growing without end.
    fields->addWidget(FST::gastoConfirmadoCampoLectura(top, QStringLiteral("Descripción"),
                                                       QStringLiteral("Peajes de ida y vuelta del servicio 2025-031 con carga "
                                                                      "refrigerada hacia el puerto del Callao; incluye el "
                                                                      "tramo de la Panamericana Sur y el desvío por obras."),
                                                       3),
                      1, 0, 1, 2);
    column->addLayout(fields);
    return page;
}

} // namespace

// Two themes times three widths give six rows, named like "dark 390". The widths fall on both
// sides of the 420 breakpoint, so the narrow and the wide forms are both drawn.
void TestFinanzasSheetKit::gallery_data()
{
    QTest::addColumn<bool>("dark");
    QTest::addColumn<int>("width");
    for (bool dark : {false, true})
        for (int width : {390, 700, 1280})
            QTest::addRow("%s %d", dark ? "dark" : "light", width) << dark << width;
}

// Draws each page at the row's width, fails if a visible widget runs past the right edge, and
// saves a picture. The builders run after useTheme() because some of them write theme colours into
// style sheets.
void TestFinanzasSheetKit::gallery()
{
    QFETCH(bool, dark);
    QFETCH(int, width);
    useTheme(dark);
    const QList<std::pair<QString, std::function<QWidget *(QWidget *)>>> pages{
        {QStringLiteral("frame"), galleryFrame}, {QStringLiteral("actions"), galleryActions}, {QStringLiteral("gasto"), galleryGasto}};
    for (const auto &[name, build] : pages) {
        // Each page gets a fresh window, so no widget or size carries over to the next. The window
        // owns the page and deletes it at the end of the pass.
        QWidget top;
        top.setAutoFillBackground(true);
        auto *layout = new QVBoxLayout(&top);
        layout->setContentsMargins(16, 16, 16, 16);
        top.resize(width, 400);
        QWidget *page = build(&top);
        layout->addWidget(page);
        layout->activate();
        // The height of wrapped text depends on the width, so the layout is asked for its height
        // at the real width, margins included. The lower bound of 200 also covers a layout that
        // reports no such height and returns -1.
        const int height = std::max(200, layout->totalHeightForWidth(width));
        top.resize(width, height);
        top.show();
        QVERIFY(QTest::qWaitForWindowExposed(&top));
        // Gives queued layout and paint events time to finish, so that the positions measured next
        // and the picture saved afterwards are final.
        QTest::qWait(20);
        // Nothing may stick out past the window's right edge.
        for (QWidget *child : page->findChildren<QWidget *>()) {
            // mapTo() needs top to be an ancestor within the same window, so a child that is a
            // window of its own, such as the popup of a drop-down, is left out. Hidden widgets may
            // have stale geometry and are skipped as well.
            if (!child->isVisibleTo(&top) || child->window() != &top)
                continue;
            const QRect r(child->mapTo(&top, QPoint(0, 0)), child->size());
            // In a window of 390 the last pixel column is 389 and the limit is 392, which
            // tolerates an overrun of 3 px. On failure the class, object name and end position are
            // printed to identify the widget.
            QVERIFY2(r.right() <= width + 2, qPrintable(QStringLiteral("%1 (%2) ends at %3")
                                                            .arg(QString::fromLatin1(child->metaObject()->className()),
                                                                 child->objectName())
                                                            .arg(r.right())));
        }
        // Page, theme and width all go into the name, as in "finanzas_kit_actions_dark_390", so
        // the pictures of the six rows stay apart.
        saveSnapshot(&top, QStringLiteral("finanzas_kit_%1_%2_%3").arg(name, dark ? "dark" : "light").arg(width));
    }
    useTheme(false);
}

KORVAN_UI_TEST_MAIN(TestFinanzasSheetKit)

} // namespace tst_finanzas_sheet_kit

#include "tst_finanzas_sheet_kit.moc"
