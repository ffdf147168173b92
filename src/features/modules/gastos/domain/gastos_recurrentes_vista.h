#pragma once

#include "core/formatting/decimal.h"
#include "features/modules/ejecutoras/models/ejecutora.h"
#include "features/modules/servicios/models/servicio.h"

#include <QList>
#include <QtGlobal>
#include <QString>

#include <optional>

// What the Recurrente tab shows of a service, as texts and marks.
namespace gastos_recurrentes_vista {

enum class EstadoRecurrente { confirmado, asignado, pendiente };

EstadoRecurrente estadoGastosRecurrentes(const Servicio &s);
QString labelEstadoGastosRecurrentes(const Servicio &s);
// Chip and table icon of the state.
QString iconoEstadoChip(EstadoRecurrente e);
QString iconoEstadoTabla(EstadoRecurrente e);

// Total invoiced minus the programmed recurring amount and the company's
// detraction (above 0.01); none without a total.
std::optional<Decimal> utilidadOperativaServicio(const Servicio &s);
// The freight currency trimmed; "PEN" when blank.
QString monedaServicio(const Servicio &s);
QString fmtUtilidadOperativa(const Servicio &s);
// "—" unless above 0.
QString fmtMontoRecurrente(const Servicio &s);
// "—" when absent.
QString fmtMontoFlete(const Servicio &s);
QString fmtTotal(const Servicio &s);

struct DetraccionPresentacion
{
    QString label;
    QString icon;
    quint32 color = 0; // 0xAARRGGBB
    QString descripcion;

    static DetraccionPresentacion fromModo(const std::optional<QString> &modo, bool resolucionRequerida);
};
bool debeMostrarDetraccionResolucion(const Servicio &s);

// A unit's `nombre` trimmed, else "Ejecutora #" and the id.
QString nombreEjecutoraGasto(const QList<Ejecutora> &ejecutoras, qint64 idEjecutora);
// "—" without a unit.
QString labelEjecutoraServicioRec(const QList<Ejecutora> &ejecutoras, const Servicio &s);
QString shortRuta(const Servicio &s);

} // namespace gastos_recurrentes_vista
