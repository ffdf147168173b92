#pragma once

#include <QString>
#include <initializer_list>
#include <utility>
#include <vector>

// Old module ids (mainly finer-grained billing ones) still found in grants and
// navigation requests, each mapped to the current id. No current id is itself
// an old id, so one step always gives a current id.
using ModuleIdAlias = std::pair<QString, QString>; // old id, current id

const std::vector<ModuleIdAlias> &billingModuleIdAliases();
const std::vector<ModuleIdAlias> &generalModuleIdAliases();

// The current id for `id` (unchanged when it is not an old id).
QString normalizeFacturacionModuleId(const QString &id);

// The per-user gate's own table of old billing ids: the billing table without
// "fact_modelos", and no general ids.
const std::vector<ModuleIdAlias> &userGrantLegacyModuleAliases();

// True when an old id of one of the tables that maps to `currentId` is in `granted`.
template<typename Container>
bool grantedThroughAlias(const Container &granted, const QString &currentId,
                         std::initializer_list<const std::vector<ModuleIdAlias> *> tables)
{
    for (const auto *table : tables)
        for (const auto &[oldId, current] : *table)
            if (current == currentId && granted.contains(oldId))
                return true;
    return false;
}
