/*
 * Drives the credit card, the emission section and the variable menu button with simulated mouse
 * and key events, then checks both what they show and what they write into the caller's draft. The
 * card and the section change the draft, call the callback they were given, and the host answers
 * with rebuild(), which shows the draft again. Tests that depend on focus first wait for an active
 * window, since a field commits when focus moves away. The snapshot tests repeat the views in the
 * light and the dark theme.
 */
#include "snapshot.h"
#include "theme_test_support.h"
#include "ui_test_main.h"

#include "features/general/ui/modal_panel_route.h"
#include "features/modules/facturacion/plantillas/domain/facturacion_modos.h"
#include "features/modules/facturacion/plantillas/models/modelo_facturacion_draft.h"
#include "features/modules/facturacion/ui/plantillas/modelo_facturacion_credito_card.h"
#include "features/modules/facturacion/ui/plantillas/modelo_facturacion_emision_seccion.h"
#include "features/modules/facturacion/ui/plantillas/plantilla_variable_menu_button.h"
#include "features/modules/facturacion/ui/shared/facturacion_unidad_selector.h"
#include "widgets/korvan_number_fields.h"
#include "widgets/module_master_choice_chip.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

namespace tst_modelo_plantilla_ui {

using namespace test_support;

namespace {

// A window that rebuilds its card whenever the card says the draft changed,
// as the template editor does.
struct CreditoHost
{
    // Declared before the window, so it is destroyed after the card, a child of that window, which
    // works on it.
    ModeloFacturacionDraft draft;
    QWidget ventana;
    // A neighbouring field that takes the focus, which is how a test makes the field under test
    // commit. The window owns it and the card.
    QLineEdit *otro = nullptr;
    ModeloFacturacionCreditoCard *card = nullptr;
    // Counts the card's callbacks, so a test can tell a change that was announced from one still
    // being typed.
    int avisos = 0;

    explicit CreditoHost(const QList<int> &dias)
    {
        draft.forma_pago_tipo = QStringLiteral("Credito");
        for (int d : dias)
            draft.cuotas_credito << ModeloCuotaCreditoLinea{d, std::nullopt};
        draft.sincronizarCuotasPagoReglas();
        auto *column = new QVBoxLayout(&ventana);
        otro = new QLineEdit(&ventana);
        column->addWidget(otro);
        // The lambda reads the card member when it is called, not when it is made. The member is
        // still null while the constructor runs, so the card must not call back before it has
        // returned.
        card = new ModeloFacturacionCreditoCard(draft, [this] {
            ++avisos;
            card->rebuild();
        }, &ventana);
        column->addWidget(card);
        // Leaves 200 px for each line above a base of 200, so three lines give 800 px of height.
        ventana.resize(520, 200 + 200 * int(dias.size()));
        ventana.show();
        // Focus only settles in an active window, so activation is requested here and the focus
        // tests wait for it.
        ventana.activateWindow();
    }

