/*
 * Exercises three modal finance dialogs and a voucher status chip through real widgets, checking
 * texts, colours, widths and returned values. A dialog test calls a static show(), which opens the
 * dialog at once and hands back a task; the test finds the dialog through the active modal widget,
 * clicks and types as a user would, and then runs the task to read the answer. An empty optional
 * stands for a dialog that was dismissed or never opened. Widget checks come before the closing
 * click, because the dialog may be gone afterwards. The theme is application-wide state, so tests
 * that change it end by setting light again.
 */
#include "features/finance/ui/comprobante_gasto_status_chip.h"
#include "features/finance/ui/constancia_sustento_sheet.h"
#include "features/finance/ui/cuadre_pago_excepcion_sheet.h"
#include "features/finance/ui/excepcion_sheet.h"
#include "features/general/ui/modal_panel_route.h"
#include "snapshot.h"
#include "task_runner.h"
#include "theme/korvan_theme.h"
#include "ui_test_main.h"
#include "widgets/finanzas_sheet_views.h"
#include "widgets/korvan_number_fields.h"
#include "widgets/korvan_panels.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

namespace tst_tesoreria_sheets {

namespace {

// Palette and style sheet go on the application object, so the change reaches every open widget
// and outlives the calling test. A caller that switches to dark has to switch back itself.
void useTheme(bool dark)
{
    const KorvanThemeData theme = dark ? KorvanTheme::korvanThemeDark() : KorvanTheme::korvanThemeLight();
    qApp->setPalette(KorvanTheme::palette(theme));
    qApp->setStyleSheet(KorvanTheme::styleSheet(theme));
}

// Host window for the dialogs, 800 high and 1100 wide unless a snapshot asks for a narrower one.
// It is a real shown top-level window, since the modal dialogs and simulated clicks need one on
// screen.
struct Window
{
    explicit Window(int width = 1100)
    {
        window.resize(width, 800);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
    }
    QWidget window;
};

// Null when no modal widget is open, or when the open one is of another type. Tests use it both to
// reach a dialog and to prove that none was opened.
ModalPanelRoute *activeRoute()
{
    return qobject_cast<ModalPanelRoute *>(QApplication::activeModalWidget());
}

// The window with the dialog drawn over it, as the user sees it.
void snapshotRoute(QWidget *window, ModalPanelRoute *route, const QString &name)
{
    QPixmap picture = window->grab();
    {
        // The inner scope ends the painter before the picture is handed to the label.
        QPainter painter(&picture);
        // Both origins are mapped to global coordinates and subtracted, which gives the dialog's
        // offset inside the window whether or not it is a child at position 0,0.
        painter.drawPixmap(route->mapToGlobal(QPoint(0, 0)) - window->mapToGlobal(QPoint(0, 0)), route->grab());
    }
    // The snapshot helper takes a widget, so the composed picture is wrapped in a label.
    QLabel label;
    label.setPixmap(picture);
    // A grabbed pixmap is sized in device pixels while widgets use logical ones: at a ratio of 2,
    // a 2200 x 1600 picture needs an 1100 x 800 label.
    label.resize(picture.size() / picture.devicePixelRatio());
    QVERIFY(!saveSnapshot(&label, name).isEmpty());
}

// Answers the open dialog: "confirm", "cancel", "outside" (a tap on the barrier) or "window" (it goes).
void answer(ModalPanelRoute *route, QPushButton *confirm, QPushButton *cancel, const QString &how,
            std::unique_ptr<Window> &window)
{
    // An unknown word falls through to the last branch and destroys the window, so spell the words
    // exactly. The outside tap lands at 4,4 in the route's own coordinates, which counts as the
    // barrier only while the panel stays clear of that corner.
    if (how == QLatin1String("confirm"))
        QTest::mouseClick(confirm, Qt::LeftButton);
    else if (how == QLatin1String("cancel"))
        QTest::mouseClick(cancel, Qt::LeftButton);
    else if (how == QLatin1String("outside"))
        QTest::mouseClick(route, Qt::LeftButton, {}, QPoint(4, 4));
    else
        window.reset();
}

// The parse result is dereferenced without a check, so pass well-formed literals with a decimal
// point. Starting from text keeps amounts such as 120.5 exact instead of going through a double.
Decimal dec(const char *text)
{
    return *Decimal::fromString(QString::fromLatin1(text));
}

// Builds a summary from a comma-separated list of kinds. "mayor,menor" gives two lines, 100 paid
// as 120 and 100 paid as 80. An empty string gives a summary with no lines, which the dialog
// treats differently from having no summary at all.
ExcepcionTesoreriaResumen resumenDe(const QString &kinds)
{
    ExcepcionTesoreriaResumen resumen;
    for (const QString &kind : kinds.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        ExcepcionTesoreriaLinea linea;
        // Any word other than "mayor" produces an underpaid line.
        const bool mayor = kind == QLatin1String("mayor");
        linea.tipo = mayor ? ExcepcionTesoreriaTipoDesfase::abonoMayor : ExcepcionTesoreriaTipoDesfase::abonoMenor;
        linea.montoComprometido = dec("100");
        linea.montoAbonado = mayor ? dec("120") : dec("80");
        // The underpaid line has no description and an untidy currency code on purpose: the
        // expected text shows "Gasto" and "US$", so the fallback name and the code's trimming and
        // case are covered too.
        linea.descripcion = mayor ? QStringLiteral("Peaje") : QString();
        linea.moneda = mayor ? QStringLiteral("PEN") : QStringLiteral("usd ");
        resumen.lineas << linea;
    }
    return resumen;
}

// The three amounts are, in order, what was paid, what the voucher says and what the dialog should
// suggest. They are adjacent strings of one type, so a swap compiles silently.
CuadrePagoExcepcionLinea lineaCuadre(qint64 id, const char *descripcion, const char *pago, const char *cpe,
                                     const char *sugerido)
{
    CuadrePagoExcepcionLinea l;
    l.idGasto = id;
    l.descripcion = QString::fromUtf8(descripcion);
    l.montoPago = dec(pago);
    l.montoComprobante = dec(cpe);
    l.montoSugerido = dec(sugerido);
    return l;
}

// An empty string leaves the field at its default, while a blank one such as "  " is stored,
// because just the first character is tested. That lets a test tell an unset field from one
// holding spaces. The pointers must not be null.
GastoPendiente gastoDe(qint64 id, const char *especifica, const char *descripcion, const char *moneda)
{
    GastoPendiente g;
    g.idGasto = id;
    if (*especifica)
        g.economicoEspecifica = QString::fromUtf8(especifica);
    if (*descripcion)
        g.descripcion = QString::fromUtf8(descripcion);
    g.moneda = QString::fromLatin1(moneda);
    return g;
}

QString textOf(QLabel *label)
{
    return label->text();
}

} // namespace

// Qt Test runs the private slots as tests and feeds each one from the slot of the same name ending
// in _data, once per row. The class is declared in a .cpp file, so its moc output has to be
// included at the end.
class TestTesoreriaSheets : public QObject
{
    Q_OBJECT
private slots:
    void excepcionSheet_data();
    void excepcionSheet();
    void cuadreSheet_data();
    void cuadreSheet();
    void cuadreRepeatedIdSharesOneField();
    void cuadreWithoutLinesOpensNothing();
    void constanciaSheet_data();
    void constanciaSheet();
    void constanciaWithoutGapsOpensNothing();
    void chip_data();
    void chip();
    void snapshots();
};

// The title depends on context, summary and excess flag together, while the returned text depends
// on the context and on confirming. Dismissing rows leave the result empty.
void TestTesoreriaSheets::excepcionSheet_data()
{
    QTest::addColumn<int>("contexto");
    QTest::addColumn<bool>("cobroEsExceso");
    QTest::addColumn<QString>("kinds"); // "-": no summary
    QTest::addColumn<QString>("how");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("result"); // empty: none
    QTest::addColumn<QStringList>("details");
    const QString cierre = QStringLiteral("Cierre excepcional de tesorería: operación cerrada al monto abonado");
    const QString mayor = QStringLiteral("Peaje · Abono de más\nComprometido S/ 100.00 → Abono S/ 120.00 (+20.00)");
    // The difference is paid minus committed, 80 - 100, and is written with the minus sign U+2212
    // rather than a hyphen, so a plain "-" in the expected text would not match.
    const QString menor = QStringLiteral("Gasto · Abono de menos\nComprometido US$ 100.00 → Abono US$ 80.00 (\u221220.00)");
    const int pagos = int(ExcepcionSheetContexto::pagos);
    // One line over and one under by the same 20 make this a redistribution between expenses,
    // which has its own title.
    QTest::newRow("pagos, redistribution, confirmed")
        << pagos << false << "mayor,menor" << "confirm" << "¿Ajustar por redistribución entre gastos?" << cierre
        << QStringList{mayor, menor};
    // With a summary present but empty, the title speaks of a payment below the commitment; the
    // next row has no summary and gets the general title.
    QTest::newRow("pagos, summary of no lines") << pagos << false << "" << "confirm"
                                                << "¿Cerrar por abono menor al comprometido?" << cierre << QStringList{};
    QTest::newRow("pagos, no summary, cancelled") << pagos << false << "-" << "cancel"
                                                  << "¿Cerrar por excepción en tesorería?" << "" << QStringList{};
    QTest::newRow("comprobantes lists its lines")
        << int(ExcepcionSheetContexto::comprobantes) << false << "menor" << "confirm"
        << "¿Registrar excepción antes de confirmar?"
        << "Cierre excepcional de rendición: cuadre de monto comprometido y cierre fiscal" << QStringList{menor};
    QTest::newRow("cobros, more, tapped outside") << int(ExcepcionSheetContexto::cobros) << true << "-" << "outside"
                                                  << "¿Cobraste más de lo pendiente?" << "" << QStringList{};
    QTest::newRow("cobros, less, window gone") << int(ExcepcionSheetContexto::cobros) << false << "-" << "window"
                                               << "¿Cobraste menos de lo pendiente?" << "" << QStringList{};
}

void TestTesoreriaSheets::excepcionSheet()
{
    QFETCH(int, contexto);
    QFETCH(bool, cobroEsExceso);
    QFETCH(QString, kinds);
    QFETCH(QString, how);
    QFETCH(QString, result);
    QFETCH(QStringList, details);
    // Held by pointer so that the "window" answer can destroy it while the dialog is still open.
    auto window = std::make_unique<Window>();
    std::optional<ExcepcionTesoreriaResumen> resumen;
    if (kinds != QLatin1String("-"))
        resumen = resumenDe(kinds);
    // The coroutine runs up to its first wait inside this call, so the dialog can be looked up
    // straight away without spinning the event loop.
    QCoro::Task<std::optional<QString>> asking =
        ExcepcionSheet::show(&window->window, ExcepcionSheetContexto(contexto), cobroEsExceso, resumen);
    // The task must stay pending until someone answers the dialog.
    QVERIFY(!asking.isReady());
    ModalPanelRoute *route = activeRoute();
    QVERIFY(route);
    auto *sheet = route->findChild<ExcepcionSheet *>();
    QVERIFY(sheet);
    QVERIFY(sheet->isVisible());
    QTEST(sheet->titleView()->text(), "title");
    QCOMPARE(sheet->confirmButton()->text(), sheet->textos().confirmar);
    QStringList shown;
    for (FinanzasClampedText *line : sheet->detailViews())
        shown << line->text();
    QCOMPARE(shown, details);
    // The dialog is at most 420 wide, in a glass panel.
    QVERIFY(route->panel()->width() <= 420);
    QVERIFY(qobject_cast<KorvanSurface *>(route->panel()));
    // Last use of the sheet and route: after the answer either may have been deleted, so new
    // checks on them belong above.
    answer(route, sheet->confirmButton(), sheet->cancelButton(), how, window);
    const std::optional<QString> got = test_support::runTask(std::move(asking));
    QCOMPARE(got, result.isEmpty() ? std::optional<QString>() : std::optional<QString>(result));
}

// The first amount stays at 120.50 and the payment is 300, so the second must come to 179.50. Rows
// vary what is typed there and follow it through the field text, the sum, the verdict and the
// returned amount.
void TestTesoreriaSheets::cuadreSheet_data()
{
    QTest::addColumn<QString>("typed");   // keys typed into the second field after clearing it; "=" types nothing
    QTest::addColumn<QString>("shown");   // the field's text then
    QTest::addColumn<QString>("suma");
    QTest::addColumn<bool>("cuadra");
    QTest::addColumn<QString>("segundo"); // the second amount returned; empty: nothing returned
    QTest::addColumn<QString>("leido");   // the second amount as the balancing reads it
    QTest::newRow("as suggested") << "=" << "179.50" << "Suma S/ 300.00 = total del pago" << true << "179.5" << "179.5";
    // 120.50 + 179.49 = 299.99. A gap of one cent is accepted as balanced, and the typed 179.49 is
    // returned unchanged; the next row's gap of 0.03 is refused.
    QTest::newRow("decimal comma, 0.01 short") << "179,49" << "179,49" << "Suma S/ 299.99 = total del pago" << true << "179.49" << "179.49";
    QTest::newRow("0.03 short") << "179,47" << "179,47" << "Suma S/ 299.97 — debe ser S/ 300.00" << false << "" << "179.47";
    QTest::newRow("cleared counts 0") << "" << "" << "Suma S/ 120.50 — debe ser S/ 300.00" << false << "" << "0";
    // With both separators the text stays in the field but reads as 0, not as 1234.50, so the sum
    // is the first line's 120.50 alone.
    QTest::newRow("two separators count 0") << "1.234,50" << "1.234,50" << "Suma S/ 120.50 — debe ser S/ 300.00" << false << "" << "0";
    QTest::newRow("letters cannot be typed") << "17x9.5y" << "179.5" << "Suma S/ 300.00 = total del pago" << true << "179.5" << "179.5";
    // No thousands grouping is put into what is typed.
    QTest::newRow("thousands stay as typed") << "1250" << "1250" << "Suma S/ 1,370.50 — debe ser S/ 300.00" << false << "" << "1250";
}

void TestTesoreriaSheets::cuadreSheet()
{
    QFETCH(QString, typed);
    QFETCH(bool, cuadra);
    QFETCH(QString, segundo);
    Window window;
    // Payments add up to 150 + 150 = 300 and vouchers to 120.5 + 159.5 = 280, matching the totals
    // passed to show(). The suggestions, 120.5 + 179.5, already reach 300, so the dialog opens
    // balanced.
    const QList<CuadrePagoExcepcionLinea> lineas{lineaCuadre(1, "Peaje Ancón", "150", "120.5", "120.5"),
                                                 lineaCuadre(2, "Combustible de la unidad T-12 en ruta a Huancayo", "150", "159.5", "179.5")};
    QCoro::Task<std::optional<QMap<qint64, Decimal>>> asking =
        CuadrePagoExcepcionSheet::show(&window.window, lineas, QStringLiteral("PEN"), dec("280"), dec("300"));
    ModalPanelRoute *route = activeRoute();
    QVERIFY(route);
    auto *sheet = route->findChild<CuadrePagoExcepcionSheet *>();
    QVERIFY(sheet);
    QVERIFY(route->panel()->width() <= 480);
    QCOMPARE(sheet->fields().size(), 2);
    QCOMPARE(sheet->fields().at(0)->text(), QStringLiteral("120.50"));
    QCOMPARE(sheet->fields().at(1)->text(), QStringLiteral("179.50"));
    // Payment minus voucher is 20: the difference stands out.
    QCOMPARE(textOf(sheet->diferenciaLabel()), QStringLiteral("S/ 20.00"));
    const KorvanColorScheme scheme = KorvanTheme::of(sheet).scheme;
    QCOMPARE(sheet->diferenciaLabel()->palette().color(QPalette::WindowText), scheme.tertiary);
    QLineEdit *second = sheet->fields().at(1);
    // "=" keeps the suggestion, whereas an empty string really clears the field.
    if (typed != QLatin1String("=")) {
        second->setFocus();
        second->selectAll();
        // Backspace is needed for the row that types nothing: without it the selected suggestion
        // would stay in place.
        QTest::keyClick(second, Qt::Key_Backspace);
        QTest::keyClicks(second, typed);
    }
    QTEST(second->text(), "shown");
    QTEST(textOf(sheet->sumaLabel()), "suma");
    QFETCH(QString, leido);
    // Amounts are keyed by expense id, so 2 is the second line's id and not its position.
    QCOMPARE(sheet->cuadre().montos().value(2), *Decimal::fromString(leido));
    // Typed into the amount fields, inline in their rows.
    const QList<KorvanMoneyField *> montos = sheet->findChildren<KorvanMoneyField *>();
    QCOMPARE(montos.size(), 2);
    QCOMPARE(montos.at(1)->edit(), second);
    QCOMPARE(sheet->sumaLabel()->palette().color(QPalette::WindowText), cuadra ? scheme.primary : scheme.error);
    QCOMPARE(sheet->confirmButton()->isEnabled(), cuadra);
    // A disabled confirmation closes nothing.
    QTest::mouseClick(sheet->confirmButton(), Qt::LeftButton);
    // When unbalanced, the click above did nothing and the task is still pending, so cancelling is
    // what lets it finish. When balanced, that click already closed the dialog and its buttons
    // must not be touched again.
    if (!cuadra) {
        QCOMPARE(activeRoute(), route);
        QTest::mouseClick(sheet->cancelButton(), Qt::LeftButton);
    }
    const std::optional<QMap<qint64, Decimal>> got = test_support::runTask(std::move(asking));
    if (segundo.isEmpty()) {
        QVERIFY(!got);
    } else {
        QVERIFY(got);
        // The map holds every expense, including the first one, which nobody edited.
        QCOMPARE(*got, (QMap<qint64, Decimal>{{1, dec("120.5")}, {2, *Decimal::fromString(segundo)}}));
    }
}

// Two lines with the same expense id share one amount. The later suggestion wins, so both fields
// open at 60.00 rather than 40.00, and typing in one is mirrored in the other. The shared amount
// is counted once: 75 balances a payment of 75, where counting both lines would give 150.
void TestTesoreriaSheets::cuadreRepeatedIdSharesOneField()
{
    Window window;
    const QList<CuadrePagoExcepcionLinea> lineas{lineaCuadre(7, "Primera", "50", "40", "40"),
                                                 lineaCuadre(7, "Segunda", "50", "60", "60")};
    QCoro::Task<std::optional<QMap<qint64, Decimal>>> asking =
        CuadrePagoExcepcionSheet::show(&window.window, lineas, QStringLiteral("PEN"), dec("100"), dec("75"));
    auto *sheet = activeRoute()->findChild<CuadrePagoExcepcionSheet *>();
    QCOMPARE(sheet->fields().at(0)->text(), QStringLiteral("60.00"));
    QCOMPARE(sheet->fields().at(1)->text(), QStringLiteral("60.00"));
    QVERIFY(!sheet->confirmButton()->isEnabled());
    // Selecting everything first makes the typed 75 replace the old amount instead of being added
    // to it.
    sheet->fields().at(0)->selectAll();
    QTest::keyClicks(sheet->fields().at(0), QStringLiteral("75"));
    QCOMPARE(sheet->fields().at(1)->text(), QStringLiteral("75"));
    QVERIFY(sheet->confirmButton()->isEnabled());
    QTest::mouseClick(sheet->confirmButton(), Qt::LeftButton);
    QCOMPARE(test_support::runTask(std::move(asking)), (std::optional<QMap<qint64, Decimal>>(QMap<qint64, Decimal>{{7, dec("75")}})));
}

// With nothing to balance, the task is complete as soon as show() returns, no modal appears and
// the result is empty.
void TestTesoreriaSheets::cuadreWithoutLinesOpensNothing()
{
    Window window;
    QCoro::Task<std::optional<QMap<qint64, Decimal>>> asking =
        CuadrePagoExcepcionSheet::show(&window.window, {}, QStringLiteral("PEN"), dec("1"), dec("1"));
    QVERIFY(asking.isReady());
    QVERIFY(!activeRoute());
    QVERIFY(!test_support::runTask(std::move(asking)));
}

// Confirming trims the reason and replaces a blank one with a standard sentence, so a confirmed
// dialog returns text even if nothing was written. Inner line breaks survive. Cancelling drops
// whatever was typed.
void TestTesoreriaSheets::constanciaSheet_data()
{
    QTest::addColumn<QString>("motivo");
    QTest::addColumn<QString>("how");
    QTest::addColumn<QString>("result"); // empty: none
    QTest::newRow("blank reason") << "   " << "confirm" << "Constancia de sustento financiero (sin IGV) por gap fiscal";
    QTest::newRow("reason trimmed") << " sin factura " << "confirm" << "sin factura";
    QTest::newRow("several lines") << "sin factura\nrecibo por honorarios" << "confirm" << "sin factura\nrecibo por honorarios";
    QTest::newRow("cancelled") << "algo" << "cancel" << "";
    QTest::newRow("tapped outside") << "" << "outside" << "";
}

void TestTesoreriaSheets::constanciaSheet()
{
    QFETCH(QString, motivo);
    QFETCH(QString, how);
    QFETCH(QString, result);
    auto window = std::make_unique<Window>();
    // The three gaps cover the naming order: 42 has blank texts and falls back to its id, 43 has
    // both texts and takes the specific one, and 44 has just a description. The surrounding spaces
    // must not show up in the names.
    const QList<GapConstanciaSustento> gaps{
        {42, dec("18.5"), gastoDe(42, "", "  ", "PEN")},
        {43, dec("1250"), gastoDe(43, " Combustible ", "Diésel ruta sur", "PEN")},
        {44, dec("50"), gastoDe(44, "", " Hotel en Lima ", "USD")},
    };
    QCoro::Task<std::optional<QString>> asking = ConstanciaSustentoSheet::show(&window->window, gaps);
    ModalPanelRoute *route = activeRoute();
    QVERIFY(route);
    auto *sheet = route->findChild<ConstanciaSustentoSheet *>();
    QVERIFY(route->panel()->width() <= 460);
    QStringList names;
    QStringList amounts;
    for (QLabel *label : sheet->gapNames())
        names << label->toolTip();
    // The same 50 dollars would read "US$" in the exception dialog; this one writes a bare "$".
    for (QLabel *label : sheet->gapAmounts())
        amounts << label->text();
    QCOMPARE(names, (QStringList{"Gasto #42", "Combustible", "Hotel en Lima"}));
    // Each gap in its own expense's currency.
    QCOMPARE(amounts, (QStringList{"S/ 18.50", "S/ 1,250.00", "$50.00"}));
    QCOMPARE(sheet->motivoField()->placeholderText(), QStringLiteral("Ej. proveedor no emitió factura por el saldo"));
    sheet->motivoField()->setFocus();
    // Line breaks are entered as Return presses between the pieces. An empty reason splits into
    // one empty piece, so nothing is typed.
    const QStringList lines = motivo.split(QLatin1Char('\n'));
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (i > 0)
            QTest::keyClick(sheet->motivoField(), Qt::Key_Return);
        QTest::keyClicks(sheet->motivoField(), lines.at(i));
    }
    answer(route, sheet->confirmButton(), sheet->cancelButton(), how, window);
    QCOMPARE(test_support::runTask(std::move(asking)), result.isEmpty() ? std::optional<QString>() : std::optional<QString>(result));
}

