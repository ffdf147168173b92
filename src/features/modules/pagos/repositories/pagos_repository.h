/*
 * Declares the payables requests as coroutines, each handing back a QCoro::Task to be awaited. The
 * repository owns one PagosApi and carries a set of time limits, fixed at construction, that tests
 * can replace. It also serves as a PagosLibroSource, so a caller that knows just that interface
 * can ask for the balance and payments of one instrument.
 */
#pragma once

#include "features/finance/pagos_libro_source.h"
#include "features/modules/pagos/api/pagos_api.h"

#include <chrono>
#include <memory>

// The deadlines of the payables requests; tests shorten them.
struct PagosRepositoryLimites
{
    std::chrono::milliseconds lista{20000};
    std::chrono::milliseconds descarga{90000};
    std::chrono::milliseconds escritura{20000};
};

// The payables requests under their deadlines.
class PagosRepository : public PagosLibroSource
{
public:
    // These match the defaults of PagosRepositoryLimites, 20 s being 20000 ms, but they are
    // constants: they do not follow limits given to the constructor.
    static constexpr std::chrono::seconds kListDeadline{20};
    static constexpr std::chrono::seconds kDownloadDeadline{90};
    static constexpr std::chrono::seconds kWriteDeadline{20};

    using Limites = PagosRepositoryLimites;

    // The api pointer must not be null, because m_api is bound to the object it points to.
    // Omitting limites keeps the 20, 90 and 20 second defaults.
    explicit PagosRepository(std::unique_ptr<PagosApi> api, Limites limites = {})
        : m_owned(std::move(api)), m_api(*m_owned), m_limites(limites)
    {
    }

    PagosApi &api() const { return m_api; }
    const Limites &limites() const { return m_limites; }

    QCoro::Task<Decimal> getSaldoInstrumentoLibro(qint64 idInstrumento, std::optional<QDate> hasta = std::nullopt);
    QCoro::Task<QList<Pago>> listPagos(PagosListQuery query = {});
    // Forwards to getSaldoInstrumentoLibro; the interface requires a date, so the open-ended form
    // without one is reached only through that method.
    QCoro::Task<Decimal> saldoInstrumentoLibro(qint64 idInstrumento, QDate hasta) override
    {
        return getSaldoInstrumentoLibro(idInstrumento, hasta);
    }
    QCoro::Task<QList<Pago>> pagosDelLibro(qint64 idInstrumentoLibro, QString mes, int limit) override;
    QCoro::Task<QList<PagoConGastosGrupo>> listPagosAgrupadosConGastos(PagosAgrupadosQuery query = {});
    QCoro::Task<QList<GastoPendiente>> listGastos(GastosListQuery query = {});
    QCoro::Task<PagoConItemsDetalle> obtenerPagoConItems(qint64 idPago);
    QCoro::Task<std::optional<QByteArray>> downloadVoucher(QString referencia, std::optional<QString> nombre,
                                                           std::optional<qint64> idPago);
    QCoro::Task<VoucherSubido> uploadVoucher(QString nombre, QByteArray bytes);
    QCoro::Task<QList<QJsonObject>> candidatosProveedorResolvidos(qint64 idEconomico);
    QCoro::Task<QList<qint64>> cerrarGastosSinPago(QList<qint64> idsGasto, QString motivo, QString tipoCierre,
                                                   std::optional<qint64> idPago);
    // A time-out here leaves the outcome unknown: the service may have
    // stored the payment (see TimeoutException).
    QCoro::Task<Pago> crearPago(PagoRegistro pago);
    QCoro::Task<Pago> actualizarPagoBorrador(PagoBorradorCambio cambio);
    QCoro::Task<Pago> confirmarPagoBorrador(qint64 idPago);
    QCoro::Task<QList<qint64>> idsGastoExcepcionTesoreriaRequerida(qint64 idPago);
    QCoro::Task<std::optional<QByteArray>> descargarArchivoPorId(qint64 idArchivo);

private:
    // Must stay declared before m_api: members are initialised in declaration order, and the
    // reference is taken from this pointer.
    std::unique_ptr<PagosApi> m_owned;
    PagosApi &m_api;
    Limites m_limites;
};
