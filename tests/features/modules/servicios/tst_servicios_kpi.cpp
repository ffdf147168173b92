/*
 * Builds services from small JSON fragments, runs them through the filter, figure, donut, menu and
 * panel functions, and compares the results with expected values. Most tests are table driven: a
 * data slot lists rows of fragments, filters and expected output, and the slot of the same name
 * rebuilds the services for each row and checks one result. Results that are awkward to compare
 * directly, such as leaders, menus and whole panels, are first turned into text by local helpers.
 * Later tests compute a whole panel, so they also check how the separate slices and figures fit
 * together. The last two cover the texts and marks shown for one service.
 */
#include "core/formatting/app_format.h"
#include "features/modules/servicios/domain/servicios_formato.h"
#include "features/modules/servicios/domain/servicios_kpi.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>
#include "test_main.h"

#include <cmath>

namespace tst_servicios_kpi {

using namespace servicios_kpi;

} // namespace tst_servicios_kpi

// The macro has to stand at global scope, so the test namespace is closed before it and opened
// again after it. Both types are used as data columns, which store their values through the
// meta-type system.
Q_DECLARE_METATYPE(servicios_kpi::Filtros)
Q_DECLARE_METATYPE(servicios_kpi::Omitir)

namespace tst_servicios_kpi {

namespace {

// Passed as the neutral colour in the donut and panel calls here, so an expected colour list can
// tell the "rest" segment from the palette colours.
constexpr Argb kNeutral = 0x6B808080;

// A service from the JSON fields after its id.
Servicio svc(int id, const QByteArray &more = {})
{
    // The fragment goes in after a comma, so it must be bare "key":value pairs without braces or a
    // leading comma. An empty fragment adds no comma and gives a service with just its id and
    // organisation.
    const QByteArray json = "{\"id_servicio\":" + QByteArray::number(id) + ",\"id_organizacion\":1"
                            + (more.isEmpty() ? QByteArray() : "," + more) + "}";
    // A fragment that isn't valid JSON raises no error here: parsing gives a null document, whose
    // object is empty, so the service loses even its id. A typo in a row therefore shows up as a
    // wrong result further on.
    return Servicio::fromJson(QJsonDocument::fromJson(json).object());
}

// Ids run from the row count down to 1, so three rows become services 3, 2 and 1. An empty row is
// still a service, one without tariff, unit, client or state, and it counts in every total of the
// slice.
QList<Servicio> svcs(const QList<QByteArray> &rows)
{
    QList<Servicio> out;
    int id = int(rows.size());
    for (const QByteArray &r : rows)
        out << svc(id--, r); // highest id first, as the period slice is
    return out;
}

// Rounds to two decimals so that expected values can be written by hand: 1 of 12 is 8.3333 and
// becomes 8.33. A missing result and an empty list both come out as an empty list, so segments()
// checks separately whether a result was there.
QList<double> pcts(const std::optional<QList<Segment>> &segments)
{
    QList<double> out;
    if (segments)
        for (const Segment &s : *segments)
            out << std::round(s.pct * 100) / 100;
    return out;
}

// Keeps segment order, so index i here belongs to index i of pcts(). As there, a missing result
// gives an empty list.
QList<Argb> colours(const std::optional<QList<Segment>> &segments)
{
    QList<Argb> out;
    if (segments)
        for (const Segment &s : *segments)
            out << s.color;
    return out;
}

// Adds an asterisk to a checked entry, so one string list checks the order, the texts and the tick
// together. The values behind the entries are left out; menus() checks some of them by converting
// them back to filters.
QStringList labels(const QList<MenuEntry> &menu)
{
    QStringList out;
    for (const MenuEntry &e : menu)
        out << e.label + (e.checked ? QStringLiteral("*") : QString());
    return out;
}

// Writes the label, a space and the share without a percent sign, as in "Hora 50". A missing
// leader becomes "none", which keeps it apart from a leader with share 0, such as "Confirmados 0".
QString leaderText(const std::optional<Leader> &l)
{
    return l ? l->label + QStringLiteral(" ") + QString::number(l->share) : QStringLiteral("none");
}

// Everything a panel shows, as text: list, figures and each card.
QStringList panelText(const Panel &p)
{
    // The order of the parts is fixed, so two panels compare equal only if list, figures and cards
    // match position by position. Menus enter by label and tick alone, so a difference in an
    // entry's value would not be seen.
    QStringList out;
    QStringList ids;
    for (const Servicio &s : p.lista)
        ids << QString::number(s.idServicio);
    out << ids.join(',') << QString::number(p.count) << p.toneladas << p.totales.pen.toString(2)
        << p.totales.usd.toString(2);
    // Walks over pointers so that the cards are not copied into the initializer list. A card added
    // to the panel must be added here too, or panelFromKeysRead() will not compare it.
    for (const Card *c : {&p.confirmacion, &p.tarifa, &p.ejecutora, &p.cliente}) {
        QStringList segments;
        for (double pct : pcts(c->segments))
            segments << QString::number(pct);
        for (Argb colour : colours(c->segments))
            segments << QString::number(colour, 16);
        out << c->key + QStringLiteral(" n=") + QString::number(c->n) + (c->filterActive ? " filtered" : "") + " tint="
                   + QString::number(c->tint, 16) + " value=" + c->filterValue.toString() + " " + leaderText(c->leader)
                   + " [" + segments.join(' ') + "] " + labels(c->menu).join('|');
    }
    return out;
}

} // namespace

// Qt Test runs the private slots in the order declared and calls a slot ending in _data first, to
// fill the table for the slot without that ending. Because the Q_OBJECT class is defined in a
// .cpp, the generated .moc has to be included after it, at the end.
class TstServiciosKpi : public QObject
{
    Q_OBJECT
private slots:
    void slices_data();
    void slices();
    void tonnes_data();
    void tonnes();
    void totals();
    void shares_data();
    void shares();
    void leaders_data();
    void leaders();
    void segments_data();
    void segments();
    void menus();
    void panelCardsIgnoreOwnFilter();
    void staleFilterValue();
    void panelFromKeysRead_data();
    void panelFromKeysRead();
    void formatters_data();
    void formatters();
    void statusTexts_data();
    void statusTexts();
};

// Each filter narrows by its own key, and a card's own filter is left out of its slice.
void TstServiciosKpi::slices_data()
{
    QTest::addColumn<Filtros>("filtros");
    QTest::addColumn<Omitir>("omitir");
    QTest::addColumn<QList<qint64>>("ids");
    // Lets a row give the four filters in one call, in the order confirmation, tariff, unit,
    // client. An argument of {} is an unset optional, which is not the same as a set but empty
    // string.
    const auto f = [](std::optional<bool> c, std::optional<QString> t, std::optional<qint64> e, std::optional<QString> cl) {
        Filtros x;
        x.confirmacion = c;
        x.tarifa = t;
        x.ejecutora = e;
        x.cliente = cl;
        return x;
    };
    QTest::newRow("none") << Filtros() << Omitir() << QList<qint64>{5, 4, 3, 2, 1};
    QTest::newRow("confirmed") << f(true, {}, {}, {}) << Omitir() << QList<qint64>{5, 2};
    QTest::newRow("unconfirmed") << f(false, {}, {}, {}) << Omitir() << QList<qint64>{4, 3, 1};
    QTest::newRow("tariff sin") << f({}, QStringLiteral("sin"), {}, {}) << Omitir() << QList<qint64>{3, 1};
    // The tariff is set here, to an empty string, and must behave like no filter. Services without
    // a tariff are asked for with "sin", as in the row before.
    QTest::newRow("empty tariff text filters nothing") << f({}, QString(), {}, {}) << Omitir() << QList<qint64>{5, 4, 3, 2, 1};
    // The constant stands for "has no unit" and is a filter value in its own right, so it picks
    // services 4 and 1, which carry no unit id.
    QTest::newRow("no unit") << f({}, {}, kSinEjecutora, {}) << Omitir() << QList<qint64>{4, 1};
    QTest::newRow("unit 7") << f({}, {}, 7, {}) << Omitir() << QList<qint64>{5, 3};
    // A client without an id is keyed by name, trimmed and in lower case: " ACME SA " becomes
    // "nom:acme sa". A name of blanks alone counts as no client, which is why the next row finds
    // service 1.
    QTest::newRow("client by name") << f({}, {}, {}, QStringLiteral("nom:acme sa")) << Omitir() << QList<qint64>{4};
    QTest::newRow("client none") << f({}, {}, {}, QStringLiteral("sin")) << Omitir() << QList<qint64>{1};
    // Filters combine with "and": confirmed and viaje each leave 5 and 2, and unit 7 then drops
    // service 2, which has unit 8. Client 10 keeps service 5.
    QTest::newRow("all four") << f(true, QStringLiteral("viaje"), 7, QStringLiteral("id:10")) << Omitir() << QList<qint64>{5};
    // Services 5 and 2 are the confirmed ones, but both have the tariff viaje. If the hora filter
    // were applied the result would be empty, so getting both back shows that the tariff was
    // skipped and confirmation was not.
    QTest::newRow("own filter left out") << f(true, QStringLiteral("hora"), {}, {}) << Omitir{.tarifa = true}
                                         << QList<qint64>{5, 2};
}

void TstServiciosKpi::slices()
{
    QFETCH(Filtros, filtros);
    QFETCH(Omitir, omitir);
    QFETCH(QList<qint64>, ids);
    // The values vary in case and padding on purpose: " Viaje " and "CONFIRMADO" must match the
    // same filters as "viaje" and "confirmado". The comparison also covers order, so filtering has
    // to keep the services as they stand in the period.
    const QList<Servicio> periodo = {
        svc(5, "\"estado\":\"CONFIRMADO\",\"flete_tipo_tarifa\":\" Viaje \",\"id_ejecutora\":7,\"id_cliente\":10"),
        svc(4, "\"cliente_nombre\":\" ACME SA \",\"flete_tipo_tarifa\":\"hora\""),
        svc(3, "\"id_ejecutora\":7,\"id_cliente\":9"),
        svc(2, "\"estado\":\"confirmado\",\"flete_tipo_tarifa\":\"viaje\",\"id_ejecutora\":8,\"id_cliente\":10"),
        svc(1, "\"cliente_nombre\":\"  \""),
    };
    QList<qint64> got;
    for (const Servicio &s : aplicandoParcial(periodo, filtros, omitir))
        got << s.idServicio;
    QCOMPARE(got, ids);
}

void TstServiciosKpi::tonnes_data()
{
    QTest::addColumn<QList<QByteArray>>("rows");
    QTest::addColumn<QString>("text");
    // 12000 KG is 12 t, and 3.5 TN is added as it is, which gives 15.50. The 999 belongs to a
    // viaje service and must not enter the sum.
    QTest::newRow("kg and TN, viaje ignored")
        << QList<QByteArray>{"\"flete_tipo_tarifa\":\"tonelada\",\"peso_ticket\":12000,\"unidad_ticket\":\"KG\"",
                             "\"flete_tipo_tarifa\":\"Tonelada\",\"peso_ticket\":3.5,\"unidad_ticket\":\"TN\"",
                             "\"flete_tipo_tarifa\":\"viaje\",\"peso_ticket\":999"}
        << QStringLiteral("15.50 t");
    QTest::newRow("100 or more: one decimal") << QList<QByteArray>{"\"flete_tipo_tarifa\":\"tonelada\",\"peso_ticket\":150"}
                                              << QStringLiteral("150.0 t");
    // A weight without a unit is read as tonnes, and " kilo " is trimmed and taken as kilograms: 2
    // + 500 / 1000 = 2.50.
    QTest::newRow("no unit is tonnes, kilos unit") << QList<QByteArray>{
        "\"flete_tipo_tarifa\":\"tonelada\",\"peso_ticket\":2", "\"flete_tipo_tarifa\":\"tonelada\",\"peso_ticket\":500,\"unidad_ticket\":\" kilo \""}
                                                   << QStringLiteral("2.50 t");
    // A unit that isn't recognised, here m3, is not converted or dropped; its number is added as
    // tonnes, so 1 + 2 gives 3.00.
    QTest::newRow("toneladas word, other unit as is") << QList<QByteArray>{
        "\"flete_tipo_tarifa\":\"tonelada\",\"peso_ticket\":1,\"unidad_ticket\":\"toneladas\"",
        "\"flete_tipo_tarifa\":\"tonelada\",\"peso_ticket\":2,\"unidad_ticket\":\"m3\""} << QStringLiteral("3.00 t");
    // Services that add up to no tonnes show "0 t", while the dash in the next row is kept for a
    // slice with no services.
    QTest::newRow("services without tonnes") << QList<QByteArray>{"\"flete_tipo_tarifa\":\"tonelada\",\"peso_ticket\":0", "\"flete_tipo_tarifa\":\"tonelada\""}
                                             << QStringLiteral("0 t");
    QTest::newRow("no services") << QList<QByteArray>{} << QStringLiteral("—");
}

void TstServiciosKpi::tonnes()
{
    QFETCH(QList<QByteArray>, rows);
    QFETCH(QString, text);
    QCOMPARE(toneladasTexto(svcs(rows)), text);
}

void TstServiciosKpi::totals()
{
    // The blank-padded " usd " still counts as USD, and a missing currency counts as PEN. The
    // negative amount must be left out: with the -20 the PEN total would be 30.11 instead of
    // 50.11. The final USD row has no amount and leaves that total at 100.
    const Totales t = totalesFacturacion(svcs({"\"flete_moneda\":\" usd \",\"total_factura\":100",
                                               "\"total_factura\":50.105", "\"total_factura\":0",
                                               "\"flete_moneda\":\"EUR\",\"total_factura\":0.005",
                                               "\"total_factura\":-20", "\"flete_moneda\":\"USD\""}));
    // Summed in Decimal: 50.105 + 0.005 is exactly 50.11, other currencies count as PEN.
    QCOMPARE(t.pen, Decimal::fromString(u"50.11").value());
    QCOMPARE(t.usd, Decimal::fromInteger(100));
    QCOMPARE(totalesFacturacion({}).usd, Decimal());
}

void TstServiciosKpi::shares_data()
{
    QTest::addColumn<int>("k");
    QTest::addColumn<int>("n");
    QTest::addColumn<int>("share");
    // Halves round up: 1 of 8 is 12.5 and gives 13. Rounding halves to the even number would give
    // 12 here, and 0 for the 0.5 of "1 of 200".
    QTest::newRow("1 of 8") << 1 << 8 << 13;
    QTest::newRow("3 of 8") << 3 << 8 << 38;
    QTest::newRow("1 of 3") << 1 << 3 << 33;
    QTest::newRow("2 of 3") << 2 << 3 << 67;
    QTest::newRow("1 of 200") << 1 << 200 << 1;
    QTest::newRow("0 of 5") << 0 << 5 << 0;
    QTest::newRow("all") << 7 << 7 << 100;
}

void TstServiciosKpi::shares()
{
    QFETCH(int, k);
    QFETCH(int, n);
    QFETCH(int, share);
    QCOMPARE(sharePercent(k, n), share);
}

void TstServiciosKpi::leaders_data()
{
    QTest::addColumn<QString>("card");
    QTest::addColumn<QList<QByteArray>>("rows");
    QTest::addColumn<QVariant>("filtro");
    QTest::addColumn<QString>("leader");
    const QVariant none;
    // Both tariffs have 1 of 2, so the fixed tariff order decides, and it puts Hora before Bolsa.
    // Row order does not matter: bolsa comes first in the rows and still loses.
    QTest::newRow("tariff tie: earlier key") << "tarifa" << QList<QByteArray>{"\"flete_tipo_tarifa\":\"bolsa\"", "\"flete_tipo_tarifa\":\"hora\""}
                                             << none << "Hora 50";
    // The two x services can't lead although they are the larger group, but they still count in
    // the total: Otro has 1 of 3, which is 33 and not 100.
    QTest::newRow("unknown tariffs never lead") << "tarifa" << QList<QByteArray>{"\"flete_tipo_tarifa\":\"x\"", "\"flete_tipo_tarifa\":\"x\"", "\"flete_tipo_tarifa\":\"otro\""}
                                                << none << "Otro 33";
    QTest::newRow("only unknown tariffs") << "tarifa" << QList<QByteArray>{"\"flete_tipo_tarifa\":\"x\""} << none << "none";
    // With a filter the leader is the filtered value, not the largest group. Viaje has two
    // services here, yet the result is the single one without a tariff, 1 of 3.
    QTest::newRow("tariff filtered") << "tarifa" << QList<QByteArray>{"", "\"flete_tipo_tarifa\":\"viaje\"", "\"flete_tipo_tarifa\":\"viaje\""}
                                     << QVariant(QStringLiteral("sin")) << "Sin tipo 33";
    // A filtered tariff that no service has gives no leader. Confirmation differs: its row with
    // none confirmed expects a leader with share 0.
    QTest::newRow("tariff filtered, absent") << "tarifa" << QList<QByteArray>{"\"flete_tipo_tarifa\":\"viaje\""}
                                             << QVariant(QStringLiteral("bolsa")) << "none";
    QTest::newRow("unit tie: lower id") << "ejecutora" << QList<QByteArray>{"\"id_ejecutora\":9", "\"id_ejecutora\":4", "\"id_ejecutora\":4", "\"id_ejecutora\":9"}
                                        << none << "Norte 50";
    // Each has 1 of 2, and the group without a unit goes before unit 4, in line with the lower-id
    // rule of the row above.
    QTest::newRow("no unit wins a tie") << "ejecutora" << QList<QByteArray>{"\"id_ejecutora\":4", ""} << none << "Sin ejecutora 50";
    // Unit 77 is in the name map of leaders(), but with a name made of blanks, so the label falls
    // back to the id.
    QTest::newRow("unit not loaded") << "ejecutora" << QList<QByteArray>{"\"id_ejecutora\":77"} << none << "Ejecutora #77 100";
    QTest::newRow("unit filtered") << "ejecutora" << QList<QByteArray>{"\"id_ejecutora\":4", "\"id_ejecutora\":9", "\"id_ejecutora\":9"}
                                   << QVariant(qint64(4)) << "Norte 33";
    // Client keys are compared as text, so "id:10" comes before "id:9" because the character 1
    // sorts before 9. Comparing the ids as numbers would turn this result round.
    QTest::newRow("client tie: id:10 before id:9") << "cliente" << QList<QByteArray>{"\"id_cliente\":9,\"cliente_nombre\":\"Nueve\"", "\"id_cliente\":10,\"cliente_nombre\":\"Diez\""}
                                                   << none << "Diez 50";
    // The same text order settles ties between kinds of key: "id:" sorts before "nom:", and "nom:"
    // before "sin". Each has 1 of 3, and client 99 has no name, so its label is built from the id.
    QTest::newRow("client tie: id before name, sin last") << "cliente" << QList<QByteArray>{"", "\"cliente_nombre\":\"Zeta\"", "\"id_cliente\":99"}
                                                          << none << "Cliente #99 33";
    // One client can carry different names in different services. Without a filter the name comes
    // from the last service in the slice; with a filter, in the next row, it comes from the first.
    QTest::newRow("unfiltered leader: name of the last") << "cliente" << QList<QByteArray>{"\"id_cliente\":3,\"cliente_nombre\":\"Primero\"", "\"id_cliente\":3,\"cliente_nombre\":\"Último\""}
                                                         << none << "Último 100";
    QTest::newRow("filtered leader: name of the first") << "cliente" << QList<QByteArray>{"\"id_cliente\":3,\"cliente_nombre\":\"Primero\"", "\"id_cliente\":3,\"cliente_nombre\":\"Último\""}
                                                        << QVariant(QStringLiteral("id:3")) << "Primero 100";
    QTest::newRow("confirmation, no filter") << "confirmacion" << QList<QByteArray>{"\"estado\":\"confirmado\"", "", ""} << none << "Confirmados 33";
    // Two of the three services have no state and count as unconfirmed: 2 of 3 is 67. The filter
    // false is a real choice and must not be taken for "no filter".
    QTest::newRow("confirmation false") << "confirmacion" << QList<QByteArray>{"\"estado\":\"confirmado\"", "", ""} << QVariant(false) << "Sin confirmar 67";
    QTest::newRow("confirmation true, none confirmed") << "confirmacion" << QList<QByteArray>{""} << QVariant(true) << "Confirmados 0";
    QTest::newRow("empty slice") << "cliente" << QList<QByteArray>{} << none << "none";
}

void TstServiciosKpi::leaders()
{
    QFETCH(QString, card);
    QFETCH(QList<QByteArray>, rows);
    QFETCH(QVariant, filtro);
    QFETCH(QString, leader);
    const QList<Servicio> slice = svcs(rows);
    // The padding in " Norte " is deliberate: the expected labels have none, so names must be
    // trimmed before use.
    const NombresEjecutora nombres{{4, QStringLiteral(" Norte ")}, {9, QStringLiteral("Sur")}, {77, QStringLiteral("  ")}};
    std::optional<Leader> got;
    // An invalid QVariant stands for no filter and becomes an unset optional. Testing isValid()
    // rather than the value keeps a filter of false apart from no filter. A card name not matched
    // by the branches goes to confirmation, so a misspelt name in a row would test the wrong
    // function.
    if (card == QLatin1String("tarifa"))
        got = kpiLeaderTarifa(slice, filtro.isValid() ? std::optional(filtro.toString()) : std::nullopt);
    else if (card == QLatin1String("ejecutora"))
        got = kpiLeaderEjecutora(slice, nombres, filtro.isValid() ? std::optional(filtro.toLongLong()) : std::nullopt);
    else if (card == QLatin1String("cliente"))
        got = kpiLeaderCliente(slice, filtro.isValid() ? std::optional(filtro.toString()) : std::nullopt);
    else
        got = kpiLeaderConfirmacion(slice, filtro.isValid() ? std::optional(filtro.toBool()) : std::nullopt);
    QCOMPARE(leaderText(got), leader);
}

void TstServiciosKpi::segments_data()
{
    QTest::addColumn<QString>("card");
    QTest::addColumn<QList<QByteArray>>("rows");
    QTest::addColumn<QVariant>("filtro");
    QTest::addColumn<QList<double>>("pcts");
    QTest::addColumn<QList<Argb>>("colours");
    const QVariant none;
    QList<QByteArray> tenClients;
    for (int i = 0; i < 10; ++i)
        tenClients << "\"id_cliente\":" + QByteArray::number(i);
    // Client 5 now has three services and the other nine have one each, 12 in total.
    tenClients << "\"id_cliente\":5" << "\"id_cliente\":5";
    // Takes the whole palette, so the row also states that there is one palette colour for each
    // client shown on its own. The neutral colour is appended when the row is written.
    QList<Argb> clientColours(std::begin(kClientePalette), std::end(kClientePalette));
    // Client 5 has 3 of 12, or 25. Seven more clients have 1 of 12, or 8.33, which makes eight
    // segments. The two clients left over are joined as 2 of 12, or 16.67, at the end.
    QList<double> clientPcts{25, 8.33, 8.33, 8.33, 8.33, 8.33, 8.33, 8.33, 16.67};
    QTest::newRow("ten clients: 8 plus rest")
        << "cliente" << tenClients << none << clientPcts << (clientColours << kNeutral);
    // Hora has 2 of 5, and Otro and the missing tariff 1 of 5 each. The x service gets no segment
    // but stays in the total, so the shares add up to 80. Hora takes the first palette colour
    // because Viaje is absent: colours go to the tariffs present, not to fixed tariffs.
    QTest::newRow("tariffs: known keys in order, palette by presence")
        << "tarifa" << QList<QByteArray>{"\"flete_tipo_tarifa\":\"otro\"", "\"flete_tipo_tarifa\":\"x\"", "\"flete_tipo_tarifa\":\"hora\"", "\"flete_tipo_tarifa\":\"hora\"", ""}
        << none << QList<double>{40, 20, 20} << QList<Argb>{kTarifaPalette[0], kTarifaPalette[1], kTarifaPalette[2]};
    // A filter always gives two segments here, the filtered value and the rest. The first one
    // stays even at 0, though the same case gives no leader.
    QTest::newRow("tariff filter: share against rest, also at 0")
        << "tarifa" << QList<QByteArray>{"\"flete_tipo_tarifa\":\"viaje\""} << QVariant(QStringLiteral("bolsa"))
        << QList<double>{0, 100} << QList<Argb>{kTarifaPalette[0], kNeutral};
    QTest::newRow("only unknown tariffs: none") << "tarifa" << QList<QByteArray>{"\"flete_tipo_tarifa\":\"x\""} << none
                                                << QList<double>{} << QList<Argb>{};
    // Unit 4 has 2 of 4 and goes first. Unit 9 and the group without a unit tie at 25 and keep the
    // order of the rows, which is not the lower-id rule used for the leader.
    QTest::newRow("units by count, ties by first appearance")
        << "ejecutora" << QList<QByteArray>{"\"id_ejecutora\":9", "\"id_ejecutora\":4", "\"id_ejecutora\":4", ""}
        << none << QList<double>{50, 25, 25} << QList<Argb>{kEjecutoraPalette[0], kEjecutoraPalette[1], kEjecutoraPalette[2]};
    QTest::newRow("confirmation") << "confirmacion" << QList<QByteArray>{"\"estado\":\"confirmado\"", "", "", ""} << none
                                  << QList<double>{25, 75} << QList<Argb>{kConfirmado, kSinConfirmar};
    QTest::newRow("confirmation true, none confirmed") << "confirmacion" << QList<QByteArray>{"", ""} << QVariant(true)
                                                       << QList<double>{0, 100} << QList<Argb>{kConfirmado, kNeutral};
    // The filtered state comes first and keeps its own colour, so here the unconfirmed colour
    // leads, and the confirmed services become the neutral rest.
    QTest::newRow("confirmation false") << "confirmacion" << QList<QByteArray>{"\"estado\":\"confirmado\"", ""} << QVariant(false)
                                        << QList<double>{50, 50} << QList<Argb>{kSinConfirmar, kNeutral};
    QTest::newRow("empty slice") << "ejecutora" << QList<QByteArray>{} << none << QList<double>{} << QList<Argb>{};
}

void TstServiciosKpi::segments()
{
    QFETCH(QString, card);
    QFETCH(QList<QByteArray>, rows);
    QFETCH(QVariant, filtro);
    QFETCH(QList<double>, pcts);
    QFETCH(QList<Argb>, colours);
    const QList<Servicio> slice = svcs(rows);
    std::optional<QList<Segment>> got;
    if (card == QLatin1String("tarifa"))
        got = donutSegmentsTarifa(slice, filtro.isValid() ? std::optional(filtro.toString()) : std::nullopt, kNeutral);
    else if (card == QLatin1String("ejecutora"))
        got = donutSegmentsEjecutora(slice, filtro.isValid() ? std::optional(filtro.toLongLong()) : std::nullopt, kNeutral);
    else if (card == QLatin1String("cliente"))
        got = donutSegmentsCliente(slice, filtro.isValid() ? std::optional(filtro.toString()) : std::nullopt, kNeutral);
    else
        got = donutSegmentsConfirmacion(slice, filtro.isValid() ? std::optional(filtro.toBool()) : std::nullopt, kNeutral);
    // An empty expected list means that no result may be returned at all; a returned list with no
    // segments would fail here, though the next two comparisons would accept it.
    QCOMPARE(got.has_value(), !pcts.isEmpty());
    // The fetched locals hide the helper functions of the same names, so the helpers have to be
    // called through the namespace.
    QCOMPARE(tst_servicios_kpi::pcts(got), pcts);
    QCOMPARE(tst_servicios_kpi::colours(got), colours);
}

void TstServiciosKpi::menus()
{
    // The slice has two services without a unit, and client 9 appears twice under different names,
    // so the menus have to merge duplicates and pick one name.
    const QList<Servicio> slice = svcs({"\"id_ejecutora\":9,\"id_cliente\":9,\"cliente_nombre\":\"Primero\"",
                                        "\"id_ejecutora\":4,\"id_cliente\":9,\"cliente_nombre\":\"Segundo\"",
                                        "\"id_cliente\":10", "\"cliente_nombre\":\"Acme\""});
    const NombresEjecutora nombres{{4, QStringLiteral("Norte")}};
    QCOMPARE(labels(menuConfirmacion(std::nullopt)), (QStringList{"Todos*", "Confirmados", "Sin confirmar"}));
    QCOMPARE(labels(menuConfirmacion(false)), (QStringList{"Todos", "Confirmados", "Sin confirmar*"}));
    // Always the six types, with the check on the value even when no service has it.
    QCOMPARE(labels(menuTarifa(QStringLiteral("bolsa"))),
             (QStringList{"Todos", "Viaje", "Hora", "Bolsa*", "Tonelada", "Otro", "Sin tipo"}));
    QCOMPARE(labels(menuEjecutora(slice, nombres, std::nullopt)),
             (QStringList{"Todos*", "Sin ejecutora", "Norte", "Ejecutora #9"}));
    // Both services left have a unit, so there is no "Sin ejecutora" entry although that filter is
    // set, and nothing is ticked. The tariff menu differs: it lists its types whether or not the
    // slice has them.
    QCOMPARE(labels(menuEjecutora(slice.mid(0, 2), nombres, kSinEjecutora)), (QStringList{"Todos", "Norte", "Ejecutora #9"}));
    // Keys in code-unit order; a key named by its first service of the slice.
    QCOMPARE(labels(menuCliente(slice, QStringLiteral("id:9"))),
             (QStringList{"Todos", "Cliente #10", "Primero*", "Acme"}));
    const QList<MenuEntry> ejecutoras = menuEjecutora(slice, nombres, std::nullopt);
    QCOMPARE(ejecutoraDesdeMenu(ejecutoras[0].value.toLongLong()), std::nullopt);
    QCOMPARE(ejecutoraDesdeMenu(ejecutoras[1].value.toLongLong()), std::optional<qint64>(kSinEjecutora));
    QCOMPARE(clienteDesdeMenu(menuCliente(slice, std::nullopt)[0].value.toString()), std::nullopt);
    QCOMPARE(tarifaDesdeMenu(menuTarifa(std::nullopt)[0].value.toString()), std::nullopt);
    // Entry 2 is "Sin confirmar" and must give an optional holding false, not an empty one, or
    // choosing it would show everything.
    QCOMPARE(confirmacionDesdeMenu(menuConfirmacion(std::nullopt)[2].value.toInt()), std::optional<bool>(false));

    Filtros f;
    QVERIFY(!f.hayActivos());
    // Tariff and client are set here, but to empty strings, and that must not count as an active
    // filter, which matches the row in slices_data() where empty text filters nothing.
    f.tarifa = QString();
    f.cliente = QString();
    QVERIFY(!f.hayActivos());
    // Asking for services without a unit does count as an active filter, unlike the empty strings
    // above.
    f.ejecutora = kSinEjecutora;
    QVERIFY(f.hayActivos());
    f.limpiar();
    QVERIFY(!f.hayActivos());
}

// With the tariff filter "bolsa" the Tarifa card still counts its own slice,
// while the other cards and the list count only bolsa services.
void TstServiciosKpi::panelCardsIgnoreOwnFilter()
{
    const QList<Servicio> periodo = svcs({"\"flete_tipo_tarifa\":\"bolsa\",\"id_cliente\":1,\"estado\":\"confirmado\"",
                                          "\"flete_tipo_tarifa\":\"viaje\",\"id_cliente\":2",
                                          "\"flete_tipo_tarifa\":\"viaje\",\"id_cliente\":2",
                                          "\"flete_tipo_tarifa\":\"bolsa\",\"id_cliente\":1"});
    Filtros f;
    f.tarifa = QStringLiteral("bolsa");
    const Panel p = computePanel(periodo, f, {}, kNeutral);
    // The list is filtered and keeps the two bolsa services. The Tarifa card still sees all four,
    // so its leader is 2 of 4 and its donut is bolsa 50 against a rest of 50.
    QCOMPARE(p.count, 2);
    QCOMPARE(p.tarifa.n, 4);
    QCOMPARE(leaderText(p.tarifa.leader), QStringLiteral("Bolsa 50"));
    QCOMPARE(pcts(p.tarifa.segments), (QList<double>{50, 50}));
    QCOMPARE(p.cliente.n, 2);
    QCOMPARE(leaderText(p.cliente.leader), QStringLiteral("Cliente #1 100"));
    // One of the two bolsa services is confirmed, hence 50. Counted over the whole period it would
    // be 1 of 4, or 25, so this shows that the tariff filter reaches the other cards.
    QCOMPARE(leaderText(p.confirmacion.leader), QStringLiteral("Confirmados 50"));
    QVERIFY(p.tarifa.hasData());
}

// A client filter whose client has no service left in the months: the card
// has no data, the list is empty and the filters stay active.
void TstServiciosKpi::staleFilterValue()
{
    Filtros f;
    f.cliente = QStringLiteral("id:7");
    const Panel p = computePanel(svcs({"\"id_cliente\":1", "\"id_cliente\":2"}), f, {}, kNeutral);
    QVERIFY(p.lista.isEmpty());
    QVERIFY(!p.cliente.hasData());
    // The card leaves out its own filter, so it counts both services even though neither belongs
    // to client 7. A card can therefore have services and still no data.
    QCOMPARE(p.cliente.n, 2);
    QVERIFY(f.hayActivos());
    QCOMPARE(labels(p.cliente.menu), (QStringList{"Todos", "Cliente #1", "Cliente #2"}));
    // With no services and no filters the panel must still be computed: the count is 0, the tonnes
    // show a dash and the four cards report no data.
    const Panel empty = computePanel({}, {}, {}, kNeutral);
    QCOMPARE(empty.count, 0);
    QCOMPARE(empty.toneladas, QStringLiteral("—"));
    QVERIFY(!empty.confirmacion.hasData() && !empty.tarifa.hasData() && !empty.ejecutora.hasData() && !empty.cliente.hasData());
}

// The keys read once per month slice give the panel that reading every service gives.
void TstServiciosKpi::panelFromKeysRead_data()
{
    QTest::addColumn<Filtros>("filtros");
    const auto f = [](std::optional<bool> c, std::optional<QString> t, std::optional<qint64> e, std::optional<QString> cl) {
        Filtros x;
        x.confirmacion = c;
        x.tarifa = t;
        x.ejecutora = e;
        x.cliente = cl;
        return x;
    };
    QTest::newRow("none") << Filtros();
    QTest::newRow("confirmed") << f(true, {}, {}, {});
    QTest::newRow("tariff") << f({}, QStringLiteral("viaje"), {}, {});
    // Only the first service passes both. Client 2 also has the tonelada service, which has no
    // unit, and unit 31 also has a service keyed by client name.
    QTest::newRow("unit and client") << f({}, {}, qint64(31), QStringLiteral("id:2"));
    // This leaves the second and fourth services: neither has a state, and "Agro Sur" is keyed in
    // lower case. The first of them is in USD, so the currency totals are compared as well.
    QTest::newRow("client by name, unconfirmed") << f(false, {}, {}, QStringLiteral("nom:agro sur"));
    // The single bolsa service is not confirmed, so the list is empty. It checks that both ways of
    // computing also agree on empty slices.
    QTest::newRow("every filter, nothing passes") << f(true, QStringLiteral("bolsa"), kSinEjecutora, QStringLiteral("sin"));
}

void TstServiciosKpi::panelFromKeysRead()
{
    QFETCH(Filtros, filtros);
    const QList<Servicio> periodo =
        svcs({"\"flete_tipo_tarifa\":\"viaje\",\"id_cliente\":2,\"id_ejecutora\":31,\"estado\":\"confirmado\",\"total_factura\":100",
              "\"flete_tipo_tarifa\":\" Bolsa \",\"cliente_nombre\":\"Agro Sur\",\"flete_moneda\":\"USD\",\"total_factura\":40",
              "\"flete_tipo_tarifa\":\"tonelada\",\"peso_ticket\":12.5,\"id_cliente\":2",
              "\"id_ejecutora\":31,\"cliente_nombre\":\"Agro Sur\"",
              "\"flete_tipo_tarifa\":\"viaje\",\"id_cliente\":3,\"estado\":\"confirmado\""});
    const NombresEjecutora nombres{{31, QStringLiteral("Norte")}};
    // The expected text comes from the overload that takes no keys, so this test shows that the
    // two overloads agree; the values themselves are checked by the other tests.
    const QStringList expected = panelText(computePanel(periodo, filtros, nombres, kNeutral));
    QCOMPARE(panelText(computePanel(periodo, clavesDe(periodo), filtros, nombres, kNeutral)), expected);
    // Keys of another slice are left aside, never read against these services.
    QCOMPARE(panelText(computePanel(periodo, clavesDe(periodo.mid(1)), filtros, nombres, kNeutral)), expected);
}

void TstServiciosKpi::formatters_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QStringList>("texts"); // table quantity, card quantity, card line, route, unit line
    // The last text is two dashes because unit and code each give one when missing, with no
    // separator between them. With a unit alone it becomes "Norte—", and the " · " appears when
    // there is a code.
    QTest::newRow("nothing") << QByteArray() << QStringList{"—", "—", "—", "—", "——"};
    QTest::newRow("unit not loaded, code") << QByteArray("\"id_ejecutora\":31,\"codigo\":\" EXP-1 \"")
                                           << QStringList{"—", "—", "—", "—", "Ejecutora #31 · EXP-1"};
    // An origin made of blanks counts as missing, so the route is the destination alone, trimmed
    // and without an arrow.
    QTest::newRow("only destination") << QByteArray("\"flete_lugar_destino\":\" Lima \",\"flete_lugar_origen\":\"  \"")
                                      << QStringList{"—", "—", "—", "Lima", "——"};
    QTest::newRow("route") << QByteArray("\"flete_lugar_origen\":\"Ica\",\"flete_lugar_destino\":\"Lima\",\"id_ejecutora\":4")
                           << QStringList{"—", "—", "—", "Ica → Lima", "Norte—"};
    QTest::newRow("1 bag") << QByteArray("\"flete_tipo_tarifa\":\"bolsa\",\"cantidad_bolsas_ticket\":1")
                           << QStringList{"1 bolsa", "1 bolsa", "1 bolsa", "—", "——"};
    // The table drops trailing zeros and shows 2.5, while the card uses two decimals for a
    // fraction and none for a whole number. One bag takes the singular, as the row above shows.
    QTest::newRow("2.5 bags") << QByteArray("\"flete_tipo_tarifa\":\"bolsa\",\"cantidad_bolsas_ticket\":2.5")
                              << QStringList{"2.5 bolsas", "2.50 bolsas", "2.50 bolsas", "—", "——"};
    // A quantity of 0 is shown as missing. The card line then falls back to the name of the tariff
    // instead of a dash.
    QTest::newRow("0 bags") << QByteArray("\"flete_tipo_tarifa\":\"bolsa\",\"cantidad_bolsas_ticket\":0")
                            << QStringList{"—", "—", "Bolsa", "—", "——"};
    // A missing unit is taken as tonnes, but written differently: TN with two decimals in the
    // table, the full word on the card.
    QTest::newRow("28 t without unit") << QByteArray("\"flete_tipo_tarifa\":\"tonelada\",\"peso_ticket\":28")
                                       << QStringList{"28.00 TN", "28 toneladas", "28 toneladas", "—", "——"};
    QTest::newRow("1 t") << QByteArray("\"flete_tipo_tarifa\":\"tonelada\",\"peso_ticket\":1,\"unidad_ticket\":\"T\"")
                         << QStringList{"1.00 T", "1 tonelada", "1 tonelada", "—", "——"};
    QTest::newRow("12.5 kg") << QByteArray("\"flete_tipo_tarifa\":\"otro\",\"peso_ticket\":12.5,\"unidad_ticket\":\" kg \"")
                             << QStringList{"12.50 kg", "12.50 kg", "12.50 kg", "—", "——"};
    // For a viaje the card line adds the freight amount after the weight, and a missing currency
    // is shown as PEN. The expected amount is built with the app's own formatter, so the row does
    // not depend on how that formatter writes money.
    QTest::newRow("viaje with weight and amount")
        << QByteArray("\"flete_tipo_tarifa\":\"viaje\",\"peso_ticket\":3,\"unidad_ticket\":\"TN\",\"flete_monto_base\":1500")
        << QStringList{"3.00 TN", "3.00 TN", "3.00 TN · " + formatAppCurrency(Decimal::fromInteger(1500), "PEN"), "—", "——"};
    // Without a weight the tariff name takes its place in front of the amount, and "VIAJE" is
    // recognised in capitals.
    QTest::newRow("viaje without weight") << QByteArray("\"flete_tipo_tarifa\":\"VIAJE\",\"flete_monto_base\":80,\"flete_moneda\":\"USD\"")
                                          << QStringList{"—", "—", "Viaje · " + formatAppCurrency(Decimal::fromInteger(80), "USD"), "—", "——"};
}

