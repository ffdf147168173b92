/*
 * Tests how quotes are read, filtered, summed and shown, from JSON text to the strings on the
 * cards and in the detail view. Most list cases build rows with fila, load them into a
 * CotizacionesListado, and pass its period and active lists to the metric and state card
 * functions. Small helpers then flatten the results to ids or short strings, so one comparison
 * covers content and order together. The detail and totals cases build a CotizacionDocument from a
 * normalized row instead. Cases share no mutable state, only the constant sample list.
 */
#include "core/errors/app_exception.h"
#include "features/modules/facturacion/cotizaciones/domain/cotizacion_detalle_reglas.h"
#include "features/modules/facturacion/cotizaciones/domain/cotizaciones_listado.h"
#include "features/modules/facturacion/base/domain/facturacion_kpi_donuts.h"
#include "features/modules/facturacion/cotizaciones/models/cotizacion_resumen.h"

#include "test_main.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

namespace tst_cotizaciones_listado {

namespace {

// Text that does not parse, or whose top level is not an object, comes back as an empty object. A
// typo in a literal therefore shows up as a failed expectation further on, not as a parse error
// here.
QJsonObject json(const QByteArray &text)
{
    return QJsonDocument::fromJson(text).object();
}

// A quote as the list reads it; `doc` empty: no client block.
CotizacionResumen fila(qint64 id, const QString &estado, const QString &fecha = QStringLiteral("2026-03-02"),
                       const QString &doc = QStringLiteral("20100000001"), const QString &razon = QStringLiteral("Zeta SAC"),
                       double total = 100, const std::optional<QString> &moneda = QStringLiteral("PEN"))
{
    // The number pads the id to six digits, so id 3 becomes COT-000001-000003. The middle group is
    // the same in every row, so a search for 000001 could not tell rows apart, while 000003 picks
    // out one.
    QJsonObject row{{QStringLiteral("id"), double(id)},
                    {QStringLiteral("numero_completo"), QStringLiteral("COT-000001-%1").arg(id, 6, 10, QLatin1Char('0'))},
                    {QStringLiteral("estado"), estado},
                    {QStringLiteral("fecha_emision"), fecha},
                    {QStringLiteral("totales"), QJsonObject{{QStringLiteral("mto_imp_venta"), total}}}};
    // With nullopt the key is left out entirely, whereas a blank string is written as it stands.
    // The currency cases need both forms.
    if (moneda)
        row.insert(QStringLiteral("moneda"), *moneda);
    // An empty document drops the whole client block, and the name passed with it is then ignored.
    if (!doc.isEmpty())
        row.insert(QStringLiteral("cliente"), QJsonObject{{QStringLiteral("tipo_documento"), QStringLiteral("6")},
                                                          {QStringLiteral("numero_documento"), doc},
                                                          {QStringLiteral("razon_social"), razon}});
    // Nothing is trimmed or lower-cased on the way in, so padded or mixed-case values reach
    // normalization exactly as the case wrote them.
    return CotizacionResumen::fromJson(normalizeCotizacionRow(row));
}

// Keeps the order of the list, so comparing the result also checks the order of the quotes.
QList<qint64> ids(const QList<CotizacionResumen> &list)
{
    QList<qint64> out;
    for (const CotizacionResumen &c : list)
        out << c.id;
    return out;
}

// Same result for a slice, whose elements are pointers to quotes and not quotes themselves.
QList<qint64> ids(const facets::Slice<CotizacionResumen> &list)
{
    QList<qint64> out;
    for (const CotizacionResumen *c : list)
        out << c->id;
    return out;
}

// Joins label and share, as in "Vigente 80". A card without a leader gives a dash, which keeps it
// distinct from a leader at 0.
QString leaderDe(const facets::FacetCard &c)
{
    return c.leader ? QStringLiteral("%1 %2").arg(c.leader->label).arg(c.leader->share) : QStringLiteral("—");
}

// Lists the menu values in order and marks a checked entry with a trailing asterisk, so "enviada*"
// means that entry is selected.
QStringList menuDe(const facets::FacetCard &c)
{
    QStringList out;
    for (const facets::MenuEntry &e : c.menu)
        out << e.value.toString() + (e.checked ? QStringLiteral("*") : QString());
    return out;
}

// Writes each segment as its colour in hex and its percentage rounded to a whole number, for
// example "ff000007:80". Absent segments give an empty list. Since each share is rounded alone,
// the figures need not add up to 100.
QStringList slicesDe(const facets::FacetCard &c)
{
    QStringList out;
    if (c.segments)
        for (const facets::Segment &s : *c.segments)
            out << QStringLiteral("%1:%2").arg(s.color, 0, 16).arg(qRound(s.pct));
    return out;
}

// One colour per state, told apart by the code's length.
facets::Argb colorDe(const QString &estado)
{
    // The length is added to opaque black, so "vigente" gives 0xFF000007 and "aceptada"
    // 0xFF000008. States of equal length, such as "vigente" and "enviada", get the same colour,
    // and only their position and share tell their slices apart.
    return 0xFF000000u + quint32(estado.size());
}

// Five quotes chosen for their edge cases: 2 is converted, with padding and capitals in its state;
// 4 has an unreadable date and no client; 5 carries the document of 3 with blanks around it.
// Changing a row shifts the expected ids in both filtered and mesesYConvertidas.
const QList<CotizacionResumen> &muestra()
{
    // Built on the first call and then handed out by reference, which is sound because the list is
    // const.
    static const QList<CotizacionResumen> list{
        fila(1, QStringLiteral("vigente"), QStringLiteral("2026-03-02"), QStringLiteral("20100000001"),
             QStringLiteral("Zeta SAC")),
        fila(2, QStringLiteral(" Convertida "), QStringLiteral("2026-03-05")),
        fila(3, QStringLiteral("aceptada"), QStringLiteral("2026-02-10"), QStringLiteral("20600000002"),
             QStringLiteral("Alfa Carga")),
        fila(4, QStringLiteral("Vigente"), QStringLiteral("no es fecha"), {}),
        fila(5, QStringLiteral("enviada"), QStringLiteral("2026-03-20"), QStringLiteral(" 20600000002 "),
             QStringLiteral("Alfa Carga"))};
    return list;
}

} // namespace

// QtTest runs the private slots as test functions and calls a slot once for each row that its
// _data partner adds, so the two names must keep matching. Because Q_OBJECT sits in a .cpp file,
// the generated .moc has to be included after this class.
class TstCotizacionesListado : public QObject
{
    Q_OBJECT

private slots:
    void credenciales_data();
    void credenciales();
    void credencialesIlegibles_data();
    void credencialesIlegibles();
    void filtered_data();
    void filtered();
    void mesesYConvertidas();
    void metricas();
    void montoActivasEnSoles_data();
    void montoActivasEnSoles();
    void estadoCard_data();
    void estadoCard();
    void totalDelEnvoltorio_data();
    void totalDelEnvoltorio();
    void respuestaSinOk();
    void detalle();
    void totales_data();
    void totales();
};

// An expected id of -1 means that no id was set. The serieAntes column is the series held before
// the reply is read, which lets a row tell a kept series from a replaced one.
void TstCotizacionesListado::credenciales_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<QString>("serieAntes");
    QTest::addColumn<qint64>("company");
    QTest::addColumn<qint64>("branch");
    QTest::addColumn<QString>("serie");
    QTest::newRow("both ids and series")
        << QByteArray(R"({"fiscora_company_id":12,"fiscora_branch_id":7,"fiscora_serie_cotizacion":"CT01"})")
        << "COT1" << qint64(12) << qint64(7) << "CT01";
    // Fractions are cut off and not rounded: 12.9 becomes 12. The series is trimmed before its
    // length counts, so "  CT02 " is accepted as four characters.
    QTest::newRow("ids truncated, series trimmed")
        << QByteArray(R"({"fiscora_company_id":12.9,"fiscora_branch_id":7.2,"fiscora_serie_cotizacion":"  CT02 "})")
        << "COT1" << qint64(12) << qint64(7) << "CT02";
    // A series of three characters is replaced by COT1. Starting from XXXX proves that this is the
    // default and not the earlier value kept.
    QTest::newRow("series of 3") << QByteArray(R"({"fiscora_company_id":1,"fiscora_branch_id":2,"fiscora_serie_cotizacion":"CT1"})")
                                 << "XXXX" << qint64(1) << qint64(2) << "COT1";
    QTest::newRow("series of 5")
        << QByteArray(R"({"fiscora_company_id":1,"fiscora_branch_id":2,"fiscora_serie_cotizacion":"CT001"})") << "XXXX"
        << qint64(1) << qint64(2) << "COT1";
    QTest::newRow("no series") << QByteArray(R"({"fiscora_company_id":1,"fiscora_branch_id":2})") << "XXXX" << qint64(1)
                               << qint64(2) << "COT1";
    // An unusable company clears both ids, even though branch 2 is valid by itself. The reply's
    // CT09 is ignored too, and the earlier CT05 stays.
    QTest::newRow("company 0 keeps the series")
        << QByteArray(R"({"fiscora_company_id":0,"fiscora_branch_id":2,"fiscora_serie_cotizacion":"CT09"})") << "CT05"
        << qint64(-1) << qint64(-1) << "CT05";
    QTest::newRow("negative company") << QByteArray(R"({"fiscora_company_id":-3,"fiscora_branch_id":2})") << "COT1"
                                      << qint64(-1) << qint64(-1) << "COT1";
    QTest::newRow("absent company") << QByteArray(R"({"fiscora_branch_id":2})") << "COT1" << qint64(-1) << qint64(-1)
                                    << "COT1";
    // The ids count only as a pair: company 2 is dropped because its branch is null.
    QTest::newRow("null branch") << QByteArray(R"({"fiscora_company_id":2,"fiscora_branch_id":null})") << "COT1"
                                 << qint64(-1) << qint64(-1) << "COT1";
}

