/*
 * Reads one API row into a carrier guide registered outside the app, trying alternative keys for
 * its number and date.
 */
#include "features/modules/facturacion/guias/models/guia_registrada_externa.h"

#include "features/modules/facturacion/base/models/facturacion_api_parsers.h"
#include "features/modules/facturacion/base/models/sunat_documento_lectura.h"

using sunat_lectura::oAlterno;
using sunat_lectura::texto;

GuiaRegistradaExterna GuiaRegistradaExterna::fromApiRow(const QJsonObject &row)
{
    const auto v = [&row](const char *key) { return row.value(QLatin1String(key)); };
    GuiaRegistradaExterna g;
    // A missing id becomes 0, so 0 means no known service.
    g.idServicio = idEnteroApi(row, QStringLiteral("id_servicio")).value_or(0);
    g.servicioCodigo = texto(v("servicio_codigo"));
    g.numeroGuia = texto(oAlterno(v("numero_guia_transportista"), v("numero_completo"))).value_or(QString());
    g.numeroGuiaRemision = texto(v("numero_guia_remision"));
    // Cutting to 10 characters keeps the YYYY-MM-DD part of an ISO date and time.
    g.fechaGuia = texto(oAlterno(v("fecha_guia"), oAlterno(v("fecha_guia_transportista"), v("fecha_servicio"))))
                      .value_or(QString())
                      .left(10);
    g.clienteNroDoc = texto(v("cliente_nro_doc"));
    g.clienteNombre = texto(v("cliente_nombre"));
    g.vehiculoPlaca = texto(v("vehiculo_placa"));
    g.idArchivo = idEnteroApi(row, QStringLiteral("id_archivo"));
    // A file id counts as proof of a PDF, so a row whose flag is missing or false still has one.
    const QJsonValue archivo = v("id_archivo");
    g.tienePdf = parseApiBool(v("tiene_pdf")) || !(archivo.isUndefined() || archivo.isNull());
    return g;
}
