/*
 * Scales and apportions money in 128-bit integers so that each result is rounded a single time,
 * halves away from zero. The two factor products share one helper and differ only in step size,
 * while the proportion goes straight to the quotient helper.
 */
#include "features/modules/resultados/domain/fiscal_alcance_ejecutora.h"

#include <cmath>

namespace {

using WideAlcance = __int128;

constexpr double kEscalaFactor = 1e12;

// num / den rounded half away from zero; den > 0.
WideAlcance cocienteRedondeado(WideAlcance num, WideAlcance den)
{
    WideAlcance q = num / den;
    const WideAlcance r = num % den;
    // The remainder takes the sign of `num`, so its size is compared: -250 / 100 gives q = -2 and
    // r = -50, and 100 >= 100 moves q to -3.
    if ((r < 0 ? -r : r) * 2 >= den)
        q += num < 0 ? -1 : 1;
    return q;
}

// monto × factor in units of `paso` ten-thousandths (1: ten-thousandths, 100: cents).
Decimal productoRedondeado(Decimal monto, double factor, std::int64_t paso)
{
    if (!std::isfinite(factor))
        return Decimal();
    // Rounding to an integer here drops the binary error of the double: 0.295 becomes exactly
    // 295000000000.
    const WideAlcance f = static_cast<WideAlcance>(std::llround(factor * kEscalaFactor));
    const WideAlcance den = static_cast<WideAlcance>(1000000000000LL) * paso;
    const WideAlcance pasos = cocienteRedondeado(static_cast<WideAlcance>(monto.units()) * f, den);
    return Decimal::fromUnits(static_cast<std::int64_t>(pasos * paso));
}

} // namespace

Decimal redondeoDinero(Decimal monto)
{
    return monto.roundedToCents();
}

Decimal redondeoDinero(Decimal monto, double factor)
{
    return productoRedondeado(monto, factor, 100);
}

Decimal productoPorFactor(Decimal monto, double factor)
{
    return productoRedondeado(monto, factor, 1);
}

Decimal proporcionDe(Decimal monto, Decimal parte, Decimal total)
{
    if (total.units() == 0)
        return Decimal();
    WideAlcance num = static_cast<WideAlcance>(monto.units()) * parte.units();
    WideAlcance den = total.units();
    // The quotient helper needs a positive divisor; flipping both signs keeps the value.
    if (den < 0) {
        num = -num;
        den = -den;
    }
    return Decimal::fromUnits(static_cast<std::int64_t>(cocienteRedondeado(num, den)));
}