void TstCotizacionesListado::credenciales()
{
    QFETCH(QByteArray, reply);
    QFETCH(QString, serieAntes);
    QFETCH(qint64, company);
    QFETCH(qint64, branch);
    QFETCH(QString, serie);
    CotizacionesEmision antes;
    // Ids that appear in no reply. If an unusable reply left the old ones in place, the comparison
    // would see 99 instead of -1.
    antes.companyId = 99;
    antes.branchId = 98;
    antes.serie = serieAntes;
    const CotizacionesEmision e = cotizacionesEmisionDesdeCredenciales(json(reply), antes);
    QCOMPARE(e.companyId.value_or(-1), company);
    QCOMPARE(e.branchId.value_or(-1), branch);
    // The expected company is positive exactly in the rows where both ids were accepted, so it
    // doubles as the expected readiness.
    QCOMPARE(e.lista(), company > 0);
    QCOMPARE(e.serie, serie);
}

// An id of the wrong JSON type is an error, unlike a null or absent one, which merely leaves the
// ids unset. Even the text "12" is not converted to a number.
void TstCotizacionesListado::credencialesIlegibles_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::newRow("company as text") << QByteArray(R"({"fiscora_company_id":"12","fiscora_branch_id":7})");
    QTest::newRow("branch as a map") << QByteArray(R"({"fiscora_company_id":12,"fiscora_branch_id":{}})");
    QTest::newRow("company as true") << QByteArray(R"({"fiscora_company_id":true,"fiscora_branch_id":7})");
}

