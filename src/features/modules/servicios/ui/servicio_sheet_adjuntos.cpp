/*
 * Runs the attachment work of a service sheet as coroutines that call the controller and then
 * update the shared optional list m_adjuntos. An unset list means nothing has been loaded yet,
 * while an empty one is a known answer. Uploads, reorders and deletions change that list in place
 * and raise m_adjuntosCambioLocal, so a listing requested before the change cannot overwrite it.
 * User actions go through runOperation, which wraps the inner coroutine and yields an outcome. The
 * form can change during a wait, so the service id is copied up front and compared again where
 * that matters.
 */
#include "features/modules/servicios/ui/servicio_sheet.h"

#include "core/api/operation.h"
#include "core/async/alive_guard.h"
#include "core/async/async.h"
#include "core/errors/app_exception.h"
#include "core/ui/dialog_wait.h"
#include "core/ui/mireth_feedback.h"
#include "features/general/ui/glass_panel_dialog.h"
#include "features/modules/servicios/controllers/servicios_controller.h"
#include "features/modules/servicios/ui/servicio_adjunto_thumb_cache.h"
#include "features/modules/servicios/ui/servicio_sheet_adjuntos_tab.h"
#include "features/modules/servicios/ui/servicio_sheet_documentos.h"
#include "features/modules/servicios/ui/servicio_sheet_ui_helpers.h"
#include "features/general/media/pdf_bytes.h"
#include "features/general/ui/modal_panel_route.h"
#include "features/general/ui/pdf_preview_dialog.h"

#include <QDebug>

#include <algorithm>

// The attachments tab: list, upload, order, delete and preview.

namespace {

const QString kAdjuntosTag = QStringLiteral("[ServicioSheetAdjuntos]");

// "¿Eliminar "<name>"?" on a 268 px panel tinted with the error colour.
GlassPanelPregunta preguntaEliminarAdjunto(const QString &nombre)
{
    GlassPanelPregunta q;
    q.objectName = QStringLiteral("adjuntoEliminarDialog");
    q.icon = QStringLiteral("delete_outline_rounded");
    q.tintError = true;
    q.title = QStringLiteral("Eliminar adjunto");
    q.text = QStringLiteral("¿Eliminar \"") + nombre + QStringLiteral("\"?");
    q.confirmLabel = QStringLiteral("Eliminar");
    q.maxWidth = 268;
    q.maxTextLines = 3;
    return q;
}

} // namespace

ServicioSheetAdjuntosTab *ServicioSheet::adjuntosTab() const
{
    return m_adjuntosTab;
}

// Records which service the list is wanted for before fetching; fetchAdjuntosList applies an
// answer only if that id still matches. Does nothing while the form has no service id.
QCoro::Task<void> ServicioSheet::refrescarListaAdjuntosDesdeApi()
{
    if (!m_form->idServicio())
        co_return;
    const qint64 id = *m_form->idServicio();
    m_adjuntosIdSolicitado = id;
    m_adjuntosCargaFallida = false;
    // The loading state appears only when there is nothing to show; a list with entries stays
    // visible during the refresh.
    if (!m_adjuntos || m_adjuntos->isEmpty()) {
        m_adjuntosCargando = true;
        rebuild();
    }
    co_await fetchAdjuntosList(id);
}

