/*
 * Checks the figures of the expenses view, from raw expenses up to totals, donut cards,
 * destination slices, the fiscal block, merged months and notes. Small builders make a raw cache
 * out of literal expenses; construirVistaGastos() turns that cache and two filters into a
 * GastosData, and the donut and destination functions take that result together with the same
 * cache. Results are flattened into short strings such as "Operativos=380:Combustible,Peajes", so
 * one comparison covers labels, amounts and order. In the data-driven tests a _data slot fills the
 * rows and its namesake runs once per row. No state passes from one test to the next.
 */
#include "features/modules/resultados/domain/egresos_vista.h"

#include <QTest>
#include "test_main.h"

namespace tst_egresos_vista {

namespace {

// Amounts are parsed from text, so values such as 62.5 or 0.005 enter without passing through a
// double. A text that does not parse fails at value() and does not reach a comparison.
Decimal d(const char *texto)
{
    return Decimal::fromString(QString::fromLatin1(texto)).value();
}

// "tipo|ambito|generica|especifica|monto|pagado" with the unit and service optional.
GastoPendiente gasto(qint64 id, const char *tipo, const char *ambito, const char *generica, const char *especifica,
                     const char *monto, const char *pagado = "0")
{
    GastoPendiente g;
    g.idGasto = id;
    // The labels carry accents ("Diésel", "Peaje Ancón"), so they are decoded as UTF-8. Latin-1,
    // enough for the digits in d(), would garble them and the accent-sensitive searches would
    // miss.
    g.tipoGasto = QString::fromUtf8(tipo);
    g.economicoAmbito = QString::fromUtf8(ambito);
    g.economicoGenerica = QString::fromUtf8(generica);
    g.economicoEspecifica = QString::fromUtf8(especifica);
    g.montoTotal = d(monto);
    g.pagado = d(pagado);
    return g;
}

// Both lists get the same expenses, as if the scope left nothing out; alcance sets a flag and
// filters nothing here. A test that needs the lists to differ edits the returned cache. periodo
// and mesUnico name one month in two forms, so they have to change together.
GastosRawCache cache(QList<GastoPendiente> gastos, bool alcance = false)
{
    GastosRawCache r;
    r.gastos = gastos;
    r.gastosEnAlcance = gastos;
    r.periodo = QStringLiteral("202505");
    r.mesUnico = QStringLiteral("2025-05");
    r.alcanceEjecutora = alcance;
    return r;
}

// A period of every kind: operating, eventual, administrative, an employer
// charge, an expense with nothing in it and one only paid.
QList<GastoPendiente> periodoMixto()
{
    // Without expenses 6 and 7 the committed sum is 300 + 50 + 120 + 200 + 30 = 700 and the paid
    // sum is 100 + 50 + 200 + 25 = 375. Many expected figures below are parts of these two, so
    // changing one amount shifts totals, percentages and order in several tables.
    return {
        gasto(1, "recurrente", "operativo", "Combustible", "Diésel", "300", "100"),
        gasto(2, "recurrente", "operativo", "Peajes", "Peaje Ancón", "50", "50"),
        gasto(3, "eventual", "operativo", "Reparaciones", "Llantas", "120", "0"),
        gasto(4, "recurrente", "administrativo", "Oficina", "Alquiler", "200", "200"),
        gasto(5, "", "operativo", "Peajes", "Peaje Pasamayo", "30", "0"),
        gasto(6, "recurrente", "operativo", "Cargas sociales", "ESSALUD", "90", "90"),
        gasto(7, "recurrente", "operativo", "Vacío", "Nada", "0", "0"),
        gasto(8, "eventual", "administrativo", "Oficina", "Útiles", "0", "25"),
    };
}

QStringList claves(const QList<AmbitoEgresoTotales> &ambitos)
{
    QStringList out;
    for (const AmbitoEgresoTotales &a : ambitos) {
        QStringList g;
        for (const GenericaEgresoTotales &x : a.genericas)
            g << x.generica;
        // toString(0) prints no decimals, so cents do not show in these strings. The generics keep
        // the order they came in, which makes the order part of the comparison: Combustible 300,
        // Reparaciones 120, Peajes 80.
        out << etiquetaAmbitoEgreso(a.clave) + QLatin1Char('=') + a.total.toString(0) + QLatin1Char(':')
                   + g.join(QLatin1Char(','));
    }
    return out;
}

QStringList menu(const facets::FacetCard &c)
{
    QStringList out;
    // An entry becomes its label, its filter value and a star when it is checked, so "Eventual=2*"
    // means that the eventual filter is on. The numbers are the enum values, so renumbering a
    // filter enum breaks these strings.
    for (const facets::MenuEntry &e : c.menu)
        out << e.label + QLatin1Char('=') + e.value.toString() + (e.checked ? QStringLiteral("*") : QString());
    return out;
}

} // namespace

// The class with Q_OBJECT lives in a source file, so the generated .moc has to be included after
// it, at the end; without that its meta-object would not link.
class TstEgresosVista : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test pairs a slot with its _data partner by name alone, so the two have to be renamed
    // together. A slot without a partner runs once.
    void vista_data();
    void vista();
    void eventualesSoloConAlcance();
    void busqueda_data();
    void busqueda();
    void donuts_data();
    void donuts();
    void administracionSoloEnSuVista();
    void destino_data();
    void destino();
    void rubros_data();
    void rubros();
    void fiscalVacio_data();
    void fiscalVacio();
    void formatValue_data();
    void formatValue();
    void fusionDeMeses();
    void notaIncompletos();
};

