#pragma once

#include "features/finance/models/billetera_digital.h"
#include "features/finance/models/cuenta_bancaria.h"
#include "features/finance/models/instrumento_financiero.h"
#include "features/modules/empresa/models/empresa_finanzas_reglas.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>
#include <vector>

class EmpresaDatosState;
class EmpresaRepository;

enum class ModoFormCuentaEmpresa { alta, detracciones };

// What the follow-up income sheet is opened with after a loan or a
// contribution is saved.
struct IngresoPostInstrumento
{
    QString concepto;
    QString subtipo;
    CuentaBancaria cuenta;
    Decimal monto;
};

// The part of the company screen's state that the Finanzas sections share:
// the accounts, the instruments and wallets, the loan details and every
// inline form with what was typed in it. It outlives the section views, which
// are built again on every tab switch, so typed values survive. Operations
// never throw; they report through toasts and stop silently once the state
// is gone. The account holder is read from the company record
// (EmpresaDatosState); the questions, the date picker and the follow-up
// income sheet are handed in by whoever shows the state.
class EmpresaFinanzasState : public QObject
{
    Q_OBJECT
public:
    // Opens the follow-up income sheet and completes when it is closed.
    using AbrirIngreso = std::function<QCoro::Task<void>(IngresoPostInstrumento)>;
    // Asks a yes/no question; completes with the answer. None set: the answer is no.
    using Confirmar = std::function<QCoro::Task<bool>(QString titulo, QString texto, QString aceptar)>;
    // Lets the user pick the first due date; none when cancelled. None set: no date is picked.
    using ElegirFecha = std::function<QCoro::Task<std::optional<QDate>>(QDate inicial, QDate primera, QDate ultima)>;

    EmpresaFinanzasState(EmpresaRepository &repository, const EmpresaDatosState &datos, QObject *parent = nullptr);

    void setAbrirIngreso(AbrirIngreso abrir) { m_abrirIngreso = std::move(abrir); }
    void setConfirmar(Confirmar confirmar) { m_confirmar = std::move(confirmar); }
    void setElegirFecha(ElegirFecha elegir) { m_elegirFecha = std::move(elegir); }

    // Today as a local date, from the application clock.
    static QDate hoy();

    // --- Accounts ---
    QList<CuentaBancaria> cuentasEmpresa;
    bool cargandoCuentasEmpresa = false;
    std::optional<QString> errorCuentasEmpresa;
    bool mostrarFormCuentaEmpresa = false;
    ModoFormCuentaEmpresa modoFormCuentaEmpresa = ModoFormCuentaEmpresa::alta;
    std::optional<qint64> idCuentaDetraccionesEnEdicion;
    QString tipoCuentaForm = QStringLiteral("corriente");
    QString monedaCuentaForm = QStringLiteral("PEN");
    struct FormCuenta
    {
        QString banco;
        QString numero;
        QString cci;
        QString saldo;
    } formCuenta;

    QCoro::Task<void> cargarCuentasEmpresa();
    void abrirFormCuentaEmpresa();
    void abrirFormCuentaDetracciones(const CuentaBancaria &cuenta);
    void cerrarFormCuentaEmpresa();
    QCoro::Task<void> guardarFormCuentaEmpresa();
    QCoro::Task<void> eliminarCuentaEmpresa(CuentaBancaria cuenta);
    QString titularCuentaBancariaEmpresa() const;

    // --- Instruments and wallets ---
    QList<InstrumentoFinanciero> instrumentosFinancieros;
    QList<BilleteraDigital> billeterasDigitales;
    bool cargandoInstrumentos = false;
    std::optional<QString> errorInstrumentos;
    bool mostrarFormTarjeta = false;
    QString tipoTarjetaForm = QStringLiteral("tarjeta_credito");
    QString monedaTarjetaForm = QStringLiteral("PEN");
    struct FormTarjeta
    {
        QString alias;
        QString banco;
        QString limite;
        QString diaCorte;
        QString diaPago;
    } formTarjeta;
    bool mostrarFormBilletera = false;
    QString plataformaBilleteraForm = QStringLiteral("yape");
    std::optional<qint64> idCuentaBilleteraForm;
    QString aliasBilleteraForm;

