/*
 * Turns the evaluation of a guide case and the flat guide data into titled sections of fields that
 * a panel can draw as they are. `grrSustitutaVista` first takes readiness and the list of pending
 * keys from the evaluation, then reads the data and marks required fields as verified when their
 * key is not pending. `camposTransporte` gets that same pending list and returns the transport
 * rows. The banner function stands apart and depends on the flow value alone.
 */
#include "features/modules/facturacion/guias/domain/grt_sustituta_vista.h"

#include "features/modules/facturacion/guias/domain/grt_map_helpers.h"

#include <QRegularExpression>

#include <algorithm>

namespace {

// Also a sentinel: the code below compares against it to see whether a value is absent, and
// `GrrCampoVista::enfatizado` tests for the same literal. Change them together, or verified fields
// without a value would be emphasised.
const QString kSinValor = QStringLiteral("—");

QString oGuion(const std::optional<QString> &v)
{
    return v.value_or(kSinValor);
}

// Gives one of two row sets: carrier rows for modality "01", vehicle and driver rows for anything
// else. Either way at least one row comes back, so the caller's transport section is present in
// both cases.
QList<GrrCampoVista> camposTransporte(const QJsonObject &datos, const QStringList &faltan)
{
    using H = GrtMapHelpers;
    QList<GrrCampoVista> out;
    const std::optional<QString> modo = guia_datos::texto(datos.value(QStringLiteral("mod_traslado")));
    // A missing modality counts as "02" and so takes the vehicle and driver path; trimming lets "
    // 01 " match too.
    if (modo.value_or(QStringLiteral("02")).trimmed() == QStringLiteral("01")) {
        // One pending key covers the whole carrier, so the RUC and the name share this flag: both
        // show as unverified while "transportista" is pending, even if one has a value.
        const bool ok = !faltan.contains(QStringLiteral("transportista"));
        std::optional<QString> ruc = H::str(datos, {"transportista_ruc", "transportistaRuc"});
        // `toObject()` gives an empty object when the value is missing or of another type, so the
        // nested lookup needs no check of its own.
        if (!ruc)
            ruc = H::str(datos.value(QStringLiteral("transportista")).toObject(), {"num_doc"});
        const std::optional<QString> razon = H::str(datos, {"transportista_razon_social"});
        if (ruc)
            out << GrrCampoVista{QStringLiteral("RUC transportista"), *ruc, ok};
        if (razon)
            out << GrrCampoVista{QStringLiteral("Razón social"), *razon, ok};
        if (out.isEmpty())
            out << GrrCampoVista{QStringLiteral("Transportista (mod. público)"), kSinValor, ok};
        return out;
    }
    out << GrrCampoVista{QStringLiteral("Placa principal"), oGuion(H::str(datos, {"placa_principal", "placaPrincipal"})),
                         !faltan.contains(QStringLiteral("vehiculo"))};
    if (const std::optional<QString> p = H::str(datos, {"placa_secundaria", "placaSecundaria"}))
        out << GrrCampoVista{QStringLiteral("Placa secundaria"), *p, true};
    // The driver row joins what is known: name and DNI give "name · DNI 12345678", the DNI alone
    // gives "DNI 12345678", neither gives the dash. Its flag follows the pending key, not the text
    // found.
    QStringList conductor;
    if (const std::optional<QString> n = H::str(datos, {"conductor_nombre", "conductorNombre"}))
        conductor << *n;
    if (const std::optional<QString> d = H::str(datos, {"dni_conductor", "dniConductor"}))
        conductor << QStringLiteral("DNI ") + *d;
    out << GrrCampoVista{QStringLiteral("Conductor"), conductor.isEmpty() ? kSinValor : conductor.join(QStringLiteral(" · ")),
                         !faltan.contains(QStringLiteral("conductor"))};
    if (const std::optional<QString> l = H::str(datos, {"licencia_conductor", "licenciaConductor"}))
        out << GrrCampoVista{QStringLiteral("Licencia"), *l, true};
    return out;
}

} // namespace

// Only the digit pattern is tested, not the calendar: "2024-03-05T10:00" gives "05/03/2024", and
// "2024-13-45" would give "45/13/2024".
QString grrFmtFechaDisplay(const QString &texto)
{
    const QString t = texto.trimmed();
    if (t.isEmpty())
        return kSinValor;
    // Anchored at the start only, so a time after the date still matches; static, so the pattern
    // is built once.
    static const QRegularExpression iso(QStringLiteral("^(\\d{4})-(\\d{2})-(\\d{2})"));
    const QRegularExpressionMatch m = iso.match(t);
    if (m.hasMatch())
        return m.captured(3) + QLatin1Char('/') + m.captured(2) + QLatin1Char('/') + m.captured(1);
    return t;
}