void TstEgresosVista::vista_data()
{
    // The filter enums travel through the table as int and are cast back in vista().
    QTest::addColumn<int>("tipo");
    QTest::addColumn<int>("ambito");
    QTest::addColumn<QString>("comprometido");
    QTest::addColumn<QString>("pagado");
    QTest::addColumn<QStringList>("ambitos");

    // The employer charge (ESSALUD) and the empty expense never count; the
    // only paid one counts as paid. Without a unit scope eventual expenses
    // sit among the operating ones.
    QTest::newRow("todo") << int(FiltroTipoGasto::todo) << int(FiltroAmbitoEgreso::todo) << "700" << "375"
                          << QStringList{"Operativos=500:Combustible,Reparaciones,Peajes", "Administrativos=200:Oficina"};
    // An empty type counts as recurring.
    QTest::newRow("recurrente") << int(FiltroTipoGasto::recurrente) << int(FiltroAmbitoEgreso::todo) << "580" << "350"
                                << QStringList{"Operativos=380:Combustible,Peajes", "Administrativos=200:Oficina"};
    // Expense 3 brings the 120 committed and expense 8 the 25 paid. Oficina stays listed at 0
    // because a generic with something paid does not count as empty.
    QTest::newRow("eventual") << int(FiltroTipoGasto::eventual) << int(FiltroAmbitoEgreso::todo) << "120" << "25"
                              << QStringList{"Operativos=120:Reparaciones", "Administrativos=0:Oficina"};
    // The scope filter narrows the totals; the scope list stays whole for the later step.
    QTest::newRow("administrativo") << int(FiltroTipoGasto::todo) << int(FiltroAmbitoEgreso::administrativo) << "200"
                                    << "225"
                                    << QStringList{"Operativos=500:Combustible,Reparaciones,Peajes",
                                                   "Administrativos=200:Oficina"};
    // Expense 3 alone passes both filters, with 120 committed and nothing paid. The 25 paid in
    // expense 8 drops out of the total, although its scope is still listed.
    QTest::newRow("operativo y eventual") << int(FiltroTipoGasto::eventual) << int(FiltroAmbitoEgreso::operativo)
                                          << "120" << "0"
                                          << QStringList{"Operativos=120:Reparaciones", "Administrativos=0:Oficina"};
}

// The labour check at the end rests on expense 6, which is recurring and operating: an eventual or
// an administrative filter leaves it out, and the labour charges are then not above zero.
void TstEgresosVista::vista()
{
    QFETCH(int, tipo);
    QFETCH(int, ambito);
    QFETCH(QString, comprometido);
    QFETCH(QString, pagado);
    QFETCH(QStringList, ambitos);
    const GastosData v = construirVistaGastos(cache(periodoMixto()), FiltroTipoGasto(tipo), FiltroAmbitoEgreso(ambito), {});
    // The expected text is parsed and printed again, so both sides have the same format and "700"
    // does not fail over trailing decimals.
    QCOMPARE(v.comprometido.toString(), Decimal::fromString(comprometido)->toString());
    QCOMPARE(v.pagado.toString(), Decimal::fromString(pagado)->toString());
    // No purchase vouchers in any load: accrued is zero.
    QCOMPARE(v.devengado, Decimal());
    QCOMPARE(claves(v.ambitos), ambitos);
    // The employer charge feeds the labour groups instead.
    QCOMPARE(v.cargasLaborales > Decimal(), FiltroTipoGasto(tipo) != FiltroTipoGasto::eventual
                                                && FiltroAmbitoEgreso(ambito) != FiltroAmbitoEgreso::administrativo);
}