void TstCotizacionesListado::credencialesIlegibles()
{
    QFETCH(QByteArray, reply);
    QVERIFY_THROWS_EXCEPTION(AppException, cotizacionesEmisionDesdeCredenciales(json(reply), {}));
}

// Expected ids follow the order of the sample. Quote 2 appears in no row because converted quotes
// are left out before any filter or search applies.
void TstCotizacionesListado::filtered_data()
{
    QTest::addColumn<QString>("cliente");
    QTest::addColumn<QString>("estado");
    QTest::addColumn<QString>("busqueda");
    QTest::addColumn<QList<qint64>>("esperado");
    QTest::newRow("all active, service order") << "" << "" << "" << QList<qint64>{1, 3, 4, 5};
    QTest::newRow("blank filters are off") << "  " << " " << "   " << QList<qint64>{1, 3, 4, 5};
    // Blanks are ignored on both sides: the padded filter finds quote 3, and also quote 5, whose
    // own document is padded.
    QTest::newRow("client exact, trimmed") << " 20600000002 " << "" << "" << QList<qint64>{3, 5};
    QTest::newRow("client prefix never matches") << "2060000000" << "" << "" << QList<qint64>{};
    QTest::newRow("state lower-cased on the quote") << "" << "vigente" << "" << QList<qint64>{1, 4};
    QTest::newRow("client and state") << "20600000002" << "enviada" << "" << QList<qint64>{5};
    QTest::newRow("search by raw state") << "" << "" << "vigente" << QList<qint64>{1, 4};
    QTest::newRow("search upper-cased") << "" << "" << " VIGENTE " << QList<qint64>{1, 4};
    QTest::newRow("search by client") << "" << "" << "alfa" << QList<qint64>{3, 5};
    QTest::newRow("search by number") << "" << "" << "000003" << QList<qint64>{3};
    // Quote 2 has this same document but is converted, and quote 4 has no client, which leaves
    // quote 1.
    QTest::newRow("search by document") << "" << "" << "20100000001" << QList<qint64>{1};
    QTest::newRow("converted never listed") << "" << "" << "convertida" << QList<qint64>{};
    // Filter and search must both hold: the document alone selects 3 and 5, and "acept" then keeps
    // 3.
    QTest::newRow("search with filters") << "20600000002" << "" << "acept" << QList<qint64>{3};
    QTest::newRow("accents are not folded") << "" << "" << "aceptadá" << QList<qint64>{};
}

