#pragma once

#include "core/formatting/decimal.h"
#include "features/modules/resultados/models/productividad_ventana.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

// The operator home's data for the chosen months.
struct InicioOperador
{
    // One window per trip, in month order.
    QList<ProductividadVentana> ventanas;
    // Net weight in kg per trip; only weights above 0.
    QHash<qint64, Decimal> pesos;
    QHash<qint64, QString> nombres;
    // The months the data covers, ascending.
    QStringList meses;
};

// Six months of fuel spending ending at the anchor month; three parallel lists.
struct CombustibleInicio
{
    QStringList meses;
    QList<Decimal> montos;
    QList<int> servicios;
    // The months whose expenses filled the service's 1,000-row answer: their
    // figures may leave rows out.
    QStringList mesesCortados;
};