    // Looks the editor up at each call because a rebuild may put others in its place. The index
    // must lie within the card's current lines.
    CuotaCreditoEditor *editor(int i) const { return card->editores().at(i); }
};

// Types into a field that has real focus, then moves the focus away.
void escribirYSalir(QLineEdit *campo, const QString &texto, QLineEdit *siguiente)
{
    // Needs an active window, or the waits for focus run out. A failed QTRY_VERIFY returns from
    // this helper only, and the calling test goes on to its own checks.
    campo->setFocus(Qt::MouseFocusReason);
    QTRY_VERIFY(campo->hasFocus());
    campo->selectAll();
    // Typing an empty string would send no key at all, so the selected text is removed with
    // Backspace instead.
    if (texto.isEmpty())
        QTest::keyClick(campo, Qt::Key_Backspace);
    else
        QTest::keyClicks(campo, texto);
    siguiente->setFocus(Qt::MouseFocusReason);
    QTRY_VERIFY(!campo->hasFocus());
}

// Folds each editor into one string: the title plus "+monto" when the amount can be typed, or plus
// "|" and the fixed text when it can't. A last line gives "Saldo|Saldo restante", so one
// comparison covers titles, order and kind of amount.
QStringList titulos(const ModeloFacturacionCreditoCard *card)
{
    QStringList out;
    for (const CuotaCreditoEditor *e : card->editores())
        out << e->tituloView()->text() + (e->montoField() ? QStringLiteral("+monto") : QStringLiteral("|") + e->montoFijoView()->text());
    return out;
}

// Finds a card by its mode id and returns null when no card has it. The tests ask again after each
// click instead of keeping a pointer across a rebuild.
FacturacionModoCard *cardDe(ModeloFacturacionEmisionSeccion &s, const char *id)
{
    for (FacturacionModoCard *c : s.modoCards()) {
        if (c->modoId() == QLatin1String(id))
            return c;
    }
    return nullptr;
}

// Marks a selected chip with "*", so comparing one list checks labels, order and selection
// together.
QStringList chipsTexto(const QList<ModuleMasterChoiceChip *> &chips)
{
    QStringList out;
    for (const ModuleMasterChoiceChip *c : chips)
        out << c->fields().label + (c->fields().selected ? QStringLiteral("*") : QString());
    return out;
}

} // namespace

class TstModeloPlantillaUi : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls this after each test function and each data row, failed ones included. It
    // brings back the light theme, which the snapshot loops leave dark.
    void cleanup() { useTheme(false); }

    void creditoTitulos_data();
    void creditoTitulos();
    void creditoDias_data();
    void creditoDias();
    void creditoMonto();
    void creditoCuentaNueva();
    void creditoSnapshots();

    void emisionGuiadaYManual();
    void emisionSnapshots();

    void menuPosicion_data();
    void menuPosicion();
    void menuInsertaYCierraFuera();
};

void TstModeloPlantillaUi::creditoTitulos_data()
{
    QTest::addColumn<QList<int>>("dias");
    QTest::addColumn<QStringList>("esperados");
    // A single line is the whole amount, so it has no amount field.
    QTest::newRow("una") << QList<int>{0} << QStringList{"Cuota única|Total al emitir"};
    // A first line of 0 days is called "Adelanto", and the last line takes what remains and can't
    // be typed.
    QTest::newRow("adelanto y saldo") << QList<int>{0, 30} << QStringList{"Adelanto+monto", "Saldo|Saldo restante"};
    // With the first line at 15 days there is no advance, so numbering starts at "Cuota 1".
    QTest::newRow("tres") << QList<int>{15, 30, 60} << QStringList{"Cuota 1+monto", "Cuota 2+monto", "Saldo|Saldo restante"};
    // The advance still counts in the numbering: the line after it is "Cuota 2".
    QTest::newRow("cuatro") << QList<int>{0, 30, 60, 90}
                            << QStringList{"Adelanto+monto", "Cuota 2+monto", "Cuota 3+monto", "Saldo|Saldo restante"};
    QTest::newRow("sin líneas") << QList<int>{} << QStringList{};
}

void TstModeloPlantillaUi::creditoTitulos()
{
    QFETCH(QList<int>, dias);
    QFETCH(QStringList, esperados);
    ModeloFacturacionDraft draft;
    draft.forma_pago_tipo = QStringLiteral("Credito");
    for (int d : dias)
        draft.cuotas_credito << ModeloCuotaCreditoLinea{d, std::nullopt};
    // An empty callback will do here, since the test only reads the card and edits nothing.
    ModeloFacturacionCreditoCard card(draft, {});
    QCOMPARE(titulos(&card), esperados);
    QCOMPARE(card.cuotasCombo()->count(), 48);
    // A draft without lines still shows 1 in the box, although it has no editors. The explicit
    // qsizetype lets std::max take both arguments, as size() does not return an int.
    QCOMPARE(card.cuotasCombo()->currentText(), QString::number(std::max<qsizetype>(1, dias.size())));
}