void TstCotizacionesListado::filtered()
{
    QFETCH(QString, cliente);
    QFETCH(QString, estado);
    QFETCH(QString, busqueda);
    QFETCH(QList<qint64>, esperado);
    CotizacionesListado listado;
    listado.setCotizaciones(muestra());
    CotizacionesKpiFiltros f;
    // An empty column leaves the filter field untouched, while a column of blanks is passed on.
    // The blank row thus checks that filtered itself treats blanks as no filter.
    if (!cliente.isEmpty())
        f.cliente = cliente;
    if (!estado.isEmpty())
        f.estado = estado;
    QCOMPARE(ids(listado.filtered(f, busqueda)), esperado);
}

void TstCotizacionesListado::mesesYConvertidas()
{
    CotizacionesListado listado;
    listado.setMeses(QStringList{QStringLiteral("2026-03")});
    listado.setCotizaciones(muestra());
    // An unreadable date is in no month; converted quotes stay in the months' list only.
    QCOMPARE(ids(listado.enPeriodo()), (QList<qint64>{1, 2, 5}));
    // Quote 2 drops out here because it is converted, though it is dated in March.
    QCOMPARE(ids(listado.activasEnPeriodo()), (QList<qint64>{1, 5}));
    QCOMPARE(ids(listado.filtered({}, {})), (QList<qint64>{1, 5}));
    listado.setMeses(QStringList{QStringLiteral("2026-02"), QStringLiteral("2026-03")});
    // Adding February brings back quote 3 between 1 and 5: the result follows the loaded order,
    // not the order of months or dates.
    QCOMPARE(ids(listado.filtered({}, {})), (QList<qint64>{1, 3, 5}));
    // No months and an empty set both take every quote.
    listado.setMeses(QStringList{});
    QCOMPARE(ids(listado.filtered({}, {})), (QList<qint64>{1, 3, 4, 5}));
    listado.setMeses(std::nullopt);
    QCOMPARE(ids(listado.enPeriodo()), (QList<qint64>{1, 2, 3, 4, 5}));
}

