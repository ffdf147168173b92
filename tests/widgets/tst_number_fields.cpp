/*
 * Checks money and quantity input fields: how text is read into a decimal, which refusal a rule
 * yields, which keystrokes get through, and how the error and the currency prefix behave on
 * screen. Table rows carry plain strings; ruleNamed() and fieldOf() turn them into a rule and a
 * widget, and valueOf() and shown() turn the result back into strings to compare. The reading test
 * also sends the same text through the free readers, so the widget and the data layer must agree.
 * A field is built anew for each row, so rows share no widget state.
 */
#include "widgets/korvan_number_fields.h"

#include "snapshot.h"
#include "ui_test_main.h"

#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include <memory>

namespace tst_number_fields {

namespace {

// Rules by name, each refusal with its own text so a row shows which one spoke.
NumberFieldRule ruleNamed(const QString &name)
{
    // A name that matches no branch leaves a rule with these three texts and otherwise default
    // settings, so a misspelt rule name in a row does not fail here by itself.
    NumberFieldRule rule;
    rule.requiredMessage = QStringLiteral("obligatorio");
    rule.invalidMessage = QStringLiteral("no válido");
    rule.rangeMessage = QStringLiteral("fuera de rango");
    if (name == QLatin1String("required > 0")) {
        rule.required = true;
        rule.range = NumberFieldRule::Range::aboveZero;
    } else if (name == QLatin1String("one text > 0")) {
        rule.required = true;
        rule.range = NumberFieldRule::Range::aboveZero;
        // With the required and range texts empty, a refusal falls back to invalidMessage: both a
        // blank and 0 then yield "no válido".
        rule.requiredMessage.clear();
        rule.rangeMessage.clear();
    } else if (name == QLatin1String("optional >= 0")) {
        rule.range = NumberFieldRule::Range::zeroOrMore;
    } else if (name == QLatin1String("whole >= 0")) {
        rule.range = NumberFieldRule::Range::zeroOrMore;
        // A fraction is refused with invalidMessage, not rangeMessage: 3.5 gives "no válido".
        rule.wholeNumber = true;
    } else if (name == QLatin1String("at most 100")) {
        rule.range = NumberFieldRule::Range::zeroOrMore;
        rule.maximum = Decimal::fromInteger(100);
        rule.maximumMessage = QStringLiteral("demasiado");
    } else if (name == QLatin1String("at most 100, range text")) {
        // maximumMessage stays unset, so going over the limit speaks with rangeMessage: 101 gives
        // "fuera de rango".
        rule.maximum = Decimal::fromInteger(100);
    }
    return rule;
}

// Any kind other than "money" gives a quantity field. The caller owns the field, as no parent is
// passed.
std::unique_ptr<KorvanNumberField> fieldOf(const QString &kind, const NumberFieldRule &rule)
{
    const KorvanNumberFieldOptions options{.label = QStringLiteral("Monto"), .rule = rule, .prefixText = QStringLiteral("S/")};
    if (kind == QLatin1String("money"))
        return std::make_unique<KorvanMoneyField>(options);
    return std::make_unique<KorvanQuantityField>(options);
}

// value() is called on the concrete type, so the field is cast first. The static_cast relies on
// fieldOf() making just two types: what is not a money field must be a quantity field, and a third
// type would need its own branch here.
std::optional<Decimal> valueOf(const KorvanNumberField &field)
{
    if (const auto *money = qobject_cast<const KorvanMoneyField *>(&field))
        return money->value();
    return static_cast<const KorvanQuantityField &>(field).value();
}

// An absent value becomes "none", so a row can tell it from a value of 0.00.
QString shown(const std::optional<Decimal> &value)
{
    return value ? value->toString() : QStringLiteral("none");
}

} // namespace

class TstNumberFields : public QObject
{
    Q_OBJECT
private slots:
    void readingAndRules_data();
    void readingAndRules();
    void keystrokesOutsideTheReaderRefused_data();
    void keystrokesOutsideTheReaderRefused();
    void errorClearsOnEditAndPrefixFollowsCurrency();
};

// The accepted and read columns differ where the reader understands the text but the rule refuses
// it: "0" under "required > 0" reads as 0.00 yet yields no accepted value. Where the text itself
// cannot be read, both are "none".
void TstNumberFields::readingAndRules_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("rule");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("accepted"); // the reading's value
    QTest::addColumn<QString>("error");    // empty: accepted
    QTest::addColumn<QString>("read");     // value(): the reader alone, whatever the rule

