#pragma once

#include "core/formatting/decimal.h"

#include <QString>
#include <QVariantMap>

#include <optional>

// The cell texts and labels the traceability and accounts views share: pure,
// so every view (table, cards, detail levels) shows one value the same way.
namespace reportes_celdas {

// The text trimmed; "—" when absent or empty; unchanged when shorter than 10
// characters; otherwise its first 10 (the date part of an ISO timestamp).
QString fechaCorta(const std::optional<QString> &texto);
// No decimals when whole, else exactly 2; a point and no grouping ("7", "7.50").
QString numeroCantidad(double valor);

enum class TonoEstado { vacio, positivo, pendiente };
struct CeldaEstado
{
    QString texto; // "—" when vacio, else the trimmed text as received
    TonoEstado tono = TonoEstado::vacio;
};
// Positive when it contains "confirm" or is "completo", "pagado" or "cobrado".
CeldaEstado estadoCell(const QString &texto);

enum class TipoCeldaComprobante { vacio, con, sin, texto };
struct CeldaComprobante
{
    QString texto;
    TipoCeldaComprobante tipo = TipoCeldaComprobante::vacio;
};
CeldaComprobante comprobanteCell(const QString &texto);

// "Recurrente", "Eventual", "—" for empty; anything else as received.
QString etiquetaTipoGasto(const std::optional<QString> &tipo);
// "Viaje", "Tonelada", "Hora", "Bolsa", "Otro", "—" for empty; anything else as received.
QString etiquetaTipoFlete(const std::optional<QString> &tipo);
// The known methods by name, "Depósito" with or without accent; any other
// value trimmed with its first letter in capitals; empty stays empty.
QString etiquetaMedioPago(const std::optional<QString> &medio);
// The label of a known method (with or without accent, in any case); none for any other.
std::optional<QString> medioPagoConocido(const QString &medio);
// Hides account numbers (runs of 6 or more digits) and keeps the part that
// names the account and its currency; empty when nothing is left.
QString etiquetaCuentaPago(const std::optional<QString> &cuenta);

// A stage map's `numero` trimmed; "—" when the stage, the entry or the text is absent or empty.
QString numeroEtapa(const std::optional<QVariantMap> &etapa);
// The short date of a stage map's `fecha`.
QString fechaEtapa(const std::optional<QVariantMap> &etapa);

// By the tariff type: "Por bolsa", "Por balanza", "Por viaje", "Por hora",
// "Otro", "—" for empty, else "Según flete · " and the type in lower case.
QString etiquetaConformidad(const std::optional<QString> &tipoTarifa);
// From the ticket map: the bags for "bolsa"; for "tonelada" the ticket's
// weight in its unit, or the net kilograms in "KG" when the ticket has no
// weight. "—" for a missing or non-positive number and any other tariff.
QString cantidadConformidad(const std::optional<QString> &tipoTarifa, const std::optional<QVariantMap> &ticket);

// A number of a map read as a number (a JSON number or a numeric text); none otherwise.
std::optional<double> numeroDeMapa(const QVariantMap &mapa, const QString &clave);
// A text of a map: texts as they are, numbers written out; none for absent or null.
std::optional<QString> textoDeMapa(const QVariantMap &mapa, const QString &clave);

// `formatAppCurrency` of the amount in the currency.
QString dinero(Decimal monto, const QString &moneda);

} // namespace reportes_celdas
