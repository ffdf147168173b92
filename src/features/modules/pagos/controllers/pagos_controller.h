#pragma once

#include "features/finance/ejecutora_scope.h"
#include "features/finance/models/cuenta_bancaria.h"
#include "features/finance/models/gasto_pendiente.h"
#include "features/finance/models/pago.h"
#include "features/finance/models/pago_con_gastos_grupo.h"
#include "features/general/periodo_filtro_utils.h"
#include "core/api/issue_once.h"
#include "features/modules/pagos/repositories/pagos_repository.h"

#include <QHash>

#include <QList>
#include <QObject>
#include <QString>
#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class CuentasEmpresaSource;
class FinanzasPeriodoStore;
class FinanzasTesoreriaSync;

// A draft payment as the look-up after a lost create reads it: the expenses
// it holds and, where the lists carry it, the amount applied to each.
struct BorradorListado
{
    qint64 idPago = 0;
    std::optional<Pago> pago;
    QHash<qint64, std::optional<Decimal>> aplicados;
};
using BorradoresListados = QList<BorradorListado>;

// The draft this create made: listed now, not before, holding every expense
// sent with the amount sent for it (where the lists say one). Two such
// drafts cannot be told apart.
IssueMatch<Pago> borradorDeEsteEnvio(const PagoRegistro &enviado, const BorradoresListados &antes,
                                     const BorradoresListados &ahora);

// A payment write's failure in the user's words: a treasury refusal's own
// message, a refusal's text without "Exception: ", a lost answer's friendly text.
QString textoFalloPago(const std::exception_ptr &error);

// How the payment sheet's create is told while its answer is looked for.
struct RegistroUnaVez
{
    std::function<void(const QString &)> comprobando;
    // The look-up's window; none: the routine's own.
    std::optional<std::chrono::milliseconds> ventana;
};

struct PagosControllerLimites
{
    std::chrono::milliseconds cuentas{30000};
    // Each list request, on top of the repository's own deadline.
    std::chrono::milliseconds lista{45000};
};

// The payables of the company for the screens: operative accounts, expenses to
// pay, payments and payments with their expenses, for the months chosen under
// "fina_pagos". Every load takes a number and only the latest one writes the
// lists; the writes of the payment sheet go through here and reload after.
class PagosController : public QObject
{
    Q_OBJECT
public:
    static inline const QString kModulo = QStringLiteral("fina_pagos");
    static inline const QString kModuloCajaBancos = QStringLiteral("fina_caja_bancos");

    using Limites = PagosControllerLimites;

    PagosController(PagosRepository &repository, CuentasEmpresaSource &empresa, FinanzasPeriodoStore &periodo,
                    FinanzasTesoreriaSync &tesoreria, Limites limites = {}, QObject *parent = nullptr);
    ~PagosController() override;

    PagosRepository &repository() const { return m_repository; }
    // The login's company source the accounts are read from; the payment
    // sheet reads the wallets and credit instruments there too.
    CuentasEmpresaSource &cuentasEmpresa() const { return m_empresa; }
    FinanzasPeriodoStore &periodoStore() const { return m_periodo; }

    const QList<CuentaBancaria> &cuentas() const { return m_cuentas; }
    const std::optional<CuentaBancaria> &cuentaDetracciones() const { return m_cuentaDetracciones; }
    const QList<GastoPendiente> &gastos() const { return m_gastos; }
    const QList<Pago> &pagos() const { return m_pagos; }
    const QList<PagoConGastosGrupo> &pagosAgrupados() const { return m_pagosAgrupados; }
    bool cargando() const { return m_cargando; }
    const std::optional<QString> &error() const { return m_error; }
    bool cuentasCargadas() const { return m_cuentasCargadas; }
    int revisionDatos() const { return m_revisionDatos; }
    std::optional<qint64> idCuentaSeleccionada() const { return m_idCuentaSeleccionada; }
    const EjecutorasPermitidas &ejecutorasPermitidas() const { return m_ejecutorasPermitidas; }
    std::optional<CuentaBancaria> cuentaSeleccionada() const;

    // These endpoints cannot be paged: a list that came back with as many
    // rows as were asked for may be cut ("primeros N", N the limit below).
    bool gastosPosiblementeCortados() const { return m_gastosCortados; }
    bool pagosPosiblementeCortados() const { return m_pagosCortados; }
    bool pagosAgrupadosPosiblementeCortados() const { return m_agrupadosCortados; }
    static constexpr int kLimiteGastos = 500;
    static constexpr int kLimitePagos = 200;

    MesesSeleccion mesesFiltro() const;
    void setMesesFiltro(const MesesSeleccion &meses);
    bool vistaAgrupadaPorExpediente() const;
    void setVistaAgrupadaPorExpediente(bool value);
    void toggleVistaAgrupadaPorExpediente();

