/*
 * Qt Test cases that check the title rows, create button, list cards, tables, status cells and
 * branch text styles of the module screens by geometry, text, colour and pixels. Each case builds
 * its widgets in a local Window, which carries the theme in its palette, then processes events so
 * that layout and palette changes are done before it measures. Functions ending in _data fill rows
 * that the function of the same name fetches, often one pixel either side of a breakpoint. The
 * chip row and column width cases call the layout arithmetic directly, without a window, and the
 * gallery puts the pieces on one screen and saves a picture.
 */
#include "theme/korvan_color_scheme.h"
#include "theme/korvan_theme.h"
#include "widgets/circular_progress_indicator.h"
#include "widgets/elided_text_label.h"
#include "widgets/module_data_table.h"
#include "widgets/module_list_card.h"
#include "widgets/module_list_card_check.h"
#include "widgets/module_screen_parts.h"
#include "widgets/sucursal_card.h"

#include "snapshot.h"
#include "ui_test_main.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLayout>
#include <QListView>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QStyle>
#include <QTableView>
#include <QVBoxLayout>
#include <QTest>

// Test data rows travel as QVariant, so the struct has to be a known metatype before
// columnFit_data() adds a column of it and columnFit() fetches it.
Q_DECLARE_METATYPE(ModuleTableColumnFit)

namespace tst_module_views {

namespace {

KorvanThemeData themeFor(bool dark)
{
    return dark ? KorvanTheme::korvanThemeDark() : KorvanTheme::korvanThemeLight();
}

// A top-level window of the given width in the light or dark theme.
struct Window
{
    // The palette is set before any child exists, so widgets later built with &top as parent
    // already find the right theme. The layout has no margins and no spacing, which lets the tests
    // compute positions from the window width alone: a card in a 700 px window is 700 px wide.
    explicit Window(int width, bool dark = false, int height = 800)
    {
        top.setPalette(KorvanTheme::palette(themeFor(dark)));
        top.resize(width, height);
        layout = new QVBoxLayout(&top);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
    }
    // Lives by value, so the widgets parented to it or added to its layout are deleted when the
    // test function returns, also when a failed QCOMPARE returns early.
    QWidget top;
    QVBoxLayout *layout;
};

// Reaches the row through the badge, whose parent widget must have a layout. A section's own
// insets are expected summed into these same margins, so one reading covers both kinds of title.
QMargins rowInsets(ModuleScreenTitle *title)
{
    return title->badge()->parentWidget()->layout()->contentsMargins();
}

// The label comes back without a parent; the caller has to put it into a layout or a card, which
// then takes it over. The style is a function of the widget, not fixed values, so it can depend on
// the theme and width found there.
ElidedTextLabel *styled(const QString &text, ElidedTextLabel::StyleOf style)
{
    return new ElidedTextLabel(text, std::move(style));
}

// Compares colours as 8-bit ARGB text, because QColor's own equality also looks at the colour
// model and would tell apart two that paint the same. A mismatch then prints readably too:
// QColor(0x2E, 0x7D, 0x32) becomes "#ff2e7d32", and a zero alpha keeps its leading zeros.
QString rgba(const QColor &c)
{
    return QStringLiteral("#%1").arg(c.rgba(), 8, 16, QLatin1Char('0'));
}

} // namespace

// Qt Test finds these slots through the meta-object and runs them in declaration order, each once
// per row of its _data slot. A new test must be declared under private slots to be run, and a
// _data slot must match its test's name exactly.
class TestModuleViews : public QObject
{
    Q_OBJECT

private slots:
    void titleInsetsFollowWindowWidth_data();
    void titleInsetsFollowWindowWidth();
    void hiddenTitleIsEmptyAndReappears();
    void assistantSlot();
    void createFab_data();
    void createFab();
    void masterCardColumnAndTap_data();
    void masterCardColumnAndTap();
    void delegatePaintsLikeTheWidget_data();
    void delegatePaintsLikeTheWidget();
    void cardFollowsThemeSwap();
    void leadingAvatar_data();
    void leadingAvatar();
    void statusCell_data();
    void statusCell();
    void microChipRow_data();
    void microChipRow();
    void cardTitleKeepsItsNumber_data();
    void cardTitleKeepsItsNumber();
    void columnFit_data();
    void columnFit();
    void columnFitFollowsRowsAndWidth();
    void sucursalTokens_data();
    void sucursalTokens();
    void tableShellRepaintsWhatChanged_data();
    void tableShellRepaintsWhatChanged();
    void gallery_data();
    void gallery();
};

namespace {

// A table in the wide table's rounded frame; `outlined`, a record table with
// its outline. (A theme turn gives a record table an outline more, so the
// turn is looked at on a plain table.)
struct TableStage
{
    // The window is initialised first and the model already has its 3 by 3 size from the member
    // initialiser, so the body can fill the cells before a view is attached. The window is shown
    // here but no events are processed, which leaves the caller free to resize before the first
    // painted().
    TableStage(bool dark, bool outlined)
        : window(640, dark, 320)
    {
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c)
                model.setItem(r, c, new QStandardItem(QStringLiteral("Celda %1.%2").arg(r + 1).arg(c + 1)));
        // The record table receives the model as an argument, while the plain QTableView needs
        // setModel() below. The table starts without a parent and is handed to the shell, which
        // the window's layout then adopts.
        QTableView *table = outlined ? KorvanTableViews::moduleRecordTable(QStringLiteral("tabla"), &model, -1,
                                                                           {160, 160, 160}, 44, 20)
                                     : new QTableView;
        if (!outlined)
            table->setModel(&model);
        shell = KorvanTableViews::moduleWideDataTableShell(nullptr, table);
        window.layout->setContentsMargins(16, 16, 16, 16);
        window.layout->addWidget(shell);
        window.top.show();
    }
    // Pending resizes, palette changes and layout passes are delivered first; without that the
    // grab could still show the state before the change. A QImage is returned because it can be
    // compared pixel by pixel with ==.
    QImage painted()
    {
        QCoreApplication::processEvents();
        return window.top.grab().toImage();
    }
    Window window;
    QStandardItemModel model{3, 3};
    ModuleWideDataTableShell *shell = nullptr;
};

} // namespace

// The frame and the outline are kept as pixmaps: after a theme turn or a
// resize they paint as a table made in that state.
void TestModuleViews::tableShellRepaintsWhatChanged_data()
{
    QTest::addColumn<QString>("change");
    QTest::newRow("the theme turned") << "theme";
    QTest::newRow("resized") << "size";
}

