// The carrier-guide form filled from flat guide data, and the two flat maps
// it builds from its fields.
#include "features/modules/facturacion/guias/forms/guia_transportista_emision_state.h"

#include "core/api/json_readers.h"
#include "core/formatting/dia_mes_anio.h"
#include "core/formatting/number_field_rule.h"
#include "features/modules/conductores/controllers/conductores_controller.h"
#include "features/modules/facturacion/base/domain/facturacion_detalle_catalogo.h"
#include "features/modules/facturacion/guias/domain/grt_map_helpers.h"
#include "features/modules/facturacion/guias/domain/grt_sunat_payload.h"
#include "features/modules/facturacion/base/domain/facturacion_hoy.h"
#include "features/modules/servicios/domain/servicios_unidad_peso.h"
#include "features/modules/vehiculos/controllers/vehiculos_controller.h"

#include <QJsonArray>
#include <QRegularExpression>

namespace {

using EstadoGrt = GuiaTransportistaEmisionSheetState;

// Zero, false and an empty text count as present; only null and a missing key do not.
bool presenteGrtd(const QJsonValue &v)
{
    return !v.isNull() && !v.isUndefined();
}

QString textoGrtd(const QJsonValue &v)
{
    return json::text(v);
}

// The first of the keys whose value is not null.
QJsonValue primeroNoNulo(const QJsonObject &d, std::initializer_list<const char *> claves)
{
    return guia_datos::valorBajo(d, claves);
}

// A number as it is; a text through the amount reader.
std::optional<Decimal> numeroGrtd(const QJsonValue &v)
{
    if (!presenteGrtd(v))
        return std::nullopt;
    // A JSON number skips the text reader, so its value does not depend on how amounts are
    // written.
    if (v.isDouble())
        return Decimal::fromDouble(v.toDouble());
    return parseMonto(textoGrtd(v).trimmed());
}

// A weight as the field shows a read number: "30.0", "30.5", "0.125".
QString textoPesoLeido(Decimal d)
{
    // Four decimals are written and the spare zeros cut: 30 goes "30.0000", "30.", "30.0", and
    // 0.125 goes "0.1250", "0.125". The loop stops at the point, so the zeros of 100 are not
    // touched.
    QString t = d.toString(4);
    while (t.endsWith(QLatin1Char('0')))
        t.chop(1);
    if (t.endsWith(QLatin1Char('.')))
        t.append(QLatin1Char('0'));
    return t;
}

// A party from the data: a number sets its type by its length and counts as
// looked up (8 or 11 characters); a name alone keeps the number.
void poblarParteGrt(PartyLookup &parte, const std::optional<QString> &numero, const std::optional<QString> &nombre,
                    bool soloRuc = false)
{
    if (!numero && !nombre)
        return;
    const QString num = numero.value_or(parte.numero());
    // With soloRuc the type is RUC whatever the length. Otherwise 11 characters give a RUC and the
    // rest a DNI; without a number the current type stays.
    const QString tipo = numero ? (soloRuc || numero->size() == 11 ? PartyLookup::tipoRuc : PartyLookup::tipoDni)
                                : parte.tipoDoc();
    // For a name alone, an earlier look-up of either kind still counts, so filling in the name
    // does not undo it.
    const bool consultado = numero ? true : (parte.rucConsultado() || parte.dniConsultado());
    parte.aplicarValores(tipo, num, nombre.value_or(parte.nombre()), consultado);
}

// These texts are the ones poblarDesdeDatosExtraccion and elegirPagadorFlete compare against, so a
// payer written out here reads back as the same choice. Change them together.
QString pagadorTextoGrt(EstadoGrt::PagadorFlete p)
{
    switch (p) {
    case EstadoGrt::PagadorFlete::subcontratador:
        return QStringLiteral("subcontratador");
    case EstadoGrt::PagadorFlete::tercero:
        return QStringLiteral("tercero");
    case EstadoGrt::PagadorFlete::remitente:
        break;
    }
    return QStringLiteral("remitente");
}

GrtFormulario::Parte parteGrt(const PartyLookup &parte)
{
    return {parte.numero().trimmed(), parte.nombre().trimmed()};
}

// Tests for emptiness without trimming, so callers trim first; a text of blanks would count as a
// value.
std::optional<QString> noVacio(const QString &texto)
{
    return texto.isEmpty() ? std::nullopt : std::optional<QString>(texto);
}

} // namespace

