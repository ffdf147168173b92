/*
 * Drives the voucher sheet from outside, with key and mouse events where input is under test and
 * direct state setters where it is preparation, then checks that widgets and state agree. Most
 * tests build a shown sheet with no API behind it and walk it forward in order, because a step is
 * left only when its own fields pass. The loading and saving tests put a fake HTTP service behind
 * the sheet, so answers can fail, come in sequence or be held. The framing tests open the sheet or
 * its dialog over a real window, since height and dismissal depend on it.
 */
#include "features/modules/comprobantes/ui/nuevo_comprobante_cabecera.h"
#include "features/modules/comprobantes/ui/nuevo_comprobante_paso_datos.h"
#include "features/modules/comprobantes/ui/nuevo_comprobante_paso_items.h"
#include "features/modules/comprobantes/ui/nuevo_comprobante_paso_origen.h"
#include "features/modules/comprobantes/ui/nuevo_comprobante_sheet.h"
#include "widgets/korvan_number_fields.h"
#include "widgets/module_sheet_buttons.h"
#include "widgets/module_sheets.h"
#include "widgets/sheet_step_footer.h"

#include "fiscal_fixtures.h"
#include "listado_fixture.h"
#include "task_runner.h"
#include "theme_test_support.h"

#include <QCheckBox>
#include <QJsonObject>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include "test_main.h"

namespace tst_nuevo_comprobante_sheet {

// The voucher sheet driven through its widgets: typing into the number
// fields, the steps and their warnings, and the frame it opens in.
class TstNuevoComprobanteSheet : public QObject
{
    Q_OBJECT

    static NuevoComprobanteEntrada entrada()
    {
        // Two expenses, 118 and 40, so a sheet opened from them gets two item lines. Tests that
        // want a single line drop the last one or build their own entry.
        NuevoComprobanteEntrada e;
        e.gastosIniciales = fiscal_fixtures::gastos(
            R"([{"id_gasto":7,"descripcion":"Combustible ruta Lima - Arequipa","fecha_gasto":"2025-03-01","pagado":118},
                {"id_gasto":8,"descripcion":"Peajes","fecha_gasto":"2025-03-02","pagado":40}])");
        return e;
    }

    // Owns one shown sheet and walks it to the step a test needs. Its checks end just the helper
    // when they fail: the failure is recorded, but the calling test goes on from whatever step the
    // sheet is on.
    struct Hoja
    {
        std::unique_ptr<NuevoComprobanteSheet> w;
        Hoja() : w(std::make_unique<NuevoComprobanteSheet>(NuevoComprobanteDependencias{}, entrada()))
        {
            // Shown at once because isVisible is false for any child of a hidden window, and
            // several tests check what is visible.
            w->resize(700, 900);
            w->show();
        }
        NuevoComprobanteSheetState &s() { return w->state(); }
        void siguiente() { QTest::mouseClick(w->footer()->primaryButton(), Qt::LeftButton); }
        void atras() { QTest::mouseClick(w->footer()->backButton(), Qt::LeftButton); }
        void aDatos()
        {
            siguiente();
            QCOMPARE(s().paso(), NuevoComprobantePaso::datos);
        }
        void aItems()
        {
            // RUC alone is enough to name the supplier, so razón social stays empty. The total
            // must be readable and above zero, or the second move is refused.
            aDatos();
            s().setSerie(QStringLiteral("F001"));
            s().setNumero(QStringLiteral("123"));
            s().setRuc(QStringLiteral("20111111111"));
            s().setTotalTexto(QStringLiteral("118.00"));
            siguiente();
            QCOMPARE(s().paso(), NuevoComprobantePaso::items);
        }
    };

    // Types `texto` a key at a time; after every key the field still holds what was typed.
    static void teclear(QLineEdit *edit, const QString &texto)
    {
        // Starts from an empty field, so the text built up in escrito is the whole content. The
        // check after each key catches a field that reformats halfway, for example one that turns
        // "12," into something else before "50" is typed.
        edit->setFocus();
        edit->clear();
        QString escrito;
        for (const QChar c : texto) {
            QTest::keyClicks(edit, QString(c));
            escrito += c;
            QCOMPARE(edit->text(), escrito);
        }
    }

private slots:
    void init() { test_support::useTheme(false); }

