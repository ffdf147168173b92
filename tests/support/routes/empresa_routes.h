/*
 * Lists the company's paths as constants, with no function because none of them holds an id.
 * Nearly all hang from /api/auth/empresa, grouped by a middle segment such as branding,
 * credenciales or laravel. None ends in a slash, unlike list paths such as kClientes, and a test
 * comparing whole paths has to keep that difference.
 */
#pragma once

#include <QString>

// The company's service paths: its data, accounts, instruments, branding, credentials, members and roles.
// Literal paths on purpose: the tests pin the service's paths apart from the clients.
namespace test_routes {

// A prefix of the other empresa paths, so a fake answer has to be matched on the whole path, not
// on its start.
inline const QString kEmpresa = QStringLiteral("/api/auth/empresa");
inline const QString kEmpresaDatos = QStringLiteral("/api/auth/empresa/datos");
inline const QString kEmpresaCuentas = QStringLiteral("/api/auth/empresa/cuentas");
inline const QString kEmpresaInstrumentos = QStringLiteral("/api/auth/empresa/instrumentos-financieros");
inline const QString kEmpresaBilleteras = QStringLiteral("/api/auth/empresa/instrumentos-financieros/billeteras");
inline const QString kEmpresaLogo = QStringLiteral("/api/auth/empresa/branding/logo");
// One segment below kEmpresaLogo: the two are separate paths and need separate answers.
inline const QString kEmpresaLogoImagen = QStringLiteral("/api/auth/empresa/branding/logo/imagen");
inline const QString kEmpresaPdfPreview = QStringLiteral("/api/auth/empresa/comprobante-pdf/preview");
inline const QString kEmpresaFisCora = QStringLiteral("/api/auth/empresa/credenciales/fis-cora");
inline const QString kEmpresaSire = QStringLiteral("/api/auth/empresa/credenciales/sire");
inline const QString kEmpresaCertificado = QStringLiteral("/api/auth/empresa/facturacion-electronica/certificado");
inline const QString kEmpresaFacturacionEstado = QStringLiteral("/api/auth/empresa/facturacion-electronica/estado");
inline const QString kEmpresaBranches = QStringLiteral("/api/auth/empresa/laravel/branches");
inline const QString kEmpresaBranchPrincipal = QStringLiteral("/api/auth/empresa/laravel/branches/principal");
inline const QString kEmpresaSeriesComprobantes = QStringLiteral("/api/auth/empresa/laravel/series-comprobantes");
inline const QString kEmpresaSeriesGuiaRemision = QStringLiteral("/api/auth/empresa/laravel/series-guia-remision");
inline const QString kEmpresaSeriesGuiaTransportista = QStringLiteral("/api/auth/empresa/laravel/series-guia-transportista");
inline const QString kEmpresaImportarEstablecimientos = QStringLiteral("/api/auth/empresa/sunat/establecimientos/importar");
// Members and roles sit directly under /api/auth, outside the empresa prefix.
inline const QString kMiembros = QStringLiteral("/api/auth/miembros");
inline const QString kRoles = QStringLiteral("/api/auth/roles");

} // namespace test_routes