void TestModuleViews::tableShellRepaintsWhatChanged()
{
    // Changes a stage that has already painted once, then compares it with a new stage built in
    // the target state. Painting once beforehand matters: it fills the kept pixmaps, so the second
    // picture shows whether they were renewed.
    QFETCH(QString, change);
    const bool outlined = change != "theme";
    TableStage stage(false, outlined);
    const QImage before = stage.painted();
    if (change == "theme")
        stage.window.top.setPalette(KorvanTheme::palette(themeFor(true)));
    else
        stage.window.top.resize(520, 260);
    const QImage after = stage.painted();
    // Guards the comparison below: if the change had no effect at all, there would be nothing to
    // learn from comparing the two stages.
    QVERIFY(after != before);
    // The new stage is dark from the start for the theme row, and light but 520 by 260 for the
    // size row. Its resize comes before painted() first processes events; in the theme row both
    // are 640 by 320 and it changes nothing.
    TableStage fresh(change == "theme", outlined);
    fresh.window.top.resize(stage.window.top.size());
    QCOMPARE(after, fresh.painted());
}

void TestModuleViews::titleInsetsFollowWindowWidth_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<bool>("section");
    QTest::addColumn<QMargins>("insets");
    // 719 and 720 pin down the breakpoint and show that 720 itself counts as wide: the bottom
    // inset goes from 6 to 16 with a single pixel of width.
    QTest::newRow("row 719") << 719 << false << QMargins(0, 0, 0, 6);
    QTest::newRow("row 720") << 720 << false << QMargins(0, 0, 0, 16);
    QTest::newRow("row 390") << 390 << false << QMargins(0, 0, 0, 6);
    // The section adds its own insets (bottom 2 below 720, else 8) around the row.
    QTest::newRow("section 719") << 719 << true << QMargins(16, 16, 16, 2 + 6);
    // The two bottom insets switch at the same width, so the sum jumps from 2 + 6 = 8 at 719 to 8
    // + 16 = 24 at 720.
    QTest::newRow("section 720") << 720 << true << QMargins(16, 16, 16, 8 + 16);
    QTest::newRow("section 1280") << 1280 << true << QMargins(16, 16, 16, 8 + 16);
}

void TestModuleViews::titleInsetsFollowWindowWidth()
{
    // The starting width lies on the other side of 720 from the target. For 719 the window opens
    // at 900, so a title that read the width only when built would keep a bottom inset of 16 and
    // fail.
    QFETCH(int, width);
    QFETCH(bool, section);
    QFETCH(QMargins, insets);
    // Built in a window of another width, then resized: the insets follow the window.
    Window window(width >= 720 ? 600 : 900);
    ModuleScreenTitle *title = section
        ? KorvanModuleViews::moduleScreenTitleSection(&window.top, "people_outline", "Clientes", true)
        : KorvanModuleViews::moduleDataScreenTitle(&window.top, "people_outline", "Clientes", true);
    window.layout->addWidget(title);
    window.top.show();
    // Resizing after show() makes the title receive a real resize event, and the processEvents()
    // that follows lets it update its margins before they are read.
    window.top.resize(width, 800);
    QCoreApplication::processEvents();
    QCOMPARE(rowInsets(title), insets);
}

void TestModuleViews::hiddenTitleIsEmptyAndReappears()
{
    Window window(1000);
    auto *section = KorvanModuleViews::moduleScreenTitleSection(&window.top, "people_outline", "Clientes", false);
    window.layout->addWidget(section);
    // The stretch takes the height the title does not need. Without it the layout could spread the
    // 800 px over the title and the exact height checked below would not hold.
    window.layout->addStretch();
    window.top.show();
    QCoreApplication::processEvents();
    QCOMPARE(section->size(), QSize(0, 0));
    // Layouts limit a widget's hint by its maximum size, so this is the space the title really
    // asks for. It must be zero in both directions, or a hidden title would still leave a gap
    // above the content.
    QCOMPARE(section->sizeHint().boundedTo(section->maximumSize()), QSize(0, 0));
    QVERIFY(!section->titleLabel()->isVisible());

    // The preference turns on: the same view shows the row with its insets.
    section->setShowModuleScreenTitle(true);
    QCoreApplication::processEvents();
    QVERIFY(section->titleLabel()->isVisible());
    // Top inset 16, badge 48, then the section's 8 and the row's 16 at a width of 1000 make 88.
    // The comparison is retried because the parent layout may need another pass of the event loop
    // after the title grows.
    QTRY_COMPARE(section->height(), 16 + 48 + 8 + 16);
    QCOMPARE(section->badge()->size(), QSize(48, 48));
}

void TestModuleViews::assistantSlot()
{
    Window window(1000);
    auto *chip = new QPushButton("Ayuda");
    // The button is made without a parent and handed to the title row. Its geometry is then
    // comparable with that of the badge and the label, since all three are measured in the same
    // row.
    auto *title = KorvanModuleViews::moduleDataScreenTitle(&window.top, "people_outline", "Clientes", true, chip);
    window.layout->addWidget(title);
    window.top.show();
    QCoreApplication::processEvents();
    QVERIFY(chip->isVisible());
    // QRect::right() is the last pixel inside, one less than the true edge, hence the extra 1. If
    // the label ends with right() at 887 and the button starts at 900, the gap is 900 - 887 - 1 =
    // 12.
    QCOMPARE(chip->geometry().left() - title->titleLabel()->geometry().right() - 1, 12);
    QCOMPARE(title->badge()->geometry().right() + 1 + 14, title->titleLabel()->geometry().left());

    // Switched off: no chip and no trailing gap; the title runs to the row's end.
    title->setShowAssistantButton(false);
    QCoreApplication::processEvents();
    QVERIFY(!chip->isVisible());
    // The plain row has no side insets, so the label's true right edge has to equal the row's full
    // width. A spacer left behind by the hidden button would show up as a difference here.
    QCOMPARE(title->titleLabel()->geometry().right() + 1, title->width());
}

void TestModuleViews::createFab_data()
{
    QTest::addColumn<bool>("loading");
    QTest::newRow("idle") << false;
    QTest::newRow("loading") << true;
}

void TestModuleViews::createFab()
{
    // Clicks the button twice, before and after loading is switched off. The count goes 1, 2 for
    // the idle row and 0, 1 for the loading row, so a swallowed click must neither run the action
    // nor be replayed later.
    QFETCH(bool, loading);
    Window window(800);
    int runs = 0;
    auto *fab = KorvanModuleViews::moduleCreateFab(&window.top, "Nuevo cliente", [&runs] { ++runs; }, "add", loading);
    // With an alignment the layout leaves the button at its own size instead of stretching it over
    // the window, which the height check relies on.
    window.layout->addWidget(fab, 0, Qt::AlignRight | Qt::AlignBottom);
    window.top.show();
    QCoreApplication::processEvents();
    QTest::mouseClick(fab, Qt::LeftButton, {}, fab->rect().center());
    QCOMPARE(runs, loading ? 0 : 1);
    // Loading has to disable the button as well as ignore clicks, so that keyboard and focus
    // handling follow too. The spinner's visibility can only be true once the window is shown,
    // which is why this comes after show().
    QCOMPARE(fab->isEnabled(), !loading);
    QCOMPARE(fab->spinner()->isVisible(), loading);
    QCOMPARE(fab->height(), 56);
    if (loading)
        QCOMPARE(fab->spinner()->size(), QSize(22, 22));
    // Loading ends: the same button acts again.
    fab->setLoading(false);
    QTest::mouseClick(fab, Qt::LeftButton, {}, fab->rect().center());
    QCOMPARE(runs, loading ? 1 : 2);
}

