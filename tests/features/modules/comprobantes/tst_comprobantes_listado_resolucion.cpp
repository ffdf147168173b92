/*
 * Qt tests for how the voucher listing model links vouchers, expenses and payment application
 * lines, and for the free functions that read voucher rows and do the cent arithmetic. Model cases
 * fill a Respuestas with JSON rows, pass it to Fixture::cargar and then query f.model, while the
 * pure cases feed text or JSON straight to a comprobantes_listado function. Several cases share
 * the mixto data set, so changing an id or amount there shifts the expected values of more than
 * one test. The closing case builds seeded random sets and checks rules that must hold for them,
 * not fixed answers.
 */
#include "listado_fixture.h"

#include "features/modules/comprobantes/domain/comprobante_row_parsing.h"
#include "features/modules/comprobantes/models/comprobante_grupo_agrupacion.h"

#include <QRandomGenerator>
#include <QTest>
#include "test_main.h"

namespace tst_comprobantes_listado_resolucion {

using namespace listado_fixture;

// Qt Test runs the private slots as tests, except that a slot whose name ends in _data fills the
// table for the slot it is named after. The class has no fields, so nothing passes from one test
// to another, and a test that needs a model builds its own Fixture.
class TstComprobantesListadoResolucion : public QObject
{
    Q_OBJECT
private slots:
    void gastoPorClave_data();
    void gastoPorClave();
    void anclaAgregada_data();
    void anclaAgregada();
    void gastosDeUnComprobante_data();
    void gastosDeUnComprobante();
    void pagoDeUnComprobante_data();
    void pagoDeUnComprobante();
    void gastoSinteticoNoRecorreSinFin_data();
    void gastoSinteticoNoRecorreSinFin();
    void asignacion();
    void agrupacionLibre();
    void pasoDeLineaAntesQuePago();
    void montosPorLinea();
    void cuadreConCabeceras_data();
    void cuadreConCabeceras();
    void cuentasPuras_data();
    void cuentasPuras();
    void lectoresDeFila_data();
    void lectoresDeFila();
    void conjuntosGenerados_data();
    void conjuntosGenerados();
};

namespace {

// Gives the digits as bytes so that the JSON builders below can join them with plain + and need no
// number formatting of their own.
QByteArray n(qint64 v)
{
    return QByteArray::number(v);
}

// Builds one application line of a payment. The amount is pasted in unquoted, so it must be text
// that is also a valid JSON number, such as "12.5". Passing false for requiere marks a line that
// needs no voucher, which keeps it out of the model's list of lines.
QByteArray linea(qint64 gasto, qint64 aplicacion, const char *monto, bool requiere = true)
{
    return "{\"id_gasto\":" + n(gasto) + ",\"id_aplicacion\":" + n(aplicacion) + ",\"monto_aplicado_en_pago\":" + monto
           + ",\"requiere_comprobante\":" + (requiere ? "true" : "false") + "}";
}

// Builds a plain expense row: it names neither an application nor a payment, so a result with "ap0
// ref0" points to a row like this one. Text given as extra lands just before the closing brace and
// has to bring its own leading comma.
QByteArray base(qint64 gasto, const char *extra = "")
{
    return "{\"id_gasto\":" + n(gasto) + ",\"monto_total\":100,\"requiere_comprobante\":true" + extra + "}";
}

// Payment 10 one voucher per expense (expenses 1 and 2), payment 20 one
// voucher for all (3 and 4); expense 5 pending with its own line of
// payment 9 and a base row; expense 45 paid by payment 12.
Respuestas mixto()
{
    Respuestas r;
    r.pendientes = {base(1), base(2), base(3), base(4),
                    R"({"id_gasto":5,"id_aplicacion":500,"id_pago_referencia_comprobantes":9,"monto_aplicado_en_pago":10,"requiere_comprobante":true})",
                    base(5), R"({"id_gasto":45,"id_pago_referencia_comprobantes":12,"requiere_comprobante":true})"};
    r.todos = {base(1), base(2), base(3), base(4), base(5)};
    // The ids in the snapshot of payment 20 and their amounts repeat those of its lines (60 + 40 =
    // 100). Payment 10 has no snapshot, so its expenses are known only through its lines.
    r.agrupados = {
        grupoJson(R"({"id_pago":10,"monto":150,"estado":"confirmado","meta_json":{"comprobante_modo":"por_gasto"}})",
                  {linea(1, 101, "100"), linea(2, 102, "50")}),
        grupoJson(R"({"id_pago":20,"monto":100,"estado":"confirmado","meta_json":{"comprobante_modo":"para_todos","comprobante_aplicaciones_snapshot":[{"id_gasto":3,"monto_aplicado":60},{"id_gasto":4,"monto_aplicado":40}]}})",
                  {linea(3, 201, "60"), linea(4, 202, "40")}),
    };
    r.comprobantes = {
        R"({"id_comprobante":1,"id_aplicacion":101,"id_pago":10,"id_gasto":1,"estado":"confirmado","total":150,"serie":"F001","numero":"1"})",
        R"({"id_comprobante":2,"id_aplicacion":102,"id_pago":10,"id_gasto":2,"estado":"borrador","id_archivo":8,"total":50,"serie":"F001","numero":"2"})",
        R"({"id_comprobante":3,"id_aplicacion":102,"id_pago":10,"id_gasto":2,"estado":"confirmado","total":50,"serie":"F001","numero":"3"})",
        R"({"id_comprobante":4,"id_pago":20,"estado":"confirmado","total":100,"serie":"F002","numero":"4"})",
        R"({"id_comprobante":5,"id_pago":20,"estado":"confirmado","total":5,"serie":"F002","numero":"5"})",
        R"({"id_aplicacion":101,"id_pago":10,"estado":"anulado","total":1})",
        R"({"id_comprobante":9,"estado":"confirmado","total":80,"gastos_rendicion_snapshot":"[{\"id_gasto\":99,\"monto_aplicado\":70,\"descripcion\":\"Combustible · Diesel B5\"}]"})",
    };
    return r;
}

// Finds a line by its application id among those that need a voucher and returns a copy. An
// unknown id gives nullopt, and most callers dereference the result at once, so the id they ask
// for must belong to a loaded line.
std::optional<GastoPendiente> lineaDe(const ComprobantesListadoModel &m, qint64 aplicacion)
{
    for (const GastoPendiente &l : m.lineasAplicacionRequierenComprobante())
        if (l.idAplicacionPago == aplicacion)
            return l;
    return std::nullopt;
}

QString describir(const std::optional<GastoPendiente> &g)
{
    if (!g)
        return QStringLiteral("none");
    return QStringLiteral("g%1 ap%2 ref%3")
        .arg(g->idGasto)
        .arg(g->idAplicacionPago.value_or(0))
        .arg(g->idPagoReferenciaComprobantes.value_or(0));
}

// Lets a lookup that found no voucher be compared directly with an optional id, without a separate
// check for the missing voucher.
std::optional<qint64> idDe(const std::optional<QJsonObject> &c)
{
    return c ? comprobantes_listado::idComprobanteDesdeMap(*c) : std::nullopt;
}

// Amounts are compared as Decimal values and not as doubles, so one cent is exact. The parsed
// result is dereferenced unchecked, so the text must be a valid number.
Decimal dec(const char *t)
{
    return *Decimal::fromString(QString::fromLatin1(t));
}

} // namespace


// The integer keys pack their kind into sign and size, as the expected rows show: 5 is an expense,
// -500 is application 500, -900000020 is payment 20 added to 900000000, and -4500012 is expense 45
// times 100000 plus payment 12. The text keys name the same targets with a prefix.
void TstComprobantesListadoResolucion::gastoPorClave_data()
{
    QTest::addColumn<QString>("clave");
    QTest::addColumn<QString>("esperado");
    // A packed integer key, else a text grouping key.
    QTest::newRow("base row wins over an earlier line") << "5" << "g5 ap0 ref0";
    QTest::newRow("expense first row") << "1" << "g1 ap101 ref10";
    QTest::newRow("application id") << "-500" << "g5 ap500 ref9";
    QTest::newRow("para-todos payment") << "-900000020" << "g3 ap201 ref20";
    // Payment 15 is not in the data, so the key must give nothing and not fall back to another
    // payment.
    QTest::newRow("unknown para-todos payment") << "-900000015" << "none";
    QTest::newRow("unknown application") << "-123" << "none";
    QTest::newRow("expense by payment") << "-4500012" << "g45 ap0 ref12";
    QTest::newRow("text: application") << "ap:102" << "g2 ap102 ref10";
    QTest::newRow("text: payment") << "pago:20" << "g3 ap201 ref20";
    QTest::newRow("text: expense of payment") << "gasto:45:pago:12" << "g45 ap0 ref12";
    QTest::newRow("text: expense") << "g:5" << "g5 ap0 ref0";
    // The payment id after the last colon is missing. The key must be rejected as a whole,
    // although expense 45 alone could be found.
    QTest::newRow("text: malformed") << "gasto:45:pago:" << "none";
    // Expense 99 is known only from the snapshot of voucher 9, so the answer has to be built from
    // that voucher. Expense 77, in the next row, is named nowhere and gives nothing.
    QTest::newRow("expense in no list, linked by a voucher") << "99" << "g99 ap0 ref0";
    QTest::newRow("expense nowhere") << "77" << "none";
}

void TstComprobantesListadoResolucion::gastoPorClave()
{
    QFETCH(QString, clave);
    Fixture f;
    f.cargar(mixto());
    bool entero = false;
    // The conversion decides which lookup is tested: text that is entirely a number goes to the
    // integer lookup, and anything else, such as "ap:102", leaves entero false and goes to the
    // text lookup.
    const qint64 k = clave.toLongLong(&entero);
    QTEST(describir(entero ? f.model->gastoPendienteParaId(k) : f.model->gastoPendienteParaClave(clave)), "esperado");
}

void TstComprobantesListadoResolucion::anclaAgregada_data()
{
    // Row values must have exactly the declared column type, hence the explicit QByteArray and
    // qint64 around them. A bare string literal is stored as a QString, which suits only QString
    // columns.
    QTest::addColumn<QByteArray>("primera");
    QTest::addColumn<qint64>("aplicacion");
    QTest::newRow("neither line says its payment: the last")
        << QByteArray(R"({"id_gasto":8,"id_aplicacion":801})") << qint64(802);
    QTest::newRow("the first names a draft payment")
        << QByteArray(R"({"id_gasto":8,"id_aplicacion":801,"id_pago_borrador":3})") << qint64(801);
}

void TstComprobantesListadoResolucion::anclaAgregada()
{
    QFETCH(QByteArray, primera);
    Fixture f;
    Respuestas r;
    // Both rows belong to expense 8 and differ only in what the first says about its payment, so
    // the chosen application id shows which row became the anchor.
    r.pendientes = {primera, R"({"id_gasto":8,"id_aplicacion":802})"};
    f.cargar(r);
    QTEST(f.model->gastoAnclaAgregadoParaId(8)->idAplicacionPago.value_or(0), "aplicacion");
}

// The rows go from the most precise link to the weakest: application line, payment, line of the
// expense, the row's list of expense ids, and finally an expense made up from the row itself.
void TstComprobantesListadoResolucion::gastosDeUnComprobante_data()
{
    QTest::addColumn<QByteArray>("fila");
    QTest::addColumn<QStringList>("gastos");
    QTest::newRow("its application line") << QByteArray(R"({"id_comprobante":60,"id_aplicacion":101,"id_pago":10,"id_gasto":1})")
                                          << QStringList{"g1 ap101"};
    // One voucher for the whole payment: every expense it pays, in order.
    QTest::newRow("one voucher for the payment") << QByteArray(R"({"id_comprobante":61,"id_pago":20,"id_gasto":3})")
                                                 << QStringList{"g3 ap0", "g4 ap0"};
    QTest::newRow("payment id as text") << QByteArray(R"({"id_comprobante":62,"id_pago":"20"})")
                                        << QStringList{"g3 ap0", "g4 ap0"};
    QTest::newRow("unknown payment, its expense's line") << QByteArray(R"({"id_comprobante":63,"id_pago":77,"id_gasto":2})")
                                                         << QStringList{"g2 ap102"};
    // The first id is unknown: the row's other expenses that are loaded.
    QTest::newRow("expense ids of the row") << QByteArray(R"({"id_comprobante":64,"ids_gasto":[98,1,1]})")
                                            << QStringList{"g1 ap101"};
    // Expense 97 is in none of the lists, so the result carries the id from the row and no
    // application.
    QTest::newRow("unknown expense, built from the row") << QByteArray(R"({"id_comprobante":65,"id_gasto":97,"total":30})")
                                                         << QStringList{"g97 ap0"};
    QTest::newRow("no expense at all") << QByteArray(R"({"id_comprobante":66,"total":30})") << QStringList{};
}

void TstComprobantesListadoResolucion::gastosDeUnComprobante()
{
    QFETCH(QByteArray, fila);
    Fixture f;
    f.cargar(mixto());
    QStringList out;
    // The voucher is passed as a parsed row and is not among the loaded ones; only the payments,
    // lines and expenses it refers to come from mixto. The list is compared in order, so a change
    // of order fails too.
    for (const GastoPendiente &g : f.model->gastosInicialesDesdeComprobante(QJsonDocument::fromJson(fila).object()))
        out << QStringLiteral("g%1 ap%2").arg(g.idGasto).arg(g.idAplicacionPago.value_or(0));
    QTEST(out, "gastos");
}

void TstComprobantesListadoResolucion::pagoDeUnComprobante_data()
{
    QTest::addColumn<QByteArray>("fila");
    QTest::addColumn<qint64>("pago");
    // Two things are stepped over here: an id_pago of 0, which does not count as a payment, and
    // the bare number 5, which is not an object. The text "12" in the next element is then read as
    // an id.
    QTest::newRow("related expense, id as text") << QByteArray(R"({"id_pago":0,"gastos_relacionados":[5,{"id_pago":"12"}]})")
                                                 << qint64(12);
    QTest::newRow("number with a fraction") << QByteArray(R"({"id_pago":15.0})") << qint64(15);
    QTest::newRow("camel case") << QByteArray(R"({"idPago":"7"})") << qint64(7);
    // The snapshot is a string that itself holds JSON, so it has to be parsed a second time before
    // its id_pago can be read.
    QTest::newRow("snapshot as JSON text") << QByteArray(R"({"gastos_rendicion_snapshot":"[{\"id_pago\":31}]"})")
                                           << qint64(31);
    // Same text without the closing bracket. Unreadable snapshot text must count as no payment and
    // not as an error.
    QTest::newRow("snapshot as broken text") << QByteArray(R"({"gastos_rendicion_snapshot":"[{\"id_pago\":31"})")
                                             << qint64(0);
    QTest::newRow("nothing") << QByteArray(R"({"id_pago":"x"})") << qint64(0);
}

void TstComprobantesListadoResolucion::pagoDeUnComprobante()
{
    QFETCH(QByteArray, fila);
    const std::optional<qint64> p = comprobantes_listado::idPagoDesdeComprobante(QJsonDocument::fromJson(fila).object());
    // A result without a payment is turned into 0, so the rows that expect 0 are those where no
    // payment can be read.
    QTEST(p.value_or(0), "pago");
}

// The snapshot column is pasted into the voucher as a raw JSON value, so the text cases carry
// their own outer quotes while the list case does not. "-" in the two text columns stands for a
// value that is absent.
void TstComprobantesListadoResolucion::gastoSinteticoNoRecorreSinFin_data()
{
    QTest::addColumn<QByteArray>("snapshot");
    QTest::addColumn<QString>("descripcion");
    QTest::addColumn<QString>("generica");
    // The amount is text with a decimal comma, and the test still expects 12.5. The general part
    // of the description is what precedes the dash: "Peaje - Lima" gives "Peaje".
    QTest::newRow("list") << QByteArray(R"([{"id_gasto":7,"monto_total":"12,5","descripcion":"Peaje - Lima"}])")
                          << "Peaje - Lima" << "Peaje";
    QTest::newRow("JSON text")
        << QByteArray(R"("[{\"id_gasto\":7,\"monto_total\":12.5,\"descripcion\":\"Peaje - Lima\"}]")") << "Peaje - Lima"
        << "Peaje";
    QTest::newRow("broken text") << QByteArray(R"("[{\"id_gasto\":7")") << "-" << "-";
}

void TstComprobantesListadoResolucion::gastoSinteticoNoRecorreSinFin()
{
    QFETCH(QByteArray, snapshot);
    // Payment 40's line pays expense 7, which neither expense list holds; a
    // voucher links it, so building the lines builds its synthetic expense.
    Fixture f;
    Respuestas r;
    r.agrupados = {grupoJson(R"({"id_pago":40,"monto":12.5,"meta_json":{"comprobante_modo":"por_gasto"}})",
                             {linea(7, 701, "12.5")})};
    r.comprobantes = {"{\"id_comprobante\":70,\"id_gasto\":7,\"id_pago\":40,\"estado\":\"confirmado\",\"total\":12.5,"
                      "\"gastos_rendicion_snapshot\":"
                      + snapshot + "}"};
    f.cargar(r);
    // The lines are requested before the expense on purpose. Building them needs expense 7, and
    // building that expense may look at the lines, so an unguarded cycle would show up here as
    // endless recursion and not as a failed comparison.
    const QList<GastoPendiente> &lineas = f.model->lineasAplicacionRequierenComprobante();
    QVERIFY(!lineas.isEmpty());
    const std::optional<GastoPendiente> g = f.model->gastoPendienteLocalParaId(7);
    QVERIFY(g);
    QCOMPARE(g->idGasto, qint64(7));
    // Once the lines exist the reference payment comes from them.
    QCOMPARE(g->idPagoReferenciaComprobantes, std::optional<qint64>(40));
    // This holds for the broken snapshot too, because the voucher's total and the line's amount
    // are also 12.5.
    QCOMPARE(g->montoTotal, dec("12.5"));
    QTEST(g->descripcion.value_or(QStringLiteral("-")), "descripcion");
    QTEST(g->economicoGenerica.value_or(QStringLiteral("-")), "generica");
    QVERIFY(g->requiereComprobante);
}

void TstComprobantesListadoResolucion::asignacion()
{
    Fixture f;
    f.cargar(mixto());
    const QHash<QString, QJsonObject> &mapa = f.model->asignacionComprobantesPorClaveLinea();
    // A QHash has no fixed iteration order, so the pairs are collected as text and sorted before
    // they are compared.
    QStringList pares;
    for (auto it = mapa.cbegin(); it != mapa.cend(); ++it)
        pares << it.key() + QLatin1Char('=') + QString::number(idDe(it.value()).value_or(0));
    pares.sort();
    // A draft with its file beats the confirmed voucher of line 102; the row
    // without id is never given to line 101; payment 20 takes its first
    // confirmed voucher, and the second stays unassigned.
    QCOMPARE(pares, (QStringList{QStringLiteral("ap:101=1"), QStringLiteral("ap:102=2"), QStringLiteral("pago:20=4")}));
    QCOMPARE(idDe(f.model->comprobanteAsignadoALinea(*lineaDe(*f.model, 202))), std::optional<qint64>(4));
    // The opposite direction, from voucher to line: a voucher held by a whole payment answers with
    // that payment's first line, 201.
    QCOMPARE(describir(f.model->lineaAplicacionPorComprobanteAsignado(f.model->comprobantePorId(4).value())),
             QStringLiteral("g3 ap201 ref20"));
    // Counts vouchers 4 and 5, although only 4 is assigned, so this reader must not be based on
    // the assignment map.
    QCOMPARE(f.model->comprobantesConfirmadosDePago(20).size(), 2);
    // Para-todos readers: the payment's snapshot names its expenses; a
    // voucher of a payment that is not loaded is not para todos.
    QCOMPARE(f.model->idsGastoParaTodosDesdePago(20), (QList<qint64>{3, 4}));
    QCOMPARE(f.model->idPagoParaTodosEstrictoDesdeComprobante(f.model->comprobantePorId(4).value()),
             std::optional<qint64>(20));
    const QJsonObject ajeno = QJsonDocument::fromJson(R"({"id_comprobante":60,"id_pago":"999"})").object();
    QCOMPARE(f.model->idPagoParaTodosEstrictoDesdeComprobante(ajeno), std::optional<qint64>());
    QCOMPARE(f.model->idPagoOperacionParaComprobanteRow(ajeno), std::optional<qint64>(999));
    QCOMPARE(f.model->idPagoModoParaTodosEstrictoDesdeItem(ComprobantesListadoItem::deGasto(*lineaDe(*f.model, 101))),
             std::optional<qint64>());
    QCOMPARE(f.model->idPagoModoParaTodosEstrictoDesdeItem(ComprobantesListadoItem::deGasto(*lineaDe(*f.model, 202))),
             std::optional<qint64>(20));

    const auto item = ComprobantesListadoItem::deGasto(*lineaDe(*f.model, 201));
    // The same item is displayed in two ways depending on this model field: with 3 the cell counts
    // the payment's vouchers, with 1 it shows the number of the assigned one. The value 1 stays
    // set for the checks that follow.
    f.model->estadoKpi = 3;
    QCOMPARE(f.model->comprobantesTablaNumeroComprobante(item), QStringLiteral("2 comprobantes"));
    f.model->estadoKpi = 1;
    QCOMPARE(f.model->comprobantesTablaNumeroComprobante(item), QStringLiteral("F002-4"));
    QCOMPARE(f.model->comprobantesTablaNumeroComprobante(ComprobantesListadoItem::deGasto(*lineaDe(*f.model, 102))),
             QStringLiteral("F001-2"));
    QCOMPARE(f.model->operacionFiscalComprobanteGrupoKey(
                 ComprobantesListadoItem::deComprobante(f.model->comprobantePorId(2).value())),
             QStringLiteral("bor"));
    // Both lines belong to payment 20 and share voucher 4, so its number must appear once and not
    // twice.
    QCOMPARE(f.model->numeroComprobanteResumenGrupoComprobantes(
                 {ComprobantesListadoItem::deGasto(*lineaDe(*f.model, 201)),
                  ComprobantesListadoItem::deGasto(*lineaDe(*f.model, 202))}),
             QStringLiteral("F002-4"));
}

void TstComprobantesListadoResolucion::pasoDeLineaAntesQuePago()
{
    // Voucher 1 names line 101 and, by its payment, the para-todos payment
    // 20: the line takes it first, so payment 20 gets voucher 2.
    Fixture f;
    Respuestas r;
    r.todos = {base(1), base(3)};
    r.pendientes = {base(1), base(3)};
    r.agrupados = {
        grupoJson(R"({"id_pago":10,"monto":100,"meta_json":{"comprobante_modo":"por_gasto"}})", {linea(1, 101, "100")}),
        grupoJson(R"({"id_pago":20,"monto":60,"meta_json":{"comprobante_modo":"para_todos","comprobante_aplicaciones_snapshot":[{"id_gasto":3,"monto_aplicado":60}]}})",
                  {linea(3, 201, "60")})};
    r.comprobantes = {R"({"id_comprobante":1,"id_aplicacion":101,"id_pago":20,"estado":"confirmado","total":100})",
                      R"({"id_comprobante":2,"id_pago":20,"estado":"confirmado","total":60})"};
    f.cargar(r);
    QCOMPARE(idDe(f.model->comprobanteAsignadoALinea(*lineaDe(*f.model, 101))), std::optional<qint64>(1));
    QCOMPARE(idDe(f.model->comprobanteAsignadoALinea(*lineaDe(*f.model, 201))), std::optional<qint64>(2));
}

void TstComprobantesListadoResolucion::agrupacionLibre()
{
    Fixture f;
    Respuestas r;
    r.todos = {base(1), base(2)};
    r.pendientes = {base(1), base(2)};
    // The group lists its expenses as 2, 1 while voucher 1 names them as 1, 2, so matching a
    // voucher to a group must not depend on the order of the ids.
    r.agrupados = {grupoJson(
        R"({"id_pago":50,"monto":100,"meta_json":{"comprobante_modo":"agrupacion_libre","comprobante_aplicaciones_snapshot":[{"id_gasto":1,"monto_aplicado":40},{"id_gasto":2,"monto_aplicado":60}],"comprobante_grupos":[{"grupo":1,"ids_gasto":[2,1]}]}})",
        {linea(1, 501, "40"), linea(2, 502, "60")})};
    r.comprobantes = {
        R"({"id_comprobante":1,"id_pago":50,"ids_gasto":[1,2],"estado":"confirmado","serie":"F","numero":"1","total":100})",
        R"({"id_comprobante":2,"id_pago":50,"ids_gasto":[1],"estado":"borrador","serie":"F","numero":"2","total":40})",
    };
    f.cargar(r);
    // A free group appears as a row of its own among the lines, recognised by its meta data. The
    // payment has only one group, so the loop can find no second one to overwrite the first.
    std::optional<GastoPendiente> grupo;
    for (const GastoPendiente &l : f.model->lineasAplicacionRequierenComprobante())
        if (ComprobanteGrupoAgrupacion::esFilaGrupo(l.metaJson))
            grupo = l;
    QVERIFY(grupo);
    // The key is built from the payment and the group number: payment 50, group 1. The same text
    // must lead back to the row, which the lookup below checks.
    QCOMPARE(f.model->claveLineaListadoPorRendir(*grupo), std::optional<QString>(QStringLiteral("gr:50:1")));
    // Voucher 1 covers both expenses of the group. Voucher 2 is a draft without a file for expense
    // 1 alone and must not displace it.
    QCOMPARE(idDe(f.model->comprobanteAsignadoALinea(*grupo)), std::optional<qint64>(1));
    QCOMPARE(describir(f.model->gastoPendienteParaClave(QStringLiteral("gr:50:1"))), describir(grupo));
    // The confirmed voucher covers the group while a draft of part of it waits.
    QVERIFY(f.model->lineaTieneComprobantesBorradorPendientes(*grupo));
    QCOMPARE(f.model->estadoRendicionLineaAplicacionCodigo(*grupo), std::optional<int>(2));
    // Replaces the loaded voucher that has the same id. With the draft annulled nothing is waiting
    // any more, so the state has to move from 2 to 3 without a new load; a stale cached answer
    // would fail here.
    f.model->reemplazarComprobante(QJsonDocument::fromJson(
        R"({"id_comprobante":2,"id_pago":50,"ids_gasto":[1],"estado":"anulado","serie":"F","numero":"2","total":40})").object());
    QCOMPARE(f.model->estadoRendicionLineaAplicacionCodigo(*grupo), std::optional<int>(3));
    // The group pays 40 + 60, the sum of its two lines.
    QCOMPARE(f.model->pagadoRendicionFiscalParaGasto(*grupo), dec("100"));
}

void TstComprobantesListadoResolucion::montosPorLinea()
{
    Fixture f;
    f.cargar(mixto());
    const GastoPendiente l101 = *lineaDe(*f.model, 101);
    const GastoPendiente l102 = *lineaDe(*f.model, 102);
    const GastoPendiente l201 = *lineaDe(*f.model, 201);
    // What was paid comes from the application line and not from the voucher, whose total is 150.
    QCOMPARE(f.model->pagadoRendicionFiscalParaGasto(l101), dec("100"));
    // The voucher of 150 crosses paid + 0.50: the line shows what it paid.
    QCOMPARE(f.model->rendidoFiscalTablaParaGasto(l101), dec("100"));
    QCOMPARE(f.model->estadoRendicionLineaAplicacionCodigo(l101), std::optional<int>(3));
    QCOMPARE(f.model->estadoRendicionLineaAplicacionCodigo(l102), std::optional<int>(2));
    // The voucher exceeds the payment by 50, but the amount still to justify stops at zero and
    // does not become -50.
    QCOMPARE(f.model->porRendirLineaAplicacionComprobantes(l101), Decimal());
    // Payment 20 is justified as a whole: 105 of vouchers, capped at 100 paid.
    QCOMPARE(f.model->pagadoFiscalPago(20), dec("100"));
    QCOMPARE(f.model->montoRendidoFiscalComprobantesDePago(20), dec("105"));
    QCOMPARE(f.model->montoRendidoFiscalPago(20), dec("100"));
    QCOMPARE(f.model->rendidoFiscalTablaParaGasto(l201), dec("100"));
    QCOMPARE(f.model->estadoRendicionLineaAplicacionCodigo(l201), std::optional<int>(3));
    QCOMPARE(f.model->conteoComprobantesCompraDePago(20), 2);
    // Expense 99 is in no list: paid from the snapshots of the vouchers.
    QCOMPARE(f.model->pagadoTesoreriaParaIdGasto(99), dec("70"));
}

// The column otro is what the detail gives to expense 2. The header total is that plus the 60 of
// expense 1, so 40 makes a header of 100 and 20 makes one of 80.
void TstComprobantesListadoResolucion::cuadreConCabeceras_data()
{
    QTest::addColumn<QString>("otro");
    QTest::addColumn<QString>("esperado");
    // The assigned voucher gives the line 60 of its detail; its header covers
    // what the line paid (100) or not (80).
    QTest::newRow("header covers the payment") << "40" << "100";
    QTest::newRow("header short of it") << "20" << "80";
}

void TstComprobantesListadoResolucion::cuadreConCabeceras()
{
    QFETCH(QString, otro);
    Fixture f;
    Respuestas r;
    r.todos = {base(1), base(2), base(9)};
    r.pendientes = {base(1), base(2)};
    r.agrupados = {grupoJson(R"({"id_pago":10,"monto":100,"meta_json":{"comprobante_modo":"por_gasto"}})",
                             {linea(1, 101, "100"), linea(2, 102, "40"), linea(9, 901, "5", false)})};
    // The total is computed from the same column as the detail, so header and detail always agree
    // and the rows differ only in whether the header reaches the 100 paid.
    r.comprobantes = {"{\"id_comprobante\":1,\"id_aplicacion\":101,\"id_pago\":10,\"ids_gasto\":[1,2],\"estado\":\"confirmado\","
                      "\"total\":" + n(otro.toInt() + 60) + ",\"detalle_lineas\":[{\"id_gasto\":1,\"total\":60},{\"id_gasto\":2,\"total\":"
                      + otro.toLatin1() + "}]}"};
    f.cargar(r);
    const GastoPendiente l101 = *lineaDe(*f.model, 101);
    // Attribution by detail gives 60 in both rows. The line's justified amount below is larger,
    // 100 or 80, because it is taken from the header.
    QCOMPARE(fiscalAtribuibleComprobanteAGastoCanonico(f.model->comprobantePorId(1).value(), 1), dec("60"));
    QFETCH(QString, esperado);
    QCOMPARE(f.model->montoRendidoFiscalLineaAplicacion(l101), dec(esperado.toLatin1().constData()));
    // A line that needs no voucher is not among the lines, yet its
    // application id still finds it through its payment.
    QVERIFY(!lineaDe(*f.model, 901));
    QCOMPARE(describir(f.model->lineaAplicacionPorIdAplicacion(901)), QStringLiteral("g9 ap901 ref10"));
}

// Column a holds a number for "diff" and "cuadre" but a whole JSON voucher for "cabecera", which
// has no use for b and leaves it empty.
void TstComprobantesListadoResolucion::cuentasPuras_data()
{
    QTest::addColumn<QString>("cuenta");
    QTest::addColumn<QByteArray>("a");
    QTest::addColumn<QString>("b");
    QTest::addColumn<QString>("esperado");
    // The difference is paid minus justified: 100 - 99.99 leaves 0.01, which counts as settled,
    // whereas the 0.02 of the next row is kept. A negative difference, as with 120, gives 0.
    QTest::newRow("diff: one cent less is nothing") << "diff" << QByteArray("100") << "99.99" << "0";
    QTest::newRow("diff: two cents") << "diff" << QByteArray("100") << "99.98" << "0.02";
    QTest::newRow("diff: more justified") << "diff" << QByteArray("100") << "120" << "0";
    QTest::newRow("cap: justified above paid") << "cuadre" << QByteArray("100") << "100.40" << "100";
    // Below the amount paid the justified figure is kept but brought to whole cents: 60.004
    // becomes 60.
    QTest::newRow("cap: justified below paid") << "cuadre" << QByteArray("100") << "60.004" << "60";
    // The three header rows expect the larger of the declared amount and the total: 118.01 over
    // 118, then 120 over 118, and 50 when there is no total.
    QTest::newRow("header: total one cent above declared")
        << "cabecera" << QByteArray(R"({"total_fiscal_sire":118,"total":118.01})") << "" << "118.01";
    QTest::newRow("header: declared above total") << "cabecera" << QByteArray(R"({"total_fiscal_sire":120,"total":118})")
                                                  << "" << "120";
    QTest::newRow("header: no total") << "cabecera" << QByteArray(R"({"total_fiscal_sire":50})") << "" << "50";
}

void TstComprobantesListadoResolucion::cuentasPuras()
{
    QFETCH(QString, cuenta);
    QFETCH(QByteArray, a);
    QFETCH(QString, b);
    Decimal r;
    // dec gets a pointer into a temporary byte array. The temporary lives until the end of the
    // full expression, and by then the text has already been parsed into a Decimal.
    if (cuenta == QLatin1String("diff"))
        r = comprobantes_listado::diffPagadoMenosRendidoCentavos(dec(a.constData()), dec(b.toLatin1().constData()));
    else if (cuenta == QLatin1String("cuadre"))
        r = comprobantes_listado::rendidoFiscalCuadreConPagado(dec(a.constData()), dec(b.toLatin1().constData()));
    else
        r = comprobantes_listado::totalFiscalCabeceraComprobante(QJsonDocument::fromJson(a).object());
    QFETCH(QString, esperado);
    QCOMPARE(r, dec(esperado.toLatin1().constData()));
}

// Every reader takes and returns text here so that they can share one table. The lector column
// selects the function, and the JSON readers get their voucher as JSON text.
void TstComprobantesListadoResolucion::lectoresDeFila_data()
{
    QTest::addColumn<QString>("lector");
    QTest::addColumn<QString>("entrada");
    QTest::addColumn<QString>("esperado");
    QTest::newRow("split middle dot") << "split" << QStringLiteral("Combustible · Diesel B5") << "Combustible|Diesel B5";
    // Nothing stands before the dash, so there is no general part and the text must not be split
    // at all.
    QTest::newRow("split leading dash") << "split" << "-Diesel" << "none";
    QTest::newRow("split en dash") << "split" << QStringLiteral("Peaje – Lima") << "Peaje|Lima";
    QTest::newRow("pad 7") << "pad" << "7" << "EVE-00000007";
    // Padding fills up to eight digits but never cuts: nine digits stay as they are.
    QTest::newRow("pad long") << "pad" << "123456789" << "EVE-123456789";
    QTest::newRow("serie only") << "serie" << R"({"serie":"F001"})" << "F001";
    QTest::newRow("number only") << "serie" << R"({"numero":12})" << "12";
    QTest::newRow("neither") << "serie" << "{}" << "";
    QTest::newRow("rank: draft with file") << "rank" << R"({"estado":" Borrador ","id_archivo":3})" << "0";
    QTest::newRow("rank: draft") << "rank" << R"({"estado":"borrador"})" << "1";
    QTest::newRow("rank: confirmed") << "rank" << R"({"estado":"confirmado","id_archivo":3})" << "2";
    QTest::newRow("rank: other") << "rank" << R"({})" << "3";
    QTest::newRow("economic text") << "economico" << "  Peajes " << "Peajes";
    QTest::newRow("economic text blank") << "economico" << "   " << "—";
}

void TstComprobantesListadoResolucion::lectoresDeFila()
{
    QFETCH(QString, lector);
    QFETCH(QString, entrada);
    QString r;
    if (lector == QLatin1String("split")) {
        const auto par = comprobantes_listado::splitDescripcionGenericaEspecifica(entrada);
        r = par ? par->first + QLatin1Char('|') + par->second : QStringLiteral("none");
    } else if (lector == QLatin1String("economico")) {
        r = comprobantes_listado::textoTablaEconomicoComprobantes(entrada);
    } else if (lector == QLatin1String("pad")) {
        r = comprobantes_listado::codigoExpedienteEventualPad8(entrada.toLongLong());
    } else {
        // Any lector name not handled above and different from "serie" ends in the rank reader, so
        // a new reader needs its own branch.
        const QJsonObject o = QJsonDocument::fromJson(entrada.toUtf8()).object();
        r = lector == QLatin1String("serie") ? comprobantes_listado::serieNumeroDocComprobante(o)
                                             : QString::number(comprobantes_listado::rankComprobantePreferidoLinea(o));
    }
    QTEST(r, "esperado");
}

// Four modes with four seeds each give 16 rows. The seed is part of the row name, so a failing set
// can be rebuilt exactly; "sin_modo" stands for payments without any meta data.
void TstComprobantesListadoResolucion::conjuntosGenerados_data()
{
    QTest::addColumn<QString>("modo");
    QTest::addColumn<quint32>("semilla");
    for (const char *modo : {"por_gasto", "para_todos", "agrupacion_libre", "sin_modo"})
        for (quint32 semilla = 1; semilla <= 4; ++semilla)
            QTest::addRow("%s seed %u", modo, semilla) << QString::fromLatin1(modo) << semilla;
}

void TstComprobantesListadoResolucion::conjuntosGenerados()
{
    QFETCH(QString, modo);
    QFETCH(quint32, semilla);
    // The same seed gives the same sequence, but each set also depends on the order of the draws.
    // Adding or moving a call to bounded below changes every set generated after it.
    QRandomGenerator rnd(semilla);
    Respuestas r;
    qint64 aplicacion = 1000;
    qint64 idComprobante = 1;
    const int pagos = 6;
    for (int p = 1; p <= pagos; ++p) {
        // One to three lines per payment, because bounded(3) gives 0, 1 or 2.
        const int lineas = 1 + int(rnd.bounded(3));
        QList<QByteArray> filas;
        QByteArray snapshot;
        for (int i = 0; i < lineas; ++i) {
            // With at most three lines, payment times ten plus the index is unique: the third line
            // of payment 4 pays expense 42. Application ids start at 1001, well away from these.
            const qint64 g = p * 10 + i;
            // Some expenses are in no expense list at all.
            if (rnd.bounded(4) != 0) {
                // Added to both lists or to neither. In about one case in four the expense is left
                // out, and the model then knows it only through the payment and perhaps a voucher.
                r.todos << base(g);
                r.pendientes << base(g);
            }
            filas << linea(g, ++aplicacion, "40");
            // The 40 here, the 40 of the line and the 40 * lineas of the payment belong together.
            // Changing one alone would make the snapshot, lines and payment disagree.
            snapshot += QByteArray(snapshot.isEmpty() ? "" : ",") + "{\"id_gasto\":" + n(g) + ",\"monto_aplicado\":40}";
            // Free groups get no vouchers inside this loop, since theirs must name the complete
            // plan, known only once every line exists.
            const int vouchers = modo == QLatin1String("agrupacion_libre") ? 0 : int(rnd.bounded(3));
            for (int v = 0; v < vouchers; ++v) {
                const char *estado = rnd.bounded(2) ? "borrador" : "confirmado";
                const QByteArray ap = modo == QLatin1String("para_todos") ? QByteArray() : ",\"id_aplicacion\":" + n(aplicacion);
                // Totals run from 20 to 59 against the 40 paid, so vouchers fall short, match or
                // exceed the line.
                r.comprobantes << "{\"id_comprobante\":" + n(idComprobante++) + ",\"id_pago\":" + n(p) + ",\"id_gasto\":" + n(g)
                                      + ap + ",\"estado\":\"" + estado + "\",\"total\":" + n(20 + rnd.bounded(40)) + "}";
            }
        }
        QByteArray meta;
        if (modo == QLatin1String("agrupacion_libre")) {
            // One group holding every expense of the payment; its vouchers
            // name the whole plan or, as drafts, a part of it.
            QByteArray plan;
            for (int i = 0; i < lineas; ++i)
                plan += QByteArray(i ? "," : "") + n(p * 10 + i);
            meta = R"(,"meta_json":{"comprobante_modo":"agrupacion_libre","comprobante_aplicaciones_snapshot":[)" + snapshot
                   + R"(],"comprobante_grupos":[{"grupo":1,"ids_gasto":[)" + plan + "]}]}";
            const int vouchers = int(rnd.bounded(3));
            for (int v = 0; v < vouchers; ++v) {
                // A partial voucher names only the first expense and is always a draft. With a
                // single line that would already be the whole plan, so such payments get confirmed
                // vouchers only.
                const bool parcial = rnd.bounded(2) && lineas > 1;
                r.comprobantes << "{\"id_comprobante\":" + n(idComprobante++) + ",\"id_pago\":" + n(p) + ",\"ids_gasto\":["
                                      + (parcial ? n(p * 10) : plan) + "],\"estado\":\"" + (parcial ? "borrador" : "confirmado")
                                      + "\",\"serie\":\"F\",\"numero\":\"" + n(v) + "\",\"total\":" + n(20 + rnd.bounded(60)) + "}";
            }
        } else if (modo == QLatin1String("por_gasto"))
            meta = R"(,"meta_json":{"comprobante_modo":"por_gasto"})";
        else if (modo == QLatin1String("para_todos"))
            meta = R"(,"meta_json":{"comprobante_modo":"para_todos","comprobante_aplicaciones_snapshot":[)" + snapshot + "]}";
        // meta is empty or starts with its own comma, so the object stays valid JSON without a
        // mode too.
        r.agrupados << grupoJson("{\"id_pago\":" + n(p) + ",\"monto\":" + n(40 * lineas) + meta + "}", filas);
    }
    Fixture f;
    f.cargar(r);
    const ComprobantesListadoModel &m = *f.model;
    const QList<GastoPendiente> &lineas = m.lineasAplicacionRequierenComprobante();
    // With no lines the loop further down would check nothing and the test would pass without
    // meaning.
    QVERIFY(!lineas.isEmpty());

    // A voucher id is assigned under one key at most.
    QHash<qint64, QString> dueno;
    const QHash<QString, QJsonObject> &mapa = m.asignacionComprobantesPorClaveLinea();
    for (auto it = mapa.cbegin(); it != mapa.cend(); ++it)
        if (const auto id = idDe(it.value())) {
            QVERIFY2(!dueno.contains(*id), qPrintable(it.key() + QStringLiteral(" and ") + dueno.value(*id)));
            dueno.insert(*id, it.key());
        }
    for (const GastoPendiente &l : lineas) {
        const std::optional<int> codigo = m.estadoRendicionLineaAplicacionCodigo(l);
        const std::optional<QJsonObject> asignado = m.comprobanteAsignadoALinea(l);
        // The state follows the assigned voucher.
        if (codigo == 1)
            QVERIFY(!asignado || comprobantes_listado::rankComprobantePreferidoLinea(*asignado) == 3);
        // The state may be missing, so it is tested before it is dereferenced. A state above 1
        // claims that some voucher is there, which must then be the assigned one.
        if (codigo && *codigo > 1)
            QVERIFY(asignado);
        QVERIFY(m.porRendirLineaAplicacionComprobantes(l) >= Decimal());
        // A line shows at most what it paid (0.50 of slack), a para-todos
        // line at most what its payment paid; a free group shows its
        // vouchers' sum as it is.
        const Decimal pagado = m.usaAgregacionFiscalPorPago(l) ? m.pagadoFiscalPago(m.idPagoOperacionDeGasto(l).value_or(0))
                                                               : m.pagadoRendicionFiscalParaGasto(l);
        // For a line that paid 40 the limit is 40.50, even if its voucher totals 59.
        if (!ComprobanteGrupoAgrupacion::esFilaGrupo(l.metaJson))
            QVERIFY(m.rendidoFiscalTablaParaGasto(l) <= pagado + dec("0.50"));
        // The text key finds the line's expense again.
        const QString clave = m.filaRendicionFiscalParaGasto(l).groupingKey();
        const std::optional<GastoPendiente> deClave = m.gastoPendienteParaClave(clave);
        QVERIFY2(deClave, qPrintable(clave));
        // A payment's key stands for the payment: its first line answers.
        if (clave.startsWith(QLatin1String("pago:")))
            QCOMPARE(m.idPagoOperacionDeGasto(*deClave), m.idPagoOperacionDeGasto(l));
        else
            QCOMPARE(deClave->idGasto, l.idGasto);
        // An expense of the lists resolves to its own rows.
        if (m.gastoPendienteLocalParaId(l.idGasto))
            QCOMPARE(m.gastoAnclaAgregadoParaId(l.idGasto)->idGasto, l.idGasto);
    }
    // Runs over the payments and not the lines, so the cap on the justified amount is checked once
    // for each of them in every mode.
    for (int p = 1; p <= pagos; ++p)
        QVERIFY(m.montoRendidoFiscalPago(p) <= m.pagadoFiscalPago(p));
}

KORVAN_TEST_MAIN(TstComprobantesListadoResolucion)

} // namespace tst_comprobantes_listado_resolucion

#include "tst_comprobantes_listado_resolucion.moc"