// ---- dates ----

QString GuiaTransportistaEmisionSheetState::fmtIso(const QDate &fecha)
{
    return fechaIsoDia(fecha);
}

std::optional<QDate> GuiaTransportistaEmisionSheetState::parseDate(const QJsonValue &valor)
{
    if (!presenteGrtd(valor))
        return std::nullopt;
    const QString t = textoGrtd(valor).trimmed();
    if (t.isEmpty())
        return std::nullopt;
    // The ISO form is tried first and the day-first form only when that fails.
    if (const std::optional<QDate> iso = fechaDeIso(t))
        return iso;
    // Day first, with two digits for day and month: "5/3/2026" is not read.
    static const QRegularExpression diaMesAnio(QStringLiteral("^(\\d{2})/(\\d{2})/(\\d{4})"));
    // Anchored at the start only, so "05/03/2026 10:30" matches too; just the matched date,
    // "05/03/2026", goes on to the day-first reader.
    const QRegularExpressionMatch m = diaMesAnio.match(t);
    if (!m.hasMatch())
        return std::nullopt;
    return parseDiaMesAnio(m.captured(0));
}

// Read from the field's text at each call, so it cannot drift from what is typed; a text that does
// not read as an amount gives no value.
std::optional<Decimal> GuiaTransportistaEmisionSheetState::pesoTotal() const
{
    NumberFieldRule rule;
    return readMontoField(peso, rule).value;
}

// ---- population ----

