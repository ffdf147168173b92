/*
 * Turns written weight units into tonnes, kilograms or another unit, and converts ticket weights
 * to and from the service's kilograms. Conversions ask only whether the unit is kilograms, so an
 * unknown or empty unit is handled as tonnes, and each result passes through roundPesoKg.
 */
#include "features/modules/servicios/domain/servicios_unidad_peso.h"

#include <QStringList>

#include <cmath>

namespace servicios_unidad_peso {

UnidadPeso leer(const QString &unidad)
{
    const QString u = unidad.trimmed().toUpper();
    // "TNE" and "KGM" are SUNAT's codes, which guides and invoices carry back.
    if (u == QLatin1String("TN") || u == QLatin1String("T") || u == QLatin1String("TNE")
        || u.contains(QLatin1String("TON")))
        return UnidadPeso::toneladas;
    // Built once, on the first call that gets here; the match is on the whole text, so "KG NETO"
    // is another unit.
    static const QStringList kilos{QStringLiteral("KG"),   QStringLiteral("KGS"),       QStringLiteral("KGM"),
                                   QStringLiteral("KILO"), QStringLiteral("KILOS"),     QStringLiteral("KILOGRAMO"),
                                   QStringLiteral("KILOGRAMOS")};
    if (kilos.contains(u))
        return UnidadPeso::kilos;
    return UnidadPeso::otra;
}

} // namespace servicios_unidad_peso

namespace servicio_peso {

double roundPesoKg(double value)
{
    if (!std::isfinite(value))
        return value;
    // 1.23456 becomes 1234.56, then 1235, then 1.235.
    return std::round(value * 1000.0) / 1000.0;
}

QString unidadFormulario(const QString &unidad)
{
    return servicios_unidad_peso::esKilos(unidad) ? QStringLiteral("KG") : QStringLiteral("TN");
}

double pesoTicketAKg(double value, const QString &unidad)
{
    return roundPesoKg(servicios_unidad_peso::esKilos(unidad) ? value : value * 1000.0);
}

double pesoKgAUnidadTicket(double kg, const QString &unidad)
{
    // In tonnes the third decimal is one kilogram: 1234.4 kg gives 1.234, which converts back to
    // 1234 kg.
    return roundPesoKg(servicios_unidad_peso::esKilos(unidad) ? kg : kg / 1000.0);
}

std::optional<double> pesoKgAUnidadTicket(const std::optional<double> &kg, const QString &unidad)
{
    if (!kg)
        return std::nullopt;
    return pesoKgAUnidadTicket(*kg, unidad);
}

} // namespace servicio_peso
