/*
 * Flattens the nested record of an issued guide into single-level keys that a form can load. The
 * small readers at the top tolerate absent or wrongly shaped fields, so the mapping runs straight
 * through without early exits. Where a value can sit both at the row's top level and in a nested
 * object, the first one present is taken. The main plate and the driver names come from
 * guiaEmitidaPlacas and guiaEmitidaConductores, whose display text is turned back into data, with
 * their dash becoming null. Related-document keys are written just for carrier guides.
 */
#include "features/modules/facturacion/guias/domain/guia_emitida_datos.h"

#include "features/modules/facturacion/guias/domain/guia_emitida_lectura.h"

#include <QJsonArray>

namespace {

// An absent field, or one that is not an object, gives an empty object, so lookups in it come back
// undefined and need no check at each use.
QJsonObject objetoGad(const QJsonObject &m, const char *clave)
{
    const QJsonValue v = m.value(QLatin1String(clave));
    return v.isObject() ? v.toObject() : QJsonObject();
}

// A value as it is, null when absent.
QJsonValue talGad(const QJsonValue &v)
{
    return v.isUndefined() ? QJsonValue(QJsonValue::Null) : v;
}

// The value's text, null when absent.
QJsonValue textoGad(const QJsonValue &v)
{
    const std::optional<QString> t = guia_datos::texto(v);
    return t ? QJsonValue(*t) : QJsonValue(QJsonValue::Null);
}

// The first value that is neither absent nor null.
QJsonValue primeroGad(std::initializer_list<QJsonValue> valores)
{
    // The order of the arguments is the order of preference. An empty string counts as a value
    // here and ends the search.
    for (const QJsonValue &v : valores)
        if (!v.isNull() && !v.isUndefined())
            return v;
    return QJsonValue(QJsonValue::Null);
}

// Matches by substring, so an entry with text before or after the indicator's name still counts.
// Case matters, and anything other than an array gives false.
bool indicadorGad(const QJsonValue &indicadores, QLatin1String nombre)
{
    if (!indicadores.isArray())
        return false;
    for (const QJsonValue &v : indicadores.toArray())
        if (guia_datos::texto(v).value_or(QString()).contains(nombre))
            return true;
    return false;
}

} // namespace

