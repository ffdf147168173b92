/*
 * Qt Test cases for a multi-line text field that offers matching entries of a catalogue in a
 * drop-down list, and for a loader that fetches the catalogue first and then places the field. The
 * list tests build a real window, move the focus, type or click, and let the event loop turn,
 * because the list opens a round after the change that asks for it. The loader tests put a fake
 * HTTP service behind the repository and controller, and choose whether its answer comes, fails or
 * is held back. The remaining cases check matching without a window, the height of the text box,
 * and pictures in both themes.
 */
#include "features/modules/servicios/controllers/servicios_controller.h"
#include "features/modules/servicios/repositories/servicios_repository.h"
#include "features/modules/servicios/ui/servicio_sheet_material_field.h"
#include "register_ui_test_support.h"
#include "routes/servicios_routes.h"
#include "snapshot.h"
#include "task_runner.h"
#include "ui_test_main.h"
#include "widgets/anchored_option_list.h"
#include "widgets/module_sheet_fields.h"

#include <QApplication>
#include <QListView>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>
#include <QTextDocument>
#include <QVBoxLayout>

#include <cmath>

namespace tst_servicio_sheet_material_field {

using namespace test_routes;
using namespace std::chrono_literals;
using namespace test_support;

namespace {

// Numbers from 1 and keeps the order, so numbered("Carga ", 50) is exactly the start of
// numbered("Carga ", 60). Tests of the 50-entry limit compare against that prefix.
QStringList numbered(const QString &prefix, int count)
{
    QStringList out;
    for (int i = 1; i <= count; ++i)
        out << prefix + QString::number(i);
    return out;
}

// The entries differ in ways the tests lean on: two share "pal" in different case, one has an
// accent, and one is much longer than the rest. Their order matters too, since matches are
// expected in catalogue order.
QStringList sampleCatalogo()
{
    return QStringList{QStringLiteral("Mineral de cobre"), QStringLiteral("Palmas a granel"),
                       QStringLiteral("PALTAS HASS en jabas"), QStringLiteral("Insumos agrícolas"),
                       QStringLiteral("Cemento en bolsas de 42.5 kg para la obra de la carretera central, tramo "
                                      "Matucana – San Mateo, entrega en almacén del contratista")};
}

MaterialDescripcionCatalogoOverlayField::Options materialOptions()
{
    MaterialDescripcionCatalogoOverlayField::Options o;
    o.labelText = QStringLiteral("Material");
    o.hintText = QStringLiteral("Ej. Mineral, palmas a granel… (opcional)");
    return o;
}

// A window with space above the field (`above` px) and another control below.
struct FieldWindow
{
    // Shows and activates the window, parks the focus on the other control, and waits for the
    // layout before a test starts. A failed wait only warns, so the test goes on and its own
    // checks decide.
    FieldWindow(QStringList catalogo, int above = 0, int height = 700, const QString &text = {})
    {
        auto *column = new QVBoxLayout(&window);
        column->setContentsMargins(12, 12, 12, 12);
        if (above > 0)
            column->addSpacing(above);
        // Owned by the window once the layout takes it, so the raw pointer is valid just as long
        // as this struct.
        field = new MaterialDescripcionCatalogoOverlayField(materialOptions(), std::move(catalogo), text);
        other = new QPlainTextEdit;
        other->setFixedHeight(40);
        column->addWidget(field);
        column->addWidget(other);
        column->addStretch(1);
        window.resize(520, height);
        window.show();
        QApplication::setActiveWindow(&window);
        if (!QTest::qWaitForWindowActive(&window))
            qWarning("window not active");
        // The window gives its first field the focus; the tests give it themselves.
        other->setFocus(Qt::OtherFocusReason);
        // The editor takes its height from its text once shown; the layouts above follow one round each.
        if (!QTest::qWaitFor([this] { return field->editor()->y() < 40; }, 2000))
            qWarning("the field's layout did not settle");
        // Created last, so whatever the set-up emitted is not counted and the tests start from
        // zero.
        changes = std::make_unique<QSignalSpy>(field, &MaterialDescripcionCatalogoOverlayField::changed);
    }

    void focus()
    {
        field->editor()->setFocus(Qt::MouseFocusReason);
    }

