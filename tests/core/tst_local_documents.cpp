/*
 * Runs data-driven Qt tests over the code that recognises, names, loads, unpacks and saves local
 * documents. ZIP fixtures are built in memory by makeZip, and small helpers then patch bytes in
 * the finished archive to damage an entry or change its name. Most tests pair a _data slot, which
 * lists inputs with expected results, with a slot that makes the calls and compares. Tests that
 * need files on disk share one temporary folder, which initTestCase fills before the others run.
 * The saving tests write into that folder too, so its contents and the order of the slots matter.
 */
#include "core/errors/app_exception.h"
#include "core/io/local_document.h"
#include "core/io/save_file.h"
#include "core/io/sunat_xml.h"
#include "core/io/zip_extract.h"

#include "task_runner.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include "test_main.h"

#include <quazip/quacrc32.h>
#include <quazip/quazip.h>
#include <quazip/quazipfile.h>
#include <quazip/quazipnewinfo.h>

// Lets the enum be a column type for addColumn and QFETCH. The macro has to stand outside the
// namespace.
Q_DECLARE_METATYPE(LocalDocumentKind)

namespace tst_local_documents {

namespace {

const QByteArray kPdf("%PDF-1.7\n%fake\n");
// The explicit lengths here and below fix the exact byte count. kWebp needs one because it holds
// zero bytes, at which a plain C string would end.
const QByteArray kJpeg("\xFF\xD8\xFF\xE0rest", 8);
const QByteArray kPng("\x89PNG\r\n\x1A\n....", 12);
// Four bytes of RIFF, a four-byte size, then WEBP at offset 8, so the first 12 bytes hold the
// whole signature.
const QByteArray kWebp("RIFF\x10\0\0\0WEBPVP8 ", 16);
const QByteArray kVoucher("<?xml version=\"1.0\"?><Invoice><ID>F001-1</ID></Invoice>");

constexpr int kStored = 0;
constexpr int kDeflated = Z_DEFLATED;

// One file to put in a fixture archive. The rows fill it by position, so a new field belongs at
// the end; anywhere else it would shift the values in existing rows.
struct Entry
{
    QString name;
    QByteArray content;
    int method = kDeflated;
    // Null writes the entry unencrypted. The pointer is not owned, so the text must outlive the
    // makeZip call; the rows pass string literals.
    const char *password = nullptr;
    QByteArray extra;   // the same extra field in the local and the central header
};

// An archive built in memory the way common tools write one (deflated).
// Without `utf8` the names carry no UTF-8 flag, as older archivers write them.
QByteArray makeZip(const QList<Entry> &entries, bool utf8 = true)
{
    QByteArray data;
    QBuffer buffer(&data);
    QuaZip zip(&buffer);
    // Must be set before entries are added, as it decides how their names are encoded and flagged.
    zip.setUtf8Enabled(utf8);
    // qFatal rather than QVERIFY, because QVERIFY returns without a value and cannot be used in a
    // function that returns one.
    if (!zip.open(QuaZip::mdCreate))
        qFatal("cannot create zip fixture");
    for (const Entry &e : entries) {
        QuaZipFile file(&zip);
        QuaZipNewInfo info(e.name);
        info.extraLocal = e.extra;
        info.extraGlobal = e.extra;
        if (!file.open(QIODevice::WriteOnly, info, e.password, 0, e.method))
            qFatal("cannot add zip entry");
        file.write(e.content);
        // Each entry must be closed before the next is opened, since the archive takes one entry
        // at a time.
        file.close();
    }
    // Closing writes the central directory into data through the buffer. Bytes taken before this
    // would be an archive without its directory.
    zip.close();
    return data;
}

// Reads a little-endian 16-bit number, so the bytes 0x0A 0x00 give 10. The casts to quint8 keep
// bytes of 0x80 and above from turning negative. The caller must make sure that at + 1 is inside
// the array.
quint16 le16(const QByteArray &bytes, qsizetype at)
{
    return quint16(quint8(bytes[at]) | (quint8(bytes[at + 1]) << 8));
}

// Where the compressed data of the entry `name` begins, found through its local header.
qsizetype entryDataStart(const QByteArray &zip, const QByteArray &name)
{
    const QByteArray signature("PK\x03\x04", 4);
    for (qsizetype header = zip.indexOf(signature); header >= 0; header = zip.indexOf(signature, header + 4)) {
        const qsizetype nameLength = le16(zip, header + 26);
        if (zip.mid(header + 30, nameLength) == name)
            return header + 30 + nameLength + le16(zip, header + 28);
    }
    qFatal("entry not found in zip fixture");
}

// Flips bits in the entry's data: a stored entry then fails its CRC.
QByteArray withFlippedByte(QByteArray zip, const QByteArray &name)
{
    const qsizetype at = entryDataStart(zip, name) + 5;
    zip[at] = char(zip[at] ^ 0x55);
    return zip;
}

// Declares the entry ten bytes longer than it is, in both headers: its stream
// ends early, and the unzip code checks no CRC for an entry read short.
QByteArray withLongerDeclaredSize(QByteArray zip, const QByteArray &name)
{
    // Rewrites the four little-endian bytes in place. The archive keeps its length, so the offsets
    // used by the loops below stay valid.
    const auto grow = [&zip](qsizetype at) {
        const quint32 size = quint32(le16(zip, at)) | (quint32(le16(zip, at + 2)) << 16);
        const quint32 longer = size + 10;
        for (int i = 0; i < 4; ++i)
            zip[at + i] = char((longer >> (8 * i)) & 0xFF);
    };
    const QByteArray local("PK\x03\x04", 4);
    for (qsizetype h = zip.indexOf(local); h >= 0; h = zip.indexOf(local, h + 4))
        if (zip.mid(h + 30, le16(zip, h + 26)) == name)
            grow(h + 22);
    // Central headers have 46 fixed bytes before the name and keep the name length at offset 28,
    // so the local offsets cannot be reused.
    const QByteArray central("PK\x01\x02", 4);
    for (qsizetype h = zip.indexOf(central); h >= 0; h = zip.indexOf(central, h + 4))
        if (zip.mid(h + 46, le16(zip, h + 28)) == name)
            grow(h + 24);
    return zip;
}

// Makes the entry's first deflate block one of the reserved type.
QByteArray withBrokenDeflate(QByteArray zip, const QByteArray &name)
{
    const qsizetype at = entryDataStart(zip, name);
    zip[at] = char(zip[at] | 0x06);
    return zip;
}

// Puts raw name bytes where an ASCII stand-in of the same length was written.
QByteArray withRawName(QByteArray zip, const QByteArray &standIn, const QByteArray &raw)
{
    if (standIn.size() != raw.size() || zip.count(standIn) != 2)
        qFatal("stand-in name must occur once in each header");
    return zip.replace(standIn, raw);
}

// The Info-ZIP Unicode Path extra field: the UTF-8 name for the raw bytes whose CRC it gives.
QByteArray unicodePathField(const QByteArray &rawName, const QString &name)
{
    const QByteArray utf8 = name.toUtf8();
    const quint32 crc = QuaCrc32().calculate(rawName);
    const int size = 1 + 4 + int(utf8.size());
    QByteArray field;
    field += char(0x75);
    field += char(0x70);
    field += char(size & 0xFF);
    field += char(size >> 8);
    field += char(1);
    for (int i = 0; i < 4; ++i)
        field += char((crc >> (8 * i)) & 0xFF);
    return field + utf8;
}

// Only the blanks vary, so size steers how large the entry is: the two tags add 43 bytes, and
// receipt(10) is 53 bytes long.
QByteArray receipt(int size)
{
    return QByteArray("<ApplicationResponse>") + QByteArray(size, ' ') + "</ApplicationResponse>";
}

// Writes the byte order mark FF FE and then each code unit with its low byte first, so "<" becomes
// 3C 00. Surrogate pairs pass through as two units.
QByteArray utf16Le(const QString &text)
{
    QByteArray out("\xFF\xFE", 2);
    for (QChar c : text) {
        out.append(char(c.unicode() & 0xFF));
        out.append(char(c.unicode() >> 8));
    }
    return out;
}

// The counterpart with the mark FE FF and the high byte first, so "<" becomes 00 3C.
QByteArray utf16Be(const QString &text)
{
    QByteArray out("\xFE\xFF", 2);
    for (QChar c : text) {
        out.append(char(c.unicode() >> 8));
        out.append(char(c.unicode() & 0xFF));
    }
    return out;
}

// Gives an empty array when the file cannot be opened, so a missing file and an empty one look the
// same to the caller.
QByteArray fileBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A failed QVERIFY marks the test as failed but returns only from this helper; the caller goes on.
// The file is flushed and closed when f goes out of scope.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

} // namespace

// Qt Test runs the private slots in the order they are declared, calling the slot with the _data
// suffix first to build the rows of its partner. The two names must therefore match apart from
// that suffix.
class TstLocalDocuments : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void signatures_data();
    void signatures();
    void extensionOf_data();
    void extensionOf();
    void classifyAndName_data();
    void classifyAndName();
    void loadPicked_data();
    void loadPicked();

