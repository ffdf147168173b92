/*
 * Turns report headers and text rows into CSV or a small xlsx workbook, then names and saves the
 * file. For Excel, tryParseExcelNumber decides whether a body cell becomes a styled number or
 * inline text, and the sheet is zipped with the fixed parts that describe the workbook. CSV keeps
 * every cell as quoted text. The builders only return bytes; guardarReporteArchivo separately
 * cleans the suggested name, asks for a path and passes the bytes on to be written.
 */
#include "features/modules/reportes/ui/reportes_export.h"

#include "core/errors/app_exception.h"
#include "core/io/media_extension.h"
#include "core/io/save_file.h"
#include "core/io/spreadsheet_cell.h"
#include "core/io/zip_archive.h"
#include "core/ui/save_file_dialog.h"

#include <QLocale>
#include <QRegularExpression>

#include <cmath>

using namespace reportes_export_detail;

namespace {

// Shared by nombreSugeridoSeguro, which cuts off an extension not listed here, and
// filtroExtensiones, so the suggested name and the dialog filter agree. Entries are lower case
// because both compare lowered text.
const QStringList &extensionesGuardables()
{
    static const QStringList list{QStringLiteral("pdf"), QStringLiteral("xlsx"), QStringLiteral("csv"),
                                  QStringLiteral("zip")};
    return list;
}

QString csvCell(const QString &text)
{
    // The formula guard must see the cell's own first character, so it runs before the quotes are
    // added. Every cell is quoted, which keeps commas and line breaks inside it, and inner quotes
    // are doubled: a"b becomes "a""b".
    QString cell = guardCsvFormulaCell(text);
    cell.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + cell + QLatin1Char('"');
}

bool isAsciiDigit(QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); }

bool allDigits(QStringView s)
{
    // Empty is not a number; this is what keeps a lone minus sign from being parsed once its sign
    // has been skipped.
    if (s.isEmpty())
        return false;
    for (QChar c : s)
        if (!isAsciiDigit(c))
            return false;
    return true;
}

// A DNI, a code or a CCI: leading zeros or more digits than a double holds.
bool looksLikeIdentifier(QStringView digits) { return (digits.size() > 1 && digits.front() == QLatin1Char('0')) || digits.size() > 15; }

std::optional<double> parseDouble(const QString &text)
{
    bool ok = false;
    // The C locale fixes the dot as decimal separator, whatever the user's system uses.
    const double v = QLocale::c().toDouble(text, &ok);
    if (!ok)
        return std::nullopt;
    return v;
}

// Halves away from zero; -0 becomes 0.
double roundHalfAway(double v)
{
    const double r = std::round(v);
    return r == 0 ? 0.0 : r;
}