    // Waits for the list the change asked for (it is placed one round later).
    AnchoredOptionList *list()
    {
        // Gives up after two seconds and returns null, so a caller verifies the result before
        // using it.
        if (!QTest::qWaitFor([this] { return field->openList() != nullptr; }, 2000))
            return nullptr;
        return field->openList();
    }

    // Reads the rows from the model, so rows scrolled out of sight are included. A closed list
    // gives an empty result instead of a crash, which lets QTRY_COMPARE poll this while the list
    // is closing and opening again.
    QStringList listed() const
    {
        QStringList out;
        AnchoredOptionList *l = field->openList();
        if (!l)
            return out;
        for (int r = 0; r < l->listView()->model()->rowCount(); ++r)
            out << l->listView()->model()->index(r, 0).data().toString();
        return out;
    }

    // Declared before the spy, so it is destroyed after it; the field the spy watches is deleted
    // with the window.
    QWidget window;
    MaterialDescripcionCatalogoOverlayField *field;
    QPlainTextEdit *other;
    std::unique_ptr<QSignalSpy> changes;
};

// No list now, nor after the round that would place one.
bool staysClosed(MaterialDescripcionCatalogoOverlayField *field)
{
    // Two passes, because the first may only handle the change that queues the placing, and the
    // second would then carry it out. With one pass a list about to open could be missed.
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    return field->openList() == nullptr;
}

// Puts a repository and controller on top of the fake service that the base fixture provides. The
// base is constructed first, so its URL is ready here. Tests shorten the deadline to see what
// happens when no answer comes.
struct CatalogoService : RegisterServiceFixture
{
    explicit CatalogoService(std::chrono::milliseconds catalogoDeadline = 30s)
    {
        ServiciosApi::Times t;
        t.tokenRetryWait = 5ms;
        ServiciosRepository::Deadlines d;
        d.catalogo = catalogoDeadline;
        repository = std::make_unique<ServiciosRepository>(
            std::make_unique<ServiciosApi>(service.baseUrl(), registerTestToken(), registerTestOrgId(), t), d);
        controller = std::make_unique<ServiciosController>(*repository);
    }
    // The controller is built on a reference to this repository, so it is declared after it and
    // destroyed before it.
    std::unique_ptr<ServiciosRepository> repository;
    std::unique_ptr<ServiciosController> controller;
};

} // namespace

// Qt Test runs the private slots in the order they are declared, and calls a slot ending in _data
// first to fill the table for the test of the same name.
class TstServicioSheetMaterialField : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { useTheme(false); }
    void matches_data();
    void matches();
    void focusTypeAndNarrow();
    void pickReplacesWholeText();
    void pressOutsideClosesAndBlurs();
    void listHeight_data();
    void listHeight();
    void loaderStates();
    void loaderFailureGivesPlainField();
    void loaderTimeoutGivesEmptyCatalogue();
    void heightFollowsItsLines_data();
    void heightFollowsItsLines();
    void snapshots();
};

// Rows for the matching function alone. Blank text, even two spaces, means no filter and gives the
// first 50 of 60 entries. " pAl " finds two entries only if the spaces around it are dropped and
// case is ignored, while "agricolas" does not find "agrícolas".
void TstServicioSheetMaterialField::matches_data()
{
    QTest::addColumn<QStringList>("catalogo");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("empty catalogue") << QStringList() << "" << QStringList();
    QTest::newRow("empty text: first 50") << numbered("Carga ", 60) << "  " << numbered("Carga ", 50);
    QTest::newRow("any case, in catalogue order")
        << sampleCatalogo() << " pAl " << QStringList{"Palmas a granel", "PALTAS HASS en jabas"};
    QTest::newRow("accents count") << sampleCatalogo() << "agricolas" << QStringList();
    QTest::newRow("no match") << sampleCatalogo() << "arena" << QStringList();
    QTest::newRow("stops at 50") << numbered("x", 120) << "X1" << QStringList(numbered("x", 120).filter("x1").mid(0, 50));
}

void TstServicioSheetMaterialField::matches()
{
    QFETCH(QStringList, catalogo);
    QFETCH(QString, text);
    QFETCH(QStringList, expected);
    QCOMPARE(materialDescripcionMatches(catalogo, text), expected);
}