void GuiaTransportistaEmisionSheetState::poblarDesdeDatosExtraccion(const QJsonObject &d)
{
    // Text fields, parties and dates change only when the data brings a value. The payer type, the
    // subcontracting flag, the three indicators and the issuer-is-shipper flag are set on each
    // call, so a missing key puts them back to their default.
    if (!m_activo)
        return;
    // The keys in each list are alternative spellings or sources of one field.
    const auto str = [&d](std::initializer_list<const char *> claves) { return GrtMapHelpers::str(d, claves); };

    // 1. payer
    const QString pagadorDato = textoGrtd(d.value(QStringLiteral("pagador_flete_tipo")));
    pagadorFleteTipo = pagadorDato == QLatin1String("subcontratador") ? PagadorFlete::subcontratador
                       : pagadorDato == QLatin1String("tercero")      ? PagadorFlete::tercero
                                                                      : PagadorFlete::remitente;
    // 2-3. shipper and consignee
    const std::optional<QString> remNumero = str({"remitente_ruc", "remitenteRuc"});
    // The shipper's number and name are kept in locals because step 14 compares the related
    // document's issuer with them.
    const std::optional<QString> remNombre = str({"remitente_razon_social", "remitenteRazonSocial"});
    poblarParteGrt(remitente(), remNumero, remNombre);
    poblarParteGrt(destinatario(), str({"destinatario_ruc", "destinatarioRuc"}),
                   str({"destinatario_razon_social", "destinatarioRazonSocial"}));

    // 4. goods
    const std::optional<QString> grr = str({"numero_guia_remision", "numeroGuiaRemision", "numero_guia_remitente"});
    const std::optional<QString> material = str({"material_descripcion", "descripcion_carga"});
    // A list of items replaces the lines outright. The single-material keys are used only without
    // such a list, and then they change the first line alone, field by field.
    if (!reemplazarLineasDesdeItems(d.value(QStringLiteral("items")))) {
        if (material)
            lineas.setDescripcion(0, *material);
        const QJsonValue cantidad = d.value(QStringLiteral("material_cantidad"));
        if (presenteGrtd(cantidad))
            lineas.setCantidad(0, textoGrtd(cantidad).trimmed());
        if (const std::optional<QString> unidad = str({"material_unidad"}))
            lineas.setUnidad(0, *unidad);
    }

    // 5. route
    if (const auto t = str({"punto_partida", "puntoPartida", "origen"}))
        partidaDireccion = *t;
    if (const auto t = str({"punto_llegada", "puntoLlegada", "destino"}))
        llegadaDireccion = *t;
    if (const auto t = str({"partida_ubigeo", "partidaUbigeo"}))
        partidaUbigeo = *t;
    if (const auto t = str({"llegada_ubigeo", "llegadaUbigeo"}))
        llegadaUbigeo = *t;

    // 6. weight, in the unit of the key it came from: a unit beside another
    // source's weight says nothing about this one. No unit is kilograms.
    // Without any weight, a unit given alone still sets the field's unit.
    struct FuentePeso {
        // A weight key with the unit key that belongs to it; the sources are tried in the order
        // they are listed.
        const char *peso;
        const char *unidad;
    };
    const auto enToneladas = [](const QJsonValue &unidad) {
        return servicios_unidad_peso::leer(textoGrtd(unidad)) == servicios_unidad_peso::UnidadPeso::toneladas;
    };
    bool conPeso = false;
    for (const FuentePeso &fuente :
         {FuentePeso{"peso_bruto_total", "peso_bruto_unidad"}, FuentePeso{"peso_ticket", "unidad_ticket"},
          FuentePeso{"peso_total", "und_peso_total"}, FuentePeso{"material_cantidad", nullptr}}) {
        const QJsonValue valor = d.value(QLatin1String(fuente.peso));
        if (!presenteGrtd(valor))
            continue;
        // Set as soon as a source has a value, before reading it. An unreadable weight still ends
        // the search and keeps the field's earlier weight and unit.
        conPeso = true;
        if (const std::optional<Decimal> leido = numeroGrtd(valor)) {
            peso = textoPesoLeido(*leido);
            // Weight and unit change together. With peso_bruto_total null, peso_ticket 30.5 and
            // unidad_ticket in tonnes, the field becomes "30.5" in tonnes and und_peso_total is
            // not looked at. A weight from material_cantidad has no unit key, so it is in
            // kilograms.
            unidadPeso = fuente.unidad && enToneladas(d.value(QLatin1String(fuente.unidad))) ? UnidadPeso::ton
                                                                                              : UnidadPeso::kg;
        }
        break;
    }
    // Only tonnes has an effect here: any other unit given alone leaves the current one.
    if (!conPeso && enToneladas(primeroNoNulo(d, {"peso_bruto_unidad", "unidad_ticket", "und_peso_total"})))
        unidadPeso = UnidadPeso::ton;

    // 7. remarks
    if (const auto t = str({"observaciones", "observacion"}))
        observacion = *t;

    // 8. subcontracting
    subcontratado = d.value(QStringLiteral("subcontratado")) == QJsonValue(true)
                    || d.value(QStringLiteral("indicador_subcontratado")) == QJsonValue(true)
                    || str({"subcontratador_ruc"}).has_value();
    // The party is filled whether or not the flag came out true; formulario() is where the flag
    // decides if it is used. The last argument forces the RUC type.
    poblarParteGrt(subcontratador(), str({"subcontratador_ruc", "subcontratadorRuc"}),
                   str({"subcontratador_razon_social", "subcontratadorRazonSocial"}), true);

    // 9. a third-party payer
    poblarParteGrt(pagador(), str({"pagador_tercero_ruc", "pagadorTerceroRuc"}),
                   str({"pagador_tercero_razon_social", "pagadorTerceroRazonSocial"}));

    // 10. indicators: only the boolean true counts
    indicadorTransbordo = d.value(QStringLiteral("indicador_transbordo")) == QJsonValue(true);
    indicadorRetornoVacio = d.value(QStringLiteral("indicador_retorno_vacio")) == QJsonValue(true);
    indicadorRetornoEnvases = d.value(QStringLiteral("indicador_retorno_envases")) == QJsonValue(true);

    // 11. dates
    if (const std::optional<QDate> f = parseDate(d.value(QStringLiteral("fecha_emision"))))
        fechaEmision = *f;
    // The second key serves only when the first is null or absent. A fecha_traslado that is
    // present but unreadable does not fall through to it, and the form keeps its date.
    if (const std::optional<QDate> f = parseDate(primeroNoNulo(d, {"fecha_traslado", "fecha_guia_remision"})))
        fechaTraslado = *f;

    // 12. series
    if (const auto s = str({"serie"}); s && s->size() == 4)
        serie = *s;

    // 13. related document
    const std::optional<QString> tipoDoc = str({"doc_relacionado_tipo"});
    // Applied even when no number comes with it.
    if (tipoDoc)
        docRelTipo = GuiaGrtCatalogo::normalizarCodigoDocRelacionado(*tipoDoc);
    if (const auto numero = str({"doc_relacionado_numero"})) {
        docRelNumero = *numero;
    } else if (grr) {
        // The shipper guide's number stands in when no document number is given. It brings type
        // "09" along only if the data named no type; a type given explicitly stays.
        docRelNumero = *grr;
        if (!tipoDoc)
            docRelTipo = QStringLiteral("09");
    }

    // 14. its issuer
    const std::optional<QString> rucEmisor = str({"doc_relacionado_ruc_emisor"});
    // The issuer is taken to be the shipper unless both numbers are known and differ. A missing
    // number on either side therefore gives true.
    docRelEmisorEsRemitente = !rucEmisor || !remNumero || *rucEmisor == *remNumero;
    std::optional<QString> razonEmisor = str({"doc_relacionado_emisor_razon", "doc_relacionado_razon_social"});
    // The shipper's name is borrowed only when the two numbers are equal, so a different issuer
    // never gets it.
    if (!razonEmisor && rucEmisor && remNumero && *rucEmisor == *remNumero && remNombre)
        razonEmisor = remNombre;
    if (rucEmisor || razonEmisor) {
        const QString numero = rucEmisor.value_or(docRelEmisor().numero());
        // A new number counts as looked up only at 11 characters; a name alone keeps the mark the
        // issuer had.
        const bool consultado = rucEmisor ? rucEmisor->size() == 11 : docRelEmisor().rucConsultado().has_value();
        docRelEmisor().aplicarValores(PartyLookup::tipoRuc, numero, razonEmisor.value_or(docRelEmisor().nombre()),
                                      consultado);
    }

    // 15. the own fleet, once its registers were asked for
    if (logisticaCatalogosSolicitados && m_activo)
        hydrateLogisticaDesdeServicio();
    emit changed();
}

