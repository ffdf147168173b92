/*
 * Holds the fixed detraction codes with their percentages, and the text and number rules that go
 * with them. Lookups by code pass through normalizarCodigo, so an unknown code behaves as the
 * default one in the percentage and the route requirement alike. The operation type is a separate
 * choice between two texts given by the caller.
 */
#include "features/modules/facturacion/base/domain/facturacion_detraccion_catalogo.h"

const QList<FacturacionDetraccionOpcion> &FacturacionDetraccionCatalogo::opciones()
{
    static const QList<FacturacionDetraccionOpcion> lista{
        {QStringLiteral("021"), QStringLiteral("Movimiento de carga"), Decimal::fromInteger(10)},
        {QStringLiteral("026"), QStringLiteral("Servicio de transporte de personas"), Decimal::fromInteger(10)},
        {QStringLiteral("027"), QStringLiteral("Servicio de transporte de carga"), Decimal::fromInteger(4)},
        {QStringLiteral("037"), QStringLiteral("Demás servicios gravados con el IGV"), Decimal::fromInteger(12)},
    };
    return lista;
}

QString FacturacionDetraccionCatalogo::normalizarCodigo(const QString &codigo)
{
    const QString c = codigo.trimmed();
    for (const FacturacionDetraccionOpcion &o : opciones()) {
        if (o.codigo == c)
            return c;
    }
    return codigoDefault();
}

FacturacionDetraccionOpcion FacturacionDetraccionCatalogo::opcion(const QString &codigo)
{
    const QString c = normalizarCodigo(codigo);
    for (const FacturacionDetraccionOpcion &o : opciones()) {
        if (o.codigo == c)
            return o;
    }
    // Index 2 is the "027" row, matching codigoDefault(); a change in the order of opciones() must
    // keep the two in step.
    return opciones().at(2);
}

Decimal FacturacionDetraccionCatalogo::porcentajePara(const QString &codigo)
{
    return opcion(codigo).porcentaje;
}

bool FacturacionDetraccionCatalogo::requiereUbigeosRuta(const QString &codigo)
{
    // An unknown or empty code normalises to "027" and therefore requires the route; of the codes
    // offered, only "037" does not.
    const QString c = normalizarCodigo(codigo);
    return c == QLatin1String("021") || c == QLatin1String("026") || c == QLatin1String("027");
}

QString FacturacionDetraccionCatalogo::formatUbicacion(const QString &principal, const QString &alterno,
                                                       const QString &detalle)
{
    const QString p = principal.trimmed();
    const QString d = detalle.trimmed();
    if (!p.isEmpty() && !d.isEmpty())
        return p + QStringLiteral(" - ") + d;
    if (!p.isEmpty())
        return p;
    if (!d.isEmpty())
        return d;
    // Reached only when both main and detail are blank after trimming, so the alternative is never
    // joined to a detail.
    return alterno.trimmed();
}

QString FacturacionDetraccionCatalogo::textoPorcentaje(Decimal porcentaje)
{
    // The remainder in Decimal's own units tells whether the value is whole, without going through
    // floating point: 4 is written "4" and 12.5 is written "12.50".
    if (porcentaje.units() % Decimal::kUnitsPerOne == 0)
        return porcentaje.toString(0);
    return porcentaje.toString(2);
}

QString FacturacionOperacionCatalogo::efectivo(bool sujetoDetraccion, const QString &tipoNormal,
                                               const QString &tipoDetraccion)
{
    return (sujetoDetraccion ? tipoDetraccion : tipoNormal).trimmed();
}

const NumberFieldRule &FacturacionDetraccionCatalogo::reglaPorcentaje()
{
    // The lambda runs once, on first use; later calls share the same constant rule.
    static const NumberFieldRule r = [] {
        NumberFieldRule rule;
        rule.range = NumberFieldRule::Range::zeroOrMore;
        rule.maximum = Decimal::fromInteger(100);
        rule.invalidMessage = QStringLiteral("Porcentaje no válido.");
        rule.rangeMessage = QStringLiteral("El porcentaje no puede ser negativo.");
        rule.maximumMessage = QStringLiteral("El porcentaje no puede superar 100.");
        return rule;
    }();
    return r;
}
