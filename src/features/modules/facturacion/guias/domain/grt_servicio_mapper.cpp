/*
 * Builds one waiting-trip item from a service and the payload of its shipper's guide. The known
 * fields are written first, each choosing between the two sources; then the guide's remaining keys
 * are copied, the consignee is normalised, defaults are set and nulls are removed. The case is
 * evaluated last, from the finished map. The order of these steps matters, because a null written
 * early still holds its key and keeps the guide's value for that key from being copied.
 */
#include "features/modules/facturacion/guias/domain/grt_servicio_mapper.h"

#include "features/modules/servicios/domain/servicios_unidad_peso.h"
#include "features/modules/servicios/models/servicio.h"

#include <QDate>
#include <QJsonValue>

namespace {
namespace mapper_grt {

// No value becomes a JSON null and not a missing key, so the key holds its place until the nulls
// are removed at the end.
QJsonValue deTexto(const std::optional<QString> &t)
{
    return t ? QJsonValue(*t) : QJsonValue(QJsonValue::Null);
}

QJsonValue deNumero(const std::optional<double> &n)
{
    return n ? QJsonValue(*n) : QJsonValue(QJsonValue::Null);
}

QJsonValue deId(const std::optional<qint64> &n)
{
    return n ? QJsonValue(*n) : QJsonValue(QJsonValue::Null);
}

std::optional<QString> fmtDate(const std::optional<QDate> &d)
{
    // An invalid date counts as none. 5 March 2024 gives "2024-03-05", zero-padded.
    if (!d || !d->isValid())
        return std::nullopt;
    return QStringLiteral("%1-%2-%3")
        .arg(d->year(), 4, 10, QLatin1Char('0'))
        .arg(d->month(), 2, 10, QLatin1Char('0'))
        .arg(d->day(), 2, 10, QLatin1Char('0'));
}

// The order of the arguments is the priority. A blank text counts as absent, and the winner comes
// back trimmed.
std::optional<QString> firstNonEmpty(std::initializer_list<std::optional<QString>> candidatos)
{
    for (const std::optional<QString> &c : candidatos) {
        if (c && !c->trimmed().isEmpty())
            return c->trimmed();
    }
    return std::nullopt;
}

bool presente(const QJsonValue &v)
{
    return !v.isNull() && !v.isUndefined();
}

// The ticket's unit as SUNAT writes it; the unit reader and the kilogram
// conversion agree on it (anything but kilograms is tonnes).
QString codigoUnidadTicket(const QString &unidad)
{
    return servicio_peso::unidadFormulario(unidad) == QLatin1String("KG") ? QStringLiteral("KGM")
                                                                          : QStringLiteral("TNE");
}

} // namespace mapper_grt
} // namespace

