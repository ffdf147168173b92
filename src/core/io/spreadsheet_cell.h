#pragma once

#include <QString>

// A CSV cell that a spreadsheet would run as a formula ("=", "+", "-", "@",
// TAB or CR first) gets a leading "'"; a plain number ("-15.50") is left as
// it is. Every CSV the program writes passes its cells through here.
QString guardCsvFormulaCell(const QString &text);
