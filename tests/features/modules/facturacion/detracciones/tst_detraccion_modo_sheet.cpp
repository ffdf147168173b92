/*
 * Checks the sheet that sets who bears a detraction: its heading and lock notice, when it asks for
 * confirmation, what it saves and what it tells its caller. Each test builds an entry with item()
 * and passes the callback from guardar(), which notes every mode it is given in m_guardados and
 * fails when m_falla is set. A choice enters through a panel chip or a direct guardar() call, may
 * pass through a confirmation dialog, reaches the callback, and comes back as a signal, a toast or
 * the dialog's result. init() resets the two shared members, so no test sees the saves of an
 * earlier one.
 */
#include "ui_test_main.h"

#include "core/api/api_client.h"
#include "core/formatting/app_format.h"
#include "core/ui/app_navigator.h"
#include "core/ui/mireth_feedback.h"
#include "core/ui/mireth_toast.h"
#include "features/modules/facturacion/ui/detracciones/detraccion_modo_sheet.h"
#include "features/modules/finanzas/ui/detraccion_resolucion_panel.h"
#include "manual_task.h"
#include "theme_test_support.h"
#include "widgets/module_master_choice_chip.h"
#include "widgets/module_sheets.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

namespace tst_detraccion_modo_sheet {

namespace {

// Only the fields that the tests vary are parameters. The invoice number has blanks around it, and
// the subtitle check expects them trimmed.
DetraccionSpotItem item(bool pendiente, const QString &modo, bool editable = true)
{
    DetraccionSpotItem i;
    i.idResolucion = 41;
    i.idServicio = 907;
    i.nroComprobante = QStringLiteral(" F001-123 ");
    i.codigoServicio = QStringLiteral("SRV-9");
    i.montoDetraccion = Decimal::fromString(u"48.00").value();
    i.modo = modo;
    i.pendienteDesignacion = pendiente;
    i.puedeEditarModo = editable;
    return i;
}

// Searches every widget of the application, so it finds the button wherever the confirmation
// dialog is placed in the widget tree. Hidden ones are skipped, which keeps the button of a closed
// dialog from being returned. A visible widget with that name but another type ends the search
// with null.
QPushButton *botonVisible(const QString &name)
{
    for (QWidget *w : QApplication::allWidgets()) {
        if (w->objectName() == name && w->isVisible())
            return qobject_cast<QPushButton *>(w);
    }
    return nullptr;
}

// Same search as botonVisible(), for the labels of the confirmation dialog.
QLabel *etiquetaVisible(const QString &name)
{
    for (QWidget *w : QApplication::allWidgets()) {
        if (w->objectName() == name && w->isVisible())
            return qobject_cast<QLabel *>(w);
    }
    return nullptr;
}

} // namespace

// The window is made once for all tests, while the recorded saves are reset for each run of a
// test.
class TestDetraccionModoSheet : public QObject
{
    Q_OBJECT

private:
    QWidget m_window;
    QWidget *m_host = nullptr;
    QStringList m_guardados;
    // Read when the callback runs, not when it is made, so a test can switch between failure and
    // success on the same sheet.
    bool m_falla = false;

    DetraccionModoGuardar guardar()
    {
        return [this](QString modo) -> QCoro::Task<void> {
            // Noted before the possible failure, so m_guardados counts attempts: a refused save
            // appears in it too.
            m_guardados << modo;
            if (m_falla)
                throw ApiException(409, QByteArray(), QStringLiteral("La detracción ya tiene constancia"));
            co_return;
        };
    }

private slots:
    void initTestCase()
    {
        auto *layout = new QVBoxLayout(&m_window);
        auto *pages = new PageHost;
        layout->addWidget(pages);
        m_host = new QWidget;
        // Gives m_host the layout that cambioConfirmado() adds its sheet to.
        new QVBoxLayout(m_host);
        pages->push(m_host);
        AppNavigator::setHost(pages);
        AppMessenger::setWindow(&m_window);
        m_window.resize(700, 900);
        m_window.show();
    }
    // The registered address is that of a member, so it is withdrawn before the test object goes.
    void cleanupTestCase() { AppMessenger::clearWindow(&m_window); }
    // QTest calls this before every test function, and before each row of a data-driven one.
    void init()
    {
        m_guardados.clear();
        m_falla = false;
    }

