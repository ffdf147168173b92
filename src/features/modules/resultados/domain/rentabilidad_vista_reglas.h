#pragma once

#include "core/formatting/decimal.h"
#include "features/modules/resultados/domain/rentabilidad_viaje_engine.h"
#include "features/modules/servicios/models/servicio.h"

#include <QHash>
#include <QList>
#include <QString>

#include <optional>

// The rules the profitability screen decides its loads and figures by,
// apart from its widgets.

// "cargando" until the rights are known; "org" without a restriction; else
// the allowed unit ids ascending, joined by ",".
QString firmaAlcanceEjecutoras(bool permisosCargados, const std::optional<QList<qint64>> &permitidas);

// The period key, "|ej:" and the selected unit's id, or "all" without one.
QString claveCargaFiscal(const QString &periodoKey, const std::optional<qint64> &ejecutora);

// A snapshot matches the services in view when their freight is 0, or when
// its sales are above 0.005 and at most 2 % plus S/ 1 above that freight.
bool snapshotAlineadoConFlete(const RentabilidadPeriodoSnapshot &snapshot, Decimal fleteEnVista);

// A reload that came back without labour figures keeps the earlier ones
// (and the tax figures it lacks); otherwise the fresh snapshot as it is.
RentabilidadPeriodoSnapshot fusionarLaborAnterior(const RentabilidadPeriodoSnapshot &fresco,
                                                  const std::optional<RentabilidadPeriodoSnapshot> &anterior);

struct EjecutoraOpcion
{
    qint64 id = 0;
    QString label;

    bool operator==(const EjecutoraOpcion &) const = default;
};

// The units the services name, once each, with their name (trimmed; "Sin
// ejecutora" when blank or unknown), sorted by the lower-cased label.
QList<EjecutoraOpcion> opcionesEjecutoras(const QList<Servicio> &servicios, const QHash<qint64, QString> &nombres);
