/*
 * Checks the widgets that show the report's category donuts: their titles, order, figures, colours
 * and filter menus. Lists of plain strings are turned into keys and samples, handed to the card
 * builders, and the resulting card fields are compared with values worked out by hand. The
 * callbacks of the cards write to a list owned by the test, which shows what a choice in the menu
 * reports back. The row of five cards is also saved as snapshots, with and without a filter.
 */
#include "features/modules/reportes/ui/reportes_kpi_cards.h"
#include "theme_test_support.h"
#include "ui_test_main.h"

#include <QHBoxLayout>
#include <QMenu>
#include <QTest>

namespace tst_reportes_kpi_cards {

using namespace test_support;

namespace {

constexpr facets::Argb kNeutral = 0xFFCBD5E1;

// Builds one category from plain strings, where an empty string stands for a missing value. The
// callback stores the pointer it is given, so the list behind it must outlive any card that can
// still call it.
reportes_kpi_cards::Categoria categoria(const QStringList &valores, std::optional<QString> elegida,
                                        QList<std::optional<QString>> *elegidas)
{
    reportes_kpi_cards::Categoria c;
    for (const QString &v : valores) {
        const std::optional<QString> valor = v.isEmpty() ? std::nullopt : std::optional<QString>(v);
        // Keys and samples get one entry per value, in the same order.
        c.keys << ReportesKpiCategoria::keyOf(valor);
        c.samples << valor;
    }
    c.selectedKey = std::move(elegida);
    c.onSelected = [elegidas](const std::optional<QString> &k) { elegidas->append(k); };
    return c;
}

// A KPI row of the five identification cards over a few services.
struct Fila
{
    // The cards scroll sideways on narrow windows, as a screen's KPI row does.
    QWidget widget;
    QWidget *fila = new QWidget;
    // Members are initialised in the order they are declared, so the row widget must stay above
    // the layout that is built on it.
    QHBoxLayout *row = new QHBoxLayout(fila);
    QList<FinancialKpiDonutFilterCard *> cards;
    QList<std::optional<QString>> elegidas;

