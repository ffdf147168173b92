/*
 * Turns the typed inputs of the service's writes into what is sent: creations become a
 * ServicioNuevo, while updates, patches and virtual documents become a QJsonObject. What separates
 * the builders is how they treat a missing value, which is either left out or written as null.
 * Small helpers carry that choice: textoONulo maps blank text to null, textoSiHay maps it to no
 * value, and the poner helpers insert a key only when its optional is set. The builders depend on
 * their input alone and share no state.
 */
#include "features/modules/servicios/models/servicio_inputs.h"

#include <QJsonValue>

namespace {

QJsonValue textoONulo(const QString &text)
{
    const QString t = text.trimmed();
    return t.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(t);
}

// Counterpart of textoONulo for places where blank must not clear anything: "  " gives no value, "
// abc " gives "abc".
std::optional<QString> textoSiHay(const QString &text)
{
    const QString t = text.trimmed();
    return t.isEmpty() ? std::nullopt : std::optional<QString>(t);
}

// Keeps three cases apart: no value adds no key, a blank value adds the key with null, other text
// goes in trimmed. A caller that wants a field cleared therefore passes an empty string, not
// nullopt.
void ponerTexto(QJsonObject &body, const char *key, const std::optional<QString> &value)
{
    if (value)
        body.insert(QLatin1String(key), textoONulo(*value));
}

void ponerFecha(QJsonObject &body, const char *key, const std::optional<QDate> &value)
{
    if (value)
        body.insert(QLatin1String(key), servicioFechaPayload(*value));
}

void ponerId(QJsonObject &body, const char *key, const std::optional<qint64> &value)
{
    if (value)
        body.insert(QLatin1String(key), *value);
}

void ponerNumero(QJsonObject &body, const char *key, const std::optional<double> &value)
{
    if (value)
        body.insert(QLatin1String(key), *value);
}

} // namespace

QString servicioFechaPayload(const QDate &date)
{
    // Zero padding fixes the widths at 4, 2 and 2, so 5 March 2024 gives "2024-03-05" and not
    // "2024-3-5".
    return QStringLiteral("%1-%2-%3")
        .arg(date.year(), 4, 10, QLatin1Char('0'))
        .arg(date.month(), 2, 10, QLatin1Char('0'))
        .arg(date.day(), 2, 10, QLatin1Char('0'));
}

ServicioNuevo servicioNuevoDe(const ServicioGeneralInput &in)
{
    ServicioNuevo n;
    n.codigo = in.codigo;
    if (in.fechaServicio)
        n.fechaServicio = servicioFechaPayload(*in.fechaServicio);
    n.idCliente = in.idCliente;
    n.idConductor = in.idConductor;
    n.idVehiculo = in.idVehiculo;
    n.idVehiculoSecundario = in.idVehiculoSecundario;
    n.idFlete = in.idFlete;
    n.idEjecutora = in.idEjecutora;
    // The cargo is nested under the route: with conRuta false, conDescripcionCarga has no effect
    // and all three texts stay unset.
    if (in.conRuta) {
        n.origen = textoSiHay(in.origen);
        n.destino = textoSiHay(in.destino);
        if (in.conDescripcionCarga)
            n.descripcionCarga = textoSiHay(in.descripcionCarga);
    }
    n.observaciones = textoSiHay(in.observaciones);
    return n;
}

// codigo and the date are the exceptions in this whole update: unset, they are left out, whereas
// an unset link is written as null.
QJsonObject servicioActualizacionJson(const ServicioGeneralInput &in)
{
    QJsonObject body;
    if (in.codigo)
        body.insert(QStringLiteral("codigo"), *in.codigo);
    ponerFecha(body, "fecha_servicio", in.fechaServicio);
    // Unlike ponerId, this writes the key even without a value, so removing a link in the form
    // reaches the body as null.
    const auto id = [&body](const char *key, const std::optional<qint64> &value) {
        body.insert(QLatin1String(key), value ? QJsonValue(*value) : QJsonValue(QJsonValue::Null));
    };
    id("id_cliente", in.idCliente);
    id("id_conductor", in.idConductor);
    id("id_vehiculo", in.idVehiculo);
    id("id_vehiculo_secundario", in.idVehiculoSecundario);
    id("id_flete", in.idFlete);
    id("id_ejecutora", in.idEjecutora);
    // Skipping the keys differs from sending blanks: with conRuta true, an empty origin goes out
    // as null.
    if (in.conRuta) {
        body.insert(QStringLiteral("origen"), textoONulo(in.origen));
        body.insert(QStringLiteral("destino"), textoONulo(in.destino));
        if (in.conDescripcionCarga)
            body.insert(QStringLiteral("descripcion_carga"), textoONulo(in.descripcionCarga));
    }
    body.insert(QStringLiteral("observaciones"), textoONulo(in.observaciones));
    return body;
}

// Fills only what the guide's panel can choose; codigo, driver, vehicles, route and remarks keep
// the empty optionals of a new ServicioNuevo.
ServicioNuevo servicioNuevoDe(const ServicioSeleccionGuia &in)
{
    ServicioNuevo n;
    if (in.fechaServicio)
        n.fechaServicio = servicioFechaPayload(*in.fechaServicio);
    n.idCliente = in.idCliente;
    n.idFlete = in.idFlete;
    n.idEjecutora = in.idEjecutora;
    n.descripcionCarga = textoSiHay(in.descripcionCarga);
    return n;
}

