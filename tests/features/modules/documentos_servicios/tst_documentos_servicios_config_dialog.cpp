/*
 * Opens the configuration dialog in a real window and works it with mouse events on handles, tiles
 * and buttons, then checks the order of the selection and the final result. Entorno::abrir starts
 * the dialog's task without waiting for it, so a test can act while the dialog is open and read
 * the outcome once done turns true. That outcome has two levels: the outer optional says that the
 * task returned, the inner one whether the user saved.
 */
#include "features/general/ui/modal_panel_route.h"
#include "features/modules/documentos_servicios/ui/documentos_servicios_config_dialog.h"
#include "manual_task.h"
#include "theme_test_support.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include "ui_test_main.h"

namespace tst_documentos_servicios_config_dialog {

using namespace test_support;
using Result = std::optional<DocumentosServiciosConfigResult>;

namespace {

struct Entorno
{
    Entorno()
    {
        ventana.resize(1000, 760);
        ventana.show();
    }

    // The keys are ordered, and a dotted key such as adjuntos.ticket_peso is a field of the group
    // before the dot. The caller must keep the returned object to read the result later.
    std::shared_ptr<Watched<Result>> abrir(QStringList bloques = {"adjuntos", "adjuntos.guia_remitente",
                                                                  "adjuntos.ticket_peso", "cpe_venta", "pagos"},
                                           bool cabecera = false, bool nombre = false)
    {
        auto w = startWatched(showDocumentosServiciosConfigDialog(
            &ventana, cabecera, nombre, QStringLiteral("{codigo}"), {{"codigo", "EXP-9"}, {"cliente", "Acme"}},
            std::move(bloques), nullptr, nullptr));
        // Lets the event loop run once so the dialog can start to appear; the tests still wait for
        // the widget they need.
        QTest::qWait(0);
        return w;
    }
    DocumentosServiciosConfigDialog *dialogo() const { return ventana.findChild<DocumentosServiciosConfigDialog *>(); }
    ModalPanelRoute *ruta() const { return ventana.findChild<ModalPanelRoute *>(QStringLiteral("DocumentosServiciosConfigRoute")); }
    // Looks a widget up by object name inside the dialog. It uses dialogo() unchecked, so the
    // dialog must be open; the tests wait for that first.
    template<typename W = QWidget>
    W *hijo(const QString &nombre) const
    {
        return dialogo()->findChild<W *>(nombre);
    }

    // Presses a handle, moves to the middle of `sobre` shifted by `dy` and releases there.
    void arrastrar(QWidget *asa, QWidget *sobre, int dy)
    {
        QTest::mousePress(asa, Qt::LeftButton, {}, asa->rect().center());
        // The handle that took the press also gets the move and the release, so the target is
        // converted through global coordinates into the handle's own.
        const QPoint destino = asa->mapFromGlobal(sobre->mapToGlobal(sobre->rect().center() + QPoint(0, dy)));
        // Built by hand so that it reads as a drag: no button changes in a move, but the left one
        // is held down.
        QMouseEvent mover(QEvent::MouseMove, destino, asa->mapToGlobal(destino), Qt::NoButton, Qt::LeftButton,
                          Qt::NoModifier);
        QCoreApplication::sendEvent(asa, &mover);
        QTest::mouseRelease(asa, Qt::LeftButton, {}, destino);
        QCoreApplication::processEvents();
    }

