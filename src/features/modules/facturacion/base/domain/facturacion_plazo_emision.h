#pragma once

#include "features/modules/facturacion/base/models/fact_document_type.h"

#include <QDate>
#include <QString>

// SUNAT's window for issuing with a past date: 5 calendar days back for a
// boleta, 3 for any other kind. Plain dates, so a Lima day never shifts;
// callers pass today from fechaHoyLima().
class FacturacionPlazoEmision
{
public:
    FacturacionPlazoEmision() = delete;

    static int diasAtras(FactDocumentType tipo);
    static QDate fechaMinima(QDate hoy, FactDocumentType tipo);
    // Neither before fechaMinima nor after today; an invalid date is outside.
    static bool fechaDentroDePlazo(QDate fecha, QDate hoy, FactDocumentType tipo);
    // The date brought inside the window; an invalid date becomes today.
    static QDate acotarFecha(QDate fecha, QDate hoy, FactDocumentType tipo);
    static QString mensajeFueraDePlazo(FactDocumentType tipo, QDate hoy);
};
