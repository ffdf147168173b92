#pragma once

#include "core/api/api_client.h"
#include "features/modules/documentos_servicios/models/expediente_documental.h"

#include <QByteArray>
#include <QStringList>
#include <qcoro/qcorotask.h>

#include <chrono>
#include <optional>

// Each call's whole deadline; tests shorten them.
struct DocumentosServiciosApiTiempos
{
    std::chrono::milliseconds listar{60000};
    std::chrono::milliseconds expediente{120000};
    // A document has the downloads' standing limit, so a hung one never
    // holds a download slot for ever.
    std::chrono::milliseconds descarga{90000};
    // The view preferences have none of their own: the standing one.
    std::chrono::milliseconds preferencias{60000};
};

// The dossiers client, under "/api/auth" (not doubled when the base URL
// ends with it). Any status below 400 is success for the JSON calls; a
// failure carries the answer's `detail` or "<words> (<status>)". A refused
// download gives none. Time-outs and lost connections are worded in Spanish.
class DocumentosServiciosApi : public ApiClient
{
public:
    DocumentosServiciosApi(QString baseUrl, TokenProvider getToken, OrgIdProvider getOrgId,
                           DocumentosServiciosApiTiempos tiempos = {});

    QCoro::Task<ExpedientesListResponse> listarExpedientes(QString desde, QString hasta);
    QCoro::Task<ExpedienteServicioDetalle> obtenerExpediente(qint64 idServicio);
    // The file's bytes on a 2xx; none for any other status.
    QCoro::Task<std::optional<QByteArray>> downloadDocumento(DocumentoExpediente documento, qint64 idServicio);
    QCoro::Task<DocumentosServiciosPrefs> getBloquesPrefs();
    QCoro::Task<DocumentosServiciosPrefs> saveBloquesPrefs(QStringList bloques);

    const DocumentosServiciosApiTiempos &tiempos() const { return m_tiempos; }

    // A JSON object's `detail` that is not null, as its text (a list or an
    // object as compact JSON); none otherwise.
    static std::optional<QString> detailFromBody(const QByteArray &body);

    bool isSuccessStatus(int status) const override { return status < 400; }

private:
    struct Pedido;
    QCoro::Task<HttpResponse> pedir(Pedido pedido);
    QCoro::Task<QJsonObject> pedirObjeto(Pedido pedido);
    QCoro::Task<DocumentosServiciosPrefs> pedirPrefs(Pedido pedido);

    DocumentosServiciosApiTiempos m_tiempos;
};
