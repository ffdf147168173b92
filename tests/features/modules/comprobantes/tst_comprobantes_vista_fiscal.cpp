/*
 * Checks the rules behind the voucher cards without building a widget: which description an
 * expense gets, how far an amount may differ, how cards fall into a grid, and how they are keyed,
 * titled and unfolded. The earlier tests feed small JSON objects straight into free functions,
 * many of them from data tables. The last two load a listing through the fake service and question
 * a ComprobantesVistaFiscal built on that model. There the load has to come first, because labels
 * and amounts are read from the loaded rows.
 */
#include "core/formatting/app_format.h"
#include "features/finance/models/pago.h"
#include "features/modules/comprobantes/controllers/comprobantes_vista_fiscal.h"
#include "listado_fixture.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>
#include "test_main.h"

namespace tst_comprobantes_vista_fiscal {

namespace vf = comprobantes_vista_fiscal;

namespace {

// Text that does not parse gives an empty object rather than an error, so a typo in a literal
// turns up as a voucher without fields and not as a parse failure.
QJsonObject json(const QByteArray &texto)
{
    return QJsonDocument::fromJson(texto).object();
}

// Three expenses and three described lines without an expense, out of order.
const QByteArray kTresPorOrden = R"({"ids_gasto":[11,12,13],"detalle_lineas":[
    {"descripcion":"Llantas","orden":3},{"descripcion":"Aceite","orden":1},{"descripcion":" Filtro ","orden":2}]})";

// Two lines (no place match for one expense) and a snapshot total of `m`.
QByteArray porMonto(const char *lineas)
{
    // With one expense and two or more described lines the counts differ, so the match by place
    // gives nothing and the match by amount is reached. The caller passes the lines separated by
    // commas and without the brackets.
    return QByteArray(R"({"ids_gasto":[11],"detalle_lineas":[)") + lineas + "]}";
}

} // namespace

class TstComprobantesVistaFiscal : public QObject
{
    Q_OBJECT
private slots:
    void descripcionDelGasto_data();
    void descripcionDelGasto();
    void toleranciaPorMonto_data();
    void toleranciaPorMonto();
    void columnasYCeldas_data();
    void columnasYCeldas();
    void tarjetasUnaPorClaveYOrdenadas();
    void claveUnica_data();
    void claveUnica();
    void tarjetaDePago_data();
    void tarjetaDePago();
    void expansionSueltaNoEsLaDelGrupo();
    void sobreElListadoCargado();
    void montoCabeceraRendidoEnTabla();
};

