/*
 * Reads, writes, multiplies and divides amounts held as a 64-bit count of ten-thousandths. Texts
 * and doubles both enter through readUnsigned, whose callers strip the sign first. Products and
 * quotients are formed in 128 bits and return through divideRounded, which fixedText also uses, so
 * they share one rounding rule. The parsers of typed amounts and quantities only tidy the text
 * before handing it to the same reader.
 */
#include "core/formatting/decimal.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

namespace {

using Wide = __int128;

// Reading keeps to this limit on both sides of zero, so it never yields the lowest 64-bit value,
// which has no positive counterpart.
constexpr std::int64_t kMaxUnits = std::numeric_limits<std::int64_t>::max();

// Exponents here run from 0 to 4; 10^19 would overflow the result.
constexpr std::int64_t powerOfTen(int exponent)
{
    std::int64_t value = 1;
    for (int i = 0; i < exponent; ++i)
        value *= 10;
    return value;
}

// num / den rounded half away from zero; den > 0.
Wide divideRounded(Wide num, Wide den)
{
    // Division truncates toward zero and the remainder takes the sign of num, hence the comparison
    // by magnitude. For -25 / 10 the quotient is -2, twice the remainder is 10, and the result
    // steps to -3.
    Wide quotient = num / den;
    const Wide remainder = num % den;
    const Wide twice = (remainder < 0 ? -remainder : remainder) * 2;
    if (twice >= den)
        quotient += num < 0 ? -1 : 1;
    return quotient;
}

bool isDigit(QChar c)
{
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

// Reads digits with at most one "." into ten-thousandths (rounded past the
// fourth decimal). With `grouped`, "," may separate thousands of the integer
// part, and then every group after the first has exactly three digits.
std::optional<Decimal> readUnsigned(QStringView text, bool negative, bool grouped)
{
    Wide integer = 0;
    Wide fraction = 0;
    int fractionDigits = 0;
    bool roundUp = false;
    bool seenDigit = false;
    bool seenPoint = false;
    bool seenComma = false;
    int groupLength = 0;

    for (const QChar c : text) {
        if (isDigit(c)) {
            seenDigit = true;
            const int digit = c.unicode() - '0';
            if (!seenPoint) {
                integer = integer * 10 + digit;
                // Tested at each digit, so a text of any length stops before the 128-bit value can
                // overflow.
                if (integer > kMaxUnits / Decimal::kUnitsPerOne)
                    return std::nullopt;
                ++groupLength;
            } else if (fractionDigits < 4) {
                fraction = fraction * 10 + digit;
                ++fractionDigits;
            } else if (fractionDigits == 4) {
                // The fifth decimal alone decides a half-away-from-zero round.
                roundUp = digit >= 5;
                ++fractionDigits;
            }
        } else if (c == QLatin1Char(',') && grouped && !seenPoint) {
            // The first comma needs one to three digits before it and later ones exactly three:
            // "1234,567" and "1,25,000" both give none.
            const bool firstGroupOk = !seenComma && groupLength >= 1 && groupLength <= 3;
            if (!firstGroupOk && !(seenComma && groupLength == 3))
                return std::nullopt;
            seenComma = true;
            groupLength = 0;
        } else if (c == QLatin1Char('.') && !seenPoint) {
            if (seenComma && groupLength != 3)
                return std::nullopt;
            seenPoint = true;
        } else {
            return std::nullopt;
        }
    }
    // With a point, the last group was already checked when the point was met. A text without
    // digits, such as "" or ".", is no number.
    if (!seenDigit || (seenComma && !seenPoint && groupLength != 3))
        return std::nullopt;

    const int used = fractionDigits < 4 ? fractionDigits : 4;
    // The fraction is padded to four places: ".5" gives 5 * 1000 = 5000 units. "1.23456" gives
    // 10000 + 2345 + 1 = 12346.
    Wide units = integer * Decimal::kUnitsPerOne + fraction * powerOfTen(4 - used) + (roundUp ? 1 : 0);
    // The integer check alone lets 922337203685477.5808 through, one unit beyond the limit.
    if (units > kMaxUnits)
        return std::nullopt;
    return Decimal::fromUnits(static_cast<std::int64_t>(negative ? -units : units));
}

QString fixedText(std::int64_t units, int decimals)
{
    const std::int64_t scale = powerOfTen(4 - decimals);
    const Wide scaled = divideRounded(units, scale);
    const Wide magnitude = scaled < 0 ? -scaled : scaled;
    const std::int64_t one = powerOfTen(decimals);
    QString text = QString::number(static_cast<std::int64_t>(magnitude / one));
    if (decimals > 0) {
        text += QLatin1Char('.');
        text += QString::number(static_cast<std::int64_t>(magnitude % one)).rightJustified(decimals, QLatin1Char('0'));
    }
    // The sign comes from the rounded value, so -0.004 with two decimals reads "0.00", not
    // "-0.00".
    if (scaled < 0)
        text.prepend(QLatin1Char('-'));
    return text;
}

int clampDecimals(int decimals)
{
    return decimals < 0 ? 0 : (decimals > 4 ? 4 : decimals);
}

} // namespace

Decimal Decimal::fromDouble(double value)
{
    if (std::isnan(value))
        return Decimal();
    // Values out of range must be caught here: readUnsigned would reject them and the fallback
    // would turn them into zero.
    constexpr double limit = static_cast<double>(kMaxUnits / kUnitsPerOne);
    if (value >= limit || value <= -limit)
        return fromUnits(value > 0 ? kMaxUnits : -kMaxUnits);
    // Round the shortest text that reads back as this double, so that 1.005
    // is treated as the 1.005 it was written as.
    if (value == 0.0)
        return Decimal();
    // Tiny values are the longest in fixed form, at fewer than 330 characters, so the buffer holds
    // any double below the limit.
    char buffer[400];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, std::fabs(value), std::chars_format::fixed);
    // Widened on the stack: amounts are read by the thousand when a list loads.
    char16_t text[sizeof buffer];
    const qsizetype length = result.ptr - buffer;
    std::copy(buffer, result.ptr, text);
    return readUnsigned(QStringView(text, length), std::signbit(value), false).value_or(Decimal());
}