void TestTesoreriaSheets::constanciaWithoutGapsOpensNothing()
{
    Window window;
    QCoro::Task<std::optional<QString>> asking = ConstanciaSustentoSheet::show(&window.window, {});
    QVERIFY(asking.isReady());
    QVERIFY(!activeRoute());
    QVERIFY(!test_support::runTask(std::move(asking)));
}

// Eleven cases run in both themes, giving 22 rows. They pin down which field wins when the amount
// paid, the voucher state, the requirement and the split disagree.
void TestTesoreriaSheets::chip_data()
{
    QTest::addColumn<bool>("dark");
    QTest::addColumn<QString>("pagado");
    QTest::addColumn<QString>("estado");
    QTest::addColumn<QString>("requisito"); // "indefinido", "si", "no"
    QTest::addColumn<QString>("split");     // with and without voucher paid, or empty
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("icon");
    QTest::addColumn<QString>("color"); // "pending", "grey", "green"
    for (const bool dark : {false, true}) {
        // Prefixing the theme keeps row names distinct between the two passes.
        const auto row = [dark](const char *name, const char *pagado, const char *estado, const char *requisito,
                                const char *split, const char *label, const char *icon, const char *color) {
            QTest::addRow("%s %s", dark ? "dark" : "light", name)
                << dark << pagado << estado << requisito << split << label << icon << color;
        };
        row("unpaid, complete", "0", "adjunto", "si", "", "Completo", "check_circle", "green");
        // Same input as the split row further down, except that there the 50 paid is marked as
        // needing no voucher, which turns the label into "Sin comprobante".
        row("paid, pending, payment says with voucher", "50", "pendiente", "si", "", "Falta comprobante", "schedule", "pending");
        row("paid, attached", "50", "adjunto", "si", "", "Con comprobante", "check_circle", "green");
        row("paid, exempt state", "50", "exento", "si", "", "Exento", "remove_circle_outline", "grey");
        // A state the chip does not single out is shown as if the voucher were attached.
        row("paid, other state", "50", "revisado", "si", "", "Con comprobante", "check_circle", "green");
        row("paid, no_aplica", "50", "no_aplica", "si", "", "Sin comprobante", "remove_circle_outline", "grey");
        row("paid without voucher by the split", "50", "pendiente", "si", "0,50", "Sin comprobante", "remove_circle_outline", "grey");
        // One cent paid still counts as unpaid, so the chip says "Por rendir" and not "Falta
        // comprobante".
        row("paid 0.01 is unpaid", "0.01", "pendiente", "si", "", "Por rendir", "schedule", "pending");
        // While the requirement is undecided, neither an attached voucher nor a payment changes
        // the label, as this row and the next show.
        row("undecided, unpaid", "0", "adjunto", "indefinido", "", "Por definir", "help_outline", "pending");
        row("undecided, paid", "50", "adjunto", "indefinido", "", "Por definir", "help_outline", "pending");
        row("unpaid, not required", "0", "pendiente", "no", "", "Exento", "remove_circle_outline", "grey");
    }
}

