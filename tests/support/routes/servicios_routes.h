/*
 * Gives the trips' paths, fixed ones as constants and those of one trip as functions of its id.
 * The expenses in gastos_routes.h share the /api/auth/servicios/ prefix, so a match on that prefix
 * alone would take in both.
 */
#pragma once

#include <QString>

// The services' (trips') service paths.
// Literal paths on purpose: the tests pin the service's paths apart from the clients.
namespace test_routes {

inline const QString kServicios = QStringLiteral("/api/auth/servicios/");
inline const QString kCatalogoCarga = QStringLiteral("/api/auth/servicios/catalogo/descripciones-carga");
inline const QString kAutoRemitente = QStringLiteral("/api/auth/servicios/auto/remitente");
inline const QString kAutoTransportista = QStringLiteral("/api/auth/servicios/auto/transportista");
inline const QString kAutoTicket = QStringLiteral("/api/auth/servicios/auto/ticket-peso");
inline const QString kCapturas = QStringLiteral("/api/auth/servicios/comprobantes-captura");
inline const QString kCapturaExtraer = QStringLiteral("/api/auth/servicios/comprobantes-captura/extraer");

inline QString servicioPath(qint64 id)
{
    return QStringLiteral("/api/auth/servicios/") + QString::number(id);
}

inline QString servicioTransportistaPath(qint64 id)
{
    return QStringLiteral("/api/auth/servicios/") + QString::number(id) + QStringLiteral("/transportista");
}

// The type is a bare segment, since the literal before it already ends in a slash: id 6 with "x"
// gives servicios/6/adjuntos/x. It is joined as given, without encoding.
inline QString servicioAdjuntoPath(qint64 id, const QString &tipo)
{
    return QStringLiteral("/api/auth/servicios/") + QString::number(id) + QStringLiteral("/adjuntos/") + tipo;
}

} // namespace test_routes
