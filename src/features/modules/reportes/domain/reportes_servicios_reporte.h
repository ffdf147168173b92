#pragma once

#include "features/general/facet_engine.h"
#include "features/general/record_search_index.h"
#include "features/modules/reportes/domain/reportes_kpi_categoria.h"
#include "features/modules/reportes/models/trazabilidad_reporte.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// What the services traceability screen derives from one report: the
// search, the KPI filters, the copies the view shows, the event-path rows,
// the "Tipo" donut and the flat export. Pure, so each rule is a table of
// cases; the screen only asks.
namespace reportes_servicios_reporte {

using Servicios = facets::Slice<ServicioTrazabilidad>;

// The report's search keys (code and client), folded once per load.
using IndiceServicios = RecordSearchIndex<ServicioTrazabilidad>;
IndiceServicios::Rules reglasBusqueda();

// The six KPI filters; the event type is a bare type, the others category keys.
struct FiltrosKpi
{
    std::optional<QString> tipoEvento;
    std::optional<QString> cliente;
    std::optional<QString> ejecutora;
    std::optional<QString> grupo;
    std::optional<QString> generica;
    std::optional<QString> especifica;

    bool hay() const { return tipoEvento || cliente || ejecutora || grupo || generica || especifica; }
    bool hayEco() const { return grupo || generica || especifica; }
};

// The one filter each donut leaves out of its own figures.
struct Omitir
{
    bool cliente = false;
    bool ejecutora = false;
    bool grupo = false;
    bool generica = false;
    bool especifica = false;
};

// The services after the search, in the report's order (all of them for a blank query).
Servicios serviciosTrasBusqueda(const IndiceServicios &indice, const QString &busqueda);

// The specific concept, or its label when the service sent none.
std::optional<QString> especificaDe(const GastoTrazabilidad &g);
bool gastoMatchEco(const GastoTrazabilidad &g, const FiltrosKpi &f, const Omitir &omitir = {});
bool servicioMatchEco(const ServicioTrazabilidad &s, const FiltrosKpi &f, const Omitir &omitir = {});
Servicios serviciosKpiParcial(const Servicios &trasBusqueda, const FiltrosKpi &f, const Omitir &omitir = {});
// With an economic filter, a service that lost expenses is a copy holding
// only the passing ones and their events (and events of no expense).
QList<ServicioTrazabilidad> serviciosParaVista(const Servicios &filtrados, const FiltrosKpi &f);

// One event-path row per event; a service without events counts one "servicio".
QList<EventoRecorrido> filasBase(const QList<ServicioTrazabilidad> &servicios);
QList<EventoRecorrido> filas(const QList<EventoRecorrido> &base, const std::optional<QString> &tipo);

// Per service, the distinct keys of one expense value ("__sin__" for a service without expenses).
QStringList ecoKeysDeServicios(const Servicios &servicios,
                               const std::function<std::optional<QString>(const GastoTrazabilidad &)> &valor);

// The "Tipo" donut's event types, in menu and tie order.
struct TipoEvento
{
    QString tipo;
    QString etiqueta;
    facets::Argb color = 0;
};
const QList<TipoEvento> &tiposEvento();
// The "Tipo" donut over the rows before the type filter; `etiquetaFiltro`
// names a chosen type (the PDF's event label), `primario` colours a type
// outside the table and the "Todos" leader.
ReportesKpiDonutView tipoDonut(const QList<EventoRecorrido> &base, const std::optional<QString> &tipo,
                               facets::Argb primario, facets::Argb neutro,
                               const std::function<QString(const QString &)> &etiquetaFiltro);

// The flat export: 31 cells a row, one row per voucher line.
const QStringList &headersExportPlano();
QList<QStringList> rowsExportPlano(const QList<ServicioTrazabilidad> &servicios);
// The payment method's label in the flat files (unknown ones as they came, trimmed).
QString medioExport(const std::optional<QString> &medio);
// Empty unless above zero; no decimals when whole, else two.
QString cantidadExport(Decimal cantidad);
// An amount as the flat files write it.
QString montoExport(Decimal monto);
// A voucher's rows after the cells `previas`: one per line, or one for a
// voucher without lines (its state last either way).
void agregarFilasCpe(QList<QStringList> &out, const QStringList &previas, const ComprobanteTrazabilidad &c);

} // namespace reportes_servicios_reporte
