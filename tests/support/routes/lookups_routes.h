#pragma once

#include <QString>

// The look-ups: places (ubigeos) and the identity look-ups by RUC, DNI and plate.
// Literal paths on purpose: the tests pin the service's paths apart from the clients.
namespace test_routes {

inline const QString kUbigeosDepartamentos = QStringLiteral("/api/auth/ubigeos/departamentos");
inline const QString kUbigeosResolverId = QStringLiteral("/api/auth/ubigeos/resolver-id");
inline const QString kUbigeosPorId = QStringLiteral("/api/auth/ubigeos/por-id");

// Segments are given as sent (already encoded where a test needs it).
inline QString ubigeosProvincias(const QString &departamento)
{
    return QStringLiteral("/api/auth/ubigeos/provincias/") + departamento;
}

inline QString ubigeosDistritos(const QString &departamento, const QString &provincia)
{
    return QStringLiteral("/api/auth/ubigeos/distritos/") + departamento + QLatin1Char('/') + provincia;
}

inline QString ubigeosCodigo(const QString &codigo)
{
    return QStringLiteral("/api/auth/ubigeos/codigo/") + codigo;
}

inline QString rucLookup(const QString &ruc)
{
    return QStringLiteral("/api/auth/ruc/") + ruc + QLatin1Char('/');
}

inline QString dniLookup(const QString &dni)
{
    return QStringLiteral("/api/auth/dni/") + dni + QLatin1Char('/');
}

inline QString placaLookup(const QString &placa)
{
    return QStringLiteral("/api/auth/placa/") + placa + QLatin1Char('/');
}

inline QString mtcRucLookup(const QString &ruc)
{
    return QStringLiteral("/api/auth/mtc-ruc/") + ruc + QLatin1Char('/');
}

} // namespace test_routes
