/*
 * Checks where the media library may be loaded from and what the zip features do with and without
 * it. A loader gets an ordered list of paths and is asked for a part by name; the part then opens
 * an archive built in memory. The last test puts its loader in place for the whole scope, because
 * the extraction functions it calls take no loader argument. Library copies and extracted files
 * live in temporary folders.
 */
#include "core/errors/app_exception.h"
#include "core/io/media_extension.h"
#include "core/io/media_extension_location.h"
#include "core/io/sunat_xml.h"
#include "core/io/zip_archive.h"
#include "core/io/zip_extract.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include "test_main.h"

#include <quazip/quazip.h>
#include <quazip/quazipfile.h>
#include <quazip/quazipnewinfo.h>

namespace tst_media_extension {

namespace {

// The exact bytes that go into the archive and must come out of it again.
const QByteArray kVoucher("<?xml version=\"1.0\"?><Invoice><ID>F001-7</ID></Invoice>");

QByteArray zipOfVoucher()
{
    QByteArray data;
    QBuffer buffer(&data);
    QuaZip zip(&buffer);
    if (!zip.open(QuaZip::mdCreate))
        qFatal("cannot create zip fixture");
    QuaZipFile file(&zip);
    if (!file.open(QIODevice::WriteOnly, QuaZipNewInfo(QStringLiteral("F001-7.xml"))))
        qFatal("cannot add zip entry");
    file.write(kVoucher);
    // The entry is closed before the archive, and the archive before `data` is returned: closing
    // the archive writes the central directory, without which the bytes are no readable zip.
    file.close();
    zip.close();
    return data;
}

// Serves both as the source for the copy in `beside` and as a candidate of its own, "<build>".
QString buildCopy()
{
    return QString::fromUtf8(kMediaExtensionBuildPath);
}

} // namespace

class TstMediaExtension : public QObject
{
    Q_OBJECT

private slots:
    void programLooksBesideItself();
    void loadsOnlyFromFixedPaths_data();
    void loadsOnlyFromFixedPaths();
    void zipFeaturesWithoutTheLibrary_data();
    void zipFeaturesWithoutTheLibrary();
};

void TstMediaExtension::programLooksBesideItself()
{
    const QStringList candidates = MediaExtensionLoader::programCandidates();
    QCOMPARE(candidates.size(), 2);
    QCOMPARE(candidates.first(), QDir(QCoreApplication::applicationDirPath()).filePath(MediaExtensionLoader::libraryFileName()));
    // A relative candidate would depend on the working directory at the time of loading.
    for (const QString &path : candidates)
        QVERIFY2(QFileInfo(path).isAbsolute(), qPrintable(path));
    QCOMPARE(QFileInfo(candidates.last()).fileName(), MediaExtensionLoader::libraryFileName());
}

// `beside` is a folder holding a copy of the library (the program's folder);
// `empty` one without it. Candidates name them as "<beside>", "<empty>", or
// the bare file name resolved against the working directory, set to `beside`.
void TstMediaExtension::loadsOnlyFromFixedPaths_data()
{
    QTest::addColumn<QStringList>("candidates");
    QTest::addColumn<QString>("loadedFrom");

    QTest::newRow("beside the program") << QStringList{"<beside>"} << "<beside>";
    // The order of the list matters: a path without the file is passed over and the next one is
    // tried.
    QTest::newRow("first missing, the next found") << QStringList{"<empty>", "<build>"} << "<build>";
    // Both files exist here, so only the reported path tells which one was taken.
    QTest::newRow("first found wins") << QStringList{"<beside>", "<build>"} << "<beside>";
    // The bare name does lead to a real file from the working directory, so the refusal is about
    // the relative path and not about a missing library.
    QTest::newRow("not in the working directory") << QStringList{"<relative>"} << QString();
    QTest::newRow("missing everywhere") << QStringList{"<empty>"} << QString();
    // An empty `loadedFrom` means the row expects an exception.
    QTest::newRow("no place at all") << QStringList{} << QString();
}

void TstMediaExtension::loadsOnlyFromFixedPaths()
{
    QFETCH(QStringList, candidates);
    QFETCH(QString, loadedFrom);

    QTemporaryDir beside;
    QTemporaryDir empty;
    QVERIFY(beside.isValid() && empty.isValid());
    const QString name = MediaExtensionLoader::libraryFileName();
    QVERIFY(QFile::copy(buildCopy(), beside.filePath(name)));
    const QString previousDir = QDir::currentPath();
    QVERIFY(QDir::setCurrent(beside.path()));
    // Declared after the temporary folders, so it runs before they are removed and the process has
    // left `beside` by then. It also runs when a check returns early.
    const auto restoreDir = qScopeGuard([&] { QDir::setCurrent(previousDir); });

    const auto place = [&](const QString &which) {
        if (which == QLatin1String("<beside>"))
            return beside.filePath(name);
        if (which == QLatin1String("<empty>"))
            return empty.filePath(name);
        if (which == QLatin1String("<build>"))
            return buildCopy();
        return name;
    };
    QStringList paths;
    for (const QString &which : std::as_const(candidates))
        paths << place(which);

    MediaExtensionLoader loader(paths);
    if (loadedFrom.isEmpty()) {
        try {
            loader.part(ZipPart::kPartName);
            // Reached only if part() did not throw.
            QFAIL("the library was loaded");
        } catch (const AppException &e) {
            QCOMPARE(e.message(), mediaExtensionMissingText());
        }
        QVERIFY(loader.loadedFrom().isEmpty());
        return;
    }
    // The cast checks nothing: asking for ZipPart::kPartName is what makes the pointer a ZipPart.
    const auto *zip = static_cast<const ZipPart *>(loader.part(ZipPart::kPartName));
    QVERIFY(zip);
    QCOMPARE(loader.loadedFrom(), place(loadedFrom));
    // The part works: it reads an archive.
    const std::unique_ptr<ZipArchive> archive = zip->openBytes(zipOfVoucher());
    QVERIFY(archive);
    // The fixture holds the single entry F001-7.xml. `archive` is destroyed before `loader`, as it
    // was declared later.
    QCOMPARE(archive->entryCount(), 1);
    // A part the library does not have is refused alike.
    QVERIFY_THROWS_EXCEPTION(AppException, loader.part("no-such-part/1"));
}

void TstMediaExtension::zipFeaturesWithoutTheLibrary_data()
{
    QTest::addColumn<bool>("available");
    QTest::newRow("library beside the program") << true;
    QTest::newRow("library missing") << false;
}

void TstMediaExtension::zipFeaturesWithoutTheLibrary()
{
    QFETCH(bool, available);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString zipPath = dir.filePath("paquete.zip");
    {
        // The inner block closes the file, so all its bytes are on disk before the extraction
        // reads it.
        QFile file(zipPath);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(zipOfVoucher());
    }
    QVERIFY(QDir(dir.path()).mkdir("salida"));

    // nada.so is never created, so this loader finds nothing.
    MediaExtensionLoader loader(available ? QStringList{buildCopy()} : QStringList{dir.filePath("nada.so")});
    // Declared after `loader`, so it is gone before the loader it refers to.
    const ScopedMediaExtensionLoader inPlace(loader);

    QString failure;
    try {
        extractZipSafely(zipPath, dir.filePath("salida"));
    } catch (const AppException &e) {
        failure = e.message();
    }
    // Called outside the try block: without the library this function must return no value,
    // whereas extractZipSafely throws the missing-library text.
    const std::optional<SunatXmlExtraido> xml = extractSunatXmlFromZipBytes(zipOfVoucher(), QStringLiteral("paquete.zip"));
    if (available) {
        QCOMPARE(failure, QString());
        QFile extracted(dir.filePath("salida/F001-7.xml"));
        QVERIFY(extracted.open(QIODevice::ReadOnly));
        QCOMPARE(extracted.readAll(), kVoucher);
        QVERIFY(xml);
        QCOMPARE(xml->bytes, kVoucher);
    } else {
        QCOMPARE(failure, mediaExtensionMissingText());
        // The failed extraction must not leave the entry behind, not even an empty file.
        QVERIFY(!QFileInfo::exists(dir.filePath("salida/F001-7.xml")));
        QVERIFY(!xml);
    }
}

KORVAN_TEST_MAIN(TstMediaExtension)

} // namespace tst_media_extension

#include "tst_media_extension.moc"
