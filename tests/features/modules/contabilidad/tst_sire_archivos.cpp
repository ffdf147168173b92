/*
 * Checks three helpers for SIRE downloads: deciding whether received bytes are a ZIP and saying
 * why not, matching a row's date against typed search text, and saving the bytes in a folder. The
 * ZIP tests build their input from small byte builders instead of sample files, which keeps the
 * exact lengths visible. Rejections are read through the thrown exception's message. The save
 * tests work on real temporary folders and run the asynchronous save to its end through runTask.
 */
#include "features/modules/contabilidad/utils/sire_fecha_busqueda.h"
#include "features/modules/contabilidad/utils/sire_zip_bytes.h"
#include "features/modules/contabilidad/utils/sire_zip_guardado.h"

#include "task_runner.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include "test_main.h"

namespace tst_sire_archivos {

using namespace test_support;

namespace {

// The end-of-central-directory record of an archive with no entries.
QByteArray registroFinal()
{
    // Four signature bytes plus 18 zeros make 22 bytes, the fixed size of the record when it has
    // no comment. The counts in the rows below rest on that size.
    return QByteArray("PK\x05\x06", 4) + QByteArray(18, '\0');
}

// The count excludes the two letters, so pkMas(28) is 30 bytes long.
QByteArray pkMas(int n, char relleno = 'x')
{
    return QByteArray("PK") + QByteArray(n, relleno);
}

// Returns empty text when the bytes are accepted. An exception of another type is not caught and
// fails the test.
QString mensajeDe(const QByteArray &bytes, const QString &label)
{
    try {
        assertValidSireZipBytes(bytes, label);
    } catch (const SireZipBytesException &e) {
        return e.message();
    }
    return {};
}

} // namespace

class TstSireArchivos : public QObject
{
    Q_OBJECT
private slots:
    void zipAceptado_data();
    void zipAceptado();
    void zipRechazadoDicePorQue_data();
    void zipRechazadoDicePorQue();
    void busquedaPorFecha_data();
    void busquedaPorFecha();
    void diaDelMes_data();
    void diaDelMes();
    void guardaEnLaCarpeta_data();
    void guardaEnLaCarpeta();
    void sinCarpetaNoHayRuta();
};

// Content has to start with PK and then either hold an end record or be longer than 30 bytes. So 2
// + 29 = 31 bytes pass, 2 + 28 = 30 do not, and 2 + 4 + 22 = 28 pass thanks to the record.
void TstSireArchivos::zipAceptado_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("aceptado");
    QTest::newRow("empty archive, 22 bytes") << registroFinal() << true;
    QTest::newRow("PK + 29 bytes, no end record") << pkMas(29) << true;
    QTest::newRow("PK + 28 bytes: 30 in all, no end record") << pkMas(28) << false;
    QTest::newRow("PK + 26 bytes, no end record") << pkMas(26) << false;
    QTest::newRow("PK + 26 bytes ending in the end record") << (pkMas(4) + registroFinal()) << true;
    QTest::newRow("three bytes") << QByteArray("PK\x05", 3) << false;
    QTest::newRow("PK + 2 bytes") << pkMas(2) << false;
    // These 32 bytes are long enough and hold an end record, so the missing PK at the start is the
    // one reason for the refusal.
    QTest::newRow("end record without PK at the start")
        << (QByteArray("ZZ") + QByteArray(8, 'x') + registroFinal()) << false;
    // The record 65,558 bytes before the end lies outside the window; the
    // length rule still takes the content.
    QTest::newRow("end record outside the window")
        << (QByteArray("PK") + registroFinal() + QByteArray(65558 - 22, 'y')) << true;
    // The record starts 22 + (65557 - 22) = 65,557 bytes before the end. That is the furthest it
    // can be: 22 bytes of record plus a ZIP comment of at most 65,535.
    QTest::newRow("end record at the window's far edge")
        << (QByteArray("PK") + registroFinal() + QByteArray(65557 - 22, 'y')) << true;
}

