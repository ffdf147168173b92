/*
 * Checks the report export helpers: CSV bytes, formula guarding, number recognition, the XLSX
 * workbook, file names and saving through the dialog. Workbook tests unzip what
 * reporteToExcelXml() returns and read its XML back, so they mostly compare parts, elements and
 * cells instead of archive bytes. Table-driven slots take their rows from the slot of the same
 * name ending in _data, and the column names and types there must match the QFETCH calls. Save
 * tests install a picker that answers in place of the dialog, and cleanup() removes it after each
 * test.
 */
#include "core/io/media_extension.h"
#include "core/io/spreadsheet_cell.h"
#include "core/io/zip_archive.h"
#include "core/ui/save_file_dialog.h"
#include "features/modules/reportes/ui/reportes_export.h"

#include "task_runner.h"
#include "ui_test_main.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QXmlStreamReader>

#include <cmath>
#include <limits>

namespace tst_reportes_export {

using namespace reportes_export_detail;

namespace {

// One zip entry, unpacked whole; lists of these keep the order of the archive.
struct Parte
{
    QString nombre;
    QByteArray bytes;
};

// Any failure on an entry gives back an empty list instead of the entries read so far, so a
// damaged archive cannot pass as a shorter one.
QList<Parte> descomprimir(const QByteArray &zipBytes)
{
    QList<Parte> out;
    const std::unique_ptr<ZipArchive> zip = mediaExtensionPart<ZipPart>().openBytes(zipBytes);
    if (!zip)
        return out;
    for (bool more = zip->goToFirst(); more; more = zip->goToNext()) {
        const std::optional<ZipEntryHeader> h = zip->current();
        if (!h || !zip->openCurrent())
            return {};
        QByteArray bytes;
        // Reads up to 64 KiB at a time until an empty chunk comes back. The entry is kept only if
        // closeCurrent() succeeds as well.
        for (QByteArray chunk = zip->read(65536); !chunk.isEmpty(); chunk = zip->read(65536))
            bytes += chunk;
        if (!zip->closeCurrent())
            return {};
        out.append({h->name, bytes});
    }
    return out;
}

// The name must match exactly, case and folders included. A missing part and an empty one both
// come back as empty bytes.
QByteArray parte(const QList<Parte> &partes, const QString &nombre)
{
    for (const Parte &p : partes)
        if (p.nombre == nombre)
            return p.bytes;
    return {};
}

// One cell as read back: its reference, t, s and text (the v or the inline t).
struct Celda
{
    QString r;
    QString t;
    QString s;
    QString texto;
};

// The sheet's rows, each its r and its cells; fails the test on malformed XML.
QList<QPair<QString, QList<Celda>>> leerHoja(const QByteArray &xml)
{
    QList<QPair<QString, QList<Celda>>> rows;
    QXmlStreamReader reader(xml);
    // Lives outside the loop because a cell is spread over several tokens: the start of c sets the
    // attributes, v or t adds the text, and the end of c stores it.
    Celda celda;
    while (!reader.atEnd()) {
        reader.readNext();
        if (reader.isStartElement()) {
            if (reader.name() == u"row") {
                rows.append(qMakePair(reader.attributes().value(QStringLiteral("r")).toString(), QList<Celda>{}));
            } else if (reader.name() == u"c") {
                // Replaces the whole struct, text included, so a cell without a value does not
                // inherit the text of the one before it.
                celda = Celda{reader.attributes().value(QStringLiteral("r")).toString(),
                              reader.attributes().value(QStringLiteral("t")).toString(),
                              reader.attributes().value(QStringLiteral("s")).toString(), QString()};
            } else if (reader.name() == u"v" || reader.name() == u"t") {
                // Reads on to the closing tag of v or t, so the loop continues with whatever
                // follows that element.
                celda.texto = reader.readElementText();
            } else if (reader.name() == u"f") {
                rows.clear();
                return rows; // a formula never belongs in these sheets
            }
        } else if (reader.isEndElement() && reader.name() == u"c") {
            // Needs an open row: a c outside any row would call last() on an empty list.
            rows.last().second.append(celda);
        }
    }
    if (reader.hasError())
        qWarning() << "XML:" << reader.errorString();
    // An error discards the rows already read, so the caller's size check fails instead of half a
    // sheet being compared.
    return reader.hasError() ? QList<QPair<QString, QList<Celda>>>{} : rows;
}

// Sends one text through the full path: build a workbook with header H and a single row, unzip it,
// parse the sheet. If the sheet is not exactly a header and a one-cell row, the result is an empty
// Celda, whose blank reference can't equal "A2".
Celda celdaUnica(const QString &texto)
{
    const QList<Parte> partes = descomprimir(reporteToExcelXml({QStringLiteral("H")}, {{texto}}));
    const auto rows = leerHoja(parte(partes, QStringLiteral("xl/worksheets/sheet1.xml")));
    return rows.size() == 2 && rows.at(1).second.size() == 1 ? rows.at(1).second.first() : Celda{};
}

// Element names of a part with the attributes asked for, in document order.
QStringList elementos(const QByteArray &xml, const QStringList &attrs)
{
    QStringList out;
    QXmlStreamReader reader(xml);
    while (!reader.atEnd()) {
        reader.readNext();
        if (!reader.isStartElement())
            continue;
        QString line = reader.name().toString();
        // Attributes come out in the order asked for, not the order in the file, and absent ones
        // are skipped. Default with Extension "rels" thus starts "Default Extension=rels". Element
        // text is not included.
        for (const QString &a : attrs)
            if (reader.attributes().hasAttribute(a))
                line += QLatin1Char(' ') + a + QLatin1Char('=') + reader.attributes().value(a).toString();
        out << line;
    }
    // Malformed XML gives the single entry "error", which no expected list contains.
    return reader.hasError() ? QStringList{QStringLiteral("error")} : out;
}

} // namespace

class TstReportesExport : public QObject
{
    Q_OBJECT

private slots:
    // The picker is process-wide and its lambdas refer to locals of the test that set it, so it
    // must go before the next test starts.
    void cleanup() { setSaveFilePathPickerForTests({}); }

