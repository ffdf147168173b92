/*
 * Decodes attachments from two JSON shapes, a flat list item and the nested answer of an upload,
 * into the same ServicioAdjunto, and reduces a list to the newest link per stage document type.
 * Both decoders insist on a link id and a file id, but they differ in defaults: only the upload
 * path fills in a missing MIME type and document type.
 */
#include "features/modules/servicios/models/servicio_adjunto.h"

#include "core/api/api_client.h"
#include "core/api/json_readers.h"
#include "features/modules/servicios/models/servicio_json.h"

#include <QHash>

namespace {

const QString kAdjunto = QStringLiteral("Adjunto");

// An object, or absent/null as an empty one; anything else fails.
QJsonObject objectOrEmpty(const QJsonObject &json, const QString &key)
{
    const QJsonValue value = json.value(key);
    if (value.isUndefined() || value.isNull())
        return {};
    if (!value.isObject())
        throw DecodeException(QStringLiteral("Adjunto ilegible: \"%1\" no es un objeto.").arg(key));
    return value.toObject();
}

// The comparison is case-sensitive, so callers must lower-case the type first. Types not named
// here, such as "otro", may repeat freely on a service.
bool isEtapaTipo(const QString &lowered)
{
    return lowered == QLatin1String("guia_remitente") || lowered == QLatin1String("guia_transportista")
        || lowered == QLatin1String("ticket_peso");
}

} // namespace

ServicioAdjunto ServicioAdjunto::fromJson(const QJsonObject &j)
{
    ServicioAdjunto a;
    a.idVinculo = servicio_json::requiredInteger(j, QStringLiteral("id_vinculo"), kAdjunto);
    a.idArchivo = servicio_json::requiredInteger(j, QStringLiteral("id_archivo"), kAdjunto);
    a.tipoDoc = json::text(j.value(QStringLiteral("tipo_doc")));
    a.nombreOriginal = json::optText(j.value(QStringLiteral("nombre_original")));
    a.mimeType = json::optText(j.value(QStringLiteral("mime_type")));
    a.sizeBytes = servicio_json::optionalInteger(j, QStringLiteral("size_bytes"), kAdjunto);
    return a;
}

ServicioAdjunto ServicioAdjunto::fromUploadResponse(const QJsonObject &j)
{
    // A missing part becomes an empty object, so its lookups give none and the id checks below
    // raise their own messages.
    const QJsonObject vinculo = objectOrEmpty(j, QStringLiteral("vinculo"));
    const QJsonObject archivo = objectOrEmpty(j, QStringLiteral("archivo"));
    // The top-level id wins over the link's: 7 at the top and 9 inside `vinculo` gives 7. A
    // top-level value that is not a number throws rather than falling back.
    std::optional<qint64> idArchivo = servicio_json::optionalInteger(j, QStringLiteral("id_archivo"), kAdjunto);
    if (!idArchivo)
        idArchivo = servicio_json::optionalInteger(vinculo, QStringLiteral("id_archivo"), kAdjunto);
    if (!idArchivo)
        throw DecodeException(QStringLiteral("upload adjunto sin id_archivo"));
    const std::optional<qint64> idVinculo = servicio_json::optionalInteger(vinculo, QStringLiteral("id_vinculo"), kAdjunto);
    if (!idVinculo)
        throw DecodeException(QStringLiteral("upload adjunto sin id_vinculo"));

    ServicioAdjunto a;
    a.idVinculo = *idVinculo;
    a.idArchivo = *idArchivo;
    // The link's type comes first, then the top-level one, then "otro".
    if (const auto tipo = json::optText(vinculo.value(QStringLiteral("tipo_doc"))))
        a.tipoDoc = *tipo;
    else
        a.tipoDoc = json::optText(j.value(QStringLiteral("tipo_doc"))).value_or(QStringLiteral("otro"));
    a.nombreOriginal = json::optText(archivo.value(QStringLiteral("nombre_original")));
    a.mimeType = json::optText(archivo.value(QStringLiteral("mime_type"))).value_or(QStringLiteral("application/pdf"));
    a.sizeBytes = servicio_json::optionalInteger(archivo, QStringLiteral("size_bytes"), kAdjunto);
    return a;
}

QList<ServicioAdjunto> ServicioAdjunto::dedupeEtapaPorTipo(const QList<ServicioAdjunto> &adjuntos)
{
    // Highest link id seen for each lower-cased stage type. It must be complete before the second
    // pass filters, since a later item can displace an earlier one: ticket_peso 4, otro 5,
    // Ticket_Peso 9 leaves 5 and 9.
    QHash<QString, qint64> highest;
    for (const ServicioAdjunto &a : adjuntos) {
        const QString tipo = a.tipoDoc.toLower();
        if (!isEtapaTipo(tipo))
            continue;
        const auto it = highest.find(tipo);
        // The end test must come first, because the end iterator cannot be dereferenced.
        if (it == highest.end() || *it < a.idVinculo)
            highest.insert(tipo, a.idVinculo);
    }
    if (highest.isEmpty())
        return adjuntos;
    QList<ServicioAdjunto> out;
    for (const ServicioAdjunto &a : adjuntos) {
        const QString tipo = a.tipoDoc.toLower();
        // The first pass stored an entry for every stage type met, so this lookup finds a real id.
        // Entries sharing that highest id are all kept.
        if (!isEtapaTipo(tipo) || highest.value(tipo) == a.idVinculo)
            out.append(a);
    }
    return out;
}