// The same expenses with the unit scope on. Expense 3 leaves Operativos, which falls from 500 to
// 380, and forms a scope of its own. Expense 8 is eventual too but stays administrative: Oficina
// does not appear under Eventuales.
void TstEgresosVista::eventualesSoloConAlcance()
{
    const GastosData v = construirVistaGastos(cache(periodoMixto(), true), FiltroTipoGasto::todo,
                                              FiltroAmbitoEgreso::todo, {});
    QCOMPARE(claves(v.ambitos), (QStringList{"Operativos=380:Combustible,Peajes", "Eventuales=120:Reparaciones",
                                             "Administrativos=200:Oficina"}));
    // The scope filter on operating keeps the eventual scope; administrative keeps only its own.
    QCOMPARE(claves(filtrarGastosPorAmbitoLista(v.ambitos, FiltroAmbitoEgreso::operativo)),
             (QStringList{"Operativos=380:Combustible,Peajes", "Eventuales=120:Reparaciones"}));
    QCOMPARE(claves(filtrarGastosPorAmbitoLista(v.ambitos, FiltroAmbitoEgreso::administrativo)),
             QStringList{"Administrativos=200:Oficina"});
    // Every month: the paid total runs over all expenses when none is in scope.
    GastosRawCache todos = cache(periodoMixto(), false);
    // cache() copied the full list here, so it has to be emptied for the total to fall back on
    // gastos. Expense 1 is then removed from gastos, which leaves 375 - 100 = 275 paid; 375 would
    // mean that the old copy was still in use.
    todos.gastosEnAlcance.clear();
    todos.gastos.removeAt(0);
    QCOMPARE(construirVistaGastos(todos, FiltroTipoGasto::todo, FiltroAmbitoEgreso::todo, {}).pagado, d("275"));
}

void TstEgresosVista::busqueda_data()
{
    QTest::addColumn<QString>("texto");
    QTest::addColumn<QStringList>("ambitos");
    QTest::addColumn<QStringList>("lineas"); // the lines left under "Peajes"

    QTest::newRow("vacía") << "" << QStringList{"Operativos=380:Combustible,Peajes", "Eventuales=120:Reparaciones",
                                                 "Administrativos=200:Oficina"}
                           << QStringList{"Peaje Ancón", "Peaje Pasamayo"};
    QTest::newRow("solo blancos") << "   " << QStringList{"Operativos=380:Combustible,Peajes", "Eventuales=120:Reparaciones",
                                                           "Administrativos=200:Oficina"}
                                  << QStringList{"Peaje Ancón", "Peaje Pasamayo"};
    // Through the scope's description.
    QTest::newRow("soporte") << "soporte" << QStringList{"Administrativos=200:Oficina"} << QStringList{};
    // The text is trimmed and its case ignored. It matches the label of the scope itself, so
    // everything under that scope stays.
    QTest::newRow("etiqueta con blancos y mayúsculas") << "  Eventuales " << QStringList{"Eventuales=120:Reparaciones"}
                                                       << QStringList{};
    // A generic label keeps the group whole.
    QTest::newRow("peaje") << "peaje" << QStringList{"Operativos=80:Peajes"} << QStringList{"Peaje Ancón", "Peaje Pasamayo"};
    // A line keeps its generic's own amounts; the scope totals what is left.
    QTest::newRow("ancón") << "ANCÓN" << QStringList{"Operativos=80:Peajes"} << QStringList{"Peaje Ancón"};
    // Accents are kept: "ancon" is not "ancón".
    QTest::newRow("sin acento") << "ancon" << QStringList{} << QStringList{};
    QTest::newRow("nada") << "zzz" << QStringList{} << QStringList{};
}

void TstEgresosVista::busqueda()
{
    QFETCH(QString, texto);
    QFETCH(QStringList, ambitos);
    QFETCH(QStringList, lineas);
    const GastosData v = construirVistaGastos(cache(periodoMixto(), true), FiltroTipoGasto::todo,
                                              FiltroAmbitoEgreso::todo, {});
    EgresosBusqueda b;
    // preparar() has to run before filtrar(), which receives nothing but the text and searches the
    // scopes handed over here.
    b.preparar(v.ambitos);
    const QList<AmbitoEgresoTotales> out = b.filtrar(texto);
    QCOMPARE(claves(out), ambitos);
    QStringList vistas;
    // Lines are gathered under Peajes alone, so a search that finds another scope leaves this list
    // empty.
    for (const AmbitoEgresoTotales &a : out)
        for (const GenericaEgresoTotales &g : a.genericas)
            if (g.generica == QStringLiteral("Peajes")) {
                // 80 is 50 + 30. It holds in the "ancón" row too, where the line of 50 is the one
                // left: the search hides lines without recomputing their generic.
                QCOMPARE(g.comprometido, d("80"));
                for (const EspecificaEgresoTotales &e : g.especificas)
                    vistas << e.especifica;
            }
    QCOMPARE(vistas, lineas);
}