void TestTesoreriaSheets::chip()
{
    QFETCH(bool, dark);
    QFETCH(QString, pagado);
    QFETCH(QString, estado);
    QFETCH(QString, requisito);
    QFETCH(QString, split);
    QFETCH(QString, label);
    QFETCH(QString, color);
    useTheme(dark);
    GastoPendiente g;
    g.idGasto = 1;
    g.pagado = *Decimal::fromString(pagado);
    g.estadoComprobante = estado;
    // Two flags encode three answers: "si" sets both, "no" sets just this one, and "indefinido"
    // leaves both false.
    g.requiereComprobanteDefinido = requisito != QLatin1String("indefinido");
    g.requiereComprobante = requisito == QLatin1String("si");
    // Here the comma separates two amounts and is not a decimal mark: "0,50" means 0 paid with
    // voucher and 50 without. Rows with no split leave both fields at their defaults.
    if (!split.isEmpty()) {
        g.montoPagadoSujetoComprobante = *Decimal::fromString(split.section(',', 0, 0));
        g.montoPagadoNoSujetoComprobante = *Decimal::fromString(split.section(',', 1, 1));
    }
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    auto *view = new ComprobanteGastoStatusChip(g);
    layout->addWidget(view);
    window.show();
    const ComprobanteGastoChipPresentacion p = view->presentacion();
    QCOMPARE(p.label, label);
    QTEST(p.icon, "icon");
    // The pending colour is looked up from the current theme, while grey and green are fixed
    // values that stay the same in light and dark.
    const QColor expected = color == QLatin1String("pending") ? KorvanTheme::statusPendingBase(view)
                            : color == QLatin1String("grey") ? QColor::fromRgba(0xFF64748B)
                                                             : QColor::fromRgba(0xFF22C55E);
    QCOMPARE(p.color, expected);
    // The chip is the design system's micro chip in that colour.
    QVERIFY(view->chip());
    QCOMPARE(view->chip()->label(), label);
    QCOMPARE(view->chip()->radius(), 12.0);
    QCOMPARE(view->chip()->colors().text, expected);
    // A swap of theme gives the other theme's pending colour.
    useTheme(!dark);
    // Looked up after the switch, so it is the new theme's pending colour; the earlier value would
    // be stale.
    const QColor swapped = color == QLatin1String("pending") ? KorvanTheme::statusPendingBase(view) : expected;
    // Retried because the restyling may arrive through the event loop. The chip is fetched again
    // on each attempt, so the check also holds if the view replaces it.
    QTRY_VERIFY(view->chip() && view->chip()->colors().text == swapped);
    QCOMPARE(view->chip()->label(), label);
    useTheme(false);
}

