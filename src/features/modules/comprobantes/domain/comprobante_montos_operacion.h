#pragma once

#include "core/formatting/decimal.h"
#include "features/finance/models/gasto_pendiente.h"
#include "features/finance/models/pago.h"
#include "features/modules/comprobantes/domain/fila_rendicion_fiscal.h"

#include <QJsonObject>
#include <QList>
#include <QSet>

#include <functional>
#include <optional>

// What a line, group or payment paid, what purchase vouchers already justify
// and what is still to justify, and which vouchers belong to a fiscal row.

struct MontosFiscalesOperacion
{
    Decimal pagado;
    Decimal rendido;

    // In whole cents: a cent either way is nothing; never below 0.
    Decimal porRendir() const;

    bool operator==(const MontosFiscalesOperacion &) const = default;
};

struct OpcionesMontosLinea
{
    // The voucher being edited, left out of what is justified.
    std::optional<qint64> excluirIdComprobante;
    std::optional<Decimal> pagadoOverride;
    // Where the paid amount is looked up when the line carries none.
    std::optional<QList<Pago>> pagos;
};

MontosFiscalesOperacion montosFiscalesLineaScoped(const QList<QJsonObject> &comprobantes, std::optional<qint64> idPago,
                                                  const GastoPendiente &gasto, const OpcionesMontosLinea &opciones = {});
MontosFiscalesOperacion montosFiscalesParaFila(const QList<QJsonObject> &comprobantes, const FilaRendicionFiscal &fila,
                                               const QList<GastoPendiente> &gastos, const QList<Pago> &pagos,
                                               std::optional<qint64> excluirIdComprobante = std::nullopt);

bool cpePerteneceAFila(const QJsonObject &comprobante, const FilaRendicionFiscal &fila);
// Belongs, or is a draft of part of the row's group.
bool cpeVisibleEnFilaAgrupacionLibre(const QJsonObject &comprobante, const FilaRendicionFiscal &fila);
// The voucher of payment `idPago` naming exactly the plan's expenses.
bool cpeLigaPlanAgrupacionLibreExacto(const QJsonObject &comprobante, qint64 idPago, const QSet<qint64> &plan);
// A draft of that payment naming some, not all, of the plan's expenses and no other.
bool cpeEsBorradorParcialDePlanAgrupacionLibre(const QJsonObject &comprobante, qint64 idPago, const QSet<qint64> &plan);
bool cpeAsignableAPlanAgrupacionLibre(const QJsonObject &comprobante, qint64 idPago, const QSet<qint64> &plan);
// An exact voucher of lowest rank, else a partial draft of lowest rank; the
// first on a tie.
std::optional<QJsonObject> mejorCpeAsignablePlanAgrupacionLibre(const QList<QJsonObject> &comprobantes, qint64 idPago,
                                                                const QSet<qint64> &plan,
                                                                const std::function<int(const QJsonObject &)> &rango);

// The voucher sheet's fiscal row of an expense.
FilaRendicionFiscal filaRendicionDesdeGasto(const GastoPendiente &gasto, const QList<Pago> &pagos);
