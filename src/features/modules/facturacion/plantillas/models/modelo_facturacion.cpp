/*
 * Turns one row of the service's answer into a ModeloFacturacion, leaving the configuration
 * uninterpreted for the draft to read.
 */
#include "features/modules/facturacion/plantillas/models/modelo_facturacion.h"

#include "core/api/json_readers.h"
#include "features/modules/facturacion/base/models/facturacion_api_parsers.h"

ModeloFacturacion ModeloFacturacion::fromApiRow(const QJsonObject &row)
{
    ModeloFacturacion modelo;
    // An id the reader finds absent becomes 0 in both fields.
    modelo.idModelo = idEnteroApi(row, QStringLiteral("id_modelo")).value_or(0);
    modelo.idCliente = idEnteroApi(row, QStringLiteral("id_cliente")).value_or(0);
    modelo.nombreModelo = json::text(row.value(QStringLiteral("nombre_modelo")));
    // A configuration sent as JSON text is not decoded: only an object counts.
    const QJsonValue configuracion = row.value(QStringLiteral("configuracion"));
    // Anything but an object leaves the configuration empty, so the draft falls back to its
    // defaults.
    if (configuracion.isObject())
        modelo.configuracion = configuracion.toObject();
    modelo.esPredeterminado = json::isTrue(row.value(QStringLiteral("es_predeterminado")));
    return modelo;
}
