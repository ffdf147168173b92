/*
 * Reads the data extracted from a guide, whose JSON may name the same value in several ways, and
 * gives short texts to show it. fromJson() tries the names of each value in order of preference,
 * and the carrier's guide number decides which date and related guide are read. The preview
 * methods then work on those fields alone, choosing the first that has something to show.
 */
#include "features/modules/servicios/models/guia_extracted.h"

#include "core/api/json_readers.h"
#include "core/formatting/dia_mes_anio.h"
#include "features/modules/servicios/models/servicio_json.h"

#include <QLocale>
#include <QStringList>

#include <initializer_list>

namespace {

// A blank value is passed over like an absent one: with "placa_principal" as " " and "placa" as
// "ABC-123", the result is "ABC-123". The order of the keys is therefore their priority.
std::optional<QString> firstText(const QJsonObject &j, std::initializer_list<const char *> keys)
{
    for (const char *key : keys) {
        const QString value = json::text(j.value(QLatin1String(key))).trimmed();
        if (!value.isEmpty())
            return value;
    }
    return std::nullopt;
}

// The second key only when the first is absent or null, not when it is unreadable.
std::optional<double> numberWithFallback(const QJsonObject &j, const QString &first, const QString &second)
{
    const QJsonValue value = j.value(first);
    // Qt gives undefined for a missing key and null for an explicit JSON null; both mean that no
    // value was given.
    if (value.isUndefined() || value.isNull())
        return servicio_json::optionalNumberCommaDecimal(j.value(second));
    return servicio_json::optionalNumberCommaDecimal(value);
}

} // namespace

QString guiaNumeroTexto(double value)
{
    // The shortest digits that read back as the same number, without an exponent: 12.5 stays
    // "12.5", while 25 gives "25" and gets ".0" below.
    QString text = QString::number(value, 'f', QLocale::FloatingPointShortest);
    if (!text.contains(QLatin1Char('.')))
        text += QStringLiteral(".0");
    return text;
}

namespace {

QString shortestWithFraction(double value) { return guiaNumeroTexto(value); }

// Values from firstText() are already trimmed and not blank, so this matters for fields filled in
// another way.
std::optional<QString> nonBlank(const std::optional<QString> &text)
{
    if (!text || text->trimmed().isEmpty())
        return std::nullopt;
    return text->trimmed();
}

} // namespace

