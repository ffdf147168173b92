#pragma once

#include <QString>

// The cash and banks' service paths.
// Literal paths on purpose: the tests pin the service's paths apart from the clients.
namespace test_routes {

inline const QString kTransferencias = QStringLiteral("/api/auth/caja-bancos/transferencias");

} // namespace test_routes
