/*
 * Tests the strip of KPI cards above the invoicing lists: the spacing of the row, the donut cards
 * that filter through a menu, and the toolbar with its button to clear the filters. The
 * interactive tests show a real window, wait until it is exposed, click a card and compare what
 * its callback received. elegirEnMenu drives a menu that is really open, while etiquetasMenu
 * builds the same entries without showing them. The slots that switch the theme set the light one
 * again at the end, since useTheme outlives the window under test.
 */
#include "snapshot.h"
#include "theme_test_support.h"
#include "ui_test_main.h"
#include "features/modules/facturacion/ui/shared/facturacion_kpi_ui.h"
#include "theme/korvan_theme.h"
#include "widgets/korvan_panels.h"

#include <QAction>
#include <QDeadlineTimer>
#include <QMenu>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

namespace tst_facturacion_kpi_ui {

using namespace test_support;

namespace {

// Opens the card's menu with a click and, while it is open, chooses the entry whose data is `value`.
bool elegirEnMenu(FinancialKpiDonutFilterCard *card, const QVariant &value)
{
    // The result is true only if an entry with that data was triggered. It stays false when no
    // entry matches and when the menu does not open in time.
    bool abierto = false;
    bool elegido = false;
    // Connected before the click, so the handler is in place even if the menu opens while
    // mouseClick is still running.
    const QMetaObject::Connection c = QObject::connect(card, &FinancialKpiDonutFilterCard::menuOpened, card, [&](QMenu *menu) {
        abierto = true;
        for (QAction *a : menu->actions()) {
            if (a->data() == value) {
                a->trigger();
                elegido = true;
                break;
            }
        }
        // Closed whether or not an entry matched, so that no popup stays open to catch the clicks
        // of later steps.
        menu->close();
    });
    QTest::mouseClick(card, Qt::LeftButton, {}, card->rect().center());
    // The menu may open after the click has returned. Waiting in steps of 10 ms keeps the event
    // loop running, and the limit of 5 seconds stops a menu that never opens from hanging the
    // test.
    QDeadlineTimer limite(5000);
    while (!abierto && !limite.hasExpired())
        QTest::qWait(10);
    // The handler refers to local variables of this call, so it must be gone before they are. A
    // second call on the same card would otherwise run the old handler too.
    QObject::disconnect(c);
    return elegido;
}

// Runs the card's own builder on a local menu and copies the labels before that menu is destroyed.
// The tick added to the checked entry lets one comparison cover texts, order and selection.
QStringList etiquetasMenu(FinancialKpiDonutFilterCard *card)
{
    QMenu menu;
    card->fields().menuItemsBuilder(&menu, card);
    QStringList out;
    for (QAction *a : menu.actions())
        out << a->text() + (a->isChecked() ? QStringLiteral(" ✓") : QString());
    return out;
}

} // namespace

class TstFacturacionKpiUi : public QObject
{
    Q_OBJECT
private slots:
    void filaDeTarjetas_data();
    void filaDeTarjetas();
    void grisNeutro();
    void toolbarLimpiarFiltros();
    void donutClienteElige();
    void donutsEstadoYTipo();
    void tarjetaDeVista();
    void snapshotsFranja();
};

// Spacers stand only between cards, never at the ends: the plain 8 inside a group and twice that
// where metrics meet filters. Two and two give 8, 16, 8, so the row has 4 + 3 = 7 children.
void TstFacturacionKpiUi::filaDeTarjetas_data()
{
    QTest::addColumn<int>("metricas");
    QTest::addColumn<int>("filtros");
    QTest::addColumn<QList<int>>("huecos"); // widths of the spacers in order
    QTest::newRow("solo filtros: un hueco simple") << 0 << 2 << QList<int>{8};
    QTest::newRow("una métrica y un filtro: hueco doble") << 1 << 1 << QList<int>{16};
    QTest::newRow("dos y dos") << 2 << 2 << QList<int>{8, 16, 8};
    QTest::newRow("solo métricas") << 2 << 0 << QList<int>{8};
    QTest::newRow("nada") << 0 << 0 << QList<int>{};
}

void TstFacturacionKpiUi::filaDeTarjetas()
{
    QFETCH(int, metricas);
    QFETCH(int, filtros);
    QFETCH(QList<int>, huecos);
    QWidget host;
    QList<QWidget *> m, f;
    for (int i = 0; i < metricas; ++i)
        m << new QWidget(&host);
    for (int i = 0; i < filtros; ++i)
        f << new QWidget(&host);
    // The filters are passed first, yet the row must show the metrics first, as the comparison
    // with m + f below checks.
    const QList<QWidget *> fila = facturacionKpiRowChildren(f, m, 8);
    QCOMPARE(fila.size(), metricas + filtros + huecos.size());
    QList<int> vistos;
    QList<QWidget *> tarjetas;
    // A widget from neither input list is taken for a spacer, whose size is read from its minimum
    // width.
    for (QWidget *w : fila) {
        if (m.contains(w) || f.contains(w))
            tarjetas << w;
        else
            vistos << w->minimumWidth();
    }
    QCOMPARE(vistos, huecos);
    QCOMPARE(tarjetas, m + f);
    // The cards are children of host and go with it. A spacer without a parent has no owner, so
    // the test deletes it.
    for (QWidget *w : fila)
        if (!w->parent())
            delete w;
}

// Colour and opacity are compared apart because rgb() ignores alpha. Opacity is rounded to whole
// percents, since QColor stores alpha as an integer and 0.42 does not come back exactly.
void TstFacturacionKpiUi::grisNeutro()
{
    for (const bool dark : {false, true}) {
        useTheme(dark);
        QWidget w;
        const KorvanThemeData t = KorvanTheme::of(&w);
        const QColor gris = facturacionKpiDonutGray(&w);
        QCOMPARE(gris.rgb(), t.scheme.outlineVariant.rgb());
        QCOMPARE(qRound(gris.alphaF() * 100), dark ? 50 : 42);
    }
    // Puts the light theme back for the slots that run after this one.
    useTheme(false);
}

// The clear button exists only while filters are active: switching them off makes clearButton()
// return null rather than a hidden button, so callers must test the pointer each time.
void TstFacturacionKpiUi::toolbarLimpiarFiltros()
{
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    int limpiezas = 0;
    QWidget *card = facturacionKpiGlassMetric(&window, false, QStringLiteral("receipt_long_outlined"), Qt::blue,
                                           QStringLiteral("Emitidos"), QStringLiteral("3"), 168, 136);
    auto *bar = new FacturacionKpiToolbar(QList<QWidget *>{card}, true, [&] { ++limpiezas; }, &window);
    layout->addWidget(bar);
    window.resize(900, 240);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QCOMPARE(bar->layout()->contentsMargins(), KorvanTheme::moduleToolbarBlockPadding(&window));
    QVERIFY(bar->overlay()->clearButton());
    QCOMPARE(bar->overlay()->clearButton()->toolTip(), QStringLiteral("Limpiar filtros"));
    // click() emits its signal before it returns, so the counter can be checked at once without
    // waiting.
    bar->overlay()->clearButton()->click();
    QCOMPARE(limpiezas, 1);
    bar->setFiltrosActivos(false);
    QVERIFY(!bar->overlay()->clearButton());
    QVERIFY(!bar->filtrosActivos());
}

void TstFacturacionKpiUi::donutClienteElige()
{
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    std::optional<std::optional<QString>> elegido;
    const auto onCliente = [&](const std::optional<QString> &c) { elegido = c; };
    // Three documents in all. The selected 20200 has one of them, hence the 33 % below.
    const FacturacionConteoClientes conteos{{"20100", 2}, {"20200", 1}};
    // Only 20100 has a name; 20200 must fall back to its number, both in the label and in the
    // menu.
    const QHash<QString, QString> nombres{{QStringLiteral("20100"), QStringLiteral("Transportes Ñandú SAC")}};
    auto *vacio = buildFacturacionClienteKpiDonut(false, &window, {}, std::nullopt, {}, onCliente, 168, 136);
    auto *card = buildFacturacionClienteKpiDonut(false, &window, conteos, QStringLiteral("20200"), nombres, onCliente, 168, 136);
    layout->addWidget(vacio);
    layout->addWidget(card);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // No clients: "—" at 0 % over the neutral ring, not "Sin datos".
    QCOMPARE(vacio->fields().valueLabel, QStringLiteral("—"));
    QVERIFY(!vacio->fields().sinDatos);
    QCOMPARE(vacio->displayedSegments().size(), 1);
    QCOMPARE(card->fields().title, QStringLiteral("Cliente"));
    QCOMPARE(card->fields().valueLabel, QStringLiteral("20200"));
    QCOMPARE(card->fields().sharePercent, 33);
    QVERIFY(card->fields().filterActive);
    QCOMPARE(etiquetasMenu(card), (QStringList{"Todos", "Transportes Ñandú SAC", "20200 ✓"}));
    QVERIFY(elegirEnMenu(card, kFacturacionKpiTodos));
    // The inner optional is spelled out to get an outer one that holds an empty value. A plain
    // std::nullopt would mean that the callback never ran.
    QCOMPARE(elegido, std::optional<std::optional<QString>>(std::optional<QString>()));
    QVERIFY(elegirEnMenu(card, QStringLiteral("20100")));
    QCOMPARE(elegido, std::optional<std::optional<QString>>(QStringLiteral("20100")));
}

// States and kinds arrive as two parallel lists and give two cards, each with its own callback.
// Neither has a filter set, so each shows its largest group.
void TstFacturacionKpiUi::donutsEstadoYTipo()
{
    QWidget window;
    auto *layout = new QHBoxLayout(&window);
    std::optional<FactDocumentType> tipoElegido;
    // An empty kind is a valid argument, so the number of calls is what proves that the callback
    // ran.
    int llamadasTipo = 0;
    std::optional<QString> estadoElegido = QStringLiteral("sin llamar");
    const QList<FinancialKpiDonutFilterCard *> cards = buildSunatTipoEstadoFiltroKpiChildren(
        false, &window, {"observado", "aceptado", "ACEPTADO"}, std::nullopt, std::nullopt,
        [&](const std::optional<QString> &e) { estadoElegido = e; }, 168, 136,
        [&](const std::optional<FactDocumentType> &t) {
            tipoElegido = t;
            ++llamadasTipo;
        },
        {FactDocumentType::factura, FactDocumentType::factura, std::nullopt});
    QCOMPARE(cards.size(), 2);
    for (auto *c : cards)
        layout->addWidget(c);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QCOMPARE(cards[0]->fields().title, QStringLiteral("Estado SUNAT"));
    QCOMPARE(cards[0]->fields().valueLabel, QStringLiteral("Aceptado"));
    // "aceptado" and "ACEPTADO" count as one state: 2 of 3 is 67 %.
    QCOMPARE(cards[0]->fields().sharePercent, 67);
    QCOMPARE(cards[0]->fields().tint, QColor::fromRgba(0xFF22C55E));
    QVERIFY(!cards[0]->fields().filterActive);
    QCOMPARE(cards[1]->fields().title, QStringLiteral("Tipo"));
    // The entry without a kind still counts in the total: 2 invoices of 3 give 67 %, not 100 %.
    QCOMPARE(cards[1]->fields().sharePercent, 67);
    // The kind menu offers the four kinds even when only invoices are listed.
    QCOMPARE(etiquetasMenu(cards[1]),
             (QStringList{"Todos ✓", "Factura", "Boleta", "Nota de crédito", "Nota de débito"}));
    // The menu entries carry the SUNAT code of a kind, while the callback receives the kind
    // itself.
    QVERIFY(elegirEnMenu(cards[1], FactDocumentType(FactDocumentType::notaCredito).codigoSunat()));
    QCOMPARE(llamadasTipo, 1);
    QCOMPARE(tipoElegido, std::optional<FactDocumentType>(FactDocumentType::notaCredito));
    QVERIFY(elegirEnMenu(cards[0], QStringLiteral("observado")));
    QCOMPARE(estadoElegido, std::optional<QString>("observado"));
}

// Two views with 1 and 2 documents give "1 de 3", the count of the current view over the sum. No
// view is set here, and the tick on "Registrada" shows that the first one is the default.
void TstFacturacionKpiUi::tarjetaDeVista()
{
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    FacturacionKpiVistaEntrada e;
    e.labelA = QStringLiteral("Registrada");
    e.labelB = QStringLiteral("Sin constancia");
    e.nA = 1;
    e.nB = 2;
    // Gives the "all" view the number 2. Its entry comes first in the menu, so a view's number is
    // not its position there.
    e.vistaTodas = 2;
    e.titulo = QStringLiteral("Constancia");
    e.subtituloConteo = true;
    // -1 belongs to no view used here, so it shows that the callback has not run yet.
    int vista = -1;
    auto *card = facturacionKpiVistaListadoCard(false, &window, e, 168, 136, [&](int v) { vista = v; });
    layout->addWidget(card);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QCOMPARE(card->fields().title, QStringLiteral("Constancia"));
    QCOMPARE(card->secondaryLine(), QStringLiteral("1 de 3"));
    QCOMPARE(etiquetasMenu(card), (QStringList{"Todas", "Registrada ✓", "Sin constancia"}));
    QVERIFY(elegirEnMenu(card, 2));
    QCOMPARE(vista, 2);
}

// Draws the whole strip once per theme. The window and its cards are built after useTheme, inside
// the loop, so nothing made under one theme is reused for the other.
void TstFacturacionKpiUi::snapshotsFranja()
{
    for (const bool dark : {false, true}) {
        useTheme(dark);
        QWidget window;
        auto *layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        const double w = 168;
        const double h = 136;
        QList<QWidget *> metricas{
            facturacionKpiGlassMetric(&window, false, QStringLiteral("receipt_long_outlined"), QColor::fromRgba(0xFF6366F1),
                                      QStringLiteral("Comprobantes"), QStringLiteral("12"), w, h),
            facturacionKpiGlassMetric(&window, false, QStringLiteral("payments_outlined"), QColor::fromRgba(0xFF0EA5E9),
                                      QStringLiteral("Total"), facturacionKpiFmtTotal({Decimal::fromInteger(15420)}), w, h)};
        FacturacionKpiVistaEntrada vista;
        vista.labelA = QStringLiteral("Emitidos");
        vista.labelB = QStringLiteral("Por facturar");
        vista.tintA = 0xFF2E7D32;
        vista.tintB = 0xFF1565C0;
        vista.nA = 9;
        vista.nB = 3;
        // Here number 2 is a middle view with a label and count of its own, instead of the "all"
        // view of tarjetaDeVista.
        vista.vistaIntermedia = 2;
        vista.labelIntermedia = QStringLiteral("Registrados");
        vista.nIntermedia = 2;
        // The cards in this strip get empty callbacks, as they are only painted and nothing clicks
        // them.
        QList<QWidget *> filtros{facturacionKpiVistaListadoCard(false, &window, vista, w, h, {})};
        for (auto *c : buildSunatTipoEstadoFiltroKpiChildren(
                 false, &window, {"aceptado", "aceptado", "rechazado", "pendiente", "observado"}, std::nullopt,
                 FactDocumentType(FactDocumentType::boleta), {}, w, h, {},
                 {FactDocumentType::factura, FactDocumentType::boleta, FactDocumentType::notaCredito}))
            filtros << c;
        // Of 7 documents 20100 has 4, about 57 %. It is also the only customer with a name, so the
        // other two have just their numbers.
        filtros << buildFacturacionClienteKpiDonut(false, &window, {{"20100", 4}, {"20200", 2}, {"20300", 1}},
                                                   std::nullopt, {{QStringLiteral("20100"), QStringLiteral("Andes Cargo")}},
                                                   {}, w, h);
        // A second customer card without data puts the neutral ring into the picture beside a
        // filled one.
        filtros << buildFacturacionClienteKpiDonut(false, &window, {}, std::nullopt, {}, {}, w, h);
        auto *bar = new FacturacionKpiToolbar(facturacionKpiRowChildren(filtros, metricas, 8), true, [] {}, &window);
        layout->addWidget(bar);
        // The stretch takes the spare height, so the bar keeps to the top of the window.
        layout->addStretch();
        // Wide enough for one row: 7 cards of 168 make 1176, and the spacers add 5 × 8 + 16 = 56,
        // so 1232 of the 1360 are used before the bar's padding.
        window.resize(1360, 200);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // One name per theme, so the second pass does not overwrite the picture of the first.
        saveSnapshot(&window, dark ? QStringLiteral("facturacion_kpi_strip_dark") : QStringLiteral("facturacion_kpi_strip_light"));
    }
    useTheme(false);
}

KORVAN_UI_TEST_MAIN(TstFacturacionKpiUi)

} // namespace tst_facturacion_kpi_ui

#include "tst_facturacion_kpi_ui.moc"
