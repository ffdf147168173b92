#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <optional>

// What a picked file is to the collection voucher: a PDF (bytesLookLikePdf:
// "%PDF" anywhere in the buffer), whatever its name;
// an image (by name, extension or content) that becomes an A4 PDF; or
// neither, told apart by size so an empty file gets its own warning.
enum class CobroVoucherClase { pdf, imagen, vacio, noAdmitido };

struct CobroVoucherArchivo
{
    CobroVoucherClase clase = CobroVoucherClase::noAdmitido;
    // The name the PDF is uploaded under (a PDF keeps a ".pdf" name).
    QString nombre;
};

namespace cobro_voucher {

inline const QString kSinIdentificador = QStringLiteral(
    "El servidor no devolvió el identificador del voucher; no se puede registrar el cobro con comprobante.");
inline const QString kVacio = QStringLiteral("El archivo parece estar vacío.");
inline const QString kNoAdmitido = QStringLiteral("Selecciona un PDF o una imagen (JPG, PNG o WebP).");

// The picture signatures, only from twelve bytes on.
bool bytesLookLikeRasterImage(const QByteArray &bytes);
bool filenameLooksLikeImage(const QString &name);
bool extensionLooksLikeImage(const std::optional<QString> &extension);
// "voucher_" + whole milliseconds since 1970 (UTC) + ".pdf".
QString nombreGenerado(const QDateTime &ahora);
CobroVoucherArchivo clasificar(const QByteArray &bytes, const QString &nombre, const QDateTime &ahora);

} // namespace cobro_voucher
