/*
 * Raises a counter before signalling, so listeners already read the new value.
 */
#include "features/modules/finanzas/finanzas_tesoreria_sync.h"

FinanzasTesoreriaSync::FinanzasTesoreriaSync(QObject *parent)
    : QObject(parent)
{
}

void FinanzasTesoreriaSync::marcarGastosActualizados()
{
    ++m_version;
    emit changed();
}