void TstServiciosKpi::formatters()
{
    QFETCH(QByteArray, json);
    QFETCH(QStringList, texts);
    // The JSON column holds just the fragment, so the first row, with an empty one, becomes a
    // service with its id and organisation alone.
    const Servicio s = svc(1, json);
    const NombresEjecutora nombres{{4, QStringLiteral("Norte")}};
    namespace f = servicios_formato;
    QCOMPARE((QStringList{f::cantidadTabla(s), f::cantidadCard(s), f::lineaCantidadFlete(s), f::ruta(s),
                          f::lineaEjecutoraCodigo(s, nombres)}),
             texts);
}

void TstServiciosKpi::statusTexts_data()
{
    QTest::addColumn<QString>("estado");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("marca");
    using M = servicios_formato::Marca;
    // Blanks and capitals are ignored when the state is read. The mark is stored as an int, so the
    // enum needs no meta-type to serve as a column.
    QTest::newRow("observed with blank") << " OBSERVADO" << "Observado" << int(M::observado);
    QTest::newRow("complete") << "completo" << "Completo" << int(M::completo);
    QTest::newRow("completed") << "Completado " << "Completo" << int(M::completo);
    // Text and mark are decided separately: this state reads "Completo" but keeps the waiting
    // mark, so neither can be derived from the other.
    QTest::newRow("not applicable: waiting mark") << "no_aplica" << "Completo" << int(M::espera);
    QTest::newRow("in progress") << "en_proceso" << "En proceso" << int(M::espera);
    // An unknown state is not an error; it falls back to "Pendiente" with the waiting mark.
    QTest::newRow("anything else") << "raro" << "Pendiente" << int(M::espera);
}

