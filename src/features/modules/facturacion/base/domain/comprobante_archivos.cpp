/*
 * Builds the file name of a voucher's document and picks the tooltip and icon that go with it. The
 * name comes from the first usable of three sources, and whichever is used passes through
 * safeFileBaseName at the end. The words and the icon hang on esFormatoXml, so they agree on which
 * formats count as XML.
 */
#include "features/modules/facturacion/base/domain/comprobante_archivos.h"

#include "core/io/save_file.h"

QString nombreArchivoComprobante(const QString &formato, const std::optional<QString> &numero,
                                 const QString &numeroCompleto, const std::optional<QString> &serie)
{
    // One leading dot is dropped, so ".pdf" and "pdf" both give the fallback "comprobante.pdf".
    const QString extension = formato.startsWith(QLatin1Char('.')) ? formato.mid(1) : formato;
    const QString respaldo = QStringLiteral("comprobante.") + extension;
    QString nombre;
    // The number is made safe before the extension is decided, so a number
    // of slashes or dots never leaves a name without one.
    if (const QString completo = safeFileBaseName(numeroCompleto.trimmed(), QString()); !completo.isEmpty()) {
        nombre = completo.contains(QLatin1Char('.')) ? completo : completo + QLatin1Char('.') + extension;
    } else {
        // Only an absent series becomes "doc". A series that is present but blank, like a blank
        // number, leads to the fallback name.
        const QString s = serie.value_or(QStringLiteral("doc")).trimmed();
        const QString n = numero.value_or(QString()).trimmed();
        nombre = (!s.isEmpty() && !n.isEmpty()) ? s + QLatin1Char('-') + n + QLatin1Char('.') + extension : respaldo;
    }
    return safeFileBaseName(nombre, respaldo);
}

bool esFormatoXml(const QString &formato)
{
    return formato.toLower() == QLatin1String("xml");
}

QString facturacionArchivoTooltipDisponible(const QString &formato)
{
    return esFormatoXml(formato) ? QStringLiteral("Descargar XML") : QStringLiteral("Abrir comprobante (PDF)");
}

QString facturacionArchivoTooltipNoDisponible(const QString &formato)
{
    return esFormatoXml(formato) ? QStringLiteral("XML no generado (envío a SUNAT pendiente o fallido)")
                                 : QStringLiteral("PDF no disponible");
}

QString facturacionArchivoIcono(const QString &formato)
{
    return esFormatoXml(formato) ? QStringLiteral("code_rounded") : QStringLiteral("picture_as_pdf_rounded");
}
