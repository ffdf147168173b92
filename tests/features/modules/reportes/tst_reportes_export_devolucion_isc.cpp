/*
 * Tests the export of the fuel tax refund report: the text of single CSV cells, the ZIP pack with
 * its CSV files and optional workbook, the source that supplies that workbook, and the PDF guide.
 * Helpers build report objects from JSON, and the results are read back by unpacking the ZIP or
 * extracting the PDF text, so the checks look at the finished bytes. The workbook is accepted only
 * when it matches a pin for its quarter, so the tests derive pin, asset file and served answer
 * from the same synthetic bytes and then spoil one of them. Downloads go to a fake service that
 * also records the requests it received.
 */
#include "core/io/media_extension.h"
#include "core/io/zip_archive.h"
#include "features/modules/reportes/ui/reportes_export_devolucion_isc.h"
#include "features/modules/reportes/ui/reportes_pdf_kit.h"

#include "fake_service.h"
#include "task_runner.h"
#include "ui_test_main.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPdfDocument>
#include <QTemporaryDir>
#include <QTest>

namespace tst_reportes_export_devolucion_isc {

using namespace devolucion_isc_macro;

namespace {

// One unpacked ZIP entry: its name as stored in the archive and its full content after
// decompression.
struct Parte
{
    QString nombre;
    QByteArray bytes;
};

// Unpacks an archive held in memory, keeping the entries in archive order because the tests
// compare that order too. A failure halfway returns an empty list instead of the entries read so
// far, so a damaged archive cannot pass as a shorter one.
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
        // The entry is read in pieces of up to 64 KiB until an empty piece ends it.
        for (QByteArray chunk = zip->read(65536); !chunk.isEmpty(); chunk = zip->read(65536))
            bytes += chunk;
        if (!zip->closeCurrent())
            return {};
        out.append({h->name, bytes});
    }
    return out;
}

QStringList nombres(const QList<Parte> &partes)
{
    QStringList out;
    for (const Parte &p : partes)
        out << p.nombre;
    return out;
}

// Returns the content of the first entry with this name. A missing entry gives an empty array,
// which looks the same as an empty file, so the tests check the list of names first where that
// matters.
QByteArray parte(const QList<Parte> &partes, const QString &nombre)
{
    for (const Parte &p : partes)
        if (p.nombre == nombre)
            return p.bytes;
    return {};
}

// A synthetic workbook: no real one is read anywhere in the tests.
QByteArray libroSintetico(int bytes = 5000)
{
    QByteArray out;
    out.reserve(bytes);
    for (int i = 0; i < bytes; ++i)
        out.append(char('A' + (i * 7) % 26));
    return out;
}

// The digest is lowercase hexadecimal text, the form in which the pin holds it, not the 32 raw
// bytes.
QByteArray digest(const QByteArray &bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex();
}

// Builds the pin that exactly fits the given workbook: file name, download path, digest and size.
// The file name is also the name the tests give to the local asset and expect inside the ZIP.
MacroIscPin pinDe(const QByteArray &libro, const QString &ruta = QStringLiteral("/orientacion/modelo.xlsm"))
{
    return {QStringLiteral("Macro_ISC_Transportista_2026Q2.xlsm"), ruta, digest(libro), libro.size()};
}

// Builds a source with a single pin, for 2026Q2, so a request for another quarter finds none. An
// empty assetsDir leaves only the download, and an empty host leaves only the local asset; the
// tests use this to exercise one route at a time.
MacroSource fuente(const QString &assetsDir, const QString &host, const MacroIscPin &pin, int deadlineMs = 10000)
{
    MacroSource::Config c;
    c.assetsDir = assetsDir;
    c.host = QUrl(host);
    c.pins.insert(QStringLiteral("2026Q2"), pin);
    c.deadline = std::chrono::milliseconds(deadlineMs);
    return MacroSource(std::move(c));
}

// A source without pins, directory or host, for packs that must be built without the workbook.
MacroSource sinMacro()
{
    return MacroSource(MacroSource::Config{});
}

// Parses one row through the same fromJson the report uses, so the cell tests see the value types
// that JSON parsing really produces.
DevolucionIscAnexoRow fila(const QByteArray &json)
{
    return DevolucionIscAnexoRow::fromJson(QJsonDocument::fromJson(json).object());
}