void TstCotizacionesListado::metricas()
{
    CotizacionesListado listado;
    // With no quotes loaded the count reads "0", while the amount and the invoiced figure read a
    // dash.
    QCOMPARE(cotizacionesKpiMetricas(listado.enPeriodo(), listado.activasEnPeriodo()).activas, QStringLiteral("0"));
    const CotizacionesKpiMetricas vacio = cotizacionesKpiMetricas(listado.enPeriodo(), listado.activasEnPeriodo());
    QCOMPARE(vacio.montoActivas, QStringLiteral("—"));
    QCOMPARE(vacio.facturadas, QStringLiteral("—"));
    // One active quote in soles, one active in dollars and one converted in soles. The count of
    // active quotes is 2, the sum is 100.50 without the 50 dollars or the converted 1000, and the
    // converted quote gives the invoiced figure of 1.
    listado.setCotizaciones({fila(1, QStringLiteral("vigente"), QStringLiteral("2026-03-02"), QStringLiteral("1"),
                                  QStringLiteral("A"), 100.5),
                             fila(2, QStringLiteral("enviada"), QStringLiteral("2026-03-02"), QStringLiteral("1"),
                                  QStringLiteral("A"), 50, QStringLiteral("USD")),
                             fila(3, QStringLiteral("CONVERTIDA"), QStringLiteral("2026-03-02"), QStringLiteral("1"),
                                  QStringLiteral("A"), 1000)});
    const CotizacionesKpiMetricas m = cotizacionesKpiMetricas(listado.enPeriodo(), listado.activasEnPeriodo());
    QCOMPARE(m.activas, QStringLiteral("2"));
    // The dollar quote is active but in no sum of soles.
    QCOMPARE(m.montoActivas, facturacionKpiFmtTotal({*parseMonto(u"100.50")}));
    QCOMPARE(m.facturadas, QStringLiteral("1"));
}

void TstCotizacionesListado::montoActivasEnSoles_data()
{
    QTest::addColumn<QStringList>("monedas"); // one active quote each; "(sin)": no currency in the row
    QTest::addColumn<QList<double>>("totales");
    QTest::addColumn<QString>("suma");        // "" when the card reads "—"
    QTest::newRow("soles only") << QStringList{"PEN", "PEN"} << QList<double>{100.5, 20} << "120.50";
    QTest::newRow("dollars count, add nothing") << QStringList{"PEN", "USD"} << QList<double>{100.5, 50} << "100.50";
    // Case and surrounding blanks in the currency do not matter, so both rows count: 10 + 5 = 15.
    QTest::newRow("soles in other spellings") << QStringList{" pen ", "Pen"} << QList<double>{10, 5} << "15";
    // A blank currency and a missing one are both taken as soles, giving 10 + 5 = 15. The 70 in
    // EUR stays out.
    QTest::newRow("blank and absent currency are soles") << QStringList{"  ", "(sin)", "EUR"}
                                                         << QList<double>{10, 5, 70} << "15";
    // Without an active quote in soles the card shows a dash and not a zero amount.
    QTest::newRow("no quote in soles") << QStringList{"USD", "EUR"} << QList<double>{10, 5} << "";
    // CONVERTIDA in the currency column is a marker for this test: it makes a converted quote in
    // PEN. Its 500 must not count, and the dollar quote adds no soles, so the dash remains.
    QTest::newRow("a converted quote in soles is not active") << QStringList{"USD", "CONVERTIDA"}
                                                              << QList<double>{10, 500} << "";
}

void TstCotizacionesListado::montoActivasEnSoles()
{
    QFETCH(QStringList, monedas);
    QFETCH(QList<double>, totales);
    QFETCH(QString, suma);
    QList<CotizacionResumen> filas;
    qsizetype activas = 0;
    // Walks both lists by index, so each row needs as many totals as currencies. The expected
    // active count is built here from the markers.
    for (qsizetype i = 0; i < monedas.size(); ++i) {
        const QString &m = monedas.at(i);
        const bool convertida = m == QLatin1String("CONVERTIDA");
        activas += convertida ? 0 : 1;
        filas << fila(i + 1, convertida ? QStringLiteral("convertida") : QStringLiteral("vigente"),
                      QStringLiteral("2026-03-02"), QStringLiteral("1"), QStringLiteral("A"), totales.at(i),
                      m == QLatin1String("(sin)") ? std::nullopt
                      : convertida               ? std::optional<QString>(QStringLiteral("PEN"))
                                                 : std::optional<QString>(m));
    }
    CotizacionesListado listado;
    listado.setCotizaciones(filas);
    const CotizacionesKpiMetricas k = cotizacionesKpiMetricas(listado.enPeriodo(), listado.activasEnPeriodo());
    QCOMPARE(k.activas, QString::number(activas));
    // The expected sum goes through the same formatter as the card, so the case checks the amount
    // without fixing its display format. The text in suma must be readable by parseMonto, since
    // its result is dereferenced.
    QCOMPARE(k.montoActivas, suma.isEmpty() ? QStringLiteral("—") : facturacionKpiFmtTotal({*parseMonto(suma)}));
}

