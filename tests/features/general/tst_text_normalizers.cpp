/*
 * Table-driven Qt Test cases pin down the text normalizers, the de-duplicating display sort, the
 * RUC and email validators and the text form of a result enum. A normalizer row names its
 * operation as a string, which a lookup turns into a callable, so one test body serves functions
 * with different signatures. Absent text crosses the table as a variant without a value and
 * becomes an empty optional just before the call; results take the way back before they are
 * compared. Validators follow the same idea: an absent result means the input was accepted, a
 * present one is the error message.
 */
#include "features/general/tercero_sheet_result.h"
#include "features/general/tercero_validators.h"
#include "features/general/text_normalizers.h"

#include <QTest>
#include "test_main.h"

#include <functional>
#include <optional>

namespace tst_text_normalizers {

namespace {

using Text = std::optional<QString>;
using Normalizer = std::function<Text(const Text &)>;

// None stands for an absent input or result.
const QVariant none;

// A variant without a value becomes an empty optional. Blank text such as "   " stays present, so
// the normalizer itself has to decide that it counts as nothing.
Text toText(const QVariant &v)
{
    return v.isNull() ? Text() : Text(v.toString());
}

// The way back from toText(): an empty optional turns into a variant without a value, so the test
// can compare presence with isNull() apart from the text.
QVariant fromText(const Text &t)
{
    return t ? QVariant(*t) : QVariant();
}

// Matches the name exactly, case included. Functions whose signature fits Normalizer are stored as
// pointers; foldKey and placaDisplay need a lambda to adapt their argument or result.
Normalizer normalizer(const QString &name)
{
    // A folded key exists even for absent input, so the lambda wraps the plain text in an optional
    // to fit the shared signature.
    if (name == QLatin1String("foldKey"))
        return [](const Text &t) { return Text(TextNormalizers::foldKey(t)); };
    if (name == QLatin1String("normTextUpper"))
        return &TextNormalizers::normTextUpper;
    if (name == QLatin1String("normCodeUpper"))
        return &TextNormalizers::normCodeUpper;
    if (name == QLatin1String("normEmail"))
        return &TextNormalizers::normEmail;
    if (name == QLatin1String("normPhone"))
        return &TextNormalizers::normPhone;
    if (name == QLatin1String("normDigits"))
        return &TextNormalizers::normDigits;
    if (name == QLatin1String("normPlaca"))
        return &TextNormalizers::normPlaca;
    // Takes plain text, not an optional, so an absent input would reach it as an empty string.
    if (name == QLatin1String("placaDisplay"))
        return [](const Text &t) { return TextNormalizers::placaDisplay(t.value_or(QString())); };
    if (name == QLatin1String("normConstanciaMTC"))
        return &TextNormalizers::normConstanciaMTC;
    // An unknown name gives an empty std::function. Calling that would throw
    // std::bad_function_call, so normalizers() tests it first.
    return {};
}

// Unicode white space that ASCII-only "\s" would miss.
const QString nbsp = QString(QChar(0x00A0));
const QString emSpace = QString(QChar(0x2003));
const QString ideographic = QString(QChar(0x3000));
// U+2028 is a line separator, not a space separator, so a check for the latter category alone
// would leave it in place.
const QString lineSep = QString(QChar(0x2028));
// U+0085 is a control character and belongs to none of the separator categories, yet it has to
// count as white space too.
const QString nel = QString(QChar(0x0085));
// A byte-order mark pasted along with text copied from a file.
const QString bom = QString(QChar(0xFEFF));

} // namespace

// Qt Test finds the private slots by reflection and feeds the rows of a slot ending in _data to
// the slot of the same name without that ending, so both names must change together. Q_OBJECT in a
// .cpp file also needs the generated .moc included at the end.
class TestTextNormalizers : public QObject
{
    Q_OBJECT

private slots:
    void normalizers_data();
    void normalizers();
    void uniqueSortedDisplay_data();
    void uniqueSortedDisplay();
    void validators_data();
    void validators();
    void sheetResultTextForm();
};

// The input and expected columns are QVariant so that a row can hold either text or no value at
// all. QFETCH looks columns up by name and type, so a change here must be made in normalizers() as
// well.
void TestTextNormalizers::normalizers_data()
{
    QTest::addColumn<QString>("op");
    QTest::addColumn<QVariant>("input");
    QTest::addColumn<QVariant>("expected");

    // Streams the values in the order in which the columns were added; Qt Test checks each type,
    // so op is first converted to the QString its column declares.
    auto row = [](const char *name, const char *op, const QVariant &in, const QVariant &out) {
        QTest::newRow(name) << QString::fromLatin1(op) << in << out;
    };

    // foldKey: never absent; trim, one blank per run, lower-case, accents kept.
    row("fold absent", "foldKey", none, QString());
    row("fold blank runs", "foldKey", QStringLiteral("  Carga   Pesada  "), QStringLiteral("carga pesada"));
    row("fold only blanks", "foldKey", QStringLiteral(" \t\n "), QString());
    // The leading no-break space and the trailing line separator are trimmed, while the em space
    // and ideographic space between the words together become one plain blank.
    row("fold unicode spaces", "foldKey", nbsp + QStringLiteral("Río") + emSpace + ideographic + QStringLiteral("Ñuñoa") + lineSep,
        QStringLiteral("río ñuñoa"));
    // A tab followed by U+0085 is one mixed run, so it gives a single blank and not two.
    row("fold NEL and tabs", "foldKey", QStringLiteral("A\t") + nel + QStringLiteral("B"), QStringLiteral("a b"));
    row("fold keeps accents", "foldKey", QStringLiteral("ÁNGEL José"), QStringLiteral("ángel josé"));
    // Each mark sits at an end or beside a blank, so the result is the same whether a mark is
    // dropped or treated as a blank.
    row("fold byte-order marks", "foldKey", bom + QStringLiteral("Carga") + bom + QStringLiteral(" ") + bom + QStringLiteral("Pesada") + bom,
        QStringLiteral("carga pesada"));
    row("fold only a byte-order mark", "foldKey", bom, QString());

    // normTextUpper
    row("upper absent", "normTextUpper", none, none);
    // Nothing left after trimming means an absent result here, whereas foldKey gives an empty
    // string for the same kind of input.
    row("upper only blanks", "normTextUpper", QStringLiteral("   "), none);
    row("upper only unicode blanks", "normTextUpper", nbsp + emSpace, none);
    row("upper empty", "normTextUpper", QString(), none);
    row("upper blank runs", "normTextUpper", QStringLiteral("  ruta  del   norte "), QStringLiteral("RUTA DEL NORTE"));
    // Upper-casing must cover letters beyond ASCII: ñ becomes Ñ and é becomes É, with the accents
    // kept.
    row("upper enye and accents", "normTextUpper", QStringLiteral("peña  ñandú  éxito"), QStringLiteral("PEÑA ÑANDÚ ÉXITO"));
    row("upper byte-order mark", "normTextUpper", bom + QStringLiteral("ruta") + bom + QStringLiteral(" norte"), QStringLiteral("RUTA NORTE"));
    row("upper only a byte-order mark", "normTextUpper", bom + QStringLiteral(" "), none);
    row("upper nbsp run", "normTextUpper", QStringLiteral("san") + nbsp + nbsp + QStringLiteral("isidro"), QStringLiteral("SAN ISIDRO"));

    // normCodeUpper: all white space removed
    row("code absent", "normCodeUpper", none, none);
    row("code blanks removed", "normCodeUpper", QStringLiteral("  q 12 345 "), QStringLiteral("Q12345"));
    row("code unicode blanks removed", "normCodeUpper", QStringLiteral("ab") + emSpace + QStringLiteral("ñ") + nbsp + QStringLiteral("1"),
        QStringLiteral("ABÑ1"));
    row("code only blanks", "normCodeUpper", QStringLiteral(" \t "), none);
    // The mark between the digits must vanish without a trace: 4 digits and 7 digits join into the
    // 11 of "20601234567".
    row("code byte-order marks", "normCodeUpper", bom + QStringLiteral("2060") + bom + QStringLiteral("1234567"), QStringLiteral("20601234567"));

    // normEmail: trim and lower-case only
    row("email absent", "normEmail", none, none);
    row("email trimmed lowered", "normEmail", QStringLiteral("  Ana.Pérez@Mail.PE "), QStringLiteral("ana.pérez@mail.pe"));
    // The normalizer does not judge whether the address is valid, so a blank inside it passes
    // through unchanged.
    row("email inner blank kept", "normEmail", QStringLiteral("a b@c.pe"), QStringLiteral("a b@c.pe"));
    row("email only blanks", "normEmail", nbsp + QStringLiteral(" "), none);
    row("email byte-order marks", "normEmail", bom + QStringLiteral("Ana@Mail.pe") + bom, QStringLiteral("ana@mail.pe"));
    row("email only a byte-order mark", "normEmail", bom, none);

    // normPhone: ASCII digits and "+" where typed
    row("phone absent", "normPhone", none, none);
    row("phone country code", "normPhone", QStringLiteral("+51 999-888-777"), QStringLiteral("+51999888777"));
    row("phone parentheses", "normPhone", QStringLiteral("(01) 555"), QStringLiteral("01555"));
    // A plus sign is kept wherever it stands, not just in front, so this input comes back
    // unchanged.
    row("phone plus kept in place", "normPhone", QStringLiteral("12+34+"), QStringLiteral("12+34+"));
    row("phone no digits", "normPhone", QStringLiteral("sin número"), none);
    // U+0661 and U+0662 are digits to QChar::isDigit(), so the filter has to compare with 0 to 9
    // itself; only "34" is left.
    row("phone arabic-indic digits dropped", "normPhone", QStringLiteral("\u0661\u0662 34"), QStringLiteral("34"));
    row("phone fullwidth digits dropped", "normPhone", QStringLiteral("\uFF15\uFF16"), none);

    // normDigits: ASCII 0-9 only
    row("digits absent", "normDigits", none, none);
    // Dropping the two dashes leaves 2 + 8 + 1 = 11 digits.
    row("digits ruc", "normDigits", QStringLiteral("20-60123456-7"), QStringLiteral("20601234567"));
    row("digits none", "normDigits", QStringLiteral("abc"), none);
    row("digits empty", "normDigits", QString(), none);
    row("digits devanagari dropped", "normDigits", QStringLiteral("\u0967\u0968") + QStringLiteral("9"), QStringLiteral("9"));

    // normPlaca
    row("placa absent", "normPlaca", none, none);
    row("placa dash", "normPlaca", QStringLiteral("abc-123"), QStringLiteral("ABC123"));
    // Seven characters remain once the dash is gone, and a plate needs exactly six, so the result
    // is absent and not cut to fit.
    row("placa seven", "normPlaca", QStringLiteral("ABC-1234"), none);
    row("placa six after the dash goes", "normPlaca", QStringLiteral("AB-1234"), QStringLiteral("AB1234"));
    // With Ñ the text would have six characters and pass. It is removed before the count, which
    // leaves five.
    row("placa enye removed", "normPlaca", QStringLiteral("Ñ12345"), none);
    row("placa blanks", "normPlaca", QStringLiteral(" a1b 2c3 "), QStringLiteral("A1B2C3"));

    // placaDisplay
    row("display plate", "placaDisplay", QStringLiteral("abc123"), QStringLiteral("ABC-123"));
    // Four characters do not make a plate, so the text is only trimmed and upper-cased, with no
    // dash added.
    row("display short", "placaDisplay", QStringLiteral("  ab12 "), QStringLiteral("AB12"));
    row("display only blanks", "placaDisplay", QStringLiteral("   "), none);
    row("display byte-order mark", "placaDisplay", bom + QStringLiteral("peña-1"), QStringLiteral("PEÑA-1"));
    // The typed dash stays where it was, after the fourth letter, because this text is not laid
    // out as a plate.
    row("display other text upper", "placaDisplay", QStringLiteral(" peña-1 "), QStringLiteral("PEÑA-1"));

    // normConstanciaMTC: twelve characters, case kept
    row("mtc absent", "normConstanciaMTC", none, none);
    // Three groups of four give the required 12 characters once the dashes are removed.
    row("mtc dashes", "normConstanciaMTC", QStringLiteral("15M2-1045-6789"), QStringLiteral("15M210456789"));
    row("mtc case kept", "normConstanciaMTC", QStringLiteral("abc123def456"), QStringLiteral("abc123def456"));
    // 3 + 4 + 4 characters make 11, one too few; the next row has 13, one too many.
    row("mtc eleven", "normConstanciaMTC", QStringLiteral("15M-2104 5678"), none);
    row("mtc thirteen", "normConstanciaMTC", QStringLiteral("15M2104567890"), none);
}

void TestTextNormalizers::normalizers()
{
    QFETCH(QString, op);
    QFETCH(QVariant, input);
    QFETCH(QVariant, expected);
    const Normalizer f = normalizer(op);
    // A failed check returns from the slot, so the empty function is never called, and the message
    // shows the name that was not found.
    QVERIFY2(bool(f), qPrintable(op));
    const QVariant actual = fromText(f(toText(input)));
    // Presence is compared first because toString() gives an empty string for a missing value too,
    // so the text check alone would take absent and empty for the same.
    QCOMPARE(actual.isNull(), expected.isNull());
    QCOMPARE(actual.toString(), expected.toString());
}

void TestTextNormalizers::uniqueSortedDisplay_data()
{
    QTest::addColumn<QStringList>("input");
    QTest::addColumn<QStringList>("expected");
    // "  A  " and "a" share the key "a", and the first of them is shown trimmed; "b" likewise wins
    // over "B ". The empty entry is dropped, and sorting by key puts A before b.
    QTest::newRow("first spelling wins, folded order")
        << QStringList{QStringLiteral("b"), QStringLiteral("  A  "), QStringLiteral("a"), QString(), QStringLiteral("B ")}
        << QStringList{QStringLiteral("A"), QStringLiteral("b")};
    // Folding serves only to compare: the kept "San  Isidro" loses blanks at its ends but not the
    // double blank inside.
    QTest::newRow("blank runs fold together")
        << QStringList{QStringLiteral("Lima"), QStringLiteral("  LIMA  "), QStringLiteral("San  Isidro"), QStringLiteral("san isidro")}
        << QStringList{QStringLiteral("Lima"), QStringLiteral("San  Isidro")};
    // Code-unit order: accented letters after the plain Latin ones, ñ after z.
    QTest::newRow("no collation")
        << QStringList{QStringLiteral("Ñuñoa"), QStringLiteral("Zarate"), QStringLiteral("Ánimas"), QStringLiteral("Nazca")}
        << QStringList{QStringLiteral("Nazca"), QStringLiteral("Zarate"), QStringLiteral("Ánimas"), QStringLiteral("Ñuñoa")};
    QTest::newRow("only blanks") << QStringList{QStringLiteral(" "), nbsp} << QStringList{};
    // The mark is removed from the displayed text as well as from the key, and an entry made of
    // nothing else is dropped like a blank one.
    QTest::newRow("byte-order mark is no difference")
        << QStringList{bom + QStringLiteral("Lima"), QStringLiteral("lima"), bom}
        << QStringList{QStringLiteral("Lima")};
}

void TestTextNormalizers::uniqueSortedDisplay()
{
    QFETCH(QStringList, input);
    QFETCH(QStringList, expected);
    // Comparing whole lists checks the order and the number of entries along with their spelling.
    QCOMPARE(TextNormalizers::uniqueSortedDisplay(input), expected);
}

void TestTextNormalizers::validators_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("input");
    QTest::addColumn<QVariant>("expected");
    const QString invalidEmail = QStringLiteral("Email no válido");
    // An email may be left out, so blank input is accepted; the RUC rows below expect an error for
    // the same input.
    QTest::newRow("email blank ok") << "email" << QStringLiteral("   ") << none;
    QTest::newRow("email empty ok") << "email" << QString() << none;
    QTest::newRow("email no at") << "email" << QStringLiteral("ana.mail.pe") << QVariant(invalidEmail);
    QTest::newRow("email no dot") << "email" << QStringLiteral("ana@mail") << QVariant(invalidEmail);
    QTest::newRow("email ok") << "email" << QStringLiteral(" ana@mail.pe ") << none;
    QTest::newRow("ruc empty") << "ruc" << QString() << QVariant(QStringLiteral("RUC requerido"));
    QTest::newRow("ruc blanks") << "ruc" << QStringLiteral("  ") << QVariant(QStringLiteral("RUC requerido"));
    // Trimming comes before counting: with its two blanks the input has 12 characters, without
    // them 10, which is not 11.
    QTest::newRow("ruc ten digits") << "ruc" << QStringLiteral(" 2060123456 ")
                                    << QVariant(QStringLiteral("El RUC debe tener 11 dígitos"));
    // The X makes 11 characters, so a length check alone would accept this input.
    QTest::newRow("ruc letter") << "ruc" << QStringLiteral("2060123456X")
                                << QVariant(QStringLiteral("El RUC debe contener solo números"));
    // Digits outside 0-9 are not numbers for a RUC.
    QTest::newRow("ruc arabic-indic digit") << "ruc" << QStringLiteral("2060123456\u0661")
                                            << QVariant(QStringLiteral("El RUC debe contener solo números"));
    QTest::newRow("ruc ok trimmed") << "ruc" << (nbsp + QStringLiteral("20601234567 ")) << none;
    QTest::newRow("ruc after a byte-order mark") << "ruc" << (bom + QStringLiteral("20601234567")) << none;
    QTest::newRow("email only a byte-order mark") << "email" << bom << none;
}

void TestTextNormalizers::validators()
{
    QFETCH(QString, field);
    QFETCH(QString, input);
    QFETCH(QVariant, expected);
    // A field name other than "ruc" runs the email validator, so a new validator needs its own
    // case here.
    const Text actual = field == QLatin1String("ruc") ? TerceroValidators::validateRuc(input)
                                                      : TerceroValidators::validateEmail(input);
    // Tells acceptance from an error with empty text, which the message comparison below would
    // treat alike.
    QCOMPARE(fromText(actual).isNull(), expected.isNull());
    QCOMPARE(actual.value_or(QString()), expected.toString());
}

void TestTextNormalizers::sheetResultTextForm()
{
    // The text form is the type name, a dot and the value name, so renaming any of them fails
    // here.
    QCOMPARE(toString(TerceroSheetResult::saved), QStringLiteral("TerceroSheetResult.saved"));
    QCOMPARE(toString(TerceroSheetResult::updated), QStringLiteral("TerceroSheetResult.updated"));
    QCOMPARE(toString(TerceroSheetResult::deleted), QStringLiteral("TerceroSheetResult.deleted"));
}

KORVAN_TEST_MAIN(TestTextNormalizers)

} // namespace tst_text_normalizers

#include "tst_text_normalizers.moc"
