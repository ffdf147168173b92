/*
 * Checks how the plate validator rewrites and limits a plate. A table feeds strings straight to
 * validate(), which edits the text and cursor passed to it, so the rows compare the caller's own
 * copies afterwards. A second test attaches the validator to a line edit and sends key clicks, to
 * see that a refused key leaves the field as it was.
 */
#include "ui_test_main.h"

#include "features/modules/facturacion/ui/guias/guia_placa_validator.h"

#include <QLineEdit>
#include <QTest>

namespace tst_guia_placa_validator {

class TstGuiaPlacaValidator : public QObject
{
    Q_OBJECT
private slots:
    void validate_data();
    void validate();
    void typingRefusesTheSeventh();
};

void TstGuiaPlacaValidator::validate_data()
{
    QTest::addColumn<QString>("input");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<QString>("shown");
    QTest::newRow("lower case with a dash") << "abc-123" << true << "ABC-123";
    QTest::newRow("three characters, no dash yet") << "x5i" << true << "X5I";
    QTest::newRow("four characters get the dash") << "X5I8" << true << "X5I-8";
    QTest::newRow("blanks and dots dropped") << " ab.c 12 3" << true << "ABC-123";
    QTest::newRow("seven characters refused") << "ABC1234" << false << "";
    QTest::newRow("empty") << "" << true << "";
}

void TstGuiaPlacaValidator::validate()
{
    QFETCH(QString, input);
    QFETCH(bool, accepted);
    QFETCH(QString, shown);
    GuiaPlacaValidator validator;
    int pos = 0;
    QString text = input;
    const QValidator::State state = validator.validate(text, pos);
    QCOMPARE(state == QValidator::Acceptable, accepted);
    // After a refusal the text is not compared, so the last column of that row carries no
    // expectation.
    if (accepted) {
        QCOMPARE(text, shown);
        QCOMPARE(pos, int(shown.size()));
    }
}

void TstGuiaPlacaValidator::typingRefusesTheSeventh()
{
    QLineEdit field;
    field.setValidator(new GuiaPlacaValidator(&field));
    field.show();
    // Six keys make ABC-123, seven positions with the dash; the seventh key, 4, must change
    // nothing.
    QTest::keyClicks(&field, QStringLiteral("abc1234"));
    QCOMPARE(field.text(), QStringLiteral("ABC-123"));
    QCOMPARE(field.cursorPosition(), 7);
}

KORVAN_UI_TEST_MAIN(TstGuiaPlacaValidator)

} // namespace tst_guia_placa_validator

#include "tst_guia_placa_validator.moc"