    void zipChoice_data();
    void zipChoice();
    void zipRejected_data();
    void zipRejected();
    void zipDamagedXmlEntry_data();
    void zipDamagedXmlEntry();
    void zipEntryNames_data();
    void zipEntryNames();
    void extractRefusesUnreadableEntry_data();
    void extractRefusesUnreadableEntry();
    void xmlBytes_data();
    void xmlBytes();

    void safeBaseName_data();
    void safeBaseName();
    void resolveDestination_data();
    void resolveDestination();
    void persist();
    void persistFailures_data();
    void persistFailures();

private:
    // Lives as long as the test object and is deleted with it, so files written by one test are
    // seen by the later ones.
    QTemporaryDir m_dir;
};

// The names matter to later rows: "factura" is a PDF without an extension, and "carpeta.pdf" is a
// folder that looks like a file. "borrado.pdf" and "no-existe" are used by other tests as missing
// paths, so they must not be created here. "destino" has to start empty, because persist compares
// its full file list.
void TstLocalDocuments::initTestCase()
{
    QVERIFY(m_dir.isValid());
    writeFile(m_dir.filePath("factura"), kPdf);
    writeFile(m_dir.filePath("foto.png"), kPng);
    writeFile(m_dir.filePath("vacio.pdf"), {});
    writeFile(m_dir.filePath("notas.txt"), "solo texto");
    QVERIFY(QDir(m_dir.path()).mkpath("carpeta.pdf"));
    QVERIFY(QDir(m_dir.path()).mkpath("destino"));
}