void TstEgresosVista::donuts_data()
{
    // One row describes both cards: the label and the percentage in the centre, then the menu. The
    // filters apply crosswise, so the type figures depend on the scope filter and the scope
    // figures on the type filter.
    QTest::addColumn<QList<GastoPendiente>>("gastos");
    QTest::addColumn<int>("tipo");
    QTest::addColumn<int>("ambito");
    QTest::addColumn<QString>("tipoCentro");
    QTest::addColumn<int>("tipoPct");
    QTest::addColumn<QStringList>("tipoMenu");
    QTest::addColumn<QString>("ambitoCentro");
    QTest::addColumn<int>("ambitoPct");
    QTest::addColumn<QStringList>("ambitoMenu");

    const QList<GastoPendiente> mixto = periodoMixto();
    // R = 580, E = 120 (the paid-only one weighs 0): Recurrente 83 %; O = 500, A = 200.
    QTest::newRow("todo, R ≥ E") << mixto << int(FiltroTipoGasto::todo) << int(FiltroAmbitoEgreso::todo) << "Recurrente"
                                 << 83 << QStringList{"Todos=0*", "Recurrente=1", "Eventual=2"} << "Producción" << 71
                                 << QStringList{"Todos=0*", "Producción=1", "Administración=2"};
    // The larger part takes the centre. The eventual expense is also the administrative one, so
    // both cards weigh 62.5 against 37.5.
    const QList<GastoPendiente> eventuales{gasto(1, "eventual", "administrativo", "A", "a", "62.5"),
                                           gasto(2, "recurrente", "operativo", "B", "b", "37.5")};
    // Halves away from zero: 62.5 %.
    QTest::newRow("todo, R < E") << eventuales << int(FiltroTipoGasto::todo) << int(FiltroAmbitoEgreso::todo)
                                 << "Eventual" << 63 << QStringList{"Todos=0*", "Recurrente=1", "Eventual=2"}
                                 << "Administración" << 63 << QStringList{"Todos=0*", "Producción=1", "Administración=2"};
    // On equal parts the first of the pair leads, Recurrente and Producción, whatever the order of
    // the expenses: the eventual one comes first in this list.
    const QList<GastoPendiente> empate{gasto(1, "eventual", "administrativo", "A", "a", "50"),
                                       gasto(2, "recurrente", "operativo", "B", "b", "50")};
    QTest::newRow("empate") << empate << int(FiltroTipoGasto::todo) << int(FiltroAmbitoEgreso::todo) << "Recurrente"
                            << 50 << QStringList{"Todos=0*", "Recurrente=1", "Eventual=2"} << "Producción" << 50
                            << QStringList{"Todos=0*", "Producción=1", "Administración=2"};
    // Each card's own filter never narrows its own figures; the other's does.
    QTest::newRow("filtro eventual") << mixto << int(FiltroTipoGasto::eventual) << int(FiltroAmbitoEgreso::todo)
                                     << "Eventual" << 17 << QStringList{"Todos=0", "Recurrente=1", "Eventual=2*"}
                                     << "Producción" << 100 << QStringList{"Todos=0*", "Producción=1", "Administración=2"};
    // The scope card counts recurring expenses alone: 380 of 580 is 65.5, shown as 66. The type
    // card ignores its own filter and stays at 580 of 700.
    QTest::newRow("filtro recurrente") << mixto << int(FiltroTipoGasto::recurrente) << int(FiltroAmbitoEgreso::todo)
                                       << "Recurrente" << 83 << QStringList{"Todos=0", "Recurrente=1*", "Eventual=2"}
                                       << "Producción" << 66 << QStringList{"Todos=0*", "Producción=1", "Administración=2"};
    // The type card sees administrative expenses alone, 200 recurring against 0 eventual, hence
    // 100. The scope card still measures against the whole: 200 of 700 is 28.57, shown as 29.
    QTest::newRow("filtro administrativo") << mixto << int(FiltroTipoGasto::todo)
                                           << int(FiltroAmbitoEgreso::administrativo) << "Recurrente" << 100
                                           << QStringList{"Todos=0*", "Recurrente=1", "Eventual=2"} << "Administración"
                                           << 29 << QStringList{"Todos=0", "Producción=1", "Administración=2*"};
    // Among operating expenses 380 are recurring and 120 eventual, so the type card gives 380 of
    // 500, or 76. The scope card keeps 500 of 700.
    QTest::newRow("filtro operativo") << mixto << int(FiltroTipoGasto::todo) << int(FiltroAmbitoEgreso::operativo)
                                      << "Recurrente" << 76 << QStringList{"Todos=0*", "Recurrente=1", "Eventual=2"}
                                      << "Producción" << 71 << QStringList{"Todos=0", "Producción=1*", "Administración=2"};
    QTest::newRow("sin gastos") << QList<GastoPendiente>{} << int(FiltroTipoGasto::todo) << int(FiltroAmbitoEgreso::todo)
                                << "—" << 0 << QStringList{"Todos=0*"} << "—" << 0 << QStringList{"Todos=0*"};
    // Only paid amounts: shown, but the whole is zero.
    QTest::newRow("total cero") << QList<GastoPendiente>{gasto(1, "eventual", "operativo", "A", "a", "0", "5")}
                                << int(FiltroTipoGasto::eventual) << int(FiltroAmbitoEgreso::todo) << "—" << 0
                                << QStringList{"Todos=0", "Eventual=2*"} << "—" << 0 << QStringList{"Todos=0*", "Producción=1"};
}

