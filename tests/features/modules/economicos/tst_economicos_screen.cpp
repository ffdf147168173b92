/*
 * Runs the económicos module's tree, card, filter header, list screen and edit sheet as Qt tests,
 * with a fake service answering the HTTP calls. Test records are written as short piped texts,
 * which become JSON and are then either served as the list reply or parsed straight into records
 * for the pure functions. A screen test sets the replies first, builds the widget on the fixture's
 * controller, waits for the load, and then drives the widget as a user would. Results are read
 * back from widget state, from the controller, and from the bodies of the recorded requests. The
 * filters and the search live in the controller, so they outlast a single widget.
 */
#include "fake_service.h"
#include "features/korvan_expert/domain/korvan_expert_context.h"
#include "features/modules/economicos/catalogo/economico_logic.h"
#include "features/modules/economicos/catalogo/ui/smart_suggestion_card.h"
#include "features/modules/economicos/controllers/economicos_controller.h"
#include "features/modules/economicos/repositories/economicos_repository.h"
#include "features/modules/economicos/ui/economico_card.h"
#include "features/modules/economicos/ui/economico_clasificacion.h"
#include "features/modules/economicos/ui/economico_sheet.h"
#include "features/modules/economicos/ui/economico_tree_view.h"
#include "features/modules/economicos/ui/economicos_filter_header.h"
#include "features/modules/economicos/ui/economicos_screen.h"
#include "features/modules/economicos/catalogo/ui/overlay_autocomplete_fields.h"
#include "register_ui_test_support.h"
#include "routes/economicos_routes.h"
#include "snapshot.h"
#include "ui_test_main.h"
#include "widgets/module_master_choice_chip.h"
#include "widgets/module_sheet_buttons.h"
#include "widgets/module_sheets.h"

#include <QComboBox>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPlainTextEdit>
#include <QToolButton>

