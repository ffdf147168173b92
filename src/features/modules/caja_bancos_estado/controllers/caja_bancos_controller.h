#pragma once

#include "core/formatting/decimal.h"
#include "features/finance/models/cuenta_bancaria.h"
#include "features/finance/models/pago.h"
#include "features/general/periodo_filtro_utils.h"
#include "features/modules/caja_bancos/api/caja_bancos_api.h"
#include "features/modules/caja_bancos/models/transferencia_interna_caja.h"
#include "features/modules/caja_bancos_estado/domain/estado_cuenta_movimientos.h"
#include "features/modules/cobros/models/cobro.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <qcoro/qcorotask.h>

#include <chrono>
#include <optional>

class CajaBancosRepository;
class CobrosRepository;
class CuentasEmpresaSource;
class FinanzasPeriodoStore;
class PagosRepository;

// The cash-and-banks state: the company's active accounts, and for the chosen
// account and months of "fina_caja_bancos" its collections, payments and
// internal transfers with the balances the statement and the cards show. Only
// the newest movement load writes its result; a load that failed shows no
// figure rather than a zero.
class CajaBancosController : public QObject
{
    Q_OBJECT
public:
    static inline const QString kModulo = QStringLiteral("fina_caja_bancos");
    // The service's list limits: an answer this long may have left records out.
    static constexpr int kLimiteListas = 200;
    static constexpr int kLimiteTransferencias = 500;

    CajaBancosController(CuentasEmpresaSource &empresa, CobrosRepository &cobros, PagosRepository &pagos,
                         CajaBancosRepository &cajaBancos, FinanzasPeriodoStore &periodo, QObject *parent = nullptr);

    bool loading() const { return m_loading; }
    const std::optional<QString> &error() const { return m_error; }
    const QList<CuentaBancaria> &cuentas() const { return m_cuentas; }
    std::optional<qint64> idCuentaSeleccionada() const { return m_idCuenta; }
    std::optional<CuentaBancaria> cuentaSeleccionada() const;
    // The chosen months' movements.
    const QList<Cobro> &cobros() const { return m_cobros; }
    const QList<Pago> &pagos() const { return m_pagos; }
    const QList<TransferenciaInternaLine> &transferencias() const { return m_transferencias; }
    const QHash<qint64, QString> &ejecutorasPorPago() const { return m_ejecutorasPorPago; }
    const std::optional<Decimal> &saldoAnteriorServidor() const { return m_saldoAnteriorServidor; }
    // The last movement load failed: no flow or balance is known.
    bool movimientosFallidos() const { return m_movimientosFallidos; }
    // An answer reached its limit: the statement may be missing movements and
    // no closing balance is computed from it.
    bool listasCortadas() const { return m_cortadas; }

    MesesSeleccion mesesFiltro() const;
    void setMesesFiltro(const MesesSeleccion &meses);
    // Does not reload; notifies only on a change.
    void setCuenta(std::optional<qint64> idCuenta);

    // Loads never throw: a failure is kept as error().
    QCoro::Task<void> loadCuentas();
    QCoro::Task<void> loadMovimientos();

    // None after a failed load.
    std::optional<Decimal> totalIngresos() const;
    std::optional<Decimal> totalSalidas() const;
    std::optional<Decimal> totalItf() const;
    bool usaSaldoAnteriorMes() const;
    Decimal saldoAperturaLedger(const CuentaBancaria &cuenta) const;
    // None after a failed or cut load, or when a movement has no date.
    std::optional<Decimal> saldoCierreLedger(const CuentaBancaria &cuenta) const;
    std::optional<Decimal> saldoCierreKpiActual() const;
    std::optional<Decimal> totalIngresosResumen(const CuentaBancaria &cuenta) const;
    // What the statement of the selected account is built from.
    EstadoCuentaFuente fuenteEstadoCuenta() const;

    // Creates the transfer, then reloads the movements; a failure passes on
    // and nothing is reloaded.
    QCoro::Task<void> registrarTransferenciaInterna(TransferenciaNueva transferencia);
    // The transfers of an instrument in one month, as the service lists them.
    QCoro::Task<QList<TransferenciaInternaLine>> transferenciasDe(qint64 idInstrumento, QString mes);

    // The book instrument of an account: its instrument, else its own id, when at least 1.
    static std::optional<qint64> instrumentoLibro(const CuentaBancaria &cuenta);
    // The months asked for a choice: one month alone, or every month from the
    // first chosen to the last so that the balance skips none; empty: all months.
    static QStringList mesesPedidos(const MesesSeleccion &meses);

    // The company's account request has no deadline of its own.
    void setLimiteCuentas(std::chrono::milliseconds limite) { m_limiteCuentas = limite; }

signals:
    void changed();

private:
    struct Carga;
    QString periodoKey() const;
    void onPeriodoChanged();
    QCoro::Task<Carga> cargarMovimientosDeCuenta(CuentaBancaria cuenta, MesesSeleccion meses);

    CuentasEmpresaSource &m_empresa;
    CobrosRepository &m_cobrosRepo;
    PagosRepository &m_pagosRepo;
    CajaBancosRepository &m_cajaBancos;
    FinanzasPeriodoStore &m_periodo;

    bool m_loading = false;
    std::optional<QString> m_error;
    QList<CuentaBancaria> m_cuentas;
    std::optional<qint64> m_idCuenta;
    QList<Cobro> m_cobros;
    QList<Pago> m_pagos;
    QList<TransferenciaInternaLine> m_transferencias;
    // Every loaded month, gap months included: what the balance runs over.
    QList<Cobro> m_cobrosRango;
    QList<Pago> m_pagosRango;
    QList<TransferenciaInternaLine> m_transferenciasRango;
    QHash<qint64, QString> m_ejecutorasPorPago;
    std::optional<Decimal> m_saldoAnteriorServidor;
    MesesSeleccion m_mesesCargados;
    bool m_movimientosFallidos = false;
    bool m_cortadas = false;
    QString m_ultimoPeriodoKey;
    int m_generacion = 0;
    std::chrono::milliseconds m_limiteCuentas{20000};
};