void TestModuleViews::masterCardColumnAndTap_data()
{
    QTest::addColumn<int>("belowCount");
    QTest::newRow("title only") << 0;
    QTest::newRow("two lines below") << 2;
}

void TestModuleViews::masterCardColumnAndTap()
{
    QFETCH(int, belowCount);
    Window window(700);
    auto *title = new QLabel("Transportes Andinos S.A.C.");
    // Fixed heights here and on the lines below make the expected card height independent of the
    // font on the machine that runs the test.
    title->setFixedHeight(20);
    QList<QWidget *> below;
    for (int i = 0; i < belowCount; ++i) {
        auto *line = new QLabel(QStringLiteral("Línea %1").arg(i + 1));
        line->setFixedHeight(16);
        below << line;
    }
    int taps = 0;
    auto *card = KorvanListViews::moduleDataMasterListCard(&window.top, "maes_clientes", [&taps] { ++taps; }, title, below);
    window.layout->addWidget(card);
    window.layout->addStretch();
    window.top.show();
    QCoreApplication::processEvents();

    // The gap of 6 separates the title from the block below and exists only when there is one. Two
    // lines give 20 + 6 + 32 = 58, no lines give 20.
    const int column = 20 + (belowCount ? 6 + 16 * belowCount : 0);
    QCOMPARE(card->titleColumn()->height(), column);
    // Margins of 4 and insets of 14, above and below, enclose the taller of the 44 px leading area
    // and the text column. The title alone gives 36 + 44 = 80, two lines give 36 + 58 = 94.
    QCOMPARE(card->height(), 4 + 4 + 14 + 14 + std::max(44, column));
    const ModuleListCardLayout layout = card->currentLayout();
    // The leading area starts after the 16 px margin and 16 px inset and is centred against a
    // taller column. With two lines its top is 4 + 14 + (58 - 44) / 2 = 25, with the title alone
    // 18.
    QCOMPARE(layout.leading, QRectF(16 + 16, 4 + 14 + (std::max(44, column) - 44) / 2.0, 44, 44));
    // Margin 16, inset 16, leading 44 and a gap of 14 put the text at x = 90. On the other side
    // the trailing view ends at 700 - 32 = 668.
    QCOMPARE(card->titleColumn()->geometry().left(), 16 + 16 + 44 + 14);
    QCOMPARE(card->trailingView()->geometry().right() + 1, 700 - 16 - 16);
    // These positions are relative to the title column, not to the card, so the title sits at 0
    // and the first line below at 26.
    QCOMPARE(title->geometry().top(), 0);
    if (belowCount)
        QCOMPARE(below.first()->geometry().top(), 20 + 6);

    QTest::mouseClick(card, Qt::LeftButton, {}, card->rect().center());
    QCOMPARE(taps, 1);
    // The margin around the card is not part of the ink area.
    QTest::mouseClick(card, Qt::LeftButton, {}, QPoint(4, 2));
    QCOMPARE(taps, 1);
}

void TestModuleViews::delegatePaintsLikeTheWidget_data()
{
    QTest::addColumn<bool>("dark");
    QTest::addColumn<QStringList>("below");
    QTest::newRow("light, two lines") << false << QStringList{"RUC 20123456789", "Lima · Activo"};
    QTest::newRow("dark, title only") << true << QStringList{};
}

void TestModuleViews::delegatePaintsLikeTheWidget()
{
    // The same card is drawn in two ways, as a widget and by the list delegate, and the two images
    // must match in every pixel. Any change to the card's metrics, colours or text drawing
    // therefore has to reach both paths.
    QFETCH(bool, dark);
    QFETCH(QStringList, below);
    const QString name = QStringLiteral("Transportes Andinos S.A.C.");
    Window window(700, dark);

    QList<QWidget *> lines;
    for (const QString &text : below)
        lines << styled(text, &KorvanTheme::cardSubtitleStyle);
    auto *card = KorvanListViews::moduleDataMasterListCard(&window.top, "maes_clientes", {},
                                                           styled(name, &KorvanTheme::cardTitleStyle), lines);
    window.layout->addWidget(card);

    QStandardItemModel model;
    auto *item = new QStandardItem(name);
    item->setData(QStringLiteral("maes_clientes"), ModuleDataMasterListDelegate::ModuleIdRole);
    item->setData(below, ModuleDataMasterListDelegate::BelowTitleRole);
    model.appendRow(item);
    auto *list = new QListView;
    list->setFrameShape(QFrame::NoFrame);
    list->setModel(&model);
    // The delegate gets the default margin that the card factory is left to use, since no margin
    // is passed to it above. A different margin here would shift the whole row.
    list->setItemDelegate(new ModuleDataMasterListDelegate(list, ModuleListCardLayout::defaultMargin(), list));
    window.layout->addWidget(list);
    window.top.show();
    QCoreApplication::processEvents();

    // Row geometry is only settled after the events above are processed. Equal width also shows
    // that the list has no vertical scroll bar taking space from the row.
    const QRect row = list->visualRect(model.index(0, 0));
    QCOMPARE(row.height(), card->height());
    QCOMPARE(row.width(), card->width());

    // Not hovered, on the same background: only the row's own drawing can differ.
    QEvent leave(QEvent::Leave);
    // Sent directly instead of moving the pointer, because the cursor may happen to rest over the
    // card and a hovered card could be painted differently.
    QCoreApplication::sendEvent(card, &leave);
    const QColor background = KorvanTheme::of(&window.top).scheme.surface;
    QImage fromWidget(card->size(), QImage::Format_ARGB32_Premultiplied);
    fromWidget.fill(background);
    // DrawChildren without DrawWindowBackground keeps the widget's own background out of the
    // image. Translucent edges and smoothed text then blend with the same filled colour as in the
    // delegate's image.
    card->render(&fromWidget, {}, {}, QWidget::DrawChildren);
    QImage fromDelegate(card->size(), QImage::Format_ARGB32_Premultiplied);
    fromDelegate.fill(background);
    {
        // The inner block ends the painter before the image is saved and read. The option takes
        // font, palette and state from the list as a real paint would, but its rectangle is moved
        // to the origin, because the image holds just this row.
        QPainter painter(&fromDelegate);
        QStyleOptionViewItem option;
        option.initFrom(list);
        option.rect = QRect(QPoint(0, 0), row.size());
        // Counterpart of the Leave event sent to the card: the list could be under the cursor, so
        // the hover flag is cleared.
        option.state &= ~QStyle::State_MouseOver;
        list->itemDelegate()->paint(&painter, option, model.index(0, 0));
    }
    // The pictures are written before the comparison, so a failing run leaves both to look at.
    // Without the environment variable nothing is saved.
    if (const QString dir = qEnvironmentVariable("KORVAN_SNAPSHOT_DIR"); !dir.isEmpty()) {
        const QString theme = dark ? QStringLiteral("dark") : QStringLiteral("light");
        fromWidget.save(QStringLiteral("%1/module_list_card_widget_%2.png").arg(dir, theme));
        fromDelegate.save(QStringLiteral("%1/module_list_card_delegate_%2.png").arg(dir, theme));
    }
    // Differing pixels are counted, not compared image against image, so a failure reports how
    // large the difference is: a few pixels hint at an edge, thousands at a shifted row.
    int differing = 0;
    for (int y = 0; y < fromWidget.height(); ++y)
        for (int x = 0; x < fromWidget.width(); ++x)
            if (fromWidget.pixel(x, y) != fromDelegate.pixel(x, y))
                ++differing;
    QCOMPARE(differing, 0);
}

