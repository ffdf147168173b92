/*
 * Drives the voucher sheet's items step and the read-only voucher view through real widgets, then
 * checks widget texts, sheet state and the requests recorded by a fake service. The step tests
 * each build a Hoja, which walks a fresh sheet to the items step and can replace the file dialog
 * with a canned answer. A pick then flows from that chooser through the size and content checks,
 * through the crop dialog if it is a picture, and on to the upload. Toasts need the shared
 * Ventana, which initTestCase creates before the first test. The consultation tests skip Hoja and
 * work from a Fixture or plain functions.
 */
#include "core/ui/app_navigator.h"
#include "core/ui/local_document_picker.h"
#include "core/ui/mireth_feedback.h"
#include "core/ui/mireth_toast.h"
#include "features/finance/ui/finanzas_adjunto_field.h"
#include "features/general/media/ui/adjunto_image_crop_dialog.h"
#include "features/general/media/ui/ticket_image_a4_pdf.h"
#include "features/general/ui/material_descripcion_field.h"
#include "features/modules/comprobantes/ui/nuevo_comprobante_adjunto_flujo.h"
#include "features/modules/comprobantes/ui/nuevo_comprobante_consulta.h"
#include "features/modules/comprobantes/ui/nuevo_comprobante_paso_items.h"
#include "features/modules/comprobantes/ui/nuevo_comprobante_sheet.h"
#include "widgets/anchored_option_list.h"
#include "widgets/finanzas_sheet_views.h"
#include "widgets/korvan_number_fields.h"

#include "hostile_files.h"
#include "listado_fixture.h"
#include "manual_task.h"
#include "theme_test_support.h"

#include <QApplication>
#include <QBuffer>
#include <QImage>
#include <QListView>
#include <QSignalSpy>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryFile>
#include <QTest>
#include <QToolButton>

#include "test_main.h"

namespace tst_nuevo_comprobante_paso3 {

using namespace listado_fixture;

// Encodes a plain picture in memory, so a test can pair real PNG bytes with a misleading file name
// such as escaneo.pdf or foto.jpg.
QByteArray pngDe(QSize size = QSize(60, 80))
{
    QImage image(size, QImage::Format_RGB32);
    // QImage leaves its pixels uninitialised, so without the fill the encoded bytes could differ
    // from run to run.
    image.fill(Qt::darkCyan);
    QByteArray png;
    QBuffer b(&png);
    b.open(QIODevice::WriteOnly);
    image.save(&b, "PNG");
    return png;
}

// Builds a real PDF of A4 pages with one filled rectangle each. The upload tests need content that
// passes the PDF check, and segundoCandidato compares the returned bytes with a two-page one.
QByteArray pdfDe(int paginas = 1)
{
    PdfDocumentWriter writer;
    for (int i = 0; i < paginas; ++i)
        writer.beginPage(pdfA4WithMarginMm()).fillRect(QRectF(0, 0, 480, 720), Qt::darkGreen);
    return writer.finish();
}

// The toast shown after this round of events.
QString ultimoAviso()
{
    // Events queued by the action run first, since a toast raised through them would not be there
    // yet. With no toast at all the result is an empty string, so a comparison with an expected
    // text fails instead of crashing.
    QTest::qWait(0);
    QCoreApplication::processEvents();
    MirethFloatingToast *t = MirethFeedback::currentToast();
    return t ? t->message() : QString();
}

// Step 3 of the voucher sheet through its widgets (the line cards, the
// attachment's pick through a recording file dialog and the fake service)
// and the read-only consultation of a confirmed voucher.
class TstNuevoComprobantePaso3 : public QObject
{
    Q_OBJECT

    // The window with the toast host, as the program has it.
    struct Ventana
    {
        QWidget window;
        QWidget *host = nullptr;
        PageHost *pages = nullptr;
        Ventana()
        {
            auto *layout = new QVBoxLayout(&window);
            // The layout belongs to window, so adding pages to it makes window its owner. The raw
            // pointer kept here must not be deleted by hand.
            pages = new PageHost;
            layout->addWidget(pages);
            host = new QWidget;
            new QVBoxLayout(host);
            pages->push(host);
            AppNavigator::setHost(pages);
            AppMessenger::setWindow(&window);
            window.resize(700, 900);
            window.show();
        }
        ~Ventana()
        {
            // The destructor body runs before the members go, so pages and window still exist
            // while the messenger and the navigator let go of them. Leaving them registered would
            // keep dangling pointers in global state.
            AppMessenger::clearWindow(&window);
            AppNavigator::clearHost(pages);
        }
    };

