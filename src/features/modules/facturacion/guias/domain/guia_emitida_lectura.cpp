/*
 * Reads an issued guide's JSON row and answers with display labels, codes and yes/no checks. The
 * functions leave the row unchanged and share no changing state, so they can be called in any
 * order. The same fact may arrive under several names, flat or nested, so the readers try the
 * sources in a set order and stop at the first that answers. Many labels fall back to a dash,
 * while functions returning an optional leave that choice to the caller. The guide type steers the
 * carrier, issuer and related-document labels, and the effective SUNAT state steers rejection and
 * editing.
 */
#include "features/modules/facturacion/guias/domain/guia_emitida_lectura.h"

#include "core/api/json_readers.h"
#include "features/general/text_normalizers.h"
#include "features/modules/facturacion/base/models/facturacion_api_parsers.h"
#include "features/modules/facturacion/base/models/facturacion_list_rows.h"
#include "features/modules/facturacion/guias/domain/grt_map_helpers.h"
#include "features/modules/facturacion/guias/models/guia_catalogos.h"
#include "features/modules/facturacion/base/models/sunat_estados.h"

#include <QJsonArray>
#include <QRegularExpression>
#include <QSet>
#include <QStringList>

#include <cmath>

namespace {
namespace lectura_guia {

// Stands for "no value" in the labels. guiaApiADatosExtraccion compares against the same character
// to turn it back into null, so a change here must be made there too.
const QString kGuion = QStringLiteral("—");

bool presente(const QJsonValue &v)
{
    return !v.isNull() && !v.isUndefined();
}

// Parties may come as objects or as JSON text.
std::optional<QJsonObject> mapaDe(const QJsonValue &v)
{
    return parseApiJsonMap(v);
}

// Gives "name (document)" when both are known, else whichever one exists, and nothing when the
// party is absent or has neither.
std::optional<QString> etiquetaParte(const std::optional<QJsonObject> &parte)
{
    if (!parte)
        return std::nullopt;
    const std::optional<QString> nombre = GrtMapHelpers::str(*parte, {"razon_social", "nombre", "razonSocial"});
    const std::optional<QString> doc = GrtMapHelpers::str(*parte, {"num_doc", "ruc"});
    if (!nombre)
        return doc;
    if (doc)
        return QStringLiteral("%1 (%2)").arg(*nombre, *doc);
    return nombre;
}

// The nested `emisor` wins over the flat fields. In the flat fields a RUC without a name gives no
// label, whereas a nested party may be shown by its document alone.
std::optional<QString> etiquetaEmisor(const QJsonObject &row)
{
    if (const auto emisor = etiquetaParte(mapaDe(row.value(QLatin1String("emisor")))))
        return emisor;
    const std::optional<QString> nombre = GrtMapHelpers::str(row, {"emisor_razon_social", "emisor_nombre"});
    if (!nombre)
        return std::nullopt;
    if (const auto ruc = GrtMapHelpers::str(row, {"emisor_ruc"}))
        return QStringLiteral("%1 (%2)").arg(*nombre, *ruc);
    return nombre;
}

// Pads to two digits so that "1" and "01" compare equal in the callers. A row without a mode
// counts as "02", private transport.
QString modalidadCodigo(const QJsonObject &row)
{
    return GrtMapHelpers::str(row, {"mod_traslado"}).value_or(QStringLiteral("02")).rightJustified(2, QLatin1Char('0'));
}

// True for one or two digits, spaces around them ignored: "4" and "04" pass, "104" and "Venta" do
// not.
bool esCodigoMotivo(const QString &texto)
{
    static const QRegularExpression codigo(QStringLiteral("^\\d{1,2}$"));
    return codigo.match(texto.trimmed()).hasMatch();
}

// Explicit codes come first, in the row and then in `envio`; the reason's text is a last resort.
// Whatever is found passes through the catalogue, so the result may still be text and not a
// number, which guiaEmitidaMotivoTrasladoLabel allows for.
std::optional<QString> codigoMotivo(const QJsonObject &row)
{
    std::optional<QString> c = GrtMapHelpers::str(row, {"cod_traslado"});
    if (!c) {
        const QJsonValue envio = row.value(QLatin1String("envio"));
        if (envio.isObject())
            c = GrtMapHelpers::str(envio.toObject(), {"cod_traslado"});
    }
    if (!c)
        c = GrtMapHelpers::str(row, {"motivo_traslado", "motivo_traslado_nombre", "motivo_traslado_name"});
    if (!c)
        return std::nullopt;
    return GuiaRemisionCatalogo::motivoTrasladoCodigo(*c);
}

// Joins given names and surnames when both exist. Otherwise the full-name fields are tried before
// `nombres`, so given names alone are used only when nothing better is there. A value that is not
// an object is taken as the name itself and may come out empty; guiaEmitidaConductores drops empty
// names.
std::optional<QString> nombreConductor(const QJsonValue &v)
{
    if (v.isObject()) {
        const QJsonObject o = v.toObject();
        const QString nombres = guia_datos::textoLimpio(o.value(QLatin1String("nombres")));
        const QString apellidos = guia_datos::textoLimpio(o.value(QLatin1String("apellidos")));
        if (!nombres.isEmpty() && !apellidos.isEmpty())
            return nombres + QLatin1Char(' ') + apellidos;
        return GrtMapHelpers::str(o, {"nombre", "nombre_completo", "conductor_nombre", "nombres"});
    }
    if (!presente(v))
        return std::nullopt;
    return guia_datos::textoLimpio(v);
}

// A document object without a number gives nothing, even if its type is known, because the type
// alone would not identify it.
std::optional<QString> textoDocRelacionado(const QJsonValue &v)
{
    if (v.isObject()) {
        const QJsonObject o = v.toObject();
        const std::optional<QString> numero = GrtMapHelpers::str(o, {"numero", "numero_documento"});
        if (!numero)
            return std::nullopt;
        if (const auto tipo = GrtMapHelpers::str(o, {"tipo_descripcion", "descripcion"}))
            return *tipo + QLatin1Char(' ') + *numero;
        return numero;
    }
    if (!presente(v))
        return std::nullopt;
    return guia_datos::textoLimpio(v);
}

// Accepts one document or a list, skips entries without usable text and joins the rest with a
// middle dot. A bare text in place of the object or list gives nothing.
std::optional<QString> docRelacionadoDesdeRaw(const QJsonValue &raw)
{
    QStringList textos;
    const auto tomar = [&textos](const QJsonValue &v) {
        if (const auto t = textoDocRelacionado(v); t && !t->isEmpty())
            textos << *t;
    };
    if (raw.isArray()) {
        for (const QJsonValue &e : raw.toArray())
            tomar(e);
    } else if (raw.isObject()) {
        tomar(raw);
    }
    if (textos.isEmpty())
        return std::nullopt;
    return textos.join(QStringLiteral(" · "));
}

} // namespace lectura_guia
} // namespace