void TstLocalDocuments::signatures_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("kind");   // the one test that holds, or empty

    QTest::newRow("pdf") << kPdf << "pdf";
    QTest::newRow("pdf, four bytes") << QByteArray("%PDF") << "pdf";
    QTest::newRow("pdf, three bytes") << QByteArray("%PD") << "";
    // Two bytes are enough for JPEG, while the other formats have rows that fail one byte short of
    // their signature.
    QTest::newRow("jpeg, two bytes") << QByteArray("\xFF\xD8", 2) << "jpeg";
    QTest::newRow("png") << kPng << "png";
    QTest::newRow("png, seven bytes") << kPng.left(7) << "";
    QTest::newRow("webp") << kWebp.left(12) << "webp";
    QTest::newRow("webp, eleven bytes") << kWebp.left(11) << "";
    // A RIFF container of another type: the tag at offset 8 has to be checked too.
    QTest::newRow("riff without webp") << QByteArray("RIFF\0\0\0\0WAVEfmt ", 16) << "";
    QTest::newRow("empty") << QByteArray() << "";
}

// Every row goes through all the checks, so it also proves that the other formats do not claim the
// same bytes. isImageBytes must hold for the three image formats and not for PDF.
void TstLocalDocuments::signatures()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, kind);
    QCOMPARE(looksPdfBytes(bytes), kind == "pdf");
    QCOMPARE(looksJpegBytes(bytes), kind == "jpeg");
    QCOMPARE(looksPngBytes(bytes), kind == "png");
    QCOMPARE(looksWebpBytes(bytes), kind == "webp");
    QCOMPARE(isImageBytes(bytes), kind == "jpeg" || kind == "png" || kind == "webp");
}

void TstLocalDocuments::extensionOf_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("extension");

    QTest::newRow("upper case") << "FACTURA.PDF" << "pdf";
    QTest::newRow("last dot wins") << "foto.final.JPeg" << "jpeg";
    // A dot in first place starts a hidden file's name and does not mark an extension.
    QTest::newRow("only dot first") << ".pdf" << "";
    QTest::newRow("ends with dot") << "factura." << "";
    QTest::newRow("no dot") << "factura" << "";
}

void TstLocalDocuments::extensionOf()
{
    QFETCH(QString, name);
    QFETCH(QString, extension);
    QCOMPARE(documentExtensionOf(name), extension);
}

void TstLocalDocuments::classifyAndName_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("name");
    QTest::addColumn<LocalDocumentKind>("kind");
    QTest::addColumn<QString>("normalized");

    // A known extension in the name outweighs the content: JPEG bytes called scan.pdf count as a
    // PDF and keep their name.
    QTest::newRow("name says pdf, content jpeg") << kJpeg << "scan.pdf" << LocalDocumentKind::pdf << "scan.pdf";
    QTest::newRow("no extension, pdf content") << kPdf << " factura " << LocalDocumentKind::pdf << "factura.pdf";
    // A name of blanks is treated as missing and replaced with "documento", and the extension
    // comes from the content.
    QTest::newRow("blank name, png content") << kPng << "  " << LocalDocumentKind::image << "documento.png";
    QTest::newRow("jpeg content") << kJpeg << "foto" << LocalDocumentKind::image << "foto.jpg";
    QTest::newRow("webp content") << kWebp << "foto" << LocalDocumentKind::image << "foto.webp";
    QTest::newRow("image name, junk content") << QByteArray("xx") << "foto.webp" << LocalDocumentKind::image
                                              << "foto.webp";
    // An extension that is not a known document type does not decide the kind, so the content
    // does; the name is still left as it was.
    QTest::newRow("other extension kept") << kPdf << "informe.docx" << LocalDocumentKind::pdf << "informe.docx";
    QTest::newRow("unknown") << QByteArray("hola") << "notas" << LocalDocumentKind::unknown << "notas";
}

