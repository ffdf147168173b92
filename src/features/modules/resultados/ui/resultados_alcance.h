#pragma once

#include "features/general/periodo_filtro_utils.h"

#include <QString>

class FinanzasPeriodoStore;
class PermissionsNotifier;

// What both results screens read of the login the same way.

// The scope's months in the store; none for all months (an empty set
// included) or without a store.
MesesSeleccion mesesDeResultados(const FinanzasPeriodoStore *store, const QString &scope);
// The rights' signature: "cargando" until they are known (and without a notifier).
QString firmaAlcanceDe(const PermissionsNotifier *permisos);
