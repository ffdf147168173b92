/*
 * Pins down how the services report is searched, filtered, charted and flattened for export, using
 * one fixed JSON report of three services. `reporte()` parses that text anew for each test, so the
 * slots share no changeable state. Search and KPI filters hand back lists of pointers into the
 * parsed response, which therefore has to stay alive while they are read; the view step turns them
 * into service values. Event rows feed the type donut, and the export expands services into rows
 * of text cells. Expected lists are compared in order, not just by content.
 */
#include "features/modules/reportes/domain/reportes_servicios_reporte.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>
#include "test_main.h"
#include "test_metatypes.h"

// The two filter structs travel through test-table columns as meta-types. The macro specialises a
// Qt template, so it has to stand outside the test's namespace.
Q_DECLARE_METATYPE(reportes_servicios_reporte::FiltrosKpi)
Q_DECLARE_METATYPE(reportes_servicios_reporte::Omitir)

namespace tst_reportes_servicios_reporte {

namespace rsr = reportes_servicios_reporte;

namespace {

// S1: two expenses (one grouped "Combustible", one without group) with
// events of both; S2: no expenses and no events; S3: client with accents.
const char *kReporte = R"J({"kpis": {"servicios": 9}, "servicios": [
  {"id_servicio": 1, "codigo": "EXP-ABC-1", "cliente_nombre": "Minera Sur", "ejecutora_nombre": "Planta Norte",
   "fecha_servicio": " 2026-03-01 ",
   "gastos_recurrentes": [
     {"id_gasto": 11, "monto": 120.5, "tipo_gasto": "recurrente", "economico_grupo": "Combustible",
      "economico_generica": "Diesel", "economico_label": "Diesel B5", "fecha_gasto": "2026-03-05", "estado": "pagado",
      "pagos": [{"id_aplicacion": 1, "id_pago": 7, "fecha_pago": "2026-03-06", "monto_aplicado": 120.5, "medio_pago": " yape ",
                 "cuenta": "BCP", "estado": "confirmado", "requiere_comprobante": true},
                {"id_aplicacion": 2, "id_pago": 8, "fecha_pago": "2026-03-09", "monto_aplicado": 10, "medio_pago": "efectivo"}],
      "comprobantes": [
        {"id_comprobante": 31, "serie_numero": " F001-31 ", "tipo": "Factura", "fecha_emision": "2026-03-05T10:00:00",
         "tercero_nombre": "Grifo Sur", "tercero_doc": "20123456789", "subtotal": 100, "igv": 18, "total": 118,
         "estado": "registrado",
         "items": [{"id_item": 1, "descripcion": "Diesel", "cantidad": 2.5, "precio_unitario": 40, "subtotal": 100, "igv": 18, "total": 118},
                   {"id_item": 2, "descripcion": "Filtro", "cantidad": 3, "total": 0},
                   {"id_item": 3, "descripcion": "Regalo", "cantidad": 0}]},
        {"id_comprobante": 32, "tipo": "Boleta", "total": 8}]},
     {"id_gasto": 12, "monto": 40, "estado": "pendiente", "economico_especifica": "Peajes"}],
   "recorrido": [{"tipo": "servicio"}, {"tipo": "gasto_recurrente", "id_gasto": 11},
                 {"tipo": "pago", "id_gasto": 11}, {"tipo": "gasto_recurrente", "id_gasto": 12},
                 {"tipo": "cobro"}, {"tipo": "remitente"}]},
  {"id_servicio": 2, "cliente_nombre": "  ", "fecha_servicio": "2026-03-02"},
  {"id_servicio": 3, "codigo": "EXP-3", "cliente_nombre": "Agrícola Ñandú", "ejecutora_nombre": "Planta Norte",
   "gastos_recurrentes": [{"id_gasto": 13, "monto": 1, "economico_grupo": "combustible "}],
   "recorrido": [{"tipo": "cobro"}, {"tipo": "cobro"}]}
]})J";

TrazabilidadServiciosResponse reporte()
{
    // Malformed JSON would give an empty object here rather than an error, and show up as missing
    // services in the tests.
    return TrazabilidadServiciosResponse::fromJson(QJsonDocument::fromJson(kReporte).object());
}

// Reduces the pointers to ids, so that a failed comparison prints short numbers; the order of the
// services is kept.
QList<qint64> ids(const rsr::Servicios &ss)
{
    QList<qint64> out;
    for (const ServicioTrazabilidad *s : ss)
        out.append(s->idServicio);
    return out;
}

