#pragma once

#include "features/general/record_search_index.h"
#include "features/modules/servicios/repositories/servicios_repository.h"
#include "features/registers/register_controller.h"

#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QStringList>

#include <memory>
#include <optional>

// The one holder of the login's services: every page of the list, the
// search text and the active list narrowed by it, which many modules read.
// Changes to a service go through here and are followed by a forced reload
// (in the background, or awaited where the caller needs the fresh list).
// Keeps the cargo catalogue and the downloaded attachment files for the login.
class ServiciosController : public RegisterController
{
    Q_OBJECT
public:
    explicit ServiciosController(ServiciosRepository &repository, QObject *parent = nullptr);

    ServiciosRepository &repository() const { return m_repository; }

    // Every service of the last successful load, in the service's order.
    const QList<Servicio> &items() const { return m_index.items(); }
    int loadCount() const { return m_loadCount; }
    // Active services whose code, client, guide numbers, plate, origin or
    // destination hold the folded search text; highest id first.
    QList<Servicio> activeFiltered() const { return m_index.filtered(search()); }
    // Every active service, highest id first, whatever another screen searches.
    QList<Servicio> activeItems() const { return m_index.active(); }

    // Listeners are let go; a load still running ends without telling anybody.
    void dispose();
    bool disposed() const { return m_disposed; }

    // "<service>::<file>".
    static QString downloadCacheKey(qint64 idServicio, qint64 idArchivo);
    // The file's bytes, fetched once and kept; callers asking while it is
    // fetched share the one request. Only bytes are kept: a refusal, a
    // time-out or an error leaves no entry, so the next call asks again.
    QCoro::Task<std::optional<QByteArray>> downloadAdjunto(qint64 idServicio, qint64 idArchivo);
    void seedAdjuntoDownloadCache(qint64 idServicio, qint64 idArchivo, QByteArray bytes);
    void invalidarDownloadCache(qint64 idServicio, qint64 idArchivo);

    // The cargo catalogue, fetched once for the login and shared by every
    // caller, one per limit; a failure or an empty answer is not kept.
    QCoro::Task<QStringList> listDescripcionesCargaCatalogo(int limit = 200);

