/*
 * Writes the carrier-guide form over a copy of the trip's flat data, once for the case evaluation
 * and once for the request body. Both maps share the helpers for parties, related document,
 * logistics and weight, so these fields follow the same rules in each. They differ in how they
 * treat blanks: the evaluation map lets an empty address or ubigeo replace the trip's value so
 * that it shows as missing, while the emission map keeps the trip's address when the form has
 * none. The trip passed in is not changed.
 */
#include "features/modules/facturacion/guias/domain/grt_formulario.h"

#include "features/modules/facturacion/base/domain/facturacion_hoy.h"

#include <QJsonArray>

namespace {

// Written even when empty, so a party cleared in the form does not fall back to the trip's.
void escribirPartes(const GrtFormulario &f, QJsonObject &m)
{
    m.insert(QStringLiteral("remitente_ruc"), f.remitente.numero);
    m.insert(QStringLiteral("remitente_razon_social"), f.remitente.nombre);
    m.insert(QStringLiteral("destinatario_ruc"), f.destinatario.numero);
    m.insert(QStringLiteral("destinatario_razon_social"), f.destinatario.nombre);
}

void escribirDocRelacionado(const GrtFormulario &f, QJsonObject &m)
{
    if (!f.escribeDocRelacionado)
        return;
    // The trip's list has to go even when the form has no document. The case evaluation accepts a
    // non-empty list in place of a number, so a leftover list would hide that the document is
    // missing.
    m.remove(QStringLiteral("doc_relacionado"));
    if (!f.docRelacionado)
        return;
    const GrtFormulario::DocRelacionado &doc = *f.docRelacionado;
    m.insert(QStringLiteral("doc_relacionado_tipo"), doc.tipo);
    m.insert(QStringLiteral("doc_relacionado_numero"), doc.numero);
    m.insert(QStringLiteral("doc_relacionado_descripcion"), doc.descripcion);
    if (doc.rucEmisor)
        m.insert(QStringLiteral("doc_relacionado_ruc_emisor"), *doc.rucEmisor);
    // evaluar picks the case by this key. A type 09 document sets it and leads to a case with the
    // shipper's guide; another type removes it, so the trip's old number does not keep that case
    // alive.
    if (doc.tipo == QLatin1String("09"))
        m.insert(QStringLiteral("numero_guia_remision"), doc.numero);
    else
        m.remove(QStringLiteral("numero_guia_remision"));
}

// A driver chosen in the fleet replaces whatever drivers the trip carried (a
// list beats a single driver in the body, so a trip's list would otherwise
// name a driver nobody chose).
void escribirLogistica(const GrtFormulario &f, QJsonObject &m)
{
    // The removal must come before the copy below, which would otherwise lose the driver just
    // written. Without a driver in the block, the trip's drivers stay.
    if (f.logistica.contains(QStringLiteral("conductor")) || f.logistica.contains(QStringLiteral("conductores"))) {
        m.remove(QStringLiteral("conductor"));
        m.remove(QStringLiteral("conductores"));
    }
    for (auto it = f.logistica.begin(); it != f.logistica.end(); ++it)
        m.insert(it.key(), it.value());
}

// With no weight in the form, the trip's peso_total stays.
void escribirPeso(const GrtFormulario &f, QJsonObject &m)
{
    if (f.peso)
        m.insert(QStringLiteral("peso_total"), f.peso->toDouble());
}

} // namespace

QJsonObject GrtFormulario::datosParaCaso(const QJsonObject &viaje) const
{
    QJsonObject m = viaje;
    escribirPartes(*this, m);
    escribirDocRelacionado(*this, m);
    // Mode 02 makes the substitute check ask for a vehicle and a driver instead of a carrier.
    m.insert(QStringLiteral("mod_traslado"), QStringLiteral("02"));
    m.insert(QStringLiteral("fecha_traslado"), fechaIsoDia(fechaTraslado));
    escribirPeso(*this, m);
    // Null replaces the trip's ubigeo when the form has none, so the trip's code cannot pass for a
    // choice made in the form.
    m.insert(QStringLiteral("partida_ubigeo"), partidaUbigeo ? QJsonValue(*partidaUbigeo) : QJsonValue());
    m.insert(QStringLiteral("llegada_ubigeo"), llegadaUbigeo ? QJsonValue(*llegadaUbigeo) : QJsonValue());
    // An empty address is written too. It is not null, so it also keeps the evaluation from
    // falling back to the trip's "origen" or "destino".
    m.insert(QStringLiteral("punto_partida"), partidaDireccion);
    m.insert(QStringLiteral("punto_llegada"), llegadaDireccion);
    // Until the fleet is filled, the trip's own vehicle and driver are the ones evaluated.
    if (logisticaHidratada)
        escribirLogistica(*this, m);
    return m;
}

