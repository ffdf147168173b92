/*
 * Takes one file from the user and hands it to the sheet state for upload. pickFile is the entry:
 * it refuses to overlap another pick or upload, raises the busy flag and runs elegir. elegir
 * awaits elegirArchivo for the dialog and the read, then splits. A PDF is uploaded with its own
 * bytes and name, while a picture is decoded, cropped and turned into a PDF first. Each co_await
 * may outlive the object, so an AliveGuard is tested afterwards before members or messages are
 * touched.
 */
#include "features/modules/comprobantes/ui/nuevo_comprobante_adjunto_flujo.h"

#include "core/async/alive_guard.h"
#include "core/async/worker.h"
#include "core/io/local_document.h"
#include "core/time/clock.h"
#include "core/ui/local_document_picker.h"
#include "core/ui/mireth_feedback.h"
#include "features/finance/ui/finanzas_documentos_hub.h"
#include "features/general/media/ui/adjunto_image_crop_dialog.h"
#include "features/general/media/ui/media_image.h"
#include "features/general/media/ui/ticket_image_a4_pdf.h"
#include "features/modules/comprobantes/forms/nuevo_comprobante_sheet_state.h"

#include <QBuffer>
#include <QFileInfo>
#include <QImage>
#include <QPointer>
#include <QWidget>

namespace {

// Either sign is enough. A picture with an odd name is still caught by its bytes, and a file
// merely named .jpg also takes the picture path, where imagenAcotada refuses it if it cannot be
// decoded.
bool esImagen(const LocalPickedFile &f)
{
    static const QStringList extensiones{QStringLiteral("jpg"), QStringLiteral("jpeg"), QStringLiteral("png"),
                                         QStringLiteral("webp")};
    return extensiones.contains(documentExtensionOf(f.name)) || isImageBytes(f.bytes);
}

// What the file weighs before anything reads it whole.
qint64 tamanoDe(const PlatformFile &f)
{
    // Bytes already in memory win over the path. With neither the answer is 0, which passes the
    // first ceiling check, so elegir measures the bytes again after the read.
    if (f.bytes)
        return f.bytes->size();
    return f.path.isEmpty() ? 0 : QFileInfo(f.path).size();
}

QString textoTecho()
{
    // Integer division gives whole megabytes, so a ceiling of 10485760 bytes would read as 10.
    return QStringLiteral("El archivo pesa más de %1 MB. Elige uno más liviano.")
        .arg(NuevoComprobanteSheetState::kTechoBytesAdjunto / (1024 * 1024));
}

// The picture upright and no larger than the media cap, as PNG; none when the
// bytes are no picture or declare more pixels than the ceiling.
std::optional<QByteArray> imagenAcotada(const QByteArray &bytes)
{
    std::optional<DecodedPicture> p;
    // A decoder exception counts as "no picture", the same as an empty result, so the caller has
    // one failure to report.
    try {
        p = decodeCappedUprightPicture(bytes);
    } catch (const std::exception &) {
        return std::nullopt;
    }
    if (!p || p->image.isNull())
        return std::nullopt;
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    if (!p->image.save(&buffer, "PNG"))
        return std::nullopt;
    return png;
}

// The file dialog and the read: a file over the ceiling is refused before
// its bytes are read.
QCoro::Task<void> elegirArchivo(QPointer<QWidget> contexto, std::optional<LocalPickedFile> *out, AliveGuard alive)
{
    const std::optional<PlatformFile> archivo = chooseLocalFile(contexto, localDocumentDialogFilter(true, true));
    // A cancelled dialog leaves *out empty, which elegir takes as the quiet end of the pick.
    if (!archivo || !alive)
        co_return;
    if (tamanoDe(*archivo) > NuevoComprobanteSheetState::kTechoBytesAdjunto) {
        MirethFeedback::error(textoTecho());
        co_return;
    }
    const std::function<void(const QString &)> alFallar = [alive](const QString &m) {
        if (alive)
            MirethFeedback::error(m);
    };
    QCoro::Task<std::optional<LocalPickedFile>> leyendo = loadPickedDocument(*archivo, true, true, alFallar);
    std::optional<LocalPickedFile> leido = co_await std::move(leyendo);
    // out points at a local of elegir, which stays suspended while it waits for this task.
    if (alive)
        *out = std::move(leido);
}

} // namespace

NuevoComprobanteAdjuntoFlujo::NuevoComprobanteAdjuntoFlujo(NuevoComprobanteSheetState &state, QWidget *contexto)
    : QObject(contexto), m_state(state), m_contexto(contexto)
{
}

void NuevoComprobanteAdjuntoFlujo::setOcupado(bool on)
{
    // Listeners hear changed() only when the flag really flips.
    if (m_ocupado == on)
        return;
    m_ocupado = on;
    emit changed();
}