void TstLocalDocuments::classifyAndName()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, name);
    QFETCH(LocalDocumentKind, kind);
    QFETCH(QString, normalized);
    QCOMPARE(classifyLocalDocument(bytes, name), kind);
    QCOMPARE(normalizeLocalDocumentFilename(bytes, name), normalized);
    // With a single flag on, only the matching kind may pass. A row of unknown kind therefore has
    // to be refused by both calls.
    QCOMPARE(isAllowedLocalDocument(bytes, name, true, false), kind == LocalDocumentKind::image);
    QCOMPARE(isAllowedLocalDocument(bytes, name, false, true), kind == LocalDocumentKind::pdf);
}

void TstLocalDocuments::loadPicked_data()
{
    QTest::addColumn<QString>("fileName");   // inside the fixture folder
    QTest::addColumn<QByteArray>("inMemory");
    QTest::addColumn<bool>("allowImages");
    QTest::addColumn<bool>("allowPdf");
    QTest::addColumn<QString>("name");       // of the result; empty when none
    QTest::addColumn<QString>("error");

    QTest::newRow("pdf without extension") << "factura" << QByteArray() << false << true << "factura.pdf" << "";
    QTest::newRow("image accepted") << "foto.png" << QByteArray() << true << false << "foto.png" << "";
    // No path, only bytes, as when a dialog hands over the content itself. The name is then built
    // from the signature.
    QTest::newRow("bytes from the dialog") << "" << kJpeg << true << true << "documento.jpg" << "";
    // The message follows the flags and not the file: with images allowed it is the PDF-or-image
    // text, and kMensajeSoloPdf appears when only PDF is allowed.
    QTest::newRow("pdf when only images") << "factura" << QByteArray() << true << false << "" << kMensajePdfOImagen;
    QTest::newRow("png when only pdf") << "foto.png" << QByteArray() << false << true << "" << kMensajeSoloPdf;
    QTest::newRow("text file") << "notas.txt" << QByteArray() << true << true << "" << kMensajePdfOImagen;
    QTest::newRow("empty file") << "vacio.pdf" << QByteArray() << true << true << "" << kMensajeArchivoIlegible;
    QTest::newRow("vanished file") << "borrado.pdf" << QByteArray() << true << true << "" << kMensajeArchivoIlegible;
    QTest::newRow("folder, unreadable") << "carpeta.pdf" << QByteArray() << true << true << ""
                                        << kMensajeArchivoIlegible;
}

void TstLocalDocuments::loadPicked()
{
    QFETCH(QString, fileName);
    QFETCH(QByteArray, inMemory);
    QFETCH(bool, allowImages);
    QFETCH(bool, allowPdf);
    QFETCH(QString, name);
    QFETCH(QString, error);

    PlatformFile file;
    file.name = fileName;
    // The path is padded with blanks to show that they are removed before the file is opened. Rows
    // without a file name leave the path unset.
    if (!fileName.isEmpty())
        file.path = "  " + m_dir.filePath(fileName) + " ";
    if (!inMemory.isEmpty())
        file.bytes = inMemory;
    QStringList errors;
    const auto picked = test_support::runTask(
        loadPickedDocument(file, allowImages, allowPdf, [&](const QString &m) { errors << m; }));

    // Comparing the whole list also catches a message reported twice, or one reported although the
    // load succeeded.
    QCOMPARE(errors, error.isEmpty() ? QStringList() : QStringList{error});
    QCOMPARE(picked.has_value(), !name.isEmpty());
    // The result must carry the content in full, and a path exactly when the pick had one.
    if (picked) {
        QCOMPARE(picked->name, name);
        QCOMPARE(picked->bytes, inMemory.isEmpty() ? fileBytes(m_dir.filePath(fileName)) : inMemory);
        QCOMPARE(picked->path.has_value(), !fileName.isEmpty());
    }
}

void TstLocalDocuments::zipChoice_data()
{
    QTest::addColumn<QByteArray>("zip");
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QByteArray>("content");

    const QByteArray bigReceipt = receipt(5000);
    // The receipt comes first and has 5043 bytes against 55 for the voucher, so neither position
    // nor size may decide before the kind of document does.
    QTest::newRow("voucher beats larger receipt")
        << makeZip({{"R-20123456789-01-F001-1.xml", bigReceipt}, {"20123456789-01-F001-1.xml", kVoucher}})
        << "20123456789-01-F001-1.xml" << kVoucher;
    // The entries have 53, 5043 and 63 bytes. The largest is in the middle, which rules out
    // picking the first or the last, and its name also varies the case and the separator after the
    // R.
    QTest::newRow("only receipts: the largest")
        << makeZip({{"R-a.xml", receipt(10)}, {"r_b.XML", bigReceipt}, {"R-c.xml", receipt(20)}}) << "r_b.XML"
        << bigReceipt;
    // Folder entries are passed over, and the result carries the bare file name without its
    // folders.
    QTest::newRow("nested folder, pdf beside")
        << makeZip({{"sub/", {}}, {"sub/dir/", {}}, {"sub/dir/F001-2.xml", kVoucher}, {"sub/F001-2.pdf", kPdf}})
        << "F001-2.xml" << kVoucher;
    QTest::newRow("equal scores: first wins")
        << makeZip({{"a.xml", "<a/>"}, {"b.xml", "<b/>"}}) << "a.xml" << QByteArray("<a/>");
    // An empty entry, or one whose text does not begin with "<", is readable but no candidate, so
    // the search goes on. An entry that cannot be read ends it, as zipDamagedXmlEntry shows.
    QTest::newRow("unusable entries skipped")
        << makeZip({{"vacio.xml", {}}, {"texto.xml", "hola <x/>"}, {"F001-3.xml", kVoucher}}) << "F001-3.xml"
        << kVoucher;
    // The entry comes back byte for byte with its mark; turning it into UTF-8 is tested apart, in
    // xmlBytes.
    const QByteArray utf16 = utf16Le("<Invoice/>");
    QTest::newRow("utf-16 entry") << makeZip({{"F001-4.xml", utf16}}) << "F001-4.xml" << utf16;
}

