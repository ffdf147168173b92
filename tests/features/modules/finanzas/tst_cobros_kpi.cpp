/*
 * Checks the figures, donut cards and filter choices worked out from a listing of services and
 * collections. The first two tests are tables of JSON rows: a CobrosFixture turns them into a
 * listing, and the resulting totals or card are compared with expected text. The third goes the
 * other way, applying a menu value to the listing's state and reading back which filters,
 * selections and flags changed. The last covers the notice shown when the collections reached the
 * load limit. Cards are flattened to short strings first, so one comparison covers order, colour
 * and share.
 */
#include "features/modules/finanzas/cobros_kpi.h"

#include "cobros_fixture.h"
#include "core/formatting/app_format.h"

#include <QTest>
#include "test_main.h"

// Makes the type known to Qt's metatype system, through which test tables store and fetch their
// columns. The macro has to stand outside any namespace.
Q_DECLARE_METATYPE(CobrosKpiFiltros)

namespace tst_cobros_kpi {

using namespace cobros_test;

namespace {

// Two easily recognised colours. In the expected slices the first marks the remainder, "Por
// definir" and "Sin ejecutora"; the second marks "Por cobrar" on the card of collection types.
const CobrosKpiColores kColores{0xFF111111, 0xFF222222};

// Formats the expected amount with the application's own function, so the tables do not depend on
// its symbols or separators. The text must be a valid decimal, since the parsed result is
// dereferenced at once.
QString money(const char *amount, const char *currency)
{
    return formatAppCurrency(*Decimal::fromString(QString::fromLatin1(amount)), QString::fromLatin1(currency));
}

// Picks the card builder for a table row. The switch has no default, so a compiler with the usual
// warning can point out a new enum value; the return after it serves numbers outside the enum.
facets::FacetCard cardOf(CobrosKpiDonut donut, const CobrosListado &l)
{
    switch (donut) {
    case CobrosKpiDonut::estado:
        return cobrosCardEstado(l, kColores);
    case CobrosKpiDonut::tipoCobro:
        return cobrosCardTipoCobro(l, kColores);
    case CobrosKpiDonut::operacion:
        return cobrosCardOperacion(l, kColores);
    case CobrosKpiDonut::generica:
        return cobrosCardGenerica(l, kColores);
    case CobrosKpiDonut::especifica:
        return cobrosCardEspecifica(l, kColores);
    case CobrosKpiDonut::ejecutora:
        return cobrosCardEjecutora(l, kColores);
    case CobrosKpiDonut::cliente:
        return cobrosCardCliente(l, kColores);
    }
    return {};
}

// Puts the check mark into the text, so comparing one list covers the entries, their order and
// which of them is checked.
QStringList menuLabels(const facets::FacetCard &card)
{
    QStringList out;
    for (const facets::MenuEntry &e : card.menu)
        out << (e.checked ? QStringLiteral("*") + e.label : e.label);
    return out;
}

QString slices(const facets::FacetCard &card)
{
    QStringList out;
    for (const facets::Segment &s : card.segments.value_or(QList<facets::Segment>()))
        out << QStringLiteral("%1:%2").arg(s.color, 8, 16, QLatin1Char('0')).arg(qRound(s.pct));
    return out.join(QLatin1Char(' '));
}

// Rows of one day keep the order they were given in.
const QString kMismoDia = QStringLiteral(R"(,"fecha_servicio":"2026-03-05")");

// Unit 0 leaves both fields out of the row, whereas an empty name with a real unit is sent as an
// empty string. The two cases are treated differently by the card.
QString conEjecutora(int id, int unidad, const QString &nombre = {})
{
    if (unidad == 0)
        return servicio(id);
    // The extra text begins with a comma because it is spliced into the fields the row already
    // has.
    return servicio(id, QStringLiteral(R"(,"id_ejecutora":%1,"ejecutora_nombre":"%2")").arg(unidad).arg(nombre));
}

} // namespace

// A slot ending in _data fills the table for the slot of the same name, which then runs once per
// row.
class TstCobrosKpi : public QObject
{
    Q_OBJECT
private slots:
    void metricsPerCurrency_data();
    void metricsPerCurrency();
    void donutCards_data();
    void donutCards();
    void choicesWriteTheFilters_data();
    void choicesWriteTheFilters();
    void cutListsSayPrimeros();
};

void TstCobrosKpi::metricsPerCurrency_data()
{
    QTest::addColumn<QStringList>("pendientes");
    // Qt Test checks the type of each streamed value against its column, which is why the rows
    // write qsizetype(2) and not a bare 2.
    QTest::addColumn<qsizetype>("servicios");
    QTest::addColumn<QString>("total");
    QTest::addColumn<QString>("cobrado");
    QTest::addColumn<QString>("porCobrar");
    QTest::newRow("no rows") << QStringList{} << qsizetype(0) << "—" << "—" << "—";
    // Service 2 uses the default amounts, 100 in all and 100 pending. The totals are 100 + 100 =
    // 200, collected 40, and pending 60 + 100 = 160.
    QTest::newRow("one currency") << QStringList{servicio(1, R"(,"cobrado":40,"pendiente":60)"), servicio(2)} << qsizetype(2)
                                  << money("200", "PEN") << money("40", "PEN") << money("160", "PEN");
    // Dollars never add into soles.
    // Rows come newest first: service 2 before service 1.
    QTest::newRow("USD and PEN apart, in order of appearance")
        << QStringList{servicio(1), servicio(2, R"(,"moneda":"USD","monto_total":50,"pendiente":50)")} << qsizetype(2)
        << money("50", "USD") + " · " + money("100", "PEN") << "—"
        << money("50", "USD") + " · " + money("100", "PEN");
    // Each amount drops its own zeros. Soles have nothing collected and dollars nothing pending,
    // so those two figures show one currency each, while the total shows both.
    QTest::newRow("a currency at 0 is left out")
        << QStringList{servicio(1, R"(,"cobrado":0)"), servicio(2, R"(,"moneda":"USD","cobrado":100,"pendiente":0)")}
        << qsizetype(2) << money("100", "USD") + " · " + money("100", "PEN") << money("100", "USD") << money("100", "PEN");
}

void TstCobrosKpi::metricsPerCurrency()
{
    QFETCH(QStringList, pendientes);
    QFETCH(qsizetype, servicios);
    QFETCH(QString, total);
    QFETCH(QString, cobrado);
    QFETCH(QString, porCobrar);
    // The metrics read only the listing's items, so the default view with no collections is enough
    // here.
    CobrosFixture f(pendientes);
    const CobrosKpiMetricas m = cobrosKpiMetricas(f.listado().items());
    QCOMPARE(m.servicios, servicios);
    QCOMPARE(m.total, total);
    QCOMPARE(m.cobrado, cobrado);
    QCOMPARE(m.porCobrar, porCobrar);
}

void TstCobrosKpi::donutCards_data()
{
    QTest::addColumn<QStringList>("pendientes");
    QTest::addColumn<QStringList>("cobros");
    // The view and the donut travel as plain ints and are cast back to their enums in donutCards.
    QTest::addColumn<int>("vista");
    QTest::addColumn<CobrosKpiFiltros>("filtros");
    QTest::addColumn<int>("donut");
    QTest::addColumn<QString>("valor");
    QTest::addColumn<int>("porcentaje");
    // "colour:percent" per slice; the menu with "*" on the checked entry (empty: not compared).
    QTest::addColumn<QString>("porciones");
    QTest::addColumn<QStringList>("menu");

    // Numbers of the two views; the test casts them to CobrosVista.
    const int porCobrar = 1;
    const int cobrado = 2;
    const CobrosKpiFiltros ninguno;
    const auto d = [](CobrosKpiDonut x) { return int(x); };

    // With no rows these six cards lead with a dash, 0 percent and no slices. Estado is tested
    // apart because its leader names the current view even when the list is empty.
    for (const CobrosKpiDonut x : {CobrosKpiDonut::tipoCobro, CobrosKpiDonut::operacion, CobrosKpiDonut::generica,
                                   CobrosKpiDonut::especifica, CobrosKpiDonut::ejecutora, CobrosKpiDonut::cliente})
        QTest::addRow("no rows, card %d", int(x)) << QStringList{} << QStringList{} << cobrado << ninguno << d(x) << "—" << 0
                                                  << QString() << QStringList{};
    QTest::newRow("Estado, no rows") << QStringList{} << QStringList{} << porCobrar << ninguno << d(CobrosKpiDonut::estado)
                                     << "Por cobrar" << 0 << QString() << QStringList{"*Por cobrar", "Cobrado"};
    // Three to collect and one collection of another service in view: 3 of 4.
    QTest::newRow("Estado, Por cobrar") << QStringList{servicio(1), servicio(2), servicio(3)} << QStringList{cobro(5, 9)}
                                        << porCobrar << ninguno << d(CobrosKpiDonut::estado) << "Por cobrar" << 75
                                        << "ff1565c0:75 ff111111:25" << QStringList{"*Por cobrar", "Cobrado"};
    // In Cobrado the collections count by service: two of service 9 are one.
    QTest::newRow("Estado, Cobrado") << QStringList{servicio(1)} << QStringList{cobro(5, 9), cobro(6, 9)} << cobrado << ninguno
                                     << d(CobrosKpiDonut::estado) << "Cobrado" << 50 << "ff2e7d32:50 ff111111:50"
                                     << QStringList{"Por cobrar", "*Cobrado"};

    // A row without any collection counts as "Por cobrar"; a void one counts for nothing.
    const QStringList tres{servicio(1), servicio(2), servicio(3, R"(,"cobrado":50,"pendiente":50)")};
    // The type is matched after trimming and lower-casing, so " ADELANTO " counts as "adelanto".
    // The collection of service 2 is void, which leaves that service among those still to collect.
    const QStringList unAdelanto{cobro(5, 3, R"(,"tipo_cobro":" ADELANTO ")"),
                                 cobro(6, 2, R"(,"tipo_cobro":"pago_total","estado":"anulado")")};
    // Services 1 and 2 are to collect and 3 has an advance: 2 of 3 is 67 percent and 1 of 3 is 33.
    QTest::newRow("Estado de cobro") << tres << unAdelanto << porCobrar << ninguno << d(CobrosKpiDonut::tipoCobro)
                                     << "Por cobrar" << 67 << "ff222222:67 ff3b82f6:33"
                                     << QStringList{"*Todos", "Por cobrar", "Adelanto"};
    CobrosKpiFiltros adelanto;
    adelanto.tipoCobro = QStringLiteral("adelanto");
    // With a filter the chosen class leads even when it is the smaller one, and the others merge
    // into one remainder slice. The menu still lists every class, counted as if the filter were
    // off.
    QTest::newRow("Estado de cobro, filtered") << tres << unAdelanto << porCobrar << adelanto << d(CobrosKpiDonut::tipoCobro)
                                               << "Adelanto" << 33 << "ff3b82f6:33 ff111111:67"
                                               << QStringList{"Todos", "Por cobrar", "*Adelanto"};
    // Equal counts: the earlier key of the table leads.
    QTest::newRow("Estado de cobro, a tie") << QStringList{servicio(1, R"(,"cobrado":50,"pendiente":50)"), servicio(2)}
                                            << QStringList{cobro(5, 1, R"(,"tipo_cobro":"adelanto","estado":"borrador")")}
                                            << porCobrar << ninguno << d(CobrosKpiDonut::tipoCobro) << "Por cobrar" << 50
                                            << "ff222222:50 ff3b82f6:50" << QStringList{"*Todos", "Por cobrar", "Adelanto"};

    // One service for each collection used below, as collection n belongs to service n.
    const QStringList seis{servicio(1), servicio(2), servicio(3), servicio(4), servicio(5), servicio(6)};
    const auto borrador = [](int id) { return cobro(id, id, R"(,"estado":"borrador")"); };
    // Three of six on each side is a tie at 50 percent, and the draft class comes first.
    QTest::newRow("Operación, 3 drafts and 3 confirmed")
        << seis << QStringList{borrador(1), borrador(2), borrador(3), cobro(4, 4), cobro(5, 5), cobro(6, 6)} << cobrado
        << ninguno << d(CobrosKpiDonut::operacion) << "Borrador" << 50 << "ff0288d1:50 ff22c55e:50"
        << QStringList{"*Todos", "Borrador", "Confirmado"};
    // A state the card does not know, here "x", falls under "Por definir": 2 of 3, or 67 percent.
    // It leads by count, yet its slice stays last, so slices do not follow size.
    QTest::newRow("Operación, undefined leads")
        << seis << QStringList{cobro(1, 1, R"(,"estado":"x")"), cobro(2, 2, R"(,"estado":"x")"), cobro(3, 3)} << cobrado
        << ninguno << d(CobrosKpiDonut::operacion) << "Por definir" << 67 << "ff22c55e:33 ff111111:67"
        << QStringList{"*Todos", "Confirmado", "Por definir"};
    CobrosKpiFiltros borradores;
    borradores.operacion = QStringLiteral("borrador");
    // The filter's class still leads, with a slice of 0 and a remainder of 100. The menu holds
    // only classes that have rows, so no entry is checked.
    QTest::newRow("Operación, filtered on a class with no row")
        << seis << QStringList{cobro(1, 1), cobro(2, 2)} << cobrado << borradores << d(CobrosKpiDonut::operacion)
        << "Borrador" << 0 << "ff0288d1:0 ff111111:100" << QStringList{"Todos", "Confirmado"};

    // Two rows have a unit and two do not; at an equal count "Con ejecutora" leads. A name that is
    // only a dash counts as missing, so unit 1 shows as "Ejecutora #1".
    QTest::newRow("Ejecutora, two with and two without")
        << QStringList{conEjecutora(1, 3, "Norte"), conEjecutora(2, 1, " — "), conEjecutora(3, 0), conEjecutora(4, 0)}
        << QStringList{} << porCobrar << ninguno << d(CobrosKpiDonut::ejecutora) << "Con ejecutora" << 50
        << "ff111111:50 ffff0000:50" << QStringList{"*Todos", "Sin ejecutora", "Ejecutora #1", "Norte"};
    // Two of three rows have no unit, so that side leads with 67 percent. Its slice also comes
    // first in the tie above, whichever side leads.
    QTest::newRow("Ejecutora, most without") << QStringList{conEjecutora(1, 3, "Norte"), conEjecutora(2, 0), conEjecutora(3, 0)}
                                            << QStringList{} << porCobrar << ninguno << d(CobrosKpiDonut::ejecutora)
                                            << "Sin ejecutora" << 67 << "ff111111:67 ffff0000:33"
                                            << QStringList{"*Todos", "Sin ejecutora", "Norte"};
    CobrosKpiFiltros norte;
    norte.ejecutoraId = 3;
    // Service 2 carries unit 3 with an empty name. Rows are grouped by the unit's id and the label
    // comes from the row that has a name: 2 of 3, or 67 percent.
    QTest::newRow("Ejecutora, one unit") << QStringList{conEjecutora(1, 3, "Norte"), conEjecutora(2, 3), conEjecutora(3, 0)}
                                        << QStringList{} << porCobrar << norte << d(CobrosKpiDonut::ejecutora) << "Norte" << 67
                                        << "ffff0000:67 ff111111:33" << QStringList{"Todos", "Sin ejecutora", "*Norte"};

    QStringList trece;
    // Client 1 has two services, the rest one each.
    for (int i = 1; i <= 13; ++i)
        trece << servicio(i, kMismoDia);
    // A fourteenth service for the first client, matched by its name.
    trece << servicio(20, kMismoDia + R"(,"cliente_nombre":"Cliente 1")");
    // The menu stops at twelve clients, so "Cliente 13" is missing. The one with two services
    // comes first and the rest keep the order of their rows.
    QStringList menuTrece{"*Todos", "Cliente 1"};
    for (int i = 2; i <= 12; ++i)
        menuTrece << QStringLiteral("Cliente %1").arg(i);
    // Client 1 has 2 of 14 rows, about 14 percent, and each other client 1 of 14, about 7. Only
    // the first four clients get a slice, so the shares do not add up to 100.
    QTest::newRow("Cliente, thirteen clients") << trece << QStringList{} << porCobrar << ninguno << d(CobrosKpiDonut::cliente)
                                               << "Cliente 1" << 14 << "ffe11d48:14 ff0ea5e9:7 ff8b5cf6:7 fff59e0b:7"
                                               << menuTrece;
    CobrosKpiFiltros ausente;
    ausente.clienteKey = QStringLiteral("nadie");
    // No row can supply a name for this key, so the key itself becomes the label, with a share of
    // 0.
    QTest::newRow("Cliente, a filter no row has") << QStringList{servicio(1)} << QStringList{} << porCobrar << ausente
                                                 << d(CobrosKpiDonut::cliente) << "nadie" << 0 << "ffe11d48:0 ff111111:100"
                                                 << QStringList{"Todos", "Cliente 1"};
    CobrosKpiFiltros sinCliente;
    sinCliente.clienteKey = QStringLiteral("sin");
    // The key "sin" has a label of its own, so it reads "Sin cliente" even when no row is without
    // a client.
    QTest::newRow("Cliente, no row without client") << QStringList{servicio(1)} << QStringList{} << porCobrar << sinCliente
                                                   << d(CobrosKpiDonut::cliente) << "Sin cliente" << 0
                                                   << "ffe11d48:0 ff111111:100" << QStringList{"Todos", "Cliente 1"};

    // The concept as written; rows without one are not counted.
    const QStringList conceptos{servicio(1, kMismoDia + R"(,"economico_generica":" Fletes ")"),
                                servicio(2, kMismoDia + R"(,"economico_generica":"fletes")"),
                                servicio(3, kMismoDia + R"(,"economico_generica":"Otros")"), servicio(4, kMismoDia)};
    // " Fletes " and "fletes" make one concept, labelled with the first spelling, trimmed. Service
    // 4 has none and is left out of the base, so the share is 2 of 3, not 2 of 4.
    QTest::newRow("Genérica") << conceptos << QStringList{} << porCobrar << ninguno << d(CobrosKpiDonut::generica) << "Fletes"
                              << 67 << "ffec4899:67 ff0ea5e9:33" << QStringList{"*Todos", "Fletes", "Otros"};
    CobrosKpiFiltros otros;
    // Concept keys are a prefix and the lower-cased name, so this one selects the rows written
    // "Otros".
    otros.genericaKey = QStringLiteral("gen:otros");
    QTest::newRow("Genérica, filtered") << conceptos << QStringList{} << porCobrar << otros << d(CobrosKpiDonut::generica)
                                        << "Otros" << 33 << "ffec4899:33 ff111111:67" << QStringList{"Todos", "Fletes", "*Otros"};
    // A service row reads its service's concept, a collection row its collection's.
    QTest::newRow("Específica of a service row") << QStringList{servicio(1, R"(,"economico_especifica":"Carga")")}
                                                << QStringList{cobro(5, 1, R"(,"economico_especifica":"Peaje")")} << cobrado
                                                << ninguno << d(CobrosKpiDonut::especifica) << "Carga" << 100
                                                << "ff06b6d4:100" << QStringList{"*Todos", "Carga"};
    // Service number 0 ties the collection to no service, so it stands as a row of its own and its
    // own concept is read. Service 1 has no collection and does not appear in this view, which
    // leaves "Peaje" with 100 percent.
    QTest::newRow("Específica from the collection") << QStringList{servicio(1, R"(,"economico_especifica":"Carga")")}
                                                   << QStringList{cobro(5, 0, R"(,"economico_especifica":"Peaje")")} << cobrado
                                                   << ninguno << d(CobrosKpiDonut::especifica) << "Peaje" << 100
                                                   << "ff06b6d4:100" << QStringList{"*Todos", "Peaje"};
}

void TstCobrosKpi::donutCards()
{
    QFETCH(QStringList, pendientes);
    QFETCH(QStringList, cobros);
    QFETCH(int, vista);
    QFETCH(CobrosKpiFiltros, filtros);
    QFETCH(int, donut);
    QFETCH(QString, valor);
    QFETCH(int, porcentaje);
    QFETCH(QString, porciones);
    QFETCH(QStringList, menu);
    CobrosFixture f(pendientes, cobros);
    CobrosListadoEstado e = enVista(CobrosVista(vista));
    // The filters go into the state before the listing is built from it, since the card reads both
    // its rows and its checked entry through the listing.
    e.filtros = filtros;
    const facets::FacetCard card = cardOf(CobrosKpiDonut(donut), f.listado(e));
    // Guards the two lines below, which dereference the leader.
    QVERIFY(card.leader);
    QCOMPARE(card.leader->label, valor);
    QCOMPARE(card.leader->share, porcentaje);
    QCOMPARE(slices(card), porciones);
    if (!menu.isEmpty())
        QCOMPARE(menuLabels(card), menu);
}

void TstCobrosKpi::choicesWriteTheFilters_data()
{
    QTest::addColumn<int>("donut");
    QTest::addColumn<QVariant>("valor");
    // Names the filter to look at; it must match a key of the hash in choicesWriteTheFilters. An
    // empty expected text means that the filter was cleared.
    QTest::addColumn<QString>("campo");
    QTest::addColumn<QString>("esperado");
    const auto d = [](CobrosKpiDonut x) { return int(x); };
    QTest::newRow("estado de cobro") << d(CobrosKpiDonut::tipoCobro) << QVariant("adelanto") << "tipo" << "adelanto";
    QTest::newRow("estado de cobro, Todos") << d(CobrosKpiDonut::tipoCobro) << QVariant("__todos_tipo__") << "tipo" << "";
    // The operation menu works with numbers: 3 stores "por_definir" and 0 clears the filter.
    QTest::newRow("operación 3") << d(CobrosKpiDonut::operacion) << QVariant(3) << "operacion" << "por_definir";
    QTest::newRow("operación 0") << d(CobrosKpiDonut::operacion) << QVariant(0) << "operacion" << "";
    QTest::newRow("genérica") << d(CobrosKpiDonut::generica) << QVariant("gen:x") << "generica" << "gen:x";
    QTest::newRow("genérica, Todos") << d(CobrosKpiDonut::generica) << QVariant("__todos_generica__") << "generica" << "";
    QTest::newRow("específica, Todos") << d(CobrosKpiDonut::especifica) << QVariant("__todos_especifica__") << "especifica" << "";
    QTest::newRow("ejecutora -1") << d(CobrosKpiDonut::ejecutora) << QVariant(qint64(-1)) << "ejecutora" << "-1";
    QTest::newRow("ejecutora, Todos") << d(CobrosKpiDonut::ejecutora) << QVariant(qint64(-9998)) << "ejecutora" << "";
    QTest::newRow("cliente, Todos") << d(CobrosKpiDonut::cliente) << QVariant("__todos__") << "cliente" << "";
    // The state starts with the operation filter on "borrador". Moving to view 1 drops it, and
    // choosing view 2 leaves it in place.
    QTest::newRow("view to Por cobrar clears the operation") << d(CobrosKpiDonut::estado) << QVariant(1) << "operacion" << "";
    QTest::newRow("view to Cobrado keeps it") << d(CobrosKpiDonut::estado) << QVariant(2) << "operacion" << "borrador";
}

void TstCobrosKpi::choicesWriteTheFilters()
{
    QFETCH(int, donut);
    QFETCH(QVariant, valor);
    QFETCH(QString, campo);
    QFETCH(QString, esperado);
    CobrosListadoEstado e = enVista(CobrosVista::cobrado);
    // Grouping is on and both selections are filled beforehand, so the checks at the end can tell
    // cleared from untouched.
    e.cobradoPorServicio = true;
    e.serviciosSeleccionados = {1};
    e.borradoresSeleccionados = {5};
    // Every filter set to something else first.
    e.filtros = {QStringLiteral("c"), QStringLiteral("g"), QStringLiteral("e"), 7, QStringLiteral("borrador"),
                 QStringLiteral("otros")};
    // Changes the state in place; the returned value only says whether the view changed and
    // whether collections must be loaded.
    const CobrosKpiEleccion r = aplicarEleccionKpi(CobrosKpiDonut(donut), valor, e);
    const CobrosKpiFiltros &f = e.filtros;
    // Turns an unset filter into an empty text, so every field can be compared as a string.
    const QHash<QString, QString> valores{
        {"tipo", f.tipoCobro.value_or(QString())},
        {"operacion", f.operacion.value_or(QString())},
        {"generica", f.genericaKey.value_or(QString())},
        {"especifica", f.especificaKey.value_or(QString())},
        {"ejecutora", f.ejecutoraId ? QString::number(*f.ejecutoraId) : QString()},
        {"cliente", f.clienteKey.value_or(QString())},
    };
    QCOMPARE(valores.value(campo), esperado);
    const bool vista = CobrosKpiDonut(donut) == CobrosKpiDonut::estado;
    QCOMPARE(r.cambioVista, vista);
    // Only the choice of view 2 asks for collections, and it does so although the state is already
    // in that view. View 1 reports a view change with nothing to load.
    QCOMPARE(r.cargarCobros, vista && valor.toInt() == 2);
    // A new view (the same one too) empties both selections and flattens the list; a filter touches neither.
    QCOMPARE(e.serviciosSeleccionados.isEmpty(), vista);
    QCOMPARE(e.borradoresSeleccionados.isEmpty(), vista);
    QCOMPARE(e.cobradoPorServicio, !vista);
}

void TstCobrosKpi::cutListsSayPrimeros()
{
    // As many collections as the limit, none tied to a service, so the controller marks the list
    // as cut.
    QStringList muchos;
    for (int i = 1; i <= CobrosController::kLimiteCobros; ++i)
        muchos << cobro(i, 0);
    CobrosFixture f({servicio(1)}, muchos);
    QVERIFY(f.controller.cobrosCortados());
    QCOMPARE(cobrosKpiAvisoCorte(f.listado()),
             std::optional<QString>(QStringLiteral("Cifras y conteos de los primeros 500 cobros que envió el servicio.")));
    // Under the limit nothing is said.
    CobrosFixture pocos({servicio(1)}, {cobro(1, 0)});
    // With a single collection the result is no text at all, not an empty one.
    QCOMPARE(cobrosKpiAvisoCorte(pocos.listado()), std::nullopt);
}

KORVAN_TEST_MAIN(TstCobrosKpi)

} // namespace tst_cobros_kpi

#include "tst_cobros_kpi.moc"
