/*
 * Runs one fixed JSON report of three expenses through the two layers of the occasional expenses
 * report: the rules for search, facets, donuts and flat export, and the view rules for columns,
 * cell texts and cards. The expenses differ in what hangs from them: payments and a voucher,
 * nothing, or a payment only, so a filter or a row count that mixes them up shows at once. Search
 * and facets work on pointers into the parsed list, which therefore has to outlive them. The donut
 * checks take bare counts and do not need the report.
 */
#include "features/modules/reportes/domain/reportes_eventuales_reporte.h"
#include "features/modules/reportes/domain/reportes_eventuales_vista.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>
#include "test_main.h"
#include "test_metatypes.h"

namespace tst_reportes_eventuales_reporte {

namespace rer = reportes_eventuales_reporte;
namespace rev = reportes_eventuales_vista;

namespace {

// E1: two payments and one voucher of three lines; E2: no payments nor
// vouchers; E3: a payment only, another unit, "administrativo".
const char *kReporte = R"J({"kpis": {}, "eventuales": [
  {"id_gasto": 1, "monto": 300, "estado": "pagado", "economico_ambito": " OPERATIVO ", "economico_grupo": "Combustible",
   "economico_generica": "Diesel", "economico_label": "Diesel B5", "ejecutora_nombre": "Planta Norte",
   "fecha_gasto": "2026-05-02",
   "pagos": [{"id_aplicacion": 1, "id_pago": 7, "fecha_pago": "2026-05-03", "monto_aplicado": 200, "medio_pago": "plin",
              "cuenta": "BCP · Cta. Corriente (PEN) · 123456789012", "estado": "confirmado", "requiere_comprobante": true},
             {"id_aplicacion": 2, "id_pago": 8, "monto_aplicado": 100}],
   "comprobantes": [{"id_comprobante": 5, "id_pago": 7, "serie_numero": "F001-5", "fecha_emision": "2026-05-03T08:00:00",
                     "total": 300, "estado": "registrado",
                     "items": [{"id_item": 1, "descripcion": "Diesel", "cantidad": 2.5},
                               {"id_item": 2, "descripcion": "Aceite", "cantidad": 3},
                               {"id_item": 3, "descripcion": "Regalo", "cantidad": 0}]}]},
  {"id_gasto": 2, "monto": 50, "economico_ambito": "operativo", "economico_grupo": "", "ejecutora_nombre": "Planta Norte"},
  {"id_gasto": 123, "monto": 10, "economico_ambito": "administrativo", "economico_especifica": "Útiles",
   "ejecutora_nombre": "Sede", "pagos": [{"id_aplicacion": 3, "id_pago": 9, "monto_aplicado": 10}]}
]})J";

// Parses the report again on each call and returns the list by value. A caller that takes pointers
// into it must first keep it in a local variable, as the slots below do.
QList<GastoTrazabilidad> gastos()
{
    return TrazabilidadEventualesResponse::fromJson(QJsonDocument::fromJson(kReporte).object()).eventuales;
}

// Turns the pointer list into ids in the same order, so the comparisons also check that filtering
// keeps the order of the report.
QList<qint64> ids(const rer::Gastos &gs)
{
    QList<qint64> out;
    for (const GastoTrazabilidad *g : gs)
        out.append(g->idGasto);
    return out;
}

QStringList menu(const ReportesKpiDonutView &v)
{
    QStringList m;
    for (const facets::MenuEntry &e : v.card.menu)
        m << e.label;
    return m;
}

} // namespace