void TstModeloPlantillaUi::creditoDias_data()
{
    QTest::addColumn<int>("linea");
    QTest::addColumn<QString>("escrito");
    QTest::addColumn<QString>("mostrado");
    QTest::addColumn<int>("guardado");
    // The host starts with lines at 30 and 60 days. The second may not fall below the first, so 10
    // is raised to 30; equal days are allowed.
    QTest::newRow("bajo el anterior") << 1 << "10" << "30" << 30;
    QTest::newRow("más de 365") << 1 << "400" << "365" << 365;
    QTest::newRow("ceros delante") << 0 << "007" << "7" << 7;
    // An empty field is no value: leaving it brings back the 60 that was stored.
    QTest::newRow("vacío restaura") << 1 << "" << "60" << 60;
}

void TstModeloPlantillaUi::creditoDias()
{
    QFETCH(int, linea);
    QFETCH(QString, escrito);
    QFETCH(QString, mostrado);
    QFETCH(int, guardado);
    CreditoHost host({30, 60});
    QVERIFY(QTest::qWaitForWindowActive(&host.ventana));
    CuotaCreditoEditor *e = host.editor(linea);
    // Kept to show that the payment label does not move while the days are being typed.
    const QString fechaAntes = e->fechaPagoView()->text();
    e->diasEdit()->setFocus(Qt::MouseFocusReason);
    QTRY_VERIFY(e->diasEdit()->hasFocus());
    e->diasEdit()->selectAll();
    if (escrito.isEmpty())
        QTest::keyClick(e->diasEdit(), Qt::Key_Backspace);
    else
        QTest::keyClicks(e->diasEdit(), escrito);
    // While typing the host hears nothing and the payment label keeps the built days.
    QCOMPARE(host.avisos, 0);
    QCOMPARE(e->fechaPagoView()->text(), fechaAntes);
    host.otro->setFocus(Qt::MouseFocusReason);
    // e is read again after the callback has rebuilt the card, so a rebuild that keeps the number
    // of lines must not destroy the editor on the spot.
    QTRY_VERIFY(!e->diasEdit()->hasFocus());
    // Leaving the field is what commits, and it announces the change exactly once.
    QCOMPARE(host.avisos, 1);
    QCOMPARE(host.editor(linea)->diasEdit()->text(), mostrado);
    QCOMPARE(host.draft.cuotas_credito.at(linea).dias, guardado);
    // The label must follow the corrected days rather than the typed ones: for "400" it is the
    // text for 365.
    QCOMPARE(host.editor(linea)->fechaPagoView()->text(), ModeloFacturacionDraft::etiquetaFechaPagoModelo(guardado));
}