void TstLocalDocuments::zipChoice()
{
    QFETCH(QByteArray, zip);
    QFETCH(QString, fileName);
    QFETCH(QByteArray, content);
    const auto xml = extractSunatXmlFromZipBytes(zip, "comprobante.zip");
    QVERIFY(xml);
    QCOMPARE(xml->fileName, fileName);
    QCOMPARE(xml->bytes, content);
}

void TstLocalDocuments::zipRejected_data()
{
    QTest::addColumn<QByteArray>("zip");
    QTest::addColumn<int>("maxEntries");   // 0: the default limits
    QTest::addColumn<qint64>("maxTotal");

    const QByteArray voucherZip = makeZip({{"F001-1.xml", kVoucher}});
    QTest::newRow("only a pdf") << makeZip({{"F001-1.pdf", kPdf}}) << 0 << qint64(0);
    QTest::newRow("empty xml only") << makeZip({{"F001-1.xml", {}}}) << 0 << qint64(0);
    QTest::newRow("xml not starting with <") << makeZip({{"F001-1.xml", "  \r\nfactura"}}) << 0 << qint64(0);
    QTest::newRow("empty bytes") << QByteArray() << 0 << qint64(0);
    QTest::newRow("not a zip") << kPdf << 0 << qint64(0);
    QTest::newRow("PK and garbage") << QByteArray("PK\x03\x04garbage-garbage-garbage") << 0 << qint64(0);
    // Ten bytes fewer cut into the end record of the directory, which takes at least 22 bytes, so
    // the archive cannot be opened normally.
    QTest::newRow("truncated") << voucherZip.left(voucherZip.size() - 10) << 0 << qint64(0);
    QByteArray badDirectory = voucherZip;
    // Overwrites two bytes with two others, which keeps all offsets and spoils just the signature
    // of the directory entry.
    badDirectory.replace(badDirectory.indexOf("PK\x01\x02"), 2, "XX");
    QTest::newRow("damaged directory") << badDirectory << 0 << qint64(0);
    QByteArray badData = voucherZip;
    const qsizetype dataStart = 30 + QByteArray("F001-1.xml").size();   // after the local header
    badData[dataStart + 4] = char(badData[dataStart + 4] ^ 0x55);
    QTest::newRow("damaged entry data") << badData << 0 << qint64(0);
    // 21 MiB of blanks after "<" deflate to a few kilobytes.
    QTest::newRow("bomb entry") << makeZip({{"F001-1.xml", kVoucher}, {"bomba.xml", "<" + QByteArray(21 << 20, ' ')}})
                                << 0 << qint64(0);
    // Each entry has 601 bytes, below the limit of 1000, but together they reach 1202. The entry
    // limit of 10 is kept out of the way.
    QTest::newRow("total over the limit")
        << makeZip({{"a.xml", "<" + QByteArray(600, ' ')}, {"b.xml", "<" + QByteArray(600, ' ')}}) << 10
        << qint64(1000);
    // Three entries against a limit of two. Just one is XML and the contents total 6 bytes, so
    // files of other types must count as entries too.
    QTest::newRow("too many entries") << makeZip({{"a.xml", "<a/>"}, {"b.txt", "b"}, {"c.txt", "c"}}) << 2
                                      << qint64(1000);
}

void TstLocalDocuments::zipRejected()
{
    QFETCH(QByteArray, zip);
    QFETCH(int, maxEntries);
    QFETCH(qint64, maxTotal);
    ZipReadLimits limits;
    // The row's two limits are applied together; a zero in maxEntries leaves the defaults in force
    // and ignores maxTotal.
    if (maxEntries > 0) {
        limits.maxEntries = maxEntries;
        limits.maxTotalBytes = maxTotal;
    }
    QVERIFY(!extractSunatXmlFromZipBytes(zip, "comprobante.zip", limits));
}