QString header(const QString &body) { return QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n") + body; }

const QString kMain = QStringLiteral("http://schemas.openxmlformats.org/spreadsheetml/2006/main");
const QString kRelDoc = QStringLiteral("http://schemas.openxmlformats.org/officeDocument/2006/relationships");
const QString kPkgRels = QStringLiteral("http://schemas.openxmlformats.org/package/2006/relationships");

QString contentTypes()
{
    // Each PartName must match a path in the entry list of reporteToExcelXml, with a leading slash
    // added. Renaming a part in only one of the two places breaks the workbook.
    return header(QStringLiteral(
        "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">\n"
        "  <Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>\n"
        "  <Default Extension=\"xml\" ContentType=\"application/xml\"/>\n"
        "  <Override PartName=\"/xl/workbook.xml\" "
        "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml\"/>\n"
        "  <Override PartName=\"/xl/worksheets/sheet1.xml\" "
        "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml\"/>\n"
        "  <Override PartName=\"/xl/styles.xml\" "
        "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml\"/>\n"
        "</Types>\n"));
}

// First link of the chain a reader follows: the package points to the workbook, whose sheet names
// rId1, which workbookRels resolves to the worksheet file.
QString rootRels()
{
    return header(QStringLiteral("<Relationships xmlns=\"%1\">\n"
                                 "  <Relationship Id=\"rId1\" Type=\"%2/officeDocument\" Target=\"xl/workbook.xml\"/>\n"
                                 "</Relationships>\n")
                      .arg(kPkgRels, kRelDoc));
}

QString workbook()
{
    return header(QStringLiteral("<workbook xmlns=\"%1\" xmlns:r=\"%2\">\n"
                                 "  <sheets>\n"
                                 "    <sheet name=\"Reporte\" sheetId=\"1\" r:id=\"rId1\"/>\n"
                                 "  </sheets>\n"
                                 "</workbook>\n")
                      .arg(kMain, kRelDoc));
}

// Relationship ids are local to their own part, so this rId1 does not clash with the one in
// rootRels.
QString workbookRels()
{
    return header(QStringLiteral("<Relationships xmlns=\"%1\">\n"
                                 "  <Relationship Id=\"rId1\" Type=\"%2/worksheet\" Target=\"worksheets/sheet1.xml\"/>\n"
                                 "  <Relationship Id=\"rId2\" Type=\"%2/styles\" Target=\"styles.xml\"/>\n"
                                 "</Relationships>\n")
                      .arg(kPkgRels, kRelDoc));
}

QString styles()
{
    // Cells refer to cellXfs by position: 0 is general, 1 uses built-in format 4 (thousands and
    // two decimals) and 2 uses built-in format 1 (whole number). excelNumberStyle returns these
    // positions, so reordering the entries changes how numbers appear. The count attributes must
    // follow the number of entries.
    return header(QStringLiteral(
                      "<styleSheet xmlns=\"%1\">\n"
                      "  <fonts count=\"1\">\n"
                      "    <font>\n"
                      "      <sz val=\"11\"/>\n"
                      "      <name val=\"Calibri\"/>\n"
                      "    </font>\n"
                      "  </fonts>\n"
                      "  <fills count=\"2\">\n"
                      "    <fill>\n"
                      "      <patternFill patternType=\"none\"/>\n"
                      "    </fill>\n"
                      "    <fill>\n"
                      "      <patternFill patternType=\"gray125\"/>\n"
                      "    </fill>\n"
                      "  </fills>\n"
                      "  <borders count=\"1\">\n"
                      "    <border/>\n"
                      "  </borders>\n"
                      "  <cellStyleXfs count=\"1\">\n"
                      "    <xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\"/>\n"
                      "  </cellStyleXfs>\n"
                      "  <cellXfs count=\"3\">\n"
                      "    <xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\"/>\n"
                      "    <xf numFmtId=\"4\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\" applyNumberFormat=\"1\"/>\n"
                      "    <xf numFmtId=\"1\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\" applyNumberFormat=\"1\"/>\n"
                      "  </cellXfs>\n"
                      "</styleSheet>\n")
                      .arg(kMain));
}

QString textCell(const QString &ref, const QString &text)
{
    // Inline strings avoid a shared strings part. The two-argument arg() fills both places in one
    // pass, so a cell text containing %1 is not substituted again.
    return QStringLiteral("<c r=\"%1\" t=\"inlineStr\"><is><t>%2</t></is></c>").arg(ref, xmlText(text));
}

QString sheetRow(int rowNumber, const QStringList &cells, bool headerRow)
{
    QString out = QStringLiteral("<row r=\"%1\">").arg(rowNumber);
    for (int col = 0; col < cells.size(); ++col) {
        const QString ref = excelColLetter(col) + QString::number(rowNumber);
        // Headers stay text even when they look numeric, such as a year used as a column title.
        const std::optional<double> number = headerRow ? std::nullopt : tryParseExcelNumber(cells.at(col));
        if (number)
            out += QStringLiteral("<c r=\"%1\" s=\"%2\" t=\"n\"><v>%3</v></c>")
                       .arg(ref)
                       .arg(excelNumberStyle(*number))
                       .arg(excelNumberValue(*number));
        else
            out += textCell(ref, cells.at(col));
    }
    out += QStringLiteral("</row>");
    return out;
}

} // namespace

QString exportFormatoTexto(ExportFormatoReporte formato)
{
    // Indexed by the enum's numeric value, so the names must stay in enum order and a new format
    // needs an entry here and in exportFormatoEtiqueta.
    static const char *names[] = {"pdf", "excel", "csv", "zip", "atu"};
    return QStringLiteral("ExportFormatoReporte.") + QLatin1String(names[static_cast<int>(formato)]);
}