// The result says whether there was a list to use, not how many items were read: a list without a
// single object still returns true and leaves one new line.
bool GuiaTransportistaEmisionSheetState::reemplazarLineasDesdeItems(const QJsonValue &items)
{
    if (!items.isArray() || items.toArray().isEmpty())
        return false;
    // New lines first, then the old ones go to the removed ones: keys stay unique.
    const int antes = lineas.count();
    for (const QJsonValue &v : items.toArray()) {
        if (!v.isObject())
            continue;
        const QJsonObject item = v.toObject();
        lineas.agregarLinea();
        // The new line goes at the end, so its index is taken from the count after adding; the old
        // lines stay in front until the final loop.
        const int i = lineas.count() - 1;
        lineas.setDescripcion(i, textoGrtd(item.value(QStringLiteral("descripcion"))));
        // The quantity keeps its text; the amount reader reads it.
        const QJsonValue cantidad = item.value(QStringLiteral("cantidad"));
        if (presenteGrtd(cantidad))
            lineas.setCantidad(i, textoGrtd(cantidad).trimmed());
        const QString unidad = textoGrtd(item.value(QStringLiteral("unidad")));
        // An item without a unit gets NIU.
        lineas.setUnidad(i, unidad.isEmpty() ? QStringLiteral("NIU") : unidad);
    }
    // Nothing was added, as no entry was an object. One new line goes in before the old ones
    // leave, so the form is never without lines.
    if (lineas.count() == antes)
        lineas.agregarLinea();
    // Index 0 each time, because the remaining lines move up after a removal. With 2 old and 3 new
    // lines, two removals leave exactly the 3 new ones.
    for (int i = 0; i < antes; ++i)
        lineas.quitarLinea(0);
    return true;
}

