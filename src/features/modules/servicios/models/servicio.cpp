#include "features/modules/servicios/models/servicio.h"

#include "core/api/api_client.h"
#include "core/api/json_readers.h"
#include "features/modules/servicios/models/servicio_json.h"

#include <QJsonArray>

using namespace servicio_json;

namespace {

const QString kServicio = QStringLiteral("Servicio");

std::optional<Decimal> optionalAmount(const QJsonValue &value)
{
    const std::optional<double> number = optionalNumber(value);
    if (!number)
        return std::nullopt;
    return Decimal::fromDouble(*number);
}

QString textOr(const QJsonValue &value, const QString &fallback)
{
    return optionalText(value).value_or(fallback);
}

std::optional<QJsonObject> optionalMap(const QJsonValue &value)
{
    if (!value.isObject())
        return std::nullopt;
    return value.toObject();
}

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

QString normalized(const std::optional<QString> &text)
{
    return text.value_or(QString()).trimmed().toLower();
}

const Decimal kUmbralDetraccion = Decimal::fromUnits(100); // 0.01

} // namespace

Servicio Servicio::fromJson(const QJsonObject &j)
{
    Servicio s;
    s.idServicio = requiredInteger(j, QStringLiteral("id_servicio"), kServicio);
    // Read, not kept: a service without its organisation is no service.
    requiredInteger(j, QStringLiteral("id_organizacion"), kServicio);
    optionalInteger(j, QStringLiteral("id_resolucion_detraccion"), kServicio);
    const QJsonValue activo = j.value(QStringLiteral("es_activo"));
    if (activo.isBool())
        s.esActivo = activo.toBool();
    else if (!activo.isUndefined() && !activo.isNull())
        throw DecodeException(QStringLiteral("Servicio ilegible: \"es_activo\" no es un valor lógico."));

    s.codigo = optionalText(j.value(QStringLiteral("codigo")));
    s.fechaServicio = optionalDate(j.value(QStringLiteral("fecha_servicio")));
    s.idCliente = optionalInteger(j, QStringLiteral("id_cliente"), kServicio);
    s.idConductor = optionalInteger(j, QStringLiteral("id_conductor"), kServicio);
    s.idVehiculo = optionalInteger(j, QStringLiteral("id_vehiculo"), kServicio);
    s.idVehiculoSecundario = optionalInteger(j, QStringLiteral("id_vehiculo_secundario"), kServicio);
    s.idFlete = optionalInteger(j, QStringLiteral("id_flete"), kServicio);
    s.idEjecutora = optionalInteger(j, QStringLiteral("id_ejecutora"), kServicio);
    s.clienteNombre = optionalText(j.value(QStringLiteral("cliente_nombre")));
    s.clienteNroDoc = optionalText(j.value(QStringLiteral("cliente_nro_doc")));
    s.conductorNombre = optionalText(j.value(QStringLiteral("conductor_nombre")));
    s.conductorDni = optionalText(j.value(QStringLiteral("conductor_dni")));
    s.licenciaConductor = optionalText(j.value(QStringLiteral("licencia_conductor")));
    s.vehiculoPlaca = optionalText(j.value(QStringLiteral("vehiculo_placa")));
    s.vehiculoConstancia = optionalText(j.value(QStringLiteral("vehiculo_constancia")));
    s.vehiculoSecundarioPlaca = optionalText(j.value(QStringLiteral("vehiculo_secundario_placa")));
    s.vehiculoSecundarioConstancia = optionalText(j.value(QStringLiteral("vehiculo_secundario_constancia")));
    s.fleteUbigeoOrigen = optionalText(j.value(QStringLiteral("flete_ubigeo_origen")));
    s.fleteUbigeoDestino = optionalText(j.value(QStringLiteral("flete_ubigeo_destino")));
    s.fleteDescripcion = optionalText(j.value(QStringLiteral("flete_descripcion")));
    s.fleteLugarOrigen = optionalText(j.value(QStringLiteral("flete_lugar_origen")));
    s.fleteLugarDestino = optionalText(j.value(QStringLiteral("flete_lugar_destino")));
    s.fleteMontoBase = optionalAmount(j.value(QStringLiteral("flete_monto_base")));
    s.fleteMoneda = optionalText(j.value(QStringLiteral("flete_moneda")));
    s.fleteTipoTarifa = optionalText(j.value(QStringLiteral("flete_tipo_tarifa")));
    s.origen = optionalText(j.value(QStringLiteral("origen")));
    s.destino = optionalText(j.value(QStringLiteral("destino")));
    s.descripcionCarga = optionalText(j.value(QStringLiteral("descripcion_carga")));
    s.observaciones = optionalText(j.value(QStringLiteral("observaciones")));
    s.docsJson = optionalMap(j.value(QStringLiteral("docs_json")));
    s.docEvidencias = optionalMapList(j.value(QStringLiteral("doc_evidencias")));
    s.numeroGuiaRemision = optionalText(j.value(QStringLiteral("numero_guia_remision")));
    s.fechaGuiaRemision = optionalDate(j.value(QStringLiteral("fecha_guia_remision")));
    s.estadoRemitente = textOr(j.value(QStringLiteral("estado_remitente")), s.estadoRemitente);
    s.modoRemitente = textOr(j.value(QStringLiteral("modo_remitente")), s.modoRemitente);
    s.numeroGuiaTransportista = optionalText(j.value(QStringLiteral("numero_guia_transportista")));
    s.fechaGuiaTransportista = optionalDate(j.value(QStringLiteral("fecha_guia_transportista")));
    s.estadoTransportista = textOr(j.value(QStringLiteral("estado_transportista")), s.estadoTransportista);
    s.modoTransportista = textOr(j.value(QStringLiteral("modo_transportista")), s.modoTransportista);
    s.pesoTicket = optionalNumber(j.value(QStringLiteral("peso_ticket")));
    s.cantidadBolsasTicket = optionalNumber(j.value(QStringLiteral("cantidad_bolsas_ticket")));
    s.pesoBrutoKg = optionalNumber(j.value(QStringLiteral("peso_bruto_kg")));
    s.pesoTaraKg = optionalNumber(j.value(QStringLiteral("peso_tara_kg")));
    s.pesoNetoKg = optionalNumber(j.value(QStringLiteral("peso_neto_kg")));
    s.numeroTicketPeso = optionalText(j.value(QStringLiteral("numero_ticket_peso")));
    s.unidadTicket = optionalText(j.value(QStringLiteral("unidad_ticket")));
    s.fechaTicketPeso = optionalDate(j.value(QStringLiteral("fecha_ticket_peso")));
    s.baseImponible = optionalAmount(j.value(QStringLiteral("base_imponible")));
    s.igv = optionalAmount(j.value(QStringLiteral("igv")));
    s.totalFactura = optionalAmount(j.value(QStringLiteral("total_factura")));
    s.detraccion = optionalAmount(j.value(QStringLiteral("detraccion")));
    s.modoDetraccion = optionalText(j.value(QStringLiteral("modo_detraccion")));
    s.idGastoDetraccion = optionalInteger(j, QStringLiteral("id_gasto_detraccion"), kServicio);
    s.idEconomicoDetraccion = optionalInteger(j, QStringLiteral("id_economico_detraccion"), kServicio);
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
    return estado.toLower() == QLatin1String("confirmado");
}

Decimal Servicio::montoDetraccionEmpresaEfectivo() const
{
    if (normalized(modoDetraccion) != QLatin1String("empresa"))
        return Decimal();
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

bool Servicio::esTransportistaEtapaCumple(const QString &estado, const QString &modo)
{
    const QString e = normalized(estado);
    if (e == QLatin1String("completo") || e == QLatin1String("no_aplica"))
        return true;
    const QString m = normalized(modo);
    return m == QLatin1String("sustituida_por_grr") || m == QLatin1String("grr_sustituta");
}

QString Servicio::estadoTransportistaEtiquetaUi() const
{
    if (esTransportistaEtapaCumple(estadoTransportista, modoTransportista))
        return QStringLiteral("completo");
    return estadoTransportista;
}