// Opens the list by focus alone, then narrows it by typing. "HASS" leaves one entry and "HASSzz"
// none, which closes the list. One Backspace leaves "HASSz", still without a match, and the second
// brings back "HASS" and its entry.
void TstServicioSheetMaterialField::focusTypeAndNarrow()
{
    FieldWindow w(numbered("Palmas lote ", 55) + sampleCatalogo());
    QVERIFY(staysClosed(w.field)); // no focus, no list
    w.focus();
    QVERIFY(w.list());
    // The catalogue holds 60 entries, 55 numbered and 5 samples, so with no text the list stops at
    // the fiftieth numbered one.
    QCOMPARE(w.listed(), numbered("Palmas lote ", 50));
    QVERIFY(!w.list()->opensUpwards());

    QTest::keyClicks(w.field->editor(), "HASS");
    QTRY_COMPARE(w.listed(), QStringList{"PALTAS HASS en jabas"});
    QTest::keyClicks(w.field->editor(), "zz");
    QVERIFY2(staysClosed(w.field), qPrintable(w.field->text() + " | " + w.listed().join(",")));
    QTest::keyClick(w.field->editor(), Qt::Key_Backspace);
    QVERIFY(staysClosed(w.field));
    QTest::keyClick(w.field->editor(), Qt::Key_Backspace);
    QTRY_COMPARE(w.listed(), QStringList{"PALTAS HASS en jabas"});
    QVERIFY(w.changes->size() >= 7); // focus and every key
}

void TstServicioSheetMaterialField::pickReplacesWholeText()
{
    // Starts with text in the field, to show that the whole text is the query and not just the
    // last word: "texto previo min" matches nothing, although "min" alone matches "Mineral de
    // cobre".
    FieldWindow w(sampleCatalogo(), 0, 700, QStringLiteral("texto previo"));
    w.focus();
    // Typed before, then a query that only one entry holds.
    QTest::keyClick(w.field->editor(), Qt::Key_End);
    QTest::keyClicks(w.field->editor(), " min");
    QVERIFY(staysClosed(w.field));
    // With everything selected, the first key typed replaces the old text, so the query becomes
    // just "min".
    w.field->editor()->selectAll();
    QTest::keyClicks(w.field->editor(), "min");
    AnchoredOptionList *list = w.list();
    QVERIFY(list);
    QCOMPARE(w.listed(), QStringList{"Mineral de cobre"});
    // Counted after the list is open, so the changes from focus and typing are left out and the
    // pick must add exactly one.
    const int before = int(w.changes->size());
    // A click on the row, as a user would: the press is inside, so the list stays until the pick.
    QListView *view = list->listView();
    const QRect row = view->visualRect(view->model()->index(0, 0));
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, row.center());
    QCOMPARE(w.field->text(), QStringLiteral("Mineral de cobre"));
    // The cursor must end up behind the last character, at position 16 here, so the user can go on
    // typing.
    QCOMPARE(w.field->editor()->textCursor().position(), int(QStringLiteral("Mineral de cobre").size()));
    QVERIFY(w.field->editor()->hasFocus());
    QCOMPARE(w.changes->size(), before + 1); // the pick itself, once
    QVERIFY(staysClosed(w.field));           // not reopened by its own change
    // The next edit offers again.
    QTest::keyClick(w.field->editor(), Qt::Key_Backspace);
    // Backspace leaves "Mineral de cobr", which the entry still contains, so there is a match to
    // offer.
    QVERIFY(w.list());
}

void TstServicioSheetMaterialField::pressOutsideClosesAndBlurs()
{
    FieldWindow w(sampleCatalogo());
    w.focus();
    QVERIFY(w.list());
    // Four pixels from the corner lies inside the layout's 12-pixel margin, so the press lands on
    // the bare window and not on a control that would take the focus itself.
    QTest::mouseClick(&w.window, Qt::LeftButton, {}, QPoint(w.window.width() - 4, w.window.height() - 4));
    QVERIFY(staysClosed(w.field));
    QVERIFY(!w.field->editor()->hasFocus());
    // The focus going to another control closes it too.
    w.focus();
    QVERIFY(w.list());
    w.other->setFocus(Qt::TabFocusReason);
    QVERIFY(staysClosed(w.field));
    // A new catalogue while the field has the focus is placed again.
    w.focus();
    QVERIFY(w.list());
    // The text is still empty, so the new catalogue is listed in full. Polling is needed because
    // the old list may be there until the new one is placed.
    w.field->setCatalogo(QStringList{"Arena fina"});
    QTRY_COMPARE(w.listed(), QStringList{"Arena fina"});
}