// Unlike the days, an amount is stored while it is typed; leaving the field only tidies the text.
// The steps share one host, so each starts from what the one before left.
void TstModeloPlantillaUi::creditoMonto()
{
    CreditoHost host({0, 30, 60});
    QVERIFY(QTest::qWaitForWindowActive(&host.ventana));
    // Fetched once and read after many rebuilds, so the card has to keep this very field while the
    // number of lines stays the same. Replacing it would also lose the focus in mid-typing.
    QLineEdit *monto = host.editor(0)->montoField()->edit();
    QCOMPARE(monto->text(), QString()); // no amount shows empty
    monto->setFocus(Qt::MouseFocusReason);
    QTRY_VERIFY(monto->hasFocus());
    // A comma before a single digit is read as a decimal comma, giving 1.5.
    QTest::keyClicks(monto, QStringLiteral("1,5"));
    QCOMPARE(host.draft.cuotas_credito.at(0).montoFijo, std::optional(Decimal::fromString(u"1.5").value()));
    // Rebuilt on every keystroke, the focused field keeps what was typed.
    QCOMPARE(monto->text(), QStringLiteral("1,5"));
    monto->selectAll();
    // A comma before three digits separates thousands, giving 1250 and not 1.25.
    QTest::keyClicks(monto, QStringLiteral("1,250"));
    QCOMPARE(host.draft.cuotas_credito.at(0).montoFijo, std::optional(Decimal::fromInteger(1250)));
    // A lower bound: eight keys were pressed in all, and the check does not demand a callback for
    // each of them.
    QVERIFY(host.avisos >= 5);
    const int antes = host.avisos;
    host.otro->setFocus(Qt::MouseFocusReason);
    QTRY_VERIFY(!monto->hasFocus());
    // Losing the focus adds exactly one more call, whose rebuild may now replace "1,250" by the
    // plain "1250".
    QCOMPARE(host.avisos, antes + 1);
    QCOMPARE(monto->text(), QStringLiteral("1250"));
    // The payment rules in cuotas_pago must follow the amount stored in cuotas_credito.
    QCOMPARE(host.draft.cuotas_pago.at(0).valor, std::optional(Decimal::fromInteger(1250)));

    escribirYSalir(monto, QString(), host.otro);
    QCOMPARE(host.draft.cuotas_credito.at(0).montoFijo, std::optional(Decimal())); // a line but the last counts 0
    // The stored zero is shown as an empty field, not as "0".
    QCOMPARE(monto->text(), QString());
    // A change made in the draft by code is seen only after rebuild(); the field has no focus, so
    // its text may be replaced.
    host.draft.setCuotaMonto(1, Decimal::fromString(u"12.5"));
    host.card->rebuild();
    QCOMPARE(host.editor(1)->montoField()->edit()->text(), QStringLiteral("12.5"));
}

void TstModeloPlantillaUi::creditoCuentaNueva()
{
    CreditoHost host({0});
    QVERIFY(QTest::qWaitForWindowActive(&host.ventana));
    // A QPointer, because the rebuild may delete this editor and a plain pointer would then
    // dangle.
    QPointer<CuotaCreditoEditor> primero = host.editor(0);
    host.card->cuotasCombo()->setCurrentIndex(2);
    // QComboBox emits activated only for a choice made by the user, so after setCurrentIndex the
    // signal is sent by hand. Index 2 stands for three instalments.
    emit host.card->cuotasCombo()->activated(2);
    QCOMPARE(host.avisos, 1);
    QCOMPARE(host.card->editores().size(), 3);
    // A new number of lines brings new editors; the old first one must be gone from the list.
    QVERIFY(!host.card->editores().contains(primero.data()));
    QCOMPARE(host.editor(2)->diasEdit()->text(), QStringLiteral("60"));
    QCOMPARE(host.card->cuotasCombo()->currentText(), QStringLiteral("3"));
}

void TstModeloPlantillaUi::creditoSnapshots()
{
    for (const bool dark : {false, true}) {
        useTheme(dark);
        CreditoHost host({0, 30, 60});
        // One amount is filled in so that the picture shows a filled field beside an empty one.
        host.draft.setCuotaMonto(0, Decimal::fromInteger(500));
        host.card->rebuild();
        host.ventana.resize(520, 720);
        QVERIFY(QTest::qWaitForWindowExposed(&host.ventana));
        QVERIFY(!host.ventana.grab().isNull());
        saveSnapshot(&host.ventana, dark ? QStringLiteral("credito-oscuro") : QStringLiteral("credito-claro"));
    }
}