namespace tst_economicos_screen {

using namespace test_routes;
using namespace test_support;

namespace {

// "id|ambito|transaccion|frecuencia|grupo|generica|especifica[|activo]"
QByteArray row(const QString &fields)
{
    // The first seven fields must be there, even if blank, because at() requires a valid index.
    // The eighth is optional: value(7) gives an empty text when it is missing, and anything but
    // "0" means active.
    const QStringList p = fields.split(QLatin1Char('|'));
    QJsonObject o{{"id_economico", p.at(0).toInt()}, {"ambito", p.at(1)}, {"grupo", p.at(4)},
                  {"generica", p.at(5)}, {"especifica", p.at(6)}, {"es_activo", p.value(7) != QLatin1String("0")}};
    // A blank transaction or frequency leaves the key out of the JSON, so
    // "1|operativo||Recurrente|G|A|B" yields a record with no transaction at all. A blank group is
    // still sent, as an empty text.
    if (!p.at(2).isEmpty())
        o.insert("transaccion", p.at(2));
    if (!p.at(3).isEmpty())
        o.insert("frecuencia", p.at(3));
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

// Goes through the same JSON as the served list, so the tests of pure functions and the tests of
// screens read a record by the same parser.
Economico economico(const QString &fields)
{
    return Economico::fromJson(QJsonDocument::fromJson(row(fields)).object());
}

// Keeps the order of the specs, which lets a case show that the output order does not follow the
// input.
QList<Economico> economicos(const QStringList &specs)
{
    QList<Economico> out;
    for (const QString &s : specs)
        out << economico(s);
    return out;
}

// One row as "depth title [labels] second".
QString describe(const EconomicoTreeRow &r)
{
    // The texts go in through one arg() call, so a percent sign inside a title is not taken for a
    // placeholder. trimmed() drops the blank left by an empty second line: a leaf reads "5 Diesel
    // · A []".
    return QStringLiteral("%1 %2 [%3] %4").arg(r.depth).arg(r.title, r.labels.join(QLatin1Char(',')), r.secondLine).trimmed();
}

// Registers the list reply on construction, before anything can ask for it. With no rows it serves
// an empty list, which still counts as a load.
struct Fixture : RegisterFixture<EconomicosApi, EconomicosRepository, EconomicosController>
{
    explicit Fixture(const QStringList &rows = {})
    {
        QList<QByteArray> list;
        for (const QString &r : rows)
            list << row(r);
        service.on("GET", kEconomicos, FakeResponse::json(200, listOf(list)));
    }
    bool loaded()
    {
        // Starts a refresh just when nothing has loaded and nothing is on its way, so it works
        // whether or not a screen has already begun loading. On a later call with the data in
        // place it returns at once. After 8 seconds without a load it returns false, so callers
        // wrap it in QVERIFY.
        if (controller.loadCount() == 0 && !controller.loading())
            startDetached(controller.refresh(true), QStringLiteral("[test]"));
        return QTest::qWaitFor([&] { return controller.loadCount() > 0 && !controller.loading(); }, 8000); }
};

// Opens the sheet on construction: without a record it is a new concept, with one it is an edit.
// The opener holds e by reference and moves out of it, so it may run once and must do so before
// this constructor returns. Declare it after the Fixture, so that the sheet is destroyed before
// the controller it works on.
struct SheetFixture : RegisterSheetFixture<bool, EconomicoSheetForm, PageHostWindow>
{
    explicit SheetFixture(Fixture &f, std::optional<Economico> e = std::nullopt, QSize size = {390, 844})
        : RegisterSheetFixture(
              [&](QWidget *window, auto done) { return showEconomicoSheet(window, f.controller, std::move(e), done); },
              size)
    {
    }
    // Sends a real mouse click, so a disabled save button would not react, as for a user.
    void save() { QTest::mouseClick(form->saveButton(), Qt::LeftButton); }
};

// Takes the latest matching request, which matters when a test saves more than once. With no
// request it returns an empty object, so the caller's comparison fails instead of constLast()
// running on an empty list.
QJsonObject lastBody(const Fixture &f, const QByteArray &method, const QString &path)
{
    const auto requests = f.service.requestsTo(method, path);
    return requests.isEmpty() ? QJsonObject() : QJsonDocument::fromJson(requests.constLast().body).object();
}

// Rows 2 and 3 have groups that differ just in case, which gives four exact group texts among the
// active rows. Row 5 is inactive, so the list shows 4 records. Row 4 is the one administration
// record. Several tests rely on these counts.
const QStringList kCatalogue{
    "1|operativo|Gasto|Recurrente|Combustible|Diesel|Ruta norte",
    "2|operativo|Gasto|Recurrente|Peajes|Peaje|Ancón",
    "3|operativo|Gasto|Recurrente|peajes|Peaje|Chillón",
    "4|administrativo|Ingreso|Eventual|Ingresos Eventual|Venta|Chatarra",
    "5|operativo|Gasto|Eventual|Gastos Eventual|Repuestos|Llantas|0",
};

} // namespace

class TstEconomicosScreen : public QObject
{
    Q_OBJECT
private slots:
    void treeRows_data();
    void treeRows();
    void treeInsets_data();
    void treeInsets();
    void cardReadsLikeTree_data();
    void cardReadsLikeTree();
    void screenViewsKeepExpandedNodes();
    void headerCascadeAndClearAll();
    void heldFilterGoneAfterReload();
    void emptyStateTexts_data();
    void emptyStateTexts();
    void editFetchFailsFallsBack();
    void saveChecks_data();
    void saveChecks();
    void newFromSuggestion();
    void suggestionStates();
    void editLocksChipsAndSaves_data();
    void editLocksChipsAndSaves();
    void binConfirmedAndDeclined_data();
    void binConfirmedAndDeclined();
    void humanizeError_data();
    void humanizeError();
    void snapshots_data();
    void snapshots();
};

void TstEconomicosScreen::treeRows_data()
{
    QTest::addColumn<QStringList>("items");
    // Keys of the open nodes. A key is the path down from the area in lower case, with a prefix
    // per level, such as "eco:area:operación/trans:gasto".
    QTest::addColumn<QStringList>("open");
    QTest::addColumn<QStringList>("rows");

    // Record 4 has a blank group and record 5 is the one eventual. That leaves four recurrent
    // records: three in Combustible and one without a group.
    const QStringList five{"1|operativo|Gasto|Recurrente|Combustible|Diesel|A", "2|operativo|Gasto|Recurrente|Combustible|Diesel|B",
                           "3|operativo|Gasto|Recurrente|Combustible|Urea|A", "4|operativo|Gasto|Recurrente||Otros|X",
                           "5|operativo|Gasto|Eventual|Gastos Eventual|Repuestos|Llantas"};
    // The administration record comes last in the input but its row is expected first, so the
    // areas do not follow input order. The row title is the full area name, while the label for
    // administration is the short "Admin".
    QTest::newRow("closed: only the areas")
        << QStringList{five + QStringList{"6|administrativo|Ingreso|Recurrente|Alquiler|Local|Sede"}} << QStringList{}
        << QStringList{"0 Administración [Admin,1 clasificador] 1 transacción · 1 clasificador",
                       "0 Operación [Operación,5 clasificadores] 1 transacción · 5 clasificadores"};
    // Record 1 has no transaction and must land under Gasto. Apart from that and the id, the two
    // records differ just in the transaction, so the split into two rows comes from it alone.
    QTest::newRow("two transactions, no transaction is an expense")
        << QStringList{"1|operativo||Recurrente|G|A|B", "2|operativo|Ingreso|Recurrente|G|A|B"}
        << QStringList{"eco:area:operación"}
        << QStringList{"0 Operación [Operación,2 clasificadores] 2 transacciónes · 2 clasificadores",
                       "1 Gasto [Gasto,1 clasificador] 1 frecuencia · 1 clasificador",
                       "1 Ingreso [Ingreso,1 clasificador] 1 frecuencia · 1 clasificador"};
    // Common prefix of the recurrent expense keys used by the cases below.
    const QString rec = "eco:area:operación/trans:gasto/frec:recurrente";
    // A blank group is keyed and titled "(sin grupo)". Eventual, Otros and Urea are not in the
    // open set, so they show their counts but no children. Diesel is open and holds two specifics
    // of one concept each, so each becomes a leaf at depth 5 with no labels, titled by generic and
    // specific.
    QTest::newRow("blank group first, one-concept specific is its leaf, two are counted")
        << five
        << QStringList{"eco:area:operación", "eco:area:operación/trans:gasto", rec, rec + "/grp:combustible",
                       rec + "/grp:combustible/gen:diesel", rec + "/grp:(sin grupo)"}
        << QStringList{"0 Operación [Operación,5 clasificadores] 1 transacción · 5 clasificadores",
                       "1 Gasto [Gasto,5 clasificadores] 2 frecuencias · 5 clasificadores",
                       "2 Eventual [Eventual,1 clasificador] 1 grupo · 1 clasificador",
                       "2 Recurrente [Recurrente,4 clasificadores] 2 grupos · 4 clasificadores",
                       "3 (sin grupo) [1 clasificador] 1 genérica · 1 clasificador",
                       "4 Otros [1 clasificador] 1 específica · 1 clasificador",
                       "3 Combustible [3 clasificadores] 2 genéricas · 3 clasificadores",
                       "4 Diesel [2 clasificadores] 2 específicas · 2 clasificadores",
                       "5 Diesel · A []",
                       "5 Diesel · B []",
                       "4 Urea [1 clasificador] 1 específica · 1 clasificador"};
    // The key is in lower case but the grouping uses the exact text. "Peajes" and "peajes" are
    // thus two rows, counted as 2 groups, and the single key ending in "/grp:peajes" opens both.
    QTest::newRow("groups differing in case share one key")
        << QStringList{"1|operativo|Gasto|Recurrente|Peajes|Peaje|A", "2|operativo|Gasto|Recurrente|peajes|Peaje|B"}
        << QStringList{"eco:area:operación", "eco:area:operación/trans:gasto", rec, rec + "/grp:peajes"}
        << QStringList{"0 Operación [Operación,2 clasificadores] 1 transacción · 2 clasificadores",
                       "1 Gasto [Gasto,2 clasificadores] 1 frecuencia · 2 clasificadores",
                       "2 Recurrente [Recurrente,2 clasificadores] 2 grupos · 2 clasificadores",
                       "3 Peajes [1 clasificador] 1 genérica · 1 clasificador",
                       "4 Peaje [1 clasificador] 1 específica · 1 clasificador",
                       "3 peajes [1 clasificador] 1 genérica · 1 clasificador",
                       "4 Peaje [1 clasificador] 1 específica · 1 clasificador"};
    // Two concepts share the same generic and specific, so B cannot be a leaf. It becomes a node
    // at depth 5 with its own key, and the concepts go one level deeper.
    QTest::newRow("a specific of two concepts lists them by name at depth 6")
        << QStringList{"2|operativo|Gasto|Recurrente|G|A|B", "1|operativo|Gasto|Recurrente|G|A|B"}
        << QStringList{"eco:area:operación", "eco:area:operación/trans:gasto", rec, rec + "/grp:g", rec + "/grp:g/gen:a",
                       rec + "/grp:g/gen:a/esp:b"}
        << QStringList{"0 Operación [Operación,2 clasificadores] 1 transacción · 2 clasificadores",
                       "1 Gasto [Gasto,2 clasificadores] 1 frecuencia · 2 clasificadores",
                       "2 Recurrente [Recurrente,2 clasificadores] 1 grupo · 2 clasificadores",
                       "3 G [2 clasificadores] 1 genérica · 2 clasificadores",
                       "4 A [2 clasificadores] 1 específica · 2 clasificadores",
                       "5 B [2 clasificadores] 2 clasificadores", "6 A · B []", "6 A · B []"};
    // The inner keys are in the set but the area key is not, so the area row alone may appear. A
    // node shows just when its ancestors are open too, and a leftover key below a closed area is
    // harmless.
    QTest::newRow("closing an area keeps the keys below it") << five << QStringList{rec, "eco:area:operación/trans:gasto"}
        << QStringList{"0 Operación [Operación,5 clasificadores] 1 transacción · 5 clasificadores"};
}

void TstEconomicosScreen::treeRows()
{
    QFETCH(QStringList, items);
    QFETCH(QStringList, open);
    QFETCH(QStringList, rows);
    // The open keys are a set, so the order in which a case lists them has no effect.
    const QSet<QString> keys(open.begin(), open.end());
    QStringList got;
    for (const EconomicoTreeRow &r : economicoTreeRows(economicos(items), keys))
        got << describe(r);
    // Compares the whole list at once, so a missing row, an extra row or a changed order fails as
    // well as a wrong text.
    QCOMPARE(got, rows);
}

void TstEconomicosScreen::treeInsets_data()
{
    // Depth 0 has no inset, depth 1 gets a base inset and each further depth adds a fixed step. At
    // 720 that is 28 and then 12 per level, so depth 6 gives 28 + 5 * 12 = 88. At 719 it is 26 and
    // 10, and at 479 it is 24 and 8.
    QTest::addColumn<int>("width");
    QTest::addColumn<QList<int>>("insets");
    QTest::newRow("720 and wider") << 720 << QList<int>{0, 28, 40, 52, 64, 76, 88};
    QTest::newRow("below 720") << 719 << QList<int>{0, 26, 36, 46, 56, 66, 76};
    QTest::newRow("below 480") << 479 << QList<int>{0, 24, 32, 40, 48, 56, 64};
}

void TstEconomicosScreen::treeInsets()
{
    QFETCH(int, width);
    QFETCH(QList<int>, insets);
    QList<int> got;
    // Runs from the area at depth 0 to the deepest leaf at depth 6, the range the tree rows use.
    for (int depth = 0; depth <= 6; ++depth)
        got << EconomicoTreeLayout::indentDepthForWidth(width, depth);
    QCOMPARE(got, insets);
}

void TstEconomicosScreen::cardReadsLikeTree_data()
{
    QTest::addColumn<QString>("fields");
    QTest::addColumn<QStringList>("chips");
    QTest::addColumn<QString>("area");
    QTest::newRow("no transaction is an expense in both") << "1|operativo||Recurrente|G|A|B"
                                                          << QStringList{"Gasto", "Recurrente", "Operación"} << "Operación";
    // An unknown transaction falls back to Gasto, while a frequency that merely starts with
    // "eventual" still counts as Eventual.
    QTest::newRow("neither word is an expense") << "1|operativo|Otro|eventual x|G|A|B"
                                                << QStringList{"Gasto", "Eventual", "Operación"} << "Operación";
    // The transaction is matched whatever its case. The chip shows the short "Admin", but
    // areaLabel gives the full name, hence the separate area column.
    QTest::newRow("accented admin by prefix") << "1|Administración|INGRESO|Recurrente|G|A|B"
                                              << QStringList{"Ingreso", "Recurrente", "Admin"} << "Administración";
}

void TstEconomicosScreen::cardReadsLikeTree()
{
    QFETCH(QString, fields);
    QFETCH(QStringList, chips);
    QFETCH(QString, area);
    Economico e = economico(fields);
    // The record keeps the stored area text for these rules.
    e.ambito = fields.section(QLatin1Char('|'), 1, 1);
    QStringList got;
    for (const EconomicoCardChip &c : EconomicoCardContent::of(e).chips)
        got << c.text;
    QCOMPARE(got, chips);
    QCOMPARE(EconomicoClasificacion::areaLabel(e), area);
    // Opens just the area, with a key built from its label, for instance
    // "eco:area:administración". Row 0 is then the area and row 1 its transaction, whose title
    // must equal the first chip. A change to the fallback rule in the card or the tree alone
    // breaks this line.
    QCOMPARE(economicoTreeRows({e}, {QStringLiteral("eco:area:") + area.toLower()}).at(1).title, chips.first());
}

void TstEconomicosScreen::screenViewsKeepExpandedNodes()
{
    Fixture f(kCatalogue);
    PageHostWindow w;
    w.window.resize(1000, 800);
    // Adding the screen to the layout gives it a parent, so the test does not delete it. The
    // window is declared after the fixture and so goes first, before the controller and repository
    // the screen uses.
    auto *screen = new EconomicosScreen(f.controller, f.repository, nullptr);
    w.host->layout()->addWidget(screen);
    w.window.show();
    QVERIFY(f.loaded());
    QTRY_COMPARE(screen->listState(), RegisterListScreen::ListState::list);
    QCOMPARE(screen->listModel()->rowCount(), 4); // the inactive one is not listed
    // value_or turns an unset optional into an empty text, so the comparison fails with a readable
    // message instead of reading an empty optional. The other tests do this too.
    QCOMPARE(KorvanExpertContext::instance().subpantalla().value_or(QString()), QStringLiteral("lista"));

    screen->treeSegment()->click();
    QVERIFY(screen->vistaJerarquia());
    QCOMPARE(KorvanExpertContext::instance().subpantalla().value_or(QString()), QStringLiteral("jerarquia"));
    QVERIFY(screen->treeView()->isVisible());
    // With nothing open there is one row per area. Opening Operación adds one more, as its records
    // are expenses: 2 + 1 = 3.
    QCOMPARE(screen->treeView()->rows().size(), 2);
    screen->treeView()->headerFor(QStringLiteral("eco:area:operación"))->tap();
    QCOMPARE(screen->expandedKeys(), QSet<QString>{QStringLiteral("eco:area:operación")});
    QCOMPARE(screen->treeView()->rows().size(), 3);

    // Switching to the list and back must not lose the open nodes, so the tree still has to show 3
    // rows.
    screen->listSegment()->click();
    QVERIFY(screen->listView()->isVisible());
    screen->treeSegment()->click();
    QCOMPARE(screen->treeView()->rows().size(), 3);
    QVERIFY(screen->treeView()->headerFor(QStringLiteral("eco:area:operación"))->isOpen());
    // A reload keeps them too.
    startDetached(f.controller.refresh(true), QStringLiteral("[test]"));
    QTRY_VERIFY(!f.controller.loading());
    QCOMPARE(screen->treeView()->rows().size(), 3);
}

void TstEconomicosScreen::headerCascadeAndClearAll()
{
    Fixture f(kCatalogue);
    // One width on each side of the 760 limit where the header turns compact. The passes share one
    // controller, so the clearAll() that ends the first pass is what lets the second header start
    // without filters.
    for (int width : {1000, 600}) {
        PageHostWindow w;
        w.window.resize(width, 800);
        auto *header = new EconomicosFilterHeader(f.controller);
        w.host->layout()->addWidget(header);
        w.window.show();
        QVERIFY(f.loaded());
        QTRY_COMPARE(header->isCompact(), width < 760);
        QVERIFY(!header->clearAllButton()->isVisible());
        QCOMPARE(header->dropdown(EconomicosFilterHeader::grupo)->count(), 5); // Todos + four exact group texts

        header->dropdown(EconomicosFilterHeader::grupo)->activated(1);
        QCOMPARE(f.controller.filtroGrupo().value_or(QString()), QStringLiteral("Combustible"));
        QVERIFY(header->showsFloatingName(EconomicosFilterHeader::grupo));
        QVERIFY(header->clearAllButton()->isVisible());

        // A new area empties the lower levels and the fields are made anew.
        header->dropdown(EconomicosFilterHeader::ambito)->activated(2);
        QCOMPARE(f.controller.filtroAmbito(), EconomicosListaAmbitoFiltro::administracion);
        QVERIFY(!f.controller.filtroGrupo());
        // Asks the header for the field again: a pointer taken before the area change could refer
        // to a field that has since been replaced.
        QCOMPARE(header->dropdown(EconomicosFilterHeader::grupo)->currentIndex(), -1);
        QVERIFY(!header->showsFloatingName(EconomicosFilterHeader::grupo));
        // Administration has no recurring expense: the levels below are disabled and dimmed.
        header->dropdown(EconomicosFilterHeader::transaccion)->activated(2);
        QVERIFY(!header->dropdown(EconomicosFilterHeader::grupo)->isEnabled());
        // The dimming shows as a graphics effect on the shell around the field, so it is checked
        // apart from the enabled state.
        QVERIFY(header->dropdownShell(EconomicosFilterHeader::grupo)->graphicsEffect());

        header->clearAll();
        QCOMPARE(f.controller.filtroAmbito(), EconomicosListaAmbitoFiltro::todos);
        QCOMPARE(f.controller.filtroTransaccion(), EconomicosListaTransaccionFiltro::todos);
        QVERIFY(!header->clearAllButton()->isVisible());
        QCOMPARE(header->dropdown(EconomicosFilterHeader::ambito)->currentIndex(), -1);

        // A search of blanks is no filter; closing the compact panel keeps the search.
        QLineEdit *field = width < 760 ? header->compactSearchField() : header->wideSearchField();
        if (width < 760)
            header->searchButton()->click();
        QTest::keyClicks(field, QStringLiteral("  "));
        QVERIFY(!header->clearAllButton()->isVisible());
        QTest::keyClicks(field, QStringLiteral("peaje"));
        // keyClicks adds to the text already there, so the two blanks typed before are still in
        // front. The controller keeps the search untrimmed.
        QCOMPARE(f.controller.search(), QStringLiteral("  peaje"));
        QVERIFY(header->clearAllButton()->isVisible());
        if (width < 760) {
            QVERIFY(header->compactSearchPanel()->isVisible());
            header->searchCloseButton()->click();
            QVERIFY(!header->searchExpanded());
            QCOMPARE(f.controller.search(), QStringLiteral("  peaje"));
        }
        header->clearAll();
        QCOMPARE(f.controller.search(), QString());
        QCOMPARE(field->text(), QString());
    }
}

void TstEconomicosScreen::heldFilterGoneAfterReload()
{
    Fixture f(kCatalogue);
    PageHostWindow w;
    auto *header = new EconomicosFilterHeader(f.controller);
    w.host->layout()->addWidget(header);
    w.window.show();
    QVERIFY(f.loaded());
    // Set through the controller and not the dropdown, so the header has to follow a change it did
    // not make itself.
    f.controller.setFiltroGrupo(QStringLiteral("Combustible"));
    // Takes the place of the reply set by the fixture, so the next refresh brings a list without
    // the group that is being filtered on.
    f.service.on("GET", kEconomicos, FakeResponse::json(200, listOf({row("2|operativo|Gasto|Recurrente|Peajes|Peaje|Ancón")})));
    startDetached(f.controller.refresh(true), QStringLiteral("[test]"));
    // items() is the loaded list before filtering: the single Peajes record counts here although
    // the Combustible filter excludes it.
    QTRY_COMPARE(f.controller.items().size(), 1);
    QTRY_VERIFY(!f.controller.loading());
    // The filter stays applied; its field shows the name over an empty value.
    QCOMPARE(f.controller.filtroGrupo().value_or(QString()), QStringLiteral("Combustible"));
    QTRY_COMPARE(header->dropdown(EconomicosFilterHeader::grupo)->currentIndex(), -1);
    QVERIFY(header->showsFloatingName(EconomicosFilterHeader::grupo));
    header->dropdown(EconomicosFilterHeader::grupo)->activated(0); // "Todos"
    QVERIFY(!f.controller.filtroGrupo());
    QVERIFY(!header->showsFloatingName(EconomicosFilterHeader::grupo));
}

void TstEconomicosScreen::emptyStateTexts_data()
{
    QTest::addColumn<QString>("search");
    QTest::addColumn<bool>("filter");
    QTest::addColumn<QString>("body");
    // The test adds "zz" to this text, so the search becomes three blanks and "zz", which matches
    // no record.
    QTest::newRow("blanks that match nothing") << "   " << false << "Prueba con otros términos de búsqueda";
    QTest::newRow("a filter") << "" << true << "No hay económicos con estos filtros. Elige otros filtros o muestra todos.";
    QTest::newRow("nothing at all") << "" << false << "Agrega uno para clasificar gastos e ingresos";
}

void TstEconomicosScreen::emptyStateTexts()
{
    QFETCH(QString, search);
    QFETCH(bool, filter);
    QFETCH(QString, body);
    // With a filter or a search one record is served, so the empty state comes from the narrowing.
    // In the remaining case the list itself is empty. The three causes share a title and differ in
    // the hint.
    Fixture f(filter || !search.isEmpty() ? QStringList{"1|operativo|Gasto|Recurrente|G|A|B"} : QStringList{});
    PageHostWindow w;
    auto *screen = new EconomicosScreen(f.controller, f.repository, nullptr);
    w.host->layout()->addWidget(screen);
    w.window.show();
    QVERIFY(f.loaded());
    // The one record is an expense, so filtering by income leaves nothing to show.
    if (filter)
        f.controller.setFiltroTransaccion(EconomicosListaTransaccionFiltro::ingreso);
    if (!search.isEmpty())
        f.controller.setSearch(search + QStringLiteral("zz"));
    QTRY_COMPARE(screen->listState(), RegisterListScreen::ListState::empty);
    QCOMPARE(screen->emptySearchHint()->text(), body);
    QCOMPARE(screen->emptyTitle()->text(), QStringLiteral("No hay económicos"));
}

void TstEconomicosScreen::editFetchFailsFallsBack()
{
    Fixture f(kCatalogue);
    // The list loads, but the request for the single record fails. The sheet must then open with
    // the copy from the list.
    f.service.on("GET", economicoPath(1), FakeResponse::json(500, "{}"));
    PageHostWindow w;
    auto *screen = new EconomicosScreen(f.controller, f.repository, nullptr);
    w.host->layout()->addWidget(screen);
    w.window.show();
    QVERIFY(f.loaded());
    screen->openEconomico(f.controller.items().at(0));
    EconomicoSheetForm *form = nullptr;
    // The sheet may be inside the test window or in a top-level window of its own, so both places
    // are searched until a form turns up.
    QTRY_VERIFY((form = w.window.findChild<EconomicoSheetForm *>()) || [] {
        for (QWidget *top : QApplication::topLevelWidgets())
            if (top->findChild<EconomicoSheetForm *>())
                return true;
        return false;
    }());
    // The lambda above just reports that a form exists, so form is still null if it was found
    // outside the test window. This loop fetches it.
    for (QWidget *top : QApplication::topLevelWidgets())
        if (auto *found = top->findChild<EconomicoSheetForm *>())
            form = found;
    QVERIFY(form);
    // "Diesel" comes from the list copy of record 1, and the failed request must leave no error
    // message in the form.
    QCOMPARE(form->genericaField()->text(), QStringLiteral("Diesel"));
    QVERIFY(!form->errorMessage());
    // Closes the window that holds the form before the fixture and its controller are destroyed.
    form->window()->close();
}

void TstEconomicosScreen::saveChecks_data()
{
    QTest::addColumn<bool>("area");
    QTest::addColumn<bool>("eventual");
    QTest::addColumn<QString>("grupo");
    QTest::addColumn<QString>("generica");
    QTest::addColumn<QString>("monto");
    // An empty message means that the save is expected to succeed.
    QTest::addColumn<QString>("message");
    // The amount expected in the request. A negative value means no amount may be sent; the 0.0 of
    // the refused cases is not read.
    QTest::addColumn<double>("sent");

    // Exactly 80 characters, the longest text accepted. One more "g" makes 81, which is refused,
    // so the two cases test both sides of the limit.
    const QString g80(80, QLatin1Char('g'));
    QTest::newRow("no area") << false << false << "Peajes" << "Peaje" << "5"
                             << "Elige el área del concepto (Operación o Administración) antes de guardar." << 0.0;
    QTest::newRow("no group") << true << false << "" << "Peaje" << "5" << "Completa grupo, genérica y específica." << 0.0;
    QTest::newRow("81 characters") << true << false << "Peajes" << g80 + "g" << "5"
                                   << "Genérica y específica admiten como máximo 80 caracteres." << 0.0;
    QTest::newRow("zero") << true << false << "Peajes" << "Peaje" << "0"
                          << "El monto programado es obligatorio para recurrentes." << 0.0;
    QTest::newRow("not a number") << true << false << "Peajes" << "Peaje" << "abc"
                                  << "El monto programado es obligatorio para recurrentes." << 0.0;
    // A lone comma reads as the decimal mark here, so "12,5" is 12.5. With a point after it, as in
    // "1,234.50" below, the comma separates thousands and the value is 1234.5.
    QTest::newRow("decimal comma") << true << false << "Peajes" << "Peaje" << "12,5" << "" << 12.5;
    // The one amount reader groups thousands here.
    QTest::newRow("thousands") << true << false << "Peajes" << "Peaje" << "1,234.50" << "" << 1234.5;
    QTest::newRow("80 characters") << true << false << "Peajes" << g80 << "7" << "" << 7.0;
    // An eventual concept needs neither group nor amount: the text "abc" is ignored instead of
    // being refused, and the form supplies the group.
    QTest::newRow("eventual without amount or group") << true << true << "" << "Venta" << "abc" << "" << -1.0;
}

void TstEconomicosScreen::saveChecks()
{
    QFETCH(bool, area);
    QFETCH(bool, eventual);
    QFETCH(QString, grupo);
    QFETCH(QString, generica);
    QFETCH(QString, monto);
    QFETCH(QString, message);
    QFETCH(double, sent);
    Fixture f;
    f.service.on("POST", kEconomicos, FakeResponse::json(201, "{\"data\":" + row("9|operativo|Gasto|Recurrente|G|A|B") + "}"));
    QVERIFY(f.loaded());
    SheetFixture s(f);
    QVERIFY(s.form->smartMode());
    // A new sheet opens in smart mode, so the manual fields are reached by leaving it. The
    // sections stay hidden until an area is chosen.
    s.form->leaveSmartMode();
    QVERIFY(!s.form->sectionsBlock()->isVisible());
    if (area)
        s.form->chooseAmbito(EconomicoSheetForm::Ambito::operativo);
    // Recurrent is what a new form starts with: the other cases never choose a frequency, yet the
    // body is expected to say "Recurrente".
    if (eventual)
        s.form->chooseFrecuencia(EconomicoSheetForm::Frecuencia::eventual);
    if (area) {
        QVERIFY(s.form->sectionsBlock()->isVisible());
        s.form->grupoField()->setText(grupo);
        s.form->genericaField()->setText(generica);
        s.form->especificaField()->setText(QStringLiteral("Ancón"));
        s.form->montoField()->setText(monto);
    }
    s.save();
    if (!message.isEmpty()) {
        QCOMPARE(s.form->errorMessage().value_or(QString()), message);
        QVERIFY(!s.closed);
        if (area)
            QCOMPARE(s.form->genericaField()->text(), generica); // typed values kept
        // The form refuses these cases itself, so no request may have gone out.
        QCOMPARE(f.requestsTo("POST", kEconomicos), 0);
        return;
    }
    // The form is tested for null first because the sheet may already be gone when this text is
    // built.
    QTRY_VERIFY2(s.closed, qPrintable(s.form ? s.form->errorMessage().value_or("open") : QString()));
    QCOMPARE(s.result, std::optional<bool>(true));
    const QJsonObject body = lastBody(f, "POST", kEconomicos);
    QCOMPARE(body.value("ambito").toString(), QStringLiteral("operativo"));
    // For an eventual expense the sent group is the fixed "Gastos Eventual", although the field
    // was set to an empty text.
    QCOMPARE(body.value("grupo").toString(), eventual ? QStringLiteral("Gastos Eventual") : grupo);
    QCOMPARE(body.value("frecuencia").toString(), eventual ? QStringLiteral("Eventual") : QStringLiteral("Recurrente"));
    // Both a null amount and a missing key are accepted as no amount.
    if (sent < 0)
        QVERIFY(body.value("monto_programado").isNull() || !body.contains("monto_programado"));
    else
        QCOMPARE(body.value("monto_programado").toDouble(), sent);
}

void TstEconomicosScreen::newFromSuggestion()
{
    Fixture f;
    // This reply just lets the save succeed. The checks at the end read the request that was sent,
    // not this record.
    f.service.on("POST", kEconomicos, FakeResponse::json(201, "{\"data\":" + row("9|administrativo|Gasto|Recurrente|G|A|B") + "}"));
    QVERIFY(f.loaded());
    SheetFixture s(f);
    QVERIFY(s.form->manualModeButton()->isVisible());
    QVERIFY(!s.form->areaSection()->isVisible());
    // Blanks alone count as no query and give no cards. The field is cleared between the steps
    // because keyClicks adds to the text that is there.
    QTest::keyClicks(s.form->assistantField(), QStringLiteral("   "));
    QVERIFY(s.form->suggestionCards().isEmpty());
    s.form->assistantField()->clear();
    QTest::keyClicks(s.form->assistantField(), QStringLiteral("qqqxxzz"));
    QVERIFY(s.form->noMatchBox()->isVisible());
    s.form->assistantField()->clear();
    QTest::keyClicks(s.form->assistantField(), QStringLiteral("luz"));
    QVERIFY(!s.form->suggestionCards().isEmpty());
    SmartSuggestionCard *card = s.form->suggestionCards().constFirst();
    // Copied before the click: applying the suggestion leaves smart mode, after which the card
    // should not be relied on.
    const EconomicoSmartSuggestion suggestion = card->item().suggestion;
    card->applyButton()->click();
    QVERIFY(!s.form->smartMode());
    QVERIFY(s.form->ambito().has_value());
    QCOMPARE(s.form->genericaField()->text(), suggestion.generica());
    QCOMPARE(s.form->especificaField()->text(), suggestion.especifica());
    QCOMPARE(s.form->chip(QStringLiteral("Administración"))->fields().selected,
             suggestion.ambito() == EconomicoAmbitoCatalogo::administrativo);
    // The frequency depends on the suggestion. A recurrent one has no amount yet, so the first
    // save is refused and the sheet stays open for the second, which sends 120.
    if (suggestion.frecuencia() == EconomicoFrecuenciaCatalogo::recurrente) {
        // The scheduled amount is still asked.
        s.save();
        QCOMPARE(s.form->errorMessage().value_or(QString()),
                 QStringLiteral("El monto programado es obligatorio para recurrentes."));
        s.form->montoField()->setText(QStringLiteral("120"));
    }
    s.save();
    QTRY_VERIFY(s.closed);
    const QJsonObject body = lastBody(f, "POST", kEconomicos);
    QCOMPARE(body.value("generica").toString(), suggestion.generica());
    // The words typed into the assistant are saved with the concept as its auxiliary detail.
    QCOMPARE(body.value("detalle_auxiliar").toString(), QStringLiteral("luz"));
}

void TstEconomicosScreen::suggestionStates()
{
    // The records below are built from whatever suggestion comes first for "luz", so the test does
    // not depend on its exact names.
    const QList<EconomicoSmartSuggestion> found = EconomicoLogic::suggestionsForQuery(QStringLiteral("luz"), 1);
    QVERIFY(!found.isEmpty());
    const EconomicoSmartSuggestion s = found.first();
    const QString area = s.ambito() == EconomicoAmbitoCatalogo::administrativo ? "administrativo" : "operativo";
    const QString trans = s.esGasto() ? "Gasto" : "Ingreso";
    const QString other = s.esGasto() ? "Ingreso" : "Gasto";
    // Returns the state as an int, so a mismatch prints two numbers that can be looked up in the
    // enum.
    const auto state = [&](const QStringList &specs) {
        return int(EconomicoSheetForm::resolveSmartSuggestionStatus(s, economicos(specs)).state);
    };
    // Builds the part after the id, with a blank frequency and the generic in upper case. Adding
    // "|0" at the end makes the record inactive.
    const QString pair = QStringLiteral("|%1|%2||G|%3|%4").arg(area, trans, s.generica().toUpper(), s.especifica());
    // Inactive, blank frequency, other case: still the existing pair.
    QCOMPARE(state({"1" + pair + "|0"}), int(SmartAssistState::existingPair));
    // Area, transaction and generic match but the specific is "otra", so just the specific is
    // missing.
    QCOMPARE(state({QStringLiteral("1|%1|%2||G|%3|otra").arg(area, trans, s.generica())}),
             int(SmartAssistState::missingEspecifica));
    // The names all match but the transaction is the opposite one, so the record does not count
    // for this suggestion and the route is missing.
    QCOMPARE(state({QStringLiteral("1|%1|%2||G|%3|%4").arg(area, other, s.generica(), s.especifica())}),
             int(SmartAssistState::missingRuta));
}

void TstEconomicosScreen::editLocksChipsAndSaves_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("message");
    QTest::newRow("saved") << 200 << "";
    QTest::newRow("conflict") << 409 << "Ya existe un económico con esos datos.";
}

void TstEconomicosScreen::editLocksChipsAndSaves()
{
    QFETCH(int, status);
    QFETCH(QString, message);
    Fixture f;
    // Both cases return the same body, so the status alone decides between success and conflict.
    f.service.on("PUT", economicoPath(4),
                 FakeResponse::json(status, "{\"data\":" + row("4|administrativo|Ingreso|Eventual|Ingresos Eventual|Venta|Chatarra") + "}"));
    QVERIFY(f.loaded());
    // The group is left blank on purpose: the saved body must still say "Ingresos Eventual". The
    // amount is set on the record because row() has no field for it.
    Economico e = economico("4|administrativo|Ingreso|Eventual||Venta|Chatarra");
    e.montoProgramado = 150.0;
    SheetFixture s(f, e);
    QVERIFY(!s.form->smartMode());
    // An edit may not change area, transaction or frequency, so all six chips are locked. The
    // label is also the failure message, which tells which chip was enabled.
    for (const char *label : {"Operación", "Administración", "Gasto", "Ingreso", "Recurrente", "Eventual"})
        QVERIFY2(!s.form->chip(QString::fromUtf8(label))->isEnabled(), label);
    QVERIFY(s.form->chip(QStringLiteral("Ingreso"))->fields().selected);
    QVERIFY(s.form->grupoField()->isReadOnly());
    QCOMPARE(s.form->genericaField()->maxLength(), 80);
    // A whole amount is shown without decimals: 150.0 reads "150".
    QCOMPARE(s.form->montoField()->text(), QStringLiteral("150"));
    s.form->genericaField()->setText(QStringLiteral("Ventas"));
    QCOMPARE(s.form->especificaField()->text(), QStringLiteral("Chatarra")); // kept when editing
    s.form->noteField()->setPlainText(QStringLiteral("nota"));
    s.save();
    if (message.isEmpty()) {
        QTRY_VERIFY(s.closed);
        const QJsonObject body = lastBody(f, "PUT", economicoPath(4));
        QCOMPARE(body.value("grupo").toString(), QStringLiteral("Ingresos Eventual"));
        QCOMPARE(body.value("generica").toString(), QStringLiteral("Ventas"));
        QCOMPARE(body.value("detalle_auxiliar").toString(), QStringLiteral("nota"));
        return;
    }
    // After a refused save the sheet stays open, is no longer saving and has its button enabled,
    // so the user can correct the data and try again.
    QTRY_COMPARE(s.form->errorMessage().value_or(QString()), message);
    QVERIFY(!s.closed);
    QVERIFY(!s.form->saving());
    QVERIFY(s.form->saveButton()->isEnabled());
}

void TstEconomicosScreen::binConfirmedAndDeclined_data()
{
    QTest::addColumn<bool>("confirm");
    QTest::addColumn<int>("status");
    // The status is unused here, as a declined confirmation must send no request.
    QTest::newRow("declined") << false << 200;
    QTest::newRow("confirmed") << true << 200;
    QTest::newRow("confirmed, refused") << true << 500;
}

void TstEconomicosScreen::binConfirmedAndDeclined()
{
    QFETCH(bool, confirm);
    QFETCH(int, status);
    Fixture f({"4|administrativo|Ingreso|Eventual|Ingresos Eventual|Venta|Chatarra"});
    f.service.on("PATCH", economicoStatusPath(4), FakeResponse::json(status, "{}"));
    QVERIFY(f.loaded());
    SheetFixture s(f, f.controller.items().at(0));
    QTest::mouseClick(s.form->trashButton(), Qt::LeftButton);
    // The confirmation appears after the click, so its button is waited for before one of the two
    // is pressed.
    QTRY_VERIFY(visibleButton(QStringLiteral("terceroTrashConfirm")));
    visibleButton(confirm ? QStringLiteral("terceroTrashConfirm") : QStringLiteral("terceroTrashCancel"))->click();
    if (!confirm) {
        // The absence of a request cannot be waited for, so a short pause gives a wrong one time
        // to show up before the count is checked.
        QTest::qWait(50);
        QVERIFY(!s.closed);
        QCOMPARE(f.requestsTo("PATCH", economicoStatusPath(4)), 0);
        return;
    }
    // Exactly one request must go out. On 200 the sheet closes with true; on 500 it stays open
    // with the general message.
    QTRY_COMPARE(f.requestsTo("PATCH", economicoStatusPath(4)), 1);
    if (status == 200) {
        QTRY_VERIFY(s.closed);
        QCOMPARE(s.result, std::optional<bool>(true));
        return;
    }
    QTRY_COMPARE(s.form->errorMessage().value_or(QString()), QStringLiteral("No se pudo guardar. Reintenta."));
    QVERIFY(!s.closed);
}

void TstEconomicosScreen::humanizeError_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("message");
    // The code stands in brackets inside a longer text, so it is searched for rather than compared
    // with the whole. "CONFLICT" below gives the same message with no code at all.
    QTest::newRow("409") << "Error (409): dup" << "Ya existe un económico con esos datos.";
    QTest::newRow("conflict") << "CONFLICT" << "Ya existe un económico con esos datos.";
    QTest::newRow("404") << "falló (404)" << "Económico no encontrado.";
    QTest::newRow("401") << "(401)" << "Sesión expirada. Inicia sesión de nuevo.";
    QTest::newRow("timeout") << "Crear económico se demoró demasiado (timeout)." << "La operación tardó demasiado. Reintenta.";
    // A text with no known code or word gets the general retry message, so the raw text never
    // reaches the user in this case.
    QTest::newRow("nothing known") << "boom" << "No se pudo guardar. Reintenta.";
}