void TstEgresosVista::donuts()
{
    QFETCH(QList<GastoPendiente>, gastos);
    QFETCH(int, tipo);
    QFETCH(int, ambito);
    const GastosRawCache raw = cache(gastos);
    // The filters used here have to be the ones passed to egresosKpiDonuts() below, so that the
    // cards describe the view they belong to.
    const GastosData data = construirVistaGastos(raw, FiltroTipoGasto(tipo), FiltroAmbitoEgreso(ambito), {});
    const EgresosKpiColores c = EgresosKpiColores::para(false, 0xFF999999);
    const EgresosKpiDonuts k = egresosKpiDonuts(raw, data, FiltroTipoGasto(tipo), FiltroAmbitoEgreso(ambito), {}, c);
    // A leader exists even for an empty period, where its label is the dash. Checking it first
    // stops the test before the dereferences below.
    QVERIFY(k.tipo.leader && k.ambito.leader);
    QTEST(k.tipo.leader->label, "tipoCentro");
    QTEST(k.tipo.leader->share, "tipoPct");
    QTEST(menu(k.tipo), "tipoMenu");
    QTEST(k.ambito.leader->label, "ambitoCentro");
    QTEST(k.ambito.leader->share, "ambitoPct");
    QTEST(menu(k.ambito), "ambitoMenu");
    QCOMPARE(k.tipo.filterActive, FiltroTipoGasto(tipo) != FiltroTipoGasto::todo);
    // The accent follows what the centre names; a whole of zero draws nothing.
    if (k.tipo.leader->label == QStringLiteral("—")) {
        // With a whole of zero, segments holds no value at all, as opposed to an empty list, and
        // the tint falls back to the colour of paid amounts.
        QVERIFY(!k.tipo.segments);
        QCOMPARE(k.tipo.tint, c.pagado);
    } else {
        QCOMPARE(k.tipo.tint, k.tipo.leader->label == QStringLiteral("Eventual") ? c.devengado : c.pagado);
        QVERIFY(k.tipo.segments);
        // With a type filter on, the ring has to end in the grey segment, while the centre keeps
        // the accent of the filtered type, such as eventual with its 17 %.
        if (FiltroTipoGasto(tipo) != FiltroTipoGasto::todo)
            QCOMPARE(k.tipo.segments->last().color, c.gris);
    }
    if (k.ambito.leader->label != QStringLiteral("—"))
        QCOMPARE(k.ambito.tint, k.ambito.leader->label == QStringLiteral("Administración") ? c.administracion
                                                                                         : c.comprometido);
}

void TstEgresosVista::administracionSoloEnSuVista()
{
    GastosRawCache raw = cache(periodoMixto());
    // The expenses include administrative ones throughout, so what hides the option is a unit set
    // without alcanceEjecutora. In donuts() no unit is set and the option shows although the flag
    // is off.
    raw.idEjecutora = 3;
    const EgresosKpiColores c = EgresosKpiColores::para(true, 0xFF999999);
    GastosData data = construirVistaGastos(raw, FiltroTipoGasto::todo, FiltroAmbitoEgreso::todo, {});
    QCOMPARE(menu(egresosKpiDonuts(raw, data, FiltroTipoGasto::todo, FiltroAmbitoEgreso::todo, {}, c).ambito),
             (QStringList{"Todos=0*", "Producción=1"}));
    raw.alcanceEjecutora = true;
    // GastosData is computed once from the cache and does not follow it, so it has to be built
    // again after the flag changes.
    data = construirVistaGastos(raw, FiltroTipoGasto::todo, FiltroAmbitoEgreso::todo, {});
    QCOMPARE(menu(egresosKpiDonuts(raw, data, FiltroTipoGasto::todo, FiltroAmbitoEgreso::todo, {}, c).ambito),
             (QStringList{"Todos=0*", "Producción=1", "Administración=2"}));
}