GuiaExtracted GuiaExtracted::fromJson(const QJsonObject &j)
{
    GuiaExtracted g;
    g.numeroGuiaRemision = firstText(j, {"numero_guia_remision", "guia_remision"});
    g.numeroGuiaTransportista = firstText(j, {"numero_guia_transportista", "guia_transportista"});
    // A carrier's number makes this a carrier's guide, even if a shipper's number was read too.
    // Only then is the related shipper's guide looked up, so that field stays empty for a
    // shipper's guide.
    if (g.numeroGuiaTransportista) {
        g.numeroGuiaRemisionRelacionado = firstText(
            j, {"numero_guia_remitente", "numero_guia_remitente_relacionado", "numero_guia_remision_relacionado"});
        g.fechaTexto = firstText(j, {"fecha_guia_transportista", "fecha_ticket_peso"});
    } else {
        g.fechaTexto = firstText(j, {"fecha_guia_remision", "fecha_ticket_peso"});
    }
    // The text is kept beside the parsed date, so what was read can still be shown as it came.
    if (g.fechaTexto)
        g.fecha = parseDiaMesAnio(*g.fechaTexto);
    g.numeroTicketPeso = firstText(j, {"numero_ticket_peso", "numero_ticket", "ticket_numero"});
    g.pesoTicket = numberWithFallback(j, QStringLiteral("peso_ticket"), QStringLiteral("peso"));
    g.unidadTicket = firstText(j, {"unidad_ticket", "unidad_peso", "unidad"});
    // The same key may already have served as the guide's date above, when the guide had none of
    // its own.
    g.fechaTicketPeso = firstText(j, {"fecha_ticket_peso", "fecha_ticket"});
    g.remitenteRuc = firstText(j, {"remitente_ruc", "ruc_emisor", "ruc_cliente", "ruc_empresa", "ruc"});
    g.remitenteRazon = firstText(j, {"remitente_razon", "remitente_razon_social", "razon_social", "razon_social_emisor",
                                     "razon_social_cliente", "nombre_emisor", "nombre_cliente", "empresa"});
    g.destinatarioRuc = firstText(j, {"destinatario_ruc", "destinatario_nro_doc"});
    g.destinatarioRazon = firstText(j, {"destinatario_razon", "destinatario_razon_social", "destinatario_nombre"});
    g.transportistaRuc = firstText(j, {"transportista_ruc", "transportista_nro_doc"});
    g.transportistaRazon = firstText(j, {"transportista_razon", "transportista_razon_social", "transportista_nombre"});
    g.puntoPartida = firstText(j, {"punto_partida", "origen", "direccion_partida"});
    g.puntoLlegada = firstText(j, {"punto_llegada", "destino", "direccion_llegada"});
    g.materialDescripcion = firstText(j, {"material_descripcion", "material", "descripcion_material"});
    g.materialCantidad = servicio_json::optionalNumberCommaDecimal(j.value(QStringLiteral("material_cantidad")));
    g.materialUnidad = firstText(j, {"material_unidad", "unidad_material"});
    g.pesoBrutoTotal = numberWithFallback(j, QStringLiteral("peso_bruto_total"), QStringLiteral("peso_bruto"));
    // A plain "unidad" is the last choice here and for the ticket's unit, so one key can fill
    // both.
    g.pesoBrutoUnidad = firstText(j, {"peso_bruto_unidad", "unidad_peso_bruto", "peso_unidad", "unidad"});
    g.placaPrincipal = firstText(j, {"placa_principal", "placa_tracto", "placa_vehiculo", "placa"});
    g.placaSecundaria = firstText(j, {"placa_secundaria", "placa_carreta", "placa_vehiculo_secundario"});
    g.conductorNombre = firstText(j, {"conductor_nombre", "conductor", "chofer_nombre"});
    g.conductorDni = firstText(j, {"conductor_dni", "conductor_nro_doc", "dni_conductor", "dni"});
    g.conductorLicencia = firstText(j, {"conductor_licencia", "licencia_conductor", "brevete"});
    return g;
}

std::optional<QString> GuiaExtracted::numeroGuiaPrincipal() const
{
    // The shipper's number comes first; the carrier's is used only when that one is absent or
    // blank.
    if (const auto remision = nonBlank(numeroGuiaRemision))
        return remision;
    return nonBlank(numeroGuiaTransportista);
}

QString GuiaExtracted::materialOrPesoPreview() const
{
    // Quantity and unit are shown only beside a material: "Arena", 25 and "TN" give "Arena · 25.0
    // TN", and the material stands alone when both are missing. Without a material the gross
    // weight takes its place.
    if (const auto material = nonBlank(materialDescripcion)) {
        QStringList parts;
        if (materialCantidad)
            parts << shortestWithFraction(*materialCantidad);
        if (const auto unidad = nonBlank(materialUnidad))
            parts << *unidad;
        const QString joined = parts.join(QLatin1Char(' '));
        return joined.isEmpty() ? *material : *material + QStringLiteral(" · ") + joined;
    }
    if (!pesoBrutoTotal)
        return QStringLiteral("—");
    // A gross weight of 30.5 with unit "TNE" reads "PESO BRUTO: 30.5 TNE"; a blank unit leaves
    // just the number.
    QString text = QStringLiteral("PESO BRUTO: ") + shortestWithFraction(*pesoBrutoTotal);
    if (const auto unidad = nonBlank(pesoBrutoUnidad))
        text += QLatin1Char(' ') + *unidad;
    return text;
}
