/*
 * Turns one budget line of the service's JSON into a value and words its months for display.
 * Numeric fields are read strictly, a wrong type ending the decoding, while months are read
 * leniently and unusable entries are skipped. The reader hands on months that are sorted, unique
 * and within 1 to 12, which the label needs for its name table.
 */
#include "features/modules/gastos/models/gasto_admin_presupuesto_linea.h"

#include "core/api/api_client.h"
#include "core/api/json_readers.h"
#include "core/time/clock.h"

#include <QJsonArray>


#include <algorithm>
#include <cmath>

namespace {

// A present key must hold a number; absent or null gives none.
std::optional<double> numeroPresupuesto(const QJsonObject &json, const char *key)
{
    const QJsonValue v = json.value(QLatin1String(key));
    if (v.isUndefined() || v.isNull())
        return std::nullopt;
    if (!v.isDouble())
        throw DecodeException(QStringLiteral("FormatException: \"%1\" no es un número.").arg(QLatin1String(key)));
    return v.toDouble();
}

QList<int> mesesPresupuestoDe(const QJsonValue &value)
{
    QList<int> out;
    if (value.isArray()) {
        for (const QJsonValue &item : value.toArray()) {
            std::optional<qint64> mes;
            if (item.isDouble()) {
                // A fraction is cut off, not rounded: 3.9 counts as month 3.
                mes = static_cast<qint64>(std::trunc(item.toDouble()));
            } else {
                bool ok = false;
                const qint64 n = json::text(item).trimmed().toLongLong(&ok);
                if (ok)
                    mes = n;
            }
            // The range is tested on the 64-bit value before narrowing to int, so a huge number
            // cannot wrap into a valid month. The list [3, 1, 3, 13] ends as 1, 3.
            if (!mes || *mes < 1 || *mes > 12 || out.contains(int(*mes)))
                continue;
            out.append(int(*mes));
        }
        std::sort(out.begin(), out.end());
    }
    // Covers a missing key, a value that is no array, and an array with no usable month: [0, 13]
    // also means the whole year.
    if (out.isEmpty())
        for (int m = 1; m <= 12; ++m)
            out.append(m);
    return out;
}

QString textoPresupuesto(const QJsonObject &json, const char *key)
{
    return json::text(json.value(QLatin1String(key)));
}

} // namespace

GastoAdminPresupuestoLinea GastoAdminPresupuestoLinea::fromJson(const QJsonObject &json)
{
    GastoAdminPresupuestoLinea l;
    // An absent or null id becomes 0; only a present value of another type throws.
    l.idLinea = static_cast<qint64>(std::trunc(numeroPresupuesto(json, "id_linea").value_or(0)));
    l.idEconomico = static_cast<qint64>(std::trunc(numeroPresupuesto(json, "id_economico").value_or(0)));
    if (const std::optional<double> monto = numeroPresupuesto(json, "monto"))
        l.monto = Decimal::fromDouble(*monto);
    if (const std::optional<double> anio = numeroPresupuesto(json, "anio"))
        l.anio = static_cast<int>(std::trunc(*anio));
    else
        l.anio = appClock().nowUtc().toLocalTime().date().year();
    l.descripcion = textoPresupuesto(json, "descripcion");
    l.meses = mesesPresupuestoDe(json.value(QStringLiteral("meses_vigentes")));
    l.economicoDetalle = textoPresupuesto(json, "economico_detalle");
    l.economicoGrupo = textoPresupuesto(json, "economico_grupo");
    l.economicoGenerica = textoPresupuesto(json, "economico_generica");
    l.economicoEspecifica = textoPresupuesto(json, "economico_especifica");
    return l;
}

QString GastoAdminPresupuestoLinea::mesesLabel() const
{
    static const char *const cortos[] = {"Ene", "Feb", "Mar", "Abr", "May", "Jun",
                                         "Jul", "Ago", "Sep", "Oct", "Nov", "Dic"};
    // The count alone is enough because the months do not repeat.
    if (meses.size() >= 12)
        return QStringLiteral("Todo el año");
    // A line from fromJson has at least one month, so this serves lines built in other ways.
    if (meses.isEmpty())
        return QStringLiteral("Sin meses");
    QStringList partes;
    // Each month must be within 1 to 12, since it indexes the table directly: 1 picks "Ene", 12
    // picks "Dic".
    for (int m : meses)
        partes << QLatin1String(cortos[m - 1]);
    return partes.join(QStringLiteral(", "));
}