    // Takes the key selected in the second card; the other four cards start without a filter. Each
    // category has five values, so one row is worth 20 percent.
    explicit Fila(std::optional<QString> ejecutora)
    {
        reportes_kpi_cards::Identificacion in;
        in.compact = false;
        in.width = 220;
        in.height = 116;
        in.neutral = kNeutral;
        // The first two values differ in case and in a trailing blank, but share one key. That
        // leaves four categories over five rows, one of them for the missing value.
        in.cliente = categoria({"Minera Andina SAC", "minera andina sac ", "Agro Norte", "", "Pesquera Sur"},
                               std::nullopt, &elegidas);
        in.ejecutora = categoria({"Lima", "Lima", "Arequipa", "Cusco", "Lima"}, std::move(ejecutora), &elegidas);
        in.grupo = categoria({"Combustible", "Peajes", "Combustible", "Viáticos", ""}, std::nullopt, &elegidas);
        in.generica = categoria({"Bienes", "Servicios", "Bienes", "Bienes", "Servicios"}, std::nullopt, &elegidas);
        in.especifica = categoria({"Diésel", "Peaje Ancón", "Diésel B5", "", "Hospedaje"}, std::nullopt, &elegidas);
        row->setContentsMargins(8, 8, 8, 8);
        cards = reportes_kpi_cards::appendIdentificacionCards(row, fila, in);
        // The stretch takes the spare width on the right, so the cards stay together on the left.
        row->addStretch(1);
        auto *pagina = new QVBoxLayout(&widget);
        pagina->setContentsMargins(0, 0, 0, 0);
        pagina->addWidget(FinancialKpiTheme::rowHScroll({fila}, &widget));
    }
};

} // namespace

class TstReportesKpiCards : public QObject
{
    Q_OBJECT
private slots:
    void identificationCards();
    void menuAndChoice();
};

void TstReportesKpiCards::identificationCards()
{
    Fila sin(std::nullopt);
    QCOMPARE(sin.cards.size(), 5);
    QStringList titulos;
    for (FinancialKpiDonutFilterCard *c : sin.cards)
        titulos << c->fields().title;
    QCOMPARE(titulos, (QStringList{"Cliente", "Ejecutora", "Grupo", "Genérica", "Específica"}));
    // Each card after a gap of 8.
    QCOMPARE(sin.row->itemAt(0)->spacerItem()->sizeHint().width(), 8);
    // Gaps and cards alternate in the layout, so the first card is at index 1, not 0.
    QCOMPARE(sin.row->itemAt(1)->widget(), sin.cards.first());
    const FinancialKpiDonutFilterCardFields &cliente = sin.cards.first()->fields();
    QCOMPARE(cliente.valueLabel, QStringLiteral("Minera Andina SAC"));
    // Both spellings of the company count together, 2 of 5 rows, and the label takes the first
    // spelling.
    QCOMPARE(cliente.sharePercent, 40);
    QCOMPARE(cliente.segments.size(), 4);
    QVERIFY(!cliente.filterActive);
    QCOMPARE(cliente.tint, QColor(0x0E, 0xA5, 0xE9));
    saveSnapshotsInThemes(&sin.widget, QStringLiteral("reportes_identificacion_sin_filtro"), {390, 700, 1280}, 140);

    // Arequipa has 1 of 5 rows, so the card shows 20 although Lima leads with three. With a filter
    // the donut has two segments, the chosen key and the rest.
    Fila con(QStringLiteral("v:arequipa"));
    const FinancialKpiDonutFilterCardFields &ejecutora = con.cards.at(1)->fields();
    QVERIFY(ejecutora.filterActive);
    QCOMPARE(ejecutora.valueLabel, QStringLiteral("Arequipa"));
    QCOMPARE(ejecutora.sharePercent, 20);
    QCOMPARE(ejecutora.segments.size(), 2);
    // Second by rows: the palette's second colour, then the neutral rest.
    QCOMPARE(ejecutora.segments.at(0).color, QColor(0xDC, 0x26, 0x26));
    QCOMPARE(ejecutora.segments.at(1).color, QColor::fromRgba(kNeutral));
    saveSnapshotsInThemes(&con.widget, QStringLiteral("reportes_identificacion_con_filtro"), {390, 700, 1280}, 140);
}

void TstReportesKpiCards::menuAndChoice()
{
    QStringList valores;
    for (int i = 0; i < 15; ++i)
        for (int r = 0; r <= i; ++r)
            valores << QStringLiteral("Unidad %1").arg(i);
    QList<std::optional<QString>> elegidas;
    const reportes_kpi_cards::Categoria c = categoria(valores, std::nullopt, &elegidas);
    // Labels are made without samples here, so the lower-case text of the key shows through, as in
    // "unidad 14".
    const ReportesKpiDonutView view = ReportesKpiCategoria::buildView(
        0xFFFF0000, kNeutral, c.keys, [](const QString &k) { return ReportesKpiCategoria::labelOf(k, {}, {}); },
        {0xFFFF0000, 0xFFDC2626, 0xFFF87171, 0xFFB91C1C}, std::nullopt);
    QWidget host;
    FinancialKpiDonutFilterCard *card =
        reportes_kpi_cards::donutCard(&host, true, c.onSelected, QStringLiteral("Ejecutora"), view, 180, 100);
    QMenu menu;
    card->fields().menuItemsBuilder(&menu, &host);
    const QList<QAction *> acciones = menu.actions();
    QCOMPARE(acciones.size(), 13);
    QCOMPARE(acciones.first()->text(), QStringLiteral("Todos"));
    QCOMPARE(acciones.at(1)->text(), QStringLiteral("unidad 14"));
    QCOMPARE(card->fields().segments.size(), 4);
    QVERIFY(card->fields().compact);
    // Plain text on one line: no mnemonic, a long name cut.
    const QStringList raras{"Pérez & Hijos", "Municipalidad Distrital de San Juan de Lurigancho y Anexos del Valle "
                                             "del Rímac, Oficina de Administración"};
    const reportes_kpi_cards::Categoria c2 = categoria(raras, std::nullopt, &elegidas);
    // The label function captures its own copy of the samples, so it does not depend on the
    // category staying alive.
    const auto muestras = c2.samples;
    const auto etiqueta = [muestras](const QString &k) { return ReportesKpiCategoria::labelOf(k, muestras, {}); };
    const ReportesKpiDonutView view2 =
        ReportesKpiCategoria::buildView(0xFFFF0000, kNeutral, c2.keys, etiqueta, {0xFFFF0000}, std::nullopt);
    FinancialKpiDonutFilterCard *card2 =
        reportes_kpi_cards::donutCard(&host, false, c2.onSelected, QStringLiteral("Cliente"), view2, 220, 116);
    QMenu menu2;
    card2->fields().menuItemsBuilder(&menu2, &host);
    QCOMPARE(menu2.actions().at(1)->text(), QStringLiteral("Pérez && Hijos"));
    QVERIFY(menu2.actions().at(2)->text().endsWith(QStringLiteral("…")));
    // The shortened text is for display: the tooltip keeps the full name, and the data keeps the
    // full key, so choosing the entry still filters by the right category.
    QCOMPARE(menu2.actions().at(2)->toolTip(), raras.at(1));
    QCOMPARE(menu2.actions().at(2)->data().toString(), ReportesKpiCategoria::keyOf(raras.at(1)));

    card->fields().onSelected(acciones.first()->data());
    card->fields().onSelected(acciones.at(1)->data());
    QCOMPARE(elegidas, (QList<std::optional<QString>>{std::nullopt, QStringLiteral("v:unidad 14")}));
}

KORVAN_UI_TEST_MAIN(TstReportesKpiCards)

} // namespace tst_reportes_kpi_cards

#include "tst_reportes_kpi_cards.moc"
