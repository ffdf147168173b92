#pragma once

#include "features/modules/comprobantes/controllers/comprobantes_agrupacion.h"

#include "core/formatting/decimal.h"
#include "features/finance/models/gasto_pendiente.h"
#include "features/modules/comprobantes/models/comprobantes_listado_item.h"

#include <QJsonObject>
#include <QList>
#include <QSet>
#include <QString>

#include <optional>

class ComprobantesListadoModel;
struct Pago;

// The fiscal views of the justified vouchers, without their widgets: which
// voucher cards show and in what order, the grid they are laid out in, and
// the texts and amounts of a voucher card and of the expense rows under it.
namespace comprobantes_vista_fiscal {

// Columns by the window's width: 1 below 800, 2 below 1100, else 3.
int columnasPorAncho(int anchoVentana);
// The grid's rows of `columnas` cells each, holding the card positions in
// order; -1 marks an empty cell past the last card.
QList<QList<int>> celdasGrid(int cantidad, int columnas);

// One voucher per unique key (the first met), newest issue date first,
// undated ones last, equal dates by key.
QList<QJsonObject> comprobantesPorDocumento(const QList<QJsonObject> &mapasVigentes);

// The first snapshot entry of the expense in the voucher.
std::optional<QJsonObject> snapshotLineaGasto(const QJsonObject &comprobante, qint64 idGasto);

// Some detail line names an expense whose id parses as an integer.
bool detalleLineasAlgunaDeclaraIdGasto(const QJsonObject &comprobante);
// The described lines naming the expense, by their order, joined by " · ".
std::optional<QString> descripcionPorIdGasto(const QJsonObject &comprobante, qint64 idGasto);
// With as many described lines as expenses: the line at the expense's place.
std::optional<QString> descripcionPorPosicion(const QJsonObject &comprobante, qint64 idGasto);
// max(0.50, 0.0005 × monto).
Decimal toleranciaMontoSnapshot(Decimal monto);
// The line whose subtotal is closest to the snapshot's total, within the
// tolerance; lines naming another expense are left out.
std::optional<QString> descripcionPorMontoSnapshot(const QJsonObject &comprobante, qint64 idGasto,
                                                   const std::optional<QJsonObject> &snapshot);
// The expense's description from its voucher: the detail lines (by id, else
// by place, then by amount), the voucher's, the snapshot's, the expense's
// own, else "Gasto #" and the id. Never empty.
QString descripcionParaGasto(const QJsonObject &comprobante, qint64 idGasto, const GastoPendiente *gasto,
                             const std::optional<QJsonObject> &snapshot);


// --- Per payment ----------------------------------------------------------
inline const QString kPrefijoSuelto = QStringLiteral("comp_suelto:");
inline const QString kSinComprobantesRendidos = QStringLiteral("No hay comprobantes fiscales rendidos en este listado.");
inline const QString kSinItemsEnDocumento = QStringLiteral("Sin ítems de gasto enlazados en el documento.");
inline const QString kSinGastosEnComprobante = QStringLiteral("Sin gastos en este comprobante.");
inline const QString kSinGastosEnPago = QStringLiteral("Sin gastos enlazados en los comprobantes de este pago.");

// A "comp_suelto:" group of one voucher is that voucher's own card.
bool esTarjetaSuelta(const QString &claveGrupo, int comprobantes);
// The payment id of a "pago:" key when it is 1 or more.
std::optional<qint64> idPagoDeClave(const QString &claveGrupo);
// "Pago " and its id, or "Operación de pago" when none was found.
QString tituloTarjetaPago(const Pago *pago);
// The payment's date, " · " and its method; empty without a payment.
QString subtituloTarjetaPago(const Pago *pago);
// "1 comprobante", "3 comprobantes".
QString textoConteoComprobantes(int n);
// A loose voucher's card expands under "comp_suelto:" and its unique key,
// never under its group key.
QString claveExpansionSuelta(const QJsonObject &vigente);
// Removes the key when present, else adds it.
void alternarExpansion(QSet<QString> &expandidos, const QString &clave);
// The summary names the voucher of each row only for two or more vouchers.
bool resumenMuestraComprobante(int comprobantes);
// The voucher column of a summary row: serie-number, else "—".
QString columnaComprobanteResumen(const QJsonObject &comprobante);
// A loose voucher's card shows its "total" (0 when absent or unreadable).
Decimal montoTarjetaSuelta(const QJsonObject &vigente);
// "Ver comprobante del pago"; for several documents "Ver n comprobantes del pago".
QString tooltipMiniaturaGrupo(int documentos);
// The count badge on a group's thumbnail: only for several documents.
std::optional<int> insigniaMiniaturaGrupo(int documentos);

} // namespace comprobantes_vista_fiscal

// The same over the loaded listing.
class ComprobantesVistaFiscal
{
public:
    explicit ComprobantesVistaFiscal(const ComprobantesListadoModel &model) : m_model(model) {}

    // The loaded row of the voucher's id, else the map itself.
    QJsonObject mapaVigente(const QJsonObject &comprobante) const;
    // The cards of "Por comprobante", in display order.
    QList<QJsonObject> comprobantesPorDocumento() const;
    // The expense shown under a voucher: its application line in the
    // voucher's payment, the voucher's linked expense, else the loaded
    // expense of that id; none may be found.
    std::optional<GastoPendiente> gastoBajoComprobante(const QJsonObject &comprobante, qint64 idGasto) const;
    // "Pagado … · Rendido …"; without an expense "Monto total … · Aplicado …"
    // from the snapshot, or "—".
    QString lineaMontos(const QJsonObject &comprobante, qint64 idGasto, const std::optional<GastoPendiente> &gasto) const;
    // The justified amount as the table shows it when above 0.01, else the
    // voucher's header fiscal total.
    Decimal montoCabecera(const ComprobantesListadoItem &item) const;

    // One line per distinct voucher and expense of a payment group, in order.
    using LineaGastoGrupo = comprobantes_agrupacion::LineaGasto;
    QList<LineaGastoGrupo> lineasGastoGrupo(const QList<ComprobantesListadoItem> &items) const
    {
        return comprobantes_agrupacion::lineasGasto(m_model, items, true);
    }
    // The expense of a summary row: its specific item, else its short
    // description; for an expense not loaded the snapshot's, else "Gasto #".
    QString etiquetaGastoResumen(const QJsonObject &comprobante, qint64 idGasto) const;
    // The loaded expense of that id (still to justify first), or none.
    std::optional<GastoPendiente> gastoCargado(qint64 idGasto) const;

private:
    const ComprobantesListadoModel &m_model;
};
