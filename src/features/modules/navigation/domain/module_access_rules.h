#pragma once

#include "models/module_id_aliases.h"

#include <QSet>
#include <QString>

// The landing module and the navigation-level gate of granted ids.
QString resolveLandingModuleId(const QSet<QString> &grantedIds, bool esTitular);

namespace module_access_detail {
// Whether a set of granted ids opens `id` at navigation level.
bool moduleAllowed(const QSet<QString> &grantedIds, const QString &id);
}
