/*
 * Turns a service's JSON record into a Servicio and answers questions that need several fields or
 * a tolerant reading of a state text. Decoding is one pass over the keys: a bad id or active flag
 * aborts it with DecodeException, while amounts, texts and dates fall back to none or to the
 * struct's defaults. States stay in the record as texts, and the query methods interpret them
 * again on each call, so nothing derived is cached. The carrier-stage rule sits in one static
 * check, shared by the label of a stored service and the label of a form not yet saved.
 */
#include "features/modules/servicios/models/servicio.h"

#include "core/api/api_client.h"
#include "core/api/json_readers.h"
#include "features/modules/servicios/models/servicio_json.h"

#include <QJsonArray>

namespace {

const QString kServicio = QStringLiteral("Servicio");

// None stays distinct from zero: an absent or unreadable amount gives none, and only the methods
// that compare amounts later treat it as zero.
std::optional<Decimal> optionalAmount(const QJsonValue &value)
{
    const std::optional<double> number = servicio_json::optionalNumber(value);
    if (!number)
        return std::nullopt;
    return Decimal::fromDouble(*number);
}

// Callers pass the field's own current value as the fallback, so the defaults live only in the
// struct's initialisers.
QString textOr(const QJsonValue &value, const QString &fallback)
{
    return servicio_json::optionalText(value).value_or(fallback);
}

// An empty object is kept, so {} and an absent key give different results.
std::optional<QJsonObject> optionalMap(const QJsonValue &value)
{
    if (!value.isObject())
        return std::nullopt;
    return value.toObject();
}

// None means the key held no array; an empty array gives an empty list. Elements that are not
// objects, or are empty ones, are dropped without failing: [{}, 3, {"a": 1}] yields one entry.
std::optional<QList<QJsonObject>> optionalMapList(const QJsonValue &value)
{
    if (!value.isArray())
        return std::nullopt;
    QList<QJsonObject> out;
    for (const QJsonValue &item : value.toArray()) {
        if (item.isObject() && !item.toObject().isEmpty())
            out.append(item.toObject());
    }
    return out;
}

// None and blank text both become the empty string, so comparing the result with a word simply
// fails and callers need no separate check for absence.
QString normalized(const std::optional<QString> &text)
{
    return text.value_or(QString()).trimmed().toLower();
}

// Amounts must be strictly greater than this to count, so exactly 0.01 is treated like no amount.
const Decimal kUmbralDetraccion = Decimal::fromUnits(100); // 0.01

} // namespace

