#pragma once

#include "features/finance/models/billetera_digital.h"
#include "features/finance/models/cuenta_bancaria.h"
#include "features/finance/models/instrumento_financiero.h"

#include <QList>
#include <QStringList>
#include <qcoro/qcorotask.h>

// Where a finance module reads the company's bank accounts, wallets and
// instruments from, so that it needs no company library (the company screen
// opens finance sheets: a link the other way would close a cycle). The
// company repository is the one source in the program.
class CuentasEmpresaSource
{
public:
    virtual ~CuentasEmpresaSource() = default;
    virtual QCoro::Task<QList<CuentaBancaria>> listCuentas() = 0;
    virtual QCoro::Task<QList<BilleteraDigital>> listBilleterasInstrumentos() = 0;
    // The active instruments of those types, each once, sorted by type and alias.
    virtual QCoro::Task<QList<InstrumentoFinanciero>> getInstrumentosPorTipo(QStringList tipos) = 0;
};
