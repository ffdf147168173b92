/*
 * Wraps the pre-assembled invoice without interpreting it on arrival: fromJson() stores the
 * object, and the getters look their keys up and convert the value at each call. A malformed field
 * therefore shows up as a default or an empty result in its own getter and leaves the others
 * usable. List getters keep the received order and skip the entries they cannot use.
 */
#include "features/modules/facturacion/base/models/factura_preensamblada.h"

#include "core/api/json_readers.h"
#include "features/modules/facturacion/base/models/sunat_documento_lectura.h"

#include <QJsonArray>

#include <cmath>

using sunat_lectura::numero;
using sunat_lectura::texto;

namespace {

// Turns a missing text into an empty one, for fields that do not tell the two apart.
QString preensambladaTexto(const QJsonValue &v)
{
    return texto(v).value_or(QString());
}

} // namespace

CampoEmisionOpcion CampoEmisionOpcion::fromJson(const QJsonObject &o)
{
    return {preensambladaTexto(o.value(QLatin1String("value"))), preensambladaTexto(o.value(QLatin1String("label")))};
}

CampoEmisionRequerido CampoEmisionRequerido::fromJson(const QJsonObject &o)
{
    const auto v = [&o](const char *key) { return o.value(QLatin1String(key)); };
    CampoEmisionRequerido c;
    c.campo = preensambladaTexto(v("campo"));
    c.label = preensambladaTexto(v("label"));
    // Matches the JSON literal true and nothing else; the number 1 or the text "true" leaves the
    // datum optional, unlike parseApiBool().
    c.requerido = v("requerido") == QJsonValue(true);
    // A null counts as received: the optional then holds a JSON null, and it stays empty only when
    // the key is absent.
    if (!v("valor_actual").isUndefined())
        c.valorActual = v("valor_actual");
    c.moneda = texto(v("moneda"));
    c.motivo = texto(v("motivo"));
    for (const QJsonValue &opcion : json::array(v("opciones"))) {
        if (opcion.isObject())
            c.opciones << CampoEmisionOpcion::fromJson(opcion.toObject());
    }
    return c;
}

FacturaPreensamblada FacturaPreensamblada::fromJson(QJsonObject json)
{
    FacturaPreensamblada f;
    f.m_json = std::move(json);
    return f;
}

QString FacturaPreensamblada::tipoComprobanteCodigo() const
{
    return texto(m_json.value(QLatin1String("tipo_comprobante"))).value_or(QStringLiteral("01"));
}

Decimal FacturaPreensamblada::total() const
{
    // The alternative depends on presence, not on amount, so a "total" of 0 is kept and
    // "monto_total" is not read.
    return numero(sunat_lectura::oAlterno(m_json.value(QLatin1String("total")), m_json.value(QLatin1String("monto_total"))));
}

Decimal FacturaPreensamblada::baseImponible() const
{
    return numero(m_json.value(QLatin1String("base_imponible")));
}

Decimal FacturaPreensamblada::detraccion() const
{
    return numero(m_json.value(QLatin1String("detraccion")));
}

QString FacturaPreensamblada::descripcionLinea() const
{
    return preensambladaTexto(m_json.value(QLatin1String("_descripcion_linea")));
}

QStringList FacturaPreensamblada::observacionesTextos() const
{
    QStringList out;
    for (const QJsonValue &v : json::array(m_json.value(QLatin1String("observaciones")))) {
        const QString t = json::text(v).trimmed();
        if (!t.isEmpty())
            out << t;
    }
    return out;
}

std::optional<QJsonObject> FacturaPreensamblada::resumenEmision() const
{
    const QJsonValue v = m_json.value(QLatin1String("_resumen_emision"));
    return v.isObject() ? std::optional<QJsonObject>(v.toObject()) : std::nullopt;
}

QList<CampoEmisionRequerido> FacturaPreensamblada::camposRequeridosEmision() const
{
    QList<CampoEmisionRequerido> out;
    for (const QJsonValue &v : json::array(m_json.value(QLatin1String("_campos_requeridos_emision")))) {
        if (v.isObject())
            out << CampoEmisionRequerido::fromJson(v.toObject());
    }
    return out;
}

Decimal FacturaPreensamblada::adelantoMonto() const
{
    return numero(m_json.value(QLatin1String("_adelanto_monto")));
}

std::optional<qint64> FacturaPreensamblada::idModeloUsado() const
{
    const std::optional<double> n = json::number(m_json.value(QLatin1String("_id_modelo_usado")));
    // qint64 ends near 9.22e18 and casting a larger double is undefined, so the range is checked
    // before the cast. An id out of range gives none here, whereas idEnteroApi() saturates.
    if (!n || !std::isfinite(*n) || std::abs(*n) >= 9.2e18)
        return std::nullopt;
    // Drops the fraction towards zero: 12.9 gives 12.
    return qint64(std::trunc(*n));
}

QList<QJsonObject> FacturaPreensamblada::modelosDisponibles() const
{
    QList<QJsonObject> out;
    for (const QJsonValue &v : json::array(m_json.value(QLatin1String("_modelos_disponibles")))) {
        // An entry that is not an object becomes an empty one, which has no "id_modelo", so the
        // single test below drops it too. An id sent as text is also left out.
        const QJsonObject modelo = v.toObject();
        if (modelo.value(QLatin1String("id_modelo")).isDouble())
            out << modelo;
    }
    return out;
}
