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

// What the eventual-expenses traceability screen derives from one report:
// the search, the category filters (facets of one engine: each donut leaves
// out only its own filter), the type filter, the event counts, the scope and
// type donuts and the flat export. Pure.
namespace reportes_eventuales_reporte {

using Gastos = facets::Slice<GastoTrazabilidad>;
using IndiceGastos = RecordSearchIndex<GastoTrazabilidad>;
IndiceGastos::Rules reglasBusqueda();

struct FiltrosKpi
{
    std::optional<QString> ambito; // chooses what the service sends; never filters here
    std::optional<QString> tipo;   // "gasto_eventual", "pago" or "cpe_compra"
    std::optional<QString> ejecutora;
    std::optional<QString> grupo;
    std::optional<QString> generica;
    std::optional<QString> especifica;

    bool hay() const { return ambito || tipo || ejecutora || grupo || generica || especifica; }
};

// The four category donuts, in their card order.
enum class Categoria { ejecutora = 0, grupo, generica, especifica };
std::optional<QString> valorCategoria(const GastoTrazabilidad &g, Categoria c);

Gastos gastosTrasBusqueda(const IndiceGastos &indice, const QString &busqueda);

// The category filters over the searched expenses; ask `parcial(c)` for what
// donut `c` counts (every filter but its own) and `filtrados()` for the list.
class Facetas
{
public:
    Facetas(const Gastos &trasBusqueda, const FiltrosKpi &f);
    Gastos filtrados() const;
    Gastos parcial(Categoria omitida) const;

private:
    facets::FacetEngine<GastoTrazabilidad> m_engine;
    int m_indices[4] = {0, 0, 0, 0};
};

// The filtered expenses cut by the type: "pago" keeps those with payments,
// "cpe_compra" those with vouchers; unset or "gasto_eventual" keeps all.
QList<GastoTrazabilidad> gastosParaVista(const Gastos &filtrados, const std::optional<QString> &tipo);

struct ConteoTipos
{
    qsizetype gastos = 0;
    qsizetype pagos = 0;
    qsizetype cpes = 0;
    qsizetype total() const { return gastos + pagos + cpes; }
};
ConteoTipos countsTipo(const Gastos &filtrados);

struct TipoEventual
{
    QString tipo;
    QString etiqueta;
    facets::Argb color = 0;
};
const QList<TipoEventual> &tiposEventual();

// "Tipo" and "Ámbito" donuts; `etiquetaFiltro` names a chosen type.
ReportesKpiDonutView tipoDonut(const ConteoTipos &n, const std::optional<QString> &tipo, facets::Argb primario,
                               facets::Argb pista, const std::function<QString(const QString &)> &etiquetaFiltro);
ReportesKpiDonutView ambitoDonut(qint64 operativos, qint64 administrativos, const std::optional<QString> &ambito,
                                 facets::Argb pista);

// "Administrativo" or "Operativo" for those values; anything else as received.
QString ambitoLabel(const QString &ambito);

// The flat export: 29 cells a row.
const QStringList &headersExportPlano();
QList<QStringList> rowsExportPlano(const QList<GastoTrazabilidad> &gastos);

} // namespace reportes_eventuales_reporte
