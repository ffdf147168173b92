/*
 * Feeds canned JSON responses through a fixture into the voucher listing model and checks its
 * rows, filters, selection, summary cards and view mode. Each scenario is built as raw response
 * bodies, loaded with cargar, shaped by setting the model's public filter fields, then read back
 * as one compact string and compared with the expected one. Tests build their own fixture and so
 * share no state, and most are driven by a table of rows. Expected strings hold the order of the
 * rows as well as their identity. Where permissions matter they are set before the load, because
 * the load itself drops rows by unit.
 */
#include "listado_fixture.h"

#include "features/modules/comprobantes/controllers/comprobantes_kpi.h"

#include "features/modules/finanzas/finanzas_periodo_store.h"

#include <QTest>
#include "test_main.h"

namespace tst_comprobantes_listado_canonico {

using namespace listado_fixture;

// Qt Test pairs each slot with the one of the same name ending in _data and runs it once per row
// of that table. Slots without such a partner, such as poda or compartido, run once and walk a
// single model through several steps, so the order of statements inside them matters.
class TstComprobantesListadoCanonico : public QObject
{
    Q_OBJECT
private slots:
    void listados_data();
    void listados();
    void filtrosKpi_data();
    void filtrosKpi();
    void busqueda_data();
    void busqueda();
    void busquedaFueraDelIndice();
    void anclaPreferida_data();
    void anclaPreferida();
    void fechas_data();
    void fechas();
    void segundoEscenario_data();
    void segundoEscenario();
    void visible_data();
    void visible();
    void menuPago_data();
    void menuPago();
    void seleccion_data();
    void seleccion();
    void poda();
    void normalizaFiltros_data();
    void normalizaFiltros();
    void compartido();
    void tarjetas_data();
    void tarjetas();
    void ranking_data();
    void ranking();
    void ejecutora_data();
    void ejecutora();
    void eleccionEstado();
    void normalizaVista_data();
    void normalizaVista();
};

namespace {

// Ids are spliced in as bare digits, so the JSON carries them as numbers and not as strings.
QByteArray n(qint64 v)
{
    return QByteArray::number(v);
}

// An application line as the grouped-payments response holds it. The amount is JSON text put in
// without quotes: passing "100" gives the number 100. Both voucher flags are set to true, so a
// line made here counts as one that needs a voucher.
QByteArray linea(qint64 gasto, qint64 aplicacion, const char *monto)
{
    return "{\"id_gasto\":" + n(gasto) + ",\"id_aplicacion\":" + n(aplicacion) + ",\"monto_aplicado_en_pago\":" + monto
           + ",\"requiere_comprobante\":true,\"requiere_comprobante_definido\":true}";
}

// The extra text goes straight before the closing brace, so it has to start with a comma and hold
// complete members, as in ,"tipo_gasto":"eventual". Without it the expense has no type, unit,
// supplier or status, and the tests below rely on how the model reads those gaps: an untyped
// expense answers to the recurrente filter.
QByteArray base(qint64 gasto, const char *fecha, const char *extra = "")
{
    return "{\"id_gasto\":" + n(gasto) + ",\"monto_total\":100,\"requiere_comprobante\":true,\"requiere_comprobante_definido\":true,\"fecha_gasto\":\"" + fecha
           + "\"" + extra + "}";
}

// Payment 10 one voucher per expense (lines 101 and 102, paid in February,
// justified in March: 102 by a draft with its file and a confirmed one);
// payment 20 one voucher for all (lines 201 and 202); payment 30 one voucher
// for all without lines; expense 5 eventual and pending under payment 9;
// expense 7 closed as "no aplica"; 8 exempt; 9 exempt and a SPOT detraction;
// 6 closed but covered by a voucher.
Respuestas escenario()
{
    Respuestas r;
    // Expense 5 is the one row that stays to be justified, and the one with a type, a description
    // and a unit. Its payment 9 carries no date, so January, the month of its own date, is where a
    // month filter finds it.
    r.pendientes = {base(1, "2026-02-01"), base(2, "2026-02-01"), base(3, "2026-02-01"), base(4, "2026-02-01"),
                    base(5, "2026-01-15", R"(,"tipo_gasto":"eventual","descripcion":"Peaje","id_ejecutora":3,"ejecutora_nombre":"Obra Sur")")};
    // Status text is compared loosely: " Exento " with blanks and a capital still lists expense 8
    // as exempt. Dates are spread out so that each row has a settled place in newest-first order,
    // with expense 9 of December 2025 at the very end. Expense 5 is in the pending response and
    // not in this one.
    r.todos = {base(1, "2026-02-01"), base(2, "2026-02-01"), base(3, "2026-02-01"), base(4, "2026-02-01"),
               base(7, "2026-03-01", R"(,"estado_comprobante":"no_aplica")"),
               base(8, "2026-02-01", R"(,"estado_comprobante":" Exento ")"),
               base(9, "2025-12-01", R"(,"estado_comprobante":"exento","spot_estado":"pendiente")"),
               base(6, "2026-03-02", R"(,"estado_comprobante":"no_aplica")")};
    // The payment's mode decides how rows are keyed. Under por_gasto each application stands for
    // itself, while para_todos folds all lines of the payment into one key; the snapshot of
    // payment 20 repeats its two amounts, 60 + 40 = 100, the payment's total.
    r.agrupados = {
        grupoJson(R"({"id_pago":10,"monto":150,"fecha_pago":"2026-02-28","estado":"confirmado","meta_json":{"comprobante_modo":"por_gasto"}})",
                  {linea(1, 101, "100"), linea(2, 102, "50")}),
        grupoJson(R"({"id_pago":20,"monto":100,"fecha_pago":"2026-02-20","estado":"confirmado","meta_json":{"comprobante_modo":"para_todos","comprobante_aplicaciones_snapshot":[{"id_gasto":3,"monto_aplicado":60},{"id_gasto":4,"monto_aplicado":40}]}})",
                  {linea(3, 201, "60"), linea(4, 202, "40")}),
        grupoJson(R"({"id_pago":9,"monto":10,"estado":"confirmado","meta_json":{"comprobante_modo":"por_gasto"}})",
                  {R"({"id_gasto":5,"id_aplicacion":500,"monto_aplicado_en_pago":10,"requiere_comprobante":true,"requiere_comprobante_definido":true,"id_ejecutora":3})"}),
    };
    // A para_todos payment that has no application lines reaches the model through this separate
    // response, which is why payment 30 is still offered in the payment menu.
    r.pagosParaTodos = {
        R"({"id_pago":30,"monto":80,"fecha_pago":"2026-04-01","estado":"confirmado","meta_json":{"comprobante_modo":"para_todos"}})"};
    // Vouchers tie to the rest at different levels: 1 to 3 name an application, 4 and 6 just a
    // payment, 11 to 13 just an expense. Voucher 2 is dated a day after voucher 3 on the same
    // application, and voucher 6 has a time in its date. These differences are what the listing,
    // search and selection tables below tell apart.
    r.comprobantes = {
        R"({"id_comprobante":1,"id_aplicacion":101,"id_pago":10,"id_gasto":1,"estado":"confirmado","total":100,"tipo":"01","serie":"F001","numero":"1","fecha_emision":"2026-03-10","tercero_doc_snapshot":"20100070970","tercero_nombre_snapshot":"Grifos Norte SAC"})",
        R"({"id_comprobante":2,"id_aplicacion":102,"id_pago":10,"id_gasto":2,"estado":"borrador","id_archivo":8,"total":50,"tipo":"01","serie":"F001","numero":"2","fecha_emision":"2026-03-12"})",
        R"({"id_comprobante":3,"id_aplicacion":102,"id_pago":10,"id_gasto":2,"estado":"confirmado","total":50,"tipo":"01","serie":"F001","numero":"3","fecha_emision":"2026-03-11"})",
        R"({"id_comprobante":4,"id_pago":20,"estado":"confirmado","total":100,"tipo":"01","serie":"F002","numero":"4","fecha_emision":"2026-02-25"})",
        R"({"id_comprobante":6,"id_pago":30,"estado":"confirmado","total":80,"tipo":"01","serie":"F003","numero":"6","fecha_emision":"2026-04-01T10:00:00"})",
        R"({"id_comprobante":11,"id_gasto":6,"estado":"anulado","total":9,"serie":"F009","numero":"11","fecha_emision":"2026-03-02"})",
        R"({"id_comprobante":12,"id_gasto":6,"estado":"confirmado","sentido":"venta","total":9,"serie":"F009","numero":"12","fecha_emision":"2026-03-02"})",
        R"({"id_comprobante":13,"id_gasto":6,"estado":"confirmado","total":9,"serie":"F009","numero":"13"})",
    };
    return r;
}

// "c4" for a voucher row, "g5" for a line row, in order.
QString describir(const QList<ComprobantesListadoItem> &filas)
{
    // An item holds either a voucher or an expense, so a null voucher pointer means that the
    // expense pointer can be followed. An empty listing gives an empty string, which is how the
    // tables write "no rows".
    QStringList out;
    for (const ComprobantesListadoItem &f : filas) {
        if (const QJsonObject *c = f.comprobante())
            out << QStringLiteral("c%1").arg(c->value(QStringLiteral("id_comprobante")).toInteger());
        else
            out << QStringLiteral("g%1").arg(f.gasto()->idGasto);
    }
    return out.join(QLatin1Char(' '));
}

MesesSeleccion meses(const QString &texto)
{
    // Three inputs have to stay distinct: "all" gives an unset selection, the empty text gives a
    // set but empty list, and "2026-03" gives a list of one month. The first two are expected to
    // list the same rows, yet they reach the model as different values.
    if (texto == QLatin1String("all"))
        return std::nullopt;
    return texto.isEmpty() ? QStringList{} : texto.split(QLatin1Char(','));
}

QJsonObject obj(const char *json)
{
    // Text that does not parse gives a null document and so an empty object, with no error raised
    // here.
    return QJsonDocument::fromJson(json).object();
}

// Screen filters written "campo=valor;…" (campos: pago, proveedor, tipo,
// ambito, grupo, ejecutora, operacion, busqueda, estado).
void aplicar(ComprobantesListadoModel &m, const QString &filtros)
{
    // Fields that the text does not name keep their present value, and empty parts are skipped, so
    // an empty text changes nothing. A value may hold further equals signs, colons and blanks,
    // since everything after the first equals sign is taken, but it cannot hold a semicolon. Names
    // outside the list are passed over in silence, which the generica rows of the ranking test
    // depend on.
    for (const QString &par : filtros.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const QString campo = par.section(QLatin1Char('='), 0, 0);
        const QString valor = par.section(QLatin1Char('='), 1);
        if (campo == QLatin1String("pago"))
            m.filtroPagoKey = valor;
        else if (campo == QLatin1String("proveedor"))
            m.kpiProveedorKey = valor;
        else if (campo == QLatin1String("tipo"))
            m.kpiTipoGasto = valor;
        else if (campo == QLatin1String("ambito"))
            m.kpiAmbito = valor;
        else if (campo == QLatin1String("grupo"))
            m.kpiGrupoKey = valor;
        else if (campo == QLatin1String("ejecutora"))
            m.kpiIdEjecutora = valor.toLongLong();
        else if (campo == QLatin1String("operacion"))
            m.kpiOperacionFiscal = valor;
        else if (campo == QLatin1String("busqueda"))
            m.busqueda = valor;
        else if (campo == QLatin1String("estado"))
            m.estadoKpi = valor.toInt();
    }
}

QString filtrosDe(const ComprobantesListadoModel &m)
{
    // Set filters come out in a fixed order, payment first and operation last, so an expected text
    // must follow that order whatever order the filters were applied in. State and search text are
    // left out: comparing with an empty string says that no filter is set, not that the model is
    // back to its defaults.
    QStringList out;
    const auto poner = [&](const char *campo, const std::optional<QString> &v) {
        if (v)
            out << QString::fromLatin1(campo) + QLatin1Char('=') + *v;
    };
    poner("pago", m.filtroPagoKey);
    poner("proveedor", m.kpiProveedorKey);
    poner("tipo", m.kpiTipoGasto);
    poner("ambito", m.kpiAmbito);
    poner("grupo", m.kpiGrupoKey);
    if (m.kpiIdEjecutora)
        out << QStringLiteral("ejecutora=%1").arg(*m.kpiIdEjecutora);
    poner("operacion", m.kpiOperacionFiscal);
    return out.join(QLatin1Char(';'));
}

// The row named "c4" (a loaded voucher), "l201" (the application line) or
// "g7" (a loaded expense), or a voucher given as JSON.
ComprobantesListadoItem fila(const ComprobantesListadoModel &m, const QString &nombre)
{
    // A JSON name makes a row the model never loaded, for cases such as a voucher whose expense is
    // unknown.
    if (nombre.startsWith(QLatin1Char('{')))
        return ComprobantesListadoItem::deComprobante(obj(nombre.toUtf8()));
    // The first letter picks the list to search and the rest is the id. The lists number different
    // things: "l201" is looked up by application id, while "g7" is looked up by expense id.
    const qint64 id = nombre.mid(1).toLongLong();
    if (nombre.startsWith(QLatin1Char('c'))) {
        for (const QJsonObject &c : m.comprobantes())
            if (c.value(QStringLiteral("id_comprobante")).toInteger() == id)
                return ComprobantesListadoItem::deComprobante(c);
    } else if (nombre.startsWith(QLatin1Char('l'))) {
        for (const GastoPendiente &l : m.lineasAplicacionRequierenComprobante())
            if (l.idAplicacionPago == id)
                return ComprobantesListadoItem::deGasto(l);
    } else {
        for (const GastoPendiente &g : m.gastosTodos())
            if (g.idGasto == id)
                return ComprobantesListadoItem::deGasto(g);
    }
    // A wrong name in a table aborts the whole run instead of failing one row. The call does not
    // return, so the function needs no value after it.
    qFatal("no row %s", qPrintable(nombre));
}

} // namespace

void TstComprobantesListadoCanonico::listados_data()
{
    // Rows come newest first, by the voucher's issue date or the expense's own date: 6 of April, 2
    // of 12 March, 1 of 10 March, 7 of 1 March, 4 of 25 February, 8 of 1 February, 5 of January, 9
    // of December. A row without a date goes last, as voucher 13 does under Rendido.
    QTest::addColumn<int>("estado");
    QTest::addColumn<QString>("meses");
    QTest::addColumn<QString>("esperado");
    // Line 102's draft with its file is assigned, so the later confirmed
    // voucher of the same application is dropped; payment 20's two lines
    // share one key and show as its voucher; payment 30's voucher stands
    // without lines; 13 has no date and 11 is annulled, 12 a sale.
    QTest::newRow("todos, all months") << 0 << "all"
                                       << "c6 c2 c1 g7 c4 g8 g5 g9";
    QTest::newRow("todos, empty month set is all months") << 0 << ""
                                                          << "c6 c2 c1 g7 c4 g8 g5 g9";
    QTest::newRow("por rendir: lines only") << 1 << "all"
                                            << "g5";
    QTest::newRow("parcial: drafts") << 2 << "all"
                                     << "c2";
    // One row per justified key; the closed expense 7 joins, 6 is covered
    // by its undated voucher.
    QTest::newRow("rendido") << 3 << "all"
                             << "c6 c3 c1 g7 c4 c13";
    // Lines paid in February show their March vouchers.
    QTest::newRow("march: vouchers in period through their date") << 0 << "2026-03"
                                                                   << "c2 c1 g7";
    // The same two vouchers, 1 and 2, appear in February and in March: payment 10 was paid on 28
    // February and they were issued in March, so either month brings them in. Expense 7 has just
    // its own date, 1 March, and is absent here.
    QTest::newRow("february: vouchers in period through their line") << 0 << "2026-02"
                                                                     << "c2 c1 c4 g8";
    QTest::newRow("january: a line by its own date") << 1 << "2026-01"
                                                     << "g5";
    // Undated vouchers leave any month selection.
    QTest::newRow("rendido in march") << 3 << "2026-03"
                                      << "c3 c1 g7";
    QTest::newRow("months with nothing") << 0 << "2027-01"
                                         << "";
}

void TstComprobantesListadoCanonico::listados()
{
    QFETCH(int, estado);
    QFETCH(QString, meses);
    QFETCH(QString, esperado);
    Fixture f;
    f.cargar(escenario());
    f.model->estadoKpi = estado;
    // The fetched variable has the same name as the helper function and hides it, so the call
    // needs the namespace in front.
    f.model->mesesFiltro = tst_comprobantes_listado_canonico::meses(meses);
    QCOMPARE(describir(f.model->listadoComprobantesBase()), esperado);
}

void TstComprobantesListadoCanonico::filtrosKpi_data()
{
    // An empty text or a 0 in a column means that the filter is unset; -1 in the unit column is a
    // real choice, rows that have no unit. Each row sets one filter on its own, so a change in the
    // result points to that filter.
    QTest::addColumn<int>("estado");
    QTest::addColumn<QString>("tipo");
    QTest::addColumn<QString>("ambito");
    QTest::addColumn<qint64>("ejecutora");
    QTest::addColumn<QString>("proveedor");
    QTest::addColumn<QString>("operacion");
    QTest::addColumn<QString>("esperado");
    // Payment 30's voucher has no line to test and stays; 4 goes with its line.
    QTest::newRow("eventual") << 0 << "eventual" << "" << qint64(0) << "" << ""
                              << "c6 g5";
    // None of the expenses behind these vouchers states a type, scope or unit, so they pass as
    // recurrente, as operativo and as being without unit. Expense 5 states its type and unit but
    // no scope, which is why it joins the operativo row and not this one.
    QTest::newRow("recurrente") << 0 << "recurrente" << "" << qint64(0) << "" << ""
                                << "c6 c2 c1 c4";
    QTest::newRow("administrativo: none is") << 0 << "" << "administrativo" << qint64(0) << "" << ""
                                                         << "c6";
    QTest::newRow("operativo") << 0 << "" << "operativo" << qint64(0) << "" << ""
                               << "c6 c2 c1 c4 g5";
    QTest::newRow("sin ejecutora") << 0 << "" << "" << qint64(-1) << "" << ""
                                   << "c6 c2 c1 c4";
    QTest::newRow("an executing unit") << 0 << "" << "" << qint64(3) << "" << ""
                                       << "c6 g5";
    QTest::newRow("an executing unit nobody has") << 0 << "" << "" << qint64(4) << "" << ""
                                                  << "c6";
    QTest::newRow("supplier by RUC") << 0 << "" << "" << qint64(0) << "ruc:20100070970" << ""
                                     << "c6 c1";
    // The operation filter is not the canonical listing's.
    QTest::newRow("operation left to the visible listing") << 0 << "" << "" << qint64(0) << "" << "borrador"
                                                           << "c6 c2 c1 c4 g5";
    QTest::newRow("rendido, eventual: the voucher rows are tested") << 3 << "eventual" << "" << qint64(0) << ""
                                                                    << "" << "g7";
}

void TstComprobantesListadoCanonico::filtrosKpi()
{
    QFETCH(int, estado);
    QFETCH(QString, tipo);
    QFETCH(QString, ambito);
    QFETCH(qint64, ejecutora);
    QFETCH(QString, proveedor);
    QFETCH(QString, operacion);
    QFETCH(QString, esperado);
    // Table columns cannot leave a cell out, so this turns the empty text back into an unset
    // filter. Passing an empty string on would set a filter with an empty value, which is another
    // case.
    const auto opt = [](const QString &t) { return t.isEmpty() ? std::nullopt : std::optional<QString>(t); };
    Fixture f;
    f.cargar(escenario());
    f.model->estadoKpi = estado;
    f.model->kpiTipoGasto = opt(tipo);
    f.model->kpiAmbito = opt(ambito);
    f.model->kpiIdEjecutora = ejecutora ? std::optional<qint64>(ejecutora) : std::nullopt;
    f.model->kpiProveedorKey = opt(proveedor);
    f.model->kpiOperacionFiscal = opt(operacion);
    // Todos adds its closed and exempt rows untested: the canonical part is what the filters shape.
    QCOMPARE(describir(estado == 0 ? f.model->listadoCanonico() : f.model->listadoComprobantesBase()), esperado);
}

void TstComprobantesListadoCanonico::busqueda_data()
{
    // A search that reads as "id" plus a positive number, with or without a colon and extra
    // blanks, looks for a voucher id; other text is matched against the row's own texts without
    // regard to case. "2010007" finds voucher 1 because it is part of its supplier's number
    // 20100070970. "id 2" gives nothing in this listing although voucher 2 is a row of it when no
    // search is set.
    QTest::addColumn<int>("estado");
    QTest::addColumn<QString>("texto");
    QTest::addColumn<QString>("esperado");
    QTest::newRow("id search: vouchers only") << 0 << "ID:  4 " << "c4";
    QTest::newRow("id search of a line voucher") << 0 << "id 2" << "";
    QTest::newRow("id 0 is a text search") << 0 << "id 0" << "";
    QTest::newRow("type label") << 0 << "eventual" << "g5";
    QTest::newRow("description, any case") << 1 << "PEAJE" << "g5";
    QTest::newRow("executing unit name") << 1 << "obra sur" << "g5";
    QTest::newRow("RUC digits") << 3 << "2010007" << "c1";
    QTest::newRow("series") << 3 << "f003" << "c6";
    QTest::newRow("blank is no search") << 1 << "   " << "g5";
}

void TstComprobantesListadoCanonico::busqueda()
{
    QFETCH(int, estado);
    QFETCH(QString, texto);
    QFETCH(QString, esperado);
    Fixture f;
    f.cargar(escenario());
    f.model->estadoKpi = estado;
    f.model->busqueda = texto;
    QCOMPARE(describir(f.model->listadoComprobantesBase()), esperado);
}

void TstComprobantesListadoCanonico::busquedaFueraDelIndice()
{
    Fixture f;
    f.cargar(escenario());
    f.model->estadoKpi = 0;
    // fila returns a temporary item, so the voucher is copied out within the same statement;
    // holding on to the pointer would leave it dangling.
    const QJsonObject c6 = fila(*f.model, QStringLiteral("c6")).comprobante()[0];
    // The scenario places expense 5 in the pending response and not in the one with all expenses,
    // so it is taken from the pending list here and not asked for as "g5", which could abort the
    // run.
    const auto pendiente = std::find_if(f.model->gastosPendientesComprobante().cbegin(),
                                        f.model->gastosPendientesComprobante().cend(),
                                        [](const GastoPendiente &g) { return g.idGasto == 5; });
    QVERIFY(pendiente != f.model->gastosPendientesComprobante().cend());
    const GastoPendiente g5 = *pendiente;
    // A row changed after the load (same ids) is tested on its own texts, not the loaded row's.
    QJsonObject otro = c6;
    // The id stays 6 and only the series changes, so a model that looked up its stored texts by id
    // alone would miss "e777" on this object and give the wrong answer for both checks.
    otro.insert(QStringLiteral("serie"), QStringLiteral("E777"));
    GastoPendiente cambiado = g5;
    cambiado.descripcion = QStringLiteral("Lavado de unidad");
    f.model->busqueda = QStringLiteral("e777");
    QVERIFY(f.model->comprobanteCoincideBusqueda(otro));
    QVERIFY(!f.model->comprobanteCoincideBusqueda(c6));
    f.model->busqueda = QStringLiteral("lavado");
    QVERIFY(f.model->gastoCoincideBusqueda(cambiado));
    QVERIFY(!f.model->gastoCoincideBusqueda(g5));
    // Narrowing and widening on one model give what a fresh model gives.
    for (const QString &texto : {QStringLiteral("pea"), QStringLiteral("peaje"), QStringLiteral("pe"), QString()}) {
        f.model->busqueda = texto;
        Fixture nuevo;
        nuevo.cargar(escenario());
        nuevo.model->estadoKpi = 0;
        nuevo.model->busqueda = texto;
        QCOMPARE(describir(f.model->listadoComprobantesBase()), describir(nuevo.model->listadoComprobantesBase()));
    }
    // A reload folds the new texts.
    f.model->busqueda = QStringLiteral("e777");
    // The replacement has the id of a loaded voucher and takes its place, so the changed series
    // must now be found through the listing itself and not just by testing the object.
    f.model->reemplazarComprobante(otro);
    QVERIFY(describir(f.model->listadoComprobantesBase()).contains(QLatin1String("c6")));
}

void TstComprobantesListadoCanonico::anclaPreferida_data()
{
    // The anchor is the confirmed voucher that stands for a key when several could. Dates decide
    // first, but only if both vouchers have one; otherwise, or on equal dates, the higher id wins.
    // The comparison is strict, so an equal candidate does not displace the current one. Ids may
    // arrive as text: "8" beats 7, while "x" reads as 0 and loses to 1.
    QTest::addColumn<QString>("candidato");
    QTest::addColumn<QString>("actual");
    QTest::addColumn<bool>("preferida");
    QTest::newRow("no anchor yet") << R"({"id_comprobante":1})" << "" << true;
    QTest::newRow("later date wins") << R"({"id_comprobante":1,"fecha_emision":"2026-03-02"})"
                                     << R"({"id_comprobante":9,"fecha_emision":"2026-03-01"})" << true;
    QTest::newRow("earlier date loses") << R"({"id_comprobante":9,"fecha_emision":"2026-03-01"})"
                                        << R"({"id_comprobante":1,"fecha_emision":"2026-03-02"})" << false;
    QTest::newRow("same date: higher id") << R"({"id_comprobante":"8","fecha_emision":"2026-03-01"})"
                                          << R"({"id_comprobante":7,"fecha_emision":"2026-03-01"})" << true;
    QTest::newRow("same id keeps the current") << R"({"id_comprobante":7})" << R"({"id_comprobante":7})" << false;
    QTest::newRow("one undated: by id") << R"({"id_comprobante":3})"
                                        << R"({"id_comprobante":2,"fecha_emision":"2026-03-01"})" << true;
    QTest::newRow("bad id counts as 0") << R"({"id_comprobante":"x"})" << R"({"id_comprobante":1})" << false;
}

void TstComprobantesListadoCanonico::anclaPreferida()
{
    QFETCH(QString, candidato);
    QFETCH(QString, actual);
    QFETCH(bool, preferida);
    const std::optional<QJsonObject> a = actual.isEmpty() ? std::nullopt : std::optional(obj(actual.toUtf8()));
    QCOMPARE(ComprobantesListadoModel::comprobanteConfirmadoEsAnclaPreferida(obj(candidato.toUtf8()), a), preferida);
}

void TstComprobantesListadoCanonico::fechas_data()
{
    // Surrounding blanks are trimmed and a plain date becomes midnight of that day. Only
    // year-first dates are read here; "01/03/2026" gives no date, and such a voucher would then be
    // treated as undated.
    QTest::addColumn<QString>("texto");
    QTest::addColumn<QString>("fecha");
    QTest::newRow("date") << "2026-03-01" << "2026-03-01T00:00:00";
    QTest::newRow("date-time, padded") << " 2026-03-01T10:30:00 " << "2026-03-01T10:30:00";
    QTest::newRow("blank") << "  " << "";
    QTest::newRow("not a date") << "01/03/2026" << "";
}

void TstComprobantesListadoCanonico::fechas()
{
    QFETCH(QString, texto);
    QFETCH(QString, fecha);
    QJsonObject c;
    c.insert(QStringLiteral("fecha_emision"), texto);
    const std::optional<QDateTime> d = ComprobantesListadoModel::fechaComprobante(c);
    // A missing date is turned into an empty string, so an unreadable text is expected as "" in
    // the table.
    QCOMPARE(d ? d->toString(Qt::ISODate) : QString(), fecha);
}

// The class definition is complete at this point, so the macro can name it although more slot
// bodies and their helpers are defined further down.
KORVAN_TEST_MAIN(TstComprobantesListadoCanonico)

namespace {

// Payment 60 one voucher per expense (21, 22, 23); payment 70 one voucher
// for all, its three expenses closed without voucher; payment 50 in free
// grouping, group 1 of expenses 41 and 42.
Respuestas segundo(const QStringList &vouchers)
{
    // The bodies are stored by name so that each table row can pick vouchers and their load order.
    // Voucher 21 covers expenses 21, 22 and 23 of payment 60 at once; 22, 23 and 20 each cover one
    // of the same expenses and compete with it. Voucher 41 covers half of the free group, and
    // voucher 43 names an expense that is in no group.
    const QHash<QString, QByteArray> todos{
        {"c21", R"({"id_comprobante":21,"id_pago":60,"ids_gasto":[21,22,23],"estado":"confirmado","total":300,"fecha_emision":"2026-03-01"})"},
        {"c22", R"({"id_comprobante":22,"id_pago":60,"ids_gasto":[22],"estado":"confirmado","total":100,"fecha_emision":"2026-03-05"})"},
        {"c23", R"({"id_comprobante":23,"id_pago":60,"ids_gasto":[23],"estado":"confirmado","total":100,"fecha_emision":"2026-03-01"})"},
        {"c20", R"({"id_comprobante":20,"id_pago":60,"ids_gasto":[23],"estado":"confirmado","total":100,"fecha_emision":"2026-03-01"})"},
        {"c41", R"({"id_comprobante":41,"id_pago":50,"ids_gasto":[41],"estado":"borrador","id_archivo":3,"total":40,"fecha_emision":"2026-03-02"})"},
        {"c43", R"({"id_comprobante":43,"id_pago":50,"ids_gasto":[43],"estado":"confirmado","total":10,"fecha_emision":"2026-03-02"})"},
    };
    Respuestas r;
    r.pendientes = {base(21, "2026-02-01"), base(22, "2026-02-01"), base(23, "2026-02-01"), base(41, "2026-02-01"),
                    base(42, "2026-02-01")};
    r.todos = r.pendientes;
    // The ids are given out of order on purpose: if 31 came first, picking the lowest id and
    // picking the first one loaded would look the same. The shared date keeps the sort from
    // separating them, and the reference to payment 70 ties them together although that payment
    // has no lines.
    for (qint64 id : {33, 31, 32})
        r.todos.append(base(id, "2026-02-10", R"(,"estado_comprobante":"no_aplica","id_pago_referencia_comprobantes":70)"));
    r.agrupados = {
        grupoJson(R"({"id_pago":60,"monto":300,"estado":"confirmado","meta_json":{"comprobante_modo":"por_gasto"}})",
                  {linea(21, 601, "100"), linea(22, 602, "100"), linea(23, 603, "100")}),
        grupoJson(R"({"id_pago":50,"monto":100,"meta_json":{"comprobante_modo":"agrupacion_libre","comprobante_aplicaciones_snapshot":[{"id_gasto":41,"monto_aplicado":40},{"id_gasto":42,"monto_aplicado":60}],"comprobante_grupos":[{"grupo":1,"ids_gasto":[41,42]}]}})",
                  {linea(41, 541, "40"), linea(42, 542, "60")}),
    };
    r.pagosParaTodos = {
        R"({"id_pago":70,"monto":30,"fecha_pago":"2026-02-10","estado":"confirmado","meta_json":{"comprobante_modo":"para_todos"}})"};
    // Vouchers are appended in the caller's order, not in order of id or date, so a test can show
    // that the load order does not decide which one wins a key.
    for (const QString &v : vouchers)
        r.comprobantes.append(todos.value(v));
    return r;
}

} // namespace

void TstComprobantesListadoCanonico::segundoEscenario_data()
{
    QTest::addColumn<QStringList>("vouchers");
    // A negative state asks for the per-voucher listing instead of the usual one: -3 means state 3
    // read through listadoRendidosPorComprobante. That listing shows each voucher once and leaves
    // out the closed expenses, hence no g31 in its row.
    QTest::addColumn<int>("estado");
    QTest::addColumn<QString>("esperado");
    // One row per justified key; the three closed expenses of payment 70
    // give one row, the lowest id.
    QTest::newRow("one voucher, three keys") << QStringList{"c21"} << 3 << "c21 c21 c21 g31";
    // Voucher 22 of 5 March is later than voucher 21 of 1 March, so it takes the key of expense
    // 22, and 21 keeps the two others. Below, 23, 21 and 20 all share one date: 23 beats 21 for
    // expense 23, and 20 loses to both although it was loaded last.
    QTest::newRow("a newer voucher takes its key") << QStringList{"c21", "c22"} << 3 << "c22 c21 c21 g31";
    QTest::newRow("same date: the higher id") << QStringList{"c23", "c21", "c20"} << 3 << "c23 c21 c21 g31";
    QTest::newRow("per voucher: no deduplication") << QStringList{"c21", "c22"} << -3 << "c22 c21";
    // The partial draft takes the group's place; a voucher of no group goes;
    // Todos lists every closed expense (only Rendido folds a para_todos payment's).
    QTest::newRow("free grouping draft of part of the group") << QStringList{"c41", "c43"} << 0
                                                              << "c41 g33 g31 g32 g21 g22 g23";
    QTest::newRow("parcial shows the draft") << QStringList{"c41", "c43"} << 2 << "c41";
}

void TstComprobantesListadoCanonico::segundoEscenario()
{
    QFETCH(QStringList, vouchers);
    QFETCH(int, estado);
    QFETCH(QString, esperado);
    Fixture f;
    f.cargar(segundo(vouchers));
    f.model->estadoKpi = qAbs(estado);
    QCOMPARE(describir(estado < 0 ? f.model->listadoRendidosPorComprobante() : f.model->listadoComprobantesBase()), esperado);
}

void TstComprobantesListadoCanonico::visible_data()
{
    // This table reads the listing as shown on screen, which runs further tests on top of the base
    // listing. With tipo=eventual the canonical listing gives "c6 g5", and the visible one drops
    // c6 because there is no expense behind it to be eventual.
    QTest::addColumn<QString>("filtros");
    QTest::addColumn<QString>("esperado");
    // An id search shows the voucher alone, annulled too, past every filter.
    QTest::newRow("id search of an annulled voucher") << "busqueda=id: 11;tipo=eventual;pago=pago:10" << "c11";
    QTest::newRow("id search of nothing") << "busqueda=id 404" << "";
    // The economic filters reach the rows the canonical listing kept untested.
    QTest::newRow("eventual drops the voucher without expense") << "estado=0;tipo=eventual" << "g5";
    QTest::newRow("operation: drafts") << "estado=0;operacion=borrador" << "c2";
    QTest::newRow("operation: confirmed") << "estado=0;operacion=confirmado" << "c6 c1 c4";
    QTest::newRow("operation: to define keeps every line row") << "estado=0;operacion=por_definir" << "g7 g8 g5 g9";
    // An operation value the model does not know filters nothing out of the visible listing.
    // Normalisation is what clears such a value, as its own table shows.
    QTest::newRow("operation: unknown keeps all") << "estado=0;operacion=otro" << "c6 c2 c1 g7 c4 g8 g5 g9";
    QTest::newRow("payment filter") << "estado=0;pago=pago:10" << "c2 c1";
    QTest::newRow("payment filter of a voucher without lines") << "estado=0;pago=pago:30" << "c6";
    QTest::newRow("supplier unknown") << "estado=0;proveedor=sin" << "c6 c2 g7 c4 g8 g5 g9";
}

void TstComprobantesListadoCanonico::visible()
{
    QFETCH(QString, filtros);
    QFETCH(QString, esperado);
    Fixture f;
    f.cargar(escenario());
    aplicar(*f.model, filtros);
    QCOMPARE(describir(f.model->listadoComprobantes()), esperado);
}

void TstComprobantesListadoCanonico::menuPago_data()
{
    // The menu holds payments that have rows in the current state plus the cached para_todos ones.
    // Under Por rendir payment 10 drops out, as both its lines have a voucher, while 20 and 30
    // stay although they have no row there. Setting a payment filter does not shorten the menu, so
    // the user can switch straight to another payment.
    QTest::addColumn<QString>("filtros");
    QTest::addColumn<QString>("menu");
    QTest::addColumn<bool>("agrupar");
    // Cached para_todos payments are offered without rows; highest id first.
    QTest::newRow("todos") << "estado=0" << "Todos los pagos|Pago-30|Pago-20|Pago-10|Pago-9" << true;
    QTest::newRow("por rendir: one row per payment") << "estado=1" << "Todos los pagos|Pago-30|Pago-20|Pago-9" << false;
    QTest::newRow("filtered payment with two rows") << "estado=0;pago=pago:10" << "Todos los pagos|Pago-30|Pago-20|Pago-10|Pago-9"
                                                    << true;
    QTest::newRow("filtered payment with one row") << "estado=0;pago=pago:20"
                                                   << "Todos los pagos|Pago-30|Pago-20|Pago-10|Pago-9" << false;
}

void TstComprobantesListadoCanonico::menuPago()
{
    QFETCH(QString, filtros);
    QFETCH(QString, menu);
    QFETCH(bool, agrupar);
    Fixture f;
    f.cargar(escenario());
    aplicar(*f.model, filtros);
    // Both calls get the same base listing, which the payment filter has not narrowed. The
    // grouping check applies that filter itself: with payment 20 chosen it answers false, although
    // the base listing still has the two rows of payment 10.
    const QList<ComprobantesListadoItem> base = f.model->listadoComprobantesBase();
    const auto entradas = f.model->pagoFilterMenuEntries(base);
    QStringList etiquetas;
    for (const auto &e : entradas) {
        etiquetas << e.etiqueta;
        QVERIFY(e.habilitada);
        // Cutting five characters removes "Pago-", so the label "Pago-30" has to carry the value
        // "pago:30", the form the payment filter is compared with. The first entry uses the
        // model's own constant instead.
        QCOMPARE(e.valor, e.etiqueta == QLatin1String("Todos los pagos") ? ComprobantesListadoModel::kMenuPagoTodos
                                                                          : QStringLiteral("pago:") + e.etiqueta.mid(5));
    }
    QCOMPARE(etiquetas.join(QLatin1Char('|')), menu);
    QCOMPARE(f.model->puedeMostrarControlAgruparPorPago(base), agrupar);
}

void TstComprobantesListadoCanonico::seleccion_data()
{
    // The key follows the way a row is justified: ap: plus the application id, pago: plus the
    // payment id when one voucher serves all, g: plus the expense id when there is no application,
    // and a combined form when the expense is not loaded. Confirmed and annulled vouchers are
    // locked. Checkable is more than not locked: the closed expense 7 is neither, since there is
    // no payment left to justify.
    QTest::addColumn<int>("estado");
    QTest::addColumn<QString>("nombre");
    QTest::addColumn<QString>("clave");
    QTest::addColumn<bool>("bloqueada");
    QTest::addColumn<bool>("marcable");
    QTest::newRow("confirmed voucher locked in Todos") << 0 << "c1" << "ap:101" << true << false;
    QTest::newRow("confirmed voucher locked in Por rendir") << 1 << "c1" << "ap:101" << true << false;
    QTest::newRow("draft voucher") << 0 << "c2" << "ap:102" << false << true;
    QTest::newRow("draft voucher in Parcial") << 2 << "c2" << "ap:102" << false << true;
    QTest::newRow("draft voucher in Rendido") << 3 << "c2" << "ap:102" << false << true;
    QTest::newRow("confirmed voucher in Rendido is read only") << 3 << "c3" << "ap:102" << true << false;
    // A para_todos line and its voucher share one key.
    QTest::newRow("para_todos line under its confirmed voucher") << 1 << "l201" << "pago:20" << true << false;
    QTest::newRow("para_todos voucher") << 0 << "c4" << "pago:20" << true << false;
    QTest::newRow("para_todos voucher without lines") << 0 << "c6" << "pago:30" << true << false;
    QTest::newRow("pending line with money to justify") << 1 << "l500" << "ap:500" << false << true;
    QTest::newRow("closed expense") << 0 << "g7" << "g:7" << false << false;
    QTest::newRow("exempt expense never paid") << 0 << "g8" << "g:8" << false << false;
    QTest::newRow("annulled voucher locked") << 0 << "c11" << "g:6" << true << false;
    QTest::newRow("annulled voucher locked in Parcial") << 2 << "c11" << "g:6" << true << false;
    QTest::newRow("voucher of an unknown expense under a payment")
        << 0 << R"({"id_comprobante":99,"id_pago":7,"id_gasto":15,"estado":"borrador"})" << "gasto:15:pago:7" << false
        << true;
    QTest::newRow("voucher naming no expense")
        << 0 << R"({"id_comprobante":98,"id_pago":7,"estado":"borrador"})" << "" << false << false;
}

void TstComprobantesListadoCanonico::seleccion()
{
    QFETCH(int, estado);
    QFETCH(QString, nombre);
    QFETCH(QString, clave);
    QFETCH(bool, bloqueada);
    QFETCH(bool, marcable);
    Fixture f;
    f.cargar(escenario());
    f.model->estadoKpi = estado;
    const ComprobantesListadoItem item = fila(*f.model, nombre);
    // A row that has no key is compared as an empty string; such a row is not checkable either,
    // because there would be nothing to store in the selection.
    QCOMPARE(f.model->claveSeleccion(item).value_or(QString()), clave);
    QCOMPARE(f.model->comprobanteEstadoBloqueaSeleccion(item), bloqueada);
    QCOMPARE(f.model->itemPermiteCheckbox(item), marcable);
}

void TstComprobantesListadoCanonico::poda()
{
    Fixture f;
    f.cargar(escenario());
    f.model->estadoKpi = 0;
    // Each key stands for one reason to stay or go. ap:102 is a draft and ap:500 a pending line,
    // so both stay; ap:101 and pago:30 belong to confirmed vouchers, g:7 is a closed expense that
    // cannot be ticked, and zzz matches no row.
    f.model->seleccionGastos = {QStringLiteral("ap:102"), QStringLiteral("ap:101"), QStringLiteral("ap:500"),
                                QStringLiteral("pago:30"), QStringLiteral("g:7"), QStringLiteral("zzz")};
    f.model->seleccionComprobantes = {2, 3};
    f.model->pruneSeleccionRespectoListado(f.model->listadoComprobantes());
    QCOMPARE(f.model->seleccionGastos, (QSet<QString>{QStringLiteral("ap:102"), QStringLiteral("ap:500")}));
    QVERIFY(f.model->seleccionComprobantes.isEmpty());
    // A row the search hides leaves the selection.
    f.model->busqueda = QStringLiteral("peaje");
    // Pruning works against the list it is handed, so the search has to be set before the visible
    // listing is read; the draft behind ap:102 does not match "peaje" and its key goes.
    f.model->pruneSeleccionRespectoListado(f.model->listadoComprobantes());
    QCOMPARE(f.model->seleccionGastos, QSet<QString>{QStringLiteral("ap:500")});
    // Rendido keeps draft vouchers only, by id; its rows are confirmed here.
    f.model->busqueda.clear();
    f.model->estadoKpi = 3;
    f.model->seleccionComprobantes = {1, 3};
    f.model->pruneSeleccionRespectoListado(f.model->listadoComprobantes());
    QVERIFY(f.model->seleccionComprobantes.isEmpty());
}

void TstComprobantesListadoCanonico::normalizaFiltros_data()
{
    // A filter survives when some row still fits it together with the other filters in force. With
    // type eventual and unit 4 no row is left, so the type is cleared first and then the unit,
    // even though eventual alone would have had a row.
    QTest::addColumn<QString>("antes");
    QTest::addColumn<QString>("despues");
    QTest::newRow("payment out of the menu") << "pago=pago:77" << "";
    QTest::newRow("cached para_todos payment stays") << "pago=pago:30" << "pago=pago:30";
    QTest::newRow("payment of the rows stays") << "pago=pago:10" << "pago=pago:10";
    QTest::newRow("payment of another state's rows") << "estado=1;pago=pago:10" << "";
    QTest::newRow("group nobody has, type stays") << "tipo=eventual;grupo=grp:x" << "tipo=eventual";
    QTest::newRow("type and unit that fit together") << "tipo=eventual;ejecutora=3" << "tipo=eventual;ejecutora=3";
    QTest::newRow("stale unit takes the type along") << "tipo=eventual;ejecutora=4" << "";
    QTest::newRow("rows without unit") << "ejecutora=-1" << "ejecutora=-1";
    QTest::newRow("administrative: nobody") << "ambito=administrativo" << "";
    QTest::newRow("operativo") << "ambito=operativo" << "ambito=operativo";
    QTest::newRow("operation of a draft") << "operacion=borrador" << "operacion=borrador";
    QTest::newRow("unknown operation") << "operacion=otro" << "";
    QTest::newRow("operation no row has") << "estado=1;operacion=confirmado" << "";
    QTest::newRow("supplier present") << "proveedor=ruc:20100070970" << "proveedor=ruc:20100070970";
    QTest::newRow("supplier gone") << "proveedor=nom:otro" << "";
    // The type is tested first, under the supplier: it goes, the supplier stays.
    QTest::newRow("type no row of the supplier has") << "proveedor=ruc:20100070970;tipo=eventual"
                                                     << "proveedor=ruc:20100070970";
}

void TstComprobantesListadoCanonico::normalizaFiltros()
{
    QFETCH(QString, antes);
    QFETCH(QString, despues);
    Fixture f;
    f.cargar(escenario());
    // The state is set before the row's text is applied, so rows that name a state override this
    // default.
    f.model->estadoKpi = 0;
    aplicar(*f.model, antes);
    // Despite its name this call checks the supplier, type, scope, group, unit and operation
    // filters too, which is why all of them are compared afterwards.
    f.model->normalizeFiltroPagoSiInvalido();
    QCOMPARE(filtrosDe(*f.model), despues);
}

void TstComprobantesListadoCanonico::compartido()
{
    Fixture f;
    f.cargar(escenario());
    f.model->estadoKpi = 0;
    // A stale payment filter makes the normalisation do real work, so the count below also shows
    // that clearing the filter does not cost a second build.
    f.model->filtroPagoKey = QStringLiteral("pago:77");
    // Counted as a difference, so builds made while loading do not matter. Reading the counter
    // after the filters are set is what makes the expected number exactly one.
    const int antes = f.model->construccionesListadoCanonico();
    // A rebuild: the normalisation, the visible listing, the menu and the cards' partial listings.
    f.model->normalizeFiltroPagoSiInvalido();
    f.model->listadoComprobantes();
    f.model->pagoFilterMenuEntries(f.model->listadoComprobantesBase());
    f.model->comprobantesKpiParcial(ComprobantesListadoModel::FiltroKpi::tipo);
    QCOMPARE(f.model->construccionesListadoCanonico() - antes, 1);

    // Every input of the listing still reaches it, on the same model.
    const QString todos = describir(f.model->listadoComprobantesBase());
    // The inputs are plain fields, changed without telling the model. A shared listing must
    // therefore notice each change by itself when it is next read; otherwise one of these steps
    // would still show the rows of the step before.
    f.model->busqueda = QStringLiteral("peaje");
    QCOMPARE(describir(f.model->listadoComprobantesBase()), QStringLiteral("g5"));
    f.model->busqueda.clear();
    f.model->mesesFiltro = QStringList{QStringLiteral("2026-03")};
    QCOMPARE(describir(f.model->listadoComprobantesBase()), QStringLiteral("c2 c1 g7"));
    f.model->mesesFiltro.reset();
    f.model->kpiTipoGasto = QStringLiteral("eventual");
    QCOMPARE(describir(f.model->listadoCanonico()), QStringLiteral("c6 g5"));
    f.model->kpiTipoGasto.reset();
    // State is changed last and then restored, so the comparison with the first listing shows that
    // nothing of Por rendir remains.
    f.model->estadoKpi = 1;
    QCOMPARE(describir(f.model->listadoComprobantesBase()), QStringLiteral("g5"));
    f.model->estadoKpi = 0;
    QCOMPARE(describir(f.model->listadoComprobantesBase()), todos);
    // A voucher read again and a reload reach it too.
    QJsonObject c2 = fila(*f.model, QStringLiteral("c2")).comprobante()[0];
    c2.insert(QStringLiteral("estado"), QStringLiteral("anulado"));
    f.model->reemplazarComprobante(c2);
    QVERIFY(!describir(f.model->listadoComprobantesBase()).contains(QLatin1String("c2")));
    Respuestas r = escenario();
    r.comprobantes.clear();
    f.cargar(r);
    // The letter c occurs in the text just as the prefix of voucher rows, so its absence means
    // that no voucher from the first load is left.
    QVERIFY(!describir(f.model->listadoComprobantesBase()).contains(QLatin1Char('c')));
}

namespace {

constexpr facets::Argb kPrimario = 0xFF101010;
constexpr facets::Argb kGris = 0xFF808080;
constexpr facets::Argb kPendiente = 0xFFAA5500;

// "Rendido 78|ff1565c0|on|Todos,Por rendir,Parcial,*Rendido|ff…:77.78,…"
QString describir(const facets::FacetCard &c)
{
    // Parts are leader and share, tint, filter on or off, menu with a star on the checked entry,
    // and slices. Absent slices and an empty list both print as nothing, so this text does not
    // tell them apart. Shares are whole numbers while slices keep two decimals: 77.78 appears next
    // to a share of 78, and 87.50 next to 88.
    QStringList menu;
    for (const facets::MenuEntry &e : c.menu)
        menu << (e.checked ? QStringLiteral("*") : QString()) + e.label;
    QStringList seg;
    for (const facets::Segment &s : c.segments.value_or(QList<facets::Segment>{}))
        seg << QStringLiteral("%1:%2").arg(s.color, 0, 16).arg(s.pct, 0, 'f', 2);
    return QStringList{c.leader ? QStringLiteral("%1 %2").arg(c.leader->label).arg(c.leader->share) : QStringLiteral("-"),
                       QString::number(c.tint, 16), c.filterActive ? QStringLiteral("on") : QStringLiteral("off"),
                       menu.join(QLatin1Char(',')), seg.join(QLatin1Char(','))}
        .join(QLatin1Char('|'));
}

// Payment 80 one voucher per expense: 51 recurring, 52 eventual, both pending.
Respuestas empate()
{
    // The two lines differ in type alone, which gives the type card an exact tie and a second type
    // to keep on offer when one of them is filtered.
    Respuestas r;
    r.pendientes = {base(51, "2026-02-01"), base(52, "2026-02-01", R"(,"tipo_gasto":"eventual")")};
    r.todos = r.pendientes;
    r.agrupados = {grupoJson(R"({"id_pago":80,"monto":200,"estado":"confirmado","meta_json":{"comprobante_modo":"por_gasto"}})",
                             {linea(51, 801, "100"), linea(52, 802, "100")})};
    return r;
}

} // namespace

void TstComprobantesListadoCanonico::tarjetas_data()
{
    // The first column picks the data: false loads the main scenario, true the tied pair of
    // payment 80. The cards read everything else from the model, filters included.
    QTest::addColumn<bool>("segundoJuego");
    QTest::addColumn<QString>("filtros");
    QTest::addColumn<QString>("tarjeta");
    QTest::addColumn<QString>("esperado");
    // Rendido counts the justified table and the closed expenses: 6 + 1 of 9.
    QTest::newRow("estado, todos") << false << "estado=0" << "estado"
                                   << "Rendido 78|ff101010|off|*Todos,Por rendir,Parcial,Rendido|"
                                      "fff59e0b:11.11,ff0288d1:11.11,ff1565c0:77.78";
    // With a filter set, the card shows the chosen slice and one grey slice for the rest: 1 of 9
    // is 11.11, leaving 88.89. The total stays 9 because the card counts across states and not
    // within the chosen one.
    QTest::newRow("estado, por rendir") << false << "estado=1" << "estado"
                                        << "Por rendir 11|fff59e0b|on|Todos,*Por rendir,Parcial,Rendido|"
                                           "fff59e0b:11.11,ff808080:88.89";
    QTest::newRow("estado, nothing") << false << "estado=0;busqueda=zzz" << "estado"
                                     << "— 0|ff101010|off|*Todos,Por rendir,Parcial,Rendido|";
    // A type without rows is left out of the menu but keeps its slice at 0.00, so Recurrente is
    // missing from the choices while its colour is still in the chart.
    QTest::newRow("tipo, one eventual") << false << "estado=1" << "tipo"
                                        << "Eventual 100|fff59e0b|off|*Todos,Eventual|ff6366f1:0.00,fff59e0b:100.00";
    QTest::newRow("tipo, a tie shows recurring") << true << "estado=1" << "tipo"
                                                 << "Recurrente 50|ff6366f1|off|*Todos,Recurrente,Eventual|"
                                                    "ff6366f1:50.00,fff59e0b:50.00";
    // A card counts the listing built without its own filter: the other
    // type stays in its menu and in the share.
    QTest::newRow("tipo, filtered") << true << "estado=1;tipo=eventual" << "tipo"
                                    << "Eventual 50|fff59e0b|on|Todos,Recurrente,*Eventual|fff59e0b:50.00,ff808080:50.00";
    QTest::newRow("tipo, nothing") << false << "estado=0;busqueda=zzz" << "tipo"
                                   << "— 0|ff6366f1|off|*Todos|";
    QTest::newRow("ambito") << false << "estado=1" << "ambito"
                            << "Operaciones 100|ff0ea5e9|off|*Todos,Operaciones|ff0ea5e9:100.00,ff8b5cf6:0.00";
    // Vouchers 6, 1 and 4 confirmed, 2 a draft, four line rows.
    QTest::newRow("operacion") << false << "estado=0" << "operacion"
                               << "Por definir 50|ff808080|off|*Todos,Borrador,Confirmado,Por definir|"
                                  "ff0288d1:12.50,ff22c55e:37.50,ff808080:50.00";
    // Three of the eight rows are confirmed: 37.50, shown as 38, with 62.50 as the rest. The menu
    // still offers Borrador and Por definir, because the count is taken as if this filter were not
    // set.
    QTest::newRow("operacion, confirmed") << false << "estado=0;operacion=confirmado" << "operacion"
                                          << "Confirmado 38|ff22c55e|on|Todos,Borrador,*Confirmado,Por definir|"
                                             "ff22c55e:37.50,ff808080:62.50";
    QTest::newRow("operacion, to define") << false << "estado=0;operacion=por_definir" << "operacion"
                                          << "Por definir 50|ffaa5500|on|Todos,Borrador,Confirmado,*Por definir|"
                                             "ff808080:50.00,ff808080:50.00";
    // Every row has a supplier key, "sin" included.
    QTest::newRow("proveedor") << false << "estado=0" << "proveedor"
                               << "Sin proveedor 88|ff0d9488|off|*Todos,Sin proveedor,GRIFOS NORTE SAC|"
                                  "ff0d9488:87.50,ff6366f1:12.50";
    QTest::newRow("operacion, a draft leads") << false << "estado=2" << "operacion"
                                              << "Borrador 100|ff0288d1|off|*Todos,Borrador|ff0288d1:100.00";
}

void TstComprobantesListadoCanonico::tarjetas()
{
    QFETCH(bool, segundoJuego);
    QFETCH(QString, filtros);
    QFETCH(QString, tarjeta);
    QFETCH(QString, esperado);
    Fixture f;
    f.cargar(segundoJuego ? empate() : escenario());
    aplicar(*f.model, filtros);
    namespace k = comprobantes_kpi;
    // A card name that matches none of the tests falls through to the operation card, so a
    // misspelt name in the table would be compared with that card. All cards take the grey colour,
    // just the state card takes the primary one and just the operation card the pending one.
    const facets::FacetCard c = tarjeta == QLatin1String("estado") ? k::tarjetaEstado(*f.model, kPrimario, kGris)
                                : tarjeta == QLatin1String("tipo") ? k::tarjetaTipo(*f.model, kGris)
                                : tarjeta == QLatin1String("ambito") ? k::tarjetaAmbito(*f.model, kGris)
                                : tarjeta == QLatin1String("proveedor")
                                    ? k::tarjetaRanking(*f.model, k::Ranking::proveedor, kGris)
                                    : k::tarjetaOperacion(*f.model, kGris, kPendiente);
    QCOMPARE(describir(c), esperado);
}

namespace {

// `n` pending lines of payment 90, expense 60 + i with the i-th genérica of `genericas`.
Respuestas conGenericas(const QStringList &genericas)
{
    Respuestas r;
    QList<QByteArray> lineas;
    // Ids follow from the position: the first text gives expense 60 and application 960, the
    // second 61 and 961. An empty list leaves payment 90 without lines, which is the "nothing"
    // case. The text goes into the JSON unescaped, so it must not hold quotes or backslashes.
    for (qsizetype i = 0; i < genericas.size(); ++i) {
        const qint64 id = 60 + i;
        const QByteArray extra = ",\"economico_generica\":\"" + genericas[i].toUtf8() + "\"";
        r.pendientes.append(base(id, "2026-02-01", extra.constData()));
        lineas.append(linea(id, 900 + id, "10"));
    }
    r.todos = r.pendientes;
    r.agrupados = {grupoJson(R"({"id_pago":90,"monto":500,"estado":"confirmado","meta_json":{"comprobante_modo":"por_gasto"}})",
                             lineas)};
    return r;
}

} // namespace

void TstComprobantesListadoCanonico::ranking_data()
{
    // Two of three rows share a key once case and blanks are ignored, so the shares are 66.67 and
    // 33.33, and the leader reads 67. Colours are given out by rank, the first for the leading
    // key.
    QTest::addColumn<QStringList>("genericas");
    QTest::addColumn<QString>("filtros");
    QTest::addColumn<QString>("esperado");
    // Case and blanks make one key, named by the first row, trimmed.
    QTest::newRow("ranked, first text names the key")
        << QStringList{" Combustible", "Peajes", "combustible "} << "estado=1"
        << "Combustible 67|ffec4899|off|*Todos,Combustible,Peajes|ffec4899:66.67,ff0ea5e9:33.33";
    QTest::newRow("blank is Sin genérica") << QStringList{"  ", "Peajes", ""} << "estado=1"
                                           << "Sin genérica 67|ffec4899|off|*Todos,Sin genérica,Peajes|"
                                              "ffec4899:66.67,ff0ea5e9:33.33";
    QTest::newRow("equal counts keep the first met") << QStringList{"Peajes", "Combustible"} << "estado=1"
                                                     << "Peajes 50|ffec4899|off|*Todos,Peajes,Combustible|"
                                                        "ffec4899:50.00,ff0ea5e9:50.00";
    // Peajes keeps the second colour, the one it has by rank, when it is the chosen slice; the
    // card's tint stays the first colour. Its share is still 1 of 3, as the filter does not narrow
    // its own card.
    QTest::newRow("filtered") << QStringList{"Combustible", "Peajes", "Combustible"} << "estado=1;generica=gen:peajes"
                              << "Peajes 33|ffec4899|on|Todos,Combustible,*Peajes|ff0ea5e9:33.33,ff808080:66.67";
    // Fourteen keys with one row each: 1/14 is 7.14, shown as 7. The menu stops at G11, the
    // twelfth, after the entry for all, and the four slices add up to 28.57 because the ten other
    // keys get no slice.
    QStringList catorce;
    for (int i = 0; i < 14; ++i)
        catorce << QStringLiteral("G%1").arg(i, 2, 10, QLatin1Char('0'));
    QStringList menu{QStringLiteral("*Todos")};
    menu << catorce.mid(0, 12);
    QTest::newRow("twelve in the menu, four slices")
        << catorce << "estado=1"
        << QStringLiteral("G00 7|ffec4899|off|%1|ffec4899:7.14,ff0ea5e9:7.14,ff8b5cf6:7.14,fff59e0b:7.14")
               .arg(menu.join(QLatin1Char(',')));
    QTest::newRow("nothing") << QStringList{} << "estado=1" << "— 0|ffec4899|off|*Todos|";
}

void TstComprobantesListadoCanonico::ranking()
{
    QFETCH(QStringList, genericas);
    QFETCH(QString, filtros);
    QFETCH(QString, esperado);
    Fixture f;
    f.cargar(conGenericas(genericas));
    aplicar(*f.model, filtros);
    // The shared filter helper passes over this name, so the key is set by hand. Everything after
    // "generica=" is taken as the key, so it has to be the last filter in the text.
    if (filtros.contains(QLatin1String("generica=")))
        f.model->kpiGenericaKey = filtros.section(QLatin1String("generica="), 1);
    QCOMPARE(describir(comprobantes_kpi::tarjetaRanking(*f.model, comprobantes_kpi::Ranking::generica, kGris)), esperado);
}

void TstComprobantesListadoCanonico::ejecutora_data()
{
    QTest::addColumn<int>("permisos"); // 0 unread, 1 every unit, 2 unit 3 only, 3 unit 4 only
    QTest::addColumn<QString>("filtros");
    QTest::addColumn<QString>("esperado");
    // Expense 5 of unit 3 ("Obra Sur"); every other row without unit.
    QTest::newRow("every unit") << 1 << "estado=0"
                                << "Sin ejecutora 88|ffff0000|off|*Todos,Sin ejecutora,Obra Sur|ff808080:87.50,ffff0000:12.50";
    // The loads keep the allowed unit's rows only.
    QTest::newRow("one unit allowed: no Sin ejecutora") << 2 << "estado=0"
                                                        << "Con ejecutora 100|ffff0000|off|*Todos,Obra Sur|"
                                                           "ff808080:0.00,ffff0000:100.00";
    QTest::newRow("another unit allowed") << 3 << "estado=0" << "— 0|ffff0000|off|*Todos|";
    QTest::newRow("permissions unread: Todos only") << 0 << "estado=0" << "— 0|ffff0000|off|*Todos|";
    QTest::newRow("filtered on the unit") << 1 << "estado=1;ejecutora=3"
                                          << "Obra Sur 100|ffff0000|on|Todos,*Obra Sur|ffff0000:100.00,ff808080:0.00";
    // Counted without its own filter: the unit of the other row stays offered.
    QTest::newRow("filtered on rows without unit") << 1 << "estado=0;ejecutora=-1"
                                                   << "Sin ejecutora 88|ffff0000|on|Todos,*Sin ejecutora,Obra Sur|"
                                                      "ffff0000:87.50,ff808080:12.50";
}

void TstComprobantesListadoCanonico::ejecutora()
{
    QFETCH(int, permisos);
    QFETCH(QString, filtros);
    QFETCH(QString, esperado);
    // The flag false leaves the permissions unread, and the card then has nothing to count even
    // though the same data is loaded.
    Fixture f(permisos != 0);
    // The allowed units have to be set before the load, since rows of other units are dropped
    // while loading and a later change would come after the data is in.
    if (permisos >= 2)
        f.model->setEjecutorasPermitidas(QSet<qint64>{permisos == 2 ? 3 : 4});
    f.cargar(escenario());
    aplicar(*f.model, filtros);
    QCOMPARE(describir(comprobantes_kpi::tarjetaEjecutora(*f.model, kGris)), esperado);
}

void TstComprobantesListadoCanonico::eleccionEstado()
{
    Fixture f;
    f.cargar(escenario());
    // Every filter is set at once so that the state choice shows which ones it clears, type and
    // supplier, and which ones it leaves, payment and operation.
    aplicar(*f.model, QStringLiteral("estado=3;tipo=recurrente;proveedor=sin;operacion=borrador;pago=pago:10"));
    f.model->seleccionComprobantes = {3};
    f.model->seleccionGastos = {QStringLiteral("ap:102"), QStringLiteral("ap:500")};
    comprobantes_kpi::elegirEstado(*f.model, 1);
    QCOMPARE(f.model->estadoKpi, 1);
    // The operation and payment filters stay; the selection keeps what Por rendir shows.
    QCOMPARE(filtrosDe(*f.model), QStringLiteral("pago=pago:10;operacion=borrador"));
    QVERIFY(f.model->seleccionComprobantes.isEmpty());
    // ap:500 is a pending line and would be kept by Por rendir alone, but the payment filter left
    // in place hides its row, so it goes together with ap:102.
    QCOMPARE(f.model->seleccionGastos, QSet<QString>{});
    // Por rendir has no draft and no row of payment 10: the next choice's
    // normalisation drops them, and the choice itself when no row fits it.
    comprobantes_kpi::elegirTipo(*f.model, 2);
    QCOMPARE(filtrosDe(*f.model), QString());
    comprobantes_kpi::elegirTipo(*f.model, 2);
    QCOMPARE(filtrosDe(*f.model), QStringLiteral("tipo=eventual"));
    // Por rendir has no recurring row, so this choice is undone at once and the earlier eventual
    // filter does not come back.
    comprobantes_kpi::elegirTipo(*f.model, 1);
    QCOMPARE(filtrosDe(*f.model), QString());
    comprobantes_kpi::elegirOperacion(*f.model, 3);
    QCOMPARE(filtrosDe(*f.model), QStringLiteral("operacion=por_definir"));
}

void TstComprobantesListadoCanonico::normalizaVista_data()
{
    // Modes 2 and 3, per voucher and per payment, are valid only in Rendido. Mode 1 needs a
    // payment with at least two rows, and mode 4 needs at least one row. Whenever the condition
    // fails the view goes back to 0, the flat list, which needs nothing.
    QTest::addColumn<int>("modo");
    QTest::addColumn<QString>("filtros");
    QTest::addColumn<int>("esperado");
    QTest::newRow("per voucher outside Rendido") << 2 << "estado=0" << 0;
    QTest::newRow("per payment outside Rendido") << 3 << "estado=1" << 0;
    QTest::newRow("per payment in Rendido") << 3 << "estado=3" << 3;
    QTest::newRow("per voucher in Rendido with nothing left") << 2 << "estado=3;pago=pago:9" << 0;
    QTest::newRow("grouped with two rows of a payment") << 1 << "estado=0" << 1;
    QTest::newRow("grouped with one row per payment") << 1 << "estado=1" << 0;
    QTest::newRow("by dossier with rows") << 4 << "estado=0" << 4;
    QTest::newRow("by dossier with nothing") << 4 << "estado=0;busqueda=zzz" << 0;
    QTest::newRow("flat") << 0 << "estado=2" << 0;
}

void TstComprobantesListadoCanonico::normalizaVista()
{
    QFETCH(int, modo);
    QFETCH(QString, filtros);
    QFETCH(int, esperado);
    Fixture f;
    f.cargar(escenario());
    FinanzasPeriodoStore store;
    // The mode is stored before the store is attached and the filters are applied, so the call
    // under test finds a view that may no longer fit the rows.
    store.setVistaModoComprobantesPara(modo);
    f.model->setPeriodoStore(&store);
    aplicar(*f.model, filtros);
    f.model->normalizeVistaModoSiInvalido();
    // Changed after the frame, not inside it.
    QCOMPARE(store.vistaModoComprobantesPara(), modo);
    // The correction is queued and not written at once, so the event loop has to turn before the
    // new mode can be read.
    QCoreApplication::processEvents();
    QCOMPARE(store.vistaModoComprobantesPara(), esperado);
    // Gone with the model: nothing is left to run.
    store.setVistaModoComprobantesPara(modo);
    // Queues a second correction and destroys the model before the loop turns. The mode must stay
    // as it was set: a queued change that outlived the model would write to the store, or touch
    // the destroyed model. Rows whose expected mode equals the starting one prove nothing by value
    // here, but they still run the same path.
    f.model->normalizeVistaModoSiInvalido();
    f.model.reset();
    QCoreApplication::processEvents();
    QCOMPARE(store.vistaModoComprobantesPara(), modo);
}

} // namespace tst_comprobantes_listado_canonico
#include "tst_comprobantes_listado_canonico.moc"
