#pragma once

#include "core/formatting/decimal.h"
#include "features/finance/models/pago.h"

#include <QDate>
#include <QList>
#include <QString>
#include <qcoro/qcorotask.h>

// Where the closing balance reads a ledger instrument's payments from, so
// that shared finance needs no payables library (payables read shared
// finance: a link the other way would close a cycle). The payables
// repository is the one source in the program.
class PagosLibroSource
{
public:
    virtual ~PagosLibroSource() = default;
    // The instrument's balance as the service keeps it, up to that day.
    virtual QCoro::Task<Decimal> saldoInstrumentoLibro(qint64 idInstrumento, QDate hasta) = 0;
    // The instrument's payments of the month ("YYYY-MM"; empty: every month),
    // at most `limit`.
    virtual QCoro::Task<QList<Pago>> pagosDelLibro(qint64 idInstrumentoLibro, QString mes, int limit) = 0;
};