    const QString m = QStringLiteral("money");
    const QString q = QStringLiteral("quantity");
    const QString req = QStringLiteral("required > 0");
    const QString one = QStringLiteral("one text > 0");
    const QString opt = QStringLiteral("optional >= 0");
    QTest::newRow("required: blank") << m << req << "" << "none" << "obligatorio" << "none";
    QTest::newRow("required: blanks only") << m << req << "   " << "none" << "obligatorio" << "none";
    QTest::newRow("above zero: zero") << m << req << "0" << "none" << "fuera de rango" << "0.00";
    QTest::newRow("above zero: negative") << m << req << "-5" << "none" << "fuera de rango" << "-5.00";
    // Four places are kept and count as above zero; rounding to cents before the range check would
    // refuse this value.
    QTest::newRow("above zero: a ten-thousandth") << m << req << "0.0001" << "0.0001" << "" << "0.0001";
    QTest::newRow("one text: blank") << m << one << "" << "none" << "no válido" << "none";
    QTest::newRow("one text: zero") << m << one << "0" << "none" << "no válido" << "0.00";
    QTest::newRow("zero or more: zero") << m << opt << "0" << "0.00" << "" << "0.00";
    QTest::newRow("zero or more: a cent below") << m << opt << "-0.01" << "none" << "fuera de rango" << "-0.01";
    // A blank optional field gives neither a value nor an error, so ok() must not be taken to mean
    // that a value is present.
    QTest::newRow("optional: blank") << m << opt << "" << "none" << "" << "none";
    QTest::newRow("grouped thousands") << m << req << "1,250" << "1250.00" << "" << "1250.00";
    QTest::newRow("grouped with decimals") << m << req << "1,250.5" << "1250.50" << "" << "1250.50";
    // In money, a comma followed by three digits groups thousands (1,250 is 1250.00), while one or
    // two digits after a single comma make it the decimal sign (179,49 is 179.49).
    QTest::newRow("decimal comma, two digits") << m << req << "179,49" << "179.49" << "" << "179.49";
    QTest::newRow("decimal comma, one digit") << m << req << "12,5" << "12.50" << "" << "12.50";
    QTest::newRow("currency typed in front") << m << req << "S/ 1,250.50" << "1250.50" << "" << "1250.50";
    QTest::newRow("blanks around") << m << req << " 350.5 " << "350.50" << "" << "350.50";
    QTest::newRow("grouping with a decimal comma") << m << req << "1.234,50" << "none" << "no válido" << "none";
    QTest::newRow("a broken group") << m << req << "1,250,5" << "none" << "no válido" << "none";
    QTest::newRow("letters") << m << req << "12abc" << "none" << "no válido" << "none";
    QTest::newRow("exponent") << m << req << "1e3" << "none" << "no válido" << "none";

    const QString max = QStringLiteral("at most 100");
    QTest::newRow("maximum: equal passes") << m << max << "100" << "100.00" << "" << "100.00";
    // The limit is compared at full precision: 100.0001 would pass if it were first rounded to
    // 100.00.
    QTest::newRow("maximum: a ten-thousandth above") << m << max << "100.0001" << "none" << "demasiado" << "100.0001";
    QTest::newRow("maximum: grouped thousands above") << m << max << "1,250" << "none" << "demasiado" << "1250.00";
    QTest::newRow("maximum: range first") << m << max << "-1" << "none" << "fuera de rango" << "-1.00";
    QTest::newRow("maximum without its own text") << m << QStringLiteral("at most 100, range text") << "101" << "none"
                                                 << "fuera de rango" << "101.00";

    const QString whole = QStringLiteral("whole >= 0");
    QTest::newRow("weight: decimal comma") << q << opt << "12,5" << "12.50" << "" << "12.50";
    // The same text means different amounts by kind of field: 1,250 is 1250.00 as money but 1.25
    // as a quantity.
    QTest::newRow("weight: a comma is the point, never grouping") << q << opt << "1,250" << "1.25" << "" << "1.25";
    QTest::newRow("weight: three places") << q << opt << "30.125" << "30.125" << "" << "30.125";
    QTest::newRow("weight: two points") << q << opt << "1.2.3" << "none" << "no válido" << "none";
    QTest::newRow("weight: negative") << q << opt << "-5" << "none" << "fuera de rango" << "-5.00";
    QTest::newRow("bags: whole") << q << whole << "12" << "12.00" << "" << "12.00";
    QTest::newRow("bags: a fraction") << q << whole << "3.5" << "none" << "no válido" << "3.50";
}

