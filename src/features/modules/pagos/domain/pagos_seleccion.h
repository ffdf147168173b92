#pragma once

#include "features/modules/pagos/domain/pagos_lineas_operacion.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// What the selection rules read of the screen: one revision of the
// controller's lists and the listing state. `fuente`, when given, is the
// listing's source for that state (the paid lines in "Pagados"); without it
// the rules make it from `ctrl`.
struct PagosSeleccionContexto
{
    const PagosCtrlLookup &ctrl;
    PagosListadoVista vista = PagosListadoVista::porPagar;
    bool pagadosPorOperacion = false;
    const QList<GastoPendiente> *fuente = nullptr;

    bool enPagados() const { return vista == PagosListadoVista::pagados; }
};

// What can be marked. Outside "Pagados" the expense's own amounts decide; in
// "Pagados" the line's payment operation: drafts always, confirmed never.
bool gastoPermiteSeleccionAgregadoPorGasto(const GastoPendiente &gasto);
bool gastoPermiteSeleccionPagados(const GastoPendiente &linea, const Pago *pago, bool pagadosPorOperacion);
bool gastoPermiteSeleccionParaPago(const GastoPendiente &linea, const Pago *pago, PagosListadoVista vista,
                                   bool pagadosPorOperacion);
bool gastoPermiteSeleccionEnUi(const PagosSeleccionContexto &ctx, const GastoPendiente &linea, const Pago *pago);
bool gastoLiquidado(const GastoPendiente &gasto);

// None outside "Pagados"; there the given payment, else the line's own.
const Pago *pagoOperacionParaSeleccion(const PagosSeleccionContexto &ctx, const GastoPendiente &linea,
                                       const Pago *explicito = nullptr);

// Lines of draft or confirmed payments in "Pagados" are selected by line key.
bool debeUsarSeleccionPorClaveLinea(PagosListadoVista vista, const GastoPendiente &linea);

// The payment a selected expense belongs to: the given one, else its active
// draft; none for an expense meant for a new payment.
std::optional<qint64> idPagoClaveSeleccion(const PagosCtrlLookup &ctrl, const GastoPendiente &gasto,
                                           const Pago *pago);

// The ids one click marks or unmarks together, without repeats, in order.
QList<qint64> idsGastosAfectadosPorToggle(const PagosSeleccionContexto &ctx, const GastoPendiente &linea);
// The expenses of the same active draft as the id (two or more), else the id alone.
QList<qint64> idsGastosMismaOperacion(const PagosCtrlLookup &ctrl, qint64 idGasto);
QList<qint64> idsGastosMismoPagoEnPagados(const PagosSeleccionContexto &ctx, const GastoPendiente &linea,
                                          const Pago *pago);
// The expenses of the ids, from the controller's index; unknown ids are skipped.
QList<GastoPendiente> gastosPorIds(const PagosCtrlLookup &ctrl, const QList<qint64> &ids);
// The markable line keys of the line's payment in "Pagados", else its own key.
QStringList clavesLineasPagadosMismoPago(const PagosSeleccionContexto &ctx, const GastoPendiente &linea,
                                         const Pago *pago);

// None when the line may join the selection; else the refusal's text.
std::optional<QString> validarCoherenciaIdPagoEnSeleccion(const PagosSeleccionContexto &ctx,
                                                          const GastoPendiente &linea,
                                                          const QList<GastoPendiente> &seleccion, bool formaPagados);

// What a mark or an unmark did: changed the selection, or nothing (with the
// warning to show when a rule refused it).
struct PagosToggleResultado
{
    bool cambio = false;
    std::optional<QString> aviso;
};

// The screen's two selections: expense ids and, in "Pagados", line keys,
// each in marking order.
class PagosSeleccion
{
public:
    PagosSeleccion() = default;
    PagosSeleccion(QList<qint64> gastoIds, QStringList lineaKeys)
        : m_gastoIds(std::move(gastoIds))
        , m_lineaKeys(std::move(lineaKeys))
    {
    }

    const QList<qint64> &gastoIds() const { return m_gastoIds; }
    const QStringList &lineaKeys() const { return m_lineaKeys; }
    bool vacia() const { return m_gastoIds.isEmpty() && m_lineaKeys.isEmpty(); }
    // Empties both.
    void clear();

    bool lineaEstaSeleccionada(PagosListadoVista vista, const GastoPendiente &linea) const;
    // The selected lines in "Pagados" with keys (listing order), else the
    // selected expenses in marking order.
    QList<GastoPendiente> gastosSeleccionados(const PagosSeleccionContexto &ctx) const;
    // Whether the selection band shows: a selected expense can still be marked.
    bool algunoSeleccionable(const PagosSeleccionContexto &ctx) const;

    // Every checkbox and card tap.
    PagosToggleResultado toggleGastoSeleccion(const PagosSeleccionContexto &ctx, const GastoPendiente &linea,
                                              bool marcar);
    PagosToggleResultado toggleSeleccionLineaPagados(const PagosSeleccionContexto &ctx, const GastoPendiente &linea,
                                                     bool marcar, const Pago *pago);

    // After a reload or an existing payment's save: drops what can no longer
    // be marked. True when something left.
    bool purgaSeleccionGastosNoSeleccionables(const PagosSeleccionContexto &ctx);

private:
    QList<qint64> m_gastoIds;
    QStringList m_lineaKeys;
};
