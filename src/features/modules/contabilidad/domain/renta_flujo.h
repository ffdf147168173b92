#pragma once

#include "features/modules/contabilidad/domain/renta_lectores.h"

#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

// What the steps of the annual flow draw, as pure functions of the figures:
// the rows and connectors, the advances' coverage, the coefficient, the tax
// tranches and their bars, the cumulative breakdown, the cost boxes and their
// bar, and the final balance's month table. The views paint what these give.
namespace renta {

// The regime text trimmed and upper-cased: "MYPE", "RER", anything else.
enum class RentaRegimen { mype, rer, general };
RentaRegimen regimenRenta(const QString &texto);

// The ten rows of the flow, top to bottom.
enum class FlujoFilaTipo { ingresos, conector, costos, rentaNeta, impuesto, pagoCuenta, saldo };
struct FlujoFila
{
    FlujoFilaTipo tipo = FlujoFilaTipo::conector;
    // The connector's label, or the fixed and income steps' title.
    QString titulo;
    QString subtitulo;
    QString casilla;
};
QList<FlujoFila> filasFlujo(bool modoMes, RentaRegimen regimen);

// The advances against the year's tax (accumulated mode). None when the tax
// is 0 or less: no ratio can be formed, and an amber "falta por regularizar"
// would announce a debt that does not exist.
struct CoberturaAdelantos
{
    // Pagos ÷ impuesto clamped to 0…1.5.
    Decimal ratio;
    QString porcentaje;
    bool cubre = false;
    QString nota;
    // The ratio clamped to 0…1.
    double progreso = 0;
};
std::optional<CoberturaAdelantos> coberturaAdelantos(Decimal pagos, Decimal impuesto);

// The final balance's state: pending is tested before in favour.
enum class SaldoEstado { pendiente, aFavor, alDia };
struct SaldoTitular
{
    SaldoEstado estado = SaldoEstado::alDia;
    QString titulo;
    QString icono;
    // "POR REGULARIZAR", "A TU FAVOR", "AL DÍA".
    QString chip;
    // The formula's result label and the month table's band label.
    QString resultado;
    QString banda;
};
SaldoTitular saldoTitular(bool pendiente, bool aFavor, bool modoMes);

// The payments-on-account coefficient: the input when above 0, else 0.01 for
// MYPE and 0.015 for every other regime.
Decimal coeficientePagoCuenta(Decimal coeficiente, RentaRegimen regimen);
// "Coeficiente MYPE 1%", "Coeficiente RER 1.50%", "Coeficiente 0.57%".
QString coefLabel(Decimal coeficiente, RentaRegimen regimen);

// The net-income panel's deductions: 462 and 473 always, 468 only above 0.005.
struct DeduccionRenta
{
    QString label;
    Decimal monto;
    QString casilla;
};
QList<DeduccionRenta> deduccionesRentaNeta(Decimal costoVentas, Decimal gastosOperativos, Decimal gastosAdministrativos);

// The month records whose base is above 0.005 in absolute value.
QList<QJsonObject> mesesConBase(const QList<QJsonObject> &meses);
// "Sin detalle de comprobantes", "1 comprobante", "<n> comprobantes".
QString comprobantesTexto(int n);

// One tranche of the month's tax base.
struct SegmentoImpuesto
{
    QString id;
    Decimal tasa;
    Decimal base;
    Decimal impuesto;
    friend bool operator==(const SegmentoImpuesto &, const SegmentoImpuesto &) = default;
};
// The breakdown's `segmentos`, keeping those whose base or tax is above 0.005.
QList<SegmentoImpuesto> parseSegmentos(const QJsonObject &desglose);

// What the month's tax panel is given.
struct ImpuestoMesEntrada
{
    RentaRegimen regimen = RentaRegimen::general;
    Decimal impuesto;
    Decimal rentaNeta;
    Decimal ingresos;
    Decimal limiteQuinceUit;
    Decimal rentaNetaYtd;
    Decimal rentaNetaYtdAnterior;
    QJsonObject desglose;
    Decimal coeficiente;
};
// The tranches derived from the month's figures when the service sends none.
QList<SegmentoImpuesto> segmentosFallback(const ImpuestoMesEntrada &e);

struct ImpuestoMesCalculo
{
    QList<SegmentoImpuesto> segmentos;
    Decimal baseMes;
    Decimal limite;
    std::optional<SegmentoImpuesto> bajo;
    std::optional<SegmentoImpuesto> alto;
    Decimal acumulado;
    Decimal dentro;
    Decimal exceso;
    Decimal holgura;
    // The MYPE layout (cumulative bar, tranche boxes, breakdown).
    bool mype = false;
};
ImpuestoMesCalculo calculoImpuestoMes(const ImpuestoMesEntrada &e);

// The MYPE cumulative bar: the flex units of its three parts (0: not shown)
// and its texts.
struct BarraMype
{
    int verde = 0;
    int libre = 0;
    int ambar = 0;
    // The used percentage shows on the green part.
    bool verdeConTexto = false;
    QString usado;
    friend bool operator==(const BarraMype &, const BarraMype &) = default;
};
BarraMype barraMype(const ImpuestoMesCalculo &c);
// inside ÷ limit × 100 clamped to 0…100: "100%" from 99.5, else whole, half up.
QString porcentajeUsadoTexto(Decimal dentro, Decimal limite);

// One part of the proportional tranche bar.
struct ParteTramo
{
    QString id;
    int unidades = 0;
    quint32 color = 0;
};
// Empty when there is nothing to show.
QList<ParteTramo> partesBarraTramos(const QList<SegmentoImpuesto> &segmentos, Decimal totalBase);
quint32 colorTramo(const QString &id);

// "Ene" … "Dic" for a "YYYYMM" text; anything else unchanged.
QString mesCorto(const QString &periodo);

// The cumulative net income's month-by-month breakdown.
struct DesgloseAcumuladoFila
{
    QString mes;
    std::optional<QString> aviso;
    Decimal delMes;
    Decimal acumulado;
};
struct DesgloseAcumulado
{
    QList<DesgloseAcumuladoFila> filas;
    Decimal ingresos;
    Decimal gastos;
    Decimal encabezado;
};
DesgloseAcumulado desgloseAcumulado(const QList<QJsonObject> &meses, Decimal acumulado);

// A box's generics, largest amount first, equal amounts in the order given;
// their documents the same way.
QList<GrupoGenericaGasto> genericasPorMonto(const QList<QJsonObject> &meses, CasillaGastoRenta casilla);
QList<QJsonObject> documentosPorMonto(const GrupoGenericaGasto &grupo);

// The paid-versus-documented bar.
struct BarraPagado
{
    bool alerta = false;
    double relleno = 0;
    QString porcentaje;
    friend bool operator==(const BarraPagado &, const BarraPagado &) = default;
};
BarraPagado barraPagadoVsCostos(Decimal pagado, Decimal porcentaje, bool exceso);
// Whole when it is a whole number, else one decimal: "100", "87.5", "33.3".
QString porcentajeCorto(Decimal porcentaje);

// One row of the final balance's month table.
struct SaldoMesFila
{
    QString mes;
    Decimal impMes;
    Decimal impAcum;
    Decimal pagoMes;
    Decimal pagoAcum;
    Decimal saldo;
};
QList<SaldoMesFila> filasSaldoMes(const QList<QJsonObject> &meses);
inline constexpr double kAnchoTablaSaldo = 552;
// The table scrolls sideways when the width plus 0.5 falls short of it.
bool tablaSaldoDesplaza(double anchoDisponible);
// From 8 records the rows are held to 300 points and scroll.
bool filasSaldoDesplazan(int registros);

} // namespace renta
