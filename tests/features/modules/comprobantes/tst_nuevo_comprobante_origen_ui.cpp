/*
 * Drives the first step of a new-voucher sheet through its real widgets, with the server replaced
 * by canned replies. Each test builds its own Hoja, which wires a fixture, a repository and a
 * shown sheet, then clicks or resizes and checks both the widgets and the sheet's state. Replies
 * are registered before the action that triggers the request, because the sheet asks for data as
 * soon as it is clicked or given a file. What the user would be told is collected in Hoja::avisos,
 * and what would reach the server is read back from the fake service.
 */
#include "features/finance/ui/finanzas_adjunto_field.h"
#include "features/general/media/ui/adjunto_image_crop_dialog.h"
#include "features/general/media/ui/media_image.h"
#include "features/general/media/ui/ticket_image_cropper.h"
#include "features/general/ui/flow_choice_segmented_button.h"
#include "features/modules/comprobantes/forms/nuevo_comprobante_origen.h"
#include "features/modules/comprobantes/ui/nuevo_comprobante_libro_panel.h"
#include "features/modules/comprobantes/ui/nuevo_comprobante_paso_origen.h"
#include "features/modules/comprobantes/ui/nuevo_comprobante_sheet.h"
#include "features/modules/contabilidad/api/contabilidad_api.h"
#include "features/modules/contabilidad/repositories/contabilidad_repository.h"
#include "../../general/media/media_fixtures.h"
#include "fiscal_fixtures.h"
#include "listado_fixture.h"
#include "shown_widget.h"
#include "task_runner.h"
#include "theme_test_support.h"

#include <QApplication>
#include <QBuffer>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include "test_main.h"

namespace tst_nuevo_comprobante_origen_ui {

using namespace listado_fixture;

const QString kPorFechas = QStringLiteral("/api/auth/contabilidad/sire/compras/por-fechas");

// Encodes a flat 240 x 160 picture in memory. The exact bytes matter: recorte() later searches for
// them in the upload body to tell an untouched file from a cropped one.
QByteArray png()
{
    QImage img(240, 160, QImage::Format_RGB32);
    img.fill(QColor(200, 220, 240));
    QByteArray out;
    QBuffer b(&out);
    b.open(QIODevice::WriteOnly);
    img.save(&b, "PNG");
    return out;
}

// The first step through its widgets: the origin selector, the upload with
// its crop dialog and the picture checks, and the register panel's states.
class TstNuevoComprobanteOrigenUi : public QObject
{
    Q_OBJECT

    struct Hoja
    {
        // Members are destroyed in reverse order, so the sheet goes before the repository and the
        // fixture whose raw pointers it was given. Keep this order when adding members.
        Fixture f;
        std::unique_ptr<ContabilidadRepository> conta;
        std::unique_ptr<NuevoComprobanteSheet> w;
        QStringList avisos;

        // The two default expenses add up to 118 + 40 = 158. resumenYFilas() expects that sum, and
        // panelDelLibro() builds register rows with the same total, so changing these amounts
        // breaks both.
        explicit Hoja(int ancho = 700, const QByteArray &gastos =
                                             R"([{"id_gasto":7,"descripcion":"Combustible ruta Lima - Arequipa","fecha_gasto":"2025-03-10",
                                                  "pagado":118,"monto_aplicado_en_pago":118,"tipo_gasto":"eventual","ejecutora_nombre":"Planta Norte"},
                                                 {"id_gasto":8,"descripcion":"Peajes","fecha_gasto":"2025-03-11","pagado":40,"monto_aplicado_en_pago":40}])")
        {
            conta = std::make_unique<ContabilidadRepository>(f.api<ContabilidadApi>());
            NuevoComprobanteDependencias d;
            d.api = f.comprobantesApi.get();
            d.contabilidad = conta.get();
            NuevoComprobanteEntrada e;
            e.gastosIniciales = fiscal_fixtures::gastos(gastos);
            w = std::make_unique<NuevoComprobanteSheet>(d, e);
            // Notices go into the list instead of the screen, and their tone is dropped. The
            // lambda holds this, so a Hoja has to stay where it was built.
            w->state().origen().avisar = [this](NuevoComprobanteOrigen::Tono, const QString &t) { avisos << t; };
            w->resize(ancho, 900);
            // isVisible() is true only when every ancestor is shown, so the visibility checks in
            // the tests depend on this call.
            w->show();
        }
        NuevoComprobanteSheetState &s() { return w->state(); }
        NuevoComprobantePasoOrigen *paso() { return w->pasoOrigen(); }
    };

