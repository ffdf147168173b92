/*
 * Checks helpers for sheets: filling a combo box and reading its id, upper-casing input, buttons
 * that show a ring while busy, and two widgets that shorten text. Combo tests work on a box that
 * is not shown, whereas layout tests put the widget in a shown window, since geometry and eliding
 * depend on real widths. Changes that arrive through the event loop are polled for; the others are
 * compared directly. The colour test switches the shared application theme and sets the light one
 * again before it compares.
 */
#include "widgets/circular_progress_indicator.h"
#include "widgets/clamped_text.h"
#include "widgets/combo_items.h"
#include "widgets/module_sheet_buttons.h"
#include "widgets/module_sheet_fields.h"

#include "theme/korvan_style_hooks.h"
#include "theme/korvan_theme.h"
#include "theme_test_support.h"
#include "ui_test_main.h"

#include <QComboBox>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include <memory>

namespace tst_sheet_parts {

namespace {

using IdItems = QList<std::pair<QString, qint64>>;

// The ids differ from the row numbers, so a row returned where an id is due would not pass
// unnoticed.
const IdItems kTres{{QStringLiteral("Uno"), 11}, {QStringLiteral("Dos"), 22}, {QStringLiteral("Tres"), 33}};

// A shown top-level window with a column to put the views under test in.
struct Window
{
    // Must be declared before the column: members are initialised in declaration order, and the
    // layout takes this widget as its parent and owner.
    QWidget top;
    QVBoxLayout *column = new QVBoxLayout(&top);