void TstLocalDocuments::zipDamagedXmlEntry_data()
{
    QTest::addColumn<QByteArray>("zip");

    const char *voucher = "20123456789-01-F001-1.xml";
    const char *receiptName = "R-20123456789-01-F001-1.xml";
    // The voucher is stored without compression so that the changed byte reaches the CRC check
    // instead of upsetting the decompressor.
    QTest::newRow("voucher fails its CRC, receipt beside") << withFlippedByte(
        makeZip({{receiptName, receipt(10)}, {voucher, kVoucher, kStored}}), voucher);
    QTest::newRow("voucher deflate stream broken, receipt beside") << withBrokenDeflate(
        makeZip({{voucher, kVoucher}, {receiptName, receipt(10)}}), voucher);
    QTest::newRow("password on the voucher alone, receipt beside")
        << makeZip({{receiptName, receipt(10)}, {voucher, kVoucher, kDeflated, "secreto"}});
    QTest::newRow("voucher shorter than it declares, receipt beside") << withLongerDeclaredSize(
        makeZip({{receiptName, receipt(10)}, {voucher, kVoucher}}), voucher);
    // The reverse case: the voucher can be read, yet one unreadable XML entry is enough for the
    // archive to give no result.
    QTest::newRow("damaged receipt beside a good voucher") << withFlippedByte(
        makeZip({{voucher, kVoucher}, {receiptName, receipt(10), kStored}}), receiptName);
}

// An XML entry that cannot be read may be the voucher: the archive gives none
// rather than something else in its place.
void TstLocalDocuments::zipDamagedXmlEntry()
{
    QFETCH(QByteArray, zip);
    // Must be registered before the call that logs. Qt Test fails the test if the warning does not
    // arrive, so this also checks that the archive is named in it.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^\\[extractSunatXmlFromZipBytes\\] .*comprobante\\.zip"));
    QVERIFY(!extractSunatXmlFromZipBytes(zip, "comprobante.zip"));
}

void TstLocalDocuments::zipEntryNames_data()
{
    QTest::addColumn<QByteArray>("zip");
    QTest::addColumn<QString>("name");

    const QString nandu = QStringLiteral("FACTURA-ÑANDU.xml");
    QTest::newRow("UTF-8 flag") << makeZip({{nandu, kVoucher}}) << nandu;
    // 0xA5 is Ñ in CP437. The literal is split after it because the A that follows is a hex digit
    // and would be read as part of the escape.
    QTest::newRow("no flag: CP437") << withRawName(makeZip({{"FACTURA-#ANDU.xml", kVoucher}}, false),
                                                   "FACTURA-#ANDU.xml", "FACTURA-\xA5" "ANDU.xml")
                                    << nandu;
    // 0xA1 and 0xA2 are í and ó in CP437. The first split is needed because "a" is a hex digit as
    // well.
    QTest::newRow("no flag: CP437 accents")
        << withRawName(makeZip({{"gu#a-remisi#n.xml", kVoucher}}, false), "gu#a-remisi#n.xml",
                       "gu\xA1" "a-remisi\xA2" "n.xml")
        << QStringLiteral("guía-remisión.xml");
    QTest::newRow("no flag: ASCII") << makeZip({{"F001-1.xml", kVoucher}}, false) << "F001-1.xml";
    // Info-ZIP writes the local bytes without the flag and the UTF-8 name in an extra field.
    const QByteArray utf8Raw = nandu.toUtf8();
    // Ñ takes two bytes in UTF-8, hence the two # signs that keep the length equal. The CRC is
    // taken over the same raw bytes that end up in the header, so the field applies.
    QTest::newRow("no flag: Unicode Path field")
        << withRawName(makeZip({{"FACTURA-##ANDU.xml", kVoucher, kDeflated, nullptr, unicodePathField(utf8Raw, nandu)}},
                               false),
                       "FACTURA-##ANDU.xml", utf8Raw)
        << nandu;
    // The field belongs to other bytes (the name was changed after it was written): CP437 again.
    QTest::newRow("no flag: stale Unicode Path field")
        << withRawName(makeZip({{"FACTURA-#ANDU.xml", kVoucher, kDeflated, nullptr,
                                 unicodePathField("OTRO.xml", QStringLiteral("OTRO.xml"))}},
                               false),
                       "FACTURA-#ANDU.xml", "FACTURA-\xA5" "ANDU.xml")
        << nandu;
}

// Both ZIP readers name an entry the same way.
void TstLocalDocuments::zipEntryNames()
{
    QFETCH(QByteArray, zip);
    QFETCH(QString, name);

    const auto xml = extractSunatXmlFromZipBytes(zip, "comprobante.zip");
    QVERIFY(xml);
    QCOMPARE(xml->fileName, name);

    // A new folder for each row, with the archive kept outside "salida", so the listing at the end
    // holds nothing but what was extracted.
    QTemporaryDir target;
    QVERIFY(target.isValid());
    const QString zipPath = target.filePath("descarga.zip");
    writeFile(zipPath, zip);
    QVERIFY(QDir(target.path()).mkpath("salida"));
    extractZipSafely(zipPath, target.filePath("salida"));
    QCOMPARE(QDir(target.filePath("salida")).entryList(QDir::Files), QStringList{name});
}

