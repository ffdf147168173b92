#pragma once

#include "core/formatting/decimal.h"
#include "features/modules/empresa/models/empresa_datos.h"
#include "features/modules/resultados/domain/egresos_generica_totales.h"
#include "features/modules/resultados/domain/egresos_impuestos_labor.h"
#include "features/modules/servicios/models/servicio.h"

#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>

// Everything known about one tax period (or several merged under "multi")
// that is not a single service. Amounts in soles, IGV included where said.
struct RentabilidadPeriodoSnapshot
{
    // "YYYYMM", or "multi" for a merged snapshot.
    QString periodo;
    // Never below 1.
    int viajesEnMes = 1;
    Decimal eventualesOperativos;
    // The prorated administration row included.
    Decimal eventualesAdministrativos;
    // Freight sold, IGV included, over the executing units of the results summary.
    Decimal ventasPeriodo;
    Decimal costoOperativoPeriodo;
    Decimal igvCredito;
    Decimal comprasGravadas;
    // The company's income-tax advance rate as a fraction.
    double tasaRenta = 0;
    std::optional<QString> regimenTributario;
    std::optional<double> coeficienteRenta;
    // Expense rows (format of the eventual-expense classification).
    QList<QJsonObject> egresosEventuales;
    // The FV 621 summary aligned to the taxes module; empty when absent.
    QJsonObject resumenFv621;
    QJsonObject rentaEjercicio;
    // Set only in merged snapshots.
    std::optional<RentaRentabilidadDesglose> rentaDesglose;
    QList<GenericaEgresoTotales> gruposImpuestos;
    QList<GenericaEgresoTotales> gruposLabor;
    std::optional<LaborRentabilidadDesglose> laborDesglose;
    // May be negative (a credit balance).
    Decimal igvPorPagar;
    Decimal impuestoAnualYtd;
    Decimal rentaMes;
    Decimal pagoCuentaMes;
    Decimal adelantosAcumuladosYtd;
    Decimal saldoRegularizar;
    // Always equal to `pagoCuentaMes`.
    Decimal adelantoMes;
    Decimal cargasLaborales;
    // Per service id; empty in merged snapshots.
    QMap<qint64, Decimal> laborPorServicio;
    QMap<qint64, Decimal> adminProrrateadoPorServicio;
    QMap<qint64, Decimal> igvCreditoPorServicio;
    QMap<qint64, Decimal> igvPorPagarPorServicio;
    QMap<qint64, Decimal> rentaPorServicio;
    bool esCacheable = true;
    // The sources that did not load, in the order met ("resumen por
    // ejecutora", "gastos", ...): the zeros they leave are not figures.
    QStringList fuentesFaltantes;
    // The month's expenses came back at the context's limit: there may be more.
    bool gastosPosiblementeCortados = false;

    // Complete: every source loaded.
    bool completo() const { return fuentesFaltantes.isEmpty(); }

    // The empty snapshot of a period: no figures, one trip, cacheable.
    static RentabilidadPeriodoSnapshot vacio(const QString &periodo);

    // The tax groups whose generic (trimmed, lower-cased) names IGV, or income tax; in list order.
    QList<GenericaEgresoTotales> gruposIgv() const;
    QList<GenericaEgresoTotales> gruposRenta() const;

    bool operator==(const RentabilidadPeriodoSnapshot &) const = default;
};

// The profitability of one service, or of an aggregate of services.
struct RentabilidadViajeResult
{
    Servicio servicio;
    // Freight charged, IGV included.
    Decimal ingreso;
    Decimal base;
    Decimal igv;
    // Shown as "Gastos operativos".
    Decimal costoDirecto;
    // Eventual expenses plus prorated administration.
    Decimal gastosEventuales;
    Decimal cargasLaborales;
    // Freight less direct cost.
    Decimal utilidadOperativa;
    // Operating profit less eventual and administrative expenses.
    Decimal utilidadBruta;
    Decimal igvCredito;
    Decimal igvPorPagar;
    Decimal baseRenta;
    Decimal renta;
    double tasaRenta = 0;
    // Gross profit less IGV payable, income tax and labour charges.
    Decimal utilidadNeta;
    Decimal detraccion;

