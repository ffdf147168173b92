/*
 * Decodes a one-off expense and derives its read-only state and its unit label. A present but
 * unreadable record id ends the decoding with an exception; the other fields fall back instead,
 * texts to a default, the concept and unit ids to none, the amount to zero. The state is cleaned
 * while decoding but keeps its letter case, so comparisons go through the lower-cased key.
 */
#include "features/modules/gastos/models/gasto_eventual.h"

#include "core/api/api_client.h"
#include "core/api/json_readers.h"

namespace {

bool presentValue(const QJsonValue &v)
{
    return !v.isUndefined() && !v.isNull();
}

// The fallback replaces only an absent or null value; an empty text counts as present and does not
// bring in the default.
QString textOr(const QJsonObject &json, const char *key, const QString &fallback)
{
    const QJsonValue v = json.value(QLatin1String(key));
    return presentValue(v) ? json::text(v) : fallback;
}

// The whole trimmed text must be an integer: "12" gives 12, while "12.5", "12a" and an empty text
// give none.
std::optional<qint64> integerOfText(const QJsonValue &v)
{
    if (!presentValue(v))
        return std::nullopt;
    bool ok = false;
    const qint64 n = json::text(v).trimmed().toLongLong(&ok);
    return ok ? std::optional<qint64>(n) : std::nullopt;
}

// A number as its decimal value; a text through the C-locale reader, so a
// grouped "1,250" is no amount (0) rather than a smaller one.
Decimal montoGastoDe(const QJsonValue &v)
{
    if (v.isDouble())
        return Decimal::fromDouble(v.toDouble());
    if (!presentValue(v))
        return Decimal();
    return Decimal::fromString(json::text(v).trimmed()).value_or(Decimal());
}

} // namespace

QString GastoEventual::estadoDesdeJson(const QJsonValue &value)
{
    if (!presentValue(value))
        return QStringLiteral("borrador");
    const QString t = json::text(value).trimmed();
    if (t.isEmpty() || t.compare(QLatin1String("null"), Qt::CaseInsensitive) == 0)
        return QStringLiteral("borrador");
    return t;
}

GastoEventual GastoEventual::fromJson(const QJsonObject &json)
{
    GastoEventual g;
    const QJsonValue id = json.value(QStringLiteral("id_gasto"));
    // An absent or null id leaves 0. A present one that does not parse throws, so the record never
    // passes under id 0 by mistake.
    if (presentValue(id)) {
        const std::optional<qint64> parsed = integerOfText(id);
        if (!parsed)
            throw DecodeException(QStringLiteral("FormatException: id_gasto no es un entero: ") + json::text(id));
        g.idGasto = *parsed;
    }
    g.fechaGasto = textOr(json, "fecha_gasto", QString());
    g.descripcion = textOr(json, "descripcion", QString());
    g.monto = montoGastoDe(json.value(QStringLiteral("monto")));
    g.moneda = textOr(json, "moneda", QStringLiteral("PEN"));
    g.idEconomico = integerOfText(json.value(QStringLiteral("id_economico")));
    g.idEjecutora = integerOfText(json.value(QStringLiteral("id_ejecutora")));
    g.estado = estadoDesdeJson(json.value(QStringLiteral("estado")));
    g.economicoDetalle = textOr(json, "economico_detalle", QString());
    g.ejecutoraNombre = textOr(json, "ejecutora_nombre", QString());
    g.ejecutoraResponsableNombre = textOr(json, "ejecutora_responsable_nombre", QString());
    return g;
}

bool GastoEventual::soloLectura() const
{
    // Compares the normalised key, so "Borrador " stays editable and "aprobado" does not. A blank
    // state, possible when the field is set directly, is editable like a draft.
    const QString e = estadoClave();
    return !e.isEmpty() && e != QLatin1String("borrador");
}

QString GastoEventual::etiquetaEjecutora() const
{
    const QString nombre = ejecutoraNombre.trimmed();
    if (nombre.isEmpty())
        return QStringLiteral("—");
    const QString responsable = ejecutoraResponsableNombre.trimmed();
    if (!responsable.isEmpty())
        return ejecutoraNombre + QStringLiteral(" · ") + responsable;
    return nombre;
}
