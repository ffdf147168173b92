#pragma once

#include "features/general/facet_engine.h"
#include "features/general/record_search_index.h"
#include "features/modules/cobros/models/cobro.h"

#include <QList>
#include <QSet>
#include <QString>

#include <optional>

// What the income screen keeps: the search text, the three KPI filters and
// the ticked drafts.
struct IngresosListadoEstado
{
    QString busqueda;
    // "borrador", "confirmado" or none.
    std::optional<QString> kpiOperacion;
    // "gen:" / "esp:" and the text in lower case.
    std::optional<QString> kpiGenericaKey;
    std::optional<QString> kpiEspecificaKey;
    QSet<qint64> seleccionados;

    bool hayFiltrosKpi() const { return kpiOperacion || kpiGenericaKey || kpiEspecificaKey; }
};

// What the floating action does when pressed.
struct IngresosFab
{
    enum class Accion { registrar, editarBorrador, avisoVarios };
    Accion accion = Accion::registrar;
    QString etiqueta;
    std::optional<Cobro> borrador;
    QString aviso;
};

// The incomes the screen shows for one rebuild: searched by the index (or by
// id), narrowed by the KPI filters, and the figures drawn from them. Pure
// over the records, so it runs without a window.
class IngresosListado
{
public:
    static constexpr facets::Argb kBorrador = 0xFF3B82F6;
    static constexpr facets::Argb kConfirmado = 0xFF2E7D32;
    static const QString kVariosBorradores;

    static RecordSearchRules<Cobro> reglasBusqueda();

    IngresosListado(const RecordSearchIndex<Cobro> &indice, const IngresosListadoEstado &estado);

    bool esBusquedaPorId() const { return m_porId; }
    const QList<Cobro> &trasBusqueda() const { return m_buscados; }
    const QList<Cobro> &filtrados() const { return m_filtrados; }
    const QList<Cobro> &todos() const { return m_todos; }

    static bool esBorrador(const Cobro &c);
    static bool esAnulado(const Cobro &c);
    static bool esConfirmado(const Cobro &c) { return !esBorrador(c) && !esAnulado(c); }
    static std::optional<QString> claveGenerica(const Cobro &c);
    static std::optional<QString> claveEspecifica(const Cobro &c);
    // Sums per currency (blank: PEN), in order of appearance, " · " between; "—" for none.
    static QString sumaMontos(const QList<Cobro> &cobros);

    // The three donuts over the searched list; `neutral` greys the rest.
    facets::FacetCard cardOperacion(facets::Argb neutral) const;
    facets::FacetCard cardGenerica(facets::Argb neutral) const;
    facets::FacetCard cardEspecifica(facets::Argb neutral) const;

    // The ticked drafts still shown.
    QList<Cobro> borradoresSeleccionados() const;
    IngresosFab fab() const;

private:
    facets::FacetCard cardConcepto(bool generica, facets::Argb neutral) const;

    const IngresosListadoEstado &m_estado;
    QList<Cobro> m_todos;
    QList<Cobro> m_buscados;
    QList<Cobro> m_filtrados;
    bool m_porId = false;
};