// Expected heights: a single entry needs 60, six entries are cut to 280, and 100 is kept even
// where less room is left. With 560 pixels above the field in a 720-pixel window, the list has to
// open upwards.
void TstServicioSheetMaterialField::listHeight_data()
{
    QTest::addColumn<QStringList>("catalogo");
    QTest::addColumn<int>("above");      // space above the field
    QTest::addColumn<int>("windowHeight"); // -1: a little more room below the field than above
    QTest::addColumn<bool>("upwards");
    QTest::addColumn<int>("height");     // -1: at most 280 and more than 100
    QTest::newRow("one entry") << QStringList{"Arena"} << 0 << 700 << false << 60;
    QTest::newRow("six entries: capped") << numbered("Carga ", 6) << 0 << 700 << false << 280;
    QTest::newRow("near the bottom: above") << numbered("Carga ", 6) << 560 << 720 << true << 280;
    QTest::newRow("no more room above: below at 100") << numbered("Carga ", 6) << 0 << -1 << false << 100;
}

void TstServicioSheetMaterialField::listHeight()
{
    QFETCH(QStringList, catalogo);
    QFETCH(int, above);
    QFETCH(int, windowHeight);
    QFETCH(bool, upwards);
    QFETCH(int, height);
    FieldWindow w(catalogo, above, windowHeight < 0 ? 400 : windowHeight);
    if (windowHeight < 0) {
        // A window lower than its layout would like, as a small desktop window may be.
        w.window.layout()->setSizeConstraint(QLayout::SetNoConstraint);
        w.window.setMinimumSize(0, 0);
        const QPoint top = w.field->editor()->mapTo(&w.window, QPoint(0, 0));
        // Room below: a little more than above, and less than the list's minimum.
        const int below = top.y() - 12 + 10;
        QVERIFY2(below < 100, qPrintable(QString::number(top.y())));
        w.window.resize(w.window.width(), top.y() + w.field->editor()->height() + 12 + below);
        // Confirms that the window really took the small height; if it were held larger, the case
        // would test ordinary placing instead.
        QTRY_COMPARE(w.window.height(), top.y() + w.field->editor()->height() + 12 + below);
    }
    w.focus();
    AnchoredOptionList *list = w.list();
    QVERIFY(list);
    QCOMPARE(list->opensUpwards(), upwards);
    QCOMPARE(list->height(), height);
    QCOMPARE(list->width(), w.field->editor()->width());
    // Mapped to the window so it can be compared with the list's geometry. The gap is 6 pixels on
    // either side, and QRect::bottom() is the last row inside the rectangle, hence the + 1 when
    // the list is above.
    const QPoint fieldTop = w.field->editor()->mapTo(&w.window, QPoint(0, 0));
    if (upwards)
        QCOMPARE(list->geometry().bottom() + 1, fieldTop.y() - 6);
    else
        QCOMPARE(list->geometry().top(), fieldTop.y() + w.field->editor()->height() + 6);
}

// Follows the loader from waiting to ready. The answer is held back, so the loading state can be
// inspected for as long as needed: one request sent, no editor yet.
void TstServicioSheetMaterialField::loaderStates()
{
    CatalogoService s;
    s.service.on("GET", kCatalogoCarga, FakeResponse::json(200, "{\"items\":[\" Palmas a granel \",\"\",\"Mineral\"]}").heldBack());
    QWidget window;
    auto *column = new QVBoxLayout(&window);
    auto *field = new MaterialDescripcionConCatalogoField(*s.controller, materialOptions(), QStringLiteral("Arena"));
    column->addWidget(field);
    window.resize(520, 500);
    window.show();
    QSignalSpy changes(field, &MaterialDescripcionConCatalogoField::changed);
    QTRY_COMPARE(int(s.service.requestsTo("GET", kCatalogoCarga).size()), 1);
    QVERIFY(field->loading());
    QVERIFY(!field->editor());
    // The sheet's text changes while the catalogue loads: kept for the field.
    field->setText(QStringLiteral("Arena gruesa"));
    QCOMPARE(s.service.releaseHeld(), 1);
    QTRY_VERIFY(field->catalogoField());
    QVERIFY(!field->loading());
    // The answer had spaces around one entry and an empty string; the first is trimmed, the second
    // dropped, and the order stays.
    QCOMPARE(field->catalogoField()->catalogo(), (QStringList{"Palmas a granel", "Mineral"}));
    QCOMPARE(field->text(), QStringLiteral("Arena gruesa"));
    field->editor()->setFocus();
    QTest::keyClick(field->editor(), Qt::Key_End);
    QTest::keyClicks(field->editor(), "!");
    QCOMPARE(field->text(), QStringLiteral("Arena gruesa!"));
    QVERIFY(changes.size() >= 1);

    // A second field of the same login asks nothing more.
    MaterialDescripcionConCatalogoField again(*s.controller, materialOptions());
    // Once this field has its catalogue, the request count must still be 1, so the catalogue came
    // from what was already loaded.
    QTRY_VERIFY(again.catalogoField());
    QCOMPARE(int(s.service.requestsTo("GET", kCatalogoCarga).size()), 1);
}