// Shares are percentages of the counted quotes, and the tint follows the leader's colour whenever
// there is a leader. In the first row vigente has 4 of 5, hence 80 against 20.
void TstCotizacionesListado::estadoCard_data()
{
    QTest::addColumn<QStringList>("estados");
    QTest::addColumn<QString>("filtro");
    QTest::addColumn<QString>("leader");
    QTest::addColumn<QStringList>("slices");
    QTest::addColumn<QStringList>("menu");
    QTest::addColumn<quint32>("tint");
    const QStringList cuatroYUna{"vigente", "vigente", "enviada", "vigente", "vigente"};
    QTest::newRow("no filter: first ordered leads")
        << cuatroYUna << "" << "Vigente 80" << QStringList{"ff000007:80", "ff000007:20"}
        << QStringList{"__todos__*", "vigente", "enviada"} << quint32(0xFF000007);
    // A filter reduces the ring to two slices: the chosen state with 1 of 5, or 20, and everything
    // else at 80 in the rest colour. The menu still offers every state present.
    QTest::newRow("filter enviada: its share against the rest")
        << cuatroYUna << "enviada" << "Enviada 20" << QStringList{"ff000007:20", "ff00dead:80"}
        << QStringList{"__todos__", "vigente", "enviada*"} << quint32(0xFF000007);
    // A filtered state with no quotes still leads, at 0, and sets the tint. It is not in the menu,
    // so no entry is checked.
    QTest::newRow("filter absent leads at 0")
        << cuatroYUna << "aceptada" << "Aceptada 0" << QStringList{"ff000008:0", "ff00dead:100"}
        << QStringList{"__todos__", "vigente", "enviada"} << quint32(0xFF000008);
    // The blank state and the converted quote are left out, and "Borrador " counts as borrador,
    // leaving 2 of 5 against 3 of 5. Borrador leads with the smaller share because the fixed order
    // comes before the counts.
    QTest::newRow("fixed order before counts, blanks and converted out")
        << QStringList{"aceptada", "aceptada", "aceptada", "borrador", " ", "convertida", "Borrador "} << ""
        << "Borrador 40" << QStringList{"ff000008:40", "ff000008:60"}
        << QStringList{"__todos__*", "borrador", "aceptada"} << quint32(0xFF000008);
    // Nine quotes: vencida 1, otro 5, zz 3, which round to 11, 56 and 33. Vencida leads despite
    // the lowest count because it has a place in the fixed order; the two other codes follow by
    // size.
    QTest::newRow("other codes after the six, larger first")
        << QStringList{"zz", "zz", "zz", "otro", "otro", "otro", "otro", "otro", "vencida"} << ""
        << "Vencida 11" << QStringList{"ff000007:11", "ff000004:56", "ff000002:33"}
        << QStringList{"__todos__*", "vencida", "otro", "zz"} << quint32(0xFF000007);
    QTest::newRow("nothing counted") << QStringList{"convertida", ""} << "" << "—" << QStringList{}
                                     << QStringList{"__todos__*"} << quint32(0xFF1565C0);
    // The filter stays in force with nothing to show, so the entry for all states is not checked,
    // unlike in the row above.
    QTest::newRow("nothing counted, filtered") << QStringList{} << "vigente" << "—" << QStringList{}
                                               << QStringList{"__todos__"} << quint32(0xFF1565C0);
    // One of eight is 12.5 and seven of eight is 87.5, which round to 13 and 88. Together they
    // make 101, and that is expected.
    QTest::newRow("halves away from zero")
        << QStringList{"vigente", "borrador", "borrador", "borrador", "borrador", "borrador", "borrador", "borrador"}
        << "" << "Vigente 13" << QStringList{"ff000007:13", "ff000008:88"}
        << QStringList{"__todos__*", "vigente", "borrador"} << quint32(0xFF000007);
}

