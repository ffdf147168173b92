/*
 * Saves a ZIP's bytes by settling the folder first, then the file name, then awaiting the write,
 * and folds a failed write into an empty result.
 */
#include "features/modules/contabilidad/utils/sire_zip_guardado.h"

#include "core/errors/app_exception.h"
#include "core/io/save_file.h"

#include <QDir>
#include <QStandardPaths>

QCoro::Task<std::optional<QString>> saveZipBytes(QByteArray bytes, QString nombreSugerido, QString carpeta)
{
    if (carpeta.isEmpty())
        carpeta = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (carpeta.isEmpty() || !QDir(carpeta).exists())
        co_return std::nullopt;
    QString nombre = safeFileBaseName(nombreSugerido, QStringLiteral("sire"));
    if (!nombre.endsWith(QLatin1String(".zip")))
        nombre += QStringLiteral(".zip");
    const QString ruta = QDir(carpeta).filePath(nombre);
    try {
        co_await writeBytesToPath(ruta, std::move(bytes));
    } catch (const CancelledException &) {
        // A cancellation has to reach the awaiting task; the handler below would pass it off as a
        // failed write.
        throw;
    } catch (...) {
        // The caller offers no further place: no path is the answer.
        co_return std::nullopt;
    }
    co_return ruta;
}
