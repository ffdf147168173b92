#pragma once

#include "core/formatting/decimal.h"
#include "features/modules/facturacion/base/models/facturacion_pendiente.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QSet>
#include <QString>

// The IGV screen's figures as pure rules: the month's summary as the service
// computes it, the projection of the services still to invoice, and what the
// cards derive from them. Amounts stay unrounded until they are formatted.

// A summary value as the service may send it: null gives 0, a number its
// value, anything else its text kept to digits, "." and "-" ("S/ 12.5" is
// 12.5, "2,5" is 25); a text that still does not read gives 0.
Decimal igvToNum(const QJsonValue &value);

// The month's figures exactly as the service returned them.
struct SireIgvBase
{
    Decimal totalVentas;
    Decimal igvDebito;
    Decimal totalCompras;
    Decimal igvCredito;
    Decimal detraccionMes;
    int countVentasDocs = 0;
    int countComprasDocs = 0;

    // Throws AppException when a count holds something other than a number.
    static SireIgvBase fromJson(const QJsonObject &resumen);
};

// Only soles enter the projection: the summary is in soles and amounts in
// another currency are never added to them.
bool igvPendienteSumaEnProyeccion(const FacturacionPendiente &pendiente);

// The enabled services of a list: how many, and the IGV and total of those in soles.
struct IgvProyeccion
{
    int habilitados = 0;
    Decimal igv;
    Decimal total;
    // Enabled services in another currency, listed but not added.
    int noSumados = 0;
};
IgvProyeccion igvProyeccion(const QSet<qint64> &habilitados, const QList<FacturacionPendiente> &pendientes);

// What every card of the screen shows.
struct IgvResumen
{
    Decimal totalVentas;
    Decimal igvDebito;
    Decimal totalCompras;
    Decimal igvCredito;
    Decimal detraccion;
    Decimal totalPorFacturar;
    Decimal igvPorFacturar;
    int countPorFacturar = 0;
    int countNoSumados = 0;
    int countVentasDocs = 0;
    int countComprasDocs = 0;

    // Positive: IGV to pay; zero or negative: a balance in the company's favour.
    Decimal igvPorPagarFinal() const { return igvDebito + igvPorFacturar - igvCredito - detraccion; }
    bool porPagar() const { return igvPorPagarFinal() > Decimal(); }
};

// The summary with the enabled pending services and the detraction choice.
// Ids that match no service are ignored.
IgvResumen igvResumenConPendientesHabilitados(bool incluirDetraccion, const QSet<qint64> &habilitados,
                                              const QList<FacturacionPendiente> &pendientes, const SireIgvBase &base);

// A share shown as a whole percentage beside a bar filled to `fraccion`.
struct IgvParte
{
    double fraccion = 0;
    int porcentaje = 0;
};
// Credit plus detraction over the debit (invoiced plus projected IGV; taken
// as 1 when not above 0), limited to 0…100 %.
IgvParte igvCobertura(const IgvResumen &resumen);
// Invoiced sales over invoiced plus still to invoice; 0 when both are 0.
IgvParte igvParticipacionFacturado(const IgvResumen &resumen);

// The ids of every listed service.
QSet<qint64> igvIdsDe(const QList<FacturacionPendiente> &pendientes);