ReporteDevolucionIscResponse reporte(const QByteArray &json)
{
    return ReporteDevolucionIscResponse::fromJson(QJsonDocument::fromJson(json).object());
}

// The smallest report that passes the quarter and period check. It has no annex rows, so whatever
// ends up in the pack comes from elsewhere.
const QByteArray kBase = R"({"filtro":{"trimestre":"2026Q2","per4949":"202606","fecha_desde":"2026-04-01","fecha_hasta":"2026-06-30"}})";

} // namespace

// Qt Test runs the private slots in the order of their declaration and treats a slot ending in
// _data as the table of the slot with the same name, so the two must be renamed together.
class TestReportesExportDevolucionIsc : public QObject
{
    Q_OBJECT

private slots:
    void macroCell_data();
    void macroCell();
    void macroCellKeepsDoubleForm();
    void packRefusals_data();
    void packRefusals();
    void packEntriesAndCsv();
    void packWithoutRowsOrWorkbook();
    void packWithWorkbookOnly();
    void sourceDownload_data();
    void sourceDownload();
    void sourceRedirectElsewhere();
    void sourceHangEndsOnDeadline();
    void sourceAssetFirst_data();
    void sourceAssetFirst();
    void sourceWithoutDigestGivesNothing();
    void guideReadBack();
    void guideFailsOnBadTotals();
    void presentationLink_data();
    void presentationLink();
};

void TestReportesExportDevolucionIsc::macroCell_data()
{
    QTest::addColumn<QByteArray>("row");
    QTest::addColumn<QString>("column");
    QTest::addColumn<QString>("expected");
    // A numeric amount is written with two decimals, but an amount that arrives as text is copied
    // unchanged: 80.5 becomes 80.50, while "80.5" stays 80.5.
    QTest::newRow("amount two decimals") << QByteArray(R"({"CVCOMPRA":80.5})") << "CVCOMPRA" << "80.50";
    QTest::newRow("sale IGV amount") << QByteArray(R"({"IGVPROM":3})") << "IGVPROM" << "3.00";
    QTest::newRow("amount as text kept") << QByteArray(R"({"CVCOMPRA":"80.5"})") << "CVCOMPRA" << "80.5";
    QTest::newRow("order is an integer") << QByteArray(R"({"ORDEN":3})") << "ORDEN" << "3";
    QTest::newRow("order 3.0 still integer") << QByteArray(R"({"ORDEN":3.0})") << "ORDEN" << "3";
    // Eleven digits are more than the default number formatting of a double prints in full, so a
    // RUC sent as a number would turn into exponent notation without special care.
    QTest::newRow("RUC as number no exponent") << QByteArray(R"({"RUC":20123456789})") << "RUC" << "20123456789";
    QTest::newRow("period as number") << QByteArray(R"({"PERIODO":202604})") << "PERIODO" << "202604";
    QTest::newRow("QC decimal shortest") << QByteArray(R"({"QC":12.5})") << "QC" << "12.5";
    QTest::newRow("QC integer") << QByteArray(R"({"QC":12})") << "QC" << "12";
    QTest::newRow("exchange rate") << QByteArray(R"({"TIPCAMBIO":3.75})") << "TIPCAMBIO" << "3.75";
    QTest::newRow("absent") << QByteArray(R"({})") << "CSERIEF" << "";
    QTest::newRow("null") << QByteArray(R"({"CSERIEF":null})") << "CSERIEF" << "";
    QTest::newRow("quote kept raw") << QByteArray(R"({"RAZSOCPRO":"GRIFO \"EL SOL\""})") << "RAZSOCPRO"
                                    << "GRIFO \"EL SOL\"";
    // The output column is ANO, but the data may use the key with Ñ. ANO wins when it has a value;
    // when it is absent or null the other key is read, and if both are missing the cell is empty.
    QTest::newRow("ANO from AÑO") << QByteArray(R"({"AÑO":2026})") << "ANO" << "2026";
    QTest::newRow("ANO null falls to AÑO") << QByteArray(R"({"ANO":null,"AÑO":"2026"})") << "ANO" << "2026";
    QTest::newRow("ANO first") << QByteArray(R"({"ANO":"2025","AÑO":"2026"})") << "ANO" << "2025";
    QTest::newRow("ANO missing") << QByteArray(R"({})") << "ANO" << "";
    // The flag is S only when isc_es_estimado is the boolean true and isc_confirmado is not true.
    // A missing confirmation therefore counts as not confirmed, while a missing estimate or the
    // text "true" gives N.
    QTest::newRow("estimated not confirmed") << QByteArray(R"({"isc_es_estimado":true,"isc_confirmado":false})")
                                             << "ISC_ESTIMADO" << "S";
    QTest::newRow("estimated, confirmed missing") << QByteArray(R"({"isc_es_estimado":true})") << "ISC_ESTIMADO" << "S";
    QTest::newRow("estimated and confirmed") << QByteArray(R"({"isc_es_estimado":true,"isc_confirmado":true})")
                                             << "ISC_ESTIMADO" << "N";
    QTest::newRow("estimated missing") << QByteArray(R"({"isc_confirmado":false})") << "ISC_ESTIMADO" << "N";
    QTest::newRow("estimated as text is not true") << QByteArray(R"({"isc_es_estimado":"true"})") << "ISC_ESTIMADO" << "N";
}