// Loads the list and settles the loading and failure flags. Errors end here as a log line and a
// flag, so callers never see them as exceptions.
QCoro::Task<void> ServicioSheet::fetchAdjuntosList(qint64 idServicio)
{
    // Each fetch takes the next number. If fetch 4 is waiting when fetch 5 starts, the answer to 4
    // finds 5 in the member and is dropped, even if it arrives last.
    const quint64 generacion = ++m_adjuntosFetchGeneracion;
    // Copy of the local change counter. If it is 2 here and an upload makes it 3 during the wait,
    // the answer predates that upload: the list is kept, but the loading flags are still cleared.
    const quint64 cambioLocal = m_adjuntosCambioLocal;
    const AliveGuard alive(this);
    ServiciosController *servicios = &m_servicios;
    try {
        QCoro::Task<QList<ServicioAdjunto>> listing = servicios->listAdjuntos(idServicio);
        const QList<ServicioAdjunto> lista = co_await std::move(listing);
        if (!alive)
            co_return;
        // A later fetch, another service or a change made here meanwhile wins over this answer.
        if (generacion != m_adjuntosFetchGeneracion)
            co_return;
        if (m_adjuntosIdSolicitado == idServicio && m_form->idServicio() == idServicio) {
            if (cambioLocal == m_adjuntosCambioLocal)
                m_adjuntos = lista;
            m_adjuntosCargando = false;
            m_adjuntosCargaFallida = false;
            rebuild();
        }
    } catch (...) {
        if (!alive)
            co_return;
        qDebug().noquote() << kAdjuntosTag << "list of" << idServicio << "failed:"
                           << describeException(std::current_exception());
        // Silent over a list already shown, which stays; without one the tab
        // says so rather than look like a service without attachments.
        if (generacion == m_adjuntosFetchGeneracion) {
            m_adjuntosCargando = false;
            // Failure is flagged only if no list was ever set; an empty list loaded earlier still
            // counts as loaded.
            m_adjuntosCargaFallida = !m_adjuntos;
            rebuild();
        }
    }
}

// Goes from picking through optional cropping to upload, and returns true only when the upload
// operation is done. Cancelling the picker or the crop dialog gives false without starting an
// operation.
QCoro::Task<bool> ServicioSheet::pickAndUpload()
{
    if (!m_form->idServicio() || m_form->guardando())
        co_return false;
    const qint64 id = *m_form->idServicio();
    const AliveGuard alive(this);
    // The callback holds a weak pointer, so a refusal reported after the sheet is destroyed is
    // ignored.
    QPointer<ServicioSheet> self(this);
    const std::function<void(const QString &)> onRefused = [self](const QString &text) {
        if (self)
            self->setError(text);
    };
    QCoro::Task<std::optional<LocalPickedFile>> picking = pickServicioDocumento(this, onRefused);
    const std::optional<LocalPickedFile> picked = co_await std::move(picking);
    if (!alive || !picked)
        co_return false;
    QByteArray bytes = picked->bytes;
    QString filename = picked->name;
    // The file name, not the content, decides whether the crop step is offered. Its result
    // replaces both bytes and name, since the two must stay matched for the upload.
    if (servicio_adjuntos::nombrePareceImagen(filename)) {
        QCoro::Task<std::optional<AdjuntoCropResult>> cropping = showAdjuntoImageCropOrUpload(this, bytes, filename);
        const std::optional<AdjuntoCropResult> crop = co_await std::move(cropping);
        if (!alive || !crop)
            co_return false;
        bytes = crop->bytes;
        filename = crop->filename;
    }
    // The crop dialog may have let another operation start.
    if (m_form->guardando() || m_form->idServicio() != id)
        co_return false;
    // Clears the message of an earlier attempt, so m_error afterwards speaks only of this one.
    m_error.reset();
    const OperationOptions options = opcionesFlujo([this](const QString &text) { m_error = text; });
    std::function<QCoro::Task<void>()> work = [this, id, bytes, filename] { return subirAdjunto(id, bytes, filename); };
    QCoro::Task<OperationOutcome<void>> running = runOperation<void>(alive, options, work);
    const OperationOutcome<void> outcome = co_await std::move(running);
    co_return outcome.done();
}

// The parameters are taken by value so that the coroutine frame owns them across its suspensions.
// Exceptions are left to runOperation in pickAndUpload.
QCoro::Task<void> ServicioSheet::subirAdjunto(qint64 id, QByteArray bytes, QString filename)
{
    const AliveGuard alive(this);
    ServiciosController *servicios = &m_servicios;
    QCoro::Task<servicio_adjuntos::AdjuntoSubida> preparing =
        servicio_adjuntos::prepararBytesSubidaAdjunto(bytes, filename);
    const servicio_adjuntos::AdjuntoSubida subida = co_await std::move(preparing);
    if (!alive)
        co_return;
    QCoro::Task<QJsonObject> uploading = servicios->uploadAdjunto(subida.bytes, subida.filename, id, subida.mimeType);
    const QJsonObject respuesta = co_await std::move(uploading);
    if (!alive)
        co_return;
    // Passes on the prepared bytes that were sent, not the picked ones, so the caches match the
    // upload.
    aplicarAdjuntoTrasSubida(subida.bytes, respuesta);
    MirethFeedback::success(QStringLiteral("Adjunto guardado"));
}