// A share is rounded on its own against the sum of the slices. For the company that sum is 1220,
// so 380 gives 31.1, shown as 31. Rounded shares need not add up to 100: these rows give 99. An
// income tax of -120 counts by its size, 120.
void TstEgresosVista::destino_data()
{
    QTest::addColumn<QString>("igv");
    QTest::addColumn<QString>("renta");
    QTest::addColumn<bool>("impuestos");
    QTest::addColumn<QStringList>("slices");
    QTest::addColumn<QString>("lider");
    QTest::addColumn<int>("share");

    // Scopes 380 / 120 / 200, labour 90.
    QTest::newRow("empresa") << "310" << "-120" << true
                             << QStringList{"Operativos=380=31", "Eventuales=120=10", "Administrativos=200=16",
                                            "IGV=310=25", "Renta=120=10", "Cargas laborales=90=7"}
                             << "Operativos" << 31;
    // One unit: no IGV and no income tax.
    QTest::newRow("unidad") << "310" << "-120" << false
                            << QStringList{"Operativos=380=48", "Eventuales=120=15", "Administrativos=200=25",
                                           "Cargas laborales=90=11"}
                            << "Operativos" << 48;
    // Ties go to the earlier slice; 0.005 is not present.
    QTest::newRow("empate con IGV") << "380" << "0.005" << true
                                    << QStringList{"Operativos=380=32", "Eventuales=120=10", "Administrativos=200=17",
                                                   "IGV=380=32", "Cargas laborales=90=8"}
                                    << "Operativos" << 32;
}

void TstEgresosVista::destino()
{
    QFETCH(QString, igv);
    QFETCH(QString, renta);
    QFETCH(bool, impuestos);
    // The scope flag is on so that Eventuales forms a slice of its own.
    GastosRawCache raw = cache(periodoMixto(), true);
    raw.igvPorPagar = *Decimal::fromString(igv);
    raw.impuestoRenta = *Decimal::fromString(renta);
    // egresosDestino() receives the scopes and the cache but not v.cargasLaborales, so the labour
    // amount has to be set on the cache.
    raw.cargasLaborales = d("90");
    const GastosData v = construirVistaGastos(raw, FiltroTipoGasto::todo, FiltroAmbitoEgreso::todo, {});
    const EgresosDestino dest = egresosDestino(v.ambitos, raw, impuestos);
    QStringList slices;
    // shares runs parallel to slices: shares[i] is the percentage of slices[i].
    for (qsizetype i = 0; i < dest.slices.size(); ++i)
        slices << dest.slices[i].label + QLatin1Char('=') + dest.slices[i].monto.toString(0) + QLatin1Char('=')
                      + QString::number(dest.shares[i]);
    QTEST(slices, "slices");
    QVERIFY(dest.lider);
    QTEST(dest.lider->label, "lider");
    QTEST(dest.liderShare, "share");
    QCOMPARE(dest.segmentos.size(), dest.slices.size());
    QVERIFY(!dest.vacio());
}

// The eight largest items stay in top; the others become a count and a sum. With amounts 1 to 9
// the smallest is left over, so omitted is 1 and resto is 1.
void TstEgresosVista::rubros_data()
{
    QTest::addColumn<int>("candidatos");
    QTest::addColumn<int>("top");
    QTest::addColumn<int>("omitted");
    QTest::addColumn<QString>("resto");
    QTest::addColumn<QString>("texto");

    QTest::newRow("once") << 11 << 8 << 3 << "6" << "3 rubros más"; // the last three: 3 + 2 + 1
    QTest::newRow("nueve") << 9 << 8 << 1 << "1" << "1 rubro más";
    QTest::newRow("ocho") << 8 << 8 << 0 << "0" << QString();
}

