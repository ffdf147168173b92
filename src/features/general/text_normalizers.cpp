/*
 * Turns typed text into comparison keys, normalised values and display forms. The public functions
 * combine a few file-local steps: trimming, collapsing blanks, removing characters by pattern and
 * turning an empty result into none. The patterns are function-local statics, each built on first
 * use and then shared. Nothing else is kept between calls, and input strings are never modified.
 */
#include "features/general/text_normalizers.h"

#include <QRegularExpression>
#include <QSet>

#include <algorithm>

namespace {

// Without UseUnicodePropertiesOption "\s" would match ASCII white space only.
const QRegularExpression &whiteSpaceRun()
{
    static const QRegularExpression re(QStringLiteral("\\s+"), QRegularExpression::UseUnicodePropertiesOption);
    return re;
}

const QRegularExpression &notDigitOrPlus()
{
    static const QRegularExpression re(QStringLiteral("[^0-9+]"));
    return re;
}

const QRegularExpression &notDigit()
{
    static const QRegularExpression re(QStringLiteral("[^0-9]"));
    return re;
}

const QRegularExpression &notAsciiAlnum()
{
    static const QRegularExpression re(QStringLiteral("[^A-Za-z0-9]"));
    return re;
}

const QRegularExpression &placaShape()
{
    static const QRegularExpression re(QStringLiteral("^[A-Z0-9]{6}$"));
    return re;
}

// A byte-order mark pasted from a file is never content: it goes with the blanks.
constexpr char16_t kByteOrderMark = 0xFEFF;

// Hand-written rather than with the patterns above: search keys are folded
// for every record on every keystroke. QChar::isSpace() is the same set of
// characters as "\s" with Unicode properties.
bool isBlank(QChar c)
{
    return c.isSpace() || c.unicode() == kByteOrderMark;
}

QString trimmed(const QString &text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isBlank(text.at(begin)))
        ++begin;
    while (end > begin && isBlank(text.at(end - 1)))
        --end;
    QString out = text.mid(begin, end - begin);
    // The ends are already clear, so this finds marks inside the text, which would make
    // equal-looking strings compare unequal.
    if (out.contains(QChar(kByteOrderMark)))
        out.remove(QChar(kByteOrderMark));
    return out;
}

QString singleBlanks(const QString &text)
{
    QString out;
    out.reserve(text.size());
    bool blankPending = false;
    for (const QChar c : text) {
        if (c.unicode() == kByteOrderMark)
            continue; // zero width: it neither joins nor splits words
        if (c.isSpace()) {
            // A blank is only noted here and written before the next visible character. Leading
            // blanks are therefore never noted and trailing ones never written: "  a \n b "
            // becomes "a b".
            blankPending = !out.isEmpty();
            continue;
        }
        if (blankPending) {
            out += QLatin1Char(' ');
            blankPending = false;
        }
        out += c;
    }
    return out;
}

std::optional<QString> nonEmpty(const QString &text)
{
    if (text.isEmpty())
        return std::nullopt;
    return text;
}

} // namespace

QString TextNormalizers::trimBlanks(const QString &text)
{
    return trimmed(text);
}

// Compares with '0' to '9' because QChar::isDigit() also accepts the digits of other scripts. An
// empty text passes when `length` is 0.
bool TextNormalizers::isAsciiDigits(const QString &text, qsizetype length)
{
    if (text.size() != length)
        return false;
    return std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}

// No text gives an empty key, not none. Line breaks become single blanks, so a key never holds the
// '\n' that the search index puts between texts.
QString TextNormalizers::foldKey(const std::optional<QString> &text)
{
    if (!text)
        return QString();
    return singleBlanks(*text).toLower();
}

std::optional<QString> TextNormalizers::normTextUpper(const std::optional<QString> &text)
{
    if (!text)
        return std::nullopt;
    return nonEmpty(singleBlanks(*text).toUpper());
}

std::optional<QString> TextNormalizers::normCodeUpper(const std::optional<QString> &text)
{
    if (!text)
        return std::nullopt;
    // Trimming comes first because it also drops byte-order marks, which "\s" does not match.
    // Inner blanks go too: " ab 12 " becomes "AB12".
    return nonEmpty(trimmed(*text).remove(whiteSpaceRun()).toUpper());
}

std::optional<QString> TextNormalizers::normEmail(const std::optional<QString> &text)
{
    if (!text)
        return std::nullopt;
    return nonEmpty(trimmed(*text).toLower());
}

std::optional<QString> TextNormalizers::normPhone(const std::optional<QString> &text)
{
    if (!text)
        return std::nullopt;
    // A plus is kept wherever it stands: "+51 (1) 234" becomes "+511234".
    return nonEmpty(trimmed(*text).remove(notDigitOrPlus()));
}

std::optional<QString> TextNormalizers::normDigits(const std::optional<QString> &text)
{
    if (!text)
        return std::nullopt;
    return nonEmpty(QString(*text).remove(notDigit()));
}

std::optional<QString> TextNormalizers::normPlaca(const std::optional<QString> &text)
{
    if (!text)
        return std::nullopt;
    // Upper-casing follows the ASCII filter, so it cannot change the length as it would for "ß",
    // which becomes "SS". "abc-123" gives "ABC123", and five characters left give none.
    const QString cleaned = QString(*text).remove(notAsciiAlnum()).toUpper();
    if (!placaShape().match(cleaned).hasMatch())
        return std::nullopt;
    return cleaned;
}

std::optional<QString> TextNormalizers::placaDisplay(const QString &text)
{
    // "abc123" shows as "ABC-123". Text of another shape keeps its own punctuation: "ab-12" shows
    // as "AB-12".
    if (const std::optional<QString> placa = normPlaca(text))
        return placa->left(3) + QLatin1Char('-') + placa->right(3);
    return nonEmpty(trimmed(text).toUpper());
}

std::optional<QString> TextNormalizers::normConstanciaMTC(const std::optional<QString> &text)
{
    if (!text)
        return std::nullopt;
    const QString cleaned = trimmed(*text).remove(notAsciiAlnum());
    // Letters count towards the twelve as digits do, and their case is kept.
    if (cleaned.size() != 12)
        return std::nullopt;
    return cleaned;
}

QStringList TextNormalizers::uniqueSortedDisplay(const QStringList &values)
{
    struct Kept
    {
        QString key;
        QString display;
    };
    QList<Kept> kept;
    QSet<QString> seen;
    for (const QString &value : values) {
        const QString display = trimmed(value);
        if (display.isEmpty())
            continue;
        const QString key = foldKey(display);
        // The first spelling of a key wins: "Lima" then " LIMA" lists only "Lima". Keys are thus
        // unique, so the unstable sort below still gives one fixed order.
        if (seen.contains(key))
            continue;
        seen.insert(key);
        kept.append({key, display});
    }
    // QString's operator< compares UTF-16 code units: no collation.
    std::sort(kept.begin(), kept.end(), [](const Kept &a, const Kept &b) { return a.key < b.key; });
    QStringList out;
    out.reserve(kept.size());
    for (const Kept &k : kept)
        out.append(k.display);
    return out;
}