    QCoro::Task<void> cargarInstrumentosYBilleteras();
    QList<InstrumentoFinanciero> tarjetas() const;
    QList<InstrumentoFinanciero> cuentasVinculables() const;
    void abrirFormTarjetaMaestro();
    QCoro::Task<void> guardarTarjetaMaestro();
    QCoro::Task<void> eliminarTarjetaMaestro(InstrumentoFinanciero tarjeta);
    void abrirFormBilleteraMaestro();
    QCoro::Task<void> guardarBilleteraMaestro();
    QCoro::Task<void> eliminarBilleteraMaestro(BilleteraDigital billetera);

    // --- Loans ---
    QHash<qint64, InstrumentoDetalle> detallePrestamos;
    bool mostrarFormPrestamo = false;
    std::optional<qint64> idPrestamoEnEdicion;
    empresa_finanzas::PrestamoFormulario formPrestamo;
    bool guardandoPrestamo = false;

    QList<InstrumentoFinanciero> prestamos() const;
    bool hayCuentaActiva() const;
    QCoro::Task<void> refrescarDetallePrestamos();
    void abrirFormPrestamoMaestro(const std::optional<InstrumentoFinanciero> &editar = std::nullopt);
    QCoro::Task<void> elegirFechaPrimerVencPrestamo();
    QCoro::Task<void> guardarPrestamoMaestro();
    std::optional<InstrumentoDetalle> detallePrestamo(qint64 id) const;
    // Deactivation with confirmation, for loans ("préstamo") and contributions ("aporte").
    QCoro::Task<void> eliminarInstrumentoPrestamoAporte(InstrumentoFinanciero instrumento, QString tipo);

    // --- Contributions ---
    bool mostrarFormAporte = false;
    empresa_finanzas::AporteFormulario formAporte;
    bool guardandoAporte = false;

    QList<InstrumentoFinanciero> aportes() const;
    void abrirFormAporteMaestro();
    void setCondicionAporte(const QString &condicion);
    QCoro::Task<void> guardarAporteMaestro();

    // Tells the views the state changed.
    void notificar() { emit changed(); }

signals:
    void changed();
    // After a successful load of the company accounts / of the instruments and wallets.
    void cuentasEmpresaCargadas();
    void billeterasDigitalesCargadas();

private:
    QCoro::Task<void> guardarCuentaDetraccionesEmpresa();
    QCoro::Task<void> agregarCuentaEmpresa();
    QCoro::Task<void> abrirSheetIngresoPostInstrumento(QString concepto, CuentaBancaria cuenta, QString subtipo,
                                                       Decimal monto);
    QCoro::Task<bool> confirmar(QString titulo, QString texto, QString aceptar);
    using Recarga = QCoro::Task<void> (EmpresaFinanzasState::*)();
    // Runs each reload in turn; stops once the state is gone.
    QCoro::Task<void> recargar(std::vector<Recarga> recargas);
    // Runs one request with `ocupado` raised; on success tells `exito`, runs
    // `alConcluir` (if any) and then each reload in turn; a failure is told.
    QCoro::Task<void> pedirYRecargar(bool &ocupado, std::function<QCoro::Task<void>()> pedido, QString exito,
                                     std::function<void()> alConcluir, std::vector<Recarga> recargas);
    // The work of pedirYRecargar, run under its flag.
    QCoro::Task<void> pedirYConcluir(std::function<QCoro::Task<void>()> pedido, QString exito,
                                     std::function<void()> alConcluir, std::vector<Recarga> recargas);
    QCoro::Task<void> registrarPrestamo(empresa_finanzas::PrestamoDatos datos, empresa_finanzas::PrestamoFormulario form,
                                        std::optional<qint64> anterior);
    QCoro::Task<void> registrarAporte(empresa_finanzas::AporteDatos datos, empresa_finanzas::AporteFormulario form);
    QCoro::Task<void> desactivarInstrumento(qint64 id);

    EmpresaRepository &m_repository;
    const EmpresaDatosState &m_datos;
    AbrirIngreso m_abrirIngreso;
    Confirmar m_confirmar;
    ElegirFecha m_elegirFecha;
};
