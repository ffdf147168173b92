/*
 * Gives the collections' paths as ready constants for the fixed addresses and as two functions
 * that put a decimal id, then a tail, after a prefix. ingresos_financieros_routes.h defines
 * kCobros in this namespace too, so one source file can include just one of the two.
 */
#pragma once

#include <QString>

// The collections' service paths.
// Literal paths on purpose: the tests pin the service's paths apart from the clients.
namespace test_routes {

inline const QString kCobros = QStringLiteral("/api/auth/cobros/");
inline const QString kCobrosPendientes = QStringLiteral("/api/auth/cobros/servicios-pendientes");
inline const QString kCobrosSubirVoucher = QStringLiteral("/api/auth/cobros/upload-voucher");
inline const QString kCobrosVoucherDescarga = QStringLiteral("/api/auth/cobros/voucher/download");
inline const QString kCobrosResolverDetraccion = QStringLiteral("/api/auth/cobros/detraccion/resolver");
inline const QString kCobrosDetracciones = QStringLiteral("/api/auth/cobros/detracciones");
inline const QString kCobrosDetraccionModo = QStringLiteral("/api/auth/cobros/detracciones/modo");
inline const QString kCobrosTxtMasivo = QStringLiteral("/api/auth/cobros/detracciones/txt-masivo");
inline const QString kCobrosConciliar = QStringLiteral("/api/auth/cobros/detracciones/conciliar");

// The tail brings its own slash: cobroPath(5) ends in cobros/5, and a tail of "/x" makes it
// cobros/5/x.
inline QString cobroPath(qint64 id, const QString &tail = {})
{
    return QStringLiteral("/api/auth/cobros/") + QString::number(id) + tail;
}

inline QString detraccionPath(qint64 idResolucion, const QString &tail)
{
    return QStringLiteral("/api/auth/cobros/detracciones/") + QString::number(idResolucion) + tail;
}

} // namespace test_routes
