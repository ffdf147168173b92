// The vouchers listing over 1,000 expenses, 500 payments (two lines each,
// one voucher per expense, one for all, or no mode) and 500 vouchers: the
// load through the payables lists and the voucher list of a local service,
// then, from empty caches, the application lines, the voucher assignment
// and every line's paid, justified and still-to-justify amounts, state code
// and voucher-number text, as one rebuild of the screen asks for them.
// Then what a keystroke and a KPI filter choice ask for with the caches
// kept: the listing, every row's amounts, state chip and balance cell, the
// four metric cards (and, for a filter, every filter card).
#include "features/modules/comprobantes/api/comprobantes_api.h"
#include "features/modules/comprobantes/controllers/comprobantes_kpi.h"
#include "features/modules/comprobantes/controllers/comprobantes_listado_model.h"
#include "features/modules/pagos/repositories/comprobantes_gastos_pagos_fuente.h"
#include "features/modules/pagos/repositories/pagos_repository.h"

#include "bench_median.h"
#include "fake_service.h"
#include "task_runner.h"

#include <QCoreApplication>
#include <QTextStream>
#include <QUrlQuery>

namespace {

constexpr int kGastos = 1000;
constexpr int kPagos = 500;
constexpr int kComprobantes = 500;

QByteArray n(qint64 v)
{
    return QByteArray::number(v);
}

QByteArray lista(const QList<QByteArray> &filas)
{
    return "{\"items\":[" + filas.join(',') + "]}";
}

struct Datos
{
    QList<QByteArray> gastos;
    QList<QByteArray> agrupados;
    QList<QByteArray> comprobantes;
};

Datos datos()
{
    Datos d;
    for (int g = 1; g <= kGastos; ++g)
        d.gastos << "{\"id_gasto\":" + n(g) + ",\"monto_total\":" + n(50 + g % 70) + ",\"id_ejecutora\":" + n(1 + g % 9)
                        + ",\"descripcion\":\"Combustible · Diesel B5 " + n(g) + "\",\"requiere_comprobante\":true}";
    for (int p = 1; p <= kPagos; ++p) {
        QByteArray meta;
        const qint64 g1 = 2 * p - 1;
        const qint64 g2 = 2 * p;
        if (p % 3 == 0)
            meta = R"(,"meta_json":{"comprobante_modo":"por_gasto"})";
        else if (p % 3 == 1)
            meta = ",\"meta_json\":{\"comprobante_modo\":\"para_todos\",\"comprobante_aplicaciones_snapshot\":[{\"id_gasto\":"
                   + n(g1) + ",\"monto_aplicado\":40},{\"id_gasto\":" + n(g2) + ",\"monto_aplicado\":40}]}";
        const auto linea = [&](qint64 g, qint64 ap) {
            return "{\"id_gasto\":" + n(g) + ",\"id_aplicacion\":" + n(ap) + ",\"monto_aplicado_en_pago\":40,"
                   "\"requiere_comprobante\":true,\"id_ejecutora\":" + n(1 + g % 9) + "}";
        };
        d.agrupados << "{\"pago\":{\"id_pago\":" + n(p) + ",\"monto\":80,\"estado\":\"confirmado\"" + meta + "},\"gastos\":["
                           + linea(g1, 10 * p + 1) + "," + linea(g2, 10 * p + 2) + "]}";
    }
    for (int c = 1; c <= kComprobantes; ++c) {
        const qint64 p = 1 + (c * 7) % kPagos;
        const qint64 g = 2 * p - 1;
        const QByteArray ap = p % 3 == 0 ? ",\"id_aplicacion\":" + n(10 * p + 1) : QByteArray();
        d.comprobantes << "{\"id_comprobante\":" + n(c) + ",\"id_pago\":" + n(p) + ",\"id_gasto\":" + n(g) + ap
                              + ",\"estado\":\"" + (c % 4 ? "confirmado" : "borrador") + "\",\"serie\":\"F001\",\"numero\":\""
                              + n(c) + "\",\"total\":" + n(30 + c % 20) + ",\"id_ejecutora\":" + n(1 + g % 9) + "}";
    }
    return d;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const Datos d = datos();
    FakeService service;
    service.on("GET", QStringLiteral("/api/auth/comprobantes/"), FakeResponse::json(200, lista(d.comprobantes)));
    service.on("GET", QStringLiteral("/api/auth/pagos/gastos"), FakeResponse::json(200, lista(d.gastos)));
    service.on("GET", QStringLiteral("/api/auth/pagos/agrupados-con-gastos"), FakeResponse::json(200, lista(d.agrupados)));
    service.on("GET", QStringLiteral("/api/auth/pagos/"), FakeResponse::json(200, lista({})));
    const TokenProvider token = [] { return []() -> QCoro::Task<QString> { co_return QStringLiteral("tok"); }(); };
    const OrgIdProvider org = [] { return QStringLiteral("12"); };
    ComprobantesApi api(service.baseUrl(), token, org);
    PagosRepository pagos(std::make_unique<PagosApi>(service.baseUrl(), token, org));
    ComprobantesGastosPagosFuente fuente(pagos);
    ComprobantesListadoModel model(api, fuente);
    model.setEjecutorasPermitidas(std::nullopt);

    const double carga = benchMedianMs(5, [&] { test_support::runTask(model.cargar(), 60000); });

    int lineas = 0;
    Decimal control;
    const auto reconstruir = [&] {
        model.reiniciarCachesListado();
        const QList<GastoPendiente> &ls = model.lineasAplicacionRequierenComprobante();
        model.asignacionComprobantesPorClaveLinea();
        lineas = int(ls.size());
        for (const GastoPendiente &l : ls) {
            control += model.pagadoRendicionFiscalParaGasto(l);
            control += model.rendidoFiscalTablaParaGasto(l);
            control += model.porRendirLineaAplicacionComprobantes(l);
            control += Decimal::fromInteger(model.estadoRendicionLineaAplicacionCodigo(l).value_or(0));
            control += Decimal::fromInteger(
                model.comprobantesTablaNumeroComprobante(ComprobantesListadoItem::deGasto(l)).size());
        }
    };
    const double rebuild = benchMedianMs(5, reconstruir);
    // The same with the caches kept: what a second pass over the rows costs.
    const double caliente = benchMedianMs(5, [&] {
        for (const GastoPendiente &l : model.lineasAplicacionRequierenComprobante()) {
            control += model.rendidoFiscalTablaParaGasto(l);
            control += model.porRendirLineaAplicacionComprobantes(l);
        }
    });

    // What one redraw reads of every row the listing shows.
    const auto filas = [&] {
        const QList<ComprobantesListadoItem> listado = model.listadoComprobantes();
        for (const ComprobantesListadoItem &f : listado) {
            control += model.pagadoTablaFila(f);
            control += model.rendidoCapadoFila(f);
            control += model.porRendirCeldaTablaDesdeItem(f).monto;
            control += Decimal::fromInteger(int(model.presentacionEstadoItem(f).caso));
        }
        control += Decimal::fromInteger(model.textosMetricas().size());
        return listado.size();
    };
    qsizetype visibles = 0;
    model.estadoKpi = 0;
    filas();
    // Where a redraw goes, each part alone over the same listing.
    const QList<ComprobantesListadoItem> listado = model.listadoComprobantes();
    const auto parte = [&](auto f) {
        return benchMedianMs(3, [&] {
            for (const ComprobantesListadoItem &i : listado)
                f(i);
        });
    };
    const double tPagado = parte([&](const auto &i) { control += model.pagadoTablaFila(i); });
    const double tRendido = parte([&](const auto &i) { control += model.rendidoCapadoFila(i); });
    const double tSaldo = parte([&](const auto &i) { control += model.porRendirCeldaTablaDesdeItem(i).monto; });
    const double tEstado = parte([&](const auto &i) { control += Decimal::fromInteger(int(model.presentacionEstadoItem(i).caso)); });
    const double tMetricas = benchMedianMs(3, [&] { control += Decimal::fromInteger(model.textosMetricas().size()); });
    const QStringList teclas = {QStringLiteral("c"), QStringLiteral("co"), QStringLiteral("com"), QStringLiteral("comb"),
                                QStringLiteral("combu"), QStringLiteral("f"), QStringLiteral("f0"), QStringLiteral("f00"),
                                QStringLiteral("f001"), QString()};
    int tecla = 0;
    // The slowest keystroke too: clearing the search rebuilds the whole listing.
    double peorTecla = 0;
    const double keystroke = benchMedianMs(21, [&] {
        QElapsedTimer t;
        t.start();
        model.busqueda = teclas.at(tecla++ % teclas.size());
        visibles = std::max(visibles, filas());
        peorTecla = std::max(peorTecla, t.nsecsElapsed() / 1e6);
    });
    model.busqueda.clear();
    int eleccion = 0;
    const double filtro = benchMedianMs(21, [&] {
        // Alternate a type filter on and off, as two clicks on a card.
        comprobantes_kpi::elegirTipo(model, eleccion++ % 2 == 0 ? 1 : 0);
        const facets::Argb gris = 0xFF94A3B8;
        control += Decimal::fromInteger(comprobantes_kpi::tarjetaEstado(model, gris, gris).n);
        control += Decimal::fromInteger(comprobantes_kpi::tarjetaTipo(model, gris).n);
        control += Decimal::fromInteger(comprobantes_kpi::tarjetaAmbito(model, gris).n);
        control += Decimal::fromInteger(comprobantes_kpi::tarjetaOperacion(model, gris, gris).n);
        control += Decimal::fromInteger(comprobantes_kpi::tarjetaEjecutora(model, gris).n);
        for (const auto r : {comprobantes_kpi::Ranking::grupo, comprobantes_kpi::Ranking::generica,
                             comprobantes_kpi::Ranking::especifica, comprobantes_kpi::Ranking::proveedor})
            control += Decimal::fromInteger(comprobantes_kpi::tarjetaRanking(model, r, gris).n);
        filas();
    });

    QTextStream out(stdout);
    out << "expenses " << model.gastosTodos().size() << ", payments " << model.pagos().size() << ", vouchers "
        << model.comprobantes().size() << ", lines " << lineas << "\n";
    out << "load (local service, parse, normalise, index): " << carga << " ms\n";
    out << "lines + assignment + amounts per line, empty caches: " << rebuild << " ms\n";
    out << "amounts per line again, caches kept: " << caliente << " ms\n";
    out << "keystroke (listing of up to " << visibles << " rows, their amounts, states and cells, metric cards): median "
        << keystroke << " ms, slowest " << peorTecla << " ms\n";
    out << "  of which per row: paid " << tPagado << " ms, justified " << tRendido << " ms, balance cell " << tSaldo
        << " ms, state " << tEstado << " ms; metric cards " << tMetricas << " ms\n";
    out << "KPI filter choice (every filter card, the listing and its rows): " << filtro << " ms\n";
    out << "(control " << control.toString() << ")\n";
    return 0;
}
