/*
 * Runs guardarTxtDetraccion with a replaced file picker and checks what reaches the dialog and the
 * disk. Each data row gives the service's file name, whether the user picks a folder, and the name
 * expected in both places. The fake picker records its arguments and answers with a temporary
 * folder; the test waits for the task to finish before it reads those records or lists the folder.
 */
#include "ui_test_main.h"

#include "core/ui/save_file_dialog.h"
#include "features/modules/facturacion/ui/detracciones/detraccion_txt_guardado.h"
#include "manual_task.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace tst_detraccion_txt {

class TestDetraccionTxt : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls this after every data row. The installed picker holds references to locals of
    // guardar(), so it must not outlive that call.
    void cleanup() { setSaveFilePathPickerForTests({}); }

    // The service's name, made safe and ending in ".txt", is what the dialog
    // suggests and what lands in the chosen folder; a cancelled dialog saves nothing.
    void guardar_data()
    {
        QTest::addColumn<QString>("nombre");
        QTest::addColumn<bool>("elige");
        QTest::addColumn<QString>("sugerido");
        QTest::newRow("extension appended") << "D20123456789000001" << true << "D20123456789000001.txt";
        // An extension already there in capitals is kept: the result is lote.TXT, not
        // lote.TXT.txt.
        QTest::newRow("path of the service dropped") << "../../etc/lote.TXT" << true << "lote.TXT";
        QTest::newRow("no name") << "" << true << "detracciones.txt";
        QTest::newRow("cancelled") << "lote.txt" << false << "lote.txt";
    }
    void guardar()
    {
        QFETCH(QString, nombre);
        QFETCH(bool, elige);
        QFETCH(QString, sugerido);
        QTemporaryDir carpeta;
        QVERIFY(carpeta.isValid());
        QString vistoTitulo;
        QString vistoNombre;
        QStringList vistasExtensiones;
        setSaveFilePathPickerForTests([&](QWidget *, QString titulo, QString sugeridoDialogo,
                                          QStringList extensiones) -> QCoro::Task<std::optional<QString>> {
            vistoTitulo = titulo;
            vistoNombre = sugeridoDialogo;
            vistasExtensiones = extensiones;
            // An empty optional stands for a cancelled dialog. Otherwise the answer is the folder
            // alone, and the saving code has to add the file name.
            std::optional<QString> ruta;
            if (elige)
                ruta = carpeta.path();
            co_return ruta;
        });
        auto guardado = test_support::startWatched(
            guardarTxtDetraccion(nullptr, QByteArray("0001|lote\n"), QStringLiteral("Guardar TXT masivo de detracción"),
                                 nombre));
        QTRY_VERIFY(guardado->done);
        QVERIFY(!guardado->error);
        QCOMPARE(*guardado->value, elige);
        QCOMPARE(vistoTitulo, QStringLiteral("Guardar TXT masivo de detracción"));
        QCOMPARE(vistoNombre, sugerido);
        QCOMPARE(vistasExtensiones, QStringList{QStringLiteral("txt")});
        const QStringList escritos = QDir(carpeta.path()).entryList(QDir::Files);
        // The whole listing is compared, so an extra file fails the row, as does one left after a
        // cancel.
        QCOMPARE(escritos, elige ? QStringList{sugerido} : QStringList{});
        if (elige) {
            QFile f(QDir(carpeta.path()).filePath(sugerido));
            QVERIFY(f.open(QIODevice::ReadOnly));
            QCOMPARE(f.readAll(), QByteArray("0001|lote\n"));
        }
    }
};

KORVAN_UI_TEST_MAIN(TestDetraccionTxt)

} // namespace tst_detraccion_txt

#include "tst_detraccion_txt.moc"