void TestModuleViews::cardFollowsThemeSwap()
{
    // The card is built once and only the window's palette changes afterwards. This catches a card
    // that stores its colours at construction instead of asking the theme when it paints.
    Window window(700);
    auto *card = KorvanListViews::moduleDataMasterListCard(&window.top, "maes_clientes", {},
                                                           styled("Transportes Andinos", &KorvanTheme::cardTitleStyle));
    window.layout->addWidget(card);
    window.top.show();
    QCoreApplication::processEvents();
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(card, &leave);
    // At y = 8 the point is below the 4 px margin and above the content, which starts at 4 + 14 =
    // 18, so it hits the plain fill and neither text nor icon.
    const QPoint inside(card->width() / 2, 8);
    // The first turn keeps the light theme and proves that the chosen point shows the fill; the
    // second one is the actual swap.
    for (bool dark : {false, true}) {
        window.top.setPalette(KorvanTheme::palette(themeFor(dark)));
        QCoreApplication::processEvents();
        const QImage image = card->grab().toImage();
        // A grab has device pixels, so the point is scaled first. At a ratio of 2 the logical y of
        // 8 is row 16 in the image.
        QCOMPARE(rgba(image.pixelColor(inside * image.devicePixelRatio())),
                 rgba(ModuleListCardPaint::fillColor(themeFor(dark))));
    }
}

void TestModuleViews::leadingAvatar_data()
{
    QTest::addColumn<QString>("tooltip");
    QTest::addColumn<QString>("shown");
    // A tooltip made only of spaces has to end up empty, so that no blank bubble appears on hover;
    // other text loses its outer spaces.
    QTest::newRow("spaces only") << "   " << "";
    QTest::newRow("trimmed") << "  Ver ficha " << "Ver ficha";
}

void TestModuleViews::leadingAvatar()
{
    QFETCH(QString, tooltip);
    QFETCH(QString, shown);
    Window window(400);
    int taps = 0;
    // The avatar joins no layout. It is a child of the window created before show(), so it appears
    // with it and keeps its own 40 by 40 size.
    auto *avatar = KorvanListViews::moduleLeadingAvatar(&window.top, "person_outline", [&taps] { ++taps; },
                                                        QColor(0xFF, 0, 0), tooltip);
    window.top.show();
    QCoreApplication::processEvents();
    QCOMPARE(avatar->size(), QSize(40, 40));
    QCOMPARE(avatar->toolTip(), shown);
    QVERIFY(avatar->isTappable());
    QTest::mouseClick(avatar, Qt::LeftButton, {}, QPoint(20, 20));
    QCOMPARE(taps, 1);
    // The ink area is circular: the box's corner is outside it.
    QTest::mouseClick(avatar, Qt::LeftButton, {}, QPoint(1, 1));
    QCOMPARE(taps, 1);
    // No tap function is passed here, so the avatar has to be purely decorative and must not claim
    // clicks.
    QVERIFY(!KorvanListViews::moduleLeadingAvatarForModule(&window.top, "maes_clientes")->isTappable());
}

void TestModuleViews::statusCell_data()
{
    QTest::addColumn<QColor>("labelColor");
    QTest::addColumn<QString>("tooltip");
    QTest::addColumn<int>("weight");
    QTest::addColumn<QString>("shownTooltip");
    // An invalid QColor means no label colour of its own: the text takes the status colour at
    // weight 600, and the cell's text doubles as the tooltip. With a valid colour, as in the next
    // row, the weight drops to 400.
    QTest::newRow("status colour") << QColor() << QString() << 600 << "Pagado";
    QTest::newRow("own label colour and tooltip") << QColor(0x33, 0x33, 0x33) << "Pagado el 3/05" << 400
                                                  << "Pagado el 3/05";
}

void TestModuleViews::microChipRow_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<QStringList>("shown"); // "*" a label cut with an ellipsis, "" the icon alone
    QTest::newRow("room for all") << 600 << QStringList{"Operaciones", "OK", "Transportista"};
    QTest::newRow("the widest give way") << 260 << QStringList{"*", "OK", "*"};
    QTest::newRow("the last keeps its icon") << 165 << QStringList{"*", "OK", ""};
    // An icon alone takes 26 px and the gap is 6, so two need 26 + 6 + 26 = 58 and fit into 60,
    // while a third would need 90. In the next row, 20 px cannot hold even one.
    QTest::newRow("icons, the last left out") << 60 << QStringList{"", ""};
    QTest::newRow("no room") << 20 << QStringList{};
}

