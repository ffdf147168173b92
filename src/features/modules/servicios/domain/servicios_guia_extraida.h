#pragma once

#include "features/modules/servicios/models/guia_extracted.h"

#include <QJsonObject>
#include <QString>

#include <optional>

// An extracted guide as flat values, for the sheet's confirmation panel and
// summaries and for the carrier's guide built from a trip.
namespace ServicioSheetAutofill {

// Snake_case keys, each present (null when the guide has no value) except the
// two guide dates, written only when the guide has the matching number.
QJsonObject mapExtraidosFromGuia(const GuiaExtracted &guia);

// The series of the main guide number: the part before the first "-", else
// at most its first 4 characters; empty without a number.
QString serieDeNumeroGuia(const std::optional<QString> &numeroPrincipal);

} // namespace ServicioSheetAutofill
