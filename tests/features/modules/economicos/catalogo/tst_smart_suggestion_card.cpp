/*
 * Drives the suggestion card and the square manual-mode button as real widgets and checks their
 * texts, clicks, colours and heights. A card is built from a suggestion found by EconomicoLogic
 * and a SmartAssistState, and its labels are looked up by object name, so those names are part of
 * what is tested. Clicks reach a callback that writes into a local record, which is then compared.
 * The theme belongs to the whole application, so a test that turns it dark ends by putting the
 * light one back.
 */
#include "features/modules/economicos/catalogo/economico_logic.h"
#include "features/modules/economicos/catalogo/ui/smart_suggestion_card.h"
#include "snapshot.h"
#include "theme/korvan_theme.h"
#include "ui_test_main.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QTest>
#include <QVBoxLayout>

#include <cmath>
#include <memory>

namespace tst_smart_suggestion_card {

namespace {

// Palette and style sheet are set on qApp, not on one widget, so they last until the next call and
// reach the tests that run later.
void useTheme(bool dark)
{
    const KorvanThemeData theme = dark ? KorvanTheme::korvanThemeDark() : KorvanTheme::korvanThemeLight();
    qApp->setPalette(KorvanTheme::palette(theme));
    qApp->setStyleSheet(KorvanTheme::styleSheet(theme));
}

// The first suggestion of the built-in catalogue for a query.
SmartAssistItem itemFor(const QString &query, SmartAssistState state)
{
    const QList<EconomicoSmartSuggestion> found = EconomicoLogic::suggestionsForQuery(query, 1);
    // first() needs a non-empty list, so a query passed here must match at least one catalogue
    // row.
    Q_ASSERT(!found.isEmpty());
    return SmartAssistItem{found.first(), state};
}

// Gathers the chip texts in the order findChildren() gives them; showsWhatTheSuggestionSets()
// compares the whole list, so a chip that is moved, added or lost fails there.
QStringList metaChips(const QWidget *card)
{
    QStringList texts;
    for (const QLabel *chip : card->findChildren<QLabel *>(QStringLiteral("smartMetaChip")))
        texts.append(chip->text());
    return texts;
}

// Filled by the callback in applying(). A count instead of a flag lets the test see a click that
// fires the action twice.
struct Applied
{
    int count = 0;
    QString generica;
    QString query;
};

} // namespace

// QtTest runs a slot once per row of its _data() partner, and QFETCH finds a column by name and
// type, so both sides must change together.
class TestSmartSuggestionCard : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { useTheme(false); }
    void prettyConcept_data();
    void prettyConcept();
    void applying_data();
    void applying();
    void showsWhatTheSuggestionSets_data();
    void showsWhatTheSuggestionSets();
    void accent_data();
    void accent();
    void longLevelsTakeTwoLinesAtMost();
    void manualModeButton_data();
    void manualModeButton();
    void snapshots_data();
    void snapshots();
};

// In these rows words of two to four letters come out in capitals (de, luz, paso, soat), and
// longer ones only get a capital first letter (tecnica, aceite).
void TestSmartSuggestionCard::prettyConcept_data()
{
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("title");
    QTest::newRow("soat") << QStringLiteral("soat") << QStringLiteral("SOAT");
    QTest::newRow("rev tecnica") << QStringLiteral("rev tecnica") << QStringLiteral("REV Tecnica");
    QTest::newRow("luz") << QStringLiteral("luz") << QStringLiteral("LUZ");
    QTest::newRow("Derecho de paso") << QStringLiteral("Derecho de paso") << QStringLiteral("Derecho DE PASO");
    QTest::newRow("accented") << QStringLiteral("Documentación vehicular") << QStringLiteral("Documentación Vehicular");
    // Letters after the first are left alone in a long word: eSSalud has seven letters and becomes
    // ESSalud, not Essalud.
    QTest::newRow("rest kept as written") << QStringLiteral("ñandú GPS eSSalud") << QStringLiteral("Ñandú GPS ESSalud");
    // Tab and no-break space count as blanks too: a run of them shrinks to one space and the ends
    // are cut.
    QTest::newRow("blank runs") << QStringLiteral("  cambio \t de\u00A0 aceite ") << QStringLiteral("Cambio DE Aceite");
    QTest::newRow("only blanks") << QStringLiteral("   ") << QString();
    QTest::newRow("empty") << QString() << QString();
}