    // Compares bytes instead of strings, which also fixes the encoding as UTF-8 without a byte
    // order mark and the row ending as a single line feed.
    void csvExactBytes_data()
    {
        QTest::addColumn<QStringList>("headers");
        QTest::addColumn<QList<ReporteFila>>("rows");
        QTest::addColumn<bool>("encabezados");
        QTest::addColumn<QByteArray>("esperado");
        // Each field is quoted, even a null string, and a quote inside is doubled: x"y becomes
        // "x""y".
        QTest::newRow("quote doubled, empty quoted")
            << QStringList{"A", "B"} << QList<ReporteFila>{{QStringLiteral("x\"y"), QString()}} << true
            << QByteArray("\"A\",\"B\"\n\"x\"\"y\",\"\"\n");
        QTest::newRow("nothing at all") << QStringList{} << QList<ReporteFila>{} << false << QByteArray();
        // With encabezados false the two headers are not written, and they don't shape the rows
        // either: one cell stays one, three stay three. The workbook, by contrast, pads and cuts
        // to the header count.
        QTest::newRow("rows keep their length")
            << QStringList{"A", "B"} << QList<ReporteFila>{{"1"}, {"1", "2", "3"}} << false
            << QByteArray("\"1\"\n\"1\",\"2\",\"3\"\n");
        // Breaks inside a cell stay as they were given, \r\n included, and so does U+0001, which
        // the workbook would drop.
        QTest::newRow("line breaks, controls, emoji, accents as UTF-8")
            << QStringList{QStringLiteral("Año")}
            << QList<ReporteFila>{{QStringLiteral("a\nb\r\nc\u0001 \U0001F69A")}} << true
            << QByteArray("\"A\xC3\xB1o\"\n\"a\nb\r\nc\x01 \xF0\x9F\x9A\x9A\"\n");
        // The guard's apostrophe goes inside the quotes, and the quotes of the cell itself are
        // still doubled after it. -15.50 passes untouched because it is a complete negative
        // number.
        QTest::newRow("formula starters guarded, numbers not")
            << QStringList{} << QList<ReporteFila>{{"=HYPERLINK(\"http://x\",\"y\")", "+1", "-", "@SUM", "-15.50", "\tx", "\rx"}}
            << false
            << QByteArray("\"'=HYPERLINK(\"\"http://x\"\",\"\"y\"\")\",\"'+1\",\"'-\",\"'@SUM\",\"-15.50\",\"'\tx\",\"'\rx\"\n");
    }
    void csvExactBytes()
    {
        QFETCH(QStringList, headers);
        QFETCH(QList<ReporteFila>, rows);
        QFETCH(bool, encabezados);
        QFETCH(QByteArray, esperado);
        QCOMPARE(reporteToCsv(headers, rows, encabezados), esperado);
    }