// There are no members and no setup slot, so a slot can be run alone or moved.
class TstReportesEventualesReporte : public QObject
{
    Q_OBJECT

private slots:
    void busquedaYFacetas()
    {
        // Must stay alive until the end of the slot, since the filtered lists point to expenses
        // and do not own them.
        const QList<GastoTrazabilidad> gs = gastos();
        rer::IndiceGastos indice(rer::reglasBusqueda());
        indice.setItems(gs);
        // The query is trimmed and matched without regard to case inside the label "Diesel B5".
        QCOMPARE(ids(rer::gastosTrasBusqueda(indice, "  b5 ")), QList<qint64>{1});
        QCOMPARE(ids(rer::gastosTrasBusqueda(indice, "administrativo")), QList<qint64>{123});
        QCOMPARE(ids(rer::gastosTrasBusqueda(indice, "útiles")), QList<qint64>{123});
        // A lone bracket is an ordinary query that finds nothing; it must not fail as a broken
        // pattern.
        QCOMPARE(ids(rer::gastosTrasBusqueda(indice, "[")), QList<qint64>{});
        // An empty query keeps the whole list, which is the starting point for the facets.
        const rer::Gastos todos = rer::gastosTrasBusqueda(indice, QString());
        rer::FiltrosKpi f;
        // The unit keeps expenses 1 and 2, and kSin keeps those without a group, 2 and 123.
        // Together they leave only 2. An empty group and a missing one count alike.
        f.ejecutora = QStringLiteral("v:planta norte");
        f.grupo = ReportesKpiCategoria::kSin;
        const rer::Facetas facetas(todos, f);
        QCOMPARE(ids(facetas.filtrados()), QList<qint64>{2});
        // Each donut leaves out only its own filter.
        QCOMPARE(ids(facetas.parcial(rer::Categoria::grupo)), (QList<qint64>{1, 2}));
        QCOMPARE(ids(facetas.parcial(rer::Categoria::ejecutora)), (QList<qint64>{2, 123}));
        // The specific concept falls back to the label.
        rer::FiltrosKpi e;
        // Expense 1 has no "economico_especifica", only the label "Diesel B5", and is still found.
        e.especifica = QStringLiteral("v:diesel b5");
        QCOMPARE(ids(rer::Facetas(todos, e).filtrados()), QList<qint64>{1});
    }

    // The type keeps an expense when it has at least one record of that kind: payments exist on 1
    // and 123, a voucher only on 1. Type "gasto_eventual" keeps the same three as no filter. The
    // values are spelled out as std::optional because a row value must have exactly the type of
    // its column.
    void tipoFiltraLaVista_data()
    {
        QTest::addColumn<std::optional<QString>>("tipo");
        QTest::addColumn<QList<qint64>>("esperados");
        QTest::newRow("sin filtro") << std::optional<QString>() << QList<qint64>{1, 2, 123};
        QTest::newRow("gasto") << std::optional<QString>("gasto_eventual") << QList<qint64>{1, 2, 123};
        QTest::newRow("pago") << std::optional<QString>("pago") << QList<qint64>{1, 123};
        QTest::newRow("cpe") << std::optional<QString>("cpe_compra") << QList<qint64>{1};
    }
    void tipoFiltraLaVista()
    {
        QFETCH(std::optional<QString>, tipo);
        QFETCH(QList<qint64>, esperados);
        const QList<GastoTrazabilidad> gs = gastos();
        QList<qint64> out;
        // The pointers refer to the local list above, so it cannot be replaced by a temporary.
        for (const GastoTrazabilidad &g : rer::gastosParaVista(facets::pointersOf(gs), tipo))
            out << g.idGasto;
        QCOMPARE(out, esperados);
    }

