#pragma once

#include <QString>

// The vouchers' service paths.
// Literal paths on purpose: the tests pin the service's paths apart from the clients.
namespace test_routes {

inline const QString kComprobantesAdjunto = QStringLiteral("/api/auth/comprobantes/upload-adjunto");
inline const QString kComprobantesXmlFiscal = QStringLiteral("/api/auth/comprobantes/upload-xml-fiscal");
inline const QString kCandidatosProveedor = QStringLiteral("/api/auth/comprobantes/candidatos-proveedor-resolvidos");

} // namespace test_routes