// Fills the fleet from the form's current data plus the registers. It is called again whenever
// either may have changed, so it builds its input afresh each time.
void GuiaTransportistaEmisionSheetState::hydrateLogisticaDesdeServicio()
{
    if (!m_activo)
        return;
    QJsonObject datos = datosMergedBase();
    // Inserting replaces a key that already exists, so the corrected guide's vehicle and driver
    // win over the base data.
    if (logisticaCorreccion)
        for (auto it = logisticaCorreccion->begin(); it != logisticaCorreccion->end(); ++it)
            datos.insert(it.key(), it.value());
    // A register that was not given counts as an empty list, so the fill still runs on the data
    // alone.
    const QList<Conductor> conductores = m_deps.conductores ? m_deps.conductores->items() : QList<Conductor>();
    const QList<Vehiculo> vehiculos = m_deps.vehiculos ? m_deps.vehiculos->items() : QList<Vehiculo>();
    logistica.hydrateFromDatos(datos, conductores, vehiculos);
    // Raised even when the registers were empty: it tells that the fill has run, not that it found
    // a match. reintentarCatalogosLogistica lowers it.
    logisticaHidratada = true;
    emit changed();
}

// ---- merged data ----

QString GuiaTransportistaEmisionSheetState::docRelRucEfectivo() const
{
    // While the flag is on, the shipper's number is read live, so a later edit of the shipper
    // needs no copying to the issuer.
    return docRelEmisorEsRemitente ? remitente().numero().trimmed() : docRelEmisor().numero().trimmed();
}

QString GuiaTransportistaEmisionSheetState::docRelNumeroEfectivo() const
{
    const QString numero = docRelNumero.trimmed();
    // A number that cannot be normalised for its type is used as typed, without outer blanks.
    return GuiaGrtCatalogo::normNumeroDocRelacionado(docRelTipo, numero).value_or(numero);
}

std::optional<GrtFormulario::DocRelacionado> GuiaTransportistaEmisionSheetState::docRelacionado() const
{
    if (docRelNumero.trimmed().isEmpty())
        return std::nullopt;
    GrtFormulario::DocRelacionado doc;
    doc.tipo = docRelTipo;
    doc.numero = docRelNumeroEfectivo();
    doc.descripcion = GuiaGrtCatalogo::descripcionDocRelacionado(docRelTipo);
    QString digitos;
    // Separators are dropped before the length is tested: "20-12345678-9" becomes 20123456789 and
    // is used, while a number with fewer or more than 11 digits is not attached and the document
    // goes on without it.
    for (const QChar c : docRelRucEfectivo())
        if (c.isDigit())
            digitos.append(c);
    if (digitos.size() == 11)
        doc.rucEmisor = digitos;
    return doc;
}

