#pragma once

#include "features/finance/ui/finanzas_documento_item.h"
#include "features/modules/cobros/ui/tesoreria_list_card.h"
#include "features/modules/finanzas/cobros_listado.h"

#include <QList>
#include <QString>
#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>
#include <utility>

class QWidget;

// What the collections cards and table show of a row, a collection or a
// group: chips and status cells, titles, the group's representatives and
// the voucher documents. Pure; the context only lends the theme's colours.
namespace cobros_presentacion {

// The collection state of a row ("Por cobrar", "Pago total", "Anulado"...).
TesoreriaChipAspecto estadoCobranza(const CobrosListadoItem &item, bool chillCompact, const QWidget *context);
TesoreriaChipAspecto estadoDesdeTipoCobro(const std::optional<QString> &tipoCobro);
TesoreriaChipAspecto porCobrar(bool chillCompact, const QWidget *context);
// The treasury operation of a collection on the cards.
TesoreriaChipAspecto operacionTesoreria(const Cobro &cobro);
// Who bears the service's detraction.
TesoreriaChipAspecto detraccionResolucion(const std::optional<QString> &modo, bool pendienteDeElegir);
// The table's operation cell of a collection.
TesoreriaChipAspecto operacionCeldaTabla(const Cobro &cobro, const QWidget *context);

inline const QString kTooltipMetodo = QStringLiteral("Método del último cobro");
// The chips of a card, left to right: method (when given), operation, state, detraction.
QList<TesoreriaChipAspecto> chipsFila(const CobrosListadoItem &item, const std::optional<QString> &metodo,
                                      const QString &tooltipMetodo, const QWidget *context);
// A method trimmed with its first letter upper-cased; none when blank.
std::optional<QString> metodoChip(const QString &metodo);
// A collection's type label, blank when it has none.
QString etiquetaTipo(const Cobro &cobro);

// The amounts' currency of a row: its service's, else its collection's, else "PEN".
QString moneda(const CobrosListadoItem &item);
// The collection a row's voucher and avatar stand for.
std::shared_ptr<const Cobro> cobroRepresentante(const CobrosListadoItem &item);
bool esBorrador(const Cobro &cobro);
bool esConfirmado(const Cobro &cobro);
// A confirmed collection linked to a service: its row opens read-only.
bool esConsultaSoloLectura(const CobrosListadoItem &item);

// Collection card texts.
QString tituloCobroCard(const Cobro &cobro);
std::optional<QString> metodoChipCobro(const Cobro &cobro);
QString tooltipMetodoCobro(const Cobro &cobro);
// Child of a service group: its concepts, else its type, else "Cobro id".
QString tituloHijoGrupo(const Cobro &cobro);

// Group helpers.
const CobrosListadoItem &cabeceraDe(const CobrosGrupoExpediente &grupo);
// The children's titles: one distinct gives it, more give "Varios", none an empty text.
QString metaCabeceraGrupo(const CobrosGrupoExpediente &grupo);
// The first child (in order) whose representative collection has a voucher.
std::shared_ptr<const Cobro> voucherRepresentanteGrupo(const CobrosGrupoExpediente &grupo);
// The first draft child, the one the group's header opens.
std::shared_ptr<const Cobro> primerBorrador(const CobrosGrupoExpediente &grupo);
// "bor" 0, "fir" 1, anything else 2.
int prioridadPeorPrimero(const Cobro &cobro);
// The child collection of lowest priority; the earlier one between equals.
std::shared_ptr<const Cobro> representanteOperacionGrupo(const QList<CobrosListadoItem> &hijos);
// The latest collection date of the children.
std::optional<QDate> fechaUltimaGrupo(const QList<CobrosListadoItem> &hijos);

// A row's detraction: its service's amount above 0.01, else its collection's snapshot.
std::optional<std::pair<QString, Decimal>> detraccionMonto(const CobrosListadoItem &item);

// The voucher documents of a collection: itself without service, else every
// collection of the period of its service, one document per file reference.
using DescargaVoucher = std::function<QCoro::Task<std::optional<QByteArray>>(QString referencia, qint64 idCobro,
                                                                             std::optional<QString> nombre)>;
QList<FinanzasDocumentoItem> documentosVoucherDeCobro(const Cobro &cobro, const QList<Cobro> &periodo,
                                                      const DescargaVoucher &descargar);
QString subtituloDocumentos(int documentos);

inline const QString kSinVoucherEnlazado = QStringLiteral(
    "Este cobro no tiene voucher enlazado (falta cobro_file_id). Si el cobro es antiguo, revisa los datos en el "
    "servidor.");

} // namespace cobros_presentacion
