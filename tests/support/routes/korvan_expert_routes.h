#pragma once

#include <QString>

// The help assistant's service path.
// Literal paths on purpose: the tests pin the service's paths apart from the clients.
namespace test_routes {

inline const QString kAyudaConsultar = QStringLiteral("/api/auth/ayuda/consultar");

} // namespace test_routes
