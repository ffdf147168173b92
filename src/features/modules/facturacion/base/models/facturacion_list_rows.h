#pragma once

#include <QJsonObject>
#include <QString>

// Every row of a billing list gets the same keys whatever shape the service
// used (recipient, route points, plates, drivers, carrier, issuer, related
// documents, file flags, effective SUNAT state). A new object: the raw keys
// plus these, set or overwritten. Pure; never fails.
QJsonObject normalizeGuiaListRow(const QJsonObject &row);

// The most advanced of the row's SUNAT states ("estado_sunat",
// "sunat_status", "sunat"."estado"), trimmed but as written; "no_enviado"
// when none has a text.
QString estadoSunatRegistroEfectivo(const QJsonObject &row);