// A chip row never runs past its end: long labels are elided, the widest
// first, then the last chips keep their icon alone, and what still does not
// fit is left out, never painted in part.
void TestModuleViews::microChipRow()
{
    // Checks position as well as text: the row starts at x = 10 and y = 4, and each pill must
    // begin 6 px after the previous one ends. Label widths come from the application font, so the
    // expectations name the kind of shortening, not pixels.
    QFETCH(int, width);
    QFETCH(QStringList, shown);
    const QStringList labels{"Operaciones", "OK", "Transportista"};
    const QFontMetrics metrics(QApplication::font());
    const QList<ModuleListCardPaint::MicroChipSlot> row =
        ModuleListCardPaint::microChipRow(metrics, labels, 10, 4, width, 22, 6);
    // A different count ends the test here, which keeps the lookups in shown within bounds in the
    // loop.
    QCOMPARE(row.size(), shown.size());
    double x = 10;
    for (int i = 0; i < row.size(); ++i) {
        const ModuleListCardPaint::MicroChipSlot &chip = row.at(i);
        QCOMPARE(chip.pill.left(), x);
        QCOMPARE(chip.pill.top(), 4.0);
        // Pill edges are fractional, so half a pixel of rounding is allowed at the right end.
        QVERIFY(chip.pill.right() <= 10 + width + 0.5);
        if (shown.at(i).isEmpty()) {
            QVERIFY2(chip.label.isEmpty(), qPrintable(chip.label));
            QCOMPARE(chip.pill.width(), 26.0);
        } else if (shown.at(i) == u"*") {
            // A size of at least 2 asks for one letter before the ellipsis. A chip showing only
            // "…" would say less than its icon, so it has to fall back to the icon.
            QVERIFY2(chip.label.endsWith(QStringLiteral("…")) && chip.label.size() >= 2, qPrintable(chip.label));
            // The label as shown fits its pill.
            QVERIFY(ModuleListCardPaint::microChipWidth(metrics, chip.label) <= chip.pill.width() + 0.5);
        } else {
            QCOMPARE(chip.label, shown.at(i));
            // A label shown whole must get its natural width, so shortening other chips may not
            // squeeze or widen this one.
            QCOMPARE(chip.pill.width(), ModuleListCardPaint::microChipWidth(metrics, chip.label));
        }
        x = chip.pill.right() + 6;
    }
}

void TestModuleViews::cardTitleKeepsItsNumber_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<bool>("whole");
    QTest::newRow("narrow") << 390 << false;
    QTest::newRow("wide") << 700 << true;
}

// A card's title gives way before the number it ends with; the chips stay on the card.
void TestModuleViews::cardTitleKeepsItsNumber()
{
    QFETCH(int, width);
    QFETCH(bool, whole);
    const QString title = QStringLiteral("Cotización · COT-000041");
    QStandardItemModel model;
    auto *item = new QStandardItem(title);
    item->setData(QStringLiteral("S/ 1,180.00"), ModuleDataMasterListDelegate::TitleMetaRole);
    // This text repeats the end of the title and marks the part to keep, so the ellipsis has to
    // fall before it.
    item->setData(QStringLiteral("COT-000041"), ModuleDataMasterListDelegate::TitleKeptEndRole);
    item->setData(QVariantList{QVariantMap{{"label", "Operaciones"}, {"icon", "check_circle"}},
                               QVariantMap{{"label", "Remitente"}, {"icon", "check_circle"}},
                               QVariantMap{{"label", "Transportista"}, {"icon", "schedule"}}},
                  ModuleDataMasterListDelegate::ChipsRole);
    model.appendRow(item);
    // The list is never shown. The delegate reports which title and chips it would draw in a given
    // rectangle, which tests the shortening without reading pixels.
    QListView list;
    list.setModel(&model);
    ModuleDataMasterListDelegate delegate(&list);
    const QRect row(0, 0, width, 100);
    const QString shown = delegate.shownTitle(row, model.index(0, 0));
    QVERIFY2(shown.endsWith(QStringLiteral("COT-000041")), qPrintable(shown));
    // At 390 the title must really be shortened, at 700 it must be untouched. Together with the
    // check above this rules out a delegate that passes by never shortening, or by shortening too
    // early.
    QCOMPARE(shown == title, whole);
    // QRect::right() is 389 for a width of 390, so the limit for the pills is one pixel stricter
    // than the true edge of the card's content.
    const int cardRight = row.right() - ModuleListCardLayout::defaultMargin().right();
    for (const auto &[pill, label] : delegate.shownChips(row, model.index(0, 0)))
        QVERIFY2(pill.right() <= cardRight - ModuleListCardLayout::insetHorizontal, qPrintable(label));
}

void TestModuleViews::columnFit_data()
{
    QTest::addColumn<ModuleTableColumnFit>("fit");
    QTest::addColumn<QList<int>>("content");
    QTest::addColumn<QList<bool>>("hidden");
    QTest::addColumn<int>("available");
    QTest::addColumn<QList<int>>("expected");
    // Chevron, number (key), client (wide text), state (key).
    const ModuleTableColumnFit fit{.widths = {54, 100, 220, 100}, .whole = {1, 3}, .yielding = {2}};
    // Zero stands for a column without measured text. The number needs 140, more than its nominal
    // 100, and the state needs 90, less than its 100; a key column takes the larger of the two
    // values.
    const QList<int> content{0, 140, 0, 90};
    QTest::newRow("room for all: the number grows to its text") << fit << content << QList<bool>{} << 1000
                                                                << QList<int>{54, 140, 220, 100};
    // The columns want 54 + 140 + 220 + 100 = 514, which is 54 more than 460, and the client alone
    // gives that up: 220 - 54 = 166.
    QTest::newRow("too wide: the client gives way") << fit << content << QList<bool>{} << 460
                                                    << QList<int>{54, 140, 166, 100};
    QTest::newRow("the client stops at its floor, the rest scrolls, keys whole")
        << fit << content << QList<bool>{} << 300 << QList<int>{54, 140, 120, 100};
    // The visible columns need 54 + 140 + 100 = 294 of the 300 px, so nothing is short. The hidden
    // client keeps its 220 for when it is shown again.
    QTest::newRow("a hidden client gives nothing") << fit << content << QList<bool>{false, false, true, false} << 300
                                                   << QList<int>{54, 140, 220, 100};
    // After the client, the snug total and state narrow level to their text, never below it.
    const ModuleTableColumnFit snug{
        .widths = {54, 110, 220, 130, 140}, .whole = {1, 3, 4}, .yielding = {2}, .snug = {3, 4}};
    // Here 664 px are wanted for 500. The client gives 100 and stops at 120, then the snug columns
    // drop to their texts, 130 to 100 and 140 to 118. That makes 512, and the last 12 px are left
    // to scrolling.
    QTest::newRow("then the snug columns narrow to their text")
        << snug << QList<int>{0, 120, 0, 100, 118} << QList<bool>{} << 500 << QList<int>{54, 120, 120, 100, 118};
    // After the client's 100 px another 40 are missing. The snug columns share what is left, 524 -
    // 54 - 120 - 120 = 230, and both end at 115 although they started at 130 and 140.
    QTest::newRow("snug ones level down together")
        << snug << QList<int>{0, 120, 0, 100, 100} << QList<bool>{} << 524 << QList<int>{54, 120, 120, 115, 115};
    // A table with a minimum width (the voids list) gives way only beyond it.
    const ModuleTableColumnFit minimo{.widths = {54, 150, 200}, .whole = {1}, .yielding = {2}, .minTotal = 404};
    // The target is the larger of the view and the minimum, so 404 and not 300. The columns want
    // 54 + 170 + 200 = 424, and the detail gives the 20 px in excess: 200 - 20 = 180.
    QTest::newRow("minimum width: the state takes the detail's pixels")
        << minimo << QList<int>{0, 170, 0} << QList<bool>{} << 300 << QList<int>{54, 170, 180};
    // All 424 px fit into 2000, so nothing shrinks; the spare room is not handed out to the
    // columns either.
    QTest::newRow("minimum width: wider views take nothing away")
        << minimo << QList<int>{0, 170, 0} << QList<bool>{} << 2000 << QList<int>{54, 170, 200};
}