Servicio Servicio::fromJson(const QJsonObject &j)
{
    // Filled locally and returned only at the end: when a reader below throws, the partly read
    // record is discarded and the caller gets none of it.
    Servicio s;
    s.idServicio = servicio_json::requiredInteger(j, QStringLiteral("id_servicio"), kServicio);
    // Read, not kept: a service without its organisation is no service.
    servicio_json::requiredInteger(j, QStringLiteral("id_organizacion"), kServicio);
    // The value is not stored, but the read still matters: something other than a number under
    // this key rejects the whole record.
    servicio_json::optionalInteger(j, QStringLiteral("id_resolucion_detraccion"), kServicio);
    // Absent or null leaves the struct's default of true. Any other kind throws instead of being
    // converted, so neither 1 nor "true" is accepted as active.
    const QJsonValue activo = j.value(QStringLiteral("es_activo"));
    if (activo.isBool())
        s.esActivo = activo.toBool();
    else if (!activo.isUndefined() && !activo.isNull())
        throw DecodeException(QStringLiteral("Servicio ilegible: \"es_activo\" no es un valor lógico."));

    s.codigo = servicio_json::optionalText(j.value(QStringLiteral("codigo")));
    s.fechaServicio = servicio_json::optionalDate(j.value(QStringLiteral("fecha_servicio")));
    s.idCliente = servicio_json::optionalInteger(j, QStringLiteral("id_cliente"), kServicio);
    s.idConductor = servicio_json::optionalInteger(j, QStringLiteral("id_conductor"), kServicio);
    s.idVehiculo = servicio_json::optionalInteger(j, QStringLiteral("id_vehiculo"), kServicio);
    s.idVehiculoSecundario = servicio_json::optionalInteger(j, QStringLiteral("id_vehiculo_secundario"), kServicio);
    s.idFlete = servicio_json::optionalInteger(j, QStringLiteral("id_flete"), kServicio);
    s.idEjecutora = servicio_json::optionalInteger(j, QStringLiteral("id_ejecutora"), kServicio);
    s.clienteNombre = servicio_json::optionalText(j.value(QStringLiteral("cliente_nombre")));
    s.clienteNroDoc = servicio_json::optionalText(j.value(QStringLiteral("cliente_nro_doc")));
    s.conductorNombre = servicio_json::optionalText(j.value(QStringLiteral("conductor_nombre")));
    s.conductorDni = servicio_json::optionalText(j.value(QStringLiteral("conductor_dni")));
    s.licenciaConductor = servicio_json::optionalText(j.value(QStringLiteral("licencia_conductor")));
    s.vehiculoPlaca = servicio_json::optionalText(j.value(QStringLiteral("vehiculo_placa")));
    s.vehiculoConstancia = servicio_json::optionalText(j.value(QStringLiteral("vehiculo_constancia")));
    s.vehiculoSecundarioPlaca = servicio_json::optionalText(j.value(QStringLiteral("vehiculo_secundario_placa")));
    s.vehiculoSecundarioConstancia = servicio_json::optionalText(j.value(QStringLiteral("vehiculo_secundario_constancia")));
    s.fleteUbigeoOrigen = servicio_json::optionalText(j.value(QStringLiteral("flete_ubigeo_origen")));
    s.fleteUbigeoDestino = servicio_json::optionalText(j.value(QStringLiteral("flete_ubigeo_destino")));
    s.fleteDescripcion = servicio_json::optionalText(j.value(QStringLiteral("flete_descripcion")));
    s.fleteLugarOrigen = servicio_json::optionalText(j.value(QStringLiteral("flete_lugar_origen")));
    s.fleteLugarDestino = servicio_json::optionalText(j.value(QStringLiteral("flete_lugar_destino")));
    s.fleteMontoBase = optionalAmount(j.value(QStringLiteral("flete_monto_base")));
    s.fleteMoneda = servicio_json::optionalText(j.value(QStringLiteral("flete_moneda")));
    s.fleteTipoTarifa = servicio_json::optionalText(j.value(QStringLiteral("flete_tipo_tarifa")));
    s.origen = servicio_json::optionalText(j.value(QStringLiteral("origen")));
    s.destino = servicio_json::optionalText(j.value(QStringLiteral("destino")));
    s.descripcionCarga = servicio_json::optionalText(j.value(QStringLiteral("descripcion_carga")));
    s.observaciones = servicio_json::optionalText(j.value(QStringLiteral("observaciones")));
    s.docsJson = optionalMap(j.value(QStringLiteral("docs_json")));
    s.docEvidencias = optionalMapList(j.value(QStringLiteral("doc_evidencias")));
    s.numeroGuiaRemision = servicio_json::optionalText(j.value(QStringLiteral("numero_guia_remision")));
    s.fechaGuiaRemision = servicio_json::optionalDate(j.value(QStringLiteral("fecha_guia_remision")));
    // At this point the field still holds its initial "pendiente", which is what an absent state
    // becomes. The other textOr calls work the same way, so each must read its field before
    // anything else assigns it.
    s.estadoRemitente = textOr(j.value(QStringLiteral("estado_remitente")), s.estadoRemitente);
    s.modoRemitente = textOr(j.value(QStringLiteral("modo_remitente")), s.modoRemitente);
    s.numeroGuiaTransportista = servicio_json::optionalText(j.value(QStringLiteral("numero_guia_transportista")));
    s.fechaGuiaTransportista = servicio_json::optionalDate(j.value(QStringLiteral("fecha_guia_transportista")));
    s.estadoTransportista = textOr(j.value(QStringLiteral("estado_transportista")), s.estadoTransportista);
    s.modoTransportista = textOr(j.value(QStringLiteral("modo_transportista")), s.modoTransportista);
    s.pesoTicket = servicio_json::optionalNumber(j.value(QStringLiteral("peso_ticket")));
    s.cantidadBolsasTicket = servicio_json::optionalNumber(j.value(QStringLiteral("cantidad_bolsas_ticket")));
    s.pesoBrutoKg = servicio_json::optionalNumber(j.value(QStringLiteral("peso_bruto_kg")));
    s.pesoTaraKg = servicio_json::optionalNumber(j.value(QStringLiteral("peso_tara_kg")));
    s.pesoNetoKg = servicio_json::optionalNumber(j.value(QStringLiteral("peso_neto_kg")));
    s.numeroTicketPeso = servicio_json::optionalText(j.value(QStringLiteral("numero_ticket_peso")));
    s.unidadTicket = servicio_json::optionalText(j.value(QStringLiteral("unidad_ticket")));
    s.fechaTicketPeso = servicio_json::optionalDate(j.value(QStringLiteral("fecha_ticket_peso")));
    s.baseImponible = optionalAmount(j.value(QStringLiteral("base_imponible")));
    s.igv = optionalAmount(j.value(QStringLiteral("igv")));
    s.totalFactura = optionalAmount(j.value(QStringLiteral("total_factura")));
    s.detraccion = optionalAmount(j.value(QStringLiteral("detraccion")));
    s.modoDetraccion = servicio_json::optionalText(j.value(QStringLiteral("modo_detraccion")));
    s.idGastoDetraccion = servicio_json::optionalInteger(j, QStringLiteral("id_gasto_detraccion"), kServicio);
    s.idEconomicoDetraccion = servicio_json::optionalInteger(j, QStringLiteral("id_economico_detraccion"), kServicio);
    s.requiereResolucionDetraccion = json::isTrue(j.value(QStringLiteral("requiere_resolucion_detraccion")));
    s.montoGastoDetraccionEmpresa = optionalAmount(j.value(QStringLiteral("monto_gasto_detraccion_empresa")));
    s.estadoTicketPeso = textOr(j.value(QStringLiteral("estado_ticket_peso")), s.estadoTicketPeso);
    s.modoTicket = textOr(j.value(QStringLiteral("modo_ticket")), s.modoTicket);
    s.estadoServicioOperativo = textOr(j.value(QStringLiteral("estado_servicio_operativo")), s.estadoServicioOperativo);
    s.estado = textOr(j.value(QStringLiteral("estado")), s.estado);
    s.estadoGastosRecurrentes = textOr(j.value(QStringLiteral("estado_gastos_recurrentes")), s.estadoGastosRecurrentes);
    s.montoRecurrenteProgramado = optionalAmount(j.value(QStringLiteral("monto_recurrente_programado")));
    return s;
}

