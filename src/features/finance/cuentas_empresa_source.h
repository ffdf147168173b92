#pragma once

#include "features/finance/models/cuenta_bancaria.h"

#include <QList>
#include <qcoro/qcorotask.h>

// Where a finance module reads the company's bank accounts from, so that it
// needs no company library (the company screen opens finance sheets: a link
// the other way would close a cycle). The company repository is the one
// source in the program.
class CuentasEmpresaSource
{
public:
    virtual ~CuentasEmpresaSource() = default;
    virtual QCoro::Task<QList<CuentaBancaria>> listCuentas() = 0;
};
