/*
 * Puts the collections requests (lists, drafts, vouchers, detracciones) behind one object that
 * owns its CobrosApi and keeps the time limits for them. Each request is a task that the caller
 * awaits, and its parameters are taken by value so that they can outlive the calling expression.
 * The list and write limits start from the constants and can be replaced through setLimites, while
 * the file limit is a constant alone.
 */
#pragma once

#include "features/modules/cobros/api/cobros_api.h"

#include <chrono>
#include <memory>

// The receivables requests under their deadlines; each time-out has its own
// Spanish words.
class CobrosRepository
{
public:
    static constexpr std::chrono::seconds kListDeadline{20};
    static constexpr std::chrono::seconds kWriteDeadline{20};
    static constexpr std::chrono::seconds kFileDeadline{90};

    // The pointer must not be null, since it is dereferenced here to bind m_api.
    explicit CobrosRepository(std::unique_ptr<CobrosApi> api) : m_owned(std::move(api)), m_api(*m_owned) {}

    CobrosApi &api() const { return m_api; }
    // The deadline of the writes and of the lists (tests shorten them).
    void setLimites(std::chrono::milliseconds escritura, std::chrono::milliseconds lista)
    {
        m_limiteEscritura = escritura;
        m_limiteLista = lista;
    }

    QCoro::Task<QList<Cobro>> listCobros(CobrosListQuery query = {});
    QCoro::Task<QList<ServicioPendiente>> listServiciosPendientes(QString mes = {}, bool incluirLiquidados = false);
    QCoro::Task<Cobro> crearCobro(CobroNuevo cobro);
    QCoro::Task<Cobro> actualizarCobroBorrador(CobroBorradorCambio cambio);
    QCoro::Task<Cobro> confirmarCobroBorrador(qint64 idCobro);
    QCoro::Task<ExcepcionCobro> aplicarExcepcionCobro(qint64 idCobro, QString motivo);
    QCoro::Task<DetraccionResolverResult> resolverDetraccion(qint64 idServicio, QString modo);
    QCoro::Task<VoucherSubido> uploadVoucher(QString nombre, QByteArray bytes);
    QCoro::Task<std::optional<QByteArray>> downloadVoucher(QString referencia, std::optional<qint64> idCobro,
                                                           std::optional<QString> nombre);
    QCoro::Task<DetraccionesLista> listDetracciones(QString fechaDesde, QString fechaHasta);
    QCoro::Task<QJsonObject> fichaClienteDetraccion(qint64 idResolucion);
    QCoro::Task<ArchivoTxt> txtAyudaCliente(qint64 idResolucion);
    QCoro::Task<ArchivoTxt> generarTxtMasivo(QList<qint64> idsResolucion);
    QCoro::Task<QJsonObject> depositoIndividualDetraccion(qint64 idResolucion);
    QCoro::Task<DetraccionResolverResult> asignarModoDetraccion(qint64 idServicio, QString modo);
    QCoro::Task<std::optional<QByteArray>> downloadConstanciaDetraccion(qint64 idResolucion);

private:
    // Must stay declared before m_api: members are initialised in declaration order, and m_api
    // refers to the object held here.
    std::unique_ptr<CobrosApi> m_owned;
    CobrosApi &m_api;
    // Kept in milliseconds so that a test can set less than a second; the default converts
    // exactly, 20 s becoming 20000 ms.
    std::chrono::milliseconds m_limiteEscritura{kWriteDeadline};
    std::chrono::milliseconds m_limiteLista{kListDeadline};
};