bool Servicio::cerradoOperativo() const
{
    // Surrounding spaces matter here: "CONFIRMADO" matches but "confirmado " does not, whereas
    // gastosRecurrentesConfirmado accepts both.
    return estado.toLower() == QLatin1String("confirmado");
}

// Zero means the company bears nothing, whether the mode is another one, is missing, or neither
// amount passes the threshold. With mode " Empresa ", a detraction of 0.01 and a company expense
// of 40.00, the first amount fails the strict comparison and the result is 40.00.
Decimal Servicio::montoDetraccionEmpresaEfectivo() const
{
    if (normalized(modoDetraccion) != QLatin1String("empresa"))
        return Decimal();
    // The detraction takes precedence: the expense amount is looked at only when this one is
    // missing or too small, and the two are never added.
    const Decimal d = detraccion.value_or(Decimal());
    if (d > kUmbralDetraccion)
        return d;
    const Decimal m = montoGastoDetraccionEmpresa.value_or(Decimal());
    if (m > kUmbralDetraccion)
        return m;
    return Decimal();
}

bool Servicio::gastosRecurrentesConfirmado() const
{
    return normalized(estadoGastosRecurrentes) == QLatin1String("confirmado");
}

bool Servicio::gastosRecurrentesMostrarVerde() const
{
    if (gastosRecurrentesConfirmado())
        return true;
    return montoRecurrenteProgramado.value_or(Decimal()) > Decimal();
}

ServicioEtapaEstado Servicio::estadoEtapa(ServicioEtapa etapa) const
{
    switch (etapa) {
    case ServicioEtapa::remitente: return ServicioEtapaEstado::desdeWire(estadoRemitente);
    case ServicioEtapa::transportista: return ServicioEtapaEstado::desdeWire(estadoTransportista);
    // The ticket case leaves the switch so that the function ends in a return on every path.
    // Without a default label, compilers can still warn when a new stage is not handled.
    case ServicioEtapa::ticket: break;
    }
    return ServicioEtapaEstado::desdeWire(estadoTicketPeso);
}

// The state is compared by value, not by text, so " COMPLETO " read from the wire counts. The mode
// is consulted only when the state does not settle it: "pendiente" with mode "GRR_sustituta" is
// fulfilled, "pendiente" with "manual" is not.
bool Servicio::esTransportistaEtapaCumple(const ServicioEtapaEstado &estado, const QString &modo)
{
    if (estado == ServicioEtapaEstado::completo || estado == ServicioEtapaEstado::noAplica)
        return true;
    const QString m = normalized(modo);
    return m == QLatin1String("sustituida_por_grr") || m == QLatin1String("grr_sustituta");
}

// Parses the stored text first, so both overloads follow the same rule.
bool Servicio::esTransportistaEtapaCumple(const QString &estado, const QString &modo)
{
    return esTransportistaEtapaCumple(ServicioEtapaEstado::desdeWire(estado), modo);
}

bool Servicio::ticketRegistrado() const
{
    // Weight, bag count and date are tested for presence, not for size: a recorded weight of 0
    // already makes the ticket registered.
    if (!normalized(numeroTicketPeso).isEmpty() || fechaTicketPeso || pesoTicket || cantidadBolsasTicket)
        return true;
    const ServicioEtapaEstado e = estadoEtapa(ServicioEtapa::ticket);
    // The blank test is needed because a blank state parses as `otro`, which differs from
    // `pendiente` and would otherwise count as registered. An unknown non-blank text does count.
    return !e.vacio() && e != ServicioEtapaEstado::pendiente;
}

// The label can differ from the stored state: "no_aplica" is shown as "completo", and so is
// "pendiente" when the mode says the guide was replaced. Use the field itself, not this label, for
// anything that depends on the real state.
QString Servicio::estadoTransportistaEtiquetaUi() const
{
    if (esTransportistaEtapaCumple(estadoTransportista, modoTransportista))
        return QStringLiteral("completo");
    return estadoTransportista;
}

// A null `guardado` means the service is not stored yet; otherwise `estadoFormulario` is ignored
// entirely.
QString Servicio::etiquetaTransportistaUi(const Servicio *guardado, const QString &estadoFormulario)
{
    if (guardado)
        return guardado->estadoTransportistaEtiquetaUi();
    // The empty mode matches no replacement mode, so only the form's state can make the stage
    // fulfilled.
    if (esTransportistaEtapaCumple(estadoFormulario, QString()))
        return QStringLiteral("completo");
    return estadoFormulario;
}