std::optional<qint64> guiaEmitidaId(const QJsonObject &row)
{
    return json::integer(row.value(QLatin1String("id")));
}

// Tries the exact codes first, then words in the type text, then the series. A carrier match is
// tested before a sender match, so a text naming both gives "31".
QString guiaEmitidaTipoCodigo(const QJsonObject &row)
{
    const QString t = guia_datos::textoLimpio(guia_datos::valorBajo(row, {"tipo", "tipo_documento"}));
    const QString treinta = QStringLiteral("31");
    const QString nueve = QStringLiteral("09");
    if (t == treinta || t == nueve)
        return t;
    const QString mayus = t.toUpper();
    if (mayus.contains(QLatin1String("TRANSPORTISTA")) || mayus == QLatin1String("GRT"))
        return treinta;
    if (mayus.contains(QLatin1String("REMITENTE")) || mayus == QLatin1String("GR"))
        return nueve;
    // With no usable type, a series starting with V marks a carrier guide; without that hint the
    // guide counts as a sender guide. The result is therefore always "31" or "09".
    if (guia_datos::textoLimpio(row.value(QLatin1String("serie"))).toUpper().startsWith(QLatin1Char('V')))
        return treinta;
    return nueve;
}

bool guiaEmitidaEsTransportista(const QJsonObject &row)
{
    return guiaEmitidaTipoCodigo(row) == QLatin1String("31");
}

bool guiaEmitidaEsRemitente(const QJsonObject &row)
{
    return !guiaEmitidaEsTransportista(row);
}

bool guiaEmitidaMuestraColumnaTransportista(const QJsonObject &)
{
    return true;
}

