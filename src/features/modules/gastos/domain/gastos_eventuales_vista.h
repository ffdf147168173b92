#pragma once

#include "features/finance/ejecutora_scope.h"
#include "features/general/record_search_index.h"
#include "features/modules/gastos/gastos_ambito.h"
#include "features/modules/gastos/models/gasto_eventual.h"

#include <QList>
#include <QString>

// What the eventual page shows of its rows: which rows pass the search, the
// scope rule and the user's units, and the texts of each row.
namespace gastos_eventuales_vista {

// The concept texts of a row: the catalogue's when it names them, else read
// from the row's own detail text; trimmed.
QString genericaDe(const GastoEventual &gasto, const Economico *concepto);
QString especificaDe(const GastoEventual &gasto, const Economico *concepto);
QString genericaDesdeDetalle(const QString &detalle);
QString especificaDesdeDetalle(const QString &detalle);

// The unit's name trimmed, "—" when blank.
QString ejecutoraNombre(const GastoEventual &gasto);
QString responsableNombre(const GastoEventual &gasto);
// "Confirmado", "Pendiente", "Anulado", else the state as written ("—" when blank).
QString gastosLabel(const GastoEventual &gasto);
enum class EstadoVisual { confirmado, anulado, pendiente };
EstadoVisual estadoVisual(const GastoEventual &gasto);
// "Gasto <frecuencia>: <label>" under a known concept, else the label.
QString estadoTooltip(const GastoEventual &gasto, const Economico *concepto);
// Under a known concept its frequency, else "—"; and whether it is recurring.
QString frecuenciaBadge(const Economico *concepto);
bool frecuenciaRecurrente(const Economico *concepto);

} // namespace gastos_eventuales_vista

// The page's rows narrowed by the search and the scope rules. The rows'
// search texts are lower-cased once per load (accents kept), so a keystroke
// only scans.
class GastosEventualesBusqueda
{
public:
    explicit GastosEventualesBusqueda(GastosAmbitoModulo ambito);

    GastosAmbitoModulo ambito() const { return m_ambito; }
    // Once per load.
    void setItems(QList<GastoEventual> items);
    const QList<GastoEventual> &items() const { return m_index.items(); }

    // The rows in the service's order: "id 12" finds the expense 12, any other
    // text is looked for in the description and the concept detail (and, in
    // the operating scope, the unit and its responsible); then only rows of
    // the scope's concepts (unknown concepts are operating) and of the units
    // the user may see.
    QList<GastoEventual> trasBusqueda(const QString &search, const EconomicosPorId &catalogo,
                                      const EjecutorasPermitidas &permitidas) const;

private:
    GastosAmbitoModulo m_ambito;
    RecordSearchIndex<GastoEventual> m_index;
};
