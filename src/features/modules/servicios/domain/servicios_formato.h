#pragma once

#include "features/modules/servicios/domain/servicios_kpi.h"
#include "features/modules/servicios/models/servicio.h"

#include <QString>

// The texts of the services table and cards. Marks (icons, colours) are the
// screen's; these say which one applies.
namespace servicios_formato {

enum class Marca { completo, espera, observado, asignado };

// "—" when there is nothing to show.
inline const QString kNada = QStringLiteral("—");

QString fecha(const Servicio &s);
QString codigo(const Servicio &s);
QString cliente(const Servicio &s);
QString ejecutora(const Servicio &s, const servicios_kpi::NombresEjecutora &nombres);
QString ruta(const Servicio &s);
QString montoFlete(const Servicio &s);
QString total(const Servicio &s);
QString tarifaTabla(const Servicio &s);
QString peso(const Servicio &s);
QString cantidadTabla(const Servicio &s);
QString cantidadCard(const Servicio &s);
QString prefijoCantidadOTipoCard(const Servicio &s);
QString lineaCantidadFlete(const Servicio &s);
// The unit label, then " · " only when it is not "—" and the code is not blank, then the code or "—".
QString lineaEjecutoraCodigo(const Servicio &s, const servicios_kpi::NombresEjecutora &nombres);

// A stage state's text and mark, compared trimmed and lower-cased.
QString statusTooltip(const QString &estado);
Marca statusMarca(const QString &estado);
QString operativoLabel(const Servicio &s);
Marca operativoMarca(const Servicio &s);
QString transportistaTooltip(const Servicio &s);
QString gastosRecurrentesLabel(const Servicio &s);
Marca gastosRecurrentesMarca(const Servicio &s);

} // namespace servicios_formato
