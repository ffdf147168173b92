/*
 * Picks the purchases that reach the payment threshold, then totals and filters them by whether a
 * payment means is recorded. comprasSobreUmbral comes first: creditoFiscalEnRiesgo and filtradas
 * take its result and do not test the threshold again. Rows stay raw JSON throughout, so amounts,
 * currency and payment are read through the same small helpers each time.
 */
#include "features/modules/sire/domain/sire_bancarizacion.h"

#include "core/api/json_readers.h"
#include "features/modules/contabilidad/utils/sire_fecha_busqueda.h"

#include <algorithm>

namespace sire_bancarizacion {

namespace {

QString fecha(const QJsonObject &row)
{
    return json::text(row.value(QStringLiteral("fecha_emision")));
}

// Expects `q` already trimmed and lower-case, as filtradas passes it; only the row's side is
// lowered here. The date is tried last, when no text field matched.
bool coincideBusqueda(const QJsonObject &row, const QString &q)
{
    for (const char *key : {"tipo", "serie", "numero", "razon_social_proveedor"})
        if (json::text(row.value(QLatin1String(key))).toLower().contains(q))
            return true;
    if (const std::optional<QJsonObject> medio = medioPago(row)) {
        for (const char *key : {"banco", "numero_operacion"})
            if (json::text(medio->value(QLatin1String(key))).toLower().contains(q))
                return true;
    }
    return sireFechaCoincideBusqueda(fecha(row).trimmed(), q);
}

} // namespace

Decimal numero(const QJsonValue &v)
{
    if (v.isUndefined() || v.isNull())
        return {};
    if (v.isDouble())
        return Decimal::fromDouble(v.toDouble());
    QString t = json::text(v);
    t.remove(QLatin1Char(','));
    // Unreadable text becomes 0, which keeps the row below either threshold. "1,500.00" reads as
    // 1500.00.
    return Decimal::fromString(t.trimmed()).value_or(Decimal());
}

QString moneda(const QJsonObject &row)
{
    const QJsonValue v = row.value(QStringLiteral("moneda"));
    if (v.isUndefined() || v.isNull())
        return QStringLiteral("PEN");
    return json::text(v);
}

Decimal umbral(const QString &m)
{
    return m.toUpper() == QLatin1String("USD") ? Decimal::fromInteger(500) : Decimal::fromInteger(2000);
}

bool sobreUmbral(const QJsonObject &row)
{
    const QJsonValue anulado = row.value(QStringLiteral("anulado"));
    if (anulado.isBool() && anulado.toBool())
        return false;
    // The sign is ignored and the limit itself counts: -2000.00 in PEN is over, 1999.99 is not.
    return numero(row.value(QStringLiteral("total"))).abs() >= umbral(moneda(row));
}

QList<QJsonObject> comprasSobreUmbral(const QList<QJsonObject> &rows)
{
    QList<QJsonObject> out;
    for (const QJsonObject &r : rows)
        if (sobreUmbral(r))
            out.append(r);
    // The stable sort keeps rows of the same date in the order they arrived. Dates compare as
    // text, so the order is chronological only for year-first dates.
    std::stable_sort(out.begin(), out.end(),
                     [](const QJsonObject &a, const QJsonObject &b) { return fecha(a) < fecha(b); });
    return out;
}

std::optional<QJsonObject> medioPago(const QJsonObject &row)
{
    const QJsonValue v = row.value(QStringLiteral("medio_pago"));
    if (!v.isObject())
        return std::nullopt;
    return v.toObject();
}

bool tieneMedioPago(const QJsonObject &row)
{
    const std::optional<QJsonObject> m = medioPago(row);
    return m && !m->isEmpty();
}

QList<MontoMoneda> creditoFiscalEnRiesgo(const QList<QJsonObject> &sobre)
{
    // PEN is seeded with 0, so the result has an entry even when no row is at risk.
    QList<MontoMoneda> out{{QStringLiteral("PEN"), Decimal()}};
    for (const QJsonObject &r : sobre) {
        if (tieneMedioPago(r))
            continue;
        // Currencies are told apart as the threshold tells them: "usd" is USD.
        QString m = moneda(r);
        if (m.toUpper() == QLatin1String("USD") || m.toUpper() == QLatin1String("PEN"))
            m = m.toUpper();
        const Decimal igv = numero(r.value(QStringLiteral("igv"))).abs();
        // A linear search keeps the order of appearance. Rows of 18 in "usd" and 36 in "USD" end
        // as one USD entry of 54.
        auto it = std::find_if(out.begin(), out.end(), [&m](const MontoMoneda &x) { return x.moneda == m; });
        if (it == out.end())
            out.append({m, igv});
        else
            it->monto = it->monto + igv;
    }
    return out;
}

QList<QJsonObject> filtradas(const QList<QJsonObject> &sobre, const Filtro &filtro)
{
    const QString q = filtro.busqueda.trimmed().toLower();
    QList<QJsonObject> out;
    for (const QJsonObject &r : sobre) {
        if (filtro.estado && !filtro.estado->isEmpty()) {
            if (*filtro.estado == kBancarizado && !tieneMedioPago(r))
                continue;
            if (*filtro.estado == kSinSustento && tieneMedioPago(r))
                continue;
        }
        if (filtro.dia && !sireFechaCoincideDiaDelMes(fecha(r), *filtro.dia))
            continue;
        if (!q.isEmpty() && !coincideBusqueda(r, q))
            continue;
        out.append(r);
    }
    // Cutting comes after the filters, so the limit counts matching rows and keeps the first ones
    // in the given order.
    if (filtro.limitFilas >= 1 && out.size() > filtro.limitFilas)
        out.resize(filtro.limitFilas);
    return out;
}

} // namespace sire_bancarizacion