    void camposGuardanLoTecleado_data()
    {
        // A comma is read by what follows it and by the field. In a money field two digits after
        // it are decimals (12,50 is 12.50) and three are a group (1,250 is 1250). A point used for
        // groups with a decimal comma, 1.234,50, is refused as a whole instead of being read in
        // part.
        QTest::addColumn<QString>("campo");
        QTest::addColumn<QString>("texto");
        QTest::addColumn<QString>("leido"); // "-": the text cannot be read and counts 0
        QTest::newRow("total 12,50") << "total" << "12,50" << "12.50";
        QTest::newRow("total 179,49") << "total" << "179,49" << "179.49";
        QTest::newRow("total 1,250") << "total" << "1,250" << "1250.00";
        QTest::newRow("total 1,234.50") << "total" << "1,234.50" << "1234.50";
        QTest::newRow("total 1.234,50") << "total" << "1.234,50" << "-";
        QTest::newRow("unitario 12,50") << "unitario" << "12,50" << "12.50";
        QTest::newRow("unitario 1.234,50") << "unitario" << "1.234,50" << "-";
        // Quantities carry thousandths, so here three digits after the comma are decimals: the
        // text that means 1250 in a money field means 1.25.
        QTest::newRow("cantidad 1,250") << "cantidad" << "1,250" << "1.25";
    }

    void camposGuardanLoTecleado()
    {
        // Checks two things that must stay apart: the text, kept exactly as typed, and the number
        // the state derives from it. The total sits on the second step and the other two fields on
        // the third, hence the two halves.
        QFETCH(QString, campo);
        QFETCH(QString, texto);
        QFETCH(QString, leido);
        Hoja h;
        if (campo == QLatin1String("total")) {
            h.aDatos();
            KorvanMoneyField *total = h.w->pasoDatos()->total();
            teclear(total->edit(), texto);
            QCOMPARE(h.s().totalTexto(), texto);
            QCOMPARE(h.s().totalComprobante().toString(2), leido == QLatin1String("-") ? QStringLiteral("0.00") : leido);
            h.s().setSerie(QStringLiteral("F001"));
            h.s().setNumero(QStringLiteral("1"));
            h.s().setRuc(QStringLiteral("20111111111"));
            h.siguiente();
            if (leido == QLatin1String("-")) {
                // Held with the field's own message; the text stays as typed.
                QCOMPARE(h.s().paso(), NuevoComprobantePaso::datos);
                QCOMPARE(total->errorText(), QStringLiteral("Mayor a 0"));
                QCOMPARE(total->edit()->text(), texto);
            } else {
                QCOMPARE(h.s().paso(), NuevoComprobantePaso::items);
            }
            return;
        }
        h.aItems();
        const NuevoComprobantePasoItems::Linea &linea = h.w->pasoItems()->lineas().first();
        QLineEdit *edit = campo == QLatin1String("cantidad") ? linea.cantidad->edit() : linea.unitario->edit();
        teclear(edit, texto);
        const NuevoComprobanteLinea &l = h.s().detalle().first();
        QCOMPARE(campo == QLatin1String("cantidad") ? l.cantidadTexto : l.unitarioTexto, texto);
        const Decimal valor = campo == QLatin1String("cantidad") ? l.cantidad() : l.unitario();
        QCOMPARE(valor.toString(2), leido == QLatin1String("-") ? QStringLiteral("0.00") : leido);
        if (leido == QLatin1String("-")) {
            QVERIFY(!h.w->guardar()->isEnabled());
            QCOMPARE(h.s().problemaPasoSiguiente(), std::optional<QString>(QStringLiteral("Inválido")));
        }
    }

