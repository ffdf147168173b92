#pragma once

#include "core/api/ordered_json.h"
#include "core/formatting/decimal.h"

#include <QList>
#include <QSet>
#include <QString>

#include <optional>

// One item line as the user typed it in the voucher sheet.
struct ComprobanteDetalleApiDraft
{
    QString descripcion;
    Decimal cantidad;
    // IGV included when the voucher type carries IGV.
    Decimal precioUnitario;
    std::optional<qint64> idGasto;
    std::optional<qint64> idEconomico;
    std::optional<QString> economicoGrupo;
    std::optional<QString> economicoGenerica;
    std::optional<QString> economicoEspecifica;
    std::optional<QString> economicoAmbito;
};

// Blank runs (non-breaking spaces too) to one space, trimmed.
QString normalizarDescripcionItemComprobante(const QString &descripcion);

// The `items` entry of a voucher body: description ("Item" when empty),
// expense and concept when given, quantity (1 for none), price and the
// gross amount split by IGV when the type carries it. None for a line with
// neither description, quantity nor price.
std::optional<OrderedJsonObject> buildComprobanteDetalleApiItem(const ComprobanteDetalleApiDraft &draft,
                                                                bool llevaIgv);

// With one expense selected: whether item lines keep their own expense (they
// name several, or one of the selected free group of two or more).
bool debePreservarIdGastoMultiLineaConSeleccionUnica(const QList<std::optional<qint64>> &idsGastoLineas,
                                                     const std::optional<QSet<qint64>> &idsGrupo);
