#pragma once

#include "features/modules/ajustes/models/ajustes_localizacion.h"

#include <qcoro/qcorotask.h>

// Keeps the region settings in the preference store, one key per field.
class AjustesLocalizacionService
{
public:
    // Every key falls back on its own when it is not stored.
    static QCoro::Task<AjustesLocalizacion> load();
    // Writes the five keys; country and currency upper-cased.
    static QCoro::Task<void> save(AjustesLocalizacion value);
};