// With a 500 answer the loader still gives an editor holding the initial text, but no catalogue
// field and so no list. A broken catalogue must not keep the user from typing a material.
void TstServicioSheetMaterialField::loaderFailureGivesPlainField()
{
    CatalogoService s;
    s.service.on("GET", kCatalogoCarga, FakeResponse::json(500, "{\"detail\":\"Caído\"}"));
    QWidget window;
    auto *column = new QVBoxLayout(&window);
    auto *field = new MaterialDescripcionConCatalogoField(*s.controller, materialOptions(), QStringLiteral("Arena"));
    column->addWidget(field);
    window.resize(520, 500);
    window.show();
    QApplication::setActiveWindow(&window);
    QTRY_VERIFY(!field->loading());
    QVERIFY(!field->catalogoField());
    QVERIFY(field->editor());
    QSignalSpy changes(field, &MaterialDescripcionConCatalogoField::changed);
    field->editor()->setFocus();
    QTest::keyClick(field->editor(), Qt::Key_End);
    QTest::keyClicks(field->editor(), " fina");
    QCOMPARE(field->text(), QStringLiteral("Arena fina"));
    // One change for each of the five characters of " fina". The spy was there before the focus
    // and the End key, so this also shows that neither counts as a change in the plain field.
    QCOMPARE(changes.size(), 5);
    QCoreApplication::processEvents();
    QVERIFY(!window.findChild<AnchoredOptionList *>() || !window.findChild<AnchoredOptionList *>()->isVisible());
}

// Running out of time ends differently from an error answer: the catalogue field is placed, with
// nothing in it. The answer stays held through all the checks, so only the 150 ms deadline can
// have ended the loading.
void TstServicioSheetMaterialField::loaderTimeoutGivesEmptyCatalogue()
{
    CatalogoService s(150ms);
    s.service.on("GET", kCatalogoCarga, FakeResponse::json(200, "{\"items\":[\"Mineral\"]}").heldBack());
    QWidget window;
    auto *column = new QVBoxLayout(&window);
    auto *field = new MaterialDescripcionConCatalogoField(*s.controller, materialOptions());
    column->addWidget(field);
    window.resize(520, 500);
    window.show();
    QApplication::setActiveWindow(&window);
    QTRY_VERIFY_WITH_TIMEOUT(field->catalogoField(), 10000);
    QVERIFY(field->catalogoField()->catalogo().isEmpty());
    field->editor()->setFocus();
    QTest::keyClicks(field->editor(), "M");
    // "M" would match "Mineral" if the held answer had been used, so a closed list also shows that
    // it was not.
    QVERIFY(staysClosed(field->catalogoField()));
    QCOMPARE(field->text(), QStringLiteral("M"));
    s.service.releaseHeld();
}

// However the field comes (built at once, or placed in a shown form when the
// catalogue answers or fails), its box shows 2 to 4 lines of text and never
// asks for a negative height on the way.
void TstServicioSheetMaterialField::heightFollowsItsLines_data()
{
    QTest::addColumn<int>("catalogoStatus"); // 0: no loader, the field built at once
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("lines");
    // Three ways of getting the field times three texts, nine rows in all. An empty text is raised
    // to 2 lines, three lines stay 3, and seven are cut to 4.
    for (int status : {0, 200, 500}) {
        const char *how = status == 0 ? "direct" : status == 200 ? "catalogue came" : "catalogue failed";
        QTest::addRow("%s, empty", how) << status << QString() << 2;
        QTest::addRow("%s, three lines", how) << status << QStringLiteral("uno\ndos\ntres") << 3;
        QTest::addRow("%s, seven lines", how) << status << QStringLiteral("1\n2\n3\n4\n5\n6\n7") << 4;
    }
}