void TestReportesExportDevolucionIsc::macroCell()
{
    QFETCH(QByteArray, row);
    QFETCH(QString, column);
    QFETCH(QString, expected);
    QCOMPARE(devolucion_isc_macro::macroCell(fila(row), column), expected);
}

void TestReportesExportDevolucionIsc::macroCellKeepsDoubleForm()
{
    // Qt's reader keeps 12.0 as the integer 12; a value held as a decimal
    // number keeps its decimal digit.
    const DevolucionIscAnexoRow row{QVariantMap{{"QC", 12.0}, {"TIPCAMBIO", 3.0}, {"ORDEN", 3.0}, {"CVCOMPRA", qQNaN()}}};
    QCOMPARE(devolucion_isc_macro::macroCell(row, "QC"), QStringLiteral("12.0"));
    QCOMPARE(devolucion_isc_macro::macroCell(row, "TIPCAMBIO"), QStringLiteral("3.0"));
    // ORDEN is forced to an integer even when the value is held as 3.0, unlike QC and TIPCAMBIO
    // above.
    QCOMPARE(devolucion_isc_macro::macroCell(row, "ORDEN"), QStringLiteral("3"));
    // An amount that is not a number comes out as plain 0, without the two decimals of ordinary
    // amounts.
    QCOMPARE(devolucion_isc_macro::macroCell(row, "CVCOMPRA"), QStringLiteral("0"));
}

void TestReportesExportDevolucionIsc::packRefusals_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QString>("message");
    QTest::newRow("one blocker")
        << QByteArray(R"({"filtro":{"trimestre":"2026Q2","per4949":"202606"},"preflight_macro":{"bloqueantes":1}})")
        << "El pack no está listo para la Macro: 1 bloqueo(s) pendiente(s).";
    // Both conditions fail in this row, so the message shows which is tested first: the blockers.
    // The count is cut to an integer, so 2.9 is reported as 2 and not rounded to 3.
    QTest::newRow("blockers 2.9 refused, before the quarter")
        << QByteArray(R"({"filtro":{"trimestre":"2025Q4","per4949":"202512"},"preflight_macro":{"bloqueantes":2.9}})")
        << "El pack no está listo para la Macro: 2 bloqueo(s) pendiente(s).";
    QTest::newRow("other period")
        << QByteArray(R"({"filtro":{"trimestre":"2026Q2","per4949":"202603"}})")
        << "La exportación certificada solo está disponible para 2026Q2 (PER4949=202606).";
    QTest::newRow("other quarter")
        << QByteArray(R"({"filtro":{"trimestre":"2026Q1","per4949":"202606"}})")
        << "La exportación certificada solo está disponible para 2026Q2 (PER4949=202606).";
    // The period is compared exactly, without trimming; the quarter is more lenient, as the pack
    // test below passes it with blanks and in lower case.
    QTest::newRow("period with blanks is not the period")
        << QByteArray(R"({"filtro":{"trimestre":"2026Q2","per4949":" 202606"}})")
        << "La exportación certificada solo está disponible para 2026Q2 (PER4949=202606).";
}

void TestReportesExportDevolucionIsc::packRefusals()
{
    QFETCH(QByteArray, json);
    QFETCH(QString, message);
    // The refusal arrives as an exception from the task. No workbook is needed here because the
    // pack must be turned down whatever the source could supply.
    const std::exception_ptr error = test_support::runTaskError(reporteDevolucionIscToMacroZip(reporte(json), sinMacro()));
    QCOMPARE(test_support::errorMessage(error), message);
}

