/*
 * Checks how the rows of a voucher listing are cut into groups by payment or by expediente, in
 * what order the groups come, and what title, date line, amount and voucher a header shows.
 * Prepared service answers are loaded into a listing model, rows are picked from it by names such
 * as linea:101, gasto:8 or comp:53, and the grouping functions get the model together with those
 * rows. Groups are compared through their keys, so one comparison covers both which groups exist
 * and their order. Loading has to come first, because row names are resolved against the loaded
 * model. The last test turns to the object that keeps groups between calls and counts how often it
 * builds them.
 */
#include "core/formatting/app_format.h"
#include "core/io/save_file.h"
#include "features/modules/comprobantes/controllers/comprobantes_agrupacion.h"
#include "listado_filas.h"

#include <QTest>
#include "test_main.h"

#include <algorithm>

namespace tst_comprobantes_agrupacion {

using namespace listado_filas;
namespace ag = comprobantes_agrupacion;

namespace {

const QString kNada = QStringLiteral("—");

// Payments 10 and 11 on the same day (lines 101, 102 and 111), payment 12
// a day earlier paid by "Yape" with its voucher PDF (line 121), payment 13
// without a date (line 131); expenses 8 and 9 without payment, 4 without a date.
Respuestas base()
{
    Respuestas r;
    // Expenses 1 and 2 share the code S-A but carry service ids 30 and 12, expenses 4 to 7 have a
    // code without a service id, and s-3 is in lower case: ordenExpedientes depends on these
    // differences. The padded file id of expense 8 has to come back as f-8.
    r.pendientes = {
        gasto(1, R"("servicio_codigo":"S-A","id_servicio":30,"fecha_gasto":"2026-02-01")"),
        gasto(2, R"("servicio_codigo":"S-A","id_servicio":12,"fecha_gasto":"2026-02-02")"),
        gasto(3, R"("servicio_codigo":"S-B","id_servicio":7,"fecha_gasto":"2024-03-05")"),
        gasto(4, R"("servicio_codigo":"S-10")"),
        gasto(5, R"("servicio_codigo":"S-2","fecha_gasto":"2026-01-10")"),
        gasto(6, R"("servicio_codigo":"s-3","fecha_gasto":"2026-01-11")"),
        gasto(7, R"("servicio_codigo":"S-4","fecha_gasto":"2026-01-12")"),
        gasto(8, R"("descripcion":"Peaje Ancón","fecha_gasto":"2024-03-05","pago_voucher_file_id":" f-8 ","pago_voucher_nombre":"peaje")"),
        gasto(9, R"("tipo_gasto":"eventual","fecha_gasto":"2024-03-06")"),
        gasto(14),
    };
    // Both answers carry the same expenses, so this copy has to follow the filling of pendientes;
    // an expense appended later would be in only one of them.
    r.todos = r.pendientes;
    // The second number of a linea names its row: linea(1, 101) is picked as linea:101, not by
    // expense 1. Payment 13 is spelled out as raw JSON with no date key, which is what sends it to
    // the end of the date order.
    r.agrupados = {
        grupoJson(pago(10, "2026-02-28", {}, R"("economico_especifica":"Combustible","metodo":"  ")"),
                  {linea(1, 101), linea(2, 102)}),
        grupoJson(pago(11, "2026-02-28"), {linea(3, 111)}),
        grupoJson(pago(12, "2026-02-27", {}, R"("metodo":"Yape","pago_file_id":" 77 ","nombre_pdf_voucher":"VOUCHER.PDF")"),
                  {linea(4, 121), linea(9, 129, R"("tipo_gasto":"eventual")")}),
        grupoJson("{\"id_pago\":13,\"monto\":100,\"estado\":\"confirmado\",\"meta_json\":{\"comprobante_modo\":\"por_gasto\"}}",
                  {linea(14, 131)}),
    };
    return r;
}

// Holds the fixture, and with it the model, for the length of one test. The grouping calls need
// the model as well as the rows, so the object has to stay in scope until the last check.
struct Cargado
{
    Fixture f;
    explicit Cargado(const QList<QByteArray> &comprobantes = {}, Respuestas r = base())
    {
        // The first argument replaces any vouchers already inside the answers, so a test has to
        // pass its vouchers there and not through r.
        r.comprobantes = comprobantes;
        f.cargar(r);
        // Set after loading, so a test starts on tab 0 whatever the load left behind. The tab
        // matters to gruposUnaVezPorListado, where changing it alone forces a new build.
        f.model->estadoKpi = 0;
    }
    QList<ComprobantesListadoItem> filas(const QStringList &nombres) const
    {
        // The call is qualified because this method has the same name as the helper and would hide
        // it.
        QList<ComprobantesListadoItem> out = listado_filas::filas(*f.model, nombres);
        // A name that finds no row would shorten the list and let a case pass on less data than it
        // states, so the run aborts here. Repeats count as well: gasto:8 given twice must yield
        // two items.
        if (out.size() != nombres.size())
            qFatal("missing rows in %s", qPrintable(nombres.join(QLatin1Char(' '))));
        return out;
    }
};

QStringList claves(const QList<ag::Grupo> &grupos)
{
    // Keeps the order of the groups, so comparing two key lists also fails when the groups are
    // right but their order is not.
    QStringList out;
    for (const ag::Grupo &g : grupos)
        out << g.clave;
    return out;
}

QStringList invertido(QStringList l)
{
    // Reverses the by-value copy, so the caller's list keeps its order and can be compared again
    // afterwards.
    std::reverse(l.begin(), l.end());
    return l;
}

} // namespace

// QTest runs a slot once for each row of the _data slot with the same name, and once in all if
// there is none. The class is declared in a .cpp file, so the .moc include at the end is needed
// for Q_OBJECT to link.
class TstComprobantesAgrupacion : public QObject
{
    Q_OBJECT
private slots:
    void gruposPorPago_data();
    void gruposPorPago();
    void mismaFechaMismoOrdenTrasRecargar();
    void particionPlanaYGrupos();
    void ordenExpedientes();
    void cabeceras_data();
    void cabeceras();
    void cabeceraNoSumaMonedas();
    void montoGastoEnComprobante_data();
    void montoGastoEnComprobante();
    void voucherDelPago_data();
    void voucherDelPago();
    void gruposUnaVezPorListado();
};

void TstComprobantesAgrupacion::gruposPorPago_data()
{
    // The titulos column runs parallel to grupos: the title at an index belongs to the key at the
    // same index. The filas column may repeat a name or list rows in an order unlike the expected
    // one.
    QTest::addColumn<QStringList>("filas");
    QTest::addColumn<QStringList>("grupos");
    QTest::addColumn<QStringList>("titulos");
    // Newest first; payments 10 and 11 share a date and keep their key
    // order; the undated payment 13 and the loose rows dated alike last.
    QTest::newRow("payments by latest date")
        << QStringList{QStringLiteral("linea:131"), QStringLiteral("linea:121"), QStringLiteral("linea:111"),
                       QStringLiteral("linea:101"), QStringLiteral("linea:102")}
        << QStringList{QStringLiteral("pago:10"), QStringLiteral("pago:11"), QStringLiteral("pago:12"),
                       QStringLiteral("pago:13")}
        << QStringList{QStringLiteral("Pago-10 · Combustible"), QStringLiteral("Pago-11"), QStringLiteral("Pago-12"),
                       QStringLiteral("Pago-13")};
    // Two lines of one expense without payment share a group.
    QTest::newRow("one expense twice without payment")
        << QStringList{QStringLiteral("gasto:8"), QStringLiteral("gasto:8")}
        << QStringList{QStringLiteral("__sin_pago_suelto__:g8")} << QStringList{QStringLiteral("Sin operación de pago (2)")};
    // All three dated alike: by key.
    QTest::newRow("loose rows, each its own group")
        << QStringList{QStringLiteral("gasto:8"), QStringLiteral("comp:53"), QStringLiteral("comp:51")}
        << QStringList{QStringLiteral("__sin_pago_suelto__:c51"), QStringLiteral("__sin_pago_suelto__:c53"),
                       QStringLiteral("__sin_pago_suelto__:g8")}
        << QStringList{QStringLiteral("Gasto 99"), QStringLiteral("Comprobante sin operación de pago"),
                       QStringLiteral("Peaje Ancón")};
}

void TstComprobantesAgrupacion::gruposPorPago()
{
    QFETCH(QStringList, filas);
    QFETCH(QStringList, grupos);
    QFETCH(QStringList, titulos);
    // Voucher 51 names expense 99, which base() does not have, so its title falls back to "Gasto
    // 99"; voucher 53 names no expense and gets the general text. Both share the date of expense
    // 8, which leaves the key to decide: c51, c53, g8.
    Cargado c({R"({"id_comprobante":51,"id_gasto":99,"fecha_emision":"2024-03-05"})",
               R"({"id_comprobante":53,"fecha_emision":"2024-03-05"})"});
    const ComprobantesListadoModel &m = *c.f.model;
    const QList<ag::Grupo> g = ag::construirGruposPago(m, c.filas(filas));
    QCOMPARE(claves(g), grupos);
    QStringList t;
    // The title needs the group's rows as well as its key: the key ending in c51 says nothing of
    // the 99 in "Gasto 99".
    for (const ag::Grupo &x : g)
        t << ag::tituloGrupoPago(m, x.clave, x.filas);
    QCOMPARE(t, titulos);
    // The same rows in the other order give the same groups in the same order.
    QCOMPARE(claves(ag::construirGruposPago(m, c.filas(invertido(filas)))), grupos);
}

// Payments 10 and 11 have the same date, so without a tie-break their order would follow the input
// or the service's answer. The test varies both and expects the same keys.
void TstComprobantesAgrupacion::mismaFechaMismoOrdenTrasRecargar()
{
    Cargado c;
    // Payment 11's row is given first on purpose: the expected pago:10, pago:11 can then not come
    // from the order of the input.
    const QStringList nombres{QStringLiteral("linea:111"), QStringLiteral("linea:101")};
    const QStringList primera = claves(ag::construirGruposPago(*c.f.model, c.filas(nombres)));
    QCOMPARE(primera, (QStringList{QStringLiteral("pago:10"), QStringLiteral("pago:11")}));
    // Loads the same data with the payments in reverse order. The lambda is called on the spot, so
    // cargar receives a finished set of answers.
    c.f.cargar([] {
        Respuestas r = base();
        std::reverse(r.agrupados.begin(), r.agrupados.end());
        return r;
    }());
    // Rows are looked up again by name after the reload, so the items passed belong to the data
    // now in the model.
    QCOMPARE(claves(ag::construirGruposPago(*c.f.model, c.filas(nombres))), primera);
    QCOMPARE(claves(ag::construirGruposPago(*c.f.model, c.filas(invertido(nombres)))), primera);
}

void TstComprobantesAgrupacion::particionPlanaYGrupos()
{
    Cargado c;
    const ComprobantesListadoModel &m = *c.f.model;
    // By index, 0 is payment 11, 1 has no payment, 2 and 4 are payment 10, and 3 and 5 are payment
    // 12. The rows of the two larger payments are interleaved, so grouping cannot rely on
    // neighbours.
    const QList<ComprobantesListadoItem> filas =
        c.filas({QStringLiteral("linea:111"), QStringLiteral("gasto:8"), QStringLiteral("linea:101"),
                 QStringLiteral("linea:121"), QStringLiteral("linea:102"), QStringLiteral("linea:129")});
    const ag::ParticionPago p = ag::construirParticionPago(m, filas);
    // Payment 11 has one row and stays flat, as the row without payment.
    QCOMPARE(p.planas, (QList<ComprobantesListadoItem>{filas[0], filas[1]}));
    QCOMPARE(claves(p.grupos), (QStringList{QStringLiteral("pago:10"), QStringLiteral("pago:12")}));
    QCOMPARE(p.grupos[0].filas, (QList<ComprobantesListadoItem>{filas[2], filas[4]}));

    // Every payment row on a single row of its own: nothing to group.
    c.f.model->filtroPagoKey.reset();
    // Payments 11 and 13 bring one row each, so grouping would only put a header over every single
    // row; the function answers false for such a list.
    QVERIFY(!ag::agrupacionPorPagoEfectiva(m, c.filas({QStringLiteral("linea:111"), QStringLiteral("linea:131")})));
    QVERIFY(!ag::agrupacionPorExpedienteEfectiva(m, filas)); // view mode 0 without a store
}

void TstComprobantesAgrupacion::ordenExpedientes()
{
    Cargado c;
    const ComprobantesListadoModel &m = *c.f.model;
    // Expenses 1 and 2 come last in the input although their group is expected first, and expense
    // 8, which has no code, comes first although its group is expected last.
    const QStringList nombres{QStringLiteral("gasto:8"), QStringLiteral("gasto:5"), QStringLiteral("gasto:7"),
                              QStringLiteral("gasto:3"), QStringLiteral("gasto:6"), QStringLiteral("gasto:4"),
                              QStringLiteral("gasto:1"), QStringLiteral("gasto:2")};
    // Services 12 and 30 give S-A the order 12, ahead of S-B's 7; groups
    // without a service follow by title ignoring case (S-10 before S-2);
    // "Sin expediente" is last.
    const QStringList esperado{QStringLiteral("exp:S-A"), QStringLiteral("exp:S-B"), QStringLiteral("exp:S-10"),
                               QStringLiteral("exp:S-2"), QStringLiteral("exp:s-3"), QStringLiteral("exp:S-4"),
                               QStringLiteral("__exp_sin__")};
    const QList<ag::Grupo> g = ag::construirGruposExpediente(m, c.filas(nombres));
    QCOMPARE(claves(g), esperado);
    // s-3 between S-2 and S-4 shows the case rule: by plain character codes the lower-case s would
    // come after every S. The reversed input must give the same result.
    QCOMPARE(claves(ag::construirGruposExpediente(m, c.filas(invertido(nombres)))), esperado);
    // Of the ids 30 and 12 in this group the lower one counts, whatever the order of the rows.
    QCOMPARE(ag::ordenCreacionServicio(m, g[0].filas), qint64(12));
    QCOMPARE(ag::tituloExpediente(g.last().clave), QStringLiteral("Sin expediente"));
    // A key made from the dash placeholder gets the same title as the group without a code, so the
    // dash itself is not shown as a title.
    QCOMPARE(ag::tituloExpediente(QStringLiteral("exp:—")), QStringLiteral("Sin expediente"));
    QCOMPARE(ag::tituloExpediente(g[2].clave), QStringLiteral("S-10"));

    // An expediente split by payment: newest payment first, then the rest.
    const ag::ParticionExpediente p = ag::particionExpedientePorPago(
        m, c.filas({QStringLiteral("gasto:8"), QStringLiteral("linea:121"), QStringLiteral("linea:101")}));
    // Payment 10 is dated 2026-02-28 and payment 12 a day earlier, so 10 leads even though its row
    // was given last. Expense 8 has no payment and is counted in sinPago.
    QCOMPARE(claves(p.porPago), (QStringList{QStringLiteral("pago:10"), QStringLiteral("pago:12")}));
    QCOMPARE(p.sinPago.size(), 1);
    // The expansion key joins the keys of parent and sub-group with "::", so the same payment
    // under two expedientes opens and closes separately.
    QCOMPARE(ag::claveExpansionSubgrupo(g[0].clave, p.porPago[0].clave), QStringLiteral("exp:S-A::pago:10"));
    QCOMPARE(ag::tituloSubgrupoPago(p.porPago[0].clave), QStringLiteral("Pago-10"));
    // Zero is not taken as a payment number, so the key comes back unchanged instead of becoming
    // "Pago-0".
    QCOMPARE(ag::tituloSubgrupoPago(QStringLiteral("pago:0")), QStringLiteral("pago:0"));

    // One tap flips one key; the sub-group's key is its own.
    QSet<QString> expandidos{QStringLiteral("exp:gone")};
    // Three flips: exp:S-A goes in, the sub-group goes in, exp:S-A goes out. Closing the parent
    // leaves the sub-group's key in the set, and exp:gone, which matches no group here, is not
    // swept away.
    ag::alternarExpansion(expandidos, g[0].clave);
    ag::alternarExpansion(expandidos, QStringLiteral("exp:S-A::pago:10"));
    ag::alternarExpansion(expandidos, g[0].clave);
    QCOMPARE(expandidos, (QSet<QString>{QStringLiteral("exp:gone"), QStringLiteral("exp:S-A::pago:10")}));
}

void TstComprobantesAgrupacion::cabeceras_data()
{
    // porExpediente chooses the kind of header: true gives the code as title and a line count in
    // the sub-line, false gives the payment's title with its method or type. Expected dates go
    // through formatAppDate, so a change of the display format does not break these rows.
    QTest::addColumn<QString>("clave");
    QTest::addColumn<QStringList>("filas");
    QTest::addColumn<bool>("porExpediente");
    QTest::addColumn<QString>("titulo");
    QTest::addColumn<QString>("sublinea");
    QTest::addColumn<QString>("tooltip");
    const QString d5 = formatAppDate(QDate(2024, 3, 5));
    // An expense is dated by its reference payment (payment 11 for expense 3).
    QTest::newRow("expediente of one row")
        << QStringLiteral("exp:S-B") << QStringList{QStringLiteral("gasto:3")} << true << QStringLiteral("S-B")
        << formatAppDate(QDate(2026, 2, 28)) + QStringLiteral(" · 1 líneas · Recurrente")
        << QStringLiteral("Expandir líneas del expediente");
    // A blank payment method leaves the rows' types; without a voucher of
    // its own the payment offers expense 8's.
    QTest::newRow("mixed types, blank method")
        << QStringLiteral("pago:10") << QStringList{QStringLiteral("gasto:8"), QStringLiteral("gasto:9")} << false
        << QStringLiteral("Pago-10 · Combustible") << QStringLiteral("Varias fechas · Mixto")
        << QStringLiteral("Abrir voucher (PDF) del pago");
    // Here the method "Yape" takes the place of the row's type, and the voucher offered is the
    // payment's own file.
    QTest::newRow("the payment's method")
        << QStringLiteral("pago:12") << QStringList{QStringLiteral("linea:121")} << false << QStringLiteral("Pago-12")
        << formatAppDate(QDate(2026, 2, 27)) + QStringLiteral(" · Yape") << QStringLiteral("Abrir voucher (PDF) del pago");
    // Payment 13 names no method: it is read as "transferencia".
    QTest::newRow("one day, no voucher")
        << QStringLiteral("pago:13") << QStringList{QStringLiteral("gasto:5"), QStringLiteral("gasto:5")} << false
        << QStringLiteral("Pago-13") << formatAppDate(QDate(2026, 1, 10)) + QStringLiteral(" · transferencia")
        << QStringLiteral("Expandir comprobantes del pago");
    // With payment 99 unknown to the model, the title comes from the key and the rest from the
    // rows. Expense 3 is dated 2026-02-28 by its payment and voucher 53 is dated 2024-03-05, hence
    // several dates; their types differ too, hence "Mixto".
    QTest::newRow("a payment not loaded")
        << QStringLiteral("pago:99") << QStringList{QStringLiteral("gasto:3"), QStringLiteral("comp:53")} << false
        << QStringLiteral("Pago-99") << QStringLiteral("Varias fechas · Mixto")
        << QStringLiteral("Expandir comprobantes del pago");
    // Voucher 54 has an empty date, shown as a dash, and its type "03" is printed as it is stored.
    QTest::newRow("undated vouchers") << QStringLiteral("pago:99") << QStringList{QStringLiteral("comp:54")} << false
                                      << QStringLiteral("Pago-99") << QStringLiteral("— · 03")
                                      << QStringLiteral("Expandir comprobantes del pago");
    // The counterpart of the row above: a date but no type, so the dash moves to the second half.
    QTest::newRow("one day's voucher") << QStringLiteral("pago:99") << QStringList{QStringLiteral("comp:53")} << false
                                       << QStringLiteral("Pago-99") << d5 + QStringLiteral(" · —")
                                       << QStringLiteral("Expandir comprobantes del pago");
}

void TstComprobantesAgrupacion::cabeceras()
{
    QFETCH(QString, clave);
    QFETCH(QStringList, filas);
    QFETCH(bool, porExpediente);
    QFETCH(QString, titulo);
    QFETCH(QString, sublinea);
    QFETCH(QString, tooltip);
    // Voucher 53's date carries spaces and a time of day, and still has to be read as the plain
    // day 2024-03-05.
    Cargado c({R"({"id_comprobante":53,"fecha_emision":" 2024-03-05T08:00:00 "})",
               R"({"id_comprobante":54,"tipo":"03","fecha_emision":""})"});
    const QList<ComprobantesListadoItem> rows = c.filas(filas);
    const ag::CabeceraGrupo h = ag::cabecera(*c.f.model, clave, rows, porExpediente, {});
    QCOMPARE(h.titulo, titulo);
    QCOMPARE(h.sublinea, sublinea);
    QCOMPARE(h.tooltipAvatar, tooltip);
    // The count is of rows, not of distinct expenses: gasto:5 given twice counts as 2.
    QCOMPARE(h.conteo, int(rows.size()));
    QVERIFY(!h.expandida);
    // Expanded under its own key, or under the key it is given.
    QVERIFY(ag::cabecera(*c.f.model, clave, rows, porExpediente, {clave}).expandida);
    // A sub-group header is given its composite expansion key and a title. Only the composite key
    // is in the set, so expandida proves that this key is looked up and not clave; the given title
    // is trimmed and wins over the computed one.
    const ag::CabeceraGrupo sub = ag::cabecera(*c.f.model, clave, rows, false, {QStringLiteral("exp:S-B::") + clave},
                                               QStringLiteral("exp:S-B::") + clave, QStringLiteral(" Pago-7 "));
    QVERIFY(sub.expandida);
    QCOMPARE(sub.titulo, QStringLiteral("Pago-7"));
}

void TstComprobantesAgrupacion::cabeceraNoSumaMonedas()
{
    // Payment 10's two vouchers: 100 soles and 40 dollars, the second
    // with its total as text.
    Cargado c({
        R"({"id_comprobante":1,"id_aplicacion":101,"id_pago":10,"id_gasto":1,"estado":"confirmado","total":100,"moneda":"PEN"})",
        R"({"id_comprobante":2,"id_aplicacion":102,"id_pago":10,"id_gasto":2,"estado":"confirmado","total":"40,50","moneda":" usd "})",
    });
    const ComprobantesListadoModel &m = *c.f.model;
    // The dollar voucher is given first while the expected text starts with soles, so the order of
    // the amounts does not follow the rows.
    const QList<ComprobantesListadoItem> dos = c.filas({QStringLiteral("comp:2"), QStringLiteral("comp:1")});
    // Amounts of different currencies are joined with a dot and never added up. fromUnits(405000)
    // stands for 40.50, as a unit is a ten-thousandth; the source text "40,50" uses a decimal
    // comma, and " usd " is trimmed and put in capitals.
    const QString esperado = formatAppCurrency(Decimal::fromInteger(100), QStringLiteral("PEN")) + QStringLiteral(" · ")
                             + formatAppCurrency(Decimal::fromUnits(405000), QStringLiteral("USD"));
    QCOMPARE(ag::textoMontoCabecera(m, dos), esperado);
    QCOMPARE(ag::cabecera(m, QStringLiteral("pago:10"), dos, false, {}).monto, esperado);
    // A mixed group still has to name one currency, which here is PEN; the group with only voucher
    // 2 gives USD.
    QCOMPARE(ag::monedaGrupo(m, dos), QStringLiteral("PEN"));
    const QList<ComprobantesListadoItem> dolares = c.filas({QStringLiteral("comp:2")});
    QCOMPARE(ag::monedaGrupo(m, dolares), QStringLiteral("USD"));
    QCOMPARE(ag::textoMontoCabecera(m, dolares), formatAppCurrency(Decimal::fromUnits(405000), QStringLiteral("USD")));
    // Two rows standing for one voucher count its expense once.
    const QList<ComprobantesListadoItem> repetido = c.filas({QStringLiteral("comp:1"), QStringLiteral("comp:1")});
    // Two rows, one expense line: the amount below stays at 100 and does not become 200.
    QCOMPARE(ag::lineasGasto(m, repetido).size(), 1);
    QCOMPARE(ag::textoMontoCabecera(m, repetido), formatAppCurrency(Decimal::fromInteger(100), QStringLiteral("PEN")));
    // Nothing justified yet: zero in the group's currency.
    const QList<ComprobantesListadoItem> sinComprobante = c.filas({QStringLiteral("linea:111")});
    QVERIFY(ag::lineasGasto(m, sinComprobante).isEmpty());
    QCOMPARE(ag::textoMontoCabecera(m, sinComprobante), formatAppCurrency(Decimal(), QStringLiteral("PEN")));
}

void TstComprobantesAgrupacion::montoGastoEnComprobante_data()
{
    QTest::addColumn<QByteArray>("comprobante");
    QTest::addColumn<qint64>("gasto");
    QTest::addColumn<QString>("monto");
    // Nothing tells expense 1's share of a voucher of two expenses.
    QTest::newRow("two expenses, no share") << QByteArray(R"({"id_comprobante":5,"ids_gasto":[61,62],"total":90})")
                                            << qint64(61) << QStringLiteral("0.00");
    // With a single expense the whole total belongs to it, so no snapshot is needed to split the
    // 90.
    QTest::newRow("one expense: its declared total")
        << QByteArray(R"({"id_comprobante":5,"id_gasto":61,"total":90})") << qint64(61) << QStringLiteral("90.00");
    QTest::newRow("total as text") << QByteArray(R"({"id_comprobante":5,"id_gasto":61,"total":" 150,50 "})")
                                   << qint64(61) << QStringLiteral("150.50");
    // Text that is no number counts as zero and raises no error.
    QTest::newRow("total as text that does not read")
        << QByteArray(R"({"id_comprobante":5,"id_gasto":61,"total":"ciento"})") << qint64(61) << QStringLiteral("0.00");
    // The snapshot is a JSON array stored as text inside the voucher, hence the escaped quotes.
    // Expense 62 is listed first with 30, so the expected 60 shows that the line is found by its
    // id, and that it goes before the total of 90.
    QTest::newRow("the snapshot line of the expense")
        << QByteArray(R"({"id_comprobante":5,"ids_gasto":[61,62],"total":90,"gastos_rendicion_snapshot":"[{\"id_gasto\":62,\"total\":30},{\"id_gasto\":61,\"total\":60}]"})")
        << qint64(61) << QStringLiteral("60.00");
}

void TstComprobantesAgrupacion::montoGastoEnComprobante()
{
    QFETCH(QByteArray, comprobante);
    QFETCH(qint64, gasto);
    QFETCH(QString, monto);
    Cargado c;
    // The voucher is handed over directly as an object and is not loaded into the model. Two fixed
    // decimals make 90 read as 90.00.
    QCOMPARE(ag::montoGastoEnComprobante(*c.f.model, objeto(comprobante), gasto).toString(2), monto);
}

void TstComprobantesAgrupacion::voucherDelPago_data()
{
    QTest::addColumn<QString>("clave");
    QTest::addColumn<QStringList>("filas");
    QTest::addColumn<QString>("idArchivo");
    QTest::addColumn<QString>("nombreGuardado");
    QTest::newRow("the payment's own, name in capitals kept")
        << QStringLiteral("pago:12") << QStringList{QStringLiteral("linea:121")} << QStringLiteral("77")
        << QStringLiteral("VOUCHER.PDF");
    // Expense 8 supplies the padded id " f-8 " and the name "peaje": the id is trimmed and the
    // missing .pdf is added.
    QTest::newRow("a lone expense's") << QStringLiteral("__sin_pago_suelto__:g8") << QStringList{QStringLiteral("gasto:8")}
                                      << QStringLiteral("f-8") << QStringLiteral("peaje.pdf");
    // An empty idArchivo tells the test to expect no voucher at all, as neither payment 10 nor
    // expense 1 names a file.
    QTest::newRow("none") << QStringLiteral("pago:10") << QStringList{QStringLiteral("linea:101")} << QString()
                          << QString();
}

void TstComprobantesAgrupacion::voucherDelPago()
{
    QFETCH(QString, clave);
    QFETCH(QStringList, filas);
    QFETCH(QString, idArchivo);
    QFETCH(QString, nombreGuardado);
    Cargado c;
    const ag::CabeceraGrupo h = ag::cabecera(*c.f.model, clave, c.filas(filas), false, {});
    QCOMPARE(h.voucher.has_value(), !idArchivo.isEmpty());
    // An expediente header never offers the payment's voucher.
    QVERIFY(!ag::cabecera(*c.f.model, clave, c.filas(filas), true, {}).voucher);
    // The row without a voucher ends here; dereferencing the empty optional below would be
    // undefined.
    if (!h.voucher)
        return;
    QCOMPARE(h.voucher->idArchivo, idArchivo);
    bool cargado = false;
    // The loader passed in is what cargarBytes has to use, and the flag proves that it was called.
    // The inner coroutine captures nothing, so its task does not depend on a closure that is gone
    // once the statement ends.
    const comprobantes_textos::DocumentoFila d = ag::documentoVoucherPago(*h.voucher, [&cargado] {
        cargado = true;
        return []() -> QCoro::Task<std::optional<QByteArray>> { co_return QByteArray("%PDF"); }();
    });
    // The prefix keeps the document id apart from the bare file id, for instance pago_voucher_77.
    QCOMPARE(d.id, QStringLiteral("pago_voucher_") + idArchivo);
    QCOMPARE(d.titulo, QStringLiteral("Voucher de tesorería"));
    QCOMPARE(d.nombreArchivo, nombreGuardado);
    QCOMPARE(d.dialogGuardarTitulo, QStringLiteral("Guardar voucher"));
    QCOMPARE(runTask(d.cargarBytes()), std::optional(QByteArray("%PDF")));
    QVERIFY(cargado);
}

void TstComprobantesAgrupacion::gruposUnaVezPorListado()
{
    // A missing name and a blank one both fall back to voucher.pdf, and " voucher " reaches the
    // same text by trimming and adding the extension.
    QCOMPARE(ag::nombreArchivoVoucher(std::nullopt), QStringLiteral("voucher.pdf"));
    QCOMPARE(ag::nombreArchivoVoucher(QStringLiteral("  ")), QStringLiteral("voucher.pdf"));
    QCOMPARE(ag::nombreArchivoVoucher(QStringLiteral(" voucher ")), QStringLiteral("voucher.pdf"));
    // A name from the service never becomes a path where it is saved.
    QCOMPARE(safeFileBaseName(ag::nombreArchivoVoucher(QStringLiteral("../x"))), QStringLiteral("x.pdf"));
    QCOMPARE(safeFileBaseName(ag::nombreArchivoVoucher(QStringLiteral("C:\\x"))), QStringLiteral("x.pdf"));

    Cargado c;
    ComprobantesListadoModel &m = *c.f.model;
    ComprobantesAgrupacion agrupacion(m);
    const QList<ComprobantesListadoItem> filas = m.listadoComprobantes();
    // The checks further down drop the first row with mid(1), which only makes a different,
    // non-empty listing if there are enough rows.
    QVERIFY(filas.size() >= 4);
    const QStringList grupos = claves(agrupacion.gruposPago(filas));
    // The free function builds afresh and does not touch the counter, so it serves as the
    // reference for the kept result.
    QCOMPARE(grupos, claves(ag::construirGruposPago(m, filas)));
    agrupacion.gruposPago(m.listadoComprobantes());
    // Copying through iterators gives a list with storage of its own; the count staying at 1 shows
    // that rows are compared by content.
    agrupacion.gruposPago(QList<ComprobantesListadoItem>(filas.cbegin(), filas.cend()));
    QCOMPARE(agrupacion.construcciones(), 1);
    // Each kind of result is kept on its own: the expediente groups bring the count to 2, the
    // partition to 3, and the repeated expediente call adds nothing.
    agrupacion.gruposExpediente(filas);
    agrupacion.particionPago(filas);
    agrupacion.gruposExpediente(filas);
    QCOMPARE(agrupacion.construcciones(), 3);

    // Other rows, another tab or a reload cut again.
    agrupacion.gruposPago(filas.mid(1));
    QCOMPARE(agrupacion.construcciones(), 4);
    // Rows stay the same and only the tab changes, which must be enough for a new build.
    m.estadoKpi = 2;
    agrupacion.gruposPago(filas.mid(1));
    QCOMPARE(agrupacion.construcciones(), 5);
    // The reload brings identical answers, so equal rows alone must not be taken as proof that the
    // kept groups still hold. The result is compared with a fresh build before the count is
    // checked.
    c.f.cargar(base());
    QCOMPARE(claves(agrupacion.gruposPago(filas.mid(1))), claves(ag::construirGruposPago(m, filas.mid(1))));
    QCOMPARE(agrupacion.construcciones(), 6);
}

KORVAN_TEST_MAIN(TstComprobantesAgrupacion)

} // namespace tst_comprobantes_agrupacion

#include "tst_comprobantes_agrupacion.moc"