// Turns the upload answer into a list entry without another listing. If the answer cannot be
// parsed, the file has still been uploaded, so the list is fetched again instead of reporting an
// error.
void ServicioSheet::aplicarAdjuntoTrasSubida(const QByteArray &bytes, const QJsonObject &respuesta)
{
    if (!m_form->idServicio())
        return;
    const qint64 id = *m_form->idServicio();
    std::optional<ServicioAdjunto> nuevo;
    try {
        nuevo = ServicioAdjunto::fromUploadResponse(respuesta);
    } catch (...) {
        qDebug().noquote() << kAdjuntosTag << "upload answer without its ids:"
                           << describeException(std::current_exception());
    }
    if (!nuevo) {
        startDetached(refrescarListaAdjuntosDesdeApi(), kAdjuntosTag);
        return;
    }
    // Both caches are keyed by service id and file id, the same pair quitarAdjunto uses to drop
    // them.
    m_servicios.seedAdjuntoDownloadCache(id, nuevo->idArchivo, bytes);
    seedAdjuntoThumbnailCache(id, nuevo->idArchivo, bytes, nuevo->mimeType);
    QList<ServicioAdjunto> lista = m_adjuntos.value_or(QList<ServicioAdjunto>());
    lista.append(*nuevo);
    m_adjuntos = lista;
    ++m_adjuntosCambioLocal;
    m_adjuntosCargando = false;
    m_adjuntosCargaFallida = false;
    rebuild();
}

// Shows the new order first, then sends it, and goes back if the operation fails. Both indexes are
// positions in the list filtered by visibles, not in the full one.
QCoro::Task<void> ServicioSheet::reordenarAdjunto(int oldIndex, int newIndex)
{
    if (!m_form->idServicio() || !m_adjuntos)
        co_return;
    const qint64 id = *m_form->idServicio();
    const QList<ServicioAdjunto> antes = *m_adjuntos;
    QList<ServicioAdjunto> lista = servicio_adjuntos::visibles(antes, m_modoOperador);
    if (oldIndex < 0 || oldIndex >= lista.size() || newIndex < 0 || newIndex >= lista.size() || oldIndex == newIndex)
        co_return;
    // The new index is the final position: moving 0 to 2 in A, B, C gives B, C, A.
    lista.move(oldIndex, newIndex);
    m_adjuntos = lista;
    ++m_adjuntosCambioLocal;
    rebuild();
    QList<qint64> ids;
    for (const ServicioAdjunto &a : std::as_const(lista))
        ids.append(a.idVinculo);
    const AliveGuard alive(this);
    ServiciosController *servicios = &m_servicios;
    // Not busy: the list shows the new order at once.
    OperationOptions options = opcionesAviso(QStringLiteral("Error al guardar orden: "));
    options.busy = {};
    std::function<QCoro::Task<void>()> work = [servicios, id, ids] { return servicios->reordenarAdjuntos(id, ids); };
    QCoro::Task<OperationOutcome<void>> sending = runOperation<void>(alive, options, work);
    const OperationOutcome<void> outcome = co_await std::move(sending);
    if (outcome.done())
        MirethFeedback::success(QStringLiteral("Orden guardado"));
    // After a switch to another service, m_adjuntos no longer belongs to this request, so nothing
    // is rolled back.
    if (!outcome.failed() || m_form->idServicio() != id)
        co_return;
    // The service keeps its old order: show that one, never the refused one.
    if (m_adjuntos == lista) {
        m_adjuntos = antes;
        ++m_adjuntosCambioLocal;
        rebuild();
    } else {
        // Something else changed the list meanwhile: ask the service for its order.
        startDetached(refrescarListaAdjuntosDesdeApi(), kAdjuntosTag);
    }
}

