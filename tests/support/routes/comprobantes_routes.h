/*
 * Holds the vouchers' paths purely as constants, with no function that takes an id. Where a path
 * needs an id it is fixed in the text, 7 for a voucher and 9 for a stored file, so a test using
 * these has to work with those same ids.
 */
#pragma once

#include <QString>

// The vouchers' service paths.
// Literal paths on purpose: the tests pin the service's paths apart from the clients.
namespace test_routes {

inline const QString kComprobantesAdjunto = QStringLiteral("/api/auth/comprobantes/upload-adjunto");
inline const QString kComprobantesXmlFiscal = QStringLiteral("/api/auth/comprobantes/upload-xml-fiscal");
inline const QString kComprobantesLista = QStringLiteral("/api/auth/comprobantes/");
// The list path ends in a slash and this one does not; the two constants below continue from it
// with their own segments.
inline const QString kComprobante7 = QStringLiteral("/api/auth/comprobantes/7");
inline const QString kComprobante7Confirmar = QStringLiteral("/api/auth/comprobantes/7/confirmar");
inline const QString kComprobante7Preview = QStringLiteral("/api/auth/comprobantes/7/confirmar/preview");
inline const QString kComprobantesConstancia = QStringLiteral("/api/auth/comprobantes/constancia-sustento");
inline const QString kComprobantesSugerencia = QStringLiteral("/api/auth/comprobantes/sugerencia-precio-unitario");
inline const QString kComprobantesCandidatos = QStringLiteral("/api/auth/comprobantes/candidatos-proveedor");
inline const QString kComprobantesExcluidos = QStringLiteral("/api/auth/comprobantes/candidatos-excluir-otro-economico");
inline const QString kComprobantesExtraer = QStringLiteral("/api/auth/comprobantes/extract-file");
// Lies under archivos, not comprobantes; the same text as archivoDescargaPath(9) in
// finance_routes.h.
inline const QString kArchivo9Descarga = QStringLiteral("/api/auth/archivos/9/download");
// Differs from kComprobantesCandidatos by its -resolvidos ending alone, so a match by prefix would
// take one for the other.
inline const QString kCandidatosProveedor = QStringLiteral("/api/auth/comprobantes/candidatos-proveedor-resolvidos");

} // namespace test_routes
