#pragma once

#include <QString>
#include <QStringView>

#include <compare>
#include <cstdint>
#include <optional>

// Money as a whole number of ten-thousandths. Sums and comparisons are exact,
// so a tolerance such as 400.009 against 400 behaves; rounding is half away
// from zero everywhere. The range is about ±9.2×10^14; arithmetic beyond it
// is not checked.
class Decimal
{
public:
    static constexpr std::int64_t kUnitsPerOne = 10000;

    constexpr Decimal() = default;

    static constexpr Decimal fromUnits(std::int64_t tenThousandths)
    {
        Decimal d;
        d.m_units = tenThousandths;
        return d;
    }
    static constexpr Decimal fromInteger(std::int64_t value) { return fromUnits(value * kUnitsPerOne); }

    // The double's shortest decimal form, rounded to ten-thousandths. NaN is
    // zero; values beyond the range saturate.
    static Decimal fromDouble(double value);

    // C-locale text: optional blanks, an optional "-", digits with at most
    // one "." ("1234.50", "-0.5", ".5"). More than four decimals are rounded;
    // anything else (grouping, exponent, "+", letters) gives none.
    static std::optional<Decimal> fromString(QStringView text);

    constexpr std::int64_t units() const { return m_units; }
    double toDouble() const { return static_cast<double>(m_units) / kUnitsPerOne; }

    // C-locale text with at least two decimals and no trailing zeros beyond
    // them: "1234.50", "0.0125", "-3.00". For payloads.
    QString toString() const;
    // C-locale text rounded to exactly `decimals` (0 to 4) decimals.
    QString toString(int decimals) const;

    // Rounded to `decimals` (0 to 4) decimals.
    Decimal rounded(int decimals) const;
    Decimal roundedToCents() const { return rounded(2); }

    friend constexpr bool operator==(Decimal, Decimal) = default;
    friend constexpr std::strong_ordering operator<=>(Decimal, Decimal) = default;

    friend constexpr Decimal operator+(Decimal a, Decimal b) { return fromUnits(a.m_units + b.m_units); }
    friend constexpr Decimal operator-(Decimal a, Decimal b) { return fromUnits(a.m_units - b.m_units); }
    friend constexpr Decimal operator-(Decimal a) { return fromUnits(-a.m_units); }
    friend constexpr Decimal operator*(Decimal a, std::int64_t n) { return fromUnits(a.m_units * n); }
    friend constexpr Decimal operator*(std::int64_t n, Decimal a) { return fromUnits(a.m_units * n); }
    // Rounded to ten-thousandths.
    friend Decimal operator*(Decimal a, Decimal b);

    Decimal &operator+=(Decimal other)
    {
        m_units += other.m_units;
        return *this;
    }
    Decimal &operator-=(Decimal other)
    {
        m_units -= other.m_units;
        return *this;
    }

    // The quotient rounded to ten-thousandths (halves away from zero); zero
    // for a zero divisor. A price with IGV over 1.18, a percentage over 100.
    Decimal dividedBy(Decimal divisor) const;
    // The exact quotient rounded once to `decimals` (0 to 4) places, halves
    // away from zero: 84.745 / 1 and 100 / 1.18 reach cents without passing
    // through ten-thousandths. Zero for a zero divisor.
    Decimal dividedBy(Decimal divisor, int decimals) const;

    Decimal abs() const { return m_units < 0 ? -*this : *this; }

private:
    std::int64_t m_units = 0;
};

// The one reader of amounts typed by the user. Blanks are trimmed, a leading
// "-" is allowed, a "S/" or "$" prefix is dropped. A "," followed by three
// digits groups thousands: "1,250" is 1250 and "1,250.5" is 1250.5. A text
// with exactly one ",", no "." and one or two digits after the "," has a
// decimal comma: "179,49" is 179.49, "12,5" is 12.5. Anything else (letters,
// a second ".", "1.234,50", "1,250,5") gives none.
std::optional<Decimal> parseMonto(QStringView text);

// The one reader of typed quantities (weights, counts): blanks trimmed, an
// optional leading "-", digits with at most one "." or "," as the decimal
// point and no grouping ("12,5" and "12.5" are 12.5). Anything else gives none.
std::optional<Decimal> parseCantidad(QStringView text);