void TstModeloPlantillaUi::emisionGuiadaYManual()
{
    ModeloFacturacionDraft draft;
    int avisos = 0;
    // Declared before the lambda, which captures it by reference and reads it when called. It is
    // still null while the constructor runs, so no callback may come that early.
    ModeloFacturacionEmisionSeccion *seccion = nullptr;
    QWidget ventana;
    auto *column = new QVBoxLayout(&ventana);
    seccion = new ModeloFacturacionEmisionSeccion(draft, [&] {
        ++avisos;
        seccion->rebuild();
    }, &ventana, 0);
    column->addWidget(seccion);
    ventana.resize(720, 480);
    ventana.show();
    QVERIFY(QTest::qWaitForWindowExposed(&ventana));

    // servicio/ZZ: "Por viaje", the item type fixed, its two units.
    QVERIFY(cardDe(*seccion, "viaje")->selected());
    QVERIFY(!seccion->manualVisible());
    // With the type fixed there are no chips to choose from; tipoDato shows it as plain text.
    QVERIFY(seccion->tipoChips().isEmpty());
    QCOMPARE(seccion->tipoDato()->text(), QStringLiteral("Servicio"));
    QCOMPARE(chipsTexto(seccion->unidadChips()), (QStringList{"Servicio*", "Sin unidad específica"}));

    QTest::mouseClick(cardDe(*seccion, "bolsa"), Qt::LeftButton);
    // One click changes both the item type and the unit, yet it is announced once.
    QCOMPARE(avisos, 1);
    QVERIFY(cardDe(*seccion, "bolsa")->selected());
    QVERIFY(!cardDe(*seccion, "viaje")->selected());
    QCOMPARE(seccion->infoBanner()->titulo(), QStringLiteral("Facturación por bol / bulto"));
    QCOMPARE(chipsTexto(seccion->unidadChips()), (QStringList{"Unidad*", "Paquete"}));
    QCOMPARE(chipsTexto(seccion->tipoChips()), (QStringList{"Servicio", "Bien*"}));

    // "Servicio" inside "Por bol/bulto": unit ZZ, the goods units offered, none chosen.
    QTest::mouseClick(seccion->tipoChips().at(0), Qt::LeftButton);
    QCOMPARE(draft.unidad_medida, QStringLiteral("ZZ"));
    // The draft again holds the service type and unit ZZ, the pair that selected "viaje" at the
    // start, but "bolsa" stays selected. The section must therefore remember the chosen card
    // across a rebuild and can't work it out from the draft alone.
    QVERIFY(cardDe(*seccion, "bolsa")->selected());
    QCOMPARE(chipsTexto(seccion->unidadChips()), (QStringList{"Unidad", "Paquete"}));
    QTest::mouseClick(seccion->unidadChips().at(1), Qt::LeftButton);
    // Choosing a goods unit has no effect while the type is "Servicio".
    QCOMPARE(draft.unidad_medida, QStringLiteral("ZZ"));

    QTest::mouseClick(cardDe(*seccion, "otro"), Qt::LeftButton);
    QVERIFY(seccion->manualVisible());
    QVERIFY(cardDe(*seccion, "otro")->selected());
    // Opening the manual panel keeps the unit that was set.
    QCOMPARE(seccion->unidadSelector()->resolvedCode(), QStringLiteral("ZZ"));
    QTest::mouseClick(seccion->tipoChips().at(1), Qt::LeftButton);
    QCOMPARE(draft.tipo_item, QStringLiteral("bien"));
    // Switching to goods replaces the service unit ZZ by NIU, and the manual panel stays open
    // although type and unit changed.
    QCOMPARE(draft.unidad_medida, QStringLiteral("NIU"));
    QVERIFY(seccion->manualVisible());
    QCOMPARE(seccion->unidadSelector()->resolvedCode(), QStringLiteral("NIU"));
    QCOMPARE(cardDe(*seccion, "hora")->toolTip(), QStringLiteral("Cantidad según horas del servicio"));
}