void TstEgresosVista::rubros()
{
    QFETCH(int, candidatos);
    // The scope totals stay at zero, so the ranking has to work from the amounts of the generics.
    AmbitoEgresoTotales op{EgresoAmbitoClave::operativo, {}, {}};
    AmbitoEgresoTotales ad{EgresoAmbitoClave::administrativo, {}, {}};
    for (int i = 1; i <= candidatos; ++i) {
        // A concept in two scopes gives one item per scope.
        GenericaEgresoTotales g{QStringLiteral("Rubro"), Decimal::fromInteger(i), {}, {}, {}};
        (i % 2 ? op : ad).genericas.append(g);
    }
    // Half a cent must enter neither top nor omitted. In the row with eight candidates it would
    // otherwise be a ninth item and omitted would be 1.
    op.genericas.append({QStringLiteral("Cero"), d("0.005"), {}, {}, {}});
    GastosRawCache raw;
    const EgresosDestino dest = egresosDestino({op, ad}, raw, true);
    QTEST(int(dest.top.size()), "top");
    QTEST(dest.omitted, "omitted");
    QFETCH(QString, resto);
    QCOMPARE(dest.resto, *Decimal::fromString(resto));
    // Odd amounts went to operating and even ones to administrative, so the largest amount, equal
    // to candidatos, tells by its parity which colour to expect: 11 is operating, 8
    // administrative.
    QCOMPARE(dest.top.first().monto, Decimal::fromInteger(candidatos));
    QCOMPARE(dest.top.first().color, colorAmbitoEgreso(candidatos % 2 ? EgresoAmbitoClave::operativo
                                                                      : EgresoAmbitoClave::administrativo));
    for (qsizetype i = 1; i < dest.top.size(); ++i)
        QVERIFY(dest.top[i - 1].monto >= dest.top[i].monto);
    QFETCH(QString, texto);
    // The wording exists for one item or more; the row with nothing left out skips it.
    if (dest.omitted > 0)
        QCOMPARE(textoRubrosMas(dest.omitted), texto);
}

void TstEgresosVista::fiscalVacio_data()
{
    QTest::addColumn<bool>("empresa");
    QTest::addColumn<QString>("igv");
    QTest::addColumn<QString>("renta");
    QTest::addColumn<QString>("labor");
    QTest::addColumn<QString>("periodo");
    QTest::addColumn<bool>("vacio");

    QTest::newRow("empresa sin nada") << true << "0" << "0" << "0" << "202505" << true;
    // One cent of IGV is enough to show the block; the half cent of income tax in the next row is
    // not.
    QTest::newRow("empresa con IGV") << true << "0.01" << "0" << "0" << "202505" << false;
    QTest::newRow("renta de medio centavo") << true << "0" << "-0.005" << "0" << "202505" << true;
    // For a unit labour alone decides, so 50 of IGV leaves the block empty.
    QTest::newRow("unidad con IGV sin labor") << false << "50" << "0" << "0" << "202505" << true;
    QTest::newRow("unidad con labor") << false << "0" << "0" << "12" << "202505" << false;
    // An empty periodo, used for all months, outweighs the amounts: with a single month the same
    // 50 and 12 would fill the block.
    QTest::newRow("todos los meses") << true << "50" << "0" << "12" << "" << true;
}

void TstEgresosVista::fiscalVacio()
{
    QFETCH(bool, empresa);
    QFETCH(QString, igv);
    QFETCH(QString, renta);
    QFETCH(QString, labor);
    GastosRawCache raw;
    QFETCH(QString, periodo);
    raw.periodo = periodo;
    // mesUnico stays set even in the row with an empty periodo, so that row shows that periodo is
    // what decides.
    raw.mesUnico = QStringLiteral("2025-05");
    raw.igvPorPagar = *Decimal::fromString(igv);
    raw.impuestoRenta = *Decimal::fromString(renta);
    // Labour enters as an argument here; raw.cargasLaborales stays at its default.
    const EgresosFiscalVista v = egresosFiscalVista(raw, empresa, empresa, {}, std::nullopt, *Decimal::fromString(labor));
    QTEST(v.vacio, "vacio");
}

void TstEgresosVista::formatValue_data()
{
    QTest::addColumn<QString>("valor");
    QTest::addColumn<bool>("porcentaje");
    QTest::addColumn<bool>("deduccion");
    QTest::addColumn<bool>("destacado");
    QTest::addColumn<QString>("texto");

    // The value is positive and the sign comes from the deduction flag. It is U+2212 followed by a
    // space, so an ASCII hyphen would not match. Being highlighted, as in the next row, does not
    // change the text.
    QTest::newRow("deducción") << "15.5" << false << true << false << QStringLiteral("\u2212 S/ 15.50");
    QTest::newRow("destacada y deducción") << "15.5" << false << true << true << QStringLiteral("\u2212 S/ 15.50");
    // A percentage is stored as a fraction and multiplied by 100; a whole product is printed
    // without decimals.
    QTest::newRow("18 %") << "0.18" << true << false << false << "18%";
    QTest::newRow("30 %") << "0.3" << true << false << false << "30%";
    // In doubles 0.29 × 100 is not 29.
    QTest::newRow("29 %") << "0.29" << true << false << false << "29.00%";
    // The product 1.5 is not whole, so it gets two decimals. The same happens to 0.29, whose
    // product in doubles lands just below 29.
    QTest::newRow("1.5 %") << "0.015" << true << false << false << "1.50%";
    QTest::newRow("monto") << "1250" << false << false << false << "S/ 1,250.00";
}

