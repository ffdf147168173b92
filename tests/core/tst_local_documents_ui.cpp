/*
 * Runs the link opener, the document picker, the save dialog and the dialog wait to their end and
 * checks what each hands back. The opener gets a fake browser and an error sink, so its tests see
 * what was asked and reported, while the clipboard is the application's own. The dialog tests need
 * an answer from outside: a timer is set up first, then test_support::runTask starts the task, and
 * the timer fires while the task waits. Scheduling the answer after runTask would be too late,
 * since that call returns only with the result.
 */
#include "ui_test_main.h"
#include "core/ui/external_url.h"
#include "core/ui/dialog_wait.h"
#include "core/ui/local_document_picker.h"
#include "core/ui/save_file_dialog.h"

#include "task_runner.h"

#include <QApplication>
#include <QDialog>
#include <QPointer>
#include <QClipboard>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTimer>
#include <QTest>

namespace tst_local_documents_ui {

namespace {

// Put on the clipboard before each openUrl row; finding it there afterwards shows the call left
// the clipboard alone.
const QString kPrevious = QStringLiteral("texto anterior");

// Answers the next file dialog once it is on screen: picks `path`, or cancels when it is empty.
void answerFileDialog(const QString &path)
{
    auto *poll = new QTimer;
    QObject::connect(poll, &QTimer::timeout, poll, [poll, path] {
        auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
        // No modal file dialog yet, so the next tick, 20 ms later, looks again.
        if (!dialog)
            return;
        // Deletion waits for the event loop, so the timer, its lambda and the captured path are
        // still usable below. Stopping it keeps a later tick from answering a second dialog.
        poll->deleteLater();
        poll->stop();
        if (path.isEmpty()) {
            dialog->reject();
        } else {
            // Typed like a user would: the dialog's file list loads asynchronously.
            auto *edit = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
            // Returning quietly here would leave the modal dialog open and the test waiting, so a
            // missing field ends the run.
            if (!edit)
                qFatal("file dialog without its name field");
            edit->setText(path);
            // QFileDialog::accept is protected, so it is called by name through the meta-object.
            QMetaObject::invokeMethod(dialog, "accept");
        }
    });
    poll->start(20);
}

} // namespace

class TstLocalDocumentsUi : public QObject
{
    Q_OBJECT

private slots:
    void openUrl_data();
    void openUrl();
    void picker_data();
    void picker();
    void saveDialog_data();
    void saveDialog();
    void dialogWait();
};

// An empty `opened` means the browser must not be asked, an empty `error` that nothing is
// reported. `result` is true for text that was copied as well as for an address that was opened.
void TstLocalDocumentsUi::openUrl_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("browserTakesIt");
    QTest::addColumn<bool>("result");
    QTest::addColumn<QString>("opened");      // what the browser was asked to open
    QTest::addColumn<QString>("clipboard");   // clipboard afterwards
    QTest::addColumn<QString>("error");

    QTest::newRow("blank") << "  \n" << true << false << "" << kPrevious << "";
    QTest::newRow("https opened") << " https://e.sunat.gob.pe/ver?id=1 " << true << true
                                  << "https://e.sunat.gob.pe/ver?id=1" << kPrevious << "";
    // The browser is asked first; its refusal leads to the copy, and the call still counts as a
    // success.
    QTest::newRow("browser fails: copied") << "http://portal.pe/guia" << false << true << "http://portal.pe/guia"
                                           << "http://portal.pe/guia" << "";
    // The browser would accept here, yet it is not asked: text without a scheme goes straight to
    // the clipboard.
    QTest::newRow("no scheme: copied") << "www.sunat.gob.pe" << true << true << "" << "www.sunat.gob.pe" << "";
    QTest::newRow("not an address: copied") << "ver en el portal" << true << true << "" << "ver en el portal" << "";
    // A refused scheme is neither opened nor copied, and it reports one error.
    QTest::newRow("file refused") << "file:///etc/passwd" << true << false << "" << kPrevious
                                  << kMensajeEnlaceNoPermitido;
    QTest::newRow("javascript refused") << "javascript:alert(1)" << true << false << "" << kPrevious
                                        << kMensajeEnlaceNoPermitido;
    // QUrl lower-cases the scheme, hence the different spelling in `opened`.
    QTest::newRow("upper-case scheme") << "HTTPS://portal.pe" << true << true << "https://portal.pe" << kPrevious << "";
}

