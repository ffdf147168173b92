#include "features/modules/pagos/domain/pagos_claves_expandidas.h"

void PagosClavesExpandidas::alternar(const QString &clave)
{
    // A new set is published, so a view holding the old one sees the change.
    QSet<QString> copia = m_claves;
    if (!copia.remove(clave))
        copia.insert(clave);
    m_claves = std::move(copia);
    emit changed();
}
