/*
 * Checks how report values become categories and how those categories feed a KPI donut card. A raw
 * value is normalised into a key, keys are counted and ranked by rows, and that ranking drives the
 * slice colours, the centre label with its percentage, and the filter menu. Two helpers flatten a
 * view into short strings, so one row of test data can pin slices, order and counts at once. The
 * last test sends the same key and label rules through a facet engine over records, where the
 * choice in one facet narrows the rows another one counts.
 */
#include "features/modules/reportes/domain/reportes_kpi_categoria.h"

#include <QTest>
#include "test_main.h"

namespace tst_reportes_kpi {

namespace {

// The colours differ from each other and from the accent and neutral, because slices are
// identified by colour alone in the expected text. There are four of them so that a fifth rank has
// to wrap around.
const QList<facets::Argb> kPaleta{0xFF000001, 0xFF000002, 0xFF000003, 0xFF000004};
constexpr facets::Argb kAccent = 0xFF0000AA;
constexpr facets::Argb kNeutral = 0xFF0000BB;

// No samples are passed, so a label here is just the key without its prefix: "v:a" gives "a".
QString etiqueta(const QString &k)
{
    return ReportesKpiCategoria::labelOf(k, {}, QStringLiteral("Sin valor"));
}

// "color:weight" of each slice, "none" when there are none.
QString rebanadas(const ReportesKpiDonutView &v)
{
    // The slices are missing altogether when there are no rows, so they may be dereferenced only
    // after this check.
    if (!v.slices)
        return QStringLiteral("none");
    QStringList out;
    for (const ReportesKpiSlice &s : *v.slices) {
        // A colour outside the palette gives indexOf -1 and prints as "p-1", which matches no
        // expected string and so fails the comparison.
        const QString color = s.color == kAccent    ? QStringLiteral("accent")
                              : s.color == kNeutral ? QStringLiteral("neutral")
                                                    : QStringLiteral("p%1").arg(kPaleta.indexOf(s.color));
        // The text keeps the number's decimals, so the expected strings fix the precision too, as
        // in "2.00" against "33.3333".
        out << color + QLatin1Char(':') + s.pct.toString();
    }
    return out.join(QLatin1Char(' '));
}

// Keeps the order of the counts, so a comparison checks the ranking as well as the numbers.
QString conteos(const ReportesKpiDonutView &v)
{
    QStringList out;
    for (const auto &[k, n] : v.counts)
        out << k + QLatin1Char('=') + QString::number(n);
    return out.join(QLatin1Char(' '));
}

} // namespace

// Qt Test runs each test slot once per row of its matching _data slot. The QString column names in
// the two must agree, since QFETCH and QTEST look the values up by name.
class TstReportesKpi : public QObject
{
    Q_OBJECT
private slots:
    void keyOf_data();
    void keyOf();
    void matches();
    void labelOf_data();
    void labelOf();
    void buildView_data();
    void buildView();
    void menu();
    void identificationStyles();
    void facetOfRecords();
};

void TstReportesKpi::keyOf_data()
{
    QTest::addColumn<QString>("valor"); // "<none>": no value
    QTest::addColumn<QString>("clave");
    QTest::newRow("trimmed, lower-cased") << " Lima " << "v:lima";
    // A missing value and a blank one share the same key, so both fall into one category.
    QTest::newRow("no value") << "<none>" << "__sin__";
    QTest::newRow("blanks only") << "   " << "__sin__";
    // Lower-casing has to handle letters beyond ASCII, or the same place written in capitals would
    // become a second category.
    QTest::newRow("accented capitals") << "ÁNCASH" << "v:áncash";
}

void TstReportesKpi::keyOf()
{
    QFETCH(QString, valor);
    const std::optional<QString> v = valor == QLatin1String("<none>") ? std::nullopt : std::optional<QString>(valor);
    QTEST(ReportesKpiCategoria::keyOf(v), "clave");
}

void TstReportesKpi::matches()
{
    // Without a chosen key there is no filter, so a row passes whether or not it has a value.
    QVERIFY(ReportesKpiCategoria::matches(QStringLiteral("x"), std::nullopt));
    QVERIFY(ReportesKpiCategoria::matches(std::nullopt, std::nullopt));
    // The value is normalised before it is compared, and the whole key must be equal: "Lima Norte"
    // does not match by its beginning.
    QVERIFY(ReportesKpiCategoria::matches(QStringLiteral("LIMA "), QStringLiteral("v:lima")));
    QVERIFY(!ReportesKpiCategoria::matches(QStringLiteral("Lima Norte"), QStringLiteral("v:lima")));
    QVERIFY(ReportesKpiCategoria::matches(std::nullopt, QStringLiteral("__sin__")));
    QVERIFY(!ReportesKpiCategoria::matches(QStringLiteral("x"), QStringLiteral("__sin__")));
}

void TstReportesKpi::labelOf_data()
{
    QTest::addColumn<QString>("clave");
    QTest::addColumn<QStringList>("muestras");
    QTest::addColumn<QString>("etiqueta");
    // "ACME SAC" has the key "v:acme sac" and is passed over. " Acme " is the first sample with
    // the key "v:acme", so its spelling wins, trimmed but with its capitals.
    QTest::newRow("first matching sample, as written") << "v:acme" << QStringList{"ACME SAC", " Acme ", "ACME"} << "Acme";
    QTest::newRow("no samples") << "v:acme" << QStringList() << "acme";
    QTest::newRow("empty key, whatever the samples") << "__sin__" << QStringList{"", "x"} << "Sin valor";
    // Nothing follows the prefix, so the key itself is shown instead of an empty label.
    QTest::newRow("bare prefix") << "v:" << QStringList() << "v:";
    QTest::newRow("a key without prefix") << "otro" << QStringList{"otro"} << "otro";
}

void TstReportesKpi::labelOf()
{
    QFETCH(QString, clave);
    QFETCH(QStringList, muestras);
    // The list starts with a missing value, so the search for a matching sample must cope with
    // one.
    QList<std::optional<QString>> samples{std::nullopt};
    for (const QString &m : muestras)
        samples << m;
    QTEST(ReportesKpiCategoria::labelOf(clave, samples, QStringLiteral("Sin valor")), "etiqueta");
}

void TstReportesKpi::buildView_data()
{
    QTest::addColumn<QStringList>("claves");
    QTest::addColumn<QString>("elegida"); // empty: none
    QTest::addColumn<QString>("slices");
    QTest::addColumn<QString>("centro");
    QTest::addColumn<int>("pct");
    QTest::addColumn<QString>("counts");
    const QStringList abas{"v:a", "v:b", "v:a", "__sin__"};
    // Without a selection the slice weights are row counts, not percentages. "v:b" and the empty
    // key have one row each and keep the order in which they appeared; the leader has 2 of 4 rows,
    // hence 50.
    QTest::newRow("ties by first appearance") << abas << QString() << "p0:2.00 p1:1.00 p2:1.00" << "a" << 50
                                              << "v:a=2 v:b=1 __sin__=1";
    // "v:b" ranks second, so it keeps colour p1 when selected. The weights are now percentages, 1
    // of 4 rows against the rest, while the counts still cover the unfiltered rows.
    QTest::newRow("selected key: its rank colour") << abas << "v:b" << "p1:25.00 neutral:75.00" << "b" << 25
                                                   << "v:a=2 v:b=1 __sin__=1";
    QTest::newRow("selected key absent: the accent") << abas << "v:z" << "accent:0.00 neutral:100.00" << "z" << 0
                                                     << "v:a=2 v:b=1 __sin__=1";
    // Slices keep four decimals, whereas the centre shows a whole number: 33.3333 becomes 33.
    QTest::newRow("one of three") << QStringList{"v:a", "v:b", "v:c"} << "v:c" << "p2:33.3333 neutral:66.6667" << "c"
                                  << 33 << "v:a=1 v:b=1 v:c=1";
    QTest::newRow("two of three, half away") << QStringList{"v:a", "v:b", "v:a"} << QString() << "p0:2.00 p1:1.00" << "a"
                                             << 67 << "v:a=2 v:b=1";
    // 1 of 8 is 12.5, and rounding half to even would give 12 instead of 13. The selected key
    // appears first but has fewer rows, so its colour is that of second place.
    QTest::newRow("one of eight is 12.5, shown 13")
        << QStringList{"v:a", "v:b", "v:b", "v:b", "v:b", "v:b", "v:b", "v:b"} << "v:a" << "p1:12.50 neutral:87.50"
        << "a" << 13 << "v:b=7 v:a=1";
    // "v:d" gets no slice and no neutral rest stands in for it, yet it is still counted. The
    // centre shows 2 of 6 rows, 33.
    QTest::newRow("five keys: four slices, no rest")
        << QStringList{"v:a", "v:b", "v:c", "v:d", "v:e", "v:e"} << QString() << "p0:2.00 p1:1.00 p2:1.00 p3:1.00" << "e" << 33
        << "v:e=2 v:a=1 v:b=1 v:c=1 v:d=1";
    // The fifth key has rank index 4, and 4 modulo 4 colours gives p0 again.
    QTest::newRow("a fifth-ranked key selected wraps the palette")
        << QStringList{"v:a", "v:b", "v:c", "v:d", "v:e"} << "v:e" << "p0:20.00 neutral:80.00" << "e" << 20
        << "v:a=1 v:b=1 v:c=1 v:d=1 v:e=1";
    QTest::newRow("no rows, a key selected") << QStringList() << "v:a" << "none" << "—" << 0 << "";
    QTest::newRow("no rows") << QStringList() << QString() << "none" << "—" << 0 << "";
}

void TstReportesKpi::buildView()
{
    QFETCH(QStringList, claves);
    QFETCH(QString, elegida);
    const std::optional<QString> sel = elegida.isEmpty() ? std::nullopt : std::optional<QString>(elegida);
    const ReportesKpiDonutView v = ReportesKpiCategoria::buildView(kAccent, kNeutral, claves, etiqueta, kPaleta, sel);
    QTEST(rebanadas(v), "slices");
    QTEST(v.centerLabel, "centro");
    QTEST(v.centerPct, "pct");
    QTEST(conteos(v), "counts");
    QCOMPARE(v.hasSelection, sel.has_value());
    QCOMPARE(v.accent, kAccent);
    // No row has this key, so the view must be able to label keys beyond the ones it counted.
    QCOMPARE(v.labelFor(QStringLiteral("v:q")), QStringLiteral("q"));
}

void TstReportesKpi::menu()
{
    QStringList claves;
    for (int i = 0; i < 15; ++i)
        for (int r = 0; r <= i; ++r)
            claves << QStringLiteral("v:k%1").arg(i);
    const ReportesKpiDonutView v = ReportesKpiCategoria::buildView(kAccent, kNeutral, claves, etiqueta, kPaleta, std::nullopt);
    QCOMPARE(v.slices->size(), 4);
    QCOMPARE(v.counts.size(), 15);
    const QList<facets::MenuEntry> &m = v.card.menu;
    QCOMPARE(m.size(), 13);
    QCOMPARE(m.first().label, QStringLiteral("Todos"));
    QCOMPARE(m.first().value.toString(), ReportesKpiCategoria::kTodos);
    // Most rows first; the three smallest keys are left out of the menu only.
    QCOMPARE(m.at(1).label, QStringLiteral("k14"));
    QCOMPARE(m.at(1).value.toString(), QStringLiteral("v:k14"));
    QCOMPARE(m.last().label, QStringLiteral("k3"));
    QCOMPARE(v.centerPct, 13); // 15 of 120
}

void TstReportesKpi::identificationStyles()
{
    const ReportesIdentificacionEstilo e = ReportesKpiCategoria::estilo(ReportesIdentificacion::especifica);
    QCOMPARE(e.titulo, QStringLiteral("Específica"));
    QCOMPARE(e.vacio, QStringLiteral("Sin específica"));
    QCOMPARE(e.accent, facets::Argb(0xFF06B6D4));
    // The extra parentheses stop the macro from taking the commas inside the braces as argument
    // separators.
    QCOMPARE(e.palette, (QList<facets::Argb>{0xFF06B6D4, 0xFF0891B2, 0xFF22D3EE, 0xFF0E7490}));
    QCOMPARE(ReportesKpiCategoria::estilo(ReportesIdentificacion::ejecutora).accent, facets::Argb(0xFFFF0000));
    QCOMPARE(ReportesKpiCategoria::estilo(ReportesIdentificacion::grupo).vacio, QStringLiteral("Sin grupo"));
}

// The same rules over records, for a screen's engine with several facets.
void TstReportesKpi::facetOfRecords()
{
    struct Fila
    {
        std::optional<QString> cliente;
        std::optional<QString> unidad;
    };
    const QList<Fila> filas{{QStringLiteral(" Acme "), QStringLiteral("Norte")},
                            {QStringLiteral("ACME"), QStringLiteral("Sur")},
                            {std::nullopt, QStringLiteral("Norte")}};
    const auto cliente = ReportesKpiCategoria::facet<Fila>(
        QStringLiteral("cliente"), QStringLiteral("Cliente"), kPaleta, [](const Fila &f) { return f.cliente; },
        QStringLiteral("Sin cliente"));
    const auto unidad = ReportesKpiCategoria::facet<Fila>(
        QStringLiteral("ejecutora"), QStringLiteral("Ejecutora"), kPaleta, [](const Fila &f) { return f.unidad; },
        QStringLiteral("Sin ejecutora"));
    facets::FacetEngine<Fila> engine(facets::pointersOf(filas), kNeutral);
    // The returned index is what later asks the engine for this facet's card.
    const int c = engine.add(cliente, std::optional<QString>(QStringLiteral("v:acme")));
    const int u = engine.add(unidad, std::optional<QString>());
    QCOMPARE(engine.slice().size(), 2);
    const facets::FacetCard clientes = engine.card(c);
    QCOMPARE(clientes.leader->label, QStringLiteral("Acme"));
    // A facet's own choice does not narrow its own card: Acme has 2 of the 3 rows, 67. Counting
    // only the chosen rows would give 100.
    QCOMPARE(clientes.leader->share, 67);
    const facets::FacetCard unidades = engine.card(u);
    // The other facet does see the client filter. The two Acme rows leave Norte and Sur with one
    // each, so the leader has 50.
    QCOMPARE(unidades.n, 2);
    QCOMPARE(unidades.leader->share, 50);
    QCOMPARE(engine.card(c).menu.at(2).label, QStringLiteral("Sin cliente"));
}

KORVAN_TEST_MAIN(TstReportesKpi)

} // namespace tst_reportes_kpi

#include "tst_reportes_kpi.moc"
