/*
 * Passes dossier, download and preference calls on to a client held by reference and hands back
 * the client's own task, so no coroutine, cache or error handling is added here, and a subclass
 * can replace a call by overriding it.
 */
#pragma once

#include "features/modules/documentos_servicios/api/documentos_servicios_api.h"

// The dossiers' repository: the client's five calls, forwarded unchanged
// (the client holds the deadlines and the words).
class DocumentosServiciosRepository
{
public:
    explicit DocumentosServiciosRepository(DocumentosServiciosApi &api) : m_api(api) {}
    virtual ~DocumentosServiciosRepository() = default;

    virtual QCoro::Task<ExpedientesListResponse> listarExpedientes(QString desde, QString hasta)
    {
        return m_api.listarExpedientes(std::move(desde), std::move(hasta));
    }
    virtual QCoro::Task<ExpedienteServicioDetalle> obtenerExpediente(qint64 idServicio)
    {
        return m_api.obtenerExpediente(idServicio);
    }
    virtual QCoro::Task<std::optional<QByteArray>> downloadDocumento(DocumentoExpediente documento, qint64 idServicio)
    {
        return m_api.downloadDocumento(std::move(documento), idServicio);
    }
    virtual QCoro::Task<DocumentosServiciosPrefs> getBloquesPrefs() { return m_api.getBloquesPrefs(); }
    virtual QCoro::Task<DocumentosServiciosPrefs> saveBloquesPrefs(QStringList bloques)
    {
        return m_api.saveBloquesPrefs(std::move(bloques));
    }

    // Calls made through this reference go straight to the client and skip the overrides of a
    // subclass.
    DocumentosServiciosApi &api() const { return m_api; }

private:
    // Not owned: the client has to outlive this object.
    DocumentosServiciosApi &m_api;
};