    // A cell that starts with =, +, -, @, tab or carriage return gets an apostrophe in front, so a
    // spreadsheet takes it as text. The exception is a minus that begins a plain number, or
    // negative amounts would turn into text.
    void cellGuard_data()
    {
        QTest::addColumn<QString>("celda");
        QTest::addColumn<QString>("escrita");
        QTest::newRow("hyperlink") << "=HYPERLINK(\"a\")" << "'=HYPERLINK(\"a\")";
        QTest::newRow("plus") << "+1" << "'+1";
        QTest::newRow("lone minus") << "-" << "'-";
        QTest::newRow("at") << "@SUM" << "'@SUM";
        QTest::newRow("tab") << "\t=1" << "'\t=1";
        QTest::newRow("cr") << "\r=1" << "'\r=1";
        QTest::newRow("negative decimal") << "-15.50" << "-15.50";
        QTest::newRow("negative integer") << "-3" << "-3";
        // The exemption looks at the whole cell: -1 alone would pass, but the +2 behind it makes
        // this an expression.
        QTest::newRow("minus then text") << "-1+2" << "'-1+2";
        // A decimal point must have digits after it for the cell to count as a number.
        QTest::newRow("trailing point") << "-1." << "'-1.";
        // Only the first character can trigger the guard, so an equals sign further on is harmless
        // to the text.
        QTest::newRow("plain text") << "Acme = 1" << "Acme = 1";
        QTest::newRow("empty") << "" << "";
    }
    void cellGuard()
    {
        QFETCH(QString, celda);
        QFETCH(QString, escrita);
        QCOMPARE(guardCsvFormulaCell(celda), escrita);
    }