void TestModuleViews::columnFit()
{
    QFETCH(ModuleTableColumnFit, fit);
    QFETCH(QList<int>, content);
    QFETCH(QList<bool>, hidden);
    QFETCH(int, available);
    QFETCH(QList<int>, expected);
    // A plain calculation on lists, without a table or window. An empty hidden list means that all
    // columns are visible.
    QCOMPARE(fit.widthsFor(content, hidden, available), expected);
}

// A billing-like table at the content width of a 1280 px window with the
// 320 px side bar open: the number and the state show whole, the client is
// what gets cut; a longer number arriving later widens its column.
void TestModuleViews::columnFitFollowsRowsAndWidth()
{
    // Runs the same rule on a live table and changes first the rows, then the width, without
    // calling the fit again. The columns have to follow by themselves.
    QStandardItemModel model(0, 4);
    model.setHorizontalHeaderLabels({QString(), QStringLiteral("Número"), QStringLiteral("Cliente"),
                                     QStringLiteral("Estado")});
    QFont bold;
    bold.setWeight(QFont::DemiBold);
    // The number cell has its own DemiBold font. Measuring it with the table's regular font would
    // come out too narrow and cut the number, which is what the first checks below would catch.
    const auto fila = [&](const QString &numero) {
        auto *n = new QStandardItem(numero);
        n->setFont(bold);
        model.appendRow({new QStandardItem, n,
                         new QStandardItem(QStringLiteral("Transportes y Servicios Logísticos del Sur S.A.C.")),
                         new QStandardItem(QStringLiteral("Anulación en curso"))});
    };
    fila(QStringLiteral("F001-00000001"));
    QTableView *table = KorvanTableViews::moduleRecordTable(QStringLiteral("t"), &model, -1, {}, 56, 22);
    // The client asks for 900, so with 54 and at least 100 for each key column the wish is 1154 or
    // more. The window has 960, which forces the client to give way.
    KorvanTableViews::fitModuleTableColumns(
        table, {.widths = {54, 100, 900, 100}, .whole = {1, 3}, .yielding = {2}, .yieldingFloor = 120});
    Window window(1280 - 320);
    window.layout->addWidget(table);
    window.top.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window.top));

    // The text shows uncut in its cell, in the cell's font over the table's.
    const auto whole = [&](int row, int column) {
        const QModelIndex index = model.index(row, column);
        // Inside the style sheet's 8 px padding and the style's text margin on each side.
        const int margin = table->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, table) + 1;
        // resolve() fills the attributes the cell's font leaves open from the table's font. Cells
        // without a font of their own are thus measured in the table's font.
        const QFontMetrics metrics(index.data(Qt::FontRole).value<QFont>().resolve(table->font()));
        const QString text = index.data().toString();
        // elidedText() returns the string unchanged when it fits. The width is the column less 8
        // px of padding and the text margin, both taken off twice, once for each side.
        return metrics.elidedText(text, Qt::ElideRight, table->columnWidth(column) - 16 - 2 * margin) == text;
    };
    QVERIFY(whole(0, 1));
    QVERIFY(whole(0, 3));
    QVERIFY(table->columnWidth(2) < 900);
    // The widths add up exactly to the viewport, so the client gave just what was missing: no
    // empty strip at the right and nothing to scroll.
    QCOMPARE(table->columnWidth(0) + table->columnWidth(1) + table->columnWidth(2) + table->columnWidth(3),
             table->viewport()->width());

    fila(QStringLiteral("F001-000000012345"));
    // Retried, since the new row may be measured only after control returns to the event loop. The
    // total is checked again afterwards, as the wider number has to be paid for by the client.
    QTRY_VERIFY(whole(1, 1));
    QCOMPARE(table->columnWidth(0) + table->columnWidth(1) + table->columnWidth(2) + table->columnWidth(3),
             table->viewport()->width());

    // With room again the client takes its width back.
    window.top.resize(1600, 800);
    // At 1600 px the first column and the client take 954, leaving well over 600 for the two key
    // columns, so the client can return to its full wish and not beyond it.
    QTRY_COMPARE(table->columnWidth(2), 900);
}

void TestModuleViews::statusCell()
{
    QFETCH(QColor, labelColor);
    QFETCH(QString, tooltip);
    QFETCH(int, weight);
    QFETCH(QString, shownTooltip);
    Window window(900);
    const QColor status(0x2E, 0x7D, 0x32);
    auto *cell = KorvanTableViews::moduleInlineStatusCell(&window.top, status, "check_circle", "Pagado", labelColor,
                                                          tooltip);
    QCOMPARE(cell->toolTip(), shownTooltip);
    // The style is read from the cell instead of from pixels. The icon keeps the status colour in
    // both rows, even when the label has a colour of its own.
    const KorvanTextStyle style = cell->labelStyle();
    QCOMPARE(style.weight, weight);
    QCOMPARE(rgba(style.color), rgba(labelColor.isValid() ? labelColor : status));
    QCOMPARE(rgba(cell->iconColor()), rgba(status));
    // One line that ends in an ellipsis when narrow.
    cell->resize(60, 24);
    window.top.show();
    QCoreApplication::processEvents();
    cell->setText("Pagado parcialmente con detracción");
    QVERIFY(cell->displayedText().endsWith(QChar(0x2026)));
}

void TestModuleViews::sucursalTokens_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<double>("metaSize");
    QTest::addColumn<double>("direccionSize");
    QTest::addColumn<double>("direccionHeight");
    QTest::addColumn<double>("ubigeoSize");
    QTest::addColumn<int>("gapAfterDireccion");
    QTest::addColumn<int>("gapSection");
    // The values switch together between 599 and 600, a different breakpoint from the 720 of the
    // screen title. The doubles are compared with QCOMPARE, which tolerates rounding.
    QTest::newRow("compact 599") << 599 << 11.0 << 12.0 << 1.4 << 10.5 << 6 << 4;
    QTest::newRow("wide 600") << 600 << 12.0 << 14.0 << 1.45 << 12.0 << 8 << 6;
}

