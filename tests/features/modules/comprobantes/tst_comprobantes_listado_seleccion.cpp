/*
 * Checks how the listing model resolves selection keys, both packed integers and text such as
 * ap:101, into expense lines, groups and vouchers. Every test starts from escenario(), loads it
 * through Fixture::cargar, sets estadoKpi and, where needed, the selection sets straight on the
 * model, and compares a short text or a list of ids. The state is set explicitly because the same
 * key can resolve in one state and not in another. The _data slots supply the rows that the slot
 * of the same name fetches.
 */
#include "features/modules/comprobantes/models/comprobante_grupo_agrupacion.h"
#include "listado_fixture.h"

#include <QTest>
#include "test_main.h"

// The selection's key space and what a selection stands for, over loads
// through the fake service.
namespace tst_comprobantes_listado_seleccion {

using namespace listado_fixture;

namespace {

QByteArray n(qint64 v)
{
    return QByteArray::number(v);
}

// monto is pasted in unquoted, so it has to be valid JSON number text. The default of 50 matches
// the snapshot amounts in agrupacion and in payment 42.
QByteArray linea(qint64 gasto, qint64 aplicacion, const char *monto = "50")
{
    return "{\"id_gasto\":" + n(gasto) + ",\"id_aplicacion\":" + n(aplicacion) + ",\"monto_aplicado_en_pago\":" + monto
           + ",\"requiere_comprobante\":true,\"requiere_comprobante_definido\":true}";
}

QByteArray base(qint64 gasto)
{
    return "{\"id_gasto\":" + n(gasto)
           + ",\"monto_total\":50,\"requiere_comprobante\":true,\"requiere_comprobante_definido\":true,\"fecha_gasto\":\"2026-02-01\"}";
}

QByteArray pago(qint64 id, const QByteArray &meta)
{
    return "{\"id_pago\":" + n(id) + ",\"monto\":100,\"fecha_pago\":\"2026-02-20\",\"estado\":\"confirmado\",\"meta_json\":" + meta + "}";
}

QByteArray porGasto(qint64 id)
{
    return pago(id, R"({"comprobante_modo":"por_gasto"})");
}

// The two snapshot amounts of 50 add up to the 100 that pago writes for the payment. The group is
// numbered 2, which is the last part of the text key gr:7:2 and of the packed key 7 * 10000 + 2.
QByteArray agrupacion(qint64 id, qint64 a, qint64 b)
{
    return pago(id, R"({"comprobante_modo":"agrupacion_libre","comprobante_aplicaciones_snapshot":[{"id_gasto":)" + n(a)
                        + R"(,"monto_aplicado":50},{"id_gasto":)" + n(b) + R"(,"monto_aplicado":50}],"comprobante_grupos":[{"grupo":2,"ids_gasto":[)"
                        + n(a) + "," + n(b) + "]}]}");
}

// Payment 10 per expense (expense 1, line 101); payment 56789 per expense
// (expense 1234, line 5001); payments 7 and 12 in free grouping, group 2 of
// two expenses each; payment 42 one voucher for all (lines 4201, 4202).
// `extra` adds lines whose application ids collide with packed keys.
Respuestas escenario(bool extra)
{
    Respuestas r;
    // Expenses 8, 9 and 6 have no payment line unless extra is set; the others are on a payment in
    // both variants.
    for (qint64 g : {1, 1234, 71, 72, 121, 122, 4, 5, 8, 9, 6})
        r.pendientes << base(g);
    r.todos = r.pendientes;
    QList<QByteArray> lineas10 = {linea(1, 101)};
    // Each application id equals the magnitude of a packed key: 1234 * 100000 + 56789 = 123456789,
    // 7 * 10000 + 2 = 70002, and 0 * 10000 + 5003 = 5003.
    if (extra)
        lineas10 << linea(9, 123456789) << linea(8, 70002) << linea(6, 5003);
    r.agrupados = {
        grupoJson(porGasto(10), lineas10),
        grupoJson(porGasto(56789), {linea(1234, 5001)}),
        grupoJson(agrupacion(7, 71, 72), {linea(71, 701), linea(72, 702)}),
        grupoJson(agrupacion(12, 121, 122), {linea(121, 1201), linea(122, 1202)}),
        grupoJson(pago(42, R"({"comprobante_modo":"para_todos","comprobante_aplicaciones_snapshot":[{"id_gasto":4,"monto_aplicado":50},{"id_gasto":5,"monto_aplicado":50}]})"),
                  {linea(4, 4201), linea(5, 4202)}),
    };
    // Expense 1 with payment 20002 packs to 1 * 100000 + 20002 = 120002, the same number as
    // payment 12 with group 2, 12 * 10000 + 2.
    if (extra)
        r.agrupados << grupoJson(porGasto(20002), {linea(1, 2000201)});
    return r;
}

// "gr:P:G" for a group row, "ap:A" for a line, "none".
QString describir(const ComprobantesListadoModel &m, const std::optional<GastoPendiente> &g)
{
    if (!g)
        return QStringLiteral("none");
    // A group row is recognised by its metadata and has to be tested before the line case, which
    // would otherwise print it as ap: with the application id it holds, or 0.
    if (ComprobanteGrupoAgrupacion::esFilaGrupo(g->metaJson))
        return m.filaRendicionFiscalParaGasto(*g).groupingKey();
    return QStringLiteral("ap:%1").arg(g->idAplicacionPago.value_or(0));
}

QString describir(const ComprobantesListadoModel &m, const QList<GastoPendiente> &gastos)
{
    QStringList out;
    for (const GastoPendiente &g : gastos)
        out << describir(m, std::optional(g));
    return out.join(QLatin1Char(' '));
}

// A voucher without numero keeps the slash, so id 61 prints as 61/.
QString ids(const QList<QJsonObject> &filas)
{
    QStringList out;
    for (const QJsonObject &c : filas)
        out << QString::number(c.value(QStringLiteral("id_comprobante")).toInteger()) + QLatin1Char('/')
                   + c.value(QStringLiteral("numero")).toString();
    return out.join(QLatin1Char(' '));
}

} // namespace

class TstComprobantesListadoSeleccion : public QObject
{
    Q_OBJECT
private slots:
    void claveEmpaquetada_data();
    void claveEmpaquetada();
    void idsDesdeClaves_data();
    void idsDesdeClaves();
    void seleccionados_data();
    void seleccionados();
    void rendidoSinGastosVuelveALasClaves();
    void comprobantesDeLaSeleccion();
};

void TstComprobantesListadoSeleccion::claveEmpaquetada_data()
{
    QTest::addColumn<int>("estado");
    QTest::addColumn<bool>("extra");
    QTest::addColumn<qint64>("clave");
    QTest::addColumn<QString>("fila");
    // The minus sign marks a packed key; positive keys are read as plain expense ids, as the row
    // for 1234 shows.
    const qint64 gastoPago = -(1234LL * 100000 + 56789);
    QTest::newRow("expense 1234 with payment 56789") << 3 << false << gastoPago << QStringLiteral("ap:5001");
    QTest::newRow("read as an application id first") << 3 << true << gastoPago << QStringLiteral("ap:123456789");
    QTest::newRow("group 2 of payment 7") << 3 << false << -(7LL * 10000 + 2) << QStringLiteral("gr:7:2");
    QTest::newRow("application 70002 before the group") << 3 << true << -(7LL * 10000 + 2) << QStringLiteral("ap:70002");
    // Its payment part is 0: nothing unless it is an application id.
    QTest::newRow("payment part 0") << 3 << false << -(0LL * 10000 + 5003) << QStringLiteral("none");
    QTest::newRow("application 5003") << 3 << true << -5003LL << QStringLiteral("ap:5003");
    // 900000000 plus the payment id stands for a payment with one voucher for everything. Here
    // 900000042 gives the first line of payment 42, which is 4201.
    QTest::newRow("para todos of payment 42") << 3 << false << -(900000000LL + 42) << QStringLiteral("ap:4201");
    // Payment 12, group 2 packs into the expense-and-payment range: only
    // the listing reads it back.
    QTest::newRow("payment 12 group 2 in the listing") << 1 << false << -(12LL * 10000 + 2) << QStringLiteral("gr:12:2");
    // Read as expense and payment, 120002 is expense 1 with payment 20002, which this load does
    // not have, so state 3 finds nothing.
    QTest::newRow("payment 12 group 2 not listed") << 3 << false << -(12LL * 10000 + 2) << QStringLiteral("none");
    QTest::newRow("read as expense 1 with payment 20002") << 3 << true << -(12LL * 10000 + 2) << QStringLiteral("ap:2000201");
    QTest::newRow("plain expense") << 3 << false << 1234LL << QStringLiteral("ap:5001");
    QTest::newRow("zero") << 3 << false << 0LL << QStringLiteral("none");
}

void TstComprobantesListadoSeleccion::claveEmpaquetada()
{
    QFETCH(int, estado);
    QFETCH(bool, extra);
    QFETCH(qint64, clave);
    Fixture f;
    f.cargar(escenario(extra));
    f.model->estadoKpi = estado;
    QTEST(describir(*f.model, f.model->gastoDesdeClaveSeleccion(clave)), "fila");
}

void TstComprobantesListadoSeleccion::idsDesdeClaves_data()
{
    QTest::addColumn<QList<qint64>>("claves");
    QTest::addColumn<QList<qint64>>("ids");
    // Unresolved keys still name an expense when their magnitude packs one.
    QTest::newRow("unresolved large") << QList<qint64>{-(77LL * 100000 + 3)} << QList<qint64>{77};
    // 99999 / 100000 is 0, so there is no expense part to name; 7700003 in the row above gives 77.
    QTest::newRow("unresolved small") << QList<qint64>{-99999LL} << QList<qint64>{};
    QTest::newRow("unresolved positive") << QList<qint64>{555} << QList<qint64>{555};
    // The ids follow the order of the keys. Payment 42 contributes the expense of its first line,
    // 4, and not 5 as well.
    QTest::newRow("resolved") << QList<qint64>{-(900000000LL + 42), -(1234LL * 100000 + 56789)} << QList<qint64>{4, 1234};
}

void TstComprobantesListadoSeleccion::idsDesdeClaves()
{
    QFETCH(QList<qint64>, claves);
    Fixture f;
    f.cargar(escenario(false));
    f.model->estadoKpi = 3;
    QTEST(f.model->idsGastoRealesDesdeClavesSeleccion(claves), "ids");
}

void TstComprobantesListadoSeleccion::seleccionados_data()
{
    QTest::addColumn<QStringList>("claves");
    QTest::addColumn<QString>("gastos");
    QTest::newRow("nothing ticked") << QStringList{} << QString();
    // One tick of a payment for all selects all its lines, each once.
    QTest::newRow("para todos") << QStringList{QStringLiteral("pago:42")} << QStringLiteral("ap:4201 ap:4202");
    QTest::newRow("para todos twice")
        << QStringList{QStringLiteral("pago:42"), QStringLiteral("ap:4202")} << QStringLiteral("ap:4201 ap:4202");
    // A group stands for the lines of its expenses.
    QTest::newRow("group") << QStringList{QStringLiteral("gr:7:2")} << QStringLiteral("ap:701 ap:702");
    QTest::newRow("line") << QStringList{QStringLiteral("ap:101")} << QStringLiteral("ap:101");
    QTest::newRow("stale key") << QStringList{QStringLiteral("ap:999")} << QString();
}

void TstComprobantesListadoSeleccion::seleccionados()
{
    QFETCH(QStringList, claves);
    Fixture f;
    f.cargar(escenario(false));
    f.model->estadoKpi = 1;
    // A QSet has no order, so the expected order of the lines has to come from the model and not
    // from the order of the ticks.
    f.model->seleccionGastos = QSet<QString>(claves.cbegin(), claves.cend());
    QTEST(describir(*f.model, f.model->gastosSeleccionados()), "gastos");
}

void TstComprobantesListadoSeleccion::rendidoSinGastosVuelveALasClaves()
{
    Respuestas r = escenario(false);
    // Voucher 60 names no expense, payment or application; voucher 61 names expenses 4 and 5,
    // which are loaded.
    r.comprobantes = {R"({"id_comprobante":60,"estado":"confirmado","total":5})",
                      R"({"id_comprobante":61,"id_pago":42,"estado":"borrador","total":100,"ids_gasto":[4,5]})"};
    Fixture f;
    f.cargar(r);
    f.model->estadoKpi = 3;
    f.model->seleccionGastos = {QStringLiteral("ap:101")};
    // A selected voucher none of whose expenses is loaded falls back to the keys.
    f.model->seleccionComprobantes = {60};
    QCOMPARE(describir(*f.model, f.model->gastosSeleccionados()), QStringLiteral("ap:101"));
    f.model->seleccionComprobantes = {60, 61};
    QCOMPARE(f.model->gastosSeleccionados().size(), 2);
    // Voucher 60 is selected too, but it is confirmed and so left out of the drafts.
    QCOMPARE(ids(f.model->borradoresEnSeleccionRendido()), QStringLiteral("61/"));
}

void TstComprobantesListadoSeleccion::comprobantesDeLaSeleccion()
{
    Respuestas r = escenario(false);
    // Id 3 comes twice with different numbers, 9 is confirmed, 5 is a sale and 7 hangs from
    // another line, 5001, so breaking one of the rules checked below changes the expected text.
    r.comprobantes = {
        R"({"id_comprobante":3,"id_aplicacion":101,"id_pago":10,"id_gasto":1,"estado":"borrador","total":10,"serie":"F1","numero":"a"})",
        R"({"id_comprobante":9,"id_aplicacion":101,"id_pago":10,"id_gasto":1,"estado":"confirmado","total":10,"numero":"b"})",
        R"({"id_comprobante":3,"id_aplicacion":101,"id_pago":10,"id_gasto":1,"estado":"borrador","total":10,"serie":"F1","numero":"c"})",
        R"({"id_comprobante":5,"id_aplicacion":101,"id_pago":10,"id_gasto":1,"estado":"borrador","sentido":"venta","total":10})",
        R"({"id_comprobante":7,"id_aplicacion":5001,"id_pago":56789,"id_gasto":1234,"estado":"borrador","total":10,"serie":"F1","numero":"d"})",
    };
    Fixture f;
    f.cargar(r);
    f.model->estadoKpi = 1;
    QVERIFY(f.model->borradoresCompraVinculadosSeleccion().isEmpty());
    f.model->seleccionGastos = {QStringLiteral("ap:101")};
    // The later row of an id wins; highest id first; sales never.
    QCOMPARE(ids(f.model->comprobantesRegistradosParaMenuFabParcial()), QStringLiteral("9/b 3/c"));
    // The same selection as above reduced to drafts: 9 is confirmed and drops out.
    QCOMPARE(ids(f.model->borradoresCompraVinculadosSeleccion()), QStringLiteral("3/c"));
    f.model->seleccionGastos.insert(QStringLiteral("ap:5001"));
    QCOMPARE(ids(f.model->borradoresCompraVinculadosSeleccion()), QStringLiteral("7/d 3/c"));
    // Per-expense lines: a draft on any of them counts, whatever ids it names.
    QCOMPARE(ids(f.model->borradoresCompraCoincidenSeleccion()), QStringLiteral("7/d 3/c"));
}

KORVAN_TEST_MAIN(TstComprobantesListadoSeleccion)

} // namespace tst_comprobantes_listado_seleccion

#include "tst_comprobantes_listado_seleccion.moc"