    // In rows marked false, valor is a filler that recognition() does not compare.
    void recognition_data()
    {
        QTest::addColumn<QString>("texto");
        QTest::addColumn<bool>("numero");
        QTest::addColumn<double>("valor");
        QTest::newRow("date") << "2025-03-14" << false << 0.0;
        QTest::newRow("date then text") << "2025-03-14 10:00" << false << 0.0;
        // Converting would lose the zeros of an identifier. "0" and "0.50" below show that a
        // single zero is still numeric.
        QTest::newRow("leading zero stays text") << "00123" << false << 0.0;
        // Excel keeps 15 significant digits, so a longer code would lose its last ones as a
        // number. A double could still hold this value; the limit comes from the spreadsheet.
        QTest::newRow("sixteen digits stay text") << "1234567890123456" << false << 0.0;
        QTest::newRow("fifteen digits") << "123456789012345" << true << 123456789012345.0;
        QTest::newRow("zero") << "0" << true << 0.0;
        QTest::newRow("negative") << "-15" << true << -15.0;
        // Without a currency a lone point is the decimal mark, giving 1.234. After "S/" two rows
        // down the same characters mean 1234, because there the point groups thousands.
        QTest::newRow("plain decimal first") << "1.234" << true << 1.234;
        QTest::newRow("zero decimal") << "0.50" << true << 0.5;
        QTest::newRow("soles thousands") << "S/ 1.234" << true << 1234.0;
        QTest::newRow("soles comma decimal") << "S/ 1.234,50" << true << 1234.5;
        // With both marks present the later one is the decimal: the point here, the comma in "S/
        // 1.234,50".
        QTest::newRow("us grouping") << "1,234.56" << true << 1234.56;
        QTest::newRow("comma decimal") << "12,5" << true << 12.5;
        // A lone comma followed by three digits groups thousands, so 1,234 is 1234, while 12,5
        // above is 12.5.
        QTest::newRow("comma thousands") << "1,234" << true << 1234.0;
        QTest::newRow("trailing comma") << "12," << true << 12.0;
        QTest::newRow("lower-case usd") << "usd 7" << true << 7.0;
        QTest::newRow("euro sign") << "\u20AC5" << true << 5.0;
        QTest::newRow("PEN negative") << "PEN -2,50" << true << -2.5;
        QTest::newRow("percent") << "18%" << false << 0.0;
        QTest::newRow("series") << "F001-123" << false << 0.0;
        QTest::newRow("two points") << "1.2.3" << false << 0.0;
        QTest::newRow("currency alone") << "S/" << false << 0.0;
        // Starts with the currency code PEN, but what is left after it is no number, so the word
        // stays text.
        QTest::newRow("PEN word") << "PENDIENTE" << false << 0.0;
        QTest::newRow("blank") << "   " << false << 0.0;
        QTest::newRow("trimmed") << " 42 " << true << 42.0;
    }
    void recognition()
    {
        QFETCH(QString, texto);
        QFETCH(bool, numero);
        QFETCH(double, valor);
        const std::optional<double> v = tryParseExcelNumber(texto);
        QCOMPARE(v.has_value(), numero);
        // Skips the comparison for refused texts, where v is empty and must not be dereferenced.
        if (numero)
            QCOMPARE(*v, valor);
    }

    // t is the cell type, s the index into cellXfs and v the text read back. Style 1 goes to
    // numbers with a fraction and 2 to whole ones; text cells carry no style, hence the empty s.
    void numberCells_data()
    {
        QTest::addColumn<QString>("texto");
        QTest::addColumn<QString>("t");
        QTest::addColumn<QString>("s");
        QTest::addColumn<QString>("v");
        // Values are rounded to six decimals and trailing zeros are dropped, so the binary
        // remainder disappears and 0.3 is left.
        QTest::newRow("float noise") << "0.30000000000000004" << "n" << "1" << "0.3";
        // Only 1e-10 away from 2, so it gets the whole-number style as well as the text "2".
        QTest::newRow("below 1e-9") << "2.0000000001" << "n" << "2" << "2";
        QTest::newRow("fraction") << "12.5" << "n" << "1" << "12.5";
        QTest::newRow("six decimals") << "1.23456789" << "n" << "1" << "1.234568";
        QTest::newRow("integer") << "-15" << "n" << "2" << "-15";
        QTest::newRow("soles") << "S/ 1.234,50" << "n" << "1" << "1234.5";
        QTest::newRow("identifier text") << "00123" << "inlineStr" << "" << "00123";
        // Twenty digits with zeros in front: both the leading-zero rule and the 15-digit limit
        // keep it text.
        QTest::newRow("CCI text") << "00212345678901234567" << "inlineStr" << "" << "00212345678901234567";
        // The XML reader has already undone the escaping, so this proves that the text survives
        // the round trip, not which entities were written.
        QTest::newRow("escaped") << "a<b>&\"c'" << "inlineStr" << "" << "a<b>&\"c'";
        // No apostrophe here, unlike in CSV: an inline string is stored as text and is not
        // evaluated as a formula.
        QTest::newRow("formula stays a string") << "=1+1" << "inlineStr" << "" << "=1+1";
        QTest::newRow("forbidden XML dropped")
            << QStringLiteral("a\u0001\u000Bb\uFFFE\uFFFF") + QChar(0xD800) + QStringLiteral("c\t\U0001F69A")
            << "inlineStr" << "" << QStringLiteral("abc\t\U0001F69A");
    }
    void numberCells()
    {
        QFETCH(QString, texto);
        QFETCH(QString, t);
        QFETCH(QString, s);
        QFETCH(QString, v);
        const Celda c = celdaUnica(texto);
        // Row 1 holds the header, so the tested cell is the first one of row 2.
        QCOMPARE(c.r, QStringLiteral("A2"));
        QCOMPARE(c.t, t);
        QCOMPARE(c.s, s);
        QCOMPARE(c.texto, v);
    }

