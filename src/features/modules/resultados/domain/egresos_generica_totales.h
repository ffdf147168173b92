#pragma once

#include "core/formatting/decimal.h"
#include "features/finance/models/gasto_pendiente.h"
#include "features/modules/economicos/models/economico.h"

#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

// The tree of outflows the results screens show: scope, generic group,
// specific line, detail figure. Plain values, built once and shared.

// The three scopes of outflows, in this order.
enum class EgresoAmbitoClave { operativo, eventual, administrativo };

// One detail figure of a line, shown when the line is opened.
struct EgresoDetalleMetrica
{
    QString etiqueta;
    // Soles, or a fraction of 1 when `esPorcentaje`.
    Decimal valor;
    bool destacado = false;
    bool esPorcentaje = false;
    bool esDeduccion = false;

    bool operator==(const EgresoDetalleMetrica &) const = default;
};

// One specific line of a group.
struct EspecificaEgresoTotales
{
    QString especifica;
    Decimal comprometido;
    Decimal pagado;
    Decimal devengado;
    // Empty for lines built from expenses; the tax lines carry figures.
    QList<EgresoDetalleMetrica> detalles;

    bool operator==(const EspecificaEgresoTotales &) const = default;
};

// The catalogue by `id_economico`.
using CatalogoEconomicos = QHash<qint64, Economico>;
// Tells which expenses stay out of a grouping, by their catalogue concept
// (null when the expense has none in the catalogue).
using ExclusionGastoEconomico = std::function<bool(const Economico *)>;

struct AmbitoEgresoTotales;

// One generic group with its lines.
struct GenericaEgresoTotales
{
    QString generica;
    Decimal comprometido;
    Decimal pagado;
    Decimal devengado;
    QList<EspecificaEgresoTotales> especificas;

    bool operator==(const GenericaEgresoTotales &) const = default;

    // Expenses grouped by generic and specific label. `comprometido` is the
    // expense's total, `pagado` its paid amount, `devengado` what the month's
    // purchase vouchers attribute to it. Groups and lines descend by
    // `comprometido`, equal amounts in the order first met.
    static QList<GenericaEgresoTotales> agrupar(const QList<QJsonObject> &comprobantes,
                                                const CatalogoEconomicos &economicos,
                                                const QList<GastoPendiente> &gastos, const std::optional<QString> &mes,
                                                const ExclusionGastoEconomico &excluirGasto = {});
    // The same split into operating, eventual (only when separating) and
    // administrative scopes, employer labour charges left out; empty scopes
    // are not listed.
    static QList<AmbitoEgresoTotales> agruparPorAmbito(const QList<QJsonObject> &comprobantes,
                                                       const CatalogoEconomicos &economicos,
                                                       const QList<GastoPendiente> &gastos,
                                                       const std::optional<QString> &mes, bool separarEventuales);

    // The expense's own generic when it has one (even a blank one), else the
    // catalogue's; trimmed, "Sin genérica" when empty.
    static QString labelGenericaGasto(const GastoPendiente &gasto, const CatalogoEconomicos &economicos);
    // Likewise with the specific, "Sin específica".
    static QString labelEspecificaGasto(const GastoPendiente &gasto, const CatalogoEconomicos &economicos);
    // A purchase voucher of the month (any voucher when the month is none or
    // empty): not a sale, not voided, issued (else created) in the month.
    static bool comprobanteCompraEnMes(const QJsonObject &comprobante, const std::optional<QString> &mes);
    static bool esGastoEventual(const GastoPendiente &gasto);
    static bool esAmbitoAdministrativo(const GastoPendiente &gasto);
};

// One scope: its groups and the sum of their `comprometido`.
struct AmbitoEgresoTotales
{
    EgresoAmbitoClave clave = EgresoAmbitoClave::operativo;
    Decimal total;
    QList<GenericaEgresoTotales> genericas;

    bool operator==(const AmbitoEgresoTotales &) const = default;
};

// The groups of several months (concatenated) merged by their exact generic
// and specific labels; the lines come out without detail figures.
QList<GenericaEgresoTotales> fusionarGruposEgreso(const QList<GenericaEgresoTotales> &grupos);
