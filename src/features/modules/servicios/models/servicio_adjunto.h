#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

// One file attached to a service: the link (`id_vinculo`, the handle for
// delete and reorder) between the service and a stored file (`id_archivo`,
// the handle for download), typed by its document type.
struct ServicioAdjunto
{
    qint64 idVinculo = 0;
    qint64 idArchivo = 0;
    // "guia_remitente", "guia_transportista", "ticket_peso", "constancia_pesos_medidas" or "otro".
    QString tipoDoc;
    std::optional<QString> nombreOriginal;
    std::optional<QString> mimeType;
    std::optional<qint64> sizeBytes;

    // One item of the attachments list; throws DecodeException when an id or
    // `size_bytes` is not a number.
    static ServicioAdjunto fromJson(const QJsonObject &json);
    // The answer of an upload (`vinculo`, `archivo` and top-level keys).
    // Throws DecodeException "upload adjunto sin id_archivo" or "upload adjunto
    // sin id_vinculo" when an id is missing, and when a part has the wrong kind.
    static ServicioAdjunto fromUploadResponse(const QJsonObject &json);
    // Each stage document type (lower-cased, not trimmed) kept once: only its
    // attachments with the highest link id stay; other types all stay, in order.
    static QList<ServicioAdjunto> dedupeEtapaPorTipo(const QList<ServicioAdjunto> &adjuntos);

    bool operator==(const ServicioAdjunto &) const = default;
};
