#pragma once

#include "features/modules/reportes/domain/reportes_servicios_vista.h"
#include "features/modules/reportes/models/trazabilidad_reporte.h"

#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

// What the eventual-expenses view shows, without widgets: its inputs, the
// table's columns and widths, the cell texts and the cards' contents. The
// voucher cells, the open keys and their cascades are the services view's.
struct EventualesJerarquiaEntrada
{
    QSet<QString> tokens;
    bool verPagos = false;
    bool verComprobantes = false;
    std::optional<QString> tipo;
    bool vistaTabla = true;

    bool operator==(const EventualesJerarquiaEntrada &) const = default;
};

namespace reportes_eventuales_vista {

bool soloGasto(const EventualesJerarquiaEntrada &e);
// The voucher view: off for the expense-only filter and any filter but "cpe_compra".
bool verCpeVista(const EventualesJerarquiaEntrada &e);
int conteoHijosGasto(const GastoTrazabilidad &g, const EventualesJerarquiaEntrada &e);
bool desplegableTabla(const GastoTrazabilidad &g, const EventualesJerarquiaEntrada &e);

// The eight expense columns always, then the payment ones ("Medio" always).
QStringList columnasGastoPago(const EventualesJerarquiaEntrada &e);
// The fifteen voucher columns of the open panel.
const QStringList &columnasCpe();
int anchoCol(const QString &clave);
QString cabecera(const QString &clave);
// The columns' widths plus 40, held between 480 and 4000.
int anchoTabla(const EventualesJerarquiaEntrada &e);

const PagoTrazabilidad *primerPago(const GastoTrazabilidad &g, const EventualesJerarquiaEntrada &e);
bool sinPago(const GastoTrazabilidad &g, const EventualesJerarquiaEntrada &e);
QString textoCelda(const GastoTrazabilidad &g, const EventualesJerarquiaEntrada &e, const QString &clave);

// "EVE-" and the id padded to 8 digits.
QString tituloTarjeta(qint64 idGasto);
struct ContenidoTarjeta
{
    QString titulo;
    std::optional<QString> ejecutora;
    std::optional<QString> monto;
    QStringList chips;
    QStringList chipIconos; // per chip: flag, category, payments, receipt_long
    QList<reportes_servicios_vista::ParCampo> pares;
    bool desplegable = false;
};
ContenidoTarjeta contenidoTarjeta(const GastoTrazabilidad &g, const EventualesJerarquiaEntrada &e);
// The payment card's fields (its amount shows in its title only).
QList<reportes_servicios_vista::ParCampo> camposCardPago(const PagoTrazabilidad &p, const QSet<QString> &tokens);
// The vouchers of each payment in order, then those of no listed payment.
QList<const ComprobanteTrazabilidad *> cpesEnOrden(const GastoTrazabilidad &g);

} // namespace reportes_eventuales_vista