// Asks for confirmation, then runs quitarAdjunto as an operation. The entry is held by value
// because the list may be replaced while the dialog is open.
QCoro::Task<void> ServicioSheet::eliminarAdjunto(ServicioAdjunto adjunto)
{
    if (!m_form->idServicio() || m_form->guardando())
        co_return;
    const qint64 id = *m_form->idServicio();
    const AliveGuard alive(this);
    const QString nombre = adjunto.nombreOriginal.value_or(adjunto.tipoDoc);
    QCoro::Task<bool> asking = glassPanelPreguntar(this, preguntaEliminarAdjunto(nombre));
    const bool si = co_await std::move(asking);
    // The conditions are tested again because a save may have begun, or the service changed, while
    // the question was open.
    if (!alive || !si || m_form->guardando() || m_form->idServicio() != id)
        co_return;
    const OperationOptions options = opcionesAviso(QStringLiteral("Error al eliminar: "));
    std::function<QCoro::Task<void>()> work = [this, id, adjunto] { return quitarAdjunto(id, adjunto); };
    QCoro::Task<OperationOutcome<void>> running = runOperation<void>(alive, options, work);
    co_await std::move(running);
}

// Deletes on the service first; if that throws, the caches and the list stay untouched and the
// error reaches the operation in eliminarAdjunto.
QCoro::Task<void> ServicioSheet::quitarAdjunto(qint64 id, ServicioAdjunto adjunto)
{
    const AliveGuard alive(this);
    QCoro::Task<void> deleting = m_servicios.eliminarAdjunto(id, adjunto.idVinculo);
    co_await std::move(deleting);
    if (!alive)
        co_return;
    dropServicioAdjuntoThumb(id, adjunto.idArchivo);
    m_servicios.invalidarDownloadCache(id, adjunto.idArchivo);
    if (m_adjuntos) {
        QList<ServicioAdjunto> lista = *m_adjuntos;
        // Matches by link id against the current list, so changes made during the wait are kept
        // and an entry already gone does no harm.
        lista.removeIf([&adjunto](const ServicioAdjunto &a) { return a.idVinculo == adjunto.idVinculo; });
        m_adjuntos = lista;
        ++m_adjuntosCambioLocal;
    }
}

// Downloads the file and shows it as a PDF or, failing that, as an image. A missing or empty
// download ends quietly without a dialog.
QCoro::Task<void> ServicioSheet::abrirAdjuntoPreview(ServicioAdjunto adjunto)
{
    if (!m_form->idServicio())
        co_return;
    const qint64 id = *m_form->idServicio();
    const AliveGuard alive(this);
    ServiciosController *servicios = &m_servicios;
    OperationOptions options = opcionesAviso(QStringLiteral("No se pudo abrir el adjunto: "));
    options.busy = {};
    std::function<QCoro::Task<std::optional<QByteArray>>()> work = [servicios, id, idArchivo = adjunto.idArchivo] {
        return servicios->downloadAdjunto(id, idArchivo);
    };
    QCoro::Task<OperationOutcome<std::optional<QByteArray>>> downloading =
        runOperation<std::optional<QByteArray>>(alive, options, work);
    const OperationOutcome<std::optional<QByteArray>> outcome = co_await std::move(downloading);
    // The value is read only after a completed outcome; it is itself optional, hence the second
    // check below.
    if (!outcome.done())
        co_return;
    const std::optional<QByteArray> &bytes = *outcome.value;
    if (!bytes || bytes->isEmpty())
        co_return;
    if (servicio_adjuntos::bytesSonPdf(*bytes, adjunto.mimeType)) {
        PdfPreviewConfig config;
        config.bytes = bytesParaPdfEngine(*bytes);
        ModalPanelRoute *route = PdfPreviewDialog::open(this, std::move(config));
        // Waits for the dialog to finish, so the task lasts as long as the preview, as in the
        // image branch.
        co_await awaitDialogFinished(route);
        co_return;
    }
    co_await showImagePreview(this, *bytes);
}