void TstModeloPlantillaUi::emisionSnapshots()
{
    for (const bool dark : {false, true}) {
        useTheme(dark);
        for (const bool manual : {false, true}) {
            ModeloFacturacionDraft draft;
            // A new section picks its panel from the draft: servicio with KGM opens the guided
            // view, bien with LTR the manual one, without any click.
            draft.tipo_item = manual ? QStringLiteral("bien") : QStringLiteral("servicio");
            draft.unidad_medida = manual ? QStringLiteral("LTR") : QStringLiteral("KGM");
            QWidget ventana;
            auto *column = new QVBoxLayout(&ventana);
            auto *seccion = new ModeloFacturacionEmisionSeccion(draft, {}, &ventana, 0);
            column->addWidget(seccion);
            // Takes the spare height, so the section keeps its own size at the top of the picture.
            column->addStretch(1);
            ventana.resize(720, 420);
            ventana.show();
            QVERIFY(QTest::qWaitForWindowExposed(&ventana));
            QCOMPARE(seccion->manualVisible(), manual);
            saveSnapshot(&ventana, QStringLiteral("emision-%1-%2")
                                       .arg(manual ? QStringLiteral("manual") : QStringLiteral("guiada"),
                                            dark ? QStringLiteral("oscuro") : QStringLiteral("claro")));
        }
    }
}

void TstModeloPlantillaUi::menuPosicion_data()
{
    QTest::addColumn<QRect>("boton");
    QTest::addColumn<QSize>("ventana");
    QTest::addColumn<QRect>("menu");
    const QSize v(1000, 800);
    // The right edges meet: 500 + 40 - 360 = 180. The menu starts 4 px under the button, at 144,
    // and of the 648 px left above the 8 px margin it takes its maximum of 480.
    QTest::newRow("bordes derechos alineados") << QRect(500, 100, 40, 40) << v << QRect(180, 144, 360, 480);
    // Aligned edges would give 637, but the 8 px margin on the right limits x to 1000 - 360 - 8 =
    // 632.
    QTest::newRow("a 3 px del borde derecho") << QRect(957, 100, 40, 40) << v << QRect(632, 144, 360, 480);
    QTest::newRow("cerca del borde izquierdo") << QRect(10, 100, 40, 40) << v << QRect(8, 144, 360, 480);
    // Only 48 px are free below and 688 above, so it opens upwards and ends 4 px over the button:
    // 700 - 4 - 480 = 216.
    QTest::newRow("abajo abre arriba") << QRect(500, 700, 40, 40) << v << QRect(180, 216, 360, 480);
    // Both sides offer 368 px (800 - 424 - 8 below, 380 - 4 - 8 above). A tie opens downwards,
    // with the height cut to 368.
    QTest::newRow("mismo espacio abre abajo") << QRect(500, 380, 40, 40) << v << QRect(180, 424, 360, 368);
    // Below there are 252 - 144 - 8 = 100 px, more than the 88 above; the height is raised to the
    // minimum of 160.
    QTest::newRow("100 px dan 160") << QRect(500, 100, 40, 40) << QSize(1000, 252) << QRect(180, 144, 360, 160);
    QTest::newRow("900 px dan 480") << QRect(500, 20, 40, 40) << QSize(1000, 1000) << QRect(180, 64, 360, 480);
    // Above is the larger side with 88 px, raised to 160. That would put the top at 96 - 160 =
    // -64, so it is held at the 8 px margin.
    QTest::newRow("arriba sin sitio queda en el margen") << QRect(500, 100, 40, 40) << QSize(1000, 150)
                                                         << QRect(180, 8, 360, 160);
}

void TstModeloPlantillaUi::menuPosicion()
{
    QFETCH(QRect, boton);
    QFETCH(QSize, ventana);
    QFETCH(QRect, menu);
    QCOMPARE(plantillaVariableMenuRect(boton, ventana), menu);
}