    void valueTextsAndStyles()
    {
        QCOMPARE(excelNumberValue(0.1 + 0.2), QStringLiteral("0.3"));
        // A sheet's number cell cannot hold NaN, so 0 is written; the sign of -0.0 below is
        // dropped as well.
        QCOMPARE(excelNumberValue(std::numeric_limits<double>::quiet_NaN()), QStringLiteral("0"));
        QCOMPARE(excelNumberValue(-0.0), QStringLiteral("0"));
        // The two values lie on either side of the tolerance: 1e-10 off still counts as whole,
        // 1e-6 off is a fraction. The latter is also the smallest difference that six decimals can
        // show.
        QCOMPARE(excelNumberStyle(2.0000000001), 2);
        QCOMPARE(excelNumberStyle(2.000001), 1);
    }

    // Columns are zero-based and the letters have no zero digit, so each length starts over with
    // A: 701 is ZZ and 702 is AAA. For XFD, 24*676 + 6*26 + 4 = 16384, which is index 16383.
    void columnLetters_data()
    {
        QTest::addColumn<int>("columna");
        QTest::addColumn<QString>("letras");
        QTest::newRow("first") << 0 << "A";
        QTest::newRow("26th") << 25 << "Z";
        QTest::newRow("27th") << 26 << "AA";
        QTest::newRow("28th") << 27 << "AB";
        QTest::newRow("52nd") << 51 << "AZ";
        QTest::newRow("53rd") << 52 << "BA";
        QTest::newRow("702nd") << 701 << "ZZ";
        QTest::newRow("703rd") << 702 << "AAA";
        QTest::newRow("last of excel") << 16383 << "XFD";
    }
    void columnLetters()
    {
        QFETCH(int, columna);
        QFETCH(QString, letras);
        QCOMPARE(excelColLetter(columna), letras);
    }

    void excelNumeroCases_data()
    {
        QTest::addColumn<double>("valor");
        QTest::addColumn<int>("decimales");
        QTest::addColumn<QString>("texto");
        QTest::newRow("NaN") << std::numeric_limits<double>::quiet_NaN() << 2 << "0";
        // Values that are not finite give a bare "0" whatever the number of decimals, not "0.00".
        QTest::newRow("+inf") << std::numeric_limits<double>::infinity() << 2 << "0";
        QTest::newRow("-inf") << -std::numeric_limits<double>::infinity() << 0 << "0";
        QTest::newRow("negative") << -3.0 << 2 << "-3.00";
        QTest::newRow("no grouping") << 1234.5 << 2 << "1234.50";
        // Halves go away from zero on both sides, 2.5 to 3 and -2.5 to -3, not to the nearest even
        // digit.
        QTest::newRow("half away") << 2.5 << 0 << "3";
        QTest::newRow("negative half away") << -2.5 << 0 << "-3";
        // Not a true half: the double nearest to 1.0005 lies slightly below it, so three decimals
        // give 1.000 and not 1.001.
        QTest::newRow("three decimals") << 1.0005 << 3 << "1.000";
        QTest::newRow("large") << 12345678.9 << 2 << "12345678.90";
    }
    void excelNumeroCases()
    {
        QFETCH(double, valor);
        QFETCH(int, decimales);
        QFETCH(QString, texto);
        QCOMPARE(excelNumero(valor, decimales), texto);
        // What excelNumero writes, the sheet reads back as that number.
        if (std::isfinite(valor))
            QCOMPARE(tryParseExcelNumber(texto).value_or(-1), texto.toDouble());
    }