void TstLocalDocumentsUi::openUrl()
{
    QFETCH(QString, text);
    QFETCH(bool, browserTakesIt);
    QFETCH(bool, result);
    QFETCH(QString, opened);
    QFETCH(QString, clipboard);
    QFETCH(QString, error);

    // The clipboard outlives a row, so text copied by an earlier one has to be replaced first.
    QApplication::clipboard()->setText(kPrevious);
    QStringList asked;
    QStringList errors;
    const bool ok = test_support::runTask(openExternalUrl(
        text, [&](const QString &m) { errors << m; },
        [&](const QUrl &url) {
            asked << url.toString();
            return browserTakesIt;
        }));

    QCOMPARE(ok, result);
    // Comparing whole lists also catches a second request to the browser.
    QCOMPARE(asked, opened.isEmpty() ? QStringList() : QStringList{opened});
    QCOMPARE(QApplication::clipboard()->text(), clipboard);
    QCOMPARE(errors, error.isEmpty() ? QStringList() : QStringList{error});
}

void TstLocalDocumentsUi::picker_data()
{
    QTest::addColumn<QString>("file");   // empty: the user cancels
    QTest::addColumn<QString>("name");   // of the result; empty when none
    QTest::addColumn<QString>("error");

    QTest::newRow("cancelled") << "" << "" << "";
    QTest::newRow("pdf picked") << "Factura.PDF" << "Factura.PDF" << "";
    // The file exists but holds no bytes: no result, as with a cancel, but with an error message.
    QTest::newRow("empty file") << "vacio.pdf" << "" << kMensajeArchivoIlegible;
}

void TstLocalDocumentsUi::picker()
{
    QFETCH(QString, file);
    QFETCH(QString, name);
    QFETCH(QString, error);

    // Both files are written for each row, so the empty one is refused for its content and not for
    // being absent.
    QTemporaryDir dir;
    QFile pdf(dir.filePath("Factura.PDF"));
    QVERIFY(pdf.open(QIODevice::WriteOnly));
    pdf.write("%PDF-1.4 contenido");
    pdf.close();
    QFile empty(dir.filePath("vacio.pdf"));
    QVERIFY(empty.open(QIODevice::WriteOnly));
    empty.close();

    // The widget dialog, so the test can answer it.
    QApplication::setAttribute(Qt::AA_DontUseNativeDialogs);
    answerFileDialog(file.isEmpty() ? QString() : dir.filePath(file));
    QStringList errors;
    const auto picked = test_support::runTask(
        pickLocalDocument(false, true, [&](const QString &m) { errors << m; }));

    QCOMPARE(errors, error.isEmpty() ? QStringList() : QStringList{error});
    QCOMPARE(picked.has_value(), !name.isEmpty());
    if (picked) {
        QCOMPARE(picked->name, name);
        QCOMPARE(picked->bytes, QByteArray("%PDF-1.4 contenido"));
        QCOMPARE(picked->path, std::optional<QString>(dir.filePath(file)));
    }
}

// The real save dialog, which deletes itself on close: its answer must reach
// the caller (a wait on its last signal is lost when the dialog goes first).
void TstLocalDocumentsUi::saveDialog_data()
{
    QTest::addColumn<bool>("save");
    QTest::newRow("saved") << true;
    QTest::newRow("cancelled") << false;
}

void TstLocalDocumentsUi::saveDialog()
{
    QFETCH(bool, save);
    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("Voucher.pdf"));
    QApplication::setAttribute(Qt::AA_DontUseNativeDialogs);
    QWidget window;
    window.show();
    answerFileDialog(save ? target : QString());
    const std::optional<QString> path = test_support::runTask(
        pickSaveFilePath(&window, QStringLiteral("Guardar PDF"), QStringLiteral("Voucher.pdf"), {QStringLiteral("pdf")}));
    // The typed name already ends in .pdf and must come back unchanged; a cancel gives no value,
    // not an empty path.
    QCOMPARE(path, save ? std::optional<QString>(target) : std::nullopt);
}

void TstLocalDocumentsUi::dialogWait()
{
    // Closed: the code, while the dialog still exists.
    auto *window = new QWidget;
    window->show();
    QPointer<QDialog> dialog = new QDialog(window);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->open();
    // A zero timer fires only once events are processed, so the dialog is accepted after the wait
    // has begun.
    QTimer::singleShot(0, dialog, &QDialog::accept);
    QCOMPARE(test_support::runTask(awaitDialogFinished(dialog)), std::optional<int>(QDialog::Accepted));

    // Gone with its window: none, and the wait ends.
    dialog = new QDialog(window);
    dialog->open();
    // The dialog is a child of the window and is destroyed with it, without being accepted or
    // rejected. `window` dangles from then on.
    QTimer::singleShot(0, window, [window] { delete window; });
    QCOMPARE(test_support::runTask(awaitDialogFinished(dialog)), std::nullopt);
    // QPointer turns null when its object is destroyed, which proves the dialog really went.
    QVERIFY(!dialog);
}

KORVAN_UI_TEST_MAIN(TstLocalDocumentsUi)

} // namespace tst_local_documents_ui

#include "tst_local_documents_ui.moc"
