#pragma once

#include "core/formatting/decimal.h"

#include <QDate>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

// What the annual income-tax view derives from the period chosen and the
// service's answer: the year and last month asked, the titles, the selected
// month's records, the figures of the annual flow, the hero card's figures
// and the validation summary. Pure functions over JSON; nothing fails.
namespace renta {

// The scope's choice as the store keeps it: a single month "YYYY-MM" (none,
// blank or "-00" is the whole year) and the reference month.
struct RentaSeleccion
{
    std::optional<QString> mesFiltro;
    QString referencia;
    // Today's local date, for what nothing else gives.
    QDate hoy;

    bool esTodos() const;
    int anio() const;
    // 12 for the whole year.
    int mesHasta() const;
    bool esDiciembre() const { return mesHasta() == 12; }
    bool esSoloEnero() const { return !esTodos() && mesHasta() == 1; }
    // "YYYYMM" of the month, as the answer's `periodo`; none for the whole year.
    std::optional<QString> periodoYyyymm() const;
    QString periodoLabel() const;
    QString acumuladoTitulo() const;
    QString acumuladoSubtitulo() const;
};

// The selected month's record, its labour record and its expense detail;
// none in whole-year mode or when the answer has none.
std::optional<QJsonObject> mesSeleccionado(const QJsonObject &renta, const RentaSeleccion &sel);
std::optional<QJsonObject> laborMesSeleccionado(const QJsonObject &renta, const RentaSeleccion &sel);
std::optional<QJsonObject> detalleGastosMes(const QList<QJsonObject> &detalles, const RentaSeleccion &sel);

Decimal sumarBaseImponibleMeses(const QList<QJsonObject> &meses);
Decimal sumarPagoCuentaMeses(const QList<QJsonObject> &meses);

// The figures the annual flow draws, in month or accumulated mode.
struct RentaFlujoFiguras
{
    bool modoMes = false;
    Decimal ingresos;
    QList<QJsonObject> mesesIngresos;
    Decimal totalCostosGastos;
    Decimal costoVentas;
    Decimal gastosOperativos;
    Decimal gastosAdministrativos;
    QList<QJsonObject> mesesDetalleCostos;
    Decimal montoPagado;
    Decimal costosVsPagado;
    Decimal porcentajeCostosSobrePagado;
    bool excedePagado = false;
    Decimal rentaNetaImponible;
    Decimal impuesto;
    Decimal pagoCuenta;
    Decimal limiteQuinceUit;
    Decimal rentaNetaYtd;
    Decimal rentaNetaYtdAnterior;
    QJsonObject desgloseImpuestoMes;
    Decimal coeficiente;
    QString regimen;
    Decimal impuestoAnioFecha;
    Decimal adelantosFecha;
    Decimal saldoRegularizar;
    bool aFavor = false;
    bool pendiente = false;
    QList<QJsonObject> todosLosMeses;
};
RentaFlujoFiguras figurasFlujo(const QJsonObject &renta, const RentaSeleccion &sel, bool vistaAcumulada);

// The heading over the flow.
struct RentaSeccion
{
    QString titulo;
    QString subtitulo;
    std::optional<QString> badge;
};
RentaSeccion seccionFlujo(const RentaSeleccion &sel, bool modoMes);

// The month's hero card, from the selected month's records (0 when missing).
struct RentaHeroDatos
{
    Decimal impuestoMes;
    Decimal pagoCuenta;
    Decimal impuestoPagado;
    Decimal ingresos;
    Decimal costoVentasMes;
    Decimal gastosAdministracion;
    bool sinDatos = true;
    QString periodoLabel;
};
RentaHeroDatos heroDatos(const QJsonObject &renta, const RentaSeleccion &sel);

// One warning of the service, summarised.
struct ValidacionResumen
{
    QString titulo;
    std::optional<QString> detalle;
    friend bool operator==(const ValidacionResumen &, const ValidacionResumen &) = default;
};
ValidacionResumen resumirValidacion(const QString &texto);
// The answer's `validaciones` summarised (blank ones dropped); none to show
// when it is no list or holds nothing.
QList<ValidacionResumen> validacionesResumidas(const QJsonObject &renta);

} // namespace renta
