#pragma once

#include "features/general/facet_engine.h"
#include "features/general/record_search_index.h"
#include "features/modules/pagos/domain/pagos_lineas_operacion.h"

#include <QList>
#include <QString>

#include <array>
#include <memory>
#include <optional>

// The search box's text as the listing reads it.
struct PagosBusqueda
{
    // Trimmed and lower-cased.
    QString q;
    // The payment id of an "id 12" search.
    std::optional<qint64> idPago;

    bool operator==(const PagosBusqueda &) const = default;
};

// The filters of the payables listing. The dossier filter is not a KPI selection.
struct PagosFiltros
{
    PagosListadoVista listado = PagosListadoVista::porPagar;
    std::optional<QString> expediente;
    std::optional<QString> tipo;
    std::optional<QString> ambito;
    std::optional<QString> generica;
    std::optional<QString> especifica;
    std::optional<QString> grupo;
    std::optional<QString> comprobante;
    // An executing unit's id, or -1 for the rows without one.
    std::optional<qint64> ejecutora;
    std::optional<QString> operacionTesoreria;

    bool tieneSeleccionKpi() const;
    void limpiarSeleccionesKpi();
    bool operator==(const PagosFiltros &) const = default;
};

// Keys of the economic dimensions: the text trimmed and lower-cased.
QString pagarGenericaKey(const GastoPendiente &g);
QString pagarEspecificaKey(const GastoPendiente &g);
QString pagarGrupoKey(const GastoPendiente &g);

// Treasury-operation rules of a row, by amounts above 0.01.
bool gastoTieneMontoEnBorrador(const GastoPendiente &g);
bool gastoTieneMontoConfirmadoEnTesoreria(const GastoPendiente &g);
bool gastoSinOperacionTesoreria(const GastoPendiente &g);
// "bor", "fir" or "nin".
QString operacionTesoreriaGrupoKey(const GastoPendiente &g);
bool gastoPasaFiltroOperacionTesoreria(const GastoPendiente &g, const std::optional<QString> &seleccion);
bool pagoPasaFiltroOperacionTesoreria(const Pago &pago, const std::optional<QString> &seleccion);
bool gastoPasaFiltroComprobante(const GastoPendiente &g, const QString &seleccion);
bool gastoPasaFiltroEjecutora(const GastoPendiente &g, qint64 seleccion);
bool gastoPasaListado(const GastoPendiente &g, PagosListadoVista vista);

// The paid amount a row shows.
bool esFilaConMontoOperacionExplicito(const GastoPendiente &g, PagosListadoVista vista, bool pagadosPorOperacion);
Decimal montoColumnaPagado(const GastoPendiente &g, PagosListadoVista vista, bool pagadosPorOperacion);

// Whether a search text matches an amount: "s/", blanks and grouping commas
// aside, as part of the amount's two-decimal or shortest text.
bool montoCoincideBusqueda(const QString &q, Decimal x);
// Whether a row matches a search (its texts, its amounts, or its operation's id).
bool gastoCoincideBusqueda(const GastoPendiente &g, const PagosBusqueda &busqueda);

// Every line of one payment operation, whatever the listing state.
QList<GastoPendiente> lineasPorIdPago(const PagosCtrlLookup &ctrl, qint64 idPago);

// The listing's source for one revision of the controller's lists, with its
// search texts folded once, so a keystroke only scans.
class PagosFuenteListado
{
public:
    PagosFuenteListado();

    // Makes the source again only when the lists or the kind of source change.
    void sincronizar(std::shared_ptr<const PagosCtrlLookup> ctrl, PagosListadoVista vista);
    const QList<GastoPendiente> &filas() const { return m_texto.items(); }
    const std::shared_ptr<const PagosCtrlLookup> &ctrl() const { return m_ctrl; }

    // The source after the search box, or the lines of the searched operation.
    QList<GastoPendiente> pendientesTrasBusqueda(const PagosBusqueda &busqueda) const;

private:
    std::shared_ptr<const PagosCtrlLookup> m_ctrl;
    bool m_pagados = false;
    RecordSearchIndex<GastoPendiente> m_texto;
    RecordSearchIndex<GastoPendiente> m_montos;
};

// The filters a partial pipeline leaves out.
struct PagosKpiOmitir
{
    bool omitAmbito = false;
    bool omitComp = false;
    bool omitEjecutora = false;
    bool omitEspecifica = false;
    bool omitGenerica = false;
    bool omitGrupo = false;
    bool omitListado = false;
    bool omitOperacionTesoreria = false;
    bool omitTipo = false;
};

using PagosSlice = facets::Slice<GastoPendiente>;

// The KPI selections, the listing state and the operation as facets over a
// list already narrowed by the dossier filter.
class PagosKpiMotor
{
public:
    enum Faceta { tipo, ambito, generica, especifica, grupo, comprobante, ejecutora, listado, operacion, cuantas };

    PagosKpiMotor(const PagosSlice &lista, const PagosFiltros &filtros, const PagosKpiOmitir &omitir = {});

    // Every filter not left out; the list itself when nothing filters.
    PagosSlice slice() const { return m_motor.slice(); }
    PagosSlice sliceWithout(Faceta f) const;

private:
    facets::FacetEngine<GastoPendiente> m_motor;
    std::array<int, cuantas> m_indice{};
};

// The list through the dossier filter and every filter but those left out;
// the list itself, uncopied, when nothing filters.
PagosSlice pagosKpiParcial(const PagosSlice &lista, const PagosFiltros &filtros, const PagosKpiOmitir &omitir = {});

// The ten bases of the KPI strip: all filters, then each card's without its own.
struct PagosKpiBases
{
    PagosSlice todos;
    PagosSlice sinListado;
    PagosSlice sinTipo;
    PagosSlice sinAmbito;
    PagosSlice sinGenerica;
    PagosSlice sinGrupo;
    PagosSlice sinEspecifica;
    PagosSlice sinComprobante;
    PagosSlice sinEjecutora;
    PagosSlice sinOperacion;
};
PagosKpiBases pagosKpiBases(const PagosSlice &base, const PagosFiltros &filtros);

// The listing: every filter in order; under an id search the searched
// operation's lines whatever the filters.
QList<GastoPendiente> gastosPendientesFiltrados(const QList<GastoPendiente> &base, const PagosFiltros &filtros,
                                                const PagosBusqueda &busqueda);

// What one build of the screen reads: the search over the source once, the
// ten bases from that result, and the listing taken from the bases' first
// slice (the same rows as gastosPendientesFiltrados), so no filter runs twice.
// The bases point into `trasBusqueda`, which lives as long as the result.
struct PagosListadoResultado
{
    QList<GastoPendiente> trasBusqueda;
    PagosKpiBases bases;
    QList<GastoPendiente> filtrados;
};
std::shared_ptr<const PagosListadoResultado> pagosListadoResultado(const PagosFuenteListado &fuente,
                                                                   const PagosFiltros &filtros,
                                                                   const PagosBusqueda &busqueda);

// Drops each selection no row matches any more, in the fixed order; true
// when it dropped one. Neither the listing state nor the search changes.
bool sanearKpiPagarSelecciones(const QList<GastoPendiente> &base, PagosFiltros &filtros);