    // Forwarding to the repository. Failures reach the caller, and then nothing reloads.
    QCoro::Task<Servicio> getById(qint64 idServicio);
    // Awaits the reload: the binned service is gone from the list on return.
    QCoro::Task<void> setActive(qint64 idServicio);
    QCoro::Task<void> confirmarServicioCompleto(qint64 idServicio);
    // The writes take typed inputs; the data layer writes their bodies.
    QCoro::Task<qint64> createServicio(ServicioGeneralInput input);
    QCoro::Task<qint64> createServicio(ServicioSeleccionGuia seleccion);
    QCoro::Task<void> updateServicio(qint64 idServicio, ServicioGeneralInput input);
    QCoro::Task<void> updateServicio(qint64 idServicio, ServicioSeleccionGuia seleccion);
    QCoro::Task<void> patchRemitente(qint64 idServicio, ServicioRemitentePatch patch);
    QCoro::Task<void> patchTransportista(qint64 idServicio, ServicioTransportistaPatch patch);
    QCoro::Task<void> patchTicketPeso(qint64 idServicio, ServicioTicketPesoPatch patch);
    QCoro::Task<QJsonObject> virtualRemitente(qint64 idServicio, ServicioGuiaVirtualInput input);
    QCoro::Task<QJsonObject> virtualTransportista(qint64 idServicio, ServicioGuiaVirtualInput input);
    QCoro::Task<QJsonObject> virtualTicketPeso(qint64 idServicio, ServicioTicketVirtualInput input);
    QCoro::Task<QJsonObject> autoProposeRemitente(QByteArray bytes, QString filename, std::optional<qint64> idServicio);
    QCoro::Task<QJsonObject> autoProposeTransportista(QByteArray bytes, QString filename,
                                                      std::optional<qint64> idServicio);
    QCoro::Task<QJsonObject> autoProposeTicketPeso(QByteArray bytes, QString filename, std::optional<qint64> idServicio);
    // The confirmations give the answer's `id_servicio`; an answer without
    // it fails with "Respuesta inválida: …" and reloads nothing.
    QCoro::Task<qint64> autoConfirmRemitente(QByteArray bytes, QString filename, qint64 idServicio,
                                             RemitenteConfirmado values);
    QCoro::Task<qint64> autoConfirmTransportista(QByteArray bytes, QString filename, qint64 idServicio,
                                                 QString numeroGuiaTransportista,
                                                 std::optional<QString> fechaGuiaTransportista);
    QCoro::Task<qint64> autoConfirmTicketPeso(QByteArray bytes, QString filename, qint64 idServicio,
                                              TicketPesoConfirmado values);
    QCoro::Task<QList<QJsonObject>> listValidaciones(qint64 idServicio);
    QCoro::Task<QList<ServicioAdjunto>> listAdjuntos(qint64 idServicio);
    // Filed as "otro".
    QCoro::Task<QJsonObject> uploadAdjunto(QByteArray bytes, QString filename, qint64 idServicio,
                                           std::optional<QString> mimeType);
    QCoro::Task<void> eliminarAdjunto(qint64 idServicio, qint64 idVinculo);
    QCoro::Task<void> reordenarAdjuntos(qint64 idServicio, QList<qint64> idsVinculo);
    QCoro::Task<QJsonObject> constanciaPesosMedidasPropuesta(qint64 idServicio);
    QCoro::Task<QByteArray> constanciaPesosMedidasPreview(qint64 idServicio, double pbTransportadoTn);
    QCoro::Task<QJsonObject> constanciaPesosMedidasGuardar(qint64 idServicio, double pbTransportadoTn);
    QCoro::Task<QJsonObject> uploadFirmaSelloCliente(QByteArray bytes, QString filename, qint64 idCliente);

    // The `id_servicio` of a confirmation's answer, as a number; else
    // AppException "Respuesta inválida: " and the answer.
    static qint64 idServicioOfAnswer(const QJsonObject &answer);

protected:
    QCoro::Task<void> loadItems() override;

private:
    // How the index keys, orders and searches services.
    static RecordSearchRules<Servicio> searchRules();

    // Shared with running fetches, so one that ends after the controller went writes nothing that is gone.
    struct Memo
    {
        QHash<QString, QByteArray> bytes;
        QHash<QString, SharedTask<std::optional<QByteArray>>> inFlight;
        // Bumped by a seed or an invalidation: a fetch that began before keeps nothing.
        QHash<QString, quint64> generation;
        QHash<int, QStringList> catalogo;
        QHash<int, SharedTask<QStringList>> catalogoInFlight;
    };

    static QCoro::Task<std::optional<QByteArray>> fetchKept(std::shared_ptr<Memo> memo, QString key, quint64 generation,
                                                             QCoro::Task<std::optional<QByteArray>> fetching);
    static QCoro::Task<QStringList> fetchCatalogo(std::shared_ptr<Memo> memo, int limit, QCoro::Task<QStringList> fetching);
    QCoro::Task<void> thenBackgroundRefresh(QCoro::Task<void> write);
    template<typename T>
    QCoro::Task<T> thenBackgroundRefresh(QCoro::Task<T> write);
    QCoro::Task<void> thenAwaitedRefresh(QCoro::Task<void> write);
    QCoro::Task<qint64> confirmedThenRefresh(QCoro::Task<QJsonObject> confirming);

    ServiciosRepository &m_repository;
    RecordSearchIndex<Servicio> m_index;
    int m_loadCount = 0;
    bool m_disposed = false;
    std::shared_ptr<Memo> m_memo = std::make_shared<Memo>();
};
