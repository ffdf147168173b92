#pragma once

#include "core/formatting/decimal.h"
#include "features/general/facet_engine.h"
#include "features/modules/servicios/models/servicio.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QVariant>

#include <limits>
#include <optional>
#include <vector>

// The KPI panel of the services list: four filters that narrow the list, and
// the figures, leaders and donut segments each card draws, as four facets of
// the facet engine. Pure functions of the services of the selected months, so
// they run without a window.
namespace servicios_kpi {

using facets::Argb;
using Segment = facets::Segment;
using Leader = facets::Leader;
using MenuEntry = facets::MenuEntry;
// One filter card: its slice size, leader, segments and menu.
using Card = facets::FacetCard;

inline constexpr Argb kConfirmado = 0xFF22C55E;
inline constexpr Argb kSinConfirmar = 0xFFF59E0B;
inline constexpr Argb kTarifaPalette[] = {0xFFD97706, 0xFFEAB308, 0xFFF97316, 0xFFCA8A04, 0xFFA16207, 0xFF78716C};
inline constexpr Argb kEjecutoraPalette[] = {0xFF8B5CF6, 0xFFA78BFA, 0xFF7C3AED, 0xFFC4B5FD,
                                             0xFF6D28D9, 0xFF9333EA, 0xFF5B21B6, 0xFFA855F7};
inline constexpr Argb kClientePalette[] = {0xFFEC4899, 0xFFF472B6, 0xFFDB2777, 0xFFE879A9,
                                           0xFFBE185D, 0xFFF9A8D4, 0xFF9D174D, 0xFFFB7185};

// Unit key of the services without an executing unit.
inline constexpr qint64 kSinEjecutora = -1;
// The "Todos" entry of the unit menu: no unit id takes it.
inline constexpr qint64 kEjecutoraTodos = std::numeric_limits<qint64>::min();
inline const QString kClienteTodos = QStringLiteral("__kpi_todos__");

struct Filtros
{
    std::optional<bool> confirmacion;
    std::optional<QString> tarifa;
    std::optional<qint64> ejecutora;
    std::optional<QString> cliente;

    bool hayActivos() const;
    void limpiar() { *this = Filtros(); }
};

struct Omitir
{
    bool confirmacion = false;
    bool tarifa = false;
    bool ejecutora = false;
    bool cliente = false;
};

struct Totales
{
    Decimal pen;
    Decimal usd;
};

// Names of the loaded executing units by id (the first unit of each id).
using NombresEjecutora = QHash<qint64, QString>;

// "viaje", "hora", "bolsa", "tonelada", "otro", "sin".
const QStringList &tarifaKeysConocidas();
// `flete_tipo_tarifa` trimmed and lower-cased; "" when absent.
QString tarifaServicioRaw(const Servicio &s);
QString tarifaKey(const Servicio &s);
QString etiquetaTipoTarifaMetrica(const QString &key);
qint64 ejecutoraKey(const Servicio &s);
QString ejecutoraLabel(qint64 key, const NombresEjecutora &nombres);
QString clienteKey(const Servicio &s);
// The label of a client key, its name lent by the first service of `slice`
// that has the key; the key itself when none has it.
QString kpiClienteLabelForKey(const QList<Servicio> &slice, const QString &key);

// Half away from zero, in integers: k of n as whole percent.
using facets::sharePercent;

QList<Servicio> aplicandoParcial(const QList<Servicio> &periodo, const Filtros &filtros, Omitir omitir = {});

double toneladasServicio(const Servicio &s);
// "15.50 t", "150.0 t", "0 t" or "—" for no services.
QString toneladasTexto(const QList<Servicio> &slice);
Totales totalesFacturacion(const QList<Servicio> &slice);

std::optional<Leader> kpiLeaderTarifa(const QList<Servicio> &slice, const std::optional<QString> &filtro);
std::optional<Leader> kpiLeaderEjecutora(const QList<Servicio> &slice, const NombresEjecutora &nombres,
                                         const std::optional<qint64> &filtro);
std::optional<Leader> kpiLeaderCliente(const QList<Servicio> &slice, const std::optional<QString> &filtro);
std::optional<Leader> kpiLeaderConfirmacion(const QList<Servicio> &slice, const std::optional<bool> &filtro);

std::optional<QList<Segment>> donutSegmentsConfirmacion(const QList<Servicio> &slice, const std::optional<bool> &filtro,
                                                        Argb neutral);
std::optional<QList<Segment>> donutSegmentsTarifa(const QList<Servicio> &slice, const std::optional<QString> &filtro,
                                                  Argb neutral);
std::optional<QList<Segment>> donutSegmentsEjecutora(const QList<Servicio> &slice, const std::optional<qint64> &filtro,
                                                     Argb neutral);
std::optional<QList<Segment>> donutSegmentsCliente(const QList<Servicio> &slice, const std::optional<QString> &filtro,
                                                   Argb neutral);

QList<MenuEntry> menuConfirmacion(const std::optional<bool> &filtro);
QList<MenuEntry> menuTarifa(const std::optional<QString> &filtro);
QList<MenuEntry> menuEjecutora(const QList<Servicio> &slice, const NombresEjecutora &nombres,
                               const std::optional<qint64> &filtro);
QList<MenuEntry> menuCliente(const QList<Servicio> &slice, const std::optional<QString> &filtro);

// What a menu entry's value does to its filter.
std::optional<bool> confirmacionDesdeMenu(int value);
std::optional<QString> tarifaDesdeMenu(const QString &value);
std::optional<qint64> ejecutoraDesdeMenu(qint64 value);
std::optional<QString> clienteDesdeMenu(const QString &value);
// The filters after choosing `value` in the menu of the card keyed `card`
// ("confirmacion", "tarifa", "ejecutora", "cliente").
Filtros conValorDeMenu(Filtros filtros, const QString &card, const QVariant &value);

// The four facets: key, title, palette, how a service reads its value, "Todos".
facets::Facet<Servicio, bool> facetConfirmacion();
facets::Facet<Servicio, QString> facetTarifa();
facets::Facet<Servicio, qint64> facetEjecutora(const NombresEjecutora &nombres);
facets::Facet<Servicio, QString> facetCliente();

// Every slice and figure of the panel, from the services of the selected months.
struct Panel
{
    QList<Servicio> lista; // all four filters: the list and the metric cards
    qsizetype count = 0;
    QString toneladas;
    Totales totales;
    Card confirmacion;
    Card tarifa;
    Card ejecutora;
    Card cliente;
};

Panel computePanel(const QList<Servicio> &periodo, const Filtros &filtros, const NombresEjecutora &nombres,
                   Argb neutral);

// Each service's key of each facet, in the order of the month slice: read
// once per slice, so that choosing a filter only narrows and counts.
struct ClavesPeriodo
{
    std::vector<bool> confirmacion;
    std::vector<QString> tarifa;
    std::vector<qint64> ejecutora;
    std::vector<QString> cliente;
    // What each service adds to the tonnes and to each currency's total.
    std::vector<double> toneladas;
    std::vector<Totales> totales;
};

ClavesPeriodo clavesDe(const QList<Servicio> &periodo);
// The same panel, with the keys clavesDe(periodo) gave (ones of another slice are not used).
Panel computePanel(const QList<Servicio> &periodo, const ClavesPeriodo &claves, const Filtros &filtros,
                   const NombresEjecutora &nombres, Argb neutral);

} // namespace servicios_kpi