void TstEgresosVista::formatValue()
{
    QFETCH(QString, valor);
    QFETCH(bool, porcentaje);
    QFETCH(bool, deduccion);
    QFETCH(bool, destacado);
    // The three flags go in the order highlighted, percentage, deduction, which is not the order
    // of the columns. All are bool, so a swap would still compile.
    const EgresoDetalleMetrica m{QStringLiteral("x"), *Decimal::fromString(valor), destacado, porcentaje, deduccion};
    QTEST(formatValueDetalleFiscal(m), "texto");
}

// Two months that differ field by field show how each field is merged: lists and amounts add up,
// the unit comes from the later month, and the FV 621 summary survives although the second month
// has none.
void TstEgresosVista::fusionDeMeses()
{
    EgresosPeriodoContext a;
    a.periodo = QStringLiteral("202504");
    a.mes = QStringLiteral("2025-04");
    a.gastos = {gasto(1, "eventual", "operativo", "A", "a", "10")};
    a.igvPorPagar = d("10.004");
    a.cargasLaborales = d("1");
    a.resumenFv621 = QJsonObject{{QStringLiteral("resumen_igv"), QJsonObject{{QStringLiteral("igv_debito"), 10}}}};
    a.idEjecutora = 3;
    EgresosPeriodoContext b;
    b.periodo = QStringLiteral("202505");
    b.gastos = {gasto(2, "eventual", "operativo", "A", "a", "20")};
    b.igvPorPagar = d("5.003");
    b.fuentesFallidas = {FuenteEgresosPeriodo::planilla};
    b.idEjecutora = 4;
    const EgresosPeriodoContext m = fusionarEgresosPeriodos({a, b}, QStringLiteral("202505"));
    QCOMPARE(m.periodo, QStringLiteral("202505"));
    // The first month had mes set; a merge of several months must drop it, because no single month
    // describes the result.
    QVERIFY(!m.mes);
    QCOMPARE(m.gastos.size(), 2);
    QCOMPARE(m.gastos.first().idGasto, 1);
    // Summed without rounding.
    QCOMPARE(m.igvPorPagar, d("15.007"));
    QCOMPARE(m.cargasLaborales, d("1"));
    QCOMPARE(m.idEjecutora, std::optional<qint64>(4));
    QVERIFY(m.rentaEjercicio.isEmpty());
    QVERIFY(!m.resumenFv621.isEmpty());
    QCOMPARE(m.fuentesFallidas, QList<FuenteEgresosPeriodo>{FuenteEgresosPeriodo::planilla});
    // A single context comes back unchanged and the given period "x" is ignored; an empty list
    // gives an empty context, again without "x".
    QCOMPARE(fusionarEgresosPeriodos({a}, QStringLiteral("x")), a);
    QCOMPARE(fusionarEgresosPeriodos({}, QStringLiteral("x")).periodo, QString());
}

void TstEgresosVista::notaIncompletos()
{
    GastosRawCache raw;
    QCOMPARE(notaEgresosIncompletos(raw), QString());
    EgresosPeriodoContext ctx;
    ctx.fuentesFallidas = {FuenteEgresosPeriodo::gastos, FuenteEgresosPeriodo::fv621};
    // With false the failed sources are listed after the month; with true the whole month failed
    // and its name stands alone. The month names come from the period text: 202505 becomes "Mayo
    // 2025".
    raw.faltantes << faltanteDeContexto(QStringLiteral("202505"), ctx, false)
                  << faltanteDeContexto(QStringLiteral("202506"), {}, true);
    QCOMPARE(raw.faltantes, (QStringList{"Mayo 2025: gastos, resumen FV 621", "Junio 2025"}));
    // A possible cut is independent of the missing months: the note joins those with a semicolon
    // and also carries the sentence on the first 1000.
    raw.gastosPosiblementeCortados = true;
    const QString nota = notaEgresosIncompletos(raw);
    QVERIFY(nota.contains(QStringLiteral("Mayo 2025: gastos, resumen FV 621; Junio 2025")));
    QVERIFY(nota.contains(QStringLiteral("primeros 1000")));
}

KORVAN_TEST_MAIN(TstEgresosVista)

} // namespace tst_egresos_vista


#include "tst_egresos_vista.moc"