    QWidget ventana;
};

} // namespace

class TstDocumentosServiciosConfigDialog : public QObject
{
    Q_OBJECT
private slots:
    void arrastrarGruposYCampos()
    {
        Entorno e;
        auto w = e.abrir();
        QVERIFY(QTest::qWaitFor([&] { return e.dialogo() && e.hijo("asa-grupo-adjuntos"); }, 3000));
        // "Operativos" dropped below "Vouchers de pago": its fields go with it.
        e.arrastrar(e.hijo("asa-grupo-adjuntos"), e.hijo("grupo-pagos"), 4);
        // A drop 4 pixels below the middle of the pagos card puts the group after it, and its two
        // fields keep their order.
        QCOMPARE(e.dialogo()->form()->seleccion(),
                 QStringList({"cpe_venta", "pagos", "adjuntos", "adjuntos.guia_remitente", "adjuntos.ticket_peso"}));
        // A field dragged above the first field of its card.
        QVERIFY(QTest::qWaitFor([&] { return e.hijo("asa-campo-adjuntos.ticket_peso"); }, 1000));
        // Here the drop is 6 pixels above the middle, so the field lands before the one it is
        // dropped on.
        e.arrastrar(e.hijo("asa-campo-adjuntos.ticket_peso"), e.hijo("campo-adjuntos.guia_remitente"), -6);
        QCOMPARE(e.dialogo()->form()->seleccion(),
                 QStringList({"cpe_venta", "pagos", "adjuntos", "adjuntos.ticket_peso", "adjuntos.guia_remitente"}));
        // Released where it was: no move.
        e.arrastrar(e.hijo("asa-grupo-pagos"), e.hijo("grupo-pagos"), 0);
        QCOMPARE(e.dialogo()->form()->gruposOrdenados(), QStringList({"cpe_venta", "pagos", "adjuntos"}));
        for (const int ancho : {390, 700, 1280}) {
            e.ventana.resize(ancho, 760);
            QCoreApplication::processEvents();
            // The route is laid out again explicitly after the window changes size. Events run
            // before it to deliver the resize, and after it so the children settle before the
            // picture.
            e.ruta()->relayout();
            QCoreApplication::processEvents();
            saveSnapshotsInThemes(e.ruta(), QStringLiteral("documentos_config_documentos_%1").arg(ancho), {});
        }
        QTest::mouseClick(e.dialogo()->botonGuardar(), Qt::LeftButton);
        QVERIFY(QTest::qWaitFor([&] { return w->done; }, 3000));
        QVERIFY(w->value && *w->value);
        // The saved list starts with cpe_venta, so it carries the order made by dragging, not the
        // one the dialog was opened with.
        QCOMPARE((*w->value)->bloquesActivos.first(), QStringLiteral("cpe_venta"));
    }

    void tilesYSegmentoPdf()
    {
        Entorno e;
        // Only cpe_venta is active, which leaves detracciones among the available tiles.
        auto w = e.abrir({"cpe_venta"});
        QVERIFY(QTest::qWaitFor([&] { return e.dialogo() && e.hijo("disponible-detracciones"); }, 3000));
        // The tile of a level reads its activation text; a tap brings its card last.
        QCOMPARE(e.hijo("disponible-detracciones")->findChild<QLabel *>()->text(),
                 QStringLiteral("Constancia de depósito"));
        QTest::mouseClick(e.hijo("disponible-detracciones"), Qt::LeftButton);
        QCOMPARE(e.dialogo()->form()->gruposOrdenados().last(), QStringLiteral("detracciones"));

        e.dialogo()->elegirSegmento(DocumentosServiciosConfigForm::Segmento::pdf);
        QCoreApplication::processEvents();
        // The document-name switch turns the header on with it.
        QTest::mouseClick(e.dialogo()->interruptorNombre(), Qt::LeftButton);
        QVERIFY(e.dialogo()->interruptorCabecera()->isChecked());
        QVERIFY(e.dialogo()->interruptorNombre()->isChecked());
        QLineEdit *campo = e.dialogo()->campoPlantilla();
        campo->setFocus();
        // With the cursor at 0 the token must go in front, so "{codigo}" becomes
        // "{cliente}{codigo}"; appending at the end would fail the check.
        campo->setCursorPosition(0);
        QTest::mouseClick(e.hijo<QPushButton>("token-cliente"), Qt::LeftButton);
        QCOMPARE(campo->text(), QStringLiteral("{cliente}{codigo}"));
        // The preview fills the template with the sample values passed in abrir: Acme and EXP-9
        // give AcmeEXP-9.pdf.
        QCOMPARE(e.dialogo()->vistaPrevia()->toolTip(), QStringLiteral("AcmeEXP-9.pdf"));
        for (const int ancho : {390, 700, 1280}) {
            e.ventana.resize(ancho, 760);
            QCoreApplication::processEvents();
            e.ruta()->relayout();
            QCoreApplication::processEvents();
            saveSnapshotsInThemes(e.ruta(), QStringLiteral("documentos_config_pdf_%1").arg(ancho), {});
        }
        // "Cerrar" after edits gives nothing.
        QToolButton *cerrar = nullptr;
        // The close button is found by its tooltip, so this depends on that exact text.
        for (QToolButton *b : e.dialogo()->findChildren<QToolButton *>())
            if (b->toolTip() == QStringLiteral("Cerrar"))
                cerrar = b;
        QVERIFY(cerrar);
        QTest::mouseClick(cerrar, Qt::LeftButton);
        QVERIFY(QTest::qWaitFor([&] { return w->done; }, 3000));
        // The task has returned, but with an empty result, so the changes made above are not
        // handed to the caller.
        QVERIFY(w->value && !*w->value);
    }
};

KORVAN_UI_TEST_MAIN(TstDocumentosServiciosConfigDialog)

} // namespace tst_documentos_servicios_config_dialog

#include "tst_documentos_servicios_config_dialog.moc"