// Runs a row through reading(), check() and the free reader and expects the same value and error
// from them. reading() has to come before check(): check() puts the error on display, after which
// an empty errorText() could no longer prove that reading() is silent.
void TstNumberFields::readingAndRules()
{
    QFETCH(QString, kind);
    QFETCH(QString, rule);
    QFETCH(QString, text);
    QFETCH(QString, accepted);
    QFETCH(QString, error);
    QFETCH(QString, read);
    const std::unique_ptr<KorvanNumberField> field = fieldOf(kind, ruleNamed(rule));
    // setText() puts the row's text in whole, including letters that the keystroke test shows
    // being dropped when typed, so the reader gets to see them.
    field->edit()->setText(text);

    const NumberFieldReading quiet = field->reading();
    QCOMPARE(field->errorText(), QString()); // reading shows nothing
    const NumberFieldReading checked = field->check();
    for (const NumberFieldReading &r : {quiet, checked}) {
        QCOMPARE(shown(r.value), accepted);
        QCOMPARE(r.error.value_or(QString()), error);
        QCOMPARE(r.ok(), error.isEmpty());
    }
    QCOMPARE(field->errorText(), error);
    // The field is never shown here, so isVisible() would be false in either case; isVisibleTo()
    // asks whether the error view would appear once the field is shown.
    QCOMPARE(field->errorView()->isVisibleTo(field.get()), !error.isEmpty());
    QCOMPARE(shown(valueOf(*field)), read);
    // The typed text stays as typed, read or not.
    QCOMPARE(field->edit()->text(), text);

    // The data layer's reader gives the same answer without a widget.
    const NumberFieldReading bare = kind == QLatin1String("money") ? readMontoField(text, ruleNamed(rule))
                                                                   : readCantidadField(text, ruleNamed(rule));
    QCOMPARE(shown(bare.value), accepted);
    QCOMPARE(bare.error.value_or(QString()), error);
}

// The text column is what remains after the keys arrive one by one. A refused key is skipped and
// later ones still count: "12,5.3" loses only its second separator and ends as "12,53", and "3.5-"
// under a whole-number rule ends as "35".
void TstNumberFields::keystrokesOutsideTheReaderRefused_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("rule");
    QTest::addColumn<QString>("keys");
    QTest::addColumn<QString>("text");
    QTest::newRow("money: letters dropped") << "money" << "required > 0" << "12a,5x0" << "12,50";
    QTest::newRow("money: what parseMonto reads is typed") << "money" << "required > 0" << "S/ -1,250.5" << "S/ -1,250.5";
    // Passing the keystroke filter does not make a text readable: the reader refuses this one in
    // readingAndRules_data().
    QTest::newRow("money: an unreadable text can still be typed") << "money" << "required > 0" << "1,250,5" << "1,250,5";
    QTest::newRow("weight: one point or comma") << "quantity" << "optional >= 0" << "12,5.3" << "12,53";
    QTest::newRow("bags: digits only") << "quantity" << "whole >= 0" << "3.5-" << "35";
}

void TstNumberFields::keystrokesOutsideTheReaderRefused()
{
    QFETCH(QString, kind);
    QFETCH(QString, rule);
    QFETCH(QString, keys);
    QFETCH(QString, text);
    const std::unique_ptr<KorvanNumberField> field = fieldOf(kind, ruleNamed(rule));
    field->show();
    QVERIFY(QTest::qWaitForWindowExposed(field.get()));
    QTest::keyClicks(field->edit(), keys);
    QCOMPARE(field->edit()->text(), text);
}

// An error raised by check() goes away at the next edit without a second check(), and the width of
// the prefix sets the left margin of the text.
void TstNumberFields::errorClearsOnEditAndPrefixFollowsCurrency()
{
    KorvanMoneyField field({.label = QStringLiteral("Precio por viaje (con IGV) *"),
                            .rule = ruleNamed(QStringLiteral("required > 0")),
                            .hintText = QStringLiteral("0.00"),
                            .prefixText = QStringLiteral("S/")});
    field.resize(320, field.sizeHint().height());
    field.show();
    QVERIFY(QTest::qWaitForWindowExposed(&field));
    field.edit()->setText(QStringLiteral("1,250,5"));
    QVERIFY(!field.check().ok());
    QCOMPARE(field.errorText(), QStringLiteral("no válido"));
    saveSnapshot(&field, QStringLiteral("money_field_refused"));
    // setText() leaves the cursor at the end, so Backspace removes the last 5.
    QTest::keyClick(field.edit(), Qt::Key_Backspace);
    QCOMPARE(field.errorText(), QString());
    QCOMPARE(field.edit()->text(), QStringLiteral("1,250,"));

    // A wider prefix pushes the text further in.
    QLabel *prefix = field.prefixView();
    QVERIFY(prefix);
    // Read before setCurrencyPrefix(), which moves the margin.
    const int narrow = field.edit()->textMargins().left();
    field.setCurrencyPrefix(QStringLiteral("US$"));
    QCOMPARE(prefix->text(), QStringLiteral("US$"));
    QVERIFY(field.edit()->textMargins().left() > narrow);
    // The margin is the prefix's preferred width plus 4, so it has to be worked out again when the
    // prefix text changes.
    QCOMPARE(field.edit()->textMargins().left(), prefix->sizeHint().width() + 4);
}

KORVAN_UI_TEST_MAIN(TstNumberFields)

} // namespace tst_number_fields

#include "tst_number_fields.moc"