void TestReportesExportDevolucionIsc::packEntriesAndCsv()
{
    QTemporaryDir dir;
    const QByteArray libro = libroSintetico();
    {
        // The inner scope matters: QFile flushes and closes in its destructor, so the source finds
        // the complete workbook on disk when it checks the digest.
        QFile f(dir.filePath(QStringLiteral("Macro_ISC_Transportista_2026Q2.xlsm")));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(libro);
    }
    // The first annex mixes the cases for grouping by period: 202606 comes before 202604, one
    // period has blanks around it, one is a number, and the rows with ORDEN 3 and 4 have an empty
    // or absent period.
    const QByteArray json = R"({
      "filtro":{"trimestre":"  2026q2 ","per4949":"202606"},
      "anexo1":[
        {"PERIODO":"202606","ORDEN":1,"RUC":"20100000001","RAZSOCPRO":"GRIFO \"EL SOL\"","CVCOMPRA":80.5,"QC":12.5},
        {"PERIODO":" 202604 ","ORDEN":2,"CVCOMPRA":"10"},
        {"PERIODO":"","ORDEN":3},
        {"ORDEN":4},
        {"PERIODO":202604,"ORDEN":5}
      ],
      "anexo3":[{"PERIODO":"202605","ORDEN":1,"CVVENTA":100,"IGVPROM":18}],
      "anexo3_1":[{"PERIODO":"202605","ORDEN":7,"PLACA1":"ABC-123"}]
    })";
    const MacroIscZipResult r = test_support::runTask(
        reporteDevolucionIscToMacroZip(reporte(json), fuente(dir.path(), QString(), pinDe(libro))));
    QVERIFY(r.macroIncluida);
    const QList<Parte> partes = descomprimir(r.bytes);
    // The workbook comes first and the read-me last. Between them the files follow the annex
    // number and then the period in ascending order, so 202604 precedes 202606 although its rows
    // came later in the input.
    QCOMPARE(nombres(partes), (QStringList{"Macro_ISC_Transportista_2026Q2.xlsm", "1ANEXO1 202604.csv",
                                           "1ANEXO1 202606.csv", "5ANEXO3 202605.csv", "6ANEXO3.1 202605.csv",
                                           "LEEME.txt"}));
    QCOMPARE(parte(partes, "Macro_ISC_Transportista_2026Q2.xlsm"), libro);

    // Rows keep their order within a period; 26 cells each, no header line.
    const QString abril = QString::fromUtf8(parte(partes, "1ANEXO1 202604.csv"));
    // Each row ends with a line break, so two rows split into three pieces, the last one empty.
    const QStringList lineasAbril = abril.split(QLatin1Char('\n'));
    QCOMPARE(lineasAbril.size(), 3);
    QVERIFY(lineasAbril.last().isEmpty());
    // The period is trimmed only to choose the file; the cell keeps its blanks as received. The
    // numeric 202604 of the row with ORDEN 5 lands in the same file.
    QVERIFY(lineasAbril.at(0).startsWith(QStringLiteral(R"("",""," 202604 ","2",)")));
    QVERIFY(lineasAbril.at(1).startsWith(QStringLiteral(R"("","","202604","5",)")));
    // All cells are quoted, empty ones included, so 26 cells show 25 separators made of quote,
    // comma, quote.
    QCOMPARE(lineasAbril.at(0).count(QStringLiteral("\",\"")), 25);
    const QString junio = QString::fromUtf8(parte(partes, "1ANEXO1 202606.csv"));
    // The exact match also proves that the two rows without a period were left out: no other file
    // of this annex exists, and this one holds a single row. Quotes inside a value are doubled, as
    // CSV requires.
    QCOMPARE(junio, QStringLiteral(R"("20100000001","","202606","1","","GRIFO ""EL SOL""","","","","","","","","","",)"
                                   R"("","80.50","","","","","","12.5","","","")"
                                   "\n"));
    QCOMPARE(QString::fromUtf8(parte(partes, "5ANEXO3 202605.csv")),
             QStringLiteral(R"("","","202605","1","","","","","","","100.00","18.00","","","","","")"
                            "\n"));
    // The expected read-me comes from the production function itself, so this line checks that the
    // right arguments reach it; the fixed text below guards its wording.
    QCOMPARE(QString::fromUtf8(parte(partes, "LEEME.txt")), textoLeeme("2026Q2", "202606", true));
    QVERIFY(textoLeeme("2026Q2", "202606", true).startsWith(
        QStringLiteral("Pack Macro ISC — trimestre 2026Q2 · PER4949=202606\nIncluye Macro oficial SUNAT (plantilla en blanco).\n")));
}

void TestReportesExportDevolucionIsc::packWithoutRowsOrWorkbook()
{
    const MacroIscZipResult r = test_support::runTask(reporteDevolucionIscToMacroZip(reporte(kBase), sinMacro()));
    QVERIFY(!r.macroIncluida);
    const QList<Parte> partes = descomprimir(r.bytes);
    // With neither rows nor workbook the pack still holds one file that explains why, and the
    // usual read-me is absent.
    QCOMPARE(nombres(partes), QStringList{"SIN_DATOS.txt"});
    QCOMPARE(QString::fromUtf8(partes.first().bytes),
             QStringLiteral("Sin filas para pegar en la Macro (PER4949=202606).\nRevisa filtro y compras diésel elegibles.\n"));

    // Rows but no workbook: the read-me says where to get it.
    const QByteArray conFilas = R"({"filtro":{"trimestre":"2026Q2","per4949":"202606"},"anexo2":[{"PERIODO":"202605"}]})";
    const MacroIscZipResult r2 = test_support::runTask(reporteDevolucionIscToMacroZip(reporte(conFilas), sinMacro()));
    const QList<Parte> partes2 = descomprimir(r2.bytes);
    QCOMPARE(nombres(partes2), (QStringList{"3ANEXO2 202605.csv", "LEEME.txt"}));
    QVERIFY(QString::fromUtf8(parte(partes2, "LEEME.txt")).contains(QStringLiteral("\nMacro oficial no incluida; descárgala en SUNAT.\n")));
}

void TestReportesExportDevolucionIsc::packWithWorkbookOnly()
{
    FakeService svc;
    const QByteArray libro = libroSintetico();
    svc.on("GET", "/orientacion/modelo.xlsm", FakeResponse{200, libro, {}});
    const MacroIscZipResult r = test_support::runTask(
        reporteDevolucionIscToMacroZip(reporte(kBase), fuente(QString(), svc.baseUrl(), pinDe(libro))));
    QVERIFY(r.macroIncluida);
    // A workbook alone counts as content: the pack carries the read-me and not the notice about
    // missing data, even though there are no rows.
    QCOMPARE(nombres(descomprimir(r.bytes)), (QStringList{"Macro_ISC_Transportista_2026Q2.xlsm", "LEEME.txt"}));
}

void TestReportesExportDevolucionIsc::sourceDownload_data()
{
    const QByteArray libro = libroSintetico();
    QTest::addColumn<FakeResponse>("answer");
    QTest::addColumn<bool>("taken");
    QTest::newRow("200 with the pinned digest") << FakeResponse{200, libro, {}} << true;
    QTest::newRow("404") << FakeResponse{404, libro, {}} << false;
    // The answer declares 5000 bytes but delivers 3000, as a connection lost during the transfer
    // would.
    FakeResponse corto{200, libro.left(3000), {}};
    corto.declaredLength = libro.size();
    QTest::newRow("cut short") << corto << false;
    QTest::newRow("1000 bytes or fewer") << FakeResponse{200, libro.left(1000), {}} << false;
    QByteArray otro = libro;
    // One changed byte keeps the length right, so only the digest can reject this answer.
    otro[10] = 'z';
    QTest::newRow("wrong digest") << FakeResponse{200, otro, {}} << false;
    // The body is one byte longer than the pinned size plus the permitted margin.
    QTest::newRow("past the ceiling") << FakeResponse{200, libro + QByteArray(kMacroMargenBytes + 1, 'x'), {}} << false;
    // The same oversized body without a declared length: the excess cannot be known from the
    // headers and has to be noticed while the data arrives.
    FakeResponse sinLargo{200, libro + QByteArray(kMacroMargenBytes + 1, 'x'), {}};
    sinLargo.omitContentLength = true;
    sinLargo.inChunks(16384, 0);
    QTest::newRow("past the ceiling, no length") << sinLargo << false;
}

void TestReportesExportDevolucionIsc::sourceDownload()
{
    QFETCH(FakeResponse, answer);
    QFETCH(bool, taken);
    FakeService svc;
    const QByteArray libro = libroSintetico();
    svc.on("GET", "/orientacion/modelo.xlsm", answer);
    // The quarter is passed with blanks and in lower case on purpose: it must still find the pin
    // stored under 2026Q2.
    const std::optional<QByteArray> bytes =
        test_support::runTask(fuente(QString(), svc.baseUrl(), pinDe(libro)).cargar(QStringLiteral(" 2026q2 ")));
    QCOMPARE(bytes.has_value(), taken);
    if (taken)
        QCOMPARE(*bytes, libro);
    // Exactly one request also after a failed answer, so the source does not retry.
    QCOMPARE(svc.requests().size(), 1);
    // A plain GET: none of the service's headers.
    const FakeRequest &req = svc.requests().first();
    QCOMPARE(req.method, QByteArray("GET"));
    QVERIFY(!req.hasHeader("Authorization"));
    QVERIFY(!req.hasHeader("X-Organization-Id"));
}

void TestReportesExportDevolucionIsc::sourceRedirectElsewhere()
{
    FakeService svc;
    FakeService otro;
    const QByteArray libro = libroSintetico();
    // The second service would answer with the correct workbook, so a followed redirect would
    // succeed and be noticed. The source must give nothing, and that service must see no request
    // at all.
    otro.on("GET", "/orientacion/modelo.xlsm", FakeResponse{200, libro, {}});
    svc.on("GET", "/orientacion/modelo.xlsm",
           FakeResponse{302, {}, {{"Location", (otro.baseUrl() + "/orientacion/modelo.xlsm").toUtf8()}}});
    const std::optional<QByteArray> bytes =
        test_support::runTask(fuente(QString(), svc.baseUrl(), pinDe(libro)).cargar(QStringLiteral("2026Q2")));
    QVERIFY(!bytes);
    QCOMPARE(otro.requests().size(), 0);
}

void TestReportesExportDevolucionIsc::sourceHangEndsOnDeadline()
{
    FakeService svc;
    svc.on("GET", "/orientacion/modelo.xlsm", FakeResponse::never());
    QElapsedTimer t;
    t.start();
    // The deadline is shortened to 300 ms from the helper's default of 10 seconds. A service that
    // never answers must end in an empty result, not in an exception or an endless wait.
    const std::optional<QByteArray> bytes = test_support::runTask(
        fuente(QString(), svc.baseUrl(), pinDe(libroSintetico()), 300).cargar(QStringLiteral("2026Q2")));
    QVERIFY(!bytes);
    QCOMPARE(svc.requests().size(), 1);
}

void TestReportesExportDevolucionIsc::sourceAssetFirst_data()
{
    // The result is the good workbook in all three rows; what differs is the number of downloads.
    // Zero shows that the local file was used, one that it was rejected and replaced by the served
    // copy.
    QTest::addColumn<int>("assetKind"); // 0 good, 1 wrong digest, 2 1000 bytes
    QTest::addColumn<int>("downloads");
    QTest::newRow("good asset, no download") << 0 << 0;
    QTest::newRow("asset with another digest") << 1 << 1;
    QTest::newRow("asset of 1000 bytes") << 2 << 1;
}

void TestReportesExportDevolucionIsc::sourceAssetFirst()
{
    QFETCH(int, assetKind);
    QFETCH(int, downloads);
    QTemporaryDir dir;
    const QByteArray libro = libroSintetico();
    QByteArray asset = libro;
    // The first byte is 'A' in the synthetic workbook, so this changes the digest and leaves the
    // size alone.
    if (assetKind == 1)
        asset[0] = 'q';
    if (assetKind == 2)
        asset = libro.left(1000);
    {
        QFile f(dir.filePath(QStringLiteral("Macro_ISC_Transportista_2026Q2.xlsm")));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(asset);
    }
    FakeService svc;
    svc.on("GET", "/orientacion/modelo.xlsm", FakeResponse{200, libro, {}});
    const std::optional<QByteArray> bytes =
        test_support::runTask(fuente(dir.path(), svc.baseUrl(), pinDe(libro)).cargar(QStringLiteral("2026Q2")));
    QVERIFY(bytes);
    QCOMPARE(*bytes, libro);
    QCOMPARE(svc.requests().size(), downloads);
}

void TestReportesExportDevolucionIsc::sourceWithoutDigestGivesNothing()
{
    FakeService svc;
    const QByteArray libro = libroSintetico();
    svc.on("GET", "/orientacion/modelo.xlsm", FakeResponse{200, libro, {}});
    MacroIscPin pin = pinDe(libro);
    // The service would deliver matching bytes, but without a digest nothing could confirm them.
    // The source has to give up before connecting, which the request count further down verifies.
    pin.sha256Hex.clear();
    QVERIFY(!test_support::runTask(fuente(QString(), svc.baseUrl(), pin).cargar(QStringLiteral("2026Q2"))));
    // Another quarter of the same source has no pin at all.
    QVERIFY(!test_support::runTask(fuente(QString(), svc.baseUrl(), pinDe(libro)).cargar(QStringLiteral("2026Q1"))));
    QCOMPARE(svc.requests().size(), 0);
    // The program's own source, built without pins, embeds and fetches nothing.
    QVERIFY(!test_support::runTask(MacroSource::delPrograma().cargar(QStringLiteral("2026Q2"))));
}

namespace {

// Extracts the text of each page. simplified() turns line breaks and repeated blanks into single
// spaces, so a sentence that the layout wraps can still be found as one string.
QStringList textoPdf(const QByteArray &pdf)
{
    QBuffer buffer;
    // QBuffer ignores setData() while it is open, so the data goes in first. The buffer is
    // declared before the document and therefore outlives it, as the document reads from it.
    buffer.setData(pdf);
    buffer.open(QIODevice::ReadOnly);
    QPdfDocument doc;
    doc.load(&buffer);
    QStringList out;
    for (int i = 0; i < doc.pageCount(); ++i)
        out << doc.getAllText(i).text().simplified();
    return out;
}

// Fills the guide input with a fixed timestamp and a plain money formatter, so that the expected
// text does not depend on the clock or on regional settings: 900 with PEN becomes "PEN 900.00".
GuiaDevolucionIscEntrada guia(const QByteArray &json)
{
    GuiaDevolucionIscEntrada e;
    e.data = reporte(json);
    e.formatearMonto = [](Decimal m, const QString &moneda) { return moneda + QLatin1Char(' ') + m.toString(2); };
    e.generadoEn = QStringLiteral("05/07/2026 09:04");
    return e;
}

} // namespace

void TestReportesExportDevolucionIsc::guideReadBack()
{
    GuiaDevolucionIscEntrada e = guia(R"({
      "beneficio":{"norma":"DU 012-2019","url_presentacion":"https://sol.example.pe/isc"},
      "organizacion":{"razon_social":"TRANSPORTES ANDES SAC"},
      "filtro":{"trimestre":"2026Q2","per4949":"202606","fecha_desde":"2026-04-01","fecha_hasta":"2026-06-30"},
      "resumen":{"totales":{"galones":1250.5,"isc_estimado":900,"devolucion_estimada":630.25,"n_anexo3":4}},
      "checklist":[{"ok":true,"mensaje":"RUC activo"},{"ok":false,"mensaje":"Falta Anexo 3.1"}]
    })");
    e.banco = QStringLiteral("BCP");
    e.tipoCuenta = QStringLiteral("corriente");
    e.numeroCuenta = QStringLiteral("191-1234567-0-12");
    e.cci = QStringLiteral("00219100123456701234");
    e.titular = QStringLiteral("TRANSPORTES ANDES SAC");
    e.contacto = QStringLiteral("pagos@andes.pe");
    // Pages are joined with a space so that the search does not depend on where a page ends.
    const QString texto = textoPdf(test_support::runTask(reporteDevolucionIscToPdfGuia(e), 30000)).join(' ');
    for (const QString &s : {QStringLiteral("Guía — Devolución ISC diésel"), QStringLiteral("Org: - · TRANSPORTES ANDES SAC"),
                             QStringLiteral("Trimestre 2026Q2 · PER4949=202606 · 2026-04-01 a 2026-06-30"),
                             QStringLiteral("Generado: 05/07/2026 09:04"),
                             QStringLiteral("Galones: 1250.5 · ISC est.: PEN 900.00 · Devolución 70%: PEN 630.25 · Ventas (Anexo 3): 4"),
                             QStringLiteral("[OK] RUC activo"), QStringLiteral("[!] Falta Anexo 3.1"),
                             QStringLiteral("BCP · corriente · 191-1234567-0-12 · CCI 00219100123456701234 · TRANSPORTES ANDES SAC"),
                             QStringLiteral("Contacto: pagos@andes.pe"), QStringLiteral("https://sol.example.pe/isc"),
                             QStringLiteral("5. En la FV 1649 indica la cuenta de depósito (CCI).")})
        QVERIFY2(texto.contains(pdfSafeText(s)), qPrintable(s + QStringLiteral(" | ") + texto));

    // No summary, no account, a link that is not a web address.
    GuiaDevolucionIscEntrada vacia = guia(R"J({"beneficio":{"url_presentacion":"javascript:alert(1)"}})J");
    // An account number and a contact alone are not enough: without the other account data the
    // guide must print neither the account block nor the contact line.
    vacia.numeroCuenta = QStringLiteral("123");
    vacia.contacto = QStringLiteral("x@y.pe");
    const QString t2 = textoPdf(test_support::runTask(reporteDevolucionIscToPdfGuia(vacia), 30000)).join(' ');
    // Missing values are shown in two ways: gallons and sales fall back to 0, while the two money
    // amounts print a dash, so an unknown amount is not mistaken for zero.
    QVERIFY(t2.contains(pdfSafeText(QStringLiteral("Galones: 0 · ISC est.: - · Devolución 70%: - · Ventas (Anexo 3): 0"))));
    QVERIFY(!t2.contains(QStringLiteral("Cuenta sugerida")));
    QVERIFY(!t2.contains(QStringLiteral("Contacto:")));
    QVERIFY(!t2.contains(QStringLiteral("javascript")));
    // The rejected link is replaced by the general guidance page, so the reader still gets a
    // usable address.
    QVERIFY(t2.contains(QStringLiteral("/devolucion-isc-combustible-transporte-pasajeros-y-carga")));

    // A long checklist flows onto more pages.
    QByteArray largo = R"({"checklist":[)";
    for (int i = 0; i < 120; ++i)
        largo += (i ? "," : "") + QByteArray(R"({"ok":true,"mensaje":"Punto )") + QByteArray::number(i) + "\"}";
    largo += "]}";
    const QStringList paginas = textoPdf(test_support::runTask(reporteDevolucionIscToPdfGuia(guia(largo)), 30000));
    QVERIFY(paginas.size() >= 2);
    // The last of the 120 entries is numbered 119; finding it shows that the list continues across
    // pages and is not cut off at the end of the first.
    QVERIFY(paginas.join(' ').contains(QStringLiteral("[OK] Punto 119")));
}

void TestReportesExportDevolucionIsc::guideFailsOnBadTotals()
{
    // An absent total is acceptable, as the guide test shows, but one of the wrong type is not:
    // text, a boolean, or a list where an object belongs must make the task fail, not print a
    // misleading amount.
    for (const QByteArray &json : {QByteArray(R"({"resumen":{"totales":{"isc_estimado":"mucho"}}})"),
                                   QByteArray(R"({"resumen":{"totales":{"devolucion_estimada":true}}})"),
                                   QByteArray(R"({"resumen":{"totales":[1,2]}})")}) {
        const std::exception_ptr error = test_support::runTaskError(reporteDevolucionIscToPdfGuia(guia(json)), 30000);
        QVERIFY2(!test_support::errorMessage(error).isEmpty(), json.constData());
    }
}

void TestReportesExportDevolucionIsc::presentationLink_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<bool>("kept");
    // A link is kept, trimmed, when it is http or https and names a host. The last row has the
    // right scheme but no host and is replaced like the others.
    QTest::newRow("https") << " https://sol.example.pe/isc " << true;
    QTest::newRow("http") << "http://sol.example.pe" << true;
    QTest::newRow("blank") << "   " << false;
    QTest::newRow("javascript") << "javascript:alert(1)" << false;
    QTest::newRow("file") << "file:///etc/passwd" << false;
    QTest::newRow("no host") << "https://" << false;
}

void TestReportesExportDevolucionIsc::presentationLink()
{
    QFETCH(QString, url);
    QFETCH(bool, kept);
    QCOMPARE(enlacePresentacionIsc(url), kept ? url.trimmed() : urlGuiaSunatIsc());
}

KORVAN_UI_TEST_MAIN(TestReportesExportDevolucionIsc)

} // namespace tst_reportes_export_devolucion_isc
#include "tst_reportes_export_devolucion_isc.moc"
