#pragma once

#include "core/api/ordered_json.h"
#include "features/finance/models/pago.h"
#include "features/finance/models/pago_con_gastos_grupo.h"

#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

// One voucher file of a payment on the service.
struct PagoVoucherRef
{
    // Never empty.
    QString fileId;
    std::optional<QString> nombre;

    // The same voucher: the same file id, whatever the names say.
    friend bool operator==(const PagoVoucherRef &a, const PagoVoucherRef &b) { return a.fileId == b.fileId; }
};

// The payment's vouchers after its own one, from `vouchers_adicionales`:
// blank ids and repeats skipped.
QList<PagoVoucherRef> pagoVouchersAdicionalesDesdeMeta(const std::optional<QJsonObject> &metaPago);
// Every voucher of the payment, its own first, without repeats.
QList<PagoVoucherRef> pagoVouchersTodosDesdePago(const Pago &pago);
QList<PagoVoucherRef> pagoVoucherRefsDesdeGrupo(const PagoConGastosGrupo &grupo);
bool pagoTieneAlgunVoucher(const Pago &pago);
bool grupoPagoTieneVoucherRef(const PagoConGastosGrupo &grupo);
// What to store under `vouchers_adicionales` for the vouchers in display
// order: every one after the first (the caller stores that one as the
// payment's own), so fewer than two give an empty array.
OrderedJsonArray pagoVouchersAdicionalesParaMeta(const QList<PagoVoucherRef> &vouchers);
