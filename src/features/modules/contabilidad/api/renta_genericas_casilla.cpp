/*
 * Reads the expense items of the income-tax classification from the service's answer and writes
 * the chosen boxes back as a request body. listaDesdeRespuesta works from the raw bytes because
 * parsed JSON no longer tells 3.0 from 3; it hands that finding to fromJson with each element.
 * Missing or unreadable fields get a fallback instead of raising an error.
 */
#include "features/modules/contabilidad/api/renta_genericas_casilla.h"

#include "core/api/json_readers.h"
#include "core/api/json_text_list.h"
#include "core/api/ordered_json.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace {

// A whole number written in ASCII digits (a sign and blanks around allowed); none otherwise.
std::optional<qint64> enteroDeTexto(const QString &texto)
{
    const QString t = texto.trimmed();
    if (t.isEmpty())
        return std::nullopt;
    const qsizetype desde = (t.front() == u'-' || t.front() == u'+') ? 1 : 0;
    if (desde == t.size())
        return std::nullopt;
    // Rejects "12.5", "1e3" and inner blanks, so the conversion below can only fail on a number
    // that does not fit qint64.
    for (qsizetype i = desde; i < t.size(); ++i) {
        if (t[i] < u'0' || t[i] > u'9')
            return std::nullopt;
    }
    bool ok = false;
    const qint64 n = t.toLongLong(&ok);
    return ok ? std::optional<qint64>(n) : std::nullopt;
}

bool presente(const QJsonValue &v)
{
    return !v.isUndefined() && !v.isNull();
}

} // namespace

RentaGenericaCasillaItem RentaGenericaCasillaItem::fromJson(const QJsonObject &j, bool cantidadNoEntera)
{
    RentaGenericaCasillaItem it;
    it.generica = json::text(j.value(QStringLiteral("generica")));
    const QJsonValue k = j.value(QStringLiteral("generica_key"));
    it.key = presente(k) ? json::text(k) : it.generica;
    const QJsonValue ids = j.value(QStringLiteral("ids_economico"));
    if (ids.isArray()) {
        const QJsonArray a = ids.toArray();
        for (const QJsonValue &e : a) {
            // A number with a fraction is written "12.5" and is skipped like any unreadable id.
            if (const std::optional<qint64> n = enteroDeTexto(json::text(e)))
                it.idsEconomico.append(*n);
        }
    }
    const std::optional<qint64> cantidad =
        cantidadNoEntera ? std::nullopt : enteroDeTexto(json::text(j.value(QStringLiteral("cantidad_rubros"))));
    // Without a usable count, the number of ids that could be read stands in: [11, 12, 12.5] gives
    // 2. The ids must therefore be read first.
    it.cantidadRubros = cantidad ? int(*cantidad) : int(it.idsEconomico.size());
    // Only an absent or null value takes the default; a present but empty text does not. The same
    // holds for the scope below.
    const QJsonValue casilla = j.value(QStringLiteral("casilla_actual"));
    it.casillaActual = presente(casilla) ? json::text(casilla) : QStringLiteral("462");
    const QJsonValue ambito = j.value(QStringLiteral("ambito_predominante"));
    it.ambitoPredominante = presente(ambito) ? json::text(ambito) : QStringLiteral("operativo");
    return it;
}

QList<RentaGenericaCasillaItem> RentaGenericaCasillaItem::listaDesdeRespuesta(const QByteArray &body)
{
    QList<RentaGenericaCasillaItem> out;
    // Bytes that do not parse give a null document, whose object is empty, so they end as an empty
    // list at the check below.
    const QJsonObject answer = QJsonDocument::fromJson(body).object();
    const QJsonValue items = answer.value(QStringLiteral("items"));
    if (!items.isArray())
        return out;
    const QJsonArray a = items.toArray();
    // There is one flag per array position, so the loop keeps counting elements that are no
    // object; leaving them out of the index would pair later items with the wrong flag. A position
    // without a flag counts as false.
    const QList<bool> fraccion = json_text::nonIntegerMemberPerElement(body, u"items", u"cantidad_rubros");
    for (qsizetype i = 0; i < a.size(); ++i) {
        if (a.at(i).isObject())
            out.append(fromJson(a.at(i).toObject(), fraccion.value(i, false)));
    }
    return out;
}

// The ordered JSON types keep the members in the sequence written here, where QJsonObject would
// sort its keys. An empty list still gives an "asignaciones" member, holding an empty array.
QByteArray cuerpoAsignacionesRenta(const QList<RentaGenericaAsignacion> &asignaciones)
{
    OrderedJsonArray filas;
    for (const RentaGenericaAsignacion &a : asignaciones) {
        OrderedJsonArray ids;
        for (qint64 id : a.idsEconomico)
            ids.append(OrderedJsonValue(id));
        filas.append(OrderedJsonObject{{QStringLiteral("generica"), a.generica},
                                       {QStringLiteral("casilla"), a.casilla},
                                       {QStringLiteral("ids_economico"), ids}});
    }
    return OrderedJsonObject{{QStringLiteral("asignaciones"), filas}}.toJson();
}
