#pragma once

#include "core/api/operation_call.h"
#include "features/modules/cobros/models/cobro.h"
#include "features/finance/models/cuenta_bancaria.h"
#include "features/general/periodo_filtro_utils.h"

#include <QList>
#include <QObject>
#include <QString>
#include <qcoro/qcorotask.h>

#include <optional>

class CobrosRepository;
class CuentasEmpresaSource;
struct CobroNuevo;
class FinanzasPeriodoStore;

// An administrative or financial income to register; it is written as a
// collection of type "otros" and origin "financiero", always as a draft.
struct IngresoFinancieroNuevo
{
    QDate fechaCobro;
    Decimal monto;
    QString moneda = QStringLiteral("PEN");
    QString metodo = QStringLiteral("transferencia");
    std::optional<qint64> idBilletera;
    qint64 idInstrumentoLibro = 0;
    std::optional<QString> referencia;
    std::optional<QString> nombrePdfVoucher;
    std::optional<QString> cobroFileId;
    QString conceptoFinanciero;
    QString subtipoFinanciero;
    bool confirmarMontoAlto = false;
    std::optional<qint64> idEconomico;
};

// The changes to a draft income; `metodo` is sent as `medio_pago` too.
struct IngresoFinancieroCambio
{
    qint64 idCobro = 0;
    IngresoFinancieroNuevo datos;
    std::optional<qint64> idCuentaEmpresa;
    // The draft's voucher was removed: the service drops its file.
    bool limpiarVoucher = false;
};

// The administrative and financial income of the company: its operative
// accounts, the account chosen, and the incomes of that account for the months
// chosen under "fina_ingresos_administrativos". A load started later always
// wins: an older answer changes nothing.
class IngresosFinancierosController : public QObject
{
    Q_OBJECT
public:
    static inline const QString kModulo = QStringLiteral("fina_ingresos_administrativos");
    // The most incomes one answer lists.
    static constexpr int kLimiteIngresos = 200;

    IngresosFinancierosController(CobrosRepository &cobros, CuentasEmpresaSource &cuentas, FinanzasPeriodoStore &periodo,
                                  QObject *parent = nullptr);

    const QList<CuentaBancaria> &cuentas() const { return m_cuentas; }
    const QList<Cobro> &ingresos() const { return m_ingresos; }
    bool loading() const { return m_loadsRunning > 0; }
    const std::optional<QString> &error() const { return m_error; }
    std::optional<qint64> idCuentaSeleccionada() const { return m_idCuentaSeleccionada; }
    std::optional<CuentaBancaria> cuentaSeleccionada() const;
    void setCuenta(std::optional<qint64> id);
    MesesSeleccion mesesFiltro() const;
    // The reload follows from the period store's notification.
    void setMesesFiltro(const MesesSeleccion &meses);
    // "primeros 200": an answer of the last load reached the service's limit.
    std::optional<int> primerosIngresos() const;

    // Never throw: a failure is kept as error().
    QCoro::Task<void> loadCuentas();
    QCoro::Task<void> loadIngresos();
    // Creates the income as a draft, then reloads the incomes; a refusal
    // reaches the caller unchanged and changes nothing here.
    QCoro::Task<Cobro> registrarIngresoFinanciero(IngresoFinancieroNuevo ingreso);
    QCoro::Task<Cobro> actualizarIngresoBorrador(IngresoFinancieroCambio cambio);
    QCoro::Task<Cobro> confirmarIngresoBorrador(qint64 idCobro);
    // What a lost write's look-up reads: the incomes of `idInstrumentoLibro`
    // in the month of `fecha`. The controller's own reload when its account and
    // months cover them, else a read of that ledger and month alone, so a
    // write outside the filter is never taken as missing. A failure throws.
    QCoro::Task<QList<Cobro>> releerIngresos(qint64 idInstrumentoLibro, QDate fecha);
    QCoro::Task<VoucherSubido> uploadVoucher(QString nombreArchivo, QByteArray bytes);
    QCoro::Task<std::optional<QByteArray>> downloadVoucher(QString fileId, std::optional<qint64> idCobro,
                                                           std::optional<QString> nombre);

signals:
    void changed();

private:
    void onPeriodoChanged();
    static QString sinPrefijo(const QString &text);
    static CobroNuevo cobroDe(const IngresoFinancieroNuevo &ingreso);
    QCoro::Task<Cobro> recargarTras(Cobro escrito);

    CobrosRepository &m_cobros;
    CuentasEmpresaSource &m_cuentasEmpresa;
    FinanzasPeriodoStore &m_periodo;
    QString m_lastPeriodoKey;
    QList<CuentaBancaria> m_cuentas;
    QList<Cobro> m_ingresos;
    std::optional<QString> m_error;
    std::optional<qint64> m_idCuentaSeleccionada;
    bool m_cortados = false;
    int m_loadsRunning = 0;
    quint64 m_cuentasGeneration = 0;
    quint64 m_ingresosGeneration = 0;
};
