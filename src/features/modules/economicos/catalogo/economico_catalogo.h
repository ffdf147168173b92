#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// The context of a built-in catalogue row. The index order is a sort key of
// the suggestions: operativo ranks before administrativo.
enum class EconomicoFrecuenciaCatalogo { recurrente = 0, eventual = 1 };
enum class EconomicoAmbitoCatalogo { operativo = 0, administrativo = 1 };

// The value's own name ("recurrente", "eventual", "operativo", "administrativo").
QString economicoFrecuenciaCatalogoName(EconomicoFrecuenciaCatalogo frecuencia);
QString economicoAmbitoCatalogoName(EconomicoAmbitoCatalogo ambito);

// One row of the built-in classification catalogue.
struct EconomicoCatalogoEntry
{
    EconomicoFrecuenciaCatalogo frecuencia = EconomicoFrecuenciaCatalogo::recurrente;
    EconomicoAmbitoCatalogo ambito = EconomicoAmbitoCatalogo::operativo;
    bool esGasto = true;
    QString generica;
    QString especifica;
    QStringList keywords;
    QString example;
};

// The constant catalogue in its own order, read from the program's resources
// the first time it is asked for. The order breaks ties among suggestions.
const QList<EconomicoCatalogoEntry> &economicoCatalogo();