QString exportFormatoExtension(ExportFormatoReporte formato)
{
    switch (formato) {
    case ExportFormatoReporte::pdf: return QStringLiteral("pdf");
    case ExportFormatoReporte::csv: return QStringLiteral("csv");
    case ExportFormatoReporte::zip: return QStringLiteral("zip");
    case ExportFormatoReporte::excel:
    case ExportFormatoReporte::atu: return QStringLiteral("xlsx");
    }
    // The switch has no default, which lets the compiler warn about a new format; this return
    // covers a value outside the enum.
    return QStringLiteral("xlsx");
}

QString exportFormatoEtiqueta(ExportFormatoReporte formato)
{
    static const char *labels[] = {"PDF", "Excel", "CSV", "ZIP", "ATU"};
    return QLatin1String(labels[static_cast<int>(formato)]);
}

QByteArray reporteToCsv(const QStringList &headers, const QList<ReporteFila> &rows, bool incluirEncabezados)
{
    QString out;
    auto writeLine = [&out](const QStringList &cells) {
        for (qsizetype i = 0; i < cells.size(); ++i) {
            if (i > 0)
                out += QLatin1Char(',');
            out += csvCell(cells.at(i));
        }
        out += QLatin1Char('\n');
    };
    if (incluirEncabezados)
        writeLine(headers);
    // Rows are written at their own length, unlike in reporteToExcelXml, which fits them to the
    // headers.
    for (const ReporteFila &row : rows)
        writeLine(row);
    return out.toUtf8();
}

QByteArray reporteToExcelXml(const QStringList &headers, const QList<ReporteFila> &rows)
{
    QString data = sheetRow(1, headers, true);
    for (qsizetype i = 0; i < rows.size(); ++i) {
        // Every row ends up with exactly as many cells as there are headers. With 3 headers, a row
        // of 5 loses its last two and a row of 2 gains an empty one.
        ReporteFila row = rows.at(i).mid(0, headers.size());
        while (row.size() < headers.size())
            row.append(QString());
        // Sheet rows count from 1 and the headers take row 1, so the first data row, i = 0, is row
        // 2.
        data += sheetRow(static_cast<int>(i) + 2, row, false);
    }
    // The cell data is joined with + and not passed through arg(), so percent signs in it are not
    // read as placeholders.
    const QString sheet = header(QStringLiteral("<worksheet xmlns=\"%1\">\n  <sheetData>").arg(kMain) + data
                                 + QStringLiteral("</sheetData>\n</worksheet>\n"));
    const QList<ZipWriteEntry> entries{
        {QStringLiteral("[Content_Types].xml"), contentTypes().toUtf8()},
        {QStringLiteral("_rels/.rels"), rootRels().toUtf8()},
        {QStringLiteral("xl/workbook.xml"), workbook().toUtf8()},
        {QStringLiteral("xl/_rels/workbook.xml.rels"), workbookRels().toUtf8()},
        {QStringLiteral("xl/styles.xml"), styles().toUtf8()},
        {QStringLiteral("xl/worksheets/sheet1.xml"), sheet.toUtf8()},
    };
    std::optional<QByteArray> zip = mediaExtensionPart<ZipPart>().writeBytes(entries);
    // A failed zip becomes an exception, so the caller does not receive empty bytes to save as a
    // workbook.
    if (!zip)
        throw AppException(QStringLiteral("No se pudo armar el archivo Excel."));
    return *zip;
}

QString excelNumero(double value, int decimals)
{
    // NaN and infinity have no numeric form in a cell, so they are written as 0. With decimals at
    // 0 or below the value is rounded to a whole number: 2.5 gives 3, and -0.3 gives 0 without a
    // sign.
    if (!std::isfinite(value))
        return QStringLiteral("0");
    if (decimals > 0)
        return QString::number(value, 'f', decimals);
    return QString::number(roundHalfAway(value), 'f', 0);
}

