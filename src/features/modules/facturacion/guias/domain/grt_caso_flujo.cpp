/*
 * Decides how a trip's carrier stage is covered, from flat guide data alone. evaluar lays the
 * shipper's guide evidence over a copy of the data and looks for a shipper guide number. Without
 * one, only the carrier's guide checks run. With one, the substitute checks run first, and if they
 * find nothing lacking the carrier checks are skipped. The checks collect the keys of missing
 * fields in a fixed order, and etiquetaCampoGrt turns those keys into labels, so both sides must
 * use the same key names.
 */
#include "features/modules/facturacion/guias/domain/grt_caso_flujo.h"

#include "features/modules/facturacion/guias/domain/grt_map_helpers.h"

#include <QHash>
#include <QJsonArray>

namespace {
namespace caso_grt {

using guia_datos::textoLimpio;
using guia_datos::valorBajo;

bool presente(const QJsonValue &v)
{
    return !textoLimpio(v).isEmpty();
}

// The first key whose value is not null decides, even when its text is empty. With num_doc "" and
// dni "12345678" the answer is false, because dni is not reached.
bool presenteEn(const QJsonObject &m, std::initializer_list<const char *> claves)
{
    return presente(valorBajo(m, claves));
}

// Works on a copy, so the caller's data keeps its own values. Keys from the evidence win over keys
// of the same name in the data.
QJsonObject conEvidenciaGrr(const QJsonObject &datos)
{
    QJsonObject trabajo = datos;
    const QJsonValue evidencias = datos.value(QLatin1String("doc_evidencias"));
    if (!evidencias.isArray())
        return trabajo;
    // Only the first shipper's guide record is used. Records of other types return false, leave
    // the copy untouched and let the search go on.
    for (const QJsonValue &e : evidencias.toArray()) {
        if (e.isObject() && GrtMapHelpers::volcarEvidenciaGuiaRemitente(e.toObject(), trabajo))
            break;
    }
    return trabajo;
}

bool fechaTraslado(const QJsonObject &m)
{
    return presenteEn(m, {"fecha_traslado", "fecha_guia_remision"});
}

// A vehicle object without a plate is not the end of the search: the flat plate keys are tried
// next.
bool vehiculo(const QJsonObject &m)
{
    const QJsonValue v = m.value(QLatin1String("vehiculo"));
    if (v.isObject() && presente(v.toObject().value(QLatin1String("placa"))))
        return true;
    return presenteEn(m, {"placa_principal", "placaPrincipal"});
}

// One identification is enough: a document number, given names together with surnames, or a flat
// document or name key. An incomplete driver object falls through to the flat keys.
bool conductor(const QJsonObject &m)
{
    const QJsonValue c = m.value(QLatin1String("conductor"));
    if (c.isObject()) {
        const QJsonObject o = c.toObject();
        if (presenteEn(o, {"num_doc", "dni"})
            || (presente(o.value(QLatin1String("nombres"))) && presente(o.value(QLatin1String("apellidos")))))
            return true;
    }
    if (presenteEn(m, {"dni_conductor", "dniConductor"}))
        return true;
    // A flat name needs at least three characters after trimming, so "Al" does not count as a
    // driver and "Ana" does.
    return textoLimpio(valorBajo(m, {"conductor_nombre", "conductorNombre"})).size() >= 3;
}

// Number and company name must come from the same place, both in the object or both in the flat
// keys. A number in the object and a name in the flat key do not add up to a carrier.
bool transportista(const QJsonObject &m)
{
    const QJsonValue t = m.value(QLatin1String("transportista"));
    if (t.isObject()) {
        const QJsonObject o = t.toObject();
        if (presenteEn(o, {"num_doc", "ruc"}) && presente(o.value(QLatin1String("razon_social"))))
            return true;
    }
    return presente(m.value(QLatin1String("transportista_ruc")))
           && presente(m.value(QLatin1String("transportista_razon_social")));
}

// The mark may be a JSON true or the text "true" in any letter case under one of these keys, or an
// entry of the indicators list that contains M1L in any case.
bool vehiculoM1L(const QJsonObject &m)
{
    for (const char *clave : {"indicador_m1l", "vehiculo_m1l", "m1l", "SUNAT_Envio_IndicadorVehiculoM1L"}) {
        const QJsonValue v = m.value(QLatin1String(clave));
        if (v == QJsonValue(true) || textoLimpio(v).toLower() == QLatin1String("true"))
            return true;
    }
    const QJsonValue indicadores = m.value(QLatin1String("indicadores"));
    if (indicadores.isArray()) {
        for (const QJsonValue &e : indicadores.toArray()) {
            if (textoLimpio(e).toUpper().contains(QLatin1String("M1L")))
                return true;
        }
    }
    return false;
}

// Lists what keeps the shipper's guide from standing in for the carrier's. An empty result is what
// makes evaluar choose grrSustituta.
QStringList faltantesSustituta(const QJsonObject &m)
{
    QStringList faltan;
    if (!presente(m.value(QLatin1String("numero_guia_remision"))))
        faltan << QStringLiteral("numero_guia_remision");
    if (!fechaTraslado(m))
        faltan << QStringLiteral("fecha_traslado");
    // A missing or blank mode counts as 02, so the vehicle and driver are asked for.
    QString modo = textoLimpio(m.value(QLatin1String("mod_traslado")));
    if (modo.isEmpty())
        modo = QStringLiteral("02");
    // Mode 01 asks for the carrier and returns before the vehicle and driver checks. With an M1L
    // mark the same mode skips the carrier and goes on to those two checks instead.
    if (modo == QLatin1String("01") && !vehiculoM1L(m)) {
        if (!transportista(m))
            faltan << QStringLiteral("transportista");
        return faltan;
    }
    if (!vehiculo(m))
        faltan << QStringLiteral("vehiculo");
    if (!conductor(m))
        faltan << QStringLiteral("conductor");
    return faltan;
}

QStringList faltantesGrt(const QJsonObject &m, bool citaGrr)
{
    QStringList faltan;
    if (!presenteEn(m, {"remitente_ruc", "remitenteRuc"}) || !presenteEn(m, {"remitente_razon_social", "remitenteRazonSocial"}))
        faltan << QStringLiteral("remitente");
    if (!presenteEn(m, {"destinatario_ruc", "destinatarioRuc"})
        || !presenteEn(m, {"destinatario_razon_social", "destinatarioRazonSocial"}))
        faltan << QStringLiteral("destinatario");
    // A guide that cites the shipper's needs its number; otherwise a non-empty document list or a
    // single document number will do. The two cases report different keys, although both have the
    // same label.
    if (citaGrr) {
        if (!presente(m.value(QLatin1String("numero_guia_remision"))))
            faltan << QStringLiteral("doc_relacionado_grr");
    } else {
        const QJsonValue docs = m.value(QLatin1String("doc_relacionado"));
        const bool hayLista = docs.isArray() && !docs.toArray().isEmpty();
        if (!hayLista && !presente(m.value(QLatin1String("doc_relacionado_numero"))))
            faltan << QStringLiteral("doc_relacionado");
    }
    if (!fechaTraslado(m))
        faltan << QStringLiteral("fecha_traslado");
    // The first weight that is not null is the one judged. With peso_total 0 and peso_ticket 12,
    // the 0 is taken and the weight is reported missing.
    const QJsonValue peso = valorBajo(m, {"peso_total", "peso_bruto_total", "peso_ticket"});
    // A weight held as text is not looked into; other types count as none.
    if (!peso.isString() && !(peso.isDouble() && peso.toDouble() > 0))
        faltan << QStringLiteral("peso_total");
    // Each end of the route needs both its ubigeo and an address; lacking either one reports the
    // same single key.
    if (!presente(m.value(QLatin1String("partida_ubigeo"))) || !presenteEn(m, {"punto_partida", "origen"}))
        faltan << QStringLiteral("ruta_partida");
    if (!presente(m.value(QLatin1String("llegada_ubigeo"))) || !presenteEn(m, {"punto_llegada", "destino"}))
        faltan << QStringLiteral("ruta_llegada");
    if (!vehiculo(m))
        faltan << QStringLiteral("vehiculo");
    if (!conductor(m))
        faltan << QStringLiteral("conductor");
    return faltan;
}

} // namespace caso_grt
} // namespace