void TestModuleViews::sucursalTokens()
{
    QFETCH(int, width);
    QFETCH(double, metaSize);
    QFETCH(double, direccionSize);
    QFETCH(double, direccionHeight);
    QFETCH(double, ubigeoSize);
    QFETCH(int, gapAfterDireccion);
    QFETCH(int, gapSection);
    // The window is never shown: its size is set in the constructor, and the style functions read
    // width and theme straight from the widget.
    Window window(width);
    const QWidget *w = &window.top;
    const KorvanColorScheme s = KorvanTheme::of(w).scheme;
    QCOMPARE(KorvanSucursalViews::sucursalCardMetaLineStyle(w).size, metaSize);
    const KorvanTextStyle direccion = KorvanSucursalViews::sucursalCardDireccionStyle(w, true);
    QCOMPARE(direccion.size, direccionSize);
    QCOMPARE(direccion.height, direccionHeight);
    QCOMPARE(rgba(direccion.color), rgba(s.onSurface));
    // The flag picks the emphasis of the address: true gives onSurface, false the quieter
    // onSurfaceVariant.
    QCOMPARE(rgba(KorvanSucursalViews::sucursalCardDireccionStyle(w, false).color), rgba(s.onSurfaceVariant));
    const KorvanTextStyle ubigeo = KorvanSucursalViews::sucursalCardUbigeoTerritorioStyle(w, false);
    QCOMPARE(ubigeo.size, ubigeoSize);
    QCOMPARE(ubigeo.weight, 500);
    // The supporting line does not shrink in the compact layout.
    QCOMPARE(KorvanSucursalViews::sucursalCardUbigeoTerritorioSupportingStyle(w, true).size, 11.5);
    QCOMPARE(rgba(KorvanSucursalViews::sucursalCardUbigeoTerritorioSupportingStyle(w, false).color), rgba(s.outline));
    QCOMPARE(KorvanSucursalViews::sucursalCardGapAfterDireccionFor(w), gapAfterDireccion);
    QCOMPARE(KorvanSucursalViews::sucursalCardGapSectionFor(w), gapSection);
}

void TestModuleViews::gallery_data()
{
    QTest::addColumn<bool>("dark");
    QTest::addColumn<int>("width");
    // Two themes by three widths make six rows, named like "dark 390". The widths fall on both
    // sides of the breakpoints 600, 720 and 1160 used by the parts on the screen.
    for (bool dark : {false, true})
        for (int width : {390, 700, 1280})
            QTest::addRow("%s %d", dark ? "dark" : "light", width) << dark << width;
}

