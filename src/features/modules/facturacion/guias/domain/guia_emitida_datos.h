#pragma once

#include "features/modules/facturacion/guias/domain/grt_map_helpers.h"

#include <QJsonObject>

// An issued guide's row turned into the flat guide data the carrier-guide
// form fills itself from, keys in a fixed order; the row is not changed.
// Keys written always are null when the row has nothing for them. A list of
// drivers goes under `conductores`, a single driver under `conductor`.
GuiaDatosPlanos guiaApiADatosExtraccion(const QJsonObject &row);
