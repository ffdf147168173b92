#pragma once

#include "core/formatting/decimal.h"
#include "features/finance/models/gasto_pendiente.h"
#include "features/modules/personal/models/personal_compensacion.h"
#include "features/modules/resultados/domain/egresos_generica_totales.h"
#include "features/modules/resultados/domain/egresos_impuestos_labor.h"
#include "features/modules/resultados/domain/rentabilidad_viaje_engine.h"
#include "features/modules/resultados/models/resumen_ejecutora.h"
#include "features/modules/servicios/models/servicio.h"

#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QSet>
#include <QString>

#include <optional>

// Cent rounding of the results module, halves away from zero.
Decimal redondeoDinero(Decimal monto);
// The amount times a factor, rounded once to cents: shares and rates read as
// doubles never pass through an intermediate rounding (the factor is taken
// to twelve decimals, so 0.1 and 0.295 are exact).
Decimal redondeoDinero(Decimal monto, double factor);
// The same product kept to ten-thousandths (where nothing rounds to cents).
Decimal productoPorFactor(Decimal monto, double factor);
// monto × parte / total rounded once to ten-thousandths; 0 for a zero total.
Decimal proporcionDe(Decimal monto, Decimal parte, Decimal total);

// The month narrowed to some executing units: their expense lines (real and
// synthetic, the synthetic ones with negative ids), an FV 621-shaped tax
// summary, the annual map the income-tax breakdown reads, their labour
// charges and three totals rounded to cents.
struct FiscalAlcanceEjecutora
{
    QList<GastoPendiente> gastos;
    QJsonObject resumenFv621;
    QJsonObject rentaEjercicio;
    QList<CompensacionPeriodoItem> compensaciones;
    QList<GenericaEgresoTotales> gruposImpuestos;
    QList<GenericaEgresoTotales> gruposLabor;
    std::optional<LaborRentabilidadDesglose> laborDesglose;
    Decimal igvPorPagar;
    Decimal rentaMes;
    Decimal cargasLaborales;

    bool operator==(const FiscalAlcanceEjecutora &) const = default;
};

// Ids of the synthetic lines.
inline constexpr qint64 kIdGastoAdministracionProrrateada = -910001;
inline constexpr qint64 kIdGastoPrimeraFilaSnapshot = -940000;
qint64 idGastoCostoOperativo(qint64 idServicio);

struct AlineacionAnaliticoOpciones
{
    std::optional<double> coeficienteRenta;
    std::optional<QString> regimen;
    // The month's services: their operating costs replace the summary's per-service ones.
    QList<Servicio> serviciosDelMes;
    double tasaRenta = 0;
};

// From the results service's per-unit summary.
FiscalAlcanceEjecutora alinearEgresosConAnalitico(const ResumenEjecutorasResponse &resumen,
                                                  const QList<CompensacionPeriodoItem> &compensaciones,
                                                  const QList<GastoPendiente> &gastos, const QSet<qint64> &ejecutoras,
                                                  const QSet<qint64> &servicios, const QString &periodo,
                                                  const AlineacionAnaliticoOpciones &opciones = {});
// From a snapshot already narrowed to the units.
FiscalAlcanceEjecutora alinearEgresosConSnapshot(const QString &periodo, const QList<Servicio> &servicios,
                                                 const RentabilidadPeriodoSnapshot &snapshot);
// The amount split over the services by their freight (`total_factura`), each
// share rounded to cents and the last service taking the rest, so the shares
// add up to the amount exactly. Empty for no services, an amount within
// 0.0005 of zero, or no freight.
QMap<qint64, Decimal> repartirMontoPorFleteServicios(const QList<Servicio> &servicios, Decimal monto);
// The first day of a "YYYYMM" period; none for any other text.
std::optional<QDate> fechaDesdePeriodo(const QString &periodo);