// The nested `sunat` object is consulted only when the flat field is absent or null. An empty code
// and "0" are both reported as no code, so callers see only codes that say something.
std::optional<QString> guiaSunatCodigo(const QJsonObject &row)
{
    QJsonValue v = row.value(QLatin1String("sunat_code"));
    const QJsonValue sunat = row.value(QLatin1String("sunat"));
    if (!lectura_guia::presente(v) && sunat.isObject())
        v = sunat.toObject().value(QLatin1String("codigo"));
    if (!lectura_guia::presente(v))
        return std::nullopt;
    const QString codigo = guia_datos::textoLimpio(v);
    if (codigo.isEmpty() || codigo == QLatin1String("0"))
        return std::nullopt;
    return codigo;
}

std::optional<QString> guiaSunatDescripcion(const QJsonObject &row)
{
    QJsonValue v = guia_datos::valorBajo(row, {"sunat_description", "sunat_descripcion"});
    const QJsonValue sunat = row.value(QLatin1String("sunat"));
    if (!lectura_guia::presente(v) && sunat.isObject())
        v = sunat.toObject().value(QLatin1String("descripcion"));
    const QString texto = guia_datos::textoLimpio(v);
    if (texto.isEmpty())
        return std::nullopt;
    return texto;
}

// Works on the effective state's normalised key, not on a raw field. Both rejection readers below
// depend on this check.
bool guiaEmitidaEstaRechazada(const QJsonObject &row)
{
    return claveEstadoSunat(estadoSunatRegistroEfectivo(row)) == QLatin1String("rechazado");
}

// Applies to rejected carrier guides only. The code settles it when it is 3620; otherwise the
// description must contain both phrases, compared in lower case because the phrases are written
// that way.
bool guiaSunatRechazoGrtNoNecesaria(const QJsonObject &row)
{
    if (!guiaEmitidaEsTransportista(row) || !guiaEmitidaEstaRechazada(row))
        return false;
    if (guiaSunatCodigo(row) == QStringLiteral("3620"))
        return true;
    const QString descripcion = guiaSunatDescripcion(row).value_or(QString()).toLower();
    return descripcion.contains(QLatin1String("no es necesario emitir"))
           && descripcion.contains(QLatin1String("gre-transportista"));
}

// Checks the state first, so that the SUNAT message of a guide that was not rejected is not shown
// as a reason for rejection.
std::optional<QString> guiaSunatDetalleRechazo(const QJsonObject &row)
{
    if (!guiaEmitidaEstaRechazada(row))
        return std::nullopt;
    return guiaSunatDescripcion(row);
}

// Lists the states that allow editing, so a state key not named here blocks it.
bool guiaEmitidaPuedeEditar(const QJsonObject &row)
{
    const QString clave = claveEstadoSunat(estadoSunatRegistroEfectivo(row));
    return clave == QLatin1String("rechazado") || clave == QLatin1String("pendiente")
           || clave == QLatin1String("no_enviado");
}

// Any one of three signs is enough: a `tiene_` flag that is exactly true, a non-empty entry in
// `archivos`, or a stored path. A false flag does not end the search. The kind may be in any case
// but should be pdf or xml, since anything but pdf is looked up in `xml_path`.
bool guiaEmitidaTieneArchivo(const QJsonObject &row, const QString &tipo)
{
    const QString kind = tipo.toLower();
    if (row.value(QStringLiteral("tiene_") + kind) == QJsonValue(true))
        return true;
    const QJsonValue archivos = row.value(QLatin1String("archivos"));
    if (archivos.isObject() && !guia_datos::textoLimpio(archivos.toObject().value(kind)).isEmpty())
        return true;
    const QLatin1String ruta(kind == QLatin1String("pdf") ? "pdf_path" : "xml_path");
    return !guia_datos::textoLimpio(row.value(ruta)).isEmpty();
}

