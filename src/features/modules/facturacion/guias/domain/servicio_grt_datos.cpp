/*
 * Builds the flat key-value data of a carrier guide from a service. datosGrtDesdeServicioActual
 * picks one base, the service as last read or the form's own fields, and mergeGrtDatosNoVacios
 * then fills its gaps from at most one second source. The consignee is normalised after the merge,
 * so that values the merge brought in are covered too. The form path and the merge share one test
 * for blank, enBlanco, and weight units only follow their weight.
 */
#include "features/modules/facturacion/guias/domain/servicio_grt_datos.h"

#include "features/modules/facturacion/guias/domain/grt_servicio_mapper.h"
#include "features/modules/servicios/domain/servicios_guia_extraida.h"
#include "features/modules/servicios/forms/servicio_form.h"

#include <QDate>
#include <QJsonValue>

#include <utility>

namespace servicio_grt_datos {
namespace {

// Only null, undefined and whitespace text are blank: a 0, a false or an empty array counts as
// filled, so a merge keeps it.
bool enBlanco(const QJsonValue &v)
{
    return v.isNull() || v.isUndefined() || (v.isString() && v.toString().trimmed().isEmpty());
}

// Pads each part with zeros, so 5 March 2024 gives "2024-03-05". A missing or invalid date gives
// null, which `put` then leaves out.
QJsonValue textoDeFecha(const std::optional<QDate> &d)
{
    if (!d || !d->isValid())
        return QJsonValue(QJsonValue::Null);
    return QStringLiteral("%1-%2-%3")
        .arg(d->year(), 4, 10, QLatin1Char('0'))
        .arg(d->month(), 2, 10, QLatin1Char('0'))
        .arg(d->day(), 2, 10, QLatin1Char('0'));
}

QJsonValue deId(const std::optional<qint64> &id)
{
    return id ? QJsonValue(*id) : QJsonValue(QJsonValue::Null);
}

// The weights that carry a unit under a key of their own.
constexpr std::pair<const char *, const char *> kPesosConUnidad[] = {
    {"peso_bruto_total", "peso_bruto_unidad"}, {"peso_ticket", "unidad_ticket"}, {"peso_total", "und_peso_total"}};

// Returns a literal of the table, so the pointer stays valid; null means the key is not a paired
// weight.
const char *unidadDelPeso(const QString &clave)
{
    for (const auto &[peso, unidad] : kPesosConUnidad)
        if (clave == QLatin1String(peso))
            return unidad;
    return nullptr;
}

bool unidadDePeso(const QString &clave)
{
    for (const auto &par : kPesosConUnidad)
        if (clave == QLatin1String(par.second))
            return true;
    return false;
}

// A new service's data from the form alone, nothing blank kept.
GuiaDatosPlanos datosDelFormulario(const ServicioForm &f)
{
    GuiaDatosPlanos d;
    // An absent id, date or text leaves no key at all, which the later merge sees as a gap to
    // fill.
    const auto put = [&d](const char *clave, const QJsonValue &v) {
        if (!enBlanco(v))
            d.insert(QLatin1String(clave), v);
    };
    const auto texto = [](const ServicioTextController &c) { return QJsonValue(c.text().trimmed()); };
    put("id_servicio", deId(f.idServicio()));
    put("codigo_expediente", texto(f.codigo()));
    put("numero_guia_remision", texto(f.numeroGuiaRemision()));
    put("fecha_guia_remision", textoDeFecha(f.fechaGuiaRemision()));
    put("fecha_traslado", textoDeFecha(f.fechaGuiaRemision() ? f.fechaGuiaRemision() : f.fechaServicio()));
    put("origen", texto(f.origen()));
    put("punto_partida", texto(f.origen()));
    put("destino", texto(f.destino()));
    put("punto_llegada", texto(f.destino()));
    put("descripcion_carga", texto(f.descripcionCarga()));
    put("id_cliente", deId(f.idCliente()));
    put("id_conductor", deId(f.idConductor()));
    put("id_vehiculo", deId(f.idVehiculo()));
    put("id_vehiculo_secundario", deId(f.idVehiculoSecundario()));
    put("id_ejecutora", deId(f.idEjecutora()));
    put("fecha_servicio", textoDeFecha(f.fechaServicio()));
    return d;
}

} // namespace

void mergeGrtDatosNoVacios(GuiaDatosPlanos &destino, const QJsonObject &fuente)
{
    for (auto it = fuente.begin(); it != fuente.end(); ++it) {
        // With a target weight of 500 and no unit, taking a source unit of tonnes would turn 500
        // kg into 500 t.
        if (unidadDePeso(it.key()))
            continue;
        if (enBlanco(it.value()))
            continue;
        if (!enBlanco(destino.value(it.key())))
            continue;
        destino.insert(it.key(), it.value());
        // The weight brings its own unit, or none (kilograms): the target's
        // unit belonged to a weight it did not have.
        if (const char *unidad = unidadDelPeso(it.key())) {
            // Looked up in the source directly, so the pair moves together whatever the order of
            // the keys.
            const QJsonValue u = fuente.value(QLatin1String(unidad));
            if (enBlanco(u))
                destino.remove(QLatin1String(unidad));
            else
                destino.insert(QLatin1String(unidad), u);
        }
    }
}

GuiaDatosPlanos datosGrtDesdeServicioActual(const ServicioForm &form, const std::optional<Servicio> &servicio,
                                            const std::optional<GuiaExtracted> &remitenteExtraido)
{
    GuiaDatosPlanos datos = servicio ? grtPendienteFromServicio(*servicio).datos : datosDelFormulario(form);
    // A held extraction wins even when it has few values: the stored evidence is not read as well.
    if (remitenteExtraido)
        mergeGrtDatosNoVacios(datos, ServicioSheetAutofill::mapExtraidosFromGuia(*remitenteExtraido));
    else if (servicio && servicio->docEvidencias)
        mergeGrtDatosNoVacios(datos, GrtMapHelpers::payloadGuiaRemitente(*servicio->docEvidencias));
    GrtMapHelpers::normalizarDestinatarioEn(datos);
    return datos;
}

} // namespace servicio_grt_datos