    void recorridoPorLosPasos()
    {
        Hoja h;
        // The back button doubles as cancel on the first step, where there is nothing to go back
        // to; its label follows the step.
        QCOMPARE(h.w->footer()->backButton()->text(), QStringLiteral("Cancelar"));
        QCOMPARE(h.w->stepper()->paso(), 0);
        h.aDatos();
        QCOMPARE(h.w->stepper()->paso(), 1);
        QCOMPARE(h.w->footer()->backButton()->text(), QStringLiteral("Atrás"));

        // Blank serie and número: "Requerido" under them, the step stays.
        h.siguiente();
        QCOMPARE(h.s().paso(), NuevoComprobantePaso::datos);
        QCOMPARE(h.s().campos().problem(NuevoComprobanteCampo::serie), std::optional<QString>(QStringLiteral("Requerido")));

        // Everything but the supplier is filled now, so the next move is still refused. Razón
        // social alone then lets it pass: the step needs that or a RUC, not both.
        teclear(h.w->pasoDatos()->serie(), QStringLiteral("F001"));
        teclear(h.w->pasoDatos()->numero(), QStringLiteral("123"));
        teclear(h.w->pasoDatos()->total()->edit(), QStringLiteral("118"));
        // The total includes IGV, so 118 splits into 100.00 and 18.00. Comparing the tail of each
        // label leaves whatever stands before the amount out of the check.
        QCOMPARE(h.w->pasoDatos()->subtotal()->text().right(6), QStringLiteral("100.00"));
        QCOMPARE(h.w->pasoDatos()->igv()->text().right(5), QStringLiteral("18.00"));
        h.siguiente();
        QCOMPARE(h.s().paso(), NuevoComprobantePaso::datos);
        teclear(h.w->pasoDatos()->razonSocial(), QStringLiteral("Grifos del Sur SAC"));
        h.siguiente();
        QCOMPARE(h.s().paso(), NuevoComprobantePaso::items);

        // The last step saves a draft; it is ready once the lines balance.
        ModuleMasterSheetSaveButton *guardar = h.w->guardar();
        QVERIFY(guardar->isVisible());
        QVERIFY(!h.w->footer()->primaryButton()->isVisible());
        QCOMPARE(h.w->pasoItems()->lineas().size(), 2);
        QVERIFY(guardar->isEnabled());
        QTest::mouseClick(guardar, Qt::LeftButton);
        QCOMPARE(h.s().paso(), NuevoComprobantePaso::items);

        // The spy is set before going back so that it sees any early close. Two moves back lead
        // from the items to the first step without closing and with the typed name kept; the third
        // has no earlier step and closes the sheet once.
        QSignalSpy cerrado(h.w.get(), &NuevoComprobanteSheet::cerrado);
        h.atras();
        h.atras();
        QCOMPARE(h.s().paso(), NuevoComprobantePaso::origen);
        QCOMPARE(h.s().razonSocial(), QStringLiteral("Grifos del Sur SAC"));
        QCOMPARE(cerrado.count(), 0);
        h.atras();
        QCOMPARE(cerrado.count(), 1);
    }