// A ready-made `placas_texto` is returned untouched, without the clean-up or duplicate check
// below. Otherwise plates are gathered from the row, the vehicle and the secondary vehicles, in
// that order. The order matters: guiaApiADatosExtraccion takes the first plate as the main one.
QString guiaEmitidaPlacas(const QJsonObject &row)
{
    if (const auto texto = GrtMapHelpers::str(row, {"placas_texto"}))
        return *texto;
    QList<std::optional<QString>> candidatos;
    candidatos << GrtMapHelpers::str(row, {"placa", "placa_principal", "vehiculo_placa"});
    const QJsonValue vehiculo = row.value(QLatin1String("vehiculo"));
    if (vehiculo.isObject()) {
        const QJsonObject v = vehiculo.toObject();
        candidatos << GrtMapHelpers::str(v, {"placa", "placa_principal", "num_placa", "nro_placa"});
        const QJsonValue secundarios = v.value(QLatin1String("secundarios"));
        if (secundarios.isArray()) {
            for (const QJsonValue &e : secundarios.toArray()) {
                if (e.isObject())
                    candidatos << GrtMapHelpers::str(e.toObject(), {"placa", "placa_principal"});
                else
                    candidatos << guia_datos::texto(e);
            }
        }
        const QJsonValue secundaria = v.value(QLatin1String("placa_secundaria"));
        if (secundaria.isArray()) {
            for (const QJsonValue &e : secundaria.toArray())
                candidatos << guia_datos::texto(e);
        } else {
            // A single value instead of a list. If it is absent, the empty candidate is dropped in
            // the loop below.
            candidatos << guia_datos::texto(secundaria);
        }
    }
    const QJsonValue otros = row.value(QLatin1String("vehiculos_secundarios"));
    if (otros.isArray()) {
        for (const QJsonValue &e : otros.toArray()) {
            if (e.isObject())
                candidatos << GrtMapHelpers::str(e.toObject(), {"placa", "placa_principal"});
        }
    }
    // The same plate can come from several sources, so duplicates are found by normalised key, not
    // by spelling. The set answers "seen before" and the list keeps the order of first appearance.
    QSet<QString> vistas;
    QStringList placas;
    for (const std::optional<QString> &c : candidatos) {
        const QString placa = c.value_or(QString()).trimmed();
        if (placa.isEmpty())
            continue;
        // When a plate cannot be normalised, its upper-case text serves as the key, so it is still
        // shown and still compared.
        const QString clave = TextNormalizers::normPlaca(placa).value_or(placa.toUpper());
        if (vistas.contains(clave))
            continue;
        vistas.insert(clave);
        placas << TextNormalizers::placaDisplay(placa).value_or(placa.toUpper());
    }
    return placas.isEmpty() ? lectura_guia::kGuion : placas.join(QStringLiteral(", "));
}

// Flat name fields win. Otherwise the single driver comes before the list, and a name already
// taken is skipped; the comparison is exact, so a different case or spelling counts as another
// driver.
QString guiaEmitidaConductores(const QJsonObject &row)
{
    if (const auto texto = GrtMapHelpers::str(row, {"conductor_nombre", "conductores_nombre"}))
        return *texto;
    QStringList nombres;
    const auto tomar = [&nombres](const QJsonValue &v) {
        const std::optional<QString> nombre = lectura_guia::nombreConductor(v);
        if (nombre && !nombre->isEmpty() && !nombres.contains(*nombre))
            nombres << *nombre;
    };
    tomar(row.value(QLatin1String("conductor")));
    const QJsonValue lista = row.value(QLatin1String("conductores"));
    if (lista.isArray()) {
        for (const QJsonValue &e : lista.toArray())
            tomar(e);
    }
    return nombres.isEmpty() ? lectura_guia::kGuion : nombres.join(QStringLiteral(", "));
}

// A mode other than 01 or 02 is shown as its padded code, so an unexpected value stays visible.
QString guiaEmitidaModalidadLabel(const QJsonObject &row)
{
    const QString codigo = lectura_guia::modalidadCodigo(row);
    if (codigo == QLatin1String("01"))
        return QStringLiteral("Público");
    if (codigo == QLatin1String("02"))
        return QStringLiteral("Privado");
    return codigo;
}