QString etiqueta(const QString &t)
{
    // Labels just "cobro" and returns other keys unchanged. The donut rows that expect "Servicio"
    // or "Pago" thus prove that those names don't come from this callback.
    return t == QLatin1String("cobro") ? QStringLiteral("Cobro") : t;
}

} // namespace

class TstReportesServiciosReporte : public QObject
{
    Q_OBJECT

private slots:
    void busqueda_data()
    {
        QTest::addColumn<QString>("texto");
        QTest::addColumn<QList<qint64>>("esperados");
        // A text that is blank after trimming means no search, so the whole list returns.
        QTest::newRow("vacía") << "  " << QList<qint64>{1, 2, 3};
        QTest::newRow("código, mayúsculas y blancos") << "  abc " << QList<qint64>{1};
        QTest::newRow("cliente") << "MINERA" << QList<qint64>{1};
        QTest::newRow("acentos se conservan") << "agrícola" << QList<qint64>{3};
        // Case is ignored but accents are not: "agrícola" finds service 3 and "agricola" finds
        // nothing.
        QTest::newRow("sin acento no encuentra") << "agricola" << QList<qint64>{};
        // The text is one substring, not a set of words. Service 1 has "Minera" in its client and
        // "Norte" in its plant, yet doesn't match.
        QTest::newRow("una sola subcadena") << "minera norte" << QList<qint64>{};
        QTest::newRow("otros campos no cuentan") << "planta" << QList<qint64>{};
        QTest::newRow("caracteres de regex") << "exp-(.*" << QList<qint64>{};
        // No code or client in the report contains a full stop; read as a regex, this would match
        // services 1 and 3.
        QTest::newRow("punto literal") << "." << QList<qint64>{};
    }
    void busqueda()
    {
        QFETCH(QString, texto);
        QFETCH(QList<qint64>, esperados);
        const TrazabilidadServiciosResponse r = reporte();
        rsr::IndiceServicios indice(rsr::reglasBusqueda());
        // The index must hold the services before it is queried; the search below takes its
        // candidates from it.
        indice.setItems(r.servicios);
        QCOMPARE(ids(rsr::serviciosTrasBusqueda(indice, texto)), esperados);
    }

    void filtrosKpi_data()
    {
        QTest::addColumn<rsr::FiltrosKpi>("filtros");
        QTest::addColumn<rsr::Omitir>("omitir");
        QTest::addColumn<QList<qint64>>("esperados");
        // Starts from an empty filter and lets the row set just the keys it is about.
        const auto f = [](auto set) {
            rsr::FiltrosKpi x;
            set(x);
            return x;
        };
        QTest::newRow("ninguno") << rsr::FiltrosKpi{} << rsr::Omitir{} << QList<qint64>{1, 2, 3};
        // Service 2 has a client of two blanks, which counts as no value.
        QTest::newRow("cliente sin valor")
            << f([](rsr::FiltrosKpi &x) { x.cliente = ReportesKpiCategoria::kSin; }) << rsr::Omitir{} << QList<qint64>{2};
        QTest::newRow("cliente omitido")
            << f([](rsr::FiltrosKpi &x) { x.cliente = ReportesKpiCategoria::kSin; }) << rsr::Omitir{.cliente = true}
            << QList<qint64>{1, 2, 3};
        // Keys are trimmed and lowercased: "Combustible" in service 1 and "combustible " in
        // service 3 both become "v:combustible".
        QTest::newRow("grupo por clave sin mayúsculas")
            << f([](rsr::FiltrosKpi &x) { x.grupo = QStringLiteral("v:combustible"); }) << rsr::Omitir{}
            << QList<qint64>{1, 3};
        // Two ways to have no group: service 1 through expense 12, service 2 by having no
        // expenses. Service 3 drops out because its single expense is grouped.
        QTest::newRow("grupo sin valor: sin gastos y gasto sin grupo")
            << f([](rsr::FiltrosKpi &x) { x.grupo = ReportesKpiCategoria::kSin; }) << rsr::Omitir{} << QList<qint64>{1, 2};
        // Expense 11 has no specific category, so its label "Diesel B5" supplies the key.
        QTest::newRow("específica cae en la etiqueta")
            << f([](rsr::FiltrosKpi &x) { x.especifica = QStringLiteral("v:diesel b5"); }) << rsr::Omitir{}
            << QList<qint64>{1};
        // Both tests on one expense: no expense of S1 is grouped and "Peajes".
        QTest::newRow("grupo y específica en el mismo gasto")
            << f([](rsr::FiltrosKpi &x) {
                   x.grupo = QStringLiteral("v:combustible");
                   x.especifica = QStringLiteral("v:peajes");
               })
            << rsr::Omitir{} << QList<qint64>{};
        // Same filters as the row before, but with the group left out of the test: expense 12
        // alone now satisfies "v:peajes", so service 1 returns. A chart can thus still offer the
        // other values of its own category.
        QTest::newRow("la donut del grupo deja fuera su filtro")
            << f([](rsr::FiltrosKpi &x) {
                   x.grupo = QStringLiteral("v:combustible");
                   x.especifica = QStringLiteral("v:peajes");
               })
            << rsr::Omitir{.grupo = true} << QList<qint64>{1};
        // The event type narrows the event rows through `rsr::filas`, not the list of services.
        QTest::newRow("el tipo de evento no filtra servicios")
            << f([](rsr::FiltrosKpi &x) { x.tipoEvento = QStringLiteral("cobro"); }) << rsr::Omitir{}
            << QList<qint64>{1, 2, 3};
    }
    void filtrosKpi()
    {
        QFETCH(rsr::FiltrosKpi, filtros);
        QFETCH(rsr::Omitir, omitir);
        QFETCH(QList<qint64>, esperados);
        const TrazabilidadServiciosResponse r = reporte();
        QCOMPARE(ids(rsr::serviciosKpiParcial(facets::pointersOf(r.servicios), filtros, omitir)), esperados);
    }