// Readers of the result must expect the keys set under a condition to be missing, not false or
// null: an indicator that is not listed leaves no key at all.
GuiaDatosPlanos guiaApiADatosExtraccion(const QJsonObject &row)
{
    const auto v = [&row](const char *clave) { return row.value(QLatin1String(clave)); };
    const QJsonObject envio = objetoGad(row, "envio");
    const QJsonObject direcciones = objetoGad(row, "direcciones");
    const QJsonObject partida = objetoGad(direcciones, "partida");
    const QJsonObject llegada = objetoGad(direcciones, "llegada");
    const QJsonObject remitente = objetoGad(row, "remitente");
    const QJsonObject destinatario = objetoGad(row, "destinatario_detalle");
    const QJsonValue indicadores = v("indicadores");
    const QJsonValue items = v("items");

    GuiaDatosPlanos d;
    // The last candidate, "02" (private transport), guarantees that this key is not null.
    d.insert(QStringLiteral("mod_traslado"),
             primeroGad({v("mod_traslado"), envio.value(QLatin1String("mod_traslado")), QStringLiteral("02")}));
    d.insert(QStringLiteral("serie"), textoGad(v("serie")));
    d.insert(QStringLiteral("fecha_emision"), textoGad(v("fecha_emision")));
    d.insert(QStringLiteral("fecha_traslado"), primeroGad({v("fecha_traslado"), envio.value(QLatin1String("fecha_traslado"))}));
    d.insert(QStringLiteral("und_peso_total"), primeroGad({v("und_peso_total"), envio.value(QLatin1String("und_peso_total"))}));
    if (indicadorGad(indicadores, QLatin1String("TransbordoProgramado")))
        d.insert(QStringLiteral("indicador_transbordo"), true);
    if (indicadorGad(indicadores, QLatin1String("RetornoVehiculoVacio")))
        d.insert(QStringLiteral("indicador_retorno_vacio"), true);
    if (indicadorGad(indicadores, QLatin1String("RetornoVehiculoEnvase")))
        d.insert(QStringLiteral("indicador_retorno_envases"), true);
    if (v("vehiculo").isObject())
        d.insert(QStringLiteral("vehiculo"), v("vehiculo"));
    // The key follows the shape of the value, not the field it came from: an array found in
    // `conductor` is written as `conductores`, and an object found in `conductores` as
    // `conductor`.
    const QJsonValue conductor = primeroGad({v("conductor"), v("conductores")});
    if (!conductor.isNull())
        d.insert(conductor.isArray() ? QStringLiteral("conductores") : QStringLiteral("conductor"), conductor);
    if (items.isArray() && !items.toArray().isEmpty())
        d.insert(QStringLiteral("items"), items);

    const QJsonValue sub = v("datos_subcontratador");
    // The subcontractor's record is enough to set the flag. With the indicator alone the flag is
    // set too, but without a RUC or a name.
    if (sub.isObject() || indicadorGad(indicadores, QLatin1String("Subcontratado")))
        d.insert(QStringLiteral("subcontratado"), true);
    if (sub.isObject()) {
        d.insert(QStringLiteral("subcontratador_ruc"), textoGad(sub.toObject().value(QLatin1String("num_doc"))));
        d.insert(QStringLiteral("subcontratador_razon_social"), textoGad(sub.toObject().value(QLatin1String("razon_social"))));
    }
    const QJsonValue pagador = v("datos_pagador_flete");
    if (pagador.isObject()) {
        const QJsonObject p = pagador.toObject();
        d.insert(QStringLiteral("pagador_flete_tipo"), textoGad(p.value(QLatin1String("tipo"))));
        // Document and name are copied only when the payer is a third party; for other types the
        // type stands alone. A missing type fails the test, since an empty optional never equals a
        // string.
        if (guia_datos::texto(p.value(QLatin1String("tipo"))) == QStringLiteral("tercero")) {
            d.insert(QStringLiteral("pagador_tercero_ruc"), textoGad(p.value(QLatin1String("num_doc"))));
            d.insert(QStringLiteral("pagador_tercero_razon_social"), textoGad(p.value(QLatin1String("razon_social"))));
        }
    }

    d.insert(QStringLiteral("remitente_ruc"), textoGad(remitente.value(QLatin1String("num_doc"))));
    d.insert(QStringLiteral("remitente_razon_social"), textoGad(remitente.value(QLatin1String("razon_social"))));
    d.insert(QStringLiteral("destinatario_ruc"), textoGad(destinatario.value(QLatin1String("num_doc"))));
    // A consignee given as a record names itself through its detail, never as JSON text.
    const QJsonValue nombreDestinatario = v("destinatario").isObject() || v("destinatario").isArray()
                                              ? QJsonValue(QJsonValue::Undefined)
                                              : v("destinatario");
    d.insert(QStringLiteral("destinatario_razon_social"),
             textoGad(primeroGad({nombreDestinatario, destinatario.value(QLatin1String("razon_social"))})));
    // For the addresses the nested value wins over the flat one, the reverse of the transfer date
    // and the weight, where the row's own field is tried first.
    d.insert(QStringLiteral("partida_ubigeo"), primeroGad({partida.value(QLatin1String("ubigeo")), v("partida_ubigeo")}));
    d.insert(QStringLiteral("llegada_ubigeo"), primeroGad({llegada.value(QLatin1String("ubigeo")), v("llegada_ubigeo")}));
    d.insert(QStringLiteral("punto_partida"), primeroGad({partida.value(QLatin1String("direccion")), v("punto_partida")}));
    d.insert(QStringLiteral("punto_llegada"), primeroGad({llegada.value(QLatin1String("direccion")), v("punto_llegada")}));
    d.insert(QStringLiteral("peso_bruto_total"), primeroGad({v("peso_total"), envio.value(QLatin1String("peso_total"))}));

    // The material keys describe the first item only; the whole list was already copied under
    // `items`. If the first entry is not an object, the three keys are null.
    const bool conPrimerItem = items.isArray() && !items.toArray().isEmpty() && items.toArray().first().isObject();
    const QJsonObject item = conPrimerItem ? items.toArray().first().toObject() : QJsonObject();
    d.insert(QStringLiteral("material_descripcion"), textoGad(item.value(QLatin1String("descripcion"))));
    // Keeps its JSON type, so a quantity sent as a number stays a number, unlike the texts beside
    // it.
    d.insert(QStringLiteral("material_cantidad"), talGad(item.value(QLatin1String("cantidad"))));
    d.insert(QStringLiteral("material_unidad"), textoGad(item.value(QLatin1String("unidad"))));

    const QString placas = guiaEmitidaPlacas(row);
    // The plates arrive as one text separated by commas, so "A1, B2" gives "A1". Splitting an
    // empty text still yields one empty element, so first() is valid.
    const QString placa = placas.split(QLatin1Char(',')).first().trimmed();
    d.insert(QStringLiteral("placa_principal"),
             placa.isEmpty() || placas == QStringLiteral("—") ? QJsonValue(QJsonValue::Null) : QJsonValue(placa));
    const QString conductores = guiaEmitidaConductores(row);
    // The names of several drivers stay joined in this one value, unlike the plate, which is cut
    // to the first.
    d.insert(QStringLiteral("conductor_nombre"),
             conductores == QStringLiteral("—") ? QJsonValue(QJsonValue::Null) : QJsonValue(conductores));
    d.insert(QStringLiteral("observaciones"), textoGad(v("observacion")));

    if (guiaEmitidaEsTransportista(row)) {
        const QJsonValue rel = v("doc_relacionado");
        // The flat keys have room for one related document: the object itself or the first of a
        // list. An empty list, or a first entry of another kind, leaves the four keys out.
        std::optional<QJsonObject> doc;
        if (rel.isObject())
            doc = rel.toObject();
        else if (rel.isArray() && !rel.toArray().isEmpty() && rel.toArray().first().isObject())
            doc = rel.toArray().first().toObject();
        if (doc) {
            d.insert(QStringLiteral("doc_relacionado_tipo"), textoGad(doc->value(QLatin1String("tipo_codigo"))));
            d.insert(QStringLiteral("doc_relacionado_numero"), textoGad(doc->value(QLatin1String("numero"))));
            d.insert(QStringLiteral("doc_relacionado_ruc_emisor"), textoGad(doc->value(QLatin1String("ruc_emisor"))));
            d.insert(QStringLiteral("doc_relacionado_descripcion"), textoGad(doc->value(QLatin1String("tipo_descripcion"))));
        }
    }
    return d;
}
