/*
 * Reads and reshapes the loose key-value data that guides are built from. Lookups try several
 * spellings of a key in order, and the recipient's many spellings are gathered under
 * destinatario_ruc and destinatario_razon_social. Evidence records of the shipper's guide are
 * copied flat into a target map, which the case evaluation uses as well. GuiaDatosPlanos pairs a
 * map with a list of its keys, so the data can be written out in insertion order.
 */
#include "features/modules/facturacion/guias/domain/grt_map_helpers.h"

#include "core/api/json_readers.h"

#include <type_traits>

namespace guia_datos {

std::optional<QString> texto(const QJsonValue &v)
{
    return json::optText(v);
}

QString textoLimpio(const QJsonValue &v)
{
    return json::text(v).trimmed();
}

// Skips null and absent keys only: an empty text, 0 or false is returned and ends the search.
// Undefined means that none of the keys had a value.
QJsonValue valorBajo(const QJsonObject &m, std::initializer_list<const char *> claves)
{
    for (const char *clave : claves) {
        const QJsonValue v = m.value(QLatin1String(clave));
        if (!v.isNull() && !v.isUndefined())
            return v;
    }
    return QJsonValue(QJsonValue::Undefined);
}

} // namespace guia_datos

void GuiaDatosPlanos::insert(const QString &clave, const QJsonValue &valor)
{
    // A key already present keeps its place. Inserting a, b and then a again leaves the order a,
    // b; removing a first would move it to the end.
    if (!m_mapa.contains(clave))
        m_claves.append(clave);
    // QJsonObject drops a key given an undefined value; keep the two in step.
    if (valor.isUndefined()) {
        remove(clave);
        return;
    }
    m_mapa.insert(clave, valor);
}

void GuiaDatosPlanos::remove(const QString &clave)
{
    m_mapa.remove(clave);
    m_claves.removeAll(clave);
}

OrderedJsonObject GuiaDatosPlanos::toOrderedJson() const
{
    OrderedJsonObject out;
    for (const QString &clave : m_claves)
        out.insert(clave, OrderedJsonValue(m_mapa.value(clave)));
    return out;
}

std::optional<QString> GrtMapHelpers::str(const QJsonObject &m, std::initializer_list<const char *> claves)
{
    return json::firstTrimmedText(m, claves);
}

std::optional<QString> GrtMapHelpers::destinatarioDoc(const QJsonObject &m)
{
    return str(m, {"destinatario_ruc", "destinatarioRuc", "destinatario_nro_doc", "destinatario_num_doc",
                   "destinatario_doc"});
}

std::optional<QString> GrtMapHelpers::destinatarioRazon(const QJsonObject &m)
{
    return str(m, {"destinatario_razon_social", "destinatarioRazonSocial", "destinatario_razonSocial",
                   "destinatario_razon", "destinatarioRazon", "destinatario_nombre"});
}

namespace {

// Both map kinds answer value/insert/contains alike.
template<typename Mapa>
void normalizarDestinatarioEnMapa(Mapa &m)
{
    const QLatin1String kRuc("destinatario_ruc");
    const QLatin1String kRazon("destinatario_razon_social");
    const QJsonValue dest = m.value(QLatin1String("destinatario"));
    // The nested recipient beats flat keys that are already set, while the detail block below only
    // fills gaps. With "A" in the flat key, "B" here and "C" in the detail, the result is "B".
    if (dest.isObject()) {
        const QJsonObject d = dest.toObject();
        if (const auto doc = GrtMapHelpers::str(d, {"num_doc", "ruc", "nro_doc", "documento"}))
            m.insert(kRuc, *doc);
        if (const auto nombre = GrtMapHelpers::str(d, {"razon_social", "nombre", "razonSocial"}))
            m.insert(kRazon, *nombre);
    }
    const QJsonValue detalle = m.value(QLatin1String("destinatario_detalle"));
    if (detalle.isObject()) {
        const QJsonObject d = detalle.toObject();
        // Null counts as missing, an empty text does not.
        const auto falta = [&m](QLatin1String clave) {
            const QJsonValue v = m.value(clave);
            return v.isNull() || v.isUndefined();
        };
        if (const auto doc = GrtMapHelpers::str(d, {"num_doc", "ruc", "nro_doc"}); doc && falta(kRuc))
            m.insert(kRuc, *doc);
        if (const auto nombre = GrtMapHelpers::str(d, {"razon_social", "nombre"}); nombre && falta(kRazon))
            m.insert(kRazon, *nombre);
    }
    // The alias lookups take a plain QJsonObject, so the ordered kind hands over its inner map.
    // The copy is made after the nested blocks were applied, so their values take part in the
    // lookups.
    const QJsonObject vista = [&m]() {
        if constexpr (std::is_same_v<Mapa, QJsonObject>)
            return m;
        else
            return m.mapa();
    }();
    // The canonical key heads the alias list, so the other spellings matter only when it yields no
    // text.
    if (const auto doc = GrtMapHelpers::destinatarioDoc(vista))
        m.insert(kRuc, *doc);
    if (const auto razon = GrtMapHelpers::destinatarioRazon(vista))
        m.insert(kRazon, *razon);
}

} // namespace

void GrtMapHelpers::normalizarDestinatarioEn(QJsonObject &m)
{
    normalizarDestinatarioEnMapa(m);
}

void GrtMapHelpers::normalizarDestinatarioEn(GuiaDatosPlanos &m)
{
    normalizarDestinatarioEnMapa(m);
}

// Uses the first shipper's guide record and ignores later ones. The result is empty when there is
// none.
QJsonObject GrtMapHelpers::payloadGuiaRemitente(const QList<QJsonObject> &evidencias)
{
    QJsonObject grr;
    for (const QJsonObject &registro : evidencias) {
        if (volcarEvidenciaGuiaRemitente(registro, grr)) {
            normalizarDestinatarioEn(grr);
            break;
        }
    }
    return grr;
}

// Returns true for a shipper's guide record even if it carries no payload, which makes callers
// stop there. On false the target is untouched.
bool GrtMapHelpers::volcarEvidenciaGuiaRemitente(const QJsonObject &registro, QJsonObject &destino)
{
    if (guia_datos::texto(registro.value(QLatin1String("tipo_doc"))) != QStringLiteral("guia_remitente"))
        return false;
    // The order decides: applied values are written last and replace extracted ones. An extracted
    // weight of 10 and an applied one of 12 leave 12; keys found only in the extracted payload
    // remain.
    for (const char *clave : {"payload_extracted", "payload_applied"}) {
        const QJsonValue payload = registro.value(QLatin1String(clave));
        if (!payload.isObject())
            continue;
        const QJsonObject p = payload.toObject();
        // Null values are copied too and can overwrite a value already in the target.
        for (auto it = p.begin(); it != p.end(); ++it)
            destino.insert(it.key(), it.value());
    }
    return true;
}

// Judges by the number of digits alone and does not validate the document. Separators and letters
// are ignored, so "20-12345678-9" counts 2 + 8 + 1 = 11 digits and gives RUC.
QString GrtMapHelpers::etiquetaDocDestinatario(const QString &documento)
{
    qsizetype digitos = 0;
    // isDigit also accepts digits of other scripts; the limit of 128 keeps the count to 0 through
    // 9.
    for (const QChar c : documento)
        digitos += c.isDigit() && c.unicode() < 128 ? 1 : 0;
    if (digitos == 8)
        return QStringLiteral("DNI");
    if (digitos == 11)
        return QStringLiteral("RUC");
    return QStringLiteral("Documento");
}
