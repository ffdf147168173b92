#include "listado_fixture.h"

#include <QTest>
#include "test_main.h"

// When the action button shows and which expenses may be closed by
// exception, over loads through the fake service.
namespace tst_comprobantes_listado_elegibilidad {

using namespace listado_fixture;

namespace {

QByteArray n(qint64 v)
{
    return QByteArray::number(v);
}

// A line of `total` with `pagado` applied by treasury.
QByteArray linea(qint64 gasto, qint64 aplicacion, const QByteArray &pagado, const QByteArray &total = {},
                 const QByteArray &extra = {})
{
    return "{\"id_gasto\":" + n(gasto) + ",\"id_aplicacion\":" + n(aplicacion) + ",\"monto_aplicado_en_pago\":" + pagado
           + ",\"monto_total\":" + (total.isEmpty() ? pagado : total)
           + ",\"requiere_comprobante\":true,\"requiere_comprobante_definido\":true" + extra + "}";
}

QByteArray base(qint64 gasto, const QByteArray &extra = {})
{
    return "{\"id_gasto\":" + n(gasto)
           + ",\"monto_total\":100,\"requiere_comprobante\":true,\"requiere_comprobante_definido\":true,\"fecha_gasto\":\"2026-02-01\"" + extra + "}";
}

QByteArray pago(qint64 id, const QByteArray &meta)
{
    return "{\"id_pago\":" + n(id) + ",\"monto\":100,\"fecha_pago\":\"2026-02-20\",\"estado\":\"confirmado\",\"meta_json\":" + meta + "}";
}

QByteArray voucher(qint64 id, const QByteArray &enlace, const QByteArray &estado, const QByteArray &total,
                   const QByteArray &extra = {})
{
    return "{\"id_comprobante\":" + n(id) + "," + enlace + ",\"estado\":\"" + estado + "\",\"total\":" + total
           + ",\"tipo\":\"01\",\"serie\":\"F001\",\"numero\":\"" + n(id) + "\",\"fecha_emision\":\"2026-03-10\"" + extra + "}";
}

const QByteArray kCierre = R"(,"cierre_excepcion_rendicion":{"motivo":"Sin sustento","usuario":"caja"})";

// Payment 10 per expense: line 101 paid in full, 60 of 100 justified; 102
// paid in full, nothing registered; 103 paid 40 of 100 with 20 justified
// (covered only by a draft payment when `borradorPago`); 105 exempt.
// Payment 42 for all: lines 4201 and 4202 paid in full, a draft of 30.
// Payment 43 for all: one line, a draft of 10.
Respuestas escenario(const QStringList &variantes = {})
{
    const auto hay = [&](const char *v) { return variantes.contains(QLatin1String(v)); };
    Respuestas r;
    const QByteArray pago103 = hay("borradorPago") ? R"(,"pendiente":60,"id_pago_borrador":77)" : R"(,"pendiente":60)";
    for (qint64 g : {1, 2, 3, 4, 5, 6})
        r.pendientes << base(g, g == 3 ? pago103 : QByteArray());
    r.pendientes << base(7, R"(,"estado_comprobante":"no_aplica")");
    r.todos = r.pendientes;
    r.agrupados = {
        grupoJson(pago(10, R"({"comprobante_modo":"por_gasto"})"),
                  {linea(1, 101, "100"), linea(2, 102, "100"), linea(3, 103, "40", "100", pago103),
                   linea(7, 105, "100", "100", R"(,"estado_comprobante":"no_aplica")")}),
        grupoJson(pago(42, R"({"comprobante_modo":"para_todos","comprobante_aplicaciones_snapshot":[{"id_gasto":4,"monto_aplicado":50},{"id_gasto":5,"monto_aplicado":50}]})"),
                  {linea(4, 4201, "50"), linea(5, 4202, "50")}),
        grupoJson(pago(43, R"({"comprobante_modo":"para_todos","comprobante_aplicaciones_snapshot":[{"id_gasto":6,"monto_aplicado":40}]})"),
                  {linea(6, 4301, "40")}),
    };
    r.comprobantes = {
        voucher(1, R"("id_aplicacion":101,"id_pago":10,"id_gasto":1)", "confirmado", "60"),
        voucher(3, R"("id_aplicacion":103,"id_pago":10,"id_gasto":3)", "confirmado", "20"),
        voucher(43, R"("id_pago":43,"ids_gasto":[6])", "borrador", "10"),
    };
    if (!hay("sinBorrador42"))
        r.comprobantes << voucher(42, R"("id_pago":42,"ids_gasto":[4,5])", "borrador", "30",
                                  hay("borrador42Cerrado") ? kCierre : QByteArray());
    if (hay("borrador101Cerrado"))
        r.comprobantes << voucher(9, R"("id_aplicacion":101,"id_pago":10,"id_gasto":1)", "borrador", "5", kCierre);
    return r;
}

QList<GastoPendiente> lineas(const ComprobantesListadoModel &m, const QList<qint64> &aplicaciones)
{
    QList<GastoPendiente> out;
    for (qint64 a : aplicaciones)
        for (const GastoPendiente &l : m.lineasAplicacionRequierenComprobante())
            if (l.idAplicacionPago == a)
                out.append(l);
    if (out.size() != aplicaciones.size())
        qFatal("lines not loaded");
    return out;
}

} // namespace

class TstComprobantesListadoElegibilidad : public QObject
{
    Q_OBJECT
private slots:
    void unCentimo_data();
    void unCentimo();
    void centimos_data();
    void centimos();
    void cierrePorExcepcion_data();
    void cierrePorExcepcion();
    void botonDeAccion_data();
    void botonDeAccion();
};

void TstComprobantesListadoElegibilidad::unCentimo_data()
{
    QTest::addColumn<QString>("monto");
    QTest::addColumn<bool>("centimo");
    QTest::newRow("0.004 is no cent") << QStringLiteral("0.004") << false;
    QTest::newRow("0.005 rounds up") << QStringLiteral("0.005") << true;
    QTest::newRow("0.006 is one cent") << QStringLiteral("0.006") << true;
    QTest::newRow("negative") << QStringLiteral("-0.006") << false;
}

void TstComprobantesListadoElegibilidad::unCentimo()
{
    QFETCH(QString, monto);
    QTEST(ComprobantesListadoModel::alMenosUnCentimo(Decimal::fromString(monto).value()), "centimo");
}

void TstComprobantesListadoElegibilidad::centimos_data()
{
    QTest::addColumn<QByteArray>("pagado");
    QTest::addColumn<bool>("saldo");
    // What is left of a line is whole cents, one cent counting as none.
    QTest::newRow("two cents left") << QByteArray("10.02") << true;
    QTest::newRow("one cent left") << QByteArray("10.006") << false;
    QTest::newRow("nothing left") << QByteArray("10") << false;
}

void TstComprobantesListadoElegibilidad::centimos()
{
    QFETCH(QByteArray, pagado);
    Respuestas r;
    r.pendientes = {base(1)};
    r.todos = r.pendientes;
    r.agrupados = {grupoJson(pago(10, R"({"comprobante_modo":"por_gasto"})"), {linea(1, 101, pagado)})};
    r.comprobantes = {voucher(1, R"("id_aplicacion":101,"id_pago":10,"id_gasto":1)", "confirmado", "10")};
    Fixture f;
    f.cargar(r);
    const QList<GastoPendiente> l = lineas(*f.model, {101});
    QTEST(f.model->haySaldoPorRendirParaListaGastos(l), "saldo");
    // The same line twice is still one line.
    QTEST(f.model->haySaldoPorRendirParaListaGastos(l + l), "saldo");
    QVERIFY(!f.model->haySaldoPorRendirParaListaGastos({}));
}

void TstComprobantesListadoElegibilidad::cierrePorExcepcion_data()
{
    QTest::addColumn<QStringList>("variantes");
    QTest::addColumn<QList<qint64>>("aplicaciones");
    QTest::addColumn<QList<qint64>>("ids");
    const QList<qint64> ninguno;
    QTest::newRow("paid, part justified") << QStringList{} << QList<qint64>{101} << QList<qint64>{1};
    // The exception needs at least one registered voucher.
    QTest::newRow("paid, nothing registered") << QStringList{} << QList<qint64>{102} << ninguno;
    QTest::newRow("treasury still owes") << QStringList{} << QList<qint64>{103} << ninguno;
    QTest::newRow("covered by a draft payment")
        << QStringList{QStringLiteral("borradorPago")} << QList<qint64>{103} << QList<qint64>{3};
    QTest::newRow("exempt") << QStringList{} << QList<qint64>{105} << ninguno;
    QTest::newRow("each eligible once") << QStringList{} << QList<qint64>{101, 102, 101} << QList<qint64>{1};
    // A linked draft already closed by exception shuts every expense out.
    QTest::newRow("linked draft closed by exception")
        << QStringList{QStringLiteral("borrador101Cerrado")} << QList<qint64>{101, 103} << ninguno;
    QTest::newRow("para todos, open draft") << QStringList{} << QList<qint64>{4201} << QList<qint64>{4, 5};
    QTest::newRow("para todos without draft")
        << QStringList{QStringLiteral("sinBorrador42")} << QList<qint64>{4201, 4202} << ninguno;
    QTest::newRow("para todos, draft already closed")
        << QStringList{QStringLiteral("borrador42Cerrado")} << QList<qint64>{4201} << ninguno;
    QTest::newRow("single-line para todos") << QStringList{} << QList<qint64>{4301} << ninguno;
}

void TstComprobantesListadoElegibilidad::cierrePorExcepcion()
{
    QFETCH(QStringList, variantes);
    QFETCH(QList<qint64>, aplicaciones);
    QFETCH(QList<qint64>, ids);
    Fixture f;
    f.cargar(escenario(variantes));
    const QList<GastoPendiente> filas = lineas(*f.model, aplicaciones);
    QCOMPARE(f.model->idsGastoCerrarSinComprobanteElegiblesDesde(filas), ids);
    QCOMPARE(f.model->puedeMostrarCerrarSinComprobantePara(filas), !ids.isEmpty());
}

void TstComprobantesListadoElegibilidad::botonDeAccion_data()
{
    QTest::addColumn<int>("estado");
    QTest::addColumn<QStringList>("claves");
    QTest::addColumn<QList<qint64>>("comprobantes");
    QTest::addColumn<bool>("visible");
    QTest::newRow("nothing ticked") << 1 << QStringList{} << QList<qint64>{} << false;
    QTest::newRow("a line with something left") << 1 << QStringList{QStringLiteral("ap:101")} << QList<qint64>{} << true;
    // An exempt line alone has nothing to justify.
    QTest::newRow("exempt only") << 1 << QStringList{QStringLiteral("ap:105")} << QList<qint64>{} << false;
    QTest::newRow("a line with a draft") << 0 << QStringList{QStringLiteral("pago:42")} << QList<qint64>{} << true;
    // Justified tab: a confirmed voucher alone, nothing eligible, no button.
    QTest::newRow("rendido, confirmed voucher only") << 3 << QStringList{} << QList<qint64>{3} << false;
    QTest::newRow("rendido, a draft voucher") << 3 << QStringList{} << QList<qint64>{42} << true;
}

void TstComprobantesListadoElegibilidad::botonDeAccion()
{
    QFETCH(int, estado);
    QFETCH(QStringList, claves);
    QFETCH(QList<qint64>, comprobantes);
    Fixture f;
    f.cargar(escenario());
    f.model->estadoKpi = estado;
    f.model->seleccionGastos = QSet<QString>(claves.cbegin(), claves.cend());
    f.model->seleccionComprobantes = QSet<qint64>(comprobantes.cbegin(), comprobantes.cend());
    QTEST(f.model->mostrarFabRegistrarComprobante(), "visible");
}

KORVAN_TEST_MAIN(TstComprobantesListadoElegibilidad)

} // namespace tst_comprobantes_listado_elegibilidad

#include "tst_comprobantes_listado_elegibilidad.moc"
