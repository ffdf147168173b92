#pragma once

#include "features/finance/models/gasto_pendiente.h"
#include "features/finance/models/pago.h"
#include "features/finance/models/pago_con_gastos_grupo.h"

#include <QDate>
#include <QHash>
#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

// Amounts of expenses and payments above this count as present.
inline constexpr Decimal kPagosCentavo = Decimal::fromUnits(100);

// The listing state of the payables screen; the numbers are the ones the
// state donut uses.
enum class PagosListadoVista {
    todos = 0,
    porPagar = 1,
    pagados = 2,
    parcial = 3,
};

// What the payables screen reads of its controller: the three lists and the
// revision they were replaced at.
struct PagosListas
{
    QList<GastoPendiente> gastos;
    QList<Pago> pagos;
    QList<PagoConGastosGrupo> pagosAgrupados;
    qint64 revisionDatos = 0;
};

// Map look-ups over one revision of the controller's lists, so per-row
// questions during a build never scan the lists. It holds the lists it was
// made from; its pointers live as long as it does.
class PagosCtrlLookup
{
public:
    // What the lookup was made for: the revision and the list lengths.
    struct Clave
    {
        qint64 revisionDatos = 0;
        qsizetype gastos = 0;
        qsizetype pagosAgrupados = 0;
        qsizetype pagos = 0;
        bool operator==(const Clave &) const = default;
    };
    static Clave claveDe(const PagosListas &listas);

    static std::shared_ptr<const PagosCtrlLookup> from(PagosListas listas);

    PagosCtrlLookup(const PagosCtrlLookup &) = delete;
    PagosCtrlLookup &operator=(const PagosCtrlLookup &) = delete;

    const PagosListas &listas() const { return m_listas; }
    Clave clave() const { return m_clave; }

    // The expense of `gastos` with the id; the later one among duplicates.
    const GastoPendiente *gastoPorId(qint64 idGasto) const { return m_gastosPorId.value(idGasto); }
    // The payment with the id: a grouped payment replaces a plain one.
    const Pago *pagoPorId(qint64 idPago) const { return m_pagosPorId.value(idPago); }
    // The payment of the first group that applies more than 0.01 to the expense.
    const Pago *pagoAplicadoPorGasto(qint64 idGasto) const { return m_pagoAplicadoPorGasto.value(idGasto); }

    // The first payment with the id in `pagos`, else the first grouped one.
    const Pago *pagoEnListas(qint64 idPago) const;
    // The groups that hold the expense, in list order, with the expense as each holds it.
    struct Aparicion
    {
        const PagoConGastosGrupo *grupo = nullptr;
        const GastoPendiente *gasto = nullptr;
    };
    const std::vector<Aparicion> &apariciones(qint64 idGasto) const;
    // Every expense of `gastos`, then those only found inside a grouped payment.
    const GastoPendiente *gastoEnIndice(qint64 idGasto) const;

private:
    PagosCtrlLookup() = default;

    PagosListas m_listas;
    Clave m_clave;
    QHash<qint64, const GastoPendiente *> m_gastosPorId;
    QHash<qint64, const Pago *> m_pagosPorId;
    QHash<qint64, const Pago *> m_pagoAplicadoPorGasto;
    QHash<qint64, const Pago *> m_primerPagoPlano;
    QHash<qint64, const Pago *> m_primerPagoAgrupado;
    QHash<qint64, std::vector<Aparicion>> m_apariciones;
    QHash<qint64, const GastoPendiente *> m_soloEnGrupos;
};

// The text that names one line of a payment operation: "15@bor:7",
// "15@conf:9", "15@apl:150.0" or "15@g".
QString claveLineaOperacionGasto(const GastoPendiente &linea);
// The same key appended to `out` (row keys are built in one string).
void agregarClaveLineaOperacionGasto(QString &out, const GastoPendiente &linea);

// The controller's expense as one payment carries it.
GastoPendiente mergeLineaGastoEnOperacion(const GastoPendiente &base, const GastoPendiente &linea);

// Whether a line carries an amount the paid listing shows.
bool lineaAplicacionEnListadoPagados(const GastoPendiente &linea);

// The lines of the draft and confirmed grouped payments that pass
// `predicado`, dated first (later first), then by payment id (higher first),
// then by expense id (lower first).
QList<GastoPendiente> lineasAplicacionesDesdeGrupos(const PagosCtrlLookup &ctrl,
                                                    const std::function<bool(const GastoPendiente &)> &predicado);

// The listing's rows before any filter: the paid lines in "Pagados", else the
// controller's expenses in their order.
QList<GastoPendiente> fuenteGastosParaListado(const PagosCtrlLookup &ctrl, PagosListadoVista vista);

// Payment look-ups of a line; none is null. The cached forms read the
// lookup's replacing maps, the others keep the lists' first-found order.
const Pago *pagoDesdeListasPagos(const PagosCtrlLookup &ctrl, qint64 idPago);
const Pago *pagoDesdeListasPagosCached(const PagosCtrlLookup &ctrl, qint64 idPago);
const Pago *pagoOperacionDeLinea(const PagosCtrlLookup &ctrl, const GastoPendiente &linea);
const Pago *pagoOperacionDeLineaCached(const PagosCtrlLookup &ctrl, const GastoPendiente &linea);
std::optional<qint64> idPagoOperacionDeGasto(const GastoPendiente &linea);
// The grouped payment of the line's confirmed reference, else of its draft.
const Pago *pagoDesdeGastoEnGrupos(const PagosCtrlLookup &ctrl, const GastoPendiente &linea);
// The draft that holds an amount of the expense.
std::optional<qint64> idPagoBorradorActivo(const PagosCtrlLookup &ctrl, const GastoPendiente &gasto);

std::optional<QDate> fechaPagoParaGasto(const PagosCtrlLookup &ctrl, const GastoPendiente &linea);
std::optional<QDate> fechaPagoParaGastoCached(const PagosCtrlLookup &ctrl, const GastoPendiente &linea);
// The payment date, else the expense's own date: what cards and rows show.
std::optional<QDate> fechaColumnaPagosEfectivaCached(const PagosCtrlLookup &ctrl, const GastoPendiente &linea);

// "borrador", "confirmado", another state of the payment, or "" for none.
QString estadoOperacionPagoDeLinea(const GastoPendiente &linea, const Pago *pago);

// A confirmed payment's line in "Pagados": never selectable, opened read-only.
bool esLineaSoloLecturaPagoConfirmado(const GastoPendiente &linea, const Pago *pago, PagosListadoVista vista,
                                      bool porOperacion);
