#pragma once

#include "core/async/async.h"
#include "features/finance/models/cuenta_bancaria.h"
#include "features/finance/models/instrumento_financiero.h"
#include "features/general/periodo_filtro_utils.h"
#include "features/general/record_search_index.h"
#include "features/modules/cobros/api/cobros_api.h"

#include <QList>
#include <QObject>
#include <QString>
#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>
#include <utility>
#include <optional>

class CobrosRepository;
class CuentasEmpresaSource;
class FinanzasPeriodoStore;

// The receivables state the collections screen and the register-collection
// sheet observe: the receiving accounts, the services to collect and the
// collections of the chosen account and months of "fina_cobros", and two
// unfiltered context lists. Only the newest load of each kind writes its
// result; a list that may be cut by the service's limit says so.
class CobrosController : public QObject
{
    Q_OBJECT
public:
    static inline const QString kModulo = QStringLiteral("fina_cobros");
    static constexpr int kLimiteCobros = 500;
    static constexpr int kLimitePendientes = 1000;

    CobrosController(CobrosRepository &repository, CuentasEmpresaSource &empresa, FinanzasPeriodoStore &periodo,
                     QObject *parent = nullptr);

    bool loading() const { return m_loading; }
    const std::optional<QString> &error() const { return m_error; }
    const QList<InstrumentoFinanciero> &cuentasInstrumento() const { return m_cuentas; }
    const QList<ServicioPendiente> &pendientes() const { return m_pendientes; }
    const QList<ServicioPendiente> &pendientesContexto() const { return m_pendientesContexto; }
    const QList<Cobro> &cobros() const { return m_cobros; }
    const QList<Cobro> &cobrosParaAcumulado() const { return m_cobrosParaAcumulado; }
    std::optional<qint64> idInstrumentoLibro() const { return m_idInstrumentoLibro; }
    bool recargandoPeriodo() const { return m_recargandoPeriodo; }
    // A list answer as long as its limit may have left records out.
    bool cobrosCortados() const { return m_cobrosCortados; }
    bool pendientesCortados() const { return m_pendientesCortados; }
    bool acumuladoCortado() const { return m_acumuladoCortado; }
    // The three searched lists, their texts folded once per load.
    const RecordSearchIndex<ServicioPendiente> &indicePendientes() const { return m_indicePendientes; }
    const RecordSearchIndex<ServicioPendiente> &indicePendientesContexto() const { return m_indiceContexto; }
    const RecordSearchIndex<Cobro> &indiceCobros() const { return m_indiceCobros; }

    MesesSeleccion mesesFiltro() const;
    void setMesesFiltro(const MesesSeleccion &meses);
    void setInstrumentoLibro(std::optional<qint64> id);
    std::optional<InstrumentoFinanciero> instrumentoCuentaSeleccionada() const;
    QList<InstrumentoFinanciero> cuentasInstrumentoHabituales() const;
    static bool esCuentaDetracciones(const InstrumentoFinanciero &instrumento);
    std::optional<ServicioPendiente> servicioPendientePorId(qint64 idServicio) const;
    // The company's accounts and wallets the controller reads.
    CuentasEmpresaSource &cuentasEmpresa() const { return m_empresa; }

    // Loads never throw: a failure is kept as error(), the previous list stays.
    QCoro::Task<void> refreshAll();
    QCoro::Task<void> refreshListados();
    // Shared while it runs: a second caller joins the first load.
    QCoro::Task<void> loadCuentas();
    QCoro::Task<void> loadPendientes();
    QCoro::Task<void> loadCobros();
    QCoro::Task<bool> ensureCuentasInstrumento();

    // The writes pass every failure on and then skip the reload; after a
    // success both lists are reloaded before the result is returned.
    QCoro::Task<Cobro> registrarCobro(CobroNuevo cobro);
    QCoro::Task<Cobro> actualizarCobroBorrador(CobroBorradorCambio cambio);
    QCoro::Task<Cobro> confirmarCobroBorrador(qint64 idCobro);
    QCoro::Task<ExcepcionCobro> aplicarExcepcionCobro(qint64 idCobro, QString motivo);
    QCoro::Task<DetraccionResolverResult> resolverDetraccion(qint64 idServicio, QString modo);
    QCoro::Task<VoucherSubido> uploadVoucherCobro(QString nombre, QByteArray bytes);
    QCoro::Task<std::optional<QByteArray>> downloadVoucherCobro(QString referencia, std::optional<qint64> idCobro,
                                                                std::optional<QString> nombre);

    // The company's two account requests have no deadline of their own; a
    // hung one must not keep the screen loading for ever.
    void setLimiteCuentas(std::chrono::milliseconds limite) { m_limiteCuentas = limite; }

    // An instrument made from a company account, for accounts without one.
    static InstrumentoFinanciero instrumentoDesdeCuentaEmpresa(const CuentaBancaria &cuenta);

signals:
    void changed();

private:
    QString periodoKey() const;
    void onPeriodoChanged();
    QCoro::Task<void> recargarPorPeriodo();
    QCoro::Task<void> loadCuentasImpl();
    QCoro::Task<void> resolverCuentasInstrumento();
    // The write's result once both lists were reloaded; a failure skips the reload.
    template <typename T>
    QCoro::Task<T> escribirYRecargar(QCoro::Task<T> escritura);
    void loadContexto();
    // One load of a list of the chosen months: marks loading, starts the
    // context loads, reads month by month and keeps the chosen months' records
    // (`fecha`). Only the newest load of its kind (`seq`) writes; an answer no
    // longer `vigente` for what is shown ends the mark and is dropped. Gives
    // the records and whether an answer reached its limit; none when dropped
    // or failed (the failure is kept as error()).
    template <typename T>
    QCoro::Task<std::optional<std::pair<QList<T>, bool>>>
    cargarDelPeriodo(const int &seq, std::function<QCoro::Task<QList<T>>(QString mes)> leer, int limite,
                     std::function<bool()> vigente, std::function<std::optional<QDate>(const T &)> fecha);
    QCoro::Task<void> loadCobrosParaAcumulado();
    QCoro::Task<void> loadPendientesContexto();

    CobrosRepository &m_repository;
    CuentasEmpresaSource &m_empresa;
    FinanzasPeriodoStore &m_periodo;

    bool m_loading = false;
    std::optional<QString> m_error;
    QList<InstrumentoFinanciero> m_cuentas;
    QList<ServicioPendiente> m_pendientes;
    QList<ServicioPendiente> m_pendientesContexto;
    QList<Cobro> m_cobros;
    QList<Cobro> m_cobrosParaAcumulado;
    std::optional<qint64> m_idInstrumentoLibro;
    bool m_recargandoPeriodo = false;
    bool m_cobrosCortados = false;
    bool m_pendientesCortados = false;
    bool m_acumuladoCortado = false;
    QString m_periodoKeyActual;
    int m_seqCobros = 0;
    int m_seqPendientes = 0;
    int m_seqPeriodo = 0;
    std::chrono::milliseconds m_limiteCuentas{20000};
    SharedTask<void> m_cuentasEnCurso;
    RecordSearchIndex<ServicioPendiente> m_indicePendientes;
    RecordSearchIndex<ServicioPendiente> m_indiceContexto;
    RecordSearchIndex<Cobro> m_indiceCobros;
};