void TstSireArchivos::zipAceptado()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, aceptado);
    QCOMPARE(isValidSireZipBytes(bytes), aceptado);
    // The yes/no check and the throwing check have to agree on every row: a message exists exactly
    // when the bytes are refused.
    QCOMPARE(mensajeDe(bytes, QStringLiteral("x")).isEmpty(), aceptado);
}

// Three reasons are told apart: no bytes, a bare ticket number in place of the archive, and
// anything else, which is reported with its size. Whole sentences are compared, so a change of
// wording has to be made here too.
void TstSireArchivos::zipRechazadoDicePorQue_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("mensaje");
    const QString label = QStringLiteral("descarga compras SIRE");
    QTest::newRow("empty") << QByteArray() << label + ": archivo vacío.";
    // The line break after the digits is ignored, so the answer still reads as a ticket and the
    // number is shown without it.
    QTest::newRow("19-digit ticket and a line break")
        << QByteArray("2026031912345678901\n") << label
               + ": SUNAT aún no entregó el ZIP (respuesta parece ticket 2026031912345678901). Espera 1–2 minutos y "
                 "vuelve a descargar.";
    QTest::newRow("30-digit ticket shows 24 and an ellipsis")
        << QByteArray("123456789012345678901234567890") << label
               + ": SUNAT aún no entregó el ZIP (respuesta parece ticket 123456789012345678901234…). Espera 1–2 "
                 "minutos y vuelve a descargar.";
    // Quotes are not stripped, so the 14 digits are not recognised and the size reported is 14 + 2
    // = 16 bytes.
    QTest::newRow("ticket wrapped in blanks and quotes is no ticket")
        << QByteArray("\"20260319123456\"") << label + ": el archivo descargado no es un ZIP válido (16 bytes).";
    QTest::newRow("seven digits") << QByteArray("1234567") << label + ": el archivo descargado no es un ZIP válido (7 bytes).";
    QTest::newRow("a JSON object")
        << QByteArray(R"({"detail":"sin propuesta"})") << label + ": el archivo descargado no es un ZIP válido (26 bytes).";
    QTest::newRow("PK + 26 bytes") << pkMas(26) << label + ": el archivo descargado no es un ZIP válido (28 bytes).";
}

void TstSireArchivos::zipRechazadoDicePorQue()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, mensaje);
    QCOMPARE(mensajeDe(bytes, QStringLiteral("descarga compras SIRE")), mensaje);
}

void TstSireArchivos::busquedaPorFecha_data()
{
    QTest::addColumn<QString>("fecha");
    QTest::addColumn<QString>("busqueda");
    QTest::addColumn<bool>("coincide");
    const QString iso = QStringLiteral("2025-03-07");
    // ISO dates are matched by their parts: day and month may lack the leading zero, the year may
    // have two digits, and slash or dash both work. The search text goes into the row name, so a
    // failure shows which form broke.
    for (const char *q : {"07/03/2025", "7/3/2025", "7-3-25", "07/03", "7/3", "03/2025", "3/2025", "2025-03", "07-03-2025"})
        QTest::addRow("ISO row, search %s", q) << iso << QString::fromLatin1(q) << true;
    for (const char *q : {"8/3", "7/3/2024", "3/2024", "13/2025"})
        QTest::addRow("ISO row, search %s misses", q) << iso << QString::fromLatin1(q) << false;
    QTest::newRow("ISO row with a time, three-digit year padded")
        << QStringLiteral("2025-03-07T10:00:00") << QStringLiteral("7/3/025") << false;
    // A row that is not in ISO form is searched as plain text. "07/03" occurs in 07/03/2025, but
    // "7/3" does not, because a zero stands between the slash and the 3.
    QTest::newRow("local row, contained") << QStringLiteral("07/03/2025") << QStringLiteral("07/03") << true;
    QTest::newRow("local row, day/month not contained") << QStringLiteral("07/03/2025") << QStringLiteral("7/3") << false;
    QTest::newRow("empty date") << QString() << QStringLiteral("7/3") << false;
    QTest::newRow("empty search") << iso << QString() << false;
    QTest::newRow("a word") << iso << QStringLiteral("marzo") << false;
}

void TstSireArchivos::busquedaPorFecha()
{
    QFETCH(QString, fecha);
    QFETCH(QString, busqueda);
    QFETCH(bool, coincide);
    QCOMPARE(sireFechaCoincideBusqueda(fecha, busqueda), coincide);
}

