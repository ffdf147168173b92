#pragma once

#include "core/api/api_client.h"
#include "features/modules/notificaciones/models/notificacion_item.h"

#include <QMap>

#include <chrono>

// The service's notifications of the signed-in user: one page of the list,
// and marking one or all of them as read. Each call has a 60 s deadline
// unless a test sets another.
class NotificacionesApi : public ApiClient
{
public:
    NotificacionesApi(QString baseUrl, TokenProvider getToken, OrgIdProvider getOrgId,
                      std::chrono::milliseconds limit = std::chrono::seconds(60));

    QCoro::Task<NotificacionesLista> listar(int pageSize, bool soloNoLeidas = false);
    QCoro::Task<void> marcarLeida(qint64 id);
    QCoro::Task<void> marcarTodasLeidas();

    // "/api/auth/notificaciones" + suffix resolved against the base URL (a
    // path in the base is replaced), with the query when one is given.
    QUrl url(const QString &suffix, const QList<QPair<QString, QString>> &query = {}) const;
    // The text of a failed answer: the `detail` when the body has one, else
    // the fallback followed by " (<status>)".
    static QString errorText(int status, const QByteArray &body, const QString &fallback);

private:
    CallOptions opciones(const QString &fallback) const;
    QCoro::Task<HttpResponse> call(QByteArray method, QUrl url, QString fallback);

    std::chrono::milliseconds m_limit;
};