    // A service that loses expenses to an economic filter is shown as a copy
    // with the rest and with the events of no expense or a kept one.
    void paraVistaCopiaSoloLoQuePasa()
    {
        const TrazabilidadServiciosResponse r = reporte();
        rsr::FiltrosKpi f;
        f.grupo = ReportesKpiCategoria::kSin;
        // First half of the pair: this picks whole services, and `serviciosParaVista` then needs
        // the same filter to drop the expenses inside them that don't pass.
        const rsr::Servicios filtrados = rsr::serviciosKpiParcial(facets::pointersOf(r.servicios), f);
        const QList<ServicioTrazabilidad> vista = rsr::serviciosParaVista(filtrados, f);
        // Services 1 and 2 remain; the second has no expenses at all and still counts as having no
        // group.
        QCOMPARE(vista.size(), 2);
        QCOMPARE(vista[0].gastosRecurrentes.size(), 1);
        QCOMPARE(vista[0].gastosRecurrentes[0].idGasto, 12);
        QStringList tipos;
        for (const EventoRecorrido &e : vista[0].recorrido)
            tipos << e.tipo;
        // Of six events, the two tied to expense 11 are gone. The one of expense 12 stays, and so
        // do the three without an expense id.
        QCOMPARE(tipos, (QStringList{"servicio", "gasto_recurrente", "cobro", "remitente"}));
        QCOMPARE(vista[0].clienteNombre, r.servicios[0].clienteNombre);
        // Unchanged services stay as they are.
        QCOMPARE(vista[1], r.servicios[1]);
        // Without an economic key the list is the filtered one unchanged.
        QCOMPARE(rsr::serviciosParaVista(facets::pointersOf(r.servicios), {}), r.servicios);
    }

    void filasYEcoKeys()
    {
        const TrazabilidadServiciosResponse r = reporte();
        const QList<EventoRecorrido> base = rsr::filasBase(r.servicios);
        // 6 events, one "servicio" for the service without events, 2 events.
        QCOMPARE(base.size(), 9);
        // Index 6 follows the six events of service 1: it is the row made up for service 2, so
        // that a service without events still appears.
        QCOMPARE(base[6].tipo, QStringLiteral("servicio"));
        // One "cobro" from service 1 and two from service 3.
        QCOMPARE(rsr::filas(base, QStringLiteral("cobro")).size(), 3);
        QCOMPARE(rsr::filas(base, std::nullopt).size(), 9);
        // Keys follow service and expense order. Service 1 gives one for expense 11 and one for
        // the ungrouped expense 12, and repeats across services stay so that each service counts.
        const QStringList grupos = rsr::ecoKeysDeServicios(facets::pointersOf(r.servicios),
                                                           [](const GastoTrazabilidad &g) { return g.economicoGrupo; });
        // One key per distinct value per service; "__sin__" for a service without expenses.
        QCOMPARE(grupos, (QStringList{"v:combustible", "__sin__", "__sin__", "v:combustible"}));
    }

