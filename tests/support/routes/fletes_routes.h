#pragma once

#include <QString>

// The freight rates' service paths.
// Literal paths on purpose: the tests pin the service's paths apart from the clients.
namespace test_routes {

inline const QString kFletes = QStringLiteral("/api/auth/fletes/");

inline QString fletePath(qint64 id)
{
    return QStringLiteral("/api/auth/fletes/") + QString::number(id);
}

inline QString fletePrecioPath(qint64 id)
{
    return QStringLiteral("/api/auth/fletes/") + QString::number(id) + QStringLiteral("/precio");
}

inline QString fleteStatusPath(qint64 id)
{
    return QStringLiteral("/api/auth/fletes/") + QString::number(id) + QStringLiteral("/status");
}

} // namespace test_routes
