/*
 * Builds the compensation records from decoded JSON. Amounts and ids are read loosely, so a bad
 * one becomes zero or none, while text keys throw when they hold another type. The period answer
 * takes two passes: the first scans the raw text for ids written with a fraction, the second
 * builds the items with those findings.
 */
#include "features/modules/personal/models/personal_compensacion.h"

#include "core/api/json_readers.h"
#include "core/api/json_text_list.h"
#include "features/modules/personal/models/reglas_lectura.h"

#include <QJsonArray>

using namespace reglas_lectura;

namespace {

QString k(const char *key)
{
    return QString::fromLatin1(key);
}

} // namespace

std::optional<qint64> enteroFlexibleONada(const QJsonValue &v, bool escritoConFraccion)
{
    if (escritoConFraccion)
        return std::nullopt;
    bool ok = false;
    // An empty text, "12.5" or a number past the qint64 range leaves ok false and gives none.
    const qint64 n = json::text(v).toLongLong(&ok);
    return ok ? std::optional<qint64>(n) : std::nullopt;
}

CompensacionPeriodoItem CompensacionPeriodoItem::fromJson(const QJsonObject &o, const QSet<QString> &conFraccion)
{
    // The results are dropped: the calls are there for their throw, which fails the record when
    // one of these keys holds neither text nor null.
    for (const char *key : {"tipo_origen", "clasificacion_renta", "fuente_inferencia"})
        textoONada(o, k(key));
    CompensacionPeriodoItem item;
    item.conceptoCompensacion = textoO(o, k("concepto_compensacion"), QString());
    // The fallback is the member's own default, so a null or absent key leaves "planilla".
    item.modalidadLaboral = textoO(o, k("modalidad_laboral"), item.modalidadLaboral);
    item.montoComprometido = numeroFlexible(o.value(k("monto_comprometido")));
    item.montoPagado = numeroFlexible(o.value(k("monto_pagado")));
    item.trabajadorNombre = textoONada(o, k("trabajador_nombre"));
    item.trabajadorDocumento = textoONada(o, k("trabajador_documento"));
    item.idServicio = enteroFlexibleONada(o.value(k("id_servicio")), conFraccion.contains(k("id_servicio")));
    item.idGasto = enteroFlexibleONada(o.value(k("id_gasto")), conFraccion.contains(k("id_gasto")));
    return item;
}

CompensacionPeriodoResponse CompensacionPeriodoResponse::fromJson(const QJsonObject &o, const QByteArray &document)
{
    textoONada(o, k("periodo"));
    const QJsonValue items = o.value(k("items"));
    QList<CompensacionPeriodoItem> out;
    // A missing or non-array `items` gives an empty answer, not an error.
    if (!items.isArray())
        return CompensacionPeriodoResponse(out);
    const QJsonArray rows = items.toArray();
    // Per element, the integer keys the text wrote with a fraction.
    QList<QSet<QString>> fracciones(rows.size());
    if (!document.isEmpty()) {
        for (const char *key : {"id_servicio", "id_gasto"}) {
            const QList<bool> flags = json_text::nonIntegerMemberPerElement(document, u"items", k(key));
            // Flags and rows are paired by index; the double bound keeps lists of different length
            // within range.
            for (qsizetype i = 0; i < flags.size() && i < rows.size(); ++i) {
                if (flags.at(i))
                    fracciones[i].insert(k(key));
            }
        }
    }
    for (qsizetype i = 0; i < rows.size(); ++i) {
        // Elements that are not objects are skipped but still use up their index: in [5, {...}]
        // the object is read with fracciones[1].
        if (rows.at(i).isObject())
            out.append(CompensacionPeriodoItem::fromJson(rows.at(i).toObject(), fracciones.at(i)));
    }
    return CompensacionPeriodoResponse(out);
}

CompensacionConciliacion CompensacionConciliacion::fromJson(const QJsonObject &o)
{
    textoONada(o, k("periodo"));
    // Filled by position, so the order must follow the declaration; all five are Decimals and a
    // swap would still compile.
    return {numeroFlexible(o.value(k("planilla_calculada"))), numeroFlexible(o.value(k("obligaciones_generadas"))),
            numeroFlexible(o.value(k("monto_pagado"))), numeroFlexible(o.value(k("brecha_planilla_obligaciones"))),
            numeroFlexible(o.value(k("brecha_obligaciones_pagado")))};
}

CompensacionServicio CompensacionServicio::fromJson(const QJsonObject &o)
{
    for (const char *key : {"modalidad_laboral", "fuente", "clasificacion_renta"})
        textoONada(o, k(key));
    // No data is kept: returning at all means the keys above held text, null or nothing.
    return {};
}