// Both lists have the same type, so swapped arguments would still compile. The substitute's list
// comes first.
GrtCasoEvaluacion::GrtCasoEvaluacion(GrtCasoFlujo flujo, QStringList faltantesGrrSustituta, QStringList faltantesGrt)
    : m_flujo(flujo)
    , m_faltantesGrrSustituta(std::move(faltantesGrrSustituta))
    , m_faltantesGrt(std::move(faltantesGrt))
{
}

GrtCasoEvaluacion GrtCasoEvaluacion::evaluar(const QJsonObject &datos)
{
    const QJsonObject trabajo = caso_grt::conEvidenciaGrr(datos);
    QJsonValue numero = guia_datos::valorBajo(trabajo, {"numero_guia_remision", "numeroGuiaRemision"});
    // valorBajo answers undefined for null values too. A number that the evidence overwrote with
    // null is therefore read again from the data as it came in; an empty text is not.
    if (numero.isUndefined())
        numero = datos.value(QLatin1String("numero_guia_remision"));
    if (caso_grt::presente(numero)) {
        // For example, a number, a date and a plate without a driver give a list holding only
        // "conductor", so the case is grtConGrr and both lists are filled.
        QStringList sustituta = caso_grt::faltantesSustituta(trabajo);
        if (sustituta.isEmpty())
            return GrtCasoEvaluacion(GrtCasoFlujo::grrSustituta, {}, {});
        return GrtCasoEvaluacion(GrtCasoFlujo::grtConGrr, std::move(sustituta), caso_grt::faltantesGrt(trabajo, true));
    }
    return GrtCasoEvaluacion(GrtCasoFlujo::grtSinGrr, {}, caso_grt::faltantesGrt(trabajo, false));
}

