#pragma once

#include "features/modules/pagos/domain/pagos_listado_filtros.h"

#include <QList>
#include <QSet>

#include <functional>
#include <optional>

// The lines that pass the dossier filter and the seven KPI selections of
// rows (type, area, generic, specific, group, voucher, executing unit), in
// the input order; neither the listing state, the operation nor the search.
QList<GastoPendiente> filtrarGastosLineaKpiYListado(const QList<GastoPendiente> &lineas, const PagosFiltros &filtros);

// The lines of a payment operation as the listing state shows them: each the
// controller's expense (else the operation's copy) with the operation's line
// merged in and the payment applied.
QList<GastoPendiente> gastosVisiblesEnBloquePago(const PagosCtrlLookup &ctrl, const PagoConGastosGrupo &bloque,
                                                 PagosListadoVista vista);

// Payment blocks by payment id, then by payment date, undated last.
bool bloquePagoAntes(const PagoConGastosGrupo &a, const PagoConGastosGrupo &b);

// The blocks of "Pagados › Por operación": under an id search the searched
// payment with its visible lines whatever the filters (even with none);
// otherwise the draft and confirmed payments that pass the operation filter,
// keep a line through the KPI selections and match the search.
QList<PagoConGastosGrupo> bloquesPagosPorOperacionFiltrados(const PagosCtrlLookup &ctrl, const PagosFiltros &filtros,
                                                            const PagosBusqueda &busqueda);

// The block's lines whose expense id is among `ids`, in the block's order;
// every line when `ids` is empty.
QList<GastoPendiente> gastosDeBloqueEnSeleccion(const PagoConGastosGrupo &bloque, const QSet<qint64> &ids);

// Columns of the operation cards' grid at a window width: 1 below 800, 2 below 1100, else 3.
int columnasGridOperaciones(int ancho);

// What an operation card's header shows of its block's lines.
struct PagosCabeceraOperacion
{
    // The lines the selection rules let the user tick, in block order.
    QList<GastoPendiente> seleccionables;
    bool multiple = false;
    bool seleccionMultiple = false;
    bool todasMarcadas = false;
    bool algunaMarcada = false;
    bool casillaVisible = false;
    // The worst line of a draft operation, for its chips.
    std::optional<GastoPendiente> representante;
    // The box's state: checked when every line (or the one line) is marked; a
    // partly marked operation is three-state and drawn unchecked.
    Qt::CheckState estadoCasilla() const;
    bool triestado() const { return seleccionMultiple && algunaMarcada && !todasMarcadas; }
};
PagosCabeceraOperacion cabeceraOperacion(const PagoConGastosGrupo &bloque,
                                         const std::function<bool(const GastoPendiente &, const Pago *)> &permite,
                                         const std::function<bool(const GastoPendiente &)> &marcada);

// "transferencia · BCP Soles", the account alone, or the method.
QString lineaMetodoPago(const Pago &pago);
// "Pag. S/ 40.00 · Op. S/ 40.00 · Por pagar S/ 60.00" (the operation's part only with an applied amount).
QString lineaMontosOperacion(const GastoPendiente &g);