void TstLocalDocuments::extractRefusesUnreadableEntry_data()
{
    QTest::addColumn<QByteArray>("zip");
    QTest::newRow("encrypted entry") << makeZip({{"a.xml", kVoucher, kDeflated, "secreto"}});
    QTest::newRow("entry shorter than it declares") << withLongerDeclaredSize(makeZip({{"a.xml", kVoucher}}), "a.xml");
}

// The downloaded ZIP's reader takes no entry it could not read in full.
void TstLocalDocuments::extractRefusesUnreadableEntry()
{
    QFETCH(QByteArray, zip);
    QTemporaryDir target;
    QVERIFY(target.isValid());
    const QString zipPath = target.filePath("descarga.zip");
    writeFile(zipPath, zip);
    QVERIFY(QDir(target.path()).mkpath("salida"));
    // Only an AppException counts as a refusal. Any other exception leaves the slot and is not
    // mistaken for the expected result.
    bool refused = false;
    try {
        extractZipSafely(zipPath, target.filePath("salida"));
    } catch (const AppException &) {
        refused = true;
    }
    QVERIFY(refused);
}

void TstLocalDocuments::xmlBytes_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("isXml");
    QTest::addColumn<QByteArray>("upload");

    const QString text = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-16\"?><Razón>Ñandú</Razón>");
    // The text is re-encoded and the mark dropped, but the declaration inside still says UTF-16:
    // the expected bytes are the plain UTF-8 form of the unchanged text.
    QTest::newRow("utf-16 le") << utf16Le(text) << true << text.toUtf8();
    QTest::newRow("utf-16 be") << utf16Be(text) << true << text.toUtf8();
    // The mark and four characters make 10 bytes and the x an eleventh. It cannot form a code
    // unit, so it is left out.
    QTest::newRow("utf-16 le, odd byte dropped") << utf16Le("<a/>") + 'x' << true << QByteArray("<a/>");
    // Conversion does not depend on the XML check: text that fails it is converted all the same.
    QTest::newRow("utf-16 le without <") << utf16Le("hola") << false << QByteArray("hola");
    // UTF-8 input is passed on untouched, with its mark and leading blanks, though the check skips
    // both to find the "<".
    QTest::newRow("utf-8 bom and blanks") << QByteArray("\xEF\xBB\xBF \t\r\n<a/>") << true
                                          << QByteArray("\xEF\xBB\xBF \t\r\n<a/>");
    QTest::newRow("text first") << QByteArray(" x<a/>") << false << QByteArray(" x<a/>");
    QTest::newRow("blanks only") << QByteArray(" \n ") << false << QByteArray(" \n ");
    QTest::newRow("empty") << QByteArray() << false << QByteArray();
}

void TstLocalDocuments::xmlBytes()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, isXml);
    QFETCH(QByteArray, upload);
    QCOMPARE(looksLikeXmlBytes(bytes), isXml);
    QCOMPARE(normalizeXmlUploadBytes(bytes), upload);
}

void TstLocalDocuments::safeBaseName_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("safe");

    QTest::newRow("plain") << "Reporte marzo 2024.pdf" << "Reporte marzo 2024.pdf";
    QTest::newRow("unix traversal") << "../../etc/passwd" << "passwd";
    QTest::newRow("windows traversal") << "..\\..\\Windows\\evil.pdf" << "evil.pdf";
    // Nothing usable is left of this name, nor of the next two, so the fallback "archivo" is
    // returned.
    QTest::newRow("only dots") << ".." << "archivo";
    QTest::newRow("empty") << "" << "archivo";
    QTest::newRow("ends with separator") << "reportes/" << "archivo";
    QTest::newRow("inner dots") << "a..b.pdf" << "a.b.pdf";
    // Control characters are removed without a replacement. The literal is split because "b" would
    // otherwise be read as part of the hex escape.
    QTest::newRow("control characters") << QString("a\x01" "b\n\t.pdf") << "ab.pdf";
    // Forbidden characters become one underscore each, so the three in ?*< give three underscores.
    QTest::newRow("forbidden characters") << "a:b?*<c>|\".pdf" << "a_b___c___.pdf";
    QTest::newRow("trailing dots and blanks") << " reporte.pdf. . " << "reporte.pdf";
    QTest::newRow("device name") << "CON" << "_CON";
    QTest::newRow("device name with extension") << "nul.pdf" << "_nul.pdf";
    // The comparison with device names ignores case, the extension and blanks before the dot,
    // while the result keeps the name as typed behind the underscore.
    QTest::newRow("device with number") << "Com1 .txt" << "_Com1 .txt";
    QTest::newRow("not a device") << "console.pdf" << "console.pdf";
}