private slots:
    void selectorSegunTipoYAncho()
    {
        Hoja h(390);
        ServicioFlowChoiceSegmentedButton *sel = h.paso()->selectorOrigen();
        QPushButton *libro = sel->segmentButton(QStringLiteral("libro"));
        QVERIFY(libro->isVisible());
        QCOMPARE(libro->text(), QStringLiteral("L. de compras"));
        h.w->resize(700, 900);
        // The label follows the width: short at 390, full at 700. The check polls because the
        // relayout may only arrive with later events.
        QTRY_COMPARE(libro->text(), QStringLiteral("Libro de compras"));
        QVERIFY(h.paso()->panelLibro()->isVisible());

        // A change of origin clears the general part and keeps the expenses.
        h.s().setSerie("F001");
        QTest::mouseClick(sel->segmentButton(QStringLiteral("subir")), Qt::LeftButton);
        QCOMPARE(h.s().modo(), NuevoComprobanteModo::subir);
        QVERIFY(h.s().serie().isEmpty());
        QCOMPARE(h.s().gastosSeleccionados().size(), 2);
        QVERIFY(h.paso()->zonaSubida()->isVisible());
        QVERIFY(h.paso()->recorte()->isChecked());
        test_support::saveSnapshotsInThemes(h.w.get(), QStringLiteral("nuevo_comprobante_origen_subir"), {390, 700, 1280}, 900);

        // A boleta has no purchase register option, so its button disappears, and the mode moves
        // from subir to escanear without a click.
        h.s().setTipo(QStringLiteral("boleta"));
        QVERIFY(!libro->isVisible());
        QCOMPARE(h.s().modo(), NuevoComprobanteModo::escanear);
        QVERIFY(h.paso()->avisoEscaneo()->isVisible());
        QCOMPARE(h.paso()->avisoEscaneo()->text(),
                 QStringLiteral("El escaneo QR en vivo no está disponible en este equipo. Usá «XML / PDF»."));
    }

    void resumenYFilas()
    {
        Hoja h(700);
        // Only the last six characters are compared, which leaves out whatever precedes the
        // amount: 118.00 + 40.00 gives 158.00.
        QCOMPARE(h.paso()->porRendir()->text().right(6), QStringLiteral("158.00"));
        QCOMPARE(h.paso()->progreso()->value(), 0);
        QCOMPARE(h.paso()->columnasGastos(), 2);
        const QList<QWidget *> filas = h.paso()->findChildren<QWidget *>(QStringLiteral("nuevoComprobanteFilaGasto"));
        QCOMPARE(filas.size(), 2);
        for (QLabel *l : h.paso()->findChildren<QLabel *>()) {
            // Descriptions are data, so they must be shown literally; with automatic format
            // detection, markup inside one would be rendered.
            if (l->text().contains(QLatin1String("Combustible")))
                QCOMPARE(l->textFormat(), Qt::PlainText);
        }
        // Row heights settle during layout, hence the polling; a failure prints the height
        // reached.
        for (QWidget *f : filas)
            QTRY_VERIFY2(f->isVisible() && f->height() > 20, qPrintable(QString::number(f->height())));
        h.w->resize(500, 900);
        QTRY_COMPARE(h.paso()->columnasGastos(), 1);
    }

    void recorte_data()
    {
        QTest::addColumn<QString>("accion");
        QTest::newRow("crop") << "crop";
        QTest::newRow("use whole") << "whole";
        QTest::newRow("close") << "close";
    }
    // Runs once per answer to the crop dialog: "crop" and "whole" must each send one upload,
    // "close" none. The dialog's answer is prepared before the task starts, since the run waits
    // for it.
    void recorte()
    {
        QFETCH(QString, accion);
        Hoja h;
        h.f.service.on("POST", test_routes::kComprobantesExtraer, FakeResponse::json(200, R"({"data":{"serie":"F009"}})"));
        const QByteArray imagen = png();
        QString textoBoton;
        QSize tamano;
        // The text and size are copied out while the dialog exists, because the checks run after
        // it has been answered. The later comparison of the button text also proves that the
        // dialog appeared.
        test_support::whenShown<AdjuntoImageCropDialog>([accion, &textoBoton, &tamano](AdjuntoImageCropDialog *dialog) {
            textoBoton = dialog->subirSinRecortarButton()->text();
            tamano = dialog->panel()->size();
            // The click waits for the next pass of the event loop, so this callback returns first.
            // With the dialog as context, the call is dropped if the dialog is destroyed.
            QTimer::singleShot(0, dialog, [dialog, accion] {
                if (accion == QLatin1String("close")) {
                    QTest::mouseClick(dialog->closeButton(), Qt::LeftButton);
                } else if (accion == QLatin1String("whole")) {
                    QTest::mouseClick(dialog->subirSinRecortarButton(), Qt::LeftButton);
                } else {
                    // The cropper may not have its picture yet, so it is asked every 10 ms until
                    // it reports a size and its button is enabled.
                    auto *poll = new QTimer(dialog);
                    QObject::connect(poll, &QTimer::timeout, dialog, [dialog, poll] {
                        TicketImageCropper *cropper = dialog->cropper();
                        if (!cropper->imageSize() || !cropper->processButton()->isEnabled())
                            return;
                        // Stopped before the click so that another tick cannot press the button
                        // twice.
                        poll->stop();
                        QTest::mouseClick(cropper->processButton(), Qt::LeftButton);
                    });
                    poll->start(10);
                }
            });
        });
        runTask(h.paso()->procesarArchivoElegido(imagen, QStringLiteral("foto.png")), 20000);
        QCOMPARE(textoBoton, QStringLiteral("Usar sin recortar"));
        QVERIFY(tamano.width() <= 600 && tamano.height() <= 650);
        const QList<FakeRequest> envios = h.f.service.requestsTo("POST", test_routes::kComprobantesExtraer);
        if (accion == QLatin1String("close")) {
            QVERIFY(envios.isEmpty());
            return;
        }
        QCOMPARE(envios.size(), 1);
        QCOMPARE(h.s().serie(), QStringLiteral("F009"));
        // Using the whole picture sends the original bytes unchanged, so the body contains them; a
        // crop is encoded again and does not.
        const bool llevaOriginal = envios.first().body.contains(imagen);
        QCOMPARE(llevaOriginal, accion == QLatin1String("whole"));
        QVERIFY(h.avisos.last().startsWith(QStringLiteral("Datos extraídos correctamente.")));
    }

    void sinRecortePdfNoAbreDialogo()
    {
        Hoja h;
        h.f.service.on("POST", test_routes::kComprobantesExtraer, FakeResponse::json(200, R"({"data":{"numero":"77"}})"));
        // A crop dialog would wait for an answer nobody gives: the run would not end.
        runTask(h.paso()->procesarArchivoElegido("%PDF-1.4 x", QStringLiteral("f.pdf")));
        QCOMPARE(h.s().numero(), QStringLiteral("77"));
        for (QWidget *w : QApplication::topLevelWidgets())
            QVERIFY(!qobject_cast<AdjuntoImageCropDialog *>(w));
    }

    // A header declaring 16000 x 16000 means 256 million pixels, about 1 GB at four bytes each.
    // The picture has to be refused from its declared size, quickly, with exactly one notice and
    // no upload.
    void bombaDeCabeceraRechazadaRapido()
    {
        Hoja h;
        const QByteArray bomba = media_fixtures::jpegDeclaring(QSize(16000, 16000));
        // Confirms that the reader sees the declared size, otherwise the refusal would prove
        // nothing. An absent size becomes an invalid QSize and fails the comparison.
        QCOMPARE(MediaImageReader(bomba).storedSize().value_or(QSize()), QSize(16000, 16000));
        QElapsedTimer reloj;
        reloj.start();
        runTask(h.paso()->procesarArchivoElegido(bomba, QStringLiteral("foto.jpg")));
        QVERIFY(reloj.elapsed() < 2000);
        QCOMPARE(h.avisos, QStringList{pictureTooLargeText(QSize(16000, 16000))});
        QCOMPARE(h.f.requestsTo("POST", test_routes::kComprobantesExtraer), 0);
    }

    void panelDelLibro()
    {
        Hoja h(1280);
        const QByteArray filas = repetir(250, [](int i) {
            // The expected suggestion: its total of 158 equals the sum of the selected expenses,
            // and its date is that of the first one.
            if (i == 1)
                return QByteArray(R"({"id_row":1,"serie":"F001","numero":"1201","moneda":"PEN","total":158,"fecha_emision":"2025-03-10","ruc_proveedor":"20123456789","razon_social_proveedor":"Grifos del Sur SAC","tipo":"01"})");
            // Same total and date as row 1, but already justified, so it must sink to the end of
            // the list instead of competing for the choice.
            if (i == 2)
                return QByteArray(R"({"id_row":2,"serie":"F001","numero":"1188","moneda":"PEN","total":158,"fecha_emision":"2025-03-10","ruc_proveedor":"20999999999","razon_social_proveedor":"Transportes Andinos EIRL","ya_fue_rendido":"t"})");
            // Filler rows total 20 + i, so row 138 also reaches 158, but its date is 2025-03-04
            // and row 1 must still win. The day is 1 + i % 9, always one digit, which keeps the
            // "0" prefix valid. The names carry markup on purpose.
            return "{\"id_row\":" + QByteArray::number(i) + R"(,"serie":"E001","numero":")" + QByteArray::number(i)
                   + R"(","moneda":"PEN","total":)" + QByteArray::number(20 + i) + R"(,"fecha_emision":"2025-03-0)" + QByteArray::number(1 + i % 9)
                   + R"(","razon_social_proveedor":"Proveedor <b>)" + QByteArray::number(i) + R"(</b>"})";
        });
        h.f.service.on("GET", kPorFechas, FakeResponse::json(200, listOf(filas)));
        NuevoComprobanteLibroPanel *panel = h.paso()->panelLibro();
        QVERIFY(!panel->resultados()->isVisible());
        QCOMPARE(panel->consultar()->text(), QStringLiteral("Consultar libro de compras"));
        QTest::mouseClick(panel->consultar(), Qt::LeftButton);
        QTRY_VERIFY(panel->resultados()->isVisible());
        // The choice is polled separately from the results, since the order and counter checks
        // below need both to be in place.
        QTRY_VERIFY(h.s().compraLibroSel());
        QCOMPARE(panel->encabezado()->text(), QStringLiteral("Sugerencias"));
        QCOMPARE(panel->contador()->text(), QStringLiteral("250 resultado(s)"));
        QCOMPARE(panel->modelo()->rowCount(), 250);
        // The chosen row first, the justified one last.
        QCOMPARE(panel->modelo()->recordIdAt(0), qint64(1));
        QCOMPARE(panel->modelo()->recordIdAt(249), qint64(2));
        QCOMPARE(panel->desde()->fecha()->text().isEmpty(), false);
        test_support::saveSnapshotsInThemes(h.w.get(), QStringLiteral("nuevo_comprobante_libro_sugerencias"), {390, 700, 1280}, 1300);

        panel->busqueda()->setFocus();
        // One character is below the search minimum of two, so the count gives way to an ellipsis
        // and a hint is shown.
        QTest::keyClick(panel->busqueda(), Qt::Key_A);
        QCOMPARE(panel->contador()->text(), QStringLiteral("…"));
        QCOMPARE(panel->mensaje()->text(),
                 QStringLiteral("Escribí al menos 2 caracteres para buscar por RUC o razón social (dentro de la ventana de fechas)."));
        test_support::saveSnapshotsInThemes(h.w.get(), QStringLiteral("nuevo_comprobante_libro_un_caracter"), {390, 700, 1280}, 1300);
    }

    void lecturaVaciaYLimites()
    {
        Hoja h(700);
        h.f.service.on("GET", kPorFechas, FakeResponse::json(200, listOf(QByteArray())));
        NuevoComprobanteLibroPanel *panel = h.paso()->panelLibro();
        QTest::mouseClick(panel->consultar(), Qt::LeftButton);
        QTRY_VERIFY(panel->aviso()->isVisible());
        test_support::saveSnapshotsInThemes(h.w.get(), QStringLiteral("nuevo_comprobante_libro_vacio"), {390, 700, 1280}, 1100);
        // 2020-01-01 acts as the lower limit: stepping back is disabled while stepping forward
        // stays possible. Changing the date also hides the notice left by the empty reading.
        h.s().origen().setDesde(QDate(2020, 1, 1));
        QVERIFY(!panel->desde()->anterior()->isEnabled());
        QVERIFY(panel->desde()->siguiente()->isEnabled());
        QVERIFY(!panel->aviso()->isVisible());
    }
};

// The Q_OBJECT class is declared in a .cpp, so the .moc include at the end has to stay; without it
// the class's meta-object would be undefined.
KORVAN_UI_TEST_MAIN(TstNuevoComprobanteOrigenUi)

} // namespace tst_nuevo_comprobante_origen_ui

#include "tst_nuevo_comprobante_origen_ui.moc"
