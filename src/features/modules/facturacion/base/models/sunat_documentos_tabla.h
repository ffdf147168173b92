#pragma once

#include "features/modules/facturacion/base/models/sunat_documento.h"

#include <QHash>
#include <QList>
#include <QString>

// The client with the register's trade name for its document number when it
// has none of its own; otherwise unchanged.
ClienteDatos enrichClienteDatosTabla(const ClienteDatos &cliente, const QHash<QString, QString> &nombresPorNumDoc);
SunatDocumento enrichSunatDocumentoTabla(const SunatDocumento &documento,
                                         const QHash<QString, QString> &nombresPorNumDoc);

// Fills in the trade name of customers that have none from the register's
// names by document number; every other document is left as it is.
QList<SunatDocumento> enrichSunatDocumentosTabla(const QList<SunatDocumento> &documentos,
                                                 const QHash<QString, QString> &nombresPorNumDoc);