QString guiaEmitidaMotivoTrasladoLabel(const QJsonObject &row)
{
    const std::optional<QString> codigo = lectura_guia::codigoMotivo(row);
    if (!codigo || *codigo == lectura_guia::kGuion)
        return lectura_guia::kGuion;
    if (lectura_guia::esCodigoMotivo(*codigo))
        return GuiaRemisionCatalogo::motivoTrasladoLabel(*codigo);
    // For a reason that is not a numeric code, a label that differs from the input means the
    // catalogue recognised it. If it comes back unchanged, the row's own reason text is preferred,
    // unless that text is itself just a code.
    const QString etiqueta = GuiaRemisionCatalogo::motivoTrasladoLabel(*codigo);
    if (etiqueta != *codigo)
        return etiqueta;
    const std::optional<QString> nombre =
        GrtMapHelpers::str(row, {"motivo_traslado", "motivo_traslado_nombre", "motivo_traslado_name"});
    if (nombre && !lectura_guia::esCodigoMotivo(*nombre))
        return *nombre;
    return *codigo;
}

// Shows the weight without needless decimals and with its unit, KGM when none is given. The weight
// may be a number or text; a missing, unreadable or non-finite one gives the dash, not a zero.
QString guiaEmitidaPesoTexto(const QJsonObject &row)
{
    const QJsonValue raw = row.value(QLatin1String("peso_total"));
    if (!lectura_guia::presente(raw))
        return lectura_guia::kGuion;
    double peso = 0;
    if (raw.isDouble()) {
        peso = raw.toDouble();
    } else {
        bool ok = false;
        peso = json::text(raw).trimmed().toDouble(&ok);
        if (!ok)
            return lectura_guia::kGuion;
    }
    if (!std::isfinite(peso))
        return lectura_guia::kGuion;
    const QString unidad = GrtMapHelpers::str(row, {"und_peso_total"}).value_or(QStringLiteral("KGM"));
    QString numero;
    // Whole numbers print without decimals: 1250.0 gives "1250". The limit keeps the cast well
    // inside the range of qint64; larger values take the other branch.
    if (std::floor(peso) == peso && std::fabs(peso) < 1e15) {
        numero = QString::number(static_cast<qint64>(peso));
    } else {
        numero = QString::number(peso, 'f', 3);
        // Trims the three fixed decimals: 12.5 prints as "12.500" and ends as "12.5". The point
        // stops the loop, so zeros of the whole part survive: 0.0001 goes from "0.000" to "0." and
        // then "0".
        while (numero.endsWith(QLatin1Char('0')))
            numero.chop(1);
        if (numero.endsWith(QLatin1Char('.')))
            numero.chop(1);
    }
    return numero + QLatin1Char(' ') + unidad;
}

std::optional<QString> guiaEmitidaFechaTrasladoRaw(const QJsonObject &row)
{
    return GrtMapHelpers::str(row, {"fecha_traslado", "fechaTraslado"});
}

QString guiaEmitidaRemitenteLabel(const QJsonObject &row)
{
    const std::optional<QJsonObject> remitente = lectura_guia::mapaDe(row.value(QLatin1String("remitente")));
    if (!remitente)
        return lectura_guia::kGuion;
    return GrtMapHelpers::str(*remitente, {"razon_social", "nombre"}).value_or(lectura_guia::kGuion);
}

QString guiaEmitidaRemitenteDoc(const QJsonObject &row)
{
    // The party may be an object or JSON text, which mapaDe handles alike; without a usable party
    // the dash is returned.
    const std::optional<QJsonObject> remitente = lectura_guia::mapaDe(row.value(QLatin1String("remitente")));
    if (!remitente)
        return lectura_guia::kGuion;
    return GrtMapHelpers::str(*remitente, {"num_doc", "numero_documento", "nro_doc", "ruc"})
        .value_or(lectura_guia::kGuion);
}

// The flat fields win over the detail record, which is read only when it is an object.
QString guiaEmitidaDestinatarioDoc(const QJsonObject &row)
{
    if (const auto doc = GrtMapHelpers::str(row, {"destinatario_doc", "destinatario_num_doc"}))
        return *doc;
    const QJsonValue detalle = row.value(QLatin1String("destinatario_detalle"));
    if (detalle.isObject()) {
        if (const auto doc = GrtMapHelpers::str(detalle.toObject(), {"num_doc", "numero_documento", "nro_doc"}))
            return *doc;
    }
    return lectura_guia::kGuion;
}