void TstComprobantesVistaFiscal::descripcionDelGasto_data()
{
    QTest::addColumn<QByteArray>("comprobante");
    QTest::addColumn<qint64>("idGasto");
    QTest::addColumn<QByteArray>("snapshot"); // empty: none
    QTest::addColumn<QString>("gasto");       // the found expense's description; empty: none found
    QTest::addColumn<QString>("esperada");

    // By place: the lines sorted by "orden", the expense's place in the list.
    QTest::newRow("orden 3 1 2, first expense") << kTresPorOrden << qint64(11) << QByteArray() << QString() << "Aceite";
    QTest::newRow("orden 3 1 2, second expense") << kTresPorOrden << qint64(12) << QByteArray() << QString() << "Filtro";
    QTest::newRow("orden 3 1 2, third expense") << kTresPorOrden << qint64(13) << QByteArray() << QString() << "Llantas";
    // Four lines cannot be paired with three expenses one to one. Taking the first by order would
    // answer A, so the voucher's own description is expected instead.
    QTest::newRow("four lines for three expenses: no place")
        << QByteArray(R"({"ids_gasto":[11,12,13],"descripcion":"Compra de repuestos","detalle_lineas":[
               {"descripcion":"A","orden":1},{"descripcion":"B","orden":2},{"descripcion":"C","orden":3},{"descripcion":"D","orden":4}]})")
        << qint64(11) << QByteArray() << QString() << "Compra de repuestos";
    // Dropping the blank line leaves two lines for two expenses, so the counts agree again.
    // Without "orden" the array's order holds, and expense 12, the second, takes the second
    // remaining line.
    QTest::newRow("blank lines do not count for the place")
        << QByteArray(R"({"ids_gasto":[11,12],"detalle_lineas":[{"descripcion":"  "},{"descripcion":"Peaje"},{"descripcion":"Flete"}]})")
        << qint64(12) << QByteArray() << QString() << "Flete";

    // By expense id: that expense's lines by order (text or absent), joined.
    QTest::newRow("by id, sorted and joined")
        << QByteArray(R"({"ids_gasto":[11,12],"detalle_lineas":[
               {"id_gasto":11,"descripcion":"Flete","orden":"2"},{"id_gasto":"12","descripcion":"Otro"},
               {"id_gasto":"11","descripcion":"Peaje","orden":1},{"id_gasto":11,"descripcion":""}]})")
        << qint64(11) << QByteArray() << QString() << "Peaje · Flete";
    // Lines naming only other expenses give nothing by id, place or amount.
    const QByteArray otros = R"({"ids_gasto":[11],"detalle_lineas":[{"id_gasto":99,"descripcion":"Ajeno","subtotal":1000}]})";
    QTest::newRow("lines of other expenses, snapshot's description")
        << otros << qint64(11) << QByteArray(R"({"id_gasto":11,"monto_total":1000,"descripcion":" Peaje Ancón "})")
        << QString() << "Peaje Ancón";
    QTest::newRow("lines of other expenses, the expense's own")
        << otros << qint64(11) << QByteArray(R"({"id_gasto":11,"monto_total":1000})") << "Combustible" << "Combustible";
    QTest::newRow("lines of other expenses, nothing else") << otros << qint64(11) << QByteArray() << QString()
                                                           << "Gasto #11";
    QTest::newRow("the voucher's own before the snapshot")
        << QByteArray(R"({"ids_gasto":[11],"descripcion":"Compra","detalle_lineas":[{"id_gasto":99,"descripcion":"Ajeno"}]})")
        << qint64(11) << QByteArray(R"({"id_gasto":11,"descripcion":"Snapshot"})") << QString() << "Compra";

    // By amount against the snapshot's total.
    const QByteArray m1000 = R"({"id_gasto":11,"monto_total":1000})";
    const QByteArray m4000 = R"({"id_gasto":11,"monto_total":4000})";
    // The limit itself is inside: 1000.50 minus 1000 is 0.50, equal to the tolerance. The line of
    // 5 is far outside and serves to bring the count of lines to two.
    QTest::newRow("1000: 0.50 away matches")
        << porMonto(R"({"descripcion":"Lejana","subtotal":5},{"descripcion":"Cercana","subtotal":1000.50})") << qint64(11)
        << m1000 << QString() << "Cercana";
    QTest::newRow("1000: 0.51 away does not")
        << porMonto(R"({"descripcion":"Lejana","subtotal":5},{"descripcion":"Cercana","subtotal":999.49})") << qint64(11)
        << m1000 << QString() << "Gasto #11";
    QTest::newRow("4000: 2.00 away matches")
        << porMonto(R"({"descripcion":"Lejana","subtotal":5},{"descripcion":"Cercana","subtotal":"3998,00"})") << qint64(11)
        << m4000 << QString() << "Cercana";
    QTest::newRow("4000: 2.01 away does not")
        << porMonto(R"({"descripcion":"Lejana","subtotal":5},{"descripcion":"Cercana","subtotal":4002.01})") << qint64(11)
        << m4000 << QString() << "Gasto #11";
    // The distances are 0.20, 0.20, 0.10 and 0.10. Despues ties with Antes and does not replace
    // it, Mejor is strictly closer, and Empate just ties with Mejor. A less-or-equal comparison
    // would answer Empate.
    QTest::newRow("the closest wins, the first of equals stays")
        << porMonto(R"({"descripcion":"Antes","subtotal":999.80},{"descripcion":"Despues","subtotal":1000.20},
                       {"descripcion":"Mejor","subtotal":1000.10}, {"descripcion":"Empate","subtotal":999.90})")
        << qint64(11) << m1000 << QString() << "Mejor";
    // The distances are 0.30, 0.05 and 0.20. The blank line gives no text but still sets the
    // distance to beat at 0.05, so Tercera with 0.20 does not replace Primera. Skipping blank
    // lines before comparing would change the answer to Tercera.
    QTest::newRow("a closer line without a description keeps the answer")
        << porMonto(R"({"descripcion":"Primera","subtotal":1000.30},{"descripcion":"","subtotal":1000.05},
                       {"descripcion":"Tercera","subtotal":1000.20})")
        << qint64(11) << m1000 << QString() << "Primera";
    // The line of 1000 belongs to expense 12, and expense 11's own line is blank and 997 away, so
    // nothing matches and the number is left.
    QTest::newRow("a line of another expense is no candidate")
        << QByteArray(R"({"ids_gasto":[11,12],"detalle_lineas":[{"id_gasto":12,"descripcion":"De otro","subtotal":1000},
               {"id_gasto":11,"descripcion":"","subtotal":3}]})")
        << qint64(11) << m1000 << QString() << "Gasto #11";
}

