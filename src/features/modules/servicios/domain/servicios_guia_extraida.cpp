/*
 * Flattens an extracted guide into a JSON object with fixed snake_case keys. The guide numbers are
 * trimmed first, and whether each is blank decides which numbers, dates and flags are filled. Most
 * keys then go through putIfMissing, which leaves an earlier real value alone, so the order of the
 * writes decides which source wins. Missing fields are stored as null instead of being dropped.
 */
#include "features/modules/servicios/domain/servicios_guia_extraida.h"

#include <QJsonValue>

namespace ServicioSheetAutofill {

namespace {

// A missing value becomes an explicit null, so its key still appears in the object.
QJsonValue afOpt(const std::optional<QString> &v) { return v ? QJsonValue(*v) : QJsonValue(QJsonValue::Null); }
QJsonValue afOpt(const std::optional<double> &v) { return v ? QJsonValue(*v) : QJsonValue(QJsonValue::Null); }

QString afTrim(const std::optional<QString> &v) { return v ? v->trimmed() : QString(); }

// Tells whether a key already carries something worth keeping. Absent, null and blank text do not
// count, but false and 0 do, so a flag or quantity once written is not replaced.
bool afHoldsValue(const QJsonObject &map, const QString &key)
{
    const QJsonValue v = map.value(key);
    if (v.isUndefined() || v.isNull())
        return false;
    if (v.isString())
        return !v.toString().trimmed().isEmpty();
    return true;
}

} // namespace

QString serieDeNumeroGuia(const std::optional<QString> &numeroPrincipal)
{
    const QString n = afTrim(numeroPrincipal);
    // "T001-123" gives "T001", and so does "T0011234" by its first four characters. A number that
    // starts with "-" gives an empty series.
    const qsizetype dash = n.indexOf(u'-');
    if (dash >= 0)
        return n.left(dash);
    return n.size() < 4 ? n : n.left(4);
}

QJsonObject mapExtraidosFromGuia(const GuiaExtracted &g)
{
    QJsonObject m;
    // An earlier non-blank value wins; a blank one is replaced.
    const auto putIfMissing = [&m](const QString &key, const QJsonValue &value) {
        if (!afHoldsValue(m, key))
            m.insert(key, value);
    };
    const QString r = afTrim(g.numeroGuiaRemision);
    const QString t = afTrim(g.numeroGuiaTransportista);
    const bool hasR = !r.isEmpty();
    const bool hasT = !t.isEmpty();

    // Both numbers go in untrimmed, null or blank included; a blank remision number can still be
    // replaced below.
    m.insert(QStringLiteral("numero_guia_remision"), afOpt(g.numeroGuiaRemision));
    m.insert(QStringLiteral("numero_guia_transportista"), afOpt(g.numeroGuiaTransportista));
    const QString citada = afTrim(g.numeroGuiaRemisionRelacionado);
    // The cited number is taken as the sender's guide only when this guide has a carrier number;
    // otherwise the key is null.
    putIfMissing(QStringLiteral("numero_guia_remitente"),
                 hasT && !citada.isEmpty() ? QJsonValue(citada) : QJsonValue(QJsonValue::Null));
    // A guide with only a carrier number lends it to the remision key as well. This works because
    // the null or blank text written above does not count as a value.
    if (!hasR && hasT)
        putIfMissing(QStringLiteral("numero_guia_remision"), t);
    if (hasR)
        putIfMissing(QStringLiteral("fecha_guia_remision"), afOpt(g.fechaTexto));
    // A carrier-only guide fills both dates with the same text. When both numbers exist, the
    // remision date was already offered above, so the last line changes nothing.
    if (hasT) {
        putIfMissing(QStringLiteral("fecha_guia_transportista"), afOpt(g.fechaTexto));
        putIfMissing(QStringLiteral("fecha_guia_remision"), afOpt(g.fechaTexto));
    }
    putIfMissing(QStringLiteral("serie_eg"), serieDeNumeroGuia(g.numeroGuiaPrincipal()));
    // The flags follow the numbers read from the guide, not the map: this one stays false when the
    // carrier number was copied into numero_guia_remision.
    putIfMissing(QStringLiteral("es_guia_remision"), hasR);
    putIfMissing(QStringLiteral("es_guia_transportista"), hasT);
    putIfMissing(QStringLiteral("serie_ok"), true);
    putIfMissing(QStringLiteral("dni_conductor"), afOpt(g.conductorDni));
    putIfMissing(QStringLiteral("placa_principal"), afOpt(g.placaPrincipal));
    putIfMissing(QStringLiteral("placa_secundaria"), afOpt(g.placaSecundaria));
    // The sender's RUC is stored under two keys, ruc_emisor and remitente_ruc.
    putIfMissing(QStringLiteral("ruc_emisor"), afOpt(g.remitenteRuc));
    putIfMissing(QStringLiteral("remitente_ruc"), afOpt(g.remitenteRuc));
    putIfMissing(QStringLiteral("destinatario_ruc"), afOpt(g.destinatarioRuc));
    putIfMissing(QStringLiteral("transportista_ruc"), afOpt(g.transportistaRuc));
    // No name key is written before this point, so each takes the guide's name.
    m.insert(QStringLiteral("remitente_razon_social"), afOpt(g.remitenteRazon));
    m.insert(QStringLiteral("destinatario_razon_social"), afOpt(g.destinatarioRazon));
    m.insert(QStringLiteral("transportista_razon_social"), afOpt(g.transportistaRazon));
    putIfMissing(QStringLiteral("conductor_nombre"), afOpt(g.conductorNombre));
    putIfMissing(QStringLiteral("licencia_conductor"), afOpt(g.conductorLicencia));
    putIfMissing(QStringLiteral("punto_partida"), afOpt(g.puntoPartida));
    putIfMissing(QStringLiteral("punto_llegada"), afOpt(g.puntoLlegada));
    putIfMissing(QStringLiteral("material_descripcion"), afOpt(g.materialDescripcion));
    putIfMissing(QStringLiteral("material_unidad"), afOpt(g.materialUnidad));
    putIfMissing(QStringLiteral("material_cantidad"), afOpt(g.materialCantidad));
    putIfMissing(QStringLiteral("peso_bruto_total"), afOpt(g.pesoBrutoTotal));
    putIfMissing(QStringLiteral("peso_bruto_unidad"), afOpt(g.pesoBrutoUnidad));
    putIfMissing(QStringLiteral("numero_ticket_peso"), afOpt(g.numeroTicketPeso));
    putIfMissing(QStringLiteral("peso_ticket"), afOpt(g.pesoTicket));
    putIfMissing(QStringLiteral("unidad_ticket"), afOpt(g.unidadTicket));
    putIfMissing(QStringLiteral("fecha_ticket_peso"), afOpt(g.fechaTicketPeso));
    return m;
}

} // namespace ServicioSheetAutofill