void TstServiciosKpi::statusTexts()
{
    QFETCH(QString, estado);
    QFETCH(QString, text);
    QFETCH(int, marca);
    QCOMPARE(servicios_formato::statusTooltip(estado), text);
    QCOMPARE(int(servicios_formato::statusMarca(estado)), marca);

    // The whole record: money in the freight currency, the carrier stage replaced by the shipper guide.
    const Servicio s = svc(1, "\"flete_moneda\":\"USD\",\"total_factura\":10,\"estado\":\"confirmado\","
                              "\"estado_transportista\":\"pendiente\",\"modo_transportista\":\"sustituida_por_grr\","
                              "\"fecha_servicio\":\"2026-03-05\"");
    QCOMPARE(servicios_formato::total(s), formatAppCurrency(Decimal::fromInteger(10), QStringLiteral("USD")));
    // The carrier state itself is "pendiente", but the mode "sustituida_por_grr" overrides it, so
    // the tooltip reads "Completo". The mark in the next check must follow the same override,
    // which is why it starts from the service's label and not from the raw state.
    QCOMPARE(servicios_formato::transportistaTooltip(s), QStringLiteral("Completo"));
    QCOMPARE(servicios_formato::statusMarca(s.estadoTransportistaEtiquetaUi()), servicios_formato::Marca::completo);
    QCOMPARE(servicios_formato::operativoLabel(s), QStringLiteral("Confirmado"));
    QCOMPARE(servicios_formato::fecha(s), QStringLiteral("2026-03-05"));
    // A service without an invoice total shows a dash, not an amount of zero.
    QCOMPARE(servicios_formato::total(svc(2)), QStringLiteral("—"));
}

KORVAN_TEST_MAIN(TstServiciosKpi)

} // namespace tst_servicios_kpi

#include "tst_servicios_kpi.moc"