QCoro::Task<void> NuevoComprobanteAdjuntoFlujo::pickFile()
{
    // The outcome of the running pick or upload comes first.
    if (m_ocupado || m_state.subiendoAdjunto())
        co_return;
    // Taken before the first suspension, since the sheet may be closed while the dialog or the
    // upload is still running.
    const AliveGuard alive(this);
    setOcupado(true);
    try {
        co_await elegir();
    } catch (...) {
        // The flag must drop on failure too. Left up, it would make the next pickFile return at
        // once. The exception then goes on to the caller.
        if (alive)
            setOcupado(false);
        throw;
    }
    if (alive)
        setOcupado(false);
}

QCoro::Task<void> NuevoComprobanteAdjuntoFlujo::elegir()
{
    const AliveGuard alive(this);
    std::optional<LocalPickedFile> elegido;
    const QPointer<QWidget> contexto(m_contexto);
    // The lambda is no coroutine itself. It calls elegirArchivo, whose parameters are copied into
    // that task's own frame, so the running task does not depend on the lambda's captures.
    const std::function<QCoro::Task<void>()> dialogo = [contexto, out = &elegido, alive] {
        return elegirArchivo(contexto, out, alive);
    };
    if (m_suspender) {
        QCoro::Task<void> suspendido = m_suspender(dialogo);
        co_await std::move(suspendido);
    } else {
        co_await dialogo();
    }
    if (!alive || !elegido)
        co_return;
    // A file the picker read in full may still be over the ceiling.
    if (elegido->bytes.size() > NuevoComprobanteSheetState::kTechoBytesAdjunto) {
        MirethFeedback::error(textoTecho());
        co_return;
    }
    // Only the PDF branch passes this thumbnail maker. The picture branch hands over the cropped
    // image instead.
    const NuevoComprobanteSheetState::MiniaturaAdjunto miniatura = [](QByteArray bytes) {
        return finanzasArchivoBytesToThumbPng(std::move(bytes));
    };
    if (!esImagen(*elegido)) {
        // Tested before the PDF signature, so a file of 40 bytes is reported as empty and not as
        // an invalid PDF.
        if (elegido->bytes.size() < 100) {
            MirethFeedback::warning(QStringLiteral("El archivo parece estar vacío."));
            co_return;
        }
        if (!looksPdfBytes(elegido->bytes)) {
            MirethFeedback::warning(QStringLiteral("El archivo no parece ser un PDF válido."));
            co_return;
        }
        QCoro::Task<std::optional<QString>> subida =
            m_state.uploadAdjuntoDesdeBytes(elegido->bytes, elegido->name, std::nullopt, std::nullopt, miniatura);
        const std::optional<QString> error = co_await std::move(subida);
        if (alive && error)
            MirethFeedback::error(*error);
        co_return;
    }
    // The picture is read within the pixel ceiling before any dialog shows it.
    const QByteArray original = elegido->bytes;
    // The bytes are captured by value, so the job has its own hold on them whatever happens to
    // this object.
    const auto leer = [original] { return imagenAcotada(original); };
    QCoro::Task<std::optional<QByteArray>> leyendo = worker::run(leer);
    const std::optional<QByteArray> acotada = co_await std::move(leyendo);
    if (!alive)
        co_return;
    if (!acotada) {
        MirethFeedback::error(QStringLiteral("No se pudo leer la imagen, o es demasiado grande para procesarla."));
        co_return;
    }
    // This object is a child of the widget given as contexto and is deleted with it, so the alive
    // test above also covers m_contexto here.
    QCoro::Task<std::optional<AdjuntoCropResult>> recorte =
        showAdjuntoImageCropOrUpload(m_contexto, *acotada, elegido->name, opcionesRecorteComprobante());
    const std::optional<AdjuntoCropResult> recortada = co_await std::move(recorte);
    // Leaving the crop dialog without a result ends the pick with no message and no upload.
    if (!alive || !recortada || recortada->bytes.isEmpty())
        co_return;
    // Needed twice: as the source of the PDF and, further down, beside it in the upload call.
    const QByteArray imagen = recortada->bytes;
    QCoro::Task<QByteArray> convirtiendo = imageToA4Pdf(imagen);
    QByteArray pdf;
    try {
        pdf = co_await std::move(convirtiendo);
    } catch (const std::exception &) {
        if (alive)
            MirethFeedback::error(QStringLiteral("No se pudo convertir la imagen en PDF."));
        co_return;
    }
    if (!alive)
        co_return;
    // The picked name no longer fits, as the content is now a PDF. The clock's milliseconds give a
    // new one, such as comprobante_1700000000000.pdf.
    const QString nombre =
        QStringLiteral("comprobante_%1.pdf").arg(appClock().nowUtc().toMSecsSinceEpoch());
    QCoro::Task<std::optional<QString>> subida =
        m_state.uploadAdjuntoDesdeBytes(pdf, nombre, QStringLiteral("application/pdf"), imagen);
    const std::optional<QString> error = co_await std::move(subida);
    if (alive && error)
        MirethFeedback::error(*error);
}