void TstCotizacionesListado::estadoCard()
{
    QFETCH(QStringList, estados);
    QFETCH(QString, filtro);
    QFETCH(QString, leader);
    QFETCH(QStringList, slices);
    QFETCH(QStringList, menu);
    QFETCH(quint32, tint);
    QList<CotizacionResumen> list;
    for (int i = 0; i < estados.size(); ++i)
        list << fila(i + 1, estados.at(i));
    CotizacionesListado listado;
    listado.setCotizaciones(list);
    // The card receives the active quotes, so converted ones are already gone. The rest colour
    // 0xFF00DEAD cannot come from colorDe with these short states, which makes the rest slice easy
    // to recognise.
    const facets::FacetCard card = cotizacionesEstadoKpiCard(
        listado.activasEnPeriodo(), filtro.isEmpty() ? std::nullopt : std::optional<QString>(filtro), colorDe,
        0xFF00DEAD);
    QCOMPARE(card.label, QStringLiteral("Estado"));
    QCOMPARE(leaderDe(card), leader);
    QCOMPARE(slicesDe(card), slices);
    QCOMPARE(menuDe(card), menu);
    QCOMPARE(card.tint, tint);
}

// The total may sit beside the data or inside a paged block named data or datos, and may be a
// number or numeric text such as "55". An expected -1 means that the reply has no total.
void TstCotizacionesListado::totalDelEnvoltorio_data()
{
    QTest::addColumn<QByteArray>("envelope");
    QTest::addColumn<qint64>("total");
    QTest::newRow("none") << QByteArray(R"({"ok":true,"data":{"success":true,"data":[]}})") << qint64(-1);
    QTest::newRow("on the answer") << QByteArray(R"({"ok":true,"data":{"success":true,"total":40,"data":[]}})")
                                   << qint64(40);
    QTest::newRow("paged data") << QByteArray(R"({"ok":true,"data":{"success":true,"data":{"data":[],"total":"55"}}})")
                                << qint64(55);
    QTest::newRow("paged datos") << QByteArray(R"({"ok":true,"data":{"estado":"exito","datos":{"total":12}}})")
                                 << qint64(12);
}

void TstCotizacionesListado::totalDelEnvoltorio()
{
    QFETCH(QByteArray, envelope);
    QFETCH(qint64, total);
    QCOMPARE(cotizacionesTotalDeEnvoltorio(json(envelope)).value_or(-1), total);
}

void TstCotizacionesListado::respuestaSinOk()
{
    const QJsonObject reply = json(R"({"ok":false})");
    // The list's actions stand in with their own text; the editor keeps its own.
    QCOMPARE(leerRespuestaAccionCotizacion(reply, QStringLiteral("S"), QStringLiteral("F"), QStringLiteral("F")).mensaje,
             QStringLiteral("F"));
    // Without the fourth argument, a reply that is not ok gives the connection message instead of
    // the failure text "F".
    QCOMPARE(leerRespuestaAccionCotizacion(reply, QStringLiteral("S"), QStringLiteral("F")).mensaje,
             QStringLiteral("Error de conexión con el servidor."));
    // An ok reply whose data is an array is still not a success, and its message is the one for an
    // unexpected answer, not the failure text.
    const CotizacionAccionRespuesta lista =
        leerRespuestaAccionCotizacion(json(R"({"ok":true,"data":[1]})"), QStringLiteral("S"), QStringLiteral("F"));
    QVERIFY(!lista.exito);
    QCOMPARE(lista.mensaje, QStringLiteral("Respuesta inesperada del servidor."));
}