// Writes pictures for people to look at and compares nothing but whether saving worked. Two
// themes, two widths and three dialogs give 12 pictures, plus one column of chips per theme.
void TestTesoreriaSheets::snapshots()
{
    // Checked before the theme is touched, so a skipped run leaves no state behind.
    if (qEnvironmentVariableIsEmpty("KORVAN_SNAPSHOT_DIR"))
        QSKIP("KORVAN_SNAPSHOT_DIR not set");
    for (const bool dark : {false, true}) {
        useTheme(dark);
        const QString theme = dark ? QStringLiteral("dark") : QStringLiteral("light");
        for (const int width : {390, 1100}) {
            const QString size = QString::number(width);
            auto window = std::make_unique<Window>(width);
            {
                QCoro::Task<std::optional<QString>> asking = ExcepcionSheet::show(
                    &window->window, ExcepcionSheetContexto::pagos, false, resumenDe(QStringLiteral("mayor,menor")));
                snapshotRoute(&window->window, activeRoute(), QStringLiteral("excepcion_%1_%2").arg(theme, size));
                // Rejecting and then running the task finishes this dialog completely before the
                // next opens; otherwise the active modal could still be the old one.
                activeRoute()->reject();
                test_support::runTask(std::move(asking));
            }
            {
                const QList<CuadrePagoExcepcionLinea> lineas{
                    lineaCuadre(1, "Peaje Ancón", "150", "120.5", "120.5"),
                    lineaCuadre(2, "Combustible de la unidad T-12 en ruta a Huancayo por la carretera central", "150", "159.5", "179.5")};
                QCoro::Task<std::optional<QMap<qint64, Decimal>>> asking =
                    CuadrePagoExcepcionSheet::show(&window->window, lineas, QStringLiteral("PEN"), dec("280"), dec("300"));
                auto *sheet = activeRoute()->findChild<CuadrePagoExcepcionSheet *>();
                // The typed 179,47 brings the sum to 299.97, so the picture shows the unbalanced
                // state with confirmation disabled.
                sheet->fields().at(1)->selectAll();
                QTest::keyClicks(sheet->fields().at(1), QStringLiteral("179,47"));
                snapshotRoute(&window->window, activeRoute(), QStringLiteral("cuadre_%1_%2").arg(theme, size));
                activeRoute()->reject();
                test_support::runTask(std::move(asking));
            }
            {
                const QList<GapConstanciaSustento> gaps{{42, dec("18.5"), gastoDe(42, "", "", "PEN")},
                                                        {43, dec("1250"), gastoDe(43, "Combustible", "", "PEN")},
                                                        {44, dec("50"), gastoDe(44, "", "Hotel en Lima", "USD")}};
                QCoro::Task<std::optional<QString>> asking = ConstanciaSustentoSheet::show(&window->window, gaps);
                snapshotRoute(&window->window, activeRoute(), QStringLiteral("constancia_%1_%2").arg(theme, size));
                activeRoute()->reject();
                test_support::runTask(std::move(asking));
            }
        }
        QWidget chips;
        // Makes the container paint the theme's palette background itself, so the chips are not
        // grabbed on an unfilled one.
        chips.setAutoFillBackground(true);
        auto *column = new QVBoxLayout(&chips);
        // One case for each of five labels, in order: "Completo", "Falta comprobante", "Exento",
        // "Por rendir" and "Por definir".
        const struct
        {
            const char *pagado;
            const char *estado;
            bool definido;
        } cases[] = {{"0", "adjunto", true}, {"50", "pendiente", true}, {"50", "exento", true}, {"0", "pendiente", true}, {"50", "adjunto", false}};
        for (const auto &c : cases) {
            GastoPendiente g;
            g.pagado = dec(c.pagado);
            g.estadoComprobante = QString::fromLatin1(c.estado);
            g.requiereComprobanteDefinido = c.definido;
            g.requiereComprobante = true;
            // The layout hands the chip to its parent widget, which deletes it at the end of each
            // theme pass.
            column->addWidget(new ComprobanteGastoStatusChip(g));
        }
        chips.resize(220, 180);
        chips.show();
        QVERIFY(QTest::qWaitForWindowExposed(&chips));
        QVERIFY(!saveSnapshot(&chips, QStringLiteral("comprobante_chip_%1").arg(theme)).isEmpty());
    }
    useTheme(false);
}

KORVAN_UI_TEST_MAIN(TestTesoreriaSheets)

} // namespace tst_tesoreria_sheets

#include "tst_tesoreria_sheets.moc"