// An explicit carrier name or record wins. Failing that, a carrier guide shows its `remitente`,
// and a sender guide shows its issuer, but only under private transport; under public transport
// the issuer is not assumed to be the carrier and the dash remains.
QString guiaEmitidaTransportista(const QJsonObject &row)
{
    if (const auto nombre = GrtMapHelpers::str(row, {"transportista_nombre", "transportista_razon_social"}))
        return *nombre;
    if (const auto parte = lectura_guia::etiquetaParte(lectura_guia::mapaDe(row.value(QLatin1String("transportista")))))
        return *parte;
    if (guiaEmitidaEsTransportista(row)) {
        if (const auto remitente =
                lectura_guia::etiquetaParte(lectura_guia::mapaDe(row.value(QLatin1String("remitente")))))
            return *remitente;
    } else if (lectura_guia::modalidadCodigo(row) == QLatin1String("02")) {
        if (const auto emisor = lectura_guia::etiquetaEmisor(row))
            return *emisor;
    }
    return lectura_guia::kGuion;
}

// Gives the issuer for carrier guides only; a sender guide shows the dash even if its issuer is
// known.
QString guiaEmitidaEmisorGrtLabel(const QJsonObject &row)
{
    if (guiaEmitidaEsRemitente(row))
        return lectura_guia::kGuion;
    return lectura_guia::etiquetaEmisor(row).value_or(lectura_guia::kGuion);
}

QString guiaEmitidaPagadorFleteResumen(const QJsonObject &row)
{
    const std::optional<QJsonObject> pagador = lectura_guia::mapaDe(row.value(QLatin1String("datos_pagador_flete")));
    if (!pagador)
        return lectura_guia::kGuion;
    // A payer record without a type counts as the sender. The three known types get a display name
    // and any other text is shown as it came, followed by the payer's label when there is one.
    QString tipo = guia_datos::texto(pagador->value(QLatin1String("tipo"))).value_or(QStringLiteral("remitente"));
    if (tipo == QLatin1String("remitente"))
        tipo = QStringLiteral("Remitente");
    else if (tipo == QLatin1String("subcontratador"))
        tipo = QStringLiteral("Subcontratador");
    else if (tipo == QLatin1String("tercero"))
        tipo = QStringLiteral("Tercero");
    const std::optional<QString> etiqueta = lectura_guia::etiquetaParte(pagador);
    if (etiqueta && !etiqueta->isEmpty())
        return tipo + QStringLiteral(" · ") + *etiqueta;
    return tipo;
}

QString guiaEmitidaSubcontratadorLabel(const QJsonObject &row)
{
    return lectura_guia::etiquetaParte(lectura_guia::mapaDe(row.value(QLatin1String("datos_subcontratador"))))
        .value_or(lectura_guia::kGuion);
}

// A record counts only if it has a document number; a name alone is not enough. Without one, an
// indicator containing "Subcontratado" decides.
bool guiaEmitidaTieneSubcontratacion(const QJsonObject &row)
{
    const std::optional<QJsonObject> sub = lectura_guia::mapaDe(row.value(QLatin1String("datos_subcontratador")));
    if (sub && GrtMapHelpers::str(*sub, {"num_doc"}))
        return true;
    const QJsonValue indicadores = row.value(QLatin1String("indicadores"));
    if (!indicadores.isArray())
        return false;
    for (const QJsonValue &e : indicadores.toArray()) {
        if (json::text(e).contains(QLatin1String("Subcontratado")))
            return true;
    }
    return false;
}

QString guiaEmitidaIndicadoresResumen(const QJsonObject &row)
{
    const QJsonValue indicadores = row.value(QLatin1String("indicadores"));
    if (!indicadores.isArray() || indicadores.toArray().isEmpty())
        return lectura_guia::kGuion;
    QStringList textos;
    for (const QJsonValue &e : indicadores.toArray())
        textos << json::text(e);
    return textos.join(QStringLiteral(", "));
}

// Carrier guides only. A ready-made text wins over building one from the `doc_relacionado` object
// or list.
QString guiaEmitidaDocRelacionado(const QJsonObject &row)
{
    if (guiaEmitidaEsRemitente(row))
        return lectura_guia::kGuion;
    if (const auto texto = GrtMapHelpers::str(row, {"doc_relacionado_texto"}))
        return *texto;
    return lectura_guia::docRelacionadoDesdeRaw(row.value(QLatin1String("doc_relacionado"))).value_or(lectura_guia::kGuion);
}

std::optional<QString> guiaEmitidaMotivoCodigo(const QJsonObject &row)
{
    return lectura_guia::codigoMotivo(row);
}