void TestSmartSuggestionCard::prettyConcept()
{
    QFETCH(QString, label);
    QFETCH(QString, title);
    QCOMPARE(SmartSuggestionCard::prettyConcept(label), title);
}

// applies tells whether the first click must call the action; hasButton is a separate matter,
// since a busy card keeps its button but ignores clicks.
void TestSmartSuggestionCard::applying_data()
{
    QTest::addColumn<int>("state");
    QTest::addColumn<bool>("busy");
    QTest::addColumn<bool>("onButton");
    QTest::addColumn<bool>("applies");
    QTest::addColumn<bool>("hasButton");
    const int missingRuta = int(SmartAssistState::missingRuta);
    const int missingEsp = int(SmartAssistState::missingEspecifica);
    const int existing = int(SmartAssistState::existingPair);
    QTest::newRow("new route, card") << missingRuta << false << false << true << true;
    QTest::newRow("new route, button") << missingRuta << false << true << true << true;
    QTest::newRow("missing específica, card") << missingEsp << false << false << true << true;
    // onButton has to be false in this row: the card has no button, and applying() would call
    // rect() through a null pointer.
    QTest::newRow("existing pair: no button, inert") << existing << false << false << false << false;
    QTest::newRow("busy card") << missingRuta << true << false << false << true;
    QTest::newRow("busy: button shown but inert") << missingEsp << true << true << false << true;
}

void TestSmartSuggestionCard::applying()
{
    QFETCH(int, state);
    QFETCH(bool, busy);
    QFETCH(bool, onButton);
    QFETCH(bool, applies);
    QFETCH(bool, hasButton);
    Applied applied;
    // The callback holds applied by reference, so applied is declared before the card and outlives
    // it.
    SmartSuggestionCard card(itemFor(QStringLiteral("peaje"), SmartAssistState(state)), busy, QStringLiteral("peaje"),
                             [&applied](const SmartAssistItem &item, const QString &query) {
                                 ++applied.count;
                                 applied.generica = item.suggestion.generica();
                                 applied.query = query;
                             });
    card.resize(380, card.sizeHint().height());
    card.show();
    QVERIFY(QTest::qWaitForWindowExposed(&card));
    QCOMPARE(card.applyButton() != nullptr, hasButton);
    QCOMPARE(card.findChild<QLabel *>(QStringLiteral("smartBadge")) != nullptr, !hasButton);
    // A click on the button must count once, not a second time as a click on the card around it.
    // The other branch hits the card itself, at x 190 for a width of 380 and 40 pixels from the
    // top.
    if (onButton)
        QTest::mouseClick(card.applyButton(), Qt::LeftButton, {}, card.applyButton()->rect().center());
    else
        QTest::mouseClick(&card, Qt::LeftButton, {}, QPoint(card.width() / 2, 40));
    QCOMPARE(applied.count, applies ? 1 : 0);
    if (applies) {
        QCOMPARE(applied.generica, QStringLiteral("Peajes y concesiones"));
        QCOMPARE(applied.query, QStringLiteral("peaje"));
    }
    // The space under the frame is not the card.
    QTest::mouseClick(&card, Qt::LeftButton, {}, QPoint(card.width() / 2, card.height() - 2));
    QCOMPARE(applied.count, applies ? 1 : 0);
    // A sheet that finished saving makes a busy card live again.
    if (busy && state != int(SmartAssistState::existingPair)) {
        card.setBusy(false);
        QTest::mouseClick(&card, Qt::LeftButton, {}, QPoint(card.width() / 2, 40));
        QCOMPARE(applied.count, 1);
    }
}