    void donuts()
    {
        // Two expenses, two payments, one voucher: 5 events, "Gasto" wins its tie with "Pago".
        const ReportesKpiDonutView t = rer::tipoDonut({2, 2, 1}, std::nullopt, 0xFF000001, 0x24000000, {});
        // With nothing chosen the centre shows the largest type: 2 of 5 is 40 %. The counts are
        // given in the order expenses, payments, vouchers.
        QCOMPARE(t.centerLabel, QStringLiteral("Gasto"));
        QCOMPARE(t.centerPct, 40);
        QCOMPARE(menu(t), (QStringList{"Todos", "Gasto", "Pago", "CPE compra"}));
        // Only expenses: "Todos" at 100 % with one slice.
        const ReportesKpiDonutView solo = rer::tipoDonut({3, 0, 0}, std::nullopt, 0xFF000001, 0x24000000, {});
        QCOMPARE(solo.centerLabel, QStringLiteral("Todos"));
        QCOMPARE(solo.centerPct, 100);
        // Types with a count of zero get neither a slice nor a menu entry.
        QCOMPARE(solo.slices->size(), 1);
        QCOMPARE(menu(solo), (QStringList{"Todos", "Gasto"}));
        const ReportesKpiDonutView pago =
            rer::tipoDonut({2, 2, 1}, QStringLiteral("pago"), 0xFF000001, 0x24000000,
                           [](const QString &) { return QStringLiteral("Pago"); });
        // Choosing a type moves the centre to it, but the share is still taken from the 5 events.
        // The second slice then has the faint colour passed in as an argument.
        QCOMPARE(pago.centerPct, 40);
        QCOMPARE(pago.slices->at(1).color, facets::Argb(0x24000000));
        // With no events there is nothing to name, so the centre shows a dash.
        QCOMPARE(rer::tipoDonut({}, std::nullopt, 1, 2, {}).centerLabel, QStringLiteral("—"));

        // On a tie "Operativo" wins, in the same way as "Gasto" does above.
        const ReportesKpiDonutView empate = rer::ambitoDonut(3, 3, std::nullopt, 0x24000000);
        QCOMPARE(empate.centerLabel, QStringLiteral("Operativo"));
        QCOMPARE(empate.centerPct, 50);
        const ReportesKpiDonutView adm = rer::ambitoDonut(1, 2, QStringLiteral("administrativo"), 0x24000000);
        QCOMPARE(adm.centerLabel, QStringLiteral("Administrativo"));
        // 2 of 3 is 66.67 %, rounded to 67.
        QCOMPARE(adm.centerPct, 67);
        QCOMPARE(menu(rer::ambitoDonut(0, 2, std::nullopt, 0)), (QStringList{"Todos", "Administrativo"}));
        QCOMPARE(rer::ambitoDonut(0, 0, std::nullopt, 0).centerLabel, QStringLiteral("—"));
    }

    // Every cell of the 29-cell rows.
    void rowsExportPlano()
    {
        // Expense 1 takes three rows, as many as its voucher has lines; its two payments do not
        // add a fourth. The others take one row each, so 3 + 1 + 1 = 5.
        const QList<QStringList> filas = rer::rowsExportPlano(gastos());
        QCOMPARE(rer::headersExportPlano().size(), 29);
        QCOMPARE(rer::headersExportPlano().first(), QStringLiteral("Ámbito"));
        QCOMPARE(rer::headersExportPlano().at(4), QStringLiteral("Ejecutora"));
        QCOMPARE(rer::headersExportPlano().last(), QStringLiteral("Estado CPE"));
        QCOMPARE(filas.size(), 5);
        for (const QStringList &f : filas)
            QCOMPARE(f.size(), 29);
        // The first 14 cells, 8 for the expense and 6 for the payment. The scope is trimmed and
        // its case corrected, and "plin" gets its display name.
        const QStringList gasto{"Operativo", "Combustible", "Diesel", "Diesel B5", "Planta Norte", "2026-05-02",
                                "300.00", "pagado", "2026-05-03", "200.00", "Plin",
                                "BCP · Cta. Corriente (PEN) · 123456789012", "confirmado", "Sí"};
        // The 8 voucher cells. Missing texts stay empty while missing amounts read 0.00, and the
        // time is cut from the issue date. The 7 cells for the item and the voucher's state
        // complete the 29.
        const QStringList cpe{"F001-5", "", "2026-05-03", "", "", "0.00", "0.00", "300.00"};
        QCOMPARE(filas[0], gasto + cpe + QStringList({"Diesel", "2.50", "0.00", "0.00", "0.00", "0.00", "registrado"}));
        // Cell 23 is the quantity, after 14 + 8 cells and the description. A whole number has no
        // decimals, so 3 reads "3" where 2.5 reads "2.50", and zero is left blank.
        QCOMPARE(filas[1][23], QStringLiteral("3"));
        QCOMPARE(filas[2][23], QString());
        QStringList sinNada{"Operativo", "", "", "", "Planta Norte", "", "50.00", ""};
        // 8 expense cells and 21 blanks make 29: an expense with no payment or voucher still fills
        // a full row.
        for (int i = 0; i < 21; ++i)
            sinNada << QString();
        QCOMPARE(filas[3], sinNada);
        QCOMPARE(filas[4][0], QStringLiteral("Administrativo"));
        // The specific concept is used when there is one; in the first row the same cell falls
        // back to the label.
        QCOMPARE(filas[4][3], QStringLiteral("Útiles"));
        // A payment without the flag reads "No", whereas an expense with no payment leaves the
        // cell empty.
        QCOMPARE(filas[4][13], QStringLiteral("No"));
    }