GrrSustitutaVista grrSustitutaVista(const GrtCasoEvaluacion &evaluacion, const QJsonObject &datos)
{
    using H = GrtMapHelpers;
    GrrSustitutaVista v;
    v.listo = evaluacion.puedeConfirmarGrrSustituta();
    v.pendientes = evaluacion.faltantesGrrSustituta();
    // A reference into `v`, not a copy: changing `v.pendientes` further down would change the
    // flags worked out from it.
    const QStringList &faltan = v.pendientes;
    v.numeroGrr = oGuion(H::str(datos, {"numero_guia_remision", "numeroGuiaRemision"}));

    const QString codigo = oGuion(H::str(datos, {"codigo_expediente", "codigoExpediente"}));
    const QString fechaServicio =
        grrFmtFechaDisplay(H::str(datos, {"fecha_servicio", "fechaServicio"}).value_or(QString()));
    // Left out only when both values are absent. With just one of them, the other row stays,
    // showing the dash unverified.
    if (codigo != kSinValor || fechaServicio != kSinValor)
        v.secciones << GrrSeccionVista{QStringLiteral("Expediente"), QStringLiteral("folder_outlined"),
                                       {{QStringLiteral("Código"), codigo, codigo != kSinValor},
                                        {QStringLiteral("Fecha servicio"), fechaServicio, fechaServicio != kSinValor}}};

    const QString traslado =
        grrFmtFechaDisplay(H::str(datos, {"fecha_traslado", "fecha_guia_remision"}).value_or(QString()));
    // The number's last `true` is `destacado`, which keeps it emphasised even when it shows the
    // dash.
    v.secciones << GrrSeccionVista{
        QStringLiteral("Guía remitente"), QStringLiteral("description_outlined"),
        {{QStringLiteral("Número GRR"), v.numeroGrr, !faltan.contains(QStringLiteral("numero_guia_remision")), true},
         {QStringLiteral("Inicio traslado"), traslado, !faltan.contains(QStringLiteral("fecha_traslado"))}}};

    const std::optional<QString> remRuc = H::str(datos, {"remitente_ruc", "remitenteRuc", "cliente_nro_doc"});
    const std::optional<QString> remRazon =
        H::str(datos, {"remitente_razon_social", "remitenteRazonSocial", "cliente_nombre"});
    if (remRuc || remRazon) {
        GrrSeccionVista s{QStringLiteral("Remitente"), QStringLiteral("local_shipping_outlined"), {}};
        if (remRuc)
            s.campos << GrrCampoVista{QStringLiteral("RUC"), *remRuc, true};
        if (remRazon)
            s.campos << GrrCampoVista{QStringLiteral("Razón social"), *remRazon, true};
        v.secciones << s;
    }

    const std::optional<QString> destDoc = H::str(
        datos, {"destinatario_ruc", "destinatarioRuc", "destinatario_nro_doc", "destinatario_num_doc", "destinatario_doc"});
    const std::optional<QString> destRazon =
        H::str(datos, {"destinatario_razon_social", "destinatarioRazonSocial", "destinatario_razonSocial",
                       "destinatario_razon", "destinatarioRazon", "destinatario_nombre"});
    // Added even without data, and verified by presence alone: the pending list is not consulted
    // for the recipient.
    v.secciones << GrrSeccionVista{QStringLiteral("Destinatario"), QStringLiteral("person_outline"),
                                   {{H::etiquetaDocDestinatario(destDoc.value_or(QString())), oGuion(destDoc),
                                     destDoc.has_value()},
                                    {QStringLiteral("Razón social"), oGuion(destRazon), destRazon.has_value()}}};

    const std::optional<QString> partida = H::str(datos, {"punto_partida", "puntoPartida", "origen"});
    const std::optional<QString> llegada = H::str(datos, {"punto_llegada", "puntoLlegada", "destino"});
    if (partida || llegada) {
        GrrSeccionVista s{QStringLiteral("Ruta"), QStringLiteral("route_outlined"), {}, true};
        if (partida)
            s.campos << GrrCampoVista{QStringLiteral("Punto de partida"), *partida, true};
        if (llegada)
            s.campos << GrrCampoVista{QStringLiteral("Punto de llegada"), *llegada, true};
        v.secciones << s;
    }

    const QList<GrrCampoVista> transporte = camposTransporte(datos, faltan);
    if (!transporte.isEmpty()) {
        // Optional rows are built as verified, so only the required ones can turn the chip off.
        // Three rows or more, such as both plates and the driver, switch the section to one
        // column; the carrier rows number two at most.
        const bool todos = std::all_of(transporte.begin(), transporte.end(), [](const GrrCampoVista &c) { return c.ok; });
        v.secciones << GrrSeccionVista{QStringLiteral("Transporte en GRR"), QStringLiteral("local_shipping_outlined"),
                                       transporte, transporte.size() >= 3, todos};
    }

    if (const std::optional<QString> carga = H::str(datos, {"descripcion_carga", "material_descripcion"}))
        v.secciones << GrrSeccionVista{QStringLiteral("Carga"), QStringLiteral("inventory_2_outlined"),
                                       {{QStringLiteral("Descripción"), *carga, true}}};
    return v;
}

// No `default` in the switch, so compilers that check enum switches can warn when a flow is added.
// `grtSinGrr` breaks out to the final return, which also serves any value outside the listed ones.
GrtCasoBannerVista grtCasoBannerVista(GrtCasoFlujo flujo)
{
    switch (flujo) {
    case GrtCasoFlujo::grrSustituta:
        return {QStringLiteral("verified_outlined"),
                QStringLiteral("La guía remitente ya sustenta el traslado. Revisa y confirma.")};
    case GrtCasoFlujo::grtConGrr:
        return {QStringLiteral("link"),
                QStringLiteral("Emite la guía transportista usando la guía remitente como referencia.")};
    case GrtCasoFlujo::grtSinGrr:
        break;
    }
    return {QStringLiteral("description_outlined"),
            QStringLiteral("Indica el documento del traslado y completa los datos del envío.")};
}
