#pragma once

#include <QString>

// The stored files' service path.
// Literal paths on purpose: the tests pin the service's paths apart from the clients.
namespace test_routes {

inline QString archivoDescargaPath(qint64 id)
{
    return QStringLiteral("/api/auth/archivos/") + QString::number(id) + QStringLiteral("/download");
}

} // namespace test_routes
