#include "core/formatting/app_format.h"
#include "listado_fixture.h"

#include <QTest>
#include "test_main.h"

namespace tst_comprobantes_listado_metricas {

using namespace listado_fixture;

namespace {

QByteArray n(qint64 v)
{
    return QByteArray::number(v);
}

QByteArray linea(qint64 gasto, qint64 aplicacion, const char *monto, const char *moneda = "PEN")
{
    return "{\"id_gasto\":" + n(gasto) + ",\"id_aplicacion\":" + n(aplicacion) + ",\"monto_aplicado_en_pago\":" + monto
           + ",\"moneda\":\"" + moneda + "\",\"requiere_comprobante\":true,\"requiere_comprobante_definido\":true}";
}

QByteArray base(qint64 gasto, const char *monto, const char *moneda = "PEN")
{
    return "{\"id_gasto\":" + n(gasto) + ",\"monto_total\":" + monto + ",\"moneda\":\"" + moneda
           + "\",\"requiere_comprobante\":true,\"requiere_comprobante_definido\":true,\"fecha_gasto\":\"2026-02-01\"}";
}

// Payment 10 one voucher per expense: line 101 (expense 1, 100 soles)
// justified by confirmed voucher 1, line 102 (expense 2, 50 soles) still
// waiting. Payment 11: line 301 (expense 3, 40 dollars) waiting.
Respuestas escenario(bool paraTodos = false)
{
    Respuestas r;
    r.pendientes = {base(1, "100"), base(2, "50"), base(3, "40", "USD")};
    if (paraTodos)
        r.pendientes << base(4, "60") << base(5, "30");
    r.todos = r.pendientes;
    r.agrupados = {
        grupoJson(R"({"id_pago":10,"monto":150,"fecha_pago":"2026-02-28","estado":"confirmado","meta_json":{"comprobante_modo":"por_gasto"}})",
                  {linea(1, 101, "100"), linea(2, 102, "50")}),
        grupoJson(R"({"id_pago":11,"monto":40,"fecha_pago":"2026-02-27","estado":"confirmado","meta_json":{"comprobante_modo":"por_gasto"}})",
                  {linea(3, 301, "40", "USD")}),
    };
    // Payment 20 one voucher for all: lines 401 and 501 are one thing to justify.
    if (paraTodos)
        r.agrupados.append(grupoJson(
            R"({"id_pago":20,"monto":90,"fecha_pago":"2026-02-20","estado":"confirmado","meta_json":{"comprobante_modo":"para_todos","comprobante_aplicaciones_snapshot":[{"id_gasto":4,"monto_aplicado":60},{"id_gasto":5,"monto_aplicado":30}]}})",
            {linea(4, 401, "60"), linea(5, 501, "30")}));
    r.comprobantes = {
        R"({"id_comprobante":1,"id_aplicacion":101,"id_pago":10,"id_gasto":1,"estado":"confirmado","total":100,"tipo":"01","serie":"F001","numero":"1","fecha_emision":"2026-03-10"})",
    };
    return r;
}

QString soles(const char *monto)
{
    return formatAppCurrency(Decimal::fromString(QString::fromLatin1(monto)).value(), QStringLiteral("PEN"));
}

// "Registros=3|Pagado=…|…" in card order.
QString describir(const QList<ComprobantesListadoModel::TextoMetrica> &tarjetas)
{
    QStringList out;
    for (const auto &t : tarjetas)
        out << t.titulo + QLatin1Char('=') + t.valor;
    return out.join(QLatin1Char('|'));
}

QString esperado(int registros, const QString &pagado, const QString &rendido, const QString &porRendir)
{
    return QStringLiteral("Registros=%1|Pagado=%2|Rendido=%3|Por rendir=%4").arg(registros).arg(pagado, rendido, porRendir);
}

const QString kNada = QStringLiteral("—");

} // namespace

class TstComprobantesListadoMetricas : public QObject
{
    Q_OBJECT
private slots:
    void valores_data();
    void valores();
    void gastosFallidosNoSonCero();
    void listasCortadas_data();
    void listasCortadas();
};

void TstComprobantesListadoMetricas::valores_data()
{
    QTest::addColumn<int>("estado");
    QTest::addColumn<QString>("operacion");
    QTest::addColumn<bool>("paraTodos");
    QTest::addColumn<QString>("tarjetas");
    // Dollar lines count as rows but never in the soles sums; a voucher row
    // adds its total to Rendido outside the Rendido tab, never to Por rendir.
    QTest::newRow("por rendir") << 1 << QString() << false << esperado(2, soles("50"), kNada, soles("50"));
    QTest::newRow("todos") << 0 << QString() << false << esperado(3, soles("150"), soles("100"), soles("50"));
    // Two lines of one payment justified as a whole are one row, paid and
    // owed as the whole payment, not as its first line.
    QTest::newRow("one voucher for all")
        << 1 << QString() << true << esperado(3, soles("140"), kNada, soles("140"));
    QTest::newRow("rendido") << 3 << QString() << false << esperado(1, soles("100"), soles("100"), kNada);
    // The operation filter narrows the table only, never the metrics.
    QTest::newRow("operation filter leaves the base")
        << 0 << QStringLiteral("borrador") << false << esperado(3, soles("150"), soles("100"), soles("50"));
}

void TstComprobantesListadoMetricas::valores()
{
    QFETCH(int, estado);
    QFETCH(QString, operacion);
    QFETCH(bool, paraTodos);
    Fixture f;
    f.cargar(escenario(paraTodos));
    f.model->estadoKpi = estado;
    if (!operacion.isEmpty()) {
        f.model->kpiOperacionFiscal = operacion;
        QVERIFY(f.model->listadoComprobantes().size() < f.model->listadoComprobantesSinFiltroPago().size());
    }
    QTEST(describir(f.model->textosMetricas()), "tarjetas");
}

void TstComprobantesListadoMetricas::gastosFallidosNoSonCero()
{
    Fixture f;
    f.cargar(escenario());
    f.model->estadoKpi = 0;
    QCOMPARE(f.model->textosMetricas().at(2).valor, soles("100"));
    f.service.on("GET", kPagosGastos, FakeResponse::json(500, R"({"detail":"Servicio caído"})"));
    runTask(f.model->cargar());
    QVERIFY(f.model->errorGastos());
    const auto m = f.model->metricasKpi();
    QVERIFY(!m.pagado && !m.rendido && !m.porRendir);
    // The voucher row is still listed, yet none of its amounts passes for a total.
    const auto t = f.model->textosMetricas();
    QVERIFY(f.model->listadoComprobantesSinFiltroPago().size() > 0);
    for (int i = 0; i < 4; ++i)
        QCOMPARE(t.at(i).valor, kNada);
}

void TstComprobantesListadoMetricas::listasCortadas_data()
{
    QTest::addColumn<int>("comprobantes");
    QTest::addColumn<int>("gastos");
    QTest::addColumn<QString>("detalle");
    QTest::newRow("below the limits") << 499 << 999 << QString();
    QTest::newRow("vouchers cut") << 500 << 3 << QStringLiteral("primeros 500 comprobantes");
    QTest::newRow("both cut") << 500 << 1000 << QStringLiteral("primeros 500 comprobantes · primeros 1000 gastos");
}

void TstComprobantesListadoMetricas::listasCortadas()
{
    QFETCH(int, comprobantes);
    QFETCH(int, gastos);
    QFETCH(QString, detalle);
    Fixture f;
    Respuestas r;
    r.comprobantes = {repetir(comprobantes, [](int i) {
        return "{\"id_comprobante\":" + n(i) + ",\"estado\":\"confirmado\",\"total\":1,\"fecha_emision\":\"2026-03-01\"}";
    })};
    r.todos = {repetir(gastos, [](int i) { return "{\"id_gasto\":" + n(i) + "}"; })};
    f.cargar(r);
    f.model->estadoKpi = 0;
    const auto t = f.model->textosMetricas();
    QCOMPARE(t.size(), 4);
    // Each of the four cards says it read a cut list.
    for (const auto &m : t)
        QCOMPARE(m.detalle, detalle);
}

KORVAN_TEST_MAIN(TstComprobantesListadoMetricas)

} // namespace tst_comprobantes_listado_metricas

#include "tst_comprobantes_listado_metricas.moc"