// Only grrSustituta changes. The carrier's list is carried over and not worked out again, since
// this object keeps no guide data.
GrtCasoEvaluacion GrtCasoEvaluacion::comoEmisionGrtExplicita() const
{
    if (m_flujo != GrtCasoFlujo::grrSustituta)
        return *this;
    return GrtCasoEvaluacion(GrtCasoFlujo::grtConGrr, {}, m_faltantesGrt);
}

// The list is checked as well as the case because the public constructor accepts any combination
// of the two.
bool GrtCasoEvaluacion::puedeConfirmarGrrSustituta() const
{
    return m_flujo == GrtCasoFlujo::grrSustituta && m_faltantesGrrSustituta.isEmpty();
}

// A key added to one of the missing-field lists needs an entry here, or the user sees the raw key.
QString etiquetaCampoGrt(const QString &clave)
{
    static const QHash<QString, QString> etiquetas{
        {QStringLiteral("numero_guia_remision"), QStringLiteral("Número GRR")},
        {QStringLiteral("fecha_traslado"), QStringLiteral("Fecha inicio de traslado")},
        {QStringLiteral("transportista"), QStringLiteral("Datos del transportista (GRR)")},
        {QStringLiteral("vehiculo"), QStringLiteral("Vehículo")},
        {QStringLiteral("conductor"), QStringLiteral("Conductor")},
        {QStringLiteral("remitente"), QStringLiteral("Remitente")},
        {QStringLiteral("destinatario"), QStringLiteral("Destinatario")},
        {QStringLiteral("doc_relacionado"), QStringLiteral("Documento relacionado")},
        {QStringLiteral("doc_relacionado_grr"), QStringLiteral("Documento relacionado")},
        {QStringLiteral("peso_total"), QStringLiteral("Peso total")},
        {QStringLiteral("ruta_partida"), QStringLiteral("Punto de partida (ubigeo y dirección)")},
        {QStringLiteral("ruta_llegada"), QStringLiteral("Punto de llegada (ubigeo y dirección)")},
    };
    return etiquetas.value(clave, clave);
}
