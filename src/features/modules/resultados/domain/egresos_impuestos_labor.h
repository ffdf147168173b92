#pragma once

#include "core/formatting/decimal.h"
#include "features/finance/models/gasto_pendiente.h"
#include "features/modules/economicos/models/economico.h"
#include "features/modules/planillas/models/planillas_modelos.h"
#include "features/modules/resultados/domain/egresos_generica_totales.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>

#include <optional>

// Labour charges, taxes and the fixed text rules that tell them apart from
// other outflows; the IGV and income-tax positions of a period read from the
// accounting service's FV 621 summary and annual income-tax computation.

// ---- Labour-charge breakdown ----

struct LaborCompensacionConcepto
{
    QString concepto;
    Decimal monto;

    bool operator==(const LaborCompensacionConcepto &) const = default;
};

struct LaborRentabilidadDesglose
{
    // Employer contributions (ESSALUD) of the period.
    Decimal essalud;
    // Employer-contribution items counted (two items of one worker count two).
    int trabajadores = 0;
    QList<LaborCompensacionConcepto> conceptos;
    // The other labour-charge groups.
    Decimal otrasCargas;

    bool operator==(const LaborRentabilidadDesglose &) const = default;

    Decimal costoPlanilla() const;
    Decimal compensacionTotal() const;
    // Never below 0: a negative contribution adds nothing.
    Decimal total() const;
    bool tienePlanilla() const;
    bool tieneCompensacion() const;
    bool tieneDatos() const;
};

// ---- Income-tax breakdown ----

// One rate segment of the month's tax.
struct RentaImpuestoMesSegmento
{
    QString etiqueta;
    Decimal base;
    Decimal impuesto;
    // The rate in percent: 10 for 10 %.
    double tasaPct = 0;

    bool operator==(const RentaImpuestoMesSegmento &) const = default;
};

struct RentaRentabilidadDesglose
{
    Decimal impuestoMes;
    Decimal rentaNetaMes;
    Decimal rentaBaseMes;
    Decimal baseImponible;
    Decimal gastosDeducibles;
    Decimal costoVentas;
    Decimal gastosOperativos;
    Decimal gastosAdministracion;
    QList<RentaImpuestoMesSegmento> segmentos;
    std::optional<QString> descripcionTasa;
    // "periodo_seleccionado" marks a breakdown merged over several months.
    std::optional<QString> metodo;
    Decimal pagoCuenta;
    Decimal pagoCuentaPagado;
    // Compared only through regimenCodigo().
    std::optional<QString> regimen;
    // As received: a fraction, or percent when 1 or more.
    Decimal tasaCoeficiente;
    Decimal uitReferencia;
    Decimal topeQuinceUit;
    Decimal rentaNetaYtd;
    Decimal rentaNetaYtdAnterior;
    Decimal impuestoRentaYtd;
    Decimal adelantosAcumuladosYtd;
    Decimal saldoRegularizar;

    bool operator==(const RentaRentabilidadDesglose &) const = default;

    QString regimenCodigo() const;
    bool esMype() const;
    bool esRer() const;
    // "GENERAL" or any other non-empty code.
    bool esGeneral() const;
    Decimal saldoPagoCuentaMes() const;
    Decimal tasaCoeficienteEfectiva() const;
    // "Coef. MYPE 1%", "Coef. RER 1.50%", "Coef. 1.50%".
    QString coefPagoCuentaLabel() const;
    Decimal faltaParaTopeUit() const;
    bool dentroTope15Uit() const;
};

// ---- Expense concept rules (texts trimmed and lower-cased; none counts as empty) ----

// esRubroImpuestoODetraccionLabels: with the expense record (finance models).
bool rubroPermiteCuentaDetracciones(bool permite, const std::optional<QString> &generica,
                                    const std::optional<QString> &grupo);
bool economicoEnImpuestosYCargas(const Economico *economico);
bool gastoEnImpuestosYCargas(const GastoPendiente &gasto);
bool esConceptoCargaEmpleador(const QString &concepto);
bool especificaEsEssalud(const std::optional<QString> &especifica);
Decimal gastoEssaludDesdeMovimiento(const MovimientoPlanilla &movimiento);
bool gastoEnCargasEmpleadorImpuestos(const GastoPendiente &gasto);
bool economicoEnCargasEmpleador(const Economico *economico);
bool esRubroPlanillaViaPagosEconomico(const Economico *economico);
bool gastoEsPlanillaViaPagos(const GastoPendiente &gasto, const CatalogoEconomicos &economicos);