// One list screen put together from the pieces, for a person to look at.
void TestModuleViews::gallery()
{
    QFETCH(bool, dark);
    QFETCH(int, width);
    const KorvanThemeData theme = themeFor(dark);
    // The theme reaches plain widgets through the application, as in the program.
    const QPalette previousPalette = QApplication::palette();
    QApplication::setPalette(KorvanTheme::palette(theme));
    qApp->setStyleSheet(KorvanTheme::styleSheet(theme));
    Window window(width, dark, 1100);
    window.top.setAutoFillBackground(true);
    // Starts from the palette that already carries the theme and replaces only the Window colour.
    // A fresh palette would lose the theme for the widgets built below.
    QPalette palette = window.top.palette();
    palette.setColor(QPalette::Window, theme.scaffoldBackground);
    window.top.setPalette(palette);

    auto *chip = new QPushButton("Ayuda");
    window.layout->addWidget(
        KorvanModuleViews::moduleScreenTitleSection(&window.top, "people_outline", "Clientes y proveedores", true, chip));

    auto *list = new QWidget;
    auto *listLayout = new QVBoxLayout(list);
    listLayout->setContentsMargins(0, 0, 0, 0);
    listLayout->setSpacing(0);
    auto line = [](const QString &text, ElidedTextLabel::StyleOf style) { return styled(text, std::move(style)); };
    listLayout->addWidget(KorvanListViews::moduleDataMasterListCard(
        list, "maes_clientes", {}, line("Transportes Andinos S.A.C.", &KorvanTheme::cardTitleStyle),
        {line("RUC 20123456789", &KorvanTheme::cardSubtitleStyle), line("Lima · Activo", &KorvanTheme::cardMetaStyle)}));
    // The block below a title accepts any widget, not only text; here it is a row of two avatars.
    // The stretch at its end keeps them together at the left.
    auto *avatarRow = new QWidget;
    auto *avatarLayout = new QHBoxLayout(avatarRow);
    avatarLayout->setContentsMargins(0, 0, 0, 0);
    avatarLayout->addWidget(KorvanListViews::moduleLeadingAvatarForModule(avatarRow, "maes_conductores"));
    avatarLayout->addWidget(KorvanListViews::moduleLeadingAvatar(avatarRow, "person_outline", [] {}, theme.accent(), "Ver"));
    avatarLayout->addStretch();
    listLayout->addWidget(KorvanListViews::moduleDataMasterListCard(
        list, "maes_vehiculos", {}, line("ABC-123 · Volvo FH 2019 con un nombre largo que no cabe", &KorvanTheme::cardTitleStyle),
        {avatarRow}, ModuleListCardLayout::defaultMargin(), new QLabel("S/ 1,250.00")));
    // The lambda is called on the spot and just returns the label, so that its margins can be set
    // inside the argument list.
    listLayout->addWidget(KorvanListViews::moduleListCard(list, [] {
        auto *label = new QLabel("Una tarjeta que enmarca una fila cualquiera");
        label->setContentsMargins(16, 12, 16, 12);
        return label;
    }()));
    window.layout->addWidget(list);

    // Declared after the window, so it is destroyed first, while the view still exists. Qt's item
    // views let go of a model that is destroyed.
    QStandardItemModel model;
    for (const auto &[name, lines] : std::initializer_list<std::pair<QString, QStringList>>{
             {"Minera del Sur S.A.", {"RUC 20456789012"}}, {"Agro Export Perú", {}}}) {
        auto *item = new QStandardItem(name);
        item->setData(QStringLiteral("maes_proveedores"), ModuleDataMasterListDelegate::ModuleIdRole);
        item->setData(lines, ModuleDataMasterListDelegate::BelowTitleRole);
        model.appendRow(item);
    }
    auto *view = new QListView;
    view->setModel(&model);
    view->setItemDelegate(new ModuleDataMasterListDelegate(view, ModuleListCardLayout::defaultMargin(), view));
    // A list view's size hint does not follow its rows, so without a fixed height it would compete
    // with the other blocks for the space of the window.
    view->setFixedHeight(190);
    view->setStyleSheet("QListView { background: transparent; }");
    window.layout->addWidget(view);

    // Five columns are created but only the first four are filled with items. The last one still
    // has valid indexes, which setIndexWidget() needs to place the status cells in the first two
    // rows.
    QStandardItemModel tableModel(3, 5);
    tableModel.setHorizontalHeaderLabels({"Fecha", "Cliente", "Documento", "Importe", "Estado"});
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 4; ++c)
            tableModel.setItem(r, c, new QStandardItem(QStringLiteral("Celda %1.%2").arg(r + 1).arg(c + 1)));
    auto *table = new QTableView;
    table->setModel(&tableModel);
    table->verticalHeader()->hide();
    table->horizontalHeader()->setDefaultSectionSize(220);
    KorvanTableViews::applyModuleDataTableBorder(table, KorvanTableViews::moduleDataTableBorderContorno(&window.top));
    table->setIndexWidget(tableModel.index(0, 4),
                          KorvanTableViews::moduleInlineStatusCell(nullptr, KorvanTheme::financialTablePositive(&window.top),
                                                                   "check_circle", "Pagado"));
    table->setIndexWidget(tableModel.index(1, 4),
                          KorvanTableViews::moduleInlineStatusCell(nullptr, KorvanTheme::financialTablePending(&window.top),
                                                                   "schedule", "Pendiente de pago parcial",
                                                                   theme.scheme.onSurface));
    auto *shell = KorvanTableViews::moduleWideDataTableShell(nullptr, table);
    shell->setFixedHeight(200);
    auto *tableBlock = new QWidget;
    auto *tableLayout = new QVBoxLayout(tableBlock);
    tableLayout->setContentsMargins(KorvanTheme::moduleToolbarBlockPadding(&window.top));
    tableLayout->addWidget(shell);
    window.layout->addWidget(tableBlock);
    // As on a list screen: the wide table only where the content is wide enough.
    const bool wide = KorvanTheme::moduleUsesWideDataTable(&window.top);
    // Ties the theme's decision to the tested widths: of 390, 700 and 1280 only the last reaches
    // 1160, so the table appears in one picture per theme.
    QCOMPARE(wide, width >= 1160);
    tableBlock->setVisible(wide);

    auto *empty = new QWidget;
    auto *emptyLayout = new QVBoxLayout(empty);
    emptyLayout->setAlignment(Qt::AlignHCenter);
    emptyLayout->addWidget(KorvanModuleViews::moduleEmptyStateCircularIconForModule(empty, "maes_clientes"), 0, Qt::AlignHCenter);
    auto *emptyTitle = styled("Sin clientes", [](const QWidget *w) { return KorvanModuleViews::moduleEmptyStateTitleStyle(w); });
    auto *emptyBody = styled("Crea el primero con el botón de abajo.", &KorvanModuleViews::moduleEmptyStateBodyStyle);
    emptyLayout->addWidget(emptyTitle, 0, Qt::AlignHCenter);
    emptyLayout->addWidget(emptyBody, 0, Qt::AlignHCenter);
    window.layout->addWidget(empty);

    // Spacing is zero because the gaps are added one by one from the width-dependent values. At
    // 390 they are 4 after the name and 6 after the address, at 700 and 1280 they are 6 and 8.
    auto *branch = new QVBoxLayout;
    branch->setSpacing(0);
    branch->addWidget(styled("Sede Arequipa", &KorvanTheme::cardTitleStyle));
    branch->addSpacing(KorvanSucursalViews::sucursalCardGapSectionFor(&window.top));
    // The label wants a function of the widget alone. Styles that take a further flag are wrapped
    // in a lambda that fixes it, while cardTitleStyle can be passed by address.
    branch->addWidget(styled("Av. Ejército 1020, Cayma",
                             [](const QWidget *w) { return KorvanSucursalViews::sucursalCardDireccionStyle(w, true); }));
    branch->addSpacing(KorvanSucursalViews::sucursalCardGapAfterDireccionFor(&window.top));
    branch->addWidget(styled("AREQUIPA · AREQUIPA · CAYMA",
                             [](const QWidget *w) { return KorvanSucursalViews::sucursalCardUbigeoTerritorioStyle(w, false); }));
    branch->addWidget(styled("Ubigeo 040103", [](const QWidget *w) {
        return KorvanSucursalViews::sucursalCardUbigeoTerritorioSupportingStyle(w, false);
    }));
    branch->addWidget(styled("Código 0001 · Anexo", &KorvanSucursalViews::sucursalCardMetaLineStyle));
    auto *branchBlock = new QWidget;
    auto *branchLayout = new QVBoxLayout(branchBlock);
    branchLayout->setContentsMargins(16, 8, 16, 0);
    branchLayout->addWidget(KorvanSucursalViews::sucursalListingItemCard(branchBlock, branch));
    window.layout->addWidget(branchBlock);

    auto *fabs = new QHBoxLayout;
    fabs->addStretch();
    // One button in its loading state and one idle, side by side, so both looks are in the
    // picture.
    fabs->addWidget(KorvanModuleViews::moduleCreateFab(&window.top, "Nuevo", [] {}, "add", true));
    fabs->addWidget(KorvanModuleViews::moduleCreateFab(&window.top, "Nuevo cliente", [] {}));
    fabs->setContentsMargins(16, 8, 16, 16);
    window.layout->addLayout(fabs);
    window.layout->addStretch();

    window.top.show();
    QCoreApplication::processEvents();
    // A child of a hidden block is not visible, so the bar must be absent at 390 and 700. At 1280
    // it has to show, even though the five columns of 220 take only 1100 px.
    QCOMPARE(table->horizontalScrollBar()->isVisible(), wide);
    // The first row has a title and one line below: each takes the larger of font height and
    // styled line height, rounded up separately, with the 6 px gap between. For heights of 20.3
    // and 16.2 that would be 21 + 6 + 17 = 44 before insets and margins. Rounding the sum instead
    // could be a pixel off.
    QCOMPARE(view->visualRect(model.index(0, 0)).height(), ModuleListCardLayout::rowHeight(
                 ModuleListCardLayout::defaultMargin(),
                 int(std::ceil(std::max<double>(QFontMetrics(KorvanTheme::cardTitleStyle(view).font(view)).height(),
                                                KorvanTheme::cardTitleStyle(view).lineHeight()))) + 6
                     + int(std::ceil(std::max<double>(QFontMetrics(KorvanTheme::cardSubtitleStyle(view).font(view)).height(),
                                                      KorvanTheme::cardSubtitleStyle(view).lineHeight()))),
                 24));
    // The theme and width go into the name, as in module_views_dark_390, so the six rows do not
    // overwrite each other. It has to come before the reset below, while the style sheet still
    // applies.
    saveSnapshot(&window.top, QStringLiteral("module_views_%1_%2").arg(dark ? "dark" : "light").arg(width));
    qApp->setStyleSheet({});
    QApplication::setPalette(previousPalette);
}

KORVAN_UI_TEST_MAIN(TestModuleViews)

} // namespace tst_module_views

#include "tst_module_views.moc"
