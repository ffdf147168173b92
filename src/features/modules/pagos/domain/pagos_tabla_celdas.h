#pragma once

#include "features/modules/pagos/domain/pagos_compacta.h"
#include "features/modules/pagos/domain/pagos_lineas_operacion.h"

#include <QList>
#include <QString>

#include <functional>
#include <optional>

// What a status cell's colour says.
enum class PagosTonoEstado {
    liquidado,  // green: settled
    enCurso,    // blue: in progress
    sinIniciar, // slate: not started
    indefinido, // the pending colour: undecided
    neutro,
};

// A status cell: a coloured icon (a Material icon name), a label and a tooltip.
struct PagosCeldaEstado
{
    PagosTonoEstado tono = PagosTonoEstado::neutro;
    QString icono;
    QString etiqueta;
    QString tooltip;
    bool operator==(const PagosCeldaEstado &) const = default;
};

PagosCeldaEstado celdaEstadoComprobanteGasto(const GastoPendiente &g);
// The treasury operation of a line whose payment is not known.
PagosCeldaEstado celdaOperacionTesoreriaGasto(const GastoPendiente &g);
PagosCeldaEstado celdaOperacionPago(const Pago &pago);
PagosCeldaEstado celdaEstadoPagoGasto(const GastoPendiente &g);

// "liq", "par" or "pen".
QString pagoEstadoGrupoKey(const GastoPendiente &g);
// Lower is worse.
int sustentoComprobanteTablaPrioridadPeorPrimero(const GastoPendiente &g);
int operacionTesoreriaPrioridadPeorPrimero(const GastoPendiente &g);
int pagoEstadoPrioridadPeorPrimero(const GastoPendiente &g);
// The worst line of a group; the earliest among equals. The group is not empty.
const GastoPendiente &gastoRepresentanteComprobanteGrupo(const QList<GastoPendiente> &lineas);
const GastoPendiente &gastoRepresentanteOperacionTesoreriaGrupo(const QList<GastoPendiente> &lineas);
const GastoPendiente &gastoRepresentanteEstadoPagoGrupo(const QList<GastoPendiente> &lineas);

using PagosLectorCampo = std::function<std::optional<QString>(const GastoPendiente &)>;
// The field's trimmed text when every line has it; none when one differs.
std::optional<QString> campoTextoUniforme(const QList<GastoPendiente> &lineas, const PagosLectorCampo &lector);
// "Varios", the uniform text, or "—".
QString celdaCampoEconomicoGrupo(const QList<GastoPendiente> &lineas, const PagosLectorCampo &lector);
// "Varios" for several types, else the first line's type label.
QString textoTipoGrupoSoloEtiqueta(const QList<GastoPendiente> &lineas);
// Whether the lines are of more than one area ("Varias").
bool areaVariasEnGrupo(const QList<GastoPendiente> &lineas);
// "Varias" for several executing units, else the first line's unit or "—".
QString celdaEjecutoraResumenGrupo(const QList<GastoPendiente> &lineas);
QString ejecutoraDeLinea(const GastoPendiente &g);
// The trimmed text, "—" when blank.
QString textoOGuion(const std::optional<QString> &texto);
// "id: 15", or "—".
QString textoRefGastosTabla(const GastoPendiente &g);
// "id: 3, 7, 12": the distinct ids, sorted; "—" when none.
QString textoRefGastosResumenGrupo(const QList<GastoPendiente> &lineas);
// The SPOT line a group shows: the first with a deposit or a paid constancy, else the first SPOT line.
const GastoPendiente *gastoSpotResumenGrupo(const QList<GastoPendiente> &lineas);
bool grupoGastosTieneVoucher(const QList<GastoPendiente> &lineas);

// The voucher cell of a table row.
enum class PagosCeldaVoucher {
    sinVoucher,      // a line without any: a dimmed receipt, not pressable
    tesoreria,       // a line with its payment's voucher
    soloFiscal,      // a line with a fiscal voucher and no payment voucher
    grupoSinVoucher, // a group without any: a faded PDF icon, not pressable
    grupo,           // a group with some: opens all of them
};
PagosCeldaVoucher celdaVoucherTablaPagos(const GastoPendiente &g);
PagosCeldaVoucher celdaVoucherResumenGrupo(const QList<GastoPendiente> &lineas);
// The Material icon: a fiscal voucher alone shows a check circle in a window 800 or more wide.
QString iconoCeldaVoucher(PagosCeldaVoucher celda, bool ventanaAncha);
QString tooltipCeldaVoucher(PagosCeldaVoucher celda);
bool celdaVoucherPulsable(PagosCeldaVoucher celda);

// One payment voucher of a group of lines, as the documents hub offers it.
struct PagosVoucherGrupoEntrada
{
    QString clave;
    QString titulo;
    std::optional<QString> subtitulo;
    QString fileId;
    std::optional<QString> nombre;
    std::optional<qint64> idPago;
    QString nombreArchivo;
};
// The distinct payment vouchers of the lines (the first line of each file).
QList<PagosVoucherGrupoEntrada> entradasVouchersGrupo(const QList<GastoPendiente> &lineas);
// The stored name, "voucher.pdf" when none, with ".pdf" unless it ends so in any case.
QString nombreArchivoVoucherPago(const std::optional<QString> &nombre);
