#pragma once

#include "features/modules/reportes/domain/reportes_nivel_config.h"
#include "features/modules/reportes/models/trazabilidad_reporte.h"

#include <QSet>
#include <QString>

#include <optional>

// What the services traceability view shows, without widgets: its inputs,
// the open keys and their cascades, the column lists and widths of every
// level, the cell texts and the cards' contents. The table and the card
// delegates only paint these.

// The view's inputs, as the screen hands them over on every rebuild.
struct ServiciosJerarquiaEntrada
{
    QSet<QString> tokens;
    bool verGastos = false;
    bool verPagos = false;
    bool verComprobantes = false;
    bool vistaTabla = true;

    bool operator==(const ServiciosJerarquiaEntrada &) const = default;
};

namespace reportes_expandidos {

QString servicio(qint64 idServicio);        // "s:"
QString gastosPagos(qint64 idServicio);     // "gp:"
QString gastoCpes(qint64 idGasto);          // "g:"
QString panelCpes(qint64 idGasto);          // "c:"
QString tarjetaServicio(qint64 idServicio); // "sd:"
QString tarjetaGasto(qint64 idGasto);       // "gd:"
QString pagosGasto(qint64 idGasto);         // "pay:"
QString cpesSinPago(qint64 idGasto);        // "p:<id>:0"

// The keys closed with `clave` when it closes (itself not included).
QStringList cierraTambien(const QString &clave);
// Opens a closed key alone; closes an open one with the keys under it.
void alternar(QSet<QString> &expandidos, const QString &clave);

} // namespace reportes_expandidos

struct ValorServicio
{
    QString clave;
    QString etiqueta;
    QString texto;
};

namespace reportes_servicios_vista {

// The active service fields in catalogue order (the catalogue's labels).
ReportesCampos columnasServicio(const QSet<QString> &tokens);
// The text of one service field; empty texts stay empty where the service
// sent them so (the flat table shows those as "—").
QString valorCampoServicio(const ServicioTrazabilidad &s, const QString &clave);
QList<ValorServicio> valoresServicio(const ServicioTrazabilidad &s, const ReportesCampos &columnas);

// Widths of the service level: the rows' and header's (fallback 120) and the
// block's (40 + the columns, fallback 112, + 1).
int anchoColumnaServicio(const QString &clave);
int anchoBloqueServicio(const ReportesCampos &columnas);
// The flat table's numeric columns (right-aligned).
bool esColumnaNumericaPlana(const QString &clave);

ReportesCampos columnasGastosPagos(const ServiciosJerarquiaEntrada &e);
ReportesCampos columnasCpeCabecera(const ServiciosJerarquiaEntrada &e);
ReportesCampos columnasCpe(const ServiciosJerarquiaEntrada &e);
int anchoColumnaGastoPago(const QString &clave);
int anchoColumnaCpe(const QString &clave);
// Keys ending in ".monto", ".subtotal", ".igv", ".total" or ".pu".
bool esColumnaMonto(const QString &clave);

// The first payment shown for an expense: none unless the payments level is shown.
const PagoTrazabilidad *primerPago(const GastoTrazabilidad &g, const ServiciosJerarquiaEntrada &e);
bool sinPago(const GastoTrazabilidad &g, const ServiciosJerarquiaEntrada &e);
bool muestraCpes(const GastoTrazabilidad &g, const ServiciosJerarquiaEntrada &e);
QString textoGastoPago(const GastoTrazabilidad &g, const ServiciosJerarquiaEntrada &e, const QString &clave);
QString textoCpe(const ComprobanteTrazabilidad &c, const ComprobanteItemTrazabilidad *linea, const QString &clave);
// The vouchers panel's rows: one per line of each voucher, or one for a voucher without lines.
QList<QPair<const ComprobanteTrazabilidad *, const ComprobanteItemTrazabilidad *>>
filasCpe(const GastoTrazabilidad &g);
// How many expenses have at least one payment.
int gastosConPago(const ServicioTrazabilidad &s);

// Cards.
struct ParCampo
{
    QString etiqueta;
    QString texto;
    bool operator==(const ParCampo &) const = default;
};

struct ContenidoCardServicio
{
    QList<ParCampo> pares;
    std::optional<QString> monto;
    std::optional<QString> cliente;
    QString titulo;
};
ContenidoCardServicio contenidoCardServicio(const QList<ValorServicio> &valores);

struct ContenidoCardGasto
{
    QString titulo;
    std::optional<QString> subtitulo;
    std::optional<QString> monto;
    std::optional<QString> estado; // the state chip
    QList<ParCampo> pares;
};
ContenidoCardGasto contenidoCardGasto(const GastoTrazabilidad &g, const QSet<QString> &tokens);
// The payment's pairs in order; "Monto" and "Comprobante" whenever their key is active.
QList<ParCampo> camposCardPago(const PagoTrazabilidad &p, const QSet<QString> &tokens);

struct ContenidoCardCpe
{
    QString titulo;
    QString subtitulo; // empty: none
    std::optional<QString> fecha;
    std::optional<QString> estado;
    std::optional<QString> monto;
};
ContenidoCardCpe contenidoCardCpe(const ComprobanteTrazabilidad &c, const QSet<QString> &tokens);

QList<const ComprobanteTrazabilidad *> cpesDePago(const GastoTrazabilidad &g, const PagoTrazabilidad &p);
// Vouchers without a payment id, or naming a payment the expense does not list.
QList<const ComprobanteTrazabilidad *> cpesSinPago(const GastoTrazabilidad &g);
// The number of vouchers when the voucher level is shown, else 0.
int conteoHijosGasto(const GastoTrazabilidad &g, const ServiciosJerarquiaEntrada &e);

} // namespace reportes_servicios_vista
