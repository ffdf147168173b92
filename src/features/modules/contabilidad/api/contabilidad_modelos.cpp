/*
 * Turns the service's loosely typed answer about one processed ZIP into plain counts and row
 * lists. fromJson first flattens the nested layers into one map, then reads each field through a
 * list of alias keys. Counts go through enteroSireProcesar and rows through filasPrimeras; neither
 * reports a problem, so what cannot be read ends as 0 or is left out.
 */
#include "features/modules/contabilidad/api/contabilidad_modelos.h"

#include <QJsonArray>
#include <QJsonValue>

#include <cmath>
#include <initializer_list>

std::optional<qint64> enteroSireProcesar(const QJsonValue &value)
{
    if (value.isDouble()) {
        const double d = value.toDouble();
        // Keeps the result within int, which enteroPrimero casts to: 2147483647.9 passes and
        // becomes 2147483647, while 2147483648 is refused.
        if (!std::isfinite(d) || std::fabs(d) >= 2147483648.0)
            return std::nullopt;
        return static_cast<qint64>(std::trunc(d));
    }
    if (value.isString()) {
        bool ok = false;
        const int n = value.toString().trimmed().toInt(&ok);
        if (ok)
            return n;
    }
    return std::nullopt;
}

namespace {

int enteroPrimero(const QJsonObject &m, std::initializer_list<const char *> keys)
{
    // An unreadable value moves on to the next alias, a readable 0 does not: {"total_raw": "x",
    // "total": 7} gives 7, {"total_raw": 0, "total": 7} gives 0.
    for (const char *key : keys)
        if (const std::optional<qint64> n = enteroSireProcesar(m.value(QLatin1String(key))))
            return int(*n);
    return 0;
}

// Maps are copied; a text that is not blank becomes a row holding only its `motivo`.
QList<QJsonObject> filasPrimeras(const QJsonObject &m, std::initializer_list<const char *> keys)
{
    for (const char *key : keys) {
        const QJsonValue v = m.value(QLatin1String(key));
        // The first alias that holds a list wins, even when that list is empty.
        if (!v.isArray())
            continue;
        QList<QJsonObject> filas;
        for (const QJsonValue &e : v.toArray()) {
            if (e.isObject())
                filas << e.toObject();
            else if (e.isString() && !e.toString().trimmed().isEmpty())
                filas << QJsonObject{{QStringLiteral("motivo"), e.toString().trimmed()}};
        }
        return filas;
    }
    return {};
}

} // namespace

SireProcesarResult SireProcesarResult::fromJson(const QJsonObject &answer)
{
    QJsonObject m = answer;
    // The layers are looked up in the answer itself, not in the merged map, so a "result" nested
    // inside "data" is not opened. The order matters: the later layer overwrites equal keys.
    for (const char *capa : {"data", "result"}) {
        const QJsonValue v = answer.value(QLatin1String(capa));
        if (!v.isObject())
            continue;
        const QJsonObject encima = v.toObject();
        for (auto it = encima.begin(); it != encima.end(); ++it)
            m.insert(it.key(), it.value());
    }
    SireProcesarResult r;
    r.totalRaw = enteroPrimero(m, {"total_raw", "totalRaw", "total"});
    r.nuevos = enteroPrimero(m, {"nuevos"});
    r.duplicadosBd = enteroPrimero(m, {"duplicados_bd", "duplicadosBd"});
    r.errores = enteroPrimero(m, {"errores"});
    r.advertencias = enteroPrimero(m, {"advertencias"});
    r.registros = filasPrimeras(m, {"registros_procesados", "registrosProcesados", "registros", "items"});
    r.registrosNuevos = filasPrimeras(m, {"registros_nuevos", "registrosNuevos", "nuevos_registros"});
    r.registrosErrores = filasPrimeras(m, {"registros_errores", "registrosErrores"});
    r.registrosAdvertencias = filasPrimeras(m, {"registros_advertencias", "registrosAdvertencias"});
    return r;
}
