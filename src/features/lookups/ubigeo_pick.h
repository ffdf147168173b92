#pragma once

#include <QString>

// A place of Peru as forms keep it: department, province and district, the
// district's ubigeo id at the service, and an optional free place text
// (street, zone, reference; "" when none).
class UbigeoPick
{
public:
    UbigeoPick(QString departamento, QString provincia, QString distrito, QString lugar, qint64 idUbigeo);

    const QString &departamento() const { return m_departamento; }
    const QString &provincia() const { return m_provincia; }
    const QString &distrito() const { return m_distrito; }
    const QString &lugar() const { return m_lugar; }
    qint64 idUbigeo() const { return m_idUbigeo; }

    // The same place with another place text; nothing else can change.
    UbigeoPick copyWith(const QString &lugar) const;
    // "DEPARTAMENTO - PROVINCIA - DISTRITO", untrimmed, without the place text.
    QString displayText() const;

    bool operator==(const UbigeoPick &) const = default;

private:
    QString m_departamento;
    QString m_provincia;
    QString m_distrito;
    QString m_lugar;
    qint64 m_idUbigeo = 0;
};