    void encabezadoYBloqueo_data()
    {
        QTest::addColumn<bool>("pendiente");
        QTest::addColumn<bool>("editable");
        QTest::addColumn<QString>("motivo");
        QTest::addColumn<QString>("titulo");
        QTest::addColumn<QString>("bloqueo");
        // Not editable and yet not locked: an entry still waiting for its first designation can be
        // set whatever puedeEditarModo says.
        QTest::newRow("pending") << true << false << "" << "¿Quién asume la detracción?" << "";
        QTest::newRow("editable") << false << true << "" << "Corregir quién asume" << "";
        QTest::newRow("locked, own reason") << false << false << "Ya tiene constancia" << "Corregir quién asume"
                                            << "Ya tiene constancia";
        // A reason made only of blanks counts as none, and the general text is shown in its place.
        QTest::newRow("locked, no reason")
            << false << false << " " << "Corregir quién asume"
            << "No se puede cambiar el modo: ya hay constancia o un movimiento de tesorería.";
    }
    void encabezadoYBloqueo()
    {
        QFETCH(bool, pendiente);
        QFETCH(bool, editable);
        QFETCH(QString, motivo);
        QFETCH(QString, titulo);
        QFETCH(QString, bloqueo);
        DetraccionSpotItem i = item(pendiente, QStringLiteral("cliente"), editable);
        // An empty column leaves the field as item() made it, so the "pending" and "editable" rows
        // run with no reason set.
        if (!motivo.isEmpty())
            i.motivoBloqueoModo = motivo;
        DetraccionModoSheet sheet(i, guardar());
        QCOMPARE(sheet.findChild<QLabel *>(QStringLiteral("detraccionModoTitulo"))->text(), titulo);
        QCOMPARE(sheet.findChild<QLabel *>(QStringLiteral("detraccionModoSubtitulo"))->text(),
                 QStringLiteral("F001-123 · ") + formatAppCurrency(i.montoDetraccion, QStringLiteral("PEN")));
        auto *label = sheet.findChild<QLabel *>(QStringLiteral("detraccionModoBloqueo"));
        // An unlocked sheet has no such label, and the null string used instead compares equal to
        // the empty text expected in the table.
        QCOMPARE(label ? label->text() : QString(), bloqueo);
        // The panel with the choices exists exactly when the sheet is not locked.
        QCOMPARE(sheet.panel() == nullptr, !bloqueo.isEmpty());
    }

    // Same mode closes silently; a first designation never asks.
    void sinPregunta()
    {
        // The stored mode has blanks and a capital, and must still count as equal to the chip's
        // "empresa".
        DetraccionModoSheet igual(item(false, QStringLiteral(" Empresa ")), guardar());
        QSignalSpy cerrar(&igual, &DetraccionModoSheet::cerrarSinCambio);
        igual.panel()->chip(QStringLiteral("empresa"))->click();
        QTRY_COMPARE(cerrar.count(), 1);
        QVERIFY(m_guardados.isEmpty());

        // Also the same mode on both sides, but still pending: the choice is saved, because the
        // shortcut for an unchanged mode applies only once a designation was made.
        DetraccionModoSheet primera(item(true, QStringLiteral("empresa")), guardar());
        QSignalSpy guardado(&primera, &DetraccionModoSheet::guardado);
        primera.panel()->chip(QStringLiteral("empresa"))->click();
        QTRY_COMPARE(guardado.count(), 1);
        // The signal carries the mode that was saved as its first argument.
        QCOMPARE(guardado.first().first().toString(), QStringLiteral("empresa"));
        QCOMPARE(m_guardados, QStringList{QStringLiteral("empresa")});
        QVERIFY(!primera.guardando());
    }

