/*
 * Runs the upload of a voucher's attachment and the read-only view of a stored voucher. An upload
 * settles the thumbnail and file type, sends the bytes, and changes the sheet's attachment fields
 * only after the service has answered with a file id. The read-only view starts from the listing's
 * row, merges in the service's copy when it can be read, and fills the form from the result. Both
 * suspend while they wait, so they test the alive guard before they touch members again.
 */
#include "features/modules/comprobantes/forms/nuevo_comprobante_sheet_state.h"

#include "core/api/api_client.h"
#include "core/api/operation.h"
#include "core/api/write_outcome.h"
#include "core/async/alive_guard.h"
#include "core/io/local_document.h"
#include "features/modules/comprobantes/api/comprobantes_api.h"
#include "features/modules/comprobantes/controllers/comprobantes_listado_model.h"
#include "features/modules/comprobantes/domain/comprobante_json_lectura.h"
#include "features/modules/comprobantes/domain/comprobante_row_parsing.h"

// ---- the attachment ----

void NuevoComprobanteSheetState::setArchivoBytes(QByteArray bytes)
{
    // Equal bytes return early, so listeners get no signal when nothing changed.
    if (bytes == m_archivoBytes)
        return;
    m_archivoBytes = std::move(bytes);
    emit changed();
}

std::optional<QString> NuevoComprobanteSheetState::mimeTypeParaAdjuntoComprobante(const QString &nombre)
{
    return documentMimeTypeOf(nombre);
}

namespace {

// Gathers the result apart from the sheet, so a failed upload leaves the earlier attachment's
// fields as they were.
struct AdjuntoSubido
{
    qint64 idArchivo = 0;
    QString nombre;
    QByteArray miniatura;
};

// The upload and what it answered; an answer without the file id it promises
// is no answer (the draft refers only to an id the service gave).
QCoro::Task<AdjuntoSubido> subirAdjunto(ComprobantesApi *api, QByteArray bytes, QString nombre,
                                        std::optional<QString> mime, std::optional<QByteArray> miniatura,
                                        NuevoComprobanteSheetState::MiniaturaAdjunto hacerMiniatura)
{
    AdjuntoSubido r;
    // A non-empty thumbnail from the caller wins over making one; with neither, it stays empty.
    // This must come before the upload, which moves the bytes away.
    if (miniatura && !miniatura->isEmpty()) {
        r.miniatura = *miniatura;
    } else if (hacerMiniatura) {
        QCoro::Task<std::optional<QByteArray>> haciendo = hacerMiniatura(bytes);
        r.miniatura = (co_await std::move(haciendo)).value_or(QByteArray());
    }
    // The caller's type wins; otherwise it is derived from the file name, which may still give
    // none.
    const std::optional<QString> tipo = mime ? mime : NuevoComprobanteSheetState::mimeTypeParaAdjuntoComprobante(nombre);
    QCoro::Task<QJsonObject> subida = api->uploadAdjunto(std::move(bytes), nombre, tipo);
    const QJsonObject respuesta = co_await std::move(subida);
    const std::optional<qint64> id = comprobante_json::entero(respuesta.value(QStringLiteral("id_archivo")));
    // An id below 1 is refused like a missing one. The exception ends the operation as a failure,
    // and textoFalloSubida words it for the user.
    if (!id || *id < 1)
        throw DecodeException(QStringLiteral("La respuesta del servidor al subir el archivo no trae su identificador."));
    r.idArchivo = *id;
    // The service's name for the file is preferred; a blank one keeps the name that was passed in.
    const QString original = comprobante_json::texto(respuesta.value(QStringLiteral("nombre_original"))).trimmed();
    r.nombre = original.isEmpty() ? nombre : original;
    co_return r;
}

QString textoFalloSubida(const std::exception_ptr &e)
{
    QString texto = QStringLiteral("Error subiendo adjunto: ") + operationFailureText(e);
    if (writeOutcome(e) == WriteOutcome::unknown) {
        // The file may be at the service, unreferenced: nothing points to it
        // until a new pick gives an id.
        texto += QStringLiteral(" No se sabe si el archivo llegó al servicio; el comprobante no lo usa. "
                                "Adjúntalo de nuevo.");
    }
    return texto;
}

} // namespace