void TstLocalDocuments::safeBaseName()
{
    QFETCH(QString, name);
    QFETCH(QString, safe);
    QCOMPARE(safeFileBaseName(name), safe);
}

void TstLocalDocuments::resolveDestination_data()
{
    QTest::addColumn<QString>("chosen");      // "@" stands for the fixture folder
    QTest::addColumn<QString>("suggested");
    QTest::addColumn<QString>("destination");

    QTest::newRow("upper-case extension") << "@/Informe.PDF" << "reporte.pdf" << "@/Informe.PDF";
    // A copy number after the extension does not hide it; adding a second .pdf here would be
    // wrong. The next row keeps even its trailing blank.
    QTest::newRow("numbered copy") << "@/informe.pdf (2)" << "reporte.pdf" << "@/informe.pdf (2)";
    QTest::newRow("numbered copy, no blank") << "@/informe.pdf(12) " << "reporte.pdf" << "@/informe.pdf(12) ";
    // Needs the folder made in initTestCase. Since it exists, the choice is taken as a place for
    // the suggested name, which is cleaned first as the next two rows show.
    QTest::newRow("existing folder") << "@/destino" << "reporte.pdf" << "@/destino/reporte.pdf";
    QTest::newRow("folder, unsafe name") << "@/destino" << "../../secreto.pdf" << "@/destino/secreto.pdf";
    QTest::newRow("folder, device name") << "@/destino" << "AUX.pdf" << "@/destino/_AUX.pdf";
    QTest::newRow("typed file without extension") << "@/informe" << "reporte.pdf" << "@/informe.pdf";
    // The suggested extension is added after the typed one and does not replace it.
    QTest::newRow("typed file, other extension") << "@/informe.txt" << "reporte.pdf" << "@/informe.txt.pdf";
    QTest::newRow("suggested without extension") << "@/informe" << "reporte" << "@/informe";
}

void TstLocalDocuments::resolveDestination()
{
    QFETCH(QString, chosen);
    QFETCH(QString, suggested);
    QFETCH(QString, destination);
    chosen.replace("@", m_dir.path());
    destination.replace("@", m_dir.path());
    QCOMPARE(resolveSaveFileDestination(chosen, suggested), destination);
}

void TstLocalDocuments::persist()
{
    // Cancelled dialog: nothing written.
    const auto cancelled = test_support::runTask(persistSaveFileBytes("x", "reporte.pdf", ""));
    QVERIFY(!cancelled);

    const QString folder = m_dir.filePath("destino");
    // The suggested name carries a parent folder, which must be dropped: the file has to land in
    // "destino".
    const auto written = test_support::runTask(persistSaveFileBytes(kPdf, "../reporte.pdf", folder));
    QCOMPARE(written, std::optional<QString>(QDir(folder).filePath("reporte.pdf")));
    QCOMPARE(fileBytes(*written), kPdf);

    // A second save replaces the whole content and leaves no temporary file beside it.
    const auto again = test_support::runTask(persistSaveFileBytes("%PDF-2", "reporte.pdf", *written));
    QCOMPARE(again, written);
    QCOMPARE(fileBytes(*written), QByteArray("%PDF-2"));
    // This holds only while no other test leaves files in "destino".
    QCOMPARE(QDir(folder).entryList(QDir::Files), QStringList{"reporte.pdf"});
}

void TstLocalDocuments::persistFailures_data()
{
    QTest::addColumn<QString>("chosen");

    QTest::newRow("missing folder") << "no-existe/sub/informe.pdf";
    // The chosen path is an existing folder whose name ends in .pdf. The save has to fail, not put
    // a file inside it.
    QTest::newRow("folder in the way") << "carpeta.pdf";
    QTest::newRow("file as a folder") << "notas.txt/informe.pdf";
}

void TstLocalDocuments::persistFailures()
{
    QFETCH(QString, chosen);
    const QString path = m_dir.filePath(chosen);
    // Read before the attempt, so that the last check can show the file in the way was left as it
    // was.
    const QByteArray notesBefore = fileBytes(m_dir.filePath("notas.txt"));

    const auto error = test_support::runTaskError(persistSaveFileBytes(kPdf, "informe.pdf", path));
    QVERIFY(test_support::errorAs<AppException>(error));
    QVERIFY(test_support::errorMessage(error).startsWith("No se pudo guardar el archivo en "));
    // A failed save leaves no traces: the missing parent folder is not created, and the folder in
    // the way is still a folder.
    QVERIFY(!QDir(m_dir.filePath("no-existe")).exists());
    QVERIFY(QFileInfo(m_dir.filePath("carpeta.pdf")).isDir());
    QCOMPARE(fileBytes(m_dir.filePath("notas.txt")), notesBefore);
}

KORVAN_TEST_MAIN(TstLocalDocuments)

} // namespace tst_local_documents

#include "tst_local_documents.moc"