    // A change asks first; "Cancelar" saves nothing, "Cambiar" saves; a failure keeps the sheet.
    void cambioConfirmado()
    {
        auto *sheet = new DetraccionModoSheet(item(false, QStringLiteral("cliente")), guardar());
        m_host->layout()->addWidget(sheet);
        QSignalSpy guardado(sheet, &DetraccionModoSheet::guardado);

        // Calls guardar() directly instead of clicking a chip, so the test holds the task and can
        // see when it ends. It stays suspended until the confirmation is answered.
        auto primera = test_support::startWatched(sheet->guardar(QStringLiteral("empresa")));
        QPushButton *cancelar = nullptr;
        // The dialog appears some time after the call, so the search is repeated until it finds
        // the button; the assignment inside the macro keeps the pointer for the click.
        QTRY_VERIFY(cancelar = botonVisible(QStringLiteral("detraccionModoConfirmarCancel")));
        QTRY_VERIFY(etiquetaVisible(QStringLiteral("detraccionModoConfirmarText")));
        QCOMPARE(etiquetaVisible(QStringLiteral("detraccionModoConfirmarText"))->text(),
                 QStringLiteral("Se registrará el gasto de detracción en Pagos."));
        cancelar->click();
        QTRY_VERIFY(primera->done);
        QVERIFY(m_guardados.isEmpty());

        // The same sheet is used again after the cancel, now with a callback that throws.
        m_falla = true;
        auto segunda = test_support::startWatched(sheet->guardar(QStringLiteral("empresa")));
        QPushButton *cambiar = nullptr;
        QTRY_VERIFY(cambiar = botonVisible(QStringLiteral("detraccionModoConfirmarConfirm")));
        cambiar->click();
        QTRY_VERIFY(segunda->done);
        // One entry: the confirmed attempt reached the callback and was noted before it threw,
        // while the cancelled one left none.
        QCOMPARE(m_guardados, QStringList{QStringLiteral("empresa")});
        // A refused save must not announce itself, and guardando() must fall back to false or the
        // sheet could not be tried again.
        QCOMPARE(guardado.count(), 0);
        QVERIFY(!sheet->guardando());
        // The message of the ApiException reaches the user unchanged.
        QTRY_VERIFY(MirethFeedback::currentToast()
                    && MirethFeedback::currentToast()->message() == QStringLiteral("La detracción ya tiene constancia"));
        test_support::saveSnapshotsInThemes(sheet, QStringLiteral("detraccion_modo"), {390, 700, 1280}, 420);

        m_falla = false;
        auto tercera = test_support::startWatched(sheet->guardar(QStringLiteral("empresa")));
        // Searched anew, since the pointer held from the second attempt belongs to a dialog that
        // was already answered.
        QTRY_VERIFY(cambiar = botonVisible(QStringLiteral("detraccionModoConfirmarConfirm")));
        cambiar->click();
        QTRY_VERIFY(tercera->done);
        // Still one signal after three attempts: cancelled, failed and saved.
        QCOMPARE(guardado.count(), 1);
        delete sheet;
    }

    // The dialog returns the saved mode, and none when closed without a change.
    void dialogo()
    {
        auto abierto = test_support::startWatched(
            showDetraccionModoSheet(m_host, item(true, QString()), guardar()));
        DetraccionModoSheet *sheet = nullptr;
        QTRY_VERIFY(sheet = m_window.findChild<DetraccionModoSheet *>());
        sheet->panel()->chip(QStringLiteral("exonerada"))->click();
        QTRY_VERIFY(abierto->done);
        // Two layers: the outer value says the awaited call finished with a result, the inner one
        // whether a mode was saved.
        QCOMPARE(abierto->value->value_or(QString()), QStringLiteral("exonerada"));
        // The first sheet must be gone before the second dialog opens; otherwise the findChild
        // below could return the old sheet and click its chip.
        QTRY_VERIFY(!m_window.findChild<DetraccionModoSheet *>());

        auto igual = test_support::startWatched(
            showDetraccionModoSheet(m_host, item(false, QStringLiteral("cliente")), guardar()));
        QTRY_VERIFY(sheet = m_window.findChild<DetraccionModoSheet *>());
        sheet->panel()->chip(QStringLiteral("cliente"))->click();
        QTRY_VERIFY(igual->done);
        // Choosing the mode it already had closes the dialog with a result that holds no mode, and
        // the list below still has only the first save.
        QVERIFY(!igual->value->has_value());
        QCOMPARE(m_guardados, QStringList{QStringLiteral("exonerada")});
    }
};

KORVAN_UI_TEST_MAIN(TestDetraccionModoSheet)

} // namespace tst_detraccion_modo_sheet

#include "tst_detraccion_modo_sheet.moc"
