#pragma once

#include "core/api/api_client.h"
#include "features/modules/ajustes/models/movimiento_confirmado.h"

#include <QList>
#include <QStringList>

#include <chrono>
#include <exception>
#include <optional>

// The two calls that list confirmed movements and return one to draft, under
// "/api/auth". Each has a whole-call deadline (60 s unless a test sets one).
class DesconfirmacionApi : public ApiClient
{
public:
    DesconfirmacionApi(QString baseUrl, TokenProvider getToken, OrgIdProvider getOrgId,
                       std::chrono::milliseconds limit = std::chrono::seconds(60));

    // The endpoint reads at most this many rows and cannot page.
    static constexpr int limite = 200;

    struct Filtros
    {
        std::optional<QStringList> meses;
        QString modulo;
        std::optional<QString> tipoGasto;
    };

    // The query keys in the order they are sent.
    static url_rules::QueryItems query(const Filtros &filtros);
    // The body of an un-confirmation, in order.
    static QByteArray body(const std::optional<QString> &agrupa, qint64 id, const QString &modulo);

    QCoro::Task<QList<MovimientoConfirmado>> listarConfirmados(Filtros filtros);
    // Sent once; a 2xx whose ok/exito/success/estado is false is a refusal.
    QCoro::Task<void> desconfirmar(std::optional<QString> agrupa, qint64 id, QString modulo);

    // The service's `detail`, else "Error <status>: <body>".
    QString statusMessage(int status, const QByteArray &body) const override;

private:
    CallOptions opciones() const;

    std::chrono::milliseconds m_limit;
};

namespace desconfirmacion {

// A failure worded for the user: the service's own text (a JSON detail or
// message, or a short plain-text refusal), else the friendly text of the
// failure; never an HTML page or a status line.
QString textoDelFallo(const std::exception_ptr &failure, const QString &fallback);

} // namespace desconfirmacion
