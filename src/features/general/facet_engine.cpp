#include "features/general/facet_engine.h"

#include <algorithm>

namespace facets {

namespace {

// Halves away from zero on whole numbers, in integers; 128 bits so amounts in
// ten-thousandths times 200 do not overflow.
int roundedPercent(__int128 part, __int128 whole)
{
    if (whole <= 0)
        return 0;
    if (part < 0)
        return -roundedPercent(-part, whole);
    return int((200 * part + whole) / (2 * whole));
}

} // namespace

int sharePercent(qsizetype k, qsizetype n)
{
    return roundedPercent(k, n);
}

int sharePercent(Decimal part, Decimal whole)
{
    return roundedPercent(part.units(), whole.units());
}

double sharePct(Decimal part, Decimal whole)
{
    return whole > Decimal() ? double(part.units()) * 100.0 / double(whole.units()) : 0.0;
}

QList<Segment> againstRest(Argb color, Decimal part, Decimal whole, Argb neutral)
{
    const double pct = sharePct(part, whole);
    return {{color, pct}, {neutral, std::max(0.0, 100.0 - pct)}};
}

} // namespace facets