    explicit Window(int width) { top.resize(width, 200); }
    void show()
    {
        top.show();
        QVERIFY(QTest::qWaitForWindowExposed(&top));
    }
};

} // namespace

class TestSheetParts : public QObject
{
    Q_OBJECT

private slots:
    void fillComboSelects_data();
    void fillComboSelects();
    void fillComboPutsOnlyAChangedList();
    void fillComboRowWithoutData();
    void comboIdReadsTheRow();
    void mayusculasValidatorUpperCases();
    void busyRingTakesTheIconsPlace_data();
    void busyRingTakesTheIconsPlace();
    void busyIconTakesTheColourOnTheFill_data();
    void busyIconTakesTheColourOnTheFill();
    void buttonLabelEliderCutsTheLabel();
    void clampedTextLabelKeepsToItsLines();
};

void TestSheetParts::fillComboSelects_data()
{
    QTest::addColumn<std::optional<qint64>>("selected");
    QTest::addColumn<int>("row");
    QTest::newRow("an id among the items") << std::optional<qint64>(22) << 1;
    QTest::newRow("none") << std::optional<qint64>() << -1;
    QTest::newRow("an id no item has") << std::optional<qint64>(44) << -1;
}

// The box starts with a selected row of its own, so the test also covers replacing old content.
// The spy is attached after that set-up and must stay at 0 although the current row changes.
void TestSheetParts::fillComboSelects()
{
    QFETCH(std::optional<qint64>, selected);
    QFETCH(int, row);
    QComboBox box;
    box.addItem(QStringLiteral("Antes"), qint64(99));
    box.setCurrentIndex(0);
    QSignalSpy changed(&box, &QComboBox::currentIndexChanged);
    fillCombo(&box, kTres, selected);
    QCOMPARE(box.count(), 3);
    QCOMPARE(box.itemText(2), QStringLiteral("Tres"));
    QCOMPARE(box.currentIndex(), row);
    // An id that no item has, such as 44, leaves the box without a choice, so the expected id is
    // empty even though one was asked for.
    QCOMPARE(comboId(&box), selected && row >= 0 ? selected : std::nullopt);
    // The owner learns of a choice from the user only.
    QCOMPARE(changed.count(), 0);
}

// Removed rows stand as the sign of a rebuilt list. Filling again with equal items has to leave
// the rows alone and only move the choice, here from id 11 in row 0 to id 33 in row 2.
void TestSheetParts::fillComboPutsOnlyAChangedList()
{
    QComboBox box;
    fillCombo(&box, kTres, 11);
    QSignalSpy removed(box.model(), &QAbstractItemModel::rowsRemoved);
    fillCombo(&box, kTres, 33);
    QCOMPARE(removed.count(), 0);
    QCOMPARE(box.currentIndex(), 2);

    // Another text or another id is a changed list; the choice follows its id.
    IdItems renamed = kTres;
    renamed[0].first = QStringLiteral("Uno bis");
    fillCombo(&box, renamed, 33);
    QVERIFY(removed.count() > 0);
    QCOMPARE(box.itemText(0), QStringLiteral("Uno bis"));
    // Id 33 moves from row 2 to row 0 in this list, and the selection has to move with it rather
    // than stay at its old row number.
    IdItems reordered{kTres[2], kTres[0]};
    fillCombo(&box, reordered, 33);
    QCOMPARE(box.count(), 2);
    QCOMPARE(box.currentIndex(), 0);
}

// An empty selection matches a row whose data is empty, so the index is 0 here, while a list
// without such a row gives -1. comboId is empty in both cases.
void TestSheetParts::fillComboRowWithoutData()
{
    QComboBox box;
    const QList<std::pair<QString, QVariant>> items{{QStringLiteral("Sin secundario"), QVariant()},
                                                    {QStringLiteral("ABC-123 Volvo con un nombre largo"), qint64(5)}};
    // Nothing is drawn into the pixmap, as the test asks only whether the row has an icon at all.
    const QIcon icon(QPixmap(16, 16));
    fillCombo(&box, items, QVariant(), {.icon = icon, .textAsToolTip = true});
    // No choice selects the row that stands for none.
    QCOMPARE(box.currentIndex(), 0);
    QCOMPARE(comboId(&box), std::nullopt);
    fillCombo(&box, items, QVariant(qint64(5)), {.icon = icon, .textAsToolTip = true});
    QCOMPARE(box.currentIndex(), 1);
    QCOMPARE(comboId(&box), std::optional<qint64>(5));
    QCOMPARE(box.itemData(1, Qt::ToolTipRole).toString(), items[1].first);
    QVERIFY(!box.itemIcon(1).isNull());

    // Tool tip and icon are opt-in: the same items filled without options carry neither.
    QComboBox plain;
    fillCombo(&plain, items, QVariant(qint64(5)));
    QVERIFY(!plain.itemData(1, Qt::ToolTipRole).isValid());
    QVERIFY(plain.itemIcon(1).isNull());
}

// Id 0 is a real id and must not be taken for "none". Empty results come from a box with no rows,
// from a row without data and from rows out of range, at either end.
void TestSheetParts::comboIdReadsTheRow()
{
    QComboBox box;
    QCOMPARE(comboId(&box), std::nullopt);
    box.addItem(QStringLiteral("Todos"));
    box.addItem(QStringLiteral("Cero"), qint64(0));
    box.addItem(QStringLiteral("Siete"), qint64(7));
    box.setCurrentIndex(0);
    QCOMPARE(comboId(&box), std::nullopt);
    QCOMPARE(comboIdAt(&box, 1), std::optional<qint64>(0));
    QCOMPARE(comboIdAt(&box, 2), std::optional<qint64>(7));
    QCOMPARE(comboIdAt(&box, 3), std::nullopt);
    QCOMPARE(comboIdAt(&box, -1), std::nullopt);
}

void TestSheetParts::mayusculasValidatorUpperCases()
{
    QLineEdit edit;
    edit.setValidator(mayusculasValidator(&edit));
    QTest::keyClicks(&edit, QStringLiteral("eg01-"));
    // Key clicks take only Latin letters; a paste brings the rest.
    edit.insert(QStringLiteral("ñandú 7"));
    // The pasted text lands at the cursor, after the typed part. Digits, hyphen and space pass
    // unchanged, and accented letters are upper-cased too.
    QCOMPARE(edit.text(), QStringLiteral("EG01-ÑANDÚ 7"));
}

void TestSheetParts::busyRingTakesTheIconsPlace_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("ring");
    QTest::addColumn<int>("idleIcon");
    QTest::newRow("busy icon button") << QStringLiteral("busy") << 20 << 20;
    QTest::newRow("save button") << QStringLiteral("save") << 22 << 22;
}