void TstCotizacionesListado::detalle()
{
    // The second argument is the quote id that was asked for. An empty map and an id of 0 are
    // rejected with the unreadable text.
    QCOMPARE(cotizacionDetalleRechazo({}, 7), kCotizacionDetalleIlegible);
    QCOMPARE(cotizacionDetalleRechazo(json(R"({"id":0,"estado":"aceptada"})"), 7), kCotizacionDetalleIlegible);
    // A missing id alone is no reason to reject, nor is a missing state when the id matches.
    QVERIFY(!cotizacionDetalleRechazo(json(R"({"estado":"aceptada"})"), 7));
    QVERIFY(!cotizacionDetalleRechazo(json(R"({"id":7})"), 7));

    const CotizacionDocumento d = CotizacionDocumento::fromJson(normalizeCotizacionRow(json(
        R"({"id":7,"estado":"aceptada","fecha_emision":"2026-03-02","dias_validez":0,
            "contacto":{"email":" ana@zeta.pe "},"detalles":[{"descripcion":"  "},{"descripcion":"Flete"}],
            "cliente":{"numero_documento":"20100000001","razon_social":" ","direccion":"  "},
            "notas":"  Llamar antes "})")));
    const QList<CotizacionDetalleFila> cliente = cotizacionFilasCliente(d);
    // The client's name and address are both blank, yet two rows come back and the first reads a
    // dash, so a blank value does not by itself remove a row.
    QCOMPARE(cliente.size(), 2);
    QCOMPARE(cliente.at(0).valor, QStringLiteral("—"));
    // No validity days row for 0 days.
    QCOMPARE(cotizacionFilasVigencia(d).size(), 2);
    QCOMPARE(cotizacionFilasVigencia(d).at(0).valor, QStringLiteral("02/03/2026"));
    // A line with a blank description keeps its place as a dash: two lines in, two entries out.
    QCOMPARE(cotizacionLineasDetalle(d), (QStringList{QStringLiteral("—"), QStringLiteral("Flete")}));
    // The address is trimmed, and contact fields missing from the row produce no rows of their
    // own.
    QCOMPARE(cotizacionFilasContacto(d), (QList<CotizacionDetalleFila>{{QStringLiteral("Email"), QStringLiteral("ana@zeta.pe")}}));
    QCOMPARE(cotizacionFilasAdicional(d),
             (QList<CotizacionDetalleFila>{{QStringLiteral("Notas"), QStringLiteral("Llamar antes"), false, true}}));
    // A map with nothing in it stands for the quote id alone.
    QCOMPARE(cotizacionDetalleDoc(QJsonObject(), 9).id, qint64(9));
}

// Rows that would add nothing are left out: a subtotal equal to the total, and taxes of 0. With
// 100 taxed and 18 of IGV, all three labels appear. The total row remains even for an empty map.
void TstCotizacionesListado::totales_data()
{
    QTest::addColumn<QByteArray>("totales");
    QTest::addColumn<QStringList>("etiquetas");
    QTest::newRow("subtotal equal to total, no tax") << QByteArray(R"({"sub_total":100,"mto_imp_venta":100,"mto_igv":0,"total_impuestos":0})")
                                                     << QStringList{"Total"};
    QTest::newRow("with IGV") << QByteArray(R"({"mto_oper_gravadas":100,"mto_igv":18,"mto_imp_venta":118})")
                              << QStringList{"Subtotal", "IGV", "Total"};
    QTest::newRow("nothing") << QByteArray(R"({})") << QStringList{"Total"};
}

void TstCotizacionesListado::totales()
{
    QFETCH(QByteArray, totales);
    QFETCH(QStringList, etiquetas);
    QJsonObject row{{QStringLiteral("id"), 7}, {QStringLiteral("totales"), json(totales)}};
    const CotizacionDocumento d = CotizacionDocumento::fromJson(normalizeCotizacionRow(row));
    QStringList got;
    for (const CotizacionDetalleFila &f : cotizacionFilasTotales(d))
        got << f.etiqueta;
    QCOMPARE(got, etiquetas);
    // Calling last needs a non-empty list. The comparison above guarantees one, since QCOMPARE
    // leaves the function on a mismatch and every expected list holds at least the total.
    QVERIFY(cotizacionFilasTotales(d).last().enfasis);
}

KORVAN_TEST_MAIN(TstCotizacionesListado)

} // namespace tst_cotizaciones_listado
#include "tst_cotizaciones_listado.moc"