// Chips come as area, frequency and kind of movement. The titles show that the query is not simply
// echoed: combustibles gives Aditivos, and EsSalud gives Essalud, although prettyConcept() would
// have kept the capital S.
void TestSmartSuggestionCard::showsWhatTheSuggestionSets_data()
{
    QTest::addColumn<QString>("query");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QStringList>("chips");
    QTest::newRow("administrative recurrent expense") << QStringLiteral("EsSalud") << QStringLiteral("Essalud")
                                                      << QStringList{"Administración", "Recurrente", "Gasto"};
    QTest::newRow("operational eventual income") << QStringLiteral("ftl") << QStringLiteral("FTL")
                                                 << QStringList{"Operación", "Eventual", "Ingreso"};
    QTest::newRow("label from the específica") << QStringLiteral("combustibles") << QStringLiteral("Aditivos")
                                               << QStringList{"Operación", "Recurrente", "Gasto"};
}

void TestSmartSuggestionCard::showsWhatTheSuggestionSets()
{
    QFETCH(QString, query);
    QFETCH(QString, title);
    QFETCH(QStringList, chips);
    const SmartAssistItem item = itemFor(query, SmartAssistState::missingRuta);
    SmartSuggestionCard card(item, false, query, {});
    QCOMPARE(card.title(), title);
    QCOMPARE(metaChips(&card), chips);
    QStringList captions;
    for (const QLabel *c : card.findChildren<QLabel *>(QStringLiteral("crumbCaption")))
        captions.append(c->text());
    // The order is checked as well: longLevelsTakeTwoLinesAtMost() counts on the específica being
    // second.
    QCOMPARE(captions, (QStringList{"Genérica", "Específica"}));
}

// An existing pair has a green of its own for each theme. The other two states take the theme's
// primary, which accent() reads from the theme itself, so a new primary needs no change here.
void TestSmartSuggestionCard::accent_data()
{
    QTest::addColumn<bool>("dark");
    QTest::addColumn<int>("state");
    QTest::addColumn<QString>("expected"); // empty: the theme's primary
    QTest::newRow("existing, light") << false << int(SmartAssistState::existingPair) << QStringLiteral("#059669");
    QTest::newRow("existing, dark") << true << int(SmartAssistState::existingPair) << QStringLiteral("#10b981");
    QTest::newRow("missing específica, light") << false << int(SmartAssistState::missingEspecifica) << QString();
    QTest::newRow("new route, dark") << true << int(SmartAssistState::missingRuta) << QString();
}

void TestSmartSuggestionCard::accent()
{
    QFETCH(bool, dark);
    QFETCH(int, state);
    QFETCH(QString, expected);
    useTheme(dark);
    SmartSuggestionCard card(itemFor(QStringLiteral("soat"), SmartAssistState(state)), false, QStringLiteral("soat"), {});
    const QColor primary = (dark ? KorvanTheme::korvanThemeDark() : KorvanTheme::korvanThemeLight()).scheme.primary;
    QCOMPARE(card.accentColor().name(), expected.isEmpty() ? primary.name() : expected);
    useTheme(false);
}

void TestSmartSuggestionCard::longLevelsTakeTwoLinesAtMost()
{
    // Rows of our own: the catalogue's texts are all short.
    auto cardFor = [](const QString &especifica) {
        EconomicoCatalogoEntry row;
        row.generica = QStringLiteral("Gastos generales");
        row.especifica = especifica;
        // The keyword is the same text as the query below, so that suggestionsAmong() finds the
        // row and first() has something to return.
        row.keywords = {QStringLiteral("clave")};
        const QList<EconomicoSmartSuggestion> found =
            EconomicoLogic::suggestionsAmong({row}, QStringLiteral("clave"), 1);
        auto card = std::make_unique<SmartSuggestionCard>(SmartAssistItem{found.first(), SmartAssistState::missingRuta},
                                                          false, QStringLiteral("clave"), SmartSuggestionCard::ApplyAction());
        card->resize(360, 400);
        return card;
    };
    // With its blank the word is 14 characters long: 3 copies make 42 and 20 make 280, far more
    // than two lines can hold at the width measured below.
    const QString word = QStringLiteral("mantenimiento ");
    const auto oneLine = cardFor(QStringLiteral("Peaje"));
    const auto twoLines = cardFor(word.repeated(3));
    const auto manyLines = cardFor(word.repeated(20));
    auto valueHeight = [](const SmartSuggestionCard &card) {
        // The específica is the second level.
        const QList<QWidget *> values = card.findChildren<QWidget *>(QStringLiteral("crumbValue"));
        return values.size() == 2 ? values.at(1)->heightForWidth(250) : -1;
    };
    const int one = valueHeight(*oneLine);
    const int two = valueHeight(*twoLines);
    QVERIFY(one > 8);
    QVERIFY(two > one);
    QCOMPARE(valueHeight(*manyLines), two);
    // A height is taken as 8 pixels plus the lines. With lines of 17 pixels, one is 25 and two is
    // 42, so 34 is compared with 2 times 17; a difference of one pixel is allowed.
    QVERIFY(std::abs((two - 8) - 2 * (one - 8)) <= 1);

    manyLines->resize(360, manyLines->heightForWidth(360));
    manyLines->show();
    QVERIFY(QTest::qWaitForWindowExposed(manyLines.get()));
    // The caption column keeps its width.
    for (const QLabel *c : manyLines->findChildren<QLabel *>(QStringLiteral("crumbCaption")))
        QCOMPARE(c->width(), 78);
    saveSnapshot(manyLines.get(), QStringLiteral("eco_smart_card_long"));
}