void TstComprobantesVistaFiscal::descripcionDelGasto()
{
    QFETCH(QByteArray, comprobante);
    QFETCH(qint64, idGasto);
    QFETCH(QByteArray, snapshot);
    QFETCH(QString, gasto);
    QFETCH(QString, esperada);
    const std::optional<QJsonObject> s = snapshot.isEmpty() ? std::nullopt : std::optional<QJsonObject>(json(snapshot));
    GastoPendiente g;
    g.idGasto = idGasto;
    g.descripcion = gasto;
    QCOMPARE(vf::descripcionParaGasto(json(comprobante), idGasto, gasto.isEmpty() ? nullptr : &g, s), esperada);
}

void TstComprobantesVistaFiscal::toleranciaPorMonto_data()
{
    QTest::addColumn<QString>("monto");
    QTest::addColumn<QString>("tolerancia");
    QTest::newRow("1000") << "1000" << "0.50";
    QTest::newRow("4000") << "4000" << "2.00";
    QTest::newRow("small amounts keep 0.50") << "12.5" << "0.50";
    // The share has just passed the floor at 0.500005, which still prints as 0.50 with two
    // decimals.
    QTest::newRow("1000.01 just above") << "1000.01" << "0.50";
    QTest::newRow("10000") << "10000" << "5.00";
}

void TstComprobantesVistaFiscal::toleranciaPorMonto()
{
    QFETCH(QString, monto);
    QFETCH(QString, tolerancia);
    // The optional from fromString is dereferenced without a check, so a new row needs an amount
    // that parses.
    QCOMPARE(vf::toleranciaMontoSnapshot(*Decimal::fromString(monto)).toString(2), tolerancia);
}

// The rows sit on both sides of the two width limits, 800 and 1100: a width equal to a limit
// already gets the additional column. A last row that is not full is padded with empty cells,
// while no cards means no rows at all.
void TstComprobantesVistaFiscal::columnasYCeldas_data()
{
    QTest::addColumn<int>("ancho");
    QTest::addColumn<int>("tarjetas");
    QTest::addColumn<int>("columnas");
    QTest::addColumn<QString>("celdas"); // rows by "/", cells by ",", "-" empty
    QTest::newRow("799: one column") << 799 << 3 << 1 << "0/1/2";
    QTest::newRow("800: two") << 800 << 3 << 2 << "0,1/2,-";
    QTest::newRow("1099: two") << 1099 << 4 << 2 << "0,1/2,3";
    QTest::newRow("1100: three, five cards") << 1100 << 5 << 3 << "0,1,2/3,4,-";
    QTest::newRow("no cards") << 1280 << 0 << 3 << "";
}

void TstComprobantesVistaFiscal::columnasYCeldas()
{
    QFETCH(int, ancho);
    QFETCH(int, tarjetas);
    QFETCH(int, columnas);
    QFETCH(QString, celdas);
    QCOMPARE(vf::columnasPorAncho(ancho), columnas);
    QStringList filas;
    for (const QList<int> &fila : vf::celdasGrid(tarjetas, columnas)) {
        QStringList c;
        for (const int i : fila)
            c << (i < 0 ? QStringLiteral("-") : QString::number(i));
        filas << c.join(',');
    }
    QCOMPARE(filas.join('/'), celdas);
}