void TestSheetParts::busyRingTakesTheIconsPlace()
{
    QFETCH(QString, kind);
    QFETCH(int, ring);
    QFETCH(int, idleIcon);
    Window w(390);
    QPushButton *button = nullptr;
    CircularProgressIndicator *spinner = nullptr;
    // The two buttons are handled below as plain push buttons, so the call to switch the busy
    // state is captured here while the concrete type is still known.
    std::function<void(bool)> setBusy;
    if (kind == QLatin1String("busy")) {
        auto *b = new BusyIconButton(QStringLiteral("upload_file"), QStringLiteral("Subir guía remitente"), &w.top);
        button = b;
        spinner = b->spinner();
        setBusy = [b](bool busy) { b->setBusy(busy); };
    } else {
        auto *b = moduleMasterSheetSaveButton(&w.top, false, [] {});
        button = b;
        spinner = b->spinner();
        setBusy = [b](bool busy) { b->setBusy(busy); };
    }
    w.column->addWidget(button);
    w.show();
    QVERIFY(!spinner->isVisible());
    QCOMPARE(button->iconSize(), QSize(idleIcon, idleIcon));

    setBusy(true);
    QVERIFY(spinner->isVisible());
    // The icon size stays the same while busy, so the room for the icon is kept and the label does
    // not shift.
    QCOMPARE(button->iconSize(), QSize(ring, ring));
    // Centred with the text as the icon was, 8 px before it.
    const int content = ring + 8 + button->fontMetrics().horizontalAdvance(button->text());
    QCOMPARE(spinner->geometry(), QRect((button->width() - content) / 2, (button->height() - ring) / 2, ring, ring));
    // Being disabled while busy is checked for the icon button only; being enabled afterwards is
    // checked for both.
    if (kind == QLatin1String("busy"))
        QVERIFY(!button->isEnabled());

    setBusy(false);
    QVERIFY(!spinner->isVisible());
    QVERIFY(button->isEnabled());
    QCOMPARE(button->iconSize(), QSize(idleIcon, idleIcon));
}

void TestSheetParts::busyIconTakesTheColourOnTheFill_data()
{
    QTest::addColumn<bool>("dark");
    QTest::addColumn<QString>("look");
    QTest::addColumn<QString>("colour");
    for (const bool dark : {false, true}) {
        const char *theme = dark ? "dark" : "light";
        // newRow copies the name, so the temporary string behind qPrintable need only live to the
        // end of the statement.
        QTest::newRow(qPrintable(QStringLiteral("%1, filled").arg(theme))) << dark << "filled" << "onPrimary";
        QTest::newRow(qPrintable(QStringLiteral("%1, no variant: the elevated fill").arg(theme))) << dark << "" << "onPrimary";
        QTest::newRow(qPrintable(QStringLiteral("%1, outlined").arg(theme))) << dark << "outlined" << "primary";
        QTest::newRow(qPrintable(QStringLiteral("%1, own transparent style").arg(theme))) << dark << "uploader" << "primary";
    }
}