    void tipoDonut_data()
    {
        QTest::addColumn<QStringList>("tipos");
        QTest::addColumn<std::optional<QString>>("filtro");
        QTest::addColumn<QString>("lider");
        QTest::addColumn<int>("pct");
        QTest::addColumn<int>("rebanadas");
        QTest::addColumn<QStringList>("menu");
        // A slice count of -1 stands for no slice list at all, unlike the 0 further down, which is
        // a list that exists but is empty.
        QTest::newRow("sin filas") << QStringList{} << std::optional<QString>() << "—" << 0 << -1 << QStringList{"Todos"};
        // Both types have 2 of 4 rows. "Cobro" comes first in the input, yet "Servicio" leads, so
        // table order settles ties.
        QTest::newRow("empate: el primero de la tabla")
            << QStringList{"cobro", "cobro", "servicio", "servicio"} << std::optional<QString>() << "Servicio" << 50 << 2
            << QStringList{"Todos", "Servicio", "Cobro"};
        // The chosen type takes the centre even though "servicio" has more rows, 4 against 3.
        // Three types are present but there are two slices, with the chosen one first.
        QTest::newRow("filtro cobro 3 de 10")
            << QStringList{"cobro", "cobro", "cobro", "servicio", "servicio", "servicio", "servicio", "pago", "pago", "pago"}
            << std::optional<QString>(QStringLiteral("cobro")) << "Cobro" << 30 << 2
            << QStringList{"Todos", "Servicio", "Cobro", "Pago"};
        QTest::newRow("tipos fuera de la tabla")
            << QStringList{"remitente", "ticket_peso"} << std::optional<QString>() << "Todos" << 100 << 0
            << QStringList{"Todos"};
        // 2 of 3 rows is 66.67 percent, shown as 67.
        QTest::newRow("un tercio redondea") << QStringList{"pago", "cobro", "cobro"} << std::optional<QString>() << "Cobro"
                                            << 67 << 2 << QStringList{"Todos", "Cobro", "Pago"};
    }
    void tipoDonut()
    {
        QFETCH(QStringList, tipos);
        QFETCH(std::optional<QString>, filtro);
        QFETCH(QString, lider);
        QFETCH(int, pct);
        QFETCH(int, rebanadas);
        QFETCH(QStringList, menu);
        QList<EventoRecorrido> filas;
        for (const QString &t : tipos)
            filas.append({t, std::nullopt});
        // The rows carry no expense id, as the donut is expected to depend on their types alone.
        const ReportesKpiDonutView v = rsr::tipoDonut(filas, filtro, 0xFF000001, 0x24000000, etiqueta);
        QCOMPARE(v.centerLabel, lider);
        QCOMPARE(v.centerPct, pct);
        QCOMPARE(v.slices ? int(v.slices->size()) : -1, rebanadas);
        QStringList m;
        for (const facets::MenuEntry &e : v.card.menu)
            m << e.label;
        QCOMPARE(m, menu);
        // These values fit the single filtered row of the table, 3 of 10. Another row with a
        // filter would have to reach 30 percent as well, or bring its own expected share.
        if (filtro) {
            // The chosen slice has a colour of its own, neither of the two passed to `tipoDonut`.
            QCOMPARE(v.slices->at(0).color, facets::Argb(0xFF00B050));
            QCOMPARE(v.slices->at(0).pct, Decimal::fromInteger(30));
        }
    }

