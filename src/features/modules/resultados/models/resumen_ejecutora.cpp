/*
 * Reads the results summary per executing unit, from the response down through units to their tax
 * blocks and services, and can index the services by id. Single values are read leniently, with
 * numbers accepted as JSON numbers or as text and unreadable ones replaced by a default. Structure
 * is stricter in one place: a tax block of the wrong kind throws a DecodeException, which passes
 * up through the nested readers and fails the whole response.
 */
#include "features/modules/resultados/models/resumen_ejecutora.h"

#include "core/api/api_client.h"
#include "core/api/json_readers.h"

#include <QJsonArray>

#include <cmath>
#include <limits>

namespace resumen_ejecutora {

// Text that Decimal cannot read yields a default Decimal instead of an error, so a caller cannot
// tell a missing amount from a real zero.
Decimal num(const QJsonValue &valor)
{
    if (valor.isDouble())
        return Decimal::fromDouble(valor.toDouble());
    return Decimal::fromString(json::text(valor).trimmed()).value_or(Decimal());
}

double fraccion(const QJsonValue &valor)
{
    if (valor.isDouble())
        return valor.toDouble();
    bool ok = false;
    const QString texto = json::text(valor).trimmed();
    const double d = texto.contains(QLatin1Char(',')) ? 0 : texto.toDouble(&ok);
    return ok && std::isfinite(d) ? d : 0;
}

qint64 entero(const QJsonValue &valor)
{
    if (valor.isDouble()) {
        // A JSON number loses its fraction, so 12.9 gives 12, while the text "12.9" fails
        // toLongLong and gives 0.
        const double d = std::trunc(valor.toDouble());
        // Out of range or not finite: no id.
        if (!std::isfinite(d) || std::abs(d) > double(std::numeric_limits<qint64>::max() / 2))
            return 0;
        return static_cast<qint64>(d);
    }
    bool ok = false;
    const qint64 n = json::text(valor).trimmed().toLongLong(&ok);
    return ok ? n : 0;
}

} // namespace resumen_ejecutora

namespace {

using resumen_ejecutora::entero;
using resumen_ejecutora::num;

// A block that may be absent or null (empty) but never another kind of value.
QJsonObject bloque(const QJsonObject &json, const char *clave)
{
    const QJsonValue v = json.value(QLatin1String(clave));
    if (v.isUndefined() || v.isNull())
        return {};
    if (!v.isObject())
        throw DecodeException(QStringLiteral("La respuesta de resultados no se pudo leer (%1).")
                                  .arg(QLatin1String(clave)));
    return v.toObject();
}

template<typename T>
QList<T> listaDeObjetos(const QJsonObject &json, const char *clave)
{
    // A missing or wrongly typed list gives an empty one and elements that are not objects are
    // skipped, but an exception from T::fromJson is not caught here.
    QList<T> out;
    const QJsonValue v = json.value(QLatin1String(clave));
    if (!v.isArray())
        return out;
    for (const QJsonValue &item : v.toArray()) {
        if (item.isObject())
            out.append(T::fromJson(item.toObject()));
    }
    return out;
}

} // namespace

ResumenIgvEjecutora ResumenIgvEjecutora::fromJson(const QJsonObject &json)
{
    ResumenIgvEjecutora r;
    r.ventasGravadas = num(json.value(QLatin1String("ventas_gravadas")));
    r.igvDebito = num(json.value(QLatin1String("igv_debito")));
    r.comprasGravadas = num(json.value(QLatin1String("compras_gravadas")));
    r.igvCredito = num(json.value(QLatin1String("igv_credito")));
    r.detracciones = num(json.value(QLatin1String("detracciones")));
    r.igvPorPagar = num(json.value(QLatin1String("igv_por_pagar")));
    return r;
}

ResumenRentaEjecutora ResumenRentaEjecutora::fromJson(const QJsonObject &json)
{
    ResumenRentaEjecutora r;
    r.baseImponible = num(json.value(QLatin1String("base_imponible")));
    r.tasaAplicada = resumen_ejecutora::fraccion(json.value(QLatin1String("tasa_aplicada")));
    r.pagoCuenta = num(json.value(QLatin1String("pago_cuenta")));
    return r;
}

ServicioResumenEjecutora ServicioResumenEjecutora::fromJson(const QJsonObject &json)
{
    ServicioResumenEjecutora s;
    s.idServicio = entero(json.value(QLatin1String("id_servicio")));
    s.costoOperativo = num(json.value(QLatin1String("costo_operativo")));
    s.administrativoProrrateado = num(json.value(QLatin1String("administrativo_prorrateado")));
    s.igvPorPagar = num(json.value(QLatin1String("igv_por_pagar")));
    s.rentaPagoCuenta = num(json.value(QLatin1String("renta_pago_cuenta")));
    return s;
}

EjecutoraResumenAnalitico EjecutoraResumenAnalitico::fromJson(const QJsonObject &json)
{
    EjecutoraResumenAnalitico e;
    e.idEjecutora = entero(json.value(QLatin1String("id_ejecutora")));
    e.participacionFlete = resumen_ejecutora::fraccion(json.value(QLatin1String("participacion_flete")));
    e.fleteTotal = num(json.value(QLatin1String("flete_total")));
    e.costoOperativo = num(json.value(QLatin1String("costo_operativo")));
    e.administrativoProrrateado = num(json.value(QLatin1String("administrativo_prorrateado")));
    // An absent block arrives as an empty object, so its amounts take the same defaults as
    // unreadable ones.
    e.resumenIgv = ResumenIgvEjecutora::fromJson(bloque(json, "resumen_igv"));
    e.resumenRenta = ResumenRentaEjecutora::fromJson(bloque(json, "resumen_renta"));
    e.servicios = listaDeObjetos<ServicioResumenEjecutora>(json, "servicios");
    return e;
}

ResumenEjecutorasResponse ResumenEjecutorasResponse::fromJson(const QJsonObject &json)
{
    ResumenEjecutorasResponse r;
    r.poolAdministrativo = num(json.value(QLatin1String("pool_administrativo")));
    r.ejecutoras = listaDeObjetos<EjecutoraResumenAnalitico>(json, "ejecutoras");
    return r;
}

QHash<qint64, ServicioResumenEjecutora> ResumenEjecutorasResponse::administrativoPorServicio() const
{
    QHash<qint64, ServicioResumenEjecutora> out;
    for (const EjecutoraResumenAnalitico &e : ejecutoras) {
        // Insert replaces an existing entry, so a service listed under two units keeps the figures
        // of the later one, and entries whose id did not read share key 0.
        for (const ServicioResumenEjecutora &s : e.servicios)
            out.insert(s.idServicio, s);
    }
    return out;
}
