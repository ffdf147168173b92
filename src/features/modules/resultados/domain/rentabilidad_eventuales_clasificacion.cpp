/*
 * Sorts expense rows into operating and administrative ones and drops the recurring ones that must
 * not be counted. The exclusion rule comes first: both kind tests call it, and the totals, the
 * detail lists and the unit scope build on those tests. Each call reads the row's texts afresh, so
 * a row must have its type and scope set before it is classified.
 */
#include "features/modules/resultados/domain/rentabilidad_eventuales_clasificacion.h"

#include "core/api/json_readers.h"

namespace {

// The default stands in for a missing or null value only. An empty text is kept as empty, so it
// matches none of the names compared here.
QString textoFila(const QJsonObject &row, const char *clave, const QString &siNulo)
{
    const QJsonValue v = row.value(QLatin1String(clave));
    return (v.isUndefined() || v.isNull() ? siNulo : json::text(v)).trimmed().toLower();
}

} // namespace

QString tipoGastoEgresoRentabilidad(const QJsonObject &row)
{
    return textoFila(row, "tipo_gasto", QStringLiteral("eventual"));
}

QString ambitoEgresoRentabilidad(const QJsonObject &row)
{
    return textoFila(row, "economico_ambito", QStringLiteral("operativo"));
}

bool debeExcluirDeEgresosEventualesRentabilidad(const QJsonObject &row)
{
    if (tipoGastoEgresoRentabilidad(row) != QLatin1String("recurrente"))
        return false;
    // An id of 0 or less counts as no service. A recurring row with service 7 is excluded even
    // when administrative; without a service it stays if administrative.
    const std::optional<qint64> idServicio = json::integer(row.value(QStringLiteral("id_servicio")));
    if (idServicio && *idServicio >= 1)
        return true;
    return ambitoEgresoRentabilidad(row) != QLatin1String("administrativo");
}

// A recurring row that survives the exclusion is administrative, so a kept row belongs to exactly
// one of the two kinds and is never totalled twice.
bool esEgresoAdministrativoRentabilidad(const QJsonObject &row)
{
    return !debeExcluirDeEgresosEventualesRentabilidad(row)
        && (ambitoEgresoRentabilidad(row) == QLatin1String("administrativo")
            || tipoGastoEgresoRentabilidad(row) == QLatin1String("recurrente"));
}

bool esEgresoOperativoEventualRentabilidad(const QJsonObject &row)
{
    return !debeExcluirDeEgresosEventualesRentabilidad(row)
        && ambitoEgresoRentabilidad(row) != QLatin1String("administrativo");
}

// An amount held as text, such as "120.50", gives 0, so rows must carry their amounts as numbers
// before they get here.
Decimal montoSoloNumero(const QJsonValue &valor)
{
    return valor.isDouble() ? Decimal::fromDouble(valor.toDouble()) : Decimal();
}

TotalesEventualesRentabilidad totalesEventualesRentabilidad(const QList<QJsonObject> &rows)
{
    TotalesEventualesRentabilidad t;
    for (const QJsonObject &row : rows) {
        const QJsonValue monto = row.value(QStringLiteral("monto"));
        // Negative amounts are skipped, not subtracted: 100 and -20 total 100.
        if (!monto.isDouble() || monto.toDouble() <= 0)
            continue;
        const Decimal m = montoSoloNumero(monto);
        if (esEgresoOperativoEventualRentabilidad(row))
            t.operativos += m;
        if (esEgresoAdministrativoRentabilidad(row))
            t.administrativos += m;
    }
    return t;
}

bool egresoEnAlcanceEjecutorasRentabilidad(const QJsonObject &row, const QSet<qint64> &ejecutoras)
{
    if (ejecutoras.isEmpty())
        return false;
    // A row with a unit is judged by that unit alone, even when it is administrative.
    if (const std::optional<qint64> id = json::integer(row.value(QStringLiteral("id_ejecutora"))))
        return ejecutoras.contains(*id);
    return esEgresoAdministrativoRentabilidad(row);
}

QList<QJsonObject> filtrarEventualesPorAlcanceEjecutoras(const QList<QJsonObject> &rows,
                                                         const std::optional<QSet<qint64>> &ejecutoras)
{
    if (!ejecutoras)
        return rows;
    QList<QJsonObject> out;
    for (const QJsonObject &row : rows) {
        if (egresoEnAlcanceEjecutorasRentabilidad(row, *ejecutoras))
            out.append(row);
    }
    return out;
}

QList<QJsonObject> filtrarDetalleEventualesRentabilidad(const QList<QJsonObject> &rows, bool administrativos)
{
    QList<QJsonObject> out;
    for (const QJsonObject &row : rows) {
        if (administrativos ? esEgresoAdministrativoRentabilidad(row) : esEgresoOperativoEventualRentabilidad(row))
            out.append(row);
    }
    return out;
}
