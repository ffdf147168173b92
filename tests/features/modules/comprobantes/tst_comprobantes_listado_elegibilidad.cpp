/*
 * Checks a listing model loaded from canned service replies: whether an amount reaches one cent,
 * whether paid lines leave a balance, which expenses may be closed by exception, and when the
 * action button shows. Table rows name payment lines by application id, and a helper swaps those
 * ids for the lines the model loaded, so the questions are asked about its own data. Replies have
 * to be loaded before lines are looked up. The button test then sets the tab and the ticked rows
 * directly on the model.
 */
#include "elegibilidad_fixture.h"

#include <QTest>
#include "test_main.h"

// When the action button shows and which expenses may be closed by
// exception, over loads through the fake service.
namespace tst_comprobantes_listado_elegibilidad {

using namespace listado_fixture;
using namespace elegibilidad_fixture;

namespace {

// Keeps the order and the repeats of the ids asked for: {101, 102, 101} gives three entries, which
// is how the tables feed the same line in twice.
QList<GastoPendiente> lineas(const ComprobantesListadoModel &m, const QList<qint64> &aplicaciones)
{
    QList<GastoPendiente> out;
    for (qint64 a : aplicaciones)
        for (const GastoPendiente &l : m.lineasAplicacionRequierenComprobante())
            if (l.idAplicacionPago == a)
                out.append(l);
    // A mistyped id would give an empty list, and rows that expect no eligible expense would then
    // pass without testing anything. Stopping the run here prevents that.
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
    // The boundary itself counts, so a strict "greater than 0.005" in the model would fail this
    // row.
    QTest::newRow("0.005 rounds up") << QStringLiteral("0.005") << true;
    QTest::newRow("0.006 is one cent") << QStringLiteral("0.006") << true;
    // The size alone would round to a cent. The sign rules it out, so an overpaid line is not
    // taken for one with money left.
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
    // 10.006 paid less the 10 on the voucher leaves 0.006. That rounds to 0.01, and a single cent
    // is dropped. The row above leaves 0.02 and is kept.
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
    // An empty selection has no balance, whatever the loaded data holds.
    QVERIFY(!f.model->haySaldoPorRendirParaListaGastos({}));
}

void TstComprobantesListadoElegibilidad::cierrePorExcepcion_data()
{
    QTest::addColumn<QStringList>("variantes");
    QTest::addColumn<QList<qint64>>("aplicaciones");
    QTest::addColumn<QList<qint64>>("ids");
    const QList<qint64> ninguno;
    // Input and output use different ids: the line is application 101, the answer is expense 1.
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
    // One line of a payment justified as a whole brings in the other expenses of that payment:
    // 4201 alone gives both 4 and 5.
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
    // The list comparison covers order as well as content, so {5, 4} would fail where {4, 5} is
    // expected.
    QCOMPARE(f.model->idsGastoCerrarSinComprobanteElegiblesDesde(filas), ids);
    // The visibility check must agree with the list: it is true exactly when at least one expense
    // is eligible.
    QCOMPARE(f.model->puedeMostrarCerrarSinComprobantePara(filas), !ids.isEmpty());
}

void TstComprobantesListadoElegibilidad::botonDeAccion_data()
{
    QTest::addColumn<int>("estado");
    // Ticked expense rows are text keys: "ap:" with an application id for a single line, "pago:"
    // with a payment id for a payment handled as one row.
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
    // Set after the load, so the button is judged on this tab and these two selections together
    // with the loaded data.
    f.model->estadoKpi = estado;
    f.model->seleccionGastos = QSet<QString>(claves.cbegin(), claves.cend());
    f.model->seleccionComprobantes = QSet<qint64>(comprobantes.cbegin(), comprobantes.cend());
    QTEST(f.model->mostrarFabRegistrarComprobante(), "visible");
}

KORVAN_TEST_MAIN(TstComprobantesListadoElegibilidad)

} // namespace tst_comprobantes_listado_elegibilidad

#include "tst_comprobantes_listado_elegibilidad.moc"
