#pragma once

#include <QString>

// The collections' service paths.
// Literal paths on purpose: the tests pin the service's paths apart from the clients.
namespace test_routes {

inline const QString kCobros = QStringLiteral("/api/auth/cobros/");

} // namespace test_routes
