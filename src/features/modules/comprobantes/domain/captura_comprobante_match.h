#pragma once

#include "core/formatting/decimal.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>

#include <optional>

// One item line the service extracted from a voucher file.
struct ItemDetalleExtraido
{
    QString descripcion;
    Decimal cantidad;
    QString unidad;
    Decimal precioUnitario;
    Decimal importe;

    bool operator==(const ItemDetalleExtraido &) const = default;
};

// The extraction's `items`: maps with a description and an amount above 0
// (`importe`, else `total`); a missing quantity is 1 and a missing price
// the amount over the quantity.
QList<ItemDetalleExtraido> parseItemsDetalleExtraidos(const QJsonValue &items);
// Good enough to fill a voucher: described, positive, and summing near the
// known total (a gap beyond both 20 % and 1.00 is refused).
bool itemsDetalleUsables(const QList<ItemDetalleExtraido> &items, std::optional<Decimal> total = std::nullopt);

QString serieComprobanteNorm(const QString &serie);
// Leading zeros of an all-digit number dropped ("000123" → "123").
QString numeroComprobanteNorm(const QString &numero);
// SUNAT type code ("01", "03", ...) from a name or a code-like text.
QString tipoSunatCodigoDesdeRaw(const QString &tipo);

// The capture of a purchase-register row: the one bound to its id, else the
// only one with its type, series, number (and RUC when both carry one).
std::optional<QJsonObject> capturaQueCoincideConFilaSire(const QList<QJsonObject> &capturas, const QJsonObject &fila);
