#pragma once

#include <QByteArray>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <qcoro/qcorotask.h>

#include <optional>

class QWidget;

// The export formats, in the export bar's order.
enum class ExportFormatoReporte { pdf, excel, csv, zip, atu };

// "ExportFormatoReporte.excel" and so on.
QString exportFormatoTexto(ExportFormatoReporte formato);
// The file extension ("pdf", "xlsx", "csv", "zip"; ATU is a spreadsheet).
QString exportFormatoExtension(ExportFormatoReporte formato);
// The export bar's label ("PDF", "Excel", "CSV", "ZIP", "ATU").
QString exportFormatoEtiqueta(ExportFormatoReporte formato);

using ReporteFila = QStringList;

// Every cell quoted (quotes doubled, formula starters guarded), "," between
// cells, a line feed after every line, UTF-8 without BOM. Rows keep their own
// length.
QByteArray reporteToCsv(const QStringList &headers, const QList<ReporteFila> &rows, bool incluirEncabezados = true);

// A one-sheet .xlsx ("Reporte"): headers on row 1, every row brought to the
// headers' width, cells that read as numbers written as numbers and the rest
// as inline strings (never a formula). Fails with an AppException only when
// the ZIP library cannot be loaded.
QByteArray reporteToExcelXml(const QStringList &headers, const QList<ReporteFila> &rows);

// An amount as the spreadsheet writer reads it back: fixed decimals, "."
// mark, no grouping; a value that is not finite gives "0".
QString excelNumero(double value, int decimals = 2);

// base + "_" + months part + "." + the format's extension ("todos", "2025_03", "3_meses").
QString nombreArchivoReporte(const QString &base, ExportFormatoReporte formato, const QSet<QString> &meses = {});

// Asks where to save (the suggested name made safe; an extension other than
// pdf, xlsx, csv or zip counts as none) and writes the bytes there. The path
// written, or none when the dialog was cancelled; write errors reach the caller.
QCoro::Task<std::optional<QString>> guardarReporteArchivo(QWidget *parent, QByteArray bytes, QString suggestedName,
                                                          QString title);

namespace reportes_export_detail {
// What recognition makes of a data cell: its value when it reads as a number.
std::optional<double> tryParseExcelNumber(const QString &text);
// A number cell's value text and style index (1 with a fraction, 2 without).
QString excelNumberValue(double value);
int excelNumberStyle(double value);
// Columns from 0 in bijective base 26: 0 → A, 26 → AA, 702 → AAA.
QString excelColLetter(int column);
// XML text: the five entities escaped and what XML 1.0 forbids dropped.
QString xmlText(const QString &text);
// The suggested name as the save dialog gets it, and its filter.
QString nombreSugeridoSeguro(const QString &suggestedName);
QStringList filtroExtensiones(const QString &safeName);
} // namespace reportes_export_detail