// Two items of one voucher give one card (the first met); dated vouchers
// newest first, equal dates by key, undated ones last.
void TstComprobantesVistaFiscal::tarjetasUnaPorClaveYOrdenadas()
{
    // Voucher 1 appears twice with different dates and series, to show that the first copy
    // supplies both. Voucher 3 has its id as text and a time after the date. The invoice without
    // an id has a date that cannot be read and so belongs with the undated ones.
    const QList<QJsonObject> vigentes{
        json(R"({"id_comprobante":1,"fecha_emision":"2024-03-01","serie":"F001"})"),
        json(R"({"id_comprobante":2})"),
        json(R"({"id_comprobante":"3","fecha_emision":"2024-05-10T09:30:00"})"),
        json(R"({"id_comprobante":1,"fecha_emision":"2024-01-01","serie":"F999"})"),
        json(R"({"tipo":"Factura ","serie":" F1","numero":"9","fecha_emision":"no es fecha"})"),
        json(R"({"id_comprobante":4,"fecha_emision":"2024-03-01"})"),
        json(R"({"id_comprobante":5,"fecha_emision":"2023-12-31"})"),
    };
    QStringList claves;
    // The series tells which copy of a repeated voucher survived, as both have the same key. It is
    // printed raw, so " F1" keeps its blank here while the key shows it trimmed.
    for (const QJsonObject &m : vf::comprobantesPorDocumento(vigentes))
        claves << comprobantes_listado::claveUnicaListadoComprobante(m) + QLatin1Char('=') + m.value("serie").toString();
    // May comes first, then the two of 1 March as id:1 and id:4, then December 2023. The undated
    // pair is ordered by key as well, so doc: stands before id:2. F999 must not appear.
    QCOMPARE(claves, (QStringList{"id:3=", "id:1=F001", "id:4=", "id:5=", "doc:factura|F1|9|no es fecha= F1", "id:2="}));
}

// The key is "id:" with the voucher's id, or else "doc:" with type, series, number and issue date
// joined by bars. A missing field leaves its place empty, so these keys keep their three bars.
void TstComprobantesVistaFiscal::claveUnica_data()
{
    QTest::addColumn<QByteArray>("comprobante");
    QTest::addColumn<QString>("clave");
    QTest::newRow("id") << QByteArray(R"({"id_comprobante":15,"serie":"F1"})") << "id:15";
    QTest::newRow("id as text") << QByteArray(R"({"id_comprobante":" 15 "})") << "id:15";
    QTest::newRow("no id: the document, type lower-cased only")
        << QByteArray(R"({"tipo":"FACTURA ","serie":" Fa1","numero":"00012"})") << "doc:factura|Fa1|00012|";
    QTest::newRow("id 0 counts as none") << QByteArray(R"({"id_comprobante":0,"tipo":"boleta","fecha_emision":"2024-01-02"})")
                                         << "doc:boleta|||2024-01-02";
}

void TstComprobantesVistaFiscal::claveUnica()
{
    QFETCH(QByteArray, comprobante);
    QFETCH(QString, clave);
    QCOMPARE(comprobantes_listado::claveUnicaListadoComprobante(json(comprobante)), clave);
}

// A card counts as loose on two conditions, the comp_suelto: prefix and a single voucher, and
// there are rows that fail one or the other. The payment id is read from the part of the key after
// "pago:".
void TstComprobantesVistaFiscal::tarjetaDePago_data()
{
    QTest::addColumn<QString>("clave");
    QTest::addColumn<int>("comprobantes");
    QTest::addColumn<bool>("suelta");
    QTest::addColumn<qint64>("idPago"); // 0: none
    QTest::addColumn<QString>("conteo");
    QTest::addColumn<bool>("columnaComprobante");
    QTest::newRow("payment with one voucher") << "pago:12" << 1 << false << qint64(12) << "1 comprobante" << false;
    QTest::newRow("payment with three") << "pago:12" << 3 << false << qint64(12) << "3 comprobantes" << true;
    QTest::newRow("loose, one voucher: its own card") << "comp_suelto:7" << 1 << true << qint64(0) << "1 comprobante" << false;
    QTest::newRow("loose key with two: a payment card")
        << "comp_suelto:7" << 2 << false << qint64(0) << "2 comprobantes" << true;
    QTest::newRow("payment id 0") << "pago:0" << 2 << false << qint64(0) << "2 comprobantes" << true;
    QTest::newRow("payment id unreadable") << "pago:x" << 1 << false << qint64(0) << "1 comprobante" << false;
}

