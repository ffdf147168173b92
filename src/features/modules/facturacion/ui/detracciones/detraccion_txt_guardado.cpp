/*
 * Asks the user for a path and writes the TXT bytes there, answering true only when the write
 * reports a non-empty final path.
 */
#include "features/modules/facturacion/ui/detracciones/detraccion_txt_guardado.h"

#include "core/io/save_file.h"
#include "core/ui/save_file_dialog.h"
#include "features/modules/facturacion/detracciones/domain/detraccion_operaciones_reglas.h"

#include <QStringList>

namespace {

QStringList soloTxt()
{
    return {QStringLiteral("txt")};
}

} // namespace

QCoro::Task<bool> guardarTxtDetraccion(QWidget *context, QByteArray bytes, QString titulo, QString nombre)
{
    // The name comes from the service: never a path of its own.
    const QString sugerido =
        detraccion_operaciones::nombreTxt(safeFileBaseName(nombre, QStringLiteral("detracciones.txt")));
    const QStringList extensiones = soloTxt();
    const std::optional<QString> ruta = co_await pickSaveFilePath(context, titulo, sugerido, extensiones);
    // A blank path counts as a cancelled dialog, and nothing is written.
    if (!ruta || ruta->trimmed().isEmpty())
        co_return false;
    // The chosen path is not taken as proof of saving: a missing or empty final path gives false.
    const std::optional<QString> final = co_await persistSaveFileBytes(bytes, sugerido, *ruta);
    co_return final && !final->isEmpty();
}
