/*
 * Pins down how an expense, an optional payment and a mode resolve into one fiscal row, and which
 * keys that row hands out. Mode texts are checked first, on their own. The data rows then go
 * through fromResolved, and the result is flattened to one text and compared along with its
 * assignment, grouping, dedupe and checkbox keys. The last test uses the constructor directly to
 * show text keys staying distinct where integer checkbox keys coincide.
 */
#include "features/modules/comprobantes/domain/fila_rendicion_fiscal.h"

#include "fiscal_fixtures.h"

#include <QTest>
#include "test_main.h"
#include "test_metatypes.h"

namespace tst_fila_rendicion_fiscal {

using namespace fiscal_fixtures;
using Modo = ComprobanteFiscalFlowMode;

namespace {

// Flattens a row into one line so that a single comparison covers every part of it. The expected
// texts below write an absent optional as "-".
QString filaTexto(const FilaRendicionFiscal &f)
{
    return QStringLiteral("modo%1 g%2 [%3] pago%4 ap%5 grupo%6")
        .arg(int(f.modo()))
        .arg(f.idGasto())
        .arg(ids(f.idsGasto()), opt(f.idPago()), opt(f.idAplicacion()), opt(f.grupo()));
}

// The group number comes as text and the id list is unsorted, with 5 twice; the row expected from
// it holds [5,9], sorted and without the repeat.
const QByteArray kMetaGrupo =
    R"({"id_gasto":5,"meta_json":{"comprobante_grupo_pago":12,"comprobante_grupo":"2","comprobante_grupo_ids_gasto":[9,5,5]}})";

} // namespace

class TstFilaRendicionFiscal : public QObject
{
    Q_OBJECT
private slots:
    void modoDesdeTexto_data();
    void modoDesdeTexto();
    void filaYClaves_data();
    void filaYClaves();
    void clavesDeTextoNoChocanDondeLasEnterasSi();
};

void TstFilaRendicionFiscal::modoDesdeTexto_data()
{
    QTest::addColumn<std::optional<QString>>("raw");
    QTest::addColumn<int>("modo");
    using T = std::optional<QString>;
    QTest::newRow("two spaces, Cada_Gasto, a space") << T("  Cada_Gasto ") << int(Modo::porGasto);
    QTest::newRow("CADA_GASTO with blanks") << T("CADA_GASTO \t") << int(Modo::porGasto);
    QTest::newRow("capitals") << T("PARA_TODOS") << int(Modo::paraTodos);
    QTest::newRow("free grouping") << T(" agrupacion_libre") << int(Modo::agrupacionLibre);
    QTest::newRow("another word") << T("todos") << int(Modo::desconocido);
    QTest::newRow("blank") << T("   ") << int(Modo::desconocido);
    QTest::newRow("null") << T() << int(Modo::desconocido);
}

void TstFilaRendicionFiscal::modoDesdeTexto()
{
    QFETCH(std::optional<QString>, raw);
    QTEST(int(comprobanteFiscalFlowModeFromRaw(raw)), "modo");
}

void TstFilaRendicionFiscal::filaYClaves_data()
{
    QTest::addColumn<QByteArray>("gasto");
    QTest::addColumn<std::optional<qint64>>("idPago");
    QTest::addColumn<int>("modo");
    QTest::addColumn<QString>("fila");
    // Null here means the row has only an expense key ("g:5" or "gasto:5:pago:13"); otherwise the
    // assignment key equals the grouping key.
    QTest::addColumn<std::optional<QString>>("asignacion");
    QTest::addColumn<QString>("agrupacion");
    QTest::addColumn<qint64>("casilla");
    // Follows the resolved mode, not the presence of a payment: true for paraTodos and
    // agrupacionLibre, false for porGasto and desconocido.
    QTest::addColumn<bool>("porPago");
    using P = std::optional<qint64>;
    using T = std::optional<QString>;
    const int libre = int(Modo::agrupacionLibre);

    // Payment 12 and agrupacionLibre replace the 13 and porGasto passed in. The checkbox key is
    // -(12 * 10000 + 2) = -120002.
    QTest::newRow("group markers win over the caller's payment and mode")
        << kMetaGrupo << P(13) << int(Modo::porGasto)
        << QStringLiteral("modo%1 g5 [5,9] pago12 ap- grupo2").arg(libre) << T("gr:12:2") << "gr:12:2"
        << qint64(-(12 * 10000 + 2)) << true;
    // Application 70 stays in the row, yet the group decides the key: gr:12:3, not ap:70. Ids
    // given as text are read like numbers.
    QTest::newRow("group markers with the application id kept")
        << QByteArray(R"({"id_gasto":5,"id_aplicacion":70,"meta_json":{"comprobante_grupo_pago":"12","comprobante_grupo":3,)"
                      R"("comprobante_grupo_ids_gasto":["8",5]}})")
        << P() << int(Modo::paraTodos) << QStringLiteral("modo%1 g5 [5,8] pago12 ap70 grupo3").arg(libre) << T("gr:12:3")
        << "gr:12:3" << qint64(-(12 * 10000 + 3)) << true;
    // Without ids the markers are dropped as a whole: the payment is the caller's 13, not 12, and
    // the checkbox key is -(5 * 100000 + 13) = -500013.
    QTest::newRow("markers with an empty id list: the caller's mode and payment")
        << QByteArray(R"({"id_gasto":5,"meta_json":{"comprobante_grupo_pago":12,"comprobante_grupo":2,"comprobante_grupo_ids_gasto":[]}})")
        << P(13) << int(Modo::porGasto) << QStringLiteral("modo%1 g5 [5] pago13 ap- grupo-").arg(int(Modo::porGasto))
        << T() << "gasto:5:pago:13" << qint64(-(5 * 100000 + 13)) << false;
    QTest::newRow("group number that does not parse")
        << QByteArray(R"({"id_gasto":5,"meta_json":{"comprobante_grupo_pago":12,"comprobante_grupo":"dos","comprobante_grupo_ids_gasto":[5]}})")
        << P(13) << int(Modo::porGasto) << QStringLiteral("modo%1 g5 [5] pago13 ap- grupo-").arg(int(Modo::porGasto))
        << T() << "gasto:5:pago:13" << qint64(-(5 * 100000 + 13)) << false;
    // The same markers inside a string are ignored. Under paraTodos the payment then gives the
    // key, packed as -(13 + 900000000) = -900000013.
    QTest::newRow("meta as a JSON text is no meta")
        << QByteArray(R"({"id_gasto":5,"meta_json":"{\"comprobante_grupo_pago\":12,\"comprobante_grupo\":2,\"comprobante_grupo_ids_gasto\":[5]}"})")
        << P(13) << int(Modo::paraTodos) << QStringLiteral("modo%1 g5 [5] pago13 ap- grupo-").arg(int(Modo::paraTodos))
        << T("pago:13") << "pago:13" << qint64(-(13 + 900000000)) << true;
    // A payment id must be above zero to count. With neither payment nor application the checkbox
    // key is the expense id itself, positive where the other kinds are negative.
    QTest::newRow("payment 0 becomes none")
        << QByteArray(R"({"id_gasto":5})") << P(0) << int(Modo::porGasto)
        << QStringLiteral("modo%1 g5 [5] pago- ap- grupo-").arg(int(Modo::porGasto)) << T() << "g:5" << qint64(5) << false;
    QTest::newRow("negative payment becomes none")
        << QByteArray(R"({"id_gasto":5})") << P(-4) << int(Modo::desconocido)
        << QStringLiteral("modo%1 g5 [5] pago- ap- grupo-").arg(int(Modo::desconocido)) << T() << "g:5" << qint64(5) << false;
    QTest::newRow("para todos") << QByteArray(R"({"id_gasto":5,"id_aplicacion":77})") << P(12) << int(Modo::paraTodos)
                                << QStringLiteral("modo%1 g5 [5] pago12 ap77 grupo-").arg(int(Modo::paraTodos))
                                << T("pago:12") << "pago:12" << qint64(-(12 + 900000000)) << true;
    QTest::newRow("para todos without payment falls to the application")
        << QByteArray(R"({"id_gasto":5,"id_aplicacion":77})") << P() << int(Modo::paraTodos)
        << QStringLiteral("modo%1 g5 [5] pago- ap77 grupo-").arg(int(Modo::paraTodos)) << T("ap:77") << "ap:77"
        << qint64(-77) << true;
    QTest::newRow("per expense with application")
        << QByteArray(R"({"id_gasto":5,"id_aplicacion":77})") << P(12) << int(Modo::porGasto)
        << QStringLiteral("modo%1 g5 [5] pago12 ap77 grupo-").arg(int(Modo::porGasto)) << T("ap:77") << "ap:77"
        << qint64(-77) << false;
    QTest::newRow("per expense of a payment") << QByteArray(R"({"id_gasto":5})") << P(12) << int(Modo::porGasto)
                                              << QStringLiteral("modo%1 g5 [5] pago12 ap- grupo-").arg(int(Modo::porGasto))
                                              << T() << "gasto:5:pago:12" << qint64(-(5 * 100000 + 12)) << false;
    // Lacking a group number, this mode does not fall to pago:12 as paraTodos would: the
    // application is next, then the expense with its payment.
    QTest::newRow("free grouping without group number skips to the application")
        << QByteArray(R"({"id_gasto":5,"id_aplicacion":40})") << P(12) << libre
        << QStringLiteral("modo%1 g5 [5] pago12 ap40 grupo-").arg(libre) << T("ap:40") << "ap:40" << qint64(-40) << true;
    QTest::newRow("free grouping without group number nor application")
        << QByteArray(R"({"id_gasto":5})") << P(12) << libre << QStringLiteral("modo%1 g5 [5] pago12 ap- grupo-").arg(libre)
        << T() << "gasto:5:pago:12" << qint64(-(5 * 100000 + 12)) << true;
    QTest::newRow("unknown mode, application") << QByteArray(R"({"id_gasto":5,"id_aplicacion":9})") << P(12)
                                               << int(Modo::desconocido)
                                               << QStringLiteral("modo%1 g5 [5] pago12 ap9 grupo-").arg(int(Modo::desconocido))
                                               << T("ap:9") << "ap:9" << qint64(-9) << false;
    QTest::newRow("unknown mode, bare expense") << QByteArray(R"({"id_gasto":5})") << P() << int(Modo::desconocido)
                                                << QStringLiteral("modo%1 g5 [5] pago- ap- grupo-").arg(int(Modo::desconocido))
                                                << T() << "g:5" << qint64(5) << false;
}

void TstFilaRendicionFiscal::filaYClaves()
{
    QFETCH(QByteArray, gasto);
    QFETCH(std::optional<qint64>, idPago);
    QFETCH(int, modo);
    // The local variable gasto hides the fixture function of the same name, so the call has to be
    // qualified with its namespace.
    const FilaRendicionFiscal f = FilaRendicionFiscal::fromResolved(fiscal_fixtures::gasto(gasto), idPago, Modo(modo));
    QTEST(filaTexto(f), "fila");
    QTEST(f.assignmentKey(), "asignacion");
    QTEST(f.groupingKey(), "agrupacion");
    // Checked against the grouping column on purpose: both keys must agree in every row.
    QTEST(f.selectionDedupeKey(), "agrupacion");
    QTEST(f.defaultCheckboxKey(), "casilla");
    QTEST(f.usaRelacionPorPago(), "porPago");
}

void TstFilaRendicionFiscal::clavesDeTextoNoChocanDondeLasEnterasSi()
{
    // Application 150003, group 3 of payment 15 and expense 1 of payment
    // 50003 all pack into -150003.
    const QList<FilaRendicionFiscal> filas{
        FilaRendicionFiscal(Modo::porGasto, 4, {4}, 7, 150003, std::nullopt),
        FilaRendicionFiscal(Modo::agrupacionLibre, 4, {4, 6}, 15, std::nullopt, 3),
        FilaRendicionFiscal(Modo::porGasto, 1, {1}, 50003, std::nullopt, std::nullopt),
    };
    QSet<QString> claves;
    for (const FilaRendicionFiscal &f : filas) {
        // 15 * 10000 + 3 and 1 * 100000 + 50003 both give 150003, and an application id is negated
        // as it is.
        QCOMPARE(f.defaultCheckboxKey(), qint64(-150003));
        claves.insert(f.selectionDedupeKey());
    }
    // A set keeps equal keys once, so a clash between text keys would leave fewer than three
    // entries. The extra parentheses keep the commas inside the braces from splitting the macro's
    // arguments.
    QCOMPARE(claves, (QSet<QString>{QStringLiteral("ap:150003"), QStringLiteral("gr:15:3"), QStringLiteral("gasto:1:pago:50003")}));

    // Payment ids past 99,999 still give distinct text keys.
    const FilaRendicionFiscal a(Modo::porGasto, 2, {2}, 100001, std::nullopt, std::nullopt);
    // 2 * 100000 + 100001 and 3 * 100000 + 1 are both 300001: a payment id of 100000 or more runs
    // into the expense's digits.
    const FilaRendicionFiscal b(Modo::porGasto, 3, {3}, 1, std::nullopt, std::nullopt);
    QCOMPARE(a.defaultCheckboxKey(), b.defaultCheckboxKey());
    QVERIFY(a.groupingKey() != b.groupingKey());
}

KORVAN_TEST_MAIN(TstFilaRendicionFiscal)

} // namespace tst_fila_rendicion_fiscal

#include "tst_fila_rendicion_fiscal.moc"