// ---- Reading the accounting service's maps ----

// An amount of the FV 621 and income-tax maps: a number as it is, any other
// value's text with every comma removed ("1,250.50" is 1250.50, "1,5" is
// 15); 0 for null or what does not read.
Decimal montoSinComas(const QJsonValue &valor);
Decimal montoSinComas(const QJsonObject &mapa, const char *clave);

// ---- IGV breakdown ----

struct IgvRentabilidadDesglose
{
    Decimal ventasNetas;
    Decimal igvDebito;
    Decimal ventasFacturas;
    Decimal igvFacturas;
    Decimal notasCreditoBase;
    Decimal notasCreditoIgv;
    Decimal comprasGravadas;
    Decimal igvCredito;
    Decimal detracciones;
    // Signed: a negative value is a balance in the company's favour.
    Decimal igvPorPagar;

    bool operator==(const IgvRentabilidadDesglose &) const = default;

    Decimal igvPorPagarVista() const;
    bool tieneLiquidacion() const;
    // The payable does not follow from the three amounts held (the view
    // then titles it as a sum of months).
    bool egresoEsSumaMensual() const;
};

// The sales side of an IGV block.
struct ParVentasIgv
{
    Decimal ventasFacturas;
    Decimal igvFacturas;
    Decimal ventasNetas;
    Decimal igvDebito;
    Decimal notasCreditoBase;
    Decimal notasCreditoIgv;
};

// Debit − credit − detractions (`detraccion_mes` when `detracciones` is
// absent or null), as the monthly taxes module computes it; not floored.
Decimal igvPorPagarComoModuloImpuestos(const QJsonObject &resumenIgv);
// The block's IGV payable: the rule above when the block holds a debit or a
// credit, else the service's own net figure.
Decimal igvEgresoDesdeResumen(const QJsonObject &resumenIgv);
ParVentasIgv parVentasIgv(const QJsonObject &resumenIgv);
// None when the block has nothing to show.
std::optional<IgvRentabilidadDesglose> parseIgvRentabilidadDesglose(const QJsonObject &resumenIgv);
// The summary with its IGV block scaled by `factor` (to cents) and its net
// figure rewritten by the taxes module's rule; a new map.
QJsonObject alinearFv621IgvConModuloImpuestos(const QJsonObject &resumen, double factor = 1.0);
// The summaries of several months summed into one.
QJsonObject fusionarFv621ParaMultiMes(const QList<QJsonObject> &resumenes);
// The summary's period "YYYYMM", or "" when it names none that reads.
QString periodoDesdeFv621(const QJsonObject &resumen);

// ---- Income-tax breakdown ----

// A copy of the annual map's month whose `periodo` matches, or none.
std::optional<QJsonObject> mesRentaEjercicioPorPeriodo(const QJsonObject &rentaEjercicio, const QString &periodo);
// The month's income tax, never below 0.
Decimal resolverImpuestoRentaMesRentabilidad(const QString &periodo, const QJsonObject &rentaEjercicio,
                                             const QJsonObject &resumenRenta);
std::optional<RentaRentabilidadDesglose> parseRentaRentabilidadDesglose(const QJsonObject &rentaEjercicio,
                                                                        const QString &periodo,
                                                                        const QJsonObject &resumenRenta);
// The segment's label under the regime (the regime text as given).
QString etiquetaSegmentoRenta(const RentaImpuestoMesSegmento &segmento, const std::optional<QString> &regimen);
// The rate segments computed here when the service sends none.
QList<RentaImpuestoMesSegmento> segmentosImpuestoMesFallback(const std::optional<QString> &regimen,
                                                             Decimal baseImponible, Decimal impuestoMes,
                                                             Decimal topeQuinceUit, Decimal rentaNetaMes,
                                                             Decimal rentaNetaYtdAnterior, Decimal coeficiente);
// The breakdowns of several months in one; nulls skipped, none when none is left.
std::optional<RentaRentabilidadDesglose>
fusionarRentaDesgloses(const QList<std::optional<RentaRentabilidadDesglose>> &desgloses);
