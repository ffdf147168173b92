#pragma once

#include "core/async/async.h"
#include "features/modules/servicios/api/servicios_api.h"
#include "core/api/paged_list.h"

#include <QJsonObject>

#include <chrono>
#include <functional>
#include <memory>

// The repository's limits, each counted from the call; tests shorten them.
struct ServiciosDeadlines
{
    std::chrono::milliseconds standard{45000};
    // The ticket's reading and confirmation think for minutes on the server.
    std::chrono::milliseconds ticket{420000};
    std::chrono::milliseconds catalogo{30000};
};

// Every services call under a deadline counted from the call, its time-out
// (the repository's own or one of the client's split limits) reported with
// the repository's Spanish text; any other failure passes unchanged. The
// cargo catalogue and the attachment download absorb their time-out.
class ServiciosRepository
{
public:
    using Deadlines = ServiciosDeadlines;

    static constexpr int fullListPageSize = 100;

    explicit ServiciosRepository(std::unique_ptr<ServiciosApi> api, Deadlines deadlines = Deadlines());

    ServiciosApi &api() const { return *m_api; }
    const Deadlines &deadlines() const { return m_deadlines; }
    // For calls started from now on.
    void setDeadlines(Deadlines deadlines) { m_deadlines = deadlines; }

    QCoro::Task<Servicio> getById(qint64 idServicio);
    // One page as the client reads it, under the list's deadline.
    QCoro::Task<ServiciosPage> list(int pageSize, std::optional<QString> search = std::nullopt, bool pendienteGrt = false,
                                    int page = 1);
    // Every page, 100 a page, through the paged-list reader (its stop rules,
    // a few pages at once), each page under the list's deadline. A failed
    // page fails the whole list; a service met on an earlier page is not
    // taken twice. `total` is the first page's, else the count read.
    QCoro::Task<ServiciosPage> listAll(std::optional<QString> search = std::nullopt, bool pendienteGrt = false);
    // The most services the full list may hold (tests lower it).
    void setFullListCeiling(qsizetype ceiling) { m_fullListCeiling = ceiling; }
    // Every service still waiting for its carrier's guide.
    QCoro::Task<ServiciosPage> listPendientesGrt(std::optional<QString> search = std::nullopt);
    // The writes take typed inputs: the bodies are written by servicio_inputs.
    QCoro::Task<qint64> create(ServicioGeneralInput input);
    QCoro::Task<qint64> create(ServicioSeleccionGuia seleccion);
    QCoro::Task<void> update(qint64 idServicio, ServicioGeneralInput input);
    QCoro::Task<void> update(qint64 idServicio, ServicioSeleccionGuia seleccion);
    QCoro::Task<void> patchRemitente(qint64 idServicio, ServicioRemitentePatch patch);
    QCoro::Task<void> patchTransportista(qint64 idServicio, ServicioTransportistaPatch patch);
    QCoro::Task<void> patchTicketPeso(qint64 idServicio, ServicioTicketPesoPatch patch);
    QCoro::Task<void> setActive(qint64 idServicio);
    QCoro::Task<void> confirmarServicioCompleto(qint64 idServicio);
    QCoro::Task<QJsonObject> virtualRemitente(qint64 idServicio, ServicioGuiaVirtualInput input);
    QCoro::Task<QJsonObject> virtualTransportista(qint64 idServicio, ServicioGuiaVirtualInput input);
    QCoro::Task<QJsonObject> virtualTicketPeso(qint64 idServicio, ServicioTicketVirtualInput input);
    QCoro::Task<QJsonObject> autoProposeRemitente(QByteArray bytes, QString filename, std::optional<qint64> idServicio);
    QCoro::Task<QJsonObject> autoProposeTransportista(QByteArray bytes, QString filename,
                                                      std::optional<qint64> idServicio);
    QCoro::Task<QJsonObject> autoProposeTicketPeso(QByteArray bytes, QString filename, std::optional<qint64> idServicio);
    QCoro::Task<QJsonObject> autoConfirmRemitente(QByteArray bytes, QString filename, qint64 idServicio,
                                                  RemitenteConfirmado values);
    QCoro::Task<QJsonObject> autoConfirmTransportista(QByteArray bytes, QString filename, qint64 idServicio,
                                                      QString numeroGuiaTransportista,
                                                      std::optional<QString> fechaGuiaTransportista);
    QCoro::Task<QJsonObject> autoConfirmTicketPeso(QByteArray bytes, QString filename, qint64 idServicio,
                                                   TicketPesoConfirmado values);
    QCoro::Task<QList<QJsonObject>> listValidaciones(qint64 idServicio);
    // One attachment per stage document type (the newest link).
    QCoro::Task<QList<ServicioAdjunto>> listAdjuntos(qint64 idServicio);
    QCoro::Task<QJsonObject> uploadAdjunto(QByteArray bytes, QString filename, qint64 idServicio,
                                           std::optional<QString> mimeType, QString tipoDoc);
    // None when the service refused or the deadline passed.
    QCoro::Task<std::optional<QByteArray>> downloadAdjunto(qint64 idServicio, qint64 idArchivo);
    QCoro::Task<void> eliminarAdjunto(qint64 idServicio, qint64 idVinculo);
    QCoro::Task<void> reordenarAdjuntos(qint64 idServicio, QList<qint64> idsVinculo);
    QCoro::Task<QJsonObject> constanciaPesosMedidasPropuesta(qint64 idServicio);
    QCoro::Task<QByteArray> constanciaPesosMedidasPreview(qint64 idServicio, double pbTransportadoTn);
    QCoro::Task<QJsonObject> constanciaPesosMedidasGuardar(qint64 idServicio, double pbTransportadoTn);
    QCoro::Task<QJsonObject> uploadFirmaSelloCliente(QByteArray bytes, QString filename, qint64 idCliente);
    QCoro::Task<QJsonObject> getVentanaServicio(qint64 idServicio);
    // An empty list when the deadline passed.
    QCoro::Task<QStringList> listDescripcionesCargaCatalogo(int limit = 200);

private:
    // The call under `limit`; any time-out inside it fails with `message`.
    template<TaskFactory F>
    auto timed(F &&start, std::chrono::milliseconds limit, const QString &message) const -> decltype(start())
    {
        return reworded(withTimeout(std::forward<F>(start), limit, message), message);
    }

    template<typename T>
    static QCoro::Task<T> reworded(QCoro::Task<T> task, QString message)
    {
        try {
            if constexpr (std::is_void_v<T>) {
                co_await std::move(task);
                co_return;
            } else {
                T value = co_await std::move(task);
                co_return value;
            }
        } catch (const TimeoutException &) {
            throw TimeoutException(message);
        }
    }

    QCoro::Task<qint64> createNuevo(ServicioNuevo nuevo);
    // Page n of the full list, for the paged-list reader.
    std::function<QCoro::Task<ListPage<Servicio>>(int)> fullListReader(std::optional<QString> search, bool pendienteGrt);
    PagedListPlan<Servicio> fullListPlan() const;

    std::unique_ptr<ServiciosApi> m_api;
    Deadlines m_deadlines;
    qsizetype m_fullListCeiling = pagedListCeiling;
};
