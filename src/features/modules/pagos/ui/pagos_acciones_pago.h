#pragma once

#include "core/async/alive_guard.h"
#include "features/modules/pagos/domain/pagos_registro.h"
#include "features/modules/pagos/domain/pagos_seleccion.h"
#include "features/modules/pagos/domain/pagos_vouchers_apertura.h"
#include "features/modules/pagos/ui/registrar_pago_sheet.h"

#include <QObject>
#include <QPointer>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

class PagosController;

// What the payables screen lends its payment flows: the controller index,
// the listing state, the sheet's collaborators (read at opening time) and
// its own reactions (rebuild, clearing the listing caches).
struct PagosAccionesEntorno
{
    std::function<std::shared_ptr<const PagosCtrlLookup>()> lookup;
    std::function<PagosListadoVista()> vista;
    std::function<bool()> pagadosPorOperacion;
    std::function<RegistrarPagoDependencias()> deps;
    std::function<void()> reconstruir;
    std::function<void(bool limpiarMiniaturas)> invalidarCaches;
    // A sheet or menu of these flows covers the screen (true) or no longer does (false).
    std::function<void(bool abierta)> hojaAbierta;
};

// The payables screen's selection and payment flows: marking, the register
// button and its menu, opening drafts, new and confirmed payments in the
// payment sheet, closing by treasury exception and opening vouchers. It
// lives as long as its screen; every step after a wait checks both.
class PagosAccionesPago : public QObject
{
    Q_OBJECT
public:
    PagosAccionesPago(QWidget *pantalla, PagosController &controller, PagosAccionesEntorno entorno,
                      QObject *parent = nullptr);

    PagosSeleccion &seleccion() { return m_seleccion; }
    const PagosSeleccion &seleccion() const { return m_seleccion; }
    PagosMiniaturasVoucher &miniaturas() { return m_miniaturas; }
    PagosSeleccionContexto contexto(const PagosCtrlLookup &ctrl) const;
    PagosCuentas cuentas() const;
    bool abriendoPagoConsulta() const { return m_abriendoPagoConsulta; }

    // Marking: a refusal is a warning and changes nothing.
    void toggleGastoSeleccion(const GastoPendiente &linea, bool marcar);
    bool lineaEstaSeleccionada(const GastoPendiente &linea) const;
    bool gastoPermiteSeleccionEnUi(const GastoPendiente &linea, const Pago *explicito = nullptr) const;
    QList<GastoPendiente> gastosSeleccionados() const;
    // Both selections emptied (the band's clear, new-payment saves, entering or leaving "Pagados").
    void clearSelectedGastos();
    // After a reload the screen started, or an existing payment's save.
    void purgaSeleccion();

    // The band's account for the selection, or none.
    std::optional<CuentaBancaria> cuentaParaRegistrarPago() const;

    QCoro::Task<void> abrirMenuBorradorONuevoPago(QWidget *boton);
    QCoro::Task<void> openRegistrarPagoBorrador(PagoConGastosGrupo grupo, QList<GastoPendiente> gastos,
                                                bool soloLectura = false);
    QCoro::Task<void> abrirPagoConfirmadoSoloLecturaDesdeLinea(GastoPendiente linea, std::optional<Pago> pago);
    QCoro::Task<void> openRegistrarPagoNuevo(QList<GastoPendiente> seleccion, CuentaBancaria cuenta);
    QCoro::Task<void> openRegistrarPago(QList<GastoPendiente> seleccion, CuentaBancaria cuenta);
    QCoro::Task<void> aplicarExcepcionTesoreriaDesdeMenu(QList<GastoPendiente> gastos);

    // Vouchers: what backs an expense, a payment group's files, its thumbnail.
    QCoro::Task<void> verVoucherGasto(GastoPendiente gasto);
    QCoro::Task<void> abrirVoucherPagoPdfDesdeGrupo(PagoConGastosGrupo grupo);
    // A table group's vouchers: its payment vouchers, else the first line's own.
    QCoro::Task<void> abrirVouchersDeGrupo(QList<GastoPendiente> lineas);
    QCoro::Task<std::optional<QByteArray>> miniaturaVoucherGrupo(PagoConGastosGrupo grupo);

    // The closing by exception needs the confirm right, closed until loaded.
    bool puedeCerrarPorExcepcion() const;

    // Whether a sheet, menu or dialog of these flows is open over the screen.
    bool hojaAbierta() const { return m_hojasAbiertas > 0; }

private:
    // While one lives, the screen is covered; nested ones (the menu, then
    // the sheet it opens) count once. Made before the wait, so a sheet
    // closed by an error or a cancellation uncovers the screen too.
    class HojaCubierta
    {
    public:
        explicit HojaCubierta(PagosAccionesPago &acciones);
        ~HojaCubierta();
        HojaCubierta(const HojaCubierta &) = delete;
        HojaCubierta &operator=(const HojaCubierta &) = delete;

    private:
        PagosAccionesPago *m_acciones;
        AliveGuard m_alive;
    };
    void cubrir(int cambio);

    bool pantallaPresente() const;
    QCoro::Task<void> abrirPagoDirectoDesdePagados(QList<GastoPendiente> seleccion);
    QCoro::Task<void> mostrarModalPagosRegistrados(QPointer<QWidget> boton, QList<GastoPendiente> seleccion,
                                                   CuentaBancaria cuenta, bool permitirExcepcion,
                                                   QList<PagoConGastosGrupo> relacionados, bool conSaldo);
    QCoro::Task<void> abrirSheetNuevo(QList<GastoPendiente> lineas, CuentaBancaria cuenta);
    QCoro::Task<qsizetype> cerrarPorExcepcion(QString motivo, QList<qint64> ids);
    QCoro::Task<void> abrirApertura(PagoVoucherApertura apertura);

    QPointer<QWidget> m_pantalla;
    PagosController &m_controller;
    PagosAccionesEntorno m_entorno;
    PagosSeleccion m_seleccion;
    PagosMiniaturasVoucher m_miniaturas;
    bool m_abriendoPagoConsulta = false;
    int m_hojasAbiertas = 0;
};
