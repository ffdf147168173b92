#pragma once

#include "features/modules/facturacion/models/sunat_documento.h"

#include <QHash>
#include <QList>
#include <QString>

// Fills in the trade name of customers that have none from the register's
// names by document number; every other document is left as it is.
QList<SunatDocumento> enrichSunatDocumentosTabla(const QList<SunatDocumento> &documentos,
                                                 const QHash<QString, QString> &nombresPorNumDoc);