void TstEconomicosScreen::humanizeError()
{
    QFETCH(QString, text);
    QFETCH(QString, message);
    QCOMPARE(EconomicoSheetForm::humanizeError(text), message);
}

void TstEconomicosScreen::snapshots_data()
{
    // Has to supply the dark and width columns that snapshots() fetches.
    addSnapshotRows();
}

void TstEconomicosScreen::snapshots()
{
    KORVAN_SKIP_UNLESS_SNAPSHOTTING();
    QFETCH(bool, dark);
    QFETCH(int, width);
    useTheme(dark);
    // Theme and width go into the image names, so the rows do not overwrite each other's files.
    const QString tag = QStringLiteral("%1_%2").arg(dark ? "dark" : "light").arg(width);
    Fixture f(kCatalogue);
    {
        // This block ends before the sheet is opened, so the list window is gone by then.
        PageHostWindow w;
        w.window.resize(width, 800);
        auto *screen = new EconomicosScreen(f.controller, f.repository, nullptr);
        w.host->layout()->addWidget(screen);
        w.window.show();
        QVERIFY(f.loaded());
        QTRY_COMPARE(screen->listState(), RegisterListScreen::ListState::list);
        f.controller.setFiltroAmbitoYReset(EconomicosListaAmbitoFiltro::operacion);
        QTest::qWait(100);
        saveSnapshot(&w.window, "economicos_list_" + tag);
        screen->treeSegment()->click();
        const QString rec = "eco:area:operación/trans:gasto/frec:recurrente";
        // Parents come before children: a header exists just while its row is shown, and a row is
        // shown when the levels above it are open. In another order headerFor would find nothing
        // to tap.
        for (const QString &key : {QStringLiteral("eco:area:operación"), QStringLiteral("eco:area:operación/trans:gasto"), rec,
                                   rec + "/grp:peajes"})
            if (EconomicoCard *h = screen->treeView()->headerFor(key))
                h->tap();
        QTest::qWait(350);
        saveSnapshot(&w.window, "economicos_tree_" + tag);
    }
    {
        SheetFixture s(f, std::nullopt, QSize(width, 800));
        QTest::keyClicks(s.form->assistantField(), QStringLiteral("peaje"));
        QTest::qWait(800); // the results grow in over 220 ms; a loaded machine may start late
        saveSnapshot(s.sheet, "economico_sheet_assistant_" + tag);
        s.form->leaveSmartMode();
        s.form->chooseAmbito(EconomicoSheetForm::Ambito::operativo);
        s.form->grupoField()->setText(QStringLiteral("Peajes"));
        // The generic and the specific are still blank, so the save is refused and the image shows
        // the form with its error. This test sets no reply for a POST.
        s.save();
        QTest::qWait(450); // the sections grow in over 300 ms
        saveSnapshot(s.sheet, "economico_sheet_manual_" + tag);
        // Closes the sheet before its fixture goes out of scope.
        s.sheet->reject();
    }
    // The theme was changed for this row, so the light one is put back for whatever runs next.
    useTheme(false);
}

KORVAN_UI_TEST_MAIN(TstEconomicosScreen)

} // namespace tst_economicos_screen

#include "tst_economicos_screen.moc"