QJsonObject GrtFormulario::datosParaEmision(const QJsonObject &viaje) const
{
    QJsonObject m = viaje;
    m.insert(QStringLiteral("serie"), serie);
    m.insert(QStringLiteral("fecha_emision"), fechaIsoDia(fechaEmision));
    m.insert(QStringLiteral("enviar_automatico"), true);
    m.insert(QStringLiteral("mod_traslado"), QStringLiteral("02"));
    escribirPeso(*this, m);
    // Only the unit changes, the weight is not converted: 1.5 in tonnes goes out as 1.5 with TNE,
    // not as 1500.
    m.insert(QStringLiteral("und_peso_total"), pesoEnToneladas ? QStringLiteral("TNE") : QStringLiteral("KGM"));
    m.insert(QStringLiteral("partida_ubigeo"), partidaUbigeo.value_or(QString()).trimmed());
    m.insert(QStringLiteral("llegada_ubigeo"), llegadaUbigeo.value_or(QString()).trimmed());
    escribirPartes(*this, m);
    escribirDocRelacionado(*this, m);
    if (!partidaDireccion.isEmpty())
        m.insert(QStringLiteral("punto_partida"), partidaDireccion);
    if (!llegadaDireccion.isEmpty())
        m.insert(QStringLiteral("punto_llegada"), llegadaDireccion);
    m.insert(QStringLiteral("fecha_traslado"), fechaIsoDia(fechaTraslado));
    m.insert(QStringLiteral("pagador_flete_tipo"), pagadorFleteTipo);
    // Not tied to logisticaHidratada here; an empty block changes nothing.
    escribirLogistica(*this, m);

    QJsonArray lista;
    for (const Item &item : items) {
        QJsonObject o;
        o.insert(QStringLiteral("descripcion"), item.descripcion);
        o.insert(QStringLiteral("cantidad"), item.cantidad.toDouble());
        o.insert(QStringLiteral("unidad"), item.unidad);
        lista.append(o);
    }
    // With no goods lines in the form, the trip's items stay. The indicators and the remark below
    // follow the same rule.
    if (!lista.isEmpty())
        m.insert(QStringLiteral("items"), lista);
    if (!indicadores.isEmpty())
        m.insert(QStringLiteral("indicadores"), QJsonArray::fromStringList(indicadores));
    if (!observacion.isEmpty())
        m.insert(QStringLiteral("observacion"), observacion);
    m.insert(QStringLiteral("subcontratado"), subcontratado);
    // Depends on the party and not on the flag above: subcontratado can be true while these three
    // keys are not written.
    if (subcontratador) {
        m.insert(QStringLiteral("indicador_subcontratado"), true);
        m.insert(QStringLiteral("subcontratador_ruc"), subcontratador->numero);
        m.insert(QStringLiteral("subcontratador_razon_social"), subcontratador->nombre);
    }
    // Written even when false, so a true carried by the trip does not survive an unticked option.
    m.insert(QStringLiteral("indicador_transbordo"), indicadorTransbordo);
    m.insert(QStringLiteral("indicador_retorno_vacio"), indicadorRetornoVacio);
    m.insert(QStringLiteral("indicador_retorno_envases"), indicadorRetornoEnvases);
    if (pagadorTerceroRuc)
        m.insert(QStringLiteral("pagador_tercero_ruc"), *pagadorTerceroRuc);
    if (pagadorTerceroRazon)
        m.insert(QStringLiteral("pagador_tercero_razon_social"), *pagadorTerceroRazon);
    return m;
}