std::optional<Decimal> Decimal::fromString(QStringView text)
{
    QStringView body = text.trimmed();
    const bool negative = body.startsWith(QLatin1Char('-'));
    if (negative)
        body = body.mid(1);
    return readUnsigned(body, negative, false);
}

QString Decimal::toString() const
{
    // Multiples of 100 units have nothing past the cents. Any other amount has a nonzero third or
    // fourth decimal, which stops the loop below in time: 12340 units read "1.234".
    if (m_units % 100 == 0)
        return fixedText(m_units, 2);
    QString text = fixedText(m_units, 4);
    while (text.endsWith(QLatin1Char('0')))
        text.chop(1);
    return text;
}

QString Decimal::toString(int decimals) const
{
    return fixedText(m_units, clampDecimals(decimals));
}

Decimal Decimal::rounded(int decimals) const
{
    // Rounds to a count of the wanted place and scales back: 1.2350 to cents is 12350 / 100,
    // rounded to 124, then 12400 units.
    const std::int64_t scale = powerOfTen(4 - clampDecimals(decimals));
    return fromUnits(static_cast<std::int64_t>(divideRounded(m_units, scale) * scale));
}

Decimal Decimal::dividedBy(Decimal divisor) const
{
    if (divisor.m_units == 0)
        return Decimal();
    // Dividing units by units cancels the scale, so it is multiplied in first: 118 / 1.18 is
    // 1180000 * 10000 / 11800 = 1000000 units, or 100.
    Wide num = static_cast<Wide>(m_units) * kUnitsPerOne;
    Wide den = divisor.m_units;
    // divideRounded needs a positive divisor; flipping both signs keeps the quotient.
    if (den < 0) {
        num = -num;
        den = -den;
    }
    return fromUnits(static_cast<std::int64_t>(divideRounded(num, den)));
}

Decimal Decimal::dividedBy(Decimal divisor, int decimals) const
{
    if (divisor.m_units == 0)
        return Decimal();
    const std::int64_t scale = powerOfTen(4 - clampDecimals(decimals));
    // Units of the wanted place: m / d in those units is m * 10^4 / (d * scale).
    Wide num = static_cast<Wide>(m_units) * kUnitsPerOne;
    // With the scale in the divisor there is a single rounding: 84.745 / 1 to cents is 8474.5,
    // rounded to 8475, then 847500 units.
    Wide den = static_cast<Wide>(divisor.m_units) * scale;
    if (den < 0) {
        num = -num;
        den = -den;
    }
    return fromUnits(static_cast<std::int64_t>(divideRounded(num, den) * scale));
}

Decimal operator*(Decimal a, Decimal b)
{
    // The product counts 10^-8 parts, so one division restores the scale: 1.5 * 0.5 is 15000 *
    // 5000 / 10000 = 7500 units.
    const Wide product = static_cast<Wide>(a.units()) * b.units();
    return Decimal::fromUnits(static_cast<std::int64_t>(divideRounded(product, Decimal::kUnitsPerOne)));
}

namespace {

// "179,49" and "12,5" as typed with a decimal comma: exactly one ",", no
// ".", and one or two digits after it. Three digits after it group thousands.
std::optional<QString> decimalCommaAsPoint(QStringView body)
{
    const qsizetype comma = body.indexOf(QLatin1Char(','));
    if (comma < 0 || body.count(QLatin1Char(',')) != 1 || body.contains(QLatin1Char('.')))
        return std::nullopt;
    const qsizetype after = body.size() - comma - 1;
    if (after < 1 || after > 2)
        return std::nullopt;
    QString text = body.toString();
    text[comma] = QLatin1Char('.');
    return text;
}

} // namespace

std::optional<Decimal> parseMonto(QStringView text)
{
    QStringView body = text.trimmed();
    bool negative = false;
    if (body.startsWith(QLatin1Char('-'))) {
        negative = true;
        body = body.mid(1).trimmed();
    }
    if (body.startsWith(QLatin1String("S/")))
        body = body.mid(2).trimmed();
    else if (body.startsWith(QLatin1Char('$')))
        body = body.mid(1).trimmed();
    // The minus may stand on either side of the prefix, but only once: "-S/ 5" and "S/ -5" are
    // both -5, while "-S/ -5" gives none.
    if (!negative && body.startsWith(QLatin1Char('-'))) {
        negative = true;
        body = body.mid(1).trimmed();
    }
    if (const std::optional<QString> pointed = decimalCommaAsPoint(body))
        return readUnsigned(*pointed, negative, false);
    return readUnsigned(body, negative, true);
}

std::optional<Decimal> parseCantidad(QStringView text)
{
    QString pointed = text.toString();
    // Each comma becomes a point, so "1,250" is 1.25 here but 1250 in parseMonto, and "1,250.5"
    // has two points and gives none.
    pointed.replace(QLatin1Char(','), QLatin1Char('.'));
    return Decimal::fromString(pointed);
}
