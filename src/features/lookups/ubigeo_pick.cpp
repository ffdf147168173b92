/*
 * Builds a place from its names, free text and ubigeo id, copies it with another text, and joins
 * the names for display; empty names keep their separators, giving " -  - " for three.
 */
#include "features/lookups/ubigeo_pick.h"

#include <utility>

UbigeoPick::UbigeoPick(QString departamento, QString provincia, QString distrito, QString lugar, qint64 idUbigeo)
    : m_departamento(std::move(departamento))
    , m_provincia(std::move(provincia))
    , m_distrito(std::move(distrito))
    , m_lugar(std::move(lugar))
    , m_idUbigeo(idUbigeo)
{
}

UbigeoPick UbigeoPick::copyWith(const QString &lugar) const
{
    return UbigeoPick(m_departamento, m_provincia, m_distrito, lugar, m_idUbigeo);
}

QString UbigeoPick::displayText() const
{
    return m_departamento + QStringLiteral(" - ") + m_provincia + QStringLiteral(" - ") + m_distrito;
}
