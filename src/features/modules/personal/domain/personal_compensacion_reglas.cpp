/*
 * Compares an optional text, trimmed and lower-cased, with one fixed phrase.
 */
#include "features/modules/personal/domain/personal_compensacion_reglas.h"

bool esEspecificaPagoConductorCatalogo(const std::optional<QString> &especifica)
{
    return especifica && especifica->trimmed().toLower() == QLatin1String("pago por servicio");
}
