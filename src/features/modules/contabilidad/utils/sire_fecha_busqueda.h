#pragma once

#include <QHash>
#include <QString>

#include <optional>

// Date filters of the SIRE tables: rows carry ISO dates (YYYY-MM-DD, maybe
// with a time after), users type day/month/year. Unreadable text never
// matches and never fails.

// Whether a row's date text matches the search text (the caller trims the
// date and trims and lower-cases the search).
bool sireFechaCoincideBusqueda(const QString &fecha, const QString &busqueda);

// sireFechaCoincideBusqueda() over many rows for one search text: a month's
// rows share a few dozen dates, so each distinct date is judged once.
class SireFechaBusqueda
{
public:
    explicit SireFechaBusqueda(QString busqueda) : m_busqueda(std::move(busqueda)) {}
    bool coincide(const QString &fecha);

private:
    QString m_busqueda;
    QHash<QString, bool> m_juzgadas;
};

// The day of the month of an ISO or day/month/year text; none when neither.
std::optional<int> sireDiaDelMesDesdeFecha(const QString &fecha);

bool sireFechaCoincideDiaDelMes(const QString &fecha, int dia);
