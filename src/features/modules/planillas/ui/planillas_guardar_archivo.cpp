/*
 * Asks for a destination, writes the bytes there and reports the outcome with a toast. The screen
 * may close during either wait, so it is watched through a QPointer and checked after each one
 * before a toast is shown.
 */
#include "features/modules/planillas/ui/planillas_guardar_archivo.h"

#include "core/errors/app_exception.h"
#include "core/io/save_file.h"
#include "core/ui/mireth_feedback.h"
#include "core/ui/save_file_dialog.h"

#include <QPointer>
#include <QRegularExpression>
#include <QWidget>

QString extensionArchivoPlanillas(const QString &nombreSugerido)
{
    // A name ending in "." gives an empty extension.
    const qsizetype punto = nombreSugerido.lastIndexOf(QLatin1Char('.'));
    if (punto < 0)
        return QStringLiteral("bin");
    return nombreSugerido.mid(punto + 1).toLower();
}

QCoro::Task<bool> guardarArchivoPlanillas(QWidget *screen, QByteArray bytes, QString titulo, QString nombreSugerido)
{
    QPointer<QWidget> shown(screen);
    const QString nombre = safeFileBaseName(nombreSugerido);
    QStringList extensiones;
    extensiones.append(extensionArchivoPlanillas(nombre));
    QCoro::Task<std::optional<QString>> eligiendo = pickSaveFilePath(screen, titulo, nombre, extensiones);
    const std::optional<QString> ruta = co_await std::move(eligiendo);
    if (!shown)
        co_return false;
    // A missing path and an empty one both count as no choice.
    if (!ruta || ruta->isEmpty()) {
        MirethFeedback::warning(QStringLiteral("No se eligió ubicación para guardar"));
        co_return false;
    }
    std::exception_ptr failure;
    std::optional<QString> guardado;
    try {
        QCoro::Task<std::optional<QString>> escribiendo = persistSaveFileBytes(std::move(bytes), nombre, *ruta);
        guardado = co_await std::move(escribiendo);
    } catch (const CancelledException &) {
        // Cancellation goes on to the caller instead of becoming an error toast.
        throw;
    } catch (...) {
        failure = std::current_exception();
    }
    // Without the screen a failed write ends quietly as false, while a finished one still returns
    // true.
    if (!shown)
        co_return guardado.has_value();
    if (failure) {
        static const QRegularExpression prefijo(QStringLiteral("^Exception:\\s*"));
        MirethFeedback::error(describeException(failure).remove(prefijo));
        co_return false;
    }
    if (guardado)
        MirethFeedback::success(QStringLiteral("Archivo guardado"));
    co_return guardado.has_value();
}
