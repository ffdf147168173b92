#pragma once

#include "core/formatting/decimal.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>

#include <optional>

// One SIRE book of the reconciliation screen for one period, as the service
// reported it: the book rows, the saved reconciliation, the proposal, the
// last SIRE operation, the closing record and the SIRE phase.
struct SireLibroConciliacion
{
    QList<QJsonObject> libro;
    bool cargado = false;
    std::optional<QJsonObject> resumen;
    QList<QJsonObject> items;
    QList<QJsonObject> propuesta;
    std::optional<QJsonObject> ultimaOperacion;
    std::optional<QJsonObject> cierre;
    std::optional<QJsonObject> fase;
    bool conciliacionInterna = true;

    // Summary, items, proposal, last operation and closing record; the rows and the phase stay.
    void limpiarConciliacion();
    // Everything but the phase and the mode.
    void limpiar();
};

// The rules the decision panel reads of one book. Texts are compared exactly
// unless a rule says trimmed and lower-case.
namespace sire_conciliacion {

inline const QString kFasePropuesta = QStringLiteral("propuesta");

bool periodoCerrado(const SireLibroConciliacion &b);
bool soloLecturaCompleta(const SireLibroConciliacion &b);
bool montosCoincidenConSire(const SireLibroConciliacion &b);
bool cuadraAdministrativo(const SireLibroConciliacion &b);
// The phase record's `fase`; "propuesta" without a record or a `fase`.
QString faseSire(const std::optional<QJsonObject> &fase);
QString etiquetaFaseSire(const QString &fase);
QString estadoPeriodoLabel(const std::optional<QJsonObject> &cierre);
bool sireYaCargado(const SireLibroConciliacion &b);

bool puedeAceptar(const SireLibroConciliacion &b);
bool puedeReemplazar(const SireLibroConciliacion &b);
bool puedeRegistrarPreliminar(const SireLibroConciliacion &b);
bool puedeExportarTxt(const SireLibroConciliacion &b);
bool puedeCerrarPeriodo(const SireLibroConciliacion &b);

QString tituloDecisionPeriodo(const SireLibroConciliacion &b);
QString mensajeEstadoPeriodo(const SireLibroConciliacion &b);

// The ticket of an operation record (ticket_id, numTicket, ticket,
// numeroTicket, then its payload and the payload's ticket detail); "" when none.
QString ticketDesdeOperacion(const std::optional<QJsonObject> &operacion);
// The operation's ticket, else the summary's `ticket_operacion`.
QString ticketActual(const SireLibroConciliacion &b);

// A service value as text: strings as they are, numbers without a
// trailing ".0", booleans as "true"/"false"; null or missing gives "".
QString texto(const QJsonValue &v);
// An amount of an item: missing 0, a number as it is, any other value
// parsed as a decimal number (0 when it does not parse).
Decimal montoItem(const QJsonValue &v);
// Two decimals after a point, no grouping, no currency ("-12.50").
QString formatoMontoTabla(Decimal monto);
// The totals strip's amounts: none "—"; a number or numeric text with two decimals; else 0.00.
QString formatoMontoAtajo(const QJsonValue &v);

// The table's marks of a "diferencia_montos" row: base and IGV cells each
// marked when their two sides differ by more than 0.01.
struct MarcasMonto
{
    bool base = false;
    bool igv = false;
};
MarcasMonto marcasDiferencia(const QJsonObject &item);

// "Enero" … "Diciembre"; months outside 1..12 are clamped.
QString mesLabelFull(int mes);

} // namespace sire_conciliacion
