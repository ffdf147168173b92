#pragma once

#include <QString>

// A driver's full name as SUNAT's guide wants it: surnames and first names apart.
struct NombreConductorPartes
{
    QString apellidos;
    QString nombres;
    friend bool operator==(const NombreConductorPartes &, const NombreConductorPartes &) = default;
};

// Words split at runs of blanks. One word is a first name; two are a first
// name and a surname; more give the last two as the surnames (Peruvian
// names carry the father's and the mother's surname last).
NombreConductorPartes splitNombreConductor(const QString &nombreCompleto);
