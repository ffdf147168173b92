#pragma once

#include "features/modules/resultados/domain/productividad_ventana_logic.h"

#include <QDate>
#include <QList>
#include <QtGlobal>
#include <QString>

#include <optional>

// What a service's productivity card and the timeline write, apart from the
// widgets that draw it.
namespace productividad_tarjeta {

// The eight executing-unit colours; a unit n takes entry abs(n) mod 8.
// None for no unit: the caller takes the theme's muted text colour.
std::optional<quint32> colorEjecutora(std::optional<qint64> idEjecutora);

inline constexpr quint32 kVerde = 0xFF10B981;
inline constexpr quint32 kAmbar = 0xFFB45309;
inline constexpr quint32 kRojoAbierta = 0xFFFF4D6A;
inline constexpr quint32 kPizarra = 0xFF64748B;

// 03/02/2025, the date in Lima.
QString fecha(const QDateTime &momento);
QString fecha(const QDate &dia);

// "1 día", else n and " días"; a negative n counts as 0.
QString duracion(qint64 dias);
// Origin " → " destination, whichever of the two is set, or empty.
QString ruta(const Servicio &servicio);
// The client and the route joined with " · ", each left out when empty.
QString subtitulo(const Servicio &servicio);
// Whole days of the stoppage (0 when it ends first); none without both ends.
std::optional<qint64> diasParalizacion(const ProductividadVentana &ventana);
// The net weight in kilograms, else the ticket's weight in its own unit.
QString peso(const Servicio &servicio);
// The invoice total, else the freight base, in the freight's currency (PEN when none).
QString monto(const Servicio &servicio);

// The stage flags: the window's state first, then the service's. The carrier
// stage is the services module's own rule ("completo", "no_aplica" or a
// replaced guide; never "confirmado").
bool remitenteOk(const ProductividadSecuenciaItem &item);
bool ticketOk(const ProductividadSecuenciaItem &item);
bool transportistaOk(const ProductividadSecuenciaItem &item);

// The four stages, in order.
struct Etapa
{
    QString label;
    bool hecha = false;
};
QList<Etapa> etapas(const ProductividadSecuenciaItem &item);

struct EventoCronologia
{
    QString label;
    QString valor;
    bool apagado = false;
};
QList<EventoCronologia> cronologia(const ProductividadSecuenciaItem &item);

// "Paralización · 03/02/2025 – 10/02/2025 · 7 días", only for a stoppage of at least one whole day.
std::optional<QString> bannerParalizacion(const ProductividadVentana &ventana);

// The timeline's unit label: "Sin ejecutora", the known name, else "Grupo " and the id.
QString etiquetaEjecutora(std::optional<qint64> idEjecutora, const QHash<qint64, QString> &nombres);

// One line each: the bar tooltips of a service row and a stoppage row.
QStringList tooltipServicio(const ProductividadGanttFila &fila, const QString &unidad);
QStringList tooltipParalizacion(const ProductividadGanttFila &fila, const QString &unidad);

} // namespace productividad_tarjeta