    // The user's units. Until the first call nothing is visible (rights stay
    // closed until the permissions load); a new set narrows the last load's
    // lists again at once, without asking the service.
    void syncEjecutorasPermitidas(const EjecutorasPermitidas &permitidas);

    // Never throw: a failure is kept as error().
    QCoro::Task<void> loadCuentas();
    // Passes a failure of the load itself on; a failed list only empties that list.
    QCoro::Task<void> recargarDatos(bool limpiarError = true, bool silencioso = false);
    void refreshSaldo();

    // Passes every failure on; registrarPagoUnaVez is the sheet's create.
    QCoro::Task<Pago> registrarPago(PagoRegistro pago);
    // Creates the draft once: the drafts that hold its expenses are read
    // just before the send, and after a lost answer looked at again (under
    // `owner`) for one that was not there and holds what was sent.
    QCoro::Task<IssueResult<Pago>> registrarPagoUnaVez(const QObject *owner, PagoRegistro pago, RegistroUnaVez como = {});
    QCoro::Task<Pago> actualizarPagoBorrador(PagoBorradorCambio cambio, bool recargar);
    // A 2xx whose payment does not read "confirmado" fails as an unknown
    // outcome; only a confirmed answer is applied to the lists.
    QCoro::Task<Pago> confirmarPagoBorrador(qint64 idPago);
    // The confirmation with its outcome: a lost or unconfirmed answer reads
    // the payment back once (checkAgain reads it again).
    QCoro::Task<IssueResult<Pago>> confirmarPago(qint64 idPago);
    QCoro::Task<QList<qint64>> cerrarGastosSinPago(QString motivo, QList<qint64> idsGasto = {},
                                                   std::optional<qint64> idPago = std::nullopt);
    // Reloads and lists the drafts that hold any of the expenses; throws when
    // the lists could not be read (or a newer load overtook this one).
    QCoro::Task<BorradoresListados> borradoresConGastos(QList<qint64> idsGasto);

    QCoro::Task<QList<qint64>> idsGastoExcepcionTesoreriaRequerida(qint64 idPago);
    QCoro::Task<PagoConItemsDetalle> obtenerPagoConItems(qint64 idPago);
    QCoro::Task<VoucherSubido> uploadVoucherPago(QString nombre, QByteArray bytes);
    QCoro::Task<std::optional<QByteArray>> downloadVoucherPago(QString referencia, std::optional<QString> nombre,
                                                               std::optional<qint64> idPago = std::nullopt);

    // Stops listening to the period store and the treasury counter.
    void dispose();

signals:
    void changed();

private:
    struct Carga;
    struct Resultado
    {
        bool vigente = false;
        bool gastosOk = false;
        bool agrupadosOk = false;
    };

    void onPeriodoChanged();
    void onTesoreriaChanged();
    QCoro::Task<Resultado> pull(quint64 numero);
    QCoro::Task<Resultado> recargar(bool limpiarError, bool silencioso);
    QCoro::Task<void> pedirGastos(std::shared_ptr<Carga> carga);
    QCoro::Task<void> pedirPagos(std::shared_ptr<Carga> carga);
    QCoro::Task<void> pedirAgrupados(std::shared_ptr<Carga> carga);
    void anotarFallo(quint64 numero, const std::exception_ptr &error);
    void aplicarAlcance();
    void aplicarConfirmacion(const Pago &confirmado);
    QCoro::Task<IssueResult<Pago>> leerConfirmacion(qint64 idPago);

    PagosRepository &m_repository;
    CuentasEmpresaSource &m_empresa;
    FinanzasPeriodoStore &m_periodo;
    FinanzasTesoreriaSync &m_tesoreria;
    Limites m_limites;
    QList<QMetaObject::Connection> m_listeners;

    QList<CuentaBancaria> m_cuentas;
    std::optional<CuentaBancaria> m_cuentaDetracciones;
    // The last load's lists after the month filter, before the unit restriction.
    QList<GastoPendiente> m_gastosCargados;
    QList<Pago> m_pagosCargados;
    QList<PagoConGastosGrupo> m_agrupadosCargados;
    QList<GastoPendiente> m_gastos;
    QList<Pago> m_pagos;
    QList<PagoConGastosGrupo> m_pagosAgrupados;
    bool m_gastosCortados = false;
    bool m_pagosCortados = false;
    bool m_agrupadosCortados = false;
    bool m_cargando = false;
    std::optional<QString> m_error;
    bool m_cuentasCargadas = false;
    int m_revisionDatos = 0;
    std::optional<qint64> m_idCuentaSeleccionada;
    EjecutorasPermitidas m_ejecutorasPermitidas = QSet<qint64>{};
    quint64 m_numeroCarga = 0;
    QString m_periodoKey;
    std::optional<QString> m_mesCajaBancos;
    int m_versionTesoreria = 0;
};