// For base "informe" and pdf: no months gives informe_todos.pdf, only 2026-03 gives
// informe_2026_03.pdf, and three months give informe_3_meses.pdf.
QString nombreArchivoReporte(const QString &base, ExportFormatoReporte formato, const QSet<QString> &meses)
{
    QString parte;
    if (meses.isEmpty())
        parte = QStringLiteral("todos");
    else if (meses.size() == 1)
        parte = QString(*meses.cbegin()).replace(QLatin1Char('-'), QLatin1Char('_'));
    else
        parte = QString::number(meses.size()) + QStringLiteral("_meses");
    return base + QLatin1Char('_') + parte + QLatin1Char('.') + exportFormatoExtension(formato);
}

// The bytes and texts are taken by value because the coroutine outlives the call while the dialog
// is open. A cancelled dialog yields nullopt and nothing is written.
QCoro::Task<std::optional<QString>> guardarReporteArchivo(QWidget *parent, QByteArray bytes, QString suggestedName,
                                                          QString title)
{
    const QString name = nombreSugeridoSeguro(suggestedName);
    const QStringList filtro = filtroExtensiones(name);
    const std::optional<QString> chosen = co_await pickSaveFilePath(parent, title, name, filtro);
    if (!chosen || chosen->isEmpty())
        co_return std::nullopt;
    co_return co_await persistSaveFileBytes(std::move(bytes), name, *chosen);
}

