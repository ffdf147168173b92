/*
 * Types, deletes and pastes into a QLineEdit that carries the amount formatter, checking text and
 * caret after each step. Regrouping the digits in threes adds and removes commas, so the caret has
 * to be moved to stay beside the same digit. Each test gets a fresh field.
 */
#include "ui_test_main.h"
#include "core/ui/monto_miles_input_validator.h"

#include <QLineEdit>
#include <QTest>

namespace tst_monto_input {

class TstMontoInput : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void typingGroupsThousands();
    void deletingAMiddleDigitKeepsTheCaret();
    void refusedEditsLeaveTheField();
    void pointFirstAndLeadingZeros();
    void pastedTextIsCleaned();

private:
    QLineEdit *m_field = nullptr;
};

void TstMontoInput::init()
{
    // Has no parent to delete it, so cleanup() must.
    m_field = new QLineEdit;
    installMontoMilesInputFormatter(m_field);
    m_field->show();
    m_field->setFocus();
}

void TstMontoInput::cleanup()
{
    delete m_field;
    m_field = nullptr;
}

void TstMontoInput::typingGroupsThousands()
{
    QTest::keyClicks(m_field, QStringLiteral("1234567"));
    QCOMPARE(m_field->text(), QStringLiteral("1,234,567"));
    // Seven digits and two commas put the caret at the end.
    QCOMPARE(m_field->cursorPosition(), 9);
    QTest::keyClicks(m_field, QStringLiteral(".5"));
    QCOMPARE(m_field->text(), QStringLiteral("1,234,567.5"));
    QVERIFY(m_field->hasAcceptableInput());
}

void TstMontoInput::deletingAMiddleDigitKeepsTheCaret()
{
    QTest::keyClicks(m_field, QStringLiteral("1234567"));
    m_field->setCursorPosition(5); // after the 4
    QTest::keyClick(m_field, Qt::Key_Backspace);
    // The digits 1, 2 and 3 stay left of the caret and the comma among them goes, so it moves from
    // 5 to 3. Typing 9 makes that four digits and a comma, hence 5 again.
    QCOMPARE(m_field->text(), QStringLiteral("123,567"));
    QCOMPARE(m_field->cursorPosition(), 3);

    // Typing there goes on after the same digit.
    QTest::keyClick(m_field, Qt::Key_9);
    QCOMPARE(m_field->text(), QStringLiteral("1,239,567"));
    QCOMPARE(m_field->cursorPosition(), 5);
}

void TstMontoInput::refusedEditsLeaveTheField()
{
    QTest::keyClicks(m_field, QStringLiteral("12.34"));
    QCOMPARE(m_field->text(), QStringLiteral("12.34"));
    QTest::keyClick(m_field, Qt::Key_5); // a third decimal
    QCOMPARE(m_field->text(), QStringLiteral("12.34"));
    // A refused key must leave the caret in place as well as the text.
    QCOMPARE(m_field->cursorPosition(), 5);

    m_field->setCursorPosition(1);
    QTest::keyClick(m_field, Qt::Key_Period); // a second point
    QCOMPARE(m_field->text(), QStringLiteral("12.34"));
    QCOMPARE(m_field->cursorPosition(), 1);
}

void TstMontoInput::pointFirstAndLeadingZeros()
{
    QTest::keyClicks(m_field, QStringLiteral(".5"));
    QCOMPARE(m_field->text(), QStringLiteral(".5"));
    m_field->clear();
    QTest::keyClicks(m_field, QStringLiteral("007"));
    QCOMPARE(m_field->text(), QStringLiteral("7"));
    QCOMPARE(m_field->cursorPosition(), 1);
    // The minus and the letter are dropped, while the 8 still goes in after the 7.
    QTest::keyClicks(m_field, QStringLiteral("-a8"));
    QCOMPARE(m_field->text(), QStringLiteral("78"));
}

void TstMontoInput::pastedTextIsCleaned()
{
    // Arrives as a single edit, like a paste. The currency prefix goes and the rest is grouped
    // into 8 characters.
    m_field->insert(QStringLiteral("S/ 12345.6"));
    QCOMPARE(m_field->text(), QStringLiteral("12,345.6"));
    QCOMPARE(m_field->cursorPosition(), 8);
}

KORVAN_UI_TEST_MAIN(TstMontoInput)

} // namespace tst_monto_input

#include "tst_monto_input.moc"
