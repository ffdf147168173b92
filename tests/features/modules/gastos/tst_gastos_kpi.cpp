/*
 * Checks how expense rows, services and chosen filters become the KPI panels: which rows stay
 * visible, and for each card its ring parts, leader, menu and tint. Small helpers turn compact
 * text into rows, computePanelEv or computePanelRec builds the panel, and other helpers flatten a
 * card to a string that the data tables can spell out. Contexto carries the scope, the rest colour
 * and pointers to the lookup indexes, so those indexes must outlive the calls that use it. Further
 * tests cover the keys taken from concept texts, the step from a menu choice to a filter, and the
 * arcs that the painter lays out from the state ring.
 */
#include "features/modules/gastos/domain/gastos_eventuales_vista.h"
#include "features/modules/gastos/domain/gastos_kpi.h"

#include "core/formatting/app_format.h"
#include "widgets/financial_kpi_donut_painter.h"

#include <QJsonDocument>
#include <QTest>
#include "test_main.h"

#include <cmath>
#include <numbers>

namespace tst_gastos_kpi {

using namespace gastos_kpi;
using Ambito = GastosAmbitoModulo;

namespace {

// The colour for whatever is not drawn as a part of its own. It is handed in through Contexto, and
// colorName() gives it back as "rest", so the tables can tell it from the cards' own colours.
constexpr Argb kRest = 0x6B808080;

// JSON that does not parse yields an empty object rather than a failure, so a typo in a test row
// shows up later as missing fields.
QJsonObject obj(const QByteArray &json)
{
    return QJsonDocument::fromJson(json).object();
}

// An eventual row written "id/estado/unidad/detalle/monto/moneda/economico";
// an empty unit or concept is none.
GastoEventual gasto(const QString &fila)
{
    // split keeps empty parts, so positions hold: in "2///Peajes/50/USD" the detail is still part
    // 3. value() returns a default for parts past the end, so "1/" is a row with a blank state, no
    // unit, amount 1 and currency PEN.
    const QStringList p = fila.split(u'/');
    GastoEventual g;
    g.idGasto = p.value(0).toLongLong();
    g.estado = p.value(1);
    if (!p.value(2).isEmpty())
        g.idEjecutora = p.value(2).toLongLong();
    g.economicoDetalle = p.value(3);
    // The amount 1 stands in just for a part that is left out; a part that is there but is no
    // number becomes a default Decimal.
    g.monto = Decimal::fromString(p.value(4, QStringLiteral("1"))).value_or(Decimal());
    g.moneda = p.value(5, QStringLiteral("PEN"));
    if (!p.value(6).isEmpty())
        g.idEconomico = p.value(6).toLongLong();
    return g;
}

QList<GastoEventual> gastos(const QStringList &specs)
{
    QList<GastoEventual> out;
    for (const QString &s : specs)
        out.append(gasto(s));
    return out;
}

// The rows of the eventual filters: keys gen:combustible/esp:diésel (1, 3),
// gen:peajes/sin (2), gen:viáticos/sin (4) and, by the catalogue over its
// own detail, gen:combustible/esp:gasolina (5).
QList<GastoEventual> muestraEv()
{
    // Five rows, so each weighs 20 %. States: 1 and 2 pending, 3 and 5 confirmed, 4 neither.
    // Units: 1 and 4 in unit 2, 3 in unit 3, 2 and 5 in none. The odd case and blanks in the
    // states check that they are normalised before comparing.
    return gastos({QStringLiteral("1/ Borrador /2/Operativo › Combustible › Diésel/100"),
                   QStringLiteral("2///Peajes/50/USD"),
                   QStringLiteral("3/confirmado/3/Combustible · Diésel/30"),
                   QStringLiteral("4/anulado/2/Viáticos - Lima/20"),
                   QStringLiteral("5/CONFIRMADO//Otro › Cosa/10/ pen /7")});
}

// A single entry, id 7, to which row 5 of muestraEv() points. Its names must win over that row's
// own "Otro › Cosa", and the blanks around " Combustible " must not reach the key.
QList<Economico> catalogoMuestra()
{
    return {Economico::fromJson(obj("{\"id_economico\":7,\"generica\":\" Combustible \",\"especifica\":\"Gasolina\","
                                    "\"transaccion\":\"Gasto\",\"frecuencia\":\"eventual\",\"ambito\":\"operativo\"}"))};
}

// Takes the fields without their braces. The two ids are inserted after parsing, so they replace
// any of the same name in the text.
Servicio servicio(qint64 id, const QByteArray &campos)
{
    QJsonObject o = obj("{" + campos + "}");
    o.insert(QStringLiteral("id_servicio"), id);
    o.insert(QStringLiteral("id_organizacion"), 1);
    return Servicio::fromJson(o);
}

// Gives colours short names so that the tables read as text. A colour without a name comes out as
// its hex ARGB value, which is why some rows expect "ffcc0000".
QString colorName(Argb c)
{
    static const QHash<Argb, QString> names{{kPendiente, "amber"}, {kConfirmado, "green"}, {kOtroEstado, "indigo"},
                                            {kRecPendiente, "slate"}, {kEspecifica, "cyan"}, {kRest, "rest"},
                                            {0xFFFF0000, "red0"}, {0xFFFF4D4D, "red1"}, {0xFFEC4899, "pink0"},
                                            {0xFFF472B6, "pink1"}, {0xFFDB2777, "pink2"}};
    return names.value(c, QString::number(c, 16));
}

// "amber 40, green 40" with shares at two decimals; "none" for no list.
QString segs(const Card &c)
{
    // A card without a list and a card with an empty list differ: the first gives "none", the
    // second an empty string.
    if (!c.segments)
        return QStringLiteral("none");
    QStringList out;
    // Scaling by 100 before rounding keeps two decimals: 33.333 becomes 33.33. Whole shares print
    // without decimals, as "40".
    for (const facets::Segment &s : *c.segments)
        out << colorName(s.color) + u' ' + QString::number(std::round(s.pct * 100) / 100);
    return out.join(QStringLiteral(", "));
}

// Tells a card without a leader, "none", from one whose leader is a dash with share 0, which is
// what a panel without rows shows.
QString leader(const Card &c)
{
    return c.leader ? c.leader->label + u' ' + QString::number(c.leader->share) : QStringLiteral("none");
}

// Entries in menu order, with a star on each checked one, so the string pins order and choice
// together.
QString menu(const Card &c)
{
    QStringList out;
    for (const facets::MenuEntry &e : c.menu)
        out << e.label + (e.checked ? QStringLiteral("*") : QString());
    return out.join(u',');
}

// Keeps the order of the list, so comparing ids also checks that filtering does not reorder the
// rows.
QList<qint64> idsOf(const QList<GastoEventual> &list)
{
    QList<qint64> out;
    for (const GastoEventual &g : list)
        out << g.idGasto;
    return out;
}

QList<qint64> idsOf(const QList<Servicio> &list)
{
    QList<qint64> out;
    for (const Servicio &s : list)
        out << s.idServicio;
    return out;
}

// In the data tables an empty string means that no filter is set. A filter holding an empty key
// therefore cannot be written there.
std::optional<QString> textOrNone(const QString &s)
{
    return s.isEmpty() ? std::nullopt : std::optional(s);
}

} // namespace

// Each slot builds its own rows, filters and indexes, so the tests do not depend on one another.
// budgetRows() is the one test without a _data slot.
class TstGastosKpi : public QObject
{
    Q_OBJECT
private slots:
    void conceptTexts_data();
    void conceptTexts();
    void eventualFilters_data();
    void eventualFilters();
    void eventualCards_data();
    void eventualCards();
    void eventualDonuts_data();
    void eventualDonuts();
    void budgetRows();
    void recurringFilters_data();
    void recurringFilters();
    void recurringCards_data();
    void recurringCards();
    void recurringTotals_data();
    void recurringTotals();
    void menuChoices_data();
    void menuChoices();
    void donutArcs_data();
    void donutArcs();
};

// Pairs of generic and specific name expected from one detail text. Separators differ in what they
// give: the arrow and the middle dot can yield both names, while dash, slash and bar just end the
// generic one.
void TstGastosKpi::conceptTexts_data()
{
    QTest::addColumn<QString>("detalle");
    QTest::addColumn<QString>("generica");
    QTest::addColumn<QString>("especifica");
    // With three levels the first is skipped: the second is the generic name and the third the
    // specific one.
    QTest::newRow("three levels") << "Operativo › Combustible › Diésel" << "Combustible" << "Diésel";
    // Blank levels do not count. A single level left over serves as both names, whereas the same
    // word without an arrow has no specific name.
    QTest::newRow("one level with the arrow") << " › Peajes › " << "Peajes" << "Peajes";
    QTest::newRow("middle dot") << "Combustible · Diésel" << "Combustible" << "Diésel";
    // The two names come from different separators here: A stands before the arrow, C after the
    // dot, and B is used for neither.
    QTest::newRow("dot wins over the arrow for the specific") << "A › B · C" << "A" << "C";
    QTest::newRow("plain") << "Peajes" << "Peajes" << "";
    QTest::newRow("dash") << "Viáticos - Lima" << "Viáticos" << "";
    QTest::newRow("slash and bar") << " Hotel / Cusco | 2 " << "Hotel" << "";
    QTest::newRow("empty") << "  " << "" << "";
}

void TstGastosKpi::conceptTexts()
{
    QFETCH(QString, detalle);
    QFETCH(QString, generica);
    QFETCH(QString, especifica);
    QCOMPARE(gastos_eventuales_vista::genericaDesdeDetalle(detalle), generica);
    QCOMPARE(gastos_eventuales_vista::especificaDesdeDetalle(detalle), especifica);
    GastoEventual g;
    g.economicoDetalle = detalle;
    // An empty catalogue, so the keys can come from nothing but the row's own detail.
    const EconomicosPorId ninguno({});
    // A key is the prefix plus the name in lower case, "Diésel" giving "esp:diésel". A missing
    // name gives the bare "sin", without a prefix.
    QCOMPARE(evGenericaKey(g, ninguno), generica.isEmpty() ? QStringLiteral("sin") : "gen:" + generica.toLower());
    QCOMPARE(evEspecificaKey(g, ninguno), especifica.isEmpty() ? QStringLiteral("sin") : "esp:" + especifica.toLower());
}

// Expected ids for the rows of muestraEv() under each filter. "activos" is checked apart from the
// ids because a filter can be set and still not count, as with state 2 or a unit in the
// administrative scope.
void TstGastosKpi::eventualFilters_data()
{
    QTest::addColumn<bool>("operativo");
    QTest::addColumn<int>("estado"); // 0: none
    QTest::addColumn<QString>("ejecutora"); // "": none
    QTest::addColumn<QString>("generica");
    QTest::addColumn<QString>("especifica");
    QTest::addColumn<QList<qint64>>("visibles");
    QTest::addColumn<bool>("activos");
    QTest::newRow("no filter") << true << 0 << "" << "" << "" << QList<qint64>{1, 2, 3, 4, 5} << false;
    // State 1 takes in " Borrador " and the blank state, rows 1 and 2.
    QTest::newRow("pending: drafts in any case and blank") << true << 1 << "" << "" << "" << QList<qint64>{1, 2} << true;
    QTest::newRow("confirmed") << true << 3 << "" << "" << "" << QList<qint64>{3, 5} << true;
    QTest::newRow("no state code of its own: nothing") << true << 2 << "" << "" << "" << QList<qint64>{1, 2, 3, 4, 5}
                                                       << false;
    // -1 is the filter value for rows without a unit. It is distinct from having no unit filter,
    // which lets rows of any unit through.
    QTest::newRow("without unit") << true << 0 << "-1" << "" << "" << QList<qint64>{2, 5} << true;
    QTest::newRow("one unit") << true << 0 << "2" << "" << "" << QList<qint64>{1, 4} << true;
    QTest::newRow("a unit in the administrative scope") << false << 0 << "2" << "" << "" << QList<qint64>{1, 2, 3, 4, 5}
                                                        << false;
    // Row 5 belongs here through the catalogue, since its own detail begins with "Otro".
    QTest::newRow("generic, the catalogue's name too") << true << 0 << "" << "gen:combustible" << ""
                                                       << QList<qint64>{1, 3, 5} << true;
    QTest::newRow("no specific") << true << 0 << "" << "" << "sin" << QList<qint64>{2, 4} << true;
    // Filters add up: the confirmed rows are 3 and 5, and only 3 has diésel.
    QTest::newRow("state and specific") << true << 3 << "" << "" << "esp:diésel" << QList<qint64>{3} << true;
    QTest::newRow("a key no row has") << true << 0 << "" << "gen:nada" << "" << QList<qint64>{} << true;
}

void TstGastosKpi::eventualFilters()
{
    QFETCH(bool, operativo);
    QFETCH(int, estado);
    QFETCH(QString, ejecutora);
    QFETCH(QString, generica);
    QFETCH(QString, especifica);
    QFETCH(QList<qint64>, visibles);
    QFETCH(bool, activos);
    const QList<Economico> catalogo = catalogoMuestra();
    const EconomicosPorId porId(catalogo);
    // Contexto takes the address of the index, so porId has to stay alive while ctx is used. The
    // null stands for no index of units.
    const Contexto ctx{operativo ? Ambito::operativo : Ambito::administrativo, &porId, nullptr, kRest};
    FiltrosEv f;
    // 0 in the table means that the state stays unset. Writing it into the filter would test a
    // state of 0 instead.
    if (estado)
        f.estado = estado;
    if (!ejecutora.isEmpty())
        f.ejecutora = ejecutora.toLongLong();
    f.generica = textOrNone(generica);
    f.especifica = textOrNone(especifica);
    const QList<GastoEventual> base = muestraEv();
    // The filter function and the panel must agree on the visible rows, so both are held against
    // the same list.
    QCOMPARE(idsOf(gastosEvKpiParcial(base, f, ctx)), visibles);
    QCOMPARE(idsOf(computePanelEv(base, f, ctx).visibles), visibles);
    QCOMPARE(f.hayActivos(ctx.ambito), activos);
    // A search by id shows the base rows whatever the filters.
    QCOMPARE(idsOf(computePanelEv(base, f, ctx, true).visibles), idsOf(base));
    // Clearing must undo whatever the row had set, so that nothing counts as active afterwards.
    f.limpiar();
    QVERIFY(!f.hayActivos(ctx.ambito));
}

// Expected cards for muestraEv(). A leader's share is rounded to a whole number while the ring
// parts keep their decimals, so 66.67 in the ring goes with "Confirmado 67".
void TstGastosKpi::eventualCards_data()
{
    QTest::addColumn<int>("estado");
    QTest::addColumn<QString>("generica");
    QTest::addColumn<QString>("card");
    QTest::addColumn<QString>("segments");
    QTest::addColumn<QString>("leader");
    QTest::addColumn<QString>("menu");
    QTest::addColumn<QString>("tint");
    // Each card counts the rows the other filters leave, never its own.
    QTest::newRow("state, unfiltered") << 0 << "" << "estado" << "amber 40, green 40, indigo 20" << "Pendiente 40"
                                       << "Todos*,Pendiente,Confirmado" << "amber";
    // The state card ignores its own filter and still counts five rows: 2 confirmed of 5 is 40,
    // and the other 60 becomes the rest.
    QTest::newRow("state filtered: its share against the rest")
        << 3 << "" << "estado" << "green 40, rest 60" << "Confirmado 40" << "Todos,Pendiente,Confirmado*" << "green";
    // The generic filter leaves rows 1, 3 and 5: one pending and two confirmed, hence 33.33 and
    // 66.67.
    QTest::newRow("state under a generic filter") << 0 << "gen:combustible" << "estado" << "amber 33.33, green 66.67"
                                                  << "Confirmado 67" << "Todos*,Pendiente,Confirmado" << "green";
    // Only the confirmed rows 3 and 5 are counted, both combustible, so the menu offers no other
    // concept.
    QTest::newRow("generic under the state filter") << 3 << "" << "generica" << "pink0 100" << "Combustible 100"
                                                    << "Todos*,Combustible" << "pink0";
    // Rows 1, 3 and 5 make 60. Peajes and Viáticos tie at 20, and Peajes comes first because row 2
    // precedes row 4.
    QTest::newRow("generic, unfiltered: ties by first appearance")
        << 0 << "" << "generica" << "pink0 60, pink1 20, pink2 20" << "Combustible 60"
        << "Todos*,Combustible,Peajes,Viáticos" << "pink0";
    // Diésel and the missing specific name tie with two rows each, and "esp:diésel" sorts before
    // "sin". The tint is cyan and not the leader's pink, unlike on the generic card.
    QTest::newRow("specific: keys in code order, the chosen share cyan")
        << 0 << "" << "especifica" << "pink0 40, pink1 40, pink2 20" << "Diésel 40"
        << "Todos*,Diésel,Gasolina,Sin específica" << "cyan";
    // No unit and unit 2 have two rows each; -1 is the lower id and leads. Without an index of
    // units the names fall back to "Ejecutora #2".
    QTest::newRow("unit: the lowest id wins a tie, so none does")
        << 0 << "" << "ejecutora" << "red0 40, red1 40, ffcc0000 20" << "Sin ejecutora 40"
        << "Todos*,Sin ejecutora,Ejecutora #2,Ejecutora #3" << "red0";
}

void TstGastosKpi::eventualCards()
{
    QFETCH(int, estado);
    QFETCH(QString, generica);
    QFETCH(QString, card);
    QFETCH(QString, segments);
    QFETCH(QString, leader);
    QFETCH(QString, menu);
    QFETCH(QString, tint);
    const QList<Economico> catalogo = catalogoMuestra();
    const EconomicosPorId porId(catalogo);
    const Contexto ctx{Ambito::operativo, &porId, nullptr, kRest};
    FiltrosEv f;
    if (estado)
        f.estado = estado;
    f.generica = textOrNone(generica);
    const PanelEv p = computePanelEv(muestraEv(), f, ctx);
    // Must come before the dereference below: in the administrative scope this card does not
    // exist, and a failed QVERIFY leaves the test.
    QVERIFY(p.ejecutora.has_value());
    // Refers to a card inside p without copying it. A card name that is none of the first three
    // means the unit card.
    const Card &c = card == "estado" ? p.estado : card == "generica" ? p.generica : card == "especifica" ? p.especifica
                                                                                                        : *p.ejecutora;
    QCOMPARE(segs(c), segments);
    // The local variables made by QFETCH are also called leader and menu and hide the helpers, so
    // the calls need the namespace in front.
    QCOMPARE(tst_gastos_kpi::leader(c), leader);
    QCOMPARE(tst_gastos_kpi::menu(c), menu);
    QCOMPARE(colorName(c.tint), tint);
    QCOMPARE(p.estado.label, QStringLiteral("Eventual"));
}

void TstGastosKpi::eventualDonuts_data()
{
    QTest::addColumn<QStringList>("rows");
    QTest::addColumn<QString>("card");
    QTest::addColumn<QString>("filter");
    QTest::addColumn<QString>("segments");
    QTest::addColumn<QString>("leader");
    QTest::addColumn<int>("menuEntries");
    QTest::newRow("3 pending, 3 confirmed") << QStringList{"1/", "2/", "3/borrador", "4/confirmado", "5/confirmado",
                                                           "6/confirmado"}
                                            << "estado" << "" << "amber 50, green 50" << "Pendiente 50" << 3;
    // Other states get a ring part and can lead, yet no menu entry of their own: the menu keeps
    // its 3 entries.
    QTest::newRow("annulled rows lead when more") << QStringList{"1/", "2/confirmado", "3/anulado", "4/anulado"}
                                                  << "estado" << "" << "amber 25, green 25, indigo 50" << "Otro estado 50"
                                                  << 3;
    // A state without rows gets no part here, so no amber appears. At one row each, Confirmado
    // comes before the other state.
    QTest::newRow("only confirmed: green from the start") << QStringList{"1/confirmado", "2/anulado"} << "estado" << ""
                                                          << "green 50, indigo 50" << "Confirmado 50" << 3;
    // A chosen state is drawn even at 0, and it keeps its label as leader. On the other cards a
    // choice without rows has no leader.
    QTest::newRow("pending chosen, none there: 0 %") << QStringList{"1/confirmado"} << "estado" << "1"
                                                     << "amber 0, rest 100" << "Pendiente 0" << 3;
    QTest::newRow("no rows: no ring, a dash") << QStringList{} << "estado" << "" << "none" << "— 0" << 3;
    QTest::newRow("ten units, one row each: eight parts and the rest")
        << QStringList{"1//19", "2//18", "3//17", "4//16", "5//15", "6//14", "7//13", "8//12", "9//11", "10//10"}
        << "ejecutora" << "" << "red0 10, red1 10, ffcc0000 10, ffff8080 10, ffcc0000 10, ffff1a1a 10, ff990000 10, "
                               "ffff6666 10, rest 20"
        << "Ejecutora #10 10" << 11;
    QTest::newRow("a chosen unit without rows: 0 % and no leader") << QStringList{"1//4"} << "ejecutora" << "9"
                                                                   << "red0 0, rest 100" << "none" << 2;
    // Each concept is 1 of 12, 8.33. The four without a part of their own add up to 33.33, and the
    // menu has 12 + 1 entries.
    QTest::newRow("twelve generic concepts: eight parts, the rest, all twelve in the menu")
        << QStringList{"1///A", "2///B", "3///C", "4///D", "5///E", "6///F", "7///G", "8///H", "9///I", "10///J",
                       "11///K", "12///L"}
        << "generica" << "" << "pink0 8.33, pink1 8.33, pink2 8.33, ffe879a9 8.33, ffbe185d 8.33, fff9a8d4 8.33, "
                              "ff9d174d 8.33, fffb7185 8.33, rest 33.33"
        << "A 8" << 13;
    QTest::newRow("a chosen generic key no row has") << QStringList{"1///A"} << "generica" << "gen:z"
                                                     << "pink0 0, rest 100" << "none" << 2;
    // 2 of 3 is 66.67 in the ring and 67 for the leader.
    QTest::newRow("two of three round up") << QStringList{"1///A", "2///A", "3///B"} << "generica" << ""
                                           << "pink0 66.67, pink1 33.33" << "A 67" << 3;
    QTest::newRow("no concept at all: the 'sin' key") << QStringList{"1///", "2///"} << "especifica" << ""
                                                      << "pink0 100" << "Sin específica 100" << 2;
}

void TstGastosKpi::eventualDonuts()
{
    QFETCH(QStringList, rows);
    QFETCH(QString, card);
    QFETCH(QString, filter);
    QFETCH(QString, segments);
    QFETCH(QString, leader);
    QFETCH(int, menuEntries);
    const EconomicosPorId porId({});
    const Contexto ctx{Ambito::operativo, &porId, nullptr, kRest};
    FiltrosEv f;
    // The text of the filter is converted to what the named card holds: a number for state and
    // unit, a key for the generic concept. The other filters stay unset, so no rows are removed
    // before the card counts them.
    if (card == "estado" && !filter.isEmpty())
        f.estado = filter.toInt();
    if (card == "ejecutora" && !filter.isEmpty())
        f.ejecutora = filter.toLongLong();
    if (card == "generica")
        f.generica = textOrNone(filter);
    const PanelEv p = computePanelEv(gastos(rows), f, ctx);
    const Card &c = card == "estado" ? p.estado : card == "generica" ? p.generica : card == "especifica" ? p.especifica
                                                                                                        : *p.ejecutora;
    QCOMPARE(segs(c), segments);
    QCOMPARE(tst_gastos_kpi::leader(c), leader);
    QCOMPARE(c.menu.size(), menuEntries);
    // A leader with a label and share 0, such as "Pendiente 0", still counts as data. Having no
    // leader, or the dash, does not.
    QCOMPARE(c.hasData(), leader != "none" && leader != "— 0");
}

// Follows a budget line into the eventual panel. It is first turned into an ordinary expense row
// and then counted by the same code as the other rows.
void TstGastosKpi::budgetRows()
{
    const GastoAdminPresupuestoLinea linea = GastoAdminPresupuestoLinea::fromJson(
        obj("{\"id_linea\":4,\"id_economico\":9,\"monto\":250.5,\"anio\":2026,\"descripcion\":\"Alquiler\","
            "\"economico_detalle\":\"Oficina › Alquiler\"}"));
    // What a budget line lacks is filled in: state "confirmado", currency PEN, no unit and an
    // empty date. The row id is the id of the line.
    const GastoEventual g = gastoEventualDesdePresupuestoAdmin(linea);
    QCOMPARE(g.idGasto, qint64(4));
    QCOMPARE(g.idEconomico, std::optional<qint64>(9));
    QCOMPARE(g.monto, Decimal::fromString(QStringLiteral("250.5")).value());
    QCOMPARE(g.moneda, QStringLiteral("PEN"));
    QCOMPARE(g.estado, QStringLiteral("confirmado"));
    QVERIFY(!g.idEjecutora);
    QVERIFY(g.fechaGasto.isEmpty());
    QCOMPARE(g.economicoDetalle, QStringLiteral("Oficina › Alquiler"));

    // In the administrative scope: no unit card, the state card "Estado", every line confirmed.
    const EconomicosPorId porId({});
    const Contexto ctx{Ambito::administrativo, &porId, nullptr, kRest};
    FiltrosEv f;
    // Set on purpose: a unit filter must have no effect in this scope, or the rows without a unit
    // would vanish from the list checked below.
    f.ejecutora = 5;
    const PanelEv p = computePanelEv({g, g}, f, ctx);
    QVERIFY(!p.ejecutora);
    QCOMPARE(p.estado.label, QStringLiteral("Estado"));
    QCOMPARE(segs(p.estado), QStringLiteral("green 100"));
    QCOMPARE(tst_gastos_kpi::leader(p.estado), QStringLiteral("Confirmado 100"));
    // The same row passed twice stays twice; equal ids are not merged.
    QCOMPARE(idsOf(p.visibles), (QList<qint64>{4, 4}));
    // 250.5 twice is 501.00. Comparing just the end leaves the currency sign in front open.
    QVERIFY2(p.total.endsWith(QStringLiteral("501.00")), qPrintable(p.total));
    // Budget rows are confirmed, so asking for pending ones must leave none.
    f.estado = kEstadoPendiente;
    QVERIFY(computePanelEv({g}, f, ctx).visibles.isEmpty());
}

// Expected ids for muestraRec(). State 0 is a real choice here, pending, so -1 stands for no
// filter, unlike in the table of the eventual filters.
void TstGastosKpi::recurringFilters_data()
{
    QTest::addColumn<int>("confirmacion"); // -1: none
    QTest::addColumn<QString>("ejecutora");
    QTest::addColumn<QString>("cliente");
    QTest::addColumn<QList<qint64>>("visibles");
    QTest::newRow("no filter") << -1 << "" << "" << QList<qint64>{9, 8, 7, 6};
    // Pending means not confirmed and nothing programmed: service 9 has an amount of 0. Service 7
    // has no amount either, but it is confirmed.
    QTest::newRow("pending: no programmed amount") << 0 << "" << "" << QList<qint64>{9};
    QTest::newRow("assigned") << 1 << "" << "" << QList<qint64>{8};
    QTest::newRow("confirmed whatever the amount") << 2 << "" << "" << QList<qint64>{7, 6};
    QTest::newRow("without unit") << -1 << "-1" << "" << QList<qint64>{8, 6};
    QTest::newRow("client by id") << -1 << "" << "id:7" << QList<qint64>{9};
    // A client without an id is keyed by its name, trimmed and in lower case, so " Mina Sur "
    // becomes "nom:mina sur". Service 9 has the same name but is keyed by its id.
    QTest::newRow("the same client by name only is another key") << -1 << "" << "nom:mina sur" << QList<qint64>{8};
    QTest::newRow("no client") << -1 << "" << "sin" << QList<qint64>{7};
    QTest::newRow("confirmed and one unit") << 2 << "4" << "" << QList<qint64>{7};
}

QList<Servicio> muestraRec()
{
    // Four services, so each weighs 25 %. 9 is pending, 8 assigned, 7 and 6 confirmed; 9 and 7
    // belong to unit 4, the others to none. The four have four different client keys: an id with a
    // name, a name alone, nothing, and an id alone.
    return {servicio(9, "\"id_cliente\":7,\"cliente_nombre\":\"Mina Sur\",\"id_ejecutora\":4,\"monto_recurrente_programado\":0"),
            servicio(8, "\"cliente_nombre\":\" Mina Sur \",\"monto_recurrente_programado\":5"),
            servicio(7, "\"id_ejecutora\":4,\"estado_gastos_recurrentes\":\" CONFIRMADO \""),
            servicio(6, "\"id_cliente\":15,\"monto_recurrente_programado\":80,"
                        "\"estado_gastos_recurrentes\":\"confirmado\"")};
}

void TstGastosKpi::recurringFilters()
{
    QFETCH(int, confirmacion);
    QFETCH(QString, ejecutora);
    QFETCH(QString, cliente);
    QFETCH(QList<qint64>, visibles);
    // Both indexes are null: filtering works on the services' own fields.
    const Contexto ctx{Ambito::operativo, nullptr, nullptr, kRest};
    FiltrosRec f;
    if (confirmacion >= 0)
        f.confirmacion = confirmacion;
    if (!ejecutora.isEmpty())
        f.ejecutora = ejecutora.toLongLong();
    f.cliente = textOrNone(cliente);
    QCOMPARE(idsOf(serviciosRecKpiParcial(muestraRec(), f, ctx)), visibles);
    QCOMPARE(idsOf(computePanelRec(muestraRec(), f, ctx).visibles), visibles);
    // Any one filter makes the set active, including state 0. There is no scope argument as there
    // is for the eventual filters.
    QCOMPARE(f.hayActivos(), confirmacion >= 0 || !ejecutora.isEmpty() || !cliente.isEmpty());
}

void TstGastosKpi::recurringCards_data()
{
    QTest::addColumn<int>("confirmacion");
    QTest::addColumn<QString>("cliente");
    QTest::addColumn<QString>("card");
    QTest::addColumn<QString>("segments");
    QTest::addColumn<QString>("leader");
    QTest::addColumn<QString>("menu");
    // Pending, assigned and confirmed count 1, 1 and 2 of 4. A state without services still keeps
    // its part, at 0, which the state ring of the eventual expenses does not do.
    QTest::newRow("state: always three parts") << -1 << "" << "confirmacion" << "slate 25, amber 25, green 50"
                                               << "Confirmados 50" << "Todos*,Pendientes,Asignados,Confirmados";
    QTest::newRow("state chosen") << 1 << "" << "confirmacion" << "amber 25, rest 75" << "Asignados 25"
                                  << "Todos,Pendientes,Asignados*,Confirmados";
    QTest::newRow("all confirmed: one green ring") << -1 << "id:15" << "confirmacion" << "slate 0, amber 0, green 100"
                                                   << "Confirmados 100" << "Todos*,Pendientes,Asignados,Confirmados";
    // Keys are compared as text, so "id:15" comes before "id:7", then the name key, then "sin".
    // Two entries read Mina Sur, because an id and a bare name are different clients.
    QTest::newRow("clients: ties in code order (id:15 before id:7); an id without a name")
        << -1 << "" << "cliente" << "pink0 25, pink1 25, pink2 25, ffe879a9 25" << "Cliente #15 25"
        << "Todos*,Cliente #15,Mina Sur,Mina Sur,Sin cliente";
    QTest::newRow("a chosen client no service has: no leader")
        << 1 << "id:15" << "cliente" << "pink0 0, rest 100" << "none" << "Todos,Mina Sur";
    QTest::newRow("units: none wins the tie") << -1 << "" << "ejecutora" << "red0 50, red1 50" << "Sin ejecutora 50"
                                              << "Todos*,Sin ejecutora,Planta #4";
}

void TstGastosKpi::recurringCards()
{
    QFETCH(int, confirmacion);
    QFETCH(QString, cliente);
    QFETCH(QString, card);
    QFETCH(QString, segments);
    QFETCH(QString, leader);
    QFETCH(QString, menu);
    Ejecutora planta;
    planta.idEjecutora = 4;
    // The blanks around the name must be gone in the menu, where "Planta #4" is expected.
    planta.nombre = QStringLiteral(" Planta #4 ");
    const gastos_recurrentes_vista::EjecutorasPorId unidades({planta});
    const Contexto ctx{Ambito::operativo, nullptr, &unidades, kRest};
    FiltrosRec f;
    if (confirmacion >= 0)
        f.confirmacion = confirmacion;
    f.cliente = textOrNone(cliente);
    const PanelRec p = computePanelRec(muestraRec(), f, ctx);
    const Card &c = card == "confirmacion" ? p.confirmacion : card == "cliente" ? p.cliente : p.ejecutora;
    QCOMPARE(segs(c), segments);
    QCOMPARE(tst_gastos_kpi::leader(c), leader);
    QCOMPARE(tst_gastos_kpi::menu(c), menu);
    // The tint follows the chosen state, or else the leader. In the rows without a choice
    // confirmed leads, hence green.
    if (card == "confirmacion")
        QCOMPARE(colorName(c.tint), confirmacion == 1 ? QStringLiteral("amber") : QStringLiteral("green"));
}

// Amount assigned and utility over the listed services. A dash means that there is nothing to
// show, which differs from a computed 0.
void TstGastosKpi::recurringTotals_data()
{
    QTest::addColumn<QList<QByteArray>>("services");
    QTest::addColumn<QString>("asignado"); // "—" or the figure's end
    QTest::addColumn<QString>("utilidad");
    QTest::newRow("none") << QList<QByteArray>{} << "—" << "—";
    QTest::newRow("no total invoiced") << QList<QByteArray>{"\"monto_recurrente_programado\":30"} << "30.00" << "—";
    // 70 invoiced less 100 assigned gives -30.00.
    QTest::newRow("a loss keeps its sign") << QList<QByteArray>{"\"total_factura\":70,\"monto_recurrente_programado\":100"}
                                           << "100.00" << "-30.00";
    // The 20 of detraction counts as assigned when its mode is "empresa", so 500 - 20 leaves
    // 480.00. The second service adds nothing.
    QTest::newRow("the company's detraction counts without a programmed amount")
        << QList<QByteArray>{"\"total_factura\":500,\"modo_detraccion\":\"empresa\",\"detraccion\":20",
                             "\"total_factura\":0"}
        << "20.00" << "480.00";
    // 10 - 10 is 0.00 and not a dash, since something was invoiced.
    QTest::newRow("a utility of 0 still shows") << QList<QByteArray>{"\"total_factura\":10,\"monto_recurrente_programado\":10"}
                                                << "10.00" << "0.00";
}

void TstGastosKpi::recurringTotals()
{
    QFETCH(QList<QByteArray>, services);
    QFETCH(QString, asignado);
    QFETCH(QString, utilidad);
    QList<Servicio> list;
    // Ids follow the position in the list, from 1, so that no two services share one.
    for (const QByteArray &s : services)
        list.append(servicio(list.size() + 1, s));
    const PanelRec p = computePanelRec(list, {}, Contexto{Ambito::operativo, nullptr, nullptr, kRest});
    // Runs the expected figure through the same formatter as the panel, so the test does not
    // depend on the currency sign or grouping. The dash passes through unformatted.
    const auto pen = [](const QString &amount) {
        return amount == QStringLiteral("—") ? amount : formatAppCurrency(Decimal::fromString(amount).value(), "PEN");
    };
    QCOMPARE(p.totalAsignado, pen(asignado));
    QCOMPARE(p.totalUtilidad, pen(utilidad));
}

void TstGastosKpi::menuChoices_data()
{
    QTest::addColumn<QString>("card");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QString>("filter"); // "none" or the value held
    QTest::newRow("state Todos") << "estado" << QVariant(0) << "none";
    QTest::newRow("state pending") << "estado" << QVariant(1) << "1";
    QTest::newRow("state confirmed") << "estado" << QVariant(3) << "3";
    QTest::newRow("unit Todos") << "ejecutora" << QVariant::fromValue(qint64(-2000000000)) << "none";
    QTest::newRow("without unit") << "ejecutora" << QVariant::fromValue(qint64(-1)) << "-1";
    QTest::newRow("key Todos") << "generica" << QVariant(QStringLiteral("__kpi_todos__")) << "none";
    QTest::newRow("a key") << "especifica" << QVariant(QStringLiteral("esp:diésel")) << "esp:diésel";
    QTest::newRow("recurring Todos") << "confirmacion" << QVariant(0) << "none";
    QTest::newRow("recurring Pendientes is state 0") << "confirmacion" << QVariant(1) << "0";
    QTest::newRow("recurring Confirmados is state 2") << "confirmacion" << QVariant(3) << "2";
    QTest::newRow("client Todos") << "cliente" << QVariant(QStringLiteral("__kpi_todos__")) << "none";
    QTest::newRow("a client") << "cliente" << QVariant(QStringLiteral("id:7")) << "id:7";
}

void TstGastosKpi::menuChoices()
{
    QFETCH(QString, card);
    QFETCH(QVariant, value);
    QFETCH(QString, filter);
    // Shows an optional of either kind as text. The constexpr test is needed because both branches
    // would otherwise be compiled for each type, and QString::number does not take a QString.
    const auto show = [](const auto &o) {
        if (!o)
            return QStringLiteral("none");
        if constexpr (std::is_same_v<std::decay_t<decltype(*o)>, QString>)
            return *o;
        else
            return QString::number(*o);
    };
    // The filters start filled in, so that the rows expecting "none" prove that a value was
    // cleared and not merely that it was never set.
    FiltrosEv ev;
    ev.estado = kEstadoConfirmado;
    ev.ejecutora = 3;
    ev.generica = QStringLiteral("gen:x");
    ev.especifica = QStringLiteral("esp:y");
    FiltrosRec rec;
    rec.confirmacion = 1;
    rec.ejecutora = 3;
    rec.cliente = QStringLiteral("nom:z");
    // The changed filters come back as new objects, while ev and rec keep the starting values that
    // the last checks compare with. Both kinds get each card name, including names that belong to
    // the other kind.
    const FiltrosEv e = conValorDeMenu(ev, card, value);
    const FiltrosRec r = conValorDeMenu(rec, card, value);
    QString held;
    if (card == "estado")
        held = show(e.estado);
    else if (card == "ejecutora") {
        // Both kinds of filter have a unit, so this card checks the two of them.
        held = show(e.ejecutora);
        QCOMPARE(show(r.ejecutora), filter);
    }
    else if (card == "generica")
        held = show(e.generica);
    else if (card == "especifica")
        held = show(e.especifica);
    else if (card == "confirmacion")
        held = show(r.confirmacion);
    else
        held = show(r.cliente);
    QCOMPARE(held, filter);
    // A choice on one card leaves the others alone.
    if (card != "estado")
        QCOMPARE(e.estado, ev.estado);
    // The starting client must survive a choice on any other card.
    if (card != "cliente")
        QCOMPARE(r.cliente, rec.cliente);
}

// Rows and the arcs expected for them. A share turns into degrees of the full circle: 25 % is 90
// and 50 % is 180.
void TstGastosKpi::donutArcs_data()
{
    QTest::addColumn<QStringList>("rows");
    QTest::addColumn<QString>("arcs"); // "colour sweep°" from twelve o'clock, clockwise
    QTest::newRow("3 pending, 3 confirmed: two halves")
        << QStringList{"1/", "2/", "3/borrador", "4/confirmado", "5/confirmado", "6/confirmado"} << "amber 180, green 180";
    QTest::newRow("1 pending, 1 confirmed, 2 void") << QStringList{"1/", "2/confirmado", "3/anulado", "4/anulado"}
                                                    << "amber 90, green 90, indigo 180";
    QTest::newRow("all confirmed: one full ring") << QStringList{"1/confirmado", "2/confirmado"} << "green 360";
    QTest::newRow("no rows: nothing painted") << QStringList{} << "";
}

// The state ring as the painter lays it out: butt arcs from the top,
// clockwise, stroke 0.22 r, sweeps by share of the sum.
void TstGastosKpi::donutArcs()
{
    QFETCH(QStringList, rows);
    QFETCH(QString, arcs);
    const Contexto ctx{Ambito::operativo, nullptr, nullptr, kRest};
    const PanelEv p = computePanelEv(gastos(rows), {}, ctx);
    QList<FinancialKpiDonutSegment> segments;
    // No rows means no list of parts, which leaves the input to the painter empty. fromRgba keeps
    // the alpha of the colour, so it can be looked up again by its full value.
    if (p.estado.segments)
        for (const facets::Segment &s : *p.estado.segments)
            segments.append({QColor::fromRgba(s.color), s.pct});
    // In a box of 54 by 60 the shorter side sets the radius, 27, and the centre lies at (27, 30).
    const FinancialKpiDonutGeometry g = FinancialKpiDonutPainter::geometry(segments, QSizeF(54, 60));
    QStringList got;
    // Angles are in radians and -π/2 is twelve o'clock. With y pointing down, positive sweeps run
    // clockwise.
    double at = -std::numbers::pi / 2;
    for (const FinancialKpiDonutArc &a : g.arcs) {
        // Each arc must begin where the one before it ended, without gap or overlap, so the
        // running angle is the expected start.
        QCOMPARE(a.startAngle, at);
        at += a.sweepAngle;
        got << colorName(a.color.rgba()) + u' ' + QString::number(std::round(a.sweepAngle * 180 / std::numbers::pi));
    }
    QCOMPARE(got.join(QStringLiteral(", ")), arcs);
    // An empty ring has no measures to check. Otherwise the stroke is 0.22 × 27 = 5.94.
    if (!g.arcs.isEmpty()) {
        QCOMPARE(g.strokeWidth, 0.22 * 27);
        // The rectangle runs along the middle of the stroke, half a stroke inside the radius: 2 ×
        // (27 - 2.97) = 48.06. The outer edge of the ring then just reaches 27.
        QCOMPARE(g.arcRect.width(), 2 * (27 - g.strokeWidth / 2));
        QCOMPARE(g.arcRect.center(), QPointF(27, 30));
    }
}

KORVAN_TEST_MAIN(TstGastosKpi)

} // namespace tst_gastos_kpi

#include "tst_gastos_kpi.moc"
