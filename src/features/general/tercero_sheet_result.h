#pragma once

#include <QString>

// What a master-data edit sheet did, so its list screen knows whether to
// reload. A sheet closed without saving yields no value (std::optional).
enum class TerceroSheetResult
{
    saved,   // a new record was created
    updated, // an existing record was changed
    deleted, // the record was sent to the bin
};

// "TerceroSheetResult.saved", "TerceroSheetResult.updated", "TerceroSheetResult.deleted".
QString toString(TerceroSheetResult result);