// Takes a snapshot of the form in which both merged maps originate, so a field left out here
// reaches neither. It changes nothing in the form and can be called at any time.
GrtFormulario GuiaTransportistaEmisionSheetState::formulario() const
{
    GrtFormulario f;
    f.serie = serie.value_or(QString()).trimmed();
    f.fechaEmision = fechaEmision;
    f.fechaTraslado = fechaTraslado;
    f.peso = pesoTotal();
    f.pesoEnToneladas = unidadPeso == UnidadPeso::ton;
    f.partidaUbigeo = partidaUbigeo;
    f.llegadaUbigeo = llegadaUbigeo;
    f.partidaDireccion = partidaDireccion.trimmed();
    f.llegadaDireccion = llegadaDireccion.trimmed();
    f.remitente = parteGrt(remitente());
    f.destinatario = parteGrt(destinatario());
    // Only the two carrier-guide flows write the related document. It is still filled in below for
    // the others, with this flag telling whether to write it.
    const GrtCasoFlujo flujo = evaluacion.flujo();
    f.escribeDocRelacionado = flujo == GrtCasoFlujo::grtConGrr || flujo == GrtCasoFlujo::grtSinGrr;
    f.docRelacionado = docRelacionado();
    f.pagadorFleteTipo = pagadorTextoGrt(pagadorFleteTipo);
    // The party's fields may still hold data under another payer type, so they are copied only for
    // a third party; a blank field becomes no value.
    if (pagadorFleteTipo == PagadorFlete::tercero) {
        f.pagadorTerceroRuc = noVacio(pagador().numero().trimmed());
        f.pagadorTerceroRazon = noVacio(pagador().nombre().trimmed());
    }
    f.subcontratado = subcontratado;
    const GrtFormulario::Parte sub = parteGrt(subcontratador());
    // The subcontractor goes in whole or not at all: it needs the flag, 11 characters and a name.
    // A half-filled one leaves the flag set without a party.
    if (subcontratado && sub.numero.size() == 11 && !sub.nombre.isEmpty())
        f.subcontratador = sub;
    f.indicadorTransbordo = indicadorTransbordo;
    f.indicadorRetornoVacio = indicadorRetornoVacio;
    f.indicadorRetornoEnvases = indicadorRetornoEnvases;
    f.indicadores = GuiaTransportistaIndicadores::build(subcontratado, indicadorTransbordo);
    f.observacion = observacion.trimmed();
    for (const GrrLineaItem &linea : lineas.lineas()) {
        const QString descripcion = linea.descripcion.trimmed();
        const std::optional<Decimal> cantidad = GuiaLineasBienes::cantidadDe(linea).value;
        // A line without a description or a readable quantity is passed over, so there may be
        // fewer items than lines on screen.
        if (descripcion.isEmpty() || !cantidad)
            continue;
        f.items.append({descripcion, *cantidad,
                        FacturacionDetalleCatalogo::normalizarUnidad(linea.unidad, QStringLiteral("bien"))});
    }
    // Read at the time of the call, so the fleet's payload is built with the registers as they are
    // now.
    const QList<Conductor> conductores = m_deps.conductores ? m_deps.conductores->items() : QList<Conductor>();
    const QList<Vehiculo> vehiculos = m_deps.vehiculos ? m_deps.vehiculos->items() : QList<Vehiculo>();
    f.logistica = GrtSunatPayload::leer(logistica.buildPayload(conductores, vehiculos));
    // Tells the receiver whether the fleet data comes from a completed fill, which a retry of the
    // registers undoes.
    f.logisticaHidratada = logisticaHidratada && m_activo;
    return f;
}

QJsonObject GuiaTransportistaEmisionSheetState::datosMergedBase() const
{
    // The extracted data is the base and the form's fields are applied to it.
    // hydrateLogisticaDesdeServicio starts from this map.
    return formulario().datosParaCaso(m_datosExtraccion);
}

QJsonObject GuiaTransportistaEmisionSheetState::datosMerged() const
{
    // Starts from the same snapshot and the same extracted data as datosMergedBase; the two differ
    // only in the conversion they call.
    return formulario().datosParaEmision(m_datosExtraccion);
}
