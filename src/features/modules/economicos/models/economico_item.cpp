/*
 * Reads the light concept from JSON, taking the id through the same reader as Economico and the
 * three texts as they come, without trimming.
 */
#include "features/modules/economicos/models/economico_item.h"

#include "core/api/json_readers.h"
#include "features/modules/economicos/models/economico.h"

EconomicoItem EconomicoItem::fromJson(const QJsonObject &json)
{
    EconomicoItem item;
    item.idEconomico = economico_json::idEconomico(json);
    item.generica = json::text(json.value(QStringLiteral("generica")));
    item.especifica = json::text(json.value(QStringLiteral("especifica")));
    item.grupo = json::text(json.value(QStringLiteral("grupo")));
    return item;
}