// Returns a text only when the upload failed. No value covers success, but also a call turned away
// at the start and a stopped operation, so callers must not take it as proof of a new attachment.
QCoro::Task<std::optional<QString>> NuevoComprobanteSheetState::uploadAdjuntoDesdeBytes(
    QByteArray bytes, QString nombre, std::optional<QString> mimeType, std::optional<QByteArray> miniatura,
    MiniaturaAdjunto hacerMiniatura)
{
    // One upload at a time: the busy callback below sets this flag for the length of the
    // operation.
    if (m_subiendoAdjunto || !m_deps.api)
        co_return std::nullopt;
    const AliveGuard alive(this);
    OperationOptions o;
    o.busy = [this](bool on) {
        m_subiendoAdjunto = on;
        emit changed();
    };
    o.words = [](const std::exception_ptr &e) { return textoFalloSubida(e); };
    ComprobantesApi *api = m_deps.api;
    // Captures copies and the api pointer, not the sheet. subirAdjunto also takes its arguments by
    // value, so its coroutine keeps its own data across the waits.
    const std::function<QCoro::Task<AdjuntoSubido>()> trabajo = [api, bytes, nombre, mimeType, miniatura,
                                                                 hacerMiniatura] {
        return subirAdjunto(api, bytes, nombre, mimeType, miniatura, hacerMiniatura);
    };
    const OperationOutcome<AdjuntoSubido> r = co_await runOperation<AdjuntoSubido>(alive, std::move(o), trabajo);
    // The sheet may have been destroyed during the wait, so the guard is tested before any member
    // is used.
    if (!alive || r.stopped())
        co_return std::nullopt;
    if (r.failed()) {
        const QString error = r.error;
        co_return error;
    }
    m_idArchivo = r.value->idArchivo;
    m_nombreArchivo = r.value->nombre;
    // After an upload this holds the thumbnail, empty if there was none, and not the bytes that
    // were sent.
    m_archivoBytes = r.value->miniatura;
    marcarSucio();
    suprimirSugerenciasDescripcion();
    co_return std::nullopt;
}

void NuevoComprobanteSheetState::quitarAdjunto()
{
    marcarSucio();
    limpiarParteGeneral();
}

// ---- the read-only consultation ----

std::optional<QJsonObject> NuevoComprobanteSheetState::comprobanteMapActivo() const
{
    // The voucher loaded last wins over the row the sheet was opened with; the result is empty
    // when there is neither.
    return m_comprobanteCargado ? m_comprobanteCargado : m_entrada.comprobanteInicial;
}

QList<qint64> NuevoComprobanteSheetState::idsArchivoAdjuntoCandidatos(const QJsonObject &comprobante) const
{
    return idsArchivoAdjuntoCandidatosDesdeComprobante(comprobante, m_entrada.comprobantes);
}

QList<qint64> NuevoComprobanteSheetState::idsAdjuntoComprobanteActivos() const
{
    const std::optional<QJsonObject> activo = comprobanteMapActivo();
    return activo ? idsArchivoAdjuntoCandidatos(*activo) : QList<qint64>();
}

bool NuevoComprobanteSheetState::tieneAdjuntoComprobanteAbierto() const
{
    // One candidate file id or a name that is not blank is enough.
    return !idsAdjuntoComprobanteActivos().isEmpty() || !m_nombreArchivo.value_or(QString()).trimmed().isEmpty();
}

QCoro::Task<void> NuevoComprobanteSheetState::cargarConsultaSoloLectura()
{
    if (!m_entrada.comprobanteInicial)
        co_return;
    const AliveGuard alive(this);
    setLoading(true);
    // cargarGastosYPagos returns at once for a read-only voucher, so the opening rows serve as the
    // expense list here.
    m_gastos = m_entrada.gastosIniciales;
    QJsonObject fila = *m_entrada.comprobanteInicial;
    const std::optional<qint64> id = comprobante_json::entero(fila.value(QStringLiteral("id_comprobante")));
    // Without a voucher id or an api, the listing's row is shown as it is.
    if (id && m_deps.api) {
        ComprobantesApi *api = m_deps.api;
        const qint64 idComprobante = *id;
        const std::function<QCoro::Task<QJsonObject>()> leer = [api, idComprobante] {
            return api->obtener(idComprobante);
        };
        OperationOptions o;
        // A failed read leaves the listing's row in view, silently.
        o.words = [](const std::exception_ptr &) { return QString(); };
        const OperationOutcome<QJsonObject> r = co_await runOperation<QJsonObject>(alive, std::move(o), leer);
        if (!alive || r.stopped())
            co_return;
        if (r.done()) {
            QList<QJsonObject> delListado;
            delListado.append(fila);
            QList<QJsonObject> delServicio;
            delServicio.append(*r.value);
            const QList<QJsonObject> unidos = mergeComprobantesPorIdPreferirSegundoCanonico(delListado, delServicio);
            if (!unidos.isEmpty())
                fila = unidos.first();
        }
    }
    // Must run before the steps below, which correct its result: it adds an initial line when
    // there are none, and it looks for the attachment among linked vouchers too.
    aplicarBorradorCargado(fila);
    // Nothing to edit here: a voucher without lines shows none.
    if (comprobante_json::mapas(fila.value(QStringLiteral("items"))).isEmpty())
        m_detalle.clear();
    // Replaces the file chosen among the linked vouchers with the one this row itself names, or
    // with none.
    m_idArchivo = idArchivoDesdeComprobanteMapCanonico(fila);
    m_nombreArchivo = nombreAdjuntoDesdeComprobante(fila);
    setLoading(false);
    emit changed();
}