void TestSmartSuggestionCard::manualModeButton_data()
{
    QTest::addColumn<bool>("enabled");
    QTest::newRow("enabled") << true;
    QTest::newRow("busy sheet") << false;
}

void TestSmartSuggestionCard::manualModeButton()
{
    QFETCH(bool, enabled);
    int taps = 0;
    ManualModeSquareButton button([&taps] { ++taps; });
    button.setActive(enabled);
    button.show();
    QVERIFY(QTest::qWaitForWindowExposed(&button));
    QCOMPARE(button.size(), QSize(44, 44));
    QCOMPARE(button.toolTip(), QStringLiteral("Completar manualmente"));
    QTest::mouseClick(&button, Qt::LeftButton, {}, QPoint(22, 22));
    button.setFocus();
    QTest::keyClick(&button, Qt::Key_Space);
    // A click and a press of Space each count one tap, hence 2; an inactive button ignores both.
    QCOMPARE(taps, enabled ? 2 : 0);
}

void TestSmartSuggestionCard::snapshots_data()
{
    QTest::addColumn<bool>("dark");
    QTest::newRow("light") << false;
    QTest::newRow("dark") << true;
}

void TestSmartSuggestionCard::snapshots()
{
    QFETCH(bool, dark);
    useTheme(dark);
    // page is on the stack and becomes the parent of the widgets once their layouts are set on it,
    // so it deletes the ones made with new here.
    QWidget page;
    page.setAutoFillBackground(true);
    auto *column = new QVBoxLayout(&page);
    auto *header = new QHBoxLayout;
    header->addWidget(new MagicGradientIcon(18));
    auto *title = new QLabel(QStringLiteral("Asistente"));
    header->addWidget(title, 1);
    auto *manual = new ManualModeSquareButton([] {});
    auto *manualBusy = new ManualModeSquareButton([] {});
    manualBusy->setActive(false);
    header->addWidget(manual);
    header->addWidget(manualBusy);
    column->addLayout(header);
    column->addWidget(new SmartSuggestionCard(itemFor(QStringLiteral("soat"), SmartAssistState::missingRuta), false,
                                              QStringLiteral("soat"), {}));
    column->addWidget(new SmartSuggestionCard(itemFor(QStringLiteral("peaje"), SmartAssistState::existingPair), false,
                                              QStringLiteral("peaje"), {}));
    column->addWidget(new SmartSuggestionCard(itemFor(QStringLiteral("rev tec"), SmartAssistState::missingEspecifica),
                                              true, QStringLiteral("rev tec"), {}));
    column->addWidget(new SmartSuggestionCard(itemFor(QStringLiteral("Demoras"), SmartAssistState::missingRuta), false,
                                              QStringLiteral("Demoras"), {}));
    column->addStretch(1);
    page.resize(390, 900);
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    QCOMPARE(page.findChildren<SmartSuggestionCard *>().size(), 4);
    saveSnapshot(&page, QStringLiteral("eco_smart_cards_%1").arg(dark ? "dark" : "light"));
    useTheme(false);
}

KORVAN_UI_TEST_MAIN(TestSmartSuggestionCard)

} // namespace tst_smart_suggestion_card

#include "tst_smart_suggestion_card.moc"