QJsonObject servicioSeleccionGuiaJson(const ServicioSeleccionGuia &in)
{
    QJsonObject body;
    ponerFecha(body, "fecha_servicio", in.fechaServicio);
    ponerId(body, "id_cliente", in.idCliente);
    ponerId(body, "id_flete", in.idFlete);
    ponerId(body, "id_ejecutora", in.idEjecutora);
    // ponerTexto would turn a blank cargo into null, so the key is inserted only after textoSiHay
    // has found text.
    if (const std::optional<QString> carga = textoSiHay(in.descripcionCarga))
        body.insert(QStringLiteral("descripcion_carga"), *carga);
    return body;
}

QJsonObject servicioRemitentePatchJson(const ServicioRemitentePatch &p)
{
    QJsonObject body;
    ponerTexto(body, "modo_remitente", p.modoRemitente);
    ponerTexto(body, "numero_guia_remision", p.numeroGuiaRemision);
    ponerFecha(body, "fecha_guia_remision", p.fechaGuiaRemision);
    ponerTexto(body, "origen", p.origen);
    ponerTexto(body, "destino", p.destino);
    ponerTexto(body, "descripcion_carga", p.descripcionCarga);
    return body;
}

QJsonObject servicioTransportistaPatchJson(const ServicioTransportistaPatch &p)
{
    QJsonObject body;
    if (p.estadoTransportista)
        body.insert(QStringLiteral("estado_transportista"), textoONulo(p.estadoTransportista->wire()));
    ponerTexto(body, "numero_guia_transportista", p.numeroGuiaTransportista);
    ponerTexto(body, "modo_transportista", p.modoTransportista);
    ponerFecha(body, "fecha_guia_transportista", p.fechaGuiaTransportista);
    return body;
}

bool ServicioTicketPesoPatch::isEmpty() const
{
    // Compares with a default-built patch through the defaulted operator==, so a field added to
    // the struct counts here without further work. A patch holding a blank text is not empty,
    // since it still sends a null.
    return *this == ServicioTicketPesoPatch();
}

QJsonObject servicioTicketPesoPatchJson(const ServicioTicketPesoPatch &p)
{
    QJsonObject body;
    ponerNumero(body, "cantidad_bolsas_ticket", p.cantidadBolsasTicket);
    ponerTexto(body, "numero_ticket_peso", p.numeroTicketPeso);
    ponerNumero(body, "peso_ticket", p.pesoTicket);
    ponerNumero(body, "peso_neto_kg", p.pesoNetoKg);
    ponerNumero(body, "peso_bruto_kg", p.pesoBrutoKg);
    ponerNumero(body, "peso_tara_kg", p.pesoTaraKg);
    ponerFecha(body, "fecha_ticket_peso", p.fechaTicketPeso);
    ponerTexto(body, "unidad_ticket", p.unidadTicket);
    return body;
}

QJsonObject servicioGuiaVirtualJson(const ServicioGuiaVirtualInput &in, ServicioGuia guia)
{
    QJsonObject body;
    ponerFecha(body, guia == ServicioGuia::remitente ? "fecha_guia_remision" : "fecha_guia_transportista",
               in.fechaGuia);
    // A third rule for ids: ponerId would let a 0 through and the update's lambda would write
    // null, but here both none and 0 leave the key out.
    const auto id = [&body](const char *key, const std::optional<qint64> &value) {
        if (value && *value > 0)
            body.insert(QLatin1String(key), *value);
    };
    id("id_cliente", in.idCliente);
    id("id_conductor", in.idConductor);
    id("id_vehiculo", in.idVehiculo);
    id("id_vehiculo_secundario", in.idVehiculoSecundario);
    id("id_flete", in.idFlete);
    id("id_ejecutora", in.idEjecutora);
    // Bypasses ponerTexto, which would trim the text and make a blank null; a set but empty origin
    // goes out as "".
    if (in.origen)
        body.insert(QStringLiteral("origen"), *in.origen);
    if (in.destino)
        body.insert(QStringLiteral("destino"), *in.destino);
    if (const std::optional<QString> carga = textoSiHay(in.descripcionCarga))
        body.insert(QStringLiteral("descripcion_carga"), *carga);
    return body;
}

QJsonObject servicioTicketVirtualJson(const ServicioTicketVirtualInput &in)
{
    QJsonObject body;
    // The date and the unit are not optional in the input, so these two keys are in the body
    // whatever else is missing.
    body.insert(QStringLiteral("fecha_ticket_peso"), servicioFechaPayload(in.fechaTicketPeso));
    body.insert(QStringLiteral("unidad_ticket"), in.unidadTicket);
    ponerNumero(body, "peso_ticket", in.pesoTicket);
    ponerNumero(body, "cantidad_bolsas_ticket", in.cantidadBolsasTicket);
    ponerNumero(body, "peso_bruto_kg", in.pesoBrutoKg);
    ponerNumero(body, "peso_tara_kg", in.pesoTaraKg);
    return body;
}
