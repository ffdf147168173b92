/*
 * Checks how expenses, vouchers and grouped payments are cut down to the permitted ejecutoras. The
 * permission is an optional set: no value lets everything through, an empty set lets nothing
 * through, and a filled set keeps rows of its units plus administrative rows without a unit. A
 * small shared sample of expenses goes through the filter directly and, in the last test, through
 * a notifier whose changes trigger the filter again.
 */
#include "features/finance/ejecutora_scope.h"
#include "services/session/permissions_notifier.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>
#include "test_main.h"

// Qt needs the type registered before it can be a test column, and the macro has to stand outside
// any namespace.
Q_DECLARE_METATYPE(EjecutorasPermitidas)

namespace tst_ejecutora_scope {

namespace {

// An empty aplicado leaves the applied amount at its default. Any other text must be a readable
// number, because the parsed value is used unchecked.
GastoPendiente gasto(qint64 id, std::optional<qint64> ejecutora, const QString &ambito, const QString &aplicado = QString())
{
    GastoPendiente g;
    g.idGasto = id;
    g.idEjecutora = ejecutora;
    g.economicoAmbito = ambito;
    if (!aplicado.isEmpty())
        g.montoAplicadoEnPago = *Decimal::fromString(aplicado);
    return g;
}

// Joins the ids in list order, so a comparison also catches a filter that reorders rows.
QString idsOf(const QList<GastoPendiente> &gastos)
{
    QStringList out;
    for (const GastoPendiente &g : gastos)
        out << QString::number(g.idGasto);
    return out.join(QLatin1Char(','));
}

// One expense of unit 3, one of unit 4, and two without a unit. The blanks and the capital in "
// Administrativo " show that the ámbito is compared trimmed and without regard to case.
QList<GastoPendiente> muestra()
{
    return {gasto(1, 3, QStringLiteral("operativo")), gasto(2, 4, QStringLiteral("operativo")),
            gasto(3, std::nullopt, QStringLiteral(" Administrativo ")), gasto(4, std::nullopt, QStringLiteral("operativo"))};
}

} // namespace

class TstEjecutoraScope : public QObject
{
    Q_OBJECT
private slots:
    void filters_data();
    void filters();
    void groupedPayments();
    void kpiIds();
    void refilterWhenTheProfileArrives();
};

void TstEjecutoraScope::filters_data()
{
    QTest::addColumn<EjecutorasPermitidas>("permitidas");
    QTest::addColumn<QString>("gastos");
    QTest::addColumn<QString>("comprobantes");
    QTest::newRow("no list: everything") << EjecutorasPermitidas() << "1,2,3,4" << "a,b,c,d,e";
    // An empty set is not the same as no set: even expense 3, administrative and without a unit,
    // is dropped here.
    QTest::newRow("empty list: nothing") << EjecutorasPermitidas(QSet<qint64>{}) << "" << "";
    // Rows: a unit 3 (number), b unit "4" (text), c no unit administrativo (by `ambito`),
    // d unit "3.5" (no whole number) operativo, e unit "" administrativo.
    QTest::newRow("units {3}") << EjecutorasPermitidas(QSet<qint64>{3}) << "1,3" << "a,c,e";
    QTest::newRow("units {3, 4}") << EjecutorasPermitidas(QSet<qint64>{3, 4}) << "1,2,3" << "a,b,c,e";
}

void TstEjecutoraScope::filters()
{
    QFETCH(EjecutorasPermitidas, permitidas);
    QFETCH(QString, gastos);
    QFETCH(QString, comprobantes);
    QCOMPARE(idsOf(EjecutoraScope::filtrarGastos(muestra(), permitidas)), gastos);

    // In row e both ámbito fields are given and disagree: economico_ambito wins, so the row is
    // kept. Row c has just ambito, which is then used.
    const QJsonArray rows = QJsonDocument::fromJson(
                                "[{\"k\":\"a\",\"id_ejecutora\":3},{\"k\":\"b\",\"id_ejecutora\":\"4\"},"
                                "{\"k\":\"c\",\"ambito\":\"administrativo\"},"
                                "{\"k\":\"d\",\"id_ejecutora\":\"3.5\",\"economico_ambito\":\"operativo\"},"
                                "{\"k\":\"e\",\"id_ejecutora\":\"\",\"economico_ambito\":\"ADMINISTRATIVO\",\"ambito\":\"operativo\"}]")
                                .array();
    QList<QJsonObject> filas;
    for (const QJsonValue &v : rows)
        filas << v.toObject();
    QStringList kept;
    for (const QJsonObject &o : EjecutoraScope::filtrarComprobantes(filas, permitidas))
        kept << o.value(QStringLiteral("k")).toString();
    QCOMPARE(kept.join(QLatin1Char(',')), comprobantes);
}

// A payment shared between units is shown with the part that belongs to the permitted ones: of
// 120.50 + 179.50 = 300.00, unit 3 sees 120.50.
void TstEjecutoraScope::groupedPayments()
{
    PagoConGastosGrupo mixto;
    mixto.pago.idPago = 10;
    mixto.pago.monto = *Decimal::fromString(QStringLiteral("300.00"));
    mixto.pago.metodo = QStringLiteral("yape");
    mixto.gastos = {gasto(1, 3, QStringLiteral("operativo"), QStringLiteral("120.50")),
                    gasto(2, 4, QStringLiteral("operativo"), QStringLiteral("179.50"))};
    // Its one expense belongs to unit 4, so for unit 3 the whole payment disappears instead of
    // staying with amount 0.
    PagoConGastosGrupo ajeno;
    ajeno.pago.idPago = 11;
    ajeno.gastos = {gasto(5, 4, QStringLiteral("operativo"), QStringLiteral("10"))};
    const QList<PagoConGastosGrupo> grupos{mixto, ajeno};

    const QList<PagoConGastosGrupo> visibles = EjecutoraScope::filtrarPagosAgrupados(grupos, QSet<qint64>{3});
    QCOMPARE(visibles.size(), 1);
    QCOMPARE(visibles.at(0).pago.monto.toString(), QStringLiteral("120.50"));
    QCOMPARE(idsOf(visibles.at(0).gastos), QStringLiteral("1"));
    // Only the amount changes, and the input is left as it was.
    Pago expected = mixto.pago;
    expected.monto = *Decimal::fromString(QStringLiteral("120.50"));
    QCOMPARE(visibles.at(0).pago, expected);
    QCOMPARE(grupos.at(0).pago.monto.toString(), QStringLiteral("300.00"));

    QVERIFY(EjecutoraScope::filtrarPagosAgrupados(grupos, QSet<qint64>{}).isEmpty());
    QCOMPARE(EjecutoraScope::filtrarPagosAgrupados(grupos, std::nullopt), grupos);
}

// The result is sorted and free of repeats: 5, 2, 5, 9 gives 2, 5, 9 without a restriction, and 2,
// 9 when those two are permitted.
void TstEjecutoraScope::kpiIds()
{
    QCOMPARE(EjecutoraScope::ejecutorasParaKpi({5, 2, 5, 9}, QSet<qint64>{2, 9}), (QList<qint64>{2, 9}));
    QCOMPARE(EjecutoraScope::ejecutorasParaKpi({5, 2, 5, 9}, std::nullopt), (QList<qint64>{2, 5, 9}));
}

void TstEjecutoraScope::refilterWhenTheProfileArrives()
{
    PermissionsNotifier notifier(QStringLiteral("http://127.0.0.1:9"));
    QObject screen;
    QList<GastoPendiente> shown;
    // Reads the permission from the notifier at the time of the call, so running it again is
    // enough to pick up a change.
    const auto refiltrar = [&] {
        shown = EjecutoraScope::filtrarGastos(muestra(), EjecutoraScope::ejecutorasPermitidasDesde(&notifier));
    };
    refiltrar();
    // Rights are closed before the profile is read.
    QCOMPARE(idsOf(shown), QString());
    EjecutoraScope::watch(notifier, &screen, refiltrar);

    // Entries that are not whole numbers are left out without voiding the list: "x" and 3.5 go, 4
    // stays, and expenses 2 and 3 are shown.
    notifier.applyFromMe(QJsonDocument::fromJson("{\"ejecutoras_permitidas\":[4,\"x\",3.5]}").object());
    QCOMPARE(idsOf(shown), QStringLiteral("2,3"));
    // An explicit null lifts the restriction, while the empty array below closes it.
    notifier.applyFromMe(QJsonDocument::fromJson("{\"ejecutoras_permitidas\":null}").object());
    QCOMPARE(idsOf(shown), QStringLiteral("1,2,3,4"));
    notifier.applyFromMe(QJsonDocument::fromJson("{\"ejecutoras_permitidas\":[]}").object());
    QCOMPARE(idsOf(shown), QString());
    // Without a notifier the answer is the empty set, so a screen lacking one shows nothing rather
    // than everything.
    QCOMPARE(EjecutoraScope::ejecutorasPermitidasDesde(nullptr), EjecutorasPermitidas(QSet<qint64>{}));
}

KORVAN_TEST_MAIN(TstEjecutoraScope)

} // namespace tst_ejecutora_scope

#include "tst_ejecutora_scope.moc"