void TstComprobantesVistaFiscal::tarjetaDePago()
{
    QFETCH(QString, clave);
    QFETCH(int, comprobantes);
    QFETCH(qint64, idPago);
    // QTEST compares with the column of that name in the current row, which is why suelta, conteo
    // and columnaComprobante are not fetched above.
    QTEST(vf::esTarjetaSuelta(clave, comprobantes), "suelta");
    QCOMPARE(vf::idPagoDeClave(clave).value_or(0), idPago);
    QTEST(vf::textoConteoComprobantes(comprobantes), "conteo");
    QTEST(vf::resumenMuestraComprobante(comprobantes), "columnaComprobante");
    // No payment found: the generic title and no date line.
    QCOMPARE(vf::tituloTarjetaPago(nullptr), QStringLiteral("Operación de pago"));
    QVERIFY(vf::subtituloTarjetaPago(nullptr).isEmpty());
    Pago p;
    p.idPago = 12;
    p.fechaPago = QDate(2024, 3, 5);
    p.metodo = QStringLiteral("yape");
    QCOMPARE(vf::tituloTarjetaPago(&p), QStringLiteral("Pago 12"));
    QCOMPARE(vf::subtituloTarjetaPago(&p), formatAppDate(QDate(2024, 3, 5)) + QStringLiteral(" · yape"));
    QCOMPARE(vf::tooltipMiniaturaGrupo(comprobantes),
             comprobantes <= 1 ? QStringLiteral("Ver comprobante del pago")
                               : QStringLiteral("Ver %1 comprobantes del pago").arg(comprobantes));
    QCOMPARE(vf::insigniaMiniaturaGrupo(comprobantes).has_value(), comprobantes > 1);
}

// A loose voucher's card expands under its own key: toggling it leaves the
// group key alone, and toggling twice closes it again.
void TstComprobantesVistaFiscal::expansionSueltaNoEsLaDelGrupo()
{
    QSet<QString> expandidos{QStringLiteral("pago:3")};
    const QString conId = vf::claveExpansionSuelta(json(R"({"id_comprobante":7})"));
    const QString sinId = vf::claveExpansionSuelta(json(R"({"tipo":"Boleta","serie":"B1","numero":"4"})"));
    QCOMPARE(conId, QStringLiteral("comp_suelto:id:7"));
    QCOMPARE(sinId, QStringLiteral("comp_suelto:doc:boleta|B1|4|"));
    vf::alternarExpansion(expandidos, conId);
    QCOMPARE(expandidos, (QSet<QString>{"pago:3", "comp_suelto:id:7"}));
    // comp_suelto:7 is the form a group key takes, without "id:". Were the two the same, unfolding
    // the voucher would unfold the group too.
    QVERIFY(!expandidos.contains(QStringLiteral("comp_suelto:7")));
    vf::alternarExpansion(expandidos, conId);
    vf::alternarExpansion(expandidos, QStringLiteral("pago:3"));
    QVERIFY(expandidos.isEmpty());
    // The loose card shows the voucher's total, not what it justifies.
    QCOMPARE(vf::montoTarjetaSuelta(json(R"({"total":"1180,50"})")), *Decimal::fromString(u"1180.50"));
    QCOMPARE(vf::montoTarjetaSuelta(json(R"({"total":null})")), Decimal());
    QCOMPARE(vf::columnaComprobanteResumen(json(R"({"serie":" F1 ","numero":""})")), QStringLiteral("F1"));
    QCOMPARE(vf::columnaComprobanteResumen(json(R"({"tipo":"factura"})")), QStringLiteral("—"));
}