void TstModeloPlantillaUi::menuInsertaYCierraFuera()
{
    for (const bool dark : {false, true}) {
        useTheme(dark);
        QWidget ventana;
        auto *column = new QVBoxLayout(&ventana);
        auto *glosa = new QLineEdit(QStringLiteral("FLETE A "), &ventana);
        // Stays -1 until the button calls recordarCursor, which shows that the call was made.
        int cursor = -1;
        QStringList insertados;
        PlantillaVariableMenuButton::Inputs in;
        // Trims " Lima " and gives the other variables empty values, which the menu shows as "Sin
        // servicios".
        in.valores = ModeloPlantillaEngine::contextoParaUi(QMap<QString, QString>{{QStringLiteral("origen"), QStringLiteral(" Lima ")}});
        in.variables = ModeloPlantillaEngine::variables();
        in.recordarCursor = [&] { cursor = glosa->cursorPosition(); };
        in.insertar = [&](const QString &token) {
            insertados << token;
            // text() returns a copy, so the token is inserted into the copy and the whole text is
            // set again.
            glosa->setText(glosa->text().insert(cursor, token));
        };
        auto *boton = new PlantillaVariableMenuButton(in, &ventana);
        column->addWidget(glosa);
        column->addWidget(boton, 0, Qt::AlignRight);
        column->addStretch(1);
        ventana.resize(640, 700);
        ventana.show();
        QVERIFY(QTest::qWaitForWindowExposed(&ventana));
        // Moves the cursor off the end of the text, so an insertion at the remembered place can't
        // be confused with an append.
        glosa->setCursorPosition(0);

        QSignalSpy cerrado(boton, &PlantillaVariableMenuButton::menuCerrado);
        QTest::mouseClick(boton, Qt::LeftButton);
        QTRY_VERIFY(boton->menu() && boton->menu()->isVisible());
        QCOMPARE(cursor, 0);
        ModalPanelRoute *route = boton->menu();
        // The rectangle is worked out in window coordinates, so the button's corner is mapped to
        // the window first.
        const QRect esperado = plantillaVariableMenuRect(QRect(boton->mapTo(&ventana, QPoint(0, 0)), boton->size()), ventana.size());
        QCOMPARE(route->panel()->geometry(), esperado);
        QStringList filas;
        for (QLabel *l : route->panel()->findChildren<QLabel *>()) {
            // Skips empty and hidden labels, so only texts the user could read count as rows.
            if (!l->text().isEmpty() && l->isVisibleTo(route->panel()))
                filas << l->text();
        }
        QVERIFY(filas.contains(QStringLiteral("Lima")));
        QVERIFY(filas.contains(QStringLiteral("Sin servicios")));
        saveSnapshot(route, dark ? QStringLiteral("menu-variables-oscuro") : QStringLiteral("menu-variables-claro"));

        // A tap outside closes it and inserts nothing.
        QTest::mouseClick(route, Qt::LeftButton, {}, QPoint(4, 4));
        // The spy's count runs on through the pass: 1 after this close and 2 after the choice
        // below.
        QTRY_COMPARE(cerrado.count(), 1);
        QVERIFY(!boton->menu());
        QVERIFY(insertados.isEmpty());

        // Choosing "Origen" inserts its token where the cursor was.
        QTest::mouseClick(boton, Qt::LeftButton);
        QTRY_VERIFY(boton->menu() && boton->menu()->isVisible());
        QAbstractButton *origen = nullptr;
        for (QAbstractButton *b : boton->menu()->panel()->findChildren<QAbstractButton *>()) {
            // Rows are told apart by their "clave" property, which does not depend on the label
            // shown.
            if (b->property("clave").toString() == QLatin1String("origen"))
                origen = b;
        }
        QVERIFY(origen);
        QTest::mouseClick(origen, Qt::LeftButton);
        QTRY_COMPARE(cerrado.count(), 2);
        QCOMPARE(insertados, QStringList{"{origen}"});
        QCOMPARE(glosa->text(), QStringLiteral("{origen}FLETE A "));
    }
}

KORVAN_UI_TEST_MAIN(TstModeloPlantillaUi)

} // namespace tst_modelo_plantilla_ui

#include "tst_modelo_plantilla_ui.moc"
