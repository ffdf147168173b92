/*
 * Charges expense rows and labour compensations to services by their service id, using the shared
 * exclusion rule for the rows and the labour concept test for the compensations.
 */
#include "features/modules/resultados/domain/rentabilidad_atribucion_servicio.h"

#include "features/modules/resultados/domain/egresos_periodo_context.h"

#include "core/api/json_readers.h"
#include "features/modules/resultados/domain/rentabilidad_eventuales_clasificacion.h"

Decimal eventualesAtribuidosAlServicio(qint64 idServicio, const QList<QJsonObject> &rows)
{
    Decimal suma;
    for (const QJsonObject &row : rows) {
        // A row without a readable id gives an empty optional, which equals no id, so it is
        // skipped.
        if (json::integer(row.value(QStringLiteral("id_servicio"))) != idServicio)
            continue;
        if (debeExcluirDeEgresosEventualesRentabilidad(row))
            continue;
        suma += montoSoloNumero(row.value(QStringLiteral("monto")));
    }
    return suma;
}

QMap<qint64, Decimal> laborAtribuidoPorServicio(const QList<CompensacionPeriodoItem> &items)
{
    QMap<qint64, Decimal> out;
    for (const CompensacionPeriodoItem &item : items) {
        if (!esConceptoGastosLaborales(item.conceptoCompensacion) || !item.idServicio || *item.idServicio < 1
            || item.montoComprometido <= Decimal())
            continue;
        // The first amount creates the entry at zero; a service without labour has no entry at
        // all.
        out[*item.idServicio] += item.montoComprometido;
    }
    return out;
}