// Over a loaded listing: the current row of an id, the expense rows and
// labels, the amount line and the header amount.
void TstComprobantesVistaFiscal::sobreElListadoCargado()
{
    using namespace listado_fixture;
    Fixture f;
    Respuestas r;
    // The voucher lists three expenses but its snapshot describes just 12, which gives one expense
    // per source: 11 is loaded, 12 is in the snapshot and 13 is in neither.
    r.comprobantes = {R"({"id_comprobante":1,"estado":"confirmado","tipo":"factura","serie":"F001","numero":"9",
        "moneda":"USD","total":1180,"ids_gasto":[11,12,13],
        "gastos_rendicion_snapshot":[{"id_gasto":12,"descripcion":" Peaje ","monto_total":100,"monto_aplicado":80}]})"};
    r.todos = {R"({"id_gasto":11,"monto_total":50,"economico_especifica":" Diesel B5 "})",
               R"({"id_gasto":14,"monto_total":5,"descripcion":"Cochera"})"};
    f.cargar(r);
    ComprobantesVistaFiscal vista(*f.model);

    // A stale copy of voucher 1 resolves to the loaded row; no id: itself.
    const QJsonObject vigente = vista.mapaVigente(json(R"({"id_comprobante":"1","total":5})"));
    QCOMPARE(vigente.value("total").toInt(), 1180);
    QCOMPARE(vista.mapaVigente(json(R"({"total":5})")).value("total").toInt(), 5);

    // Summary labels: the loaded expense's specific item, the snapshot's
    // description, else its number.
    QCOMPARE(vista.etiquetaGastoResumen(vigente, 11), QStringLiteral("Diesel B5"));
    QCOMPARE(vista.etiquetaGastoResumen(vigente, 12), QStringLiteral("Peaje"));
    QCOMPARE(vista.etiquetaGastoResumen(vigente, 13), QStringLiteral("Gasto #13"));
    // Expense 14 is not among the voucher's expenses, yet it is found in the listing. It has no
    // specific item, so its description serves.
    QCOMPARE(vista.etiquetaGastoResumen(vigente, 14), QStringLiteral("Cochera"));

    // One line per voucher and expense, whichever item brings the voucher again.
    const auto item = ComprobantesListadoItem::deComprobante(vigente);
    // The second item below holds an id and nothing else, so its expenses can come just from the
    // loaded row with that id. It then yields the same three pairs, which must not be listed
    // again.
    QStringList lineas;
    for (const auto &l : vista.lineasGastoGrupo({item, ComprobantesListadoItem::deComprobante(json(R"({"id_comprobante":1})"))}))
        lineas << QStringLiteral("%1/%2").arg(l.comprobante.value("id_comprobante").toInt()).arg(l.idGasto);
    QCOMPARE(lineas, (QStringList{"1/11", "1/12", "1/13"}));

    // Not found: the snapshot's amounts, or "—" without a snapshot entry.
    // The voucher's linked expense stands for its rows, whatever their id.
    QCOMPARE(vista.gastoBajoComprobante(vigente, 12).value_or(GastoPendiente{}).idGasto, qint64(11));
    // Passing nullopt stands for an expense that was not found. The snapshot entry has no
    // currency, so USD has to come from the voucher.
    QCOMPARE(vista.lineaMontos(vigente, 12, std::nullopt),
             QStringLiteral("Monto total ") + formatAppCurrency(Decimal::fromInteger(100), QStringLiteral("USD"))
                 + QStringLiteral(" · Aplicado ") + formatAppCurrency(Decimal::fromInteger(80), QStringLiteral("USD")));
    QCOMPARE(vista.lineaMontos(vigente, 13, std::nullopt), QStringLiteral("—"));
    const std::optional<GastoPendiente> g11 = vista.gastoBajoComprobante(vigente, 11);
    QVERIFY(g11);
    QVERIFY(vista.lineaMontos(vigente, 11, g11).startsWith(QStringLiteral("Pagado ")));

    // Nothing of the voucher is justified in the table: its header fiscal total.
    QCOMPARE(vista.montoCabecera(item), comprobantes_listado::totalFiscalCabeceraComprobante(vigente));
    QCOMPARE(vista.montoCabecera(item), Decimal::fromInteger(1180));
}

// A voucher of 50 justifying an expense paid 30: its card shows what the
// table shows justified (capped at the paid 30), not its own 50.
void TstComprobantesVistaFiscal::montoCabeceraRendidoEnTabla()
{
    using namespace listado_fixture;
    Fixture f;
    Respuestas r;
    // Three amounts are in play: the voucher's 50, the expense's 50 and the 30 applied by payment
    // 10. Voucher and payment line meet through id_pago 10 and expense 1, as the voucher names no
    // application.
    r.comprobantes = {R"({"id_comprobante":2,"estado":"confirmado","id_pago":10,"id_gasto":1,"ids_gasto":[1],
        "moneda":"PEN","total":50,"fecha_emision":"2024-04-02"})"};
    r.todos = {R"({"id_gasto":1,"monto_total":50,"moneda":"PEN"})"};
    r.pendientes = {R"({"id_gasto":1,"monto_total":50,"moneda":"PEN","requiere_comprobante":true})"};
    r.agrupados = {grupoJson(R"({"id_pago":10,"monto":30,"estado":"confirmado"})",
                             {R"({"id_gasto":1,"id_aplicacion":101,"monto_aplicado_en_pago":30,"requiere_comprobante":true})"})};
    f.cargar(r);
    ComprobantesVistaFiscal vista(*f.model);
    const auto item = ComprobantesListadoItem::deComprobante(f.model->comprobantes().first());
    QCOMPARE(vista.montoCabecera(item), Decimal::fromInteger(30));
}

KORVAN_TEST_MAIN(TstComprobantesVistaFiscal)

} // namespace tst_comprobantes_vista_fiscal

#include "tst_comprobantes_vista_fiscal.moc"
