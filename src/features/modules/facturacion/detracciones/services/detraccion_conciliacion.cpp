/*
 * Uploads a batch of files one at a time, folding the answers into one tally, and separately turns
 * an empty download into an error. Each file handled adds to subidos or to fallidos, while a
 * cancellation ends the whole run without a result.
 */
#include "features/modules/facturacion/detracciones/services/detraccion_conciliacion.h"

#include "core/async/async.h"
#include "core/errors/app_exception.h"

QCoro::Task<DetraccionConciliacionCorrida>
conciliarDetraccionArchivos(QList<PlatformFile> archivos, DetraccionConciliarSubida subir,
                            std::chrono::milliseconds limite)
{
    DetraccionConciliacionCorrida corrida;
    corrida.elegidos = archivos.size();
    for (const PlatformFile &archivo : archivos) {
        const std::optional<QByteArray> bytes = co_await readPlatformFileBytes(archivo);
        if (!bytes || bytes->isEmpty()) {
            corrida.fallidos << archivo.name;
            continue;
        }
        const QString nombre = archivo.name;
        // The named locals live in the coroutine frame, so the references captured by the lambda
        // below hold while this loop waits.
        const QByteArray contenido = *bytes;
        const auto subida = [&subir, &contenido, &nombre] { return subir(contenido, nombre); };
        const QString demora = QStringLiteral("La conciliación del archivo se demoró demasiado (timeout).");
        try {
            const QJsonObject respuesta = co_await withTimeout(subida, limite, demora);
            // Parsing inside the try makes an unreadable answer a failed file; it throws before
            // total or subidos changes.
            corrida.total = corrida.total.fusionar(DetraccionConciliarResultado::fromJson(respuesta));
            ++corrida.subidos;
        } catch (const CancelledException &) {
            // Without this rethrow the catch-all below would record a cancellation as a failed
            // file and start the next upload.
            throw;
        } catch (...) {
            corrida.fallidos << archivo.name;
        }
    }
    co_return corrida;
}

QCoro::Task<QByteArray> cargarConstanciaDetraccion(DetraccionConstanciaDescarga descargar)
{
    const std::optional<QByteArray> bytes = co_await descargar();
    if (!bytes || bytes->isEmpty())
        throw AppException(kConstanciaNoDescargada);
    const QByteArray pdf = *bytes;
    co_return pdf;
}
