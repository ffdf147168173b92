#pragma once

#include "core/formatting/decimal.h"
#include "features/modules/caja_bancos/models/transferencia_interna_caja.h"
#include "features/modules/cobros/models/cobro.h"
#include "features/finance/models/cuenta_bancaria.h"
#include "features/finance/models/pago.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <qcoro/qcorotask.h>

#include <optional>

class CajaBancosRepository;
class CobrosRepository;
class PagosLibroSource;

// The ledger lists are read with this limit and cannot be paged: a list that
// comes back this long may be cut, and no balance is built from it.
inline constexpr int kSaldoCierreLedgerLimit = 500;

// The closing balance of an account: the service's instrument balance up to
// the month's cut-off when there is a month and a ledger instrument, else the
// ledger computed here. Fails (AppException) when any ledger list failed or
// came back full, never returning a balance from incomplete data.
QCoro::Task<Decimal> fetchSaldoCierreComoCajaBancos(CajaBancosRepository &cajaBancos, CobrosRepository &cobros,
                                                    CuentaBancaria cuenta, std::optional<QString> fechaCorteMesYyyyMm,
                                                    PagosLibroSource &pagos);

// Opening balance plus collections and incoming transfers, less payments and
// outgoing transfers with their ITF and bank fees, in date order; rounded to
// cents after every step.
Decimal calcularSaldoCierreCuentaLedger(const QList<Cobro> &cobros, const QList<Pago> &pagos,
                                        const QList<TransferenciaInternaLine> &transferencias, Decimal saldoInicial);

// Today at 00:00 for the current month, the month's last day at 00:00 for
// another valid month, now for anything else.
QDateTime fechaCorteSaldoInstrumento(const QString &mes);
// The last day of the previous month at 00:00; today at 00:00 for an invalid month.
QDateTime ultimoDiaMesAnteriorYyyyMm(const QString &mes);