void TstServicioSheetMaterialField::heightFollowsItsLines()
{
    QFETCH(int, catalogoStatus);
    QFETCH(QString, text);
    QFETCH(int, lines);
    // Set before any widget exists, so a matching Qt warning during building, placing or showing
    // fails the test.
    QTest::failOnWarning(QRegularExpression("Negative sizes"));
    CatalogoService s;
    s.service.on("GET", kCatalogoCarga, FakeResponse::json(catalogoStatus, "{\"items\":[\"Mineral\"]}"));
    QWidget window;
    auto *column = new QVBoxLayout(&window);
    QPlainTextEdit *editor = nullptr;
    MaterialDescripcionConCatalogoField *loader = nullptr;
    if (catalogoStatus == 0) {
        auto *field = new MaterialDescripcionCatalogoOverlayField(materialOptions(), {}, text);
        column->addWidget(field);
        editor = field->editor();
    } else {
        loader = new MaterialDescripcionConCatalogoField(*s.controller, materialOptions(), text);
        column->addWidget(loader);
    }
    column->addStretch(1);
    window.resize(520, 500);
    window.show();
    if (loader) {
        QTRY_VERIFY(!loader->loading());
        // Taken only after loading has ended, because the loader has no editor before that.
        editor = loader->editor();
    }
    QVERIFY(editor);
    // The font may still change with the form's theme; the box follows it.
    const auto inner = [editor, lines] {
        // Lines times line spacing plus the document margin above and below: 3 lines at a spacing
        // of 17 with a margin of 4 give 59. Being a lambda, it reads the font again on each poll.
        return lines * editor->fontMetrics().lineSpacing() + 2 * int(std::ceil(editor->document()->documentMargin()));
    };
    QTRY_COMPARE(editor->viewport()->height(), inner());
    // Equal limits mean the height is fixed, so the layout can neither stretch nor squeeze the
    // box.
    QCOMPARE(editor->minimumHeight(), editor->maximumHeight());
}

// Saves one picture per theme, with the open list and, under it, a plain field whose five lines
// exceed the four that the box shows.
void TstServicioSheetMaterialField::snapshots()
{
    KORVAN_SKIP_UNLESS_SNAPSHOTTING();
    for (bool dark : {false, true}) {
        useTheme(dark);
        MaterialDescripcionCatalogoOverlayField::Options o;
        o.labelText = QStringLiteral("Material de la carga");
        o.hintText = QStringLiteral("Ej. Mineral, palmas a granel, insumos…");
        o.prefixIconInventory = true;
        QWidget window;
        auto *column = new QVBoxLayout(&window);
        auto *field = new MaterialDescripcionCatalogoOverlayField(o, sampleCatalogo() + numbered("Carga ", 4));
        auto *plainEditor = new QPlainTextEdit;
        plainEditor->setPlainText(QStringLiteral("Mineral de cobre a granel, lote 3\nsegunda línea\ntercera línea\ncuarta\nquinta"));
        column->addWidget(field);
        // Leaves room for the open list, at most 280 high plus its gap of 6, so it does not cover
        // the second field.
        column->addSpacing(300);
        column->addWidget(materialDescripcionFormField(plainEditor, materialOptions()));
        column->addStretch(1);
        window.resize(520, 620);
        window.show();
        QApplication::setActiveWindow(&window);
        QVERIFY(QTest::qWaitForWindowActive(&window));
        field->editor()->setFocus();
        // The picture is taken only once the list is placed, as focus alone does not open it at
        // once.
        QTRY_VERIFY(field->openList());
        saveSnapshot(&window, dark ? QStringLiteral("servicio_material_field_dark") : QStringLiteral("servicio_material_field_light"));
    }
    // Goes back to the theme that initTestCase chose for the run.
    useTheme(false);
}

KORVAN_UI_TEST_MAIN(TstServicioSheetMaterialField)

} // namespace tst_servicio_sheet_material_field

#include "tst_servicio_sheet_material_field.moc"