    bool operator==(const RentabilidadViajeResult &) const = default;
};

// One service against the snapshot of its month.
RentabilidadViajeResult calcularRentabilidadViaje(const RentabilidadPeriodoSnapshot &snapshot,
                                                  const Servicio &servicio);
// Each service against its month's snapshot (the empty one when the map has
// none), highest net profit first, equal ones in the services' order.
QList<RentabilidadViajeResult> calcularRentabilidadLista(const QMap<QString, RentabilidadPeriodoSnapshot> &snapshots,
                                                         const QList<Servicio> &servicios);
// Closed, or operationally "completo" / "confirmado".
bool servicioCompletoParaRentabilidad(const Servicio &servicio);
// The company's own advance rate when above 0, else by regime: RER and
// GENERAL 0.015, MYPE 0.01; any other regime 0.
double resolverTasaRentaEmpresa(const EmpresaDatos &empresa);
// The services dated in the period's month; for a period that names no
// month, the list's length (1 when empty).
int contarViajesEnMes(const QList<Servicio> &servicios, const QString &periodo);
// "YYYYMM" of the service's date; "" without a date.
QString periodoYyyymmDesdeServicio(const Servicio &servicio);

// ---- Totals over results and snapshots ----

// The charges a view shows: labour, IGV payable floored at 0, income tax and their sum.
struct CargasFiscalesVista
{
    Decimal cargas;
    Decimal igv;
    Decimal renta;
    Decimal total;

    bool operator==(const CargasFiscalesVista &) const = default;
};

// The items' summed IGV payable, labour charges and income tax.
struct CargasDesdeItems
{
    Decimal igv;
    Decimal labor;
    Decimal renta;

    bool operator==(const CargasDesdeItems &) const = default;
};

// The items summed into one result. The period's eventual total replaces the
// items' when it is larger (expenses no service carries), and the snapshot's
// IGV figures replace theirs; the net profit stays the items' sum. Throws
// std::logic_error("resumenAgregado requiere al menos un ítem") for no items.
RentabilidadViajeResult resumenAgregado(const QList<RentabilidadViajeResult> &items,
                                        const std::optional<RentabilidadPeriodoSnapshot> &snapshot);
// The same with the direct cost of services not yet complete left out.
RentabilidadViajeResult resumenConGastosSoloCompletos(const QList<RentabilidadViajeResult> &items,
                                                      const std::optional<RentabilidadPeriodoSnapshot> &snapshot);
RentabilidadViajeResult itemConGastosSoloSiCompleto(const RentabilidadViajeResult &item);
CargasFiscalesVista totalesCargasFiscalesParaVista(const QList<RentabilidadViajeResult> &items,
                                                   const std::optional<RentabilidadPeriodoSnapshot> &snapshot);
CargasDesdeItems impuestosCargasDesdeItems(const QList<RentabilidadViajeResult> &items);
CargasFiscalesVista totalesCargasFiscalesDesdeSnapshot(const RentabilidadPeriodoSnapshot &snapshot);
// The period as a single result on a placeholder service; none when the period has no figures.
std::optional<RentabilidadViajeResult> resumenDesdeSnapshotPeriodo(const RentabilidadPeriodoSnapshot &snapshot);
// Several months merged under "multi"; none for no snapshots.
std::optional<RentabilidadPeriodoSnapshot> agregarSnapshotsRentabilidad(const QList<RentabilidadPeriodoSnapshot> &snapshots);
// The placeholder service of a period: id 0, dated the first of its month
// (the current UTC year or month for a part that does not read), complete.
Servicio servicioAnclaPeriodo(const QString &periodo);