    // Three headers with one row of two cells and one of four, so padding and cutting are both
    // exercised in a single workbook.
    void workbookParts()
    {
        const QList<Parte> partes = descomprimir(reporteToExcelXml({"1", "B", "C"}, {{"10", "x"}, {"a", "b", "c", "d"}}));
        QStringList nombres;
        for (const Parte &p : partes) {
            nombres << p.nombre;
            QVERIFY2(p.bytes.startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"),
                     qPrintable(p.nombre));
        }
        // Compares the order of the entries too, not just their presence.
        QCOMPARE(nombres, (QStringList{"[Content_Types].xml", "_rels/.rels", "xl/workbook.xml",
                                       "xl/_rels/workbook.xml.rels", "xl/styles.xml", "xl/worksheets/sheet1.xml"}));

        // PartName begins with a slash although the zip entry names above do not.
        QCOMPARE(elementos(parte(partes, "[Content_Types].xml"), {"Extension", "PartName", "ContentType"}),
                 (QStringList{
                     "Types",
                     "Default Extension=rels ContentType=application/vnd.openxmlformats-package.relationships+xml",
                     "Default Extension=xml ContentType=application/xml",
                     "Override PartName=/xl/workbook.xml "
                     "ContentType=application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml",
                     "Override PartName=/xl/worksheets/sheet1.xml "
                     "ContentType=application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml",
                     "Override PartName=/xl/styles.xml "
                     "ContentType=application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml"}));
        // Serves twice: as the prefix of the relationship types and as the namespace of the
        // sheet's id attribute.
        const QString rel = QStringLiteral("http://schemas.openxmlformats.org/officeDocument/2006/relationships");
        QCOMPARE(elementos(parte(partes, "_rels/.rels"), {"Id", "Type", "Target"}),
                 (QStringList{"Relationships", "Relationship Id=rId1 Type=" + rel + "/officeDocument Target=xl/workbook.xml"}));
        // Targets are relative to the xl folder, so they lack the "xl/" that the package-level
        // target has. rId1 is the id by which the workbook's sheet element refers to this
        // worksheet.
        QCOMPARE(elementos(parte(partes, "xl/_rels/workbook.xml.rels"), {"Id", "Type", "Target"}),
                 (QStringList{"Relationships", "Relationship Id=rId1 Type=" + rel + "/worksheet Target=worksheets/sheet1.xml",
                              "Relationship Id=rId2 Type=" + rel + "/styles Target=styles.xml"}));

        QXmlStreamReader wb(parte(partes, "xl/workbook.xml"));
        bool sheetFound = false;
        while (!wb.atEnd()) {
            wb.readNext();
            if (wb.isStartElement() && wb.name() == u"workbook")
                QCOMPARE(wb.namespaceUri(), QStringLiteral("http://schemas.openxmlformats.org/spreadsheetml/2006/main"));
            if (wb.isStartElement() && wb.name() == u"sheet") {
                sheetFound = true;
                QCOMPARE(wb.attributes().value(QStringLiteral("name")).toString(), QStringLiteral("Reporte"));
                QCOMPARE(wb.attributes().value(QStringLiteral("sheetId")).toString(), QStringLiteral("1"));
                // Looked up by namespace and not by prefix, so the prefix chosen in the file does
                // not matter.
                QCOMPARE(wb.attributes().value(rel, QStringLiteral("id")).toString(), QStringLiteral("rId1"));
            }
        }
        QVERIFY(!wb.hasError());
        // Without this, a workbook with no sheet element would pass, as the comparisons in the
        // loop would never run.
        QVERIFY(sheetFound);

        // The order of the cellXfs entries is what a cell's s refers to: index 0 is the default, 1
        // uses number format 4 for fractions and 2 uses format 1 for whole numbers. Inserting an
        // entry between them would restyle the number cells.
        QCOMPARE(elementos(parte(partes, "xl/styles.xml"),
                           {"count", "val", "patternType", "numFmtId", "fontId", "fillId", "borderId", "xfId",
                            "applyNumberFormat"}),
                 (QStringList{"styleSheet", "fonts count=1", "font", "sz val=11", "name val=Calibri", "fills count=2",
                              "fill", "patternFill patternType=none", "fill", "patternFill patternType=gray125",
                              "borders count=1", "border", "cellStyleXfs count=1",
                              "xf numFmtId=0 fontId=0 fillId=0 borderId=0", "cellXfs count=3",
                              "xf numFmtId=0 fontId=0 fillId=0 borderId=0 xfId=0",
                              "xf numFmtId=4 fontId=0 fillId=0 borderId=0 xfId=0 applyNumberFormat=1",
                              "xf numFmtId=1 fontId=0 fillId=0 borderId=0 xfId=0 applyNumberFormat=1"}));

        // Header digits stay text; the short row is padded, the long one cut.
        const QByteArray sheet = parte(partes, "xl/worksheets/sheet1.xml");
        // Checked on the raw bytes because the parsed form would hide the exact layout and the
        // absence of an s attribute on text cells.
        QVERIFY(sheet.contains("<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>1</t></is></c>"));
        QVERIFY(sheet.contains("</row><row r=\"2\">"));
        const auto rows = leerHoja(sheet);
        QCOMPARE(rows.size(), 3);
        QStringList refs;
        for (const auto &row : rows)
            for (const Celda &c : row.second)
                refs << row.first + ':' + c.r + ':' + c.t + ':' + c.s + ':' + c.texto;
        // Each entry reads row:cell:type:style:text. The "10" in the data becomes a number of
        // style 2 while the header "1" does not, C2 is padded with an empty string and "d" has no
        // cell.
        QCOMPARE(refs, (QStringList{"1:A1:inlineStr::1", "1:B1:inlineStr::B", "1:C1:inlineStr::C",
                                    "2:A2:n:2:10", "2:B2:inlineStr::x", "2:C2:inlineStr::",
                                    "3:A3:inlineStr::a", "3:B3:inlineStr::b", "3:C3:inlineStr::c"}));
    }

