/*
 * Decides what a picked file is to a voucher. The PDF content is tested first, then the image
 * hints, and only a file that fails them all is judged by its size.
 */
#include "features/modules/finanzas/forms/cobro_voucher_archivo.h"

#include "core/io/local_document.h"
#include "features/general/media/pdf_bytes.h"

#include <QStringList>

namespace cobro_voucher {

namespace {

const QStringList &extensionesImagen()
{
    static const QStringList e{QStringLiteral("jpg"), QStringLiteral("jpeg"), QStringLiteral("png"),
                               QStringLiteral("webp")};
    return e;
}

// Under this size a file that is neither kind is called empty.
constexpr qsizetype kMinimoNoVacio = 100;

} // namespace

// A WebP signature alone takes twelve bytes: "RIFF", a size and "WEBP".
bool bytesLookLikeRasterImage(const QByteArray &bytes)
{
    return bytes.size() >= 12 && isImageBytes(bytes);
}

bool filenameLooksLikeImage(const QString &name)
{
    const QString n = name.trimmed().toLower();
    for (const QString &e : extensionesImagen())
        if (n.endsWith(QLatin1Char('.') + e))
            return true;
    return false;
}

// Takes the extension with or without its dot, so ".PNG" and "png" are equal.
bool extensionLooksLikeImage(const std::optional<QString> &extension)
{
    if (!extension)
        return false;
    QString e = extension->trimmed().toLower();
    if (e.startsWith(QLatin1Char('.')))
        e.remove(0, 1);
    return !e.isEmpty() && extensionesImagen().contains(e);
}

QString nombreGenerado(const QDateTime &ahora)
{
    return QStringLiteral("voucher_%1.pdf").arg(ahora.toMSecsSinceEpoch());
}

// A PDF named "scan.jpg" is still a PDF but gets a generated name, as an image does because it
// will be uploaded as a PDF. Forty unknown bytes give vacio, four hundred give noAdmitido.
CobroVoucherArchivo clasificar(const QByteArray &bytes, const QString &nombre, const QDateTime &ahora)
{
    if (::bytesLookLikePdf(bytes))
        return {CobroVoucherClase::pdf,
                nombre.toLower().endsWith(QLatin1String(".pdf")) ? nombre : nombreGenerado(ahora)};
    const QString ext = documentExtensionOf(nombre);
    if (filenameLooksLikeImage(nombre) || extensionLooksLikeImage(ext.isEmpty() ? std::nullopt : std::optional(ext))
        || bytesLookLikeRasterImage(bytes))
        return {CobroVoucherClase::imagen, nombreGenerado(ahora)};
    return {bytes.size() < kMinimoNoVacio ? CobroVoucherClase::vacio : CobroVoucherClase::noAdmitido, QString()};
}

} // namespace cobro_voucher
