#pragma once

#include "core/formatting/decimal.h"
#include "features/finance/models/gasto_pendiente.h"

#include <QMetaType>
#include <QString>

// Declared once for every payables test, as a folder's tests compile together.
Q_DECLARE_METATYPE(GastoPendiente)

// Rows of the payables screen's tests.
namespace pagos_test_rows {

inline Decimal dec(const char *text)
{
    return *Decimal::fromString(QString::fromLatin1(text));
}

// An expense of `total`, all of it still to pay.
inline GastoPendiente gasto(qint64 id, const char *total = "100")
{
    GastoPendiente g;
    g.idGasto = id;
    g.montoTotal = dec(total);
    g.pendiente = dec(total);
    return g;
}

} // namespace pagos_test_rows