    void cargaEnElPasoUno()
    {
        // One failed list must not hide the others: payments fail while the expenses arrive, and
        // the step shows the error with a retry as well as the note about the cut list. The
        // fixture is declared before the sheet because the dependencies point into it, so it has
        // to be destroyed last.
        listado_fixture::Fixture f;
        const QByteArray trescientos = test_support::listOf(listado_fixture::repetir(
            300, [](int i) { return QByteArray(R"({"id_gasto":)") + QByteArray::number(i) + "}"; }));
        f.service.on("GET", test_routes::kPagosGastos, FakeResponse::json(200, trescientos));
        // The answers are served in order: the first load gets the 503 and the retry gets an empty
        // list.
        f.service.on("GET", test_routes::kPagos,
                     QList<FakeResponse>{FakeResponse::json(503, R"({"detail":"Service Unavailable"})"),
                                         FakeResponse::json(200, test_support::listOf(QByteArray()))});
        f.service.on("GET", test_routes::kComprobantesLista, FakeResponse::json(200, test_support::listOf(QByteArray())));
        NuevoComprobanteDependencias d;
        d.api = f.comprobantesApi.get();
        d.gastos = &f.fuente;
        NuevoComprobanteSheet w(d, entrada());
        w.resize(700, 900);
        w.show();
        NuevoComprobantePasoOrigen *paso = w.pasoOrigen();
        QTRY_VERIFY_WITH_TIMEOUT(paso->error()->isVisible(), 5000);
        QVERIFY(!paso->error()->text().contains(QLatin1String("Service Unavailable")));
        QVERIFY(paso->reintentar()->isVisible());
        QVERIFY(paso->notaCorte()->isVisible());
        QVERIFY2(paso->notaCorte()->text().contains(QLatin1String("primeros 300 gastos")), qPrintable(paso->notaCorte()->text()));
        test_support::saveSnapshotsInThemes(&w, QStringLiteral("nuevo_comprobante_paso1_fallo"), {390, 1280}, 700);
        QTest::mouseClick(paso->reintentar(), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(!paso->error()->isVisible(), 5000);
    }

    void pagosFallidosBloqueanSoloAlBorrador_data()
    {
        QTest::addColumn<bool>("esBorrador");
        QTest::newRow("un comprobante nuevo se puede guardar") << false;
        QTest::newRow("el borrador espera a que carguen") << true;
    }

    void pagosFallidosBloqueanSoloAlBorrador()
    {
        // A failed payments load stops a draft from being saved but not a new voucher. Both rows
        // get the same 500 and differ in the entry they open with.
        QFETCH(bool, esBorrador);
        listado_fixture::Fixture f;
        f.service.on("GET", test_routes::kPagosGastos, FakeResponse::json(200, test_support::listOf(QByteArray())));
        f.service.on("GET", test_routes::kPagos, FakeResponse::json(500, R"({"detail":"boom"})"));
        f.service.on("GET", test_routes::kComprobantesLista, FakeResponse::json(200, test_support::listOf(QByteArray())));
        NuevoComprobanteDependencias d;
        d.api = f.comprobantesApi.get();
        d.gastos = &f.fuente;
        NuevoComprobanteEntrada e = entrada();
        e.gastosIniciales.removeLast();
        if (esBorrador) {
            // With an id and a stored row the entry opens as a draft. The test never moves it, so
            // it must reach the items step by itself.
            e.comprobanteBorradorId = 12;
            e.comprobanteInicial = QJsonObject{{"id_comprobante", 12}, {"estado", "borrador"}, {"serie", "F001"},
                                               {"numero", "9"}, {"tercero_doc_snapshot", "20111111111"}, {"total", "118"}};
        }
        NuevoComprobanteSheet w(d, e);
        w.resize(700, 900);
        w.show();
        // The first wait accepts either outcome; the second insists on the error. Without it the
        // checks could run before the payments failure is in the state, when the draft might not
        // be blocked yet.
        QTRY_VERIFY_WITH_TIMEOUT(w.state().lecturaComprobantes().leida || !w.state().errorCarga().isEmpty(), 5000);
        QTRY_VERIFY_WITH_TIMEOUT(!w.state().errorCarga().isEmpty(), 5000);
        if (!esBorrador) {
            w.state().setSerie(QStringLiteral("F001"));
            w.state().setNumero(QStringLiteral("9"));
            w.state().setRuc(QStringLiteral("20111111111"));
            w.state().setTotalTexto(QStringLiteral("118"));
            QVERIFY(w.state().pasoSiguiente());
            QVERIFY(w.state().pasoSiguiente());
        }
        QCOMPARE(w.state().paso(), NuevoComprobantePaso::items);
        QCOMPARE(w.guardar()->isEnabled(), !esBorrador);
        QCOMPARE(w.state().cargaImpideGuardar(), esBorrador);
    }

    void cabeceraDeUnConfirmado()
    {
        NuevoComprobanteEntrada e;
        e.soloLectura = true;
        // The row holds nothing but an id, so title and header have to fall back: the id padded to
        // eight digits, 42 as 00000042, and the type in place of the supplier.
        e.comprobanteInicial = QJsonObject{{"id_comprobante", 42}};
        NuevoComprobanteSheetState s({}, e);
        NuevoComprobanteCabeceraConfirmado cabecera(s);
        cabecera.resize(390, cabecera.sizeHint().height());
        QCOMPARE(s.tituloComprobanteConfirmado(), QStringLiteral("COMP-00000042"));
        QCOMPARE(cabecera.principal()->text(), QStringLiteral("Factura"));
        // isHidden, not isVisible: the header has not been shown at this point, so isVisible would
        // be false whatever the label's own setting.
        QVERIFY(cabecera.secundaria()->isHidden());
        // The setters are called on the state alone, and the header, built over the same state,
        // must follow with no refresh call from the test.
        s.setRazonSocial(QStringLiteral("Grifos del Sur SAC"));
        s.setRuc(QStringLiteral("20111111111"));
        s.setSerie(QStringLiteral("F001"));
        s.setNumero(QStringLiteral("123"));
        QCOMPARE(cabecera.principal()->text(), QStringLiteral("Grifos del Sur SAC"));
        QCOMPARE(cabecera.secundaria()->text(), QStringLiteral("RUC 20111111111"));
        QCOMPARE(s.tituloComprobanteConfirmado(), QStringLiteral("Factura · F001-123"));
        test_support::saveSnapshotsInThemes(&cabecera, QStringLiteral("nuevo_comprobante_cabecera"), {390, 700}, 90);
    }

    void seCierraCuandoSeVaElAlcance()
    {
        QWidget ventana;
        ventana.resize(1280, 800);
        ventana.show();
        QVERIFY(QTest::qWaitForWindowExposed(&ventana));
        // The sheet is tied to the life of this object. Destroying it below closes the sheet with
        // the result false, as one that saved nothing.
        auto alcance = std::make_unique<QObject>();
        NuevoComprobanteDependencias d;
        d.alcance = alcance.get();
        // The coroutine runs while the test goes on, and its result is collected at the end. The
        // sheet is looked up as a descendant of the window and waited for, since it may appear a
        // few events later.
        QCoro::Task<bool> hoja = abrirNuevoComprobanteSheet(&ventana, d, entrada());
        NuevoComprobanteSheet *sheet = nullptr;
        QTRY_VERIFY((sheet = ventana.findChild<NuevoComprobanteSheet *>()));
        auto *dialog = qobject_cast<ModuleSheetDialog *>(sheet->window());
        QVERIFY(dialog && !dialog->isSideSheet());
        // The open fraction on the desktop, whatever the width.
        QVERIFY2(qAbs(dialog->heightFactor().value_or(0) - 0.78) < 0.1, "a bottom sheet near the open fraction");
        alcance.reset();
        QCOMPARE(test_support::runTask(std::move(hoja)), false);
    }

    // From the first await of a save the sheet cannot be dismissed; once
    // the held answer arrives it closes as saved.
    void guardadoRetenidoNoSeDescarta()
    {
        QWidget ventana;
        ventana.resize(1280, 800);
        ventana.show();
        QVERIFY(QTest::qWaitForWindowExposed(&ventana));
        listado_fixture::Fixture f;
        f.service.on("POST", test_routes::kComprobantesLista,
                     FakeResponse::json(201, R"({"data":{"id_comprobante":99,"estado":"borrador"}})").heldBack());
        NuevoComprobanteDependencias d;
        d.api = f.comprobantesApi.get();
        NuevoComprobanteEntrada e;
        e.gastosIniciales = fiscal_fixtures::gastos(R"([{"id_gasto":7,"fecha_gasto":"2025-03-01","pagado":118,"monto_total":118}])");
        QCoro::Task<bool> hoja = abrirNuevoComprobanteSheet(&ventana, d, e);
        NuevoComprobanteSheet *sheet = nullptr;
        QTRY_VERIFY((sheet = ventana.findChild<NuevoComprobanteSheet *>()));
        auto *dialog = qobject_cast<ModuleSheetDialog *>(sheet->window());
        QVERIFY(dialog);
        NuevoComprobanteSheetState &s = sheet->state();
        s.setListasCargadas(e.gastosIniciales, {}, {});
        s.setGastoPrincipal(e.gastosIniciales.first());
        QVERIFY(s.pasoSiguiente());
        s.setSerie(QStringLiteral("F001"));
        s.setNumero(QStringLiteral("9"));
        s.setRazonSocial(QStringLiteral("Grifos del Sur SAC"));
        s.setTotalTexto(QStringLiteral("118"));
        QVERIFY(s.pasoSiguiente());
        NuevoComprobanteLinea linea = NuevoComprobanteLinea::con(QStringLiteral("Diesel"), Decimal::fromInteger(1),
                                                                 Decimal::fromInteger(118));
        // One unit at 118 equals the total, so the lines balance and the save button comes on. The
        // id ties the line to the expense chosen above.
        linea.idGasto = 7;
        s.setDetalleTalCual({linea});
        QTRY_VERIFY(sheet->guardar()->isEnabled());
        QTest::mouseClick(sheet->guardar(), Qt::LeftButton);
        // Waits until the request has reached the service; before that, the checks below would not
        // be looking at a save in flight.
        QTRY_COMPARE(f.service.heldCount(), 1);
        QVERIFY(s.guardando());
        QVERIFY(!sheet->guardar()->isEnabled());
        // Escape and close() are two separate ways out, and both must be refused while the answer
        // is pending.
        QTest::keyClick(dialog, Qt::Key_Escape);
        dialog->close();
        QVERIFY(dialog->isVisible());
        QCOMPARE(f.requestsTo("POST", test_routes::kComprobantesLista), 1);
        f.service.releaseHeld();
        QCOMPARE(test_support::runTask(std::move(hoja)), true);
        QCOMPARE(f.requestsTo("POST", test_routes::kComprobantesLista), 1);
    }

    // After a native dialog, a failing one too, the open fraction comes back
    // at once and again while the window settles.
    void trasUnDialogoNativoVuelveLaFraccionAbierta()
    {
        Hoja h;
        QSignalSpy pedidas(h.w.get(), &NuevoComprobanteSheet::alturaPedida);
        h.w->setFraccionActual(0.5);
        bool dentro = false;
        // The co_return after the throw is what makes this lambda a coroutine. Without it the
        // exception would leave the plain call, before there was a task to await. Captures are by
        // reference, so the task must finish inside this function, as it does.
        std::function<QCoro::Task<void>()> dialogo = [&]() -> QCoro::Task<void> {
            dentro = h.w->metricasSuspendidas();
            throw std::runtime_error("dialog failed");
            co_return;
        };
        bool fallo = false;
        try {
            test_support::runTask(h.w->conMetricasSuspendidas(dialogo));
        } catch (const std::exception &) {
            fallo = true;
        }
        // The flag is up while the dialog runs and down afterwards, although the dialog threw, and
        // the exception still reaches the caller.
        QVERIFY(dentro);
        QVERIFY(fallo);
        QVERIFY(!h.w->metricasSuspendidas());
        QVERIFY(pedidas.size() >= 1);
        QCOMPARE(pedidas.first().first().toDouble(), 0.78);
        // The window moved the sheet again while settling: a later restore brings it back.
        h.w->setFraccionActual(0.5);
        QTRY_COMPARE(h.w->fraccionActual(), 0.78);
        QVERIFY(pedidas.size() >= 2);
    }

    void bottomSheetCambiaDeAlturaEnSuSitio()
    {
        QWidget ventana;
        ventana.resize(1280, 800);
        ventana.show();
        QVERIFY(QTest::qWaitForWindowExposed(&ventana));
        ModuleSheetDialog sheet(&ventana, {.heightFactor = 0.78, .alwaysBottomSheet = true, .fixedHeight = true});
        sheet.setContent(new QWidget);
        sheet.show();
        QVERIFY(!sheet.isSideSheet());
        // The comparison is relative: no pixel height is fixed here, just that 0.5 is lower than
        // 0.78 in the same dialog, which keeps the full width of the window.
        const int alta = sheet.height();
        sheet.setHeightFactor(0.5);
        QVERIFY2(sheet.height() < alta, qPrintable(QStringLiteral("%1 → %2").arg(alta).arg(sheet.height())));
        QCOMPARE(sheet.heightFactor(), std::optional<double>(0.5));
        QCOMPARE(sheet.width(), 1280);
    }

    void fotos()
    {
        // Takes pictures of each step at several widths. One sheet is carried through the first
        // ones, so each picture depends on the state set before it and the order matters.
        Hoja h;
        test_support::saveSnapshotsInThemes(h.w.get(), QStringLiteral("nuevo_comprobante_paso1"), {390, 700, 1280}, 820);
        h.aDatos();
        h.s().setSerie(QStringLiteral("F001"));
        h.s().setNumero(QStringLiteral("123"));
        h.s().setRuc(QStringLiteral("20111111111"));
        h.s().setRazonSocial(QStringLiteral("Grifos del Sur SAC"));
        h.s().setTotalTexto(QStringLiteral("118.00"));
        test_support::saveSnapshotsInThemes(h.w.get(), QStringLiteral("nuevo_comprobante_paso2"), {390, 700, 1280}, 1100);
        // The withholding row is checked for this type with the flag on. Setting the type back to
        // factura afterwards also turns the flag off, so it isn't cleared by hand.
        h.s().setTipo(QStringLiteral("recibo por honorarios"));
        h.s().setAplicaRetencionRh(true);
        h.s().setTotalTexto(QStringLiteral("1000"));
        QVERIFY(h.w->pasoDatos()->retencion()->isVisible());
        test_support::saveSnapshotsInThemes(h.w.get(), QStringLiteral("nuevo_comprobante_paso2_rh"), {390}, 1100);
        h.s().setTipo(QStringLiteral("factura"));
        h.s().setTotalTexto(QStringLiteral("118.00"));
        h.siguiente();
        h.s().setDescripcion(0, QStringLiteral("Diésel B5"));
        h.s().setUnitarioTexto(0, QStringLiteral("14,75"));
        test_support::saveSnapshotsInThemes(h.w.get(), QStringLiteral("nuevo_comprobante_paso3"), {390, 700, 1280}, 900);
        QCOMPARE(h.s().paso(), NuevoComprobantePaso::items);

        // A draft: "Guardar" beside "Confirmar" on its last step.
        NuevoComprobanteEntrada e = entrada();
        e.comprobanteBorradorId = 7;
        e.comprobanteInicial = QJsonObject{{"id_comprobante", 7}, {"estado", "borrador"}, {"serie", "F001"},
                                           {"numero", "123"}, {"total", "118.00"}, {"tipo", "factura"},
                                           {"tercero_nombre_snapshot", "Grifos del Sur SAC"}};
        NuevoComprobanteSheet borrador(NuevoComprobanteDependencias{}, e);
        borrador.resize(700, 900);
        borrador.show();
        // The moves happen in the condition. The loop ends on the items step, at once if the draft
        // opened there, and also when a move is refused, so it can't spin forever.
        while (borrador.state().paso() != NuevoComprobantePaso::items && borrador.state().pasoSiguiente()) {
        }
        QVERIFY(borrador.confirmar()->isVisible());
        test_support::saveSnapshotsInThemes(&borrador, QStringLiteral("nuevo_comprobante_borrador_paso3"), {390, 700, 1280}, 900);
    }
};

KORVAN_UI_TEST_MAIN(TstNuevoComprobanteSheet)

} // namespace tst_nuevo_comprobante_sheet

#include "tst_nuevo_comprobante_sheet.moc"
