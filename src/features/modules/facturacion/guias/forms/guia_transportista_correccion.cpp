// The carrier-guide form filled from an issued guide that is being corrected.
#include "features/modules/facturacion/guias/forms/guia_transportista_emision_state.h"

#include "core/api/json_readers.h"
#include "features/modules/facturacion/guias/domain/grt_map_helpers.h"
#include "features/modules/facturacion/guias/domain/guia_emitida_datos.h"
#include "features/modules/facturacion/guias/domain/guia_emitida_lectura.h"
#include "features/modules/servicios/domain/servicios_unidad_peso.h"

#include <QJsonArray>

#include <algorithm>

namespace {

QString textoCorr(const QJsonValue &v)
{
    return guia_datos::textoLimpio(v);
}

// The payer's number and name as the record gives them; each only when not
// empty, the document type following the number's length.
void asignarPagador(PartyLookup &pagador, const QJsonObject &datos)
{
    // Eleven characters make a RUC and any other length a DNI. If both texts are empty the party
    // is left untouched.
    const QString numero = textoCorr(datos.value(QStringLiteral("num_doc")));
    const QString nombre = textoCorr(datos.value(QStringLiteral("razon_social")));
    if (numero.isEmpty() && nombre.isEmpty())
        return;
    const QString num = numero.isEmpty() ? pagador.numero() : numero;
    const QString tipo = numero.isEmpty() ? pagador.tipoDoc()
                         : numero.size() == 11 ? PartyLookup::tipoRuc
                                               : PartyLookup::tipoDni;
    // A number from the record counts as looked up. With a name alone, the party keeps its number,
    // its type and whatever look-up mark it had.
    const bool consultado = numero.isEmpty() ? (pagador.rucConsultado() || pagador.dniConsultado()) : true;
    pagador.aplicarValores(tipo, num, nombre.isEmpty() ? pagador.nombre() : nombre, consultado);
}

// The vehicle and driver the corrected guide carried, laid over the base
// data whenever the own fleet is filled.
QJsonObject logisticaDeGuia(const QJsonObject &registro)
{
    // Built with only the keys the guide really has, because each one later replaces the same key
    // in the base data; a missing key lets the base value stand.
    QJsonObject out;
    const QJsonValue vehiculo = registro.value(QStringLiteral("vehiculo"));
    if (vehiculo.isObject())
        out.insert(QStringLiteral("vehiculo"), vehiculo.toObject());
    const QJsonValue conductor = registro.value(QStringLiteral("conductor"));
    if (conductor.isObject()) {
        const QJsonObject c = conductor.toObject();
        out.insert(QStringLiteral("conductor"), c);
        const QString dni = textoCorr(c.value(QStringLiteral("num_doc")));
        // An empty document number is left out: inserted, it would wipe the one in the base data.
        if (!dni.isEmpty())
            out.insert(QStringLiteral("dni_conductor"), dni);
        // Empty parts are skipped before joining, so a driver with surnames alone gets no leading
        // space.
        QStringList nombre;
        for (const char *clave : {"nombres", "apellidos"}) {
            const QString parte = textoCorr(c.value(QLatin1String(clave)));
            if (!parte.isEmpty())
                nombre << parte;
        }
        if (!nombre.isEmpty())
            out.insert(QStringLiteral("conductor_nombre"), nombre.join(QLatin1Char(' ')));
    } else if (conductor.isArray() && !conductor.toArray().isEmpty()) {
        // The whole list is handed over, but the single-driver key takes its document from the
        // first entry only, and only if that entry is an object.
        const QJsonArray lista = conductor.toArray();
        out.insert(QStringLiteral("conductores"), lista);
        if (lista.first().isObject()) {
            const QString dni = textoCorr(lista.first().toObject().value(QStringLiteral("num_doc")));
            if (!dni.isEmpty())
                out.insert(QStringLiteral("dni_conductor"), dni);
        }
    }
    // A dash stands for no plates. Otherwise the text may hold several separated by commas:
    // "ABC-123, DEF-456" gives "ABC-123" as the main plate.
    const QString placas = guiaEmitidaPlacas(registro);
    if (placas != QStringLiteral("—")) {
        const QString placa = placas.split(QLatin1Char(',')).first().trimmed();
        if (!placa.isEmpty())
            out.insert(QStringLiteral("placa_principal"), placa);
    }
    return out;
}

} // namespace

// Works in two layers: the record is flattened and goes through the common fill, then the series,
// payer, lines, unit and fleet are read again from the record itself and win over it. The order
// matters, since the common fill would overwrite those values if it ran last.
void GuiaTransportistaEmisionSheetState::aplicarCorreccionDesdeGuia(const QJsonObject &registro)
{
    if (!m_activo)
        return;
    const QJsonObject datos = guiaApiADatosExtraccion(registro).mapa();
    // Set before the fill, which may hydrate the fleet and thereby call formulario(), and that
    // reads the flow from this evaluation.
    evaluacion = evaluarCasoFormulario(datos);
    poblarDesdeDatosExtraccion(datos);

    // The guide's own series, even one the company no longer lists.
    const QString serieGuia = textoCorr(registro.value(QStringLiteral("serie")));
    // Taken at any length, unlike the common fill, which accepts only a series of four characters.
    if (!serieGuia.isEmpty()) {
        serie = serieGuia;
        // Added only when absent, then sorted again, so the list keeps its order and gains no
        // duplicate.
        if (!series.contains(serieGuia)) {
            series << serieGuia;
            std::sort(series.begin(), series.end());
        }
    }

    const QJsonValue pagadorValor = registro.value(QStringLiteral("datos_pagador_flete"));
    // Without this object, the payer read by the common fill stays.
    if (pagadorValor.isObject()) {
        const QJsonObject p = pagadorValor.toObject();
        const QString tipo = json::text(p.value(QStringLiteral("tipo")));
        pagadorFleteTipo = tipo == QLatin1String("subcontratador") ? PagadorFlete::subcontratador
                           : tipo == QLatin1String("tercero")      ? PagadorFlete::tercero
                                                                   : PagadorFlete::remitente;
        // Only a third party has data of its own to copy; for the other two payers the record's
        // number and name are not used.
        if (pagadorFleteTipo == PagadorFlete::tercero)
            asignarPagador(pagador(), p);
    }

    // An absent or empty list returns false and leaves the lines made by the common fill, so the
    // result needs no check.
    reemplazarLineasDesdeItems(registro.value(QStringLiteral("items")));

    // The record's unit comes first and the flattened one stands in when it is absent or null.
    QJsonValue unidad = registro.value(QStringLiteral("und_peso_total"));
    if (unidad.isUndefined() || unidad.isNull())
        unidad = datos.value(QStringLiteral("und_peso_total"));
    // This can only raise the unit to tonnes. Any other unit leaves what the common fill chose
    // along with the weight.
    if (servicios_unidad_peso::leer(json::text(unidad)) == servicios_unidad_peso::UnidadPeso::toneladas)
        unidadPeso = UnidadPeso::ton;

    // The common fill above ran before this was set, so the fleet is filled once more to include
    // it. If the registers were not asked for yet, the data waits here for the first hydration.
    logisticaCorreccion = logisticaDeGuia(registro);
    if (logisticaCatalogosSolicitados)
        hydrateLogisticaDesdeServicio();
    emit changed();
}
