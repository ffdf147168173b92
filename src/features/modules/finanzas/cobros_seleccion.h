#pragma once

#include "features/finance/models/instrumento_financiero.h"
#include "features/modules/cobros/models/cobro.h"
#include "features/modules/cobros/models/servicio_pendiente.h"
#include "features/modules/finanzas/cobros_listado.h"

#include <QList>
#include <QSet>
#include <QString>

#include <optional>

class CobrosController;

// The collections screen's rules that need no window: which rows may be
// ticked, why a tick is refused, the selection sums, the floating button,
// and the records the register-collection sheet is opened with.
namespace cobros_reglas {

// Trimmed and upper-cased; blank is "PEN".
QString monedaNorm(const QString &moneda);
bool cobroEsBorrador(const Cobro &cobro);
bool cobroEsConfirmado(const Cobro &cobro);

// The refusal of ticking `nuevo` beside `seleccionados` (in selection order); none when allowed.
// A service whose detraction payer is still open (asked by the service, or
// under SUNAT's SPOT) is collected on its own.
std::optional<QString> motivoBloqueoMultiServicio(const ServicioPendiente &nuevo,
                                                  const QList<ServicioPendiente> &seleccionados);
std::optional<QString> motivoBloqueoMultiBorrador(const Cobro &nuevo, const QList<Cobro> &seleccionados);

// Amounts per currency in the order the currencies first appear, each
// formatted in its own currency and joined by " · "; "—" when none is above 0.
struct SumaPorMoneda
{
    QString moneda;
    Decimal monto;
};
QString fmtSumasPorMoneda(const QList<SumaPorMoneda> &sumas);
void sumarEnMoneda(QList<SumaPorMoneda> &sumas, const QString &moneda, Decimal monto);

// What is left of the ticked services ("Adelanto" when none has a closed total).
QString fmtSumaPendienteServicios(const QList<ServicioPendiente> &servicios);
QString fmtSumaMontosCobros(const QList<Cobro> &cobros);

// The service record of a collection: the controller's, else rebuilt from the collection's snapshot.
ServicioPendiente servicioDesdeCobro(const CobrosController &controller, const Cobro &cobro);
// The account of a collection: the one it names, else the account chosen, else the first usual one.
std::optional<InstrumentoFinanciero> instrumentoParaCobro(const CobrosController &controller, const Cobro &cobro);
// "adelanto" for one service that is an advance or already has a live advance; else none.
std::optional<QString> tipoCobroInicialParaServicios(const CobrosListado &listado,
                                                     const QList<ServicioPendiente> &servicios);

} // namespace cobros_reglas

// The two selections of the collections screen: services to collect (in the
// order they were ticked) and drafts to confirm. Ticking may be refused with
// a text for the user; unticking never is.
class CobrosSeleccion
{
public:
    struct Cambio
    {
        bool cambio = false;
        std::optional<QString> rechazo;
    };

    const QList<qint64> &servicios() const { return m_servicios; }
    const QSet<qint64> &borradores() const { return m_borradores; }
    bool vacia() const { return m_servicios.isEmpty() && m_borradores.isEmpty(); }
    void limpiar();
    // Into the listing's input.
    void aplicarA(CobrosListadoEstado &estado) const;

    // The ticked services that still resolve, in order; the ticked drafts in list order.
    static QList<ServicioPendiente> serviciosResueltos(const CobrosListado &listado, const QList<qint64> &ids);
    QList<ServicioPendiente> pendientesSeleccionados(const CobrosListado &listado) const;
    QList<Cobro> borradoresSeleccionados(const CobrosListado &listado) const;

    Cambio toggleServicio(const CobrosListado &listado, const ServicioPendiente &servicio, bool seleccionar);
    Cambio toggleBorrador(const CobrosListado &listado, const Cobro &cobro, bool seleccionar);
    // A row's service (or the service its collection names).
    Cambio toggleDesdeItem(const CobrosListado &listado, const CobrosListadoItem &row, bool seleccionar);
    Cambio toggleBorradorDesdeItem(const CobrosListado &listado, const CobrosListadoItem &row, bool seleccionar);
    // The table's tick box: the row's draft, else its service.
    Cambio toggleItemTabla(const CobrosListado &listado, const CobrosListadoItem &row, bool seleccionar);

    static bool puedeSeleccionarseParaCobro(const CobrosListado &listado, const CobrosListadoItem &row);
    static bool puedeSeleccionarseParaConfirmar(const CobrosListado &listado, const CobrosListadoItem &row);
    static bool permiteCheckboxTabla(const CobrosListado &listado, const CobrosListadoItem &row);
    // A service closed by a full payment that still shows something left: its box shows disabled.
    static bool muestraCheckboxDesactivadoPagoTotal(const CobrosListado &listado, const CobrosListadoItem &row);
    bool estaSeleccionado(const CobrosListado &listado, const CobrosListadoItem &row) const;

private:
    QList<qint64> m_servicios;
    QSet<qint64> m_borradores;
};

// The floating action of the collections screen.
struct CobrosFab
{
    enum class Tipo {
        ninguno,
        // Por cobrar with ticked services: the selection bar with "Registrar cobro".
        registrar,
        // Cobrado with ticked drafts: the selection bar with the confirm button.
        confirmar,
        // Cobrado with exactly one draft in view and none ticked.
        continuar,
    };
    Tipo tipo = Tipo::ninguno;
    int n = 0;
    QString monto;
    QString etiqueta;
    // The one draft "Continuar borrador" opens.
    std::optional<Cobro> borrador;

    static CobrosFab para(const CobrosListado &listado, const CobrosSeleccion &seleccion, bool angosta);
};