    void vista()
    {
        const QList<GastoTrazabilidad> gs = gastos();
        EventualesJerarquiaEntrada e;
        // The width with payments and vouchers switched off. The payment column adds 120, which
        // gives the 1304 below.
        QCOMPARE(rev::anchoTabla(e), 1184);
        e.verPagos = true;
        // Only the forced "Medio" payment column.
        QCOMPARE(rev::anchoTabla(e), 1304);
        QCOMPARE(rev::columnasGastoPago(e).last(), QStringLiteral("pagos.medio"));
        // With no payments the date cell says so in words, while the other payment cell checked
        // here shows a dash.
        QCOMPARE(rev::textoCelda(gs[1], e, "pagos.fecha"), QStringLiteral("Sin pago"));
        QCOMPARE(rev::textoCelda(gs[1], e, "pagos.medio"), QStringLiteral("—"));
        QCOMPARE(rev::textoCelda(gs[0], e, "pagos.medio"), QStringLiteral("Plin"));
        // Of "bank · account type · number" the table shows only the middle part.
        QCOMPARE(rev::textoCelda(gs[0], e, "pagos.cuenta"), QStringLiteral("Cta. Corriente (PEN)"));
        QCOMPARE(rev::textoCelda(gs[0], e, "gasto_eventual.ambito"), QStringLiteral("Operativo"));
        e.verComprobantes = true;
        QVERIFY(rev::desplegableTabla(gs[0], e));
        // Counts the one voucher, not its three lines or the two payments.
        QCOMPARE(rev::conteoHijosGasto(gs[0], e), 1);
        // The type "pago" turns the voucher view off; "gasto_eventual" also the payment columns.
        e.tipo = QStringLiteral("pago");
        // The type overrides verComprobantes, which is still true here.
        QVERIFY(!rev::verCpeVista(e));
        e.tipo = QStringLiteral("gasto_eventual");
        // verPagos is still true as well, yet only the 8 expense columns remain.
        QCOMPARE(rev::columnasGastoPago(e).size(), 8);
        // The id is padded with zeros to 8 digits.
        QCOMPARE(rev::tituloTarjeta(123), QStringLiteral("EVE-00000123"));
        QCOMPARE(rev::columnasCpe().size(), 15);
        // A selection with "pagos" but without "pagos.medio": no "Medio" field on the payment card.
        QSet<QString> tokens{"pagos", "pagos.fecha", "pagos.monto"};
        const auto campos = rev::camposCardPago(gs[0].pagos[0], tokens);
        // "pagos.monto" is selected too but adds no field to the list, so the date is the only
        // one.
        QCOMPARE(campos.size(), 1);
        QCOMPARE(campos[0].etiqueta, QStringLiteral("Fecha"));
    }
};

KORVAN_TEST_MAIN(TstReportesEventualesReporte)

} // namespace tst_reportes_eventuales_reporte

#include "tst_reportes_eventuales_reporte.moc"