void TstSireArchivos::diaDelMes_data()
{
    QTest::addColumn<QString>("fecha");
    QTest::addColumn<int>("dia"); // 0: none
    QTest::addColumn<bool>("filtro7");
    QTest::newRow("ISO with time") << QStringLiteral("2025-03-07T10:00:00") << 7 << true;
    QTest::newRow("local") << QStringLiteral("7/3/2025") << 7 << true;
    // The day is compared as a number; a text search for 7 would wrongly take the 17th.
    QTest::newRow("17th") << QStringLiteral("2025-03-17") << 17 << false;
    QTest::newRow("blank") << QStringLiteral("  ") << 0 << false;
    QTest::newRow("unreadable") << QStringLiteral("marzo 7") << 0 << false;
}

void TstSireArchivos::diaDelMes()
{
    QFETCH(QString, fecha);
    QFETCH(int, dia);
    QFETCH(bool, filtro7);
    QCOMPARE(sireDiaDelMesDesdeFecha(fecha).value_or(0), dia);
    QCOMPARE(sireFechaCoincideDiaDelMes(fecha, 7), filtro7);
}

// Only a lower-case .zip counts as the extension; any other ending gets .zip appended. Folders in
// the suggested name are cut off, so ../../ cannot lead the write out of the chosen folder.
void TstSireArchivos::guardaEnLaCarpeta_data()
{
    QTest::addColumn<QString>("sugerido");
    QTest::addColumn<QString>("escrito");
    QTest::newRow("no extension") << "RCE_202503" << "RCE_202503.zip";
    QTest::newRow("upper-case .ZIP gets .zip") << "RCE.ZIP" << "RCE.ZIP.zip";
    QTest::newRow("already .zip") << "RVIE.zip" << "RVIE.zip";
    QTest::newRow("folders dropped") << "../../otros/RCE.zip" << "RCE.zip";
}

void TstSireArchivos::guardaEnLaCarpeta()
{
    QFETCH(QString, sugerido);
    QFETCH(QString, escrito);
    QTemporaryDir dir;
    // A file of that name already there is replaced whole.
    QFile viejo(dir.filePath(escrito));
    // The old text is 28 bytes and the new content 22. If the save wrote over it without
    // truncating, six old bytes would remain and the comparison of contents below would fail.
    QVERIFY(viejo.open(QIODevice::WriteOnly));
    viejo.write("contenido anterior mas largo");
    viejo.close();

    const QByteArray bytes = registroFinal();
    const std::optional<QString> ruta = runTask(saveZipBytes(bytes, sugerido, dir.path()));
    QVERIFY(ruta);
    QCOMPARE(*ruta, dir.filePath(escrito));
    QFile f(*ruta);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), bytes);
    // One file in the folder shows that the save replaced the old one and left no helper file
    // beside it.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files).size(), 1);
}

void TstSireArchivos::sinCarpetaNoHayRuta()
{
    QTemporaryDir dir;
    // The missing folder is not created on the way; the save gives no path.
    const QString noExiste = dir.filePath(QStringLiteral("no/existe"));
    QVERIFY(!runTask(saveZipBytes(registroFinal(), QStringLiteral("RCE"), noExiste)));
    // A folder that cannot be written gives none too, never an error.
    const QString soloLectura = dir.filePath(QStringLiteral("ro"));
    QVERIFY(QDir().mkpath(soloLectura));
    QFile::setPermissions(soloLectura, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    // Root can write in spite of the permission bits, so the save would succeed there and the
    // check is skipped.
    const bool esRoot = QFileInfo(soloLectura).isWritable();
    if (!esRoot)
        QVERIFY(!runTask(saveZipBytes(registroFinal(), QStringLiteral("RCE"), soloLectura)));
    // Write permission is given back so that the temporary directory can clear this folder when it
    // goes out of scope.
    QFile::setPermissions(soloLectura, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

KORVAN_TEST_MAIN(TstSireArchivos)

} // namespace tst_sire_archivos

#include "tst_sire_archivos.moc"
