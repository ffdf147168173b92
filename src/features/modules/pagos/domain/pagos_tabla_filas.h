#pragma once

#include "features/modules/pagos/domain/pagos_expedientes.h"
#include "features/modules/pagos/domain/pagos_lineas_operacion.h"

#include <QList>
#include <QSet>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

// Where a row stands in the grouped table.
enum class PagosTablaNivel {
    expediente,       // a top group row: a dossier or a payment group
    hijoExpediente,   // a line under a top group
    subgrupoPago,     // a payment subgroup inside a dossier
    hijoSubgrupoPago, // a line under a payment subgroup
};

// What a column of the wide table shows.
enum class PagosTablaColumna {
    leading,
    expediente,
    fecha,
    area,
    tipo,
    ejecutora,
    grupoEconomico,
    generica,
    especifica,
    refGastos,
    comprometido,
    pagado,
    porPagar,
    voucher,
    estadoPago,
    spot,
    operacion,
    comprobante,
};

struct PagosTablaColumnaDef
{
    PagosTablaColumna columna;
    QString titulo;
    // 0: as wide as its content asks.
    int anchoFijo = 0;
    bool centrado = false;
};

// The leading column and the 17 data columns; "Comprometido" and "Por pagar"
// are not shown in "Pagados".
QList<PagosTablaColumnaDef> columnasTablaPagosAgrupadaAncha(PagosListadoVista vista, bool expedienteAnchoAgrupado = true);

// One row of the wide table: an expense line, or the header of a group of lines.
struct PagosTablaFila
{
    enum class Tipo { linea, expediente, subgrupoPago, grupoPagado };

    Tipo tipo = Tipo::linea;
    // The row's key, unique in a table: a group key or a line's key.
    QString clave;
    // The id the list model keeps the row by (made from `clave`).
    qint64 id = 0;
    std::optional<PagosTablaNivel> nivel;
    // A header's lines; a line row's list shared with its neighbours (the
    // rows of one list hold the list once), its line at `indice`. Rows have
    // no equality: the table repaints every kept row on each build anyway.
    QList<GastoPendiente> lineas;
    qsizetype indice = -1;
    // A dossier header's or payment subgroup's lines as positions in `lineas` (the shared listing),
    // so no expense is copied into its group; empty: `lineas` are its own.
    QList<qsizetype> posiciones;
    // The payment of a line, or of a payment group or subgroup, when known
    // (the lookup's own record: the pointer keeps the lookup alive).
    std::shared_ptr<const Pago> pago;
    // The payment id of a payment group or subgroup.
    qint64 idPago = 0;
    // The dossier label of a dossier header.
    QString etiqueta;
    // Headers: the key their expansion holder keeps (dossier, subgroup or paid group key).
    QString grupo;
    // Headers: whether the group shows its lines.
    bool expandido = false;
    // Line rows: the checkbox may tick it, or it opens its confirmed payment read-only.
    bool seleccionable = false;
    bool consulta = false;

    bool esCabecera() const { return tipo != Tipo::linea; }
    const GastoPendiente &linea() const { return lineas.at(indice < 0 ? 0 : indice); }
    // A header's lines, or a line row's one line.
    QList<GastoPendiente> lineasDeFila() const;
};

// What the table's rows are made from.
struct PagosTablaEntrada
{
    std::shared_ptr<const PagosCtrlLookup> ctrl;
    PagosListadoVista vista = PagosListadoVista::porPagar;
    bool pagadosPorOperacion = false;
    // The period store's grouped-view flag.
    bool vistaAgrupada = false;
    QSet<QString> expedientesExpandidos;
    QSet<QString> subgruposPagoColapsados;
    QSet<QString> gruposPagadoExpandidos;
    // Whether the selection rules let the line be ticked with that payment.
    std::function<bool(const GastoPendiente &, const Pago *)> permiteSeleccion;
};

class PagosListadoCaches;

// What a rebuild of one listing may reuse: that listing's flat order and
// dossier groups (made when first needed), and the dossier splits, kept by
// their revision, state and expense ids (none: each build splits anew).
struct PagosTablaReuso
{
    std::optional<QList<qsizetype>> ordenFlat;
    std::optional<QList<PagosGrupoExpedienteIndices>> grupos;
    PagosListadoCaches *particiones = nullptr;
};

// The rows of the three layouts. `orden`, when given, lists the positions of
// `lineas` in the order the rows take; the rows share `lineas`.
QList<PagosTablaFila> filasTablaPagos(const PagosTablaEntrada &e, const QList<GastoPendiente> &lineas,
                                      const QList<qsizetype> *orden = nullptr);
QList<PagosTablaFila> filasTablaPagosAgrupadaUnificada(const PagosTablaEntrada &e, const QList<GastoPendiente> &lineas,
                                                       PagosTablaReuso *reuso = nullptr);
QList<PagosTablaFila> filasTablaPagadoListadoAgrupada(const PagosTablaEntrada &e, const QList<GastoPendiente> &lineas);

// Whether the listing groups by dossier: the grouped view is on, unless
// "Pagados" is shown by operation.
bool usaVistaAgrupadaExpedienteEnListado(const PagosTablaEntrada &e);

// The table of the filtered listing: its columns and its rows.
struct PagosTabla
{
    QList<PagosTablaColumnaDef> columnas;
    QList<PagosTablaFila> filas;
};
// `reuso`, when given, is what earlier builds of the same listing left (and this one fills).
PagosTabla tablaPagosUnica(const PagosTablaEntrada &e, const QList<GastoPendiente> &lineas,
                           PagosTablaReuso *reuso = nullptr);
// Whether the table lists its lines flat, in dossier order.
bool tablaPagosEsPlana(const PagosTablaEntrada &e);

// "Pago 12".
QString tituloSubgrupoPagoEnTabla(qint64 idPago);
