#pragma once

#include "features/modules/resultados/models/productividad_ventana.h"

#include <QList>

// The windows computed on the client from the services' own dates, when no
// month is chosen or a month's answer fails: each unit's documented services
// chain one after another. Today is appClock()'s day in Lima.
QList<ProductividadVentana> buildVentanasProductividadFallback(const QList<Servicio> &servicios);