namespace reportes_export_detail {

// Returns a number only when the text clearly is one; otherwise nullopt, and the cell is written
// as text. The order matters: dates and identifiers are ruled out first, plain decimals are taken
// as they stand, and only then are currency marks and separators interpreted.
std::optional<double> tryParseExcelNumber(const QString &cell)
{
    QString text = cell.trimmed();
    if (text.isEmpty())
        return std::nullopt;
    // Anchored only at the start, so a date followed by a time also stays text.
    static const QRegularExpression fecha(QStringLiteral("^\\d{4}-\\d{2}-\\d{2}"));
    if (fecha.match(text).hasMatch())
        return std::nullopt;
    const QStringView unsignedPart = QStringView(text).mid(text.startsWith(QLatin1Char('-')) ? 1 : 0);
    if (allDigits(unsignedPart)) {
        // 00123 and a 16-digit account number stay text, since a number would lose the zeros or
        // the last digits. A single 0 is still a number.
        if (looksLikeIdentifier(unsignedPart))
            return std::nullopt;
        return parseDouble(text);
    }
    // One dot between digits is a decimal point here, so 1.234 stays 1.234. With a currency mark
    // the text skips this test, and S/ 1.234 reaches the separator rules below, which read it as
    // 1234.
    static const QRegularExpression plainDecimal(QStringLiteral("^-?\\d+\\.\\d+$"));
    if (plainDecimal.match(text).hasMatch())
        return parseDouble(text);

    static const QRegularExpression currency(QStringLiteral("^(S/|PEN|USD|EUR|\\$|\u20AC)\\s*(.+)$"),
                                             QRegularExpression::CaseInsensitiveOption
                                                 | QRegularExpression::DotMatchesEverythingOption);
    if (const QRegularExpressionMatch m = currency.match(text); m.hasMatch())
        text = m.captured(2).trimmed();

    // Requires at least one digit and nothing but digits, dots and commas after an optional minus,
    // so words and inner spaces end here as text.
    static const QRegularExpression shape(QStringLiteral("^-?[0-9.,]*[0-9][0-9.,]*$"));
    if (!shape.match(text).hasMatch())
        return std::nullopt;
    const bool negative = text.startsWith(QLatin1Char('-'));
    if (negative)
        text.remove(0, 1);
    const qsizetype c = text.lastIndexOf(QLatin1Char(','));
    const qsizetype d = text.lastIndexOf(QLatin1Char('.'));
    // With both separators present, the last one is the decimal mark: 1.234,56 and 1,234.56 both
    // become 1234.56.
    if (c >= 0 && d >= 0) {
        if (c > d) {
            text.remove(QLatin1Char('.'));
            text.replace(QLatin1Char(','), QLatin1Char('.'));
        } else {
            text.remove(QLatin1Char(','));
        }
    } else if (c >= 0) {
        const qsizetype after = text.size() - c - 1;
        // One or two digits after the last comma make it a decimal mark, otherwise it groups
        // thousands: 12,5 is 12.5 and 1,234 is 1234.
        if (after == 1 || after == 2)
            text.replace(QLatin1Char(','), QLatin1Char('.'));
        else
            text.remove(QLatin1Char(','));
    } else if (d >= 0) {
        const qsizetype after = text.size() - d - 1;
        // More than two digits after the last dot mean grouping, as in 1.234.567, and a trailing
        // dot is dropped. Text such as 1.2.3 keeps its dots, fails the final parse and stays text.
        if (after == 0 || after > 2)
            text.remove(QLatin1Char('.'));
    }
    if (negative)
        text.prepend(QLatin1Char('-'));
    return parseDouble(text);
}

QString excelNumberValue(double value)
{
    if (!std::isfinite(value))
        return QStringLiteral("0");
    const double r = roundHalfAway(value);
    // Absorbs floating-point noise: 2.9999999999 is written as 3. excelNumberStyle uses the same
    // tolerance, so such a value also gets the whole-number style.
    if (std::abs(value - r) < 1e-9)
        return QString::number(r, 'f', 0);
    QString text = QString::number(value, 'f', 6);
    // 12.5 is first 12.500000 and then 12.5. The dot stops the loop, so zeros of the whole part
    // survive: 10.0000001 becomes "10." and the next step removes the dot.
    while (text.endsWith(QLatin1Char('0')))
        text.chop(1);
    if (text.endsWith(QLatin1Char('.')))
        text.chop(1);
    return text;
}

int excelNumberStyle(double value)
{
    if (!std::isfinite(value))
        return 2;
    return std::abs(value - roundHalfAway(value)) >= 1e-9 ? 1 : 2;
}

QString excelColLetter(int column)
{
    QString letters;
    // Columns count from 0 and the letters have no zero digit, hence the -1 at each step. 25 gives
    // Z; 27 gives B, then 27 / 26 - 1 = 0 gives A in front, so AB.
    for (int n = column; n >= 0; n = n / 26 - 1)
        letters.prepend(QChar(u'A' + n % 26));
    return letters;
}

QString xmlText(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        const char16_t u = c.unicode();
        if (c.isHighSurrogate()) {
            // A valid pair is copied whole and ++i steps over its second half, which the test
            // below would otherwise drop as a lone surrogate. A high half without its partner is
            // left out.
            if (i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
                out += c;
                out += text.at(++i);
            }
            continue;
        }
        // XML 1.0 does not allow these characters even when escaped, and one of them would make
        // the sheet unreadable. Tab, line feed and carriage return are allowed and kept.
        if (c.isLowSurrogate() || u == 0xFFFE || u == 0xFFFF || (u < 0x20 && u != 0x09 && u != 0x0A && u != 0x0D))
            continue;
        switch (u) {
        case u'&': out += QLatin1String("&amp;"); break;
        case u'<': out += QLatin1String("&lt;"); break;
        case u'>': out += QLatin1String("&gt;"); break;
        case u'"': out += QLatin1String("&quot;"); break;
        case u'\'': out += QLatin1String("&apos;"); break;
        default: out += c;
        }
    }
    return out;
}

QString nombreSugeridoSeguro(const QString &suggestedName)
{
    QString name = safeFileBaseName(suggestedName, QStringLiteral("reporte"));
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // Cuts an extension that cannot be saved: informe.docx becomes informe, while informe.PDF
    // stays. A dot in first position is not taken as the start of an extension. The shortened name
    // is cleaned again because its ending has changed.
    if (dot > 0 && !extensionesGuardables().contains(name.mid(dot + 1).toLower()))
        name = safeFileBaseName(name.left(dot), QStringLiteral("reporte"));
    return name;
}

QStringList filtroExtensiones(const QString &safeName)
{
    const qsizetype dot = safeName.lastIndexOf(QLatin1Char('.'));
    const QString ext = dot >= 0 ? safeName.mid(dot + 1).toLower() : QString();
    // A known extension restricts the dialog to that one type, so reporte.xlsx offers only xlsx; a
    // name without one offers the whole list.
    if (extensionesGuardables().contains(ext))
        return {ext};
    return extensionesGuardables();
}

} // namespace reportes_export_detail
