#pragma once

#include "core/formatting/decimal.h"

#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

// The bancarización review of a period's purchases: which vouchers reach
// the amount from which the payment must go through a financial means
// (S/ 2,000, or USD 500), and which of them have one recorded.
namespace sire_bancarizacion {

// An amount of a row: a JSON number as it is; any other value as text with
// every "," removed (blanks around allowed); 0 when missing or unreadable.
Decimal numero(const QJsonValue &v);
// The row's currency; "PEN" when missing.
QString moneda(const QJsonObject &row);
// USD 500 when the currency is "USD" in any letter case, else 2,000.
Decimal umbral(const QString &moneda);
// Not annulled (`anulado` the boolean true) and |total| at least the threshold.
bool sobreUmbral(const QJsonObject &row);
// The rows over the threshold, by `fecha_emision` as text (rows without a date first).
QList<QJsonObject> comprasSobreUmbral(const QList<QJsonObject> &rows);

// The row's `medio_pago` when it is a map (also when empty).
std::optional<QJsonObject> medioPago(const QJsonObject &row);
// A `medio_pago` map with at least one entry.
bool tieneMedioPago(const QJsonObject &row);

// The IGV at risk in one currency.
struct MontoMoneda
{
    QString moneda;
    Decimal monto;
    friend bool operator==(const MontoMoneda &, const MontoMoneda &) = default;
};
// |igv| of every row over the threshold without a payment means, summed per
// currency (PEN first, then the others in order of appearance); never converted.
QList<MontoMoneda> creditoFiscalEnRiesgo(const QList<QJsonObject> &sobreUmbral);

inline const QString kBancarizado = QStringLiteral("Bancarizado");
inline const QString kSinSustento = QStringLiteral("Sin sustento");

struct Filtro
{
    std::optional<QString> estado; // "Bancarizado", "Sin sustento"; any other text keeps all
    std::optional<int> dia;
    QString busqueda;
    int limitFilas = 25; // below 1: all
};
// State, day, search (type, series, number, supplier, the payment's bank or
// operation number, else the date), then the row limit.
QList<QJsonObject> filtradas(const QList<QJsonObject> &sobreUmbral, const Filtro &filtro);

} // namespace sire_bancarizacion