void TestSheetParts::busyIconTakesTheColourOnTheFill()
{
    QFETCH(bool, dark);
    QFETCH(QString, look);
    QFETCH(QString, colour);
    test_support::useTheme(dark);
    const KorvanThemeData t = dark ? KorvanTheme::korvanThemeDark() : KorvanTheme::korvanThemeLight();
    const QColor expected = colour == QLatin1String("primary") ? t.scheme.primary : t.scheme.onPrimary;
    Window w(390);
    auto *b = new BusyIconButton(QStringLiteral("task_alt"), QStringLiteral("Aceptar propuesta"), &w.top);
    // The look is given after construction, as the screens do.
    if (look == QLatin1String("uploader"))
        applyUploaderButtonStyle(b);
    else if (!look.isEmpty())
        setKorvanStyleVariant(b, look == QLatin1String("filled") ? KorvanStyleVariant::filledButton
                                                                 : KorvanStyleVariant::outlinedButton);
    w.column->addWidget(b);
    // Shown before the icon is read, so that the style given above has been applied to the button
    // by then.
    w.show();
    // The icon as painted: its most opaque pixel.
    const QImage icon = b->icon().pixmap(QSize(20, 20)).toImage().convertToFormat(QImage::Format_ARGB32);
    // Edge pixels are partly transparent and may carry rounded colours, so the most opaque one
    // speaks for the icon. On equal alpha the first one found is kept.
    QColor painted;
    for (int y = 0; y < icon.height(); ++y)
        for (int x = 0; x < icon.width(); ++x)
            if (!painted.isValid() || icon.pixelColor(x, y).alpha() > painted.alpha())
                painted = icon.pixelColor(x, y);
    // Reset before the comparison, because a failing QCOMPARE returns from the test and would
    // leave the dark theme on for the tests after it.
    test_support::useTheme(false);
    // rgb() leaves out the alpha, so only the hue of the icon is compared.
    QCOMPARE(painted.rgb(), expected.rgb());
}

void TestSheetParts::buttonLabelEliderCutsTheLabel()
{
    const QString label = QStringLiteral("Reemplazar el ticket de balanza adjunto");
    Window w(400);
    auto *button = new QPushButton(&w.top);
    button->setIconSize(QSize(20, 20));
    new ButtonLabelElider(button, label);
    w.column->addWidget(button);
    w.show();
    QCOMPARE(button->text(), label);
    QCOMPARE(button->accessibleName(), label);

    button->setFixedWidth(150);
    // The new width reaches the label through events, hence the polling. After that the visible
    // text is cut, while the accessible name keeps the whole label for screen readers.
    QTRY_VERIFY(button->text() != label);
    QVERIFY(button->text().endsWith(QChar(0x2026)));
    // Of the 150 px, 20 go to the icon size set above and 56 are also kept free, which leaves 74
    // for the text and its ellipsis.
    QVERIFY(button->fontMetrics().horizontalAdvance(button->text()) <= 150 - 20 - 56);
    QCOMPARE(button->accessibleName(), label);
}

void TestSheetParts::clampedTextLabelKeepsToItsLines()
{
    const QString text = QStringLiteral("Av. Los Álamos 123, urbanización Santa Rosa, distrito de San Martín de Porres, "
                                        "provincia de Lima, departamento de Lima");
    Window w(200);
    auto *label = new ClampedTextLabel(text, 2, &w.top);
    w.column->addWidget(label);
    w.show();
    // One line break means two lines, the limit given to the constructor. The label stores its
    // breaks in text(), so the original has to be read from fullText() or the tool tip.
    QTRY_COMPARE(label->text().count(QLatin1Char('\n')), 1);
    QVERIFY(label->text().endsWith(QChar(0x2026)));
    QCOMPARE(label->fullText(), text);
    QCOMPARE(label->toolTip(), text);

    // Wide enough, the text stands whole.
    w.top.resize(2400, 200);
    // Equality also shows that no line break or ellipsis from the narrow layout is left in the
    // text.
    QTRY_COMPARE(label->text(), text);
}

KORVAN_UI_TEST_MAIN(TestSheetParts)

} // namespace tst_sheet_parts

#include "tst_sheet_parts.moc"