    // One sheet per test, already on the items step, with a voucher F001-123 over 118.00 and one
    // expense of the same amount. It also holds the fake service and a record of how often the
    // file dialog was asked for.
    struct Hoja
    {
        // Declared before the sheet, hence destroyed after it: the sheet is given a raw pointer to
        // the api that this fixture owns.
        Fixture f;
        std::unique_ptr<NuevoComprobanteSheet> w;
        QList<QString> filtros;

        Hoja()
        {
            NuevoComprobanteDependencias d;
            d.api = f.comprobantesApi.get();
            NuevoComprobanteEntrada e;
            // The expense's id_economico of 5 is what sugerenciasEnLaDescripcion relies on when it
            // loads descriptions for that same id.
            e.gastosIniciales = fiscal_fixtures::gastos(
                R"([{"id_gasto":7,"descripcion":"Combustible","fecha_gasto":"2025-03-01","pagado":118,"id_economico":5,
                     "economico_generica":"Combustibles","economico_especifica":"Diésel"}])");
            w = std::make_unique<NuevoComprobanteSheet>(d, e);
            w->resize(700, 900);
            w->show();
            // The tests send real clicks and key presses, which need a window that is already
            // exposed.
            QVERIFY(QTest::qWaitForWindowExposed(w.get()));
            NuevoComprobanteSheetState &s = w->state();
            // The header fields are filled between the two moves, so the second one leaves the
            // header step with its data in place. importeConComaEnLaTarjeta checks that this ends
            // on the items step; a new step in the sheet would need another call here.
            s.pasoSiguiente();
            s.setSerie(QStringLiteral("F001"));
            s.setNumero(QStringLiteral("123"));
            s.setRuc(QStringLiteral("20111111111"));
            s.setTotalTexto(QStringLiteral("118.00"));
            s.pasoSiguiente();
        }
        // The chooser is global and its lambda captures this Hoja, so it has to be cleared before
        // the object goes, or a later pick would call into freed memory.
        ~Hoja() { setLocalDocumentFileChooserForTests({}); }
        NuevoComprobantePasoItems *items() const { return w->pasoItems(); }
        // The dialog hands over `archivo` and notes the filter it was asked with.
        void elegira(std::optional<PlatformFile> archivo)
        {
            // Each call appends one filter, so the size of filtros tells how many times the dialog
            // was opened. Tests use it to prove that a blocked pick never got that far.
            setLocalDocumentFileChooserForTests([this, archivo](QWidget *, const QString &filtro) {
                filtros << filtro;
                return archivo;
            });
        }
        // Runs a pick to its end, so it suits picks that need no answer from the user. A test that
        // must click in the crop dialog or release an upload starts the task with startWatched
        // instead.
        void elegir() { runTask(items()->flujoAdjunto()->pickFile()); }
        QList<FakeRequest> subidas() const { return f.service.requestsTo("POST", kComprobantesAdjunto); }
    };

    // One toast host for the whole run, gone before the application.
    std::unique_ptr<Ventana> m_ventana;

