#pragma once

#include "core/formatting/decimal.h"
#include "features/general/periodo_filtro_utils.h"
#include "features/modules/resultados/models/productividad_ventana.h"
#include "features/operador/models/inicio_operador.h"

#include <QDate>
#include <QDateTime>

#include <optional>
#include <utility>

// The operator home's rules, apart from its widgets.
namespace mis_viajes {

// Calendar days on the road inside [desde, hasta]: each day once however many
// trips share it, a window's stoppage left out when both its dates are known.
int diasEnRutaEnPeriodo(const QList<ProductividadSecuenciaItem> &items, const QDateTime &desde,
                        const QDateTime &hasta);
// "—", "850 kg", "850.5 kg", "2.50 t", "12.3 t".
QString peso(Decimal kg);
// The display-only service the timeline reads for a window.
Servicio servicioDe(const ProductividadVentana &ventana, std::optional<Decimal> peso);
// The windows paired with their services, newest first.
QList<ProductividadSecuenciaItem> secuencias(const InicioOperador &datos);
// The range of the chosen months (else the data's): first day of the first
// month to the last day of the last. Texts that are not "YYYY-MM" are left
// out; with none left, the current month of `hoy`.
std::pair<QDateTime, QDateTime> dominio(const MesesSeleccion &elegidos, const QStringList &mesesDatos,
                                        const QDate &hoy);
// The last chosen month; the current month with none.
QString mesAncla(const MesesSeleccion &elegidos, const QDate &hoy);

} // namespace mis_viajes