GrtPendienteItem grtPendienteFromServicio(const Servicio &s)
{
    using namespace mapper_grt;
    // Without evidences the payload is empty, so every lookup in it below gives no value and the
    // trip's own data stand alone.
    const QJsonObject grr = s.docEvidencias ? GrtMapHelpers::payloadGuiaRemitente(*s.docEvidencias) : QJsonObject();
    const auto grrTexto = [&grr](const char *clave) { return guia_datos::texto(grr.value(QLatin1String(clave))); };

    GuiaDatosPlanos d;
    // GuiaDatosPlanos keeps the order of first writing, so the order of these calls is the key
    // order of the item's data.
    const auto put = [&d](const char *clave, const QJsonValue &v) { d.insert(QLatin1String(clave), v); };
    put("id_servicio", QJsonValue(s.idServicio));
    put("codigo_expediente", deTexto(s.codigo));
    put("fecha_servicio", deTexto(fmtDate(s.fechaServicio)));
    put("numero_guia_remision", deTexto(s.numeroGuiaRemision));
    // Written only when the trip has the date. Otherwise the key stays free and the copy loop
    // below can take the guide's own `fecha_guia_remision`.
    if (const auto fechaGrr = fmtDate(s.fechaGuiaRemision))
        put("fecha_guia_remision", *fechaGrr);
    put("fecha_traslado", deTexto(s.fechaGuiaRemision ? fmtDate(s.fechaGuiaRemision) : fmtDate(s.fechaServicio)));
    put("origen", deTexto(s.origen));
    put("destino", deTexto(s.destino));
    put("punto_partida", deTexto(firstNonEmpty({s.origen, s.fleteLugarOrigen, grrTexto("punto_partida")})));
    put("punto_llegada", deTexto(firstNonEmpty({s.destino, s.fleteLugarDestino, grrTexto("punto_llegada")})));
    put("partida_ubigeo", deTexto(firstNonEmpty({s.fleteUbigeoOrigen, grrTexto("partida_ubigeo")})));
    put("llegada_ubigeo", deTexto(firstNonEmpty({s.fleteUbigeoDestino, grrTexto("llegada_ubigeo")})));
    put("descripcion_carga", deTexto(s.descripcionCarga));
    put("observaciones", deTexto(s.observaciones));
    put("placa_principal", deTexto(firstNonEmpty({s.vehiculoPlaca, grrTexto("placa_principal")})));
    put("placa_secundaria", deTexto(firstNonEmpty({s.vehiculoSecundarioPlaca, grrTexto("placa_secundaria")})));
    put("vehiculo_constancia", deTexto(firstNonEmpty({s.vehiculoConstancia, grrTexto("vehiculo_tuce")})));
    put("vehiculo_secundario_constancia",
        deTexto(firstNonEmpty({s.vehiculoSecundarioConstancia, grrTexto("vehiculo_secundario_tuce")})));
    put("conductor_nombre", deTexto(firstNonEmpty({s.conductorNombre, grrTexto("conductor_nombre")})));
    put("dni_conductor", deTexto(firstNonEmpty({s.conductorDni, grrTexto("dni_conductor")})));
    put("licencia_conductor", deTexto(firstNonEmpty({s.licenciaConductor, grrTexto("licencia_conductor")})));
    // The order is reversed for the shipper: the guide's name and RUC win, and the trip's client
    // stands in only when the guide gives none.
    put("remitente_razon_social", deTexto(firstNonEmpty({grrTexto("remitente_razon_social"), s.clienteNombre})));
    put("remitente_ruc", deTexto(firstNonEmpty({grrTexto("remitente_ruc"), s.clienteNroDoc})));
    put("cliente_nro_doc", deTexto(s.clienteNroDoc));
    put("cliente_nombre", deTexto(s.clienteNombre));
    // The trip has no consignee of its own, so both fields come from the guide's aliases. A null
    // left here can still be filled by normalizarDestinatarioEn() from a nested map.
    put("destinatario_razon_social",
        deTexto(firstNonEmpty({grrTexto("destinatario_razon_social"), grrTexto("destinatario_razon"),
                               grrTexto("destinatario_nombre"), grrTexto("destinatarioRazonSocial")})));
    put("destinatario_ruc", deTexto(firstNonEmpty({grrTexto("destinatario_ruc"), grrTexto("destinatario_nro_doc"),
                                                   grrTexto("destinatario_num_doc"), grrTexto("destinatarioRuc")})));
    const QJsonValue materialGrr = grr.value(QLatin1String("material_descripcion"));
    // Tests presence, not blankness, and keeps the JSON value as it is: an empty description in
    // the guide still wins over the trip's.
    put("material_descripcion", presente(materialGrr) ? materialGrr : deTexto(s.descripcionCarga));
    put("material_cantidad", grr.value(QLatin1String("material_cantidad")));
    put("material_unidad", grr.value(QLatin1String("material_unidad")));

    // Each weight keeps the unit it was measured in: the service's `_kg`
    // fields are kilograms, the ticket's weight is in the ticket's unit.
    const QString unidadTicket = s.unidadTicket.value_or(QString());
    // Without a weighed ticket the net kilograms are converted to the ticket's unit, so
    // `unidad_ticket` fits either source: 12500 kg net on a ticket in tonnes becomes 12.5 with
    // "TNE".
    const std::optional<double> pesoTicket =
        s.pesoTicket ? s.pesoTicket : servicio_peso::pesoKgAUnidadTicket(s.pesoNetoKg, unidadTicket);
    put("peso_ticket", deNumero(pesoTicket));
    put("unidad_ticket", pesoTicket ? QJsonValue(codigoUnidadTicket(unidadTicket)) : QJsonValue(QJsonValue::Null));
    const QJsonValue brutoGrr = grr.value(QLatin1String("peso_bruto_total"));
    const QJsonValue unidadGrr = grr.value(QLatin1String("peso_bruto_unidad"));
    put("peso_bruto_total", s.pesoBrutoKg ? QJsonValue(*s.pesoBrutoKg) : brutoGrr);
    // The branches follow the source of the gross weight. The ticket's unit is written even though
    // no gross weight is, because GrtSunatPayload::build() reads `peso_bruto_unidad` when
    // `und_peso_total` is missing; a `peso_ticket` of 12.5 then still goes out in tonnes.
    if (s.pesoBrutoKg)
        put("peso_bruto_unidad", QStringLiteral("KGM"));
    else if (presente(brutoGrr))
        put("peso_bruto_unidad", unidadGrr);
    else if (pesoTicket)
        put("peso_bruto_unidad", codigoUnidadTicket(unidadTicket));
    else
        put("peso_bruto_unidad", unidadGrr);
    // Weight and unit are written as a pair or not at all. A gross of 15000 gives 15000 "KGM";
    // with no gross, a ticket of 12.5 tonnes gives 12.5 "TNE". A gross of 0 does not fall back to
    // the ticket.
    if (s.pesoBrutoKg && *s.pesoBrutoKg > 0) {
        put("peso_total", *s.pesoBrutoKg);
        put("und_peso_total", QStringLiteral("KGM"));
    } else if (!s.pesoBrutoKg && s.pesoTicket && *s.pesoTicket > 0) {
        put("peso_total", *s.pesoTicket);
        put("und_peso_total", codigoUnidadTicket(unidadTicket));
    }
    put("id_ejecutora", deId(s.idEjecutora));
    put("id_conductor", deId(s.idConductor));
    put("id_vehiculo", deId(s.idVehiculo));
    put("id_vehiculo_secundario", deId(s.idVehiculoSecundario));

    for (auto it = grr.begin(); it != grr.end(); ++it) {
        // A null put above counts as present. A trip without `origen` thus ends without that key
        // even when the guide carries one.
        if (!d.contains(it.key()))
            d.insert(it.key(), it.value());
    }
    // Must follow the copy loop, which is what brings in the guide's nested consignee maps.
    GrtMapHelpers::normalizarDestinatarioEn(d);
    // A null left by the shipper's guide counts as absent too.
    if (!presente(d.value(QStringLiteral("mod_traslado"))))
        put("mod_traslado", QStringLiteral("02"));
    if (!presente(d.value(QStringLiteral("pagador_flete_tipo"))))
        put("pagador_flete_tipo", QStringLiteral("remitente"));
    // Walks a copy of the key list, since remove() changes the list inside `d` during the loop.
    const QStringList claves = d.claves();
    for (const QString &clave : claves) {
        if (d.value(clave).isNull())
            d.remove(clave);
    }

    const QString id = QString::number(s.idServicio);
    const QString codigo = s.codigo.value_or(QString()).trimmed();
    // Has to run before `d` is moved into the item, and after the nulls are gone so that the case
    // is judged on the data the item really carries.
    GrtCasoEvaluacion evaluacion = GrtCasoEvaluacion::evaluar(d.mapa());
    return GrtPendienteItem{id, codigo.isEmpty() ? QStringLiteral("SRV-") + id : codigo, std::move(d),
                            std::move(evaluacion)};
}