private slots:
    void initTestCase() { m_ventana = std::make_unique<Ventana>(); }
    void cleanupTestCase() { m_ventana.reset(); }
    // Runs before each test and each data row, so a test that saves snapshots in several themes
    // cannot change the colours the next one sees.
    void init() { useTheme(false); }

    void importeConComaEnLaTarjeta()
    {
        Hoja h;
        QCOMPARE(h.w->state().paso(), NuevoComprobantePaso::items);
        // With two lines the first has a free amount and the last closes the total, as
        // tarjetasYCabecera checks, so the price typed into the first line stays its own.
        h.w->state().agregarDetalle();
        QLineEdit *unitario = h.items()->lineas().first().unitario->edit();
        unitario->setFocus();
        QTest::keyClicks(unitario, QStringLiteral("179,49"));
        QCOMPARE(unitario->text(), QStringLiteral("179,49"));
        QCOMPARE(h.w->state().detalle().first().unitario().toString(2), QStringLiteral("179.49"));
        // No thousands formatter rewrites what is typed.
        QTest::keyClick(unitario, Qt::Key_Tab);
        // Tab takes the focus away, which is when a field that formats on leaving would rewrite
        // the text. The comma must survive that too, although the state already holds 179.49.
        QCOMPARE(unitario->text(), QStringLiteral("179,49"));
    }

    // Takes one sheet through a sequence of states: one line, two lines, a free line above the
    // total, the smallest quantity and a narrow window. Each block builds on the state left by the
    // one before, so their order matters.
    void tarjetasYCabecera()
    {
        Hoja h;
        NuevoComprobanteSheetState &s = h.w->state();
        // One line: no chip, no remove, no summary.
        const NuevoComprobantePasoItems::Linea &una = h.items()->lineas().first();
        QVERIFY(una.chip->isHidden());
        QVERIFY(una.quitar->isHidden());
        QVERIFY(h.items()->resumen()->isHidden());
        s.agregarDetalle();
        // The voucher total is 118.00, so at a quantity of 1 a price of 130 leaves 118 - 130 = -12
        // for the closing line.
        s.setUnitarioTexto(0, QStringLiteral("130"));
        // Read again after the line was added. The earlier reference una points into the list as
        // it was with one line and must not be used from here on.
        const QList<NuevoComprobantePasoItems::Linea> &dos = h.items()->lineas();
        QCOMPARE(dos.size(), 2);
        QVERIFY(!dos[0].chip->isHidden());
        QCOMPARE(dos[1].chip->toolTip(), QStringLiteral("Cierra el total"));
        QCOMPARE(dos[0].chip->toolTip(), QStringLiteral("Importe libre"));
        QVERIFY(!dos[1].quitar->isHidden());
        QVERIFY(!h.items()->resumen()->isHidden());
        // The free line passes the total: the balance line is exhausted.
        const KorvanThemeData t = KorvanTheme::of(h.items());
        // The error colour may arrive through the style sheet or the palette, and either is
        // accepted. The comparison ignores case because QColor::name() writes lowercase hex while
        // a style sheet may not.
        QVERIFY(dos[1].importe->styleSheet().contains(t.scheme.error.name(), Qt::CaseInsensitive)
                || dos[1].importe->palette().color(QPalette::WindowText) == t.scheme.error);
        // The stepper's minus is closed at 0.001.
        s.setCantidadTexto(0, QStringLiteral("0.001"));
        QVERIFY(!dos[0].menos->isEnabled());
        QTest::mouseClick(dos[0].mas, Qt::LeftButton);
        // From 0.001 one click gives 0.002, so at this size the stepper moves by 0.001 and not by
        // a whole unit. That also lifts the quantity off its floor, which opens the minus button
        // again.
        QCOMPARE(s.detalle()[0].cantidadTexto, QStringLiteral("0.002"));
        QVERIFY(dos[0].menos->isEnabled());
        // Narrow below 560: icon-only header actions.
        h.w->resize(520, 900);
        // The sheet reacts to the new width through events, so the test polls instead of checking
        // right after the resize.
        QTRY_VERIFY(!h.items()->amplio());
        QVERIFY(h.items()->agregar()->text().isEmpty());
        // The button loses its text when narrow, so the tooltip has to carry its name.
        QCOMPARE(h.items()->agregar()->toolTip(), QStringLiteral("Agregar ítem"));
    }

    void sugerenciasEnLaDescripcion()
    {
        Hoja h;
        NuevoComprobanteSheetState &s = h.w->state();
        // The descriptions are loaded under id_economico 5, the same as the sheet's expense, which
        // is how they reach this line's field.
        s.setListasCargadas(s.entrada().gastosIniciales, {},
                            fiscal_fixtures::objetos(R"([{"id_economico":5,"items":[{"descripcion":"Petróleo D2"},
                                                        {"descripcion":"Petróleo D2 Lima"},{"descripcion":"Aditivo"}]}])"));
        MaterialDescripcionCatalogoOverlayField *campo = h.items()->lineas().first().descripcion;
        // The editor is a scroll area, whose mouse events go to its viewport; a click sent to the
        // editor itself would not count as one in the text.
        QTest::mouseClick(campo->editor()->viewport(), Qt::LeftButton);
        QTRY_VERIFY(campo->openList());
        // Three descriptions were loaded but two are offered: "Petróleo D2" is left out while the
        // longer "Petróleo D2 Lima", which begins with it, stays.
        QCOMPARE(campo->shownValues(), (QStringList{"Petróleo D2 Lima", "Aditivo"}));
        QTest::keyClicks(campo->editor(), QStringLiteral("adi"));
        QTRY_COMPARE(campo->shownValues(), QStringList{"Aditivo"});
        // Return acts on the open list's highlighted row, so the test waits until that list has
        // shrunk to the single match. Pressing it earlier could take an option from the unfiltered
        // list.
        QTRY_VERIFY(campo->openList() && campo->openList()->listView()->model()->rowCount() == 1);
        // Enter takes the highlighted option; the list stays closed after it.
        QTest::keyClick(campo->editor(), Qt::Key_Return);
        QCOMPARE(s.detalle().first().descripcion, QStringLiteral("Aditivo"));
        QVERIFY(s.sugerenciaDescripcionSuprimida(0));
        QVERIFY(!campo->openList());
        saveSnapshotsInThemes(h.w.get(), QStringLiteral("nuevo_comprobante_paso3"));
    }

    // Each file the dialog can hand over, and what reaches the service.
    void elegirArchivo_data()
    {
        // The column names and types must match the QFETCH lines of elegirArchivo. An accepted
        // file has an empty aviso, which the test does not compare.
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("nombre");
        QTest::addColumn<bool>("sube");
        QTest::addColumn<QString>("aviso");
        // The upper-case extension must not stop a real PDF from being accepted.
        QTest::newRow("PDF en mayúsculas") << pdfDe() << QStringLiteral("FACTURA.PDF") << true << QString();
        // The same letters are refused for different reasons: 50 bytes fall under the minimum
        // size, while 2048 bytes pass it and fail on not being a PDF.
        QTest::newRow("50 bytes de texto") << QByteArray(50, 'a') << QStringLiteral("nota.pdf") << false
                                           << QStringLiteral("El archivo parece estar vacío.");
        QTest::newRow("2 KB de texto") << QByteArray(2048, 'a') << QStringLiteral("nota.pdf") << false
                                       << QStringLiteral("El archivo no parece ser un PDF válido.");
        // The header declares 16000 x 16000 = 256 million pixels, about 1 GB at four bytes each.
        // It has to be refused with a toast before a crop dialog opens.
        QTest::newRow("bomba de cabecera") << test_support::pngDeclaring(QSize(16000, 16000))
                                           << QStringLiteral("foto.png") << false
                                           << QStringLiteral("No se pudo leer la imagen, o es demasiado grande para procesarla.");
    }

    void elegirArchivo()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, nombre);
        QFETCH(bool, sube);
        QFETCH(QString, aviso);
        Hoja h;
        // The service would accept an upload in each row, so a missing request means that the
        // sheet itself refused the file.
        h.f.service.on("POST", kComprobantesAdjunto, FakeResponse::json(200, R"({"id_archivo":31})"));
        h.elegira(PlatformFile{nombre, QString(), bytes});
        h.elegir();
        QCOMPARE(h.filtros.size(), 1);
        QCOMPARE(h.subidas().size(), sube ? 1 : 0);
        QVERIFY(!h.w->findChild<AdjuntoImageCropDialog *>());
        if (sube) {
            QVERIFY(h.subidas().first().body.contains("Content-Type: application/pdf"));
            // A PDF is sent as it was picked: its bytes appear unchanged in the multipart body.
            QVERIFY(h.subidas().first().body.contains(bytes));
            QCOMPARE(h.w->state().nombreArchivo(), std::optional<QString>(nombre));
            QCOMPARE(h.items()->adjunto()->tiles().size(), 1);
        } else {
            QCOMPARE(ultimoAviso(), aviso);
            QVERIFY(!h.w->state().idArchivo());
        }
        // Checked after both outcomes, because a refusal that returned early could otherwise leave
        // the metrics suspended.
        QVERIFY(!h.w->metricasSuspendidas());
    }

    // Picture bytes named .pdf are a picture: cropped (or kept whole) and sent as an A4 PDF.
    void imagenPasaPorElRecorte()
    {
        Hoja h;
        h.f.service.on("POST", kComprobantesAdjunto, FakeResponse::json(200, R"({"id_archivo":32})"));
        h.elegira(PlatformFile{QStringLiteral("escaneo.pdf"), QString(), pngDe()});
        // The pick stays pending until the crop dialog is answered, so it is started without
        // waiting and watched through pick->done. Running it to its end here would block before
        // the button could be clicked.
        const auto pick = test_support::startWatched(h.items()->flujoAdjunto()->pickFile());
        AdjuntoImageCropDialog *dialogo = nullptr;
        QTRY_VERIFY((dialogo = h.w->findChild<AdjuntoImageCropDialog *>()));
        // While it waits, a second pick does nothing.
        runTask(h.items()->flujoAdjunto()->pickFile());
        QCOMPARE(h.filtros.size(), 1);
        QCOMPARE(dialogo->subirSinRecortarButton()->text(), QStringLiteral("Usar sin recortar"));
        QTest::mouseClick(dialogo->subirSinRecortarButton(), Qt::LeftButton);
        // The picture has to become a PDF before it is sent, which can take longer than the five
        // seconds QTRY_VERIFY allows by default.
        QTRY_VERIFY_WITH_TIMEOUT(pick->done, 20000);
        QCOMPARE(h.subidas().size(), 1);
        const QByteArray cuerpo = h.subidas().first().body;
        // The upload goes out under a generated name beginning with comprobante_, not under the
        // picked name escaneo.pdf.
        QVERIFY(cuerpo.contains("filename=\"comprobante_"));
        QVERIFY(cuerpo.contains(".pdf\"\r\nContent-Type: application/pdf"));
        // The PDF signature shows that the content was converted; the name and content type alone
        // could be right over raw PNG bytes.
        QVERIFY(cuerpo.contains("%PDF"));
        QVERIFY(h.w->state().nombreArchivo()->startsWith(QStringLiteral("comprobante_")));
        QVERIFY(!h.w->state().archivoBytes().isEmpty());
    }

    void cerradoSinResultadoNoSube()
    {
        Hoja h;
        // The name says JPEG and the bytes are PNG, yet the crop dialog still has to open.
        h.elegira(PlatformFile{QStringLiteral("foto.jpg"), QString(), pngDe()});
        const auto pick = test_support::startWatched(h.items()->flujoAdjunto()->pickFile());
        AdjuntoImageCropDialog *dialogo = nullptr;
        QTRY_VERIFY((dialogo = h.w->findChild<AdjuntoImageCropDialog *>()));
        QTest::mouseClick(dialogo->closeButton(), Qt::LeftButton);
        // Closing the dialog must also finish the task. A pick left pending would keep blocking
        // later ones, as imagenPasaPorElRecorte shows for a second pick.
        QTRY_VERIFY(pick->done);
        QVERIFY(h.subidas().isEmpty());
    }

    // Above the ceiling the file is refused from its size, before it is read.
    void archivoSobreElTecho()
    {
        Hoja h;
        QTemporaryFile grande;
        QVERIFY(grande.open());
        // One byte above the ceiling is the smallest size that must be refused. resize() sets the
        // length without the test having to produce the content.
        QVERIFY(grande.resize(NuevoComprobanteSheetState::kTechoBytesAdjunto + 1));
        grande.close();
        // The file is handed over by path with no bytes, so its size has to be taken from disk.
        // The temporary file must outlive the pick, since its destructor deletes it.
        h.elegira(PlatformFile{QStringLiteral("enorme.pdf"), grande.fileName(), std::nullopt});
        h.elegir();
        QVERIFY(ultimoAviso().startsWith(QStringLiteral("El archivo pesa más de 15 MB")));
        QVERIFY(h.subidas().isEmpty());
    }

    // While an upload is held, "Adjuntar" is closed and a new pick sends nothing.
    void subidaRetenida()
    {
        Hoja h;
        // heldBack keeps the request recorded but unanswered until releaseHeld, which holds the
        // sheet in its uploading state for the checks between.
        h.f.service.on("POST", kComprobantesAdjunto, FakeResponse::json(200, R"({"id_archivo":33})").heldBack());
        h.elegira(PlatformFile{QStringLiteral("a.pdf"), QString(), pdfDe()});
        const auto pick = test_support::startWatched(h.items()->flujoAdjunto()->pickFile());
        QTRY_VERIFY(h.w->state().subiendoAdjunto());
        QTRY_COMPARE(h.subidas().size(), 1);
        QVERIFY(h.items()->adjunto()->config().busy);
        QVERIFY(!h.items()->adjunto()->picker()->active());
        // Calls the flow directly, past the inactive picker, to show that the flow has its own
        // guard. The pick ends although the first is still pending, and filtros stays at 1 because
        // the dialog never opened.
        h.elegir();
        QCOMPARE(h.filtros.size(), 1);
        QCOMPARE(h.f.service.releaseHeld(), 1);
        QTRY_VERIFY(pick->done);
        QCOMPARE(h.subidas().size(), 1);
        QCOMPARE(h.w->state().idArchivo(), std::optional<qint64>(33));
        // Removing it resets the general part to a new voucher's.
        FinanzasAdjuntoTile *tile = h.items()->adjunto()->tiles().value(0);
        // value(0) gives a null pointer for an empty list, so a missing tile fails this check
        // instead of crashing in the click below.
        QVERIFY(tile && tile->removeButton());
        QTest::mouseClick(tile->removeButton(), Qt::LeftButton);
        QVERIFY(!h.w->state().idArchivo());
        // Removing the attachment clears more than the file: the series F001 set by Hoja goes too,
        // and one line remains.
        QVERIFY(h.w->state().serie().isEmpty());
        QCOMPARE(h.w->state().detalle().size(), 1);
    }

    // ---- the consultation ----

    void nombresDeLaConsulta_data()
    {
        // serieNumero is the text on screen and archivo the download name. A missing number shows
        // as a dash on screen but is simply absent from the file name, and characters such as a
        // space or Ñ become an underscore there.
        QTest::addColumn<QString>("serie");
        QTest::addColumn<QString>("numero");
        QTest::addColumn<QString>("serieNumero");
        QTest::addColumn<QString>("archivo");
        QTest::newRow("sin número") << QStringLiteral("F001") << QString() << QStringLiteral("F001-—")
                                    << QStringLiteral("F001-.pdf");
        QTest::newRow("vacío") << QString() << QString() << QStringLiteral("—") << QStringLiteral("Comprobante.pdf");
        QTest::newRow("espacio") << QStringLiteral("F 001") << QStringLiteral("12") << QStringLiteral("F 001-12")
                                 << QStringLiteral("F_001-12.pdf");
        QTest::newRow("eñe") << QStringLiteral("Ñ01") << QStringLiteral("12") << QStringLiteral("Ñ01-12")
                             << QStringLiteral("_01-12.pdf");
    }

    void nombresDeLaConsulta()
    {
        QFETCH(QString, serie);
        QFETCH(QString, numero);
        QFETCH(QString, serieNumero);
        QFETCH(QString, archivo);
        using namespace nuevo_comprobante_consulta;
        // The qualified name is needed because the fetched local serieNumero hides the function of
        // the same name, despite the using directive.
        QCOMPARE(nuevo_comprobante_consulta::serieNumero(serie, numero), serieNumero);
        // The file name is derived from tituloAdjunto, not from the screen text, so F001 without a
        // number gives F001-.pdf with no long dash in it.
        QCOMPARE(nombreBaseArchivo(tituloAdjunto(serie, numero)) + QStringLiteral(".pdf"), archivo);
    }

    void consulta()
    {
        Fixture f;
        // The detail request fails on purpose, so what the view shows has to come from the voucher
        // passed in the entry.
        f.service.on("GET", kComprobante7, FakeResponse::json(500, R"({"detail":"x"})"));
        NuevoComprobanteDependencias d;
        d.api = f.comprobantesApi.get();
        NuevoComprobanteEntrada e;
        e.soloLectura = true;
        // The two lines add up to the total: 1 x 9 + 2 x 25 = 59. The second has no description,
        // so the view falls back to "Ítem 2", and no tax figures are given, so no IGV or Subtotal
        // row may appear.
        e.comprobanteInicial = fiscal_fixtures::objeto(
            R"({"id_comprobante":7,"tipo":"boleta","serie":"B001","numero":"","total":"59.00",
                "tercero_doc_snapshot":"20111111111","tercero_nombre_snapshot":"Grifo Sur SAC",
                "items":[{"descripcion":"Petróleo","cantidad":"1","precio_unitario":"9","economico_generica":"Combustibles"},
                         {"descripcion":"","cantidad":"2","precio_unitario":"25"}]})");
        NuevoComprobanteConsultaSheet w(d, e);
        w.resize(700, 900);
        w.show();
        QTRY_VERIFY(!w.state().cargando());
        // The body is filled through events, so the texts are collected once more than four labels
        // exist; collecting too early would make the negative checks pass on an empty body.
        QTRY_VERIFY(w.cuerpo()->findChildren<QLabel *>().size() > 4);
        QStringList textos;
        for (QLabel *l : w.cuerpo()->findChildren<QLabel *>())
            textos << l->text();
        // Some texts sit in clamped text widgets, so both kinds are gathered before searching.
        for (FinanzasClampedText *l : w.cuerpo()->findChildren<FinanzasClampedText *>())
            textos << l->text();
        QVERIFY(textos.contains(QStringLiteral("B001-—")));
        QVERIFY(textos.contains(QStringLiteral("Ítem 2")));
        QVERIFY(!textos.contains(QStringLiteral("IGV")));
        QVERIFY(!textos.contains(QStringLiteral("Subtotal")));
        QVERIFY(textos.contains(QStringLiteral("20111111111")));
        QVERIFY(textos.contains(QStringLiteral("Sin adjunto")));
        // The heading ends in a bare hyphen, while the body writes the same missing number as a
        // long dash.
        QCOMPARE(w.titulo()->text(), QStringLiteral("Boleta · B001-"));
        saveSnapshotsInThemes(&w, QStringLiteral("nuevo_comprobante_consulta"));
        // The spy has to be connected before the click, or the signal would be missed.
        QSignalSpy cerrado(&w, &NuevoComprobanteConsultaSheet::cerrado);
        QTest::mouseClick(w.cerrar(), Qt::LeftButton);
        QCOMPARE(cerrado.size(), 1);
    }

    // The first candidate that gives a file a preview can read wins.
    void segundoCandidato_data()
    {
        // Three ways the first candidate can be useless: a server error, a success with no
        // content, and a PDF whose page tree loops. In the last, status and type look right, so
        // the content itself has to be tried.
        QTest::addColumn<int>("estadoPrimero");
        QTest::addColumn<QByteArray>("primero");
        QTest::newRow("falla") << 500 << QByteArray("{}");
        QTest::newRow("vacío") << 200 << QByteArray();
        QTest::newRow("se enrosca") << 200 << test_support::loopingPageTreePdf();
    }

    void segundoCandidato()
    {
        QFETCH(int, estadoPrimero);
        QFETCH(QByteArray, primero);
        Fixture f;
        const QByteArray bueno = pdfDe(2);
        // Both candidates declare application/pdf, so the content type cannot decide between them.
        // File 3 is asked for first and file 4 is the fallback.
        f.service.on("GET", QStringLiteral("/api/auth/archivos/3/download"),
                     FakeResponse{estadoPrimero, primero, {{"Content-Type", "application/pdf"}}});
        f.service.on("GET", QStringLiteral("/api/auth/archivos/4/download"),
                     FakeResponse{200, bueno, {{"Content-Type", "application/pdf"}}});
        // The limit of 120000 ms leaves two minutes, because judging the looping PDF can take much
        // longer than an ordinary download.
        const std::optional<QByteArray> bytes =
            runTask(NuevoComprobanteConsultaSheet::descargarAdjunto(f.comprobantesApi.get(), {3, 4}), 120000);
        // Checked first, since dereferencing an empty optional below would be undefined behaviour.
        QVERIFY(bytes);
        QCOMPARE(*bytes, bueno);
    }
};

// The class and its Q_OBJECT live in a .cpp, so moc's output is included at the end. It stands
// outside the namespace because moc writes qualified names itself.
KORVAN_UI_TEST_MAIN(TstNuevoComprobantePaso3)

} // namespace tst_nuevo_comprobante_paso3

#include "tst_nuevo_comprobante_paso3.moc"
