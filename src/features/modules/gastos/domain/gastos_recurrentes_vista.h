#pragma once

#include "core/formatting/decimal.h"
#include "features/finance/ejecutora_scope.h"
#include "features/general/periodo_filtro_utils.h"
#include "features/modules/ejecutoras/models/ejecutora.h"
#include "features/modules/servicios/models/servicio.h"

#include <QHash>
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

// The programmed recurring amount (0 when absent) plus the company's
// detraction when above 0.01.
Decimal costoOperativoServicio(const Servicio &s);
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

// The loaded executing units by id, made once per load of the units and
// read by every row and by the sheet; the first unit of an id wins.
class EjecutorasPorId
{
public:
    EjecutorasPorId() = default;
    explicit EjecutorasPorId(const QList<Ejecutora> &ejecutoras);
    const Ejecutora *find(qint64 idEjecutora) const;

private:
    QHash<qint64, Ejecutora> m_porId;
};

// A unit's `nombre` trimmed, else "Ejecutora #" and the id.
QString nombreEjecutoraGasto(const EjecutorasPorId &ejecutoras, qint64 idEjecutora);
// "—" without a unit.
QString labelEjecutoraServicioRec(const EjecutorasPorId &ejecutoras, const Servicio &s);
// The sheet's label: "— Sin ejecutora —" without a unit, the unit's display
// name, else "Ejecutora #" and the id.
QString ejecutoraLabelSheet(const EjecutorasPorId &ejecutoras, const std::optional<qint64> &idEjecutora);

// The services of the tab: the active, searched ones in the months (none:
// all months), sorted by id, highest first, and only those of the user's
// executing units (none allowed until the rights are read; a service without
// a unit only when the user is not restricted to units).
QList<Servicio> serviciosEnPeriodo(const QList<Servicio> &activos, const MesesSeleccion &meses,
                                   const EjecutorasPermitidas &permitidas);
QString shortRuta(const Servicio &s);

} // namespace gastos_recurrentes_vista
