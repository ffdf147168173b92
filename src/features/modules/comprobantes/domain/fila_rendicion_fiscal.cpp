#include "features/modules/comprobantes/domain/fila_rendicion_fiscal.h"

ComprobanteFiscalFlowMode comprobanteFiscalFlowModeFromRaw(const std::optional<QString> &raw)
{
    const QString modo = raw.value_or(QString()).trimmed().toLower();
    if (modo == QLatin1String("por_gasto") || modo == QLatin1String("cada_gasto"))
        return ComprobanteFiscalFlowMode::porGasto;
    if (modo == QLatin1String("para_todos"))
        return ComprobanteFiscalFlowMode::paraTodos;
    if (modo == QLatin1String("agrupacion_libre"))
        return ComprobanteFiscalFlowMode::agrupacionLibre;
    return ComprobanteFiscalFlowMode::desconocido;
}