    void fileNames_data()
    {
        QTest::addColumn<QString>("base");
        QTest::addColumn<int>("formato");
        QTest::addColumn<QStringList>("meses");
        QTest::addColumn<QString>("nombre");
        QTest::newRow("one month") << "reporte_cuentas" << int(ExportFormatoReporte::excel) << QStringList{"2025-03"}
                                   << "reporte_cuentas_2025_03.xlsx";
        QTest::newRow("two months") << "reporte_cuentas" << int(ExportFormatoReporte::excel)
                                    << QStringList{"2025-03", "2025-04"} << "reporte_cuentas_2_meses.xlsx";
        QTest::newRow("no months, atu") << "reporte_cuentas" << int(ExportFormatoReporte::atu) << QStringList{}
                                        << "reporte_cuentas_todos.xlsx";
        QTest::newRow("pdf") << "informe_cuentas" << int(ExportFormatoReporte::pdf) << QStringList{"2025-01"}
                             << "informe_cuentas_2025_01.pdf";
        QTest::newRow("csv") << "r" << int(ExportFormatoReporte::csv) << QStringList{"a", "b", "c"} << "r_3_meses.csv";
        QTest::newRow("zip") << "r" << int(ExportFormatoReporte::zip) << QStringList{} << "r_todos.zip";
    }
    void fileNames()
    {
        QFETCH(QString, base);
        QFETCH(int, formato);
        QFETCH(QStringList, meses);
        QFETCH(QString, nombre);
        // The months are passed as a set, so their order cannot affect the name and repeated ones
        // would count once.
        QCOMPARE(nombreArchivoReporte(base, ExportFormatoReporte(formato), QSet<QString>(meses.begin(), meses.end())),
                 nombre);
    }

    void formatTexts()
    {
        QCOMPARE(exportFormatoTexto(ExportFormatoReporte::atu), QStringLiteral("ExportFormatoReporte.atu"));
        QCOMPARE(exportFormatoEtiqueta(ExportFormatoReporte::excel), QStringLiteral("Excel"));
        QCOMPARE(exportFormatoExtension(ExportFormatoReporte::atu), QStringLiteral("xlsx"));
    }

