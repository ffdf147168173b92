#pragma once

#include "features/finance/domain/excepcion_tesoreria.h"
#include "features/finance/models/cuenta_bancaria.h"
#include "features/modules/pagos/domain/pagos_lineas_operacion.h"
#include "features/modules/pagos/domain/pagos_operaciones.h"
#include "features/modules/pagos/forms/registrar_pago_form.h"

#include <QList>
#include <QSet>
#include <QString>

#include <optional>

// The accounts the payables controller holds for paying.
struct PagosCuentas
{
    QList<CuentaBancaria> cuentas;
    std::optional<CuentaBancaria> seleccionada;
    std::optional<CuentaBancaria> detracciones;
};

// Draft rules of a selection. An expense is in a draft when its draft
// amount is above 0.01; its draft is the active one.
std::optional<qint64> idPagoBorradorUnicoDeSeleccion(const PagosCtrlLookup &ctrl, const QList<GastoPendiente> &gastos);
bool seleccionEsUnicoBorrador(const PagosCtrlLookup &ctrl, const QList<GastoPendiente> &gastos);
bool seleccionVariosBorradoresActivos(const PagosCtrlLookup &ctrl, const QList<GastoPendiente> &gastos);
bool seleccionMezclaBorradorConGastosLibres(const QList<GastoPendiente> &gastos);

// The account the register button offers for the selection, or none.
std::optional<CuentaBancaria> cuentaParaRegistrarPago(const PagosCuentas &cuentas, const QList<GastoPendiente> &gastos);

// The register button of the selection band.
struct PagosBotonRegistrar
{
    QString etiqueta;
    std::optional<QString> etiquetaEstrecha;
    bool habilitado = true;
};
PagosBotonRegistrar botonRegistrarPago(bool hayCuenta, bool unicoBorrador, qsizetype seleccionados);

// The grouped payments that pay any of the ids, each holding only those
// expenses, one per payment id, newest first (undated last).
QList<PagoConGastosGrupo> pagosRelacionadosAcotadosASeleccion(const PagosCtrlLookup &ctrl, const QSet<qint64> &ids);
QSet<qint64> idsDeGastos(const QList<GastoPendiente> &gastos);

// What the register button does with the selection.
struct PagosDecisionRegistro
{
    enum class Accion {
        pagoDirectoDesdePagados, // open the selection's payment ("Pagados")
        menu,                    // "Pagos registrados"
        nuevoPago,               // a further payment beside the confirmed ones
        abrirBorrador,           // the one draft, with `gastosBorrador`
        registrarPago,           // no related payment
    };
    Accion accion = Accion::registrarPago;
    QList<PagoConGastosGrupo> relacionados;
    bool conSaldo = false;
    bool permitirExcepcion = false;
    std::optional<PagoConGastosGrupo> borrador;
    QList<GastoPendiente> gastosBorrador;
};
PagosDecisionRegistro decidirRegistroPago(const PagosCtrlLookup &ctrl, PagosListadoVista vista,
                                          const QList<GastoPendiente> &seleccion);

// Registering a selection without related payments: a one-draft selection
// looks its draft up (`idBorrador`); several drafts or drafts mixed with
// free expenses are refused (`aviso`); anything else is a new payment.
struct PagosRegistroSeleccion
{
    enum class Paso { nada, buscarBorrador, aviso, nuevo };
    Paso paso = Paso::nada;
    std::optional<qint64> idBorrador;
    QString aviso;
};
PagosRegistroSeleccion decidirRegistrarSeleccion(const PagosCtrlLookup &ctrl, const QList<GastoPendiente> &seleccion);
// None when the payment found for a one-draft selection is still a draft; else the warning.
std::optional<QString> avisoBorradorNoDisponible(const std::optional<Pago> &pago);

// "Pagados": the one grouped payment of the selection, or the warning.
struct PagosAperturaDirecta
{
    std::optional<PagoConGastosGrupo> grupo;
    std::optional<QString> aviso;
};
PagosAperturaDirecta pagoDirectoDesdePagados(const PagosCtrlLookup &ctrl, const QList<GastoPendiente> &seleccion);

// Each line as the controller holds its expense now, with the line's payment data.
QList<GastoPendiente> lineasEnriquecidasParaSheet(const PagosCtrlLookup &ctrl, const QList<GastoPendiente> &lineas);
QList<GastoPendiente> gastosActivosEnBorrador(const QList<GastoPendiente> &gastos);
// The selection's expenses still owing more than 0.01, enriched; empty: nothing left to pay.
QList<GastoPendiente> lineasNuevoPago(const PagosCtrlLookup &ctrl, const QList<GastoPendiente> &seleccion);
extern const QString kAvisoSinSaldoNuevoPago;

// An existing payment opened in the payment sheet: the warning that stops
// it, or its lines and account. No warning and no lines: nothing to open.
struct PagosAperturaPago
{
    std::optional<QString> aviso;
    QList<GastoPendiente> lineas;
    std::optional<CuentaBancaria> cuenta;
    bool abre() const { return !aviso && !lineas.isEmpty() && cuenta; }
};
PagosAperturaPago prepararAperturaPago(const PagosCtrlLookup &ctrl, const PagosCuentas &cuentas,
                                       const PagoConGastosGrupo &grupo, const QList<GastoPendiente> &gastos,
                                       bool soloLectura);
RegistrarPagoSheetContexto contextoSheetDeVista(PagosListadoVista vista);

// Closing by treasury exception: the expenses whose applied and committed
// amounts differ by more than 0.01, and the summary the dialog shows.
QList<GastoPendiente> gastosConDesfaseParaExcepcion(const QList<GastoPendiente> &gastos);
std::optional<ExcepcionTesoreriaResumen> resumenExcepcionDesdeGastos(const QList<GastoPendiente> &gastos);
QString mensajeCierreExcepcion(qsizetype cerrados);
extern const QString kAvisoExcepcionSinCierre;
// A failure's text without its first "Exception: ".
QString textoErrorSinException(const QString &texto);

// The rows of the "Pagos registrados" menu.
QString etiquetaOperacionPagoMenu(const Pago &pago);
QString subtituloMontoAplicadoSeleccionEnBloque(const PagoConGastosGrupo &grupo);
QString subtituloFechaMontoOperacionPagoMenu(const PagoConGastosGrupo &grupo);
