#include "listado_fixture.h"

#include <QTest>
#include "test_main.h"

namespace tst_comprobantes_listado_canonico {

using namespace listado_fixture;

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
    void anclaPreferida_data();
    void anclaPreferida();
    void fechas_data();
    void fechas();
};

namespace {

QByteArray n(qint64 v)
{
    return QByteArray::number(v);
}

QByteArray linea(qint64 gasto, qint64 aplicacion, const char *monto)
{
    return "{\"id_gasto\":" + n(gasto) + ",\"id_aplicacion\":" + n(aplicacion) + ",\"monto_aplicado_en_pago\":" + monto
           + ",\"requiere_comprobante\":true}";
}

QByteArray base(qint64 gasto, const char *fecha, const char *extra = "")
{
    return "{\"id_gasto\":" + n(gasto) + ",\"monto_total\":100,\"requiere_comprobante\":true,\"fecha_gasto\":\"" + fecha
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
    r.pendientes = {base(1, "2026-02-01"), base(2, "2026-02-01"), base(3, "2026-02-01"), base(4, "2026-02-01"),
                    base(5, "2026-01-15", R"(,"tipo_gasto":"eventual","descripcion":"Peaje","id_ejecutora":3,"ejecutora_nombre":"Obra Sur")")};
    r.todos = {base(1, "2026-02-01"), base(2, "2026-02-01"), base(3, "2026-02-01"), base(4, "2026-02-01"),
               base(7, "2026-03-01", R"(,"estado_comprobante":"no_aplica")"),
               base(8, "2026-02-01", R"(,"estado_comprobante":" Exento ")"),
               base(9, "2025-12-01", R"(,"estado_comprobante":"exento","spot_estado":"pendiente")"),
               base(6, "2026-03-02", R"(,"estado_comprobante":"no_aplica")")};
    r.agrupados = {
        grupoJson(R"({"id_pago":10,"monto":150,"fecha_pago":"2026-02-28","estado":"confirmado","meta_json":{"comprobante_modo":"por_gasto"}})",
                  {linea(1, 101, "100"), linea(2, 102, "50")}),
        grupoJson(R"({"id_pago":20,"monto":100,"fecha_pago":"2026-02-20","estado":"confirmado","meta_json":{"comprobante_modo":"para_todos","comprobante_aplicaciones_snapshot":[{"id_gasto":3,"monto_aplicado":60},{"id_gasto":4,"monto_aplicado":40}]}})",
                  {linea(3, 201, "60"), linea(4, 202, "40")}),
        grupoJson(R"({"id_pago":9,"monto":10,"estado":"confirmado","meta_json":{"comprobante_modo":"por_gasto"}})",
                  {linea(5, 500, "10")}),
    };
    r.pagosParaTodos = {
        R"({"id_pago":30,"monto":80,"fecha_pago":"2026-04-01","estado":"confirmado","meta_json":{"comprobante_modo":"para_todos"}})"};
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
    if (texto == QLatin1String("all"))
        return std::nullopt;
    return texto.isEmpty() ? QStringList{} : texto.split(QLatin1Char(','));
}

QJsonObject obj(const char *json)
{
    return QJsonDocument::fromJson(json).object();
}

} // namespace

void TstComprobantesListadoCanonico::listados_data()
{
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
    f.model->mesesFiltro = tst_comprobantes_listado_canonico::meses(meses);
    QCOMPARE(describir(f.model->listadoComprobantesBase()), esperado);
}

void TstComprobantesListadoCanonico::filtrosKpi_data()
{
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

void TstComprobantesListadoCanonico::anclaPreferida_data()
{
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
    QCOMPARE(d ? d->toString(Qt::ISODate) : QString(), fecha);
}

KORVAN_TEST_MAIN(TstComprobantesListadoCanonico)

} // namespace tst_comprobantes_listado_canonico
#include "tst_comprobantes_listado_canonico.moc"