    // Each row follows one name through the save: as suggested, as the dialog receives it with its
    // extension filter, as the picker answers, and as the file ends up on disk.
    void savedThroughThePicker_data()
    {
        QTest::addColumn<QString>("sugerido");
        QTest::addColumn<QString>("nombreDialogo");
        QTest::addColumn<QStringList>("filtro");
        QTest::addColumn<QString>("elegido");
        QTest::addColumn<QString>("escrito");
        // The filter offered when the suggested name has no extension, or has one outside this
        // list.
        const QStringList cuatro{"pdf", "xlsx", "csv", "zip"};
        // The extension is recognised whatever its case; the name keeps its capitals and the
        // filter is lower case.
        QTest::newRow("its own extension") << "informe.PDF" << "informe.PDF" << QStringList{"pdf"} << "informe.pdf"
                                           << "informe.pdf";
        QTest::newRow("no extension") << "informe" << "informe" << cuatro << "informe.csv" << "informe.csv";
        QTest::newRow("path climbing") << "../a.pdf" << "a.pdf" << QStringList{"pdf"} << "a.pdf" << "a.pdf";
        // Windows reserves CON as a device name even with an extension, so an underscore is put in
        // front.
        QTest::newRow("device name") << "CON.csv" << "_CON.csv" << QStringList{"csv"} << "_CON.csv" << "_CON.csv";
        QTest::newRow("foreign extension") << "x.exe" << "x" << cuatro << "x.pdf" << "x.pdf";
        // The empty choice makes the picker answer with the folder itself; the file then lands
        // inside it under the suggested name.
        QTest::newRow("chosen folder") << "F001-12.zip" << "F001-12.zip" << QStringList{"zip"} << "" << "F001-12.zip";
    }
    void savedThroughThePicker()
    {
        QFETCH(QString, sugerido);
        QFETCH(QString, nombreDialogo);
        QFETCH(QStringList, filtro);
        QFETCH(QString, elegido);
        QFETCH(QString, escrito);
        QTemporaryDir dir;
        QString title, name;
        QStringList extensions;
        setSaveFilePathPickerForTests([&](QWidget *, QString t, QString n, QStringList e) -> QCoro::Task<std::optional<QString>> {
            title = t;
            name = n;
            extensions = e;
            co_return dir.filePath(elegido);
        });
        const std::optional<QString> path = test_support::runTask(
            guardarReporteArchivo(nullptr, QByteArray("bytes"), sugerido, QStringLiteral("Guardar reporte de cuentas")));
        QCOMPARE(title, QStringLiteral("Guardar reporte de cuentas"));
        QCOMPARE(name, nombreDialogo);
        QCOMPARE(extensions, filtro);
        QVERIFY(path);
        // Both sides are normalised first, so a doubled or trailing separator makes no difference.
        QCOMPARE(QDir::cleanPath(*path), QDir::cleanPath(dir.filePath(escrito)));
        QFile f(*path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), QByteArray("bytes"));
        // Exactly one file, so no temporary or second copy may remain beside the saved one.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::NoDotAndDotDot).size(), 1);
    }

    void cancelledWritesNothing()
    {
        QTemporaryDir dir;
        // Cancelling can show up as no value or as an empty path, and both must give nullopt.
        for (const std::optional<QString> &answer : {std::optional<QString>(), std::optional<QString>(QString())}) {
            setSaveFilePathPickerForTests([&](QWidget *, QString, QString, QStringList) -> QCoro::Task<std::optional<QString>> {
                co_return answer;
            });
            QCOMPARE(test_support::runTask(guardarReporteArchivo(nullptr, QByteArray("x"), "a.csv", "t")), std::nullopt);
        }
        QVERIFY(QDir(dir.path()).isEmpty());
    }
};

KORVAN_UI_TEST_MAIN(TstReportesExport)

} // namespace tst_reportes_export

#include "tst_reportes_export.moc"
