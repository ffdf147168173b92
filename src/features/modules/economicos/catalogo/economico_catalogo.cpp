/*
 * Loads the classification catalogue from a JSON array in the program's resources and keeps it as
 * one list for the rest of the run. A resource that cannot be opened or parsed is logged and gives
 * an empty list, which then stays, since the reading is not repeated. The two name functions
 * return the same words the reader compares against.
 */
#include "features/modules/economicos/catalogo/economico_catalogo.h"

#include <QDebug>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

const QString kCatalogoResource = QStringLiteral(":/korvan/economicos/catalogo_clasificacion.json");

QList<EconomicoCatalogoEntry> readCatalogo()
{
    QFile file(kCatalogoResource);
    if (!file.open(QIODevice::ReadOnly)) {
        qWarning() << "[EconomicoCatalogo] missing resource" << kCatalogoResource;
        return {};
    }
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(file.readAll(), &error);
    // Valid JSON whose top level is not an array is refused here too.
    if (error.error != QJsonParseError::NoError || !doc.isArray()) {
        qWarning() << "[EconomicoCatalogo] unreadable resource:" << error.errorString();
        return {};
    }
    QList<EconomicoCatalogoEntry> rows;
    const QJsonArray array = doc.array();
    rows.reserve(array.size());
    // An element that is no object still adds a row, with the defaults below and empty texts.
    for (const QJsonValue &value : array) {
        const QJsonObject o = value.toObject();
        EconomicoCatalogoEntry row;
        // Any text but the exact word "eventual", or a missing key, reads as recurrente; ambito
        // falls back to operativo in the same way.
        row.frecuencia = o.value(QStringLiteral("frecuencia")).toString() == QStringLiteral("eventual")
                             ? EconomicoFrecuenciaCatalogo::eventual
                             : EconomicoFrecuenciaCatalogo::recurrente;
        row.ambito = o.value(QStringLiteral("ambito")).toString() == QStringLiteral("administrativo")
                         ? EconomicoAmbitoCatalogo::administrativo
                         : EconomicoAmbitoCatalogo::operativo;
        // A missing or non-boolean value counts as true.
        row.esGasto = o.value(QStringLiteral("esGasto")).toBool(true);
        row.generica = o.value(QStringLiteral("generica")).toString();
        row.especifica = o.value(QStringLiteral("especifica")).toString();
        for (const QJsonValue &k : o.value(QStringLiteral("keywords")).toArray())
            row.keywords.append(k.toString());
        row.example = o.value(QStringLiteral("example")).toString();
        rows.append(row);
    }
    return rows;
}

} // namespace

QString economicoFrecuenciaCatalogoName(EconomicoFrecuenciaCatalogo frecuencia)
{
    return frecuencia == EconomicoFrecuenciaCatalogo::eventual ? QStringLiteral("eventual")
                                                               : QStringLiteral("recurrente");
}

QString economicoAmbitoCatalogoName(EconomicoAmbitoCatalogo ambito)
{
    return ambito == EconomicoAmbitoCatalogo::administrativo ? QStringLiteral("administrativo")
                                                             : QStringLiteral("operativo");
}

const QList<EconomicoCatalogoEntry> &economicoCatalogo()
{
    // Initialised once, even with several threads calling, so the returned reference stays valid
    // between calls.
    static const QList<EconomicoCatalogoEntry> rows = readCatalogo();
    return rows;
}
