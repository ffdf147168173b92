/*
 * Reads the example trip that fills a template preview and words a label saying where its data
 * came from. The context reader flattens the "contexto" object to text and delegates "importes" to
 * the amounts reader, which falls back to a shared empty value. The label depends on tieneDatos(),
 * so a context without any filled variable has none.
 */
#include "features/modules/facturacion/base/models/plantilla_contexto_ejemplo.h"

#include "core/api/json_readers.h"
#include "features/modules/facturacion/base/models/facturacion_api_parsers.h"

const ServicioImportesEjemplo &ServicioImportesEjemplo::vacio()
{
    static const ServicioImportesEjemplo empty;
    return empty;
}

ServicioImportesEjemplo ServicioImportesEjemplo::fromApi(const std::optional<QJsonObject> &map)
{
    // A missing map and an empty one end alike: zero-state amounts, no weight and unit "TN".
    if (!map || map->isEmpty())
        return vacio();
    const QJsonObject &m = *map;
    ServicioImportesEjemplo imp;
    const QJsonValue peso = m.value(QStringLiteral("peso_ticket"));
    // A JSON number is taken directly; any other type is left to json::number.
    imp.pesoTicket = peso.isDouble() ? std::optional<double>(peso.toDouble()) : json::number(peso);
    imp.baseImponible = parseApiDecimal(m.value(QStringLiteral("base_imponible")));
    imp.totalFactura = parseApiDecimal(m.value(QStringLiteral("total_factura")));
    imp.detraccion = parseApiDecimal(m.value(QStringLiteral("detraccion")));
    // Trimmed and upper-cased after the default is chosen, so " kg " becomes "KG".
    imp.unidadTicket =
        json::optText(m.value(QStringLiteral("unidad_ticket"))).value_or(QStringLiteral("TN")).trimmed().toUpper();
    return imp;
}

PlantillaContextoEjemplo PlantillaContextoEjemplo::fromApi(const QJsonObject &m)
{
    PlantillaContextoEjemplo c;
    const QJsonValue contexto = m.value(QStringLiteral("contexto"));
    if (contexto.isObject()) {
        const QJsonObject o = contexto.toObject();
        for (auto it = o.begin(); it != o.end(); ++it)
            c.contexto.insert(it.key(), json::text(it.value()));
    }
    c.idServicioEjemplo = idEnteroApi(m, QStringLiteral("id_servicio_ejemplo"));
    c.codigoServicio = json::optText(m.value(QStringLiteral("codigo_servicio")));
    const QJsonValue importes = m.value(QStringLiteral("importes"));
    // Anything but an object is passed on as no map, which yields the empty amounts.
    c.importes = ServicioImportesEjemplo::fromApi(importes.isObject() ? std::optional<QJsonObject>(importes.toObject())
                                                                      : std::nullopt);
    c.fechaEmision = json::optText(m.value(QStringLiteral("fecha_emision")));
    return c;
}

bool PlantillaContextoEjemplo::tieneDatos() const
{
    // Keys alone are not data: a map whose values are all blank counts as empty.
    for (const QString &v : contexto) {
        if (!v.trimmed().isEmpty())
            return true;
    }
    return false;
}

std::optional<QString> PlantillaContextoEjemplo::etiquetaFuente() const
{
    if (!tieneDatos())
        return std::nullopt;
    // The code is preferred to the id. Without a code, id 42 gives "servicio #42", while a missing
    // id or one below 1 gives the general wording.
    const QString codigo = codigoServicio.value_or(QString()).trimmed();
    if (!codigo.isEmpty())
        return QStringLiteral("servicio ") + codigo;
    if (!idServicioEjemplo || *idServicioEjemplo < 1)
        return QStringLiteral("último servicio del cliente");
    return QStringLiteral("servicio #") + QString::number(*idServicioEjemplo);
}