    // Every cell of the flat rows, one by one.
    void rowsExportPlano()
    {
        const QList<QStringList> filas = rsr::rowsExportPlano(reporte().servicios);
        // The width is fixed: 16 cells for service, expense and payment, 8 for the voucher and 7
        // for its line. Shorter records are padded with blanks so that the columns stay aligned.
        for (const QStringList &f : filas)
            QCOMPARE(f.size(), 31);
        QCOMPARE(rsr::headersExportPlano().size(), 31);
        // S1: voucher 31 has three lines, voucher 32 none, expense 12 no vouchers; S2; S3.
        QCOMPARE(filas.size(), 7);
        // Expense 11 has two payments, but the cells show the one of 2026-03-06; the second
        // neither appears nor adds rows. These 16 cells repeat on each of the expense's four rows,
        // so a sum over the amount column counts 120.50 four times.
        const QStringList gasto{"EXP-ABC-1", "Minera Sur", "2026-03-01", "recurrente", "Combustible", "Diesel",
                                "Diesel B5", "2026-03-05", "120.50", "pagado", "2026-03-06", "120.50", "Yape", "BCP",
                                "confirmado", "Sí"};
        // The number is trimmed and the timestamp cut to its date.
        const QStringList cpe31{"F001-31", "Factura", "2026-03-05", "Grifo Sur", "20123456789", "100.00", "18.00", "118.00"};
        QCOMPARE(filas[0], gasto + cpe31 + QStringList({"Diesel", "2.50", "40.00", "100.00", "18.00", "118.00", "registrado"}));
        // Amounts missing from a line print as "0.00".
        QCOMPARE(filas[1], gasto + cpe31 + QStringList({"Filtro", "3", "0.00", "0.00", "0.00", "0.00", "registrado"}));
        // A zero quantity is left blank, unlike a zero amount.
        QCOMPARE(filas[2], gasto + cpe31 + QStringList({"Regalo", "", "0.00", "0.00", "0.00", "0.00", "registrado"}));
        // Without a series number the voucher's type fills that cell too, hence "Boleta" twice. A
        // voucher without lines still gets its row, with the seven line cells blank.
        const QStringList cpe32{"Boleta", "Boleta", "", "", "", "0.00", "0.00", "8.00", "", "", "", "", "", "", ""};
        QCOMPARE(filas[3], gasto + cpe32);
        // The specific category "Peajes" takes the column where expense 11 shows its label. 10
        // cells are given here and 21 blanks follow, making 31.
        QStringList sinPago{"EXP-ABC-1", "Minera Sur", "2026-03-01", "", "", "", "Peajes", "", "40.00", "pendiente"};
        for (int i = 0; i < 21; ++i)
            sinPago << QString();
        QCOMPARE(filas[4], sinPago);
        // A service without a code is named by "#" and its id, and its blank client becomes an
        // empty cell. 3 cells and 28 blanks again make 31.
        QStringList s2{"#2", "", "2026-03-02"};
        for (int i = 0; i < 28; ++i)
            s2 << QString();
        QCOMPARE(filas[5], s2);
        QCOMPARE(filas[6][0], QStringLiteral("EXP-3"));
        // Export trims the group but keeps its case: service 1 prints "Combustible" and this one
        // "combustible", though both share one filter key.
        QCOMPARE(filas[6][4], QStringLiteral("combustible"));
        // Without a payment the cell that reads "Sí" for expense 11 stays empty instead of saying
        // no.
        QCOMPARE(filas[6][15], QString());
    }

    void medioYCantidad_data()
    {
        QTest::addColumn<QString>("medio");
        QTest::addColumn<QString>("esperado");
        QTest::newRow("vacío") << "  " << "";
        QTest::newRow("transferencia") << "TRANSFERENCIA" << "Transferencia";
        // Known payment means are matched without regard to case or to this accent, and come out
        // in one spelling.
        QTest::newRow("deposito sin tilde") << "deposito" << "Depósito";
        QTest::newRow("depósito") << " Depósito " << "Depósito";
        // An unknown one is trimmed but otherwise left as typed, with no capital added.
        QTest::newRow("otro tal cual") << " agente bcp " << "agente bcp";
    }
    void medioYCantidad()
    {
        QFETCH(QString, medio);
        QFETCH(QString, esperado);
        QCOMPARE(rsr::medioExport(medio), esperado);
        // The quantity checks don't use the row and simply run again with each. Whole numbers
        // print without decimals, others with two, and zero or less prints nothing.
        QCOMPARE(rsr::cantidadExport(Decimal::fromDouble(2.5)), QStringLiteral("2.50"));
        QCOMPARE(rsr::cantidadExport(Decimal::fromInteger(3)), QStringLiteral("3"));
        QCOMPARE(rsr::cantidadExport(Decimal()), QString());
        QCOMPARE(rsr::cantidadExport(Decimal::fromInteger(-1)), QString());
    }
};

KORVAN_TEST_MAIN(TstReportesServiciosReporte)

} // namespace tst_reportes_servicios_reporte

#include "tst_reportes_servicios_reporte.moc"
