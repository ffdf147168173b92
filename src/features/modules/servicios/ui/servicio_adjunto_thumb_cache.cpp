/*
 * Makes small pictures of service attachments and keeps them in one process-wide hash, each entry
 * being a shared asynchronous result with a serial number. A lookup that misses, or a seed, puts
 * its entry in the hash before the work starts, so later callers join the work under way. The
 * detached work makes the thumbnail, takes its own entry out if nothing came of it, and then
 * publishes the result. There is no lock, so calls must stay on one thread.
 */
#include "features/modules/servicios/ui/servicio_adjunto_thumb_cache.h"

#include "core/async/async.h"
#include "core/async/async_result.h"
#include "core/io/local_document.h"
#include "features/modules/servicios/controllers/servicios_controller.h"
#include "features/modules/servicios/ui/servicio_sheet_adjuntos_tab.h"
#include "features/general/media/pdf_bytes.h"
#include "features/general/media/ui/pdf_page_thumbnail.h"
#include "services/storage/storage_service.h"

#include <QDebug>
#include <QHash>

namespace {

using AdjThumbResult = AsyncResult<std::optional<QByteArray>>;

struct AdjThumbEntry
{
    // The hash, the filling task and the callers each hold a copy, and the code relies on those
    // copies sharing one state.
    AdjThumbResult result;
    // Tells an entry from a later one under the same key (after a seed, a drop or a new login).
    quint64 serial = 0;
};

QHash<QString, AdjThumbEntry> &adjThumbCache()
{
    static QHash<QString, AdjThumbEntry> cache;
    return cache;
}

quint64 nextAdjThumbSerial()
{
    static quint64 serial = 0;
    return ++serial;
}

// Attachments of one organisation never show in another's login.
QString adjThumbKey(qint64 idServicio, qint64 idArchivo)
{
    // The separator also lets `fillAdjThumb` cut the organisation off before it logs the key.
    return StorageService::getOrganizationId().value_or(QString()) + QChar(0x1f)
           + ServiciosController::downloadCacheKey(idServicio, idArchivo);
}

QCoro::Task<std::optional<QByteArray>> adjThumbFromDownload(QCoro::Task<std::optional<QByteArray>> download,
                                                            std::optional<QString> mimeType)
{
    const std::optional<QByteArray> bytes = co_await std::move(download);
    if (!bytes || bytes->isEmpty())
        co_return std::nullopt;
    std::optional<QByteArray> thumb = co_await thumbnailBytesFromLocalFile(*bytes, mimeType);
    co_return thumb;
}

// Callers wait on `result`, so it has to be set whatever happens: an exception ends here as "no
// thumbnail" instead of leaving them waiting.
QCoro::Task<void> fillAdjThumb(QString key, quint64 serial, AdjThumbResult result,
                               QCoro::Task<std::optional<QByteArray>> making)
{
    std::optional<QByteArray> thumb;
    try {
        thumb = co_await std::move(making);
    } catch (const CancelledException &) {
        // Own catch: the cache keeps nothing for a stop and logs none.
        thumb.reset();
    } catch (...) {
        qDebug().noquote() << QStringLiteral("[AdjuntoThumbnail] ") + key.section(QChar(0x1f), 1) + QStringLiteral(": ")
                                  + describeException(std::current_exception());
        thumb.reset();
    }
    if (thumb && thumb->isEmpty())
        thumb.reset();
    // A failure is not kept: the next thumbnail made for the key tries again.
    if (!thumb) {
        auto &cache = adjThumbCache();
        const auto it = cache.find(key);
        // If the work with serial 4 fails after a seed has stored serial 5 under the same key, the
        // serials differ and the newer entry stays.
        if (it != cache.end() && it->serial == serial)
            cache.erase(it);
    }
    // Set after the erase, so a waiter that asks again as soon as it wakes starts a new attempt
    // and does not meet this failure.
    result.setValue(thumb);
}

AdjThumbResult startAdjThumb(const QString &key, QCoro::Task<std::optional<QByteArray>> making)
{
    AdjThumbEntry entry;
    entry.serial = nextAdjThumbSerial();
    // Inserted before the work starts: work that fails without ever suspending must already find
    // its entry, or the failure would stay in the cache.
    adjThumbCache().insert(key, entry);
    startDetached(fillAdjThumb(key, entry.serial, entry.result, std::move(making)), QStringLiteral("[AdjuntoThumbnail]"));
    return entry.result;
}

// The result is taken by value, so the wait keeps its hold on the shared state even if the entry
// is dropped meanwhile.
QCoro::Task<std::optional<QByteArray>> awaitAdjThumb(AdjThumbResult result)
{
    std::optional<QByteArray> thumb = co_await result;
    co_return thumb;
}

} // namespace

QCoro::Task<std::optional<QByteArray>> thumbnailBytesFromLocalFile(QByteArray bytes, std::optional<QString> mimeType)
{
    if (bytes.isEmpty())
        co_return std::nullopt;
    if (servicio_adjuntos::bytesSonPdf(bytes, mimeType)) {
        std::optional<QByteArray> png = co_await renderPdfFirstPageThumbnail(bytesParaPdfEngine(bytes), 180, 240);
        co_return png;
    }
    if (isImageBytes(bytes))
        co_return bytes;
    co_return std::nullopt;
}

QCoro::Task<std::optional<QByteArray>> obtenerThumbnailBytes(ServiciosController &servicios, qint64 idServicio,
                                                             qint64 idArchivo, std::optional<QString> mimeType)
{
    const QString key = adjThumbKey(idServicio, idArchivo);
    const auto it = adjThumbCache().constFind(key);
    // A hit ignores `mimeType`; the entry stands as it was first made.
    if (it != adjThumbCache().constEnd())
        return awaitAdjThumb(it->result);
    // The controller is asked now, before anything waits: only its shared memo outlives it.
    return awaitAdjThumb(startAdjThumb(key, adjThumbFromDownload(servicios.downloadAdjunto(idServicio, idArchivo),
                                                                std::move(mimeType))));
}

void seedAdjuntoThumbnailCache(qint64 idServicio, qint64 idArchivo, QByteArray bytes, std::optional<QString> mimeType)
{
    // If these bytes yield no thumbnail, the new entry removes itself and the next lookup goes to
    // the download.
    startAdjThumb(adjThumbKey(idServicio, idArchivo), thumbnailBytesFromLocalFile(std::move(bytes), std::move(mimeType)));
}

void clearServicioAdjuntoThumbCache()
{
    // Work under way is not stopped: it still answers its waiters, but finds no entry with its
    // serial and leaves the cache alone.
    adjThumbCache().clear();
}

void dropServicioAdjuntoThumb(qint64 idServicio, qint64 idArchivo)
{
    adjThumbCache().remove(adjThumbKey(idServicio, idArchivo));
}

int servicioAdjuntoThumbCacheSize()
{
    return int(adjThumbCache().size());
}
