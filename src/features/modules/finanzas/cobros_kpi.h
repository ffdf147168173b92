#pragma once

#include "features/general/facet_engine.h"
#include "features/modules/finanzas/cobros_listado.h"

#include <QString>
#include <QVariant>

#include <optional>

// The theme's colours the cards need; the rest are fixed category colours.
struct CobrosKpiColores
{
    facets::Argb neutral = 0xFF9E9E9E; // outline-variant at 50 % (dark) or 42 % (light)
    facets::Argb pending = 0xFFF59E0B;
};

// The four metrics over the fully filtered rows. The amounts are summed per
// currency and joined by " · " ("—" when nothing is above 0): soles and
// dollars are never added into one figure.
struct CobrosKpiMetricas
{
    qsizetype servicios = 0;
    QString total;
    QString cobrado;
    QString porCobrar;
};
CobrosKpiMetricas cobrosKpiMetricas(const QList<CobrosListadoItem> &filas);

// What the service cut at its limit, as the KPI block says it; none when nothing was cut.
std::optional<QString> cobrosKpiAvisoCorte(const CobrosListado &listado);

// The donut cards in the engine's card form: leader, slices, menu (the
// values each card's choice reads) and accent (`tint`). Without rows a card
// has no leader and no slices: it shows "—" and 0.
facets::FacetCard cobrosCardEstado(const CobrosListado &listado, const CobrosKpiColores &colores);
facets::FacetCard cobrosCardTipoCobro(const CobrosListado &listado, const CobrosKpiColores &colores);
// Cobrado view only.
facets::FacetCard cobrosCardOperacion(const CobrosListado &listado, const CobrosKpiColores &colores);
facets::FacetCard cobrosCardGenerica(const CobrosListado &listado, const CobrosKpiColores &colores);
facets::FacetCard cobrosCardEspecifica(const CobrosListado &listado, const CobrosKpiColores &colores);
facets::FacetCard cobrosCardEjecutora(const CobrosListado &listado, const CobrosKpiColores &colores);
facets::FacetCard cobrosCardCliente(const CobrosListado &listado, const CobrosKpiColores &colores);

// The collection-state label of a key ("pago_total" gives "Pago total"; an unknown key itself).
QString cobrosTipoCobroLabel(const QString &key);

enum class CobrosKpiDonut { estado, tipoCobro, operacion, generica, especifica, ejecutora, cliente };

// What choosing a menu entry does to the screen's choice. The "Estado" card
// changes the view: both selections are then emptied, the per-service mode
// turned off and, unless the choice is Cobrado, the operation filter cleared;
// `cargarCobros` asks the collections to be loaded.
struct CobrosKpiEleccion
{
    bool cambioVista = false;
    bool cargarCobros = false;
};
CobrosKpiEleccion aplicarEleccionKpi(CobrosKpiDonut donut, const QVariant &valor, CobrosListadoEstado &estado);

inline constexpr qint64 kCobrosEjecutoraTodos = -9998;
